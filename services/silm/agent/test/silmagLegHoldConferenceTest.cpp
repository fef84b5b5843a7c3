// The on-hold, large-conference and hold-in-conference states of the
// agent's legs: what a hold, a retrieve, a conference revert and the
// supervisors' information do to the leg and its session.
#include <gtest/gtest.h>

#include "silmagLegStatesFixture.h"

using namespace silmService;
using namespace silmtest;

namespace
{
using SilmAgLegOnHoldTest = cSilmAgLegStatesTest;
using SilmAgLegConferenceTest = cSilmAgLegStatesTest;

constexpr uint64_t kHeldB = 0x100000ULL;


// Retrieve and pick-up completion while held: the untagged leg asks for
// waiting supervisors from the in-progress state, the tagged leg resumes
// (the B leg whose session waits for a request starts tagging instead); a
// retrieve of a call still held and a second hold change nothing.
TEST_F(SilmAgLegOnHoldTest, RetrieveBringsTheSessionBack)
{
    // A row is one call: the leg, its machine type and the session state set it up, the CSTA
    // values are the input, and the rest is the expected outcome.
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        // By the row names, 1 is the untagged leg and 0 the tagged one; the other tables here use
        // the same numbers.
        uint8_t fsmType;
        // State of the session when the information arrives: 1 is waiting for a request, 7 is
        // monitoring. It decides the outcome of the tagged B retrieve: with 7 the leg resumes into
        // connected, with 1 it raises the start of tagging and goes to in progress.
        int session;
        // Passed to csta() in this order. For a kCstaChms row the action tells a retrieve (1) from
        // a hold (0); the pick-up rows leave it 0.
        int32_t type, side, action;
        // Set when the call remains held after the retrieve. The row with 1 expects no session
        // event and no change of state, although its action is a retrieve.
        uint8_t stillHeld;
        // A previous state of -1 is not checked. The rows that end in progress name connected
        // here, the state recorded beside the in-progress one.
        int after, previous;
        // The complete, ordered list of session events expected; an empty list demands that the
        // session sees nothing.
        EvIds events;
        // Compared only for rows that expect a resume; the others carry 0 as a filler.
        uint8_t endOfHold;
    } const cases[] = {
        {"A untagged retrieve", CSILMA_model_id, 1, 1, leg::kCstaChms, 0, 1, 0, SilmAInProgress, SilmAConnected,
         {leg::EvCheckMonitors}, 0},
        {"B untagged retrieve of the other side", CSILMB_model_id, 1, 1, leg::kCstaChms, 0, 1, 0, SilmBInProgress,
         SilmBConnected, {leg::EvCheckMonitors}, 0},
        {"A untagged pick-up complete", CSILMA_model_id, 1, 1, leg::kCstaPickupComplete, 0, 0, 0, SilmAInProgress,
         SilmAConnected, {leg::EvCheckMonitors}, 0},
        {"A tagged retrieve", CSILMA_model_id, 0, 1, leg::kCstaChms, 0, 1, 0, SilmAConnected, -1, {leg::EvResume}, 1},
        {"B tagged retrieve, session monitoring", CSILMB_model_id, 0, 7, leg::kCstaChms, 1, 1, 0, SilmBConnected, -1,
         {leg::EvResume}, 1},
        {"B tagged retrieve, session waiting", CSILMB_model_id, 0, 1, leg::kCstaChms, 1, 1, 0, SilmBInProgress,
         SilmBConnected, {leg::EvStartTag}, 0},
        {"A tagged pick-up complete", CSILMA_model_id, 0, 1, leg::kCstaPickupComplete, 0, 0, 0, SilmAConnected, -1,
         {leg::EvResume}, 0},
        {"still held", CSILMA_model_id, 1, 1, leg::kCstaChms, 0, 1, 1, SilmAOnHold, -1, {}, 0},
        {"hold again", CSILMA_model_id, 0, 1, leg::kCstaChms, 0, 0, 0, SilmAOnHold, -1, {}, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sCallSetting setting;
        setting.session = c.session;
        // The setting has to be filled in before this call, which takes it as input. The B rows
        // also start from the A name of the state while their expected states use the B names, so
        // the two sets of names have to agree in value.
        startCall(c.leg, SilmAOnHold, c.fsmType, setting);
        const sOutcome out = csta(c.type, c.side, c.action, c.stillHeld);
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.events);
        if (c.previous >= 0) {
            EXPECT_EQ(out.previous, c.previous);
        }
        // The test for an empty list comes first because events[0] must not be read on a row
        // without events. Among the resumes a retrieve expects the end-of-hold mark to be 1, a
        // pick-up completion expects 0.
        if (!c.events.empty() && c.events[0] == leg::EvResume) {
            EXPECT_EQ(out.payload<leg::sResumeData>().m_endOfHold, c.endOfHold);
        }
        // Each row ends its own call, so the next one starts from a fresh leg and not from the
        // state this one reached.
        endCall();
    }
}

// The same retrieve carried by a CMS information acts as the CSTA
// information itself.
TEST_F(SilmAgLegOnHoldTest, RetrieveInACmsInformation)
{
    for (uint8_t fsmType : {0, 1}) {
        SCOPED_TRACE(int(fsmType));
        startCall(CSILMA_model_id, SilmAOnHold, fsmType);
        auto cms = std::make_unique<cUceCmsInfo>();
        cms->m_indication = CMS_IND_CSTA_INFO;
        // The item is a four-byte event id followed directly by the CSTA information, so the id's
        // room is reserved first and the information appended behind it.
        std::vector<uint8_t> item(4, 0);
        const int32_t id = EvUCECstaInfo;
        // Copied in the machine's own byte order, as the id is an in-memory integer and not a
        // network field.
        std::memcpy(item.data(), &id, 4);
        const auto info = cstaData(leg::kCstaChms, 0, leg::kChmsRetrieve);
        item.insert(item.end(), info.begin(), info.end());
        // An assertion and not an expectation: without the encapsulated item the message would
        // carry no retrieve, and the checks below would say nothing.
        ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, item.data(), item.size(), cms->m_items));
        // The message stays owned by the unique_ptr, which outlives the call to give(); only a
        // plain pointer is passed on.
        const sOutcome out = give(EvUCECmsInfo, 231, nullptr, 0, reinterpret_cast<cUceBaseMsg*>(cms.get()));
        // The results match the direct CSTA rows above: type 0 goes straight to connected with a
        // resume, type 1 goes to in progress and asks for monitors.
        EXPECT_EQ(out.state, fsmType == 0 ? SilmAConnected : SilmAInProgress);
        EXPECT_EQ(out.sessionIds(), fsmType == 0 ? EvIds{leg::EvResume} : EvIds{leg::EvCheckMonitors});
        endCall();
    }
}

// Information while held: a request is refused (the session sees nothing),
// transfers and a conference move the leg on.
TEST_F(SilmAgLegOnHoldTest, InformationWhileHeld)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        int32_t type;
        // The side the information arrives for, which matters as much as its type: a conferee
        // added under EvUCEMWCInfoA takes the held A leg into the conference, the same under
        // EvUCEMWCInfoB leaves it on hold.
        eUceEventID event;
        // Matters for the partner's transfer: 0 is answered and leaves the leg held, 1 is alerting
        // and moves it to transfer in progress.
        int32_t callStatus;
        int after;
        EvIds session;
    } const cases[] = {
        {"request, tagged", CSILMA_model_id, 0, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoA, 0, SilmAOnHold, {}},
        {"request, untagged", CSILMB_model_id, 1, UCE_MWCI_SILM_BEGIN_CONF_REQ, EvUCEMWCInfoB, 0, SilmBOnHold, {}},
        {"transfer allowed, tagged", CSILMA_model_id, 0, UCE_MWCI_CALL_TRANSFER_ALLOWED, EvUCEMWCInfoA, 0,
         SilmATransferInProgress, {leg::EvSuspend}},
        {"partner's transfer answered", CSILMA_model_id, 0, UCE_MWCI_CT_COMPLETE_SECONDARY, EvUCEMWCInfoB, 0,
         SilmAOnHold, {}},
        {"partner's transfer alerting, untagged", CSILMA_model_id, 1, UCE_MWCI_CT_COMPLETE_SECONDARY, EvUCEMWCInfoB, 1,
         SilmATransferInProgress, {}},
        {"own transfer completed", CSILMB_model_id, 0, UCE_MWCI_CT_COMPLETE_PRIMARY, EvUCEMWCInfoB, 0,
         SilmBTerminating, {leg::EvCallEnd}},
        {"into a conference, untagged", CSILMA_model_id, 1, UCE_MWCI_CONFEREE_ADD, EvUCEMWCInfoA, 0,
         SilmAInLargeConference, {}},
        {"into a conference, tagged", CSILMA_model_id, 0, UCE_MWCI_CONFEREE_ADD, EvUCEMWCInfoA, 0,
         SilmALargeConfInProgress, {leg::EvRestartWithExtCircuit}},
        {"partner into a conference", CSILMA_model_id, 1, UCE_MWCI_CONFEREE_ADD, EvUCEMWCInfoB, 0, SilmAOnHold, {}},
        {"hand-over response, tagged", CSILMA_model_id, 0, UCE_MWCI_SILM_HANDOVER_RESP, EvUCEMWCInfoA, 0, SilmAOnHold,
         {leg::EvHandoverResp}},
        {"hand-over response, untagged", CSILMA_model_id, 1, UCE_MWCI_SILM_HANDOVER_RESP, EvUCEMWCInfoA, 0,
         SilmAOnHold, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAOnHold, c.fsmType);
        // The status is written for every row, also for types that are no transfer completion;
        // those rows give 0.
        const sOutcome out =
            mwci(c.type, c.event, [&](sUceMWCInfo& i) { i.m_mwciSpeData.m_ctComplete.callStatus = c.callStatus; });
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        EXPECT_FALSE(g_log.has("early"));
        endCall();
    }
}

// A lawful-intercept terminate response: the untagged leg forgets the
// external circuit, the tagged leg keeps the response for later.
TEST_F(SilmAgLegOnHoldTest, LawfulInterceptTerminateResponse)
{
    for (uint8_t fsmType : {0, 1}) {
        SCOPED_TRACE(int(fsmType));
        startCall(CSILMA_model_id, SilmAOnHold, fsmType);
        // The circuit is set on both legs first, so that its absence afterwards can only come from
        // the response. The flush writes the change back for the contexts that are opened later.
        onCall([&](UceDistributor*) {
            auto context = legContext(m_leg);
            context->SetExtCircuit();
            context->flush();
        });
        const sOutcome out = mwci(UCE_MWCI_CALEA_TERMINATE_RESP, EvUCEMWCInfoA);
        EXPECT_EQ(out.state, SilmAOnHold);
        // Postponed and circuit go together: the tagged leg has not yet acted on the response, so
        // its circuit is still there; the untagged leg has acted and cleared it.
        EXPECT_EQ(out.postponed, fsmType == 0);
        bool ext = false;
        // Read through a new context on the call, so the check sees the stored data and not the
        // copy used for the set-up.
        onCall([&](UceDistributor*) { ext = legContext(m_leg)->ExtCircuitExists(); });
        EXPECT_EQ(ext, fsmType == 0);
        endCall();
    }
}

// A hand-over of the held call's own side.
TEST_F(SilmAgLegOnHoldTest, HandoverWhileHeld)
{
    struct sCase
    {
        const char* name;
        uint8_t fsmType;
        // The B leg's own side is 1; the row with 0 is a transfer of the other party and must
        // leave the hold alone.
        int32_t side;
        // The transfer information alone is not enough: with side 1 but no kCstaHandover
        // indication the leg stays on hold.
        uint64_t ind3;
        int after;
        EvIds session;
    } const cases[] = {
        {"tagged", 0, 1, kCstaHandover, SilmBHandoverInProgress, {leg::EvSuspend}},
        {"untagged", 1, 1, kCstaHandover, SilmBHandoverInProgress, {}},
        {"other side", 0, 0, kCstaHandover, SilmBOnHold, {}},
        {"no hand-over indication", 0, 1, 0, SilmBOnHold, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMB_model_id, SilmBOnHold, c.fsmType, {0, c.ind3});
        const sOutcome out = csta(leg::kCstaCallTransfer, c.side, leg::kTransferHandover);
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        // Only the tagged row raises a suspend, so only there is a payload to read; its cause must
        // name the hand-over.
        if (!c.session.empty()) {
            EXPECT_EQ(out.payload<leg::sSuspendData>().m_cause, leg::kSuspendHandover);
        }
        endCall();
    }
}

// The B leg's release while held tells the supervisors the call was
// cleared: always untagged, tagged only while the session waits.
TEST_F(SilmAgLegOnHoldTest, ReleaseSuspendsTheSupervisors)
{
    struct sCase
    {
        const char* name;
        uint8_t fsmType;
        int session;
        bool suspended;
    } const cases[] = {
        {"untagged", 1, 7, true},
        {"tagged, session waiting", 0, 1, true},
        {"tagged, session monitoring", 0, 7, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sCallSetting setting;
        setting.session = c.session;
        startCall(CSILMB_model_id, SilmBOnHold, c.fsmType, setting);
        // Supervisors are declared for all rows, so the missing suspend of the last row is due to
        // the leg's type and the session's state, not to a lack of supervisors.
        g_log.hasSupervisors = true;
        const sOutcome out = give(EvUCEReleaseB, CSILMB_model_id, nullptr, 0);
        EXPECT_EQ(out.state, SilmBTerminating);
        EXPECT_EQ(g_log.has("suspend 1"), c.suspended);
        endCall();
    }
}

// In a large conference a request is accepted; a revert to a basic call
// restarts the tagged session or has the untagged one check again (or wait
// for the retrieve); a hold of the own side goes to the hold in conference.
TEST_F(SilmAgLegConferenceTest, LargeConference)
{
    struct sCase
    {
        const char* name;
        uceModelID_t leg;
        uint8_t fsmType;
        // Second member of the call setting. With kHeldB the call counts as held when the
        // conference reverts: the untagged leg then ends on hold, while the tagged one goes to in
        // progress with on hold as its previous state.
        uint64_t ind3;
        int32_t type;
        // Whether the information carries the revert flag. The last row shows that the type alone
        // does not decide: a conference end without the flag changes nothing.
        bool revert;
        int after, previous;
        EvIds session;
    } const cases[] = {
        {"request", CSILMA_model_id, 1, 0, UCE_MWCI_SILM_BEGIN_CONF_REQ, false, SilmAInProgress, -1,
         {leg::EvStartMonitor}},
        {"untagged revert", CSILMA_model_id, 1, 0, UCE_MWCI_CONF_END, true, SilmAInProgress, SilmAConnected,
         {leg::EvCheckMonitors}},
        {"untagged revert, held", CSILMB_model_id, 1, kHeldB, UCE_MWCI_CONF_END, true, SilmBOnHold, -1, {}},
        {"tagged revert", CSILMB_model_id, 0, 0, UCE_MWCI_CONF_END, true, SilmBInProgress, SilmBConnected,
         {leg::EvRestartWithCircuit}},
        {"tagged revert, held", CSILMA_model_id, 0, kHeldB, UCE_MWCI_CONF_END, true, SilmAInProgress, SilmAOnHold,
         {leg::EvRestartWithCircuit}},
        {"conference end without revert", CSILMA_model_id, 0, 0, UCE_MWCI_CONF_END, false, SilmAInLargeConference, -1,
         {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(c.leg, SilmAInLargeConference, c.fsmType, {0, c.ind3});
        onCall([&](UceDistributor*) {
            auto context = legContext(m_leg);
            context->area().m_lcsSsalConfId = 0;  // no conference entry to ask
            // Has to be written back before the information arrives, since the leg's handler works
            // on the stored data.
            context->flush();
        });
        const sOutcome out = mwci(c.type, EvUCEMWCInfoA, [&](sUceMWCInfo& i) {
            if (c.revert) i.m_existingMsgParametersExt3 |= MWCI_FLAG_REVERT_TO_BASIC_CALL;
        });
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        if (c.previous >= 0) {
            EXPECT_EQ(out.previous, c.previous);
        }
        // Both tagged reverts restart the session with the conference as the reason and the
        // no-media mark set, whether the call is held or not.
        if (!c.session.empty() && c.session[0] == leg::EvRestartWithCircuit) {
            EXPECT_EQ(out.payload<leg::sRestartData>().m_reason, leg::kRestartConferenceReverts);
            EXPECT_EQ(out.payload<leg::sRestartData>().m_noMedia, 1);
        }
        // The untagged leg that is not held asks for a check that waits for media. The held one
        // raises no event here.
        if (!c.session.empty() && c.session[0] == leg::EvCheckMonitors) {
            EXPECT_EQ(out.payload<leg::sCheckMonitors>().m_waitForMedia, 1);
        }
        endCall();
    }
}

// Hold and retrieve of a conference call: only the own side counts.
TEST_F(SilmAgLegConferenceTest, HoldAndRetrieveInConference)
{
    struct sCase
    {
        const char* name;
        int state;
        uint8_t fsmType;
        // The A leg's own side is 0, and the action is 0 for a hold and 1 for a retrieve. Side 1
        // leaves the state as it was in both starting states.
        int32_t side, action;
        int after;
        EvIds session;
    } const cases[] = {
        {"hold, tagged", SilmAInLargeConference, 0, 0, 0, SilmAHoldInConference, {leg::EvSuspend}},
        {"hold, untagged", SilmAInLargeConference, 1, 0, 0, SilmAHoldInConference, {}},
        {"hold of the other side", SilmAInLargeConference, 0, 1, 0, SilmAInLargeConference, {}},
        {"retrieve in the conference", SilmAInLargeConference, 0, 0, 1, SilmAInLargeConference, {}},
        {"retrieve, tagged", SilmAHoldInConference, 0, 0, 1, SilmAInLargeConference, {leg::EvResume}},
        {"retrieve, untagged", SilmAHoldInConference, 1, 0, 1, SilmAInProgress, {leg::EvCheckMonitors}},
        {"retrieve of the other side", SilmAHoldInConference, 1, 1, 1, SilmAHoldInConference, {}},
        {"hold while held", SilmAHoldInConference, 0, 0, 0, SilmAHoldInConference, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id, c.state, c.fsmType);
        const sOutcome out = csta(leg::kCstaChms, c.side, c.action);
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        // Only the untagged retrieve ends in progress. Its previous state must be the conference
        // and not the hold, because the call is still in the conference after the retrieve.
        if (c.after == SilmAInProgress) {
            EXPECT_EQ(out.previous, SilmAInLargeConference);
        }
        // Unlike the retrieve of a plain hold, which expects 1, a retrieve inside the conference
        // resumes with the end-of-hold mark at 0.
        if (!c.session.empty() && c.session[0] == leg::EvResume) {
            EXPECT_EQ(out.payload<leg::sResumeData>().m_endOfHold, 0);
        }
        endCall();
    }
}

// Held in a conference: a request is refused, a revert goes back to the
// plain hold (untagged) or restarts the session (tagged).
TEST_F(SilmAgLegConferenceTest, HoldInConferenceInformation)
{
    struct sCase
    {
        const char* name;
        uint8_t fsmType;
        int32_t type;
        bool revert;
        int after;
        EvIds session;
    } const cases[] = {
        {"request", 0, UCE_MWCI_SILM_BEGIN_CONF_REQ, false, SilmBHoldInConference, {}},
        {"untagged revert", 1, UCE_MWCI_CONF_END, true, SilmBOnHold, {}},
        {"tagged revert", 0, UCE_MWCI_CONF_END, true, SilmBInProgress, {leg::EvRestartWithCircuit}},
        {"transfer: not in this state", 1, UCE_MWCI_CALL_TRANSFER_ALLOWED, false, SilmBHoldInConference, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No held indication is given here: that the call is still held after the revert follows
        // from the state the leg starts in.
        startCall(CSILMB_model_id, SilmBHoldInConference, c.fsmType);
        const sOutcome out = mwci(c.type, EvUCEMWCInfoB, [&](sUceMWCInfo& i) {
            if (c.revert) i.m_existingMsgParametersExt3 |= MWCI_FLAG_REVERT_TO_BASIC_CALL;
        });
        EXPECT_EQ(out.state, c.after);
        EXPECT_EQ(out.sessionIds(), c.session);
        // The tagged leg passes through in progress while the session restarts, so the hold shows
        // up as the previous state. The untagged leg is on hold at once.
        if (c.fsmType == 0 && c.revert) {
            EXPECT_EQ(out.previous, SilmBOnHold);
        }
        endCall();
    }
}

// The supervisors handed over to the conference leg: the session checks
// for them and the untagged leg takes the Active table; a notification the
// session could not take changes nothing.
TEST_F(SilmAgLegConferenceTest, SupervisorHandoverInConference)
{
    struct sCase
    {
        const char* name;
        uint8_t fsmType;
        // The answer the fixture gives to the hand-over notification: 1 is taken, 2 is not taken.
        int processed;
        EvIds session;
        uint8_t fsmAfter;
    } const cases[] = {
        {"untagged, taken", 1, 1, {leg::EvCheckMonitors}, 0},
        {"tagged, taken", 0, 1, {leg::EvCheckMonitors}, 0},
        {"untagged, not taken", 1, 2, {}, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMA_model_id, SilmAInLargeConference, c.fsmType);
        // Set before the notification is sent, as the answer is needed while the leg handles it.
        g_log.handoverNotification = c.processed;
        const sOutcome out = notification(SILM_NOTIF_SUPERVISOR_HANDOVER, EvUCEMWCInfoA);
        EXPECT_EQ(out.state, SilmAInLargeConference);
        EXPECT_EQ(out.sessionIds(), c.session);
        // Type 1 becomes 0 once the notification is taken, and stays 1 when it is not; a leg
        // already at 0 keeps it.
        EXPECT_EQ(out.fsmType, c.fsmAfter);
        endCall();
    }
}

// The supervisors' security reaches the call as an ad-hoc conference
// update of its own side.
TEST_F(SilmAgLegConferenceTest, SecurityUpdateRaisedOnTheCall)
{
    startCall(CSILMB_model_id, SilmBInLargeConference, 1);
    const sOutcome out = notification(SILM_NOTIF_SECURITY_STATUS, EvUCEMWCInfoB, CSILM_STATUS_SECURE);
    EXPECT_EQ(out.state, SilmBInLargeConference);
    // The whole list is compared, so a second update or information of another type would fail the
    // test as well as a missing one.
    EXPECT_EQ(s_out.mwciTypes, std::vector<int32_t>{UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS});
    endCall();
}
} // namespace
