// The digits dialled after a hot-desking access code split into their
// fields: missing fields empty, runs of separators making no field, any
// content taken as it stands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AhdDialString.h"

TEST(AhdDialString, FieldsOfTheDialledString)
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
        {"2001##1#5551234", "2001", "1", nullptr},  // no empty PIN between the two separators
        {"####", "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sAhdDialString out;
        ahdParseDialString(c.text, std::strlen(c.text), out);
        EXPECT_STREQ(out.m_home, c.home);
        EXPECT_STREQ(out.m_pin, c.pin);
        EXPECT_EQ(out.m_hasDest, c.dest != nullptr);
        EXPECT_STREQ(out.m_dest, c.dest != nullptr ? c.dest : "");
    }
}

// Runs of separators make no field; what a field holds, and what follows
// the fourth, never makes the string unusable: each field goes on to the
// check that reads it.
TEST(AhdDialString, SeparatorRunsAndAnyContentAreTakenAsTheyStand)
{
    const std::string longHome(63, '1');
    const std::string longest = "2001#4321#1#" + std::string(200, '5');
    const struct
    {
        std::string text;
        const char* home;
        const char* pin;
        std::string dest;  // empty: none
    } cases[] = {
        {"2001##4321", "2001", "4321", ""},
        {"2001#4321##1###5551234", "2001", "4321", "5551234"},
        {"2001#43*1", "2001", "43*1", ""},
        {"20A1#4321", "20A1", "4321", ""},
        {"2001#4321#11#5", "2001", "4321", ""},
        {"2001#4321#1#5#6", "2001", "4321", "5"},
        {longHome, longHome.c_str(), "", ""},
        {longest, "2001", "4321", std::string(127 - 12, '5')},  // the text is read to its 127th character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sAhdDialString out;
        ahdParseDialString(c.text.data(), c.text.size(), out);
        EXPECT_STREQ(out.m_home, c.home);
        EXPECT_STREQ(out.m_pin, c.pin);
        EXPECT_EQ(out.m_hasDest, !c.dest.empty());
        EXPECT_EQ(std::string(out.m_dest), c.dest);
    }
    // The text is read within its length: a string without NUL stops there.
    const char unterminated[] = {'2', '0', '0', '1', '#', '4', '3', '2', '1', 'x'};
    sAhdDialString out;
    ahdParseDialString(unterminated, 9, out);
    EXPECT_STREQ(out.m_pin, "4321");
}
