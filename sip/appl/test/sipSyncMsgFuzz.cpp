// Dispatch of received synchronisation messages on arbitrary bytes, with a
// decoder on every type that walks the items as decoders do: every length
// checked against the bytes left.
#include "sipEncodeDecode.h"
#include "sipSyncItem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void walkItems(const cSyncHeader&, const char* items, int len)
{
    cSyncItemReader r(items, len);
    while (r.next())
    {
        char text[130];
        sipEncodeDecode::decodeStr(text, r.value(), r.len(), sizeof text);
        if (std::strlen(text) >= sizeof text)
            std::abort();
    }
}

bool registerAll()
{
    for (int32_t type = 2; type < SIP_SYNC_NUM_DATA_TYPES; ++type)
        sipEncodeDecode::setSyncHandler(type, walkItems);
    sipEncodeDecode::setInitComplete(true);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = registerAll();
    (void)ready;
    sipEncodeDecode::handleSyncMsg(reinterpret_cast<const char*>(data), static_cast<int>(size));
    return 0;
}
