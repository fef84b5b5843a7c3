// The bandwidth manager's answers as the call engine receives them, on
// arbitrary bytes. The first byte picks the platform message type (reserve,
// update, release answer); the rest is the body. An answer that decodes
// encodes again to a body that decodes to the same answer: what the decoder
// took is what the body said.
#include "RmMsg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const int32_t kTypes[] = {SRS_RM_RESERVE_RESOURCE_RESPONSE, SRS_RM_UPDATE_RESOURCE_RESPONSE,
                          SRS_RM_RELEASE_RESOURCE_RESPONSE};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t type = kTypes[data[0] % 3];
    // An exact-size copy so that a read past the end is caught.
    const std::vector<uint8_t> body(data + 1, data + size);
    const std::unique_ptr<cRmResponseBase> msg =
        decodeRmMsg(type, body.data(), static_cast<int>(body.size()));
    if (msg == nullptr)
        return 0;
    std::vector<uint8_t> first(body.size() + 64);
    const int n = encodeRmMsg(*msg, first.data(), static_cast<int>(first.size()));
    if (n <= 0 || static_cast<std::size_t>(n) > body.size())
        std::abort();
    const std::unique_ptr<cRmResponseBase> again = decodeRmMsg(type, first.data(), n);
    if (again == nullptr)
        std::abort();
    std::vector<uint8_t> second(first.size());
    if (encodeRmMsg(*again, second.data(), static_cast<int>(second.size())) != n ||
        std::memcmp(first.data(), second.data(), static_cast<std::size_t>(n)) != 0)
        std::abort();
    return 0;
}
