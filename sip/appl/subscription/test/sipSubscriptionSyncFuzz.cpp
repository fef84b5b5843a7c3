// The partner decoders of a subscription on arbitrary bytes: they never
// read outside the bytes, never consume more than given, and leave every
// text field terminated. (This process has no store: a subscription that
// would be made or a dialog that would be found is not.)
#include "sipSubscription.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
template <std::size_t N>
void checkText(const char (&field)[N])
{
    if (::strnlen(field, N) == N)
        std::abort();
}

void checkRecord(const cSubscription& s)
{
    checkText(s.m_dn);
    checkText(s.m_eventStr);
    checkText(s.m_epAddr);
    checkText(s.m_queueUri);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy so that a read past the end is caught.
    std::vector<char> bytes(data, data + size);
    const int len = static_cast<int>(size);
    const char* end = bytes.data() + size;

    cSubscription s;
    const char* cursor = bytes.data();
    int remaining = len;
    cSubscription::decode(cursor, remaining, &s);
    if (remaining < 0 || remaining > len || cursor < bytes.data() || cursor > end)
        std::abort();
    checkRecord(s);

    // As an owner hands a message over: the first item's header read.
    if (size >= sizeof(sipEncodeDecode::Header))
    {
        for (const bool byDn : {false, true})
        {
            sipEncodeDecode::Header item{};
            std::memcpy(&item, bytes.data(), sizeof item);
            int total = len;
            int consumed = static_cast<int>(sizeof item);
            const char* at = bytes.data() + sizeof item;
            const eSyncOp op = size % 3 == 0 ? eOpDeleteSubscription
                                             : (size % 3 == 1 ? eOpSendSubscriptionData : eOpSendNotifyIndex);
            cSubscription::decodeSubscriptionOrDialog(total, consumed, at, op, item, nullptr, byDn);
            if (consumed < 0 || consumed > len || at < bytes.data() || at > end)
                std::abort();
        }
    }
    return 0;
}
