// The tables kept beside the subscriber records (the public-number
// indicator, the presence flag), for the record's own read: it reads them
// with the record in one statement and shares what it read with their
// readers.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace RSS
{
// The calling thread's connection to the node database with both tables
// made; null when it cannot be opened.
sqlite3* rssNumberConnection();
sqlite3* rssPresenceConnection();

// Keeps the presence flag of the subscriber as read under the generation
// (DalChangeWatch.h: dalReadGeneration, taken before the read), for
// rssReadPresenceFlag.
void rssKeepPresenceFlag(uint64_t generation, const char* id, uint8_t presenceFlag);
} // namespace RSS
