// cMsgIPAddress: text classification, round trip, zero and equality tests.
#include "cMsgIPAddress.h"

#include <arpa/inet.h>
#include <cstring>

#include <gtest/gtest.h>

namespace
{
struct sCase
{
    const char* text;
    eIPAddressVersion version;
    const char* canonical;
};

TEST(cMsgIPAddressTest, ClassifiesAndRoundTrips)
{
    const sCase cases[] = {
        {"10.0.0.1", IP_ADDRESS_VERSION_4, "10.0.0.1"},
        {"0.0.0.0", IP_ADDRESS_VERSION_4, "0.0.0.0"},
        {"2001:DB8::1", IP_ADDRESS_VERSION_6, "2001:db8::1"},
        {"[fd00::1]", IP_ADDRESS_VERSION_6, "fd00::1"},
        {"0::0", IP_ADDRESS_VERSION_6, "::"},
        {"10.1.1", IP_ADDRESS_VERSION_NONE, ""},
        {"256.1.1.1", IP_ADDRESS_VERSION_NONE, ""},
        {"host.example.com", IP_ADDRESS_VERSION_NONE, ""},
        {"", IP_ADDRESS_VERSION_NONE, ""},
        {nullptr, IP_ADDRESS_VERSION_NONE, ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(cMsgIPAddress::getIPAddressVersion(c.text), c.version);
        cMsgIPAddress a;
        EXPECT_EQ(a.setIPAddress(c.text), c.version != IP_ADDRESS_VERSION_NONE);
        char buf[IP_ADDRESS_TEXT_SIZE];
        EXPECT_STREQ(a.getIPAddressText(buf, sizeof buf), c.canonical);
        EXPECT_EQ(a.getIPAddressVersion(), c.version);
    }
}

// Dotted quads are read without the library: every verdict and every byte
// must still be the library's, on the forms it refuses as on those it takes.
TEST(cMsgIPAddressTest, Ipv4TextIsReadAsTheLibraryReadsIt)
{
    const char* const texts[] = {
        "1.2.3.4", "255.255.255.255", "0.0.0.0", "10.0.0.10", "192.168.100.200", "127.0.0.1",
        "01.2.3.4", "1.2.3.04", "1.2.3.00", "00.0.0.0", "256.0.0.0", "1.2.3.256", "1.2.3.2555",
        "1.2.3", "1.2.3.4.5", "1..2.3", ".1.2.3.4", "1.2.3.4.", "1.2.3.4 ", " 1.2.3.4", "1.2.3.4:5060",
        "1.2.3.-4", "1.2.3.4a", "1234.1.1.1", "9", "9.", "[1.2.3.4]", "[1.2.3.04]", "::ffff:1.2.3.4",
        "1.2.3.4/24", "1.2.3.4\n",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        uint8_t want[16] = {};
        char stripped[IP_ADDRESS_TEXT_SIZE] = {};
        std::size_t len = std::strlen(text);
        const char* from = text;
        if (len >= 2 && text[0] == '[' && text[len - 1] == ']')
            ++from, len -= 2;
        std::memcpy(stripped, from, len);
        eIPAddressVersion expected = IP_ADDRESS_VERSION_NONE;
        if (inet_pton(AF_INET, stripped, want) == 1)
            expected = IP_ADDRESS_VERSION_4;
        else if (inet_pton(AF_INET6, stripped, want) == 1)
            expected = IP_ADDRESS_VERSION_6;
        EXPECT_EQ(cMsgIPAddress::getIPAddressVersion(text), expected);
        cMsgIPAddress a;
        EXPECT_EQ(a.setIPAddress(text), expected != IP_ADDRESS_VERSION_NONE);
        EXPECT_EQ(a.getIPAddressVersion(), expected);
        if (expected == IP_ADDRESS_VERSION_4)
        {
            EXPECT_EQ(a.toUint32(), (uint32_t{want[0]} << 24) | (uint32_t{want[1]} << 16) |
                                        (uint32_t{want[2]} << 8) | want[3]);
        }
    }
}

TEST(cMsgIPAddressTest, ZeroAndEquality)
{
    cMsgIPAddress a, b, z4, z6;
    a.init();
    EXPECT_TRUE(a.isZero());
    ASSERT_TRUE(z4.setIPAddress("0.0.0.0"));
    ASSERT_TRUE(z6.setIPAddress("::"));
    EXPECT_TRUE(z4.isZero());
    EXPECT_TRUE(z6.isZero());
    EXPECT_NE(z4, z6); // different versions never compare equal
    ASSERT_TRUE(a.setIPAddress("192.0.2.7"));
    ASSERT_TRUE(b.setIPAddress("192.0.2.7"));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.isZero());
    ASSERT_TRUE(b.setIPAddress("192.0.2.8"));
    EXPECT_NE(a, b);
}

TEST(cMsgIPAddressTest, TextIsCutToTheBuffer)
{
    cMsgIPAddress a;
    ASSERT_TRUE(a.setIPAddress("2001:db8:1:2:3:4:5:6"));
    char small[8];
    EXPECT_STREQ(a.getIPAddressText(small, sizeof small), "2001:db");
}
} // namespace

TEST(cMsgIPAddressTest, Ipv4AsNumber)
{
    cMsgIPAddress a;
    ASSERT_TRUE(a.setIPAddress("192.0.2.1"));
    EXPECT_EQ(a.toUint32(), 0xC0000201u);
    ASSERT_TRUE(a.setIPAddress("2001:db8::1"));
    EXPECT_EQ(a.toUint32(), 0u);
    a.init();
    EXPECT_EQ(a.toUint32(), 0u);
}
