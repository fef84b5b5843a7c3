// The switching-function capabilities: the node's file, adjusted for the
// application that asks.
#include "CstaGSFC.h"

#include "CstaNames.h"
#include "CtigateServiceFixture.h"
#include "SdalCstaApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
// Connection handle of a second application, one that does not have shared bridged appearances.
constexpr int32_t GSFC_PLAIN_APP = 6;

// Sets up two applications that ask for the same capabilities file and differ only in the
// shared-appearances feature.
class CstaGSFC : public cCtigateServiceFixture
{
protected:
    CstaGSFC() : cCtigateServiceFixture("ctigsfctest") {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        // Ties the handle to the address under which this application's data are seeded below.
        connection(GSFC_PLAIN_APP, "127.0.0.8");
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.8", 0, ""), SDAL::SDAL_CSTA_OK);
        SDAL::sCstaAppFeatures sba;
        sba.sharedBridgedAppearances = true;
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.7", sba), SDAL::SDAL_CSTA_OK);
        // The file says false, so a "true" in a test can only come from the adjustment for the
        // application.
        std::ofstream(m_dir + "/etc/switchingCaps.CSTA")
            << "<GetSwitchingFunctionCapabilitiesResponse xmlns=\"http://www.ecma-international.org/standards/"
               "ecma-323/csta/ed4\">\n<sFReprSlash>false</sFReprSlash>\n</GetSwitchingFunctionCapabilitiesResponse>\n";
    }
    void configure(const std::string& lines)
    {
        std::ofstream(m_dir + "/etc/config") << lines;
        CstaVytData::ReadAll();
        // Application data cached under the old settings must not outlive the change.
        CstaCacheCstaAppData::get_instance().reset();
    }
    // Cuts the text between the opening tag and the next angle bracket. The search starts at at +
    // 1 to pass over the tag's own bracket. A missing element gives "".
    static std::string slashFor(int32_t handle)
    {
        CstaCacheCstaAppData::get_instance().reset();
        std::string text;
        EXPECT_TRUE(cCstaGSFC::readCapabilities(text, handle));
        const std::string open = "<sFReprSlash>";
        const std::size_t at = text.find(open);
        return at == std::string::npos ? "" : text.substr(at + open.size(), text.find('<', at + 1) - at - open.size());
    }
};
} // namespace

// Only an application whose data enable shared bridged appearances, in a
// node that has them on, is told the slash representation.
TEST_F(CstaGSFC, TheSlashRepresentationFollowsTheApplicationsSharedAppearances)
{
    // The application has the feature, but the node's setting is not yet written, so the value
    // stays as in the file.
    EXPECT_EQ(slashFor(APP), "false");
    configure("wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n");
    EXPECT_EQ(slashFor(APP), "true");
    EXPECT_EQ(slashFor(GSFC_PLAIN_APP), "false");
}

TEST(CstaMessageTypeNames, TheCallBackServicesKinds)
{
    // Types are matched exactly: 1760 has a name, its neighbour 1761 does not.
    EXPECT_STREQ(MessageTypeStr(1760), "CSTATAG_GETCALLBACK");
    EXPECT_STREQ(MessageTypeStr(2113), "CSTATAG_CANCELCALLBACK");
    EXPECT_STREQ(MessageTypeStr(23), "UCE_MSGTYPE_INFO_RESPONSE");
    EXPECT_STREQ(MessageTypeStr(0), "unsupported message type");
    EXPECT_STREQ(MessageTypeStr(1761), "unsupported message type");
}
