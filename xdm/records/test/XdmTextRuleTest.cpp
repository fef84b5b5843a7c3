// The record rule of a text copied into a fixed field: at most the field's
// width read from the source, the rest of the field zeroed, its last byte
// always NUL, and whether the whole text fitted.
#include "XdmBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct sCase
{
    const char* m_name;
    const char* m_text;   // null: no text
    const char* m_field;  // the field's text after the copy
    bool m_fitted;
};

constexpr int kWidth = 8;

const sCase kCases[] = {
    {"empty", "", "", true},
    {"short", "abc", "abc", true},
    {"one under the width", "abcdefg", "abcdefg", true},
    {"the width", "abcdefgh", "abcdefg", false},
    {"longer", "abcdefghijkl", "abcdefg", false},
    {"null", nullptr, "", true},
};
} // namespace

TEST(XdmTextRule, CopiesCutsAndZeroesTheField)
{
    for (const sCase& c : kCases)
    {
        char field[kWidth + 4];
        std::memset(field, 'x', sizeof field);
        EXPECT_EQ(xdmCopyText(field, kWidth, c.m_text), c.m_fitted) << c.m_name;
        EXPECT_STREQ(field, c.m_field) << c.m_name;
        for (std::size_t i = std::strlen(c.m_field); i < static_cast<std::size_t>(kWidth); ++i)
            EXPECT_EQ(field[i], '\0') << c.m_name << " byte " << i;
        // Nothing past the field's width is written.
        for (std::size_t i = kWidth; i < sizeof field; ++i)
            EXPECT_EQ(field[i], 'x') << c.m_name << " byte " << i;
    }
}

TEST(XdmTextRule, ReadsNoFurtherThanTheWidthOfAnUnterminatedSource)
{
    // A source of exactly the field's width with no NUL: the copy must stop
    // there (the sanitizer tree reports a read past it).
    char* source = new char[kWidth];
    std::memset(source, 'y', kWidth);
    char field[kWidth];
    EXPECT_FALSE(xdmCopyText(field, kWidth, source));
    EXPECT_EQ(std::string(field), std::string(kWidth - 1, 'y'));
    delete[] source;
    EXPECT_FALSE(xdmCopyText(static_cast<char*>(nullptr), kWidth, "a"));
    EXPECT_FALSE(xdmCopyText(field, 0, "a"));
}
