// The pair's shared service address: added to and removed from its
// interface through the routing socket, announced by a gratuitous ARP; a
// watcher process removes it when the daemon dies holding it.
#include "VytNodeSharedAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vyt::node
{
namespace
{
bool validInterfaceName(const std::string& name)
{
    if (name.empty() || name.size() >= IFNAMSIZ)
        return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

struct sFd
{
    int fd;
    ~sFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// One address request (RTM_NEWADDR or RTM_DELADDR) and its acknowledgement:
// 0, or the kernel's error number.
int addressRequest(int type, int flags, unsigned ifindex, const in_addr& address, int prefix)
{
    sFd s{::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)};
    if (s.fd < 0)
        return errno;
    struct
    {
        nlmsghdr head;
        ifaddrmsg body;
        char attrs[2 * RTA_SPACE(sizeof(in_addr))];
    } req{};
    req.head.nlmsg_type = static_cast<uint16_t>(type);
    req.head.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
    req.head.nlmsg_seq = 1;
    req.body.ifa_family = AF_INET;
    req.body.ifa_prefixlen = static_cast<unsigned char>(prefix);
    req.body.ifa_scope = RT_SCOPE_UNIVERSE;
    req.body.ifa_index = ifindex;
    std::size_t length = NLMSG_LENGTH(sizeof(ifaddrmsg));
    for (const unsigned short kind : {static_cast<unsigned short>(IFA_LOCAL), static_cast<unsigned short>(IFA_ADDRESS)})
    {
        auto* attr = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) + NLMSG_ALIGN(length));
        attr->rta_type = kind;
        attr->rta_len = RTA_LENGTH(sizeof(in_addr));
        std::memcpy(RTA_DATA(attr), &address, sizeof address);
        length = NLMSG_ALIGN(length) + RTA_ALIGN(attr->rta_len);
    }
    req.head.nlmsg_len = static_cast<uint32_t>(length);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(s.fd, &req, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return errno;
    alignas(nlmsghdr) char answer[1024];
    for (;;)
    {
        const ssize_t n = ::recv(s.fd, answer, sizeof answer, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        const std::size_t length = static_cast<std::size_t>(n);
        for (std::size_t at = 0; at + sizeof(nlmsghdr) <= length;)
        {
            const auto* h = reinterpret_cast<const nlmsghdr*>(answer + at);
            if (h->nlmsg_len < sizeof(nlmsghdr) || at + h->nlmsg_len > length)
                break;
            if (h->nlmsg_type == NLMSG_ERROR)
            {
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                    return EPROTO;
                return -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
            }
            at += NLMSG_ALIGN(h->nlmsg_len);
        }
    }
}

// A gratuitous ARP request for the address from the interface: "" when
// sent, else the reason.
std::string announce(const std::string& interface, unsigned ifindex, const in_addr& address)
{
    sFd probe{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (probe.fd < 0)
        return std::strerror(errno);
    ifreq ifr{};
    std::memcpy(ifr.ifr_name, interface.c_str(), interface.size());
    if (::ioctl(probe.fd, SIOCGIFFLAGS, &ifr) != 0)
        return std::strerror(errno);
    if ((ifr.ifr_flags & (IFF_NOARP | IFF_LOOPBACK)) != 0)
        return "";   // nothing on the link keeps ARP entries
    if (::ioctl(probe.fd, SIOCGIFHWADDR, &ifr) != 0)
        return std::strerror(errno);
    if (ifr.ifr_hwaddr.sa_family != ARPHRD_ETHER)
        return "";
    sFd s{::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP))};
    if (s.fd < 0)
        return std::strerror(errno);
    struct __attribute__((packed))
    {
        arphdr head;
        unsigned char senderMac[6];
        in_addr senderIp;
        unsigned char targetMac[6];
        in_addr targetIp;
    } arp{};
    arp.head.ar_hrd = htons(ARPHRD_ETHER);
    arp.head.ar_pro = htons(ETH_P_IP);
    arp.head.ar_hln = 6;
    arp.head.ar_pln = 4;
    arp.head.ar_op = htons(ARPOP_REQUEST);
    std::memcpy(arp.senderMac, ifr.ifr_hwaddr.sa_data, 6);
    arp.senderIp = address;
    arp.targetIp = address;
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = static_cast<int>(ifindex);
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xff, 6);
    if (::sendto(s.fd, &arp, sizeof arp, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return std::strerror(errno);
    return "";
}

// The interface's index through an ioctl alone: the watcher, a child of a
// process that may run threads, makes only async-signal-safe calls.
unsigned interfaceIndex(const char* name)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    ifreq ifr{};
    std::memcpy(ifr.ifr_name, name, ::strnlen(name, IFNAMSIZ - 1));
    const int rc = ::ioctl(fd, SIOCGIFINDEX, &ifr);
    ::close(fd);
    return rc == 0 && ifr.ifr_ifindex > 0 ? static_cast<unsigned>(ifr.ifr_ifindex) : 0;
}

// Closes the descriptors from..to (to included).
void closeRange(unsigned from, unsigned to)
{
    if (from > to)
        return;
    if (::syscall(SYS_close_range, from, to, 0) == 0)
        return;
    for (unsigned fd = from; fd <= std::min(to, 65535u); ++fd)
        ::close(static_cast<int>(fd));
}

// The watcher's life: waits on the pipe from the daemon, whose bytes say
// whether the address is the daemon's ('1') or not ('0'); when the pipe
// closes (the daemon ended, whatever way) an address still the daemon's is
// removed, and its mark with it. Holds the start lock until then.
[[noreturn]] void watch(int pipeFd, int lockFd, const char* interface, in_addr address, int prefix,
                        const char* markPath)
{
    ::setsid();   // signals to the daemon's process group do not reach it
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::signal(sig, SIG_IGN);
    const int in = ::fcntl(pipeFd, F_DUPFD, 10);
    const int lock = ::fcntl(lockFd, F_DUPFD, 10);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0)
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
    if (in < 0 || lock < 0)
        ::_exit(1);
    // Nothing of the daemon stays open here: a socket or pipe the daemon
    // held must close when the daemon ends.
    const unsigned lo = static_cast<unsigned>(std::min(in, lock));
    const unsigned hi = static_cast<unsigned>(std::max(in, lock));
    closeRange(3, lo - 1);
    closeRange(lo + 1, hi - 1);
    closeRange(hi + 1, ~0u);
    bool added = false;
    for (;;)
    {
        char byte = 0;
        const ssize_t n = ::read(in, &byte, 1);
        if (n == 1)
            added = byte == '1';
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (added)
    {
        const unsigned ifindex = interfaceIndex(interface);
        if (ifindex != 0)
            addressRequest(RTM_DELADDR, 0, ifindex, address, prefix);
        ::unlink(markPath);
    }
    ::_exit(0);
}
} // namespace

std::string parseSharedAddress(const std::string& address, const std::string& interface, sSharedAddressConfig& out)
{
    sSharedAddressConfig cfg;
    const std::size_t slash = address.find('/');
    cfg.address = address.substr(0, slash);
    in_addr a{};
    if (::inet_pton(AF_INET, cfg.address.c_str(), &a) != 1)
        return "shared-address takes an IPv4 address";
    if (slash != std::string::npos)
    {
        const std::string p = address.substr(slash + 1);
        if (p.empty() || p.size() > 2 || p.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(p) < 1 || std::stoi(p) > 32)
            return "shared-address prefix is 1..32";
        cfg.prefix = std::stoi(p);
    }
    if (!validInterfaceName(interface))
        return "shared-address needs an interface name";
    cfg.interface = interface;
    out = cfg;
    return "";
}

bool cSharedAddress::take(std::string& error, std::string& note)
{
    in_addr a{};
    ::inet_pton(AF_INET, m_cfg.address.c_str(), &a);
    const unsigned ifindex = ::if_nametoindex(m_cfg.interface.c_str());
    if (ifindex == 0)
    {
        error = "no interface " + m_cfg.interface;
        return false;
    }
    const int rc = addressRequest(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, ifindex, a, m_cfg.prefix);
    if (rc != 0 && rc != EEXIST)
    {
        error = std::strerror(rc);
        return false;
    }
    if (rc == 0)
        noteAdded(true);
    m_held = true;
    note = announce(m_cfg.interface, ifindex, a);
    return true;
}

bool cSharedAddress::giveUp(std::string& error)
{
    if (!m_held)
        return true;
    m_held = false;
    if (!m_added)
        return true;
    noteAdded(false);
    in_addr a{};
    ::inet_pton(AF_INET, m_cfg.address.c_str(), &a);
    const unsigned ifindex = ::if_nametoindex(m_cfg.interface.c_str());
    const int rc = ifindex == 0 ? ENODEV : addressRequest(RTM_DELADDR, 0, ifindex, a, m_cfg.prefix);
    if (rc != 0 && rc != EADDRNOTAVAIL)
    {
        error = std::strerror(rc);
        return false;
    }
    return true;
}
cSharedAddress::~cSharedAddress()
{
    if (m_watchFd >= 0)
        ::close(m_watchFd);
}

void cSharedAddress::noteAdded(bool added)
{
    m_added = added;
    if (m_watchFd >= 0)
    {
        const char byte = added ? '1' : '0';
        while (::write(m_watchFd, &byte, 1) < 0 && errno == EINTR)
        {
        }
    }
    if (m_markPath.empty())
        return;
    if (!added)
    {
        ::unlink(m_markPath.c_str());
        return;
    }
    const int fd = ::open(m_markPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

bool cSharedAddress::prepare(const std::string& runDir, bool& removed, std::string& error)
{
    removed = false;
    in_addr a{};
    ::inet_pton(AF_INET, m_cfg.address.c_str(), &a);
    m_markPath = runDir + "/shared-address.added";
    sFd lock{::open((runDir + "/shared-address.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    if (lock.fd < 0)
    {
        error = std::string("the lock cannot be opened: ") + std::strerror(errno);
        return false;
    }
    // An earlier daemon's watcher may still be removing the address.
    for (int tries = 0; tries < 1000 && ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0; ++tries)
    {
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        ::usleep(10000);
    }
    if (::access(m_markPath.c_str(), F_OK) == 0)
    {
        const unsigned ifindex = ::if_nametoindex(m_cfg.interface.c_str());
        removed = ifindex != 0 && addressRequest(RTM_DELADDR, 0, ifindex, a, m_cfg.prefix) == 0;
        ::unlink(m_markPath.c_str());
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        error = std::string("no pipe for the watcher: ") + std::strerror(errno);
        return false;
    }
    // Everything the watcher reads is made before the fork.
    const std::string interface = m_cfg.interface;
    const std::string markPath = m_markPath;
    const pid_t middle = ::fork();
    if (middle == 0)
    {
        // The watcher is the child of a child that ends at once: nobody's
        // child, it is not among the daemon's programs.
        if (::fork() == 0)
            watch(pipeFds[0], lock.fd, interface.c_str(), a, m_cfg.prefix, markPath.c_str());
        ::_exit(0);
    }
    ::close(pipeFds[0]);
    if (middle < 0)
    {
        ::close(pipeFds[1]);
        error = std::string("the watcher cannot be started: ") + std::strerror(errno);
        return false;
    }
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR)
    {
    }
    m_watchFd = pipeFds[1];
    return true;
}
} // namespace vyt::node
