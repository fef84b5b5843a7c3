// Voice-band attributes (RFC 3108 silenceSupp, gpmd, ecan), QoS preconditions
// (RFC 3312 curr/des/conf) and video limits (b= lines, H.264 level_idc).
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// Edits one SDP text in place, in the caller's buffer, by searching it as plain characters; only
// the b= rewrite passes single lines through the SDP library. The insert methods check their
// arguments and build the new lines aside before they touch the text, and return 1 when they
// refuse. The two methods that limit video only lower values above the given maximum. No state is
// kept between calls, and sdpModifyProfileId takes its hex digits from decodeProfileIntToString.
uint16_t sdpModifications::sdpInsertSilenceSuppression(char* text, int value, const sSdpParsedData& parsed)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpInsertSilenceSuppression() method.");
    if (text == nullptr || std::strstr(text, "m=audio") == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "No audio <mline> found.");
        return 1;
    }
    const bool present = std::strstr(text, "a=silenceSupp") != nullptr;
    std::string lines;
    if (value == 1)
    {
        // An existing silenceSupp line stays as it is; lines is then empty and append has nothing
        // to add.
        if (!present)
            lines = "a=silenceSupp:on - - - -\r\n";
    }
    else if (value == 2)
    {
        if (!present)
            lines = "a=silenceSupp:off - - - -\r\n";
        // Written even when a silenceSupp line was found. The first parsed codec picks the payload
        // number: G.711 mu-law gives a=gpmd:0 vbd=yes, A-law a=gpmd:8 vbd=yes.
        lines += "a=gpmd:";
        if (parsed.audioCodec[0] == SDP_CODEC_G711ULAW64K)
            lines += "0";
        else if (parsed.audioCodec[0] == SDP_CODEC_G711ALAW64K)
            lines += "8";
        lines += " vbd=yes\r\n";
    }
    else
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid silence suppression entry. Exiting.");
        return 1;
    }
    if (!sdptext::append(text, lines.c_str()))
    {
        SDPN_TRACE(SDPN_INFO, "The silence suppression attributes have NOT been added. Possibility to overflow the "
                              "buffer size. Exiting.");
        return 1;
    }
    SDPN_TRACE(SDPN_DETAIL, "The silence suppression attributes have been added to the SDP. Exiting.");
    return 0;
}

uint16_t sdpModifications::sdpInsertEchoCancellation(char* text, int value, int direction)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpInsertEchoCancellation() method.");
    // direction indexes kDir below, whose entry 0 is only a filler, so the range must be checked
    // first.
    if (direction < 1 || direction > 3)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid echo cancellation entry. Exiting.");
        return 1;
    }
    if (value != 1 && value != 2)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid echo cancellation direction entry. Exiting.");
        return 1;
    }
    static const char* const kDir[] = {"", "f ", "b ", "fb "};
    std::string line = "a=ecan:";
    line += kDir[direction];
    // Direction 3 with value 1 gives "a=ecan:fb on -" and CRLF, 16 characters in all.
    line += value == 1 ? "on -\r\n" : "off -\r\n";
    char* audio = text != nullptr ? std::strstr(text, "m=audio") : nullptr;
    if (audio == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "No audio <mline> found. Exiting...");
        return 1;
    }
    char* lf = std::strchr(audio, '\n');
    // The line must stay inside the audio section, so it goes right before the next m= line, or to
    // the end of the text if audio is the last section.
    char* next = lf != nullptr ? std::strstr(lf, "m=") : nullptr;
    bool needNewLine = false;
    if (next == nullptr)
    {
        const std::size_t len = std::strlen(text);
        if (len == 0 || text[len - 1] != '\n')
        {
            // Without a closing line feed the new attribute would run into the last line, so a
            // CRLF goes between them and counts towards the size.
            needNewLine = true;
            SDPN_TRACE(SDPN_INFO, "NewLine not found, will attempt to add one");
        }
    }
    if (lf != nullptr)
    {
        for (const char* a = std::strstr(lf, "a="); a != nullptr; a = std::strstr(a + 2, "a="))
        {
            if (strncasecmp(a + 2, "ecan", 4) == 0)
            {
                SDPN_TRACE(SDPN_ERROR, "Echo cancellation already exists in SDP. Exiting...");
                return 1;
            }
            if (std::strchr(a, '\n') == nullptr)
            {
                SDPN_TRACE(SDPN_INFO, "NewLine not found, breaking from loop");
                break;
            }
        }
    }
    const std::size_t added = line.size() + (needNewLine ? 2 : 0);
    // Checks the room for the CRLF and the line together, because the results of the insert and
    // append calls below are not looked at. The -1 keeps a byte for the terminating zero.
    if (std::strlen(text) + added > MAX_SDP_PROTOCOL_DATA_SIZE - 1)
    {
        SDPN_TRACE(SDPN_INFO, "The echo cancellation attributes have NOT been added. Possibility to overflow the buffer "
                              "size. Exiting.");
        return 1;
    }
    if (next != nullptr)
        sdptext::insert(text, next, line.c_str());
    else
    {
        if (needNewLine)
            sdptext::append(text, "\r\n");
        sdptext::append(text, line.c_str());
    }
    SDPN_TRACE(SDPN_DETAIL, "The echo cancellation attributes have been added succesfully. Exiting...");
    return 0;
}

uint16_t sdpModifications::sdpInsertPrecondions(char* text, std::size_t allowedSize, int enable, int count,
                                                const sSdpPrecondions* pre)
{
    if (enable != 1)
    {
        SDPN_TRACE(SDPN_DETAIL, "Precondition attributes have been added to the SDP.");
        return 0;
    }
    if (text == nullptr || std::strstr(text, "m=audio") == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "No audio <mline> found.");
        return 1;
    }
    // The fields of sSdpPrecondions index these tables directly, so the range checks in the loop
    // must precede the lookups and change along with the tables. Valid status values start at 1,
    // hence the null entry.
    static const char* const kStatus[] = {nullptr, "a=curr:", "a=des:", "a=conf:"};
    static const char* const kType[] = {"qos", "token"};
    static const char* const kStrength[] = {" mandatory", " optional", " none", " failure", " unknown"};
    static const char* const kStatusType[] = {" e2e", " local", " remote"};
    static const char* const kDirection[] = {" none", " send", " recv", " sendrecv"};
    std::string lines;
    // Lines are collected first, so one invalid entry ends the call with 1 before the text has
    // changed. A null pre counts as an empty list.
    for (int i = 0; i < count && pre != nullptr; ++i)
    {
        const sSdpPrecondions& p = pre[i];
        if (p.status < 1 || p.status > 3)
        {
            SDPN_TRACE(SDPN_ERROR, "Invalid precondition status.");
            return 1;
        }
        if (p.type > 1)
        {
            SDPN_TRACE(SDPN_ERROR, "Invalid precondition type.");
            return 1;
        }
        // Only a des line carries a strength tag (RFC 3312); for curr and conf the field is
        // neither checked nor written.
        if (p.status == 2 && p.strengthTag > 4)
        {
            SDPN_TRACE(SDPN_ERROR, "Invalid precondition strength tag.");
            return 1;
        }
        if (p.statusType > 2)
        {
            SDPN_TRACE(SDPN_ERROR, "Invalid precondition status type.");
            return 1;
        }
        if (p.directionTag > 3)
        {
            SDPN_TRACE(SDPN_ERROR, "Invalid precondition direction tag.");
            return 1;
        }
        // Status 2, type 0, strengthTag 0, statusType 1 and directionTag 3 give "a=des:qos
        // mandatory local sendrecv", 36 characters with CRLF. Seven such lines make 252; an eighth
        // would make 288 and ends the loop.
        std::string line = kStatus[p.status];
        line += kType[p.type];
        if (p.status == 2)
            line += kStrength[p.strengthTag];
        line += kStatusType[p.statusType];
        line += kDirection[p.directionTag];
        line += "\r\n";
        if (lines.size() + line.size() > 255)
            break; // all lines together stay within 255 characters
        lines += line;
    }
    const std::size_t len = std::strlen(text);
    const std::size_t cap = allowedSize < MAX_SDP_PROTOCOL_DATA_SIZE ? allowedSize : MAX_SDP_PROTOCOL_DATA_SIZE;
    // The 2 reserves room for a CRLF that may have to close the last line; the strict comparison
    // leaves a byte for the terminating zero.
    if (len + lines.size() + 2 < cap)
    {
        if (len > 0 && text[len - 1] != '\n')
            sdptext::append(text, "\r\n");
        sdptext::append(text, lines.c_str());
        SDPN_TRACE(SDPN_DETAIL, "Precondition attributes have been added to the SDP.");
        return 0;
    }
    SDPN_TRACE(SDPN_ERROR, "The new sdpLength is larger than allowedSdpSize.");
    return 1;
}

uint16_t sdpModifications::sdpDelPreconditions(char* text)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpDelPreconditions() method.");
    int removed = 0;
    std::size_t pos = 0;
    char* nl;
    while (text != nullptr && (nl = std::strstr(text + pos, "\na=")) != nullptr)
    {
        char* a = nl + 1;
        if (sdptext::startsWith(a, "a=curr:") || sdptext::startsWith(a, "a=des:") || sdptext::startsWith(a, "a=conf:"))
        {
            // pos has not moved yet, so without this exit a line that cannot be removed would be
            // found again on every pass.
            if (!sdptext::removeLine(a))
                break;
            ++removed;
            // The following line has moved up to a, so the search restarts at the line feed before
            // it. Otherwise the second of two adjacent precondition lines would be skipped.
            pos = static_cast<std::size_t>(nl - text);
            continue;
        }
        pos = static_cast<std::size_t>(a - text);
    }
    SDPN_TRACE(SDPN_DETAIL, "Total precondition attributes removed from the SDP = %d. Exiting...", removed);
    return 0;
}

// Turns the internal level number into the two hex digits of level_idc: 8 gives 1E, which is 30,
// level 3. Other numbers outside 0 to 15 fall back to 0A, but the two marker values fail and leave
// output unset. output needs 3 bytes, with the terminating zero.
bool sdpModifications::decodeProfileIntToString(char* output, int level)
{
    // level_idc in hex (RFC 6184 / H.264 Annex A); 1b shares 0B with 1.1.
    static const char* const kText[] = {"0A", "0B", "0B", "0C", "0D", "14", "15", "16",
                                        "1E", "1F", "20", "28", "29", "2A", "32", "33"};
    if (level == H264_PROFILE_NONE || level == H264_PROFILE_UNDECODABLE)
    {
        SDPN_TRACE(SDPN_ERROR, "Incompatible type of H264 profile (%i)", level);
        return false;
    }
    const char* t = level >= 0 && level <= 15 ? kText[level] : "0A";
    std::memcpy(output, t, 3);
    return true;
}

// Converts the level only if the value 2 stands in videoCodecs before the first zero. Otherwise,
// also for a null list, it returns true with output untouched, so true alone does not mean that
// output was filled.
bool sdpModifications::decodeProfileIntToString(char* output, const unsigned char* videoCodecs, int length,
                                                int level)
{
    for (int i = 0; videoCodecs != nullptr && i < length && videoCodecs[i] != 0; ++i)
        if (videoCodecs[i] == 2)
            return decodeProfileIntToString(output, level);
    return true;
}

uint16_t sdpModifications::sdpModifyProfileId(char* text, int level)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpModifyProfileId() method. h264ProfileId=%i", level);
    char levelText[3];
    if (text == nullptr || !decodeProfileIntToString(levelText, level))
        return 1;
    int changed = 0;
    char* m = text;
    while ((m = sdpParserMessage::foundMyMline(m, "video")) != nullptr)
    {
        char* next = std::strstr(m, "\nm=");
        char* p = m;
        // next ends the search at the following m-line, so each value is handled within its own
        // section.
        while ((p = std::strstr(p, "profile-level-id=")) != nullptr && (next == nullptr || p < next))
        {
            const int decoded = sdpParserMessage::decodeH264ProfileString(p + 17);
            const char* lf = std::strchr(p, '\n');
            const char* lineEnd = lf != nullptr ? lf : p + std::strlen(p);
            if (lineEnd > p && lineEnd[-1] == '\r')
                --lineEnd;
            // The value's six digits must lie on the line: 17 + 6 characters.
            if (decoded != H264_PROFILE_UNDECODABLE && level < decoded && lineEnd - p >= 23)
            {
                // Skips the name (17) and the four digits for profile and constraint flags. If
                // 42E01F decodes to 9 and level is 5, the value becomes 42E014. Two characters
                // replace two, so the pointers into the text stay valid.
                std::memcpy(p + 17 + 4, levelText, 2);
                ++changed;
            }
            p += 17;
        }
        m = m + 1;
    }
    SDPN_TRACE(SDPN_INFO, "Exiting sdpModifyProfileId() method: modified profile-level-id in %i a-lines", changed);
    return 0;
}

uint16_t sdpModifications::sdpApplyBLine(char* text, unsigned int maxBandwidth)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpApplyBLine method: max bandwidth=%u", maxBandwidth);
    int seen = 0, changed = 0;
    char* v = text;
    while (v != nullptr && (v = std::strstr(v, "m=video")) != nullptr)
    {
        std::size_t pos = static_cast<std::size_t>(v - text);
        while (true)
        {
            // A replaced line can change its length and shift what follows, so the section end is
            // searched afresh on each pass and the place reached is kept as an offset.
            char* end = std::strstr(text + static_cast<std::size_t>(v - text) + 2, "m=");
            char* nl = std::strstr(text + pos, "\nb=");
            if (nl == nullptr || (end != nullptr && nl >= end))
                break;
            char* b = nl + 1;
            ++seen;
            pos = static_cast<std::size_t>(b - text);
            char* lf = std::strchr(b, '\n');
            if (lf == nullptr)
                break;
            b_line rec;
            char err[SDP_ERROR_TEXT_SIZE];
            // Lines that do not decode or are within the limit stay as they are: with a maximum of
            // 512, 2000 becomes 512 and 384 remains. pos already lies past this line's leading
            // line feed, so continue makes progress.
            if (sdp_Bdecode_r(&rec, b, err) != 0 || sdp_BgetBandwidthValue(&rec) <= maxBandwidth)
                continue;
            sdp_BsetBandwidthValue(&rec, maxBandwidth);
            char out[56];
            const int n = sdp_Bencode_r(&rec, out, sizeof out);
            if (n > 0 && sdptext::replace(text, b, static_cast<std::size_t>(lf - b + 1), out, static_cast<std::size_t>(n)))
                ++changed;
        }
        v += 2;
    }
    SDPN_TRACE(SDPN_INFO, "Exiting sdpApplyBLine method: Found total %i b-lines, modified %i of them", seen, changed);
    return 0;
}
