// The service provisioning checks against the service data of a temporary
// node database.
#include "CstaServiceRecords.h"
#include "CstaStoreFiles.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "DalChangeWatch.h"
#include "DalDb.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"
#include "dalOtherProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace csta_service_checks_test
{
class CstaServiceChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("csta_svc_checks");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        std::filesystem::create_directories(m_dir + "/etc");
        configure("");
        SetCstaStoreDir(m_dir);
        DAL::dalSetDbPath(m_dir + "/node.db");
    }
    void configure(const std::string& lines)
    {
        std::ofstream(m_dir + "/etc/config") << lines;
        CstaVytData::ReadAll();
    }
    static void service(const char* dn, int32_t id, const char* value, bool assigned = true)
    {
        if (assigned)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, id, id), SDAL::SDAL_OK);
        }
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, id, value), SDAL::SDAL_OK);
    }
    std::string m_dir;
};

TEST_F(CstaServiceChecks, AssignedAndActiveServices)
{
    service("4100", 162, "1");
    service("4200", 162, "4299|2|0|0"); // the record of fields: desk, status 2, type
    service("4300", 162, "1", false);   // data, but not assigned
    service("4400", 162, "4499|x|0");   // unreadable data
    sCstaServiceData data;
    EXPECT_TRUE(IsServiceActiveForDn("4100", 162));
    EXPECT_FALSE(IsServiceActiveForDn("4200", 162));
    EXPECT_FALSE(IsServiceActiveForDn("4300", 162));
    EXPECT_FALSE(IsServiceActiveForDn("4400", 162));
    EXPECT_FALSE(IsServiceActiveForDn("4999", 162));
    // Profile reads take any status.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("4200", 1, 162, 162), SDAL::SDAL_OK);
    EXPECT_TRUE(GetServiceData("4200", 162, data, true));
    EXPECT_EQ(data.m_status, 2);
    // The one-number service needs no assignment.
    EXPECT_TRUE(ONSActiveOnDn("4100"));
    EXPECT_TRUE(ONSActiveOnDn("4300"));
    EXPECT_FALSE(ONSActiveOnDn("4200"));
    EXPECT_FALSE(ONSActiveOnDn(""));
    EXPECT_FALSE(ONSActiveOnDn(nullptr));
    // The CSTA service's monitoring indicator.
    service("4100", 97, "1,1,0");
    service("4200", 97, "1,0,0");
    EXPECT_TRUE(isDeviceMonitoring("4100"));
    EXPECT_FALSE(isDeviceMonitoring("4200"));
    EXPECT_FALSE(isDeviceMonitoring("4999"));
}

// Bulk monitors may watch a device whose one-number service, read as the
// subscriber data's record of fields, is assigned and active; the record is
// handed back whole.
TEST_F(CstaServiceChecks, BulkMonitoringReadsTheOneNumberServiceRecord)
{
    const struct
    {
        const char* dn;
        const char* value;  // null: no data
        bool assigned;
        bool monitorable;
        bool ons;  // ONSActiveOnDn: active, assigned or not
    } cases[] = {
        {"4100", "4199|1|0|0", true, true, true},   {"4200", "4299|0|0|0", true, false, false},
        {"4300", "4399|1|0|0", false, false, true}, {"4400", "4499", true, true, true},
        {"4500", nullptr, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dn);
        if (c.value != nullptr)
            service(c.dn, 162, c.value, c.assigned);
        else
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(c.dn, 0, 162, 162), SDAL::SDAL_OK);
        }
        sCstaServiceData data;
        EXPECT_EQ(IsSvcIdBulkMonitorable(c.dn, data), c.monitorable);
        EXPECT_EQ(ONSActiveOnDn(c.dn), c.ons);
        if (c.monitorable)
        {
            ASSERT_EQ(data.m_record.size(), sizeof(SDAL::sOndSvcData));
            SDAL::sOndSvcData rec;
            std::memcpy(&rec, data.m_record.data(), sizeof rec);
            EXPECT_EQ(std::string(rec.m_deskNumber), std::string(c.value).substr(0, 4));
        }
    }
}

// A hunt-group pilot that is also a member of a hunt group is left to its
// own monitors: bulk monitors do not watch it, whatever its one-number
// service; a pilot alone, or a member alone, is watched.
TEST_F(CstaServiceChecks, BulkMonitoringLeavesOutAPilotThatIsAlsoAMember)
{
    const struct
    {
        const char* dn;
        bool pilot;
        bool member;
        bool monitorable;
    } cases[] = {
        {"4610", true, true, false},
        {"4620", true, false, true},
        {"4630", false, true, true},
        {"4640", false, false, true},
    };
    int32_t index = 100;
    ASSERT_EQ(MLHG::mlhgSeedGroup("4690", 1), MLHG::MLHG_OK);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dn);
        ASSERT_EQ(RSS::rssSeedSubscriber(++index, c.dn), RSS::RSS_OK);
        service(c.dn, 162, "4699|1|0|0");
        if (c.pilot)
        {
            ASSERT_EQ(MLHG::mlhgSeedGroup(c.dn, 1), MLHG::MLHG_OK);
        }
        if (c.member)
        {
            ASSERT_EQ(MLHG::mlhgSeedMember("4690", c.dn, false), MLHG::MLHG_OK);
        }
        sCstaServiceData data;
        EXPECT_EQ(IsSvcIdBulkMonitorable(c.dn, data), c.monitorable);
    }
}

// The main loop keeps the answers from one message to the next; every change
// of the data is seen at the next question, also within one message (the
// seeds commit in this process, as a feature request of ctigate does).
TEST_F(CstaServiceChecks, KeptAnswersFollowEveryChange)
{
    CstaDataStamp::refresh();
    CstaCacheServiceRecords::get_instance().keep(true);
    struct
    {
        const char* value;  // the one-number service's record, null: left as it is
        bool assign;        // assign it to 4100 first
        bool reset;         // a message ends first
        bool active;        // IsServiceActiveForDn
        bool ons;           // ONSActiveOnDn
        int32_t status;     // GetServiceData's status when read (profile base)
    } const steps[] = {
        {"1", false, false, false, true, 0},   // data, not assigned
        {nullptr, true, false, true, true, 1}, // assigned now
        {"4199|2|0|0", false, false, false, false, 2}, // inactive
        {"4199|1|0|0", false, true, true, true, 1},
        {"4199|x|0", false, false, false, false, 0},   // unreadable
        {"1", false, true, true, true, 1},
    };
    int n = 0;
    for (const auto& step : steps)
    {
        if (step.reset)
        {
            CstaDataStamp::refresh();
            CstaCacheServiceRecords::get_instance().reset();
        }
        if (step.assign)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("4100", 0, 162, 162), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("4100", 1, 162, 162), SDAL::SDAL_OK);
        }
        if (step.value != nullptr)
            service("4100", 162, step.value, false);
        // Asked twice: the second answer is the kept one.
        for (int again = 0; again < 2; ++again)
        {
            EXPECT_EQ(IsServiceActiveForDn("4100", 162), step.active) << "step " << n;
            EXPECT_EQ(ONSActiveOnDn("4100"), step.ons) << "step " << n;
            sCstaServiceData data;
            const bool read = GetServiceData("4100", 162, data, true);
            EXPECT_EQ(read, step.status != 0) << "step " << n;
            EXPECT_EQ(data.m_status, step.status != 0 ? step.status : data.m_status) << "step " << n;
            EXPECT_EQ(data.m_serviceId, read ? 162 : data.m_serviceId) << "step " << n;
        }
        ++n;
    }
    EXPECT_FALSE(IsServiceActiveForDn("4999", 162));
    EXPECT_FALSE(ONSActiveOnDn(nullptr));
    CstaCacheServiceRecords::get_instance().keep(false);
}

// Within one message (the main loop's task) a commit of any process through
// the data layer to the service data is seen at the next question, one of
// a writer outside the data layer by the next message at the latest.
TEST_F(CstaServiceChecks, KeptAnswersWithinAMessageFollowCommitsOfEveryProcess)
{
    enum eBy
    {
        HERE,
        OTHER_PROCESS,
        OUTSIDE_WRITER,
    };
    const auto write = [](eBy by, const char* value) {
        if (by == HERE)
            return SDAL::sdalSeedServiceData("4100", 162, value) == SDAL::SDAL_OK;
        if (by == OUTSIDE_WRITER)
        {
            const std::string sql =
                std::string("UPDATE sdal_service_data SET value = '") + value + "' WHERE dn = '4100' AND service_number = 162";
            return daltest::writeFromOtherProcess(DAL::dalDbPath(), sql.c_str());
        }
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            bool ok = false;
            std::thread t([&] { ok = SDAL::sdalSeedServiceData("4100", 162, value) == SDAL::SDAL_OK; });
            t.join();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    service("4100", 162, "1");
    service("4200", 162, "1");
    CstaCacheServiceRecords& cache = CstaCacheServiceRecords::get_instance();
    cache.keep(true);
    const struct
    {
        eBy by;
        const char* value;
        bool nextMessage;  // a message begins after the write
        bool active;
    } steps[] = {
        {HERE, "4199|2|0|0", false, false},
        {OTHER_PROCESS, "4199|1|0|0", false, true},
        {OTHER_PROCESS, "4199|2|0|0", false, false},
        {HERE, "4199|1|0|0", false, true},
        {OUTSIDE_WRITER, "4199|2|0|0", true, false},
        {OUTSIDE_WRITER, "4199|1|0|0", true, true},
        {OTHER_PROCESS, "4199|2|0|0", false, false},
    };
    DAL::dalTaskBegin();
    CstaDataStamp::refresh();
    cache.reset();
    EXPECT_TRUE(IsServiceActiveForDn("4100", 162));
    int n = 0;
    for (const auto& step : steps)
    {
        ASSERT_TRUE(write(step.by, step.value)) << "step " << n;
        if (step.nextMessage)
        {
            DAL::dalTaskBegin();
            CstaDataStamp::refresh();
            cache.reset();
        }
        // Asked twice: the second answer is the kept one; the other device's
        // answer is unchanged.
        for (int again = 0; again < 2; ++again)
        {
            EXPECT_EQ(IsServiceActiveForDn("4100", 162), step.active) << "step " << n;
            EXPECT_TRUE(IsServiceActiveForDn("4200", 162)) << "step " << n;
        }
        ++n;
    }
    DAL::dalTaskEnd();
    cache.keep(false);
}

// Kept, a device's services are answered from one list of its services
// (and one of its profile's): each service asked gets its own answer, and a
// service assigned after the lists were read is seen at its next question.
TEST_F(CstaServiceChecks, KeptServicesOfADeviceShareItsListsAndFollowChanges)
{
    CstaDataStamp::refresh();
    CstaCacheServiceRecords::get_instance().keep(true);
    service("4100", 162, "1");
    service("4100", 97, "1,0,0");
    service("4100", 170, "1", false);  // data, not assigned
    service("4100", 171, "1", false);  // assigned to the profile only
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("4100", 1, 171, 171), SDAL::SDAL_OK);
    service("4200", 170, "1");         // another device's assignment
    sCstaServiceData data;
    const struct
    {
        int32_t id;
        bool active;   // IsServiceActiveForDn: assigned to the device and active
        bool profile;  // GetServiceData with the profile base
    } cases[] = {{162, true, false}, {97, true, false}, {170, false, false}, {171, false, true}, {999, false, false}};
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
        {
            EXPECT_EQ(IsServiceActiveForDn("4100", c.id), c.active) << c.id << " round " << round;
            EXPECT_EQ(GetServiceData("4100", c.id, data, true), c.profile) << c.id << " round " << round;
        }
    EXPECT_TRUE(IsServiceActiveForDn("4200", 170));
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("4100", 0, 170, 170), SDAL::SDAL_OK);
    EXPECT_TRUE(IsServiceActiveForDn("4100", 170)) << "assigned while the message is handled";
    EXPECT_TRUE(IsServiceActiveForDn("4100", 162));
    EXPECT_FALSE(IsServiceActiveForDn("4100", 171));
    CstaCacheServiceRecords::get_instance().keep(false);
}

TEST_F(CstaServiceChecks, CompletionOfCallsByTheDnOrThePerOfficeSetting)
{
    service("4100", 129, "1");
    service("4200", 129, "2");
    service("4100", 128, "1");
    EXPECT_TRUE(CstaIsDeviceAssignedCCNR("4100"));
    EXPECT_FALSE(CstaIsDeviceAssignedCCNR("4200"));
    EXPECT_FALSE(CstaIsDeviceAssignedCCNR("4300"));
    EXPECT_TRUE(CstaIsDeviceAssignedCCBS("4100"));
    EXPECT_FALSE(CstaIsDeviceAssignedCCBS("4300"));
    configure("Quv/Service/CCS/CCNRFeatureAssignedPerOffice = VytTrue\n");
    EXPECT_TRUE(CstaIsDeviceAssignedCCNR("4300"));  // granted per office
    EXPECT_FALSE(CstaIsDeviceAssignedCCNR("4200")); // its own, inactive service wins
    EXPECT_FALSE(CstaIsDeviceAssignedCCBS("4300"));
}

TEST_F(CstaServiceChecks, MonitoringRightsByMode)
{
    // Supervisor 4100 may monitor silently only; 4200 may do all three but
    // its service is inactive. Agent 4300 may be monitored silently and
    // whispered to.
    service("4100", 68, "1,1,0,0");
    service("4200", 68, "2,1,1,1");
    service("4300", 69, "1,0,1,1,0");
    const struct
    {
        bool cci;
        int32_t flow;
        int32_t participation;
        bool supervisor4100;
        bool agent4300;
    } cases[] = {
        {true, 2, 0, true, true},    // receive: silent monitoring
        {true, 1, 0, false, true},   // transmit: whisper
        {true, 3, 0, false, false},  // both: barge-in
        {true, 0, 2, false, false},  // no flow direction
        {false, 0, 2, true, true},   // silent participation
        {false, 0, 1, false, false}, // any other participation: barge-in
        {false, 0, 0, false, false}, // none
    };
    for (const auto& c : cases)
    {
        sSilmRequest r;
        r.m_changeConnectionInformation = c.cci;
        r.m_flowDirection = c.flow;
        r.m_participationType = c.participation;
        EXPECT_EQ(SilmSupervisorSvcProvisionedForDN("4100", r), c.supervisor4100) << c.cci << c.flow << c.participation;
        EXPECT_FALSE(SilmSupervisorSvcProvisionedForDN("4200", r));
        EXPECT_FALSE(SilmSupervisorSvcProvisionedForDN("4300", r)); // no supervisor service
        EXPECT_EQ(SilmAgentSvcProvisionedForDN("4300", r), c.agent4300) << c.cci << c.flow << c.participation;
    }
}

// A hunt-group member may be monitored in every mode without an agent
// service of its own; the supervisor is still checked.
TEST_F(CstaServiceChecks, AHuntGroupMemberIsAlwaysAnAllowedAgent)
{
    int index = 0;
    for (const char* dn : {"4900", "4400", "4401"})
        ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("4900", 1), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("4900", "4400", false), MLHG::MLHG_OK);
    service("4100", 68, "1,1,0,0");
    for (const int32_t flow : {1, 2, 3})
    {
        sSilmRequest r;
        r.m_changeConnectionInformation = true;
        r.m_flowDirection = flow;
        EXPECT_TRUE(SilmAgentSvcProvisionedForDN("4400", r)) << flow;
        EXPECT_EQ(SilmSupervisorSvcProvisionedForDN("4100", r), flow == 2) << flow;
    }
    sSilmRequest none;
    EXPECT_TRUE(SilmAgentSvcProvisionedForDN("4400", none));
    EXPECT_FALSE(SilmAgentSvcProvisionedForDN("4401", none)) << "no member, no agent service";
}
} // namespace csta_service_checks_test
