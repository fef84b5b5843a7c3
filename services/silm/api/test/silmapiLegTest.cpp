// The API leg on the monitored call: the add-parties request checked and
// answered, the partner start of a merged call, transfers refused in
// conference, the release of a side with the bandwidth update of the other
// side and its merge with the supervisor's call, and the CTI side's release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"
#include "silmapiRoad.h"
#include "silmsupTraceFile.h"

using namespace silmService;

namespace
{
class SilmApiLegTest : public SilmApiRoadTest
{
protected:
    // The bandwidth manager's answer to the leg, as event 25 (from side A) or 26.
    void bandwidthAnswers(int event, int32_t granted)
    {
        sUceMWCInfo answer{};
        answer.m_multiWayCallInfoType = UCE_MWCI_IRM_RESPONSE;
        std::memcpy(static_cast<void*>(&answer.m_mwciSpeData), &granted, sizeof granted);
        raiseOn(m_monitored, event, SILMAB_API_BI_model_id, &answer, sizeof answer);
    }
    // Side B (the monitored party 2002) releases: its half call's release
    // request is the associator's.
    void sideBReleases() { raiseOn(m_monitored, EvUCEReleaseReqB, SILM_API_ASSOCIATOR); }
};
}  // namespace

// The add-parties request is checked before anything else: each refusal is
// answered with the check's code and nothing is asked of the shell; the
// conference keeps its circuit (state 4) or, without one, waits again (1).
TEST_F(SilmApiLegTest, TheAddPartiesRequestIsCheckedFirst)
{
    struct sCase
    {
        const char* name;
        int32_t monitoredAsState;  // the monitored call's associator state
        bool beginConference;      // else an add-parties operation without a circuit
        int32_t legCode;
        int16_t conferenceState;
    };
    const sCase cases[] = {
        {"unstable call", 3, true, CSILM_UNSTABLE_CALL, SILM_API_C_IN_CONFERENCE},
        {"no supervisor circuit", 5, false, CSILM_ERROR_MS_INFO_INVALID, SILM_API_C_WAIT_FOR_API_REQ},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        newCalls();
        onCall(m_monitored, [&](UceDistributor*) { UceRWcontext->setASstate(c.monitoredAsState); });
        onCall(m_supervisor, [](UceDistributor*) { ASSERT_EQ(host().initiate_service(SILMC_API_BI_model_id), 0); });
        if (c.beginConference) {
            operate(m_supervisor, operation(SILM_OP_BEGIN_CONF_REQ, m_monitored));
            callHasConferenceCircuit(m_supervisor, m_msS, "sup-conf");
            mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 3);
        } else {
            operate(m_supervisor, operation(SILM_OP_ADD_PARTIES_REQ, m_monitored));
        }
        expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_REQ);
        EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IDLE);
        EXPECT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{}));
        sUceReceived answer;
        expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_RESP, &answer);
        EXPECT_EQ(answer.at<int32_t>(1664), c.legCode);
        EXPECT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{
                                 {c.beginConference ? SILM_OP_BEGIN_CONF_RESP : SILM_OP_ADD_PARTIES_RESP, 1}}));
        EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), c.conferenceState);
        endCalls();
    }
}

// A request whose monitored call is no live call of an engine is refused
// on the supervisor's call: nothing is sent.
TEST_F(SilmApiLegTest, AnOperationForACallThatDoesNotLiveIsRefused)
{
    onCall(m_supervisor, [](UceDistributor*) { ASSERT_EQ(host().initiate_service(SILMC_API_BI_model_id), 0); });
    sCommonContextId gone{};
    gone.contextName[0] = 0x77;
    gone.contextType = 55;
    operate(m_supervisor, operation(SILM_OP_ADD_PARTIES_REQ, gone));
    EXPECT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{{SILM_OP_ADD_PARTIES_RESP, 1}}));
    EXPECT_EQ(mailKinds(), (std::vector<int32_t>{}));
    EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_WAIT_FOR_API_REQ);
}

// The success answer names the other party of the call; a party whose number
// cannot be read travels empty and the answer stays a success, as the leg
// goes on into the conference. The partner call context is the call itself
// without a merge partner.
TEST_F(SilmApiLegTest, TheAnswerCarriesTheOtherPartyOrEmptyFields)
{
    for (const char* other : {"2001", ""}) {
        SCOPED_TRACE(other);
        newCalls();
        onCall(m_monitored, [&](UceDistributor*) {
            cMsgSubDn none;
            none.setDnNull();
            if (*other == '\0') UceRWcontext->setSelectedDn(none, 0);
        });
        establishUpToBridge();
        sUceReceived answer;
        ASSERT_TRUE(nextMail(answer));
        ASSERT_EQ(kindOf(answer), UCE_MWCI_SILM_ADD_PARTY_RESP);
        EXPECT_EQ(answer.at<int32_t>(1664), CSILM_SUCCESS);
        char number[17] = {};
        std::memcpy(number, answer.body.data() + 1340, 16);
        EXPECT_STREQ(number, other);
        const sCommonContextId partner = answer.at<sCommonContextId>(1644);
        EXPECT_EQ(std::memcmp(&partner, &m_monitored, sizeof partner), 0);
        EXPECT_EQ(answer.at<int32_t>(1692), -1) << "impact levels off: no lower level";
        EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
        endCalls();
    }
}

// The partner start of a merged call's other context: a stable call takes it
// (merge-partner state 14, answered 0); an unstable one answers 3 and ends.
TEST_F(SilmApiLegTest, APartnerStartIsTakenOnAStableCallOnly)
{
    for (int32_t asState : {5, 3}) {
        SCOPED_TRACE(asState);
        newCalls();
        onCall(m_monitored, [&](UceDistributor*) { UceRWcontext->setASstate(asState); });
        sUceMWCInfo request{};
        onCall(m_supervisor, [&](UceDistributor*) {
            SilmApiCSvcContext sender(true);  // stamps the source as the main leg would
            cSilmApiPartnerStartReq start;
            start.setSupervisorUceCtx(m_supervisor);
            start.setRequestorModel(SILMAB_API_BI_model_id);
            start.mapTo(&request);
            request.m_multiWayCallInfoType = UCE_MWCI_SILM_HANDOVER_REQ;
            const int32_t model = SILMAB_API_BI_model_id;
            std::memcpy(reinterpret_cast<uint8_t*>(&request) + (SILM_SRC_MODEL_AT - SILM_MWCI_DATA_AT), &model, 4);
        });
        onCall(m_monitored, [](UceDistributor*) { ASSERT_EQ(host().initiate_service(SILMAB_API_BI_model_id), 0); });
        raiseOn(m_monitored, EvUCEMWCInfoA, SILMAB_API_BI_model_id, &request, sizeof request);
        sUceReceived answer;
        ASSERT_TRUE(nextMail(answer));
        EXPECT_EQ(kindOf(answer), UCE_MWCI_SILM_HANDOVER_RESP);
        EXPECT_EQ(answer.at<int32_t>(1128), asState == 5 ? CSILM_SUCCESS : CSILM_UNSTABLE_CALL);
        EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id),
                  asState == 5 ? SILM_API_AB_MERGE_PARTNER_WAIT_IN_CONF : SILM_API_AB_IDLE);
        endCalls();
    }
}

// In conference a transfer asked by either side is refused towards that
// side and consumed; the state stays.
TEST_F(SilmApiLegTest, ATransferInConferenceIsRefusedTowardsItsSide)
{
    establish();
    for (int event : {EvUCEMWCInfoA, EvUCEMWCInfoB}) {
        SCOPED_TRACE(event);
        s_half.clear();
        s_ots.clear();
        sUceMWCInfo transfer{};
        transfer.m_multiWayCallInfoType = UCE_MWCI_BLIND_TRANSFER_REQ;
        raiseOn(m_monitored, event, event == EvUCEMWCInfoA ? 1 : 2, &transfer, sizeof transfer);
        const auto& towards = event == EvUCEMWCInfoA ? s_half.kinds : s_ots.kinds;
        EXPECT_EQ(towards, (std::vector<int32_t>{UCE_MWCI_CALL_TRANSFER_DENIED}));
        const auto& owner = event == EvUCEMWCInfoA ? s_half.events : s_ots.events;
        EXPECT_EQ(std::count(owner.begin(), owner.end(), event), 0) << "the request is consumed";
        EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
    }
}

// A side's release: the release goes to that side, the other side's bandwidth
// is updated, and once the bandwidth manager agrees the remaining side is
// merged with the supervisor's call and the conference resources released.
TEST_F(SilmApiLegTest, ASideReleasedIsFollowedByBandwidthUpdateAndMerge)
{
    establish();
    sideBReleases();
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_IRM_RESPONSE);
    EXPECT_EQ(s_ots.count(EvUCEReleaseB), 1) << "the release of side B";
    EXPECT_EQ(s_half.kinds, (std::vector<int32_t>{UCE_MWCI_IRM_REQUEST})) << "side A's bandwidth";
    EXPECT_EQ(reports(), (std::vector<sReport>{{120, 9, 0, SILM_API_DN_MONITORED}})) << "the monitored party released";

    bandwidthAnswers(EvUCEMWCInfoB, 1);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_CALL_MERGE_RESP);
    ASSERT_EQ(s_merge->events, (std::vector<int>{EvUCECallMergeReq}));
    const std::vector<uint8_t>& body = s_merge->data.front();
    int32_t requester = 0, side = -1;
    std::memcpy(&requester, body.data(), 4);
    std::memcpy(&side, body.data() + 44, 4);
    EXPECT_EQ(requester, SILMAB_API_BI_model_id);
    EXPECT_EQ(side, 0) << "the answer came from side B: side A is merged";
    sCommonContextId partner{};
    std::memcpy(&partner, body.data() + 4, sizeof partner);
    EXPECT_EQ(std::memcmp(&partner, &m_supervisor, sizeof partner), 0);

    onCallWithMergeAnswer(m_monitored, 1, 0, [&](UceDistributor* d) {
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(EvUCECallMergeResp);
        ev->set_owner_model_id(SILMAB_API_BI_model_id);
        ASSERT_EQ(ev.raise_event_on_distr(d), 0);
    });
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP);
    EXPECT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{{3, 7}}));
}

// The bandwidth manager's answer is supervised: without one the leg takes
// the refusal's road after 4 s and stays in conference.
TEST_F(SilmApiLegTest, AnUnansweredBandwidthUpdateKeepsTheConference)
{
    establish();
    sideBReleases();
    ASSERT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_IRM_RESPONSE);
    ASSERT_TRUE(s_engine->advanceClock(SILM_API_IRM_RESPONSE_TIMEOUT_MS - 1));
    EXPECT_FALSE(s_engine->receiveOne(0)) << "nothing falls due before 4 s";
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_IRM_RESPONSE);
    EXPECT_TRUE(advanceUntil(1, [&] { return stateOf(m_monitored, SILMAB_API_BI_model_id) == SILM_API_AB_IN_CONFERENCE; }));
    EXPECT_EQ(s_merge->events, (std::vector<int>{})) << "no merge without the bandwidth";
}

// A refused bandwidth update keeps the conference too, and a late answer
// after the time-out changes nothing.
TEST_F(SilmApiLegTest, ARefusedBandwidthUpdateKeepsTheConference)
{
    establish();
    sideBReleases();
    bandwidthAnswers(EvUCEMWCInfoA, 0);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
    ASSERT_TRUE(s_engine->advanceClock(SILM_API_IRM_RESPONSE_TIMEOUT_MS));
    EXPECT_FALSE(s_engine->receiveOne(0)) << "the timer was stopped";
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
}

// The CTI side's release of a side: the release goes to the side, the leg
// waits for its acknowledgement, then updates the other side's bandwidth.
TEST_F(SilmApiLegTest, TheCtiSidesReleaseWaitsForTheAcknowledgement)
{
    establish();
    int32_t info[4] = {6, 0, SILM_API_CSTA_RELEASE, 0};
    raiseOn(m_monitored, EvUCECstaInfo, SILMAB_API_BI_model_id, info, sizeof info);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_RELEASE_ACK);
    EXPECT_EQ(s_half.count(EvUCEReleaseB), 1);
    s_half.clear();
    raiseOn(m_monitored, EvUCEReleaseAckA, SILM_API_ASSOCIATOR);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_IRM_RESPONSE);
    EXPECT_EQ(s_ots.kinds, (std::vector<int32_t>{UCE_MWCI_IRM_REQUEST})) << "side B's bandwidth";
    EXPECT_EQ(reports(), (std::vector<sReport>{{119, 9, 0, SILM_API_DN_OTHER}}));
}

// The other party's data cannot be read (the call's local data belong to
// another process, as after a takeover): the leg goes on, so its answer is a
// success whose party fields travel empty.
TEST_F(SilmApiLegTest, AnUnreadablePartyStillAnswersSuccess)
{
    onCall(m_monitored, [&](UceDistributor*) {
        SilmApiABSvcContext leg(true);
        leg.ab().m_monitoredSide = 1;
        sSilmSendRecvInfo conference{};
        conference.m_model = SILMC_API_BI_model_id;
        conference.m_context = m_supervisor;
        std::memcpy(conference.m_alias, "uce1", 4);
        const int owner = my_pid;
        my_pid = owner + 1;
        const int sent = SilmApiABSendAddPartiesResp(CSILM_SUCCESS, conference);
        my_pid = owner;
        EXPECT_EQ(sent, 1);
    });
    sUceReceived answer;
    ASSERT_TRUE(nextMail(answer));
    ASSERT_EQ(kindOf(answer), UCE_MWCI_SILM_ADD_PARTY_RESP);
    EXPECT_EQ(answer.at<int32_t>(1664), CSILM_SUCCESS);
    EXPECT_EQ(answer.at<uint8_t>(1340), 0) << "no number";
}

// A side released while the conference is still being set up is handled as
// in conference: released, and the other side's bandwidth updated.
TEST_F(SilmApiLegTest, ASideReleasedDuringTheSetUpIsFollowedAsInConference)
{
    beginToLeg();
    shellAnswers(m_monitored, 0);
    ASSERT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_CONF_HANDOVER_RESP);
    s_half.clear();
    sideBReleases();
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_IRM_RESPONSE);
    EXPECT_EQ(s_ots.count(EvUCEReleaseB), 1);
    EXPECT_EQ(s_half.kinds, (std::vector<int32_t>{UCE_MWCI_IRM_REQUEST}));
}

// The leg's own event: event 0 for the leg unless named otherwise; handling
// it does nothing, and raised on the monitored call in conference it is one
// the leg has no row for: it waits in the buffer and the conference stays.
TEST_F(SilmApiLegTest, ItsOwnEventIsOneForTheLeg)
{
    SilmApiABSvcEvent plain;
    EXPECT_EQ(plain.get_event_id(), 0);
    EXPECT_EQ(plain.get_owner_model_id(), SILMAB_API_BI_model_id);
    plain.handle(nullptr, nullptr);
    const SilmApiABSvcEvent named(static_cast<eUceEventID>(99), SILMC_API_BI_model_id);
    EXPECT_EQ(named.get_event_id(), 99);
    EXPECT_EQ(named.get_owner_model_id(), SILMC_API_BI_model_id);

    establish();
    ASSERT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
    cSilmSupTraceFile trace("silmapi_leg_own_event");
    onCall(m_monitored, [](UceDistributor* d) {
        UceEventHandle<SilmApiABSvcEvent> ev;
        ASSERT_EQ(ev.raise_event_on_distr(d), 0);
    });
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
    const std::string text = trace.since();
    EXPECT_NE(text.find("SilmApiAB_Unexpected"), std::string::npos) << text;
}
