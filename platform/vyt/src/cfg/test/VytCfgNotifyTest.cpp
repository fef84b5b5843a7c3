// Change notices across processes: `vytcfg set` reaches a listener registered
// for "Quv/Sip/*" with message 0x90000 carrying the key, and not a listener
// registered for "Quv/Xdm/*"; `vytcfg get` and `list` read what `set` wrote.
#include "CfgTestEnv.h"
#include "VytCfg.h"
#include "VytCom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef VYTCFG_PATH
#error VYTCFG_PATH must name the vytcfg program
#endif

namespace
{
// Exit codes of a listener child.
constexpr int kGotNotice = 10;
constexpr int kGotNothing = 11;
constexpr int kWrongMessage = 12;
constexpr int kSetupFailed = 13;

// Child: registers as `name` for `pattern`, says so through the pipe, then
// waits up to waitMs for one message.
[[noreturn]] void runListener(const char* name, const char* regName, const char* pattern,
                              const char* expectedKey, int readyFd, int waitMs)
{
    ::setenv("VYT_LOGICAL_NAME", name, 1);
    VytComRegInfo_t reg{};
    if (VytComRegister(2, &reg) != VytSuccess || VytCfgBeginRegister() != VytSuccess
        || VytCfgInsertRegister(regName, pattern) != VytSuccess || VytCfgEndRegister() != VytSuccess)
        ::_exit(kSetupFailed);
    // Sent only after the registration is in place, so a set the parent runs after reading this
    // byte finds the entry.
    const char ready = 'r';
    if (::write(readyFd, &ready, 1) != 1)
        ::_exit(kSetupFailed);
    ::close(readyFd);
    VytComMsg_t msg{};
    msg.data = nullptr;   // the platform allocates
    // VYT_EINTR is taken as the wait running out without a message; another error counts as a
    // failed setup.
    if (VytComReceiveMessage(&msg, nullptr, VYT_COM_WAIT, waitMs, 0) != VytSuccess)
        ::_exit(___VytErrno == VYT_EINTR ? kGotNothing : kSetupFailed);
    // The length includes the terminating zero: 17 for the 16 characters of "Quv/Sip/Timer_T1". It
    // is compared before memcmp, which therefore reads no further than the expected key.
    const bool right = msg.type == VYT_CFG_CHANGE_MSG
                       && msg.length == static_cast<int32_t>(std::strlen(expectedKey) + 1)
                       && std::memcmp(msg.data, expectedKey, msg.length) == 0;
    // The child leaves through _exit because it is a fork of the test program: a normal exit would
    // run that program's exit handlers and flush its copied output buffers.
    std::free(msg.data);
    ::_exit(right ? kGotNotice : kWrongMessage);
}

// Returns the child's pid once it has registered, or -1 if it could not start or register. Without
// regName the child registers under its own name.
pid_t startListener(const char* name, const char* pattern, const char* expectedKey, int waitMs,
                    const char* regName = nullptr)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(fds[0]);
        // Does not return, so the child never runs the parent's code below.
        runListener(name, regName != nullptr ? regName : name, pattern, expectedKey, fds[1], waitMs);
    }
    ::close(fds[1]);
    char ready = 0;
    // The parent has closed its own write end, so a child that dies before it is ready gives end
    // of file here instead of a read that blocks forever. A failed fork ends the same way.
    const bool ok = ::read(fds[0], &ready, 1) == 1;
    ::close(fds[0]);
    return ok ? pid : -1;
}

// Blocks until the child ends, and reaps it, so it works once per pid. A child killed by a signal
// gives -1.
int exitCodeOf(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs vytcfg with arguments; returns its exit code and its standard output.
int runVytcfg(const std::string& args, std::string* out)
{
    // The command goes through the shell, so arguments with blanks or line breaks need their own
    // quotes. Error output is dropped and cannot mix into what the tests compare.
    const std::string command = std::string(VYTCFG_PATH) + " " + args + " 2>/dev/null";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr)
        return -1;
    std::array<char, 256> buf{};
    out->clear();
    // A line longer than 255 characters arrives in pieces, which are joined again here.
    while (std::fgets(buf.data(), buf.size(), p) != nullptr)
        *out += buf.data();
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VytCfgNotify, SetReachesTheWildcardListenerOnly)
{
    const std::string dir = cfgtest::freshNode();
    cfgtest::writeFile(dir + "/config", "# test node\nQuv/Sip/Timer_T1 = 500\n");
    const char* key = "Quv/Sip/Timer_T1";
    const pid_t sip = startListener("uagate11", "Quv/Sip/*", key, 10000);
    // This listener is expected to wait its full time, so its limit is short, but it must still be
    // waiting when the set runs.
    const pid_t xdm = startListener("provd1", "Quv/Xdm/*", key, 1500);
    ASSERT_GT(sip, 0);
    ASSERT_GT(xdm, 0);

    std::string out;
    EXPECT_EQ(runVytcfg(std::string("set ") + key + " 750", &out), 0);
    EXPECT_NE(out.find("1 listener notified"), std::string::npos) << out;
    EXPECT_EQ(exitCodeOf(sip), kGotNotice);
    EXPECT_EQ(exitCodeOf(xdm), kGotNothing);

    EXPECT_EQ(runVytcfg(std::string("get ") + key, &out), 0);
    EXPECT_EQ(out, "750\n");
    // The value is replaced in its line and the comment above it stays.
    EXPECT_EQ(cfgtest::readFile(dir + "/config"), "# test node\nQuv/Sip/Timer_T1 = 750\n");
}

TEST(VytCfgNotify, ARegistrationUnderABackupAliasReachesBothMembers)
{
    const std::string dir = cfgtest::freshNode();
    cfgtest::writeFile(dir + "/config", "wiB/CSTA/ListenerPortNumber = 1040\n");
    ::mkdir((dir + "/run").c_str(), 0750);
    // ctigate13 is a member of the alias too, but no process is started for it, and the count
    // expected below is 2.
    cfgtest::writeFile(dir + "/run/aliases",
                       "alias ctigate_G1 backup ctigate11@1:4:1 ctigate12@1:4:2 ctigate13@1:1:0\n");
    const char* key = "wiB/CSTA/ListenerPortNumber";
    // Both children register the same pattern under the alias, not under their own names. The
    // second finds the entry present and succeeds, so one entry has to reach two processes.
    const pid_t primary = startListener("ctigate11", "wiB/CSTA/*", key, 10000, "ctigate_G1");
    const pid_t standby = startListener("ctigate12", "wiB/CSTA/*", key, 10000, "ctigate_G1");
    ASSERT_GT(primary, 0);
    ASSERT_GT(standby, 0);
    std::string out;
    EXPECT_EQ(runVytcfg(std::string("set ") + key + " 1041", &out), 0);
    EXPECT_NE(out.find("2 listeners notified"), std::string::npos) << out;
    EXPECT_EQ(exitCodeOf(primary), kGotNotice);
    EXPECT_EQ(exitCodeOf(standby), kGotNotice);
}

TEST(VytCfgNotify, ToolReportsBadInputAndKeepsTheFile)
{
    const std::string dir = cfgtest::freshNode();
    std::string out;
    // A set does not create a missing store file; it fails with 1, as do a missing key and a
    // refused value. Wrong usage gives 2.
    EXPECT_EQ(runVytcfg("set Quv/Sip/Timer_T1 1", &out), 1);   // no store file
    EXPECT_EQ(runVytcfg("list", &out), 1);
    cfgtest::writeFile(dir + "/config", "b = 2\na = 1\nbroken line\n");
    EXPECT_EQ(runVytcfg("list", &out), 0);
    // The list is sorted by key and leaves out the broken line.
    EXPECT_EQ(out, "a = 1\nb = 2\n");
    EXPECT_EQ(runVytcfg("get missing", &out), 1);
    EXPECT_EQ(runVytcfg("set a 'two\nlines'", &out), 1);
    EXPECT_EQ(runVytcfg("set a", &out), 2);
    EXPECT_EQ(runVytcfg("frobnicate", &out), 2);
    // The unsorted order and the broken line are still there, so none of the refused calls rewrote
    // the file.
    EXPECT_EQ(cfgtest::readFile(dir + "/config"), "b = 2\na = 1\nbroken line\n");
    // A registered listener whose process is gone does not fail the set.
    ASSERT_EQ(VytCfgInsertRegister("gone1", "a"), VytSuccess);
    EXPECT_EQ(runVytcfg("set a 3", &out), 0);
    // The entry for "gone1" matches the key, but only listeners that were reached are counted.
    EXPECT_NE(out.find("0 listeners notified"), std::string::npos) << out;
}
} // namespace
