// cIPAddressText: the text follows the address through every setter.
#include "cIPAddressText.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(cIPAddressTextTest, TextFollowsTheAddress)
{
    cIPAddressText a;
    EXPECT_FALSE(a.isValid());
    EXPECT_TRUE(a.isZero());
    EXPECT_STREQ(a.text(), "");

    EXPECT_TRUE(a.set("2001:DB8::0001"));
    EXPECT_STREQ(a.text(), "2001:db8::1");
    EXPECT_EQ(a.version(), IP_ADDRESS_VERSION_6);

    // A bad text clears rather than keep a text that no longer fits.
    EXPECT_FALSE(a.set("host.example.net"));
    EXPECT_FALSE(a.isValid());
    EXPECT_STREQ(a.text(), "");
    EXPECT_FALSE(a.set(nullptr));

    cMsgIPAddress m;
    m.init();
    ASSERT_TRUE(m.setIPAddress("0.0.0.0"));
    const cIPAddressText zero(m);
    EXPECT_TRUE(zero.isValid());
    EXPECT_TRUE(zero.isZero());
    EXPECT_STREQ(zero.text(), "0.0.0.0");

    cIPAddressText b;
    ASSERT_TRUE(b.set("192.0.2.7"));
    cIPAddressText copy = b;
    EXPECT_TRUE(copy == b);
    EXPECT_TRUE(copy == b.address());
    EXPECT_FALSE(copy == zero);
    EXPECT_STREQ(copy.text(), "192.0.2.7");
    // The text lives in the value: the copy's text is its own.
    EXPECT_NE(copy.text(), b.text());
}
