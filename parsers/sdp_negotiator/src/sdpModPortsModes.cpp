// Media ports, connection modes (RFC 4566 6: sendrecv, sendonly, recvonly, inactive)
// and video sections.
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr std::size_t MODE_WORD = 8; // all four mode words have eight letters

// A null result marks an unknown mode, and sdpReplaceMode uses it as its validity check.
const char* modeWord(int mode)
{
    switch (mode)
    {
    case SDP_MODE_SENDONLY: return "sendonly";
    case SDP_MODE_RECVONLY: return "recvonly";
    case SDP_MODE_SENDRECV: return "sendrecv";
    case SDP_MODE_INACTIVE: return "inactive";
    default: return nullptr;
    }
}

// First mode line ("\na=<mode>") in [from, end); returns the position of the word.
char* findModeLine(char* from, const char* end)
{
    char* p = from;
    // Matching the line feed together with "a=" finds attributes at line starts only. A null end
    // lets the search run to the end of the text, which is how the last media section is handled.
    while ((p = std::strstr(p, "\na=")) != nullptr && (end == nullptr || p < end))
    {
        // p + 3 skips the line feed and "a=". The returned pointer aims into the text itself, so
        // callers can overwrite the word in place.
        if (sdpParserMessage::isAline4Mode(p + 3))
            return p + 3;
        p += 3;
    }
    return nullptr;
}
} // namespace

// kind must be exactly one media bit, since a combination of bits falls through to the error. The
// output may be null when only the check matters, and a name too long for it is cut.
uint16_t sdpModifications::getMediaName(unsigned int kind, char* output, std::size_t size)
{
    const char* name = nullptr;
    switch (kind)
    {
    case SDP_MEDIA_BIT_AUDIO: name = "audio"; break;
    case SDP_MEDIA_BIT_VIDEO: name = "video"; break;
    case SDP_MEDIA_BIT_MESSAGE: name = "message"; break;
    case SDP_MEDIA_BIT_IMAGE: name = "image"; break;
    case SDP_MEDIA_BIT_APPLICATION: name = "application"; break;
    case SDP_MEDIA_BIT_TEXT: name = "text"; break;
    default:
        SDPN_TRACE(SDPN_ERROR, "mediaType=%d not supported", static_cast<int>(kind));
        return 1;
    }
    if (output != nullptr && size > 0)
        std::snprintf(output, size, "%s", name);
    return 0;
}

// Writes the port into each m= line that passes three filters. The filters are switched off by
// kind -1, IP_ADDRESS_VERSION_NONE and SECURITY_EITHER. Finding no matching line still counts as
// success. An error on one line returns 1, with the lines before it already changed.
uint16_t sdpModifications::sdpSetMediaPort(char* text, int kind, eIPAddressVersion version,
                                           eMediaSecurityType security, unsigned int port)
{
    char name[16] = "<any>";
    if (kind != -1 && getMediaName(static_cast<unsigned int>(kind), name, sizeof name) != 0)
    {
        SDPN_TRACE(SDPN_ERROR, "sdpSetMediaPort(): incorrect mediaType (0x%x)", static_cast<unsigned int>(kind));
        return 1;
    }
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpSetMediaPort(): set port=%u on all m=%s lines with address type=%s, which are %s",
               port, name,
               version == IP_ADDRESS_VERSION_4 ? "IP4" : (version == IP_ADDRESS_VERSION_6 ? "IP6" : "ANY"),
               security == SECURITY_NON_SECURE ? "non-secure"
                                               : (security == SECURITY_SECURE ? "secure" : "either secure or non-secure"));
    if (text == nullptr)
        return 1;
    // Kept as the fallback for sections that have no c= line of their own, since the session-level
    // one then applies to them.
    const eIPAddressVersion sessionVersion = sdpParserMessage::getcLineIPVersion(text);
    int written = 0;
    std::size_t pos = 0;
    char* nl;
    while ((nl = std::strstr(text + pos, "\nm=")) != nullptr)
    {
        char* m = nl + 1;
        char* lf = std::strchr(m, '\n');
        // The position is kept as an offset because a new port can change the line's length. It
        // lies behind the leading line feed, so the next search moves on to the following m= line.
        pos = static_cast<std::size_t>(m - text);
        if (lf == nullptr)
            break;
        if (kind != -1 && std::strncmp(m + 2, name, std::strlen(name)) != 0)
            continue;
        if (version != IP_ADDRESS_VERSION_NONE)
        {
            eIPAddressVersion v = sdpParserMessage::getcLineIPVersion(m);
            // Example: with an IP4 session line and a video section lacking a c= line, a request
            // for IP6 skips that section.
            if (v == IP_ADDRESS_VERSION_NONE)
                v = sessionVersion;
            if (v != version)
                continue;
        }
        if (security != SECURITY_EITHER)
        {
            const bool secure = isSAVPMline(m, lf);
            // The line is skipped when its kind differs from the requested one, so a single
            // comparison covers both the secure and the non-secure request.
            if (secure != (security == SECURITY_SECURE))
                continue;
        }
        if (sdpParserMessage::setMediaLinePort(text, m, lf, port) != 0)
        {
            SDPN_TRACE(SDPN_ERROR, "sdpSetMediaPort(): error while trying to set media connection port %u", port);
            return 1;
        }
        ++written;
    }
    SDPN_TRACE(SDPN_DETAIL, "Exiting sdpSetMediaPort() : set port=%u on %i m= line(s)", port, written);
    return 0;
}

// Sets port 0, which disables a stream in SDP, for each media bit contained in kinds. With kinds 3
// there are two passes, one for bit 1 and one for bit 2. A failing pass is remembered in the
// result but does not stop the remaining ones.
uint16_t sdpModifications::sdpDisablePort(char* text, unsigned int kinds, eIPAddressVersion version)
{
    static const unsigned int kOrder[] = {1, 2, 4, 32, 8, 16};
    uint16_t result = 0;
    for (unsigned int bit : kOrder)
        if ((kinds & bit) != 0 && sdpSetMediaPort(text, static_cast<int>(bit), version, SECURITY_EITHER, 0) != 0)
            result = 1;
    return result;
}

// Sets the port of each video section to 0 and, with allMedia, also strips the section's body. A
// null text or a text without video returns 0, and a section whose port can't be set is passed
// over.
uint16_t sdpModifications::sdpRemoveVideoMedia(char* text, bool allMedia)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpRemoveVideoMedia(AllMedia=%s) method.", allMedia ? "Yes" : "No");
    int count = 0;
    std::size_t pos = 0;
    char* m;
    while (text != nullptr && (m = sdpParserMessage::foundMyMline(text + pos, "video")) != nullptr)
    {
        // One past the m= line, so the next search can't return the same section. The edits below
        // lie behind this offset and leave it valid.
        pos = static_cast<std::size_t>(m - text) + 1;
        char* lf = nullptr;
        if (sdpParserMessage::setMediaLinePort(text, m, lf, 0) != 0)
            continue;
        ++count;
        if (!allMedia || lf == nullptr)
            continue;
        // Cut the section down to its m= line and its first c= line.
        char* body = lf + 1;
        // Searching from the line feed, not from behind it, also finds an m= line that follows
        // directly. The body is then empty and nothing is cut.
        char* next = std::strstr(lf, "\nm=");
        char* end = next != nullptr ? next + 1 : body + std::strlen(body);
        // The c= line is copied out first because it lies inside the range about to be
        // overwritten.
        std::string keep;
        // A c= line, not the letters "c=" inside another line (a key's padding).
        const char* c = std::strncmp(body, "c=", 2) == 0 ? body : sdptext::findIn(body, end, "\nc=");
        // findIn returned the position of the line feed, so one step leads to the "c=" itself.
        // When the body opens with the c= line there is no line feed to skip.
        if (c != nullptr && c != body)
            ++c;
        if (c != nullptr && c < end)
        {
            const char* cEnd = std::strchr(c, '\n');
            if (cEnd != nullptr && cEnd < end)
                keep.assign(c, static_cast<std::size_t>(cEnd - c + 1));
        }
        // A body of b=, c= and a= lines shrinks to the c= line alone. Without a c= line, keep is
        // empty and just the m= line remains.
        sdptext::replace(text, body, static_cast<std::size_t>(end - body), keep.data(), keep.size());
    }
    SDPN_TRACE(SDPN_DETAIL, "Found %i m=video lines: port(s) disabled and line(s) removed", count);
    return 0;
}

// Works out the mode that results when a request meets the present mode, and returns false when
// the present word should stay. From sendrecv the request is taken as it is. From sendonly or
// recvonly, the opposite direction or inactive leads to inactive. An inactive stream is not
// reopened. For example, sendonly with a requested recvonly gives inactive. The output needs at
// least nine bytes.
bool sdpModifications::changeConnectionMode(const char* current, const char* requested, char* output)
{
    SDPN_TRACE(SDPN_DETAIL, "Enter changeConnectionMode");
    if (current == nullptr || requested == nullptr || output == nullptr)
        return false;
    // Just eight letters are compared, because current usually points into the SDP text, where the
    // word is followed by a line ending and not by a zero.
    auto is = [](const char* s, const char* w) { return std::strncmp(s, w, MODE_WORD) == 0; };
    const char* result = nullptr;
    if (is(current, "sendrecv"))
        result = requested;
    else if (is(current, "sendonly") && (is(requested, "recvonly") || is(requested, "inactive")))
        result = "inactive";
    else if (is(current, "recvonly") && (is(requested, "sendonly") || is(requested, "inactive")))
        result = "inactive";
    if (result == nullptr)
        return false;
    std::snprintf(output, 10, "%.8s", result);
    SDPN_TRACE(SDPN_DETAIL, "currentMode is %.8s needs to change to %.8s, the new mediaMode is %s", current, requested,
               output);
    return true;
}

// Applies the word to each section of the named media. An existing mode line is combined through
// changeConnectionMode; a section without one gets a new line at its end. If there is no room, the
// text is put back from copy when one was given. searchStart must point into text.
uint16_t sdpModifications::setMediaConnectionMode(char* text, const char* copy, char* searchStart,
                                                  const char* mediaName, const char* word)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering setMediaConnectionMode(): request to set the mode to %s for all %s media", word,
               mediaName);
    if (text == nullptr || searchStart == nullptr)
        return 1;
    std::size_t pos = static_cast<std::size_t>(searchStart - text);
    char* m;
    while ((m = sdpParserMessage::foundMyMline(text + pos, mediaName)) != nullptr)
    {
        char* next = std::strstr(m, "\nm=");
        char* mode = findModeLine(m, next);
        if (mode != nullptr)
        {
            char out[10];
            // The four words are equally long, so the swap moves nothing. Copying exactly eight
            // letters keeps the terminating zero of out from ending the SDP early.
            if (changeConnectionMode(mode, word, out))
                std::memcpy(mode, out, MODE_WORD);
        }
        else
        {
            char line[16];
            std::snprintf(line, sizeof line, "a=%s\r\n", word);
            bool ok;
            // Inserting in front of the next m= line makes the attribute the last line of the
            // present section.
            if (next != nullptr)
                ok = sdptext::insert(text, next + 1, line);
            else
            {
                const std::size_t len = std::strlen(text);
                // The last section may lack a final line ending. It is completed first, or the
                // attribute would be glued to the line before it. The text holds at least the m=
                // line, so len is not 0.
                ok = (text[len - 1] == '\n' || sdptext::append(text, "\r\n")) && sdptext::append(text, line);
            }
            if (!ok)
            {
                if (copy != nullptr)
                    sdptext::copyBack(text, copy);
                SDPN_TRACE(SDPN_INFO, "sdpReplaceMode(): Not enough room to add a=%s line at the media level. Exiting.",
                           word);
                return 1;
            }
        }
        // Insertions and swaps happen behind m, so its offset is still right.
        pos = static_cast<std::size_t>(m - text) + 1;
    }
    return 0;
}

// Applies the mode first at session level and then per media. Scope 1 limits the media step to
// audio, scope 2 to video, and other values cover both. A request for sendrecv changes nothing and
// returns 0, as does a text without m= lines.
uint16_t sdpModifications::sdpReplaceMode(char* text, int mode, int scope)
{
    const char* word = modeWord(mode);
    if (mode == SDP_MODE_SENDRECV)
    {
        SDPN_TRACE(SDPN_DETAIL, "Entering sdpReplaceMode(): request to set mode to %s", word);
        SDPN_TRACE(SDPN_DETAIL, "Not valid change to %s", word);
        return 0;
    }
    if (word == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "sdpReplaceMode(): Unsupported mode (%d) found. Exiting.", mode);
        return 1;
    }
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpReplaceMode(): request to set mode to %s", word);
    char* firstM = text != nullptr ? std::strstr(text, "\nm=") : nullptr;
    if (firstM == nullptr)
    {
        SDPN_TRACE(SDPN_DETAIL, "sdpReplaceMode(): No media lines are present to the SDP message. Exiting.");
        return 0;
    }
    // Taken before the first edit, so a failure in the media step can undo the session-level
    // change along with it.
    const sdptext::cTextBackup copy(text);
    int sessionChanged = 0, sessionAdded = 0;
    // Bounding the search by the first m= line keeps a media-level mode from being mistaken for
    // the session's.
    char* sessionMode = findModeLine(text, firstM);
    if (sessionMode != nullptr)
    {
        char out[10];
        if (changeConnectionMode(sessionMode, word, out))
        {
            std::memcpy(sessionMode, out, MODE_WORD);
            sessionChanged = 1;
        }
    }
    else if (mode == SDP_MODE_SENDONLY || mode == SDP_MODE_INACTIVE)
    {
        // A missing session line is added for sendonly and inactive but not for recvonly, which
        // then shows up at media level alone.
        char line[16];
        std::snprintf(line, sizeof line, "a=%s\r\n", word);
        if (!sdptext::insert(text, firstM + 1, line))
        {
            SDPN_TRACE(SDPN_DETAIL, "sdpReplaceMode(): Not enough room to add a=%s line at the session level. Exiting.",
                       word);
            return 1;
        }
        sessionAdded = 1;
        // The insertion moved the first m= line, so the old pointer would now aim at the added
        // attribute.
        firstM = std::strstr(text, "\nm=");
    }
    if (scope != 2 && setMediaConnectionMode(text, copy.get(), firstM, "audio", word) != 0)
        return 1;
    // firstM is still valid after the audio pass, because that pass changes text only behind it.
    if (scope != 1 && setMediaConnectionMode(text, copy.get(), firstM, "video", word) != 0)
        return 1;
    SDPN_TRACE(SDPN_DETAIL,
               "sdpReplaceMode(): Applied %s mode. Modified %i session-level lines and %i media-level lines. Added %i "
               "session-level lines and %i media-level lines.",
               word, sessionChanged, 0, sessionAdded, 0);
    return 0;
}

// Looks for the letters anywhere in the range, so RTP/SAVPF and longer transport names containing
// RTP/SAVP count too. RTP/AVP does not match.
bool sdpModifications::isSAVPMline(const char* lineStart, const char* lineEnd)
{
    if (lineStart == nullptr || lineEnd == nullptr)
        return false;
    return sdptext::findIn(lineStart, lineEnd, "RTP/SAVP") != nullptr;
}

uint16_t sdpModifications::sdpRemoveMlinesZeroPort(char* text)
{
    SDPN_TRACE(SDPN_DEBUG, "sdpRemoveMlinesZeroPort() Modifier");
    // This stays 1 when the text has no m= line. Otherwise the function returns the status of the
    // last port lookup.
    uint16_t result = 1;
    std::size_t pos = 0;
    char* nl;
    while (text != nullptr && (nl = std::strstr(text + pos, "\nm=")) != nullptr)
    {
        char* m = nl + 1;
        uint16_t port = 0;
        result = static_cast<uint16_t>(sdpParserMessage::getMediaLinePort(m, port));
        SDPN_TRACE(SDPN_DEBUG, "sdpRemoveMlinesZeroPort() mLine =[%s]", m);
        SDPN_TRACE(SDPN_DEBUG, "sdpRemoveMlinesZeroPort() port =[%d]", port);
        // The offset stays on the line feed before the m= line. Once that line is removed, the
        // following one moves up to the same place and is found from here. A line that is kept
        // needs the extra step below.
        pos = static_cast<std::size_t>(nl - text);
        if (result != 0 || port != 0)
        {
            pos += 1;
            continue;
        }
        char* lf = std::strchr(m, '\n');
        char* next = std::strstr(m, "\nm=");
        SDPN_TRACE(SDPN_DEBUG, "sdpRemoveMlinesZeroPort() mediaEnd =[%s]", next != nullptr ? next : "");
        SDPN_TRACE(SDPN_DEBUG, "sdpRemoveMlinesZeroPort() mlineEnd =[%s]", lf != nullptr ? lf : "");
        if (lf != nullptr && isSAVPMline(m, lf))
        {
            // The crypto line goes first: it lies behind the m= line, so removing it leaves m
            // valid for the second removal.
            char* crypto = const_cast<char*>(sdptext::findIn(lf, next, "a=crypto"));
            if (crypto != nullptr)
                sdptext::removeLine(crypto);
        }
        // Without this exit a failed removal would make the loop find the same line again and
        // again.
        if (!sdptext::removeLine(m))
            break;
        SDPN_TRACE(SDPN_DEBUG, "sdpRemoveMlinesZeroPort() mLine =[%s]", m);
    }
    SDPN_TRACE(SDPN_DEBUG, "sdpRemoveMlinesZeroPort() sdp_buffer =[%s]", text != nullptr ? text : "");
    SDPN_TRACE(SDPN_DEBUG, "Exiting sdpRemoveMlinesZeroPort() Mofifier");
    return result;
}

// Collects the video sections into output, one after another, and with remove set also cuts them
// out of text. Each collected section is meant to stand alone, so one lacking a c= line receives a
// copy of the first c= line in the text.
uint16_t sdpModifications::getVideoDescriptions(char* text, char* output, std::size_t size, bool remove)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering getVideoDescriptions() method.");
    if (text == nullptr || output == nullptr || size == 0)
        return 1;
    SDPN_TRACE(SDPN_DETAIL, "original sdp: %s.", text);
    std::string cline;
    if (const char* c = std::strstr(text, "c="))
    {
        const char* lf = std::strchr(c, '\n');
        if (lf == nullptr)
            return 1;
        // The line feed is left out, but a carriage return before it is kept. The "\n" added on
        // insertion therefore restores the original line ending.
        cline.assign(c, static_cast<std::size_t>(lf - c));
    }
    SDPN_TRACE(SDPN_DETAIL, "c_line: %s", cline.c_str());
    std::string collected;
    std::size_t pos = 0;
    char* m;
    while ((m = sdpParserMessage::foundMyMline(text + pos, "video")) != nullptr)
    {
        SDPN_TRACE(SDPN_INFO, "mstart: %s", m);
        char* next = std::strstr(m, "\nm=");
        char* end = next != nullptr ? next + 1 : m + std::strlen(m);
        if (next != nullptr)
            SDPN_TRACE(SDPN_DETAIL, "next_mline: %s", next + 1);
        std::string section(m, static_cast<std::size_t>(end - m));
        SDPN_TRACE(SDPN_DETAIL, "str1: %s", section.c_str());
        if (section.find("\nc=") == std::string::npos && !cline.empty())
        {
            // The match starts at the line feed, so inserting at + 1 places the c= line directly
            // before the first attribute, as SDP's line order requires.
            std::size_t at = section.find("\na=");
            if (at == std::string::npos)
                at = section.find('\n'); // no attribute line: right after the m= line
            if (at != std::string::npos)
                section.insert(at + 1, cline + "\n");
            SDPN_TRACE(SDPN_DETAIL, "str1: %s", section.c_str());
        }
        collected += section;
        SDPN_TRACE(SDPN_DETAIL, "str: %s", collected.c_str());
        if (remove)
        {
            // The next video section may follow directly: search again from the cut.
            sdptext::remove(m, static_cast<std::size_t>(end - m));
            // Backing up by one keeps the line feed before the cut within the searched range, so a
            // section that moved up is still seen at a line start.
            pos = static_cast<std::size_t>(m - text) > 0 ? static_cast<std::size_t>(m - text) - 1 : 0;
            SDPN_TRACE(SDPN_DETAIL, "new sdp: %s.", text);
        }
        else
        {
            pos = static_cast<std::size_t>(m - text) + 1;
        }
    }
    // The comparison includes equality because the terminating zero needs a byte: a buffer of 100
    // holds at most 99 characters. An oversized result gives an empty output but still returns 0,
    // so callers have to look at the output.
    if (collected.size() >= size)
    {
        output[0] = '\0';
        SDPN_TRACE(SDPN_INFO, "The size of Video part of SDP is bigger than the videoDescription buffer size");
    }
    else
    {
        std::memcpy(output, collected.c_str(), collected.size() + 1);
    }
    return 0;
}
