// The portal's conference data in the node database.
#include "DvpcdalConference.h"

#include "DalNodeDb.h"

#include <cstring>
#include <string>

namespace DVPCDAL
{
namespace
{
const char* const kConfSchema = "CREATE TABLE IF NOT EXISTS dvpcdal_conference("
                                " conf_id TEXT PRIMARY KEY,"
                                " scc INTEGER NOT NULL)";

DAL::cDalConnection* confConnection() { return DAL::dalNodeConnection(kConfSchema); }
} // namespace

bool isSccConference(const char* confId)
{
    if (confId == nullptr || confId[0] == '\0')
        return false;
    DAL::cDalConnection* db = confConnection();
    if (db == nullptr)
        return false;
    DAL::cDalNodeStmt st(db, "SELECT scc FROM dvpcdal_conference WHERE conf_id = ?1");
    if (!st.bind(std::string(confId)) || st.step() != DAL::eDalRow::ROW)
        return false;
    return st.columnInt(0) != 0;
}

int setConference(const char* confId, bool scc)
{
    if (confId == nullptr || confId[0] == '\0')
        return -1;
    DAL::cDalConnection* db = confConnection();
    if (db == nullptr)
        return -1;
    DAL::cDalNodeStmt st(db, "INSERT INTO dvpcdal_conference(conf_id, scc) VALUES(?1, ?2)"
                             " ON CONFLICT(conf_id) DO UPDATE SET scc = excluded.scc");
    return st.bind(std::string(confId), scc ? 1 : 0) && st.run() ? 0 : -1;
}

int removeConference(const char* confId)
{
    if (confId == nullptr)
        return -1;
    DAL::cDalConnection* db = confConnection();
    if (db == nullptr)
        return -1;
    DAL::cDalNodeStmt st(db, "DELETE FROM dvpcdal_conference WHERE conf_id = ?1");
    if (!(st.bind(std::string(confId)) && st.run()))
        return -1;
    return st.changes() > 0 ? 0 : 1;
}

std::size_t updateXML(const char* body, const DVPROC::sSubscription& entry, char* out, std::size_t room)
{
    (void)entry;
    if (out == nullptr || room == 0)
        return 0;
    const std::size_t n = body == nullptr ? 0 : strnlen(body, room - 1);
    if (n > 0)
        std::memcpy(out, body, n);
    out[n] = '\0';
    return n;
}
} // namespace DVPCDAL
