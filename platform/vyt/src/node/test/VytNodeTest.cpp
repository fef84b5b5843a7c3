// The node daemon with real programs: start, restart after a kill (and the
// deny-restart and norestart exceptions), backup roles and fail-over, process-status notices,
// stand-alone queues, and the orderly stop within the time-out.
#include "../../com/VytComNames.h"
#include "../../com/VytComWire.h"
#include "../../com/test/VytTestSupport.h"
#include "../../nm/VytNmCtl.h"
#include "VytSta.h"
#include "VytTestKeyRange.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>

using namespace vyt::test;

namespace
{
class VytNode : public cNodeFixture
{
protected:
    void startNode(const std::string& conf)
    {
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/node.conf") << conf;
        m_daemon = spawn({VYTNODE_PROGRAM});
    }

    std::string program(const std::string& name, const std::string& mode = "node", const std::string& extra = "")
    {
        return "program " + name + " " + extra + " " + VYT_TEST_PEER + " " + mode + " " + name + " tester\n";
    }

    // Waits for the hello of a program; returns its pid and restart indicator.
    std::pair<int, int> hello(const std::string& name) { return m_hellos.await(name); }

    // Waits for a node event of the given type that a program reports. Events
    // that come before they are awaited wait in a backlog.
    std::string nodeEvent(const std::string& from, int32_t type)
    {
        const std::string prefix = std::to_string(type) + ":";
        auto matches = [&](const sReceived& r) { return from == r.info.senderName && r.body.rfind(prefix, 0) == 0; };
        for (auto it = m_backlog.begin(); it != m_backlog.end(); ++it)
            if (matches(*it))
            {
                const std::string body = it->body.substr(prefix.size());
                m_backlog.erase(it);
                return body;
            }
        for (;;)
        {
            const sReceived r = receiveFor(10000, TYPE_NODE_EVENT);
            if (r.rc != VytSuccess)
            {
                ADD_FAILURE() << "no event " << type << " from " << from;
                return "";
            }
            if (matches(r))
                return r.body.substr(prefix.size());
            m_backlog.push_back(r);
        }
    }

    VytComBackupStatusMsg_t backupStatus(const std::string& at)
    {
        VytComBackupStatusMsg_t status{};
        const std::string body = nodeEvent(at, VYT_MSG_COM_BACKUPSTATUS);
        EXPECT_EQ(body.size(), sizeof status);
        std::memcpy(&status, body.data(), std::min(body.size(), sizeof status));
        return status;
    }

    // Waits for a backup status at `at` naming this primary (and secondary,
    // unless null); statuses there that say otherwise (earlier ones) are passed over.
    bool statusWith(const std::string& at, const std::string& primary, const char* secondary)
    {
        for (int i = 0; i < 20; ++i)
        {
            const VytComBackupStatusMsg_t s = backupStatus(at);
            if (s.aliasName[0] == '\0')
                return false;   // none came
            if (primary == s.primary && (secondary == nullptr || std::string(secondary) == s.secondary))
                return true;
        }
        return false;
    }

    int stopNode()
    {
        ::kill(m_daemon, SIGTERM);
        int status = -1;
        ::waitpid(m_daemon, &status, 0);
        std::erase(m_children, m_daemon);
        return status;
    }

    std::string logText()
    {
        std::ifstream in(m_dir + "/log/vytnode.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    pid_t m_daemon = 0;
    cHellos m_hellos;                                            // hellos that came before they were awaited
    std::vector<sReceived> m_backlog;                            // node events that came before they were awaited
};

TEST_F(VytNode, StartsRestartsAndStopsItsPrograms)
{
    startNode("node 1\nshutdown-timeout 5000\n" + program("p1"));
    const auto [pid, restarted] = hello("p1");
    EXPECT_EQ(restarted, 0);

    ::kill(pid, SIGKILL);
    const auto [pid2, restarted2] = hello("p1");
    EXPECT_NE(pid2, pid);
    EXPECT_EQ(restarted2, 1);   // the registration record says so

    // A crash of its own (abort) is restarted the same way.
    ASSERT_EQ(sendText("p1", 98, ""), VytSuccess);
    const auto [pid3, restarted3] = hello("p1");
    EXPECT_NE(pid3, pid2);
    EXPECT_EQ(restarted3, 1);

    const auto start = std::chrono::steady_clock::now();
    const int status = stopNode();
    const std::string body = nodeEvent("p1", VYT_MSG_NM_SHUTDOWNREQUEST);
    ASSERT_EQ(body.size(), sizeof(VytNmShutdownMsg_t));
    VytNmShutdownMsg_t shutdown;
    std::memcpy(&shutdown, body.data(), sizeof shutdown);
    EXPECT_EQ(shutdown.timeoutMs, 5000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));   // p1 left at once
    EXPECT_NE(::kill(pid3, 0), 0);
    EXPECT_NE(logText().find("restarted p1"), std::string::npos);
}

// Ended, or a zombie that its new parent has not reaped yet.
bool processGone(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return true;
    const auto paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// A daemon killed outright takes its programs along; its successor starts
// each program once (nothing is left holding a name) and the backup alias
// has one primary.
TEST_F(VytNode, ADaemonKilledTakesItsProgramsAlongAndItsSuccessorRunsEachOnce)
{
    const std::string conf = program("gw11") + program("gw12") + program("p1") + "alias gw_G1 backup gw11 gw12\n";
    startNode(conf);
    std::vector<int> first;
    for (const char* name : {"gw11", "gw12", "p1"})
        first.push_back(hello(name).first);
    ::kill(m_daemon, SIGKILL);
    ::waitpid(m_daemon, nullptr, 0);
    std::erase(m_children, m_daemon);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const int pid : first)
    {
        while (!processGone(pid) && std::chrono::steady_clock::now() < until)
            receiveFor(20);
        EXPECT_TRUE(processGone(pid)) << "pid " << pid << " outlived its daemon";
    }

    m_hellos.clear();
    startNode(conf);
    for (const char* name : {"gw11", "gw12", "p1"})
    {
        const auto [pid, restarted] = hello(name);
        EXPECT_EQ(restarted, 0) << name;
        EXPECT_EQ(std::find(first.begin(), first.end(), pid), first.end()) << name;
    }
    // No instance ends and comes back: each runs once.
    EXPECT_EQ(receiveFor(1000, TYPE_HELLO).err, VYT_EINTR);
    const std::string text = logText();
    EXPECT_EQ(text.find("restarted "), std::string::npos) << text;
    VytComAliasInfo_t* info = nullptr;
    ASSERT_EQ(VytComAliasInfo("gw_G1", &info), VytSuccess);
    int primaries = 0;
    for (int i = 0; i < info->count; ++i)
        primaries += info->member[i].role == VYT_COM_ROLE_PRIMARY && info->member[i].state == VYT_COM_MEMBER_RUNNING;
    std::free(info);
    EXPECT_EQ(primaries, 1);
    stopNode();
}

// Logs and sockets get their modes from the node, not from the umask; a
// killed program's reply socket goes with it.
TEST_F(VytNode, FileModesDoNotFollowTheUmaskAndAKilledProgramLeavesNoSocket)
{
    const mode_t saved = ::umask(0);
    startNode(program("p1"));
    ::umask(saved);
    const auto [pid, restarted] = hello("p1");
    auto modeOf = [&](const std::string& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(modeOf(m_dir + "/log/vytnode.log"), 0640);
    EXPECT_EQ(modeOf(m_dir + "/log/p1.out"), 0640);
    EXPECT_EQ(modeOf(m_dir + "/run/q.p1"), 0660);
    EXPECT_EQ(modeOf(m_dir + "/run/q.vytnode"), 0660);
    auto replySockets = [&](int of) {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(m_dir + "/run"))
            n += e.path().filename().string().rfind("r." + std::to_string(of) + ".", 0) == 0;
        return n;
    };
    ASSERT_GT(replySockets(pid), 0);   // it asked the daemon to register
    for (const auto& e : std::filesystem::directory_iterator(m_dir + "/run"))
    {
        if (e.path().filename().string().rfind("r." + std::to_string(pid) + ".", 0) == 0)
        {
            EXPECT_EQ(modeOf(e.path().string()), 0660);
        }
    }
    ::kill(pid, SIGKILL);
    hello("p1");   // restarted: the end was seen
    EXPECT_EQ(replySockets(pid), 0);
    stopNode();
}

TEST_F(VytNode, KillsWhatDoesNotStopWithinTheTimeout)
{
    startNode("shutdown-timeout 300\n" + program("deaf", "mute") + program("p1"));
    const auto [deaf, r1] = hello("deaf");
    hello("p1");
    const auto start = std::chrono::steady_clock::now();
    const int status = stopNode();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_NE(::kill(deaf, 0), 0);   // killed and reaped by the daemon
    EXPECT_NE(logText().find("did not stop in time"), std::string::npos);
}

TEST_F(VytNode, NoRestartStaysDownAfterAKill)
{
    startNode(program("once", "node", "norestart") + program("p1"));
    const auto [once, r2] = hello("once");
    hello("p1");
    ASSERT_EQ(VytNmObserveProcess("once"), VytSuccess);
    const sReceived up = receiveFor(5000, VYT_MSG_NM_PROCESSSTATUS);
    ASSERT_EQ(up.rc, VytSuccess);
    VytNmProcessStatusMsg_t s;
    std::memcpy(&s, up.body.data(), sizeof s);
    EXPECT_EQ(s.status, VYT_NM_PROCESS_RUNNING);

    ::kill(once, SIGKILL);
    const sReceived down = receiveFor(5000, VYT_MSG_NM_PROCESSSTATUS);
    ASSERT_EQ(down.rc, VytSuccess);
    std::memcpy(&s, down.body.data(), sizeof s);
    EXPECT_EQ(s.status, VYT_NM_PROCESS_NOT_RUNNING) << s.name;
    // A restart would say hello within a moment; none comes.
    EXPECT_EQ(receiveFor(1500, TYPE_HELLO).err, VYT_EINTR);
    stopNode();
}

// Deny-restart keeps a program down after it ends on its own, but a crash
// (abort) still brings it back, with the restart indicator set.
TEST_F(VytNode, DenyRestartComesBackAfterACrashButNotAfterACleanExit)
{
    startNode(program("stub", "stubborn") + program("p1"));
    const auto [stub, r1] = hello("stub");
    hello("p1");
    EXPECT_EQ(r1, 0);
    ASSERT_EQ(VytNmObserveProcess("stub"), VytSuccess);
    const sReceived up = receiveFor(5000, VYT_MSG_NM_PROCESSSTATUS);
    ASSERT_EQ(up.rc, VytSuccess);
    VytNmProcessStatusMsg_t s;
    std::memcpy(&s, up.body.data(), sizeof s);
    EXPECT_EQ(s.status, VYT_NM_PROCESS_STARTED);   // the stubborn peer never says ready

    ASSERT_EQ(sendText("stub", 98, ""), VytSuccess);   // abort
    const auto [stub2, restarted] = hello("stub");
    EXPECT_NE(stub2, stub);
    EXPECT_EQ(restarted, 1);

    ASSERT_EQ(sendText("stub", 99, ""), VytSuccess);   // clean exit
    EXPECT_EQ(receiveFor(1500, TYPE_HELLO).err, VYT_EINTR);
    stopNode();
}

TEST_F(VytNode, BackupRolesFailOverAndComeBackAsSecondary)
{
    startNode(program("gw11") + program("gw12") + "alias gw_G1 backup gw11 gw12\n");
    const auto [pidA, rA] = hello("gw11");
    const auto [pidB, rB] = hello("gw12");
    (void)pidB;
    // Each member hears the roles when it registers; the first to register is primary.
    VytComAliasInfo_t* info = nullptr;
    ASSERT_EQ(VytComAliasInfo("gw_G1", &info), VytSuccess);
    ASSERT_EQ(info->count, 2);
    const VytComAliasMember_t* members = info->member;
    const std::string primary = members[0].name, secondary = members[1].name;
    EXPECT_EQ(members[0].role, VYT_COM_ROLE_PRIMARY);
    EXPECT_EQ(members[1].role, VYT_COM_ROLE_SECONDARY);
    EXPECT_EQ(members[1].state, VYT_COM_MEMBER_RUNNING);
    std::free(info);
    EXPECT_TRUE(statusWith(secondary, primary, secondary.c_str()));

    // Messages to the alias reach the primary.
    {
        std::string text = "to-alias";
        VytComMsg_t msg{7, VYT_COM_MSG_VERSION, static_cast<int32_t>(text.size()), text.data()};
        char buf[64];
        VytComMsg_t reply{0, 0, sizeof buf, buf};
        ASSERT_EQ(VytComSendReceive("gw_G1", &msg, 5000, &reply), VytSuccess) << VytErrno;
    }
    EXPECT_EQ(nodeEvent(primary, 7), "to-alias");

    // The primary dies: the secondary is told it is primary now, and gets
    // the alias's messages from then on, even when its old primary is back
    // already (as the secondary) before this process looked at the directory.
    const pid_t primaryPid = primary == "gw11" ? pidA : pidB;
    ::kill(primaryPid, SIGKILL);
    EXPECT_TRUE(statusWith(secondary, secondary, nullptr));
    ASSERT_EQ(sendText("gw_G1", 8, "after"), VytSuccess) << VytErrno;
    EXPECT_EQ(nodeEvent(secondary, 8), "after");

    // The old primary is restarted and comes back as the secondary.
    hello(primary);
    EXPECT_TRUE(statusWith(primary, secondary, primary.c_str()));
    stopNode();
}

// What the kernel does not vouch for is not believed: a process of the node
// that writes its pid into another program's queue block (which every sender
// maps) and then claims that program's name gets neither a message named as
// from it nor a registration or unregistration in its name, and each claim is
// counted.
TEST_F(VytNode, ForgedSenderNamesAndRegistrationsAreRefusedAndCounted)
{
    constexpr int32_t TYPE_FORGED = 40;
    startNode(program("gw11") + program("gw12") + "alias gw_G1 backup gw11 gw12\n");
    hello("gw11");
    hello("gw12");
    auto primary = [] {
        VytComAliasInfo_t* info = nullptr;
        if (VytComAliasInfo("gw_G1", &info) != VytSuccess)
            return std::string();
        const std::string name = info->count > 0 && info->member[0].role == VYT_COM_ROLE_PRIMARY ? info->member[0].name : "";
        std::free(info);
        return name;
    };
    const std::string before = primary();
    ASSERT_FALSE(before.empty());
    backupStatus(before);

    const pid_t forger = ::fork();
    if (forger == 0)
    {
        // The old proof of a name: the owner pid in the queue block, which a sender can write.
        const int fd = ::open((m_dir + "/run/q." + before + ".st").c_str(), O_RDWR);
        void* p = fd >= 0 ? ::mmap(nullptr, vyt::com::QUEUE_SHARED_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                          : MAP_FAILED;
        if (p == MAP_FAILED)
            ::_exit(2);
        static_cast<vyt::com::sQueueShared*>(p)->ownerPid = ::getpid();
        // A message to the tester that claims to come from the primary.
        const int s = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/run/q.tester", m_dir.c_str());
        if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(3);
        vyt::com::sWireHdr hdr{};
        hdr.magic = vyt::com::WIRE_MAGIC;
        hdr.kind = vyt::com::WIRE_KIND_MESSAGE;
        hdr.hdrLen = sizeof hdr;
        hdr.type = TYPE_FORGED;
        std::strcpy(hdr.sender, before.c_str());
        std::strcpy(hdr.dest, "tester");
        if (::send(s, &hdr, sizeof hdr, 0) != static_cast<ssize_t>(sizeof hdr))
            ::_exit(4);
        // A registration in the primary's name, then its unregistration,
        // which would make the daemon fail the alias over.
        for (int32_t type : {vyt::nm::CTL_REGISTERED, vyt::nm::CTL_UNREGISTERED})
        {
            vyt::nm::sCtlRequest req{};
            std::strcpy(req.name, before.c_str());
            vyt::nm::sCtlResult result{};
            VytComMsg_t msg{type, VYT_COM_MSG_VERSION, sizeof req, &req};
            VytComMsg_t reply{0, 0, sizeof result, &result};
            if (VytComSendReceive(vyt::nm::DAEMON_NAME, &msg, 5000, &reply) != VytSuccess)
                ::_exit(5);
            if (result.result == VytSuccess)
                ::_exit(6);   // the daemon believed it
        }
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(forger, &status, 0), forger);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "5: no answer, 6: the daemon took a forged control request";

    const sReceived forged = receiveFor(5000, TYPE_FORGED);
    ASSERT_EQ(forged.rc, VytSuccess);
    EXPECT_STREQ(forged.info.senderName, "") << "a forged sender name was believed";
    EXPECT_EQ(forged.info.senderPid, forger);

    EXPECT_EQ(primary(), before);
    EXPECT_EQ(logText().find(before + " unregistered"), std::string::npos) << logText();
    int64_t refusedSenders = 0, refusedControls = 0;
    ASSERT_TRUE(vyt::sta::readCounter(vyt::com::SENDER_REFUSED_COUNTER, refusedSenders));
    ASSERT_TRUE(vyt::sta::readCounter(vyt::com::CONTROL_REFUSED_COUNTER, refusedControls));
    EXPECT_GE(refusedSenders, 1);
    EXPECT_EQ(refusedControls, 2);
    // The real owner still speaks for itself.
    ASSERT_EQ(sendText(before.c_str(), 9, "still"), VytSuccess);
    EXPECT_EQ(nodeEvent(before, 9), "still");
    stopNode();
}

TEST_F(VytNode, LeavingTheAliasHandsTheMessagesToTheOthers)
{
    // The tester is a member itself: it registers again so that the running daemon knows it.
    startNode(program("rr1") + "alias work roundrobin rr1 tester\n");
    hello("rr1");
    ASSERT_EQ(VytComUnregister(), VytSuccess);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess);
    ASSERT_EQ(VytNmChangeAliasMembership(VYT_NM_ALIAS_RELEASE), VytSuccess);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(sendText("work", 9, std::to_string(i)), VytSuccess);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(nodeEvent("rr1", 9), std::to_string(i));
    EXPECT_EQ(receiveFor(200, 9).err, VYT_EINTR);   // none came here
    ASSERT_EQ(VytNmChangeAliasMembership(VYT_NM_ALIAS_JOIN), VytSuccess);
    int here = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(sendText("work", 9, "x"), VytSuccess);
    while (receiveFor(300, 9).rc == VytSuccess)
        ++here;
    EXPECT_EQ(here, 2);
    EXPECT_EQ(VytNmChangeAliasMembership(7), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINVAL);
    stopNode();
}

TEST_F(VytNode, StandAloneQueuesKeepMessagesAcrossSwitching)
{
    startNode("queue sq1 on\nqueue sq2 off\n");
    // The daemon is up once it answers a control request.
    for (int tries = 0; VytComChangeQueue("sq1", 1) != VytSuccess; ++tries)
    {
        ASSERT_LT(tries, 100);
        receiveFor(50);
    }
    ASSERT_EQ(sendText("sq1", 5, "one"), VytSuccess);
    ASSERT_EQ(sendText("sq1", 5, "two"), VytSuccess);
    EXPECT_EQ(sendText("sq2", 5, "refused"), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
    ASSERT_EQ(VytComChangeQueue("sq1", 2), VytSuccess);
    EXPECT_EQ(sendText("sq1", 5, "late"), VytFailure);

    char buf[16];
    for (const char* expected : {"one", "two"})
    {
        VytComMsg_t msg{0, 0, sizeof buf, buf};
        VytComMsgInfo_t info;
        ASSERT_EQ(VytComReceiveFrom("sq1", &msg, &info, 0), VytSuccess);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(msg.length)), expected);
        EXPECT_STREQ(info.senderName, "tester");
    }
    VytComMsg_t msg{0, 0, sizeof buf, buf};
    EXPECT_EQ(VytComReceiveFrom("sq1", &msg, nullptr, 0), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINTR);
    EXPECT_EQ(VytComReceiveFrom("nosuchq", &msg, nullptr, 0), VytFailure);
    EXPECT_EQ(VytErrno, VYT_ENOTARGET);
    stopNode();
}

TEST_F(VytNode, AnotherDaemonOnTheSameNodeRefusesToStart)
{
    startNode("queue q1\n");
    for (int tries = 0; VytComChangeQueue("q1", 1) != VytSuccess; ++tries)
    {
        ASSERT_LT(tries, 100);
        receiveFor(50);
    }
    const pid_t second = spawn({VYTNODE_PROGRAM});
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    std::erase(m_children, second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    stopNode();
}

// A node killed outright leaves the semaphore sets and lock pages its
// programs made in its IPC key range (the kernel keeps System V objects): its
// next start removes them before any program runs, and an orderly stop
// removes those the programs leave; what a live process (here the test, the
// range's claim) holds stays, the segments (the store's data, taken up by the
// next start) stay, and nothing outside the range is touched.
TEST_F(VytNode, ANodeKilledOutrightLeavesNoSetOrLockPageOfItsKeyRangeAfterItsNextStartOrItsOrderlyStop)
{
    const uint32_t base = vyttest::claimNodeKeyRange(static_cast<uint32_t>(::getpid()));
    ASSERT_NE(base, 0u) << "no free key range";
    const uint32_t other = vyttest::claimNodeKeyRange(static_cast<uint32_t>(::getpid()) + 1);
    struct sRemove
    {
        uint32_t base, other;
        ~sRemove()
        {
            vyttest::removeKeyRange(base);
            vyttest::removeKeyRange(other);
        }
    } removeAtEnd{base, other};
    ASSERT_NE(other, 0u) << "no second free key range";
    std::filesystem::create_directories(m_dir + "/etc");
    char keyLine[64];
    std::snprintf(keyLine, sizeof keyLine, "Quv/Sip/ShmKeyBase = 0x%08x\n", static_cast<unsigned>(base));
    vyttest::writeFile(m_dir + "/etc/config", keyLine);
    // What the node's programs make, and leave once they are gone: a
    // segment, a semaphore set with its lock page, a page whose set went.
    auto leaveObjects = [&] {
        return vyttest::leaveSegment(base | 1) && vyttest::leaveStoreSet(base | 400) &&
               vyttest::makeLockPage(base | 401);
    };
    char range[16];
    std::snprintf(range, sizeof range, "0x%08x", static_cast<unsigned>(base));
    const std::string swept = std::string("IPC key range ") + range + ": removed 1 semaphore sets, 2 lock pages; 0 in use kept";
    ASSERT_TRUE(vyttest::leaveStoreSet(other | 400));

    const std::string conf = program("p1");
    startNode(conf);
    hello("p1");
    ASSERT_TRUE(leaveObjects());
    ::kill(m_daemon, SIGKILL);
    ::waitpid(m_daemon, nullptr, 0);
    std::erase(m_children, m_daemon);
    EXPECT_EQ(vyttest::countKeyRange(base, true).text(), "1 segments, 1 semaphore sets, 2 lock pages");

    m_hellos.clear();
    startNode(conf);
    hello("p1");
    EXPECT_NE(logText().find(swept + " (at start)"), std::string::npos) << logText();
    EXPECT_EQ(vyttest::countKeyRange(base, true).text(), "1 segments, 0 semaphore sets, 0 lock pages");
    EXPECT_GE(::shmget(static_cast<key_t>(base | vyttest::kKeyRangeClaimIndex), 0, 0), 0) << "the claim went";

    ASSERT_TRUE(leaveObjects());
    stopNode();
    EXPECT_NE(logText().find(swept + " (on stop)"), std::string::npos) << logText();
    EXPECT_EQ(vyttest::countKeyRange(base, true).text(), "1 segments, 0 semaphore sets, 0 lock pages");
    EXPECT_EQ(vyttest::countKeyRange(other, true).text(), "0 segments, 1 semaphore sets, 1 lock pages");
}
} // namespace

namespace
{
// A reader outside the node (a test, the store's dump mode) maps a segment of
// the node's key range, and the last to map or unmap it before was a process
// that has ended (a program of the node, here a child of the test): at the
// orderly stop every program has been reaped, and the stop sweeps the range
// without waiting for the reader as if it were a program still ending; the
// reader's segment stays.
TEST_F(VytNode, TheOrderlyStopDoesNotWaitForAReaderOutsideTheNodeThatMapsASegment)
{
    const uint32_t base = vyttest::claimNodeKeyRange(static_cast<uint32_t>(::getpid()) + 2);
    ASSERT_NE(base, 0u) << "no free key range";
    struct sRemove
    {
        uint32_t base;
        void* mapped = nullptr;
        ~sRemove()
        {
            if (mapped != nullptr)
                ::shmdt(mapped);
            vyttest::removeKeyRange(base);
        }
    } removeAtEnd{base};
    std::filesystem::create_directories(m_dir + "/etc");
    char keyLine[64];
    std::snprintf(keyLine, sizeof keyLine, "Quv/Sip/ShmKeyBase = 0x%08x\n", static_cast<unsigned>(base));
    vyttest::writeFile(m_dir + "/etc/config", keyLine);
    const int id = ::shmget(static_cast<key_t>(base | 1), 4096, IPC_CREAT | 0600);
    ASSERT_GE(id, 0);
    startNode(program("p1"));
    hello("p1");
    // Mapped here once the node runs (a process forked later would count as
    // its last user), then mapped and let go by a process that ends.
    void* mapped = ::shmat(id, nullptr, SHM_RDONLY);
    ASSERT_NE(mapped, reinterpret_cast<void*>(-1));
    removeAtEnd.mapped = mapped;
    ASSERT_TRUE(vyttest::inEndedProcess([id] {
        void* p = ::shmat(id, nullptr, SHM_RDONLY);
        return p != reinterpret_cast<void*>(-1) && ::shmdt(p) == 0;
    }));
    shmid_ds ds{};
    ASSERT_EQ(::shmctl(id, IPC_STAT, &ds), 0);
    ASSERT_EQ(ds.shm_nattch, 1u);
    stopNode();
    EXPECT_EQ(logText().find("segments still mapped by ending processes"), std::string::npos) << logText();
    EXPECT_NE(logText().find(" (on stop)"), std::string::npos) << logText();
    EXPECT_GE(::shmget(static_cast<key_t>(base | 1), 0, 0), 0) << "the reader's segment went";
}
} // namespace
