// A business group's hot-desking data, kept in the node database:
// bg_hotdesk(bg_id PK, max_attempts, timeout_seconds, max_timeouts) holds the
// limits of the log-on dialogue, bg_main_number(bg_id, dn PK) the group's
// main numbers (which never act as shared phones).
#pragma once

#include <cstdint>

namespace BGAPI
{
struct BusinessGroupEntry
{
    int32_t m_bgId = -1;
    int32_t m_hdMaxAttempts = 0;     // wrong entries allowed in one call
    int32_t m_hdTimeoutSeconds = 0;  // supervision of each prompt
    int32_t m_hdMaxTimeouts = 0;     // expired supervisions allowed in one call
};

class BgHdApi
{
public:
    // The group entry.m_bgId: 0 found, 1 bad argument, 2 database failure, 3 none.
    static int getBusinessGroup(BusinessGroupEntry& entry);
    // 0 when dn (at most 30 characters) is a main number of bgId, 1 bad
    // argument, 2 database failure, 3 not a main number.
    static int getMainNumberEntry(int32_t bgId, const char* dn);
    // Steps through the business groups with service data in the order of
    // their ids: the next id above entry.m_bgId (start with -1) into entry,
    // 0; 12 no more groups; 2 database failure.
    static int getNextBusinessGroup(BusinessGroupEntry& entry);
};

// Provisioning (and tests): 0, 1 bad argument, 2 failure.
int bgSeedHotDesk(const BusinessGroupEntry& entry);
int bgSeedMainNumber(int32_t bgId, const char* dn);
} // namespace BGAPI
