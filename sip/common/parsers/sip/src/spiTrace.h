// Internal: trace lines of the parsed-message layer, guarded by the flag of
// the "SIP_PARSER" facility so that nothing is formatted when it is off.
#pragma once

#include "headerFields.h"

bool spiTraceOn(unsigned flag);

// Whether a trace line of the flag is wanted: without a registered facility
// (the usual case) that is known without a call.
inline bool spiTraceWanted(unsigned flag)
{
    return OpRttSipParserTraceTrid >= 0 && spiTraceOn(flag);
}
void spiTraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define SPI_TRACE(flag, fmt, ...)                                                         \
    do                                                                                    \
    {                                                                                     \
        if (spiTraceWanted(flag))                                                             \
            spiTraceLine("[%s_%d] " fmt, "src/headerFields", __LINE__, ##__VA_ARGS__);    \
    } while (0)

#define SPI_ENTER(name)                                                                   \
    do                                                                                    \
    {                                                                                     \
        if (spiTraceWanted(SPI_TRC_ENTRY_EXIT))                                               \
            spiTraceLine("%s =>ENTER %s", "src/headerFields", name);                      \
    } while (0)

#define SPI_EXIT(name)                                                                    \
    do                                                                                    \
    {                                                                                     \
        if (spiTraceWanted(SPI_TRC_ENTRY_EXIT))                                               \
            spiTraceLine("%s <=EXIT %s", "src/headerFields", name);                       \
    } while (0)
