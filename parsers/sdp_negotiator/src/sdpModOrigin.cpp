// Origin (o=), session version and connection (c=) line rewrites.
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/time.h>

namespace
{
// Replaces the third field (session version) of the first o= line by `number`.
uint16_t replaceVersion(char* text, const char* number, uint16_t& oLineEnd)
{
    // Callers pass a non-null text. On every failure path before the replace call the text and
    // oLineEnd keep their old values.
    char* o = std::strstr(text, "o=");
    if (o == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "No <oline> found. Exiting.");
        return 1;
    }
    char* lineEnd = std::strchr(o, '\n');
    if (lineEnd == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "Bad <oline> termination. Exiting.");
        return 1;
    }
    // Blanks of the o= line: after the user name, the session id and the version.
    char* blank[3] = {};
    char* p = o;
    for (int i = 0; i < 3; ++i)
    {
        p = static_cast<char*>(std::memchr(p, ' ', static_cast<std::size_t>(lineEnd - p)));
        if (p == nullptr)
        {
            // The version would end the line: no line feed after it.
            SDPN_TRACE(SDPN_ERROR, "Bad <oline> termination. Exiting.");
            return 1;
        }
        blank[i] = p++;
    }
    // The version lies strictly between the second and third blank. In the line above that is "7",
    // so oldLen is 1.
    const std::size_t oldLen = static_cast<std::size_t>(blank[2] - blank[1] - 1);
    if (!sdptext::replace(text, blank[1] + 1, oldLen, number, std::strlen(number)))
        return 1;
    // The line feed is looked up again because the new number may differ in length: 9 becoming 10
    // moves it by one. The offset handed back is one past the line feed, which is where the next
    // line starts.
    const char* lf = std::strchr(o, '\n');
    oLineEnd = static_cast<uint16_t>(lf - text + 1);
    return 0;
}
} // namespace

// Formats the number and leaves the edit to replaceVersion. oLineEnd is written on success alone,
// so callers must check for 0 before using it.
uint16_t sdpModifications::sdpReplaceVersionNumber(char* text, uint32_t version, uint16_t& oLineEnd)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpReplaceVersionNumber() method.");
    if (text == nullptr)
        return 1;
    char number[24];
    std::snprintf(number, sizeof number, "%u", version);
    const uint16_t st = replaceVersion(text, number, oLineEnd);
    if (st == 0)
        SDPN_TRACE(SDPN_DETAIL, "The version of o-line has been replaced. Exiting...");
    return st;
}

uint16_t sdpModifications::sdpReplaceVersionNumberLong(char* text, int64_t version, uint16_t& oLineEnd)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpReplaceVersionNumberLong() method.");
    if (text == nullptr)
        return 1;
    // The longest 64-bit value takes 20 characters with its minus sign, so 24 bytes leave room for
    // the terminating zero.
    char number[24];
    std::snprintf(number, sizeof number, "%" PRId64, version);
    const uint16_t st = replaceVersion(text, number, oLineEnd);
    if (st == 0)
        SDPN_TRACE(SDPN_DETAIL, "The version of o-line has been replaced. Exiting...");
    return st;
}

// Rebuilds the o= line from scratch instead of patching single fields: all from "o=" up to the
// following "s=" is replaced, and the old user name goes with it. A null session id or version
// becomes an empty field. With a null address, the unspecified address of the family already used
// in the line is written. Returns 0 on success and 1 otherwise.
uint16_t sdpModifications::sdpModifyOLine(char* text, const char* sessionId, const char* version,
                                          const char* address, uint16_t& oLineEnd)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpModifyOLine() method. sessionId=[%s] version=[%s] ip=[%s]",
               sessionId != nullptr ? sessionId : "", version != nullptr ? version : "",
               address != nullptr ? address : "");
    if (text == nullptr)
    {
        SDPN_TRACE(SDPN_INFO, "The raw sdp buffer is empty. Exiting...");
        return 1;
    }
    char* o = std::strstr(text, "o=");
    if (o == nullptr)
    {
        SDPN_TRACE(SDPN_INFO, "The o-line is not present within the SDP. Exiting...");
        return 1;
    }
    // The search starts at the o= line, so s marks the end of the range that is overwritten.
    char* s = std::strstr(o, "s=");
    if (s == nullptr)
    {
        SDPN_TRACE(SDPN_INFO, "The s-line is not present within the SDP. Exiting...");
        return 1;
    }
    // These defaults stand when no address is given and the old o= line does not mention IP6.
    const char* addrType = "IP4";
    const char* addr = "0.0.0.0";
    if (address != nullptr)
    {
        // The address family comes from the address itself, not from the old line, so this call
        // can switch an o= line from IP4 to IP6. An invalid address is refused before the text is
        // touched.
        const eIPAddressVersion v = cMsgIPAddress::getIPAddressVersion(address);
        if (v == IP_ADDRESS_VERSION_NONE)
        {
            SDPN_TRACE(2, 3, "sdpModifyOLine(): The provided IP is not valid, exiting");
            return 1;
        }
        addrType = v == IP_ADDRESS_VERSION_4 ? "IP4" : "IP6";
        addr = address;
    }
    else if (sdptext::findIn(o, s, "IP6") != nullptr)
    {
        addrType = "IP6";
        addr = "::";
    }
    char line[337];
    std::snprintf(line, sizeof line, "o=YOC %s %s IN %s %s\r\n", sessionId != nullptr ? sessionId : "",
                  version != nullptr ? version : "", addrType, addr);
    const std::size_t lineLen = std::strlen(line);
    // snprintf cuts a line that does not fit, and the first character lost is the closing line
    // feed. Testing the last character therefore detects overlong ids or addresses before a broken
    // line gets into the text.
    if (line[lineLen - 1] != '\n')
    {
        SDPN_TRACE(SDPN_INFO, "Bad termination of s-line. Exiting...");
        return 1;
    }
    if (!sdptext::replace(text, o, static_cast<std::size_t>(s - o), line, lineLen))
        return 1;
    // The new line begins at o, so its end follows from its length: a line of 40 characters at
    // offset 5 ends at 45.
    oLineEnd = static_cast<uint16_t>((o - text) + static_cast<std::ptrdiff_t>(lineLen));
    SDPN_TRACE(SDPN_INFO, "The o-line has been changed. Exiting...");
    return 0;
}

uint16_t sdpModifications::sdpModifyOLine(char* text, const char* address, uint16_t& oLineEnd)
{
    // One generated number serves as both session id and version. At most nine digits and a
    // terminating zero are written to this buffer.
    char id[32];
    generateOLine(id);
    return sdpModifyOLine(text, id, id, address, oLineEnd);
}

// Builds a short decimal id from the clock. With 1700123456 seconds and 987654 microseconds the
// result is "123456987". The microseconds are not padded, so 42 microseconds add just "42" and
// give eight digits. The output needs room for ten bytes.
void sdpModifications::generateOLine(char* output)
{
    // Last six digits of the seconds, then the first three digits of the microseconds.
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    char sec[24];
    std::snprintf(sec, sizeof sec, "%ld", static_cast<long>(tv.tv_sec));
    const std::size_t n = std::strlen(sec);
    const char* last6 = n > 6 ? sec + n - 6 : sec;
    char usec[16];
    std::snprintf(usec, sizeof usec, "%ld", static_cast<long>(tv.tv_usec));
    const std::size_t n6 = std::strlen(last6) < 6 ? std::strlen(last6) : 6;
    const std::size_t n3 = std::strlen(usec) < 3 ? std::strlen(usec) : 3;
    std::memcpy(output, last6, n6);
    std::memcpy(output + n6, usec, n3);
    output[n6 + n3] = '\0';
}

// Raises the version in place by one. Unlike replaceVersion, it treats a run of blanks as one
// separator and accepts a version that ends its line. oLineEnd may be null here.
uint16_t sdpModifications::sdpIncVersion(char* text, uint16_t* oLineEnd)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpIncVersion() method.");
    char* o = text != nullptr ? std::strstr(text, "o=") : nullptr;
    if (o == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "No <oline> found. Exiting.");
        return 1;
    }
    // Fields of the o= line, split at blanks and line feeds: "o=<user>", id, version.
    char* p = o;
    char* field = nullptr;
    std::size_t fieldLen = 0;
    // Each pass overwrites field and fieldLen, so after the third pass they describe the version.
    // A carriage return also ends a field and thus is not counted in its length.
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
        {
            if (*p != ' ')
                return 1; // fewer than three fields: nothing changes
            while (*p == ' ')
                ++p;
        }
        if (*p == '\0' || *p == '\n' || *p == '\r')
            return 1;
        field = p;
        while (*p != '\0' && *p != ' ' && *p != '\n' && *p != '\r')
            ++p;
        fieldLen = static_cast<std::size_t>(p - field);
    }
    // strtoll clamps larger numbers to INT64_MAX, so the next test stops both that value and
    // anything above it before the increment could overflow.
    int64_t v = std::strtoll(field, nullptr, 10);
    if (v == INT64_MAX)
        return 1;
    ++v;
    char number[24];
    std::snprintf(number, sizeof number, "%" PRId64, v);
    // The old length is passed separately because the number can grow, as when 99 becomes 100.
    if (!sdptext::replace(text, field, fieldLen, number, std::strlen(number)))
        return 1;
    if (oLineEnd != nullptr)
    {
        const char* lf = std::strchr(o, '\n');
        if (lf != nullptr)
            *oLineEnd = static_cast<uint16_t>(lf - text + 1);
    }
    SDPN_TRACE(SDPN_DETAIL, "The version of o-line has been increased by one. Exiting...");
    return 0;
}

// Rewrites the first c= found at or after from. The pointer must lie inside text, and the rest of
// the old line, such as a TTL suffix, is replaced as well.
uint16_t sdpModifications::sdpReplaceCxIP(char* text, char* from, const char* address)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpReplaceCxIP() method. ip=[%s]", address != nullptr ? address : "");
    const eIPAddressVersion v = cMsgIPAddress::getIPAddressVersion(address);
    if (v == IP_ADDRESS_VERSION_NONE)
    {
        SDPN_TRACE(SDPN_ERROR, "The new IP address is malformed. Exiting...");
        return 1;
    }
    char* c = from != nullptr ? std::strstr(from, "c=") : nullptr;
    if (c == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "No <cline> found. Exiting.");
        return 1;
    }
    char* lf = std::strchr(c, '\n');
    if (lf == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "Bad termination of <cline>. Exiting.");
        return 1;
    }
    char line[300];
    // The precision caps the address at 254 characters. With the nine characters before it and the
    // line ending that makes at most 265, so the closing line feed can't be cut off.
    std::snprintf(line, sizeof line, "c=IN %s %.254s\r\n", v == IP_ADDRESS_VERSION_4 ? "IP4" : "IP6", address);
    // The old line feed is part of the replaced range, because the new line brings its own ending.
    if (!sdptext::replace(text, c, static_cast<std::size_t>(lf - c + 1), line, std::strlen(line)))
        return 1;
    SDPN_TRACE(SDPN_DETAIL, "The IP address has been changed to %s. Exiting.", address);
    return 0;
}

// Sets the address in the session-level c= line, if there is one, and in the c= line of each audio
// section whose port is not 0. The first error ends the walk, and lines rewritten before it keep
// the new address.
uint16_t sdpModifications::sdpModifyCLines(char* text, const char* address)
{
    if (text == nullptr)
        return 1;
    char* c = std::strstr(text, "\nc=");
    char* m = std::strstr(text, "\nm=");
    std::size_t searchFrom = 0;
    // A c= line belongs to the session level when it comes before the first m= line. Without one,
    // the audio search can begin at the first m= line.
    if (c != nullptr && (m == nullptr || c < m))
    {
        const uint16_t st = sdpReplaceCxIP(text, c + 1, address);
        if (st != 0)
            return st;
    }
    else if (m != nullptr)
    {
        searchFrom = static_cast<std::size_t>(m - text);
    }
    std::size_t pos = searchFrom;
    while (true)
    {
        char* audio = std::strstr(text + pos, "\nm=audio");
        if (audio == nullptr)
            break;
        uint16_t port = 0;
        if (sdpParserMessage::getMediaLinePort(audio + 1, port) != 0)
            return 1;
        char* next = std::strstr(audio + 1, "\nm=");
        char* cl = std::strstr(audio + 1, "\nc=");
        // The c= line must come before the next m= line, otherwise it belongs to a later section.
        // Port 0 marks a disabled stream, whose address is left alone.
        if (port != 0 && cl != nullptr && (next == nullptr || cl < next))
        {
            const uint16_t st = sdpReplaceCxIP(text, cl + 1, address);
            if (st != 0)
                return st;
        }
        // The edit happened behind audio, so this offset still holds. Adding one steps over the
        // line feed, so the same m= line is not found twice.
        pos = static_cast<std::size_t>(audio - text) + 1;
    }
    return 0;
}

// Changes at most one c= line: the session-level one or, failing that, the one in the first media
// section, whatever its media type. It returns 0 without a change when there is no m= line, when
// that section's port is 0, or when it has no c= line.
uint16_t sdpModifications::sdpModifyCLinesAllLines(char* text, const char* address)
{
    if (text == nullptr)
        return 1;
    char* c = std::strstr(text, "\nc=");
    char* m = std::strstr(text, "\nm=");
    if (c != nullptr && (m == nullptr || c < m))
        return sdpReplaceCxIP(text, c + 1, address);
    if (m == nullptr)
        return 0;
    uint16_t port = 0;
    if (sdpParserMessage::getMediaLinePort(m + 1, port) != 0)
        return 1;
    char* next = std::strstr(m + 1, "\nm=");
    char* cl = std::strstr(m + 1, "\nc=");
    if (port != 0 && cl != nullptr && (next == nullptr || cl < next))
        return sdpReplaceCxIP(text, cl + 1, address);
    return 0;
}
