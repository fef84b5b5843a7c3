// Message builder basics: text buffer growth, generic and fixed-name header
// adders, message end and body, application headers, statistics details,
// position bookkeeping and the header bit map. Dialog parts are elsewhere.
#include "OpRtt.h"
#include "sipMsg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// The length comes from the buffer and not from a search for the NUL, so a stray NUL inside the
// text or a wrong length shows up in the comparisons.
std::string text(const cSipMsg& m)
{
    return std::string(m.m_text.c_str(), m.m_text.length);
}
} // namespace

// Room is needed for the text plus its NUL. If the block is too small its capacity is doubled, and
// if that is still too little the block gets the needed size plus 10.
TEST(SipBuffer, GrowthRule)
{
    // 4995 bytes and the NUL need 4996 and fit into 5000. Ten more bytes need 5006, which one
    // doubling covers.
    cSipBuffer b(5000);
    const std::string big(4995, 'x');
    b.append(big.data(), big.size());
    EXPECT_EQ(b.capacity, 5000u);
    b.append("0123456789", 10);  // needs 5006: doubled
    EXPECT_EQ(b.capacity, 10000u);
    EXPECT_EQ(b.length, 5005u);
    EXPECT_EQ(b.data[b.length], '\0');

    cSipBuffer c(5000);
    // 10 + 20000 bytes and the NUL need 20011. Doubling gives only 10000, so the capacity becomes
    // 20011 + 10 = 20021.
    c.append("0123456789", 10);
    const std::string huge(20000, 'y');
    c.append(huge.data(), huge.size());  // needs 20011: doubling is not enough
    EXPECT_EQ(c.capacity, 20021u);
    EXPECT_EQ(c.length, 20010u);
    EXPECT_EQ(c.data[c.length], '\0');

    // Doubling a capacity of 0 gains nothing, so the first append takes the other branch of the
    // rule: 1 byte and the NUL need 2, plus 10 makes 12.
    cSipBuffer d;  // no block yet
    d.append('a');
    EXPECT_STREQ(d.c_str(), "a");
    EXPECT_EQ(d.capacity, 12u);
}

// The edge between an append written in the block and one that grows it:
// the text and its NUL fill the block exactly, one byte more doubles it; a
// null text of some length and an empty one change nothing but make a block.
TEST(SipBuffer, AppendAtTheEdgeOfTheBlock)
{
    struct sCase
    {
        const char* name;
        size_t capacity;  // of the block made first (0: none)
        size_t before;    // bytes appended first
        const char* text;
        size_t n;
        size_t wantLength;
        size_t wantCapacity;
    };
    // The first two rows lie on either side of the limit: 5 + 10 + 1 = 16 fits exactly, while 6 +
    // 10 + 1 = 17 doubles the block to 32. Without a block, an empty append still needs 1 byte for
    // the NUL and gives 1 + 10 = 11; "abc" needs 4 and gives 14.
    const sCase cases[] = {
        {"fills the block with its NUL", 16, 5, "0123456789", 10, 15, 16},
        {"one byte past: doubled", 16, 6, "0123456789", 10, 16, 32},
        {"an empty text", 16, 15, "", 0, 15, 16},
        {"a null text of a length", 16, 3, nullptr, 4, 3, 16},
        {"a null empty text into no block", 0, 0, nullptr, 0, 0, 11},
        {"into no block", 0, 0, "abc", 3, 3, 14},
    };
    for (const sCase& c : cases)
    {
        cSipBuffer b(c.capacity);
        const std::string first(c.before, 'x');
        // Even an empty append makes a block, so the rows without one must skip this call.
        // Otherwise the append under test would no longer be the first.
        if (c.before != 0)
            b.append(first.data(), first.size());
        b.append(c.text, c.n);
        // A null text must add nothing even when n is 4. It also must not reach the std::string
        // constructor, for which a null pointer with a length is undefined.
        const std::string want = first + (c.text != nullptr ? std::string(c.text, c.n) : std::string());
        EXPECT_EQ(b.length, c.wantLength) << c.name;
        EXPECT_EQ(b.capacity, c.wantCapacity) << c.name;
        EXPECT_EQ(std::string(b.c_str()), want) << c.name;
        // This is an ASSERT because the next line reads through the pointer; an EXPECT would carry
        // on and dereference null.
        ASSERT_NE(b.data, nullptr) << c.name;
        EXPECT_EQ(b.data[b.length], '\0') << c.name;
    }
    // Appends of literals and characters: the text as written.
    cSipBuffer line(8);
    // The first two appends use 6 characters and the NUL, 7 of the 8 bytes. The third needs 17, so
    // the block grows in the middle of the line and the earlier text has to be carried over.
    line.append("Via: ");
    line.append('S');
    line.append("IP/2.0/UDP");
    line.append(static_cast<const char*>(nullptr));
    EXPECT_STREQ(line.c_str(), "Via: SIP/2.0/UDP");
    EXPECT_EQ(line.length, 16u);
}

TEST(SipBuffer, ReplaceAndCopy)
{
    cSipBuffer b(8);
    b.append("Via: 10.0.0.10;x");
    // The new text may be longer or shorter than the range it replaces, and the tail ";x" moves
    // with it: 16 characters become 19 here and 14 after the next call.
    EXPECT_TRUE(b.replace(5, 9, "192.168.1.10", 12));
    EXPECT_STREQ(b.c_str(), "Via: 192.168.1.10;x");
    EXPECT_TRUE(b.replace(5, 12, "1.2.3.4", 7));
    EXPECT_STREQ(b.c_str(), "Via: 1.2.3.4;x");
    EXPECT_EQ(b.length, 14u);
    // Out of range: refused, text kept.
    EXPECT_FALSE(b.replace(10, 10, "z", 1));
    // The text is 14 long. Position 10 with 10 bytes would end at 20, and position 15 is already
    // past the end, so it is refused although no byte is to be removed.
    EXPECT_FALSE(b.replace(15, 0, "z", 1));
    EXPECT_STREQ(b.c_str(), "Via: 1.2.3.4;x");

    // The copy has a block of its own: appending to it must not show in the source.
    cSipBuffer copy(b);
    copy.append("!");
    EXPECT_STREQ(copy.c_str(), "Via: 1.2.3.4;x!");
    EXPECT_STREQ(b.c_str(), "Via: 1.2.3.4;x");
}

TEST(SipMsg, NewMessageAndEnd)
{
    cSipMsg m;
    EXPECT_EQ(m.m_text.length, 0u);
    EXPECT_EQ(m.m_text.capacity, 5000u);
    EXPECT_EQ(m.m_msgId, -1);
    EXPECT_EQ(m.m_ttudMid, -1);
    EXPECT_EQ(m.m_connHdl.m_connId, -1);
    EXPECT_EQ(m.m_xlaAddrType, 2);
    // The single allowed switch is what makes a second change2nextPath() return false in
    // sipMsgCancelTest.cpp.
    EXPECT_EQ(m.m_switchSourceIpInfo.m_maxSwitches, 1);
    m.buildEndOfMessage();
    EXPECT_EQ(text(m), "Content-Length: 0\r\n\r\n");

    // A header part already closed loses its extra empty line.
    cSipMsg n;
    // Content-Length must stand before the empty line that ends the headers. If the extra CRLF
    // were kept, the header would land behind that line and be read as body.
    n.addHeaders("Max-Forwards: 70\r\n\r\n");
    n.buildEndOfMessage();
    EXPECT_EQ(text(n), "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
}

TEST(SipMsg, AddHeadersLineEnd)
{
    // Whatever the input ends with, the text ends with exactly one CRLF: a missing end is added,
    // and a lone CR or LF is completed. Line ends inside a block stay as they are.
    struct sCase
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"X-A: 1", "X-A: 1\r\n"},
        {"X-A: 1\n", "X-A: 1\r\n"},
        {"X-A: 1\r", "X-A: 1\r\n"},
        {"X-A: 1\r\n", "X-A: 1\r\n"},
        {"A: 1\r\nB: 2", "A: 1\r\nB: 2\r\n"},
        {"\n", "\r\n"},
    };
    for (const sCase& c : cases)
    {
        cSipMsg m;
        m.addHeaders(c.in);
        EXPECT_EQ(text(m), c.out) << c.in;
        // The cSipBuffer overload has to give the same result as the one for C strings.
        cSipMsg viaBuffer;
        cSipBuffer block;
        block.append(c.in);
        viaBuffer.addHeaders(block);
        EXPECT_EQ(text(viaBuffer), c.out) << c.in;
    }
}

// A colon and a space are added only if the name holds no colon. A name with a colon is written
// unchanged, so "Subject:" gives "Subject:hello" without a space. The line end of the value is
// normalised as in addHeaders().
TEST(SipMsg, AddHeaderNameColon)
{
    cSipMsg a;
    a.addHeader("Subject", "hello");
    cSipMsg b;
    b.addHeader("Subject: ", "hello");
    EXPECT_EQ(text(a), "Subject: hello\r\n");
    EXPECT_EQ(text(b), "Subject: hello\r\n");
    cSipMsg c;
    c.addHeader("Subject:", "hello\n");
    EXPECT_EQ(text(c), "Subject:hello\r\n");
}

// addBody() adds just what is lacking for an empty line before the body: one CRLF after a finished
// header line, nothing after CRLF CRLF, and two after an open line. It writes no Content-Length
// itself; the caller has to supply a matching one.
TEST(SipMsg, BodyClosesHeaderPart)
{
    cSipMsg a;
    a.addHeaders("Content-Type: text/plain\r\nContent-Length: 2");
    a.addBody("hi");
    EXPECT_EQ(text(a), "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi");

    cSipMsg b;
    b.addHeaders("X: 1\r\n\r\n");
    b.addBody(std::string("v=0\r\n"));
    EXPECT_EQ(text(b), "X: 1\r\n\r\nv=0\r\n");

    cSipMsg c;  // no header line end at all
    cSipBuffer body;
    body.append("abc");
    c.m_text.append("X: 1");
    c.addBody(body);
    EXPECT_EQ(text(c), "X: 1\r\n\r\nabc");
}

TEST(SipMsg, FixedNameHeaders)
{
    cSipMsg m;
    // With false as second argument, zero and negative lengths write nothing. With true, a zero
    // length is written out.
    m.sipAddContentLength(0, false);
    m.sipAddContentLength(-3, false);
    EXPECT_EQ(text(m), "");
    m.sipAddContentLength(0, true);
    m.sipAddContentLength(129);
    m.sipAddContentType("application/sdp");
    m.sipAddMaxForward(70);
    m.sipAddUserAgent("Agent/1");
    // Null and empty values leave the header out altogether, so callers can pass optional values
    // without testing them.
    m.sipAddReason(nullptr);
    m.sipAddReason("");
    m.sipAddReason("Q.850;cause=16");
    m.sipAddXBrandelCallType(nullptr);
    m.sipAddXBrandelCallType("video");
    m.sipAddAllow();
    EXPECT_EQ(text(m), "Content-Length: 0\r\n"
                       "Content-Length: 129\r\n"
                       "Content-Type: application/sdp\r\n"
                       "Max-Forwards: 70\r\n"
                       "User-Agent: Agent/1\r\n"
                       "Reason: Q.850;cause=16\r\n"
                       "X-Brandel-Call-Type: video\r\n"
                       "Allow: REGISTER, INVITE, ACK, BYE, CANCEL, NOTIFY, SUBSCRIBE, REFER, UPDATE\r\n");

    // The static forms append to a caller's string and keep what is already in it.
    std::string s = "X: 1\r\n";
    cSipMsg::sipAddContentType(s, "text/plain");
    cSipMsg::sipAddContentType(s, std::string("message/sipfrag"));
    EXPECT_EQ(s, "X: 1\r\nContent-Type: text/plain\r\nContent-Type: message/sipfrag\r\n");
}

TEST(SipMsg, ApplicationHeaders)
{
    cSipMsg m;
    // A negative value means no header, but 0 is a valid Expires value. Retry-After differs: there
    // 0 also builds nothing.
    m.buildExpiresHeader(-1);
    EXPECT_EQ(m.m_expiresHdr, "");
    m.buildExpiresHeader(0);
    EXPECT_EQ(m.m_expiresHdr, "Expires: 0");
    m.buildExpiresHeader(3600);  // already set: the first value stays
    EXPECT_EQ(m.m_expiresHdr, "Expires: 0");

    m.buildRetryAfterHeader(0);
    EXPECT_EQ(m.m_retryAfterHdr, "");
    m.buildRetryAfterHeader(30);
    m.buildRetryAfterHeader(60);
    EXPECT_EQ(m.m_retryAfterHdr, "Retry-After: 30");

    cSipMsg e1;
    e1.buildEventHeader("dialog", "7");
    EXPECT_EQ(e1.m_eventHdr, "Event: dialog");
    cSipMsg e2;
    // A null event name stores nothing, so the next call can still set the header. Once it is set,
    // later calls are ignored, as "presence" shows.
    e2.buildEventHeader(nullptr, "77");
    EXPECT_EQ(e2.m_eventHdr, "");
    e2.buildEventHeader("refer", "77");
    EXPECT_EQ(e2.m_eventHdr, "Event: refer;id=77");
    e2.buildEventHeader("presence", nullptr);
    EXPECT_EQ(e2.m_eventHdr, "Event: refer;id=77");

    // A parameter is left out if its text is null or its number is 0, so this call yields only the
    // reason and the one below only the two numbers.
    m.buildSubscriptionStateHeader("terminated", "timeout", 0, 0);
    EXPECT_EQ(m.m_subscriptionStateHdr, "Subscription-State: terminated;reason=timeout");
    cSipMsg s;
    s.buildSubscriptionStateHeader("active", nullptr, 600, 5);
    EXPECT_EQ(s.m_subscriptionStateHdr, "Subscription-State: active;expires=600;retry-after=5");

    m.buildEventHeader("message-summary", nullptr);
    // The order of the output is fixed and does not follow the order of the build calls: Event was
    // built last but comes second. The stored strings carry no line end; it is added here.
    m.addApplicationHeaders();
    EXPECT_EQ(text(m), "Expires: 0\r\n"
                       "Event: message-summary\r\n"
                       "Retry-After: 30\r\n"
                       "Subscription-State: terminated;reason=timeout\r\n");
}

TEST(SipMsg, StatisticsDetails)
{
    cSipMsg m;
    m.setDetailsForStatistics(cSipEvent::eSend4XX, "486", 42u, "INVITE");
    EXPECT_EQ(m.m_statEvent, cSipEvent::eSend4XX);
    EXPECT_EQ(m.m_statText, "486");
    EXPECT_EQ(m.m_statNumber, 42u);
    EXPECT_EQ(m.m_statText2, "INVITE");
    // The third argument selects the overload: a number is followed by the second text, an event
    // by the number.
    m.setDetailsForStatistics(cSipEvent::eSendRequestAck, "ACK", cSipEvent::e4XXResponse, 7u);
    EXPECT_EQ(m.m_statEvent, cSipEvent::eSendRequestAck);
    EXPECT_EQ(m.m_statEvent2, cSipEvent::e4XXResponse);
    EXPECT_EQ(m.m_statNumber, 7u);
    EXPECT_EQ(m.m_statText2, "INVITE");  // untouched by the second form
}

TEST(SipMsg, UpdateMyIndexs)
{
    cSipMsg m;
    m.m_toPos = 100;
    m.m_toLen = 30;
    m.m_fromPos = 130;
    m.m_fromLen = 20;
    m.m_viaPos = 10;
    m.m_viaLen = 20;  // wholly before: untouched
    // Four bytes are inserted at offset 120. To covers 100 to 130 and contains that offset, so its
    // length grows to 34. From starts at 130, behind it, and moves to 134 with its length kept.
    m.updateMyIndexs(120, 4);
    EXPECT_EQ(m.m_toPos, 100);
    EXPECT_EQ(m.m_toLen, 34);
    EXPECT_EQ(m.m_fromPos, 134);
    EXPECT_EQ(m.m_fromLen, 20);
    EXPECT_EQ(m.m_viaPos, 10);
    EXPECT_EQ(m.m_viaLen, 20);
    EXPECT_EQ(m.m_contactPos, 0);  // unset: untouched
    EXPECT_EQ(m.m_contactLen, 0);

    // A removal of 3 bytes is passed as the 16-bit complement.
    m.updateMyIndexs(120, static_cast<uint16_t>(-3));
    EXPECT_EQ(m.m_toLen, 31);
    EXPECT_EQ(m.m_fromPos, 131);
}

TEST(SipHeaderBitMap, Classification)
{
    struct sCase
    {
        const char* line;
        int word;
        uint32_t bit;
    } cases[] = {
        {"Accept: application/sdp", 0, cSipHeaderBitMap::ACCEPT},
        {"accept-encoding: gzip", 0, cSipHeaderBitMap::ACCEPT_ENCODING},
        {"Accept-Language: en", 0, cSipHeaderBitMap::ACCEPT_LANGUAGE},
        {"Allow: INVITE", 0, cSipHeaderBitMap::ALLOW},
        {"Call-ID: x", 0, cSipHeaderBitMap::CALL_ID},
        {"i: x", 0, cSipHeaderBitMap::CALL_ID},
        {"m: <sip:a@b>", 0, cSipHeaderBitMap::CONTACT},
        {"Content-Language: de", 0, cSipHeaderBitMap::CONTENT_LENGTH},
        {"e: gzip", 0, cSipHeaderBitMap::CONTENT_ENCODING},
        {"CSEQ\t: 1 INVITE", 0, cSipHeaderBitMap::CSEQ},
        {"In-Reply-To: x", 0, cSipHeaderBitMap::IN_REPLY_TO},
        {"Min-Expires: 60", 0, cSipHeaderBitMap::MIN_EXPIRES},
        {"Reason: SIP;cause=200", 0, cSipHeaderBitMap::REASON},
        {"RAck: 1 1 INVITE", 0, cSipHeaderBitMap::RACK},
        {"Record-Route: <sip:p>", 1, cSipHeaderBitMap::RECORD_ROUTE},
        {"Route: <sip:p>", 1, cSipHeaderBitMap::ROUTE},
        {"RSeq: 1", 1, cSipHeaderBitMap::RSEQ},
        {"s: subject", 1, cSipHeaderBitMap::SUBJECT},
        {"k: 100rel", 1, cSipHeaderBitMap::SUPPORTED},
        {"t: <sip:a@b>", 1, cSipHeaderBitMap::TO},
        {"v: SIP/2.0/UDP h", 1, cSipHeaderBitMap::VIA},
        {"WWW-Authenticate: Digest", 1, cSipHeaderBitMap::WWW_AUTHENTICATE},
        {"User-Agent: x", 1, cSipHeaderBitMap::USER_AGENT},
    };
    // Checking the other words for 0 proves that a line sets its own bit and no other. The rows
    // cover mixed case, compact names and white space before the colon.
    for (const sCase& c : cases)
    {
        cSipHeaderBitMap map;
        map.parse_headers(c.line);
        EXPECT_EQ(map.m_bits[c.word], c.bit) << c.line;
        EXPECT_EQ(map.m_bits[1 - c.word], 0u) << c.line;
        EXPECT_EQ(map.m_bits[2], 0u);
    }
    // Names that set nothing: Content-Type, compact f and c, unknown
    // headers, a name only prefixed by a known one.
    for (const char* line : {"Content-Type: text/plain", "f: <sip:a@b>", "c: text/plain", "X-Foo: 1",
                             "Tolerance: x", "Viaduct: 1", ""})
    {
        cSipHeaderBitMap map;
        map.parse_headers(line);
        EXPECT_EQ(map.m_bits[0] | map.m_bits[1], 0u) << line;
    }
}

TEST(SipHeaderBitMap, BlockAndLimits)
{
    cSipHeaderBitMap map;
    // The bits of all lines of a block add up in the same map.
    map.parse_headers("Contact: <sip:a@b>\r\nl: 0\r\n");
    EXPECT_EQ(map.m_bits[0], cSipHeaderBitMap::CONTACT | cSipHeaderBitMap::CONTENT_LENGTH);

    // A continuation line is not classified as a header of its own.
    cSipHeaderBitMap cont;
    cont.parse_headers("Subject: a\r\n To: folded\r\nFrom: <sip:x@y>\r\n");
    EXPECT_TRUE(cont.hasSecond(cSipHeaderBitMap::SUBJECT));
    EXPECT_FALSE(cont.hasSecond(cSipHeaderBitMap::TO));
    EXPECT_TRUE(cont.hasFirst(cSipHeaderBitMap::FROM));

    // Only lines starting below offset 2000 are classified.
    auto startingAt = [](size_t offset) {
        // The pad line takes 7 characters for its name, offset - 9 for the filler and 2 for the
        // CRLF, so To starts exactly at offset. The offset must be at least 9, or the unsigned
        // subtraction wraps.
        std::string s = "X-Pad: " + std::string(offset - 9, 'p') + "\r\n";
        s += "To: <sip:a@b>\r\n";
        return s;
    };
    cSipHeaderBitMap at1999;
    at1999.parse_headers(startingAt(1999).c_str());
    EXPECT_TRUE(at1999.hasSecond(cSipHeaderBitMap::TO));
    cSipHeaderBitMap at2000;
    at2000.parse_headers(startingAt(2000).c_str());
    EXPECT_FALSE(at2000.hasSecond(cSipHeaderBitMap::TO));
}

// Trace lines of a message: written under per-call trace even with every
// level off, not written otherwise.
TEST(SipMsg, PerCallTraceFlag)
{
    // mkdtemp() overwrites the XXXXXX in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/sipmsgtrcXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv("VYT_LOG_DIR", dir, 1);
    OpRttInit(-1, "sipcmn_msg_test");
    OpRttReopen();
    auto readAll = [] {
        std::ifstream f(OpRttTraceFilePath());
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    // Text already in the trace file is skipped by cutting at this size, so only lines written by
    // the two messages below are judged.
    const size_t start = readAll().size();

    // Both messages go through the same removal of an extra CRLF; only the flag differs.
    cSipMsg quiet;
    quiet.addHeaders("X: 1\r\n\r\n");
    quiet.buildEndOfMessage();
    EXPECT_EQ(readAll().substr(start).find("erase extra CRLF"), std::string::npos);

    cSipMsg traced;
    traced.m_callTraceFlag = true;
    traced.addHeaders("X: 1\r\n\r\n");
    traced.buildEndOfMessage();
    const std::string written = readAll().substr(start);
    EXPECT_NE(written.find("[src/sipMsg_"), std::string::npos) << written;
    EXPECT_NE(written.find("] erase extra CRLF"), std::string::npos) << written;
    std::error_code ec;
    // The error_code overload does not throw if the directory cannot be removed.
    std::filesystem::remove_all(dir, ec);
}
