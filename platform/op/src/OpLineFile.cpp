#include "OpLineFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace op
{
std::string formatBounded(std::size_t maxLength, const char* format, va_list args)
{
    if (format == nullptr)
        return std::string();
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return std::string();
    if (static_cast<std::size_t>(needed) < sizeof small)
        return std::string(small, static_cast<std::size_t>(needed) < maxLength ? needed : maxLength);
    const std::size_t length = static_cast<std::size_t>(needed) < maxLength ? needed : maxLength;
    std::vector<char> big(length + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), length);
}
} // namespace op
