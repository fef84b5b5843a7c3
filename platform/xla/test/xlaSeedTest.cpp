// The seed file: the node's sample seeds and translates, a bad line or a refused record names its
// line and writes nothing (neither translation nor subscriber data). The translation data is the
// node's own file; the subscriber data is on either engine of the node database.
#include "BgApi.h"
#include "OpTime.h"
#include "RssKeysetInfo.h"
#include "RssSubscriber.h"
#include "SdalFeatureSvcData.h"
#include "SdalForwardSvcData.h"
#include "SdalSvcData.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "XlaSeed.h"
#include "XlaTranslate.h"
#include "XlaTranslator.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace
{
using namespace XLA;

class XlaSeedTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        daltest::cNodeEngineTest::SetUp();
        xlaSetDbPath(m_dir + "/translation.db");
    }
    void TearDown() override
    {
        xlaSetDbPath("");
        daltest::cNodeEngineTest::TearDown();
    }

    std::string file(const std::string& text)
    {
        const std::string path = m_dir + "/seed.txt";
        std::ofstream(path) << text;
        return path;
    }
    static int translate(const char* digits, XlaTransReplyMsg& reply)
    {
        XlaTransResult result;
        EXPECT_EQ(xlaUtility::translateAddress(XlaOrigInfo{}, digits, reply, result), 0);
        return reply.m_returnCode;
    }
    // The status of the subscriber record of `number`; empty when there is none.
    static std::string subscriberStatus(const char* number)
    {
        RSS::SubscriberSvc rec;
        std::strcpy(rec.m_SubscriberID, number);
        return RSS::SubSvcTblModifier::readSubSvcEntry(rec) == RSS::RSS_OK ? rec.m_Status : "";
    }
};
DAL_ON_BOTH_ENGINES(XlaSeedTest);

TEST_P(XlaSeedTest, NodeSampleSeedsAndTranslates)
{
    std::string error;
    ASSERT_EQ(xlaSeedFile(XLA_SEED_SAMPLE, error), 0) << error;
    XlaTransReplyMsg reply;
    ASSERT_EQ(translate("2002", reply), XLA_RC_SUCCESS);
    EXPECT_EQ(static_cast<const XlaEndpointRoute*>(reply.m_routeList.getRoute(0))->m_epId, 2);
    ASSERT_EQ(translate("0711", reply), XLA_RC_SUCCESS);
    EXPECT_STREQ(static_cast<const XlaEndpointRoute*>(reply.m_routeList.getRoute(0))->m_outDigits, "711");
    ASSERT_EQ(translate("112", reply), XLA_RC_SUCCESS);
    EXPECT_EQ(reply.m_callInfo.m_callType, XLA_CALL_TYPE_EMERGENCY);
    ASSERT_EQ(translate("5555", reply), XLA_RC_INVALID_ADDRESS);
    // The unassigned-number intercept and the absent-subscriber intercept
    // (319) each release the call at once, with no announcement: the caller
    // gets the cause's answer (404, 480), not a normal clearing.
    for (const int32_t id : {XLA_RC_INTCPT_MAP[XLA_RC_INVALID_ADDRESS], 319})
    {
        SCOPED_TRACE(id);
        XlaInterceptReplyMsg intercept;
        ASSERT_EQ(getIntercept(id, intercept), 0);
        ASSERT_EQ(intercept.m_treatments.count(), 1);
        EXPECT_EQ(intercept.m_treatments.getTrt(0)->m_type, XLA_TRT_RELCALL);
    }

    XlaContactListReplyMsg& contacts = xlaThreadContactReply();
    XlaContactListReqMsg req;
    req.m_epId = 1;
    ASSERT_EQ(xlaGetContactList(req, contacts), 1);
    ASSERT_EQ(contacts.m_numContacts, 1);
    EXPECT_STREQ(contacts.m_contacts[0].m_host, "127.0.0.1");
    // Every sample subscriber can call: an active subscriber record each,
    // named by its endpoint.
    for (const char* number : {"2001", "2002", "2003", "2004"})
    {
        SCOPED_TRACE(number);
        EXPECT_EQ(translate(number, reply), XLA_RC_SUCCESS);
        EXPECT_EQ(subscriberStatus(number), "1");
        XlaEpInfoReqMsg request;
        ASSERT_TRUE(request.addAlias(number));
        XlaEpInfoReplyMsg ep;
        ASSERT_EQ(xlaGetEpInfo(request, ep), 1);
        EXPECT_EQ(ep.m_accountAuth, 1);
        RSS::SubscriberSvc sub;
        sub.m_SubscriberIndex = ep.m_subscriberIndex;
        ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(sub), RSS::RSS_OK);
        EXPECT_STREQ(sub.m_SubscriberDN, number);
        // What a CTI application may change: do-not-disturb, and the three
        // forwardings (off, changeable).
        EXPECT_TRUE(SDAL::SdalSvcDataModifier::isServiceAssignedToDn(number, SDAL::SDAL_SVC_DND, 0));
        for (int32_t service : {12, 13, 14})
        {
            SDAL::sCfSvcData cf;
            std::strcpy(cf.m_dn, number);
            cf.m_serviceNumber = service;
            EXPECT_TRUE(SDAL::SdalSvcDataModifier::isServiceAssignedToDn(number, service, 0)) << service;
            ASSERT_EQ(SDAL::sdalReadCfRecord(cf), SDAL::SDAL_OK) << service;
            EXPECT_EQ(cf.m_status, 0) << service;
            EXPECT_NE(cf.m_privilege, 0) << service;
        }
    }
}

// An endpoint that must register (attrs=4096) translates as not registered
// unless it has a live binding: a static contact or a registration not yet
// expired counts; an expired one, which the registrar's audit keeps a while
// longer, does not, nor does none at all.
TEST_P(XlaSeedTest, ARegistrationRequiredEndpointNeedsALiveBinding)
{
    std::string error;
    ASSERT_EQ(xlaSeedFile(file("endpoint 7 8 auth=1 attrs=4096 public=2007\nalias 2007 7\n"
                               "code 0 2 endpoint 0 4 4\n"),
                          error),
              0)
        << error;
    XlaTransReplyMsg reply;
    EXPECT_EQ(translate("2007", reply), XLA_RC_EP_NOT_REGISTERED) << "no binding";
    const int32_t now = static_cast<int32_t>(wibTime());
    struct sCase
    {
        const char* what;
        int32_t ttl, expiration;
        XlaReturnCode expected;
    };
    const sCase cases[] = {
        {"a static contact", 0, 0, XLA_RC_SUCCESS},
        {"a registration with 60 s left", 120, now + 60, XLA_RC_SUCCESS},
        {"a registration expired 5 s ago", 60, now - 5, XLA_RC_EP_NOT_REGISTERED},
    };
    int32_t binding = 70;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        XlaContact contact;
        contact.m_bindingId = ++binding;
        std::strcpy(contact.m_host, "127.0.0.1");
        contact.m_port = 5077;
        contact.m_timeToLive = c.ttl;
        contact.m_expiration = c.expiration;
        ASSERT_EQ(xlaProvisionContact(7, contact), 0);
        EXPECT_EQ(translate("2007", reply), c.expected);
        ASSERT_EQ(xlaRemoveContact(binding), 0);
    }
}

// A device record names the line a device shows as its prime line: its own
// port first, an entry for any port (0) otherwise.
TEST_P(XlaSeedTest, DevicesGetTheirPrimeLine)
{
    std::string error;
    ASSERT_EQ(xlaSeedFile(file("device 10.0.0.1 5062 2010\ndevice 10.0.0.1 0 2011\n"), error), 0) << error;
    XlaDevicePrimeAoRReplyMsg reply;
    ASSERT_EQ(xlaGetDevicePrimeAoR("10.0.0.1", 5062, "test", reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA_RC_FOUND);
    EXPECT_STREQ(reply.m_primeAoR, "2010");
    ASSERT_EQ(xlaGetDevicePrimeAoR("10.0.0.1", 5070, "test", reply), 1);
    EXPECT_STREQ(reply.m_primeAoR, "2011");
    ASSERT_EQ(xlaGetDevicePrimeAoR("10.0.0.2", 5062, "test", reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA_RC_NOT_FOUND);
}

// A subscriber of a business group, and the group's own data of a service.
TEST_P(XlaSeedTest, ASubscribersBusinessGroupAndItsServiceEntry)
{
    std::string error;
    ASSERT_EQ(xlaSeedFile(file("subscriber 5 2005 bg=4\ngroupservice 4 110 data=aaaaaaaaaaaa<\n"), error), 0)
        << error;
    RSS::SubscriberSvc sub;
    std::strcpy(sub.m_SubscriberID, "2005");
    ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(sub), RSS::RSS_OK);
    EXPECT_STREQ(sub.m_BusinessGroupId, "4");
    EXPECT_EQ(sub.m_External, 0);
    // A subscriber whose number is also reached outside this switch.
    ASSERT_EQ(xlaSeedFile(file("subscriber 6 2006 external=1\n"), error), 0) << error;
    std::strcpy(sub.m_SubscriberID, "2006");
    ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(sub), RSS::RSS_OK);
    EXPECT_EQ(sub.m_External, 1);
    BGAPI::ServiceEntry entry;
    entry.m_serviceId = 110;
    ASSERT_EQ(BGAPI::BgApi::getServiceEntry(4, entry), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(entry.m_data), "aaaaaaaaaaaa<");
    entry.m_serviceId = 111;
    EXPECT_EQ(BGAPI::BgApi::getServiceEntry(4, entry), 3);
}

// A keyset profile's own information: a private line, no call-forward
// notices.
TEST_P(XlaSeedTest, AKeysetsInformation)
{
    std::string error;
    ASSERT_EQ(xlaSeedFile(file("keyset 5 private=1 cfwd=0\n"), error), 0) << error;
    RSS::KeysetInfo info;
    info.m_profileId = 5;
    ASSERT_EQ(RSS::KeysetInfoTblModifier::readKeysetInfoEntry(info), RSS::RSS_OK);
    EXPECT_EQ(info.m_privateLine, 1);
    EXPECT_EQ(info.m_cfwdNotifyIndicator, 0);
}

// An access code names its service.
TEST_P(XlaSeedTest, AnAccessCodeNamesItsService)
{
    std::string error;
    ASSERT_EQ(xlaSeedFile(file("accesscode 8211 211\n"), error), 0) << error;
    XLA::AnalyzeE164DnRequestMsg request;
    std::strcpy(request.m_digits, "8211");
    XLA::AnalyzeE164DnReplyMsg reply;
    ASSERT_EQ(XLA::XlaTranslator::analyzeE164Dn(request, reply), 0);
    EXPECT_EQ(reply.m_routeKind, XLA::XLA_ROUTE_SVC);
    EXPECT_EQ(reply.m_serviceId, 211);
}

// An endpoint line's fields reach the endpoint's data as the look-ups
// answer it; left out, each is 0 (no session limits).
TEST_P(XlaSeedTest, AnEndpointLinesFieldsReachItsData)
{
    struct sCase
    {
        const char* line;
        int32_t profile;
        uint32_t attributes;
        int32_t sdes;
        bool limits;
    };
    const sCase cases[] = {
        {"endpoint 1 8 auth=1", 0, 0, 0, false},
        {"endpoint 1 8 auth=1 profile=1 attrs=1 sdes=1 limits=1", 1, 1, 1, true},
        {"endpoint 1 8 auth=1 profile=3 attrs=0x41 sdes=0 limits=0", 3, 0x41, 0, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::string error;
        ASSERT_EQ(xlaSeedFile(file(std::string(c.line) + "\nalias 2001 1\n"), error), 0) << error;
        XlaEpInfoReqMsg request;
        ASSERT_TRUE(request.addAlias("2001"));
        XlaEpInfoReplyMsg ep;
        ASSERT_EQ(xlaGetEpInfo(request, ep), 1);
        EXPECT_EQ(ep.m_epProfileId, c.profile);
        EXPECT_EQ(ep.m_attributes, c.attributes);
        EXPECT_EQ(ep.m_sdesSupport, c.sdes);
        EXPECT_EQ(ep.m_sessLimitsPresent, c.limits);
        ASSERT_EQ(xlaRemoveEndpoint(1), 0);
    }
}

TEST_P(XlaSeedTest, BadFilesWriteNothing)
{
    const std::string good = "endpoint 1 8\nalias 2001 1\n";
    struct sCase
    {
        std::string tail;
        const char* error;  // the end of the message
    };
    const sCase cases[] = {
        {"# comment\n\ncode 0 2 nowhere 0 4 4\n", ":5: unknown destination \"nowhere\""},
        {"endpoint 2 9\n", ":3: endpoint type must be 2, 8 or 16"},
        {"route 1 1 x 0 -\n", ":3: field 3 is not a number"},
        {"alias 2002\n", ":3: alias needs 2 fields"},
        {"phone 2 2\n", ":3: unknown record \"phone\""},
        {"endpoint 2 8 colour=3\n", ":3: unknown field colour="},
        {"code 0 2 endpoint 0 5 4\n", ":3: record refused"},  // refused when written: rolled back
        {"route 1 1 10 0 0a\n", ":3: record refused"},
        {"subscriber x 2005\n", ":3: field 1 is not a number"},
        {"subscriber 5 2005 status=12345\n", ":3: subscriber index, number, status or business group out of range"},
        {"accesscode 8211 x\n", ":3: field 2 is not a number"},
        {"keyset 5 private=2\n", ":3: keyset profile, private or cfwd out of range"},
        {"subscriber 5 2005 bg=x\n", ":3: subscriber index, number, status or business group out of range"},
        {"subscriber 5 2005 external=2\n", ":3: subscriber external mark must be 0 or 1"},
        {"groupservice 4 110 data=" + std::string(129, 'a') + "\n",
         ":3: business group, service id or data out of range"},
        {"device 10.0.0.1 70000 2010\n", ":3: device host, port or prime address of record out of range"},
        {"device 10.0.0.1 5060\n", ":3: device needs 3 fields"},
        // A subscriber written before a refused record is rolled back too.
        {"subscriber 5 2005\ncode 0 2 endpoint 0 5 4\n", ":4: record refused"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.tail);
        std::string error;
        const std::string path = file(good + c.tail);
        ASSERT_EQ(xlaSeedFile(path, error), 1);
        EXPECT_EQ(error, path + c.error);
        XlaTransReplyMsg reply;
        EXPECT_EQ(translate("2001", reply), XLA_RC_INVALID_ADDRESS);
        EXPECT_EQ(subscriberStatus("2005"), "");
    }
    std::string error;
    EXPECT_EQ(xlaSeedFile(m_dir + "/missing.txt", error), 1);
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}
} // namespace
