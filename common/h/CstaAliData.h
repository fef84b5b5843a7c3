// One emergency location result of a device as the location provider
// answers it and the emergency-location handling keeps it (4504 bytes, copied
// whole): the return code (0 .. 3; it selects which elements the events
// carry), the answering database and its number, the response time (the
// configured time-out for a time-out), the key, the trunk and the raw data.
// Texts are read within their fields: a provider need not end them.
#pragma once

#include <cstdint>

struct sCstaAliData
{
    int32_t m_returnCode;
    char m_dbInfo[260];
    int32_t m_dbInfoNumber;
    int32_t m_time;
    char m_aliKey[129];
    char m_trunk[6];
    char m_rawData[4097];
};
static_assert(sizeof(sCstaAliData) == 4504);
