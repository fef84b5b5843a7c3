// The partner-node link between two processes on loopback: messages reach
// the partner, a wrong secret or a stranger's address is refused, no secret
// keeps the link off, a partner that stops answering polls is declared
// lost, and a partner that restarts is connected to again at once.
#include "OpLog.h"
#include "OpRtt.h"
#include "sipCmnControl.h"
#include "sipEncodeDecode.h"
#include "sipControl.h"
#include "sipInterNodeComm.h"
#include "sipLinkTestUtil.h"
#include "sipThreadQueue.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// What the partner process tells the test.
struct sShared
{
    std::atomic<int> contexts;
    std::atomic<int> done;
    char lastItems[64];
    // A partner that restarts, and the side that stays (tests of
    // reconnection): what each process counts of its link.
    std::atomic<int> stage;          // the partner's: 1 listening, 2 asked to restart, 3 request sent
    std::atomic<int> requests;       // bulk sync requests the staying side got
    std::atomic<int> acks;           // their acknowledgements the partner got
    std::atomic<int> stayingConnects;
    std::atomic<int> stayingLosses;
    std::atomic<uint64_t> stayingSessions;
    std::atomic<uint64_t> partnerSessions;
    std::atomic<uint64_t> partnerLosses;
    std::atomic<uint64_t> partnerFrames;
};
sShared* gShared = nullptr;

void onContext(const cSyncHeader&, const char* items, int len)
{
    const int n = len < 63 ? len : 63;
    std::memcpy(gShared->lastItems, items, static_cast<std::size_t>(n));
    gShared->lastItems[n] = 0;
    ++gShared->contexts;
}

class InterNodeCommTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gShared = static_cast<sShared*>(
            ::mmap(nullptr, sizeof(sShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(gShared, MAP_FAILED);
        new (gShared) sShared{};
        m_portA = linkTestFreePort();
        m_portB = linkTestFreePort();
    }
    void TearDown() override
    {
        gShared->done.store(1);
        for (const pid_t child : {m_child, m_other})
            if (child > 0)
            {
                ::kill(child, SIGCONT);
                int status = 0;
                if (!linkTestWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 5000))
                {
                    ::kill(child, SIGKILL);
                    ::waitpid(child, &status, 0);
                }
            }
        ::munmap(gShared, sizeof(sShared));
    }

    // Node 2 in a child process until the test is done.
    void startPartner(const char* secret)
    {
        m_child = ::fork();
        if (m_child == 0)
        {
            sipEncodeDecode::setSyncHandler(eDataContext, onContext);
            cInterNodeComm link(linkTestSide(2, m_portB, m_portA, secret));
            link.StartCommunicate();
            linkTestWaitFor([] { return gShared->done.load() != 0; }, 60000);
            link.StopCommunicate();
            ::_exit(0);
        }
    }

    // Node 2 in a child process, its client never giving up on unanswered
    // polls (every new connection of its client is then the link's own
    // doing): it tells its link's counters through gShared. With `restart`
    // its link ends once the test asks (stage 2), closing its connections,
    // and a new one starts on the same ports and sends one bulk sync
    // request, not repeated (stage 3).
    void startSteadyPartner(bool restart)
    {
        m_child = ::fork();
        if (m_child == 0)
        {
            sipEncodeDecode::setSyncHandler(eDataSyncRequestAck, [](const cSyncHeader& h, const char*, int) {
                if (h.miCount == kRequestId)
                    ++gShared->acks;
            });
            cInterNodeComm::sLinkConfig cfg = linkTestSide(2, m_portB, m_portA);
            cfg.maxUnansweredPolls = 1000000;
            auto report = [](cInterNodeComm& link) {
                gShared->partnerSessions.store(link.serverSessions());
                gShared->partnerLosses.store(link.linkLosses());
                gShared->partnerFrames.store(link.framesReceived());
            };
            auto* link = new cInterNodeComm(cfg);
            if (!link->StartCommunicate())
                ::_exit(2);
            gShared->stage.store(1);
            if (restart)
            {
                linkTestWaitFor(
                    [&] {
                        report(*link);
                        return gShared->stage.load() == 2 || gShared->done.load() != 0;
                    },
                    60000);
                delete link;
                link = new cInterNodeComm(cfg);
                if (!link->StartCommunicate())
                    ::_exit(3);
                linkTestWaitFor([&] { return link->IsAbleToSend(); });
                sipEncodeDecode::addToSyncQueue(
                    sipEncodeDecode::makeHeaderOnly(eDataSyncRequest, eOpSendCpuGroupData, kRequestId),
                    sizeof(cSyncHeader), false);
                gShared->stage.store(3);
            }
            linkTestWaitFor(
                [&] {
                    report(*link);
                    return gShared->done.load() != 0;
                },
                60000);
            delete link;
            ::_exit(0);
        }
    }

    static constexpr int32_t kRequestId = 4711;
    uint16_t m_portA = 0;
    uint16_t m_portB = 0;
    pid_t m_child = -1;
    pid_t m_other = -1;
};

TEST_F(InterNodeCommTest, MessagesReachThePartnerAndPollsKeepTheLink)
{
    startPartner(kLinkTestSecret);
    std::atomic<int> connected{0};
    cInterNodeComm::sLinkConfig cfg = linkTestSide(1, m_portA, m_portB, kLinkTestSecret);
    cfg.onConnected = [&] { ++connected; };
    cInterNodeComm link(cfg);
    ASSERT_TRUE(link.StartCommunicate());
    // The link may report itself able to send a moment before the callback
    // of its connection has run.
    ASSERT_TRUE(linkTestWaitFor([&] { return link.IsAbleToSend() && connected.load() >= 1; }));
    EXPECT_EQ(connected.load(), 1);
    // A copy does not wait for the partner's acknowledgement of the frame
    // before it.
    EXPECT_TRUE(link.clientSendsAtOnce());

    const std::string items = "context items";
    const cSyncHeader h{eDataContext, eOpContextSync, -1};
    auto* bytes = static_cast<char*>(std::malloc(sizeof h + items.size()));
    std::memcpy(bytes, &h, sizeof h);
    std::memcpy(bytes + sizeof h, items.data(), items.size());
    sipEncodeDecode::addToSyncQueue(bytes, static_cast<int>(sizeof h + items.size()), false);
    ASSERT_TRUE(linkTestWaitFor([] { return gShared->contexts.load() == 1; }));
    EXPECT_STREQ(gShared->lastItems, "context items");

    // The partner answers the polls over its own connection to us.
    ASSERT_TRUE(linkTestWaitFor([&] { return link.framesReceived() >= 10; }));
    EXPECT_EQ(link.linkLosses(), 0u);
    EXPECT_EQ(link.handshakeFailures(), 0u);
}

// A listening address that is taken at start is bound again by the server
// thread once it is free; the partner's connection then arrives.
TEST_F(InterNodeCommTest, ServerThatCannotBindAtStartTriesAgain)
{
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_portA);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(blocker, 4), 0);
    cInterNodeComm::sLinkConfig cfg = linkTestSide(1, m_portA, m_portB, kLinkTestSecret);
    cfg.bindRetries = 1000;
    cfg.bindRetryMs = 20;
    cInterNodeComm link(cfg);
    ASSERT_TRUE(link.StartCommunicate());
    EXPECT_EQ(link.serverPort(), 0);
    ::close(blocker);
    ASSERT_TRUE(linkTestWaitFor([&] { return link.serverPort() == m_portA; }));
    startPartner(kLinkTestSecret);
    ASSERT_TRUE(linkTestWaitFor([&] { return link.serverConnected() && link.framesReceived() > 0; }));

    // Without retries the start fails at once, as before.
    cInterNodeComm::sLinkConfig taken = linkTestSide(1, m_portA, m_portB, kLinkTestSecret);
    taken.bindRetries = 0;
    cInterNodeComm second(taken);
    EXPECT_FALSE(second.StartCommunicate());
}

// The process's trace file. Every test that reads it is of the one suite
// InterNodeCommTest: the suites of this program run as processes side by
// side, and each would write its lines into the same file.
std::string traceFileText()
{
    std::ifstream in(OpRttTraceFilePath());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The client tells its first passes from the steady loop after them: a
// connection made within them opens as "(init)", a failed attempt there
// names its error code, and the thread's end names the loop it ended in.
// (Only this process writes these lines: the partner process traces
// nothing, its trace mask being off.)
TEST_F(InterNodeCommTest, TheClientsFirstPassesAreTracedApartFromItsSteadyLoop)
{
    struct sCase
    {
        const char* name;
        bool partnerFirst;     // the partner listens before the link starts
        int initialPasses;
        std::vector<std::string> lines;
        std::vector<std::string> notLines;
    };
    const std::string open = "====Client Socket Open====\n";
    const std::string openInit = "====Client Socket Open (init)====\n";
    const std::string refused = "clientSocketThread: connect error code = " + std::to_string(ECONNREFUSED) + "\n";
    const std::string exitFirst = "About to EXIT clientSocketThread\n";
    const std::string exitSteady = "About to EXIT client thread\n";
    const sCase cases[] = {
        // (The partner process may not listen yet at the first attempt.)
        {"partner there from the start", true, 15, {openInit, exitSteady}, {open, exitFirst}},
        {"partner after the first passes", false, 3,
         {refused, "still no client connection", open, exitSteady}, {openInit, exitFirst}},
        {"no partner within the first passes", false, 1000000, {refused, exitFirst}, {open, openInit, exitSteady}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_portA = linkTestFreePort();
        m_portB = linkTestFreePort();
        gShared->done.store(0);
        if (c.partnerFirst)
            startPartner(kLinkTestSecret);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
        const std::size_t from = traceFileText().size();
        {
            cInterNodeComm::sLinkConfig cfg = linkTestSide(1, m_portA, m_portB, kLinkTestSecret);
            cfg.initialPasses = c.initialPasses;
            cInterNodeComm link(cfg);
            ASSERT_TRUE(link.StartCommunicate());
            if (!c.partnerFirst)
            {
                ASSERT_TRUE(linkTestWaitFor([&] { return traceFileText().find(refused, from) != std::string::npos; }));
                if (c.initialPasses < 100)
                {
                    ASSERT_TRUE(linkTestWaitFor(
                        [&] { return traceFileText().find("still no client connection", from) != std::string::npos; }));
                    // The partner process starts with its trace mask off.
                    OpRttSetFacilityMask(sipTraceId(), 0);
                    startPartner(kLinkTestSecret);
                    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
                }
            }
            if (c.partnerFirst || c.initialPasses < 100)
            {
                ASSERT_TRUE(linkTestWaitFor([&] { return link.IsAbleToSend(); }));
            }
            link.StopCommunicate();
        }
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = traceFileText().substr(from);
        std::size_t at = 0;
        for (const std::string& want : c.lines)
        {
            const std::size_t found = lines.find(want, at);
            EXPECT_NE(found, std::string::npos) << "no '" << want << "' (in order) in\n" << lines;
            at = found == std::string::npos ? at : found + want.size();
        }
        for (const std::string& unwanted : c.notLines)
            EXPECT_EQ(lines.find(unwanted), std::string::npos) << "unexpected '" << unwanted << "' in\n" << lines;
        // The partner of this case ends before the next starts.
        gShared->done.store(1);
        if (m_child > 0)
        {
            int status = 0;
            ::waitpid(m_child, &status, 0);
            m_child = -1;
        }
    }
}

TEST_F(InterNodeCommTest, PartnerThatStopsAnsweringIsLost)
{
    startPartner(kLinkTestSecret);
    std::atomic<int> downs{0};
    cInterNodeComm::sLinkConfig cfg = linkTestSide(1, m_portA, m_portB, kLinkTestSecret);
    cfg.onLinkDown = [&] { ++downs; };
    cInterNodeComm link(cfg);
    ASSERT_TRUE(link.StartCommunicate());
    ASSERT_TRUE(linkTestWaitFor([&] { return link.IsAbleToSend() && link.framesReceived() > 0; }));
    ::kill(m_child, SIGSTOP);
    ASSERT_TRUE(linkTestWaitFor([&] { return downs.load() >= 1; }));
    EXPECT_GE(link.linkLosses(), 1u);
}

// The partner restarts: its link ends (its connections close) and a new one
// starts on the same ports, connects and asks for a bulk sync once. This
// side's client still holds its connection to the old partner; its own polls
// (a minute apart here) would notice that only much later, and what it
// sends there meanwhile is lost. The partner's new connection tells it: the
// old client connection is dropped then and a new one made at once, so the
// acknowledgement of that single request reaches the partner.
TEST_F(InterNodeCommTest, PartnerRestartRenewsTheClientConnectionAtOnce)
{
    startSteadyPartner(true);
    ASSERT_TRUE(linkTestWaitFor([] { return gShared->stage.load() >= 1; }));
    m_other = ::fork();
    if (m_other == 0)
    {
        // The side that stays answers bulk sync requests; the request's
        // walk is not this test's.
        sipEncodeDecode::setInitComplete(true);
        sipEncodeDecode::setSyncHandler(eDataSyncRequest, [](const cSyncHeader&, const char*, int) {
            ++gShared->requests;
        });
        cInterNodeComm::sLinkConfig cfg = linkTestSide(1, m_portA, m_portB);
        cfg.pollPeriodMs = 60000;
        cfg.onConnected = [] { ++gShared->stayingConnects; };
        cfg.onLinkDown = [] { ++gShared->stayingLosses; };
        cInterNodeComm link(cfg);
        if (!link.StartCommunicate())
            ::_exit(2);
        linkTestWaitFor(
            [&] {
                gShared->stayingSessions.store(link.serverSessions());
                return gShared->done.load() != 0;
            },
            60000);
        link.StopCommunicate();
        ::_exit(0);
    }
    ASSERT_GT(m_other, 0);
    // Both connections up: the partner's polls are answered.
    ASSERT_TRUE(linkTestWaitFor([] {
        return gShared->stayingConnects.load() == 1 && gShared->stayingSessions.load() == 1 &&
               gShared->partnerFrames.load() > 0;
    }));

    gShared->stage.store(2);
    ASSERT_TRUE(linkTestWaitFor([] { return gShared->stage.load() == 3; }));
    ASSERT_TRUE(linkTestWaitFor([] { return gShared->acks.load() >= 1; }, 20000))
        << "the acknowledgement went to the old partner; requests seen: " << gShared->requests.load();
    EXPECT_EQ(gShared->requests.load(), 1);
    EXPECT_EQ(gShared->stayingLosses.load(), 1);
    EXPECT_EQ(gShared->stayingConnects.load(), 2);

    // Settled: the polls of the partner's new client are answered over the
    // new connection, and neither side connects again (the partner's client,
    // alive, is not dropped for this side's new connection).
    const uint64_t frames = gShared->partnerFrames.load();
    ASSERT_TRUE(linkTestWaitFor([&] { return gShared->partnerFrames.load() >= frames + 10; }));
    EXPECT_EQ(gShared->stayingConnects.load(), 2);
    EXPECT_EQ(gShared->stayingSessions.load(), 2u);
    EXPECT_EQ(gShared->partnerSessions.load(), 1u);
    EXPECT_EQ(gShared->partnerLosses.load(), 0u);
}

// A link blip: this side's client drops its connection (the partner held
// still beyond the unanswered polls) and makes a new one, while the
// partner's server and client stay. The partner's client connection is alive
// and is kept (its server's new session is no reason to drop it), and the
// new connection starts no round of reconnections.
TEST_F(InterNodeCommTest, AClientThatReconnectsAloneLeavesThePartnersClientAsItIs)
{
    startSteadyPartner(false);
    ASSERT_TRUE(linkTestWaitFor([] { return gShared->stage.load() >= 1; }));
    std::atomic<int> connects{0};
    std::atomic<int> downs{0};
    cInterNodeComm::sLinkConfig cfg = linkTestSide(1, m_portA, m_portB);
    cfg.onConnected = [&] { ++connects; };
    cfg.onLinkDown = [&] { ++downs; };
    cInterNodeComm link(cfg);
    ASSERT_TRUE(link.StartCommunicate());
    ASSERT_TRUE(linkTestWaitFor([&] { return connects.load() == 1 && link.framesReceived() > 0; }));

    ::kill(m_child, SIGSTOP);
    ASSERT_TRUE(linkTestWaitFor([&] { return downs.load() >= 1; }));
    ::kill(m_child, SIGCONT);
    ASSERT_TRUE(linkTestWaitFor([&] { return connects.load() >= 2 && gShared->partnerSessions.load() >= 2; }));

    // The partner's polls and this side's answers go on over the partner's
    // first client connection.
    const uint64_t frames = link.framesReceived();
    const uint64_t partnerFrames = gShared->partnerFrames.load();
    ASSERT_TRUE(linkTestWaitFor([&] {
        return link.framesReceived() >= frames + 10 && gShared->partnerFrames.load() >= partnerFrames + 10;
    }));
    const int connectsNow = connects.load();
    const uint64_t sessionsNow = gShared->partnerSessions.load();
    ASSERT_TRUE(linkTestWaitFor([&] { return link.framesReceived() >= frames + 20; }));
    EXPECT_EQ(link.serverSessions(), 1u);
    EXPECT_EQ(gShared->partnerLosses.load(), 0u);
    EXPECT_EQ(connects.load(), connectsNow);
    EXPECT_EQ(gShared->partnerSessions.load(), sessionsNow);
    EXPECT_EQ(downs.load(), connectsNow - 1);
}

// A stranger that connects to the sync port while the partner's connection
// is served is refused; the partner's connection goes on (the link does not
// flap, no bulk synchronisation follows).
TEST_F(InterNodeCommTest, StrangerDoesNotCloseThePartnersConnection)
{
    startPartner(kLinkTestSecret);
    cInterNodeComm link(linkTestSide(1, m_portA, m_portB, kLinkTestSecret));
    ASSERT_TRUE(link.StartCommunicate());
    ASSERT_TRUE(linkTestWaitFor([&] { return link.serverConnected() && link.framesReceived() > 0; }));
    ASSERT_EQ(link.serverSessions(), 1u);

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2: not the partner
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(link.serverPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    char c;
    EXPECT_EQ(::recv(fd, &c, 1, 0), 0);
    ::close(fd);

    // The partner's polls keep coming over the connection it had.
    const uint64_t frames = link.framesReceived();
    ASSERT_TRUE(linkTestWaitFor([&] { return link.framesReceived() >= frames + 5; }));
    EXPECT_EQ(link.serverSessions(), 1u);
    EXPECT_TRUE(link.serverConnected());
}

TEST_F(InterNodeCommTest, WrongSecretStrangerAndNoSecretAreRefused)
{
    startPartner("another secret of some length");
    cInterNodeComm link(linkTestSide(1, m_portA, m_portB, kLinkTestSecret));
    ASSERT_TRUE(link.StartCommunicate());
    ASSERT_TRUE(linkTestWaitFor([&] { return link.handshakeFailures() >= 2; }));
    EXPECT_FALSE(link.IsAbleToSend());
    EXPECT_FALSE(link.serverConnected());
    link.StopCommunicate();

    // A server that expects its partner elsewhere closes a loopback caller
    // before any handshake.
    cInterNodeComm::sLinkConfig cfg = linkTestSide(1, 0, m_portB, kLinkTestSecret);
    cfg.clientAddr = "127.0.0.2";
    cfg.cluster = false;
    cInterNodeComm guarded(cfg);
    ASSERT_TRUE(guarded.StartCommunicate());
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(guarded.serverPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    char c;
    EXPECT_EQ(::recv(fd, &c, 1, 0), 0);
    ::close(fd);

    cInterNodeComm off(linkTestSide(1, 0, m_portB, ""));
    EXPECT_FALSE(off.StartCommunicate());
    EXPECT_FALSE(off.IsAbleToSend());
}

TEST(InterNodeAddressTest, PortsAndAddressesByInstanceKey)
{
    struct sCase
    {
        int key;
        const char* listen;
        int listenPort;
        const char* connect;
        int connectPort;
    };
    for (const sCase& c : {sCase{11, "ip1", 15000, "ip2", 15001}, sCase{12, "ip2", 15001, "ip1", 15000},
                           sCase{21, "ip2", 15003, "ip1", 15002}, sCase{22, "ip1", 15002, "ip2", 15003},
                           sCase{33, "", 0, "", 0}})
    {
        cInterNodeComm::sLinkConfig cfg;
        cInterNodeComm::addressesOf(c.key, "ip1", "ip2", 15000, cfg);
        EXPECT_EQ(cfg.serverAddr, c.listen) << c.key;
        EXPECT_EQ(cfg.serverPort, c.listenPort) << c.key;
        EXPECT_EQ(cfg.clientAddr, c.connect) << c.key;
        EXPECT_EQ(cfg.clientPort, c.connectPort) << c.key;
    }
}
// A message the full send queue refuses is dropped; the operator is told
// of it, at most once in 9 seconds of the process clock.
TEST(InterNodeQueueTest, AFullQueueIsReportedToTheOperatorAtMostOnceInNineSeconds)
{
    auto reports = [] {
        std::ifstream in(OpLogFilePath());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("Failed to send shared memory sync message to partner node with error") != std::string::npos)
                ++n;
        return n;
    };
    auto message = [] {
        char* bytes = static_cast<char*>(std::malloc(4));
        std::memcpy(bytes, "sync", 4);
        return bytes;
    };
    cInterNodeComm::sLinkConfig cfg;
    cfg.cluster = true;
    cfg.queueLimit = 1;
    cInterNodeComm link(cfg);
    const int32_t savedTime = g_sip_time;
    const int before = reports();
    g_sip_time = 1000;
    EXPECT_TRUE(link.enqueue(message(), 4, false));
    EXPECT_FALSE(link.enqueue(message(), 4, false));
    EXPECT_EQ(reports(), before + 1);
    g_sip_time = 1009;
    EXPECT_FALSE(link.enqueue(message(), 4, true));
    EXPECT_EQ(reports(), before + 1) << "within 9 seconds";
    g_sip_time = 1010;
    EXPECT_FALSE(link.enqueue(message(), 4, false));
    EXPECT_EQ(reports(), before + 2);
    EXPECT_EQ(link.queued(), 1u);
    std::string out;
    EXPECT_TRUE(link.takeQueued(out));
    g_sip_time = savedTime;
}

TEST(InterNodeAddressTest, SettingsGiveTheLinkOnlyWithASecret)
{
    char dir[] = "/tmp/internode_cfg_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string node = dir;
    std::filesystem::create_directories(node + "/etc");
    ::setenv("VYT_NODE_DIR", dir, 1);
    ::setenv("VYT_NODE_ID", "2", 1);
    const int savedKey = gUagateKey;
    gUagateKey = 12;
    struct sCase
    {
        const char* nodeFile;
        const char* secretFileMode;   // a secret file "pair.key" with these bits, or none
        bool on;
    };
    const sCase cases[] = {
        {"node-id 2\n", nullptr, false},
        {"secret short\n", nullptr, false},
        {"secret 0123456789abcdef0123\n", nullptr, true},
        {"secret-file pair.key\n", "0600", true},
        {"secret-file pair.key\n", "0644", false},
    };
    for (const sCase& c : cases)
    {
        std::ofstream(node + "/etc/node.conf") << c.nodeFile;
        std::filesystem::remove(node + "/pair.key");
        if (c.secretFileMode != nullptr)
        {
            std::ofstream(node + "/pair.key") << "a secret from its own file\n";
            ::chmod((node + "/pair.key").c_str(), static_cast<mode_t>(std::strtol(c.secretFileMode, nullptr, 8)));
        }
        cInterNodeComm::sLinkConfig cfg;
        EXPECT_EQ(cInterNodeComm::configFromSettings(cfg), c.on) << c.nodeFile << (c.secretFileMode ? c.secretFileMode : "");
        EXPECT_EQ(cfg.secret.empty(), !c.on);
        EXPECT_EQ(cfg.ownNode, 2);
        EXPECT_EQ(cfg.partnerNode, 1);
        EXPECT_EQ(cfg.serverPort, 15001);
        EXPECT_EQ(cfg.clientPort, 15000);
    }
    gUagateKey = savedKey;
    std::error_code ec;
    std::filesystem::remove_all(node, ec);
}

// Start-up waits for the sync state to be known: wherever there is no
// partner to pull from, the state must be known (no-sync) at once or as soon
// as the partner turns out to be absent, with the own status made normal.
struct sNoPartnerCase
{
    const char* what;
    bool configured;
    bool withAddress;
    bool cluster;
    bool linkRuns;
};

// One case in a process of its own; ends the process, 0 when it passed.
[[noreturn]] void runNoPartnerCase(const sNoPartnerCase& c)
{
    static std::atomic<int> normal{0};
    sipEncodeDecode::sBulkSyncHooks hooks;
    hooks.needsSync = [] { return true; };
    hooks.ownStatusNormal = [] { ++normal; };
    sipEncodeDecode::setBulkSyncHooks(hooks);
    cInterNodeComm::sLinkConfig cfg = linkTestSide(1, 0, linkTestFreePort());
    cfg.cluster = c.cluster;
    cfg.initialPasses = 3;
    if (!c.withAddress)
        cfg.serverAddr.clear();
    // The start names the two ends it was given, whether or not a link runs.
    char ends[200];
    std::snprintf(ends, sizeof ends, "Starting Internode comm - Server: %s:%d, Client: %s:%d", cfg.serverAddr.c_str(),
                  static_cast<int>(cfg.serverPort), cfg.clientAddr.c_str(), static_cast<int>(cfg.clientPort));
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::size_t from = traceFileText().size();
    cInterNodeComm* link = cInterNodeComm::startForProcess(cfg, c.configured);
    const bool named = traceFileText().find(ends, from) != std::string::npos;
    OpRttSetFacilityMask(sipTraceId(), 0);
    if (!named)
        std::fprintf(stderr, "%s: no line \"%s\"\n", c.what, ends);
    const bool ok = named && (link != nullptr) == c.linkRuns && cInterNodeComm::mcInterNodeComm == link &&
                    linkTestWaitFor([] { return sipEncodeDecode::syncState() == sipEncodeDecode::eSyncStateNoSync; },
                                    5000) &&
                    linkTestWaitFor([] { return normal.load() >= 1; }, 5000);
    delete link;
    ::_exit(ok ? 0 : 1);
}

// The sync state is the process's and starts unknown: each case runs in a
// fresh start of this program (not in a copy of this process, which an
// earlier test of the program may have left syncing).
TEST(InterNodeStartTest, NoPartnerMakesTheSyncStateKnown)
{
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const sNoPartnerCase cases[] = {
        {"no link configured", false, true, true, false},
        {"instance without partner", true, false, true, false},
        {"simplex node", true, true, false, true},
        {"partner not listening", true, true, true, true},
    };
    for (const sNoPartnerCase& c : cases)
        EXPECT_EXIT(runNoPartnerCase(c), ::testing::ExitedWithCode(0), "") << c.what;
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

// A partner that answers keeps the state open for the bulk synchronisation.
TEST_F(InterNodeCommTest, PresentPartnerStartsTheBulkSync)
{
    startPartner(kLinkTestSecret);
    sipEncodeDecode::sBulkSyncHooks hooks;
    hooks.needsSync = [] { return true; };
    sipEncodeDecode::setBulkSyncHooks(hooks);
    // An unanswered request is given up after five periods: periods of a
    // second keep the exchange in its syncing state long enough for a
    // loaded machine to see it.
    cInterNodeComm::sLinkConfig side = linkTestSide(1, m_portA, m_portB);
    side.pollPeriodMs = 1000;
    cInterNodeComm* link = cInterNodeComm::startForProcess(side, true);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(linkTestWaitFor([] { return sipEncodeDecode::syncState() == sipEncodeDecode::eSyncStateSyncing; }));
    delete link;
    sipEncodeDecode::setBulkSyncHooks({});
}
} // namespace

namespace
{
// Whether a connection of this machine to the loopback port waits for the
// answer to its SYN (state SYN-SENT in the kernel's table).
bool connectionAttemptTo(uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (remote.size() > 5 && remote.compare(remote.size() - 5, 5, wanted) == 0 && state == "02")
            return true;
    }
    return false;
}
} // namespace

// A partner whose side never answers a connection (its link is down: the
// SYNs go unanswered; here a listener whose queue is full): the client's
// attempt waits for an answer, and a stop asked meanwhile ends the link at
// once instead of when the attempt gives up, minutes later (a program that
// stops while its partner is unreachable ends in order, before its node's
// stop time-out).
TEST(InterNodeStopTest, AStopEndsAConnectionAttemptThePartnerNeverAnswers)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof at;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const uint16_t partnerPort = ntohs(at.sin_port);
    // One connection fills the queue; none is ever accepted.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        cInterNodeComm link(linkTestSide(1, linkTestFreePort(), partnerPort));
        if (!link.StartCommunicate())
            ::_exit(2);
        if (!linkTestWaitFor([&] { return connectionAttemptTo(partnerPort); }, 20000))
            ::_exit(3);
        link.StopCommunicate();
        ::_exit(0);
    }
    int status = -1;
    const bool ended = linkTestWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 40000);
    if (!ended)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the stop waited for the unanswered connection attempt";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ::close(filler);
    ::close(listener);
}

namespace
{
// A listener on loopback whose queue one connection fills (none is ever
// accepted): a connection attempt to it is never answered.
struct sFullListener
{
    int listener = -1;
    int filler = -1;
    uint16_t port = 0;
    sFullListener()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(listener, 0);
        socklen_t length = sizeof at;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
        port = ntohs(at.sin_port);
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at);
    }
    ~sFullListener()
    {
        ::close(filler);
        ::close(listener);
    }
    sFullListener(const sFullListener&) = delete;
    sFullListener& operator=(const sFullListener&) = delete;
};

// The lines traced from `from` on contain each of `lines` in this order.
void expectLinesInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    std::size_t at = 0;
    for (const std::string& want : lines)
    {
        const std::size_t found = text.find(want, at);
        EXPECT_NE(found, std::string::npos) << "no '" << want << "' (in order) in\n" << text;
        at = found == std::string::npos ? at : found + want.size();
    }
}

// The partner's side of a connection to the link on `port`, past the pair
// handshake (this process plays node 2); -1 when it failed.
int connectAsPartner(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    vyt::pair::sPairSession session;
    std::string why;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        !vyt::pair::pairHandshake(fd, true, kLinkTestSecret, 2, 1, session, why, 5000))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

// A first attempt that times out (the partner's side does not answer) ends
// the first passes at once: start-up goes on without the partner, and the
// client tries on in its steady loop. (A refused attempt leaves them running:
// the partner's program may just not listen yet.)
TEST_F(InterNodeCommTest, AFirstAttemptThatTimesOutEndsTheFirstPasses)
{
    const sFullListener partner;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    const std::size_t from = traceFileText().size();
    {
        cInterNodeComm::sLinkConfig cfg = linkTestSide(1, linkTestFreePort(), partner.port);
        cfg.handshakeTimeoutMs = 200;
        cfg.initialPasses = 1000000;
        cInterNodeComm link(cfg);
        ASSERT_TRUE(link.StartCommunicate());
        EXPECT_TRUE(linkTestWaitFor(
            [&] { return traceFileText().find("still no client connection", from) != std::string::npos; }, 15000));
        link.StopCommunicate();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    expectLinesInOrder(traceFileText().substr(from),
                       {"clientSocketThread: connect error code = " + std::to_string(ETIMEDOUT) + "\n",
                        "clientSocketThread: Out of initial 15 sec loop - still no client connection\n",
                        "About to EXIT client thread\n"});
}

// The send queue refuses a message only when it is full, and says so with
// the queue's status; a simplex node, which has no partner to send to, drops
// what it is handed without a word.
TEST_F(InterNodeCommTest, OnlyAFullSendQueueTracesARefusal)
{
    auto message = [] {
        char* bytes = static_cast<char*>(std::malloc(4));
        std::memcpy(bytes, "sync", 4);
        return bytes;
    };
    const std::string refused = "gContextSendQueue SendMsg failed, status=";
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    std::size_t from = traceFileText().size();
    {
        cInterNodeComm::sLinkConfig cfg;
        cfg.cluster = false;
        cInterNodeComm simplex(cfg);
        EXPECT_FALSE(simplex.enqueue(message(), 4, false));
        EXPECT_FALSE(simplex.enqueue(message(), 4, true));
        EXPECT_EQ(simplex.queued(), 0u);
    }
    EXPECT_EQ(traceFileText().find(refused, from), std::string::npos) << traceFileText().substr(from);
    from = traceFileText().size();
    {
        cInterNodeComm::sLinkConfig cfg;
        cfg.cluster = true;
        cfg.queueLimit = 1;
        cInterNodeComm full(cfg);
        EXPECT_TRUE(full.enqueue(message(), 4, false));
        EXPECT_FALSE(full.enqueue(message(), 4, false));
        std::string out;
        EXPECT_TRUE(full.takeQueued(out));
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string lines = traceFileText().substr(from);
    EXPECT_NE(lines.find(refused + std::to_string(SIPQ_MSGBLK_ALLOC_ERR) + "\n"), std::string::npos) << lines;
}

// A bound address that cannot listen puts the server side down at once, with
// the listen's own words: no bind retries, the sync state no-sync.
TEST_F(InterNodeCommTest, AnAddressThatCannotListenIsNotTriedAgain)
{
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    const std::size_t from = traceFileText().size();
    const uint16_t port = linkTestFreePort();
    std::atomic<int> listens{0};
    {
        cInterNodeComm::sLinkConfig cfg = linkTestSide(1, port, linkTestFreePort());
        cfg.cluster = false;
        cfg.bindRetries = 1000;
        cfg.bindRetryMs = 20;
        cfg.listenCall = [&](int, int) {
            ++listens;
            errno = EADDRINUSE;
            return -1;
        };
        cInterNodeComm link(cfg);
        ASSERT_TRUE(link.StartCommunicate());
        EXPECT_TRUE(linkTestWaitFor(
            [&] { return traceFileText().find("set state NoSyncing and exit thread", from) != std::string::npos; },
            10000));
        link.StopCommunicate();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string lines = traceFileText().substr(from);
    EXPECT_EQ(listens.load(), 1);
    expectLinesInOrder(lines, {"cInterNodeComm::ProcessServerThread: Cannot listen to socket 127.0.0.1(" +
                                   std::to_string(port) + "): " + std::strerror(EADDRINUSE) + "\n",
                               "cInterNodeComm::ProcessServerThread : set state NoSyncing and exit thread\n"});
    EXPECT_EQ(lines.find("Failed to bind"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("BindSocket tryCount"), std::string::npos) << lines;
}

// A failed accept is traced by its kind (a connection gone before it was
// taken, or a signal, apart from other failures) and tried again only after
// a pause, so that a failure that lasts does not spin; the partner's
// connection is then taken.
TEST_F(InterNodeCommTest, AFailedAcceptIsTracedByItsKindAndTriedAgainAfterAPause)
{
    const std::string left = "cInterNodeComm::ProcessServerThread: Exited  cServerSocket->AcceptSocket()\n";
    struct sCase
    {
        int error;
        std::string line;
    };
    const sCase cases[] = {
        {EINTR, left},
        {EAGAIN, left},
        {EPROTO, left},
        {ECONNABORTED, left},
        {EMFILE, "ProcessServerThread: Accept Failed w/errorno " + std::to_string(EMFILE) + ": " +
                     std::strerror(EMFILE) + "\n"},
    };
    constexpr int kPauseMs = 300;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.error);
        m_portA = linkTestFreePort();
        m_portB = linkTestFreePort();
        gShared->done.store(0);
        std::mutex callsMutex;
        std::vector<std::chrono::steady_clock::time_point> calls;
        cInterNodeComm::sLinkConfig cfg = linkTestSide(1, m_portA, m_portB, kLinkTestSecret);
        cfg.acceptRetryMs = kPauseMs;
        cfg.acceptCall = [&](int fd, sockaddr* addr, socklen_t* length, int flags) {
            {
                std::lock_guard<std::mutex> g(callsMutex);
                calls.push_back(std::chrono::steady_clock::now());
                if (calls.size() == 1)
                {
                    errno = c.error;
                    return -1;
                }
            }
            return ::accept4(fd, addr, length, flags);
        };
        // The partner process starts with its trace mask off.
        OpRttSetFacilityMask(sipTraceId(), 0);
        startPartner(kLinkTestSecret);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
        const std::size_t from = traceFileText().size();
        {
            cInterNodeComm link(cfg);
            ASSERT_TRUE(link.StartCommunicate());
            EXPECT_TRUE(linkTestWaitFor([&] { return link.serverConnected() && link.framesReceived() > 0; }));
            link.StopCommunicate();
        }
        OpRttSetFacilityMask(sipTraceId(), 0);
        expectLinesInOrder(traceFileText().substr(from), {c.line});
        {
            std::lock_guard<std::mutex> g(callsMutex);
            ASSERT_GE(calls.size(), 2u);
            EXPECT_GE(calls[1] - calls[0], std::chrono::milliseconds(kPauseMs));
        }
        gShared->done.store(1);
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = -1;
    }
}

// The partner's connection, once accepted, has room for at least 64 KiB of
// frames and is closed without lingering.
TEST_F(InterNodeCommTest, TheAcceptedConnectionHasItsRoomAndClosesWithoutLingering)
{
    std::atomic<int> accepted{-1};
    linger seen{0, 1};
    int room = 0;
    cInterNodeComm::sLinkConfig cfg = linkTestSide(1, m_portA, m_portB, kLinkTestSecret);
    cfg.acceptCall = [&](int fd, sockaddr* addr, socklen_t* length, int flags) {
        const int got = ::accept4(fd, addr, length, flags);
        if (got >= 0)
            accepted.store(got);
        return got;
    };
    OpRttSetFacilityMask(sipTraceId(), 0);
    startPartner(kLinkTestSecret);
    {
        cInterNodeComm link(cfg);
        ASSERT_TRUE(link.StartCommunicate());
        ASSERT_TRUE(linkTestWaitFor([&] { return link.serverConnected() && link.framesReceived() > 0; }));
        const int fd = accepted.load();
        ASSERT_GE(fd, 0);
        socklen_t length = sizeof seen;
        EXPECT_EQ(::getsockopt(fd, SOL_SOCKET, SO_LINGER, &seen, &length), 0);
        length = sizeof room;
        EXPECT_EQ(::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, &length), 0);
        link.StopCommunicate();
    }
    EXPECT_EQ(seen.l_onoff, 1);
    EXPECT_EQ(seen.l_linger, 0);
    EXPECT_GE(room, 65536);
    gShared->done.store(1);
    int status = 0;
    ::waitpid(m_child, &status, 0);
    m_child = -1;
}

// The connection's poll events taken as a whole: data alone is read; an
// error, a hang-up or a closed descriptor alone is traced as a poll error,
// any other mix (a reset: data, error and hang-up at once) as unexpected,
// and a failed poll as such; each of these closes the connection. A
// listening socket ready without its connection waiting leaves the
// connection as it is.
TEST_F(InterNodeCommTest, TheConnectionsPollEventsAreTakenAsAWhole)
{
    const std::string closing = "Polling returns error, break the polling loop and close the socket!\n";
    const std::string pollError = std::string("Error in polling: errno( 0), ") + std::strerror(0) + "\n";
    enum eHow
    {
        FORCE_CONNECTION,   // the connection's events are `events`
        FORCE_LISTEN,       // only the listening socket, with POLLERR
        FAIL_POLL,          // the poll fails with ENOMEM
        RESET,              // the partner resets the connection (for real)
    };
    struct sCase
    {
        const char* name;
        eHow how;
        short events;
        std::vector<std::string> lines;
        bool closes;
    };
    const sCase cases[] = {
        {"hang-up alone", FORCE_CONNECTION, POLLHUP, {pollError, closing}, true},
        {"error alone", FORCE_CONNECTION, POLLERR, {pollError, closing}, true},
        {"closed descriptor", FORCE_CONNECTION, POLLNVAL, {pollError, closing}, true},
        {"data and hang-up", FORCE_CONNECTION, POLLIN | POLLHUP, {"Unexpected value from poll!\n", closing}, true},
        {"reset by the partner", RESET, 0, {"Unexpected value from poll!\n", closing}, true},
        {"failed poll",
         FAIL_POLL,
         0,
         {"Poll encounters an error and has to close the connected socket(", closing},
         true},
        {"listening socket alone, not readable",
         FORCE_LISTEN,
         0,
         {"polling on listen socket not POLLIN. Continue on polling\n"},
         false},
    };
    std::atomic<int> forced{-1};   // eHow to apply at the connection's next poll; -1 none
    std::atomic<short> forcedEvents{0};
    const uint16_t port = linkTestFreePort();
    cInterNodeComm::sLinkConfig cfg = linkTestSide(1, port, linkTestFreePort());
    cfg.cluster = false;
    cfg.pollCall = [&](pollfd* p, nfds_t count, int timeoutMs) {
        const int how = forced.exchange(-1);
        if (how == FAIL_POLL)
        {
            errno = ENOMEM;
            return -1;
        }
        const int n = ::poll(p, count, how < 0 ? timeoutMs : 0);
        if (how == FORCE_CONNECTION)
        {
            p[0].revents = forcedEvents.load();
            return 1;
        }
        if (how == FORCE_LISTEN)
        {
            p[0].revents = 0;
            p[1].revents = POLLERR;
            return 1;
        }
        return n;
    };
    cInterNodeComm link(cfg);
    ASSERT_TRUE(link.StartCommunicate());
    uint64_t sessions = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
        const std::size_t from = traceFileText().size();
        const int fd = connectAsPartner(port);
        ASSERT_GE(fd, 0);
        ++sessions;
        ASSERT_TRUE(linkTestWaitFor([&] { return link.serverSessions() == sessions && link.serverConnected(); }));
        if (c.how == RESET)
        {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        }
        else
        {
            forcedEvents.store(c.events);
            forced.store(c.how);
        }
        EXPECT_TRUE(linkTestWaitFor(
            [&] { return traceFileText().find(c.lines.front(), from) != std::string::npos; }, 10000));
        if (c.closes)
            EXPECT_TRUE(linkTestWaitFor([&] { return !link.serverConnected(); }));
        else
            EXPECT_TRUE(link.serverConnected());
        if (c.how != RESET)
            ::close(fd);
        ASSERT_TRUE(linkTestWaitFor([&] { return !link.serverConnected(); }));
        OpRttSetFacilityMask(sipTraceId(), 0);
        expectLinesInOrder(traceFileText().substr(from), c.lines);
    }
    link.StopCommunicate();
}

// A partner that refuses is tried three times in a row before the pass gives
// up; each attempt is traced with its number.
TEST_F(InterNodeCommTest, ARefusingPartnerIsTriedThreeTimesAPass)
{
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL | SIP_TRC_INFO | SIP_TRC_ERROR);
    const std::size_t from = traceFileText().size();
    const std::string refused = "clientSocketThread: connect error code = " + std::to_string(ECONNREFUSED) + "\n";
    {
        cInterNodeComm::sLinkConfig cfg = linkTestSide(1, linkTestFreePort(), linkTestFreePort());
        cfg.initialPasses = 1000000;
        cInterNodeComm link(cfg);
        ASSERT_TRUE(link.StartCommunicate());
        EXPECT_TRUE(linkTestWaitFor([&] { return traceFileText().find(refused, from) != std::string::npos; }));
        link.StopCommunicate();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string all = traceFileText().substr(from);
    const std::string firstPass = all.substr(0, all.find(refused));
    expectLinesInOrder(firstPass, {"ConnectToRemote: Loop count 1\n", "ConnectToRemote: Socket connect failed w/errno",
                                   "ConnectToRemote: Loop count 2\n", "ConnectToRemote: Loop count 3\n"});
    EXPECT_EQ(firstPass.find("ConnectToRemote: Loop count 4\n"), std::string::npos) << firstPass;
}

// A connection that ends within a frame's body is traced as a failed read of
// the body; one that ends within the marker or the length is not.
TEST_F(InterNodeCommTest, AConnectionEndedWithinAFramesBodyIsTracedAsAFailedRead)
{
    struct sCase
    {
        const char* name;
        std::string bytes;   // sent before the partner closes
        bool bodyRead;
    };
    // The marker, then the length 100 (little-endian), then 10 of its bytes.
    const std::string head = std::string("\x01\x80\x5B\x76", 4) + std::string("\x64\0\0\0", 4);
    const sCase cases[] = {
        {"within the body", head + std::string(10, 'x'), true},
        {"within the length", head.substr(0, 6), false},
    };
    const uint16_t port = linkTestFreePort();
    cInterNodeComm::sLinkConfig cfg = linkTestSide(1, port, linkTestFreePort());
    cfg.cluster = false;
    cInterNodeComm link(cfg);
    ASSERT_TRUE(link.StartCommunicate());
    uint64_t sessions = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
        const std::size_t from = traceFileText().size();
        const int fd = connectAsPartner(port);
        ASSERT_GE(fd, 0);
        ++sessions;
        ASSERT_TRUE(linkTestWaitFor([&] { return link.serverSessions() == sessions && link.serverConnected(); }));
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        ::close(fd);
        ASSERT_TRUE(linkTestWaitFor([&] { return !link.serverConnected(); }));
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = traceFileText().substr(from);
        EXPECT_NE(lines.find("Socket Read returned 0"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("readXbytes returns error\n") != std::string::npos, c.bodyRead) << lines;
    }
    link.StopCommunicate();
}
