// The one-number-service table in the node database.
#include "SsalOneNumberSvc.h"

#include "DalNodeDb.h"

#include <cstring>
#include <strings.h>
#include <string>

namespace SSAL
{
namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS ssal_one_number_svc("
                            " ond TEXT PRIMARY KEY NOT NULL,"
                            " ons TEXT NOT NULL,"
                            " address_set INTEGER NOT NULL DEFAULT 0,"
                            " host_kind INTEGER NOT NULL DEFAULT 0,"
                            " host TEXT NOT NULL DEFAULT '',"
                            " port INTEGER NOT NULL DEFAULT 0)";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }

// The row key of a device: its text without a leading "sip:" (any case);
// empty for a missing, empty or unterminated text.
std::string keyOf(const char* ond, std::size_t size)
{
    if (ond == nullptr || std::memchr(ond, '\0', size) == nullptr)
        return {};
    std::string key(ond);
    if (key.size() >= 4 && strncasecmp(key.c_str(), "sip:", 4) == 0)
        key.erase(0, 4);
    return key;
}
} // namespace

int SsalOneNumberSvcModifier::readOneNumberSvcEntry(sOneNumberSvc& rec)
{
    const std::string key = keyOf(rec.m_ond, sizeof rec.m_ond);
    if (key.empty())
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT ons, address_set, host_kind, host, port FROM ssal_one_number_svc WHERE ond = ?1",
                         DAL::cDalNodeStmt::KEPT);
    if (!st.bind(key))
        return SSAL_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? SSAL_CALL_DATA_NOT_PRESENT : SSAL_DB_FAILURE;
    std::memset(rec.m_ons, 0, sizeof rec.m_ons);
    st.columnText(0, rec.m_ons, sizeof rec.m_ons);
    rec.m_ondAddressSet = st.columnInt(1) != 0 ? 1 : 0;
    rec.m_ondHostKind = static_cast<uint8_t>(st.columnInt(2) & 0xFF);
    std::memset(rec.m_ondHost, 0, sizeof rec.m_ondHost);
    st.columnText(3, rec.m_ondHost, sizeof rec.m_ondHost);
    rec.m_ondPort = static_cast<uint16_t>(st.columnInt(4) & 0xFFFF);
    return SSAL_OK;
}

int SsalOneNumberSvcModifier::writeOneNumberSvcEntry(const sOneNumberSvc& rec)
{
    const std::string key = keyOf(rec.m_ond, sizeof rec.m_ond);
    if (key.empty() || std::memchr(rec.m_ons, '\0', sizeof rec.m_ons) == nullptr || rec.m_ons[0] == '\0' ||
        std::memchr(rec.m_ondHost, '\0', sizeof rec.m_ondHost) == nullptr)
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    // A binding written again is a new row (last of its number's): the old
    // one goes first, in one transaction.
    const bool written = DAL::dalNodeWrite(db, [&] {
        DAL::cDalNodeStmt old(db, "DELETE FROM ssal_one_number_svc WHERE ond = ?1");
        DAL::cDalNodeStmt st(db, "INSERT INTO ssal_one_number_svc(ond, ons, address_set, host_kind, host, port)"
                                 " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        return old.bind(key) && old.run() &&
               st.bind(key, static_cast<const char*>(rec.m_ons), static_cast<int>(rec.m_ondAddressSet),
                       static_cast<int>(rec.m_ondHostKind), static_cast<const char*>(rec.m_ondHost),
                       static_cast<int>(rec.m_ondPort)) &&
               st.run();
    });
    return written ? SSAL_OK : SSAL_DB_FAILURE;
}

int SsalOneNumberSvcModifier::addOneNumberSvcEntry(const sOneNumberSvc& rec)
{
    const std::string key = keyOf(rec.m_ond, sizeof rec.m_ond);
    if (key.empty() || std::memchr(rec.m_ons, '\0', sizeof rec.m_ons) == nullptr || rec.m_ons[0] == '\0' ||
        std::memchr(rec.m_ondHost, '\0', sizeof rec.m_ondHost) == nullptr)
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO ssal_one_number_svc(ond, ons, address_set, host_kind, host, port)"
                             " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING");
    if (!st.bind(key, static_cast<const char*>(rec.m_ons), static_cast<int>(rec.m_ondAddressSet),
                 static_cast<int>(rec.m_ondHostKind), static_cast<const char*>(rec.m_ondHost),
                 static_cast<int>(rec.m_ondPort)) ||
        !st.run())
        return SSAL_DB_FAILURE;
    return st.changes() > 0 ? SSAL_OK : SSAL_ENTRY_EXISTS;
}

int SsalOneNumberSvcModifier::removeOneNumberSvcEntry(const char* ond)
{
    const std::string key = keyOf(ond, SSAL_OND_SIZE);
    if (key.empty())
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "DELETE FROM ssal_one_number_svc WHERE ond = ?1");
    if (!st.bind(key) || !st.run())
        return SSAL_DB_FAILURE;
    return st.changes() > 0 ? SSAL_OK : SSAL_CALL_DATA_NOT_PRESENT;
}

int SsalOneNumberSvcModifier::removeOneNumberSvcEntry(const sOneNumberSvc& rec, bool matchOns)
{
    if (!matchOns)
        return removeOneNumberSvcEntry(rec.m_ond);
    const std::string key = keyOf(rec.m_ond, SSAL_OND_SIZE);
    if (key.empty() || std::memchr(rec.m_ons, '\0', sizeof rec.m_ons) == nullptr)
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "DELETE FROM ssal_one_number_svc WHERE ond = ?1 AND ons = ?2");
    if (!st.bind(key, std::string(rec.m_ons)) || !st.run())
        return SSAL_DB_FAILURE;
    return st.changes() > 0 ? SSAL_OK : SSAL_CALL_DATA_NOT_PRESENT;
}
int SsalOneNumberSvcModifier::readOneNumberSvcByOns(const char* ons, std::vector<sOneNumberSvc>& out)
{
    if (ons == nullptr || ons[0] == '\0' || ::strnlen(ons, SSAL_ONS_SIZE) == SSAL_ONS_SIZE)
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT ond, ons FROM ssal_one_number_svc WHERE ons = ?1 ORDER BY rowid",
                         DAL::cDalNodeStmt::KEPT);
    if (!st.bind(std::string(ons)))
        return SSAL_DB_FAILURE;
    int found = 0;
    for (;;)
    {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE)
            break;
        if (rc != DAL::eDalRow::ROW)
            return SSAL_DB_FAILURE;
        sOneNumberSvc rec;
        st.columnText(0, rec.m_ond);
        st.columnText(1, rec.m_ons);
        out.push_back(rec);
        ++found;
    }
    return found > 0 ? SSAL_OK : SSAL_CALL_DATA_NOT_PRESENT;
}
} // namespace SSAL
