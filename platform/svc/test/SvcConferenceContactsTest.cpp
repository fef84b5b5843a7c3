// Conference contacts: an address naming an endpoint marked a conference
// focus in the translation data, in any of the forms a transfer request
// carries it.
#include "DalDb.h"
#include "SvcConferenceContacts.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
class SvcConferenceContactsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("svcconfcontact_");
        XLA::xlaSetDbPath(dir + "/translation.db");
        DAL::dalSetDbPath(dir + "/node.db");
        const std::string seed = dir + "/seed.txt";
        // 7900: a conference focus (attrs4 0x40000); 2001 a plain phone;
        // 7901 an endpoint with every other fourth-word attribute.
        std::ofstream(seed) << "endpoint 1 8 auth=1 public=2001\nalias 2001 1\n"
                               "endpoint 2 8 attrs4=0x40000\nalias 7900 2\n"
                               "endpoint 3 8 attrs4=0x3b0c2\nalias 7901 3\n";
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(seed, error), 0) << error;
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath("");
    }
};
}  // namespace

TEST_F(SvcConferenceContactsTest, OnlyAnAddressOfAConferenceFocusIsAConferenceContact)
{
    const struct
    {
        const char* address;
        bool contact;
    } cases[] = {
        {"7900", true},
        {"sip:7900@127.0.0.1", true},
        {"<sips:7900@10.0.0.1:5061;transport=tls>", true},
        {"7900@uce.example", true},
        {"2001", false},
        {"sip:2001@127.0.0.1", false},
        {"7901", false},
        {"7999", false},
        {"sip:@127.0.0.1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(svcUtility::isValidConferenceContact(c.address, 0), c.contact) << c.address;
    EXPECT_FALSE(svcUtility::isValidConferenceContact(nullptr, 1));
}
