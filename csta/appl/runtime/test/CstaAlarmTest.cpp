// The process alarm: raised under the process's faulty object (host,
// alias, logical name) and cleared by the clear event.
#include "CstaAlarm.h"
#include "CstaControl.h"
#include "OpLog.h"
#include "VytArm.h"
#include "VytTestDirs.h"

#include <fstream>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int activeAlarms(const char* alias)
{
    VytArmCursor_t cur{};
    VytEvtAttr a{};
    int n = 0;
    for (int rc = VytArmGetAlarm(CSTA_ALARM_EVENT_SET, CSTA_ALARM_RAISE, &cur, &a); rc == 0;
         rc = VytArmGetNextAlarm(&cur, &a))
    {
        const char* second = a.faultyObject + std::strlen(a.faultyObject) + 1;
        n += std::strcmp(second, alias) == 0 && std::strncmp(a.faultyObject, "SW:", 3) == 0 ? 1 : 0;
    }
    return n;
}

// Lines of the operator log that hold needle.
int logLines(const std::string& needle)
{
    std::ifstream in(OpLogFilePath());
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
}
} // namespace

TEST(CstaAlarm, ARaisedAlarmNamesTheProcessAndTheClearEndsIt)
{
    const std::string dir = vyttest::makeTempDirForProcess("csta_alarm");
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    ::unsetenv("VYT_RUN_DIR");
    ::unsetenv("VYT_LOG_DIR");
    const std::string alias = cstaControl.m_alias;
    cstaControl.m_alias = "ctigate_T7";
    CstaRaiseAlarm("Failed to register with VYT Comm. Manager. Exiting...");
    EXPECT_EQ(activeAlarms("ctigate_T7"), 1);
    // Raising again first clears: still one.
    CstaRaiseAlarm("Process failed to report ready with VYT Node Manager");
    EXPECT_EQ(activeAlarms("ctigate_T7"), 1);
    CstaClearAlarm("CTIGATE is active.");
    EXPECT_EQ(activeAlarms("ctigate_T7"), 0);
    cstaControl.m_alias = alias;
}

// An event of a connection (its application up, then down) is one
// operator-log line each, the event service's: a connection's open and
// close, not four lines.
TEST(CstaAlarm, AnApplicationsEventIsOneOperatorLogLine)
{
    const std::string dir = vyttest::makeTempDirForProcess("csta_event");
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    ::unsetenv("VYT_RUN_DIR");
    ::unsetenv("VYT_LOG_DIR");
    CstaSendEvent(32, "SERVER:CSTA_App", "reg-7", "CSTA Application Connection State is Up");
    CstaSendEvent(33, "SERVER:CSTA_App", "reg-7", "CSTA Application Connection State is Down");
    EXPECT_EQ(logLines("217-32"), 1);
    EXPECT_EQ(logLines("217-33"), 1);
    EXPECT_EQ(logLines("CSTA Application Connection State is Up"), 1);
    EXPECT_EQ(logLines("CSTA Application Connection State is Down"), 1);
}
