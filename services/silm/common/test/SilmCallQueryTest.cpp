// The queries of the call's security, media-server circuits, digits and
// conference add requests; the side, device and contact look-ups; the
// supervisor's numbers; the original SDP kept by the API leg context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "DalDb.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SilmCallData.h"
#include "SilmFakeReader.h"
#include "SilmQueries.h"
#include "SilmSupervisorContext.h"
#include "SilmSvcValidator.h"
#include "SilmTestCall.h"
#include "SilmTraceFile.h"
#include "SvcSccAddRequests.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCtx.h"
#include "VytTestDirs.h"
#include "XlaTranslate.h"
#include "XlaCallTypes.h"
#include "XlaData.h"
#include "XlaSeed.h"

using namespace silmService;

namespace
{
cSdpNegotiator sdpWith(unsigned attributes, unsigned port)
{
    cSdpNegotiator sdp;
    sdp.setSdpAttributes(attributes);
    sdp.setMediaPort(port);
    return sdp;
}

cMsgSubDn number(const char* text)
{
    cMsgSubDn n;
    n.setDn(text);
    return n;
}

sAssociatedDevice ondDevice(const char* number, int32_t endpointId)
{
    sAssociatedDevice device;
    device.init();
    device.m_type = 1;
    device.m_number.m_numInfo.m_number.setDn(number);
    device.m_number.m_endpointId = endpointId;
    return device;
}

sUceDisplayInfo displayOf(const char* number)
{
    sUceDisplayInfo d;
    d.init();
    d.m_number.m_numInfo.m_number.setDn(number);
    return d;
}
}  // namespace

class SilmCallQueryTest : public SilmReaderCallTest
{
protected:
    // A SETUP the call context owns (it frees the buffer when it ends).
    cUceSetup& bufferedSetup()
    {
        auto* setup = new (std::calloc(1, sizeof(cUceSetup))) cUceSetup();
        setup->m_messageId = UCE_MSGTYPE_SETUP;
        EXPECT_EQ(m_own.setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(setup)), 0);
        return *setup;
    }
};

TEST_F(SilmCallQueryTest, SecureSdpOfTheCallContextAndTheMediaServer)
{
    {
        // Without a media-server context the answer is traced as any other.
        cSilmTraceFile trace("silm_secure_sdp_test");
        EXPECT_FALSE(SilmIsSecureSdp(0, true));
        EXPECT_NE(trace.since().find("SDP in MS context for A side is NOT SECURE"), std::string::npos) << trace.since();
    }
    sLocalContextInfo::sGatewayInfo gw{};
    gw.sdp = sdpWith(SDP_ATTR_SECURE_CALL, 4000);
    ASSERT_EQ(m_own.setLegGwInfo(1, gw), 0);
    EXPECT_TRUE(SilmIsSecureSdp(1, false));
    EXPECT_FALSE(SilmIsSecureSdp(0, false));
    ms().setInConference(true);
    ms().setLegSdp(0, sdpWith(SDP_ATTR_SECURE_CALL, 4002));
    ms().setLegSdp(1, sdpWith(0, 4004));
    EXPECT_TRUE(SilmIsSecureSdp(0, true));
    EXPECT_FALSE(SilmIsSecureSdp(1, true));  // the call context's leg B is secure, the offer to it is not
}

// The tag of a side is the tag of its selected number's agent service; a
// merged side (its leg belongs to another engine) is never tagged; any side
// other than 0 is the B side.
TEST_F(SilmCallQueryTest, TagOfEachSideOfTheCall)
{
    m_reader.agents["2011"] = {1, true, true, false, false, 0, false, false};
    m_reader.agents["2012"] = {1, false, true, false, false, 0, false, false};
    const struct
    {
        const char* what;
        const char* aNumber;
        const char* bNumber;
        const char* aAlias;
        bool a, b, current;
    } cases[] = {
        {"tagged B side", "2012", "2011", "sm1", false, true, true},
        {"tagged A side", "2011", "2012", "sm1", true, false, true},
        {"tagged A side of another engine", "2011", "2012", "uce12", false, false, false},
        {"neither tagged", "2012", "2012", "sm1", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(m_own.setSelectedDn(c.aNumber, 0), 0);
        ASSERT_EQ(m_own.setSelectedDn(c.bNumber, 1), 0);
        ASSERT_EQ(m_own.setLegSignalingManagerAlias(0, c.aAlias), 1);
        ASSERT_EQ(m_own.setLegSignalingManagerAlias(1, "sm2"), 1);
        EXPECT_EQ(SilmIsASideTagged(), c.a);
        EXPECT_EQ(SilmIsBSideTagged(), c.b);
        EXPECT_EQ(SilmIsSideTagged(0), c.a);
        EXPECT_EQ(SilmIsSideTagged(1), c.b);
        EXPECT_EQ(SilmIsSideTagged(2), c.b);
        EXPECT_EQ(SilmIsCurrentContextTagged(), c.current);
    }
}

TEST_F(SilmCallQueryTest, SecureRtpMarkOfTheSetupAndTheMediaInformation)
{
    EXPECT_FALSE(SilmIsSecureRtpCallinUceSetup());  // no SETUP
    cUceSetup& setup = bufferedSetup();
    EXPECT_FALSE(SilmIsSecureRtpCallinUceSetup());
    setup.m_existingMsgParametersExt = UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;  // the word before does not count
    EXPECT_FALSE(SilmIsSecureRtpCallinUceSetup());
    setup.m_existingMsgParametersExt2 = UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
    EXPECT_TRUE(SilmIsSecureRtpCallinUceSetup());

    cUceBaseMsg* savedMsg = UceCurrentMsg;
    const uint32_t savedLen = UceCurrentMsglen;
    cUceMediaInfo info{};
    info.m_messageId = UCE_MSGTYPE_MEDIAINFO;
    info.m_existingMsgParametersExt2 = UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&info);
    UceCurrentMsglen = sizeof info;
    EXPECT_TRUE(SilmIsSecureRtpCallinMediaInfo());
    UceCurrentMsglen = 80;  // too short to hold the word
    EXPECT_FALSE(SilmIsSecureRtpCallinMediaInfo());
    UceCurrentMsglen = sizeof info;
    info.m_messageId = UCE_MSGTYPE_SETUP;
    EXPECT_FALSE(SilmIsSecureRtpCallinMediaInfo());
    UceCurrentMsg = nullptr;
    EXPECT_FALSE(SilmIsSecureRtpCallinMediaInfo());
    UceCurrentMsg = savedMsg;
    UceCurrentMsglen = savedLen;
}

TEST_F(SilmCallQueryTest, SupervisorSecureConnection)
{
    EXPECT_FALSE(SilmIsSupervisorSecureConnection());  // no supervisor context
    m_own.setSelectedDn("2004", 0);
    const struct
    {
        const char* what;
        bool supervisorKnown;  // a supervisor record exists ...
        bool secureConnection; // ... and says the supervisor does not affect security
        int32_t agentContact;
        bool agentSecure, pdu, sdp;
        bool expected;
    } cases[] = {
        {"own: both secure", true, true, 5, false, true, true, true},
        {"own: signalling only", true, true, 5, true, true, false, false},
        {"affects, agent known: the agent decides", true, false, 5, true, false, false, true},
        {"affects, agent known and insecure", true, false, 5, false, true, true, false},
        {"affects, no agent contact: own", true, false, 0, true, true, true, true},
        {"unreadable record affects: the agent decides", false, false, 5, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_reader.supervisors.clear();
        if (c.supervisorKnown) m_reader.supervisors["2004"] = {1, true, true, false, true, 0, c.secureConnection};
        SilmODSupervisorContext od(true);
        od.sup().m_agentInfo.m_contactId = c.agentContact;
        od.sup().m_agentInfo.m_callSecure = c.agentSecure;
        od.sup().m_supervisorHasSecurePdu = c.pdu;
        od.sup().m_supervisorHasSecureSdp = c.sdp;
        EXPECT_EQ(SilmIsSupervisorSecureConnection(), c.expected);
        od.invalidate();
    }
}

TEST_F(SilmCallQueryTest, CircuitKinds)
{
    EXPECT_FALSE(SilmIsSurveillanceCircuitActive());  // no media-server context
    const struct
    {
        int32_t type;
        bool active;
        bool ann, conf, surveillance;
    } cases[] = {
        {cSvcMsContext::kCircuitAnnouncement, true, true, false, false},
        {cSvcMsContext::kCircuitConference, true, false, true, false},
        {cSvcMsContext::kCircuitConference, false, false, false, false},
        {cSvcMsContext::kCircuitSurveillance, false, false, false, true},
        {cSvcMsContext::kCircuitNone, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.active);
        ms().m_circuitType = c.type;
        m_own.setMediaServerActive(c.active);
        EXPECT_EQ(SilmIsAnnCircuitActive(), c.ann);
        EXPECT_EQ(SilmIsConfCircuitActive(), c.conf);
        EXPECT_EQ(SilmIsSurveillanceCircuitActive(), c.surveillance);
    }
}

// The CSTA service's record of a side tells whether its conference request
// waits for the conference service's answer.
TEST_F(SilmCallQueryTest, ConferenceRequestsOnTheirWayPerSide)
{
    EXPECT_FALSE(SilmIsSccAddReqInProgress(0));  // no CSTA record
    std::vector<uint8_t> record(SVC_CSTA_PC_DATA_SIZE);
    const auto setFlags = [&](int side, uint64_t flags) {
        std::memcpy(record.data() + side * 9904 + 8152, &flags, sizeof flags);
        m_svc->setCstaPcData(record.data());
    };
    setFlags(1, svcUtility::kCstaConferenceRequested | 1);
    EXPECT_FALSE(SilmIsSccAddReqInProgress(0));
    EXPECT_TRUE(SilmIsSccAddReqInProgress(1));
    EXPECT_FALSE(SilmIsSccAddReqInProgress(2));  // no such side
    setFlags(1, ~svcUtility::kCstaConferenceRequested);
    EXPECT_FALSE(SilmIsSccAddReqInProgress(1));
    setFlags(0, svcUtility::kCstaConferenceRequested);
    EXPECT_TRUE(SilmIsSccAddReqInProgress(0));
}

TEST_F(SilmCallQueryTest, SupervisorLimitOfTheBusinessGroup)
{
    sBgPcData bg;
    bg.m_callingBgId = 7;
    m_svc->setBgPcData(bg);
    m_reader.maxSupervisors = 2;
    EXPECT_TRUE(SilmMaxSupervisorsReached(2));
    m_reader.maxSupervisors = 3;
    EXPECT_FALSE(SilmMaxSupervisorsReached(2));
    m_reader.maxSupervisors = cSilmFakeReader::kUnreadable;
    EXPECT_TRUE(SilmMaxSupervisorsReached(0));
    bg.m_callingBgId = 0;
    m_svc->setBgPcData(bg);
    m_reader.maxSupervisors = 3;
    EXPECT_TRUE(SilmMaxSupervisorsReached(0));
}

TEST_F(SilmCallQueryTest, CallSideByNumberSelectedFirstThenDeviceThenDisplay)
{
    m_own.setSelectedDn("2001", 0);
    m_own.setSelectedDn("2002", 1);
    m_own.setAssociatedDevice(ondDevice("2002", -1), 0);
    m_own.setAssociatedDevice(ondDevice("3003", -1), 1);
    m_own.setInternalDisplay(displayOf("4004"), 0);
    m_own.setInternalDisplay(displayOf("4005"), 1);
    const struct
    {
        const char* number;
        bool found;
        int side;
    } cases[] = {
        {"2001", true, 0},
        {"2002", true, 1},   // B's selected number before A's one-number device
        {"3003", false, 1},  // a one-number device names its side and answers false
        {"4004", true, 0},
        {"4005", true, 1},
        {"5005", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        int side = -1;
        EXPECT_EQ(SilmGetCallSideByDn(number(c.number), side), c.found);
        EXPECT_EQ(side, c.side);
    }
}

// The one-number check of the admission validator: the agent's number must
// name a side of the call, and that side's associated device must not be the
// desk device of a one-number service.
TEST_F(SilmCallQueryTest, OneNumberCheckWantsTheAgentsSideWithoutADeskDevice)
{
    m_own.setSelectedDn("2001", 0);
    m_own.setSelectedDn("2002", 1);
    sAssociatedDevice numbered = ondDevice("6006", -1);
    numbered.m_type = 2;
    m_own.setAssociatedDevice(numbered, 0);
    m_own.setAssociatedDevice(ondDevice("3003", -1), 1);
    const struct
    {
        const char* agent;
        eSilmValidationResult want;
    } cases[] = {
        {"2001", SILM_VALID},           // a numbered device is no desk device
        {"2002", SILM_TARGET_OND},      // B's device is a one-number desk device
        {"5005", SILM_TARGET_INVALID},  // no side of the call
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agent);
        SilmSvcValidator v;
        v.setagentDn(c.agent);
        EXPECT_EQ(v.isOnsCall(), c.want);
    }
    m_own.clearAssociatedDevice(0);
    SilmSvcValidator v;
    v.setagentDn("2001");
    EXPECT_EQ(v.isOnsCall(), SILM_VALID);
}

// After a fail-over the circuit comes from the gateway slots of the call's
// record, leg by leg, and only while the call's media server is active.
TEST_F(SilmCallQueryTest, FailoverCircuitFromTheLegsGatewayKeptInTheRecord)
{
    sSilmMediaServerInfo info{};
    info.m_hasCircuit = 1;
    EXPECT_FALSE(SilmGetMediaServerConferenceCircuitInfoInFailover(info, 0)) << "media server not active";
    EXPECT_EQ(info.m_hasCircuit, 0) << "cleared";
    m_own.setMediaServerActive(true);
    EXPECT_FALSE(SilmGetMediaServerConferenceCircuitInfoInFailover(info, 0)) << "nothing kept";
    ASSERT_EQ(m_own.setLegMsGateway(0, 2, "conf-a"), 0);
    ASSERT_EQ(m_own.setLegMsGateway(1, 5, "a-circuit-of-17-chars"), 0);
    EXPECT_EQ(m_own.setLegMsGateway(3, 1, "none"), 1);
    ASSERT_TRUE(SilmGetMediaServerConferenceCircuitInfoInFailover(info, 0));
    EXPECT_EQ(info.m_hasCircuit, 1);
    EXPECT_EQ(info.m_gwIndex, 2);
    EXPECT_STREQ(info.m_circuit.m_circuitId, "conf-a");
    ASSERT_TRUE(SilmGetMediaServerConferenceCircuitInfoInFailover(info, 1));
    EXPECT_EQ(info.m_gwIndex, 5);
    EXPECT_STREQ(info.m_circuit.m_circuitId, "a-circuit-of-17");  // 15 characters kept
    EXPECT_FALSE(SilmGetMediaServerConferenceCircuitInfoInFailover(info, 2));
    EXPECT_FALSE(SilmGetMediaServerConferenceCircuitInfoInFailover(info, -1));
    m_own.setMediaServerActive(false);
    EXPECT_FALSE(SilmGetMediaServerConferenceCircuitInfoInFailover(info, 0));
    m_own.setMediaServerActive(true);
    m_own.clearLegMsGateways();
    EXPECT_FALSE(SilmGetMediaServerConferenceCircuitInfoInFailover(info, 0));
    m_own.setMediaServerActive(false);
}

TEST_F(SilmCallQueryTest, SupervisorNumberAndBargeInTarget)
{
    EXPECT_EQ(SilmSupervisorCtxGetSupervisorDn(), "");
    EXPECT_EQ(SilmSupervisorCtxGetBargeInTargetDn(nullptr), "");
    cUceSetup& setup = bufferedSetup();
    setup.m_callingParty.m_address.setE164Address("6001");
    setup.m_calledParty.setE164Address("6002");
    EXPECT_EQ(SilmSupervisorCtxGetSupervisorDn(), "6001");
    EXPECT_EQ(SilmSupervisorCtxGetBargeInTargetDn(nullptr), "6002");
    m_own.setInternalDisplay(displayOf("4004"), 0);
    m_own.setInternalDisplay(displayOf("4005"), 1);
    EXPECT_EQ(SilmSupervisorCtxGetSupervisorDn(), "4004");
    EXPECT_EQ(SilmSupervisorCtxGetBargeInTargetDn(nullptr), "4005");
    m_own.setSelectedDn("2001", 0);
    m_own.setSelectedDn("2002", 1);
    EXPECT_EQ(SilmSupervisorCtxGetSupervisorDn(), "2001");
    EXPECT_EQ(SilmSupervisorCtxGetBargeInTargetDn(nullptr), "2002");
    {
        SilmBISupervisorContext bi(true);
        bi.sup().m_agentTargetDn.m_subDn[0].setDn("7007");
        EXPECT_EQ(SilmSupervisorCtxGetBargeInTargetDn(nullptr), "7007");
        bi.invalidate();
    }
    // A routing response names the translated number; any other event none.
    auto* ev = new UceCallEvent(EvUCERoutingResponse, 1);
    XLA::XlaTransReplyMsg reply;
    std::strcpy(reply.m_callInfo.m_destDn, "8008");
    std::memcpy(ev->get_data(), &reply, sizeof reply);
    EXPECT_EQ(SilmSupervisorCtxGetBargeInTargetDn(ev), "8008");
    delete ev;
    ev = new UceCallEvent(EvUCESetupAck, 1);
    std::memcpy(ev->get_data(), &reply, sizeof reply);
    EXPECT_EQ(SilmSupervisorCtxGetBargeInTargetDn(ev), "");
    delete ev;
}

TEST_F(SilmCallQueryTest, MediaServerCircuitAndLegs)
{
    sSilmMediaServerInfo info;
    sConnectionId id{};
    int32_t mode = -1;
    EXPECT_FALSE(SilmGetMediaServerConferenceCircuitInfo(info));
    EXPECT_FALSE(SilmGetLegConnectionId(0, id));
    EXPECT_FALSE(SilmGetLegCnfPortMode(0, &mode));
    ms().setGwCircuit(4, "circuit-0123456789");
    EXPECT_FALSE(SilmGetMediaServerConferenceCircuitInfo(info));  // not in a conference
    EXPECT_EQ(info.m_hasCircuit, 0);
    ms().setInConference(true);
    ASSERT_TRUE(SilmGetMediaServerConferenceCircuitInfo(info));
    EXPECT_EQ(info.m_hasCircuit, 1);
    EXPECT_EQ(info.m_gwIndex, 4);
    EXPECT_EQ(std::string(info.m_circuit.m_circuitId), "circuit-0123456");  // 15 characters kept
    ms().setLegConnectionId(1, "conn-b");
    ms().setLegPortMode(1, 3);
    ASSERT_TRUE(SilmGetLegConnectionId(1, id));
    EXPECT_STREQ(id.m_id, "conn-b");
    ASSERT_TRUE(SilmGetLegCnfPortMode(1, &mode));
    EXPECT_EQ(mode, 3);
    EXPECT_FALSE(SilmGetLegConnectionId(5, id));
}

TEST_F(SilmCallQueryTest, OriginalSdpOfTheApiLegIsKeptAndRestored)
{
    ASSERT_EQ(m_own.setSdpNegotiator(sdpWith(0, 5000), 0), 1);
    {
        SilmApiABSvcContext leg(true);
        leg.storeOrigSdp(0);
        EXPECT_TRUE(leg.isOrigSdpStored());
        leg.invalidate();
    }
    // The first original stays when the side's SDP changed and is stored again.
    ASSERT_EQ(m_own.setSdpNegotiator(sdpWith(0, 6000), 0), 1);
    {
        SilmApiABSvcContext leg(true);
        leg.storeOrigSdp(0);
        leg.storeOrigSdp(7);  // no such side: nothing
        EXPECT_EQ(m_own.getSdpNegotiatorPtr(0)->getMediaPort(), 6000);
        leg.restoreOrigSdp(0);
        EXPECT_EQ(m_own.getSdpNegotiatorPtr(0)->getMediaPort(), 5000);
        leg.invalidate();
    }
    sCmnPcData cmn;
    m_svc->getCmnPcData(cmn);
    EXPECT_EQ(cmn.m_origSdpSaved[0], 1);
    EXPECT_EQ(cmn.m_origSdpSaved[1], 0);
    EXPECT_EQ(cmn.m_origSdp[0].getMediaPort(), 5000);
    // Nothing saved for side B: restoring leaves it as it is.
    ASSERT_EQ(m_own.setSdpNegotiator(sdpWith(0, 7000), 1), 1);
    {
        SilmApiABSvcContext leg(true);
        leg.restoreOrigSdp(1);
        EXPECT_FALSE(leg.isOrigSdpStored());
        leg.invalidate();
    }
    EXPECT_EQ(m_own.getSdpNegotiatorPtr(1)->getMediaPort(), 7000);
}

// The translation data of the test's own: an endpoint with two contacts,
// and a number code that translates to it.
class SilmTranslationTest : public SilmCallQueryTest
{
protected:
    void SetUp() override
    {
        SilmCallQueryTest::SetUp();
        const std::string dir = vyttest::makeTempDirForProcess("silm_xla");
        XLA::xlaSetDbPath(dir + "/translation.db");
        DAL::dalSetDbPath(dir + "/node.db");
        const std::string seed = dir + "/seed.txt";
        std::ofstream(seed) << "endpoint 100 8\nalias 2010 100\nendpoint 101 8\nalias 2011 101\n"
                               "contact 7 100 10.0.0.5 5060\ncontact 8 100 10.0.0.6 5062\n"
                               "code 0 20 endpoint 100 4 4\n";
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(seed, error), 0) << error;
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath("");
        SilmCallQueryTest::TearDown();
    }
    static cMsgHostAddressPort at(const char* host, uint16_t port)
    {
        cMsgHostAddressPort a;
        a.init();
        a.m_host.setHostAddress(host);
        a.setPort(port);
        return a;
    }
};

TEST_F(SilmTranslationTest, ContactOfTheSubaddress)
{
    const struct
    {
        const char* number;
        const char* host;
        uint16_t port;
        bool ok;
        int32_t endpoint, contact;
    } cases[] = {
        {"2010", "10.0.0.6", 5062, true, 100, 8},
        {"2010", "10.0.0.5", 5060, true, 100, 7},
        {"2010", "10.0.0.5", 5062, true, 100, -1},  // host and port must both match
        {"2011", "10.0.0.5", 5060, false, 101, 0},  // an endpoint without contacts
        {"2099", "10.0.0.5", 5060, false, 0, 0},    // no such endpoint
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.host);
        sSilmContactInfo contact{};
        EXPECT_EQ(SilmGetDeviceContactInfo(c.number, at(c.host, c.port), contact), c.ok);
        EXPECT_EQ(contact.m_endpointId, c.endpoint);
        EXPECT_EQ(contact.m_contactId, c.contact);
    }
}

TEST_F(SilmTranslationTest, DeviceOfASide)
{
    m_own.setSelectedDn("2010", 0);
    m_own.setPartySubaddress(at("10.0.0.6", 5062), 0);
    sSilmDeviceInfo info;
    ASSERT_TRUE(SilmGetDeviceInfoByCallside(0, info));
    EXPECT_EQ(info.m_contact.m_endpointId, 100);
    EXPECT_EQ(info.m_contact.m_contactId, 8);
    // An internal one-number device is looked up by its own number.
    m_own.setSelectedDn("5555", 1);
    m_own.setAssociatedDevice(ondDevice("2010", -1), 1);
    m_own.setPartySubaddress(at("10.0.0.5", 5060), 1);
    ASSERT_TRUE(SilmGetDeviceInfoByCallside(1, info));
    EXPECT_EQ(info.m_contact.m_contactId, 7);
    // An external one takes the default ids without a look-up.
    m_own.setAssociatedDevice(ondDevice("9999", 42), 1);
    ASSERT_TRUE(SilmGetDeviceInfoByCallside(1, info));
    EXPECT_EQ(info.m_contact.m_endpointId, -1);
    EXPECT_EQ(info.m_contact.m_contactId, -1);
}

TEST_F(SilmTranslationTest, CollectedDigitsMustTranslate)
{
    EXPECT_FALSE(SilmIsCollectedDigitsValid(""));
    EXPECT_FALSE(SilmIsCollectedDigitsValid(nullptr));
    EXPECT_TRUE(SilmIsCollectedDigitsValid("2010"));
    EXPECT_FALSE(SilmIsCollectedDigitsValid("9999"));
}

TEST_F(SilmCallQueryTest, EngineAliasOfAnotherCall)
{
    sCommonContextId other{};
    other.contextName[0] = 0xC0;
    other.contextType = UCE_CTX_TYPE;
    char alias[16] = "unchanged";
    EXPECT_FALSE(SilmGetTargetContextUceAlias(other, alias));  // no such call
    EXPECT_STREQ(alias, "unchanged");
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    std::memset(record.data() + 3992, 'x', 16);  // an alias without end keeps 15 characters
    std::memcpy(record.data() + 3992, "uce2", 4);
    ASSERT_EQ(VytCtxPutContextNoReplication(other.contextName, 16, UCE_CTX_TYPE, static_cast<int>(record.size()),
                                            record.data()),
              0);
    ASSERT_TRUE(SilmGetTargetContextUceAlias(other, alias));
    EXPECT_STREQ(alias, "uce2xxxxxxxxxxx");
    ASSERT_EQ(VytCtxPutContextNoReplication(other.contextName, 16, UCE_CTX_TYPE, 100, record.data()), 0);
    EXPECT_FALSE(SilmGetTargetContextUceAlias(other, alias));  // a record too short to hold it
    EXPECT_EQ(VytCtxDeleteContext(other.contextName, 16, UCE_CTX_TYPE), 0);
}

// The admission checks that read the call's set-up take the call context's
// buffered outgoing SETUP, fields as the engine's message names them: the
// sender's signalling manager, the intercom indicator, the transfer
// information with its kind, the local-recording bit and the called party's
// address kind. Without a buffered SETUP each of them answers 3.
TEST_F(SilmCallQueryTest, SetUpChecksReadTheBufferedOutgoingSetUp)
{
    using tCheck = SilmSvcValidator::tCheck;
    const tCheck setupChecks[] = {&SilmSvcValidator::isClccSetup,    &SilmSvcValidator::isBridgeSetup,
                                  &SilmSvcValidator::isIntercomCall, &SilmSvcValidator::isBlindTransferCall,
                                  &SilmSvcValidator::isPhoneRecordingCall, &SilmSvcValidator::isMonitoredSIPURI};
    for (tCheck check : setupChecks) {
        SilmSvcValidator v;
        EXPECT_EQ((v.*check)(), SILM_NO_SETUP);
    }
    const struct
    {
        const char* what;
        void (*shape)(cUceSetup&);
        tCheck check;
        eSilmValidationResult want;
    } cases[] = {
        {"from the CLCC", [](cUceSetup& s) { s.m_smType = UCE_CLCC_SM; }, &SilmSvcValidator::isClccSetup,
         SILM_CLCC_SETUP},
        {"from the conference bridge", [](cUceSetup& s) { s.m_smType = UCE_CONF_BRIDGE_SM; },
         &SilmSvcValidator::isBridgeSetup, SILM_BRIDGE_SETUP},
        {"bridge is no CLCC", [](cUceSetup& s) { s.m_smType = UCE_CONF_BRIDGE_SM; }, &SilmSvcValidator::isClccSetup,
         SILM_VALID},
        {"intercom", [](cUceSetup& s) { setParam(s, UCE_MSGPARAM_EXT3_INTERCOM); }, &SilmSvcValidator::isIntercomCall,
         SILM_INTERCOM_CALL},
        {"blind transfer",
         [](cUceSetup& s) {
             setParam(s, UCE_MSGPARAM_EXT1_BT_IND);
             s.m_bt.m_ctSecondCallType = 2;
         },
         &SilmSvcValidator::isBlindTransferCall, SILM_BLIND_TRANSFER_SETUP},
        {"transfer of another kind",
         [](cUceSetup& s) {
             setParam(s, UCE_MSGPARAM_EXT1_BT_IND);
             s.m_bt.m_ctSecondCallType = 3;
         },
         &SilmSvcValidator::isBlindTransferCall, SILM_VALID},
        {"transfer kind without transfer information", [](cUceSetup& s) { s.m_bt.m_ctSecondCallType = 2; },
         &SilmSvcValidator::isBlindTransferCall, SILM_VALID},
        {"local recording",
         [](cUceSetup& s) {
             setParam(s, UCE_MSGPARAM_EXT2_BITWISEDATA);
             s.m_bitwiseData[1] |= 0x40;
         },
         &SilmSvcValidator::isPhoneRecordingCall, SILM_PHONE_RECORDING},
        {"target by SIP URI", [](cUceSetup& s) { s.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_SIPURL; },
         &SilmSvcValidator::isMonitoredSIPURI, SILM_TARGET_SIPURI},
        {"target by number", [](cUceSetup& s) { s.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164; },
         &SilmSvcValidator::isMonitoredSIPURI, SILM_VALID},
    };
    cUceSetup& setup = bufferedSetup();
    for (tCheck check : setupChecks) {
        SilmSvcValidator v;
        EXPECT_EQ((v.*check)(), SILM_VALID) << "a plain SETUP";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* shaped = new (std::calloc(1, sizeof(cUceSetup))) cUceSetup();
        std::memcpy(static_cast<void*>(shaped), &setup, sizeof setup);
        c.shape(*shaped);
        SilmSvcValidator v(d(), shaped);
        EXPECT_EQ((v.*c.check)(), c.want);
        std::free(shaped);
    }
}

// A transfer or recall is read from the buffered outgoing SETUP and the
// call's transfer mark, the first that applies naming itself; without a
// SETUP the shared fetch reports its failure before the query does.
TEST_F(SilmCallQueryTest, TransferOrRecallFromTheBufferedSetupAndTheTransferMark)
{
    {
        cSilmTraceFile trace("silm_xfer_no_setup_test");
        EXPECT_FALSE(SilmIsCallTransferOrRecall());
        const std::string lines = trace.since();
        const size_t fetch = lines.find("SilmGetBufferedSetupMsg failed");
        ASSERT_NE(fetch, std::string::npos) << lines;
        EXPECT_NE(lines.find("FAILED retrieving the buffered Setup.", fetch), std::string::npos) << lines;
    }
    cUceSetup& setup = bufferedSetup();
    const struct
    {
        const char* what;
        bool transferInfo;
        int32_t kind;
        bool transferMark;
        bool want;
        const char* line;
    } cases[] = {
        {"blind transfer", true, 2, true, true, "SilmIsCallTransferOrRecall: Blind Transfer Setup"},
        {"transfer mark", false, 2, true, true, "SilmIsCallTransferOrRecall:UCE_XFR_OCCURRED is set"},
        {"recall", true, 3, false, true, "SilmIsCallTransferOrRecall:Call Transfer Intercept or Recall."},
        {"intercept", false, 4, false, true, "SilmIsCallTransferOrRecall:Call Transfer Intercept or Recall."},
        {"plain call", false, 0, false, false, nullptr},
        {"kind 2 without transfer information", false, 2, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearParam(setup, UCE_MSGPARAM_EXT1_BT_IND);
        if (c.transferInfo) setParam(setup, UCE_MSGPARAM_EXT1_BT_IND);
        setup.m_bt.m_ctSecondCallType = c.kind;
        if (c.transferMark)
            m_own.setStatusIndication2(0x8);
        else
            m_own.clearStatusIndication2(0x8);
        cSilmTraceFile trace("silm_xfer_test");
        EXPECT_EQ(SilmIsCallTransferOrRecall(), c.want);
        if (c.line != nullptr) EXPECT_NE(trace.since().find(c.line), std::string::npos) << trace.since();
    }
}

// A call is stable for monitoring with its associator active and no busy
// media-server circuit; without an agent context nothing more is asked.
TEST_F(SilmCallQueryTest, StableCallNeedsAnActiveAssociatorAndAQuietMediaServer)
{
    m_own.setASstate(3);
    {
        cSilmTraceFile trace("silm_stable_as_test");
        EXPECT_FALSE(SilmIsCallStateStable());
        EXPECT_NE(trace.since().find(":AS state(3).Rejecting..."), std::string::npos) << trace.since();
    }
    m_own.setASstate(5);
    EXPECT_TRUE(SilmIsCallStateStable()) << "no media-server context, no agent context";
    for (int32_t busy : {8, 9, 13}) {
        ms().m_state = busy;
        cSilmTraceFile trace("silm_stable_ms_test");
        EXPECT_FALSE(SilmIsCallStateStable()) << busy;
        EXPECT_NE(trace.since().find("SilmIsCallStateStable:MS state(" + std::to_string(busy) + "). Rejecting..."),
                  std::string::npos)
            << trace.since();
    }
    ms().m_state = 2;
    EXPECT_TRUE(SilmIsCallStateStable());
}

// A release counts for a side when it comes from that side's own leg; no
// release, or a side the call context has no leg for, counts as valid.
TEST_F(SilmCallQueryTest, ReleaseOfASideComesFromItsOwnLeg)
{
    auto* release = new (std::calloc(1, sizeof(cUceRelease))) cUceRelease();
    sCommonContextId leg{};
    leg.contextName[0] = 0x61;
    leg.contextType = 55;
    release->m_sourceContext = leg;
    EXPECT_TRUE(SilmIsValidReleaseMsg(release, 2)) << "no leg context for that side";
    ASSERT_EQ(m_own.setLegContextID(1, leg), 0);
    EXPECT_TRUE(SilmIsValidReleaseMsg(nullptr, 1));
    EXPECT_TRUE(SilmIsValidReleaseMsg(release, 1));
    release->m_sourceContext.contextName[0] = 0x62;
    EXPECT_FALSE(SilmIsValidReleaseMsg(release, 1)) << "another context's release";
    std::free(release);
}

// The initiation checks of the agent's legs: the A leg refuses a blind
// transfer's SETUP, the B leg looks for an intercom call alone; once fetched
// the buffered SETUP is kept for the later checks.
TEST_F(SilmCallQueryTest, LegInitiationChecksOfEachSide)
{
    cUceSetup& setup = bufferedSetup();
    setParam(setup, UCE_MSGPARAM_EXT1_BT_IND);
    setup.m_bt.m_ctSecondCallType = 2;
    EXPECT_EQ(SilmSvcValidator::CreateAgentChildInitiationValidator(d(), nullptr, 0)->Validate(),
              SILM_BLIND_TRANSFER_SETUP);
    EXPECT_EQ(SilmSvcValidator::CreateAgentChildInitiationValidator(d(), nullptr, 1)->Validate(), SILM_VALID);
    setParam(setup, UCE_MSGPARAM_EXT3_INTERCOM);
    auto aLeg = SilmSvcValidator::CreateAgentChildInitiationValidator(d(), nullptr, 0);
    EXPECT_EQ(aLeg->Validate(), SILM_INTERCOM_CALL);
    EXPECT_EQ(aLeg->convertValidationResultToSilmRespCode(), 8);
    // The CLCC's SETUP keeps the agent service from starting on the call.
    clearParam(setup, UCE_MSGPARAM_EXT3_INTERCOM);
    setup.m_smType = UCE_CLCC_SM;
    m_reader.agents["2002"] = {1, false, true, true, true, 15, false, true};
    auto start = SilmSvcValidator::CreateAgentInitiationValidator(d(), nullptr, "2002");
    EXPECT_EQ(start->Validate(), SILM_CLCC_SETUP);
    setup.m_smType = UCE_SIP_SM;
    EXPECT_EQ(start->Validate(), SILM_VALID);
}

// The call-state checks: the intrusion indications of the call context, its
// translation's emergency mark and the emergency services, the EXO service
// and the supervisor services on the call.
TEST_F(SilmCallQueryTest, CallStateChecksOfTheCallContext)
{
    SilmSvcValidator v(d(), nullptr);
    for (auto check : {&SilmSvcValidator::isEmIntrusion, &SilmSvcValidator::isExecIntrusion,
                       &SilmSvcValidator::isEmergencyCall, &SilmSvcValidator::isExoCall,
                       &SilmSvcValidator::isSilmSupervisorCall})
        EXPECT_EQ((v.*check)(), SILM_VALID);
    m_own.setStatusIndication(0x20000000);
    EXPECT_EQ(v.isEmIntrusion(), SILM_EMERGENCY_INTRUSION);
    EXPECT_EQ(v.isExecIntrusion(), SILM_VALID);
    m_own.setStatusIndication(0x40000000);
    EXPECT_EQ(v.isExecIntrusion(), SILM_EXECUTIVE_INTRUSION);
    XLA::XlaCallInfo info;
    info.m_callType = XLA::XLA_CALL_TYPE_EMERGENCY;
    m_own.setCallInfo(info);
    EXPECT_EQ(v.isEmergencyCall(), SILM_EMERGENCY_CALL);
    info.m_callType = 0;
    m_own.setCallInfo(info);
    EXPECT_EQ(v.isEmergencyCall(), SILM_VALID);
    // A service running on the call: EXO (199), the emergency services (139,
    // 219), each supervisor service (225, 222, 226); a started service that
    // is not active yet counts for nothing.
    const struct
    {
        int32_t service;
        SilmSvcValidator::tCheck check;
        eSilmValidationResult want;
    } services[] = {
        {199, &SilmSvcValidator::isExoCall, SILM_EXO_CALL},
        {139, &SilmSvcValidator::isEmergencyCall, SILM_EMERGENCY_CALL},
        {219, &SilmSvcValidator::isEmergencyCall, SILM_EMERGENCY_CALL},
        {CSILM_CONT_model_id, &SilmSvcValidator::isSilmSupervisorCall, SILM_SUPERVISOR_CALL},
        {CSILM_OD_model_id, &SilmSvcValidator::isSilmSupervisorCall, SILM_SUPERVISOR_CALL},
        {SILMC_BI_model_id, &SilmSvcValidator::isSilmSupervisorCall, SILM_SUPERVISOR_CALL},
        {CSILMAG_model_id, &SilmSvcValidator::isSilmSupervisorCall, SILM_VALID},
    };
    for (const auto& c : services) {
        SCOPED_TRACE(c.service);
        cUceSVCStateInfo& slots = m_own.getSVCStateInfo();
        int index = -1;
        ASSERT_TRUE(slots.init_service_slot(c.service, index));
        EXPECT_EQ((v.*c.check)(), SILM_VALID) << "started, not active";
        ASSERT_TRUE(slots.set_service_state(index, c.service, 1));
        EXPECT_EQ((v.*c.check)(), c.want);
        slots.clear_service_slot(index);
    }
}

// A video call is one whose two legs both hold SDP with a video stream; a
// leg without SDP, or one leg's video alone, passes.
TEST_F(SilmCallQueryTest, VideoCallWantsVideoOnBothLegs)
{
    const std::string head = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                             "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    const std::string video = head + "m=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    const std::string declined = head + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    const auto leg = [](const std::string& text) {
        cSdpNegotiator sdp;
        if (!text.empty()) EXPECT_EQ(sdp.setRawSDP(text.c_str()), 0);
        return sdp;
    };
    const struct
    {
        const char* what;
        std::string a, b;
        eSilmValidationResult want;
    } cases[] = {
        {"video on both legs", video, video, SILM_VIDEO_CALL},
        {"video on the A leg alone", video, head, SILM_VALID},
        {"video on the B leg alone", head, video, SILM_VALID},
        {"audio on both legs", head, head, SILM_VALID},
        {"B leg without SDP", video, "", SILM_VALID},
        {"video declined on both legs", declined, declined, SILM_VALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(m_own.setSdpNegotiator(leg(c.a), 0), 1);
        ASSERT_EQ(m_own.setSdpNegotiator(leg(c.b), 1), 1);
        SilmSvcValidator v(d(), nullptr);
        EXPECT_EQ(v.isVideoCall(), c.want);
    }
}

// Supervisor and agent must share the business group of their subscriber
// records; a number without a record is traced and refused.
TEST_F(SilmCallQueryTest, SameBusinessGroupFromTheSubscriberRecords)
{
    const std::string dir = vyttest::makeTempDirForProcess("silm_rss");
    DAL::dalSetDbPath(dir + "/node.db");
    const auto seed = [](int32_t index, const char* dn, const char* group) {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, "1");
        std::strcpy(rec.m_BusinessGroupId, group);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK) << dn;
    };
    seed(1, "2004", "5");
    seed(2, "2002", "5");
    seed(3, "2003", "6");
    const struct
    {
        const char* supervisor;
        const char* agent;
        eSilmValidationResult want;
        const char* line;
    } cases[] = {
        {"2004", "2002", SILM_VALID, nullptr},
        {"2004", "2003", SILM_NOT_SAME_BG, nullptr},
        {"2999", "2002", SILM_NOT_SAME_BG, "reading sub profile 2999"},
        {"2004", "2998", SILM_NOT_SAME_BG, "reading sub profile 2998"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.supervisor) + "/" + c.agent);
        cSilmTraceFile trace("silm_same_bg_test");
        SilmSvcValidator v;
        v.setsupervisorDn(c.supervisor);
        v.setagentDn(c.agent);
        EXPECT_EQ(v.isSupervisorAgentSameBg(), c.want);
        const std::string lines = trace.since();
        if (c.line != nullptr) {
            EXPECT_NE(lines.find("RSS error "), std::string::npos) << lines;
            EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        } else {
            EXPECT_EQ(lines.find("RSS error "), std::string::npos) << lines;
        }
    }
    DAL::dalSetDbPath("");
}

// An agent service starts on a call of a hunt-group member without the
// service of its own when the number the call was made to (the group's) has
// it; without a SETUP to read that number from the answer is 3.
TEST_F(SilmCallQueryTest, HuntGroupMemberStartsTheAgentServiceOfTheCalledNumber)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("2900", 1), 0);
    ASSERT_EQ(MLHG::mlhgSeedMember("2900", "2002", false), 0);
    SilmSvcValidator noSetup;
    noSetup.setagentDn("2002");
    EXPECT_EQ(noSetup.isSilmAgentAssignedActiveInCall(), SILM_NO_SETUP);
    cUceSetup& setup = bufferedSetup();
    setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_calledParty.m_e164.m_digits, "2900");
    SilmSvcValidator member;
    member.setagentDn("2002");
    EXPECT_EQ(member.isSilmAgentAssignedActiveInCall(), SILM_AGENT_NOT_ASSIGNED) << "the group has no agent service";
    m_reader.agents["2900"] = {1, false, true, true, true, 15, false, true};
    EXPECT_EQ(member.isSilmAgentAssignedActiveInCall(), SILM_VALID);
    SilmSvcValidator other;
    other.setagentDn("2003");
    EXPECT_EQ(other.isSilmAgentAssignedActiveInCall(), SILM_AGENT_NOT_ASSIGNED) << "no member of a group";
}
