// Split-mode upgrade messages: bodies in the layouts of AswoMsg.h.
#include "AswoMsg.h"

#include <unistd.h>

#include <cstring>

namespace
{
// Going through memcpy lets p have any alignment and keeps the host's byte order. Nothing is
// checked here: the caller makes sure that 4 bytes exist at p.
void put(unsigned char* p, int32_t v) { std::memcpy(p, &v, 4); }
int32_t get(const unsigned char* p)
{
    int32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

AswoRegMsg::AswoRegMsg(const char* name, int32_t commandId) : m_commandId(commandId), m_pid(::getpid())
{
    m_msgId = 1;
    // A longer name is cut: at most sizeof(m_name) - 1 bytes are written and the last byte of the
    // field is left as it was.
    if (name != nullptr)
        std::strncpy(m_name, name, sizeof(m_name) - 1);
}

int AswoRegMsg::encode(void* out, int size) const
{
    if (out == nullptr || size < BODY_SIZE)
        return 0;
    auto* p = static_cast<unsigned char*>(out);
    // Zeroed first, so that a byte no field covers goes out as zero and not as whatever the
    // caller's buffer held.
    std::memset(p, 0, BODY_SIZE);
    put(p, m_msgId);
    std::memcpy(p + 4, m_name, sizeof(m_name));
    // The name starts at 4 and may take 64 bytes at most; a larger m_name would have its tail
    // overwritten here.
    put(p + 68, m_commandId);
    put(p + 72, m_pid);
    return BODY_SIZE;
}

bool AswoCmdMsg::decode(const void* body, int length)
{
    // Returns before a field is touched, so a refused body leaves the earlier values. A longer
    // body is accepted and its extra bytes are ignored.
    if (body == nullptr || length < BODY_SIZE)
        return false;
    const auto* p = static_cast<const unsigned char*>(body);
    m_msgId = get(p);
    m_transactionId = get(p + 4);
    m_argument = get(p + 8);
    return true;
}

int AswoCmdMsg::encode(void* out, int size) const
{
    if (out == nullptr || size < BODY_SIZE)
        return 0;
    auto* p = static_cast<unsigned char*>(out);
    put(p, m_msgId);
    put(p + 4, m_transactionId);
    put(p + 8, m_argument);
    return BODY_SIZE;
}

AswoAckMsg::AswoAckMsg(int32_t msgId, int32_t ack, int32_t transactionId) : m_ack(ack), m_transactionId(transactionId)
{
    m_msgId = msgId;
}

int AswoAckMsg::encode(void* out, int size) const
{
    if (out == nullptr || size < BODY_SIZE)
        return 0;
    auto* p = static_cast<unsigned char*>(out);
    put(p, m_msgId);
    put(p + 4, m_ack);
    put(p + 8, m_transactionId);
    return BODY_SIZE;
}

bool AswoAckMsg::decode(const void* body, int length)
{
    if (body == nullptr || length < BODY_SIZE)
        return false;
    const auto* p = static_cast<const unsigned char*>(body);
    // The id is taken as received and replaces the constructor's; it is not compared with an
    // expected value.
    m_msgId = get(p);
    m_ack = get(p + 4);
    m_transactionId = get(p + 8);
    return true;
}

int SmuComRspMsg::encode(void* out, int size) const
{
    if (out == nullptr || size < BODY_SIZE)
        return 0;
    auto* p = static_cast<char*>(out);
    std::memcpy(p, &m_msgId, 4);
    std::memcpy(p + 4, &m_resp, 4);
    return BODY_SIZE;
}

bool SmuComRspMsg::decode(const void* body, int length)
{
    if (body == nullptr || length < BODY_SIZE)
        return false;
    const auto* p = static_cast<const char*>(body);
    std::memcpy(&m_msgId, p, 4);
    std::memcpy(&m_resp, p + 4, 4);
    return true;
}
