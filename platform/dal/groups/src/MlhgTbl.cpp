// Hunt-group data in the node database.
#include "MlhgTbl.h"
#include "RssSubscriber.h"

#include "DalNodeDb.h"

#include <cstdio>
#include <cstring>

namespace MLHG
{
namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS mlhg_group(pilot_dn TEXT PRIMARY KEY,"
                            " hunt_sequence INTEGER NOT NULL, manual_mode INTEGER NOT NULL DEFAULT 0);"
                            "CREATE TABLE IF NOT EXISTS mlhg_queue(terminal INTEGER PRIMARY KEY,"
                            " queued_calls INTEGER NOT NULL)";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }

bool validPilot(const char* pilot)
{
    return pilot != nullptr && *pilot != '\0' && std::strlen(pilot) < static_cast<std::size_t>(MLHG_PILOT_SIZE);
}
} // namespace

int MlhgTblModifier::getMlhg(const char* pilot, MlhgData& data)
{
    std::memset(&data, 0, sizeof data);
    if (!validPilot(pilot)) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT hunt_sequence, manual_mode FROM mlhg_group WHERE pilot_dn = ?1",
                     DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(pilot)) return MLHG_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
        std::snprintf(data.pilotDn, sizeof data.pilotDn, "%s", pilot);
        data.huntSequence = st.columnInt(0);
        data.manualMode = st.columnInt(1) != 0;
        return mlhgReadPostCallTimer(pilot, data.postCallTimer);
    case DAL::eDalRow::DONE: return MLHG_NO_SUCH_GROUP;
    default: return MLHG_DB_FAILURE;
    }
}

int MlhgTblModifier::getMlhg(int32_t pilotSubscriberIndex, MlhgData& data)
{
    std::memset(&data, 0, sizeof data);
    if (pilotSubscriberIndex < 0) return MLHG_BAD_ARGUMENT;
    char pilot[RSS::RSS_SUBSCRIBER_ID_SIZE] = {};
    const int rc = RSS::SubSvcTblModifier::readSubscriberIdFromIndex(pilotSubscriberIndex, pilot, sizeof pilot);
    if (rc == RSS::RSS_NO_SUCH_SUBSCRIBER) return MLHG_NO_SUCH_GROUP;
    if (rc != RSS::RSS_OK) return rc == RSS::RSS_BAD_ARGUMENT ? MLHG_NO_SUCH_GROUP : MLHG_DB_FAILURE;
    return getMlhg(pilot, data);
}

int MlhgTblModifier::changeMlhgHuntMode(const char* pilot, bool manual)
{
    if (!validPilot(pilot)) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "UPDATE mlhg_group SET manual_mode = ?2 WHERE pilot_dn = ?1");
    if (!st.bind(pilot, manual ? 1 : 0)) return MLHG_DB_FAILURE;
    if (!st.run()) return MLHG_DB_FAILURE;
    MlhgData d{};
    return getMlhg(pilot, d) == MLHG_OK ? MLHG_OK : MLHG_NO_SUCH_GROUP;
}

int MlhgTblModifier::checkCallInQueueForTerminal(uint32_t terminal, bool& answer)
{
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT queued_calls FROM mlhg_queue WHERE terminal = ?1", DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<int64_t>(terminal))) return MLHG_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW: answer = st.columnInt(0) > 0; return MLHG_OK;
    case DAL::eDalRow::DONE: answer = false; return MLHG_OK;
    default: return MLHG_DB_FAILURE;
    }
}

int mlhgSetQueuedCalls(uint32_t terminal, int32_t count)
{
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO mlhg_queue(terminal, queued_calls) VALUES(?1, ?2)"
                             " ON CONFLICT(terminal) DO UPDATE SET queued_calls = excluded.queued_calls");
    if (!st.bind(static_cast<int64_t>(terminal), count)) return MLHG_DB_FAILURE;
    return st.run() ? MLHG_OK : MLHG_DB_FAILURE;
}

bool isMlhgGroup(const char* dn)
{
    MlhgData d{};
    return MlhgTblModifier::getMlhg(dn, d) == MLHG_OK;
}

int mlhgSeedGroup(const char* pilot, int32_t huntSequence)
{
    if (!validPilot(pilot)) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO mlhg_group(pilot_dn, hunt_sequence, manual_mode) VALUES(?1, ?2, 0)"
                             " ON CONFLICT(pilot_dn) DO UPDATE SET hunt_sequence = excluded.hunt_sequence,"
                             " manual_mode = 0");
    if (!st.bind(pilot, huntSequence)) return MLHG_DB_FAILURE;
    return st.run() ? MLHG_OK : MLHG_DB_FAILURE;
}
} // namespace MLHG
