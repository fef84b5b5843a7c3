// The pair's shared service address: added to and removed from its
// interface through the routing socket, announced by a gratuitous ARP.
#include "VytNodeSharedAddress.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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
    m_added = m_added || rc == 0;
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
    m_added = false;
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
} // namespace vyt::node
