// The digits dialled after a hot-desking access code: well-formed strings
// by their fields, and the malformed ones refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AhdDialString.h"

TEST(AhdDialString, FieldsOfWellFormedStrings)
{
    const struct
    {
        const char* text;
        const char* home;
        const char* pin;
        const char* dest;  // null: none
    } cases[] = {
        {"", "", "", nullptr},
        {"2001", "2001", "", nullptr},
        {"2001#", "2001", "", nullptr},
        {"2001#4321", "2001", "4321", nullptr},
        {"2001#4321#", "2001", "4321", nullptr},
        {"##2001#4321", "2001", "4321", nullptr},
        {"2001#4321#1#5551234", "2001", "4321", "5551234"},
        {"2001#4321#1#5551234##", "2001", "4321", "5551234"},
        {"2001#4321#2#5551234", "2001", "4321", nullptr},  // flag other than 1
        {"2001#4321#1#", "2001", "4321", nullptr},         // flag 1 without destination
        {"2001##1#5551234", "2001", "", "5551234"},
        {"####", "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sAhdDialString out;
        ASSERT_TRUE(ahdParseDialString(c.text, std::strlen(c.text), out));
        EXPECT_STREQ(out.m_home, c.home);
        EXPECT_STREQ(out.m_pin, c.pin);
        EXPECT_EQ(out.m_hasDest, c.dest != nullptr);
        EXPECT_STREQ(out.m_dest, c.dest != nullptr ? c.dest : "");
    }
}

TEST(AhdDialString, MalformedStringsAreRefusedWhole)
{
    const std::string tooLongHome(41, '1');
    const std::string longestHome(40, '1');
    const std::string tooLongPin = "2001#" + std::string(33, '9');
    const std::string tooLongDest = "2001#1#1#" + std::string(64, '5');
    const std::string tooLong = std::string(128, '1');
    const struct
    {
        std::string text;
        bool ok;
    } cases[] = {
        {"2001#43a1", false}, {"20*1#4321", false}, {"2001#4321#11#5", false}, {"2001#4321#1#5#6", false},
        {tooLongHome, false}, {longestHome, true},  {tooLongPin, false},       {tooLongDest, false},
        {tooLong, false},     {"2001 #4321", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sAhdDialString out;
        EXPECT_EQ(ahdParseDialString(c.text.data(), c.text.size(), out), c.ok);
        if (!c.ok) {
            EXPECT_STREQ(out.m_home, "");
            EXPECT_STREQ(out.m_pin, "");
        }
    }
    // The text is read within its length: a string without NUL stops there.
    const char unterminated[] = {'2', '0', '0', '1', '#', '4', '3', '2', '1', 'x'};
    sAhdDialString out;
    ASSERT_TRUE(ahdParseDialString(unterminated, 9, out));
    EXPECT_STREQ(out.m_pin, "4321");
}
