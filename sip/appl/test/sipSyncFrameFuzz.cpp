// The partner link's frame reader on arbitrary streams: it must never read
// outside its buffer, and a message it gives is never longer than the limit.
#include "sipSyncFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const vyt::pair::tPairKey key{};
    cSipSyncFrameReader reader(key);
    // The first byte chooses the piece size: frames split anywhere.
    const std::size_t step = size > 0 ? 1 + data[0] % 64 : 1;
    std::string msg;
    for (std::size_t pos = size > 0 ? 1 : 0; pos < size; pos += step)
    {
        reader.append(reinterpret_cast<const char*>(data) + pos, std::min(step, size - pos));
        cSipSyncFrameReader::eResult r;
        while ((r = reader.next(msg)) == cSipSyncFrameReader::MESSAGE || r == cSipSyncFrameReader::DROPPED)
            if (msg.size() > SIP_SYNC_MAX_MSG)
                std::abort();
        if (r == cSipSyncFrameReader::CLOSE)
            break;
    }
    return 0;
}
