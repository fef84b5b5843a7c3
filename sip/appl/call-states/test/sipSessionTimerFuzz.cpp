// The partner copy of a session timer on arbitrary bytes: the decoder never
// reads outside them and never reports more than it was given.
#include "sipSessionTimer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy so that a read past the end is caught.
    std::vector<char> bytes(data, data + size);
    cSipSessionTimer t;
    const char* cursor = bytes.data();
    int read = 0;
    t.decodeSipSessionTimer(cursor, static_cast<int>(size), read);
    if (read < 0 || read > static_cast<int>(size) || cursor < bytes.data() || cursor > bytes.data() + size)
        std::abort();
    return 0;
}
