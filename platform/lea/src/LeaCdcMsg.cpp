// Lawful-intercept records: bodies in the layouts of LeaCdcMsg.h.
#include "LeaCdcMsg.h"

#include "OpTime.h"

#include <sys/time.h>

#include <cstring>

namespace
{
void put(unsigned char* p, int32_t v) { std::memcpy(p, &v, 4); }
int32_t get(const unsigned char* p)
{
    int32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

void LeaPktEmBcId::nullify()
{
    m_kind = -1;
    std::memset(m_id, 0, sizeof m_id);
}

bool LeaCdcMsgRelease::setEventTime()
{
    struct timeval tv{};
    if (wibGettimeofday(&tv) == -1)
        return false;
    m_timeSec = static_cast<int32_t>(tv.tv_sec);
    m_timeUsec = static_cast<int32_t>(tv.tv_usec);
    return true;
}

void LeaCdcMsgRelease::setReleasingPartyNumber(const char* number)
{
    std::memset(m_number, 0, sizeof m_number);
    if (number != nullptr)
        std::memcpy(m_number, number, strnlen(number, sizeof m_number - 1));
}

int LeaCdcMsgRelease::encode(void* out, int size) const
{
    if (out == nullptr || size < BODY_SIZE)
        return 0;
    auto* p = static_cast<unsigned char*>(out);
    std::memset(p, 0, BODY_SIZE);
    put(p, m_kind);
    put(p + 4, m_timeSec);
    put(p + 8, m_timeUsec);
    put(p + 12, m_callSide);
    put(p + 16, m_signalingType);
    put(p + 20, m_releaseCause);
    put(p + 24, m_bcId.kind());
    std::memcpy(p + 28, m_bcId.id(), LeaPktEmBcId::ID_SIZE);
    std::memcpy(p + 48, m_number, sizeof m_number);
    return BODY_SIZE;
}

bool LeaCdcMsgRelease::decode(const void* body, int length)
{
    if (body == nullptr || length < BODY_SIZE)
        return false;
    const auto* p = static_cast<const unsigned char*>(body);
    if (get(p) != LEA_RECORD_RELEASE)
        return false;
    m_kind = LEA_RECORD_RELEASE;
    m_timeSec = get(p + 4);
    m_timeUsec = get(p + 8);
    m_callSide = get(p + 12);
    m_signalingType = get(p + 16);
    m_releaseCause = get(p + 20);
    m_bcId.nullify();
    std::memcpy(m_number, p + 48, sizeof m_number);
    m_number[sizeof m_number - 1] = '\0';
    return true;
}
