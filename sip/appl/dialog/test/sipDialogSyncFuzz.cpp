// The partner decoder of a dialog on arbitrary bytes: it never reads
// outside the bytes and leaves every text field terminated.
#include "sipDialogBase.h"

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy so that a read past the end is caught.
    std::vector<char> bytes(data, data + size);
    cSipDialogBase d;
    d.decodeItems(bytes.data(), static_cast<int>(size));
    checkText(d.m_key);
    checkText(d.m_callId);
    checkText(d.m_localUri);
    checkText(d.m_remoteUri);
    checkText(d.m_remoteTargetSet.m_contact);
    checkText(d.m_routeSet.m_host);
    if (d.m_routeSet.m_count < 0 || d.m_routeSet.m_count > SIP_ROUTE_SET_MAX)
        std::abort();
    for (int i = 0; i < d.m_routeSet.m_count; ++i)
    {
        const char* route = d.m_routeSet.getRoute(i);
        if (route == nullptr || ::strnlen(route, SIP_ROUTE_MAX_LEN + 1) > SIP_ROUTE_MAX_LEN)
            std::abort();
    }
    checkText(d.m_subscriberDn);
    return 0;
}
