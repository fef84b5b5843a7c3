// Contact lists from the translation data: the prime contact of an alias
// first, connection paths, the contacts of a device, and the refusals.
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipBaseCallpAppl.h"
#include "sipContactList.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class SipContactListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int n = 0;
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipcontactlist_") + "/t" + std::to_string(++n) + ".db");
    }
    void TearDown() override
    {
        while (cSipContactList* e = m_list.removeFront())
            delete e;
        XLA::xlaSetDbPath("");
    }
    static void endpoint(int32_t id, const char* alias)
    {
        XLA::Endpoint ep;
        ep.m_epId = id;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, id), 0);
    }
    static void contact(int32_t epId, int32_t binding, const char* host, uint16_t port, int32_t path = 1,
                        const char* aor = "", uint32_t attrs = 0)
    {
        XLA::XlaContact c;
        c.m_bindingId = binding;
        std::strcpy(c.m_host, host);
        c.m_port = port;
        c.m_connId = 4;
        c.m_connPath = path;
        std::strcpy(c.m_number, "4711");
        std::strcpy(c.m_aor, aor);
        c.m_contactAttrs = attrs;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, c), 0);
    }
    std::vector<std::string> hosts() const
    {
        std::vector<std::string> out;
        for (cSipContactList* e = m_list.front(); e != nullptr; e = e->m_next)
            out.emplace_back(e->m_contact.m_host);
        return out;
    }
    cLinkedList<cSipContactList> m_list{"contacts"};
};
} // namespace

TEST_F(SipContactListTest, PrimeContactOfTheAliasFirst)
{
    endpoint(7, "line100");
    contact(7, 70, "10.0.0.1", 5060);
    contact(7, 71, "10.0.0.2", 5060, 7);  // path 7 becomes 0
    contact(7, 72, "10.0.0.3", 5060);
    contact(7, 73, "10.0.0.4", 5060);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("10.0.0.2", 5060, "LINE100"), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("10.0.0.4", 5060, "line100"), 0);
    cSipContext ctx;
    ASSERT_EQ(getLineContactList("line100", &m_list, &ctx), 0);
    // Only the first prime contact goes to the front.
    EXPECT_EQ(hosts(), (std::vector<std::string>{"10.0.0.2", "10.0.0.1", "10.0.0.3", "10.0.0.4"}));
    const cSipContactList& prime = *m_list.front();
    EXPECT_TRUE(prime.m_prime);
    EXPECT_STREQ(prime.m_aor, "LINE100");
    EXPECT_EQ(prime.m_contact.m_connPath, 0);
    EXPECT_STREQ(prime.m_number, "4711");
    EXPECT_FALSE(m_list.back()->m_prime);

    // By endpoint id the same contacts; the list is appended to.
    const std::string alias = "other";
    ASSERT_EQ(getAliasXLAContactList(7, &alias, 1, &m_list, nullptr), 0);
    EXPECT_EQ(m_list.count(), 8);
}

// Each entry of a line's list carries its binding's keyset use, the type
// the registrar wrote into the translation data (1 primary, 2 phantom, 3
// secondary); a binding of another type is no keyset binding.
TEST_F(SipContactListTest, EachEntryCarriesItsBindingsKeysetUse)
{
    endpoint(8, "line200");
    const struct
    {
        int32_t binding;
        const char* host;
        int32_t type;
        int32_t use;
    } bindings[] = {
        {80, "10.0.1.1", 1, 1}, {81, "10.0.1.2", 2, 2}, {82, "10.0.1.3", 3, 3}, {83, "10.0.1.4", 0, 0},
        {84, "10.0.1.5", 7, 0},
    };
    for (const auto& b : bindings)
    {
        XLA::XlaContact c;
        c.m_bindingId = b.binding;
        std::strcpy(c.m_host, b.host);
        c.m_port = 5060;
        c.m_type = b.type;
        ASSERT_EQ(XLA::xlaProvisionContact(8, c), 0);
    }
    cSipContext ctx;
    ASSERT_EQ(getLineContactList("line200", &m_list, &ctx), 0);
    ASSERT_EQ(m_list.count(), 5);
    for (const cSipContactList* e = m_list.front(); e != nullptr; e = e->m_next)
        for (const auto& b : bindings)
            if (std::strcmp(e->m_contact.m_host, b.host) == 0)
                EXPECT_EQ(e->m_keysetUse, b.use) << b.host;
}

TEST_F(SipContactListTest, ContactsOfADeviceAndRefusals)
{
    endpoint(8, "a8");
    endpoint(9, "a9");
    contact(8, 80, "10.0.0.5", 5062, 1, "sip:8@x");
    contact(9, 90, "10.0.0.5", 5062, 1, "sip:9@x");
    contact(9, 91, "10.0.0.5", 5064);
    ASSERT_EQ(getDeviceContactList("10.0.0.5", 5062, &m_list), 0);
    ASSERT_EQ(m_list.count(), 2);
    EXPECT_STREQ(m_list.front()->m_aor, "sip:8@x");
    EXPECT_STREQ(m_list.back()->m_aor, "sip:9@x");

    const std::string empty;
    const std::string unknown = "nobody";
    EXPECT_EQ(getDeviceContactList(nullptr, 5062, &m_list), 1);
    EXPECT_EQ(getLineContactList(nullptr, &m_list, nullptr), 1);
    EXPECT_EQ(getAliasXLAContactList(0, &empty, 1, &m_list, nullptr), 1);
    EXPECT_EQ(getAliasXLAContactList(0, &unknown, 1, &m_list, nullptr), 0);  // no contact: success
    EXPECT_EQ(m_list.count(), 2);
}

TEST_F(SipContactListTest, MediaSecurityOfTheDialogsContact)
{
    constexpr uint32_t MIKEY = 1u << 14, SDES = 1u << 16, ANAT = 1u << 18, ICE = 1u << 22;
    endpoint(11, "a11");
    contact(11, 110, "10.1.1.1", 5060, 1, "", MIKEY | ICE);   // a leading part of the dialog host
    contact(11, 111, "10.1.1.10", 5070, 1, "", SDES);         // same host, another port
    contact(11, 112, "10.1.1.10", 5060, 1, "", SDES | ANAT);  // the dialog's contact
    contact(11, 113, "10.1.1.10", 5060, 1, "", MIKEY);        // a later match is not read

    cSipContext ctx;
    ctx.setCallId("srtp-call");
    const bool ownRange = getSipGroupId() == 1;
    ASSERT_TRUE(cSipShmData::insertContext(&ctx, 31, ownRange));
    cSipBaseCallpAppl appl;
    appl.setCallContext(&ctx);
    cSipDialogBase dialog;
    dialog.m_parent.Set(&appl);
    dialog.setContactHost("10.1.1.10", 9);
    dialog.m_contactPort = 5060;
    int epId = 11;
    sSDPTypeContactAttrSettings s;
    s.m_ice = true;
    sipGetContactSRTPStatusFromXla(&dialog, epId, s);
    EXPECT_FALSE(s.m_mikeySrtp);
    EXPECT_TRUE(s.m_sdesSrtp);
    EXPECT_TRUE(s.m_anat);
    EXPECT_FALSE(s.m_ice);

    // A type-2 connection before the call's first network SDP: any port.
    dialog.m_connectionFlag = true;
    dialog.m_connectionType = 2;
    sipGetContactSRTPStatusFromXla(&dialog, epId, s);
    EXPECT_TRUE(s.m_sdesSrtp);
    EXPECT_FALSE(s.m_anat);  // the 5070 contact comes first
    // An SDP of the call engine alone is not the call's network SDP yet.
    cSdpNegotiator sdp;
    ASSERT_EQ(sdp.sdpParse("v=0\r\no=- 1 1 IN IP4 10.1.1.10\r\ns=-\r\nc=IN IP4 10.1.1.10\r\nt=0 0\r\n"
                           "m=audio 4000 RTP/AVP 0\r\n",
                           0),
              0);
    ASSERT_TRUE(sdp.isSdpPresent());
    ctx.sipUpdateUceSideSdp(&sdp);
    sipGetContactSRTPStatusFromXla(&dialog, epId, s);
    EXPECT_FALSE(s.m_anat);
    // Once the call has its network SDP the port counts again.
    ctx.sipUpdateNetworkSideSdp(&sdp);
    sipGetContactSRTPStatusFromXla(&dialog, epId, s);
    EXPECT_TRUE(s.m_anat);

    // No matching contact, no contacts, no dialog: all clear.
    dialog.setContactHost("10.1.1.2", 8);
    sipGetContactSRTPStatusFromXla(&dialog, epId, s);
    EXPECT_FALSE(s.m_sdesSrtp || s.m_mikeySrtp || s.m_anat || s.m_ice);
    s.m_ice = true;
    int noContacts = 12;
    sipGetContactSRTPStatusFromXla(&dialog, noContacts, s);
    EXPECT_FALSE(s.m_ice);
    s.m_ice = true;
    sipGetContactSRTPStatusFromXla(nullptr, epId, s);
    EXPECT_FALSE(s.m_ice);
    cSipShmData::removeContext(&ctx);
}

// A refused reservation always leaves a reroute option, so the contact is
// skipped: 2 for the media refusal and the pre-emption answers, 1 otherwise.
TEST(SipRmRerouteOption, EveryRefusalGivesAnOption)
{
    struct
    {
        int code;
        int option;
    } const cases[] = {{0, 1}, {1, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 1}, {9, 1}, {-1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(getRmReRouteOption(c.code), c.option) << c.code;
}
