// String hashes: MD5 hex of the loop-detection input, the shift-and-xor checksum (128-character
// limit, sign extension) and the table-driven map hash with its fixed table.
#include "sipHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

TEST(SipHash, BranchHashIsLowerHexMd5)
{
    std::string v;
    createHashForBranch("", v);
    EXPECT_EQ(v, "d41d8cd98f00b204e9800998ecf8427e");  // RFC 1321 test suite
    createHashForBranch("abc", v);
    EXPECT_EQ(v, "900150983cd24fb0d6963f7d28e17f72");
    createHashForBranch("sip:b@B" "a@A;t", v);
    EXPECT_EQ(v.size(), 32u);
    EXPECT_EQ(v.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string other;
    createHashForBranch("sip:b@B" "a@A;u", other);
    EXPECT_NE(v, other);

    MD5state_st st;
    MD5_Init(&st);
    MD5_Update(&st, "a", 1);
    MD5_Update(&st, "bc", 2);
    finalizeAndGetHash(st, v);
    EXPECT_EQ(v, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(SipHash, CheckSum)
{
    EXPECT_EQ(calculateCheckSum(nullptr), 0u);
    EXPECT_EQ(calculateCheckSum(""), 0u);
    EXPECT_EQ(calculateCheckSum("A"), 0x41u);
    EXPECT_EQ(calculateCheckSum("AB"), 0x801u);
    // Shifts run 0, 5, 10, 15, 20, 25, 2, ...: the seventh character lands at 2.
    EXPECT_EQ(calculateCheckSum("\x01\x01\x01\x01\x01\x01\x01"),
              1u ^ (1u << 5) ^ (1u << 10) ^ (1u << 15) ^ (1u << 20) ^ (1u << 25) ^ (1u << 2));
    // A byte above 0x7F is sign-extended before the shift.
    EXPECT_EQ(calculateCheckSum("\x80"), 0xFFFFFF80u);
    EXPECT_EQ(calculateCheckSum("A\x80"), 0x41u ^ (0xFFFFFF80u << 5));
    const std::string longText(200, 'x');
    EXPECT_EQ(calculateCheckSum(longText.c_str()), calculateCheckSum(longText.substr(0, 128).c_str()));
    EXPECT_NE(calculateCheckSum(longText.substr(0, 127).c_str()), calculateCheckSum(longText.c_str()));

    // Every length up to past the cap, with bytes of both signs, against the
    // sum written out character by character.
    std::string text;
    for (int i = 0; i < 140; ++i)
        text += static_cast<char>(i % 7 == 3 ? 0x80 + i : 0x21 + (i * 37) % 90);
    for (std::size_t len = 0; len <= text.size(); ++len)
    {
        uint32_t expected = 0;
        for (std::size_t i = 0; i < len && i < 128; ++i)
            expected ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i])))
                        << ((5 * i) % 28);
        ASSERT_EQ(calculateCheckSum(text.substr(0, len).c_str()), expected) << len;
    }
}

TEST(SipHash, MapStringAndItsTable)
{
    EXPECT_EQ(uIntTable[0], 0x6B8B4567u);
    EXPECT_EQ(uIntTable[1], 0x327B23C6u);
    EXPECT_EQ(uIntTable[7], 0x625558ECu);
    // The table is glibc's random() sequence from seed 1.
    srandom(1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(uIntTable[i], static_cast<uint32_t>(random())) << i;

    EXPECT_EQ(ulSipMapString(nullptr), 0u);
    EXPECT_EQ(ulSipMapString(""), 0u);
    EXPECT_EQ(ulSipMapString("A"), uIntTable[0x41]);
    const uint32_t h1 = uIntTable[0x41];
    EXPECT_EQ(ulSipMapString("AB"), h1 + uIntTable[(0x42 ^ h1) & 0xFF]);
    EXPECT_EQ(ulSipMapString("\xff"), uIntTable[0xFF]);  // bytes taken unsigned
}
