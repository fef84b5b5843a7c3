// Bandwidth-manager requests: the wire layout of RmMsg.h.
#include "RmRequests.h"
#include "RmWire.h"

using rmwire::cRmReader;
using rmwire::cRmWriter;

namespace
{
// Encodes and decodes the reserve, update and release requests as fixed layouts, with one
// encodeRmRequest and one decodeRmRequest overload per kind. Both directions start with the same
// common head and follow the same field order, so a change on one side has to be made on the
// other. Encoders give an empty vector if a text or checked value was out of range; decoders
// insist that the body ends with the last field. Decoding appends to the request's lists and fills
// it as it goes, so start with a fresh object and drop it after a false return.
template <class tRequest>
void writeCommon(cRmWriter& w, eRmMsgType kind, const tRequest& q)
{
    w.i32(kind);
    w.i32(q.m_modelId);
    w.id(q.m_sourceId);
    w.callId(q.m_callId);
    w.text(q.m_callIdentity, RM_CALL_IDENTITY_FIELD);
    w.text(q.m_senderAlias, RM_SENDER_ALIAS_FIELD);
}

template <class tRequest>
bool readCommon(cRmReader& r, eRmMsgType want, tRequest& q)
{
    int32_t kind = -1;
    return r.i32(kind) && kind == want && r.i32(q.m_modelId) && r.id(q.m_sourceId) && r.callId(q.m_callId) &&
           r.text(q.m_callIdentity, static_cast<int>(RM_CALL_IDENTITY_FIELD)) &&
           r.text(q.m_senderAlias, static_cast<int>(RM_SENDER_ALIAS_FIELD));
}

// Takes the raw integer so that decoders can test it before casting it to eRmRequestLeg.
bool validLeg(int32_t leg) { return leg == eRmIncoming || leg == eRmOutgoing; }

// Moves the bytes out of the writer, which is spent afterwards. The empty vector stands for a
// failed encode, and send() refuses it.
std::vector<unsigned char> done(cRmWriter& w) { return w.ok() ? std::move(w.bytes()) : std::vector<unsigned char>{}; }
} // namespace

// Refuses an empty host, which addEpAnyHost takes; the decoder uses the latter, so an empty host
// in a body is accepted.
bool cReserveResourceRequest::addEp(const char* host, const char* locationDomain)
{
    if (host == nullptr || *host == '\0')
        return false;
    return addEpAnyHost(host, locationDomain);
}

bool cReserveResourceRequest::addEpAnyHost(const char* host, const char* locationDomain)
{
    if (host == nullptr || m_endpoints.size() >= RM_MAX_ENDPOINTS)
        return false;
    sEndpoint ep;
    ep.m_host = host;
    // The length limits leave out the NUL; the wire fields are one byte wider to hold it.
    if (ep.m_host.size() > RM_MAX_HOST_LEN)
        return false;
    if (locationDomain != nullptr)
    {
        ep.m_hasLocationDomain = true;
        ep.m_locationDomain = locationDomain;
        if (ep.m_locationDomain.size() > RM_MAX_SSDN_LEN)
            return false;
    }
    m_endpoints.push_back(std::move(ep));
    return true;
}

bool cReleaseResourceRequest::addReservationId(const uRmId& id)
{
    if (m_ids.size() >= static_cast<std::size_t>(RM_MAX_RELEASE_ENTRIES))
        return false;
    m_ids.push_back(id);
    return true;
}

std::vector<unsigned char> encodeRmRequest(const cReserveResourceRequest& q)
{
    cRmWriter w;
    writeCommon(w, eRmReserveRequest, q);
    w.i32(q.m_leg);
    w.i32(static_cast<int32_t>(q.endpoints().size()));
    for (const auto& ep : q.endpoints())
    {
        w.text(ep.m_host, cReserveResourceRequest::RM_MAX_HOST_LEN + 1);
        // An absent domain travels as an empty text, and the decoder turns an empty text back into
        // null, so a domain that is present but empty arrives as absent.
        w.text(ep.m_hasLocationDomain ? ep.m_locationDomain : std::string(), cReserveResourceRequest::RM_MAX_SSDN_LEN + 1);
    }
    w.text(q.m_dn, RM_DN_FIELD);
    w.i32(q.getSdp() != nullptr ? 1 : 0);
    if (q.getSdp() != nullptr)
        w.sdp(*q.getSdp());
    w.i32(q.m_hostNames);
    // Flags, precedence marker and two zero bytes form one four-byte group; the decoder refuses a
    // body where either padding byte is not 0.
    w.u8(q.m_flags);
    w.u8(q.m_precedencePresent ? 1 : 0);
    w.u8(0);
    w.u8(0);
    if (q.m_precedencePresent)
    {
        const cMlppReserveResourceRequestData& p = q.m_precedence;
        w.i32(p.m_callDirection);
        w.text(p.m_networkDomain, RM_NETWORK_DOMAIN_FIELD);
        w.text(p.m_precedenceDomain, RM_PRECEDENCE_DOMAIN_FIELD);
        w.i32(p.m_precedence);
        w.callId(p.m_contextId);
        w.u8(p.m_preemptionNotAllowed ? 1 : 0);
        w.u8(p.m_furtherFlag ? 1 : 0);
        w.u8(0);
        w.u8(0);
        w.i64(p.m_preemptingId);
    }
    // Testing after the writes is enough, because fail() makes done() discard all of them.
    if (!validLeg(q.m_leg) || q.endpoints().size() > cReserveResourceRequest::RM_MAX_ENDPOINTS)
        w.fail();
    return done(w);
}

bool decodeRmRequest(const void* body, int length, cReserveResourceRequest& q)
{
    cRmReader r(body, length);
    int32_t leg = -1, count = 0, sdpPresent = 0;
    // The count is capped twice: here by RM_MAX_RESERVE_ENTRIES, then by addEpAnyHost, whose
    // refusal past RM_MAX_ENDPOINTS fails the decode.
    if (!readCommon(r, eRmReserveRequest, q) || !r.i32(leg) ||
        !validLeg(leg) || !r.count(count, RM_MAX_RESERVE_ENTRIES))
        return false;
    q.m_leg = static_cast<eRmRequestLeg>(leg);
    for (int32_t i = 0; i < count; ++i)
    {
        std::string host, ssdn;
        if (!r.text(host, cReserveResourceRequest::RM_MAX_HOST_LEN + 1) ||
            !r.text(ssdn, cReserveResourceRequest::RM_MAX_SSDN_LEN + 1) ||
            !q.addEpAnyHost(host.c_str(), ssdn.empty() ? nullptr : ssdn.c_str()))
            return false;
    }
    // The presence word has to be exactly 0 or 1; a 2 is refused rather than read as true.
    if (!r.text(q.m_dn, static_cast<int>(RM_DN_FIELD)) || !r.i32(sdpPresent) || (sdpPresent != 0 && sdpPresent != 1))
        return false;
    if (sdpPresent == 1)
    {
        auto s = std::make_unique<cSdpNegotiator>();
        if (!r.sdp(*s))
            return false;
        q.setSdp(s.get());
    }
    uint8_t prec = 0, pad = 0;
    if (!r.i32(q.m_hostNames) || !r.u8(q.m_flags) || !r.u8(prec) || prec > 1 || !r.u8(pad) || pad != 0 || !r.u8(pad) ||
        pad != 0)
        return false;
    q.m_precedencePresent = prec == 1;
    if (q.m_precedencePresent)
    {
        cMlppReserveResourceRequestData& p = q.m_precedence;
        uint8_t na = 0, further = 0;
        if (!r.i32(p.m_callDirection) || !r.text(p.m_networkDomain, static_cast<int>(RM_NETWORK_DOMAIN_FIELD)) ||
            !r.text(p.m_precedenceDomain, static_cast<int>(RM_PRECEDENCE_DOMAIN_FIELD)) || !r.i32(p.m_precedence) ||
            !r.callId(p.m_contextId) || !r.u8(na) || na > 1 || !r.u8(further) || further > 1)
            return false;
        p.m_preemptionNotAllowed = na == 1;
        p.m_furtherFlag = further == 1;
        for (int i = 0; i < 2; ++i)
            if (!r.u8(pad) || pad != 0)
                return false;
        if (!r.i64(p.m_preemptingId))
            return false;
    }
    return r.atEnd();
}

// The precedence part and m_oldOline come last, announced by two marker bytes ahead of them. The
// precedence part is shorter than in a reserve request and ordered differently: 4 bytes of
// precedence, a group of 4 single bytes and the 20-byte context id, 28 in all.
std::vector<unsigned char> encodeRmRequest(const cUpdateResourceRequest& q)
{
    cRmWriter w;
    writeCommon(w, eRmUpdateRequest, q);
    w.id(q.m_reservationId);
    w.i32(q.m_leg);
    w.i32(q.getSdp() != nullptr ? 1 : 0);
    if (q.getSdp() != nullptr)
        w.sdp(*q.getSdp());
    w.i32(q.m_sdpType);
    w.u8(q.m_flagByte);
    w.u8(q.m_precedencePresent ? 1 : 0);
    w.u8(q.m_oldOlinePresent ? 1 : 0);
    w.u8(0);
    if (q.m_precedencePresent)
    {
        w.i32(q.m_precedence.m_precedence);
        w.u8(q.m_precedence.m_preemptionNotAllowed ? 1 : 0);
        w.u8(q.m_precedence.m_furtherFlag ? 1 : 0);
        w.u8(0);
        w.u8(0);
        w.callId(q.m_precedence.m_contextId);
    }
    if (q.m_oldOlinePresent)
        w.text(q.m_oldOline, RM_OLINE_FIELD);
    // The range test relies on eRmSdpUndefined and eRmSdpAnswer being the lowest and highest
    // values; a new type outside them needs this line and the decoder changed together.
    if (!validLeg(q.m_leg) || q.m_sdpType < eRmSdpUndefined || q.m_sdpType > eRmSdpAnswer)
        w.fail();
    return done(w);
}

bool decodeRmRequest(const void* body, int length, cUpdateResourceRequest& q)
{
    cRmReader r(body, length);
    int32_t leg = -1, sdpPresent = 0, sdpType = 0;
    if (!readCommon(r, eRmUpdateRequest, q) || !r.id(q.m_reservationId) ||
        !r.i32(leg) || !validLeg(leg) || !r.i32(sdpPresent) || (sdpPresent != 0 && sdpPresent != 1))
        return false;
    q.m_leg = static_cast<eRmRequestLeg>(leg);
    if (sdpPresent == 1)
    {
        auto s = std::make_unique<cSdpNegotiator>();
        if (!r.sdp(*s))
            return false;
        q.setSdp(s.get());
    }
    uint8_t prec = 0, old = 0, pad = 0;
    if (!r.i32(sdpType) || sdpType < eRmSdpUndefined || sdpType > eRmSdpAnswer || !r.u8(q.m_flagByte) ||
        !r.u8(prec) || prec > 1 || !r.u8(old) || old > 1 || !r.u8(pad) || pad != 0)
        return false;
    q.m_sdpType = static_cast<eRmSdpType>(sdpType);
    q.m_precedencePresent = prec == 1;
    q.m_oldOlinePresent = old == 1;
    if (q.m_precedencePresent)
    {
        uint8_t na = 0, further = 0;
        if (!r.i32(q.m_precedence.m_precedence) || !r.u8(na) || na > 1 || !r.u8(further) || further > 1)
            return false;
        q.m_precedence.m_preemptionNotAllowed = na == 1;
        q.m_precedence.m_furtherFlag = further == 1;
        for (int i = 0; i < 2; ++i)
            if (!r.u8(pad) || pad != 0)
                return false;
        if (!r.callId(q.m_precedence.m_contextId))
            return false;
    }
    // Read only when its marker byte was 1; otherwise the body has to end here, and extra bytes
    // fail atEnd().
    if (q.m_oldOlinePresent && !r.text(q.m_oldOline, static_cast<int>(RM_OLINE_FIELD)))
        return false;
    return r.atEnd();
}

std::vector<unsigned char> encodeRmRequest(const cReleaseResourceRequest& q)
{
    cRmWriter w;
    writeCommon(w, eRmReleaseRequest, q);
    // A count word and 24 bytes per id: three ids add 76 bytes to the common head. An empty list
    // is encoded as count 0 and decodes again.
    w.i32(static_cast<int32_t>(q.getReservationIds().size()));
    for (const uRmId& id : q.getReservationIds())
        w.id(id);
    return done(w);
}

bool decodeRmRequest(const void* body, int length, cReleaseResourceRequest& q)
{
    cRmReader r(body, length);
    int32_t count = 0;
    if (!readCommon(r, eRmReleaseRequest, q) ||
        !r.count(count, RM_MAX_RELEASE_ENTRIES))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        uRmId id;
        if (!r.id(id))
            return false;
        // The result needs no test when q started empty, because count was capped by the same
        // limit.
        q.addReservationId(id);
    }
    return r.atEnd();
}

// A value outside the enumerators gives UNKNOWN, never null, so the result can be printed without
// a check.
const char* RM::toString(eRmRequestLeg leg)
{
    switch (leg)
    {
    case eRmIncoming: return "eRmIncoming";
    case eRmOutgoing: return "eRmOutgoing";
    }
    return "UNKNOWN";
}

const char* RM::toString(eRmSdpType type)
{
    switch (type)
    {
    case eRmSdpUndefined: return "eRmSdpUndefined";
    case eRmSdpOffer: return "eRmSdpOffer";
    case eRmSdpAnswer: return "eRmSdpAnswer";
    }
    return "UNKNOWN";
}

// Picks the reserve overload through the type of *this. The buffer is only read and stays the
// caller's; a false return can leave fields already overwritten.
bool cReserveResourceRequest::decodeRmMsg(char* buffer, int length)
{
    return decodeRmRequest(buffer, length, *this);
}

bool cUpdateResourceRequest::decodeRmMsg(char* buffer, int length)
{
    return decodeRmRequest(buffer, length, *this);
}

bool cReleaseResourceRequest::decodeRmMsg(char* buffer, int length)
{
    return decodeRmRequest(buffer, length, *this);
}
