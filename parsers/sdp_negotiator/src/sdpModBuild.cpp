// Building fresh SDP texts and rewriting the audio codec lists (decode-encode pass).
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpDecodeEncode.h"
#include "sdpText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace sdptext
{
// Decodes the text, lets change edit each media description in turn, encodes the result and copies
// it back over the text. A decoding failure returns the library's status; a failed encoding or a
// result that does not fit returns 1. The whole text is rewritten, including sections that change
// left alone.
uint16_t decodeEncodePass(char* text, const std::function<void(sDescription&, mDescription&)>& change,
                          sDescription* keep)
{
    tSdpDescriptionPtr dp = sdp_newDescription();
    if (!dp || text == nullptr)
        return 1;
    sDescription& d = *dp;
    char err[SDP_ERROR_TEXT_SIZE];
    const int st = sdp_decodeOpt_r(&d, text, 0, err, false, nullptr, nullptr);
    if (st != 0)
        return static_cast<uint16_t>(st);
    const int n = sdp_getNoOfMDs(&d);
    for (int i = 0; i < n; ++i)
        change(d, d.md[i]);
    // One media description more than decoded, all zero: the encoder writes nothing for it.
    std::memset(&d.md[n], 0, sizeof d.md[n]);
    d.noOfMDs = n + 1;
    // The copy is taken after the edits and before encoding, so keep is filled even if encoding
    // fails, and its noOfMDs is one more than the number decoded.
    if (keep != nullptr)
        std::memcpy(static_cast<void*>(keep), &d, sizeof d);
    int len = 0, est = 0;
    char* out = sdp_encode_r(&d, 0, err, &len, &est);
    if (out == nullptr)
        return 1;
    const bool fits = copyBack(text, out);
    // The encoder hands over an allocated buffer that this function owns, so it is released
    // whether or not the copy fitted.
    std::free(out);
    return fits ? 0 : 1;
}
} // namespace sdptext

namespace
{
bool isRtpmapOrFmtp(const char* name)
{
    // Compares only the beginning of the name, which must not be null.
    return std::strncmp(name, "rtpmap", 6) == 0 || std::strncmp(name, "fmtp", 4) == 0;
}

// The codec value of a format or of an rtpmap/fmtp value (payload number first), as the
// parse records it: G.729 that the section's fmtp marks annex B off or on is 11 or 15
// (the parse's rule), so that the lists the callers build from the parsed data find it.
uint8_t codecOf(const char* format, const a_line& a)
{
    const uint8_t v = sdpParserMessage::convertCodec(format, a);
    if (v != SDP_CODEC_G729)
        return v;
    // Payload number 18 alone does not tell the annex B variant, so the section's attributes are
    // searched and the first matching fmtp decides. The caller must therefore pass the complete
    // attribute list, not one that is being rewritten.
    for (int i = 0; i < sdp_AgetNoOfAs(&a); ++i)
    {
        const char* name = sdp_AgetAttributeField(&a, i);
        const char* value = sdp_AgetAttributeValue(&a, i);
        if (name == nullptr || value == nullptr || std::strcmp(name, "fmtp") != 0)
            continue;
        if (sdpParserMessage::strcmpwospaces(value, "18annexb:no") == 0)
            return SDP_CODEC_G729ANNEXA;
        if (sdpParserMessage::strcmpwospaces(value, "18annexb:yes") == 0)
            return SDP_CODEC_G729ANNEXAWANNEXB;
    }
    return v;
}

bool inList(const uint8_t* list, uint8_t v)
{
    // Reads all entries without stopping at a zero, so list must have the full length, and looking
    // for 0 would match an unused zero entry.
    for (int i = 0; i < MAX_SDP_NEGOTIATOR_AUDIO_CODECS; ++i)
        if (list[i] == v)
            return true;
    return false;
}

// Appends to a bounded text; the rest is cut.
void appendBounded(std::string& s, const char* add, std::size_t max)
{
    // A text already at or above max gets room 0, which keeps the unsigned subtraction from
    // wrapping. With size 510 and max 512, the first 2 characters are added.
    const std::size_t room = s.size() < max ? max - s.size() : 0;
    s.append(add, std::min(room, std::strlen(add)));
}
} // namespace

// Builds a new audio-only SDP from the parsed data. The m-line must be complete before its
// attributes follow, so payload numbers go straight into text while the rtpmap lines wait in
// attrs. output needs room for MAX_SDP_PROTOCOL_DATA_SIZE bytes, as the text is written without
// asking for its size.
uint16_t sdpModifications::sdpEncoder(char* output, const sSdpParsedData& parsed, int version, int& length)
{
    char addr[50];
    parsed.address.getIPAddressText(addr, sizeof addr);
    char head[512];
    std::snprintf(head, sizeof head,
                  "v=0\r\ns=-\r\nt=0 0\r\no=- %d %d IN IP4 %s\r\nc=IN IP4 %s\r\nm=audio %d RTP/AVP ", version, version,
                  addr, addr, static_cast<int>(parsed.port));
    std::string text = head;
    std::string attrs;
    static const struct
    {
        uint8_t codec;
        const char* payload;
        const char* line;
    } kRows[] = {
        {1, "8 ", "a=rtpmap:8 PCMA/8000\r\n"},         {3, "0 ", "a=rtpmap:0 PCMU/8000\r\n"},
        {5, "9 ", "a=rtpmap:9 G722/8000\r\n"},         {8, "4 ", "a=rtpmap:4 G723/8000\r\n"},
        {9, "15 ", "a=rtpmap:15 G728/8000\r\n"},       {10, "18 ", "a=rtpmap:18 G729/8000\r\n"},
        {11, "18 ", "a=rtpmap:18 G729/8000\r\n"},      {14, "18 ", "a=rtpmap:18 G729/8000\r\n"},
        {15, "18 ", "a=rtpmap:18 G729/8000\r\n"},      {20, "101 ", "a=rtpmap:101 G726-40/8000\r\n"},
        {21, "100 ", "a=rtpmap:100 G726-32/8000\r\n"}, {22, "99 ", "a=rtpmap:99 G726-24/8000\r\n"},
        {23, "98 ", "a=rtpmap:98 G726-16/8000\r\n"},
        // Telephone events take 102 here because 101 is G.726-40 in this table.
        {29, "102 ", "a=rtpmap:102 telephone-event/8000\r\n"},
    };
    // Codec values 3 and 29 add "0 102 " to the m-line and their two rtpmap lines to attrs. The
    // list order becomes the order of the formats; a value without a row, such as 0, adds nothing
    // and does not end the loop.
    for (int i = 0; i < MAX_SDP_NEGOTIATOR_AUDIO_CODECS; ++i)
        for (const auto& r : kRows)
            if (r.codec == parsed.audioCodec[i] && r.codec != 0)
            {
                appendBounded(text, r.payload, MAX_SDP_PROTOCOL_DATA_SIZE - 1);
                appendBounded(attrs, r.line, 512);
                break;
            }
    appendBounded(text, "\r\n", MAX_SDP_PROTOCOL_DATA_SIZE - 1);
    appendBounded(text, attrs.c_str(), MAX_SDP_PROTOCOL_DATA_SIZE - 1);
    // A period of 255 or more writes no ptime line; 20 gives a=ptime:20.
    if (parsed.packetizationPeriod[0] < 255)
    {
        char ptime[32];
        std::snprintf(ptime, sizeof ptime, "a=ptime:%d\r\n", parsed.packetizationPeriod[0]);
        appendBounded(text, ptime, MAX_SDP_PROTOCOL_DATA_SIZE - 1);
    }
    // Uses the same values as sdpInsertSilenceSuppression, 1 for on and 2 for off; others write no
    // line.
    if (parsed.silenceSuppression == 1)
        appendBounded(text, "a=silenceSupp:on - - - -\r\n", MAX_SDP_PROTOCOL_DATA_SIZE - 1);
    else if (parsed.silenceSuppression == 2)
        appendBounded(text, "a=silenceSupp:off - - - -\r\n", MAX_SDP_PROTOCOL_DATA_SIZE - 1);
    std::memcpy(output, text.c_str(), text.size() + 1);
    length = static_cast<int>(text.size());
    SDPN_TRACE(SDPN_DETAIL, "The encoding of the SDP succesfully built");
    return 0;
}

// Builds an audio SDP from a comma-separated list of codec names. "PCMA,telephone-event" gives the
// formats 8 and 101, in list order. output must hold MAX_SDP_PROTOCOL_DATA_SIZE bytes.
uint16_t sdpModifications::createSDPUserRequest(char* output, const char* address, unsigned int port,
                                                const char* codecList, bool inactive)
{
    if (output == nullptr || address == nullptr || codecList == nullptr)
    {
        SDPN_TRACE(SDPN_INFO, "Invalid input arguments. Cannot create SDP message.");
        return 1;
    }
    constexpr std::size_t MAX = MAX_SDP_PROTOCOL_DATA_SIZE - 1;
    std::string text;
    {
        std::string head = "v=0\r\no=- 0 0 IN IP4 ";
        head += address;
        head += "\r\ns=-\r\nc=IN IP4 ";
        head += address;
        head += "\r\nt=0 0\r\nm=audio ";
        head += std::to_string(port);
        head += " RTP/AVP";
        appendBounded(text, head.c_str(), MAX);
    }
    // Each payload string starts with a space because the head ends in RTP/AVP without one.
    // Telephone events can use 101 here, which sdpEncoder's table gives to G.726-40.
    static const struct
    {
        const char* name;
        const char* payload;
        const char* line;
    } kNames[] = {
        {"PCMU", " 0", "a=rtpmap:0 PCMU/8000\r\n"},
        {"PCMA", " 8", "a=rtpmap:8 PCMA/8000\r\n"},
        {"G729", " 18", "a=rtpmap:18 G729/8000\r\n"},
        {"G723", " 4", "a=rtpmap:4 G723/8000\r\n"},
        {"telephone-event", " 101", "a=rtpmap:101 telephone-event/8000\r\n"},
    };
    std::string attrs;
    bool matched = false;
    const char* p = codecList;
    while (true)
    {
        const std::size_t n = std::strcspn(p, ",");
        char item[32];
        // Items are cut to 31 characters to fit the buffer with its terminating zero.
        const std::size_t k = n < sizeof item - 1 ? n : sizeof item - 1;
        std::memcpy(item, p, k);
        item[k] = '\0';
        // A name may stand anywhere in the item, so PCMU/8000 also matches; the comparison is
        // case-sensitive. An empty item between two commas matches nothing.
        for (const auto& c : kNames)
            if (std::strstr(item, c.name) != nullptr)
            {
                appendBounded(text, c.payload, MAX);
                appendBounded(attrs, c.line, MAX);
                matched = true;
            }
        if (p[n] == '\0')
            break;
        p += n + 1;
    }
    // An m-line needs at least one format, so a list without a known name falls back to PCMU.
    if (!matched)
    {
        appendBounded(text, " 0", MAX);
        attrs = "a=rtpmap:0 PCMU/8000\r\n";
    }
    appendBounded(text, "\r\n", MAX);
    appendBounded(text, attrs.c_str(), MAX);
    if (inactive)
        appendBounded(text, "a=inactive\r\n", MAX);
    std::memcpy(output, text.c_str(), text.size() + 1);
    return 0;
}

// codecs lists what stays, not what goes: audio formats outside it are dropped together with their
// rtpmap and fmtp lines. Other media sections keep their formats and attributes.
uint16_t sdpModifications::sdpRemoveCodecs(char* text, const uint8_t* codecs)
{
    if (text == nullptr || codecs == nullptr)
        return 1;
    // Telephone events and comfort noise survive even if not listed. The test for 0 must come
    // first, because inList would find a 0 in the unused part of the list.
    auto keepCodec = [codecs](uint8_t v) {
        return v != 0 && (v == SDP_CODEC_TELEPHONE_EVENT || v == SDP_CODEC_COMFORT_NOISE || inList(codecs, v));
    };
    const uint16_t st = sdptext::decodeEncodePass(text, [&](sDescription&, mDescription& md) {
        if (md.m.mediaType != SDP_MEDIA_AUDIO)
            return;
        // md.a is overwritten below while codecOf still needs every fmtp line to tell the G.729
        // variants apart, so it reads from this copy.
        const a_line original = md.a;
        int nf = 0;
        for (int f = 0; f < sdp_MgetNoOfFormats(&md.m); ++f)
            if (keepCodec(codecOf(md.m.format[f], original)))
            {
                // Kept formats move down over dropped ones. nf never exceeds f, so no unread entry
                // is overwritten, and the test avoids copying an entry onto itself.
                if (nf != f)
                    std::memcpy(md.m.format[nf], md.m.format[f], sizeof md.m.format[nf]);
                ++nf;
            }
        md.m.noOfFormats = nf;
        int na = 0;
        for (int i = 0; i < sdp_AgetNoOfAs(&original); ++i)
        {
            const sAEntry& e = original.entry[i];
            if (isRtpmapOrFmtp(e.name) && !keepCodec(codecOf(e.value, original)))
                continue;
            md.a.entry[na++] = e;
        }
        md.a.count = na;
    });
    if (st == 0)
        SDPN_TRACE(SDPN_DETAIL, "The selected audio codecs have been removed from the SDP");
    return st;
}

// Puts the audio formats into the order of codecs, which ends at the first zero. With the codec
// values of sdpEncoder's table, formats 0 8 18 and the list 1, 3 become 8 0. Unlike
// sdpRemoveCodecs, unlisted telephone events and comfort noise are dropped too.
uint16_t sdpModifications::sdpCodecsReordering(char* text, const uint8_t* codecs)
{
    if (text == nullptr || codecs == nullptr)
        return 1;
    int listLen = 0;
    while (listLen < MAX_SDP_NEGOTIATOR_AUDIO_CODECS && codecs[listLen] != 0)
        ++listLen;
    const uint16_t st = sdptext::decodeEncodePass(text, [&](sDescription&, mDescription& md) {
        if (md.m.mediaType != SDP_MEDIA_AUDIO)
            return;
        // Entries are written in a new order, so the source must be a copy; working in place would
        // overwrite formats and attributes not yet read.
        const m_line originalM = md.m;
        const a_line originalA = md.a;
        int nf = 0;
        for (int l = 0; l < listLen; ++l)
            for (int f = 0; f < sdp_MgetNoOfFormats(&originalM); ++f)
                if (codecOf(originalM.format[f], originalA) == codecs[l])
                {
                    if (nf < SDP_MAX_FORMATS)
                        std::memcpy(md.m.format[nf++], originalM.format[f], sizeof md.m.format[0]);
                    break;
                }
        md.m.noOfFormats = nf;
        int na = 0;
        const int count = sdp_AgetNoOfAs(&originalA);
        for (int l = 0; l < listLen; ++l)
            for (int i = 0; i < count; ++i)
            {
                const sAEntry& e = originalA.entry[i];
                // A value repeated in codecs copies its attributes again, so na can outgrow the
                // original count and needs the limit.
                if (isRtpmapOrFmtp(e.name) && codecOf(e.value, originalA) == codecs[l] &&
                    na < SDP_MAX_ATTRIBUTES)
                    md.a.entry[na++] = e;
            }
        // The remaining attributes follow after the codec lines, in their old relative order.
        for (int i = 0; i < count; ++i)
            if (!isRtpmapOrFmtp(originalA.entry[i].name) && na < SDP_MAX_ATTRIBUTES)
                md.a.entry[na++] = originalA.entry[i];
        md.a.count = na;
    });
    if (st == 0)
        SDPN_TRACE(SDPN_DETAIL, "The audio codecs reordering has been done");
    return st;
}
