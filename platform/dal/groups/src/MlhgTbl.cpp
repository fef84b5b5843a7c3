// Hunt-group data in the node database.
#include "MlhgTbl.h"
#include "RssSubscriber.h"

#include "DalDb.h"
#include "DalStmt.h"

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

sqlite3* connection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kSchema); }

bool validPilot(const char* pilot)
{
    return pilot != nullptr && *pilot != '\0' && std::strlen(pilot) < static_cast<std::size_t>(MLHG_PILOT_SIZE);
}
} // namespace

int MlhgTblModifier::getMlhg(const char* pilot, MlhgData& data)
{
    std::memset(&data, 0, sizeof data);
    if (!validPilot(pilot)) return MLHG_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT hunt_sequence, manual_mode FROM mlhg_group WHERE pilot_dn = ?1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(pilot)) return MLHG_DB_FAILURE;
    switch (st.step())
    {
    case DAL::cDalStmt::STEP_ROW:
        std::snprintf(data.pilotDn, sizeof data.pilotDn, "%s", pilot);
        data.huntSequence = st.columnInt(0);
        data.manualMode = st.columnInt(1) != 0;
        return mlhgReadPostCallTimer(pilot, data.postCallTimer);
    case DAL::cDalStmt::STEP_DONE: return MLHG_NO_SUCH_GROUP;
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
    sqlite3* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalStmt st(db, "UPDATE mlhg_group SET manual_mode = ?2 WHERE pilot_dn = ?1");
    if (!st.bind(pilot, manual ? 1 : 0)) return MLHG_DB_FAILURE;
    if (st.step() != DAL::cDalStmt::STEP_DONE) return MLHG_DB_FAILURE;
    MlhgData d{};
    return getMlhg(pilot, d) == MLHG_OK ? MLHG_OK : MLHG_NO_SUCH_GROUP;
}

int MlhgTblModifier::checkCallInQueueForTerminal(uint32_t terminal, bool& answer)
{
    sqlite3* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT queued_calls FROM mlhg_queue WHERE terminal = ?1", DAL::cDalStmt::ANSWERED);
    if (!st.bind(static_cast<int64_t>(terminal))) return MLHG_DB_FAILURE;
    switch (st.step())
    {
    case DAL::cDalStmt::STEP_ROW: answer = st.columnInt(0) > 0; return MLHG_OK;
    case DAL::cDalStmt::STEP_DONE: answer = false; return MLHG_OK;
    default: return MLHG_DB_FAILURE;
    }
}

int mlhgSetQueuedCalls(uint32_t terminal, int32_t count)
{
    sqlite3* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO mlhg_queue(terminal, queued_calls) VALUES(?1, ?2)");
    if (!st.bind(static_cast<int64_t>(terminal), count)) return MLHG_DB_FAILURE;
    return st.step() == DAL::cDalStmt::STEP_DONE ? MLHG_OK : MLHG_DB_FAILURE;
}

bool isMlhgGroup(const char* dn)
{
    MlhgData d{};
    return MlhgTblModifier::getMlhg(dn, d) == MLHG_OK;
}

int mlhgSeedGroup(const char* pilot, int32_t huntSequence)
{
    if (!validPilot(pilot)) return MLHG_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO mlhg_group(pilot_dn, hunt_sequence, manual_mode) VALUES(?1, ?2, 0)");
    if (!st.bind(pilot, huntSequence)) return MLHG_DB_FAILURE;
    return st.step() == DAL::cDalStmt::STEP_DONE ? MLHG_OK : MLHG_DB_FAILURE;
}
} // namespace MLHG
