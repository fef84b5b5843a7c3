// SDP codec: strict decoding (accepted and refused texts), record contents, o= offsets,
// round trip through the encoder, the empty media description and the single-line codecs.
#include "sdpCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Already in the encoder's own form, with CRLF ends and lines in grammar order, so tests can
// compare encoded output with it byte for byte. The audio section has no c= or b= of its own while
// the video section has both.
const char* const kAudioVideo = "v=0\r\n"
                                "o=- 1234 999 IN IP4 10.1.1.1\r\n"
                                "s=-\r\n"
                                "c=IN IP4 10.1.1.1\r\n"
                                "b=AS:2000\r\n"
                                "t=0 0\r\n"
                                "a=sendrecv\r\n"
                                "m=audio 4000 RTP/AVP 0 8 101\r\n"
                                "a=rtpmap:101 telephone-event/8000\r\n"
                                "a=fmtp:101 0-15\r\n"
                                "m=video 4002 RTP/AVP 96\r\n"
                                "c=IN IP4 10.1.1.2\r\n"
                                "b=AS:512\r\n"
                                "a=rtpmap:96 H264/90000\r\n"
                                "a=recvonly\r\n";

// Encodes, checks the outputs that go with success, and frees the encoder's buffer after copying
// it. A null result is reported as a test failure and yields an empty string instead of a crash.
std::string encode(const sDescription* d)
{
    char err[SDP_ERROR_TEXT_SIZE];
    // st starts at -1 so that the check for 0 proves the encoder set it.
    int len = 0, st = -1;
    char* t = sdp_encode_r(d, 0, err, &len, &st);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(st, 0);
    std::string s = t != nullptr ? t : "";
    // The reported length leaves out the NUL, and a NUL inside the text would also show up here as
    // a mismatch.
    EXPECT_EQ(static_cast<int>(s.size()), len);
    std::free(t);
    return s;
}

TEST(sdpCodecTest, DecodesRecordsAndOffsets)
{
    tSdpDescriptionPtr d = sdp_newDescription();
    char err[SDP_ERROR_TEXT_SIZE];
    uint16_t os = 0, oe = 0;
    ASSERT_EQ(sdp_decodeOpt_r(d.get(), kAudioVideo, 0, err, false, &os, &oe), 0) << err;
    // "v=0\r\n" is five characters, so the o= line starts at offset 5.
    EXPECT_EQ(os, 5);
    // The end offset lies past the CRLF of the o= line, on the first character of the next line.
    EXPECT_EQ(std::string(kAudioVideo).substr(oe, 3), "s=-");
    EXPECT_STREQ(sdp_OgetSessionVersion(&d->o), "999");
    EXPECT_STREQ(sdp_OgetAddress(&d->o), "10.1.1.1");
    EXPECT_EQ(sdp_getNoOfMDs(d.get()), 2);
    EXPECT_EQ(sdp_BgetBandwidthValue(&d->b), 2000u);
    EXPECT_TRUE(d->present & SDP_PRESENT_C);
    EXPECT_TRUE(d->present & SDP_PRESENT_A);
    const mDescription& a = d->md[0];
    EXPECT_EQ(a.m.mediaType, SDP_MEDIA_AUDIO);
    EXPECT_STREQ(sdp_MgetPort(&a.m), "4000");
    EXPECT_EQ(sdp_MgetNoOfFormats(&a.m), 3);
    // Format indexes run from 0, so with three formats index 2 is the last and index 3 gives null.
    EXPECT_STREQ(sdp_MgetFormat(&a.m, 2), "101");
    EXPECT_EQ(sdp_MgetFormat(&a.m, 3), nullptr);
    // The session's c= is not carried into a section that lacks one: the bit stays clear, and a
    // reader wanting the address has to look at the session too.
    EXPECT_FALSE(a.present & SDP_PRESENT_C);
    // The name ends at the first colon; the rest, blanks included, is the value.
    EXPECT_STREQ(sdp_AgetAttributeValue(&a.a, 0), "101 telephone-event/8000");
    const mDescription& v = d->md[1];
    EXPECT_EQ(v.m.mediaType, SDP_MEDIA_VIDEO);
    EXPECT_STREQ(sdp_CgetAddress(&v.c, 0), "10.1.1.2");
    EXPECT_EQ(sdp_BgetBandwidthValue(&v.b), 512u);
    ASSERT_NE(sdp_AfindAttribute(&v.a, "recvonly"), nullptr);
    EXPECT_EQ(sdp_AgetAttributeValue(&v.a, 1), nullptr); // a=recvonly has no value
    EXPECT_EQ(encode(d.get()), kAudioVideo);
}

// Compares the whole text, so a line that is lost, reordered or rewritten on the way through the
// record fails the test.
TEST(sdpCodecTest, RoundTripKeepsEveryLineKind)
{
    // Covers the forms that are easy to lose: a blank session name, two b= lines, an r= between
    // two t= lines, a port with a count ("5002/2"), two c= lines in one section, and "a=x:", whose
    // empty value must keep its colon.
    const char* text = "v=0\r\no=alice 1 2 IN IP6 2001:db8::1\r\ns= \r\ni=info\r\nu=http://x\r\ne=a@b\r\n"
                       "p=+1 555\r\nc=IN IP6 2001:db8::1\r\nb=AS:10\r\nb=TIAS:9000\r\nt=0 0\r\nr=7d 1h 0 25h\r\n"
                       "t=1 2\r\nz=2882844526 -1h\r\nk=prompt\r\na=group:ANAT 1 2\r\n"
                       "m=video 5002/2 RTP/SAVP 96\r\ni=cam\r\nc=IN IP6 2001:db8::2\r\nc=IN IP6 2001:db8::3\r\n"
                       "b=AS:512\r\nk=prompt\r\na=x:\r\nm=application 9 UDP/TLS/RTP/SAVPF webrtc-datachannel\r\n";
    tSdpDescriptionPtr d = sdp_newDescription();
    char err[SDP_ERROR_TEXT_SIZE];
    ASSERT_EQ(sdp_decodeOpt_r(d.get(), text, 0, err, false, nullptr, nullptr), 0) << err;
    EXPECT_EQ(encode(d.get()), text);
}

TEST(sdpCodecTest, AcceptsLfLineEndsAndTrailingBlankLines)
{
    tSdpDescriptionPtr d = sdp_newDescription();
    char err[SDP_ERROR_TEXT_SIZE];
    // Bare LF ends, and a last line with no line end at all. Port 0 is a valid port here.
    EXPECT_EQ(sdp_decodeOpt_r(d.get(), "v=0\no=- 1 1 IN IP4 1.2.3.4\ns=-\nt=0 0\nm=audio 0 RTP/AVP 0", 0, err,
                              false, nullptr, nullptr),
              0)
        << err;
    // Decodes into the same record again, this time with two blank lines after the last real one.
    EXPECT_EQ(sdp_decodeOpt_r(d.get(), "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\n\r\n\r\n", 0, err,
                              false, nullptr, nullptr),
              0)
        << err;
}

// Each case pairs a text with the exact status expected. MALFORMED stands for broken grammar or
// order, TOO_LARGE for valid text that doesn't fit the record.
TEST(sdpCodecTest, RefusesMalformedTexts)
{
    // Stops before t=, so a case can put lines ahead of t= or leave it out. Used alone it is
    // itself a refused text.
    const std::string head = "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\n";
    // Some rows work as pairs around a rule: r= is accepted after t= but refused before it, and an
    // attribute value of 349 characters fits while 350 is too large. Keep both sides when a field
    // width changes. A second c= is refused here at session level, though a media section may have
    // several.
    const struct
    {
        std::string text;
        int status;
    } cases[] = {
        {"", SDP_CODEC_MALFORMED},
        {"o=- 1 1 IN IP4 1.2.3.4\r\nv=0\r\ns=-\r\nt=0 0\r\n", SDP_CODEC_MALFORMED},
        {"v=1\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\n", SDP_CODEC_MALFORMED},
        {head, SDP_CODEC_MALFORMED},                                         // no t=
        {"v=0\r\no=- 1 1 IN IP4\r\ns=-\r\nt=0 0\r\n", SDP_CODEC_MALFORMED},  // five o= fields
        {"v=0\r\no=- x 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\n", SDP_CODEC_MALFORMED},
        {"v=0\r\no=-  1 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\nc=IN IP4 1.2.3.4\r\n", SDP_CODEC_MALFORMED},       // c= after t=
        {head + "c=IN IP4 1.2.3.4\r\nc=IN IP4 1.2.3.5\r\nt=0 0\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\nx=1\r\n", SDP_CODEC_MALFORMED},                     // unknown type
        {head + "t=0 0\r\n\r\nm=audio 1 RTP/AVP 0\r\n", SDP_CODEC_MALFORMED}, // blank line inside
        {head + "t=0 0\r\nm=audio 70000 RTP/AVP 0\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\nm=audio 4000 RTP/AVP\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\nm=audio 4000 RTP/AVP 0 \r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\nm=audio 4000 RTP/AVP 0\r\na=x\r\nc=IN IP4 1.2.3.4\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\nm=audio 4000 RTP/AVP 0\r\nt=0 0\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\nb=AS:x\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\na=bad name\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\na=x\ry\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\nr=1 2 3\r\n", SDP_CODEC_OK},
        {head + "r=1 2 3\r\nt=0 0\r\n", SDP_CODEC_MALFORMED},
        {head + "t=0 0\r\na=" + std::string(64, 'n') + "\r\n", SDP_CODEC_TOO_LARGE},
        {head + "t=0 0\r\na=x:" + std::string(350, 'v') + "\r\n", SDP_CODEC_TOO_LARGE},
        {head + "t=0 0\r\na=x:" + std::string(349, 'v') + "\r\n", SDP_CODEC_OK},
    };
    // One record serves all cases, so a decode must not depend on what an earlier one, refused or
    // not, left behind.
    tSdpDescriptionPtr d = sdp_newDescription();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        char err[SDP_ERROR_TEXT_SIZE];
        const int st = sdp_decodeOpt_r(d.get(), c.text.c_str(), 0, err, false, nullptr, nullptr);
        EXPECT_EQ(st, c.status);
        // A refusal must also explain itself with a non-empty message.
        if (st != 0)
        {
            EXPECT_NE(err[0], '\0');
        }
    }
}

// An a= name is a token: every character of the grammar's token-char set
// (%x21 / %x23-27 / %x2A-2B / %x2D-2E / %x30-39 / %x41-5A / %x5E-7E) is taken,
// every other character refused, wherever it stands in the name.
TEST(sdpCodecTest, AttributeNamesAreTokens)
{
    // Spelled out as ranges from the grammar rather than taken from the codec's table, so a
    // mistake in that table can't hide. It takes an int because characters from 0x80 up may be
    // negative as char.
    const auto tokenChar = [](int c) {
        return c == 0x21 || (c >= 0x23 && c <= 0x27) || c == 0x2A || c == 0x2B || c == 0x2D || c == 0x2E ||
               (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5A) || (c >= 0x5E && c <= 0x7E);
    };
    const std::string head = "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\na=";
    tSdpDescriptionPtr d = sdp_newDescription();
    // Starts at 1, because a NUL would end the text passed to the decoder.
    for (int c = 1; c < 256; ++c)
    {
        // A line end or ':' ends the name: not a character of it.
        if (c == '\r' || c == '\n' || c == ':')
            continue;
        // Tries the character alone, as the first and only one, and then between two valid
        // letters, so a check of just one position would be caught.
        for (const std::string& name : {std::string(1, static_cast<char>(c)), "x" + std::string(1, static_cast<char>(c)) + "y"})
        {
            SCOPED_TRACE(c);
            char err[SDP_ERROR_TEXT_SIZE];
            const std::string text = head + name + "\r\n";
            const int st = sdp_decodeOpt_r(d.get(), text.c_str(), 0, err, false, nullptr, nullptr);
            EXPECT_EQ(st, tokenChar(c) ? SDP_CODEC_OK : SDP_CODEC_MALFORMED);
        }
    }
}

TEST(sdpCodecTest, RefusesTooManySectionsAndAttributes)
{
    std::string text = "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\n";
    std::string many = text;
    // 26 sections are one kind of overflow and 41 attributes in a single section the other. Both
    // texts are grammatical, so the expected answer is TOO_LARGE, not MALFORMED. Raising either
    // limit to these numbers means raising the loop bounds too.
    for (int i = 0; i < 26; ++i)
        many += "m=audio 0 RTP/AVP 0\r\n";
    std::string attrs = text + "m=audio 0 RTP/AVP 0\r\n";
    for (int i = 0; i < 41; ++i)
        attrs += "a=candidate:1\r\n";
    tSdpDescriptionPtr d = sdp_newDescription();
    char err[SDP_ERROR_TEXT_SIZE];
    EXPECT_EQ(sdp_decodeOpt_r(d.get(), many.c_str(), 0, err, false, nullptr, nullptr), SDP_CODEC_TOO_LARGE);
    EXPECT_EQ(sdp_decodeOpt_r(d.get(), attrs.c_str(), 0, err, false, nullptr, nullptr), SDP_CODEC_TOO_LARGE);
}

TEST(sdpCodecTest, EmptyMediaDescriptionWritesNothing)
{
    tSdpDescriptionPtr d = sdp_newDescription();
    char err[SDP_ERROR_TEXT_SIZE];
    ASSERT_EQ(sdp_decodeOpt_r(d.get(), kAudioVideo, 0, err, false, nullptr, nullptr), 0);
    // Adds a third, zeroed section behind the two decoded ones. Its empty media name makes the
    // encoder skip it, so the output equals the two-section text even though the count says 3.
    std::memset(&d->md[2], 0, sizeof d->md[2]);
    d->noOfMDs = 3;
    EXPECT_EQ(encode(d.get()), kAudioVideo);
}

// These functions work on a single m= or b= line, without a whole description around it.
TEST(sdpCodecTest, SingleLineCodecs)
{
    m_line m;
    char err[SDP_ERROR_TEXT_SIZE];
    // Text after the first line end is no obstacle: the a= line that follows is neither refused
    // nor counted among the two formats.
    ASSERT_EQ(sdp_Mdecode_r(&m, "m=video 5006 RTP/AVP 34 96\r\na=x\r\n", err), 0) << err;
    EXPECT_EQ(m.mediaType, SDP_MEDIA_VIDEO);
    EXPECT_EQ(sdp_MgetNoOfFormats(&m), 2);
    // A line of another type is refused, even though it is a valid SDP line.
    EXPECT_NE(sdp_Mdecode_r(&m, "a=x", err), 0);
    b_line b;
    ASSERT_EQ(sdp_Bdecode_r(&b, "b=AS:512\r\n", err), 0);
    EXPECT_EQ(sdp_BgetBandwidthValue(&b), 512u);
    sdp_BsetBandwidthValue(&b, 384);
    char out[64];
    // Eight visible characters plus CRLF make 10; the NUL is not counted.
    EXPECT_EQ(sdp_Bencode_r(&b, out, sizeof out), 10);
    EXPECT_STREQ(out, "b=AS:384\r\n");
    EXPECT_EQ(sdp_Bencode_r(&b, out, 5), -1);
    // 4294967296 is one more than a 32-bit unsigned value can hold, so it must be refused and not
    // wrap to 0.
    EXPECT_NE(sdp_Bdecode_r(&b, "b=AS:4294967296", err), 0);
}
} // namespace
