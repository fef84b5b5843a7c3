// Strict SDP decoder (RFC 8866 section 9 grammar, line order of section 5).
#include "sdpCodec.h"
#include "sdpLineRules.h"

#include <cstdio>
#include <cstring>

namespace
{
using namespace sdpcodec;

// Where the decoder stands in the fixed line order. Session part ranks follow
// RFC 8866 section 5: v o s i u e p c b t(r) z k a; media part: m i c b k a.
enum eRank : int
{
    R_V,
    R_O,
    R_S,
    R_I,
    R_U,
    R_E,
    R_P,
    R_C,
    R_B,
    R_T,
    R_Z,
    R_K,
    R_A,
};

// Separate scale for a media section, counted from 0 again. The decoder keeps both scales in one
// variable, which works because every m= line sets it to MR_M and session ranks are not compared
// after that.
enum eMediaRank : int
{
    MR_M,
    MR_I,
    MR_C,
    MR_B,
    MR_K,
    MR_A,
};

// Writes the message if the caller gave a buffer and hands back the status, so a check can report
// and leave in one return statement. The buffer must hold SDP_ERROR_TEXT_SIZE bytes. Line number 0
// is used when the arguments were refused before any line was read.
int fail(char* err, int status, int lineNo, const char* why)
{
    if (err != nullptr)
        std::snprintf(err, SDP_ERROR_TEXT_SIZE, "SDP line %d: %s", lineNo, why);
    return status;
}

// Gives the place of a session line in the fixed order, or -1 for an unknown letter. t= and r=
// share one rank because they may alternate, as in t r r t r, so the rank alone cannot show an r=
// that has no t= before it.
int sessionRank(char type)
{
    switch (type)
    {
    case 'v': return R_V;
    case 'o': return R_O;
    case 's': return R_S;
    case 'i': return R_I;
    case 'u': return R_U;
    case 'e': return R_E;
    case 'p': return R_P;
    case 'c': return R_C;
    case 'b': return R_B;
    case 't':
    case 'r': return R_T;
    case 'z': return R_Z;
    case 'k': return R_K;
    case 'a': return R_A;
    default: return -1;
    }
}

// The same for lines after an m= line. v, o, s, u, e, p, t, r and z give -1 here, so no such
// session line can follow the first m=. The letter m itself is handled before this is asked.
int mediaRank(char type)
{
    switch (type)
    {
    case 'i': return MR_I;
    case 'c': return MR_C;
    case 'b': return MR_B;
    case 'k': return MR_K;
    case 'a': return MR_A;
    default: return -1;
    }
}

// Adds a line the negotiator does not interpret.
int addOther(sOtherLines& list, char type, const sSdpSpan& value, char* err, int lineNo)
{
    // The limit counts per list: lines before c= and lines after b= each have their own
    // SDP_MAX_OTHER_LINES places.
    if (list.count >= SDP_MAX_OTHER_LINES)
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "too many session lines");
    sOtherLine& l = list.line[list.count];
    l.type = type;
    if (!copySpan(value, l.value, sizeof l.value))
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "line too long");
    // Counted only once the copy has succeeded, so a refused line never shows up as a half-filled
    // entry.
    ++list.count;
    return SDP_CODEC_OK;
}

// Checks the form of all six fields before copying any. Session id and version must be digits but
// stay text, so long numbers are bounded by the field width and not by an integer type.
int decodeOLine(o_line& o, const sSdpSpan& v, char* err, int lineNo)
{
    sSdpSpan f[6];
    if (splitFields(v, f, 6) != 6)
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "o= needs six fields separated by single blanks");
    if (!isNonWs(f[0]) || !isDigits(f[1]) || !isDigits(f[2]) || !isToken(f[3]) || !isToken(f[4]) || !isNonWs(f[5]))
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "o= field has characters it may not hold");
    if (!copySpan(f[0], o.userName, sizeof o.userName) || !copySpan(f[1], o.sessionId, sizeof o.sessionId) ||
        !copySpan(f[2], o.sessionVersion, sizeof o.sessionVersion) ||
        !copySpan(f[3], o.networkType, sizeof o.networkType) ||
        !copySpan(f[4], o.addressType, sizeof o.addressType) || !copySpan(f[5], o.address, sizeof o.address))
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "o= field too long");
    return SDP_CODEC_OK;
}

// Appends one connection entry. The count is tested first because it is also the index written to.
// In the session part the caller lets only one c= through; a media section may have up to
// SDP_MAX_C_LINES.
int decodeCLine(c_line& c, const sSdpSpan& v, char* err, int lineNo)
{
    if (c.count >= SDP_MAX_C_LINES)
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "too many c= lines");
    sSdpSpan f[3];
    if (splitFields(v, f, 3) != 3 || !isToken(f[0]) || !isToken(f[1]) || !isNonWs(f[2]))
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "c= needs network type, address type and address");
    sCEntry& e = c.entry[c.count];
    if (!copySpan(f[0], e.networkType, sizeof e.networkType) ||
        !copySpan(f[1], e.addressType, sizeof e.addressType) || !copySpan(f[2], e.address, sizeof e.address))
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "c= field too long");
    ++c.count;
    return SDP_CODEC_OK;
}

int decodeALine(a_line& a, const sSdpSpan& v, char* err, int lineNo)
{
    if (a.count >= SDP_MAX_ATTRIBUTES)
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "too many a= lines in one section");
    // Only the first colon separates name and value; later ones belong to the value. For "rtpmap:0
    // PCMU/8000" (18 characters) the name has 6 and the value 18 - 6 - 1 = 11.
    const char* colon = static_cast<const char*>(std::memchr(v.p, ':', v.n));
    sSdpSpan name{v.p, colon != nullptr ? static_cast<std::size_t>(colon - v.p) : v.n};
    if (!isToken(name))
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "a= name is not a token");
    sAEntry& e = a.entry[a.count];
    if (!copySpan(name, e.name, sizeof e.name))
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "a= name too long");
    // Keeps "a=x:" apart from "a=x": both have an empty value text, but sdp_AgetAttributeValue
    // returns null only for the second.
    e.hasValue = colon != nullptr;
    // The records are raw storage that may hold an earlier description, so an attribute without a
    // colon needs its value emptied here.
    e.value[0] = '\0';
    if (colon != nullptr)
    {
        sSdpSpan value{colon + 1, v.n - name.n - 1};
        if (!copySpan(value, e.value, sizeof e.value))
            return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "a= value too long");
    }
    ++a.count;
    return SDP_CODEC_OK;
}

// The two times are only checked; the line is then stored as one text, so the encoder can write it
// back as it came.
int decodeTLine(sOtherLines& list, const sSdpSpan& v, char* err, int lineNo)
{
    sSdpSpan f[2];
    if (splitFields(v, f, 2) != 2 || !isDigits(f[0]) || !isDigits(f[1]))
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "t= needs start and stop times");
    return addOther(list, 't', v, err, lineNo);
}

// Puts a reused slot into the empty state by resetting counts, the present mask and the first
// character of each text. Array entries beyond a count keep old bytes, so readers must go by the
// counts.
void clearMedia(mDescription& md)
{
    md.m.mediaType = SDP_MEDIA_OTHER;
    md.m.mediaName[0] = '\0';
    md.m.port[0] = '\0';
    md.m.transport[0] = '\0';
    md.m.noOfFormats = 0;
    md.present = 0;
    md.info[0] = '\0';
    md.c.count = 0;
    md.b.count = 0;
    md.key[0] = '\0';
    md.a.count = 0;
}
} // namespace

namespace sdpcodec
{
int decodeMLine(m_line& m, const sSdpSpan& v, char* err, int lineNo)
{
    // Three fixed fields, the formats, and one slot more: a filled extra slot shows that there are
    // too many formats, which are then refused instead of dropped.
    sSdpSpan f[3 + SDP_MAX_FORMATS + 1];
    const int n = splitFields(v, f, 3 + SDP_MAX_FORMATS + 1);
    if (n < 4)
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "m= needs media, port, transport and a format");
    if (n > 3 + SDP_MAX_FORMATS)
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "too many formats on m=");
    if (!isToken(f[0]) || !isPortField(f[1]) || !isTransport(f[2]))
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "m= media, port or transport malformed");
    if (!copySpan(f[0], m.mediaName, sizeof m.mediaName) || !copySpan(f[1], m.port, sizeof m.port) ||
        !copySpan(f[2], m.transport, sizeof m.transport))
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "m= field too long");
    m.mediaType = mediaKindOf(m.mediaName);
    m.noOfFormats = 0;
    // Formats start at field 3. "audio 49170 RTP/AVP 0 8" gives n = 5, so fields 3 and 4 become
    // formats 0 and 1. If a format is refused, the count covers those stored before it.
    for (int i = 3; i < n; ++i)
    {
        if (!isToken(f[i]))
            return fail(err, SDP_CODEC_MALFORMED, lineNo, "m= format is not a token");
        if (!copySpan(f[i], m.format[m.noOfFormats], sizeof m.format[0]))
            return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "m= format too long");
        ++m.noOfFormats;
    }
    return SDP_CODEC_OK;
}

// Splits at the first colon: "AS:64" has 5 characters, so the type takes 2 and the value 5 - 2 - 1
// = 2. The bandwidth is parsed into a local first, and the entry is counted only when type and
// number are both good.
int decodeBLine(b_line& b, const sSdpSpan& v, char* err, int lineNo)
{
    if (b.count >= SDP_MAX_B_LINES)
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "too many b= lines");
    const char* colon = static_cast<const char*>(std::memchr(v.p, ':', v.n));
    if (colon == nullptr)
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "b= needs <type>:<bandwidth>");
    sSdpSpan type{v.p, static_cast<std::size_t>(colon - v.p)};
    sSdpSpan value{colon + 1, v.n - type.n - 1};
    uint32_t bw = 0;
    if (!isToken(type) || !parseU32(value, bw))
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "b= type or bandwidth malformed");
    sBEntry& e = b.entry[b.count];
    if (!copySpan(type, e.type, sizeof e.type))
        return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "b= type too long");
    e.value = bw;
    ++b.count;
    return SDP_CODEC_OK;
}
} // namespace sdpcodec

// Reads the text line by line and stops at the first broken rule. After a failure the description
// holds whatever was decoded up to then and must not be used as a result.
int sdp_decodeOpt_r(sDescription* d, const char* text, int /*sdpType*/, char* err, bool reserved,
                    uint16_t* oLineStart, uint16_t* oLineEnd)
{
    if (err != nullptr)
        err[0] = '\0';
    if (d == nullptr || text == nullptr || reserved)
        return fail(err, SDP_CODEC_BAD_ARGUMENT, 0, "bad argument");

    // Storage from sdp_newDescription is not cleared, so each count, mask and text that a reader
    // might look at starts empty here. The media slots are cleared one at a time as their m= lines
    // arrive.
    d->version = 0;
    std::memset(&d->o, 0, sizeof d->o);
    d->sessionName[0] = '\0';
    d->present = 0;
    d->beforeC.count = 0;
    d->c.count = 0;
    d->b.count = 0;
    d->afterB.count = 0;
    d->a.count = 0;
    d->noOfMDs = 0;

    // The state of the walk: rank is the last place reached in the line order (-1 lies before
    // all), md is null during the session part, and lastType serves the r= rule.
    int rank = -1;
    bool haveT = false;
    char lastType = 0;
    mDescription* md = nullptr;
    int lineNo = 0;
    sLineReader reader(text);
    sLine line;
    while (reader.next(line))
    {
        ++lineNo;
        if (line.bad)
            return fail(err, SDP_CODEC_MALFORMED, lineNo, "stray carriage return or blank line");
        // The length is tested first, so that reading the second character stays inside the line.
        if (line.text.n < 2 || line.text.p[1] != '=' || line.text.p[0] < 'a' || line.text.p[0] > 'z')
            return fail(err, SDP_CODEC_MALFORMED, lineNo, "line is not <letter>=<value>");
        const char type = line.text.p[0];
        const sSdpSpan v{line.text.p + 2, line.text.n - 2};
        // An empty a= or m= is left to its own decoder. "s=" is refused, while "s= " passes with a
        // value of one blank, the usual form for a session without a name.
        if (type != 'a' && type != 'm' && v.n == 0)
            return fail(err, SDP_CODEC_MALFORMED, lineNo, "empty value");
        if (v.n > 0 && (v.p[0] == ' ' || v.p[v.n - 1] == ' ') && type != 's' && type != 'a' && type != 'i')
            return fail(err, SDP_CODEC_MALFORMED, lineNo, "blank around a value");

        int st = SDP_CODEC_OK;
        if (type == 'm')
        {
            // No rank test is needed for m=: it may follow any session line once t= was seen, and
            // within the media part it opens the next section.
            if (!haveT)
                return fail(err, SDP_CODEC_MALFORMED, lineNo, "m= before the session part is complete");
            if (d->noOfMDs >= SDP_MAX_MEDIA_DESCRIPTIONS)
                return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "too many media descriptions");
            // The slot is counted before its line is decoded, so it is cleared at once; otherwise
            // a failing m= line would leave old data in a counted slot.
            md = &d->md[d->noOfMDs++];
            clearMedia(*md);
            st = sdpcodec::decodeMLine(md->m, v, err, lineNo);
            rank = MR_M;
        }
        else if (md != nullptr)
        {
            const int r = mediaRank(type);
            if (r < 0)
                return fail(err, SDP_CODEC_MALFORMED, lineNo, "line type not allowed in a media description");
            // Equal ranks are allowed for c=, b= and a=, which may repeat, but not for i= and k=.
            // After a b= (rank 3) another b= passes, while a c= (rank 2) is refused.
            if (r < rank || (r == rank && (r == MR_I || r == MR_K)))
                return fail(err, SDP_CODEC_MALFORMED, lineNo, "media line out of order");
            rank = r;
            switch (type)
            {
            case 'i':
                if (!copySpan(v, md->info, sizeof md->info))
                    return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "i= too long");
                md->present |= SDP_PRESENT_I;
                break;
            case 'c':
                st = decodeCLine(md->c, v, err, lineNo);
                md->present |= SDP_PRESENT_C;
                break;
            case 'b':
                st = sdpcodec::decodeBLine(md->b, v, err, lineNo);
                md->present |= SDP_PRESENT_B;
                break;
            case 'k':
                if (!copySpan(v, md->key, sizeof md->key))
                    return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "k= too long");
                md->present |= SDP_PRESENT_K;
                break;
            default:
                st = decodeALine(md->a, v, err, lineNo);
                md->present |= SDP_PRESENT_A;
                break;
            }
        }
        else
        {
            const int r = sessionRank(type);
            if (r < 0)
                return fail(err, SDP_CODEC_MALFORMED, lineNo, "unknown line type");
            // v, o and s open the description in this order (RFC 8866 section 5).
            if ((lineNo == 1) != (type == 'v') || (lineNo == 2) != (type == 'o') || (lineNo == 3) != (type == 's'))
                return fail(err, SDP_CODEC_MALFORMED, lineNo, "description must begin with v=, o=, s=");
            const bool once = type == 'i' || type == 'u' || type == 'c' || type == 'z' || type == 'k';
            if (r < rank || (r == rank && once))
                return fail(err, SDP_CODEC_MALFORMED, lineNo, "session line out of order");
            // The rank test would let an r= directly after b= through, since t= and r= share a
            // rank; only the previous letter shows that a t= opened the group.
            if (type == 'r' && lastType != 't' && lastType != 'r')
                return fail(err, SDP_CODEC_MALFORMED, lineNo, "r= without t=");
            rank = r;
            switch (type)
            {
            case 'v':
                if (v.n != 1 || v.p[0] != '0')
                    return fail(err, SDP_CODEC_MALFORMED, lineNo, "only v=0 is known");
                break;
            case 'o':
                st = decodeOLine(d->o, v, err, lineNo);
                // With "v=0" as first line the start is 4 after LF or 5 after CRLF, and the field
                // widths bound the length of an accepted o= line, so both offsets fit 16 bits
                // however long the whole text is.
                if (oLineStart != nullptr)
                    *oLineStart = static_cast<uint16_t>(line.start);
                if (oLineEnd != nullptr)
                    *oLineEnd = static_cast<uint16_t>(line.next);
                break;
            case 's':
                if (!copySpan(v, d->sessionName, sizeof d->sessionName))
                    return fail(err, SDP_CODEC_TOO_LARGE, lineNo, "s= too long");
                break;
            case 'c':
                st = decodeCLine(d->c, v, err, lineNo);
                d->present |= SDP_PRESENT_C;
                break;
            case 'b':
                st = sdpcodec::decodeBLine(d->b, v, err, lineNo);
                d->present |= SDP_PRESENT_B;
                break;
            case 'a':
                st = decodeALine(d->a, v, err, lineNo);
                d->present |= SDP_PRESENT_A;
                break;
            case 't':
                st = decodeTLine(d->afterB, v, err, lineNo);
                haveT = true;
                break;
            case 'i':
            case 'u':
            case 'e':
            case 'p':
                st = addOther(d->beforeC, type, v, err, lineNo);
                break;
            default: // r z k
                // A session key is flagged but kept among the other lines, unlike a media key,
                // which has a field of its own.
                if (type == 'k')
                    d->present |= SDP_PRESENT_K;
                st = addOther(d->afterB, type, v, err, lineNo);
                break;
            }
        }
        // Single place where failures of the line decoders end the walk; they have already written
        // the error text.
        if (st != SDP_CODEC_OK)
            return st;
        lastType = type;
    }
    if (lineNo < 3)
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "v=, o= and s= are required");
    if (!haveT)
        return fail(err, SDP_CODEC_MALFORMED, lineNo, "t= is required");
    return SDP_CODEC_OK;
}

int sdp_Mdecode_r(m_line* m, const char* text, char* err)
{
    if (err != nullptr)
        err[0] = '\0';
    if (m == nullptr || text == nullptr || text[0] != 'm' || text[1] != '=')
        return fail(err, SDP_CODEC_BAD_ARGUMENT, 1, "not an m= line");
    // The two characters checked above are not line ends, so n is at least 2 and n - 2 cannot wrap
    // around.
    std::size_t n = std::strcspn(text, "\r\n");
    m->noOfFormats = 0;
    return sdpcodec::decodeMLine(*m, sSdpSpan{text + 2, n - 2}, err, 1);
}

int sdp_Bdecode_r(b_line* b, const char* text, char* err)
{
    if (err != nullptr)
        err[0] = '\0';
    if (b == nullptr || text == nullptr || text[0] != 'b' || text[1] != '=')
        return fail(err, SDP_CODEC_BAD_ARGUMENT, 1, "not a b= line");
    std::size_t n = std::strcspn(text, "\r\n");
    // Earlier entries are replaced, not added to: the line always lands in entry 0, the one
    // sdp_BgetBandwidthValue reads. The reset also lets a caller pass a record whose count was
    // never set.
    b->count = 0;
    return sdpcodec::decodeBLine(*b, sSdpSpan{text + 2, n - 2}, err, 1);
}
