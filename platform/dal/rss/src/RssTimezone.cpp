// Time zones of the node database.
#include "RssTimezone.h"

#include <cstring>

#include "DalNodeDb.h"

namespace RSS
{
namespace
{
// Reads and writes the offset text of a time zone by its name. The caller sets the name in the
// entry, and the read fills in the offset of that same entry.
const char* const kTzSchema =
    "CREATE TABLE IF NOT EXISTS rss_timezone(name TEXT PRIMARY KEY, offset_minutes TEXT NOT NULL DEFAULT '')";

DAL::cDalConnection* tzConnection() { return DAL::dalNodeConnection(kTzSchema); }

bool nameUsable(const TimezoneEntry& e)
{
    // Looks for the terminating zero inside the array before the name is used as text; a name that
    // fills the whole array would otherwise be read past its end.
    return std::memchr(e.m_name, '\0', sizeof e.m_name) != nullptr && e.m_name[0] != '\0';
}
} // namespace

int TimezoneTblModifier::readTimezoneEntry(TimezoneEntry& entry)
{
    if (!nameUsable(entry)) return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = tzConnection();
    if (db == nullptr) return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT offset_minutes FROM rss_timezone WHERE name = ?1");
    if (!st.bind(static_cast<const char*>(entry.m_name))) return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    // A missing zone shares the code RSS_NO_SUCH_SUBSCRIBER with the subscriber tables.
    if (rc != DAL::eDalRow::ROW) return rc == DAL::eDalRow::DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    st.columnText(0, entry.m_offsetMinutes);
    return RSS_OK;
}

int rssSeedTimezone(const TimezoneEntry& entry)
{
    // The offset may be empty, but it must be terminated within its array.
    if (!nameUsable(entry) || std::memchr(entry.m_offsetMinutes, '\0', sizeof entry.m_offsetMinutes) == nullptr)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = tzConnection();
    if (db == nullptr) return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_timezone(name, offset_minutes) VALUES(?1, ?2)"
                             " ON CONFLICT(name) DO UPDATE SET offset_minutes = excluded.offset_minutes");
    if (!st.bind(static_cast<const char*>(entry.m_name), static_cast<const char*>(entry.m_offsetMinutes)))
        return RSS_DB_FAILURE;
    // An insert gives no rows, so DONE is its success.
    return st.step() == DAL::eDalRow::DONE ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS
