// The continuous supervisor's set-up states, the model driving: the
// routing response's checks and their announcements (nothing entered in
// the store), the agent's answers to the begin-conference request, a
// silent first supervisor removed from the agent's list, the agent's call
// a circuit answer names kept over the probe's session list, the restart's
// three circuit requests, the unacknowledged release of the probe, the
// CTI server's list of one-number calls, the probe of an agent logged on
// at a remote phone by hot desking and the end of a basic call.
#include "silmsupContinuousSetupStates.h"
#include "SdalHotDesk.h"
#include "SilmCallData.h"
#include "silmsupModelCall.h"
#include "silmsupTraceFile.h"
#include "silmagPlainLines.h"

using namespace silmService;

namespace
{
class SilmSupSetupStatesTest : public cSilmSupModelTest
{
protected:
    void SetUp() override
    {
        cSilmSupModelTest::SetUp();
        s_out.clear();
    }
    // A supervisor's call in state 9, the agent's sessions given.
    sCommonContextId waitingForTheAgent(uint8_t family, const std::vector<sCommonContextId>& sessions)
    {
        const sCommonContextId call = supervisorCall("2004", family);
        routingResponse(call, "2002");
        s_store.list = {listed("2004", call)};
        setupAck(call, sessions);
        raise(call, EvUCEReleaseAckB, 3);
        EXPECT_EQ(state(call), sessions.empty() ? SILM_CO_WAIT_MS_RESP : SILM_CO_WAIT_BEGIN_CONF_RESP);
        sentMwci();
        s_ms->clear();
        return call;
    }
    // The same, the engine's messages left to be read.
    sCommonContextId waitingForTheAgentUnsent(uint8_t family, const std::vector<sCommonContextId>& sessions)
    {
        const sCommonContextId call = supervisorCall("2004", family);
        routingResponse(call, "2002");
        s_store.list = {listed("2004", call)};
        sentMwci();
        setupAck(call, sessions);
        raise(call, EvUCEReleaseAckB, 3);
        return call;
    }
    void timer(const sCommonContextId& call) { raise(call, 100, CSILM_CONT_model_id); }
};

sCommonContextId storedCall(uint8_t tag)
{
    sCommonContextId id{};
    id.contextName[0] = tag;
    id.contextType = 55;
    const uint8_t record[4] = {1};
    EXPECT_EQ(VytCtxPutContextNoReplication(id.contextName, 16, 55, sizeof record, record), 0);
    return id;
}
}  // namespace

// A routing response that fails the checks plays the announcement of the
// failed check and enters nothing in the store; without an agent number
// a valid supervisor is asked for it.
TEST_F(SilmSupSetupStatesTest, TheRoutingResponsesChecks)
{
    struct sCase
    {
        const char* name;
        const char* supervisor;
        const char* agent;
        int next;
        std::vector<uint32_t> intercepts;
    };
    s_reader.supervisors["2006"] = s_reader.supervisors["2004"];
    s_reader.supervisors["2006"].m_allowedToMonitor = false;
    const sCase cases[] = {
        {"supervisor without the service", "2009", "2002", 4, {201}},
        {"supervisor may not monitor", "2006", "2002", 4, {201}},
        {"agent without the service", "2004", "2003", 4, {601}},
        {"agent of another business group", "2004", "2008", 4, {594}},
        {"no agent number", "2004", "", 2, {}},
        {"no agent number, supervisor refused", "2009", "", 4, {201}},
    };
    s_reader.agents["2008"] = s_reader.agents["2002"];
    uint8_t family = 0x20;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const sCommonContextId call = supervisorCall(c.supervisor, ++family);
        routingResponse(call, c.agent);
        EXPECT_EQ(state(call), c.next);
        EXPECT_EQ(intercepts(), c.intercepts);
        EXPECT_EQ(s_store.adds, 0) << "nothing entered in the store";
        if (c.next == 2) {
            EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{5, 1}})) << "prompt 912";
        }
        onCall(call, [](UceDistributor* d) { d->stop_service(CSILM_CONT_model_id); });
    }
}

// The agent's answers in state 9: the supervisor limit plays 595 after
// leaving the list; a refusal asks the next session; the last refusal
// plays 594, and the supervisor is then answered without an agent call.
TEST_F(SilmSupSetupStatesTest, TheAgentsAnswersToTheBeginConference)
{
    const sCommonContextId limit = waitingForTheAgent(0x31, {kSilmSupAgentCall});
    beginConfResponse(limit, CSILM_ERROR_MAX_SUPERVISORS_EXCEEDED);
    EXPECT_EQ(state(limit), 4);
    EXPECT_EQ(s_store.removes, 1);
    EXPECT_EQ(intercepts(), std::vector<uint32_t>{595});

    SetUp();
    const sCommonContextId second = storedCall(0x3E);
    const sCommonContextId refused = waitingForTheAgent(0x32, {kSilmSupAgentCall, second});
    cSilmSupTraceFile trace("silmsup_co_begin_conf_answer");
    beginConfResponse(refused, CSILM_MONITOR_NOT_ALLOWED);
    EXPECT_EQ(state(refused), SILM_CO_WAIT_BEGIN_CONF_RESP) << "the next session is asked";
    const std::string text = trace.since();
    EXPECT_NE(text.find("Processing BEGIN_CONF_RESP  respCode(CSILM_MONITOR_NOT_ALLOWED)\n"), std::string::npos)
        << text;
    std::vector<sUceReceived> sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &second, sizeof second), 0);
    beginConfResponse(refused, CSILM_MONITOR_NOT_ALLOWED);
    EXPECT_EQ(state(refused), SILM_CO_WAIT_MS_RESP);
    EXPECT_EQ(intercepts(), std::vector<uint32_t>{594});
    msAnswer(refused, true, 1);
    EXPECT_EQ(state(refused), SILM_CO_WAIT_MS_RESP) << "the announcement's connection is released";
    s_ms->clear();
    msAnswer(refused, true, 8);
    EXPECT_EQ(state(refused), SILM_CO_WAIT_MEDIA_INFO) << "answered; its media information is awaited";
}

// The begin-conference request goes to the engine that holds the agent's
// call, as its stored record names it: a session of an engine the node does
// not reach is passed over, the next one asked at its own engine.
TEST_F(SilmSupSetupStatesTest, TheBeginConferenceGoesToTheEngineOfTheAgentsCall)
{
    const auto heldBy = [](uint8_t tag, const char* engine) {
        sCommonContextId id{};
        id.contextName[0] = tag;
        id.contextType = 55;
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE, 0);
        std::memcpy(record.data() + 3992, engine, std::strlen(engine));
        EXPECT_EQ(VytCtxPutContextNoReplication(id.contextName, 16, 55, static_cast<int>(record.size()), record.data()),
                  0);
        return id;
    };
    const sCommonContextId elsewhere = heldBy(0x5E, "ucebk9");
    const sCommonContextId here = heldBy(0x5F, My_alias_with_backup);
    const sCommonContextId call = waitingForTheAgentUnsent(0x51, {elsewhere, here});
    EXPECT_EQ(state(call), SILM_CO_WAIT_BEGIN_CONF_RESP);
    const std::vector<sUceReceived> sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_BEGIN_CONF_REQ);
    EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &here, sizeof here), 0)
        << "the session of the unreachable engine was asked here";
}

// A first supervisor that does not answer the circuit request is taken off
// the agent's list; alone then, this supervisor enters the list and is
// routed.
TEST_F(SilmSupSetupStatesTest, ASilentFirstSupervisorIsRemoved)
{
    const sCommonContextId silent = storedCall(0x4E);
    const sCommonContextId call = supervisorCall("2004", 0x41);
    s_store.eraseOnRemove = true;
    s_store.list = {listed("2005", silent), listed("2004", call)};
    routingResponse(call, "2002");
    ASSERT_EQ(state(call), SILM_CO_WAIT_CIRCUIT_INFO_RESP);
    timer(call);
    EXPECT_EQ(s_store.removes, 1);
    ASSERT_EQ(s_store.list.size(), 1u);
    EXPECT_EQ(s_store.list[0].m_number, "2004");
    EXPECT_EQ(s_store.adds, 1);
    EXPECT_EQ(state(call), SILM_CO_WAIT_SETUP_ACK);
}

// The store refusing to take the silent first supervisor off the list is an
// ordinary outcome: its line is written at the plain level (with only that
// level on, it is still there).
TEST_F(SilmSupSetupStatesTest, ARefusedRemovalOfTheSilentSupervisorIsAPlainLine)
{
    const sCommonContextId silent = storedCall(0x4E);
    const sCommonContextId call = supervisorCall("2004", 0x41);
    s_store.removeResult = SILM_SSAL_FAILED;
    s_store.list = {listed("2005", silent), listed("2004", call)};
    routingResponse(call, "2002");
    ASSERT_EQ(state(call), SILM_CO_WAIT_CIRCUIT_INFO_RESP);
    std::string text;
    {
        cSilmPlainLines lines("silmsup_setup_plain");
        timer(call);
        text = lines.since();
    }
    EXPECT_EQ(s_store.removes, 1);
    EXPECT_NE(text.find("remove entry from SSAL failed."), std::string::npos) << text;
}

// A second supervisor waiting for the rebuilt circuit asks three times in
// all, then leaves the list.
TEST_F(SilmSupSetupStatesTest, TheRestartAsksThreeTimesForTheCircuit)
{
    const sCommonContextId first = storedCall(0x5E);
    const sCommonContextId call = supervisorCall("2005", 0x51);
    s_store.list = {listed("2004", first), listed("2005", call)};
    putState(call, SILM_CO_IN_MONITOR);
    raise(call, 87, 1);
    ASSERT_EQ(state(call), SILM_CO_RESTART_WAIT_CIRCUIT_INFO);
    int requests = 0;
    for (int expiry = 1; expiry <= 3; ++expiry) {
        timer(call);
        for (const sUceReceived& m : sentMwci()) requests += kindOf(m) == UCE_MWCI_SILM_INFO_REQ ? 1 : 0;
    }
    EXPECT_EQ(requests, 2) << "two more after the first wait";
    EXPECT_EQ(s_store.removes, 1) << "the third expiry leaves the list";
}

// The first supervisor's circuit answer names the agent's active call: that
// call stays the only session, and the probe's SETUPACK, listing another
// session, does not replace it.
TEST_F(SilmSupSetupStatesTest, TheAgentsCallNamedByTheCircuitAnswerOutlivesTheSetupAcksList)
{
    const sCommonContextId first = firstSupervisorListening(0x91);
    const sCommonContextId other = storedCall(0x9E);
    const sCommonContextId second = supervisorCall("2005", 0x92);
    s_store.list = {listed("2004", first), listed("2005", second)};
    s_ms->clear();
    routingResponse(second, "2002");
    ASSERT_EQ(state(second), SILM_CO_WAIT_CIRCUIT_INFO_RESP);
    std::vector<sUceReceived> sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    redeliver(sent[0]);
    sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_INFO_RESP);
    redeliver(sent[0]);
    ASSERT_EQ(state(second), SILM_CO_WAIT_SETUP_ACK);
    setupAck(second, {other});
    raise(second, EvUCEReleaseAckB, 3);
    ASSERT_EQ(state(second), SILM_CO_WAIT_BEGIN_CONF_RESP);
    sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &kSilmSupAgentCall, sizeof kSilmSupAgentCall), 0)
        << "the call the circuit answer named is asked, not the SETUPACK's";
}

// The probe's release never acknowledged: it is asked again once, then
// reported, and the set-up goes on rather than waiting for ever.
TEST_F(SilmSupSetupStatesTest, AnUnacknowledgedReleaseIsAskedAgainThenPassed)
{
    const sCommonContextId call = supervisorCall("2004", 0x61);
    routingResponse(call, "2002");
    s_store.list = {listed("2004", call)};
    setupAck(call, {});
    ASSERT_EQ(state(call), SILM_CO_WAIT_RELEASE_ACK);
    EXPECT_EQ(s_out.count(EvUCEReleaseA), 1);
    timer(call);
    EXPECT_EQ(s_out.count(EvUCEReleaseA), 2) << "asked again";
    EXPECT_EQ(state(call), SILM_CO_WAIT_RELEASE_ACK);
    timer(call);
    EXPECT_EQ(state(call), SILM_CO_WAIT_MS_RESP) << "no session: the circuit is created";
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{26, 3}}));
}

// The CTI server's list of the agent's one-number calls: its connected
// call is asked to be monitored; its time-out goes on without.
TEST_F(SilmSupSetupStatesTest, TheOneNumberCallsOfTheCtiServer)
{
    const sCommonContextId call = supervisorCall("2004", 0x71);
    routingResponse(call, "2002");
    putState(call, SILM_CO_WAIT_CTIGATE_RESP);
    // The message header, the 4,144-byte response record, then the list:
    // count, six contexts of 20 bytes, six connected flags.
    cUceBaseMsg head;
    head.m_messageId = UCE_MSGTYPE_CSTA_RESPONSE;
    head.m_destContext = call;
    head.m_callSide = CSILM_CONT_model_id;
    head.m_sourceAliasName.set("ctigate_G1");
    std::vector<uint8_t> answer(sizeof head + 4144 + 132, 0);
    std::memcpy(answer.data(), &head, sizeof head);
    uint8_t* list = answer.data() + sizeof head + 4144;
    const int32_t count = 1;
    std::memcpy(list, &count, sizeof count);
    std::memcpy(list + 4, &kSilmSupAgentCall, sizeof kSilmSupAgentCall);
    list[4 + 6 * 20] = 1;
    EXPECT_TRUE(
        s_engine->deliver(UCE_VYT_MSGTYPE_CALL, answer.data(), static_cast<uint32_t>(answer.size()), "ctigate_G1"));
    EXPECT_EQ(state(call), SILM_CO_WAIT_BEGIN_CONF_RESP);
    const std::vector<sUceReceived> sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_BEGIN_CONF_REQ);
    EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &kSilmSupAgentCall, sizeof kSilmSupAgentCall), 0);

    const sCommonContextId late = supervisorCall("2004", 0x72);
    routingResponse(late, "2002");
    putState(late, SILM_CO_WAIT_CTIGATE_RESP);
    s_ms->clear();
    timer(late);
    EXPECT_EQ(state(late), SILM_CO_WAIT_MS_RESP) << "the circuit is created without an agent call";
}

// Back from a basic call to continuous monitoring: the release of the
// basic call's partner acknowledged, the set-up's called party is the last
// translated address again, its nature, plan and home indicator with it.
TEST_F(SilmSupSetupStatesTest, BackFromABasicCallTheCalledPartyIsTheLastTranslatedAddress)
{
    const sCommonContextId call = supervisorCall("2004", 0x81);
    putState(call, SILM_CO_WAIT_RELEASE_ACK);
    s_store.list = {listed("2004", call)};
    withContext(call, [](UceDistributor*) {
        SilmCOSupervisorContext& context = *m_gpSilmCoSvcContext;
        context.co().m_flags1 |= SILM_CO_F1_BACK_TO_CONT_MODE;
        context.co().m_flags2 |= SILM_CO_F2_RAISE_TRANS_DIGITS_ON_RELEASE_ACK;
        sUceGenericAddressElement last{};
        ASSERT_TRUE(last.setE164Address("2002", UCE_NP_ISDN, 3));
        last.m_e164.m_addressType = 1;
        UceRWcontext->setLastTranslatedAddress(last);
    });
    raise(call, EvUCEReleaseAckB, 3);
    sE164Address called{};
    onCall(call, [&](UceDistributor*) {
        cUceSetup* setup = nullptr;
        ASSERT_TRUE(SilmGetBufferedSetupMsg(setup));
        called = setup->m_calledParty.m_e164;
    });
    EXPECT_STREQ(called.m_digits, "2002");
    EXPECT_EQ(called.m_natureOfAddress, 3);
    EXPECT_EQ(called.m_numberingPlan, UCE_NP_ISDN);
    EXPECT_EQ(called.m_addressType, 1) << "the address's home indicator";
}

// An agent logged on at a remote phone by hot desking, with no call at its
// home number, is probed next at the remote number: the called party
// changed, the call marked as routed there and translated again. The end of
// that probe swaps the called party back to the home number and does not
// probe the remote phone again: the supervisor is answered and waits on the
// circuit. The session is the one the hot-desking log-on writes.
TEST_F(SilmSupSetupStatesTest, AnAgentLoggedOnElsewhereIsProbedOnceAtTheRemotePhone)
{
    ASSERT_EQ(SDAL::sdalSeedHotDesk("2002", SDAL::SDAL_SVC_HDH, "", ""), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSetHdSession("2002", SDAL::SDAL_SVC_HDH, true, "2090"), SDAL::SDAL_OK);
    const sCommonContextId call = supervisorCall("2004", 0x83);
    routingResponse(call, "2002");
    ASSERT_EQ(state(call), SILM_CO_WAIT_SETUP_ACK);
    s_store.list = {listed("2004", call)};
    // The probe is routed towards the agent's number.
    const auto calledParty = [&] {
        sE164Address called{};
        onCall(call, [&](UceDistributor*) {
            cUceSetup* setup = nullptr;
            ASSERT_TRUE(SilmGetBufferedSetupMsg(setup));
            called = setup->m_calledParty.m_e164;
        });
        return called;
    };
    onCall(call, [](UceDistributor*) {
        cUceSetup* setup = nullptr;
        ASSERT_TRUE(SilmGetBufferedSetupMsg(setup));
        SilmSetCalledPartyInSetup(setup, "2002", 3, 1);
    });
    const auto releaseAcknowledged = [&] {
        setupAck(call, {});
        EXPECT_EQ(state(call), SILM_CO_WAIT_RELEASE_ACK);
        cSilmSupTraceFile trace("silmsup_remote_probe");
        raise(call, EvUCEReleaseAckB, 3);
        return trace.since();
    };

    const int translations = s_assoc.count(EvUceTranslateDigits);
    std::string text = releaseAcknowledged();
    EXPECT_EQ(state(call), SILM_CO_WAIT_SETUP_ACK) << text;
    EXPECT_EQ(s_assoc.count(EvUceTranslateDigits), translations + 1);
    sE164Address called = calledParty();
    EXPECT_STREQ(called.m_digits, "2090");
    EXPECT_EQ(called.m_natureOfAddress, 0);
    EXPECT_EQ(called.m_numberingPlan, 0);
    bool routedToRemote = false;
    onCall(call, [&](UceDistributor*) { routedToRemote = UceRWcontext->checkStatusIndication2(0x40000000000ull); });
    EXPECT_TRUE(routedToRemote);
    EXPECT_NE(text.find("Updated called party 2002 in setup to Agent's Remote Dn 2090."), std::string::npos) << text;

    text = releaseAcknowledged();
    called = calledParty();
    EXPECT_STREQ(called.m_digits, "2002");
    EXPECT_EQ(called.m_natureOfAddress, 0);
    EXPECT_EQ(s_assoc.count(EvUceTranslateDigits), translations + 1) << "the remote phone is not probed again";
    EXPECT_EQ(state(call), SILM_CO_WAIT_MS_RESP) << text;
    EXPECT_NE(text.find("Swapped called party 2090 in setup back to Agent's Home Dn 2002."), std::string::npos) << text;
    EXPECT_EQ(text.find("Updated called party"), std::string::npos) << text;
    EXPECT_NE(text.find("No agent sessions exist. Create circuit"), std::string::npos) << text;
    EXPECT_EQ(SDAL::sdalSetHdSession("2002", SDAL::SDAL_SVC_HDH, false, ""), SDAL::SDAL_OK);
}

// A supervisor talking in a basic call: the partner's release clears the
// call's barge-in conference mark, suspends the CTI side with the restart
// cause and releases the outgoing leg; its acknowledgement takes the
// supervisor back to continuous monitoring of the agent whose number the
// set-up calls, asking the agent's other supervisor for its circuit. The
// supervisor's own release ends the service without a word to the CTI side.
TEST_F(SilmSupSetupStatesTest, TheBasicCallsPartnerLeavingLeadsBackToMonitoring)
{
    const sCommonContextId call = supervisorCall("2004", 0x91);
    routingResponse(call, "2002");
    const sCommonContextId other = supervisorCall("2005", 0x92);
    s_store.list = {listed("2005", other), listed("2004", call)};
    putState(call, SILM_CO_WAIT_RELEASE);
    withContext(call, [](UceDistributor*) { UceRWcontext->setStatusIndication2(0x400000000000ull); });
    s_cstaA->clear();
    sentMwci();
    const int releases = s_out.count(EvUCEReleaseB);
    raise(call, EvUCEReleaseB, CSILM_CONT_model_id);
    EXPECT_EQ(state(call), SILM_CO_WAIT_RELEASE_ACK);
    EXPECT_EQ(s_out.count(EvUCEReleaseB), releases + 1) << "the outgoing leg is released";
    ASSERT_EQ(s_cstaA->data.size(), 1u);
    int32_t kind = 0, cause = 0;
    ASSERT_GE(s_cstaA->data[0].size(), 16u);
    std::memcpy(&kind, s_cstaA->data[0].data() + 8, 4);
    std::memcpy(&cause, s_cstaA->data[0].data() + 12, 4);
    EXPECT_EQ(kind, 6) << "suspend";
    EXPECT_EQ(cause, 15) << "the continuous restart";
    bool bargeInMark = true;
    onCall(call, [&](UceDistributor*) { bargeInMark = UceRWcontext->checkStatusIndication2(0x400000000000ull); });
    EXPECT_FALSE(bargeInMark);

    cSilmSupTraceFile trace("silmsup_back_to_monitoring");
    raise(call, EvUCEReleaseAckB, 3);
    const std::string text = trace.since();
    EXPECT_EQ(state(call), SILM_CO_WAIT_CIRCUIT_INFO_RESP) << text;
    EXPECT_NE(text.find("Restoring agent Dn prior to retranslation to *55."), std::string::npos) << text;
    EXPECT_NE(text.find(" Call type SILM is set on UceSetup "), std::string::npos) << text;
    const std::vector<sUceReceived> sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_INFO_REQ);
    EXPECT_EQ(std::memcmp(&sent[0].header().m_destContext, &other, sizeof other), 0);
    std::string target;
    withContext(call, [&](UceDistributor*) { target = SilmSupervisorCtxGetBargeInTargetDn(nullptr); });
    EXPECT_EQ(target, "*55");

    // Routed again without going back to continuous monitoring: the probe
    // towards the agent starts over.
    const sCommonContextId again = supervisorCall("2004", 0x94);
    routingResponse(again, "2002");
    putState(again, SILM_CO_WAIT_RELEASE_ACK);
    withContext(again, [](UceDistributor*) {
        m_gpSilmCoSvcContext->co().m_flags2 |= SILM_CO_F2_RAISE_TRANS_DIGITS_ON_RELEASE_ACK;
    });
    const int translations = s_assoc.count(EvUceTranslateDigits);
    raise(again, EvUCEReleaseAckB, 3);
    EXPECT_EQ(state(again), SILM_CO_WAIT_SETUP_ACK);
    EXPECT_EQ(s_assoc.count(EvUceTranslateDigits), translations + 1);
    int associator = -1;
    onCall(again, [&](UceDistributor*) { associator = UceRWcontext->getASstate(); });
    EXPECT_EQ(associator, 1);

    const sCommonContextId hangsUp = supervisorCall("2004", 0x93);
    routingResponse(hangsUp, "2002");
    putState(hangsUp, SILM_CO_WAIT_RELEASE);
    s_cstaA->clear();
    raise(hangsUp, EvUCEReleaseA, CSILM_CONT_model_id);
    EXPECT_EQ(state(hangsUp), 0);
    EXPECT_TRUE(s_cstaA->data.empty());
}
