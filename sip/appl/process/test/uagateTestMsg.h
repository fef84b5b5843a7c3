// Test helper: the body of a transport-in message (platform message
// 0x1001456) from 10.0.0.1:5060 over UDP to 192.0.2.10:5060.
#pragma once

#include "TtudMessages.h"

#include <cstring>
#include <string>
#include <vector>

namespace uagatetest
{
// `claimed` overrides the text length field (a damaged message).
inline std::vector<unsigned char> transportIn(const std::string& text, int32_t claimed = -1)
{
    std::vector<unsigned char> body(TTUD_IN_HEAD_SIZE + text.size());
    ttudMessageIn_t head{};
    head.conHdl = -1;
    head.transport = WIB_TT_UDP;
    head.remoteAddr.init();
    head.remoteAddr.setIPAddress("10.0.0.1");
    head.remotePort = 5060;
    head.localAddr.init();
    head.localAddr.setIPAddress("192.0.2.10");
    head.localPort = 5060;
    head.length = claimed >= 0 ? claimed : static_cast<int32_t>(text.size());
    std::memcpy(body.data(), &head, sizeof head);
    std::memcpy(body.data() + TTUD_IN_HEAD_SIZE, text.data(), text.size());
    return body;
}
} // namespace uagatetest
