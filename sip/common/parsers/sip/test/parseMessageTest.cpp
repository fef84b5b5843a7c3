// Covers parsing whole SIP messages into cSip: a table of real requests and
// responses with their decoded mandatory fields, the framing rules (folding,
// compact names, comma lists, IPv6, multipart bodies, unknown headers), the
// malformed messages the parser must refuse, and the on-demand rule.
#include "headerFields.h"
#include "sipSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace sipsamples;

namespace
{
// Parses text on a fresh cSip and hands the object back whatever the result, with the parse's
// return value in *rc. Tests of refused messages depend on that: they read the error record from
// the object although rc is not 0.
std::unique_ptr<cSip> parsed(const std::string& text, int* rc)
{
    auto sip = std::make_unique<cSip>();
    // Works on a copy so that the buffer given to parse can be overwritten afterwards while the
    // caller's text stays intact. Any field still pointing into the caller's buffer would then
    // read as X and fail the comparison.
    std::string copy = text;
    *rc = sip->parse(copy.data(), static_cast<int>(copy.size()));
    // The parser keeps its own copy of the text.
    copy.assign(copy.size(), 'X');
    return sip;
}

// The host text is a pointer with a length, so the string is built from both and no terminating
// zero is expected. There is no bounds or null check: callers first assert the number of Via
// values, since index i must name an entry that was parsed.
std::string viaHost(cSipParserInfo* pi, int i)
{
    const sipp_host& h = pi->via.items[i]->viaObject->host;
    return std::string(h.text.text, h.text.length);
}

// Same form and same precondition as viaHost, for the branch parameter: "branch=z9hG4bK-1" gives
// "z9hG4bK-1", without the name.
std::string viaBranch(cSipParserInfo* pi, int i)
{
    const sipp_parm& b = pi->via.items[i]->viaObject->branch;
    return std::string(b.text, b.length);
}

// One message with the values expected after parsing it. A row is a request when status is 0; the
// test uses that to choose between the checks of a request and those of a response.
struct sCase
{
    const char* name;
    std::string text;
    int rc;
    uint64_t method;     // request method token, 0 for a response
    int status;          // status code of a response
    const char* callId;
    int cseq;
    const char* cseqMethod;
    int vias;
    // Written as the parser keeps it: an IPv6 host has its brackets, as in "[2001:db8::1]".
    const char* topViaHost;
    int topViaPort;
    // Number of addresses kept, which for a comma list is more than the number of Contact lines.
    int contacts;
    const char* fromUser;
    // Empty when the To header has no tag, as in a first request.
    const char* toTag;
    // Number of body parts, not of bytes: 0 without a body, 1 for a simple one, and the number of
    // parts for a multipart body.
    int bodies;
};

// Builds a start line and a fixed set of mandatory headers, followed by extra. The start line and
// each line of extra must bring their own CRLF. Neither the blank line nor a Content-Length is
// added: the result goes through withBody, or extra carries both itself. Via values in extra come
// after the fixed one, so they are never the top Via.
std::string hdrs(const char* startLine, const char* extra)
{
    return std::string(startLine) +
           "Via: SIP/2.0/UDP host.example.com:5070;branch=z9hG4bK-1\r\n"
           "From: <sip:carol@chicago.example.com>;tag=f1\r\n"
           "To: <sip:dave@denver.example.com>\r\n"
           "Call-ID: call-1@host\r\n"
           "CSeq: 7 " +
           std::string(startLine).substr(0, std::string(startLine).find(' ')) +
           "\r\n"
           "Max-Forwards: 69\r\n" +
           extra;
}
} // namespace

// Runs each row through parsed() and compares the mandatory fields, which are there right after
// the parse without any query by the test. A new row needs a value for every column, since the
// checks are the same for all rows.
TEST(SipParseMessage, RealMessageTable)
{
    // Two parts and a closing delimiter, the one with "--" at its end. The row that uses it
    // expects two bodies, so neither the closing delimiter nor the multipart body as a whole
    // counts as one.
    const std::string multipartBody =
        "--unique-boundary-1\r\n"
        "Content-Type: application/sdp\r\n"
        "\r\n" +
        kSdp +
        "\r\n--unique-boundary-1\r\n"
        "Content-Type: application/pidf+xml\r\n"
        "Content-ID: <target123@atlanta.example.com>\r\n"
        "\r\n"
        "<presence/>\r\n"
        "--unique-boundary-1--\r\n";
    const sCase cases[] = {
        {"INVITE with SDP", invite(), 0, SIP_TOKEN_INVITE, 0, "a84b4c76e66710@pc33.atlanta.example.com",
         314159, "INVITE", 1, "pc33.atlanta.example.com", 5060, 1, "alice", "", 1},
        {"REGISTER", registerMsg(), 0, SIP_TOKEN_REGISTER, 0, "843817637684230@998sdasdh09", 1826,
         "REGISTER", 1, "bobspc.biloxi.example.com", 5060, 1, "bob", "", 0},
        {"200 OK with three Via", ok200(), 0, 0, 200, "a84b4c76e66710@pc33.atlanta.example.com", 314159,
         "INVITE", 3, "server10.biloxi.example.com", 0, 1, "alice", "a6c85cf", 1},
        {"BYE", bye(), 0, SIP_TOKEN_BYE, 0, "a84b4c76e66710@pc33.atlanta.example.com", 231, "BYE", 1,
         "192.0.2.4", 0, 0, "bob", "1928301774", 0},
        {"CANCEL", withBody(hdrs("CANCEL sip:dave@denver.example.com SIP/2.0\r\n", ""), ""), 0,
         SIP_TOKEN_CANCEL, 0, "call-1@host", 7, "CANCEL", 1, "host.example.com", 5070, 0, "carol", "", 0},
        {"ACK", withBody(hdrs("ACK sip:dave@denver.example.com SIP/2.0\r\n", ""), ""), 0, SIP_TOKEN_ACK,
         0, "call-1@host", 7, "ACK", 1, "host.example.com", 5070, 0, "carol", "", 0},
        {"OPTIONS", withBody(hdrs("OPTIONS sip:dave@denver.example.com SIP/2.0\r\n",
                                  "Accept: application/sdp, text/plain\r\n"), ""),
         0, SIP_TOKEN_OPTIONS, 0, "call-1@host", 7, "OPTIONS", 1, "host.example.com", 5070, 0, "carol", "", 0},
        {"SUBSCRIBE", withBody(hdrs("SUBSCRIBE sip:dave@denver.example.com SIP/2.0\r\n",
                                    "Event: dialog;id=77\r\nExpires: 3600\r\n"
                                    "Contact: <sip:carol@[2001:db8::10]:5080>\r\n"), ""),
         0, SIP_TOKEN_SUBSCRIBE, 0, "call-1@host", 7, "SUBSCRIBE", 1, "host.example.com", 5070, 1, "carol", "", 0},
        {"NOTIFY with body", withBody(hdrs("NOTIFY sip:dave@denver.example.com SIP/2.0\r\n",
                                           "Event: message-summary\r\nSubscription-State: active;expires=3599\r\n"
                                           "Content-Type: application/simple-message-summary\r\n"),
                                      "Messages-Waiting: yes\r\n"),
         0, SIP_TOKEN_NOTIFY, 0, "call-1@host", 7, "NOTIFY", 1, "host.example.com", 5070, 0, "carol", "", 1},
        {"REFER compact", withBody(hdrs("REFER sip:dave@denver.example.com SIP/2.0\r\n",
                                        "r: <sip:ed@example.com?Replaces=abc%40h%3Bto-tag%3D1>\r\nb: <sip:carol@chicago.example.com>\r\n"), ""),
         0, SIP_TOKEN_REFER, 0, "call-1@host", 7, "REFER", 1, "host.example.com", 5070, 0, "carol", "", 0},
        {"INFO", withBody(hdrs("INFO sip:dave@denver.example.com SIP/2.0\r\n",
                               "Content-Type: application/dtmf-relay\r\n"), "Signal=5\r\nDuration=160\r\n"),
         0, SIP_TOKEN_INFO, 0, "call-1@host", 7, "INFO", 1, "host.example.com", 5070, 0, "carol", "", 1},
        {"UPDATE", withBody(hdrs("UPDATE sip:dave@denver.example.com SIP/2.0\r\n",
                                 "Session-Expires: 1800;refresher=uac\r\nMin-SE: 90\r\n"), ""),
         0, SIP_TOKEN_UPDATE, 0, "call-1@host", 7, "UPDATE", 1, "host.example.com", 5070, 0, "carol", "", 0},
        {"180 compact names",
         withBody("SIP/2.0 180 Ringing\r\n"
                  "v: SIP/2.0/UDP [2001:db8::1]:5061;branch=z9hG4bKv6\r\n"
                  "f: <sip:carol@chicago.example.com>;tag=f1\r\n"
                  "t: <sip:dave@denver.example.com>;tag=t9\r\n"
                  "i: call-2@host\r\n"
                  "CSeq: 1 INVITE\r\n"
                  "m: <sip:dave@[2001:db8::2]:5062>\r\n",
                  "", "l"),
         0, 0, 180, "call-2@host", 1, "INVITE", 1, "[2001:db8::1]", 5061, 1, "carol", "t9", 0},
        {"MESSAGE multipart",
         withBody(hdrs("MESSAGE sip:dave@denver.example.com SIP/2.0\r\n",
                       "Content-Type: multipart/mixed;boundary=\"unique-boundary-1\"\r\n"),
                  multipartBody),
         0, SIP_TOKEN_MESSAGE, 0, "call-1@host", 7, "MESSAGE", 1, "host.example.com", 5070, 0, "carol", "", 2},
        {"unknown method", withBody(hdrs("FOO sip:dave@denver.example.com SIP/2.0\r\n", "X-Custom: 1\r\n"), ""),
         0, 0, 0, "call-1@host", 7, "FOO", 1, "host.example.com", 5070, 0, "carol", "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        auto sip = parsed(c.text, &rc);
        // An ASSERT leaves the test function, so the rows after a failing one are not run. It is
        // used where the following lines would read through a missing object; the plain
        // comparisons are EXPECTs, which go on.
        ASSERT_EQ(rc, c.rc);
        cSipParserInfo* pi = sip->getParserInfo();
        ASSERT_NE(pi, nullptr);
        EXPECT_EQ(sip->isResponse(), c.status != 0);
        EXPECT_EQ(sip->getStatusCode(), c.status);
        // The method token is compared for requests alone. For the row with method FOO it is 0 and
        // the message still parses: the name survives as text in the CSeq record.
        if (c.status == 0)
        {
            EXPECT_EQ(sip->getMethodToken(), c.method);
        }
        EXPECT_EQ(sip->getCallId(), c.callId);
        EXPECT_EQ(pi->cseq.number, c.cseq);
        EXPECT_EQ(pi->cseq.method, c.cseqMethod);
        // Must hold before the next two lines, which read entry 0 of the Via list without a check.
        ASSERT_EQ(pi->via.numHeaders, c.vias);
        EXPECT_EQ(viaHost(pi, 0), c.topViaHost);
        EXPECT_EQ(pi->via.items[0]->viaObject->host.port, c.topViaPort);
        EXPECT_EQ(pi->contact.count, c.contacts);
        // The user is a stretch of text with a length, so the string is built from both.
        EXPECT_EQ(std::string(pi->from.uri.sipUri.userText, pi->from.uri.sipUri.userLength), c.fromUser);
        EXPECT_EQ(sip->getToTag(), c.toTag);
        EXPECT_EQ(sip->getNumBodies(), c.bodies);
        EXPECT_EQ(pi->errCode, 0);
    }
}

// Follows one INVITE into the decoded records and then through the query methods, so that a
// disagreement between a record and the method that reads it shows up here.
TEST(SipParseMessage, InviteFieldsDecoded)
{
    int rc = -1;
    auto sip = parsed(invite(), &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    EXPECT_EQ(pi->maxForwards.value, 70);
    // Compared with the size of the body constant and not with a literal, so the test still holds
    // when the sample SDP changes.
    EXPECT_EQ(pi->contentLength.value, static_cast<int>(kSdp.size()));
    EXPECT_EQ(viaBranch(pi, 0), "z9hG4bK776asdhds");
    EXPECT_EQ(pi->via.items[0]->viaObject->rportState, 2);
    EXPECT_EQ(pi->via.items[0]->sentProtocol, "SIP/2.0");
    ASSERT_EQ(pi->contentType.count, 1);
    EXPECT_EQ(pi->contentType.items[0]->rawHeader, "Content-Type: application/sdp");
    EXPECT_EQ(pi->from.addr.tag.length, 10u);
    // The display name keeps its quotes, as it does in the Contact record; code that shows it to a
    // user has to take them off.
    EXPECT_EQ(std::string(pi->from.addr.displayName.text, pi->from.addr.displayName.length), "\"Alice A.\"");
    EXPECT_EQ(std::string(pi->requestUri.sipUri.hostText, pi->requestUri.sipUri.hostLength),
              "biloxi.example.com");
    EXPECT_EQ(sip->getTopContactHost(), "pc33.atlanta.example.com");
    EXPECT_EQ(sip->getTopContactTransport(), "udp");
    EXPECT_EQ(sip->getTopContactUser(), "alice");
    ASSERT_NE(pi->contentType.items[0], nullptr);
    EXPECT_EQ(pi->contentType.items[0]->subtype, "sdp");
    EXPECT_EQ(sip->getBody(0)->text, kSdp);
    EXPECT_TRUE(sip->allowExists());
    EXPECT_TRUE(sip->isAllowed(SIP_TOKEN_REFER));
    EXPECT_FALSE(sip->isAllowed(SIP_TOKEN_PUBLISH));
    EXPECT_TRUE(sip->isSupported(SIP_TOKEN_100REL));
    EXPECT_TRUE(sip->isSupported(196));   // timer
    EXPECT_FALSE(sip->isInRequire(SIP_TOKEN_100REL));
    EXPECT_FALSE(sip->isReliableProvisional());
    EXPECT_TRUE(sip->userAgentExists());
    EXPECT_EQ(pi->userAgent.text, "Example UA 1.0");
    // The host is compared without regard to case, while the port has to match: the same host with
    // port 5070 is not found in the next check.
    EXPECT_TRUE(sip->viaSenderExists("PC33.ATLANTA.EXAMPLE.COM", 5060, 0, 0));
    EXPECT_FALSE(sip->viaSenderExists("pc33.atlanta.example.com", 5070, 0, 0));
    std::string md5;
    sip->hashCallIdWithMD5(md5);
    // An MD5 digest has 16 bytes, written as two hexadecimal digits each.
    EXPECT_EQ(md5.size(), 32u);
}

// Covers parameters that sit on the Contact address itself and a full set of digest credentials,
// which are then written back as header text.
TEST(SipParseMessage, RegisterContactExpiresAndCredentials)
{
    int rc = -1;
    auto sip = parsed(registerMsg(), &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    ASSERT_EQ(pi->contact.count, 1);
    const sNameAddr_spi* c = pi->contact.items[0];
    EXPECT_EQ(c->expires, 7200);
    EXPECT_EQ(c->iceFlag, 1);
    EXPECT_EQ(c->paramCount, 2);  // expires and q; the ICE flag is not counted
    // An expires parameter shows up twice, as the number in expires and as text in otherParams.
    EXPECT_EQ(c->otherParams, "expires=7200");
    EXPECT_EQ(sip->getContactHost(0), "192.0.2.4");
    EXPECT_EQ(c->uri.port, 5062u);
    EXPECT_EQ(sip->getExpiresDeltaSeconds(), 7200);
    ASSERT_TRUE(sip->authorExists());
    const digestCredentialDetails* d = pi->authorization.credentials;
    // Quoted values keep their quotes in the record, so a comparison with a plain user name has to
    // allow for them; qop and algorithm are held without quotes.
    EXPECT_EQ(d->username, "\"bob\"");
    EXPECT_EQ(d->qop, "auth");
    // Held as text, so the leading zeros survive. They belong to the value that goes into a
    // digest, where "1" and "00000001" give different results.
    EXPECT_EQ(d->nonceCount, "00000001");
    EXPECT_EQ(d->algorithm, "MD5");
    // A parameter that the header does not carry reads as an empty string.
    EXPECT_EQ(d->opaque, "");
    std::string text;
    d->add_encoded(text);
    // With start position 0, rfind can match at the very beginning only, so this checks the
    // prefix: the scheme, then username, then realm.
    EXPECT_EQ(text.rfind("Digest username=\"bob\", realm=\"biloxi.example.com\"", 0), 0u);
}

// One message that mixes compact and full names, several values on one line, a folded Subject,
// quoted commas, an unknown header and a header with an empty name, to show that the rules hold
// together and not just one by one.
TEST(SipParseMessage, FoldedCompactCommaListsAndUnknownHeaders)
{
    const std::string text = withBody(
        "OPTIONS sip:x@example.com SIP/2.0\r\n"
        "v: SIP/2.0/TCP a.example.com;branch=z9hG4bK1, SIP/2.0/UDP b.example.com:5062;branch=z9hG4bK2\r\n"
        "Via: SIP/2.0/UDP [::1]:5061;branch=z9hG4bK3\r\n"
        "f: sip:carol@chicago.example.com;tag=1\r\n"
        "t: sip:dave@example.com\r\n"
        "i: c3@h\r\n"
        "CSeq: 2 OPTIONS\r\n"
        "Subject: first line,\r\n second line\r\n"
        "m: \"Doe, John\" <sip:jd@h1.example.com>, <sip:x@h2.example.com;a=\"b,c\">\r\n"
        "Route: <sip:p1.example.com;lr>,<sip:p2.example.com;lr>\r\n"
        "Route: <sip:p3.example.com;lr;transport=tcp>\r\n"
        "X-Unknown: some, value\r\n"
        ": empty name\r\n",
        "");
    int rc = -1;
    auto sip = parsed(text, &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    // Two values from the compact line and one from the full line end up in one list, in the order
    // received.
    ASSERT_EQ(pi->via.numHeaders, 3);
    EXPECT_EQ(viaHost(pi, 1), "b.example.com");
    EXPECT_EQ(pi->via.items[2]->viaObject->host.type, SIPP_HOST_IPV6);
    // Length in bytes of the binary address: "::1" is still a full 16-byte IPv6 address.
    EXPECT_EQ(pi->via.items[2]->viaObject->host.addrLen, 16);
    EXPECT_EQ(pi->via.items[2]->viaObject->host.port, 5061);
    EXPECT_EQ(pi->via.items[0]->viaObject->transport.token, 232u);
    ASSERT_TRUE(sip->subjectExists());
    // The fold stays in the value as received, line end and blank included, and the comma does not
    // split it, since Subject is not a list header.
    EXPECT_EQ(sip->getSubject(), "first line,\r\n second line");
    // Four commas stand in the Contact line's neighbourhood of quotes, brackets and values, but
    // just the one between the two addresses separates: the commas in "Doe, John" and in a="b,c"
    // are inside quotes.
    ASSERT_EQ(pi->contact.count, 2);
    EXPECT_EQ(pi->contact.items[0]->displayName, "\"Doe, John\"");
    EXPECT_EQ(sip->getContactHost(1), "h2.example.com");
    // The URI parameter a, which the parser has no field for, is not listed here either.
    EXPECT_EQ(pi->contact.items[1]->uri.sipUrl->otherParams, "");
    ASSERT_TRUE(sip->routeExists());
    EXPECT_EQ(pi->route.count, 3);
    // Looks at the first Route value alone: the transport=tcp on the third one does not show.
    EXPECT_EQ(sip->getTopRouteTransport(), "");
    sip->route_iter_begin();
    int seen = 0;
    // Each not_done call steps to the next entry, so the getters are valid after it has returned
    // true. Two values on the first Route line and one on the second give three turns.
    while (sip->route_iter_not_done())
    {
        EXPECT_EQ(sip->route_iter_get_uriType(), SIP_TOKEN_SIP);
        ASSERT_NE(sip->route_iter_get_sipUri(), nullptr);
        EXPECT_EQ(sip->route_iter_get_sipUri()->lr, 1);
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    // Once the walk has ended the getter gives null, not the last entry again.
    EXPECT_EQ(sip->route_iter_get_sipUri(), nullptr);
    EXPECT_FALSE(sip->recordRouteExists());
    // Unknown headers are gathered by this explicit call. The count below is 2, so the comma in
    // "some, value" does not split the header, and the line with an empty name counts as an
    // unknown header of its own.
    sip->parseUnknownHdr();
    EXPECT_EQ(pi->unknownHdr.count, 2);
    std::string vias;
    // Writes one full "Via: " line per value: the compact name is spelled out and the comma list
    // becomes separate lines, with the order kept.
    EXPECT_EQ(sip->encodeViaAll(vias), 0);
    EXPECT_EQ(vias,
              "Via: SIP/2.0/TCP a.example.com;branch=z9hG4bK1\r\n"
              "Via: SIP/2.0/UDP b.example.com:5062;branch=z9hG4bK2\r\n"
              "Via: SIP/2.0/UDP [::1]:5061;branch=z9hG4bK3\r\n");
}

// Writes the header section again from the iterator's names and values and compares it with the
// received text, so a header lost, doubled or moved by the walk would show up.
TEST(SipParseMessage, HeaderWalkRebuildsTheHeaderSection)
{
    const std::string text = invite();
    int rc = -1;
    auto sip = parsed(text, &rc);
    ASSERT_EQ(rc, 0);
    std::string rebuilt;
    sip->header_iter_begin();
    while (sip->header_iter_not_done())
    {
        rebuilt.append(sip->header_iter_get_nameTxt(), sip->header_iter_get_nameLen());
        rebuilt += ": ";
        rebuilt.append(sip->header_iter_get_valueTxt(), sip->header_iter_get_valueLen());
        rebuilt += "\r\n";
    }
    // Allow and Supported are list headers: the walk gives one entry per
    // value, which joined back with ", " gives the received line.
    const std::size_t start = text.find("\r\n") + 2;
    // Adding 2 keeps the CRLF that ends the last header and leaves out the blank line. The rebuilt
    // text has the same shape, as each of its lines ends in CRLF.
    const std::size_t end = text.find("\r\n\r\n") + 2;
    std::string expected = text.substr(start, end - start);
    std::string joined;
    // Goes through the rebuilt text line by line and folds a repeated list header into the line
    // before it. p always stands at the start of a line, two characters past the previous CRLF.
    for (std::size_t p = 0; p < rebuilt.size();)
    {
        const std::size_t e = rebuilt.find("\r\n", p);
        std::string line = rebuilt.substr(p, e - p);
        p = e + 2;
        const std::string name = line.substr(0, line.find(':'));
        // Finds where the last line of joined begins: the search starts before its final CRLF and
        // stops at the CRLF of the line above. In "A: 1\r\nAllow: INVITE\r\n", 21 characters, it
        // starts at 18, finds the line end at 4 and gives 6, the A of Allow. The condition holds
        // when that line has the same header name.
        if (!joined.empty() && joined.rfind(name + ": ", joined.rfind("\r\n", joined.size() - 3) + 2) ==
                                   joined.rfind("\r\n", joined.size() - 3) + 2 &&
            (name == "Allow" || name == "Supported"))
        {
            // Puts the value in front of the final CRLF: "Allow: INVITE\r\n" and the line "Allow:
            // ACK" become "Allow: INVITE, ACK\r\n". The name and the two characters ": " are cut
            // from the line first.
            joined.insert(joined.size() - 2, ", " + line.substr(name.size() + 2));
            continue;
        }
        joined += line + "\r\n";
    }
    EXPECT_EQ(joined, expected);
}

// A list header splits at commas outside quoted strings, comments (nested
// too) and angle brackets, also when such a construct is longer than sixteen
// characters or holds a folded line end; a construct cut by a plain line end
// is refused.
TEST(SipParseMessage, ListValuesSplitOutsideQuotesCommentsAndBrackets)
{
    struct Case
    {
        // A header line, for the refused cases with a second line behind it. The text before the
        // first colon is also the name that the walk looks for.
        const char* line;
        // 0 for a message that is accepted and 2 for one that is refused; refused rows leave
        // values empty and the walk is skipped.
        int rc;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"Allow: a, b\r\n", 0, {"a", "b"}},
        {"Allow: a (one, (two, three), four), b\r\n", 0, {"a (one, (two, three), four)", "b"}},
        {"Allow: a (a comment that is long, and longer), b\r\n", 0, {"a (a comment that is long, and longer)", "b"}},
        {"Allow: \"quoted, with \\\" escape, and more text\", b\r\n", 0,
         {"\"quoted, with \\\" escape, and more text\"", "b"}},
        {"Route: <sip:p1.example.com;lr;x=\"a,b\">,<sip:a-rather-long-host-name.example.com;lr>\r\n", 0,
         {"<sip:p1.example.com;lr;x=\"a,b\">", "<sip:a-rather-long-host-name.example.com;lr>"}},
        {"Route: <sip:p1.example.com;\r\n lr>, <sip:p2.example.com>\r\n", 0,
         {"<sip:p1.example.com;\r\n lr>", "<sip:p2.example.com>"}},
        {"Allow: a (unclosed, comment\r\nX: y\r\n", 2, {}},
        {"Route: <sip:p1.example.com;lr, more\r\nX: y\r\n", 2, {}},
    };
    for (const auto& c : cases)
    {
        int rc = -1;
        auto sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", c.line), ""), &rc);
        EXPECT_EQ(rc, c.rc) << c.line;
        if (c.rc != 0)
            continue;
        const std::string name = std::string(c.line).substr(0, std::string(c.line).find(':'));
        std::vector<std::string> values;
        sip->header_iter_begin();
        while (sip->header_iter_not_done())
        {
            // The walk also passes the mandatory headers that hdrs() adds, so values are picked by
            // name.
            if (std::string(sip->header_iter_get_nameTxt(), sip->header_iter_get_nameLen()) == name)
                values.emplace_back(sip->header_iter_get_valueTxt(), sip->header_iter_get_valueLen());
        }
        // Blanks behind a value are dropped before the comparison, which leaves open whether the
        // walk reports them. A blank in front of a value would still make the row fail.
        for (auto& v : values)
            while (!v.empty() && v.back() == ' ')
                v.pop_back();
        EXPECT_EQ(values, c.values) << c.line;
    }
}

// A Contact's embedded Replaces and User-to-User headers each reach the
// address's own field (the second is known by its name only).
TEST(SipParseMessage, EmbeddedReplacesAndUserToUserReachTheirFields)
{
    const std::string text = withBody(
        hdrs("INVITE sip:b@gw.example.com SIP/2.0\r\n",
             "Contact: <sip:a@10.0.0.1?Replaces=abc%3Bto-tag%3D1&User-to-User=56a390f3d2b7310023a2%3Bencoding%3Dhex>\r\n"),
        "");
    int rc = -1;
    auto sip = parsed(text, &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    // The headers embedded after "?" in the URI belong to the address, so there is still one
    // Contact and its URL record carries them.
    ASSERT_GE(pi->contact.count, 1);
    const SIP_URL* url = pi->contact.items[0]->uri.sipUrl;
    ASSERT_NE(url, nullptr);
    // The value is kept in its escaped form: "%3B" is not turned into ";", and whoever uses it has
    // to unescape it.
    EXPECT_EQ(url->replacesValue, "abc%3Bto-tag%3D1");
    EXPECT_NE(url->userToUserValue.find("56a390f3d2b7310023a2"), std::string::npos) << url->userToUserValue;
}

// Checks both decoded forms of a SIP URI, the record of the Request-URI and the URL object of a
// Contact, then writes the latter back as text.
TEST(SipParseMessage, SipUrlEncodesBack)
{
    const std::string text = withBody(
        hdrs("INVITE sip:+4989123;npdi;rn=+4989000@gw.example.com;user=phone SIP/2.0\r\n",
             "Contact: <sips:bob:secret@[2001:db8::9]:5061;transport=tls;lr;maddr=10.0.0.1;foo=bar?Subject=hi>\r\n"),
        "");
    int rc = -1;
    auto sip = parsed(text, &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    const sSipUri_spi_t& ru = pi->requestUri.sipUri;
    // "+4989123" has 8 characters: the user ends at the first ';', and npdi and rn are held as
    // user parameters apart from it.
    EXPECT_EQ(ru.userLength, 8);
    EXPECT_EQ(ru.userParams.npdi, 1);
    EXPECT_EQ(std::string(ru.userParams.rn, ru.userParams.rnLength), "+4989000");
    const SIP_URL* url = pi->contact.items[0]->uri.sipUrl;
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->secure, 1);
    EXPECT_EQ(url->ipv6Host, 1);
    std::string out;
    url->add_encoded(out);
    // The URL is built from its fields, not copied from the received text. So lr comes after maddr
    // although it stood before it, and foo=bar, which has no field, is gone. The password, the
    // brackets and the embedded Subject stay.
    EXPECT_EQ(out, "sips:bob:secret@[2001:db8::9]:5061;transport=tls;maddr=10.0.0.1;lr?Subject=hi");
}

// Each row breaks one rule and pins three things: what parse returns, the code in the error record
// and, where given, the status that an answer would carry.
TEST(SipParseMessage, MalformedMessagesAreRefused)
{
    struct sBad
    {
        const char* name;
        std::string text;
        // 2 where the message as a whole is refused, which includes a second Call-ID and a bad To;
        // 1 where the frame is good and decoding the top Via or the CSeq fails.
        int rc;
        int errCode;
        // Status set by the framing step, such as 400, 413 for a message that is too large and 505
        // for another version. 0 means the row does not check it, not that the status is 0.
        uint32_t errStatus;
    };
    // 128 KiB of body alone, so the message is over the size limit whatever its headers add.
    const std::string big(131072, 'a');
    const sBad cases[] = {
        {"no headers", "INVITE sip:a@b SIP/2.0\r\n\r\n", 2, -2, 400},
        {"response without headers", "SIP/2.0 200 OK\r\n\r\n", 2, -2, 400},
        {"bad version", withBody(hdrs("OPTIONS sip:a@b SIP/2.1\r\n", ""), ""), 2, -2, 505},
        {"content length above bytes present",
         hdrs("OPTIONS sip:a@b SIP/2.0\r\n", "Content-Length: 50\r\n\r\nshort"), 2, -2, 400},
        {"oversize", withBody(hdrs("MESSAGE sip:a@b SIP/2.0\r\n", "Content-Type: text/plain\r\n"), big), 2, -2,
         413},
        {"content length of 11 digits", hdrs("OPTIONS sip:a@b SIP/2.0\r\n", "Content-Length: 00000000000\r\n\r\n"),
         2, -2, 400},
        {"content length letters", hdrs("OPTIONS sip:a@b SIP/2.0\r\n", "Content-Length: abc\r\n\r\n"), 2, -2, 400},
        {"header section not closed", hdrs("OPTIONS sip:a@b SIP/2.0\r\n", ""), 2, -2, 400},
        {"status code of four digits", "SIP/2.0 2000 OK\r\nCSeq: 1 INVITE\r\n\r\n", 2, -2, 400},
        {"header without colon", withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", "Broken header\r\n"), ""), 2, -2, 400},
        {"empty text", "", 2, -2, 400},
        {"top Via malformed", withBody("OPTIONS sip:a@b SIP/2.0\r\nVia: garbage\r\nCSeq: 1 OPTIONS\r\n", ""), 1, -2,
         0},
        {"CSeq without method", withBody("OPTIONS sip:a@b SIP/2.0\r\nCSeq: 1\r\n", ""), 1, -2, 0},
        {"two Call-IDs", withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", "Call-ID: again\r\n"), ""), 2, -2, 0},
        {"bad To", withBody("OPTIONS sip:a@b SIP/2.0\r\nTo: <sip:a@b\r\n", ""), 2, -2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        auto sip = parsed(c.text, &rc);
        EXPECT_EQ(rc, c.rc);
        cSipParserInfo* pi = sip->getParserInfo();
        // The record has to exist after a refusal too, since it is where the caller learns the
        // reason.
        ASSERT_NE(pi, nullptr);
        EXPECT_EQ(pi->errCode, c.errCode);
        if (c.errStatus != 0)
        {
            EXPECT_EQ(pi->parseStruct.err_status, c.errStatus);
        }
    }
}

// A start line or header section that fails past 32 KiB is given up as too
// long (an internal error to the caller); below that, and for a message that
// does not fail, the usual results hold.
TEST(SipParseMessage, FailurePast32KiBIsTooLong)
{
    // 40000 characters put both the address and the header well past 32768, so it is the place of
    // the failure and not the kind of mistake that decides the result.
    const std::string longUri = "sip:" + std::string(40000, 'a') + "@b";
    const std::string longHeader = "X-Long: " + std::string(40000, 'v') + "\r\n";
    struct
    {
        const char* name;
        std::string text;
        int rc;
        // The engine's own result, kept apart from what parse returns. In these rows 4 goes with a
        // return of 1, 7 with 2, and 0 with 0.
        uint16_t engineRc;
    } const cases[] = {
        {"long request line that fails", "OPTIONS " + longUri + " SIP/2.0 junk\r\n" + withBody(hdrs("X ", ""), ""), 1,
         4},
        {"long request line that ends early", "OPTIONS " + longUri, 1, 4},
        {"long request line that holds", withBody(hdrs(("OPTIONS " + longUri + " SIP/2.0\r\n").c_str(), ""), ""), 0,
         0},
        {"short request line that fails", "OPTIONS sip:a@b SIP/2.0 junk\r\n" + withBody(hdrs("X ", ""), ""), 2, 7},
        {"long header section that fails", hdrs("OPTIONS sip:a@b SIP/2.0\r\n", longHeader.c_str()) + "Broken\r\n\r\n",
         1, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        auto sip = parsed(c.text, &rc);
        EXPECT_EQ(rc, c.rc);
        // Read from the parse struct inside the record, which keeps the engine's last result after
        // parse has returned.
        EXPECT_EQ(sip->getParserInfo()->parseStruct.rc, c.engineRc);
    }
}

// With nothing queued the parse is a syntax error, and the parse struct
// says so too.
TEST(SipParseMessage, NothingQueuedIsASyntaxError)
{
    // Used for its thread context alone: the test calls the engine directly and never goes through
    // parse, which would queue the text first.
    cSip sip;
    void* ctx = sip.getNbbCtxForThread();
    sipm_parse_struct ps{};
    sipm_init_parse_struct(&ps, ctx);
    ps.flags = SIPM_FLAG_ONE_MESSAGE | SIPM_FLAG_COMPLETE;
    // The result comes back both as the return value and in ps.rc; the two have to agree, as
    // callers may look at either.
    EXPECT_EQ(sipm_parse_message(&ps, ctx), SIP_RC_SYNTAX);
    EXPECT_EQ(ps.rc, SIP_RC_SYNTAX);
    EXPECT_EQ(ps.err_status, 400u);
    EXPECT_EQ(ps.msg, nullptr);
    // The struct is freed after a failed parse too, as the counterpart of the init call above.
    sipm_free_parse_struct(&ps, ctx);
}

TEST(SipParseMessage, FramingDetails)
{
    // Content-Length larger than the bytes present: the body length is cut
    // to what is there.
    int rc = -1;
    auto sip = parsed(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", "Content-Length: 50\r\n\r\nshort"), &rc);
    // The refused message still has its buffer, so the cut length can be read: 50 was announced,
    // the five bytes of "short" were there, and the length is 5.
    EXPECT_EQ(sipm_ctrl(sip->getParserInfo()->msgBuf)->body_len, 5u);

    // Leading line ends are dropped; "sip/2.0" in lower case is a response.
    const std::string respHeaders = "Via: SIP/2.0/UDP h.example.com;branch=z9hG4bK9\r\nCSeq: 1 INVITE\r\n";
    // Assigning to sip destroys the object of the step before, so a record pointer taken from it
    // must not be used after this line. The steps here ask for the record again each time for that
    // reason.
    sip = parsed("\r\n\r\nsip/2.0 486 Busy Here\r\n" + withBody(respHeaders, ""), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sip->getStatusCode(), 486);
    // The reason phrase is read after this call, which decodes the response line; the status code
    // above is there without it.
    EXPECT_EQ(sip->parseResponseLine(), 0);
    EXPECT_EQ(sip->getReasonPhrase(), "Busy Here");

    // A status code of a digit, a letter and a digit gives the first digit.
    sip = parsed("SIP/2.0 4x4 Odd\r\n" + withBody(respHeaders, ""), &rc);
    EXPECT_EQ(sip->getStatusCode(), 4);

    // Framing takes the digits of a Content-Length followed by letters (the
    // decoded header then refuses the value); bare LF line ends work.
    sip = parsed("OPTIONS sip:a@b SIP/2.0\nCSeq: 1 OPTIONS\nContent-Length: 3xyz\n\nabc", &rc);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(sip->getParserInfo()->errText.find(" in Content-Length header"), std::string::npos);
    // A refusal because of Content-Length does not wipe what was decoded: the CSeq number can
    // still be read from the record.
    EXPECT_EQ(sip->getParserInfo()->cseq.number, 1);
    // "3xyz" gives 3 for the framing, which matches the three bytes of "abc".
    EXPECT_EQ(sipm_ctrl(sip->getParserInfo()->msgBuf)->body_len, 3u);

    // Bytes after the message extent are ignored.
    sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", ""), "") + std::string(200000, 'z'), &rc);
    // The 200000 extra bytes alone are more than the size that is refused as a body, so the size
    // limit is applied to the message and not to the buffer that holds it.
    EXPECT_EQ(rc, 0);
}

// Blanks and folded line ends on both sides of the colon: the value is the
// same whatever the spacing, and a line that ends before its colon is
// refused.
TEST(SipParseMessage, BlanksAroundTheColon)
{
    struct Case
    {
        const char* line;
        int rc;
        // Null marks a row whose message is refused, where there is no Subject to compare.
        const char* subject;
    };
    const Case cases[] = {
        {"Subject: hello\r\n", 0, "hello"},
        {"Subject:hello\r\n", 0, "hello"},
        {"Subject :hello\r\n", 0, "hello"},
        {"Subject\t: hello\r\n", 0, "hello"},
        {"Subject:  hello\r\n", 0, "hello"},
        {"Subject: \thello\r\n", 0, "hello"},
        {"Subject:\r\n hello\r\n", 0, "hello"},
        {"Subject: \r\n\thello\r\n", 0, "hello"},
        {"Subject\r\n : hello\r\n", 0, "hello"},
        {"Subject: h\r\n", 0, "h"},
        {"Subject\r\n", 2, nullptr},
    };
    for (const auto& c : cases)
    {
        int rc = -1;
        auto sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", c.line), ""), &rc);
        EXPECT_EQ(rc, c.rc) << c.line;
        if (c.subject == nullptr)
            continue;
        ASSERT_TRUE(sip->subjectExists()) << c.line;
        EXPECT_EQ(sip->getSubject(), c.subject) << c.line;
        // Checks that the odd spacing in one header has not upset the reading of another.
        EXPECT_EQ(sip->getCallId(), "call-1@host") << c.line;
    }
}

// The parse succeeds without Via, From, To or Call-ID, so a return of 0 does not mean that these
// headers are there. Code that needs one has to look at its present flag first.
TEST(SipParseMessage, MandatoryHeaderAbsentIsNotAFailure)
{
    int rc = -1;
    auto sip = parsed("OPTIONS sip:a@b SIP/2.0\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sip->getParserInfo()->via.present, 0);
    EXPECT_EQ(sip->getParserInfo()->from.present, 0);
}

TEST(SipOnDemand, MalformedOptionalHeaderNeverFailsTheMessage)
{
    int rc = -1;
    auto sip = parsed(withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n",
                                    "Session-Expires: soon\r\nRSeq: x\r\nAllow: <INVITE>\r\n"
                                    "Supported: timer, 1nv@lid\r\nRoute: garbage\r\nRAck: 1 2\r\n"),
                               ""),
                      &rc);
    // The parse returns 0 because these headers are decoded when a query asks for them; until then
    // their mistakes are not noticed.
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    EXPECT_FALSE(sip->sessExpExists());
    // Each failed query writes the error record anew, so header and code are checked right after
    // the query that set them.
    EXPECT_EQ(pi->errHeader, SIP_TOKEN_SESSION_EXPIRES);
    EXPECT_EQ(pi->errCode, -2);
    EXPECT_FALSE(sip->rSeqExists());
    EXPECT_FALSE(sip->rackExists());
    EXPECT_FALSE(sip->allowExists());
    // Asked twice on purpose: the failure is remembered and the second answer has to be the same.
    EXPECT_FALSE(sip->allowExists());
    EXPECT_FALSE(sip->routeExists());
    // Holds the text of the Route failure, because that was the last query to fail before this
    // line.
    EXPECT_NE(pi->errText.find("name addr parsing failure "), std::string::npos);
    // Supported keeps the good tag before the bad one.
    EXPECT_TRUE(sip->supportedExists());
    // "timer" is kept and reading stops at "1nv@lid". The header then counts as present with one
    // option, unlike Allow above, where the first element is already bad and nothing is left.
    EXPECT_EQ(pi->supported.count, 1);
}

// Method and option lists are read element by element: spelling (methods
// are case-sensitive, options are not), folds, several headers, unknown
// names, empty elements, and a bad element that spoils its value.
TEST(SipOnDemand, MethodAndOptionListsElementByElement)
{
    struct sList
    {
        const char* headers;
        // One entry per element, 0 for a name that is no method. An empty vector means that the
        // header is expected to count as absent.
        std::vector<uint64_t> methods;
        // Known options are held in lower case whatever their spelling, so "TIMER" gives "timer";
        // an unknown one such as "x-own" is kept as text too.
        std::vector<std::string> options;
    };
    // In the first row "invite" and "Bye" give 0 because of their case, and just ACK is
    // recognised. In the third the empty elements leave no entry. In the last a missing comma and
    // a parameter each spoil their value, so both lists come out empty.
    const sList cases[] = {
        {"Allow: invite,ACK ,\r\n  Bye\r\nSupported: TIMER, 100REL\r\n",
         {0, SIP_TOKEN_ACK, 0}, {"timer", "100rel"}},
        {"Allow: INVITE, FROB\r\nSupported: x-own\r\nAllow: REFER\r\n",
         {SIP_TOKEN_INVITE, 0, SIP_TOKEN_REFER}, {"x-own"}},
        {"Allow: INVITE,, BYE\r\nSupported: timer, \r\n", {SIP_TOKEN_INVITE, SIP_TOKEN_BYE}, {"timer"}},
        {"Allow: INVITE BYE\r\nSupported: timer;x\r\n", {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.headers);
        int rc = -1;
        auto sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", c.headers), ""), &rc);
        ASSERT_EQ(rc, 0);
        cSipParserInfo* pi = sip->getParserInfo();
        // The header exists when at least one element was kept, and an unknown method with token 0
        // counts as one.
        EXPECT_EQ(sip->allowExists(), !c.methods.empty());
        // The array is longer than the list; numHeaders tells how much of it is filled, and
        // despite its name it counts elements, not header lines.
        const std::vector<uint64_t> methods(pi->allow.methods, pi->allow.methods + pi->allow.numHeaders);
        EXPECT_EQ(methods, c.methods);
        // isAllowed has to agree with the list for methods in it and for those that are not.
        // PUBLISH is in none of the rows, so it is expected to be false throughout.
        for (uint64_t m : {SIP_TOKEN_INVITE, SIP_TOKEN_ACK, SIP_TOKEN_BYE, SIP_TOKEN_REFER, SIP_TOKEN_PUBLISH})
            EXPECT_EQ(sip->isAllowed(m), std::find(c.methods.begin(), c.methods.end(), m) != c.methods.end()) << m;
        EXPECT_EQ(sip->supportedExists(), !c.options.empty());
        const std::vector<std::string> options(pi->supported.texts.data(), pi->supported.texts.data() + pi->supported.count);
        EXPECT_EQ(options, c.options);
    }
}

// Every method of the method set is read from Allow as the set's own look-up
// reads it, in the standard's spelling and in any other (method names are
// case-sensitive: another spelling is no method).
TEST(SipOnDemand, AllowMethodsAsTheMethodSetReadsThem)
{
    // The first 14 names are the standard ones and the last loop of the test counts on that, so a
    // new standard name belongs before "invite" and the 14 has to grow with it. The others differ
    // in case, in a letter too many, or altogether.
    const char* names[] = {"ACK",     "BYE",     "CANCEL",  "INFO",     "INVITE",    "MESSAGE", "NOTIFY",
                           "OPTIONS", "PRACK",   "PUBLISH", "REFER",    "REGISTER",  "SUBSCRIBE", "UPDATE",
                           "invite",  "Bye",     "ACKS",    "INVITEX",  "CANCEl",    "XX",      "REGISTEr"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        // The name stands twice because its end is found in two ways, once by a comma and once by
        // the line end; both readings have to give the same token.
        const std::string allow = std::string("Allow: ") + name + ", " + name + "\r\n";
        int rc = -1;
        auto sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", allow.c_str()), ""), &rc);
        ASSERT_EQ(rc, 0);
        // The expected token comes from the general look-up and not from a table here, so the test
        // compares two readers of the same set. It is 0 for names outside the set.
        const uint64_t expected = sip_token_lookup(SIP_SET_METHODS, name, std::strlen(name));
        // True for the wrong spellings as well: such an element is kept with token 0, so the
        // header exists although it allows no known method.
        EXPECT_EQ(sip->allowExists(), true);
        const sAllow_spi& a = sip->getParserInfo()->allow;
        ASSERT_EQ(a.numHeaders, 2);
        EXPECT_EQ(a.methods[0], expected);
        EXPECT_EQ(a.methods[1], expected);
        if (expected != 0)
        {
            EXPECT_TRUE(sip->isAllowed(expected));
        }
    }
    // The standard's names are all in the set.
    for (int i = 0; i < 14; ++i)
        EXPECT_NE(sip_token_lookup(SIP_SET_METHODS, names[i], std::strlen(names[i])), 0u) << names[i];
}

// The texts of an option list start empty in every message, whatever the
// lists of the messages before it held (the thread reuses their memory).
TEST(SipOnDemand, OptionTextsStartEmptyInEveryMessage)
{
    // The first message fills several slots with long texts, and the two after it use fewer or
    // other slots, so text left over from it would be seen.
    const char* lists[] = {
        "Supported: timer, 100rel, x-first-with-a-long-name, replaces\r\nRequire: x-own-long-option-name\r\n",
        "Supported: path\r\n",
        "Require: 100rel\r\n",
    };
    // The second round lets the longest list follow a shorter one, too. The cSip of each turn is
    // destroyed before the next parse, which gives its memory the chance to be used again.
    for (int round = 0; round < 2; ++round)
    {
        for (const char* list : lists)
        {
            SCOPED_TRACE(list);
            int rc = -1;
            auto sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", list), ""), &rc);
            ASSERT_EQ(rc, 0);
            cSipParserInfo* pi = sip->getParserInfo();
            for (sOption_spi* rec : {&pi->supported, &pi->require})
            {
                (void)(rec == &pi->supported ? sip->supportedExists() : sip->requireExists());
                const cOptionTexts& texts = rec->texts;
                // Checks the slots behind the filled ones, up to the capacity. For a message
                // without the header count is 0 and the whole array has to be empty.
                for (int i = rec->count; i < SPI_MAX_OPTIONS; ++i)
                    EXPECT_EQ(texts[static_cast<std::size_t>(i)], "") << i;
            }
        }
    }
}

// Integer headers: plain digits are read in place, anything else through
// the integer object; both give the same answers.
TEST(SipOnDemand, IntegerHeaderValues)
{
    struct Case
    {
        const char* value;
        bool exists;
        // Compared for rows where exists is true; the 0 in the others is a filler.
        int32_t number;
    };
    // Nine and ten digits are both tried, and 1234567890 still fits in 32 bits with sign, whose
    // largest value is 2147483647. Leading zeros do not matter, a blank behind the number is
    // allowed, and a sign is refused.
    const Case cases[] = {
        {"90", true, 90},          {"007", true, 7},        {"999999999", true, 999999999},
        {"1234567890", true, 1234567890}, {"90 ", true, 90}, {"9x", false, 0},
        {"x9", false, 0},          {"-5", false, 0},        {"+5", false, 0},
        {"9 9", false, 0},         {"", false, 0},
    };
    for (const auto& c : cases)
    {
        int rc = -1;
        const std::string line = std::string("Min-SE: ") + c.value + "\r\n";
        auto sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", line.c_str()), ""), &rc);
        // The message is accepted in the bad rows as well; the mistake shows at the query.
        ASSERT_EQ(rc, 0) << c.value;
        EXPECT_EQ(sip->minSeExists(), c.exists) << c.value;
        if (c.exists)
        {
            EXPECT_EQ(sip->getParserInfo()->minSe.value, c.number) << c.value;
        }
    }
}

// CSeq: the number and the method, recognised or not, whatever the spacing.
TEST(SipParseEntry, CseqValues)
{
    struct Case
    {
        const char* value;
        // Unlike an optional header, a bad CSeq fails the parse itself, with 1.
        int rc;
        int32_t number;
        uint64_t token;
        // Null for a refused row. For the others it is the method as received, so "invite" keeps
        // its case while its token is 0.
        const char* method;
    };
    // The refused rows lack the blank between number and method, have no number, have something
    // behind the method, or have no method. More than one blank, or one at the end, does no harm.
    const Case cases[] = {
        {"7 INVITE", 0, 7, SIP_TOKEN_INVITE, "INVITE"},
        {"123456789 BYE", 0, 123456789, SIP_TOKEN_BYE, "BYE"},
        {"7 FOO", 0, 7, 0, "FOO"},
        {"7 invite", 0, 7, 0, "invite"},
        {"7INVITE", 1, 0, 0, nullptr},
        {"7  INVITE ", 0, 7, SIP_TOKEN_INVITE, "INVITE"},
        {"7 IN-VITE", 0, 7, 0, "IN-VITE"},
        {"1234567890 ACK", 0, 1234567890, SIP_TOKEN_ACK, "ACK"},
        {"x INVITE", 1, 0, 0, nullptr},
        {"7 INVITE x", 1, 0, 0, nullptr},
        {"7", 1, 0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        // Written out in full because hdrs() adds a CSeq of its own.
        std::string text = withBody("OPTIONS sip:a@b SIP/2.0\r\n"
                                    "Via: SIP/2.0/UDP host.example.com;branch=z9hG4bK-1\r\n"
                                    "From: <sip:carol@chicago.example.com>;tag=f1\r\n"
                                    "To: <sip:dave@denver.example.com>\r\n"
                                    "Call-ID: call-1@host\r\n"
                                    "CSeq: " + std::string(c.value) + "\r\n",
                                    "");
        int rc = -1;
        auto sip = parsed(text, &rc);
        EXPECT_EQ(rc, c.rc) << c.value;
        if (c.method == nullptr)
            continue;
        const sCseq_spi& cseq = sip->getParserInfo()->cseq;
        EXPECT_EQ(cseq.number, c.number) << c.value;
        EXPECT_EQ(cseq.methodToken, c.token) << c.value;
        EXPECT_EQ(cseq.method, c.method) << c.value;
    }
}

TEST(SipOnDemand, HeaderIsParsedOnce)
{
    int rc = -1;
    auto sip = parsed(withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", "Min-SE: abc\r\n"), ""), &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    EXPECT_FALSE(sip->minSeExists());
    EXPECT_EQ(pi->errCode, -2);
    // Cleared by hand so that a second decoding would be noticed: it would put -2 back. The 0 that
    // is still there after the next query shows that the header was not read again.
    pi->errCode = 0;
    EXPECT_FALSE(sip->minSeExists());
    EXPECT_EQ(pi->errCode, 0); // the second query answered from the record
}

// A cSip that has parsed nothing has to answer every query without touching a missing record. The
// values pinned here are what callers can expect in that state.
TEST(SipOnDemand, QueriesBeforeParseAnswerAbsent)
{
    cSip sip;
    EXPECT_FALSE(sip.allowExists());
    EXPECT_FALSE(sip.routeExists());
    EXPECT_FALSE(sip.supportedExists());
    // Compares addresses, not texts: with nothing to return, the getters give a reference to one
    // shared string, so the reference is valid without a message.
    EXPECT_EQ(&sip.getToTag(), &wibSpiDummyString);
    EXPECT_EQ(&sip.getTopContactHost(), &wibSpiDummyString);
    // The two iterators answer differently when there is no entry: all bits set for Contact, 0 for
    // Route. Code that tests for the end by type has to know which one it is using.
    EXPECT_EQ(sip.contact_iter_get_uriType(), ~uint64_t{0});
    EXPECT_EQ(sip.route_iter_get_uriType(), 0u);
    // An explicit parse call has a result of its own for "no message", apart from 0 for success
    // and 1 for a malformed header.
    EXPECT_EQ(sip.parseAllow(), 0xFFFFFFFFu);
    std::string vias;
    EXPECT_EQ(sip.encodeViaAll(vias), -1);
}


// A query of a header the message does not carry answers false and leaves
// the error record naming that header with no error, as its parse does; it
// is answered once, and the same query on a message carrying the header
// still decodes it.
TEST(SipOnDemand, AbsentHeaderQueries)
{
    struct sRow
    {
        const char* name;
        // Pointer to a member function, so that one loop can call a different query for each row.
        bool (cSip::*query)();
        // The token that the error record has to name after the query.
        uint64_t token;
        const char* header;   // a value the query decodes
    };
    const sRow rows[] = {
        {"Accept", &cSip::acceptExists, SIP_TOKEN_ACCEPT, "Accept: application/sdp\r\n"},
        {"Min-SE", &cSip::minSeExists, SIP_TOKEN_MIN_SE, "Min-SE: 90\r\n"},
        {"RSeq", &cSip::rSeqExists, SIP_TOKEN_RSEQ, "RSeq: 5\r\n"},
        {"Retry-After", &cSip::retryAfterExists, SIP_TOKEN_RETRY_AFTER, "Retry-After: 30\r\n"},
        {"Expires", &cSip::expiresExists, SIP_TOKEN_EXPIRES, "Expires: 60\r\n"},
        {"RAck", &cSip::rackExists, SIP_TOKEN_RACK, "RAck: 1 7 INVITE\r\n"},
        {"Session-Expires", &cSip::sessExpExists, SIP_TOKEN_SESSION_EXPIRES, "Session-Expires: 1800\r\n"},
        {"Event", &cSip::eventExists, SIP_TOKEN_EVENT, "Event: dialog\r\n"},
        {"Require", &cSip::requireExists, SIP_TOKEN_REQUIRE, "Require: 100rel\r\n"},
        {"Supported", &cSip::supportedExists, SIP_TOKEN_SUPPORTED, "Supported: timer\r\n"},
        {"Unsupported", &cSip::unsupportedExists, SIP_TOKEN_UNSUPPORTED, "Unsupported: foo\r\n"},
        {"Proxy-Require", &cSip::proxyRequireExists, SIP_TOKEN_PROXY_REQUIRE, "Proxy-Require: foo\r\n"},
        {"Subject", &cSip::subjectExists, SIP_TOKEN_SUBJECT, "Subject: hello\r\n"},
        {"Timestamp", &cSip::timeStampExists, SIP_TOKEN_TIMESTAMP, "Timestamp: 54\r\n"},
        {"User-Agent", &cSip::userAgentExists, SIP_TOKEN_USER_AGENT, "User-Agent: ua/1\r\n"},
        {"SIP-If-Match", &cSip::ifMatchExists, SIP_TOKEN_SIP_IF_MATCH, "SIP-If-Match: e1\r\n"},
        {"Privacy", &cSip::privacyExists, 85, "Privacy: id\r\n"},
        {"Replaces", &cSip::replacesExists, SIP_TOKEN_REPLACES, "Replaces: c1;to-tag=a;from-tag=b\r\n"},
        {"Subscription-State", &cSip::subStateExists, 117, "Subscription-State: active\r\n"},
        {"P-Asserted-Identity", &cSip::pAssertIdExists, SIP_TOKEN_P_ASSERTED_IDENTITY,
         "P-Asserted-Identity: <sip:p@a.example.com>\r\n"},
        {"P-Preferred-Identity", &cSip::pPreferredIdExists, SIP_TOKEN_P_PREFERRED_IDENTITY,
         "P-Preferred-Identity: <sip:p@a.example.com>\r\n"},
        {"Refer-To", &cSip::referToExists, SIP_TOKEN_REFER_TO, "Refer-To: <sip:r@a.example.com>\r\n"},
        {"Referred-By", &cSip::referredByExists, SIP_TOKEN_REFERRED_BY, "Referred-By: <sip:r@a.example.com>\r\n"},
        {"Diversion", &cSip::diversionExists, SIP_TOKEN_DIVERSION, "Diversion: <sip:d@a.example.com>;reason=busy\r\n"},
        {"Reason", &cSip::reasonExists, 98, "Reason: SIP;cause=200;text=\"done\"\r\n"},
        {"Route", &cSip::routeExists, SIP_TOKEN_ROUTE, "Route: <sip:p.example.com;lr>\r\n"},
        {"Record-Route", &cSip::recordRouteExists, SIP_TOKEN_RECORD_ROUTE, "Record-Route: <sip:p.example.com;lr>\r\n"},
        {"Authorization", &cSip::authorExists, SIP_TOKEN_AUTHORIZATION,
         "Authorization: Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"sip:a@b\", response=\"x\"\r\n"},
        {"Proxy-Authorization", &cSip::proxyAuthorExists, SIP_TOKEN_PROXY_AUTHORIZATION,
         "Proxy-Authorization: Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"sip:a@b\", response=\"x\"\r\n"},
        {"WWW-Authenticate", &cSip::WWWAuthenExists, SIP_TOKEN_WWW_AUTHENTICATE,
         "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"},
        {"Proxy-Authenticate", &cSip::proxyAuthenExists, SIP_TOKEN_PROXY_AUTHENTICATE,
         "Proxy-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"},
    };
    int rc = -1;
    // One message serves all the rows, which works because each row asks for a different header. A
    // query listed twice would fail, since its second answer comes from the record and leaves
    // errHeader at 0.
    auto bare = parsed(withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", ""), ""), &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = bare->getParserInfo();
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        pi->errHeader = 0;
        // -9 is a marker: finding 0 afterwards proves that the query wrote the code, which a start
        // value of 0 would not show.
        pi->errCode = -9;
        EXPECT_FALSE((bare.get()->*row.query)());
        EXPECT_EQ(pi->errHeader, row.token);
        EXPECT_EQ(pi->errCode, 0);
        // Answered from the record from now on.
        pi->errHeader = 0;
        EXPECT_FALSE((bare.get()->*row.query)());
        // Still 0, so the second query has not written the error record again. The record
        // therefore tells about the last header that was decoded, not about the last one asked
        // for.
        EXPECT_EQ(pi->errHeader, 0u);

        auto with = parsed(withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", row.header), ""), &rc);
        ASSERT_EQ(rc, 0);
        // The same query on a message with the header guards against one that always answers
        // false, which the checks above would let pass.
        EXPECT_TRUE((with.get()->*row.query)());
    }
}
// One message with many optional headers, each decoded when its query is first called. The fields
// of a record are read after that query, as before it they are not filled.
TEST(SipOnDemand, HeadersDecodedOnQuery)
{
    int rc = -1;
    auto sip = parsed(
        withBody(hdrs("SUBSCRIBE sip:a@b SIP/2.0\r\n",
                      "Event: presence;id=3;foo=bar\r\nAllow-Events: presence, dialog\r\n"
                      "Session-Expires: 1800;refresher=uas\r\nRSeq: 988\r\nRAck: 776 1 INVITE\r\n"
                      "Require: 100rel\r\nProxy-Require: foo\r\nP-Asserted-Identity: \"A\" <sip:a@x.com>, <tel:+4930123>\r\n"
                      "Diversion: <sip:d1@x.com>;reason=unconditional;counter=2, <tel:+123>;reason=user-busy\r\n"
                      "Referred-By: <sip:ref@x.com>\r\nRefer-To: <sip:target@x.com>\r\n"
                      "WWW-Authenticate: Digest realm=\"x.com\", nonce=\"abc\", stale=TRUE, algorithm=MD5\r\n"
                      "Record-Route: <sip:rr1.x.com;lr>\r\nTimestamp: 54.2 1\r\nRetry-After: 120\r\n"
                      "Accept: application/sdp;level=1, multipart/mixed;boundary=x\r\n"),
                 ""),
        &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    ASSERT_TRUE(sip->eventExists());
    EXPECT_EQ(sip->getEventType(), "presence");
    EXPECT_EQ(sip->getEventId(), "3");
    // The id has its own field and is taken out; what is left of the parameters stays as text.
    EXPECT_EQ(pi->event.param, "foo=bar");
    ASSERT_TRUE(sip->allowEventsExists());
    EXPECT_TRUE(sip->isAllowedEvent("dialog"));
    // Event names are compared with regard to case.
    EXPECT_FALSE(sip->isAllowedEvent("Dialog"));
    ASSERT_TRUE(sip->sessExpExists());
    EXPECT_EQ(pi->sessionExpires.deltaSeconds, 1800);
    EXPECT_EQ(pi->sessionExpires.refresher, SIP_TOKEN_UAS);
    EXPECT_TRUE(sip->rSeqExists());
    EXPECT_EQ(pi->rseq.value, 988);
    ASSERT_TRUE(sip->rackExists());
    EXPECT_EQ(pi->rack.responseNumber, 776);
    EXPECT_EQ(pi->rack.method, "INVITE");
    EXPECT_TRUE(sip->isInRequire(SIP_TOKEN_100REL));
    EXPECT_TRUE(sip->isReliableProvisional());  // RSeq and 100rel in Require
    EXPECT_TRUE(sip->proxyRequireExists());
    // The query returns true and still leaves an error code. So the code can be set although the
    // header was decoded, and the return value alone does not tell that an option is unknown.
    EXPECT_EQ(pi->errCode, -7); // foo is not a known option tag
    ASSERT_TRUE(sip->pAssertIdExists());
    // The two addresses of the header are sorted by scheme into one field for SIP and one for tel,
    // and each stays null when there is no such address.
    ASSERT_NE(pi->pAssertedId.sipIdentity, nullptr);
    ASSERT_NE(pi->pAssertedId.telIdentity, nullptr);
    EXPECT_EQ(pi->pAssertedId.telIdentity->uri.telUrl->number, "+4930123");
    std::string pai;
    EXPECT_GT(sip->getSipPAssertedIdData(pai), 0);
    EXPECT_EQ(pai, "P-Asserted-Identity: \"A\" <sip:a@x.com><tel:+4930123>\r\n");
    ASSERT_TRUE(sip->diversionExists());
    EXPECT_EQ(pi->diversion.count, 2);
    EXPECT_EQ(pi->diversion.items[0]->counter, 2);
    // The last entry of the list counts, here the second one with the tel address, as the URI type
    // below confirms.
    EXPECT_EQ(sip->getLastDiversionReason(), "user-busy");
    EXPECT_EQ(sip->getLastDiversionUriType(), SIP_TOKEN_TEL);
    ASSERT_TRUE(sip->referToExists());
    EXPECT_EQ(pi->referTo.value->uri.sipUrl->user, "target");
    EXPECT_TRUE(sip->referredByExists());
    ASSERT_TRUE(sip->WWWAuthenExists());
    // Kept as received, in capitals, so a test for it has to ignore case.
    EXPECT_EQ(pi->wwwAuthenticate.challenge->digest->stale, "TRUE");
    EXPECT_EQ(pi->wwwAuthenticate.challenge->digest->realm, "\"x.com\"");
    ASSERT_TRUE(sip->recordRouteExists());
    EXPECT_EQ(pi->recordRoute.count, 1);
    EXPECT_TRUE(sip->timeStampExists());
    // Gives the whole value of the header, the time as well as the delay behind it.
    EXPECT_EQ(sip->getTimeStampDelay(), "54.2 1");
    EXPECT_TRUE(sip->retryAfterExists());
    EXPECT_EQ(pi->retryAfter.value, 120);
    ASSERT_TRUE(sip->acceptExists());
    EXPECT_EQ(pi->accept.count, 2);
    sip->accept_iter_begin();
    // Each not_done call moves on by one: the first makes the sdp entry current, the second the
    // multipart one, and the third finds the end.
    ASSERT_TRUE(sip->accept_iter_not_done());
    EXPECT_EQ(sip->accept_iter_get_subtype(), "sdp");
    ASSERT_TRUE(sip->accept_iter_not_done());
    EXPECT_EQ(sip->accept_iter_get_type(), "multipart");
    EXPECT_FALSE(sip->accept_iter_not_done());
    // Past the end the getter returns the shared empty-state string by reference, so it can still
    // be called without harm.
    EXPECT_EQ(&sip->accept_iter_get_type(), &wibSpiDummyString);
}

// Sends one or two more values than the fixed lists hold. The surplus is dropped without an error
// and the parse still returns 0, so a count at the limit may stand for a longer list.
TEST(SipOnDemand, ListCapacities)
{
    std::string extra;
    for (int i = 0; i < 17; ++i)
        extra += "Route: <sip:r" + std::to_string(i) + ".x.com;lr>\r\n";
    for (int i = 0; i < 16; ++i)
        extra += "Via: SIP/2.0/UDP v" + std::to_string(i) + ".x.com;branch=z9hG4bK" + std::to_string(i) + "\r\n";
    for (int i = 0; i < 6; ++i)
        extra += "Contact: <sip:c" + std::to_string(i) + "@x.com>\r\n";
    int rc = -1;
    auto sip = parsed(withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", extra.c_str()), ""), &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    EXPECT_EQ(pi->via.numHeaders, 17); // no cap: every Via, hdrs()'s included
    // Six were sent and five are kept.
    EXPECT_EQ(pi->contact.count, 5);
    ASSERT_TRUE(sip->routeExists());
    // 17 were sent and 15 are kept, the first ones in the order received being those a reader
    // sees.
    EXPECT_EQ(pi->route.count, 15);
}

// A Contact value that does not parse fails the header while no address has
// been kept, even after a "*": the wildcard alone does not make it usable.
TEST(SipOnDemand, BadContactAfterWildcardFailsTheHeader)
{
    const struct
    {
        const char* name;
        const char* contacts;
        int rc;
        int present;
        // Addresses kept. A "*" is not one of them, so the wildcard alone gives present 1 with
        // count 0, and code that goes by the count would miss it.
        int count;
    } cases[] = {
        {"wildcard alone", "Contact: *\r\n", 0, 1, 0},
        {"wildcard then bad value", "Contact: *\r\nContact: <sip:a@b>;;\r\n", 1, 0, 0},
        {"bad value first", "Contact: <sip:a@b>;;\r\nContact: <sip:c@d>\r\n", 1, 0, 0},
        {"good then bad value", "Contact: <sip:c@d>\r\nContact: <sip:a@b>;;\r\n", 0, 1, 1},
    };
    // The four rows show that order matters: a bad value behind a good address leaves the header
    // usable with what was kept, while the same bad value in front fails it and the good address
    // after it does not help.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        auto sip = parsed(withBody(hdrs("REGISTER sip:b SIP/2.0\r\n", c.contacts), ""), &rc);
        EXPECT_EQ(rc, c.rc);
        cSipParserInfo* pi = sip->getParserInfo();
        ASSERT_NE(pi, nullptr);
        EXPECT_EQ(pi->contact.present, c.present);
        EXPECT_EQ(pi->contact.count, c.count);
    }
}

TEST(SipParsedMessage, CleardownThenDestructionFreesOnce)
{
    // A plain pointer, because the moment of destruction is what the test is about: it comes after
    // the results have been freed by cleardownAll.
    auto* sip = new cSip;
    std::string text = invite();
    ASSERT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0);
    sip->cleardownAll();
    // The pointer is cleared along with the results, which puts the object back into the state of
    // a cSip that has not parsed, as the query below shows.
    EXPECT_EQ(sip->getParserInfo(), nullptr);
    EXPECT_FALSE(sip->allowExists());
    delete sip; // would free the parse results a second time if the pointer were kept
}

TEST(SipParsedMessage, TransparentHeadersCollected)
{
    wibSpiInit();
    // These switches are global, so they apply to every parse in the process. They have to be set
    // before the parse, because the text is collected while it runs.
    wibSpiIsMsgTrans = 1;
    wibSpiIsHdrTrans = 1;
    wibSpiIsUnknownHdrTrans = 1;
    wibSpiIsInHdrTransList[SIP_TOKEN_USER_AGENT] = 1;
    int rc = -1;
    auto sip = parsed(withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", "User-Agent: ua\r\nX-Mine: 1\r\n"), ""), &rc);
    // Switched off before the first ASSERT, which on failure would leave the function and let the
    // following tests run with collecting still on.
    wibSpiIsMsgTrans = 0;
    wibSpiIsHdrTrans = 0;
    wibSpiIsUnknownHdrTrans = 0;
    wibSpiIsInHdrTransList[SIP_TOKEN_USER_AGENT] = 0;
    ASSERT_EQ(rc, 0);
    // The two lines are joined as received, each with its CRLF. User-Agent comes in through its
    // byte in the list and X-Mine through the switch for unknown headers; the headers that hdrs()
    // adds stay out.
    EXPECT_EQ(sip->getParserInfo()->transText, "User-Agent: ua\r\nX-Mine: 1\r\n");
}

TEST(SipOnDemand, StructuredHeaders)
{
    int rc = -1;
    auto sip = parsed(
        withBody(hdrs("NOTIFY sip:a@b SIP/2.0\r\n",
                      "Subscription-State: terminated;reason=Timeout;retry-after=30\r\n"
                      "Privacy: id;user\r\nReplaces: 425928@bobster.example.org;to-tag=7743;from-tag=6472;early-only\r\n"
                      "Reason: Q.850;cause=16;text=\"Terminated\", SIP;cause=200;foo=bar\r\n"
                      "Warning: 370 devnull \"Choose a bigger pipe\", 399 x.example.com \"other\"\r\n"),
                 ""),
        &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    ASSERT_TRUE(sip->subStateExists());
    EXPECT_EQ(pi->subState.state, 227u);
    EXPECT_EQ(pi->subState.reason, 224u);
    // Tells a missing expires parameter from one with the value 0. Here the value has retry-after
    // instead.
    EXPECT_EQ(pi->subState.hasExpires, 0);
    ASSERT_TRUE(sip->privacyExists());
    // Each word of the header sets one bit, so "id;user" gives two bits, 36 as a number.
    EXPECT_EQ(pi->privacyHdr.privacyBits, 4 | 32);
    ASSERT_TRUE(sip->replacesExists());
    EXPECT_EQ(pi->replaces.callIdText, "425928@bobster.example.org");
    EXPECT_EQ(pi->replaces.toTag, "7743");
    EXPECT_EQ(pi->replaces.fromTag, "6472");
    EXPECT_EQ(pi->replaces.earlyOnly, 1);
    ASSERT_TRUE(sip->reasonExists());
    // Two reasons from one line, split at the comma outside the quotes.
    ASSERT_EQ(pi->reasonHdr.count, 2);
    EXPECT_EQ(pi->reasonHdr.items[0]->protocol, 204u);
    // The cause is held as text, not as a number.
    EXPECT_EQ(pi->reasonHdr.items[0]->cause, "16");
    EXPECT_EQ(pi->reasonHdr.items[0]->text, "\"Terminated\"");
    // A parameter without a field of its own is kept as text behind the known ones.
    EXPECT_EQ(pi->reasonHdr.items[1]->otherParams, "foo=bar");
    ASSERT_TRUE(sip->warningExists());
    ASSERT_EQ(pi->warning.count, 2);
    EXPECT_EQ(pi->warning.items[0]->code, 270u);
    EXPECT_EQ(pi->warning.items[1]->agent, "x.example.com");

    auto bad = parsed(withBody(hdrs("NOTIFY sip:a@b SIP/2.0\r\n", "Subscription-State: active;expires=soon\r\nPrivacy: \r\n"), ""), &rc);
    ASSERT_EQ(rc, 0);
    // A bad parameter spoils the whole header: the state "active" alone would be good, but with
    // "expires=soon" the query answers false.
    EXPECT_FALSE(bad->subStateExists());
    // An explicit parse call works again each time and returns 1 for the failure, while the exists
    // query above answers from what it remembers.
    EXPECT_EQ(bad->parseSubState(), 1u) << "a second explicit run reports the failure again";
    EXPECT_FALSE(bad->privacyExists());
}

// ---- hostile input ------------------------------------------------------------------

TEST(SipHostileInput, LineFoldAroundEqualsInParameters)
{
    // EQUAL is SWS "=" SWS: a folded line may come before or after "=".
    const std::string text = withBody(
        "INVITE sip:bob@biloxi.example.com SIP/2.0\r\n"
        "Via: SIP/2.0/UDP a.example.com;branch=\r\n z9hG4bK74bf9\r\n"
        "Via: SIP/2.0/UDP b.example.com;branch\r\n =z9hG4bK55\r\n"
        "From: <sip:alice@atlanta.example.com>;tag=\r\n\t9fxced76sl\r\n"
        "To: <sip:bob@biloxi.example.com>\r\n"
        "Call-ID: c1@h\r\n"
        "CSeq: 1 INVITE\r\n"
        "Contact: <sip:alice@a.example.com>;newparam =\r\n newvalue\r\n",
        "");
    int rc = -1;
    auto sip = parsed(text, &rc);
    ASSERT_EQ(rc, 0);
    cSipParserInfo* pi = sip->getParserInfo();
    ASSERT_EQ(pi->via.numHeaders, 2);
    EXPECT_EQ(viaBranch(pi, 0), "z9hG4bK74bf9");
    EXPECT_EQ(viaBranch(pi, 1), "z9hG4bK55");
    EXPECT_EQ(std::string(pi->from.addr.tag.text, pi->from.addr.tag.length), "9fxced76sl");
    ASSERT_EQ(pi->contact.count, 1);
    // The parameter is written anew, without the blank before "=" and without the fold after it.
    EXPECT_EQ(pi->contact.items[0]->otherParams, "newparam=newvalue");
}

TEST(SipHostileInput, MalformedViaAnywhereFailsTheMessage)
{
    // One good and one bad value are put together in different places below, so that the position
    // is all that changes between the rows.
    const char* good = "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bK1\r\n";
    const char* bad = "Via: SIP/2.0/UDP ;;;\r\n";
    const struct
    {
        const char* name;
        std::string vias;
    } cases[] = {
        {"top", std::string(bad) + good + good},
        {"second of three", std::string(good) + bad + good},
        {"last", std::string(good) + good + bad},
        {"second value of one line", "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bK1, garbage\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        // hdrs() puts its own good Via in front, so even the row called "top" has a bad value
        // behind a good one. The case of a bad first Via is in the table of malformed messages.
        auto sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", c.vias.c_str()), ""), &rc);
        EXPECT_EQ(rc, 1);
        cSipParserInfo* pi = sip->getParserInfo();
        EXPECT_EQ(pi->errHeader, SIP_TOKEN_VIA);
        EXPECT_EQ(pi->errCode, -2);
        EXPECT_EQ(pi->errText, "parsing failure in Via header");
        // Not present although good values came before the bad one: a list that did not parse
        // whole is not to be used.
        EXPECT_EQ(pi->via.present, 0);
    }
}

TEST(SipHostileInput, ConflictingContentLengthsAreAFramingError)
{
    const struct
    {
        const char* name;
        const char* lengths;
        int rc;
    } cases[] = {
        {"two different", "Content-Length: 4\r\nContent-Length: 5\r\n", 2},
        {"compact and full, different", "l: 4\r\nContent-Length: 0\r\n", 2},
        {"equal values", "Content-Length: 4\r\nl: 4\r\n", 0},
        {"equal values, leading zero", "Content-Length: 4\r\nContent-Length: 04\r\n", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        // The blank line and the four body bytes are added by hand, because withBody would write a
        // Content-Length of its own.
        auto sip = parsed(hdrs("MESSAGE sip:a@b SIP/2.0\r\n", c.lengths) + "\r\nabcd", &rc);
        EXPECT_EQ(rc, c.rc);
        cSipParserInfo* pi = sip->getParserInfo();
        if (c.rc != 0)
        {
            EXPECT_EQ(pi->errCode, -2);
            EXPECT_EQ(pi->parseStruct.err_status, 400u);
        }
        else
        {
            EXPECT_EQ(sipm_ctrl(pi->msgBuf)->body_len, 4u);
        }
    }
}

// Without brackets the colons of an IPv6 address cannot be told from the one before a port: in
// "2001:db8::10:5070" the last group may be either. So the form is refused wherever a host is
// expected.
TEST(SipHostileInput, UnbracketedIpv6HostIsRefused)
{
    const struct
    {
        const char* name;
        const char* startLine;
        const char* extra;
    } cases[] = {
        {"Request-URI host", "OPTIONS sip:2001:db8::10 SIP/2.0\r\n", ""},
        {"Request-URI user@host:port", "OPTIONS sip:user@2001:db8::10:5070 SIP/2.0\r\n", ""},
        {"Via sent-by", "OPTIONS sip:a@b SIP/2.0\r\n", "Via: SIP/2.0/UDP 2001:db8::10;branch=z9hG4bK7\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        auto sip = parsed(withBody(hdrs(c.startLine, c.extra), ""), &rc);
        // Checks that the message fails and leaves open with which value, as that differs with the
        // header.
        EXPECT_NE(rc, 0);
    }
    // A Contact whose URI does not decode is not kept.
    int rc = -1;
    auto sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", "Contact: <sip:user@2001:db8::10:5070>\r\n"), ""),
                      &rc);
    // The frame of this address, name and brackets, is good and just the URI inside fails. The
    // Contact is then left out without failing the message, unlike the broken values that give 1
    // elsewhere in these tests.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sip->getParserInfo()->contact.count, 0);
    EXPECT_EQ(sip->getParserInfo()->contact.present, 0);
    // The bracketed forms stay good, and received (an address, not a host)
    // takes the plain form.
    sip = parsed(withBody(hdrs("OPTIONS sip:user@[2001:db8::10]:5070 SIP/2.0\r\n",
                                    "Contact: <sip:user@[2001:db8::10]:5070>\r\n"
                                    "Via: SIP/2.0/UDP [2001:db8::10];branch=z9hG4bK7;received=2001:db8::11\r\n"),
                               ""),
                      &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(sip->getParserInfo()->requestUri.sipUri.uriObject.host.port, 5070);
    // The host keeps its brackets, so it can be put in front of ":port" as it is.
    EXPECT_EQ(sip->getContactHost(0), "[2001:db8::10]");
    EXPECT_EQ(sip->getParserInfo()->via.numHeaders, 2);
}

TEST(SipHostileInput, RecognisedTokensTakeTheStandardSpelling)
{
    const struct
    {
        // The spelling in the message. Comparisons elsewhere can rely on the lower-case form, as
        // the getter gives the standard text of the token and not what was received.
        const char* received;
        const char* standard;
    } cases[] = {{"Tcp", "tcp"}, {"tls", "tls"}, {"SCTP", "sctp"}, {"uDp", "udp"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.received);
        const std::string contact = std::string("Contact: <sip:alice@a.example.com;transport=") + c.received + ">\r\n";
        int rc = -1;
        auto sip = parsed(withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", contact.c_str()), ""), &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(sip->getTopContactTransport(), c.standard);
    }
    // Identifiers that happen to spell a known word keep their own spelling.
    int rc = -1;
    auto sip = parsed(withBody(hdrs("SUBSCRIBE sip:a@b SIP/2.0\r\n", "Event: dialog;id=TAG\r\n"), ""), &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(sip->eventExists());
    // "TAG" would be a known word as a parameter name; as the value of id it is free text, and
    // changing its case would make it another id.
    EXPECT_EQ(sip->getEventId(), "TAG");
}

// Readers ask for the Via list again on a parsed message: the list that
// parsed whole is kept, its entries where they were (a Via an earlier reader
// holds stays valid), and the error record is set as a parse sets it; after
// releaseVia the headers are parsed again (the instrumented build reports a
// leak or a use after free otherwise).
TEST(SipParseVia, ParsingTwiceKeepsOneList)
{
    int rc = -1;
    auto sip = parsed(
        withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", "Via: SIP/2.0/TCP second.example.com;branch=z9hG4bK2\r\n"), ""),
        &rc);
    ASSERT_EQ(rc, 0);
    std::string first;
    ASSERT_EQ(sip->encodeViaAll(first), 0);
    cSipParserInfo* pi = sip->getParserInfo();
    ASSERT_EQ(pi->via.items.size(), 2u);
    // The address of the first entry is the witness: were the list built again, a reader who holds
    // this pointer would be left with freed memory.
    const sipp_via* top = pi->via.items[0]->viaObject;
    ASSERT_NE(top, nullptr);
    // Values of another failure are put in, so that the checks after parseVia show that it has
    // written the record even though it had nothing to parse.
    pi->errHeader = SIP_TOKEN_CONTACT;
    pi->errCode = -3;
    ASSERT_EQ(sip->parseVia(), 0u);
    EXPECT_EQ(pi->via.numHeaders, 2);
    EXPECT_EQ(pi->via.items[0]->viaObject, top) << "the kept list is not parsed again";
    EXPECT_EQ(std::string(top->branch.text, top->branch.length), "z9hG4bK-1");
    EXPECT_EQ(pi->errHeader, SIP_TOKEN_VIA);
    EXPECT_EQ(pi->errCode, 0);
    std::string second;
    ASSERT_EQ(sip->encodeViaAll(second), 0);
    EXPECT_EQ(second, first);

    // Ends the entries, so top must not be used from here on. The count goes to 0, and that is
    // what lets the next parseVia read the headers again.
    pi->releaseVia();
    EXPECT_EQ(pi->via.numHeaders, 0);
    ASSERT_EQ(sip->parseVia(), 0u);
    EXPECT_EQ(pi->via.numHeaders, 2);
    EXPECT_EQ(pi->via.present, 1);
    std::string third;
    ASSERT_EQ(sip->encodeViaAll(third), 0);
    EXPECT_EQ(third, first);
}

// A Via list that failed is parsed again at every ask, with the same
// outcome and error record as the first time.
TEST(SipParseVia, AFailedListIsParsedAgain)
{
    int rc = -1;
    auto sip = parsed(withBody(hdrs("OPTIONS sip:a@b SIP/2.0\r\n", "Via: SIP/2.0/UDP ;;;\r\n"), ""), &rc);
    ASSERT_EQ(rc, 1);
    cSipParserInfo* pi = sip->getParserInfo();
    // Two asks beyond the one made by the parse itself. Because the list did not parse whole, each
    // of them starts again; the count staying at 1 shows that the good first value is not added a
    // second time.
    for (int ask = 0; ask < 2; ++ask)
    {
        SCOPED_TRACE(ask);
        EXPECT_EQ(sip->parseVia(), 1u);
        EXPECT_EQ(pi->via.present, 0);
        EXPECT_EQ(pi->errHeader, SIP_TOKEN_VIA);
        EXPECT_EQ(pi->errCode, -2);
        EXPECT_EQ(pi->via.numHeaders, 1) << "the top Via parsed, the second did not";
    }
}

TEST(SipParseMessage, EveryViaIsKeptAndReencodedInOrder)
{
    // 34 Via values besides the one of hdrs(): some in the compact form and
    // some as a comma list; every one counts, in order.
    std::string vias;
    std::string expected = "Via: SIP/2.0/UDP host.example.com:5070;branch=z9hG4bK-1\r\n";
    // Goes through three forms in turn: i = 0 opens a comma list, i = 1 closes it on the same
    // line, i = 2 is a compact line. The last one, i = 33, would open a list with nothing to
    // follow, so the test for i + 1 < 34 gives it a line of its own.
    for (int i = 0; i < 34; ++i)
    {
        const std::string value =
            "SIP/2.0/UDP v" + std::to_string(i) + ".x.com;branch=z9hG4bK" + std::to_string(i);
        if (i % 3 == 2)
            vias += "v: " + value + "\r\n";
        else if (i % 3 == 0 && i + 1 < 34)
            vias += "Via: " + value + ",";
        else
            vias += (i % 3 == 1 ? " " : "Via: ") + value + "\r\n";
        // The expected text has one full line per value whatever form it was received in, with the
        // Via of hdrs() at the head.
        expected += "Via: " + value + "\r\n";
    }
    struct sViaCase
    {
        const char* name;
        std::string text;
        int count;
        std::string encoded;
    };
    const sViaCase cases[] = {
        {"35 Via values", withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", vias.c_str()), ""), 35, expected},
        {"one Via", withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", ""), ""), 1,
         "Via: SIP/2.0/UDP host.example.com:5070;branch=z9hG4bK-1\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        auto sip = parsed(c.text, &rc);
        ASSERT_EQ(rc, 0);
        cSipParserInfo* pi = sip->getParserInfo();
        ASSERT_EQ(pi->via.numHeaders, c.count);
        ASSERT_EQ(pi->via.items.size(), static_cast<std::size_t>(c.count));
        for (int i = 1; i < c.count; ++i)
        {
            // Entry 0 is the Via of hdrs(), so entry i holds the value numbered i - 1.
            EXPECT_EQ(viaHost(pi, i), "v" + std::to_string(i - 1) + ".x.com");
            EXPECT_EQ(viaBranch(pi, i), "z9hG4bK" + std::to_string(i - 1));
        }
        EXPECT_FALSE(sip->viaListCut());
        std::string kept;
        EXPECT_EQ(sip->encodeViaAll(kept), 0);
        EXPECT_EQ(kept, c.encoded);
        std::string fromText;
        // Takes the other way to the same text, from the received message and not from the decoded
        // list, and both have to agree.
        EXPECT_EQ(sip->encodeViaAllFromText(fromText), 0);
        EXPECT_EQ(fromText, c.encoded);
        // The bottom Via is the request's first sender: a response ends there.
        EXPECT_EQ(viaHost(pi, c.count - 1), c.count == 1 ? "host.example.com" : "v33.x.com");
    }
}

// A bad To with a bad From: the answer is decided by To (its header and
// code), the text names the From failure last; with a good From the text
// stays To's.
TEST(SipHostileInput, BadToAndBadFromNameOneHeader)
{
    const struct
    {
        const char* from;
        const char* text;
    } cases[] = {
        {"From: <sip:c@d\r\n", "Failed to parse name-addr in From header"},
        {"From: <sip:c@d>;tag=1\r\n", "Failed to parse name-addr in To header"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.from);
        int rc = -1;
        // To stands before From in the message, and both are bad in the first row. The header and
        // code of the first failure stay, while the text is written again by the second.
        auto sip = parsed(
            withBody(std::string("OPTIONS sip:a@b SIP/2.0\r\nTo: <sip:a@b\r\n") + c.from + "CSeq: 1 OPTIONS\r\n", ""),
            &rc);
        EXPECT_EQ(rc, 2);
        cSipParserInfo* pi = sip->getParserInfo();
        EXPECT_EQ(pi->errHeader, SIP_TOKEN_TO);
        EXPECT_EQ(pi->errCode, -2);
        EXPECT_EQ(pi->errText, c.text);
    }
}

// A malformed Contact is named with what failed: the status line built
// from the text reads "(Syntax error in Contact header)", never
// "( in Contact header)"; a broken message names no header.
TEST(SipHostileInput, AMalformedContactNamesWhatFailedAndTheHeader)
{
    // The last row differs from the others: its "<" is never closed, which breaks the framing of
    // the message, so the text speaks of the message and names no header.
    const struct
    {
        const char* contact;
        const char* text;
    } cases[] = {
        {"Contact: sip:@@;;\r\n", "Syntax error in Contact header"},
        {"Contact: <sip:x@y>;;\r\n", "Syntax error in Contact header"},
        {"Contact: <sip:2002@127.0.0.1:5060\r\n", "Message has syntax error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.contact);
        int rc = -1;
        auto sip = parsed(withBody(hdrs("REGISTER sip:127.0.0.1 SIP/2.0\r\n", c.contact), ""), &rc);
        EXPECT_NE(rc, 0);
        EXPECT_EQ(sip->getParserInfo()->errText, c.text);
    }
}

// ---- error records of the parse entry ---------------------------------------------------

TEST(SipParseEntry, ErrorRecordsOfTheMandatoryHeaders)
{
    int rc = -1;
    auto sip = parsed(withBody("OPTIONS sip:a@b SIP/2.0\r\nCSeq: seven OPTIONS\r\n", ""), &rc);
    EXPECT_EQ(rc, 1);
    cSipParserInfo* pi = sip->getParserInfo();
    EXPECT_EQ(pi->errHeader, SIP_TOKEN_CSEQ);
    EXPECT_EQ(pi->errCode, -2);
    const std::string suffix = " in CSeq header";
    // Needed before the subtraction below: with a shorter text it would wrap round to a huge
    // position and substr would throw.
    ASSERT_GE(pi->errText.size(), suffix.size());
    EXPECT_EQ(pi->errText.substr(pi->errText.size() - suffix.size()), suffix);

    // A start line that the engine does not recognise.
    sip = parsed(withBody("HELLO THERE\r\nCSeq: 1 OPTIONS\r\n", ""), &rc);
    EXPECT_EQ(rc, 2);
    // The old record went with the object that the assignment replaced, so the pointer has to be
    // fetched again.
    pi = sip->getParserInfo();
    EXPECT_EQ(pi->errText, "Message has syntax error");
    // No header is to blame for a bad start line, so the token is 0 and the code alone tells of
    // the failure.
    EXPECT_EQ(pi->errHeader, 0u);
    EXPECT_EQ(pi->errCode, -2);
    EXPECT_FALSE(sip->isResponse());
    // Tells the caller that nothing of the request line can be used. isResponse being false is not
    // enough for that, as it is false for an unreadable line as well.
    EXPECT_EQ(pi->requestLineUsable, 0);
}

// A broken message whose start line fails on its own names that failure:
// a request address that is a URN other than an emergency one gives the
// unsupported-scheme code; a start line read well leaves the syntax error.
TEST(SipParseEntry, ABrokenMessageKeepsTheFailureOfItsStartLine)
{
    const struct
    {
        const char* startLine;
        int32_t errCode;
    } cases[] = {
        {"INVITE urn:service:weather SIP/2.0\r\n", -4},
        {"INVITE sip:2002@127.0.0.1 SIP/2.0\r\n", -2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.startLine);
        int rc = -1;
        // The Contact without its ">" breaks the message in both rows, so the start line is the
        // one thing that can make the codes differ.
        auto sip = parsed(withBody(hdrs(c.startLine, "Contact: <sip:2002@127.0.0.1:5060\r\n"), ""), &rc);
        EXPECT_NE(rc, 0);
        EXPECT_EQ(sip->getParserInfo()->errCode, c.errCode);
    }
}

TEST(SipParsedMessage, TransparentBodyFitsIn2399Bytes)
{
    wibSpiInit();
    wibSpiIsMsgTrans = 1;
    wibSpiIsHdrTrans = 1;
    wibSpiIsBodyTrans = 1;
    wibSpiIsInHdrTransList[SIP_TOKEN_SUBJECT] = 1;
    // The collected header text is "Subject: " + value + CRLF; with the body
    // and the CRLF before it the total must not pass 2399 bytes.
    const std::string body(10, 'b');
    // The last size that fits and the first that does not.
    for (const std::size_t total : {std::size_t{2399}, std::size_t{2400}})
    {
        SCOPED_TRACE(total);
        // What is left for the value after the body, its CRLF and the 11 characters of the name
        // and line end: 2399 - 10 - 2 - 11 = 2376. The header text is then 2387 bytes long, and
        // 2387 + 2 + 10 gives 2399 again.
        const std::size_t valueLength = total - body.size() - 2 - std::strlen("Subject: \r\n");
        const std::string subject = "Subject: " + std::string(valueLength, 's') + "\r\n";
        int rc = -1;
        auto sip = parsed(withBody(hdrs("MESSAGE sip:a@b SIP/2.0\r\n",
                                        (subject + "Content-Type: text/plain\r\n").c_str()),
                                   body),
                          &rc);
        ASSERT_EQ(rc, 0);
        const std::string& trans = sip->getParserInfo()->transText;
        // A body that does not fit is left out whole, together with the CRLF before it; neither it
        // nor the header text is cut.
        if (total <= 2399)
            EXPECT_EQ(trans, subject + "\r\n" + body);
        else
            EXPECT_EQ(trans, subject);
    }
    // Clears the global switches again, so that the tests after this one parse without collecting.
    wibSpiIsMsgTrans = 0;
    wibSpiIsHdrTrans = 0;
    wibSpiIsBodyTrans = 0;
    wibSpiIsInHdrTransList[SIP_TOKEN_SUBJECT] = 0;
}

// A header without a token of its own is collected under either switch
// (unknown headers, or the appliance's untokenised headers) and left out
// when both are clear; a known header goes only by its byte of the list.
TEST(SipParsedMessage, UnknownHeadersCollectedUnderEitherSwitch)
{
    const struct
    {
        uint8_t unknown;
        uint8_t untokenized;
        // Becomes the header's byte in the list, which decides on its own: neither of the two
        // switches for unknown headers brings User-Agent in, as the first two rows show.
        uint8_t userAgentListed;
        const char* collected;
    } cases[] = {
        {1, 0, 0, "X-Mine: 1\r\n"},
        {0, 1, 0, "X-Mine: 1\r\n"},
        {1, 1, 1, "User-Agent: ua\r\nX-Mine: 1\r\n"},
        {0, 0, 1, "User-Agent: ua\r\n"},
        {0, 0, 0, ""},
    };
    wibSpiInit();
    wibSpiIsMsgTrans = 1;
    wibSpiIsHdrTrans = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.collected);
        // All three settings are written in each turn, so nothing carries over from the row
        // before.
        wibSpiIsUnknownHdrTrans = c.unknown;
        wibSpiIsUnTokenizedHdrTrans = c.untokenized;
        wibSpiIsInHdrTransList[SIP_TOKEN_USER_AGENT] = c.userAgentListed;
        int rc = -1;
        auto sip = parsed(withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", "User-Agent: ua\r\nX-Mine: 1\r\n"), ""), &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(sip->getParserInfo()->transText, c.collected);
    }
    wibSpiIsMsgTrans = 0;
    wibSpiIsHdrTrans = 0;
    wibSpiIsUnknownHdrTrans = 0;
    wibSpiIsUnTokenizedHdrTrans = 0;
    wibSpiIsInHdrTransList[SIP_TOKEN_USER_AGENT] = 0;
}

TEST(SipParseMessage, UserPartParametersInFixedOrder)
{
    // The recognised user-part parameters are listed oli, isup-oli, cpc, otg
    // whatever their order in the URI; the others follow as received.
    const struct
    {
        // The user part as it stands before "@". The contact built from it has user=phone, so the
        // text after the first ';' is read as parameters.
        const char* user;
        const char* expected;
    } cases[] = {
        {"+4989123;cpc=ordinary;oli=62", "oli=62;cpc=ordinary"},
        {"+4989123;otg=t1;foo=1;isup-oli=00;cpc=test;oli=62", "oli=62;isup-oli=00;cpc=test;otg=t1;foo=1;"},
        {"+4989123;foo=1", "foo=1"},
        {"+4989123", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.user);
        const std::string contact = std::string("Contact: <sip:") + c.user + "@gw.example.com;user=phone>\r\n";
        int rc = -1;
        auto sip = parsed(withBody(hdrs("INVITE sip:a@b SIP/2.0\r\n", contact.c_str()), ""), &rc);
        ASSERT_EQ(rc, 0);
        const SIP_URL* url = sip->getParserInfo()->contact.items[0]->uri.sipUrl;
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(url->user, "+4989123");
        // The text is put together from the recognised fields and then the rest, so a comparison
        // with the received user part has to allow for another order. In the second row foo=1
        // comes last and has a ';' behind it.
        EXPECT_EQ(url->otherUserParams, c.expected);
    }
}

// A ';' in a SIP URI's user part starts user parameters only for a
// telephone-subscriber (user=phone, or a number before the ';'); any other
// user is the whole text before '@' (RFC 3261 19.1.1, RFC 4475 3.1.1.10).
TEST(SipParseMessage, UserPartWithSemicolon)
{
    const struct
    {
        const char* uri;
        const char* user;
        const char* rn;
        int npdi;
    } cases[] = {
        {"sip:user;par=u%40example.net@example.com", "user;par=u%40example.net", "", 0},
        {"sip:alice;x=1;y@atlanta.example.com", "alice;x=1;y", "", 0},
        {"sip:+49abc;rn=1@gw.example.com", "+49abc;rn=1", "", 0},
        {"sip:alice;rn=+4989000@gw.example.com;user=phone", "alice", "+4989000", 0},
        {"sip:+4989123;npdi;rn=+4989000@gw.example.com", "+4989123", "+4989000", 1},
        {"sip:+1-212-555-0101;npdi@gw.example.com", "+1-212-555-0101", "", 1},
        {"sip:4989123;rn=77@gw.example.com", "4989123", "77", 0},
        {"sip:*67;rn=5@gw.example.com", "*67", "5", 0},
        {"sip:bob@biloxi.example.com", "bob", "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uri);
        // The same URI goes into the request line and into a Contact, since each place fills a
        // different record and the two have to split the user in the same way.
        const std::string start = std::string("INVITE ") + c.uri + " SIP/2.0\r\n";
        const std::string contact = std::string("Contact: <") + c.uri + ">\r\n";
        int rc = -1;
        auto sip = parsed(withBody(hdrs(start.c_str(), contact.c_str()), ""), &rc);
        ASSERT_EQ(rc, 0);
        cSipParserInfo* pi = sip->getParserInfo();
        // The Request-URI's decoded record and its offsets.
        const sSipUri_spi_t& ru = pi->requestUri.sipUri;
        EXPECT_EQ(std::string(ru.userText, static_cast<std::size_t>(ru.userLength)), c.user);
        EXPECT_EQ(std::string(ru.userParams.rn, static_cast<std::size_t>(ru.userParams.rnLength)), c.rn);
        EXPECT_EQ(ru.userParams.npdi, c.npdi);
        const sUriOffsets& o = pi->requestUri.offsets;
        // The offsets give a third view of the request address: a span and the text it refers to,
        // which must match the decoded record above.
        EXPECT_EQ(std::string(uriSpanText(o, o.user)), c.user);
        EXPECT_EQ(std::string(uriSpanText(o, o.userRn)), c.rn);
        // The same URI as an address.
        EXPECT_EQ(sip->getTopContactUser(), c.user);
        ASSERT_NE(pi->contact.items[0], nullptr);
        const SIP_URL* url = pi->contact.items[0]->uri.sipUrl;
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(url->user, c.user);
        EXPECT_EQ(url->userRn, c.rn);
    }
}

// The spam parameters come from the top Via value only, and the GRUU from
// the request-URI's gr parameter; a value that is absent reads as empty.
TEST(SipOnDemand, TopViaSpamParametersAndRequestUriGruu)
{
    // The four texts are compared as received, so the quotes of spam-detail are part of the
    // expected value.
    struct sRow
    {
        const char* name;
        const char* requestLine;
        const char* vias;
        const char* spam;
        const char* spamDetail;
        const char* suspicion;
        const char* gruu;
    };
    const sRow rows[] = {
        {"all three on the top Via", "INVITE sip:bob@b.example.com;gr=urn:uuid:f81d4fae-7dec-11d0-a765 SIP/2.0\r\n",
         "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bK-1;spam=3;spam-detail=\"robo caller\";NENA-CallSuspicion=2\r\n"
         "Via: SIP/2.0/UDP c.example.com;branch=z9hG4bK-2\r\n",
         "3", "\"robo caller\"", "2", "urn:uuid:f81d4fae-7dec-11d0-a765"},
        {"only a lower Via has them", "INVITE sip:bob@b.example.com SIP/2.0\r\n",
         "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bK-1\r\n"
         "Via: SIP/2.0/UDP c.example.com;branch=z9hG4bK-2;spam=9;NENA-CallSuspicion=1\r\n",
         "", "", "", ""},
        {"plain token GRUU", "INVITE sips:bob@b.example.com;gr=abc123;transport=tcp SIP/2.0\r\n",
         "Via: SIP/2.0/TLS a.example.com;branch=z9hG4bK-1;spam=1\r\n", "1", "", "", "abc123"},
        {"tel request-URI has no GRUU", "INVITE tel:+15551234567 SIP/2.0\r\n",
         "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bK-1\r\n", "", "", "", ""},
    };
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Built without hdrs(), whose own Via would come first and take the place of the top one
        // that the row is about.
        const std::string text = std::string(row.requestLine) + row.vias +
                                 "From: <sip:carol@chicago.example.com>;tag=f1\r\n"
                                 "To: <sip:dave@denver.example.com>\r\n"
                                 "Call-ID: call-1@host\r\nCSeq: 7 INVITE\r\nMax-Forwards: 69\r\n";
        int rc = -1;
        auto sip = parsed(withBody(text, ""), &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(sip->getTopViaSpam(), row.spam);
        EXPECT_EQ(sip->getTopViaSpamDetail(), row.spamDetail);
        EXPECT_EQ(sip->getTopViaNenaCallSuspicion(), row.suspicion);
        EXPECT_EQ(sip->getRequestUriGruu(), row.gruu);
    }
    // The getters also have to answer before any message was parsed, with an empty text.
    cSip empty;
    EXPECT_EQ(empty.getTopViaSpam(), "");
    EXPECT_EQ(empty.getRequestUriGruu(), "");
}

// The usual start of a Via value ("SIP/2.0/UDP ") is read as the general
// readers read any other spelling of it: the same tokens, texts and host.
TEST(SipParseMessage, ViaSentByReadTheSameWhateverItsSpelling)
{
    // Takes a copy of the text, so that two parts are equal when their characters are. Comparing
    // the original records would compare pointers into two different messages.
    struct sPart
    {
        uint64_t token;
        std::string text;
        bool operator==(const sPart&) const = default;
    };
    const auto part = [](const sipp_parm& p) { return sPart{p.token, std::string(p.text, p.length)}; };
    const struct
    {
        const char* usual;
        const char* other;
    } rows[] = {
        {"SIP/2.0/UDP a.example.com:5070;branch=z9hG4bK-1", "SIP/2.0/UDP\ta.example.com:5070;branch=z9hG4bK-1"},
        {"SIP/2.0/TCP a.example.com;branch=z9hG4bK-1", "SIP / 2.0 / TCP a.example.com;branch=z9hG4bK-1"},
        {"SIP/2.0/TLS 192.0.2.7:5061;branch=z9hG4bK-1", "sip/2.0/tls 192.0.2.7:5061;branch=z9hG4bK-1"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.usual);
        std::vector<cSipParserInfo*> infos;
        // Owns the two parsed messages. The pointers in infos lead into them, so they have to live
        // until the comparisons at the end of the row.
        std::vector<std::unique_ptr<cSip>> keep;
        for (const char* via : {row.usual, row.other})
        {
            const std::string text = std::string("OPTIONS sip:a@b SIP/2.0\r\nVia: ") + via +
                                     "\r\nFrom: <sip:c@d>;tag=1\r\nTo: <sip:a@b>\r\nCall-ID: x@y\r\n"
                                     "CSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n";
            int rc = -1;
            keep.push_back(parsed(withBody(text, ""), &rc));
            ASSERT_EQ(rc, 0) << via;
            infos.push_back(keep.back()->getParserInfo());
            ASSERT_EQ(infos.back()->via.numHeaders, 1);
        }
        const sipp_via& a = *infos[0]->via.items[0]->viaObject;
        const sipp_via& b = *infos[1]->via.items[0]->viaObject;
        EXPECT_EQ(part(a.protocol), part(b.protocol));
        EXPECT_EQ(part(a.version), part(b.version));
        EXPECT_EQ(part(a.transport), part(b.transport));
        // The protocol, version and transport above go through part(); the host has its own type,
        // so its text, port and type are compared one by one.
        EXPECT_EQ(std::string(a.host.text.text, a.host.text.length), std::string(b.host.text.text, b.host.text.length));
        EXPECT_EQ(a.host.port, b.host.port);
        EXPECT_EQ(a.host.type, b.host.type);
        // Together with the equality checked above this holds for the other spelling too: a Via
        // received with "sip" also gives "SIP".
        EXPECT_EQ(std::string(a.protocol.text, a.protocol.length), "SIP");
    }
}

// An IPv4 host is kept as its four bytes and given back as dotted text: in
// the request URI's record and in the contact's URL, every width of a byte.
TEST(SipParseMessage, Ipv4HostsGiveTheirDottedText)
{
    // The addresses have bytes of one, two and three digits in different places, with the smallest
    // and the largest value, as the dotted text is written anew from the four bytes.
    for (const char* host : {"0.0.0.0", "127.0.0.1", "9.10.99.100", "192.0.2.255", "255.255.255.255", "10.1.20.3"})
    {
        SCOPED_TRACE(host);
        const std::string h(host);
        // The extra text brings its own Content-Length and blank line, so the message is complete
        // without withBody. The temporary strings behind both c_str() calls live until hdrs has
        // returned.
        const std::string text = hdrs(("INVITE sip:bob@" + h + ":5060 SIP/2.0\r\n").c_str(),
                                      ("Contact: <sip:alice@" + h + ":5071>\r\nContent-Length: 0\r\n\r\n").c_str());
        int rc = -1;
        auto sip = parsed(text, &rc);
        ASSERT_EQ(rc, 0);
        const sSipUri_spi_t& uri = sip->getParserInfo()->requestUri.sipUri;
        EXPECT_EQ(std::string(uri.hostText, static_cast<std::size_t>(uri.hostLength)), h);
        EXPECT_EQ(sip->getTopContactHost(), h);
    }
}

// A tag given to a request whose To came without one: read as the To tag
// from then on and marked as given; a received tag, or a message without
// To, is left as it is; the text stays as received.
TEST(SipToTagGiven, OnlyARequestWithoutToTagTakesTheTagGiven)
{
    const std::string withoutTag = withBody(hdrs("INVITE sip:dave@denver.example.com SIP/2.0\r\n", ""), "");
    std::string withTag = withoutTag;
    withTag.replace(withTag.find("To: <sip:dave@denver.example.com>"), 33, "To: <sip:dave@denver.example.com>;tag=r7");
    std::string withoutTo = withoutTag;
    // Removes the To line with its CRLF: from "To: " up to the start of the Call-ID line, which is
    // the next header in hdrs().
    withoutTo.erase(withoutTo.find("To: "), withoutTo.find("Call-ID") - withoutTo.find("To: "));
    struct
    {
        const char* name;
        std::string text;
        const char* toTag;  // read after the tag "g1" was given
        bool given;
        // The tag that came with the message, empty if there was none. It is asked for after a tag
        // was given, so it must not show "g1".
        const char* received;
    } cases[] = {
        {"no tag", withoutTag, "g1", true, ""},
        {"tag received", withTag, "r7", false, "r7"},
        {"no To", withoutTo, "", false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        auto sip = parsed(c.text, &rc);
        EXPECT_FALSE(sip->isToTagAssigned());
        sip->assignToTag("g1");
        EXPECT_EQ(sip->getToTag(), c.toTag);
        EXPECT_EQ(sip->isToTagAssigned(), c.given);
        EXPECT_EQ(sip->getReceivedToTag(), c.received);
        // A second tag does not replace the first.
        sip->assignToTag("g2");
        // In the first row the tag is still "g1" and not "g2": once a To tag is known, whether
        // received or given, a later one is ignored.
        EXPECT_EQ(sip->getToTag(), c.toTag);
        // The To as received: the tag given is not in it.
        const cSipParserInfo* pi = sip->getParserInfo();
        // The text pointer may be null when no tag was received, and a string must not be built
        // from null even with length 0, so an empty literal takes its place.
        EXPECT_EQ(std::string(pi->to.addr.tag.text != nullptr ? pi->to.addr.tag.text : "", pi->to.addr.tag.length),
                  c.received);
    }
    cSip empty;
    // Without a message there is no To that could take the tag, so the call does nothing and the
    // queries after it answer as before.
    empty.assignToTag("g1");
    EXPECT_FALSE(empty.isToTagAssigned());
    EXPECT_TRUE(empty.getReceivedToTag().empty());
}
