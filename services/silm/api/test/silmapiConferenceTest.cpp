// The API conference on the supervisor's call: the application's operations
// answered (once each, a success only when asked for), the circuit made and
// deleted, the supervisor's hold and retrieve carried on the media server,
// the waits supervised, the supervisor's release and an error of the leg
// ending the conference.
#include <gtest/gtest.h>

#include "SilmCstaInfo.h"
#include "silmagPlainLines.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"
#include "silmapiRoad.h"
#include "silmsupTraceFile.h"

using namespace silmService;

namespace
{
using tAnswers = std::vector<std::pair<int32_t, int32_t>>;
using tRequests = std::vector<std::pair<int32_t, int32_t>>;

class SilmApiConferenceTest : public SilmApiRoadTest
{
protected:
    int16_t confState() { return stateOf(m_supervisor, SILMC_API_BI_model_id); }
    void startConference()
    {
        onCall(m_supervisor, [](UceDistributor*) { ASSERT_EQ(host().initiate_service(SILMC_API_BI_model_id), 0); });
    }
    // The supervisor alone in the circuit.
    void supervisorAlone()
    {
        beginToLeg(false);
        ASSERT_EQ(confState(), SILM_API_C_IN_CONFERENCE);
        ASSERT_EQ(answers(), (tAnswers{{SILM_OP_BEGIN_CONF_RESP, 0}}));
    }
    // The supervisor's own media information (side A of its call).
    void supervisorMedia(int32_t purpose, int32_t action)
    {
        cUceMediaInfo info(false);
        info.m_purpose = purpose;
        info.m_action = action;
        raiseOn(m_supervisor, EvUCEMediaInfoA, 1, reinterpret_cast<const uint8_t*>(&info) + sizeof(cUceBaseMsg),
                cUceMediaInfo::kBodySize);
    }
};
}  // namespace

// A release report the CTI side's service cannot be given (no distributor
// takes it) is written at the plain level (with only that level on, it is
// still there).
TEST_F(SilmApiConferenceTest, AnUnsentReleaseReportIsAPlainLine)
{
    startConference();
    std::string text;
    {
        cSilmPlainLines lines("silmapi_conf_report_plain");
        withConference(m_supervisor, [](SilmApiCSvcContext&) { SilmApiCNotifyReleaseAck(nullptr); });
        text = lines.since();
    }
    EXPECT_NE(text.find("FAILED sending CstaInfo(ReleaseAck) to CSTA."), std::string::npos) << text;
}

// Operations the waiting conference cannot carry out are answered as failed
// whatever the answer flag says; the answer type is the request's plus one,
// 0 for an unknown operation.
// A second start of a running conference is refused with a plain trace
// line (not an error): the running conference goes on in its state.
TEST_F(SilmApiConferenceTest, ASecondStartIsRefusedWithAPlainLine)
{
    startConference();
    std::string text;
    {
        cSilmPlainLines lines("silmapi_conf_plain");
        onCall(m_supervisor, [&](UceDistributor* d) {
            UceAbstractModel* model = nullptr;
            ASSERT_EQ(host().get_service_instance(SILMC_API_BI_model_id, model), 0);
            auto* conference = dynamic_cast<cSilmApiConferenceModel*>(model);
            ASSERT_NE(conference, nullptr);
            EXPECT_EQ(conference->initiate(d), 3);
        });
        text = lines.since();
    }
    EXPECT_NE(text.find("Service is already running in this context"), std::string::npos) << text;
    EXPECT_EQ(confState(), SILM_API_C_WAIT_FOR_API_REQ);
}

TEST_F(SilmApiConferenceTest, OperationsOutOfPlaceAreRefused)
{
    struct sCase
    {
        const char* name;
        int32_t type;
        bool answer;
        int32_t answerType;
    };
    const sCase cases[] = {
        {"end conference before one began", SILM_OP_END_CONF_REQ, false, SILM_OP_END_CONF_RESP},
        {"remove parties before a conference", SILM_OP_REM_PARTIES_REQ, true, SILM_OP_REM_PARTIES_RESP},
        {"unknown operation", 42, true, SILM_OP_UNDEFINED},
    };
    startConference();
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        operate(m_supervisor, operation(c.type, m_monitored, false, c.answer));
        EXPECT_EQ(answers(), (tAnswers{{c.answerType, 1}}));
        EXPECT_EQ(confState(), SILM_API_C_WAIT_FOR_API_REQ);
    }
    EXPECT_EQ(mailKinds(), (std::vector<int32_t>{}));
}

// A conference of the supervisor alone: the circuit made with the
// conference's mode, a success answered only when asked for; begin again
// and remove parties without a monitored call are refused in conference; the
// end deletes the circuit and ends the service.
TEST_F(SilmApiConferenceTest, TheSupervisorAloneBeginsAndEndsAConference)
{
    startConference();
    operate(m_supervisor, operation(SILM_OP_BEGIN_CONF_REQ, m_monitored, false, false));
    ASSERT_EQ(s_ms->requests(), (tRequests{{26, 3}}));
    s_ms->clear();
    callHasConferenceCircuit(m_supervisor, m_msS, "sup-conf");
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 3);
    EXPECT_EQ(confState(), SILM_API_C_IN_CONFERENCE);
    EXPECT_EQ(answers(), (tAnswers{})) << "no answer was asked for";

    for (int32_t refused : {SILM_OP_BEGIN_CONF_REQ, SILM_OP_REM_PARTIES_REQ}) {
        operate(m_supervisor, operation(refused, m_monitored, false, false));
        EXPECT_EQ(answers(), (tAnswers{{refused + 1, 1}}));
        EXPECT_EQ(confState(), SILM_API_C_IN_CONFERENCE);
    }
    operate(m_supervisor, operation(SILM_OP_END_CONF_REQ, m_monitored, false, true));
    EXPECT_EQ(confState(), SILM_API_C_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (tRequests{{34, SILM_API_C_DELETE_CIRCUIT_INDEX}}));
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, SILM_API_C_DELETE_CIRCUIT_INDEX);
    EXPECT_EQ(answers(), (tAnswers{{SILM_OP_END_CONF_RESP, 0}}));
    EXPECT_EQ(confState(), SILM_API_C_IDLE);
    EXPECT_EQ(mailKinds(), (std::vector<int32_t>{}));
}

// The circuit not made: a refusal or no answer within 4 s ends the service;
// the refusal is answered.
TEST_F(SilmApiConferenceTest, TheCircuitNotMadeEndsTheConference)
{
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "refused" : "unanswered");
        newCalls();
        startConference();
        operate(m_supervisor, operation(SILM_OP_BEGIN_CONF_REQ, m_monitored, true));
        if (answered) {
            mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, false, 3);
            EXPECT_EQ(answers(), (tAnswers{{SILM_OP_BEGIN_CONF_RESP, 1}}));
        } else {
            cSilmSupTraceFile trace("silmapi_c_wait_ms_timeout");
            EXPECT_TRUE(advanceUntil(SILM_API_C_MS_REQUEST_TIMER_MS, [&] { return confState() == SILM_API_C_IDLE; }));
            const std::string text = trace.since();
            EXPECT_EQ(text.find("SilmApiC_WaitMS_Timeout"), std::string::npos) << "the time-out writes no line: " << text;
            EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1) << "the supervisor's call released";
            EXPECT_EQ(reports(), (std::vector<sReport>{{119, 9, 0, SILM_API_DN_SUPERVISOR}}));
        }
        EXPECT_EQ(confState(), SILM_API_C_IDLE);
        endCalls();
    }
}

// The monitored call does not answer the add-parties request: after 8.5 s
// the circuit is deleted, the CTI side gets the release report and the
// supervisor's call is released; the operation itself is not answered.
TEST_F(SilmApiConferenceTest, AnUnansweredAddPartiesRequestEndsTheConferenceWithoutAnAnswer)
{
    startConference();
    operate(m_supervisor, operation(SILM_OP_BEGIN_CONF_REQ, m_monitored, true));
    callHasConferenceCircuit(m_supervisor, m_msS, "sup-conf");
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 3);
    ASSERT_EQ(confState(), SILM_API_C_WAIT_ADD_PARTY_RESP);
    drainMail();  // the request is lost on its way
    s_ms->clear();
    EXPECT_TRUE(advanceUntil(SILM_API_C_ADD_PARTIES_TIMER_MS, [&] { return confState() == SILM_API_C_IDLE; }));
    EXPECT_EQ(answers(), (tAnswers{})) << "the operation is not answered";
    EXPECT_EQ(reports(), (std::vector<sReport>{{119, 9, 0, SILM_API_DN_SUPERVISOR}})) << "the release reported";
    EXPECT_EQ(s_ms->requests(), (tRequests{{34, SILM_API_C_DELETE_CIRCUIT_INDEX}}));
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1);
}

// Add parties while a monitored call is in the conference is refused and
// the conference keeps its call: a later removal still reaches that call.
TEST_F(SilmApiConferenceTest, AddPartiesWithACallInConferenceKeepsTheCall)
{
    establish();
    const sCommonContextId other = newAnsweredCall("2005", "2006");
    operate(m_supervisor, operation(SILM_OP_ADD_PARTIES_REQ, other));
    EXPECT_EQ(answers(), (tAnswers{{SILM_OP_ADD_PARTIES_RESP, 1}}));
    EXPECT_EQ(confState(), SILM_API_C_IN_CONFERENCE);
    operate(m_supervisor, operation(SILM_OP_REM_PARTIES_REQ, m_monitored));
    sUceReceived removal;
    ASSERT_TRUE(nextMail(removal));
    EXPECT_EQ(kindOf(removal), 131);
    EXPECT_EQ(std::memcmp(removal.body.data() + 24, &m_monitored, sizeof m_monitored), 0) << "to the monitored call";
}

// The supervisor holds and retrieves: its port is modified on the media
// server, then the hold or retrieve acknowledged to it and reported.
TEST_F(SilmApiConferenceTest, TheSupervisorsHoldAndRetrieveAreCarriedOnItsPort)
{
    establish();
    supervisorMedia(ePurposeHold, eActionAck);
    EXPECT_EQ(confState(), SILM_API_C_IN_CONFERENCE) << "only a hold request is taken";
    supervisorMedia(ePurposeHold, eActionRequest);
    EXPECT_EQ(confState(), SILM_API_C_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (tRequests{{30, 16}}));
    s_ms->clear();
    s_half.clear();
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 16);
    EXPECT_EQ(confState(), SILM_API_C_HOLDING);
    EXPECT_EQ(s_half.count(EvUCEMediaInfoB), 1) << "the hold acknowledged";
    EXPECT_EQ(reports(), (std::vector<sReport>{{119, 6, 0, SILM_API_DN_SUPERVISOR}}));

    supervisorMedia(ePurposeDefault, eActionRequest);
    EXPECT_EQ(confState(), SILM_API_C_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (tRequests{{30, 16}}));
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 16);
    EXPECT_EQ(confState(), SILM_API_C_IN_CONFERENCE);
    EXPECT_EQ(reports(), (std::vector<sReport>{{119, 7, 0, SILM_API_DN_SUPERVISOR}}));
}

// The media server fails the supervisor's hold or retrieve: the CTI side is
// told the release, then the leg asked to remove the parties or, with the
// supervisor alone, the circuit deleted.
TEST_F(SilmApiConferenceTest, AFailedHoldOrRetrieveEndsTheConference)
{
    struct sCase
    {
        const char* name;
        bool withCall;
        bool retrieve;
        int16_t state;
    };
    const sCase cases[] = {
        {"hold, a call in conference", true, false, SILM_API_C_RELEASING_WAIT_REM_PARTIES_RESP},
        {"retrieve, a call in conference", true, true, SILM_API_C_RELEASING_WAIT_REM_PARTIES_RESP},
        {"hold, the supervisor alone", false, false, SILM_API_C_RELEASING_WAIT_MS_RESP},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        newCalls();
        if (c.withCall)
            establish();
        else
            supervisorAlone();
        supervisorMedia(ePurposeHold, eActionRequest);
        if (c.retrieve) {
            mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 16);
            ASSERT_EQ(confState(), SILM_API_C_HOLDING);
            supervisorMedia(ePurposeDefault, eActionRequest);
        }
        ASSERT_EQ(confState(), SILM_API_C_WAIT_MS_RESP);
        reports();
        s_ms->clear();
        drainMail();
        mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, false, 16);
        EXPECT_EQ(confState(), c.state);
        EXPECT_EQ(reports(), (std::vector<sReport>{{119, 9, 0, SILM_API_DN_SUPERVISOR}})) << "the release reported";
        if (c.withCall) {
            EXPECT_EQ(mailKinds(), (std::vector<int32_t>{131})) << "the parties removed";
            EXPECT_EQ(s_ms->requests(), (tRequests{}));
        } else {
            EXPECT_EQ(s_ms->requests(), (tRequests{{34, SILM_API_C_DELETE_CIRCUIT_INDEX}}));
        }
        endCalls();
    }
}

// A transfer asked by side A of the supervisor's call in conference is
// refused towards that side and passes on unconsumed; the conference stays.
TEST_F(SilmApiConferenceTest, ATransferOnTheSupervisorsCallIsRefusedAndPassesOn)
{
    supervisorAlone();
    s_half.clear();
    sUceMWCInfo transfer{};
    transfer.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_REQ;
    raiseOn(m_supervisor, EvUCEMWCInfoA, 1, &transfer, sizeof transfer);
    EXPECT_EQ(std::count(s_half.kinds.begin(), s_half.kinds.end(), UCE_MWCI_CALL_TRANSFER_DENIED), 1);
    EXPECT_EQ(std::count(s_half.events.begin(), s_half.events.end(), EvUCEMWCInfoA), 1) << "not consumed";
    EXPECT_EQ(confState(), SILM_API_C_IN_CONFERENCE);
}

// The supervisor's call released: with a monitored call the leg is asked to
// remove it and the release goes on; the circuit is deleted once the leg has
// answered, then the call's release requested.
TEST_F(SilmApiConferenceTest, TheSupervisorsReleaseRemovesThePartiesThenTheCircuit)
{
    establish();
    raiseOn(m_supervisor, EvUCEReleaseReqA, SILM_API_ASSOCIATOR);
    EXPECT_EQ(confState(), SILM_API_C_RELEASING_WAIT_REM_PARTIES_RESP);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqA), 1) << "not consumed";
    EXPECT_EQ(reports(), (std::vector<sReport>{{119, 9, 0, SILM_API_DN_SUPERVISOR}}));
    expectAndHandOn(131);
    bridgeAnswers(m_monitored, 3, 0);
    shellAnswers(m_monitored, 0);
    mediaServerAnswers(m_monitored, SILMAB_API_BI_model_id, true, 1);
    s_ms->clear();
    cSilmSupTraceFile trace("silmapi_c_releasing_rem_parties");
    expectAndHandOn(132);
    EXPECT_EQ(confState(), SILM_API_C_RELEASING_WAIT_MS_RESP);
    const std::string text = trace.since();
    EXPECT_NE(text.find("RemPartiesResp(CSILM_SUCCESS) received.\n"), std::string::npos) << text;
    EXPECT_EQ(s_ms->requests(), (tRequests{{34, SILM_API_C_DELETE_CIRCUIT_INDEX}}));
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, false, SILM_API_C_DELETE_CIRCUIT_INDEX);
    EXPECT_EQ(confState(), SILM_API_C_IDLE) << "a refused deletion still ends it";
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1);
    expectNothingLeft();
}

// Without a monitored call the release waits, consumed, until the circuit
// is deleted.
TEST_F(SilmApiConferenceTest, TheSupervisorAloneReleasedDeletesTheCircuit)
{
    supervisorAlone();
    s_ms->clear();
    raiseOn(m_supervisor, EvUCEReleaseReqA, SILM_API_ASSOCIATOR);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqA), 0) << "consumed";
    EXPECT_EQ(confState(), SILM_API_C_RELEASING_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (tRequests{{34, SILM_API_C_DELETE_CIRCUIT_INDEX}}));
    // The deletion is not timed: the release waits for the media server.
    ASSERT_TRUE(s_engine->advanceClock(SILM_API_C_MS_REQUEST_TIMER_MS));
    EXPECT_FALSE(s_engine->receiveOne(0)) << "nothing falls due";
    EXPECT_EQ(confState(), SILM_API_C_RELEASING_WAIT_MS_RESP);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 0);
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, SILM_API_C_DELETE_CIRCUIT_INDEX);
    EXPECT_EQ(confState(), SILM_API_C_IDLE);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1);
}

// A merge of the supervisor's call ends the conference only when the call
// is marked merged on side B.
TEST_F(SilmApiConferenceTest, AMergeEndsTheConferenceOnlyWhenSideBWasMerged)
{
    supervisorAlone();
    raiseOn(m_supervisor, EvUCECallMergeReq, 95);
    EXPECT_EQ(confState(), SILM_API_C_IN_CONFERENCE);
    onCall(m_supervisor, [](UceDistributor*) { UceRWcontext->setStatusIndication3(SILM_API_IND3_MERGED_ON_B); });
    s_ms->clear();
    raiseOn(m_supervisor, EvUCECallMergeReq, 95);
    EXPECT_EQ(confState(), SILM_API_C_WAIT_MS_RESP);
    EXPECT_EQ(s_ms->requests(), (tRequests{{34, 8}})) << "a plain deletion, with the request's own index";
    EXPECT_EQ(reports(), (std::vector<sReport>{{231, 1, SILMON_CAUSE_OUT_OF_SILM_CONF, 0}}));
    // No timer watches the deletion: the conference waits for its answer.
    ASSERT_TRUE(s_engine->advanceClock(SILM_API_C_MS_REQUEST_TIMER_MS));
    EXPECT_FALSE(s_engine->receiveOne(0)) << "nothing falls due";
    EXPECT_EQ(confState(), SILM_API_C_WAIT_MS_RESP);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 0) << "the merged call is not released";
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 8);
    EXPECT_EQ(confState(), SILM_API_C_IDLE);
}

// A media-server answer that no request of the conference waits for is
// logged in the model's words (the success's with its service index) and
// changes nothing.
TEST_F(SilmApiConferenceTest, AnAnswerNoRequestWaitsForIsLoggedAndChangesNothing)
{
    supervisorAlone();
    onCall(m_supervisor, [](UceDistributor*) {
        ASSERT_EQ(host().set_service_state(SILMC_API_BI_model_id, SILM_API_C_WAIT_MS_RESP), 0);
    });
    for (bool success : {true, false}) {
        SCOPED_TRACE(success ? "success" : "failure");
        cSilmSupTraceFile trace("silmapi_c_no_pair");
        mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, success, 16);
        EXPECT_EQ(confState(), SILM_API_C_WAIT_MS_RESP);
        EXPECT_EQ(answers(), (tAnswers{}));
        const std::string text = trace.since();
        EXPECT_NE(text.find(success ? "SilmApiCSvcModel:: success callback funtion pointer is NULL!"
                                    : "SilmApiCSvcModel:: failure callback funtion pointer is NULL!!"),
                  std::string::npos)
            << text;
    }
}

// The conference's own event: event 0 for the conference unless named
// otherwise; handling it does nothing, and raised on the supervisor's call it
// is one the conference has no row for.
TEST_F(SilmApiConferenceTest, ItsOwnEventIsOneForTheConference)
{
    SilmApiCSvcEvent plain;
    EXPECT_EQ(plain.get_event_id(), 0);
    EXPECT_EQ(plain.get_owner_model_id(), SILMC_API_BI_model_id);
    plain.handle(nullptr, nullptr);
    const SilmApiCSvcEvent named(static_cast<eUceEventID>(99), SILMAB_API_BI_model_id);
    EXPECT_EQ(named.get_event_id(), 99);
    EXPECT_EQ(named.get_owner_model_id(), SILMAB_API_BI_model_id);

    startConference();
    operate(m_supervisor, operation(SILM_OP_BEGIN_CONF_REQ, m_monitored, false, false));
    callHasConferenceCircuit(m_supervisor, m_msS, "sup-conf");
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 3);
    ASSERT_EQ(confState(), SILM_API_C_IN_CONFERENCE);
    cSilmSupTraceFile trace("silmapi_conf_own_event");
    onCall(m_supervisor, [](UceDistributor* d) {
        UceEventHandle<SilmApiCSvcEvent> ev;
        ASSERT_EQ(ev.raise_event_on_distr(d), 0);
    });
    EXPECT_EQ(confState(), SILM_API_C_IN_CONFERENCE);
    EXPECT_NE(trace.since().find("Got unexpected event"), std::string::npos) << trace.since();
}
