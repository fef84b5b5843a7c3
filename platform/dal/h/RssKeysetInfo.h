// Keyset information of endpoint profiles (RSS): what the node keeps per
// keyset profile, kept in the node database as
//   rss_keyset_info(profile_id PK, cfwd_notify, private_line)
// The settings read by the signalling manager: whether the phones of the
// profile are told the call-forward state of their lines, and whether the
// line is private (keyset privacy).
#pragma once

#include "RssSubscriber.h"

#include <cstdint>

namespace RSS
{
struct KeysetInfo
{
    int32_t m_profileId = -1;
    // 1: the phones are notified of their lines' call-forward state.
    uint8_t m_cfwdNotifyIndicator = 1;
    // 1: the keyset line is private (privacy invoked).
    uint8_t m_privateLine = 0;
};

class KeysetInfoTblModifier
{
public:
    // Fills the record of info.m_profileId: RSS_OK, RSS_NO_SUCH_SUBSCRIBER
    // when the profile has none (the record untouched), RSS_BAD_ARGUMENT for
    // a negative id, RSS_DB_FAILURE.
    static int readKeysetInfoEntry(KeysetInfo& info);
};

// Provisions (or replaces) the keyset information of a profile: RSS_OK or
// an error as above.
int rssSeedKeysetInfo(const KeysetInfo& info);
} // namespace RSS
