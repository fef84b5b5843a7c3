// QSIG-over-SIP call application helpers.
#include "sipQsigAppl.h"

#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cctype>
#include <string>

void sipQsigHexTrace(const uint8_t* bytes, int length, bool traceFlag, uint32_t traceId)
{
    if (bytes == nullptr || length <= 0 || !sipTraceOn(SIP_TRC_INFO, traceFlag))
        return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    // 16 bytes per line: hex, then the printable characters.
    for (int off = 0; off < length; off += 16)
    {
        std::string hex;
        std::string text;
        for (int i = off; i < length && i < off + 16; ++i)
        {
            hex += kHex[bytes[i] >> 4];
            hex += kHex[bytes[i] & 0x0F];
            hex += ' ';
            text += std::isprint(bytes[i]) != 0 ? static_cast<char>(bytes[i]) : '.';
        }
        sipTraceLine(SIP_TRC_INFO, traceFlag, traceId, __FILE_NAME__, __LINE__, "QSIG %04x: %-48s %s", off,
                     hex.c_str(), text.c_str());
    }
}

int uceEventInfoReq(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int uceEventProgressContinueQsig(cSipContext* ctx, const VytComMsg_t* msg)
{
    (void)msg;
    // No QSIG application serves calls yet: a QSIG call has nobody to pass
    // the progress on to.
    SIP_CALL_TRACE(SIP_TRC_ERROR, ctx != nullptr && ctx->isCallTraced(), ctx != nullptr ? ctx->getTraceId() : 0,
                   "ERROR: no QSIG application for the call's PROGRESS");
    return 1;
}
