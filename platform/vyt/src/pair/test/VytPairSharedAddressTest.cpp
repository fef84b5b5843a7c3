// The pair's shared service address moves to the node that is left: two
// node daemons, each with an interface of its own (the two ends of a veth
// pair, one link between them), node 1 holding the address the node files
// name. When node 1's daemon is killed, its side loses the address (the
// daemon's watcher removes it) and node 2 adds the address to its own
// interface and announces it with a gratuitous ARP request that reaches
// node 1's side of the link; when node 2 stops, it gives the address up.
// Never are both sides holding it once the link has had its say: a node 1
// started again, or woken from a stop past the link's silence limit, leaves
// it to node 2.
//
// The interfaces live in this test program's own network namespace
// (entered before main, while the process has one thread), so nothing of
// them is seen outside and they go when the program ends. Where the
// namespace, the interfaces or the address changes are not allowed, the
// test says so and skips.
#include "../../com/test/VytTestSupport.h"
#include "VytTestDirs.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace vyt::test;

namespace
{
const char kAddress[] = "10.77.0.10";
const std::string kSecret = "pair-test-secret-0123456789";
// The hold of node 1 started while node 2 is down (the node file's
// role-hold; 6 s by default): the tests wait for its end before node 2
// starts.
constexpr int kLoneStartHoldMs = 500;

// Why the namespace with its two interfaces cannot be had; empty when it is.
std::string gNoNamespace = [] {
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("no private network namespace: ") + std::strerror(errno);
    for (const char* command : {"ip link set lo up", "ip link add swA type veth peer name swB", "ip link set swA up",
                                "ip link set swB up"})
        if (std::system((std::string(command) + " >/dev/null 2>&1").c_str()) != 0)
            return std::string("\"") + command + "\" failed in the private network namespace";
    return std::string();
}();

template <typename F>
bool waitFor(F pred, int ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// Whether the interface carries the IPv4 address.
bool hasAddress(const char* interface, const char* address)
{
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* i = all; i != nullptr && !found; i = i->ifa_next)
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET && std::strcmp(i->ifa_name, interface) == 0)
        {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
            found = std::strcmp(text, address) == 0;
        }
    ::freeifaddrs(all);
    return found;
}

std::string macOf(const char* interface)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, interface, IFNAMSIZ - 1);
    const bool ok = ::ioctl(fd, SIOCGIFHWADDR, &ifr) == 0;
    ::close(fd);
    return ok ? std::string(ifr.ifr_hwaddr.sa_data, 6) : std::string();
}

uint16_t pickPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class VytPairSharedAddress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!gNoNamespace.empty())
            GTEST_SKIP() << gNoNamespace << ": the shared address cannot be moved here";
        for (std::string& d : m_dir)
        {
            d = vyttest::makeTempDir("vytpairaddr");
            ASSERT_FALSE(d.empty());
            std::filesystem::create_directories(d + "/etc");
        }
        m_port = pickPort();
    }

    void TearDown() override
    {
        for (pid_t& pid : m_daemon)
            if (pid > 0)
            {
                ::kill(pid, SIGCONT);   // a test that stopped it
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
                pid = 0;
            }
        for (const std::string& d : m_dir)
            if (!d.empty())
                vyttest::removeDir(d);
    }

    // A node of the pair; `roleHoldMs` (when given) shortens its hold of the
    // roles and the address at start, for a node started while its partner
    // is down: it decides alone once the hold is over, which it waits for.
    // A node started beside a running partner keeps the default hold, so
    // that the link, not the end of the hold, decides.
    void startNode(int node, const char* interface, int roleHoldMs = 0)
    {
        const std::string& dir = m_dir[node - 1];
        std::ofstream conf(dir + "/etc/node.conf");
        conf << "node " << node << "\n"
             << (node == 1 ? "listen" : "partner") << " 127.0.0.1:" << m_port << "\nsecret " << kSecret
             << "\nshutdown-timeout 2000\n"
             << "shared-address " << kAddress << "/24 " << interface << "\n";
        if (roleHoldMs > 0)
            conf << "role-hold " << roleHoldMs << "\n";
        conf.close();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
            for (const char* var : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_NODE_FILE", "VYT_CFG_FILE", "VYT_NODE_ID",
                                    "VYT_LOGICAL_NAME"})
                ::unsetenv(var);
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        m_daemon[node - 1] = pid;
    }

    void killNode(int node, int sig = SIGKILL)
    {
        ::kill(m_daemon[node - 1], sig);
        if (sig != SIGKILL)
            return;
        ::waitpid(m_daemon[node - 1], nullptr, 0);
        m_daemon[node - 1] = 0;
    }

    std::string log(int node) { return readFile(m_dir[node - 1] + "/log/vytnode.log"); }
    bool logShows(int node, const std::string& text) { return log(node).find(text) != std::string::npos; }
    bool linkUp(int node)
    {
        return readFile(m_dir[node - 1] + "/run/aliases").find("partner " + std::to_string(3 - node) + " up") !=
               std::string::npos;
    }

    std::string m_dir[2];
    pid_t m_daemon[2] = {0, 0};
    uint16_t m_port = 0;
};

TEST_F(VytPairSharedAddress, MovesToTheNodeThatIsLeftAndIsAnnouncedThere)
{
    startNode(1, "swA", kLoneStartHoldMs);
    ASSERT_TRUE(waitFor([] { return hasAddress("swA", kAddress); })) << log(1);
    startNode(2, "swB");
    ASSERT_TRUE(waitFor([&] { return linkUp(1) && linkUp(2); })) << log(1) << log(2);
    EXPECT_FALSE(hasAddress("swB", kAddress)) << log(2);

    // What reaches node 1's side of the link from now on.
    const int arp = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK, htons(ETH_P_ARP));
    ASSERT_GE(arp, 0) << std::strerror(errno);
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ARP);
    at.sll_ifindex = static_cast<int>(::if_nametoindex("swA"));
    ASSERT_EQ(::bind(arp, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);

    // Node 1 is lost; its side keeps nothing of the address.
    killNode(1);
    EXPECT_TRUE(waitFor([] { return !hasAddress("swA", kAddress); }));

    EXPECT_TRUE(waitFor([&] {
        return log(2).find(std::string("shared address ") + kAddress + "/24 on swB taken (pair link down)") !=
               std::string::npos;
    }))
        << log(2);
    EXPECT_TRUE(hasAddress("swB", kAddress)) << log(2);
    // The announcement: an ARP request of the address by itself, from
    // node 2's interface.
    const std::string mac = macOf("swB");
    bool announced = false;
    EXPECT_TRUE(waitFor([&] {
        unsigned char frame[64];
        for (ssize_t n; !announced && (n = ::recv(arp, frame, sizeof frame, 0)) >= 28;)
        {
            in_addr sender{};
            in_addr target{};
            std::memcpy(&sender, frame + 14, 4);
            std::memcpy(&target, frame + 24, 4);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &sender, text, sizeof text);
            announced = frame[7] == ARPOP_REQUEST && std::strcmp(text, kAddress) == 0 &&
                        sender.s_addr == target.s_addr && std::memcmp(frame + 8, mac.data(), 6) == 0;
        }
        return announced;
    }));
    ::close(arp);

    // Node 2 stops in order: it gives the address up.
    ::kill(m_daemon[1], SIGTERM);
    ::waitpid(m_daemon[1], nullptr, 0);
    m_daemon[1] = 0;
    EXPECT_FALSE(hasAddress("swB", kAddress));
}

// Node 1 killed hard, node 2 took the address; node 1 started again finds
// node 2 holding it and leaves it there, also once the link's hold is over.
TEST_F(VytPairSharedAddress, ANodeStartedAgainLeavesTheAddressToThePartnerHoldingIt)
{
    startNode(1, "swA", kLoneStartHoldMs);
    ASSERT_TRUE(waitFor([] { return hasAddress("swA", kAddress); })) << log(1);
    startNode(2, "swB");
    ASSERT_TRUE(waitFor([&] { return linkUp(1) && linkUp(2); })) << log(1) << log(2);

    killNode(1);
    ASSERT_TRUE(waitFor([] { return hasAddress("swB", kAddress); })) << log(2);
    EXPECT_TRUE(waitFor([] { return !hasAddress("swA", kAddress); })) << log(2);

    const std::string before = log(1);
    startNode(1, "swA");
    // Once node 1 has heard that node 2 holds it, the link has had its say:
    // the hold of the start is over, nothing takes the address later.
    ASSERT_TRUE(waitFor([&] {
        return linkUp(1) && linkUp(2) &&
               log(1).find("node 2 holds the shared address", before.size()) != std::string::npos;
    }))
        << log(1) << log(2);
    EXPECT_FALSE(hasAddress("swA", kAddress)) << log(1);
    EXPECT_TRUE(hasAddress("swB", kAddress)) << log(2);
    EXPECT_EQ(log(1).find(" taken (", before.size()), std::string::npos) << log(1);
}

// A node 1 stopped (SIGSTOP) past the link's silence limit wakes to find
// node 2 holding the address: it gives its own up and does not take it back
// once the link is up again.
TEST_F(VytPairSharedAddress, ANodeWokenFromAStopGivesTheAddressUp)
{
    startNode(1, "swA", kLoneStartHoldMs);
    ASSERT_TRUE(waitFor([] { return hasAddress("swA", kAddress); })) << log(1);
    startNode(2, "swB");
    ASSERT_TRUE(waitFor([&] { return linkUp(1) && linkUp(2); })) << log(1) << log(2);

    killNode(1, SIGSTOP);
    ASSERT_TRUE(waitFor([] { return hasAddress("swB", kAddress); })) << log(2);
    const std::string before = log(1);
    killNode(1, SIGCONT);
    ASSERT_TRUE(waitFor([&] {
        return logShows(1, "given up (this node was stalled") &&
               log(1).find("node 2 holds the shared address", before.size()) != std::string::npos && linkUp(1) &&
               linkUp(2);
    }))
        << log(1) << log(2);
    EXPECT_FALSE(hasAddress("swA", kAddress)) << log(1);
    EXPECT_TRUE(hasAddress("swB", kAddress)) << log(2);
    EXPECT_EQ(log(1).find(" taken (", before.size()), std::string::npos) << log(1);
}

// A daemon whose watcher died with it (both killed hard) left the address on
// its interface and the mark that it added it: its next start removes it
// before anything else, and leaves the address to node 2, which holds it.
TEST_F(VytPairSharedAddress, AStartRemovesTheAddressAnEarlierDaemonLeft)
{
    startNode(1, "swA", kLoneStartHoldMs);
    ASSERT_TRUE(waitFor([] { return hasAddress("swA", kAddress); })) << log(1);
    startNode(2, "swB");
    ASSERT_TRUE(waitFor([&] { return linkUp(1) && linkUp(2); })) << log(1) << log(2);
    killNode(1);
    ASSERT_TRUE(waitFor([] { return hasAddress("swB", kAddress); })) << log(2);
    ASSERT_TRUE(waitFor([] { return !hasAddress("swA", kAddress); })) << log(2);

    // What the daemon and its watcher, both killed, would have left.
    ASSERT_EQ(std::system((std::string("ip addr add ") + kAddress + "/24 dev swA >/dev/null 2>&1").c_str()), 0);
    std::ofstream(m_dir[0] + "/run/shared-address.added").flush();
    ASSERT_TRUE(hasAddress("swA", kAddress));

    const std::string before = log(1);
    startNode(1, "swA");
    ASSERT_TRUE(waitFor([&] {
        return linkUp(1) && linkUp(2) &&
               log(1).find("node 2 holds the shared address", before.size()) != std::string::npos;
    }))
        << log(1) << log(2);
    EXPECT_NE(log(1).find(std::string("shared address ") + kAddress + " left by an earlier daemon of this node removed",
                          before.size()),
              std::string::npos)
        << log(1);
    EXPECT_FALSE(hasAddress("swA", kAddress)) << log(1);
    EXPECT_TRUE(hasAddress("swB", kAddress)) << log(2);
    EXPECT_FALSE(std::filesystem::exists(m_dir[0] + "/run/shared-address.added"));
}
} // namespace
