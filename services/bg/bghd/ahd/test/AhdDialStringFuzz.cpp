// Fuzz target of the parser of the digits dialled after a hot-desking
// access code: any bytes split within their length into terminated fields
// that hold no separator, a destination only behind the flag "1".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AhdDialString.h"

namespace
{
void checkField(const char* field)
{
    const std::size_t n = ::strnlen(field, AHD_DIAL_MAX + 1);
    if (n > AHD_DIAL_MAX) std::abort();
    if (std::memchr(field, '#', n) != nullptr) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    sAhdDialString out;
    ahdParseDialString(reinterpret_cast<const char*>(data), size, out);
    checkField(out.m_home);
    checkField(out.m_pin);
    checkField(out.m_flag);
    checkField(out.m_dest);
    if (out.m_hasDest && (std::strcmp(out.m_flag, "1") != 0 || out.m_dest[0] == '\0')) std::abort();
    return 0;
}
