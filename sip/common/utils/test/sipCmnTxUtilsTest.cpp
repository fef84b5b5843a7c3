// Transaction utilities: itoa, method and transport names, default and TLS ports, header-part
// extraction, header replacement, reason phrases, and the form of random branches and tags
// (and a forked child's own tags).
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

TEST(TxUtils, Itoa)
{
    char buf[16];
    char* end = itoa(0, buf);
    EXPECT_STREQ(buf, "0");
    EXPECT_EQ(end, buf + 1);
    end = itoa(4294967295u, buf);
    EXPECT_STREQ(buf, "4294967295");
    EXPECT_EQ(end, buf + 10);
    EXPECT_EQ(*end, '\0');
    itoa(1000, buf);
    EXPECT_STREQ(buf, "1000");
}

TEST(TxUtils, MethodTokenNames)
{
    EXPECT_STREQ(methodToken2str(0), "SIP_TOKEN_NULL");
    EXPECT_STREQ(methodToken2str(158), "ACK");
    EXPECT_STREQ(methodToken2str(165), "OPTIONS");
    EXPECT_STREQ(methodToken2str(171), "UPDATE");
    EXPECT_STREQ(methodToken2str(237), "SIP_TOKEN_SIPS");
    EXPECT_STREQ(methodToken2str(172), "UNSUPPORTED");
}

TEST(TxUtils, TransportOfText)
{
    struct sCase
    {
        const char* text;
        int length;
        transportType_t expected;
    };
    const sCase bounded[] = {{"T", 1, WIB_TT_TCP},    {"TLS", 3, WIB_TT_TLS}, {"TLSX", 4, WIB_TT_UDP},
                             {"tcp", 3, WIB_TT_TCP},  {"u", 1, WIB_TT_UDP},   {"tl", 2, WIB_TT_TLS},
                             {"TCP", 0, WIB_TT_UDP},  {"Tcp", 3, WIB_TT_UDP}, {"tls", 3, WIB_TT_TLS}};
    for (const auto& c : bounded)
        EXPECT_EQ(enumTransportType(c.text, c.length, 0), c.expected) << c.text << "/" << c.length;
    EXPECT_EQ(enumTransportType(nullptr, 3, 0), WIB_TT_UDP);
    EXPECT_EQ(enumTransportType("udp", 3, 237), WIB_TT_TLS);

    EXPECT_EQ(enumTransportType(std::string("tcp"), 0), WIB_TT_TCP);
    EXPECT_EQ(enumTransportType(std::string("Tls"), 0), WIB_TT_UDP);
    EXPECT_EQ(enumTransportType(std::string("udp"), 237), WIB_TT_TLS);
    EXPECT_EQ(enumTransportType("TLS"), WIB_TT_TLS);
    EXPECT_EQ(enumTransportType("T"), WIB_TT_UDP);
    EXPECT_EQ(enumTransportType(nullptr), WIB_TT_UDP);

    EXPECT_STREQ(getTtudTransportString(1), "TCP");
    EXPECT_STREQ(getTtudTransportString(2), "TLS");
    EXPECT_STREQ(getTtudTransportString(7), "UDP");
    EXPECT_STREQ(getXlaTransportString(2), "TCP");
    EXPECT_STREQ(getXlaTransportString(4 | 8), "TLS");
    EXPECT_STREQ(getXlaTransportString(6), "UDP");
    EXPECT_STREQ(protocolString(WIB_TT_TLS), "TLS");
    EXPECT_STREQ(protocolString(static_cast<transportType_t>(9)), "UDP");
}

TEST(TxUtils, DefaultPorts)
{
    EXPECT_STREQ(protocolDefaultPort("tls"), "5061");
    EXPECT_STREQ(protocolDefaultPort("Udp"), "5060");
    EXPECT_STREQ(protocolDefaultPort("sctp"), "5060");
    EXPECT_STREQ(protocolDefaultPort(std::string("TCP")), "5060");
    EXPECT_EQ(protocolDefaultPortInt("TLS"), 5061);
    EXPECT_EQ(protocolDefaultPortInt(std::string("x")), 5060);

    sipCmnControl.setSipPorts(5060, 5071, 5072);
    sipCmnControl.setOwnAddresses("192.0.2.10", "192.0.2.10", "2001:db8::1", "2001:db8::2", false);
    EXPECT_EQ(protocolDefaultPortInt("tls", 3, false, XLA::CONTACT_ADDR_IPV4), 5071);
    EXPECT_EQ(protocolDefaultPortInt("tls", 3, true, XLA::CONTACT_ADDR_IPV4), 5072);  // same address
    EXPECT_EQ(protocolDefaultPortInt("tls", 3, true, XLA::CONTACT_ADDR_IPV6), 5071);  // different addresses
    EXPECT_EQ(protocolDefaultPortInt("tls", 3, true, XLA::CONTACT_ADDR_FQDN), 5071);  // single flag off
    EXPECT_EQ(protocolDefaultPortInt("TLS", 5, false, XLA::CONTACT_ADDR_IPV4), 5060);
    EXPECT_EQ(protocolDefaultPortInt("udpx", 4, false, XLA::CONTACT_ADDR_IPV4), 5060);
    EXPECT_EQ(protocolDefaultPortInt("tl", 2, false, XLA::CONTACT_ADDR_IPV4), 5060);
    EXPECT_EQ(protocolDefaultPortInt(WIB_TT_TLS, true, XLA::CONTACT_ADDR_IPV4), 5072);
    EXPECT_EQ(protocolDefaultPortInt(WIB_TT_TCP, true, XLA::CONTACT_ADDR_IPV4), 5060);
    EXPECT_EQ(protocolDefaultPortInt(static_cast<transportType_t>(5), true, XLA::CONTACT_ADDR_IPV4), 5060);
    EXPECT_EQ(protocolDefaultPort(WIB_TT_TLS, false, XLA::CONTACT_ADDR_IPV4), "5071");
    EXPECT_EQ(protocolDefaultPort(static_cast<transportType_t>(5), false, XLA::CONTACT_ADDR_IPV4), "5060");
    sipCmnControl.setOwnAddresses(nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(protocolDefaultPortInt(WIB_TT_TLS, true, XLA::CONTACT_ADDR_FQDN), 5072);
    sipCmnControl.setSipPorts(5060, 5061, 5061);
}

TEST(TxUtils, HeaderParts)
{
    const char* msg = "INVITE sip:b@x SIP/2.0\r\nVia: v\r\nTo: t\r\n\r\nbody\r\n\r\nmore";
    std::string out;
    getSipHdrPartFromSipMsg(msg, out);
    EXPECT_EQ(out, "INVITE sip:b@x SIP/2.0\r\nVia: v\r\nTo: t\r\n");
    getOnlySipHdrPartFromSipMsg(msg, out);
    EXPECT_EQ(out, "Via: v\r\nTo: t\r\n");

    getSipHdrPartFromSipMsg("A\nB: c\n\nbody", out);
    EXPECT_EQ(out, "A\nB: c\n");
    getOnlySipHdrPartFromSipMsg("A\nB: c\n\nbody", out);
    EXPECT_EQ(out, "B: c\n");
    getSipHdrPartFromSipMsg("no empty line\r\nX: y", out);
    EXPECT_EQ(out, "no empty line\r\nX: y");
    getOnlySipHdrPartFromSipMsg("one line only", out);
    EXPECT_EQ(out, "");
}

TEST(TxUtils, FindAndReplaceHeader)
{
    std::string t = "INVITE sip:b@x SIP/2.0\r\nVia: first\r\nVIA: second\r\nTo: t\r\n\r\n";
    EXPECT_EQ(findAndReplaceHdr(t, "via", "Via: new\r\n"), 0);
    EXPECT_EQ(t, "INVITE sip:b@x SIP/2.0\r\nVia: new\r\nVIA: second\r\nTo: t\r\n\r\n");

    std::string noEnd = "A: 1\r\nB: 2";
    EXPECT_EQ(findAndReplaceHdr(noEnd, "C", "C: 3\r\n"), 1);
    EXPECT_EQ(noEnd, "A: 1\r\nB: 2");
    EXPECT_EQ(findAndReplaceHdr(noEnd, "b", "B: 9\r\n"), 0);  // last line without line end
    EXPECT_EQ(noEnd, "A: 1\r\nB: 9\r\n");

    std::string lf = "X: 1\nVia-Extra: 2\nVia: 3\n";
    EXPECT_EQ(findAndReplaceHdr(lf, "Via", "Via: 4\n"), 0);  // same length only
    EXPECT_EQ(lf, "X: 1\nVia-Extra: 2\nVia: 4\n");
    std::string body = "X: 1\r\n\r\nVia text without colon\r\n";
    EXPECT_EQ(findAndReplaceHdr(body, "Via text without colon", "z\r\n"), 1);
}

// A head whose lines end some with CRLF, some with LF alone: only the named
// line is replaced, every other line stays as it was, whatever ends the
// lines after it.
TEST(TxUtils, FindAndReplaceHeaderInAHeadOfMixedLineEnds)
{
    struct sCase
    {
        const char* text;
        const char* name;
        const char* line;
        int rc;
        const char* after;
    };
    const sCase cases[] = {
        // LF lines before a CRLF line: the two LF lines after the one
        // replaced are kept.
        {"A: 1\nB: 2\nC: 3\r\nD: 4\r\n", "A", "A: 9\r\n", 0, "A: 9\r\nB: 2\nC: 3\r\nD: 4\r\n"},
        {"A: 1\nB: 2\nC: 3\r\nD: 4\r\n", "B", "B: 9\n", 0, "A: 1\nB: 9\nC: 3\r\nD: 4\r\n"},
        {"A: 1\nB: 2\nC: 3\r\nD: 4\r\n", "C", "C: 9\r\n", 0, "A: 1\nB: 2\nC: 9\r\nD: 4\r\n"},
        {"A: 1\r\nB: 2\nC: 3\r\n", "B", "B: 9\r\n", 0, "A: 1\r\nB: 9\r\nC: 3\r\n"},
        // A name that is only found inside a joined line is no header.
        {"X: 1\nVia: 2\r\n", "X", "X: 7\n", 0, "X: 7\nVia: 2\r\n"},
        {"X: a\nY: b\r\n", "Z", "Z: c\r\n", 1, "X: a\nY: b\r\n"},
        // A CR alone inside a line does not end it.
        {"A: 1\r2\nB: 3\r\n", "A", "A: 9\n", 0, "A: 9\nB: 3\r\n"},
    };
    for (const sCase& c : cases)
    {
        std::string t = c.text;
        EXPECT_EQ(findAndReplaceHdr(t, c.name, c.line), c.rc) << c.text << " " << c.name;
        EXPECT_EQ(t, c.after) << c.text << " " << c.name;
    }
}

TEST(TxUtils, ReasonPhrases)
{
    EXPECT_STREQ(getReasonPhrase(418), "Unknown Status Code");
    EXPECT_STREQ(getReasonPhrase(606), "Not Acceptable");
    EXPECT_STREQ(getReasonPhrase(481), "Call Leg/Transaction Does Not Exist");
    EXPECT_STREQ(getReasonPhrase(200), "OK");
    EXPECT_STREQ(getReasonPhrase(0), "Unknown Status Code");
}

TEST(TxUtils, RandomBranchesAndTags)
{
    setSeedForRandNumbers();
    sipCmnControl.setNodePhyIpAddr(1, "10.0.0.1");
    sipCmnControl.setNodePhyIpAddr(2, "10.0.0.2");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        std::string tag;
        getNewTag(tag);
        ASSERT_EQ(tag.size(), 14u);
        EXPECT_EQ(tag.compare(0, 4, "snl_"), 0);
        for (char c : tag.substr(4))
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
        seen.insert(tag);

        char branch[64];
        getNewBranch(branch, sizeof(branch), 73);
        const std::string b(branch);
        EXPECT_EQ(b.substr(0, 29), "z9hG4bKSEC-a000001-a000002-7-") << b;
        EXPECT_EQ(b.size(), 39u);
        EXPECT_LE(b.size(), 41u);
    }
    EXPECT_GT(seen.size(), 45u);  // ten random characters rarely repeat

    char small[12];
    getNewBranch(small, sizeof(small), 1);
    EXPECT_EQ(std::strlen(small), 11u);
    char tagBuf[6];
    getNewTag(tagBuf, sizeof(tagBuf));
    EXPECT_STREQ(std::string(tagBuf).substr(0, 4).c_str(), "snl_");
    EXPECT_EQ(std::strlen(tagBuf), 5u);

    char raw[8];
    std::memset(raw, '#', sizeof(raw));
    generateRandomString(5, raw);
    EXPECT_EQ(raw[5], '#');  // no terminator written
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(getRandomNumber())));
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(getRandomLetter(1))));
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(getRandomLetter(0))));
    }
}

// The branch's fixed part for every kind of number (its first digit of the
// magnitude), and a branch or tag cut to a short room as snprintf cuts it.
TEST(TxUtils, BranchesAndTagsInEveryRoom)
{
    sipCmnControl.setNodePhyIpAddr(1, "10.0.0.1");
    sipCmnControl.setNodePhyIpAddr(2, "192.168.1.20");
    struct sCase
    {
        int n;
        char digit;
    };
    const sCase cases[] = {{0, '0'}, {7, '7'}, {10, '1'}, {-45, '4'}, {2147483647, '2'}, {-2147483647 - 1, '2'}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.n);
        char branch[64];
        getNewBranch(branch, sizeof branch, c.n);
        const std::string fixed = std::string("z9hG4bKSEC-a000001-c0a80114-") + c.digit + "-";
        const std::string b(branch);
        ASSERT_EQ(b.size(), fixed.size() + 10);
        EXPECT_EQ(b.substr(0, fixed.size()), fixed);
        for (char ch : b.substr(fixed.size()))
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << b;
        for (unsigned long room = 1; room <= b.size() + 2; ++room)
        {
            char cut[64];
            std::memset(cut, '#', sizeof cut);
            getNewBranch(cut, room, c.n);
            const std::size_t expect = std::min<std::size_t>(room - 1, b.size());
            ASSERT_EQ(std::strlen(cut), expect) << "room " << room;
            EXPECT_EQ(std::string(cut).substr(0, std::min(expect, fixed.size())), fixed.substr(0, std::min(expect, fixed.size())));
            EXPECT_EQ(cut[room], '#') << "nothing written past the room";
        }
    }
    for (unsigned long room = 1; room <= 16; ++room)
    {
        char tag[32];
        std::memset(tag, '#', sizeof tag);
        EXPECT_EQ(getNewTag(tag, room), 14) << "the whole tag's length, as snprintf tells it";
        EXPECT_EQ(std::strlen(tag), std::min<std::size_t>(room - 1, 14));
        EXPECT_EQ(std::string(tag).substr(0, 4), std::string("snl_").substr(0, room - 1));
        EXPECT_EQ(tag[room], '#');
    }
}

// Random texts: upper-case letters, lower-case letters and digits a third
// each, every character of each kind drawn, any length (not only whole
// draws) filled.
TEST(TxUtils, RandomTextsDrawEveryKindAlike)
{
    constexpr int kLength = 30000;
    std::string text(kLength + 1, '#');
    generateRandomString(kLength, text.data());
    EXPECT_EQ(text[kLength], '#');
    int upper = 0;
    int lower = 0;
    int digit = 0;
    std::set<char> seen;
    for (int i = 0; i < kLength; ++i)
    {
        const unsigned char ch = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        upper += std::isupper(ch) != 0;
        lower += std::islower(ch) != 0;
        digit += std::isdigit(ch) != 0;
        seen.insert(static_cast<char>(ch));
    }
    EXPECT_EQ(upper + lower + digit, kLength);
    // A third is 10000; a fair draw strays by about 80.
    for (int count : {upper, lower, digit})
        EXPECT_NEAR(count, kLength / 3, 600);
    EXPECT_EQ(seen.size(), 62u);
    for (int length : {1, 2, 4, 11})
    {
        std::string part(static_cast<std::size_t>(length) + 1, '#');
        generateRandomString(length, part.data());
        EXPECT_EQ(part.back(), '#');
        for (int i = 0; i < length; ++i)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(part[static_cast<std::size_t>(i)]))) << length;
    }
}

// Tags come from a block of random bytes kept per thread: a forked child
// must not hand out what its parent draws next.
TEST(TxUtils, ForkedChildDrawsTagsOfItsOwn)
{
    std::string warm;
    getNewTag(warm);  // the parent holds a block now
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(pipeFds[0]);
        std::string tag;
        getNewTag(tag);
        const ssize_t written = ::write(pipeFds[1], tag.data(), tag.size());
        ::_exit(written == static_cast<ssize_t>(tag.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string parentTag;
    getNewTag(parentTag);
    char buffer[64] = {};
    ssize_t got = 0;
    for (ssize_t n = 0; (n = ::read(pipeFds[0], buffer + got, sizeof(buffer) - 1 - static_cast<size_t>(got))) > 0;)
        got += n;
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(static_cast<size_t>(got), parentTag.size());
    EXPECT_NE(std::string(buffer, static_cast<size_t>(got)), parentTag);
}
