// Forwarding: this test process plays both the applications' transport and
// the feature-status service "fsnlocal".
#include "BgApi.h"
#include "CstaForward.h"
#include "CstaFsnRequestTimer.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaUtils.h"
#include "CtigateApplUagateEvent.h"
#include "CtigateOutgoing.h"
#include "CtigateServiceFixture.h"
#include "FsnCstaMessages.h"
#include "FsnCstaService.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalForwardSvcData.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string CF_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
constexpr int32_t CF_PLAIN_APP = 6;

class CstaForwardService : public cCtigateServiceFixture
{
protected:
    CstaForwardService() : cCtigateServiceFixture(FSN_ALIAS) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        connection(CF_PLAIN_APP, "127.0.0.8");
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", true, false), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.8", 0, ""), SDAL::SDAL_CSTA_OK);
        int index = 0;
        // 2001 and 2002 are subscribers with the CSTA service (2002 in
        // business group 7), 2003 has the CSTA service but no subscriber
        // record, 2004 is a subscriber without it; 7000 a hunt-group pilot.
        for (const char* dn : {"2001", "2002", "2004", "2005", "7000"})
            ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
        RSS::SubscriberSvc grouped;
        ASSERT_EQ(RSS::SubscriberSvc().m_BusinessGroupId[0], '\0');
        std::strcpy(grouped.m_SubscriberID, "2002");
        ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(grouped), RSS::RSS_OK);
        std::strcpy(grouped.m_BusinessGroupId, "7");
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(grouped), RSS::RSS_OK);
        for (const char* dn : {"2001", "2002", "2003", "2005"})
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, "1,0,0"), 0);
        }
        ASSERT_EQ(MLHG::mlhgSeedGroup("7000", 1), MLHG::MLHG_OK);
        // 2001: immediate forwarding the application may change, busy
        // forwarding it may not, no no-answer forwarding; the internal and
        // external entries (only the first may be changed), voice mail, the
        // one-number service with its mobile client 2101.
        seed("2001", SDAL::SDAL_SVC_CFV, "0,0,1,0|");
        seed("2001", SDAL::SDAL_SVC_CFBL, "0,1,0,0|4444");
        seed("2001", SDAL::SDAL_SVC_CFSIE, "0,1|1,1,4000|0,0,|0,0,|0,0,|0,0,|0,0,");
        seed("2001", SDAL::SDAL_SVC_VOICE_MAIL, "0,0,20");
        seed("2001", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "0|2101|5000");
        seed("2101", SDAL::SDAL_SVC_OND_ONS_NUMBER, "10,12,14,0,1|0170123");
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_ONS, "1"), SDAL::SDAL_OK);
        for (int32_t svc : {SDAL::SDAL_SVC_CFV, SDAL::SDAL_SVC_CFBL})
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, svc, svc), 0);
    }
    void TearDown() override
    {
        for (const char* invoke : {"0007", "0042"})
            for (int32_t handle : {APP, CF_PLAIN_APP})
                CancelFsnRequestTimer(handle, invoke);
        cCtigateServiceFixture::TearDown();
    }
    static void seed(const char* dn, int32_t service, const char* text)
    {
        ASSERT_EQ(SDAL::sdalSeedForwardData(dn, service, text), SDAL::SDAL_OK) << dn << "/" << service;
    }
    static void request(const std::string& xml, int32_t handle, const char* invoke = "0007")
    {
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK) << xml;
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = handle;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", invoke);
        cCstaForward::processIncomingMsg(&w);
    }
    static std::string priv(const std::string& items)
    {
        if (items.empty())
            return "";
        return std::string("<extensions><privateData><private xmlns:vex=\"") + XMLData::DefaultVendorNameSpace() +
               "\">" + items + "</private></privateData></extensions>";
    }
    static std::string setForwarding(const char* device, const char* type, const char* to, const char* activate,
                                     const std::string& items = "")
    {
        std::string xml = "<SetForwarding xmlns=\"" + CF_ED4 + "\"><device>" + device + "</device>";
        if (type != nullptr)
            xml += std::string("<forwardingType>") + type + "</forwardingType>";
        if (to != nullptr)
            xml += std::string("<forwardDN>") + to + "</forwardDN>";
        if (activate != nullptr)
            xml += std::string("<activateForward>") + activate + "</activateForward>";
        return xml + priv(items) + "</SetForwarding>";
    }
    static std::string getForwarding(const char* device)
    {
        return "<GetForwarding xmlns=\"" + CF_ED4 + "\"><device>" + device + "</device></GetForwarding>";
    }
    // A message of the feature-status service as the runtime hands it on.
    static void fromService(const void* m, std::size_t length)
    {
        cFsnCstaBaseMessage head;
        std::memcpy(&head, m, sizeof head);
        tsMessageWrapper w;
        w.m_msgType = SRS_FSN_CSTA_MESSAGE_TYPE;
        w.m_payload = m;
        w.m_payloadLength = static_cast<int32_t>(length);
        w.m_connHandle = head.m_connectionHandle;
        std::memcpy(w.m_invokeId, head.m_invokeId, 4);
        cCstaForward::processIncomingMsg(&w);
    }
    static cFsnForwardRequest sentRequest(const sCtigateGot& got)
    {
        cFsnForwardRequest r;
        EXPECT_EQ(got.type, SRS_FSN_CSTA_MESSAGE);
        EXPECT_EQ(got.body.size(), sizeof r);
        std::memcpy(&r, got.body.data(), std::min(sizeof r, got.body.size()));
        return r;
    }
};
} // namespace

// SetForwarding: what reaches the feature-status service, or the one error
// the application gets.
TEST_F(CstaForwardService, SetForwardingChecksAndTheRequestSent)
{
    const std::string vm60 = "<vex:voiceMailActive>true</vex:voiceMailActive><vex:voiceMailRingDuration>60</vex:voiceMailRingDuration>";
    const auto mobile = [](const char* client, const char* cell) {
        return std::string("<vex:routeToCellNumber>true</vex:routeToCellNumber><vex:forwardToCell>") + cell +
               "</vex:forwardToCell><vex:clientRingDuration>" + client +
               "</vex:clientRingDuration><vex:mainRingDuration>25</vex:mainRingDuration>";
    };
    const std::string longDn(128, '5');
    const struct
    {
        const char* what;
        std::string xml;
        int32_t handle;
        int32_t type;      // 0: refused
        int32_t action;
        const char* forwardTo;
        const char* error;
    } cases[] = {
        {"immediate", setForwarding("2001", "forwardImmediate", "(030) 12-34", "true"), APP, 12, 1, "0301234", ""},
        {"activate 1", setForwarding("2001", "forwardImmediate", "3000", "1"), APP, 12, 1, "3000", ""},
        {"activate other", setForwarding("2001", "forwardImmediate", "3000", "yes"), APP, 12, 2, "3000", ""},
        {"sip uri", setForwarding("2001", "forwardImmediate", "sip:bob@example.com", "true"), APP, 12, 1,
         "bob@example.com", ""},
        {"letter case", setForwarding("2001", "ForwardImmediate", "3000", "true"), APP, 0, 0, "",
         "<operation>invalidForwardingType"},
        {"trailing blank", setForwarding("2001", "forwardImmediate ", "3000", "true"), APP, 0, 0, "",
         "<operation>invalidForwardingType"},
        {"no type", setForwarding("2001", nullptr, "3000", "true"), APP, 0, 0, "", "<operation>invalidForwardingType"},
        {"no CSTA service", setForwarding("2004", "forwardImmediate", "3000", "true"), APP, 0, 0, "",
         "<operation>invalidDeviceID"},
        {"no subscriber record", setForwarding("2003", "forwardImmediate", "3000", "true"), APP, 0, 0, "",
         "<operation>invalidDeviceID"},
        {"busy without privilege", setForwarding("2001", "forwardBusy", "3000", "true"), APP, 0, 0, "",
         "<operation>privilegeViolationSpecifiedDevice"},
        {"no answer not provisioned", setForwarding("2001", "forwardNoAns", "3000", "true"), APP, 0, 0, "",
         "<operation>invalidForwardingType"},
        {"busy with voice mail", setForwarding("2001", "forwardBusy", "3000", "true", "<vex:voiceMailActive>true</vex:voiceMailActive>"),
         APP, 0, 0, "", "<privateData>cSTAPrivateDataInfoError"},
        {"two kinds", setForwarding("2001", nullptr, nullptr, nullptr,
                                    "<vex:voiceMailActive>true</vex:voiceMailActive><vex:staticOndActive>true</vex:staticOndActive>"),
         APP, 0, 0, "", "<privateData>cSTAPrivateDataInfoError"},
        {"internal entry", setForwarding("2001", "forwardImmInt", "4001", "true"), APP, 178, 1, "4001", ""},
        {"external entry without privilege", setForwarding("2001", "forwardImmExt", "4001", "true"), APP, 0, 0, "",
         "<operation>privilegeViolationSpecifiedDevice"},
        {"voice mail 60", setForwarding("2001", nullptr, nullptr, nullptr, vm60), APP, 84, 1, "", ""},
        {"voice mail 61", setForwarding("2001", nullptr, nullptr, nullptr,
                                        "<vex:voiceMailActive>true</vex:voiceMailActive><vex:voiceMailRingDuration>61</vex:voiceMailRingDuration>"),
         APP, 0, 0, "", "<operation>invalidParameterValue"},
        {"voice mail without V8", setForwarding("2001", nullptr, nullptr, nullptr, vm60), CF_PLAIN_APP, 0, 0, "",
         "<privateData>cSTAPrivateDataInfoError"},
        {"mobile 1", setForwarding("2001", nullptr, nullptr, nullptr, mobile("1", "0170999")), APP, 248, 1, "", ""},
        {"mobile 25", setForwarding("2001", nullptr, nullptr, nullptr, mobile("25", "0170999")), APP, 248, 1, "", ""},
        {"mobile 0", setForwarding("2001", nullptr, nullptr, nullptr, mobile("0", "0170999")), APP, 0, 0, "",
         "<operation>invalidParameterValue"},
        {"mobile 26", setForwarding("2001", nullptr, nullptr, nullptr, mobile("26", "0170999")), APP, 0, 0, "",
         "<operation>invalidParameterValue"},
        {"mobile to a pilot", setForwarding("2001", nullptr, nullptr, nullptr, mobile("5", "7000")), APP, 0, 0, "",
         "<operation>invalidForwardingDestination"},
        {"static OND", setForwarding("2001", nullptr, nullptr, nullptr,
                                     "<vex:staticOndActive>true</vex:staticOndActive><vex:staticOndDN>5001</vex:staticOndDN>"),
         APP, 162, 1, "5001", ""},
        {"static OND from the record", setForwarding("2001", nullptr, nullptr, nullptr,
                                                     "<vex:staticOndActive>true</vex:staticOndActive>"),
         APP, 162, 1, "5000", ""},
        {"static OND without the service", setForwarding("2005", nullptr, nullptr, nullptr,
                                                         "<vex:staticOndActive>true</vex:staticOndActive>"),
         APP, 0, 0, "", "<operation>privilegeViolationSpecifiedDevice"},
        {"destination too long", setForwarding("2001", "forwardImmediate", longDn.c_str(), "true"), APP, 0, 0, "",
         "<operation>invalidParameterValue"},
    };
    for (const auto& c : cases)
    {
        request(c.xml, c.handle);
        const std::vector<sCtigateGot> got = drainAll();
        ASSERT_EQ(got.size(), 1u) << c.what;
        if (c.type == 0)
        {
            EXPECT_EQ(got[0].type, SRS_TTUD_OUT_MSG) << c.what;
            EXPECT_TRUE(has(got[0].body, c.error)) << c.what << ": " << got[0].body;
            EXPECT_EQ(got[0].body.substr(4, 4), "0007") << c.what;
            EXPECT_EQ(CstaFsnRequestTimerCount(), 0u) << c.what;
            continue;
        }
        const cFsnForwardRequest sent = sentRequest(got[0]);
        EXPECT_EQ(sent.m_kind, FSN_REQ_FORWARD) << c.what;
        EXPECT_STREQ(sent.m_dn, "2001") << c.what;
        EXPECT_EQ(sent.m_connectionHandle, c.handle) << c.what;
        EXPECT_STREQ(sent.m_invokeId, "0007") << c.what;
        EXPECT_EQ(sent.m_forwardingType, c.type) << c.what;
        EXPECT_EQ(sent.m_action, c.action) << c.what;
        EXPECT_STREQ(sent.m_forwardTo, c.forwardTo) << c.what;
        EXPECT_EQ(CstaFsnRequestTimerCount(), 1u) << c.what << ": the request waits for its answer";
        CancelFsnRequestTimer(c.handle, "0007");
    }
}

// The CSTA service of the device must be there and not denied; an inactive
// one does not keep the request from the feature-status service.
TEST_F(CstaForwardService, AnInactiveCstaServiceStillForwardsADeniedOneDoesNot)
{
    const struct
    {
        const char* record;
        bool sent;
    } cases[] = {
        {"1,0,0", true},
        {"0,0,0", true},
        {"3,0,0", true},
        {"2,0,0", false},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, c.record), 0);
        request(setForwarding("2001", "forwardImmediate", "3000", "true"), APP);
        const std::vector<sCtigateGot> got = drainAll();
        ASSERT_EQ(got.size(), 1u) << c.record;
        if (c.sent)
        {
            EXPECT_EQ(sentRequest(got[0]).m_forwardingType, 12) << c.record;
            CancelFsnRequestTimer(APP, "0007");
        }
        else
        {
            EXPECT_EQ(got[0].type, SRS_TTUD_OUT_MSG) << c.record;
            EXPECT_TRUE(has(got[0].body, "<operation>invalidDeviceID")) << c.record << ": " << got[0].body;
        }
    }
}

// The private data and the record's defaults reach the service's fields.
TEST_F(CstaForwardService, PrivateDataAndTheirDefaultsFillTheRequest)
{
    request(setForwarding("2001", nullptr, nullptr, nullptr, "<vex:voiceMailActive>true</vex:voiceMailActive>"), APP);
    std::vector<sCtigateGot> got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(sentRequest(got[0]).m_vmRingDuration, 20) << "the record's ring duration";
    CancelFsnRequestTimer(APP, "0007");

    request(setForwarding("2001", nullptr, nullptr, nullptr, "<vex:clientRingDuration>7</vex:clientRingDuration>"), APP);
    got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    const cFsnForwardRequest mobile = sentRequest(got[0]);
    EXPECT_EQ(mobile.m_forwardingType, 248);
    EXPECT_EQ(mobile.m_clientRingDuration, 7);
    EXPECT_EQ(mobile.m_mainRingDuration, 12);
    EXPECT_EQ(mobile.m_cellRingDuration, 14);
    EXPECT_STREQ(mobile.m_cellNumber, "0170123");
    EXPECT_EQ(mobile.m_routeToCell, 1) << "route to cell from the record";
    EXPECT_EQ(mobile.m_action, FSN_CF_DEACTIVATE) << "the request's own route-to-cell (none) decides";
    CancelFsnRequestTimer(APP, "0007");
}

// A business group that assigns a service: a group without it leaves the
// service unprovisioned; a group that denies it wins over the subscriber.
TEST_F(CstaForwardService, BusinessGroupInheritance)
{
    seed("2002", SDAL::SDAL_SVC_CFV, "16384,1,1,0|3000");
    request(setForwarding("2002", "forwardImmediate", "3000", "true"), APP);
    std::vector<std::string> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<operation>invalidForwardingType")) << got[0];

    ASSERT_EQ(BGAPI::bgSeedServiceAssigned(7, 1, SDAL::SDAL_SVC_CFV), 0);
    ASSERT_EQ(BGAPI::bgSeedServiceEntry(7, SDAL::SDAL_SVC_CFV, "1,1|6000"), 0);
    request(setForwarding("2002", "forwardImmediate", "3000", "true"), APP);
    ASSERT_EQ(drainAll().size(), 1u) << "the group gives the service";
    CancelFsnRequestTimer(APP, "0007");
    request(getForwarding("2002"), APP);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<forwardDN>sip:6000") || has(got[0], "<forwardDN>6000")) << got[0];

    // The subscriber's own status (mask 0x2) yields to a denying group.
    seed("2002", SDAL::SDAL_SVC_CFV, "16386,1,1,0|3000");
    ASSERT_EQ(BGAPI::bgSeedServiceEntry(7, SDAL::SDAL_SVC_CFV, "2,1|6000"), 0);
    request(getForwarding("2002"), APP);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(has(got[0], "forwardImmediate</forwardingType>")) << "denied: no item: " << got[0];
}

// The service's answer closes the request once, with the response or the
// error its code names.
TEST_F(CstaForwardService, TheServicesAnswerAnswersTheApplicationOnce)
{
    const struct
    {
        int32_t status;
        int32_t error;
        const char* expected;
    } cases[] = {
        {1, 0, "<SetForwardingResponse"},
        {2, 34200031, "<operation>invalidForwardingDestination"},
        {1, 5, "<operation>privilegeViolationSpecifiedDevice"},
        {2, 4, "<systemResourceAvailability>internalResourceBusy"},
        {2, 31146010, "<operation>invalidForwardingDestination"},
        {2, 31128004, "<operation>invalidParameterValue"},
        {2, 34200036, "<operation>serviceNotSupported"},
        {2, 99, "<operation>generic"},
    };
    for (const auto& c : cases)
    {
        request(setForwarding("2001", "forwardImmediate", "3000", "true"), APP, "0042");
        ASSERT_EQ(drainAll().size(), 1u);
        ASSERT_EQ(CstaFsnRequestTimerCount(), 1u);
        cFsnForwardResponse r;
        r.m_kind = FSN_MSG_FORWARD_RESPONSE;
        r.setDn("2001");
        r.m_connectionHandle = APP;
        r.setInvokeId("0042");
        r.m_status = c.status;
        r.m_errorCode = c.error;
        fromService(&r, sizeof r);
        const std::vector<std::string> got = drain();
        ASSERT_EQ(got.size(), 1u) << c.expected;
        EXPECT_TRUE(has(got[0], c.expected)) << got[0];
        EXPECT_EQ(got[0].substr(4, 4), "0042");
        EXPECT_EQ(CstaFsnRequestTimerCount(), 0u) << "the answer stops the request timer";
    }
}

// Updates of the service are ForwardingEvents of the device's monitors (an
// application that expects SIP URIs: a SIP address forwarded to is one).
TEST_F(CstaForwardService, UpdatesBecomeForwardingEvents)
{
    ASSERT_EQ(SDAL::sdalSeedCstaAppSipUri("127.0.0.7", true), SDAL::SDAL_CSTA_OK);
    const struct
    {
        int32_t type;
        int32_t status;
        const char* forwardTo;
        bool permissionChanged;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {13, 1, "3000", false, {"<forwardingType>forwardNoAns</forwardingType>", "<forwardStatus>true</forwardStatus>", "<forwardTo>3000</forwardTo>"}, {"forwardingPermissionChanged"}},
        {12, 0, "sip:bob@example.com", false, {"<forwardTo>sip:bob@example.com</forwardTo>", "<forwardStatus>false"}, {}},
        {12, 1, "bob@example.com", false, {"<forwardTo>sip:bob@example.com</forwardTo>"}, {}},
        {182, 1, "", true, {"<forwardingType>forwardBusyInt", "forwardingPermissionChanged>true<"}, {"forwardTo"}},
        {84, 1, "", false, {"voiceMailActive>true<", "voiceMailRingDuration>25<"}, {"forwardingType", "forwardTo"}},
        {248, 1, "", false, {"routeToCellNumber>true<", "forwardToCell>0170555<", "overrideProfile>false<"}, {"forwardingType"}},
        {162, 1, "5001", false, {"staticOndActive>true<", "staticOndDN>5001<"}, {"forwardingType", "<forwardTo>"}},
    };
    for (const auto& c : cases)
    {
        cFsnForwardUpdate u;
        u.m_kind = FSN_MSG_FORWARD_UPDATE;
        u.setDn("2001");
        u.m_forwardingType = c.type;
        u.m_status = c.status;
        std::strcpy(u.m_forwardTo, c.forwardTo);
        u.m_permissionChanged = c.permissionChanged ? 1 : 0;
        u.m_vmRingDuration = 25;
        u.m_routeToCell = 1;
        std::strcpy(u.m_cellNumber, "0170555");
        fromService(&u, sizeof u);
        const std::vector<std::string> got = drain();
        ASSERT_EQ(got.size(), 1u) << c.type;
        EXPECT_TRUE(has(got[0], "<ForwardingEvent")) << got[0];
        for (const char* p : c.present)
            EXPECT_TRUE(has(got[0], p)) << c.type << " lacks " << p << ": " << got[0];
        for (const char* a : c.absent)
            EXPECT_FALSE(has(got[0], a)) << c.type << " has " << a << ": " << got[0];
    }
    cFsnForwardUpdate unknown;
    unknown.m_kind = FSN_MSG_FORWARD_UPDATE;
    unknown.setDn("2001");
    unknown.m_forwardingType = 99;
    fromService(&unknown, sizeof unknown);
    EXPECT_TRUE(drain().empty()) << "an unknown forwarding type is dropped";

    cCstaForward::sendEventForNewCstaDevice("2001");
    const std::vector<std::string> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "forwardingPermissionChanged>true<")) << got[0];
    EXPECT_TRUE(has(got[0], "<forwardStatus>true</forwardStatus>")) << got[0];
}

// GetForwarding from the service data.
TEST_F(CstaForwardService, GetForwardingListsTheRecords)
{
    request(getForwarding("2001"), APP);
    std::vector<std::string> got = drain();
    ASSERT_EQ(got.size(), 1u);
    const std::string& all = got[0];
    EXPECT_TRUE(has(all, "<GetForwardingResponse")) << all;
    // Immediate forwarding with no destination is off; busy is on.
    EXPECT_TRUE(has(all, "<forwardListItem><forwardingType>forwardImmediate</forwardingType><forwardStatus>false</"
                         "forwardStatus></forwardListItem>"))
        << all;
    EXPECT_TRUE(has(all, "<forwardingType>forwardBusy</forwardingType><forwardStatus>true</forwardStatus><forwardDN>"))
        << all;
    EXPECT_FALSE(has(all, "forwardNoAns</forwardingType>")) << "not assigned: " << all;
    EXPECT_TRUE(has(all, "<forwardingType>forwardImmInt</forwardingType><forwardStatus>true</forwardStatus>")) << all;
    for (const char* t : {"forwardImmExt", "forwardBusyInt", "forwardBusyExt", "forwardNoAnsInt", "forwardNoAnsExt"})
        EXPECT_TRUE(has(all, std::string("<forwardingType>") + t + "</forwardingType><forwardStatus>false")) << t;
    for (const char* p : {"staticOndActive>false<", "staticOndDN>", "routeToCellNumber>true<", "clientRingDuration>10<",
                          "mainRingDuration>12<", "cellRingDuration>14<", "forwardToCell>0170123<",
                          "voiceMailActive>false<", "voiceMailRingDuration>20<"})
        EXPECT_TRUE(has(all, p)) << p << ": " << all;
    // Privileges: immediate, and the internal immediate entry.
    EXPECT_TRUE(has(all, "forwardImmediate>true<")) << all;
    EXPECT_TRUE(has(all, "forwardBusy>false<")) << all;
    EXPECT_TRUE(has(all, "forwardImmInt>true<")) << all;
    EXPECT_TRUE(has(all, "forwardImmExt>false<")) << all;

    // Internal/external forwarding not active: all six entries off and no
    // privilege of theirs; no privileges at all for an application without
    // version-8 private data.
    seed("2001", SDAL::SDAL_SVC_CFSIE, "0,0|1,1,4000|1,1,4001|1,1,|0,1,|0,1,|0,1,");
    request(getForwarding("2001"), CF_PLAIN_APP);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(has(got[0], "forwardingPrivileges")) << got[0];
    EXPECT_TRUE(has(got[0], "voiceMailActive")) << "the other private data stay: " << got[0];
    EXPECT_TRUE(has(got[0], "<forwardingType>forwardImmInt</forwardingType><forwardStatus>false")) << got[0];
    request(getForwarding("2001"), APP);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "forwardImmInt>false<")) << got[0];
    EXPECT_TRUE(has(got[0], "forwardNoAnsExt>false<")) << got[0];

    // A denied internal/external service on a device with immediate
    // forwarding: the immediate item only.
    seed("2001", SDAL::SDAL_SVC_CFSIE, "0,2|1,1,4000|0,0,|0,0,|0,0,|0,0,|0,0,");
    ASSERT_EQ(SDAL::sdalRemoveServiceAssigned("2001", 0, SDAL::SDAL_SVC_CFBL), SDAL::SDAL_OK);
    request(getForwarding("2001"), APP);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "forwardImmediate</forwardingType>")) << got[0];
    EXPECT_FALSE(has(got[0], "forwardImmInt</forwardingType>")) << got[0];
    EXPECT_FALSE(has(got[0], "forwardBusy</forwardingType>")) << got[0];

    // Nothing assigned: one item holding only a status.
    request(getForwarding("2005"), APP);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<forwardingList><forwardListItem><forwardStatus>false</forwardStatus></forwardListItem></"
                            "forwardingList>"))
        << got[0];
    EXPECT_FALSE(has(got[0], "staticOndActive")) << got[0];

    // No CSTA service record.
    request(getForwarding("2004"), APP);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<operation>invalidForwardingType")) << got[0];
}

// The whole road through the feature-status service stand-in: the request
// switches the record, the answer answers the application, the update is
// the ForwardingEvent, and GetForwarding reads the new state.
TEST_F(CstaForwardService, TheFeatureStatusServiceSwitchesAndAnnouncesForwarding)
{
    request(setForwarding("2001", "forwardImmediate", "3000", "true"), APP, "0042");
    std::vector<sCtigateGot> got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(fsnHandleCstaMessage(got[0].body.data(), static_cast<int32_t>(got[0].body.size()), FSN_ALIAS, FSN_ALIAS));
    got = drainAll();
    ASSERT_EQ(got.size(), 2u) << "the answer and the update";
    std::vector<std::string> texts;
    for (const sCtigateGot& g : got)
    {
        ASSERT_EQ(g.type, SRS_FSN_CSTA_MESSAGE);
        fromService(g.body.data(), g.body.size());
        for (const std::string& t : drain())
            texts.push_back(t);
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(has(texts[0], "<SetForwardingResponse")) << texts[0];
    EXPECT_EQ(texts[0].substr(4, 4), "0042");
    EXPECT_TRUE(has(texts[1], "<ForwardingEvent")) << texts[1];
    EXPECT_TRUE(has(texts[1], "<forwardStatus>true</forwardStatus><forwardTo>3000</forwardTo>")) << texts[1];
    EXPECT_EQ(CstaFsnRequestTimerCount(), 0u);
    request(getForwarding("2001"), APP);
    const std::vector<std::string> state = drain();
    ASSERT_EQ(state.size(), 1u);
    EXPECT_TRUE(has(state[0], "<forwardingType>forwardImmediate</forwardingType><forwardStatus>true</forwardStatus>"))
        << state[0];

    // Forwarding to the device itself: the service refuses, nothing changes.
    request(setForwarding("2001", "forwardImmediate", "2001", "true"), APP, "0007");
    got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(fsnHandleCstaMessage(got[0].body.data(), static_cast<int32_t>(got[0].body.size()), FSN_ALIAS, FSN_ALIAS));
    got = drainAll();
    ASSERT_EQ(got.size(), 1u) << "an answer, no update";
    fromService(got[0].body.data(), got[0].body.size());
    texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "<operation>invalidForwardingDestination")) << texts[0];
}

// Which feature events are copied to the phone over CSTA over SIP: all but
// the static forwarding to the one-number device.
TEST(CstaForwardToThePhone, AllButTheStaticOneNumberForwardingAreCopied)
{
    int dup = 0;
    ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    const struct
    {
        int tag;
        const char* type;
        const char* item;
        bool copied;
    } cases[] = {
        {2178, "forwardImmediate", nullptr, true},
        {2178, nullptr, "staticOndActive", false},
        {2178, nullptr, "staticOndDN", false},
        {2178, nullptr, "voiceMailActive", true},
        {2177, nullptr, "staticOndActive", true},
    };
    for (const auto& c : cases)
    {
        auto e = cElementBase::Create(c.tag, GetCSTATags(), XMLNS_ECMA323_ED4);
        ASSERT_NE(e, nullptr);
        if (c.type != nullptr)
            e->SetData("forwardingType", c.type);
        if (c.item != nullptr)
            CtigateSetPrivateItem(*e, c.item, "true");
        EXPECT_EQ(cCtigateApplUagateEvent::copiedToPhone(*e), c.copied) << c.tag << " " << (c.item ? c.item : "");
    }
    CleanupCstaRules();
}
