// Data of endpoint profiles: a profile is the subscriber record of its
// index; its class of service is that record's decimal class text. The
// privacy settings of non-subscriber endpoint profiles are kept in
//   rss_ep_privacy(profile_index PK, privacy)
#include "RssSubscriber.h"

#include "RssSideTables.h"

#include "DalNodeDb.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace RSS
{
namespace
{
// One privacy value per profile index. The table is separate from the subscriber record, so a
// profile can have a row here without being a subscriber.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS rss_ep_privacy(profile_index INTEGER PRIMARY KEY, privacy INTEGER NOT NULL)";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }
} // namespace

// Opens this table's connection to code outside this source, where connection() is not visible.
DAL::cDalConnection* rssEpPrivacyConnection() { return connection(); }

// privacy is set only on RSS_OK. RSS_NO_SUCH_SUBSCRIBER means here that no privacy was stored for
// the index; it says nothing about a subscriber record.
int SubSvcTblModifier::readEpProfilePrivacy(int32_t profileId, int& privacy)
{
    if (profileId < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT privacy FROM rss_ep_privacy WHERE profile_index = ?1");
    if (!st.bind(static_cast<int>(profileId)))
        return RSS_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW: privacy = st.columnInt(0); return RSS_OK;
    case DAL::eDalRow::DONE: return RSS_NO_SUCH_SUBSCRIBER;
    default: return RSS_DB_FAILURE;
    }
}

int rssSeedEpProfilePrivacy(int32_t profileId, int privacy)
{
    if (profileId < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // A second seeding of the same index replaces the value.
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_ep_privacy(profile_index, privacy) VALUES(?1, ?2)"
                             " ON CONFLICT(profile_index) DO UPDATE SET privacy = excluded.privacy");
    if (!st.bind(static_cast<int>(profileId), privacy))
        return RSS_DB_FAILURE;
    return st.step() == DAL::eDalRow::DONE ? RSS_OK : RSS_DB_FAILURE;
}

// Reads the subscriber record by index and converts its class text to a number. cos is written
// only when the whole conversion succeeded.
int SubSvcTblModifier::readSubSvcClassOfServiceId(int32_t profileId, int16_t& cos)
{
    if (profileId < 0)
        return RSS_BAD_ARGUMENT;
    SubscriberSvc rec;
    rec.m_SubscriberIndex = profileId;
    const int rc = readSubSvcEntry(rec);
    if (rc != RSS_OK)
        return rc;
    char* end = nullptr;
    // Cleared first because strtol reports overflow through errno but leaves it alone on success.
    errno = 0;
    const long value = std::strtol(rec.m_ClassOfServiceId, &end, 10);
    // The text must be a whole number within the range of int16_t: "7" gives 7, while an empty
    // text, "7x" and "40000" are refused. Such a record counts as RSS_DB_FAILURE, since the
    // subscriber was found but its data cannot be used.
    if (end == rec.m_ClassOfServiceId || *end != '\0' || errno != 0 || value < SHRT_MIN || value > SHRT_MAX)
        return RSS_DB_FAILURE;
    cos = static_cast<int16_t>(value);
    return RSS_OK;
}
} // namespace RSS
