// SQL text writers, string copies and the Call-ID checksum: statements and
// lists never cut, quotes doubled, and the checksum's exact values (the
// registration processes compare stored values with new ones).
#include "XdmCrc32.h"
#include "XdmSqlFormat.h"
#include "XdmStringManip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using XDM::XdmCrc32;
using XDM::XdmSqlFormat;
using XDM::XdmStringManip;

TEST(XdmSqlFormat, SelectCountAndColumns)
{
    struct sSelect
    {
        const char* table;
        const char* columns;
        const char* condition;
        const char* order;
        const char* grouping;
        const char* out;
    };
    // A null and an empty text both leave their clause out, and missing columns become "*". The
    // grouping is the last argument but is written before the order, as SQL demands. Without a
    // table there is no "from" part.
    const sSelect selects[] = {
        {"ENDPOINT_T", nullptr, nullptr, nullptr, nullptr, "select * from ENDPOINT_T"},
        {"T", "", "", "", "", "select * from T"},
        {"T", "A, B", "A = 1", "B", "A", "select A, B from T where A = 1 group by A order by B"},
        {nullptr, "A", nullptr, nullptr, nullptr, "select A"},
    };
    char b[128];
    for (const sSelect& c : selects)
    {
        ASSERT_TRUE(XdmSqlFormat::writeSelect(b, sizeof(b), c.table, c.columns, c.condition, c.order, c.grouping));
        EXPECT_STREQ(b, c.out);
    }
    EXPECT_FALSE(XdmSqlFormat::writeSelect(nullptr, 10, "T", nullptr, nullptr, nullptr, nullptr));
    // Too long for the buffer: refused, the buffer emptied, nothing written past it.
    char small[20];
    // The array has 20 bytes but the writer is told 16, so small[16] is the first byte it must not
    // touch. "select * from T" alone would just fit with its zero; the whole statement has 37
    // characters, and a cut one would select every row, so the result must be empty.
    std::memset(small, 'x', sizeof(small));
    EXPECT_FALSE(XdmSqlFormat::writeSelect(small, 16, "T", nullptr, "A = 1 and B = 2", nullptr, nullptr));
    EXPECT_STREQ(small, "");
    EXPECT_EQ(small[16], 'x');

    // A column is counted as distinct values; without one, null or empty, the statement counts
    // rows with "count (0)".
    ASSERT_TRUE(XdmSqlFormat::writeCount(b, sizeof(b), "ENDPOINT_T", nullptr, "EP_ID"));
    EXPECT_STREQ(b, "select count (distinct EP_ID) from ENDPOINT_T");
    ASSERT_TRUE(XdmSqlFormat::writeCount(b, sizeof(b), "T", "A = 1", ""));
    EXPECT_STREQ(b, "select count (0) from T where A = 1");
    // A missing table is refused before anything is written, so the old text stays. This differs
    // from a statement that is too long, which empties the buffer.
    std::strcpy(b, "kept");
    EXPECT_FALSE(XdmSqlFormat::writeCount(b, sizeof(b), "", nullptr, nullptr));
    EXPECT_STREQ(b, "kept");
    EXPECT_FALSE(XdmSqlFormat::writeCount(b, sizeof(b), nullptr, nullptr, nullptr));

    const cDBEntryFormat f[] = {{DB_COL_INT32, 4}, {DB_COL_TEXT, 16}};
    DBQueryDescriptor d;
    d.initialize(f, 2);
    // Column numbers start at 1 here, although the format array starts at 0.
    d.setDBColumnName(1, "EP_ID");
    d.setDBColumnName(2, "EP_NAME");
    ASSERT_TRUE(XdmSqlFormat::writeColumns(b, sizeof(b), d));
    EXPECT_STREQ(b, "EP_ID, EP_NAME");
    ASSERT_TRUE(XdmSqlFormat::writeSelect(b, sizeof(b), "ENDPOINT_T", d, "EP_ID = 1", nullptr, nullptr));
    EXPECT_STREQ(b, "select EP_ID, EP_NAME from ENDPOINT_T where EP_ID = 1");
    // "EP_ID, EP_NAME" needs 14 characters and a zero. "EP_ID" alone would fit into 8 bytes, but a
    // shortened list would still be valid SQL with a column missing, so nothing is left in the
    // buffer.
    EXPECT_FALSE(XdmSqlFormat::writeColumns(b, 8, d));
    EXPECT_STREQ(b, "");
    EXPECT_FALSE(XdmSqlFormat::writeColumns(b, 0, d));
    DBQueryDescriptor empty;
    // A descriptor without columns is a success with an empty text, not a failure. The return
    // value alone therefore does not promise a usable list.
    ASSERT_TRUE(XdmSqlFormat::writeColumns(b, sizeof(b), empty));
    EXPECT_STREQ(b, "");
}

TEST(XdmStringManip, TrimLowerAndEscape)
{
    // The three functions share one signature (destination, its size, source, source length), so a
    // single table can drive them all through a pointer.
    struct sCase
    {
        bool (*op)(char*, unsigned, const char*, unsigned);
        const char* source;
        unsigned count;
        unsigned size;
        bool ok;
        const char* out;
    };
    // The size must leave room for the terminating zero: two characters into 2 bytes are refused.
    // A refusal up front, also for length 0, leaves the buffer alone ("?"). Escaping can also run
    // out of room on the way: "o'b" becomes four characters and needs 5 bytes, so with 4 it passes
    // the first check, fails at the end and leaves an empty text. Length 2 of "AbC" shows that the
    // count, not the source's zero, ends the copy.
    const sCase cases[] = {
        {XdmStringManip::trimSpaces, "   ", 3, 8, true, ""},
        {XdmStringManip::trimSpaces, " ", 1, 8, true, ""},
        {XdmStringManip::trimSpaces, "  a b  ", 7, 8, true, "a b"},
        {XdmStringManip::trimSpaces, "ab", 2, 2, false, "?"},
        {XdmStringManip::trimSpaces, "ab", 0, 8, false, "?"},
        {XdmStringManip::toLower, "AbC", 3, 4, true, "abc"},
        {XdmStringManip::toLower, "AbC", 2, 4, true, "ab"},
        {XdmStringManip::toLower, "AbC", 3, 3, false, "?"},
        {XdmStringManip::escape, "o'b", 3, 5, true, "o''b"},
        {XdmStringManip::escape, "o'b", 3, 4, false, ""},
        {XdmStringManip::escape, "''", 2, 5, true, "''''"},
        {XdmStringManip::escape, "ab", 2, 2, false, "?"},
        {XdmStringManip::escape, "ab", 0, 8, false, "?"},
    };
    for (const sCase& c : cases)
    {
        // The buffer is refilled for each case, so an untouched buffer ("?") can be told from an
        // emptied one ("").
        char b[16] = "?";
        EXPECT_EQ(c.op(b, c.size, c.source, c.count), c.ok) << c.source << " " << c.count << " " << c.size;
        EXPECT_STREQ(b, c.out) << c.source << " " << c.count << " " << c.size;
    }
    char b[8];
    EXPECT_FALSE(XdmStringManip::escape(nullptr, 8, "a", 1));
    EXPECT_FALSE(XdmStringManip::escape(b, 8, nullptr, 1));
    EXPECT_FALSE(XdmStringManip::trimSpaces(b, 0, "a", 1));
}

TEST(XdmCrc32, ExactValuesOfTheRegistrationChecksum)
{
    const XdmCrc32 crc;
    // The reflected table of the IEEE 802.3 polynomial.
    EXPECT_EQ(crc.entry(0), 0u);
    EXPECT_EQ(crc.entry(1), 0x77073096u);
    EXPECT_EQ(crc.entry(255), 0x2D02EF8Du);
    // Register from 0, no inversion, the top bit copied by the shift.
    char callId[128] = "abc";
    // A usual CRC-32 starts from all ones and inverts the result, so a stock library routine gives
    // other numbers for "abc" and cannot replace this one.
    EXPECT_EQ(crc.calculate(callId, 3), 895850704);
    // The same text over the whole 128-byte field takes in 125 zero bytes, and these still change
    // a register that is not zero. Values can be compared only if both sides used the same length.
    EXPECT_EQ(crc.calculate(callId, 128), 1309187358);   // the padded field differs
    EXPECT_EQ(crc.calculate("\xff\xff\xff\xff", 4), 558112995);
    // A byte above 127 is an unsigned index: 200 selects entry 200.
    EXPECT_EQ(static_cast<uint32_t>(crc.calculate("\xc8", 1)), crc.entry(200));
    // Length 0 and a null text both answer 0. A text of nothing but zero bytes gives 0 too,
    // because the register starts at 0 and entry 0 is 0.
    EXPECT_EQ(crc.calculate(callId, 0), 0);
    EXPECT_EQ(crc.calculate(nullptr, 3), 0);
    struct sReflect
    {
        int value;
        char width;
        uint32_t out;
    };
    // The lowest bits, as many as the width says, are mirrored: 1 in 8 bits becomes 0x80, and 6
    // (110) in 3 bits becomes 3 (011). Bits above the width are dropped, so 0x1FF counts as 0xFF.
    // A width of zero or less gives 0.
    const sReflect reflects[] = {{1, 8, 0x80}, {0x80, 8, 1}, {0x1FF, 8, 0xFF}, {1, 32, 0x80000000u}, {6, 3, 3}, {5, 0, 0},
                                 {5, -1, 0}};
    // The width is a char and would print as a character; int{} makes the failure message show its
    // number.
    for (const sReflect& r : reflects)
        EXPECT_EQ(XdmCrc32::reflect(r.value, r.width), r.out) << r.value << " " << int{r.width};
}

namespace
{
// The checksum one byte at a time from the byte table, as the registration
// processes have always computed it.
int32_t byteWiseCrc(const XdmCrc32& crc, const unsigned char* data, int length)
{
    uint32_t reg = 0;
    for (int i = 0; i < length; ++i)
    {
        // Copies the top bit into the eight vacated places, as an arithmetic shift of a signed
        // register does: 0x80000000 becomes 0xFF800000. A plain unsigned shift would give
        // 0x00800000 and other checksums from there on.
        const uint32_t shifted = (reg >> 8) | ((reg & 0x80000000u) != 0 ? 0xFF000000u : 0u);
        // The index is the register's low byte combined with the data byte. The mask keeps it
        // within 0 to 255, so entry is never asked for anything outside the table.
        reg = shifted ^ crc.entry(static_cast<int>((reg ^ data[i]) & 0xFFu));
    }
    return static_cast<int32_t>(reg);
}
} // namespace

// The table-sliced checksum gives the byte-wise values for every length of
// the Call-ID field and beyond, at every alignment, on texts, zero padding,
// bytes above 127 and all-ones (the register's top bit set often).
TEST(XdmCrc32, SlicedValuesEqualTheByteWiseOnes)
{
    const XdmCrc32 crc;
    constexpr int kMax = 1040;
    // Start offsets 0 to 7 are tried, so code that reads several bytes at once meets each position
    // within an 8-byte word.
    constexpr int kAlign = 8;
    struct sPattern
    {
        const char* name;
        unsigned char (*byte)(int i);
    };
    // "high bytes" has the top bit set in every byte, which exposes a signed index. "mixed"
    // multiplies as unsigned, so the overflow wraps in a defined way.
    const sPattern patterns[] = {
        {"zeros", [](int) -> unsigned char { return 0; }},
        {"ones", [](int) -> unsigned char { return 0xFF; }},
        {"call id padded",
         [](int i) -> unsigned char {
             // The text's own zero is left out by the - 1; the lambda then returns zeros for the
             // rest, like a padded field.
             static const char kId[] = "a84b4c76e66710-314159@pc33.example.org";
             return i < static_cast<int>(sizeof kId) - 1 ? static_cast<unsigned char>(kId[i]) : 0;
         }},
        {"high bytes", [](int i) -> unsigned char { return static_cast<unsigned char>(0x80 | (i * 37)); }},
        {"mixed", [](int i) -> unsigned char { return static_cast<unsigned char>((i * 2654435761u) >> 13); }},
    };
    std::vector<unsigned char> buffer(kMax + kAlign);
    for (const sPattern& p : patterns)
        for (int align = 0; align < kAlign; ++align)
        {
            for (int i = 0; i < kMax; ++i)
                buffer[static_cast<std::size_t>(align + i)] = p.byte(i);
            const unsigned char* data = buffer.data() + align;
            const auto* text = reinterpret_cast<const char*>(data);
            // Going through all lengths up to the 128 bytes of the field covers every possible
            // remainder after the last full slice.
            for (int length = 0; length <= 128; ++length)
                ASSERT_EQ(crc.calculate(text, length), byteWiseCrc(crc, data, length))
                    << p.name << " align " << align << " length " << length;
            // Longer inputs, with 255 to 257 around a round size and kMax reaching the end of the
            // data written.
            for (int length : {255, 256, 257, 1000, kMax})
                ASSERT_EQ(crc.calculate(text, length), byteWiseCrc(crc, data, length))
                    << p.name << " align " << align << " length " << length;
        }
    // A negative length must count as nothing to do; taken as unsigned it would run far past the
    // text.
    EXPECT_EQ(crc.calculate("abc", -1), 0);
}
