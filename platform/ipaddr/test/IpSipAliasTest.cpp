// The SIP alias normaliser: brackets on and off IPv6 addresses only, within
// the buffer, the case option.
#include "IpSipAlias.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct sSipAliasCase
{
    const char* m_in;
    std::size_t m_size;
    int m_mode;
    int m_options;
    const char* m_out;
};

const sSipAliasCase kSipAliasCases[] = {
    {"2001:db8::1", 64, SIP_ALIAS_ADD_BRACKETS, 0, "[2001:db8::1]"},
    {"::1", 64, SIP_ALIAS_ADD_BRACKETS, 0, "[::1]"},
    {"[::1]", 64, SIP_ALIAS_ADD_BRACKETS, 0, "[::1]"},
    {"10.0.0.1", 64, SIP_ALIAS_ADD_BRACKETS, 0, "10.0.0.1"},
    {"host.example", 64, SIP_ALIAS_ADD_BRACKETS, 0, "host.example"},
    {"user@::1", 64, SIP_ALIAS_ADD_BRACKETS, 0, "user@::1"},
    {"2001:DB8::A", 64, SIP_ALIAS_ADD_BRACKETS, SIP_ALIAS_LOWER_CASE, "[2001:db8::a]"},
    // "::1" needs 6 bytes bracketed: 5 leaves it as it is.
    {"::1", 5, SIP_ALIAS_ADD_BRACKETS, 0, "::1"},
    {"::1", 6, SIP_ALIAS_ADD_BRACKETS, 0, "[::1]"},
    {"[2001:db8::1]", 64, SIP_ALIAS_REMOVE_BRACKETS, 0, "2001:db8::1"},
    {"[10.0.0.1]", 64, SIP_ALIAS_REMOVE_BRACKETS, 0, "[10.0.0.1]"},
    {"[]", 64, SIP_ALIAS_REMOVE_BRACKETS, 0, "[]"},
    {"2001:db8::1", 64, SIP_ALIAS_REMOVE_BRACKETS, 0, "2001:db8::1"},
    {"Host.Example", 64, 0, SIP_ALIAS_LOWER_CASE, "host.example"},
    {"", 64, SIP_ALIAS_ADD_BRACKETS, 0, ""},
};
} // namespace

TEST(IpSipAliasTest, BracketsAndCaseByTable)
{
    for (const sSipAliasCase& c : kSipAliasCases)
    {
        SCOPED_TRACE(std::string(c.m_in) + " size " + std::to_string(c.m_size));
        char buffer[128];
        std::memset(buffer, 'x', sizeof(buffer));
        std::strcpy(buffer, c.m_in);
        EXPECT_EQ(normalizeSipAlias(buffer, c.m_size, c.m_mode, c.m_options), buffer);
        EXPECT_STREQ(buffer, c.m_out);
        // Nothing written past the buffer's size.
        EXPECT_EQ(buffer[c.m_size], 'x');
    }
}

TEST(IpSipAliasTest, UnterminatedOrMissingTextIsLeftAlone)
{
    char buffer[4] = {':', ':', '1', '!'};
    EXPECT_EQ(normalizeSipAlias(buffer, sizeof(buffer), SIP_ALIAS_ADD_BRACKETS, 0), buffer);
    EXPECT_EQ(std::memcmp(buffer, "::1!", 4), 0);
    EXPECT_EQ(normalizeSipAlias(nullptr, 10, SIP_ALIAS_ADD_BRACKETS, 0), nullptr);
}

TEST(IpSipAliasTest, PortAfterTheHost)
{
    const struct
    {
        const char* alias;
        bool port;
    } cases[] = {
        {"host.example:5060", true},        {"bob@10.0.0.1:5060", true},  {"bob@[2001:db8::1]:5061", true},
        {"bob@2001:db8::1", false},         {"[2001:db8::1]", false},     {"bob@host.example", false},
        {"2001", false},                    {"bob@host:", false},         {"bob@host:50a", false},
        {"a:b@host.example", false},        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sipAliasHasPort(c.alias), c.port) << (c.alias != nullptr ? c.alias : "null");
}
