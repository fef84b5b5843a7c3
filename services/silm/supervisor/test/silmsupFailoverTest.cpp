// The continuous supervisor after a fail-over of its call, the model's
// fail-over machine driving: an active session answers circuit requests
// from the circuit the call's record keeps and refuses media changes until
// another event starts the clean-up (the list entry, the port, the call's
// release); a refused port removal is asked once more before the call is
// released; the health check keeps an active session, cleans up a
// suspended one and ends a barge-in one at once.
#include "UceMediaInfo.h"
#include "silmsupContinuousFailover.h"
#include "silmsupModelCall.h"

using namespace silmService;

namespace
{
class SilmSupFailoverTest : public cSilmSupModelTest
{
protected:
    // One event through the fail-over machine, as after a switch to the
    // partner node.
    bool failoverEvent(const sCommonContextId& call, int id, const void* data = nullptr, size_t size = 0)
    {
        bool consumed = false;
        onCall(call, [&](UceDistributor* d) {
            UceCallEvent event;
            event.set_event_id(static_cast<eUceEventID>(id));
            event.set_owner_model_id(CSILM_CONT_model_id);
            if (data != nullptr) event.write_data(0, data, size);
            consumed = s_model->process_in_failover(&event, d);
        });
        return consumed;
    }
    void failoverMsAnswer(const sCommonContextId& call, bool success)
    {
        sSvcMsResponse answer{};
        answer.m_resp.m_success = success ? 1 : 0;
        answer.m_resp.m_serviceIndex = SILM_CO_DELETE_PORT_INDEX;
        failoverEvent(call, EvUCEMediaSrvrResp, &answer, sizeof answer);
    }
    sCommonContextId activeCall(uint8_t family, int16_t state)
    {
        const sCommonContextId call = supervisorCall("2004", family);
        onCall(call, [](UceDistributor*) {
            UceRWcontext->setSilmDn(0, "2004");
            UceRWcontext->setSilmDn(1, "2002");
        });
        putState(call, state);
        s_ms->clear();
        s_assoc.clear();
        return call;
    }
    int releases() { return s_assoc.count(EvUCEReleaseReqS); }
};
}  // namespace

// An active session answers a circuit request and refuses a media request,
// staying; any other event starts the clean-up: the list entry goes, the
// port is removed, and the answer releases the call and ends the service.
TEST_F(SilmSupFailoverTest, AnActiveSessionAnswersThenCleansUp)
{
    const sCommonContextId call = activeCall(0x91, SILM_CO_IN_MONITOR);
    cSilmInfoReqEv request;
    request.setRequestType(0);
    request.setRequestorModel(CSILM_CONT_model_id);
    request.setSrcCtxId(kSilmSupAgentCall);
    request.setSrcUceName(My_alias_with_backup);
    sUceMWCInfo raw = request.getrawData();
    raw.m_multiWayCallInfoType = UCE_MWCI_SILM_INFO_REQ;
    failoverEvent(call, EvUCEMWCInfoA, &raw, sizeof raw);
    std::vector<sUceReceived> sent = sentMwci();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_INFO_RESP);
    EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);

    cUceMediaInfo media{};
    media.m_purpose = ePurposeDefault;
    media.m_action = eActionRequest;
    s_half.clear();
    EXPECT_TRUE(failoverEvent(call, EvUCEMediaInfoA, reinterpret_cast<const uint8_t*>(&media) + sizeof(cUceBaseMsg),
                              sizeof media - sizeof(cUceBaseMsg)))
        << "the media request is consumed";
    EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
    EXPECT_EQ(s_store.removes, 0);

    failoverEvent(call, EvUCEFacilityA);
    EXPECT_EQ(s_store.removes, 1);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{32, SILM_CO_DELETE_PORT_INDEX}}));
    EXPECT_EQ(state(call), SILM_CO_WAIT_MS_RESP);
    failoverMsAnswer(call, true);
    EXPECT_EQ(state(call), 0);
    EXPECT_EQ(releases(), 1);
}

// After the fail-over the engine has no media-server state of the call: the
// circuit request is answered with leg 0's gateway and circuit as the call's
// record keeps them, while the call's media server is active; else failed.
TEST_F(SilmSupFailoverTest, ACircuitRequestIsAnsweredFromTheCircuitTheCallsRecordKeeps)
{
    struct sCase
    {
        const char* name;
        bool mediaServerActive;
        bool kept;
        bool success;
    };
    const sCase cases[] = {
        {"kept, media server active", true, true, true},
        {"kept, media server gone", false, true, false},
        {"nothing kept", true, false, false},
    };
    uint8_t family = 0xB0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = activeCall(++family, SILM_CO_IN_MONITOR);
        onCall(call, [&](UceDistributor*) {
            UceRWcontext->setMediaServerContext(nullptr);
            UceRWcontext->clearLegMsGateways();
            if (c.kept) {
                ASSERT_EQ(UceRWcontext->setLegMsGateway(0, 3, "conf-2004"), 0);
                ASSERT_EQ(UceRWcontext->setLegMsGateway(1, 4, "other-leg"), 0);
            }
            UceRWcontext->setMediaServerActive(c.mediaServerActive);
        });
        cSilmInfoReqEv request;
        request.setRequestType(0);
        request.setRequestorModel(CSILM_CONT_model_id);
        request.setSrcCtxId(kSilmSupAgentCall);
        request.setSrcUceName(My_alias_with_backup);
        sUceMWCInfo raw = request.getrawData();
        raw.m_multiWayCallInfoType = UCE_MWCI_SILM_INFO_REQ;
        failoverEvent(call, EvUCEMWCInfoA, &raw, sizeof raw);
        const std::vector<sUceReceived> sent = sentMwci();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(kindOf(sent[0]), UCE_MWCI_SILM_INFO_RESP);
        const cSilmInfoRespEv answer(reinterpret_cast<const sUceMWCInfo*>(sent[0].body.data() + SILM_MWCI_DATA_AT),
                                     SILM_MWCI_DATA_SIZE);
        EXPECT_EQ(answer.getSuccess(), c.success);
        EXPECT_EQ(answer.getHasCircuit(), c.success);
        if (c.success) {
            EXPECT_STREQ(answer.getCircuitInfo().m_circuitId, "conf-2004");
            EXPECT_EQ(answer.getGwIndex(), 3);
        }
        EXPECT_EQ(state(call), SILM_CO_IN_MONITOR);
        onCall(call, [](UceDistributor*) {
            UceRWcontext->setMediaServerActive(false);
            UceRWcontext->clearLegMsGateways();
        });
    }
}

// A refused port removal is asked once more before the call is released:
// the supervisor's port would otherwise stay on the agent's circuit.
TEST_F(SilmSupFailoverTest, ARefusedPortRemovalIsAskedOnceMore)
{
    struct sCase
    {
        const char* name;
        std::vector<bool> answers;
        int requests;
    };
    const sCase cases[] = {
        {"confirmed", {true}, 1},
        {"refused, then confirmed", {false, true}, 2},
        {"refused twice", {false, false}, 2},
    };
    uint8_t family = 0xA0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId call = activeCall(++family, SILM_CO_SUSPENDED);
        failoverEvent(call, 102);
        for (size_t i = 0; i < c.answers.size(); ++i) {
            EXPECT_EQ(releases(), 0) << "not before the last answer";
            failoverMsAnswer(call, c.answers[i]);
        }
        EXPECT_EQ(static_cast<int>(s_ms->requests().size()), c.requests);
        EXPECT_EQ(state(call), 0);
        EXPECT_EQ(releases(), 1);
    }
}

// The health check: an active session keeps going, a suspended one cleans
// up, a barge-in one ends at once without clean-up.
TEST_F(SilmSupFailoverTest, TheHealthCheckByKindOfSession)
{
    struct sCase
    {
        const char* name;
        int16_t state;
        int after;
        int removes;
    };
    const sCase cases[] = {
        {"active", SILM_CO_IN_MONITOR, SILM_CO_IN_MONITOR, 0},
        {"suspended", SILM_CO_SUSPENDED, SILM_CO_WAIT_MS_RESP, 1},
        {"barge-in", SILM_CO_BARGE_IN, 0, 0},
        {"transient", SILM_CO_WAIT_BEGIN_CONF_RESP, SILM_CO_WAIT_MS_RESP, 1},
    };
    uint8_t family = 0xB0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_store = cSilmFakeStore{};
        const sCommonContextId call = activeCall(++family, c.state);
        failoverEvent(call, 102);
        EXPECT_EQ(state(call), c.after);
        EXPECT_EQ(s_store.removes, c.removes);
        if (c.after != 0) failoverEvent(call, EvUCEMediaSrvrResp);
    }
}
