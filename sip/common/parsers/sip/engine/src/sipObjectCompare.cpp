// Comparison of syntax objects, field by field in the order of each type's
// fields, the first difference deciding; and the comparisons of particular
// objects (hosts under RFC 3261 and RFC 2543 rules, addresses, contacts, Via).
#include "sipObject.h"
#include "sipObjectText.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
enum eCmpKind
{
    CMP_PARM,
    CMP_U64,
    CMP_U16,
    CMP_U8,
    CMP_FLAG,
    CMP_HOST,
    CMP_OBJECT,
    CMP_DATE,
};

struct sCmpField
{
    eCmpKind kind;
    std::size_t offset;
    int arg;  // comparison mode of a value (1 exact, 2 ignoring case, 4 absent matches), type of an object
};

#define V(T, f, mode) sCmpField{CMP_PARM, offsetof(T, f), mode}
#define N64(T, f) sCmpField{CMP_U64, offsetof(T, f), 0}
#define N16(T, f) sCmpField{CMP_U16, offsetof(T, f), 0}
#define N8(T, f) sCmpField{CMP_U8, offsetof(T, f), 0}
#define F(T, f) sCmpField{CMP_FLAG, offsetof(T, f), 0}
#define H(T, f) sCmpField{CMP_HOST, offsetof(T, f), 0}
#define O(T, f, type) sCmpField{CMP_OBJECT, offsetof(T, f), type}
#define D(T, f) sCmpField{CMP_DATE, offsetof(T, f), 0}

std::vector<std::vector<sCmpField>> buildCompareFields()
{
    std::vector<std::vector<sCmpField>> t(SIPP_TYPE_COUNT);
    t[SIPP_NAME_ADDR] = {V(sipp_name_addr, displayName, 2), O(sipp_name_addr, uri, SIPP_URI),
                         V(sipp_name_addr, tag, 4), V(sipp_name_addr, epid, 4)};
    t[SIPP_ADDR] = {V(sipp_addr, displayName, 2), O(sipp_addr, uri, SIPP_SIP_URI), V(sipp_addr, tag, 4)};
    t[SIPP_ADDR_TAG] = {V(sipp_adtg, displayName, 2), O(sipp_adtg, uri, SIPP_SIP_URI),
                        O(sipp_adtg, tag, SIPP_DC_TAG)};
    t[SIPP_NAME_ADDR_TAG] = {V(sipp_name_adtg, displayName, 2), O(sipp_name_adtg, uri, SIPP_URI),
                             O(sipp_name_adtg, tag, SIPP_DC_TAG)};
    t[SIPP_REFERRED_BY] = {V(sipp_referred_by, displayName, 2), O(sipp_referred_by, uri, SIPP_URI),
                           O(sipp_referred_by, cid, SIPP_MSG_ID)};
    t[SIPP_AUTH] = {V(sipp_auth, scheme, 2),    V(sipp_auth, basic, 2),    V(sipp_auth, username, 2),
                    V(sipp_auth, realm, 2),     V(sipp_auth, nonce, 2),    V(sipp_auth, uri, 2),
                    V(sipp_auth, response, 2),  V(sipp_auth, algorithm, 2), V(sipp_auth, cnonce, 2),
                    V(sipp_auth, opaque, 2),    V(sipp_auth, qop, 2),      V(sipp_auth, nc, 2)};
    t[SIPP_CHAL] = {V(sipp_chal, scheme, 2), V(sipp_chal, basicRealm, 2), V(sipp_chal, realm, 2),
                    V(sipp_chal, domain, 2), V(sipp_chal, nonce, 2),      V(sipp_chal, opaque, 2),
                    V(sipp_chal, stale, 2),  V(sipp_chal, algorithm, 2),  V(sipp_chal, qop, 2)};
    t[SIPP_CSEQ] = {N64(sipp_cseq, number), V(sipp_cseq, method, 1)};
    t[SIPP_HOST] = {H(sipp_host, hdr)};
    t[SIPP_INTEGER] = {N64(sipp_int, number)};
    t[SIPP_RACK] = {N64(sipp_rack, responseNumber), N64(sipp_rack, cseqNumber), V(sipp_rack, method, 1)};
    t[SIPP_TEXT] = {V(sipp_text, text, 2)};
    t[SIPP_URI] = {V(sipp_uri, scheme, 2), V(sipp_uri, rest, 2)};
    t[SIPP_SIP_URI] = {V(sipp_sip_uri, scheme, 2),    V(sipp_sip_uri, user, 2),      V(sipp_sip_uri, password, 1),
                       H(sipp_sip_uri, host),         V(sipp_sip_uri, transport, 2), V(sipp_sip_uri, userParam, 2),
                       V(sipp_sip_uri, method, 1),    N16(sipp_sip_uri, ttl),        H(sipp_sip_uri, maddr),
                       F(sipp_sip_uri, lr),           V(sipp_sip_uri, gr, 2),        V(sipp_sip_uri, urnNamespace, 2),
                       V(sipp_sip_uri, urnService, 2)};
    t[SIPP_TEL_URI] = {F(sipp_tel_uri, global), V(sipp_tel_uri, number, 2), V(sipp_tel_uri, phoneContext, 2),
                       V(sipp_tel_uri, ext, 2), V(sipp_tel_uri, isub, 2)};
    t[SIPP_VIA] = {V(sipp_via, protocol, 2),  V(sipp_via, version, 2),  V(sipp_via, transport, 2),
                   H(sipp_via, host),         F(sipp_via, hidden),      N16(sipp_via, ttl),
                   H(sipp_via, maddr),        H(sipp_via, received),    N8(sipp_via, rportState),
                   N16(sipp_via, rport),      F(sipp_via, alias),       V(sipp_via, branch, 2),
                   V(sipp_via, xTramoTransport, 2), V(sipp_via, nenaCallSuspicion, 2), V(sipp_via, spam, 2),
                   V(sipp_via, spamDetail, 2), V(sipp_via, nenaSource, 2), V(sipp_via, eenaSource, 2),
                   V(sipp_via, comment, 2)};
    t[SIPP_VIA_BRANCH] = {V(sipp_via_branch, protocol, 2), V(sipp_via_branch, version, 2),
                          V(sipp_via_branch, transport, 2), H(sipp_via_branch, host),
                          F(sipp_via_branch, hidden),       N16(sipp_via_branch, ttl),
                          H(sipp_via_branch, maddr),        H(sipp_via_branch, received),
                          O(sipp_via_branch, branch, SIPP_DC_BRANCH), V(sipp_via_branch, xTramoTransport, 2),
                          V(sipp_via_branch, comment, 2),   F(sipp_via_branch, lr)};
    t[SIPP_MEDIA] = {V(sipp_media, type, 2), V(sipp_media, subtype, 2), V(sipp_media, boundary, 2),
                     V(sipp_media, smimeType, 2), V(sipp_media, name, 2)};
    t[SIPP_EVENT] = {V(sipp_event, eventType, 2), V(sipp_event, id, 2)};
    t[SIPP_SESS_EXPIRES] = {N64(sipp_sess_expires, number), V(sipp_sess_expires, refresher, 2)};
    t[SIPP_CONTACT] = {F(sipp_contact, wildcard), O(sipp_contact, addr, SIPP_NAME_ADDR)};
    t[SIPP_SUB_STATE] = {V(sipp_sub_state, state, 2),       V(sipp_sub_state, reason, 2),
                         F(sipp_sub_state, hasExpires),     N64(sipp_sub_state, expires),
                         F(sipp_sub_state, hasRetryAfter),  N64(sipp_sub_state, retryAfter)};
    // A Call-ID is compared byte by byte (RFC 3261 8.1.1.4); the tags, as
    // parameter values, ignoring case.
    t[SIPP_REPLACES] = {V(sipp_replaces, callId, 1), V(sipp_replaces, toTag, 2), V(sipp_replaces, fromTag, 2),
                        F(sipp_replaces, earlyOnly)};
    t[SIPP_METHOD] = {V(sipp_method, method, 1)};
    t[SIPP_PRIVACY] = {F(sipp_privacy, header), F(sipp_privacy, session), F(sipp_privacy, user),
                       F(sipp_privacy, none),   F(sipp_privacy, critical), F(sipp_privacy, id)};
    t[SIPP_REASON] = {V(sipp_reason, protocol, 2), V(sipp_reason, cause, 2), V(sipp_reason, text, 2)};
    t[SIPP_CALL_INFO] = {V(sipp_call_info, uri, 2), V(sipp_call_info, purpose, 2), V(sipp_call_info, repid, 2)};
    t[SIPP_XBRANDEL_CDR] = {V(sipp_xbrandel_cdr, charge, 0), V(sipp_xbrandel_cdr, gidGn, 0),
                            N64(sipp_xbrandel_cdr, gidSeq), V(sipp_xbrandel_cdr, tidGn, 0),
                            N64(sipp_xbrandel_cdr, tidSeq)};
    t[SIPP_XBRANDEL_YRVO] = {F(sipp_xbrandel_yrvo, sbcPassthru), F(sipp_xbrandel_yrvo, noCell)};
    t[SIPP_XBRANDEL_IID] = {V(sipp_xbrandel_iid, mac802, 0)};
    t[SIPP_PEARLY_MEDIA] = {F(sipp_pearly_media, fastConnect)};
    t[SIPP_JOIN] = {V(sipp_join, callId, 2), V(sipp_join, toTag, 2), V(sipp_join, fromTag, 2)};
    t[SIPP_ALERT_INFO] = {V(sipp_alert_info, uri, 2), V(sipp_alert_info, info, 2), N16(sipp_alert_info, delay)};
    t[SIPP_GEOLOCATION_ROUTING] = {F(sipp_geolocation_routing, yes), F(sipp_geolocation_routing, no)};
    t[SIPP_CONTENT_TRANSFER_ENCODING] = {F(sipp_content_transfer_encoding, base64)};
    t[SIPP_CONTENT_DISPOSITION] = {V(sipp_content_disposition, disposition, 2),
                                   V(sipp_content_disposition, filename, 2)};
    t[SIPP_MIME_VERSION] = {F(sipp_mime_version, v10)};
    t[SIPP_RESOURCE_PRIORITY] = {V(sipp_resource_priority, ns, 2), V(sipp_resource_priority, priority, 2)};
    t[SIPP_WARNING] = {V(sipp_warning, code, 2), V(sipp_warning, agent, 2), V(sipp_warning, text, 2)};
    t[SIPP_X_CHANNEL] = {V(sipp_x_channel, name1, 2), V(sipp_x_channel, name2, 2), N64(sipp_x_channel, number1),
                         N64(sipp_x_channel, number2), H(sipp_x_channel, ip)};
    t[SIPP_DC_TAG] = {V(sipp_dc_tag, tag, 1), N64(sipp_dc_tag, number1), N64(sipp_dc_tag, number2)};
    t[SIPP_DC_BRANCH] = {V(sipp_dc_branch, part1, 2), V(sipp_dc_branch, part2, 2), N64(sipp_dc_branch, number)};
    t[SIPP_EXPIRES] = {D(sipp_expires, date), N64(sipp_expires, number)};
    t[SIPP_DATE] = {D(sipp_date_obj, date)};
    t[SIPP_MSG_ID] = {V(sipp_msg_id, left, 1), V(sipp_msg_id, right, 1)};
    t[SIPP_CHGVEC] = {V(sipp_chgvec, icidValue, 2)};
    t[SIPP_BINFO] = {V(sipp_binfo, part1, 2), V(sipp_binfo, part2, 2), H(sipp_binfo, host),
                     V(sipp_binfo, charge, 2), V(sipp_binfo, jip, 2)};
    t[SIPP_LAES] = {H(sipp_laes, host), H(sipp_laes, content), V(sipp_laes, key, 2), V(sipp_laes, bcid, 2),
                    V(sipp_laes, cccid, 2)};
    {
        // The call-type flags lie one after another.
        std::vector<sCmpField> flags;
        for (std::size_t i = 0; i < 17; ++i)
            flags.push_back(sCmpField{CMP_FLAG, offsetof(sipp_xbrandel_call_type, dssCall) + 4 * i, 0});
        t[SIPP_XBRANDEL_CALL_TYPE] = flags;
    }
    return t;
}
#undef V
#undef N64
#undef N16
#undef N8
#undef F
#undef H
#undef O
#undef D

const std::vector<sCmpField>& compareFields(int type)
{
    static const std::vector<std::vector<sCmpField>> table = buildCompareFields();
    static const std::vector<sCmpField> none;
    return (type >= 0 && type < SIPP_TYPE_COUNT) ? table[static_cast<std::size_t>(type)] : none;
}

int compareBytes(const char* a, const char* b, uint64_t n)
{
    const int r = std::memcmp(a, b, n);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int compareValue(const sipp_parm* a, const sipp_parm* b, int mode, void* ctx)
{
    if (mode == 4 && (a->length == 0 || b->length == 0))
        return 0;  // a value missing on either side makes no difference
    if (a->length != b->length)
        return static_cast<int>(static_cast<int64_t>(a->length) - static_cast<int64_t>(b->length));
    if (a->length == 0)
        return 0;
    if (mode == 2)
        return sipp_case_insens_mem_cmp(a->text, b->text, a->length, ctx);
    return compareBytes(a->text, b->text, a->length);
}

template <typename N>
int compareNumber(N a, N b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

// A date that is not set sorts before one that is; then year, month, day,
// hour, minute and second.
int compareDate(const sipp_date& a, const sipp_date& b)
{
    if ((a.month == 0) != (b.month == 0))
        return a.month == 0 ? -1 : 1;
    if (a.month == 0)
        return 0;
    const int ya = a.yearHigh * 256 + a.yearLow;
    const int yb = b.yearHigh * 256 + b.yearLow;
    const int pairs[][2] = {{ya, yb}, {a.month, b.month}, {a.day, b.day}, {a.hour, b.hour},
                            {a.minute, b.minute}, {a.second, b.second}};
    for (const auto& p : pairs)
        if (p[0] != p[1])
            return p[0] < p[1] ? -1 : 1;
    return 0;
}

int hostCompare(const sipp_host* a, const sipp_host* b, bool rfc2543, void* ctx)
{
    if (a->addrLen != 0)
    {
        if (a->addrLen != b->addrLen)
            return compareNumber(a->addrLen, b->addrLen);
        if (a->type != b->type)
            return compareNumber(a->type, b->type);
        const int r = std::memcmp(a->addr, b->addr, a->addrLen);
        if (r != 0)
            return r < 0 ? -1 : 1;
    }
    else
    {
        const int r = sipp_parm_compare(&a->text, &b->text, ctx);
        if (r != 0)
            return r;
    }
    if (rfc2543)
    {
        // RFC 2543: a host without port is the same as the host at 5060.
        const int pa = a->port == 0 ? 5060 : a->port;
        const int pb = b->port == 0 ? 5060 : b->port;
        return pa - pb;
    }
    return static_cast<int>(a->port) - static_cast<int>(b->port);
}

int compareObject(const void* a, const void* b, int type, void* ctx)
{
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    for (const sCmpField& f : compareFields(type))
    {
        int r = 0;
        switch (f.kind)
        {
        case CMP_PARM:
            r = compareValue(reinterpret_cast<const sipp_parm*>(pa + f.offset),
                             reinterpret_cast<const sipp_parm*>(pb + f.offset), f.arg, ctx);
            break;
        case CMP_U64:
            r = compareNumber(*reinterpret_cast<const uint64_t*>(pa + f.offset),
                              *reinterpret_cast<const uint64_t*>(pb + f.offset));
            break;
        case CMP_U16:
            r = compareNumber(*reinterpret_cast<const uint16_t*>(pa + f.offset),
                              *reinterpret_cast<const uint16_t*>(pb + f.offset));
            break;
        case CMP_U8:
            r = compareNumber(pa[f.offset], pb[f.offset]);
            break;
        case CMP_FLAG:
            r = ((*reinterpret_cast<const uint32_t*>(pa + f.offset) != 0) ==
                 (*reinterpret_cast<const uint32_t*>(pb + f.offset) != 0))
                    ? 0
                    : 1;
            break;
        case CMP_HOST:
            r = hostCompare(reinterpret_cast<const sipp_host*>(pa + f.offset),
                            reinterpret_cast<const sipp_host*>(pb + f.offset), false, ctx);
            break;
        case CMP_OBJECT:
            r = compareObject(pa + f.offset, pb + f.offset, f.arg, ctx);
            break;
        case CMP_DATE:
            r = compareDate(*reinterpret_cast<const sipp_date*>(pa + f.offset),
                            *reinterpret_cast<const sipp_date*>(pb + f.offset));
            break;
        }
        if (r != 0)
            return r;
    }
    return 0;
}
} // namespace

int sipp_obj_compare(const void* a, const void* b, int type, void* ctx)
{
    if (a == nullptr || b == nullptr || sipp_obj_size(type) == 0)
        return a == b ? 0 : 1;
    return compareObject(a, b, type, ctx);
}

int sipp_host_compare(const sipp_host* a, const sipp_host* b, void* ctx)
{
    return hostCompare(a, b, false, ctx);
}

int sipp_host_compare_RFC2543(const sipp_host* a, const sipp_host* b, void* ctx)
{
    return hostCompare(a, b, true, ctx);
}

int sipp_host_list_match_RFC2543(const sipp_link* list, const sipp_host* host, void* ctx)
{
    if (list == nullptr || list->next == nullptr)
        return 0;
    for (const sipp_link* l = list->next; l != list && l != nullptr; l = l->next)
    {
        const auto* h = static_cast<const sipp_host*>(l->owner);
        if (h != nullptr && hostCompare(h, host, true, ctx) == 0)
            return 1;
    }
    return 0;
}

int sipp_name_addr_compare(const sipp_name_addr* a, const sipp_name_addr* b, void* ctx)
{
    if (a->tag.length != 0 && b->tag.length != 0)
    {
        const int r = compareValue(&a->tag, &b->tag, 1, ctx);
        if (r != 0)
            return r;
    }
    return compareObject(&a->uri, &b->uri, SIPP_URI, ctx);
}

int sipp_addr_compare(const sipp_name_addr* a, const sipp_name_addr* b, void* ctx)
{
    // The addresses of this engine carry their URI as a generic URI object;
    // the comparison is the one of name-addresses.
    return sipp_name_addr_compare(a, b, ctx);
}

int sipp_addr_compare(const sipp_addr* a, const sipp_addr* b, void* ctx)
{
    if (a->tag.length != 0 && b->tag.length != 0)
    {
        const int r = compareValue(&a->tag, &b->tag, 1, ctx);
        if (r != 0)
            return r;
    }
    return compareObject(&a->uri, &b->uri, SIPP_SIP_URI, ctx);
}

int sipp_contact_compare(const sipp_contact* a, const sipp_contact* b, void* ctx)
{
    if (a->wildcard && b->wildcard)
        return 0;
    if ((a->wildcard != 0) != (b->wildcard != 0))
        return 1;
    return sipp_name_addr_compare(&a->addr, &b->addr, ctx);
}

int sipp_via_compare(const sipp_via* a, const sipp_via* b, void* ctx)
{
    int r = compareValue(&a->branch, &b->branch, 2, ctx);
    if (r == 0)
        r = hostCompare(&a->host, &b->host, false, ctx);
    if (r == 0)
        r = hostCompare(&a->maddr, &b->maddr, false, ctx);
    if (r == 0)
        r = compareValue(&a->transport, &b->transport, 2, ctx);
    if (r == 0)
        r = compareValue(&a->version, &b->version, 2, ctx);
    if (r == 0)
        r = compareValue(&a->protocol, &b->protocol, 2, ctx);
    return r;
}

int sipp_base_compare(const sipp_object* a, const sipp_object* b, void* ctx)
{
    if (a->length != b->length || a->length == 0)
        return static_cast<int>(static_cast<int64_t>(a->length) - static_cast<int64_t>(b->length));
    return sipp_case_insens_mem_cmp(a->text, b->text, a->length, ctx);
}
