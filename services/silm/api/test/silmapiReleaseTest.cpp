// The API leg leaves the conference on the conference's remove-parties
// request: the bridge deleted, the circuit handed back and deleted, the
// sides renegotiating unless the conference asked not to revert. A refused
// deletion or stop is asked once more, then the bridge is released or the
// circuit given up, so that the supervisor is never left joined to the call.
#include <gtest/gtest.h>

#include "SilmCstaInfo.h"
#include "silmagPlainLines.h"
#include "silmapiLegRoutines.h"
#include "silmapiRoad.h"

using namespace silmService;

namespace
{
class SilmApiReleaseTest : public SilmApiRoadTest
{
protected:
    void removeParties(bool impact)
    {
        operate(m_supervisor, operation(SILM_OP_REM_PARTIES_REQ, m_monitored, impact));
        expectAndHandOn(131);
        ASSERT_EQ(legState(), SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP);
        ASSERT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{{3, 7}}));
        ASSERT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{{2, 8}}));
        reports();
    }
    int16_t legState() { return stateOf(m_monitored, SILMAB_API_BI_model_id); }
    // The circuit's deletion answered: the leg ends and answers the removal.
    void circuitDeleted()
    {
        ASSERT_EQ(legState(), SILM_API_AB_WAIT_MEDIA_SERVER_RESP);
        ASSERT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{34, 1}}));
        mediaServerAnswers(m_monitored, SILMAB_API_BI_model_id, true, 1);
        EXPECT_EQ(legState(), SILM_API_AB_IDLE);
        sUceReceived answer;
        expectAndHandOn(132, &answer);
        EXPECT_EQ(answer.at<int32_t>(1128), CSILM_SUCCESS);
        EXPECT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{{SILM_OP_REM_PARTIES_RESP, 0}}));
        EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_IN_CONFERENCE)
            << "the supervisor stays in the circuit";
    }
};
}  // namespace

// The answers in either order lead to the circuit's deletion; the
// do-not-revert flag decides whether side A is asked to renegotiate.
TEST_F(SilmApiReleaseTest, TheBridgeAndTheCircuitGoInEitherOrder)
{
    struct sCase
    {
        const char* name;
        bool bridgeFirst;
        bool doNotRevert;
    };
    for (const sCase& c : {sCase{"bridge first, revert", true, false}, sCase{"shell first, no revert", false, true}}) {
        SCOPED_TRACE(c.name);
        newCalls();
        establish();
        removeParties(c.doNotRevert);
        if (c.bridgeFirst) {
            bridgeAnswers(m_monitored, 3, 0);
            EXPECT_EQ(legState(), SILM_API_AB_WAIT_CSH_STOP_RESP);
            bridgeAnswers(m_monitored, 1, 0);  // another kind of answer changes nothing
            EXPECT_EQ(legState(), SILM_API_AB_WAIT_CSH_STOP_RESP);
            shellAnswers(m_monitored, 0);
        } else {
            shellAnswers(m_monitored, 0);
            EXPECT_EQ(legState(), SILM_API_AB_WAIT_BRIDGE_DELETE_RESP);
            bridgeAnswers(m_monitored, 5, 0);
        }
        s_half.clear();
        circuitDeleted();
        EXPECT_EQ(s_half.kinds, c.doNotRevert ? std::vector<int32_t>{} : std::vector<int32_t>{UCE_MWCI_MEDIA_INFO_REQ});
        endCalls();
    }
}

// A bridge deletion the bridge service refuses is asked once more; refused
// again, the bridge is released at once and the release goes on.
TEST_F(SilmApiReleaseTest, ARefusedBridgeDeletionIsAskedAgainThenReleased)
{
    establish();
    removeParties(false);
    bridgeAnswers(m_monitored, 3, 1);
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP);
    EXPECT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{{3, 7}})) << "asked again";
    bridgeAnswers(m_monitored, 3, 1);
    EXPECT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{})) << "not a third time";
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_CSH_STOP_RESP);
    withLeg(m_monitored, [](SilmApiABSvcContext& leg) { EXPECT_EQ(leg.ab().m_bridgeId, -1); });
    shellAnswers(m_monitored, 0);
    circuitDeleted();
}

// A stop the conference shell refuses is asked once more; refused again,
// the circuit is no longer taken as the leg's and is deleted.
TEST_F(SilmApiReleaseTest, ARefusedStopIsAskedAgainThenTheCircuitGivenUp)
{
    establish();
    removeParties(false);
    shellAnswers(m_monitored, 3);
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP);
    EXPECT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{{2, 8}})) << "asked again";
    shellAnswers(m_monitored, 3, EvUCEConfShellError);
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_BRIDGE_DELETE_RESP);
    EXPECT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{}));
    bridgeAnswers(m_monitored, 3, 0);
    circuitDeleted();
}

// A bridge deletion and a circuit stop that cannot even be sent (no
// distributor takes them) are ordinary outcomes of the release: each is a
// line at the plain level (with only that level on, both are there), the
// bridge is forgotten and the circuit no longer taken as the leg's.
TEST_F(SilmApiReleaseTest, UnsentDeletionAndStopArePlainLines)
{
    establish();
    std::string text;
    {
        cSilmPlainLines lines("silmapi_release_plain");
        withLeg(m_monitored, [](SilmApiABSvcContext& leg) {
            EXPECT_NE(SilmApiABDeleteConfResources(nullptr), SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP);
            EXPECT_EQ(leg.ab().m_bridgeId, -1);
        });
        text = lines.since();
    }
    for (const char* line : {"FAILED sending DeleteBridge request.", "FAILED sending StopIntcpMedia to CSh."})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{})) << "nothing went out";
    EXPECT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{}));
}

// A leg that no longer owns the circuit asks the bridge's deletion and gives
// the circuit up at once: the deletion's answer is not waited for.
TEST_F(SilmApiReleaseTest, ABridgeAloneIsNotWaitedFor)
{
    establish();
    withLeg(m_monitored, [](SilmApiABSvcContext& leg) {
        leg.ab().m_flags &= static_cast<uint8_t>(~SILM_API_F_CIRCUIT_OWNED);
    });
    operate(m_supervisor, operation(SILM_OP_REM_PARTIES_REQ, m_monitored, false));
    expectAndHandOn(131);
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_MEDIA_SERVER_RESP) << "the circuit's deletion asked at once";
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{34, 1}}));
    EXPECT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{{3, 7}}));
    EXPECT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{})) << "no stop for a circuit not owned";
    reports();
    bridgeAnswers(m_monitored, 3, 0);
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_MEDIA_SERVER_RESP) << "the late answer waits in the buffer";
    circuitDeleted();
    EXPECT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{}));
}

// A circuit the shell still runs for another service stays: no deletion,
// the leg ends at once and answers the removal.
TEST_F(SilmApiReleaseTest, ACircuitWithOtherOwnersIsKept)
{
    establish();
    onCall(m_monitored, [](UceDistributor*) {
        cServicesContext* services = nullptr;
        ASSERT_EQ(UceRWcontext->getServicesContext(services), 0);
        sCshPcSpecificData shell;
        services->getCshPcData(shell);
        shell.m_owners[0].m_model = 224;
        services->setCshPcData(shell);
    });
    removeParties(false);
    bridgeAnswers(m_monitored, 3, 0);
    shellAnswers(m_monitored, 0);
    EXPECT_EQ(legState(), SILM_API_AB_IDLE);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{})) << "no deletion";
    sUceReceived answer;
    expectAndHandOn(132, &answer);
    EXPECT_EQ(answer.at<int32_t>(1128), CSILM_SUCCESS);
}
