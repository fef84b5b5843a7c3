// Time zones of the node database: a name and its offset from UTC.
#pragma once

#include <cstdint>

#include "RssSubscriber.h"

namespace RSS
{
// One time zone: its name and its offset from UTC in minutes as decimal
// text (empty: not provisioned).
struct TimezoneEntry
{
    char m_name[RSS_SUBSCRIBER_ID_SIZE] = {};   // at most 41 characters
    char m_offsetMinutes[RSS_NUMBER_TEXT_SIZE] = {};
};

class TimezoneTblModifier
{
public:
    // Fills the entry of entry.m_name: RSS_OK, RSS_NO_SUCH_SUBSCRIBER when
    // there is none, RSS_BAD_ARGUMENT for an empty or unterminated name,
    // RSS_DB_FAILURE.
    static int readTimezoneEntry(TimezoneEntry& entry);
};

// Provisions a time zone (replacing one of the same name); RSS_OK or an
// error as above.
int rssSeedTimezone(const TimezoneEntry& entry);
} // namespace RSS
