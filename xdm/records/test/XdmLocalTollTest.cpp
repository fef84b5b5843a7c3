// Local toll records: the exchange-code compression (bitmaps of 10, 100
// and 1000 codes, text kept for longer codes, malformed lists refused), the
// packed rows read at unaligned offsets, the list that never travels in an
// image, and the script fillers.
#include "XdmLocalToll.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Packs lists of exchange codes into hexadecimal bitmaps, reads local toll records from packed
// rows and moves them through byte images and script parameters. Rows, images and scripts are
// three separate ways into the same records. A record's own fields travel in its image, but its
// list of exchange codes is shared only by copying one record to another and arrives empty from an
// image. The sizes fixed here are the lengths the image calls below expect.
static_assert(sizeof(XdmLocalTollId_t) == 16);
static_assert(sizeof(XdmLocalToll_t) == 96);
static_assert(sizeof(XdmLocalTollExchangeCodesId_t) == 40);
static_assert(sizeof(XdmLocalTollExchangeCodes_t) == 4072);
static_assert(sizeof(XdmCompressedExchangeCodes_t) == 304);

// The length of the first code selects the form, and every listed code must have that length. Code
// n sets bit n % 8, counted from the lowest, in byte n / 8, and each byte becomes two hexadecimal
// digits.
TEST(XdmLocalToll, ExchangeCodeCompression)
{
    char out[255];
    // Codes 1 and 7 set 0x02 and 0x80 in byte 0, giving 82. Ten codes need two bytes, so 00
    // follows for 8 and 9.
    ASSERT_TRUE(xdmCompressExchangeCodes("7", "1,7", out, sizeof out));
    EXPECT_STREQ(out, "8200");
    ASSERT_TRUE(xdmCompressExchangeCodes("555", "555,556,999", out, sizeof out));
    EXPECT_EQ(std::strlen(out), 250U);
    // 555 / 8 is byte 69, remainder 3, and 556 has remainder 4: 0x08 + 0x10 = 0x18. Code 999 is
    // the top bit of byte 124, hence the 80 at character 248.
    EXPECT_EQ(std::string(out + 2 * 69, 2), "18");
    EXPECT_EQ(std::string(out + 248, 2), "80");
    ASSERT_TRUE(xdmCompressExchangeCodes("1234", "1234,5678", out, sizeof out));
    EXPECT_STREQ(out, "1234,5678");
    ASSERT_TRUE(xdmCompressExchangeCodes("*", "*", out, sizeof out));
    EXPECT_STREQ(out, "*");
    // Refuses a shorter code before or after the first full one, and a character that is not a
    // digit.
    for (const char* bad : {"55,556", "5x5", "555,55"})
        EXPECT_FALSE(xdmCompressExchangeCodes("555", bad, out, sizeof out)) << bad;
    EXPECT_FALSE(xdmCompressExchangeCodes("555", "555", out, 100));  // no room for 250 characters
}

TEST(XdmLocalToll, RowsAtUnalignedOffsetsAndTheListNeverTravels)
{
    // The packed row puts the dial pattern at 81 and the three types at 85, 89 and 93, none of
    // them a multiple of 4. The integers must be copied out bytewise, not read through an int
    // pointer.
    std::vector<char> row(97, 0);
    const int32_t id = 3, dial = 2, types[3] = {5, 6, 7};
    std::memcpy(row.data(), &id, 4);
    std::memcpy(row.data() + 39, "1", 1);
    std::memcpy(row.data() + 55, "613", 3);
    std::memcpy(row.data() + 81, &dial, 4);
    std::memcpy(row.data() + 85, types, 12);
    XdmLocalToll_t t;
    ASSERT_TRUE(t.set(row.data()));
    EXPECT_EQ(t.m_ltId, 3);
    EXPECT_STREQ(t.m_homeAreaCode, "613");
    EXPECT_EQ(t.m_homeDialPattern, 2);
    // The third of the three types, at offset 93.
    EXPECT_EQ(t.m_extendedCallingAreaType, 7);

    tXdmExchangeCodesList list(2);
    list[1].set(3, "613", "555", "555,556", 1, 4, nullptr, nullptr);
    t.setLocalTollExchangeCodes(list);
    XdmLocalToll_t copy;
    ASSERT_TRUE(copy.set(t));
    ASSERT_EQ(copy.getLocalTollExchangeCodes().size(), 2U);
    EXPECT_STREQ(copy.getLocalTollExchangeCodes()[1].m_codes, "555,556");

    // The fill of 0xEE shows that image really writes zeros over bytes 72 to 95, the place of the
    // list, and does not just skip them.
    std::vector<unsigned char> image(96, 0xEE);
    ASSERT_EQ(t.image(image.data(), 96), 96);
    for (int at = 72; at < 96; ++at)
        EXPECT_EQ(image[static_cast<std::size_t>(at)], 0) << at;
    std::memset(image.data() + 72, 0x41, 24);  // a hostile list handle is never read
    XdmLocalToll_t received;
    ASSERT_TRUE(received.set(image.data(), 96));
    EXPECT_TRUE(received.getLocalTollExchangeCodes().empty());
    EXPECT_STREQ(received.m_homeAreaCode, "613");
    EXPECT_FALSE(received.set(image.data(), 95));

    // The code text runs from 38 up to the traffic type at 293, a column of 255 bytes, the same
    // size as the compression buffer above. The text is taken as it stands and not unpacked.
    std::vector<char> area(297, 0);
    const int32_t ltid = 3, pattern = 1, traffic = 9;
    std::memcpy(area.data() + 4, &ltid, 4);
    std::memcpy(area.data() + 8, "613", 3);
    std::memcpy(area.data() + 24, &pattern, 4);
    std::memcpy(area.data() + 28, "555", 3);
    std::memcpy(area.data() + 38, "00FF", 4);
    std::memcpy(area.data() + 293, &traffic, 4);
    XdmCompressedExchangeCodes_t compressed;
    // The two records disagree on an empty traffic type: 0 in the compressed one, -2 in the other.
    EXPECT_EQ(compressed.m_trafficType, 0);
    EXPECT_EQ(XdmLocalTollExchangeCodes_t().m_trafficType, -2);
    ASSERT_TRUE(compressed.set(area.data()));
    EXPECT_EQ(compressed.m_ltId, 3);
    EXPECT_STREQ(compressed.m_codes, "00FF");
    EXPECT_EQ(compressed.m_trafficType, 9);
}

TEST(XdmLocalToll, ScriptFillers)
{
    XDM::XdmScript s;
    XdmLocalToll_t t;
    // The old id must vanish: the script has no "ltId" yet, so the filler sets 0 instead of
    // keeping 8. That is why the parameter is added only afterwards.
    t.m_ltId = 8;
    s.setParameterValue("homeAreaCode", "819");
    s.get(t);
    EXPECT_EQ(t.m_ltId, 0);
    EXPECT_STREQ(t.m_homeAreaCode, "819");
    auto codes = std::make_unique<XdmLocalTollExchangeCodes_t>();
    s.setParameterValue("exchangeCodes", "555,556");
    s.setParameterValue("ltId", "4");
    s.get(*codes);
    EXPECT_EQ(codes->m_ltId, 4);
    EXPECT_STREQ(codes->m_codes, "555,556");
}

// These keys have their first field at offset 8, not 12 as in records that carry a context there.
// The texts follow at 12 and 28 in an image of 40 bytes.
TEST(XdmLocalToll, RemoveKeysTravelAsTheirImages)
{
    XdmLocalTollExchangeCodesId_t codes;
    ASSERT_TRUE(codes.set(3, "613", "555"));
    std::vector<unsigned char> image(XdmLocalTollExchangeCodesId_t::IMAGE_SIZE, 0xEE);
    ASSERT_EQ(codes.image(image.data(), static_cast<int>(image.size())), XdmLocalTollExchangeCodesId_t::IMAGE_SIZE);
    int32_t id = 0;
    std::memcpy(&id, image.data() + 8, 4);
    EXPECT_EQ(id, 3);
    // Reading the text in place works only if image also writes the terminator, since the buffer
    // was filled with 0xEE.
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 12), "613");
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 28), "555");
    XdmLocalTollExchangeCodesId_t back;
    ASSERT_TRUE(back.set(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(back.m_ltId, 3);
    EXPECT_STREQ(back.m_firstCode, "555");
    EXPECT_FALSE(back.set(image.data(), 39));
    // With too little room image returns 0, where success returns the size written.
    EXPECT_EQ(codes.image(image.data(), 39), 0);

    XdmLocalTollId_t key;
    ASSERT_TRUE(key.set(7, 0));
    std::vector<unsigned char> keyImage(XdmLocalTollId_t::IMAGE_SIZE, 0xEE);
    ASSERT_EQ(key.image(keyImage.data(), static_cast<int>(keyImage.size())), XdmLocalTollId_t::IMAGE_SIZE);
    XdmLocalTollId_t keyBack;
    ASSERT_TRUE(keyBack.set(keyImage.data(), static_cast<int>(keyImage.size())));
    EXPECT_EQ(keyBack.m_ltId, 7);
}
