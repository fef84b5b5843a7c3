// Warning header of this system (RFC 3261 20.43).
#include "sipWarningHeader.h"

#include "sipCmnControl.h"

#include <cstring>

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
