// Fuzz target of the stream framers: the first byte picks SIP or CSTA framing
// and the chunk size, the rest is the stream. Checks that every message lies
// inside the buffer and that the consumed count never exceeds it.
#include "TtudFramer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool sip = (data[0] & 1) == 0;
    const std::size_t chunk = 1 + (data[0] >> 1);
    ttud::cSipStreamFramer sipFramer(2048, 8192);
    ttud::cCstaStreamFramer cstaFramer(8192);
    ttud::iStreamFramer& fr = sip ? static_cast<ttud::iStreamFramer&>(sipFramer) : cstaFramer;
    std::string buf;
    for (std::size_t pos = 1; pos < size; pos += chunk)
    {
        buf.append(reinterpret_cast<const char*>(data) + pos, std::min(chunk, size - pos));
        for (;;)
        {
            const ttud::sFrame f = fr.next(buf.data(), buf.size());
            if (f.m_result == ttud::FRAME_ERROR)
                return 0;
            if (f.m_consumed > buf.size())
                __builtin_trap();
            if (f.m_result == ttud::FRAME_MESSAGE &&
                (f.m_length == 0 || f.m_start + f.m_length > buf.size() || f.m_start + f.m_length != f.m_consumed))
                __builtin_trap();
            buf.erase(0, f.m_consumed);
            if (f.m_result == ttud::FRAME_NEED_MORE)
                break;
        }
    }
    return 0;
}
