// A business group's own data of a service it is given (128 bytes of
// parameters), kept in the node database: bg_service_entry(bg_id, service_id,
// data).
#include "BgApi.h"
#include "DalNodeDb.h"

#include <cstring>

namespace BGAPI
{
namespace
{
// Answers whether a service is in a group's list and keeps the group's parameters for a service,
// one row for each pair of group and service. The parameters are stored as text and handed out as
// a fixed 128-byte block. The two parts are independent: getServiceEntry does not check that the
// service is assigned to the group.
const char* const kEntrySchema =
    "CREATE TABLE IF NOT EXISTS bg_service_entry("
    " bg_id INTEGER NOT NULL, service_id INTEGER NOT NULL, data TEXT NOT NULL, PRIMARY KEY(bg_id, service_id))";

DAL::cDalConnection* entryConnection() { return DAL::dalNodeConnection(kEntrySchema); }
} // namespace

bool BgApi::isServiceAssignedToBg(int32_t bgId, int32_t serviceId)
{
    BgServicesAssigned list;
    if (readServicesAssignedToBg(bgId, list) != 0)
        return false;
    for (int i = 0; i < list.m_count; ++i)
        if (list.m_serviceId[i] == serviceId)
            return true;
    return false;
}

int BgApi::getServiceEntry(int32_t bgId, ServiceEntry& entry)
{
    // Id 0 is accepted here, although getBusinessGroup refuses it; BgHdApi::getNextBusinessGroup
    // calls with 0 and would not reach entryConnection if it were refused.
    if (bgId < 0)
        return 1;
    DAL::cDalConnection* db = entryConnection();
    if (db == nullptr)
        return 2;
    DAL::cDalNodeStmt st(db, "SELECT data FROM bg_service_entry WHERE bg_id = ?1 AND service_id = ?2",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<int>(bgId), static_cast<int>(entry.m_serviceId)))
        return 2;
    const DAL::eDalRow s = st.step();
    if (s == DAL::eDalRow::DONE)
        return 3;
    if (s != DAL::eDalRow::ROW)
        return 2;
    entry.m_bgId = bgId;
    // One byte more than m_data, so that a text of the full 128 characters still has its
    // terminator here.
    char text[sizeof entry.m_data + 1] = {};
    st.columnText(0, text, sizeof text);
    // Clearing first leaves zeros behind a shorter text: "AB" fills bytes 0 and 1, and the other
    // 126 are 0. A text of 128 characters leaves no terminator in m_data, so readers must go by
    // its size.
    std::memset(entry.m_data, 0, sizeof entry.m_data);
    std::memcpy(entry.m_data, text, std::strlen(text));
    return 0;
}

int bgSeedServiceEntry(int32_t bgId, int32_t serviceId, const char* data)
{
    if (bgId < 0 || data == nullptr || std::strlen(data) > sizeof(ServiceEntry::m_data))
        return 1;
    DAL::cDalConnection* db = entryConnection();
    if (db == nullptr)
        return 2;
    DAL::cDalNodeStmt st(db, "INSERT INTO bg_service_entry(bg_id, service_id, data) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(bg_id, service_id) DO UPDATE SET data = excluded.data");
    if (!st.bind(static_cast<int>(bgId), static_cast<int>(serviceId), data))
        return 2;
    return st.run() ? 0 : 2;
}
} // namespace BGAPI
