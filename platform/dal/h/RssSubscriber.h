// Subscriber data (RSS): the subscriber record read by subscriber index.
// Kept in the node database, table rss_subscriber(subscriber_index PK,
// subscriber_dn); seeded at install or by tests through rssSeedSubscriber.
#pragma once

#include <cstdint>

namespace RSS
{
// Result codes of the subscriber-data calls.
enum eRssResult : int
{
    RSS_OK = 0,
    RSS_BAD_ARGUMENT = 1,
    RSS_DB_FAILURE = 2,
    RSS_NO_SUCH_SUBSCRIBER = 3,
};

constexpr int RSS_SUBSCRIBER_DN_SIZE = 32;  // DN text and its NUL

struct SubscriberSvc
{
    int32_t m_subscriberIndex = -1;
    char m_subscriberDN[RSS_SUBSCRIBER_DN_SIZE] = {};
};

class SubSvcTblModifier
{
public:
    // Fills the record of rec.m_subscriberIndex. RSS_OK, RSS_NO_SUCH_SUBSCRIBER
    // (record untouched), RSS_DB_FAILURE.
    static int readSubSvcEntry(SubscriberSvc& rec);
};

// Install-time seeding (and tests): RSS_OK or RSS_BAD_ARGUMENT / RSS_DB_FAILURE.
int rssSeedSubscriber(int32_t subscriberIndex, const char* dn);
} // namespace RSS
