// Copying syntax objects. A copy owns everything it refers to: its own copy
// of the text (every value that pointed into the source's text is moved onto
// the copy's), its own copy of every separately allocated value and its own
// extension entries. Values spelling a token keep pointing at the token
// table. So freeing the source never affects the copy, and no buffer is
// ever freed twice.
#include "nbase.h"
#include "spiPool.h"
#include "sipObject.h"
#include "sipObjectText.h"
#include "sipObjectReaders.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Place and type of an object stored by value inside another. The type is needed because the inner
// object has fields of its own, which are found by looking the type up in the same table.
struct sEmbedded
{
    std::size_t offset;
    int type;
};

// Describes one type by byte offsets, so that the same loops can copy, move and free objects of
// unrelated struct types. Parms are text values, hosts are host objects with a header and a text,
// and lists are heads of extension entry rings.
struct sFields
{
    std::vector<std::size_t> parms;
    std::vector<std::size_t> hosts;
    std::vector<std::size_t> lists;
    std::vector<sEmbedded> embedded;
};

#define P(T, f) offsetof(T, f)

// Builds the table that copying, moving and freeing rely on. It has to follow the struct
// definitions: a text value left out of its type's entry would keep pointing into the source's
// text after a copy, and a buffer it owned would be shared by both objects. A new field of one of
// the four kinds therefore needs its offset here.
std::vector<sFields> buildFields()
{
    const sFields uri{{P(sipp_uri, scheme), P(sipp_uri, rest)}, {}, {}, {}};
    const sFields nameAddr{{P(sipp_name_addr, displayName), P(sipp_name_addr, tag), P(sipp_name_addr, epid)},
                                  {},
                                  {P(sipp_name_addr, params)},
                                  {{P(sipp_name_addr, uri), SIPP_URI}}};
    // A contact has no values listed directly. Everything is reached through the embedded
    // name-addr, which in turn embeds a URI, so the walk goes two levels down.
    const sFields contact{{}, {}, {}, {{P(sipp_contact, addr), SIPP_NAME_ADDR}}};
    const sFields sipUri{{P(sipp_sip_uri, scheme), P(sipp_sip_uri, user), P(sipp_sip_uri, password),
                                 P(sipp_sip_uri, transport), P(sipp_sip_uri, userParam), P(sipp_sip_uri, method),
                                 P(sipp_sip_uri, gr), P(sipp_sip_uri, urnNamespace), P(sipp_sip_uri, urnService)},
                                {P(sipp_sip_uri, host), P(sipp_sip_uri, maddr)},
                                {P(sipp_sip_uri, params), P(sipp_sip_uri, headers)},
                                {}};
    const sFields telUri{{P(sipp_tel_uri, number), P(sipp_tel_uri, phoneContext), P(sipp_tel_uri, ext),
                                 P(sipp_tel_uri, isub)},
                                {},
                                {P(sipp_tel_uri, params)},
                                {}};
    const sFields auth{{P(sipp_auth, scheme), P(sipp_auth, basic), P(sipp_auth, username), P(sipp_auth, realm),
                               P(sipp_auth, nonce), P(sipp_auth, uri), P(sipp_auth, response), P(sipp_auth, algorithm),
                               P(sipp_auth, cnonce), P(sipp_auth, opaque), P(sipp_auth, qop), P(sipp_auth, nc)},
                              {},
                              {P(sipp_auth, params)},
                              {}};
    const sFields chal{{P(sipp_chal, scheme), P(sipp_chal, basicRealm), P(sipp_chal, realm), P(sipp_chal, domain),
                               P(sipp_chal, nonce), P(sipp_chal, opaque), P(sipp_chal, stale), P(sipp_chal, algorithm),
                               P(sipp_chal, qop)},
                              {},
                              {P(sipp_chal, params)},
                              {}};
    const sFields cseq{{P(sipp_cseq, method)}, {}, {}, {}};
    const sFields rack{{P(sipp_rack, method)}, {}, {}, {}};
    const sFields text{{P(sipp_text, text)}, {}, {}, {}};
    const sFields method{{P(sipp_method, method)}, {}, {}, {}};
    const sFields host{{P(sipp_host, text)}, {}, {}, {}};
    const sFields via{{P(sipp_via, protocol), P(sipp_via, version), P(sipp_via, transport), P(sipp_via, branch),
                              P(sipp_via, xTramoTransport), P(sipp_via, nenaCallSuspicion), P(sipp_via, spam),
                              P(sipp_via, spamDetail), P(sipp_via, nenaSource), P(sipp_via, eenaSource),
                              P(sipp_via, comment)},
                             {P(sipp_via, host), P(sipp_via, maddr), P(sipp_via, received)},
                             {P(sipp_via, params)},
                             {}};
    const sFields media{{P(sipp_media, type), P(sipp_media, subtype), P(sipp_media, boundary),
                                P(sipp_media, smimeType), P(sipp_media, name)},
                               {},
                               {P(sipp_media, params)},
                               {}};
    const sFields event{{P(sipp_event, eventType), P(sipp_event, id)}, {}, {P(sipp_event, params)}, {}};
    const sFields sess{{P(sipp_sess_expires, refresher)}, {}, {}, {}};
    const sFields subState{{P(sipp_sub_state, state), P(sipp_sub_state, reason)}, {}, {P(sipp_sub_state, params)}, {}};
    const sFields replaces{{P(sipp_replaces, callId), P(sipp_replaces, toTag), P(sipp_replaces, fromTag)},
                                  {},
                                  {P(sipp_replaces, params)},
                                  {}};
    const sFields privacy{{}, {}, {P(sipp_privacy, params)}, {}};
    const sFields reason{{P(sipp_reason, protocol), P(sipp_reason, cause), P(sipp_reason, text)},
                                {},
                                {P(sipp_reason, params)},
                                {}};
    const sFields warning{{P(sipp_warning, code), P(sipp_warning, agent), P(sipp_warning, text)}, {}, {}, {}};
    const sFields callInfo{{P(sipp_call_info, uri), P(sipp_call_info, purpose), P(sipp_call_info, repid)},
                           {},
                           {P(sipp_call_info, params)},
                           {}};
    const sFields callType{{}, {}, {P(sipp_xbrandel_call_type, params)}, {}};
    const sFields cdr{{P(sipp_xbrandel_cdr, charge), P(sipp_xbrandel_cdr, gidGn), P(sipp_xbrandel_cdr, tidGn)},
                      {},
                      {P(sipp_xbrandel_cdr, params)},
                      {}};
    const sFields yrvo{{}, {}, {P(sipp_xbrandel_yrvo, params)}, {}};
    const sFields iid{{P(sipp_xbrandel_iid, mac802)}, {}, {P(sipp_xbrandel_iid, params)}, {}};
    const sFields earlyMedia{{}, {}, {P(sipp_pearly_media, params)}, {}};
    const sFields join{{P(sipp_join, callId), P(sipp_join, toTag), P(sipp_join, fromTag)},
                       {},
                       {P(sipp_join, params)},
                       {}};
    const sFields alertInfo{{P(sipp_alert_info, uri), P(sipp_alert_info, info)}, {}, {P(sipp_alert_info, params)}, {}};
    const sFields geoRouting{{}, {}, {P(sipp_geolocation_routing, params)}, {}};
    const sFields cte{{}, {}, {P(sipp_content_transfer_encoding, params)}, {}};
    const sFields disposition{{P(sipp_content_disposition, disposition), P(sipp_content_disposition, filename)},
                              {},
                              {P(sipp_content_disposition, params)},
                              {}};
    const sFields mime{{}, {}, {P(sipp_mime_version, params)}, {}};
    const sFields rp{{P(sipp_resource_priority, ns), P(sipp_resource_priority, priority)}, {}, {}, {}};
    const sFields xChannel{{P(sipp_x_channel, name1), P(sipp_x_channel, name2)},
                           {P(sipp_x_channel, ip)},
                           {P(sipp_x_channel, params)},
                           {}};
    const sFields dcTag{{P(sipp_dc_tag, tag)}, {}, {}, {}};
    const sFields dcBranch{{P(sipp_dc_branch, part1), P(sipp_dc_branch, part2)}, {}, {}, {}};
    const sFields msgId{{P(sipp_msg_id, left), P(sipp_msg_id, right)}, {}, {}, {}};
    const sFields chgvec{{P(sipp_chgvec, icidValue)}, {}, {P(sipp_chgvec, params)}, {}};
    const sFields binfo{{P(sipp_binfo, part1), P(sipp_binfo, part2), P(sipp_binfo, charge), P(sipp_binfo, jip)},
                        {P(sipp_binfo, host)},
                        {P(sipp_binfo, params)},
                        {}};
    const sFields laes{{P(sipp_laes, key), P(sipp_laes, bcid), P(sipp_laes, cccid)},
                       {P(sipp_laes, host), P(sipp_laes, content)},
                       {P(sipp_laes, params)},
                       {}};
    const sFields addr{{P(sipp_addr, displayName), P(sipp_addr, tag)},
                       {},
                       {P(sipp_addr, params)},
                       {{P(sipp_addr, uri), SIPP_SIP_URI}}};
    const sFields adtg{{P(sipp_adtg, displayName)},
                       {},
                       {P(sipp_adtg, params)},
                       {{P(sipp_adtg, uri), SIPP_SIP_URI}, {P(sipp_adtg, tag), SIPP_DC_TAG}}};
    const sFields nameAdtg{{P(sipp_name_adtg, displayName)},
                           {},
                           {P(sipp_name_adtg, params)},
                           {{P(sipp_name_adtg, uri), SIPP_URI}, {P(sipp_name_adtg, tag), SIPP_DC_TAG}}};
    // The branch is an embedded object here, while the plain via lists its branch as a simple text
    // value. The two types therefore need separate entries although their other fields are alike.
    const sFields viaBranch{{P(sipp_via_branch, protocol), P(sipp_via_branch, version), P(sipp_via_branch, transport),
                             P(sipp_via_branch, xTramoTransport), P(sipp_via_branch, comment)},
                            {P(sipp_via_branch, host), P(sipp_via_branch, maddr), P(sipp_via_branch, received)},
                            {P(sipp_via_branch, params)},
                            {{P(sipp_via_branch, branch), SIPP_DC_BRANCH}}};
    const sFields referredBy{{P(sipp_referred_by, displayName)},
                             {},
                             {P(sipp_referred_by, params)},
                             {{P(sipp_referred_by, uri), SIPP_URI}, {P(sipp_referred_by, cid), SIPP_MSG_ID}}};
    // Indexed by type constant. A type that gets no assignment below keeps four empty lists, so
    // its objects are treated as having nothing to fix up or free beyond their header.
    std::vector<sFields> t(SIPP_TYPE_COUNT);
    t[SIPP_DC_TAG] = dcTag;
    t[SIPP_DC_BRANCH] = dcBranch;
    t[SIPP_MSG_ID] = msgId;
    t[SIPP_CHGVEC] = chgvec;
    t[SIPP_BINFO] = binfo;
    t[SIPP_LAES] = laes;
    t[SIPP_CALL_INFO] = callInfo;
    t[SIPP_XBRANDEL_CALL_TYPE] = callType;
    t[SIPP_XBRANDEL_CDR] = cdr;
    t[SIPP_XBRANDEL_YRVO] = yrvo;
    t[SIPP_XBRANDEL_IID] = iid;
    t[SIPP_PEARLY_MEDIA] = earlyMedia;
    t[SIPP_JOIN] = join;
    t[SIPP_ALERT_INFO] = alertInfo;
    t[SIPP_GEOLOCATION_ROUTING] = geoRouting;
    t[SIPP_CONTENT_TRANSFER_ENCODING] = cte;
    t[SIPP_CONTENT_DISPOSITION] = disposition;
    t[SIPP_MIME_VERSION] = mime;
    t[SIPP_RESOURCE_PRIORITY] = rp;
    t[SIPP_X_CHANNEL] = xChannel;
    t[SIPP_URI] = uri;
    t[SIPP_NAME_ADDR] = nameAddr;
    t[SIPP_ADDR] = addr;
    t[SIPP_ADDR_TAG] = adtg;
    t[SIPP_NAME_ADDR_TAG] = nameAdtg;
    t[SIPP_VIA_BRANCH] = viaBranch;
    t[SIPP_REFERRED_BY] = referredBy;
    t[SIPP_CONTACT] = contact;
    t[SIPP_SIP_URI] = sipUri;
    t[SIPP_TEL_URI] = telUri;
    t[SIPP_AUTH] = auth;
    t[SIPP_CHAL] = chal;
    t[SIPP_CSEQ] = cseq;
    t[SIPP_RACK] = rack;
    t[SIPP_TEXT] = text;
    t[SIPP_METHOD] = method;
    t[SIPP_HOST] = host;
    t[SIPP_VIA] = via;
    t[SIPP_MEDIA] = media;
    t[SIPP_EVENT] = event;
    t[SIPP_SESS_EXPIRES] = sess;
    t[SIPP_SUB_STATE] = subState;
    t[SIPP_REPLACES] = replaces;
    t[SIPP_PRIVACY] = privacy;
    t[SIPP_REASON] = reason;
    t[SIPP_WARNING] = warning;
    return t;
}

// The field lists of every type, built once; the entry after the last type
// is the empty list of an unknown type. Read on every object init and term,
// so it is inlined with one guard check.
inline const sFields& fieldsOf(int type)
{
    // A function-local static is initialised on first use, and the language makes that safe when
    // several threads arrive at once. The resize appends the one empty entry after the entries
    // indexed by type.
    static const std::vector<sFields> table = [] {
        std::vector<sFields> t = buildFields();
        t.resize(SIPP_TYPE_COUNT + 1);
        return t;
    }();
    // The cast to an unsigned type folds both range checks into one: -1 becomes the largest
    // std::size_t, fails the comparison with SIPP_TYPE_COUNT and so gets the empty entry, just
    // like a type that is too large.
    const auto slot = static_cast<std::size_t>(type);
    return table[slot < SIPP_TYPE_COUNT ? slot : std::size_t{SIPP_TYPE_COUNT}];
}
#undef P

// State of one copy: the source's text range, the start of the copy's text, and whether an
// allocation has failed. Its methods work in place on the destination, whose bytes already equal
// the source's.
struct sRebase
{
    const char* from;   // the source object's text
    uint64_t length;
    const char* to;     // the copy's text
    void* ctx;
    // Once set it stays set, and the walk still goes on to the remaining fields. That matters
    // because a field left unvisited would still refer to the source's buffers, and terminating
    // the copy would then free them.
    bool failed = false;

    // Translates a pointer by keeping its distance from the start of the text. With from at 1000,
    // length 20 and to at 5000, a pointer of 1008 becomes 5008.
    const char* map(const char* p) const
    {
        // The end is included on purpose: an empty value may sit just behind the last character,
        // and with a length of 20 its offset of 20 must still be moved to the copy. A null from
        // turns the translation off.
        if (p != nullptr && from != nullptr && p >= from && p <= from + length)
            return to + (p - from);
        return p; // token table spelling or static text
    }

    // dst holds the bytes of the source value.
    void parm(sipp_parm* v)
    {
        // A nonzero capacity marks a value that owns its buffer, so it needs a new buffer rather
        // than a shifted pointer.
        if (v->capacity != 0)
        {
            const sipp_parm src = *v;
            // The value is emptied before the allocation is tried. If that fails, the copy holds
            // no reference to the source's buffer and can be terminated without freeing it.
            v->text = nullptr;
            v->capacity = 0;
            v->length = 0;
            // The new buffer gets the full capacity of the old one, so the copy has the same room
            // to grow, but just the used length is copied. For capacity 64 and length 10, the last
            // 54 bytes stay uninitialised.
            char* p = static_cast<char*>(spiBlockAlloc(src.capacity));
            if (p == nullptr)
            {
                failed = true;
                return;
            }
            std::memcpy(p, src.text, src.length);
            v->text = p;
            v->capacity = src.capacity;
            v->length = src.length;
            return;
        }
        v->text = map(v->text);
    }

    // Repairs the header of an inner object. Its text is part of the outer object's text, so the
    // capacity is zeroed to show that it owns nothing, and its link becomes a ring of one because
    // the copied pointers belong to the source's place.
    void header(sipp_object* h)
    {
        h->text = map(h->text);
        h->capacity = 0;
        h->link.next = &h->link;
        h->link.prev = &h->link;
        h->link.owner = h;
    }

    // Rebuilds an extension list with new entries in the same order. The copied head still points
    // at the source's entries, so it is first made an empty ring; after a failed allocation it
    // holds the entries added so far and remains a well-formed list that can be freed.
    void list(sipp_link* dst, const sipp_link* src)
    {
        dst->next = dst;
        dst->prev = dst;
        dst->owner = nullptr;
        for (const sipp_hdr* s = sipp_header_first(src); s != nullptr; s = sipp_header_next(src, s))
        {
            auto* h = static_cast<sipp_hdr*>(spiBlockAlloc(sizeof(sipp_hdr)));
            if (h == nullptr)
            {
                failed = true;
                return;
            }
            // Zeroes the entry so that fields not assigned below don't hold leftover bytes from
            // the allocator.
            std::memset(h, 0, sizeof(*h));
            // These assignments copy just the pointers and sizes. The parm calls that follow turn
            // each into a value of the copy's own, by duplicating its buffer or by moving its
            // pointer onto the new text.
            h->name = s->name;
            h->value = s->value;
            parm(&h->name);
            parm(&h->value);
            // Inserts before the head, which is the tail of the ring. Adding A and then B gives
            // head, A, B, head, so the order of the source is kept.
            h->link.owner = h;
            h->link.prev = dst->prev;
            h->link.next = dst;
            dst->prev->next = &h->link;
            dst->prev = &h->link;
        }
    }

    // Fixes every field of an object whose bytes were copied from src.
    void object(void* dst, const void* src, int type)
    {
        auto* d = static_cast<unsigned char*>(dst);
        const auto* s = static_cast<const unsigned char*>(src);
        const sFields& f = fieldsOf(type);
        // Until its list is rebuilt, a head must not lead to the source's entries. A null next is
        // also what sippFreeFieldLists skips.
        for (const std::size_t off : f.lists)
            reinterpret_cast<sipp_link*>(d + off)->next = nullptr; // not yet copied
        for (const std::size_t off : f.parms)
            parm(reinterpret_cast<sipp_parm*>(d + off));
        for (const std::size_t off : f.hosts)
        {
            auto* h = reinterpret_cast<sipp_host*>(d + off);
            header(&h->hdr);
            parm(&h->text);
        }
        // The header is repaired here because the recursive call handles an object's fields but
        // not its own header. Both pointers advance by the same offset, so the inner source object
        // stays paired with its copy.
        for (const auto& e : f.embedded)
        {
            header(reinterpret_cast<sipp_object*>(d + e.offset));
            object(d + e.offset, s + e.offset, e.type);
        }
        // The lists are the one part that still reads the source. Its ring closes at the source's
        // own head, so a walk has to start and end there rather than at the copied head.
        for (const std::size_t off : f.lists)
            list(reinterpret_cast<sipp_link*>(d + off), reinterpret_cast<const sipp_link*>(s + off));
    }
};
} // namespace

// Turns a byte copy into an independent object. The caller must already have copied the bytes of
// src to dst and given dst its own text and header link, as sipp_obj_copy does; the outermost
// header is read here but not changed. After a memory failure the fields no longer share owned
// buffers with src, so dst can be terminated.
int sipp_obj_copy_fixup(void* dst, const void* src, int type, void* ctx)
{
    if (dst == nullptr || src == nullptr || sipp_obj_size(type) == 0)
        return SIP_RC_SYNTAX;
    const auto* s = static_cast<const sipp_object*>(src);
    const auto* d = static_cast<const sipp_object*>(dst);
    // Without a copied text nothing may be rebased onto it.
    sRebase r{d->text != nullptr ? s->text : nullptr, s->length, d->text, ctx};
    r.object(dst, src, type);
    return r.failed ? SIP_RC_NO_MEMORY : SIP_RC_OK;
}

// Replaces dst with a copy of src. What dst held is released first, so it must be an initialised
// object. When memory runs out it is left freshly initialised, not with its former contents.
int sipp_obj_copy(void* dst, const void* src, int type, void* ctx)
{
    const std::size_t size = sipp_obj_size(type);
    // Copying an object onto itself is refused, because terminating dst would destroy the source
    // before it was read.
    if (size == 0 || dst == src)
        return SIP_RC_SYNTAX;
    sipp_obj_term(dst, type, ctx);
    std::memcpy(dst, src, size);
    auto* d = static_cast<sipp_object*>(dst);
    const auto* s = static_cast<const sipp_object*>(src);
    // The header just copied still names the source's text and links. It is detached at once so
    // that dst doesn't appear to own that text.
    d->text = nullptr;
    d->capacity = 0;
    d->link.next = &d->link;
    d->link.prev = &d->link;
    d->link.owner = d;
    char* text = nullptr;
    // A source without text, or with a length of zero, gets no buffer; the copy's text is then
    // null with length and capacity 0.
    if (s->text != nullptr && s->length != 0)
    {
        text = static_cast<char*>(spiBlockAlloc(s->length));
        if (text == nullptr)
        {
            // At this point the values and lists in dst still are the source's. Calling
            // sipp_obj_term here would free them under the source, so the bytes are simply
            // overwritten by initialising.
            sipp_obj_init(dst, type, ctx);
            return SIP_RC_NO_MEMORY;
        }
        std::memcpy(text, s->text, s->length);
    }
    // The header must be complete before the fixup, which takes the target address for moved
    // values from d->text. The capacity equals the used length, not the source's capacity: a
    // source using 40 of 256 bytes gives a copy with capacity 40.
    d->text = text;
    d->length = text != nullptr ? s->length : 0;
    d->capacity = text != nullptr ? s->length : 0;
    if (sipp_obj_copy_fixup(dst, src, type, ctx) != SIP_RC_OK)
    {
        // Unlike the failure above, the fixup has by now replaced or emptied each owned field, so
        // terminating dst frees just what was allocated for the copy.
        sipp_obj_term(dst, type, ctx);
        sipp_obj_init(dst, type, ctx);
        return SIP_RC_NO_MEMORY;
    }
    return SIP_RC_OK;
}

namespace
{
// What initialising and terminating an object walk, with the embedded
// objects' fields brought up to offsets in the outer object: every value
// that may own a buffer (hosts' texts included), every extension list and
// every host. Built once per type, so each is a flat loop instead of a walk
// of the field lists.
struct sOwned
{
    // Offsets count from the start of the outermost object, whatever the nesting depth. The
    // headers of embedded objects aren't recorded, so code using these lists doesn't touch them.
    std::vector<uint32_t> parms;
    std::vector<uint32_t> lists;
    std::vector<uint32_t> hosts;
};

// Flattens a type by adding the offset of each embedded object to the base on the way down. With
// an object embedded at 100 that has a value at 24, the recorded offset is 124. The recursion ends
// because no type in the field table embeds itself, directly or through another.
void collectOwned(int type, std::size_t base, sOwned& out)
{
    const sFields& f = fieldsOf(type);
    for (const std::size_t off : f.parms)
        out.parms.push_back(static_cast<uint32_t>(base + off));
    for (const std::size_t off : f.hosts)
    {
        // A host's text can own a buffer like other values, so it is recorded among the parms as
        // well. The host's own offset goes into hosts, where its header link is set up.
        out.parms.push_back(static_cast<uint32_t>(base + off + offsetof(sipp_host, text)));
        out.hosts.push_back(static_cast<uint32_t>(base + off));
    }
    for (const std::size_t off : f.lists)
        out.lists.push_back(static_cast<uint32_t>(base + off));
    for (const auto& e : f.embedded)
        collectOwned(e.type, base + e.offset, out);
}

[[gnu::always_inline]] inline const sOwned& ownedOf(int type)
{
    // Filling this table calls fieldsOf, which builds the field table first if needed. The extra
    // last entry is never filled and serves unknown types, as in fieldsOf.
    static const std::vector<sOwned> table = [] {
        std::vector<sOwned> t(SIPP_TYPE_COUNT + 1);
        for (int type = 0; type < SIPP_TYPE_COUNT; ++type)
            collectOwned(type, 0, t[static_cast<std::size_t>(type)]);
        return t;
    }();
    const auto slot = static_cast<std::size_t>(type);
    return table[slot < SIPP_TYPE_COUNT ? slot : std::size_t{SIPP_TYPE_COUNT}];
}
} // namespace

// Frees the value texts an object owns (values given a buffer of their own
// by a caller), in the object and in its hosts and embedded objects.
void sippFreeOwnedValues(void* obj, int type, void* ctx)
{
    auto* d = static_cast<unsigned char*>(obj);
    for (const uint32_t off : ownedOf(type).parms)
    {
        auto* v = reinterpret_cast<sipp_parm*>(d + off);
        // A capacity of zero means the text lies in the object's text or in static storage, which
        // must not be freed through the value.
        if (v->capacity != 0)
            sipp_parm_clear(v, ctx);
    }
}

// Makes the extension lists and host headers of an object (and of its
// embedded objects) empty, as its initialisation requires.
void sippInitFieldLists(void* obj, int type)
{
    auto* d = static_cast<unsigned char*>(obj);
    const sOwned& o = ownedOf(type);
    for (const uint32_t off : o.lists)
    {
        auto* l = reinterpret_cast<sipp_link*>(d + off);
        l->next = l;
        l->prev = l;
        // A list head has a null owner, while an entry's owner is the entry itself. The test for
        // an untouched list in sippFreeFieldLists relies on this.
        l->owner = nullptr;
    }
    for (const uint32_t off : o.hosts)
    {
        auto* h = reinterpret_cast<sipp_host*>(d + off);
        h->hdr.link.next = &h->hdr.link;
        h->hdr.link.prev = &h->hdr.link;
        h->hdr.link.owner = h;
    }
}

// Frees every extension entry of an object and of its embedded objects.
void sippFreeFieldLists(void* obj, int type, void* ctx)
{
    auto* d = static_cast<unsigned char*>(obj);
    for (const uint32_t off : ownedOf(type).lists)
    {
        // An empty list, as initialised, is left as it is without a call.
        auto* l = reinterpret_cast<sipp_link*>(d + off);
        // A null next is accepted too, since a head that was zeroed or is not yet copied has no
        // ring to walk.
        if (l->next == nullptr || (l->next == l && l->prev == l && l->owner == nullptr))
            continue;
        sippListFree(l, ctx);
    }
}

// After the bytes of src were copied to dst: the extension entries move to
// dst's list heads, host and embedded headers point to their new places,
// and src gives up everything it owned (so that terminating it by mistake
// frees nothing the moved object still uses).
void sippMoveFixup(void* dst, void* src, int type)
{
    // Walks the nested field lists rather than the flat ones, because the headers of embedded
    // objects have to be repaired as well. The link of the outermost dst header isn't set here and
    // is left to the caller.
    auto* d = static_cast<unsigned char*>(dst);
    auto* s = static_cast<unsigned char*>(src);
    const sFields& f = fieldsOf(type);
    for (const std::size_t off : f.lists)
    {
        auto* nl = reinterpret_cast<sipp_link*>(d + off);
        auto* ol = reinterpret_cast<sipp_link*>(s + off);
        // In an empty ring the copied pointers hold the address of the old head, so they are reset
        // to the new one instead of being followed.
        if (ol->next == nullptr || ol->next == ol)
        {
            nl->next = nl;
            nl->prev = nl;
        }
        else
        {
            // The copied head already points at the first and last entries, but those still point
            // back at the old head. With entries A and B, A's prev and B's next are redirected;
            // the entries themselves stay where they are.
            nl->next->prev = nl;
            nl->prev->next = nl;
        }
        // Emptied only after the test above, which reads the old head to tell whether there were
        // entries.
        ol->next = ol;
        ol->prev = ol;
    }
    // The value pointers in dst need no change, because the buffers stay at their addresses and
    // just change owner. Zeroing the capacity in src leaves its text pointer in place but no
    // longer marks the buffer as its own.
    for (const std::size_t off : f.parms)
        reinterpret_cast<sipp_parm*>(s + off)->capacity = 0;
    for (const std::size_t off : f.hosts)
    {
        auto* h = reinterpret_cast<sipp_host*>(d + off);
        h->hdr.link.next = &h->hdr.link;
        h->hdr.link.prev = &h->hdr.link;
        h->hdr.link.owner = h;
        reinterpret_cast<sipp_host*>(s + off)->text.capacity = 0;
    }
    for (const auto& e : f.embedded)
    {
        auto* h = reinterpret_cast<sipp_object*>(d + e.offset);
        h->link.next = &h->link;
        h->link.prev = &h->link;
        h->link.owner = h;
        // The recursive call also clears the capacity of the embedded source header through its
        // last statement, so ownership is given up at each level.
        sippMoveFixup(d + e.offset, s + e.offset, e.type);
    }
    // The cast relies on an object's header being at its very start. With capacity 0 the source no
    // longer counts as owner of the text, which now belongs to dst.
    reinterpret_cast<sipp_object*>(s)->capacity = 0;
}
