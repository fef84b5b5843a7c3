// Covers token recognition, character classes and the value conversions.
#include "sipToken.h"
#include "sipValue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <strings.h>
#include <string>

namespace
{
uint64_t tok(int set, const char* text)
{
    return sip_token_lookup(set, text, std::strlen(text));
}
} // namespace

TEST(SipToken, RecognitionTable)
{
    struct Case
    {
        int set;
        const char* text;
        uint64_t token;
    };
    const Case cases[] = {
        {SIP_SET_HEADERS, "contact", 60},  {SIP_SET_HEADERS, "CONTACT", 60},
        {SIP_SET_HEADERS, "m", 60},        {SIP_SET_HEADERS, "mx", 0},
        {SIP_SET_HEADERS, "Content-Lengthx", 0}, {SIP_SET_HEADERS, "c", 67},
        {SIP_SET_HEADERS, "e", 62},        {SIP_SET_METHODS, "INVITE", 162},
        {SIP_SET_METHODS, "invite", 0},    {SIP_SET_MONTH, "Jan", 177},
        {SIP_SET_MONTH, "JAN", 0},         {SIP_SET_HEADERS, "Accept", 48},
        {SIP_SET_HEADERS, "Accept-Encoding", 49}, {SIP_SET_HEADERS, "Expires", 4},
        {SIP_SET_URI_SCHEMES, "sips", 237}, {SIP_SET_URI_SCHEMES, "sip", 205},
        {SIP_SET_OPTIONS, "Resource-Priority", 106}, {SIP_SET_NULL, "sip", 0},
        {SIP_SET_ADDR_PARMS, "+u.brandel.de%2fice-no-updated-offer", 11},
        // Case-sensitive words of every length class, and near misses in
        // their first and last characters.
        {SIP_SET_METHODS, "ACK", SIP_TOKEN_ACK}, {SIP_SET_METHODS, "ACk", 0},
        {SIP_SET_METHODS, "aCK", 0}, {SIP_SET_METHODS, "SUBSCRIBE", SIP_TOKEN_SUBSCRIBE},
        {SIP_SET_METHODS, "SUBSCRIBe", 0}, {SIP_SET_METHODS, "sUBSCRIBE", 0},
        {SIP_SET_METHODS, "INVITf", 0}, {SIP_SET_METHODS, "JNVITE", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tok(c.set, c.text), c.token) << c.text;
}

// Every header name is recognised in any case when scanned from a header
// line, as the first member of the header set with that word; a word one
// character longer or shorter is not.
TEST(SipToken, EveryHeaderNameScanned)
{
    auto firstWithWord = [](const std::string& word) -> uint64_t {
        const uint64_t members[] = {4};
        for (uint64_t t : members)
            if (strcasecmp(sip_token_encoding(0, t, nullptr), word.c_str()) == 0)
                return t;
        for (uint64_t t = 48; t <= 140; ++t)
            if (strcasecmp(sip_token_encoding(0, t, nullptr), word.c_str()) == 0)
                return t;
        // A single character may be a compact form.
        uint64_t compact = 0;
        for (uint64_t t = 4; t <= 140; t = (t == 4 ? 48 : t + 1))
            if (word.size() == 1 && sip_token_short_encoding_len(0, t, nullptr) == 1 &&
                strcasecmp(sip_token_short_encoding(0, t, nullptr), word.c_str()) == 0)
                compact = t;
        return compact;
    };
    for (uint64_t t = 4; t <= 140; t = (t == 4 ? 48 : t + 1))
    {
        const std::string word = sip_token_encoding(0, t, nullptr);
        std::string upper = word;
        std::string lower = word;
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& w : {word, upper, lower})
        {
            const std::string line = w + ": x";
            std::size_t run = 0;
            EXPECT_EQ(sip_token_scan(SIP_SET_HEADERS, line.data(), line.size(), &run), firstWithWord(word)) << w;
            EXPECT_EQ(run, w.size()) << w;
            EXPECT_EQ(tok(SIP_SET_HEADERS, w.c_str()), firstWithWord(word)) << w;
        }
        if (word.size() > 1)
        {
            const std::string longer = word + "x";
            EXPECT_EQ(tok(SIP_SET_HEADERS, longer.c_str()), firstWithWord(longer)) << longer;
            const std::string shorter = word.substr(0, word.size() - 1);
            EXPECT_EQ(tok(SIP_SET_HEADERS, shorter.c_str()), firstWithWord(shorter)) << shorter;
        }
    }
}

// A class run stops at the first character outside the class, wherever it
// lies (inside or past the first sixteen characters, near the end of the
// text) and whatever it is (any byte, 0x80 and above included).
TEST(SipToken, ClassRunStopsAtTheFirstNonMember)
{
    constexpr std::size_t kLength = 40;
    for (int cls = 0; cls < SIP_CHAR_CLASS_COUNT; ++cls)
    {
        int member = 0;
        while (member < 128 && !sip_char_in_class(cls, static_cast<unsigned char>(member)))
            ++member;
        ASSERT_LT(member, 128) << cls;
        for (std::size_t pos = 0; pos < kLength; ++pos)
        {
            for (int b = 0; b < 256; ++b)
            {
                std::string text(kLength, static_cast<char>(member));
                text[pos] = static_cast<char>(b);
                const bool in = sip_char_in_class(cls, static_cast<unsigned char>(b));
                for (const std::size_t len : {kLength, std::size_t{33}, std::size_t{32}, std::size_t{31}, std::size_t{17},
                                              std::size_t{16}, std::size_t{15}})
                {
                    const std::size_t expected = (in || pos >= len) ? len : pos;
                    ASSERT_EQ(sip_class_run(cls, text.data(), len), expected)
                        << "class " << cls << " byte " << b << " at " << pos << " of " << len;
                }
            }
        }
    }
}

TEST(SipToken, Spellings)
{
    EXPECT_STREQ(sip_token_short_encoding(0, 60, nullptr), "m");
    EXPECT_STREQ(sip_token_short_encoding(0, 68, nullptr), "CSeq");
    EXPECT_EQ(sip_token_short_encoding_len(0, 60, nullptr), 1u);
    EXPECT_STREQ(sip_token_uc_encoding(0, 58, nullptr), "CALL-ID");
    EXPECT_STREQ(sip_token_encoding(0, 11, nullptr), "+u.brandel.de%2fice-no-updated-offer");
    EXPECT_EQ(sip_token_encoding_len(0, 11, nullptr), 36u);
    EXPECT_TRUE(sip_token_is_list(124));
    EXPECT_FALSE(sip_token_is_list(116));
    EXPECT_STREQ(sip_token_encoding(0, 5000, nullptr), "");
}

TEST(SipValue, Conversions)
{
    const char* t = "12x";
    const char* p = t;
    uint64_t v = 0;
    EXPECT_EQ(sipp_ascii_to_int32(&p, 3, &v, nullptr), 0);
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(p, t + 2);
    p = "abc";
    EXPECT_EQ(sipp_ascii_to_int32(&p, 3, &v, nullptr), 7);
    p = "18446744073709551616";
    EXPECT_EQ(sipp_ascii_to_int32(&p, 20, &v, nullptr), 7);
    uint16_t s = 1;
    p = "70000";
    EXPECT_EQ(sipp_ascii_to_int16(&p, 5, &s, nullptr), 7);
    p = "abc";
    EXPECT_EQ(sipp_ascii_to_int16(&p, 3, &s, nullptr), 0);
    EXPECT_EQ(s, 0);
    char out[32];
    EXPECT_EQ(sipp_int8_to_2char_ascii(7, out, nullptr), 2u);
    EXPECT_EQ(std::string(out, 2), "07");
    EXPECT_EQ(std::string(out, sipp_int32_to_hexascii(255, out, nullptr)), "ff");
    EXPECT_EQ(std::string(out, sipp_int32_to_ascii(0, out, nullptr)), "0");
}

TEST(SipValue, EscapeAndUnescape)
{
    sipp_parm v{};
    ASSERT_EQ(sipp_uri_copy_value_in(&v, " \t", 2, nullptr), 0);
    EXPECT_EQ(std::string(v.text, v.length), "%20%09");
    sipp_parm_clear(&v, nullptr);
    char out[16];
    struct Case
    {
        const char* in;
        const char* out;
    };
    // A bad or cut escape stays as it is and nothing past the text is read.
    const Case cases[] = {{"%41", "A"}, {"%C3", "%C3"}, {"a%4", "a%4"}, {"%", "%"},
                          {"%zz", "%zz"}, {"x%2", "x%2"}};
    for (const auto& c : cases)
    {
        const std::string in(c.in);
        char* exact = new char[in.size()];
        std::memcpy(exact, in.data(), in.size());
        const uint64_t n = sipp_string_ascii_to_text(out, exact, in.size(), nullptr);
        EXPECT_EQ(std::string(out, n), c.out) << c.in;
        delete[] exact;
    }
}

TEST(SipValue, CopyNeverSharesText)
{
    sipp_parm src{};
    ASSERT_EQ(sipp_parm_copy_text_in(&src, "alice", 5, nullptr), 5u);
    sipp_parm dst{};
    ASSERT_EQ(sipp_parm_copy(&dst, &src, nullptr), 0);
    EXPECT_NE(dst.text, src.text);
    EXPECT_NE(dst.capacity, 0u);
    EXPECT_EQ(sipp_parm_compare(&dst, &src, nullptr), 0);
    sipp_parm_clear(&src, nullptr);
    EXPECT_EQ(std::string(dst.text, dst.length), "alice");
    sipp_parm_clear(&dst, nullptr);

    sipp_parm a{};
    sipp_parm b{};
    sipp_parm_set_token(&a, 162, nullptr);
    sipp_parm_copy_text_in(&b, "invite", 6, nullptr);
    EXPECT_EQ(sipp_parm_compare(&a, &b, nullptr), 0);
    sipp_parm_clear(&b, nullptr);
}

// The URI scheme reader answers "sip:" and "sips:" without the scan: the
// scheme set must give them the same run and token.
TEST(SipToken, SipSchemesAsTheSchemeSetScansThem)
{
    const struct
    {
        const char* text;
        std::size_t run;
        uint64_t token;
    } rows[] = {
        {"sip:alice@a.example.com", 3, SIP_TOKEN_SIP},
        {"sips:alice@a.example.com", 4, SIP_TOKEN_SIPS},
    };
    for (const auto& row : rows)
    {
        std::size_t n = 0;
        EXPECT_EQ(sip_token_scan(SIP_SET_URI_SCHEMES, row.text, std::strlen(row.text), &n), row.token) << row.text;
        EXPECT_EQ(n, row.run) << row.text;
    }
}
