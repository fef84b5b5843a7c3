// Access token records: setter rules, unassigned marks, the packed row, the
// copies, the stream output (which never shows the token) and the frame.
#include "XdmAccessToken.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

TEST(XdmAccessToken, UnassignedMarksAndNullTexts)
{
    XdmAccessToken_t t;
    t.m_context = 4;
    t.setUnassigned();
    EXPECT_STREQ(t.m_token, "_");
    EXPECT_STREQ(t.m_onsEndpointName, "_");
    EXPECT_STREQ(t.m_contactUuid, "_");
    EXPECT_STREQ(t.m_ondEndpointName, "_");
    EXPECT_STREQ(t.m_processAlias, "");
    EXPECT_EQ(t.m_timestamp, -1);
    EXPECT_EQ(t.m_context, 4);
    EXPECT_FALSE(t.setToken(nullptr));
    EXPECT_STREQ(t.m_token, "_");  // a null text changes nothing
    EXPECT_TRUE(t.setToken(std::string(70, 'k').c_str()));
    EXPECT_EQ(std::strlen(t.m_token), 64U);
    t.clear();
    EXPECT_STREQ(t.m_token, "");
    EXPECT_EQ(t.m_timestamp, 0);
}

TEST(XdmAccessToken, PackedRowIsReadAtItsOffsets)
{
    std::vector<char> row(129, 0);
    auto put = [&row](int at, int32_t v) { std::memcpy(row.data() + at, &v, 4); };
    put(0, 21);
    std::memcpy(row.data() + 4, "tok", 3);
    put(69, 1001);  // unaligned
    std::memcpy(row.data() + 73, "onsName", 7);
    put(89, 1002);
    std::memcpy(row.data() + 93, "ondName", 7);
    std::memcpy(row.data() + 109, "uuid", 4);
    const int64_t stamp = 1700000000123LL;
    std::memcpy(row.data() + 121, &stamp, 8);
    XdmAccessToken_t t;
    t.setProcessAlias("kept");
    t.m_hashedCallId = 5;
    EXPECT_FALSE(t.set(static_cast<const char*>(nullptr)));
    ASSERT_TRUE(t.set(row.data()));
    EXPECT_EQ(t.m_atkId, 21);
    EXPECT_STREQ(t.m_token, "tok");
    EXPECT_EQ(t.m_onsEndpointId, 1001);
    EXPECT_STREQ(t.m_onsEndpointName, "onsName");
    EXPECT_EQ(t.m_ondEndpointId, 1002);
    EXPECT_STREQ(t.m_ondEndpointName, "ondName");
    EXPECT_STREQ(t.m_contactUuid, "uuid");
    EXPECT_EQ(t.m_timestamp, stamp);
    EXPECT_STREQ(t.m_processAlias, "kept");
    EXPECT_EQ(t.m_hashedCallId, 5);
}

TEST(XdmAccessToken, CopiesAndTheStreamWithoutTheToken)
{
    XdmAccessToken_t t;
    t.set(1, "very-secret", 2, "ons", "u", 3, "ond", 9, "alias", 8, 7);
    XdmAccessTokenId_t id;
    ASSERT_TRUE(id.set(t));
    XdmAccessToken_t partial;
    partial.m_ondEndpointId = 44;
    ASSERT_TRUE(partial.set(id));  // the identifying part and the context only
    EXPECT_EQ(partial.m_ondEndpointId, 44);
    EXPECT_STREQ(partial.m_token, "very-secret");
    EXPECT_EQ(partial.m_context, 7);

    std::ostringstream out;
    out << t;
    EXPECT_EQ(out.str(), "1 *** 2 ons 3 ond \n ");
    EXPECT_EQ(out.str().find("secret"), std::string::npos);

    XdmRemoveAccessToken_t rm;
    EXPECT_FALSE(rm.m_removeAll);
    rm.set(1, "t", 2, "o", "u", true, 3);
    std::vector<unsigned char> image(120);
    ASSERT_EQ(rm.image(image.data(), 120), 120);
    image[116] = 7;  // any non-zero flag byte is true
    XdmRemoveAccessToken_t back;
    ASSERT_TRUE(back.set(image.data(), 120));
    EXPECT_TRUE(back.m_removeAll);

    XdmQueryAccessToken_t q;
    q.setBlock(5, 6, 7);
    q.set(2, "f.xml", "20*", 99, 1);
    XdmQueryAccessToken_t qb;
    std::vector<unsigned char> qi(144);
    ASSERT_EQ(q.image(qi.data(), 144), 144);
    ASSERT_TRUE(qb.set(qi.data(), 144));
    EXPECT_EQ(qb.m_blockSize, 7);
    EXPECT_STREQ(qb.m_dnFilter, "20*");
    EXPECT_EQ(qb.m_expirationTime, 99);
}

TEST(XdmAccessToken, FrameRoundTrip)
{
    XdmAccessToken_t t;
    t.set(1, "abc", 2, "ons", "uuid", 3, "ond", -5, "uagate01", 9, 11);
    std::vector<unsigned char> b(512);
    int space = 512;
    ASSERT_EQ(t.encode(b.data(), space), 212);
    XdmAccessToken_t back;
    int remaining = 212;
    ASSERT_EQ(back.decode(b.data(), remaining), 212);
    EXPECT_STREQ(back.m_token, "abc");
    EXPECT_EQ(back.m_timestamp, -5);
    EXPECT_STREQ(back.m_processAlias, "uagate01");
    EXPECT_EQ(back.m_hashedCallId, 9);
    EXPECT_EQ(back.m_context, 11);
}

// A refused token frame (an item one byte short, or the frame cut short)
// leaves the token exactly as it was; the sound frame is then taken.
TEST(XdmAccessToken, RefusedFrameLeavesTheTokenAsItWas)
{
    XdmAccessToken_t sent;
    sent.set(1, "new-token", 2, "ons", "uuid", 3, "ond", -5, "uagate01", 9, 11);
    std::vector<unsigned char> b(512);
    int space = 512;
    const int total = sent.encode(b.data(), space);
    ASSERT_EQ(total, 212);
    struct sCase
    {
        const char* m_name;
        int m_readable;
        bool m_shortItem;
    };
    for (const sCase& c : {sCase{"cut short", total - 10, false}, sCase{"short item", total, true}})
    {
        SCOPED_TRACE(c.m_name);
        std::vector<unsigned char> bad(b.begin(), b.begin() + total);
        if (c.m_shortItem)
        {
            // The last item (the context, tag 20) claims 3 bytes.
            const int32_t three = 3;
            ASSERT_EQ(bad[static_cast<std::size_t>(total) - 9], 20);
            std::memcpy(bad.data() + total - 8, &three, sizeof(three));
        }
        XdmAccessToken_t kept;
        kept.set(7, "old-token", 8, "o-ons", "o-uuid", 9, "o-ond", 42, "uagate02", 5, 6);
        std::vector<unsigned char> before(XdmAccessToken_t::IMAGE_SIZE);
        ASSERT_EQ(kept.image(before.data(), static_cast<int>(before.size())), XdmAccessToken_t::IMAGE_SIZE);
        int remaining = c.m_readable;
        EXPECT_EQ(kept.decode(bad.data(), remaining), 0);
        EXPECT_EQ(remaining, c.m_readable);
        std::vector<unsigned char> after(before.size());
        ASSERT_EQ(kept.image(after.data(), static_cast<int>(after.size())), XdmAccessToken_t::IMAGE_SIZE);
        EXPECT_EQ(after, before);
        EXPECT_STREQ(kept.m_token, "old-token");
        remaining = total;
        EXPECT_EQ(kept.decode(b.data(), remaining), total);
        EXPECT_STREQ(kept.m_token, "new-token");
        EXPECT_EQ(kept.m_context, 11);
    }
}
