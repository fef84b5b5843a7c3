// The mobile client's configuration data: what each piece of service data,
// setting and file contributes to the response, and what is kept.
#include "CryptIf.h"
#include "CstaMobileClientData.h"
#include "CstaVersion.h"
#include "CstaStoreFiles.h"
#include "CstaVytData.h"
#include "CstaXml.h"
#include "CtigateUagateMsg.h"
#include "DalDb.h"
#include "DigestIf.h"
#include "RssSip.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace csta_mobile_client_test
{
class CstaMobileClientData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("csta_mobile");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        std::filesystem::create_directories(m_dir + "/etc");
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        configure("");
        SetCstaStoreDir(m_dir);
        DAL::dalSetDbPath(m_dir + "/node.db");
        CstaSetMobileClientFiles(m_dir + "/features.CSTA");
        seed("4100", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "4199");
        seed("4199", SDAL::SDAL_SVC_OND_ONS_NUMBER, "+15550100|1|0|7");
        seed("7", SDAL::SDAL_SVC_MOBILE_PROFILE, "Office|Mobile|10.1.1.1,5061;;10.1.1.2,-1|G711A,G729|H264|1|5|1|0");
    }
    void TearDown() override
    {
        CstaSetMobileClientFiles("");
        CleanupCstaRules();
    }
    void configure(const std::string& lines)
    {
        std::ofstream(m_dir + "/etc/config") << lines;
        CstaVytData::ReadAll();
    }
    static void seed(const char* dn, int32_t service, const char* value)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, service, value), SDAL::SDAL_OK);
    }
    static SDAL::sMobileClientSvcData stored(const char* dn)
    {
        SDAL::sMobileClientSvcData rec;
        std::strcpy(rec.m_hdr.m_dn, dn);
        rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
        EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0), SDAL::SDAL_OK);
        return rec;
    }
    // The response as a document (its root element).
    pugi::xml_node build(const char* device = "4100", const char* cell = nullptr, bool flag = false,
                         bool hasCell = false, bool password = false, const char* os = nullptr)
    {
        std::unique_ptr<cElementBase> e = GetYRVOData(device, cell, flag, hasCell, password, os);
        EXPECT_NE(e, nullptr);
        std::string xml;
        if (e != nullptr)
            e->BuildToXML(xml, true);
        m_doc.reset();
        EXPECT_TRUE(m_doc.load_string(xml.c_str())) << xml;
        return m_doc.document_element();
    }
    static std::string text(pugi::xml_node r, const char* name) { return r.child(name).text().get(); }

    std::string m_dir;
    pugi::xml_document m_doc;
};

TEST_F(CstaMobileClientData, MissingOneNumberOrMobileClientDataIsRefused)
{
    seed("4200", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "4299");  // no mobile-client data for 4299
    for (const char* device : {"4300", "4200"})
    {
        const pugi::xml_node r = build(device);
        EXPECT_STREQ(r.name(), "CSTAErrorCode") << device;
        EXPECT_EQ(text(r, "operation"), "privilegeViolationSpecifiedDevice");
    }
}

TEST_F(CstaMobileClientData, TheResponseCarriesNumbersProfileAndVoiceMail)
{
    seed("4100", SDAL::SDAL_SVC_VOICE_MAIL, "4999|1");
    const pugi::xml_node r = build();
    ASSERT_STREQ(r.name(), "GetConfigurationDataResponse");
    EXPECT_EQ(text(r, "oneNumber"), "4199");
    EXPECT_EQ(text(r, "cellularDeviceNumber"), "+15550100");
    EXPECT_EQ(text(r, "profileName"), "Office");
    EXPECT_EQ(text(r, "profileLabel"), "Mobile");
    EXPECT_EQ(text(r, "profileCounter1"), "0");
    EXPECT_EQ(text(r, "audioCodecs"), "G711A,G729");
    EXPECT_EQ(text(r, "videoCodecs"), "H264");
    EXPECT_EQ(text(r, "mediaSecurityMode"), "SrtpOnly");
    EXPECT_EQ(text(r, "videoMediaSecurityMode"), "BestEffortSrtp");
    EXPECT_EQ(text(r, "profileFlag1"), "true");
    EXPECT_EQ(text(r, "profileFlag2"), "false");
    EXPECT_EQ(text(r, "voiceMailNumber"), "4999");
    EXPECT_EQ(text(r, "messageWaitingOn"), "true");
    EXPECT_EQ(text(r, "interfaceRelease"), "V1.0");
    EXPECT_EQ(r.child("rtpMarking").child("markingValue").text().as_int(), 46);
    EXPECT_EQ(text(r.child("vrtpMarking"), "markingType"), "DSCP");
    // Server entries: the bare address for port -1, empty entries use no index.
    std::vector<std::string> servers;
    for (pugi::xml_node e : r.children("serverEntry"))
        servers.push_back(e.child("profileServer").text().get());
    EXPECT_EQ(servers, (std::vector<std::string>{"10.1.1.1:5061", "10.1.1.2"}));
    EXPECT_FALSE(r.child("disabledCodecs"));
    EXPECT_FALSE(r.child("encryptedPassword"));

    // Message-waiting bits: either low bit; a failed voice-mail read gives
    // the empty number and "false".
    const struct
    {
        const char* stored;
        const char* waiting;
    } bits[] = {{"4999|2", "true"}, {"4999|4", "false"}, {"4999", "false"}, {"4999|x", "false"}};
    for (const auto& b : bits)
    {
        seed("4100", SDAL::SDAL_SVC_VOICE_MAIL, b.stored);
        EXPECT_EQ(text(build(), "messageWaitingOn"), b.waiting) << b.stored;
    }
    EXPECT_EQ(text(build(), "voiceMailNumber"), "");
    // A missing profile leaves its elements out; the response still goes.
    seed("4199", SDAL::SDAL_SVC_OND_ONS_NUMBER, "+15550100|1|0|8");
    const pugi::xml_node without = build();
    EXPECT_STREQ(without.name(), "GetConfigurationDataResponse");
    EXPECT_FALSE(without.child("profileName"));
    EXPECT_FALSE(without.child("serverEntry"));
}

TEST_F(CstaMobileClientData, TheClientsReportIsKept)
{
    // No report: the stored data stay.
    build();
    EXPECT_STREQ(stored("4199").m_cellDevice, "+15550100");
    EXPECT_EQ(stored("4199").m_cellDeviceFlag, 1);
    // An operating system with "WebRTC" in any case sets the flag, one
    // without clears it; without a text the flag stays.
    build("4100", nullptr, false, false, false, "Chrome WEBRTC 120");
    EXPECT_EQ(stored("4199").m_webRtc, 1);
    build();
    EXPECT_EQ(stored("4199").m_webRtc, 1);
    build("4100", nullptr, false, false, false, "iOS 17");
    EXPECT_EQ(stored("4199").m_webRtc, 0);
    // A reported device replaces the stored one with its flag (cut to 31).
    const std::string longDevice(40, '7');
    const pugi::xml_node r = build("4100", longDevice.c_str(), false, true);
    EXPECT_EQ(std::string(stored("4199").m_cellDevice), std::string(31, '7'));
    EXPECT_EQ(stored("4199").m_cellDeviceFlag, 0);
    EXPECT_EQ(text(r, "cellularDeviceNumber"), std::string(31, '7'));
    EXPECT_EQ(stored("4199").m_profileId, 7);
}

// The mobile-client check of uaCSTA names the number the mobile-client data
// hold, as the client's report keeps them (the record form, with the
// client's flags and profile behind the number in the stored text).
TEST_F(CstaMobileClientData, TheUaCstaMobileClientCheckNamesTheNumberTheDataHold)
{
    std::string desk;
    EXPECT_TRUE(cCtigateUagateMsg::CheckForYRVODevice("4199", &desk));
    EXPECT_EQ(desk, "+15550100");
    build("4100", "+15550177", true, true);
    ASSERT_STREQ(stored("4199").m_cellDevice, "+15550177");
    desk.clear();
    EXPECT_TRUE(cCtigateUagateMsg::CheckForYRVODevice("4199", &desk));
    EXPECT_EQ(desk, "+15550177");
    desk = "unchanged";
    EXPECT_FALSE(cCtigateUagateMsg::CheckForYRVODevice("4198", &desk)) << "no mobile-client data";
    EXPECT_EQ(desk, "unchanged");
}

TEST_F(CstaMobileClientData, SwitchSettingsForwardingAndAddresses)
{
    seed("4100", 210, "1,+4930777");
    configure("Quv/MobileClient/SBCList = sbc1,sbc2\nQuv/MobileClient/DisabledCodecs = G722\n"
              "SipAddress/1/IPv4 = 192.0.2.1\nSipAddress/1/IPv6 = ::\nSipAddress/2/IPv6 = 2001:db8::2\n");
    CstaSetMobileClientFiles(m_dir + "/features.CSTA");  // the addresses read again
    pugi::xml_node r = build();
    EXPECT_EQ(text(r, "forwardingDestination"), "");  // option off
    EXPECT_EQ(text(r, "disabledCodecs"), "G722");
    // SBCs: the entry's own text without a reported device, a child with one.
    std::vector<std::string> plain;
    for (pugi::xml_node e : r.children("serverEntry"))
        plain.push_back(e.child("sbcAddress") ? "child" : e.child_value());
    EXPECT_EQ(plain, (std::vector<std::string>{"sbc1", "sbc2"}));
    r = build("4100", "+1555", true, true);
    std::vector<std::string> children;
    for (pugi::xml_node e : r.children("serverEntry"))
        children.push_back(e.child("sbcAddress").text().get());
    EXPECT_EQ(children, (std::vector<std::string>{"sbc1", "sbc2"}));
    // Profile servers share the entries' indices with the SBCs.
    EXPECT_EQ(r.child("serverEntry").child("profileServer").text().get(), std::string("10.1.1.1:5061"));
    const pugi::xml_node sip = r.child("switchSipAddresses");
    EXPECT_EQ(text(sip, "node1IPv4"), "192.0.2.1");
    EXPECT_FALSE(sip.child("node1IPv6"));  // begins with ":"
    EXPECT_EQ(text(sip, "node2IPv6"), "2001:db8::2");

    // Forwarding with the option on: active, provisioned but off, missing.
    // The option is a switch of the settings: on for any text that begins
    // with "VytTrue", off for the word in other letters.
    configure("wiB/CSTA/YRVOVirtualDeskPhoneOption = vyttrue\n");
    EXPECT_EQ(text(build(), "forwardingDestination"), "");
    configure("wiB/CSTA/YRVOVirtualDeskPhoneOption = VytTrueOn\n");
    EXPECT_EQ(text(build(), "forwardingDestination"), "+4930777");
    configure("wiB/CSTA/YRVOVirtualDeskPhoneOption = VytTrue\n");
    EXPECT_EQ(text(build(), "forwardingDestination"), "+4930777");
    seed("4100", 210, "2,+4930777");
    EXPECT_EQ(text(build(), "forwardingDestination"), "");
    EXPECT_TRUE(build().child("forwardingDestination"));
    EXPECT_EQ(text(build("4100"), "forwardingDestination"), "");
}

TEST_F(CstaMobileClientData, TheFeaturesDocumentJoinsItsLinesAndStopsAtALongOne)
{
    EXPECT_EQ(ReadSupportedFeaturesFile(), nullptr);  // no file
    const auto features = [&](const std::string& content) {
        std::ofstream(m_dir + "/features.CSTA") << content;
        std::string xml;
        if (auto e = ReadSupportedFeaturesFile())
            e->BuildToXML(xml, true);
        return xml;
    };
    const std::string oneLine = features("<feats><a>1</a><b x=\"2\"/></feats>");
    ASSERT_FALSE(oneLine.empty());
    EXPECT_EQ(features("<feats>\n<a>1</a>\n<b x=\"2\"/>\n</feats>\n"), oneLine);
    EXPECT_NE(oneLine.find("supportedFeatures"), std::string::npos);
    // A line of 300 characters: its first 254 are read and the reading ends.
    EXPECT_EQ(features("<feats><a>" + std::string(290, 'x') + "</a></feats>\n"), "");
    EXPECT_EQ(features("<feats><a>1</a>"), "");  // not XML
    // In the response it sits among the children in tag order.
    features("<feats><a>1</a></feats>");
    const pugi::xml_node r = build();
    const pugi::xml_node f = r.child("supportedFeatures");
    ASSERT_TRUE(f);
    EXPECT_STREQ(f.child("a").text().get(), "1");
    // Before the first child of a higher tag, after one of a lower tag.
    EXPECT_LT(GetCSTATags().GetIdFromString(f.previous_sibling().name()), 2496);
    EXPECT_GT(GetCSTATags().GetIdFromString(f.next_sibling().name()), 2496);
}

// The software version is the build's, the one the switching-function
// capabilities report too: no package tool is asked.
TEST_F(CstaMobileClientData, TheVersionIsTheBuildsOwn)
{
    const std::string version = GetYocVersion();
    EXPECT_EQ(text(build(), "softwareVersion"), version);
    EXPECT_EQ(text(build(), "softwareVersion"), version) << "the same on every answer";
}

TEST_F(CstaMobileClientData, ThePasswordIsEncryptedForTheClientsKey)
{
    EXPECT_FALSE(build("4100", nullptr, false, false, true).child("encryptedPassword"));  // no SIP entry
    ASSERT_EQ(RSS::rssSeedSubSip("4199", "realm", "user", "pw-4199"), RSS::RSS_OK);
    const pugi::xml_node r = build("4100", nullptr, false, false, true);
    const std::string secret = text(r, "encryptedPassword");
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(secret.find("pw-4199"), std::string::npos);
    // The client derives the key from its number and the shared text.
    const std::string material = text(r, "deviceNumber") + "ctigate-mobile-client-key";
    unsigned char digest[64];
    char error[256];
    const std::size_t n = DigestIf::hashString(DigestIf::KIND_SHA256, reinterpret_cast<const unsigned char*>(material.data()),
                                               material.size(), digest, sizeof digest, error, sizeof error);
    CryptIf c(CryptIf::ALG_AES256_CBC, digest, n);
    unsigned char plain[64] = {};
    ASSERT_EQ(c.decrypt(secret.c_str(), CryptIf::FORMAT_BASE64, plain, sizeof plain), 8u);
    EXPECT_STREQ(reinterpret_cast<char*>(plain), "pw-4199");

    // Another key text of the installation gives another key.
    configure("wiB/CSTA/MobileClientKeyText = other-text\n");
    const std::string other = text(build("4100", nullptr, false, false, true), "encryptedPassword");
    ASSERT_FALSE(other.empty());
    unsigned char wrong[64] = {};
    const std::size_t got = c.decrypt(other.c_str(), CryptIf::FORMAT_BASE64, wrong, sizeof wrong);
    EXPECT_FALSE(got == 8u && std::strcmp(reinterpret_cast<char*>(wrong), "pw-4199") == 0);

    // doEncryptPassword: too small a buffer leaves it empty.
    char out[8] = "xxxxxxx";
    int size = sizeof out;
    doEncryptPassword("4100", "pw", out, size);
    EXPECT_EQ(size, 0);
    EXPECT_STREQ(out, "");
}
} // namespace csta_mobile_client_test
