// Digit rules: length range, allowed characters, narrowing to absolute
// bounds, and the record form's copy rules.
#include "XdmDigitPair.h"

#include <gtest/gtest.h>

#include <string>

using XDM::XdmDigitPair;

TEST(XdmDigitPair, RangeCharactersAndNarrowing)
{
    AucString digits(68);
    digits = "0123456789";
    // Both bounds are inclusive, so 0 to 0 accepts 0 and refuses 1.
    const XdmDigitPair zero(0, 0, digits);
    EXPECT_TRUE(zero.inRange(0));
    EXPECT_FALSE(zero.inRange(1));
    const XdmDigitPair rule(2, 5, digits);
    struct sCase
    {
        const char* text;
        bool valid;
    };
    // valid() judges characters, not length: the empty text passes although the minimum is 2, and
    // so does null. '%' passes without being in the set; a letter or a space does not.
    const sCase cases[] = {{"12345", true}, {"12%45", true}, {"12a45", false}, {"", true}, {nullptr, true},
                           {"1 2", false}};
    for (const sCase& c : cases)
        EXPECT_EQ(rule.valid(c.text), c.valid) << (c.text != nullptr ? c.text : "null");
    // An empty set makes every text invalid, the empty one included.
    const XdmDigitPair empty(0, 9);
    EXPECT_FALSE(empty.valid(""));
    EXPECT_FALSE(empty.valid("1"));

    // normalize() returns false when it had to move a bound, here -2..20 to 0..15; the pair 1..10
    // below already fits, stays unchanged and gives true.
    XdmDigitPair wide(-2, 20, digits);
    EXPECT_FALSE(wide.normalize(0, 15));
    int32_t minimum = 0;
    int32_t maximum = 0;
    wide.get(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 15);
    XdmDigitPair inside(1, 10);
    EXPECT_TRUE(inside.normalize(0, 15));
    inside.get(minimum, maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 10);

    XdmDigitPair copy;
    copy.set(rule);
    AucString set(68);
    copy.get(minimum, maximum, set);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 5);
    EXPECT_STREQ(-set, "0123456789");
    copy.set(7, 8);   // keeps the characters
    copy.get(set);
    EXPECT_STREQ(-set, "0123456789");
    // The characters go too, so "1" is refused as by a pair built without a set.
    EXPECT_TRUE(copy.clear());
    EXPECT_FALSE(copy.valid("1"));
}

TEST(XdmDigitPairRecord, CopiesAtMost67Characters)
{
    XdmDigitPair_t r;
    // Of 80 characters 67 are kept, with the terminator at index 67; set() still returns true, so
    // its result does not reveal the cut.
    const std::string longSet(80, '7');
    EXPECT_TRUE(r.set(1, 2, longSet.c_str()));
    EXPECT_EQ(std::string(r.m_characters), std::string(67, '7'));
    EXPECT_EQ(r.m_characters[67], '\0');
    XdmDigitPair_t other;
    EXPECT_TRUE(other.set(r));
    EXPECT_EQ(other.m_minimum, 1);
    EXPECT_EQ(std::string(other.m_characters), std::string(67, '7'));
    // Null characters are no failure: the stored set becomes empty and the new bounds are still
    // taken.
    EXPECT_TRUE(r.set(3, 4, nullptr));
    EXPECT_STREQ(r.m_characters, "");
    EXPECT_EQ(r.m_maximum, 4);
}
