// Fuzz target of the registration-path frame decoders: the first byte
// chooses the record, the rest is its frame. What decodes is encoded again
// and must decode again to the same length.
#include "XdmAccessToken.h"
#include "XdmEndpointContact.h"
#include "XdmPropagateContacts.h"
#include "XdmRegisterContact.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
template <class T>
void roundTrip(const uint8_t* data, int size)
{
    T record;
    int remaining = size;
    const int n = record.decode(data, remaining);
    if (n == 0)
        return;
    if (n < 4 || n > size || remaining != size - n)
        std::abort();
    std::vector<unsigned char> out(8192);
    int space = static_cast<int>(out.size());
    const int again = record.encode(out.data(), space);
    if (again == 0)
        std::abort();
    T back;
    int left = again + 1;  // one byte more: a frame must not need to end the buffer
    out[static_cast<std::size_t>(again)] = 0;
    if (back.decode(out.data(), left) != again)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    const int rest = static_cast<int>(size - 1);
    switch (data[0] % 8)
    {
    case 0: roundTrip<XdmEndpointContact_t>(data + 1, rest); break;
    case 1: roundTrip<XdmRegisterContact_t>(data + 1, rest); break;
    case 2: roundTrip<XdmRegisterContactRequest_t>(data + 1, rest); break;
    case 3: roundTrip<XdmRegisterContactAck_t>(data + 1, rest); break;
    case 4: roundTrip<XdmAccessToken_t>(data + 1, rest); break;
    case 5: roundTrip<XdmAccessTokenAck_t>(data + 1, rest); break;
    case 6: roundTrip<XDM::XdmPropagateDynamicContactReg_t>(data + 1, rest); break;
    default: roundTrip<XDM::XdmRemoveDbRegRecord_t>(data + 1, rest); break;
    }
    return 0;
}
