// Covers multipart bodies (splitting, nesting, limits, malformed delimiters)
// and the raw-text helpers of the parser.
#include "headerFields.h"
#include "sipSamples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using sipsamples::withBody;

namespace
{
std::unique_ptr<cSip> parseWithBody(const std::string& contentType, const std::string& body, int* rc)
{
    auto sip = std::make_unique<cSip>();
    std::string text = withBody("MESSAGE sip:a@b SIP/2.0\r\n"
                                "Via: SIP/2.0/UDP h;branch=z9hG4bK1\r\n"
                                "From: <sip:c@d>;tag=1\r\nTo: <sip:a@b>\r\nCall-ID: x\r\nCSeq: 1 MESSAGE\r\n"
                                "Content-Type: " +
                                    contentType + "\r\n",
                                body);
    *rc = sip->parse(text.data(), static_cast<int>(text.size()));
    return sip;
}

std::string part(const std::string& b, const std::string& type, const std::string& text)
{
    return "--" + b + "\r\n" + (type.empty() ? "" : "Content-Type: " + type + "\r\n") + "\r\n" + text + "\r\n";
}
} // namespace

TEST(SipMultipart, TwoPartsWithQuotedBoundary)
{
    const std::string body = part("b1", "application/sdp", "v=0") + part("b1", "text/plain", "hi") + "--b1--\r\n";
    int rc = -1;
    auto sip = parseWithBody("multipart/mixed;boundary=\"b1\"", body, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(sip->getNumBodies(), 2);
    EXPECT_EQ(sip->getBody(0)->subtype, "sdp");
    EXPECT_EQ(sip->getBody(0)->text, "v=0");
    EXPECT_EQ(sip->getBody(0)->partHeaders, "Content-Type: application/sdp\r\n");
    EXPECT_EQ(sip->getBody(1)->text, "hi");
}

TEST(SipMultipart, LimitsAndSkippedParts)
{
    std::string body;
    for (int i = 0; i < 12; ++i)
        body += part("b", "text/plain", "p" + std::to_string(i));
    body += "--b--\r\n";
    int rc = -1;
    auto sip = parseWithBody("multipart/mixed;boundary=b", body, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(sip->getNumBodies(), 10);

    // A part without Content-Type is skipped and does not count.
    body = part("b", "", "none") + part("b", "text/plain", "x") + "--b--\r\n";
    sip = parseWithBody("multipart/mixed;boundary=b", body, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(sip->getNumBodies(), 1);
    EXPECT_EQ(sip->getBody(0)->text, "x");
}

TEST(SipMultipart, NestedAndMalformed)
{
    const std::string inner = part("in", "text/plain", "deep") + "--in--";
    const std::string body = part("out", "text/plain", "top") + "--out\r\nContent-Type: multipart/alternative;boundary=in\r\n\r\n" +
                             inner + "\r\n--out--\r\n";
    int rc = -1;
    auto sip = parseWithBody("multipart/mixed;boundary=out", body, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(sip->getNumBodies(), 2);
    const sip_ips* buf = sip->getParserInfo()->msgBuf;
    uint64_t p = sipm_header_next(buf, SIPM_PARTS_OFFSET);
    p = sipm_header_next(buf, p);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(sipm_at<sipm_body_part>(buf, p)->is_multipart, 1);
    const uint64_t nested = sipm_header_next(buf, p + offsetof(sipm_body_part, nested));
    ASSERT_NE(nested, 0u);
    const auto* np = sipm_at<sipm_body_part>(buf, nested);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf->data) + np->body_start, np->body_len), "deep");

    // No closing delimiter, no boundary found, padding after a delimiter.
    sip = parseWithBody("multipart/mixed;boundary=b", part("b", "text/plain", "x"), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sip->getNumBodies(), 0);
    sip = parseWithBody("multipart/mixed;boundary=zz", part("b", "text/plain", "x") + "--b--\r\n", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sip->getNumBodies(), 0);
    sip = parseWithBody("multipart/mixed;boundary=b", "--b  \t\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--\r\n", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sip->getNumBodies(), 1);
    sip = parseWithBody("multipart/mixed", part("b", "text/plain", "x") + "--b--\r\n", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sip->getNumBodies(), 0);
}

TEST(SipMultipart, DeepNestingIsRefused)
{
    std::string body = "x";
    for (int i = 0; i < 12; ++i)
    {
        const std::string b = "n" + std::to_string(i);
        body = "--" + b + "\r\nContent-Type: " + (i == 0 ? std::string("text/plain") : "multipart/mixed;boundary=n" + std::to_string(i - 1)) +
               "\r\n\r\n" + body + "\r\n--" + b + "--";
    }
    int rc = -1;
    auto sip = parseWithBody("multipart/mixed;boundary=n11", body + "\r\n", &rc);
    EXPECT_EQ(rc, 0);
    // The split is refused as a whole: no part of the too deep body is kept.
    EXPECT_EQ(sip->getNumBodies(), 0);
    EXPECT_EQ(sip->getBody(0), nullptr);

    // Nesting within the limit is split.
    std::string shallow = "x";
    for (int i = 0; i < 3; ++i)
    {
        const std::string b = "s" + std::to_string(i);
        shallow = "--" + b + "\r\nContent-Type: " +
                  (i == 0 ? std::string("text/plain") : "multipart/mixed;boundary=s" + std::to_string(i - 1)) +
                  "\r\n\r\n" + shallow + "\r\n--" + b + "--";
    }
    sip = parseWithBody("multipart/mixed;boundary=s2", shallow + "\r\n", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sip->getNumBodies(), 1);
}

TEST(SipText, SkipFunctions)
{
    EXPECT_EQ(skipLWS("  \r\nX", 5), 2);
    EXPECT_EQ(skipLWS(" \r\n X", 5), 4);
    EXPECT_EQ(skipLWS(" \rX", 3), 1);
    EXPECT_EQ(skipHColon("  : v", 5), 4);
    EXPECT_EQ(skipHColon("x: v", 4), 0);
    EXPECT_EQ(skipHeader("Via: a\r\n b\r\nTo: c\r\n", 19), 12);
    EXPECT_EQ(skipHeader("", 0), 0);
    EXPECT_EQ(skipPastEol("abc", 3), 3);
    char method[8];
    EXPECT_EQ(skipCSeqHeader("cseq: 12 INVITE\r\nX", 18, method, sizeof(method)), 17);
    EXPECT_STREQ(method, "INVITE");
    char small[4];
    EXPECT_EQ(skipCSeqHeader("CSeq: 1 REGISTER\r\n", 18, small, sizeof(small)), 18);
    EXPECT_STREQ(small, "REG");
    EXPECT_EQ(skipCSeqHeader("Call-ID: 1\r\n", 12, method, sizeof(method)), 0);
}

TEST(SipText, SplitAndItoa)
{
    std::vector<std::string> parts;
    split("a,,b", ",", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "", "b"}));
    split("a,b,", ",", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", ""}));
    split("", ",", parts);
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(itoa(-70), "-70");
}

TEST(SipText, CharacterClassesAndEncoders)
{
    EXPECT_EQ(sipistokenchar('!'), 1);
    EXPECT_EQ(sipistokenchar('('), 0);
    EXPECT_EQ(sipiswordchar('('), 1);
    EXPECT_EQ(sipiswordchar(0xC3), 0);
    TEL_URL tel;
    tel.encodedNumber = "1234";
    tel.phoneContexts[0] = "+4989";
    tel.phoneContextCount = 1;
    std::string out;
    tel.add_encoded(out);
    EXPECT_EQ(out, "tel:1234;phone-context=+4989");
    digestChallengeDetails chal;
    chal.realm = "\"r\"";
    chal.nonce = "\"n\"";
    out.clear();
    chal.add_encoded(out);
    EXPECT_EQ(out, "Digest realm=\"r\", nonce=\"n\"");
    mutualResponseDetails mutual;
    mutual.nextnonce = "\"x\"";
    out.clear();
    mutual.add_encoded(out);
    EXPECT_EQ(out, " nextnonce=\"x\"");
}

// Every byte value becomes its two lower-case hexadecimal digits, in order,
// with the text closed after them.
TEST(SipBinToHex, EveryByteValue)
{
    unsigned char bytes[256];
    for (int b = 0; b < 256; ++b)
        bytes[b] = static_cast<unsigned char>(b);
    char out[2 * 256 + 2];
    std::memset(out, '#', sizeof(out));
    cSip::convertBin2Hex(out, bytes, 256);
    std::string want;
    for (int b = 0; b < 256; ++b)
    {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", b);
        want += two;
    }
    EXPECT_EQ(std::string(out), want);
    EXPECT_EQ(out[2 * 256 + 1], '#');
    cSip::convertBin2Hex(out, bytes, 0);
    EXPECT_EQ(out[0], '\0');
}
