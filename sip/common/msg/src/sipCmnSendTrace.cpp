// Trace lines of the sending road and the trace copy of a SIP text.
#include "sipCmnSendTrace.h"

#include "OpRtt.h"
#include "sipCmnTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

bool sipSendTraceOn(unsigned flag, bool callTraceFlag)
{
    return callTraceFlag || sipCmnFlagOn(OpRttInternalTraceTrid, flag);
}

void sipSendTrace(unsigned flag, bool callTraceFlag, int callTraceIndex, const char* src, int line,
                  const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    sipCmnCallTraceV(flag, callTraceFlag, callTraceFlag, callTraceIndex, src, line, format, ap);
    va_end(ap);
}

namespace
{
bool isCredentialHeader(const char* line, std::size_t length)
{
    static const char* const names[] = {"Authorization", "Proxy-Authorization", "X-VAMEX-Access-Token"};
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (colon == nullptr)
        return false;
    std::size_t n = static_cast<std::size_t>(colon - line);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t'))
        --n;
    for (const char* name : names)
        if (std::strlen(name) == n && strncasecmp(line, name, n) == 0)
            return true;
    return false;
}
} // namespace

std::string sipTraceSafeText(const char* text, std::size_t length)
{
    std::string out;
    if (text == nullptr)
        return out;
    out.reserve(length);
    bool inHeaders = true;
    bool hiding = false;
    std::size_t pos = 0;
    bool first = true;
    while (pos < length)
    {
        const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', length - pos));
        const std::size_t end = nl != nullptr ? static_cast<std::size_t>(nl - text) + 1 : length;
        const char* line = text + pos;
        std::size_t lineLen = end - pos;
        std::size_t contentLen = lineLen;
        while (contentLen > 0 && (line[contentLen - 1] == '\n' || line[contentLen - 1] == '\r'))
            --contentLen;
        if (inHeaders && !first)
        {
            if (contentLen == 0)
            {
                inHeaders = false;  // the empty line before the body
                hiding = false;
            }
            else if (line[0] == ' ' || line[0] == '\t')
            {
                // A continuation line belongs to the header above it.
                if (hiding)
                {
                    pos = end;
                    continue;
                }
            }
            else
                hiding = isCredentialHeader(line, contentLen);
            if (hiding)
            {
                const char* colon = static_cast<const char*>(std::memchr(line, ':', contentLen));
                out.append(line, static_cast<std::size_t>(colon - line) + 1);
                out += " <hidden>";
                out.append(line + contentLen, lineLen - contentLen);
                pos = end;
                continue;
            }
        }
        first = false;
        out.append(line, lineLen);
        pos = end;
    }
    return out;
}
