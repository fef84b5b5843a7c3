// Covers the headers embedded in a contact URI: reformatting and unescaping
// of the header part, the identity found there, the name-address parser and
// the header-block parser.
#include "embeddedHeader.h"
#include "headerFields.h"
#include "sipSamples.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
std::unique_ptr<cSip> withContacts(const std::string& contacts)
{
    auto sip = std::make_unique<cSip>();
    std::string text = sipsamples::withBody("INVITE sip:bob@b.example SIP/2.0\r\n"
                                            "Via: SIP/2.0/UDP h.example;branch=z9hG4bK1\r\n"
                                            "From: <sip:a@a.example>;tag=1\r\nTo: <sip:bob@b.example>\r\n"
                                            "Call-ID: c1\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n" +
                                                contacts,
                                            "");
    EXPECT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0) << text;
    return sip;
}

std::string piece(const sEmbeddedPAI_spi& p, int offset, int length)
{
    return std::string(p.text + offset, static_cast<std::size_t>(length));
}
} // namespace

TEST(SipEmbeddedHeaders, ReformatAndUnescape)
{
    const std::pair<const char*, const char*> reformat[] = {
        {"P-Asserted-Identity=abc&Foo=bar", "P-Asserted-Identity:abc\r\nFoo:bar\r\n\r\n"},
        // A value with an ampersand is split into separate lines.
        {"X=a&b=c", "X:a\r\nb:c\r\n\r\n"},
        // A name ended by another delimiter keeps its "=" in the value.
        {"A<b=c", "A<b=c\r\n\r\n"},
        {"", ""},
    };
    for (const auto& [in, out] : reformat)
    {
        std::string t = in;
        EXPECT_EQ(reFormatEmbeddedHeader(t), 0);
        EXPECT_EQ(t, out) << in;
    }
    const std::pair<const char*, std::string> unescape[] = {
        {"%3Csip:x%40h%3E", "<sip:x@h>"},
        {"%C3%A4", "%C3%A4"},         // 0x80 and above stay as written
        {"%zz%4", "%zz%4"},           // not hexadecimal, or too short
        {"a%41", "aA"},
        {"%", "%"},
        {"ab%00cd", "ab"},            // an escaped zero byte ends the text
    };
    for (const auto& [in, out] : unescape)
    {
        std::string t = in;
        EXPECT_EQ(unEscapeHeader(t), 0);
        EXPECT_EQ(t, out) << in;
    }
}

TEST(SipEmbeddedHeaders, IdentityOfAContactFound)
{
    auto s = withContacts("Contact: <sip:gw@192.0.2.7?P-Asserted-Identity=%22Alice%22%20%3Csip:%2B4930123%40example.com%3E>\r\n"
                          "Contact: <sip:other@192.0.2.8>\r\n");
    cEmbedded e = s->getContactEmbedded(0);
    EXPECT_EQ(e.Parse(), 0);
    EXPECT_EQ(e.get()->found, 1);
    const sEmbeddedPAI_spi& pai = e.get()->pai;
    ASSERT_EQ(pai.found, 1);
    EXPECT_EQ(std::string(pai.text), "\"Alice\" <sip:+4930123@example.com>");
    EXPECT_EQ(pai.userLength, 8);
    EXPECT_EQ(piece(pai, pai.userOffset, pai.userLength), "+4930123");
    EXPECT_EQ(piece(pai, pai.displayNameOffset, pai.displayNameLength), "\"Alice\"");
    // Worked out once: the same block answers again.
    EXPECT_EQ(s->getContactEmbedded(0).Parse(), 0);
    EXPECT_EQ(s->getContactEmbedPAI(0).Parse(), 0);

    // A contact without embedded headers: nothing found, no identity.
    cEmbedded second = s->getContactEmbedded(1);
    EXPECT_EQ(second.Parse(), 0);
    EXPECT_EQ(second.get()->found, 0);
    EXPECT_EQ(s->getContactEmbedPAI(1).Parse(), 1);
}

TEST(SipEmbeddedHeaders, IndexWithoutContactGivesTheExtraBlock)
{
    auto s = withContacts("Contact: <sip:gw@192.0.2.7>\r\n");
    for (const int index : {-1, 1, 5, 99})
    {
        cEmbedded e = s->getContactEmbedded(index);
        ASSERT_NE(e.get(), nullptr);
        EXPECT_EQ(e.get(), s->getParserInfo()->contact.noEmbedded);
        EXPECT_EQ(e.Parse(), 0);
        EXPECT_EQ(e.get()->parsed, 1);
        EXPECT_EQ(e.get()->found, 0);
    }
    cSip empty;
    EXPECT_EQ(empty.getContactEmbedded(0).Parse(), 1);
    EXPECT_EQ(empty.getContactEmbedPAI(0).Parse(), 1);
}

TEST(SipEmbeddedHeaders, TelIdentityAndOverlongValue)
{
    auto s = withContacts("Contact: <sip:gw@h.example?P-Asserted-Identity=%3Ctel:%2B15551234%3Bphone-context%3D%2B1%3E>\r\n");
    cEmbedded e = s->getContactEmbedded(0);
    EXPECT_EQ(e.Parse(), 0);
    const sEmbeddedPAI_spi& pai = e.get()->pai;
    ASSERT_EQ(pai.found, 1);
    EXPECT_EQ(piece(pai, pai.userOffset, pai.userLength), "+15551234");

    cEmbeddedPAI p(new sEmbeddedPAI_spi);
    const std::string longValue = "<sip:" + std::string(800, 'a') + "@h>";
    p.init(longValue.data(), static_cast<int>(longValue.size()));
    EXPECT_EQ(p.get()->text, nullptr);
    EXPECT_EQ(p.Parse(), 1);
    p.init();
    delete p.get();
}

TEST(SipUriParser, NameAddressesCutIntoFields)
{
    struct sCase
    {
        const char* text;
        int status;
        const char* display;
        const char* user;
        const char* host;
        unsigned port;
    };
    const sCase cases[] = {
        {"\"Bob\" <sip:bob;npdi@biloxi.example.com:5070>", 0, "\"Bob\"", "bob", "biloxi.example.com", 5070},
        {"<sips:[2001:db8::1]:5061>", 0, "", "", "[2001:db8::1]", 5061},
        {"sip:192.0.2.1", 0, "", "", "192.0.2.1", 0},
        {"<tel:+4930123>", 0, "", "+4930123", "", 0},
        {"<http://example.com>", 2, "", "", "", 0},
        {"not an address <", 2, "", "", "", 0},
        {"", 2, "", "", "", 0},
    };
    for (const auto& c : cases)
    {
        cUriParser p(c.text);
        EXPECT_EQ(p.Parse(), c.status) << c.text;
        EXPECT_EQ(std::string(p.displayName, static_cast<std::size_t>(p.displayNameLength)), c.display) << c.text;
        EXPECT_EQ(std::string(p.user, static_cast<std::size_t>(p.userLength)), c.user) << c.text;
        EXPECT_EQ(std::string(p.host, p.hostLength), c.host) << c.text;
        EXPECT_EQ(p.port, c.port) << c.text;
        if (c.status == 0 && p.userLength > 0)
        {
            EXPECT_EQ(std::string(p.base + p.userOffset, static_cast<std::size_t>(p.userLength)), c.user);
        }
        if (c.status == 0 && p.hostLength > 0)
        {
            EXPECT_EQ(std::string(p.base + p.hostOffset, p.hostLength), c.host);
        }
    }
    cUriParser p("<sip:a@b>");
    p.init("<tel:5551234;phone-context=+1>");
    EXPECT_EQ(p.Parse(), 0);
    EXPECT_EQ(std::string(p.phoneContext, static_cast<std::size_t>(p.phoneContextLength)), "+1");
}

TEST(SipParseHeader, FindsTheIdentityOfAHeaderBlock)
{
    cParseHeader ok("Foo: 1\r\nP-Asserted-Identity: <sip:x@h>\r\n\r\n");
    EXPECT_EQ(ok.Parse(), 0);
    EXPECT_EQ(ok.getPAIdLen(), 9);
    EXPECT_EQ(std::string(ok.headerText.value, ok.headerText.length), "<sip:x@h>");

    cParseHeader none("Foo: 1\r\n\r\n");
    EXPECT_EQ(none.getPAIdLen(), 0);
    EXPECT_EQ(none.headerText.found, 0);

    cParseHeader bad("no colon here\r\n\r\n");
    EXPECT_EQ(bad.Parse(), 2);
    EXPECT_EQ(bad.getPAIdLen(), 0);

    cParseHeader empty("");
    EXPECT_EQ(empty.status, 1u);
    empty.init("P-Asserted-Identity: <tel:1>\r\n\r\n");
    EXPECT_EQ(empty.Parse(), 0);
    EXPECT_EQ(empty.getPAIdLen(), 7);
}
