// Subscriber and device look-ups against temporary translation and node databases: endpoint state by
// name, alias list and alias array, public DN, the database key of a sender, VIP state, setting texts,
// health-check requests and DNs, device kinds and the one-number-service desk device.
#include "sipTestParsed.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "aliasList.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// Runs the look-ups against two databases that the fixture fills before each of its tests, so the
// expected values follow from a few seeded rows. An alias text leads to endpoint 21 or 22, and the
// endpoint's subscriber index leads on to a public DN: index 4 has a record, index 99 has none.
// The health-check tests need no rows and run without the fixture; the one for DNs steers the
// shared sipCmnControl object. Results do not share one convention: getEpstateFromXLA and
// sipGetSubscriberPublicDN give 0 for success, getDbKeyForSipUri gives false.
std::string cSip::null_str;

namespace
{
using siptest::parsed;

// Places extra directly before Content-Length, so each header passed in it must end with its own
// CRLF, or Content-Length would run into that header's value. The from address decides which
// seeded alias a look-up by sender meets; the default leads to endpoint 21.
std::string request(const std::string& method, const std::string& extra, const std::string& from = "alice@example.com")
{
    return method + " sip:bob@example.com SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n"
                    "From: <sip:" + from + ">;tag=1\r\nTo: <sip:bob@example.com>\r\nCall-ID: c1@192.0.2.1\r\n"
                    "CSeq: 1 " + method + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

class UtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wibSpiInit();
        const std::string dir = vyttest::makeTempDirForProcess("sipcmnutils_");
        // Both paths have to be set before the provisioning and seeding below, or the rows would
        // not land in the temporary files.
        XLA::xlaSetDbPath(dir + "/translation.db");
        DAL::dalSetDbPath(dir + "/node.db");
        XLA::Endpoint ep;
        ep.m_epId = 21;
        ep.m_data.m_subscriberIndex = 4;
        ep.m_data.m_vip = true;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("alice@example.com", XLA::XLA_ALIAS_KIND_NAME, 21), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("4930100", XLA::XLA_ALIAS_KIND_NAME, 21), 0);
        // Starts from a fresh record so that the VIP flag of endpoint 21 does not carry over. The
        // VIP test expects false for 4930200, which is an alias of endpoint 22.
        ep = XLA::Endpoint{};
        ep.m_epId = 22;
        ep.m_data.m_subscriberIndex = 99;  // no subscriber record
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("ghost@example.com", XLA::XLA_ALIAS_KIND_NAME, 22), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("4930200", XLA::XLA_ALIAS_KIND_NAME, 22), 0);
        ASSERT_EQ(RSS::rssSeedSubscriber(4, "+4930100"), RSS::RSS_OK);
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath("");
    }
};
} // namespace

// The search order decides which of the first three texts is asked first:
// the endpoint of the first text in that order that the data holds answers.
TEST_F(UtilsTest, AliasListSearchOrders)
{
    // alice@example.com is endpoint 21, 4930200 endpoint 22.
    struct
    {
        int order;
        const char* first;
        const char* second;
        const char* third;
        int32_t epId;   // 0: not found
    } const cases[] = {
        {1, "alice@example.com", "4930200", "", 21},       // first before second
        {1, "", "4930200", "alice@example.com", 21},       // third before second
        {1, "nobody", "4930200", "", 22},                  // second after an unknown first
        {1, "alice@example.com", "", "", 21},              // one text
        {2, "alice@example.com", "4930200", "", 22},       // second first
        {5, "nobody", "", "alice@example.com", 21},        // then the first, then the third
        {2, "4930200", "", "alice@example.com", 22},       // first before third
        {0, "alice@example.com", "4930200", "", 0},        // no order: no text asked
        {-1, "alice@example.com", "", "", 0},
        {1, "", "", "", 0},                                // nothing to ask
    };
    for (const auto& c : cases)
    {
        aliasList list;
        list.setAlias(0, c.first);
        list.setAlias(1, c.second);
        list.setAlias(2, c.third);
        list.setAlias(3, "alice@example.com");  // beyond the third: never asked
        list.m_searchOrder = c.order;
        // Declared inside the loop so that an id found for one row cannot pass for the result of
        // the next.
        XLA::XlaEpInfoReplyMsg reply;
        const int rc = getEpstateFromXLA(&list, reply);
        SCOPED_TRACE(std::to_string(c.order) + " " + c.first + "/" + c.second + "/" + c.third);
        // The look-up gives 0 for found and 1 for not found, so an epId of 0 in the table turns
        // into an expected 1.
        EXPECT_EQ(rc, c.epId == 0 ? 1 : 0);
        if (c.epId != 0)
        {
            EXPECT_EQ(reply.m_epId, c.epId);
        }
    }
    // A text too long for an alias field fails rather than ask a cut alias.
    aliasList longText;
    longText.setAlias(0, std::string(200, 'a').c_str());
    // A known alias that order 1 would still reach, so the result 1 shows that the oversized first
    // text ends the search instead of being passed over.
    longText.setAlias(1, "alice@example.com");
    longText.m_searchOrder = 1;
    XLA::XlaEpInfoReplyMsg reply;
    EXPECT_EQ(getEpstateFromXLA(&longText, reply), 1);
}

TEST_F(UtilsTest, EndpointStateByNameArrayAndAliasList)
{
    XLA::XlaEpInfoReplyMsg reply;
    EXPECT_EQ(getEpstateFromXLA("alice@example.com", reply), 0);
    EXPECT_EQ(reply.m_epId, 21);
    EXPECT_EQ(getEpstateFromXLA("nobody", reply), 1);
    EXPECT_EQ(getEpstateFromXLA("", reply), 1);
    // The cast picks the text form of the look-up; a bare nullptr would fit the aliasList pointer
    // as well.
    EXPECT_EQ(getEpstateFromXLA(static_cast<const char*>(nullptr), reply), 1);
    // A name longer than an alias field is refused rather than cut to another alias.
    EXPECT_EQ(getEpstateFromXLA(std::string(200, 'a'), reply), 1);

    // Unknown and null entries are passed over and the first known one answers: 4930200 gives
    // endpoint 22 although 4930100, an alias of endpoint 21, follows it. With a count of 1 the
    // walk ends after "nobody" and fails.
    const char* names[] = {"nobody", nullptr, "4930200", "4930100"};
    EXPECT_EQ(getEpstateFromXLA(names, 4, reply), 0);
    EXPECT_EQ(reply.m_epId, 22);
    EXPECT_EQ(getEpstateFromXLA(names, 1, reply), 1);
    EXPECT_EQ(getEpstateFromXLA(static_cast<const char* const*>(nullptr), 2, reply), 1);

    EXPECT_EQ(getEpstateFromXLA(static_cast<aliasList*>(nullptr), reply), 1);
    // The endpoint id alone finds the endpoint.
    aliasList byId;
    // Takes the id left by the array look-up, so the failing calls in between must not have
    // cleared it: id 0 finds nothing, as the last check shows.
    byId.m_epId = reply.m_epId;
    // Kept aside because the next call writes into the same reply.
    const int32_t want = reply.m_epId;
    EXPECT_EQ(getEpstateFromXLA(&byId, reply), 0);
    EXPECT_EQ(reply.m_epId, want);
    byId.m_epId = 0;
    EXPECT_EQ(getEpstateFromXLA(&byId, reply), 1);
}

TEST_F(UtilsTest, PublicDnAndDatabaseKey)
{
    char out[32] = "untouched";
    // Index 5 has no subscriber record; the failure must leave the caller's buffer as it was.
    EXPECT_EQ(sipGetSubscriberPublicDN(out, sizeof(out), 5), 1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(sipGetSubscriberPublicDN(out, sizeof(out), 4), 0);
    EXPECT_STREQ(out, "+4930100");
    // Room for three characters and the NUL: "+4930100" becomes "+49" and the result is still 0,
    // so a caller cannot tell a cut DN from the return value.
    char small[4];
    EXPECT_EQ(sipGetSubscriberPublicDN(small, sizeof(small), 4), 0);
    EXPECT_STREQ(small, "+49");
    EXPECT_EQ(sipGetSubscriberPublicDN(nullptr, 0, 4), 1);

    char key[32] = {};
    EXPECT_FALSE(getDbKeyForSipUri(key, sizeof(key), parsed(request("INVITE", "")).get()));
    EXPECT_STREQ(key, "+4930100");
    EXPECT_TRUE(getDbKeyForSipUri(key, sizeof(key), parsed(request("INVITE", "", "carol@example.com")).get()));
    // This sender has an endpoint, but its subscriber index 99 has no record, so the look-up fails
    // one step later than for carol, who has no alias at all.
    EXPECT_TRUE(getDbKeyForSipUri(key, sizeof(key), parsed(request("INVITE", "", "ghost@example.com")).get()));
    cSip empty;
    EXPECT_TRUE(getDbKeyForSipUri(key, sizeof(key), &empty));
}

TEST_F(UtilsTest, VipStateAndSettingTexts)
{
    // True needs a known alias whose endpoint carries the flag. False covers both a known endpoint
    // without it and a name that is not found.
    EXPECT_TRUE(sipGetVipStatusFromXla("4930100"));
    EXPECT_FALSE(sipGetVipStatusFromXla("4930200"));
    EXPECT_FALSE(sipGetVipStatusFromXla("unknown"));
    EXPECT_FALSE(sipGetVipStatusFromXla(nullptr));

    const struct
    {
        const char* (*fn)(int);
        // Paired by position with the settings array below, so the last text belongs to setting 7,
        // not 4. The functions differ beyond setting 2: for 3 the SRTP and AEI texts end in MAX
        // while the ANAT, ICE and DTLS ones say OFF, and for 7 AEI stays at MAX where the others
        // say UNDEFINED.
        const char* texts[5];  // settings 0, 1, 2, 3, 7
    } table[] = {
        {sipGetXlaSRTP, {"EP_TRAMO_SRTP_SUPPORT_AUTOMATIC", "EP_TRAMO_SRTP_SUPPORT_ON", "EP_TRAMO_SRTP_SUPPORT_OFF",
                         "EP_TRAMO_SRTP_SUPPORT_MAX", "EP_TRAMO_SRTP_SUPPORT_UNDEFINED"}},
        {sipGetXlaAnat, {"EP_ANAT_SUPPORT_AUTOMATIC", "EP_ANAT_SUPPORT_ON", "EP_ANAT_SUPPORT_OFF", "EP_ANAT_SUPPORT_OFF",
                         "EP_ANAT_SUPPORT_UNDEFINED"}},
        {sipGetXlaICE, {"EP_ICE_SUPPORT_AUTOMATIC", "EP_ICE_SUPPORT_ON", "EP_ICE_SUPPORT_OFF", "EP_ICE_SUPPORT_OFF",
                        "EP_ICE_SUPPORT_UNDEFINED"}},
        {sipGetXlaAEI, {"EP_AEI_SUPPORT_AUTOMATIC", "EP_AEI_SUPPORT_ON", "EP_AEI_SUPPORT_OFF", "EP_AEI_SUPPORT_MAX",
                        "EP_AEI_SUPPORT_MAX"}},
        {sipGetXlaDTLS, {"EP_DTLS_SUPPORT_AUTOMATIC", "EP_DTLS_SUPPORT_ON", "EP_DTLS_SUPPORT_OFF", "EP_DTLS_SUPPORT_OFF",
                         "EP_DTLS_SUPPORT_UNDEFINED"}},
    };
    const int settings[5] = {0, 1, 2, 3, 7};
    for (const auto& row : table)
        for (int i = 0; i < 5; ++i)
            EXPECT_STREQ(row.fn(settings[i]), row.texts[i]) << row.texts[0] << " setting " << settings[i];
    EXPECT_STREQ(sipGetXlaSRTP(-1), "EP_TRAMO_SRTP_SUPPORT_UNDEFINED");
}

TEST(UtilsHealthCheck, RequestsByUserAgentLine)
{
    const struct
    {
        // The rows fix the matching rules: the header name may be in lower case and have a tab
        // before its colon, a folded line still belongs to the value, and the blank line ends the
        // headers. "TCG", "Tcg" and "TcG" match, but "tcg" does not.
        std::string text;
        bool tcg;
    } cases[] = {
        {"OPTIONS sip:a SIP/2.0\r\nUser-Agent: probe TCG/1\r\n\r\n", true},
        {"OPTIONS sip:a SIP/2.0\r\nuser-agent:Tcg\r\n\r\n", true},
        {"OPTIONS sip:a SIP/2.0\r\nUser-Agent: probe tcg\r\n\r\n", false},
        {"OPTIONS sip:a SIP/2.0\nUser-Agent\t: x\n\tmore TcG\n\n", true},
        {"OPTIONS sip:a SIP/2.0\r\nServer: TCG\r\n\r\n", false},
        {"OPTIONS sip:a SIP/2.0\r\nUser-Agents: TCG\r\n\r\n", false},
        {"OPTIONS sip:a SIP/2.0\r\nUser-Agent: x\r\n\r\nUser-Agent: TCG\r\n", false},
        {"OPTIONS sip:a SIP/2.0\r\nUser-Agent: TC", false},
        {"User-Agent: TCG", true},  // the last header without a line end
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTCGRequest(c.text.c_str(), static_cast<unsigned>(c.text.size())), c.tcg) << c.text;
    // The length bounds the walk: the letters after it are not read.
    const std::string cut = "User-Agent: TCG";
    // The text has 15 characters, so a length of 14 leaves out the final G and the match must
    // fail.
    EXPECT_FALSE(isTCGRequest(cut.c_str(), 14));
    EXPECT_FALSE(isTCGRequest(nullptr, 10));
}

TEST(UtilsHealthCheck, DnPrefixesBySwitch)
{
    sipCmnControl.setOfficeCode("999999999");
    // The digit after the office code picks the switch: 1 and 3 answer to the first argument, 2
    // and 4 to the second. So 999999999 followed by 10 matches here and no longer does once the
    // switches are swapped.
    sipCmnControl.setSystemHealthChecks(true, false);
    EXPECT_TRUE(isTCGDN("99999999910"));
    EXPECT_TRUE(isTCGDN("99999999930"));
    EXPECT_FALSE(isTCGDN("99999999920"));
    EXPECT_FALSE(isTCGDN("99999999940"));
    sipCmnControl.setSystemHealthChecks(false, true);
    EXPECT_FALSE(isTCGDN("99999999910"));
    EXPECT_TRUE(isTCGDN("99999999920"));
    // One digit after the office code is enough, since the test is on a prefix.
    EXPECT_TRUE(isTCGDN("9999999994"));
    EXPECT_TRUE(sipCmnControl.bypassDA("99999999940"));
    EXPECT_FALSE(isTCGDN(""));
    EXPECT_FALSE(isTCGDN(nullptr));
    // The control object outlives this test, so both switches are turned off again for whatever
    // runs next.
    sipCmnControl.setSystemHealthChecks(false, false);
}

TEST_F(UtilsTest, DeviceKinds)
{
    // Returns the owner of the parsed message; as a temporary it lives until the end of the full
    // expression, which keeps the pointer from get() valid during the check.
    auto ua = [](const std::string& text) { return parsed(request("REGISTER", "User-Agent: " + text + "\r\n")); };
    EXPECT_TRUE(isUserAgentBrandelType(ua("Brandel desk 3.1").get()));
    EXPECT_FALSE(isUserAgentBrandelType(ua("Other phone").get()));
    EXPECT_FALSE(isUserAgentBrandelType(parsed(request("REGISTER", "")).get()));

    // The entries are in lower case, yet "pocket" must match "Pocket/2": letter case does not
    // count here, unlike in the WebRTC check below.
    sipCmnControl.setAllowedMobileUserAgentTypes({"mobileclient", "pocket"});
    EXPECT_TRUE(isDeviceMobile(ua("Pocket/2").get()));
    EXPECT_FALSE(isDeviceMobile(ua("Desk").get()));
    EXPECT_FALSE(isDeviceMobile(parsed(request("REGISTER", "")).get()));
    sipCmnControl.setAllowedMobileUserAgentTypes({});

    EXPECT_TRUE(isDeviceTolvane(ua("Browser WebRTC 1").get()));
    EXPECT_FALSE(isDeviceTolvane(ua("Browser webrtc 1").get()));

    auto contact = [](const std::string& param) {
        // The parameter stands outside the angle brackets, which makes it a parameter of the
        // Contact header and not of the URI.
        return parsed(request("REGISTER", "Contact: <sip:alice@192.0.2.1>;+uc=" + param + "\r\n"));
    };
    EXPECT_TRUE(isDeviceIOS10orLaterSDK(contact("\"SIP only\"").get()));
    EXPECT_TRUE(isDeviceIOS10orLaterSDK(contact("\"SIP/UC dual mode\"").get()));
    // The start of an accepted value is not enough; "SIP only" matches and "SIP" does not.
    EXPECT_FALSE(isDeviceIOS10orLaterSDK(contact("\"SIP\"").get()));
    EXPECT_FALSE(isDeviceIOS10orLaterSDK(parsed(request("REGISTER", "")).get()));
}

TEST_F(UtilsTest, DeskDeviceOfTheOneNumberService)
{
    EXPECT_TRUE(isOndDevice(parsed(request("REGISTER", "X-Brandel-YRVO: on\r\n")).get()));
    EXPECT_FALSE(isOndDevice(parsed(request("REGISTER", "")).get()));
    EXPECT_TRUE(isOndDevice(parsed(request("NOTIFY", "Event: x-brandel-mobile\r\n")).get()));
    // The same event counts in a NOTIFY but not in a SUBSCRIBE, so the method is part of the
    // decision.
    EXPECT_FALSE(isOndDevice(parsed(request("SUBSCRIBE", "Event: x-brandel-mobile\r\n")).get()));
    EXPECT_FALSE(isOndDevice(parsed(request("NOTIFY", "Event: presence\r\n")).get()));

    ASSERT_EQ(SDAL::sdalSeedServiceData("4930100", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "4930177"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("4930300", SDAL::SDAL_SVC_ONS_DESK_DEVICE, ""), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("4930177", SDAL::SDAL_SVC_OND_ONS_NUMBER, "4930100"), SDAL::SDAL_OK);
    // The buffer is both input and output, so it must have room for the desk number that replaces
    // the DN.
    char dn[16] = "4930100";
    getOndDnFromOnsDn(dn, sizeof(dn));
    EXPECT_STREQ(dn, "4930177");
    std::strcpy(dn, "4930100");
    // The size limits what is written, not the DN that is looked up: the full 4930100 still finds
    // its record, and 4930177 is then cut to four characters and the NUL.
    getOndDnFromOnsDn(dn, 5);  // the desk number is cut to the caller's size
    EXPECT_STREQ(dn, "4930");
    char empty[16] = "4930300";
    getOndDnFromOnsDn(empty, sizeof(empty));
    EXPECT_STREQ(empty, "4930300");
    // Without a record the DN stays as given, so the caller cannot tell from the buffer alone that
    // nothing was found.
    char unknown[16] = "4930999";
    getOndDnFromOnsDn(unknown, sizeof(unknown));
    EXPECT_STREQ(unknown, "4930999");

    std::string desk = "4930177";
    getOnsDnFromOndDn(desk);
    EXPECT_EQ(desk, "4930100");
    std::string other = "4930999";
    getOnsDnFromOndDn(other);
    EXPECT_EQ(other, "4930999");
    // A DN longer than the record's field is cut to 15 characters for the read, never overrun.
    std::string longDn(40, '4');
    // The cut applies to the key of the read alone; when nothing is found, the caller's string
    // keeps all 40 characters.
    getOnsDnFromOndDn(longDn);
    EXPECT_EQ(longDn, std::string(40, '4'));
}
