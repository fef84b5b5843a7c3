// What the compact-message tests share: a message compressed by its
// compressor into bytes, and compact bytes expanded through MsgConvert.
#pragma once

#include <cstdint>
#include <vector>

#include "UceMsgConvert.h"
#include "UceMsgValidate.h"

namespace ucecompacttest {

using tBytes = std::vector<uint8_t>;

// The compact form that compressor (compressUceRelease, compressUceSetup)
// writes of msg; empty when it gives none.
template <class tMsg, class tCompressor>
tBytes compressWith(const tMsg& msg, tCompressor compressor)
{
    tBytes out(UCE_MAX_MSG_SIZE);
    const uint32_t n = compressor(msg, out.data(), static_cast<uint32_t>(out.size()));
    out.resize(n);
    return out;
}

// MsgConvert's result on compact; out holds the expansion on success, else
// the capacity's 0xCC filler as far as MsgConvert left it.
inline int expandCompact(const tBytes& compact, tBytes& out, uint32_t capacity = UCE_MAX_MSG_SIZE)
{
    out.assign(capacity, 0xCC);
    uint32_t length = 0;
    const int rc = MsgConvert(UCE_VYT_MSGTYPE_CALL, compact.data(), static_cast<uint32_t>(compact.size()),
                              out.data(), capacity, &length);
    if (rc == MSG_CONVERT_RC_OK)
        out.resize(length);
    return rc;
}

} // namespace ucecompacttest
