// Header lines and values read from raw message text: the response-header and From-line copies
// (forms, folding, the body, buffer limits, text without a final line end), the value readers,
// the one walk of an error answer's log line, the authentication key and the character classes.
#include "sipCmnChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string kInvite =
    "INVITE sip:bob@example.com SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n"
    "v: SIP/2.0/TCP 192.0.2.2\r\n"
    "Max-Forwards: 70\r\n"
    "To: Bob <sip:bob@example.com;transport=tcp>\r\n"
    "f: Alice <sip:alice@example.com:5070>;tag=9\r\n"
    "Call-ID: abc@192.0.2.1\r\n"
    "CSeq: 314 INVITE\r\n"
    "Contact: <sip:alice@192.0.2.1>\r\n"
    "Content-Length: 4\r\n"
    "\r\n"
    "To: x";

std::string extract(const std::string& text, bool leaveOutTo, unsigned long size = 4096, unsigned* rc = nullptr)
{
    std::vector<char> buf(size + 1, '#');
    const unsigned n = extractResponseHeaders(text.data(), text.size(), buf.data(), size, leaveOutTo);
    if (rc != nullptr)
        *rc = n;
    EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
    return n == 0xFFFFFFFFu ? std::string("<too small>") : std::string(buf.data());
}
} // namespace

TEST(RawText, ResponseHeadersInTheirOrderWithAndWithoutTo)
{
    const std::string withoutTo = "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n"
                                  "v: SIP/2.0/TCP 192.0.2.2\r\n"
                                  "f: Alice <sip:alice@example.com:5070>;tag=9\r\n"
                                  "Call-ID: abc@192.0.2.1\r\n"
                                  "CSeq: 314 INVITE\r\n";
    unsigned rc = 0;
    EXPECT_EQ(extract(kInvite, true, 4096, &rc), withoutTo);
    EXPECT_EQ(rc, withoutTo.size());
    const std::string withTo = extract(kInvite, false);
    EXPECT_NE(withTo.find("To: Bob <sip:bob@example.com;transport=tcp>\r\nf: Alice"), std::string::npos);
    EXPECT_EQ(withTo.find("To: x"), std::string::npos) << "the body is not read";
}

TEST(RawText, FoldedLinesAndBareLineEnds)
{
    const std::string text = "SIP/2.0 200 OK\nVia: SIP/2.0/UDP a\n  ;branch=z9hG4bK2\nSubject: x\n y\ni:id1\n\nVia: body";
    EXPECT_EQ(extract(text, true), "Via: SIP/2.0/UDP a\r\n  ;branch=z9hG4bK2\r\ni:id1\r\n");
}

TEST(RawText, LastHeaderWithoutLineEndAndNul)
{
    EXPECT_EQ(extract(std::string("X: 1\r\nCSeq: 1 BYE"), true), "CSeq: 1 BYE");
    const std::string withNul("CSeq: 1 BYE\r\n\0Via: hidden\r\n", 27);
    EXPECT_EQ(extract(withNul, true), "CSeq: 1 BYE\r\n");
    // The length bounds the walk even when the text goes on.
    EXPECT_EQ(extract(std::string("CSeq: 1 BYE\r\nVia: x\r\n").substr(0, 6), true), "CSeq: ");
}

TEST(RawText, BufferLimits)
{
    const std::string text = "CSeq: 1 BYE\r\n\r\n";  // copies "CSeq: 1 BYE\r\n" (13 bytes) and a NUL
    unsigned rc = 0;
    EXPECT_EQ(extract(text, true, 14, &rc), "CSeq: 1 BYE\r\n");
    EXPECT_EQ(rc, 13u);
    // The line end is written only while more than two bytes are free, so the NUL always fits after it.
    EXPECT_EQ(extract(text, true, 13, &rc), "CSeq: 1 BYE");
    EXPECT_EQ(rc, 11u);
    EXPECT_EQ(extract(text, true, 12), "CSeq: 1 BYE");
    extract(text, true, 11, &rc);
    EXPECT_EQ(rc, 0xFFFFFFFFu);  // no room for the NUL
    extract(text, true, 5, &rc);
    EXPECT_EQ(rc, 0xFFFFFFFFu);
    const std::string big = "Via: " + std::string(100000, 'a') + "\r\n\r\n";
    extract(big, true, 4096, &rc);
    EXPECT_EQ(rc, 0xFFFFFFFFu);
}

TEST(RawText, FromLineOnly)
{
    char buf[256];
    const unsigned n = extractFromHeader(kInvite.data(), kInvite.size(), buf, sizeof(buf));
    EXPECT_STREQ(buf, "f: Alice <sip:alice@example.com:5070>;tag=9\r\n");
    EXPECT_EQ(n, std::strlen(buf));
    const std::string longForm = "From:<sip:a@b>\r\nFromage: no\r\n\r\n";
    extractFromHeader(longForm.data(), longForm.size(), buf, sizeof(buf));
    EXPECT_STREQ(buf, "From:<sip:a@b>\r\n");
    EXPECT_EQ(extractFromHeader(nullptr, 10, buf, sizeof(buf)), 0xFFFFFFFFu);
}

TEST(RawText, ValueReaders)
{
    std::string v;
    getHdrFromSipMsg(kInvite, "call-id", v);
    EXPECT_EQ(v, "Call-ID: abc@192.0.2.1");
    getFromUserFromSipMsg("From: A <sip:alice@example.com>\r\n", v);
    EXPECT_EQ(v, "alice");
    getToUserHostFromSipMsg(kInvite, v);
    EXPECT_EQ(v, "bob@example.com");
    getCallIdFromSipMsg(kInvite, v);
    EXPECT_EQ(v, "abc@192.0.2.1");
    getCSeqMethodFromSipMsg(kInvite, v);
    EXPECT_EQ(v, "INVITE");

    struct
    {
        const char* text;
    } missing[] = {{"From: sip:alice@example.com\r\n"}, {"From: <sip:alice>\r\n"}, {"From: <sip:a@b>"}, {""}};
    for (const auto& m : missing)
    {
        v = "old";
        getFromUserFromSipMsg(m.text, v);
        EXPECT_EQ(v, "") << m.text;
    }
    v = "old";
    getCSeqMethodFromSipMsg("CSeq:1\r\n", v);
    EXPECT_EQ(v, "");
    getHdrFromSipMsg("Via: x\r\nCSeq: 1 BYE", "CSeq", v);  // the last header without its CR LF
    EXPECT_EQ(v, "");
    getHdrFromSipMsg("Via: x\r\nCSeq: 1 BYE\n", "CSeq", v);  // a bare LF is no line end here
    EXPECT_EQ(v, "");
    getHdrFromSipMsg("To: a\r\n", nullptr, v);
    EXPECT_EQ(v, "");

    // The first place the name and its colon stand, in any case; never
    // past the end of the text.
    const struct
    {
        const char* text;
        const char* name;
        const char* line;
    } found[] = {
        {"Via: x\r\ncseq: 2 ACK\r\n", "CSeq", "cseq: 2 ACK"},
        {"Via: x\r\nCSEQ: 2 ACK\r\n", "cseq", "CSEQ: 2 ACK"},
        {"Via: x\r\nTo", "To", ""},
        {"Via: x\r\nTo:", "To", ""},
        {"Via: x\r\nTox: b\r\nTo: c\r\n", "To", "To: c"},
    };
    for (const auto& f : found)
    {
        v = "old";
        getHdrFromSipMsg(f.text, f.name, v);
        EXPECT_EQ(v, f.line) << f.text;
    }
}

// The one walk for an error answer's log line gives each value exactly as
// its own reader does: the first place of each name (also inside another
// header's value, or a longer name's end), in any case, the compact forms
// not taken, a line without its CR LF empty, names in any order.
TEST(RawText, LogHeadersInOneWalkAsTheirReaders)
{
    const std::string cases[] = {
        kInvite,
        "SIP/2.0 503 Service Unavailable\r\nVia: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK1\r\n"
        "From: <sip:2001@example.com>;tag=1\r\nTo: <sip:2002@example.com>\r\nCall-ID: 7@h\r\n"
        "CSeq: 1 INVITE\r\nRetry-After: 200\r\n\r\n",
        "CSEQ: 9 BYE\r\ncall-id:   spaced\r\nTO: <sip:b@h;user=phone>\r\nFROM: <sip:a@h>\r\n",
        "Reply-To: <sip:r@reply>\r\nTo: <sip:b@h>\r\n",                 // To first inside Reply-To
        "Subject: From: <sip:x@s>\r\nFrom: <sip:a@h>\r\n",              // From first inside a value
        "f: <sip:a@h>\r\nt: <sip:b@h>\r\ni: short\r\n",                 // compact forms: no value
        "From: <sip:a@h>;tag=1",                                          // no CR LF: no value
        "From: <sip:a@h>\r\nFrom: <sip:second@h>\r\nCSeq: 1\r\n",
        "To:",
        "Call-Id",
        "tTfFcC",
        "",
    };
    for (const std::string& text : cases)
    {
        sSipLogHeaders h;
        h.fromUser = h.toUserHost = h.callId = h.method = "old";
        getLogHeadersFromSipMsg(text, h);
        std::string from, to, callId, method;
        getFromUserFromSipMsg(text, from);
        getToUserHostFromSipMsg(text, to);
        getCallIdFromSipMsg(text, callId);
        getCSeqMethodFromSipMsg(text, method);
        EXPECT_EQ(h.fromUser, from) << text;
        EXPECT_EQ(h.toUserHost, to) << text;
        EXPECT_EQ(h.callId, callId) << text;
        EXPECT_EQ(h.method, method) << text;
    }
    sSipLogHeaders h;
    getLogHeadersFromSipMsg(cases[1], h);
    EXPECT_EQ(h.fromUser, "2001");
    EXPECT_EQ(h.toUserHost, "2002@example.com");
    EXPECT_EQ(h.callId, "7@h");
    EXPECT_EQ(h.method, "INVITE");
    getLogHeadersFromSipMsg(cases[3], h);
    EXPECT_EQ(h.toUserHost, "r@reply");
    getLogHeadersFromSipMsg(cases[4], h);
    EXPECT_EQ(h.fromUser, "x");
}

TEST(RawText, AuthKeyAndWhiteSpace)
{
    const struct
    {
        const char* uri;
        const char* key;
    } cases[] = {
        {"sip:alice@example.com:5070;transport=tcp", "alice@example.com"},
        {"<sip:alice@example.com>", "alice@example.com"},
        {"sip:example.com", "@example.com"},
        {"no-colon", "@"},
        {"sip:alice@example.com", "alice@example.com"},
        {"a;b:c@d", "@"},
    };
    for (const auto& c : cases)
    {
        std::string key = "old";
        getAuthKey(c.uri, key);
        EXPECT_EQ(key, c.key) << c.uri;
    }
    std::string out = "x";
    EXPECT_EQ(removeWhiteSpace(" <sip:a@b>\t;tag=1\r\n", out), 19u);
    EXPECT_EQ(out, "x<sip:a@b>;tag=1");
}

TEST(RawText, CharacterClasses)
{
    EXPECT_EQ(cSipCharClass::m_char_class_map[0], 1);
    EXPECT_EQ(cSipCharClass::m_char_class_map[static_cast<unsigned char>('\r')], 2);
    EXPECT_EQ(cSipCharClass::m_char_class_map[static_cast<unsigned char>('\n')], 2);
    for (char c : std::string("CFITVcfitv"))
        EXPECT_EQ(cSipCharClass::m_char_class_map[static_cast<unsigned char>(c)], 4) << c;
    EXPECT_EQ(cSipCharClass::m_char_class_map[static_cast<unsigned char>('X')], 0);
    EXPECT_EQ(cSipCharClass::m_char_class_map[0xFF], 0);
}

// Which lines each copy takes, by their name's first characters in any case: the names the
// answers repeat (long and compact forms), the names that only start like them, and the
// characters whose upper-case bit alone differs from a letter's ("@" is "`" without it).
TEST(RawText, LineSelectionByNameInAnyCase)
{
    struct sCase
    {
        const char* line;
        bool response;  // taken by the response-header copy with To
        bool from;      // taken by the From-line copy
    };
    const sCase cases[] = {
        {"Via: a", true, false},           {"VIA: a", true, false},       {"vIa:a", true, false},
        {"Viaduct: a", true, false},       {"v: a", true, false},         {"V\ta", true, false},
        {"V a", true, false},              {"Vx: a", false, false},       {"Call-ID: a", true, false},
        {"CALL-id: a", true, false},       {"Call_ID: a", false, false},  {"CSEQ: 1 BYE", true, false},
        {"cseq 1", true, false},           {"CSeqx: 1", true, false},     {"Contact: a", false, false},
        {"c: a", false, false},            {"Content-Length: 0", false, false},
        {"To: a", true, false},            {"TO: a", true, false},        {"t: a", true, false},
        {"Tolerance: a", true, false},     {"Tx: a", false, false},       {"T", false, false},
        {"From: a", true, true},           {"FROM\ta", true, true},       {"from a", true, true},
        {"From", true, false},             {"Fromage: a", true, false},   {"f: a", true, true},
        {"F\ta", true, true},              {"Fr: a", false, false},       {"i: a", true, false},
        {"I\ta", true, false},             {"Id: a", false, false},       {"Supported: a", false, false},
        {"C@ll-ID: a", false, false},      {"V@a: a", false, false},      {"Fr@m: a", false, false},
    };
    for (const sCase& c : cases)
    {
        const std::string text = std::string(c.line) + "\r\n\r\n";
        const std::string line = std::string(c.line) + "\r\n";
        EXPECT_EQ(extract(text, false), c.response ? line : std::string()) << c.line;
        const bool to = (c.line[0] | 0x20) == 't';
        EXPECT_EQ(extract(text, true), c.response && !to ? line : std::string()) << c.line << " (To left out)";
        char buf[64];
        extractFromHeader(text.data(), text.size(), buf, sizeof(buf));
        EXPECT_EQ(std::string(buf), c.from ? line : std::string()) << c.line;
    }
}
