// The road of an application's call-control request: the phone of a device
// whose one contact speaks uaCSTA, or the call engine.
#include "CtigateFirstParty.h"

#include "CstaCallContext.h"
#include "CstaEnums.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateCpThread.h"
#include "CtigateServiceFixture.h"
#include "CtigateUagateHandler.h"
#include "CtigateUagateMsg.h"
#include "CtigateOutgoing.h"
#include "CtigateUceTimeout.h"
#include "OpOperationMode.h"
#include "SdalCstaApp.h"
#include "CstaXml.h"
#include "SdalSvcData.h"
#include "XlaContactKind.h"
#include "XlaEpInfo.h"
#include "XlaSeed.h"
#include "XlaZoneTbl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{
const std::string FP_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

class CtigateFirstParty : public cCtigateServiceFixture
{
protected:
    CtigateFirstParty() : cCtigateServiceFixture("ctifirstpartytest") {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        // 2001's one contact speaks uaCSTA; 2002's does not. 2004's speaks
        // uaCSTA, but the device takes no SIP URIs.
        std::ofstream(m_dir + "/seed.txt") << "subscriber 1 2001 status=1\n"
                                              "subscriber 2 2002 status=1\n"
                                              "subscriber 3 2004 status=1\n"
                                              "endpoint 11 8 sub=1\nalias 2001 11\ncontact 21 11 10.0.0.1 5060\n"
                                              "endpoint 12 8 sub=2\nalias 2002 12\ncontact 22 12 10.0.0.2 5060\n"
                                              "endpoint 13 8 sub=3 attrs4="
                                           << XLA::EP_ATTR4_NO_SIP_URI
                                           << "\nalias 2004 13\ncontact 23 13 10.0.0.4 5060\n"
                                              "service 2001 97 data=1,0,1\nservice 2002 97 data=1,0,1\n"
                                              "service 2004 97 data=1,0,1\n";
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(m_dir + "/seed.txt", error), 0) << error;
        XLA::XlaContactKind kind;
        kind.m_uaCsta = true;
        ASSERT_EQ(XLA::xlaProvisionContactKind(21, kind), 0);
        ASSERT_EQ(XLA::xlaProvisionContactKind(23, kind), 0);
    }
    void TearDown() override
    {
        // Later tests of this process may read the same translation data:
        // the contacts speak uaCSTA no longer.
        XLA::XlaContactKind plain;
        EXPECT_EQ(XLA::xlaProvisionContactKind(21, plain), 0);
        EXPECT_EQ(XLA::xlaProvisionContactKind(23, plain), 0);
        cCtigateServiceFixture::TearDown();
    }
    static std::string context(const char* dn, int32_t state)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::strcpy(c.m_uceCallContextId, "F1F1F1F1F1F1F1F1F1F1F1F1F1F11001");
        c.m_flags = CCFLAG_ESTABLISHED;
        cCstaCallContext::reportedCallIdStringToBin("00112233445566778899AABBCCDD0001", c.m_reportedCallId);
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        cCstaCallContext::setConnectionState(c.m_cstaCtxId, state);
        return c.m_cstaCtxId;
    }
    static const char* road(const cCtigateEvent& e)
    {
        if (dynamic_cast<const cCtigateUagateRequest*>(e.outgoing()) != nullptr)
            return "phone";
        if (dynamic_cast<const cCtigateUceRequest*>(e.outgoing()) != nullptr)
            return "engine";
        return e.outgoing() != nullptr ? "refused" : "none";
    }
};
} // namespace

// A hold of a device whose contact speaks uaCSTA goes to the phone (kept
// until it answers); another device's, and one resumed after a pause, go to
// the engine.
TEST_F(CtigateFirstParty, AHoldGoesToAPhoneThatSpeaksUaCsta)
{
    const struct
    {
        const char* dn;
        bool resumed;
        int result;
        const char* road;
    } cases[] = {
        {"2001", false, CTIGATE_RESULT_SAVE_AND_SEND, "phone"},
        {"2002", false, CTIGATE_RESULT_NO_CHANGE, "engine"},
        {"2001", true, CTIGATE_RESULT_NO_CHANGE, "engine"},
    };
    for (const auto& c : cases)
    {
        const std::string id = context(c.dn, CSTA_CONNECTED);
        const std::string xml = "<HoldCall xmlns=\"" + FP_ED4 + "\"><callToBeHeld><callID>00112233445566778899AABBCCDD0001"
                                "</callID><deviceID>" + std::string(c.dn) + "</deviceID></callToBeHeld></HoldCall>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK);
        cCstaCallContext::setServicesPermitted(id.c_str(), 0xFFFFF);
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, id.c_str());
        e.m_eventId = EvCstaHoldRequest;
        e.m_activeDevice.deviceID.setDn(c.dn);
        e.m_pElement = element.get();
        cCtigateCpThread::m_completingPausedMessage = c.resumed;
        EXPECT_EQ(CstaPerformRequest(&e, CSTA_REQ_HOLDCALL, "Hold Call"), c.result) << c.dn << c.resumed;
        cCtigateCpThread::m_completingPausedMessage = false;
        EXPECT_STREQ(road(e), c.road) << c.dn << c.resumed;
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

// A request to a phone goes to the uagate group that serves it: the group of
// the uagate instance its registration came through (as the translation
// data keep it for the endpoint); a phone whose serving instance is not
// known goes to this node's group.
TEST_F(CtigateFirstParty, ARequestGoesToTheUagateGroupThatServesThePhone)
{
    XLA::XlaEpInfoReqMsg request;
    ASSERT_TRUE(request.addAlias("2001"));
    XLA::XlaEpInfoReplyMsg endpoint;
    ASSERT_EQ(XLA::xlaGetEpInfo(request, endpoint), 1);
    ASSERT_EQ(endpoint.m_returnCode, 0);
    const struct
    {
        int32_t servingInstance;  // 0: not known
        const char* alias;
    } cases[] = {{12, "uagate_G1"}, {21, "uagate_G2"}, {22, "uagate_G2"}, {11, "uagate_G1"}, {0, "uagate_G1"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.servingInstance);
        ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpointKeepingAliases(
                      static_cast<uint32_t>(endpoint.m_epId), endpoint, CMN::CharStr<127>("sip:2001@10.0.0.1"),
                      CMN::CharStr<100>(), c.servingInstance, c.servingInstance != 0 ? 3600 : 0),
                  0);
        uint32_t id = 0;
        std::string alias;
        ASSERT_TRUE(cCtigateUagateMsg::CheckForValidEndPointId("2001", id, alias, nullptr));
        EXPECT_EQ(id, static_cast<uint32_t>(endpoint.m_epId));
        EXPECT_EQ(alias, c.alias);

        // The application's hold for the phone is sent there.
        const std::string ctx = context("2001", CSTA_CONNECTED);
        const std::string xml = "<HoldCall xmlns=\"" + FP_ED4 + "\"><callToBeHeld><callID>00112233445566778899AABBCCDD0001"
                                "</callID><deviceID>2001</deviceID></callToBeHeld></HoldCall>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK);
        cCstaCallContext::setServicesPermitted(ctx.c_str(), 0xFFFFF);
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_eventId = EvCstaHoldRequest;
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_pElement = element.get();
        EXPECT_EQ(CstaPerformRequest(&e, CSTA_REQ_HOLDCALL, "Hold Call"), CTIGATE_RESULT_SAVE_AND_SEND);
        const auto* toPhone = dynamic_cast<const cCtigateUagateRequest*>(e.outgoing());
        ASSERT_NE(toPhone, nullptr);
        EXPECT_EQ(toPhone->alias(), c.alias);
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// A phone is driven over uaCSTA while the requesting device's CSTA service is
// there and not denied: an assigned but inactive service is enough.
TEST_F(CtigateFirstParty, APhoneIsDrivenWhileItsCstaServiceIsThereAndNotDenied)
{
    const struct
    {
        const char* record;
        int result;
    } cases[] = {
        {"1,0,1", cCtigateUagateRequest::UACSTA_VALID},
        {"0,0,1", cCtigateUagateRequest::UACSTA_VALID},
        {"3,0,1", cCtigateUagateRequest::UACSTA_VALID},
        {"2,0,1", cCtigateUagateRequest::UACSTA_NO_CSTA},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, c.record), 0);
        EXPECT_EQ(cCtigateUagateRequest::ValidateUagateRequest("2001", "2001", false), c.result) << c.record;
    }
    EXPECT_EQ(cCtigateUagateRequest::ValidateUagateRequest("2099", "2001", false),
              cCtigateUagateRequest::UACSTA_NO_CSTA)
        << "no CSTA service record at all";
}

// A hold on a call of a one-number device is tried on that device's phone
// when the device has the CSTA service (inactive counts) of type 1 or 2;
// otherwise, or with the service denied, it goes to the engine.
TEST_F(CtigateFirstParty, AHoldOfAOneNumberDeviceGoesToItsPhoneByItsCstaServiceAndType)
{
    const struct
    {
        const char* record; // of the one-number device 2001
        const char* road;
    } cases[] = {
        {"1,0,1", "phone"},
        {"0,0,1", "phone"},
        {"0,0,2", "phone"},
        {"1,0,3", "none"},
        {"0,0,3", "none"},
        {"2,0,1", "none"},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, c.record), 0);
        const std::string id = context("2002", CSTA_CONNECTED);
        cCstaCallContext::setOnsDevice(id.c_str(), "2001");
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, id.c_str());
        e.m_eventId = EvCstaHoldRequest;
        e.m_activeDevice.deviceID.setDn("2002");
        const int result = CstaChooseFirstParty(&e, CSTA_REQ_HOLDCALL);
        EXPECT_EQ(result, std::string(c.road) == "phone" ? FIRST_PARTY_SENT : FIRST_PARTY_ENGINE) << c.record;
        EXPECT_STREQ(road(e), c.road) << c.record;
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

// A MakeCall goes to the phone only for a voice call the phone is to start
// without prompting, from a device with no call, without JSON data.
TEST_F(CtigateFirstParty, AMakeCallGoesToThePhoneOnlyWhenNothingElseIsAsked)
{
    const struct
    {
        const char* what;
        const char* calling;
        int media;
        const char* autoOriginate;
        bool json;
        bool otherCall;
        int road;
    } cases[] = {
        {"voice, no prompt", "2001", 1, "doNotPrompt", false, false, FIRST_PARTY_SENT},
        {"prompting", "2001", 1, "prompt", false, false, FIRST_PARTY_ENGINE},
        {"no voice", "2001", 2, "doNotPrompt", false, false, FIRST_PARTY_ENGINE},
        {"with JSON", "2001", 1, "doNotPrompt", true, false, FIRST_PARTY_ENGINE},
        {"device with a call", "2001", 1, "doNotPrompt", false, true, FIRST_PARTY_ENGINE},
        {"no uaCSTA contact", "2002", 1, "doNotPrompt", false, false, FIRST_PARTY_ENGINE},
    };
    for (const auto& c : cases)
    {
        std::string other;
        if (c.otherCall)
            other = context(c.calling, CSTA_CONNECTED);
        std::string xml = "<MakeCall xmlns=\"" + FP_ED4 + "\"><callingDevice>" + c.calling +
                          "</callingDevice><calledDirectoryNumber>2003</calledDirectoryNumber><autoOriginate>" +
                          c.autoOriginate + "</autoOriginate>";
        if (c.json)
            xml += std::string("<extensions><privateData><private><vex:json xmlns:vex=\"") +
                   XMLData::DefaultVendorNameSpace() + "\">{\"a\":1}</vex:json></private></privateData></extensions>";
        xml += "</MakeCall>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        e.m_eventId = EvCstaMakeCallRequest;
        e.m_mediaType = c.media;
        e.m_callingDevice.deviceID.setDn(c.calling);
        e.m_activeDevice.deviceID.setDn(c.calling);
        e.m_calledDevice.deviceID.setDn("2003");
        e.m_pElement = element.get();
        EXPECT_EQ(CstaChooseMakeCallRoad(&e), c.road) << c.what;
        EXPECT_STREQ(road(e), c.road == FIRST_PARTY_SENT ? "phone" : "none") << c.what;
        e.m_pElement = nullptr;
        if (!other.empty())
            cCstaCallContext::delCstaCallContextFromSharedMemory(other.c_str());
    }
}

// A MakeCall run again after its pause, from a device that still has calls:
// an enterprise gateway's device with exactly two calls takes a third only
// while both are idle or on hold; more calls, or any other application,
// leave the limit to the engine.
TEST_F(CtigateFirstParty, AnEnterpriseGatewayDeviceTakesAThirdCallOnlyWithBothOnHold)
{
    CstaConnectionRecord gateway;
    gateway.m_connHandle = CstaConnectionRecord::FIRST_SOAP_HANDLE;
    gateway.m_connType = CONN_TYPE_SOAP;
    gateway.m_localAddr.ip.setIPAddress("127.0.0.1");
    gateway.m_remoteAddr.ip.setIPAddress("127.0.0.41");
    gateway.m_remoteAddr.port = 4711;
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(gateway), 0);
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.41", SDAL::CSTA_APP_TYPE_EBG, "gw"), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();
    const int32_t C = CSTA_CONNECTED, H = CSTA_HOLD, HH = CSTA_HOLDONHELD;
    const struct
    {
        const char* what;
        int32_t handle;
        std::vector<int32_t> states;
        const char* road;
    } cases[] = {
        {"gateway, one of two connected", CstaConnectionRecord::FIRST_SOAP_HANDLE, {C, H}, "refused"},
        {"gateway, both on hold", CstaConnectionRecord::FIRST_SOAP_HANDLE, {H, HH}, "engine"},
        {"gateway, three calls", CstaConnectionRecord::FIRST_SOAP_HANDLE, {C, C, H}, "engine"},
        {"gateway, one call", CstaConnectionRecord::FIRST_SOAP_HANDLE, {C}, "engine"},
        {"another application, two connected", APP, {C, C}, "engine"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> others;
        for (int32_t state : c.states)
        {
            cCstaCallContext other;
            std::strcpy(other.m_deviceDN, "2002");
            std::snprintf(other.m_uceCallContextId, sizeof other.m_uceCallContextId,
                          "F1F1F1F1F1F1F1F1F1F1F1F1F1F120%02zu", others.size());
            other.m_flags = CCFLAG_ESTABLISHED;
            ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(other), 0);
            cCstaCallContext::setConnectionState(other.m_cstaCtxId, state);
            others.push_back(other.m_cstaCtxId);
        }
        // The context the sequence stage made for the request.
        cCstaCallContext own;
        std::strcpy(own.m_deviceDN, "2002");
        own.m_flags = 0x20000; // the make-call pause mark: the request is run again
        // Stored, and not yet established (-7).
        ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(own), -7);
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, own.m_cstaCtxId);
        e.m_eventId = EvCstaMakeCallRequest;
        e.m_connHdl = c.handle;
        e.m_callingDevice.deviceID.setDn("2002");
        e.m_activeDevice.deviceID.setDn("2002");
        e.m_calledDevice.deviceID.setDn("2003");
        EXPECT_EQ(CstaRequestMakeCall(&e, nullptr), CTIGATE_RESULT_NO_CHANGE);
        EXPECT_STREQ(road(e), c.road);
        cCstaCallContext left;
        const bool kept = cCstaCallContext::getCstaCallContextFromSharedMemory(own.m_cstaCtxId, left) == 0;
        EXPECT_EQ(kept, std::string(c.road) != "refused");
        if (const auto* r = dynamic_cast<const cCtigateApplResponse*>(e.outgoing());
            r != nullptr && r->getCstaEvResponsePtr() != nullptr)
        {
            const pugi::xml_node error = r->getCstaEvResponsePtr()->Root().first_child();
            EXPECT_EQ(std::string(error.name()) + "=" + error.text().get(), "systemResourceAvailability=resourceBusy");
        }
        CtigateCancelUceRequestTimer(own.m_cstaCtxId);
        cCstaCallContext::delCstaCallContextFromSharedMemory(own.m_cstaCtxId);
        for (const std::string& id : others)
            cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

// A MakeCall while the node is switching over (new transactions refused)
// is refused as a pending shutdown, unless the node pair's addresses fail
// over to the active node; the refusal leaves no context.
TEST_F(CtigateFirstParty, AMakeCallIsRefusedForAPendingShutdownUnlessTheAddressesFailOver)
{
    const struct
    {
        const char* what;
        const char* switchOver;
        const char* failover;
        const char* road;
    } cases[] = {
        {"switching over, geo-separated nodes", "VytTrue", "NO", "refused"},
        {"switching over, the addresses fail over", "VytTrue", "YES", "engine"},
        {"no switch-over", "VytFalse", "NO", "engine"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(m_dir + "/etc/config") << OP_MODE_KEY_SWITCH_OVER << " = " << c.switchOver
                                             << "\nCstaAddress/1/IPv4 = 127.0.0.1\nCstaAddress/2/IPv4 = 127.0.0.2\n"
                                                "CstaAddress/Failover = "
                                             << c.failover << "\n";
        cCstaCallContext own;
        std::strcpy(own.m_deviceDN, "2002");
        ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(own), -7);
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, own.m_cstaCtxId);
        e.m_eventId = EvCstaMakeCallRequest;
        e.m_callingDevice.deviceID.setDn("2002");
        e.m_activeDevice.deviceID.setDn("2002");
        e.m_calledDevice.deviceID.setDn("2003");
        EXPECT_EQ(CstaRequestMakeCall(&e, nullptr), CTIGATE_RESULT_NO_CHANGE);
        EXPECT_STREQ(road(e), c.road);
        if (const auto* r = dynamic_cast<const cCtigateApplResponse*>(e.outgoing());
            r != nullptr && r->getCstaEvResponsePtr() != nullptr)
        {
            const pugi::xml_node error = r->getCstaEvResponsePtr()->Root().first_child();
            EXPECT_EQ(std::string(error.name()) + "=" + error.text().get(), "operation=generic");
        }
        cCstaCallContext left;
        const bool kept = cCstaCallContext::getCstaCallContextFromSharedMemory(own.m_cstaCtxId, left) == 0;
        EXPECT_EQ(kept, std::string(c.road) != "refused");
        CtigateCancelUceRequestTimer(own.m_cstaCtxId);
        cCstaCallContext::delCstaCallContextFromSharedMemory(own.m_cstaCtxId);
    }
    std::ofstream(m_dir + "/etc/config") << "";
}

// A consultation that carries the application's user data goes through the
// call engine, which takes the data to the consulted party; without it a
// uaCSTA phone makes the consultation itself.
TEST_F(CtigateFirstParty, AConsultationWithUserDataGoesThroughTheEngine)
{
    for (const bool withUserData : {false, true})
    {
        const std::string consulting = context("2001", CSTA_CONNECTED);
        std::string xml = "<ConsultationCall xmlns=\"" + FP_ED4 + "\"><existingCall><callID>"
                          "00112233445566778899AABBCCDD0001</callID><deviceID>2001</deviceID></existingCall>"
                          "<consultedDevice>2003</consultedDevice>";
        if (withUserData)
            xml += "<userData><string>0A0B</string></userData>";
        xml += "</ConsultationCall>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        e.m_eventId = EvCstaConsultRequest;
        e.m_mediaType = 1;
        std::strcpy(e.m_cstaCtxId, consulting.c_str());
        e.m_callingDevice.deviceID.setDn("2001");
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_calledDevice.deviceID.setDn("2003");
        e.m_pElement = element.get();
        EXPECT_EQ(CstaChooseMakeCallRoad(&e), withUserData ? FIRST_PARTY_ENGINE : FIRST_PARTY_SENT) << withUserData;
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(consulting.c_str());
    }
}

// A device that takes no SIP URIs is not driven over uaCSTA for a request
// that needs one; for any other request it is.
TEST_F(CtigateFirstParty, ADeviceWithoutSipUrisIsRefusedOnlyWhenOneIsNeeded)
{
    const struct
    {
        const char* dn;
        bool sipUri;
        int result;
    } cases[] = {
        {"2001", false, cCtigateUagateRequest::UACSTA_VALID},
        {"2001", true, cCtigateUagateRequest::UACSTA_VALID},
        {"2004", false, cCtigateUagateRequest::UACSTA_VALID},
        {"2004", true, cCtigateUagateRequest::UACSTA_NO_ENDPOINT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cCtigateUagateRequest::ValidateUagateRequest(c.dn, c.dn, c.sipUri), c.result)
            << c.dn << " " << c.sipUri;
}

// A mobile client is recognised by the data kept under its service id, in
// whatever form its number is given.
TEST_F(CtigateFirstParty, AMobileClientIsFoundByItsServiceId)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2005", SDAL::SDAL_SVC_OND_ONS_NUMBER, "2001"), SDAL::SDAL_OK);
    const struct
    {
        const char* dn;
        bool mobile;
    } cases[] = {{"2005", true}, {"20-05", true}, {"(2005)", true}, {"2006", false}};
    for (const auto& c : cases)
    {
        std::string desk;
        EXPECT_EQ(cCtigateUagateMsg::CheckForYRVODevice(c.dn, &desk), c.mobile) << c.dn;
        EXPECT_EQ(desk, c.mobile ? "2001" : "") << c.dn;
    }
}

// A request for a phone that cannot be sent to uagate (here no uagate takes
// it; under load its queue is full) does not wait for its 8 s timer: the
// send says so, and the pending request ends at once, its timer with it (a
// hold falls back to the engine through the kept application request).
TEST_F(CtigateFirstParty, ARequestUagateCannotTakeEndsAtOnce)
{
    const std::string id = context("2001", CSTA_CONNECTED);
    const std::string xml = "<HoldCall xmlns=\"" + FP_ED4 + "\"><callToBeHeld><callID>00112233445566778899AABBCCDD0001"
                            "</callID><deviceID>2001</deviceID></callToBeHeld></HoldCall>";
    std::unique_ptr<cElementBase> element;
    ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK);
    cCstaCallContext::setServicesPermitted(id.c_str(), 0xFFFFF);
    cCtigateEvent e;
    std::strcpy(e.m_cstaCtxId, id.c_str());
    std::strcpy(e.m_invokeId, "0123");
    e.m_eventId = EvCstaHoldRequest;
    e.m_activeDevice.deviceID.setDn("2001");
    e.m_pElement = element.get();
    ASSERT_EQ(CstaPerformRequest(&e, CSTA_REQ_HOLDCALL, "Hold Call"), CTIGATE_RESULT_SAVE_AND_SEND);
    ASSERT_STREQ(road(e), "phone");
    EXPECT_EQ(e.outgoing()->send(&e, 0), 0);
    const cCtigateUagateRequest* pending = cUagateMessageHandler::getPendingRequest("2001", nullptr);
    ASSERT_NE(pending, nullptr);
    ASSERT_TRUE(pending->hasTimer());
    const VytTmTimerId timer = pending->timer();
    EXPECT_EQ(VytTmCheckTimer(&timer, nullptr), VytSuccess);
    EXPECT_EQ(cUagateMessageHandler::UagateRequestRefused("2001"), 1);
    EXPECT_EQ(cUagateMessageHandler::getPendingRequest("2001", nullptr), nullptr);
    EXPECT_NE(VytTmCheckTimer(&timer, nullptr), VytSuccess);
    EXPECT_EQ(cUagateMessageHandler::UagateRequestRefused("2001"), 0);
    e.m_pElement = nullptr;
    cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
}
