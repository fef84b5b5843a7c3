// Fuzz target of the parser of the digits dialled after a hot-desking
// access code: any bytes parse within their length, and a well-formed
// result has terminated fields of digits within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AhdDialString.h"

namespace
{
void checkField(const char* field, std::size_t bound)
{
    const std::size_t n = ::strnlen(field, bound + 1);
    if (n > bound) std::abort();
    for (std::size_t i = 0; i < n; ++i)
        if (field[i] < '0' || field[i] > '9') std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    sAhdDialString out;
    const bool ok = ahdParseDialString(reinterpret_cast<const char*>(data), size, out);
    if (!ok && (out.m_home[0] != '\0' || out.m_pin[0] != '\0' || out.m_dest[0] != '\0')) std::abort();
    checkField(out.m_home, AHD_HOME_MAX);
    checkField(out.m_pin, AHD_PIN_MAX);
    checkField(out.m_flag, AHD_FLAG_MAX);
    checkField(out.m_dest, AHD_DEST_MAX);
    if (out.m_hasDest && (std::strcmp(out.m_flag, "1") != 0 || out.m_dest[0] == '\0')) std::abort();
    return 0;
}
