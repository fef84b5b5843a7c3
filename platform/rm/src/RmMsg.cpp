// Bandwidth-manager answers: the wire layout of RmMsg.h.
#include "RmMsg.h"
#include "RmReservation.h"
#include "RmWire.h"

#include <cstring>

using rmwire::cRmReader;
using rmwire::cRmWriter;

namespace
{
// Turns the three bandwidth-manager answers into bytes and back. encodeAnswer checks a message,
// writes a common head and then the part its kind calls for; decodeRmMsg reads the same fields in
// the same order and hands back a complete answer or null. Nothing on the wire names a field, so
// the order and width of each write must stay matched by its read. A refused encode shows as an
// empty byte vector, which the public encoders turn into false or 0.
bool readCommon(cRmReader& r, eRmMsgType want, cRmResponseBase& m)
{
    int32_t kind = -1;
    return r.i32(kind) && kind == want && r.i32(m.m_modelId) && r.id(m.m_sourceId) && r.callId(m.m_callId) &&
           r.i32(m.m_responseCode);
}

// Field order and widths are the counterpart of readEntry. An address or domain as long as its
// field leaves no room for the NUL, so the writer fails and encodeAnswer drops the whole message.
void writeEntry(cRmWriter& w, const cEndPointReservation& e)
{
    w.text(e.getEpAddr(), cEndPointReservation::RM_EP_ADDR_FIELD);
    w.text(e.getLocationDomain(), cEndPointReservation::RM_SSDN_FIELD);
    w.i32(e.m_responseCode);
    w.id(e.m_reservationId);
    w.i32(e.rawSdpIndex());
    w.i32(e.m_maxH264ProfileLevel);
    w.i32(e.m_representativeEpId);
    w.i32(e.m_maxVideoCodecBw);
    w.i32(e.m_flags);
}

bool readEntry(cRmReader& r, cEndPointReservation& e)
{
    // The texts, code and index wait in locals until the whole entry has been read; the other
    // fields land in e directly, so after a false return e is half filled and the caller discards
    // it.
    std::string addr, ssdn;
    int32_t code = 0, index = -1;
    if (!r.text(addr, cEndPointReservation::RM_EP_ADDR_FIELD) || !r.text(ssdn, cEndPointReservation::RM_SSDN_FIELD) ||
        !r.i32(code) || !r.id(e.m_reservationId) || !r.i32(index) || !r.i32(e.m_maxH264ProfileLevel) ||
        !r.i32(e.m_representativeEpId) || !r.i32(e.m_maxVideoCodecBw) || !r.i32(e.m_flags))
        return false;
    e.setEpAddr(addr);
    e.setLocationDomain(ssdn);
    e.m_responseCode = static_cast<eRmResponseCode>(code);
    e.setSdpNegotListIndex(index);
    return true;
}

std::vector<unsigned char> encodeAnswer(const cRmResponseBase& msg)
{
    cRmWriter w;
    if (!msg.validateRmMsg())
        return {};
    w.i32(msg.getMsgType());
    w.i32(msg.m_modelId);
    w.id(msg.m_sourceId);
    w.callId(msg.m_callId);
    w.i32(msg.m_responseCode);
    // The casts below rest on getMsgType() naming the real class, as the cReserveResourceResponse
    // constructor ensures by passing eRmReserveResponse to its base.
    switch (msg.getMsgType())
    {
    case eRmReserveResponse:
    {
        const auto& res = static_cast<const cReserveResourceResponse&>(msg);
        w.i32(res.m_asacFlag);
        w.i32(res.getReservationCount());
        for (int i = 0; i < res.getReservationCount(); ++i)
            writeEntry(w, res.getReservation(i));
        w.i32(res.getSdpCount());
        for (int i = 0; i < res.getSdpCount(); ++i)
            w.sdp(*res.getSdp(i));
        // A 0/1 word tells the decoder whether a preemption part follows. With no entries, no SDPs
        // and a 0 here, the answer is 56 bytes of head plus four words, 72 in all.
        w.i32(res.m_precedencePresent ? 1 : 0);
        if (res.m_precedencePresent)
            rmwire::writePreemption(w, res.m_preemption);
        break;
    }
    case eRmUpdateResponse:
    {
        const auto& u = static_cast<const cUpdateResourceResponse&>(msg);
        w.id(u.m_reservationId);
        w.i32(u.m_maxH264Profile);
        w.i32(u.m_maxVideoCodecBw);
        w.i32(u.m_flags);
        w.i32(u.getSdpNegotObj() != nullptr ? 1 : 0);
        if (u.getSdpNegotObj() != nullptr)
            w.sdp(*u.getSdpNegotObj());
        w.i32(u.m_precedencePresent ? 1 : 0);
        if (u.m_precedencePresent)
            rmwire::writePreemption(w, u.m_preemption);
        break;
    }
    case eRmReleaseResponse:
    {
        const auto& rel = static_cast<const cReleaseResourceResponse&>(msg);
        w.i32(rel.getCount());
        for (int i = 0; i < rel.getCount(); ++i)
        {
            w.id(rel.getEntry(i).m_reservationId);
            w.i32(rel.getEntry(i).m_responseCode);
        }
        break;
    }
    default: return {};
    }
    // cRmWriter only remembers a failure and skips the field that caused it, leaving later fields
    // shifted; the bytes are therefore usable only when ok() still holds at the end.
    if (!w.ok())
        return {};
    return std::move(w.bytes());
}
} // namespace

// Answers 0 for a value outside the six kinds, which send() in RmSend.cpp treats as a refusal.
int32_t rmPlatformType(eRmMsgType kind)
{
    switch (kind)
    {
    case eRmReserveRequest: return SRS_RM_RESERVE_RESOURCE_REQUEST;
    case eRmUpdateRequest: return SRS_RM_UPDATE_RESOURCE_REQUEST;
    case eRmReleaseRequest: return SRS_RM_RELEASE_RESOURCE_REQUEST;
    case eRmReserveResponse: return SRS_RM_RESERVE_RESOURCE_RESPONSE;
    case eRmUpdateResponse: return SRS_RM_UPDATE_RESOURCE_RESPONSE;
    case eRmReleaseResponse: return SRS_RM_RELEASE_RESOURCE_RESPONSE;
    }
    return 0;
}

namespace RM
{
namespace
{
// Holds -1 until setRmApplTraceId is called.
int gApplTraceId = -1;
} // namespace

void setRmApplTraceId(int traceId) { gApplTraceId = traceId; }
int getRmApplTraceId() { return gApplTraceId; }
} // namespace RM

cRmSdpHolder::cRmSdpHolder() = default;
cRmSdpHolder::~cRmSdpHolder() = default;
cRmSdpHolder::cRmSdpHolder(const cRmSdpHolder& other) { set(other.get()); }
cRmSdpHolder& cRmSdpHolder::operator=(const cRmSdpHolder& other)
{
    if (this != &other)
        set(other.get());
    return *this;
}
// Builds the copy before the old one is released; the caller keeps ownership of sdp, and null
// empties the holder.
void cRmSdpHolder::set(const cSdpNegotiator* sdp) { m_sdp = sdp != nullptr ? std::make_unique<cSdpNegotiator>(*sdp) : nullptr; }

cReserveResourceResponse::cReserveResourceResponse() : cRmResponseBase(eRmReserveResponse) {}
cReserveResourceResponse::~cReserveResourceResponse() = default;
cReserveResourceResponse::cReserveResourceResponse(const cReserveResourceResponse& other) = default;
cReserveResourceResponse& cReserveResourceResponse::operator=(const cReserveResourceResponse& other) = default;

bool cReserveResourceResponse::addReservation(const cEndPointReservation& entry)
{
    if (m_entries.size() >= static_cast<std::size_t>(RM_MAX_RESERVE_ENTRIES))
        return false;
    m_entries.push_back(entry);
    return true;
}
int cReserveResourceResponse::getReservationCount() const { return static_cast<int>(m_entries.size()); }
// at() throws std::out_of_range for a bad index, a negative one included since the cast makes it
// huge; getSdp answers null instead.
const cEndPointReservation& cReserveResourceResponse::getReservation(int i) const { return m_entries.at(static_cast<std::size_t>(i)); }
cEndPointReservation& cReserveResourceResponse::getReservation(int i) { return m_entries.at(static_cast<std::size_t>(i)); }

// Returns the position an entry can store as its SDP index: 0 for the first, 1 for the second. A
// full list gives -1, which validateRmMsg also accepts in an entry, so test the result before
// storing it.
int cReserveResourceResponse::addSdp(const cSdpNegotiator& sdp)
{
    if (m_sdps.size() >= static_cast<std::size_t>(RM_MAX_SDP_COPIES))
        return -1;
    m_sdps.emplace_back(&sdp);
    return static_cast<int>(m_sdps.size()) - 1;
}

const cSdpNegotiator* cReserveResourceResponse::getSdp(int i) const
{
    return i >= 0 && i < getSdpCount() ? m_sdps[static_cast<std::size_t>(i)].get() : nullptr;
}

// Entries come before the SDPs on the wire, so their indexes can be judged only once both lists
// are complete. With two SDPs the values -1, 0 and 1 pass, while -2 and 2 are refused.
bool cReserveResourceResponse::validateRmMsg() const
{
    // An entry may name an SDP only of this answer's list.
    for (const cEndPointReservation& e : m_entries)
        if (e.rawSdpIndex() < -1 || e.rawSdpIndex() >= getSdpCount())
            return false;
    return m_preemption.m_calls.size() <= static_cast<std::size_t>(RM_MAX_PREEMPTIONS);
}

bool cUpdateResourceResponse::validateRmMsg() const
{
    return m_preemption.m_calls.size() <= static_cast<std::size_t>(RM_MAX_PREEMPTIONS);
}

bool cReleaseResourceResponse::addReleaseResponse(const cReleaseResponse& r)
{
    if (m_count >= RM_MAX_RELEASE_ENTRIES)
        return false;
    m_entries[m_count++] = r;
    return true;
}

// The kind is stated twice, by platformMsgType and by the first word of the body, and both must
// agree. A failed read returns null, and the partly built answer is freed with its unique_ptr. A
// null body counts as length zero and fails at the first word.
std::unique_ptr<cRmResponseBase> decodeRmMsg(int32_t platformMsgType, const void* body, int length)
{
    cRmReader r(body, length);
    std::unique_ptr<cRmResponseBase> out;
    switch (platformMsgType)
    {
    case SRS_RM_RESERVE_RESOURCE_RESPONSE:
    {
        auto m = std::make_unique<cReserveResourceResponse>();
        int32_t entries = 0, sdps = 0;
        // Short-circuit evaluation makes the order of these conditions the order of the bytes.
        // count() bounds the number before the loop uses it.
        if (!readCommon(r, eRmReserveResponse, *m) || !r.i32(m->m_asacFlag) ||
            !r.count(entries, RM_MAX_RESERVE_ENTRIES))
            return nullptr;
        for (int32_t i = 0; i < entries; ++i)
        {
            cEndPointReservation e;
            if (!readEntry(r, e))
                return nullptr;
            // Cannot be refused, since entries was capped by the same constant that addReservation
            // tests.
            m->addReservation(e);
        }
        if (!r.count(sdps, RM_MAX_SDP_COPIES))
            return nullptr;
        for (int32_t i = 0; i < sdps; ++i)
        {
            auto s = std::make_unique<cSdpNegotiator>();
            if (!r.sdp(*s))
                return nullptr;
            m->addSdp(*s);
        }
        if (!r.flag(m->m_precedencePresent) ||
            (m->m_precedencePresent && !rmwire::readPreemption(r, m->m_preemption)) || !m->validateRmMsg())
            return nullptr;
        out = std::move(m);
        break;
    }
    case SRS_RM_UPDATE_RESOURCE_RESPONSE:
    {
        auto m = std::make_unique<cUpdateResourceResponse>();
        bool hasSdp = false;
        if (!readCommon(r, eRmUpdateResponse, *m) || !r.id(m->m_reservationId) || !r.i32(m->m_maxH264Profile) ||
            !r.i32(m->m_maxVideoCodecBw) || !r.i32(m->m_flags) || !r.flag(hasSdp))
            return nullptr;
        if (hasSdp)
        {
            auto s = std::make_unique<cSdpNegotiator>();
            if (!r.sdp(*s))
                return nullptr;
            m->setSdpNegotObj(s.get());
        }
        // No validateRmMsg call is needed: its one rule, the preemption limit, is already enforced
        // by readPreemption.
        if (!r.flag(m->m_precedencePresent) ||
            (m->m_precedencePresent && !rmwire::readPreemption(r, m->m_preemption)))
            return nullptr;
        out = std::move(m);
        break;
    }
    case SRS_RM_RELEASE_RESOURCE_RESPONSE:
    {
        auto m = std::make_unique<cReleaseResourceResponse>();
        int32_t count = 0;
        if (!readCommon(r, eRmReleaseResponse, *m) || !r.count(count, RM_MAX_RELEASE_ENTRIES))
            return nullptr;
        for (int i = 0; i < count; ++i)
        {
            cReleaseResponse e;
            // An entry takes 28 bytes, 24 of id and 4 of code, so two entries make a body of 60 +
            // 56 = 116 bytes.
            if (!r.id(e.m_reservationId) || !r.i32(e.m_responseCode))
                return nullptr;
            m->addReleaseResponse(e);
        }
        out = std::move(m);
        break;
    }
    default: return nullptr;
    }
    // Trailing bytes belong to no field: the body is not an answer.
    return r.atEnd() ? std::move(out) : nullptr;
}

// Measures by encoding the whole message, so it costs as much as a real encode; an answer that
// cannot be encoded gives 0.
int rmEncodedSize(const cRmResponseBase& msg) { return static_cast<int>(encodeAnswer(msg).size()); }

// On success the buffer comes from new char[] and belongs to the caller, who frees it with
// delete[]. On failure length is 0 and, if buffer was given, *buffer is null.
bool cRmResponseBase::encodeRmMsg(char** buffer, int& length) const
{
    length = 0;
    if (buffer == nullptr)
        return false;
    *buffer = nullptr;
    const std::vector<unsigned char> bytes = encodeAnswer(*this);
    if (bytes.empty())
        return false;
    *buffer = new char[bytes.size()];
    std::memcpy(*buffer, bytes.data(), bytes.size());
    length = static_cast<int>(bytes.size());
    return true;
}

// Returns the bytes written, or 0 with out untouched when the answer cannot be encoded, out is
// null or size is too small: a 60-byte release answer offered 10 bytes gives 0.
int encodeRmMsg(const cRmResponseBase& msg, void* out, int size)
{
    const std::vector<unsigned char> bytes = encodeAnswer(msg);
    if (bytes.empty() || out == nullptr || static_cast<int>(bytes.size()) > size)
        return 0;
    std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

const char* RM::toString(eRmResponseCode code)
{
    switch (code)
    {
    case eRmOk: return "OK";
    case eRmInsufficientResources: return "INSUFFICIENT_RESOURCES";
    case eRmNoSuchReservation: return "NO_SUCH_RESERVATION";
    case eRmOverloaded: return "OVERLOADED";
    case eRmFailure: return "FAILURE";
    case eRmNoAllowedCodec: return "NO_ALLOWED_CODEC";
    case eRmNoVideoRoom: return "NO_VIDEO_ROOM";
    case eRmPreemptableCalls: return "PREEMPTABLE_CALLS";
    case eRmPreemptableCallsEmergency: return "PREEMPTABLE_CALLS_EMERGENCY";
    case eRmNoReservation: return "NO_RESERVATION";
    }
    return "UNKNOWN";
}
