// The tables' key hashes: the eight-at-a-time table hash gives the one-byte
// loop's results; the word hash counts every byte, the length and the seed,
// and spreads transaction-like keys over the buckets.
#include "sipKeyHash.h"
#include "sipHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
uint32_t byteLoop(const uint32_t* table, const std::string& s, uint32_t h = 0)
{
    for (const unsigned char c : s)
        h += table[(c ^ h) & 0xFFu];
    return h;
}

// Texts of every length up to 41 (so every remainder of eight and several
// whole words), of letters, high-bit bytes and embedded zero bytes.
std::vector<std::string> texts()
{
    std::vector<std::string> out;
    uint32_t x = 12345;
    for (std::size_t n = 0; n <= 41; ++n)
        for (int kind = 0; kind < 3; ++kind)
        {
            std::string s;
            for (std::size_t i = 0; i < n; ++i)
            {
                x = x * 1103515245u + 12345u;
                const unsigned r = x >> 16;
                s += kind == 0 ? static_cast<char>('a' + r % 26)
                               : kind == 1 ? static_cast<char>(0x80 | (r & 0x7F)) : static_cast<char>(r & 0xFF);
            }
            out.push_back(s);
        }
    return out;
}
} // namespace

TEST(SipKeyHash, TableHashIsTheByteLoop)
{
    for (const std::string& s : texts())
    {
        EXPECT_EQ(sipTableHash(uIntTable, s.data(), s.size()), byteLoop(uIntTable, s)) << s.size();
        EXPECT_EQ(sipTableHash(uIntTable, s.data(), s.size(), 0x5A5A5A5Au), byteLoop(uIntTable, s, 0x5A5A5A5Au));
    }
    // The shared map hash keeps its values.
    const std::string key = "call-1@host:z9hG4bK1:INVITE";
    EXPECT_EQ(ulSipMapString(key.c_str()), byteLoop(uIntTable, key));
}

TEST(SipKeyHash, WordHashCountsEveryByteTheLengthAndTheSeed)
{
    constexpr uint64_t seed = 0x2FC7554712345678ull;
    for (const std::string& s : texts())
    {
        if (s.empty())
            continue;
        const uint32_t h = sipWordHash(s.data(), s.size(), seed);
        EXPECT_EQ(sipWordHash(s.data(), s.size(), seed), h);
        EXPECT_NE(sipWordHash(s.data(), s.size(), seed + 1), h) << s.size();
        // One bit of any one byte changed (the first, a middle and the last
        // bytes, the last also where the final word overlaps the one before).
        for (const std::size_t at : {std::size_t{0}, s.size() / 2, s.size() - 1})
        {
            std::string t = s;
            t[at] = static_cast<char>(t[at] ^ 0x01);
            EXPECT_NE(sipWordHash(t.data(), t.size(), seed), h) << s.size() << " at " << at;
        }
        // A zero byte more is another key.
        const std::string longer = s + '\0';
        EXPECT_NE(sipWordHash(longer.data(), longer.size(), seed), h) << s.size();
    }
}

TEST(SipKeyHash, WordHashSpreadsTransactionKeys)
{
    // 5,000 keys of one caller, differing only in a few digits of the
    // Call-ID and the branch, over 5,003 buckets: no long chains.
    constexpr uint32_t buckets = 5003;
    std::vector<int> chain(buckets, 0);
    for (int i = 0; i < 5000; ++i)
    {
        const std::string key = std::to_string(i) + "-4711@192.168.1.20:z9hG4bK-4711-" + std::to_string(i) + "-0:INVITE";
        ++chain[sipWordHash(key.data(), key.size(), 0x1234) % buckets];
    }
    EXPECT_LE(*std::max_element(chain.begin(), chain.end()), 9);
    const auto empty = std::count(chain.begin(), chain.end(), 0);
    // A uniform spread leaves about e^-1 of the buckets empty (1,840).
    EXPECT_GT(empty, 1650);
    EXPECT_LT(empty, 2050);
}
