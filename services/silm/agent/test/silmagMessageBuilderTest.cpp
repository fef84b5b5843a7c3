// The agent's message builder on a leg's context in a call of the in-process
// engine: circuit, CSTA call id, hand-over indication and conference id as
// each message kind takes them; messages to a merged partner are built only
// when a side is merged.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CstaPcData.h"
#include "SvcServicesContext.h"
#include "cUceRWCallContext.h"
#include "silmagFsmRoutines.h"
#include "silmagMessageBuilder.h"
#include "silmagSessionTestCall.h"

using namespace silmService;

namespace
{
class SilmAgMessageBuilderTest : public cSilmSessionTest
{
protected:
    static sSilmMediaServerInfo circuit(const char* id, int16_t gw)
    {
        sSilmMediaServerInfo ms{};
        ms.m_hasCircuit = 1;
        std::strncpy(ms.m_circuit.m_circuitId, id, sizeof ms.m_circuit.m_circuitId - 1);
        ms.m_gwIndex = gw;
        return ms;
    }
    static sCommonContextId context(uint8_t first, int32_t type)
    {
        sCommonContextId c{};
        c.contextName[0] = first;
        c.contextType = type;
        return c;
    }
    static bool sameContext(const sCommonContextId& a, const sCommonContextId& b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    // The CSTA service's record of the call (its own record type) with the
    // call id it reports, as the service keeps it in the call.
    static void reportCallId(const sCommonContextId& id)
    {
        cServicesContext* services = nullptr;
        ASSERT_EQ(UceRWcontext->getServicesContext(services), 0);
        static_assert(sizeof(sCstaPcSpecificData) == SVC_CSTA_PC_DATA_SIZE);
        auto record = std::make_unique<sCstaPcSpecificData>();
        std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
        record->m_common.m_reportedCallId = id;
        services->setCstaPcData(reinterpret_cast<const uint8_t*>(record.get()));
    }
};

TEST_F(SilmAgMessageBuilderTest, StartMonitorResponseCarriesWhatItsKindAsks)
{
    struct sCase
    {
        const char* name;
        int32_t monitorType;
        bool withCircuit;
        bool agentHasCircuit;
        eSilmRc built;
        bool confIdCarried;
    } const cases[] = {
        {"on demand with circuit", SILM_MONITOR_ON_DEMAND, true, true, SILM_RC_BUILT, true},
        {"continuous with circuit", SILM_MONITOR_CONTINUOUS, true, true, SILM_RC_BUILT, false},
        {"barge-in without circuit", SILM_MONITOR_BARGE_IN, false, true, SILM_RC_BUILT, false},
        {"whisper, none asked, none there", SILM_MONITOR_WHISPER, false, false, SILM_RC_BUILT, false},
        {"circuit asked, none there", SILM_MONITOR_CONTINUOUS, true, false, SILM_RC_NOT_BUILT, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        startCall(CSILMB_model_id);
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
            agent.setonDemandConfSsalId(4711);
            agent.storeDeviceContactInfo({21, 22});
            agent.common().m_callSecurityStatus = CSILM_STATUS_SECURE;
            if (c.agentHasCircuit) agent.setExtCircuitInfo(circuit("conf-7", 3), SCC_model_id);
            sSilmSendRecvInfo dest{};
            dest.m_model = CSILM_OD_model_id;
            dest.setAlias("uce2");
            cSilmStartMonitorRespEv resp;
            ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, dest, c.monitorType,
                                                                        c.withCircuit),
                      c.built);
            if (c.built != SILM_RC_BUILT) return;
            EXPECT_EQ(resp.getssalConfId(), c.confIdCarried ? 4711u : 0u);
            EXPECT_EQ(resp.getHasCircuit(), c.withCircuit);
            EXPECT_EQ(resp.getGwIndex(), c.withCircuit ? 3 : 0);
            EXPECT_STREQ(resp.getCircuitInfo().m_circuitId, c.withCircuit ? "conf-7" : "");
            EXPECT_EQ(resp.getEpId(), 21);
            EXPECT_EQ(resp.getContactId(), 22);
            EXPECT_EQ(resp.getAgentModel(), CSILMB_model_id);
            EXPECT_EQ(resp.getcallSecStatus(), CSILM_STATUS_SECURE);
            EXPECT_EQ(resp.getDestination().m_model, CSILM_OD_model_id);
            EXPECT_STREQ(resp.getDestination().m_alias, "uce2");
        });
    }
}

// The CSTA call id: the reported one with type 55, else the call's own
// context with type 0; every message that carries it still goes out.
TEST_F(SilmAgMessageBuilderTest, CstaCallIdReportedOrTheCallsOwn)
{
    for (bool reported : {false, true}) {
        SCOPED_TRACE(reported);
        startCall(CSILMA_model_id);
        withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
            const sCommonContextId csta = context(0x33, 7);
            if (reported) reportCallId(csta);
            agent.setExtCircuitInfo(circuit("c1", 1), CLCC_model_id);
            sCommonContextId expected = reported ? csta : UceCurrCtxname;
            expected.contextType = reported ? SILM_CSTA_CALL_ID_TYPE : 0;

            cSilmResumeEv resume;
            ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildResume(resume, true), SILM_RC_BUILT);
            EXPECT_TRUE(sameContext(resume.getCSTA_CallID(), expected));
            cSilmStartMonitorRespEv resp;
            ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildStartMonitorResp(resp, CSILM_SUCCESS, {}, 1, false),
                      SILM_RC_BUILT);
            EXPECT_TRUE(sameContext(resp.getCstaCallId(), expected));
            cSilmNotificationEv notif;
            ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildSecStatusChangedNotif(notif, CSILM_STATUS_INSECURE),
                      SILM_RC_BUILT);
            EXPECT_TRUE(sameContext(notif.getCSTA_CallID(), expected));
            EXPECT_EQ(notif.getType(), SILM_NOTIF_SECURITY_STATUS);
            EXPECT_EQ(notif.getMonitorType(), SILM_MONITOR_NONE);
            EXPECT_EQ(notif.getCallSecStatus(), CSILM_STATUS_INSECURE);
        });
    }
}

// Resume and circuit-information request: the agent's hand-over source
// wins over the call's own hand-over leg; no media-server information, no
// resume (2).
TEST_F(SilmAgMessageBuilderTest, ResumeAndCircuitRequestCarryTheHandoverSource)
{
    startCall(CSILMA_model_id);
    withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
        cSilmResumeEv none;
        EXPECT_EQ(SilmAgMessageBuilder::SilmAgBuildResume(none, false), SILM_RC_FAILURE);

        agent.setExtCircuitInfo(circuit("c9", 9), SCC_model_id);
        agent.storeDeviceContactInfo({5, 6});
        cSilmResumeEv plain;
        ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildResume(plain, false), SILM_RC_BUILT);
        EXPECT_FALSE(plain.getIsHandover());
        EXPECT_FALSE(plain.getIsNewCall());
        EXPECT_EQ(plain.getMediaServerInfo().m_gwIndex, 9);
        EXPECT_EQ(plain.getEpId(), 5);

        const sCommonContextId source = context(0x44, 3);
        agent.area().m_agentHandoverSourceCtx = source;
        agent.set2(SILM_AG_F2_AGENT_HANDOVER_ON_RESUME);
        cSilmResumeEv resume;
        ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildResume(resume, true), SILM_RC_BUILT);
        EXPECT_TRUE(resume.getIsHandover());
        EXPECT_TRUE(resume.getIsNewCall());
        EXPECT_TRUE(sameContext(resume.getAssociatedCtxId(), source));
        cSilmInfoReqEv info;
        ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildCircuitInfoReq(info), SILM_RC_BUILT);
        EXPECT_TRUE(info.getIsHandover());
        EXPECT_EQ(info.getRequestType(), SILM_INFO_CIRCUIT);
        EXPECT_EQ(info.getContactId(), 6);
        EXPECT_TRUE(sameContext(info.getAssociatedCtxId(), source));
    });
}

// Hand-over request and release of the interception's agencies go to the
// merged partner: not built without one; with the B side merged, addressed
// to its context and engine.
TEST_F(SilmAgMessageBuilderTest, MessagesToTheMergedPartnerNeedAMergedSide)
{
    startCall(CSILMA_model_id);
    withLeg([&](SilmAgentSvcContext&, UceDistributor*) {
        cSilmHandoverReqEv handover;
        EXPECT_EQ(SilmAgMessageBuilder::SilmAgBuildHandoverReq(handover, SILM_MONITOR_ON_DEMAND), SILM_RC_NOT_BUILT);
        cMwcInfoCaleaReleaseLeas leas;
        EXPECT_EQ(SilmAgMessageBuilder::SilmAgBuildCaleaReleaseLeas(leas), SILM_RC_NOT_BUILT);

        const sCommonContextId partner = context(0x55, 2);
        const std::string ownAlias = UceRWcontext->getLegSignalingManagerAlias(1);
        sCommonContextId ownLeg{};
        UceRWcontext->getLegContextID(1, ownLeg);
        UceRWcontext->setLegSignalingManagerAlias(1, "uce2");
        UceRWcontext->setLegContextID(1, partner);
        ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildHandoverReq(handover, SILM_MONITOR_ON_DEMAND), SILM_RC_BUILT);
        EXPECT_EQ(handover.getDestination().m_model, CSILMAG_model_id);
        EXPECT_STREQ(handover.getDestination().m_alias, "uce2");
        EXPECT_TRUE(sameContext(handover.getDestination().m_context, partner));
        EXPECT_EQ(handover.getMonitorType(), SILM_MONITOR_ON_DEMAND);
        EXPECT_EQ(handover.getOriginatorModel(), CSILMA_model_id);
        EXPECT_TRUE(sameContext(handover.getOriginatorCtxId(), UceCurrCtxname));
        ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildCaleaReleaseLeas(leas), SILM_RC_BUILT);
        EXPECT_EQ(leas.getDestination().m_model, CLCC_model_id);
        EXPECT_EQ(leas.getSurveillanceType(), SILM_CALEA_RELEASE_LEAS);
        UceRWcontext->setLegSignalingManagerAlias(1, ownAlias.c_str());
        UceRWcontext->setLegContextID(1, ownLeg);
    });
}

TEST_F(SilmAgMessageBuilderTest, NotificationsTonesAndTerminateRequest)
{
    startCall(CSILMB_model_id);
    withLeg([&](SilmAgentSvcContext& agent, UceDistributor*) {
        agent.setonDemandConfSsalId(99);
        agent.area().m_lastCshRespCode = 5;
        cSilmNotificationEv status;
        ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildMonitorStatusNotification(status, true), SILM_RC_BUILT);
        EXPECT_EQ(status.getType(), SILM_NOTIF_AGENT_MONITORING_STATUS);
        EXPECT_EQ(status.getAgentMonitoringStatus(), SILM_AGENT_MONITORED);
        cSilmNotificationEv handover;
        ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildMonitorHandoverNotification(handover), SILM_RC_BUILT);
        EXPECT_EQ(handover.getType(), SILM_NOTIF_SUPERVISOR_HANDOVER);
        EXPECT_EQ(handover.getConfSsalId(), 99u);
        EXPECT_EQ(handover.getLastCshRespCode(), 5);
        cMwcInfoTonesRequest tones;
        ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildToneMonitoringRequest(tones, SILM_TONES_START, true, 15),
                  SILM_RC_BUILT);
        EXPECT_EQ(tones.getRequestorId(), CSILMB_model_id);
        EXPECT_EQ(tones.getType(), SILM_TONES_START);
        EXPECT_TRUE(tones.getNotifyPartner());
        EXPECT_EQ(tones.getToneInterval(), 15);
        cMwcInfoCaleaTerminateRequest terminate;
        ASSERT_EQ(SilmAgMessageBuilder::SilmAgBuildTerminateCaleaRequest(terminate, SILM_CALEA_TERMINATE),
                  SILM_RC_BUILT);
        EXPECT_EQ(terminate.getSurveillanceType(), SILM_CALEA_TERMINATE);
    });
}

TEST_F(SilmAgMessageBuilderTest, NothingBuiltWithoutAnAgentContext)
{
    startCall(CSILMA_model_id);
    onCall([](UceDistributor*) {
        cSilmErrorEv error;
        EXPECT_EQ(SilmAgMessageBuilder::SilmAgBuildError(error, SILM_ERROR_GENERAL, false), SILM_RC_NOT_BUILT);
    });
}
}  // namespace
