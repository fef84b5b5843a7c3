// The transfer, hand-over, pick-up completion and in-progress states of the
// agent's legs, and the session's wait for a hand-over answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CtSvc.h"
#include "silmagEvFsm.h"
#include "silmagLegStatesFixture.h"
#include "silmagPlainLines.h"

using namespace silmService;
using namespace silmtest;

namespace
{
using SilmAgLegTransferTest = cSilmAgLegStatesTest;
using SilmAgLegHandoverTest = cSilmAgLegStatesTest;
using SilmAgLegInProgressTest = cSilmAgLegStatesTest;


constexpr uint64_t kAnswered = 64;

// The end of a transfer for monitoring: a local transfer answered or the
// transferred call active. The untagged leg has the session check for
// supervisors, the tagged leg resumes it (the B leg whose session waits
// starts tagging); a held call waits for the retrieve; a completion that is
// not local or still alerts changes nothing.
TEST_F(SilmAgLegTransferTest, TransferEnds)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int session;
        sCallSetting call;
        int32_t type;
        uint8_t local;
        int32_t callStatus;
        int after;
        EvIds events;
    } const cases[] = {
        {"A untagged, completed", CSILMA_model_id, 1, 1, {}, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 0, SilmAInProgress,
         {leg::EvCheckMonitors}},
        {"B untagged, active", CSILMB_model_id, 1, 1, {}, UCE_MWCI_CT_ACTIVE_SECONDARY, 0, 0, SilmBInProgress,
         {leg::EvCheckMonitors}},
        {"A tagged, completed", CSILMA_model_id, 0, 7, {}, UCE_MWCI_CT_COMPLETE_SECONDARY, 1, 0, SilmAConnected,
         {leg::EvResume}},
        {"B tagged, session waiting, completed", CSILMB_model_id, 0, 1, {}, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 0,
         SilmBInProgress, {leg::EvStartTag}},
        {"B tagged, session waiting, active", CSILMB_model_id, 0, 1, {}, UCE_MWCI_CT_ACTIVE_PRIMARY, 0, 0,
         SilmBInProgress, {leg::EvStartTag}},
        {"B tagged, session monitoring", CSILMB_model_id, 0, 7, {}, UCE_MWCI_CT_ACTIVE_PRIMARY, 0, 0, SilmBConnected,
         {leg::EvResume}},
        {"held", CSILMA_model_id, 0, 7, {0, kHeldA}, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 0, SilmAOnHold, {}},
        {"not a local transfer", CSILMA_model_id, 1, 1, {}, UCE_MWCI_CT_COMPLETE_PRIMARY, 0, 0,
         SilmATransferInProgress, {}},
        {"still alerting", CSILMB_model_id, 0, 1, {}, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 1, SilmBTransferInProgress, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sCallSetting call = c.call;
        call.session = c.session;
        startCall(c.leg, SilmATransferInProgress, c.fsmType, call);
        const sOutcome out = mwci(c.type, EvUCEMWCInfoA, [&](sUceMWCInfo& i) {
            i.m_mwciSpeData.m_ctComplete.isLocalTransfer = c.local;
            i.m_mwciSpeData.m_ctComplete.callStatus = c.callStatus;
        });
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.events);
        if (out.state == SilmAInProgress) {
            EXPECT_EQ(out.previous, SilmAConnected);
        }
        if (!c.events.empty() && c.events[0] == leg::EvStartTag) {
            const bool completion = c.type == UCE_MWCI_CT_COMPLETE_PRIMARY;
            EXPECT_EQ(out.payload<leg::sStartTagData>().requestMedia(), !completion);
        }
        endCall();
    }
}

// The transfer service's own messages end the transfer for the legs: its
// completion of a blind transfer (local, answered) and of an answered
// consultation; a consultation completed while the consulted party still
// rings and the time-out of an unanswered transfer leave the leg waiting.
TEST_F(SilmAgLegTransferTest, TheTransferServicesMessagesEndTheTransfer)
{
    sCommonContextId secondCall{};
    secondCall.contextName[0] = 0x5C;
    secondCall.contextType = 1;
    using tBuild = std::function<void(cUceMultiWayCallInfo&, const sCommonContextId&)>;
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int session;
        tBuild build;
        int after;
        EvIds events;
    } const cases[] = {
        {"A untagged, blind transfer completed", CSILMA_model_id, 1, 1,
         [&](cUceMultiWayCallInfo& m, const sCommonContextId& call) { CTSVC::buildCompletion(m, call, 0, "", secondCall); }, SilmAInProgress,
         {leg::EvCheckMonitors}},
        {"B tagged, session waiting, consultation answered", CSILMB_model_id, 0, 1,
         [&](cUceMultiWayCallInfo& m, const sCommonContextId& call) { CTSVC::buildConsultCompletion(m, call, 1, "", secondCall, false); },
         SilmBInProgress, {leg::EvStartTag}},
        {"A tagged, consultation answered", CSILMA_model_id, 0, 7,
         [&](cUceMultiWayCallInfo& m, const sCommonContextId& call) { CTSVC::buildConsultCompletion(m, call, 0, "", secondCall, true); },
         SilmAConnected, {leg::EvResume}},
        {"A tagged, consulted party still rings", CSILMA_model_id, 0, 7,
         [&](cUceMultiWayCallInfo& m, const sCommonContextId& call) { CTSVC::buildConsultCompletion(m, call, 0, "", secondCall, true, true); },
         SilmATransferInProgress, {}},
        {"B untagged, unanswered transfer timed out", CSILMB_model_id, 1, 1,
         [&](cUceMultiWayCallInfo& m, const sCommonContextId& call) { CTSVC::buildTimeOut(m, call, 1, "", secondCall); }, SilmBTransferInProgress,
         {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sCallSetting call;
        call.session = c.session;
        startCall(c.leg, SilmATransferInProgress, c.fsmType, call);
        auto message = std::make_unique<cUceMultiWayCallInfo>();
        c.build(*message, m_call);
        const sUceMWCInfo& built = message->m_info;
        const sOutcome out =
            mwci(built.m_multiWayCallInfoType, EvUCEMWCInfoA, [&](sUceMWCInfo& i) { i = built; });
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.events);
        if (out.state == SilmAInProgress) {
            EXPECT_EQ(out.previous, SilmAConnected);
        }
        if (!c.events.empty() && c.events[0] == leg::EvStartTag) {
            EXPECT_FALSE(out.payload<leg::sStartTagData>().requestMedia()) << "a completion asks for no media";
        }
        endCall();
    }
}

// An answer during a transfer: the tagged leg starts tagging as on any
// answer, the untagged B leg ignores it, the untagged A leg lists none.
TEST_F(SilmAgLegTransferTest, AnswerDuringTransfer)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int after;
        EvIds session;
    } const cases[] = {
        {"A tagged", CSILMA_model_id, 0, SilmAInProgress, {leg::EvStartTag}},
        {"B tagged", CSILMB_model_id, 0, SilmBInProgress, {leg::EvStartTag}},
        {"A untagged", CSILMA_model_id, 1, SilmATransferInProgress, {}},
        {"B untagged", CSILMB_model_id, 1, SilmBTransferInProgress, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmATransferInProgress, c.fsmType);
        const sOutcome out = give(EvUCEAnswer, c.leg == CSILMA_model_id ? 1 : 2, nullptr, 0);
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        endCall();
    }
}

// The A untagged leg of a hand-over call waits for media on a completion,
// not on an activation.
TEST_F(SilmAgLegTransferTest, HandoverCallWaitsForMediaOnCompletion)
{
    for (int32_t type : {UCE_MWCI_CT_COMPLETE_PRIMARY, UCE_MWCI_CT_ACTIVE_PRIMARY}) {
        SCOPED_TRACE(type);
        startCall(CSILMA_model_id, SilmATransferInProgress, 1, {0, kCstaHandover});
        const sOutcome out = mwci(type, EvUCEMWCInfoA, [](sUceMWCInfo& i) { i.m_mwciSpeData.m_ctComplete.isLocalTransfer = 1; });
        ASSERT_EQ(out.sessionIds(), EvIds{leg::EvCheckMonitors});
        EXPECT_EQ(out.payload<leg::sCheckMonitors>().iswaitforMedia, type == UCE_MWCI_CT_COMPLETE_PRIMARY ? 1 : 0);
        endCall();
    }
}

// During a transfer: a request is refused at once, a hand-over request waits
// for the leg to leave the transfer, a notification waits on the tagged leg
// only; the A untagged leg moved into a conference.
TEST_F(SilmAgLegTransferTest, InformationDuringTransfer)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int32_t type;
        int after;
        bool postponed;
        const char* routine;
    } const cases[] = {
        {"request", CSILMA_model_id, 0, UCE_MWCI_SILM_BEGIN_CONF_REQ, SilmATransferInProgress, false, "early"},
        {"hand-over request", CSILMB_model_id, 1, UCE_MWCI_SILM_HANDOVER_REQ, SilmBTransferInProgress, true, nullptr},
        {"notification, tagged", CSILMA_model_id, 0, UCE_MWCI_SILM_NOTIFICATION, SilmATransferInProgress, true,
         nullptr},
        {"notification, untagged", CSILMA_model_id, 1, UCE_MWCI_SILM_NOTIFICATION, SilmATransferInProgress, false,
         nullptr},
        {"whisper, tagged", CSILMB_model_id, 0, UCE_MWCI_WHISPER_INFO, SilmBTransferInProgress, false,
         "storeConnection"},
        {"whisper, untagged", CSILMB_model_id, 1, UCE_MWCI_WHISPER_INFO, SilmBTransferInProgress, false, nullptr},
        {"into a conference", CSILMA_model_id, 1, UCE_MWCI_NOTIFY_OK, SilmAInLargeConference, false, nullptr},
        {"into a conference, B", CSILMB_model_id, 1, UCE_MWCI_NOTIFY_OK, SilmBTransferInProgress, false, nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmATransferInProgress, c.fsmType);
        const sOutcome out = mwci(c.type, EvUCEMWCInfoA, [](sUceMWCInfo& i) { i.m_conferenceId = 55; });
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.postponed, c.postponed);
        EXPECT_TRUE(out.sessionEvents.empty());
        if (c.routine != nullptr) {
            EXPECT_TRUE(g_log.has(c.routine));
        } else {
            EXPECT_TRUE(g_log.calls.empty());
        }
        if (c.after == SilmAInLargeConference) {
            onCall([&](UceDistributor*) { EXPECT_EQ(legContext(m_leg)->area().m_lcsSsalConfId, 55u); });
        }
        endCall();
    }
}

// The hand-over ends with a merge: the own side merged sends the
// supervisors to the new context and ends the session; the other side
// merged leaves the call in a transfer.
TEST_F(SilmAgLegHandoverTest, MergeEndsTheHandover)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        eUceEventID event;
        int32_t result, mergedSide;
        uint64_t ind3;
        int handedOver;
        int after;
        EvIds session;
        bool forgotten;
    } const cases[] = {
        {"A tagged, request A merged", CSILMA_model_id, 0, EvUCECallMergeReq, 0, 0, 0x4000000ULL, 1,
         SilmATerminating, {leg::EvCallEnd}, true},
        {"A tagged, hand-over not sent", CSILMA_model_id, 0, EvUCECallMergeReq, 0, 0, 0x4000000ULL, 2,
         SilmATerminating, {leg::EvCallEnd}, false},
        {"A untagged, response A merged", CSILMA_model_id, 1, EvUCECallMergeResp, 1, 0, 0, 1, SilmATerminating,
         {leg::EvCallEnd}, false},
        {"A tagged, response B merged", CSILMA_model_id, 0, EvUCECallMergeResp, 1, 1, 0, 1, SilmATransferInProgress, {},
         false},
        {"A tagged, response failed", CSILMA_model_id, 0, EvUCECallMergeResp, 0, 0, 0, 1, SilmATransferInProgress, {},
         false},
        {"B untagged, response read from the indication", CSILMB_model_id, 1, EvUCECallMergeResp, 0, 0, 0x8000000ULL,
         1, SilmBTerminating, {leg::EvCallEnd}, false},
        {"B tagged, request A merged", CSILMB_model_id, 0, EvUCECallMergeReq, 0, 0, 0x4000000ULL, 1,
         SilmBTransferInProgress, {}, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int state = c.leg == CSILMA_model_id ? int(SilmAHandoverInProgress) : int(SilmBHandoverInProgress);
        startCall(c.leg, state, c.fsmType, {0, c.ind3});
        g_log.handoverToPartner = c.handedOver;
        std::vector<uint8_t> message(16088, 0);
        reinterpret_cast<cUceBaseMsg*>(message.data())->m_messageId = 29;
        std::memcpy(message.data() + 120, &c.result, 4);
        std::memcpy(message.data() + 128, &c.mergedSide, 4);
        const sOutcome out = give(c.event, 95, nullptr, 0, reinterpret_cast<cUceBaseMsg*>(message.data()));
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (!c.session.empty()) {
            EXPECT_TRUE(g_log.has(std::string("toPartner ") + (c.leg == CSILMA_model_id ? "0" : "1") + " 69"));
        }
        EXPECT_EQ(g_log.has("forget"), c.forgotten);
        endCall();
    }
}

// A failed hand-over brings the leg back: connected (the tagged session
// resumes) or, for a held call, on hold without any event.
TEST_F(SilmAgLegHandoverTest, FailedHandover)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        uint64_t ind3;
        int32_t action;
        int after;
        EvIds session;
    } const cases[] = {
        {"A untagged", CSILMA_model_id, 1, 0, 3, SilmAConnected, {}},
        {"A tagged", CSILMA_model_id, 0, 0, 3, SilmAConnected, {leg::EvResume}},
        {"B tagged, held", CSILMB_model_id, 0, kHeldA, 3, SilmBOnHold, {}},
        {"another transfer action", CSILMB_model_id, 0, 0, 2, SilmBHandoverInProgress, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int state = c.leg == CSILMA_model_id ? int(SilmAHandoverInProgress) : int(SilmBHandoverInProgress);
        startCall(c.leg, state, c.fsmType, {0, c.ind3});
        const sOutcome out = csta(leg::kCstaCallTransfer, c.leg == CSILMA_model_id ? 0 : 1, c.action);
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        endCall();
    }
}

// The supervisors handed over to the B leg that waits for the hand-over:
// answered and not held the session restarts; otherwise the leg waits for
// the answer or the retrieve; a notification the session could not take
// puts the tagged leg on the Inactive table.
TEST_F(SilmAgLegHandoverTest, SupervisorHandoverToTheNewContext)
{
    struct sCase
    {
        const char* name;
        uint8_t fsmType;
        uint64_t ind3;
        int processed;
        int after;
        const char* routine;
        uint8_t fsmAfter;
    } const cases[] = {
        {"answered", 0, kAnswered, 1, SilmBInProgress, "handoverNotification restart", 0},
        {"answered and held", 1, kAnswered | kHeldA, 1, SilmBOnHold, "handoverNotification", 1},
        {"not answered", 0, 0, 1, SilmBHandoverInProgressActiveCtx, "handoverNotification", 0},
        {"answered, not taken, tagged", 0, kAnswered, 2, SilmBConnected, "handoverNotification restart", 1},
        {"not answered, not taken", 0, 0, 2, SilmBHandoverInProgressActiveCtx, "handoverNotification", 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMB_model_id, SilmBWaitHandoverCompl, c.fsmType, {0, c.ind3});
        g_log.handoverNotification = c.processed;
        const sOutcome out = notification(SILM_NOTIF_SUPERVISOR_HANDOVER, EvUCEMWCInfoB);
        EXPECT_EQ(out.state, c.after);
        EXPECT_TRUE(g_log.has(c.routine));
        EXPECT_EQ(out.fsmType, c.fsmAfter);
        if (c.after == SilmBInProgress) {
            EXPECT_EQ(out.previous, SilmBConnected);
        }
        endCall();
    }
}

// The transferred call active, or the answer, on the B leg taking the
// monitoring over.
TEST_F(SilmAgLegHandoverTest, NewContextStartsMonitoring)
{
    struct sCase
    {
        const char* name;
        int state;
        uint8_t fsmType;
        sCallSetting call;
        eUceEventID event;
        int after;
        EvIds session;
    } const cases[] = {
        {"waiting, active, tagged", SilmBWaitHandoverCompl, 0, {}, EvUCEMWCInfoB, SilmBInProgress, {leg::EvStartTag}},
        {"waiting, active, untagged", SilmBWaitHandoverCompl, 1, {}, EvUCEMWCInfoB, SilmBInProgress,
         {leg::EvCheckMonitors}},
        {"waiting, active, held", SilmBWaitHandoverCompl, 0, {0, kHeldA}, EvUCEMWCInfoB, SilmBOnHold, {}},
        {"after the notification, active, tagged", SilmBHandoverInProgressActiveCtx, 0, {}, EvUCEMWCInfoB,
         SilmBConnected, {leg::EvResume}},
        {"after the notification, answered, tagged hand-over call", SilmBHandoverInProgressActiveCtx, 0,
         {0, kCstaHandover}, EvUCEAnswer, SilmBInProgress, {leg::EvStartTag}},
        {"after the notification, answered, tagged plain call", SilmBHandoverInProgressActiveCtx, 0, {}, EvUCEAnswer,
         SilmBHandoverInProgressActiveCtx, {}},
        {"after the notification, answered, untagged", SilmBHandoverInProgressActiveCtx, 1, {}, EvUCEAnswer,
         SilmBInProgress, {leg::EvCheckMonitors}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMB_model_id, c.state, c.fsmType, c.call);
        const sOutcome out = c.event == EvUCEAnswer ? give(EvUCEAnswer, 2, nullptr, 0)
                                                    : mwci(UCE_MWCI_CT_ACTIVE_SECONDARY, c.event);
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (c.after == SilmBInProgress) {
            EXPECT_EQ(out.previous, SilmBConnected);
        }
        if (c.event == EvUCEAnswer && !c.session.empty() && c.session[0] == leg::EvStartTag) {
            EXPECT_FALSE(out.payload<leg::sStartTagData>().requestMedia());
        }
        if (c.event == EvUCEAnswer && !c.session.empty() && c.session[0] == leg::EvCheckMonitors) {
            EXPECT_EQ(out.payload<leg::sCheckMonitors>().iswaitforMedia, 1);
        }
        endCall();
    }
}

// The pick-up completes (as CSTA information, or carried by a CMS
// information): the session starts or checks for supervisors with the
// pick-up's intercept; the untagged leg of a held call waits on hold.
TEST_F(SilmAgLegInProgressTest, PickupCompletes)
{
    struct sCase
    {
        const char* name;
        uint8_t fsmType;
        uint64_t ind3;
        bool viaCms;
        int after;
        EvIds session;
    } const cases[] = {
        {"untagged", 1, 0, false, SilmAInProgress, {leg::EvCheckMonitors}},
        {"tagged", 0, 0, false, SilmAInProgress, {leg::EvStartTag}},
        {"untagged, held", 1, kHeldA, false, SilmAOnHold, {}},
        {"tagged, held", 0, kHeldA, false, SilmAInProgress, {leg::EvStartTag}},
        {"untagged, by CMS information", 1, 0, true, SilmAInProgress, {leg::EvCheckMonitors}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id, SilmAWaitPickupCompl, c.fsmType, {0, c.ind3});
        sOutcome out;
        if (c.viaCms) {
            auto cms = std::make_unique<cUceCmsInfo>();
            cms->m_indication = CMS_IND_CSTA_INFO;
            std::vector<uint8_t> item(4, 0);
            const int32_t id = EvUCECstaInfo;
            std::memcpy(item.data(), &id, 4);
            const auto info = cstaData(leg::kCstaPickupComplete, 0, 0);
            item.insert(item.end(), info.begin(), info.end());
            ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, item.data(), item.size(), cms->m_items));
            out = give(EvUCECmsInfo, 231, nullptr, 0, reinterpret_cast<cUceBaseMsg*>(cms.get()));
        } else {
            out = csta(leg::kCstaPickupComplete, 0, 0);
        }
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (c.after == SilmAInProgress) {
            EXPECT_EQ(out.previous, SilmAConnected);
            const int32_t selector = c.fsmType == 0 ? out.payload<leg::sStartTagData>().m_interceptSelector
                                                    : out.payload<leg::sCheckMonitors>().m_interceptSelector;
            EXPECT_EQ(selector, 1);
        }
        endCall();
    }
}

// A CMS information that reports no completed pick-up (another kind, no
// embedded event, another event, another CSTA information) leaves the leg
// waiting and writes the one line of a message the state does not take.
TEST_F(SilmAgLegInProgressTest, CmsInformationWithoutPickupCompletionOnlyTraces)
{
    struct sCase
    {
        const char* name;
        int32_t indication;
        bool withItem;
        int32_t embedded;
        int32_t cstaType;
    } const cases[] = {
        {"another kind", CMS_IND_MWCI_INFO, true, EvUCECstaInfo, leg::kCstaPickupComplete},
        {"no embedded event", CMS_IND_CSTA_INFO, false, EvUCECstaInfo, leg::kCstaPickupComplete},
        {"another embedded event", CMS_IND_CSTA_INFO, true, EvUCEAnswer, leg::kCstaPickupComplete},
        {"another CSTA information", CMS_IND_CSTA_INFO, true, EvUCECstaInfo, leg::kCstaChms},
    };
    for (uint8_t fsmType : {0, 1}) {
        for (const sCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fsmType == 0 ? ", tagged" : ", untagged"));
            startCall(CSILMA_model_id, SilmAWaitPickupCompl, fsmType);
            auto cms = std::make_unique<cUceCmsInfo>();
            cms->m_indication = c.indication;
            if (c.withItem) {
                std::vector<uint8_t> item(4, 0);
                std::memcpy(item.data(), &c.embedded, 4);
                const auto info = cstaData(c.cstaType, 0, 0);
                item.insert(item.end(), info.begin(), info.end());
                ASSERT_TRUE(
                    encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, item.data(), item.size(), cms->m_items));
            }
            std::string text;
            sOutcome out;
            {
                cSilmPlainLines lines("silmag_pickup_cms_plain");
                out = give(EvUCECmsInfo, 231, nullptr, 0, reinterpret_cast<cUceBaseMsg*>(cms.get()));
                text = lines.since();
            }
            EXPECT_EQ(out.state, SilmAWaitPickupCompl);
            EXPECT_TRUE(out.sessionIds().empty());
            EXPECT_NE(text.find("Not interested in cmsInfo"), std::string::npos) << text;
            EXPECT_EQ(text.find("Encapsulated event is not a UCE event."), std::string::npos) << text;
            EXPECT_EQ(text.find("Current message is not a CMSInfo."), std::string::npos) << text;
            endCall();
        }
    }
}

// While the session works: a request is refused as in progress, transfers
// and notifications wait for the leg's return, responses go to the
// session, and information the agent service sent itself is ignored.
TEST_F(SilmAgLegInProgressTest, InformationWhileInProgress)
{
    struct sCase
    {
        const char* name;
        int32_t type;
        bool byItself;
        bool postponed;
        const char* routine;
        EvIds session;
    } const cases[] = {
        {"request", UCE_MWCI_SILM_BEGIN_CONF_REQ, false, false, "inProgress", {}},
        {"transfer request", UCE_MWCI_CALL_TRANSFER_REQ, false, true, nullptr, {}},
        {"blind transfer request", UCE_MWCI_BLIND_TRANSFER_REQ, false, true, nullptr, {}},
        {"notification", UCE_MWCI_SILM_NOTIFICATION, false, true, nullptr, {}},
        {"hand-over request", UCE_MWCI_SILM_HANDOVER_REQ, false, false, "handoverReq", {}},
        {"hand-over response", UCE_MWCI_SILM_HANDOVER_RESP, false, false, nullptr, {leg::EvHandoverResp}},
        {"information response", UCE_MWCI_SILM_INFO_RESP, false, false, nullptr, {leg::EvInfoResp}},
        {"lawful-intercept terminated", UCE_MWCI_CALEA_TERMINATE_RESP, false, false, nullptr,
         {leg::EvSvcTerminateResp}},
        {"sent by itself", UCE_MWCI_CALL_TRANSFER_REQ, true, false, nullptr, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMB_model_id, SilmBInProgress, 0);
        const sOutcome out = mwci(c.type, EvUCEMWCInfoB, [&](sUceMWCInfo& i) {
            if (c.byItself) i.m_processedServices = SilmProcessedServiceBit(CSILMB_model_id);
        });
        EXPECT_EQ(out.state, SilmBInProgress);
        EXPECT_EQ(out.postponed, c.postponed);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (c.routine != nullptr) {
            EXPECT_TRUE(g_log.has(c.routine));
        } else {
            EXPECT_TRUE(g_log.calls.empty());
        }
        if (c.type == UCE_MWCI_CALEA_TERMINATE_RESP) {
            const auto data = out.payload<leg::sSvcTerminateRespData>();
            EXPECT_EQ(data.m_terminated, 1);
            EXPECT_EQ(data.m_model, 74);
        }
        endCall();
    }
}

// A retrieve while the session works changes the state the leg returns to:
// the large conference when its circuit is the conference's.
TEST_F(SilmAgLegInProgressTest, RetrieveChangesTheReturnState)
{
    for (bool conference : {false, true}) {
        SCOPED_TRACE(conference);
        startCall(CSILMA_model_id, SilmAInProgress, 0);
        onCall([&](UceDistributor*) {
            auto context = legContext(m_leg);
            if (conference) {
                sSilmMediaServerInfo circuit{};
                circuit.m_hasCircuit = 1;
                context->setExtCircuitInfo(circuit, SCC_model_id);
            }
            context->set(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE);
            context->flush();
        });
        const sOutcome out = csta(leg::kCstaChms, 1, leg::kChmsRetrieve);
        EXPECT_EQ(out.state, SilmAInProgress);
        EXPECT_EQ(out.previous, conference ? SilmAInLargeConference : SilmAConnected);
        onCall([&](UceDistributor*) { EXPECT_FALSE(legContext(m_leg)->isSet(SILM_AG_F1_SUSPEND_ON_SILM_COMPLETE)); });
        endCall();
    }
}

// The session (model 69's machine) waits for the answer to its hand-over
// request; the supervisor's pending answer goes to this engine, so its
// kind and code are read back from the engine's own messages.
class SilmAgLegHandoverAnswerTest : public cSilmAgLegStatesTest
{
protected:
    void waitForAnswer(uceModelID_t supervisor, const char* alias = nullptr)
    {
        sCallSetting waiting;
        waiting.session = SilmWaitHandoverResponse;
        startCall(CSILMA_model_id, SilmAConnected, 0, waiting);
        onCall([&](UceDistributor*) {
            auto context = legContext(m_leg);
            sSilmSendRecvInfo dest{};
            dest.m_model = supervisor;
            dest.m_context = m_call;
            std::strncpy(dest.m_alias, alias != nullptr ? alias : UceRWcontext->getMyUceAlias(), sizeof dest.m_alias - 1);
            context->setPendingResponseDest(dest);
            context->flush();
        });
        answers();  // nothing earlier counts
    }
    // (kind, code) of each monitoring message this engine sent itself.
    static std::vector<std::pair<int32_t, int32_t>> answers()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        sUceReceived got;
        while (s_engine->takeOwnSent(got)) {
            if (got.body.size() < 1132) continue;
            int32_t kind = 0;
            int32_t code = 0;
            std::memcpy(&kind, got.body.data() + SILM_MWCI_TYPE_AT, sizeof kind);
            std::memcpy(&code, got.body.data() + 1128, sizeof code);
            out.emplace_back(kind, code);
        }
        return out;
    }
    uceModelID_t pendingModel()
    {
        uceModelID_t model = 0;
        onCall([&](UceDistributor*) { model = legContext(m_leg)->getPendingResponseDest().m_model; });
        return model;
    }
};

// Without an answer before the timer expires the session goes on as if the
// merged context had accepted the hand-over: an accepted answer is raised
// and taken by the same state, so a barge-in supervisor gets its success.
TEST_F(SilmAgLegHandoverAnswerTest, HandoverAnswerTimeoutGoesOnAsAccepted)
{
    waitForAnswer(SILMC_BI_model_id);
    EXPECT_EQ(local(leg::EvMsgTimeout), leg::kSessionWaitForRequest);
    const auto& events = s_half.sessionEvents;
    const auto answer = std::find_if(events.begin(), events.end(),
                                     [](const auto& e) { return e.first == leg::EvHandoverResp; });
    EXPECT_NE(answer, events.end());
    if (answer != events.end()) {
        const cSilmHandoverRespEv accepted(reinterpret_cast<const sUceMWCInfo*>(answer->second.data()),
                                           SILM_MWCI_DATA_SIZE);
        EXPECT_EQ(accepted.getRespCode(), CSILM_SUCCESS);
    }
    EXPECT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{{UCE_MWCI_SILM_BEGIN_CONF_RESP, CSILM_SUCCESS}}));
    endCall();
}

// The answer itself: a refusal is passed on to the supervisor, an acceptance
// goes on by the supervisor's kind (a barge-in is answered at once; the
// continuous and on-demand roads are the session road tests'), a supervisor
// of no known kind is refused as not allowed, the end of the call answers
// unstable.
TEST_F(SilmAgLegHandoverAnswerTest, HandoverAnswer)
{
    struct sCase
    {
        const char* name;
        uceModelID_t supervisor;
        int32_t code;  // -1: the call ends instead
        int after;
        int32_t answered;  // the supervisor's answer code
    } const cases[] = {
        {"refused", CSILM_OD_model_id, CSILM_UNSTABLE_CALL, leg::kSessionWaitForRequest, CSILM_UNSTABLE_CALL},
        {"refused in progress", CSILM_CONT_model_id, CSILM_ERROR_SILM_IN_PROGRESS, leg::kSessionWaitForRequest,
         CSILM_ERROR_SILM_IN_PROGRESS},
        {"accepted, barge-in", SILMC_BI_model_id, CSILM_SUCCESS, leg::kSessionWaitForRequest, CSILM_SUCCESS},
        {"accepted, unknown supervisor", 42, CSILM_SUCCESS, leg::kSessionWaitForRequest, CSILM_MONITOR_NOT_ALLOWED},
        {"call ends", CSILM_OD_model_id, -1, leg::kSessionWaitForRequest, CSILM_UNSTABLE_CALL},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        waitForAnswer(c.supervisor);
        int after = -1;
        if (c.code < 0) {
            after = local(leg::EvCallEnd);
        } else {
            cSilmHandoverRespEv resp;
            resp.setRespCode(c.code);
            const sUceMWCInfo info = resp.getrawData();
            after = local(leg::EvHandoverResp, &info, sizeof info);
        }
        EXPECT_EQ(after, c.after);
        const auto sent = answers();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), std::make_pair(static_cast<int32_t>(UCE_MWCI_SILM_BEGIN_CONF_RESP), c.answered));
        if (c.code > 0) {
            EXPECT_EQ(pendingModel(), 0);  // a refusal ends the request
        }
        endCall();
    }
}

// An answer to the waiting supervisor that cannot go out (its node is not
// known) is only traced, as a plain line, and the session still ends the
// wait: at the end of the call, and after a refusal whose own answer failed.
TEST_F(SilmAgLegHandoverAnswerTest, AnUnsentAnswerIsAPlainLine)
{
    for (const bool callEnds : {true, false}) {
        SCOPED_TRACE(callEnds ? "call ends" : "refused");
        waitForAnswer(CSILM_OD_model_id, "nowhere");
        std::string text;
        int after = -1;
        {
            cSilmPlainLines lines("silmag_handover_plain");
            if (callEnds) {
                after = local(leg::EvCallEnd);
            } else {
                cSilmHandoverRespEv resp;
                resp.setRespCode(CSILM_UNSTABLE_CALL);
                const sUceMWCInfo info = resp.getrawData();
                after = local(leg::EvHandoverResp, &info, sizeof info);
            }
            text = lines.since();
        }
        EXPECT_EQ(after, leg::kSessionWaitForRequest);
        EXPECT_TRUE(answers().empty());
        EXPECT_NE(text.find("FAILED sending BeginConfResp\n"), std::string::npos) << text;
        endCall();
    }
}
} // namespace
