// Fuzz target: the parse entry over any received text (no dispatcher is
// registered, so answers are refused by the messaging and dropped).
#include "sipParseRun.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    sigutilstest::parseAsParseThread(reinterpret_cast<const char*>(data), size, static_cast<int32_t>(size % 3));
    return 0;
}
