// Data of endpoint profiles: a profile is the subscriber record of its
// index; its class of service is that record's decimal class text. The
// privacy settings of non-subscriber endpoint profiles are kept in
//   rss_ep_privacy(profile_index PK, privacy)
#include "RssSubscriber.h"

#include "DalDb.h"
#include "DalStmt.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace RSS
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS rss_ep_privacy(profile_index INTEGER PRIMARY KEY, privacy INTEGER NOT NULL)";

sqlite3* connection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kSchema); }
} // namespace

int SubSvcTblModifier::readEpProfilePrivacy(int32_t profileId, int& privacy)
{
    if (profileId < 0)
        return RSS_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT privacy FROM rss_ep_privacy WHERE profile_index = ?1");
    if (!st.bind(static_cast<int>(profileId)))
        return RSS_DB_FAILURE;
    switch (st.step())
    {
    case DAL::cDalStmt::STEP_ROW: privacy = st.columnInt(0); return RSS_OK;
    case DAL::cDalStmt::STEP_DONE: return RSS_NO_SUCH_SUBSCRIBER;
    default: return RSS_DB_FAILURE;
    }
}

int rssSeedEpProfilePrivacy(int32_t profileId, int privacy)
{
    if (profileId < 0)
        return RSS_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO rss_ep_privacy(profile_index, privacy) VALUES(?1, ?2)");
    if (!st.bind(static_cast<int>(profileId), privacy))
        return RSS_DB_FAILURE;
    return st.step() == DAL::cDalStmt::STEP_DONE ? RSS_OK : RSS_DB_FAILURE;
}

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
    errno = 0;
    const long value = std::strtol(rec.m_ClassOfServiceId, &end, 10);
    if (end == rec.m_ClassOfServiceId || *end != '\0' || errno != 0 || value < SHRT_MIN || value > SHRT_MAX)
        return RSS_DB_FAILURE;
    cos = static_cast<int16_t>(value);
    return RSS_OK;
}
} // namespace RSS
