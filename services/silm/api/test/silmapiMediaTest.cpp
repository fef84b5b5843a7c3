// The API leg's media changes in conference: a hold, retrieve or
// acknowledgement of either side carried out on the media server and
// answered on behalf of the other side; a new offer asked by a side re-makes
// its port; a media-server failure hands the side its own request back and
// ends the conference. The media server's answers are made by hand, but for
// one test where the media-server plug-in's circuit code answers the leg's
// own requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "MediaSrvCircuit.h"
#include "SilmCstaInfo.h"
#include "UceMediaInfo.h"
#include "cSdpNegotiator.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"
#include "silmapiRoad.h"

using namespace silmService;

namespace
{
class SilmApiMediaTest : public SilmApiRoadTest
{
protected:
    // A side's media information as the leg observes it: side A's travels to
    // the outgoing half call (model 2, event 11), side B's to the incoming
    // one (model 1, event 12).
    void mediaFrom(int side, int32_t purpose, int32_t action, uint64_t processedBy = 0)
    {
        cUceMediaInfo info(false);
        info.m_purpose = purpose;
        info.m_action = action;
        info.m_processedBy = processedBy;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&info) + sizeof(cUceBaseMsg);
        raiseOn(m_monitored, side == 0 ? EvUCEMediaInfoA : EvUCEMediaInfoB, side == 0 ? 2 : 1, bytes,
                cUceMediaInfo::kBodySize);
    }
    int16_t legState() { return stateOf(m_monitored, SILMAB_API_BI_model_id); }
};
}  // namespace

// Each request or acknowledgement of a side: the port request it makes, what
// the side's partner is told once the media server has done it, the report
// to the CTI side.
TEST_F(SilmApiMediaTest, AMediaChangeIsCarriedOnTheMediaServer)
{
    struct sCase
    {
        const char* name;
        int side;
        int32_t purpose, action;
        int32_t index;            // the port request's service index
        int answeredEvent;        // raised towards the side once done (0: none)
        sReport report;           // the CTI side's report ({0}: none)
    };
    const sCase cases[] = {
        {"hold from A", 0, ePurposeHold, eActionRequest, 2, EvUCEMediaInfoB, {119, 6, 0, SILM_API_DN_OTHER}},
        {"hold from B", 1, ePurposeHold, eActionRequest, 3, EvUCEMediaInfoA, {120, 6, 0, SILM_API_DN_MONITORED}},
        {"retrieve from A", 0, ePurposeDefault, eActionRequest, 6, EvUCEMediaInfoB, {119, 7, 0, SILM_API_DN_OTHER}},
        {"hold acknowledged by B", 1, ePurposeHold, eActionAck, 5, 0, {0, 0, 0, 0}},
        {"default acknowledged by A", 0, ePurposeDefault, eActionAck, 8, 0, {0, 0, 0, 0}},
    };
    establish();
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_half.clear();
        s_ots.clear();
        mediaFrom(c.side, c.purpose, c.action);
        EXPECT_EQ(legState(), SILM_API_AB_WAIT_MEDIA_SERVER_RESP);
        EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{30, c.index}})) << "modify port";
        s_ms->clear();
        const cSilmSupPerma& partnerHalf = c.side == 0 ? s_ots : s_half;
        EXPECT_EQ(partnerHalf.count(c.side == 0 ? EvUCEMediaInfoA : EvUCEMediaInfoB), 0) << "taken over";
        mediaServerAnswers(m_monitored, SILMAB_API_BI_model_id, true, c.index);
        EXPECT_EQ(legState(), SILM_API_AB_IN_CONFERENCE);
        const cSilmSupPerma& ownHalf = c.side == 0 ? s_half : s_ots;
        EXPECT_EQ(ownHalf.count(c.answeredEvent), c.answeredEvent != 0 ? 1 : 0);
        const std::vector<sReport> expected =
            c.report.model != 0 ? std::vector<sReport>{c.report} : std::vector<sReport>{};
        EXPECT_EQ(reports(), expected);
    }
}

// The media server's own answers: the leg's port request is handed to the
// media-server plug-in's circuit code, whose answer (its success flag and the
// request's service index) and port SDP drive the leg. A hold from A on the
// call's circuit is acknowledged to A with the SDP of the port that faces A;
// with the circuit gone the media server refuses the retrieve and A's own
// request goes on to B as it came.
TEST_F(SilmApiMediaTest, TheMediaServersOwnAnswersDriveTheLeg)
{
    establish();
    // The monitored call's circuit on the media server, as the conference
    // shell made it: a port towards A, then one towards B (no answers asked).
    onCall(m_monitored, [](UceDistributor* d) {
        for (const auto& [type, sideAt, side] : {std::tuple{26, 604, 1}, std::tuple{28, 220, 1}}) {
            uint8_t item[648] = {};
            const int32_t words[][2] = {{0, type}, {8, CSH_MODEL_ID}, {sideAt, side}};
            for (const auto& [at, v] : words) std::memcpy(item + at, &v, sizeof v);
            MediaSrv::takeCircuitRequest(item, d);
        }
    });
    const auto handToMediaServer = [this]() {
        ASSERT_EQ(s_ms->data.size(), 1u);
        const std::vector<uint8_t> request = s_ms->data.back();
        s_ms->clear();
        onCall(m_monitored, [&](UceDistributor* d) { MediaSrv::takeCircuitRequest(request.data() + 8, d); });
    };

    s_half.clear();
    s_ots.clear();
    mediaFrom(0, ePurposeHold, eActionRequest);
    ASSERT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{30, 2}}));
    handToMediaServer();
    EXPECT_EQ(legState(), SILM_API_AB_IN_CONFERENCE);
    EXPECT_EQ(s_half.count(EvUCEMediaInfoB), 1) << "the hold acknowledged to A";
    EXPECT_EQ(s_ots.count(EvUCEMediaInfoA), 0) << "taken over";
    onCall(m_monitored, [this](UceDistributor*) {
        cSdpNegotiator port;
        ASSERT_TRUE(m_msM.copySdpNegotiatorFromMSCtx(&port, 0));
        char portSdp[512] = {}, offered[512] = {};
        port.getRawSDP(portSdp, sizeof portSdp);
        EXPECT_NE(std::strstr(portSdp, "a=inactive"), nullptr) << portSdp;
        const cSdpNegotiator* towardsA = UceRWcontext->getSdpNegotiator(1);
        ASSERT_NE(towardsA, nullptr);
        towardsA->getRawSDP(offered, sizeof offered);
        EXPECT_STREQ(offered, portSdp) << "A is offered the port that faces it";
    });

    onCall(m_monitored, [](UceDistributor*) { MediaSrv::dropCallCircuit(); });
    EXPECT_EQ(MediaSrv::openCircuitPorts(), 0);
    s_ots.clear();
    mediaFrom(0, ePurposeDefault, eActionRequest);
    ASSERT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{30, 6}}));
    handToMediaServer();
    EXPECT_EQ(s_ots.count(EvUCEMediaInfoA), 1) << "A's retrieve handed on to B";
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP);
    sUceReceived error;
    expectAndHandOn(UCE_MWCI_SILM_ERROR, &error);
    EXPECT_EQ(error.at<int32_t>(1132), SILM_ERROR_SHELL_OR_BRIDGE);
}

// The mode of each conference port, as the media server keeps it while it
// opens, changes and removes the shell's ports, decides on entering the
// conference whether a side is asked for its media again: the ports the
// shell opened (send-receive) fit the conference mode the application asked
// for (4); a port changed to another mode, or one removed, does not.
TEST_F(SilmApiMediaTest, ThePortModesTheMediaServerKeepsDecideTheRenegotiationOnEntry)
{
    struct sItem
    {
        int32_t type;
        std::vector<std::pair<size_t, int32_t>> words;
    };
    const sItem openA{26, {{604, 1}}}, openB{28, {{220, 1}}};
    struct sCase
    {
        const char* name;
        std::vector<sItem> changes;  // after both ports are open
        int requestsA, requestsB;
    };
    const sCase cases[] = {
        {"both ports as opened", {}, 0, 0},
        {"side B's port made send-only", {{30, {{24, 2}, {32, 1}}}}, 0, 1},
        {"side A's port in conference mode", {{30, {{24, 4}, {32, 0}}}}, 0, 0},
        {"side A's port receive-only, then back to send-receive", {{30, {{24, 3}, {32, 0}}}, {30, {{24, 1}, {32, 0}}}}, 0, 0},
        {"side A's port removed", {{32, {{24, 0}}}}, 1, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        newCalls();
        beginToLeg();
        shellAnswers(m_monitored, 0);
        shellAnswers(m_monitored, 0);
        ASSERT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_BRIDGE_CREATE_RESP);
        std::vector<sItem> items{openA, openB};
        items.insert(items.end(), c.changes.begin(), c.changes.end());
        onCall(m_monitored, [&](UceDistributor* d) {
            for (const sItem& i : items) {
                uint8_t item[648] = {};
                std::memcpy(item, &i.type, sizeof i.type);
                const int32_t shell = CSH_MODEL_ID;
                std::memcpy(item + 8, &shell, sizeof shell);
                for (const auto& [at, v] : i.words) std::memcpy(item + at, &v, sizeof v);
                MediaSrv::takeCircuitRequest(item, d);
            }
        });
        s_half.clear();
        s_ots.clear();
        bridgeAnswers(m_monitored, 1, 0, 7);
        EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
        EXPECT_EQ(std::count(s_half.kinds.begin(), s_half.kinds.end(), UCE_MWCI_MEDIA_INFO_REQ), c.requestsA) << "side A asked for its media";
        EXPECT_EQ(std::count(s_ots.kinds.begin(), s_ots.kinds.end(), UCE_MWCI_MEDIA_INFO_REQ), c.requestsB) << "side B asked for its media";
        onCall(m_monitored, [](UceDistributor*) { MediaSrv::dropCallCircuit(); });
        EXPECT_EQ(m_msM.legPortMode(0), 0) << "the circuit's end forgets the modes";
        EXPECT_EQ(m_msM.legPortMode(1), 0);
        drainMail();
        endCalls();
    }
}

// A refusal passes on to the other side unchanged; the leg's own media
// information passes untouched: neither reaches the media server.
TEST_F(SilmApiMediaTest, RefusalsAndTheLegsOwnMediaPassUntouched)
{
    establish();
    for (const auto& [purpose, action, processed] :
         {std::tuple{ePurposeHold, eActionNack, uint64_t{0}}, std::tuple{ePurposeDefault, eActionNack, uint64_t{0}},
          std::tuple{ePurposeHold, eActionRequest, uint64_t{0x80}}}) {
        s_ots.clear();
        mediaFrom(0, purpose, action, processed);
        EXPECT_EQ(legState(), SILM_API_AB_IN_CONFERENCE);
        EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{}));
        EXPECT_EQ(s_ots.count(EvUCEMediaInfoA), 1) << "not consumed";
    }
}

// A side asking for a new offer gets a port of its own again: the port
// removed, added, then the side is offered the circuit's media.
TEST_F(SilmApiMediaTest, ANewOfferRemakesTheSidesPort)
{
    establish();
    sUceMWCInfo request{};
    request.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    raiseOn(m_monitored, EvUCEMWCInfoA, 1, &request, sizeof request);
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_MEDIA_SERVER_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{32, 10}}));
    s_ms->clear();
    mediaServerAnswers(m_monitored, SILMAB_API_BI_model_id, true, 10);
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_MEDIA_SERVER_RESP);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{{28, 12}}));
    s_ots.clear();
    mediaServerAnswers(m_monitored, SILMAB_API_BI_model_id, true, 12);
    EXPECT_EQ(legState(), SILM_API_AB_IN_CONFERENCE);
    EXPECT_EQ(s_ots.count(EvUCEMediaInfoB), 1) << "the new offer";
}

// The media server fails a hold: the side's request goes on to its partner
// as it came (marked as the leg's own), the conference learns the error and
// the leg leaves the conference.
TEST_F(SilmApiMediaTest, AMediaServerFailureEndsTheConference)
{
    establish();
    mediaFrom(0, ePurposeHold, eActionRequest);
    s_ots.clear();
    mediaServerAnswers(m_monitored, SILMAB_API_BI_model_id, false, 2);
    EXPECT_EQ(s_ots.count(EvUCEMediaInfoA), 1) << "side A's hold handed on";
    EXPECT_EQ(legState(), SILM_API_AB_WAIT_BRIDGE_DELETE_OR_CSH_STOP_RESP);
    EXPECT_EQ(bridgeRequests(), (std::vector<std::pair<int32_t, int32_t>>{{3, 7}}));
    EXPECT_EQ(reports(), (std::vector<sReport>{{231, 1, SILMON_CAUSE_OUT_OF_SILM_CONF, 0}}));
    sUceReceived error;
    expectAndHandOn(UCE_MWCI_SILM_ERROR, &error);
    EXPECT_EQ(error.at<int32_t>(1132), SILM_ERROR_SHELL_OR_BRIDGE);
    EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_RELEASING_WAIT_MS_RESP)
        << "the conference deletes its circuit";
}

// While the call's media are on a surveillance circuit the leg answers a
// side itself, without the media server, and never deletes that circuit.
TEST_F(SilmApiMediaTest, UnderSurveillanceTheLegAnswersTheSideItself)
{
    establish();
    m_msM.m_circuitType = cSvcMsContext::kCircuitSurveillance;
    s_half.clear();
    mediaFrom(0, ePurposeHold, eActionRequest);
    EXPECT_EQ(legState(), SILM_API_AB_IN_CONFERENCE);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{}));
    EXPECT_EQ(s_half.count(EvUCEMediaInfoB), 1) << "the hold acknowledged to side A";
    EXPECT_EQ(s_ots.count(EvUCEMediaInfoA), 0) << "consumed";
    EXPECT_EQ(reports(), (std::vector<sReport>{{119, 6, 0, SILM_API_DN_OTHER}}));
    onCall(m_monitored, [](UceDistributor*) { EXPECT_TRUE(UceRWcontext->checkStatusIndication3(SILM_API_IND3_HELD_A)); });

    operate(m_supervisor, operation(SILM_OP_REM_PARTIES_REQ, m_monitored, false));
    expectAndHandOn(131);
    bridgeAnswers(m_monitored, 3, 0);
    shellAnswers(m_monitored, 0);
    EXPECT_EQ(legState(), SILM_API_AB_IDLE);
    EXPECT_EQ(s_ms->requests(), (std::vector<std::pair<int32_t, int32_t>>{})) << "the circuit is not deleted";
}

// A service's release request in conference is left to its owner; in a
// waiting state it waits in the buffer.
TEST_F(SilmApiMediaTest, AServicesReleaseRequestIsLeftOrBuffered)
{
    establish();
    raiseOn(m_monitored, EvUCEReleaseReqS, SILM_API_ASSOCIATOR);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1) << "not consumed in conference";
    mediaFrom(0, ePurposeHold, eActionRequest);
    ASSERT_EQ(legState(), SILM_API_AB_WAIT_MEDIA_SERVER_RESP);
    s_assoc.clear();
    raiseOn(m_monitored, EvUCEReleaseReqS, SILM_API_ASSOCIATOR);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 0) << "buffered while the media server is asked";
    mediaServerAnswers(m_monitored, SILMAB_API_BI_model_id, true, 2);
    EXPECT_EQ(legState(), SILM_API_AB_IN_CONFERENCE);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqS), 1) << "raised again in conference, then left to its owner";
}
