// Secure media (RTP/SAVP) rewrites: transport changes, key-exchange attribute removal,
// removal of whole sections with their m-line codes, and re-insertion of rejected
// m= lines at the recorded positions (RFC 3264 section 6: an answer keeps every m= line).
#include "sdpModifications.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstdio>
#include <cstring>

namespace
{
// Edits an SDP text in place to add, change or drop its secure media sections. removeSections cuts
// matching sections and notes them as bytes, each the m= line's position plus an offset for its
// kind; insertDummyLines later turns these bytes into port 0 lines where the sections stood. The
// byte list ends at its first zero or after MAX_CODES entries. Transport changes go through
// replaceTransportField. The public operations that lengthen the text in several steps copy it
// first and restore it when room runs out, so callers see the whole change or none.
constexpr std::size_t MAX_CODES = SDP_NEGOTIATOR_MAX_MEDIA;

// The end of an m= section: the next "m=" after it, or the end of the text.
char* sectionEnd(char* m)
{
    char* next = std::strstr(m + 2, "m=");
    return next != nullptr ? next : m + std::strlen(m);
}

// The end of a line (its line feed) or the end of the text.
char* lineEndOf(char* p)
{
    char* lf = std::strchr(p, '\n');
    return lf != nullptr ? lf : p + std::strlen(p);
}

// Kind offset of an m= line by the first media name it holds; -1 for none.
int kindOffset(const char* line, const char* end, bool withImage)
{
    // The names are tried in this order. The offsets lie 25 apart so that one byte can hold kind
    // and position: a video line in position 2 is noted as 2 + 25 = 27, an application line in
    // position 3 as 53.
    if (sdptext::findIn(line, end, "audio") != nullptr)
        return 0;
    if (sdptext::findIn(line, end, "video") != nullptr)
        return 25;
    if (sdptext::findIn(line, end, "application") != nullptr)
        return 50;
    if (withImage && sdptext::findIn(line, end, "image") != nullptr)
        return 75;
    return -1;
}

// Replaces the third field of an m= line (the transport) by newTransport, unless it
// already begins with it. Returns false when the text would not fit.
bool replaceTransportField(char* text, char* lineStart, char* lineEnd, const char* newTransport, bool& changed)
{
    changed = false;
    char transport[15];
    std::snprintf(transport, sizeof transport, "%s", newTransport);
    // In "m=audio 5004 RTP/AVP 0" b1 is the space before 5004, b2 the one before RTP/AVP and b3
    // the one after it. The unsigned length needs lineEnd at least two characters behind
    // lineStart. A line with fewer spaces stays as it is and counts as success.
    char* b1 = static_cast<char*>(std::memchr(lineStart + 2, ' ', static_cast<std::size_t>(lineEnd - lineStart - 2)));
    if (b1 == nullptr)
        return true;
    char* b2 = static_cast<char*>(std::memchr(b1 + 1, ' ', static_cast<std::size_t>(lineEnd - b1 - 1)));
    if (b2 == nullptr)
        return true;
    char* field = b2 + 1;
    char* b3 = static_cast<char*>(std::memchr(field, ' ', static_cast<std::size_t>(lineEnd - field)));
    if (b3 == nullptr)
        return true;
    // Only the beginning is compared: a field RTP/SAVPF already counts as RTP/SAVP and keeps its
    // ending.
    if (std::strncmp(field, transport, std::strlen(transport)) == 0)
        return true;
    // When the lengths differ, the text behind the field moves and the caller's lineEnd no longer
    // marks the end of the line.
    if (!sdptext::replace(text, field, static_cast<std::size_t>(b3 - field), transport, std::strlen(transport)))
        return false;
    changed = true;
    return true;
}

// Removes the sections whose m= line holds `match` and records their codes.
void removeSections(char* text, unsigned char* codes, uint16_t& oLineEnd, const char* match, bool withImage,
                    bool newOLine)
{
    if (text == nullptr)
        return;
    std::size_t k = 0;
    int position = 0;
    char* m = std::strstr(text, "m=");
    while (m != nullptr)
    {
        // Kept and removed lines both count, so the codes hold positions in the text before any
        // removal. With audio RTP/AVP, video RTP/SAVP, audio RTP/SAVP and the match RTP/SAVP, the
        // codes are 27 and 3.
        ++position;
        char* lineEnd = lineEndOf(m);
        char* end = sectionEnd(m);
        if (sdptext::findIn(m, lineEnd, match) == nullptr)
        {
            m = *end != '\0' ? end : nullptr;
            continue;
        }
        const int offset = kindOffset(m, lineEnd, withImage);
        // A section of unknown kind is still removed, only without a code, and codes may be null.
        // No closing zero is written, yet insertDummyLines stops at one, so the caller's array
        // must come filled with zeros.
        if (offset >= 0 && codes != nullptr && k < MAX_CODES && position <= SDP_NEGOTIATOR_MAX_MEDIA)
            codes[k++] = static_cast<unsigned char>(position + offset);
        // This must be read before the removal, which pulls the following text up to m; m then
        // already stands on the next section and must not be stepped on.
        const bool last = *end == '\0';
        sdptext::remove(m, static_cast<std::size_t>(end - m));
        m = last ? nullptr : (std::strncmp(m, "m=", 2) == 0 ? m : std::strstr(m, "m="));
    }
    if (k > 0 && newOLine)
        sdpModifications::sdpModifyOLine(text, nullptr, oLineEnd);
}
} // namespace

// The result 1 covers null arguments, a line without oldTransport and a text that would not fit; 0
// also covers a line left as it was. oldTransport is only a condition: what gets replaced is the
// whole third field.
uint16_t sdpModifications::sdpReplaceMLineTransportProtocol(char* text, char* lineStart, char* lineEnd,
                                                            const char* oldTransport, const char* newTransport)
{
    SDPN_TRACE(SDPN_INFO, "Entering sdpReplaceMLineTransportProtocol() method.");
    if (text == nullptr || lineStart == nullptr || lineEnd == nullptr || oldTransport == nullptr ||
        newTransport == nullptr)
        return 1;
    if (sdptext::findIn(lineStart, lineEnd, oldTransport) == nullptr)
        return 1;
    bool changed = false;
    if (!replaceTransportField(text, lineStart, lineEnd, newTransport, changed))
        return 1;
    if (changed)
        SDPN_TRACE(SDPN_INFO, " sdpReplaceMLineTransportProtocol() method. Changing transport type");
    return 0;
}

// Puts a copy of an m= line in front of it and makes the original secure: "m=audio 5004 RTP/AVP 0"
// becomes that line followed by "m=audio 5004 RTP/SAVP 0". A last line without a line feed is not
// doubled.
uint16_t sdpModifications::sdpBuild2mLineSDP(char* text)
{
    SDPN_TRACE(SDPN_INFO, "Entering sdpBuild2mLineSDP() method.");
    if (text == nullptr)
        return 1;
    const sdptext::cTextBackup backup(text);
    char* m = std::strstr(text, "m=");
    while (m != nullptr)
    {
        char* lf = std::strchr(m, '\n');
        if (lf == nullptr)
            break;
        const std::size_t lineLen = static_cast<std::size_t>(lf - m + 1);
        // The line is copied out first because the insertion shifts the very bytes it is read
        // from.
        const std::string line(m, lineLen);
        if (!sdptext::insert(text, m, line.data(), lineLen))
        {
            backup.restore(text);
            SDPN_TRACE(SDPN_ERROR, "sdpBuild2mLineSDP(): the SDP would exceed MAX_SDP_PROTOCOL_DATA_SIZE. Exiting.");
            return 1;
        }
        // The second line of the pair keeps the section's attributes and
        // becomes the secure one; every second line goes through the m= line
        // transport change (and its entry line), which leaves a line without
        // RTP/AVP as it is.
        char* second = m + lineLen;
        char* secondEnd = std::strchr(second, '\n');
        if (sdpReplaceMLineTransportProtocol(text, second, secondEnd, "RTP/AVP", "RTP/SAVP") != 0 &&
            sdptext::findIn(second, secondEnd, "RTP/AVP") != nullptr)
        {
            // RTP/AVP is in the line, so a refusal means the text would not fit.
            backup.restore(text);
            SDPN_TRACE(SDPN_ERROR, "sdpBuild2mLineSDP(): the SDP would exceed MAX_SDP_PROTOCOL_DATA_SIZE. Exiting.");
            return 1;
        }
        // The search goes on behind the second line's "m="; from the first line it would meet the
        // second and double it again until the text is full.
        m = std::strstr(second + 2, "m=");
    }
    SDPN_TRACE(SDPN_INFO, "Exiting sdpBuild2mLineSDP() method.");
    return 0;
}

uint16_t sdpModifications::sdpSetMediaTransportType(char* text, const char* oldTransport, const char* newTransport,
                                                    const std::vector<std::string>& mediaNames)
{
    SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType() method. Enter");
    SDPN_TRACE(SDPN_INFO, "sdpSetMediaTransportType() method. change mediaLines=%d",
               static_cast<int>(mediaNames.size()));
    if (text == nullptr || oldTransport == nullptr || newTransport == nullptr)
        return 1;
    const sdptext::cTextBackup backup(text);
    for (std::size_t i = 0; i < mediaNames.size(); ++i)
    {
        const char* name = mediaNames[i].c_str();
        SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType() Step-1:Change transport for m line[%d] =[%s]",
                   static_cast<int>(i), name);
        SDPN_TRACE(SDPN_INFO, "sdpSetMediaTransportType() . mLine=[%s]", name);
        char* nl = text;
        // The line feed in the pattern ties the match to line starts, so "m=" inside another line
        // is passed over.
        while ((nl = std::strstr(nl, "\nm=")) != nullptr)
        {
            char* m = nl + 1;
            SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType() Step-2:Into while statement for [%d] mLine=[%s]",
                       static_cast<int>(i), m);
            // Moving on before the tests lets each continue below go to the next line instead of
            // finding this one again.
            nl = m;
            // The name must stand directly behind "m=". An empty name matches no line, since
            // strstr then returns m itself.
            if (std::strstr(m, name) != m + 2)
                continue;
            SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType():Found media line with mediaType=%s", name);
            char* lf = std::strchr(m, '\n');
            const char* transport = lf != nullptr ? sdptext::findIn(m, lf, oldTransport) : nullptr;
            if (transport == nullptr)
                continue;
            SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType() method. startOfTransport=[%s]", transport);
            SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType() Step-4. exiting if (endMline != NULL)");
            bool changed = false;
            if (!replaceTransportField(text, m, lf, newTransport, changed))
            {
                // This also undoes the lines already changed for earlier names.
                backup.restore(text);
                return 1;
            }
            if (changed)
            {
                SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType() Step-3. Changing transport type");
                SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType() Step-5. Changing transport type");
            }
        }
    }
    SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType() method. sdp_buffer=[%s]", text);
    SDPN_TRACE(SDPN_INFO, " sdpSetMediaTransportType() method. Exit");
    return 0;
}

uint16_t sdpModifications::sdpRemoveSecureAttributes(char* text, const char* prefix)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpRemoveSecureAttributes() method.");
    bool removed = false;
    if (text != nullptr && prefix != nullptr && prefix[0] != '\0')
    {
        char* p = text;
        // An empty prefix, which strstr finds everywhere, was turned away above. The search
        // resumes from p with no step forward, so a matching line directly behind the removed one
        // is found as well.
        while ((p = std::strstr(p, prefix)) != nullptr)
        {
            // Without this exit a line that could not be removed would be found again for ever.
            if (!sdptext::removeLine(p))
                break;
            removed = true;
        }
    }
    if (removed)
        SDPN_TRACE(SDPN_INFO, "The %s attribute has been removed from the SDP. Exiting...", prefix);
    else
        SDPN_TRACE(SDPN_INFO, "No %s attribute found. Exiting.", prefix != nullptr ? prefix : "");
    return 0;
}

uint16_t sdpModifications::sdpRemoveDTLSAttributes(char* text)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpRemoveDTLSAttributes() method.");
    sdpRemoveSecureAttributes(text, "a=setup:");
    sdpRemoveSecureAttributes(text, "a=fingerprint:");
    SDPN_TRACE(SDPN_DETAIL, "Exiting sdpRemoveDTLSAttributes() method.");
    return 0;
}

// The match also takes longer transports that contain RTP/SAVP, such as RTP/SAVPF. Image lines get
// a code here, unlike in sdpRemoveMline.
uint16_t sdpModifications::sdpRemoveSecurity(char* text, unsigned char* codes, uint16_t& oLineEnd, bool newOLine)
{
    removeSections(text, codes, oLineEnd, "RTP/SAVP", true, newOLine);
    return 0;
}

uint16_t sdpModifications::sdpRemoveMline(char* text, unsigned char* codes, uint16_t& oLineEnd, const char* match,
                                          bool newOLine)
{
    if (match == nullptr || match[0] == '\0')
        return 1;
    removeSections(text, codes, oLineEnd, match, false, newOLine);
    return 0;
}

// Key management lines go from the whole text, also from sections that stay. The codes then hold
// what sdpReplaceTransProtocol needs to put the lines back.
uint16_t sdpModifications::sdpDisableSRTPMediaStreams(char* text, unsigned char* codes, uint16_t& oLineEnd)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpDisableSRTPMediaStreams() method.");
    sdpRemoveSecureAttributes(text, "a=key-mgmt:");
    sdpRemoveSecurity(text, codes, oLineEnd, true);
    SDPN_TRACE(SDPN_DETAIL, "Exiting sdpDisableSRTPMediaStreams() method.");
    return 0;
}

// Reads the kind back from the code: 1 to 25 is audio, 26 to 50 video, 51 to 75 application, above
// that image. output must hold 30 bytes: the longest line, application with SAVP, takes 28
// characters and the NUL. The result is the length without the NUL.
int sdpModifications::buildDummyMLine(char* output, signed char code, bool secure)
{
    const char* t = secure ? "SAVP" : "AVP";
    if (code > 75)
        return std::snprintf(output, 30, "m=image 0 RTP/%s 0\r\n", t);
    if (code > 50)
        return std::snprintf(output, 30, "m=application 0 RTP/%s 0\r\n", t);
    if (code < 26)
        return std::snprintf(output, 30, "m=audio 0 RTP/%s 0\r\n", t);
    return std::snprintf(output, 30, "m=video 0 RTP/%s 31\r\n", t);
}

namespace sdptext
{
// Inserts the dummy m= line of each code at its recorded position (positions count
// lines inserted for earlier codes); codes whose position lies beyond the last m= line
// are appended in order. `low` maps a code to its position-and-kind value and `secure`
// to its transport. False when the text would not fit (text left partly changed).
bool insertDummyLines(char* text, const unsigned char* codes, unsigned char (*low)(unsigned char),
                      bool (*secure)(unsigned char))
{
    for (std::size_t i = 0; i < MAX_CODES && low(codes[i]) != 0; ++i)
    {
        const int c = low(codes[i]);
        // Each code counts from the first m= line again, lines added for earlier codes included.
        // This needs the codes in rising order of position, as removeSections writes them.
        char* m = std::strstr(text, "m=");
        int position = 0;
        bool inserted = false;
        while (m != nullptr)
        {
            ++position;
            // The position is tried with each kind's offset taken off. Code 26 (video, position 1)
            // on a text with one audio section matches at 26 - 25 = 1, so its line goes in front
            // of the audio line.
            if (position == c || position == c - 25 || position == c - 50 || position == c - 75)
            {
                char line[32];
                const int n = sdpModifications::buildDummyMLine(line, static_cast<signed char>(c), secure(codes[i]));
                if (!insert(text, m, line, static_cast<std::size_t>(n)))
                    return false;
                inserted = true;
                break;
            }
            char* end = sectionEnd(m);
            m = *end != '\0' ? end : nullptr;
        }
        if (inserted)
            continue;
        // The m= lines ran out: this code and every following one go at the end.
        const std::size_t len = std::strlen(text);
        // Without a closing line break the first added m= would become part of the last line.
        if (len > 0 && text[len - 1] != '\n' && !append(text, "\r\n"))
            return false;
        // This loop goes on with the outer i and needs no search, as later codes have higher
        // positions still. With codes 27 and 3 and one section left, there is no second m= line,
        // so both lines are appended in that order.
        for (; i < MAX_CODES && low(codes[i]) != 0; ++i)
        {
            char line[32];
            sdpModifications::buildDummyMLine(line, static_cast<signed char>(low(codes[i])), secure(codes[i]));
            if (!append(text, line))
                return false;
        }
        break;
    }
    return true;
}
} // namespace sdptext

uint16_t sdpModifications::sdpReplaceTransProtocol(char* text, const unsigned char* codes, uint16_t& oLineEnd,
                                                   bool newOLine)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpReplaceTransProtocol() method.");
    if (codes == nullptr || codes[0] == 0)
    {
        SDPN_TRACE(SDPN_INFO, "The m-line indices is empty. Nothing to change.");
        return 0;
    }
    if (text == nullptr)
        return 1;
    const sdptext::cTextBackup backup(text);
    // sdpModifyOLine may change oLineEnd, so the old value has to return together with the old
    // text.
    const uint16_t savedEnd = oLineEnd;
    if (newOLine)
        sdpModifyOLine(text, nullptr, oLineEnd);
    // Here a code is its own position and kind. insertDummyLines takes plain function pointers, so
    // these lambdas cannot capture anything.
    auto low = [](unsigned char c) -> unsigned char { return c; };
    auto secure = [](unsigned char) { return true; };
    if (!sdptext::insertDummyLines(text, codes, low, secure))
    {
        backup.restore(text);
        oLineEnd = savedEnd;
        SDPN_TRACE(SDPN_ERROR, "sdpReplaceTransProtocol(): the SDP would exceed MAX_SDP_PROTOCOL_DATA_SIZE. Exiting.");
        return 1;
    }
    SDPN_TRACE(SDPN_DETAIL, "Exiting sdpReplaceTransProtocol() method.");
    return 0;
}
