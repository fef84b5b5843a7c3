// Stream framing of SIP (Content-Length) and CSTA (8-byte header): complete,
// split and pipelined messages, messages the framer hands on for the parser
// to judge (any SIP version, any byte in a header value), and the inputs that
// must cut a peer off.
#include "TtudFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ttud;

namespace
{
// Feeds `chunks` one after the other as a connection would and collects the
// messages; stops at the first error and returns its text in `error`.
std::vector<std::string> feed(iStreamFramer& fr, const std::vector<std::string>& chunks, std::string& error)
{
    std::vector<std::string> out;
    std::string buf;
    error.clear();
    for (const std::string& c : chunks)
    {
        buf += c;
        for (;;)
        {
            const sFrame f = fr.next(buf.data(), buf.size());
            if (f.m_result == FRAME_ERROR)
            {
                error = f.m_error;
                return out;
            }
            if (f.m_result == FRAME_MESSAGE)
                out.push_back(buf.substr(f.m_start, f.m_length));
            buf.erase(0, f.m_consumed);
            if (f.m_result == FRAME_NEED_MORE)
                break;
        }
    }
    return out;
}

const std::string kOptions = "OPTIONS sip:a@b SIP/2.0\r\nCall-ID: x\r\nContent-Length: 0\r\n\r\n";
const std::string kInvite = "INVITE sip:a@b SIP/2.0\r\nl: 4\r\n\r\nv=0\n";
const char kNulHeader[] = "INVITE sip:a@b SIP/2.0\r\nX: a\0b\r\n\r\n";
// A display name whose quoted-pairs carry BEL, NUL and DEL (RFC 3261 25.1
// quoted-pair; the "wide range of valid characters" torture message).
const char kQuotedControls[] = "!interesting-Method0123456789_*+`.%indeed'~ sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*@example.com SIP/2.0\r\n"
                               "Via: SIP/2.0/TCP host1.example.com;branch=z9hG4bK-.!%66*_+`'~\r\n"
                               "To: \"BEL:\\\x07 NUL:\\\0 DEL:\\\x7F\" <sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*@example.com>\r\n"
                               "From: token1~` token2'+_ token3*%!.- <sip:mundane@example.com>;tag=_token~1'+`*%!-.\r\n"
                               "Call-ID: intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{\r\n"
                               "CSeq: 139122385 !interesting-Method0123456789_*+`.%indeed'~\r\n"
                               "Max-Forwards: 255\r\n"
                               "Content-Length: 0\r\n\r\n";
// An OPTIONS of another SIP version (the "unknown protocol version" torture
// message): framed and handed on, for the parser to answer 505.
const std::string kBadVersion = "OPTIONS sip:t.watson@example.org SIP/7.0\r\n"
                                "Via:     SIP/7.0/UDP c.example.com;branch=z9hG4bKkdjuw\r\n"
                                "Max-Forwards:     70\r\n"
                                "From:    A. Bell <sip:a.g.bell@example.com>;tag=qweoiqpe\r\n"
                                "To:      T. Watson <sip:t.watson@example.org>\r\n"
                                "Call-ID: 31417@c.example.com\r\n"
                                "CSeq:    1 OPTIONS\r\n"
                                "l: 0\r\n\r\n";
const char kNulMethod[] = "OPT\0ONS sip:a@b SIP/2.0\r\n\r\n";
std::string text(const char* s, std::size_t n) { return std::string(s, n - 1); }
const std::string k200 = "SIP/2.0 200 OK\r\nContent-Length :  3 \r\n\r\nabc";
} // namespace

struct sSipCase
{
    const char* m_name;
    std::vector<std::string> m_chunks;
    std::vector<std::string> m_messages;
    bool m_error;
};

TEST(SipStreamFramer, FramesOrCutsOff)
{
    const std::string big(40000, 'x');
    const std::vector<sSipCase> cases = {
        {"one message", {kOptions}, {kOptions}, false},
        {"pipelined", {kOptions + kInvite + k200}, {kOptions, kInvite, k200}, false},
        {"byte by byte", [] { std::vector<std::string> v; for (char c : kInvite) v.emplace_back(1, c); return v; }(), {kInvite}, false},
        {"split in body", {kInvite.substr(0, 30), kInvite.substr(30)}, {kInvite}, false},
        {"keep-alive CRLF before", {"\r\n\r\n", "\r\n" + kOptions}, {kOptions}, false},
        {"no Content-Length means no body", {"ACK sip:a@b SIP/2.0\r\nCSeq: 1 ACK\r\n\r\n"}, {"ACK sip:a@b SIP/2.0\r\nCSeq: 1 ACK\r\n\r\n"}, false},
        {"folded Content-Length", {"BYE sip:a@b SIP/2.0\r\nContent-Length:\r\n 2\r\n\r\nhi"}, {"BYE sip:a@b SIP/2.0\r\nContent-Length:\r\n 2\r\n\r\nhi"}, false},
        {"binary garbage", {std::string("\x16\x03\x01\x00", 4)}, {}, true},
        {"text garbage line", {"hello there\r\n"}, {}, true},
        {"garbage after a body longer than announced", {"INVITE sip:a@b SIP/2.0\r\nl: 2\r\n\r\nv=0 extra\r\n"}, {"INVITE sip:a@b SIP/2.0\r\nl: 2\r\n\r\nv="}, true},
        {"endless header", {"INVITE sip:a@b SIP/2.0\r\n", std::string(20000, 'a')}, {}, true},
        {"oversized body", {"INVITE sip:a@b SIP/2.0\r\nContent-Length: 40000\r\n\r\n"}, {}, true},
        {"conflicting Content-Length", {"INVITE sip:a@b SIP/2.0\r\nContent-Length: 1\r\nl: 2\r\n\r\nab"}, {}, true},
        {"negative Content-Length", {"INVITE sip:a@b SIP/2.0\r\nContent-Length: -1\r\n\r\n"}, {}, true},
        // What a header value carries is the parser's to judge, as for a datagram.
        {"NUL in a header value", {text(kNulHeader, sizeof kNulHeader)}, {text(kNulHeader, sizeof kNulHeader)}, false},
        {"control bytes in quoted-pairs", {text(kQuotedControls, sizeof kQuotedControls)}, {text(kQuotedControls, sizeof kQuotedControls)}, false},
        {"control bytes in quoted-pairs, byte by byte",
         [] { std::vector<std::string> v; for (char c : text(kQuotedControls, sizeof kQuotedControls)) v.emplace_back(1, c); return v; }(),
         {text(kQuotedControls, sizeof kQuotedControls)}, false},
        // Any SIP-Version frames; the parser answers one other than 2.0.
        {"request of another SIP version", {kBadVersion + kOptions}, {kBadVersion, kOptions}, false},
        {"version in lower case", {"OPTIONS sip:a@b sip/2.0\r\nl: 0\r\n\r\n"}, {"OPTIONS sip:a@b sip/2.0\r\nl: 0\r\n\r\n"}, false},
        {"response of another SIP version", {"SIP/2.1 200 OK\r\nl: 0\r\n\r\n"}, {"SIP/2.1 200 OK\r\nl: 0\r\n\r\n"}, false},
        {"request line without version", {"INVITE sip:a@b\r\n\r\n"}, {}, true},
        {"request line with another protocol", {"GET / HTTP/1.1\r\nHost: a\r\n\r\n"}, {}, true},
        {"version without minor", {"OPTIONS sip:a@b SIP/2\r\n\r\n"}, {}, true},
        {"version with letters", {"OPTIONS sip:a@b SIP/2.0a\r\n\r\n"}, {}, true},
        {"no Request-URI", {"OPTIONS  SIP/2.0\r\n\r\n"}, {}, true},
        {"request line ending in a blank", {"OPTIONS sip:a@b SIP/2.0 \r\n\r\n"}, {}, true},
        {"status line without code", {"SIP/2.0 OK\r\n\r\n"}, {}, true},
        {"status line of another version without code", {"SIP/7.0 OK\r\n\r\n"}, {}, true},
        {"control byte in the method", {text(kNulMethod, sizeof kNulMethod)}, {}, true},
    };
    for (const sSipCase& c : cases)
    {
        cSipStreamFramer fr(16384, 32767);
        std::string error;
        const auto got = feed(fr, c.m_chunks, error);
        EXPECT_EQ(got, c.m_messages) << c.m_name;
        EXPECT_EQ(!error.empty(), c.m_error) << c.m_name << ": " << error;
    }
}

TEST(SipStreamFramer, MessageOfExactlyTheLimitPassesOneMoreIsCut)
{
    const std::string head = "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: ";
    auto make = [&](std::size_t total) {
        // The body fills what the head, the digits of its length and the
        // blank line leave of `total` bytes.
        for (std::size_t digits = 1;; ++digits)
        {
            const std::size_t body = total - head.size() - digits - 4;
            if (std::to_string(body).size() == digits)
                return head + std::to_string(body) + "\r\n\r\n" + std::string(body, 'b');
        }
    };
    std::string error;
    cSipStreamFramer ok(16384, 32767);
    EXPECT_EQ(feed(ok, {make(32767)}, error).size(), 1u);
    EXPECT_TRUE(error.empty());
    cSipStreamFramer cut(16384, 32767);
    EXPECT_TRUE(feed(cut, {make(32768)}, error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(CstaStreamFramer, FramesByHeaderLength)
{
    auto frame = [](const std::string& xml) {
        std::string f(8, '\0');
        f[2] = static_cast<char>((xml.size() + 8) >> 8);
        f[3] = static_cast<char>((xml.size() + 8) & 0xFF);
        f.replace(4, 4, "0001");
        return f + xml;
    };
    const std::string a = frame("<a/>");
    const std::string b = frame(std::string(300, 'x'));
    std::string error;
    cCstaStreamFramer fr(65472);
    EXPECT_EQ(feed(fr, {a + b.substr(0, 3), b.substr(3, 100), b.substr(103)}, error),
              (std::vector<std::string>{a, b}));
    EXPECT_TRUE(error.empty());

    cCstaStreamFramer bad(65472);
    EXPECT_TRUE(feed(bad, {"<?xml version"}, error).empty());
    EXPECT_FALSE(error.empty());

    cCstaStreamFramer shortLen(65472);
    EXPECT_TRUE(feed(shortLen, {std::string("\0\0\0\x05" "0001", 8)}, error).empty());
    EXPECT_FALSE(error.empty());

    cCstaStreamFramer tooBig(100);
    EXPECT_TRUE(feed(tooBig, {std::string("\0\0\x01\x00", 4)}, error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(SipStreamFramer, DoubleCrlfBetweenMessagesIsAKeepAlivePing)
{
    cSipStreamFramer fr(16384, 32767);
    // Split over two reads, then a message, then a ping with extra line ends.
    sFrame f = fr.next("\r\n", 2);
    EXPECT_EQ(f.m_pings, 0);
    EXPECT_EQ(f.m_consumed, 2u);
    f = fr.next("\r\n", 2);
    EXPECT_EQ(f.m_pings, 1);
    const std::string s = kOptions + "\r\n\r\n\r\n";
    f = fr.next(s.data(), s.size());
    EXPECT_EQ(f.m_result, FRAME_MESSAGE);
    EXPECT_EQ(f.m_pings, 0);
    f = fr.next(s.data() + f.m_consumed, s.size() - f.m_consumed);
    EXPECT_EQ(f.m_result, FRAME_NEED_MORE);
    EXPECT_EQ(f.m_pings, 1);
}
