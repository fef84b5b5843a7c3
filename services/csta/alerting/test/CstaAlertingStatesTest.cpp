// The alerting states' handlers (Delivered: CSTA information, hunt-group
// decisions, one-number re-offers) run inside a call of the in-process
// engine; events and responses reach the fake "ctigate_G1".
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "CstaReqPending.h"
#include "CstaAnswerCall.h"
#include "CstaCallPickup.h"
#include "CstaDelivered.h"
#include "CstaDeliveredInfo.h"
#include "CstaDeliveredMwci.h"
#include "CstaCmsInfo.h"
#include "CstaDevices.h"
#include "CstaMlhg.h"
#include "CstaConnectedMwci.h"
#include "SdalSvcData.h"
#include "UceAnswer.h"
#include "UceInformation.h"
#include "CstaEntry.h"
#include "CstaMedia.h"
#include "CstaParkRecall.h"
#include "CstaInCallFixture.h"
#include "CstaTraceFile.h"
#include "CstaInfo.h"
#include "CstaSetupStates.h"
#include "CstaTimers.h"
#include "CstaTransferActive.h"
#include "CstaCmsTransferInfo.h"
#include "CstaCmsProgressInfo.h"
#include "CstaParkPathReplacement.h"
#include "CstaCallCharacteristics.h"
#include "CstaRecalling.h"
#include "CstaRelease.h"
#include "CstaOnsTable.h"
#include "SsalOneNumberSvc.h"
#include "UceHoldServices.h"
#include "UceRelease.h"
#include "UceAddrCompl.h"
#include "UceEsrpMode.h"
#include "UceProgress.h"
#include "CstaYrvo.h"
#include "CstaSst.h"
#include "Cms.h"
#include "MlhgTbl.h"
#include "cUceRWCallContext.h"
#include "cSdpNegotiator.h"
#include "SvcCallServices.h"
#include "SvcUtility.h"
#include "UceSvcStateInfo.h"
#include "OpRtt.h"
#include "UceTrace.h"
#include "VytTm.h"

// Each case enters one side of a running call with inSide() or asOwner(), prepares the record that
// g_pCstaSvcCtx points at, runs a handler or the side's state table and checks the record within
// the same body. Sent events are compared afterwards with expectEvents(), outside the body. Sides
// are numbered 0 for A and 1 for B, and a next state of -1 in a table means that the state stays.
class CstaAlertingStatesTest : public cCstaInCallFixture
{
protected:
    // Looks up the timer id kept in the current side's record, so it has a meaning while a body
    // runs and g_pCstaSvcCtx points at a side. A timer number of 0 means that nothing runs under
    // that id.
    static bool timerRunning() { return VytTmTimerNumber(g_pCstaSvcCtx->m_timerId) != 0; }
};

namespace
{
// One piece of CSTA information given to one side in Delivered. A row holds the whole input (side,
// kind, record words, flags, hunt-group action) and the whole expectation (next state, events,
// flags), so a further kind takes a new row and no new code.
struct sInfoCase
{
    const char* name;
    int32_t side;
    int32_t kind;
    // Byte offset in the information record and the int32 written there. An initializer_list
    // refers to its elements and does not own them; they live as long as the table because the row
    // is built in place inside it. A row copied out of the table or returned from a function would
    // refer to elements that are gone.
    std::initializer_list<std::pair<size_t, int32_t>> words;
    uint64_t flags;
    int32_t mlhgAction;
    // The state the handler asks for, or -1 when the side has to stay in Delivered.
    int next;
    // Event, cause and connection state, in the order of sending. An empty list is an expectation
    // too: the information must not report anything.
    std::vector<sEv> events;
    // Compared with the complete m_flags word, so a row has to list the marks that survive and not
    // just those the handler touches.
    uint64_t flagsAfter;
};
}  // namespace

// Each kind of CSTA information in Delivered, both sides: what is reported
// and where the side goes. Kinds the state does not take change nothing.
TEST_F(CstaAlertingStatesTest, DeliveredCstaInformationKinds)
{
    const uint64_t bt = CSTA_BLIND_TRANSFER_IN_PROGRESS;
    // The rows for kind 20 change one input at a time. A pick-up in a blind transfer with {8, 1}
    // and {16, 0} brings the A side to Established; another side at 16, a 2 at 8, a 1 at 24 or no
    // blind transfer each leave it in Delivered with nothing sent. The B side wants a 1 at 16
    // instead. When adding a condition to the handler, add the row that differs in that condition
    // alone.
    const sInfoCase cases[] = {
        {"A: SRS member answered", 0, 13, {}, CSTA_SRS_IN_PROGRESS, 0, -1,
         {{CSTA_EVENT_DIVERTED, 65, CSTA_STATE_CONNECTED}}, CSTA_SRS_IN_PROGRESS},
        {"A: SRS answer without SRS", 0, 13, {}, 0, 0, -1, {}, 0},
        {"B: SRS member answered", 1, 13, {}, CSTA_SRS_IN_PROGRESS, 0, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 65, CSTA_STATE_NULL}}, CSTA_SRS_IN_PROGRESS},
        {"B: SRS answer without SRS", 1, 13, {}, 0, 0, -1, {}, 0},
        {"B: requeue in a CAC leg", 1, 16, {{8, 2}}, 0, 0, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}, {CSTA_EVENT_DIVERTED, 67, CSTA_STATE_NULL}}, 0},
        {"A: requeue in a CAC leg", 0, 16, {{8, 2}}, 0, 0, -1, {}, 0},
        {"B: other CAC action", 1, 16, {{8, 3}}, 0, 0, -1, {}, 0},
        {"A: media, pick-up in a blind transfer", 0, 20, {{8, 1}, {16, 0}}, CSTA_CALL_PICKUP | bt, 0,
         CSTA_ESTABLISHED, {{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_CONNECTED}}, CSTA_CALL_PICKUP | bt},
        {"A: media, no transfer", 0, 20, {{8, 1}, {16, 0}}, CSTA_CALL_PICKUP, 0, -1, {}, CSTA_CALL_PICKUP},
        {"A: media of the other side", 0, 20, {{8, 1}, {16, 1}}, CSTA_CALL_PICKUP | bt, 0, -1, {},
         CSTA_CALL_PICKUP | bt},
        {"A: media failed", 0, 20, {{8, 2}, {16, 0}}, CSTA_CALL_PICKUP | bt, 0, -1, {}, CSTA_CALL_PICKUP | bt},
        {"A: media still pending", 0, 20, {{8, 1}, {16, 0}, {24, 1}}, CSTA_CALL_PICKUP | bt, 0, -1, {},
         CSTA_CALL_PICKUP | bt},
        {"B: media, network transfer", 1, 20, {{8, 1}, {16, 1}},
         CSTA_SECOND_CALL | CSTA_NETWORK_TRANSFER | CSTA_ANSWERCALL, 0, CSTA_ESTABLISHED,
         {{CSTA_EVENT_ESTABLISHED, 8, CSTA_STATE_CONNECTED}}, CSTA_SECOND_CALL},
        {"B: media, SRS in a blind transfer", 1, 20, {{8, 1}, {16, 1}}, CSTA_SRS_IN_PROGRESS | bt, 0,
         CSTA_ESTABLISHED, {{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_CONNECTED}}, CSTA_SRS_IN_PROGRESS | bt},
        {"B: media of the A side", 1, 20, {{8, 1}, {16, 0}}, CSTA_SRS_IN_PROGRESS | bt, 0, -1, {},
         CSTA_SRS_IN_PROGRESS | bt},
        {"A: announcement", 0, 23, {}, 0, 0, -1, {}, 0},
        {"B: announcement", 1, 23, {}, 0, 0, -1, {{CSTA_EVENT_CALLINFORMATION, 17, CSTA_STATE_CONNECTED}}, 0},
        {"A: parallel member answered", 0, 28, {}, 0, MLHG_ACTION_HUNT_PARALLEL_RING, -1,
         {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}}, 0},
        {"B: parallel member answered", 1, 28, {}, 0, MLHG_ACTION_DEQUEUE_PARALLEL_RING, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}}, 0},
        {"B: parallel member answered, normal", 1, 28, {{228, 0x10000}}, 0, MLHG_ACTION_HUNT_PARALLEL_RING,
         CSTA_IDLE, {{CSTA_EVENT_DIVERTED, 2, CSTA_STATE_NULL}}, 0},
        {"B: parallel answer after a plain hunt", 1, 28, {}, 0, MLHG_ACTION_HUNT, -1, {}, 0},
        {"A: key line released", 0, 29, {}, 0, 0, -1, {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED}}, 0},
        {"B: key line released", 1, 29, {}, 0, 0, -1, {}, 0},
        {"A: call transfer kind", 0, 11, {}, 0, 0, -1, {}, 0},
        {"B: do-not-disturb kind", 1, 22, {}, 0, 0, -1, {}, 0},
        {"B: unknown kind", 1, 77, {}, 0, 0, -1, {}, 0},
    };
    for (const sInfoCase& c : cases)
    {
        // The row's name is attached to failures raised in the lambda below as well, because the
        // lambda runs while this scope is open.
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            // The first argument becomes the side's m_flags and the second its transferring side.
            // Later tests also pass a third, the held marks in the call's status bits, and a
            // fourth, the side's m_flags2.
            transfer(c.flags, 0);
            // The kind 28 rows depend on this value: with MLHG_ACTION_HUNT_PARALLEL_RING or
            // MLHG_ACTION_DEQUEUE_PARALLEL_RING the answer is reported as DIVERTED, with plain
            // MLHG_ACTION_HUNT the same information is dropped. It is written for the other rows
            // as well, so that no action of an earlier row remains.
            g_pCstaSvcCtx->m_mlhgAction = c.mlhgAction;
            cstaInfo(e, c.kind, c.words);
            // The handler is called directly and not through the state table, so the result is its
            // own answer. It reads the information from the event with the help of the
            // distributor, which is why both are passed on.
            EXPECT_EQ(CstaDeliveredCstaInfo(e, d), c.next);
            // Equality on the whole word catches a mark dropped or added by accident. In the
            // network-transfer row three marks go in (second call, network transfer, answer call)
            // and CSTA_SECOND_CALL alone comes out.
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter);
            // The one-shot event information went into the event sent.
            EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & (CSTA2_CF_SR_START_ANNOUNCEMENT | CSTA2_BRIDGE_APPEARANCE_CLEARED),
                      0u);
        });
        // Rows without events are checked here too. Leaving the call out for them would let an
        // unwanted report pass unnoticed or turn up in the comparison of the next row.
        expectEvents(c.events);
    }
}

// The details the kinds leave in the record: the CAC requeue names this
// call as the new destination, an SRS answer on the A side makes the
// picking member the B party, CRS marks come and go, the announcement and
// the key-line release consume their one-shot event information, and the
// key id is back to the alerting prime line after the release.
TEST_F(CstaAlertingStatesTest, DeliveredCstaInformationRecord)
{
    inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        // Action 2 in the word at byte 8 is the requeue. It ends the B leg with two DIVERTED
        // events, cause 17 before cause 67, and the record checked here is what the second party
        // of those events was built from or left with.
        cstaInfo(e, CSTAINFO_TYPE_TIE, {{8, 2}});
        EXPECT_EQ(CstaDeliveredCstaInfo(e, d), CSTA_IDLE);
        const sCstaDeviceInfo& dest = g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION];
        // uKeyOrUID can be read as a key id or as a call's UID, and m_isCstaUID tells which
        // reading counts. The mark is therefore checked before the bytes; equal bytes without it
        // would be taken for a key id.
        EXPECT_EQ(dest.m_isCstaUID, 1);
        EXPECT_EQ(std::memcmp(&dest.uKeyOrUID.cstaUID, &UceCurrCtxname, sizeof UceCurrCtxname), 0);
    });
    expectEvents({{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}, {CSTA_EVENT_DIVERTED, 67, CSTA_STATE_NULL}});
    // The picking member, the B side's party, is shown with its display as
    // the A side is shown it (never the caller's own identity), in the
    // DIVERTED and then as the B party.
    inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        // The SRS mark must be set first: without it the same information is dropped, as the rows
        // without SRS in the table above show, and no picking member would be stored.
        transfer(CSTA_SRS_IN_PROGRESS, 0);
        // Gives the two sides displays that differ, so that the comparison with kSideShown[1] can
        // tell the B side's number from the caller's. When the helper fails,
        // ASSERT_NO_FATAL_FAILURE leaves this body, as the comparison below would then prove
        // nothing.
        ASSERT_NO_FATAL_FAILURE(showSidesApart());
        cstaInfo(e, CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED, {});
        EXPECT_EQ(CstaDeliveredCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
        // The call's displays are taken back before the roles are read, so the numbers compared
        // below are those the handler stored in the side's record.
        clearSideDisplays();
        for (const int32_t role : {CSTA_NEW_DESTINATION, CSTA_B_PARTY})
        {
            EXPECT_EQ(shownNumber(role), kSideShown[1]) << "role " << role;
        }
    });
    expectEvents({{CSTA_EVENT_DIVERTED, 65, CSTA_STATE_CONNECTED}});
    for (const int32_t s : {0, 1})
        inSide(s, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            // Three records go through one body because the mark left by one is the input of the
            // next: action 2 at byte 136 sets CSTA2_CRS_CALL, the unknown 7 leaves it set, and 5
            // clears it. Run separately, the check for 7 would have nothing to keep.
            transfer(0, 0);
            cstaInfo(e, CSTAINFO_TYPE_CRS, {{136, 2}});
            EXPECT_EQ(CstaDeliveredCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_NE(g_pCstaSvcCtx->m_flags2 & CSTA2_CRS_CALL, 0u);
            cstaInfo(e, CSTAINFO_TYPE_CRS, {{136, 7}});
            EXPECT_EQ(CstaDeliveredCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_NE(g_pCstaSvcCtx->m_flags2 & CSTA2_CRS_CALL, 0u) << "an unknown action keeps the mark";
            cstaInfo(e, CSTAINFO_TYPE_CRS, {{136, 5}});
            EXPECT_EQ(CstaDeliveredCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & CSTA2_CRS_CALL, 0u);
        });
    expectEvents({});
    // A key-line release on the A side: the partner's key id comes from the
    // record for the event only.
    inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        // An empty key id gives the restore a known result. The B party has to show an empty
        // primeDn after the release, which would not follow if the record still held a key id from
        // elsewhere.
        std::memset(g_pCstaSvcCtx->m_keyId, 0, sizeof g_pCstaSvcCtx->m_keyId);
        cstaInfo(e, CSTAINFO_TYPE_CC_IN_DELIVERED, {});
        // The key id of the released line starts at byte 39 of this record. Eight bytes are copied
        // for the seven digits and their terminating zero.
        std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data() + 39, "5554444", 8);
        EXPECT_EQ(CstaDeliveredCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
        // Read together with the next check. The active party still holds the key id that went
        // into the event, while the B party has an empty one again, which shows that the id was
        // put in for the event and taken out afterwards.
        EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_ACTIVE].uKeyOrUID.primeDn[0] != '\0', true)
            << "the event's party carried the record's key id";
        EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].uKeyOrUID.primeDn[0], '\0')
            << "back to the (empty) alerting prime line";
        EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & (CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE | CSTA2_BRIDGE_APPEARANCE_CLEARED), 0u)
            << "both went into the event";
    });
    expectEvents({{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED}});
    // A record that cannot be read (no distributor) changes nothing.
    inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor*) {
        // The side and mark are those under which the information normally ends the B side with
        // DIVERTED, cause 65, and Idle. With a null distributor the handler has to return before
        // it acts, so state, flags and events all stay as they were.
        transfer(CSTA_SRS_IN_PROGRESS, 0);
        cstaInfo(e, CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED, {});
        EXPECT_EQ(CstaDeliveredCstaInfo(e, nullptr), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_SRS_IN_PROGRESS);
    });
    expectEvents({});
}

namespace
{
// One hunt-group decision for a side in Delivered. Unlike sInfoCase it names marks that must be
// set and marks that must be clear, so marks in neither mask are left unchecked.
struct sMlhgCase
{
    const char* name;
    int32_t side;
    int32_t action;
    // The side's own flags before the decision. Several decisions clear some of them: the A side's
    // init removes CSTA_DEFLECT and CSTA_FORWARD_IN_PROGRESS, and the second hunt removes the
    // ignore-setup and pilot marks.
    uint64_t flags;
    // Flags placed in the opposite side's block. CSTA_DEFLECT_MLHG_TO_MLHG there makes the init do
    // nothing on the A side and on the B side alike, so the handler has to look beyond its own
    // record.
    uint64_t peerFlags;
    // Puts 0x100 into the word at byte 228 of the information. The parallel ring then ends with
    // CSTA2_MLHG_NAA_TIMER_ON set, and without the bit it ends with that mark cleared.
    bool naa;
    int next;
    std::vector<sEv> events;
    uint64_t set;    // flags that must be set afterwards
    uint64_t clear;  // flags that must be clear afterwards
};
}  // namespace

// Hunt-group decisions in Delivered, both sides (the state table binds the
// handler): the event sequences, the marks and the next states.
TEST_F(CstaAlertingStatesTest, DeliveredHuntGroupDecisions)
{
    const uint64_t pilotSent = CSTA_MLHG_PILOT_DN_DIVERTED_SENT;
    // The longest path is the A side's manual requeue: FAILED with cause 15 (74 when the bearer is
    // not supported), DIVERTED 17, DELIVERED 27 and QUEUED 30, then the queued state. The sides do
    // not take the same actions: a hunt or a plain queue moves the A side and is ignored by the B
    // side. The first hunt just marks the call, and a second one, coming with the mark set,
    // reports DELIVERED and goes to CSTA_A_ORIGINATED.
    const sMlhgCase cases[] = {
        {"A: init", 0, MLHG_ACTION_INIT, CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS, 0, false, CSTA_HUNT_GROUP_REDIRECT,
         {}, CSTA_MLHG_CALL, CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS},
        {"A: init of a blind transfer", 0, MLHG_ACTION_INIT, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, false,
         CSTA_HUNT_GROUP_REDIRECT, {}, CSTA_MLHG_CALL | CSTA_TRANSFER_TO_MLHG, 0},
        {"A: init, deflected to another group", 0, MLHG_ACTION_INIT, 0, CSTA_DEFLECT_MLHG_TO_MLHG, false, -1, {}, 0,
         CSTA_MLHG_CALL},
        {"A: first hunt", 0, MLHG_ACTION_HUNT, 0, 0, false, -1, {}, CSTA_MLHG_CALL, 0},
        {"A: second hunt", 0, MLHG_ACTION_HUNT, CSTA_MLHG_CALL | CSTA_IGNORE_SETUP_MESSAGES | pilotSent, 0, false,
         CSTA_A_ORIGINATED, {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}}, CSTA_MLHG_CALL,
         CSTA_IGNORE_SETUP_MESSAGES | pilotSent},
        {"A: queue", 0, MLHG_ACTION_QUEUE, 0, 0, false, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_CALL, 0},
        {"A: queue manual", 0, MLHG_ACTION_QUEUE_MANUAL, 0, 0, false, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_CALL, 0},
        {"A: requeue manual", 0, MLHG_ACTION_REQUEUE_MANUAL, pilotSent, 0, false, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED},
          {CSTA_EVENT_DIVERTED, 17, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_QUEUED, 30, CSTA_STATE_CONNECTED}},
         0, pilotSent},
        {"A: requeue, bearer not supported", 0, MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER, 0, 0, false,
         CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_FAILED, 74, CSTA_STATE_FAILED},
          {CSTA_EVENT_DIVERTED, 17, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_QUEUED, 30, CSTA_STATE_CONNECTED}},
         0, 0},
        {"A: back to the same pilot", 0, MLHG_ACTION_INIT_REQUEUE_MANUAL, 0, 0, false, CSTA_HUNT_GROUP_REDIRECT,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_CONNECTED}}, CSTA_MLHG_CALL, 0},
        {"A: parallel ring", 0, MLHG_ACTION_HUNT_PARALLEL_RING, 0, 0, true, -1,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_CALL | pilotSent, 0},
        {"A: parallel ring, intercepted", 0, MLHG_ACTION_HUNT_PARALLEL_RING, CSTA_INTERCEPT_TO_MLHG, 0, false, -1,
         {{CSTA_EVENT_DELIVERED, 84, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_CALL | pilotSent, 0},
        {"A: parallel ring in a blind transfer", 0, MLHG_ACTION_HUNT_PARALLEL_RING, CSTA_BLIND_TRANSFER_IN_PROGRESS,
         0, false, -1,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}},
         CSTA_TRANSFER_TO_MLHG, 0},
        {"A: dequeue ignored", 0, MLHG_ACTION_DEQUEUE, 0, 0, false, -1, {}, 0, CSTA_MLHG_CALL},
        {"B: init", 1, MLHG_ACTION_INIT, 0, 0, false, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 30, CSTA_STATE_QUEUED}},
         CSTA_MLHG_CALL, 0},
        {"B: init, deflected to another group", 1, MLHG_ACTION_INIT, 0, CSTA_DEFLECT_MLHG_TO_MLHG, false, -1, {}, 0,
         CSTA_MLHG_CALL},
        {"B: queue manual", 1, MLHG_ACTION_QUEUE_MANUAL, 0, 0, false, CSTA_HUNT_GROUP_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 30, CSTA_STATE_QUEUED}},
         CSTA_MLHG_CALL, 0},
        {"B: back to the same pilot", 1, MLHG_ACTION_INIT_REQUEUE_MANUAL, 0, 0, false, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, CSTA_MLHG_CALL, 0},
        {"B: hunt ignored", 1, MLHG_ACTION_HUNT, 0, 0, false, -1, {}, 0, CSTA_MLHG_CALL},
        {"B: queue ignored", 1, MLHG_ACTION_QUEUE, 0, 0, false, -1, {}, 0, CSTA_MLHG_CALL},
    };
    for (const sMlhgCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            // The opposite block is written through svc_data because g_pCstaSvcCtx points at the
            // side under test.
            svc_data->m_side[1 - c.side].m_flags = c.peerFlags;
            // CSTA2_MLHG_NAA_TIMER_ON is set beforehand in all rows. A parallel ring without the
            // naa bit therefore has to remove it, and the check below cannot pass merely because
            // the mark was never there.
            transfer(c.flags, 0, 0, CSTA2_MLHG_NAA_TIMER_ON);
            // The information starts at byte 8 of the record, so its action at 224 is byte 216 of
            // the hunt-group data; the hunt built for the external-display test writes the same
            // place as 8 + 216.
            cstaInfo(e, CSTAINFO_TYPE_MLHG, {{224, c.action}, {228, c.naa ? 0x100 : 0}});
            const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            EXPECT_EQ(fsm.exe(CSTA_DELIVERED, EvUCECstaInfo, e, d), c.next);
            const uint64_t f = g_pCstaSvcCtx->m_flags;
            // Every event built renews the hunt-group mark from the call's
            // devices (none of them a pilot here): checked before events only.
            const uint64_t set = c.events.empty() ? c.set : c.set & ~CSTA_MLHG_CALL;
            // For a row with events CSTA_MLHG_CALL has been taken out of the mask. The parallel
            // ring lists that mark and the pilot mark, and with two events sent it is the pilot
            // mark that is verified here.
            EXPECT_EQ(f & set, set);
            EXPECT_EQ(f & c.clear, 0u);
            // The action is recorded also for decisions that are ignored. An answer from a
            // parallel member arrives later as another kind of information and is judged by this
            // value, so a handler that returned early without storing it would break that answer.
            EXPECT_EQ(g_pCstaSvcCtx->m_mlhgAction, c.action) << "the action is kept for a parallel answer";
            if (c.action == MLHG_ACTION_HUNT_PARALLEL_RING)
            {
                // Both directions count: the mark has to be on with the naa bit and off without
                // it. Other actions are not held to this.
                EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_MLHG_NAA_TIMER_ON) != 0, c.naa);
            }
            if (c.side == 1 && c.action == MLHG_ACTION_INIT_REQUEUE_MANUAL)
            {
                // The side goes to Idle here while the call looks for another member, and
                // CSTA2_DONT_TERMINATE has to be set together with that state.
                EXPECT_NE(g_pCstaSvcCtx->m_flags2 & CSTA2_DONT_TERMINATE, 0u);
            }
            // The deflection mark lies outside the record under test, so the row removes it itself
            // and does not let it outlive the body.
            svc_data->m_side[1 - c.side].m_flags = 0;
        });
        expectEvents(c.events);
    }
}

namespace
{
// One one-number record for a side in Delivered, with the routing data shared by both sides that
// decides between trying the next target and offering the call again.
struct sOnsCase
{
    const char* name;
    int32_t side;
    int32_t action;
    // Chooses the number written into the record at byte 142: the B party's own 5556001, or
    // 5556002, for which the re-offer is ignored.
    bool atDesk;
    uint64_t flags;
    uint64_t flags2;
    // The target that was tried last and has failed. With static routing set it selects the rule:
    // mobile client, desk, cell or voice mail. It is 0 in the rows without static routing.
    int32_t target;
    // Release cause of that failed target. It matters for the mobile client, where 15 marks the
    // client as reached and 18 does not.
    int32_t failCause;
    // Forbids a new offer. The rows with it end static routing and stay in Delivered, where the
    // same failure without it leads to CSTA_B_OFFERED or to voice mail.
    bool noReoffer;
    // Whether a voice-mail number is stored. After a failed cell it decides between going on to
    // voice mail, with the state unchanged, and a new offer.
    bool voiceMail;
    // Becomes the cause of OFFERED while CSTA_FORWARD_IN_PROGRESS is set: 25 and 31 in the table
    // come out unchanged as the event's cause.
    int32_t forwardType;
    // Makes the A side an active, monitored side. It then gets an OFFERED of its own in state
    // connected after the B side's, except in a blind transfer, where the B side's event with
    // cause 19 stands alone.
    bool aMonitored;
    int next;
    std::vector<sEv> events;
    uint64_t flags2Set;
    uint64_t flags2Clear;
};
}  // namespace

// One-number re-offers in Delivered: only the B side's re-offer at the
// desk is acted on; the mobile-client routing decides between the next
// target and the re-offer, which reports OFFERED (on a monitored A side
// too, in state connected) and runs the offered delay.
TEST_F(CstaAlertingStatesTest, DeliveredOneNumberReoffer)
{
    const uint64_t sr = CSTA2_YRVO_STATIC_ROUTING;
    const uint64_t unreg = CSTA2_YRVO_DESK_UNREGISTERED;
    // Three rows show the mobile client's rule. Cause 15 with a registered desk marks the client
    // reached, keeps static routing and does not offer. Cause 18 with an unregistered desk and a
    // possible cell also goes on, without the reached mark. Cause 15 with an unregistered desk
    // offers the call again, marks the client reached and ends static routing. Rows with a cause
    // of 0 belong to targets whose rule does not look at it.
    const sOnsCase cases[] = {
        {"A: re-offer", 0, 2, true, 0, 0, 0, 0, false, false, 0, false, -1, {}, 0, CSTA2_REOFFER_NO_AUTOPILOT},
        {"B: offered", 1, 1, true, 0, 0, 0, 0, false, false, 0, false, -1, {}, 0, CSTA2_REOFFER_NO_AUTOPILOT},
        {"B: re-offer at another DN", 1, 2, false, 0, 0, 0, 0, false, false, 0, false, -1, {}, 0,
         CSTA2_REOFFER_NO_AUTOPILOT},
        {"B: re-offer, no static routing", 1, 2, true, 0, CSTA2_DEFLECT_TO_YRVO | CSTA2_DEFLECT_BACK_TO_ONS, 0, 0,
         false, false, 0, false, CSTA_B_OFFERED, {{CSTA_EVENT_OFFERED, 0, CSTA_STATE_OFFERED}},
         CSTA2_REOFFER_NO_AUTOPILOT, CSTA2_DEFLECT_TO_YRVO | CSTA2_DEFLECT_BACK_TO_ONS},
        {"B: re-offer, A monitored", 1, 2, true, 0, 0, 0, 0, false, false, 0, true, CSTA_B_OFFERED,
         {{CSTA_EVENT_OFFERED, 0, CSTA_STATE_OFFERED}, {CSTA_EVENT_OFFERED, 0, CSTA_STATE_CONNECTED}},
         CSTA2_REOFFER_NO_AUTOPILOT, 0},
        {"B: re-offer in a blind transfer, A monitored", 1, 2, true, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 0, 0, false,
         false, 0, true, CSTA_B_OFFERED, {{CSTA_EVENT_OFFERED, 19, CSTA_STATE_OFFERED}}, 0, 0},
        {"B: re-offer after the OND failed", 1, 2, true, CSTA_FORWARD_IN_PROGRESS, 0, 0, 0, false, false, 25, false,
         CSTA_B_OFFERED, {{CSTA_EVENT_OFFERED, 25, CSTA_STATE_OFFERED}}, 0, 0},
        {"B: re-offer of a forwarded call", 1, 2, true, CSTA_FORWARD_IN_PROGRESS, 0, 0, 0, false, false, 31, false,
         CSTA_B_OFFERED, {{CSTA_EVENT_OFFERED, 31, CSTA_STATE_OFFERED}}, 0, 0},
        {"B: mobile client busy, desk registered", 1, 2, true, 0, sr, CSTA_YRVO_YRVO, 15, false, false, 0, false, -1,
         {}, CSTA2_YRVO_YRVO_REACHED | sr, 0},
        {"B: mobile client unreachable, cell possible", 1, 2, true, CSTA_YRVO_CAN_ROUTE_TO_CELL, sr | unreg,
         CSTA_YRVO_YRVO, 18, false, false, 0, false, -1, {}, sr, CSTA2_YRVO_YRVO_REACHED},
        {"B: mobile client busy, desk unregistered", 1, 2, true, CSTA_YRVO_CAN_ROUTE_TO_CELL, sr | unreg,
         CSTA_YRVO_YRVO, 15, false, false, 0, false, CSTA_B_OFFERED, {{CSTA_EVENT_OFFERED, 0, CSTA_STATE_OFFERED}},
         CSTA2_YRVO_YRVO_REACHED, sr},
        {"B: mobile client failed, no re-offer", 1, 2, true, 0, sr | unreg, CSTA_YRVO_YRVO, 18, true, false, 0, false,
         -1, {}, 0, sr},
        {"B: desk failed", 1, 2, true, 0, sr, CSTA_YRVO_DESK, 0, false, false, 0, false, CSTA_B_OFFERED,
         {{CSTA_EVENT_OFFERED, 0, CSTA_STATE_OFFERED}}, 0, sr},
        {"B: cell failed, voice mail next", 1, 2, true, 0, sr, CSTA_YRVO_CELL, 0, false, true, 0, false, -1, {}, 0,
         sr},
        {"B: cell failed, no voice mail", 1, 2, true, 0, sr, CSTA_YRVO_CELL, 0, false, false, 0, false,
         CSTA_B_OFFERED, {{CSTA_EVENT_OFFERED, 0, CSTA_STATE_OFFERED}}, 0, sr},
        {"B: cell failed, no re-offer", 1, 2, true, 0, sr, CSTA_YRVO_CELL, 0, true, false, 0, false, -1, {}, 0, sr},
        {"B: voice mail failed", 1, 2, true, 0, sr, CSTA_YRVO_VM, 0, false, false, 0, false, CSTA_B_OFFERED,
         {{CSTA_EVENT_OFFERED, 0, CSTA_STATE_OFFERED}}, sr, 0},
    };
    // This is a program-wide setting and stays changed until it is put back after the loop. A
    // failing ASSERT inside the lambda leaves the lambda alone, so the loop and the restoring line
    // are still reached.
    g_cstaDelayAtONSOfferedState = 4000;
    for (const sOnsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0, 0, c.flags2);
            // Bound once, before the handler runs. When the A side is monitored the handler has to
            // report for that side too, which makes g_pCstaSvcCtx point elsewhere for a while; the
            // reference keeps the B block reachable and lets the check below prove that it is
            // current again.
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_forwardType = c.forwardType;
            // The desk's number. The record's number at byte 142 is compared with it: equal in the
            // rows at the desk, 5556002 in the row for another DN.
            side.m_device[CSTA_B_PARTY].deviceID.setDn("5556001");
            // A call that reached the user without a redirection: its
            // original called device is the B party (the re-offer puts back
            // the redirection data of the first offer, marked present).
            side.m_device[CSTA_ORIG_CALLED] = side.m_device[CSTA_B_PARTY];
            // Routing state that belongs to the call and not to a side. The row fills it
            // completely, because values of the row before would otherwise decide which target
            // comes next.
            sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
            common.m_yrvoCurrentTarget = c.target;
            common.m_onsReleaseCause = c.failCause;
            common.m_no_ReOffer = c.noReoffer ? 1 : 0;
            // The number is emptied first so that a row without voice mail really has none; the
            // row before may have stored 5557000.
            std::memset(common.m_yrvoVmDn, 0, sizeof common.m_yrvoVmDn);
            if (c.voiceMail)
                std::strcpy(common.m_yrvoVmDn, "5557000");
            common.m_aSideActive = c.aMonitored ? 1 : 0;
            // The A side starts without marks. Its OFFERED in the monitored rows then depends on
            // the row's own input and not on marks left in that block.
            svc_data->m_side[0].m_flags = 0;
            svc_data->m_side[0].m_flags2 = 0;
            svc_data->m_side[0].m_localSide = 0;
            // The same bit is expected to be set after the rows in which the mobile client failed
            // with an unregistered desk. Clearing it first makes sure that the handler set it in
            // this row.
            UceRWcontext->clearStatusIndication3(0x800);
            // The call hands out a pointer to its buffered SETUP, and the pointer is used again
            // after the handler to see what happened to that message. The auto-answer bit is set
            // here so that its removal can be noticed.
            cUceSetup* setup = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0);
            setup->m_3pccIndicator |= UCE_3PCC_INDICATIOR_AUTO_ANSWER;
            // The word at byte 8 is the action. 1 (offered) is ignored in this state when it comes
            // as plain CSTA information; 2 is the re-offer.
            cstaInfo(e, CSTAINFO_TYPE_ONS, {{8, c.action}});
            std::strcpy(reinterpret_cast<char*>(dynamic_cast<UceCallEvent*>(e)->get_data() + 142),
                        c.atDesk ? "5556001" : "5556002");
            // The answer is -1 both when the record is ignored and when the call goes on to the
            // next target. The marks checked below tell the two apart.
            EXPECT_EQ(CstaDeliveredCstaInfo(e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx, &side) << "the B block is current again";
            EXPECT_EQ(side.m_flags2 & c.flags2Set, c.flags2Set);
            EXPECT_EQ(side.m_flags2 & c.flags2Clear, 0u);
            // An equality of two conditions: the timer has to run when the side was offered again
            // and must not run in the rows that stay in Delivered.
            EXPECT_EQ(timerRunning(), c.next == CSTA_B_OFFERED) << "the offered delay runs";
            if (c.target == CSTA_YRVO_YRVO && (c.flags2 & unreg))
            {
                // Checked for the mobile client with an unregistered desk whatever the outcome:
                // the row that goes on to the cell, the one that offers again and the one with no
                // re-offer all have to set it.
                EXPECT_TRUE(UceRWcontext->checkStatusIndication3(0x800));
            }
            if (c.flags2 & sr)
            {
                // In the rows with static routing the buffered SETUP must lose its auto-answer
                // request, whether the call goes on to the next target or is offered again.
                EXPECT_EQ(setup->m_3pccIndicator & UCE_3PCC_INDICATIOR_AUTO_ANSWER, 0u);
            }
            // The offered delay belongs to this body. Stopped here, it cannot expire while a later
            // row is running.
            CstaStopTimer();
            common.m_aSideActive = 0;
        });
        expectEvents(c.events);
    }
    // Puts back the value that the rest of the program's tests expect; the loop above worked with
    // 4000.
    g_cstaDelayAtONSOfferedState = 2000;
}

namespace
{
// Multi-way call information of a recall's transfer report: its type, the
// second-call type at byte 1008 and the no-DELIVERED flag at byte 1052.
std::unique_ptr<sUceMWCInfo> recallInfo(int32_t type, int32_t secondCall, uint8_t noDelivered)
{
    // The record is created on the heap and zeroed as raw bytes, so fields a caller does not name
    // are 0. Callers write further fields by name or by offset and copy the record into an event
    // before the pointer goes out of scope.
    auto info = std::make_unique<sUceMWCInfo>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_multiWayCallInfoType = type;
    auto* bytes = reinterpret_cast<uint8_t*>(info.get());
    // Written by offset with memcpy, which does not depend on the alignment or type of the place.
    // Other tests use 1008 as the start of the type-specific data, so the second-call type is the
    // first word of that area for this type of information.
    std::memcpy(bytes + 1008, &secondCall, sizeof secondCall);
    bytes[1052] = noDelivered;
    return info;
}

// A call-management information of `indication` wrapping event `wrapped`
// with `size` bytes of `data`, as the current message while `fn` runs.
void asCmsInfo(int32_t indication, int32_t wrapped, const void* data, size_t size, const std::function<void()>& fn)
{
    // The message lives until this helper returns. What runs inside fn must not keep
    // UceCurrentMsg, or a pointer into the message, for later use.
    auto cms = std::make_unique<cUceCmsInfo>();
    cms->m_indication = indication;
    // With wrapped at 0 the message carries no item at all, which is how the cases for a message
    // with nothing encapsulated are made.
    if (wrapped != 0)
    {
        // An event item is the int32 event id followed by the event's data. The eight bytes of the
        // transfer-security case give an item of twelve bytes, and passing a smaller size than the
        // record's gives a truncated item.
        std::vector<uint8_t> item(sizeof(int32_t) + size);
        std::memcpy(item.data(), &wrapped, sizeof wrapped);
        if (size)
            std::memcpy(item.data() + sizeof wrapped, data, size);
        // An EXPECT, so a failure to add the item is reported while the previous message is still
        // put back at the end.
        EXPECT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, item.data(),
                                                      static_cast<uint32_t>(item.size()), cms->m_items));
    }
    // The current message and its length are saved together and restored together, since readers
    // of a message use both. The engine goes on with its own message after fn has run.
    cUceBaseMsg* saved = UceCurrentMsg;
    const uint32_t savedLength = UceCurrentMsglen;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(cms.get());
    UceCurrentMsglen = sizeof *cms;
    fn();
    UceCurrentMsg = saved;
    UceCurrentMsglen = savedLength;
}
}  // namespace

// The recall of a parked call, on both sides, as events 25/26 and wrapped
// in call-management information: it reaches the parking device (DELIVERED
// connected, or hold when the other side is held; Delivered), fails (back
// to the previous state, the park-recall mark cleared) or is ignored.
TEST_F(CstaAlertingStatesTest, ParkRecallInProgress)
{
    // Rows for the state entered after a park recall began. The type and second-call type come
    // from the information, and held3 says which side of the call is held when it arrives.
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t type;
        int32_t secondCall;
        // Becomes byte 1052 of the information. Set to 1 it keeps an otherwise complete recall
        // from being reported, and the side then stays in the recall state as well.
        uint8_t noDelivered;
        // The status bit of a held side. DELIVERED is in hold when the bit belongs to the opposite
        // side; a side that is itself the held one still reports connected, which the two rows
        // about its own side show.
        uint64_t held3;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"A: recall delivered", 0, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 0, 0, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_CONNECTED}}},
        {"A: recall delivered, B held", 0, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 0, kBSideHeld, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_HOLD}}},
        {"A: only its own side held", 0, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 0, kASideHeld, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_CONNECTED}}},
        {"B: recall delivered, A held", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 0, kASideHeld, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_HOLD}}},
        {"B: only its own side held", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 0, kBSideHeld, CSTA_DELIVERED,
         {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_CONNECTED}}},
        {"A: not an ordinary second call", 0, UCE_MWCI_CT_COMPLETE_PRIMARY, 2, 0, 0, -1, {}},
        {"B: no DELIVERED asked", 1, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 1, 0, -1, {}},
        {"A: recall failed", 0, UCE_MWCI_CALL_TRANSFER_FAIL, 0, 0, 0, CSTA_HOLDING, {}},
        {"B: recall failed", 1, UCE_MWCI_CALL_TRANSFER_FAIL, 0, 0, 0, CSTA_HOLDING, {}},
        {"B: other type", 1, UCE_MWCI_CALL_TRANSFER, 1, 0, 0, -1, {}},
    };
    for (const sCase& c : cases)
        for (const bool wrapped : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (wrapped ? " (wrapped)" : ""));
            const auto info = recallInfo(c.type, c.secondCall, c.noDelivered);
            // Shared by both ways of delivery, so a wrapped report is held to the same state,
            // events and marks as the plain one.
            const Body check = [&](UceEvent* e, UceDistributor* d) {
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                // For the plain event the table is entered with the id the event really has. For
                // the wrapped one the table row for call-management information has to unpack the
                // record and reach the same result.
                const int got = fsm.exe(CSTA_PARK_RECALL_IN_PROGRESS, wrapped ? EvUCECmsInfo : e->get_event_id(), e, d);
                EXPECT_EQ(got, c.next);
                // CSTA2_CRS_CALL is set beforehand as a bystander. Comparing the whole word shows
                // that a failed recall removes CSTA2_PARK_RECALL and leaves the other mark, and
                // that a delivered or ignored recall leaves both.
                const uint64_t expected2 = c.type == UCE_MWCI_CALL_TRANSFER_FAIL ? CSTA2_CRS_CALL
                                                                               : CSTA2_CRS_CALL | CSTA2_PARK_RECALL;
                EXPECT_EQ(g_pCstaSvcCtx->m_flags2, expected2) << "only the park-recall mark goes, on a failure";
            };
            const Body prepare = [&](UceEvent*, UceDistributor*) {
                transfer(0, 0, c.held3, CSTA2_PARK_RECALL | CSTA2_CRS_CALL);
                // A failed recall goes back to this state, which is why the rows for a failure
                // expect CSTA_HOLDING. Another value here would change their result.
                g_pCstaSvcCtx->m_previousState = CSTA_HOLDING;
            };
            if (wrapped)
                inSide(c.side, CSTA_PARK_RECALL_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
                    prepare(e, d);
                    // Inside the wrapper the information is named EvUCEMWCInfoA for both sides,
                    // unlike the plain events, where the id depends on the side. The handler thus
                    // has to take it without regard to the half call named.
                    asCmsInfo(CMS_IND_MWCI_INFO, EvUCEMWCInfoA, info.get(), sizeof *info, [&] { check(e, d); });
                });
            else
                asOwner(c.side, CSTA_PARK_RECALL_IN_PROGRESS, c.side == 0 ? 1 : 2,
                        c.side == 0 ? EvUCEMWCInfoA : EvUCEMWCInfoB, prepare, check, [&](UceCallEvent& call) {
                            // The last callback of asOwner() fills the event's own data. The
                            // complete record is copied, so the event does not depend on info
                            // afterwards.
                            std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info);
                        });
            expectEvents(c.events);
        }
    // Call-management information that carries nothing for the recall:
    // another indication, no encapsulated event, a wrapped event that is no
    // multi-way call information, CSTA information (transfer security
    // included): nothing changes.
    const auto complete = recallInfo(UCE_MWCI_CT_COMPLETE_PRIMARY, 1, 0);
    // Transfer-security information reduced to its kind and one further word. It is well-formed
    // for its indication and still must not move a side out of the recall state.
    int32_t security[2] = {12, 0};
    // A message that has to leave the side untouched. Each row differs from an effective one in
    // one respect: the indication, the item, the wrapped event or the amount of data.
    struct sQuiet
    {
        const char* name;
        int32_t indication;
        int32_t wrapped;
        const void* data;
        size_t size;
    } quiet[] = {
        {"other indication", 4, EvUCEMWCInfoA, complete.get(), sizeof *complete},
        {"nothing encapsulated", CMS_IND_MWCI_INFO, 0, nullptr, 0},
        {"not multi-way call information", CMS_IND_MWCI_INFO, EvUCEAnswer, complete.get(), sizeof *complete},
        {"transfer security", CMS_IND_CSTA_INFO, EvUCECstaInfo, security, sizeof security},
        {"CSTA indication, other event", CMS_IND_CSTA_INFO, EvUCEMWCInfoA, complete.get(), sizeof *complete},
        {"CSTA indication, nothing encapsulated", CMS_IND_CSTA_INFO, 0, nullptr, 0},
        {"truncated item", CMS_IND_MWCI_INFO, EvUCEMWCInfoA, complete.get(), 40},
    };
    // These rows call the handler itself, as the table's binding has already been shown by the
    // wrapped cases above.
    for (const sQuiet& q : quiet)
    {
        SCOPED_TRACE(q.name);
        inSide(0, CSTA_PARK_RECALL_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0, 0, CSTA2_PARK_RECALL);
            asCmsInfo(q.indication, q.wrapped, q.data, q.size,
                      [&] { EXPECT_EQ(CstaParkRecallInProgressCMSInfo(e, d), CSTA_NO_STATE_CHANGE); });
            // The mark has to survive as well as the state. A handler that ended the recall for a
            // message it does not understand would show up here.
            EXPECT_EQ(g_pCstaSvcCtx->m_flags2, CSTA2_PARK_RECALL);
        });
        expectEvents({});
    }
    // Release requests reach only the catch-all: nothing is released.
    inSide(1, CSTA_PARK_RECALL_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
        // Only the B side is tried. The release request is answered with no state change, keeps
        // the recall mark and sends nothing.
        transfer(0, 0, 0, CSTA2_PARK_RECALL);
        EXPECT_EQ(CstaBFsm.exe(CSTA_PARK_RECALL_IN_PROGRESS, EvUCEReleaseReqB, e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags2, CSTA2_PARK_RECALL);
    });
    expectEvents({});
}

// TPCC's answer to a recall's retrieve, relayed to D2 in Recalling, as CSTA
// information and wrapped in call-management information: a retrieve that
// could not be raised reports ESTABLISHED, then HELD (cause recall) for the
// other party, and for this one too when it holds (Holding, else Held); a
// raised retrieve or another request kind changes nothing.
TEST_F(CstaAlertingStatesTest, RecallingRetrieveNotRaised)
{
    // The two words that matter in the answer are the request kind at byte 8, where 4 is the
    // retrieve, and the raised flag at byte 12, where 0 means that the retrieve could not be
    // raised.
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t request;
        uint8_t raised;
        // Names the held side, so the holder is the opposite one: kBSideHeld makes A the holding
        // party and leads to two HELD events in hold and CSTA_HOLDING, no held side leads to one
        // HELD in connected and CSTA_HELD.
        uint64_t held3;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"A: not raised, nobody holds", 0, 4, 0, 0, CSTA_HELD,
         {{CSTA_EVENT_ESTABLISHED, 5, CSTA_STATE_CONNECTED}, {CSTA_EVENT_HELD, 82, CSTA_STATE_CONNECTED}}},
        {"A: not raised, A holds", 0, 4, 0, kBSideHeld, CSTA_HOLDING,
         {{CSTA_EVENT_ESTABLISHED, 5, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD}}},
        {"B: not raised, B holds", 1, 4, 0, kASideHeld, CSTA_HOLDING,
         {{CSTA_EVENT_ESTABLISHED, 5, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD}}},
        {"B: raised", 1, 4, 1, 0, -1, {}},
        {"A: not a retrieve", 0, 3, 0, 0, -1, {}},
    };
    for (const sCase& c : cases)
        for (const bool wrapped : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (wrapped ? " (wrapped)" : ""));
            inSide(c.side, CSTA_RECALLING, [&](UceEvent* e, UceDistributor* d) {
                transfer(0, 0, c.held3);
                // A cause that differs from the recall's. ESTABLISHED has to go out with this 5,
                // and the HELD events that follow with 82, so the order in which the handler
                // changes the stored cause is visible in the events.
                g_pCstaSvcCtx->m_currentCstaCause = 5;
                // raised is a byte in the table and is written as a whole int32 here, so its value
                // is 0 or 1 in the complete word.
                cstaInfo(e, CSTAINFO_TYPE_TPCC_RESPONSE, {{8, c.request}, {12, c.raised}});
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                if (!wrapped)
                {
                    EXPECT_EQ(fsm.exe(CSTA_RECALLING, EvUCECstaInfo, e, d), c.next);
                }
                else
                    asCmsInfo(CMS_IND_CSTA_INFO, EvUCECstaInfo, dynamic_cast<UceCallEvent*>(e)->get_data(),
                              sizeof(sCstaInfoData),
                              [&] { EXPECT_EQ(fsm.exe(CSTA_RECALLING, EvUCECmsInfo, e, d), c.next); });
                // The recall's cause stays in the record after the reports. When the answer
                // changed nothing, the 5 set above must still be there.
                EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.next == -1 ? 5 : 82);
            });
            expectEvents(c.events);
        }
    // A wrapped record too short to hold the answer is not read.
    inSide(0, CSTA_RECALLING, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        // Twelve bytes: the type, one unused word and the request kind 4. The raised flag would
        // start at byte 12, just behind the end. Reading it as 0 would take the record for a
        // retrieve that was not raised and send ESTABLISHED and HELD, so the length has to be
        // checked first.
        const int32_t shortRecord[3] = {CSTAINFO_TYPE_TPCC_RESPONSE, 0, 4};
        asCmsInfo(CMS_IND_CSTA_INFO, EvUCECstaInfo, shortRecord, sizeof shortRecord,
                  [&] { EXPECT_EQ(CstaAFsm.exe(CSTA_RECALLING, EvUCECmsInfo, e, d), CSTA_NO_STATE_CHANGE); });
    });
    expectEvents({});
}

// D2 reads the record exactly as D1's handler of TPCC's answer raises it
// for the call-management service: a retrieve TPCC could not raise in the
// first context makes D1 raise the information, and D2 in Recalling reports
// ESTABLISHED and HELD again from it (Holding when it holds too, else Held),
// as the information itself and wrapped in call-management information.
TEST_F(CstaAlertingStatesTest, RecallingRetrieveNotRaisedFromD1sOwnRecord)
{
    // Holds D1's record from the first part to the second. It is a copy because the event that
    // carried it is deleted as soon as it has been looked at.
    std::vector<uint8_t> record;
    inSide(0, CSTA_RECALLING, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        // The event given to the body is reused for the answer: its data are overwritten with the
        // TPCC response before the handler is called.
        auto* event = dynamic_cast<UceCallEvent*>(e);
        ASSERT_NE(event, nullptr);
        sUceTpccResponse answer{};
        answer.m_requestType = UCE_TPCC_ANSWER_RETRIEVE;
        answer.m_success = 0;
        std::memcpy(event->get_data(), &answer, sizeof answer);
        // D1 itself goes to Holding. Its own events are not the subject here and are taken off
        // after the body, while the information it raised for the service is what D2 will read.
        EXPECT_EQ(CstaRecallingTpccResp(e, d), CSTA_HOLDING);
        UceEvent* ev = nullptr;
        // The distributor's events are popped until none is left, and ownership comes with them,
        // so the loop deletes each one. They are not processed by the call any more.
        while (d->event_stack().pop(ev))
        {
            auto* call = dynamic_cast<UceCallEvent*>(ev);
            // The id alone would not do, since CSTA information can be raised for other receivers
            // too. The owner tells which one was meant for the call-management service.
            if (call != nullptr && ev->get_event_id() == EvUCECstaInfo && ev->get_owner_model_id() == CMS::kServiceId)
                record.assign(call->get_data(), call->get_data() + sizeof(sCstaInfoData));
            delete ev;
        }
    });
    takeEvents();  // D1's own reports
    // An ASSERT, because the copies made below take record.size() bytes and an empty record would
    // let the second part run on whatever the event held before.
    ASSERT_EQ(record.size(), sizeof(sCstaInfoData)) << "D1 raised no CSTA information for the service";
    // The service's relay of it, as D2's call receives it.
    auto relay = std::make_unique<cUceCmsInfo>();
    // The context of the first call, made recognisable by one name byte. It is handed to the
    // service's own relay builder, so the message has the layout that the service produces and not
    // one written by the test.
    sCommonContextId first{};
    first.contextName[0] = 0x41;
    ASSERT_TRUE(CMS::buildRelay(*relay, m_ctx, first, "uagate11", 0, EvUCECstaInfo, record.data(), record.size(),
                                nullptr));
    // The rows are run on the B side alone, which is D2. The events repeat those of the hand-made
    // record above; what is added is that the input comes from D1's handler.
    struct sCase
    {
        const char* name;
        uint64_t held3;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"nobody holds", 0, CSTA_HELD,
         {{CSTA_EVENT_ESTABLISHED, 5, CSTA_STATE_CONNECTED}, {CSTA_EVENT_HELD, 82, CSTA_STATE_CONNECTED}}},
        {"D2 holds", kASideHeld, CSTA_HOLDING,
         {{CSTA_EVENT_ESTABLISHED, 5, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_HOLD}}},
    };
    for (const sCase& c : cases)
        for (const bool wrapped : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (wrapped ? " (wrapped)" : ""));
            inSide(1, CSTA_RECALLING, [&](UceEvent* e, UceDistributor* d) {
                transfer(0, 0, c.held3);
                g_pCstaSvcCtx->m_currentCstaCause = 5;
                auto* event = dynamic_cast<UceCallEvent*>(e);
                ASSERT_NE(event, nullptr);
                // The plain variant copies D1's bytes into the event. The copy is made for the
                // relayed variant as well, where the handler has to take its data from the current
                // message instead.
                std::memcpy(event->get_data(), record.data(), record.size());
                if (!wrapped)
                {
                    EXPECT_EQ(CstaBFsm.exe(CSTA_RECALLING, EvUCECstaInfo, e, d), c.next);
                }
                else
                {
                    // The relay message is put in place by hand, with its length, and both are put
                    // back before the body ends. The message itself is built once and used for
                    // both rows.
                    cUceBaseMsg* saved = UceCurrentMsg;
                    const uint32_t savedLength = UceCurrentMsglen;
                    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(relay.get());
                    UceCurrentMsglen = sizeof *relay;
                    EXPECT_EQ(CstaBFsm.exe(CSTA_RECALLING, EvUCECmsInfo, e, d), c.next);
                    UceCurrentMsg = saved;
                    UceCurrentMsglen = savedLength;
                }
                EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 82);
            });
            expectEvents(c.events);
        }
}

namespace
{
// Multi-way call information reaching a side in Delivered from one of the two half calls. The same
// type can have a different effect depending on the side, on the sending half call and on the
// second-call type, so the row names all three.
struct sMwciCase
{
    const char* name;
    int32_t side;
    int32_t eventId;  // 25 from the A half call, 26 from the B half call
    int32_t type;
    int32_t secondCall;
    // Single bytes written over the prepared information, given as offset and value. The row that
    // asks for no DELIVERED sets byte 1052 this way, as the helper is called with 0 for it.
    std::initializer_list<std::pair<size_t, uint8_t>> bytes;
    uint64_t flags;
    uint64_t flags2;
    // Held side in the call's status bits. It changes the connection state of the DELIVERED that
    // ends a transfer-security recall: hold when it is the opposite side that is held, connected
    // otherwise.
    uint64_t held3;
    int next;
    std::vector<sEv> events;
    // Marks that must be set and, below, marks that must be clear afterwards. A row that expects a
    // mark to survive lists it in the first mask, as the transfer-allowed row does with the blind
    // transfer.
    uint64_t flagsSet;
    uint64_t flagsClear;
};
}  // namespace

// Transfers while the far end alerts, both sides (through the state
// tables): a transfer of the ringing call or a blind-transfer request
// moves to WaitTransferResp (processing failures included), transfer
// security's recall or intercept completes with DELIVERED (hold when the
// other side is held), a second leg's address complete reports DELIVERED,
// a throwback DIVERTED to Idle; recalls and intercepts of a second call and
// the kinds a side does not take change nothing.
TEST_F(CstaAlertingStatesTest, DeliveredMultiWayCallInformation)
{
    const uint64_t bt = CSTA_BLIND_TRANSFER_IN_PROGRESS;
    const uint64_t recall = CSTA_CT_SECURITY_RECALL;
    // The same call transfer from the A half call shows how the sides differ. On the A side it
    // waits for the transfer's answer also in a blind transfer or a handover, but marks a ringing
    // transfer in neither. On the B side a blind transfer with second-call type 1 turns into a
    // ringing transfer; with type 2, or during a handover, nothing happens. A recall completes
    // with DELIVERED only under one of the transfer-security marks.
    const sMwciCase cases[] = {
        {"A: transfer of the ringing call", 0, EvUCEMWCInfoA, UCE_MWCI_CALL_TRANSFER, 1, {}, 0, 0, 0,
         CSTA_WAIT_TRANSFER_RESP, {}, CSTA_RING_TRANSFER_IN_PROGRESS, 0},
        {"A: transfer during a blind transfer", 0, EvUCEMWCInfoA, UCE_MWCI_CALL_TRANSFER, 1, {}, bt, 0, 0,
         CSTA_WAIT_TRANSFER_RESP, {}, 0, CSTA_RING_TRANSFER_IN_PROGRESS},
        {"A: transfer during a handover", 0, EvUCEMWCInfoA, UCE_MWCI_CALL_TRANSFER, 1, {}, 0,
         CSTA2_SEAMLESS_HANDOVER, 0, CSTA_WAIT_TRANSFER_RESP, {}, 0, CSTA_RING_TRANSFER_IN_PROGRESS},
        {"A: own side, other kind", 0, EvUCEMWCInfoA, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, {}, recall, 0, 0, -1, {}, 0,
         0},
        {"A: far side's transfer", 0, EvUCEMWCInfoB, UCE_MWCI_CALL_TRANSFER, 1, {}, 0, 0, 0, -1, {}, 0, 0},
        {"A: far side's blind-transfer request", 0, EvUCEMWCInfoB, UCE_MWCI_BLIND_TRANSFER_REQ, 1, {}, 0, 0, 0,
         CSTA_WAIT_TRANSFER_RESP, {}, 0, 0},
        {"A: recall completed", 0, EvUCEMWCInfoB, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, {}, recall, 0, 0, -1,
         {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_CONNECTED}}, 0, 0},
        {"A: recall completed, B held", 0, EvUCEMWCInfoB, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, {},
         CSTA_CT_SECURITY_INTERCEPT, 0, kBSideHeld, -1, {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_HOLD}}, 0, 0},
        {"A: completed without transfer security", 0, EvUCEMWCInfoB, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, {}, 0, 0, 0,
         -1, {}, 0, 0},
        {"A: completed, no DELIVERED asked", 0, EvUCEMWCInfoB, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, {{1052, 1}}, recall,
         0, 0, -1, {}, 0, 0},
        {"A: second call is a recall", 0, EvUCEMWCInfoB, UCE_MWCI_BLIND_TRANSFER_REQ, 3, {}, 0, 0, 0, -1, {}, 0, 0},
        {"B: transfer in a blind transfer", 1, EvUCEMWCInfoA, UCE_MWCI_CALL_TRANSFER, 1, {},
         bt | CSTA_SINGLESTEPTRANSFER, 0, 0, CSTA_WAIT_TRANSFER_RESP, {}, CSTA_RING_TRANSFER_IN_PROGRESS,
         bt | CSTA_SINGLESTEPTRANSFER},
        {"B: transfer, blind transfer of another kind", 1, EvUCEMWCInfoA, UCE_MWCI_CALL_TRANSFER, 2, {}, bt, 0, 0, -1,
         {}, bt, CSTA_RING_TRANSFER_IN_PROGRESS},
        {"B: transfer during a handover", 1, EvUCEMWCInfoA, UCE_MWCI_CALL_TRANSFER, 1, {}, 0, CSTA2_SEAMLESS_HANDOVER,
         0, -1, {}, 0, CSTA_RING_TRANSFER_IN_PROGRESS},
        {"B: second leg alerting", 1, EvUCEMWCInfoA, UCE_MWCI_CT_2ND_LEG_ACM, 1, {{2, 0x08}}, 0, 0, 0, -1,
         {{CSTA_EVENT_DELIVERED, 17, CSTA_STATE_CONNECTED}}, 0, 0},
        {"B: second leg alerting, hunt group of call management", 1, EvUCEMWCInfoA, UCE_MWCI_CT_2ND_LEG_ACM, 1,
         {{2, 0x08}}, CSTA_CMS_ACTIVE | CSTA_MLHG_CALL, 0, 0, -1, {}, 0, 0},
        {"B: second leg alerting after the completion", 1, EvUCEMWCInfoA, UCE_MWCI_CT_2ND_LEG_ACM, 1, {{2, 0x08}},
         CSTA_SECOND_CALL, 0, 0, -1, {}, 0, 0},
        {"B: recall completed, A held", 1, EvUCEMWCInfoA, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, {}, recall, 0, kASideHeld,
         -1, {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_HOLD}}, 0, 0},
        // The send-to-uagate mark is one-shot: the DIVERTED carried it.
        {"B: throwback", 1, EvUCEMWCInfoA, UCE_MWCI_SIPQ_CALLREROUTE_RR, 1, {}, 0, 0, 0, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, 0, CSTA_SEND_TO_UAGATE},
        {"B: intercept second call", 1, EvUCEMWCInfoA, UCE_MWCI_SIPQ_CALLREROUTE_RR, 4, {}, 0, 0, 0, -1, {}, 0,
         CSTA_SEND_TO_UAGATE},
        {"B: far side's transfer request", 1, EvUCEMWCInfoB, UCE_MWCI_CALL_TRANSFER_REQ, 1, {}, 0, 0, 0, -1, {}, 0,
         0},
        {"B: own blind-transfer request", 1, EvUCEMWCInfoB, UCE_MWCI_BLIND_TRANSFER_REQ, 1, {}, 0, 0, 0,
         CSTA_WAIT_TRANSFER_RESP, {}, 0, 0},
        {"B: transfer allowed", 1, EvUCEMWCInfoB, UCE_MWCI_CALL_TRANSFER_ALLOWED, 1, {}, bt, 0, 0, -1, {}, bt, 0},
        {"B: answer notification kept back", 1, EvUCEMWCInfoB, UCE_MWCI_SIP_NOTIFY_EVENT_RESP, 1, {{1012, 1}}, 0, 0,
         0, -1, {}, 0, 0},
        {"B: recall second call from B", 1, EvUCEMWCInfoB, UCE_MWCI_CALL_TRANSFER_ALLOWED, 3, {}, bt, 0, 0, -1, {}, bt,
         0},
    };
    for (const sMwciCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = recallInfo(c.type, c.secondCall, 0);
        for (const auto& [at, value] : c.bytes)
            reinterpret_cast<uint8_t*>(info.get())[at] = value;
        // The owner is the half call the event belongs to and has to fit the event id: 1 with
        // EvUCEMWCInfoA, 2 with EvUCEMWCInfoB.
        const uceModelID_t owner = c.eventId == EvUCEMWCInfoA ? 1 : 2;
        asOwner(
            c.side, CSTA_DELIVERED, owner, c.eventId,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0, c.held3, c.flags2);
                // The opposite block gets the same marks, so that the check below can tell whether
                // the B side's ringing transfer clears the blind-transfer and single-step marks
                // there too.
                svc_data->m_side[1 - c.side].m_flags = c.flags;
            },
            [&](UceEvent* e, UceDistributor* d) {
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                EXPECT_EQ(fsm.exe(CSTA_DELIVERED, c.eventId, e, d), c.next);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsSet, c.flagsSet);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsClear, 0u);
                if (c.type == UCE_MWCI_CALL_TRANSFER && c.side == 1 && c.secondCall == 1 && (c.flags & bt))
                {
                    // For the B side's transfer of a ringing call in a blind transfer. Clearing
                    // the marks in one block alone would leave the A side believing that the blind
                    // transfer is still under way.
                    EXPECT_EQ(svc_data->m_side[0].m_flags & (bt | CSTA_SINGLESTEPTRANSFER), 0u) << "in both blocks";
                }
                if (c.type == UCE_MWCI_CALL_TRANSFER_ALLOWED)
                {
                    // Second-call type 1 sets the mark and type 3 must not. Both rows send nothing
                    // and keep the state, so this mark is the sole difference the handler makes
                    // between them.
                    EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_BT_NOT_EARLYANSWER) != 0, c.secondCall == 1);
                }
                // Undoes the marks placed in the opposite block by the row's preparation; the
                // helper's next call would set up the current side.
                svc_data->m_side[1 - c.side].m_flags = 0;
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        expectEvents(c.events);
    }
}

// A single-step transfer's second leg alerting gives the side the second
// leg's context as partner, once; the answer-call wait-release state takes
// the same information.
TEST_F(CstaAlertingStatesTest, DeliveredSecondLegPartnerAndWaitRelease)
{
    // The two flag sets differ in CSTA_SECOND_CALL. With it the transfer has already been joined
    // and the partner must not be replaced by the second leg again.
    for (const uint64_t flags : {CSTA_SINGLESTEPTRANSFER, CSTA_SINGLESTEPTRANSFER | CSTA_SECOND_CALL})
    {
        const auto info = recallInfo(UCE_MWCI_CT_2ND_LEG_ACM, 1, 0);
        asOwner(
            1, CSTA_DELIVERED, 1, EvUCEMWCInfoA,
            [&](UceEvent*, UceDistributor*) {
                transfer(flags, 0);
                // An empty partner context, so that equality with the message's source afterwards
                // means that this handler stored it.
                g_pCstaSvcCtx->m_partnerContext = {};
            },
            [&](UceEvent* e, UceDistributor* d) {
                // The comparison below goes through this pointer, so the body is left when no
                // message is current. The context compared is the one of the message the engine is
                // processing.
                ASSERT_NE(UceCurrentMsg, nullptr);
                EXPECT_EQ(CstaBDeliveredMWCInfoA(e, d), CSTA_NO_STATE_CHANGE);
                const bool updated = std::memcmp(&g_pCstaSvcCtx->m_partnerContext, &UceCurrentMsg->m_sourceContext,
                                                 sizeof(sCommonContextId)) == 0;
                // Expected exactly when CSTA_SECOND_CALL was not set: the first run stores the
                // source context, the second leaves the empty one in place.
                EXPECT_EQ(updated, !(flags & CSTA_SECOND_CALL));
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        expectEvents({});
    }
    // The same request in the state in which an answer-call waits for the release of the other
    // call. It has to lead to CSTA_WAIT_TRANSFER_RESP there as it does in Delivered.
    const auto request = recallInfo(UCE_MWCI_BLIND_TRANSFER_REQ, 1, 0);
    asOwner(
        1, CSTA_B_ANS_CALL_WAIT_RELEASE, 2, EvUCEMWCInfoB, [&](UceEvent*, UceDistributor*) { transfer(0, 0); },
        [&](UceEvent* e, UceDistributor* d) {
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_ANS_CALL_WAIT_RELEASE, EvUCEMWCInfoB, e, d), CSTA_WAIT_TRANSFER_RESP);
        },
        [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(request.get()), sizeof *request); });
    expectEvents({});
}

// A keyset line alerts or is released, reported by the far end to the A
// side or by the B side's own leg: DELIVERED (cause 59; ALERTING for the B
// side's own line) or CONNECTIONCLEARED (cause 3; NULL for the B side's
// own); the stored cause and the B party's key id are as before afterwards;
// other INFORMATION is ignored. The B side's keyset INFORMATION shows the B
// party with the display the A side is shown (the B side's), never the
// caller's identity.
TEST_F(CstaAlertingStatesTest, DeliveredKeysetLines)
{
    // infoType 1 is keyset information; 2 stands for another kind and is ignored even with an
    // event number that would otherwise report. Of the keyset events 8 is the alerting line and 7
    // the release.
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t infoType;
        int32_t keysetEvent;
        std::vector<sEv> events;
    } cases[] = {
        {"A: alerting", 0, 1, 8, {{CSTA_EVENT_DELIVERED, 59, CSTA_STATE_CONNECTED}}},
        {"A: release", 0, 1, 7, {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED}}},
        {"A: other keyset event", 0, 1, 3, {}},
        {"A: not keyset information", 0, 2, 8, {}},
        {"B: its own line alerting", 1, 1, 8, {{CSTA_EVENT_DELIVERED, 59, CSTA_STATE_ALERTING}}},
        {"B: its own line released", 1, 1, 7, {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"B: other keyset event", 1, 1, 3, {}},
        {"B: not keyset information", 1, 2, 8, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            // The events go out with 59 or 3, so the handler changes the cause for the report.
            // This 6 has to be back afterwards, since later reports of the call would otherwise
            // carry the line's cause.
            g_pCstaSvcCtx->m_currentCstaCause = 6;
            // The event under way is recorded as the handlers find it in a running call; it is the
            // same id the table is entered with below.
            g_pCstaSvcCtx->m_currentEvent = EvUCEInformationB;
            std::memset(g_pCstaSvcCtx->m_keyId, 0, sizeof g_pCstaSvcCtx->m_keyId);
            // The B party starts without a display. The number found after the B side's
            // information must then have been worked out during the handling.
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].m_display.init();
            ASSERT_NO_FATAL_FAILURE(showSidesApart());
            // The message is filled by offset: the kind of information at 116, the keyset event at
            // 124 and the line's number from 152, its eight bytes including the terminating zero.
            auto information = std::make_unique<cUceInformation>();
            information->m_messageId = UCE_MSGTYPE_INFORMATION;
            auto* bytes = reinterpret_cast<uint8_t*>(information.get());
            std::memcpy(bytes + 116, &c.infoType, sizeof c.infoType);
            std::memcpy(bytes + 124, &c.keysetEvent, sizeof c.keysetEvent);
            std::memcpy(bytes + 152, "5558001", 8);
            // The message is exchanged for the duration of the handler and put back right after
            // it, before the checks. Its pointer becomes invalid when the unique_ptr leaves the
            // body.
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(information.get());
            const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            EXPECT_EQ(fsm.exe(CSTA_DELIVERED, EvUCEInformationB, e, d), CSTA_NO_STATE_CHANGE);
            UceCurrentMsg = saved;
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 6);
            // The line's number served as the B party's key id while the event was built. It must
            // be empty again, as m_keyId was emptied above.
            EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].uKeyOrUID.primeDn[0], '\0');
            // Both marks describe one event about one line. Left set, they would be added to the
            // next event of the call.
            EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & (CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE | CSTA2_BRIDGE_APPEARANCE_CLEARED),
                      0u);
            if (c.side == 1 && c.infoType == 1)
            {
                // The B side's number is expected, which differs from the caller's thanks to
                // showSidesApart(). The check covers the B side's keyset rows, also the one whose
                // keyset event is not reported.
                EXPECT_EQ(shownNumber(CSTA_B_PARTY), kSideShown[1]);
            }
            clearSideDisplays();
        });
        expectEvents(c.events);
    }
}

namespace
{
// A call-management information with items (kind, bytes) as the current
// message while `fn` runs.
void asCmsItems(int32_t indication, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items,
                const std::function<void()>& fn, int32_t activeSide = 0)
{
    // Like asCmsInfo(), but with several items and with the message id and active side filled in.
    // The items are added in the order given, and the message disappears when the helper returns.
    auto cms = std::make_unique<cUceCmsInfo>();
    cms->m_messageId = UCE_MSGTYPE_CMS_INFO;
    cms->m_indication = indication;
    // Tells a call-hold report which side held or retrieved. Callers that do not deal with holds
    // leave it at 0.
    cms->activeSide = activeSide;
    // The item's kind says how its bytes are to be read: an event with its id in front, a complete
    // message, or the partner's synchronisation data.
    for (const auto& [kind, bytes] : items)
        EXPECT_TRUE(encapUtility::addEncapsulatedItem(kind, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                      cms->m_items));
    // Message and length are exchanged as a pair and restored as a pair. Code running in fn may
    // change the message through UceCurrentMsg, which some tests use to fill contexts that this
    // helper does not know.
    cUceBaseMsg* saved = UceCurrentMsg;
    const uint32_t savedLength = UceCurrentMsglen;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(cms.get());
    UceCurrentMsglen = sizeof *cms;
    fn();
    UceCurrentMsg = saved;
    UceCurrentMsglen = savedLength;
}

// An event item: the event id, then a CSTA information record of `kind`
// with int32 words at offsets.
std::vector<uint8_t> cstaInfoItem(int32_t kind, std::initializer_list<std::pair<size_t, int32_t>> words,
                                  int32_t eventId = EvUCECstaInfo)
{
    // The item has full length, with zeros where nothing is written. A handler that checks the
    // size therefore accepts it, and a word a row does not mention reads as 0.
    std::vector<uint8_t> item(sizeof(int32_t) + sizeof(sCstaInfoData), 0);
    std::memcpy(item.data(), &eventId, sizeof eventId);
    std::memcpy(item.data() + sizeof eventId, &kind, sizeof kind);
    // Offsets count from the start of the record, not of the item. The word {8, 1} lands at byte
    // 12 of the item, behind the four bytes of the event id.
    for (const auto& [at, value] : words)
        std::memcpy(item.data() + sizeof eventId + at, &value, sizeof value);
    return item;
}

// The partner's data as call management encloses them: a selected number and the type of the
// associated device, the rest zero. The bytes are copied into the vector, so the structure itself
// may go.
std::vector<uint8_t> syncItem(const char* dn, int32_t associatedType)
{
    auto sync = std::make_unique<sSynchronizationData>();
    std::memset(static_cast<void*>(sync.get()), 0, sizeof *sync);
    sync->selectedDn.setDn(dn);
    sync->associatedDevice.m_type = associatedType;
    // Returned by value as raw bytes, the form that addEncapsulatedItem() takes. Nothing refers to
    // sync after this line.
    const auto* bytes = reinterpret_cast<const uint8_t*>(sync.get());
    return std::vector<uint8_t>(bytes, bytes + sizeof *sync);
}

// A complete INFORMATION message as an item. featureType 1 makes it keyset information, and
// keysetEvent is 8 for an alerting line and 7 for a released one, as in the plain INFORMATION
// above.
std::vector<uint8_t> keysetItem(int32_t featureType, int32_t keysetEvent, const char* line)
{
    auto information = std::make_unique<cUceInformation>();
    information->m_featureType = featureType;
    sUceInfoKeyset keyset{};
    keyset.m_kiEvent = keysetEvent;
    keyset.m_primeDn.setDn(line);
    // The keyset data are copied as bytes into the message's general data area, because which
    // structure lies there depends on the feature type.
    std::memcpy(static_cast<void*>(&information->m_data), &keyset, sizeof keyset);
    const auto* bytes = reinterpret_cast<const uint8_t*>(information.get());
    // The item ends behind the keyset data. The length is the place of the data area plus the size
    // of what was put there, not the size of the whole message class.
    return std::vector<uint8_t>(bytes, bytes + offsetof(cUceInformation, m_data) + sizeof keyset);
}

// One call-management message for a side in Delivered. The items are complete byte images, made by
// the helpers above, so a row can also combine an indication with an item that does not belong to
// it.
struct sCmsCase
{
    const char* name;
    int32_t side;
    int32_t indication;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
    uint64_t flags;
    int next;
    std::vector<sEv> events;
    // Marks that have to be set afterwards. Rows for relayed CSTA information mostly list
    // CSTA_CMS_ACTIVE, which is set even for a tie action the side does not know.
    uint64_t flagsSet;
    int32_t causeAfter;  // -1: not checked
};
}  // namespace

// Call-management information in Delivered, both sides (through the state
// tables): what each kind reports, the marks it leaves and the stored cause
// afterwards; content the state does not take changes nothing.
TEST_F(CstaAlertingStatesTest, DeliveredCallManagementInformation)
{
    const uint32_t ev = UCE_CMS_ITEM_EVENT;
    const uint32_t msg = UCE_CMS_ITEM_MESSAGE;
    const uint32_t sync = UCE_CMS_ITEM_SYNC_DATA;
    // Multi-way call information wrapped as event `id`.
    const auto wrappedMwci = [](int32_t id, int32_t type) {
        auto info = recallInfo(type, 1, 0);
        std::vector<uint8_t> item(sizeof(int32_t) + sizeof *info);
        std::memcpy(item.data(), &id, sizeof id);
        std::memcpy(item.data() + sizeof id, static_cast<const void*>(info.get()), sizeof *info);
        return item;
    };
    const auto blindRequest = wrappedMwci(EvUCEMWCInfoB, UCE_MWCI_BLIND_TRANSFER_REQ);
    const auto throwback = wrappedMwci(EvUCEMWCInfoA, UCE_MWCI_SIPQ_CALLREROUTE_RR);
    // With a transfer under way and the other side transferring, the side is D2.
    const uint64_t d2 = CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    // Multi-way call information is taken when the side is D2. The throwback ends the B side with
    // DIVERTED 17 and Idle while the transfer mark is set, and the same item without the mark
    // changes nothing. Relayed CSTA information reports the partner's party in state connected:
    // do-not-disturb gives FAILED 50, the tie throwback DIVERTED 67 to the partner or 17 to the
    // hunt group.
    const sCmsCase cases[] = {
        {"A: D2's far side asks for a blind transfer", 0, CMS_IND_MWCI_INFO, {{ev, blindRequest}}, d2,
         CSTA_WAIT_TRANSFER_RESP, {}, 0, -1},
        {"B: D2's throwback", 1, CMS_IND_MWCI_INFO, {{ev, throwback}}, d2, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, d2, -1},
        {"B: not D2", 1, CMS_IND_MWCI_INFO, {{ev, throwback}}, 0, -1, {}, 0, -1},
        {"B: no event", 1, CMS_IND_MWCI_INFO, {}, d2, -1, {}, d2, -1},
        {"B: not multi-way call information", 1, CMS_IND_MWCI_INFO, {{ev, cstaInfoItem(CSTAINFO_TYPE_DND, {})}}, d2,
         -1, {}, d2, 7},
        {"B: one-number offer", 1, CMS_IND_CSTA_INFO, {{ev, cstaInfoItem(CSTAINFO_TYPE_ONS, {{8, 1}})}}, 0, -1,
         {{CSTA_EVENT_OFFERED, 7, CSTA_STATE_CONNECTED}}, 0, 7},
        {"B: one-number re-offer", 1, CMS_IND_CSTA_INFO, {{ev, cstaInfoItem(CSTAINFO_TYPE_ONS, {{8, 2}})}}, 0, -1, {},
         0, -1},
        {"A: simultaneous ringing answered", 0, CMS_IND_CSTA_INFO,
         {{ev, cstaInfoItem(CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED, {})}, {sync, syncItem("5557100", 0)}}, 0, -1,
         {{CSTA_EVENT_DIVERTED, 65, CSTA_STATE_CONNECTED}}, CSTA_CMS_ACTIVE, 65},
        {"A: tie call thrown back to the partner", 0, CMS_IND_CSTA_INFO,
         {{ev, cstaInfoItem(CSTAINFO_TYPE_TIE, {{8, 1}})}, {sync, syncItem("5557100", 1)}}, 0, -1,
         {{CSTA_EVENT_DIVERTED, 67, CSTA_STATE_CONNECTED}}, CSTA_CMS_ACTIVE, 67},
        {"B: tie call thrown back to the hunt group", 1, CMS_IND_CSTA_INFO,
         {{ev, cstaInfoItem(CSTAINFO_TYPE_TIE, {{8, 2}})}}, CSTA_DEFLECT, -1,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_CONNECTED}}, CSTA_CMS_ACTIVE, 17},
        {"B: tie, other action", 1, CMS_IND_CSTA_INFO, {{ev, cstaInfoItem(CSTAINFO_TYPE_TIE, {{8, 3}})}}, 0, -1, {},
         CSTA_CMS_ACTIVE, -1},
        {"B: do-not-disturb", 1, CMS_IND_CSTA_INFO, {{ev, cstaInfoItem(CSTAINFO_TYPE_DND, {})}}, 0, -1,
         {{CSTA_EVENT_FAILED, 50, CSTA_STATE_CONNECTED}}, CSTA_CMS_ACTIVE | CSTA_FAILED_EVENT_SENT, 50},
        {"A: key line released", 0, CMS_IND_CSTA_INFO, {{ev, cstaInfoItem(CSTAINFO_TYPE_CC_IN_DELIVERED, {})}}, 0,
         -1, {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED}}, 0, 3},
        {"B: kind above 29", 1, CMS_IND_CSTA_INFO, {{ev, cstaInfoItem(30, {})}}, 0, -1, {}, 0, 7},
        {"B: not CSTA information", 1, CMS_IND_CSTA_INFO, {{ev, cstaInfoItem(CSTAINFO_TYPE_DND, {}, EvUCEAnswer)}},
         0, -1, {}, 0, 7},
        {"A: keyset line alerting", 0, CMS_IND_UCE_INFORMATION, {{msg, keysetItem(1, 8, "5558001")}}, 0, -1,
         {{CSTA_EVENT_DELIVERED, 59, CSTA_STATE_CONNECTED}}, 0, 7},
        {"B: keyset line released", 1, CMS_IND_UCE_INFORMATION, {{msg, keysetItem(1, 7, "5558001")}}, 0, -1,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED}}, 0, 7},
        {"A: other INFORMATION", 0, CMS_IND_UCE_INFORMATION, {{msg, keysetItem(2, 8, "5558001")}}, 0, -1, {}, 0, 7},
        {"A: no INFORMATION", 0, CMS_IND_UCE_INFORMATION, {}, 0, -1, {}, 0, 7},
        {"B: progress of the other leg", 1, CMS_IND_PROGRESSB, {}, 0, -1, {}, 0, 7},
        {"B: other indication", 1, 9, {{ev, cstaInfoItem(CSTAINFO_TYPE_DND, {})}}, 0, -1, {}, 0, 7},
    };
    for (const sCmsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Distributed as event 37 of a half call, as the engine does.
        asOwner(c.side, CSTA_DELIVERED, c.side == 0 ? 1 : 2, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {}, [&](UceEvent* e, UceDistributor* d) {
            // The opposite side is made the transferring one in all rows. Whether the side counts
            // as D2 then depends on the row's transfer mark alone.
            transfer(c.flags, 1 - c.side);
            // A cause that the reports either use or replace. The one-number offer goes out with
            // this 7 and keeps it, a simultaneous-ringing answer leaves 65, and the keyset rows
            // send 59 or 3 and have the 7 back afterwards.
            g_pCstaSvcCtx->m_currentCstaCause = 7;
            // Emptied so that the partner's key id has a known value to return to after a line has
            // been reported.
            std::memset(g_pCstaSvcCtx->m_keyId, 0, sizeof g_pCstaSvcCtx->m_keyId);
            const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            asCmsItems(c.indication, c.items, [&] { EXPECT_EQ(fsm.exe(CSTA_DELIVERED, EvUCECmsInfo, e, d), c.next); });
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsSet, c.flagsSet);
            if (c.causeAfter >= 0)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.causeAfter);
            }
            // For the A side the partner is the B party and the other way round. A relayed line
            // release puts the line's key id into this role, so this is the role that has to be
            // restored.
            const int32_t partner = c.side == 0 ? CSTA_B_PARTY : CSTA_A_PARTY;
            EXPECT_EQ(g_pCstaSvcCtx->m_device[partner].uKeyOrUID.primeDn[0], '\0') << "the partner's key id is back";
        });
        expectEvents(c.events);
    }
}

// A key line of the partner's keyset released, wrapped in call-management
// information: the CONNECTIONCLEARED names the line by its key id, and the
// partner keeps the display it had (no display is worked out again for the
// line or afterwards).
TEST_F(CstaAlertingStatesTest, DeliveredKeyLineReleaseKeepsThePartnersDisplay)
{
    // Taken out of the body, so that the comparison can follow after the event has been checked.
    std::string shown;
    asOwner(0, CSTA_DELIVERED, 1, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {}, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 1);
        std::memset(g_pCstaSvcCtx->m_keyId, 0, sizeof g_pCstaSvcCtx->m_keyId);
        // A display with the number marked present. The release handler must neither replace it
        // for the event nor afterwards.
        sCisDisplayInfo kept{};
        kept.m_numberPresent = 1;
        kept.m_numInfo.m_number.setDn("5550000");
        g_pCstaSvcCtx->m_device[CSTA_B_PARTY].m_display = kept;
        // The partner's leg shows another number: a display worked out
        // again would take it.
        sUceDisplayInfo leg;
        leg.init();
        leg.m_number.m_numInfo.m_number.setDn("5551234");
        UceRWcontext->setInternalDisplay(leg, 1);
        std::vector<uint8_t> item = cstaInfoItem(CSTAINFO_TYPE_CC_IN_DELIVERED, {});
        // The key id lies at byte 39 of the record, as in the plain release, and four bytes
        // further on in the item because of the event id.
        std::memcpy(item.data() + sizeof(int32_t) + 39, "5558001", 8);
        asCmsItems(CMS_IND_CSTA_INFO, {{UCE_CMS_ITEM_EVENT, item}},
                   [&] { EXPECT_EQ(CstaAFsm.exe(CSTA_DELIVERED, EvUCECmsInfo, e, d), -1); });
        // Read before the leg's display is reset. 5550000 means that the kept display survived;
        // 5551234 would mean that it had been worked out again from the leg.
        shown = g_pCstaSvcCtx->m_device[CSTA_B_PARTY].m_display.m_numInfo.m_number.getDn();
        // The call's display for the partner's leg is emptied again, as it belongs to the call and
        // not to this record.
        UceRWcontext->setInternalDisplay(sUceDisplayInfo{}, 1);
    });
    expectEvents({{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED}});
    EXPECT_EQ(shown, "5550000");
}

// The partner's party data of a call-management information names a party
// by its internal display, else by its external one: a party known only by
// its external display (a network party) is shown under it as the new
// destination of a simultaneous ring, a tie throwback and a hunt, and as the
// hunt group's pilot.
TEST_F(CstaAlertingStatesTest, APartnerKnownByItsExternalDisplayIsShownUnderIt)
{
    // The same digits as the selected number but in a longer form, so the check tells the external
    // display from a display made out of 5557100.
    constexpr const char* kShown = "+15557100";
    auto sync = std::make_unique<sSynchronizationData>();
    std::memset(static_cast<void*>(sync.get()), 0, sizeof *sync);
    sync->selectedDn.setDn("5557100");
    // The internal display is initialised and left without a number. That absence is the condition
    // under which the external one has to be used.
    sync->internalDisplay.init();
    sync->externalDisplay.init();
    sync->externalDisplay.m_number.m_numInfo.m_number.setDn(kShown);
    std::strcpy(sync->externalDisplay.m_name.m_name, "Agent");
    // Initialised over the zero bytes, so the partner's associated device is in its empty form and
    // does not count as a particular kind of device.
    sync->associatedDevice.init();
    const auto* bytes = reinterpret_cast<const uint8_t*>(sync.get());
    const std::vector<uint8_t> party(bytes, bytes + sizeof *sync);
    // A hunt to a member, with the pilot.
    std::vector<uint8_t> hunt = cstaInfoItem(CSTAINFO_TYPE_MLHG, {{8 + 216, MLHG_ACTION_HUNT}});
    // The pilot's number starts at byte 8 of the record and the member's 20 bytes later. The
    // additional 4 is the event id. Both differ from the partner's number, so the checks can tell
    // which of them went where.
    std::memcpy(hunt.data() + 4 + 8, "5552777", 8);
    std::memcpy(hunt.data() + 4 + 8 + 20, "5552778", 8);
    struct sCase
    {
        const char* name;
        std::vector<uint8_t> information;
        std::vector<sEv> events;
        // Set for the hunt, the one row whose information has a pilot. The routing device must
        // then keep the pilot's own number while it shows the partner's display.
        bool pilotShown;
    };
    const sCase cases[] = {
        {"simultaneous ringing answered", cstaInfoItem(CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED, {}),
         {{CSTA_EVENT_DIVERTED, 65, CSTA_STATE_CONNECTED}}, false},
        {"tie call thrown back to the partner", cstaInfoItem(CSTAINFO_TYPE_TIE, {{8, 1}}),
         {{CSTA_EVENT_DIVERTED, 67, CSTA_STATE_CONNECTED}}, false},
        {"hunted to a member", hunt,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}}, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(0, CSTA_DELIVERED, 1, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {}, [&](UceEvent* e, UceDistributor* d) {
            // The B side is the transferring one, but no transfer mark is set; the rows concern
            // the new party and not a transfer.
            transfer(0, 1);
            asCmsItems(CMS_IND_CSTA_INFO, {{UCE_CMS_ITEM_EVENT, c.information}, {UCE_CMS_ITEM_SYNC_DATA, party}},
                       [&] { CstaAFsm.exe(CSTA_DELIVERED, EvUCECmsInfo, e, d); });
            // The new destination's name and number both have to come from the external display.
            // Taking the number alone would leave the name of another party next to it.
            const sCstaDeviceInfo& destination = g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION];
            EXPECT_EQ(std::string(destination.m_display.m_numInfo.m_number.getDn()), kShown);
            EXPECT_EQ(std::string(destination.m_display.m_nameInfo.m_name), "Agent");
            if (c.pilotShown)
            {
                const sCstaDeviceInfo& pilot = g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEVICE];
                // The device number is the pilot's 5552777 and the display is the partner's. The
                // pair shows that the display is filled in without overwriting the number by which
                // the group is known.
                EXPECT_EQ(std::string(pilot.deviceID.getDn()), "5552777");
                EXPECT_EQ(std::string(pilot.m_display.m_numInfo.m_number.getDn()), kShown);
            }
        });
        expectEvents(c.events);
    }
}

// The one-number offer relayed by call management is not reported while
// the desk forwards to its one-number device.
TEST_F(CstaAlertingStatesTest, DeliveredOneNumberOfferWhileForwardingToTheOnd)
{
    // Service data of the desk in the seeding format, fields separated by bars: the one-number
    // device, its status, its type and then the forwarding switch, which the loop adds as 1 or 0.
    const std::string data = "5556101|" + std::to_string(SDAL::SDAL_ONS_STATUS_ACTIVE) + "|" +
                             std::to_string(SDAL::SDAL_ONS_TYPE_INBOUND_OUTBOUND) + "|";
    for (const bool forwarding : {true, false})
    {
        // The data are seeded anew for each run under the same number, so the second run replaces
        // the switch of the first.
        ASSERT_EQ(SDAL::sdalSeedServiceData("5556100", SDAL::SDAL_SVC_ONS_DESK_DEVICE,
                                            (data + (forwarding ? "1" : "0")).c_str()),
                  SDAL::SDAL_OK);
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            // The desk whose service data are read. Without this number the handler would look up
            // the record's default party, for which no forwarding has been seeded.
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("5556100");
            // The offer that reports OFFERED in the table above. With forwarding on, the same
            // message has to return no state change without an event.
            asCmsItems(CMS_IND_CSTA_INFO, {{UCE_CMS_ITEM_EVENT, cstaInfoItem(CSTAINFO_TYPE_ONS, {{8, 1}})}},
                       [&] { EXPECT_EQ(CstaDeliveredCmsInfo(e, d), CSTA_NO_STATE_CHANGE); });
        });
        expectEvents(forwarding ? std::vector<sEv>{} : std::vector<sEv>{{CSTA_EVENT_OFFERED, 0, CSTA_STATE_CONNECTED}});
    }
}

// The call-routing-service and one-number information of call management
// for a call under way: CRS marks; a re-offer reports FAILED with the
// service's cause (and DIVERTED for a re-offer to the OND) before OFFERED,
// whose cause is 25 and then cleared; a running handover reports no OFFERED.
TEST_F(CstaAlertingStatesTest, CallManagementRoutingAndOneNumberInformation)
{
    inSide(0, CSTA_DELIVERED, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        // The handle gives an event that is not part of the engine's queue. It is used as a mere
        // carrier of the record for handlers that take the event itself.
        UceEventHandle<UceCallEvent> info;
        ASSERT_TRUE(info.get());
        std::memset(info->get_data(), 0, sizeof(sCstaInfoData));
        const int32_t kind = CSTAINFO_TYPE_CRS;
        std::memcpy(info->get_data(), &kind, sizeof kind);
        // The order of the actions matters: 2 sets the mark, 9 is unknown and has to leave it set,
        // 5 clears it. With 9 in front, the mark would not be there to keep.
        for (const auto& [action, marked] : {std::pair{2, true}, {9, true}, {5, false}})
        {
            std::memcpy(info->get_data() + 136, &action, sizeof action);
            CstaCMSInfoForCRS(info.get());
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_CRS_CALL) != 0, marked) << action;
        }
        // Set by the routing information itself: the body began with no flags.
        EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_CMS_ACTIVE, 0u);
    });
    expectEvents({});
    struct sCase
    {
        const char* name;
        int32_t action;
        // The one-number device in the record. An empty string leaves the re-offer without a
        // DIVERTED; 5559100 adds one with cause 25 between FAILED and OFFERED.
        const char* ond;
        uint64_t flags;
        uint64_t flags2;
        std::vector<sEv> events;
        // Shows where the cause is cleared. A completed re-offer ends with 0, a re-offer whose
        // OFFERED is held back by a handover ends with 25, and an offer leaves the 7 it started
        // with.
        int32_t causeAfter;
    } cases[] = {
        {"offered", 1, "", 0, 0, {{CSTA_EVENT_OFFERED, 7, CSTA_STATE_CONNECTED}}, 7},
        {"re-offered", 2, "", 0, 0, {{CSTA_EVENT_FAILED, 15, CSTA_STATE_CONNECTED}, {CSTA_EVENT_OFFERED, 25, CSTA_STATE_CONNECTED}}, 0},
        {"re-offered to the OND", 2, "5559100", 0, 0,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_DIVERTED, 25, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_OFFERED, 25, CSTA_STATE_CONNECTED}},
         0},
        {"re-offered during a handover to the OND", 2, "", 0, CSTA2_HANDOVER_TO_OND,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_CONNECTED}}, 25},
        {"offered during a handover to the service", 1, "", CSTA_HANDOVER_TO_ONS, 0, {}, 7},
        {"unknown action", 4, "", 0, 0, {}, 7},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_DELIVERED, [&](UceEvent*, UceDistributor*) {
            transfer(c.flags, 0, 0, c.flags2);
            g_pCstaSvcCtx->m_currentCstaCause = 7;
            UceEventHandle<UceCallEvent> info;
            ASSERT_TRUE(info.get());
            std::memset(info->get_data(), 0, sizeof(sCstaInfoData));
            // The record type at 0, the action at 8 and the service's cause at 160. The 15 comes
            // back as the cause of FAILED, while the offer does not use it.
            const int32_t words[][2] = {{0, CSTAINFO_TYPE_ONS}, {8, c.action}, {160, 15}};
            for (const auto& w : words)
                std::memcpy(info->get_data() + w[0], &w[1], sizeof w[1]);
            // The device's number is written two bytes behind offset 12, with its terminating
            // zero, so an empty string is written as an empty string and not left to chance.
            std::memcpy(info->get_data() + 12 + 2, c.ond, std::strlen(c.ond) + 1);
            EXPECT_EQ(CstaCMSInfoForONS(info.get()), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.causeAfter);
            if (c.ond[0] != '\0')
            {
                // The number went into the new destination's own address. A leftover one-number
                // device there would make the DIVERTED name two devices for one party.
                EXPECT_TRUE(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].OND.isNull())
                    << "the new destination is the party without its OND";
            }
        });
        expectEvents(c.events);
    }
}

namespace
{
// The conference whose record exists. Rows that use 99 instead describe a conference without a
// record.
constexpr uint32_t kAlertingConference = 43;

// Writes the conference record that the accepting rows read back. The function returns void
// because ASSERT_EQ can be used in such functions only.
void seedAlertingConference()
{
    SSAL::sConfData entry;
    entry.m_confId = kAlertingConference;
    // A recognisable first byte of the conference's context. The accepting rows look for it in the
    // reported call id, which shows that the id was taken from this record.
    entry.m_confContext.m_name[0] = 0x7D;
    entry.m_confContext.m_type = 55;
    std::strcpy(entry.m_confDn, "5001");
    entry.m_confStatus = 1;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(entry), SSAL::SSAL_OK);
}

// Multi-way call information for a side in one of the connected states. Besides state and events a
// row says whether a pending request is answered, which the Delivered tables did not need.
struct sConnCase
{
    const char* name;
    int32_t state;  // CSTA_ESTABLISHED, CSTA_HELD or CSTA_HOLDING
    int32_t side;
    // True when the information comes from the side's own half call. The handlers for the own and
    // the other half call take different types, so the same type may appear in two rows with
    // different results.
    bool mySide;
    int32_t type;
    // Offsets count from byte 1008, the start of the type-specific data: {112, 4} is written at
    // byte 1120. The elements live with the table, as this list refers to them and holds no copy.
    std::initializer_list<std::pair<size_t, int32_t>> spe;  // words of the type-specific data
    uint64_t flags;
    uint64_t flags2;
    // Written both into the information and into the side's record, so the handler finds the same
    // conference whichever it reads.
    int32_t conferenceId;
    int next;
    std::vector<sEv> events;
    const char* answer;  // nullptr: none; "": positive; else the refusal
    int32_t answerCause;  // cause of a positive answer, category of a refusal
    uint64_t flagsSet, flagsClear, flags2Set, flags2Clear;
};
}  // namespace

// Multi-way call information in Established, Held and Holding, both sides, through
// the state tables: transfer requests move to WaitTransferResp (not during
// a handover), conference answers answer the pending request (a missing
// conference record refused "generic"), intrusion from the network and its
// end report CALLINFORMATION, a hook flash's answer answers the request
// with DIGITSGENERATED, a parked call's recall moves a held side to the
// park-recall state; what a state does not take changes nothing.
TEST_F(CstaAlertingStatesTest, ConnectedMultiWayCallInformation)
{
    // Has to come before the loop, because the rows with kAlertingConference depend on a readable
    // record.
    seedAlertingConference();
    const int32_t E = CSTA_ESTABLISHED, H = CSTA_HELD, O = CSTA_HOLDING;
    const uint64_t lcs = CSTA_CONFERENCE_REQUESTED;
    const uint64_t sh = CSTA2_SEAMLESS_HANDOVER;
    // A conference denial shows how a reason becomes an answer: {112, 4} refuses the request with
    // conferenceMemberLimitExceeded in category 3, {112, 1} with privilegeViolationSpecifiedDevice
    // in category 0, and the requested mark goes in both. Without a pending conference nothing is
    // answered. Held and Holding take fewer types than Established: secure media, intrusion and,
    // in Holding, the denial leave the request and the marks alone.
    const sConnCase cases[] = {
        {"E/A own: transfer request", E, 0, true, UCE_MWCI_CALL_TRANSFER_REQ, {}, 0, 0, 0, CSTA_WAIT_TRANSFER_RESP, {},
         nullptr, 0, 0, 0, 0, 0},
        {"E/B own: transfer request in a handover", E, 1, true, UCE_MWCI_CALL_TRANSFER_REQ, {}, 0, sh, 0, -1, {},
         nullptr, 0, 0, 0, 0, 0},
        {"E/B own: call transfer", E, 1, true, UCE_MWCI_CALL_TRANSFER, {}, 0, 0, 0, CSTA_WAIT_TRANSFER_RESP, {},
         nullptr, 0, 0, 0, 0, 0},
        {"E/A own: transfer active ignored", E, 0, true, UCE_MWCI_CT_ACTIVE_PRIMARY, {}, 0, 0, 0, -1, {}, nullptr, 0,
         0, 0, 0, 0},
        {"E/A own: conference accepted", E, 0, true, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, {}, lcs, 0,
         kAlertingConference, -1, {}, "", 9, lcs, 0, 0, 0},
        {"E/A own: conference accepted, record missing", E, 0, true, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, {}, lcs, 0, 99,
         -1, {}, "generic", 0, 0, lcs, 0, 0},
        {"E/A own: conference accepted, nothing pending", E, 0, true, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, {}, 0, 0,
         kAlertingConference, -1, {}, nullptr, 0, 0, 0, 0, 0},
        {"E/B own: conference full", E, 1, true, UCE_MWCI_ADHOC_CONF_REQ_DENIAL, {{112, 4}},
         lcs | CSTA_SCC_CONF_IN_PROGRESS, 0, 0, -1, {}, "conferenceMemberLimitExceeded", 3, 0,
         lcs | CSTA_SCC_CONF_IN_PROGRESS, 0, 0},
        {"E/B own: conference member not added", E, 1, true, UCE_MWCI_SCC_ADD_FAIL, {{112, 1}}, lcs, 0, 0, -1, {},
         "privilegeViolationSpecifiedDevice", 0, 0, lcs, 0, 0},
        {"E/A own: notify not OK", E, 0, true, UCE_MWCI_NOTIFY_NOT_OK, {},
         lcs | CSTA_SCC_CONFERENCE | CSTA_SCC_CONF_IN_PROGRESS, 0, 0, -1, {}, nullptr, 0, 0,
         lcs | CSTA_SCC_CONFERENCE | CSTA_SCC_CONF_IN_PROGRESS, 0, 0},
        {"E/A other: transfer request", E, 0, false, UCE_MWCI_CALL_TRANSFER_REQ, {}, 0, 0, 0, CSTA_WAIT_TRANSFER_RESP,
         {}, nullptr, 0, 0, 0, 0, 0},
        {"E/B other: immediate answer during a blind transfer", E, 1, false, UCE_MWCI_CALL_TRANSFER, {{0, 2}},
         CSTA_SECOND_CALL | CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 0, -1, {}, nullptr, 0, 0, 0, 0, 0},
        {"E/B other: transfer active outside a handover", E, 1, false, UCE_MWCI_CT_ACTIVE_PRIMARY, {}, 0, 0, 0, -1, {},
         nullptr, 0, 0, 0, 0, 0},
        {"E/A other: conference accepted on the A side", E, 0, false, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, {}, lcs, 0,
         kAlertingConference, -1, {}, nullptr, 0, lcs, 0, 0, 0},
        {"E/B other: conference accepted on the B side", E, 1, false, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, {}, lcs, 0,
         kAlertingConference, -1, {}, "", 9, 0, 0, 0, 0},
        {"E/A other: emergency intrusion", E, 0, false, UCE_MWCI_INTRUSION_INVOKE, {{0, 2}, {8, 1}}, 0, 0, 0, -1,
         {{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_CONNECTED}}, nullptr, 0, 0, 0, CSTA2_INTRUSION, 0},
        {"E/A other: intrusion again", E, 0, false, UCE_MWCI_INTRUSION_INVOKE, {{0, 2}, {8, 1}}, 0, CSTA2_INTRUSION, 0,
         -1, {}, nullptr, 0, 0, 0, CSTA2_INTRUSION, 0},
        {"E/B other: intrusion ended", E, 1, false, UCE_MWCI_INTRUSION_END, {{8, 1}}, 0, CSTA2_INTRUSION, 0, -1,
         {{CSTA_EVENT_CALLINFORMATION, 36, CSTA_STATE_CONNECTED}}, nullptr, 0, 0, 0, 0, CSTA2_INTRUSION},
        {"E/B other: intrusion end without one", E, 1, false, UCE_MWCI_INTRUSION_END, {{8, 1}}, 0, 0, 0, -1, {},
         nullptr, 0, 0, 0, 0, 0},
        {"E/A other: hook flash answered", E, 0, false, UCE_MWCI_HOOK_FLASH_INVOKE_RESP, {{4, 0}}, 0, CSTA2_HOOK_FLASH,
         0, -1, {{CSTA_EVENT_DIGITSGENERATED, 2, CSTA_STATE_CONNECTED}}, "", 2, CSTA_CONSUME, 0, 0, CSTA2_HOOK_FLASH},
        {"E/B other: hook flash failed", E, 1, false, UCE_MWCI_HOOK_FLASH_INVOKE_RESP, {{4, 1}}, 0, CSTA2_HOOK_FLASH,
         0, -1, {}, "generic", 0, CSTA_CONSUME, 0, 0, CSTA2_HOOK_FLASH},
        {"E/B other: hook flash answer without one", E, 1, false, UCE_MWCI_HOOK_FLASH_INVOKE_RESP, {{4, 0}}, 0, 0, 0,
         -1, {}, nullptr, 0, 0, CSTA_CONSUME, 0, 0},
        {"E/A other: not taken", E, 0, false, UCE_MWCI_NOTIFY_OK, {}, 0, 0, 0, -1, {}, nullptr, 0, 0, 0, 0, 0},
        {"H/A own: transfer request", H, 0, true, UCE_MWCI_CALL_TRANSFER_REQ, {}, 0, 0, 0, CSTA_WAIT_TRANSFER_RESP, {},
         nullptr, 0, 0, 0, 0, 0},
        {"H/B own: conference accepted", H, 1, true, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, {}, lcs, 0,
         kAlertingConference, -1, {}, "", 9, lcs, 0, 0, 0},
        {"H/A own: secure media not taken", H, 0, true, UCE_MWCI_SPE, {}, 0, 0, 0, -1, {}, nullptr, 0, 0, 0, 0, 0},
        {"H/A other: park recall", H, 0, false, UCE_MWCI_CALL_PARK_RECALL, {}, 0, 0, 0, CSTA_PARK_RECALL_IN_PROGRESS,
         {}, nullptr, 0, 0, 0, CSTA2_PARK_RECALL, 0},
        {"H/B own: park recall ignored", H, 1, true, UCE_MWCI_CALL_PARK_RECALL, {}, 0, 0, 0, -1, {}, nullptr, 0, 0, 0,
         0, CSTA2_PARK_RECALL},
        {"H/B other: transfer request in a handover", H, 1, false, UCE_MWCI_CALL_TRANSFER_REQ, {}, 0, sh, 0, -1, {},
         nullptr, 0, 0, 0, 0, 0},
        {"H/B other: call transfer dropped", H, 1, false, UCE_MWCI_CALL_TRANSFER, {}, 0, 0, 0, -1, {}, nullptr, 0, 0, 0,
         0, 0},
        {"H/A other: intrusion not taken", H, 0, false, UCE_MWCI_INTRUSION_INVOKE, {{0, 2}, {8, 1}}, 0, 0, 0, -1, {},
         nullptr, 0, 0, 0, 0, CSTA2_INTRUSION},
        {"O/A own: transfer request", O, 0, true, UCE_MWCI_CALL_TRANSFER_REQ, {}, 0, 0, 0, CSTA_WAIT_TRANSFER_RESP, {},
         nullptr, 0, 0, 0, 0, 0},
        {"O/B own: transfer request in a handover", O, 1, true, UCE_MWCI_CALL_TRANSFER_REQ, {}, 0, sh, 0, -1, {},
         nullptr, 0, 0, 0, 0, 0},
        {"O/A own: failed transfer allowed back", O, 0, true, UCE_MWCI_CALL_TRANSFER_ALLOWED, {}, CSTA_CT_FAIL, 0, 0,
         -1, {{CSTA_EVENT_DIVERTED, 84, CSTA_STATE_NULL}}, nullptr, 0, 0, CSTA_CT_FAIL, 0, 0},
        {"O/A own: transfer allowed", O, 0, true, UCE_MWCI_CALL_TRANSFER_ALLOWED, {}, 0, 0, 0, -1, {}, nullptr, 0, 0,
         0, 0, 0},
        {"O/B own: conference accepted", O, 1, true, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, {}, lcs, 0,
         kAlertingConference, -1, {}, "", 9, lcs, 0, 0, 0},
        {"O/A own: conference member not added", O, 0, true, UCE_MWCI_SCC_ADD_FAIL, {{112, 4}}, lcs, 0, 0, -1, {},
         "conferenceMemberLimitExceeded", 3, 0, lcs, 0, 0},
        {"O/A own: member not added, nothing pending", O, 0, true, UCE_MWCI_SCC_ADD_FAIL, {{112, 4}}, 0, 0, 0, -1, {},
         nullptr, 0, 0, 0, 0, 0},
        {"O/A own: conference denial not taken", O, 0, true, UCE_MWCI_ADHOC_CONF_REQ_DENIAL, {{112, 4}}, lcs, 0, 0, -1,
         {}, nullptr, 0, lcs, 0, 0, 0},
        {"O/B own: connection information changed", O, 1, true, UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP, {{0, 0}},
         CSTA_SCC_CONFERENCE, 0, kAlertingConference, -1, {}, "", 2, 0, 0, 0, 0},
        {"O/B own: connection information refused", O, 1, true, UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP, {{0, 1}},
         CSTA_SCC_CONFERENCE, 0, kAlertingConference, -1, {}, "generic", 3, 0, 0, 0, 0},
        {"O/B own: connection information outside a conference", O, 1, true, UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP,
         {{0, 0}}, 0, 0, 0, -1, {}, nullptr, 0, 0, 0, 0, 0},
        {"O/A other: transfer request", O, 0, false, UCE_MWCI_CALL_TRANSFER_REQ, {}, 0, 0, 0, CSTA_WAIT_TRANSFER_RESP,
         {}, nullptr, 0, 0, 0, 0, 0},
        {"O/B other: call transfer in a handover", O, 1, false, UCE_MWCI_CALL_TRANSFER, {}, 0, sh, 0,
         CSTA_WAIT_TRANSFER_RESP, {}, nullptr, 0, 0, 0, 0, 0},
        {"O/A other: transfer denied without a blind transfer", O, 0, false, UCE_MWCI_CALL_TRANSFER_DENIED, {}, 0, 0,
         0, -1, {}, nullptr, 0, 0, 0, 0, 0},
        {"O/B other: park recall", O, 1, false, UCE_MWCI_CALL_PARK_RECALL, {}, 0, 0, 0, CSTA_PARK_RECALL_IN_PROGRESS,
         {}, nullptr, 0, 0, 0, CSTA2_PARK_RECALL, 0},
    };
    // The request id grows with each row, so that an answer belongs to the request of its own row
    // and not to one that an earlier row left unanswered.
    uint32_t id = 2600;
    for (const sConnCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = recallInfo(c.type, 0, 0);
        info->m_conferenceId = static_cast<uint32_t>(c.conferenceId);
        // Four bytes for each word, added to the start of the type-specific data. The prepared
        // record is zero elsewhere, so a reason or a result that a row does not mention reads as
        // 0.
        for (const auto& [at, value] : c.spe)
            std::memcpy(reinterpret_cast<uint8_t*>(info.get()) + 1008 + at, &value, sizeof value);
        // The own half call's information comes from its own half call.
        const bool fromA = (c.side == 0) == c.mySide;
        // The event has to belong to the half call named by its id. fromA is true for the A side's
        // own information and for the B side's information from the other half, for instance in
        // the row of the B side's emergency of an ended intrusion.
        asOwner(
            c.side, c.state, fromA ? 1 : 2, fromA ? EvUCEMWCInfoA : EvUCEMWCInfoB,
            [&](UceEvent*, UceDistributor*) {
                transfer(c.flags, 0, 0, c.flags2);
                // The side has to be in the conference the information speaks of. With 99 the
                // handler finds no record and refuses the request as generic.
                g_pCstaSvcCtx->m_conferenceId = c.conferenceId;
                g_pCstaSvcCommonCtx->m_bundlingState = CSTA_BUNDLING_OFF;
                // The digit string of the hook-flash request. The row whose flash succeeded needs
                // it for DIGITSGENERATED; the other rows do not look at it.
                std::strcpy(g_pCstaSvcCtx->m_genDigitSeq, "5");
                // A request is made pending in all rows, also where none must be answered. An
                // answer sent by mistake then really goes out and is noticed by the check for no
                // response.
                pending(CSTA_REQ_CONFERENCECALL, ++id);
            },
            [&](UceEvent* e, UceDistributor* d) {
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                EXPECT_EQ(fsm.exe(c.state, fromA ? EvUCEMWCInfoA : EvUCEMWCInfoB, e, d), c.next);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsSet, c.flagsSet);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsClear, 0u);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & c.flags2Set, c.flags2Set);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & c.flags2Clear, 0u);
                // An intrusion that was reported has to mark the call as well. The row with the
                // intrusion mark already set sends nothing and is left out by the test on the
                // number of events.
                if (c.type == UCE_MWCI_INTRUSION_INVOKE && c.next == -1 && c.events.size() == 1)
                {
                    EXPECT_NE(g_pCstaSvcCommonCtx->m_callCharacteristics & 8, 0) << "an emergency intrusion";
                }
                // Cause 9 is the positive answer of an accepted conference; the positive answers
                // with cause 2 belong to the hook flash and the connection change and leave the
                // call id alone.
                if (c.answer && c.answer[0] == '\0' && c.answerCause == 9)
                {
                    EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x7D) << "the conference's call id";
                }
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        // A response goes out before the events; without one, the events
        // are taken first (the check for no response reads past them).
        if (c.answer == nullptr)
        {
            expectEvents(c.events);
            expectNoResponse();
            continue;
        }
        // An empty string asks for a positive answer with the row's cause. Other strings are the
        // error name of a refusal, for which the same number is the category.
        if (c.answer[0] == '\0')
            expectAccepted(c.answerCause);
        else
            expectRefused(c.answer, c.answerCause, CSTA_REQ_CONFERENCECALL);
        expectEvents(c.events);
    }
}

// The answer to a hook flash reports the request's whole digit string as
// generated (nothing of it was played, so nothing was cut off).
TEST_F(CstaAlertingStatesTest, HookFlashAnswerReportsTheWholeDigitString)
{
    // The flash's result is the second word of the type-specific data, and 0 there means success.
    // It is written out although the record is already zero, to name the value the handler reads.
    auto info = recallInfo(UCE_MWCI_HOOK_FLASH_INVOKE_RESP, 0, 0);
    const int32_t success = 0;
    std::memcpy(reinterpret_cast<uint8_t*>(info.get()) + 1008 + 4, &success, sizeof success);
    asOwner(
        0, CSTA_ESTABLISHED, 2, EvUCEMWCInfoB,
        [&](UceEvent*, UceDistributor*) {
            transfer(0, 0, 0, CSTA2_HOOK_FLASH);
            // The buffer is cleared before the copy, so that no digits of another request follow
            // the three of this one.
            std::memset(g_pCstaSvcCtx->m_genDigitSeq, 0, sizeof g_pCstaSvcCtx->m_genDigitSeq);
            std::strcpy(g_pCstaSvcCtx->m_genDigitSeq, "12#");
            // Nothing was played, so the index stands at the beginning. A report cut at this index
            // would contain no digits, while the whole string is what must be reported.
            g_pCstaSvcCtx->m_genDigitPlayedIndex = 0;
            pending(CSTA_REQ_GENERATEDIGITS, 2790);
        },
        [&](UceEvent* e, UceDistributor* d) {
            EXPECT_EQ(CstaAFsm.exe(CSTA_ESTABLISHED, EvUCEMWCInfoB, e, d), CSTA_NO_STATE_CHANGE);
        },
        [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
    expectAccepted(2);
    // A value that no event can produce here. If it is still there at the end, the event had no
    // digit string, which is different from an empty one.
    std::string digits = "(none)";
    // The callback sees the complete event element, of which takeEvents() returns just event,
    // cause and state. The digits have to be copied out while the element is available.
    const auto events = takeEvents([&](const cCstaEventElement& ev) {
        char text[CSTA_EV_GEN_DIGIT_SEQ_LEN] = {};
        if (ev.getGenDigitSeq(text, sizeof text))
            digits = text;
    });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, CSTA_EVENT_DIGITSGENERATED);
    EXPECT_EQ(digits, "12#");
}

// A transfer completed while a held side hands over: the partner's local
// transfer is told once with its own line before the TRANSFERRED events, a
// network transfer cancels the hand-over with its line, and the own half
// call's completion sends the events without either line.
TEST_F(CstaAlertingStatesTest, HeldHandoverCompletionLines)
{
    // Static, because the observer is a plain function pointer: a lambda that captures nothing can
    // reach a static variable but not an ordinary local one.
    static std::vector<std::string> lines;
    const std::string local = "Send TRANSFERRED events for D1 or D2 for seamless handover";
    const std::string network = "NW Transfer occurs during SeamlessHandover, canceling SeamlessHandover";
    struct sCase
    {
        const char* name;
        bool mySide;
        uint8_t isLocalTransfer;
        // How many times each of the two lines may appear. Zero is as much an expectation as one:
        // the network row must not claim that the events were sent, and the own half call writes
        // neither line.
        int localLines;
        int networkLines;
    } cases[] = {
        {"partner, local transfer", false, 1, 1, 0},
        {"partner, network transfer", false, 0, 0, 1},
        {"own half call", true, 1, 0, 0},
    };
    // Collects the text of the call's trace lines from here on. The observer stays in force until
    // it is removed at the end of the test.
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = recallInfo(UCE_MWCI_CT_COMPLETE_PRIMARY, 0, 0);
        // Separates a transfer within the system from one in the network. In a hand-over the first
        // leads to the TRANSFERRED events and the second cancels the hand-over.
        info->m_mwciSpeData.m_ctComplete.isLocalTransfer = c.isLocalTransfer;
        // Side B holds; its own half call's information is event 26.
        const int32_t eventId = c.mySide ? EvUCEMWCInfoB : EvUCEMWCInfoA;
        asOwner(
            1, CSTA_HELD, c.mySide ? 2 : 1, eventId,
            [&](UceEvent*, UceDistributor*) { transfer(0, 0, 0, CSTA2_SEAMLESS_HANDOVER); },
            [&](UceEvent* e, UceDistributor* d) {
                // The trace switch is program-wide. It is turned on just around the table's run
                // and put back to its former value, which need not have been 0.
                const unsigned char detailed = globaldetailedTraceFlag;
                globaldetailedTraceFlag = 1;  // every line of the call is written
                // Lines written while the call was being prepared would be counted as well, so the
                // list is emptied right before the handler.
                lines.clear();
                CstaBFsm.exe(CSTA_HELD, eventId, e, d);
                globaldetailedTraceFlag = detailed;
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        // The events are removed without being compared, since the lines are the subject here and
        // unread events would reach the next row.
        takeEvents();
        // Counts lines that contain the text. The prefix written in front of a trace line and its
        // line end therefore do not matter.
        const auto count = [&](const std::string& text) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        EXPECT_EQ(count(local), c.localLines);
        EXPECT_EQ(count(network), c.networkLines);
    }
    // From here on trace lines are no longer stored in this test's list.
    OpRttSetCallTraceObserver(nullptr);
}

// The lines of a holding side's multi-way call information: both entry
// lines carry the bare handler name; the own handler reports a missing
// record as a failure, the partner's as an error; the own transfer
// completion during a hand-over names its TRANSFERRED step; the answer to a
// connection change names its flow direction.
TEST_F(CstaAlertingStatesTest, HoldingMultiWayCallInformationLines)
{
    static std::vector<std::string> lines;
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    // Substring count, used for texts that may stand in the middle of a line. The entry lines need
    // the stricter comparison below, as their text is also the beginning of longer ones.
    const auto count = [](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // A line whose text ends with `text` (the trace prefix before it).
    const auto ending = [](const std::string& text) {
        // The line is taken by value because the loop shortens it: a line end and trailing blanks
        // are cut off before the end is compared. The length is tested first, since a shorter line
        // would make the start position of the comparison wrap around.
        return std::count_if(lines.begin(), lines.end(), [&](std::string l) {
            while (!l.empty() && (l.back() == '\n' || l.back() == ' '))
                l.pop_back();
            return l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0;
        });
    };
    // Wraps one call of a handler: detailed tracing on, the collected lines emptied, the call, and
    // the switch back to its former value. The counts made afterwards concern that call alone.
    const auto traced = [](const std::function<void()>& fn) {
        const unsigned char detailed = globaldetailedTraceFlag;
        globaldetailedTraceFlag = 1;  // every line of the call is written
        lines.clear();
        fn();
        globaldetailedTraceFlag = detailed;
    };
    const std::string handover = "Send TRANSFERRED events for D1 or D2 for seamless handover";

    // Side B holds; its own half call's information is event 26, the
    // partner's event 25.
    for (const bool mySide : {true, false})
    {
        SCOPED_TRACE(mySide ? "own completion in a hand-over" : "partner's local completion in a hand-over");
        auto info = recallInfo(UCE_MWCI_CT_COMPLETE_PRIMARY, 0, 0);
        info->m_mwciSpeData.m_ctComplete.isLocalTransfer = 1;
        const int32_t eventId = mySide ? EvUCEMWCInfoB : EvUCEMWCInfoA;
        asOwner(
            1, CSTA_HOLDING, mySide ? 2 : 1, eventId,
            [&](UceEvent*, UceDistributor*) { transfer(0, 0, 0, CSTA2_SEAMLESS_HANDOVER); },
            [&](UceEvent* e, UceDistributor* d) { traced([&] { CstaBFsm.exe(CSTA_HOLDING, eventId, e, d); }); },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        takeEvents();
        const std::string handler = mySide ? "CstaHoldingMWCInfoMySide" : "CstaHoldingMWCInfoOtherSide";
        // The closing bracket belongs to the trace prefix. Together with the final full stop it
        // requires the line to consist of the handler's name and nothing more.
        EXPECT_EQ(ending("] " + handler + "."), 1);
        EXPECT_EQ(count(handler + ". (MWCInfo"), 0);
        // Expected for both half calls. In Held the own half call writes no such line, so the two
        // states must not be made to share this part without care.
        EXPECT_EQ(count(handover), 1);
    }

    {
        SCOPED_TRACE("connection change answered");
        auto info = recallInfo(UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP, 0, 0);
        // The answer to the connection change: the first word of the type-specific data is the
        // result, here not 0 and so a refusal, and the next word is the flow direction named in
        // the trace.
        const int32_t refused = 1;
        const int32_t flow = CSTA_FLOW_RECEIVE;
        std::memcpy(reinterpret_cast<uint8_t*>(info.get()) + 1008, &refused, sizeof refused);
        std::memcpy(reinterpret_cast<uint8_t*>(info.get()) + 1012, &flow, sizeof flow);
        asOwner(
            1, CSTA_HOLDING, 2, EvUCEMWCInfoB,
            [&](UceEvent*, UceDistributor*) {
                // The answer is taken when the side is in a conference; without that mark the same
                // information is ignored, as the table of the connected states shows.
                transfer(CSTA_SCC_CONFERENCE, 0);
                pending(CSTA_REQ_CHANGECONNECTIONINFORMATION, 2790);
            },
            [&](UceEvent* e, UceDistributor* d) {
                traced([&] { EXPECT_EQ(CstaBFsm.exe(CSTA_HOLDING, EvUCEMWCInfoB, e, d), CSTA_NO_STATE_CHANGE); });
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        expectRefused("generic", 3, CSTA_REQ_CHANGECONNECTIONINFORMATION);
        EXPECT_EQ(count("CstaHoldingMWCInfoMySide: flowDirection = CSTA_FLOW_RECEIVE"), 1);
    }

    // Without a distributor the record cannot be had (result 2).
    inSide(1, CSTA_HOLDING, [&](UceEvent* e, UceDistributor*) {
        // Both handlers run in one traced call, so the lines of both are in the list when they are
        // counted below.
        traced([&] {
            EXPECT_EQ(CstaHoldingMWCInfoMySide(e, nullptr), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(CstaHoldingMWCInfoOtherSide(e, nullptr), CSTA_NO_STATE_CHANGE);
        });
    });
    EXPECT_EQ(count("CstaHoldingMWCInfoMySide: Failure=2 retrieving MWCInfoData."), 1);
    EXPECT_EQ(count("CstaHoldingMWCInfoOtherSide: Error=2 retrieving MWCInfoData."), 1);
    OpRttSetCallTraceObserver(nullptr);
}

// The conference service acknowledges a member's release while this side
// holds: for another member nothing happens; the own party leaving a
// conference that goes on ends the side (Idle) with CONNECTIONCLEARED, also
// when the conference cannot be read; a conference falling back to a basic
// call reports CALLINFORMATION in hold and the side stays.
TEST_F(CstaAlertingStatesTest, HoldingConferenceReleaseAcknowledged)
{
    // The released party's number decides who has left, and a flag in the information says whether
    // the rest goes on as a basic call.
    struct sCase
    {
        const char* name;
        const char* released;
        bool revert;
        // 99 has no conference record in any of the rows. The side's own leaving therefore has to
        // work without one.
        int32_t conferenceId;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"another member", "5550999", false, 99, -1, {}},
        {"the own party, conference unknown", "201", false, 99, CSTA_IDLE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}},
        {"back to a basic call", "201", true, 99, -1, {{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_HOLD}}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = recallInfo(UCE_MWCI_ADHOC_CONF_RELEASE_ACK, 0, 0);
        // The released party is named by its number. 201 is the B party of this call, and the
        // other row uses a number that belongs to no party of it.
        info->m_mwciSpeData.m_conf.m_releasedPartyDnUri.set(c.released, false);
        if (c.revert)
            info->m_mwciFlags2 |= MWCI_FLAG_REVERT_TO_BASIC_CALL;
        asOwner(
            1, CSTA_HOLDING, 2, EvUCEMWCInfoB,
            [&](UceEvent*, UceDistributor*) {
                // Both conference marks are set at the start. The first of them is the one
                // followed below.
                transfer(CSTA_SCC_CONFERENCE | CSTA_CONFERENCE_REQUESTED, 0);
                g_pCstaSvcCtx->m_conferenceId = c.conferenceId;
            },
            [&](UceEvent* e, UceDistributor* d) {
                EXPECT_EQ(CstaBFsm.exe(CSTA_HOLDING, EvUCEMWCInfoB, e, d), c.next);
                // True for two rows, with different ends: the side goes to Idle when the
                // conference continues, and stays in Holding when it falls back to a basic call.
                // In both it no longer belongs to a conference, so the mark has to be clear.
                const bool left = std::string(c.released) == "201";
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_SCC_CONFERENCE) != 0, !left);
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        expectEvents(c.events);
    }
}

namespace
{
// One call-management message for a side in Established, Held or Holding. It has the active side
// in addition to what the Delivered table uses, because a hold report does not otherwise say who
// held.
struct sConnCmsCase
{
    const char* name;
    int32_t state;
    int32_t side;
    int32_t indication;
    // The side that held or retrieved. A report about the side's own hold is ignored, since the
    // service under test already knows it; the rows with activeSide equal to side show that.
    int32_t activeSide;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
    uint64_t flags;
    int next;
    std::vector<sEv> events;
    uint64_t flagsClear;
    uint64_t flags2Set;
};

// A hold or retrieve report of the call-hold service. The place of the kind is taken from the
// structure with offsetof, counted from the start of the CSTA information record.
std::vector<uint8_t> chmsItem(int32_t kind)
{
    return cstaInfoItem(CSTAINFO_TYPE_CHMS, {{static_cast<size_t>(offsetof(sUceChmsInfo, m_chmsType)), kind}});
}

// Multi-way call information as an event item, with id naming the half call that sent it. The id
// goes first and the record follows without a gap.
std::vector<uint8_t> mwciItem(int32_t id, int32_t type)
{
    auto info = recallInfo(type, 0, 0);
    std::vector<uint8_t> item(sizeof(int32_t) + sizeof *info);
    std::memcpy(item.data(), &id, sizeof id);
    std::memcpy(item.data() + sizeof id, static_cast<const void*>(info.get()), sizeof *info);
    return item;
}
}  // namespace

// Call-management information in Established, Holding and Held, both
// sides, distributed as event 37 through the state tables: hold and
// retrieve reports of the call-hold service (HELD or RETRIEVED and the
// state they lead to), a park by the other side, a park recall, relayed
// multi-way call information and the call-information update.
TEST_F(CstaAlertingStatesTest, ConnectedCallManagementInformation)
{
    const uint32_t ev = UCE_CMS_ITEM_EVENT;
    const int32_t E = CSTA_ESTABLISHED, O = CSTA_HOLDING, H = CSTA_HELD;
    const int32_t csta = CMS_IND_CSTA_INFO, mwci = CMS_IND_MWCI_INFO;
    const int32_t hold = UCE_CHMS_HOLD, retrieve = UCE_CHMS_RETRIEVE;
    // A hold by the other side shows the dependence on the state. In Established it reports HELD
    // in connected and leads to CSTA_HELD; in Holding it reports HELD in hold and the state stays;
    // in Held it changes nothing. A retrieve does the reverse: Held goes to Established, Holding
    // reports RETRIEVED in hold and stays, and Established ignores it. Reports carry cause 2.
    const sConnCmsCase cases[] = {
        {"E/A: B holds", E, 0, csta, 1, {{ev, chmsItem(hold)}}, 0, CSTA_HELD,
         {{CSTA_EVENT_HELD, 2, CSTA_STATE_CONNECTED}}, 0, 0},
        {"E/B: A holds", E, 1, csta, 0, {{ev, chmsItem(hold)}}, 0, CSTA_HELD,
         {{CSTA_EVENT_HELD, 2, CSTA_STATE_CONNECTED}}, 0, 0},
        {"E/B: B's own hold", E, 1, csta, 1, {{ev, chmsItem(hold)}}, 0, -1, {}, 0, 0},
        {"E/A: B retrieves", E, 0, csta, 1, {{ev, chmsItem(retrieve)}}, 0, -1, {}, 0, 0},
        {"E/A: relayed transfer request", E, 0, mwci, 0, {{ev, mwciItem(EvUCEMWCInfoA, UCE_MWCI_CALL_TRANSFER_REQ)}},
         0, CSTA_WAIT_TRANSFER_RESP, {}, 0, 0},
        {"E/B: relayed, not multi-way call information", E, 1, mwci, 0, {{ev, chmsItem(hold)}}, 0, -1, {}, 0, 0},
        {"E/A: call-information update", E, 0, csta, 0, {{ev, cstaInfoItem(CSTAINFO_TYPE_CALLINFO_UPDATE, {})}}, 0,
         -1, {{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_CONNECTED}}, 0, 0},
        {"E/B: hunt group outside a handover", E, 1, csta, 0, {{ev, cstaInfoItem(CSTAINFO_TYPE_MLHG, {})}}, 0, -1, {},
         0, 0},
        {"E/A: other indication", E, 0, 9, 0, {{ev, chmsItem(hold)}}, 0, -1, {}, 0, 0},
        {"O/A: B holds too", O, 0, csta, 1, {{ev, chmsItem(hold)}}, 0, -1, {{CSTA_EVENT_HELD, 2, CSTA_STATE_HOLD}}, 0,
         0},
        {"O/B: A retrieves", O, 1, csta, 0, {{ev, chmsItem(retrieve)}}, 0, -1,
         {{CSTA_EVENT_RETRIEVED, 2, CSTA_STATE_HOLD}}, 0, 0},
        {"O/A: A's own retrieve", O, 0, csta, 0, {{ev, chmsItem(retrieve)}}, 0, -1, {}, 0, 0},
        {"O/A: the other side parks the call", O, 0, mwci, 0, {{ev, mwciItem(EvUCEMWCInfoB, UCE_MWCI_CALL_PARK)}}, 0,
         CSTA_WAIT_TRANSFER_RESP, {}, 0, CSTA2_CALL_PARKED},
        {"O/B: relayed park recall", O, 1, mwci, 0, {{ev, mwciItem(EvUCEMWCInfoB, UCE_MWCI_CALL_PARK_RECALL)}}, 0,
         CSTA_PARK_RECALL_IN_PROGRESS, {}, 0, CSTA2_PARK_RECALL},
        {"O/A: call-information update", O, 0, csta, 0, {{ev, cstaInfoItem(CSTAINFO_TYPE_CALLINFO_UPDATE, {})}}, 0,
         -1, {{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_HOLD}}, 0, 0},
        {"O/A: silent monitoring not taken", O, 0, csta, 0, {{ev, cstaInfoItem(CSTAINFO_TYPE_SILENT_MONITOR, {})}}, 0,
         -1, {}, 0, 0},
        {"H/A: B retrieves", H, 0, csta, 1, {{ev, chmsItem(retrieve)}}, 0, CSTA_ESTABLISHED,
         {{CSTA_EVENT_RETRIEVED, 2, CSTA_STATE_CONNECTED}}, 0, 0},
        {"H/B: A holds again", H, 1, csta, 0, {{ev, chmsItem(hold)}}, 0, -1, {}, 0, 0},
        {"H/A: the other side parks the call", H, 0, mwci, 0, {{ev, mwciItem(EvUCEMWCInfoB, UCE_MWCI_CALL_PARK)}},
         CSTA_SECOND_CALL, CSTA_WAIT_TRANSFER_RESP, {}, CSTA_SECOND_CALL, CSTA2_CALL_PARKED},
        {"H/B: relayed park recall", H, 1, mwci, 0, {{ev, mwciItem(EvUCEMWCInfoA, UCE_MWCI_CALL_PARK_RECALL)}}, 0,
         CSTA_PARK_RECALL_IN_PROGRESS, {}, 0, CSTA2_PARK_RECALL},
        {"H/A: call-information update", H, 0, csta, 0, {{ev, cstaInfoItem(CSTAINFO_TYPE_CALLINFO_UPDATE, {})}}, 0,
         -1, {{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_CONNECTED}}, 0, 0},
        {"H/A: one-number report not taken", H, 0, csta, 0, {{ev, cstaInfoItem(CSTAINFO_TYPE_ONS, {{8, 1}})}}, 0, -1,
         {}, 0, 0},
        {"H/B: progress of the other leg", H, 1, CMS_IND_PROGRESSB, 0, {}, 0, -1, {}, 0, 0},
    };
    for (const sConnCmsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The event carries the number of call-management information and the body sets up the
        // record itself, so the preparation callback is empty.
        asOwner(c.side, c.state, c.side == 0 ? 1 : 2, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {},
                [&](UceEvent* e, UceDistributor* d) {
                    transfer(c.flags, 0);
                    // Not the cause of any event in the table. The hold reports go out with 2 and
                    // must not take over this stored 7.
                    g_pCstaSvcCtx->m_currentCstaCause = 7;
                    const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                    asCmsItems(
                        c.indication, c.items, [&] { EXPECT_EQ(fsm.exe(c.state, EvUCECmsInfo, e, d), c.next); },
                        c.activeSide);
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsClear, 0u);
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & c.flags2Set, c.flags2Set);
                    if (c.flags2Set == CSTA2_CALL_PARKED)
                    {
                        // Parking is handled as a transfer made by the other side. This has to be
                        // recorded, as the later success of the park decides by it which side
                        // leaves the call.
                        EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, c.side == 0 ? 1 : 0) << "the other side parks";
                    }
                });
        expectEvents(c.events);
    }
}

// The media type of CSTA calls: its validity (1 to 63), a SETUP's own SDP
// media type, a transfer request's media type, and the active media saved
// around a hold: a restore gives the saved media type to the call as its
// restrictions and the modes back, a restore without a save or after a
// clear changes nothing in the call.
TEST_F(CstaAlertingStatesTest, MediaTypeOfCstaCalls)
{
    // Both ends of the range and their neighbours: 1 and 63 are valid, 0 and 64 are not. 100 is a
    // value well outside.
    for (const auto& [media, valid] : {std::pair{0u, false}, {1u, true}, {63u, true}, {64u, false}, {100u, false}})
    {
        EXPECT_EQ(CstaIsMediaTypeValid(media), valid) << media;
    }
    static cUceSetup setup;
    for (const auto& [media, expected] : {std::pair{0u, 0u}, {3u, 3u}, {63u, 63u}, {64u, 0u}})
    {
        std::memset(static_cast<void*>(&setup), 0, sizeof setup);
        // The media type is written into the raw image of the session description, at the offset
        // the area itself names, because that is where the function under test reads it.
        std::memcpy(setup.m_sdpNegotiator.m_image + sUceSdpArea::kMediaTypeOffset, &media, sizeof media);
        // A value outside the valid range is answered with 0, not passed through: 64 gives 0 as a
        // missing media type does.
        EXPECT_EQ(CstaGetSetupMediaType1PCC(&setup), expected) << media;
    }
    // A null SETUP counts as one without a media type.
    EXPECT_EQ(CstaGetSetupMediaType1PCC(nullptr), 0u);
    inSide(1, CSTA_HOLDING, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        for (const auto& [media, expected] : {std::pair{5, 5u}, {0, 0u}, {64, 0u}})
        {
            // The requested media type belongs to the data shared by both sides. It goes through
            // the same range check, so 5 is returned and 64 becomes 0.
            g_pCstaSvcCommonCtx->m_xferReqMediaType = media;
            EXPECT_EQ(CstaGetXferReqMediaType(), expected) << media;
        }
        // Restore before any save: nothing in the call changes.
        g_pCstaSvcCtx->m_savedMediaRestrictions = 0;
        // Values that differ from those saved later. If the restore copied an empty save into the
        // call, the 7 would be gone.
        UceRWcontext->setMediaRestrictions(7);
        UceRWcontext->setLastActiveAudioConnectionMode(2);
        CstaRestoreActiveMedia();
        EXPECT_EQ(UceRWcontext->getMediaRestrictions(), 7u);
        // Store with the call's media type 5, then change the call, then
        // restore.
        UceRWcontext->setLastActiveVideoConnectionMode(3);
        // The call's real media type is kept and put back below, so that the change made for the
        // save does not reach the rest of the call.
        const int32_t callMedia = UceRWcontext->getMediaType();
        UceRWcontext->setMediaType(5);
        // Takes the call's media type and its two connection modes into the side's record. The
        // media type ends up in m_savedMediaRestrictions, because the restore uses it as the
        // call's restrictions.
        CstaStoreActiveMedia();
        EXPECT_EQ(g_pCstaSvcCtx->m_savedMediaRestrictions, 5);
        EXPECT_EQ(g_pCstaSvcCtx->m_savedAudioConnectionMode, 2);
        EXPECT_EQ(g_pCstaSvcCtx->m_savedVideoConnectionMode, 3);
        // Everything that was saved is now changed in the call. The values expected after the
        // restore, 5, 2 and 3, can then have come from the record alone.
        UceRWcontext->setMediaType(callMedia);
        UceRWcontext->setLastActiveAudioConnectionMode(4);
        UceRWcontext->setLastActiveVideoConnectionMode(4);
        CstaRestoreActiveMedia();
        EXPECT_EQ(UceRWcontext->getMediaRestrictions(), 5u);
        EXPECT_EQ(UceRWcontext->getLastActiveAudioConnectionMode(), 2);
        EXPECT_EQ(UceRWcontext->getLastActiveVideoConnectionMode(), 3);
        // Clear, then restore: the restrictions lifted and left so.
        CstaClearActiveMedia();
        // A saved value of 0 marks an empty save. The restore below looks at it and must leave the
        // call alone.
        EXPECT_EQ(g_pCstaSvcCtx->m_savedMediaRestrictions, 0);
        // The state after the clear is read from the call and compared with itself after the
        // restore, so the test does not have to know what lifted restrictions look like.
        const uint32_t afterClear = UceRWcontext->getMediaRestrictions();
        CstaRestoreActiveMedia();
        EXPECT_EQ(UceRWcontext->getMediaRestrictions(), afterClear);
        // Without this check, a clear that did nothing would pass, since the restore after it
        // would also change nothing.
        EXPECT_NE(afterClear, 5u);
        // The call's restrictions are removed at the end, as they would apply to whatever the call
        // does next.
        UceRWcontext->clearMediaRestrictions();
    });
    expectEvents({});
}

// The new SETUP of a leg an application answers: a device's call takes the
// media type of its session description (0 when it is no valid type).
TEST_F(CstaAlertingStatesTest, AnsweredLegTakesTheMediaTypeOfItsSetup)
{
    // 3 is a valid media type and is taken over; 64 is outside the range of 1 to 63 and becomes 0.
    for (const auto& c : {std::pair{3u, 3}, {64u, 0}})
    {
        const uint32_t media = c.first;
        const int32_t expected = c.second;
        SCOPED_TRACE(media);
        inSide(1, CSTA_B_ANS_CALL_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
            static cUceSetup setup;
            // The static message is reset for each pass, so the second one does not inherit the
            // image written by the first.
            setup = cUceSetup();
            std::memcpy(setup.m_sdpNegotiator.m_image + sUceSdpArea::kMediaTypeOffset, &media, sizeof media);
            // The handler takes the SETUP from the call's buffer, not from an argument, so the
            // message has to be stored there before the call.
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            // A value that neither pass expects. It must be replaced by 0 as well in the second
            // pass; leaving the old media type in place for an invalid one would be noticed.
            g_pCstaSvcCtx->m_mediaType = 9;
            EXPECT_EQ(CstaBAnsCallInProgressSetup(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_mediaType, expected);
        });
    }
    expectEvents({});
}

// B answers while A's side is Delivered: ESTABLISHED carries the distributed
// cause when B's associated device is a distributed hunt-group agent, and
// the plain cause otherwise (the associated device is read as read, not as
// failed).
TEST_F(CstaAlertingStatesTest, DeliveredAnswerOfADistributedAgent)
{
    constexpr int32_t kDistributedAgent = 3;
    constexpr int32_t kDistributedCause = 28;
    for (const int32_t type : {0, kDistributedAgent})
    {
        SCOPED_TRACE("associated device type " + std::to_string(type));
        // Both are carried out of the body: the answer's outcome decides afterwards whether the
        // cause has to be looked for in an event or in the record.
        int32_t result = -1;
        int32_t kept = -1;
        inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            sAssociatedDevice device;
            device.init();
            device.m_type = type;
            // Stored for leg 1, the B side's, although the handler runs on the A side: it is the
            // answering party's device that decides about the cause.
            ASSERT_TRUE(UceRWcontext->setAssociatedDevice(device, 1));
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            // The marks, the forward type and the stored cause can influence the cause of the
            // answer. They are cleared, so that the device type is the one thing that differs
            // between the passes.
            side.m_flags = 0;
            side.m_forwardType = 0;
            side.m_currentCstaCause = 0;
            side.m_currentEvent = EvUCEAnswer;
            static cUceAnswer answer;
            answer = cUceAnswer();
            // The message id is what tells the handler that this is an ANSWER; the rest of the
            // message keeps its initial values.
            reinterpret_cast<cUceBaseMsg*>(&answer)->m_messageId = UCE_MSGTYPE_ANSWER;
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&answer);
            result = CstaADeliveredAnswer(e, d);
            UceCurrentMsg = saved;
            // Read as the last step, after the handler has stored a cause for a later report.
            kept = side.m_currentCstaCause;
        });
        // Either ESTABLISHED went with the cause, or the side waits for the
        // media with the cause kept for it.
        int32_t reported = kept;
        // The handler may report at once or wait for the media. Both are accepted here, and the
        // cause is taken from the place that fits the outcome.
        if (result == CSTA_ESTABLISHED)
        {
            // The stored cause must not stand in for the event's. If no ESTABLISHED is found, -1
            // remains and does not equal the distributed cause.
            reported = -1;
            for (const sEv& ev : takeEvents())
                if (ev.event == CSTA_EVENT_ESTABLISHED)
                    reported = ev.cause;
        }
        if (type == kDistributedAgent)
            EXPECT_EQ(reported, kDistributedCause);
        else
            EXPECT_NE(reported, kDistributedCause);
        // Empties what the answer left behind, since this test does not compare the remaining
        // reports.
        drain();
    }
}

// ANSWERCALL while the B side alerts and the call asks for the talk event:
// the talk notification goes out for the called party's leg and the request
// is accepted (cause 0) once it is on its way.
TEST_F(CstaAlertingStatesTest, DeliveredBSideAnswerCallByTheTalkEvent)
{
    // Set inside the body and checked after it, because the notification exists on the distributor
    // just while the body runs.
    bool raised = false;
    inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        // Allows the talk event for the call. The flag is shared by both sides and is taken back
        // at the end of the body.
        g_pCstaSvcCommonCtx->m_allowEvent = 1;
        current(CSTA_REQ_ANSWERCALL, 91);
        EXPECT_EQ(CstaBDeliveredRequest(e, d), CSTA_NO_STATE_CHANGE);
        // The event is popped to look at its id and its owner. Popping takes it off the
        // distributor, so it has to be pushed back.
        UceEvent* talk = nullptr;
        raised = d->event_stack().pop(talk);
        if (raised)
        {
            EXPECT_EQ(talk->get_event_id(), EvUCEMWCInfoB);
            // The B side's information is given to model 1, the half call opposite to the
            // answering one.
            EXPECT_EQ(talk->get_owner_model_id(), 1);
            // Returned to the distributor, so that the notification still goes out after the body.
            // The acceptance expected below belongs to a notification that is on its way.
            d->event_stack().push(talk);
        }
        g_pCstaSvcCommonCtx->m_allowEvent = 0;
    });
    EXPECT_TRUE(raised) << "the talk notification";
    expectAccepted(0);
    drain();
}

// The called party answers on the B side: a call from an ACD's
// distribution device is reported ESTABLISHED with the distributed cause and
// marked an ACD call; any other call keeps its cause.
TEST_F(CstaAlertingStatesTest, DeliveredBSideAnswerOfAnAcdCall)
{
    // The same answer twice, with 2005 and then 2003 as the calling device. Just the first of them
    // is known as a distribution device of an ACD.
    for (const bool acd : {false, true})
    {
        SCOPED_TRACE(acd ? "from the ACD" : "from another device");
        int32_t result = -1;
        int32_t characteristics = 0;
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            // Clears the call's type as a call made by an application, which could otherwise give
            // the answer another meaning.
            UceRWcontext->set3pccCallType(0);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags = 0;
            side.m_flags2 = 0;
            side.m_forwardType = 0;
            side.m_mlhgAction = 0;
            side.m_currentCstaCause = 0;
            // Names the event being handled in the record, as it stands there when an ANSWER
            // arrives in a running call.
            side.m_currentEvent = EvUCEAnswer;
            side.m_device[CSTA_CALLING].init();
            // The device is initialised before the number is set, so nothing but the number
            // describes it.
            side.m_device[CSTA_CALLING].deviceID.setDn(acd ? "2005" : "2003");
            g_pCstaSvcCommonCtx->m_callCharacteristics = 0;
            static cUceAnswer answer;
            answer = cUceAnswer();
            reinterpret_cast<cUceBaseMsg*>(&answer)->m_messageId = UCE_MSGTYPE_ANSWER;
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&answer);
            result = CstaBDeliveredAnswer(e, d);
            UceCurrentMsg = saved;
            // Copied out before the shared characteristics are cleared, because the check after
            // the body needs them and the next pass must start without the ACD mark.
            characteristics = g_pCstaSvcCommonCtx->m_callCharacteristics;
            g_pCstaSvcCommonCtx->m_callCharacteristics = 0;
        });
        EXPECT_EQ(result, CSTA_ESTABLISHED);
        EXPECT_EQ((characteristics & CC_ACDCALL) != 0, acd);
        // The cause and the mark go together: 28 with CC_ACDCALL for the distribution device, 0
        // without it for the other.
        expectEvents({{CSTA_EVENT_ESTABLISHED, acd ? 28 : 0, CSTA_STATE_CONNECTED}});
    }
}

// B answers on a keyset line while A's side is Delivered: a line other than
// the prime line is reported as a non-prime answer (DIVERTED for the line
// first, cause 17); the prime line itself is not.
TEST_F(CstaAlertingStatesTest, DeliveredAnswerOnAKeysetLine)
{
    const struct
    {
        const char* name;
        const char* line;
        bool nonPrime;
    } cases[] = {
        {"secondary line", "5557301", true},
        {"prime line", "5557300", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            // The prime number of leg 1, the answering side. A line equal to it is the device
            // itself; another number is a further line on its keyset.
            ASSERT_EQ(UceRWcontext->setPrimeDn("5557300", 1), 0);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_device[CSTA_B_PARTY].init();
            side.m_device[CSTA_B_PARTY].deviceID.setDn(c.line);
            side.m_flags = 0;
            side.m_flags2 = 0;
            side.m_forwardType = 0;
            side.m_currentCstaCause = 0;
            side.m_currentEvent = EvUCEAnswer;
            static cUceAnswer answer;
            answer = cUceAnswer();
            reinterpret_cast<cUceBaseMsg*>(&answer)->m_messageId = UCE_MSGTYPE_ANSWER;
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&answer);
            CstaADeliveredAnswer(e, d);
            UceCurrentMsg = saved;
            // The prime number belongs to the call and is emptied before the next row sets it
            // again.
            UceRWcontext->setPrimeDn("", 1);
        });
        // Judged by the first event only, because the answer's own report may follow and is not
        // the subject. The DIVERTED for the line has to come before it.
        bool divertedFirst = false;
        const std::vector<sEv> events = takeEvents();
        // Guards the access to the first element. With no events at all the answer counts as not
        // diverted.
        if (!events.empty())
            divertedFirst = events.front().event == CSTA_EVENT_DIVERTED && events.front().cause == 17;
        EXPECT_EQ(divertedFirst, c.nonPrime);
        drain();
    }
}

// A call pick-up reported in Delivered, on the picker's call (A side in
// ServiceInitiated) and in WaitCPUComplete, through each state's CSTA
// information handler: who leaves (DIVERTED, Idle), who
// waits (42) with the picker as its new partner, and the completion
// (ESTABLISHED, then HELD when the call stays held), all with cause 14 (4
// after a network pick-up's NETWORKREACHED).
TEST_F(CstaAlertingStatesTest, CallPickupReports)
{
    // Describes one of the two kinds of pick-up information and the state in which it arrives. The
    // fields cpuType and held belong to the success and the completion respectively and are
    // ignored for the other.
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t state;
        int32_t kind;  // 9 success, 10 complete
        // A value of 3 is no valid pick-up type: the state stays and nothing is sent, though the
        // cause is already 14 by then. 2 is a directed pick-up, whose picker reports nothing at
        // this point.
        int32_t cpuType;
        // False for a pick-up in the network. The waiting A side then reports NETWORKREACHED after
        // its DIVERTED, and the stored cause becomes 4.
        bool local;
        uint64_t flags;
        bool held;
        // The state before the wait. It tells the picker, who came from CSTA_A_SVC_INITIATED, from
        // the party that stayed, who came from CSTA_HOLDING; held calls therefore end in CSTA_HELD
        // for the first and CSTA_HOLDING for the second.
        int32_t previous;
        int next;
        std::vector<sEv> events;
        int32_t causeAfter;
    } cases[] = {
        {"B rings, picked", 1, CSTA_DELIVERED, 9, 0, true, CSTA_MLHG_CALL, false, 0, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_NULL}}, 14},
        {"A waits for the picker", 0, CSTA_DELIVERED, 9, 0, true, 0, false, 0, CSTA_WAIT_CPU_COMPLETE,
         {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_CONNECTED}}, 14},
        {"A waits, network pick-up", 0, CSTA_DELIVERED, 9, 0, false, 0, false, 0, CSTA_WAIT_CPU_COMPLETE,
         {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_CONNECTED}, {CSTA_EVENT_NETWORKREACHED, 14, CSTA_STATE_CONNECTED}}, 4},
        {"wrong pick-up type", 1, CSTA_DELIVERED, 9, 3, true, 0, false, 0, -1, {}, 14},
        {"the picker", 0, CSTA_A_SVC_INITIATED, 9, 0, true, 0, false, 0, CSTA_WAIT_CPU_COMPLETE,
         {{CSTA_EVENT_CONNECTIONCLEARED, 14, CSTA_STATE_NULL}}, 14},
        {"the picker, directed pick-up", 0, CSTA_A_SVC_INITIATED, 9, 2, true, CSTA_DIRECTEDPICKUPCALL, false, 0,
         CSTA_WAIT_CPU_COMPLETE, {}, 14},
        {"the picker, complete", 0, CSTA_WAIT_CPU_COMPLETE, 10, 0, true, CSTA_DIRECTEDPICKUPCALL, false,
         CSTA_A_SVC_INITIATED, CSTA_ESTABLISHED, {{CSTA_EVENT_ESTABLISHED, 14, CSTA_STATE_CONNECTED}}, 14},
        {"the picker, complete and held", 0, CSTA_WAIT_CPU_COMPLETE, 10, 0, true, 0, true, CSTA_A_SVC_INITIATED,
         CSTA_HELD,
         {{CSTA_EVENT_ESTABLISHED, 14, CSTA_STATE_CONNECTED}, {CSTA_EVENT_HELD, 14, CSTA_STATE_CONNECTED}}, 14},
        {"the staying party, complete and held", 1, CSTA_WAIT_CPU_COMPLETE, 10, 0, true, 0, true, CSTA_HOLDING,
         CSTA_HOLDING, {{CSTA_EVENT_ESTABLISHED, 14, CSTA_STATE_CONNECTED}, {CSTA_EVENT_HELD, 14, CSTA_STATE_HOLD}},
         14},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, c.state, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_previousState = c.previous;
            side.m_device[CSTA_B_PARTY].deviceID.setDn("2002");
            side.m_currentCstaCause = c.kind == 10 && !c.local ? 4 : 0;
            auto* call = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(call, nullptr);
            // The whole record is cleared before the kind is written, so that words of the event's
            // former content cannot be read as pick-up data.
            std::memset(call->get_data(), 0, sizeof(sCstaInfoData));
            std::memcpy(call->get_data(), &c.kind, sizeof c.kind);
            if (c.kind == 9)
            {
                // The data behind the eight bytes of the record's head are seen as the structure
                // for a success. The completion below uses the same place with another structure,
                // so the kind has to be right before either is read.
                auto* data = reinterpret_cast<sCstaCPUSuccessData*>(call->get_data() + 8);
                data->m_cpuCallType = c.cpuType;
                data->m_localPickup = c.local ? 1 : 0;
                // The party from which the call was picked. It equals the B party's number set
                // above.
                data->m_pickedFromDn.setDn("2002");
            }
            else
            {
                auto* data = reinterpret_cast<sCstaCPUCompleteData*>(call->get_data() + 8);
                data->m_localPickup = c.local ? 1 : 0;
                // Says that the media were settled, so the completion may report the call as
                // established at once.
                data->m_mediaRenegotiationOk = 1;
                data->m_heldAfterPickup = c.held ? 1 : 0;
            }
            // Each state has its own handler for CSTA information. The row's state selects it
            // here, as the state table is not involved in this test.
            const int next = c.state == CSTA_WAIT_CPU_COMPLETE ? CstaWaitCPUCompleteCstaInfo(e, d)
                             : c.state == CSTA_A_SVC_INITIATED ? CstaASvcInitCstaInfo(e, d)
                                                               : CstaDeliveredCstaInfo(e, d);
            EXPECT_EQ(next, c.next);
            EXPECT_EQ(side.m_currentCstaCause, c.causeAfter);
            if (c.kind == 9 && c.next == CSTA_WAIT_CPU_COMPLETE && c.state == CSTA_A_SVC_INITIATED)
            {
                // For the picker both roles have to name the same party: the event is built with
                // the new destination, and later events of the call speak of the B party.
                EXPECT_EQ(std::string(side.m_device[CSTA_B_PARTY].getDnUri(false)),
                          std::string(side.m_device[CSTA_NEW_DESTINATION].getDnUri(false)))
                    << "the picked call's party is the picker's partner";
            }
            if (c.kind == 10)
            {
                // The pick-up ends with its completion. A mark left here would make later reports
                // of the call look like part of a pick-up.
                EXPECT_EQ(side.m_flags & (CSTA_DIRECTEDPICKUPCALL | CSTA_CALL_PICKUP), 0u);
            }
            // Picked by the row's name, so the string here has to stay equal to the one in the
            // table.
            if (c.name == std::string("B rings, picked"))
            {
                EXPECT_EQ(side.m_flags & CSTA_MLHG_CALL, 0u) << "no parallel hunt: the hunt-group mark goes";
            }
        });
        expectEvents(c.events);
    }
}

// The completion wrapped in call-management information leads WaitCPUComplete
// where the CSTA information itself does; another indication or another
// information kind changes nothing.
TEST_F(CstaAlertingStatesTest, WaitCPUCompleteTakesTheWrappedCompletion)
{
    // One message in the three variants that matter: the right indication with the right kind, and
    // each of the two replaced by another.
    struct sCase
    {
        const char* name;
        int32_t indication;
        int32_t kind;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"completion", CMS_IND_CSTA_INFO, CSTAINFO_TYPE_CPU_COMPLETE, CSTA_ESTABLISHED,
         {{CSTA_EVENT_ESTABLISHED, 14, CSTA_STATE_CONNECTED}}},
        {"other kind", CMS_IND_CSTA_INFO, CSTAINFO_TYPE_DND, -1, {}},
        {"other indication", CMS_IND_MWCI_INFO, CSTAINFO_TYPE_CPU_COMPLETE, -1, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_WAIT_CPU_COMPLETE, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            // The picker's former state, so an accepted completion is that of a picker whose call
            // is not held and leads to Established.
            g_pCstaSvcCtx->m_previousState = CSTA_A_SVC_INITIATED;
            auto record = std::make_unique<sCstaInfoData>();
            std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
            record->m_CstaInfoType = c.kind;
            // The completion's data start at byte 8 of the record, behind its head.
            auto* data = reinterpret_cast<sCstaCPUCompleteData*>(reinterpret_cast<uint8_t*>(record.get()) + 8);
            data->m_localPickup = 0;
            data->m_mediaRenegotiationOk = 1;
            int next = 0;
            // The complete record is wrapped, so its length is no reason for refusing it; the
            // indication and the kind decide.
            asCmsInfo(c.indication, EvUCECstaInfo, record.get(), sizeof *record,
                      [&] { next = CstaWaitCPUCompleteCMSInfo(e, d); });
            EXPECT_EQ(next, c.next);
        });
        expectEvents(c.events);
    }
}

// A keyset line's display as the line-mode provisioning shows it: the line's
// own subscriber display, as the A party sees it, replacing what the role
// showed.
TEST_F(CstaAlertingStatesTest, DeviceModeDisplayOfAKeysetLine)
{
    inSide(0, CSTA_DELIVERED, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        // The A party is the viewer for whom the line's display is made. Its number is set first,
        // before the display is asked for.
        side.m_device[CSTA_A_PARTY].deviceID.setDn("2001");
        side.m_device[CSTA_B_PARTY].deviceID.setDn(kCaller);
        // Gives the B party a key id that differs from its number. The display has to follow the
        // device's number and not this id.
        CstaSetKeyId(CSTA_B_PARTY, "+15550100");
        // Starts from an empty display, so the first number found was put there by the function.
        side.m_device[CSTA_B_PARTY].m_display = sCisDisplayInfo{};
        CstaSetDeviceModeDisplay(&side, CSTA_B_PARTY, 1);
        EXPECT_EQ(std::string(side.m_device[CSTA_B_PARTY].m_display.m_numInfo.m_number.getDn()), kCaller);
        // The display of the first line is still stored. The second call must replace it and not
        // merely fill in what is absent.
        side.m_device[CSTA_B_PARTY].deviceID.setDn("5550199");
        CstaSetDeviceModeDisplay(&side, CSTA_B_PARTY, 1);
        EXPECT_EQ(std::string(side.m_device[CSTA_B_PARTY].m_display.m_numInfo.m_number.getDn()), "5550199");
    });
    expectEvents({});
}

// The other party's pending request, relayed by call management while the
// call is connected: its begin and end mark and clear this side's
// other-side-pending and transfer or handover marks (D2 not retrieved
// automatically after a single-step transfer of a holding or held party, or
// a transfer to voice mail of a holding one); Holding takes only the
// requests it follows.
TEST_F(CstaAlertingStatesTest, ConnectedOtherPartysPendingRequest)
{
    const uint32_t ev = UCE_CMS_ITEM_EVENT;
    // The mark set for the duration of the other party's request.
    const uint64_t pending = CSTA2_OTHERSIDE_REQUEST_PENDING;
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t begin;
        int32_t request;
        // The state D1 was in when it raised the information. A holding D1 keeps this side from
        // being retrieved automatically after the transfer; a held one does so for the single-step
        // transfer and not for the transfer to voice mail.
        int32_t requesterState;
        uint64_t flagsBefore;
        uint64_t flags2Before;
        uint64_t flagsAfter;
        uint64_t flags2After;
    } cases[] = {
        {"single-step transfer begins at a holding D1", CSTA_ESTABLISHED, 1, CSTA_REQ_SINGLESTEPTRANSFERCALL,
         CSTA_HOLDING, 0, 0, CSTA_SINGLESTEPTRANSFER | CSTA_NO_AUTO_RETRIEVE, pending},
        {"single-step transfer ends", CSTA_ESTABLISHED, 0, CSTA_REQ_SINGLESTEPTRANSFERCALL, CSTA_HOLDING,
         CSTA_SINGLESTEPTRANSFER | CSTA_NO_AUTO_RETRIEVE, pending, CSTA_NO_AUTO_RETRIEVE, 0},
        {"transfer to voice mail begins at a held D1", CSTA_ESTABLISHED, 1, CSTA_REQ_TRANSFERTOVM, CSTA_HELD, 0, 0,
         CSTA_TRANSFERTOVM, pending},
        {"transfer to voice mail ends", CSTA_ESTABLISHED, 0, CSTA_REQ_TRANSFERTOVM, CSTA_HELD,
         CSTA_TRANSFERTOVM | CSTA_NO_AUTO_RETRIEVE, pending, 0, 0},
        {"seamless handover to the ONS begins", CSTA_ESTABLISHED, 1, CSTA_REQ_SEAMLESS_HANDOVER, CSTA_ESTABLISHED, 0,
         0, CSTA_HANDOVER_TO_ONS, pending | CSTA2_SEAMLESS_HANDOVER},
        {"another request only marks it pending", CSTA_ESTABLISHED, 1, CSTA_REQ_ANSWERCALL, CSTA_ESTABLISHED, 0, 0, 0,
         pending},
        {"another request's end only clears the pending mark", CSTA_ESTABLISHED, 0, 20, CSTA_HELD,
         CSTA_SINGLESTEPTRANSFER | CSTA_NO_AUTO_RETRIEVE, pending, CSTA_SINGLESTEPTRANSFER | CSTA_NO_AUTO_RETRIEVE, 0},
        {"silent handover to the ONS begins", CSTA_ESTABLISHED, 1, CSTA_REQ_SILENT_HANDOVER, CSTA_ESTABLISHED, 0, 0,
         CSTA_SINGLESTEPTRANSFER | CSTA_HANDOVER_TO_ONS, pending},
        {"silent handover ends: both targets cleared", CSTA_ESTABLISHED, 0, CSTA_REQ_SILENT_HANDOVER_AUTO,
         CSTA_ESTABLISHED, CSTA_SINGLESTEPTRANSFER | CSTA_HANDOVER_TO_ONS, pending | CSTA2_HANDOVER_TO_OND, 0, 0},
        {"transfer to voice mail begins at a holding D1", CSTA_ESTABLISHED, 1, CSTA_REQ_TRANSFERTOVM, CSTA_HOLDING, 0,
         0, CSTA_TRANSFERTOVM | CSTA_NO_AUTO_RETRIEVE, pending},
        {"Holding: a single-step transfer", CSTA_HOLDING, 1, CSTA_REQ_SINGLESTEPTRANSFERCALL, CSTA_ESTABLISHED, 0, 0,
         CSTA_SINGLESTEPTRANSFER, pending},
        {"Holding: a transfer to voice mail is not followed", CSTA_HOLDING, 1, CSTA_REQ_TRANSFERTOVM, CSTA_HOLDING, 0,
         0, 0, 0},
    };
    // The marks this information can touch. The comparison is limited to them, so other marks of
    // the call do not disturb it, while a mark set by mistake for another request is still found.
    const uint64_t watched = CSTA_SINGLESTEPTRANSFER | CSTA_NO_AUTO_RETRIEVE | CSTA_TRANSFERTOVM | CSTA_HANDOVER_TO_ONS;
    const uint64_t watched2 = pending | CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(1, c.state, 2, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {},
                [&](UceEvent* e, UceDistributor* d) {
                    transfer(c.flagsBefore, 0, 0, c.flags2Before);
                    // The words are begin or end at byte 8, the request at 12 and the requester's
                    // state at 20. The state stays in all rows.
                    asCmsItems(CMS_IND_CSTA_INFO,
                               {{ev, cstaInfoItem(CSTAINFO_TYPE_REQUEST_PENDING,
                                                  {{8, c.begin}, {12, c.request}, {20, c.requesterState}})}},
                               [&] { EXPECT_EQ(CstaBFsm.exe(c.state, EvUCECmsInfo, e, d), -1); });
                    // The ends are not alike: a transfer to voice mail clears its own mark and
                    // CSTA_NO_AUTO_RETRIEVE, while a single-step transfer clears its own mark and
                    // leaves the other one set.
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags & watched, c.flagsAfter);
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & watched2, c.flags2After);
                    // The call's own indication of a handover, which lies outside the side's
                    // record. It has to be on after the begin of a handover request and off after
                    // its end or after other requests.
                    const bool handover = UceRWcontext->checkStatusIndication3(0x2000000000000ull);
                    const bool isHandover = c.request == CSTA_REQ_SEAMLESS_HANDOVER ||
                                            c.request == CSTA_REQ_SILENT_HANDOVER ||
                                            c.request == CSTA_REQ_SILENT_HANDOVER_AUTO;
                    EXPECT_EQ(handover, isHandover && c.begin == 1);
                });
        expectEvents({});
    }
}

// Request-pending information without its data: reported, no mark changed,
// no state change.
TEST_F(CstaAlertingStatesTest, PendingRequestWithoutDataIsReported)
{
    // Static for the captureless observer, which cannot reach an ordinary local variable.
    static std::vector<std::string> lines;
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    asOwner(1, CSTA_ESTABLISHED, 2, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent*, UceDistributor*) {
                transfer(CSTA_SINGLESTEPTRANSFER, 0, 0, CSTA2_OTHERSIDE_REQUEST_PENDING);
                // Read back after the preparation and compared later, so the check covers marks
                // the preparation may have added as well.
                const uint64_t flags = g_pCstaSvcCtx->m_flags;
                const uint64_t flags2 = g_pCstaSvcCtx->m_flags2;
                const unsigned char detailed = globaldetailedTraceFlag;
                globaldetailedTraceFlag = 1;
                lines.clear();
                // Called directly with a null pointer, as a message passing through the table
                // would bring its data along.
                EXPECT_EQ(CstaHandleCstaInfoReqPending(nullptr), CSTA_NO_STATE_CHANGE);
                globaldetailedTraceFlag = detailed;
                EXPECT_EQ(g_pCstaSvcCtx->m_flags, flags);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags2, flags2);
            });
    expectEvents({});
    OpRttSetCallTraceObserver(nullptr);
    // The text begins with the closing bracket of the trace prefix, so the handler's name has to
    // stand right behind it, and the line has to be written exactly once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find(") CstaHandleCstaInfoReqPending: Null ptr to CstaReqPendingData") !=
                                       std::string::npos;
                            }),
              1);
}

// The other party's pending request as its side really raises it and the
// call-management service relays it: D1 raises the request-pending
// information (CstaRaiseCstaInfoReqPending, its own state as the
// requester's), the service's relay carries it whole to D2's call, and D2's
// connected state marks or clears its side: D2 is not retrieved
// automatically after a single-step transfer of a holding D1, nor after a
// transfer to voice mail of a holding one (a held one's leaves it); a
// handover to the one-number device marks the device and the call-engine
// handover indication; the end of a single-step transfer leaves the
// no-auto-retrieve mark.
TEST_F(CstaAlertingStatesTest, OtherPartysPendingRequestAsD1RaisesIt)
{
    // Marks expected on D2 while the request runs and the status bit that tells the call itself of
    // a handover.
    const uint64_t pending = CSTA2_OTHERSIDE_REQUEST_PENDING;
    const uint64_t handoverIndication = 0x2000000000000ull;
    struct sCase
    {
        const char* name;
        int32_t request;
        // Selects the one-number device as the handover's target and not the service. D2 then gets
        // CSTA2_HANDOVER_TO_OND where the hand-made record for the service gave
        // CSTA_HANDOVER_TO_ONS.
        bool toOnd;
        bool begin;
        // D1 is put into this state before it raises the information, and its state travels in the
        // record. Nothing else tells D2 whether the requester was holding or held.
        int32_t d1State;
        int32_t d2State;
        uint64_t flagsBefore;
        uint64_t flags2Before;
        uint64_t flagsAfter;
        uint64_t flags2After;
        bool handover;
    } cases[] = {
        {"single-step transfer begins at a holding D1", CSTA_REQ_SINGLESTEPTRANSFERCALL, false, true, CSTA_HOLDING,
         CSTA_ESTABLISHED, 0, 0, CSTA_SINGLESTEPTRANSFER | CSTA_NO_AUTO_RETRIEVE, pending, false},
        {"transfer to voice mail begins at a held D1", CSTA_REQ_TRANSFERTOVM, false, true, CSTA_HELD, CSTA_ESTABLISHED,
         0, 0, CSTA_TRANSFERTOVM, pending, false},
        {"transfer to voice mail begins at a holding D1", CSTA_REQ_TRANSFERTOVM, false, true, CSTA_HOLDING,
         CSTA_HELD, 0, 0, CSTA_TRANSFERTOVM | CSTA_NO_AUTO_RETRIEVE, pending, false},
        {"seamless handover to the device begins", CSTA_REQ_SEAMLESS_HANDOVER, true, true, CSTA_ESTABLISHED,
         CSTA_HOLDING, 0, 0, 0, pending | CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND, true},
        {"single-step transfer ends", CSTA_REQ_SINGLESTEPTRANSFERCALL, false, false, CSTA_HOLDING, CSTA_ESTABLISHED,
         CSTA_SINGLESTEPTRANSFER | CSTA_NO_AUTO_RETRIEVE, pending, CSTA_NO_AUTO_RETRIEVE, 0, false},
    };
    const uint64_t watched = CSTA_SINGLESTEPTRANSFER | CSTA_NO_AUTO_RETRIEVE | CSTA_TRANSFERTOVM | CSTA_HANDOVER_TO_ONS;
    const uint64_t watched2 = pending | CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // D1: what its side raises for the call-management service.
        std::vector<uint8_t> data;
        // The receiver of the raised information. -1 remains when none was raised, which the check
        // after the body reports.
        int32_t owner = -1;
        inSide(0, c.d1State, [&](UceEvent*, UceDistributor* d) {
            CstaRaiseCstaInfoReqPending(c.request, c.toOnd, c.begin, d);
            UceEvent* ev = nullptr;
            // Takes each event off the distributor and deletes it. Without that, D1's own call
            // would go on to process the information as its own.
            while (d->event_stack().pop(ev))
            {
                auto* call = dynamic_cast<UceCallEvent*>(ev);
                if (call && ev->get_event_id() == EvUCECstaInfo)
                {
                    owner = ev->get_owner_model_id();
                    data.assign(call->get_data(), call->get_data() + sizeof(sCstaInfoData));
                }
                delete ev;
            }
        });
        ASSERT_EQ(owner, CMS::kServiceId) << "raised for the call-management service";
        ASSERT_EQ(data.size(), sizeof(sCstaInfoData));
        // The service's relay of it, as D2's call receives it.
        auto relay = std::make_unique<cUceCmsInfo>();
        sCommonContextId first{};
        first.contextName[0] = 0x41;
        // The relay is made by the service's own function from D1's bytes. A change in the
        // record's layout on one side of the exchange would therefore be found here, which a
        // hand-written message could not show.
        ASSERT_TRUE(CMS::buildRelay(*relay, m_ctx, first, "uagate11", 0, EvUCECstaInfo, data.data(), data.size(),
                                    nullptr));
        asOwner(1, c.d2State, 2, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {},
                [&](UceEvent* e, UceDistributor* d) {
                    transfer(c.flagsBefore, 0, 0, c.flags2Before);
                    // Cleared first, so the indication found afterwards was set by this request;
                    // it is cleared once more at the end because it belongs to the call.
                    UceRWcontext->clearStatusIndication3(handoverIndication);
                    cUceBaseMsg* saved = UceCurrentMsg;
                    const uint32_t savedLength = UceCurrentMsglen;
                    // The relay is the current message, with its length, while the table runs. The
                    // former message is put back before the record is checked.
                    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(relay.get());
                    UceCurrentMsglen = sizeof *relay;
                    EXPECT_EQ(CstaBFsm.exe(c.d2State, EvUCECmsInfo, e, d), -1);
                    UceCurrentMsg = saved;
                    UceCurrentMsglen = savedLength;
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags & watched, c.flagsAfter);
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & watched2, c.flags2After);
                    EXPECT_EQ(UceRWcontext->checkStatusIndication3(handoverIndication), c.handover);
                    UceRWcontext->clearStatusIndication3(handoverIndication);
                });
        expectEvents({});
    }
}

namespace
{
// The report that a transfer has become active, in one of the states that take it. Held sides,
// marks, hunt-group action and former state together decide cause and next state.
struct sActiveCase
{
    const char* name;
    int32_t state;
    int32_t side;
    int32_t eventId;  // EvUCEMWCInfoA or EvUCEMWCInfoB
    int32_t type;
    uint64_t flags;
    uint64_t flags2;
    // The held sides of the joined call. There is one HELD for each, and a held partner also turns
    // ESTABLISHED from connected to hold.
    uint64_t held3;
    // Set to CSTA_WAIT_CPU_COMPLETE in the rows after a pick-up. There the first call's report is
    // taken by a side waiting for media, which otherwise leaves it alone, and a second call gets
    // cause 0.
    int32_t previousState;
    // 4 is a queue overflow and gives the second call cause 31. Rows with the same action and a
    // forwarded transfer, a handover or a pick-up show that those come first, with 8, 19 and 0.
    int32_t mlhgAction;
    int next;
    std::vector<sEv> events;
};
}  // namespace

// The transfer becomes active on the joined call, through the state tables
// of the states that take it: ESTABLISHED of the new partner (in hold when
// the side's partner is held), one HELD per held side of the joined call
// (holding party B first), and the state the holds give; the second call's
// cause rules; the pick-up's second call; the handover's ESR to the
// one-number service ending the second context of an answer waiting for
// its media.
TEST_F(CstaAlertingStatesTest, TransferBecomesActive)
{
    // Short names for the states, sending half calls, types, events and connection states, so that
    // a row stays readable in one or two lines.
    const int32_t E = CSTA_ESTABLISHED, H = CSTA_HELD, O = CSTA_HOLDING, D = CSTA_DELIVERED,
                  W = CSTA_ANSWERED_WAIT_FOR_MEDIA, P = CSTA_PARK_RECALL_IN_PROGRESS;
    const int32_t A = EvUCEMWCInfoA, B = EvUCEMWCInfoB;
    const int32_t primary = UCE_MWCI_CT_ACTIVE_PRIMARY, secondary = UCE_MWCI_CT_ACTIVE_SECONDARY;
    const int32_t est = CSTA_EVENT_ESTABLISHED, held = CSTA_EVENT_HELD;
    const int32_t conn = CSTA_STATE_CONNECTED, hold = CSTA_STATE_HOLD;
    const uint64_t sh = CSTA2_SEAMLESS_HANDOVER;
    // Held marks and next state: with B held, the A side is the holder and goes to Holding with
    // ESTABLISHED and HELD in hold, while the B side is the one held and goes to Held with both in
    // connected. With both held, the A side sends ESTABLISHED and two HELD, three events in all,
    // and ends in Holding.
    const sActiveCase cases[] = {
        {"Held, own half call: nobody held", H, 0, A, primary, 0, 0, 0, 0, 0, E, {{est, 0, conn}}},
        {"Held, partner's half call", H, 1, A, primary, 0, 0, 0, 0, 0, E, {{est, 0, conn}}},
        {"Holding A, B held: A holds", O, 0, A, primary, 0, 0, kBSideHeld, 0, 0, O,
         {{est, 0, hold}, {held, 2, hold}}},
        {"Holding B, B held: B is held", O, 1, B, primary, 0, 0, kBSideHeld, 0, 0, H,
         {{est, 0, conn}, {held, 2, conn}}},
        {"Held A, both held: two HELD", H, 0, B, primary, 0, 0, kASideHeld | kBSideHeld, 0, 0, O,
         {{est, 0, hold}, {held, 2, hold}, {held, 2, hold}}},
        {"Established, partner's during a handover", E, 1, A, primary, 0, sh, 0, 0, 0, E, {{est, 0, conn}}},
        {"Delivered A, B's information", D, 0, B, primary, 0, 0, 0, 0, 0, E, {{est, 0, conn}}},
        {"Delivered B, A's information, A held", D, 1, A, primary, 0, 0, kASideHeld, 0, 0, O,
         {{est, 0, hold}, {held, 2, hold}}},
        {"Park recall", P, 0, B, primary, 0, CSTA2_PARK_RECALL, 0, 0, 0, E, {{est, 0, conn}}},
        {"Wait for media: second call", W, 1, B, secondary, 0, 0, 0, 0, 0, E, {{est, 0, conn}}},
        {"Wait for media: second call, the other side holds", W, 1, B, secondary, 0, 0, kBSideHeld, 0, 0, H,
         {{est, 0, conn}, {held, 2, conn}}},
        {"Wait for media: second call of a queue overflow", W, 1, B, secondary, 0, 0, 0, 0, 4, E, {{est, 31, conn}}},
        {"Wait for media: forwarded call transferred", W, 1, B, secondary,
         CSTA_FORWARD_IN_PROGRESS | CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 0, 0, 4, E, {{est, 8, conn}}},
        {"Wait for media: second call of a seamless handover", W, 1, B, secondary, 0, sh, 0, 0, 4, E,
         {{est, 19, conn}}},
        {"Wait for media: second call after a pick-up", W, 1, B, secondary, 0, 0, 0, CSTA_WAIT_CPU_COMPLETE, 4, E,
         {{est, 0, conn}}},
        {"Wait for media: handover's ESR to the one-number service ends D3", W, 1, B, secondary,
         CSTA_SECOND_CALL | CSTA_NORMAL_TRANSFER_IN_PROGRESS, sh | (1ull << 40), 0, 0, 0, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 67, CSTA_STATE_NULL}}},
        {"Wait for media: first call after a pick-up, D2", W, 1, A, primary, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 0,
         CSTA_WAIT_CPU_COMPLETE, 0, E, {{est, 0, conn}}},
        {"Wait for media: first call otherwise", W, 1, A, primary, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 0, 0, 0, -1,
         {}},
    };
    for (const sActiveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = recallInfo(c.type, 0, 0);
        asOwner(
            c.side, c.state, c.eventId == A ? 1 : 2, c.eventId,
            [&](UceEvent*, UceDistributor*) {
                // The side is prepared as part of a transfer made by the A side. The held marks go
                // into the call's status bits and have to be cleared again below.
                transfer(c.flags, 0, c.held3, c.flags2);
                g_pCstaSvcCtx->m_previousState = c.previousState;
                g_pCstaSvcCtx->m_mlhgAction = c.mlhgAction;
            },
            [&](UceEvent* e, UceDistributor* d) {
                // Written once more right before the table is entered, since the rows after a
                // pick-up differ from the others by this value.
                g_pCstaSvcCtx->m_previousState = c.previousState;
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                EXPECT_EQ(fsm.exe(c.state, c.eventId, e, d), c.next);
                // The held bits belong to the call and not to the side's record, so the row
                // removes what it has set.
                UceRWcontext->clearStatusIndication3(kASideHeld | kBSideHeld);
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        expectEvents(c.events);
    }
}

// Another type is not an active transfer: nothing sent, no state.
TEST_F(CstaAlertingStatesTest, TransferActiveOfAnotherType)
{
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        // The function is called with a completion, a type close to the active one. It has to
        // refuse it by itself and not rely on its callers.
        EXPECT_EQ(CstaProcessMWCInfoCtActive(UCE_MWCI_CT_COMPLETE_PRIMARY), -1);
    });
    expectEvents({});
}

// A transfer completed toward the network (not local) in the connected
// states and in Delivered: the transfer marks end, the network-transfer
// mark is set and the side that transferred is recorded (the own side for
// the own half call's information, the partner for the partner's); a local
// transfer leaves them.
TEST_F(CstaAlertingStatesTest, TransferCompletedTowardTheNetwork)
{
    // The marks of the kinds of transfer that can be under way. All are set at the start, so their
    // end can be observed.
    const uint64_t marks = CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFER_TO_MLHG;
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t side;
        int32_t eventId;
        int32_t type;
        // 0 for a transfer toward the network, 1 for a local one, which is the row that expects no
        // change of the marks or of the side.
        uint8_t local;
        bool network;
        int32_t transferringSide;
    } cases[] = {
        {"Established A, own completion", CSTA_ESTABLISHED, 0, EvUCEMWCInfoA, UCE_MWCI_CT_COMPLETE_PRIMARY, 0, true, 0},
        {"Established B, partner's completion", CSTA_ESTABLISHED, 1, EvUCEMWCInfoA, UCE_MWCI_CT_COMPLETE_PRIMARY, 0,
         true, 0},
        {"Held A, partner's second call", CSTA_HELD, 0, EvUCEMWCInfoB, UCE_MWCI_CT_COMPLETE_SECONDARY, 0, true, 1},
        {"Holding B, own completion", CSTA_HOLDING, 1, EvUCEMWCInfoB, UCE_MWCI_CT_COMPLETE_PRIMARY, 0, true, 1},
        {"Established A, local transfer", CSTA_ESTABLISHED, 0, EvUCEMWCInfoA, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, false,
         7},
        {"Delivered B, A's second call", CSTA_DELIVERED, 1, EvUCEMWCInfoA, UCE_MWCI_CT_COMPLETE_SECONDARY, 0, true, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = recallInfo(c.type, 0, 0);
        info->m_mwciSpeData.m_ctComplete.isLocalTransfer = c.local;
        asOwner(
            c.side, c.state, c.eventId == EvUCEMWCInfoA ? 1 : 2, c.eventId, [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                // 7 is neither side. It is replaced by 0 or 1 when the transferring side is
                // recorded and is still there after the local transfer.
                transfer(marks, 7);
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                fsm.exe(c.state, c.eventId, e, d);
                // The equality covers both kinds: the mark has to be set for a network transfer
                // and must not be set for a local one.
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_NETWORK_TRANSFER) != 0, c.network);
                // Follows the half call that sent the information, whichever side receives it: a
                // report from the A half call gives 0 and one from the B half call gives 1.
                EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, c.transferringSide);
                if (c.network)
                {
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFER_TO_MLHG), 0u);
                }
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        // The completion's reports are taken off without a comparison; this test is about the
        // marks and the recorded side.
        takeEvents();
        drain();
    }
}

namespace
{
// Transfer information relayed by call management. The effect depends on which transfer device the
// side is, and the row gives that through the marks and the transferring field.
struct sTransferCmsCase
{
    const char* name;
    int32_t state;
    int32_t side;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
    uint64_t flags;
    // True makes this side D1. Otherwise the opposite side transfers, and the side is D2, or D3
    // when the second-call mark is set too.
    bool transferring;  // this side transfers (D1)
    uint64_t held3;
    int next;
    std::vector<sEv> events;
    uint64_t flagsSet;
    uint64_t flagsClear;
    int32_t causeAfter;  // -1: not checked
};
}  // namespace

// Transfer information relayed by call management, through the state
// tables: the transferred call ringing at its new destination (DELIVERED of
// the partner, Delivered or Holding; serial ringing's cause and end), the
// blind transfer's second call id, and transfer security's recall,
// intercept and park recall on each transfer device (the transferred-to
// side leaving the call).
TEST_F(CstaAlertingStatesTest, TransferCallManagementInformation)
{
    // Names for the item kinds and, below, for the states and marks of the table.
    const uint32_t ev = UCE_CMS_ITEM_EVENT;
    const uint32_t sync = UCE_CMS_ITEM_SYNC_DATA;
    const int32_t Dl = CSTA_DELIVERED, E = CSTA_ESTABLISHED, H = CSTA_HELD, O = CSTA_HOLDING;
    const uint64_t normal = CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    const uint64_t second = normal | CSTA_SECOND_CALL;
    // Two kinds of information that differ in their type and share the place of the action at byte
    // 8. For the call transfer 4 is the ringing at the new destination and 2 the second call; for
    // the security 0 is a recall, 1 an intercept and 2 a park recall.
    const auto callTransfer = [](int32_t action) { return cstaInfoItem(CSTAINFO_TYPE_CALL_TRANSFER, {{8, action}}); };
    const auto security = [](int32_t kind) { return cstaInfoItem(CSTAINFO_TYPE_CT_SECURITY, {{8, kind}}); };
    const int32_t div = CSTA_EVENT_DIVERTED, del = CSTA_EVENT_DELIVERED;
    const int32_t conn = CSTA_STATE_CONNECTED, hold = CSTA_STATE_HOLD;
    // One intercept, three devices: D2 reports DIVERTED 84 and stays, D3 reports it in NULL and
    // leaves the call for Idle. A recall at D1 sends nothing but still stores cause 85. The park
    // recall at D3 sends two DIVERTED, first in connected for the other party and then in NULL for
    // itself.
    const sTransferCmsCase cases[] = {
        {"Delivered A: transferred call rings", Dl, 0, {{ev, callTransfer(4)}, {sync, syncItem("5557100", 0)}}, 0,
         false, 0, Dl, {{del, 7, conn}}, CSTA_CMS_ACTIVE, 0, 7},
        {"Established B: rings while A is held", E, 1, {{ev, callTransfer(4)}}, 0, false, kASideHeld, O,
         {{del, 7, hold}}, CSTA_CMS_ACTIVE, 0, 7},
        {"Held A: serial ringing after a forward", H, 0, {{ev, callTransfer(4)}},
         CSTA_SERRING_IN_PROGRESS | CSTA_FORWARD_IN_PROGRESS, false, 0, Dl, {{del, 21, conn}}, CSTA_CMS_ACTIVE,
         CSTA_SERRING_IN_PROGRESS, 21},
        {"Holding B: serial ringing", O, 1, {{ev, callTransfer(4)}}, CSTA_SERRING_IN_PROGRESS, false, 0, Dl,
         {{del, 17, conn}}, CSTA_CMS_ACTIVE, CSTA_SERRING_IN_PROGRESS, 17},
        {"Established A: blind transfer's second call", E, 0, {{ev, callTransfer(2)}}, 0, false, 0, -1, {},
         CSTA_CMS_ACTIVE, 0, 7},
        {"Delivered B: other action", Dl, 1, {{ev, callTransfer(3)}}, 0, false, 0, -1, {}, CSTA_CMS_ACTIVE, 0, 7},
        {"Delivered A, D2: recall", Dl, 0, {{ev, security(0)}, {sync, syncItem("5557100", 0)}}, normal, false, 0, -1,
         {{div, 85, conn}}, CSTA_CT_SECURITY_RECALL | CSTA_CMS_ACTIVE, 0, 85},
        {"Delivered B, D2: intercept, A held", Dl, 1, {{ev, security(1)}}, normal | CSTA_CT_SECURITY_RECALL, false,
         kASideHeld, -1, {{div, 84, hold}}, CSTA_CT_SECURITY_INTERCEPT, CSTA_CT_SECURITY_RECALL, 84},
        {"Delivered B, D3: intercept leaves the call", Dl, 1, {{ev, security(1)}}, second, false, 0, CSTA_IDLE,
         {{div, 84, CSTA_STATE_NULL}}, CSTA_CT_SECURITY_INTERCEPT, 0, 84},
        {"Delivered A, D3: park recall", Dl, 0, {{ev, security(2)}}, second, false, 0, CSTA_IDLE,
         {{div, 82, conn}, {div, 82, CSTA_STATE_NULL}}, CSTA_CMS_ACTIVE, 0, 82},
        {"Delivered A, D1: recall reports nothing", Dl, 0, {{ev, security(0)}}, normal, true, 0, -1, {},
         CSTA_CT_SECURITY_RECALL, 0, 85},
        {"Delivered B, D1: park recall", Dl, 1, {{ev, security(2)}}, normal, true, 0, -1, {{div, 82, conn}},
         CSTA_CMS_ACTIVE, 0, 82},
        {"Delivered B: unknown security kind", Dl, 1, {{ev, security(-1)}}, normal, false, 0, -1, {},
         CSTA_CMS_ACTIVE, CSTA_CT_SECURITY_RECALL | CSTA_CT_SECURITY_INTERCEPT, 7},
    };
    for (const sTransferCmsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(c.side, c.state, c.side == 0 ? 1 : 2, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {},
                [&](UceEvent* e, UceDistributor* d) {
                    // The transferring side is the side itself for D1 and the opposite one for the
                    // rest, which is the whole difference between the recall rows of D1 and D2.
                    transfer(c.flags, c.transferring ? c.side : 1 - c.side, c.held3);
                    g_pCstaSvcCtx->m_currentCstaCause = 7;
                    // Used as the cause when the call was forwarded: serial ringing after a
                    // forward reports 21, and serial ringing alone reports 17.
                    g_pCstaSvcCtx->m_forwardType = 21;
                    std::memset(&g_pCstaSvcCommonCtx->m_transferCallId, 0, sizeof g_pCstaSvcCommonCtx->m_transferCallId);
                    const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                    asCmsItems(CMS_IND_CSTA_INFO, c.items, [&] {
                        // The message exists once the helper has built it, so its context is
                        // filled in here, through the current message, right before the table
                        // runs.
                        reinterpret_cast<cUceCmsInfo*>(UceCurrentMsg)->m_cmsContextId.contextName[0] = 0x6A;
                        EXPECT_EQ(fsm.exe(c.state, EvUCECmsInfo, e, d), c.next);
                    });
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsSet, c.flagsSet);
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsClear, 0u);
                    if (c.causeAfter >= 0)
                    {
                        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.causeAfter);
                    }
                    // Chosen by the row's name: the one that contains the words second call has to
                    // keep the relayed context as the transfer's call id, and the others must
                    // leave it empty. The wording of the names matters for that.
                    const bool secondCallKept = std::string(c.name).find("second call") != std::string::npos;
                    EXPECT_EQ(g_pCstaSvcCommonCtx->m_transferCallId.contextName[0], secondCallKept ? 0x6A : 0);
                    // Applies to the row with a recall and the partner's data as second item. The
                    // number in those data becomes the destination to which the call is routed
                    // back.
                    if (c.items.size() == 2 && (c.flagsSet & CSTA_CT_SECURITY_RECALL))
                    {
                        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.getDn()), "5557100")
                            << "the new destination from the partner's data";
                    }
                    // Removes the held bits, which lie in the call and would otherwise change the
                    // connection states of later rows.
                    UceRWcontext->clearStatusIndication3(kASideHeld | kBSideHeld);
                });
        expectEvents(c.events);
    }
}

namespace
{
// A PROGRESS item as call management encapsulates it.
std::vector<uint8_t> progressItem(int32_t eventType, int32_t reason, int32_t notification, uint8_t bitwise = 0,
                                  const char* redirectionNumber = nullptr)
{
    // A negative reason or notification, a zero bit field and a null number each mean that the
    // element is absent. Absent elements get no parameter bit, which is not the same as an element
    // present with the value 0.
    auto progress = std::make_unique<cUceProgress>();
    progress->m_eventType = eventType;
    if (reason >= 0)
    {
        // The bit has to accompany the value. A reader that goes by the parameter bits would
        // otherwise treat the reason as not sent.
        setParam(*progress, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION);
        progress->m_redirectingReason = reason;
    }
    if (notification >= 0)
    {
        setParam(*progress, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
        progress->m_notificationIndicator = notification;
    }
    if (bitwise)
    {
        setParam(*progress, UCE_MSGPARAM_EXT2_BITWISEDATA);
        progress->m_bitwiseData = bitwise;
    }
    if (redirectionNumber)
    {
        setParam(*progress, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER);
        // The number is marked present in the party as well as in the message's parameters.
        progress->m_redirectingParty.m_numberPresent = 1;
        progress->m_redirectingParty.m_numInfo.m_number.setDn(redirectionNumber);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(progress.get());
    // The fixed part of the message is returned, which is shorter or longer than the class only as
    // the message definition says; its length is named there and not computed here.
    return std::vector<uint8_t>(bytes, bytes + cUceProgress::kFixedLength);
}

// A progress of the far leg for a side that keeps its state. The result lies in the events, the
// marks and the recorded main device of a serial ringing.
struct sProgressCase
{
    const char* name;
    int32_t state;
    int32_t side;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
    uint64_t flags;
    uint64_t flags2;
    // Number of the device that leads a serial ringing, or empty when none is recorded. The record
    // changes when a series starts and when it comes back to that device.
    const char* srMain;  // the recorded serial-ringing main device
    std::vector<sEv> events;
    uint64_t flagsSet;
    uint64_t flagsClear;
    const char* srMainAfter;
    const char* newDestination;  // nullptr: not checked
};
}  // namespace

// The far leg's progress relayed by call management, through the state
// tables of Delivered and the connected states (which stay where they
// are): a forward (DIVERTED, the forwarding mark, the redirection number
// as new destination), serial ringing (DIVERTED for serial ringing, the
// main device recorded and its series ended), delivery after a forward,
// the network's hold, forwarding and queuing, a handover holding the
// DIVERTED back; after a forward the far device is reported as reached.
TEST_F(CstaAlertingStatesTest, FarLegProgressFromCallManagement)
{
    const uint32_t msg = UCE_CMS_ITEM_MESSAGE;
    const uint32_t sync = UCE_CMS_ITEM_SYNC_DATA;
    const int32_t Dl = CSTA_DELIVERED, E = CSTA_ESTABLISHED, H = CSTA_HELD, O = CSTA_HOLDING;
    const int32_t div = CSTA_EVENT_DIVERTED, conn = CSTA_STATE_CONNECTED;
    // The far device after a forward is reported as reached again.
    const sEv reached{CSTA_EVENT_NETWORKREACHED, 2, conn};
    // The marks for a forward and for serial ringing. A forward sets the first, and a progress
    // with reason 14 sets the second and leaves the first clear.
    const uint64_t fwd = CSTA_FORWARD_IN_PROGRESS, sr = CSTA_SERRING_IN_PROGRESS;
    // The main device's life in three rows: reason 14 from 5557100 records that number, a forward
    // back from 5557100 empties it and gives an ordinary forward, and a forward from 5557300 while
    // the series rings keeps it. Delivery needs the forwarding mark: with it DELIVERED goes out
    // and the mark ends, without it nothing is sent.
    const sProgressCase cases[] = {
        {"Delivered A: forwarded without a reason", Dl, 0, {{msg, progressItem(2, -1, -1, 0, "5557200")}}, 0, 0, "",
         {{div, 7, conn}, reached}, fwd, 0, "", "5557200"},
        {"Established B: forwarded, reason 2 (cause 11)", E, 1, {{msg, progressItem(2, 2, -1)}}, 0, 0, "", {{div, 11, conn}, reached}, fwd,
         0, "", ""},
        {"Delivered A: serial ringing starts", Dl, 0,
         {{msg, progressItem(2, 14, -1)}, {sync, syncItem("5557100", 0)}}, 0, 0, "", {{div, 21, conn}, reached}, sr, fwd,
         "5557100", nullptr},
        {"Held A: the series comes back to its main device", H, 0,
         {{msg, progressItem(2, 2, -1)}, {sync, syncItem("5557100", 0)}}, 0, 0, "5557100", {{div, 11, conn}, reached}, fwd, 0,
         "", nullptr},
        {"Holding B: a forward while the series rings", O, 1,
         {{msg, progressItem(2, 2, -1)}, {sync, syncItem("5557300", 0)}}, sr, 0, "5557100", {{div, 11, conn}, reached}, fwd | sr,
         0, "5557100", nullptr},
        {"Delivered B: the new destination rings", Dl, 1, {{msg, progressItem(1, -1, -1)}}, fwd, 0, "",
         {{CSTA_EVENT_DELIVERED, 7, conn}}, 0, fwd, "", nullptr},
        {"Delivered A: ringing without a forward", Dl, 0, {{msg, progressItem(1, -1, -1)}}, 0, 0, "", {}, 0, fwd, "",
         nullptr},
        {"Delivered A: hold in the network", Dl, 0, {{msg, progressItem(5, -1, -1)}}, 0, 0, "",
         {{CSTA_EVENT_ESTABLISHED, 2, conn}, {CSTA_EVENT_HELD, 4, conn}}, 0, 0, "", nullptr},
        {"Established A: the network holds", E, 0, {{msg, progressItem(4, -1, 121)}}, 0, 0, "",
         {{CSTA_EVENT_ESTABLISHED, 2, conn}, {CSTA_EVENT_HELD, 4, conn}}, 0, 0, "", nullptr},
        {"Established A: the network forwards", E, 0, {{msg, progressItem(4, -1, 123)}}, 0, 0, "", {{div, 4, conn}}, 0,
         0, "", nullptr},
        {"Delivered A: forwarded and queued in the network", Dl, 0, {{msg, progressItem(2, -1, 96)}}, 0, 0, "",
         {{div, 7, conn}, reached, {CSTA_EVENT_QUEUED, 4, conn}}, fwd, 0, "", nullptr},
        {"Delivered A: a handover holds the DIVERTED back", Dl, 0, {{msg, progressItem(2, -1, -1)}}, 0,
         CSTA2_SEAMLESS_HANDOVER, "", {}, fwd, 0, "", nullptr},
        {"Delivered A: remote call forwarding without a target", Dl, 0,
         {{msg, progressItem(2, 13, -1, UCE_PROGRESS_BITS_EXTERNAL_OND_FWD)}}, 0, 0, "", {}, fwd, CSTA_RCF_CALL, "",
         nullptr},
        {"Established B: nothing encapsulated", E, 1, {}, 0, 0, "", {}, 0, fwd, "", nullptr},
    };
    for (const sProgressCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(c.side, c.state, c.side == 0 ? 1 : 2, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {},
                [&](UceEvent* e, UceDistributor* d) {
                    // The opposite side is the transferring one and no transfer mark is set by the
                    // rows, so the progress is treated as that of an ordinary call.
                    transfer(c.flags, 1 - c.side, 0, c.flags2);
                    g_pCstaSvcCtx->m_currentCstaCause = 7;
                    // The area is a plain byte field that starts with the device's number. It is
                    // cleared as a whole first, so that what follows the number is empty too.
                    std::memset(g_pCstaSvcCtx->m_SRMainDeviceInfo, 0, sizeof g_pCstaSvcCtx->m_SRMainDeviceInfo);
                    reinterpret_cast<cMsgSubDn*>(g_pCstaSvcCtx->m_SRMainDeviceInfo)->setDn(c.srMain);
                    const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                    // No row moves the side to another state. The progress tells of the far end,
                    // and the state changes with the events that concern this side.
                    asCmsItems(CMS_IND_PROGRESSB, c.items,
                               [&] { EXPECT_EQ(fsm.exe(c.state, EvUCECmsInfo, e, d), CSTA_NO_STATE_CHANGE); });
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsSet, c.flagsSet);
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsClear, 0u);
                    EXPECT_EQ(std::string(reinterpret_cast<cMsgSubDn*>(g_pCstaSvcCtx->m_SRMainDeviceInfo)->getDn()),
                              c.srMainAfter);
                    if (c.newDestination)
                    {
                        // Checked where the row names it, also as an empty string: the forward
                        // without a redirection number has to leave the new destination without a
                        // number.
                        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.getDn()),
                                  c.newDestination);
                    }
                });
        expectEvents(c.events);
    }
}

// The transferring device's view of the progress: the partner's role takes
// the redirection number, the last redirecting party the partner's data;
// nothing is sent and no flag changes.
TEST_F(CstaAlertingStatesTest, FarLegProgressAtTheTransferringDevice)
{
    // The function for D1 is called directly and works on the current message alone, so it needs
    // neither the event nor the distributor.
    inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent*, UceDistributor*) {
        transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0);
        const uint64_t before = g_pCstaSvcCtx->m_flags;
        // Both sources are given with different numbers. 5557200 from the message has to end up at
        // the partner and 5557100 from the partner's data at the last redirecting party.
        asCmsItems(CMS_IND_PROGRESSB,
                   {{UCE_CMS_ITEM_MESSAGE, progressItem(2, 2, -1, 0, "5557200")},
                    {UCE_CMS_ITEM_SYNC_DATA, syncItem("5557100", 0)}},
                   [&] { CstaProcessCMSInfoProgressBforD1(); });
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()), "5557200");
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].deviceID.getDn()), "5557100");
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, before);
    });
    expectEvents({});
}

namespace
{
// The success of a park as seen by one of the two sides. Comparing side with infoSide tells
// whether it is the parking or the parked one.
struct sParkCase
{
    const char* name;
    int32_t side;
    int32_t infoSide;  // the side that parked
    // The state before the side began to wait for the answer. The parked side returns to it; from
    // CSTA_ESTABLISHED the information is not taken.
    int32_t previousState;
    uint64_t flags2;
    int next;
    std::vector<sEv> events;
};
}  // namespace

// A park to a park server succeeded (CSTA information 14 while the sides
// wait for the transfer's answer): the parking side leaves the call with
// DIVERTED in NULL; the parked side reports DIVERTED and QUEUED at the park
// slot (HELD in hold after Holding) and goes back; nothing without the park
// mark or from another state.
TEST_F(CstaAlertingStatesTest, CallParkSucceeded)
{
    const int32_t div = CSTA_EVENT_DIVERTED, q = CSTA_EVENT_QUEUED, conn = CSTA_STATE_CONNECTED;
    // The parked side always starts its report with DIVERTED and QUEUED, cause 78, in the rows
    // from Held and Holding; from Holding a HELD in hold follows. The parking side sends a single
    // DIVERTED in NULL and goes to Idle.
    const sParkCase cases[] = {
        {"parking A side from Holding", 0, 0, CSTA_HOLDING, 0, CSTA_IDLE, {{div, 78, CSTA_STATE_NULL}}},
        {"parked B side from Held", 1, 0, CSTA_HELD, 0, CSTA_HELD, {{div, 78, conn}, {q, 78, conn}}},
        {"parked A side from Holding", 0, 1, CSTA_HOLDING, 0, CSTA_HOLDING,
         {{div, 78, conn}, {q, 78, conn}, {CSTA_EVENT_HELD, 78, CSTA_STATE_HOLD}}},
        {"from Established", 1, 0, CSTA_ESTABLISHED, 0, -1, {}},
    };
    for (const sParkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            c.side, CSTA_WAIT_TRANSFER_RESP, c.side == 0 ? 1 : 2, EvUCECstaInfo, [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                // The normal-transfer mark is the sign that a park is under way. The last part of
                // the test runs without it and expects nothing.
                transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, c.infoSide, 0, c.flags2);
                g_pCstaSvcCtx->m_previousState = c.previousState;
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                EXPECT_EQ(fsm.exe(CSTA_WAIT_TRANSFER_RESP, EvUCECstaInfo, e, d), c.next);
                // Holds for the row from Established as well, where nothing is reported: the slot
                // is stored as the new destination before the former state is judged.
                EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].m_display.m_numInfo.m_number.getDn()), "7001") << "the park slot shown";
                // True for the two parked rows, which go back to where they were. For them the
                // other side is the one that transferred.
                if (c.next == c.previousState)
                {
                    EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, 1 - c.side);
                }
            },
            [&](UceCallEvent& call) {
                std::memset(call.get_data(), 0, sizeof(sCstaInfoData));
                // The type is followed by the parking side, and the slot's number starts at byte 8
                // with its terminating zero.
                const int32_t words[2] = {CSTAINFO_TYPE_PARK_OK, c.infoSide};
                std::memcpy(call.get_data(), words, sizeof words);
                std::memcpy(call.get_data() + 8, "7001", 5);
            });
        expectEvents(c.events);
    }
    // Without the park mark nothing is reported.
    inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent*, UceDistributor* d) {
        transfer(0, 1);
        g_pCstaSvcCtx->m_previousState = CSTA_HELD;
        sCstaInfoData info{};
        info.m_CstaInfoType = CSTAINFO_TYPE_PARK_OK;
        EXPECT_EQ(CstaProcessCSTAInfoCPKSuccess(&info, d), -1);
        // The cause must not be set to the park's 78 when the information is dropped, or the next
        // event of the call would carry it.
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 0);
    });
    expectEvents({});
}

// A path replacement completed, through Established's and Held's CSTA
// information and the connected call-management information: the parked
// side of a network park reports DIVERTED and QUEUED; otherwise one
// TRANSFERRED (cause 79) under a new reported call id, the transferring
// side chosen by the mark and the event it came with; the state stays.
TEST_F(CstaAlertingStatesTest, PathReplacementCompleted)
{
    // The information reaches the side in two ways, directly or wrapped in call management, and
    // the mark in it means the opposite in each: directly, a marked side is transferred to, and
    // through call management a marked side transfers.
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t side;
        bool viaCms;
        uint8_t networkPark;
        uint8_t mark;
        int32_t infoSide;
        std::vector<sEv> events;
        int32_t transfers;  // 1: this side transfers, 0: it is transferred to, -1: not checked
        // First byte of the expected call id. In the rows it is 0xA0 for an information of side 0
        // and 0xA1 for one of side 1, so it shows whose context was taken.
        uint8_t callIdByte;        // 0: not checked
    } cases[] = {
        {"Established A: network park", CSTA_ESTABLISHED, 0, false, 1, 0, 0,
         {{CSTA_EVENT_DIVERTED, 78, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 78, CSTA_STATE_CONNECTED}}, -1, 0},
        {"Established B: CSTA information, not marked: transfers", CSTA_ESTABLISHED, 1, false, 0, 0, 1,
         {{CSTA_EVENT_TRANSFERRED, 79, CSTA_STATE_CONNECTED}}, 1, 0xA1},
        {"Held A: CSTA information, marked: transferred to", CSTA_HELD, 0, false, 0, 1, 0,
         {{CSTA_EVENT_TRANSFERRED, 79, CSTA_STATE_CONNECTED}}, 0, 0xA0},
        {"Held B: call management, marked: transfers", CSTA_HELD, 1, true, 0, 1, 0,
         {{CSTA_EVENT_TRANSFERRED, 79, CSTA_STATE_CONNECTED}}, 1, 0xA0},
        {"Established A: call management, not marked: transferred to", CSTA_ESTABLISHED, 0, true, 0, 0, 1,
         {{CSTA_EVENT_TRANSFERRED, 79, CSTA_STATE_CONNECTED}}, 0, 0xA1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record(sizeof(sCstaInfoData), 0);
        const int32_t words[2] = {CSTAINFO_TYPE_PR_COMPLETE, c.infoSide};
        // The record by offset: type and side in the first two words, the network-park flag at
        // byte 8, the slot's number from byte 9, and behind that number field the mark.
        std::memcpy(record.data(), words, sizeof words);
        record[8] = c.networkPark;
        std::memcpy(record.data() + 9, "7002", 5);
        record[9 + sizeof(cMsgPubDn)] = c.mark;
        const int32_t eventId = c.viaCms ? EvUCECmsInfo : EvUCECstaInfo;
        asOwner(
            c.side, c.state, c.side == 0 ? 1 : 2, eventId, [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                // 7 is no side, so the transferring side found afterwards was chosen by the
                // handler.
                transfer(0, 7);
                std::memset(&g_pCstaSvcCommonCtx->m_reportedCallId, 0, sizeof g_pCstaSvcCommonCtx->m_reportedCallId);
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                if (c.viaCms)
                {
                    // The same record is turned into an event item by putting the event id in
                    // front, so both ways carry identical data.
                    std::vector<uint8_t> item(sizeof(int32_t) + record.size());
                    const int32_t id = EvUCECstaInfo;
                    std::memcpy(item.data(), &id, sizeof id);
                    std::memcpy(item.data() + sizeof id, record.data(), record.size());
                    asCmsItems(CMS_IND_CSTA_INFO, {{UCE_CMS_ITEM_EVENT, item}}, [&] {
                        // A second recognisable byte in the message's source context. Through call
                        // management the new call id has to be built from this context, and the
                        // byte must be found in it.
                        reinterpret_cast<cUceCmsInfo*>(UceCurrentMsg)->m_pathReplacementSource.contextName[1] = 0x33;
                        EXPECT_EQ(fsm.exe(c.state, eventId, e, d), -1);
                    });
                }
                else
                {
                    EXPECT_EQ(fsm.exe(c.state, eventId, e, d), -1);
                }
                if (c.transfers >= 0)
                {
                    // Translates the table's view into a side number: 1 means this side, 0 the
                    // opposite one.
                    EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, c.transfers == 1 ? c.side : 1 - c.side);
                    EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], c.callIdByte);
                    if (c.viaCms)
                    {
                        EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[1], 0x33) << "from the source context";
                    }
                }
                else
                {
                    EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].m_display.m_numInfo.m_number.getDn()), "7002") << "the park slot shown";
                }
            },
            [&](UceCallEvent& call) {
                if (!c.viaCms)
                    std::memcpy(call.get_data(), record.data(), record.size());
            });
        expectEvents(c.events);
    }
}

// The other CSTA information Established, Held and Holding take: silent
// monitoring starting (Established, not while the other party's request is
// pending), the partner's digit-generation conference, the other party's
// pending request (Held and Holding follow only the transfer and handover
// requests), a finished media renegotiation; others are left to the hold
// reports' rows.
TEST_F(CstaAlertingStatesTest, ConnectedCstaInformationRows)
{
    // Limited to one mark, since the rows ask whether the request of the other party is followed.
    // A single-step transfer and a handover are followed in Held and Holding, an answer call or a
    // transfer to voice mail is not.
    const uint64_t pendingMark = CSTA2_OTHERSIDE_REQUEST_PENDING;
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t side;
        int32_t kind;
        std::initializer_list<std::pair<size_t, int32_t>> words;
        uint64_t flags2;
        // Established takes silent monitoring and the digit conference and changes to the state
        // for it. Held and Holding drop the same silent monitoring, and a pending request of the
        // other party keeps even Established from taking it.
        int next;
        uint64_t flags2After;
    } cases[] = {
        {"Established A: silent monitoring in progress", CSTA_ESTABLISHED, 0, CSTAINFO_TYPE_SILENT_MONITOR, {{8, 10}}, 0,
         CSTA_SILM_IN_PROGRESS, 0},
        {"Established B: silent monitoring while a request is pending", CSTA_ESTABLISHED, 1,
         CSTAINFO_TYPE_SILENT_MONITOR, {{8, 10}}, pendingMark, -1, pendingMark},
        {"Held A: silent monitoring in progress dropped", CSTA_HELD, 0, CSTAINFO_TYPE_SILENT_MONITOR, {{8, 10}}, 0, -1,
         0},
        {"Established B: the partner's digit conference is up", CSTA_ESTABLISHED, 1, CSTAINFO_TYPE_GEN_DIGITS, {{8, 1}},
         0, CSTA_GENDGTS_RECEIVING, 0},
        {"Established A: digits without the conference", CSTA_ESTABLISHED, 0, CSTAINFO_TYPE_GEN_DIGITS, {{8, 0}}, 0, -1,
         0},
        {"Established A: another request begins", CSTA_ESTABLISHED, 0, CSTAINFO_TYPE_REQUEST_PENDING,
         {{8, 1}, {12, CSTA_REQ_ANSWERCALL}}, 0, -1, pendingMark},
        {"Held B: another request is not followed", CSTA_HELD, 1, CSTAINFO_TYPE_REQUEST_PENDING,
         {{8, 1}, {12, CSTA_REQ_ANSWERCALL}}, 0, -1, 0},
        {"Held B: a single-step transfer is followed", CSTA_HELD, 1, CSTAINFO_TYPE_REQUEST_PENDING,
         {{8, 1}, {12, CSTA_REQ_SINGLESTEPTRANSFERCALL}}, 0, -1, pendingMark},
        {"Established A: media renegotiation finished", CSTA_ESTABLISHED, 0, CSTAINFO_TYPE_MEDIA_RENEGOTIATION,
         {{8, 1}, {24, 1}, {28, 1}}, 0, -1, 0},
        {"Held A: media renegotiation started", CSTA_HELD, 0, CSTAINFO_TYPE_MEDIA_RENEGOTIATION, {{8, 0}}, 0, -1, 0},
        {"Holding A: a transfer to voice mail is not followed", CSTA_HOLDING, 0, CSTAINFO_TYPE_REQUEST_PENDING,
         {{8, 1}, {12, CSTA_REQ_TRANSFERTOVM}}, 0, -1, 0},
        {"Holding B: a seamless handover is followed", CSTA_HOLDING, 1, CSTAINFO_TYPE_REQUEST_PENDING,
         {{8, 1}, {12, CSTA_REQ_SEAMLESS_HANDOVER}}, 0, -1, pendingMark},
        {"Holding A: silent monitoring in progress not taken", CSTA_HOLDING, 0, CSTAINFO_TYPE_SILENT_MONITOR, {{8, 10}},
         0, -1, 0},
        {"Holding B: media renegotiation finished", CSTA_HOLDING, 1, CSTAINFO_TYPE_MEDIA_RENEGOTIATION,
         {{8, 1}, {28, 1}}, 0, -1, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            c.side, c.state, c.side == 0 ? 1 : 2, EvUCECstaInfo, [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                // The opposite side is named as transferring, without a transfer mark, so none of
                // the rows is handled as part of a transfer.
                transfer(0, 1 - c.side, 0, c.flags2);
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                EXPECT_EQ(fsm.exe(c.state, EvUCECstaInfo, e, d), c.next);
                // For the row with silent monitoring during a pending request the mark must
                // survive, for the rows not followed it must not appear.
                EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & pendingMark, c.flags2After);
            },
            [&](UceCallEvent& call) { cstaInfo(&call, c.kind, c.words); });
        expectEvents({});
    }
}

// The called side's release request on the A side takes the B party's
// display from the call when the side has no whole display of it yet.
TEST_F(CstaAlertingStatesTest, CalledSideReleaseTakesTheBPartysDisplay)
{
    inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 1);
        // The display is stored in the call for leg 1, the called side. The record's B party has
        // none that is complete, which is the condition for taking it from there.
        sUceDisplayInfo display;
        display.init();
        display.m_number.m_numInfo.m_number.setDn("5557400");
        ASSERT_NE(UceRWcontext->setInternalDisplay(display, 1), 0);
        cUceRelease release;
        // The release reason and cause are valid only together with their parameter bits, which is
        // why the bits are set along with the values below.
        release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        release.releaseReason = 18;
        release.m_causeValue = 16;
        // The release handlers read the message from the call's buffer. It is cleared again after
        // the check, so that no later step finds an old release.
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
        EXPECT_EQ(CstaAHandleReleaseReqB(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].m_display.m_numInfo.m_number.getDn()), "5557400");
        UceRWcontext->clearBufferedReleaseMsg();
        // An empty display replaces the one stored above, as the call outlives this check.
        display.init();
        UceRWcontext->setInternalDisplay(display, 1);
    });
    takeEvents();
}

namespace
{
// Transfer information that reaches a held side through call management. It can change the state,
// send events and answer a pending request, and a row has a place for each.
struct sRelayedTransferCase
{
    const char* name;
    int32_t side;
    int32_t from;  // EvUCEMWCInfoA or EvUCEMWCInfoB
    int32_t type;
    int32_t transferType;  // of a blind-transfer request
    // Options of the blind-transfer request. 0x10 asks for a direct agent and leaves
    // CC_DIRECTAGENT in the call's characteristics.
    uint32_t options;
    uint64_t flags;
    uint64_t flags2;
    // Makes this side the transferring one. The same refusal then answers the side's own pending
    // request, where the partner's refused transfer is not answered here.
    bool ownTransfer;  // this side transfers
    int next;
    std::vector<sEv> events;
    const char* refusal;  // nullptr: no response
    uint64_t flagsSet;
    uint64_t flags2Set;
    int32_t causeAfter;  // -1: not checked
};
}  // namespace

// Multi-way call information about a transfer relayed by call management
// to a held side: the side follows the request (the transferring party is
// the partner, its context kept), a blind transfer refused while a seamless
// handover runs, the answer to the transfer (Transferring for the
// transferred party of a blind transfer), a refused transfer (DIVERTED
// alone for a single-step transfer, then Held; DIVERTED, ESTABLISHED and
// HELD for a blind one; a negative answer to the side that asked), the
// second leg's address complete without media.
TEST_F(CstaAlertingStatesTest, HeldFollowsARelayedTransfer)
{
    const int32_t A = EvUCEMWCInfoA, B = EvUCEMWCInfoB;
    const int32_t conn = CSTA_STATE_CONNECTED;
    const uint64_t blind = CSTA_BLIND_TRANSFER_IN_PROGRESS, normal = CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    // The refusals differ by the kind of transfer. A single-step one sends DIVERTED 82 and the
    // side is Held again; a blind one sends DIVERTED, ESTABLISHED and HELD, each with 82, and
    // returns to the former state Holding; a consultation transfer sends nothing. During a
    // seamless handover a foreign blind transfer sets the deny mark, while type 4, the handover's
    // own, clears the blind-transfer mark instead.
    const sRelayedTransferCase cases[] = {
        {"A: B asks for a consultation transfer", 0, B, UCE_MWCI_CALL_TRANSFER_REQ, 0, 0, CSTA_SECOND_CALL, 0, false,
         CSTA_WAIT_TRANSFER_RESP, {}, nullptr, normal | CSTA_CMS_ACTIVE, 0, 8},
        {"B: A asks for a blind transfer to a direct agent", 1, A, UCE_MWCI_BLIND_TRANSFER_REQ, 1, 0x10, normal, 0,
         false, CSTA_WAIT_TRANSFER_RESP, {}, nullptr, blind, 0, 19},
        {"A: another blind transfer during a seamless handover", 0, B, UCE_MWCI_BLIND_TRANSFER_REQ, 1, 0, 0,
         CSTA2_SEAMLESS_HANDOVER, false, 0, {}, nullptr, CSTA_CMS_ACTIVE, CSTA2_SEAMLESS_HANDOVER_DENY_BT, 7},
        {"B: the handover's own blind transfer", 1, A, UCE_MWCI_BLIND_TRANSFER_REQ, 4, 0, blind, CSTA2_SEAMLESS_HANDOVER,
         false, -1, {}, nullptr, 0, 0, 7},
        {"B, D2: blind transfer allowed", 1, A, UCE_MWCI_CALL_TRANSFER_ALLOWED, 0, 0, blind, 0, false,
         CSTA_TRANSFERRING, {}, nullptr, 0, 0, -1},
        {"A, D2: consultation transfer allowed", 0, B, UCE_MWCI_CALL_TRANSFER_ALLOWED, 0, 0, normal, 0, false,
         CSTA_WAIT_TRANSFER_RESP, {}, nullptr, 0, 0, -1},
        {"A, D1: transfer allowed", 0, B, UCE_MWCI_CALL_TRANSFER_ALLOWED, 0, 0, normal, 0, true, -1, {}, nullptr, 0, 0,
         -1},
        {"B: a single-step transfer refused", 1, A, UCE_MWCI_CALL_TRANSFER_DENIED, 0, 0,
         blind | CSTA_SINGLESTEPTRANSFER, 0, false, CSTA_HELD, {{CSTA_EVENT_DIVERTED, 82, conn}}, nullptr, CSTA_CT_FAIL,
         0, 82},
        {"A: a blind transfer failed", 0, B, UCE_MWCI_CALL_TRANSFER_FAIL, 0, 0, blind, 0, false, CSTA_HOLDING,
         {{CSTA_EVENT_DIVERTED, 82, conn}, {CSTA_EVENT_ESTABLISHED, 82, conn}, {CSTA_EVENT_HELD, 82, conn}}, nullptr,
         CSTA_CT_FAIL, 0, 82},
        {"A: its own transfer refused", 0, B, UCE_MWCI_CALL_TRANSFER_DENIED, 0, 0, normal, 0, true, CSTA_HOLDING, {},
         "invalidDeviceState", CSTA_CT_FAIL, 0, 7},
        {"B: the partner's transfer refused", 1, A, UCE_MWCI_CALL_TRANSFER_DENIED, 0, 0, normal, 0, false,
         CSTA_HOLDING, {}, nullptr, CSTA_CT_FAIL, 0, 7},
        {"A: the second leg rings without media", 0, B, UCE_MWCI_CT_2ND_LEG_ACM, 0, 0, blind, 0, false, -1, {}, nullptr,
         0, 0, 7},
        {"B: no transfer information", 1, A, UCE_MWCI_NOTIFY_OK, 0, 0, 0, 0, false, -1, {}, nullptr, CSTA_CMS_ACTIVE, 0,
         7},
    };
    // Gives each row a request id of its own, so that a refusal cannot be matched with the request
    // of another row.
    uint32_t id = 3100;
    for (const sRelayedTransferCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = recallInfo(c.type, 0, 0);
        // The context of the transferring call, made recognisable by its first byte. A
        // consultation request has to leave it in the side's record as the partner.
        info->m_mwciSpeData.m_transferReq.m_partnerContext.contextName[0] = 0x4C;
        if (c.type == UCE_MWCI_BLIND_TRANSFER_REQ)
        {
            info->m_mwciSpeData.m_blindTransferReq.m_transferType = c.transferType;
            info->m_mwciSpeData.m_blindTransferReq.m_flags = c.options;
        }
        std::vector<uint8_t> item(sizeof(int32_t) + sizeof *info);
        std::memcpy(item.data(), &c.from, sizeof c.from);
        std::memcpy(item.data() + sizeof c.from, static_cast<const void*>(info.get()), sizeof *info);
        // The event belongs to the side's own half call, 1 for A and 2 for B. Who sent the
        // transfer information is told by the id inside the item.
        asOwner(c.side, CSTA_HELD, c.side == 0 ? 1 : 2, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {},
                [&](UceEvent* e, UceDistributor* d) {
                    transfer(c.flags, c.ownTransfer ? c.side : 1 - c.side, 0, c.flags2);
                    g_pCstaSvcCtx->m_currentCstaCause = 7;
                    // The state to which a refused or failed transfer goes back in most rows. The
                    // refused single-step transfer goes to Held in spite of it.
                    g_pCstaSvcCtx->m_previousState = CSTA_HOLDING;
                    g_pCstaSvcCtx->m_currentState = CSTA_HELD;
                    std::memset(&g_pCstaSvcCtx->m_partnerContext, 0, sizeof g_pCstaSvcCtx->m_partnerContext);
                    // Shared by the call's sides and rows. Cleared so that the direct-agent mark
                    // found below comes from this row's options.
                    UnSetCallCharacteristics(CC_DIRECTAGENT);
                    pending(CSTA_REQ_TRANSFERCALL, ++id);
                    const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                    asCmsItems(CMS_IND_MWCI_INFO, {{UCE_CMS_ITEM_EVENT, item}},
                               [&] { EXPECT_EQ(fsm.exe(CSTA_HELD, EvUCECmsInfo, e, d), c.next); });
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags & c.flagsSet, c.flagsSet);
                    EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & c.flags2Set, c.flags2Set);
                    if (c.causeAfter >= 0)
                    {
                        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.causeAfter);
                    }
                    // The partner is recorded as the transferring side and an older second call is
                    // forgotten, because the request starts a new transfer.
                    if (c.type == UCE_MWCI_CALL_TRANSFER_REQ)
                    {
                        EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, 1 - c.side) << "the partner transfers";
                        EXPECT_EQ(g_pCstaSvcCtx->m_partnerContext.contextName[0], 0x4C) << "the request's call";
                        EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_SECOND_CALL, 0u);
                    }
                    if (c.options)
                    {
                        // Checked in the row with options, after a blind transfer that was
                        // accepted.
                        EXPECT_NE(g_pCstaSvcCommonCtx->m_callCharacteristics & CC_DIRECTAGENT, 0);
                    }
                    // The handover's own blind transfer is recognised by type 4. Its request must
                    // not leave the call marked as a blind transfer that an application made.
                    if (c.flags2 & CSTA2_SEAMLESS_HANDOVER && c.transferType == 4)
                    {
                        EXPECT_EQ(g_pCstaSvcCtx->m_flags & blind, 0u) << "the handover's own transfer marks go";
                    }
                });
        // The refusal goes to the application whose transfer request is pending, and it is read
        // before the events are compared.
        if (c.refusal)
            expectRefused(c.refusal, CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, CSTA_REQ_TRANSFERCALL);
        expectEvents(c.events);
        drain();
    }
}

// The transfer states take what is now processed here: the active transfer
// in Transferring, call management's call-transfer report and a call
// pick-up there, and the far leg's progress and relayed transfer
// information in WaitTransferResp (D2 reports, D1 only follows).
TEST_F(CstaAlertingStatesTest, TransferStatesTakeTheNewReports)
{
    const uint64_t normal = CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    // Transferring, A side: the transfer becomes active on the first call.
    {
        // The A side is D2 here, as the B side is the transferring one. The activation of the
        // first call ends the transfer with one ESTABLISHED.
        auto info = recallInfo(UCE_MWCI_CT_ACTIVE_PRIMARY, 0, 0);
        asOwner(
            0, CSTA_TRANSFERRING, 2, EvUCEMWCInfoB, [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                transfer(normal, 1);
                EXPECT_EQ(CstaAFsm.exe(CSTA_TRANSFERRING, EvUCEMWCInfoB, e, d), CSTA_ESTABLISHED);
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        expectEvents({{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_CONNECTED}});
    }
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t side;
        bool transferring;
        int32_t indication;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
        int next;
        std::vector<sEv> events;
        // For D1, which sends nothing but has to follow the far leg: its partner's role must hold
        // the number to which the leg was forwarded.
        bool partnerFromMessage;  // the partner's role took the redirection number
    } cases[] = {
        {"Transferring B, D2: the transferred call rings", CSTA_TRANSFERRING, 1, false, CMS_IND_CSTA_INFO,
         {{UCE_CMS_ITEM_EVENT, cstaInfoItem(CSTAINFO_TYPE_CALL_TRANSFER, {{8, CT_ACTION_DIVERSION_ACM}})}},
         CSTA_DELIVERED, {{CSTA_EVENT_DELIVERED, 7, CSTA_STATE_CONNECTED}}, false},
        {"Transferring A, D1: a call pick-up", CSTA_TRANSFERRING, 0, true, CMS_IND_CSTA_INFO,
         {{UCE_CMS_ITEM_EVENT, cstaInfoItem(CSTAINFO_TYPE_CPU_SUCCESS, {{8, 0}})}}, CSTA_WAIT_CPU_COMPLETE,
         {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_CONNECTED}}, false},
        {"WaitTransferResp A, D2: the far leg rings after a forward", CSTA_WAIT_TRANSFER_RESP, 0, false,
         CMS_IND_PROGRESSB, {{UCE_CMS_ITEM_MESSAGE, progressItem(1, -1, -1)}}, -1,
         {{CSTA_EVENT_DELIVERED, 7, CSTA_STATE_CONNECTED}}, false},
        {"WaitTransferResp B, D1: the far leg forwarded", CSTA_WAIT_TRANSFER_RESP, 1, true, CMS_IND_PROGRESSB,
         {{UCE_CMS_ITEM_MESSAGE, progressItem(2, 2, -1, 0, "5557200")}}, -1, {}, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(c.side, c.state, c.side == 0 ? 1 : 2, EvUCECmsInfo, [&](UceEvent*, UceDistributor*) {},
                [&](UceEvent* e, UceDistributor* d) {
                    // The forwarding mark is set in all rows, because the far leg's ringing is
                    // reported as DELIVERED only after a forward.
                    transfer(normal | CSTA_FORWARD_IN_PROGRESS, c.transferring ? c.side : 1 - c.side);
                    g_pCstaSvcCtx->m_currentCstaCause = 7;
                    g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2002");
                    const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                    asCmsItems(c.indication, c.items,
                               [&] { EXPECT_EQ(fsm.exe(c.state, EvUCECmsInfo, e, d), c.next); });
                    if (c.partnerFromMessage)
                    {
                        // The role is read through m_remoteParty, the index of the partner as this
                        // side sees it, so the check does not assume which role that is.
                        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[g_pCstaSvcCtx->m_remoteParty].deviceID.getDn()),
                                  "5557200");
                    }
                });
        expectEvents(c.events);
    }
}

// The call is released while the answer waits for the media: the answer is
// reported first, as redirected when the call came through a hunt group (the
// last redirecting device's one-number device is the group's pilot, known by
// its number whatever its fully qualified form).
TEST_F(CstaAlertingStatesTest, ReleaseWhileWaitingForMediaReportsACallThroughAHuntGroupAsRedirected)
{
    // Makes 2905 the pilot of a hunt group. 2906 is not seeded and stands for an ordinary device.
    ASSERT_EQ(MLHG::mlhgSeedGroup("2905", 1), 0);
    for (const char* redirecting : {"2905", "2906"})
    {
        SCOPED_TRACE(redirecting);
        inSide(0, CSTA_ANSWERED_WAIT_FOR_MEDIA, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_mlhgAction = 0;
            // The role is emptied before the address is written, so the one-number device is the
            // only thing known about it.
            side.m_device[CSTA_LAST_REDIRECTING].init();
            std::strcpy(side.m_device[CSTA_LAST_REDIRECTING].OND.m_address, redirecting);
            // The fully qualified form is filled too and differs from the group's number. The
            // lookup has to use the short address; searching with the long form would not find the
            // group.
            std::snprintf(side.m_device[CSTA_LAST_REDIRECTING].OND.m_ondFQN,
                          sizeof side.m_device[CSTA_LAST_REDIRECTING].OND.m_ondFQN, "+1555%s", redirecting);
            cUceRelease release;
            release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
            release.m_causeValue = 16;
            // Stored as the call's buffered release, from which the handler takes the cause. The
            // side is still waiting for media at that point.
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            CstaAHandleRelease(e, d);
            UceRWcontext->clearBufferedReleaseMsg();
            side.m_device[CSTA_LAST_REDIRECTING].init();
        });
        const auto events = takeEvents();
        ASSERT_FALSE(events.empty());
        // The answer comes first although the call is already being released: an application must
        // hear of the answer before it hears of the end.
        EXPECT_EQ(events.front().event, CSTA_EVENT_ESTABLISHED);
        // One comparison for both passes: cause 17 is required for the pilot and excluded for the
        // other number.
        EXPECT_EQ(events.front().cause == 17, std::string(redirecting) == "2905") << events.front().cause;
        drain();
    }
}

// A make-call refused by the release: the called party reported is the
// number dialled, translated, with its display, not what the B party held.
TEST_F(CstaAlertingStatesTest, RefusedMakeCallReportsTheNumberDialled)
{
    inSide(0, CSTA_A_MAKECALL, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_origDialedDigitsType = 1;  // E.164 digits
        // The digits the application asked for. They are not written to the B party, which keeps
        // another number until the handler runs.
        std::strcpy(side.m_origDialedDigits, "5551000");
        cUceRelease release;
        release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        // The cause with which the network refused the call; the first event is then a FAILED.
        release.m_causeValue = 17;
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
        CstaAHandleRelease(e, d);
        // The called and the originally called party and the display all have to show the dialled
        // number, since nobody answered who could be named instead.
        EXPECT_EQ(std::string(side.m_device[CSTA_B_PARTY].deviceID.getDn()), "5551000");
        EXPECT_EQ(std::string(side.m_device[CSTA_ORIG_CALLED].deviceID.getDn()), "5551000");
        EXPECT_EQ(std::string(side.m_device[CSTA_B_PARTY].m_display.m_numInfo.m_number.getDn()), "5551000");
        UceRWcontext->clearBufferedReleaseMsg();
    });
    const auto events = takeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().event, CSTA_EVENT_FAILED);
}

// A recall to the transferring device released the B side: DIVERTED from
// the transferring device (cause 82, NULL) and Idle; the transferring
// device is kept, not overwritten by the B party.
TEST_F(CstaAlertingStatesTest, RecallReleaseKeepsTheTransferringDevice)
{
    inSide(1, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        // The two roles get different numbers, so an overwriting of the transferring device by the
        // B party would be visible.
        side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.setDn("5557500");
        side.m_device[CSTA_B_PARTY].deviceID.setDn("5557600");
        cUceRelease release;
        // Both the reason and the cause are used by the release of a recall, so both parameter
        // bits are set.
        release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        release.releaseReason = 27;
        release.m_causeValue = 16;
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
        // Through the table with the acknowledgement on the B side. Idle means that this side has
        // left the call, while the transferring device keeps it.
        EXPECT_EQ(CstaBFsm.exe(CSTA_ESTABLISHED, EvUCEReleaseAckB, e, d), CSTA_IDLE);
        EXPECT_EQ(std::string(side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), "5557500");
        // The DIVERTED names the transferring device as the new destination, as the call went back
        // to it.
        EXPECT_EQ(std::string(side.m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), "5557500");
        UceRWcontext->clearBufferedReleaseMsg();
    });
    expectEvents({{CSTA_EVENT_DIVERTED, 82, CSTA_STATE_NULL}});
}

// The one-number device's binding removed at its call's end takes the
// device's consultation service with it; a binding to another ONS keeps
// both.
TEST_F(CstaAlertingStatesTest, BindingRemovalTakesTheConsultationService)
{
    inSide(1, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        // The service removing the binding is 3000 in both passes. The device is bound to it in
        // the first and to 3999 in the second, where nothing may be taken away.
        for (const char* boundTo : {"3000", "3999"})
        {
            SCOPED_TRACE(boundTo);
            SSAL::sOneNumberSvc entry;
            std::strcpy(entry.m_ond, "5558100");
            std::strcpy(entry.m_ons, boundTo);
            ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::addOneNumberSvcEntry(entry), SSAL::SSAL_OK);
            // Assigned in both passes. In the first it has to disappear with the binding, and in
            // the second it must still be there.
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5558100", 0, 7, CSTA_SVC_ONDCI), SDAL::SDAL_OK);
            cMsgPubDn ons{};
            ons.setDn("3000");
            CstaRemoveOndOnsEntryFromSSAL("5558100", ons, "5558100");
            const bool ours = std::string(boundTo) == "3000";
            EXPECT_EQ(SDAL::SdalSvcDataModifier::isServiceAssignedToDn("5558100", CSTA_SVC_ONDCI, 0), !ours);
            SSAL::sOneNumberSvc left;
            std::strcpy(left.m_ond, "5558100");
            // The result of the read is compared and not the content: the entry has to be gone
            // when the binding was ours and readable when it was not.
            EXPECT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(left) == SSAL::SSAL_OK, !ours);
            // Removes what the pass may have left, so that the next one can add its binding under
            // the same device number.
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5558100");
            SDAL::sdalRemoveServiceAssigned("5558100", 0, CSTA_SVC_ONDCI);
        }
        // After both passes the service is no longer assigned, so the removal has to answer that
        // it did nothing.
        EXPECT_FALSE(CstaRemoveONDCIfromOND("5558100")) << "nothing to remove";
    });
}

// The bindings a handover and a recall store: a handover to an OND bound
// to another number is refused and leaves that binding; one bound to the
// same number goes on; a recall stores its binding.
TEST_F(CstaAlertingStatesTest, HandoverAndRecallBindings)
{
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        // The transferred-to device gives both halves of the binding: its own number is the
        // service and its OND the device. The reference lets the number be changed between the
        // calls below.
        sCstaDeviceInfo& target = g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO];
        target.deviceID.setDn("3000");
        std::strcpy(target.OND.m_address, "5558200");
        // Reads the stored binding anew each time and gives an empty string when there is none, so
        // a comparison also fails when the entry is absent.
        const auto boundTo = [] {
            SSAL::sOneNumberSvc entry;
            std::strcpy(entry.m_ond, "5558200");
            return SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK ? std::string(entry.m_ons)
                                                                                                : std::string();
        };
        // The first call creates the binding. The same call repeated must succeed, since the
        // device is already bound as wanted.
        EXPECT_TRUE(CstaHandoverSaveOndOnsInSSAL());
        EXPECT_EQ(boundTo(), "3000");
        EXPECT_TRUE(CstaHandoverSaveOndOnsInSSAL()) << "bound to the same number already";
        target.deviceID.setDn("3999");
        // A refusal must come without a side effect, which is why the binding is read again right
        // after it and has to be the old one.
        EXPECT_FALSE(CstaHandoverSaveOndOnsInSSAL()) << "bound to another number";
        EXPECT_EQ(boundTo(), "3000");
        // The handover's binding is removed first. The recall then stores its own under a free
        // device number.
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5558200");
        EXPECT_TRUE(CstaRecallSaveOndOnsInSSAL("5558200", "3999"));
        EXPECT_EQ(boundTo(), "3999");
        // The device is still bound to 3999 from the call above, and a recall does not replace an
        // existing binding.
        EXPECT_FALSE(CstaRecallSaveOndOnsInSSAL("5558200", "3000")) << "no rule for an existing binding";
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5558200");
    });
}

// The renegotiation's end takes the media it left into the side before the
// answer is reported, also when the other side's finished renegotiation is
// only noted (unless the information asks not to).
TEST_F(CstaAlertingStatesTest, AnsweredWaitForMediaTakesTheMedia)
{
    // Two inputs decide: the indicator says whether the renegotiation was the other side's, and
    // the update word at byte 24 set to 1 asks to leave this side's media alone.
    struct sCase
    {
        const char* name;
        int32_t indicator;
        int32_t update;
        int32_t mediaAfter;
        int next;
    } cases[] = {
        {"finished: the answer with the new media", 0, 0, 3, CSTA_ESTABLISHED},
        {"the other side's, media taken", 1, 0, 3, -1},
        {"the other side's, media left", 1, 1, 1, -1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ANSWERED_WAIT_FOR_MEDIA, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 1);
            // A media type other than the incoming 3, so that taking it and leaving it give
            // different results.
            g_pCstaSvcCtx->m_mediaType = 1;
            // The result 1 at byte 8 is a finished renegotiation. The new media type 3 is at byte
            // 28 and is sent in all rows, also in the one that must not use it.
            cstaInfo(e, CSTAINFO_TYPE_MEDIA_RENEGOTIATION, {{8, 1}, {16, c.indicator}, {24, c.update}, {28, 3}});
            EXPECT_EQ(CstaAFsm.exe(CSTA_ANSWERED_WAIT_FOR_MEDIA, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_mediaType, c.mediaAfter);
        });
        takeEvents();
    }
}

namespace
{
// The CSTA information the services raised for the A side's model on the
// distributor, taken off its queue (the other events stay).
std::vector<uint8_t> takeRaisedCstaInfo(UceDistributor* d)
{
    // All events are taken off first, because the distributor offers no way to look behind its
    // top. They are then sorted into those to delete and those to give back.
    std::vector<UceEvent*> stack;
    UceEvent* ev = nullptr;
    while (d->event_stack().pop(ev))
        stack.push_back(ev);
    std::vector<uint8_t> data;
    for (UceEvent* kept : stack)
    {
        auto* call = dynamic_cast<UceCallEvent*>(kept);
        if (call && kept->get_event_id() == EvUCECstaInfo)
        {
            // The first information owned by the A side's model is copied. Further CSTA
            // information is deleted without being copied, and events of other kinds go back to
            // the distributor.
            if (data.empty() && kept->get_owner_model_id() == CSTA_A_MODEL_ID)
                data.assign(call->get_data(), call->get_data() + sizeof(sCstaInfoData));
            delete kept;
            continue;
        }
        d->event_stack().push(kept);
    }
    return data;
}

// The CSTA service's A-side model runs in the call while `body` runs.
void withCstaASideRunning(const std::function<void()>& body)
{
    // The services raise their information for a model that runs in the call. The helper makes the
    // A side's model look active for the time of body and undoes that afterwards.
    cUceSVCStateInfo& slots = UceRWcontext->getSVCStateInfo();
    int index = -1;
    // Looks for the slot the model already has and stops at the first one found. If there is none,
    // index stays at -1 and a new slot is taken below.
    for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT && index < 0; ++i)
        if (slots.get_service_ID(i) == CSTA_A_MODEL_ID)
            index = i;
    const bool added = index < 0;
    if (added)
        ASSERT_TRUE(slots.init_service_slot(CSTA_A_MODEL_ID, index));
    uint16_t state = 0;
    // The slot's former state is read before it is overwritten and written back after body, so a
    // model that was already running keeps its own state.
    slots.get_service_state(index, CSTA_A_MODEL_ID, state);
    slots.set_service_state(index, CSTA_A_MODEL_ID, 1);
    body();
    // The state is restored first, and the slot is then given up if it was taken here. A slot that
    // existed before is kept.
    slots.set_service_state(index, CSTA_A_MODEL_ID, state);
    if (added)
        slots.clear_service_slot(index);
}
}  // namespace

// A renegotiation of the A leg that B answered with secure audio, sendonly,
// reported by the services as they report it: the A side in Delivered takes
// B's media (type, connection mode, and the call stays encrypted).
TEST_F(CstaAlertingStatesTest, DeliveredTakesTheMediaTheRenegotiationEndedWith)
{
    inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 1);
        // Start values that differ from the result: type and mode 3 both have to become 1 through
        // the answer.
        g_pCstaSvcCtx->m_mediaType = 3;
        g_pCstaSvcCtx->m_connectionMode = 3;
        cSdpNegotiator answer;
        answer.clear();
        // A single audio stream over the secure profile, marked sendonly. It has no video, which
        // is why the media type drops from 3 to 1, and the secure profile is what makes the call
        // count as encrypted.
        ASSERT_EQ(answer.sdpParse("v=0\r\no=- 1 1 IN IP4 192.0.2.20\r\ns=-\r\nc=IN IP4 192.0.2.20\r\nt=0 0\r\n"
                                  "m=audio 6000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                                  "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=sendonly\r\n",
                                  0),
                  0);
        // Stored for leg 1 as the session description B answered with. It belongs to the call and
        // is cleared at the end of the body.
        ASSERT_TRUE(UceRWcontext->copySdpNegotiatorToCtx(answer, 1));
        // The record is written by the service's own function. The test does not fix its layout
        // and would notice if writer and reader no longer agreed.
        withCstaASideRunning([&] { svcUtility::sendMediaRenegotiationCstaInfo(d, 0, 1); });
        const std::vector<uint8_t> raised = takeRaisedCstaInfo(d);
        ASSERT_EQ(raised.size(), sizeof(sCstaInfoData));
        // The raised information is moved into the event given to this body, since the original
        // has been taken off the distributor and deleted.
        std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), raised.data(), raised.size());
        EXPECT_EQ(CstaAFsm.exe(CSTA_DELIVERED, EvUCECstaInfo, e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_mediaType, 1);
        EXPECT_EQ(g_pCstaSvcCtx->m_connectionMode, 1);
        // The encryption is noted for the call as a whole, in the data both sides share, and not
        // in the side's record.
        EXPECT_NE(g_pCstaSvcCommonCtx->m_callCharacteristics & CC_ENCRYPTEDCALL, 0);
        UceRWcontext->clearSdpNegotiator(1);
    });
    takeEvents();
}

// The same renegotiation while a pick-up waits for its completion: the side
// takes the media the renegotiation ended with and reports nothing of its
// own (the completion's ESTABLISHED carries them); the state stays, and the
// information, not raised by the side's own half call, is not consumed.
TEST_F(CstaAlertingStatesTest, WaitCPUCompleteTakesTheRenegotiatedMediaAndStays)
{
    // The picker and the party that stayed come from different states. The renegotiation has to be
    // treated alike for both.
    for (const int32_t previous : {CSTA_HOLDING, CSTA_A_SVC_INITIATED})
    {
        SCOPED_TRACE(previous);
        inSide(0, CSTA_WAIT_CPU_COMPLETE, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 1);
            g_pCstaSvcCtx->m_previousState = previous;
            g_pCstaSvcCtx->m_mediaType = 3;
            g_pCstaSvcCtx->m_connectionMode = 3;
            // The shared characteristics may still hold the encryption mark. Cleared here, it has
            // to be set by this renegotiation to be found below.
            g_pCstaSvcCommonCtx->m_callCharacteristics &= ~CC_ENCRYPTEDCALL;
            cSdpNegotiator answer;
            answer.clear();
            ASSERT_EQ(answer.sdpParse("v=0\r\no=- 1 1 IN IP4 192.0.2.20\r\ns=-\r\nc=IN IP4 192.0.2.20\r\nt=0 0\r\n"
                                      "m=audio 6000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                                      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=sendonly\r\n",
                                      0),
                      0);
            ASSERT_TRUE(UceRWcontext->copySdpNegotiatorToCtx(answer, 1));
            withCstaASideRunning([&] { svcUtility::sendMediaRenegotiationCstaInfo(d, 0, 1); });
            const std::vector<uint8_t> raised = takeRaisedCstaInfo(d);
            ASSERT_EQ(raised.size(), sizeof(sCstaInfoData));
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), raised.data(), raised.size());
            // The state must not change: the completion of the pick-up is still to come and finds
            // the media type and mode stored here.
            EXPECT_EQ(CstaAFsm.exe(CSTA_WAIT_CPU_COMPLETE, EvUCECstaInfo, e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(g_pCstaSvcCtx->m_mediaType, 1);
            EXPECT_EQ(g_pCstaSvcCtx->m_connectionMode, 1);
            EXPECT_NE(g_pCstaSvcCommonCtx->m_callCharacteristics & CC_ENCRYPTEDCALL, 0);
            // An information raised by the side's own half call would be consumed. This one comes
            // from the services, so it has to go on to other receivers.
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_CONSUME, 0u);
            UceRWcontext->clearSdpNegotiator(1);
        });
        // No event at all. An ESTABLISHED at this point would be followed by a second one when the
        // pick-up completes.
        expectEvents({});
    }
}

// The ESTABLISHED that ends the media wait names the party that answered,
// whatever the record last held as active (every party's number is
// "20<role>": A is "200", B "201", the active slot "206"; no network
// interface stands in for the far party).
TEST_F(CstaAlertingStatesTest, AnsweredWaitForMediaNamesTheAnsweringParty)
{
    // The renegotiation's result, whose it was and the stored cause decide together which party is
    // named as the answering one.
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t result;  // 1 finished, 2 refused
        int32_t indicator;
        int32_t cause;
        // Number of the party expected in the event. On the A side a cause of 14, a pick-up, makes
        // it A itself, and with other causes it is B.
        const char* answering;
        // Has a default, so that only the row with the overflow needs to give it.
        int32_t mlhgAction = 0;
    } cases[] = {
        {"A: finished", 0, 1, 0, 0, "201"},
        {"A: finished after a pick-up", 0, 1, 0, 14, "200"},
        // The cause the answer reports decides: a hunt group's overflow
        // replaces the pick-up's cause, and the called party answered.
        {"A: finished after a pick-up, hunt-group overflow", 0, 1, 0, 14, "201", 4},
        {"A: refused after the answer", 0, 2, 1, 0, "201"},
        {"B: finished", 1, 1, 0, 0, "201"},
        {"B: refused by the other side", 1, 2, 1, 0, "200"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_ANSWERED_WAIT_FOR_MEDIA, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 1);
            // No network interface: the event names the party itself.
            g_pCstaSvcCtx->m_device[CSTA_NETWORK_INTERFACE_DN].init();
            // The cause is set after the record has been prepared, because it is both the input
            // for choosing the party and a part of the event.
            g_pCstaSvcCtx->m_currentCstaCause = c.cause;
            g_pCstaSvcCtx->m_mlhgAction = c.mlhgAction;
            cstaInfo(e, CSTAINFO_TYPE_MEDIA_RENEGOTIATION, {{8, c.result}, {16, c.indicator}, {24, 0}, {28, 3}});
            const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            EXPECT_EQ(fsm.exe(CSTA_ANSWERED_WAIT_FOR_MEDIA, EvUCECstaInfo, e, d), CSTA_ESTABLISHED);
            // Taken back inside the body. A remaining overflow action would change the cause in
            // the row that follows.
            g_pCstaSvcCtx->m_mlhgAction = 0;
        });
        std::vector<std::string> answering;
        // The answering device is not part of what takeEvents() returns, so the callback copies
        // its number from the full element. An event without such a device adds nothing, and the
        // size check below finds that.
        const auto events = takeEvents([&](const cCstaEventElement& ev) {
            sCstaDeviceInfo device;
            if (ev.getAnsweringDevice(device))
                answering.emplace_back(device.deviceID.getDn());
        });
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, CSTA_EVENT_ESTABLISHED);
        ASSERT_EQ(answering.size(), 1u);
        EXPECT_EQ(answering[0], c.answering);
    }
}

namespace
{
// A CLEARCONNECTION for `target` as the current CSTA request.
void currentClearConnection(const sCstaDeviceInfo& target, uint32_t id)
{
    // Builds the request as the application gateway would send it: a source context, the gateway's
    // alias, the called side and the request with its id. Without the source the answer would have
    // no receiver.
    cCstaRequest req;
    sCommonContextId source{};
    source.contextName[0] = 0x77;
    source.contextType = UCE_CONTEXT_TYPE_CSTA;
    req.setsourceContext(source);
    sAliasName alias{};
    alias.set(CSTA_CTIGATE_ALIAS);
    req.setsourceAliasName(alias);
    // The request is addressed to the B side's model, so this helper fits tests on side 1.
    req.setcallSide(CSTA_B_MODEL_ID);
    req.setRequest(CSTA_REQ_CLEARCONNECTION);
    req.setRequestId(id);
    // The connection to clear. Its number and key id select one appearance of a shared line.
    req.setTargetDevice(target);
    EXPECT_TRUE(cstaMakeCurrentRequest(req));
}
}  // namespace

// A CLEARCONNECTION of one appearance of a shared keyset line while the B
// side alerts: accepted, that connection reported cleared (cause 3, NULL),
// call management told (CSTA information 29 with the line and prime
// number), and the B side keeps alerting.
TEST_F(CstaAlertingStatesTest, DeliveredClearsOneKeysetAppearance)
{
    inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        // An empty key id is what the B party has to get back after the appearance's key id was
        // used for the event.
        std::memset(g_pCstaSvcCtx->m_keyId, 0, sizeof g_pCstaSvcCtx->m_keyId);
        sCstaDeviceInfo target{};
        target.infoAvailability = 1;
        // Number and key id differ, as for a secondary line on another prime number. Both have to
        // reach call management, in their own places.
        target.deviceID.setDn("5558001");
        std::strcpy(target.uKeyOrUID.primeDn, "5558009");
        currentClearConnection(target, 4100);
        // The same id as in the request above. The acceptance is matched with this pending
        // request.
        pending(CSTA_REQ_CLEARCONNECTION, 4100);
        EXPECT_EQ(CstaBFsm.exe(CSTA_DELIVERED, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
        // The ids of the raised events, with the last one being the top of the distributor; the
        // events themselves stay there.
        const auto raised = raisedIds(d);
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ(raised.back(), EvUCECstaInfo) << "call management told";
        UceEvent* top = nullptr;
        ASSERT_TRUE(d->event_stack().pop(top));
        const auto* info = dynamic_cast<UceCallEvent*>(top);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->get_owner_model_id(), 231);
        int32_t kind = 0;
        std::memcpy(&kind, info->get_data(), sizeof kind);
        EXPECT_EQ(kind, CSTAINFO_TYPE_CC_IN_DELIVERED);
        // The layout that the release handler reads elsewhere in these tests: the line's number
        // from byte 8 and its prime number 31 bytes later, at byte 39.
        EXPECT_STREQ(reinterpret_cast<const char*>(info->get_data() + 8), "5558001");
        EXPECT_STREQ(reinterpret_cast<const char*>(info->get_data() + 8 + 31), "5558009");
        // The event is given back after it has been examined, so the distributor is left as the
        // handler left it.
        d->event_stack().push(top);
        // Once the event is built, the cleared appearance's key id must no longer be the B
        // party's.
        EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].uKeyOrUID.primeDn[0], '\0') << "the B party's key id back";
    });
    expectAccepted(2);
    expectEvents({{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}});
}

namespace
{
// A GENERATEDIGITS asking for a hook flash as the current CSTA request.
void currentHookFlash(const char* digits, uint32_t id, int32_t side)
{
    // The same source and alias as in the request above, since the answer goes back to the same
    // gateway.
    cCstaRequest req;
    sCommonContextId source{};
    source.contextName[0] = 0x77;
    source.contextType = UCE_CONTEXT_TYPE_CSTA;
    req.setsourceContext(source);
    sAliasName alias{};
    alias.set(CSTA_CTIGATE_ALIAS);
    req.setsourceAliasName(alias);
    // Other than the clearing request, this one can be sent to either side, so the model follows
    // the side.
    req.setcallSide(side == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID);
    req.setRequest(CSTA_REQ_GENERATEDIGITS);
    req.setRequestId(id);
    req.setGenDigits(digits);
    // Turns the digit request into one for a hook flash. The digit string stays in the request but
    // is not checked for validity in that case.
    req.setHookFlash(true);
    EXPECT_TRUE(cstaMakeCurrentRequest(req));
}
}  // namespace

// A hook flash asked in Established: raised toward the network to the other
// half call (multi-way call information 193; the answer completes the
// request) only as the emergency answering point, whatever its digit string
// holds (nothing is played); refused "generic" at once otherwise, with no
// pending mark.
TEST_F(CstaAlertingStatesTest, HookFlashRequest)
{
    // The emergency mode is reached through a global pointer. It is pointed at a local object for
    // this test and must be put back at the end, as the object ends with the function.
    cUceEsrpMode mode;
    cUceEsrpMode* const saved = UceEsrpMode;
    UceEsrpMode = &mode;
    struct sCase
    {
        const char* name;
        int32_t side;
        eE911Mode emergency;
        const char* digits;
        // Whether the flash goes toward the network. The rows differ in the mode for that; valid
        // and invalid digits occur with both outcomes.
        bool raised;
    } cases[] = {
        {"A, answering point", 0, E911_MODE_PSAP, "12", true},
        {"B, answering point", 1, E911_MODE_PSAP, "", true},
        {"A, another mode", 0, E911_MODE_ENTERPRISE, "12", false},
        {"B, answering point, digits not looked at", 1, E911_MODE_PSAP, "1x", true},
        {"A, another mode, invalid digits", 0, E911_MODE_ENTERPRISE, "1x", false},
    };
    uint32_t id = 4200;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mode.setEmergencyMode(c.emergency);
        inSide(c.side, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            currentHookFlash(c.digits, ++id, c.side);
            pending(CSTA_REQ_GENERATEDIGITS, id);
            // The distributor may already hold events, so the test counts how many are added and
            // does not expect an exact number in all.
            const size_t before = raisedIds(d).size();
            const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            EXPECT_EQ(fsm.exe(CSTA_ESTABLISHED, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
            // The mark stays until the network's answer. For a refused request it must not be set,
            // since no answer would ever clear it.
            EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_HOOK_FLASH) != 0, c.raised);
            const auto raised = raisedIds(d);
            // One more event for the raised flash and none for the refused one. It is an ASSERT
            // because the following lines take the last element.
            ASSERT_EQ(raised.size(), before + (c.raised ? 1 : 0));
            if (c.raised)
            {
                EXPECT_EQ(raised.back(), c.side == 0 ? EvUCEMWCInfoA : EvUCEMWCInfoB);
                UceEvent* top = nullptr;
                ASSERT_TRUE(d->event_stack().pop(top));
                auto* call = dynamic_cast<UceCallEvent*>(top);
                ASSERT_NE(call, nullptr);
                // The flash of the A side is given to model 2 and that of the B side to model 1,
                // while the event id names the asking side.
                EXPECT_EQ(call->get_owner_model_id(), c.side == 0 ? 2 : 1) << "the other half call";
                EXPECT_EQ(reinterpret_cast<const sUceMWCInfo*>(call->get_data())->m_multiWayCallInfoType,
                          UCE_MWCI_HOOK_FLASH_INVOKE);
                // Taken off: the half calls of this call do not serve it here.
                delete call;
            }
            // The mark is cleared with the others, as the answer that would clear it does not come
            // in this test.
            g_pCstaSvcCtx->m_flags2 = 0;
        });
        // A raised flash is not answered yet: the response follows the network's result. A refused
        // one is answered at once.
        if (c.raised)
            expectNoResponse();
        else
            expectRefused("generic", CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_GENERATEDIGITS);
    }
    // Puts the real mode back before the local object is destroyed.
    UceEsrpMode = saved;
}

// A further address complete on the A side: the far display comes from the
// call when the message has none, the called side's display as the calling
// side is shown it (never the caller's own); while a series rings, DELIVERED reports
// the next device with the series' display (cause 17, or the forwarding
// cause) and the series mark goes.
TEST_F(CstaAlertingStatesTest, DeliveredFurtherAddressComplete)
{
    // The marks decide what the further address complete reports. Without a running series the
    // message just completes the display and sends nothing.
    struct sCase
    {
        const char* name;
        uint64_t flags;
        std::vector<sEv> events;
    } cases[] = {
        {"series ringing", CSTA_SERRING_IN_PROGRESS, {{CSTA_EVENT_DELIVERED, 17, CSTA_STATE_CONNECTED}}},
        {"series ringing after a forward", CSTA_SERRING_IN_PROGRESS | CSTA_FORWARD_IN_PROGRESS,
         {{CSTA_EVENT_DELIVERED, 21, CSTA_STATE_CONNECTED}}},
        {"nothing to report", 0, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            // The forwarding cause. It shows up as 21 in the row with the forwarding mark and is
            // not used in the row without it, which reports 17.
            side.m_forwardType = 21;
            side.m_device[CSTA_NETWORK_INTERFACE_DN].init();  // no diversion in the network
            std::memset(side.m_SRMainDeviceInfo, 0, sizeof side.m_SRMainDeviceInfo);
            sCisDisplayInfo series{};
            series.m_namePresent = 1;
            std::strcpy(series.m_nameInfo.m_name, "Series");
            // In the byte area of the main device the display follows directly behind the number.
            // The number stays empty here, as just the display's name is looked at.
            std::memcpy(side.m_SRMainDeviceInfo + sizeof(cMsgSubDn), &series, sizeof series);
            sUceDisplayInfo display;
            display.init();
            display.m_number.m_numInfo.m_number.setDn("5551000");
            // Leg 0 gets the caller's number and leg 1 the called side's. With both present, a
            // handler that reads the wrong leg would show 5551000.
            ASSERT_NE(UceRWcontext->setInternalDisplay(display, 0), 0);
            display.init();
            display.m_number.m_numInfo.m_number.setDn("5557700");
            ASSERT_NE(UceRWcontext->setInternalDisplay(display, 1), 0);
            // The message is left in its initial form and has no display. That is the condition
            // for taking the display from the call.
            auto acm = std::make_unique<cUceAddrCompl>();
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(acm.get());
            side.m_currentEvent = EvUCEAddrCompl;
            EXPECT_EQ(CstaAFsm.exe(CSTA_DELIVERED, EvUCEAddrCompl, e, d), CSTA_NO_STATE_CHANGE);
            UceCurrentMsg = saved;
            // Holds for the row without a series too: the display is completed whether or not
            // there is something to report.
            EXPECT_EQ(std::string(side.m_device[CSTA_B_PARTY].m_display.m_numInfo.m_number.getDn()), "5557700");
            // The series ends with this message; in the row without one the mark was not set to
            // begin with.
            EXPECT_EQ(side.m_flags & CSTA_SERRING_IN_PROGRESS, 0u);
            if (c.flags & CSTA_SERRING_IN_PROGRESS)
            {
                // The event's party is shown with the name of the series, while the B party above
                // got the leg's own number.
                EXPECT_STREQ(side.m_device[CSTA_ACTIVE].m_display.m_nameInfo.m_name, "Series");
            }
            display.init();
            // Both legs' displays belong to the call and are emptied before the next row.
            UceRWcontext->setInternalDisplay(display, 0);
            UceRWcontext->setInternalDisplay(display, 1);
        });
        expectEvents(c.events);
    }
}

// A call-back asked while the call is originated or delivered goes to the
// call-completion service, and the A side then waits for its answer in 35,
// also when the supervision timer cannot be started: the request is the
// service's once raised, and the application is not answered here.
TEST_F(CstaAlertingStatesTest, CallBackRequestWaitsForTheCompletionServiceWithOrWithoutItsTimer)
{
    // The two states are run with and without a usable timer. The expected result does not depend
    // on either.
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t duration;  // of the supervision timer; a negative one is refused
    } cases[] = {
        {"delivered, timer started", CSTA_DELIVERED, 5000},
        {"delivered, no timer", CSTA_DELIVERED, -1},
        {"originated, timer started", CSTA_A_ORIGINATED, 5000},
        {"originated, no timer", CSTA_A_ORIGINATED, -1},
    };
    uint32_t id = 5200;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            // The request becomes the current one with an id of its own; the call-completion
            // service answers it later.
            current(CSTA_REQ_CALLBACKCALLRELATED, ++id);
            // A negative duration makes the start of the timer fail without further preparation.
            // The handler must not treat that as a failure of the request.
            g_pCstaSvcCtx->m_callBackTimerDuration = c.duration;
            EXPECT_EQ(CstaAFsm.exe(c.state, EvUCECstaRequest, e, d), CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE);
            const auto raised = raisedIds(d);
            // Searched for among the raised events, since the order and number of the others are
            // not the subject.
            EXPECT_NE(std::find(raised.begin(), raised.end(), EvUCEMWCInfoA), raised.end())
                << "the call-completion service asked";
            EXPECT_TRUE(g_pCstaSvcCtx->m_flags & CSTA_CALLBACK) << "the call-back stays asked for";
            // The timer runs in two of the rows. It is stopped here for all, so that it cannot
            // expire in a later one.
            CstaStopTimer();
            UceEvent* ev = nullptr;
            // The request raised for the completion service is deleted before the body ends, so
            // nobody serves it and no answer arrives afterwards.
            while (d->event_stack().pop(ev))
                delete ev;
        });
        expectNoResponse();
    }
}

// Call-management information in Established: the lines each handler writes
// as it reads the message (Held's differ where noted), and no line of the
// handler's own for a progress of the far leg.
TEST_F(CstaAlertingStatesTest, EstablishedCallManagementInformationLines)
{
    using tItems = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
    // The item lists are named variables because the rows hold references to them. They have to
    // live as long as the table, which a list written in the row would not make clear.
    const tItems none;
    const tItems pathReplaced = {{UCE_CMS_ITEM_EVENT, cstaInfoItem(CSTAINFO_TYPE_PR_COMPLETE, {})}};
    const tItems answer = {{UCE_CMS_ITEM_EVENT, cstaInfoItem(0, {}, EvUCEAnswer)}};
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t state;
        int32_t indication;
        const tItems& items;
        // Text with its line end, so that the line has to stop where the text does. The two sides
        // and Held write different names, and Held also differs in the punctuation.
        const char* line;    // written
        // For the progress of the far leg: the handler's entry line is wanted, and a line of its
        // own about the indication is not.
        const char* absent;  // not written (nullptr: no check)
    } cases[] = {
        {"A, nothing wrapped", 0, CSTA_ESTABLISHED, CMS_IND_MWCI_INFO, none,
         "] CstaAEstablishedCMSInfo: No UCE event in CMSInfo\n", nullptr},
        {"B, nothing wrapped", 1, CSTA_ESTABLISHED, CMS_IND_MWCI_INFO, none,
         "] CstaBEstablishedCMSInfo: No UCE event in CMSInfo\n", nullptr},
        {"Held, nothing wrapped", 1, CSTA_HELD, CMS_IND_MWCI_INFO, none, "] CstaHeldCMSInfo: No UCE event in CMSInfo.\n",
         nullptr},
        {"A, not multi-way call information", 0, CSTA_ESTABLISHED, CMS_IND_MWCI_INFO, answer,
         "] CstaAEstablishedCMSInfo: UCE event not MWCInfo\n", nullptr},
        {"A, path replaced", 0, CSTA_ESTABLISHED, CMS_IND_CSTA_INFO, pathReplaced,
         "] CstaAEstablishedCMSInfo:: CstaInfo(CSTAINFO_TYPE_PR_COMPLETE), Path Replacement occurs.\n", nullptr},
        {"B, path replaced", 1, CSTA_ESTABLISHED, CMS_IND_CSTA_INFO, pathReplaced,
         "] CstaBEstablishedCMSInfo:: CstaInfo(CSTAINFO_TYPE_PR_COMPLETE), Path Replacement occurs.\n", nullptr},
        {"Held, path replaced", 0, CSTA_HELD, CMS_IND_CSTA_INFO, pathReplaced,
         "] CstaHeldCMSInfo: CstaInfo(CSTAINFO_TYPE_PR_COMPLETE), Path Replacement occurs.\n", nullptr},
        {"A, progress of the far leg", 0, CSTA_ESTABLISHED, CMS_IND_PROGRESSB, none, "] CstaAEstablishedCMSInfo.\n",
         "CMSInfo: CMS_IND_PROGRESSB"},
        {"A, another indication", 0, CSTA_ESTABLISHED, 9, none, "] CstaAEstablishedCMSInfo: No action on this CMSInfo\n",
         nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        inSide(c.side, c.state, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 1 - c.side);
            const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            // Created right before the handler runs; since() gives what was written after that, so
            // lines of the preparation are not included.
            const cCstaTraceFile trace("cstaestcmslines");
            asCmsItems(c.indication, c.items,
                       [&] { EXPECT_EQ(fsm.exe(c.state, EvUCECmsInfo, e, d), CSTA_NO_STATE_CHANGE); });
            // Copied out while the trace object exists and examined after the body, where the
            // complete text can be added to a failure's message.
            text = trace.since();
        });
        takeEvents();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        if (c.absent)
        {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
    }
}

// A request pending at the other call of a transfer, as D1 raises it and the
// call-management service relays it: Established takes it for every request
// (here a silent handover), Held drops that kind.
TEST_F(CstaAlertingStatesTest, RelayedRequestPendingReachesEstablished)
{
    // Filled in D1's body and used for D2 afterwards. It stays empty when D1 raises nothing, which
    // the check below reports.
    std::vector<uint8_t> record;
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor* d) {
        transfer(0, 0);
        // A silent handover toward the service that begins now. The two flags are the choice of
        // the device as target, here off, and the begin.
        CstaRaiseCstaInfoReqPending(CSTA_REQ_SILENT_HANDOVER, false, true, d);
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
        {
            auto* call = dynamic_cast<UceCallEvent*>(ev);
            // The information for the call-management service is recognised by its id and owner.
            // The other events are deleted without a look at their content.
            if (call != nullptr && ev->get_event_id() == EvUCECstaInfo && ev->get_owner_model_id() == CMS::kServiceId)
                record.assign(call->get_data(), call->get_data() + sizeof(sCstaInfoData));
            delete ev;
        }
    });
    takeEvents();
    ASSERT_EQ(record.size(), sizeof(sCstaInfoData)) << "D1 raised no request-pending information";
    auto relay = std::make_unique<cUceCmsInfo>();
    // The first call's context needs just a recognisable name here; the check below concerns the
    // marks and not the context.
    sCommonContextId first{};
    first.contextName[0] = 0x41;
    ASSERT_TRUE(
        CMS::buildRelay(*relay, m_ctx, first, "uagate11", 0, EvUCECstaInfo, record.data(), record.size(), nullptr));
    // The same relay goes to both states. The message is built once, outside the loop, and is not
    // changed by reading it.
    for (const int32_t state : {CSTA_ESTABLISHED, CSTA_HELD})
    {
        SCOPED_TRACE(state);
        bool pending = false;
        inSide(1, state, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            cUceBaseMsg* saved = UceCurrentMsg;
            const uint32_t savedLength = UceCurrentMsglen;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(relay.get());
            UceCurrentMsglen = sizeof *relay;
            EXPECT_EQ(CstaBFsm.exe(state, EvUCECmsInfo, e, d), CSTA_NO_STATE_CHANGE);
            UceCurrentMsg = saved;
            UceCurrentMsglen = savedLength;
            // Established sets both the pending mark and the single-step transfer mark for a
            // silent handover. Held must not have the pair, as it follows other kinds of request.
            pending = (g_pCstaSvcCtx->m_flags2 & CSTA2_OTHERSIDE_REQUEST_PENDING) != 0 &&
                      (g_pCstaSvcCtx->m_flags & CSTA_SINGLESTEPTRANSFER) != 0;
            // The marks of the first pass are removed before the second, in which their absence is
            // what is expected.
            g_pCstaSvcCtx->m_flags2 &= ~CSTA2_OTHERSIDE_REQUEST_PENDING;
            g_pCstaSvcCtx->m_flags &= ~CSTA_SINGLESTEPTRANSFER;
        });
        expectEvents({});
        // An equality over both passes: set in Established, not set in Held.
        EXPECT_EQ(pending, state == CSTA_ESTABLISHED);
    }
}
