// Two node daemons on loopback linked as a pair: messages and answers by
// per-node name, replicated and local context puts (also across restarts of
// either side), fail-over of a backup alias across the nodes with 0x20001,
// messages and timers reaching the new primary, timers of a stopped node
// taken over by its partner, and peers that are refused
// (wrong secret, truncated frame, oversized length, forged frame) without
// loss of what is stored. The test process is "tester" on node 2.
#include "../../com/test/VytTestSupport.h"
#include "../VytPairProtocol.h"
#include "../../tm/VytTmProtocol.h"
#include "VytCtxStore.h"
#include "VytPairAuth.h"
#include "VytTm.h"
#include "VytArm.h"
#include "VytTestDirs.h"

#include <arpa/inet.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>

using namespace vyt::test;
using namespace vyt::pair;

namespace
{
const std::string SECRET = "pair-test-secret-0123456789";

// A free loopback port: taken from the kernel, released, then given to a daemon.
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

template <typename F>
bool waitFor(F pred, int ms = 10000)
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

class VytPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (std::string& d : m_dir)
        {
            d = vyttest::makeTempDir("vytpair");
            ASSERT_FALSE(d.empty());
            std::filesystem::create_directories(d + "/etc");
        }
        for (const char* var : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_NODE_FILE", "VYT_RESTARTED", "VYT_CFG_FILE"})
            ::unsetenv(var);
        ::setenv("VYT_NODE_DIR", m_dir[1].c_str(), 1);
        ::setenv("VYT_NODE_ID", "2", 1);
        ::setenv("VYT_LOGICAL_NAME", "tester", 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        m_port = pickPort();
    }

    void TearDown() override
    {
        for (int i = 0; i < 2; ++i)
            stopNode(i + 1);
        VytComUnregister();
        for (const std::string& d : m_dir)
            vyttest::removeDir(d);
    }

    // Node 1 listens, node 2 connects to it.
    // secret "file": the node reads SECRET from etc/pair.secret.
    std::string conf(int node, const std::string& extra, const std::string& secret = SECRET)
    {
        const std::string addr = "127.0.0.1:" + std::to_string(m_port);
        std::string secretLine = "secret " + secret;
        if (secret == "file")
        {
            const std::string path = m_dir[node - 1] + "/etc/pair.secret";
            std::ofstream(path) << SECRET << "\n";
            ::chmod(path.c_str(), 0600);
            secretLine = "secret-file etc/pair.secret";
        }
        return "node " + std::to_string(node) + "\n" + (node == 1 ? "listen " : "partner ") + addr + "\n" +
               secretLine + "\nshutdown-timeout 2000\n" + extra;
    }

    std::string program(const std::string& name, const std::string& mode, const std::string& tester)
    {
        return "program " + name + " " + VYT_TEST_PEER + " " + mode + " " + name + " " + tester + "\n";
    }

    void startNode(int node, const std::string& text)
    {
        const std::string& dir = m_dir[node - 1];
        std::ofstream(dir + "/etc/node.conf") << text;
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // What the daemon says on its standard error, for the tests to read.
            const int err = ::open((dir + "/daemon.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0)
                ::dup2(err, STDERR_FILENO);
            // A group of its own: a test stops nodes (SIGSTOP), and a stopped
            // process in the group of the job that runs the tests is hung up
            // (SIGHUP, which ends a daemon) when that job's shell goes away,
            // long before the test resumes it. The node still ends with this
            // process.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
            ::unsetenv("VYT_NODE_ID");
            ::unsetenv("VYT_LOGICAL_NAME");
            ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        m_daemon[node - 1] = pid;
    }

    void stopNode(int node)
    {
        pid_t& pid = m_daemon[node - 1];
        if (pid == 0)
            return;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            // Said, for a test that fails because a node was gone.
            std::fprintf(stderr, "node %d had ended already (%s %d)\n", node,
                         WIFSIGNALED(status) ? "signal" : "exit status",
                         WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
            pid = 0;
            return;
        }
        ::kill(pid, SIGCONT);   // a test may have stopped it
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
    }

    bool linkUp(int node)
    {
        const std::string want = "partner " + std::to_string(3 - node) + " up";
        return readFile(m_dir[node - 1] + "/run/aliases").find(want) != std::string::npos;
    }
    bool pairUp() { return linkUp(1) && linkUp(2); }

    std::string log(int node) { return readFile(m_dir[node - 1] + "/log/vytnode.log"); }

    vyt::ctx::cVytCtxStore& store(int node)
    {
        auto& s = m_store[node - 1];
        if (!s)
        {
            s = std::make_unique<vyt::ctx::cVytCtxStore>();
            EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(m_dir[node - 1] + "/run/vytctx.store"); }));
            EXPECT_TRUE(s->open(m_dir[node - 1] + "/run/vytctx.store"));
        }
        return *s;
    }

    bool has(int node, const std::string& name, const std::string& want = "")
    {
        std::string data;
        return store(node).get(7, name.data(), static_cast<int>(name.size()), data) == 0 &&
               (want.empty() || data == want);
    }

    int put(int node, const std::string& name, const std::string& data, bool replicate)
    {
        return store(node).put(7, name.data(), static_cast<int>(name.size()), nullptr, data.data(),
                               static_cast<int>(data.size()), replicate);
    }

    // Waits for what a program in "node" mode reports: message type and body.
    std::string nodeEvent(const std::string& from, int32_t type, int ms = 10000)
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
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            const sReceived r = receiveFor(200, TYPE_NODE_EVENT);
            if (r.rc != VytSuccess)
                continue;
            if (matches(r))
                return r.body.substr(prefix.size());
            m_backlog.push_back(r);   // an event awaited later
        }
        ADD_FAILURE() << "no event " << type << " from " << from;
        return "";
    }

    // Waits for a backup status at `at` naming this primary.
    bool statusWithPrimary(const std::string& at, const std::string& primary, const char* secondary)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            const std::string body = nodeEvent(at, VYT_MSG_COM_BACKUPSTATUS, 10000);
            VytComBackupStatusMsg_t s{};
            if (body.size() != sizeof s)
                return false;
            std::memcpy(&s, body.data(), sizeof s);
            if (primary == s.primary && (secondary == nullptr || std::string(secondary) == s.secondary))
                return true;
        }
        return false;
    }

    int pidFromLog(int node, const std::string& name)
    {
        const std::string text = log(node);
        const auto at = text.rfind(name + " (pid ");
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + name.size() + 6);
    }

    std::string m_dir[2];
    pid_t m_daemon[2] = {0, 0};
    uint16_t m_port = 0;
    std::unique_ptr<vyt::ctx::cVytCtxStore> m_store[2];
    std::vector<sReceived> m_backlog;
};

// True when this process's view of the alias has this primary (the view is
// read again at most every 50 ms).
bool primaryIs(const char* alias, const std::string& name, int node)
{
    VytComAliasInfo_t* info = nullptr;
    if (VytComAliasInfo(alias, &info) != VytSuccess)
        return false;
    const bool yes = info->count > 0 && name == info->member[0].name && info->member[0].nodeId == node &&
                     info->member[0].role == VYT_COM_ROLE_PRIMARY && info->member[0].state == VYT_COM_MEMBER_RUNNING;
    std::free(info);
    return yes;
}

TEST_F(VytPair, MessagesAndAnswersCrossByPerNodeName)
{
    startNode(1, conf(1, program("echo11", "echo", "tester@2")));
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); })) << log(1) << log(2);

    // A request to the program on node 1 and its answer back to this thread.
    std::string answer;
    ASSERT_TRUE(waitFor([&] {
        char buf[64];
        VytComMsg_t msg{5, VYT_COM_MSG_VERSION, 4, const_cast<char*>("ping")};
        VytComMsg_t reply{0, 0, sizeof buf, buf};
        if (VytComSendReceive("echo11@1", &msg, 300, &reply) != VytSuccess)
            return false;
        answer.assign(buf, static_cast<size_t>(reply.length));
        return true;
    }));
    EXPECT_EQ(answer, "ping");

    // A request to a name the other node does not have fails at once with
    // the error found there, not after its whole time-out.
    {
        char buf[64];
        VytComMsg_t msg{5, VYT_COM_MSG_VERSION, 4, const_cast<char*>("ping")};
        VytComMsg_t reply{0, 0, sizeof buf, buf};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(VytComSendReceive("nosuch@1", &msg, 20000, &reply), VytFailure);
        EXPECT_EQ(VytErrno, VYT_ENOTARGET);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }

    // A plain message: the program answers to the sender it sees, "tester@2".
    ASSERT_EQ(sendText("echo11@1", 6, "plain"), VytSuccess);
    const sReceived back = receiveFor(5000, 6);
    ASSERT_EQ(back.rc, VytSuccess) << log(1) << log(2) << readFile(m_dir[0] + "/log/echo11.out") << readFile(m_dir[0] + "/run/aliases");
    EXPECT_EQ(back.body, "plain");
    EXPECT_STREQ(back.info.senderName, "echo11@1");
    EXPECT_EQ(back.info.senderNodeId, 1);

    // Without the link, the other node's names are unavailable at once.
    stopNode(1);
    ASSERT_TRUE(waitFor([&] { return !linkUp(2); }));
    EXPECT_EQ(sendText("echo11@1", 6, "lost"), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
    EXPECT_EQ(log(2).find(SECRET), std::string::npos);
    EXPECT_EQ(log(1).find(SECRET), std::string::npos);
}

// The administration command line on node 2 reaches a program of node 1
// through node 1's daemon, which checks the login against its own password
// file: the right password stops and starts it, another is refused there.
TEST_F(VytPair, AdministrationRequestsForTheOtherNodesProgramsAreCheckedThere)
{
    const std::string password = "pair-adm-Pw-2f6c";
    for (const std::string& dir : m_dir)
    {
        std::ofstream(dir + "/etc/vytadm-password") << password << "\n";
        ::chmod((dir + "/etc/vytadm-password").c_str(), 0600);
    }
    startNode(1, conf(1, program("far1", "node", "tester@2")));
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); })) << log(1) << log(2);
    auto cli = [&](const std::string& input) {
        const std::string base = m_dir[1] + "/cli";
        std::ofstream(base + ".in") << input;
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::unsetenv("VYT_LOGICAL_NAME");
            const int in = ::open((base + ".in").c_str(), O_RDONLY);
            const int out = ::open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::execl(VYT_ADM_CLI, VYT_ADM_CLI, "-x", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(base + ".out"));
    };
    // Once far1 is ready, the stop reaches it as a request.
    ASSERT_TRUE(waitFor([&] {
        return cli("vytadm\n" + password + "\nprocGetProcessInformation far1\n").second.find("PROCESS_READY") !=
               std::string::npos;
    })) << log(1);
    const auto stop = cli("vytadm\n" + password + "\nprocStopProcess far1\n");
    EXPECT_EQ(stop.first, 0) << stop.second << log(1);
    EXPECT_NE(stop.second.find("procStopProcess far1: PROCESS_STOPPING"), std::string::npos) << stop.second;
    EXPECT_EQ(nodeEvent("far1@1", VYT_MSG_NM_SHUTDOWNREQUEST).size(), sizeof(VytNmShutdownMsg_t));
    EXPECT_TRUE(waitFor([&] {
        return cli("vytadm\n" + password + "\nprocGetProcessInformation far1\n").second.find("PROCESS_STOPPED") !=
               std::string::npos;
    }));
    EXPECT_NE(log(1).find("far1: stop asked by administrator vytadm"), std::string::npos) << log(1);

    // Node 1 takes another password now: node 2's own check passes, node 1's refuses.
    std::ofstream(m_dir[0] + "/etc/vytadm-password") << "another-password-9\n";
    const auto refused = cli("vytadm\n" + password + "\nprocStartConfiguredProcess far1\n");
    EXPECT_EQ(refused.first, 1) << refused.second;
    EXPECT_NE(refused.second.find("procStartConfiguredProcess far1: failed: login refused"), std::string::npos)
        << refused.second;
    EXPECT_NE(log(1).find("refused: wrong login or password"), std::string::npos) << log(1);
    for (int node = 1; node <= 2; ++node)
        EXPECT_EQ(log(node).find(password), std::string::npos);
}

TEST_F(VytPair, ReplicatedPutsReachThePartnerAndSurviveRestarts)
{
    startNode(1, conf(1, ""));
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); }));

    ASSERT_EQ(put(1, "repl", "A", true), 0);
    ASSERT_EQ(put(1, "local", "B", false), 0);
    ASSERT_EQ(put(1, "marker", "M", true), 0);
    ASSERT_TRUE(waitFor([&] { return has(2, "repl", "A") && has(2, "marker"); }));
    EXPECT_FALSE(has(2, "local"));   // changes go in order: had it been sent, it would be there

    // Node 2 restarts: it keeps what it has, and the full resend at link-up
    // brings nothing that was put without replication.
    stopNode(2);
    EXPECT_TRUE(has(2, "repl", "A"));
    ASSERT_EQ(put(1, "while2down", "W", true), 0);
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp() && has(2, "while2down", "W"); })) << log(1) << log(2);
    EXPECT_FALSE(has(2, "local"));

    // Node 1 restarts: changes made while its daemon was away go at link-up.
    stopNode(1);
    ASSERT_EQ(put(1, "while1down", "X", true), 0);
    ASSERT_EQ(put(1, "repl", "A2", true), 0);
    startNode(1, conf(1, ""));
    ASSERT_TRUE(waitFor([&] { return has(2, "while1down", "X") && has(2, "repl", "A2"); })) << log(1) << log(2);
    EXPECT_TRUE(has(1, "repl", "A2"));
    EXPECT_FALSE(has(2, "local"));

    // A replicated delete, and a record of node 2 going the other way.
    ASSERT_EQ(store(1).remove(7, "marker", 6, true), 0);
    ASSERT_EQ(put(2, "from2", "Z", true), 0);
    EXPECT_TRUE(waitFor([&] { return !has(2, "marker") && has(1, "from2", "Z"); }));
}

// The puts a burst program says it made, one "<i> <monotonic ns>" line after
// each put that returned. Only whole lines count: a line cut short (the
// program killed inside a write that spans two pages of the file leaves its
// first part, a reader during a write may see the same) says nothing; read
// as it stands, its time would be the first digits of the clock, long before
// anything the test did.
std::vector<std::pair<int, long long>> statedPuts(const std::string& text)
{
    std::vector<std::pair<int, long long>> puts;
    for (size_t from = 0, end = 0; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    {
        const char* const last = text.data() + end;
        int i = -1;
        long long at = -1;
        const auto number = std::from_chars(text.data() + from, last, i);
        if (number.ec != std::errc() || number.ptr == last || *number.ptr != ' ')
            continue;
        const auto time = std::from_chars(number.ptr + 1, last, at);
        if (time.ec == std::errc() && time.ptr == last && i >= 0 && at >= 0)
            puts.emplace_back(i, at);
    }
    return puts;
}

TEST(VytPairBurstLines, OnlyWholeLinesAreStatedPuts)
{
    using tPuts = std::vector<std::pair<int, long long>>;
    const struct
    {
        const char* text;
        tPuts want;
    } cases[] = {
        {"", {}},
        {"0 20816123456789\n1 20816123456999\n", {{0, 20816123456789}, {1, 20816123456999}}},
        // The last line cut at a page boundary of the file: "2103 " and the
        // clock's first five digits.
        {"2102 20816123456789\n2103 20816", {{2102, 20816123456789}}},
        {"2102 20816123456789\n2103", {{2102, 20816123456789}}},
        {"7 20816123456789 trailing\n8 x\n9\n", {}},
        {"-1 20816123456789\n5 -3\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statedPuts(c.text), c.want) << "[" << c.text << "]";
}

// A program of node 1 puts replicated records in a burst; node 1's daemon is
// killed in the middle. Every put that had returned before the kill is on
// node 2; those that returned after it (the link down) are in node 1's store
// and reach node 2 when node 1 comes back.
TEST_F(VytPair, AcknowledgedPutsAreOnThePartnerWhenTheNodeIsKilledMidBurst)
{
    startNode(1, conf(1, ""));
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); }));
    store(1);
    const std::string out = m_dir[0] + "/burst.out";
    const pid_t burst = ::fork();
    if (burst == 0)
    {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::setenv("VYT_NODE_DIR", m_dir[0].c_str(), 1);
        ::setenv("VYT_NODE_ID", "1", 1);
        ::setenv("VYT_LOGICAL_NAME", "burst", 1);
        ::execl(VYT_TEST_PEER, VYT_TEST_PEER, "ctxburst", "burst", "tester", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto acknowledged = [&] { return statedPuts(readFile(out)); };
    const bool started = waitFor([&] { return acknowledged().size() >= 1500; }, 30000);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long killedAt = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    ::kill(m_daemon[0], SIGKILL);
    ::waitpid(m_daemon[0], nullptr, 0);
    m_daemon[0] = 0;
    const size_t atKill = acknowledged().size();
    EXPECT_TRUE(waitFor([&] { return acknowledged().size() >= atKill + 200; })) << "the program stopped at the kill";
    // Stopped before it is killed: a stop takes effect between system calls,
    // so the program's last line is whole.
    ::kill(burst, SIGSTOP);
    int stopped = 0;
    if (::waitpid(burst, &stopped, WUNTRACED) == burst && WIFSTOPPED(stopped))
    {
        ::kill(burst, SIGKILL);
        ::waitpid(burst, nullptr, 0);
    }
    ASSERT_TRUE(started) << "the burst did not start";
    ASSERT_TRUE(waitFor([&] { return !linkUp(2); }, 15000));

    const auto lines = acknowledged();
    // The lines are the program's puts in order, each stamped after the one before.
    for (size_t n = 1; n < lines.size(); ++n)
        ASSERT_TRUE(lines[n].first > lines[n - 1].first && lines[n].second >= lines[n - 1].second)
            << "line " << n << ": " << lines[n].first << " " << lines[n].second;
    int before = 0, foundBefore = 0, after = 0, foundAfter = 0, onNode1 = 0;
    std::string missing;
    for (const auto& [i, at] : lines)
    {
        const std::string name = "b" + std::to_string(i);
        const bool there = has(2, name, "v" + std::to_string(i));
        onNode1 += has(1, name, "v" + std::to_string(i)) ? 1 : 0;
        if (at < killedAt)
        {
            ++before;
            foundBefore += there ? 1 : 0;
            if (!there && missing.size() < 200)
                missing += " " + name;
        }
        else
        {
            ++after;
            foundAfter += there ? 1 : 0;
        }
    }
    std::fprintf(stderr,
                 "acknowledged before the kill: %d, found on the survivor: %d; acknowledged after it (link down): "
                 "%d, on the survivor: %d; all %zu in node 1's store: %d\n",
                 before, foundBefore, after, foundAfter, lines.size(), onNode1);
    EXPECT_EQ(foundBefore, before) << "missing:" << missing << "\n" << log(1) << log(2);
    EXPECT_EQ(onNode1, static_cast<int>(lines.size()));

    // Back: what node 1 acknowledged with the link down reaches node 2.
    startNode(1, conf(1, ""));
    ASSERT_TRUE(waitFor([&] {
        return pairUp() && has(2, "b" + std::to_string(lines.back().first));
    }, 20000)) << log(1);
    int foundAll = 0;
    std::string lost;   // which ones, and whether each was acknowledged before or after the kill
    EXPECT_TRUE(waitFor([&] {
        foundAll = 0;
        lost.clear();
        for (const auto& [i, at] : lines)
        {
            const bool there = has(2, "b" + std::to_string(i));
            foundAll += there ? 1 : 0;
            if (!there && lost.size() < 200)
                lost += " b" + std::to_string(i) + (at < killedAt ? "(before)" : "(after)");
        }
        return foundAll == static_cast<int>(lines.size());
    })) << foundAll << " of " << lines.size() << " on node 2 after the rejoin; missing:" << lost << "\n"
        << log(1) << log(2);
}

// A put waits for the partner until the link has its queue position
// confirmed. When a delete from the partner removes the record before node
// 1's link drains the put, there is no frame to send: the position is
// confirmed all the same, and the writer is answered by the confirmation,
// not held to the wait's limit (which would also let later puts go
// unconfirmed until the link turns again).
TEST_F(VytPair, APutOvertakenByThePartnersDeleteIsConfirmedWithNothingToSend)
{
    startNode(1, conf(1, ""));
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); }));
    auto* header = static_cast<vyt::ctx::sCtxHeader*>(store(1).file().area());
    ASSERT_TRUE(waitFor([&] { return header->m_linkUp.load() != 0; })) << "the link does not confirm puts";
    ASSERT_EQ(put(1, "first", "f", true), 0);
    ASSERT_TRUE(waitFor([&] { return header->m_replAcked.load() >= header->m_replTail; }));

    // Node 1's daemon held: the put waits in the queue, undrained.
    ::kill(m_daemon[0], SIGSTOP);
    int held = 0;
    ASSERT_EQ(::waitpid(m_daemon[0], &held, WUNTRACED), m_daemon[0]);
    ASSERT_TRUE(WIFSTOPPED(held));
    const uint64_t before = header->m_replTail;
    vyt::ctx::cVytCtxStore writerStore;
    ASSERT_TRUE(writerStore.open(m_dir[0] + "/run/vytctx.store"));
    std::thread writer([&] { EXPECT_EQ(writerStore.put(7, "overtaken", 9, nullptr, "o", 1, true), 0); });
    const bool queued = waitFor([&] { return header->m_replTail > before; });
    // The partner's delete of the record, newer than the put, applied first.
    vyt::ctx::sReplicationItem del{};
    del.m_op = vyt::ctx::sReplicationItem::Delete;
    del.m_type = 7;
    del.m_name = "overtaken";
    del.m_version = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count()) + 1000000000ULL;
    const int applied = queued ? store(1).apply(del) : -1;
    ::kill(m_daemon[0], SIGCONT);
    writer.join();
    ASSERT_TRUE(queued);
    ASSERT_EQ(applied, 0);
    EXPECT_FALSE(has(1, "overtaken"));
    EXPECT_GE(header->m_replAcked.load(), before + 1) << "the put returned unconfirmed (the wait ran out)";
    EXPECT_EQ(header->m_ackStalledNs.load(), 0) << "the wait ran out";
}

// Every record of a node's store, name to value.
std::map<std::string, std::string> contents(vyt::ctx::cVytCtxStore& store)
{
    std::map<std::string, std::string> all;
    store.forEach([&](const vyt::ctx::sReplicationItem& item) { all[item.m_name] = item.m_data; });
    return all;
}

// Node 1 is killed; while it is away node 2 changes some of node 1's records
// and adds its own, and node 1's store gets records of its own. After the
// rejoin the newer write of each record holds on both nodes and the two
// stores agree.
TEST_F(VytPair, ARejoiningNodeTakesTheNewerWritesAndTheStoresAgree)
{
    startNode(1, conf(1, ""));
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); }));
    constexpr int COUNT = 40;
    for (int i = 0; i < COUNT; ++i)
        ASSERT_EQ(put(1, "r" + std::to_string(i), "old" + std::to_string(i), true), 0);
    ASSERT_TRUE(waitFor([&] { return has(2, "r" + std::to_string(COUNT - 1)); })) << log(1);

    ::kill(m_daemon[0], SIGKILL);
    ::waitpid(m_daemon[0], nullptr, 0);
    m_daemon[0] = 0;
    ASSERT_TRUE(waitFor([&] { return !linkUp(2); }, 15000));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(put(2, "r" + std::to_string(i * 7), "new" + std::to_string(i * 7), true), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(put(2, "from2-" + std::to_string(i), "b" + std::to_string(i), true), 0);
    ASSERT_EQ(put(1, "from1-while-down", "a", true), 0);   // node 1's program went on

    startNode(1, conf(1, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); }));
    ASSERT_TRUE(waitFor([&] { return has(2, "from1-while-down", "a") && has(1, "from2-2", "b2"); })) << log(1) << log(2);
    // Both resends have gone through once the stores agree.
    ASSERT_TRUE(waitFor([&] { return contents(store(1)) == contents(store(2)); })) << log(1) << log(2);
    for (int n = 1; n <= 2; ++n)
        for (int i = 0; i < COUNT; ++i)
        {
            const std::string want = (i % 7 == 0 && i / 7 < 5 ? "new" : "old") + std::to_string(i);
            EXPECT_TRUE(has(n, "r" + std::to_string(i), want)) << "node " << n << " r" << i;
        }
    EXPECT_EQ(contents(store(1)).size(), COUNT + 4u);
}

// Deletes made while the partner is away are remembered until it has them:
// first node 1 is killed and node 2 deletes records of both nodes, then node
// 2 is killed and node 1 deletes. A delete older than a write of the other
// side loses to it, a newer one wins. After each rejoin the two stores agree,
// no deleted record came back, and once the partner has acknowledged the
// deletes they are not sent again.
TEST_F(VytPair, DeletesMadeWhileThePartnerWasAwayHoldAfterTheRejoin)
{
    startNode(1, conf(1, ""));
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); }));
    constexpr int COUNT = 10;
    for (int i = 0; i < COUNT; ++i)
    {
        ASSERT_EQ(put(1, "a" + std::to_string(i), "from1", true), 0);
        ASSERT_EQ(put(2, "b" + std::to_string(i), "from2", true), 0);
    }
    ASSERT_TRUE(waitFor([&] { return has(2, "a" + std::to_string(COUNT - 1)) && has(1, "b" + std::to_string(COUNT - 1)); }));
    auto del = [&](int node, const std::string& name) {
        return store(node).remove(7, name.data(), static_cast<int>(name.size()), true);
    };
    auto kill = [&](int node) {
        ::kill(m_daemon[node - 1], SIGKILL);
        ::waitpid(m_daemon[node - 1], nullptr, 0);
        m_daemon[node - 1] = 0;
        ASSERT_TRUE(waitFor([&] { return !linkUp(3 - node); }, 15000));
    };
    auto rejoin = [&](int node) {
        startNode(node, conf(node, ""));
        ASSERT_TRUE(waitFor([&] { return pairUp(); }));
        ASSERT_TRUE(waitFor([&] { return contents(store(1)) == contents(store(2)); })) << log(1) << log(2);
    };

    // Node 1 away: node 2 deletes records of both nodes; a record node 2
    // deletes and node 1's program writes after it keeps the write, one
    // node 1 writes before node 2 deletes it goes.
    kill(1);
    ASSERT_EQ(put(1, "a8", "later1", true), 0);   // node 1's program writes before the delete
    for (const char* name : {"a0", "a1", "b0", "b1", "a8"})
        ASSERT_EQ(del(2, name), 0) << name;
    ASSERT_EQ(del(2, "a9"), 0);
    ASSERT_EQ(put(1, "a9", "newer1", true), 0);   // written after node 2's delete
    rejoin(1);
    for (int n = 1; n <= 2; ++n)
    {
        for (const char* name : {"a0", "a1", "b0", "b1", "a8"})
            EXPECT_FALSE(has(n, name)) << "node " << n << " " << name << " came back";
        EXPECT_TRUE(has(n, "a9", "newer1")) << "node " << n;
        EXPECT_TRUE(has(n, "b2", "from2")) << "node " << n;
    }

    // Node 2 away: node 1's daemon runs on and drains the deletes with no link.
    kill(2);
    for (const char* name : {"a2", "b2", "b3"})
        ASSERT_EQ(del(1, name), 0) << name;
    ASSERT_EQ(put(2, "b4", "later2", true), 0);   // node 2's program, before node 1's delete
    ASSERT_EQ(del(1, "b4"), 0);
    ASSERT_EQ(del(1, "a3"), 0);
    ASSERT_EQ(put(2, "a3", "newer2", true), 0);   // after it
    // Node 1's daemon restarts meanwhile: its tombstones outlive it.
    stopNode(1);
    startNode(1, conf(1, ""));
    rejoin(2);
    for (int n = 1; n <= 2; ++n)
    {
        for (const char* name : {"a2", "b2", "b3", "b4"})
            EXPECT_FALSE(has(n, name)) << "node " << n << " " << name << " came back";
        EXPECT_TRUE(has(n, "a3", "newer2")) << "node " << n;
        EXPECT_TRUE(has(n, "a4", "from1") && has(n, "b5", "from2")) << "node " << n;
    }
    EXPECT_EQ(contents(store(1)).size(), 2u * COUNT - 9u);

    // Acknowledged deletes are purged: the next rejoin sends none.
    const size_t at1 = log(1).size(), at2 = log(2).size();
    stopNode(2);
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] {
        return pairUp() && log(1).find("deletes to the partner", at1) != std::string::npos &&
               log(2).find("deletes to the partner", at2) != std::string::npos;
    })) << log(1) << log(2);
    EXPECT_NE(log(1).find(" 0 deletes to the partner", at1), std::string::npos) << log(1).substr(at1);
    EXPECT_NE(log(2).find(" 0 deletes to the partner", at2), std::string::npos) << log(2).substr(at2);
}

TEST_F(VytPair, AnOverflowedReplicationQueueIsMadeGoodByAFullResend)
{
    startNode(1, conf(1, ""));
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); }));
    store(1);
    // With node 1's daemon away nobody drains its queue (16384 entries by default).
    stopNode(1);
    constexpr int COUNT = 16384 + 200;
    for (int i = 0; i < COUNT; ++i)
        ASSERT_EQ(put(1, "ov" + std::to_string(i), "v" + std::to_string(i), true), 0);
    startNode(1, conf(1, ""));
    ASSERT_TRUE(waitFor([&] { return has(2, "ov0", "v0") && has(2, "ov" + std::to_string(COUNT - 1)); }, 30000))
        << log(1);
    int missing = 0;
    for (int i = 0; i < COUNT; ++i)
        missing += has(2, "ov" + std::to_string(i)) ? 0 : 1;
    EXPECT_EQ(missing, 0);
    EXPECT_NE(log(1).find("overflowed"), std::string::npos);
}

// node 1 runs echo11 (primary), node 2 runs echo21; the alias has both.
class VytPairFailOver : public VytPair
{
protected:
    void startPair()
    {
        startNode(1, conf(1, program("echo11", "node", "tester@2") + "alias grp backup echo11 echo21@2\n"));
        ASSERT_TRUE(waitFor([&] { return log(1).find("echo11 (pid") != std::string::npos &&
                                         log(1).find(") registered") != std::string::npos; }));
        startNode(2, conf(2, program("echo21", "node", "tester") + "alias grp backup echo11@1 echo21\n"));
        // Node 1 has run longer: it decides, and echo21 learns it is the secondary.
        ASSERT_TRUE(statusWithPrimary("echo21", "echo11@1", "echo21")) << log(1) << log(2);
    }
};

TEST_F(VytPairFailOver, PrimaryDeathOnNode1MakesNode2sSecondaryActive)
{
    startPair();
    // A timer of node 2 addressed to the alias, due after the fail-over.
    VytTmTimerId* id = nullptr;
    ASSERT_EQ(VytTmCreateTimer(&id, "grp", 0, 1500, 0, nullptr), VytSuccess);
    std::free(id);

    const int pid = pidFromLog(1, "echo11");
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    // echo11 comes back at once and becomes the secondary: either status may come first.
    EXPECT_TRUE(statusWithPrimary("echo21", "echo21", nullptr)) << log(1) << log(2);
    ASSERT_TRUE(waitFor([&] { return primaryIs("grp", "echo21", 2); })) << readFile(m_dir[1] + "/run/aliases");

    ASSERT_EQ(sendText("grp", 77, "after"), VytSuccess);
    EXPECT_EQ(nodeEvent("echo21", 77), "after") << readFile(m_dir[1] + "/run/aliases") << log(1) << log(2);
    EXPECT_FALSE(nodeEvent("echo21", VYT_MSG_TM_NOTIFY_TIMER, 5000).empty());
    EXPECT_NE(log(1).find("alias grp: primary \"echo21@2\""), std::string::npos) << log(1);
}

// An observer on node 2 of a process of node 1 hears of it as of its own:
// running while node 1 has it registered, not running once it ends (and
// running again when it is started again), and not running when node 1 is
// gone.
TEST_F(VytPairFailOver, AnObserverHearsOfThePartnersProcesses)
{
    startPair();
    // The statuses of echo11 that reach this process, in order, until `want`.
    auto statusUntil = [&](int32_t want) {
        std::vector<int32_t> seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end)
        {
            const sReceived r = receiveFor(200, VYT_MSG_NM_PROCESSSTATUS);
            if (r.rc != VytSuccess || r.body.size() < sizeof(VytNmProcessStatusMsg_t))
                continue;
            VytNmProcessStatusMsg_t s{};
            std::memcpy(&s, r.body.data(), sizeof s);
            if (std::string(s.name) != "echo11")
                continue;
            seen.push_back(s.status);
            if (s.status == want)
                break;
        }
        return seen;
    };
    ASSERT_EQ(VytNmObserveProcess("echo11"), VytSuccess);
    EXPECT_EQ(statusUntil(VYT_NM_PROCESS_RUNNING).back(), VYT_NM_PROCESS_RUNNING) << log(2);

    const int pid = pidFromLog(1, "echo11");
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    const std::vector<int32_t> again = statusUntil(VYT_NM_PROCESS_RUNNING);
    ASSERT_GE(again.size(), 2u) << log(1) << log(2);
    EXPECT_EQ(again.front(), VYT_NM_PROCESS_NOT_RUNNING);
    EXPECT_EQ(again.back(), VYT_NM_PROCESS_RUNNING);

    stopNode(1);
    EXPECT_EQ(statusUntil(VYT_NM_PROCESS_NOT_RUNNING).back(), VYT_NM_PROCESS_NOT_RUNNING) << log(2);
}

TEST_F(VytPairFailOver, Node1StopMakesNode2sSecondaryActive)
{
    startPair();
    stopNode(1);
    EXPECT_TRUE(statusWithPrimary("echo21", "echo21", "")) << log(2);
    ASSERT_TRUE(waitFor([&] { return primaryIs("grp", "echo21", 2); }));
    ASSERT_EQ(sendText("grp", 78, "alone"), VytSuccess);
    EXPECT_EQ(nodeEvent("echo21", 78), "alone");
}

// Who decides after a stall depends on who took over last, not on how often
// each daemon took over since it started: after node 1's daemon has been
// restarted once (node 2 took node 1's roles then), a stall of node 2 makes
// node 1 take over, and node 2 does not take the roles back on waking.
TEST_F(VytPairFailOver, AStalledNodeTakesNoRoleBackAfterItsPartnerRestarted)
{
    startPair();
    // Twice: node 2 has taken over more often than node 1 ever does after.
    for (int restart = 0; restart < 2; ++restart)
    {
        const size_t at = log(2).size();
        stopNode(1);
        ASSERT_TRUE(statusWithPrimary("echo21", "echo21", nullptr)) << log(2);
        startNode(1, conf(1, program("echo11", "node", "tester@2") + "alias grp backup echo11 echo21@2\n"));
        ASSERT_TRUE(waitFor([&] { return pairUp(); }, 15000)) << log(1) << log(2);
        ASSERT_TRUE(waitFor([&] { return log(2).find("up, this node decides shared roles", at) != std::string::npos; }))
            << "node 2 took over last: it decides\n" << log(2);
        // Node 1's member waited for the link: node 2's held the role.
        const std::string text = log(1);
        const auto started = text.rfind("node 1 starting");
        const auto linked = text.find("pair: link to node 2", started);
        EXPECT_EQ(text.substr(started, linked - started).find("primary \"echo11\""), std::string::npos)
            << text.substr(started);
        // Node 2 has heard of node 1's member before node 1 goes again.
        ASSERT_TRUE(statusWithPrimary("echo21", "echo21", "echo11@1")) << log(2);
    }

    const size_t before = log(1).size();
    ::kill(m_daemon[1], SIGSTOP);
    ASSERT_TRUE(waitFor([&] { return log(1).find("down: partner silent", before) != std::string::npos; }, 15000))
        << log(1);
    ASSERT_TRUE(waitFor([&] { return log(1).find("primary \"echo11\"", before) != std::string::npos; }, 10000))
        << log(1);
    const size_t tookOver = log(1).size();
    const size_t woke = log(2).size();
    ::kill(m_daemon[1], SIGCONT);
    ASSERT_TRUE(waitFor([&] {
        const auto at = log(1).find("pair: link to node 2", before);
        return at != std::string::npos && log(1).find(") up", at) != std::string::npos && pairUp();
    }, 20000)) << log(1) << log(2);
    const std::string after = log(1).substr(before);
    EXPECT_NE(after.find("up, this node decides shared roles"), std::string::npos) << after;
    EXPECT_TRUE(waitFor([&] { return primaryIs("grp", "echo11", 1); })) << readFile(m_dir[1] + "/run/aliases");
    EXPECT_EQ(log(1).find("primary \"echo21@2\"", tookOver), std::string::npos) << after;
    // Waking, node 2 did not make its own member primary, not even until the link was back.
    EXPECT_EQ(log(2).find("primary \"echo21\"", woke), std::string::npos) << log(2).substr(woke);
}

// Timers made by node 1's daemon (asked over the link, as a process of node
// 1 would) are mirrored to node 2 and run there once node 1 is gone.
class VytPairTimers : public VytPairFailOver
{
protected:
    // A request to node 1's timer service; returns its errno (-1: no answer).
    int tm1(int32_t type, const void* body, int32_t length, vyt::tm::sTmReply& reply)
    {
        VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(body)};
        VytComMsg_t answer{0, 0, sizeof reply, &reply};
        if (VytComSendReceive("vytnode@1", &msg, 3000, &answer) != VytSuccess ||
            answer.length != static_cast<int32_t>(sizeof reply))
            return -1;
        return reply.m_errno;
    }
    VytTmTimerId create1(int32_t ms, int option, uint8_t tag)
    {
        vyt::tm::sTmCreateReq req{};
        std::strcpy(req.m_receiver, "grp");
        req.m_durationMs = ms;
        req.m_option = option;
        req.m_userData[0] = tag;
        vyt::tm::sTmReply r{};
        EXPECT_EQ(tm1(vyt::tm::VYT_MSG_TM_CREATE_REQ, &req, sizeof req, r), 0);
        return r.m_timerId;
    }
    int idRequest1(int32_t type, const VytTmTimerId& id)
    {
        vyt::tm::sTmIdReq req{id};
        vyt::tm::sTmReply r{};
        return tm1(type, &req, sizeof req, r);
    }
    // 0 or the errno of a check on node 2 (this process's node).
    static int check2(const VytTmTimerId& id, int32_t* remainingMs = nullptr)
    {
        VytTmTimerInfo_t* info = nullptr;
        if (VytTmCheckTimer(&id, &info) != VytSuccess)
            return VytErrno;
        if (remainingMs != nullptr)
            *remainingMs = info->m_remainingMs;
        std::free(info);
        return 0;
    }
    // Expiries reported by echo21 within ms: (tag, id) with the time seen.
    struct sExpiry
    {
        uint8_t tag;
        VytTmTimerId id;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<sExpiry> expiries(int ms)
    {
        std::vector<sExpiry> out;
        const std::string prefix = std::to_string(VYT_MSG_TM_NOTIFY_TIMER) + ":";
        auto take = [&](const sReceived& r) {
            if (std::string(r.info.senderName) != "echo21" || r.body.rfind(prefix, 0) != 0)
                return false;
            const std::string body = r.body.substr(prefix.size());
            VytTmNotifyMsg n{};
            EXPECT_EQ(body.size(), sizeof n);
            std::memcpy(&n, body.data(), std::min(body.size(), sizeof n));
            out.push_back({n.m_userData[0], n.m_timerId, std::chrono::steady_clock::now()});
            return true;
        };
        for (auto it = m_backlog.begin(); it != m_backlog.end();)
            it = take(*it) ? m_backlog.erase(it) : it + 1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            const sReceived r = receiveFor(50, TYPE_NODE_EVENT);
            if (r.rc == VytSuccess && !take(r))
                m_backlog.push_back(r);
        }
        return out;
    }
};

TEST_F(VytPairTimers, Node1sTimersRunOnNode2AfterNode1Stops)
{
    startPair();
    const auto t0 = std::chrono::steady_clock::now();
    const VytTmTimerId kept = create1(4000, 0, 0xA1);
    const VytTmTimerId cancelled1 = create1(3000, 0, 0xB2);   // cancelled on node 1
    const VytTmTimerId cancelled2 = create1(3000, 0, 0xC3);   // cancelled from node 2
    const VytTmTimerId repeating = create1(1500, VYT_TM_OPT_REPEAT, 0xD4);
    EXPECT_EQ(VytTmTimerNode(kept), 1);

    // Node 2 holds the shadows: a check of node 1's ids works there.
    ASSERT_TRUE(waitFor([&] { return check2(kept) == 0 && check2(repeating) == 0 && check2(cancelled2) == 0; }))
        << log(1) << log(2);
    int32_t left = 0;
    ASSERT_EQ(check2(kept, &left), 0);
    EXPECT_GT(left, 3000);
    EXPECT_LE(left, 4000);

    // A cancel on node 1 removes the shadow; a cancel on node 2 of the shadow
    // ends the timer on node 1 too.
    ASSERT_EQ(idRequest1(vyt::tm::VYT_MSG_TM_CANCEL_REQ, cancelled1), 0);
    EXPECT_TRUE(waitFor([&] { return check2(cancelled1) == VYT_EINVAL; }));
    ASSERT_EQ(VytTmCancelTimer(&cancelled2), VytSuccess) << VytErrno;
    EXPECT_TRUE(waitFor([&] { return idRequest1(vyt::tm::VYT_MSG_TM_CHECK_REQ, cancelled2) == VYT_EINVAL; }));
    EXPECT_EQ(idRequest1(vyt::tm::VYT_MSG_TM_CHECK_REQ, kept), 0);

    stopNode(1);
    ASSERT_TRUE(waitFor([&] { return primaryIs("grp", "echo21", 2); })) << log(2);
    ASSERT_TRUE(waitFor([&] { return log(2).find("timer(s) of node 1 adopted") != std::string::npos; })) << log(2);
    const auto adopted = std::chrono::steady_clock::now();

    // echo21 gets the one-shot at its time (at once when it was due before
    // the adoption) and the repeating one again and again; neither cancelled
    // timer ever fires.
    const auto keptDue = std::max(t0 + std::chrono::milliseconds(4000), adopted);
    const std::vector<sExpiry> got = expiries(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(keptDue + std::chrono::milliseconds(1500) -
                                                              std::chrono::steady_clock::now())
            .count()));
    int keptSeen = 0, repeatSeen = 0;
    for (const sExpiry& e : got)
    {
        EXPECT_TRUE(e.tag == 0xA1 || e.tag == 0xD4) << "tag " << int(e.tag);
        if (e.tag == 0xA1)
        {
            ++keptSeen;
            EXPECT_EQ(std::memcmp(&e.id, &kept, sizeof kept), 0);
            EXPECT_GE(e.at - t0, std::chrono::milliseconds(3950));
            EXPECT_LE(e.at - keptDue, std::chrono::milliseconds(1000));
        }
        if (e.tag == 0xD4)
        {
            ++repeatSeen;
            EXPECT_EQ(std::memcmp(&e.id, &repeating, sizeof repeating), 0);
        }
    }
    EXPECT_EQ(keptSeen, 1) << log(2);
    EXPECT_GE(repeatSeen, 1) << log(2);

    // The adopted timers answer cancel and check on node 2 by their ids.
    EXPECT_EQ(check2(kept), VYT_EINVAL);   // one-shot: done
    EXPECT_EQ(check2(repeating), 0);
    EXPECT_EQ(VytTmCancelTimer(&repeating), VytSuccess) << VytErrno;
    EXPECT_EQ(check2(repeating), VYT_EINVAL);
    for (const sExpiry& e : expiries(2000))
        EXPECT_NE(e.tag, 0xD4) << "a cancelled repeating timer fired";

    // Node 1 comes back: the adopted timers stay on node 2, and node 1's new
    // timers do not take the ids of node 1's earlier ones.
    startNode(1, conf(1, program("echo11", "node", "tester@2") + "alias grp backup echo11 echo21@2\n"));
    ASSERT_TRUE(waitFor([&] { return pairUp(); })) << log(1) << log(2);
    const VytTmTimerId fresh = create1(60000, 0, 0xE5);
    EXPECT_NE(VytTmTimerNumber(fresh), VytTmTimerNumber(kept));
    EXPECT_NE(VytTmTimerNumber(fresh), VytTmTimerNumber(repeating));
    EXPECT_TRUE(waitFor([&] { return check2(fresh) == 0; }));
}

// Node 1 stopped (SIGSTOP) past the link's silence limit: node 2 takes the
// role and node 1's timers. When node 1 runs again it fires none of them
// (the one-shot that fired on node 2 does not fire twice, the repeating one
// fires once a period, on node 2) and does not take its role back.
TEST_F(VytPairTimers, ANodeStalledPastTheLinkTimeOutFiresNothingTwiceAndTakesNoRoleBack)
{
    startPair();
    constexpr uint8_t REPEAT = 0xA7, ONCE = 0xB8;
    const VytTmTimerId repeating = create1(1000, VYT_TM_OPT_REPEAT, REPEAT);
    const VytTmTimerId oneShot = create1(6500, 0, ONCE);
    ASSERT_TRUE(waitFor([&] { return check2(repeating) == 0 && check2(oneShot) == 0; })) << log(2);

    // Expiries as the members wrote them to their output files.
    auto fired = [&](int node, uint8_t tag) {
        const std::string text = readFile(m_dir[node - 1] + (node == 1 ? "/log/echo11.out" : "/log/echo21.out"));
        const std::string line = "timer " + std::to_string(tag) + "\n";
        int n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            n += at == 0 || text[at - 1] == '\n';
        return n;
    };

    ::kill(m_daemon[0], SIGSTOP);
    ASSERT_TRUE(waitFor([&] { return log(2).find("timer(s) of node 1 adopted") != std::string::npos; }, 20000))
        << log(2);
    EXPECT_TRUE(statusWithPrimary("echo21", "echo21", nullptr)) << log(2);
    ASSERT_TRUE(waitFor([&] { return fired(2, ONCE) == 1; }, 15000)) << log(2);
    const int repeatsOn1 = fired(1, REPEAT);
    ::kill(m_daemon[0], SIGCONT);

    // The link comes back; node 2, which took over, decides the roles, and
    // node 1 has given its timers up.
    auto linkUps = [&] {
        const std::string text = log(2);
        int n = 0;
        for (auto at = text.find("pair: link to node 1"); at != std::string::npos;
             at = text.find("pair: link to node 1", at + 1))
            n += text.compare(text.find(')', at) + 1, 3, " up") == 0;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return linkUps() == 2 && pairUp(); }, 20000)) << log(1) << log(2);
    EXPECT_TRUE(waitFor([&] {
        return idRequest1(vyt::tm::VYT_MSG_TM_CHECK_REQ, repeating) == VYT_EINVAL &&
               idRequest1(vyt::tm::VYT_MSG_TM_CHECK_REQ, oneShot) == VYT_EINVAL;
    })) << log(1);
    EXPECT_TRUE(waitFor([&] { return log(1).find("primary \"echo21@2\"") != std::string::npos; })) << log(1);

    // The repeating timer goes on firing on node 2, once a period: five more
    // expiries take about four periods (a busy machine only makes them later;
    // one late expiry may come close to the next), and node 1 fires none.
    const int repeatsOn2 = fired(2, REPEAT);
    const auto from = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return fired(2, REPEAT) - repeatsOn2 >= 5; }, 30000)) << log(2);
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
    EXPECT_LE(fired(2, REPEAT) - repeatsOn2, elapsedMs / 1000 + 2) << "fired more than once a period";
    EXPECT_EQ(fired(1, REPEAT), repeatsOn1) << "node 1 fired a timer node 2 had taken";
    EXPECT_EQ(fired(1, ONCE) + fired(2, ONCE), 1);
    EXPECT_TRUE(primaryIs("grp", "echo21", 2)) << log(1) << log(2);
}

// A node meant to be paired that cannot use its secret says so on its
// standard error at start (not only in its log); a secret file that others
// may read is refused.
TEST_F(VytPair, SecretProblemsAreSaidAtStartAndAnOpenSecretFileIsRefused)
{
    const std::string err1 = m_dir[0] + "/daemon.err";
    std::string text = conf(1, "", "file");
    ::chmod((m_dir[0] + "/etc/pair.secret").c_str(), 0644);
    startNode(1, text);
    ASSERT_TRUE(waitFor([&] { return readFile(err1).find("may be read by others (mode 0644)") != std::string::npos; }))
        << readFile(err1) << log(1);
    EXPECT_NE(log(1).find("the pair link does not run"), std::string::npos) << log(1);
    EXPECT_FALSE(std::filesystem::exists(m_dir[0] + "/run/pair.port"));
    stopNode(1);

    // Too short, and none at all.
    const std::string listen = "node 1\nlisten 127.0.0.1:" + std::to_string(m_port) + "\n";
    for (const std::string& line : {std::string("secret short\n"), std::string()})
    {
        std::filesystem::remove(err1);
        startNode(1, listen + line);
        EXPECT_TRUE(waitFor([&] { return readFile(err1).find("the pair link does not run") != std::string::npos; }))
            << line;
        stopNode(1);
    }
    EXPECT_EQ(readFile(err1).find("short\n"), std::string::npos);   // the secret itself is never said

    // Made private, the file is taken and the pair links.
    ::chmod((m_dir[0] + "/etc/pair.secret").c_str(), 0600);
    std::filesystem::remove(err1);
    startNode(1, text);
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); })) << log(1) << log(2);
    EXPECT_EQ(readFile(err1), "");
}

// The two nodes were given different secrets: each says so on its standard
// error and holds the alarm "loss of communication" while the link is
// refused; the alarm goes when the secrets agree and the link comes up.
TEST_F(VytPair, MismatchedSecretsAreSaidOnStderrAndRaiseAnAlarmUntilTheLinkComesUp)
{
    startNode(1, conf(1, "", "other-secret-0123456789abcdef"));
    startNode(2, conf(2, ""));
    for (int node = 1; node <= 2; ++node)
        EXPECT_TRUE(waitFor([&] {
            return readFile(m_dir[node - 1] + "/daemon.err").find("shared secrets") != std::string::npos;
        })) << "node " << node << ": " << readFile(m_dir[node - 1] + "/daemon.err") << log(node);
    auto linkAlarm = [] {
        VytArmCursor_t cursor{};
        VytEvtAttr attr{};
        for (int rc = VytArmGetAlarm(217, 2, &cursor, &attr); rc == VytSuccess; rc = VytArmGetNextAlarm(&cursor, &attr))
            if (std::string(attr.faultyObject) == "pair link")
                return std::string(attr.text);
        return std::string();
    };
    // Node 2 (this process's node) holds the alarm; node 1's operator log has its own.
    EXPECT_NE(linkAlarm().find("refused"), std::string::npos);
    // However many connections the nodes try and refuse (those accepted
    // each from a port of its own), each node raises one alarm object for
    // its partner.
    auto raisedObjects = [&](int node) {
        std::set<std::string> objects;
        const std::string text = readFile(m_dir[node - 1] + "/log/operator.log");
        const std::string mark = "Alarm raised 217-2 object=";
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
        {
            const std::size_t from = at + mark.size();
            objects.insert(text.substr(from, text.find(" process=", from) - from));
        }
        return objects;
    };
    auto raisedTimes = [&](int node) {
        const std::string text = readFile(m_dir[node - 1] + "/log/operator.log");
        int n = 0;
        for (std::size_t at = text.find("Alarm raised 217-2"); at != std::string::npos;
             at = text.find("Alarm raised 217-2", at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(waitFor([&] { return raisedTimes(1) >= 3 && raisedTimes(2) >= 3; }, 20000))
        << readFile(m_dir[0] + "/log/operator.log");
    for (int node = 1; node <= 2; ++node)
        EXPECT_EQ(raisedObjects(node).size(), 1u) << "node " << node << ": "
                                                   << readFile(m_dir[node - 1] + "/log/operator.log");
    EXPECT_TRUE(waitFor([&] {
        return readFile(m_dir[0] + "/log/operator.log").find("pair link to node 2") != std::string::npos;
    })) << readFile(m_dir[0] + "/log/operator.log");
    EXPECT_FALSE(linkUp(1) || linkUp(2));
    for (int node = 1; node <= 2; ++node)
    {
        const std::string err = readFile(m_dir[node - 1] + "/daemon.err");
        EXPECT_EQ(err.find("other-secret"), std::string::npos);   // the secrets themselves are never said
        EXPECT_EQ(err.find(SECRET), std::string::npos);
    }

    stopNode(1);
    startNode(1, conf(1, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); }, 15000)) << log(1) << log(2);
    EXPECT_TRUE(waitFor([&] { return linkAlarm().empty(); })) << linkAlarm();
}

// A raw TCP peer of node 1's listener.
class cRawPeer
{
public:
    explicit cRawPeer(uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval tv{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~cRawPeer() { close(); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool ok() const { return m_ok; }
    void send(const std::string& bytes) { (void)!::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads one frame (no mac); false when the connection ends first.
    bool frame(uint16_t& type, std::string& payload)
    {
        cFrameReader reader;
        char buf[4096];
        for (;;)
        {
            std::string header;
            tMac mac{};
            if (reader.next(type, header, payload, mac) == cFrameReader::FRAME)
                return true;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            reader.append(buf, static_cast<size_t>(n));
        }
    }
    // Reads one frame of the authenticated link (its mac is not checked);
    // false when the connection ends or nothing comes for 5 s.
    bool authedFrame(uint16_t& type, std::string& payload)
    {
        char buf[4096];
        for (;;)
        {
            std::string header;
            tMac mac{};
            if (m_authed.next(type, header, payload, mac) == cFrameReader::FRAME)
                return true;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            m_authed.append(buf, static_cast<size_t>(n));
        }
    }
    // True when the other side closes the connection (what it sent before is skipped).
    bool closed()
    {
        char buf[4096];
        for (;;)
        {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return errno == ECONNRESET;
        }
    }
    // Runs the connector's handshake as node 2 with the secret given.
    bool handshake(const std::string& secret, tKey& sendKey)
    {
        tNonce mine{};
        randomBytes(mine.data(), mine.size());
        cWriter w;
        w.u32(PAIR_MAGIC);
        w.u16(PAIR_VERSION);
        w.u16(2);
        w.u64(0);
        w.bytes(mine.data(), mine.size());
        send(frameHeader(FRAME_HELLO, static_cast<uint32_t>(w.out().size())) + w.out());
        uint16_t type = 0;
        std::string payload;
        if (!frame(type, payload) || type != FRAME_HELLO_ACK || payload.size() != 48 + MAC_LEN)
            return false;
        tNonce theirs{};
        std::memcpy(theirs.data(), payload.data() + 16, theirs.size());
        auto v = [](const tNonce& n) { return std::string_view(reinterpret_cast<const char*>(n.data()), n.size()); };
        const tMac proof = hmac(secret, {"vyt-pair connector", v(theirs), v(mine), std::string(1, '\1'),
                                         std::string(1, '\2')});
        send(frameHeader(FRAME_PROOF, MAC_LEN) + std::string(reinterpret_cast<const char*>(proof.data()), MAC_LEN));
        const tMac k = hmac(secret, {"vyt-pair c2a", v(mine), v(theirs)});
        std::memcpy(sendKey.data(), k.data(), k.size());
        return true;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
    cFrameReader m_authed = [] {
        cFrameReader r;
        r.setMac(true);
        return r;
    }();
};

std::string putFrame(const std::string& name, uint32_t nameLen)
{
    cWriter w;
    w.u32(7);
    w.u32(nameLen);
    w.bytes(name.data(), name.size());
    w.u64(1);   // version
    w.u32(0);
    w.u32(0);
    w.text8("");
    w.u32(1);
    w.bytes("I", 1);
    return std::move(w.out());
}

std::string authed(const tKey& key, uint64_t seq, uint16_t type, const std::string& payload, bool spoil = false)
{
    const std::string header = frameHeader(type, static_cast<uint32_t>(payload.size()));
    cWriter s;
    s.u64(seq);
    tMac mac = hmac({reinterpret_cast<const char*>(key.data()), key.size()}, {s.out(), header, payload});
    if (spoil)
        mac[0] ^= 1;
    return header + payload + std::string(reinterpret_cast<const char*>(mac.data()), mac.size());
}

TEST_F(VytPair, BadPeersAreRefusedAndLoggedAndNothingStoredIsLost)
{
    startNode(1, conf(1, ""));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(m_dir[0] + "/run/pair.port"); }));
    EXPECT_EQ(std::atoi(readFile(m_dir[0] + "/run/pair.port").c_str()), m_port);
    ASSERT_EQ(put(1, "kept", "K", true), 0);

    {
        // Wrong secret: the acceptor's proof does not check out for us, and ours is refused.
        cRawPeer peer(m_port);
        ASSERT_TRUE(peer.ok());
        tKey key{};
        ASSERT_TRUE(peer.handshake("a-wrong-secret-of-some-length", key));
        peer.send(authed(key, 0, FRAME_PUT, putFrame("injected", 8)));
        EXPECT_TRUE(peer.closed());
    }
    ASSERT_TRUE(waitFor([&] { return log(1).find("authentication failed") != std::string::npos; })) << log(1);
    {
        // A length far above the largest frame: refused before anything is read.
        cRawPeer peer(m_port);
        peer.send(frameHeader(FRAME_HELLO, 0xFFFFFFF0u));
        EXPECT_TRUE(peer.closed());
    }
    ASSERT_TRUE(waitFor([&] { return log(1).find("frame length above") != std::string::npos; })) << log(1);
    {
        // A frame cut short by the end of the connection.
        cRawPeer peer(m_port);
        peer.send(frameHeader(FRAME_HELLO, 48) + std::string(10, 'x'));
    }
    ASSERT_TRUE(waitFor([&] { return log(1).find("truncated frame") != std::string::npos; })) << log(1);
    {
        // The right secret, then a frame whose mac does not match: refused.
        cRawPeer peer(m_port);
        tKey key{};
        ASSERT_TRUE(peer.handshake(SECRET, key));
        peer.send(authed(key, 0, FRAME_PUT, putFrame("forged", 6), true));
        EXPECT_TRUE(peer.closed());
    }
    ASSERT_TRUE(waitFor([&] { return log(1).find("wrong mac") != std::string::npos; })) << log(1);
    {
        // The right secret and mac, but a name length past the payload.
        cRawPeer peer(m_port);
        tKey key{};
        ASSERT_TRUE(peer.handshake(SECRET, key));
        peer.send(authed(key, 0, FRAME_PUT, putFrame("short", 60)));
        EXPECT_TRUE(peer.closed());
    }
    ASSERT_TRUE(waitFor([&] { return log(1).find("malformed frame") != std::string::npos; })) << log(1);

    EXPECT_FALSE(has(1, "injected"));
    EXPECT_FALSE(has(1, "forged"));
    EXPECT_TRUE(has(1, "kept", "K"));
    EXPECT_EQ(log(1).find(SECRET), std::string::npos);

    // A real node 2 with a wrong secret is refused; with the right one it links and gets the record.
    startNode(2, conf(2, "", "another-wrong-secret-xyz"));
    ASSERT_TRUE(waitFor([&] { return log(2).find("authentication failed") != std::string::npos; })) << log(2);
    EXPECT_FALSE(linkUp(2));
    stopNode(2);
    startNode(2, conf(2, "", "file"));
    ASSERT_TRUE(waitFor([&] { return pairUp() && has(2, "kept", "K"); })) << log(1) << log(2);
    EXPECT_EQ(log(2).find(SECRET), std::string::npos);
}
// How often text holds what.
size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Node 2's store is full (every record slot taken by records of its own):
// a record node 1 puts with replication is refused by node 2, and node 1's
// writer is answered VYT_CTX_EREFUSED while the record stays on node 1
// (refusals after the first are counted, not said). Once node 2 has room,
// the record's next put is confirmed and on node 2; the link stays up.
TEST_F(VytPair, ARecordThePartnersFullStoreCannotTakeIsRefusedToItsWriter)
{
    startNode(1, conf(1, ""));
    startNode(2, conf(2, ""));
    ASSERT_TRUE(waitFor([&] { return pairUp(); }));
    auto* header = static_cast<vyt::ctx::sCtxHeader*>(store(1).file().area());
    ASSERT_TRUE(waitFor([&] { return header->m_linkUp.load() != 0; })) << "the link does not confirm puts";
    int filled = 0;
    for (;; ++filled)
    {
        const int rc = put(2, "fill" + std::to_string(filled), "", false);
        if (rc == VYT_CTX_ENOSPC)
            break;
        ASSERT_EQ(rc, 0) << filled;
        ASSERT_LT(filled, 1 << 20);
    }
    const size_t at1 = log(1).size(), at2 = log(2).size();
    EXPECT_EQ(put(1, "refused", "R", true), VYT_CTX_EREFUSED);
    EXPECT_EQ(put(1, "second", "S", true), VYT_CTX_EREFUSED);
    EXPECT_TRUE(has(1, "refused", "R") && has(1, "second", "S")) << "refused records stay on the writer's node";
    EXPECT_FALSE(has(2, "refused") || has(2, "second"));
    EXPECT_TRUE(waitFor([&] { return log(2).find("of type 7 from the partner not stored: error 28", at2) != std::string::npos; }))
        << log(2).substr(at2);
    EXPECT_EQ(occurrences(log(1).substr(at1), "the partner could not store a record of type 7"), 1u)
        << log(1).substr(at1);

    ASSERT_EQ(store(2).remove(7, "fill0", 5, false), 0);
    EXPECT_EQ(put(1, "refused", "R2", true), 0);
    EXPECT_TRUE(has(2, "refused", "R2"));
    EXPECT_TRUE(waitFor([&] { return log(1).find("the partner stores records again (2 refused)", at1) != std::string::npos; }))
        << log(1).substr(at1);
    EXPECT_TRUE(pairUp());
    EXPECT_EQ(log(1).find(") down", at1), std::string::npos) << log(1).substr(at1);
}

// A partner that takes node 1's records and never acknowledges them (a peer
// of the test linked as node 2, beating now and then): a writer's wait runs
// out once its clock passes the limit, and it is answered
// VYT_CTX_EUNCONFIRMED; so are the writes that follow, at once, and the
// operator log says so once. The partner's acknowledgement ends the
// episode: the next write waits for it again and is confirmed. A record
// or a delete the partner refuses by name is answered VYT_CTX_EREFUSED,
// and goes to the partner again when the link comes back; a delete it
// acknowledged does not.
TEST_F(VytPair, APutWhoseConfirmationNeverComesIsAnsweredUnconfirmedOnceAnEpisode)
{
    startNode(1, conf(1, ""));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(m_dir[0] + "/run/pair.port"); }));
    cRawPeer peer(m_port);
    ASSERT_TRUE(peer.ok());
    tKey key{};
    ASSERT_TRUE(peer.handshake(SECRET, key));
    uint64_t seq = 0;
    auto say = [&](uint16_t type, const std::string& payload) { peer.send(authed(key, seq++, type, payload)); };
    auto* header = static_cast<vyt::ctx::sCtxHeader*>(store(1).file().area());
    ASSERT_TRUE(waitFor([&] { return header->m_linkUp.load() != 0; })) << log(1);

    // The writer's clock, and how often it was read: a wait has its start
    // once it read it.
    std::atomic<int64_t> now{1'000'000'000};
    std::atomic<int> clockReads{0};
    vyt::ctx::cVytCtxStore writer;
    writer.setClock([&] {
        ++clockReads;
        return now.load();
    });
    ASSERT_TRUE(writer.open(m_dir[0] + "/run/vytctx.store"));
    // A put in a thread: its result, or -2 when it was still waiting after
    // 5 s (then released by the clock, as is one the test leaves waiting).
    struct sPut
    {
        std::atomic<int> rc{-1};
        std::thread thread;
        std::atomic<int64_t>* clock = nullptr;
        ~sPut()
        {
            if (!thread.joinable())
                return;
            *clock += 10 * vyt::ctx::cVytCtxStore::kAwaitLimitNs;
            thread.join();
        }
    };
    auto startPut = [&](sPut& p, const std::string& name) {
        p.clock = &now;
        p.thread = std::thread([&p, &writer, name] {
            p.rc = writer.put(7, name.data(), static_cast<int>(name.size()), nullptr, "v", 1, true);
        });
    };
    auto result = [&](sPut& p) {
        const bool answered = waitFor([&] { return p.rc.load() != -1; }, 5000);
        if (!answered)
            now += vyt::ctx::cVytCtxStore::kAwaitLimitNs;
        p.thread.join();
        return answered ? p.rc.load() : -2;
    };
    // Node 1's frames up to its next record frame, counted as node 1 counts them.
    uint64_t records = 0;
    auto nextRecord = [&] {
        uint16_t type = 0;
        std::string payload;
        while (peer.authedFrame(type, payload))
            if (type == FRAME_PUT || type == FRAME_DEL)
            {
                ++records;
                return true;
            }
        return false;
    };
    auto ack = [&] {
        cWriter w;
        w.u64(records);
        say(FRAME_ACK, w.out());
    };
    const std::string oplog = m_dir[0] + "/log/operator.log";
    const std::string unconfirmed = "has not confirmed replicated records";

    sPut first;
    const int reads = clockReads;
    startPut(first, "late");
    ASSERT_TRUE(nextRecord());
    say(FRAME_BEAT, "");
    ASSERT_TRUE(waitFor([&] { return clockReads.load() > reads; })) << "the writer does not wait";
    EXPECT_EQ(first.rc.load(), -1) << "answered before the wait ran out";
    now += vyt::ctx::cVytCtxStore::kAwaitLimitNs;
    EXPECT_EQ(result(first), VYT_CTX_EUNCONFIRMED);
    EXPECT_TRUE(has(1, "late", "v"));
    ASSERT_TRUE(waitFor([&] { return readFile(oplog).find(unconfirmed) != std::string::npos; })) << readFile(oplog);

    // The episode: writes are answered at once, the clock unmoved, and go to the partner.
    for (const char* name : {"more1", "more2", "more3"})
    {
        sPut p;
        startPut(p, name);
        EXPECT_EQ(result(p), VYT_CTX_EUNCONFIRMED) << name;
        ASSERT_TRUE(nextRecord()) << name;
    }
    say(FRAME_BEAT, "");
    EXPECT_EQ(occurrences(readFile(oplog), unconfirmed), 1u) << readFile(oplog);

    // The partner acknowledges: the episode ends, and a write waits for the
    // partner again.
    ack();
    ASSERT_TRUE(waitFor([&] { return readFile(oplog).find("confirms replicated records again") != std::string::npos; }))
        << readFile(oplog);
    sPut confirmed;
    startPut(confirmed, "acked");
    ASSERT_TRUE(nextRecord());
    EXPECT_EQ(confirmed.rc.load(), -1) << "answered before the partner's acknowledgement";
    ack();
    EXPECT_EQ(result(confirmed), 0);

    // A record the partner names as not stored, before its acknowledgement.
    sPut refused;
    startPut(refused, "named");
    ASSERT_TRUE(nextRecord());
    cWriter r;
    r.u64(records);
    r.u32(VYT_CTX_ENOSPC);
    r.u32(7);
    r.u32(5);
    r.bytes("named", 5);
    say(FRAME_REFUSED, r.out());
    ack();
    EXPECT_EQ(result(refused), VYT_CTX_EREFUSED);
    EXPECT_TRUE(waitFor([&] { return log(1).find("the partner could not store a record of type 7") != std::string::npos; }))
        << log(1);
    EXPECT_TRUE(has(1, "named", "v"));
    EXPECT_EQ(occurrences(readFile(oplog), unconfirmed), 1u) << readFile(oplog);
    EXPECT_EQ(log(1).find(") down"), std::string::npos) << log(1);

    // Deletes: one acknowledged, one refused.
    auto startDelete = [&](sPut& p, const std::string& name) {
        p.clock = &now;
        p.thread = std::thread([&p, &writer, name] { p.rc = writer.remove(7, name.data(), static_cast<int>(name.size())); });
    };
    sPut deleted, kept;
    startDelete(deleted, "more1");
    ASSERT_TRUE(nextRecord());
    ack();
    EXPECT_EQ(result(deleted), 0);
    startDelete(kept, "more2");
    ASSERT_TRUE(nextRecord());
    cWriter d;
    d.u64(records);
    d.u32(16);
    d.u32(7);
    d.u32(5);
    d.bytes("more2", 5);
    say(FRAME_REFUSED, d.out());
    ack();
    EXPECT_EQ(result(kept), VYT_CTX_EREFUSED);
    EXPECT_FALSE(has(1, "more2")) << "deleted on this node all the same";

    // The link comes back: the resend carries the refused record and the
    // refused delete, not the acknowledged delete.
    const size_t at1 = log(1).size();
    peer.close();
    ASSERT_TRUE(waitFor([&] { return log(1).find(") down", at1) != std::string::npos; })) << log(1);
    cRawPeer again(m_port);
    ASSERT_TRUE(again.handshake(SECRET, key));
    std::set<std::string> puts, deletes;
    uint16_t type = 0;
    std::string payload;
    while ((!puts.count("named") || !deletes.count("more2")) && again.authedFrame(type, payload))
    {
        if (type != FRAME_PUT && type != FRAME_DEL)
            continue;
        cReader f(payload.data(), payload.size());
        f.u32();
        const std::string name = f.take(f.u32());
        (type == FRAME_PUT ? puts : deletes).insert(name);
    }
    EXPECT_TRUE(puts.count("named")) << "the refused record is not sent again";
    EXPECT_TRUE(deletes.count("more2")) << "the refused delete is not sent again";
    EXPECT_FALSE(deletes.count("more1")) << "an acknowledged delete is sent again";
}
} // namespace

// The acceptor of a program's own partner link finishes the handshake when
// the connector's first frame of the session came with its proof in one
// write (a loaded acceptor reads late): the handshake takes the proof alone,
// and the frame is left whole in the socket for the session.
TEST(VytPairHandshake, AFrameRightAfterTheProofStaysForTheSession)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    sPairSession session;
    std::string why;
    bool accepted = false;
    std::thread acceptor([&] { accepted = pairHandshake(fds[0], false, SECRET, 1, 2, session, why, 30000); });

    // The connector (node 2), by hand: its hello, the acceptor's answer,
    // then the proof and a session frame written together.
    tPairNonce nonceC{};
    nonceC.fill(0x5A);
    cWriter hello;
    hello.u32(PAIR_MAGIC);
    hello.u16(PAIR_VERSION);
    hello.u16(2);
    hello.u64(0);
    hello.bytes(nonceC.data(), nonceC.size());
    const std::string helloFrame = frameHeader(FRAME_HELLO, static_cast<uint32_t>(hello.out().size())) + hello.out();
    ASSERT_EQ(::send(fds[1], helloFrame.data(), helloFrame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(helloFrame.size()));
    cFrameReader reader;
    uint16_t type = 0;
    std::string header, payload;
    tMac mac{};
    while (reader.next(type, header, payload, mac) != cFrameReader::FRAME)
    {
        char buf[256];
        const ssize_t n = ::recv(fds[1], buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "the acceptor closed: " << why;
        reader.append(buf, static_cast<size_t>(n));
    }
    ASSERT_EQ(type, FRAME_HELLO_ACK);
    ASSERT_EQ(payload.size(), 4u + 2 + 2 + 8 + NONCE_LEN + MAC_LEN);
    tPairNonce nonceA{};
    std::memcpy(nonceA.data(), payload.data() + 16, NONCE_LEN);
    const sPairProofs proofs = pairProofs(SECRET, nonceC, nonceA, 2, 1);
    const std::string session1 = frameHeader(FRAME_BEAT, 3) + "abc";
    const std::string both = frameHeader(FRAME_PROOF, MAC_LEN) +
                             std::string(reinterpret_cast<const char*>(proofs.connector.data()), MAC_LEN) + session1;
    ASSERT_EQ(::send(fds[1], both.data(), both.size(), MSG_NOSIGNAL), static_cast<ssize_t>(both.size()));
    acceptor.join();

    EXPECT_TRUE(accepted) << why;
    EXPECT_EQ(session.peerNode, 2);
    EXPECT_EQ(session.recvKey, proofs.c2a);
    char rest[64] = {};
    EXPECT_EQ(::recv(fds[0], rest, sizeof rest, MSG_DONTWAIT), static_cast<ssize_t>(session1.size()));
    EXPECT_EQ(std::string(rest, session1.size()), session1);
    ::close(fds[0]);
    ::close(fds[1]);
}

namespace
{
void noteSignal(int) {}

// Whether the thread is blocked in poll or ppoll now (its current system
// call, as the kernel shows it).
bool inPoll(pid_t tid)
{
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long nr = -1;
    f >> nr;
    return nr == SYS_poll || nr == SYS_ppoll;
}
} // namespace

// A signal that interrupts the handshake's wait for the peer (one without
// SA_RESTART, as a program's timers may be) does not end the handshake.
TEST(VytPairHandshake, ASignalDuringTheWaitDoesNotEndIt)
{
    struct sigaction sa{};
    sa.sa_handler = noteSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    struct sigaction old{};
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    sPairSession session;
    std::string why;
    bool accepted = false;
    std::atomic<pid_t> tid{0};
    std::thread acceptor([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        accepted = pairHandshake(fds[0], false, SECRET, 1, 2, session, why, 30000);
    });
    // Interrupted in its wait for the hello.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((tid == 0 || !inPoll(tid)) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(inPoll(tid));
    ASSERT_EQ(::pthread_kill(acceptor.native_handle(), SIGUSR1), 0);

    tPairNonce nonceC{};
    nonceC.fill(0x3C);
    cWriter hello;
    hello.u32(PAIR_MAGIC);
    hello.u16(PAIR_VERSION);
    hello.u16(2);
    hello.u64(0);
    hello.bytes(nonceC.data(), nonceC.size());
    const std::string helloFrame = frameHeader(FRAME_HELLO, static_cast<uint32_t>(hello.out().size())) + hello.out();
    ASSERT_EQ(::send(fds[1], helloFrame.data(), helloFrame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(helloFrame.size()));
    cFrameReader reader;
    uint16_t type = 0;
    std::string header, payload;
    tMac mac{};
    while (reader.next(type, header, payload, mac) != cFrameReader::FRAME)
    {
        char buf[256];
        const ssize_t n = ::recv(fds[1], buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "the acceptor closed: " << why;
        reader.append(buf, static_cast<size_t>(n));
    }
    ASSERT_EQ(type, FRAME_HELLO_ACK);
    tPairNonce nonceA{};
    std::memcpy(nonceA.data(), payload.data() + 16, NONCE_LEN);
    const sPairProofs proofs = pairProofs(SECRET, nonceC, nonceA, 2, 1);
    // Interrupted again in its wait for the proof.
    while (!inPoll(tid) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(inPoll(tid));
    ASSERT_EQ(::pthread_kill(acceptor.native_handle(), SIGUSR1), 0);
    const std::string proof =
        frameHeader(FRAME_PROOF, MAC_LEN) + std::string(reinterpret_cast<const char*>(proofs.connector.data()), MAC_LEN);
    ASSERT_EQ(::send(fds[1], proof.data(), proof.size(), MSG_NOSIGNAL), static_cast<ssize_t>(proof.size()));
    acceptor.join();
    ::sigaction(SIGUSR1, &old, nullptr);

    EXPECT_TRUE(accepted) << why;
    EXPECT_EQ(session.recvKey, proofs.c2a);
    ::close(fds[0]);
    ::close(fds[1]);
}
