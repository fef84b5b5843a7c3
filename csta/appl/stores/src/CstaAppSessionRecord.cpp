// The application-session record store.
#include "CstaAppSessionRecord.h"

#include "CstaConnectionRecord.h"
#include "CstaReplication.h"
#include "CstaTrace.h"
#include "SdalCstaApp.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>

// Keeps the application sessions in a block pool and finds them through two maps, one by session
// id and one by connection handle. Both maps point straight into the pool's blocks, and one lock
// guards maps and blocks together. Changes come as a local Async form and a plain form that also
// replicates a successful change to the partner; timer ids are set locally only. Puts, deletes,
// state changes and new heartbeat durations also refresh the application's heartbeat status in the
// CSTA application data. After the store is opened again, rebuildMappingObjects has to fill the
// maps before lookups can succeed.
static_assert(offsetof(CstaAppSessionRecord, m_appSessionInfo) == 11);
// Records are copied, stored and replicated as raw bytes, so these offsets are a format shared
// with the partner and the store files. A field may not move without both following.
static_assert(offsetof(CstaAppSessionRecord, m_connHndl) == 44);
static_assert(offsetof(CstaAppSessionRecord, m_duration) == 48);
static_assert(offsetof(CstaAppSessionRecord, m_state) == 52);
static_assert(offsetof(CstaAppSessionRecord, m_appSessionTimerId) == 56);
static_assert(offsetof(CstaAppSessionRecord, m_hbtDuration) == 64);
static_assert(offsetof(CstaAppSessionRecord, m_heartBeatTimerId) == 68);
static_assert(offsetof(CstaAppSessionRecord, m_ownerAddr) == 76);

namespace
{
// Not recursive: code that runs while it is held, callbacks included, must not call a public
// method of this store, or the thread blocks itself.
std::shared_mutex gSessionLock;
// The pool owns the records; the maps only point at them. An entry therefore has to go before or
// together with its block, under the same exclusive lock.
std::map<std::string, CstaAppSessionRecord*> gById;
std::map<int32_t, CstaAppSessionRecord*> gByConn;

// Built at the first use. The callback constructs an empty record in place at the address the pool
// supplies, so a block starts out zeroed with an initialised owner address.
cMemBlockPool& sessionPool()
{
    static cMemBlockPool p("quvCstaAppSessionData", sizeof(CstaAppSessionRecord),
                           [](void* at) { new (at) CstaAppSessionRecord(); });
    return p;
}

// Cuts an id to 10 characters, the room left in the 11 bytes before m_appSessionInfo. The put cuts
// in the same way: "12345678901" is stored as "1234567890" and found under either spelling.
// strnlen also keeps an unterminated id from being read past 10 bytes. Null becomes the empty id,
// which the put refuses.
std::string key(const char* id)
{
    return id != nullptr ? std::string(id, strnlen(id, 10)) : std::string();
}

// The caller must hold gSessionLock and keep it as long as it uses the pointer, since a delete
// frees the block.
CstaAppSessionRecord* find(const char* id)
{
    auto it = gById.find(key(id));
    if (it == gById.end())
    {
        CSTA_DET("OBJECT NOT FOUND, AppSessionID=%s", key(id).c_str());
        return nullptr;
    }
    return it->second;
}

// Runs f on the record of the id under the exclusive store lock: f's
// result, or -1 when there is no such record.
template <class F>
int withRecord(const char* id, F f)
{
    std::unique_lock<std::shared_mutex> lock(gSessionLock);
    CstaAppSessionRecord* r = find(id);
    // -1 is reserved for a missing record; a callback reports its own refusals with other values,
    // such as -4 or -6.
    return r == nullptr ? -1 : f(*r);
}
// A session whose heartbeat is being re-established still counts as live, so a short interruption
// does not switch the application's status off.
bool liveState(int32_t state)
{
    return state == CtigateAppSessionActive || state == CtigateAppSessionHeartBeatReEstablish;
}

// The application's session heartbeat status in the CSTA application data
// (store lock held): true while the session lives; false only when no other
// live session of the same application address remains.
void setSdalAppSessionStatus(const CstaAppSessionRecord& r)
{
    std::string ip;
    CstaConnectionRecord::getRemoteAddressText(r.m_connHndl, ip);
    // Suppose sessions A and B run on different handles from the same address. When A ends while B
    // is live, the loop finds B and returns, and the status stays as it is. When B ends later, no
    // live session remains and the status becomes false.
    const bool alive = liveState(r.m_state);
    if (!alive)
        for (const auto& entry : gById)
        {
            const CstaAppSessionRecord& other = *entry.second;
            std::string otherIp;
            // Skips the session itself, which is still in the map during a delete, sessions on the
            // same handle, and those whose remote address cannot be obtained.
            if (&other == &r || other.m_connHndl == r.m_connHndl ||
                CstaConnectionRecord::getRemoteAddressText(other.m_connHndl, otherIp) != 0)
                continue;
            if (otherIp == ip && liveState(other.m_state))
            {
                CSTA_WRN("AppSessionRecord::SetSDALAppSessionStatus - AppSession %s is inactive but not setting "
                         "HBSTATUS false for IPAddress=%s because AppSession %s is still active",
                         r.m_appSessionID, ip.c_str(), other.m_appSessionID);
                return;
            }
        }
    CSTA_INF("SetSDALAppSessionStatus: State %d Setting hbStat %s", r.m_state, alive ? "true" : "false");
    // Without a remote address there is no application entry to address, so the update is skipped
    // although the session change itself stands.
    if (ip.empty())
        return;
    SDAL::cCstaAppData app;
    app.setCstaAppIpAddr(ip);
    app.setCstaAppSessionSvcHbStatus(alive ? 1 : 0);
    SDAL::sdalCstaAppDataModifier::updateCstaAppStatusData(app, SDAL::UPD_APP_SESSION_SVC_HB_STATUS, true);
}
} // namespace

CstaAppSessionRecord::CstaAppSessionRecord()
{
    // Must precede init(), which would otherwise be undone. Padding is cleared too, which keeps
    // the raw images free of stray bytes.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_ownerAddr.init();
}

void CstaAppSessionRecord::setInstance(int instance)
{
    sessionPool().setInstance(instance);
}

// Returns 0 when stored, -5 for an empty id, -4 when the handle or the id is taken, and 1 when the
// pool has no block. An existing record is never overwritten. The caller's record is changed: its
// two text fields get a terminator.
int CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(CstaAppSessionRecord& record)
{
    record.m_appSessionID[sizeof record.m_appSessionID - 1] = '\0';
    record.m_appSessionInfo[sizeof record.m_appSessionInfo - 1] = '\0';
    if (record.m_appSessionID[0] == '\0')
    {
        CSTA_ERR("AppSession record error INVALID_PARAM, appSessionID is empty.");
        return -5;
    }
    // Held from the duplicate checks to the last map entry, so two puts with the same id or handle
    // cannot both pass.
    std::unique_lock<std::shared_mutex> lock(gSessionLock);
    // Both keys are checked before a block is taken, so a refused put
    // leaves the pool as it was.
    if (gByConn.count(record.m_connHndl) != 0)
    {
        CSTA_ERR("CstaAppSessionRecord error (DUPLICATED_KEY), connHndl=%d", record.m_connHndl);
        return -4;
    }
    if (gById.count(record.m_appSessionID) != 0)
    {
        CSTA_ERR("CstaAppSessionRecord error (DUPLICATED_KEY), AppSessionID=%s", record.m_appSessionID);
        return -4;
    }
    void* at = sessionPool().allocateBlock();
    if (at == nullptr)
        return 1;
    auto* stored = static_cast<CstaAppSessionRecord*>(at);
    std::memcpy(static_cast<void*>(stored), &record, sizeof record);
    // The key is taken from the stored copy, whose id was terminated above; the map makes its own
    // string of it.
    gById[stored->m_appSessionID] = stored;
    CSTA_INF("AppSessionID=%s, connHndl=%d", stored->m_appSessionID, stored->m_connHndl);
    gByConn[stored->m_connHndl] = stored;
    setSdalAppSessionStatus(*stored);
    return 0;
}

// Sends after the Async form has returned and released the lock. The image sent is the caller's
// record, by then with terminated texts, the same bytes that were stored.
int CstaAppSessionRecord::putCstaAppSessionRecordIntoMemory(CstaAppSessionRecord& record)
{
    const int rc = putCstaAppSessionRecordIntoMemoryAsync(record);
    if (rc != 0)
    {
        CSTA_ERR("putCstaAppSessionRecordIntoMemory failed");
        return rc;
    }
    CstaReplicationSend({CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_PUT,
                         {sRemoteMethodPara::Record(RMP_APP_SESSION_RECORD, &record, sizeof record)}});
    return 0;
}

int CstaAppSessionRecord::delCstaAppSessionRecordFromMemoryAsync(const char* id)
{
    std::unique_lock<std::shared_mutex> lock(gSessionLock);
    CstaAppSessionRecord* r = find(id);
    if (r == nullptr)
        return -1;
    // The session is made dead before the status update, which reads m_state and would otherwise
    // still report it as live. The record must also keep its handle until then, because the remote
    // address is looked up through it.
    r->m_state = CtigateAppSessionNull;
    r->m_hbtDuration = 0;
    setSdalAppSessionStatus(*r);
    auto conn = gByConn.find(r->m_connHndl);
    // The handle may lead to another record: after a rebuild with two records on handle 5, only
    // the first is in gByConn. Deleting the second must leave the first one's entry in place.
    if (conn != gByConn.end() && conn->second == r)
    {
        gByConn.erase(conn);
        CSTA_INF("Deleted AppSession record. AppSessionID=%s, connHndl=%d", r->m_appSessionID, r->m_connHndl);
    }
    else
        CSTA_INF("Deleted AppSession record. AppSessionID=%s", r->m_appSessionID);
    // The id is read from the block itself, so the erase has to come before freeBlock; r must not
    // be used after that.
    gById.erase(r->m_appSessionID);
    sessionPool().freeBlock(r);
    return 0;
}

int CstaAppSessionRecord::delCstaAppSessionRecordFromMemory(const char* id)
{
    const int rc = delCstaAppSessionRecordFromMemoryAsync(id);
    if (rc != 0)
    {
        CSTA_ERR("delCstaAppSessionRecordFromMemory failed");
        return rc;
    }
    CstaReplicationSend({CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_DEL, {sRemoteMethodPara::Text(key(id))}});
    return 0;
}

// Hands out a copy made under the lock. Later changes to the stored record do not reach it, and
// out is untouched when -1 is returned.
int CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(const char* id, CstaAppSessionRecord& out)
{
    std::shared_lock<std::shared_mutex> lock(gSessionLock);
    CstaAppSessionRecord* r = find(id);
    if (r == nullptr)
        return -1;
    std::memcpy(static_cast<void*>(&out), r, sizeof out);
    return 0;
}

int CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(int32_t connHandle, CstaAppSessionRecord& out)
{
    std::shared_lock<std::shared_mutex> lock(gSessionLock);
    auto it = gByConn.find(connHandle);
    if (it == gByConn.end())
    {
        CSTA_DET("OBJECT NOT FOUND, connHndl=%d", connHandle);
        return -1;
    }
    std::memcpy(static_cast<void*>(&out), it->second, sizeof out);
    return 0;
}

// Appends to the list without emptying it, while count starts at 0 and covers only the records
// added by this call. The order is that of the ids.
int CstaAppSessionRecord::getAllCstaAppSessionRecordsFromMemory(std::list<CstaAppSessionRecord>& out, int& count)
{
    std::unique_lock<std::shared_mutex> lock(gSessionLock);
    count = 0;
    for (const auto& entry : gById)
    {
        out.emplace_back();
        std::memcpy(static_cast<void*>(&out.back()), entry.second, sizeof(CstaAppSessionRecord));
        ++count;
    }
    return 0;
}

// The answer can be out of date as soon as the lock is released. The put checks again and gives
// -4, so its result is what decides.
bool CstaAppSessionRecord::isAppSessionIDInUse(const char* id)
{
    std::shared_lock<std::shared_mutex> lock(gSessionLock);
    if (gById.count(key(id)) == 0)
        return false;
    CSTA_INF("AppSessionID=%s is in use already.", key(id).c_str());
    return true;
}

// Stores any state value without checking the transition, then lets the heartbeat status follow
// within the same lock.
int CstaAppSessionRecord::setAppSessionStateAsync(const char* id, int32_t state)
{
    return withRecord(id, [&](CstaAppSessionRecord& r) {
        r.m_state = state;
        setSdalAppSessionStatus(r);
        return 0;
    });
}

// Setting the state a session already has also counts as success and is sent to the partner,
// unlike the two duration setters.
int CstaAppSessionRecord::setAppSessionState(const char* id, int32_t state)
{
    const int rc = setAppSessionStateAsync(id, state);
    if (rc != 0)
        CSTA_ERR("setState failed");
    else
        CstaReplicationSend({CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_SET_STATE,
                             {sRemoteMethodPara::Text(key(id)), sRemoteMethodPara::Int(state)}});
    return rc;
}

int CstaAppSessionRecord::setAppSessionDurationAsync(const char* id, int32_t duration)
{
    return withRecord(id, [&](CstaAppSessionRecord& r) {
        // -6 means unchanged. With 180 stored, a second call with 180 changes nothing, and the
        // plain form neither sends it nor traces an error.
        if (r.m_duration == duration)
            return -6;
        r.m_duration = duration;
        return 0;
    });
}

int CstaAppSessionRecord::setAppSessionDuration(const char* id, int32_t duration)
{
    const int rc = setAppSessionDurationAsync(id, duration);
    if (rc != 0 && rc != -6)
        CSTA_ERR("setAppSessionDuration failed");
    if (rc == 0)
        CstaReplicationSend({CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_SET_DURATION,
                             {sRemoteMethodPara::Text(key(id)), sRemoteMethodPara::Int(duration)}});
    return rc;
}

// With A on handle 5 and B on handle 7, moving A to 7 gives -4 and changes nothing. Moving A to 9
// drops entry 5, updates the record and adds entry 9.
int CstaAppSessionRecord::updateAppSessionConnHndlAsync(const char* id, int32_t connHandle)
{
    return withRecord(id, [&](CstaAppSessionRecord& r) {
        // The session's own handle is no conflict: it stays where it is.
        if (connHandle == r.m_connHndl)
            return 0;
        if (gByConn.count(connHandle) != 0)
        {
            CSTA_ERR("CstaAppSessionRecord error (KEY_DUPLICATED), connHndl=%d", connHandle);
            return -4;
        }
        // The old handle is read from the record, so this has to happen before m_connHndl is
        // overwritten.
        gByConn.erase(r.m_connHndl);
        r.m_connHndl = connHandle;
        gByConn[connHandle] = &r;
        return 0;
    });
}

int CstaAppSessionRecord::updateAppSessionConnHndl(const char* id, int32_t connHandle)
{
    const int rc = updateAppSessionConnHndlAsync(id, connHandle);
    if (rc != 0)
        CSTA_ERR("setConnHndlAsync failed");
    else
        CstaReplicationSend({CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_SET_CONN,
                             {sRemoteMethodPara::Text(key(id)), sRemoteMethodPara::Int(connHandle)}});
    return rc;
}

// Local only: there is no replicating form, so the partner does not learn of a timer id set here.
int CstaAppSessionRecord::setAppSessionTimerId(const char* id, const VytTmTimerId& timer)
{
    return withRecord(id, [&](CstaAppSessionRecord& r) {
        r.m_appSessionTimerId = timer;
        return 0;
    });
}

int CstaAppSessionRecord::setHeartBeatTimerId(const char* id, const VytTmTimerId& timer)
{
    const int rc = withRecord(id, [&](CstaAppSessionRecord& r) {
        r.m_heartBeatTimerId = timer;
        return 0;
    });
    if (rc == -1)
        CSTA_DET("OBJECT NOT FOUND, HEART-BEAT: setHeartBeatTimerId() - AppSessionID=%s", key(id).c_str());
    return rc;
}

// Gives -1 for an unknown id and -6 for an unchanged value. The status written afterwards depends
// on m_state, not on the number of seconds.
int CstaAppSessionRecord::setHeartBeatDurationAsync(const char* id, int32_t seconds)
{
    const int rc = withRecord(id, [&](CstaAppSessionRecord& r) {
        if (r.m_hbtDuration == seconds)
            return -6;
        r.m_hbtDuration = seconds;
        setSdalAppSessionStatus(r);
        return 0;
    });
    if (rc == -1)
        CSTA_DET("OBJECT NOT FOUND, HEART-BEAT: setHeartBeatDurationAsync() - AppSessionID=%s", id != nullptr ? id : "");
    return rc;
}

// Only a real change is sent. -6 passes silently back to the caller, and any other failure is
// traced as an error.
int CstaAppSessionRecord::setHeartBeatDuration(const char* id, int32_t seconds)
{
    const int rc = setHeartBeatDurationAsync(id, seconds);
    if (rc == 0)
        CstaReplicationSend({CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_SET_HEARTBEAT,
                             {sRemoteMethodPara::Text(key(id)), sRemoteMethodPara::Int(seconds)}});
    else if (rc != -6)
        CSTA_ERR("HEART-BEAT: setHeartBeatDuration failed");
    return rc;
}

int CstaAppSessionRecord::rebuildMappingObjects()
{
    std::unique_lock<std::shared_mutex> lock(gSessionLock);
    // Emptied before the store is opened, so that a failure leaves empty maps instead of pointers
    // to old blocks.
    gById.clear();
    gByConn.clear();
    if (!sessionPool().openStore())
        return -1;
    int total = 0;
    sessionPool().forEachInUse([&](void* at) {
        auto* r = static_cast<CstaAppSessionRecord*>(at);
        // The bytes come from the store and may lack a terminator, yet the id is about to be used
        // as a string key.
        r->m_appSessionID[sizeof r->m_appSessionID - 1] = '\0';
        r->m_appSessionInfo[sizeof r->m_appSessionInfo - 1] = '\0';
        // Counts the blocks in use, including records that cannot be indexed, so the total may
        // exceed the size of the maps. A record that loses only its handle to another stays
        // reachable by id.
        ++total;
        // A record whose id is taken stays unindexed under both keys.
        if (!gById.emplace(r->m_appSessionID, r).second)
            CSTA_ERR("CstaAppSessionRecord::rebuildMappingObjects() error inserting into keyMapAppSession for "
                     "m_appSessionID=%s",
                     r->m_appSessionID);
        else if (!gByConn.emplace(r->m_connHndl, r).second)
            CSTA_ERR("CstaAppSessionRecord::rebuildMappingObjects() error inserting into keyMapConnHndl for "
                     "m_connHndl=%d",
                     r->m_connHndl);
        // Applies to every record in use, indexed or not. Handles at or below the limit are
        // reported to the connection records, so the method calls into that class with the session
        // lock held.
        if (r->m_connHndl <= CstaConnectionRecord::FIRST_DISCONNECT_HANDLE)
            CstaConnectionRecord::updateDisconnectHandle(r->m_connHndl);
    });
    CSTA_INF("total objects=%d", total);
    return 0;
}

// The maps go first, as their pointers lead into the pool's blocks. Lookups find nothing until the
// maps are filled again.
void CstaAppSessionRecord::detachStore()
{
    std::unique_lock<std::shared_mutex> lock(gSessionLock);
    gById.clear();
    gByConn.clear();
    sessionPool().detach();
}

// Frees all blocks and empties both maps under one lock, so no reader sees an entry without its
// block. Nothing is sent to the partner and no heartbeat status is updated.
void CstaAppSessionRecord::clearStoreAsync()
{
    std::unique_lock<std::shared_mutex> lock(gSessionLock);
    sessionPool().freeAll();
    gById.clear();
    gByConn.clear();
}

std::vector<std::string> CstaAppSessionRecord::recordImages()
{
    std::shared_lock<std::shared_mutex> lock(gSessionLock);
    std::vector<std::string> images;
    // The explicit length matters: the images contain zero bytes, and a string built from the
    // pointer alone would end at the first of them. The scan covers the pool and not the maps, so
    // unindexed records are included.
    sessionPool().forEachInUse(
        [&](void* at) { images.emplace_back(static_cast<const char*>(at), sizeof(CstaAppSessionRecord)); });
    return images;
}
