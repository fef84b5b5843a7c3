// sipAddressText: the same text as cMsgIPAddress::getIPAddressText for every
// kind of address and buffer; leaves out what the callers do with it.
#include "sipCmnAddrText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
cMsgIPAddress addressOf(const char* text)
{
    cMsgIPAddress a;
    a.init();
    if (text != nullptr)
    {
        EXPECT_TRUE(a.setIPAddress(text)) << text;
    }
    return a;
}

TEST(SipCmnAddrText, WritesWhatTheAddressItselfWrites)
{
    // Digits of each width in each place, the widest text, zero bytes, and
    // what goes the address's own way (IPv6, an IPv4 tail, no address).
    const char* const cases[] = {"0.0.0.0",       "255.255.255.255", "1.2.3.4",     "10.0.0.1",
                                 "192.0.2.100",   "99.100.9.10",     "127.0.0.1",   "172.16.254.199",
                                 "2001:db8::1",   "::ffff:192.0.2.1", "::",         nullptr};
    for (const char* text : cases)
    {
        const cMsgIPAddress a = addressOf(text);
        for (const std::size_t size : {std::size_t{IP_ADDRESS_TEXT_SIZE}, std::size_t{16}, std::size_t{15},
                                       std::size_t{8}, std::size_t{1}})
        {
            char want[IP_ADDRESS_TEXT_SIZE];
            char got[IP_ADDRESS_TEXT_SIZE];
            std::memset(want, 'x', sizeof want);
            std::memset(got, 'x', sizeof got);
            a.getIPAddressText(want, size);
            EXPECT_EQ(sipAddressText(a, got, size), got);
            const std::string label = std::string(text != nullptr ? text : "(none)") + " in " + std::to_string(size);
            // The text, not the bytes after it (getIPAddressText pads with
            // NULs, which no caller reads).
            EXPECT_STREQ(got, want) << label;
        }
    }
}

TEST(SipCmnAddrText, ANullBufferIsReturnedAsItCame)
{
    const cMsgIPAddress a = addressOf("192.0.2.1");
    EXPECT_EQ(sipAddressText(a, nullptr, 46), nullptr);
}
}  // namespace
