// Events and the active-alarm table: raise and clear as the callers pair
// them, refresh of an active alarm, the walk with VytArmGetAlarm/
// VytArmGetNextAlarm, an alarm raised in another process, the operator-log
// lines, refused formats and the full table.
#include "VytArm.h"
#include "VytEvt.h"
#include "VytRunDirSuite.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string object(const std::string& a, const std::string& b, const std::string& c)
{
    std::string o = a;
    o += '\0';
    o += b;
    o += '\0';
    o += c;
    o += '\0';
    return o;
}

class ArmTest : public vyttest::cRunDirSuite<ArmTest>
{
public:
    static constexpr const char* kDirPrefix = "vytarm.";

protected:
    // The operator log of the alarms goes to the same directory.
    static void SetUpTestSuite()
    {
        cRunDirSuite::SetUpTestSuite();
        s_dir = s_suiteDir;
        ::setenv("VYT_LOG_DIR", s_suiteDir.c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", "XdmRegistrar1", 1);
    }
    static std::vector<VytEvtAttr> active(int set, int number)
    {
        std::vector<VytEvtAttr> out;
        VytArmCursor_t cur{};
        VytEvtAttr a{};
        for (int rc = VytArmGetAlarm(set, number, &cur, &a); rc == 0; rc = VytArmGetNextAlarm(&cur, &a))
        {
            out.push_back(a);
            if (out.size() > 1000)
                break;
        }
        return out;
    }
    static inline std::string s_dir;
};

TEST_F(ArmTest, LossOfCommunicationIsRaisedRefreshedAndCleared)
{
    const std::string ep1 = object("SIP-EP", "ep1", "10-1-2-3");
    const std::string ep2 = object("SIP-EP", "ep2", "10-1-2-4");
    ASSERT_EQ(VytEvtSendEventExt(217, 2, ep1.data(), "Loss of communication %s %s", "ep1", "10.1.2.3"), 0);
    ASSERT_EQ(VytEvtSendEventExt(217, 2, ep1.data(), "Loss of communication again"), 0);
    ASSERT_EQ(VytEvtSendEventExt(217, 2, ep2.data(), "Loss of communication"), 0);
    auto alarms = active(217, 2);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_LT(alarms[0].logId, alarms[1].logId);
    EXPECT_EQ(alarms[0].severity, VYT_EVT_SEVERITY_ACTIVE);
    EXPECT_NE(std::strstr(alarms[0].originatingProcess, "XdmRegistrar"), nullptr);
    EXPECT_STREQ(alarms[0].faultyObject, "SIP-EP");
    EXPECT_STREQ(alarms[0].faultyObject + 7, "ep1");
    EXPECT_STREQ(alarms[0].faultyObject + 11, "10-1-2-3");
    EXPECT_STREQ(alarms[0].text, "Loss of communication again");

    // Clearing ep1 leaves ep2; a clear that matches nothing changes nothing.
    ASSERT_EQ(VytEvtSendEventExt(217, 4, ep1.data(), "Communication reestablished"), 0);
    ASSERT_EQ(VytEvtSendEventExt(217, 4, object("SIP-EP", "ep9", "x").data(), "Communication reestablished"), 0);
    alarms = active(217, 2);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_STREQ(alarms[0].faultyObject + 7, "ep2");
    ASSERT_EQ(VytEvtSendEventExt(217, 4, ep2.data(), "Communication reestablished"), 0);
    EXPECT_TRUE(active(217, 2).empty());
    // The clear event itself is not an alarm.
    EXPECT_TRUE(active(217, 4).empty());
}

TEST_F(ArmTest, StartUpEventClearsTheProcessAlarmsAndWildcardClears)
{
    const std::string proc = object("SW:host", "CTIGATE", "ctigate11");
    ASSERT_EQ(VytEvtSendEventExt(217, 5, proc.data(), "Process completely initialized and active"), 0);
    ASSERT_EQ(VytEvtSendEventExt(217, 8, proc.data(), "Process terminating abnormally"), 0);
    EXPECT_EQ(active(217, 8).size(), 1u);
    EXPECT_EQ(active(217, 0).size(), 1u);  // any number of the set
    ASSERT_EQ(VytEvtSendEventExt(217, 5, proc.data(), "CTIGATE is active."), 0);
    EXPECT_TRUE(active(217, 8).empty());

    ASSERT_EQ(VytEvtSendEventExt(230, 4, object("Link:sm1", "CCA_ID", "peer").data(), "CCA-ID[%s]", "abc"), 0);
    ASSERT_EQ(active(230, 4).size(), 1u);
    EXPECT_STREQ(active(230, 4)[0].text, "CCA-ID[abc]");
    ASSERT_EQ(VytEvtSendEventExt(230, 5, object("Link:sm1", "CCA_ID", "*").data(), "CCA-ID[%s]", "abc"), 0);
    EXPECT_TRUE(active(230, 4).empty());
}

TEST_F(ArmTest, AlarmRaisedInAnotherProcessIsListedAndLogged)
{
    const std::string obj = object("Internal Resource Manager", "bwguard", "");
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(VytEvtSendEventExt(217, 17, obj.data(), "Message queue fill level of %s above high threshold of %s",
                                   "95", "90"));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto alarms = active(217, 17);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_STREQ(alarms[0].text, "Message queue fill level of 95 above high threshold of 90");
    ASSERT_EQ(VytEvtSendEventExt(217, 20, obj.data(), "below"), 0);
    EXPECT_TRUE(active(217, 17).empty());

    std::ifstream in(s_dir + "/operator.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Alarm raised 217-17 object=Internal Resource Manager/bwguard/"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("Alarm cleared 217-20 (1 active alarm closed)"), std::string::npos);
    EXPECT_NE(text.str().find("fac=28 sev=5"), std::string::npos);
}

TEST_F(ArmTest, RefusedArgumentsAndFullTable)
{
    const std::string obj = object("a", "b", "c");
    EXPECT_EQ(VytEvtSendEventExt(217, 2, nullptr, "x"), 1);
    EXPECT_EQ(VytErrno, VYT_EINVAL);
    EXPECT_EQ(VytEvtSendEventExt(217, 2, obj.data(), nullptr), 1);
    int written = 0;
    EXPECT_EQ(VytEvtSendEventExt(217, 2, obj.data(), "count%n", &written), 1);
    EXPECT_EQ(VytErrno, VYT_EINVAL);
    EXPECT_EQ(written, 0);
    VytArmCursor_t cur{};
    EXPECT_EQ(VytArmGetAlarm(217, 2, &cur, nullptr), 1);
    VytEvtAttr a{};
    EXPECT_EQ(VytArmGetAlarm(999, 1, &cur, &a), 1);
    EXPECT_EQ(VytErrno, VYT_ENOENT);

    // Over-long parts are cut to 63 characters.
    const std::string longPart(100, 'p');
    ASSERT_EQ(VytEvtSendEventExt(236, 14, object(longPart, "x", "y").data(), "bypass"), 0);
    ASSERT_EQ(active(236, 14).size(), 1u);
    EXPECT_EQ(std::strlen(active(236, 14)[0].faultyObject), 63u);
    // The parts after a cut one stay whole and in their places.
    EXPECT_STREQ(active(236, 14)[0].faultyObject + 64, "x");
    EXPECT_STREQ(active(236, 14)[0].faultyObject + 66, "y");

    for (int i = 0;; ++i)
    {
        ASSERT_LT(i, VYT_ARM_MAX_ALARMS + 1);
        const std::string o = object("Function:TTUD", std::to_string(i), "");
        if (VytEvtSendEventExt(217, 14, o.data(), "Function unavailable") != 0)
        {
            EXPECT_EQ(VytErrno, VYT_EQFULL);
            break;
        }
    }
    // Plain events still go through, and clears make room again.
    EXPECT_EQ(VytEvtSendEventExt(217, 9, obj.data(), "Certificate mismatch"), 0);
    ASSERT_EQ(VytEvtSendEventExt(217, 16, object("Function:TTUD", "0", "").data(), "Function available"), 0);
    EXPECT_EQ(VytEvtSendEventExt(217, 2, obj.data(), "fits again"), 0);
}
} // namespace
