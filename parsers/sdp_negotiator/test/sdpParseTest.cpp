// Parsing real SDPs into the parsed data and the queries that read it: a table of
// descriptions (audio, audio+video, dynamic codecs, ICE, ANAT, SRTP, hold forms, fax)
// with the expected parsed fields, security types and hold state; parse refusals.
#include "cSdpNegotiator.h"
#include "sdpParserMessage.h"
#include "sdpSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sdpsamples;

namespace
{
// One description with everything expected of it after a parse. A new row has to fill all fields,
// since the loop checks each of them.
struct sParseCase
{
    const char* name;
    std::string text;
    // The negotiator's own codec numbers in slot order, not RTP payload numbers: payload 0 is 3,
    // payload 8 is 1 and telephone events are 29.
    std::vector<int> codecs;
    uint32_t port;
    const char* address;
    // Audio counts 1 and video 2, so both together give 3. The fax description gives 8.
    uint32_t mediaType;
    // A description that names no direction gives 3, sendonly gives 1 and inactive gives 4.
    int sessionMode;
    // Compared as a whole, so an extra bit fails the row just as a missing one does.
    uint32_t attributes;
    bool hold;
    eSecurityType security;
    // Tells apart the forms of mixed security: a crypto line under a plain RTP/AVP stream gives
    // the one-line form, separate plain and secure streams the two-line form.
    eSecurityType bestEffort;
    // False as soon as there is a second m= line, even when one of the two is rejected with port
    // 0.
    bool singleLine;
    int packetization; // every used codec slot; 255 when not given
};

std::vector<int> codecsOf(const sSdpParsedData& p)
{
    std::vector<int> v;
    // The index is tested first, so a list that fills every slot and has no closing 0 is not read
    // past its end.
    for (int i = 0; i < MAX_SDP_NEGOTIATOR_AUDIO_CODECS && p.audioCodec[i] != 0; ++i)
        v.push_back(p.audioCodec[i]);
    return v;
}

const std::string kHead = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n";

TEST(sdpParseTest, TableOfRealDescriptions)
{
    // The rows are texts whose fields depend on each other. For example, "ptime:20-30" stores the
    // lower bound, 20, in both codec slots, and a secure video stream beside plain audio makes the
    // whole description mixed.
    const sParseCase cases[] = {
        {"audio only", kAudioOnly, {3, 1, 29}, 49170, "192.0.2.10", 1, 3, 0, false, SDP_SECURITY_RTP, SDP_SECURITY_RTP,
         true, 20},
        {"audio and video", kAudioVideo, {32, 10, 3, 29}, 5004, "198.51.100.7", 3, 3, 0x4, false, SDP_SECURITY_RTP,
         SDP_SECURITY_RTP, false, 255},
        {"dynamic codecs", kDynamicCodecs, {34, 26, 38, 21, 5, 37}, 4000, "10.0.0.5", 1, 3, 0, false,
         SDP_SECURITY_RTP, SDP_SECURITY_RTP, true, 20},
        {"ice candidates", kIce, {3, 1}, 54400, "203.0.113.5", 1, 3, 0x10 | 0x800 | 0x20, false, SDP_SECURITY_RTP,
         SDP_SECURITY_RTP, true, 255},
        {"anat", kAnat, {3}, 25000, "2001:db8::1", 1, 3, 0x20, false, SDP_SECURITY_RTP, SDP_SECURITY_RTP, false,
         255},
        {"srtp", kSrtp, {3, 1}, 6000, "192.0.2.20", 1, 3, 0x1, false, SDP_SECURITY_SRTP, SDP_SECURITY_SRTP, true, 255},
        {"best effort two lines", kBestEffort2m, {3, 1}, 5004, "192.0.2.30", 1, 3, 0x1, false, SDP_SECURITY_MIXED,
         BE_SRTP_2m_LINE, false, 255},
        {"hold sendonly", kHoldSendonly, {1}, 7000, "192.0.2.40", 1, 1, 0, true, SDP_SECURITY_RTP, SDP_SECURITY_RTP,
         true, 255},
        {"hold inactive", kHoldInactive, {1}, 7000, "192.0.2.40", 1, 4, 0, true, SDP_SECURITY_RTP, SDP_SECURITY_RTP,
         true, 255},
        {"hold zero address", kHoldZeroAddress, {1}, 7000, "0.0.0.0", 1, 3, 0, true, SDP_SECURITY_RTP,
         SDP_SECURITY_RTP, true, 255},
        {"fax", kFax, {28}, 6002, "192.0.2.50", 8, 3, 0, false, SDP_SECURITY_NONE, SRTP_UKNOWN, true, 255},
        // The first audio stream with a non-zero port is chosen.
        {"port 0 then 5004", kHead + "m=audio 0 RTP/AVP 0\r\nm=audio 5004 RTP/AVP 8\r\n", {1}, 5004, "10.0.0.1", 1, 3,
         0, false, SDP_SECURITY_RTP, SDP_SECURITY_RTP, false, 255},
        // A lone port-0 audio stream is still chosen; a video stream then takes over the media type.
        {"only port 0", kHead + "m=audio 0 RTP/AVP 0\r\n", {3}, 0, "10.0.0.1", 1, 3, 0, false, SDP_SECURITY_RTP,
         SDP_SECURITY_RTP, true, 255},
        {"rejected audio and video", kHead + "m=video 5006 RTP/AVP 34\r\nm=audio 0 RTP/AVP 0\r\n", {3}, 0, "10.0.0.1",
         2, 3, 0, false, SDP_SECURITY_RTP, SDP_SECURITY_RTP, false, 255},
        // Telephone events named only in a video section still add codec 29.
        {"events elsewhere", kHead + "m=audio 5004 RTP/AVP 8\r\nm=video 5006 RTP/AVP 96\r\n"
                                     "a=rtpmap:96 H264/90000\r\na=x:telephone-event\r\n",
         {1, 29}, 5004, "10.0.0.1", 3, 3, 0, false, SDP_SECURITY_RTP, SDP_SECURITY_RTP, false, 255},
        {"ptime range", kHead + "m=audio 5004 RTP/AVP 0 8\r\na=ptime:20-30\r\n", {3, 1}, 5004, "10.0.0.1", 1, 3, 0,
         false, SDP_SECURITY_RTP, SDP_SECURITY_RTP, true, 20},
        {"ice lite", kHead + "a=ice-lite\r\nm=audio 5004 RTP/AVP 0\r\na=candidate:1 1 UDP 1 10.0.0.1 5004 typ host\r\n",
         {3}, 5004, "10.0.0.1", 1, 3, 0x8 | 0x800, false, SDP_SECURITY_RTP, SDP_SECURITY_RTP, true, 255},
        {"avp with crypto", kHead + "m=audio 5004 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AAAA\r\n",
         {3}, 5004, "10.0.0.1", 1, 3, 0x1, false, SDP_SECURITY_MIXED, BE_SRTP_1m_LINE, true, 255},
        {"mikey", kHead + "a=key-mgmt:mikey AQAFgM0XflABAAAAAAAAAAAAAAsAyO\r\nm=audio 5004 RTP/SAVP 0\r\n", {3}, 5004,
         "10.0.0.1", 1, 3, 0x40 | 0x1, false, SDP_SECURITY_SRTP, SRTP_UKNOWN, true, 255},
        {"secure video", kHead + "m=audio 5004 RTP/AVP 0\r\nm=video 5006 RTP/SAVP 34\r\n", {3}, 5004, "10.0.0.1", 3,
         3, 0x1 | 0x2, false, SDP_SECURITY_MIXED, SRTP_UKNOWN, false, 255},
        {"gpmd vbd", kHead + "m=audio 5004 RTP/AVP 0\r\na=gpmd:0 vbd=yes\r\n", {3}, 5004, "10.0.0.1", 1, 3, 0, false,
         SDP_SECURITY_RTP, SDP_SECURITY_RTP, true, 255},
        {"ipv6 session", "v=0\r\no=- 1 1 IN IP6 fd00::1\r\ns=-\r\nc=IN IP6 fd00::1\r\nt=0 0\r\nm=audio 5004 RTP/AVP 0\r\n",
         {3}, 5004, "fd00::1", 1, 3, 0x20, false, SDP_SECURITY_RTP, SDP_SECURITY_RTP, true, 255},
    };
    for (const sParseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row gets its own negotiator, so nothing carries over from the row before.
        cSdpNegotiator n = parsed(c.text.c_str());
        ASSERT_TRUE(n.isSdpPresent());
        const sSdpParsedData& p = n.getParsedData();
        EXPECT_EQ(codecsOf(p), c.codecs);
        EXPECT_EQ(p.port, c.port);
        EXPECT_STREQ(n.getIPAddress(), c.address);
        EXPECT_EQ(p.mediaType, c.mediaType);
        EXPECT_EQ(p.sessionMode, c.sessionMode);
        EXPECT_EQ(p.sdpAttributes, c.attributes);
        EXPECT_EQ(n.isHoldState(), c.hold);
        EXPECT_EQ(n.getSdpSecurityType(), c.security);
        EXPECT_EQ(n.getSdpBestEffortSrtpType(), c.bestEffort);
        EXPECT_EQ(n.isSingleLineSDP(), c.singleLine);
        // The period must stand in each used slot, not just the first, as one ptime line applies
        // to all codecs of the stream.
        for (std::size_t i = 0; i < c.codecs.size(); ++i)
            EXPECT_EQ(p.packetizationPeriod[i], c.packetization) << "slot " << i;
        // Parsing must not alter the text: what is read back equals the input byte for byte.
        EXPECT_EQ(textOf(n), c.text);
        // The stored o= offsets describe the o= line.
        const std::size_t o = c.text.find("o=");
        EXPECT_EQ(p.oLineStart, o);
        // The end offset is one past the line feed. With kHead the line starts at 5, after "v=0"
        // and its line end, and is 25 characters long, so the end is 30.
        EXPECT_EQ(p.oLineEnd, c.text.find('\n', o) + 1);
        EXPECT_EQ(p.reservedWord, 1u);
    }
}

// The ICE marks of a text: each name of full ICE in any case and anywhere in
// the text (also inside a line, also last), ice-lite over full ICE wherever
// either stands, the names only with their own spelling (the colon where it
// has one); the marks a text does not name are cleared, the full-ICE mark
// left as it was when ice-lite is named.
TEST(sdpParseTest, IceMarksOfTexts)
{
    constexpr uint32_t kLite = SDP_ATTR_ICE_LITE;
    constexpr uint32_t kFull = SDP_ATTR_FULL_ICE;
    struct sIceCase
    {
        const char* name;
        const char* text;
        // The attribute bits set before the call. Starting with marks set is what shows that the
        // call clears them and leaves other bits alone.
        uint32_t before;
        uint32_t after;
    };
    // In the first row both ICE marks go and the unrelated 0x1 stays. In "lite" the full mark was
    // set before and stays, while in "lite after full" it was not set, and the full-ICE names in
    // the text do not add it.
    const sIceCase cases[] = {
        {"none", "v=0\r\nm=audio 5004 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", kLite | kFull | 0x1, 0x1},
        {"candidate", "v=0\r\na=candidate:1 1 UDP 1 10.0.0.1 5004 typ host\r\n", 0, kFull},
        {"remote candidates", "a=remote-candidates:1 10.0.0.1 5004\r\n", 0, kFull},
        {"mismatch", "v=0\r\na=ice-mismatch\r\n", 0, kFull},
        {"pwd", "v=0\r\na=ice-pwd:asd88fgpdd777uzjYhagZg\r\n", 0, kFull},
        {"ufrag", "v=0\r\na=ice-ufrag:8hhY\r\n", 0, kFull},
        {"options", "v=0\r\na=ice-options:trickle\r\n", 0, kFull},
        {"upper case", "v=0\r\nA=ICE-UFRAG:8hhY\r\n", 0, kFull},
        {"mixed case", "v=0\r\na=Candidate:1 1 UDP 1 10.0.0.1 5004 typ host\r\n", 0, kFull},
        {"inside a line", "v=0\r\ns=xa=ice-pwd:1\r\n", 0, kFull},
        {"last, no line end", "v=0\r\na=ice-mismatch", 0, kFull},
        {"at the start", "a=ice-ufrag:8hhY", 0, kFull},
        {"without its colon", "v=0\r\na=candidate 1 1 UDP\r\na=ice-pwd\r\na=ice-ufrag\r\n", kFull, 0},
        {"other a= names", "v=0\r\na=ice-other:1\r\na=remote:1\r\na=crypto:1\r\nb=ice-pwd:1\r\n", 0, 0},
        {"lite", "v=0\r\na=ice-lite\r\n", kFull, kLite | kFull},
        {"lite after full", "v=0\r\na=ice-pwd:1\r\na=candidate:1 1 UDP 1 h 1 typ host\r\nA=Ice-Lite\r\n", 0,
         kLite},
        {"lite before full", "v=0\r\na=ice-lite\r\na=ice-pwd:1\r\n", 0, kLite},
        {"lite cleared", "v=0\r\na=ice-pwd:1\r\n", kLite, kFull},
        {"equals alone", "=", kLite, 0},
        {"empty", "", kLite | kFull, 0},
    };
    for (const sIceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sSdpParsedData p{};
        p.sdpAttributes = c.before;
        // Called directly, without a parse, so the texts need not be valid descriptions: a lone
        // "=" and an empty string are allowed.
        sdpParserMessage::checkIce(c.text, p);
        EXPECT_EQ(p.sdpAttributes, c.after);
    }
}

// The media security of texts, each read as stored and, made longer than the
// text area by a section of attribute lines, read back from its compressed form:
// the transport names and the lines of keys wherever they stand, the names
// spelt as they are (case and all).
TEST(sdpParseTest, SecurityTypeOfTexts)
{
    struct sSecurityCase
    {
        const char* name;
        // Placed after kHead, and in the second pass followed by the long image section. The same
        // security type is expected both times.
        std::string body;
        eSecurityType security;
    };
    const std::string avp = "m=audio 5004 RTP/AVP 0\r\n";
    const std::string savp = "m=audio 5006 RTP/SAVP 0\r\n";
    // The names are looked for in the whole text, not only in m= lines, which is why "a=x:RTP/AVP"
    // turns a secure description into a mixed one. "RTP/SAVP" does not contain "RTP/AVP", so a
    // secure stream alone stays purely secure.
    const sSecurityCase cases[] = {
        {"plain", avp, SDP_SECURITY_RTP},
        {"avpf", "m=audio 5004 RTP/AVPF 0\r\n", SDP_SECURITY_RTP},
        {"secure", savp, SDP_SECURITY_SRTP},
        {"secure with feedback", "m=audio 5006 RTP/SAVPF 0\r\n", SDP_SECURITY_SRTP},
        {"both", avp + savp, SDP_SECURITY_MIXED},
        {"secure first", savp + avp, SDP_SECURITY_MIXED},
        {"avp named in an attribute", savp + "a=x:RTP/AVP\r\n", SDP_SECURITY_MIXED},
        {"neither", "m=image 6002 udptl t38\r\n", SDP_SECURITY_NONE},
        {"crypto", avp + "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AAAA\r\n", SDP_SECURITY_MIXED},
        {"setup", avp + "a=setup:actpass\r\n", SDP_SECURITY_MIXED},
        {"fingerprint", avp + "a=fingerprint:sha-1 4A:AD\r\n", SDP_SECURITY_MIXED},
        {"key-mgmt", avp + "a=key-mgmt:mikey AQAF\r\n", SDP_SECURITY_MIXED},
        {"key line inside a line", avp + "a=x:ya=crypto\r\n", SDP_SECURITY_MIXED},
        {"longer name", avp + "a=cryptox:1\r\n", SDP_SECURITY_MIXED},
        {"upper case key line", avp + "a=x:A=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AAAA\r\n", SDP_SECURITY_RTP},
        {"key name upper case", avp + "a=CRYPTO:1 AES_CM_128_HMAC_SHA1_80 inline:AAAA\r\n", SDP_SECURITY_RTP},
        {"upper case transport", "m=audio 5004 rtp/avp 0\r\n", SDP_SECURITY_NONE},
        {"other lines", avp + "b=AS:64\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n", SDP_SECURITY_RTP},
    };
    // A rejected image section of attribute lines (at most 30 a section).
    std::string longPart = "m=image 0 udptl t38\r\n";
    // Each line has 106 characters, so 28 of them add 2968. The section uses udptl and names no
    // keys, so it cannot change the expected type.
    for (int i = 0; i < 28; ++i)
        longPart += "a=x:" + std::string(100, 'y') + "\r\n";
    for (const sSecurityCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string shortText = kHead + c.body;
        cSdpNegotiator kept = parsed(shortText.c_str());
        ASSERT_TRUE(kept.isSdpPresent());
        // This check and its counterpart below make sure that both ways of storing are really
        // exercised. If the size limit changed, one of them would fail instead of the test
        // silently covering a single way.
        ASSERT_EQ(kept.getParsedData().compressedSize, 0u);
        EXPECT_EQ(kept.getSdpSecurityType(), c.security);
        const std::string longText = kHead + c.body + longPart;
        cSdpNegotiator packed = parsed(longText.c_str());
        ASSERT_TRUE(packed.isSdpPresent());
        // A non-zero size means the text is held compressed, so the security type has to be found
        // by reading it back.
        ASSERT_NE(packed.getParsedData().compressedSize, 0u);
        EXPECT_EQ(packed.getSdpSecurityType(), c.security);
    }
}

TEST(sdpParseTest, VideoSummaryFields)
{
    cSdpNegotiator n = parsed(kAudioVideo);
    const sSdpParsedData& p = n.getParsedData();
    EXPECT_EQ(p.bandwidth, 1024u);
    EXPECT_EQ(p.videoBandwidth, 512u);
    // The last byte of the profile-level-id, 1e, is 30 in decimal, which stands for level 3.
    EXPECT_EQ(p.h264Profile, H264_LEVEL_3); // profile-level-id 42e01e
    // The video direction is kept apart from the session mode, which is 3 for this same
    // description in the table above.
    EXPECT_EQ(p.videoMode, SDP_MODE_RECVONLY);
    EXPECT_TRUE(n.isRecvOnlyVideo());
    std::vector<mediaStruct> media;
    ASSERT_EQ(n.getMedia(media), 0);
    // The description has audio and video but one entry comes back, the video. Stopping here also
    // keeps the indexing below within the vector.
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0].flags, 0x100u | 0x80u);
    ASSERT_EQ(media[0].codecs.size(), 3u);
    EXPECT_EQ(media[0].codecs[0].codec, 2);
    EXPECT_EQ(media[0].codecs[0].level, H264_LEVEL_3);
    EXPECT_EQ(media[0].codecs[1].codec, 12);
    EXPECT_EQ(media[0].codecs[2].codec, 1);
    unsigned char video[8];
    unsigned int attrs = 0;
    // A starting value unlike the expected level, so the check below proves that the call wrote
    // it.
    int level = -5;
    ASSERT_EQ(n.getVideoCodecs(video, attrs, level), 0);
    EXPECT_EQ(video[0], 2);
    EXPECT_EQ(video[1], 12);
    EXPECT_EQ(video[2], 1);
    // The codec list ends with a 0, so a caller needs no count. The array is not initialized here,
    // so the 0 has to come from the call.
    EXPECT_EQ(video[3], 0);
    EXPECT_EQ(level, H264_LEVEL_3);
    EXPECT_EQ(attrs, 0x4u);
}

TEST(sdpParseTest, AttributeReaders)
{
    // mptime with "-" repeats, and every used slot ends with the first value.
    cSdpNegotiator n = parsed((kHead + "m=audio 5004 RTP/AVP 0 8 18\r\na=mptime:20 - 30\r\n").c_str());
    // Slot 2 belongs to payload 18, whose own entry in the list is 30, yet it holds the first
    // value, 20.
    EXPECT_EQ(n.getParsedData().packetizationPeriod[2], 20);
    // gpmd vbd=yes on payload 0 sets the voice-band values.
    n = parsed((kHead + "m=audio 5004 RTP/AVP 0\r\na=gpmd:0 vbd=yes\r\n").c_str());
    EXPECT_EQ(n.getParsedData().silenceSuppression, 2);
    EXPECT_EQ(n.getParsedData().echoCancellation, 2);
    // The plain value is 4, as in the description without media further down, so 44 comes from the
    // vbd mark.
    EXPECT_EQ(n.getParsedData().gainControl, 44);
    // silenceSupp and ecan, the latter also in the form this system writes.
    n = parsed((kHead + "m=audio 5004 RTP/AVP 0\r\na=silenceSupp:on - - - -\r\na=ecan:fb off -\r\n").c_str());
    EXPECT_EQ(n.getParsedData().silenceSuppression, 1);
    EXPECT_EQ(n.getParsedData().echoCancellation, 2);
    // A bad ptime ends the attribute walk but not the parse.
    n = parsed((kHead + "m=audio 5004 RTP/AVP 0\r\na=ptime:x\r\na=silenceSupp:on\r\n").c_str());
    EXPECT_TRUE(n.isSdpPresent());
    // The same silenceSupp:on gave 1 above. Here it stands after the bad ptime and is never
    // reached, so the field keeps 0.
    EXPECT_EQ(n.getParsedData().silenceSuppression, 0);

    // Zeroed, so that the last check of this test shows whether any of the ptime calls stored a
    // period.
    sSdpParsedData p{};
    // Spaces are skipped wherever they stand, here both at the start and after the 18.
    EXPECT_EQ(sdpParserMessage::strcmpwospaces(" 18 annexb:no", "18annexb:no"), 0);
    // A null argument counts as a mismatch and is not dereferenced.
    EXPECT_EQ(sdpParserMessage::strcmpwospaces(nullptr, "x"), -1);
    uint8_t list[20];
    // A dash repeats an earlier period, and at the start of the list there is none. The next two
    // calls also give 1: two different periods, and two entries for three codecs.
    EXPECT_EQ(sdpParserMessage::setCodecMptime(list, 2, "- 20"), 1);
    EXPECT_EQ(sdpParserMessage::setCodecMptime(list, 2, "20 40"), 1);
    EXPECT_EQ(sdpParserMessage::setCodecMptime(list, 3, "20 30"), 1);
    // A range needs a first number and at most two bounds, so this and the next value give 1. An
    // empty value gives 0 and stores nothing.
    EXPECT_EQ(sdpParserMessage::setCodecPtime(p, "-20"), 1);
    EXPECT_EQ(sdpParserMessage::setCodecPtime(p, "10-20-30"), 1);
    EXPECT_EQ(sdpParserMessage::setCodecPtime(p, ""), 0);
    EXPECT_EQ(p.packetizationPeriod[0], 0);
}

TEST(sdpParseTest, EmptyDescriptionWithSessionAddress)
{
    // There is no m= line at all. The parse still succeeds, takes its address from the session's
    // c= line and leaves the media type at 0.
    cSdpNegotiator n = parsed("v=0\r\no=- 1 1 IN IP4 10.9.8.7\r\ns=-\r\nc=IN IP4 10.9.8.7\r\nt=0 0\r\n");
    ASSERT_TRUE(n.isSdpPresent());
    EXPECT_STREQ(n.getIPAddress(), "10.9.8.7");
    EXPECT_EQ(n.getParsedData().gainControl, 4);
    EXPECT_EQ(n.getMediaType(), 0u);
}

TEST(sdpParseTest, RefusalsLeaveAnEmptyObject)
{
    const std::string cases[] = {
        "",
        kHead + "m=audio 80 RTP/AVP 0\r\n",                                       // port below 1024
        "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 fd00::1\r\nt=0 0\r\n",  // c= type and address differ
        kHead + "m=video 80 RTP/AVP 34\r\n",                                      // video port without audio
        kHead + "m=audio 5004 RTP/AVP 0\r\nc=IN IP4 host.example\r\n",            // not an address
        "not sdp at all",
        kHead + "m=audio 5004 RTP/AVP 0\r\n" + std::string(20480, 'x'),          // longer than the buffer
    };
    for (const std::string& text : cases)
    {
        // Cut to 80 characters, as one of the texts is longer than 20480.
        SCOPED_TRACE(text.substr(0, 80));
        cSdpNegotiator n;
        n.clear();
        // A good text goes in first, so the checks show that a refused parse also drops what the
        // object held before. The rewrites differ here: when refused, they keep the old text.
        ASSERT_EQ(n.sdpParse(kAudioOnly, 0), 0);
        EXPECT_EQ(n.sdpParse(text.c_str(), 0), 1);
        EXPECT_FALSE(n.isSdpPresent());
        // The parsed data must be back in its initial state, not half filled from the refused
        // text.
        EXPECT_TRUE(n.isParsedDataInitialized());
    }
    cSdpNegotiator n;
    n.clear();
    EXPECT_EQ(n.sdpParse(nullptr, 0), 1);
}

TEST(sdpParseTest, EncodeBuildsPlainOfferFromParsedData)
{
    cSdpNegotiator n;
    n.clear();
    // Written out as payloads 0, 8 and 102, in this order, in the m= line and in the rtpmap lines
    // expected below.
    const unsigned char codecs[] = {3, 1, 29};
    ASSERT_EQ(n.setAudioCodecs(codecs, 3), 0);
    sSDPDescriptor d{};
    d.address.setIPAddress("10.0.0.1");
    d.port = 5004;
    n.setSdpDescriptor(d);
    n.setPacketizationPeriod(20, 0);
    char out[MAX_SDP_PROTOCOL_DATA_SIZE];
    int len = 0;
    // The 7 appears twice in the o= line, as session id and as version.
    ASSERT_EQ(n.sdpEncode(out, 7, len), 0);
    // The whole text is compared, so the order of the lines and the space after the last payload
    // number are part of what is checked.
    EXPECT_STREQ(out, "v=0\r\ns=-\r\nt=0 0\r\no=- 7 7 IN IP4 10.0.0.1\r\nc=IN IP4 10.0.0.1\r\n"
                      "m=audio 5004 RTP/AVP 0 8 102 \r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                      "a=rtpmap:102 telephone-event/8000\r\na=ptime:20\r\n");
    // The reported length leaves out the terminating null.
    EXPECT_EQ(len, static_cast<int>(std::strlen(out)));
}
} // namespace
