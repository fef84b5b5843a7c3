// Covers cutting name-addresses and SIP, TEL and URN URIs into offset spans.
#include "headerFields.h"
#include "uriOffsets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Spans hold no text, only an offset counted from r.text and a length, so the string that was cut
// must outlive the record. The cast matters: a negative length would become a huge size and make
// the string constructor throw.
std::string at(const sUriOffsets& r, const sUriSpan& s)
{
    return std::string(r.text + s.offset, static_cast<std::size_t>(s.length));
}

// Takes a name-address or a bare URI and returns 0 on success, 1 on failure. The record refers to
// the caller's characters, so pass a named string whenever spans are read afterwards; a temporary
// is gone once the call returns.
int parse(const std::string& text, sUriOffsets& out)
{
    return parseNameAddr2Offsets(text.data(), static_cast<int>(text.size()), out);
}
} // namespace

TEST(SipUriOffsets, SipUserPartParameters)
{
    // Position decides the field: npdi and rn stand before the @ and land in userNpdi and userRn,
    // while user=phone follows the host and lands in userParam.
    const std::string text = "\"Bob\" <sip:+4989123;npdi;rn=+4989000@gw.example.com;user=phone>";
    sUriOffsets r;
    ASSERT_EQ(parse(text, r), 0);
    // The display name keeps its quotes.
    EXPECT_EQ(at(r, r.displayName), "\"Bob\"");
    EXPECT_EQ(at(r, r.user), "+4989123");
    EXPECT_EQ(r.userNpdi, 1);
    EXPECT_EQ(at(r, r.userRn), "+4989000");
    EXPECT_EQ(at(r, r.userParam), "phone");
    EXPECT_EQ(at(r, r.host), "gw.example.com");
    // hostFamily is 0 for a host name; the IPv4 and IPv6 hosts further down give 2 and 10.
    EXPECT_EQ(r.hostFamily, 0u);
    EXPECT_EQ(r.scheme, SIP_TOKEN_SIP);
}

// A known user-part parameter written without a value takes none (not the
// value of a later parameter), and the parameters after it are still read.
TEST(SipUriOffsets, UserPartParameterWithoutValue)
{
    const std::string text = "<sip:+4989123;rn;npdi;cic=0123;oli@gw.example.com;user=phone>";
    sUriOffsets r;
    ASSERT_EQ(parse(text, r), 0);
    EXPECT_EQ(at(r, r.user), "+4989123");
    EXPECT_EQ(r.userRn.length, 0);
    EXPECT_EQ(r.userNpdi, 1);
    EXPECT_EQ(at(r, r.userCic), "0123");
    EXPECT_EQ(r.userOli.length, 0);

    cSip sip;
    // A request line carries the URI without angle brackets, so substr drops the first and last
    // character. This runs the same URI through the whole message parser, whose own user-part
    // fields must agree with the offsets above.
    std::string invite = "INVITE " + text.substr(1, text.size() - 2) +
                               " SIP/2.0\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
    ASSERT_EQ(sip.parse(invite.data(), static_cast<int>(invite.size())), 0);
    const sSipUri_spi_t& su = sip.getParserInfo()->requestUri.sipUri;
    EXPECT_EQ(su.userLength, 8);
    EXPECT_EQ(su.userParams.rnLength, 0);
    EXPECT_EQ(su.userParams.npdi, 1);
    // The value is a pointer with a length into longer text, so both are needed to cut out 0123.
    EXPECT_EQ(std::string(su.userParams.cic, static_cast<std::size_t>(su.userParams.cicLength)), "0123");
    EXPECT_EQ(su.userParams.oliLength, 0);
}

TEST(SipUriOffsets, BareUriIpv4AndIpv6)
{
    std::string text = "sip:10.1.2.3:5070;transport=tcp";
    sUriOffsets r;
    ASSERT_EQ(parse(text, r), 0);
    EXPECT_EQ(r.displayName.length, 0);
    EXPECT_EQ(r.uri.offset, 0);
    // A bare URI has nothing around it, so its span starts at 0 and covers the whole text.
    EXPECT_EQ(r.uri.length, static_cast<int16_t>(text.size()));
    EXPECT_EQ(at(r, r.host), "10.1.2.3");
    EXPECT_EQ(r.hostFamily, 2u);
    EXPECT_EQ(r.port, 5070u);
    EXPECT_EQ(at(r, r.transport), "tcp");

    text = "<sip:[2001:db8::1]:5061>";
    ASSERT_EQ(parse(text, r), 0);
    // The brackets stay in the host span; they keep the colons of the address apart from the one
    // before port 5061.
    EXPECT_EQ(at(r, r.host), "[2001:db8::1]");
    EXPECT_EQ(r.hostFamily, 10u);
}

TEST(SipUriOffsets, TelAndUrnAndOtherParams)
{
    std::string text = "<tel:+1-201-555-0123;ext=1234;isub=77;oli=62;foo=bar>";
    sUriOffsets r;
    ASSERT_EQ(parse(text, r), 0);
    // A TEL number loses its leading plus, unlike the SIP user part above, which keeps it.
    EXPECT_EQ(at(r, r.user), "1-201-555-0123");
    // No npdi is written here: for a TEL URI this field is 1 when the number starts with a plus.
    // The number 4989 in a later test gives 0.
    EXPECT_EQ(r.userNpdi, 1);
    EXPECT_EQ(at(r, r.ext), "1234");
    // TEL has no password, and the isub value is stored in that span.
    EXPECT_EQ(at(r, r.password), "77");
    EXPECT_EQ(at(r, r.oli), "62");
    // A parameter without a field of its own is kept whole, name and value, where a named one
    // keeps only its value.
    EXPECT_EQ(at(r, r.otherParams[0]), "foo=bar");
    EXPECT_EQ(r.scheme, SIP_TOKEN_TEL);

    text = "<urn:service:sos.fire>";
    ASSERT_EQ(parse(text, r), 0);
    EXPECT_EQ(r.scheme, SIP_TOKEN_URN);
    EXPECT_EQ(at(r, r.host), "service:sos.fire");

    // Six unknown parameters meet five free entries: a to e take indices 0 to 4 and f=6 gets none.
    // The cic after it must still be read, so a full table may not end the scan.
    text = "<sip:h.example.com;a=1;b;c=3;d=4;e=5;f=6;cic=0123>";
    ASSERT_EQ(parse(text, r), 0);
    EXPECT_EQ(at(r, r.otherParams[0]), "a=1");
    EXPECT_EQ(at(r, r.otherParams[1]), "b");
    EXPECT_EQ(at(r, r.otherParams[4]), "e=5");
    EXPECT_EQ(at(r, r.cic), "0123");
}

TEST(SipUriOffsets, FailuresLeaveAZeroRecord)
{
    sUriOffsets r;
    const sUriOffsets zero{};
    EXPECT_EQ(parse("<http://example.com>", r), 1);
    // Comparing the raw bytes covers the whole record, so no half-filled field can remain after a
    // failure.
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof(r)), 0);
    EXPECT_EQ(parse("<sip:", r), 1);
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof(r)), 0);
    // 40000 characters exceed 32767, the largest int16_t, which is the type the URI length is
    // compared as above. Such a text must be refused, not cut with a wrapped length.
    EXPECT_EQ(parse(std::string(40000, 'a'), r), 1);
}

TEST(SipUriOffsets, ParsedMessageFillsOffsets)
{
    // The angle brackets in Contact make rtag a parameter of the URI; without them SIP reads it as
    // a parameter of the header.
    std::string text = "INVITE sip:bob@biloxi.example.com;user=phone SIP/2.0\r\nCSeq: 1 INVITE\r\n"
                       "Contact: <sip:a@192.0.2.1:5062;rtag=9>\r\nContent-Length: 0\r\n\r\n";
    cSip sip;
    ASSERT_EQ(sip.parse(text.data(), static_cast<int>(text.size())), 0);
    const sUriOffsets& ru = sip.getParserInfo()->requestUri.offsets;
    EXPECT_EQ(at(ru, ru.host), "biloxi.example.com");
    EXPECT_EQ(at(ru, ru.userParam), "phone");
    const sUriOffsets* co = sip.getParserInfo()->contact.items[0]->uri.offsets;
    // The request URI holds its record directly, but a Contact URI holds a pointer to one, so null
    // is ruled out before the reads below.
    ASSERT_NE(co, nullptr);
    EXPECT_EQ(co->port, 5062u);
    EXPECT_EQ(at(*co, co->rtag), "9");
}

// A GRUU is an instance URN (RFC 5627): its gr parameter's value holds
// colons, in a bare URI as in a name-address.
TEST(SipUriOffsets, GruuParameterOfAnInstanceUrn)
{
    for (const char* text : {"sip:3001@127.0.0.1;gr=urn:uuid:f81d4fae-7dec-11d0-a7",
                             "<sip:3001@127.0.0.1:5070;transport=udp;gr=urn:uuid:f81d4fae-7dec-11d0-a7>"})
    {
        SCOPED_TRACE(text);
        // The named copy keeps the characters alive for the at calls; passing the literal straight
        // to parse would cut a temporary string.
        const std::string uri = text;
        sUriOffsets r;
        ASSERT_EQ(parse(uri, r), 0);
        EXPECT_EQ(at(r, r.gr), "urn:uuid:f81d4fae-7dec-11d0-a7");
        EXPECT_EQ(at(r, r.host), "127.0.0.1");
    }
}

// Embedded headers of a URI: the headers span runs from the first header's
// name to the URI's end; a Replaces or User-to-User value starts a span of its
// own that runs to the end as well.
TEST(SipUriOffsets, EmbeddedHeaders)
{
    const std::string text = "<sip:bob@b.example.com?Subject=hi&Replaces=abc%40host%3Bto-tag%3D1&User-to-User=0102>";
    sUriOffsets r;
    ASSERT_EQ(parse(text, r), 0);
    const std::string uri = at(r, r.uri);
    EXPECT_EQ(uri, text.substr(1, text.size() - 2));
    EXPECT_EQ(at(r, r.headers), "Subject=hi&Replaces=abc%40host%3Bto-tag%3D1&User-to-User=0102");
    // The span does not stop at the next ampersand and the percent escapes are not decoded, so a
    // reader must do both.
    EXPECT_EQ(at(r, r.replacesHeader), "abc%40host%3Bto-tag%3D1&User-to-User=0102");
    EXPECT_EQ(at(r, r.userToUserHeader), "0102");
    EXPECT_EQ(at(r, r.user), "bob");
}

// URI parameters the record names by field, a URN without its specific
// string, and user-part parameters past the five free entries.
TEST(SipUriOffsets, NamedParametersAndUserOverflow)
{
    std::string text = "<sip:a.example.com;lr;ttl=16;maddr=239.1.1.1;method=INVITE;npdi;eplid=1;elid=2;evlid=3;"
                       "otg=t7;rtag=r;orbit=o;dai=d;oli=62;cpc=x;rn=9>";
    sUriOffsets r;
    ASSERT_EQ(parse(text, r), 0);
    EXPECT_EQ(r.lr, 1);
    EXPECT_EQ(r.ttl, 16u);
    EXPECT_EQ(at(r, r.maddr), "239.1.1.1");
    EXPECT_EQ(at(r, r.method), "INVITE");
    // After the host, npdi sets this field rather than userNpdi.
    EXPECT_EQ(r.npdi, 1);
    const struct
    {
        // The table refers to the spans inside r, so it has to be built after the parse and used
        // before r is parsed again.
        const sUriSpan& span;
        const char* value;
    } named[] = {{r.eplid, "1"}, {r.elid, "2"}, {r.evlid, "3"}, {r.otg, "t7"}, {r.rtag, "r"},
                 {r.orbit, "o"}, {r.dai, "d"},  {r.oli, "62"}, {r.cpc, "x"},  {r.rn, "9"}};
    for (const auto& n : named)
        EXPECT_EQ(at(r, n.span), n.value);
    EXPECT_EQ(r.otherParams[0].length, 0) << "every parameter has a field of its own";

    text = "<urn:service:>";
    ASSERT_EQ(parse(text, r), 0);
    EXPECT_EQ(r.scheme, SIP_TOKEN_URN);
    // With nothing after it, the trailing colon is left out of the host span.
    EXPECT_EQ(at(r, r.host), "service");

    // The user part has its own five free entries: f=6 finds none left, yet rfrid and isup-oli
    // behind it reach their fields.
    text = "<sip:+4989;a=1;b;c=3;d=4;e=5;f=6;rfrid=77;isup-oli=00@h.example.com;user=phone>";
    ASSERT_EQ(parse(text, r), 0);
    EXPECT_EQ(at(r, r.user), "+4989");
    EXPECT_EQ(at(r, r.userOtherParams[0]), "a=1");
    EXPECT_EQ(at(r, r.userOtherParams[1]), "b");
    EXPECT_EQ(at(r, r.userOtherParams[4]), "e=5");
    EXPECT_EQ(at(r, r.userRfrid), "77");
    EXPECT_EQ(at(r, r.userIsupOli), "00");

    text = "<tel:4989;phone-context=x;a=1;b=2;c=3;d=4;e=5;f=6;isup-oli=00;cpc=ordinary>";
    ASSERT_EQ(parse(text, r), 0);
    EXPECT_EQ(r.userNpdi, 0);
    // For a TEL URI the phone-context value goes into userParam.
    EXPECT_EQ(at(r, r.userParam), "x");
    EXPECT_EQ(at(r, r.otherParams[4]), "e=5");
    EXPECT_EQ(at(r, r.isupOli), "00");
    EXPECT_EQ(at(r, r.cpc), "ordinary");
}

// The parsed-message layer's two entries: the URI object's text is the
// record's text; a text of no known scheme, or one that does not parse,
// leaves a zero record and answers 1; an empty text answers 0.
TEST(SipUriOffsets, PopulateAndParseFromAUriObject)
{
    const sUriOffsets zero{};
    cSip sip;
    // The URI object borrows the string's buffer, so each caller below keeps its text in a named
    // variable.
    auto uriOf = [](const std::string& text) {
        sipp_uri u{};
        u.hdr.text = text.data();
        u.hdr.length = text.size();
        return u;
    };
    const std::string good = "sip:a@10.0.0.1:5062";
    sipp_uri u = uriOf(good);
    sUri_spi_t holder{};
    ASSERT_EQ(sip.populateUriOffsets(&u, holder), 0);
    const auto* rec = static_cast<const sUriOffsets*>(holder.offsets);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->text, good.data());
    EXPECT_EQ(rec->textLength, static_cast<int32_t>(good.size()));
    EXPECT_EQ(rec->port, 5062u);
    EXPECT_EQ(rec->hostFamily, 2u);

    sGenericUri_spi generic{};
    // The scheme is matched without regard to case.
    const std::string tel = "TEL:+1234;ext=5";
    u = uriOf(tel);
    ASSERT_EQ(sip.parseUriOffsets(&u, generic), 0);
    EXPECT_EQ(generic.offsets.scheme, SIP_TOKEN_TEL);
    EXPECT_EQ(at(generic.offsets, generic.offsets.ext), "5");

    for (const char* bad : {"http://example.com", "sip:", "sms:+1234@h"})
    {
        SCOPED_TRACE(bad);
        const std::string text = bad;
        u = uriOf(text);
        EXPECT_EQ(sip.populateUriOffsets(&u, holder), 1);
        // Read the pointer again after each call, since populateUriOffsets sets it. Both holders
        // carried a filled record before the first bad text, so the zero checks also show that
        // nothing old is left.
        rec = static_cast<const sUriOffsets*>(holder.offsets);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(std::memcmp(rec, &zero, sizeof zero), 0);
        EXPECT_EQ(sip.parseUriOffsets(&u, generic), 1);
        EXPECT_EQ(std::memcmp(&generic.offsets, &zero, sizeof zero), 0);
    }
    const std::string empty;
    u = uriOf(empty);
    // The answer 0 does not promise a URI: an empty text also gives 0, with a zero record.
    EXPECT_EQ(sip.populateUriOffsets(&u, holder), 0);
    ASSERT_NE(holder.offsets, nullptr);
    EXPECT_EQ(std::memcmp(holder.offsets, &zero, sizeof zero), 0);
}
