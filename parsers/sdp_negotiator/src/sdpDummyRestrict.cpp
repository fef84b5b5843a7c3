// Dummy and generated SDPs, audio codec restriction and preference, video codec
// restriction, video bandwidth and H.264 level limits, moving video sections.
#include "cSdpNegotiator.h"
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t RESTRICT_BUF = MAX_SDP_PROTOCOL_DATA_SIZE;
constexpr int RESTRICT_MAX_CODECS = MAX_SDP_NEGOTIATOR_AUDIO_CODECS;

// A zero entry ends the list before count does, so short lists can be passed with their full array
// size. A v of 0 is not found.
bool listHolds(const unsigned char* list, int count, unsigned char v)
{
    for (int i = 0; i < count && list[i] != 0; ++i)
        if (list[i] == v)
            return true;
    return false;
}
} // namespace

// Rewrites a copy of the raw SDP into a dummy and parses it back into this object. Returns 0 on
// success, 1 when the copy or the rewrite fails, and the parser's status when the result cannot be
// parsed.
uint16_t cSdpNegotiator::createDummy(bool answer, bool hold, bool ack, const char* address, uint16_t port,
                                     bool modifyOLine)
{
    const char* kind = answer ? "Answer" : "Ack";
    SDPN_TRACE(SDPN_DEBUG, "Request to create a dummy %s, holdFlag=%s", kind, hold ? "true" : "false");
    char buf[RESTRICT_BUF] = {};
    if (getRawSDP(buf, sizeof buf) != 0)
    {
        SDPN_TRACE(SDPN_ERROR, "Failed to create a dummy SDP %s", kind);
        return 1;
    }
    // The whole object is kept so that a failure leaves it exactly as it was.
    cSdpNegotiator saved;
    std::memcpy(static_cast<void*>(&saved), static_cast<const void*>(this), sizeof saved);
    int length = 0;
    // A local copy is handed over, and m_data takes its new values from the re-parse.
    uint16_t end = m_data.oLineEnd;
    const uint16_t st = sdpModifications::sdpCreateDummy(buf, answer, hold, ack, address, port, length, end,
                                                         modifyOLine);
    uint16_t result = 1;
    if (st == 0)
    {
        result = reparse(buf);
        if (result == 0)
            return 0;
    }
    // Reached when either the rewrite or the re-parse failed; a failed parse may already have
    // changed members, so the saved bytes are put back over them.
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&saved), sizeof saved);
    SDPN_TRACE(SDPN_ERROR, "Failed to create a dummy SDP %s", kind);
    return result;
}

uint16_t cSdpNegotiator::createDummy(bool answer, bool hold, const char* address, uint16_t port)
{
    return createDummy(answer, hold, false, address, port, true);
}

uint16_t cSdpNegotiator::createDummyAnswer(bool hold, const char* address, uint16_t port)
{
    return createDummy(true, hold, address, port);
}

uint16_t cSdpNegotiator::createDummyAck(bool hold, const char* address, uint16_t port)
{
    return createDummy(false, hold, true, address, port, true);
}

// Creates the Ack first and then narrows its audio codecs to a comma-separated list of rtpmap
// names, in the order given. "PCMU,PCMA" becomes the values 3 and 1.
uint16_t cSdpNegotiator::createDummyAck(bool hold, const char* address, uint16_t port, const char* codecNames)
{
    const uint16_t st = createDummy(false, hold, true, address, port, true);
    if (st != 0)
        return st;
    unsigned char list[RESTRICT_MAX_CODECS] = {};
    int n = 0;
    const char* p = codecNames != nullptr ? codecNames : "";
    while (n < RESTRICT_MAX_CODECS)
    {
        const std::size_t len = std::strcspn(p, ",");
        const std::string name(p, len);
        const uint8_t v = getRtpMapAudioCodecValue(name.c_str());
        // Names that are not in the table are skipped and do not use up a slot.
        if (v != 0)
            list[n++] = v;
        if (p[len] == '\0')
            break;
        p += len + 1;
    }
    // The result is ignored on purpose of the return value: the Ack itself already exists, and if
    // no named codec is in it, its codecs stay as they were. The unused zero slots end the list.
    sdpRestrictAudioCodecsTo(list, RESTRICT_MAX_CODECS, true);
    return 0;
}

// Builds the text from scratch and does not touch the object's stored SDP. A non-null output must
// have room for MAX_SDP_PROTOCOL_DATA_SIZE bytes, because that is the limit given to snprintf(). A
// null output still delivers the length.
uint16_t cSdpNegotiator::generateDummyAnswer(char* output, bool withoutMedia, int& length, eIPAddressVersion version)
{
    // The unspecified address is used in both the o= and the c= line, so the answer names no real
    // endpoint.
    const char* net = version == IP_ADDRESS_VERSION_6 ? "IP6 ::" : "IP4 0.0.0.0";
    std::string text = "v=0\r\no=ZaZAV 0 1 IN ";
    text += net;
    text += "\r\ns=SIP Call\r\nc=IN ";
    text += net;
    text += "\r\nt=0 0\r\n";
    if (!withoutMedia)
    {
        static const char kBody[] = "a=rtpmap:8 PCMA/8000\r\n"
                                    "a=rtpmap:0 PCMU/8000\r\n"
                                    "a=rtpmap:18 G729/8000\r\n"
                                    "a=rtpmap:4 G723/8000\r\n"
                                    "a=rtpmap:96 CLEARMODE/8000\r\n"
                                    "a=rtpmap:98 telephone-event/8000\r\n"
                                    "a=rtpmap:99 red/8000\r\n"
                                    "a=silenceSupp:off - - - -\r\n"
                                    "a=fmtp:18 annexb=yes\r\n"
                                    "a=fmtp:4 annexa=no\r\n"
                                    "a=fmtp:98 0-15,32-36,49\r\n"
                                    "a=fmtp:99 98\r\n";
        // Both sections offer the same formats, one for SRTP and one for plain RTP. Port 0 keeps
        // both of them disabled.
        text += "m=audio 0 RTP/SAVP 8 0 18 4 96 98 99\r\n";
        text += kBody;
        text += "m=audio 0 RTP/AVP 8 0 18 4 96 98 99\r\n";
        text += kBody;
    }
    if (output != nullptr)
        std::snprintf(output, RESTRICT_BUF, "%s", text.c_str());
    length = static_cast<int>(text.size());
    SDPN_TRACE(SDPN_DETAIL, "A dummy SDP message has been created.");
    return 0;
}

// Formats a minimal offer with a loopback or fixed IPv6 address and parses it into this object,
// returning the parser's status. The formats 0, 8, 9, 4 and 18 are static payload types, so no
// rtpmap lines are needed.
uint16_t cSdpNegotiator::sdpCreateRmDummyOffer(uint32_t sessionId, uint32_t version, bool ipv6)
{
    SDPN_TRACE(SDPN_DETAIL, "Creating a RM dummy SDP.");
    const char* net = ipv6 ? "IP6 FD00:127::1" : "IP4 127.0.0.1";
    char text[512];
    std::snprintf(text, sizeof text,
                  "v=0\r\no=IRM %u %u IN %s\r\ns=IRM\r\nc=IN %s\r\nt=0 0\r\nm=audio 5004 RTP/SAVP 0 8 9 4 18\r\n",
                  sessionId, version, net, net);
    return sdpParse(text, 0);
}

uint16_t cSdpNegotiator::sdpCreateMessage(char* output, const char* address, unsigned int port,
                                          const char* codecNames, bool inactive)
{
    if (address == nullptr || !cMsgIPAddress::isValid(address))
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid IP address. Cannot create SDP message. Exiting.");
        return 1;
    }
    // Port 0 is accepted for a disabled stream; 1 to 1023 are refused here as in
    // setMediaLinePort().
    if (port != 0 && (port < 1024 || port > 65535))
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid port number (%d) entry.", static_cast<int>(port));
        return 1;
    }
    return sdpModifications::createSDPUserRequest(output, address, port, codecNames, inactive);
}

// Keeps the audio codecs that the SDP and the given list have in common. With reorder the caller's
// order wins, otherwise the SDP's order stays. Returns 1 when the text was rewritten and 0 when it
// was left alone, which includes the case of nothing in common.
uint16_t cSdpNegotiator::sdpRestrictAudioCodecsTo(const unsigned char* codecs, int count, bool reorder)
{
    SDPN_TRACE(SDPN_DETAIL, "Request to restrict audio codecs from the SDP.");
    if (codecs == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "Empty audio codecs array. Exiting from sdpRestrictAudioCodecsTo");
        return 0;
    }
    if (count > RESTRICT_MAX_CODECS)
        count = RESTRICT_MAX_CODECS;
    // Filled with zeros, because a zero marks the end of the list for the functions that receive
    // it.
    uint8_t list[RESTRICT_MAX_CODECS] = {};
    int n = 0;
    if (reorder)
    {
        if (count < 1 || codecs[0] == 0)
        {
            SDPN_TRACE(SDPN_INFO, "No common codecs found. Don't restrict any codec.");
            return 0;
        }
        bool events = false, noise = false;
        // The outer order is the caller's. With 3, 1, 29 in the SDP and 1, 10, 3 requested, the
        // list becomes 1, 3.
        for (int i = 0; i < count && codecs[i] != 0; ++i)
            if (listHolds(m_data.audioCodec, RESTRICT_MAX_CODECS, codecs[i]) && n < RESTRICT_MAX_CODECS)
            {
                list[n++] = codecs[i];
                events |= codecs[i] == SDP_CODEC_TELEPHONE_EVENT;
                noise |= codecs[i] == SDP_CODEC_COMFORT_NOISE;
            }
        if (n == 0)
        {
            SDPN_TRACE(SDPN_INFO, "No common codecs found. Don't restrict any codec.");
            return 0;
        }
        // Telephone events and comfort noise accompany a speech codec, so they are kept even when
        // the caller did not name them. In the example above, 29 is appended and the list ends as
        // 1, 3, 29.
        if (!(events && noise))
            for (int i = 0; i < RESTRICT_MAX_CODECS && m_data.audioCodec[i] != 0 && n < RESTRICT_MAX_CODECS; ++i)
            {
                const uint8_t c = m_data.audioCodec[i];
                if ((c == SDP_CODEC_TELEPHONE_EVENT && !events) || (c == SDP_CODEC_COMFORT_NOISE && !noise))
                    list[n++] = c;
            }
    }
    else
    {
        // Records whether a real speech codec is left. Events or noise alone cannot carry a call,
        // so without one the SDP is not changed.
        bool other = false;
        for (int i = 0; i < RESTRICT_MAX_CODECS && m_data.audioCodec[i] != 0; ++i)
        {
            const uint8_t c = m_data.audioCodec[i];
            if (c == SDP_CODEC_TELEPHONE_EVENT || c == SDP_CODEC_COMFORT_NOISE)
                list[n++] = c;
            else if (listHolds(codecs, count, c))
            {
                list[n++] = c;
                other = true;
            }
        }
        if (!other)
        {
            SDPN_TRACE(SDPN_INFO, "No common codecs found. Don't restrict any codec.");
            return 0;
        }
    }
    char buf[RESTRICT_BUF];
    if (getSDP(buf, sizeof buf) != 0)
        return 0;
    // Both calls work on buf; the object changes when the text is parsed back.
    if (reorder)
        sdpModifications::sdpCodecsReordering(buf, list);
    else
        sdpModifications::sdpRemoveCodecs(buf, list);
    if (reparse(buf) != 0)
        setRawSDP(buf); // a failed re-parse still leaves the rewritten text stored
    return 1;
}

// Puts the list into the parsed data and then into the text, so that both show the same order. The
// copy takes the full array size whatever count says, so list must have RESTRICT_MAX_CODECS
// entries, with zeros behind the last codec.
void cSdpNegotiator::applyAudioCodecOrder(const uint8_t* list, int count)
{
    std::memcpy(m_data.audioCodec, list, RESTRICT_MAX_CODECS);
    // A slot past the last codec has no packetization period (0xFF).
    for (int i = count; i < RESTRICT_MAX_CODECS; ++i)
        m_data.packetizationPeriod[i] = 0xFF;
    char buf[RESTRICT_BUF];
    if (getSDP(buf, sizeof buf) == 0)
    {
        sdpModifications::sdpCodecsReordering(buf, list);
        setRawSDP(buf);
        SDPN_TRACE(SDPN_DEBUG, "Updated SDP: %s", buf);
    }
}

// Moves one codec to the front and keeps the order of the rest: 3, 1, 10 with codec 10 becomes 10,
// 3, 1. The return value is 0 in all cases, so it does not tell whether anything changed.
uint16_t cSdpNegotiator::sdpChangeAudioCodecPreference(unsigned char codec)
{
    // Events and comfort noise cannot be the main codec of a stream, so they are not accepted as
    // the preferred one.
    if (codec == 0 || codec == SDP_CODEC_TELEPHONE_EVENT || codec == SDP_CODEC_COMFORT_NOISE)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid audio codec %s entry", getAudioCodecText(codec));
        return 0;
    }
    if (m_data.audioCodec[0] == codec)
        return 0;
    SDPN_TRACE(SDPN_DEBUG, "Request to change AudioCodec %s preference", getAudioCodecText(codec));
    int count = 0;
    int at = -1;
    // Counts the codecs in use and notes the first position of the wanted one.
    while (count < RESTRICT_MAX_CODECS && m_data.audioCodec[count] != 0)
    {
        if (m_data.audioCodec[count] == codec && at < 0)
            at = count;
        ++count;
    }
    if (at < 0)
    {
        SDPN_TRACE(SDPN_DEBUG, "The preferable Audio Codec %s not found in the SDP", getAudioCodecText(codec));
        return 0;
    }
    uint8_t list[RESTRICT_MAX_CODECS] = {};
    list[0] = codec;
    int n = 1;
    for (int i = 0; i < count; ++i)
        if (i != at)
            list[n++] = m_data.audioCodec[i];
    SDPN_TRACE(SDPN_DEBUG, "Num Of Final Codecs= %d", n);
    applyAudioCodecOrder(list, n);
    return 0;
}

// Takes over the caller's list as the new order without comparing it with the codecs in the SDP;
// the caller has to supply a suitable one. The first entry is read before count is looked at, so
// codecs needs at least one byte.
uint16_t cSdpNegotiator::sdpReorderAudioCodecPreference(const unsigned char* codecs, int count)
{
    if (codecs == nullptr || codecs[0] == 0)
    {
        SDPN_TRACE(SDPN_ERROR, "sdpReorderAudioCodecPreference exit - Invalid audio codec entry");
        return 0;
    }
    if (count > RESTRICT_MAX_CODECS)
        count = RESTRICT_MAX_CODECS;
    if (count < 0)
        count = 0;
    SDPN_TRACE(SDPN_DEBUG, "Request to change AudioCodec preference");
    SDPN_TRACE(SDPN_DEBUG, "Num Of Final Codecs= %d", count);
    uint8_t list[RESTRICT_MAX_CODECS] = {};
    std::memcpy(list, codecs, static_cast<std::size_t>(count));
    applyAudioCodecOrder(list, count);
    return 0;
}

// Removes the video formats that are not in the list, section by section, along with their rtpmap
// and fmtp lines. Returns 1 when at least one video section was handled, even if nothing had to
// go, and 0 when the SDP was left unchanged.
uint16_t cSdpNegotiator::sdpRestrictVideoCodecsTo(const unsigned char* codecs, int count)
{
    SDPN_TRACE(SDPN_DEBUG, "Request to restrict video codecs from the SDP. Given %i allowed video codecs", count);
    char buf[RESTRICT_BUF] = {};
    if (getSDP(buf, sizeof buf) != 0)
        return 0;
    bool processed = false, removedAny = false;
    std::size_t pos = 0;
    char* m;
    while ((m = sdpParserMessage::foundMyMline(buf + pos, "video")) != nullptr)
    {
        // One past the 'm', so the search finds the next section and not this one again. Removals
        // below happen behind this position, so the offset stays valid.
        pos = static_cast<std::size_t>(m - buf) + 1;
        char* next = std::strstr(m, "\nm=");
        m_line ml;
        char err[SDP_ERROR_TEXT_SIZE];
        // A line that cannot be decoded is passed over and does not count as handled.
        if (sdp_Mdecode_r(&ml, m, err) != 0)
            continue;
        const int nf = sdp_MgetNoOfFormats(&ml);
        std::vector<std::string> remove;
        int allowed = 0, unknown = 0;
        for (int f = 0; f < nf; ++f)
        {
            const char* fmt = sdp_MgetFormat(&ml, f);
            const uint8_t c = sdpParserMessage::getMediaCodec(m, next, fmt);
            // Formats of unknown codec are counted for the trace but stay in the SDP.
            if (c == 0)
                ++unknown;
            else if (codecs != nullptr && listHolds(codecs, count, c))
                ++allowed;
            else
                remove.emplace_back(fmt);
        }
        const int lineLen = static_cast<int>(std::strcspn(m, "\r\n"));
        SDPN_TRACE(SDPN_DEBUG,
                   "Processing media [%.*s]: contains total of %i codecs, %i are allowed, %i codecs must be removed "
                   "and %i are unknown/invalid",
                   lineLen, m, nf, allowed, static_cast<int>(remove.size()), unknown);
        // Removals for earlier sections exist in buf alone at this point, so returning here
        // discards them and the stored SDP is untouched.
        if (allowed == 0)
        {
            SDPN_TRACE(SDPN_DEBUG, "No allowed codecs in media: leaving SDP unchanged and returning false");
            return 0;
        }
        processed = true;
        for (const std::string& fmt : remove)
        {
            SDPN_TRACE(SDPN_DEBUG, "Removing format [%s] from video media", fmt.c_str());
            // From the m= line: " <fmt>" followed by white space, with its blanks.
            char* lineEnd = std::strchr(m, '\n');
            // The number can also be part of a longer one, so a hit counts only with a blank
            // before it and white space after it: "9" is not taken from "96".
            for (char* p = m; lineEnd != nullptr && (p = const_cast<char*>(sdptext::findIn(p, lineEnd, fmt.c_str())));
                 ++p)
            {
                const char after = p[fmt.size()];
                if (p > m && p[-1] == ' ' && (after == ' ' || after == '\r' || after == '\n' || after == '\t'))
                {
                    char* start = p;
                    // The blanks before the number go too. Removing 97 from "RTP/AVP 96 97" leaves
                    // "RTP/AVP 96" without a trailing blank.
                    while (start > m && start[-1] == ' ')
                        --start;
                    sdptext::remove(start, static_cast<std::size_t>(p + fmt.size() - start));
                    removedAny = true;
                    break;
                }
            }
            // Its rtpmap and fmtp lines within the section.
            for (const char* prefix : {"\na=rtpmap:", "\na=fmtp:"})
            {
                char* q = m;
                while (true)
                {
                    // Looked up again in each pass, because removing a line moves the start of the
                    // next section.
                    char* sectionEnd = std::strstr(m, "\nm=");
                    q = std::strstr(q, prefix);
                    if (q == nullptr || (sectionEnd != nullptr && q >= sectionEnd))
                        break;
                    const char* value = q + std::strlen(prefix);
                    const char after = value[fmt.size()];
                    if (std::strncmp(value, fmt.c_str(), fmt.size()) == 0 &&
                        (after == ' ' || after == '\t' || after == '\r' || after == '\n'))
                    {
                        // q stays on the newline before the removed line. The following line has
                        // moved up behind it, so the search resumes at q without a step forward
                        // and cannot miss it.
                        if (sdptext::removeLine(q + 1))
                        {
                            removedAny = true;
                            continue;
                        }
                    }
                    q += 1;
                }
            }
        }
    }
    // Without a removal the stored text is not written again.
    if (removedAny)
        setRawSDP(buf);
    return processed ? 1 : 0;
}

// Lowers the video bandwidth and the H.264 level independently; neither is raised. With 2000 and
// level 11 stored, a call with 3000 and 9 changes the level alone. Returns 1 when there is nothing
// to lower, otherwise the status of reading or storing the text.
uint16_t cSdpNegotiator::sdpLimitVideoMediaBandwidth(unsigned int maxBandwidth, int maxLevel)
{
    SDPN_TRACE(SDPN_DEBUG, "Request to limit video bandwidth to %u and H264 profile to %d", maxBandwidth, maxLevel);
    SDPN_TRACE(SDPN_DEBUG, "Max b-line bandwidth in video media is %u and max H264 profile is %d",
               m_data.videoBandwidth, m_data.h264Profile);
    const bool lowerBandwidth = maxBandwidth < m_data.videoBandwidth;
    if (!lowerBandwidth)
        SDPN_TRACE(SDPN_ERROR, "The given bandwidth is larger than the current value. b-lines will not be modified.");
    bool lowerLevel = false;
    // The absence of H264 is tested first, because H264_PROFILE_NONE is a marker and not a level
    // to compare with.
    if (m_data.h264Profile == H264_PROFILE_NONE)
        SDPN_TRACE(SDPN_ERROR, "Request to update the profile level id while H264 codec is not present. Ignoring.");
    else if (maxLevel < 0 || maxLevel > 15)
        SDPN_TRACE(SDPN_ERROR, "Wrong profile level id input.");
    else if (maxLevel >= m_data.h264Profile)
        SDPN_TRACE(SDPN_ERROR, "The given H264 profile level is larger than the current value. Nothing to do.");
    else
        lowerLevel = true;
    if (!lowerBandwidth && !lowerLevel)
        return 1;
    char buf[RESTRICT_BUF];
    const uint16_t st = getSDP(buf, sizeof buf);
    if (st != 0)
        return st;
    if (lowerBandwidth)
    {
        sdpModifications::sdpApplyBLine(buf, maxBandwidth);
        // The parsed value is updated with the text, so that a later call compares against the new
        // limit.
        m_data.videoBandwidth = maxBandwidth;
    }
    if (lowerLevel)
    {
        sdpModifications::sdpModifyProfileId(buf, maxLevel);
        m_data.h264Profile = maxLevel;
    }
    return setRawSDP(buf);
}

// Returns 1 on success and 0 on failure, unlike getSDP(), where 0 is success. The working copy is
// stored back whether or not remove is set.
uint16_t cSdpNegotiator::sdpGetVideoDescriptions(char* output, std::size_t size, bool remove)
{
    SDPN_TRACE(SDPN_DEBUG, "Request to get the video descriptions");
    char buf[RESTRICT_BUF];
    if (getSDP(buf, sizeof buf) == 0 && sdpModifications::getVideoDescriptions(buf, output, size, remove) == 0)
    {
        setRawSDP(buf);
        return 1;
    }
    SDPN_TRACE(SDPN_ERROR, "The request to get the video descriptions is invalid.");
    return 0;
}

// Puts the given sections in place of the existing video sections, or appends them when the text
// does not contain the word "video". A null argument or an oversized result leaves the stored SDP
// as it was.
void cSdpNegotiator::sdpAddVideoDescriptions(const char* sections)
{
    if (sections == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "The request to add videoDescriptions  is invalid.");
        return;
    }
    SDPN_TRACE(SDPN_DEBUG, "Request to add videoDescriptions: %s", sections);
    char buf[RESTRICT_BUF];
    if (getSDP(buf, sizeof buf) != 0)
        return;
    // A growing string is used because the result can be longer than the fixed buffer; its size is
    // checked before storing.
    std::string text = buf;
    if (text.find("video") != std::string::npos)
    {
        // The given sections replace the text's video sections in order, one each;
        // given sections beyond the text's video sections are dropped.
        std::size_t searchFrom = 0;
        const char* s = std::strstr(sections, "m=");
        while (s != nullptr)
        {
            // Starts behind the section's own "m=", so the hit is the start of the following
            // section. The last section runs to the end of the given text.
            const char* sNext = std::strstr(s + 2, "m=");
            const std::string given = sNext != nullptr ? std::string(s, static_cast<std::size_t>(sNext - s)) : s;
            const std::size_t v = text.find("m=video", searchFrom);
            if (v == std::string::npos)
                break;
            std::size_t vEnd = text.find("m=", v + 2);
            if (vEnd == std::string::npos)
                vEnd = text.size();
            text.replace(v, vEnd - v, given);
            // Continues behind the inserted section, or the next one would overwrite it. With
            // video sections A and B in the text, X and Y replace both; X alone replaces A and
            // leaves B.
            searchFrom = v + given.size();
            s = sNext;
        }
    }
    else
    {
        text += sections;
    }
    // One byte is reserved for the terminating null.
    if (text.size() > RESTRICT_BUF - 1)
        return;
    setRawSDP(text.c_str());
    SDPN_TRACE(SDPN_DEBUG, "Updated SDP: %s", text.c_str());
}
