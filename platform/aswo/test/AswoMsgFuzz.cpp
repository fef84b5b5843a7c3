// The switch-over messages a process receives (commands, acknowledgements,
// the upgrade messaging responses) and the upgrade inter-node message on
// arbitrary bytes. The first byte picks the decoder; the rest is the body.
// A body that decodes is encoded again and that decodes to the same fields.
#include "AswoMsg.h"
#include "InterNodeMsg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // An exact-size copy so that a read past the end is caught.
    const std::vector<uint8_t> body(data + 1, data + size);
    const int length = static_cast<int>(body.size());
    char out[64];
    switch (data[0] % 4)
    {
    case 0:
    {
        AswoCmdMsg m;
        if (!m.decode(body.data(), length))
            return 0;
        check(length >= AswoCmdMsg::BODY_SIZE);
        const int n = m.encode(out, sizeof out);
        AswoCmdMsg again;
        check(n == AswoCmdMsg::BODY_SIZE && again.decode(out, n));
        check(again.getMsgId() == m.getMsgId() && again.getTransId() == m.getTransId() &&
              again.getArgument() == m.getArgument());
        break;
    }
    case 1:
    {
        AswoAckMsg m(0, 0, 0);
        if (!m.decode(body.data(), length))
            return 0;
        check(length >= AswoAckMsg::BODY_SIZE);
        const int n = m.encode(out, sizeof out);
        AswoAckMsg again(0, 0, 0);
        check(n == AswoAckMsg::BODY_SIZE && again.decode(out, n));
        check(again.getMsgId() == m.getMsgId() && again.getAck() == m.getAck() &&
              again.getTransId() == m.getTransId());
        break;
    }
    case 2:
    {
        SmuComRspMsg m;
        if (!m.decode(body.data(), length))
            return 0;
        check(length >= SmuComRspMsg::BODY_SIZE);
        const int n = m.encode(out, sizeof out);
        SmuComRspMsg again;
        check(n == SmuComRspMsg::BODY_SIZE && again.decode(out, n));
        check(again.getMsgId() == m.getMsgId() && again.getResp() == m.getResp());
        break;
    }
    default:
    {
        InterNodeMsg m;
        if (!m.decode(body.data(), length))
            return 0;
        check(m.getLength() >= 0 && m.getLength() <= InterNodeMsg::MAX_DATA &&
              InterNodeMsg::HEAD_SIZE + m.getLength() <= length);
        const std::vector<char> encoded = m.encode();
        InterNodeMsg again;
        check(again.decode(encoded.data(), static_cast<int>(encoded.size())));
        check(again.getAck() == m.getAck() && again.getLength() == m.getLength());
        check(m.getLength() == 0 ||
              std::memcmp(again.getData(), m.getData(), static_cast<std::size_t>(m.getLength())) == 0);
        break;
    }
    }
    return 0;
}
