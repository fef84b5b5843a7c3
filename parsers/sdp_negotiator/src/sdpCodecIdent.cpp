// Codec identification (static and dynamic RTP payload types, RFC 3551), H.264 levels
// (RFC 6184 profile-level-id), media summaries and single-line helpers over SDP text.
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Leading decimal digits of a text, bounded so that a long digit run cannot overflow.
long leadingNumber(const char* s, bool* any = nullptr)
{
    long v = 0;
    bool found = false;
    while (*s >= '0' && *s <= '9')
    {
        // Once v reaches 100000000 the remaining digits are skipped without being added, so v
        // stays below 1000000000 and fits a 32-bit long. Such a value is still far above 127 and
        // 65535, so the callers' range tests reject it.
        if (v < 100000000)
            v = v * 10 + (*s - '0');
        // Tells a real "0" apart from a text without digits, since both return 0.
        found = true;
        ++s;
    }
    if (any != nullptr)
        *any = found;
    return v;
}

// The match is case-sensitive, and whatever follows the prefix is ignored, so "H264/90000" begins
// with "H264".
bool beginsWith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool beginsWithNoCase(const char* s, const char* prefix)
{
    return strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}
} // namespace

// Compares the whole text, not its number, so "08" or "8 " does not count as static. The list
// mixes audio and video types; getMediaCodec() and getMedia() use it to decide whether a format
// can do without an rtpmap line.
bool sdpParserMessage::isStaticPayload(const char* format)
{
    static const char* const kStatic[] = {"0", "4", "8", "9", "15", "18", "25", "26", "28", "31", "32", "33", "34"};
    if (format == nullptr)
        return false;
    for (const char* s : kStatic)
        if (std::strcmp(format, s) == 0)
            return true;
    return false;
}

// Turns a format of an m= line into a codec value, with 0 for unknown. Numbers 96 to 127 have no
// fixed meaning and are looked up in the rtpmap attributes of a; the others come from the fixed
// list below. Format "8" gives SDP_CODEC_G711ALAW64K whatever the attributes say.
uint8_t sdpParserMessage::convertCodec(const char* format, const a_line& a)
{
    if (format == nullptr)
        return 0;
    const long n = leadingNumber(format);
    // Zero comes back both for payload type 0 and for a text without digits, so the first
    // character decides between G.711 u-law and unknown.
    if (n == 0)
        return format[0] == '0' ? SDP_CODEC_G711ULAW64K : 0;
    if (n >= 96 && n <= 127)
        return convertDynamicCodec(static_cast<int>(n), a);
    // RFC 3551 static payload types.
    switch (n)
    {
    case 2: return SDP_CODEC_G726_32;
    case 4: return SDP_CODEC_G7231;
    case 8: return SDP_CODEC_G711ALAW64K;
    case 9: return SDP_CODEC_G722_64K;
    case 13: return SDP_CODEC_COMFORT_NOISE;
    case 15: return SDP_CODEC_G728;
    case 18: return SDP_CODEC_G729;
    default: return 0;
    }
}

// Finds the rtpmap of the payload and matches the start of its encoding name. "101
// telephone-event/8000" with payload 101 gives 29. MP4A-LATM and G7221 need a second search for
// their fmtp line; without a known bit rate there, the outer loop goes on and may end with 0.
uint8_t sdpParserMessage::convertDynamicCodec(int payload, const a_line& a)
{
    const int n = sdp_AgetNoOfAs(&a);
    for (int i = 0; i < n; ++i)
    {
        const char* name = sdp_AgetAttributeField(&a, i);
        const char* value = sdp_AgetAttributeValue(&a, i);
        if (name == nullptr || std::strcmp(name, "rtpmap") != 0 || value == nullptr || value[0] == '\0')
            continue;
        bool any = false;
        if (leadingNumber(value, &any) != payload || !any)
            continue;
        // Skips the payload number and the blanks after it, so that word stands at the encoding
        // name.
        const char* word = value;
        while (*word >= '0' && *word <= '9')
            ++word;
        while (*word == ' ' || *word == '\t')
            ++word;
        // Order matters because names are matched by prefix: "AMR-WB" has to stand before "AMR",
        // or wideband AMR would come out as 31. The values agree with those of audioCodecTable, so
        // a change here needs the same change there.
        static const struct
        {
            const char* prefix;
            uint8_t value;
        } kNames[] = {{"G726-16", 23}, {"G726-24", 22},          {"G726-32", 21}, {"G726-40", 20},
                      {"AMR-WB", 32},  {"AMR", 31},              {"telephone-event", 29}};
        for (const auto& k : kNames)
            if (beginsWith(word, k.prefix))
                return k.value;
        if (beginsWithNoCase(word, "CN"))
            return SDP_CODEC_COMFORT_NOISE;
        if (beginsWith(word, "CLEARMODE"))
            return 30;
        if (beginsWith(word, "iLBC"))
            return 26;
        if (beginsWith(word, "opus"))
            return 38;
        const bool latm = beginsWith(word, "MP4A-LATM");
        const bool g7221 = beginsWith(word, "G7221");
        // An rtpmap of this payload with an unknown name does not end the search; a later one for
        // the same payload can still match.
        if (!latm && !g7221)
            continue;
        // The bit rate of these codecs is in the fmtp line of the same payload.
        for (int j = 0; j < n; ++j)
        {
            const char* fname = sdp_AgetAttributeField(&a, j);
            const char* fvalue = sdp_AgetAttributeValue(&a, j);
            if (fname == nullptr || std::strcmp(fname, "fmtp") != 0 || fvalue == nullptr)
                continue;
            bool fany = false;
            if (leadingNumber(fvalue, &fany) != payload || !fany)
                continue;
            // The rate is found anywhere in the fmtp value. For G7221, "96 bitrate=32000" gives
            // 35, while a rate outside the three tested below leaves the codec unknown.
            if (latm && std::strstr(fvalue, "96000") != nullptr)
                return 33;
            if (g7221)
            {
                if (std::strstr(fvalue, "24000") != nullptr)
                    return 34;
                if (std::strstr(fvalue, "32000") != nullptr)
                    return 35;
                if (std::strstr(fvalue, "48000") != nullptr)
                    return 36;
            }
        }
    }
    return 0;
}

// Splits an rtpmap value into payload and encoding. For "96 H264/90000" and format "96" it returns
// true and name becomes "H264/90000", with clock rate included. A null name or zero size turns the
// call into a plain test.
bool sdpParserMessage::isEncodingDefinedInAline(const char* rtpmapValue, const char* format, char* name,
                                                std::size_t size)
{
    if (rtpmapValue == nullptr || format == nullptr)
        return false;
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", rtpmapValue);
    const std::size_t tokenLen = std::strcspn(copy, " \t");
    // A value that ends right after its payload has no encoding and is refused. The lengths are
    // compared before the characters so that format "9" does not match payload 96.
    if (copy[tokenLen] == '\0' || tokenLen != std::strlen(format) || std::strncmp(copy, format, tokenLen) != 0)
        return false;
    const char* rest = copy + tokenLen;
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    const std::size_t restLen = std::strcspn(rest, "\r\n");
    if (name != nullptr && size > 0)
    {
        // A name longer than the buffer is cut to size - 1 characters and terminated, and the call
        // still succeeds. Callers match the start of the name, so a cut clock rate does no harm to
        // them.
        const std::size_t n = restLen < size - 1 ? restLen : size - 1;
        std::memcpy(name, rest, n);
        name[n] = '\0';
    }
    return true;
}

// The first rtpmap that matches the format wins. When nothing matches, name is left unwritten, so
// callers must test the result before they read it.
bool sdpParserMessage::getEncodingName(const mDescription* md, const char* format, char* name, std::size_t size)
{
    if (md == nullptr)
        return false;
    const int n = sdp_AgetNoOfAs(&md->a);
    for (int i = 0; i < n; ++i)
    {
        const char* field = sdp_AgetAttributeField(&md->a, i);
        if (field != nullptr && std::strcmp(field, "rtpmap") == 0 &&
            isEncodingDefinedInAline(sdp_AgetAttributeValue(&md->a, i), format, name, size))
            return true;
    }
    return false;
}

// Does the same search on raw SDP text instead of a decoded description. A null sectionEnd lets
// the search run to the end of the text.
bool sdpParserMessage::getEncodingName(const char* sectionStart, const char* sectionEnd, const char* format,
                                       char* name, std::size_t size)
{
    if (sectionStart == nullptr)
        return false;
    const char* p = sectionStart;
    // The leading newline ties the match to a line start. A hit at or past sectionEnd belongs to a
    // later section and ends the search.
    while ((p = std::strstr(p, "\na=rtpmap:")) != nullptr && (sectionEnd == nullptr || p < sectionEnd))
    {
        // 10 is the length of "\na=rtpmap:", newline included.
        const char* value = p + 10;
        const std::size_t len = std::strcspn(value, "\r\n");
        char line[512];
        const std::size_t n = len < sizeof line - 1 ? len : sizeof line - 1;
        std::memcpy(line, value, n);
        line[n] = '\0';
        if (isEncodingDefinedInAline(line, format, name, size))
            return true;
        p = value;
    }
    return false;
}

// Matches by encoding name or, for some codecs, by static payload number. The name tests are
// prefix tests, so the two longer H263 names come first; otherwise "H263-1998/90000" would give 1
// instead of 10. The results are the values of videoCodecTable.
uint8_t sdpParserMessage::convertVideoCodec(const char* name, const char* format)
{
    if (name == nullptr)
        return 0;
    // A null format becomes an empty text, which equals none of the payload numbers below.
    const char* f = format != nullptr ? format : "";
    auto fmtIs = [f](const char* s) { return strcasecmp(f, s) == 0; };
    if (beginsWith(name, "H263-1998"))
        return 10;
    if (beginsWith(name, "H263-2000"))
        return 11;
    if (beginsWith(name, "H263") || fmtIs("34"))
        return 1;
    if (beginsWith(name, "H264"))
        return 2;
    if (beginsWith(name, "MPEG4"))
        return 3;
    if (beginsWith(name, "Ce1B") || fmtIs("25"))
        return 4;
    if (beginsWith(name, "JPEG") || fmtIs("26"))
        return 5;
    if (beginsWith(name, "nv") || fmtIs("28"))
        return 6;
    if (beginsWith(name, "H261") || fmtIs("31"))
        return 7;
    if (beginsWith(name, "MPV") || fmtIs("32"))
        return 8;
    // Here the payload number is compared with name, not format. That works because callers pass
    // the number as the name when a static format has no encoding name.
    if (beginsWith(name, "MP2T") || std::strcmp(name, "33") == 0 || beginsWith(name, "MPEG2"))
        return 9;
    if (beginsWithNoCase(name, "VP8"))
        return 12;
    if (beginsWith(name, "H224"))
        return 13;
    return 0;
}

// Reads six hex digits: two for the profile, two for the constraint flags and two for the level.
// "42e01f" passes the profile test and its level digits "1f" give 9. Other profiles and unlisted
// levels fall back to H264_LEVEL_1.
int sdpParserMessage::decodeH264ProfileString(const char* text)
{
    // Too short a text has its own result, so that decodeH264ProfileId() can go on to another fmtp
    // line instead of taking level 1 as the answer.
    if (text == nullptr || strnlen(text, 6) < 6)
        return H264_PROFILE_UNDECODABLE;
    // profile_idc: 0x42 baseline, 0x4D main, 0x58 extended.
    if (strncasecmp(text, "42", 2) != 0 && strncasecmp(text, "4d", 2) != 0 && strncmp(text, "58", 2) != 0)
        return H264_LEVEL_1;
    static const struct
    {
        const char* idc;
        int level;
    } kLevels[] = {{"0a", 0}, {"0c", 3}, {"0d", 4}, {"14", 5}, {"15", 6},  {"16", 7},  {"1e", 8},
                   {"1f", 9}, {"20", 10}, {"28", 11}, {"29", 12}, {"2a", 13}, {"32", 14}, {"33", 15}};
    const char* idc = text + 4;
    if (strncasecmp(idc, "0b", 2) == 0)
    {
        // level_idc 11 is level 1b when constraint_set3 (high bit of the constraint
        // byte's high digit being odd here) is set, else level 1.1 (RFC 6184 8.1).
        const char c = text[2];
        // In "42f00b" the digit f is odd and gives level 1b; in "42e00b" the digit e is even and
        // gives level 1.1. strchr() also matches the terminating null, hence the extra test.
        if (std::strchr("13579bdf", c) != nullptr && c != '\0')
            return H264_LEVEL_1B;
        if (std::strchr("02468ace", c) != nullptr && c != '\0')
            return H264_LEVEL_1_1;
        return H264_LEVEL_1;
    }
    for (const auto& l : kLevels)
        if (strncasecmp(idc, l.idc, 2) == 0)
            return l.level;
    return H264_LEVEL_1;
}

// Looks through the fmtp attributes of the format for a profile-level-id that can be decoded. "96
// profile-level-id=42e01f" gives 9 for format "96". If none is found, the result is H264_LEVEL_1,
// not an error.
int sdpParserMessage::decodeH264ProfileId(const a_line& a, const char* format)
{
    if (format == nullptr)
        return H264_LEVEL_1;
    const int n = sdp_AgetNoOfAs(&a);
    for (int i = 0; i < n; ++i)
    {
        const char* name = sdp_AgetAttributeField(&a, i);
        const char* value = sdp_AgetAttributeValue(&a, i);
        if (name == nullptr || value == nullptr || !beginsWith(name, "fmtp") || !beginsWith(value, format))
            continue;
        const char* p = std::strstr(value, "profile-level-id=");
        if (p == nullptr)
            continue;
        // 17 is the length of "profile-level-id=", so decoding starts at the first hex digit.
        const int level = decodeH264ProfileString(p + 17);
        if (level != H264_PROFILE_UNDECODABLE)
            return level;
    }
    return H264_LEVEL_1;
}

// Gives the video codec value of a format in a raw text section. A static format is passed as both
// name and number and no rtpmap is read, so "31" gives 7 and an audio type such as "0" gives 0.
uint8_t sdpParserMessage::getMediaCodec(const char* sectionStart, const char* sectionEnd, const char* format)
{
    if (isStaticPayload(format))
        return convertVideoCodec(format, format);
    char name[64];
    if (!getEncodingName(sectionStart, sectionEnd, format, name, sizeof name))
        return 0;
    return convertVideoCodec(name, format);
}

namespace
{
// A missing port and one without leading digits both give 0, which getMedia() treats like a
// disabled section.
long identPortOf(const m_line& m)
{
    const char* p = sdp_MgetPort(&m);
    return p != nullptr ? leadingNumber(p) : 0;
}
} // namespace

// Builds one entry per media stream from the video and application sections with a non-zero port.
// Sections with the same label are alternatives of one stream: the first supplies mode, bandwidth
// and codecs, and later ones add just their transport and address flags. An earlier content of
// media is dropped.
int sdpParserMessage::getMedia(const sDescription& d, std::vector<mediaStruct>& media)
{
    media.clear();
    uint32_t sessionMode = getConnectionMode(d.a);
    // Without a direction attribute at session level, SDP media are sendrecv, so that is the
    // default for sections that state none either.
    if (sessionMode == 0)
        sessionMode = SDP_MODE_SENDRECV;
    const int count = sdp_getNoOfMDs(&d);
    for (int i = 0; i < count; ++i)
    {
        const mDescription& md = d.md[i];
        if ((md.m.mediaType != SDP_MEDIA_VIDEO && md.m.mediaType != SDP_MEDIA_APPLICATION) || identPortOf(md.m) == 0)
            continue;
        const sAEntry* label = sdp_AfindAttribute(&md.a, "label");
        const std::string labelText = label != nullptr && label->hasValue ? label->value : "";
        mediaStruct* entry = nullptr;
        // Without a label there is nothing to match on, so such a section starts an entry of its
        // own.
        if (label != nullptr)
            for (mediaStruct& m : media)
                if (m.label == labelText)
                {
                    entry = &m;
                    break;
                }
        const bool isNew = entry == nullptr;
        if (isNew)
        {
            media.push_back(mediaStruct{md.m.mediaType, labelText, 0, SDP_MODE_SENDRECV, 0, {}});
            // push_back() can move the vector's elements, so the pointer is taken afterwards and
            // is not kept beyond this pass of the loop.
            entry = &media.back();
            const uint32_t own = getConnectionMode(md.a);
            entry->mode = own != 0 ? own : sessionMode;
            entry->bandwidth = sdp_BgetBandwidthValue(&md.b);
        }
        // Flags are collected over all sections of the entry. A plain RTP section and an SAVP
        // section with the same label, both on IP4, end up with 0x100 | 0x80 | 0x200 = 0x380.
        entry->flags |= std::strstr(md.m.transport, "SAVP") != nullptr ? 0x200u : 0x100u;
        // A c= line in the section takes precedence over the session's c= line. An address type
        // other than "IP4" sets 0x20.
        const char* addrType = sdp_CgetNoOfCs(&md.c) > 0 ? sdp_CgetAddressType(&md.c, 0)
                                                          : sdp_CgetAddressType(&d.c, 0);
        if (addrType != nullptr)
            entry->flags |= std::strcmp(addrType, "IP4") == 0 ? 0x80u : 0x20u;
        if (!isNew)
            continue;
        const int nf = sdp_MgetNoOfFormats(&md.m);
        for (int f = 0; f < nf; ++f)
        {
            const char* fmt = sdp_MgetFormat(&md.m, f);
            char name[33];
            // A static format may come without an rtpmap; its number then serves as the name. A
            // dynamic format without an rtpmap has no known meaning and is skipped.
            if (!getEncodingName(&md, fmt, name, sizeof name))
            {
                if (!isStaticPayload(fmt))
                    continue;
                std::snprintf(name, sizeof name, "%s", fmt);
            }
            const uint8_t codec = convertVideoCodec(name, fmt);
            if (codec == 0)
                continue;
            codecDetailStruct c{};
            c.mediaKind = md.m.mediaType == SDP_MEDIA_VIDEO ? 2u : 4u;
            c.codec = codec;
            // Codec 2 is H264, the one codec here with a level; the others are marked
            // H264_PROFILE_NONE.
            c.level = codec == 2 ? decodeH264ProfileId(md.a, fmt) : H264_PROFILE_NONE;
            entry->codecs.push_back(c);
        }
    }
    return 0;
}

int sdpParserMessage::getMLines(const sDescription& d, std::vector<mDescription>& lines)
{
    lines.clear();
    const int count = sdp_getNoOfMDs(&d);
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        lines.push_back(d.md[i]);
    return 0;
}

// Returns a pointer to the 'm' of the first matching line, not to the newline before it. Because
// that newline is part of the search, an m= line at the very start of text is not found; callers
// that continue from a found section rely on this.
const char* sdpParserMessage::foundMyMline(const char* text, const char* mediaName)
{
    if (text == nullptr || mediaName == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(mediaName);
    const char* p = text;
    while ((p = std::strstr(p, "\nm=")) != nullptr)
    {
        if (std::strncmp(p + 3, mediaName, n) == 0)
            return p + 1;
        p += 3;
    }
    return nullptr;
}

char* sdpParserMessage::foundMyMline(char* text, const char* mediaName)
{
    return const_cast<char*>(foundMyMline(static_cast<const char*>(text), mediaName));
}

// Reads the second field of the line: "m=audio 5004 RTP/AVP 0" gives 5004. The line must end in a
// newline, and port is written on success alone. A number above 65535 or one not followed by white
// space, such as "5004/2", is refused.
int sdpParserMessage::getMediaLinePort(const char* mLine, uint16_t& port)
{
    if (mLine == nullptr)
        return 1;
    const char* end = std::strchr(mLine, '\n');
    if (end == nullptr)
        return 1;
    const char* p = mLine;
    while (p < end && *p != ' ')
        ++p;
    while (p < end && *p == ' ')
        ++p;
    bool any = false;
    const long v = leadingNumber(p, &any);
    const char* after = p;
    while (*after >= '0' && *after <= '9')
        ++after;
    if (!any || v > 65535 || after >= end || std::strchr(" \t\r\n", *after) == nullptr)
        return 1;
    port = static_cast<uint16_t>(v);
    return 0;
}

int sdpParserMessage::setMediaLinePort(char* text, char* mLine, char*& lineEnd, unsigned int port)
{
    // Port 0 is let through because it marks a disabled stream in SDP.
    if (port >= 1 && port <= 1023)
    {
        SDPN_TRACE(SDPN_ERROR, "setMediaLinePort(): illegal connection port %u", port);
        return 1;
    }
    if (mLine == nullptr || text == nullptr)
        return 1;
    // lineEnd is both input and output: a null one is looked up here, and after an edit it points
    // to the newline at its new place. Callers can then go on working with the same line.
    if (lineEnd == nullptr)
    {
        lineEnd = mLine[0] != '\0' && mLine[1] != '\0' ? std::strchr(mLine + 2, '\n') : nullptr;
        if (lineEnd == nullptr)
        {
            SDPN_TRACE(SDPN_ERROR, "setMediaLinePort(): Bad termination of m-line.");
            return 1;
        }
    }
    char* field = static_cast<char*>(std::memchr(mLine, ' ', static_cast<std::size_t>(lineEnd - mLine)));
    // A line with no port field, or with nothing after the port, is left alone and still counts as
    // success.
    if (field == nullptr)
        return 0;
    ++field;
    char* fieldEnd = field;
    while (fieldEnd < lineEnd && *fieldEnd != ' ')
        ++fieldEnd;
    if (fieldEnd >= lineEnd)
        return 0;
    char number[16];
    const int len = std::snprintf(number, sizeof number, "%u", port);
    const std::size_t oldLen = static_cast<std::size_t>(fieldEnd - field);
    // The same number is already there, so the text need not be moved.
    if (oldLen == static_cast<std::size_t>(len) && std::strncmp(field, number, oldLen) == 0)
        return 0;
    // A port of another length shifts the rest of the text. Changing "0" to "5004" moves the
    // newline by 4 - 1 = 3, which is added to the offset after the replacement.
    const std::ptrdiff_t endOffset = lineEnd - text;
    if (!sdptext::replace(text, field, oldLen, number, static_cast<std::size_t>(len)))
        return 1;
    lineEnd = text + endOffset + (len - static_cast<std::ptrdiff_t>(oldLen));
    return 0;
}

eIPAddressVersion sdpParserMessage::getcLineIPVersion(const char* text)
{
    if (text == nullptr)
        return IP_ADDRESS_VERSION_NONE;
    const char* c = std::strstr(text, "\nc=");
    if (c == nullptr)
        return IP_ADDRESS_VERSION_NONE;
    // A c= line behind the first m= line belongs to a media section, so it does not give the
    // session's IP version.
    const char* m = std::strstr(text, "\nm=");
    if (m != nullptr && m < c)
        return IP_ADDRESS_VERSION_NONE;
    const char* end = std::strchr(c + 1, '\n');
    if (end == nullptr)
        return IP_ADDRESS_VERSION_NONE;
    if (sdptext::findIn(c, end, "IP4") != nullptr)
        return IP_ADDRESS_VERSION_4;
    if (sdptext::findIn(c, end, "IP6") != nullptr)
        return IP_ADDRESS_VERSION_6;
    return IP_ADDRESS_VERSION_NONE;
}

// Expects the text after "a=". Prefix tests let the line end or further text follow the word.
bool sdpParserMessage::isAline4Mode(const char* text)
{
    if (text == nullptr)
        return false;
    return beginsWith(text, "sendonly") || beginsWith(text, "recvonly") || beginsWith(text, "sendrecv") ||
           beginsWith(text, "inactive");
}

// The last direction attribute wins if there are several. SDP_MODE_NONE means that none was found,
// which lets getMedia() fall back to the session's mode.
uint8_t sdpParserMessage::getConnectionMode(const a_line& a)
{
    uint8_t mode = SDP_MODE_NONE;
    const int n = sdp_AgetNoOfAs(&a);
    for (int i = 0; i < n; ++i)
    {
        const char* name = sdp_AgetAttributeField(&a, i);
        if (name == nullptr)
            continue;
        if (std::strcmp(name, "sendonly") == 0)
            mode = SDP_MODE_SENDONLY;
        else if (std::strcmp(name, "recvonly") == 0)
            mode = SDP_MODE_RECVONLY;
        else if (std::strcmp(name, "sendrecv") == 0)
            mode = SDP_MODE_SENDRECV;
        else if (std::strcmp(name, "inactive") == 0)
            mode = SDP_MODE_INACTIVE;
        else if (std::strcmp(name, "confrnce") == 0)
            mode = SDP_MODE_CONFRNCE;
    }
    return mode;
}

void sdpParserMessage::sdpDumpMediaInfo(const sSdpParsedData& p)
{
    char addr[50];
    p.address.getIPAddressText(addr, sizeof addr);
    SDPN_TRACE(SDPN_DETAIL, "address:%s,   addressType:%d,   port:%d", addr, p.address.getIPAddressVersion(),
               static_cast<int>(p.port));
    if (p.audioCodec[0] == 0)
        SDPN_TRACE(SDPN_DETAIL, "No audio codecs found.");
    // A zero codec ends the list; a completely filled list has no zero, so the array size bounds
    // the loop too.
    for (int i = 0; i < MAX_SDP_NEGOTIATOR_AUDIO_CODECS && p.audioCodec[i] != 0; ++i)
        SDPN_TRACE(SDPN_DETAIL, "audioCodec:[%d],   packetizationPeriod:[%d]", p.audioCodec[i],
                   p.packetizationPeriod[i]);
    SDPN_TRACE(SDPN_DETAIL, "sessionMode:%d,   videoMode:%d", p.sessionMode, p.videoMode);
    SDPN_TRACE(SDPN_DETAIL, "bandwidth:%u,   videoBandwidth:%u,   echoCancellation:%d,   silenceSuppression:%d",
               p.bandwidth, p.videoBandwidth, p.echoCancellation, p.silenceSuppression);
    SDPN_TRACE(SDPN_DETAIL, "resourceReserve:%d,   gainControl:%d,   mediaType:%d", p.resourceReserve,
               p.gainControl, static_cast<int>(p.mediaType));
    SDPN_TRACE(SDPN_DETAIL, "sdpAttributes:0x%x", p.sdpAttributes);
    SDPN_TRACE(SDPN_DETAIL, "The h264 profile is:[%d]", p.h264Profile);
}
