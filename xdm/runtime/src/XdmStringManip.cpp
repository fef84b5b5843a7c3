// Text copies for SQL texts.
#include "XdmStringManip.h"

#include "XdmServerTrace.h"

#include <cctype>
#include <cstring>

namespace XDM
{
namespace
{
bool refused(const char* target, unsigned targetSize, const char* source, unsigned count)
{
    return target == nullptr || targetSize == 0 || source == nullptr || count == 0 || targetSize <= count;
}

// The source's length within the first count characters (it may end sooner).
unsigned takenLength(const char* source, unsigned count)
{
    const void* end = std::memchr(source, '\0', count);
    return end != nullptr ? static_cast<unsigned>(static_cast<const char*>(end) - source) : count;
}
} // namespace

bool XdmStringManip::trimSpaces(char* target, unsigned targetSize, const char* source, unsigned count)
{
    if (refused(target, targetSize, source, count))
        return false;
    unsigned begin = 0;
    unsigned end = takenLength(source, count);
    while (begin < end && source[begin] == ' ')
        ++begin;
    while (end > begin && source[end - 1] == ' ')
        --end;
    std::memcpy(target, source + begin, end - begin);
    target[end - begin] = '\0';
    return true;
}

bool XdmStringManip::toLower(char* target, unsigned targetSize, const char* source, unsigned count)
{
    if (refused(target, targetSize, source, count))
        return false;
    const unsigned n = takenLength(source, count);
    for (unsigned i = 0; i < n; ++i)
        target[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(source[i])));
    target[n] = '\0';
    return true;
}

bool XdmStringManip::escape(char* target, unsigned targetSize, const char* source, unsigned count)
{
    if (target == nullptr || source == nullptr || targetSize == 0 || count == 0 || count >= targetSize)
        return false;
    const unsigned n = takenLength(source, count);
    unsigned used = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        const unsigned need = source[i] == '\'' ? 2 : 1;
        if (used + need + 1 > targetSize)
        {
            target[0] = '\0';
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Target buffer not large enough to fit the escaped string",
                             "XdmStringManip::escape", __LINE__);
            return false;
        }
        target[used++] = source[i];
        if (need == 2)
            target[used++] = '\'';
    }
    target[used] = '\0';
    return true;
}
std::string XdmStringManip::quote(const char* text)
{
    std::string out = "'";
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p)
    {
        out += *p;
        if (*p == '\'')
            out += '\'';
    }
    return out + "'";
}
} // namespace XDM
