// The device library of the plug-in over seeded translation and service
// data: translation of a number into the form the switch presents it in
// (origin device, service prefix codes, failures, the home-number flag) and
// the one-number-service readers and home-number tests.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "CstaFqn.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "DalDb.h"
#include "UceDisplay.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"
#include "XlaTranslate.h"

namespace
{
// 2001 dials in numbering plan 0, 2002 in plan 1, where 5xxx reaches an
// endpoint (in plan 0 such a number is disconnected). 18 and 17 are service
// prefix access codes of the kinds ACID (255) and CIDSS (21); 45 another
// service; 123 an endpoint alias. 3000 is a one-number-service number with
// a mobile-client WiFi device.
const char* const kSeed = R"(endpoint 1 8 auth=1 public=2001 sub=2001
alias 2001 1
subscriber 2001 2001
endpoint 2 8 auth=1 npid=1 public=2002 sub=2002
alias 2002 2
subscriber 2002 2002
endpoint 3 8
alias 123 3
endpoint 5 8 npid=1
alias 5100 5
code 0 2 endpoint 0 4 4
code 1 2 endpoint 0 4 4
code 1 5 endpoint 0 4 4
code 0 5 disconnected 0 4 4
code 0 12 endpoint 0 3 3
code 0 18 service 255 3 10
code 0 17 service 21 3 10
code 0 45 service 77 3 10
service 3000 249 data=3999
service 3000 162 data=3001
)";

class CstaDeviceLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("cstadevlib_");
        XLA::xlaSetDbPath(m_dir + "/translation.db");
        DAL::dalSetDbPath(m_dir + "/node.db");
        const std::string path = m_dir + "/seed.txt";
        std::ofstream(path) << kSeed;
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(path, error), 0) << error;
        std::memset(static_cast<void*>(&svc_data), 0, sizeof svc_data);
        setSide(0);
    }
    void TearDown() override
    {
        g_pCstaSvcCtx = nullptr;
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath("");
    }
    // The side block processed, with 2001 as its A party and 2002 as its B party.
    static void setSide(int32_t side)
    {
        g_pCstaSvcCtx = &svc_data.m_side[side];
        g_pCstaSvcCtx->m_localSide = side;
        setDevice(CSTA_A_PARTY, "2001");
        setDevice(CSTA_B_PARTY, "2002");
    }
    static void setDevice(int32_t role, const char* dn)
    {
        sCstaDeviceInfo& d = g_pCstaSvcCtx->m_device[role];
        d.init();
        d.infoAvailability = 1;
        d.deviceID.setDn(dn);
    }
    static std::string dnOf(const sUceDisplayInfo& display)
    {
        return std::string(display.m_number.m_numInfo.m_number.getDn());
    }

    std::string m_dir;
};

TEST_F(CstaDeviceLibraryTest, TranslationDialsAsTheOriginDevice)
{
    // Whose numbering plan the number is translated in shows in the return
    // code: 5100 is reached from 2002 only.
    struct Case
    {
        int32_t side;
        uint64_t flags;
        int32_t role;
        int32_t returnCode;
    } cases[] = {
        {0, 0, CSTA_LAST_DEVICE, XLA::XLA_RC_DN_DISCONNECTED},       // A side: the A party
        {1, 0, CSTA_LAST_DEVICE, XLA::XLA_RC_SUCCESS},               // B side: the B party
        {0, CSTA_FORWARD_IN_PROGRESS, CSTA_LAST_DEVICE, XLA::XLA_RC_SUCCESS},  // forwarded: the B party
        {0, 0, CSTA_B_PARTY, XLA::XLA_RC_SUCCESS},
        {1, 0, CSTA_A_PARTY, XLA::XLA_RC_DN_DISCONNECTED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " role " << c.role << " flags " << c.flags);
        setSide(c.side);
        g_pCstaSvcCtx->m_flags = c.flags;
        XLA::XlaTransReplyMsg reply;
        sUceDisplayInfo display;
        EXPECT_EQ(CstaTranslateDNForFQN("5100", reply, display, false, c.role), 0);
        EXPECT_EQ(reply.m_returnCode, c.returnCode);
        EXPECT_EQ(dnOf(display), "5100");
    }
}

TEST_F(CstaDeviceLibraryTest, ServicePrefixCodesAreTranslatedAgain)
{
    struct Case
    {
        const char* dialled;
        const char* dn;        // the display record's number
        int32_t routeType;     // of the last reply's first route
    } cases[] = {
        {"189123", "123", XLA::XLA_ROUTE_ENDPOINT},  // ACID: its first digit dropped, 123 translated
        {"17123", "123", XLA::XLA_ROUTE_ENDPOINT},   // CIDSS: the digits as they are
        {"17456", "17456", XLA::XLA_ROUTE_SVC},      // again a service prefix: the dialled text
        {"45123", "45123", XLA::XLA_ROUTE_SVC},      // another service: not translated again
        {"2002", "2002", XLA::XLA_ROUTE_ENDPOINT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dialled);
        XLA::XlaTransReplyMsg reply;
        sUceDisplayInfo display;
        EXPECT_EQ(CstaTranslateDNForFQN(c.dialled, reply, display, false, CSTA_A_PARTY), 0);
        EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_SUCCESS);
        ASSERT_NE(reply.m_routeList.getRoute(0), nullptr);
        EXPECT_EQ(reply.m_routeList.getRoute(0)->getType(), c.routeType);
        EXPECT_EQ(dnOf(display), c.dn);
    }
}

TEST_F(CstaDeviceLibraryTest, UntranslatedAddressesKeepTheirTextOrTranslateNothing)
{
    XLA::XlaTransReplyMsg reply;
    sUceDisplayInfo display;
    // A URI is the record's SIP URI, not its number, and stays there when
    // the translation fails.
    EXPECT_EQ(CstaTranslateDNForFQN("alice@example.com", reply, display, false, CSTA_LAST_DEVICE), 0);
    EXPECT_NE(reply.m_returnCode, XLA::XLA_RC_SUCCESS);
    EXPECT_EQ(display.m_sipUri.getUri(), "alice@example.com");
    EXPECT_EQ(dnOf(display), "");

    // Nothing translated: empty address, a role outside the table, an
    // origin device without a number or with one longer than 41
    // characters. The display record is untouched and a home-number
    // request stays for the next translation.
    struct Case
    {
        const char* address;
        int32_t role;
        const char* origin;  // URI of the A party, null: the seeded A party
    } refused[] = {
        {"", CSTA_LAST_DEVICE, nullptr},
        {"2002", 18, nullptr},
        {"2002", -1, nullptr},
        {"2002", CSTA_ACTIVE, nullptr},  // no device in that role
        {"2002", CSTA_A_PARTY, "sip:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},  // 42 characters
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(testing::Message() << c.address << " role " << c.role);
        setSide(0);
        if (c.origin)
        {
            sCstaDeviceInfo& a = g_pCstaSvcCtx->m_device[CSTA_A_PARTY];
            a.init();
            a.infoAvailability = 1;
            a.m_display.sipUriInfoIncluded = 1;
            a.m_display.m_sipUri.setUri(c.origin);
        }
        g_pCstaSvcCtx->m_flags = CSTA_OND_RECALL;
        sUceDisplayInfo marked;
        marked.init();
        marked.m_number.m_numInfo.m_number.setDn("marker");
        EXPECT_EQ(CstaTranslateDNForFQN(c.address, reply, marked, false, c.role), 3);
        EXPECT_EQ(dnOf(marked), "marker");
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_OND_RECALL);
    }

    // An origin of 41 characters is no subscriber: translated with the
    // default origin, and the home-number request is consumed.
    sCstaDeviceInfo& a = g_pCstaSvcCtx->m_device[CSTA_A_PARTY];
    a.m_display.m_sipUri.setUri("sip:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    EXPECT_EQ(CstaTranslateDNForFQN("2002", reply, display, false, CSTA_A_PARTY), 0);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_SUCCESS);
    EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_OND_RECALL, 0u);
    g_pCstaSvcCtx->m_flags = CSTA_OND_RECALL;
    EXPECT_EQ(CstaTranslateDNForFQN("5999", reply, display, false, CSTA_LAST_DEVICE), 0);
    EXPECT_NE(reply.m_returnCode, XLA::XLA_RC_SUCCESS);
    EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_OND_RECALL, 0u) << "consumed by a failed translation too";
}

TEST_F(CstaDeviceLibraryTest, OneNumberServiceHomeNumber)
{
    int32_t model = 0;
    SDAL::sOndSvcData ons;
    cMsgPubDn dn{};
    dn.setDn("3000");
    ASSERT_TRUE(CstaReadONSSvcData(dn, model, ons));
    EXPECT_STREQ(ons.m_deskNumber, "3001");
    dn.setDn("3001");
    EXPECT_FALSE(CstaReadONSSvcData(dn, model, ons));

    // A plain destination is never a home number, even for equal texts.
    g_pCstaSvcCtx->m_remoteAddr.setDest("3000");
    EXPECT_FALSE(CstaIsOndHomeDn("3000", "3000"));
    EXPECT_FALSE(CstaSetHomeDnForOnsYrvoTranslation());

    struct Case
    {
        const char* ond;
        bool home;
    } cases[] = {
        {"3000", true},   // the ONS itself
        {"3999", true},   // its mobile-client WiFi device
        {"3998", false},
        {"sip:3999@example.com", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ond);
        g_pCstaSvcCtx->m_remoteAddr.setOnsOnd("3000", c.ond, c.ond[0] == 's');
        EXPECT_EQ(CstaIsOndHomeDn("3000", c.ond), c.home);
        EXPECT_EQ(CstaSetHomeDnForOnsYrvoTranslation(), c.home);
    }
    // Without the side's pair the WiFi device is not looked up.
    g_pCstaSvcCtx->m_remoteAddr.setOnsOnd("3001", "3999");
    EXPECT_FALSE(CstaIsOndHomeDn("3001", "3999"));
}
}  // namespace
