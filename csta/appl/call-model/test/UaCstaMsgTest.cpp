// The user-agent CSTA message as both programs write and read it.
#include "UaCstaMsg.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Builds a message by hand: a 4-byte length, a 128-byte image, then tail. announced and xmlLen are
// written as given, whatever the real sizes are, so a case can make them disagree with the bytes.
// The AT_ offsets count from behind the length, hence the added 4.
std::string image(int32_t announced, int32_t xmlLen, const std::string& tail)
{
    std::string b(4 + 128, '\0');
    std::memcpy(&b[0], &announced, 4);
    std::memcpy(&b[4 + cUaCstaMsg::AT_XML_LEN], &xmlLen, 4);
    std::memcpy(&b[4 + cUaCstaMsg::AT_DN], "30123", 5);
    std::memcpy(&b[4 + cUaCstaMsg::AT_INVOKE_ID], "0042", 4);
    return b + tail;
}
} // namespace

TEST(UaCstaMsg, WritesAndReadsTheWireForm)
{
    cUaCstaMsg m;
    m.m_type = UACSTA_RESPONSE;
    m.m_epKey = 77;
    std::strcpy(m.m_info.m_dn, "30123");
    std::strcpy(m.m_info.m_invokeId, "0042");
    m.m_info.m_serviceCode = 1725;
    m.m_info.m_connHandle = -1;
    std::strcpy(m.m_info.m_primeDn, "30100");
    m.m_xml = "<MakeCallResponse/>";
    const std::string wire = m.encode();
    // The 4-byte length and 128-byte image make 132; the 19 characters of XML and a terminating
    // zero bring this message to 152.
    ASSERT_EQ(wire.size(), 132u + m.m_xml.size() + 1);
    // The pointer field travels as zeros, since an address means nothing in another process.
    EXPECT_EQ(wire.substr(4 + cUaCstaMsg::AT_XML_PTR, 8), std::string(8, '\0'));

    cUaCstaMsg back;
    ASSERT_TRUE(back.decode(reinterpret_cast<const unsigned char*>(wire.data()), static_cast<int32_t>(wire.size())));
    EXPECT_EQ(back.m_type, UACSTA_RESPONSE);
    EXPECT_EQ(back.m_epKey, 77);
    EXPECT_STREQ(back.m_info.m_dn, "30123");
    EXPECT_STREQ(back.m_info.m_invokeId, "0042");
    EXPECT_EQ(back.m_info.m_serviceCode, 1725);
    EXPECT_STREQ(back.m_info.m_primeDn, "30100");
    EXPECT_EQ(back.m_xml, m.m_xml);

    cUaCstaMsg empty;
    // Without XML the terminating zero is left out as well: 132 bytes, not 133.
    EXPECT_EQ(empty.encode().size(), 132u);
    EXPECT_STREQ(GetUACSTAMessageType(9), "UACSTA_UNKNOWN");
    EXPECT_STREQ(GetUACSTAMessageType(UACSTA_RESET_FLAG), "UACSTA_RESET_FLAG");
}

TEST(UaCstaMsg, EmbeddedLengthsAreCheckedAgainstTheBytesReceived)
{
    // XML starts at 4 plus the announced image length. With 200 that is byte 204, which the 72
    // filler bytes after the first 132 reach exactly; without them the body ends at 136 and is
    // refused. A zero byte ends the XML early, so 6 announced bytes give the 4 of "<a/>".
    const struct
    {
        std::string body;
        bool ok;
        std::string xml;
    } cases[] = {
        {image(128, 6, std::string("<a/>\0x", 6)), true, "<a/>"},
        {image(128, 100, "<a/>"), true, "<a/>"},       // cut to what arrived
        {image(128, 0, "<a/>"), true, ""},
        {image(128, -5, "<a/>"), true, ""},
        {image(200, 4, std::string(72, 'z') + "<b/>"), true, "<b/>"}, // text after the announced image
        {image(200, 4, "<b/>"), false, ""},            // announced image beyond the body
        {image(100, 4, "<b/>"), false, ""},            // image shorter than its fields
        {image(-1, 4, "<b/>"), false, ""},
        {std::string(20, '\0'), false, ""},
    };
    for (const auto& c : cases)
    {
        cUaCstaMsg m;
        EXPECT_EQ(m.decode(reinterpret_cast<const unsigned char*>(c.body.data()), static_cast<int32_t>(c.body.size())),
                  c.ok);
        if (c.ok)
        {
            EXPECT_EQ(m.m_xml, c.xml);
            EXPECT_STREQ(m.m_info.m_dn, "30123");
        }
    }
}
