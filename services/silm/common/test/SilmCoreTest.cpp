// The plug-in entry's models and parameter, the settings (with a reader of
// the test's own, and the default reader over the data-access library's
// stored texts), the names and the trace lines.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DalDb.h"
#include "SdalSvcData.h"
#include "SilmException.h"
#include "SilmFakeReader.h"
#include "silmagPlainLines.h"
#include "SilmNames.h"
#include "SilmSettings.h"
#include "SilmTestCall.h"
#include "SilmTrace.h"
#include "SilmTraceFile.h"
#include "UceTrace.h"
#include "UceParameterManagement.h"
#include "VytTestDirs.h"

using namespace silmService;

namespace
{
struct sModelRow
{
    uceModelID_t id;
    const char* name;
    int side;
    int type;
};
constexpr sModelRow kModels[] = {
    {223, "Silmb", 0, 0},     {244, "SilmC_API_BI", 0, 0}, {226, "SILM-BI", 0, 2}, {225, "SILM-CO", 0, 2},
    {222, "SILM-OD", 0, 0},   {69, "SILMAGENT", 3, 0},     {197, "SILM-A", 1, 0},  {198, "SILM-B", 2, 0},
    {68, "SILMSUP", 0, 0},
};
}  // namespace

using SilmEntryTest = SilmCallTest;

// Model 224 was taken before the entry ran: the nine others are registered
// with their identities and the service host, the taker keeps 224.
TEST_F(SilmEntryTest, RegistersNineModelsWhenOneIdIsTaken)
{
    for (const sModelRow& row : kModels) {
        SCOPED_TRACE(row.name);
        UceAbstractModel* model = nullptr;
        ASSERT_EQ(host()->get_service_instance(row.id, model), 0);
        auto* silm = dynamic_cast<cSilmSvcModel*>(model);
        ASSERT_NE(silm, nullptr);
        EXPECT_STREQ(silm->get_service_name(), row.name);
        EXPECT_EQ(silm->get_svc_start_side(), row.side);
        EXPECT_EQ(silm->get_service_type(), row.type);
        EXPECT_EQ(silm->get_model_prio(), 350);
        EXPECT_EQ(silm->getmyFSptr(), host());
    }
    UceAbstractModel* whisper = nullptr;
    ASSERT_EQ(host()->get_service_instance(224, whisper), 0);
    EXPECT_EQ(whisper, s_squatter);
}

// The API conference's model: 244 at priority 350 by default; the form
// with id and priority keeps both.
TEST(SilmApiConferenceModelTest, TakesTheIdAndPriorityItIsGiven)
{
    const SilmApiCSvcModel plain;
    EXPECT_EQ(plain.get_model_id(), SILMC_API_BI_model_id);
    EXPECT_EQ(plain.get_model_prio(), 350);
    const SilmApiCSvcModel given(SILMC_API_BI_model_id, 120);
    EXPECT_EQ(given.get_model_id(), SILMC_API_BI_model_id);
    EXPECT_EQ(given.get_model_prio(), 120);
    SilmApiCSvcModel named(201, 350);
    EXPECT_EQ(named.get_model_id(), 201);
    EXPECT_STREQ(named.get_service_name(), "SilmC_API_BI");
}

TEST_F(SilmEntryTest, RegistersTheInactivityThresholdWithItsDefault)
{
    ASSERT_NE(UceParameterManagement, nullptr);
    int32_t minutes = 0;
    ASSERT_TRUE(UceParameterManagement->getParameterIntegerValue("Quv/Irm/InactivityThreshold", minutes));
    EXPECT_EQ(minutes, 360);
    EXPECT_EQ(SilmSettings::SilmGetIrmInactivityPeriod(), 360 * 60000 / 2);
}

TEST_F(SilmEntryTest, InactivityPeriodIsHalfTheThresholdWithinBounds)
{
    uint32_t index = 0;
    ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("Quv/Irm/InactivityThreshold", index));
    const struct
    {
        int32_t minutes;
        int32_t period;
    } cases[] = {{0, 1800000}, {59, 1800000}, {60, 1800000}, {61, 1830000}, {1140, 34200000}, {1141, 43200000}};
    for (const auto& c : cases) {
        UceParameterManagement->setParameterIntegerValue(index, c.minutes);
        EXPECT_EQ(SilmSettings::SilmGetIrmInactivityPeriod(), c.period) << c.minutes;
    }
    UceParameterManagement->setParameterIntegerValue(index, 360);
}

TEST_F(SilmEntryTest, WhisperShellAnswersByDistributor)
{
    SilmWhisperSvcModel whisper;
    EXPECT_EQ(whisper.initiate(d()), 0);
    EXPECT_EQ(whisper.initiate(nullptr), 3);
    EXPECT_EQ(whisper.terminate(nullptr), 0);
    EXPECT_EQ(whisper.handle_preprocess(1, EvUCESetupCommon, nullptr), 0);
}

// The whisper service only gives the feature its service id: started,
// observing, processing and stopped on a call it raises nothing, writes
// nothing, opens no service context and leaves the call's marks alone.
TEST_F(SilmEntryTest, WhisperServiceNeverChangesTheCall)
{
    SilmWhisperSvcModel whisper;
    EXPECT_EQ(whisper.get_model_id(), 224);
    EXPECT_EQ(whisper.get_model_prio(), 350);
    EXPECT_EQ(whisper.getmyFSptr(), nullptr);
    const uint64_t everyMark = ~0ULL;
    cSilmTraceFile trace("silm_whisper_call");
    EXPECT_EQ(whisper.initiate(d()), 0);
    for (eUceEventID id : {EvUCESetupCommon, EvUCEMWCInfoA, EvUCEMWCInfoB, EvUCEMediaSrvrResp})
        EXPECT_EQ(whisper.handle_preprocess(CSILM_CONT_model_id, id, d()), 0) << id;
    whisper.handle_postprocess(CSILM_CONT_model_id, EvUCEMWCInfoA, d());
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEMWCInfoA);
    ev->set_owner_model_id(224);
    whisper.process(ev.get(), d());
    whisper.reset_from_ctxt();
    EXPECT_EQ(whisper.terminate(d()), 0);
    EXPECT_TRUE(raised().empty());
    EXPECT_EQ(m_gpSilmServiceContext, nullptr);
    EXPECT_EQ(whisper.takenMessages() + whisper.refusedMessages(), 0);
    EXPECT_FALSE(UceRWcontext->checkStatusIndication(everyMark));
    EXPECT_FALSE(UceRWcontext->checkStatusIndication2(everyMark));
    EXPECT_FALSE(UceRWcontext->checkStatusIndication3(everyMark));
    EXPECT_EQ(trace.since().find("SILM"), std::string::npos) << trace.since();
}

// ---- settings ---------------------------------------------------------------------
namespace
{
cMsgSubDn dn(const char* text)
{
    cMsgSubDn n;
    n.setDn(text);
    return n;
}
}  // namespace

using SilmSettingsTest = SilmReaderCallTest;

TEST_F(SilmSettingsTest, ToneSettingsOfAnUnassignedNumberAreOffWithoutReading)
{
    m_reader.agents["2002"] = {1, false, true, true, true, 15, true, true};
    m_reader.unassigned["2002"] = true;
    bool toPartner = false;
    int interval = 7;
    EXPECT_FALSE(SilmSettings::SilmGetToneMonitoringSettings(dn("2002"), toPartner, interval));
    EXPECT_EQ(interval, 7);
    EXPECT_FALSE(SilmSettings::SilmIsToneMonitoringEnabledOnSubscriber(dn("2002")));
    EXPECT_EQ(SilmSettings::SilmGetToneIntervalForSubscriber(dn("2002")), -1);
    EXPECT_FALSE(SilmSettings::SilmIsNotifyPartnerEnabledOnSubscriber(dn("2002")));
    EXPECT_EQ(m_reader.agentReads, 0);
    // Whisper needs no assignment.
    EXPECT_TRUE(SilmSettings::SilmIsWhisperEnabledOnAgent(dn("2002")));
}

TEST_F(SilmSettingsTest, ToneSettingsOfAnAssignedAgent)
{
    m_reader.agents["2002"] = {1, false, true, true, true, 15, true, false};
    bool toPartner = false;
    int interval = 0;
    ASSERT_TRUE(SilmSettings::SilmGetToneMonitoringSettings(dn("2002"), toPartner, interval));
    EXPECT_EQ(interval, 15);
    EXPECT_TRUE(toPartner);
    EXPECT_EQ(SilmSettings::SilmGetToneIntervalForSubscriber(dn("2002")), 15);
    // Tones off: false and the out-values untouched.
    m_reader.agents["2002"] = {1, false, true, true, false, 30, false, false};
    interval = 5;
    EXPECT_FALSE(SilmSettings::SilmGetToneMonitoringSettings(dn("2002"), toPartner, interval));
    EXPECT_EQ(interval, 5);
}

TEST_F(SilmSettingsTest, SupervisorSecurityAndIntercept)
{
    EXPECT_TRUE(SilmSettings::SilmSupervisorAffectsSecurity("2004"));  // unreadable
    EXPECT_EQ(SilmSettings::SilmSupervisorGetInactiveIntercept("2004"), 0);
    m_reader.supervisors["2004"] = {1, true, true, false, true, 591, true};
    EXPECT_FALSE(SilmSettings::SilmSupervisorAffectsSecurity("2004"));
    EXPECT_EQ(SilmSettings::SilmSupervisorGetInactiveIntercept("2004"), 591);
    m_reader.supervisors["2004"] = {1, true, true, false, true, 0, false};
    EXPECT_TRUE(SilmSettings::SilmSupervisorAffectsSecurity("2004"));
}

TEST_F(SilmSettingsTest, BusinessGroupSupervisorLimit)
{
    m_reader.maxSupervisors = 3;
    sBgPcData bg;
    bg.m_callingBgId = 7;
    bg.m_calledBgId = 0;
    m_svc->setBgPcData(bg);
    EXPECT_EQ(SilmSettings::SilmGetBgMaxNumberOfSupervisors(0), 3);
    EXPECT_EQ(SilmSettings::SilmGetBgMaxNumberOfSupervisors(1), -1);  // id 0
    bg.m_calledBgId = 8;                                             // no entry for group 8
    m_svc->setBgPcData(bg);
    EXPECT_EQ(SilmSettings::SilmGetBgMaxNumberOfSupervisors(1), -1);
    // Without a services context of this process: 1.
    cUceRWCallContext bare;
    UceRWcontext = &bare;
    EXPECT_EQ(SilmSettings::SilmGetBgMaxNumberOfSupervisors(0), 1);
    UceRWcontext = &m_own;
}

// A call side without a business group is an ordinary outcome: its line is
// written at the plain level (with only that level on, it is still there).
TEST_F(SilmSettingsTest, ASideWithoutBusinessGroupIsAPlainLine)
{
    sBgPcData bg;
    bg.m_callingBgId = 0;
    bg.m_calledBgId = 0;
    m_svc->setBgPcData(bg);
    std::string text;
    {
        cSilmPlainLines lines("silm_settings_plain");
        EXPECT_EQ(SilmSettings::SilmGetBgMaxNumberOfSupervisors(0), -1);
        text = lines.since();
    }
    EXPECT_NE(text.find("Error reading Bg id from the Bg data (<=0)"), std::string::npos) << text;
}

// The default reader takes the agent's short and long stored texts of the
// data-access library.
TEST_F(SilmCallTest, DefaultReaderTakesTheAgentsStoredTexts)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("silm_sdal") + "/node.db");
    ASSERT_EQ(SDAL::sdalSeedServiceData("2010", SILM_AGENT_SERVICE, "1,1,1,0,1,1,20,1"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2011", SILM_AGENT_SERVICE, "1,0"), SDAL::SDAL_OK);
    sSilmAgentSvcSettings agent;
    ASSERT_TRUE(SilmServiceDataReader().readAgent("2010", agent));
    EXPECT_EQ(agent.m_status, 1);
    EXPECT_TRUE(agent.m_tagged && agent.m_allowsMonitor && agent.m_whisperAllowed && agent.m_toneMonitoringActive &&
                agent.m_tonesToPartner);
    EXPECT_FALSE(agent.m_allowsBargeIn);
    EXPECT_EQ(agent.m_toneInterval, 20);
    ASSERT_TRUE(SilmServiceDataReader().readAgent("2011", agent));
    EXPECT_FALSE(agent.m_tagged || agent.m_allowsMonitor || agent.m_toneMonitoringActive);
    EXPECT_EQ(agent.m_toneInterval, 0);
    EXPECT_FALSE(SilmServiceDataReader().readAgent("2012", agent));
}

// The tone settings over the data-access library's own stored data: a number
// counts only when service 69 is assigned to it and its record is active
// (status 1); otherwise the tones are off and the record's tone fields are
// not used.
TEST_F(SilmCallTest, ToneSettingsNeedTheAgentServiceAssignedAndActive)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("silm_sdal_tones") + "/node.db");
    const struct
    {
        const char* number;
        bool assigned;
        const char* record;
        bool tones;
        int interval;
        bool toPartner;
    } cases[] = {
        {"2030", true, "1,0,1,1,1,1,20,1", true, 20, true},
        {"2031", true, "0,0,1,1,1,1,20,1", false, -1, false},  // assigned, not active
        {"2032", true, "2,1,1,1,1,1,25,1", false, -1, false},
        {"2033", false, "1,0,1,1,1,1,20,1", false, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        if (c.assigned) ASSERT_EQ(SDAL::sdalSeedServiceAssigned(c.number, 0, 0, SILM_AGENT_SERVICE), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(c.number, SILM_AGENT_SERVICE, c.record), SDAL::SDAL_OK);
        bool toPartner = false;
        int interval = -7;
        std::string lines;
        {
            cSilmTraceFile trace("silm_tone_settings");
            EXPECT_EQ(SilmSettings::SilmGetToneMonitoringSettings(dn(c.number), toPartner, interval), c.tones);
            lines = trace.since();
        }
        EXPECT_EQ(interval, c.tones ? c.interval : -7);  // untouched when off
        EXPECT_EQ(toPartner, c.toPartner);
        EXPECT_EQ(SilmSettings::SilmIsToneMonitoringEnabledOnSubscriber(dn(c.number)), c.tones);
        EXPECT_EQ(SilmSettings::SilmGetToneIntervalForSubscriber(dn(c.number)), c.interval);
        EXPECT_EQ(SilmSettings::SilmIsNotifyPartnerEnabledOnSubscriber(dn(c.number)), c.toPartner);
        if (c.assigned) {
            const std::string status(1, c.record[0]);
            EXPECT_NE(lines.find("SILM Agent service status(" + std::string(c.number) + ") = " + status + " "),
                      std::string::npos)
                << lines;
        }
        EXPECT_EQ(lines.find("tones active") != std::string::npos, c.tones) << lines;
    }
}

// ---- names and traces ---------------------------------------------------------------
TEST(SilmNamesTest, KnownValuesAndDefaults)
{
    const struct
    {
        const char* got;
        const char* want;
    } cases[] = {
        {SilmModelIdToString(69), "SILMAG"},
        {SilmModelIdToString(68), "[?]SILM-68"},
        {SilmModelIdToString(244), "SILMC_API_BI"},
        {SilmStartMonitorResponseTypeToString(2), " CSILM_ERROR_MAX_SUPERVISORS_EXCEEDED"},
        {SilmStartMonitorResponseTypeToString(9), "CSILM_ERROR_CALL_HOLD"},
        {SilmODStateIdToString(2), "Unknown On Demand Supervisor state"},
        {SilmODStateIdToString(15), "SilmODWaitMediaInfo"},
        {SilmCOStateIdToString(24), "SilmCORestartWaitBeginConfResp"},
        {SilmBIStateIdToString(7), "Unknown BargeIn Supervisor state"},  // a state the names leave out
        {SilmBIStateIdToString(3), "Unknown BargeIn Supervisor state"},
        {SilmAgEventIdToString(98), "EvSilmAgNull"},
        {SilmAgEventIdToString(122), "EvSilmAgUnexpected"},
        {SilmAgEventIdToString(123), "Unknown Agent Event"},
        {SilmAgEventFsmStateToString(43), "SilmWaitCircuitUpdate"},
        {SilmAgEventFsmStateToString(44), "Unknown state."},
        {SilmAgBStateToString(13), "SilmBHandoverInProgressActiveCtx"},
        {SilmMonitorTypeToString(4), "WHISPER"},
        {SilmMonitorTypeToString(0), "UNKNOWN Monitor Type: 0"},
        {SilmBargeInTypeToString(2), " BARGEIN_FROM_CSTA"},
        {SilmSilMonTypeToString(9), " SILMON_TYPE_SILM_RELEASE_ACK"},
        {SilmSilMonTypeToString(13), "UNKNOWN eSilMonInfoType : 13"},
        {SilmSecurityStatusToString(3), "Non SilmCallSecurityStatus value"},
        {SilmSpeTypeToString(3), "UCE_MWCI_SPE_COLLISION"},
        {SilmSupervisorStateIdToString(), "Unknown Supervisor state"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
    // A default holding the value lives in the function's buffer until its next call.
    for (int code : {6, 7, 8}) EXPECT_EQ(std::string(SilmStartMonitorResponseTypeToString(code)),
                                          "UNKNOWN Response Type: " + std::to_string(code));
}

TEST(SilmTraceTest, LineFormsAndLimits)
{
    char line[1024];
    ASSERT_TRUE(SilmFormatTraceLine(line, sizeof line, true, "hello %d", 5));
    EXPECT_EQ(std::string(line).substr(0, 8), "SILM[?](");
    EXPECT_NE(std::string(line).find(")::hello 5"), std::string::npos);
    ASSERT_TRUE(SilmFormatTraceLine(line, sizeof line, false, "%s", "plain"));
    EXPECT_STREQ(line, "plain");
    EXPECT_FALSE(SilmFormatTraceLine(line, sizeof line, false, "%s", ""));
    EXPECT_STREQ(line, SILM_TRACE_FORMAT_ERROR);
    const std::string longText(700, 'x');
    ASSERT_TRUE(SilmFormatTraceLine(line, sizeof line, false, "%s", longText.c_str()));
    EXPECT_EQ(std::string(line).size(), 510u);
}

// The lines as the trace file gets them: a function's own level decides
// whether its line is written, a text that formats to nothing is reported at
// the error level, the platform trace switched off writes nothing at all,
// and an exception logs "SilmException(<type>)-<message>", a fail-over one
// without the model prefix.
TEST(SilmTraceTest, LinesWrittenByLevelAndSwitch)
{
    ASSERT_EQ(uceRegisterSvcFacility(), 0);
    const int mask = OpRttXtraMask;
    std::string byLevel, off, logged;
    {
        cSilmTraceFile trace("silm_trace_levels");
        globaldetailedTraceFlag = 0;
        OpRttXtraMask = static_cast<int>(uceServiceRttFlag(2));  // the error level alone
        SilmTraceInfo("info %s", "unwritten");
        SilmTraceWarning("warning %s", "unwritten");
        SilmTraceErrorS("error %s", "written");
        SilmDebugTraceS("%s", "");
        byLevel = trace.since();
    }
    {
        cSilmTraceFile trace("silm_trace_levels");
        vytTraceIsOn = 0;
        SilmTraceErrorS("switched %s", "off");
        SilmTraceInfoS("%s", "");
        off = trace.since();
    }
    {
        cSilmTraceFile trace("silm_trace_levels");
        SilmException("lost", true).Log();
        SilmException("b", SILM_EXC_BRIDGE_MODIFY).Log();
        logged = trace.since();
    }
    OpRttXtraMask = mask;
    EXPECT_EQ(byLevel.find("unwritten"), std::string::npos) << byLevel;
    EXPECT_NE(byLevel.find("error written"), std::string::npos) << byLevel;
    EXPECT_NE(byLevel.find(SILM_TRACE_FORMAT_ERROR), std::string::npos) << byLevel;
    EXPECT_EQ(off.find("switched off"), std::string::npos) << off;
    EXPECT_EQ(off.find(SILM_TRACE_FORMAT_ERROR), std::string::npos) << off;
    EXPECT_NE(logged.find("SilmException(16)-lost"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("::SilmException(16)"), std::string::npos) << logged;
    EXPECT_NE(logged.find("SILM[?]("), std::string::npos) << logged;
    EXPECT_NE(logged.find(")::SilmException(4)-b"), std::string::npos) << logged;
}

TEST(SilmExceptionTest, KindsAndGroups)
{
    const SilmException failover("lost", true);
    EXPECT_TRUE(failover.isFailOverException());
    EXPECT_EQ(failover.type(), SILM_EXC_FAILOVER);
    const SilmException bridge("b", SILM_EXC_BRIDGE_MODIFY);
    EXPECT_TRUE(bridge.isBridgeException());
    EXPECT_FALSE(bridge.isCircuitException());
    EXPECT_EQ(bridge.getBridgeErrorCode(), SILM_BRIDGE_ERROR_NONE);
    EXPECT_TRUE(SilmException("r", SILM_EXC_RESUME_CONT_MONITOR).isMonitorNotificationError());
    EXPECT_TRUE(SilmException("s", SILM_EXC_SSAL_CREATE).isSsalException());
    const SilmMediaServerException ms("ms", 12);
    EXPECT_EQ(ms.getMediaServerCode(), 12);
    EXPECT_EQ(ms.type(), SILM_EXC_GENERAL);
}
