// A node whose run directory is on a full file system: puts of context
// records fail with ENOSPC (no SIGBUS in the program) and raise the run
// directory's alarm once, the node daemon goes
// on serving what the store holds (its once-a-second sweep included), a
// program that cannot get room for its queue block cannot register and says
// why, and a daemon restarted on the full file system does not die of a
// signal.
//
// The run directory is a small tmpfs mounted in this test program's own
// mount namespace (entered before main, while the process has one thread),
// so nothing of it is seen outside and it goes when the program ends. Where
// the namespace or the mount is not allowed, the tests say so and skip.
#include "../../com/test/VytTestSupport.h"
#include "../../com/VytComNames.h"
#include "../../nm/VytNmCtl.h"
#include "VytArm.h"
#include "VytCtx.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

using namespace vyt::test;

namespace
{
// errno of entering a private mount namespace; 0 when entered.
int gNamespaceError = [] {
    if (::unshare(CLONE_NEWNS) != 0)
        return errno;
    // Mounts made here must not reach the parent namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return errno;
    return 0;
}();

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

// Bytes a file takes on its file system.
long long allocated(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
}

class VytNodeFullDisk : public cNodeFixture
{
protected:
    void SetUp() override
    {
        m_register = false;   // the run directory is mounted first
        cNodeFixture::SetUp();
        if (gNamespaceError != 0)
            GTEST_SKIP() << "no private mount namespace (" << std::strerror(gNamespaceError)
                         << "): the full file system cannot be made";
        // Room for the metadata of the store and the node's small files,
        // and some 1.5 MiB of record data: measured on a store laid out
        // here on the ordinary file system.
        const std::string probe = m_dir + "/probe";
        std::filesystem::create_directories(probe);
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setenv("VYT_RUN_DIR", probe.c_str(), 1);
            const char name[] = "probe";
            ::_exit(VytCtxPutContextNoReplication(name, 5, 7, 1, "x") == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const long long metadata = allocated(probe + "/vytctx.store");
        ASSERT_GT(metadata, 0);
        std::filesystem::remove_all(probe);
        m_size = metadata + (2 << 20);
        const std::string run = m_dir + "/run";
        std::filesystem::create_directories(run);
        const std::string options = "size=" + std::to_string(m_size) + ",mode=0700";
        if (::mount("tmpfs", run.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            GTEST_SKIP() << "tmpfs cannot be mounted (" << std::strerror(errno) << ")";
        m_mounted = run;
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
    }

    void TearDown() override
    {
        cNodeFixture::TearDown();   // the daemon and programs end first
        if (!m_mounted.empty())
            ::umount2(m_mounted.c_str(), MNT_DETACH);
    }

    void startNode(const std::string& conf)
    {
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/node.conf") << conf;
        m_daemon = spawnWithStderr({VYTNODE_PROGRAM}, "", m_dir + "/daemon.err");
    }

    pid_t spawnWithStderr(const std::vector<std::string>& argv, const std::string& name, const std::string& errFile)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0)
                ::dup2(err, STDERR_FILENO);
            if (name.empty())
                ::unsetenv("VYT_LOGICAL_NAME");
            else
                ::setenv("VYT_LOGICAL_NAME", name.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        m_children.push_back(pid);
        return pid;
    }

    // True while the daemon runs (a signal or exit is reported as its end).
    bool daemonRuns(int* status = nullptr)
    {
        int st = 0;
        if (::waitpid(m_daemon, &st, WNOHANG) == m_daemon)
        {
            if (status != nullptr)
                *status = st;
            std::erase(m_children, m_daemon);
            m_daemon = 0;
            return false;
        }
        return true;
    }

    // Fills what is left of the file system with a file of its own.
    void fillUp()
    {
        const int fd = ::open((m_mounted + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0)
        {
        }
        ::close(fd);
    }

    long long m_size = 0;
    std::string m_mounted;
    pid_t m_daemon = 0;
};

TEST_F(VytNodeFullDisk, PutsFailWithENOSPCAndTheDaemonServesWhatItHolds)
{
    startNode("node 1\nshutdown-timeout 2000\n");
    ASSERT_TRUE(waitFor([] { return vyt::com::nameHolder(vyt::nm::DAEMON_NAME) != 0; })) << readFile(m_dir + "/daemon.err");

    // A record whose audit timer the daemon's sweep runs once the disk is full.
    VytCtxContextAttr timed{};
    timed.m_flags = VYT_CTX_ATTR_TIMER;
    timed.m_timerMs = 300;
    std::snprintf(timed.m_ownerAlias, sizeof timed.m_ownerAlias, "tester");
    ASSERT_EQ(VytCtxPutContextWithAttr("timed", 5, 7, &timed, 3, "abc"), VytSuccess) << VytErrno;

    // The alarm table exists before the disk fills, as on a node whose
    // programs cleared their start-up alarms: a clear that finds nothing.
    std::string object = "run directory";
    object += '\0';
    object += "nobody";
    object += '\0';
    object += '\0';
    ASSERT_EQ(VytEvtSendEventExt(217, 16, object.c_str(), "nothing raised"), VytSuccess);
    const auto runDirAlarms = [&] {
        VytArmCursor_t cursor{};
        VytEvtAttr a{};
        int n = 0;
        for (int r = VytArmGetAlarm(217, 14, &cursor, &a); r == 0; r = VytArmGetNextAlarm(&cursor, &a))
        {
            const char* second = a.faultyObject + std::strlen(a.faultyObject) + 1;
            const char* third = second + std::strlen(second) + 1;
            n += std::string(a.faultyObject) == "run directory" && third == m_mounted ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(runDirAlarms(), 0);

    const std::string value(1024, 'v');
    int stored = 0;
    int rc = VytSuccess;
    for (; stored < 100000; ++stored)
    {
        const std::string name = "rec" + std::to_string(stored);
        rc = VytCtxPutContextWithAttr(name.data(), static_cast<int>(name.size()), 7, nullptr,
                                      static_cast<int>(value.size()), value.data());
        if (rc != VytSuccess)
            break;
    }
    ASSERT_NE(rc, VytSuccess) << "the file system never filled";
    EXPECT_EQ(VytErrno, VYT_CTX_ENOSPC);
    EXPECT_GT(stored, 500);   // some 1.5 MiB of data went in
    std::fprintf(stderr, "records stored before the file system was full: %d\n", stored);
    // The run directory without room is alarmed, once.
    EXPECT_EQ(runDirAlarms(), 1);
    EXPECT_NE(VytCtxPutContextWithAttr("more", 4, 7, nullptr, static_cast<int>(value.size()), value.data()),
              VytSuccess);
    EXPECT_EQ(runDirAlarms(), 1);

    // What is held is served; the sweep runs (the audit timer comes).
    const sReceived expiry = receiveFor(10000, VYT_MSG_CTX_TM_NOTIFY_TIMER);
    EXPECT_EQ(expiry.rc, VytSuccess) << "no audit timer from the daemon";
    EXPECT_TRUE(daemonRuns());
    char buffer[2048];
    void* data = buffer;
    int length = sizeof buffer;
    EXPECT_EQ(VytCtxGetContext("rec0", 4, 7, &length, &data), VytSuccess);
    EXPECT_EQ(length, 1024);
    // Room freed is used again without asking the file system.
    ASSERT_EQ(VytCtxDeleteContext("rec1", 4, 7), VytSuccess);
    EXPECT_EQ(VytCtxPutContextWithAttr("again", 5, 7, nullptr, static_cast<int>(value.size()), value.data()),
              VytSuccess);
    // The file system still has no room: the alarm stays.
    EXPECT_EQ(runDirAlarms(), 1);

    // A program that gets no room for its queue block cannot register and says why.
    fillUp();
    const std::string errFile = m_dir + "/peer.err";
    const pid_t peer = spawnWithStderr({VYT_TEST_PEER, "echo", "latecomer", "tester"}, "latecomer", errFile);
    int status = 0;
    ASSERT_EQ(::waitpid(peer, &status, 0), peer);
    std::erase(m_children, peer);
    EXPECT_TRUE(WIFEXITED(status)) << "the program died of signal " << WTERMSIG(status);
    EXPECT_NE(readFile(errFile).find("No space left on device"), std::string::npos) << readFile(errFile);

    // Another sweep on the full disk (the new value takes freed room), then
    // a restart on it.
    ASSERT_EQ(VytCtxDeleteContext("rec2", 4, 7), VytSuccess);
    EXPECT_EQ(VytCtxPutContextWithAttr("timed", 5, 7, &timed, 3, "abd"), VytSuccess) << VytErrno;
    EXPECT_EQ(receiveFor(10000, VYT_MSG_CTX_TM_NOTIFY_TIMER).rc, VytSuccess);
    ASSERT_TRUE(daemonRuns());
    ::kill(m_daemon, SIGKILL);
    ::waitpid(m_daemon, nullptr, 0);
    std::erase(m_children, m_daemon);
    startNode("node 1\nshutdown-timeout 2000\n");
    ASSERT_TRUE(waitFor([&] { return vyt::com::nameHolder(vyt::nm::DAEMON_NAME) != 0 || !daemonRuns(&status); }))
        << readFile(m_dir + "/daemon.err");
    if (m_daemon == 0)
        EXPECT_FALSE(WIFSIGNALED(status)) << "the restarted daemon died of signal " << WTERMSIG(status);
    else
    {
        ASSERT_EQ(VytCtxDeleteContext("rec3", 4, 7), VytSuccess);
        EXPECT_EQ(VytCtxPutContextWithAttr("timed", 5, 7, &timed, 3, "abe"), VytSuccess) << VytErrno;
        EXPECT_EQ(receiveFor(10000, VYT_MSG_CTX_TM_NOTIFY_TIMER).rc, VytSuccess);
        EXPECT_TRUE(daemonRuns(&status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    EXPECT_EQ(VytCtxGetContext("rec0", 4, 7, &length, &data), VytSuccess);
}
} // namespace
