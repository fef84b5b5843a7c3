// The contacts of devices and the phones of keyset lines, from the
// translation data of a temporary node.
#include "CstaCache.h"
#include "CstaStoreFiles.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "VytTestDirs.h"
#include "XlaContactKind.h"
#include "XlaContactList.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace csta_contacts_test
{
// Checks how many contacts a device counts, which address its prime contact gives and which phones
// of a line are free, all read from translation data in a temporary directory. The device method
// writes an endpoint, its alias and its contacts, tied together by the endpoint id and a running
// binding id, and the functions under test start from the number. The contact type steers the
// results: a prime contact hides ordinary ones, and secondary ones are not counted but do give
// phones of a line. Caches outlive a test, so the fixture resets the one for device names on both
// sides.
class CstaDeviceContacts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("csta_contacts");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        CstaVytData::ReadAll();
        SetCstaStoreDir(m_dir);
        DAL::dalSetDbPath(m_dir + "/node.db");
        XLA::xlaSetDbPath(m_dir + "/xla.db");
        // The tests use the same numbers, such as 5001, with different data, so a name kept from
        // an earlier test must not be found.
        CstaCacheDeviceFqn::get_instance().reset();
    }
    void TearDown() override
    {
        CstaCacheDeviceFqn::get_instance().reset();
        XLA::xlaSetDbPath("");
    }
    // A device: its endpoint, its number as alias, and its contacts
    // {type, uaCSTA, host, port}.
    struct sContact
    {
        // 1 is a prime contact, 0 an ordinary one, 2 and 3 are secondary ones. The 9 used below
        // stands for a type that is not counted.
        int32_t type;
        bool uaCsta;
        const char* host;
        uint16_t port;
    };
    // A failed ASSERT leaves only this helper; the calling test goes on and then fails on its own
    // checks.
    void device(int32_t epId, const char* dn, std::initializer_list<sContact> contacts)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(dn, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
        for (const sContact& c : contacts)
        {
            XLA::XlaContact contact;
            contact.m_bindingId = ++m_binding;
            std::snprintf(contact.m_host, sizeof contact.m_host, "%s", c.host);
            contact.m_port = c.port;
            ASSERT_EQ(XLA::xlaProvisionContact(epId, contact), 0);
            XLA::XlaContactKind kind;
            kind.m_contactType = c.type;
            kind.m_uaCsta = c.uaCsta;
            // The kind is attached to the contact through the binding id, so both calls must use
            // the same value of m_binding.
            ASSERT_EQ(XLA::xlaProvisionContactKind(m_binding, kind), 0);
        }
    }
    std::string m_dir;
    // Raised before each use, so the first contact of a test gets 101. It runs on across devices,
    // which keeps the binding ids distinct.
    int32_t m_binding = 100;
};

TEST_F(CstaDeviceContacts, PrimeContactsCountBeforeOrdinaryOnesAndOthersNever)
{
    device(1, "5001", {{0, true, "192.0.2.1", 5060}});
    device(2, "5002", {{0, true, "192.0.2.2", 5060}, {0, true, "192.0.2.3", 5060}});
    // The prime contact alone counts here: the three of type 3 are skipped and the ordinary one is
    // hidden by the prime one, which gives 1.
    device(3, "5003", {{1, true, "192.0.2.4", 5060}, {3, false, "192.0.2.5", 5060}, {3, false, "192.0.2.6", 5060},
                       {3, false, "192.0.2.7", 5060}, {0, false, "192.0.2.8", 5060}});
    device(4, "5004", {{2, false, "192.0.2.9", 5060}, {3, false, "192.0.2.10", 5060}});
    device(5, "5005", {{0, false, "192.0.2.11", 5060}, {9, false, "192.0.2.12", 5060}});
    const struct
    {
        const char* dn;
        int count;
        // True only for exactly one counted contact that also has uaCSTA. It is not the opposite
        // of multiple: 5005 counts one contact without uaCSTA, so both are false.
        bool single;
        bool multiple;
    } cases[] = {
        {"5001", 1, true, false},  {"5002", 2, false, true}, {"5003", 1, true, false},
        {"5004", 0, false, false}, {"5005", 1, false, false}, {"5999", 0, false, false},
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected value, so a call that leaves it unset fails.
        bool single = !c.single;
        EXPECT_EQ(GetNumberOfContacts(c.dn, single), c.count) << c.dn;
        EXPECT_EQ(single, c.single) << c.dn;
        EXPECT_EQ(DeviceHasMultipleContacts(c.dn), c.multiple) << c.dn;
    }
}

// As the main loop keeps them: a count stands within a message, a new
// contact is counted from the next message on, and a failed look-up is
// never kept.
TEST_F(CstaDeviceContacts, KeptCountsFollowTheContactsFromTheNextMessageOn)
{
    auto& cache = CstaCacheDeviceContacts::get_instance();
    // The step between two messages. The test expects a changed count only after this has run.
    const auto nextMessage = [&cache] {
        CstaDataStamp::refresh();
        cache.reset();
    };
    CstaDataStamp::refresh();
    // Switched on for this test alone and off again at its end, because the cache is shared by the
    // whole process.
    cache.keep(true);
    device(1, "5001", {{0, true, "192.0.2.1", 5060}});
    nextMessage();
    bool single = false;
    EXPECT_EQ(GetNumberOfContacts("5001", single), 1);
    EXPECT_TRUE(single);
    // Provisioned by hand, since device would also provision the endpoint and alias a second time.
    // Its default kind counts as an ordinary contact, which makes two.
    XLA::XlaContact second;
    second.m_bindingId = ++m_binding;
    std::snprintf(second.m_host, sizeof second.m_host, "%s", "192.0.2.2");
    second.m_port = 5060;
    ASSERT_EQ(XLA::xlaProvisionContact(1, second), 0);
    ASSERT_EQ(XLA::xlaProvisionContactKind(m_binding, XLA::XlaContactKind{}), 0);
    EXPECT_EQ(GetNumberOfContacts("5001", single), 1) << "within a message the first count stands";
    nextMessage();
    EXPECT_EQ(GetNumberOfContacts("5001", single), 2);
    EXPECT_FALSE(single);
    EXPECT_TRUE(DeviceHasMultipleContacts("5001"));

    EXPECT_EQ(GetNumberOfContacts("5002", single), 0) << "no such device";
    XLA::xlaSetDbPath(m_dir); // a directory: the data cannot be opened
    nextMessage();
    EXPECT_EQ(GetNumberOfContacts("5003", single), 2);
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    device(3, "5003", {{0, true, "192.0.2.3", 5060}});
    // There is no nextMessage since the failure, so a kept 2 would still be returned here.
    EXPECT_EQ(GetNumberOfContacts("5003", single), 1) << "a failed look-up is not kept";
    cache.keep(false);
}

TEST_F(CstaDeviceContacts, AFailedLookUpCountsAsSeveralContacts)
{
    XLA::xlaSetDbPath(m_dir); // a directory: the data cannot be opened
    bool single = true;
    // The 2 is no real count: it stands for several, so a device whose data cannot be read is not
    // taken for one with a single contact.
    EXPECT_EQ(GetNumberOfContacts("5001", single), 2);
    EXPECT_FALSE(single);
    EXPECT_TRUE(DeviceHasMultipleContacts("5001"));
    char address[32] = "untouched";
    uint16_t port = 1;
    EXPECT_FALSE(getContactIPAddressAndPort("5001", address, sizeof address, port));
    std::vector<std::string> out;
    EXPECT_FALSE(getUnusedPhysicalElementsOfLogicalElement("5001", out, nullptr, nullptr));
}

TEST_F(CstaDeviceContacts, AddressOfThePrimeContact)
{
    const std::string longHost = "phone-with-a-long-host-name.example.com";
    // The ordinary contact comes first but is passed over, and of the two prime ones the first
    // gives the address, hence port 5070.
    device(1, "5001", {{0, false, "192.0.2.1", 5060}, {1, false, longHost.c_str(), 5070}, {1, false, "192.0.2.3", 5080}});
    device(2, "5002", {{0, false, "192.0.2.2", 5060}});
    char address[16] = {};
    uint16_t port = 0;
    ASSERT_TRUE(getContactIPAddressAndPort("5001", address, sizeof address, port));
    // The 16 bytes hold 15 characters and the closing zero, so the host is cut to
    // "phone-with-a-lo" and the call still succeeds.
    EXPECT_EQ(std::string(address), longHost.substr(0, 15));
    EXPECT_EQ(port, 5070);
    // Known values that must survive: when no prime contact is found, neither output is written.
    std::strcpy(address, "untouched");
    port = 1;
    EXPECT_FALSE(getContactIPAddressAndPort("5002", address, sizeof address, port));
    EXPECT_FALSE(getContactIPAddressAndPort("5999", address, sizeof address, port));
    EXPECT_STREQ(address, "untouched");
    EXPECT_EQ(port, 1);
}

TEST_F(CstaDeviceContacts, PhonesOfALineOtherThanTheCallsOnes)
{
    // The line +495001's prime phone is the line itself; its secondary
    // contacts are the phones +495101 and +495102 (one of them twice), and
    // one phone is unknown.
    device(1, "+495001", {{1, false, "192.0.2.1", 5060}, {3, false, "192.0.2.2", 5060},
                          {2, false, "192.0.2.3", 5060}, {3, false, "192.0.2.9", 5060}, {3, false, "192.0.2.2", 5060}});
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.2", 5060, "+495101"), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.3", 5060, "+495102"), 0);

    std::vector<std::string> out;
    // The last two arguments are numbers to leave out. +495101 is left out at both of its
    // contacts, so only +495102 remains.
    ASSERT_TRUE(getUnusedPhysicalElementsOfLogicalElement("+495001", out, "+495001", "+495101"));
    EXPECT_EQ(out, std::vector<std::string>{"+495102"});

    out.assign({"kept"});
    ASSERT_TRUE(getUnusedPhysicalElementsOfLogicalElement("+495001", out, nullptr, nullptr));
    // Results are appended in the order of the contacts, what was in the vector stays, and a phone
    // listed twice appears twice.
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "+495001", "+495101", "+495102", "+495101"}));

    // The partner-list form: nothing new, but the vector held something.
    out.assign({"kept"});
    EXPECT_TRUE(getUnusedPhysicalElementsOfLogicalElement("+495001", out, "+495001",
                                                          std::vector<std::string>{"+495101", "+495102"}));
    EXPECT_EQ(out, std::vector<std::string>{"kept"});
    out.clear();
    // The same call with an empty vector: the result says whether the vector holds anything at the
    // end, not whether this call added something.
    EXPECT_FALSE(getUnusedPhysicalElementsOfLogicalElement("+495001", out, "+495001",
                                                           std::vector<std::string>{"+495101", "+495102"}));
    EXPECT_TRUE(getUnusedPhysicalElementsOfLogicalElement("+495001", out, "+495001",
                                                          std::vector<std::string>{"+495101"}));
    EXPECT_EQ(out, std::vector<std::string>{"+495102"});
}

TEST_F(CstaDeviceContacts, AnUnexpectedContactEndsTheSearch)
{
    device(1, "+495001", {{1, false, "192.0.2.1", 5060}, {0, false, "192.0.2.2", 5060}, {3, false, "192.0.2.3", 5060}});
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.3", 5060, "+495103"), 0);
    std::vector<std::string> out;
    // The ordinary contact in second place stops the search, so +495103 behind it is never
    // reached. The result is false although the vector is not empty.
    EXPECT_FALSE(getUnusedPhysicalElementsOfLogicalElement("+495001", out, nullptr, nullptr));
    EXPECT_EQ(out, std::vector<std::string>{"+495001"}); // what was found before stays
    // A line without contacts.
    device(2, "+495002", {});
    out.clear();
    EXPECT_FALSE(getUnusedPhysicalElementsOfLogicalElement("+495002", out, nullptr, nullptr));
}
} // namespace csta_contacts_test
