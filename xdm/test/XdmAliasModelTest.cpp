// The alias model base: normalisation of alias texts (IPv6 hosts bracketed,
// case and user part kept, an empty user part dropped, output cut to its
// buffer), trimming, the name and type rules and the identification text.
#include "XdmAliasModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using XDM::XdmAlias;

TEST(XdmAliasModelTest, NormalizeAliasByTable)
{
    const struct
    {
        const char* m_alias;
        const char* m_out;
    } cases[] = {
        {"2001", "2001"},
        {"Alice@Example.COM", "Alice@Example.COM"},
        {"sip:bob@2001:db8::1", "sip:bob@[2001:db8::1]"},
        {"2001:DB8::5", "[2001:DB8::5]"},
        {"[2001:db8::5]", "[2001:db8::5]"},
        {"@10.0.0.1", "10.0.0.1"},
        {"carol@", "carol@"},
        {"@", "@"},
        {"a'b%_c@host", "a'b%_c@host"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_alias);
        char out[260];
        ASSERT_TRUE(XdmAlias::normalizeAlias(c.m_alias, std::strlen(c.m_alias), out, sizeof(out)));
        EXPECT_STREQ(out, c.m_out);
    }
}

TEST(XdmAliasModelTest, NormalizeAliasRefusesMissingInputAndCutsToTheBuffer)
{
    char out[8] = "kept";
    EXPECT_FALSE(XdmAlias::normalizeAlias(nullptr, 3, out, sizeof(out)));
    EXPECT_FALSE(XdmAlias::normalizeAlias("abc", 0, out, sizeof(out)));
    EXPECT_FALSE(XdmAlias::normalizeAlias("abc", 3, out, 0));
    EXPECT_FALSE(XdmAlias::normalizeAlias("abc", 3, nullptr, 8));
    EXPECT_STREQ(out, "kept");
    // A length that is not the text's: the split fails, both parts empty.
    EXPECT_TRUE(XdmAlias::normalizeAlias("abc", 2, out, sizeof(out)));
    EXPECT_STREQ(out, "");
    char small[6];
    std::memset(small, 'x', sizeof(small));
    EXPECT_TRUE(XdmAlias::normalizeAlias("user@longhost", 13, small, 5));
    EXPECT_STREQ(small, "user");
    EXPECT_EQ(small[5], 'x');
}

TEST(XdmAliasModelTest, TrimAndNormalizeInPlace)
{
    XdmAlias::normalizeAlias("x", 1, nullptr, 0);   // traced refusal, nothing else
    struct cAliasModel : XdmAlias
    {
    } model;
    char alias[260] = "   bob@::1  ";
    model.trimAndNormalizeAlias(alias, std::strlen(alias), sizeof(alias));
    EXPECT_STREQ(alias, "bob@[::1]");
    char tight[8] = " ::1 ";
    model.trimAndNormalizeAlias(tight, std::strlen(tight), sizeof(tight));
    EXPECT_STREQ(tight, "[::1]");
}

TEST(XdmAliasModelTest, NameAndTypeRulesByTable)
{
    const int allow = XDM::XdmModel::XDM_ALLOW_DEFAULT;
    const int strict = XDM::XdmModel::XDM_NO_DEFAULT;
    const std::string user64 = std::string(64, 'u') + "@host";
    const struct
    {
        const char* m_name;
        int m_strictness;
        bool m_valid;
        const char* m_reply;
    } names[] = {
        {"2001", strict, true, ""},
        {"alice@example.com", strict, true, ""},
        {"a\"b'c\\d`e~!", strict, true, ""},
        {"ali ce", strict, false, "ali ce has invalid character  "},
        {"al\x7f", strict, false, "al\x7f has invalid character \x7f"},
        {"caf\xc3\xa9", strict, false, "caf\xc3\xa9 has invalid character \xc3"},
        {"", strict, false, ""},
        {"", allow, true, ""},
        {user64.c_str(), strict, false, ""},
        {"alice@bad_host", strict, false, ""},
        {"@bad_host_without_user", strict, true, ""},
    };
    for (const auto& c : names)
    {
        SCOPED_TRACE(c.m_name);
        AucString name(133);
        name = c.m_name;
        AucString reply(200);
        EXPECT_EQ(XdmAlias::validateName(name, reply, c.m_strictness), c.m_valid);
        EXPECT_STREQ(-reply, c.m_reply);
    }
    const struct
    {
        int32_t m_type;
        int m_strictness;
        bool m_valid;
    } types[] = {
        {40, strict, true}, {40, allow, true},  {-1, allow, true},  {-3, allow, true},
        {-1, strict, false}, {20, allow, false}, {-4, allow, false}, {0, strict, false},
    };
    for (const auto& c : types)
    {
        SCOPED_TRACE(c.m_type);
        EXPECT_EQ(XdmAlias::validateType(c.m_type, c.m_strictness), c.m_valid);
    }
}

TEST(XdmAliasModelTest, IdentifyAppendsTheTypeName)
{
    AucString out(200);
    AucString name(133);
    name = "2001";
    EXPECT_EQ(XdmAlias::identify(out, 7, name, -1), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-out, "2001(7)");
    EXPECT_EQ(XdmAlias::identify(out, 7, name, 40), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-out, "2001(7)[SIP_URL]");
    AucString empty(133);
    EXPECT_EQ(XdmAlias::identify(out, 0, empty, -1), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-out, "NoObject");
}
