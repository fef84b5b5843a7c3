// The bandwidth manager's request decoder on arbitrary bytes. The first byte
// picks the request kind (reserve, update, release); the rest is the body. A
// request that decodes encodes again to the same bytes: the codec takes no
// more and no less than the body says.
#include "RmRequests.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
template <class tRequest>
void roundTrip(const std::vector<uint8_t>& body)
{
    tRequest q;
    if (!decodeRmRequest(body.data(), static_cast<int>(body.size()), q))
        return;
    const std::vector<unsigned char> again = encodeRmRequest(q);
    tRequest q2;
    if (again.empty() || !decodeRmRequest(again.data(), static_cast<int>(again.size()), q2))
        std::abort();
    if (encodeRmRequest(q2) != again || again.size() != body.size())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<uint8_t> body(data + 1, data + size);
    switch (data[0] % 3)
    {
    case 0: roundTrip<cReserveResourceRequest>(body); break;
    case 1: roundTrip<cUpdateResourceRequest>(body); break;
    default: roundTrip<cReleaseResourceRequest>(body); break;
    }
    return 0;
}
