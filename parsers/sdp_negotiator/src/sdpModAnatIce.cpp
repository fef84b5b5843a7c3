// ANAT (RFC 4091) alternatives, ICE (RFC 8445/8839) attributes and dual-stack
// candidate rewrites.
#include "sdpModifications.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sdptext
{
// sdpReInsertAnat passes two decoders for a code byte: low strips the top bit and leaves position
// plus media offset, secure reads the top bit.
bool insertDummyLines(char* text, const unsigned char* codes, unsigned char (*low)(unsigned char),
                      bool (*secure)(unsigned char));
}

namespace
{
// Bounds both the writing of codes in sdpRemoveAnat and their reading in codesText, so a caller's
// array needs room for this many bytes.
constexpr std::size_t ANAT_MAX_CODES = SDP_NEGOTIATOR_MAX_MEDIA;

// Removes every line that starts at an occurrence of one of the prefixes, the first
// prefix of the list first; an occurrence without a line feed ends the removal.
void removeLinesByPriority(char* text, const char* const* prefixes, std::size_t count)
{
    if (text == nullptr)
        return;
    // Each round searches again from the start of the text, because a removal shifts everything
    // behind it.
    while (true)
    {
        char* found = nullptr;
        // A later prefix is tried only once no occurrence of the earlier ones is left, so a line
        // that cannot be removed also keeps the later prefixes in place.
        for (std::size_t i = 0; i < count && found == nullptr; ++i)
            found = std::strstr(text, prefixes[i]);
        if (found == nullptr || !sdptext::removeLine(found))
            return;
    }
}

// Gives the media sections an a=mid line numbered by position and puts one group line before the
// first m=. For an active audio and a video with port 0 the group reads "a=group:ANAT 1", while
// the sections get mid 1 and 2. It edits in place and may stop halfway on false, so callers hold a
// backup. Text without a media section counts as success.
bool applyAnat(char* text)
{
    std::string group = "a=group:ANAT";
    char* first = std::strstr(text, "\nm=");
    if (first == nullptr)
        return true;
    // Kept as an offset to the 'm' itself; the mid lines all go in behind this point, so it still
    // holds when the group line is inserted at the end.
    const std::size_t firstOffset = static_cast<std::size_t>(first - text) + 1;
    int n = 1;
    std::size_t pos = firstOffset - 1;
    while (true)
    {
        char* nl = std::strstr(text + pos, "\nm=");
        if (nl == nullptr)
            break;
        char* m = nl + 1;
        char* next = std::strstr(m, "\nm=");
        char* lf = std::strchr(m, '\n');
        const char* lineEnd = lf != nullptr ? lf : m + std::strlen(m);
        // A section with port 0 stays out of the group, but n still advances, so the numbers keep
        // matching the positions. The size limit bounds the group line.
        if (sdptext::findIn(m, lineEnd, " 0 RTP") == nullptr && group.size() < 240)
            group += " " + std::to_string(n);
        char mid[32];
        std::snprintf(mid, sizeof mid, "a=mid:%d\r\n", n);
        if (next != nullptr)
        {
            // The mid line goes at the end of the section, directly before the next m=, and only
            // if the section has none yet.
            if (sdptext::findIn(m, next, "a=mid:") == nullptr && !sdptext::insert(text, next + 1, mid))
                return false;
            // The insertion may have moved the next section, so its line feed is searched again
            // instead of using next.
            pos = static_cast<std::size_t>(std::strstr(m, "\nm=") - text);
        }
        else
        {
            if (std::strstr(m, "a=mid:") == nullptr)
            {
                const std::size_t len = std::strlen(text);
                // The last section may lack a closing line end; without this the mid line would be
                // glued to its last line.
                if (text[len - 1] != '\n' && !sdptext::append(text, "\r\n"))
                    return false;
                if (!sdptext::append(text, mid))
                    return false;
            }
            ++n;
            break;
        }
        ++n;
    }
    group += "\r\n";
    // Inserted last because the list of numbers is complete only after the loop.
    return sdptext::insert(text, text + firstOffset, group.c_str());
}

// Lists codes up to the first one with no bit of the mask set, or up to ANAT_MAX_CODES. The mask
// decides only where to stop; the full byte is printed, so a secure code 0x9B appears as 155.
std::string codesText(const unsigned char* codes, unsigned char mask)
{
    std::string s;
    for (std::size_t i = 0; i < ANAT_MAX_CODES && codes != nullptr && (codes[i] & mask) != 0; ++i)
    {
        if (!s.empty())
            s += ",";
        s += std::to_string(codes[i]);
    }
    return s;
}
} // namespace

// Only the group lines go; a=mid lines stay in the sections. A null text is accepted and also
// gives 0.
uint16_t sdpModifications::sdpRemoveAnatAttributes(char* text)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpRemoveAnatAttributes() method.");
    if (text != nullptr)
    {
        char* p = text;
        // p is not advanced after a removal, since the following text has moved up to it. A line
        // that cannot be removed ends the loop, which would otherwise find it forever.
        while ((p = std::strstr(p, "a=group:ANAT")) != nullptr)
            if (!sdptext::removeLine(p))
                break;
    }
    SDPN_TRACE(SDPN_DETAIL, "The ANAT attributes have been removed from the SDP. Exiting...");
    return 0;
}

uint16_t sdpModifications::sdpApplyAnatAttributes(char* text)
{
    if (text == nullptr)
        return 1;
    // applyAnat edits the text step by step, so the copy is what makes a failure leave the
    // caller's SDP unchanged.
    const sdptext::cTextBackup backup(text);
    if (!applyAnat(text))
    {
        backup.restore(text);
        SDPN_TRACE(SDPN_ERROR, "sdpApplyAnatAttributes(): the SDP would exceed MAX_SDP_PROTOCOL_DATA_SIZE. Exiting.");
        return 1;
    }
    return 0;
}

// Cuts out the media sections that carry a c= line of the given family and notes each audio,
// video, application or image section as one code byte, from which sdpReInsertAnat can put lines
// back. Sections without such a c= line of their own stay. No closing zero is written, so codes
// should come in zeroed for readers that stop at a zero. The result is 0 even if nothing matched.
uint16_t sdpModifications::sdpRemoveAnat(char* text, eIPAddressVersion removeVersion, unsigned char* codes,
                                         uint16_t& oLineEnd, bool newOLine)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpRemoveAnat() method.");
    if (text == nullptr)
        return 1;
    sdpRemoveAnatAttributes(text);
    const char* family = removeVersion == IP_ADDRESS_VERSION_4 ? "c=IN IP4" : "c=IN IP6";
    char* m = std::strstr(text, "m=");
    // Length of the session part. The section removals all happen behind it, so only the o-line
    // rewrite below can shift it.
    std::size_t sessionEnd = m != nullptr ? static_cast<std::size_t>(m - text) : std::strlen(text);
    std::size_t k = 0;
    int position = 0;
    while (m != nullptr && k < ANAT_MAX_CODES)
    {
        // Counts kept and removed sections alike, so a code records the position in the text as it
        // was before any removal.
        ++position;
        char* next = std::strstr(m + 2, "m=");
        char* end = next != nullptr ? next : m + std::strlen(m);
        if (sdptext::findIn(m, end, family) == nullptr)
        {
            m = next;
            continue;
        }
        char* lf = std::strchr(m, '\n');
        const char* lineEnd = lf != nullptr ? lf : end;
        int offset = -1;
        if (sdptext::findIn(m, lineEnd, "audio") != nullptr)
            offset = 0;
        else if (sdptext::findIn(m, lineEnd, "video") != nullptr)
            offset = 25;
        else if (sdptext::findIn(m, lineEnd, "application") != nullptr)
            offset = 50;
        else if (sdptext::findIn(m, lineEnd, "image") != nullptr)
            offset = 75;
        if (offset >= 0 && codes != nullptr && position <= SDP_NEGOTIATOR_MAX_MEDIA)
        {
            // Offsets 25 apart keep the media kinds distinct for positions up to 25 and leave the
            // top bit free. A secure video section at position 2 gives 2 + 25 = 27 (0x1B), and
            // with the flag 0x9B.
            int code = position + offset;
            if (sdptext::findIn(m, lineEnd, "RTP/SAVP") != nullptr)
                code |= 0x80; // the section was secure
            codes[k++] = static_cast<unsigned char>(code);
        }
        // Must be decided before the removal: afterwards the following section starts at m itself
        // and next no longer points to its start.
        const bool last = next == nullptr;
        sdptext::remove(m, static_cast<std::size_t>(end - m));
        m = last ? nullptr : m;
    }
    if (k > 0 && newOLine)
    {
        // A rewritten o-line can be longer or shorter, so the session end moves by the same
        // difference. Otherwise the check below could take a media c-line for a session one or
        // miss the session one.
        const std::size_t before = std::strlen(text);
        if (sdpModifyOLine(text, nullptr, oLineEnd) == 0)
            sessionEnd = sessionEnd + std::strlen(text) - before;
    }
    // A hit at or behind sessionEnd belongs to a media section and is left alone.
    char* c = std::strstr(text, family);
    if (c != nullptr && static_cast<std::size_t>(c - text) < sessionEnd && sdptext::removeLine(c))
        SDPN_TRACE(SDPN_INFO, "Removed session level c-line because its IP type matches the removed media.");
    SDPN_TRACE(SDPN_DETAIL, "Exiting sdpRemoveAnat() method.");
    return 0;
}

// Counterpart of sdpRemoveAnat: puts dummy lines back for the stored codes and marks the result
// with ANAT attributes. On failure both the text and oLineEnd return to their values at entry.
uint16_t sdpModifications::sdpReInsertAnat(char* text, const unsigned char* codes, uint16_t& oLineEnd,
                                           bool newOLine)
{
    // Used for the trace only and cut to 100 characters; codesText accepts null, so this may run
    // before the null check.
    const std::string list = codesText(codes, 0x7F).substr(0, 100);
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpReInsertAnat() method. input is [%s]", list.c_str());
    if (text == nullptr || codes == nullptr)
        return 1;
    const sdptext::cTextBackup backup(text);
    // oLineEnd describes the o-line of the text, so it has to be put back together with the text.
    const uint16_t savedEnd = oLineEnd;
    if (newOLine)
        sdpModifyOLine(text, nullptr, oLineEnd);
    auto low = [](unsigned char c) -> unsigned char { return static_cast<unsigned char>(c & 0x7F); };
    auto secure = [](unsigned char c) { return (c & 0x80) != 0; };
    // The dummy lines come first so that applyAnat sees them and gives them their numbers too.
    if (!sdptext::insertDummyLines(text, codes, low, secure) || !applyAnat(text))
    {
        backup.restore(text);
        oLineEnd = savedEnd;
        SDPN_TRACE(SDPN_ERROR, "sdpReInsertAnat(): the SDP would exceed MAX_SDP_PROTOCOL_DATA_SIZE. Exiting.");
        return 1;
    }
    return 0;
}

uint16_t sdpModifications::sdpRemoveICE(char* text)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpRemoveFullICE() method.");
    // The prefixes are matched anywhere in the text, so session and media level lines both go.
    // a=ice-lite has no colon because it is a flag without a value.
    static const char* const kIce[] = {"a=candidate:", "a=remote-candidates:", "a=ice-mismatch:", "a=ice-pwd:",
                                       "a=ice-ufrag:", "a=ice-options:",       "a=ice-lite"};
    removeLinesByPriority(text, kIce, sizeof kIce / sizeof kIce[0]);
    SDPN_TRACE(SDPN_ERROR, "The ICE attributes have been removed. Exiting...");
    return 0;
}

// Leaves the ICE credentials and options in place, unlike sdpRemoveICE.
uint16_t sdpModifications::sdpRemoveCandidates(char* text)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpRemoveCandidates() method.");
    static const char* const kCandidates[] = {"a=candidate:", "a=remote-candidates:"};
    removeLinesByPriority(text, kCandidates, 2);
    SDPN_TRACE(SDPN_DETAIL, "The candidates have been removed from the SDP. Exiting...");
    return 0;
}

// Drops ICE candidates whose address family differs from the c= line that applies to their
// section. It returns 0 only if at least one was dropped. A result of 1 can mean an error or
// nothing to drop, and in the latter case the text has already been replaced by its re-encoded
// form.
uint16_t sdpModifications::sdpRemoveDualStackIce(char* text)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering sdpRemoveDualStackIce() method.");
    tSdpDescriptionPtr dp = sdp_newDescription();
    if (!dp || text == nullptr)
        return 1;
    sDescription& d = *dp;
    char err[SDP_ERROR_TEXT_SIZE];
    if (sdp_decodeOpt_r(&d, text, 0, err, false, nullptr, nullptr) != 0)
    {
        SDPN_TRACE(SDPN_INFO, "Decoding Error %d", 1);
        return 1;
    }
    auto familyOf = [](const char* type) {
        if (std::strcmp(type, "IP4") == 0)
            return IP_ADDRESS_VERSION_4;
        if (std::strcmp(type, "IP6") == 0)
            return IP_ADDRESS_VERSION_6;
        return IP_ADDRESS_VERSION_NONE;
    };
    // Stays NONE when there is no session c= line; the sections then depend on their own.
    eIPAddressVersion sessionFamily = IP_ADDRESS_VERSION_NONE;
    if (sdp_CgetNoOfCs(&d.c) == 1)
    {
        sessionFamily = familyOf(sdp_CgetAddressType(&d.c, 0));
        if (sessionFamily == IP_ADDRESS_VERSION_4)
            SDPN_TRACE(SDPN_DETAIL, "Session level IP version 4");
        else if (sessionFamily == IP_ADDRESS_VERSION_6)
            SDPN_TRACE(SDPN_DETAIL, "Session level IP version 6");
        else
        {
            SDPN_TRACE(SDPN_INFO, "Session level invalid address type");
            return 1;
        }
    }
    const int n = sdp_getNoOfMDs(&d);
    bool removed = false;
    for (int i = 0; i < n; ++i)
    {
        mDescription& md = d.md[i];
        // A section inherits the session family unless it has its own c= line, of which the first
        // decides.
        eIPAddressVersion family = sessionFamily;
        if (sdp_CgetNoOfCs(&md.c) > 0)
        {
            family = familyOf(sdp_CgetAddressType(&md.c, 0));
            if (family == IP_ADDRESS_VERSION_4)
                SDPN_TRACE(SDPN_DETAIL, "IP version 4");
            else if (family == IP_ADDRESS_VERSION_6)
                SDPN_TRACE(SDPN_DETAIL, "IP version 6");
            else
            {
                SDPN_TRACE(SDPN_INFO, "Error : invalid first address type in media %s", md.m.mediaName);
                return 1;
            }
        }
        SDPN_TRACE(SDPN_DETAIL, "Processing Media number %d", i);
        // Entries are compacted in place. kept does not run ahead of k, so no unread entry is
        // overwritten.
        int kept = 0;
        const int na = sdp_AgetNoOfAs(&md.a);
        for (int k = 0; k < na; ++k)
        {
            const sAEntry e = md.a.entry[k];
            SDPN_TRACE(SDPN_DETAIL, "Processing Aline %d of Media number %d", k, i);
            if (std::strncmp(e.name, "candidate", 9) != 0)
            {
                SDPN_TRACE(SDPN_DETAIL, "Not found a=candidate in media %d aline %d", k, i);
                md.a.entry[kept++] = e;
                continue;
            }
            // The address is the fifth field: foundation, component, transport, priority, address.
            const char* p = std::strchr(e.value, ' ');
            // The search above found the first space and three more steps reach the fourth. A
            // candidate with fewer spaces ends the method before the text is written.
            for (int s = 0; s < 3 && p != nullptr; ++s)
            {
                SDPN_TRACE(SDPN_DEBUG, "Found space in iteration %d", s);
                p = std::strchr(p + 1, ' ');
            }
            if (p == nullptr)
                return 1;
            SDPN_TRACE(SDPN_DEBUG, "Found 4th space..ip should follow");
            char addr[128];
            // The address runs to the next space or to the end of the value.
            const std::size_t len = std::strcspn(p + 1, " ");
            std::snprintf(addr, sizeof addr, "%.*s", static_cast<int>(len), p + 1);
            const bool v4 = cMsgIPAddress::isIPv4(addr);
            const bool v6 = cMsgIPAddress::isIPv6(addr);
            // Only an address of the opposite family sets removed, which later decides the return
            // value.
            if (family == IP_ADDRESS_VERSION_4)
            {
                if (v6)
                {
                    SDPN_TRACE(SDPN_DEBUG, "Ipv4 Bypassing ipv6 a line");
                    removed = true;
                }
                else if (v4)
                {
                    SDPN_TRACE(SDPN_DEBUG, "Ipv4 adding ipv4 a line");
                    md.a.entry[kept++] = e;
                }
            }
            else if (family == IP_ADDRESS_VERSION_6)
            {
                if (v4)
                {
                    SDPN_TRACE(SDPN_DEBUG, "Ipv6 Bypassing ipv4 a line");
                    removed = true;
                }
                else if (v6)
                {
                    SDPN_TRACE(SDPN_DEBUG, "Ipv6 adding ipv6 a line");
                    md.a.entry[kept++] = e;
                }
            }
        }
        md.a.count = kept;
        SDPN_TRACE(SDPN_DEBUG, "Modified index of MD %d", i + 1);
    }
    std::memset(&d.md[n], 0, sizeof d.md[n]);
    d.noOfMDs = n + 1;
    int len = 0, st = 0;
    char* out = sdp_encode_r(&d, 0, err, &len, &st);
    if (out == nullptr)
        return 1;
    const bool fits = sdptext::copyBack(text, out);
    // The encoder's output is owned here and must be freed whether or not it fitted.
    std::free(out);
    if (!fits)
        return 1;
    if (n == 0 || !removed)
        return 1;
    SDPN_TRACE(SDPN_INFO, "Dual stack ice candidates have been removed from the SDP");
    return 0;
}
