// Bodies of the messages to a QSIG gateway: the boundary of a content type,
// the split of a multipart body and the joining of SDP, QSIG and transit
// bodies.
#include "sipQsigBody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace sipqbody;

std::string fixedBoundary() { return "Ab3dE5gH9k"; }

const std::vector<uint8_t> kSetup = {0x08, 0x02, 0x00, 0x05, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA2};
const std::string kSdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                         "m=audio 4000 RTP/AVP 0\r\n";

TEST(QsigBodyBoundary, ValueOfTheContentType)
{
    struct sCase
    {
        const char* text;
        eBoundary result;
        const char* boundary;
    };
    const std::string longest(70, 'b');
    const std::string tooLong(71, 'b');
    const std::string atLimit = "Content-Type: multipart/mixed;boundary=" + longest;
    const std::string overLimit = "Content-Type: multipart/mixed;boundary=\"" + tooLong + "\"";
    const sCase cases[] = {
        {"Content-Type: multipart/mixed;boundary=\"abc\"", eBoundaryFound, "abc"},
        {"Content-Type: multipart/mixed; boundary=abc;x=y", eBoundaryFound, "abc"},
        {"Content-Type: multipart/mixed; boundary=\"abc;x=y", eBoundaryUnbalanced, "\"abc"},
        {"Content-Type: multipart/mixed", eBoundaryNone, ""},
        {"Content-Type: multipart/mixed; boundary=", eBoundaryRefused, ""},
        {"Content-Type: multipart/mixed; boundary=\"\"", eBoundaryRefused, ""},
        {atLimit.c_str(), eBoundaryFound, longest.c_str()},
        {overLimit.c_str(), eBoundaryRefused, ""},
    };
    for (const sCase& c : cases)
    {
        std::string boundary = "old";
        EXPECT_EQ(sipqParseContentTypeBoundary(c.text, boundary), c.result) << c.text;
        EXPECT_EQ(boundary, c.boundary) << c.text;
    }
}

TEST(QsigBodySplit, PartsWithTheirHeadersAndContent)
{
    const std::string body = "preamble\r\n--xy\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n"
                             "--xy\r\nContent-Type: application/qsig; version=iso\r\n"
                             "Content-Disposition: signal; handling=required\r\n\r\n\x08\x02--xy\r\n"
                             "--xy--\r\nepilogue";
    std::vector<sBodyPart> parts;
    ASSERT_EQ(sipqSplitMultipart(body, "xy", parts), eSplitOk);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].content, "v=0");
    // A delimiter that does not start a line is content.
    EXPECT_EQ(parts[1].content, "\x08\x02--xy");
    std::string value;
    ASSERT_TRUE(sipqPartHeader(parts[1].headers, "content-disposition", value));
    EXPECT_EQ(value, "signal; handling=required");
    EXPECT_FALSE(sipqPartHeader(parts[0].headers, "Content-Disposition", value));
    EXPECT_FALSE(sipqAllPartsEmpty(parts));
}

TEST(QsigBodySplit, MalformedBodiesAreRefused)
{
    std::string many;
    for (std::size_t i = 0; i <= kMaxParts; ++i)
        many += "--b\r\n\r\nx\r\n";
    many += "--b--";
    std::string justEnough;
    for (std::size_t i = 0; i < kMaxParts; ++i)
        justEnough += "--b\r\n\r\nx\r\n";
    justEnough += "--b--";
    struct sCase
    {
        std::string body;
        std::string boundary;
        eSplit result;
        std::size_t parts;
    };
    const sCase cases[] = {
        {"no delimiter at all", "b", eSplitNoOpening, 0},
        {"--b\r\n\r\nunfinished", "b", eSplitNoClosing, 0},
        // A delimiter inside a line is preamble: the body holds no part.
        {"x--b\r\n\r\nnot at a line start\r\n--b--", "b", eSplitOk, 0},
        {many, "b", eSplitTooManyParts, 0},
        {justEnough, "b", eSplitOk, kMaxParts},
        {"--b\r\n\r\nx\r\n--b--", "", eSplitBadBoundary, 0},
        {"--b\r\n\r\nx\r\n--b--", std::string(71, 'b'), eSplitBadBoundary, 0},
    };
    for (const sCase& c : cases)
    {
        std::vector<sBodyPart> parts;
        EXPECT_EQ(sipqSplitMultipart(c.body, c.boundary, parts), c.result) << c.body.substr(0, 40);
        EXPECT_EQ(parts.size(), c.parts) << c.body.substr(0, 40);
    }
}

TEST(QsigBodySplit, HeaderValuesAreReadBounded)
{
    const std::string longValue(kHeaderValueMax + 1, 'v');
    const std::string headers = "Content-Type: " + longValue + "\r\nContent-ID: <a>";
    std::string value = "old";
    EXPECT_FALSE(sipqPartHeader(headers, "Content-Type", value));
    EXPECT_TRUE(value.empty());
    EXPECT_TRUE(sipqPartHeader(headers, "content-id", value));
    EXPECT_EQ(value, "<a>");
}

TEST(QsigBodyBuild, SdpAndQsigMakeAMultipartBody)
{
    std::string headers = "INVITE ...\r\n";
    sBuildNotes notes;
    const std::string body = sipqConstructSendMsg(kSdp, headers, kSetup, {}, fixedBoundary, notes);
    EXPECT_EQ(headers, "INVITE ...\r\nContent-Type: multipart/mixed; boundary=\"Ab3dE5gH9k\"\r\n");
    const std::string expected = "--Ab3dE5gH9k\r\n"
                                 "Content-Type: application/sdp; charset=ISO-10646\r\n"
                                 "Content-Length: " + std::to_string(kSdp.size()) + "\r\n\r\n" + kSdp + "\r\n"
                                 "--Ab3dE5gH9k\r\n"
                                 "Content-Type: application/qsig; version=iso\r\n"
                                 "Content-Length: 10\r\n"
                                 "Content-Disposition: signal; handling=required\r\n\r\n" +
                                 std::string(kSetup.begin(), kSetup.end()) + "\r\n--Ab3dE5gH9k--\r\n";
    EXPECT_EQ(body, expected);
    // What this side sends splits into what it put in.
    std::vector<sBodyPart> parts;
    ASSERT_EQ(sipqSplitMultipart(body, notes.boundary, parts), eSplitOk);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].content, kSdp);
    EXPECT_EQ(parts[1].content, std::string(kSetup.begin(), kSetup.end()));
}

TEST(QsigBodyBuild, SingleBodies)
{
    struct sCase
    {
        const char* what;
        std::string sdp;
        std::vector<uint8_t> qsig;
        sTransit transit;
        std::string headers;
        std::string body;
    };
    const sCase cases[] = {
        {"QSIG alone", "", kSetup, {}, "Content-Type: application/QSIG;version=iso\r\n"
                                       "Content-Disposition: signal; handling=required\r\n",
         std::string(kSetup.begin(), kSetup.end())},
        {"SDP alone", kSdp, {}, {}, "Content-Type: application/sdp\r\n", kSdp},
        {"transit alone", "", {}, {"<x/>", "Content-Type: application/x+xml"},
         "Content-Type: application/x+xml\r\n", "<x/>"},
        {"nothing", "", {}, {}, "", ""},
    };
    for (const sCase& c : cases)
    {
        std::string headers;
        sBuildNotes notes;
        EXPECT_EQ(sipqConstructSendMsg(c.sdp, headers, c.qsig, c.transit, fixedBoundary, notes), c.body) << c.what;
        EXPECT_EQ(headers, c.headers) << c.what;
        EXPECT_TRUE(notes.boundary.empty()) << c.what;
    }
}

TEST(QsigBodyBuild, TransitBodies)
{
    // A single-part transit body gets a part header of its own.
    {
        std::string headers;
        sBuildNotes notes;
        const std::string body =
            sipqConstructSendMsg("", headers, kSetup, {"<x/>", "Content-Type: application/x+xml"}, fixedBoundary, notes);
        EXPECT_FALSE(notes.boundaryFromTransit);
        std::vector<sBodyPart> parts;
        ASSERT_EQ(sipqSplitMultipart(body, "Ab3dE5gH9k", parts), eSplitOk);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[1].content, "<x/>");
        std::string type;
        ASSERT_TRUE(sipqPartHeader(parts[1].headers, "Content-Type", type));
        EXPECT_EQ(type, "application/x+xml");
    }
    // A multipart transit body lends its boundary and keeps its parts.
    {
        const std::string transit = "--abc\r\nContent-Type: text/plain\r\n\r\nhello\r\n--abc--";
        std::string headers;
        sBuildNotes notes;
        const std::string body = sipqConstructSendMsg(
            kSdp, headers, kSetup, {transit, "Content-Type: multipart/mixed;boundary=\"abc\""}, fixedBoundary, notes);
        EXPECT_TRUE(notes.boundaryFromTransit);
        EXPECT_EQ(notes.boundary, "abc");
        EXPECT_EQ(headers, "Content-Type: multipart/mixed; boundary=\"abc\"\r\n");
        std::vector<sBodyPart> parts;
        ASSERT_EQ(sipqSplitMultipart(body, "abc", parts), eSplitOk);
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(parts[0].content, kSdp);
        EXPECT_EQ(parts[2].content, "hello");
    }
    // Transit bodies that cannot be carried as they stand are left out.
    std::string fullTransit;
    for (std::size_t i = 0; i < kMaxParts; ++i)
        fullTransit += "--abc\r\n\r\nx\r\n";
    fullTransit += "--abc--";
    struct sDropped
    {
        const char* what;
        std::string body;
        std::string type;
    };
    const sDropped dropped[] = {
        {"all parts empty", "--abc\r\n\r\n\r\n--abc\r\nContent-Type: text/plain\r\n\r\n\r\n--abc--",
         "Content-Type: multipart/mixed;boundary=abc"},
        {"not split by its boundary", "plain text", "Content-Type: multipart/mixed;boundary=abc"},
        {"boundary too long", "--x\r\n\r\ny\r\n--x--", "Content-Type: multipart/mixed;boundary=" + std::string(71, 'x')},
        {"no room beside the QSIG part", fullTransit, "Content-Type: multipart/mixed;boundary=abc"},
    };
    for (const sDropped& d : dropped)
    {
        std::string headers;
        sBuildNotes notes;
        const std::string body = sipqConstructSendMsg("", headers, kSetup, {d.body, d.type}, fixedBoundary, notes);
        EXPECT_TRUE(notes.transitDropped) << d.what;
        EXPECT_EQ(body, std::string(kSetup.begin(), kSetup.end())) << d.what;
    }
}

TEST(QsigBodyType, MessageTypeOfATwoOctetCallReference)
{
    EXPECT_EQ(sipqGetQsigMsgType(kSetup), kQsigSetup);
    EXPECT_EQ(sipqGetQsigMsgType({0x08, 0x02, 0x80, 0x05, 0x07}), kQsigConnect);
    EXPECT_EQ(sipqGetQsigMsgType({0x08, 0x01, 0x05, 0x01, 0x01}), 0);
    EXPECT_EQ(sipqGetQsigMsgType({0x08, 0x02, 0x00, 0x05}), 0);
}
}  // namespace

namespace
{
TEST(QsigBodyBuild, ThePreambleOfATransitBodyIsLeftOut)
{
    const std::string transit = "preamble\r\n--abc\r\n\r\nhello\r\n--abc--";
    std::string headers;
    sipqbody::sBuildNotes notes;
    const std::string body = sipqbody::sipqConstructSendMsg(
        "", headers, kSetup, {transit, "Content-Type: multipart/mixed;boundary=abc"}, fixedBoundary, notes);
    std::vector<sipqbody::sBodyPart> parts;
    ASSERT_EQ(sipqbody::sipqSplitMultipart(body, "abc", parts), sipqbody::eSplitOk);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].content, std::string(kSetup.begin(), kSetup.end()));
    EXPECT_EQ(parts[1].content, "hello");
}
}  // namespace
