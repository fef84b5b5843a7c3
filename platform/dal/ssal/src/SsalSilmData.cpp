// The silent-monitoring data of the call-data library (SsalSilmData.h): the
// continuous supervisor lists in a table of their own, the monitoring
// conferences in the conference table, and the pending transactions of
// this process.
#include "SsalSilmData.h"

#include "DalNodeDb.h"
#include "SsalRecordRows.h"
#include "UceInfoRequest.h"
#include "VytCom.h"
#include "VytTm.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace SSAL
{
// Named (not anonymous): the library is built in unity files.
namespace silmstore
{
const char* const kContSchema = "CREATE TABLE IF NOT EXISTS ssal_silm_cont("
                                " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " agent_key TEXT NOT NULL,"
                                " context BLOB NOT NULL,"
                                " record BLOB NOT NULL)";

DAL::cDalConnection* contDb() { return DAL::dalNodeConnection(kContSchema); }

using rows::bindBlob;
using rows::columnRecord;
bool terminated(const char* text, std::size_t size) { return rows::textTerminated(text, size); }
// A key of at most 31 characters (read no further than its field's size).
bool validKey(const char* key) { return key != nullptr && key[0] != '\0' && ::strnlen(key, SSAL_SILM_NUMBER_SIZE) < SSAL_SILM_NUMBER_SIZE; }
bool sameCall(const sSsalContextId& a, const sSsalContextId& b)
{
    return std::memcmp(a.m_name, b.m_name, sizeof a.m_name) == 0;
}


// --- continuous lists ------------------------------------------------------

int contInsert(const sContSilmData& entry)
{
    DAL::cDalConnection* db = contDb();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt del(db, "DELETE FROM ssal_silm_cont WHERE agent_key = ?1 AND context = ?2", DAL::cDalNodeStmt::KEPT);
    if (!del.bind(static_cast<const char*>(entry.m_agentKey)) || !bindBlob(del, 2, entry.m_context.m_name, 16) || !del.run())
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO ssal_silm_cont(agent_key, context, record) VALUES(?1, ?2, ?3)",
                     DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<const char*>(entry.m_agentKey)) || !bindBlob(st, 2, entry.m_context.m_name, 16) ||
        !bindBlob(st, 3, &entry, sizeof entry))
        return SSAL_DB_FAILURE;
    return st.run() ? SSAL_OK : SSAL_DB_FAILURE;
}

int contDelete(const char* agentKey, const sSsalContextId& context)
{
    DAL::cDalConnection* db = contDb();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "DELETE FROM ssal_silm_cont WHERE agent_key = ?1 AND context = ?2", DAL::cDalNodeStmt::KEPT);
    if (!st.bind(agentKey) || !bindBlob(st, 2, context.m_name, 16) || !st.run())
        return SSAL_DB_FAILURE;
    return st.changes() > 0 ? SSAL_OK : SSAL_CALL_DATA_NOT_PRESENT;
}

// The entry of the key whose call is `context`, rewritten by `change`.
int contChange(const char* agentKey, const sSsalContextId& context, const std::function<void(sContSilmData&)>& change)
{
    if (!validKey(agentKey))
        return SSAL_BAD_ARGUMENT;
    SsalList<sContSilmData> entries;
    const int rc = SsalContSilmDataModifier::readSilmMonitEntryList(agentKey, entries);
    if (rc != SSAL_OK)
        return rc;
    for (const sContSilmData& e : entries)
    {
        if (!sameCall(e.m_context, context))
            continue;
        sContSilmData changed = e;
        change(changed);
        DAL::cDalConnection* db = contDb();
        DAL::cDalNodeStmt st(db, "UPDATE ssal_silm_cont SET record = ?3 WHERE agent_key = ?1 AND context = ?2",
                         DAL::cDalNodeStmt::KEPT);
        if (!st.bind(agentKey) || !bindBlob(st, 2, context.m_name, 16) ||
            !bindBlob(st, 3, &changed, sizeof changed) || !st.run())
            return SSAL_DB_FAILURE;
        return SSAL_OK;
    }
    return SSAL_CALL_DATA_NOT_PRESENT;
}

// --- monitoring conferences -----------------------------------------------

DAL::cDalConnection* confDb() { return rows::confDbConnection(); }

bool sameParticipant(const sParticipant& a, const sParticipant& b)
{
    return std::strncmp(a.m_participantDn, b.m_participantDn, sizeof a.m_participantDn) == 0 &&
           sameCall(a.m_callContext, b.m_callContext);
}

// The position of the conference's participant with the pattern's number
// and call, 0 when none.
int64_t participantPosition(uint32_t confId, const sParticipant& pattern, sParticipant* found = nullptr)
{
    DAL::cDalConnection* db = confDb();
    if (db == nullptr)
        return 0;
    DAL::cDalNodeStmt st(db, "SELECT position, record FROM ssal_conference_participant WHERE conf_id = ?1 ORDER BY position",
                     DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(confId)))
        return 0;
    while (st.step() == DAL::eDalRow::ROW)
    {
        sParticipant p;
        if (!columnRecord(st, 1, p) || !sameParticipant(p, pattern))
            continue;
        if (found != nullptr)
            *found = p;
        return st.columnInt64(0);
    }
    return 0;
}

int participantRewrite(uint32_t confId, int64_t position, const sParticipant& record)
{
    DAL::cDalConnection* db = confDb();
    DAL::cDalNodeStmt st(db, "UPDATE ssal_conference_participant SET record = ?3 WHERE conf_id = ?1 AND position = ?2",
                     DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(confId), position) || !bindBlob(st, 3, &record, sizeof record) || !st.run())
        return SSAL_DB_FAILURE;
    return SSAL_OK;
}

int participantDelete(const sParticipant& participant)
{
    const int64_t position = participantPosition(participant.m_confId, participant);
    if (position == 0)
        return SSAL_CALL_DATA_NOT_PRESENT;
    sParticipant stored;
    participantPosition(participant.m_confId, participant, &stored);
    if (stored.m_agent == 1)
        return SsalConfDataModifier::removeConfData(participant.m_confId);
    DAL::cDalConnection* db = confDb();
    DAL::cDalNodeStmt st(db, "DELETE FROM ssal_conference_participant WHERE conf_id = ?1 AND position = ?2",
                     DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(participant.m_confId), position) || !st.run())
        return SSAL_DB_FAILURE;
    return SSAL_OK;
}

int confCreate(const sConfData& entry)
{
    sConfData existing;
    if (entry.m_confId == 0 || SsalConfDataModifier::getConfDataEntry(entry.m_confId, existing) == SSAL_OK)
        return SSAL_ENTRY_EXISTS;
    const int rc = SsalConfDataModifier::writeConfDataEntry(entry);
    if (rc != SSAL_OK)
        return rc;
    return SsalConfDataModifier::addParticipant(entry.m_confId, entry.m_initiator);
}

// --- transactions ----------------------------------------------------------

struct sPending
{
    std::function<int()> m_apply;  // the write itself
    eSilmWriteMode m_mode = SSAL_SILM_WRITE_DELAY;
    VytTmTimerId m_timer{};
    bool m_timerRunning = false;
};
std::map<SsalTransHandle, sPending>& pending()
{
    static std::map<SsalTransHandle, sPending> all;
    return all;
}
SsalTransHandle g_nextHandle = 0;

bool g_modeSet = false;
eSilmWriteMode g_mode = SSAL_SILM_WRITE_DONE;

eSilmWriteMode modeFromEnvironment()
{
    const char* text = std::getenv("SSAL_SILM_WRITE_MODE");
    if (text == nullptr)
        return SSAL_SILM_WRITE_DONE;
    const std::string v(text);
    if (v == "delay")
        return SSAL_SILM_WRITE_DELAY;
    if (v == "delay-fail")
        return SSAL_SILM_WRITE_DELAY_FAIL;
    if (v == "hold")
        return SSAL_SILM_WRITE_HOLD;
    if (v == "fail")
        return SSAL_SILM_WRITE_FAIL;
    return SSAL_SILM_WRITE_DONE;
}

// The completion of a delayed write: an information response for the
// writing model in the writer's call, sent to the writer's engine.
bool sendCompletion(SsalTransHandle handle, int32_t result, int32_t model, const char* alias,
                    const sSsalContextId& context)
{
    if (alias == nullptr || alias[0] == '\0')
        return false;
    auto* resp = new cUceInfoResponse();
    std::memcpy(resp->m_destContext.contextName, context.m_name, sizeof context.m_name);
    resp->m_destContext.contextType = context.m_type;
    std::memcpy(resp->m_sourceContext.contextName, context.m_name, sizeof context.m_name);
    resp->m_sourceContext.contextType = context.m_type;
    resp->infoRequestorID = model;
    resp->m_InfoType = SSAL_INFO_SILM_TRANSACTION;
    sSsalTransCompletion done;
    done.m_handle = handle;
    done.m_result = result;
    std::memcpy(resp->m_data.m_raw, &done, sizeof done);
    char name[SSAL_ALIAS_SIZE + 1] = {};
    std::memcpy(name, alias, SSAL_ALIAS_SIZE);
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                    static_cast<int32_t>(resp->sendLength()), resp};
    const bool sent = VytComSendMessage(name, &out, VYT_COM_NOWAIT) == VytSuccess;
    delete resp;
    return sent;
}

// The writer's time-out: a timer of the writer's engine whose user data
// names the model, the event and the call.
bool startTimeout(sPending& p, int32_t model, int32_t event, const char* alias, const sSsalContextId& context,
                  int32_t ms)
{
    if (alias == nullptr || alias[0] == '\0')
        return false;
    uint8_t user[VYT_TM_USER_DATA_SIZE] = {};
    const int16_t m = static_cast<int16_t>(model);
    const int16_t e = static_cast<int16_t>(event);
    std::memcpy(user, &m, 2);
    std::memcpy(user + 2, &e, 2);
    std::memcpy(user + 4, context.m_name, 16);
    char name[SSAL_ALIAS_SIZE + 1] = {};
    std::memcpy(name, alias, SSAL_ALIAS_SIZE);
    VytTmTimerId* id = nullptr;
    const bool ok = VytTmCreateTimer(&id, name, 0, ms > 0 ? ms : 1000, 0, user) == VytSuccess && id != nullptr;
    if (ok)
    {
        p.m_timer = *id;
        p.m_timerRunning = true;
    }
    std::free(id);
    return ok;
}

// Runs a write the way the store answers now.
int write(const std::function<int()>& apply, int32_t model, int32_t timeoutEvent, SsalTransHandle& handle,
          const char* alias, const sSsalContextId& context, int32_t updateTimeMs)
{
    const eSilmWriteMode mode = silmWriteMode();
    if (mode == SSAL_SILM_WRITE_FAIL)
        return SSAL_TRANS_FAILED;
    if (mode == SSAL_SILM_WRITE_DONE)
        return apply() == SSAL_OK ? SSAL_TRANS_DONE : SSAL_TRANS_FAILED;
    if (++g_nextHandle == 0)
        ++g_nextHandle;
    const SsalTransHandle id = g_nextHandle;
    sPending p;
    p.m_apply = apply;
    p.m_mode = mode;
    startTimeout(p, model, timeoutEvent, alias, context, updateTimeMs);
    if (mode != SSAL_SILM_WRITE_HOLD &&
        !sendCompletion(id, mode == SSAL_SILM_WRITE_DELAY ? SSAL_TRANS_DONE : SSAL_TRANS_FAILED, model, alias, context))
    {
        if (p.m_timerRunning)
            VytTmCancelTimer(&p.m_timer);
        return SSAL_TRANS_FAILED;
    }
    pending()[id] = std::move(p);
    handle = id;
    return SSAL_TRANS_DELAYED;
}

int continueTransaction(SsalTransHandle& handle, eSsalTransAction action, const void* data)
{
    auto it = pending().find(handle);
    if (action == SSAL_TRANS_ACTION_TIMEOUT)
    {
        if (it == pending().end())
            return SSAL_TRANS_FOREIGN_TIMEOUT;
        pending().erase(it);
        handle = 0;
        return SSAL_TRANS_FAILED;
    }
    if (data == nullptr || it == pending().end())
        return SSAL_TRANS_FAILED;
    sSsalTransAnswer answer;
    std::memcpy(&answer, data, sizeof answer);
    const sSsalTransCompletion done = answer.m_completion;
    if (answer.m_infoType != SSAL_INFO_SILM_TRANSACTION || done.m_handle != handle)
        return SSAL_TRANS_FAILED;
    sPending p = std::move(it->second);
    pending().erase(it);
    handle = 0;
    if (p.m_timerRunning)
        VytTmCancelTimer(&p.m_timer);
    if (done.m_result != SSAL_TRANS_DONE)
        return SSAL_TRANS_FAILED;
    return p.m_apply() == SSAL_OK ? SSAL_TRANS_DONE : SSAL_TRANS_FAILED;
}

sSsalContextId contextOf(const sContSilmData& e) { return e.m_context; }
} // namespace silmstore

using namespace silmstore;

void setSilmWriteMode(eSilmWriteMode mode)
{
    g_mode = mode;
    g_modeSet = true;
}

eSilmWriteMode silmWriteMode()
{
    if (!g_modeSet)
    {
        g_mode = modeFromEnvironment();
        g_modeSet = true;
    }
    return g_mode;
}

int silmPendingTransactions() { return static_cast<int>(pending().size()); }

int SsalContSilmDataModifier::readSilmMonitEntryList(const char* agentKey, SsalList<sContSilmData>& entries)
{
    if (!validKey(agentKey))
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = contDb();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT record FROM ssal_silm_cont WHERE agent_key = ?1 ORDER BY seq", DAL::cDalNodeStmt::KEPT);
    if (!st.bind(agentKey))
        return SSAL_DB_FAILURE;
    return rows::readRecords(st, entries);
}

int SsalContSilmDataModifier::addSilmMonitEntry(const sAddSilmData& request, int32_t model, int32_t timeoutEvent,
                                                SsalTransHandle& handle, int32_t updateTimeMs)
{
    const sContSilmData entry = request.m_entry;
    if (!validKey(entry.m_agentKey) || !terminated(entry.m_supervisorDn, sizeof entry.m_supervisorDn))
        return SSAL_TRANS_FAILED;
    return write([entry] { return contInsert(entry); }, model, timeoutEvent, handle, entry.m_uceAlias,
                 contextOf(entry), updateTimeMs);
}

int SsalContSilmDataModifier::removeSilmMonitEntry(const sContSilmData& entry, int32_t model, int32_t timeoutEvent,
                                                   SsalTransHandle& handle, const char* alias,
                                                   const sSsalContextId& context, int32_t updateTimeMs)
{
    if (!validKey(entry.m_agentKey))
        return SSAL_TRANS_FAILED;
    SsalList<sContSilmData> entries;
    if (readSilmMonitEntryList(entry.m_agentKey, entries) != SSAL_OK)
        return SSAL_TRANS_FAILED;
    bool known = false;
    for (const sContSilmData& e : entries)
        known = known || sameCall(e.m_context, entry.m_context);
    if (!known)
        return SSAL_TRANS_FAILED;
    const std::string key(entry.m_agentKey);
    const sSsalContextId call = entry.m_context;
    return write([key, call] { return contDelete(key.c_str(), call); }, model, timeoutEvent, handle, alias, context,
                 updateTimeMs);
}

int SsalContSilmDataModifier::setSecurityAttribute(const char* agentKey, const sSsalContextId& context, bool secure,
                                                   bool)
{
    return contChange(agentKey, context, [secure](sContSilmData& e) { e.m_secure = secure ? 1 : 0; });
}

int SsalContSilmDataModifier::setWhisperAttribute(const char* agentKey, const sSsalContextId& context, bool whisper,
                                                  bool)
{
    return contChange(agentKey, context, [whisper](sContSilmData& e) { e.m_whisper = whisper ? 1 : 0; });
}

int SsalContSilmDataModifier::contSilmDataContinueTransaction(SsalTransHandle& handle, eSsalTransAction action,
                                                              const void* data, int32_t, int32_t)
{
    return continueTransaction(handle, action, data);
}

int SsalSilmConfModifier::addConfDataEntry(const sConfData& entry, int32_t model, int32_t timeoutEvent,
                                           SsalTransHandle& handle, int32_t updateTimeMs)
{
    sConfData existing;
    if (entry.m_confId == 0 || getConfDataEntry(entry.m_confId, existing) == SSAL_OK ||
        !terminated(entry.m_confDn, sizeof entry.m_confDn))
        return SSAL_TRANS_FAILED;
    sConfData created = entry;
    created.m_initiator.m_confId = entry.m_confId;
    return write([created] { return confCreate(created); }, model, timeoutEvent, handle, entry.m_initiator.m_uceAlias,
                 entry.m_initiator.m_callContext, updateTimeMs);
}

int SsalSilmConfModifier::confDataAddParticipant(const sParticipant& participant, int32_t model, int32_t timeoutEvent,
                                                 SsalTransHandle& handle, const char* alias,
                                                 const sSsalContextId& context, int32_t updateTimeMs)
{
    sConfData existing;
    if (getConfDataEntry(participant.m_confId, existing) != SSAL_OK ||
        !terminated(participant.m_participantDn, sizeof participant.m_participantDn))
        return SSAL_TRANS_FAILED;
    const sParticipant record = participant;
    return write([record] { return addParticipant(record.m_confId, record); }, model, timeoutEvent, handle, alias,
                 context, updateTimeMs);
}

int SsalSilmConfModifier::confDataDeleteParticipant(const sParticipant& participant, int32_t model,
                                                    int32_t timeoutEvent, SsalTransHandle& handle, const char* alias,
                                                    const sSsalContextId& context, int32_t updateTimeMs, int32_t)
{
    if (participantPosition(participant.m_confId, participant) == 0)
        return SSAL_TRANS_FAILED;
    const sParticipant record = participant;
    return write([record] { return participantDelete(record); }, model, timeoutEvent, handle, alias, context,
                 updateTimeMs);
}

int SsalSilmConfModifier::confDataModifyParticipant(const sParticipant& participant, bool)
{
    const int64_t position = participantPosition(participant.m_confId, participant);
    if (position == 0)
        return SSAL_CALL_DATA_NOT_PRESENT;
    return participantRewrite(participant.m_confId, position, participant);
}

int SsalSilmConfModifier::getParticipant(sParticipant& pattern)
{
    if (!terminated(pattern.m_participantDn, sizeof pattern.m_participantDn) || pattern.m_participantDn[0] == '\0')
        return SSAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = confDb();
    if (db == nullptr)
        return SSAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT record FROM ssal_conference_participant ORDER BY conf_id, position",
                     DAL::cDalNodeStmt::KEPT);
    if (!st.ok())
        return SSAL_DB_FAILURE;
    while (st.step() == DAL::eDalRow::ROW)
    {
        sParticipant p;
        if (columnRecord(st, 0, p) && sameParticipant(p, pattern))
        {
            pattern = p;
            return SSAL_OK;
        }
    }
    return SSAL_CALL_DATA_NOT_PRESENT;
}

int SsalSilmConfModifier::confDataContinueTransaction(SsalTransHandle& handle, eSsalTransAction action,
                                                      const void* data, const void*, int32_t, int32_t)
{
    return continueTransaction(handle, action, data);
}
} // namespace SSAL
