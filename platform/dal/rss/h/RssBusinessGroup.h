// Business groups of the subscriber data (RSS): a group's id and its name,
// kept in the node database, table rss_business_group(bg_id PK, name),
// seeded at install or by tests.
#pragma once

#include "RssSubscriber.h"

#include <cstdint>

namespace RSS
{
constexpr int RSS_BG_NAME_SIZE = 65;  // at most 64 characters and a NUL

struct BGBusinessGrp
{
    int32_t m_bgId = -1;
    char m_bgName[RSS_BG_NAME_SIZE] = {};
};

class BGBusinessGrpTblModifier
{
public:
    // The update type a reader passes (a read of the committed data).
    static constexpr int RSS_READ_COMMITTED = 2;
    // Fills the group of rec.m_bgId: RSS_OK with its name,
    // RSS_NO_SUCH_SUBSCRIBER (no such group, rec untouched), RSS_BAD_ARGUMENT
    // (id below 1, an update type other than 2), RSS_DB_FAILURE.
    static int readBGBusinessGrpEntry(int updateType, BGBusinessGrp& rec);
};

// Provisions (or renames) a group: RSS_OK, RSS_BAD_ARGUMENT (id below 1, a
// name of more than 64 characters), RSS_DB_FAILURE.
int rssSeedBusinessGroup(int32_t bgId, const char* name);
} // namespace RSS
