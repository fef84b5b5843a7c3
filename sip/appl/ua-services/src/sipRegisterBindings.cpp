// The Contact lines of a REGISTER's 200 (see the header).
#include "sipRegisterBindings.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>

namespace
{
bool isScanSpace(char ch)
{
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

// A decimal number read from [at, end): blanks first, a sign, at least one
// digit; a value beyond the type's range gives its bound. at moves past
// what was read; false (at unchanged) without a number.
bool scanInteger(const char*& at, const char* end, long long& value)
{
    const char* p = at;
    while (p < end && isScanSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p == end || *p < '0' || *p > '9')
        return false;
    const char* const digitsAt = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    // The digits as a magnitude, then the sign: the lowest value's
    // magnitude is one more than the highest value.
    unsigned long long magnitude = 0;
    const bool fits = std::from_chars(digitsAt, p, magnitude).ec == std::errc();
    constexpr auto kMax = static_cast<unsigned long long>(LLONG_MAX);
    if (negative)
        value = !fits || magnitude > kMax ? LLONG_MIN : -static_cast<long long>(magnitude);
    else
        value = !fits || magnitude > kMax ? LLONG_MAX : static_cast<long long>(magnitude);
    at = p;
    return true;
}
} // namespace

void sipAppendBindingLine(std::string& lines, std::string_view uri, int64_t expiration, int64_t timeToLive,
                          int64_t now)
{
    if (timeToLive <= 0 || uri.empty())
        return;
    const int64_t left = expiration > 0 ? expiration - now : timeToLive;
    if (left <= 0)
        return;
    char digits[24];
    const std::size_t digitCount =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, left).ptr - digits);
    lines.append("Contact: <").append(uri).append(">;expires=").append(digits, digitCount).append("\r\n");
}

std::string sipBindingLinesOf(std::string_view bindings, int64_t now)
{
    std::string lines;
    sipAppendBindingLinesOf(lines, bindings, now);
    return lines;
}

void sipAppendBindingLinesOf(std::string& lines, std::string_view bindings, int64_t now)
{
    // A line takes about what its binding's text takes, and "Contact: <",
    // ">;expires=" and the line end: room for one more line in one block.
    lines.reserve(lines.size() + bindings.size() + 64);
    const char* at = bindings.data();
    const char* const last = at + bindings.size();
    while (at < last)
    {
        // One line, read where it is.
        const char* end = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(last - at)));
        if (end == nullptr)
            end = last;
        const char* p = at;
        at = end + 1;
        long long expiration = 0;
        long long timeToLive = 0;
        if (!scanInteger(p, end, expiration) || !scanInteger(p, end, timeToLive))
            continue;
        while (p < end && isScanSpace(*p))
            ++p;
        if (p < end)
            sipAppendBindingLine(lines, std::string_view(p, static_cast<std::size_t>(end - p)), expiration,
                                 timeToLive, now);
    }
}
