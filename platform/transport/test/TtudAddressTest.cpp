// Address conversions between the message address and socket addresses, and
// the transport-in size arithmetic.
#include "TtudAddress.h"
#include "TtudMessages.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

TEST(TtudAddress, RoundTripsThroughSocketAddresses)
{
    for (const char* text : {"127.0.0.1", "192.0.2.200", "::1", "2001:db8::17"})
    {
        const cMsgIPAddress a = ttud::fromText(text);
        sockaddr_storage ss;
        socklen_t sl;
        ASSERT_TRUE(ttud::toSockaddr(a, 5061, ss, sl)) << text;
        cMsgIPAddress b;
        uint16_t port = 0;
        ttud::fromSockaddr(reinterpret_cast<sockaddr*>(&ss), b, port);
        EXPECT_EQ(port, 5061);
        EXPECT_TRUE(a == b) << text;
        char buf[IP_ADDRESS_TEXT_SIZE];
        EXPECT_STREQ(b.getIPAddressText(buf, sizeof buf), text);
    }
    cMsgIPAddress none;
    none.init();
    sockaddr_storage ss;
    socklen_t sl;
    EXPECT_FALSE(ttud::toSockaddr(none, 1, ss, sl));
    EXPECT_EQ(ttud::text(ttud::fromText("::1"), 5060), "[::1]:5060");
}

TEST(TtudMessages, TransportInTrailerFollowsTheTextOnAFourByteBoundary)
{
    EXPECT_EQ(ttudInCommonNameOffset(0), 60u);
    EXPECT_EQ(ttudInCommonNameOffset(1), 64u);
    EXPECT_EQ(ttudInCommonNameOffset(32767), 60u + 32768u);
    EXPECT_EQ(ttudInMsgSize(5, 6), 68u + 4u + 6u);
    // The longest SIP text with the longest name still fits one platform message.
    EXPECT_LE(ttudInMsgSize(TTUD_MAX_SIP_TEXT, TTUD_MAX_COMMON_NAME), 65536u);
    EXPECT_LE(ttudInMsgSize(65472, 0), 65536u);
}
