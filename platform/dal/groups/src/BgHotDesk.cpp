// A business group's hot-desking limits and main numbers (BgHotDesk.h).
#include "BgHotDesk.h"

#include <cstring>

#include "BgApi.h"
#include "DalNodeDb.h"

namespace BGAPI
{
namespace
{
// Keeps the hot-desking limits and main numbers of business groups and walks through the groups
// that have service data. Limits and main numbers live in the two tables of this schema, while the
// walk reads bg_service_entry, which belongs to the service entry code. A step of the walk yields
// only an id, so a caller that wants the limits passes the same entry on to getBusinessGroup,
// which can answer 3 for a group without them.
const char* const kHotDeskSchema =
    "CREATE TABLE IF NOT EXISTS bg_hotdesk(bg_id INTEGER PRIMARY KEY, max_attempts INTEGER NOT NULL,"
    " timeout_seconds INTEGER NOT NULL, max_timeouts INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS bg_main_number(bg_id INTEGER NOT NULL, dn TEXT NOT NULL, PRIMARY KEY(bg_id, dn))";

DAL::cDalConnection* hotDeskConnection() { return DAL::dalNodeConnection(kHotDeskSchema); }

bool dnOk(const char* dn) { return dn != nullptr && dn[0] != '\0' && std::strlen(dn) < BG_DN_SIZE; }
} // namespace

// The id in entry selects the row and only the three limits are written, so they keep their old
// values on any result but 0.
int BgHdApi::getBusinessGroup(BusinessGroupEntry& entry)
{
    if (entry.m_bgId < 0) return 1;
    DAL::cDalConnection* db = hotDeskConnection();
    if (db == nullptr) return 2;
    DAL::cDalNodeStmt st(db, "SELECT max_attempts, timeout_seconds, max_timeouts FROM bg_hotdesk WHERE bg_id = ?1");
    if (!st.bind(static_cast<int>(entry.m_bgId))) return 2;
    const DAL::eDalRow s = st.step();
    if (s == DAL::eDalRow::DONE) return 3;
    if (s != DAL::eDalRow::ROW) return 2;
    entry.m_hdMaxAttempts = st.columnInt(0);
    entry.m_hdTimeoutSeconds = st.columnInt(1);
    entry.m_hdMaxTimeouts = st.columnInt(2);
    return 0;
}

int BgHdApi::getMainNumberEntry(int32_t bgId, const char* dn)
{
    if (bgId < 0 || !dnOk(dn)) return 1;
    DAL::cDalConnection* db = hotDeskConnection();
    if (db == nullptr) return 2;
    DAL::cDalNodeStmt st(db, "SELECT 1 FROM bg_main_number WHERE bg_id = ?1 AND dn = ?2");
    if (!st.bind(static_cast<int>(bgId), dn)) return 2;
    const DAL::eDalRow s = st.step();
    return s == DAL::eDalRow::ROW ? 0 : s == DAL::eDalRow::DONE ? 3 : 2;
}

// The id in entry is the cursor of the walk, so no state is kept between calls. With service
// entries for groups 2, 5 and 9, a start at -1 gives 2, 5, 9 and then 12. A group with several
// entries comes up once, because the next search is strictly above its id.
int BgHdApi::getNextBusinessGroup(BusinessGroupEntry& entry)
{
    DAL::cDalConnection* db = hotDeskConnection();
    if (db == nullptr) return 2;
    // The service entries' table is made by their own module.
    ServiceEntry probe;
    // Called for its side effect of opening the connection with the schema of bg_service_entry,
    // without which the query below could meet a missing table. The result does not matter, as
    // finding no entry is fine.
    BgApi::getServiceEntry(0, probe);
    DAL::cDalNodeStmt st(db, "SELECT MIN(bg_id) FROM bg_service_entry WHERE bg_id > ?1");
    if (!st.bind(static_cast<int>(entry.m_bgId))) return 2;
    if (st.step() != DAL::eDalRow::ROW) return 2;
    // MIN without GROUP BY gives one row even when nothing matches, so the end of the walk shows
    // as a null column and not as DONE.
    if (st.columnIsNull(0)) return 12;
    // The limits go back to 0 here, so those of the previous group are not taken for this one's.
    entry = BusinessGroupEntry();
    entry.m_bgId = st.columnInt(0);
    return 0;
}

int bgSeedHotDesk(const BusinessGroupEntry& entry)
{
    if (entry.m_bgId < 0) return 1;
    DAL::cDalConnection* db = hotDeskConnection();
    if (db == nullptr) return 2;
    DAL::cDalNodeStmt st(db, "INSERT INTO bg_hotdesk(bg_id, max_attempts, timeout_seconds, max_timeouts)"
                             " VALUES(?1, ?2, ?3, ?4)"
                             " ON CONFLICT(bg_id) DO UPDATE SET"
                             " max_attempts = excluded.max_attempts, timeout_seconds = excluded.timeout_seconds,"
                             " max_timeouts = excluded.max_timeouts");
    if (!st.bind(static_cast<int>(entry.m_bgId), static_cast<int>(entry.m_hdMaxAttempts),
                 static_cast<int>(entry.m_hdTimeoutSeconds), static_cast<int>(entry.m_hdMaxTimeouts)))
        return 2;
    return st.run() ? 0 : 2;
}

int bgSeedMainNumber(int32_t bgId, const char* dn)
{
    if (bgId < 0 || !dnOk(dn)) return 1;
    DAL::cDalConnection* db = hotDeskConnection();
    if (db == nullptr) return 2;
    DAL::cDalNodeStmt st(db, "INSERT INTO bg_main_number(bg_id, dn) VALUES(?1, ?2)"
                             " ON CONFLICT(bg_id, dn) DO NOTHING");
    return st.bind(static_cast<int>(bgId), dn) && st.run() ? 0 : 2;
}
} // namespace BGAPI
