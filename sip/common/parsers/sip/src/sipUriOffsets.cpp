// URI and name-address offset parsing: cuts an address into spans of its
// own text. Each call works on syntax objects of its own, so any thread may
// use it on its own record.
#include "headerFields.h"
#include "sipCmnGeneric.h"
#include "spiTrace.h"
#include "uriOffsets.h"

#include <cstring>

// Defined in sipUri.cpp and declared here by hand, so a changed signature there must be changed
// here too. Using the same helpers keeps the spans of user parameters in step with the decoded
// values splitUpartParams extracts.
bool getParamName(const char* text, int end, int& pos, const char*& name, int& nameLength);
int getParamValue(const char* text, int end, int& pos, const char*& value, int& valueLength);
bool telephoneSubscriber(const sipp_sip_uri& u);

namespace
{
// Spans are 16-bit: longer texts cannot be described.
constexpr int kMaxText = 32767;

void* threadCtx()
{
    // The table is indexed by the SIP thread number; a thread whose number lies beyond it gets a
    // null context instead of a read past the table's end.
    const unsigned long index = sip_pthread_self();
    return index < WIB_SPI__NUM_THREADS ? nbbThreadCtxTable[index] : nullptr;
}

void setSpan(sUriSpan& s, uint64_t offset, uint64_t length)
{
    // The casts narrow silently, so callers must keep texts within kMaxText: an offset of 40000
    // would be stored as a negative number. fillOffsets and parseNameAddr2Offsets refuse longer
    // texts before any span is set.
    s.offset = static_cast<int16_t>(offset);
    s.length = static_cast<int16_t>(length);
}

bool nameIs(const char* name, uint64_t length, const char* word)
{
    // The lengths are compared first, so "rnx" is not taken for "rn" and the comparison stays
    // inside the name, which need not end in a zero byte.
    return length == std::strlen(word) && sipp_case_insens_mem_cmp(name, word, length, nullptr) == 0;
}

// The scheme token of a text that is a bare URI (no display name, no angle
// brackets, a known scheme first); 0 otherwise.
uint64_t bareUriScheme(const char* text, int length)
{
    struct
    {
        const char* prefix;
        uint64_t token;
    } const schemes[] = {
        {"sip:", SIP_TOKEN_SIP}, {"sips:", SIP_TOKEN_SIPS}, {"tel:", SIP_TOKEN_TEL}, {"urn:", SIP_TOKEN_URN}};
    for (const auto& s : schemes)
    {
        const std::size_t n = std::strlen(s.prefix);
        // The length must exceed the prefix, so "sip:" with nothing after it is no URI. The colon
        // is part of each prefix, which keeps "sips:" from matching "sip:". A '<' anywhere in the
        // text means the address has brackets, and 0 is returned even though the scheme matched.
        if (static_cast<std::size_t>(length) > n && sipp_case_insens_mem_cmp(text, s.prefix, n, nullptr) == 0)
            return std::memchr(text, '<', static_cast<std::size_t>(length)) == nullptr ? s.token : 0;
    }
    return 0;
}

// Position of a value inside the object's text. The origins count from the
// same text; a recognised token's own text is the table's spelling, so its
// pointer does not tell where it was read.
uint64_t posOf(const sipp_object& o, const sipp_parm& v)
{
    // Unsigned subtraction: a value whose origin lies before the object's would wrap to a huge
    // number. The result counts from the object's own text, so callers add the base of the uri
    // span to reach a position in the record's text.
    return v.origin - o.origin;
}

// An embedded User-to-User header. The word set of embedded header names
// holds only Replaces and method, so its name comes without a token and is
// told by its spelling.
bool isUserToUser(const sipp_parm& name)
{
    return name.token == SIP_TOKEN_USER_TO_USER || nameIs(name.text, name.length, "User-to-User");
}

void otherParam(sUriSpan* slots, int& used, const sipp_object& o, const sipp_hdr* h, uint64_t base,
                const char* what)
{
    if (h->name.length == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "frn2177: %s(%d) discarded", what, used);
        return;
    }
    // The record has five slots for parameters without a field of their own; the sixth and later
    // ones are traced and dropped, and parsing still succeeds.
    if (used >= 5)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "frn2177: %s(%d) over flow", what, used);
        return;
    }
    // One span covers name, '=' and value: "foo=bar" gives 3 + 3 + 1 = 7. Without a value the span
    // is the name alone.
    const uint64_t len = h->name.length + (h->value.length != 0 ? h->value.length + 1 : 0);
    setSpan(slots[used++], base + posOf(o, h->name), len);
}
} // namespace

namespace
{
int sipUriOffsetsFrom(sUriOffsets& out, const sipp_sip_uri& u);
} // namespace

// Expects out.text, out.textLength and out.uri to be set by the caller, and parses the text of the
// uri span itself.
int parseSipUri2Offsets(sUriOffsets& out)
{
    return sipUriOffsets(out, nullptr);
}

// As parseSipUri2Offsets; a caller that has already parsed the URI text of
// the record passes its object, so that the text is not parsed again.
int sipUriOffsets(sUriOffsets& out, const sipp_sip_uri* parsed)
{
    // Checked before either path, so an object passed in is used only if the record's uri span is
    // non-empty and lies inside its text. If the span does not, the call ends in the failure
    // branch below, with or without that object.
    const bool inside = out.text != nullptr && out.uri.length > 0 && out.uri.offset >= 0 &&
                        out.uri.offset + out.uri.length <= out.textLength;
    if (inside && parsed != nullptr)
        return sipUriOffsetsFrom(out, *parsed);
    void* ctx = threadCtx();
    // A negative offset would wrap here, but base is used only after inside has proved the offset
    // to be zero or more.
    const uint64_t base = static_cast<uint64_t>(out.uri.offset);
    sipp_sip_uri u;
    sipp_obj_init(&u, SIPP_SIP_URI, ctx);
    const bool ok = inside && sipp_obj_parse_text(out.text + base, static_cast<uint64_t>(out.uri.length),
                                                  SIPP_SIP_URI, &u, ctx) == SIP_RC_OK;
    if (!ok)
    {
        SPI_TRACE(SPI_TRC_ERROR, "frn2177: parseSipUri2Offsets failed");
        sipp_obj_term(&u, SIPP_SIP_URI, ctx);
        // Failure clears the whole record, its text pointer and uri span included.
        // cSip::populateUri and cSip::parseUri rely on this: a null text tells them there are no
        // offsets to move onto a lasting copy.
        std::memset(&out, 0, sizeof(out));
        return 1;
    }
    // The object must outlive this call, since the positions are worked out from its fields.
    // Afterwards the record holds only numbers and the caller's text pointer, so the object can be
    // released.
    const int rc = sipUriOffsetsFrom(out, u);
    sipp_obj_term(&u, SIPP_SIP_URI, ctx);
    return rc;
}

namespace
{
// Fills the record from the SIP URI object parsed from its uri span.
int sipUriOffsetsFrom(sUriOffsets& out, const sipp_sip_uri& u)
{
    const uint64_t base = static_cast<uint64_t>(out.uri.offset);
    const sipp_object& o = u.hdr;
    if (u.host.text.length != 0)
        setSpan(out.host, base + posOf(o, u.host.text), u.host.text.length);
    else if (u.scheme.token == SIP_TOKEN_URN && u.urnNamespace.length != 0)
    {
        // A URN has no host, so the host span runs from the namespace to the end of the service,
        // colon included. In "urn:service:sos" the namespace starts at 4 and the service at 12
        // with length 3: from is 4, to is 15, and the span "service:sos" has length 11. Without a
        // service it is the namespace alone.
        const uint64_t from = posOf(o, u.urnNamespace);
        const uint64_t to = u.urnService.length != 0 ? posOf(o, u.urnService) + u.urnService.length
                                                     : from + u.urnNamespace.length;
        setSpan(out.host, base + from, to - from);
    }
    else
    {
        SPI_TRACE(SPI_TRC_ERROR, "frn2177: no host. parseSipUri2Offsets failed");
        std::memset(&out, 0, sizeof(out));
        return 1;
    }
    // 0 stands for a host that is neither an IPv4 nor an IPv6 address, such as a name or a URN.
    out.hostFamily = u.host.type == SIPP_HOST_IPV4 ? 2 : (u.host.type == SIPP_HOST_IPV6 ? 10 : 0);
    out.scheme = u.scheme.token;
    setSpan(out.schemeText, base + u.scheme.origin, u.scheme.length);
    out.port = u.host.port;
    // Sets a span only for a value that is non-empty, has no capacity and whose origin lies within
    // this object, so that posOf cannot wrap. Otherwise the span keeps what it held, which is why
    // populateUriOffsets, parseUriOffsets and parseNameAddr2Offsets clear the record first.
    auto span = [&](sUriSpan& s, const sipp_parm& v) {
        if (v.length > 0 && v.capacity == 0 && v.origin >= o.origin && v.origin < o.origin + o.length)
            setSpan(s, base + posOf(o, v), v.length);
    };
    span(out.password, u.password);
    span(out.transport, u.transport);
    span(out.gr, u.gr);
    if (u.gr.length > 0)
        SPI_TRACE(SPI_TRC_ERROR, "parseSipUri2Offsets:grlen=%d, pos=%d", out.gr.length, out.gr.offset);
    span(out.userParam, u.userParam);
    span(out.method, u.method);
    span(out.maddr, u.maddr.text);
    out.ttl = u.ttl;
    out.lr = u.lr ? 1 : 0;
    int others = 0;
    // Parameters with a field of their own go to it, and the rest share the five otherParams
    // slots. If a name occurs twice, the later value replaces the earlier one, unless it is empty.
    for (const sipp_hdr* h = sipp_header_first(&u.params); h != nullptr; h = sipp_header_next(&u.params, h))
    {
        const char* n = h->name.text;
        const uint64_t len = h->name.length;
        sUriSpan* slot = nullptr;
        if (nameIs(n, len, "rn")) slot = &out.rn;
        else if (nameIs(n, len, "cic")) slot = &out.cic;
        else if (nameIs(n, len, "dai")) slot = &out.dai;
        else if (nameIs(n, len, "oli")) slot = &out.oli;
        else if (nameIs(n, len, "cpc")) slot = &out.cpc;
        else if (nameIs(n, len, "otg")) slot = &out.otg;
        else if (nameIs(n, len, "rtag")) slot = &out.rtag;
        else if (nameIs(n, len, "elid")) slot = &out.elid;
        else if (nameIs(n, len, "eplid")) slot = &out.eplid;
        else if (nameIs(n, len, "evlid")) slot = &out.evlid;
        else if (nameIs(n, len, "orbit")) slot = &out.orbit;
        else if (nameIs(n, len, "npdi"))
        {
            // Only the presence of npdi counts; a value given with it is not looked at.
            out.npdi = 1;
            continue;
        }
        if (slot != nullptr)
            span(*slot, h->value);
        else
            otherParam(out.otherParams, others, o, h, base, "other parm");
    }
    if (const sipp_hdr* first = sipp_header_first(&u.headers))
    {
        // The headers span starts at the first header's name, after the '?', and runs to the end
        // of the URI. In "sip:a@b?Replaces=x&Subject=y", 28 characters long, it has offset 8 and
        // length 20.
        const uint64_t at = posOf(o, first->name);
        setSpan(out.headers, base + at, o.length - at);
        for (const sipp_hdr* h = first; h != nullptr; h = sipp_header_next(&u.headers, h))
        {
            if (h->value.length == 0)
                continue;
            const uint64_t v = posOf(o, h->value);
            if (h->name.token == SIP_TOKEN_REPLACES)
                setSpan(out.replacesHeader, base + v, o.length - v);
            else if (isUserToUser(h->name))
                setSpan(out.userToUserHeader, base + v, o.length - v);
        }
    }
    // User part and its telephone-number parameters.
    if (u.user.length != 0)
    {
        const char* t = u.user.text;
        const int end = static_cast<int>(u.user.length);
        // Positions below count from the start of the user part; adding ubase turns them into
        // positions in the record's text.
        const uint64_t ubase = base + posOf(o, u.user);
        // Only a telephone-subscriber's ';' starts user parameters.
        const bool phone = telephoneSubscriber(u);
        // The user ends at a blank, or at ';' for a telephone number. "+1234;cic=288" gives n = 5,
        // while "user;par=u%40x" is no telephone number and stays whole with n = 14, which leaves
        // nothing for the parameter loop.
        int n = 0;
        while (n < end && t[n] != ' ' && t[n] != '\t' && (t[n] != ';' || !phone))
            ++n;
        if (n > 0)
            setSpan(out.user, ubase, static_cast<uint64_t>(n));
        int pos = n;
        while (pos < end && (t[pos] == ' ' || t[pos] == '\t'))
            ++pos;
        if (pos < end && t[pos] == ';')
        {
            ++pos;
            int userOthers = 0;
            // Each round either moves pos beyond a ';' or reaches the end, so the loop ends. For
            // "sip:+1234;cic=288@h" the user text starts at 4; the name "cic" is read at 6 and its
            // value at 10 within it, so userCic gets offset 14 and length 3. pos is then 14, past
            // the end at 13, and getParamName stops the loop.
            while (true)
            {
                const int start = pos;
                const char* name = nullptr;
                int nameLength = 0;
                if (!getParamName(t, end, pos, name, nameLength))
                    break;
                sUriSpan* slot = nullptr;
                const uint64_t nl = static_cast<uint64_t>(nameLength);
                if (nameIs(name, nl, "rn")) slot = &out.userRn;
                else if (nameIs(name, nl, "cic")) slot = &out.userCic;
                else if (nameIs(name, nl, "dai")) slot = &out.userDai;
                else if (nameIs(name, nl, "cpc")) slot = &out.userCpc;
                else if (nameIs(name, nl, "otg")) slot = &out.userOtg;
                else if (nameIs(name, nl, "oli")) slot = &out.userOli;
                else if (nameIs(name, nl, "rfrid")) slot = &out.userRfrid;
                else if (nameIs(name, nl, "isup-oli")) slot = &out.userIsupOli;
                if (slot != nullptr)
                {
                    const char* value = nullptr;
                    int valueLength = 0;
                    // getParamValue leaves pos alone when it meets no '=' before the ';'. In
                    // "rn;cic=288", rn thus gets no span and cic is read next. "rn=" does have a
                    // value, an empty one, and gets a span of length 0.
                    const int before = pos;
                    getParamValue(t, end, pos, value, valueLength);
                    if (value != nullptr)
                        setSpan(*slot, ubase + static_cast<uint64_t>(value - t), static_cast<uint64_t>(valueLength));
                    else if (pos == before)
                    {
                        // No value: the next parameter follows its ';'.
                        while (pos < end && t[pos] != ';')
                            ++pos;
                        ++pos;
                    }
                    continue;
                }
                // Runs from start, so blanks before the name are part of the span, up to but
                // without the ';'. splitUpartParams keeps that ';' in its own otherParams text. An
                // empty piece, as between the two ';' of ";;", has stop equal to start and takes
                // no slot.
                int stop = pos;
                while (stop < end && t[stop] != ';')
                    ++stop;
                if (nameIs(name, nl, "npdi"))
                    out.userNpdi = 1;
                else if (stop == start)
                    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "frn2177: userOther parm(%d) discarded", userOthers);
                else if (userOthers >= 5)
                    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "frn2177: userOther parm(%d) over flow", userOthers);
                else
                    setSpan(out.userOtherParams[userOthers++], ubase + static_cast<uint64_t>(start),
                            static_cast<uint64_t>(stop - start));
                pos = stop + 1;
                if (stop >= end)
                    break;
            }
        }
    }
    return 0;
}
} // namespace


// Puts the parts of a tel URI into the fields a SIP URI uses: the number into user, the
// phone-context into userParam and the isub into password. Readers must look at scheme before they
// interpret these fields. Like the SIP variant, it needs text, textLength and uri set beforehand.
int parseTelUri2Offsets(sUriOffsets& out)
{
    void* ctx = threadCtx();
    const uint64_t base = static_cast<uint64_t>(out.uri.offset);
    sipp_tel_uri t;
    sipp_obj_init(&t, SIPP_TEL_URI, ctx);
    const bool ok = out.text != nullptr && out.uri.length > 0 && out.uri.offset >= 0 &&
                    out.uri.offset + out.uri.length <= out.textLength &&
                    sipp_obj_parse_text(out.text + base, static_cast<uint64_t>(out.uri.length), SIPP_TEL_URI,
                                        &t, ctx) == SIP_RC_OK;
    // A tel URI that parses but has no number is refused too; both cases differ only in the trace
    // and leave a cleared record.
    if (!ok || t.number.length == 0)
    {
        if (!ok)
            SPI_TRACE(SPI_TRC_ERROR, "frn2177:  parseTelUri2Offsets: TEL parsing failed");
        else
            SPI_TRACE(SPI_TRC_ERROR, "frn2177:  TEL parsing no number failed");
        sipp_obj_term(&t, SIPP_TEL_URI, ctx);
        std::memset(&out, 0, sizeof(out));
        return 1;
    }
    const sipp_object& o = t.hdr;
    // The '+' of a global number is not part of t.number (parseTelUri adds it back from t.global),
    // so the span holds the number without it.
    setSpan(out.user, base + posOf(o, t.number), t.number.length);
    // The uri span begins with the scheme, so its text is simply the first three characters,
    // "tel".
    setSpan(out.schemeText, base, 3);
    out.scheme = SIP_TOKEN_TEL;
    if (t.phoneContext.length != 0)
    {
        setSpan(out.userParam, base + posOf(o, t.phoneContext), t.phoneContext.length);
        // For a tel URI this flag tells whether the phone-context is absent: 1 without one, 0 with
        // one.
        out.userNpdi = 0;
    }
    else
    {
        out.userNpdi = 1;
    }
    if (t.ext.length != 0)
        setSpan(out.ext, base + posOf(o, t.ext), t.ext.length);
    if (t.isub.length != 0)
        setSpan(out.password, base + posOf(o, t.isub), t.isub.length);
    int others = 0;
    for (const sipp_hdr* h = sipp_header_first(&t.params); h != nullptr; h = sipp_header_next(&t.params, h))
    {
        const char* n = h->name.text;
        const uint64_t len = h->name.length;
        sUriSpan* slot = nullptr;
        if (nameIs(n, len, "oli")) slot = &out.oli;
        else if (nameIs(n, len, "cpc")) slot = &out.cpc;
        else if (nameIs(n, len, "isup-oli")) slot = &out.isupOli;
        if (slot != nullptr)
        {
            // A known parameter without a value leaves its span unset and is not listed among the
            // other parameters either.
            if (h->value.length != 0)
                setSpan(*slot, base + posOf(o, h->value), h->value.length);
        }
        else
        {
            otherParam(out.otherParams, others, o, h, base, "tel uri other parm");
        }
    }
    sipp_obj_term(&t, SIPP_TEL_URI, ctx);
    return 0;
}

// Reads the text as a name-address first, then hands the uri span it found to the parser for its
// scheme, which fills in the rest of the same record. The record keeps the text pointer, not a
// copy, so the text must outlive the record's use.
int parseNameAddr2Offsets(const char* text, int length, sUriOffsets& out)
{
    // Cleared before anything else, as the parsers write only the spans they find and a refused
    // text must leave no old ones.
    std::memset(&out, 0, sizeof(out));
    if (text == nullptr || length <= 0 || length > kMaxText)
    {
        SPI_TRACE(SPI_TRC_ERROR, "parseNameAddr2Offsets failed to parse");
        return 1;
    }
    void* ctx = threadCtx();
    sipp_name_addr a;
    sipp_obj_init(&a, SIPP_NAME_ADDR, ctx);
    if (sipp_obj_parse_text(text, static_cast<uint64_t>(length), SIPP_NAME_ADDR, &a, ctx) != SIP_RC_OK)
    {
        sipp_obj_term(&a, SIPP_NAME_ADDR, ctx);
        // A bare URI is read whole as the URI (its parameters included);
        // as a header value its parameters would have to be header
        // parameters, which refuses values a URI parameter may hold (the
        // instance URN of a GRUU).
        if (const uint64_t scheme = bareUriScheme(text, length); scheme != 0)
        {
            // The scheme parsers take their input from the record, so text, length and a uri span
            // covering the whole text must be in place before the call. If they fail they clear
            // the record again, and the code below only reports the failure.
            out.text = text;
            out.textLength = length;
            setSpan(out.uri, 0, static_cast<uint64_t>(length));
            out.scheme = scheme;
            const int rc = scheme == SIP_TOKEN_TEL ? parseTelUri2Offsets(out) : parseSipUri2Offsets(out);
            if (rc == 0)
                return 0;
        }
        SPI_TRACE(SPI_TRC_ERROR, "parseNameAddr2Offsets failed to parse");
        return 1;
    }
    out.text = text;
    out.textLength = length;
    if (a.displayName.length > 0)
        setSpan(out.displayName, posOf(a.hdr, a.displayName), a.displayName.length);
    // Taken out before the object is released; a.uri is part of it and must not be read
    // afterwards.
    const uint64_t uriLen = a.uri.hdr.length;
    const uint64_t uriOff = static_cast<uint64_t>(a.uri.hdr.text - a.hdr.text);
    const uint64_t scheme = a.uri.scheme.token;
    sipp_obj_term(&a, SIPP_NAME_ADDR, ctx);
    // An address without a URI counts as success: the record then holds the text and, if there was
    // one, the display name.
    if (uriLen == 0)
        return 0;
    setSpan(out.uri, uriOff, uriLen);
    // With no display name and no bracket before it, the URI starts at 0 and is widened to the
    // whole text, so that what follows is read as URI parameters. In "sip:bob@h;lr" a URI of 9
    // characters becomes 12 and lr is found by the SIP parser. After a '<' the offset is at least
    // 1 and the length stays.
    if (out.displayName.length == 0 && uriOff == 0)
        out.uri.length = static_cast<int16_t>(length);
    out.scheme = scheme;
    if (scheme == SIP_TOKEN_SIP || scheme == SIP_TOKEN_SIPS || scheme == SIP_TOKEN_URN)
        return parseSipUri2Offsets(out);
    if (scheme == SIP_TOKEN_TEL)
        return parseTelUri2Offsets(out);
    SPI_TRACE(SPI_TRC_ERROR, "parseNameAddr2Offsets: bad scheme %d", static_cast<int>(scheme));
    std::memset(&out, 0, sizeof(out));
    return 1;
}

namespace
{
// Shared steps of populateUriOffsets and parseUriOffsets.
int fillOffsets(const sipp_uri* uri, sUriOffsets& rec, bool populate, const sipp_sip_uri* parsed)
{
    // The caller must have cleared rec. An empty URI is no error: it returns 0 with the record
    // untouched, so its text stays null.
    const uint64_t len = uri->hdr.length;
    if (len == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", populate ? "populateUriOffsets: nothing to parse"
                                                    : "parseUriOffsets: notting to parse");
        return 0;
    }
    if (len > static_cast<uint64_t>(kMaxText))
    {
        SPI_TRACE(SPI_TRC_ERROR, "%s", populate ? "populateUriOffsets: failed" : "parseUriOffsets: failed");
        return 1;
    }
    // Points into the syntax object's text for now; cSip::populateUri and cSip::parseUri then move
    // it to text that lasts as long as the record.
    rec.text = uri->hdr.text;
    rec.textLength = static_cast<int32_t>(len);
    setSpan(rec.uri, 0, len);
    // Clearing bit 0x20 makes an ASCII letter upper case: 's' (0x73) becomes 'S' (0x53). One
    // letter is enough to choose the parser, S for sip and sips, U for urn, T for tel; the scheme
    // token read by that parser is checked at the end.
    const char c = static_cast<char>(uri->hdr.text[0] & ~0x20);
    int rc = 1;
    // A parsed object must come from this same URI text, because its positions are used with a uri
    // span that starts at 0. It does not apply to tel URIs, which are parsed here in any case.
    if (c == 'S' || c == 'U')
        rc = sipUriOffsets(rec, parsed);
    else if (c == 'T')
        rc = parseTelUri2Offsets(rec);
    else
    {
        SPI_TRACE(SPI_TRC_ERROR, "%s: bad scheme %.4s", populate ? "populateUriOffsets" : "parseUriOffsets",
                  uri->hdr.text);
        std::memset(&rec, 0, sizeof(rec));
        return 1;
    }
    if (rc != 0)
    {
        SPI_TRACE(SPI_TRC_ERROR, "%s: uri parse error %d", populate ? "populateUriOffsets" : "parseUriOffsets",
                  rc);
        return rc;
    }
    if (rec.scheme == SIP_TOKEN_SIP || rec.scheme == SIP_TOKEN_SIPS || rec.scheme == SIP_TOKEN_TEL ||
        rec.scheme == SIP_TOKEN_URN)
        return 0;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "unknown scheme: %d", static_cast<int>(rec.scheme));
    return 1;
}
} // namespace

int cSip::populateUriOffsets(sipp_uri* uri, sUri_spi_t& holder, const sipp_sip_uri* parsed)
{
    // The holder owns its record, so the previous one is freed before a new one is taken from the
    // parser state, or allocated when there is none. The new record is attached before it is
    // filled: after a failure the holder has a cleared record, not a null pointer.
    delete static_cast<sUriOffsets*>(holder.offsets);
    auto* rec = m_pi != nullptr ? m_pi->takeUriOffsets() : new sUriOffsets;
    std::memset(rec, 0, sizeof(*rec));
    holder.offsets = rec;
    return fillOffsets(uri, *rec, true, parsed);
}

int cSip::parseUriOffsets(sipp_uri* uri, sGenericUri_spi& rec, const sipp_sip_uri* parsed)
{
    // Here the offsets are a member of the record, so a reused record is cleared in place and
    // nothing is freed.
    std::memset(&rec.offsets, 0, sizeof(rec.offsets));
    return fillOffsets(uri, rec.offsets, false, parsed);
}
