// Keyset information of endpoint profiles (RSS): what the node keeps per
// keyset profile, kept in the node database as
//   rss_keyset_info(profile_id PK, cfwd_notify, private_line)
// The settings read by the signalling manager: whether the phones of the
// profile are told the call-forward state of their lines, and whether the
// line is private (keyset privacy).
#pragma once

#include "RssSubscriber.h"

#include <cstdint>
#include <list>

namespace RSS
{
// One line appearance on a keyset's keys: the line's DN and the two modes
// kept with it (RssKeysetLines.h), in the keyset's line order.
struct KeysetLineAppearance
{
    char m_dn[RSS_SUBSCRIBER_DN_SIZE] = {};
    int32_t m_mode1 = 0;
    int32_t m_mode2 = 0;
};

struct KeysetInfo
{
    int32_t m_profileId = -1;
    // 1: the phones are notified of their lines' call-forward state.
    uint8_t m_cfwdNotifyIndicator = 1;
    // 1: the keyset line is private (privacy invoked).
    uint8_t m_privateLine = 0;
    // The line appearances of the keyset, in the order they were provisioned.
    std::list<KeysetLineAppearance> m_lineAppearances;
};

class KeysetInfoTblModifier
{
public:
    // Fills the record of info.m_profileId, its line appearances included:
    // RSS_OK, RSS_NO_SUCH_SUBSCRIBER when the profile has none (the record
    // untouched), RSS_BAD_ARGUMENT for a negative id, RSS_DB_FAILURE.
    static int readKeysetInfoEntry(KeysetInfo& info);
    // The subscribers that carry an appearance of the line rec names (its
    // m_SubscriberID): the line itself first, then every keyset that has it
    // on a key, in keyset-index order. RSS_OK (the line alone when no keyset
    // has it), RSS_NO_SUCH_SUBSCRIBER (no such line), RSS_BAD_ARGUMENT (id
    // empty or not terminated), RSS_DB_FAILURE.
    static int getDNsWSpecificLineApp(const SubscriberSvc& rec, std::list<SubscriberSvc>& carriers);
};

// Provisions (or replaces) the keyset information of a profile: RSS_OK or
// an error as above.
int rssSeedKeysetInfo(const KeysetInfo& info);
} // namespace RSS
