// Subscriber data (RSS): numbering plans by id and the LoST
// (location-to-service translation) server of a business group. Kept in the
// node database, tables rss_numplan(npid PK, name) and
// rss_lost_server(bg_id PK, lost_server_id), seeded at install or by tests.
#pragma once

#include "RssSubscriber.h"

#include <cstdint>

namespace RSS
{
constexpr int RSS_NUMPLAN_NAME_SIZE = 33;

struct NumplanEntry
{
    int32_t m_npid = 0;
    char m_name[RSS_NUMPLAN_NAME_SIZE] = {};
};

class NumplanTblModifier
{
public:
    // The plan of entry.m_npid: RSS_OK with its name, RSS_NO_SUCH_SUBSCRIBER
    // (no such plan), RSS_BAD_ARGUMENT (negative id), RSS_DB_FAILURE.
    static int readNumplanEntry(NumplanEntry& entry);
};

class LostSrvUtils
{
public:
    // The LoST server id assigned to the business group; 0 when none (or
    // the data cannot be read).
    static int lostServerIdFromBg(int& bgId);
};

int rssSeedNumplan(int32_t npid, const char* name);
int rssSeedLostServer(int32_t bgId, int32_t lostServerId);
} // namespace RSS
