// The tables kept beside the subscriber records (the public-number
// indicator, the presence flag), for the record's own read: it reads them
// with the record in one statement and shares what it read with their
// readers.
#pragma once

#include "DalNodeDb.h"

#include <cstdint>

namespace RSS
{
// The calling thread's connection to the node database with both tables
// made; null when it cannot be opened.
DAL::cDalConnection* rssNumberConnection();
DAL::cDalConnection* rssPresenceConnection();

// Keeps the presence flag of the subscriber as read under the generation
// (DalNodeDb.h: dalNodeReadGeneration, taken before the read), for
// rssReadPresenceFlag.
void rssKeepPresenceFlag(uint64_t generation, const char* id, uint8_t presenceFlag);
} // namespace RSS
