// Text generation of syntax objects (the inverse of parsing: each type is
// written in the grammar it is parsed with), moving of objects, and the
// hand-over of an object's text to a value.
//
// Generation runs twice over the same writer: once counting (the length),
// once writing. So the length is exact, which is also the upper bound the
// buffer is sized by. Named parameters are written with the lower-case
// spelling of their token, in the order of the type's parameter table, and
// the extension parameters last in list order; a field at its default is
// left out.
#include "nbase.h"
#include "spiPool.h"
#include "sipObjectText.h"
#include "sipToken.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <utility>

// Turns a syntax object, passed as a bare pointer with its type number, into text through one
// dispatcher, generate. One sOut goes by reference through generate and its helpers and carries
// the running length, while a short-lived sList on top of it decides where separators fall. The
// entry points at the end run that dispatcher to measure an object or to write it into a buffer.
// After writing, the object is torn down and parsed again from the new text, so its fields must
// not be needed any more by then. Moving an object is separate from generation: the bytes are
// copied and the pointers inside are then repaired.
void sippMoveFixup(void* dst, void* src, int type);

namespace
{
// Counting or writing sink.
struct sOut
{
    char* p;       // null while counting
    // Both the length so far and the offset of the next write, so the two passes advance it in the
    // same way.
    uint64_t n = 0;
    void* ctx;

    // Nothing here compares n with a buffer size. The writing pass relies on a buffer sized by a
    // counting pass over the same, unchanged object.
    void put(const char* t, uint64_t len)
    {
        // A null text adds nothing even when its length is not zero, so both passes skip it alike
        // and memcpy never gets a null source.
        if (len == 0 || t == nullptr)
            return;
        if (p != nullptr)
            std::memcpy(p + n, t, len);
        n += len;
    }
    void ch(char c) { put(&c, 1); }
    void str(const char* s) { put(s, std::strlen(s)); }
    void value(const sipp_parm& v) { put(v.text, v.length); }
    void number(uint64_t v)
    {
        // The largest 64-bit value has 20 digits, so 24 bytes hold it with the terminator snprintf
        // adds.
        char b[24];
        const int len = std::snprintf(b, sizeof(b), "%llu", static_cast<unsigned long long>(v));
        put(b, static_cast<uint64_t>(len));
    }
    void name(uint64_t token) { str(sip_token_lc_encoding(0, token, ctx)); }
};

// A list of items separated by sep; with lead set, the first is preceded by
// it too (parameters that follow a value).
struct sList
{
    sOut& o;
    char sep;
    bool lead;
    // Stays true until an item is really written. Skipped fields therefore leave no stray
    // separator behind them.
    bool first = true;

    // Must be called immediately before an item is written, and not for an item that is then left
    // out. With sep ';' and lead set, items a and b give ";a;b"; with lead clear they give "a;b".
    void next()
    {
        if (!first || lead)
            o.ch(sep);
        first = false;
    }
    // An empty value drops the whole parameter, name included, so "name=" with nothing after it is
    // not produced. The value is copied as stored: no quotes are added and nothing is escaped.
    void param(uint64_t token, const sipp_parm& v)
    {
        if (v.length == 0)
            return;
        next();
        o.name(token);
        o.ch('=');
        o.value(v);
    }
    // The caller chooses which number means "not set". With dflt 0 a zero disappears; with
    // SIPP_NUMBER_ABSENT a zero is a real value and is written as "=0".
    void number(uint64_t token, uint64_t v, uint64_t dflt)
    {
        if (v == dflt)
            return;
        next();
        o.name(token);
        o.ch('=');
        o.number(v);
    }
    void flag(uint64_t token, uint32_t set)
    {
        if (!set)
            return;
        next();
        o.name(token);
    }
    // Unlike param, an extension with an empty value is kept as a bare name: name "x" alone gives
    // "x", and with value "1" it gives "x=1".
    void extensions(const sipp_link& list)
    {
        for (const sipp_hdr* h = sipp_header_first(&list); h != nullptr; h = sipp_header_next(&list, h))
        {
            next();
            o.value(h->name);
            if (h->value.length != 0)
            {
                o.ch('=');
                o.value(h->value);
            }
        }
    }
};

// A binary address takes precedence over the name. An IPv6 address gets brackets so that its
// colons can't be confused with the one before the port: 16 bytes for ::1 with port 5060 give
// "[::1]:5060". Without address and name nothing is written, not even the port.
void host(sOut& o, const sipp_host& h)
{
    // INET6_ADDRSTRLEN already covers the longest IPv6 text and its terminator, and a dotted IPv4
    // address of at most 15 characters fits as well.
    char b[INET6_ADDRSTRLEN + 2];
    if (h.addrLen == 4)
    {
        const int len = std::snprintf(b, sizeof(b), "%d.%d.%d.%d", h.addr[0], h.addr[1], h.addr[2], h.addr[3]);
        o.put(b, static_cast<uint64_t>(len));
    }
    else if (h.addrLen == 16)
    {
        if (inet_ntop(AF_INET6, h.addr, b, sizeof(b)) == nullptr)
            return;
        o.ch('[');
        o.str(b);
        o.ch(']');
    }
    else if (h.text.length != 0)
    {
        o.value(h.text);
    }
    else
    {
        return;  // neither address nor name
    }
    // Port 0 stands for "no port given" and is left out.
    if (h.port != 0)
    {
        o.ch(':');
        o.number(h.port);
    }
}

// Asked before a host-valued parameter is started, because its separator, name and '=' are written
// ahead of host and can't be taken back.
bool hostSet(const sipp_host& h)
{
    return h.addrLen != 0 || h.text.length != 0;
}

void uri(sOut& o, const sipp_uri& u)
{
    // Without a scheme the URI yields no text at all; inside angleAddr the result is then "<>".
    if (u.scheme.length == 0)
        return;
    o.value(u.scheme);
    o.ch(':');
    o.value(u.rest);
}

// Writes scheme, optional user part, host, parameters and headers in that order. The user,
// parameter and header texts are copied as stored, so any escaping must already be in them.
void sipUri(sOut& o, const sipp_sip_uri& u)
{
    o.value(u.scheme);
    o.ch(':');
    // A URN has just a namespace and a service, so it returns before host, parameters and headers.
    if (u.scheme.token == SIP_TOKEN_URN)
    {
        o.value(u.urnNamespace);
        o.ch(':');
        o.value(u.urnService);
        return;
    }
    if (u.user.length != 0)
    {
        o.value(u.user);
        // The password is considered only when there is a user; without one it is dropped, as is
        // the '@'.
        if (u.password.length != 0)
        {
            o.ch(':');
            o.value(u.password);
        }
        o.ch('@');
    }
    host(o, u.host);
    sList l{o, ';', true};
    l.param(217, u.transport);
    l.param(202, u.userParam);
    l.param(213, u.method);
    if (u.ttl != 0)
        l.number(218, u.ttl, 0);
    if (hostSet(u.maddr))
    {
        l.next();
        o.name(216);
        o.ch('=');
        host(o, u.maddr);
    }
    l.flag(215, u.lr);
    l.param(214, u.gr);
    l.extensions(u.params);
    // Headers need their own list, since '&' separates them and '?' already introduces the first.
    // Two headers a=1 and b=2 give "?a=1&b=2".
    sList hl{o, '&', false};
    if (sipp_header_first(&u.headers) != nullptr)
    {
        o.ch('?');
        hl.extensions(u.headers);
    }
}

void telUri(sOut& o, const sipp_tel_uri& u)
{
    // The plus sign comes from the global flag, not from the number, so number has to be held
    // without it.
    o.str(u.global ? "tel:+" : "tel:");
    o.value(u.number);
    sList l{o, ';', true};
    // The context qualifies a local number; for a global one it is left out even if set.
    if (!u.global)
        l.param(230, u.phoneContext);
    l.param(228, u.ext);
    l.param(229, u.isub);
    l.extensions(u.params);
}

// Declared ahead because nameAddr calls it before its body appears.
template <typename F>
void angleAddr(sOut& o, const sipp_parm& display, F writeUri);

void nameAddr(sOut& o, const sipp_name_addr& a)
{
    // Parameters follow the closing '>', which makes them belong to the header and not to the URI.
    // The '>' is written by angleAddr, so the list must start after it.
    angleAddr(o, a.displayName, [&] { uri(o, a.uri); });
    sList l{o, ';', true};
    l.param(SIP_TOKEN_TAG, a.tag);
    l.param(3, a.epid);
    l.extensions(a.params);
}

// Sent-protocol and sent-by of a Via.
void sentBy(sOut& o, const sipp_parm& protocol, const sipp_parm& version, const sipp_parm& transport,
            const sipp_host& h)
{
    o.value(protocol);
    o.ch('/');
    o.value(version);
    o.ch('/');
    o.value(transport);
    o.ch(' ');
    host(o, h);
}

// The maddr and received parameters of a Via, when set.
void viaHosts(sOut& o, sList& l, const sipp_host& maddr, const sipp_host& received)
{
    const std::pair<uint64_t, const sipp_host*> hosts[] = {{216, &maddr}, {264, &received}};
    for (const auto& [token, h] : hosts)
    {
        if (!hostSet(*h))
            continue;
        l.next();
        o.name(token);
        o.ch('=');
        host(o, *h);
    }
}

// Runs after all parameters, since the comment closes the Via. It is written as stored, with no
// parentheses added.
void viaComment(sOut& o, const sipp_parm& comment)
{
    if (comment.length != 0)
    {
        o.ch(' ');
        o.value(comment);
    }
}

void via(sOut& o, const sipp_via& v)
{
    sentBy(o, v.protocol, v.version, v.transport, v.host);
    sList l{o, ';', true};
    l.flag(262, v.hidden);
    // Here 1 is the default, whereas a SIP URI treats 0 as unset. A Via ttl of 0 is therefore
    // written out.
    l.number(218, v.ttl, 1);
    viaHosts(o, l, v.maddr, v.received);
    // Three cases: below 2 nothing is written, 2 writes the bare name, and 3 adds the number.
    // State 3 with rport 5061 gives the name followed by "=5061".
    if (v.rportState >= 2)
    {
        l.next();
        o.name(265);
        if (v.rportState == 3)
        {
            o.ch('=');
            o.number(v.rport);
        }
    }
    l.flag(259, v.alias);
    l.param(260, v.branch);
    l.param(269, v.xTramoTransport);
    l.param(268, v.nenaCallSuspicion);
    l.param(266, v.spam);
    l.param(267, v.spamDetail);
    l.param(263, v.nenaSource);
    l.param(261, v.eenaSource);
    l.extensions(v.params);
    viaComment(o, v.comment);
}

// Declared ahead because objectParam and generate call each other.
void generate(sOut& o, const void* obj, int type);

// A parameter whose value is an embedded object, written when the object
// generates any text.
void objectParam(sOut& o, sList& l, uint64_t token, const void* obj, int type)
{
    // A null buffer makes this a pure count that leaves o untouched. The name can't be withdrawn
    // once written, so whether the object yields text has to be known first. The probe runs in
    // both passes and gives the same answer, which keeps counted and written lengths equal.
    sOut probe{nullptr, 0, o.ctx};
    generate(probe, obj, type);
    if (probe.n == 0)
        return;
    l.next();
    o.name(token);
    o.ch('=');
    generate(o, obj, type);
}

// [display name] "<" URI ">", the URI written by writeUri.
template <typename F>
void angleAddr(sOut& o, const sipp_parm& display, F writeUri)
{
    // The display name is copied as stored, so quotes appear only if they are part of it.
    if (display.length != 0)
    {
        o.value(display);
        o.ch(' ');
    }
    o.ch('<');
    writeUri();
    o.ch('>');
}

// Differs from via in that the branch is an object assembled from its parts, not ready text. It is
// left out when that object lacks a mandatory part.
void viaBranch(sOut& o, const sipp_via_branch& v)
{
    sentBy(o, v.protocol, v.version, v.transport, v.host);
    sList l{o, ';', true};
    l.flag(262, v.hidden);
    l.number(218, v.ttl, 1);
    viaHosts(o, l, v.maddr, v.received);
    objectParam(o, l, 260, &v.branch, SIPP_DC_BRANCH);
    l.flag(215, v.lr);
    l.param(269, v.xTramoTransport);
    l.extensions(v.params);
    viaComment(o, v.comment);
}

void referredBy(sOut& o, const sipp_referred_by& r)
{
    angleAddr(o, r.displayName, [&] { uri(o, r.uri); });
    sList l{o, ';', true};
    // Both halves are needed to form the quoted value; if either is empty the parameter is left
    // out. Left "a" and right "b" give "=\"a@b\"" after the name.
    if (r.cid.left.length != 0 && r.cid.right.length != 0)
    {
        l.next();
        o.name(210);
        o.str("=\"");
        o.value(r.cid.left);
        o.ch('@');
        o.value(r.cid.right);
        o.ch('"');
    }
    l.extensions(r.params);
}

// RFC 1123 date, 29 characters: "Wed, 16 Dec 2026 20:41:00 GMT".
void date(sOut& o, const sipp_date& d)
{
    // Month 0 marks a date that is not set. Rejecting values above 12 also keeps the index into
    // months, month - 1, within 0 to 11.
    if (d.month == 0 || d.month > 12)
        return;
    static const uint64_t weekdays[] = {273, 277, 278, 276, 272, 274, 275};  // Mon .. Sun
    static const uint64_t months[] = {177, 176, 180, 173, 181, 179, 178, 174, 184, 183, 182, 175};  // Jan .. Dec
    // The result indexes weekdays directly, so the calculation has to count from Monday as 0 to
    // Sunday as 6.
    const int weekday = sipp_calculate_weekday(&d, o.ctx);
    char b[40];
    // The canonical spelling is used, not the lower-case one, because day and month names have
    // capitals. The year is kept in two parts: high 7 and low 234 give 7 * 256 + 234 = 2026.
    const int n = std::snprintf(b, sizeof(b), "%s, %02d %s %04d %02d:%02d:%02d GMT",
                                sip_token_encoding(0, weekdays[weekday], o.ctx), d.day,
                                sip_token_encoding(0, months[d.month - 1], o.ctx), d.yearHigh * 256 + d.yearLow,
                                d.hour, d.minute, d.second);
    o.put(b, static_cast<uint64_t>(n));
}

// Lower-case digits without prefix or padding: 255 gives "ff" and 0 gives "0". At most 16 digits
// are needed.
void hex(sOut& o, uint64_t v)
{
    char b[20];
    const int n = std::snprintf(b, sizeof(b), "%llx", static_cast<unsigned long long>(v));
    o.put(b, static_cast<uint64_t>(n));
}

// tokens and flags are parallel arrays: entry i of one names entry i of the other, and both need
// at least n entries. Reordering one alone would write a flag under another's name.
template <typename T>
void flagValues(sOut& o, const T& obj, const uint64_t* tokens, const uint32_t* const* flags, std::size_t n)
{
    sList l{o, ',', false};
    for (std::size_t i = 0; i < n; ++i)
        l.flag(tokens[i], *flags[i]);
    l.extensions(obj.params);
}

// type must be the real type of obj, since each case casts without checking. Types with mandatory
// elements write nothing when one is missing, which callers see as length 0. Each case must depend
// on the object alone, or the counting and writing passes would differ.
void generate(sOut& o, const void* obj, int type)
{
    switch (type)
    {
    case SIPP_NAME_ADDR: nameAddr(o, *static_cast<const sipp_name_addr*>(obj)); break;
    case SIPP_ADDR: {
        const auto& a = *static_cast<const sipp_addr*>(obj);
        angleAddr(o, a.displayName, [&] { sipUri(o, a.uri); });
        sList l{o, ';', true};
        l.param(SIP_TOKEN_TAG, a.tag);
        l.extensions(a.params);
        break;
    }
    case SIPP_ADDR_TAG: {
        const auto& a = *static_cast<const sipp_adtg*>(obj);
        angleAddr(o, a.displayName, [&] { sipUri(o, a.uri); });
        sList l{o, ';', true};
        // The tag here is an object with its own grammar, so it goes through objectParam and
        // disappears when incomplete.
        objectParam(o, l, SIP_TOKEN_TAG, &a.tag, SIPP_DC_TAG);
        l.extensions(a.params);
        break;
    }
    case SIPP_NAME_ADDR_TAG: {
        const auto& a = *static_cast<const sipp_name_adtg*>(obj);
        angleAddr(o, a.displayName, [&] { uri(o, a.uri); });
        sList l{o, ';', true};
        objectParam(o, l, SIP_TOKEN_TAG, &a.tag, SIPP_DC_TAG);
        l.extensions(a.params);
        break;
    }
    case SIPP_VIA_BRANCH: viaBranch(o, *static_cast<const sipp_via_branch*>(obj)); break;
    case SIPP_REFERRED_BY: referredBy(o, *static_cast<const sipp_referred_by*>(obj)); break;
    case SIPP_CONTACT: {
        const auto& c = *static_cast<const sipp_contact*>(obj);
        // The wildcard stands alone: the address and its parameters are ignored when it is set.
        if (c.wildcard)
            o.ch('*');
        else
            nameAddr(o, c.addr);
        break;
    }
    case SIPP_AUTH: {
        const auto& a = *static_cast<const sipp_auth*>(obj);
        o.value(a.scheme);
        o.ch(' ');
        // Basic carries one credential text instead of a parameter list, so the named and
        // extension parameters are skipped.
        if (a.scheme.token == SIP_TOKEN_BASIC)
        {
            o.value(a.basic);
            break;
        }
        // No leading comma, because the space after the scheme already separates it from the first
        // parameter.
        sList l{o, ',', false};
        const std::pair<uint64_t, const sipp_parm*> ps[] = {{28, &a.username}, {25, &a.realm}, {22, &a.nonce},
                                                             {27, &a.uri},      {26, &a.response}, {19, &a.algorithm},
                                                             {20, &a.cnonce},   {23, &a.opaque},  {24, &a.qop},
                                                             {21, &a.nc}};
        for (const auto& [t, v] : ps)
            l.param(t, *v);
        l.extensions(a.params);
        break;
    }
    case SIPP_CHAL: {
        const auto& c = *static_cast<const sipp_chal*>(obj);
        o.value(c.scheme);
        o.ch(' ');
        if (c.scheme.token == SIP_TOKEN_BASIC)
        {
            // Written by hand and not through param, so "realm=" appears even if the realm is
            // empty.
            o.str("realm=");
            o.value(c.basicRealm);
            break;
        }
        sList l{o, ',', false};
        const std::pair<uint64_t, const sipp_parm*> ps[] = {{25, &c.realm}, {35, &c.domain}, {22, &c.nonce},
                                                             {23, &c.opaque}, {36, &c.stale}, {19, &c.algorithm},
                                                             {24, &c.qop}};
        for (const auto& [t, v] : ps)
            l.param(t, *v);
        l.extensions(c.params);
        break;
    }
    case SIPP_CSEQ: {
        const auto& c = *static_cast<const sipp_cseq*>(obj);
        // Absence has its own marker, so sequence number 0 counts as present and is written.
        if (c.number == SIPP_NUMBER_ABSENT || c.method.length == 0)
            break;  // both elements are mandatory
        o.number(c.number);
        o.ch(' ');
        o.value(c.method);
        break;
    }
    case SIPP_HOST: host(o, *static_cast<const sipp_host*>(obj)); break;
    case SIPP_INTEGER: {
        const auto& i = *static_cast<const sipp_int*>(obj);
        if (i.number != SIPP_NUMBER_ABSENT)
            o.number(i.number);
        break;
    }
    case SIPP_RACK: {
        const auto& r = *static_cast<const sipp_rack*>(obj);
        // All three elements or none: response number 1, sequence number 20 and method INVITE give
        // "1 20 INVITE".
        if (r.responseNumber == SIPP_NUMBER_ABSENT || r.cseqNumber == SIPP_NUMBER_ABSENT || r.method.length == 0)
            break;
        o.number(r.responseNumber);
        o.ch(' ');
        o.number(r.cseqNumber);
        o.ch(' ');
        o.value(r.method);
        break;
    }
    case SIPP_TEXT: o.value(static_cast<const sipp_text*>(obj)->text); break;
    case SIPP_METHOD: o.value(static_cast<const sipp_method*>(obj)->method); break;
    case SIPP_URI: uri(o, *static_cast<const sipp_uri*>(obj)); break;
    case SIPP_SIP_URI: sipUri(o, *static_cast<const sipp_sip_uri*>(obj)); break;
    case SIPP_TEL_URI: telUri(o, *static_cast<const sipp_tel_uri*>(obj)); break;
    case SIPP_VIA: via(o, *static_cast<const sipp_via*>(obj)); break;
    case SIPP_MEDIA: {
        const auto& m = *static_cast<const sipp_media*>(obj);
        o.value(m.type);
        o.ch('/');
        o.value(m.subtype);
        sList l{o, ';', true};
        l.param(148, m.boundary);
        l.param(150, m.smimeType);
        l.param(149, m.name);
        l.extensions(m.params);
        break;
    }
    case SIPP_EVENT: {
        const auto& e = *static_cast<const sipp_event*>(obj);
        o.value(e.eventType);
        sList l{o, ';', true};
        l.param(42, e.id);
        l.extensions(e.params);
        break;
    }
    case SIPP_SESS_EXPIRES: {
        const auto& s = *static_cast<const sipp_sess_expires*>(obj);
        if (s.number == SIPP_NUMBER_ABSENT)
            break;
        o.number(s.number);
        sList l{o, ';', true};
        l.param(212, s.refresher);
        break;
    }
    case SIPP_SUB_STATE: {
        const auto& s = *static_cast<const sipp_sub_state*>(obj);
        o.value(s.state);
        sList l{o, ';', true};
        l.param(9, s.reason);
        // Presence is held in a separate flag. An expiry of 0 with the flag set is still written,
        // as "=0".
        if (s.hasExpires)
            l.number(4, s.expires, SIPP_NUMBER_ABSENT);
        if (s.hasRetryAfter)
            l.number(108, s.retryAfter, SIPP_NUMBER_ABSENT);
        l.extensions(s.params);
        break;
    }
    case SIPP_REPLACES: {
        const auto& r = *static_cast<const sipp_replaces*>(obj);
        o.value(r.callId);
        sList l{o, ';', true};
        l.param(142, r.toTag);
        l.param(141, r.fromTag);
        l.flag(211, r.earlyOnly);
        l.extensions(r.params);
        break;
    }
    case SIPP_PRIVACY: {
        const auto& p = *static_cast<const sipp_privacy*>(obj);
        // The flags themselves form the value, so the first one has no ';' before it.
        sList l{o, ';', false};
        l.flag(199, p.header);
        l.flag(201, p.session);
        l.flag(202, p.user);
        l.flag(200, p.none);
        l.flag(198, p.critical);
        l.flag(42, p.id);
        l.extensions(p.params);
        break;
    }
    case SIPP_REASON: {
        const auto& r = *static_cast<const sipp_reason*>(obj);
        o.value(r.protocol);
        sList l{o, ';', true};
        l.param(209, r.cause);
        l.param(157, r.text);
        l.extensions(r.params);
        break;
    }
    case SIPP_WARNING: {
        const auto& w = *static_cast<const sipp_warning*>(obj);
        // All three parts are mandatory; a partial warning yields no text.
        if (w.code.length == 0 || w.agent.length == 0 || w.text.length == 0)
            break;
        o.value(w.code);
        o.ch(' ');
        o.value(w.agent);
        o.ch(' ');
        o.value(w.text);
        break;
    }
    case SIPP_CALL_INFO: {
        const auto& c = *static_cast<const sipp_call_info*>(obj);
        o.ch('<');
        o.value(c.uri);
        o.ch('>');
        sList l{o, ';', true};
        l.param(33, c.purpose);
        l.param(34, c.repid);
        l.extensions(c.params);
        break;
    }
    case SIPP_XBRANDEL_CALL_TYPE: {
        const auto& c = *static_cast<const sipp_xbrandel_call_type*>(obj);
        // Must stay aligned with flags below, entry by entry. This order is also the order of the
        // output, and the 17 passed to flagValues must match both arrays.
        static const uint64_t tokens[] = {285, 286, 284, 295, 294, 291, 292, 281, 282,
                                          280, 283, 288, 289, 290, 279, 293, 287};
        const uint32_t* flags[] = {&c.dssCall, &c.dssRedirect, &c.dirPick, &c.stSecure, &c.stInsecure,
                                   &c.parkStation, &c.recallPark, &c.ctCompletePriAlerting,
                                   &c.ctCompletePriAnswered, &c.ctActive, &c.ctCompleteSec,
                                   &c.orgNwidExternalPublic, &c.orgNwidInternalPrivate, &c.orgNwidUnknown,
                                   &c.collectCall, &c.recording, &c.hotlineRetry};
        flagValues(o, c, tokens, flags, 17);
        break;
    }
    case SIPP_XBRANDEL_CDR: {
        const auto& c = *static_cast<const sipp_xbrandel_cdr*>(obj);
        sList l{o, ',', false};
        l.param(31, c.charge);
        l.param(296, c.gidGn);
        // Sequence number 0 is written, because only the absent marker suppresses it.
        l.number(297, c.gidSeq, SIPP_NUMBER_ABSENT);
        l.param(298, c.tidGn);
        l.number(299, c.tidSeq, SIPP_NUMBER_ABSENT);
        l.extensions(c.params);
        break;
    }
    case SIPP_XBRANDEL_YRVO: {
        const auto& y = *static_cast<const sipp_xbrandel_yrvo*>(obj);
        static const uint64_t tokens[] = {302, 301};
        const uint32_t* flags[] = {&y.sbcPassthru, &y.noCell};
        flagValues(o, y, tokens, flags, 2);
        break;
    }
    case SIPP_XBRANDEL_IID: {
        const auto& i = *static_cast<const sipp_xbrandel_iid*>(obj);
        sList l{o, ',', false};
        // The parameter keeps its canonical spelling, which has capitals.
        if (i.mac802.length != 0)
        {
            l.next();
            o.str(sip_token_encoding(0, 300, o.ctx));
            o.ch('=');
            o.value(i.mac802);
        }
        l.extensions(i.params);
        break;
    }
    case SIPP_PEARLY_MEDIA: {
        const auto& p = *static_cast<const sipp_pearly_media*>(obj);
        static const uint64_t tokens[] = {206};
        const uint32_t* flags[] = {&p.fastConnect};
        flagValues(o, p, tokens, flags, 1);
        break;
    }
    case SIPP_JOIN: {
        const auto& j = *static_cast<const sipp_join*>(obj);
        o.value(j.callId);
        sList l{o, ';', true};
        l.param(142, j.toTag);
        l.param(141, j.fromTag);
        l.extensions(j.params);
        break;
    }
    case SIPP_ALERT_INFO: {
        const auto& a = *static_cast<const sipp_alert_info*>(obj);
        o.value(a.uri);
        sList l{o, ';', true};
        l.param(16, a.info);
        // A delay of 0 counts as unset and is left out.
        l.number(15, a.delay, 0);
        l.extensions(a.params);
        break;
    }
    case SIPP_GEOLOCATION_ROUTING: {
        const auto& g = *static_cast<const sipp_geolocation_routing*>(obj);
        static const uint64_t tokens[] = {47, 46};
        const uint32_t* flags[] = {&g.yes, &g.no};
        flagValues(o, g, tokens, flags, 2);
        break;
    }
    case SIPP_CONTENT_TRANSFER_ENCODING: {
        const auto& c = *static_cast<const sipp_content_transfer_encoding*>(obj);
        static const uint64_t tokens[] = {40};
        const uint32_t* flags[] = {&c.base64};
        flagValues(o, c, tokens, flags, 1);
        break;
    }
    case SIPP_CONTENT_DISPOSITION: {
        const auto& d = *static_cast<const sipp_content_disposition*>(obj);
        o.value(d.disposition);
        sList l{o, ';', true};
        l.param(38, d.filename);
        l.extensions(d.params);
        break;
    }
    case SIPP_MIME_VERSION: {
        const auto& m = *static_cast<const sipp_mime_version*>(obj);
        static const uint64_t tokens[] = {172};
        const uint32_t* flags[] = {&m.v10};
        flagValues(o, m, tokens, flags, 1);
        break;
    }
    case SIPP_RESOURCE_PRIORITY: {
        const auto& r = *static_cast<const sipp_resource_priority*>(obj);
        o.value(r.ns);
        // The dot belongs to the priority, so a namespace alone is written without one.
        if (r.priority.length != 0)
        {
            o.ch('.');
            o.value(r.priority);
        }
        break;
    }
    case SIPP_X_CHANNEL: {
        const auto& x = *static_cast<const sipp_x_channel*>(obj);
        // name1 "a", name2 "b" and numbers 3 and 7 give "a/b-3/7"; without name2 the result is
        // "a-3/7".
        o.value(x.name1);
        if (x.name2.length != 0)
        {
            o.ch('/');
            o.value(x.name2);
        }
        o.ch('-');
        o.number(x.number1);
        o.ch('/');
        o.number(x.number2);
        sList l{o, ';', true};
        if (hostSet(x.ip))
        {
            l.next();
            o.name(SIP_TOKEN_IP);
            o.ch('=');
            host(o, x.ip);
        }
        l.extensions(x.params);
        break;
    }
    case SIPP_DC_TAG: {
        const auto& t = *static_cast<const sipp_dc_tag*>(obj);
        // An incomplete tag writes nothing, which makes objectParam drop the parameter. Otherwise
        // tag "abc", number1 10, handle 255 and number2 1 give "abc+a+ff+1".
        if (t.tag.length == 0 || t.number1 == SIPP_NUMBER_ABSENT || t.number2 == SIPP_NUMBER_ABSENT)
            break;
        o.value(t.tag);
        o.ch('+');
        hex(o, t.number1);
        o.ch('+');
        hex(o, t.handle);
        o.ch('+');
        hex(o, t.number2);
        break;
    }
    case SIPP_DC_BRANCH: {
        const auto& b = *static_cast<const sipp_dc_branch*>(obj);
        if (b.part1.length == 0 || b.part2.length == 0)
            break;
        // z9hG4bK is the magic cookie with which RFC 3261 branches begin. The '+' after it
        // separates the parts, and number is written in hexadecimal.
        o.str("z9hG4bK+");
        o.value(b.part1);
        o.ch('+');
        o.value(b.part2);
        o.ch('+');
        hex(o, b.number);
        break;
    }
    case SIPP_EXPIRES: {
        const auto& e = *static_cast<const sipp_expires*>(obj);
        // A date takes precedence over a number of seconds; month 0 means there is no date.
        if (e.date.month != 0)
            date(o, e.date);
        else if (e.number != SIPP_NUMBER_ABSENT)
            o.number(e.number);
        break;
    }
    case SIPP_DATE: date(o, static_cast<const sipp_date_obj*>(obj)->date); break;
    case SIPP_MSG_ID: {
        const auto& m = *static_cast<const sipp_msg_id*>(obj);
        if (m.left.length != 0)
        {
            o.ch('<');
            o.value(m.left);
        }
        if (m.right.length != 0)
        {
            o.ch('@');
            o.value(m.right);
        }
        o.ch('>');
        break;
    }
    case SIPP_CHGVEC: {
        const auto& v = *static_cast<const sipp_chgvec*>(obj);
        if (v.icidValue.length == 0)
            break;
        o.str("icid-value=");
        o.value(v.icidValue);
        sList l{o, ';', true};
        l.extensions(v.params);
        break;
    }
    case SIPP_BINFO: {
        const auto& b = *static_cast<const sipp_binfo*>(obj);
        o.value(b.part1);
        o.ch('/');
        o.value(b.part2);
        o.ch('@');
        host(o, b.host);
        sList l{o, ';', true};
        l.param(31, b.charge);
        l.param(32, b.jip);
        l.extensions(b.params);
        break;
    }
    case SIPP_LAES: {
        const auto& a = *static_cast<const sipp_laes*>(obj);
        host(o, a.host);
        sList l{o, ';', true};
        if (hostSet(a.content))
        {
            l.next();
            o.name(145);
            o.ch('=');
            host(o, a.content);
        }
        l.param(146, a.key);
        l.param(143, a.bcid);
        l.param(144, a.cccid);
        l.extensions(a.params);
        break;
    }
    default:
        break;
    }
}

// Makes the object's fields refer into text by parsing it again there.
int rebase(void* obj, int type, const char* text, uint64_t length, uint64_t capacity, void* ctx)
{
    sipp_obj_term(obj, type, ctx);
    sipp_obj_init(obj, type, ctx);
    auto* h = static_cast<sipp_object*>(obj);
    h->text = text;
    h->length = length;
    h->capacity = capacity;
    return sipp_obj_reparse(type, obj, ctx);
}
} // namespace

// Returns 0 for a null object or an unknown type, and equally for an object that generates no
// text.
uint64_t sipp_obj_calc_length(const void* obj, int type, void* ctx)
{
    if (obj == nullptr || sipp_obj_size(type) == 0)
        return 0;
    sOut o{nullptr, 0, ctx};
    generate(o, obj, type);
    return o.n;
}

// dst must hold at least sipp_obj_calc_length bytes and must not overlap the object's present
// text, which is still being read during the copy. No terminator is written. The return value is
// the number of bytes written.
uint64_t sipp_obj_move_text(void* obj, int type, char* dst, void* ctx)
{
    if (obj == nullptr || dst == nullptr || sipp_obj_size(type) == 0)
        return 0;
    sOut o{dst, 0, ctx};
    generate(o, obj, type);
    // When nothing was generated the object keeps its former text and fields. Capacity 0 is passed
    // because dst was supplied by the caller, whereas sipp_obj_refresh_text passes the size of the
    // block it allocated.
    if (o.n != 0)
        rebase(obj, type, dst, o.n, 0, ctx);
    return o.n;
}

// Gives the object a new text block that matches its current fields. Until rebase is reached the
// object is unchanged, so an empty result or a failed allocation leaves it as it was.
int sipp_obj_refresh_text(void* obj, int type, void* ctx)
{
    const uint64_t length = sipp_obj_calc_length(obj, type, ctx);
    if (length == 0)
        return SIP_RC_SYNTAX;
    auto* text = static_cast<char*>(spiBlockAlloc(length));
    if (text == nullptr)
        return SIP_RC_NO_MEMORY;
    sOut o{text, 0, ctx};
    generate(o, obj, type);
    // The result is that of the reparse. By then the object already refers to the new block,
    // whatever the outcome.
    return rebase(obj, type, text, o.n, length, ctx);
}

// Hands over the stored text and does not generate it. Fields changed since that text was parsed
// show up in the value only if sipp_obj_refresh_text has run before.
int sipp_obj_move_to_parm(void* obj, int type, sipp_parm* value, void* ctx)
{
    if (obj == nullptr || value == nullptr || sipp_obj_size(type) == 0)
        return SIP_RC_SYNTAX;
    auto* h = static_cast<sipp_object*>(obj);
    // The former content of value is cleared before its fields are overwritten, as they are the
    // last reference to it here.
    sipp_parm_clear(value, ctx);
    value->text = h->text;
    value->length = h->length;
    value->capacity = h->capacity;
    value->origin = 0;
    value->token = 0;
    // The text now belongs to the value.
    h->text = nullptr;
    h->length = 0;
    h->capacity = 0;
    // Runs after the text fields are zeroed, so that term finds no text to act on and the value
    // keeps it. The init then leaves the object empty and ready for reuse.
    sipp_obj_term(obj, type, ctx);
    sipp_obj_init(obj, type, ctx);
    return SIP_RC_OK;
}

int sipp_obj_move(void* dst, void* src, int type, void* ctx)
{
    const std::size_t size = sipp_obj_size(type);
    if (size == 0 || dst == nullptr || src == nullptr || dst == src)
        return SIP_RC_SYNTAX;
    // Overwrites dst without terminating it, so dst must not hold anything that still needs
    // releasing.
    std::memcpy(dst, src, size);
    auto* d = static_cast<sipp_object*>(dst);
    // The copied link still holds the pointers of src. Pointing it at itself makes dst a list of
    // its own, in no other list, with itself as owner.
    d->link.next = &d->link;
    d->link.prev = &d->link;
    d->link.owner = d;
    return sipp_obj_move_fixup(dst, src, type, ctx);
}

// A separate entry for callers that have already copied the bytes themselves; sipp_obj_move ends
// here too. The checks are repeated because such callers have not passed through sipp_obj_move.
int sipp_obj_move_fixup(void* dst, void* src, int type, void* ctx)
{
    (void)ctx;
    if (dst == nullptr || src == nullptr || dst == src || sipp_obj_size(type) == 0)
        return SIP_RC_SYNTAX;
    sippMoveFixup(dst, src, type);
    return SIP_RC_OK;
}
