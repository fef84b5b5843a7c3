// The tables kept beside the subscriber records (the public-number
// indicator, the presence flag, an endpoint profile's privacy), for the record's own read: it reads them
// with the record in one statement and shares what it read with their
// readers.
#pragma once

#include "DalNodeDb.h"

#include <cstddef>
#include <cstdint>

namespace RSS
{
// The calling thread's connection to the node database with both tables
// made; null when it cannot be opened.
DAL::cDalConnection* rssNumberConnection();
DAL::cDalConnection* rssPresenceConnection();
// The same with the privacy settings of endpoint profiles made.
DAL::cDalConnection* rssEpPrivacyConnection();

// Reads the one text column of a side table's row of a subscriber (sql: a
// SELECT with the id as ?1) into out (size bytes): RSS_OK,
// RSS_NO_SUCH_SUBSCRIBER (no row), RSS_BAD_ARGUMENT (the text does not fit),
// RSS_DB_FAILURE.
int rssReadSideText(DAL::cDalConnection* db, const char* sql, const char* id, char* out, std::size_t size);

// Keeps the presence flag of the subscriber as read under the generation
// (DalNodeDb.h: dalNodeReadGeneration, taken before the read), for
// rssReadPresenceFlag.
void rssKeepPresenceFlag(uint64_t generation, const char* id, uint8_t presenceFlag);
} // namespace RSS
