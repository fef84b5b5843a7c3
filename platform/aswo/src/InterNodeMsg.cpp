// The upgrade inter-node message: body in the layout of InterNodeMsg.h.
#include "InterNodeMsg.h"

#include <cstring>

bool InterNodeMsg::setData(const void* data, int length)
{
    // Null is accepted only with length 0, which empties the message. A refusal comes before the
    // assign and leaves the data set earlier.
    if (length < 0 || length > MAX_DATA || (data == nullptr && length > 0))
        return false;
    const auto* p = static_cast<const char*>(data);
    m_data.assign(p, p + length);
    return true;
}

std::vector<char> InterNodeMsg::encode() const
{
    std::vector<char> body(HEAD_SIZE + m_data.size());
    const int32_t length = static_cast<int32_t>(m_data.size());
    std::memcpy(body.data(), &m_ack, 4);
    std::memcpy(body.data() + 4, &length, 4);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!m_data.empty())
        std::memcpy(body.data() + HEAD_SIZE, m_data.data(), m_data.size());
    return body;
}

bool InterNodeMsg::decode(const void* body, int size)
{
    if (body == nullptr || size < HEAD_SIZE)
        return false;
    const auto* p = static_cast<const char*>(body);
    int32_t ack = 0;
    int32_t length = 0;
    std::memcpy(&ack, p, 4);
    std::memcpy(&length, p + 4, 4);
    // The size check above keeps the subtraction from going negative. With size 20, 12 bytes
    // remain: length 12 passes, 13 is refused.
    if (length < 0 || length > MAX_DATA || length > size - HEAD_SIZE)
        return false;
    m_ack = ack;
    m_data.assign(p + HEAD_SIZE, p + HEAD_SIZE + length);
    return true;
}
