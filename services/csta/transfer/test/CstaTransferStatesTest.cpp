// The states of a side that follows a call transfer (WaitTransferResp,
// TransferTimeout, Transferring) or takes part in a conference, the shared
// transfer-response and multi-way-call-information processing, and the
// hunt-group data, their handlers run inside a call of the in-process
// engine: releases (for the half call the engine distributes them to),
// the consulted party's answer, CSTA and multi-way call information,
// requests and release acknowledgements. Events and responses reach the
// fake "ctigate_G1". The roads into these states (the connected-call
// states' handlers) are not covered here.
#include <gtest/gtest.h>

#include "Cms.h"
#include "CstaForwarding.h"
#include "CstaHuntGroupQueued.h"
#include "CstaHuntGroupRedirect.h"
#include "CstaInCallFixture.h"
#include "CstaSilm.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTraceFile.h"
#include "Cms.h"
#include "SilmCstaInfo.h"
#include "SilmTrace.h"
#include "MlhgTbl.h"
#include "SvcCmsUtility.h"
#include "SvcServiceActivity.h"
#include "UceAnswer.h"
#include "VytTm.h"
#include "CtSvc.h"
#include "SdalSvcData.h"
#include "SvcUtility.h"

// The silent-monitoring service's records and their raise come from its own
// source; its trace lines and names, which need the service's contexts, are
// not written here.
namespace silmService
{
void SilmTraceInfo(const char*, ...) {}
void SilmTraceError(const char*, ...) {}
const char* SilmSilMonTypeToString(int32_t) { return ""; }
}  // namespace silmService

namespace
{
// Stands in for the one-number service: it starts (only while a test
// accepts it, so the suite's other tests find it refused as before) and
// stops in a call and does nothing else.
class cOneNumberService : public UceSvcModel
{
public:
    cOneNumberService() : UceSvcModel(196, 10) {}
    void process(UceEvent*, UceDistributor*) override {}
    int initiate(UceDistributor*) override { return m_accepting ? 0 : 1; }
    bool m_accepting = false;
};
}  // namespace

class CstaTransferStatesTest : public cCstaInCallFixture
{
protected:
    static void SetUpTestSuite()
    {
        cCstaInCallFixture::SetUpTestSuite();
        // The engine's service host owns it and deletes it with the engine.
        s_oneNumberService = new cOneNumberService;
        ASSERT_EQ(s_engine->serviceHost().register_service(s_oneNumberService), 0);
    }
    static inline cOneNumberService* s_oneNumberService = nullptr;
};

// A side's own leg released while waiting: during a blind transfer in which
// the side's party is D1, D1's blind-transfer CONNECTIONCLEARED goes out once
// and the side ends (Terminating after the phone's release, the side's end
// when the engine made it); any other release only keeps its cause, and the
// release of D3 during a consultation transfer is marked.
TEST_F(CstaTransferStatesTest, WaitTransferRespReleases)
{
    const sCommonContextId aLeg = contextOf(0xA1), bLeg = contextOf(0xB1), engineMade = contextOf(0xE1);
    struct sCase
    {
        const char* name;
        int32_t side;
        uceModelID_t owner;
        uint64_t flags;
        int32_t transferringSide;
        bool fromLeg;
        int next;
        bool btCleared;
        bool releaseB;
    } cases[] = {
        {"A: D1 hangs up", 0, 1, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, true, CSTA_TERMINATING, true, false},
        {"A: engine's release of D1", 0, 1, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, false, -1, false, false},
        {"A: D1 is the B party", 0, 1, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, true, -1, false, false},
        {"A: outgoing half call", 0, 2, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, true, -1, false, false},
        {"A: second call", 0, 1, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, true, -1, false, false},
        {"A: consultation", 0, 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, true, -1, false, false},
        {"B: D1 hangs up", 1, 2, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, true, CSTA_TERMINATING, true, false},
        {"B: engine clears D1", 1, 2, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, false, CSTA_IDLE, true, false},
        {"B: D1 at the incoming half call", 1, 1, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, true, -1, true, false},
        {"B: not D1", 1, 2, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, true, -1, false, false},
        {"B: D3 released", 1, 2, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, true, -1, false, true},
        {"B: D3 at the incoming half call", 1, 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, true, -1, false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t eventId = c.side == 0 ? EvUCEReleaseA : EvUCEReleaseB;
        asOwner(
            c.side, CSTA_WAIT_TRANSFER_RESP, c.owner, eventId,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, c.transferringSide);
                ASSERT_EQ(UceRWcontext->setLegContextID(0, aLeg), 0);
                ASSERT_EQ(UceRWcontext->setLegContextID(1, bLeg), 0);
                cUceRelease release;
                release.m_sourceContext = c.fromLeg ? (c.side == 0 ? aLeg : bLeg) : engineMade;
                release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
                release.releaseReason = 18;
                release.uceCauseCode = 17;  // busy
                ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            },
            [&](UceEvent* e, UceDistributor* d) {
                const int got = c.side == 0 ? CstaAWaitTransferRespReleaseA(e, d) : CstaBWaitTransferRespReleaseB(e, d);
                EXPECT_EQ(got, c.next);
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_SEND_EVT_FROM_BLOCKING_CTX) != 0, c.btCleared);
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) != 0, c.releaseB);
                if (c.side == 0)
                {
                    EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 15) << "the release's cause is kept";
                }
                UceRWcontext->clearBufferedReleaseMsg();
            });
        if (c.btCleared)
            expectEvents({{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}});
        else
            expectEvents({});
    }
    // Once sent, D1's blind-transfer CONNECTIONCLEARED is not sent again by
    // the A half call's release acknowledgement; before, it is, and the side
    // goes to Terminating.
    for (const bool sent : {true, false})
    {
        inSide(1, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS | (sent ? CSTA_SEND_EVT_FROM_BLOCKING_CTX : 0), 1);
            EXPECT_EQ(CstaBWaitTransferRespReleaseAckA(e, d), sent ? CSTA_NO_STATE_CHANGE : CSTA_TERMINATING);
        });
        expectEvents(sent ? std::vector<sEv>{} : std::vector<sEv>{{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}});
    }
    // Without any RELEASE nothing changes.
    inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
        g_pCstaSvcCtx->m_currentCstaCause = 7;
        EXPECT_EQ(CstaAWaitTransferRespReleaseA(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(CstaBWaitTransferRespReleaseB(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 7);
    });
    expectEvents({});
}

// The consulted party answers the second call: ESTABLISHED for the B party
// (cause 0, CONNECTED), a ring transfer becomes a consultation transfer and
// a later return to the previous state leads to Established. On the first
// call, in a blind transfer or after waiting for media nothing happens.
TEST_F(CstaTransferStatesTest, ConsultedPartyAnswers)
{
    for (const int32_t s : {0, 1})
    {
        inSide(s, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0);
            g_pCstaSvcCtx->m_previousState = CSTA_HELD;
            g_pCstaSvcCtx->m_currentCstaCause = 17;
            EXPECT_EQ(CstaWaitTransferRespAnswer(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL);
            EXPECT_EQ(g_pCstaSvcCtx->m_previousState, CSTA_ESTABLISHED);
        });
        expectEvents({{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_CONNECTED}});
    }
    struct sCase
    {
        uint64_t flags;
        int32_t previous;
    } quiet[] = {{CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HELD},
                 {CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, CSTA_HELD},
                 {CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, CSTA_ANSWERED_WAIT_FOR_MEDIA}};
    for (const sCase& c : quiet)
        inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            g_pCstaSvcCtx->m_previousState = c.previous;
            EXPECT_EQ(CstaWaitTransferRespAnswer(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flags);
            EXPECT_EQ(g_pCstaSvcCtx->m_previousState, c.previous);
        });
    expectEvents({});
}

// A blind transfer has been set up: D1 reports TRANSFERRED (NULL) and its
// blind-transfer FAILED under the blocking call id, D2 one TRANSFERRED in
// its connection state; the transferred-to party's CSTA id is kept (for the
// original called device too when it is the same device); on the second
// call only a continuity-check failure is recorded.
TEST_F(CstaTransferStatesTest, BlindTransferSetUp)
{
    const int32_t kSetup = CT_ACTION_BLIND_TRANSFER_SETUP;
    // D1 on the A side.
    inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
        g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].deviceID.setDn(
            std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()));
        cstaInfo(e, CSTAINFO_TYPE_CALL_TRANSFER, {{8, kSetup}, {20, 0x33}, {36, 55}});
        EXPECT_EQ(CstaWaitTransferCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
        const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        EXPECT_TRUE(side.m_flags & CSTA_TRANSFERRED_EVENT_SENT);
        EXPECT_EQ(side.m_device[CSTA_TRANSFERRED_TO].m_isCstaUID, 1);
        EXPECT_EQ(side.m_device[CSTA_TRANSFERRED_TO].uKeyOrUID.cstaUID.contextName[0], 0x33);
        EXPECT_EQ(side.m_device[CSTA_ORIG_CALLED].uKeyOrUID.cstaUID.contextName[0], 0x33);
        const sCommonContextId& blocking = g_pCstaSvcCommonCtx->m_d1BlockingCallId;
        EXPECT_NE(std::memcmp(&blocking, &UceCurrCtxname, sizeof blocking), 0) << "a call id of its own";
        EXPECT_EQ(std::memcmp(blocking.contextName + 1, UceCurrCtxname.contextName + 1, 15), 0);
    });
    expectEvents({{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_NULL}, {CSTA_EVENT_FAILED, 6, CSTA_STATE_FAILED}});
    // D2 on the B side, held by D1 and not; a context id of another kind is
    // not taken as the CSTA id.
    for (const uint64_t held : {kBSideHeld, kASideHeld})
    {
        inSide(1, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, held);
            cstaInfo(e, CSTAINFO_TYPE_CALL_TRANSFER, {{8, kSetup}, {20, 0x33}, {36, 7}});
            EXPECT_EQ(CstaWaitTransferCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].m_isCstaUID, 0);
        });
        expectEvents({{CSTA_EVENT_TRANSFERRED, 0, held == kASideHeld ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED}});
    }
    // The second call: the continuity-check failure only.
    inSide(1, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0);
        g_pCstaSvcCommonCtx->m_continuityCheckFailure = 0;
        cstaInfo(e, CSTAINFO_TYPE_CALL_TRANSFER, {{8, kSetup}, {48, 1}});
        EXPECT_EQ(CstaWaitTransferCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCommonCtx->m_continuityCheckFailure, 1);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL);
    });
    expectEvents({});
}

// A blind transfer failed: the call comes back to D1. D2 reports FAILED
// (the failure's cause), DIVERTED and ESTABLISHED (83 after busy, else 82)
// and the HELD of the holding parties (82), then Holding or Held; D1 its
// blind-transfer CONNECTIONCLEARED, ESTABLISHED and HELDs. A single-step
// transfer retrieves the call instead (Recalling).
TEST_F(CstaTransferStatesTest, BlindTransferFailed)
{
    const int32_t kFail = CT_ACTION_BLIND_TRANSFER_FAIL;
    struct sCase
    {
        const char* name;
        int32_t side;
        uint64_t flags;
        int32_t transferringSide;
        uint64_t held;
        int next;
        std::vector<sEv> events;
        bool retrieve;
    } cases[] = {
        {"D2 held by D1, busy", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, kBSideHeld, CSTA_HELD,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_DIVERTED, 83, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_ESTABLISHED, 83, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_CONNECTED}},
         false},
        {"D1 holding, plain blind transfer", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, kBSideHeld, CSTA_HOLDING,
         {{CSTA_EVENT_CONNECTIONCLEARED, 15, CSTA_STATE_NULL},
          {CSTA_EVENT_ESTABLISHED, 83, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD}},
         false},
        {"D1 holding, no auto-retrieve", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER |
                                                CSTA_NO_AUTO_RETRIEVE, 0, kBSideHeld, CSTA_HOLDING,
         {{CSTA_EVENT_CONNECTIONCLEARED, 15, CSTA_STATE_NULL},
          {CSTA_EVENT_ESTABLISHED, 83, CSTA_STATE_HOLD},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD}},
         false},
        {"D1 of a single-step transfer", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, 0, 0,
         CSTA_RECALLING, {}, true},
        {"D2 of a transfer to voice mail", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_TRANSFERTOVM, 0, 0,
         CSTA_RECALLING,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 83, CSTA_STATE_CONNECTED}}, false},
        {"second call, not D2", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 0, -1, {}, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, c.transferringSide, c.held);
            cstaInfo(e, CSTAINFO_TYPE_CALL_TRANSFER, {{8, kFail}, {12, 17}, {16, 18}});
            EXPECT_EQ(CstaWaitTransferCstaInfo(e, d), c.next);
            if (c.next == CSTA_RECALLING || c.next == CSTA_NO_STATE_CHANGE)
            {
                // The reconnection roads end as on an answer, which clears
                // the marks again.
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_CT_FAIL);
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_RELEASEB);
            }
            const auto raised = raisedIds(d);
            EXPECT_EQ(std::count(raised.begin(), raised.end(), EvUCETpccReq), c.retrieve ? 1 : 0);
        });
        expectEvents(c.events);
    }
}

// Other CSTA information while waiting: a transfer blocked on the second
// call and a failed call park return to the previous state (the park's
// flags cleared); on the first call, and for kinds not handled, the side
// keeps waiting.
TEST_F(CstaTransferStatesTest, TransferBlockedAndParkFailed)
{
    struct sCase
    {
        int32_t kind;
        int32_t action;
        uint64_t flags;
        int next;
        uint64_t flagsAfter;
    } cases[] = {
        {CSTAINFO_TYPE_CALL_TRANSFER, CT_ACTION_REQUEST_BLOCKED, CSTA_SECOND_CALL | CSTA_NORMAL_TRANSFER_IN_PROGRESS,
         CSTA_HOLDING, CSTA_SECOND_CALL | CSTA_NORMAL_TRANSFER_IN_PROGRESS},
        {CSTAINFO_TYPE_CALL_TRANSFER, CT_ACTION_REQUEST_BLOCKED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, -1,
         CSTA_NORMAL_TRANSFER_IN_PROGRESS},
        {CSTAINFO_TYPE_CALL_TRANSFER, 9, CSTA_NORMAL_TRANSFER_IN_PROGRESS, -1, CSTA_NORMAL_TRANSFER_IN_PROGRESS},
        {CSTAINFO_TYPE_PARK_FAILED, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HOLDING, 0},
        {CSTAINFO_TYPE_DND, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS, -1, CSTA_NORMAL_TRANSFER_IN_PROGRESS},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.action));
        inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0, 0, CSTA2_PARK_TO_SERVER);
            g_pCstaSvcCtx->m_previousState = CSTA_HOLDING;
            cstaInfo(e, c.kind, {{8, c.action}});
            EXPECT_EQ(CstaWaitTransferCstaInfo(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_PARK_TO_SERVER) != 0, c.kind != CSTAINFO_TYPE_PARK_FAILED);
        });
    }
    expectEvents({});
}

// A denied transfer: D1's application gets one negative answer for its
// transfer request ("resourceBusy" for a 503, else a privilege violation)
// and the side returns to its previous state; the other sides return
// silently; a denied single-step transfer clears the handover indication.
TEST_F(CstaTransferStatesTest, TransferDenied)
{
    struct sCase
    {
        const char* name;
        uint64_t flags;
        int32_t transferringSide;
        int32_t code;
        int next;
        const char* error;  // nullptr: no answer
        int32_t category;
        int32_t request;
    } cases[] = {
        {"D1, busy", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 503, CSTA_HELD, "resourceBusy", 3, CSTA_REQ_TRANSFERCALL},
        {"D1, refused", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 403, CSTA_HELD, "privilegeViolationSpecifiedDevice", 0,
         CSTA_REQ_TRANSFERCALL},
        {"D2", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, 503, CSTA_HELD, nullptr, 0, 0},
        {"single-step, not D1", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, 1, 403, CSTA_HELD, nullptr,
         0, 0},
        // Answered here, then handed on: the held call is retrieved.
        {"single-step, D1", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER | CSTA_HANDOVER_TO_ONS, 0, 403,
         CSTA_HOLDING, "privilegeViolationSpecifiedDevice", 0, CSTA_REQ_SINGLESTEPTRANSFERCALL},
        // Handed on: the shared processing answers D1's request.
        {"after TRANSFERRED", CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_TRANSFERRED_EVENT_SENT, 0, 503, CSTA_HELD,
         "invalidDeviceState", 2, CSTA_REQ_TRANSFERCALL},
        {"after TRANSFERRED, D2", CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_TRANSFERRED_EVENT_SENT, 1, 503, CSTA_HELD,
         nullptr, 0, 0},
    };
    uint32_t id = 700;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const bool own : {true, false})
        {
            onMwcInfo(
                0,
                [&](UceEvent*, UceDistributor*) {
                    transfer(c.flags, c.transferringSide);
                    UceRWcontext->setStatusIndication3(0x2000000000000ull);
                    g_pCstaSvcCtx->m_previousState = CSTA_HELD;
                    pending(CSTA_REQ_DEFLECT, ++id);
                },
                [&](UceEvent* e, UceDistributor* d) {
                    const int got =
                        own ? CstaWaitTransferRespMWCInfoMySide(e, d) : CstaWaitTransferRespMWCInfoOtherSide(e, d);
                    EXPECT_EQ(got, c.next);
                    const auto raised = raisedIds(d);
                    EXPECT_EQ(std::count(raised.begin(), raised.end(), EvUCETpccReq),
                              c.next == CSTA_HOLDING ? 1 : 0)
                        << "retrieve";
                    EXPECT_EQ(UceRWcontext->checkStatusIndication3(0x2000000000000ull),
                              !(c.flags & CSTA_HANDOVER_TO_ONS))
                        << "handover indication";
                },
                UCE_MWCI_CALL_TRANSFER_DENIED, c.code);
            if (c.error)
                expectRefused(c.error, c.category, c.request);
            else
                expectNoResponse();
        }
    }
}

// A single-step transfer refused before any TRANSFERRED is answered on D1
// and the held call retrieved; each half call's handler says so in its own
// words.
TEST_F(CstaTransferStatesTest, RefusedSingleStepTransferIsTracedByTheHandlerThatTookIt)
{
    const struct
    {
        bool own;
        const char* line;
        const char* notLine;
    } cases[] = {
        {true,
         "CstaWaitTransferRespMWCInfoMySide: SST DENIED before Transferred sent. Send NACK and retrieve the call",
         "Sending NACK and retrieve"},
        {false,
         "CstaWaitTransferRespMWCInfoOtherSide:SST DENIED before Transferred sent.Sending NACK and retrieve the call",
         "Send NACK and retrieve"},
    };
    uint32_t id = 800;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.own ? "own" : "other");
        std::string traced;
        onMwcInfo(
            0,
            [&](UceEvent*, UceDistributor*) {
                transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, 0);
                g_pCstaSvcCtx->m_previousState = CSTA_HELD;
                pending(CSTA_REQ_DEFLECT, ++id);
            },
            [&](UceEvent* e, UceDistributor* d) {
                const cCstaTraceFile trace("cstawaittransfersstdenied");
                c.own ? CstaWaitTransferRespMWCInfoMySide(e, d) : CstaWaitTransferRespMWCInfoOtherSide(e, d);
                traced = trace.since();
            },
            UCE_MWCI_CALL_TRANSFER_DENIED, 403);
        expectRefused("privilegeViolationSpecifiedDevice", 0, CSTA_REQ_SINGLESTEPTRANSFERCALL);
        EXPECT_NE(traced.find(c.line), std::string::npos) << traced;
        EXPECT_EQ(traced.find(c.notLine), std::string::npos) << traced;
    }
}

// A transfer that timed out: from the side's own half call only the
// failure mark is set; from the partner's half call FAILED (cause 69) goes
// out for D1's side as well. Both go to TransferTimeout, and the B side asks
// for the A half call's release acknowledgement.
TEST_F(CstaTransferStatesTest, TransferTimesOut)
{
    for (const int32_t s : {0, 1})
        for (const bool own : {true, false})
        {
            SCOPED_TRACE(std::to_string(s) + (own ? " own" : " other"));
            onMwcInfo(
                s, [&](UceEvent*, UceDistributor*) { transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, 0); },
                [&](UceEvent* e, UceDistributor* d) {
                const int got =
                    own ? CstaWaitTransferRespMWCInfoMySide(e, d) : CstaWaitTransferRespMWCInfoOtherSide(e, d);
                EXPECT_EQ(got, CSTA_TRANSFER_TIMEOUT);
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_CT_FAIL);
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) != 0, !own);
                if (!own)
                {
                    auto* call = dynamic_cast<UceCallEvent*>(e);
                    EXPECT_TRUE(call->get_data()[offsetof(sUceMWCInfo, m_mwciFlags)] & UCE_MWCI_FLAGS_CSTA_REQUEST)
                        << "single-step transfer marked as a CSTA request";
                }
                if (s == 1)
                {
                    EXPECT_EQ(d->deregister_for_preprocessing(1, EvUCEReleaseAckA, pCstaBSvc, false), 0)
                        << "registered for the release acknowledgement";
                }
            },
                UCE_MWCI_CT_TIME_OUT);
            expectEvents(own ? std::vector<sEv>{} : std::vector<sEv>{{CSTA_EVENT_FAILED, 69, CSTA_STATE_FAILED}});
        }
    // Information of a type not handled here leaves the side waiting.
    onMwcInfo(
        0, [&](UceEvent*, UceDistributor*) { transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0); },
        [&](UceEvent* e, UceDistributor* d) {
            EXPECT_EQ(CstaWaitTransferRespMWCInfoMySide(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        },
        UCE_MWCI_ADHOC_CONF_HOLD);
    expectEvents({});
}

// Requests while waiting: CLEARCONNECTION and RECONNECTCALL release the
// side's leg and go to Releasing (RECONNECTCALL marked and answered with
// cause 2, CLEARCONNECTION with 3); anything else is refused "resourceBusy".
TEST_F(CstaTransferStatesTest, RequestsWhileWaiting)
{
    struct sCase
    {
        int32_t request;
        int next;
        int32_t cause;  // -1: refused
    } cases[] = {
        {CSTA_REQ_CLEARCONNECTION, CSTA_RELEASING, 3},
        {CSTA_REQ_RECONNECTCALL, CSTA_RELEASING, 2},
        {CSTA_REQ_HOLDCALL, -1, -1},
        {CSTA_REQ_TRANSFERCALL, -1, -1},
    };
    uint32_t id = 800;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.request);
        inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0);
            current(c.request, ++id);
            EXPECT_EQ(CstaWaitTransferRespRequest(e, d), c.next);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RECONNECT_IN_PROGRESS) != 0,
                      c.request == CSTA_REQ_RECONNECTCALL);
            // The release raised for the leg is taken off again: the call
            // stays for the next case.
            int raised = 0;
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
            {
                ++raised;
                delete ev;
            }
            EXPECT_EQ(raised > 0, c.cause >= 0);
            UceRWcontext->clearBufferedReleaseMsg();
        });
        if (c.cause >= 0)
            expectAccepted(c.cause);
        else
            expectRefused("resourceBusy", 3, c.request);
    }
}

// The release acknowledgement of the side's own leg ends the side with the
// CONNECTIONCLEARED events it owes: a blind transfer's D2 side its own (and
// the released partner's) and, for a hunt-group call, a FAILED first; D1
// its blind-transfer CONNECTIONCLEARED once and Terminating; a consultation
// transfer at the associator the releasing side's and its own.
TEST_F(CstaTransferStatesTest, OwnReleaseAcknowledgement)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        uceModelID_t owner;
        uint64_t flags;
        int32_t transferringSide;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"blind, D2", 1, 3, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, CSTA_IDLE, {{CSTA_EVENT_CONNECTIONCLEARED, 9, 0}}},
        {"blind, D2, partner released after FAILED", 1, 3,
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_RELEASEB | CSTA_FAILED_EVENT_SENT, 0, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 9, CSTA_STATE_FAILED}, {CSTA_EVENT_CONNECTIONCLEARED, 9, CSTA_STATE_NULL}}},
        {"blind, D2, hunt-group call", 1, 3, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_MLHG_CALL, 0, CSTA_IDLE,
         {{CSTA_EVENT_FAILED, 6, CSTA_STATE_FAILED}, {CSTA_EVENT_CONNECTIONCLEARED, 6, CSTA_STATE_NULL}}},
        {"blind, D1", 0, 3, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, CSTA_TERMINATING,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"blind, D1 sent before", 0, 3, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SEND_EVT_FROM_BLOCKING_CTX, 0,
         CSTA_TERMINATING, {}},
        {"consultation, B released, A side", 0, 3, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_RELEASEB, 0, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED}, {CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"consultation, A released, A side", 0, 3, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"consultation at the half call", 1, 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, -1, {}},
        {"blind on the second call", 1, 3, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, -1, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t eventId = c.side == 0 ? EvUCEReleaseAckA : EvUCEReleaseAckB;
        asOwner(
            c.side, CSTA_WAIT_TRANSFER_RESP, c.owner, eventId,
            [&](UceEvent*, UceDistributor*) { transfer(c.flags, c.transferringSide); },
            [&](UceEvent* e, UceDistributor* d) {
                g_pCstaSvcCtx->m_currentCstaCause = 9;
                EXPECT_EQ(CstaWaitTransferRespReleaseAckMySide(e, d), c.next);
            });
        expectEvents(c.events);
    }
    // The A side marks the partner's release during a consultation transfer
    // only when the incoming half call distributes it.
    for (const uceModelID_t owner : {uceModelID_t{1}, uceModelID_t{3}})
        asOwner(
            0, CSTA_WAIT_TRANSFER_RESP, owner, EvUCEReleaseB,
            [&](UceEvent*, UceDistributor*) {
                transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0);
                cUceRelease release;
                ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            },
            [&](UceEvent* e, UceDistributor* d) {
                EXPECT_EQ(CstaAWaitTransferRespReleaseB(e, d), CSTA_NO_STATE_CHANGE);
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) != 0, owner == 1) << owner;
                UceRWcontext->clearBufferedReleaseMsg();
            });
    expectEvents({});
}

// The waiting side's request, own-release and partner-release handlers
// trace their steps with the common prefix and the step's text alone.
TEST_F(CstaTransferStatesTest, WaitingHandlersTraceTheirSteps)
{
    const auto line = [](const std::string& text) { return "] " + text + "\n"; };
    std::string text;
    uint32_t id = 900;
    for (const int32_t request : {CSTA_REQ_RECONNECTCALL, CSTA_REQ_HOLDCALL})
    {
        inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0);
            current(request, ++id);
            const cCstaTraceFile trace("cstawaitrequesttrace");
            CstaWaitTransferRespRequest(e, d);
            text += trace.since();
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
            UceRWcontext->clearBufferedReleaseMsg();
        });
        if (request == CSTA_REQ_RECONNECTCALL)
            expectAccepted(2);
        else
            expectRefused("resourceBusy", 3, request);
    }
    EXPECT_NE(text.find(line(std::string("Request=") + CstaRequestIdToStr(CSTA_REQ_HOLDCALL) + ".")),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(line("Release and reconnect started.")), std::string::npos) << text;
    EXPECT_NE(text.find(line("Reject other requests with RESOURCEBUSY")), std::string::npos) << text;

    text.clear();
    const struct
    {
        uint64_t flags;
        const char* step;
    } acks[] = {
        {CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_MLHG_CALL, "Released before transfer finished. Send Failed event."},
        {CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_RELEASEB, "B side releasing"},
        {CSTA_NORMAL_TRANSFER_IN_PROGRESS, "A side releasing"},
    };
    for (const auto& a : acks)
    {
        SCOPED_TRACE(a.step);
        asOwner(
            1, CSTA_WAIT_TRANSFER_RESP, 3, EvUCEReleaseAckB, [&](UceEvent*, UceDistributor*) { transfer(a.flags, 0); },
            [&](UceEvent* e, UceDistributor* d) {
                const cCstaTraceFile trace("cstawaitacktrace");
                CstaWaitTransferRespReleaseAckMySide(e, d);
                const std::string got = trace.since();
                EXPECT_NE(got.find(line(a.step)), std::string::npos) << got;
                EXPECT_NE(got.find(line("CstaWaitTransferRespReleaseAckMySide.")), std::string::npos) << got;
            });
        takeEvents();
    }

    // The partner's release: found or missing, traced without the handler.
    for (const bool buffered : {true, false})
    {
        SCOPED_TRACE(buffered);
        asOwner(
            0, CSTA_WAIT_TRANSFER_RESP, 1, EvUCEReleaseB,
            [&](UceEvent*, UceDistributor*) {
                transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0);
                if (buffered)
                {
                    cUceRelease release;
                    ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
                }
            },
            [&](UceEvent* e, UceDistributor* d) {
                const cCstaTraceFile trace("cstawaitreleasebtrace");
                CstaAWaitTransferRespReleaseB(e, d);
                const std::string got = trace.since();
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) != 0, buffered);
                const char* marked = "While processing consultation transfer,D3 or D2 releases the call.Set CSTA_RELEASEB";
                EXPECT_EQ(got.find(line(marked)) != std::string::npos, buffered) << got;
                EXPECT_EQ(got.find(line("No buffered release, try current message.")) != std::string::npos, !buffered)
                    << got;
                EXPECT_EQ(got.find(line("No release message.")) != std::string::npos, !buffered) << got;
                UceRWcontext->clearBufferedReleaseMsg();
            });
    }
    expectEvents({});
}

// A timed-out blind transfer on the A half call's release acknowledgement:
// D1 gets the call back (blind-transfer CONNECTIONCLEARED 69, ESTABLISHED
// 82, HELD of the holder), D2 sees it back at D1 (DIVERTED, ESTABLISHED);
// a single-step transfer's D1 retrieves it with no event, a transfer to
// voice mail's D2 reports DIVERTED; without a blind transfer nothing.
TEST_F(CstaTransferStatesTest, TransferTimeoutGivesTheCallBack)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        uint64_t flags;
        int32_t transferringSide;
        uint64_t held;
        int next;
        std::vector<sEv> events;
        bool retrieve;
    } cases[] = {
        {"D1 holding", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, kBSideHeld, CSTA_HOLDING,
         {{CSTA_EVENT_CONNECTIONCLEARED, 69, CSTA_STATE_NULL},
          {CSTA_EVENT_ESTABLISHED, 82, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD}},
         false},
        {"D1 holding, no auto-retrieve", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_NO_AUTO_RETRIEVE, 0, kBSideHeld,
         CSTA_HOLDING,
         {{CSTA_EVENT_CONNECTIONCLEARED, 69, CSTA_STATE_NULL},
          {CSTA_EVENT_ESTABLISHED, 82, CSTA_STATE_HOLD},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD}},
         false},
        {"D1 on the B side", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, 0, CSTA_HELD,
         {{CSTA_EVENT_CONNECTIONCLEARED, 69, CSTA_STATE_NULL}, {CSTA_EVENT_ESTABLISHED, 82, CSTA_STATE_CONNECTED}},
         false},
        {"D2 held", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, kBSideHeld, CSTA_HELD,
         {{CSTA_EVENT_DIVERTED, 82, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_ESTABLISHED, 82, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_CONNECTED}},
         false},
        {"single-step, D1", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, 0, 0, CSTA_RECALLING, {},
         true},
        {"voice mail, D2", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_TRANSFERTOVM, 0, 0, CSTA_RECALLING,
         {{CSTA_EVENT_DIVERTED, 82, CSTA_STATE_CONNECTED}}, false},
        {"no blind transfer", 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 0, -1, {}, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_TRANSFER_TIMEOUT, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags | CSTA_CT_FAIL, c.transferringSide, c.held);
            if (c.side == 1 && c.transferringSide == 1)
            {
                ASSERT_EQ(d->register_for_preprocessing(1, EvUCEReleaseAckA, pCstaBSvc, false), 0);
            }
            EXPECT_EQ(CstaTransferTimeoutRelAckA(e, d), c.next);
            if (c.side == 1 && c.transferringSide == 1)
            {
                EXPECT_NE(d->deregister_for_preprocessing(1, EvUCEReleaseAckA, pCstaBSvc, false), 0)
                    << "registration removed";
            }
            const auto raised = raisedIds(d);
            EXPECT_EQ(std::count(raised.begin(), raised.end(), EvUCETpccReq), c.retrieve ? 1 : 0);
        });
        expectEvents(c.events);
    }
}

// The tables bind the handlers: a request in WaitTransferResp reaches the
// state's own handler (refused "resourceBusy", not "invalidDeviceState"),
// and TransferTimeout still takes CLEARCONNECTION only.
TEST_F(CstaTransferStatesTest, TablesBindTheHandlers)
{
    uint32_t id = 900;
    inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0);
        current(CSTA_REQ_HOLDCALL, ++id);
        EXPECT_EQ(CstaAFsm.exe(CSTA_WAIT_TRANSFER_RESP, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
    });
    expectRefused("resourceBusy", 3, CSTA_REQ_HOLDCALL);
    inSide(1, CSTA_TRANSFER_TIMEOUT, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
        current(CSTA_REQ_HOLDCALL, ++id);
        EXPECT_EQ(CstaBFsm.exe(CSTA_TRANSFER_TIMEOUT, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
    });
    expectRefused("invalidDeviceState", 2, CSTA_REQ_HOLDCALL);
}

// The engine's answer to a consultation transfer of D1 (the A party of both
// calls), side by side: the completion ends D1's side of each call (one
// TRANSFERRED in state NULL on the second call), reports TRANSFERRED to D2
// and D3 and leaves them Established, Held or Delivered; a denial answers
// D1's request once and returns to the previous state; a permission moves
// D2 and D3 on to wait for the completion or follow a ringing transfer. The
// completion shows D2 its new partner (the transferred-to device) and D3 its
// new partner (the calling device) with the display the other side is shown
// as, never the side's own identity; a blind transfer's D3 is offered the
// call (DELIVERED) with the same calling display.
TEST_F(CstaTransferStatesTest, TransferResponseOfAConsultationTransfer)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t type;
        uint64_t flags;
        int32_t previous;
        uint64_t held;  // status indication 3
        int32_t kind;   // transfer kind / call status of the information
        int next;
        std::vector<sEv> events;
        const char* refusal;
    } cases[] = {
        {"primary, D1", 0, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HOLDING, kBSideHeld, 0,
         CSTA_IDLE, {}, nullptr},
        {"primary, D2", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_ESTABLISHED, 0, 0,
         CSTA_ESTABLISHED, {{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_CONNECTED}}, nullptr},
        {"primary, D2 held by D1", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HELD,
         kBSideHeld, 0, CSTA_HELD,
         {{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_CONNECTED}, {CSTA_EVENT_HELD, 0, CSTA_STATE_CONNECTED}}, nullptr},
        {"primary, D2 of a ringing transfer", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_NORMAL_TRANSFER_IN_PROGRESS,
         CSTA_ESTABLISHED, 0, 1, CSTA_DELIVERED, {{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_CONNECTED}}, nullptr},
        {"secondary, D1", 0, UCE_MWCI_CT_COMPLETE_SECONDARY, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL,
         CSTA_ESTABLISHED, 0, 0, CSTA_IDLE, {{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_NULL}}, nullptr},
        {"secondary, D3 answered", 1, UCE_MWCI_CT_COMPLETE_SECONDARY,
         CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, CSTA_ESTABLISHED, 0x40, 0, CSTA_ESTABLISHED,
         {{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_CONNECTED}}, nullptr},
        {"secondary, D3 ringing", 1, UCE_MWCI_CT_COMPLETE_SECONDARY, CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL,
         CSTA_DELIVERED, 0, 0, CSTA_DELIVERED, {{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_ALERTING}}, nullptr},
        {"denied, D1", 0, UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HOLDING, 0, 0,
         CSTA_HOLDING, {}, "invalidDeviceState"},
        {"denied, D2", 1, UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HELD, 0, 0, CSTA_HELD,
         {}, nullptr},
        {"allowed, D2", 1, UCE_MWCI_CALL_TRANSFER_ALLOWED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HELD, 0, 0,
         CSTA_WAIT_TRANSFER_RESP, {}, nullptr},
        {"allowed, D1", 0, UCE_MWCI_CALL_TRANSFER_ALLOWED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HOLDING, 0, 0, -1,
         {}, nullptr},
        {"allowed, D3 ringing", 1, UCE_MWCI_CALL_TRANSFER_ALLOWED, CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL,
         CSTA_DELIVERED, 0, 0, CSTA_TRANSFERRING, {}, nullptr},
        {"allowed, D3 answered", 1, UCE_MWCI_CALL_TRANSFER_ALLOWED,
         CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, CSTA_ESTABLISHED, 0, 0, -1, {}, nullptr},
        {"during a seamless handover", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_NORMAL_TRANSFER_IN_PROGRESS,
         CSTA_ESTABLISHED, 0, 0, -1, {}, nullptr},
        {"blind, secondary, D3 offered", 1, UCE_MWCI_CT_COMPLETE_SECONDARY,
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, CSTA_ESTABLISHED, 0, 0, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_ALERTING}}, nullptr},
    };
    uint32_t id = 1000;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool handover = std::string(c.name) == "during a seamless handover";
        asOwner(
            c.side, CSTA_WAIT_TRANSFER_RESP, 1, EvUCEMWCInfoA,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0, c.held, handover ? CSTA2_SEAMLESS_HANDOVER : 0);
                g_pCstaSvcCtx->m_previousState = c.previous;
                pending(CSTA_REQ_TRANSFERCALL, ++id);
                ASSERT_NO_FATAL_FAILURE(showSidesApart());
            },
            [&](UceEvent*, UceDistributor* d) {
                EXPECT_EQ(CstaProcessTransferResponse(c.type, d), c.next);
                const bool completed = c.type == UCE_MWCI_CT_COMPLETE_PRIMARY || c.type == UCE_MWCI_CT_COMPLETE_SECONDARY;
                if (completed && c.side == 1 && !handover)
                {
                    // D2 sees D3 as the transferred-to device, D3 sees D2 as the calling one.
                    const int32_t partner = c.type == UCE_MWCI_CT_COMPLETE_PRIMARY ? CSTA_TRANSFERRED_TO : CSTA_CALLING;
                    EXPECT_EQ(shownNumber(partner), kSideShown[0]);
                }
                clearSideDisplays();
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_CT_FAIL) != 0, c.type == UCE_MWCI_CALL_TRANSFER_DENIED);
                if (c.type == UCE_MWCI_CT_COMPLETE_SECONDARY)
                {
                    EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_SECOND_CALL);
                }
                if (c.type == UCE_MWCI_CT_COMPLETE_PRIMARY && !handover)
                {
                    EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_SECOND_CALL);
                }
                g_pCstaSvcCtx->m_request = 0;
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, c.type);
                auto* info = reinterpret_cast<sUceMWCInfo*>(call.get_data());
                info->m_mwciSpeData.m_ctComplete.callStatus = c.kind;
                info->m_mwciSpeData.m_ctComplete.isLocalTransfer = 1;
                info->m_mwciSpeData.m_ctComplete.m_ctType = 1;
                if (c.type == UCE_MWCI_CT_COMPLETE_SECONDARY)
                    info->m_mwciSpeData.m_ctComplete.m_noDeliveredForD3 = 0;  // D3 is told of the offered call
            });
        if (c.refusal)
            expectRefused(c.refusal, 2, CSTA_REQ_TRANSFERCALL);
        expectEvents(c.events);
    }
}

// The consultation-transfer service's own denial and completions, as it
// sends them to the engine, read by the transfer response: the denial is
// answered to D1 in the first call only and every side goes back to its
// previous state; the completion's call status tells a ringing transfer
// (D2 follows it as Delivered) from an answered one.
TEST_F(CstaTransferStatesTest, TransferResponseToTheConsultationServicesMessages)
{
    enum eMsg
    {
        kDenial,
        kPrimary,
        kPrimaryRinging,
        kSecondary,
    };
    struct sCase
    {
        const char* name;
        eMsg msg;
        int32_t side;  // D1 is on call side 0
        uint64_t flags;
        int32_t previous;
        uint64_t held3;
        int next;
        std::vector<sEv> events;
        bool refused;
        uint64_t flagsSet;
        uint64_t flagsClear;
    } cases[] = {
        {"denial, D1 in the first call", kDenial, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HOLDING, 0, CSTA_HOLDING,
         {}, true, CSTA_CT_FAIL, 0},
        {"denial, D2", kDenial, 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HELD, 0, CSTA_HELD, {}, false, CSTA_CT_FAIL,
         0},
        // The request is answered once, in the call it was made on.
        {"denial, D1 in the second call", kDenial, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL,
         CSTA_ESTABLISHED, 0, CSTA_ESTABLISHED, {}, false, CSTA_CT_FAIL, 0},
        {"completion, D2 answered", kPrimary, 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_ESTABLISHED, 0,
         CSTA_ESTABLISHED, {{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_CONNECTED}}, false, 0, CSTA_RING_TRANSFER_IN_PROGRESS},
        {"completion, D2 of a ringing transfer", kPrimaryRinging, 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS,
         CSTA_ESTABLISHED, 0, CSTA_DELIVERED, {{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_CONNECTED}}, false,
         CSTA_RING_TRANSFER_IN_PROGRESS, CSTA_NORMAL_TRANSFER_IN_PROGRESS},
        {"completion, D1 of the first call", kPrimary, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_HOLDING, 0, CSTA_IDLE,
         {}, false, 0, 0},
        {"completion, D3 answered", kSecondary, 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL,
         CSTA_ESTABLISHED, 0x40, CSTA_ESTABLISHED, {{CSTA_EVENT_TRANSFERRED, 0, CSTA_STATE_CONNECTED}}, false,
         CSTA_SECOND_CALL, 0},
    };
    sCommonContextId otherCall{};
    otherCall.contextType = UCE_CONTEXT_TYPE_CALL;
    std::memcpy(otherCall.contextName, "ctsvc-other", 11);
    uint32_t id = 1500;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            c.side, CSTA_WAIT_TRANSFER_RESP, 1, EvUCEMWCInfoA,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0, c.held3);
                g_pCstaSvcCtx->m_previousState = c.previous;
                pending(CSTA_REQ_TRANSFERCALL, ++id);
                ASSERT_NO_FATAL_FAILURE(showSidesApart());
            },
            [&](UceEvent*, UceDistributor* d) {
                const int32_t type = c.msg == kDenial      ? UCE_MWCI_CALL_TRANSFER_DENIED
                                     : c.msg == kSecondary ? UCE_MWCI_CT_COMPLETE_SECONDARY
                                                           : UCE_MWCI_CT_COMPLETE_PRIMARY;
                EXPECT_EQ(CstaProcessTransferResponse(type, d), c.next);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & (c.flagsSet | c.flagsClear), c.flagsSet);
                clearSideDisplays();
                g_pCstaSvcCtx->m_request = 0;
            },
            [&](UceCallEvent& call) {
                auto msg = std::make_unique<cUceMultiWayCallInfo>();
                if (c.msg == kDenial)
                    CTSVC::buildDenial(*msg, m_ctx, 0, "ctsvc", otherCall);
                else
                    CTSVC::buildConsultCompletion(*msg, m_ctx, 0, "ctsvc", otherCall, c.msg != kSecondary,
                                                  c.msg == kPrimaryRinging);
                std::memcpy(call.get_data(), static_cast<const void*>(&msg->m_info), sizeof msg->m_info);
            });
        // Taking the events drains what was sent, a response too, and
        // waiting for a response passes events by: a case checks one of them.
        if (c.refused)
            expectRefused("invalidDeviceState", CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, CSTA_REQ_TRANSFERCALL);
        if (c.refused || !c.events.empty())
            expectEvents(c.events);
        else
            expectNoResponse();
    }
}

// The completion of D1's consultation transfer towards the network (the
// engine marks it as not local), answered while the first call still waits
// for the response: D1's side records the network transfer (the marks of
// the transfer end, D1 transfers, the B party becomes the calling device),
// keeps the transferred-to device as original called device and ends.
TEST_F(CstaTransferStatesTest, TransferResponseOfATransferTowardTheNetwork)
{
    std::string transferring, calling, origCalled, transferredTo;
    uint64_t flags = 0;
    asOwner(
        0, CSTA_WAIT_TRANSFER_RESP, 1, EvUCEMWCInfoA,
        [&](UceEvent*, UceDistributor*) {
            transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_TRANSFER_TO_MLHG, 0);
            g_pCstaSvcCtx->m_device[CSTA_NETWORK_INTERFACE_DN].init();
            g_pCstaSvcCtx->m_previousState = CSTA_HOLDING;
        },
        [&](UceEvent*, UceDistributor* d) {
            EXPECT_EQ(CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_PRIMARY, d), CSTA_IDLE);
            const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            flags = side.m_flags;
            transferring = side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn();
            calling = side.m_device[CSTA_CALLING].deviceID.getDn();
            origCalled = side.m_device[CSTA_ORIG_CALLED].getDnUri(false);
            transferredTo = side.m_device[CSTA_TRANSFERRED_TO].getDnUri(false);
            EXPECT_EQ(side.m_transferringSide, 0);
        },
        [&](UceCallEvent& call) {
            mwcInfo(call, UCE_MWCI_CT_COMPLETE_PRIMARY);
            auto* info = reinterpret_cast<sUceMWCInfo*>(call.get_data());
            info->m_mwciSpeData.m_ctComplete.isLocalTransfer = 0;
        });
    takeEvents();
    EXPECT_TRUE(flags & CSTA_NETWORK_TRANSFER) << "a transfer through the network";
    EXPECT_FALSE(flags & (CSTA_TRANSFER_TO_MLHG | CSTA_SECOND_CALL));
    EXPECT_EQ(transferring, "200") << "the A party transfers";
    EXPECT_EQ(calling, "201") << "the B party calls";
    EXPECT_EQ(origCalled, transferredTo);
}

// The completion of a transfer whose transferred-to party is on the network
// (the transferring leg has no number of this switch, only its display):
// the party is external whether or not the engine gave it a unique id, so
// both D2 and D1 of a network transfer mark the network reached, and D2
// reports its called device as not known; a phone of this switch is neither.
TEST_F(CstaTransferStatesTest, TransferCompletedTowardTheNetworkMarksItReached)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        uint64_t flags;
        bool phone;      // the transferring leg is a phone of this switch
        bool uniqueId;   // the network party's number carries its unique id
        bool reached;
        const char* calledDevice;  // D2 only
    } cases[] = {
        {"D2, a phone of this switch", 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, true, false, false, ""},
        {"D2, a network party without unique id", 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, false, false, true,
         "notKnown"},
        {"D2, a network party with its unique id", 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, false, true, true,
         "notKnown"},
        {"D1 of a network transfer, a network party without unique id", 0,
         CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_NETWORK_TRANSFER, false, false, true, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool external = false;
        bool reached = false;
        std::string calledDevice;
        asOwner(
            c.side, CSTA_WAIT_TRANSFER_RESP, 1, EvUCEMWCInfoA,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0);
                g_pCstaSvcCtx->m_previousState = CSTA_ESTABLISHED;
                std::strcpy(g_pCstaSvcCtx->m_associatedCalledDevice, "x");
                UceRWcontext->clearAssociatedDevice(0);
                if (c.phone)
                {
                    UceRWcontext->setSelectedDn("2000", 0);
                    return;
                }
                UceRWcontext->clearSelectedDn(0);
                sUceDisplayInfo display;
                display.init();
                display.m_number.m_numInfo.m_number.setDn("0612345678");
                if (c.uniqueId)
                {
                    std::memcpy(display.m_number.m_cstaUniqueId.contextName, "NETPARTY00000001", 16);
                    display.m_number.m_cstaUniqueId.contextType = UCE_CONTEXT_TYPE_CALL;
                }
                UceRWcontext->setInternalDisplay(display, 0);
            },
            [&](UceEvent*, UceDistributor* d) {
                CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_PRIMARY, d);
                const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
                external = side.m_device[CSTA_TRANSFERRED_TO].m_isCstaUID == 1;
                reached = (side.m_flags & CSTA_NW_REACHED) != 0;
                calledDevice = side.m_associatedCalledDevice;
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, UCE_MWCI_CT_COMPLETE_PRIMARY);
                reinterpret_cast<sUceMWCInfo*>(call.get_data())->m_mwciSpeData.m_ctComplete.isLocalTransfer = 1;
            });
        takeEvents();
        drain();
        EXPECT_EQ(external, !c.phone);
        EXPECT_EQ(reached, c.reached);
        if (c.calledDevice)
        {
            EXPECT_EQ(calledDevice, c.calledDevice);
        }
    }
}

// The call id D2 reports after the primary completion of a consultation
// transfer: only an internal-transfer byte of 1 takes the transferring
// call's context and call-id index; any other value marks an external
// transfer, whose id is made from the call's own reported id while the
// transferring context (first byte index + 2) becomes the call-management
// correlator.
TEST_F(CstaTransferStatesTest, PrimaryCompletionCallIdFollowsTheInternalTransferByte)
{
    const struct
    {
        const char* name;
        uint8_t internal;
        bool fromTransferring;
    } cases[] = {
        {"internal", 1, true},
        {"external, 0", 0, false},
        {"external, 2", 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sCommonContextId reported{};
        sCommonContextId correlator{};
        bool correlated = false;
        asOwner(
            1, CSTA_WAIT_TRANSFER_RESP, 1, EvUCEMWCInfoA,
            [&](UceEvent*, UceDistributor*) {
                transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0);
                g_pCstaSvcCtx->m_previousState = CSTA_ESTABLISHED;
                sCommonContextId own = contextOf(0x21);
                own.contextName[1] = 0x22;
                g_pCstaSvcCommonCtx->m_reportedCallId = own;
                cmsSvcUtility::resetCmsCorrelatorData();
            },
            [&](UceEvent*, UceDistributor* d) {
                CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_PRIMARY, d);
                reported = g_pCstaSvcCommonCtx->m_reportedCallId;
                correlated = cmsSvcUtility::getCmsCorrelatorData(correlator);
                cmsSvcUtility::resetCmsCorrelatorData();
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, UCE_MWCI_CT_COMPLETE_PRIMARY);
                sMwciCtComplete& ct = reinterpret_cast<sUceMWCInfo*>(call.get_data())->m_mwciSpeData.m_ctComplete;
                ct.isLocalTransfer = c.internal;
                ct.m_transferringInfo = 1;
                ct.m_transferringInfoContext = contextOf(0x71);
                ct.m_transferringInfoContext.contextName[1] = 0x72;
                ct.m_callIdIndex = 5;
            });
        takeEvents();
        EXPECT_EQ(reported.contextName[1], c.fromTransferring ? 0x72 : 0x22);
        if (c.fromTransferring)
        {
            EXPECT_EQ(reported.contextName[0], 7) << "the transferring call's index + 2";
        }
        EXPECT_EQ(correlated, !c.fromTransferring);
        if (correlated)
        {
            EXPECT_EQ(correlator.contextName[0], 7);
            EXPECT_EQ(correlator.contextName[1], 0x72);
        }
    }
}

// The transfer response's opening lines name the parties it works on and
// the side's remote address.
TEST_F(CstaTransferStatesTest, TransferResponseTracesItsPartiesAndTheRemoteAddress)
{
    std::string text;
    asOwner(
        1, CSTA_WAIT_TRANSFER_RESP, 1, EvUCEMWCInfoA,
        [&](UceEvent*, UceDistributor*) {
            transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0);
            g_pCstaSvcCtx->m_remoteAddr.setDest("5559876");
        },
        [&](UceEvent*, UceDistributor* d) {
            const cCstaTraceFile trace("cstatransferresptrace");
            CstaProcessTransferResponse(UCE_MWCI_CALL_TRANSFER_ALLOWED, d);
            text = trace.since();
            g_pCstaSvcCtx->m_remoteAddr.init();
        },
        [&](UceCallEvent& call) { mwcInfo(call, UCE_MWCI_CALL_TRANSFER_ALLOWED); });
    takeEvents();
    EXPECT_NE(text.find("CstaProcessTransferResponse: A=200, B=201, transferred to=2011, remote address=5559876\n"),
              std::string::npos)
        << text;
}

// A blind transfer denied: D1 gets its call back (blind-transfer
// CONNECTIONCLEARED, ESTABLISHED, HELD, cause 3), D2 sees it back at D1
// (DIVERTED, ESTABLISHED, HELD with cause 82); a single-step transfer's D1
// retrieves the held call, its D2 reports the recall as DIVERTED.
TEST_F(CstaTransferStatesTest, BlindTransferDenied)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        uint64_t flags;
        int next;
        std::vector<sEv> events;
        bool retrieve;
    } cases[] = {
        {"D1", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_HOLDING,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL},
          {CSTA_EVENT_ESTABLISHED, 3, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 3, CSTA_STATE_HOLD}},
         false},
        {"D2", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_HOLDING,
         {{CSTA_EVENT_DIVERTED, 82, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_ESTABLISHED, 82, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_CONNECTED}},
         false},
        {"single-step, D1", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, CSTA_HOLDING, {}, true},
        {"single-step, D2", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, CSTA_HELD,
         {{CSTA_EVENT_DIVERTED, 82, CSTA_STATE_CONNECTED}}, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            c.side, CSTA_WAIT_TRANSFER_RESP, 1, EvUCEMWCInfoA,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0);
                g_pCstaSvcCtx->m_previousState = CSTA_HOLDING;
            },
            [&](UceEvent*, UceDistributor* d) {
                EXPECT_EQ(CstaProcessTransferResponse(UCE_MWCI_CALL_TRANSFER_DENIED, d), c.next);
                const auto raised = raisedIds(d);
                EXPECT_EQ(std::count(raised.begin(), raised.end(), EvUCETpccReq), c.retrieve ? 1 : 0);
            },
            [&](UceCallEvent& call) { mwcInfo(call, UCE_MWCI_CALL_TRANSFER_DENIED); });
        expectEvents(c.events);
    }
}

namespace
{
// A call-management information wrapping a CSTA information (or another
// event) for the current message.
struct sCmsMessage
{
    std::unique_ptr<cUceCmsInfo> cms = std::make_unique<cUceCmsInfo>();
    sCmsMessage(int32_t indication, int32_t wrappedId, const sCstaInfoData* info)
    {
        cms->m_indication = indication;
        cms->m_cmsContextId.contextName[0] = 0x6C;
        cms->m_cmsContextId.contextType = 55;
        if (wrappedId == 0)
            return;
        std::vector<uint8_t> item(sizeof(int32_t) + sizeof(sCstaInfoData));
        std::memcpy(item.data(), &wrappedId, sizeof wrappedId);
        if (info)
            std::memcpy(item.data() + sizeof wrappedId, info, sizeof *info);
        EXPECT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, item.data(),
                                                      static_cast<uint32_t>(item.size()), cms->m_items));
    }
    // Runs `fn` with the information as the current message.
    template <typename Fn>
    void asCurrent(Fn fn)
    {
        cUceBaseMsg* saved = UceCurrentMsg;
        const uint32_t savedLength = UceCurrentMsglen;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(cms.get());
        UceCurrentMsglen = sizeof *cms;
        fn();
        UceCurrentMsg = saved;
        UceCurrentMsglen = savedLength;
    }
};

std::unique_ptr<sCstaInfoData> onsInfo(int32_t action, const char* ond, int32_t cause)
{
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = CSTAINFO_TYPE_ONS;
    sCstaOnsInfoData ons{};
    ons.m_onsAction = action;
    std::strncpy(ons.m_ond.m_address, ond, sizeof ons.m_ond.m_address - 1);
    ons.m_onsCause = cause;
    std::memcpy(info->m_data, &ons, sizeof ons);
    return info;
}
}  // namespace

// Call-management information while waiting, for D2: one-number-service
// re-offers report FAILED (the information's cause), DIVERTED to the OND
// when one is offered again, and OFFERED unless the call is handed over;
// a blind transfer's set-up reports TRANSFERRED under the service's call
// id, its failure the recall; a failed park returns to the previous state.
// D1, D3 and information without a CSTA event change nothing.
TEST_F(CstaTransferStatesTest, CallManagementInformationWhileWaiting)
{
    struct sCase
    {
        const char* name;
        uint64_t flags;
        int32_t transferringSide;
        std::unique_ptr<sCstaInfoData> info;
        int next;
        std::vector<sEv> events;
        int32_t causeAfter;
    };
    auto ct = [](int32_t action) {
        auto info = std::make_unique<sCstaInfoData>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_CstaInfoType = CSTAINFO_TYPE_CALL_TRANSFER;
        std::memcpy(info->m_data, &action, sizeof action);
        const int32_t cause = 17, reason = 18;  // busy
        std::memcpy(info->m_data + 4, &cause, sizeof cause);
        std::memcpy(info->m_data + 8, &reason, sizeof reason);
        return info;
    };
    auto park = [] {
        auto info = std::make_unique<sCstaInfoData>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_CstaInfoType = CSTAINFO_TYPE_PARK_FAILED;
        return info;
    };
    auto crs = [](int32_t action) {
        auto info = std::make_unique<sCstaInfoData>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_CstaInfoType = CSTAINFO_TYPE_CRS;
        std::memcpy(reinterpret_cast<uint8_t*>(info.get()) + 136, &action, sizeof action);
        return info;
    };
    sCase cases[] = {
        {"re-offer to the OND", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, onsInfo(2, "2999", 18), -1,
         {{CSTA_EVENT_FAILED, 18, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_DIVERTED, 25, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_OFFERED, 25, CSTA_STATE_CONNECTED}},
         0},
        {"re-offer without OND", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, onsInfo(2, "", 18), -1,
         {{CSTA_EVENT_FAILED, 18, CSTA_STATE_CONNECTED}, {CSTA_EVENT_OFFERED, 25, CSTA_STATE_CONNECTED}}, 0},
        {"re-offer while handed over", CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_HANDOVER_TO_ONS, 1,
         onsInfo(2, "2999", 18), -1,
         {{CSTA_EVENT_FAILED, 18, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 25, CSTA_STATE_CONNECTED}}, 25},
        {"offer", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, onsInfo(1, "", 0), -1,
         {{CSTA_EVENT_OFFERED, 7, CSTA_STATE_CONNECTED}}, 7},
        {"make call", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, onsInfo(0, "", 0), -1, {}, 7},
        {"blind transfer set up", CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, ct(CT_ACTION_BLIND_TRANSFER_SETUP), -1,
         {{CSTA_EVENT_TRANSFERRED, 7, CSTA_STATE_CONNECTED}}, 7},
        {"blind transfer failed", CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, ct(CT_ACTION_BLIND_TRANSFER_FAIL), CSTA_HELD,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_DIVERTED, 83, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_ESTABLISHED, 83, CSTA_STATE_CONNECTED}},
         82},
        {"single-step transfer failed", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, 1,
         ct(CT_ACTION_BLIND_TRANSFER_FAIL), CSTA_RECALLING,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 83, CSTA_STATE_CONNECTED}}, 83},
        {"park failed", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, park(), CSTA_HOLDING, {}, 7},
        {"D1", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, onsInfo(1, "", 0), -1, {}, 7},
        {"D3", CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 1, onsInfo(1, "", 0), -1, {}, 7},
        {"call-routing service", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, crs(2), -1, {}, 7},
    };
    for (sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sCmsMessage message(CMS_IND_CSTA_INFO, EvUCECstaInfo, c.info.get());
        inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, c.transferringSide, 0, CSTA2_PARK_TO_SERVER);
            g_pCstaSvcCtx->m_currentCstaCause = 7;
            g_pCstaSvcCtx->m_previousState = CSTA_HOLDING;
            message.asCurrent([&] { EXPECT_EQ(CstaWaitTransferRespCMSInfo(e, d), c.next); });
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.causeAfter);
            if (std::string(c.name) == "blind transfer set up")
            {
                EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x6C) << "the service's call id";
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_TRANSFERRED_EVENT_SENT);
            }
            if (std::string(c.name) == "park failed")
            {
                EXPECT_FALSE(g_pCstaSvcCtx->m_flags2 & CSTA2_PARK_TO_SERVER);
            }
            if (std::string(c.name) == "call-routing service")
            {
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags2 & CSTA2_CRS_CALL) << "D2 takes the routing service's mark";
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_CMS_ACTIVE);
            }
        });
        expectEvents(c.events);
    }
    // No wrapped event, a wrapped event of another kind, another indication,
    // or a message that is not call-management information: nothing.
    sCmsMessage bare(CMS_IND_CSTA_INFO, 0, nullptr);
    sCmsMessage other(CMS_IND_CSTA_INFO, EvUCEAnswer, nullptr);
    sCmsMessage ignored(9, EvUCECstaInfo, onsInfo(1, "", 0).get());
    for (sCmsMessage* m : {&bare, &other, &ignored})
        inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1);
            m->asCurrent([&] { EXPECT_EQ(CstaWaitTransferRespCMSInfo(e, d), CSTA_NO_STATE_CHANGE); });
        });
    inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1);
        EXPECT_EQ(CstaWaitTransferRespCMSInfo(e, d), CSTA_NO_STATE_CHANGE);
    });
    expectEvents({});
}

// Transferring, multi-way call information from the partner half call: the
// second leg alerting reports DIVERTED and DELIVERED for the B party (not on
// D1's second call, not while call management follows a hunt-group call);
// its answer marks the transferred-to party answered (and a ringing transfer
// on the first call); a completed blind transfer reports DELIVERED in the
// side's connection state and moves to Delivered (B: not on the second call),
// the partner with its display as this side is shown it.
TEST_F(CstaTransferStatesTest, TransferringMultiWayCallInformation)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t type;
        uint64_t flags;
        uint64_t held;
        uint64_t presence;  // first word of the handler's own event
        int next;
        std::vector<sEv> events;
        // The partner's display after the handler, when looked at.
        const char* partnerShown = nullptr;
    } cases[] = {
        {"second leg alerting", 0, UCE_MWCI_CT_2ND_LEG_ACM, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 0x80000, -1,
         {{CSTA_EVENT_DIVERTED, 0, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DELIVERED, 0, CSTA_STATE_CONNECTED}}},
        {"second leg alerting on the second call", 0, UCE_MWCI_CT_2ND_LEG_ACM,
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 0x80000, -1, {}},
        {"second leg alerting without its mark", 0, UCE_MWCI_CT_2ND_LEG_ACM, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 0, -1,
         {}},
        {"second leg alerting of a hunt group", 0, UCE_MWCI_CT_2ND_LEG_ACM,
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_CMS_ACTIVE | CSTA_MLHG_CALL, 0, 0x80000, -1, {}},
        {"A: blind transfer completed", 0, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 0,
         CSTA_DELIVERED, {{CSTA_EVENT_DELIVERED, 7, CSTA_STATE_CONNECTED}}, kSideShown[1]},
        {"A: blind transfer completed while holding", 0, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_BLIND_TRANSFER_IN_PROGRESS,
         kBSideHeld, 0, CSTA_DELIVERED, {{CSTA_EVENT_DELIVERED, 7, CSTA_STATE_HOLD}}},
        {"A: forwarded to a one-number device", 0, UCE_MWCI_CT_COMPLETE_PRIMARY,
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_FORWARD_IN_PROGRESS, 0, 0, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 19, CSTA_STATE_CONNECTED}}},
        {"A: consultation completed", 0, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 0, -1, {}},
        {"B: blind transfer completed", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 0,
         CSTA_DELIVERED, {{CSTA_EVENT_DELIVERED, 7, CSTA_STATE_CONNECTED}}, kSideShown[0]},
        {"B: on the second call", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL,
         0, 0, -1, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t eventId = c.side == 0 ? EvUCEMWCInfoB : EvUCEMWCInfoA;
        asOwner(
            c.side, CSTA_TRANSFERRING, c.side == 0 ? 1 : 2, eventId,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0, c.held, std::string(c.name).find("one-number") != std::string::npos
                                                 ? CSTA2_HANDOVER_TO_OND
                                                 : 0);
                g_pCstaSvcCtx->m_currentCstaCause = 7;
            },
            [&](UceEvent* e, UceDistributor* d) {
                ASSERT_NO_FATAL_FAILURE(showSidesApart());
                const int got = c.side == 0 ? CstaATransferringMWCInfoB(e, d) : CstaBTransferringMWCInfoA(e, d);
                clearSideDisplays();
                EXPECT_EQ(got, c.next);
                if (c.partnerShown != nullptr)
                {
                    EXPECT_EQ(shownNumber(c.side == 0 ? CSTA_B_PARTY : CSTA_A_PARTY), c.partnerShown);
                }
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, c.type);
                auto* info = reinterpret_cast<sUceMWCInfo*>(call.get_data());
                info->m_existingMsgParameters = c.presence;
                info->m_mwciSpeData.m_ctComplete.callStatus = 1;
                info->m_mwciSpeData.m_ctComplete.m_noDeliveredForD3 = 0;
            });
        expectEvents(c.events);
    }
    // The second leg answered: the transferred-to party counts as answered;
    // a ringing transfer only on the first call. Each side writes its own
    // line naming the information type.
    for (const int32_t ownSide : {0, 1})
        for (const bool second : {false, true})
        {
            SCOPED_TRACE(ownSide == 0 ? "A side" : "B side");
            std::string text;
            asOwner(
                ownSide, CSTA_TRANSFERRING, 1, ownSide == 0 ? EvUCEMWCInfoB : EvUCEMWCInfoA,
                [&](UceEvent*, UceDistributor*) {
                    transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS | (second ? CSTA_SECOND_CALL : 0), 0);
                    g_pCstaSvcCommonCtx->m_transfer_to_answer = 0;
                },
                [&](UceEvent* e, UceDistributor* d) {
                    const cCstaTraceFile trace("cstatransferring2ndleganm");
                    EXPECT_EQ(ownSide == 0 ? CstaATransferringMWCInfoB(e, d) : CstaBTransferringMWCInfoA(e, d),
                              CSTA_NO_STATE_CHANGE);
                    text = trace.since();
                    EXPECT_EQ(g_pCstaSvcCommonCtx->m_transfer_to_answer, 1);
                    EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RING_TRANSFER_IN_PROGRESS) != 0, !second);
                },
                [&](UceCallEvent& call) { mwcInfo(call, UCE_MWCI_CT_2ND_LEG_ANM); });
            EXPECT_NE(text.find(ownSide == 0 ? "] CstaATransferringMWCInfoB: multiWayCallInfoType=UCE_MWCI_CT_2ND_"
                                               "LEG_ANM, set m_transfer_to_answer true.\n"
                                             : "] CstaBTransferringMWCInfoA: MWCI=UCE_MWCI_CT_2ND_LEG_ANM, set "
                                               "m_transfer_to_answer true.\n"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(ownSide == 0 ? "] CstaATransferringMWCInfoB: CstaATransferring second leg ANM update "
                                               "partner to "
                                             : "] CstaBTransferringMWCInfoA: CstaBTransferring second leg ANM update "
                                               "partner to "),
                      std::string::npos)
                << text;
        }
    expectEvents({});
}

// Transferring, CSTA information: a security recall reports DIVERTED (85)
// and DELIVERED for the partner (DIVERTED only with the no-DELIVERED mark),
// an intercept DIVERTED (84) and DELIVERED; a media update of the side goes
// to Established (with ESTABLISHED during a blind or ring transfer), one of
// the other side changes nothing; the transferring B party's released
// endpoint ends its consultation mark on the first call.
TEST_F(CstaTransferStatesTest, TransferringCstaInformation)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        uint64_t flags;
        int32_t transferringSide;
        int32_t kind;
        std::initializer_list<std::pair<size_t, int32_t>> words;
        int next;
        std::vector<sEv> events;
        uint64_t flagsAfter;
    } cases[] = {
        {"recall", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 12, {{8, 0}}, -1,
         {{CSTA_EVENT_DIVERTED, 85, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DELIVERED, 85, CSTA_STATE_CONNECTED}},
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_CT_SECURITY_RECALL},
        {"recall without DELIVERED", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 12, {{8, 0}, {12, 1}}, -1,
         {{CSTA_EVENT_DIVERTED, 85, CSTA_STATE_CONNECTED}}, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_CT_SECURITY_RECALL},
        {"intercept", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_CT_SECURITY_RECALL, 0, 12, {{8, 1}}, -1,
         {{CSTA_EVENT_DIVERTED, 84, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DELIVERED, 84, CSTA_STATE_CONNECTED}},
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_CT_SECURITY_INTERCEPT},
        {"A: media update, blind transfer", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 20, {{8, 1}, {16, 1}},
         CSTA_ESTABLISHED, {{CSTA_EVENT_ESTABLISHED, 2, CSTA_STATE_CONNECTED}}, CSTA_BLIND_TRANSFER_IN_PROGRESS},
        {"A: media update, no transfer mark", 0, 0, 0, 20, {{8, 1}, {16, 1}}, CSTA_ESTABLISHED, {}, 0},
        {"A: media update of the B side", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 20, {{8, 1}, {16, 0}}, -1, {},
         CSTA_BLIND_TRANSFER_IN_PROGRESS},
        {"A: media update still pending", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 20, {{8, 1}, {16, 1}, {20, 1}}, -1,
         {}, CSTA_BLIND_TRANSFER_IN_PROGRESS},
        {"B: media update of D3", 1, CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 20, {{8, 1}, {16, 0}},
         CSTA_ESTABLISHED, {{CSTA_EVENT_ESTABLISHED, 2, CSTA_STATE_CONNECTED}},
         CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL},
        {"B: media update of the A side", 1, CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 20,
         {{8, 1}, {16, 1}}, -1, {}, CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL},
        {"B: media update of a side that names neither", 1, CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 20,
         {{8, 1}, {16, 2}}, -1, {}, CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL},
        {"endpoint released, B is D1", 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, 20, {{8, 0}}, -1, {}, 0},
        {"endpoint released, A is D1", 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 20, {{8, 0}}, -1, {},
         CSTA_NORMAL_TRANSFER_IN_PROGRESS},
        {"other kind", 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 17, {{8, 0}}, -1, {}, CSTA_NORMAL_TRANSFER_IN_PROGRESS},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, c.transferringSide);
            cstaInfo(e, c.kind, c.words);
            EXPECT_EQ(CstaTransferringCSTAInfo(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter);
        });
        expectEvents(c.events);
    }
}

// Transferring, CSTA information: a failed media renegotiation is only
// traced, whether or not the information marks the renegotiation pending.
TEST_F(CstaTransferStatesTest, TransferringTracesAFailedRenegotiation)
{
    for (const int32_t pendingMark : {0, 1})
    {
        SCOPED_TRACE(pendingMark);
        std::string text;
        inSide(0, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
            cstaInfo(e, 20, {{8, 2}, {16, 1}, {20, pendingMark}});
            const cCstaTraceFile trace("cstatransferringreneg");
            EXPECT_EQ(CstaTransferringCSTAInfo(e, d), CSTA_NO_STATE_CHANGE);
            text = trace.since();
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_BLIND_TRANSFER_IN_PROGRESS);
        });
        expectEvents({});
        EXPECT_NE(text.find("] CstaTransferringCSTAInfo: Received CSTAINFO_TYPE_MEDIA_RENEGOTIATION type Failed - "
                            "ignoring\n"),
                  std::string::npos)
            << text;
    }
}

namespace
{
std::string dnOf(const sCstaaPcSpecificData& side, int32_t role)
{
    return std::string(side.m_device[role].getDnUri(false));
}

// The lines of `text` that hold `part`.
std::vector<std::string> linesHolding(const std::string& text, const std::string& part)
{
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < text.size())
    {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.substr(at, end - at).find(part) != std::string::npos)
            found.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

// The call-management service's relay to this call of a CSTA information
// that a service of the transfer's other call raised (its event item holds
// EvUCECstaInfo, or `eventId`, and the information).
std::unique_ptr<cUceCmsInfo> relayed(const sCommonContextId& target, const sCstaInfoData& info,
                                     int32_t eventId = EvUCECstaInfo)
{
    auto relay = std::make_unique<cUceCmsInfo>();
    sCommonContextId second{};
    second.contextName[0] = 0x42;
    second.contextType = 55;
    EXPECT_TRUE(CMS::buildRelay(*relay, target, second, "uagate11", 1, eventId,
                                reinterpret_cast<const uint8_t*>(&info), sizeof info, nullptr));
    return relay;
}

// The one-number service's report of an offer to the B side: the device
// that reports it, the action's cause and, for an offer to a one-number
// device, that device.
std::unique_ptr<sCstaInfoData> onsReport(int32_t action, const char* ond, int32_t cause)
{
    std::unique_ptr<sCstaInfoData> info = onsInfo(action, ond, cause);
    info->m_side = 1;
    sCstaOnsInfoData ons{};
    std::memcpy(static_cast<void*>(&ons), info->m_data, sizeof ons);
    ons.m_reportingDevice.setDn("2003");
    std::memcpy(info->m_data, static_cast<const void*>(&ons), sizeof ons);
    return info;
}

// Runs `fn` with `message` as the current message.
template <typename Fn>
void withCurrent(cUceCmsInfo& message, Fn fn)
{
    cUceBaseMsg* saved = UceCurrentMsg;
    const uint32_t savedLength = UceCurrentMsglen;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&message);
    UceCurrentMsglen = sizeof message;
    fn();
    UceCurrentMsg = saved;
    UceCurrentMsglen = savedLength;
}
}  // namespace

// Transferring, CSTA information, the lines and roles of each step:
// transfer security's recall and intercept (an intercept to a destination
// with remote call forwarding takes it as the original called device, one
// to a hunt-group pilot gets no DELIVERED either), media updates for D2 and
// D3, the transferring party's released endpoint, and what is ignored.
TEST_F(CstaTransferStatesTest, TransferringCstaInformationSteps)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2950", 0, 0, 48), SDAL::SDAL_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("2960", 1), 0);
    constexpr uint64_t kRing = CSTA_RING_TRANSFER_IN_PROGRESS;
    struct sCase
    {
        const char* name;
        int32_t side;
        uint64_t flags;
        int32_t transferringSide;
        const char* newDestination;  // null: as the transfer picture has it
        int32_t kind;
        std::initializer_list<std::pair<size_t, int32_t>> words;
        int next;
        std::vector<sEv> events;
        std::vector<std::string> lines;
    } cases[] = {
        {"recall", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, nullptr, 12, {{8, 0}}, -1,
         {{CSTA_EVENT_DIVERTED, 85, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DELIVERED, 85, CSTA_STATE_CONNECTED}},
         {"] CstaTransferringCSTAInfo for ASIDE",
          "] CstaTransferringCSTAInfo: RECALL CSTA_A_PARTY=200, CSTA_B_PARTY=201, CSTA_NEW_DESTINATION=207, "
          "CSTA_TRANSFERRING_DEVICE=2010."}},
        {"intercept", 1, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, nullptr, 12, {{8, 1}}, -1,
         {{CSTA_EVENT_DIVERTED, 84, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DELIVERED, 84, CSTA_STATE_CONNECTED}},
         {"] CstaTransferringCSTAInfo for BSIDE",
          "] CstaTransferringCSTAInfo: INTERCEPT CSTA_A_PARTY=200, CSTA_B_PARTY=201, CSTA_NEW_DESTINATION=207, "
          "CSTA_TRANSFERRING_DEVICE=2010."}},
        {"intercept to remote call forwarding", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, "2950", 12, {{8, 1}}, -1,
         {{CSTA_EVENT_DIVERTED, 84, CSTA_STATE_CONNECTED}},
         {"] CstaTransferringCSTAInfo: Intercept destination=2950 is RCF"}},
        {"intercept to a hunt-group pilot", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, "2960", 12, {{8, 1}}, -1,
         {{CSTA_EVENT_DIVERTED, 84, CSTA_STATE_CONNECTED}}, {}},
        {"other security action", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, nullptr, 12, {{8, 2}}, -1, {},
         {"] CstaTransferringCSTAInfo: Ignoring CT Info data"}},
        {"A: media update", 0, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, nullptr, 20, {{8, 1}, {16, 1}}, CSTA_ESTABLISHED,
         {{CSTA_EVENT_ESTABLISHED, 2, CSTA_STATE_CONNECTED}},
         {"] CstaTransferringCSTAInfo: Media requires updating, sent in Established\n"}},
        {"A: media update after a recall", 0, CSTA_CT_SECURITY_RECALL, 0, nullptr, 20, {{8, 1}, {16, 1}},
         CSTA_ESTABLISHED, {{CSTA_EVENT_ESTABLISHED, 85, CSTA_STATE_CONNECTED}}, {}},
        {"B: media update for a recall", 1, CSTA_CT_SECURITY_RECALL | kRing, 0, nullptr, 20, {{8, 1}, {16, 0}},
         CSTA_ESTABLISHED, {{CSTA_EVENT_ESTABLISHED, 85, CSTA_STATE_CONNECTED}},
         {"] CstaTransferringCSTAInfo: Media requires updating, sent in Established to D2 for Recall."}},
        {"B: media update of D2", 1, kRing, 0, nullptr, 20, {{8, 1}, {16, 0}}, CSTA_ESTABLISHED,
         {{CSTA_EVENT_ESTABLISHED, 2, CSTA_STATE_CONNECTED}},
         {"] CstaTransferringCSTAInfo: Media requires updating, sent in Established to D2."}},
        {"B: media update of D3", 1, kRing | CSTA_SECOND_CALL, 0, nullptr, 20, {{8, 1}, {16, 0}}, CSTA_ESTABLISHED,
         {{CSTA_EVENT_ESTABLISHED, 2, CSTA_STATE_CONNECTED}},
         {"] CstaTransferringCSTAInfo: Media requires updating, sent in Established to D3."}},
        {"B: media update, no transfer mark", 1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, nullptr, 20,
         {{8, 1}, {16, 0}}, CSTA_ESTABLISHED, {}, {}},
        {"endpoint released during a ringing transfer", 0,
         CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_CMS_ACTIVE | kRing, 1, nullptr, 20, {{8, 0}}, -1, {},
         {"] CstaTransferringCSTAInfo: Set m_transfer_to_answer true.",
          "] CstaTransferringCSTAInfo: Release endpoint complete, transferring party=1.",
          "] CstaTransferringCSTAInfo: Transferring party=B-side, first call."}},
        {"endpoint released on the second call", 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 1,
         nullptr, 20, {{8, 0}}, -1, {},
         {"] CstaTransferringCSTAInfo: Release endpoint complete, transferring party=1."}},
        {"other kind", 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, nullptr, 17, {{8, 0}}, -1, {},
         {"] CstaTransferringCSTAInfo: Ignoring CSTA Info type"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        inSide(c.side, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, c.transferringSide);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            if (c.newDestination)
                side.m_device[CSTA_NEW_DESTINATION].deviceID.setDn(c.newDestination);
            g_pCstaSvcCommonCtx->m_transfer_to_answer = 0;
            cstaInfo(e, c.kind, c.words);
            const cCstaTraceFile trace("cstatransferringinfosteps");
            EXPECT_EQ(CstaTransferringCSTAInfo(e, d), c.next);
            text = trace.since();
            if (c.kind == 12 && c.words.begin()->second == 0)
            {
                EXPECT_EQ(dnOf(side, CSTA_NEW_DESTINATION), "2010") << "the transferring device";
                EXPECT_TRUE(side.m_flags & CSTA_CT_SECURITY_RECALL);
            }
            if (c.kind == 12 && c.words.begin()->second == 1)
            {
                EXPECT_EQ(side.m_flags & (CSTA_CT_SECURITY_RECALL | CSTA_CT_SECURITY_INTERCEPT),
                          CSTA_CT_SECURITY_INTERCEPT);
                const bool rcf = c.newDestination && std::string(c.newDestination) == "2950";
                EXPECT_EQ((side.m_flags & CSTA_RCF_CALL) != 0, rcf);
                EXPECT_EQ(dnOf(side, CSTA_ORIG_CALLED), rcf ? "2950" : "203");
            }
            if (std::string(c.name) == "endpoint released during a ringing transfer")
            {
                EXPECT_EQ(g_pCstaSvcCommonCtx->m_transfer_to_answer, 1);
                EXPECT_FALSE(side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS);
            }
            if (std::string(c.name) == "endpoint released on the second call")
            {
                EXPECT_EQ(g_pCstaSvcCommonCtx->m_transfer_to_answer, 0);
                EXPECT_TRUE(side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS);
            }
        });
        expectEvents(c.events);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // The information cannot be read without the distributor.
    std::string text;
    inSide(0, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor*) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
        cstaInfo(e, 12, {{8, 0}});
        const cCstaTraceFile trace("cstatransferringinfosteps");
        EXPECT_EQ(CstaTransferringCSTAInfo(e, nullptr), CSTA_NO_STATE_CHANGE);
        text = trace.since();
        EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_CT_SECURITY_RECALL);
    });
    expectEvents({});
    EXPECT_EQ(linesHolding(text, ") CstaTransferringCSTAInfo: Error=2 retrieving CSTAInfoData.").size(), 1u) << text;
}

// Transferring, a media renegotiation the call reports to the CSTA sides
// (the services library's information, as it raises it): the calling leg's
// renegotiation ended, so the B side reports ESTABLISHED to D3 of a ringing
// transfer's second call; the A side has nothing to update.
TEST_F(CstaTransferStatesTest, TransferringMediaUpdateFromTheCallsRenegotiationReport)
{
    for (const int32_t sideNumber : {1, 0})
    {
        SCOPED_TRACE(sideNumber);
        std::string text;
        inSide(sideNumber, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0);
            // The side's model runs in the call, as the library asks before it reports.
            const uceModelID_t model = sideNumber == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID;
            cUceSVCStateInfo& slots = UceRWcontext->getSVCStateInfo();
            int index = -1;
            for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT && index < 0; ++i)
                if (slots.get_service_ID(i) == model)
                    index = i;
            const bool added = index < 0;
            if (added)
                ASSERT_TRUE(slots.init_service_slot(model, index));
            uint16_t state = 0;
            slots.get_service_state(index, model, state);
            slots.set_service_state(index, model, 1);
            std::vector<UceEvent*> before;
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                before.push_back(ev);
            svcUtility::sendMediaRenegotiationCstaInfo(d, 0, 1);
            slots.set_service_state(index, model, state);
            if (added)
                slots.clear_service_slot(index);
            std::vector<UceEvent*> raised;
            while (d->event_stack().pop(ev))
                raised.push_back(ev);
            for (UceEvent* b : before)
                d->event_stack().push(b);
            UceCallEvent* report = nullptr;
            for (UceEvent* r : raised)
                if (r->get_event_id() == EvUCECstaInfo && r->get_owner_model_id() == model)
                    report = dynamic_cast<UceCallEvent*>(r);
            ASSERT_NE(report, nullptr) << "raised for the side's model";
            auto* current = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(current, nullptr);
            std::memcpy(current->get_data(), report->get_data(), sizeof(sCstaInfoData));
            for (UceEvent* r : raised)
                delete r;
            const cCstaTraceFile trace("cstatransferringrenegotiated");
            EXPECT_EQ(CstaTransferringCSTAInfo(e, d), sideNumber == 1 ? CSTA_ESTABLISHED : CSTA_NO_STATE_CHANGE);
            text = trace.since();
        });
        if (sideNumber == 1)
        {
            expectEvents({{CSTA_EVENT_ESTABLISHED, 2, CSTA_STATE_CONNECTED}});
            EXPECT_NE(text.find("] CstaTransferringCSTAInfo: Media requires updating, sent in Established to D3."),
                      std::string::npos)
                << text;
        }
        else
            expectEvents({});
    }
}

// Transferring, call-management information for D2 from the
// call-management service's relay of the one-number service's offers in the
// other call: a re-offer reports FAILED with the offer's cause, DIVERTED
// (cause 25) when a one-number device was offered again and OFFERED unless
// the call is handed over, after which cause 25 is put back to 0; the
// connection state is Hold while the side holds.
TEST_F(CstaTransferStatesTest, TransferringCallManagementInformationOfTheOneNumberService)
{
    struct sCase
    {
        const char* name;
        uint64_t flags;
        uint64_t flags2;
        uint64_t held3;
        std::unique_ptr<sCstaInfoData> info;
        std::vector<sEv> events;
        int32_t causeAfter;
        std::vector<std::string> lines;
    };
    constexpr uint64_t kNormal = CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    sCase cases[] = {
        {"re-offer to a one-number device", kNormal, 0, 0, onsReport(2, "2999", 18),
         {{CSTA_EVENT_FAILED, 18, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_DIVERTED, 25, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_OFFERED, 25, CSTA_STATE_CONNECTED}},
         0,
         {"] CstaTransferringCMSInfo.\n", "] CstaWaitTransferRespCMSInfo: CMS_IND_CSTA_INFO",
          "] CstaTransferringCMSInfo: OND Reoffer; m_ond=2999",
          "] CstaTransferringCMSInfo: CSTAINFO_TYPE_ONS(ONS_ACTION_OFFERED)"}},
        {"re-offer while handed over to the ONS", kNormal | CSTA_HANDOVER_TO_ONS, 0, 0, onsReport(2, "2999", 18),
         {{CSTA_EVENT_FAILED, 18, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 25, CSTA_STATE_CONNECTED}}, 25, {}},
        {"re-offer while handed over to an OND", kNormal, CSTA2_HANDOVER_TO_OND, 0, onsReport(2, "2999", 18),
         {{CSTA_EVENT_FAILED, 18, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 25, CSTA_STATE_CONNECTED}}, 25, {}},
        {"re-offer without a one-number device", kNormal, 0, 0, onsReport(2, "", 18),
         {{CSTA_EVENT_FAILED, 18, CSTA_STATE_CONNECTED}, {CSTA_EVENT_OFFERED, 18, CSTA_STATE_CONNECTED}}, 18, {}},
        {"offer while the side holds", kNormal, 0, kBSideHeld, onsReport(1, "", 0),
         {{CSTA_EVENT_OFFERED, 7, CSTA_STATE_HOLD}}, 7, {}},
        {"make call", kNormal, 0, 0, onsReport(0, "", 0), {}, 7,
         {"] CstaTransferringCMSInfo: CSTAINFO_TYPE_ONS(unkown action)"}},
    };
    for (sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<cUceCmsInfo> relay = relayed(m_ctx, *c.info);
        std::string text;
        inSide(0, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 1, c.held3, c.flags2);
            g_pCstaSvcCtx->m_currentCstaCause = 7;
            const cCstaTraceFile trace("cstatransferringcms");
            withCurrent(*relay, [&] { EXPECT_EQ(CstaTransferringCMSInfo(e, d), CSTA_NO_STATE_CHANGE); });
            text = trace.since();
            const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            EXPECT_EQ(side.m_currentCstaCause, c.causeAfter);
            const bool reoffer = !c.events.empty() && c.events[0].event == CSTA_EVENT_FAILED;
            EXPECT_EQ((side.m_flags & CSTA_FAILED_EVENT_SENT) != 0, reoffer);
            if (c.events.size() > 1 && c.events[1].event == CSTA_EVENT_DIVERTED)
            {
                EXPECT_EQ(dnOf(side, CSTA_NEW_DESTINATION), "201");
                EXPECT_TRUE(side.m_device[CSTA_NEW_DESTINATION].OND.isNull()) << "without its one-number device";
            }
        });
        expectEvents(c.events);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// Transferring, call-management information that changes nothing: D1 and
// D3 take only a pick-up; D2 traces the progress of its B side, an
// indication of no interest, a relay without an event, with an event other
// than CSTA information, or with information of a kind it does not take.
// A pick-up's success is taken by D1, D2 and D3 alike.
TEST_F(CstaTransferStatesTest, TransferringCallManagementInformationNotTakenAndPickups)
{
    auto kind = [](int32_t k) {
        auto info = std::make_unique<sCstaInfoData>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_CstaInfoType = k;
        return info;
    };
    const std::unique_ptr<sCstaInfoData> offer = onsReport(1, "", 0);
    const std::unique_ptr<sCstaInfoData> parked = kind(CSTAINFO_TYPE_PARK_OK);
    struct sCase
    {
        const char* name;
        uint64_t flags;
        int32_t transferringSide;
        std::unique_ptr<cUceCmsInfo> message;
        std::vector<std::string> lines;
    };
    auto withIndication = [](std::unique_ptr<cUceCmsInfo> m, int32_t indication) {
        m->m_indication = indication;
        return m;
    };
    auto bare = std::make_unique<cUceCmsInfo>();
    bare->m_indication = CMS_IND_CSTA_INFO;
    constexpr uint64_t kNormal = CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    sCase cases[] = {
        {"D1", kNormal, 0, relayed(m_ctx, *offer), {"] CstaTransferringCMSInfo: DeviceId not D2"}},
        {"D3", kNormal | CSTA_SECOND_CALL, 1, relayed(m_ctx, *offer), {"] CstaTransferringCMSInfo: DeviceId not D2"}},
        {"D1, another event", kNormal, 0, relayed(m_ctx, *offer, EvUCEAnswer),
         {"] CstaTransferringCMSInfo: DeviceId not D2", "] CstaTransferringCMSInfo: CMSInfo no interest"}},
        {"D2, progress of B", kNormal, 1, withIndication(relayed(m_ctx, *offer), CMS_IND_PROGRESSB),
         {"] CstaTransferringCMSInfo: CMS_IND_PROGRESSB"}},
        {"D2, other indication", kNormal, 1, withIndication(relayed(m_ctx, *offer), CMS_IND_MWCI_INFO),
         {"] CstaTransferringCMSInfo: CMSInfo indication 2 of no interest for D2"}},
        {"D2, no event", kNormal, 1, std::move(bare),
         {") CstaTransferringCMSInfo: CMSInfo has no  encapsulated event",
          "] CstaTransferringCMSInfo: No UCE event in CMSInfo"}},
        {"D2, another event", kNormal, 1, relayed(m_ctx, *offer, EvUCEAnswer),
         {"] CstaTransferringCMSInfo: The encapsulated event is not EvUCECstaInfo"}},
        {"D2, a kind not taken", kNormal, 1, relayed(m_ctx, *parked),
         {"] CstaTransferringCMSInfo: CMS_IND_CSTA_INFO m_CstaInfoType=14 not handled"}},
    };
    for (sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        inSide(0, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, c.transferringSide);
            g_pCstaSvcCtx->m_currentCstaCause = 7;
            const uint64_t flags = g_pCstaSvcCtx->m_flags;
            const cCstaTraceFile trace("cstatransferringcmsnot");
            withCurrent(*c.message, [&] { EXPECT_EQ(CstaTransferringCMSInfo(e, d), CSTA_NO_STATE_CHANGE); });
            text = trace.since();
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, flags);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 7);
        });
        if (std::string(c.name) != "D2, progress of B")
            expectEvents({});
        else
            takeEvents();
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        if (std::string(c.name) == "D2, no event")
            EXPECT_TRUE(linesHolding(text, "] CstaTransferringCMSInfo: CMSInfo has no").empty())
                << "the missing event is a warning without the step's place\n"
                << text;
    }
    // A pick-up's success (a ringing call picked up) for every device.
    const std::unique_ptr<sCstaInfoData> pickup = kind(CSTAINFO_TYPE_CPU_SUCCESS);
    const struct
    {
        const char* name;
        uint64_t flags;
        int32_t transferringSide;
    } devices[] = {{"D1", kNormal, 0}, {"D2", kNormal, 1}, {"D3", kNormal | CSTA_SECOND_CALL, 1}};
    for (const auto& device : devices)
    {
        SCOPED_TRACE(device.name);
        std::unique_ptr<cUceCmsInfo> relay = relayed(m_ctx, *pickup);
        inSide(0, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(device.flags, device.transferringSide);
            withCurrent(*relay, [&] { CstaTransferringCMSInfo(e, d); });
            EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_CALL_PICKUP) << "a ringing call picked up";
        });
        takeEvents();
    }
}

// Transferring, requests: CLEARCONNECTION releases the leg (Releasing,
// cause 3) on both sides; anything else the state does not take is refused
// "generic"; ANSWERCALL on the B side waiting for a call-back's response is
// not answered at once.
TEST_F(CstaTransferStatesTest, TransferringRequests)
{
    uint32_t id = 1200;
    for (const int32_t s : {0, 1})
    {
        inSide(s, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
            current(CSTA_REQ_CLEARCONNECTION, ++id);
            EXPECT_EQ(s == 0 ? CstaATransferringRequest(e, d) : CstaBTransferringRequest(e, d), CSTA_RELEASING);
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
            UceRWcontext->clearBufferedReleaseMsg();
        });
        expectAccepted(3);
        for (const int32_t request : {CSTA_REQ_HOLDCALL, CSTA_REQ_TRANSFERCALL})
        {
            inSide(s, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
                transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
                current(request, ++id);
                EXPECT_EQ(s == 0 ? CstaATransferringRequest(e, d) : CstaBTransferringRequest(e, d),
                          CSTA_NO_STATE_CHANGE);
            });
            expectRefused("generic", 0, request);
        }
    }
    inSide(0, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
        current(CSTA_REQ_ANSWERCALL, ++id);
        EXPECT_EQ(CstaATransferringRequest(e, d), CSTA_NO_STATE_CHANGE);
    });
    expectRefused("generic", 0, CSTA_REQ_ANSWERCALL);
}

// Transferring, releases: the A leg's release ends D1's side (TRANSFERRED,
// cause 8, on its consultation call; the request answered on the first
// call) and leaves a side whose B party is D1; a service's release request
// reroutes a hunt-group leg on the B side (no answer: DIVERTED 21, Hunt-
// group idle; busy: FAILED and DIVERTED 17, Hunt-group routing) or waits
// for a forwarding's route, the forwarding cause of the last test.
TEST_F(CstaTransferStatesTest, TransferringReleases)
{
    struct sRelease
    {
        const char* name;
        uint64_t flags;
        int32_t transferringSide;
        int next;
        std::vector<sEv> events;
        bool answered;
    } releases[] = {
        {"B party is D1", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, -1, {}, false},
        {"D1's consultation call", CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, CSTA_IDLE,
         {{CSTA_EVENT_TRANSFERRED, 8, CSTA_STATE_NULL}}, false},
        {"D1's first call", CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, CSTA_IDLE, {}, true},
        {"no consultation", CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, CSTA_IDLE, {}, false},
    };
    uint32_t id = 1300;
    for (const sRelease& c : releases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, c.transferringSide);
            pending(CSTA_REQ_TRANSFERCALL, ++id);
            EXPECT_EQ(CstaATransferringReleaseA(e, d), c.next);
            g_pCstaSvcCtx->m_request = 0;
        });
        if (c.answered)
            expectAccepted(8);
        expectEvents(c.events);
    }
    struct sReroute
    {
        const char* name;
        int32_t reason;
        uint64_t flags;
        int next;
        int32_t forwardType;
        std::vector<sEv> events;
    } reroutes[] = {
        {"hunt group, no answer", 22, 0, CSTA_B_HUNT_GROUP_IDLE, 21, {{CSTA_EVENT_DIVERTED, 21, CSTA_STATE_NULL}}},
        {"hunt group, no answer after a deflect", 22, CSTA_DEFLECT, CSTA_B_HUNT_GROUP_IDLE, 21,
         {{CSTA_EVENT_DIVERTED, 21, CSTA_STATE_NULL}}},
        {"hunt group, busy", 23, 0, CSTA_B_HUNT_GROUP_ROUTING, 17,
         {{CSTA_EVENT_FAILED, 17, CSTA_STATE_NULL}, {CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}},
        {"deflected and forwarded", 10, CSTA_DEFLECT, CSTA_WAITING_ROUTING_RESP, 11, {}},
        {"forwarded", 9, 0, CSTA_WAITING_ROUTING_RESP, 10, {}},
        {"other release", 3, 0, -1, 0, {}},
    };
    for (const sReroute& c : reroutes)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags | CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
            g_pCstaSvcCtx->m_forwardType = 0;
            cUceRelease release;
            release.releaseReason = c.reason;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            EXPECT_EQ(CstaBTransferringReleaseReqS(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_forwardType, c.forwardType);
            UceRWcontext->clearBufferedReleaseMsg();
        });
        expectEvents(c.events);
    }
    inSide(1, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
        EXPECT_EQ(CstaBTransferringReleaseReqS(e, d), CSTA_NO_STATE_CHANGE) << "no RELEASE";
        EXPECT_EQ(CstaATransferringReleaseReqS(e, d), CSTA_NO_STATE_CHANGE);
    });
    expectEvents({});
}

// Transferring, the outcome of a consultation transfer reported from the
// side's own half call (A: event 25, B: event 26; a denial also from the
// partner's half call). Denied on the first call:
// the side goes back to Holding or Held by who holds (Established when
// nobody does) with its consultation marks and the failure mark cleared, and
// only the transferring side's request is refused, once. Completed within
// the node on the first call: the transferring side ends, silently. Anything else (the
// second call, a blind transfer, other information) changes nothing.
TEST_F(CstaTransferStatesTest, TransferringOutcomeOfAConsultation)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t type;
        uint64_t flags;
        int32_t transferringSide;
        uint64_t held;
        int next;
        bool refused;
        uint64_t flagsAfter;
    } cases[] = {
        {"A: D1 denied, holding", 0, UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, kBSideHeld,
         CSTA_HOLDING, true, 0},
        {"A: D1 denied, held", 0, UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, kASideHeld,
         CSTA_HELD, true, 0},
        {"B: D1 denied, ring transfer, nobody holds", 1, UCE_MWCI_CALL_TRANSFER_DENIED,
         CSTA_RING_TRANSFER_IN_PROGRESS, 1, 0, CSTA_ESTABLISHED, true, 0},
        {"B: D2 denied, held", 1, UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, kBSideHeld,
         CSTA_HELD, false, 0},
        {"A: denied on the second call", 0, UCE_MWCI_CALL_TRANSFER_DENIED,
         CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, kBSideHeld, -1, false,
         CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL},
        {"A: blind transfer denied", 0, UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, kBSideHeld,
         -1, false, CSTA_BLIND_TRANSFER_IN_PROGRESS},
        {"B: D1 completed", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, kASideHeld,
         CSTA_IDLE, false, CSTA_NORMAL_TRANSFER_IN_PROGRESS},
        {"B: other information", 1, UCE_MWCI_CT_2ND_LEG_ANM, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1, kASideHeld, -1,
         false, CSTA_NORMAL_TRANSFER_IN_PROGRESS},
        // The denial from the partner's half call is taken the same way.
        {"partner's half call: A: D1 denied", 0, UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0,
         kBSideHeld, CSTA_HOLDING, true, 0},
        {"partner's half call: B: D1 denied", 1, UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1,
         kASideHeld, CSTA_HOLDING, true, 0},
    };
    uint32_t id = 1500;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool partner = std::string(c.name).rfind("partner", 0) == 0;
        const int32_t eventId = (c.side == 0) != partner ? EvUCEMWCInfoA : EvUCEMWCInfoB;
        asOwner(
            c.side, CSTA_TRANSFERRING, eventId == EvUCEMWCInfoA ? 1 : 2, eventId,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, c.transferringSide, c.held);
                pending(CSTA_REQ_TRANSFERCALL, ++id);
                g_pCstaSvcCtx->m_previousState = CSTA_ESTABLISHED;
            },
            [&](UceEvent* e, UceDistributor* d) {
                const int got = partner ? (c.side == 0 ? CstaATransferringMWCInfoB(e, d) : CstaBTransferringMWCInfoA(e, d))
                                        : (c.side == 0 ? CstaATransferringMWCInfoA(e, d) : CstaBTransferringMWCInfoB(e, d));
                EXPECT_EQ(got, c.next);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter);
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, c.type);
                // A completion within this node (one through the network
                // is recorded as such).
                reinterpret_cast<sUceMWCInfo*>(call.get_data())->m_mwciSpeData.m_ctComplete.isLocalTransfer = 1;
            });
        if (c.refused)
            expectRefused("invalidDeviceState", CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, CSTA_REQ_TRANSFERCALL);
        expectNoResponse();
        expectEvents({});
    }
}

// The transferring timer on both sides: the request is answered "generic",
// a consultation mark goes and a blind transfer is marked failed; the side
// returns to Holding or Held by who holds, else Established.
TEST_F(CstaTransferStatesTest, TransferringTimerRunsOut)
{
    struct sCase
    {
        int32_t side;
        uint64_t held;
        int next;
    } cases[] = {
        {0, 0, CSTA_ESTABLISHED}, {0, kBSideHeld, CSTA_HOLDING}, {0, kASideHeld, CSTA_HELD},
        {1, 0, CSTA_ESTABLISHED}, {1, kASideHeld, CSTA_HOLDING}, {1, kBSideHeld, CSTA_HELD},
    };
    uint32_t id = 1400;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.side) + "/" + std::to_string(c.held));
        inSide(c.side, CSTA_TRANSFERRING, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, c.held);
            pending(CSTA_REQ_TRANSFERCALL, ++id);
            EXPECT_EQ(c.side == 0 ? CstaATransferringTimeout(e, d) : CstaBTransferringTimeout(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_CT_FAIL);
        });
        expectRefused("generic", 0, CSTA_REQ_TRANSFERCALL);
    }
}

namespace
{
constexpr uint32_t kConference = 41;

// A conference of the conference service with its call id (first byte 0x7C).
void seedConference()
{
    SSAL::sConfData entry;
    entry.m_confId = kConference;
    entry.m_confContext.m_name[0] = 0x7C;
    entry.m_confContext.m_type = 55;
    std::strcpy(entry.m_confDn, "5000");
    entry.m_confStatus = 1;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(entry), SSAL::SSAL_OK);
}
}  // namespace

// The conference service's answers to an application's conference request:
// an accepted request is answered positively (cause 9) and the call reports
// the conference's call id, or negatively when the conference cannot be
// read; a refusal is answered "conferenceMemberLimitExceeded" (category 3)
// for the member limit, else a privilege violation; an answer without a
// pending request is not passed on; a request the service never answers is
// refused when the supervision timer runs out.
TEST_F(CstaTransferStatesTest, ConferenceRequestAnswers)
{
    seedConference();
    struct sCase
    {
        const char* name;
        int32_t type;
        int32_t reason;
        bool pendingRequest;
        bool conferenceKnown;
        const char* refusal;  // nullptr: accepted, "": no answer
        int32_t category;
    } cases[] = {
        {"accepted", UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, 0, true, true, nullptr, 0},
        {"accepted, conference unknown", UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, 0, true, false, "generic", 0},
        {"accepted without a request", UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, 0, false, true, "", 0},
        {"denied, member limit", UCE_MWCI_ADHOC_CONF_REQ_DENIAL, 4, true, true, "conferenceMemberLimitExceeded", 3},
        {"denied", UCE_MWCI_ADHOC_CONF_REQ_DENIAL, 1, true, true, "privilegeViolationSpecifiedDevice", 0},
        {"add failed, member limit", UCE_MWCI_SCC_ADD_FAIL, 4, true, true, "conferenceMemberLimitExceeded", 3},
        {"denied without a request", UCE_MWCI_ADHOC_CONF_REQ_DENIAL, 4, false, true, "", 0},
    };
    uint32_t id = 1500;
    for (const sCase& c : cases)
        for (const int32_t s : {0, 1})
        {
            SCOPED_TRACE(std::string(c.name) + " side " + std::to_string(s));
            asOwner(
                s, CSTA_CONFERENCING, s == 0 ? 1 : 2, s == 0 ? EvUCEMWCInfoA : EvUCEMWCInfoB,
                [&](UceEvent*, UceDistributor*) {
                    transfer(c.pendingRequest ? CSTA_CONFERENCE_REQ | CSTA_SCC_CONF_IN_PROGRESS : 0, 0);
                    pending(CSTA_REQ_CONFERENCECALL, ++id);
                    g_pCstaSvcCommonCtx->m_reportedCallId = contextOf(0x21);
                },
                [&](UceEvent* e, UceDistributor* d) {
                    EXPECT_EQ(s == 0 ? CstaAConferencingMWCInfoA(e, d) : CstaBConferencingMWCInfoB(e, d),
                              CSTA_NO_STATE_CHANGE);
                    const bool accepted = c.refusal == nullptr;
                    EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_CONFERENCE_REQ) != 0,
                              c.pendingRequest && accepted)
                        << "the mark stays until the conference is set up";
                    EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], accepted ? 0x7C : 0x21);
                    g_pCstaSvcCtx->m_request = 0;
                },
                [&](UceCallEvent& call) {
                    mwcInfo(call, c.type);
                    auto* info = reinterpret_cast<sUceMWCInfo*>(call.get_data());
                    info->m_conferenceId = c.conferenceKnown ? kConference : kConference + 1;
                    std::memcpy(call.get_data() + 1120, &c.reason, sizeof c.reason);
                });
            if (!c.refusal)
                expectAccepted(9);
            else if (c.refusal[0] == '\0')
                expectNoResponse();
            else
                expectRefused(c.refusal, c.category, CSTA_REQ_CONFERENCECALL);
        }
    // The supervision timer: a pending request is refused and its mark
    // cleared; without one nothing happens.
    for (const bool waiting : {true, false})
    {
        inSide(0, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
            transfer(waiting ? CSTA_CONFERENCE_REQ | CSTA_SCC_CONF_IN_PROGRESS : 0, 0);
            pending(CSTA_REQ_CONFERENCECALL, ++id);
            EXPECT_EQ(CstaAFsm.exe(CSTA_CONFERENCING, EvUCECstaTimeout, e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, 0u);
            g_pCstaSvcCtx->m_request = 0;
        });
        if (waiting)
            expectRefused("generic", 0, CSTA_REQ_CONFERENCECALL);
        else
            expectNoResponse();
    }
    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(kConference), SSAL::SSAL_OK);
}

// The course of a conference for a member: a failed set-up returns to the
// previous state with the call's own id; the own party's release without
// conference data reports its own CONNECTIONCLEARED (cause 3) and ends the
// side; a release of another member changes nothing; a revert to a basic
// call reports CALLINFORMATION and leads to Established, or Held when the
// partner holds.
TEST_F(CstaTransferStatesTest, ConferenceCourse)
{
    asOwner(
        0, CSTA_CONFERENCING, 1, EvUCEMWCInfoA,
        [&](UceEvent*, UceDistributor*) {
            transfer(CSTA_SCC_CONFERENCE | CSTA_CONFERENCE_REQ | CSTA_SCC_CONF_IN_PROGRESS, 0);
            svc_data->m_side[1].m_flags = CSTA_SCC_CONFERENCE | CSTA_SCC_CONF_IN_PROGRESS;
            g_pCstaSvcCtx->m_previousState = CSTA_HELD;
            g_pCstaSvcCtx->m_savedReportedCallId = contextOf(0x21);
            g_pCstaSvcCommonCtx->m_reportedCallId = contextOf(0x7C);
        },
        [&](UceEvent* e, UceDistributor* d) {
            EXPECT_EQ(CstaAConferencingMWCInfoA(e, d), CSTA_HELD);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, 0u);
            EXPECT_EQ(svc_data->m_side[1].m_flags, 0u) << "both sides";
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x21);
        },
        [&](UceCallEvent& call) { mwcInfo(call, UCE_MWCI_NOTIFY_NOT_OK); });
    expectEvents({});
    struct sCase
    {
        const char* name;
        const char* member;
        uint64_t revert;
        uint64_t held;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"own party released", "20" "0", 0, 0, CSTA_IDLE, {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"another member released", "2999", 0, 0, -1, {}},
        {"revert to a basic call", "20" "0", 0x2000, 0, CSTA_ESTABLISHED,
         {{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_CONNECTED}}},
        {"revert while the partner holds", "20" "0", 0x2000, kASideHeld, CSTA_HELD,
         {{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_CONNECTED}}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            0, CSTA_CONFERENCING, 1, EvUCEMWCInfoA,
            [&](UceEvent*, UceDistributor*) {
                transfer(CSTA_SCC_CONFERENCE | CSTA_CONFERENCE_REQ, 0, c.held);
                g_pCstaSvcCtx->m_conferenceId = static_cast<int32_t>(kConference + 7);  // no such conference
            },
            [&](UceEvent* e, UceDistributor* d) {
                EXPECT_EQ(CstaAConferencingMWCInfoA(e, d), c.next);
                if (c.next != CSTA_NO_STATE_CHANGE)
                {
                    EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_SCC_CONFERENCE);
                }
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, UCE_MWCI_ADHOC_CONF_RELEASE_ACK);
                auto* info = reinterpret_cast<sUceMWCInfo*>(call.get_data());
                info->m_existingMsgParametersExt3 = c.revert;
                cMsgDnUri member;
                member.set(c.member, false);
                std::memcpy(call.get_data() + 1166, &member, sizeof member);
            });
        expectEvents(c.events);
    }
    // Outside a conference of the service a release acknowledgement or a
    // hold is not the side's.
    for (const int32_t type : {UCE_MWCI_ADHOC_CONF_RELEASE_ACK, UCE_MWCI_ADHOC_CONF_HOLD})
        asOwner(
            0, CSTA_CONFERENCING, 1, EvUCEMWCInfoA, [&](UceEvent*, UceDistributor*) { transfer(0, 0); },
            [&](UceEvent* e, UceDistributor* d) { EXPECT_EQ(CstaAConferencingMWCInfoA(e, d), CSTA_NO_STATE_CHANGE); },
            [&](UceCallEvent& call) { mwcInfo(call, type); });
    expectEvents({});
}

// The answer of the conference service to a change of connection
// information is traced with the name of the flow direction it granted.
TEST_F(CstaTransferStatesTest, AConnectionChangeAnswerTracesTheFlowDirectionByName)
{
    const struct
    {
        int32_t side;
        int32_t flow;
        const char* line;
    } cases[] = {
        {0, CSTA_FLOW_TRANSMIT_AND_RECEIVE, "CstaAConferencingMWCInfoA: flowDirection = CSTA_FLOW_TRANSMIT_AND_RECEIVE"},
        {1, CSTA_FLOW_RECEIVE, "CstaBConferencingMWCInfoB: flowDirection = CSTA_FLOW_RECEIVE"},
    };
    uint32_t id = 1700;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::string traced;
        asOwner(
            c.side, CSTA_CONFERENCING, c.side == 0 ? 1 : 2, c.side == 0 ? EvUCEMWCInfoA : EvUCEMWCInfoB,
            [&](UceEvent*, UceDistributor*) {
                transfer(CSTA_SCC_CONFERENCE, 0);
                pending(CSTA_REQ_CHANGECONNECTIONINFORMATION, ++id);
            },
            [&](UceEvent* e, UceDistributor* d) {
                const cCstaTraceFile trace("cstaconferencingflow");
                EXPECT_EQ(c.side == 0 ? CstaAConferencingMWCInfoA(e, d) : CstaBConferencingMWCInfoB(e, d),
                          CSTA_NO_STATE_CHANGE);
                traced = trace.since();
                g_pCstaSvcCtx->m_request = 0;
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP);
                const int32_t refused = 1;
                std::memcpy(call.get_data() + 1008, &refused, sizeof refused);
                std::memcpy(call.get_data() + 1012, &c.flow, sizeof c.flow);
            });
        expectRefused("generic", 3, CSTA_REQ_CHANGECONNECTIONINFORMATION);
        EXPECT_NE(traced.find(c.line), std::string::npos) << traced;
    }
}

// Requests of a conference member: a transfer or handover is incompatible
// with the connection, RETRIEVECALL and unknown requests are refused
// "generic", CONFERENCECALL without the conference service a privilege
// violation (no mark); CLEARCONNECTION outside a conference of the service
// releases at once. The TPCC service's answer to a hold is passed on.
TEST_F(CstaTransferStatesTest, ConferenceMemberRequests)
{
    struct sCase
    {
        int32_t request;
        const char* refusal;
    } refused[] = {
        {CSTA_REQ_SINGLESTEPTRANSFERCALL, "requestIncompatibleWithConnection"},
        {CSTA_REQ_SEAMLESS_HANDOVER, "requestIncompatibleWithConnection"},
        {CSTA_REQ_RETRIEVECALL, "generic"},
        {CSTA_REQ_TRANSFERCALL, "generic"},
        {CSTA_REQ_CONFERENCECALL, "privilegeViolationSpecifiedDevice"},
    };
    uint32_t id = 1600;
    for (const sCase& c : refused)
        for (const int32_t s : {0, 1})
        {
            SCOPED_TRACE(std::to_string(c.request) + " side " + std::to_string(s));
            inSide(s, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
                transfer(CSTA_SCC_CONFERENCE, 0);
                current(c.request, ++id);
                cUceBaseMsg* saved = UceCurrentMsg;
                EXPECT_EQ(s == 0 ? CstaAConferencingRequest(e, d) : CstaBConferencingRequest(e, d),
                          CSTA_NO_STATE_CHANGE);
                UceCurrentMsg = saved;
                EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_CONFERENCE_REQ);
            });
            expectRefused(c.refusal, 0, c.request);
        }
    inSide(0, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        current(CSTA_REQ_CLEARCONNECTION, ++id);
        EXPECT_EQ(CstaAConferencingRequest(e, d), CSTA_RELEASING);
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
            delete ev;
        UceRWcontext->clearBufferedReleaseMsg();
    });
    expectAccepted(3);
    struct sTpcc
    {
        int32_t kind;
        uint8_t raised;
        const char* answer;  // nullptr: accepted, "": none
    } tpcc[] = {{3, 1, nullptr}, {3, 0, "resourceBusy"}, {2, 1, ""}};
    for (const sTpcc& t : tpcc)
    {
        inSide(1, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_SCC_CONFERENCE, 0);
            pending(CSTA_REQ_HOLDCALL, ++id);
            auto* call = dynamic_cast<UceCallEvent*>(e);
            std::memcpy(call->get_data(), &t.kind, sizeof t.kind);
            call->get_data()[4] = t.raised;
            EXPECT_EQ(CstaConferencingTpccResp(e, d), CSTA_NO_STATE_CHANGE);
            g_pCstaSvcCtx->m_request = 0;
        });
        if (!t.answer)
            expectAccepted(2);
        else if (t.answer[0] == '\0')
            expectNoResponse();
        else
            expectRefused(t.answer, 3, CSTA_REQ_HOLDCALL);
    }
}

// Information in a conference: conference information for the side makes
// one CALLINFORMATION of the partner with the flow direction and the peer
// mark (their flags clear afterwards), also wrapped in call-management
// information; for the other side nothing; a barge-in member out of the
// monitoring conference reports its CALLINFORMATION (cause 36) and goes to
// Established.
TEST_F(CstaTransferStatesTest, ConferenceInformation)
{
    for (const int32_t s : {0, 1})
        for (const int32_t forSide : {0, 1})
        {
            SCOPED_TRACE(std::to_string(s) + " for " + std::to_string(forSide));
            inSide(s, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
                transfer(CSTA_SCC_CONFERENCE, 0);
                cstaInfo(e, 31, {{4, forSide}});
                EXPECT_EQ(s == 0 ? CstaAConferencingCstaInfo(e, d) : CstaBConferencingCstaInfo(e, d),
                          CSTA_NO_STATE_CHANGE);
                EXPECT_FALSE(g_pCstaSvcCtx->m_flags2 & (CSTA2_SCC_MEMBER_MUTED | CSTA2_PEER_CALLINFO));
            });
            expectEvents(s == forSide ? std::vector<sEv>{{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_CONNECTED}}
                                      : std::vector<sEv>{});
        }
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = 31;
    info->m_side = 0;
    sCmsMessage wrapped(CMS_IND_CSTA_INFO, EvUCECstaInfo, info.get());
    inSide(1, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_SCC_CONFERENCE, 0);
        wrapped.asCurrent([&] { EXPECT_EQ(CstaBConferencingCMSInfo(e, d), CSTA_NO_STATE_CHANGE); });
    });
    expectEvents({{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_CONNECTED}});
    inSide(0, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0, 0, CSTA2_EX_EM_INTRUSION);
        g_pCstaSvcCtx->m_monitoringType = 4;
        cstaInfo(e, CSTAINFO_TYPE_SILENT_MONITOR, {{8, SILMON_TYPE_SILM_NOTIFY}, {12, 10}});
        EXPECT_EQ(CstaAConferencingCstaInfo(e, d), CSTA_ESTABLISHED);
        EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, 0);
        EXPECT_FALSE(g_pCstaSvcCtx->m_flags2 & CSTA2_EX_EM_INTRUSION);
    });
    expectEvents({{CSTA_EVENT_CALLINFORMATION, 36, CSTA_STATE_CONNECTED}});
    inSide(0, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        g_pCstaSvcCtx->m_monitoringType = 4;
        cstaInfo(e, CSTAINFO_TYPE_SILENT_MONITOR, {{8, SILMON_TYPE_SILM_NOTIFY}, {12, 3}});
        EXPECT_EQ(CstaAConferencingCstaInfo(e, d), CSTA_NO_STATE_CHANGE) << "another cause";
    });
    expectEvents({});
}

// Silent-monitoring news in a conference, as the monitoring service builds
// it: a hold or a release acknowledgement of a barge-in conference moves the
// side to Holding or Idle, and only a barge-in's (the called side stops its
// supervision timer on any hold); out of the monitoring conference the
// called side reports its CALLINFORMATION, goes to Established and keeps
// its intrusion mark.
TEST_F(CstaTransferStatesTest, MonitoringNewsBuiltByTheMonitoringService)
{
    enum eNews
    {
        HOLD,
        RELEASE_ACK,
        OUT_OF_CONFERENCE
    };
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t monitoring;
        eNews news;
        int32_t result;
        const char* traced;
        const char* notTraced;
    } cases[] = {
        {"A: barge-in hold", 0, 4, HOLD, CSTA_HOLDING, "] SIP Initiated Hold activated", nullptr},
        {"B: barge-in hold", 1, 4, HOLD, CSTA_HOLDING, "] SIP Initiated Hold activated", nullptr},
        {"B: hold of another monitoring", 1, 1, HOLD, CSTA_NO_STATE_CHANGE, nullptr, "SIP Initiated Hold activated"},
        {"A: barge-in release", 0, 4, RELEASE_ACK, CSTA_IDLE, "] CstaAConferencingCstaInfoA:: Sending CC events...",
         nullptr},
        {"A: release of another monitoring", 0, 1, RELEASE_ACK, CSTA_NO_STATE_CHANGE, nullptr, "Sending CC events"},
        {"B: release of another monitoring", 1, 1, RELEASE_ACK, CSTA_NO_STATE_CHANGE,
         "] CstaBConferencingCstaInfo::Release Ack coming from the SILM", "Sending CC events"},
        {"B: out of the monitoring conference", 1, 4, OUT_OF_CONFERENCE, CSTA_ESTABLISHED,
         "] CstaBConferencingCstaInfo:: Sending CallInformation event", nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        drain();
        std::string text;
        inSide(c.side, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0, 0, CSTA2_EX_EM_INTRUSION);
            g_pCstaSvcCtx->m_monitoringType = c.monitoring;
            ASSERT_EQ(CstaCreateTimer(c.side == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID, EvUCECstaTimeout, 60000), 0);
            std::unique_ptr<silmService::cSilmCstaInfoBase> news;
            switch (c.news)
            {
            case HOLD: news = std::make_unique<silmService::cSilmCstaInfoApiHold>(); break;
            case RELEASE_ACK: news = std::make_unique<silmService::cSilmCstaInfoReleaseAck>(); break;
            case OUT_OF_CONFERENCE: news = std::make_unique<silmService::cSilmCstaInfoOutOfSilmConf>(); break;
            }
            // The event the service raises: its record, the kind in front.
            auto* call = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(call, nullptr);
            call->write_data(0, news->getrawData(), silmService::SILM_CSTA_INFO_SIZE);
            const int32_t kind = news->getcstaInfoType();
            call->write_data(0, &kind, sizeof kind);
            {
                const cCstaTraceFile trace("cstaconfsilmnews");
                EXPECT_EQ(c.side == 0 ? CstaAConferencingCstaInfo(e, d) : CstaBConferencingCstaInfo(e, d), c.result);
                text = trace.since();
            }
            if (c.news == HOLD)
                EXPECT_EQ(CstaTimerMark(g_pCstaSvcCtx->m_timerId) == 0, c.side == 1) << "stopped on the called side";
            if (c.news == OUT_OF_CONFERENCE)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, 0);
                EXPECT_TRUE(g_pCstaSvcCtx->m_flags2 & CSTA2_EX_EM_INTRUSION) << "kept on the called side";
            }
            CstaStopTimer();
        });
        if (c.traced)
            EXPECT_NE(text.find(c.traced), std::string::npos) << text;
        if (c.notTraced)
            EXPECT_EQ(text.find(c.notTraced), std::string::npos) << text;
        const std::vector<sEv> events = takeEvents();
        if (c.news == OUT_OF_CONFERENCE)
        {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].event, CSTA_EVENT_CALLINFORMATION);
            EXPECT_EQ(events[0].cause, 36);
        }
    }
}

// Conference information that the call-management service relays to the
// call: one CALLINFORMATION of the partner, with the flow direction
// transmitAndReceive and the peer mark, whichever side it names.
TEST_F(CstaTransferStatesTest, ConferenceInformationRelayedByCallManagement)
{
    for (const int32_t s : {0, 1})
    {
        SCOPED_TRACE("side " + std::to_string(s));
        auto info = std::make_unique<sCstaInfoData>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_CstaInfoType = CSTAINFO_TYPE_CALLINFO_UPDATE;
        info->m_side = 1 - s;
        auto relay = std::make_unique<cUceCmsInfo>();
        sCommonContextId other{};
        other.contextName[0] = 0x6D;
        std::string text;
        inSide(s, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
            ASSERT_TRUE(CMS::buildRelay(*relay, UceCurrCtxname, other, "uagate11", 1 - s, EvUCECstaInfo,
                                        reinterpret_cast<const uint8_t*>(info.get()), sizeof *info, nullptr));
            transfer(CSTA_SCC_CONFERENCE, 0);
            cUceBaseMsg* saved = UceCurrentMsg;
            const uint32_t savedLength = UceCurrentMsglen;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(relay.get());
            UceCurrentMsglen = sizeof *relay;
            {
                const cCstaTraceFile trace("cstaconfcmsrelay");
                EXPECT_EQ(s == 0 ? CstaAConferencingCMSInfo(e, d) : CstaBConferencingCMSInfo(e, d),
                          CSTA_NO_STATE_CHANGE);
                text = trace.since();
            }
            UceCurrentMsg = saved;
            UceCurrentMsglen = savedLength;
            EXPECT_FALSE(g_pCstaSvcCtx->m_flags2 & (CSTA2_SCC_MEMBER_MUTED | CSTA2_PEER_CALLINFO));
        });
        EXPECT_NE(text.find(std::string("] ") + (s == 0 ? "CstaAConferencingCMSInfo" : "CstaBConferencingCMSInfo") +
                            ": CstaInfoType=CSTAINFO_TYPE_CALLINFO_UPDATE"),
                  std::string::npos)
            << text;
        int32_t flow = -1;
        int32_t info2 = 0;
        const std::vector<sEv> events = takeEvents([&](const cCstaEventElement& ev) {
            ev.getFlowDirection(flow);
            ev.getEventInfo2(info2);
        });
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, CSTA_EVENT_CALLINFORMATION);
        EXPECT_EQ(events[0].cause, 2);
        EXPECT_EQ(flow, 3);
        EXPECT_EQ(info2 & 0x10, 0x10);
    }
}

// A barge-in member out of the monitoring conference refills its partner
// party: the partner's own number and its display as shown to this side,
// never this side's own identity.
TEST_F(CstaTransferStatesTest, OutOfMonitoringConferenceKeepsThePartnerDisplay)
{
    const char* numbers[2] = {"5551001", "5552002"};
    for (const int32_t s : {0, 1})
    {
        SCOPED_TRACE("side " + std::to_string(s));
        inSide(s, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
            for (const int32_t callSide : {0, 1})
            {
                sUceDisplayInfo display;
                display.init();
                display.m_number.m_numInfo.m_number.setDn(numbers[callSide]);
                ASSERT_NE(UceRWcontext->setInternalDisplay(display, static_cast<uceModelID_t>(callSide)), 0);
            }
            transfer(0, 0);
            g_pCstaSvcCtx->m_monitoringType = 4;
            cstaInfo(e, CSTAINFO_TYPE_SILENT_MONITOR, {{8, SILMON_TYPE_SILM_NOTIFY}, {12, 10}});
            EXPECT_EQ(s == 0 ? CstaAConferencingCstaInfo(e, d) : CstaBConferencingCstaInfo(e, d), CSTA_ESTABLISHED);
            const sCstaDeviceInfo& partner = g_pCstaSvcCtx->m_device[s == 0 ? CSTA_B_PARTY : CSTA_A_PARTY];
            EXPECT_EQ(std::string(partner.m_display.m_numInfo.m_number.getDn()), numbers[1 - s]);
            for (const int32_t callSide : {0, 1})
            {
                sUceDisplayInfo empty;
                empty.init();
                UceRWcontext->setInternalDisplay(empty, static_cast<uceModelID_t>(callSide));
            }
        });
        expectEvents({{CSTA_EVENT_CALLINFORMATION, 36, CSTA_STATE_CONNECTED}});
    }
}

// What multi-way call information records of a transfer or a conference
// (on a call that has its outgoing SETUP): a consultation-transfer request
// from the A side makes the A party the transferring device; a call
// transfer on the second call marks it; a conference join switches the
// reported call id to the conference's and keeps the call's own.
TEST_F(CstaTransferStatesTest, MultiWayCallInformationRecorded)
{
    seedConference();
    inSide(1, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        cUceSetup* outgoing = nullptr;
        UceRWcontext->getBufferedOutgoingSetupMsg(outgoing);
        ASSERT_NE(outgoing, nullptr) << "the call's outgoing SETUP";
        info->m_mwciSpeData.m_transferReq.m_partnerContext = contextOf(0x3A);
        EXPECT_TRUE(CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER_REQ, 0, 1, info.get()));
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, 0);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 8);
        EXPECT_EQ(g_pCstaSvcCtx->m_partnerContext.contextName[0], 0x3A);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), "20" "0");
        EXPECT_EQ(CstaGetDeviceId(), CSTA_DEVICE_D2);

        info->m_mwciSpeData.m_transferResult.m_transferKind = 1;
        info->m_mwciSpeData.m_transferResult.m_partnerCallSide = 1;
        EXPECT_TRUE(CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER, 0, 1, info.get()));
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL);
        EXPECT_EQ(CstaGetDeviceId(), CSTA_DEVICE_D3);

        g_pCstaSvcCommonCtx->m_reportedCallId = contextOf(0x21);
        info->m_conferenceId = kConference;
        EXPECT_TRUE(CstaProcessMWCInfo(UCE_MWCI_NOTIFY_OK, 1, 1, info.get()));
        EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_SCC_CONFERENCE);
        EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x7C);
        EXPECT_EQ(g_pCstaSvcCtx->m_savedReportedCallId.contextName[0], 0x21);
        info->m_conferenceId = kConference + 3;
        EXPECT_FALSE(CstaProcessMWCInfo(UCE_MWCI_BRIDGE, 1, 1, info.get())) << "unknown conference";
        EXPECT_FALSE(CstaProcessMWCInfo(UCE_MWCI_ADHOC_CONF_HOLD, 1, 1, info.get())) << "not recorded here";
    });
    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(kConference), SSAL::SSAL_OK);
}

// The request's sending side decides who transfers. A blind-transfer request
// from the B side takes the B side's dialable one-number device into the
// caller's copy of the information and makes the B side the transferring
// side; the dialled target becomes the call's original dialled number only
// on the side that is not transferring. A call transfer of another kind
// than a consultation marks the second call and the transfer devices but
// leaves the transfer marks and the cause. An accepted conference request
// keeps only the conference id.
TEST_F(CstaTransferStatesTest, MultiWayCallInformationFromEitherSide)
{
    for (const int32_t local : {0, 1})
    {
        SCOPED_TRACE("blind transfer from B, processed on side " + std::to_string(local));
        inSide(local, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            transfer(0, 0);
            g_pCstaSvcCommonCtx->m_ondA_orig_dialable.setE164Address("5550001");
            g_pCstaSvcCommonCtx->m_ondB_orig_dialable.setE164Address("5550002");
            std::memset(g_pCstaSvcCommonCtx->m_xferOrigDialedNum, 0, sizeof g_pCstaSvcCommonCtx->m_xferOrigDialedNum);
            auto info = std::make_unique<sUceMWCInfo>();
            std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
            info->m_mwciSpeData.m_blindTransferReq.m_destination.setE164Address("2003");
            EXPECT_TRUE(CstaProcessMWCInfo(UCE_MWCI_BLIND_TRANSFER_REQ, 1, local, info.get()));
            EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, 1);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 19);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & (CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_NORMAL_TRANSFER_IN_PROGRESS),
                      CSTA_BLIND_TRANSFER_IN_PROGRESS);
            char ond[129] = {};
            info->m_mwciSpeData.m_blindTransferReq.m_transferringOnd.get(ond, sizeof ond);
            EXPECT_STREQ(ond, "5550002") << "the B side's dialable device";
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()),
                      g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn());
            EXPECT_STREQ(g_pCstaSvcCommonCtx->m_xferOrigDialedNum, local == 0 ? "2003" : "")
                << "written only off the transferring side";
            g_pCstaSvcCtx->m_flags = 0;
        });
    }
    inSide(1, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, 0);
        g_pCstaSvcCtx->m_currentCstaCause = 7;
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_mwciSpeData.m_transferResult.m_transferKind = 2;
        info->m_mwciSpeData.m_transferResult.m_partnerCallSide = 1;
        info->m_mwciSpeData.m_transferResult.m_partnerContext = contextOf(0x5D);
        EXPECT_TRUE(CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER, 1, 1, info.get()));
        EXPECT_EQ(g_pCstaSvcCtx->m_flags,
                  CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER | CSTA_SECOND_CALL);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 7);
        EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, 1);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()),
                  g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn());
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()),
                  g_pCstaSvcCtx->m_device[CSTA_A_PARTY].deviceID.getDn());
        EXPECT_EQ(g_pCstaSvcCtx->m_partnerContext.contextName[0], 0x5D);
        EXPECT_EQ(g_pCstaSvcCtx->m_partnerCallSide, 1);
        g_pCstaSvcCtx->m_flags = 0;
    });
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        g_pCstaSvcCommonCtx->m_reportedCallId = contextOf(0x21);
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_conferenceId = 99;  // no conference data is read for it
        EXPECT_TRUE(CstaProcessMWCInfo(UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, 0, 0, info.get()));
        EXPECT_EQ(g_pCstaSvcCtx->m_conferenceId, 99);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, 0u);
        EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x21);
    });
}

// Both sides of a call join conferences: each side keeps the call id that
// was reported when it joined, so the A side's refused conference puts back
// the call's own id, not the one the B side's join replaced.
TEST_F(CstaTransferStatesTest, BothSidesJoiningKeepTheirOwnReportedCallId)
{
    seedConference();
    const auto join = [&](int32_t sideNo) {
        inSide(sideNo, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            transfer(0, 0);
            auto info = std::make_unique<sUceMWCInfo>();
            std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
            info->m_conferenceId = kConference;
            EXPECT_TRUE(CstaProcessMWCInfo(sideNo == 0 ? UCE_MWCI_NOTIFY_OK : UCE_MWCI_BARGEIN, sideNo, sideNo,
                                           info.get()));
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x7C);
        });
    };
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        g_pCstaSvcCommonCtx->m_reportedCallId = contextOf(0x21);
    });
    join(0);
    join(1);
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        EXPECT_EQ(svc_data->m_side[0].m_savedReportedCallId.contextName[0], 0x21) << "the call's own id";
        EXPECT_EQ(svc_data->m_side[1].m_savedReportedCallId.contextName[0], 0x7C) << "reported when B joined";
    });
    asOwner(
        0, CSTA_CONFERENCING, 1, EvUCEMWCInfoA,
        [&](UceEvent*, UceDistributor*) {
            transfer(CSTA_SCC_CONFERENCE | CSTA_CONFERENCE_REQ, 0);
            g_pCstaSvcCtx->m_previousState = CSTA_ESTABLISHED;
        },
        [&](UceEvent* e, UceDistributor* d) {
            EXPECT_EQ(CstaAConferencingMWCInfoA(e, d), CSTA_ESTABLISHED);
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x21);
        },
        [&](UceCallEvent& call) { mwcInfo(call, UCE_MWCI_NOTIFY_NOT_OK); });
    expectEvents({});
    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(kConference), SSAL::SSAL_OK);
}

namespace
{
std::unique_ptr<sCstaInfoData> mlhgInfo(int32_t action, const char* destination, const char* pilot = "5000")
{
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = CSTAINFO_TYPE_MLHG;
    sCstaMLHGData data{};
    data.m_pilotDn.setDn(pilot);
    std::strncpy(data.m_newDestination, destination, sizeof data.m_newDestination - 1);
    data.m_MLHGAction = action;
    data.m_isMLHGMember = 1;
    std::memcpy(info->m_data, &data, sizeof data);
    return info;
}
}  // namespace

// Hunt-group information applied to a side: the pilot becomes the routing
// device and the new destination the routing destination (kept for a
// dequeue outside the group or to a one-number device); the manual-queue
// mark follows the action (the record form only ever sets it); the deflect
// and hunt-agent marks go; the action and the destination's CSTA phone type
// are kept. Information of another kind is not read.
TEST_F(CstaTransferStatesTest, HuntGroupInformationApplied)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        bool eventForm;
        uint64_t flags;
        const char* destinationAfter;
        uint64_t flagsAfter;
        int32_t phoneType;
    } cases[] = {
        {"hunt to an agent", MLHG_ACTION_HUNT, true, CSTA_QUEUE_MANUAL_MODE | CSTA_DEFLECT | CSTA_YRVO_AUTOPILOT_HUNT_AGT,
         "2006", 0, 2},
        {"queue", MLHG_ACTION_QUEUE, true, CSTA_QUEUE_MANUAL_MODE, "2006", 0, 2},
        {"manual queue", MLHG_ACTION_QUEUE_MANUAL, true, 0, "2006", CSTA_QUEUE_MANUAL_MODE, 2},
        {"dequeue keeps the manual mark", MLHG_ACTION_DEQUEUE, true, CSTA_QUEUE_MANUAL_MODE, "2006",
         CSTA_QUEUE_MANUAL_MODE, 2},
        {"dequeue outside the group", MLHG_ACTION_DEQUEUE_NONMLHG, true, CSTA_YRVO_PREFER_DESK_HUNT_AGT, "2999", 0, 9},
        {"dequeue to a one-number device", MLHG_ACTION_DEQUEUE_OND, true, 0, "2999", 0, 9},
        {"record form: hunt keeps the manual mark", MLHG_ACTION_HUNT, false, CSTA_QUEUE_MANUAL_MODE, "2006",
         CSTA_QUEUE_MANUAL_MODE, 2},
        {"record form: manual queue", MLHG_ACTION_QUEUE_MANUAL, false, 0, "2006", CSTA_QUEUE_MANUAL_MODE, 2},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_HUNT_GROUP_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn("2999");
            g_pCstaSvcCtx->m_phoneType = 9;
            const auto info = mlhgInfo(c.action, "2006");
            sCstaMLHGData data{};
            if (c.eventForm)
            {
                std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
                EXPECT_EQ(CstaGetMlhgInfo(data, d), CSTA_MLHG_OK);
            }
            else
                CstaGetMlhgInfo(data, info.get());
            EXPECT_EQ(data.m_MLHGAction, c.action);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEVICE].deviceID.getDn()), "5000");
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.getDn()), c.destinationAfter);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter);
            EXPECT_EQ(g_pCstaSvcCtx->m_mlhgAction, c.action);
            EXPECT_EQ(g_pCstaSvcCtx->m_phoneType, c.phoneType);
        });
    }
    inSide(1, CSTA_B_HUNT_GROUP_IDLE, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_DEFLECT, 0);
        cstaInfo(e, CSTAINFO_TYPE_ALI_RESPONSE, {{8, 2}});
        sCstaMLHGData data{};
        data.m_MLHGAction = 7;
        EXPECT_EQ(CstaGetMlhgInfo(data, d), CSTA_MLHG_NOT_MLHG);
        EXPECT_EQ(data.m_MLHGAction, 0) << "cleared";
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_DEFLECT) << "nothing applied";
        EXPECT_EQ(CstaGetMlhgInfo(data, static_cast<void*>(nullptr)), CSTA_MLHG_NO_DISTRIBUTOR);
    });
}

// A manual queue while the B party's one-number device is a hunt-group
// pilot leaves the manual-queue mark alone, in both forms: the device is
// known as a pilot by its own number, also when it has a fully qualified
// form (which no pilot matches). A device that is no pilot gets the mark.
TEST_F(CstaTransferStatesTest, HuntGroupManualQueueTowardsAPilotDeviceSetsNoManualMark)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("2910", 1), 0);
    struct sCase
    {
        const char* name;
        const char* ond;
        bool eventForm;
        uint64_t flagsAfter;
    } cases[] = {
        {"pilot device", "2910", true, 0},
        {"pilot device, record form", "2910", false, 0},
        {"another device", "2911", true, CSTA_QUEUE_MANUAL_MODE},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_HUNT_GROUP_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            sOndGenericAddressElement& ond = g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND;
            ond = sOndGenericAddressElement{};
            std::strcpy(ond.m_address, c.ond);
            std::strcpy(ond.m_ondFQN, (std::string("+1555") + c.ond).c_str());
            const auto info = mlhgInfo(MLHG_ACTION_QUEUE_MANUAL, "2006");
            sCstaMLHGData data{};
            if (c.eventForm)
            {
                std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
                EXPECT_EQ(CstaGetMlhgInfo(data, d), CSTA_MLHG_OK);
            }
            else
                CstaGetMlhgInfo(data, info.get());
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter);
            ond = sOndGenericAddressElement{};
        });
    }
}

// The ACD mark of a device comes from its endpoint's translation data; an
// empty device or an unknown one is no ACD device. Hunt-group terminal types
// of endpoint types.
TEST_F(CstaTransferStatesTest, HuntGroupQueries)
{
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        EXPECT_TRUE(CstaIsACDCallDistributionDevice("2005", false));
        EXPECT_FALSE(CstaIsACDCallDistributionDevice("2003", false));
        EXPECT_FALSE(CstaIsACDCallDistributionDevice("2999", false));
        EXPECT_FALSE(CstaIsACDCallDistributionDevice("", true));
        EXPECT_FALSE(CstaIsACDCallDistributionDevice(std::string(300, '2'), false)) << "cut, not found";
    });
    const std::pair<int, int> types[] = {{0, 3}, {1, 3}, {3, 2}, {2, 0}, {4, 0}, {-3, 0}, {-1, 0}, {7, 0}};
    for (const auto& [type, term] : types)
        EXPECT_EQ(CstaGetMlhgTermType(type), term) << type;
}

// Hunt-group idle: the hunt group's next decision reported and followed —
// hunt (DELIVERED 27, Routing; none after a deflect between hunt groups),
// queue (QUEUED 29, after DELIVERED unless the side came from Idle), manual
// queue (QUEUED 30), requeue (DELIVERED and QUEUED 30), overflow and night
// service (Redirect), parallel ring (DIVERTED 28, Routing); a dequeue or an
// action the state does not take sends nothing.
TEST_F(CstaTransferStatesTest, HuntGroupIdleDecisions)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        int32_t previous;
        uint64_t flags;
        int next;
        std::vector<sEv> events;
        uint64_t flagsAfter;
    } cases[] = {
        {"hunt", MLHG_ACTION_HUNT, CSTA_DELIVERED, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, CSTA_B_HUNT_GROUP_ROUTING,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}}, 0},
        {"hunt after a deflect between hunt groups", MLHG_ACTION_HUNT, CSTA_DELIVERED, CSTA_DEFLECT_MLHG_TO_MLHG,
         CSTA_B_HUNT_GROUP_ROUTING, {}, 0},
        {"queue from idle", MLHG_ACTION_QUEUE, CSTA_IDLE, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_QUEUED, 29, CSTA_STATE_QUEUED}}, 0},
        {"queue", MLHG_ACTION_QUEUE, CSTA_DELIVERED, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_QUEUED}}, 0},
        {"manual queue", MLHG_ACTION_QUEUE_MANUAL, CSTA_DELIVERED, CSTA_MLHG_PILOT_DN_DIVERTED_SENT,
         CSTA_HUNT_GROUP_QUEUED, {{CSTA_EVENT_QUEUED, 30, CSTA_STATE_QUEUED}},
         CSTA_MLHG_PILOT_DN_DIVERTED_SENT | CSTA_QUEUE_MANUAL_MODE},
        {"requeue manual", MLHG_ACTION_REQUEUE_MANUAL, CSTA_DELIVERED, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 30, CSTA_STATE_QUEUED}}, 0},
        {"dequeue", MLHG_ACTION_DEQUEUE, CSTA_DELIVERED, CSTA_DEFLECT_MLHG_TO_MLHG, -1, {}, 0},
        {"requeue is not taken here", MLHG_ACTION_REQUEUE, CSTA_DELIVERED, CSTA_DEFLECT_MLHG_TO_MLHG, -1, {},
         CSTA_DEFLECT_MLHG_TO_MLHG},
        {"overflow", MLHG_ACTION_QUEUE_OVERFLOW, CSTA_DELIVERED, CSTA_DEFLECT_MLHG_TO_MLHG, CSTA_HUNT_GROUP_REDIRECT, {},
         CSTA_DEFLECT_MLHG_TO_MLHG},
        {"night service", MLHG_ACTION_NIGHTSVC_MANUAL, CSTA_DELIVERED, 0, CSTA_HUNT_GROUP_REDIRECT,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}}, CSTA_CONSUME},
        {"parallel ring", MLHG_ACTION_HUNT_PARALLEL_RING, CSTA_DELIVERED, 0, CSTA_B_HUNT_GROUP_ROUTING,
         {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_ALERTING}}, CSTA_MLHG_PILOT_DN_DIVERTED_SENT},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_HUNT_GROUP_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            g_pCstaSvcCtx->m_previousState = c.previous;
            const auto info = mlhgInfo(c.action, "2006");
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_IDLE, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter);
        });
        expectEvents(c.events);
    }
    uint32_t id = 1700;
    for (const int32_t request : {CSTA_REQ_CLEARCONNECTION, CSTA_REQ_DEFLECT})
    {
        inSide(1, CSTA_B_HUNT_GROUP_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            current(request, ++id);
            EXPECT_EQ(CstaBHuntGroupIdleRequest(e, d),
                      request == CSTA_REQ_CLEARCONNECTION ? CSTA_RELEASING : CSTA_NO_STATE_CHANGE);
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
            UceRWcontext->clearBufferedReleaseMsg();
        });
        if (request == CSTA_REQ_CLEARCONNECTION)
            expectAccepted(3);
        else
            expectRefused("generic", 0, request);
    }
    inSide(1, CSTA_B_HUNT_GROUP_IDLE, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_IDLE, EvUCEAnswer, e, d), CSTA_IDLE) << "the answer ends the side";
    });
}

// The end of a seamless handover clears its marks on this side and in the
// call, and the user data of the last request; the other side keeps its own.
TEST_F(CstaTransferStatesTest, SeamlessHandoverMarksCleared)
{
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        transfer(CSTA_HANDOVER_TO_ONS | CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 0x2000000000000ull,
                 CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND | CSTA2_SEAMLESS_HANDOVER_DENY_BT |
                     CSTA2_OTHERSIDE_REQUEST_PENDING | CSTA2_INTERCOMCALL);
        svc_data->m_side[1].m_flags2 = CSTA2_SEAMLESS_HANDOVER;
        g_pCstaSvcCtx->m_requestUserData.m_data[0] = 'x';
        CstaUnsetSeamlessHandoverIndications();
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags2, CSTA2_INTERCOMCALL);
        EXPECT_EQ(g_pCstaSvcCtx->m_requestUserData.m_data[0], 0);
        EXPECT_FALSE(UceRWcontext->checkStatusIndication3(0x2000000000000ull));
        EXPECT_EQ(svc_data->m_side[1].m_flags2, CSTA2_SEAMLESS_HANDOVER) << "the other side's own";
    });
}

// Hunt-group decisions relayed by the call-management service, reported on
// the A side for the B party: hunt (DELIVERED 27 or 84 after an intercept,
// DIVERTED 28, Transferring), queue (DELIVERED, QUEUED, Hunt-group queued,
// or Holding with both in the hold state), re-queue (FAILED 15 or 74,
// DIVERTED 17, DELIVERED 27, QUEUED 30), overflow, dequeue outside the
// group (Redirect) and a failed rerouting; a hunt without destination only
// keeps the marks; an action not taken sends nothing. (The hunt-group call
// mark itself is recomputed with every event's call characteristics.)
TEST_F(CstaTransferStatesTest, HuntGroupDecisionsFromCallManagement)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        const char* destination;
        uint64_t flags;
        int32_t state;
        uint64_t held;
        int next;
        std::vector<sEv> events;
        uint64_t setAfter;    // flags set afterwards
        uint64_t clearAfter;  // flags clear afterwards
    } cases[] = {
        {"hunt", MLHG_ACTION_HUNT, "2006", 0, CSTA_DELIVERED, 0, CSTA_TRANSFERRING,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}},
         CSTA_CMS_ACTIVE | CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0},
        {"hunt after an intercept", MLHG_ACTION_HUNT, "2006", CSTA_INTERCEPT_TO_MLHG, CSTA_DELIVERED, 0,
         CSTA_TRANSFERRING,
         {{CSTA_EVENT_DELIVERED, 84, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0},
        {"hunt without destination", MLHG_ACTION_HUNT, "", CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_DELIVERED, 0, -1, {},
         CSTA_MLHG_CALL | CSTA_TRANSFER_TO_MLHG, CSTA_MLHG_PILOT_DN_DIVERTED_SENT},
        {"queue", MLHG_ACTION_QUEUE, "", 0, CSTA_DELIVERED, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}},
         CSTA_CMS_ACTIVE, 0},
        {"queue while holding", MLHG_ACTION_QUEUE_MANUAL, "", 0, CSTA_DELIVERED, kBSideHeld, CSTA_HOLDING,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_HOLD}, {CSTA_EVENT_QUEUED, 30, CSTA_STATE_HOLD}}, CSTA_CMS_ACTIVE, 0},
        {"requeue", MLHG_ACTION_REQUEUE, "2006", 0, CSTA_DELIVERED, 0, -1,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED},
          {CSTA_EVENT_DIVERTED, 17, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_QUEUED, 30, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0},
        {"requeue, bearer not supported", MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER, "2006", 0, CSTA_DELIVERED, 0,
         -1,
         {{CSTA_EVENT_FAILED, 74, CSTA_STATE_FAILED},
          {CSTA_EVENT_DIVERTED, 17, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_QUEUED, 30, CSTA_STATE_CONNECTED}},
         0, 0},
        {"overflow while delivered", MLHG_ACTION_QUEUE_OVERFLOW, "2007", 0, CSTA_DELIVERED, 0, -1,
         {{CSTA_EVENT_DIVERTED, 21, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}}, 0, 0},
        {"overflow", MLHG_ACTION_QUEUE_OVERFLOW, "2007", 0, CSTA_ESTABLISHED, 0, -1,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}}, 0, 0},
        {"dequeue outside the group", MLHG_ACTION_DEQUEUE_NONMLHG, "2007", CSTA_MLHG_CALL, CSTA_DELIVERED, 0,
         CSTA_HUNT_GROUP_REDIRECT, {}, 0, CSTA_MLHG_CALL},
        {"rerouting failed", MLHG_ACTION_REROUTING_FAILURE, "", CSTA_MLHG_PILOT_DN_DIVERTED_SENT, CSTA_DELIVERED, 0, -1,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT},
        {"night service is not reported here", MLHG_ACTION_NIGHTSVC_MANUAL, "2007", 0, CSTA_DELIVERED, 0, -1, {},
         CSTA_CMS_ACTIVE, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, c.state, [&](UceEvent*, UceDistributor*) {
            transfer(c.flags, 0, c.held);
            svc_data->m_side[1].m_flags = 0;
            UceEventHandle<UceCallEvent> carried;
            ASSERT_TRUE(carried.get());
            const auto info = mlhgInfo(c.action, c.destination);
            std::memcpy(carried->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaCMSInfoForMLHG(carried.get()), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.setAfter, c.setAfter);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.clearAfter, 0u);
            if (c.setAfter & CSTA_TRANSFER_TO_MLHG)
            {
                EXPECT_TRUE(svc_data->m_side[1].m_flags & CSTA_TRANSFER_TO_MLHG) << "both sides";
            }
        });
        expectEvents(c.events);
    }
    // The same information while D2 waits for a transfer: its decision is
    // the side's next state.
    const auto queued = mlhgInfo(MLHG_ACTION_QUEUE, "");
    sCmsMessage wrapped(CMS_IND_CSTA_INFO, EvUCECstaInfo, queued.get());
    inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1);
        wrapped.asCurrent([&] { EXPECT_EQ(CstaWaitTransferRespCMSInfo(e, d), CSTA_HUNT_GROUP_QUEUED); });
    });
    expectEvents({{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}});
}

// Hunt-group decisions relayed by call management while the B party's
// one-number device is a hunt-group pilot (known by its own number, also
// when it has a fully qualified form): a queue is reported redirected and
// queued at the pilot (17, 49), a dequeue redirected (17), an overflow
// queued (29). Another device gets the ordinary causes.
TEST_F(CstaTransferStatesTest, HuntGroupDecisionsFromCallManagementTowardsAPilotDevice)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("2912", 1), 0);
    struct sCase
    {
        const char* name;
        const char* ond;
        int32_t action;
        std::vector<sEv> events;
    } cases[] = {
        {"queue, pilot device", "2912", MLHG_ACTION_QUEUE,
         {{CSTA_EVENT_DELIVERED, 17, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 49, CSTA_STATE_CONNECTED}}},
        {"queue, another device", "2913", MLHG_ACTION_QUEUE,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}}},
        {"dequeue, pilot device", "2912", MLHG_ACTION_DEQUEUE, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_CONNECTED}}},
        {"dequeue, another device", "2913", MLHG_ACTION_DEQUEUE, {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}}},
        {"overflow, pilot device", "2912", MLHG_ACTION_QUEUE_OVERFLOW,
         {{CSTA_EVENT_DELIVERED, 29, CSTA_STATE_CONNECTED}}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            transfer(0, 0);
            sOndGenericAddressElement& ond = g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND;
            ond = sOndGenericAddressElement{};
            std::strcpy(ond.m_address, c.ond);
            std::strcpy(ond.m_ondFQN, (std::string("+1555") + c.ond).c_str());
            UceEventHandle<UceCallEvent> carried;
            ASSERT_TRUE(carried.get());
            const auto info = mlhgInfo(c.action, "2007");
            std::memcpy(carried->get_data(), info.get(), sizeof *info);
            CstaCMSInfoForMLHG(carried.get());
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND = sOndGenericAddressElement{};
        });
        expectEvents(c.events);
    }
}

// The A side's second call of a blind transfer completed toward the
// network while the B side routes through a hunt group: the network
// transfer is recorded (its mark set, the blind-transfer marks gone, the
// A side transferring) besides the second-call mark; a local completion
// records none of it.
TEST_F(CstaTransferStatesTest, HuntGroupRoutingTransferCompletedTowardTheNetwork)
{
    for (const uint8_t local : {uint8_t{0}, uint8_t{1}})
    {
        SCOPED_TRACE(local ? "local" : "toward the network");
        asOwner(
            1, CSTA_B_HUNT_GROUP_ROUTING, 1, EvUCEMWCInfoA, [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_TRANSFER_TO_MLHG, 1);
                CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING, EvUCEMWCInfoA, e, d);
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_NETWORK_TRANSFER) != 0, local == 0);
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_TRANSFER_TO_MLHG) != 0, local == 1);
                EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, local ? 1 : 0);
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, UCE_MWCI_CT_COMPLETE_SECONDARY);
                reinterpret_cast<sUceMWCInfo*>(call.get_data())->m_mwciSpeData.m_ctComplete.isLocalTransfer = local;
            });
        takeEvents();
        drain();
    }
}

// The transfer device roles of the first call: the requesting side's party
// is D1, its partner the calling device; the target roles start empty.
TEST_F(CstaTransferStatesTest, TransferDeviceRolesOfTheFirstCall)
{
    for (const int32_t s : {0, 1})
        inSide(s, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            transfer(0, 5);
            // No network device that the calling party would be taken from.
            g_pCstaSvcCtx->m_device[CSTA_NETWORK_INTERFACE_DN].init();
            const std::string a(g_pCstaSvcCtx->m_device[CSTA_A_PARTY].deviceID.getDn());
            const std::string b(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn());
            CstaSetD1D2InfoIn1stCtx(g_pCstaSvcCtx->m_localParty);
            EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, s);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), s == 0 ? a : b);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_CALLING].deviceID.getDn()), s == 0 ? b : a);
            CstaInitTransferTargetFields();
            EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].infoAvailability, 0);
            EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].infoAvailability, 0);
        });
}

// A hold, resume or release acknowledgement in a monitoring arrangement is
// reported to the arrangement's three devices in the order the acting
// device gives, each with the cause of the change and the acting device (the
// side's own party) in its own connection state; a device without CSTA gets
// nothing. The first case comes from the API monitoring's own hold report.
TEST_F(CstaTransferStatesTest, SilentMonitoringChangesReachEachCstaDeviceOfTheArrangement)
{
    // A (the remote party), B (this side's party) and the new destination
    // have CSTA; the monitoring device has not.
    const char* kA = "2741";
    const char* kB = "2742";
    const char* kNewDestination = "2743";
    const char* kMonitoring = "2744";
    for (const char* dn : {kA, kB, kNewDestination})
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, SDAL::SDAL_SVC_CSTA, "1,0,0"), SDAL::SDAL_OK);
    auto arrangement = [&] {
        transfer(0, 0);
        g_pCstaSvcCtx->m_device[CSTA_A_PARTY].deviceID.setDn(kA);
        g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn(kB);
        g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.setDn(kNewDestination);
        g_pCstaSvcCtx->m_device[CSTA_MONITORING_DEVICE].deviceID.setDn(kMonitoring);
    };
    struct sSent
    {
        std::string dn;
        int32_t event;
        int32_t state;
    };
    auto sent = [&](int32_t cause) {
        std::vector<std::string> dns;
        const std::vector<sEv> events = takeEvents([&](const cCstaEventElement& ev) {
            sCstaDeviceInfo d{};
            dns.push_back(ev.getReportingDevice(d) ? std::string(d.getDnUri(false)) : std::string("-"));
        });
        std::vector<sSent> out;
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i].cause, cause) << i;
            out.push_back({dns[i], events[i].event, events[i].state});
        }
        return out;
    };
    auto expectSent = [](const std::vector<sSent>& got, const std::vector<sSent>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
        {
            SCOPED_TRACE("event " + std::to_string(i));
            EXPECT_EQ(got[i].dn, want[i].dn);
            EXPECT_EQ(got[i].event, want[i].event);
            EXPECT_EQ(got[i].state, want[i].state);
        }
    };

    // The API monitoring reports that the monitored device held the call
    // (its reporting device 1), the conferenced barge-in side takes it.
    drain();
    std::string text;
    inSide(1, CSTA_CONFERENCING, [&](UceEvent* e, UceDistributor* d) {
        arrangement();
        g_pCstaSvcCtx->m_monitoringType = 4;
        silmService::cSilmCstaInfoApiHold hold;
        sCommonContextId supervisor{}, monitored{};
        supervisor.contextName[0] = 0x31;
        monitored.contextName[0] = 0x32;
        hold.populate(UceCurrCtxname, supervisor, monitored, sCommonContextId{}, 1);
        auto* call = dynamic_cast<UceCallEvent*>(e);
        ASSERT_NE(call, nullptr);
        call->write_data(0, hold.getrawData(), silmService::SILM_CSTA_INFO_SIZE);
        const int32_t kind = hold.getcstaInfoType();
        call->write_data(0, &kind, sizeof kind);
        const cCstaTraceFile trace("cstasilmheld");
        EXPECT_EQ(CstaBConferencingCstaInfo(e, d), CSTA_HOLDING);
        text = trace.since();
        // The last device informed is the acting one, in the monitored call.
        EXPECT_EQ(g_pCstaSvcCtx->m_silmMonitoringContext.contextName[0], 0x32);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ACTIVE].deviceID.getDn()), kB);
    });
    EXPECT_NE(text.find("] CstaSendSilmEvents::Monitored device did the HOLD"), std::string::npos) << text;
    expectSent(sent(2), {{kA, CSTA_EVENT_HELD, CSTA_STATE_CONNECTED}, {kB, CSTA_EVENT_HELD, CSTA_STATE_HOLD}});

    const struct
    {
        const char* name;
        int32_t type;
        int32_t acting;
        const char* traced;
        int32_t cause;
        std::vector<sSent> want;
    } cases[] = {
        {"release acknowledged for the monitoring device", SILMON_TYPE_SILM_RELEASE_ACK, SILMON_MONITORING_DEVICE,
         "] CstaSendSilmEvents:: Monitoring device did the RELEASE", 3,
         {{kNewDestination, CSTA_EVENT_CONNECTIONCLEARED, CSTA_STATE_CONNECTED},
          {kA, CSTA_EVENT_CONNECTIONCLEARED, CSTA_STATE_CONNECTED},
          {kB, CSTA_EVENT_CONNECTIONCLEARED, CSTA_STATE_NULL}}},
        {"resume by the other device", SILMON_TYPE_SILM_RESUME, SILMON_OTHER_DEVICE,
         "] CstaSendSilmEvents::Other device did the RETRIEVE", 2,
         {{kB, CSTA_EVENT_RETRIEVED, CSTA_STATE_CONNECTED}, {kA, CSTA_EVENT_RETRIEVED, CSTA_STATE_CONNECTED}}},
        {"hold by the monitoring device", SILMON_TYPE_SILM_HOLD, SILMON_MONITORING_DEVICE,
         "] CstaSendSilmEvents::Monitoring device did the HOLD", 2,
         {{kNewDestination, CSTA_EVENT_HELD, CSTA_STATE_CONNECTED},
          {kA, CSTA_EVENT_HELD, CSTA_STATE_CONNECTED},
          {kB, CSTA_EVENT_HELD, CSTA_STATE_HOLD}}},
        {"a release itself is not reported", SILMON_TYPE_SILM_RELEASE, SILMON_MONITORED_DEVICE, nullptr, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        drain();
        int result = -1;
        inSide(1, CSTA_CONFERENCING, [&](UceEvent*, UceDistributor*) {
            arrangement();
            sCstaSilMonData data{};
            data.m_silMonInfoType = c.type;
            data.m_actingDevice = c.acting;
            data.m_context1.contextName[0] = 0x41;
            data.m_context2.contextName[0] = 0x42;
            data.m_context3.contextName[0] = 0x43;
            const cCstaTraceFile trace("cstasilmchange");
            result = CstaSendSilmEvents(data);
            text = trace.since();
        });
        EXPECT_EQ(result, c.type == SILMON_TYPE_SILM_RELEASE ? 0 : 1);
        if (c.traced)
            EXPECT_NE(text.find(c.traced), std::string::npos) << text;
        expectSent(sent(c.cause), c.want);
    }
}

// The outcome of a deflect's throwback: success accepts the request (cause
// 17), reports DIVERTED and ends the side; a failure after a request that
// was no deflect goes to Delivered without answering that request (only a
// deflect waits for the outcome); other information changes nothing.
TEST_F(CstaTransferStatesTest, ThrowbackOutcome)
{
    uint32_t id = 1800;
    inSide(1, CSTA_WAIT_THROWBACK_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        pending(CSTA_REQ_DEFLECT, ++id);
        cstaInfo(e, CSTAINFO_TYPE_THROWBACK_SUCCESS, {});
        // The B party becomes the active device before DIVERTED (whose
        // state null then puts the new destination in the B party's place).
        const std::string b(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn());
        EXPECT_EQ(CstaBFsm.exe(CSTA_WAIT_THROWBACK_RESP, EvUCECstaInfo, e, d), CSTA_IDLE);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ACTIVE].deviceID.getDn()), b);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 17);
        g_pCstaSvcCtx->m_request = 0;
    });
    expectAccepted(17);
    expectEvents({{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}});
    inSide(1, CSTA_WAIT_THROWBACK_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        pending(CSTA_REQ_ANSWERCALL, ++id);
        cstaInfo(e, CSTAINFO_TYPE_THROWBACK_FAILURE, {});
        EXPECT_EQ(CstaBWaitThrowbackRespCstaInfo(e, d), CSTA_DELIVERED);
        // Only a deflect waits for the outcome: the other request is not
        // answered here.
        EXPECT_EQ(g_pCstaSvcCtx->m_request, CSTA_REQ_ANSWERCALL);
        g_pCstaSvcCtx->m_request = 0;
    });
    expectNoResponse();
    // After a deflect the deflect is processed again with the same request,
    // which answers it; the state is Delivered whatever that processing
    // gives.
    inSide(1, CSTA_WAIT_THROWBACK_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        pending(CSTA_REQ_DEFLECT_NO_REOFFER, ++id);
        cstaInfo(e, CSTAINFO_TYPE_THROWBACK_FAILURE, {});
        const cCstaTraceFile trace("cstathrowbackfailed");
        EXPECT_EQ(CstaBWaitThrowbackRespCstaInfo(e, d), CSTA_DELIVERED);
        const std::string traced = trace.since();
        EXPECT_NE(traced.find("CstaBWaitThrowbackRespCstaInfo: Last request received was "), std::string::npos)
            << traced;
        EXPECT_EQ(traced.find("Cannot reattempt Deflect"), std::string::npos) << traced;
        EXPECT_NE(traced.find("CstaProcessDeflect"), std::string::npos) << traced;
        g_pCstaSvcCtx->m_request = 0;
    });
    {
        cCstaResponse rsp;
        EXPECT_TRUE(takeResponse(rsp)) << "the deflect processing answers the request";
        int32_t request = -1;
        EXPECT_TRUE(rsp.getRequest(request));
        EXPECT_EQ(request, CSTA_REQ_DEFLECT_NO_REOFFER);
    }
    inSide(1, CSTA_WAIT_THROWBACK_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        cstaInfo(e, CSTAINFO_TYPE_REQUEST_PENDING, {});
        EXPECT_EQ(CstaBWaitThrowbackRespCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
        // Without a current event nothing is read and the state stays.
        const cCstaTraceFile trace("cstathrowbacknoevent");
        EXPECT_EQ(CstaBWaitThrowbackRespCstaInfo(e, nullptr), CSTA_NO_STATE_CHANGE);
        EXPECT_NE(trace.since().find("] CstaBWaitThrowbackRespCstaInfo: Failed retrieving CstaInfo."),
                  std::string::npos);
    });
    expectEvents({});
    // A request other than a clear connection is refused while the outcome
    // is awaited.
    inSide(1, CSTA_WAIT_THROWBACK_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        current(CSTA_REQ_ANSWERCALL, ++id);
        EXPECT_EQ(CstaBFsm.exe(CSTA_WAIT_THROWBACK_RESP, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
        g_pCstaSvcCtx->m_request = 0;
    });
    expectRefused("invalidDeviceState", CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, CSTA_REQ_ANSWERCALL);
}

// An A-side blind transfer reports the call id its SETUP's transfer
// reference gives (first byte: the reference's index plus 2).
TEST_F(CstaTransferStatesTest, BlindTransferCallIdFromTheSetup)
{
    inSide(0, CSTA_A_ORIGINATED, [&](UceEvent*, UceDistributor*) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0);
        cUceSetup* outgoing = nullptr;
        UceRWcontext->getBufferedOutgoingSetupMsg(outgoing);
        ASSERT_NE(outgoing, nullptr);
        outgoing->m_bt.m_firstCallContext = contextOf(0x44);
        outgoing->m_bt.m_callIdIndex = 3;
        CstaAInitiateBlindTransfer();
        EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 5);
        EXPECT_EQ(g_pCstaSvcCommonCtx->m_transferCallId.contextName[0], 5);
    });
}

// The one-number service's redirecting data: a restore before any save
// writes back what the side block holds (here nothing: a cleared redirection
// and redirecting party) and still marks the redirection present; after a
// save each restore puts back the SETUP's redirection information (with its
// presence bit) and the call's redirecting party as they were at the save.
TEST_F(CstaTransferStatesTest, RedirectingDataAcrossOneNumberOffers)
{
    inSide(1, CSTA_IDLE, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        std::memset(g_pCstaSvcCtx->m_uceRedirInfo, 0, sizeof g_pCstaSvcCtx->m_uceRedirInfo);
        g_pCstaSvcCtx->m_savedRedirectingParty.init();
        cUceSetup* setup = nullptr;
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
        ASSERT_NE(setup, nullptr);
        setup->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_REDIRECTING_INFO);
        int32_t reason = 5;
        std::memcpy(reinterpret_cast<uint8_t*>(&setup->m_redirectingInfo) + 4, &reason, sizeof reason);
        sUceDisplayInfo party;
        party.init();
        party.m_number.m_numInfo.m_number.setDn("2007");
        ASSERT_EQ(UceRWcontext->setRedirectingParty(party), 1);
        EXPECT_TRUE(CstaRestoreRedirInfoForONS());
        EXPECT_TRUE(setup->m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO) << "marked present all the same";
        {
            int32_t written = -1;
            std::memcpy(&written, reinterpret_cast<const uint8_t*>(&setup->m_redirectingInfo) + 4, sizeof written);
            EXPECT_EQ(written, 0) << "the side's (cleared) copy";
            sUceDisplayInfo now;
            now.init();
            UceRWcontext->getRedirectingParty(now);
            EXPECT_EQ(std::string(now.m_number.m_numInfo.m_number.getDn()), "");
        }

        reason = 7;
        std::memcpy(reinterpret_cast<uint8_t*>(&setup->m_redirectingInfo) + 4, &reason, sizeof reason);
        party.init();
        party.m_number.m_numInfo.m_number.setDn("2008");
        ASSERT_EQ(UceRWcontext->setRedirectingParty(party), 1);
        // The SETUP has no redirection information at the save.
        setup->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_REDIRECTING_INFO);
        EXPECT_TRUE(CstaSaveRedirInfoForONS());

        reason = 2;
        std::memcpy(reinterpret_cast<uint8_t*>(&setup->m_redirectingInfo) + 4, &reason, sizeof reason);
        party.m_number.m_numInfo.m_number.setDn("2009");
        UceRWcontext->setRedirectingParty(party);
        for (int offer = 0; offer < 2; ++offer)
        {
            EXPECT_TRUE(CstaRestoreRedirInfoForONS());
            int32_t restored = 0;
            std::memcpy(&restored, reinterpret_cast<const uint8_t*>(&setup->m_redirectingInfo) + 4, sizeof restored);
            EXPECT_EQ(restored, 7);
            EXPECT_TRUE(setup->m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO);
            sUceDisplayInfo now;
            now.init();
            UceRWcontext->getRedirectingParty(now);
            EXPECT_EQ(std::string(now.m_number.m_numInfo.m_number.getDn()), "2008");
        }
    });
}

// Hunt-group routing with call admission control (B side, through the state
// table): the hunt group's decisions (a hunt after the pilot's DIVERTED,
// queueing, requeueing, a failed rerouting), one-number offers at the
// called party (OFFERED on both sides, the offered delay, Offered), the
// address complete of the member, the answer, a service's release that
// re-routes away from the member and the routing response.
TEST_F(CstaTransferStatesTest, HuntGroupRoutingWithCallAdmissionControl)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        uint64_t flags;
        int next;
        std::vector<sEv> events;
    } decisions[] = {
        {"hunt after the pilot's DIVERTED", MLHG_ACTION_HUNT, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, -1,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}}},
        {"hunt", MLHG_ACTION_HUNT, 0, -1, {}},
        {"queue", MLHG_ACTION_QUEUE, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_QUEUED}}},
        {"requeue", MLHG_ACTION_REQUEUE, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_QUEUED}}},
        {"requeue manual", MLHG_ACTION_REQUEUE_MANUAL, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 30, CSTA_STATE_QUEUED}}},
        {"rerouting failed", MLHG_ACTION_REROUTING_FAILURE, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, -1,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}},
        {"queue manual not taken", MLHG_ACTION_QUEUE_MANUAL, 0, -1, {}},
    };
    for (const sCase& c : decisions)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            const auto info = mlhgInfo(c.action, "2006");
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, EvUCECstaInfo, e, d), c.next);
            if (!c.events.empty())
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0u);
            }
        });
        expectEvents(c.events);
    }
    // One-number offers: only for the called party; the A side is told too.
    for (const bool atCalled : {true, false})
    {
        SCOPED_TRACE(atCalled ? "offer at the called party" : "offer for another device");
        inSide(1, CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCommonCtx->m_aSideActive = 1;
            auto info = onsInfo(1, "", 0);
            sCstaOnsInfoData ons{};
            std::memcpy(static_cast<void*>(&ons), info->m_data, sizeof ons);
            ons.m_reportingDevice.setDn(atCalled ? "201" : "299");
            std::memcpy(info->m_data, &ons, sizeof ons);
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, EvUCECstaInfo, e, d),
                      atCalled ? CSTA_B_OFFERED : CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(VytTmTimerNumber(g_pCstaSvcCtx->m_timerId) != 0, atCalled) << "the offered delay";
            CstaStopTimer();
            g_pCstaSvcCommonCtx->m_aSideActive = 0;
        });
        expectEvents(atCalled ? std::vector<sEv>{{CSTA_EVENT_OFFERED, 28, CSTA_STATE_OFFERED},
                                                 {CSTA_EVENT_OFFERED, 28, CSTA_STATE_OFFERED}}
                              : std::vector<sEv>{});
    }
    // Address complete: no CSTA at the destination ends in HuntGroupIdle;
    // a CSTA agent becomes the B party with the distributed cause.
    for (const char* destination : {"2099", "2006"})
    {
        SCOPED_TRACE(destination);
        inSide(1, CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn(destination);
            g_pCstaSvcCtx->m_mlhgAction = MLHG_ACTION_QUEUE_OVERFLOW;
            const bool agent = std::string(destination) == "2006";
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, EvUCEAddrCompl, e, d),
                      agent ? CSTA_NO_STATE_CHANGE : CSTA_B_HUNT_GROUP_IDLE);
            if (agent)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 31);
                EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, 2);
                EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()), "2006");
            }
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, EvUCEAnswer, e, d), CSTA_IDLE);
        });
        expectEvents({});
    }
    // A service's release re-routing away from the member: the pilot is the
    // party again, the member the new destination.
    inSide(1, CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        EXPECT_EQ(CstaBHuntGroupRoutingWithCacReleaseReqS(e, d), CSTA_NO_STATE_CHANGE) << "no RELEASE";
        cUceRelease release;
        release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        release.releaseReason = 23;
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
        EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, EvUCEReleaseReqS, e, d), CSTA_NO_STATE_CHANGE);
        const auto dn = [](int32_t role) { return std::string(g_pCstaSvcCtx->m_device[role].deviceID.getDn()); };
        EXPECT_EQ(dn(CSTA_B_PARTY), "208") << "the pilot";
        EXPECT_EQ(dn(CSTA_NEW_DESTINATION), "209") << "the member";
        EXPECT_EQ(dn(CSTA_LAST_REDIRECTING), "201") << "the member that was the party";
        UceRWcontext->clearBufferedReleaseMsg();
    });
    expectEvents({});
    // A service's release completes the member's display when it lacks a
    // number or a name: the display the A side is shown (the B side's),
    // never the caller's own identity; a complete display stays. Re-routed,
    // the member keeps it as the last redirecting device.
    const struct
    {
        const char* name;
        int32_t reason;
        bool complete;
        int32_t member;  // the role that holds the member afterwards
        const char* shown;
    } releases[] = {
        {"released, no display", 0, false, CSTA_B_PARTY, kSideShown[1]},
        {"re-routed, no display", 23, false, CSTA_LAST_REDIRECTING, kSideShown[1]},
        {"released, a complete display", 0, true, CSTA_B_PARTY, "5553003"},
    };
    for (const auto& c : releases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            if (c.complete)
            {
                sCisDisplayInfo& display = g_pCstaSvcCtx->m_device[CSTA_B_PARTY].m_display;
                display.m_numberPresent = 1;
                display.m_namePresent = 1;
                display.m_numInfo.m_number.setDn("5553003");
            }
            ASSERT_NO_FATAL_FAILURE(showSidesApart());
            cUceRelease release;
            release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
            release.releaseReason = c.reason;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, EvUCEReleaseReqS, e, d),
                      CSTA_NO_STATE_CHANGE);
            clearSideDisplays();
            UceRWcontext->clearBufferedReleaseMsg();
            EXPECT_EQ(shownNumber(c.member), c.shown);
        });
        expectEvents({});
    }
    // Routing response: to a distributed agent back to HuntGroupRouting,
    // else Idle with the CSTA service kept.
    for (const int32_t type : {2, 5, 0})
    {
        SCOPED_TRACE(type);
        inSide(1, CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_MLHG_CALL | CSTA_FORWARD_IN_PROGRESS, 0);
            sAssociatedDevice device{};
            device.init();
            device.m_type = type;
            UceRWcontext->setAssociatedDevice(device, 1);
            const bool agent = type != 0;
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC, EvUCERoutingResponse, e, d),
                      agent ? CSTA_B_HUNT_GROUP_ROUTING : CSTA_IDLE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, agent ? CSTA_MLHG_CALL | CSTA_FORWARD_IN_PROGRESS : 0u);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_DONT_TERMINATE) != 0, !agent);
            device.init();
            UceRWcontext->setAssociatedDevice(device, 1);
        });
    }
    expectEvents({});
}

// Hunt-group routing (B side, through the state table): requests (a
// pre-alerting deflect only for a one-number-service subscriber outside a
// transfer, other requests as in a clearing-only state), the SETUP towards
// the member (DIVERTED from the pilot once; subscriber rerouting), the
// member's address complete and answer, a transfer completed on the second
// leg and the routing response owed a PROGRESS.
TEST_F(CstaTransferStatesTest, HuntGroupRouting)
{
    const int32_t s = CSTA_B_HUNT_GROUP_ROUTING;
    uint32_t id = 3800;
    for (const int32_t request : {CSTA_REQ_HOLDCALL, CSTA_REQ_DEFLECT, CSTA_REQ_DEFLECT_AUTO_ANSWER})
    {
        SCOPED_TRACE(request);
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            current(request, ++id);
            EXPECT_EQ(CstaBFsm.exe(s, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
        });
        expectRefused("invalidDeviceState", 2, request);
    }
    struct sSetup
    {
        const char* name;
        uint64_t flags;
        uint64_t ind3;
        int32_t action;
        int next;
        std::vector<sEv> events;
    } setups[] = {
        {"rerouted after a hunt", 0, 0x100000000ull, MLHG_ACTION_HUNT, CSTA_B_HUNT_GROUP_ROUTING_WITH_CAC,
         {{CSTA_EVENT_DIVERTED, 67, CSTA_STATE_NULL}}},
        {"rerouted after a queue", 0, 0x100000000ull, MLHG_ACTION_QUEUE, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 67, CSTA_STATE_NULL}}},
        {"overflow", 0, 0, MLHG_ACTION_QUEUE_OVERFLOW, -1, {{CSTA_EVENT_DIVERTED, 31, CSTA_STATE_NULL}}},
        {"hunt", 0, 0, MLHG_ACTION_HUNT, -1, {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}}},
        {"second SETUP", CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0, MLHG_ACTION_HUNT, -1, {}},
    };
    for (const sSetup& c : setups)
    {
        SCOPED_TRACE(c.name);
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            UceRWcontext->clearStatusIndication3(0x100000000ull);
            UceRWcontext->setStatusIndication3(c.ind3);
            g_pCstaSvcCtx->m_mlhgAction = c.action;
            g_pCstaSvcCtx->m_forwardType = 67;
            g_pCstaSvcCtx->m_deviceType = 0;
            EXPECT_EQ(CstaBFsm.exe(s, EvUCESetupCommon, e, d), c.next);
            if (c.ind3 == 0)
            {
                EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0u);
                EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, c.flags ? 0 : 3);
            }
            UceRWcontext->clearStatusIndication3(0x100000000ull);
        });
        expectEvents(c.events);
    }
    struct sAlert
    {
        const char* name;
        const char* destination;
        uint64_t flags;
        int32_t action;
        int next;
        std::vector<sEv> events;
    } alerts[] = {
        {"no CSTA at the destination", "2099", 0, MLHG_ACTION_HUNT, CSTA_B_HUNT_GROUP_IDLE, {}},
        {"agent alerts", "2006", CSTA_MLHG_PILOT_DN_DIVERTED_SENT, MLHG_ACTION_HUNT, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 28, CSTA_STATE_ALERTING}}},
        {"light-mode parallel ring", "2006", 0, MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 65, CSTA_STATE_ALERTING}}},
        {"overflow target", "2006", 0, MLHG_ACTION_QUEUE_OVERFLOW, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 31, CSTA_STATE_ALERTING}}},
        {"second call of a blind transfer", "2006", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL,
         MLHG_ACTION_HUNT, -1, {}},
    };
    for (const sAlert& c : alerts)
    {
        SCOPED_TRACE(c.name);
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn(c.destination);
            g_pCstaSvcCtx->m_mlhgAction = c.action;
            EXPECT_EQ(CstaBFsm.exe(s, EvUCEAddrCompl, e, d), c.next);
            if (c.next == CSTA_DELIVERED)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0u);
                EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()), "2006")
                    << "the member is the party";
                EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, 2);
            }
        });
        expectEvents(c.events);
    }
    // The call's own number for the member differs from the party's: the
    // member's secondary line took the address complete.
    for (const bool otherLine : {true, false})
    {
        SCOPED_TRACE(otherLine ? "secondary line" : "the party's line");
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn("2006");
            g_pCstaSvcCtx->m_mlhgAction = MLHG_ACTION_HUNT;
            g_pCstaSvcCtx->m_flags2 &= ~CSTA2_SECLINE_ADDRCOMPL_RECVB;
            const std::string party(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].getDnUri(false));
            ASSERT_EQ(UceRWcontext->setPrimeDn(otherLine ? "2098" : party.c_str(), 1), 0);
            EXPECT_EQ(CstaBFsm.exe(s, EvUCEAddrCompl, e, d), CSTA_DELIVERED);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_SECLINE_ADDRCOMPL_RECVB) != 0, otherLine);
            UceRWcontext->clearPrimeDn(1);
        });
        expectEvents({{CSTA_EVENT_DELIVERED, 28, CSTA_STATE_ALERTING}});
    }
    // The member answers without an address complete.
    for (const char* destination : {"2006", "2099"})
    {
        SCOPED_TRACE(destination);
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn(destination);
            g_pCstaSvcCtx->m_currentEvent = EvUCEAnswer;
            auto answer = std::make_unique<cUceAnswer>();
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(answer.get());
            EXPECT_EQ(CstaBFsm.exe(s, EvUCEAnswer, e, d),
                      std::string(destination) == "2006" ? CSTA_ESTABLISHED : CSTA_B_HUNT_GROUP_IDLE);
            UceCurrentMsg = saved;
        });
        expectEvents(std::string(destination) == "2006"
                         ? std::vector<sEv>{{CSTA_EVENT_ESTABLISHED, 28, CSTA_STATE_CONNECTED}}
                         : std::vector<sEv>{});
    }
    // A transfer completed on the second leg: an internal blind transfer
    // goes on in Delivered, a network transfer marks the second call.
    for (const uint8_t local : {uint8_t{1}, uint8_t{0}})
    {
        SCOPED_TRACE(local ? "internal" : "network");
        asOwner(
            1, s, 1, EvUCEMWCInfoA, [&](UceEvent*, UceDistributor*) { transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 0); },
            [&](UceEvent* e, UceDistributor* d) {
                EXPECT_EQ(CstaBFsm.exe(s, EvUCEMWCInfoA, e, d), local ? CSTA_DELIVERED : CSTA_NO_STATE_CHANGE);
                if (local == 0)
                {
                    EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_SECOND_CALL, 0u) << "a network transfer's second call";
                }
            },
            [&](UceCallEvent& call) {
                auto& info = *reinterpret_cast<sUceMWCInfo*>(call.get_data());
                std::memset(static_cast<void*>(&info), 0, sizeof info);
                info.m_multiWayCallInfoType = UCE_MWCI_CT_COMPLETE_SECONDARY;
                info.m_mwciSpeData.m_ctComplete.isLocalTransfer = local;
            });
        takeEvents();
    }
    // A statically routed hunt agent's routing response raises the owed
    // PROGRESS once.
    inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
        transfer(CSTA_YRVO_AUTOPILOT_HUNT_AGT, 0, 0, CSTA2_CF_PROGRESS_NEEDED | CSTA2_NO_DIVERSION_HEADER);
        EXPECT_EQ(CstaBFsm.exe(s, EvUCERoutingResponse, e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & CSTA2_NO_DIVERSION_HEADER, 0u) << "the PROGRESS is no longer owed";
        const auto raised = raisedIds(d);
        EXPECT_EQ(std::count(raised.begin(), raised.end(), static_cast<int32_t>(EvUCEProgressB)) +
                      std::count(raised.begin(), raised.end(), static_cast<int32_t>(EvUCEProgressA)),
                  1);
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
            delete ev;
    });
    expectEvents({});
}


// A pre-alerting deflect of a one-number-service subscriber's member call is
// refused as long as a transfer involves the call: a blind transfer, and
// also a deflect made in the offered state after a single-step transfer
// with no blind transfer running.
TEST_F(CstaTransferStatesTest, HuntGroupRoutingRefusesAPreAlertingDeflectDuringATransfer)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2915", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE),
              SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2915", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2916"), SDAL::SDAL_OK);
    const struct
    {
        const char* name;
        uint64_t flags;
    } cases[] = {
        {"deflect in offered after a single-step transfer", CSTA_Def_In_Offered_After_SST},
        {"blind transfer", CSTA_BLIND_TRANSFER_IN_PROGRESS},
    };
    uint32_t id = 3900;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        inSide(1, CSTA_B_HUNT_GROUP_ROUTING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2915");
            current(CSTA_REQ_DEFLECT, ++id);
            const cCstaTraceFile trace("cstahgrdeflecttrace");
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
            text = trace.since();
            EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & CSTA2_ASIDE_PREALERTING_DIVERT, 0u);
        });
        expectRefused("invalidDeviceState", 2, CSTA_REQ_DEFLECT);
        EXPECT_NE(text.find("CstaBHuntGroupRoutingRequest: Rejected Pre-alerting Deflect, Transfer In Progress."),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Non ONS Subscriber"), std::string::npos) << text;
    }
}

// Without CSTA on the routing destination the member's address complete and
// answer send the side back to the hunt-group idle state, unless the last
// redirecting device's one-number device is a hunt-group pilot (address
// complete) or the call engine marks the B side's associated one-number
// device (answer): then the member is reported.
TEST_F(CstaTransferStatesTest, HuntGroupRoutingDestinationWithoutCsta)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("2914", 1), 0);
    constexpr uint64_t kOndBSide = 0x4000;  // status indication 3
    const struct
    {
        const char* name;
        int32_t event;
        const char* redirectingOnd;
        uint64_t ind3;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"address complete", EvUCEAddrCompl, "", 0, CSTA_B_HUNT_GROUP_IDLE, {}},
        {"address complete, redirected by a pilot", EvUCEAddrCompl, "2914", 0, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 28, CSTA_STATE_ALERTING}}},
        {"address complete, redirected by another device", EvUCEAddrCompl, "2917", 0, CSTA_B_HUNT_GROUP_IDLE, {}},
        {"answer", EvUCEAnswer, "", 0, CSTA_B_HUNT_GROUP_IDLE, {}},
        {"answer, one-number device on the B side", EvUCEAnswer, "", kOndBSide, CSTA_ESTABLISHED,
         {{CSTA_EVENT_ESTABLISHED, 28, CSTA_STATE_CONNECTED}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_HUNT_GROUP_ROUTING, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
            g_pCstaSvcCtx->m_mlhgAction = MLHG_ACTION_HUNT;
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn("2099");
            sOndGenericAddressElement& ond = g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].OND;
            ond = sOndGenericAddressElement{};
            std::strcpy(ond.m_address, c.redirectingOnd);
            UceRWcontext->clearStatusIndication3(kOndBSide);
            UceRWcontext->setStatusIndication3(c.ind3);
            auto answer = std::make_unique<cUceAnswer>();
            cUceBaseMsg* saved = UceCurrentMsg;
            if (c.event == EvUCEAnswer)
            {
                g_pCstaSvcCtx->m_currentEvent = EvUCEAnswer;
                UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(answer.get());
            }
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING, c.event, e, d), c.next);
            UceCurrentMsg = saved;
            UceRWcontext->clearStatusIndication3(kOndBSide);
        });
        expectEvents(c.events);
    }
}

// The member's SETUP starts the one-number service for a dequeued call when
// the new destination has it assigned and its number fits the 16-character
// key of the service data; a destination without it starts nothing.
TEST_F(CstaTransferStatesTest, HuntGroupRoutingStartsTheOneNumberServiceOfTheDestination)
{
    cOneNumberService* service = s_oneNumberService;
    service->m_accepting = true;
    const std::string fifteen(15, '7'), sixteen(16, '8'), unassigned(16, '9');
    for (const std::string* number : {&fifteen, &sixteen})
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(number->c_str(), 0, 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE), SDAL::SDAL_OK);
    }
    const struct
    {
        const char* name;
        const std::string& destination;
        bool started;
    } cases[] = {
        {"15 characters", fifteen, true},
        {"16 characters", sixteen, true},
        {"not assigned", unassigned, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_HUNT_GROUP_ROUTING, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
            UceRWcontext->clearStatusIndication3(0x100000000ull);
            g_pCstaSvcCtx->m_mlhgAction = MLHG_ACTION_DEQUEUE;
            g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.setDn(c.destination);
            ASSERT_FALSE(svcUtility::isServiceStarted(196));
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_HUNT_GROUP_ROUTING, EvUCESetupCommon, e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(svcUtility::isServiceStarted(196), c.started);
            if (svcUtility::isServiceStarted(196))
            {
                EXPECT_EQ(d->stop_service(196), 0);
            }
        });
        expectEvents({});
    }
    service->m_accepting = false;
}

// CSTA information while the hunt group routes the call (through the state
// table): its decisions by action, one-number offers to the member (only
// for the called party; OFFERED, the offered delay) and a deflect from the
// queue to another hunt group.
TEST_F(CstaTransferStatesTest, HuntGroupRoutingInformation)
{
    const int32_t s = CSTA_B_HUNT_GROUP_ROUTING;
    struct sCase
    {
        const char* name;
        int32_t action;
        uint64_t flags;
        int next;
        std::vector<sEv> events;
        uint64_t set;
        uint64_t clear;
    } cases[] = {
        {"hunt", MLHG_ACTION_HUNT, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, -1, {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}},
         0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT},
        {"queue", MLHG_ACTION_QUEUE, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_QUEUED}}, 0, 0},
        {"requeue manual", MLHG_ACTION_REQUEUE_MANUAL, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 30, CSTA_STATE_QUEUED}}, 0, 0},
        {"overflow", MLHG_ACTION_QUEUE_OVERFLOW, 0, -1, {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}}, CSTA_CONSUME,
         0},
        {"manual queue", MLHG_ACTION_QUEUE_MANUAL, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_QUEUED}}, 0, 0},
        {"rerouting failed", MLHG_ACTION_REROUTING_FAILURE, 0, -1, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, 0, 0},
        {"deflected to a hunt group without CSTA", MLHG_ACTION_INIT, CSTA_DEFLECT_MLHG_TO_MLHG, CSTA_IDLE, {}, 0, 0},
        {"init without a deflect", MLHG_ACTION_INIT, 0, -1, {}, 0, 0},
        {"dequeue ignored", MLHG_ACTION_DEQUEUE, 0, -1, {}, 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            UceRWcontext->getCDR().m_callEventIndicators = 0x10000;
            const auto info = mlhgInfo(c.action, "2006");
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaBFsm.exe(s, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.set, c.set);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.clear, 0u);
            if (c.action == MLHG_ACTION_INIT)
            {
                EXPECT_EQ(UceRWcontext->getCDR().getCallEventIndicators() & 0x10000, 0u) << "the deflect mark goes";
            }
        });
        expectEvents(c.events);
    }
    struct sOffer
    {
        const char* name;
        int32_t action;
        const char* reporter;
        int32_t mlhgAction;
        int next;
        std::vector<sEv> events;
    } offers[] = {
        {"offered", 1, "201", MLHG_ACTION_HUNT, CSTA_B_OFFERED, {{CSTA_EVENT_OFFERED, 28, CSTA_STATE_OFFERED}}},
        {"re-offered, light-mode parallel ring", 2, "201", MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING, CSTA_B_OFFERED,
         {{CSTA_EVENT_OFFERED, 65, CSTA_STATE_OFFERED}}},
        {"for another device", 1, "299", MLHG_ACTION_HUNT, -1, {}},
        {"make call", 0, "201", MLHG_ACTION_HUNT, -1, {}},
    };
    for (const sOffer& c : offers)
    {
        SCOPED_TRACE(c.name);
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_mlhgAction = c.mlhgAction;
            auto info = onsInfo(c.action, "", 0);
            sCstaOnsInfoData ons{};
            std::memcpy(static_cast<void*>(&ons), info->m_data, sizeof ons);
            ons.m_reportingDevice.setDn(c.reporter);
            std::memcpy(info->m_data, &ons, sizeof ons);
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaBFsm.exe(s, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(VytTmTimerNumber(g_pCstaSvcCtx->m_timerId) != 0, c.next == CSTA_B_OFFERED);
            CstaStopTimer();
        });
        expectEvents(c.events);
    }
}

// Hunt-group information while the hunt group redirects the call (through
// the state tables of both sides): each decision's events, flags and next
// state; actions the side does not act on change nothing.
TEST_F(CstaTransferStatesTest, HuntGroupRedirectInformation)
{
    const int32_t s = CSTA_HUNT_GROUP_REDIRECT;
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t action;
        uint64_t flags;
        int next;
        std::vector<sEv> events;
        uint64_t set;
        uint64_t clear;
    } cases[] = {
        {"A init", 0, MLHG_ACTION_INIT, 0, -1, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_CONNECTED}}, 0, 0},
        {"A hunt", 0, MLHG_ACTION_HUNT, CSTA_IGNORE_SETUP_MESSAGES | CSTA_MLHG_PILOT_DN_DIVERTED_SENT, CSTA_A_ORIGINATED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}}, 0,
         CSTA_IGNORE_SETUP_MESSAGES | CSTA_MLHG_PILOT_DN_DIVERTED_SENT},
        {"A queue", 0, MLHG_ACTION_QUEUE, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}}, 0, 0},
        {"A manual queue", 0, MLHG_ACTION_QUEUE_MANUAL, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 30, CSTA_STATE_CONNECTED}}, 0,
         CSTA_MLHG_PILOT_DN_DIVERTED_SENT},
        {"A manual queue, second call of a blind transfer", 0, MLHG_ACTION_QUEUE_MANUAL,
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, CSTA_HUNT_GROUP_QUEUED, {}, 0, 0},
        {"A overflow", 0, MLHG_ACTION_QUEUE_OVERFLOW, 0, CSTA_HUNT_GROUP_REDIRECT,
         {{CSTA_EVENT_DELIVERED, 31, CSTA_STATE_CONNECTED}}, 0, 0},
        {"A night service", 0, MLHG_ACTION_NIGHTSVC_AUTOMATIC, 0, CSTA_HUNT_GROUP_REDIRECT,
         {{CSTA_EVENT_DELIVERED, 31, CSTA_STATE_CONNECTED}}, 0, 0},
        {"A parallel ring after an intercept", 0, MLHG_ACTION_HUNT_PARALLEL_RING, CSTA_INTERCEPT_TO_MLHG,
         CSTA_A_ORIGINATED,
         {{CSTA_EVENT_DELIVERED, 84, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0},
        {"A parallel ring", 0, MLHG_ACTION_HUNT_PARALLEL_RING, 0, CSTA_A_ORIGINATED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0},
        {"A unknown", 0, MLHG_ACTION_UNKNOWN, 0, -1, {}, 0, 0},
        {"A dequeue ignored", 0, MLHG_ACTION_DEQUEUE, 0, -1, {}, 0, 0},
        {"B hunt", 1, MLHG_ACTION_HUNT, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, CSTA_B_HUNT_GROUP_ROUTING,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}}, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT},
        {"B queue", 1, MLHG_ACTION_QUEUE, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_QUEUED}}, CSTA_CONSUME,
         CSTA_MLHG_PILOT_DN_DIVERTED_SENT},
        {"B manual queue", 1, MLHG_ACTION_QUEUE_MANUAL, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 30, CSTA_STATE_QUEUED}}, CSTA_CONSUME, 0},
        {"B overflow", 1, MLHG_ACTION_QUEUE_OVERFLOW, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, -1,
         {{CSTA_EVENT_DELIVERED, 31, CSTA_STATE_ALERTING}}, CSTA_CONSUME, CSTA_MLHG_PILOT_DN_DIVERTED_SENT},
        {"B manual night service", 1, MLHG_ACTION_NIGHTSVC_MANUAL, 0, -1,
         {{CSTA_EVENT_DELIVERED, 31, CSTA_STATE_ALERTING}}, CSTA_CONSUME, 0},
        {"B dequeue ignored", 1, MLHG_ACTION_DEQUEUE, 0, -1, {}, 0, 0},
        {"B parallel ring ignored", 1, MLHG_ACTION_HUNT_PARALLEL_RING, 0, -1, {}, 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            const auto info = mlhgInfo(c.action, "2006");
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            auto& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            EXPECT_EQ(fsm.exe(s, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.set, c.set);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.clear, 0u);
            if (c.action == MLHG_ACTION_HUNT)
            {
                EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()), "5000")
                    << "the pilot is the party";
            }
            g_pCstaSvcCtx->m_flags &= ~CSTA_CONSUME;
        });
        expectEvents(c.events);
    }
    // B-side init: DIVERTED with the forwarding cause of the hunt group's
    // first handling; the new destination is the pilot.
    int32_t initCause = -1;
    inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        initCause = CstaCheckForForwarding(17);
        const auto info = mlhgInfo(MLHG_ACTION_INIT, "2006");
        std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
        EXPECT_EQ(CstaBFsm.exe(s, EvUCECstaInfo, e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0u);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), "5000");
        g_pCstaSvcCtx->m_flags &= ~CSTA_CONSUME;
    });
    expectEvents({{CSTA_EVENT_DIVERTED, initCause, CSTA_STATE_NULL}});
    // A-side init: the last redirecting device is the B party only while the
    // B side's CSTA service does not run.
    for (const bool bActive : {false, true})
    {
        SCOPED_TRACE(bActive ? "B side active" : "B side not active");
        inSide(0, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            const uint8_t kept = g_pCstaSvcCommonCtx->m_bSideActive;
            g_pCstaSvcCommonCtx->m_bSideActive = bActive ? 1 : 0;
            const auto info = mlhgInfo(MLHG_ACTION_INIT, "2006");
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaAFsm.exe(s, EvUCECstaInfo, e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].deviceID.getDn()) ==
                          std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()),
                      !bActive);
            g_pCstaSvcCommonCtx->m_bSideActive = kept;
        });
        expectEvents({{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_CONNECTED}});
    }
    // The no-answer-advance timer mark follows the parallel ring's record.
    for (const uint8_t naa : {uint8_t{1}, uint8_t{0}})
    {
        inSide(0, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0, 0, naa ? 0 : CSTA2_MLHG_NAA_TIMER_ON);
            auto info = mlhgInfo(MLHG_ACTION_HUNT_PARALLEL_RING, "2006");
            sCstaMLHGData data{};
            std::memcpy(static_cast<void*>(&data), info->m_data, sizeof data);
            data.m_naaTimerEnabled = naa;
            std::memcpy(info->m_data, &data, sizeof data);
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaAFsm.exe(s, EvUCECstaInfo, e, d), CSTA_A_ORIGINATED);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_MLHG_NAA_TIMER_ON) != 0, naa != 0);
        });
        takeEvents();
    }
}

// The SETUP towards the new destination: reported only at the outgoing
// half call and not after init; the B side sends its DIVERTED once.
TEST_F(CstaTransferStatesTest, HuntGroupRedirectSetup)
{
    const int32_t s = CSTA_HUNT_GROUP_REDIRECT;
    struct sCase
    {
        const char* name;
        int32_t side;
        uceModelID_t owner;
        int32_t action;
        uint64_t flags;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"A after a hunt", 0, 2, MLHG_ACTION_HUNT, 0, CSTA_A_ORIGINATED, {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}}},
        {"A after an overflow", 0, 2, MLHG_ACTION_QUEUE_OVERFLOW, 0, CSTA_A_ORIGINATED,
         {{CSTA_EVENT_DIVERTED, 31, CSTA_STATE_CONNECTED}}},
        {"A after init", 0, 2, MLHG_ACTION_INIT, 0, -1, {}},
        {"A at the incoming half call", 0, 1, MLHG_ACTION_HUNT, 0, -1, {}},
        {"B after a hunt", 1, 2, MLHG_ACTION_HUNT, 0, -1, {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}}},
        {"B after night service", 1, 2, MLHG_ACTION_NIGHTSVC_MANUAL, 0, -1, {{CSTA_EVENT_DIVERTED, 31, CSTA_STATE_NULL}}},
        {"B DIVERTED already sent", 1, 2, MLHG_ACTION_HUNT, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, -1, {}},
        {"B after init requeue manual", 1, 2, MLHG_ACTION_INIT_REQUEUE_MANUAL, 0, -1, {}},
        {"B at the incoming half call", 1, 1, MLHG_ACTION_HUNT, 0, -1, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int result = -2;
        asOwner(
            c.side, s, c.owner, EvUCESetupCommon,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0);
                g_pCstaSvcCtx->m_mlhgAction = c.action;
            },
            [&](UceEvent* e, UceDistributor* d) {
                result = (c.side == 0 ? CstaAFsm : CstaBFsm).exe(s, EvUCESetupCommon, e, d);
                if (!c.events.empty())
                {
                    EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0u);
                }
                if (c.side == 1 && !c.events.empty())
                {
                    EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, 3);
                    EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()), "209")
                        << "the destination is the party afterwards";
                }
            });
        EXPECT_EQ(result, c.next);
        expectEvents(c.events);
    }
    // A night-service destination that is monitored and has the one-number
    // service: that service takes the call on, the B side keeps its service.
    ASSERT_EQ(SDAL::sdalSeedServiceData("2006", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2003|1|0|0"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2006", SDAL::SDAL_SVC_CSTA, "1,1,2"), SDAL::SDAL_OK);
    int result = -2;
    asOwner(
        1, s, 2, EvUCESetupCommon,
        [&](UceEvent*, UceDistributor*) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_mlhgAction = MLHG_ACTION_NIGHTSVC_AUTOMATIC;
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn("2006");
        },
        [&](UceEvent* e, UceDistributor* d) {
            result = CstaBFsm.exe(s, EvUCESetupCommon, e, d);
            EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_FORWARD_IN_PROGRESS, 0u);
            EXPECT_EQ(g_pCstaSvcCtx->m_forwardType, 31);
            EXPECT_NE(g_pCstaSvcCtx->m_flags2 & CSTA2_DONT_TERMINATE, 0u);
            EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, 3);
            g_pCstaSvcCtx->m_flags2 &= ~CSTA2_DONT_TERMINATE;
        });
    ASSERT_EQ(SDAL::sdalSeedServiceData("2006", SDAL::SDAL_SVC_ONS_DESK_DEVICE, ""), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2006", SDAL::SDAL_SVC_CSTA, "1,0,2"), SDAL::SDAL_OK);
    EXPECT_EQ(result, CSTA_IDLE);
    expectEvents({{CSTA_EVENT_DIVERTED, 31, CSTA_STATE_NULL}});
}

// The new destination's address complete on the B side: without CSTA there
// HuntGroupIdle; else DELIVERED (31 after overflow), unless a blind transfer
// not merged on the A side reports it; Delivered either way.
TEST_F(CstaTransferStatesTest, HuntGroupRedirectAddressComplete)
{
    const int32_t s = CSTA_HUNT_GROUP_REDIRECT;
    struct sCase
    {
        const char* name;
        const char* destination;
        int32_t action;
        uint64_t flags;
        uint64_t ind3;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"no CSTA at the destination", "2099", MLHG_ACTION_HUNT, 0, 0, CSTA_B_HUNT_GROUP_IDLE, {}},
        {"after a dequeue outside the group", "2006", MLHG_ACTION_DEQUEUE_NONMLHG, 0, 0, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 28, CSTA_STATE_ALERTING}}},
        {"after an overflow", "2006", MLHG_ACTION_QUEUE_OVERFLOW, 0, 0, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 31, CSTA_STATE_ALERTING}}},
        {"blind transfer", "2006", MLHG_ACTION_HUNT, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, CSTA_DELIVERED, {}},
        {"blind transfer merged on the A side", "2006", MLHG_ACTION_HUNT, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0x4000000,
         CSTA_DELIVERED, {{CSTA_EVENT_DELIVERED, 28, CSTA_STATE_ALERTING}}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            UceRWcontext->clearStatusIndication3(0x4000000);
            UceRWcontext->setStatusIndication3(c.ind3);
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn(c.destination);
            g_pCstaSvcCtx->m_mlhgAction = c.action;
            EXPECT_EQ(CstaBFsm.exe(s, EvUCEAddrCompl, e, d), c.next);
            if (c.next == CSTA_DELIVERED)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, 2);
            }
            if (!c.events.empty())
            {
                EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()), c.destination)
                    << "the destination is the party";
            }
            UceRWcontext->clearStatusIndication3(0x4000000);
        });
        expectEvents(c.events);
    }
}

// The A side of a redirect whose B party's one-number device is a hunt-group
// pilot: the hunt group's arrival is reported after the B side's, so a hunt
// to an unmonitored pilot, a queueing and an overflow send nothing; a
// queueing ends the hunt-group mark and goes to HoldingQueued.
TEST_F(CstaTransferStatesTest, HuntGroupRedirectInformationTowardsAPilotDevice)
{
    const int32_t s = CSTA_HUNT_GROUP_REDIRECT;
    ASSERT_EQ(MLHG::mlhgSeedGroup("2916", 1), 0);
    struct sCase
    {
        const char* name;
        int32_t action;
        int next;
        uint64_t clear;
    } cases[] = {
        {"hunt", MLHG_ACTION_HUNT, CSTA_A_ORIGINATED, 0},
        {"queue", MLHG_ACTION_QUEUE, CSTA_HOLDING_QUEUED, CSTA_MLHG_CALL},
        {"manual queue", MLHG_ACTION_QUEUE_MANUAL, CSTA_HOLDING_QUEUED, CSTA_MLHG_CALL},
        {"overflow", MLHG_ACTION_QUEUE_OVERFLOW, CSTA_HUNT_GROUP_REDIRECT, 0},
        {"automatic night service", MLHG_ACTION_NIGHTSVC_AUTOMATIC, CSTA_HUNT_GROUP_REDIRECT, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_MLHG_CALL, 0);
            sOndGenericAddressElement& ond = g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND;
            ond = sOndGenericAddressElement{};
            std::strcpy(ond.m_address, "2916");
            const auto info = mlhgInfo(c.action, "2006");
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaAFsm.exe(s, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.clear, 0u);
            if (c.clear == 0)
            {
                EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_MLHG_CALL, 0u);
            }
            ond = sOndGenericAddressElement{};
        });
        expectEvents({});
    }
}

// The new destination's address complete takes the B party's key id from
// the call when the party has none, keeps it for the delivered handlers,
// and marks a secondary line whose prime number is not the party's.
TEST_F(CstaTransferStatesTest, HuntGroupRedirectAddressCompleteTakesTheKeyId)
{
    const int32_t s = CSTA_HUNT_GROUP_REDIRECT;
    for (const char* prime : {"2007", "201"})
    {
        SCOPED_TRACE(prime);
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].uKeyOrUID.primeDn[0] = '\0';
            std::memset(g_pCstaSvcCtx->m_keyId, 0, sizeof g_pCstaSvcCtx->m_keyId);
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn("2006");
            g_pCstaSvcCtx->m_mlhgAction = MLHG_ACTION_HUNT;
            ASSERT_EQ(UceRWcontext->setPrimeDn(prime, 1), 0);
            const std::string party(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn());
            EXPECT_EQ(CstaBFsm.exe(s, EvUCEAddrCompl, e, d), CSTA_DELIVERED);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_keyId, strnlen(g_pCstaSvcCtx->m_keyId, sizeof g_pCstaSvcCtx->m_keyId)),
                      prime);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_SECLINE_ADDRCOMPL_RECVB) != 0, party != prime) << party;
            g_pCstaSvcCtx->m_flags2 &= ~CSTA2_SECLINE_ADDRCOMPL_RECVB;
            UceRWcontext->clearPrimeDn(1);
        });
        expectEvents({{CSTA_EVENT_DELIVERED, 28, CSTA_STATE_ALERTING}});
    }
}

// Call-management information in the redirect state: a wrapped hunt-group
// decision is handled as the call-management service relays it (the
// queue's next state); other wrapped events and indications change nothing.
TEST_F(CstaTransferStatesTest, HuntGroupRedirectCallManagement)
{
    const int32_t s = CSTA_HUNT_GROUP_REDIRECT;
    const auto queued = mlhgInfo(MLHG_ACTION_QUEUE, "");
    for (const int32_t side : {0, 1})
    {
        SCOPED_TRACE(side);
        sCmsMessage wrapped(CMS_IND_CSTA_INFO, EvUCECstaInfo, queued.get());
        inSide(side, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            wrapped.asCurrent(
                [&] { EXPECT_EQ((side == 0 ? CstaAFsm : CstaBFsm).exe(s, EvUCECmsInfo, e, d), CSTA_HUNT_GROUP_QUEUED); });
        });
        takeEvents();
    }
    struct sCase
    {
        const char* name;
        int32_t indication;
        int32_t wrappedId;
    } ignored[] = {
        {"not CSTA information", CMS_IND_CSTA_INFO, EvUCEAnswer},
        {"nothing wrapped", CMS_IND_CSTA_INFO, 0},
        {"no interest", CMS_IND_MWCI_INFO, EvUCEMWCInfoA},
    };
    for (const sCase& c : ignored)
    {
        SCOPED_TRACE(c.name);
        sCmsMessage wrapped(c.indication, c.wrappedId, queued.get());
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            wrapped.asCurrent([&] { EXPECT_EQ(CstaBFsm.exe(s, EvUCECmsInfo, e, d), CSTA_NO_STATE_CHANGE); });
        });
        expectEvents({});
    }
}

// The A side of a queued call (through the state table): the hunt group's
// queueing is reported, its dequeue, overflow and night-service decisions
// take the side back to Originated; other actions change nothing.
TEST_F(CstaTransferStatesTest, HuntGroupQueuedInformationOfTheCallingSide)
{
    const int32_t s = CSTA_HUNT_GROUP_QUEUED;
    struct sCase
    {
        const char* name;
        int32_t action;
        uint64_t flags;
        int next;
        std::vector<sEv> events;
        uint64_t set;
        uint64_t clear;
    } cases[] = {
        {"queue", MLHG_ACTION_QUEUE, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}}, 0, 0},
        {"manual queue", MLHG_ACTION_QUEUE_MANUAL, 0, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}}, 0, 0},
        {"overflow", MLHG_ACTION_QUEUE_OVERFLOW, 0, CSTA_A_ORIGINATED, {}, 0, 0},
        {"manual night service", MLHG_ACTION_NIGHTSVC_MANUAL, 0, CSTA_A_ORIGINATED, {}, 0, 0},
        {"dequeue", MLHG_ACTION_DEQUEUE, CSTA_IGNORE_SETUP_MESSAGES, CSTA_A_ORIGINATED, {}, 0,
         CSTA_IGNORE_SETUP_MESSAGES},
        {"dequeue outside the group", MLHG_ACTION_DEQUEUE_NONMLHG, CSTA_MLHG_CALL, CSTA_A_ORIGINATED, {}, 0,
         CSTA_MLHG_CALL},
        {"parallel-ring dequeue", MLHG_ACTION_DEQUEUE_PARALLEL_RING, 0, CSTA_A_ORIGINATED,
         {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}}, 0, 0},
        {"hunt", MLHG_ACTION_HUNT, 0, -1, {}, CSTA_MLHG_CALL, 0},
        {"automatic night service", MLHG_ACTION_NIGHTSVC_AUTOMATIC, 0, -1, {}, 0, 0},
        {"requeue", MLHG_ACTION_REQUEUE, 0, -1, {}, 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            const auto info = mlhgInfo(c.action, "2006");
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaAFsm.exe(s, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.set, c.set);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.clear, 0u);
            if (c.next == CSTA_A_ORIGINATED && c.action != MLHG_ACTION_DEQUEUE_NONMLHG)
            {
                EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), "2006")
                    << "the hunt group's destination is the new destination";
            }
        });
        expectEvents(c.events);
    }
}

// The caller's requests while queued: DEFLECT accepted and nothing else;
// CLEARCONNECTION and RECONNECTCALL release the call and are answered;
// anything else refused.
TEST_F(CstaTransferStatesTest, HuntGroupQueuedRequestsOfTheCallingSide)
{
    const int32_t s = CSTA_HUNT_GROUP_QUEUED;
    struct sCase
    {
        int32_t request;
        int next;
        int32_t cause;  // -1 refused "generic"
        bool released;
    } cases[] = {
        {CSTA_REQ_DEFLECT, -1, 30, false},
        {CSTA_REQ_CLEARCONNECTION, CSTA_RELEASING, 3, true},
        {CSTA_REQ_RECONNECTCALL, CSTA_RELEASING, 2, true},
        {CSTA_REQ_HOLDCALL, -1, -1, false},
    };
    uint32_t id = 4100;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.request);
        inSide(0, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            current(c.request, ++id);
            EXPECT_EQ(CstaAFsm.exe(s, EvUCECstaRequest, e, d), c.next);
            cUceRelease* release = nullptr;
            UceRWcontext->getBufferedReleaseMsg(release);
            EXPECT_EQ(release != nullptr, c.released);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RECONNECT_IN_PROGRESS) != 0, c.request == CSTA_REQ_RECONNECTCALL);
            UceRWcontext->clearBufferedReleaseMsg();
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
        });
        if (c.cause < 0)
            expectRefused("generic", 0, c.request);
        else
            expectAccepted(c.cause);
    }
}

// The caller's own transfer requests while queued, and call-management
// information of both sides.
TEST_F(CstaTransferStatesTest, HuntGroupQueuedTransfersAndCallManagement)
{
    const int32_t s = CSTA_HUNT_GROUP_QUEUED;
    struct sCase
    {
        const char* name;
        int32_t type;
        bool blindMarkInSetup;
        uint64_t flags;
        int next;
    } cases[] = {
        {"call transfer request", UCE_MWCI_CALL_TRANSFER_REQ, false, 0, CSTA_WAIT_TRANSFER_RESP},
        {"call transfer", UCE_MWCI_CALL_TRANSFER, false, 0, CSTA_WAIT_TRANSFER_RESP},
        {"call transfer of a blind transfer under way", UCE_MWCI_CALL_TRANSFER, true, CSTA_BLIND_TRANSFER_IN_PROGRESS,
         -1},
        {"call transfer of a blind-transfer SETUP, none under way", UCE_MWCI_CALL_TRANSFER, true, 0, -1},
        {"transfer allowed is not the caller's", UCE_MWCI_CALL_TRANSFER_ALLOWED, false, 0, -1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int result = -2;
        asOwner(
            0, s, 1, EvUCEMWCInfoA,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0);
                static cUceSetup setup;
                setup = cUceSetup();
                setup.m_calledParty.setE164Address("5000");
                if (c.blindMarkInSetup)
                    setup.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
                ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            },
            [&](UceEvent* e, UceDistributor* d) { result = CstaAFsm.exe(s, EvUCEMWCInfoA, e, d); },
            [&](UceCallEvent& call) { mwcInfo(call, c.type); });
        EXPECT_EQ(result, c.next);
        takeEvents();
    }
    // A wrapped hunt-group decision is the call-management service's.
    const auto queued = mlhgInfo(MLHG_ACTION_QUEUE, "");
    for (const int32_t side : {0, 1})
    {
        SCOPED_TRACE(side);
        sCmsMessage wrapped(CMS_IND_CSTA_INFO, EvUCECstaInfo, queued.get());
        inSide(side, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            wrapped.asCurrent(
                [&] { EXPECT_EQ((side == 0 ? CstaAFsm : CstaBFsm).exe(s, EvUCECmsInfo, e, d), CSTA_HUNT_GROUP_QUEUED); });
        });
        takeEvents();
    }
    for (const int32_t wrappedId : {static_cast<int32_t>(EvUCEAnswer), 0})
    {
        sCmsMessage wrapped(CMS_IND_CSTA_INFO, wrappedId, queued.get());
        inSide(1, s, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            wrapped.asCurrent([&] { EXPECT_EQ(CstaBFsm.exe(s, EvUCECmsInfo, e, d), CSTA_NO_STATE_CHANGE); });
        });
        expectEvents({});
    }
}

// The A side's transfer allowed while the B side is queued: a transfer not
// to be answered clears the call's mark; after an intercept to a manual
// hunt group the side stays; other types change nothing.
TEST_F(CstaTransferStatesTest, HuntGroupQueuedTransferAllowedOfTheHuntGroupSide)
{
    const int32_t s = CSTA_HUNT_GROUP_QUEUED;
    struct sCase
    {
        const char* name;
        int32_t type;
        bool answered;
        uint64_t flags;
        bool markKept;
    } cases[] = {
        {"not to be answered, after an intercept", UCE_MWCI_CALL_TRANSFER_ALLOWED, false, CSTA_INTERCEPT_TO_MLHG, false},
        {"to be answered, after an intercept", UCE_MWCI_CALL_TRANSFER_ALLOWED, true, CSTA_INTERCEPT_TO_MLHG, true},
        {"another type", UCE_MWCI_CALL_TRANSFER_DENIED, false, 0, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int result = -2;
        asOwner(
            1, s, 2, EvUCEMWCInfoB,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0);
                g_pCstaSvcCommonCtx->m_transfer_to_answer = 1;
            },
            [&](UceEvent* e, UceDistributor* d) {
                result = CstaBFsm.exe(s, EvUCEMWCInfoB, e, d);
                EXPECT_EQ(g_pCstaSvcCommonCtx->m_transfer_to_answer != 0, c.markKept);
            },
            [&](UceCallEvent& call) { mwcInfo(call, c.type, 0, c.answered); });
        EXPECT_EQ(result, CSTA_NO_STATE_CHANGE);
        expectEvents({});
    }
}

// Terminating: the call-transfer service's report that the blind transfer
// failed gives the call back to D1 on the first call (ESTABLISHED with 83
// after a busy target, else 82, then HELD with 82, Holding); a failed
// single-step transfer returns to the state before without an event; the
// second call and a side that is not D1 only record the failure.
TEST_F(CstaTransferStatesTest, TerminatingTakesTheFailedBlindTransferBack)
{
    struct sCase
    {
        const char* name;
        uint64_t flags;
        int32_t transferringSide;
        int32_t cause;  // the target's release cause
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"D1, busy target", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SEND_EVT_FROM_BLOCKING_CTX, 0, 17, CSTA_HOLDING,
         {{CSTA_EVENT_ESTABLISHED, 83, CSTA_STATE_CONNECTED}, {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD}}},
        {"D1, target gone", CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 16, CSTA_HOLDING,
         {{CSTA_EVENT_ESTABLISHED, 82, CSTA_STATE_CONNECTED}, {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD}}},
        {"D1, single-step transfer", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER, 0, 17, CSTA_HELD, {}},
        {"D1 on the second call", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 17, CSTA_NO_STATE_CHANGE, {}},
        {"D2", CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, 17, CSTA_NO_STATE_CHANGE, {}},
    };
    sCommonContextId second{};
    second.contextType = UCE_CONTEXT_TYPE_CALL;
    std::memcpy(second.contextName, "ctsvc-second", 12);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_TERMINATING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, c.transferringSide);
            g_pCstaSvcCtx->m_previousState = CSTA_HELD;
            CTSVC::sCtSvcTransferInfo failure{};
            failure.m_action = CTSVC::CTSVC_BLIND_TRANSFER_FAIL;
            failure.m_causeValue = c.cause;
            failure.m_releaseReason = 18;
            failure.m_partnerContext = second;
            auto msg = std::make_unique<cCstaInformation>();
            CTSVC::buildTransferInfo(*msg, m_ctx, 0, "ctsvc", failure);
            auto data = std::make_unique<sCstaInfoData>();
            ASSERT_TRUE(msg->getCstaInfoData(*data));
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            event->write_data(0, data.get(), sizeof *data);
            EXPECT_EQ(CstaAFsm.exe(CSTA_TERMINATING, EvUCECstaInfo, e, d), c.next);
            const uint64_t flags = g_pCstaSvcCtx->m_flags;
            const bool givenBack = c.next != CSTA_NO_STATE_CHANGE;
            EXPECT_EQ((flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) == 0, givenBack);
            // Given back to D1 the side ends up as on an answer, which
            // clears the failure marks again.
            if (c.next != CSTA_HOLDING)
            {
                EXPECT_TRUE(flags & CSTA_CT_FAIL);
                EXPECT_EQ((flags & CSTA_FAILED_EVENT_SENT) != 0, givenBack);
            }
            if (givenBack)
            {
                EXPECT_FALSE(flags & (CSTA_SEND_EVT_FROM_BLOCKING_CTX | CSTA_SINGLESTEPTRANSFER));
                EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].deviceID.getDn()), "201")
                    << "the remote party becomes the last redirecting device";
            }
        });
        expectEvents(c.events);
    }
}

// Terminating ends on the completion the call-transfer service reports: a
// blind transfer only once D1's CONNECTIONCLEARED went out from this call;
// the secondary completion only on the second call and from the side's own
// half call.
TEST_F(CstaTransferStatesTest, TerminatingEndsOnTheTransferCompletion)
{
    struct sCase
    {
        const char* name;
        int32_t eventId;  // A side: 25 its own half call, 26 the partner's
        bool primary;
        uint64_t flags;
        int next;
    } cases[] = {
        {"primary, blind, D1 not cleared yet", EvUCEMWCInfoA, true, CSTA_BLIND_TRANSFER_IN_PROGRESS,
         CSTA_NO_STATE_CHANGE},
        {"primary, blind, D1 cleared", EvUCEMWCInfoA, true,
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SEND_EVT_FROM_BLOCKING_CTX, CSTA_IDLE},
        {"primary, consultation", EvUCEMWCInfoA, true, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_IDLE},
        {"primary from the partner", EvUCEMWCInfoB, true, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_IDLE},
        {"secondary, second call", EvUCEMWCInfoA, false, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL,
         CSTA_IDLE},
        {"secondary, first call", EvUCEMWCInfoA, false, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_NO_STATE_CHANGE},
        {"secondary from the partner", EvUCEMWCInfoB, false, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL,
         CSTA_NO_STATE_CHANGE},
    };
    sCommonContextId otherCall{};
    otherCall.contextType = UCE_CONTEXT_TYPE_CALL;
    std::memcpy(otherCall.contextName, "ctsvc-other", 11);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            0, CSTA_TERMINATING, 1, c.eventId, [&](UceEvent*, UceDistributor*) { transfer(c.flags, 0); },
            [&](UceEvent* e, UceDistributor* d) {
                EXPECT_EQ(CstaAFsm.exe(CSTA_TERMINATING, c.eventId, e, d), c.next);
            },
            [&](UceCallEvent& call) {
                auto msg = std::make_unique<cUceMultiWayCallInfo>();
                CTSVC::buildConsultCompletion(*msg, m_ctx, 0, "ctsvc", otherCall, c.primary);
                call.write_data(0, &msg->m_info, sizeof msg->m_info);
            });
        expectEvents({});
    }
}

// Terminating's own release acknowledgement: D1 of a blind transfer reports
// its blind-transfer CONNECTIONCLEARED (cause 3) once and ends (a second
// acknowledgement stays); on the second call the incoming half call's
// release from leg 0 reports D1's CONNECTIONCLEARED, another release ends
// silently, another model keeps the side; a consultation transfer reports
// the released partner (connected) and then the own party (null), cause 3.
TEST_F(CstaTransferStatesTest, TerminatingOwnReleaseAcknowledgement)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        uceModelID_t owner;
        uint64_t flags;
        bool fromLeg0;  // the buffered RELEASE came from the incoming leg
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"blind, D1", 0, 3, CSTA_BLIND_TRANSFER_IN_PROGRESS, false, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"blind, D1 cleared before", 0, 3, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SEND_EVT_FROM_BLOCKING_CTX, false,
         CSTA_NO_STATE_CHANGE, {}},
        {"single step not cleared", 1, 3, CSTA_SST_NOT_CLEARED, false, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"second call, leg 0 released", 0, 1, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, true, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 9, CSTA_STATE_NULL}}},
        {"second call, another release", 0, 1, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, false, CSTA_IDLE,
         {}},
        {"second call, another model", 0, 3, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, true,
         CSTA_NO_STATE_CHANGE, {}},
        {"consultation, A, B released", 0, 3, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_RELEASEB, false, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED}, {CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"consultation, A", 0, 3, CSTA_NORMAL_TRANSFER_IN_PROGRESS, false, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"consultation, B, B released", 1, 3, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_RELEASEB, false, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"consultation, B", 1, 3, CSTA_NORMAL_TRANSFER_IN_PROGRESS, false, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED}, {CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"no transfer", 0, 3, 0, false, CSTA_NO_STATE_CHANGE, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t eventId = c.side == 0 ? EvUCEReleaseAckA : EvUCEReleaseAckB;
        asOwner(
            c.side, CSTA_TERMINATING, c.owner, eventId,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, c.side);
                cUceRelease release;
                if (c.fromLeg0)
                {
                    ASSERT_EQ(UceRWcontext->getLegContextID(0, release.m_sourceContext), 0);
                }
                ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            },
            [&](UceEvent* e, UceDistributor* d) {
                g_pCstaSvcCtx->m_currentCstaCause = 9;
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                EXPECT_EQ(fsm.exe(CSTA_TERMINATING, eventId, e, d), c.next);
                EXPECT_FALSE(g_pCstaSvcCtx->m_flags & CSTA_SST_NOT_CLEARED);
                if (c.flags == CSTA_BLIND_TRANSFER_IN_PROGRESS)
                {
                    EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_SEND_EVT_FROM_BLOCKING_CTX);
                }
                UceRWcontext->clearBufferedReleaseMsg();
            });
        expectEvents(c.events);
    }
}
