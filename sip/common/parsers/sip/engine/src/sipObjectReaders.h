// Internal: the element readers of the syntax-object parser. A reader
// either succeeds and moves the cursor past what it read, or fails with a
// result code and leaves the cursor where it was.
#pragma once

#include "sipObject.h"
#include "sipToken.h"

#include <cstdint>

struct sCursor
{
    const char* t;
    uint64_t len;
    uint64_t pos;
    void* ctx;

    bool more() const { return pos < len; }
    char peek() const { return t[pos]; }
    uint64_t left() const { return len - pos; }
};

// Blanks, then a line end followed by a blank (a folded line) and the
// blanks after it; any other line end stays. Nearly always the cursor is at
// a character above the space already, which needs no call.
void sippSkipOptLwsAt(sCursor& c);
inline void sippSkipOptLws(sCursor& c)
{
    if (!c.more() || static_cast<unsigned char>(c.peek()) > ' ')
        return;
    sippSkipOptLwsAt(c);
}
void sippSkipBlanks(sCursor& c);
bool sippChar(sCursor& c, char ch);
// A fixed word of n characters, in any case: on a match the cursor moves past it.
bool sippKeyword(sCursor& c, const char* word, uint64_t n);
void sippSetValue(sipp_parm* v, const sCursor& c, uint64_t start, uint64_t n);
int sippRun(sCursor& c, int cls, sipp_parm* v);
// Token element: a run of the set's class recognised in the set. keep
// selects the stored spelling of a recognised token: 0 canonical, 1 upper,
// 2 lower, 3 the received text.
int sippToken(sCursor& c, int set, sipp_parm* v, int keep = 0);
// The scheme of a URI: sippToken of the URI scheme set.
int sippUriScheme(sCursor& c, sipp_parm* v);
int sippQuoted(sCursor& c, sipp_parm* v);
int sippComment(sCursor& c, sipp_parm* v);
int sippDecimal(sCursor& c, uint64_t* out);
// The same digits read as a count with no upper bound (delta-seconds and
// the integer header values): a number beyond 2^64-1 is held as 2^64-1,
// for the reader of the header to take as "at least that".
int sippDecimalSaturating(sCursor& c, uint64_t* out);
int sippU16(sCursor& c, uint16_t* out);
// A host (name, IPv4 address or bracketed IPv6 reference) and an optional
// port. bareIpv6 also takes an IPv6 address without brackets, for the
// values that are an address rather than a host (Via received).
int sippHost(sCursor& c, int set, sipp_host* h, bool bareIpv6 = false);

// Parameter lists. The handler is called for every parameter name; it
// returns 0 when it consumed the parameter, 1 when the parameter is not one
// it knows (it is then stored in the extension list) and a result code to
// fail the whole list. The cursor is just after the name when it is called.
using tParamHandler = int (*)(sCursor& c, const sipp_parm& name, void* obj);
int sippParams(sCursor& c, char sep, int nameSet, int nameClass, int valueClass, bool uniqueExt,
               sipp_link* ext, tParamHandler handler, void* obj);
// Reads "=" and a value with a reader (after the name). Used by handlers.
bool sippEquals(sCursor& c);
void sippListInit(sipp_link* l);
void sippListFree(sipp_link* l, void* ctx);

// Records the span of the text an object (or an embedded object) was read
// from; the object does not own it.
inline void sippSetSpan(sipp_object* h, const sCursor& c, uint64_t start)
{
    h->text = c.t + start;
    h->length = c.pos - start;
    h->origin = start;
}

// The object a parameter handler fills, and the named parameters already
// seen in its list.
template <typename T>
struct sCall
{
    T* o;
    uint64_t seen;
};

// Parameters that may appear only once; the tokens of one list lie within
// 64 of each other, so a bit per token modulo 64 tells them apart.
inline bool sippOnce(uint64_t& seen, uint64_t token)
{
    const uint64_t bit = uint64_t{1} << (token % 64);
    if (seen & bit)
        return false;
    seen |= bit;
    return true;
}

// "=" and a value read by `read`; a mandatory value that does not parse
// fails the list, another one is kept as an extension.
template <typename F>
int sippNamedValue(sCursor& c, bool mandatory, F read)
{
    const uint64_t afterName = c.pos;
    if (!sippEquals(c))
        return mandatory ? SIP_RC_SYNTAX : (c.pos = afterName, 1);
    const int rc = read();
    if (rc == SIP_RC_OK)
        return SIP_RC_OK;
    if (mandatory)
        return rc;
    c.pos = afterName;
    return 1;
}

// As sippNamedValue, but a missing "=" fails the list whether or not the
// value is mandatory (the URI, name-address, Via, media, event and credential
// grammars); a value that does not parse is handled as by sippNamedValue.
template <typename F>
int sippStrictNamedValue(sCursor& c, bool mandatory, F read)
{
    // The "=" is read once: the value follows from where it ended.
    const uint64_t afterName = c.pos;
    if (!sippEquals(c))
        return SIP_RC_SYNTAX;
    const int rc = read();
    if (rc == SIP_RC_OK)
        return SIP_RC_OK;
    if (mandatory)
        return rc;
    c.pos = afterName;
    return 1;
}

// A flag parameter: an optional "=value" is read and dropped.
inline void sippDropValue(sCursor& c)
{
    if (sippEquals(c))
    {
        if (c.more() && c.peek() == '"')
            sippQuoted(c, nullptr);
        else
            sippRun(c, 17, nullptr);
    }
}

// Optional blanks, then ";" and a parameter list; without ";" nothing is
// read and the cursor stays where it was.
int sippOptionalParams(sCursor& c, int set, int nameClass, int valueClass, bool uniqueExt, sipp_link* ext,
                       tParamHandler handler, void* obj);

// The address part of every name-address form: an optional display name (a
// quoted string, or words whose trailing blanks are dropped) before "<" URI
// ">", or a bare URI without display name. readUri(angle) reads the URI.
// The display name is stored only with the angle-bracket form.
template <typename F>
int sippAddrFront(sCursor& c, sipp_parm* display, F readUri)
{
    const uint64_t start = c.pos;
    sipp_parm d{};
    if (c.more() && c.peek() == '"')
    {
        if (sippQuoted(c, &d) != SIP_RC_OK)
            return SIP_RC_SYNTAX;
    }
    else if (sippRun(c, 9, &d) == SIP_RC_OK)
    {
        while (d.length > 0 && (d.text[d.length - 1] == ' ' || d.text[d.length - 1] == '\t' ||
                                d.text[d.length - 1] == '\r' || d.text[d.length - 1] == '\n'))
            --d.length;
    }
    sippSkipOptLws(c);
    if (sippChar(c, '<'))
    {
        if (readUri(true) != SIP_RC_OK || !sippChar(c, '>'))
        {
            c.pos = start;
            return SIP_RC_SYNTAX;
        }
        *display = d;
        return SIP_RC_OK;
    }
    c.pos = start;
    return readUri(false) != SIP_RC_OK ? SIP_RC_SYNTAX : SIP_RC_OK;
}

// The sent-protocol and sent-by of a Via: protocol "/" version "/"
// transport (both tokens stored upper case), blanks, host.
int sippViaSentBy(sCursor& c, sipp_parm* protocol, sipp_parm* version, sipp_parm* transport, sipp_host* host);

// The URI readers of sipObject.cpp, for the address types of sipObjectAddr.cpp.
int sippParseUri(sCursor& c, sipp_uri* o, int restClass);
int sippParseSipUri(sCursor& c, sipp_sip_uri* o);

// The address types with decoded URI, tag, branch or cid (sipObjectAddr.cpp).
int sippParseAddr(sCursor& c, sipp_addr* o);
int sippParseAdtg(sCursor& c, sipp_adtg* o);
int sippParseNameAdtg(sCursor& c, sipp_name_adtg* o);
int sippParseViaBranch(sCursor& c, sipp_via_branch* o);
int sippParseReferredBy(sCursor& c, sipp_referred_by* o);

// Grammars of the further header types (sipObjectMore.cpp).
int sippParseSubState(sCursor& c, sipp_sub_state* o);
int sippParseReplaces(sCursor& c, sipp_replaces* o);
int sippParsePrivacy(sCursor& c, sipp_privacy* o);
int sippParseReason(sCursor& c, sipp_reason* o);
int sippParseWarning(sCursor& c, sipp_warning* o);

// Grammars of Call-Info, the maker's proprietary headers, Join, Alert-Info,
// the MIME headers, Resource-Priority and X-Channel (sipObjectExtra.cpp).
int sippParseCallInfo(sCursor& c, sipp_call_info* o);
int sippParseXbrandelCallType(sCursor& c, sipp_xbrandel_call_type* o);
int sippParseXbrandelCdr(sCursor& c, sipp_xbrandel_cdr* o);
int sippParseXbrandelYrvo(sCursor& c, sipp_xbrandel_yrvo* o);
int sippParseXbrandelIid(sCursor& c, sipp_xbrandel_iid* o);
int sippParsePEarlyMedia(sCursor& c, sipp_pearly_media* o);
int sippParseJoin(sCursor& c, sipp_join* o);
int sippParseAlertInfo(sCursor& c, sipp_alert_info* o);
int sippParseGeolocationRouting(sCursor& c, sipp_geolocation_routing* o);
int sippParseContentTransferEncoding(sCursor& c, sipp_content_transfer_encoding* o);
int sippParseContentDisposition(sCursor& c, sipp_content_disposition* o);
int sippParseMimeVersion(sCursor& c, sipp_mime_version* o);
int sippParseResourcePriority(sCursor& c, sipp_resource_priority* o);
int sippParseXChannel(sCursor& c, sipp_x_channel* o);

// The date element (RFC 1123, GMT only) and the types built on it, and the
// further typed objects: dialog tag and branch, Message-ID, charging vector,
// billing information and LAES (sipObjectDate.cpp).
int sippDate(sCursor& c, sipp_date* d);
int sippParseDcTag(sCursor& c, sipp_dc_tag* o);
int sippParseDcBranch(sCursor& c, sipp_dc_branch* o);
int sippParseExpires(sCursor& c, sipp_expires* o);
int sippParseMsgId(sCursor& c, sipp_msg_id* o);
int sippParseChgvec(sCursor& c, sipp_chgvec* o);
int sippParseBinfo(sCursor& c, sipp_binfo* o);
int sippParseLaes(sCursor& c, sipp_laes* o);
