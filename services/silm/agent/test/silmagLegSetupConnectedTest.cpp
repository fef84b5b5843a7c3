// The set-up and connected states of the agent's legs and the handlers they
// share (merges, the media-server response): the state each event leads
// to, the session's local events and the routines asked.
#include <gtest/gtest.h>

#include "Cms.h"
#include "CtSvc.h"
#include "UceHoldServices.h"
#include "silmagLegStatesFixture.h"
#include "silmagPlainLines.h"

using namespace silmService;
using namespace silmtest;

namespace
{
using SilmAgLegSetupTest = cSilmAgLegStatesTest;
using SilmAgLegConnectedTest = cSilmAgLegStatesTest;
using SilmAgLegMergeTest = cSilmAgLegStatesTest;




// The answer: a tagged leg starts tagging from the in-progress state, an
// untagged leg asks for waiting supervisors; transfers, early hand-overs and
// holds divert the leg first.
TEST_F(SilmAgLegSetupTest, AnswerStartsTheSessionOrDivertsTheLeg)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        eUceEventID event;
        sCallSetting setting;
        bool extCircuit;
        int after;
        EvIds session;
    } const cases[] = {
        {"A tagged answered", CSILMA_model_id, 0, EvUCEAnswer, {}, false, SilmAInProgress, {leg::EvStartTag}},
        {"A tagged, lawful intercept on the call", CSILMA_model_id, 0, EvUCEAnswer, {}, true, SilmAInProgress,
         {leg::EvStartTag}},
        {"A tagged, transfer", CSILMA_model_id, 0, EvUCEAnswer, {0, 0, true}, false, SilmATransferInProgress, {}},
        {"A tagged, early hand-over", CSILMA_model_id, 0, EvUCEAnswer, {0, kCstaHandover, false, 2}, false,
         SilmATransferInProgress, {}},
        {"A tagged, hand-over answered late", CSILMA_model_id, 0, EvUCEAnswer, {0, kCstaHandover, false, 3}, false,
         SilmAInProgress, {leg::EvStartTag}},
        {"B tagged, early hand-over", CSILMB_model_id, 0, EvUCEAnswer, {0, kCstaHandover, false, 2}, false,
         SilmBWaitHandoverCompl, {}},
        {"B tagged, transfer", CSILMB_model_id, 0, EvUCEAnswer, {0, 0, true}, false, SilmBTransferInProgress, {}},
        {"A untagged connected", CSILMA_model_id, 1, EvUCEConnEstablished, {}, false, SilmAInProgress,
         {leg::EvCheckMonitors}},
        {"A untagged, held", CSILMA_model_id, 1, EvUCEConnEstablished, {0, kHeldA}, false, SilmAOnHold, {}},
        {"A untagged, held transfer", CSILMA_model_id, 1, EvUCEConnEstablished, {0, kHeldA, true}, false,
         SilmATransferInProgress, {}},
        {"B untagged, held transfer", CSILMB_model_id, 1, EvUCEConnEstablished, {0, kHeldA, true}, false, SilmBOnHold,
         {}},
        {"A untagged answered: no row", CSILMA_model_id, 1, EvUCEAnswer, {}, false, SilmAWaitAnswer, {}},
        {"B untagged answered", CSILMB_model_id, 1, EvUCEAnswer, {}, false, SilmBWaitAnswer, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAWaitAnswer, c.fsmType, c.setting);
        g_log.extCircuit = c.extCircuit;
        const sOutcome out = give(c.event, c.leg == CSILMA_model_id ? 1 : 2, nullptr, 0);
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (c.after == SilmAInProgress) {
            EXPECT_EQ(out.previous, SilmAConnected);
        }
        if (!c.session.empty() && c.session[0] == leg::EvStartTag) {
            const auto tag = out.payload<leg::sStartTagData>();
            EXPECT_EQ(tag.bypassCircuitCreation, c.extCircuit ? 1 : 0);
            // The answered call's own media is not asked for again.
            EXPECT_FALSE(tag.requestMedia());
            EXPECT_EQ(tag.m_interceptSelector, 0);
        }
        endCall();
    }
}

// Before answer a start-monitoring request is refused as unstable, the leg
// stays; a transfer into a conference before set-up takes the A leg into
// the large conference only as its own side's information.
TEST_F(SilmAgLegSetupTest, InformationBeforeAnswer)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        int state;
        int32_t type;
        eUceEventID event;
        int after;
        const char* routine;
        EvIds session;
    } const cases[] = {
        {"A waiting set-up, request", CSILMA_model_id, SilmAWaitSetup, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoA,
         SilmAWaitSetup, "early", {}},
        {"B waiting set-up, request", CSILMB_model_id, SilmBWaitSetup, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoB,
         SilmBWaitSetup, "early", {}},
        {"A waiting answer, request", CSILMA_model_id, SilmAWaitAnswer, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoB,
         SilmAWaitAnswer, "early", {}},
        {"B waiting answer, request", CSILMB_model_id, SilmBWaitAnswer, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoA,
         SilmBWaitAnswer, "early", {}},
        {"A conferee added", CSILMA_model_id, SilmAWaitSetup, UCE_MWCI_CONFEREE_ADD, EvUCEMWCInfoA,
         SilmAInLargeConference, "storeLcs 77", {leg::EvCheckMonitors}},
        {"A conferee added, partner's information", CSILMA_model_id, SilmAWaitSetup, UCE_MWCI_CONFEREE_ADD,
         EvUCEMWCInfoB, SilmAWaitSetup, nullptr, {}},
        {"A transferred before answer", CSILMA_model_id, SilmAWaitAnswer, UCE_MWCI_CALL_TRANSFER, EvUCEMWCInfoA,
         SilmATransferring, nullptr, {}},
        {"B transferred before answer", CSILMB_model_id, SilmBWaitAnswer, UCE_MWCI_CALL_TRANSFER, EvUCEMWCInfoB,
         SilmBWaitAnswer, nullptr, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, c.state, 1);
        g_log.calls.clear();
        const sOutcome out = mwci(c.type, c.event, [](sUceMWCInfo& i) { i.m_conferenceId = 77; });
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (c.routine != nullptr) {
            EXPECT_TRUE(g_log.has(c.routine));
        } else {
            EXPECT_TRUE(g_log.calls.empty());
        }
        endCall();
    }
}

// The start-agent notification a supervisor's call sends after its barge-in
// (built as that side builds it) takes the A leg waiting for its set-up into
// the conference: the conference's circuit stored, the session asked to
// check for supervisors; when the continuous supervisor's barge-in has
// succeeded the leg then follows the outgoing half call's release instead
// of the incoming one's.
TEST_F(SilmAgLegSetupTest, StartAgentNotificationTakesTheWaitingLegIntoTheConference)
{
    constexpr uint64_t kBargedIn = 0x400000000000ULL;
    for (const bool bargedIn : {false, true}) {
        SCOPED_TRACE(bargedIn ? "barged in" : "no barge-in");
        sCallSetting setting;
        setting.ind2 = bargedIn ? kBargedIn : 0;
        startCall(CSILMA_model_id, SilmAWaitSetup, 1, setting);
        sConnectionId connection{};
        std::strcpy(connection.m_id, "conf-port-9");
        cSilmNotificationEv note;
        note.populate(4711, connection);
        const sUceMWCInfo info = note.getrawData();
        const sOutcome out = give(EvUCEMWCInfoA, 1, &info, sizeof info);
        EXPECT_EQ(out.state, SilmAInLargeConference);
        EXPECT_TRUE(g_log.has("storeLcs 4711"));
        EXPECT_EQ(out.sessionIds(), (EvIds{leg::EvCheckMonitors}));
        const auto check = out.payload<leg::sCheckMonitors>();
        EXPECT_EQ(check.m_interceptSelector, 0);
        EXPECT_FALSE(check.iswaitforMedia);
        // Whose release of the call the leg sees before the call's models.
        onCall([&](UceDistributor* d) {
            UceAbstractModel* legA = nullptr;
            ASSERT_EQ(host().get_service_instance(CSILMA_model_id, legA), 0);
            EXPECT_EQ(d->deregister_for_preprocessing(2, EvUCEReleaseB, legA, false) == 0, bargedIn);
            EXPECT_EQ(d->deregister_for_preprocessing(1, EvUCEReleaseB, legA, false) == 0, !bargedIn);
        });
        endCall();
    }
}

// A pick-up reported before answer: the leg waits for its completion.
TEST_F(SilmAgLegSetupTest, PickupBeforeAnswer)
{
    for (int state : {SilmAWaitSetup, SilmAWaitAnswer}) {
        SCOPED_TRACE(state);
        startCall(CSILMA_model_id, state, 1);
        EXPECT_EQ(csta(leg::kCstaPickupSuccess, 0, 0).state, SilmAWaitPickupCompl);
        endCall();
        startCall(CSILMA_model_id, state, 1);
        EXPECT_EQ(csta(leg::kCstaChms, 0, 0).state, state);
        endCall();
    }
}

// The supervisors' hand-over before the B leg is answered moves it to the
// state that waits for the answer in the new context.
TEST_F(SilmAgLegSetupTest, SupervisorHandoverBeforeAnswer)
{
    for (uint8_t fsmType : {0, 1}) {
        SCOPED_TRACE(int(fsmType));
        startCall(CSILMB_model_id, SilmBWaitAnswer, fsmType);
        const sOutcome out = notification(SILM_NOTIF_SUPERVISOR_HANDOVER, EvUCEMWCInfoB);
        EXPECT_EQ(out.state, SilmBHandoverInProgressActiveCtx);
        EXPECT_TRUE(g_log.has("handoverNotification"));
        onCall([&](UceDistributor*) { EXPECT_TRUE(legContext(m_leg)->isSet(SILM_AG_F1_EXPECT_MEDIA_INFO)); });
        endCall();
    }
}

// Connected, tagged (Active) and untagged (Inactive): the multi-way call
// information the leg acts on.
TEST_F(SilmAgLegConnectedTest, InformationWhileConnected)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int32_t type;
        eUceEventID event;
        int32_t callStatus;
        bool processedByUs;
        int after;
        EvIds session;
    } const cases[] = {
        {"A tagged, request", CSILMA_model_id, 0, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoA, 0, false,
         SilmAInProgress, {leg::EvStartMonitor}},
        {"B untagged, request", CSILMB_model_id, 1, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoB, 0, false,
         SilmBInProgress, {leg::EvStartMonitor}},
        {"A tagged, transfer allowed", CSILMA_model_id, 0, UCE_MWCI_CALL_TRANSFER_ALLOWED, EvUCEMWCInfoA, 0, false,
         SilmATransferInProgress, {leg::EvSuspend}},
        {"A untagged, transfer allowed", CSILMA_model_id, 1, UCE_MWCI_CALL_TRANSFER_ALLOWED, EvUCEMWCInfoA, 0, false,
         SilmATransferInProgress, {}},
        {"A tagged, own transfer completed", CSILMA_model_id, 0, UCE_MWCI_CT_COMPLETE_PRIMARY, EvUCEMWCInfoA, 0,
         false, SilmATerminating, {leg::EvCallEnd}},
        {"A tagged, partner's transfer alerting", CSILMA_model_id, 0, UCE_MWCI_CT_COMPLETE_PRIMARY, EvUCEMWCInfoB, 1,
         false, SilmATransferInProgress, {leg::EvSuspend}},
        {"A untagged, partner's transfer alerting", CSILMA_model_id, 1, UCE_MWCI_CT_COMPLETE_PRIMARY, EvUCEMWCInfoB,
         1, false, SilmATransferInProgress, {}},
        {"A tagged, partner's transfer answered", CSILMA_model_id, 0, UCE_MWCI_CT_COMPLETE_PRIMARY, EvUCEMWCInfoB, 0,
         false, SilmAConnected, {}},
        {"B tagged, own transfer completed", CSILMB_model_id, 0, UCE_MWCI_CT_COMPLETE_PRIMARY, EvUCEMWCInfoB, 0,
         false, SilmBTerminating, {leg::EvCallEnd}},
        {"A tagged, sent by itself", CSILMA_model_id, 0, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoA, 0, true,
         SilmAConnected, {}},
        {"A untagged, sent by itself", CSILMA_model_id, 1, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoA, 0, true,
         SilmAInProgress, {leg::EvStartMonitor}},
        {"A tagged, into a conference", CSILMA_model_id, 0, UCE_MWCI_CONFEREE_ADD, EvUCEMWCInfoA, 0, false,
         SilmALargeConfInProgress, {leg::EvRestartWithExtCircuit}},
        {"A untagged, into a conference", CSILMA_model_id, 1, UCE_MWCI_CONFEREE_ADD, EvUCEMWCInfoA, 0, false,
         SilmAInProgress, {leg::EvCheckMonitors}},
        {"B tagged, partner into a conference", CSILMB_model_id, 0, UCE_MWCI_CONFEREE_ADD, EvUCEMWCInfoA, 0, false,
         SilmBConnected, {}},
        {"A tagged, information response", CSILMA_model_id, 0, UCE_MWCI_SILM_INFO_RESP, EvUCEMWCInfoA, 0, false,
         SilmAInProgress, {leg::EvInfoResp}},
        {"A untagged, information response", CSILMA_model_id, 1, UCE_MWCI_SILM_INFO_RESP, EvUCEMWCInfoA, 0, false,
         SilmAConnected, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAConnected, c.fsmType);
        const sOutcome out = mwci(c.type, c.event, [&](sUceMWCInfo& i) {
            i.m_mwciSpeData.m_ctComplete.callStatus = c.callStatus;
            i.m_conferenceId = 41;
            i.m_mwciSpeData.m_confereeAdd.m_flag = 1;
            if (c.processedByUs) i.m_processedServices = SilmProcessedServiceBit(c.leg);
        });
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (!c.session.empty() && c.session[0] == leg::EvSuspend) {
            EXPECT_EQ(out.payload<leg::sSuspendData>().m_cause, leg::kSuspendTransfer);
        }
        if (!c.session.empty() && c.session[0] == leg::EvRestartWithExtCircuit) {
            EXPECT_EQ(out.payload<leg::sRestartExtData>().m_reason, leg::kRestartIntoConference);
            EXPECT_EQ(out.payload<leg::sRestartExtData>().m_onDemand, 1);
        }
        if (c.type == UCE_MWCI_CONFEREE_ADD && out.state != SilmBConnected) {
            EXPECT_EQ(out.previous, SilmAInLargeConference);
            EXPECT_TRUE(g_log.has("storeLcs 41"));
        }
        endCall();
    }
}

// The transfer service's consultation completions reach a connected leg:
// on the leg's own side the transfer ends the session; on the other side a
// consulted party still ringing suspends (tagged) or just moves (untagged)
// the leg into the transfer, and an answered one changes nothing.
TEST_F(SilmAgLegConnectedTest, TheTransferServicesCompletionsWhileConnected)
{
    sCommonContextId otherCall{};
    otherCall.contextName[0] = 0x5D;
    otherCall.contextType = 1;
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        eUceEventID event;
        bool alerting;
        int after;
        EvIds session;
    } const cases[] = {
        {"A tagged, own side", CSILMA_model_id, 0, EvUCEMWCInfoA, false, SilmATerminating, {leg::EvCallEnd}},
        {"B untagged, own side", CSILMB_model_id, 1, EvUCEMWCInfoB, true, SilmBTerminating, {leg::EvCallEnd}},
        {"A tagged, other side still ringing", CSILMA_model_id, 0, EvUCEMWCInfoB, true, SilmATransferInProgress,
         {leg::EvSuspend}},
        {"B untagged, other side still ringing", CSILMB_model_id, 1, EvUCEMWCInfoA, true, SilmBTransferInProgress, {}},
        {"A tagged, other side answered", CSILMA_model_id, 0, EvUCEMWCInfoB, false, SilmAConnected, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAConnected, c.fsmType);
        auto message = std::make_unique<cUceMultiWayCallInfo>();
        CTSVC::buildConsultCompletion(*message, m_call, c.event == EvUCEMWCInfoA ? 0 : 1, "", otherCall, true,
                                      c.alerting);
        const sUceMWCInfo& built = message->m_info;
        const sOutcome out = mwci(built.m_multiWayCallInfoType, c.event, [&](sUceMWCInfo& i) { i = built; });
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (!c.session.empty() && c.session[0] == leg::EvSuspend) {
            EXPECT_EQ(out.payload<leg::sSuspendData>().m_cause, leg::kSuspendTransfer);
            EXPECT_FALSE(out.payload<leg::sSuspendData>().isTransferring);
        }
        endCall();
    }
}

// A monitoring end reported insecure reaches the supervisors' security
// handling before the session stops; otherwise only the stop.
TEST_F(SilmAgLegConnectedTest, MonitoringEndNotification)
{
    for (int32_t security : {CSILM_STATUS_INSECURE, CSILM_STATUS_SECURE}) {
        SCOPED_TRACE(security);
        startCall(CSILMA_model_id, SilmAConnected, 0);
        const sOutcome out = notification(SILM_NOTIF_MONITORING_END, EvUCEMWCInfoA, security);
        EXPECT_EQ(out.state, SilmAConnected);
        EXPECT_EQ(out.sessionIds(), EvIds{leg::EvStopMonitor});
        EXPECT_EQ(g_log.has("secStatus"), security == CSILM_STATUS_INSECURE);
        endCall();
    }
}

// The supervisors' notifications on both tables: the tagged leg writes
// that one came and stops the session on a monitoring end; the untagged
// leg passes the security and status changes on without a line of its own
// and leaves a monitoring end alone.
TEST_F(SilmAgLegConnectedTest, NotificationsOnBothTables)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int32_t type;
        const char* routine;
        EvIds session;
    } const cases[] = {
        {"A tagged, end", CSILMA_model_id, 0, SILM_NOTIF_MONITORING_END, nullptr, {leg::EvStopMonitor}},
        {"B tagged, security", CSILMB_model_id, 0, SILM_NOTIF_SECURITY_STATUS, "secStatus", {}},
        {"A untagged, end", CSILMA_model_id, 1, SILM_NOTIF_MONITORING_END, nullptr, {}},
        {"A untagged, security", CSILMA_model_id, 1, SILM_NOTIF_SECURITY_STATUS, "secStatus", {}},
        {"B untagged, status", CSILMB_model_id, 1, SILM_NOTIF_AGENT_MONITORING_STATUS, "statusChange", {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAConnected, c.fsmType);
        std::string text;
        sOutcome out;
        {
            cSilmPlainLines lines("silmag_connected_notification");
            out = notification(c.type, c.leg == CSILMA_model_id ? EvUCEMWCInfoA : EvUCEMWCInfoB, CSILM_STATUS_SECURE);
            text = lines.since();
        }
        EXPECT_EQ(out.state, c.leg == CSILMA_model_id ? int{SilmAConnected} : int{SilmBConnected});
        EXPECT_EQ(out.sessionIds(), c.session);
        if (c.routine != nullptr) {
            EXPECT_EQ(g_log.calls, std::vector<std::string>{c.routine});
        } else {
            EXPECT_TRUE(g_log.calls.empty());
        }
        EXPECT_EQ(text.find("SilmNotification received.") != std::string::npos, c.fsmType == 0) << text;
        endCall();
    }
}

// Hold and hand-over as the CSTA side reports them.
TEST_F(SilmAgLegConnectedTest, HoldAndHandoverWhileConnected)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int32_t type, side, action;
        uint64_t ind3;
        int after;
        EvIds session;
    } const cases[] = {
        {"A tagged hold", CSILMA_model_id, 0, leg::kCstaChms, 0, leg::kChmsHold, 0, SilmAOnHold, {leg::EvSuspend}},
        {"B untagged hold", CSILMB_model_id, 1, leg::kCstaChms, 0, leg::kChmsHold, 0, SilmBOnHold, {}},
        {"A retrieve", CSILMA_model_id, 0, leg::kCstaChms, 0, leg::kChmsRetrieve, 0, SilmAConnected, {}},
        {"B hand-over of side 1", CSILMB_model_id, 1, leg::kCstaCallTransfer, 1, 2, kCstaHandover,
         SilmBHandoverInProgress, {}},
        {"A hand-over of side 1", CSILMA_model_id, 0, leg::kCstaCallTransfer, 1, 2, kCstaHandover, SilmAConnected, {}},
        {"A hand-over without the indication", CSILMA_model_id, 0, leg::kCstaCallTransfer, 0, 2, 0, SilmAConnected,
         {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAConnected, c.fsmType, {0, c.ind3});
        const sOutcome out = csta(c.type, c.side, c.action);
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (!c.session.empty()) {
            EXPECT_EQ(out.payload<leg::sSuspendData>().m_cause, leg::kSuspendHold);
        }
        endCall();
    }
}

// The hold service's report as it lays it out (the acting side, hold or
// retrieve, the held mark): a hold takes both legs on hold, only the tagged
// one suspending the session; a retrieve changes nothing.
TEST_F(SilmAgLegConnectedTest, TheHoldServicesReportWhileConnected)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int32_t type;
        int after;
        EvIds session;
    } const cases[] = {
        {"A tagged hold", CSILMA_model_id, 0, UCE_CHMS_HOLD, SilmAOnHold, {leg::EvSuspend}},
        {"B untagged hold", CSILMB_model_id, 1, UCE_CHMS_HOLD, SilmBOnHold, {}},
        {"B tagged retrieve", CSILMB_model_id, 0, UCE_CHMS_RETRIEVE, SilmBConnected, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAConnected, c.fsmType);
        sUceChmsInfo chms{};
        chms.m_CstaInfoType = CSTAINFO_TYPE_CHMS;
        chms.m_activeSide = 1;
        chms.m_chmsType = c.type;
        const sOutcome out = give(EvUCECstaInfo, 231, &chms, sizeof chms);
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (!c.session.empty()) {
            EXPECT_EQ(out.payload<leg::sSuspendData>().m_cause, leg::kSuspendHold);
        }
        endCall();
    }
}

// A CMS information's embedded multi-way call information goes to the
// session's CMS processing, whose answer is the leg's next state; anything
// else leaves the leg connected.
TEST_F(SilmAgLegConnectedTest, CmsInformation)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int32_t embedded;
        const char* routine;
        int after;
    } const cases[] = {
        {"A tagged", CSILMA_model_id, 0, EvUCEMWCInfoA, "cmsA active", SilmATransferInProgress},
        {"B tagged", CSILMB_model_id, 0, EvUCEMWCInfoB, "cmsB active", SilmBTransferInProgress},
        {"B untagged", CSILMB_model_id, 1, EvUCEMWCInfoA, "cmsA", SilmBTransferInProgress},
        {"not multi-way call information", CSILMA_model_id, 0, EvUCEAnswer, nullptr, SilmAConnected},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAConnected, c.fsmType);
        g_log.cmsNext = SilmATransferInProgress;
        auto cms = std::make_unique<cUceCmsInfo>();
        cms->m_indication = CMS_IND_MWCI_INFO;
        uint8_t item[8] = {};
        std::memcpy(item, &c.embedded, sizeof c.embedded);
        ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, item, sizeof item, cms->m_items));
        const sOutcome out = give(EvUCECmsInfo, 231, nullptr, 0, reinterpret_cast<cUceBaseMsg*>(cms.get()));
        EXPECT_EQ(out.state, c.after);
        if (c.routine != nullptr) {
            EXPECT_TRUE(g_log.has(c.routine));
        } else {
            EXPECT_TRUE(g_log.calls.empty());
        }
        endCall();
    }
}

// What the call-management service relays from another call: a call
// transfer's set-up report (CSTA information) leaves every connected leg
// where it is, with the one line for an embedded event that is no
// multi-way call information; a relayed multi-way call information goes to
// the session's CMS processing.
TEST_F(SilmAgLegConnectedTest, RelaysOfTheCallManagementService)
{
    sCommonContextId other{};
    other.contextName[0] = 0x5E;
    other.contextType = 1;
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        bool mwci;
        const char* routine;
    } const cases[] = {
        {"A tagged, transfer report", CSILMA_model_id, 0, false, nullptr},
        {"A untagged, transfer report", CSILMA_model_id, 1, false, nullptr},
        {"B tagged, transfer report", CSILMB_model_id, 0, false, nullptr},
        {"B untagged, transfer report", CSILMB_model_id, 1, false, nullptr},
        {"B tagged, completion", CSILMB_model_id, 0, true, "cmsB active"},
        {"B untagged, completion", CSILMB_model_id, 1, true, "cmsA"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAConnected, c.fsmType);
        g_log.cmsNext = -1;
        auto cms = std::make_unique<cUceCmsInfo>();
        if (c.mwci) {
            auto message = std::make_unique<cUceMultiWayCallInfo>();
            CTSVC::buildConsultCompletion(*message, other, 1, "", m_call, true);
            ASSERT_TRUE(CMS::buildRelay(*cms, m_call, other, "", 1, EvUCEMWCInfoB,
                                        reinterpret_cast<const uint8_t*>(&message->m_info), sizeof message->m_info));
        } else {
            // A call transfer's set-up report naming the partner call.
            std::vector<uint8_t> report(64, 0);
            const int32_t kind = 11, side = 0, action = 2;
            std::memcpy(report.data(), &kind, 4);
            std::memcpy(report.data() + 4, &side, 4);
            std::memcpy(report.data() + 8, &action, 4);
            std::memcpy(report.data() + 20, &other, sizeof other);
            ASSERT_TRUE(CMS::buildRelay(*cms, m_call, other, "", 0, EvUCECstaInfo, report.data(), report.size()));
        }
        std::string text;
        sOutcome out;
        {
            cSilmPlainLines lines("silmag_connected_relay");
            out = give(EvUCECmsInfo, 231, nullptr, 0, reinterpret_cast<cUceBaseMsg*>(cms.get()));
            text = lines.since();
        }
        EXPECT_EQ(out.state, int{SilmAConnected});
        EXPECT_TRUE(out.sessionIds().empty());
        if (c.routine != nullptr) {
            EXPECT_EQ(g_log.calls, std::vector<std::string>{c.routine});
        } else {
            EXPECT_TRUE(g_log.calls.empty());
        }
        EXPECT_EQ(text.find("Encapsulated UCE event not MWCInfo") != std::string::npos, !c.mwci) << text;
        EXPECT_EQ(text.find("Encapsulated event is not a UCE event."), std::string::npos) << text;
        endCall();
    }
}

// The merge of the agent's call: a tagged leg whose own side was merged
// away ends the session, an untagged one ends at once; the other side's
// merge keeps the leg and, tagged, refreshes the partner and the tones.
TEST_F(SilmAgLegMergeTest, MergeByResponseOrRequest)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        eUceEventID event;
        int32_t result, mergedSide;  // the response
        uint64_t ind3;               // the request
        int after;
        EvIds session;
        bool refreshed;
    } const cases[] = {
        {"A tagged, response A merged", CSILMA_model_id, 0, EvUCECallMergeResp, 1, 0, 0, SilmATerminating,
         {leg::EvCallEnd}, false},
        {"A tagged, response B merged", CSILMA_model_id, 0, EvUCECallMergeResp, 1, 1, 0, SilmAConnected, {}, true},
        {"A tagged, response failed", CSILMA_model_id, 0, EvUCECallMergeResp, 0, 0, 0, SilmAConnected, {}, true},
        {"A untagged, response A merged", CSILMA_model_id, 1, EvUCECallMergeResp, 1, 0, 0, -1, {}, false},
        {"B untagged, response failed", CSILMB_model_id, 1, EvUCECallMergeResp, 0, 1, 0, SilmBConnected, {}, false},
        {"B tagged, request B merged", CSILMB_model_id, 0, EvUCECallMergeReq, 0, 0, 0x8000000ULL, SilmBTerminating,
         {leg::EvCallEnd}, false},
        {"A tagged, request B merged", CSILMA_model_id, 0, EvUCECallMergeReq, 0, 0, 0x8000000ULL, SilmAConnected, {},
         true},
        {"B untagged, request B merged", CSILMB_model_id, 1, EvUCECallMergeReq, 0, 0, 0x8000000ULL, -1, {}, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAConnected, c.fsmType, {0, c.ind3});
        std::vector<uint8_t> message(16088, 0);
        reinterpret_cast<cUceBaseMsg*>(message.data())->m_messageId = 29;
        std::memcpy(message.data() + 120, &c.result, 4);
        std::memcpy(message.data() + 128, &c.mergedSide, 4);
        const sOutcome out = give(c.event, 95, nullptr, 0, reinterpret_cast<cUceBaseMsg*>(message.data()));
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        EXPECT_EQ(g_log.has("partnerStatus") && g_log.has("restartTones"), c.refreshed);
        endCall();
    }
}

// A failed media-server request stops the tone timers; a done one not.
TEST_F(SilmAgLegMergeTest, FailedMediaServerRequestCancelsTheTones)
{
    for (uint8_t success : {0, 1}) {
        SCOPED_TRACE(int(success));
        startCall(CSILMB_model_id, SilmBConnected, 0);
        sMediaSrvrResp resp;
        resp.m_success = success;
        EXPECT_EQ(give(EvUCEMediaSrvrResp, CSILMB_model_id, &resp, sizeof resp).state, SilmBConnected);
        EXPECT_EQ(g_log.has("cancelInitialTone") && g_log.has("cancelPeriodicTone"), success == 0);
        endCall();
    }
}
} // namespace
