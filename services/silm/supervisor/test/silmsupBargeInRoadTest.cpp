// The barge-in supervisor (model 226) on the in-process engine's own half
// calls and associator: supervisor 2004 dials the barge-in code with agent
// 2002's number; the code's service route starts the model, whose checks
// read the subscriber data as the seeding tools write it; the call is
// translated again and set up towards the agent, and the agent's answer
// listing its calls leads to the begin-conference request. The agent's
// call itself, the conference controller and the media server are left
// out. A supervisor's media-information request on an answered call of
// the same half calls reaches the supervisor's own phone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "RssBusinessGroup.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SilmDefs.h"
#include "SilmModels.h"
#include "SilmMwciBase.h"
#include "UceASModel.h"
#include "UceAnswer.h"
#include "UceDistributor.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceItsModel.h"
#include "UceMsgConvert.h"
#include "UceMultiWayCallInfo.h"
#include "UceOtsModel.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestEngine.h"
#include "VytCtx.h"
#include "VytPaths.h"
#include "VytTestDirs.h"
#include "UceTrace.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaTranslate.h"
#include "cSdpNegotiator.h"
#include "silmsupContinuousCommon.h"

using namespace silmService;

namespace
{
constexpr const char* kSupervisor = "2004";
constexpr const char* kAgent = "2002";
constexpr const char* kBargeInCode = "67";

// The engine's own incoming half call; a facility of A runs the test's step
// inside the call instead (the call's context loaded, its distributor).
class cSteppedIts : public cUceItsModel
{
public:
    void process(UceEvent* event, UceDistributor* distributor) override
    {
        if (event != nullptr && event->get_event_id() == EvUCEFacilityA && step) {
            step(distributor);
            return;
        }
        cUceItsModel::process(event, distributor);
    }
    std::function<void(UceDistributor*)> step;
};

// A message the engine sent, in its full form.
struct sSent
{
    int32_t platformType = 0;
    std::vector<uint8_t> body;
    const cUceBaseMsg& hdr() const { return *reinterpret_cast<const cUceBaseMsg*>(body.data()); }
    template <typename T>
    T at(size_t offset) const
    {
        T v{};
        if (offset + sizeof v <= body.size()) std::memcpy(&v, body.data() + offset, sizeof v);
        return v;
    }
};

class SilmSupBargeInRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The media-server plug-in answers the supervisor's digit
        // collection with the entries of its digit queue.
        const std::string dir = vyttest::makeTempDirForProcess("silmbi_road.") + "/";
        std::filesystem::copy_file(MEDIASRV_PLUGIN, dir + "libmediasrv.so");
        s_engine = new cUceTestEngine("uagate11", dir, true);
        UceDistributor& d = s_engine->distributor();
        d.register_perma_segment(0, &s_its);
        d.register_perma_segment(1, &s_its);
        d.register_perma_segment(2, &s_ots);
        d.register_perma_segment(3, &s_as);
        SilmInitService(&s_engine->serviceHost());
        std::filesystem::create_directories(s_engine->nodeDir() + "/data");
        ASSERT_EQ(RSS::rssSeedBusinessGroup(7, "sales"), RSS::RSS_OK);
        subscriber(1, kAgent);
        subscriber(2, kSupervisor);
        endpoint(2, XLA::XLA_EP_TYPE_SUBSCRIBER, kAgent);
        endpoint(4, XLA::XLA_EP_TYPE_SUBSCRIBER, kSupervisor);
        XLA::XlaContact contact;
        contact.m_bindingId = 1;
        std::strcpy(contact.m_host, "127.0.0.1");
        contact.m_port = 5070;
        ASSERT_EQ(XLA::xlaProvisionContact(2, contact), 0);
        // The agent's number, and the barge-in code followed by an agent's
        // number, which starts service 226 with the agent's number left.
        XLA::XlaCodeRecord number;
        number.m_prefix = "20";
        number.m_destType = XLA::XLA_DEST_ENDPOINT;
        number.m_minLen = 4;
        number.m_maxLen = 4;
        ASSERT_EQ(XLA::xlaProvisionCode(number), 0);
        XLA::XlaCodeRecord code;
        code.m_prefix = kBargeInCode;
        code.m_destType = XLA::XLA_DEST_SERVICE;
        code.m_destId = SILMC_BI_model_id;
        code.m_minLen = 2;
        code.m_maxLen = 6;
        ASSERT_EQ(XLA::xlaProvisionCode(code), 0);
        // As silmagentseed and the seed file write them: 2002 an agent that
        // may be barged into, 2004 a supervisor allowed to barge in.
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kAgent, 0, SILM_AGENT_SERVICE, SILM_AGENT_SERVICE), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(kAgent, SILM_AGENT_SERVICE, "1,0,1,1,1,0,0,0"), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kSupervisor, 0, SILM_SUPERVISOR_SERVICE, SILM_SUPERVISOR_SERVICE),
                  SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(kSupervisor, SILM_SUPERVISOR_SERVICE, "1,1,1,0,1,0,0"), SDAL::SDAL_OK);
        std::filesystem::create_directories(vyt::logDir());
        if (std::getenv("SILM_TRACE_ALL") != nullptr) {
            OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
            OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
        }
    }
    static void TearDownTestSuite()
    {
        for (int id : {0, 1, 2, 3}) s_engine->distributor().register_perma_segment(id, nullptr);
        delete s_engine;
        s_engine = nullptr;
    }
    static void subscriber(int index, const char* dn)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, "1");
        std::strcpy(rec.m_BusinessGroupId, "7");
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    static void endpoint(int epId, int type, const char* alias)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionEndpointClass({epId, type, 0, 0, 0}), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
    }
    // Everything the engine sent in one step, in full form.
    static std::vector<sSent> sentInStep()
    {
        std::vector<sSent> out;
        sUceReceived got;
        while (s_engine->takeOwnSent(got)) {
            sSent m;
            m.platformType = got.platformType;
            alignas(8) static uint8_t full[UCE_MAX_MSG_SIZE];
            uint32_t n = 0;
            if (got.platformType == UCE_VYT_MSGTYPE_CALL &&
                MsgConvert(UCE_VYT_MSGTYPE_CALL, got.body.data(), static_cast<uint32_t>(got.body.size()), full,
                           sizeof full, &n) == MSG_CONVERT_RC_OK)
                m.body.assign(full, full + n);
            else
                m.body = got.body;
            if (m.body.size() >= sizeof(cUceBaseMsg)) out.push_back(m);
        }
        return out;
    }
    static const sSent* find(const std::vector<sSent>& sent, int32_t type)
    {
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == type) return &m;
        return nullptr;
    }
    static std::vector<int32_t> types(const std::vector<sSent>& sent)
    {
        std::vector<int32_t> out;
        for (const sSent& m : sent) out.push_back(m.hdr().m_messageId);
        return out;
    }
    static inline cUceTestEngine* s_engine = nullptr;
    static inline cSteppedIts s_its;
    static inline cUceOtsModel s_ots;
    static inline UceASModel s_as;
};
} // namespace

// 2004 dials the code with 2002's number: the code's routing response is
// the service's own and goes no further; the associator translates the
// call again, and the call is set up towards 2002 as a silent-monitoring
// call (the agent's signalling manager answers it with the agent's calls,
// it rings no phone). That answer lists one connected call of 2002: the
// probing leg is released and the listed call is asked to begin the
// conference for this model.
TEST_F(SilmSupBargeInRoadTest, TheCodeWithTheAgentsNumberSetsUpTheAgentsLeg)
{
    sCommonContextId aSide{};
    aSide.contextName[0] = 0xA4;
    aSide.contextType = 90;
    cUceSetup setup;
    setup.m_messageId = UCE_MSGTYPE_SETUP;
    setup.m_sourceContext = aSide;
    setup.m_sourceAliasName.set(my_logical_name);
    setup.m_smType = UCE_SIP_SM;
    setup.m_accountAuth = 1;
    setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, kSupervisor);
    setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_calledParty.m_e164.m_digits, (std::string(kBargeInCode) + kAgent).c_str());
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
    const sCommonContextId call = s_engine->lastContext();

    const std::vector<sSent> sent = sentInStep();
    const sSent* toAgent = find(sent, UCE_MSGTYPE_SETUP);
    ASSERT_NE(toAgent, nullptr) << "no set-up towards the agent; sent: " << testing::PrintToString(types(sent));
    const auto& out = *reinterpret_cast<const cUceSetup*>(toAgent->body.data());
    EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, kAgent);
    EXPECT_STREQ(out.m_callingParty.m_address.m_e164.m_digits, kSupervisor);
    EXPECT_NE(out.m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_CALL_TYPE, 0u);
    EXPECT_EQ(out.m_setupCallType, UCE_SETUP_CALL_TYPE_SILENT_MONITORING);
    EXPECT_EQ(find(sent, UCE_MSGTYPE_RELEASE), nullptr) << "the supervisor's call was refused";

    // The agent's signalling manager lists 2002's call.
    sCommonContextId agentCall{};
    agentCall.contextName[0] = 0xA9;
    agentCall.contextType = 55;
    const uint8_t record[4] = {1};
    ASSERT_EQ(VytCtxPutContextNoReplication(agentCall.contextName, 16, 55, sizeof record, record), 0);
    cUceSetupAck ack;
    ack.m_messageId = UCE_MSGTYPE_SETUPACK;
    ack.m_sourceContext = sCommonContextId{};
    ack.m_sourceContext.contextName[0] = 0xB4;
    ack.m_sourceContext.contextType = 90;
    ack.m_destContext = call;
    ack.m_callSide = 1;
    ack.m_sourceAliasName.set(my_logical_name);
    ack.m_silmSessionInfo.m_numberOfSessions = 1;
    ack.m_silmSessionInfo.m_sessionContext[0] = agentCall;
    ack.m_silmSessionInfo.m_connected[0] = 1;
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &ack, ack.sendLength()));
    const std::vector<sSent> answered = sentInStep();
    const sSent* probeReleased = find(answered, UCE_MSGTYPE_RELEASE);
    ASSERT_NE(probeReleased, nullptr) << testing::PrintToString(types(answered));
    EXPECT_TRUE(probeReleased->hdr().m_destContext.sameName(ack.m_sourceContext)) << "not the probing leg";
    const sSent* request = find(answered, UCE_MSGTYPE_MWC_INFO);
    ASSERT_NE(request, nullptr) << testing::PrintToString(types(answered));
    EXPECT_EQ(request->at<int32_t>(SILM_MWCI_TYPE_AT), UCE_MWCI_SILM_BEGIN_CONF_REQ);
    EXPECT_TRUE(request->hdr().m_destContext.sameName(agentCall)) << "not to the agent's call";

    // 2004 hangs up: the call ends.
    cUceRelease rel;
    rel.m_messageId = UCE_MSGTYPE_RELEASE;
    rel.m_sourceContext = aSide;
    rel.m_destContext = call;
    rel.m_sourceAliasName.set(my_logical_name);
    rel.m_callSide = 0;
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &rel, rel.sendLength()));
    sentInStep();
}

// 2004 dials the code alone: the supervisor is asked for the agent's number
// through the media server, which answers with what was keyed ("2002#");
// the number goes into the call's set-up, the associator translates it and
// the call is set up towards 2002 as for the code with the number.
TEST_F(SilmSupBargeInRoadTest, TheCodeAloneCollectsTheAgentsNumberFromTheMediaServer)
{
    const std::string queue = vyt::logDir() + "/mediasrv-digits.queue";
    std::ofstream(queue, std::ios::trunc) << "2002#\n";
    sCommonContextId aSide{};
    aSide.contextName[0] = 0xA6;
    aSide.contextType = 90;
    cUceSetup setup;
    setup.m_messageId = UCE_MSGTYPE_SETUP;
    setup.m_sourceContext = aSide;
    setup.m_sourceAliasName.set(my_logical_name);
    setup.m_smType = UCE_SIP_SM;
    setup.m_accountAuth = 1;
    setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, kSupervisor);
    setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_calledParty.m_e164.m_digits, kBargeInCode);
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
    const sCommonContextId call = s_engine->lastContext();

    const std::vector<sSent> sent = sentInStep();
    const sSent* toAgent = find(sent, UCE_MSGTYPE_SETUP);
    ASSERT_NE(toAgent, nullptr) << "no set-up towards the agent; sent: " << testing::PrintToString(types(sent));
    const auto& out = *reinterpret_cast<const cUceSetup*>(toAgent->body.data());
    EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, kAgent);
    EXPECT_STREQ(out.m_callingParty.m_address.m_e164.m_digits, kSupervisor);
    EXPECT_EQ(out.m_setupCallType, UCE_SETUP_CALL_TYPE_SILENT_MONITORING);
    EXPECT_EQ(find(sent, UCE_MSGTYPE_RELEASE), nullptr) << "the supervisor's call was refused";
    std::ifstream left(queue);
    std::string rest;
    EXPECT_FALSE(std::getline(left, rest)) << "the keyed number was not taken";

    cUceRelease rel;
    rel.m_messageId = UCE_MSGTYPE_RELEASE;
    rel.m_sourceContext = aSide;
    rel.m_destContext = call;
    rel.m_sourceAliasName.set(my_logical_name);
    rel.m_callSide = 0;
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &rel, rel.sendLength()));
    sentInStep();
}

// A supervisor's media-information request on an answered call of the
// engine's own half calls: the incoming half call hands it to the A side's
// signalling manager (the supervisor's phone, which then offers new media);
// nothing goes to the far side.
TEST_F(SilmSupBargeInRoadTest, TheSupervisorsMediaRequestReachesItsOwnPhone)
{
    subscriber(3, "2006");
    endpoint(6, XLA::XLA_EP_TYPE_SUBSCRIBER, "2006");
    subscriber(4, "2008");
    endpoint(8, XLA::XLA_EP_TYPE_SUBSCRIBER, "2008");
    XLA::XlaContact contact;
    contact.m_bindingId = 6;
    std::strcpy(contact.m_host, "127.0.0.1");
    contact.m_port = 5076;
    ASSERT_EQ(XLA::xlaProvisionContact(6, contact), 0);

    sCommonContextId aSide{};
    aSide.contextName[0] = 0xC4;
    aSide.contextType = 90;
    sCommonContextId bSide{};
    bSide.contextName[0] = 0xC6;
    bSide.contextType = 90;
    cUceSetup setup;
    setup.m_messageId = UCE_MSGTYPE_SETUP;
    setup.m_sourceContext = aSide;
    setup.m_sourceAliasName.set(my_logical_name);
    setup.m_smType = UCE_SIP_SM;
    setup.m_accountAuth = 1;
    setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, "2008");
    setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_calledParty.m_e164.m_digits, "2006");
    // Both parties offer audio.
    auto sdpOf = [](const char* origin) {
        cSdpNegotiator sdp;
        sdp.clear();
        const std::string text = std::string("v=0\r\no=") + origin +
                                 " 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
        sdp.setRawSDP(text.c_str());
        return sdp;
    };
    const cSdpNegotiator offer = sdpOf("a");
    std::memcpy(&setup.m_sdpNegotiator, &offer, offer.getObjectSize());
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
    const sCommonContextId call = s_engine->lastContext();
    const std::vector<sSent> set = sentInStep();
    ASSERT_NE(find(set, UCE_MSGTYPE_SETUP), nullptr) << testing::PrintToString(types(set));

    auto fromSide = [&](auto& msg, int32_t type, int32_t side) {
        msg.m_messageId = type;
        msg.m_sourceContext = side == 0 ? aSide : bSide;
        msg.m_destContext = call;
        msg.m_sourceAliasName.set(my_logical_name);
        msg.m_callSide = side;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &msg, msg.sendLength()));
    };
    cUceSetupConfirm confirm;
    fromSide(confirm, UCE_MSGTYPE_SETUPCONFIRM, 0);
    cUceSetupAck ack;
    fromSide(ack, UCE_MSGTYPE_SETUPACK, 1);
    sentInStep();
    static cUceAnswer answer;
    const cSdpNegotiator answerSdp = sdpOf("b");
    std::memcpy(&answer.m_sdpNegotiator, &answerSdp, answerSdp.getObjectSize());
    fromSide(answer, UCE_MSGTYPE_ANSWER, 1);
    const std::vector<sSent> answered = sentInStep();
    const sSent* toA = find(answered, UCE_MSGTYPE_ANSWER);
    ASSERT_NE(toA, nullptr) << testing::PrintToString(types(answered));
    ASSERT_TRUE(toA->hdr().m_destContext.sameName(aSide));

    for (bool final : {false, true}) {
        SCOPED_TRACE(final ? "final" : "plain");
        s_its.step = [final](UceDistributor* d) { SilmCoRaiseMediaInfoRequest(d, final); };
        cUceFacility facility;
        fromSide(facility, UCE_MSGTYPE_FACILITY, 0);
        s_its.step = nullptr;
        const std::vector<sSent> sent = sentInStep();
        int toPhone = 0;
        int toFarSide = 0;
        for (const sSent& m : sent) {
            if (m.hdr().m_messageId != UCE_MSGTYPE_MWC_INFO) continue;
            EXPECT_EQ(m.at<int32_t>(SILM_MWCI_TYPE_AT), UCE_MWCI_MEDIA_INFO_REQ);
            if (m.hdr().m_destContext.sameName(aSide)) ++toPhone;
            if (m.hdr().m_destContext.sameName(bSide)) ++toFarSide;
        }
        EXPECT_EQ(toPhone, 1) << testing::PrintToString(types(sent));
        EXPECT_EQ(toFarSide, 0);
    }

    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, 0);
    sentInStep();
}
