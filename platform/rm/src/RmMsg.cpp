// Bandwidth-manager answers: the wire layout of RmMsg.h.
#include "RmMsg.h"
#include "RmReservation.h"

#include <cstring>

namespace
{
constexpr int kCommon = 56;

class cWriter
{
public:
    cWriter(void* out, int size) : m_p(static_cast<unsigned char*>(out)), m_size(size) {}
    void put(const void* v, int n)
    {
        if (m_ok && m_p != nullptr && m_at + n <= m_size)
            std::memcpy(m_p + m_at, v, static_cast<std::size_t>(n));
        else
            m_ok = false;
        m_at += n;
    }
    void i32(int32_t v) { put(&v, 4); }
    int done() const { return m_ok ? m_at : 0; }

private:
    unsigned char* m_p;
    int m_size;
    int m_at = 0;
    bool m_ok = true;
};

class cReader
{
public:
    cReader(const void* in, int size) : m_p(static_cast<const unsigned char*>(in)), m_size(size) {}
    bool get(void* v, int n)
    {
        if (m_p == nullptr || n < 0 || m_at + n > m_size)
            return false;
        std::memcpy(v, m_p + m_at, static_cast<std::size_t>(n));
        m_at += n;
        return true;
    }
    bool i32(int32_t& v) { return get(&v, 4); }

private:
    const unsigned char* m_p;
    int m_size;
    int m_at = 0;
};

bool readCommon(cReader& r, eRmMsgType want, cRmResponseBase& m)
{
    int32_t kind = -1;
    if (!r.i32(kind) || kind != want || !r.i32(m.m_modelId) || !r.get(&m.m_sourceId, 24) ||
        !r.get(m.m_callId.m_name, 16) || !r.i32(m.m_callId.m_type) || !r.i32(m.m_responseCode))
        return false;
    m.m_callId.m_name[15] = '\0';   // a context name is at most 15 characters
    return true;
}
} // namespace

namespace RM
{
namespace
{
int gApplTraceId = -1;
} // namespace

void setRmApplTraceId(int traceId) { gApplTraceId = traceId; }
int getRmApplTraceId() { return gApplTraceId; }
} // namespace RM

bool cReleaseResourceResponse::addReleaseResponse(const cReleaseResponse& r)
{
    if (m_count >= RM_MAX_RELEASE_ENTRIES)
        return false;
    m_entries[m_count++] = r;
    return true;
}

std::unique_ptr<cRmResponseBase> decodeRmMsg(int32_t platformMsgType, const void* body, int length)
{
    cReader r(body, length);
    switch (platformMsgType)
    {
    case SRS_RM_RESERVE_RESOURCE_RESPONSE:
    {
        auto m = std::make_unique<cReserveResourceResponse>();
        if (!readCommon(r, eRmReserveResponse, *m) || !r.i32(m->m_asacFlag))
            return nullptr;
        return m;
    }
    case SRS_RM_UPDATE_RESOURCE_RESPONSE:
    {
        auto m = std::make_unique<cUpdateResourceResponse>();
        if (!readCommon(r, eRmUpdateResponse, *m) || !r.get(&m->m_reservationId, 24) ||
            !r.i32(m->m_maxH264Profile) || !r.i32(m->m_maxVideoCodecBw) || !r.i32(m->m_flags))
            return nullptr;
        return m;
    }
    case SRS_RM_RELEASE_RESOURCE_RESPONSE:
    {
        auto m = std::make_unique<cReleaseResourceResponse>();
        int32_t count = 0;
        if (!readCommon(r, eRmReleaseResponse, *m) || !r.i32(count) || count < 0 || count > RM_MAX_RELEASE_ENTRIES)
            return nullptr;
        for (int i = 0; i < count; ++i)
        {
            cReleaseResponse e;
            if (!r.get(&e.m_reservationId, 24) || !r.i32(e.m_responseCode))
                return nullptr;
            m->addReleaseResponse(e);
        }
        return m;
    }
    default: return nullptr;
    }
}

int encodeRmMsg(const cRmResponseBase& msg, void* out, int size)
{
    cWriter w(out, size);
    w.i32(msg.getMsgType());
    w.i32(msg.m_modelId);
    w.put(&msg.m_sourceId, 24);
    w.put(msg.m_callId.m_name, 16);
    w.i32(msg.m_callId.m_type);
    w.i32(msg.m_responseCode);
    switch (msg.getMsgType())
    {
    case eRmReserveResponse: w.i32(static_cast<const cReserveResourceResponse&>(msg).m_asacFlag); break;
    case eRmUpdateResponse:
    {
        const auto& u = static_cast<const cUpdateResourceResponse&>(msg);
        w.put(&u.m_reservationId, 24);
        w.i32(u.m_maxH264Profile);
        w.i32(u.m_maxVideoCodecBw);
        w.i32(u.m_flags);
        break;
    }
    case eRmReleaseResponse:
    {
        const auto& rel = static_cast<const cReleaseResourceResponse&>(msg);
        w.i32(rel.getCount());
        for (int i = 0; i < rel.getCount(); ++i)
        {
            w.put(&rel.getEntry(i).m_reservationId, 24);
            w.i32(rel.getEntry(i).m_responseCode);
        }
        break;
    }
    default: return 0;
    }
    static_assert(kCommon == 56);
    return w.done();
}

const char* RM::toString(eRmResponseCode code)
{
    switch (code)
    {
        case eRmResponseSuccess: return "SUCCESS";
        case eRmResponseRejected: return "REJECTED";
        case eRmResponseNoPolicy: return "NO_POLICY";
        case eRmResponseInvalidRequest: return "INVALID_REQUEST";
        case eRmResponseUnknownReservation: return "UNKNOWN_RESERVATION";
        case eRmResponseNoBandwidth: return "NO_BANDWIDTH";
        case eRmResponsePreempted: return "PREEMPTED";
        case eRmResponseNetworkPreemption: return "NETWORK_PREEMPTION";
        case eRmResponsePrecedenceBlocked: return "PRECEDENCE_BLOCKED";
    }
    return "UNKNOWN";
}
