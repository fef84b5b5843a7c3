// The parties of a call snapshot that have no call context of their own:
// a party without CSTA service as the requesting device's context saved it,
// a keyset party's line appearances for an application with shared
// appearances, and the members of a local conference from its participant
// list. Devices 2001 and 2005 have the CSTA service, 2099 and the keyset
// 2300 (whose line appears on the phones 2301 and 2302) have not.
#include "CstaSnapShotCallFixture.h"

#include "CstaCache.h"
#include "RssKeysetLines.h"
#include "SsalCallData.h"
#include "SsalConfData.h"
#include "SsalParticipant.h"
#include "XlaContactKind.h"
#include "XlaContactList.h"
#include "XlaData.h"

#include <fstream>

namespace
{
class CstaSnapShotCallParties : public CstaSnapShotCall
{
protected:
    void SetUp() override
    {
        CstaSnapShotCall::SetUp();
        XLA::xlaSetDbPath(m_dir + "/xla.db");
        CstaCacheDeviceFqn::get_instance().reset();
        ASSERT_EQ(RSS::rssSeedSubscriber(30, "2300"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{30, 1, 0}), RSS::RSS_OK);
        // The line 2300: its own phone and the phones 2301 and 2302.
        XLA::Endpoint ep;
        ep.m_epId = 30;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("2300", XLA::XLA_ALIAS_KIND_NAME, 30), 0);
        int32_t binding = 300;
        for (const auto& [type, host] : {std::pair{XLA::XLA_CONTACT_PRIME, "192.0.2.1"},
                                         std::pair{XLA::XLA_CONTACT_SECONDARY, "192.0.2.2"},
                                         std::pair{XLA::XLA_CONTACT_SECONDARY, "192.0.2.3"}})
        {
            XLA::XlaContact contact;
            contact.m_bindingId = ++binding;
            std::snprintf(contact.m_host, sizeof contact.m_host, "%s", host);
            contact.m_port = 5060;
            ASSERT_EQ(XLA::xlaProvisionContact(30, contact), 0);
            XLA::XlaContactKind kind;
            kind.m_contactType = type;
            ASSERT_EQ(XLA::xlaProvisionContactKind(binding, kind), 0);
        }
        ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.2", 5060, "2301"), 0);
        ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.3", 5060, "2302"), 0);
    }
    void TearDown() override
    {
        CstaCacheDeviceFqn::get_instance().reset();
        XLA::xlaSetDbPath("");
        CstaSnapShotCall::TearDown();
    }
    // The application takes shared bridged appearances.
    void sharedAppearances()
    {
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n";
        CstaVytData::ReadAll();
        SDAL::sCstaAppFeatures features;
        features.sharedBridgedAppearances = true;
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.7", features), SDAL::SDAL_CSTA_OK);
        CstaCacheCstaAppData::get_instance().reset();
    }
    // The entries of the answer, each as its device, key, state and name.
    struct sEntry
    {
        std::string device; // the connection's device
        std::string key;    // its keyId mark
        std::string state;
        std::string shown;  // the device on call, with its name
        std::string uid;
    };
    static std::vector<sEntry> entries(const std::string& xml)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_buffer(xml.data() + 8, xml.size() - 8)) << xml;
        std::vector<sEntry> out;
        for (pugi::xml_node e : doc.first_child().child("crossRefIDorSnapshotData").child("snapshotData").children())
        {
            pugi::xml_node id = e.child("callIdentifier").child("deviceID");
            pugi::xml_node onCall = e.child("deviceOnCall").child("deviceIdentifier");
            out.push_back({id.text().as_string(), id.attribute("keyId").as_string(),
                           e.child("localConnectionState").text().as_string(), onCall.text().as_string(),
                           onCall.attribute("uid").as_string()});
        }
        return out;
    }
    static std::string entriesText(const std::vector<sEntry>& list)
    {
        std::string t;
        for (const sEntry& e : list)
            t += e.device + "/" + e.key + "/" + e.state + "/" + e.shown + "/" + e.uid + " ";
        return t;
    }
    static std::string call(int n)
    {
        char text[33];
        std::snprintf(text, sizeof text, "00112233445566778899AABBCCDD%04d", n);
        return text;
    }
};
} // namespace

// A party without a context of its own is reported as the requesting
// device's context saved it: with its name, with the unique id that makes a
// party with CSTA service at another switch reportable, and a keyset party
// on its primary line; another context of a saved party's device reports
// the saved form; the small call names the saved calling and called devices.
TEST_F(CstaSnapShotCallParties, APartyIsReportedAsTheDevicesContextSavedIt)
{
    const std::string named = call(1);
    sLeg own{"2001", CSTA_CONNECTED};
    own.called = "2099";
    own.calledInfo = "\"Bob\" <2099>";
    own.rcid = named.c_str();
    put(own);
    std::string xml = snapshot("2001", named.c_str());
    std::vector<sEntry> list = entries(xml);
    ASSERT_EQ(list.size(), 2u) << xml;
    EXPECT_EQ(list[1].device, "2099") << xml;
    EXPECT_EQ(list[1].shown, "\"Bob\" <2099>") << xml;
    EXPECT_TRUE(has(xml, "<calledDevice><deviceIdentifier>&quot;Bob&quot; &lt;2099&gt;<") ||
                has(xml, "<calledDevice><deviceIdentifier>\"Bob\" &lt;2099&gt;<"))
        << xml;

    const std::string remote = call(2);
    own = sLeg{"2001", CSTA_CONNECTED};
    own.called = "2005";
    own.calledInfo = "2005;uid=00AA11";
    own.rcid = remote.c_str();
    put(own);
    list = entries(snapshot("2001", remote.c_str()));
    ASSERT_EQ(list.size(), 2u) << entriesText(list);
    EXPECT_EQ(list[1].uid, "00AA11") << entriesText(list);

    const std::string keyset = call(3);
    own = sLeg{"2001", CSTA_CONNECTED};
    own.called = "2300";
    own.rcid = keyset.c_str();
    put(own);
    xml = snapshot("2001", keyset.c_str());
    list = entries(xml);
    ASSERT_EQ(list.size(), 2u) << xml;
    EXPECT_EQ(list[1].key, "2300") << "a keyset party without a line is on its primary line: " << xml;
    EXPECT_TRUE(has(xml, "<calledDevice><deviceIdentifier keyId=\"2300\">2300<")) << xml;

    const std::string both = call(4);
    own = sLeg{"2001", CSTA_CONNECTED};
    own.calledInfo = "\"Eve\" <2005>";
    own.rcid = both.c_str();
    put(own);
    sLeg far{"2005", CSTA_ALERTING};
    far.calledInfo = "\"Eve\" <2005>";
    far.rcid = both.c_str();
    put(far);
    list = entries(snapshot("2001", both.c_str()));
    ASSERT_EQ(list.size(), 2u) << entriesText(list);
    EXPECT_EQ(list[1].shown, "\"Eve\" <2005>") << entriesText(list);
    EXPECT_EQ(list[1].state, "alerting") << entriesText(list);

    // A side without a device is no party, whatever its context saved.
    const std::string unnamed = call(5);
    own = sLeg{"2001", CSTA_CONNECTED};
    own.calling = "";
    own.callingInfo = "2001";
    own.called = "2005";
    own.rcid = unnamed.c_str();
    put(own);
    list = entries(snapshot("2001", unnamed.c_str()));
    EXPECT_EQ(entriesText(list), "2001//connected/2001/ ");
}

// An application with shared appearances sees a keyset party by its line
// appearances: an answered call on the primary line with the others
// queued, a held one held on every line, an alerting one on the primary
// line only; while the party answers, the lines that still alert and then
// the party itself.
TEST_F(CstaSnapShotCallParties, ASharedAppearanceApplicationSeesAKeysetPartysLines)
{
    sharedAppearances();
    const struct
    {
        int32_t state;
        int32_t flags;
        const char* lines; // device/key/state of the party's entries
    } cases[] = {
        {CSTA_CONNECTED, CCFLAG_ESTABLISHED, "2300/2300/connected 2300/2301/queued 2300/2302/queued "},
        {CSTA_HELDCONNECTED, CCFLAG_ESTABLISHED, "2300/2300/hold 2300/2301/hold 2300/2302/hold "},
        {CSTA_ALERTING, 0, "2300/2300/connected "},
        {CSTA_CONNECTED, 0, "2300/2301/alerting 2300/2300/alerting "},
    };
    int n = 10;
    for (const auto& c : cases)
    {
        const std::string id = call(++n);
        sLeg own{"2001", c.state, c.flags};
        own.called = "2300";
        own.calledInfo = "\"Kay\" <2300>";
        own.rcid = id.c_str();
        char engine[33];
        std::snprintf(engine, sizeof engine, "C0C0C0C0C0C0C0C0C0C0C0C0C0C0%04d", n);
        own.engine = engine;
        put(own);
        // The engine's call keeps which appearances of the line alert.
        SSAL::sCallData alerting;
        std::memcpy(alerting.m_contextName, stringToCtx(engine), sizeof alerting.m_contextName);
        alerting.m_contextType = 55;
        std::snprintf(alerting.m_firstNumber, sizeof alerting.m_firstNumber, "2300");
        std::snprintf(alerting.m_secondNumber, sizeof alerting.m_secondNumber, "2301");
        alerting.m_callStatus = 5;
        ASSERT_EQ(SSAL::SsalCallDataModifier::addCallDataEntry(alerting, false), SSAL::SSAL_OK);
        SSAL::sCallData answered = alerting;
        std::snprintf(answered.m_secondNumber, sizeof answered.m_secondNumber, "2302");
        answered.m_callStatus = 3;
        ASSERT_EQ(SSAL::SsalCallDataModifier::addCallDataEntry(answered, false), SSAL::SSAL_OK);

        const std::string xml = snapshot("2001", id.c_str());
        std::vector<sEntry> list = entries(xml);
        ASSERT_FALSE(list.empty()) << xml;
        EXPECT_EQ(list[0].device, "2001") << xml;
        std::string party;
        for (std::size_t i = 1; i < list.size(); ++i)
        {
            party += list[i].device + "/" + list[i].key + "/" + list[i].state + " ";
            // The name goes with the primary line and the party itself.
            const bool named = list[i].key == "2300" || (list[i].key.empty() && list[i].state == "alerting");
            EXPECT_EQ(list[i].shown, named ? "\"Kay\" <2300>" : "2300") << c.state << ": " << xml;
        }
        EXPECT_EQ(party, c.lines) << c.state << ": " << xml;
    }
}

// A member of a local conference reports the conference's members: itself
// with its services, members without CSTA service once (held or not, an
// outside one by its gateway number and unique id), never a member with
// CSTA service from another's context; an application with shared
// appearances also sees the free appearances of a keyset line taking part.
TEST_F(CstaSnapShotCallParties, ALocalConferenceReportsItsMembers)
{
    const std::string id = call(30);
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(id.c_str(), rcid);
    SSAL::sConfData conf;
    conf.m_confId = 9;
    std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    const auto member = [](const char* dn, int32_t state) {
        SSAL::sParticipant p;
        std::snprintf(p.m_participantDn, sizeof p.m_participantDn, "%s", dn);
        std::snprintf(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn, "%s", dn);
        std::snprintf(p.m_lineNumber, sizeof p.m_lineNumber, "%s", dn);
        p.m_participantState = state;
        return p;
    };
    for (const char* dn : {"2001", "2005"})
        ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(9, member(dn, 0)), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(9, member("2099", SSAL::SSAL_PARTICIPANT_HELD)),
              SSAL::SSAL_OK);
    SSAL::sParticipant outside = member("6001", 0);
    std::snprintf(outside.m_fqn, sizeof outside.m_fqn, "+4961001");
    outside.m_externalIndex = 2;
    outside.m_cstaUidType = 55;
    std::memset(outside.m_cstaUidName, 0xAB, sizeof outside.m_cstaUidName);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(9, outside), SSAL::SSAL_OK);
    // The keyset line 2300 takes part on the phone 2301.
    SSAL::sParticipant line = member("2300", 0);
    line.m_keyset = 1;
    std::snprintf(line.m_keyNumber, sizeof line.m_keyNumber, "2301");
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(9, line), SSAL::SSAL_OK);
    for (const char* dn : {"2001", "2005"})
    {
        sLeg leg{dn, CSTA_CONNECTED, CCFLAG_LCS_MEMBER | CCFLAG_ESTABLISHED};
        leg.services = 0x7;
        leg.rcid = id.c_str();
        put(leg);
    }

    std::string xml = snapshot("2001", id.c_str());
    std::vector<sEntry> list = entries(xml);
    EXPECT_EQ(entriesText(list), "2001//connected/2001/ 2099//hold/2099/ +4961001//connected/+4961001/" +
                                     std::string(32, 'A').replace(0, 32, "ABABABABABABABABABABABABABABABAB") +
                                     " 2300/2301/connected/2300/ 2005//connected/2005/ ")
        << xml;
    EXPECT_FALSE(has(xml, "<callingDevice>")) << "five entries name no calling device: " << xml;

    sharedAppearances();
    list = entries(snapshot("2001", id.c_str()));
    ASSERT_EQ(list.size(), 6u) << entriesText(list);
    EXPECT_EQ(list[4].device + "/" + list[4].key + "/" + list[4].state, "2300/2302/queued")
        << "the line's other phone, the line in use: " << entriesText(list);
}

// A conference member is reported from the participant list only when it
// has no CSTA service of its own: one whose service is assigned but inactive
// has it, one whose service is denied has not.
TEST_F(CstaSnapShotCallParties, AConferenceMemberWithAnInactiveCstaServiceIsNotReportedFromTheList)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2006", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2006", CSTA_SVC_CSTA, "0,0,0"), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2007", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2007", CSTA_SVC_CSTA, "2,0,0"), 0);
    const std::string id = call(31);
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(id.c_str(), rcid);
    SSAL::sConfData conf;
    conf.m_confId = 10;
    std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    for (const char* dn : {"2001", "2006", "2007", "2099"})
    {
        SSAL::sParticipant p;
        std::snprintf(p.m_participantDn, sizeof p.m_participantDn, "%s", dn);
        std::snprintf(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn, "%s", dn);
        std::snprintf(p.m_lineNumber, sizeof p.m_lineNumber, "%s", dn);
        ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(10, p), SSAL::SSAL_OK);
    }
    sLeg leg{"2001", CSTA_CONNECTED, CCFLAG_LCS_MEMBER | CCFLAG_ESTABLISHED};
    leg.rcid = id.c_str();
    put(leg);
    const std::string xml = snapshot("2001", id.c_str());
    EXPECT_EQ(entriesText(entries(xml)), "2001//connected/2001/ 2007//connected/2007/ 2099//connected/2099/ ") << xml;
}
