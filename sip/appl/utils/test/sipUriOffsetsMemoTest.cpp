// The memo of parsed name-address texts answers exactly what the parser
// makes of each text, its spans pointing into the caller's own copy, however
// the texts of a thread follow one another.
#include "sipUriOffsetsMemo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const kTexts[] = {
    "sip:2001@127.0.0.1:5061",
    "sip:2002@127.0.0.1:5061",
    "\"Alice\" <sip:2001@example.com;transport=tcp>;tag=1",
    "<sips:bob@10.0.0.2:5071;lr;maddr=10.0.0.9>",
    "sip:127.0.0.1:5060;lr",
    "<tel:+4930123456;phone-context=example.com>",
    "sip:+4930123456@gw.example.com;user=phone",
    "<sip:2003@[::1]:5062;transport=udp>",
    "sip:alice@a.example.com",
    "sip:carol@c.example.com:5080",
};

// Both records equal, their text pointers aside.
void expectSame(const sUriOffsets& a, const sUriOffsets& b, const std::string& what)
{
    sUriOffsets x = a;
    sUriOffsets y = b;
    x.text = nullptr;
    y.text = nullptr;
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << what;
}

// The memo's answer for text, parsed from a copy of its own (as a caller's
// buffer), against the parser's.
void check(const std::string& text)
{
    const std::string copy = text;
    sUriOffsets direct{};
    sUriOffsets memo{};
    const int want = parseNameAddr2Offsets(text.c_str(), static_cast<int>(text.size()), direct);
    const int got = sipNameAddrOffsets(copy.c_str(), static_cast<int>(copy.size()), memo);
    ASSERT_EQ(got, want) << text;
    expectSame(memo, direct, text);
    if (got == 0)
    {
        EXPECT_EQ(memo.text, copy.c_str()) << text;
        EXPECT_EQ(memo.textLength, static_cast<int>(copy.size())) << text;
        EXPECT_EQ(uriSpanText(memo, memo.host), uriSpanText(direct, direct.host)) << text;
    }
    else
    {
        EXPECT_EQ(memo.text, nullptr) << text;
    }
}
}  // namespace

TEST(SipUriOffsetsMemo, AnswersAsTheParserWhenAskedAgain)
{
    for (int round = 0; round < 3; ++round)
        for (const char* t : kTexts)
            check(t);
}

TEST(SipUriOffsetsMemo, MoreTextsThanEntriesAndInterleaved)
{
    // More distinct texts than the memo keeps, each asked again at once and
    // after the others pushed it out.
    std::vector<std::string> texts;
    for (int i = 0; i < 3 * kSipUriMemoEntries; ++i)
        texts.push_back("sip:" + std::to_string(3000 + i) + "@host" + std::to_string(i % 5) + ".example.com");
    for (const std::string& t : texts)
    {
        check(t);
        check(t);
    }
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        check(*it);
}

TEST(SipUriOffsetsMemo, SameLengthDifferentTextsAreNotConfused)
{
    // One character apart, the same length: the user part differs.
    check("sip:2001@127.0.0.1");
    check("sip:2002@127.0.0.1");
    sUriOffsets o{};
    const std::string b = "sip:2002@127.0.0.1";
    ASSERT_EQ(sipNameAddrOffsets(b.c_str(), static_cast<int>(b.size()), o), 0);
    EXPECT_EQ(uriSpanText(o, o.user), "2002");
}

TEST(SipUriOffsetsMemo, FailuresLongAndPrefixTexts)
{
    // Texts that do not parse are refused every time (never kept).
    for (int round = 0; round < 2; ++round)
    {
        check("not a uri");
        check("<sip:");
        check("mailto:x@y");
    }
    // A prefix of a text asked before is a text of its own.
    check("sip:2001@127.0.0.1:5061");
    check(std::string("sip:2001@127.0.0.1:5061").substr(0, 18));
    // Beyond the memo's text room the parser answers every time.
    const std::string longText = "sip:" + std::string(kSipUriMemoTextMax, 'u') + "@example.com";
    check(longText);
    check(longText);
    // Nothing to parse.
    sUriOffsets o{};
    o.port = 7;
    EXPECT_EQ(sipNameAddrOffsets(nullptr, 0, o), 1);
    EXPECT_EQ(o.port, 0u);
    EXPECT_EQ(sipNameAddrOffsets("sip:a@b", 0, o), 1);
}

TEST(SipUriOffsetsMemo, EachThreadKeepsItsOwn)
{
    // Threads that parse different texts of the same lengths side by side.
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([n] {
            for (int i = 0; i < 200; ++i)
            {
                const std::string t = "sip:" + std::to_string(4000 + n) + "@" + std::to_string(i % 11) + ".example.com";
                sUriOffsets o{};
                ASSERT_EQ(sipNameAddrOffsets(t.c_str(), static_cast<int>(t.size()), o), 0);
                ASSERT_EQ(uriSpanText(o, o.user), std::to_string(4000 + n));
                ASSERT_EQ(uriSpanText(o, o.host), std::to_string(i % 11) + ".example.com");
            }
        });
    for (std::thread& t : threads)
        t.join();
}
