// Number translation look-ups: nature-of-address codes both ways, the home
// DN and SIP-Q decision, ENUM results with and without port, host names.
#include "DalDb.h"
#include "OpRtt.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "cMsgIPAddress.h"
#include "sipXlaInterface.h"
#include "UceSetup.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDLPInterface.h"
#include "sipTempUriData.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// Checks the number helpers of the SIP application against small tables and databases filled by
// the tests themselves. The code conversions run without data; the other tests use a fixture that
// points the translation and node databases at a new directory, so each begins without the rows of
// another. A test first provisions subscribers, endpoints, ENUM or host rows, then calls the
// look-up and compares result, output arguments and, for the home DN decision, the trace lines
// written. The last test takes the same ENUM data through a whole SETUP.
TEST(SipNumber, NatureOfAddressCodes)
{
    // The two directions are no mirror of each other: an unknown nature in the private plan goes
    // out as E164_NOA_UNKNOWN, while code 24 comes back as unknown in the private plan.
    struct
    {
        eGenericPartyNOA noa;
        eNumberingPlan plan;
        XLA::E164NatureOfAddr code;
    } const toXla[] = {
        {UCE_NOA_SUBSCRIBER, UCE_NP_ISDN, XLA::E164_NOA_SUBSCRIBER},
        {UCE_NOA_NATIONAL, UCE_NP_ISDN, XLA::E164_NOA_NATIONAL},
        {UCE_NOA_INTERNATIONAL, UCE_NP_ISDN, XLA::E164_NOA_INTERNATIONAL},
        {UCE_NOA_SUBSCRIBER, UCE_NP_PRIVATE, XLA::E164_NOA_PRIVATE_SUBSCRIBER},
        {UCE_NOA_NATIONAL, UCE_NP_PRIVATE, XLA::E164_NOA_PRIVATE_NATIONAL},
        {UCE_NOA_INTERNATIONAL, UCE_NP_PRIVATE, XLA::E164_NOA_PRIVATE_INTERNATIONAL},
        {UCE_NOA_UNKNOWN, UCE_NP_PRIVATE, XLA::E164_NOA_UNKNOWN},  // not 24
        {UCE_NOA_SUBSCRIBER, UCE_NP_UNKNOWN, XLA::E164_NOA_UNKNOWN},
    };
    for (const auto& c : toXla)
    {
        // No row expects this start value, so a conversion that leaves its output unwritten is
        // noticed.
        XLA::E164NatureOfAddr code = XLA::E164_NOA_PRIVATE_UNKNOWN;
        convertUceNoaToXlaNoa(c.noa, c.plan, code);
        EXPECT_EQ(code, c.code) << c.noa << "/" << c.plan;
    }
    struct
    {
        // A plain int, so that a row can hold a bare number; 0 and 7 both have to end as unknown
        // in nature and plan.
        int code;
        eGenericPartyNOA noa;
        eNumberingPlan plan;
    } const toUce[] = {
        {2, UCE_NOA_NATIONAL, UCE_NP_ISDN},       {3, UCE_NOA_INTERNATIONAL, UCE_NP_ISDN},
        {21, UCE_NOA_SUBSCRIBER, UCE_NP_PRIVATE}, {24, UCE_NOA_UNKNOWN, UCE_NP_PRIVATE},
        {0, UCE_NOA_UNKNOWN, UCE_NP_UNKNOWN},     {7, UCE_NOA_UNKNOWN, UCE_NP_UNKNOWN},
    };
    for (const auto& c : toUce)
    {
        // The last four rows expect both outputs to differ from these presets and so prove that
        // both are written.
        eGenericPartyNOA noa = UCE_NOA_NATIONAL;
        eNumberingPlan plan = UCE_NP_ISDN;
        convertXlaNoaToUceNoa(static_cast<XLA::E164NatureOfAddr>(c.code), noa, plan);
        EXPECT_EQ(noa, c.noa) << c.code;
        EXPECT_EQ(plan, c.plan) << c.code;
    }
}

namespace
{
class SipNumberData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counts across the fixture objects of the process, giving /t1, /t2 and so on below one
        // common directory.
        static int n = 0;
        const std::string dir = vyttest::makeTempDirForProcess("sipnumber_") + "/t" + std::to_string(++n);
        XLA::xlaSetDbPath(dir + "/translation.db");
        DAL::dalSetDbPath(dir + "/node.db");
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath("");
    }
    // Provisions an endpoint and a name that leads to it by the shared endpoint id. A failed
    // ASSERT in here ends this helper, not the test that called it.
    static void endpointAlias(int32_t epId, uint32_t attrs, const char* alias)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_attributes = attrs;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
    }
};
} // namespace

// Each decision is traced with its own line.
TEST_F(SipNumberData, HomeDnAndSipqEndpoint)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "1000"), RSS::RSS_OK);  // the caller
    ASSERT_EQ(RSS::rssSeedSubscriber(2, "2000"), RSS::RSS_OK);
    endpointAlias(30, 0x200, "3000");  // SIP-Q
    endpointAlias(40, 0, "4000");
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipnumber-trace-").c_str(), 1);
    // The trace is reopened after the directory has been set, so that its file lies where the test
    // reads it.
    OpRttReopen();
    // The lines looked for are informational as well as error lines, so both kinds are switched
    // on; the mask goes back to 0 at the end.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    // A result of 0 stands for a home DN or interworking, 1 for the rest, failures included.
    // Forcing turns the 0 of endpoint 4000 into 1 but leaves the 0 of home DN 2000. Caller 9 has
    // no subscriber row; its case stands twice because one call writes two lines and a row checks
    // one.
    struct
    {
        unsigned caller;
        const char* called;
        bool force;
        int result;
        const char* traced;
    } const cases[] = {
        // home DN, even forced
        {1, "2000", false, 0, "] sipCheckHomeDnAndSIPQEndpoint() - Home DN"},
        {1, "2000", true, 0, "] sipCheckHomeDnAndSIPQEndpoint() - Home DN"},
        // SIP-Q: tandem
        {1, "3000", false, 1, "] (3000) This is SIPQ Endpoint for CCS Cisc Call, tandem handling \n"},
        // interworking unless forced
        {1, "4000", false, 0, "] (4000) This is NOT SIPQ Endpoint for CCS Cisc Call, interworking handling"},
        {1, "4000", true, 1, "] (4000) Not HomeDn, send this request to UCE"},
        // unknown: the call engine decides
        {1, "5000", false, 1, "] (5000) Not HomeDn, send this request to UCE"},
        // no number; unknown caller
        {1, "", false, 1, "] () Dest DN is emplty returning error"},
        {9, "2000", false, 1, "] sipGetCallingOrigInfo: readSubSvcEntry failed with m_SubscriberIndex=9"},
        {9, "2000", false, 1, "] (2000) sipGetCallingOrigInfo failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.called) + " force " + std::to_string(c.force) + " caller " +
                     std::to_string(c.caller));
        // The trace file grows from row to row; only what is added behind this size belongs to the
        // call below.
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(sipCheckHomeDnAndSIPQEndpoint(c.caller, UCE_NOA_SUBSCRIBER, UCE_NP_ISDN, c.called, c.force), c.result);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(c.traced), std::string::npos) << written;
    }
    // A null number gives 1, as the empty one does.
    EXPECT_EQ(sipCheckHomeDnAndSIPQEndpoint(1, UCE_NOA_SUBSCRIBER, UCE_NP_ISDN, nullptr, false), 1);
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The translation of a called number goes out with the caller's origin as
// its service entry gives it: numbering plan, class of service and rate area
// (texts read as numbers) in the origin record, the calling location code
// beside it; an entry that cannot be read gives no request.
TEST_F(SipNumberData, TranslationCarriesTheCallersOriginAndCallingLocation)
{
    RSS::SubscriberSvc svc;
    std::strcpy(svc.m_SubscriberID, "1000");
    std::strcpy(svc.m_SubscriberDN, "1000");
    // The look-up goes by this index, not by the DN: 7 finds the entry, and 9 below finds none.
    svc.m_SubscriberIndex = 7;
    std::strcpy(svc.m_Status, "1");
    // Rate area and class of service are texts here and have to arrive as the numbers 12 and 34.
    std::strcpy(svc.m_RateAreaId, "12");
    std::strcpy(svc.m_ClassOfServiceId, "34");
    svc.m_NumberingPlanId = 5;
    std::strcpy(svc.m_CallingLocation, "4711");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(svc), RSS::RSS_OK);

    XLA::XlaE164TransReqMsg req;
    ASSERT_TRUE(sipE164TransOrigin(7, req));
    EXPECT_EQ(req.m_origInfo.m_npid, 5);
    EXPECT_EQ(req.m_origInfo.m_classOfService, 34);
    EXPECT_EQ(req.m_origInfo.m_rateArea, 12);
    EXPECT_STREQ(req.m_callingLocation, "4711");

    XLA::XlaE164TransReqMsg none;
    EXPECT_FALSE(sipE164TransOrigin(9, none));
    // After a failed read the location is still empty, so nothing of the entry read before shows
    // up here.
    EXPECT_STREQ(none.m_callingLocation, "");
}

TEST_F(SipNumberData, EnumResults)
{
    ASSERT_EQ(XLA::xlaProvisionEnum("+4930111", "sip:+4930111@10.1.2.3:5070;user=phone"), 0);
    ASSERT_EQ(XLA::xlaProvisionEnum("+4930222", "sip:+4930222@10.1.2.4;user=phone"), 0);
    ASSERT_EQ(XLA::xlaProvisionEnum("+4930333", "sip:+4930333@gw.example.net:5080"), 0);
    ASSERT_EQ(XLA::xlaProvisionEnum("+4930444", "sip:+4930444@nowhere.example.net"), 0);
    // Spelled differently from the host in the URI of +4930333, so the look-up must ignore case to
    // get 10.9.8.7.
    ASSERT_EQ(XLA::xlaProvisionHostAddress("GW.example.net", "10.9.8.7"), 0);
    // Result 0 gives an address, 1 a URI whose host has no address, 2 a number without a row. The
    // port is set as soon as a URI is found: 5060 where the URI names none, even with result 1.
    // With result 2 the preset -1 stays.
    struct
    {
        const char* number;
        int result;
        const char* address;
        int port;
    } const cases[] = {
        {"+4930111", 0, "10.1.2.3", 5070},
        {"+4930222", 0, "10.1.2.4", 5060},
        {"+4930333", 0, "10.9.8.7", 5080},  // a host name through the host rows
        {"+4930444", 1, "", 5060},
        {"+4930999", 2, "", -1},            // unknown to ENUM
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.number);
        cMsgIPAddress address;
        address.init();
        int port = -1;
        EXPECT_EQ(getEnumFromXLA(address, c.number, port), c.result);
        EXPECT_EQ(port, c.port);
        char text[IP_ADDRESS_TEXT_SIZE];
        EXPECT_STREQ(address.getIPAddressText(text, sizeof(text)), c.address);
    }
    cMsgIPAddress address;
    address.init();
    // Here true means failure: the unknown host gives true, the provisioned one false.
    EXPECT_TRUE(getTransUriFromXLA(address, "unknown.example.net", 5060));
    EXPECT_FALSE(getTransUriFromXLA(address, "gw.EXAMPLE.net", 5060));
}

// A SETUP routed by ENUM: the INVITE goes to the translated address and the
// call keeps the URI's host (and, for a name, the address it resolved to)
// in its look-up object for the answer.
TEST_F(SipNumberData, EnumRoutedSetupKeepsTheChosenHost)
{
    ASSERT_EQ(XLA::xlaProvisionEnum("4930511", "sip:+4930511@10.1.2.3:5070;user=phone"), 0);
    ASSERT_EQ(XLA::xlaProvisionEnum("4930533", "sip:+4930533@gw5.example.net:5080"), 0);
    ASSERT_EQ(XLA::xlaProvisionHostAddress("gw5.example.net", "10.9.8.5"), 0);
    struct
    {
        const char* number;
        const char* contact;
        const char* host;
        const char* second;
    } const cases[] = {
        {"4930511", "10.1.2.3", "10.1.2.3", ""},
        {"4930533", "10.9.8.5", "gw5.example.net", "10.9.8.5"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.number);
        // A new context for each row, so that the look-up object holds nothing of the previous
        // number.
        cSipContext ctx;
        ctx.init();
        cSipBaseCallpAppl appl;
        auto setup = std::make_unique<cUceSetup>();
        setup->m_calledParty.setE164Address(c.number);
        // The number travels as the host name of the connect address, and its type says that it is
        // to be resolved by ENUM; setParam marks the address as present in the SETUP.
        setup->m_connectAddressType = UCE_IP_ADDRESS_ENUM;
        setup->m_connectAddress.m_host.setHostAddressDomainName(c.number);
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
        sTempUriData record;
        ASSERT_EQ(appl.getContactFromSetup(&ctx, &record, setup.get()), 0);
        EXPECT_EQ(record.m_contactInfo[0].m_url.m_host, c.contact);
        const cSipDLPInterface* dlp = sipDlpInterfaceOf(&ctx);
        ASSERT_NE(dlp, nullptr);
        EXPECT_STREQ(dlp->m_enumHost, c.host);
        EXPECT_STREQ(dlp->m_enumHost2, c.second);
        // The look-up object belongs to the context's call and is released before the context goes
        // out of scope.
        sipDlpInterfaceDelete(&ctx);
    }
}
