// The shell's trace line: the text with the call's context id in front.
#include "CshDefs.h"

#include <cstdarg>
#include <cstdio>

#include "UceEnumNames.h"

void CshTraceLine(int level, const char* format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) {
        UCE_TRACE(CSH_TRC_FACILITY, 2, "Conf Shell Trace : Error printing arguments.");
        return;
    }
    UCE_TRACE(CSH_TRC_FACILITY, level, "Conf Shell(%s)::%s", ctxToStr(UceCurrCtxname), text);
}
