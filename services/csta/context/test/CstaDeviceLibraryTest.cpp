// The device library of the plug-in over seeded translation and service
// data: translation of a number into the form the switch presents it in
// (origin device, service prefix codes, failures, the home-number flag) and
// the one-number-service readers and home-number tests.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaCallInfo.h"
#include "CstaConvert.h"
#include "CstaForwarding.h"
#include "CstaFqn.h"
#include "CstaSetupAdjust.h"
#include "CstaTestCallAccess.h"
#include "CstaMedia.h"
#include "UceAnswer.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "BgApi.h"
#include "CstaEnums.h"
#include "DalDb.h"
#include "SvcCallServices.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceEnums.h"
#include "SdalCallTransfer.h"
#include "SvcServicesContext.h"
#include "RssSubscriber.h"
#include "SsalParticipant.h"
#include "UceDisplay.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"
#include "XlaTranslate.h"
#include "CstaTraceFile.h"
#include "cUceRWCallContext.h"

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
code 0 84 service 84 4 4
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
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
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
        g_pCstaSvcCtx = &svc_data->m_side[side];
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
    // origin device with a number longer than 41 characters. The display
    // record is untouched and a home-number request stays for the next
    // translation.
    struct Case
    {
        const char* address;
        int32_t role;
        const char* origin;  // URI of the A party, null: the seeded A party
    } refused[] = {
        {"", CSTA_LAST_DEVICE, nullptr},
        {"2002", 18, nullptr},
        {"2002", -1, nullptr},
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

// An origin device without a number (an empty entry) is no subscriber:
// the number is translated with the default origin (plan 0, where 5100 is
// disconnected), the display record is filled and the home-number request
// is consumed.
TEST_F(CstaDeviceLibraryTest, AnOriginWithoutANumberTranslatesWithTheDefaultOrigin)
{
    struct Case
    {
        const char* name;
        int32_t side;
        int32_t emptied;  // the entry left without a number
        int32_t role;
        const char* used;  // the origin named by the trace
    } cases[] = {
        {"current party, A side", 0, CSTA_A_PARTY, CSTA_LAST_DEVICE, "using A_PARTY= to translate dn=5100"},
        {"current party, B side", 1, CSTA_B_PARTY, CSTA_LAST_DEVICE, "using B_PARTY= to translate dn=5100"},
        {"a role without a device", 0, CSTA_ACTIVE, CSTA_ACTIVE, "using CSTA_ACTIVE to translate dn=5100"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setSide(c.side);
        g_pCstaSvcCtx->m_device[c.emptied].init();
        g_pCstaSvcCtx->m_flags = CSTA_OND_RECALL;
        XLA::XlaTransReplyMsg reply;
        sUceDisplayInfo display;
        std::string text;
        {
            const cCstaTraceFile trace("cstafqnemptyorigin");
            EXPECT_EQ(CstaTranslateDNForFQN("5100", reply, display, false, c.role), 0);
            text = trace.since();
        }
        EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_DN_DISCONNECTED);
        EXPECT_EQ(dnOf(display), "5100");
        EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_OND_RECALL, 0u);
        EXPECT_NE(text.find(c.used), std::string::npos) << text;
        EXPECT_NE(text.find("] CstaTranslateDNForFQN:  Calling Party is not a Subscriber_ID\n"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("copyCstrValid source too long"), std::string::npos) << text;
    }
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

namespace
{
// The device-role table with an engine call context of the test's own: 2010
// is a subscriber whose public number (its FQN) is 15552010.
class CstaDeviceRoleTest : public CstaDeviceLibraryTest
{
protected:
    void SetUp() override
    {
        CstaDeviceLibraryTest::SetUp();
        RSS::SubscriberSvc rec;
        std::strcpy(rec.m_SubscriberID, "2010");
        std::strcpy(rec.m_SubscriberDN, "15552010");
        rec.m_SubscriberIndex = 2010;
        std::strcpy(rec.m_Status, "1");
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        m_ctx = std::make_unique<cUceRWCallContext>();
        UceRWcontext = m_ctx.get();
    }
    void TearDown() override
    {
        m_ctx->freeContext();
        UceRWcontext = nullptr;
        CstaDeviceLibraryTest::TearDown();
    }
    static sAssociatedDevice ondDevice(int32_t type, const char* dn)
    {
        sAssociatedDevice d;
        d.init();
        d.m_type = type;
        d.m_number.m_numInfo.m_outOfArea = 0;
        d.m_number.m_numInfo.m_number.setDn(dn);
        return d;
    }
    static std::string ondOf(int32_t role)
    {
        char text[160];
        g_pCstaSvcCtx->m_device[role].OND.getDnUri(text, sizeof text);
        return text;
    }
    static const sCstaDeviceInfo& entry(int32_t role) { return g_pCstaSvcCtx->m_device[role]; }

    std::unique_ptr<cUceRWCallContext> m_ctx;
};

TEST_F(CstaDeviceRoleTest, ParticipantsFillTheWholeEntry)
{
    struct Case
    {
        const char* dn;
        const char* uri;
        int32_t externalIndex;
        int32_t uidType;
        const char* primeDn;
        const char* expectDeviceId;
        const char* expectUri;
        uint8_t expectExternal;
        const char* expectKey;  // uKeyOrUID as text (prime number FQN), or "uid"
    } cases[] = {
        {"sip:bob@example.com", "sip:bob@example.com", -1, 0, nullptr, "", "sip:bob@example.com", 0, ""},
        {"restricted", "", -1, 0, nullptr, "restricted", "", 0, ""},
        {"5551234", "", 3, 12, nullptr, "5551234", "", 1, ""},        // external, no unique id
        {"5551234", "", 3, 55, nullptr, "5551234", "", 1, "uid"},     // external with its unique id
        {"2011", "", -1, 0, "2010", "2011", "", 0, "15552010"},        // prime number's FQN
        {"2011", "", -1, 0, "2099", "2011", "", 0, "2099"},            // prime number without FQN
        {"2011", "", -1, 0, "2011", "2011", "", 0, ""},                // the prime number is the number
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dn << " prime " << (c.primeDn ? c.primeDn : "-"));
        // Whatever the role held before is gone.
        setDevice(CSTA_CONF_PARTICIPANT, "9999");
        std::strcpy(g_pCstaSvcCtx->m_device[CSTA_CONF_PARTICIPANT].FQN, "old");
        SSAL::sParticipant p;
        std::strcpy(p.m_participantDn, c.dn);
        std::strcpy(p.m_uri, c.uri);
        p.m_externalIndex = c.externalIndex;
        p.m_cstaUidType = c.uidType;
        p.m_cstaUidName[0] = 0xAB;
        if (c.primeDn)
        {
            p.m_keyset = 1;
            std::strcpy(p.m_cstaParticipantDn, c.primeDn);
        }
        std::strcpy(p.m_fqn, "4930123");
        ASSERT_TRUE(CstaSetDeviceInfo(CSTA_CONF_PARTICIPANT, &p));
        const sCstaDeviceInfo& e = entry(CSTA_CONF_PARTICIPANT);
        EXPECT_EQ(e.infoAvailability, 1);
        EXPECT_EQ(e.deviceID.getDn(), c.expectDeviceId);
        EXPECT_EQ(e.m_display.m_sipUri.getUri(), c.expectUri);
        EXPECT_EQ(e.m_display.sipUriInfoIncluded, c.expectUri[0] ? 1 : 0);
        EXPECT_EQ(e.m_isCstaUID, c.expectExternal);
        EXPECT_STREQ(e.FQN, "4930123");
        if (std::string(c.expectKey) == "uid")
        {
            EXPECT_EQ(e.uKeyOrUID.cstaUID.contextType, 55);
            EXPECT_EQ(e.uKeyOrUID.cstaUID.contextName[0], 0xAB);
        }
        else
        {
            EXPECT_STREQ(e.uKeyOrUID.primeDn, c.expectKey);
        }
    }
    // An empty number leaves the role as it was.
    SSAL::sParticipant empty;
    EXPECT_FALSE(CstaSetDeviceInfo(CSTA_CONF_PARTICIPANT, &empty));
    EXPECT_EQ(entry(CSTA_CONF_PARTICIPANT).deviceID.getDn(), "2011");
    // A participant's one-number device becomes the role's OND.
    SSAL::sParticipant withOnd;
    std::strcpy(withOnd.m_participantDn, "2010");
    withOnd.m_onsExists = 1;
    const sAssociatedDevice device = ondDevice(1, "2011");
    std::memcpy(withOnd.m_associatedDevice, &device, sizeof device);
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_CONF_PARTICIPANT, &withOnd));
    EXPECT_EQ(ondOf(CSTA_CONF_PARTICIPANT), "2011");
}

TEST_F(CstaDeviceRoleTest, RoutingDestinationCopiesFollowTheOneNumberDevice)
{
    // No transfer: the rule applies. The B side's associated device decides.
    struct Case
    {
        int32_t deviceType;   // 0: none
        const char* device;
        const char* expectDn; // of the target role; "" emptied
        const char* expectOnd;
    } cases[] = {
        {0, "", "2011", ""},             // no associated device: the copy stands
        {2, "2011", "2011", ""},         // a number device is no OND
        {1, "2011", "2010", "2011"},     // the reached OND: the ONS subscriber with its OND
        {1, "2012", "", ""},             // an OND other than the one reached: emptied
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.deviceType << " " << c.device);
        setSide(0);
        setDevice(CSTA_B_PARTY, "2010");
        setDevice(CSTA_ROUTING_DEST, "2011");
        m_ctx->clearAssociatedDevice(1);
        if (c.deviceType != 0)
        {
            ASSERT_TRUE(m_ctx->setAssociatedDevice(ondDevice(c.deviceType, c.device), 1));
        }
        ASSERT_TRUE(CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST));
        EXPECT_EQ(entry(CSTA_NEW_DESTINATION).deviceID.getDn(), c.expectDn);
        EXPECT_EQ(ondOf(CSTA_NEW_DESTINATION), c.expectOnd);
        EXPECT_EQ(entry(CSTA_ROUTING_DEST).deviceID.getDn(), "2011") << "the source is never changed";
    }
    // During a transfer (first call) the copy stands whatever the device.
    g_pCstaSvcCtx->m_flags = CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST));
    EXPECT_EQ(entry(CSTA_NEW_DESTINATION).deviceID.getDn(), "2011");
    // A role copied onto itself stays as it was.
    const sCstaDeviceInfo before = entry(CSTA_B_PARTY);
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_B_PARTY));
    EXPECT_EQ(std::memcmp(&before, &entry(CSTA_B_PARTY), sizeof before), 0);
}

TEST_F(CstaDeviceRoleTest, NumbersDevicesAndDisplaysChooseTheSetter)
{
    sMsgSubDnInfo dns{};
    sUceDisplayInfo display;
    display.init();
    display.m_number.m_numInfo.m_number.setDn("5557777");
    // The first subscriber number with the second as prime number.
    dns.m_subDn[0].setDn("2011");
    dns.m_subDn[1].setDn("2010");
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_CALLING, &dns, nullptr, &display));
    EXPECT_EQ(entry(CSTA_CALLING).deviceID.getDn(), "2011");
    EXPECT_STREQ(entry(CSTA_CALLING).uKeyOrUID.primeDn, "15552010");
    EXPECT_EQ(entry(CSTA_CALLING).m_isCstaUID, 0);
    // With a subscriber device the prime number is not used, the device is the OND.
    const sAssociatedDevice subscriber = ondDevice(1, "2012");
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_CALLING, &dns, &subscriber, &display));
    EXPECT_STREQ(entry(CSTA_CALLING).uKeyOrUID.primeDn, "");
    EXPECT_EQ(ondOf(CSTA_CALLING), "2012");
    // Without a number: a number device, else the display; both external.
    dns.m_subDn[0].setDnNull();
    const sAssociatedDevice number = ondDevice(5, "5558888");
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_CALLING, &dns, &number, &display));
    EXPECT_EQ(entry(CSTA_CALLING).deviceID.getDn(), "5558888");
    EXPECT_EQ(entry(CSTA_CALLING).m_isCstaUID, 1);
    const sAssociatedDevice ignored = ondDevice(4, "5559999");  // type 4 is no source
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_CALLING, &dns, &ignored, &display));
    EXPECT_EQ(entry(CSTA_CALLING).deviceID.getDn(), "5557777");
    EXPECT_EQ(ondOf(CSTA_CALLING), "");

    // A subscriber number already held with its FQN keeps it; only the
    // OND and the prime number are renewed.
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_A_PARTY, cMsgSubDn{"2010"}, &subscriber, nullptr));
    EXPECT_STREQ(entry(CSTA_A_PARTY).FQN, "15552010");
    std::strcpy(g_pCstaSvcCtx->m_device[CSTA_A_PARTY].FQN, "kept");
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_A_PARTY, cMsgSubDn{"2010"}, nullptr, nullptr));
    EXPECT_STREQ(entry(CSTA_A_PARTY).FQN, "kept");
    EXPECT_EQ(ondOf(CSTA_A_PARTY), "");
    // The peer side's FQN of the same role and address is taken over.
    svc_data->m_side[1].m_device[CSTA_ORIG_CALLED] = entry(CSTA_A_PARTY);
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_ORIG_CALLED, cMsgSubDn{"2010"}, nullptr, nullptr));
    EXPECT_STREQ(entry(CSTA_ORIG_CALLED).FQN, "kept");

    // From the engine context of a call side: selected number, else nothing.
    m_ctx->setSelectedDn(cMsgSubDn{"2010"}, 1);
    ASSERT_TRUE(CstaSetDeviceInfoFromSide(CSTA_ACTIVE, 1));
    EXPECT_EQ(entry(CSTA_ACTIVE).deviceID.getDn(), "2010");
    // Without a selected number the side's internal display stands, marked
    // as holding a unique id; without an engine context the role is emptied.
    sUceDisplayInfo internal;
    internal.init();
    internal.m_number.m_numInfo.m_number.setDn("5553333");
    m_ctx->setInternalDisplay(internal, 0);
    ASSERT_TRUE(CstaSetDeviceInfoFromSide(CSTA_ACTIVE, 0));
    EXPECT_EQ(entry(CSTA_ACTIVE).deviceID.getDn(), "5553333");
    EXPECT_EQ(entry(CSTA_ACTIVE).m_isCstaUID, 1);
    UceRWcontext = nullptr;
    ASSERT_TRUE(CstaSetDeviceInfoFromSide(CSTA_ACTIVE, 0));
    EXPECT_EQ(entry(CSTA_ACTIVE).infoAvailability, 0);
    UceRWcontext = m_ctx.get();
    // An original calling party: its number, else its display; none clears.
    sOrigCallingPartyInfo party;
    std::memset(static_cast<void*>(&party), 0, sizeof party);
    party.m_internalDisplay = display;
    party.m_associatedDevice = subscriber;
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_ACTIVE, &party));
    EXPECT_EQ(entry(CSTA_ACTIVE).deviceID.getDn(), "5557777");
    EXPECT_EQ(ondOf(CSTA_ACTIVE), "2012");
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_ACTIVE, static_cast<const sOrigCallingPartyInfo*>(nullptr)));
    EXPECT_EQ(entry(CSTA_ACTIVE).infoAvailability, 0);
}

// The prime number of a subscriber entry is traced with its FQN, or as
// found without one; an invalid local side is traced with its value.
TEST_F(CstaDeviceRoleTest, PrimeNumbersAndAnInvalidSideAreTracedWithTheirValues)
{
    std::string text;
    {
        const cCstaTraceFile trace("cstadevroletrace");
        cMsgSubDn dn, known, unknown;
        dn.setDn("2011");
        known.setDn("2010");
        unknown.setDn("2099");
        EXPECT_TRUE(CstaSetDeviceInfo(CSTA_CALLING, dn, nullptr, &known));
        EXPECT_TRUE(CstaSetDeviceInfo(CSTA_B_PARTY, dn, nullptr, &unknown));
        g_pCstaSvcCtx->m_localSide = 7;
        EXPECT_FALSE(CstaGetStoredFQN(CSTA_CALLING));
        g_pCstaSvcCtx->m_localSide = 0;
        text = trace.since();
    }
    EXPECT_STREQ(entry(CSTA_CALLING).uKeyOrUID.primeDn, "15552010");
    EXPECT_STREQ(entry(CSTA_B_PARTY).uKeyOrUID.primeDn, "2099");
    // Detail lines name the source and line, warnings and errors do not.
    EXPECT_NE(text.find("[cstaDeviceRoleFunctions_"), std::string::npos) << text;
    EXPECT_NE(text.find("] CstaSetDeviceInfo: Stored FQN = 15552010 for the primeDn = 2010\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(") CstaSetDeviceInfo: Failed to get the FQN for primeDn = 2099\n"), std::string::npos) << text;
    EXPECT_NE(text.find(") CstaGetStoredFQN: invalid m_localSide 7\n"), std::string::npos) << text;
}

TEST_F(CstaDeviceRoleTest, OneNumberDeviceOfARole)
{
    // Already held with an FQN: unchanged, whatever the new source says.
    const sAssociatedDevice first = ondDevice(1, "2010");
    CstaSetOndDeviceInDeviceRole(CSTA_B_PARTY, &first);
    EXPECT_STREQ(entry(CSTA_B_PARTY).OND.m_ondFQN, "15552010");
    sAssociatedDevice again = ondDevice(1, "2010");
    again.m_number.m_endpointId = 7;
    CstaSetOndDeviceInDeviceRole(CSTA_B_PARTY, &again);
    EXPECT_EQ(entry(CSTA_B_PARTY).OND.m_external, 0);
    // Without an FQN: the virtual desk's FQN for its desk number, else the number.
    std::strcpy(svc_data->m_common.m_yrvoOnsOnd, "2077");
    std::strcpy(svc_data->m_common.m_yrvoVirtualDeskFqn, "4930777");
    g_pCstaSvcCommonCtx = &svc_data->m_common;
    const sAssociatedDevice desk = ondDevice(1, "2077");
    CstaSetOndDeviceInDeviceRole(CSTA_A_PARTY, &desk);
    EXPECT_STREQ(entry(CSTA_A_PARTY).OND.m_ondFQN, "4930777");
    const sAssociatedDevice other = ondDevice(1, "2078");
    CstaSetOndDeviceInDeviceRole(CSTA_A_PARTY, &other);
    EXPECT_STREQ(entry(CSTA_A_PARTY).OND.m_ondFQN, "2078");
    // An unavailable number gives the URI form; with a one-number device on
    // the B side whose display has a number, the DN form still.
    sAssociatedDevice hidden = ondDevice(1, "2079");
    hidden.m_number.m_numInfo.m_outOfArea = 1;
    hidden.m_uri.setUri("sip:2079@example.com");
    CstaSetOndDeviceInDeviceRole(CSTA_ACTIVE, &hidden);
    EXPECT_EQ(entry(CSTA_ACTIVE).OND.m_isUri, 1);
    EXPECT_EQ(ondOf(CSTA_ACTIVE), "sip:2079@example.com");
    sUceDisplayInfo sideB;
    sideB.init();
    sideB.m_number.m_numInfo.m_outOfArea = 0;
    sideB.m_number.m_numInfo.m_number.setDn("2010");
    ASSERT_TRUE(m_ctx->setInternalDisplay(sideB, 1));
    CstaSetUCEAssociatedDevice(sideB, 1);
    EXPECT_TRUE(m_ctx->checkStatusIndication3(UCE_IND3_OND_B_SIDE));
    CstaSetOndDeviceInDeviceRole(CSTA_ACTIVE, &hidden);
    EXPECT_EQ(entry(CSTA_ACTIVE).OND.m_isUri, 0);
    EXPECT_EQ(ondOf(CSTA_ACTIVE), "2079");
    CstaClearOndDeviceFromDeviceRole(CSTA_ACTIVE);
    EXPECT_TRUE(entry(CSTA_ACTIVE).OND.isNull());

    // The associated device of a side: type 1 is removed with the bit; a
    // number device stays while the bit is cleared.
    sAssociatedDevice kept;
    ASSERT_TRUE(m_ctx->getAssociatedDevice(kept, 1));
    EXPECT_EQ(kept.m_type, 1);
    CstaClearUCEAssociatedDevice(1);
    ASSERT_TRUE(m_ctx->getAssociatedDevice(kept, 1));
    EXPECT_EQ(kept.m_type, 0);
    EXPECT_FALSE(m_ctx->checkStatusIndication3(UCE_IND3_OND_B_SIDE));
    ASSERT_TRUE(m_ctx->setAssociatedDevice(ondDevice(2, "5551111"), 0));
    m_ctx->setStatusIndication3(UCE_IND3_OND_A_SIDE);
    CstaClearUCEAssociatedDevice(0);
    ASSERT_TRUE(m_ctx->getAssociatedDevice(kept, 0));
    EXPECT_EQ(kept.m_type, 2);
    EXPECT_FALSE(m_ctx->checkStatusIndication3(UCE_IND3_OND_A_SIDE));
}

TEST_F(CstaDeviceRoleTest, FormattedDisplaysAndTheCallingDevice)
{
    sCisDisplayInfo display;
    display.init();
    display.m_numberPresent = 1;
    display.m_numInfo.m_number.setDn("5554444");
    // Role 8 with the dequeue action: routing device and B party.
    g_pCstaSvcCtx->m_mlhgAction = MLHG_ACTION_DEQUEUE;
    CstaStoreFormattedDisplayConsiderONS(CSTA_ROUTING_DEVICE, &display, true);
    EXPECT_EQ(entry(CSTA_ROUTING_DEVICE).m_display.m_numInfo.m_number.getDn(), "5554444");
    EXPECT_EQ(entry(CSTA_B_PARTY).m_display.m_numInfo.m_number.getDn(), "5554444");
    // Role 0 while the B side has a one-number device: nothing stored.
    m_ctx->setStatusIndication3(UCE_IND3_OND_B_SIDE);
    CstaStoreFormattedDisplayConsiderONS(CSTA_A_PARTY, &display, true);
    EXPECT_EQ(entry(CSTA_A_PARTY).m_display.m_numInfo.m_number.getDn(), "");
    // With a one-number device on the A side, roles 1, 5 and 8 take the
    // display the A side is shown (the B side's), never the caller's own
    // identity nor the given display; role 8 under the non-hunt-group
    // dequeue writes it into the B party instead.
    sUceDisplayInfo sideA;
    sideA.init();
    sideA.m_number.m_numInfo.m_number.setDn("2001");
    ASSERT_TRUE(m_ctx->setInternalDisplay(sideA, 0));
    sUceDisplayInfo sideB;
    sideB.init();
    sideB.m_number.m_numInfo.m_number.setDn("2002");
    ASSERT_TRUE(m_ctx->setInternalDisplay(sideB, 1));
    m_ctx->setStatusIndication3(UCE_IND3_OND_A_SIDE);
    const struct
    {
        int32_t role;
        int32_t action;
        int32_t written;
    } ondA[] = {
        {CSTA_B_PARTY, 0, CSTA_B_PARTY},
        {CSTA_NETWORK_INTERFACE_DN, 0, CSTA_NETWORK_INTERFACE_DN},
        {CSTA_ROUTING_DEVICE, MLHG_ACTION_DEQUEUE, CSTA_ROUTING_DEVICE},
        {CSTA_ROUTING_DEVICE, MLHG_ACTION_DEQUEUE_NONMLHG, CSTA_B_PARTY},
    };
    for (const auto& c : ondA)
    {
        SCOPED_TRACE("role " + std::to_string(c.role) + ", action " + std::to_string(c.action));
        g_pCstaSvcCtx->m_device[c.written].m_display.init();
        g_pCstaSvcCtx->m_mlhgAction = c.action;
        CstaStoreFormattedDisplayConsiderONS(c.role, &display, true);
        EXPECT_EQ(entry(c.written).m_display.m_numInfo.m_number.getDn(), "2002");
    }
    g_pCstaSvcCtx->m_mlhgAction = 0;

    // The empty-number rule: a URI-only role and a withheld number.
    sCstaDeviceInfo& uriOnly = g_pCstaSvcCtx->m_device[CSTA_ACTIVE];
    uriOnly.init();
    uriOnly.m_display.sipUriInfoIncluded = 1;
    uriOnly.m_display.m_sipUri.setUri("sip:x@example.com");
    CstaUpdateDisplayForEmptyDn(CSTA_ACTIVE);
    EXPECT_EQ(uriOnly.deviceID.getDn(), "notKnown");
    sCstaDeviceInfo& withheld = g_pCstaSvcCtx->m_device[CSTA_CALLING];
    withheld.init();
    withheld.m_display.m_numberPresent = 1;
    withheld.m_display.m_numInfo.m_priv = 1;
    CstaUpdateDisplayForEmptyDn(CSTA_CALLING);
    EXPECT_EQ(withheld.deviceID.getDn(), "restricted");
    EXPECT_EQ(withheld.infoAvailability, 1);

    // The B party as calling device takes the network interface's device,
    // which is left empty.
    setDevice(CSTA_NETWORK_INTERFACE_DN, "5556666");
    g_pCstaSvcCtx->m_device[CSTA_NETWORK_INTERFACE_DN].m_isCstaUID = 1;
    std::strcpy(g_pCstaSvcCtx->m_device[CSTA_NETWORK_INTERFACE_DN].uKeyOrUID.primeDn, "x");
    CstaUpdateCallingDevice(CSTA_B_PARTY);
    EXPECT_EQ(entry(CSTA_NETWORK_INTERFACE_DN).infoAvailability, 0);
    EXPECT_EQ(entry(CSTA_CALLING).deviceID.getDn(), "5556666");
    EXPECT_STREQ(g_pCstaSvcCtx->m_associatedCallingDevice, "notKnown");
    CstaUpdateCallingDevice(CSTA_A_PARTY);
    EXPECT_STREQ(g_pCstaSvcCtx->m_associatedCallingDevice, "");
}
}  // namespace

namespace
{
TEST_F(CstaDeviceRoleTest, CallTransferDataFromTheNumberOrItsGroup)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2020", 55, "0,own"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2021", 55, "0x4000,own"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2022", 55, "0x4100,own"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2023", 55, "nonsense"), SDAL::SDAL_OK);
    ASSERT_EQ(BGAPI::bgSeedServiceAssigned(5, 0, 55), 0);
    ASSERT_EQ(BGAPI::bgSeedServiceEntry(5, 55, "group"), 0);
    ASSERT_EQ(BGAPI::bgSeedServiceAssigned(6, 0, 97), 0);  // group 6 is not given the service
    cServicesContext services;
    m_ctx->setServicesContext(&services);

    struct Case
    {
        const char* dn;
        int32_t bgId;   // of the A side's calling party
        bool read;
        const char* parameters;
    } cases[] = {
        {"2020", -1, true, "own"},    // the number's own service
        {"2021", 5, true, "group"},   // given by the group: the group's parameters
        {"2022", 5, true, "own"},     // given by the group, the number keeps its own
        {"2022", 6, false, ""},       // ... still the group must have the service
        {"2021", -1, false, ""},      // no group
        {"2023", -1, false, ""},      // unreadable record
        {"2024", -1, false, ""},      // not provisioned
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dn << " group " << c.bgId);
        sBgPcData bg;
        bg.m_callingBgId = c.bgId;
        services.setBgPcData(bg);
        cMsgPubDn dn{};
        dn.setDn(c.dn);
        SDAL::sCtSvcData record;
        EXPECT_EQ(CstaReadCTSrvcData(dn, record, 0), c.read);
        if (c.read)
        {
            EXPECT_STREQ(reinterpret_cast<const char*>(record.m_parameters), c.parameters);
        }
    }
    m_ctx->setServicesContext(nullptr);
    cMsgPubDn dn{};
    dn.setDn("2021");
    SDAL::sCtSvcData record;
    EXPECT_FALSE(CstaReadCTSrvcData(dn, record, 0)) << "no services context";
}
}  // namespace

namespace
{
TEST_F(CstaDeviceRoleTest, KeyOperationTagMarksSecondaryLines)
{
    // The A side (own party 2001 on call side 0) talks to the B party (2002
    // on call side 1); the keysets' prime numbers decide.
    g_pCstaSvcCtx->m_localParty = CSTA_A_PARTY;
    g_pCstaSvcCtx->m_remoteParty = CSTA_B_PARTY;
    g_pCstaSvcCtx->m_remoteSide = 1;
    struct Case
    {
        int32_t event;
        int32_t mwci;
        int32_t status;
        int32_t position;
        const char* ownPrime;      // null: none
        const char* partnerPrime;  // null: none
        bool tagged;
    } cases[] = {
        {CSTA_EVENT_CONFERENCED, UCE_MWCI_BRIDGE, 1, 2, nullptr, nullptr, true},   // bridge past the first
        {CSTA_EVENT_CONFERENCED, UCE_MWCI_BRIDGE, 1, 1, "2001", nullptr, false},   // the first participant
        {CSTA_EVENT_CONFERENCED, UCE_MWCI_BRIDGE, 3, 2, "2001", nullptr, false},   // running: own prime line
        {CSTA_EVENT_CONFERENCED, UCE_MWCI_BRIDGE, 3, 2, "2009", nullptr, true},    // running: secondary line
        {CSTA_EVENT_HELD, 0, 0, 0, "2009", nullptr, true},
        {CSTA_EVENT_RETRIEVED, 0, 0, 0, "2001", nullptr, false},
        {CSTA_EVENT_CONNECTIONCLEARED, 0, 0, 0, nullptr, nullptr, false},          // no prime number
        {CSTA_EVENT_CONFERENCED, UCE_MWCI_NOTIFY_OK, 3, 2, nullptr, "2009", true}, // partner added from a secondary line
        {CSTA_EVENT_CONFERENCED, UCE_MWCI_NOTIFY_OK, 3, 2, nullptr, "2002", false},
        {CSTA_EVENT_CONFERENCED, UCE_MWCI_NOTIFY_OK, 3, 2, nullptr, nullptr, false},
        {CSTA_EVENT_CONFERENCED, UCE_MWCI_NOTIFY_OK, 1, 2, nullptr, "2009", false}, // conference not running
        {CSTA_EVENT_DELIVERED, 0, 3, 2, "2009", "2009", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "event " << c.event << " mwci " << c.mwci << " status " << c.status
                                        << " position " << c.position);
        m_ctx->setPrimeDn(cMsgSubDn{}, 0);
        m_ctx->setPrimeDn(cMsgSubDn{}, 1);
        if (c.ownPrime)
            m_ctx->setPrimeDn(c.ownPrime, 0);
        if (c.partnerPrime)
            m_ctx->setPrimeDn(c.partnerPrime, 1);
        EXPECT_EQ(CstaCheckForKeyOperationTag(c.event, c.mwci, c.status, c.position), c.tagged);
    }
}
}  // namespace

namespace
{
sUceDisplayInfo displayOf(const char* dn)
{
    sUceDisplayInfo d;
    d.init();
    d.m_number.m_numInfo.m_outOfArea = 0;
    d.m_number.m_numInfo.m_number.setDn(dn);
    return d;
}

class CstaOrigCalledTest : public CstaDeviceRoleTest
{
protected:
    void SetUp() override
    {
        CstaDeviceRoleTest::SetUp();
        m_access.m_services = cServicesContext();
        svcUtility::installCallAccess(&m_access);
        setSide(1);
        g_pCstaSvcCommonCtx = &svc_data->m_common;
        g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].init();
        g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].init();
        std::memset(static_cast<void*>(&m_setup), 0, sizeof m_setup);
    }
    void TearDown() override
    {
        svcUtility::installCallAccess(nullptr);
        CstaDeviceRoleTest::TearDown();
    }

public:
    // The arrangements of the table cases reach these.
    using CstaDeviceRoleTest::m_ctx;
    void transfer(int32_t kind, const char* transferringDn, const char* transferringDisplay)
    {
        m_setup.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
        m_setup.m_bt.m_ctSecondCallType = kind;
        m_setup.m_bt.m_transferringDnInfo.setDn(transferringDn);
        m_setup.m_bt.m_transferringIntDisplay = displayOf(transferringDisplay);
    }
    static std::string shown(int32_t role) { return std::string(entry(role).m_display.getDnUri()); }

    cCstaTestCallAccess m_access;
    cUceSetup m_setup;
};

TEST_F(CstaOrigCalledTest, OriginalCalledAndRedirectingDevicesFromTheirSources)
{
    struct Case
    {
        const char* name;
        std::function<void(CstaOrigCalledTest&)> arrange;
        std::string origCalled;   // DN of role 3; "" empty
        std::string redirecting;  // DN of role 4; "" empty
    } cases[] = {
        {"recall from the call-management service and the transfer data",
         [](CstaOrigCalledTest& t) {
             t.transfer(3, "2011", "2011");
             t.m_access.m_services.setCmsOrigCalledParty(displayOf("2012"), true);
         },
         "2012", "2011"},
        {"recall without a transferring number: the CSTA original-called party first",
         [](CstaOrigCalledTest& t) {
             t.transfer(4, "", "2013");
             t.m_setup.m_existingMsgParameters |= UCE_MSGPARAM_CSTA_ORIG_CALLED_PARTY;
             t.m_setup.m_cstaOrigCalledParty = displayOf("2014");
         },
         "2014", "2013"},
        {"park recall: both the park slot", [](CstaOrigCalledTest& t) { t.transfer(6, "777", "2011"); }, "ABC1",
         "ABC1"},
        {"other transfer data: the engine context",
         [](CstaOrigCalledTest& t) {
             t.transfer(1, "2011", "2011");
             t.m_ctx->setSelectedDn(cMsgSubDn{"2002"}, 1);
             t.m_ctx->setRedirectingParty(displayOf("2015"));
         },
         "2002", "2015"},
        {"the context's redirecting party wins over a recall",
         [](CstaOrigCalledTest& t) {
             t.transfer(3, "2011", "2011");
             t.m_ctx->setOrigCalledParty(displayOf("2016"));
             t.m_ctx->setRedirectingParty(displayOf("2015"));
         },
         "2011", "2015"},
        {"no redirection at all",
         [](CstaOrigCalledTest& t) { t.m_ctx->setOrigCalledParty(displayOf("2016")); }, "2016", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        CstaSetOrigCalledPartyNum(&m_setup);
        CstaSetLastRedirectingDevice(&m_setup);
        EXPECT_EQ(entry(CSTA_ORIG_CALLED).getDnUri(false), c.origCalled);
        EXPECT_EQ(entry(CSTA_LAST_REDIRECTING).getDnUri(false), c.redirecting);
        TearDown();  // a fresh call for the next case
        SetUp();
    }
}

TEST_F(CstaOrigCalledTest, SetRolesStayAndTheASideTakesNothing)
{
    m_ctx->setOrigCalledParty(displayOf("2016"));
    m_ctx->setRedirectingParty(displayOf("2015"));
    setDevice(CSTA_ORIG_CALLED, "2099");
    setDevice(CSTA_LAST_REDIRECTING, "2098");
    CstaSetOrigCalledPartyNum(&m_setup);
    CstaSetLastRedirectingDevice(&m_setup);
    EXPECT_EQ(entry(CSTA_ORIG_CALLED).getDnUri(false), "2099");
    EXPECT_EQ(entry(CSTA_LAST_REDIRECTING).getDnUri(false), "2098");

    g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].init();
    g_pCstaSvcCtx->m_localSide = 0;
    CstaSetOrigCalledPartyNum(&m_setup);
    EXPECT_TRUE(entry(CSTA_ORIG_CALLED).dnUriIsNull());

    // A hand-over to a remote one-number device after one redirection: no
    // last-redirecting device from the context, but the empty-number rule.
    g_pCstaSvcCtx->m_localSide = 1;
    g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].init();
    m_setup.m_existingMsgParameters |= UCE_MSGPARAM_CALLED_OND_ADDRESS;
    m_setup.m_calledOndAddress.setE164Address("2030");
    m_setup.m_redirectingInfo.redirectCounter = 1;
    CstaSetLastRedirectingDevice(&m_setup);
    EXPECT_EQ(entry(CSTA_LAST_REDIRECTING).deviceID.getDn(), "notKnown");
}

TEST_F(CstaOrigCalledTest, DisplaysOfDialledDigitsRedirectionsAndParkSlots)
{
    struct Dialled
    {
        int32_t type;
        std::string number;
        std::string uri;
    } dialled[] = {{1, "5551000", ""}, {4, "", "5551000@example.com"}, {2, "", ""}};
    for (const Dialled& c : dialled)
    {
        SCOPED_TRACE(c.type);
        g_pCstaSvcCtx->m_device[CSTA_ACTIVE].init();
        g_pCstaSvcCtx->m_origDialedDigitsType = c.type;
        std::strcpy(g_pCstaSvcCtx->m_origDialedDigits, "5551000");
        std::strcpy(g_pCstaSvcCtx->m_origDialedUri, "example.com");
        CstaInitDisplayForOrigDialedDigits(CSTA_ACTIVE);
        const sCisDisplayInfo& d = entry(CSTA_ACTIVE).m_display;
        EXPECT_EQ(d.m_numInfo.m_number.getDn(), c.number);
        EXPECT_EQ(d.m_sipUri.getUri(), c.uri);
        EXPECT_EQ(d.m_numberPresent, c.type == 1 ? 1 : 0);
        EXPECT_EQ(d.sipUriInfoIncluded, c.type == 4 ? 1 : 0);
        EXPECT_EQ(d.m_namePresent, 0);
        EXPECT_EQ(entry(CSTA_ACTIVE).deviceID.getDn(), "notKnown");
    }

    // An empty last-redirecting device changes nothing.
    CstaUpdateLRDAndOrigCalledDispInfo(false);
    EXPECT_EQ(shown(CSTA_ORIG_CALLED), "");
    // First redirection (same device): the display as the B party sees the
    // redirecting device, shared by both roles.
    setDevice(CSTA_ORIG_CALLED, "2011");
    setDevice(CSTA_LAST_REDIRECTING, "2011");
    CstaUpdateLRDAndOrigCalledDispInfo(false);
    EXPECT_EQ(shown(CSTA_LAST_REDIRECTING), "2011");
    EXPECT_EQ(shown(CSTA_ORIG_CALLED), "2011");
    // A later redirection: each its own.
    setDevice(CSTA_LAST_REDIRECTING, "2012");
    CstaUpdateLRDAndOrigCalledDispInfo(false);
    EXPECT_EQ(shown(CSTA_LAST_REDIRECTING), "2012");
    EXPECT_EQ(shown(CSTA_ORIG_CALLED), "2011");
    // The SETUP's redirecting display when it names the redirecting device.
    void* raw = std::calloc(1, sizeof(cUceSetup));
    auto* buffered = new (raw) cUceSetup();
    buffered->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_PARTY;
    buffered->m_redirectingParty.init();
    buffered->m_redirectingParty.m_numInfo.m_number.setDn("2012");
    buffered->m_redirectingParty.m_namePresent = 1;
    std::strcpy(buffered->m_redirectingParty.m_nameInfo.m_name, "Reception");
    ASSERT_EQ(m_ctx->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(buffered)), 0);
    CstaUpdateLRDAndOrigCalledDispInfo(true);
    EXPECT_STREQ(entry(CSTA_LAST_REDIRECTING).m_display.m_nameInfo.m_name, "Reception");
    // A park slot as redirecting device keeps its display.
    cMsgPubDn space{};
    space.setDn("777");
    CstaSetParkSlotDeviceInfo(CSTA_LAST_REDIRECTING, space);
    CstaUpdateLRDAndOrigCalledDispInfo(true);
    EXPECT_EQ(shown(CSTA_LAST_REDIRECTING), "777");
    EXPECT_STREQ(entry(CSTA_LAST_REDIRECTING).m_display.m_nameInfo.m_name, "Park Slot");
    EXPECT_STREQ(entry(CSTA_LAST_REDIRECTING).FQN, "ABC1");
    CstaSetParkSlotDeviceInfo(CSTA_ACTIVE, cMsgPubDn{});
    EXPECT_EQ(entry(CSTA_ACTIVE).m_display.m_numberPresent, 0);

    // The application's calling name stays while the A side is authorised
    // by its subscriber.
    std::strcpy(svc_data->m_common.m_appCallingName, "Front desk");
    CstaCheckForApplicationCallingName();
    EXPECT_STREQ(svc_data->m_common.m_appCallingName, "Front desk");
}
}  // namespace

namespace
{
class CstaMediaTest : public CstaDeviceRoleTest
{
protected:
    void runModel(int32_t model)
    {
        int index = -1;
        ASSERT_TRUE(m_ctx->getSVCStateInfo().init_service_slot(model, index));
        ASSERT_TRUE(m_ctx->getSVCStateInfo().set_service_state(index, model, 1));
    }
    static void agent(const char* dn, const char* data)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 0, 69), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, 69, data), SDAL::SDAL_OK);
    }
    // Only passed on, never followed.
    UceDistributor* distributor() { return reinterpret_cast<UceDistributor*>(&m_distributorStandIn); }
    int m_distributorStandIn = 0;
};

TEST_F(CstaMediaTest, RenegotiationFollowsTheCallsSituation)
{
    cUceAnswer answer{};
    // A situation without renegotiation wins over every reason for one.
    for (uint64_t flag : {CSTA_NETWORK_TRANSFER, CSTA_SCC_CONFERENCE, CSTA_CALL_PICKUP, CSTA_DIRECTEDPICKUPCALL})
    {
        g_pCstaSvcCtx->m_flags = flag;
        answer.m_existingMsgParametersExt2 = UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP;
        EXPECT_FALSE(CstaCheckMediaReNegotiation(&answer, distributor())) << flag;
    }
    g_pCstaSvcCtx->m_flags = CSTA_BLIND_TRANSFER_IN_PROGRESS;  // listed only
    EXPECT_TRUE(CstaCheckMediaReNegotiation(&answer, distributor())) << "the ANSWER asks for it";
    answer.m_existingMsgParametersExt2 = 0;
    EXPECT_FALSE(CstaCheckMediaReNegotiation(&answer, distributor()));

    // Silent-monitoring agents: 2001 tagged, 2002 untagged.
    agent("2001", "1,1");
    agent("2002", "1,0");
    EXPECT_FALSE(CstaIsSilmTagActive(distributor())) << "no monitoring model runs";
    runModel(198);
    EXPECT_FALSE(CstaIsSilmTagActive(distributor())) << "the B party's agent carries no tag";
    runModel(197);
    EXPECT_TRUE(CstaIsSilmTagActive(distributor()));
    EXPECT_FALSE(CstaIsSilmTagActive(nullptr)) << "without a distributor no model is asked";
    EXPECT_TRUE(CstaCheckMediaReNegotiation(&answer, distributor()));
    // The A party without the agent service ends the search.
    setDevice(CSTA_A_PARTY, "2010");
    agent("2002", "1,1");
    EXPECT_FALSE(CstaIsSilmTagActive(distributor()));
    // An inactive service on the A side lets the B side decide.
    agent("2010", "2,1");
    EXPECT_TRUE(CstaIsSilmTagActive(distributor()));
    // The EXO service: no renegotiation (not asked without a distributor).
    runModel(199);
    EXPECT_TRUE(CstaIsMediaRenegotiationNotSupported(distributor()));
    EXPECT_FALSE(CstaIsMediaRenegotiationNotSupported(nullptr));
}

// The EXO service is found in whichever slot it holds: the main entry of a
// single or a shared row, or an entry packed into a shared row's data area,
// and only while its state is not 0; the answer agrees with the table's
// slot-by-slot look-up.
TEST_F(CstaMediaTest, ExoIsFoundInEverySlotKind)
{
    constexpr int32_t kExo = 199;
    g_pCstaSvcCtx->m_flags = 0;
    cUceSVCStateInfo& slots = m_ctx->getSVCStateInfo();
    auto slotBySlot = [&slots] {
        for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT; ++i)
            if (slots.isServiceActive(i, kExo))
                return true;
        return false;
    };
    // Services started before EXO push it to later slots and kinds.
    for (int fillers : {0, 1, 4, 5, 6, 7, 8, 30, 60, 130})
    {
        slots.initialize();
        for (int f = 0; f < fillers; ++f)
        {
            int index = -1;
            ASSERT_TRUE(slots.init_service_slot(300 + f, index)) << fillers;
            ASSERT_TRUE(slots.set_service_state(index, 300 + f, 1));
        }
        int exo = -1;
        ASSERT_TRUE(slots.init_service_slot(kExo, exo)) << fillers;
        EXPECT_FALSE(CstaIsMediaRenegotiationNotSupported(distributor())) << "state 0, slot " << exo;
        ASSERT_TRUE(slots.set_service_state(exo, kExo, 2));
        EXPECT_TRUE(slotBySlot()) << exo;
        EXPECT_TRUE(CstaIsMediaRenegotiationNotSupported(distributor())) << "slot " << exo;
        ASSERT_TRUE(slots.clear_service_slot(exo));
        EXPECT_FALSE(CstaIsMediaRenegotiationNotSupported(distributor())) << "cleared, slot " << exo;
    }
    slots.initialize();
}
}  // namespace

namespace
{
class CstaForwardingTest : public CstaDeviceRoleTest
{
protected:
    void TearDown() override
    {
        m_ctx->clearBufferedReleaseMsg();
        CstaDeviceRoleTest::TearDown();
    }

public:
    // The arrangements of the table cases reach these.
    void release(int32_t reason, int32_t cause, int32_t variant, int32_t redirectReason)
    {
        cUceRelease rel(false);
        rel.m_internalReleaseReason = reason;
        rel.m_causeValue = cause;
        rel.m_diversionReason = variant;
        if (redirectReason >= 0)
        {
            rel.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
            rel.m_redirectingInfo.redirectReason = redirectReason;
        }
        ASSERT_EQ(m_ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
    }
    cUceSetup* setup()
    {
        cUceSetup* s = nullptr;
        if (m_ctx->getBufferedOutgoingSetupMsg(s) == 0)
            return s;
        void* raw = std::calloc(1, sizeof(cUceSetup));
        s = new (raw) cUceSetup();
        m_ctx->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(s));
        return s;
    }
};

TEST_F(CstaForwardingTest, ForwardingCauseFromTheEarlierLegOrTheSetup)
{
    constexpr int32_t kDefault = 22;
    struct Case
    {
        const char* name;
        std::function<void(CstaForwardingTest&)> arrange;
        int32_t cause;
    } cases[] = {
        {"forwarded on busy", [](CstaForwardingTest& t) { t.release(9, 16, 0, -1); }, 10},
        {"forwarded on no answer", [](CstaForwardingTest& t) { t.release(10, 16, 0, -1); }, 11},
        {"forwarded at once", [](CstaForwardingTest& t) { t.release(11, 16, 0, -1); }, 12},
        {"redirected, variant 2", [](CstaForwardingTest& t) { t.release(7, 23, 2, -1); }, 11},
        {"redirected, variant 9", [](CstaForwardingTest& t) { t.release(7, 23, 9, -1); }, 13},
        {"redirected by a DSS call first", [](CstaForwardingTest& t) { t.release(7, 23, 2, 7); }, 14},
        {"redirected without the redirection cause", [](CstaForwardingTest& t) { t.release(7, 16, 2, -1); },
         kDefault},
        {"the earlier leg wins over the SETUP",
         [](CstaForwardingTest& t) {
             t.release(9, 16, 0, -1);
             t.setup()->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SVC_CALL_TYPE;
             t.setup()->m_svcCallType = 1;
         },
         10},
        {"SETUP redirected by reason 1",
         [](CstaForwardingTest& t) {
             t.setup()->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
             t.setup()->m_redirectingInfo.redirectReason = 1;
         },
         CstaRedirReasonToCstaCause(1)},
        {"SETUP reason 0 towards the original called party",
         [](CstaForwardingTest& t) {
             setDevice(CSTA_ORIG_CALLED, "2002");
             t.setup()->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
         },
         kDefault},
        {"... unless picked up",
         [](CstaForwardingTest& t) {
             setDevice(CSTA_ORIG_CALLED, "2002");
             t.setup()->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
             t.setup()->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SVC_CALL_TYPE;
             t.setup()->m_svcCallType = 1;
         },
         14},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        EXPECT_EQ(CstaCheckForForwarding(kDefault), c.cause);
        const bool forwarded = c.cause != kDefault;
        EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_FORWARD_IN_PROGRESS) != 0, forwarded);
        EXPECT_EQ(g_pCstaSvcCtx->m_forwardType, forwarded ? c.cause : 0);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, forwarded ? c.cause : 0);
        TearDown();
        SetUp();
    }
    // A kept forwarding cause (25) stands and nothing is written.
    release(9, 16, 0, -1);
    g_pCstaSvcCtx->m_forwardType = 25;
    EXPECT_EQ(CstaCheckForForwarding(kDefault), 25);
    EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_FORWARD_IN_PROGRESS, 0u);
}

// The detail lines of the forwarding questions carry the query functions'
// source name; an unexpected release reason is an error line without it.
TEST_F(CstaForwardingTest, ForwardingTracesNameTheQueryFunctions)
{
    std::string text;
    {
        const cCstaTraceFile trace("cstafwdtrace");
        release(7, 23, 2, -1);
        EXPECT_EQ(CstaCheckForForwarding(22), 11);
        m_ctx->clearBufferedReleaseMsg();
        release(4, 16, 0, -1);
        EXPECT_EQ(CstaCheckForForwarding(11), 11);
        text = trace.since();
    }
    EXPECT_NE(text.find("[src/cstaQueryFunctions_"), std::string::npos) << text;
    EXPECT_EQ(text.find("[cstaForwardingFunctions_"), std::string::npos) << text;
    EXPECT_NE(text.find("] CstaCheckForForwarding: cause:11, Reason=7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] CstaCheckForForwarding: forwarding detected with cause=11\n"), std::string::npos) << text;
    EXPECT_NE(text.find(") unexpected release reason: 4\n"), std::string::npos) << text;
}

TEST_F(CstaForwardingTest, RecallInterceptAndCallsFromTheNetwork)
{
    EXPECT_EQ(CstaSetCauseForRecallIntercept(22), 22) << "no SETUP";
    cUceSetup* s = setup();
    EXPECT_EQ(CstaSetCauseForRecallIntercept(22), 22) << "no transfer data";
    s->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
    for (auto [kind, cause] : {std::pair{3, 85}, {4, 84}, {6, 82}, {1, 22}})
    {
        s->m_bt.m_ctSecondCallType = kind;
        EXPECT_EQ(CstaSetCauseForRecallIntercept(22), cause) << kind;
    }

    // An outside caller without a CSTA unique id is not from the network.
    sCstaDeviceInfo& calling = g_pCstaSvcCtx->m_device[CSTA_CALLING];
    calling.m_isCstaUID = 1;
    std::strcpy(g_pCstaSvcCtx->m_associatedCallingDevice, "x");
    std::strcpy(g_pCstaSvcCtx->m_associatedCalledDevice, "y");
    EXPECT_FALSE(CstaCheckIfOriginatedFromNetwork());
    EXPECT_STREQ(g_pCstaSvcCtx->m_associatedCallingDevice, "");
    EXPECT_STREQ(g_pCstaSvcCtx->m_associatedCalledDevice, "");
    calling.uKeyOrUID.cstaUID.contextName[0] = 0x77;
    EXPECT_TRUE(CstaCheckIfOriginatedFromNetwork());
    EXPECT_STREQ(g_pCstaSvcCtx->m_associatedCallingDevice, "notKnown");
    std::strcpy(g_pCstaSvcCtx->m_associatedCalledDevice, "kept");
    calling.init();
    EXPECT_TRUE(CstaCheckIfOriginatedFromNetwork()) << "remembered";
    EXPECT_STREQ(g_pCstaSvcCtx->m_associatedCalledDevice, "kept");
}

TEST_F(CstaForwardingTest, DiversionInsideTheNetwork)
{
    sCisDisplayInfo display;
    display.init();
    display.m_numberPresent = 1;
    display.m_numInfo.m_number.setDn("4930555");
    // The network selected the B party's own number: the B party shows the
    // display, the network-interface role is restored with it.
    setDevice(CSTA_NETWORK_INTERFACE_DN, "2099");
    m_ctx->setSelectedDn(cMsgSubDn{"2002"}, 1);
    CstaCheckForNWDiversion(true, &display, CSTA_B_PARTY);
    EXPECT_EQ(entry(CSTA_B_PARTY).m_display.m_numInfo.m_number.getDn(), "4930555");
    EXPECT_EQ(entry(CSTA_NETWORK_INTERFACE_DN).deviceID.getDn(), "2099");
    EXPECT_EQ(entry(CSTA_NETWORK_INTERFACE_DN).m_display.m_numInfo.m_number.getDn(), "4930555");
    // Another number: diverted in the network; the B party is left alone.
    g_pCstaSvcCtx->m_device[CSTA_B_PARTY].m_display.init();
    m_ctx->setSelectedDn(cMsgSubDn{"2010"}, 1);
    CstaCheckForNWDiversion(true, &display, CSTA_B_PARTY);
    EXPECT_EQ(entry(CSTA_NETWORK_INTERFACE_DN).deviceID.getDn(), "2010");
    EXPECT_EQ(entry(CSTA_NETWORK_INTERFACE_DN).m_display.m_numInfo.m_number.getDn(), "4930555");
    EXPECT_EQ(entry(CSTA_B_PARTY).m_display.m_numInfo.m_number.getDn(), "");
}
}  // namespace

namespace
{
TEST_F(CstaDeviceRoleTest, EntriesKeptOrRebuiltAsTheirSourceSays)
{
    // Interface 2 on the number an entry holds: FQN kept, the unique id
    // refreshed or dropped with the endpoint and the flag.
    sUceNumberInfo number;
    number.init();
    number.m_numInfo.m_number.setDn("2010");
    number.m_cstaUniqueId.contextType = 55;
    number.m_cstaUniqueId.contextName[0] = 0x42;
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_ACTIVE, number, nullptr, true));
    EXPECT_STREQ(entry(CSTA_ACTIVE).FQN, "15552010");
    EXPECT_EQ(entry(CSTA_ACTIVE).m_isCstaUID, 1);
    EXPECT_EQ(entry(CSTA_ACTIVE).uKeyOrUID.cstaUID.contextName[0], 0x42);
    std::strcpy(g_pCstaSvcCtx->m_device[CSTA_ACTIVE].FQN, "kept");
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_ACTIVE, number, nullptr, false));  // endpoint -1, flag false
    EXPECT_STREQ(entry(CSTA_ACTIVE).FQN, "kept");
    EXPECT_EQ(entry(CSTA_ACTIVE).m_isCstaUID, 0);
    EXPECT_EQ(entry(CSTA_ACTIVE).uKeyOrUID.cstaUID.contextName[0], 0);
    // A number without a unique id of a call but wanting one: marked, empty.
    number.m_numInfo.m_number.setDn("5554444");
    number.m_cstaUniqueId.contextType = 12;
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_ACTIVE, number, nullptr, true));
    EXPECT_EQ(entry(CSTA_ACTIVE).m_isCstaUID, 1);
    EXPECT_EQ(entry(CSTA_ACTIVE).uKeyOrUID.cstaUID.contextName[0], 0);
    EXPECT_STREQ(entry(CSTA_ACTIVE).FQN, "") << "no subscriber: no FQN";

    // Interface 1 always rebuilds an entry that holds a unique id.
    setDevice(CSTA_CALLING, "2010");
    std::strcpy(g_pCstaSvcCtx->m_device[CSTA_CALLING].FQN, "old");
    g_pCstaSvcCtx->m_device[CSTA_CALLING].m_isCstaUID = 1;
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_CALLING, cMsgSubDn{"2010"}, nullptr, nullptr));
    EXPECT_STREQ(entry(CSTA_CALLING).FQN, "15552010");
    EXPECT_EQ(entry(CSTA_CALLING).m_isCstaUID, 0);

    // A prime number equal to the selected one is not passed (interfaces
    // 3 to 5); interface 3 does not ask for it beside a one-number device.
    struct Case
    {
        const char* prime;
        int32_t ondType;
        const char* key;
    } cases[] = {{"2010", 0, ""}, {"2011", 0, "2011"}, {"2011", 1, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.prime << " " << c.ondType);
        m_ctx->setSelectedDn(cMsgSubDn{"2010"}, 1);
        m_ctx->setPrimeDn(c.prime, 1);
        m_ctx->clearAssociatedDevice(1);
        if (c.ondType)
        {
            sAssociatedDevice ond;
            ond.init();
            ond.m_type = c.ondType;
            ond.m_number.m_numInfo.m_outOfArea = 0;
            ond.m_number.m_numInfo.m_number.setDn("2012");
            m_ctx->setAssociatedDevice(ond, 1);
        }
        g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].init();
        ASSERT_TRUE(CstaSetDeviceInfoFromSide(CSTA_ORIG_CALLED, 1));
        EXPECT_STREQ(entry(CSTA_ORIG_CALLED).uKeyOrUID.primeDn, c.key);
    }
    sSynchronizationData sync;
    std::memset(static_cast<void*>(&sync), 0, sizeof sync);
    sync.selectedDn.setDn("2010");
    sync.primeDn.setDn("2010");
    sync.associatedDevice.init();
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_ORIG_CALLED, &sync));
    EXPECT_STREQ(entry(CSTA_ORIG_CALLED).uKeyOrUID.primeDn, "");
    ASSERT_TRUE(CstaSetDeviceInfo(CSTA_ORIG_CALLED, static_cast<const sSynchronizationData*>(nullptr)));
    EXPECT_EQ(entry(CSTA_ORIG_CALLED).infoAvailability, 0);
}
}  // namespace

namespace
{
TEST_F(CstaDeviceLibraryTest, ForwardedToDisplayFromTheTranslation)
{
    XLA::XlaTransReplyMsg reply;
    XLA::XlaTransResult result;
    ASSERT_EQ(xlaUtility::translateAddress(XLA::XlaOrigInfo{}, "2002", reply, result), 0);
    sCisDisplayInfo display;
    display.init();
    CstaGetForwardedToDisplayInfo(reply, display);
    EXPECT_EQ(display.m_numberPresent, 1);
    EXPECT_EQ(display.m_numInfo.m_number.getDn(), "2002");
    // A reply without a destination leaves the display as it was.
    XLA::XlaTransReplyMsg empty;
    display.m_numInfo.m_number.setDn("kept");
    CstaGetForwardedToDisplayInfo(empty, display);
    EXPECT_EQ(display.m_numInfo.m_number.getDn(), "kept");
}
}  // namespace

namespace
{
class CstaSetupAdjustTest : public CstaForwardingTest
{
};

TEST_F(CstaSetupAdjustTest, DeflectionFieldsOfTheOutgoingSetup)
{
    CstaSetDeflectFwdFields(nullptr);  // no SETUP: nothing to change
    EXPECT_FALSE(m_ctx->isInitiatedViaFwd());
    for (bool toOnd : {true, false})
    {
        SCOPED_TRACE(toOnd);
        cUceSetup* s = setup();
        s->m_existingMsgParameters = UCE_MSGPARAM_DISPLAY_INFO_PARAMETER | UCE_MSGPARAM_CALLED_OND_ADDRESS;
        s->m_drInfo.m_distinctiveRingingType = 3;
        s->m_calledOndAddress.setE164Address("2030");
        EXPECT_TRUE(isCalledOndAddress(s));
        g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].OND.m_address[0] = toOnd ? '7' : '\0';
        CstaSetDeflectFwdFields(nullptr);
        EXPECT_EQ(s->m_chargeNumber.getDn(), "2002");
        EXPECT_EQ(s->m_existingMsgParameters, UCE_MSGPARAM_CHARGE_NUMBER);
        EXPECT_EQ(s->m_drInfo.m_distinctiveRingingType, 0);
        EXPECT_FALSE(isCalledOndAddress(s));
        EXPECT_EQ(m_ctx->isInitiatedViaFwd(), !toOnd);
        EXPECT_STREQ(m_ctx->getCDR().getForwardDN(), toOnd ? "" : "2002");
    }
    // An address flag without an address is none; clearing without the flag
    // still empties the address.
    cUceSetup* s = setup();
    s->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_OND_ADDRESS;
    s->m_calledOndAddress.init();
    EXPECT_FALSE(isCalledOndAddress(s));
    s->m_existingMsgParameters = 0;
    s->m_calledOndAddress.setE164Address("2030");
    clearCalledOndAddress(s);
    EXPECT_TRUE(s->m_calledOndAddress.isNull());
    EXPECT_FALSE(isCalledOndAddress(nullptr));
}

TEST_F(CstaSetupAdjustTest, AnswerAndReofferResetTheirData)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    side.m_flags = ~0ull;
    side.m_flags2 = ~0ull;
    side.m_forwardType = 10;
    side.m_requestUserData.m_length = 3;
    std::memcpy(side.m_requestUserData.m_data, "abc", 3);
    side.m_SRMainDeviceInfo[100] = 1;
    CstaResetFlagsUponAnswer();
    EXPECT_EQ(std::popcount(side.m_flags), 64 - 24);
    EXPECT_EQ(std::popcount(side.m_flags2), 64 - 13);
    EXPECT_NE(side.m_flags & CSTA_SERRING_IN_PROGRESS, 0u);
    EXPECT_NE(side.m_flags & CSTA_IGNORE_SETUP_MESSAGES, 0u);
    EXPECT_EQ(side.m_flags & (CSTA_SRS_IN_PROGRESS | CSTA_FORWARD_IN_PROGRESS | CSTA_NO_AUTO_RETRIEVE), 0u);
    EXPECT_EQ(side.m_flags2 & (CSTA2_SEAMLESS_HANDOVER | CSTA2_YRVO_MLHG_RING_TIMER), 0u);
    EXPECT_EQ(side.m_forwardType, 0);
    EXPECT_EQ(side.m_requestUserData.m_data[0], 0);
    EXPECT_EQ(side.m_requestUserData.m_length, 3) << "the length stays";
    EXPECT_EQ(side.m_SRMainDeviceInfo[100], 0);

    g_pCstaSvcCommonCtx = &svc_data->m_common;
    struct Case
    {
        uint16_t saved;
        uint16_t count;
    } cases[] = {{0, 5}, {7, 7}};
    for (const Case& c : cases)
    {
        svc_data->m_common.m_forwardCount = 5;
        svc_data->m_common.m_savedForwardCount = c.saved;
        svc_data->m_common.m_callCharacteristics = 0x11;
        side.m_flags = CSTA_SERRING_IN_PROGRESS | CSTA_IGNORE_SETUP_MESSAGES;
        CstaUndoFalseAddrComplActions();
        EXPECT_EQ(svc_data->m_common.m_forwardCount, c.count) << c.saved;
        EXPECT_EQ(svc_data->m_common.m_savedForwardCount, 0);
        EXPECT_EQ(svc_data->m_common.m_callCharacteristics, 0);
        EXPECT_EQ(side.m_flags, 0u);
    }
}

TEST_F(CstaSetupAdjustTest, ForwardingDestinationAsVirtualDesk)
{
    struct Case
    {
        const char* data;  // CFD service data of the B party 2002; null: not assigned
        bool found;
        const char* dest;
        const char* desk;
    } cases[] = {
        {nullptr, false, "", ""},
        {"0,2001", false, "", ""},      // not active
        {"1,2001", true, "2001", "2001"},
        {"1,8400", false, "8400", ""},  // the voice-mail system
        {"1,9999", false, "9999", ""},  // does not translate
    };
    setup();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data ? c.data : "none");
        if (c.data)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 0, 210), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData("2002", 210, c.data), SDAL::SDAL_OK);
        }
        sCstaYrvoVirtualDesk desk{};
        EXPECT_EQ(CstaGetCFDDestForVirtualDesk(desk), c.found);
        EXPECT_STREQ(desk.CFDDest, c.dest);
        EXPECT_STREQ(desk.m_virtualDeskDn, c.desk);
    }
}
}  // namespace
