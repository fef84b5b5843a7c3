// Header lines appended by the SIP code: Warning, Retry-After, Date and the
// mobile-client header.
#include "sipWarningHeader.h"

#include "sipCmnControl.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace
{
// Appends a caller's text to a header line: a line end inside it would
// start a header of its own, so CR and LF become blanks.
void appendLineText(std::string& text, const char* value)
{
    for (const char* p = value; *p != '\0'; ++p)
        text += (*p == '\r' || *p == '\n') ? ' ' : *p;
}
} // namespace

void constructWarningHeader(std::string& text, int code, const char* reason, XLA::ContactAddrType addrType,
                            bool endWithCRLF)
{
    if (!endWithCRLF)
        text += "\r\n";
    text += "Warning: ";
    text += std::to_string(code);
    text += ' ';
    text += sipCmnControl.getVirtualIpAddrDotted(addrType);
    text += " \"";
    // The warn-text is a quoted string: '"' and '\' are escaped, and a line
    // end in the reason must not start a header of its own.
    const size_t n = (reason != nullptr) ? strnlen(reason, SIP_WARNING_MAX_REASON) : 0;
    for (size_t i = 0; i < n; ++i)
    {
        const char c = reason[i];
        if (c == '"' || c == '\\')
        {
            text += '\\';
            text += c;
        }
        else if (c == '\r' || c == '\n')
            text += ' ';
        else
            text += c;
    }
    text += '"';
    if (endWithCRLF)
        text += "\r\n";
}

void constructRetryAfterHeader(std::string& text, int seconds, const char* comment, bool endLine)
{
    if (!endLine)
        text += "\r\n";
    text += "Retry-After: ";
    text += std::to_string(seconds);
    if (comment != nullptr)
    {
        text += " (";
        appendLineText(text, comment);
        text += ')';
    }
    if (endLine)
        text += "\r\n";
}

void constructDateHeader(std::string& text)
{
    struct timeval now{};
    ::gettimeofday(&now, nullptr);
    // The line names whole seconds: each thread formats it once a second
    // and appends the same text for every message of that second.
    thread_local time_t tSecs = -1;
    thread_local char tLine[64] = {};
    thread_local std::size_t tLength = 0;
    const time_t secs = now.tv_sec;
    if (secs != tSecs)
    {
        struct tm utc{};
        ::gmtime_r(&secs, &utc);
        // The C locale's English day and month names (RFC 3261 20.17).
        static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const int n = std::snprintf(tLine, sizeof(tLine), "Date: %s, %02d %s %04d %02d:%02d:%02d GMT\r\n",
                                    days[utc.tm_wday % 7], utc.tm_mday, months[utc.tm_mon % 12], utc.tm_year + 1900,
                                    utc.tm_hour, utc.tm_min, utc.tm_sec);
        tLength = n > 0 && static_cast<std::size_t>(n) < sizeof(tLine) ? static_cast<std::size_t>(n) : 0;
        tSecs = tLength != 0 ? secs : -1;
    }
    text.append(tLine, tLength);
}

void sipConstructXBrandelYRVO(std::string& text, const char* value)
{
    if (value == nullptr || *value == '\0')
        return;
    text += "X-Brandel-YRVO: ";
    appendLineText(text, value);
    text += "\r\n";
}
