// The decoder of a call application's base part on arbitrary bytes: it
// never reads outside the bytes, never moves past their end, and leaves the
// key terminated.
#include "sipBaseCallpAppl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy so that a read past the end is caught.
    std::vector<char> bytes(data, data + size);
    cSipBaseCallpAppl appl;
    const char* cursor = bytes.data();
    int end = static_cast<int>(size);
    int offset = 0;
    appl.sipDecodeBaseCallpAppl(nullptr, nullptr, cursor, end, offset);
    if (offset < 0 || offset > end || cursor != bytes.data() + offset)
        std::abort();
    if (::strnlen(appl.m_callId, sizeof appl.m_callId) == sizeof appl.m_callId)
        std::abort();
    return 0;
}
