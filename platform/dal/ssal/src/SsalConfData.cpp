// The conference table in the node database: one row per conference and
// one per participant, each holding its flat record.
#include "SsalConfData.h"

#include "DalNodeDb.h"
#include "SsalRecordRows.h"

#include <cstring>

namespace SSAL
{
namespace
{
const char* const kConfSchema = "CREATE TABLE IF NOT EXISTS ssal_conference("
                            " conf_id INTEGER PRIMARY KEY NOT NULL,"
                            " context BLOB NOT NULL,"
                            " record BLOB NOT NULL);"
                            "CREATE TABLE IF NOT EXISTS ssal_conference_participant("
                            " conf_id INTEGER NOT NULL,"
                            " position INTEGER NOT NULL,"
                            " record BLOB NOT NULL,"
                            " PRIMARY KEY(conf_id, position))";


} // namespace

DAL::cDalConnection* rows::confDbConnection() { return DAL::dalNodeConnection(kConfSchema); }

int SsalConfDataModifier::getConfDataEntry(uint32_t confId, sConfData& entry)
{
    DAL::cDalConnection* db = rows::confDbConnection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT record FROM ssal_conference WHERE conf_id = ?1", DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(confId)))
        return SSAL_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? SSAL_CALL_DATA_NOT_PRESENT : SSAL_DB_FAILURE;
    return rows::columnRecord(st, 0, entry) ? SSAL_OK : SSAL_DB_FAILURE;
}

int SsalConfDataModifier::getConfDataEntry(sConfData& entry)
{
    SsalList<sConfData> found;
    sSsalContextId key = entry.m_confContext;
    const int rc = getConfDataEntry(key, found);
    if (rc == SSAL_OK)
        entry = found.front();
    return rc;
}

int SsalConfDataModifier::getConfDataEntry(const sSsalContextId& context, SsalList<sConfData>& entries)
{
    DAL::cDalConnection* db = rows::confDbConnection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT record FROM ssal_conference WHERE context = ?1 ORDER BY conf_id",
                     DAL::cDalNodeStmt::KEPT);
    if (!rows::bindBlob(st, 1, context.m_name, sizeof context.m_name))
        return SSAL_DB_FAILURE;
    return rows::readRecords(st, entries);
}

int SsalConfDataModifier::getNrOfParticipants(uint32_t confId)
{
    DAL::cDalConnection* db = rows::confDbConnection();
    if (db == nullptr)
        return 0;
    DAL::cDalNodeStmt st(db, "SELECT COUNT(*) FROM ssal_conference_participant WHERE conf_id = ?1", DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(confId)) || st.step() != DAL::eDalRow::ROW)
        return 0;
    return st.columnInt(0);
}

int SsalConfDataModifier::confDataGetParticipants(uint32_t confId, SsalList<sParticipant>& participants)
{
    sConfData entry;
    const int known = getConfDataEntry(confId, entry);
    if (known != SSAL_OK)
        return known;
    DAL::cDalConnection* db = rows::confDbConnection();
    DAL::cDalNodeStmt st(db, "SELECT record FROM ssal_conference_participant WHERE conf_id = ?1 ORDER BY position",
                     DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(confId)))
        return SSAL_DB_FAILURE;
    // A conference without participants is still known.
    const int rc = rows::readRecords(st, participants);
    return rc == SSAL_CALL_DATA_NOT_PRESENT ? SSAL_OK : rc;
}

int SsalConfDataModifier::getParticipant(const sParticipant& pattern, eParticipantLookup kind,
                                         SsalList<sParticipant>& participants)
{
    const char* number = nullptr;
    std::size_t size = 0;
    switch (kind)
    {
    case SSAL_LOOKUP_MEMBER_NUMBER: number = pattern.m_participantDn; size = sizeof pattern.m_participantDn; break;
    case SSAL_LOOKUP_KEY_NUMBER: number = pattern.m_keyNumber; size = sizeof pattern.m_keyNumber; break;
    case SSAL_LOOKUP_SERVICE_ID: number = pattern.m_cstaParticipantDn; size = sizeof pattern.m_cstaParticipantDn; break;
    default: return SSAL_BAD_ARGUMENT;
    }
    if (!rows::textTerminated(number, size) || number[0] == '\0')
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = rows::confDbConnection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    // The records are flat: the numbers are compared after reading them.
    DAL::cDalNodeStmt st(db, "SELECT record FROM ssal_conference_participant ORDER BY conf_id, position",
                     DAL::cDalNodeStmt::KEPT);
    if (!st.ok())
        return SSAL_DB_FAILURE;
    int found = 0;
    for (;;)
    {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE)
            break;
        if (rc != DAL::eDalRow::ROW)
            return SSAL_DB_FAILURE;
        sParticipant record;
        if (!rows::columnRecord(st, 0, record))
            return SSAL_DB_FAILURE;
        const char* own = kind == SSAL_LOOKUP_MEMBER_NUMBER ? record.m_participantDn
                          : kind == SSAL_LOOKUP_KEY_NUMBER  ? record.m_keyNumber
                                                            : record.m_cstaParticipantDn;
        if (::strncmp(own, number, size) != 0)
            continue;
        participants.add(record);
        ++found;
    }
    return found > 0 ? SSAL_OK : SSAL_CALL_DATA_NOT_PRESENT;
}

int SsalConfDataModifier::writeConfDataEntry(const sConfData& entry)
{
    if (entry.m_confId == 0 || !rows::textTerminated(entry.m_confDn, sizeof entry.m_confDn))
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = rows::confDbConnection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db,
                         "INSERT INTO ssal_conference(conf_id, context, record) VALUES(?1, ?2, ?3)"
                         " ON CONFLICT(conf_id) DO UPDATE SET context = excluded.context, record = excluded.record",
                         DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(entry.m_confId)) ||
        !rows::bindBlob(st, 2, entry.m_confContext.m_name, sizeof entry.m_confContext.m_name) ||
        !rows::bindBlob(st, 3, &entry, sizeof entry))
        return SSAL_DB_FAILURE;
    return st.run() ? SSAL_OK : SSAL_DB_FAILURE;
}

namespace
{
// The participant at the end of the conference's order (`last`), or ahead
// of every one already there.
int insertParticipant(uint32_t confId, const sParticipant& participant, bool last)
{
    if (!rows::textTerminated(participant.m_participantDn, sizeof participant.m_participantDn) ||
        !rows::textTerminated(participant.m_cstaParticipantDn, sizeof participant.m_cstaParticipantDn) ||
        !rows::textTerminated(participant.m_keyNumber, sizeof participant.m_keyNumber) ||
        !rows::textTerminated(participant.m_lineNumber, sizeof participant.m_lineNumber))
        return SSAL_BAD_ARGUMENT;
    sConfData entry;
    const int known = SsalConfDataModifier::getConfDataEntry(confId, entry);
    if (known != SSAL_OK)
        return known;
    sParticipant record = participant;
    record.m_confId = confId;
    DAL::cDalConnection* db = rows::confDbConnection();
    DAL::cDalNodeStmt st(db,
                         last ? "INSERT INTO ssal_conference_participant(conf_id, position, record) VALUES(?1,"
                                " (SELECT COALESCE(MAX(position), 0) + 1 FROM ssal_conference_participant"
                                " WHERE conf_id = ?1), ?2)"
                              : "INSERT INTO ssal_conference_participant(conf_id, position, record) VALUES(?1,"
                                " (SELECT COALESCE(MIN(position), 1) - 1 FROM ssal_conference_participant"
                                " WHERE conf_id = ?1), ?2)",
                         DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(confId)) || !rows::bindBlob(st, 2, &record, sizeof record))
        return SSAL_DB_FAILURE;
    return st.run() ? SSAL_OK : SSAL_DB_FAILURE;
}
} // namespace

int SsalConfDataModifier::addParticipant(uint32_t confId, const sParticipant& participant)
{
    return insertParticipant(confId, participant, true);
}

int SsalConfDataModifier::addParticipantFirst(uint32_t confId, const sParticipant& participant)
{
    return insertParticipant(confId, participant, false);
}

int SsalConfDataModifier::removeConfData(uint32_t confId)
{
    DAL::cDalConnection* db = rows::confDbConnection();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt parts(db, "DELETE FROM ssal_conference_participant WHERE conf_id = ?1",
                            DAL::cDalNodeStmt::KEPT);
    if (!parts.bind(static_cast<int64_t>(confId)) || !parts.run())
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt conf(db, "DELETE FROM ssal_conference WHERE conf_id = ?1", DAL::cDalNodeStmt::KEPT);
    if (!conf.bind(static_cast<int64_t>(confId)) || !conf.run())
        return SSAL_DB_FAILURE;
    return conf.changes() > 0 ? SSAL_OK : SSAL_CALL_DATA_NOT_PRESENT;
}
} // namespace SSAL
