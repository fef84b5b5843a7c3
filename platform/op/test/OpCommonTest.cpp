// Common helpers: time functions, operation mode, alarm preparation, and the
// crash-signal line of sighdl_init (in a child process).
#include "OpAlarm.h"
#include "OpCommon.h"
#include "OpOperationMode.h"
#include "OpRtt.h"
#include "OpTestEnv.h"
#include "OpTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
volatile sig_atomic_t g_ownHandlerRan = 0;
void ownHandler(int) { g_ownHandlerRan = 1; }

TEST(OpTime, ClocksAndCalendarText)
{
    const hrtime_t a = gethrtime();
    const hrtime_t b = gethrtime();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
    std::uint32_t out = 0;
    const std::uint32_t now = wibTime(&out);
    EXPECT_EQ(now, out);
    EXPECT_GT(now, 1600000000u);
    struct timeval tv{};
    EXPECT_EQ(wibGettimeofday(&tv), 0);
    EXPECT_EQ(wibGettimeofday(nullptr), -1);
    const char* text = wibCtime(std::time_t(0));
    ASSERT_GT(std::strlen(text), 20u);
    EXPECT_EQ(text[std::strlen(text) - 1], '\n');
    EXPECT_STREQ(wibCtime(static_cast<const std::time_t*>(nullptr)), "?\n");
}

TEST(OpOperationMode, NormalDuplexOperation)
{
    const std::string dir = optest::freshNodeDir();
    int m1 = 9, m2 = 9;
    EXPECT_EQ(GetOperationMode(&m1, &m2), 0);
    EXPECT_LE(m1, 3);
    struct
    {
        int function;
        bool answer;
        int status;
    } cases[] = {{0, true, 0},  {5, true, 0},  {16, false, 0}, {17, false, 0},
                 {26, false, 0}, {28, false, 0}, {99, false, 1}};
    for (const auto& c : cases)
    {
        int status = -1;
        EXPECT_EQ(CheckOperationMode(c.function, &status), c.answer) << c.function;
        EXPECT_EQ(status, c.status) << c.function;
    }
    EXPECT_FALSE(isClusterConfSimplex());
    optest::writeFile(dir + "/config", "Quv/Main/Cluster = VytFalse\n");
    EXPECT_TRUE(isClusterConfSimplex());
    EXPECT_EQ(WiBOldSwVersion, 16);
}

TEST(OpOperationMode, ConfigurationNamesTheSpecialModes)
{
    const std::string dir = optest::freshNodeDir();
    struct
    {
        const char* config;
        bool newCallsNormal;  // function 5
        bool suppressTimers;  // function 28
    } cases[] = {
        {"", true, false},
        {"Quv/Main/SwitchOverOperation = VytTrue\n", false, false},
        {"Quv/Main/SwitchOverOperation = no\n", true, false},
        {"Quv/Main/SuppressSessionTimer = VytTrue\n", true, true},
        {"Quv/Main/SuppressSessionTimer = VytFalse\n", true, false},
    };
    for (const auto& c : cases)
    {
        optest::writeFile(dir + "/config", c.config);
        int status = -1;
        EXPECT_EQ(CheckOperationMode(5, &status), c.newCallsNormal) << c.config;
        EXPECT_EQ(status, 0) << c.config;
        status = -1;
        EXPECT_EQ(CheckOperationMode(28, &status), c.suppressTimers) << c.config;
        EXPECT_EQ(status, 0) << c.config;
    }
}

TEST(OpOperationMode, EachSpecialModeAnswersItsFunction)
{
    const std::string dir = optest::freshNodeDir();
    struct
    {
        const char* key;
        int function;
        bool answerOn;   // with the key on; status 0
        bool answerOff;  // without it
    } cases[] = {
        {"Quv/Main/ProvisioningLocked", 0, false, true},
        {"Quv/Main/MarkRegistrations", 16, true, false},
        {"Quv/Main/UpgradeDataSync", 17, true, false},
        {"Quv/Main/ShuttingDown", 19, true, false},
        {"Quv/Main/SplitBrainOperation", 26, true, false},
    };
    for (const auto& c : cases)
    {
        optest::writeFile(dir + "/config", std::string(c.key) + " = VytTrue\n");
        int status = -1;
        EXPECT_EQ(CheckOperationMode(c.function, &status), c.answerOn) << c.key;
        EXPECT_EQ(status, 0) << c.key;
        // Another function is not moved by this key.
        EXPECT_TRUE(CheckOperationMode(c.function == 0 ? 5 : 0, &status)) << c.key;
        optest::writeFile(dir + "/config", std::string(c.key) + " = NO\n");
        EXPECT_EQ(CheckOperationMode(c.function, &status), c.answerOff) << c.key;
        EXPECT_EQ(status, 0) << c.key;
    }
}

TEST(OpAlarm, FillsObjectArgumentsAndTextCutToTheirBuffers)
{
    char a1[QUV_ALARM_ARG_SIZE], a2[QUV_ALARM_ARG_SIZE], a3[QUV_ALARM_ARG_SIZE];
    char object[QUV_ALARM_OBJECT_SIZE], text[QUV_ALARM_TEXT_SIZE];
    const std::string longPart(200, 'n');
    ASSERT_NE(QuvAlarmEventProcessArgs("SIP-EP", longPart.c_str(), nullptr, a1, a2, a3, object, text,
                                       "Loss of communication", 217),
              0);
    EXPECT_STREQ(object, "SIP-EP");
    EXPECT_EQ(std::strlen(object + 7), QUV_ALARM_PART_MAX - 1);
    EXPECT_STREQ(object + 7 + QUV_ALARM_PART_MAX, "");
    EXPECT_STREQ(a1, "SIP-EP");
    EXPECT_EQ(std::strlen(a2), QUV_ALARM_ARG_SIZE - 1);
    EXPECT_STREQ(a3, "");
    EXPECT_STREQ(text, "Loss of communication");
    EXPECT_EQ(QuvAlarmEventProcessArgs("a", "b", "c", a1, a2, a3, object, text, nullptr, 217), 0);
    EXPECT_EQ(QuvAlarmEventProcessArgs("a", "b", "c", a1, a2, a3, nullptr, text, "t", 217), 0);
}

TEST(OpSignals, OwnSignalsSurviveCrashSignalIsTracedAndTheProcessStillDies)
{
    const std::string dir = optest::freshNodeDir();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        OpRttInit(-1, "crasher");
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, SIGUSR1);
        sigaddset(&own, SIGUSR2);
        ::signal(SIGUSR2, ownHandler);   // installed before: kept
        if (sighdl_init(own) != 0)
            ::_exit(3);
        ::raise(SIGUSR1);   // the program's own signal: caught, not fatal
        ::raise(SIGUSR2);
        if (g_ownHandlerRan != 1)
            ::_exit(5);
        ::raise(SIGPIPE);   // ignored
        ::raise(SIGSEGV);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto lines = optest::readLines(dir + "/log/crasher.trc");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "process terminated by signal " + std::to_string(SIGSEGV));
}
} // namespace
