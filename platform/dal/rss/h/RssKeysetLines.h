// Keysets of the subscriber data (RSS): which subscribers are keysets (or
// phantom lines, lines without a phone of their own), and the appearances of
// other lines on a keyset's keys. Kept in the node database as
//   rss_keyset(profile_id PK, primary_line, phantom_line)
//   rss_keyset_line(keyset_index, line_dn, mode1, mode2, PK(keyset_index, line_dn))
// keyed by the subscriber index of the keyset. The privacy of a keyset is
// its keyset information's private-line setting (RssKeysetInfo.h).
#pragma once

#include "RssKeysetInfo.h"
#include "RssSubscriber.h"

#include <cstdint>
#include <list>

namespace RSS
{
// The answer of checkForKeysetLineAppearance when the line appears on the keyset.
constexpr int RSS_KEYSET_LINE_APPEARANCE = 57;

struct KeysetProfile
{
    int32_t m_profileId = -1;
    int32_t m_PrimaryLine = 0;
    // Non-zero: the subscriber is a phantom line.
    int32_t m_PhantomLine = 0;
};

// True when rec.m_SubscriberID names a subscriber provisioned as a keyset
// (or phantom line); false also when it cannot be read.
bool isSubKeyset(const SubscriberSvc& rec);
// Fills rec.m_SubscriberIndex from rec.m_SubscriberID: RSS_OK,
// RSS_NO_SUCH_SUBSCRIBER, RSS_BAD_ARGUMENT, RSS_DB_FAILURE.
int readSubscriberIndexFromId(SubscriberSvc& rec);
// The keyset of profile.m_profileId: RSS_OK, RSS_NO_SUCH_SUBSCRIBER (the
// record untouched), RSS_BAD_ARGUMENT (negative id), RSS_DB_FAILURE.
int readKeysetProfile(KeysetProfile& profile);
// Whether lineDn appears on the keyset whose subscriber index is the decimal
// text keysetIndex: RSS_KEYSET_LINE_APPEARANCE with its two modes,
// RSS_NO_SUCH_SUBSCRIBER (modes set to 0), RSS_BAD_ARGUMENT, RSS_DB_FAILURE.
int checkForKeysetLineAppearance(const char* keysetIndex, const char* lineDn, int& mode1, int& mode2);

// The line appearances of the keyset keysetIndex in provisioning order:
// RSS_OK (an empty list for none), RSS_BAD_ARGUMENT (negative index),
// RSS_DB_FAILURE.
int rssReadKeysetLines(int32_t keysetIndex, std::list<KeysetLineAppearance>& lines);
// The keysets (their subscriber indexes, ascending) that have lineDn on a
// key: RSS_OK (an empty list for none), RSS_BAD_ARGUMENT, RSS_DB_FAILURE.
int rssReadKeysetsWithLine(const char* lineDn, std::list<int32_t>& keysets);

// Provisioning (and tests): RSS_OK or RSS_BAD_ARGUMENT / RSS_DB_FAILURE.
int rssSeedKeysetProfile(const KeysetProfile& profile);
int rssSeedKeysetLine(int32_t keysetIndex, const char* lineDn, int mode1, int mode2);
} // namespace RSS
