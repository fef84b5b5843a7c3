// Authentication-info table: the issued nonces by originator key, the list
// that owns the entries in time-stamp order, and the expiry sweep.
#include "sipAuthInfo.h"

#include "OpLog.h"
#include "sipAuthTrace.h"
#include "sipBaseAuth.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"
#include "sipCmnVytComSepList.h"
#include "sipHash.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#define SIPAUTH_SRC "src/sipAuthInfo"

cHashTable<cSipAuthInfo> m_sipAuthInfo_table;
// Named "uninitialized" until the table is set up (as the event lists are).
cLinkedList<cSipAuthInfo> m_sipAuthInfo_list("uninitialized");
std::mutex m_sipAuthInfo_LL_mutex;
int checkExpiryCount = 0;

namespace
{
// Operator-log coordinates of the table audit.
constexpr int AUTH_AUDIT_LOG_FACILITY = 3;
constexpr int AUTH_AUDIT_LOG_SEVERITY = 3;
constexpr unsigned AUTH_AUDIT_LOG_EVENT = 2555986;
// Index of the table's semaphore (its IPC key is made from it).
constexpr int AUTH_TABLE_SEM_INDEX = 103;
} // namespace

void sipAuthTrace(unsigned level, bool traceOn, uint32_t traceCallId, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    sipCmnCallTraceV(level, false, traceOn, static_cast<int>(traceCallId), nullptr, 0, format, ap);
    va_end(ap);
}

void cSipAuthInfo::setKey(const char* key)
{
    if (key == nullptr)
    {
        m_key.clear();
        return;
    }
    m_key.assign(key, ::strnlen(key, static_cast<std::size_t>(SIP_AUTH_KEY_SIZE - 1)));
}

uint32_t sipAuthNonceLifetime()
{
    const int32_t seconds = sipCmnControl.auth().m_authNonceLifetime;
    if (seconds <= 0)
        return 0;
    // Time stamps are 32-bit milliseconds; keep a lifetime below half their
    // range so that the unsigned age comparison stays meaningful.
    constexpr uint32_t maxSeconds = 0x7FFFFFFFu / 1000u;
    return (static_cast<uint32_t>(seconds) > maxSeconds ? maxSeconds : static_cast<uint32_t>(seconds)) * 1000u;
}

void AuthInfoTableInit()
{
    // A second call keeps the table, its lock and the list it already has.
    if (m_sipAuthInfo_table.isInitialized())
        return;
    if (m_sipAuthInfo_table.attachLock("m_sipAuthInfo_table_mutex", AUTH_TABLE_SEM_INDEX) < 0)
        SIPAUTH_TRACE(SIPCMN_TRC_ERROR, false, 0, "LVL1:Failed to attach the lock of m_sipAuthInfo_table");
    long size = sipCmnControl.auth().m_authInfoTableSize;
    if (size <= 0)
        size = 20000;
    if (m_sipAuthInfo_table.init(static_cast<uint64_t>(size), true) == 0)
        return;
    std::lock_guard<std::mutex> g(m_sipAuthInfo_LL_mutex);
    m_sipAuthInfo_list.reset("AuthInfoList");
}

cSipAuthInfo* findAuthInfoByKey(const char* key, bool traceOn, uint32_t traceCallId)
{
    if (key == nullptr || key[0] == '\0')
    {
        SIPAUTH_TRACE(SIPCMN_TRC_ERROR, traceOn, traceCallId, "LVL1:key passed is set to NULL ");
        return nullptr;
    }
    cSipAuthInfo* e = m_sipAuthInfo_table.pSipHashFind(key);
    if (e != nullptr)
        SIPAUTH_TRACE(SIPCMN_TRC_INFO, traceOn, traceCallId, "findAuthInfoByKey [%s] = %p", key,
                      static_cast<void*>(e));
    else
        SIPAUTH_TRACE(SIPCMN_TRC_INFO, traceOn, traceCallId, "Failed to find [%s] in m_sipAuthInfo_table hash table ",
                      key);
    return e;
}

void removeAuthInfoByKey(const char* key, bool traceOn, uint32_t traceCallId)
{
    if (key == nullptr || key[0] == '\0')
        return;
    const cSipAuthInfo* removed = m_sipAuthInfo_table.pSipHashDelete(key);
    if (removed == nullptr)
        SIPAUTH_TRACE(SIPCMN_TRC_ERROR, traceOn, traceCallId,
                      "LVL1:Failed to delete hash entry in m_sipAuthInfo_table for key[%s]", key);
}

namespace
{
// Takes the object out of the table under the table lock, unless a newer
// object is filed under its key: true when it was in the table.
bool removeObject(const cSipAuthInfo* e)
{
    if (m_sipAuthInfo_table.lockTable() != 0)
        return false;
    const bool removed = m_sipAuthInfo_table.deleteObjectUnlocked(e);
    m_sipAuthInfo_table.unlockTable();
    return removed;
}

// Makes room for one entry in a full table without dropping live entries
// wholesale: expired entries go first; when none has expired, only the
// oldest entry still in the table is dropped. Caller holds the list mutex.
void mendFullTable()
{
    sweepExpiredAuthInfo(true);
    if (m_sipAuthInfo_table.size() < m_sipAuthInfo_table.tableSize())
        return;
    for (cSipAuthInfo* e = m_sipAuthInfo_list.front(); e != nullptr; e = e->m_next)
    {
        if (removeObject(e))
        {
            m_sipAuthInfo_list.remove(e);
            delete e;
            return;
        }
    }
}
} // namespace

int addAuthInfo(cSipAuthInfo* entry, bool traceOn, uint32_t traceCallId)
{
    if (entry == nullptr)
        return 1;
    int rc = m_sipAuthInfo_table.ulSipHashInsert(entry);
    if (rc == SIP_HASH_DUPLICATE)
    {
        SIPAUTH_TRACE(SIPCMN_TRC_ERROR, traceOn, traceCallId, "LVL1:Duplicate Entry found for key [%s].",
                      entry->m_key.c_str());
        return 1;
    }
    if (rc == SIP_HASH_FULL)
    {
        SIPAUTH_TRACE(SIPCMN_TRC_ERROR, traceOn, traceCallId, "LVL1:Auth table is full. attempting cleanup...");
        const long size = m_sipAuthInfo_table.size();
        mendFullTable();
        SIPAUTH_TRACE(SIPCMN_TRC_ERROR, traceOn, traceCallId,
                      "Digest authentication audit invoked to remove stale entries - current size %ld", size);
        OpLogReport(__FILE__, __LINE__, AUTH_AUDIT_LOG_FACILITY, AUTH_AUDIT_LOG_SEVERITY, AUTH_AUDIT_LOG_EVENT,
                    "Digest authentication audit invoked to remove stale entries - current size %ld", size);
        rc = m_sipAuthInfo_table.ulSipHashInsert(entry);
        if (rc != SIP_HASH_STORED)
        {
            SIPAUTH_TRACE(SIPCMN_TRC_ERROR, traceOn, traceCallId, "LVL1:Failed to insert again after cleanup");
            return 1;
        }
        SIPAUTH_TRACE(SIPCMN_TRC_INFO, traceOn, traceCallId, "Auth entries after cleanup %ld",
                      static_cast<long>(m_sipAuthInfo_table.size()));
    }
    else if (rc != SIP_HASH_STORED)
    {
        return 1;
    }
    m_sipAuthInfo_list.addBack(entry);
    SIPAUTH_TRACE(SIPCMN_TRC_INFO, traceOn, traceCallId, "Auth info list count %d", m_sipAuthInfo_list.count());
    return 0;
}

void cleanUpAuthHashTable(bool traceOn, uint32_t traceCallId, long count)
{
    if (m_sipAuthInfo_table.lockTable() != 0)
        return;
    const uint32_t removed =
        m_sipAuthInfo_table.deleteInBucketOrderUnlocked(count > 0 ? static_cast<uint32_t>(count) : 0);
    m_sipAuthInfo_table.unlockTable();
    SIPAUTH_TRACE(SIPCMN_TRC_INFO, traceOn, traceCallId, "Removed %ld keys from m_sipAuthInfo_table",
                  static_cast<long>(removed));
}

void sweepExpiredAuthInfo(bool locked)
{
    std::unique_lock<std::mutex> g(m_sipAuthInfo_LL_mutex, std::defer_lock);
    if (!locked)
        g.lock();
    const uint32_t now = getCurrentTimeStamp();
    const uint32_t life = sipAuthNonceLifetime();
    while (cSipAuthInfo* e = m_sipAuthInfo_list.front())
    {
        const uint32_t age = now - e->m_timeStamp;
        if (age < life)
            break;
        SIPAUTH_TRACE(SIPCMN_TRC_INFO, false, 0, "Nonce Timer expired for %s dif %u nl %u", e->m_key.c_str(), age, life);
        // Only this entry leaves the table: a newer entry stored under the
        // same key after a clean-up stays.
        removeObject(e);
        if (m_sipAuthInfo_list.removeFront() != e)
            break;  // the list reported and repaired damage; stop this round
        delete e;
    }
    SIPAUTH_TRACE(SIPCMN_TRC_INFO, false, 0, "Auth info list count %d", m_sipAuthInfo_list.count());
}

int checkForNonceExpiry()
{
    if (++checkExpiryCount < SIP_AUTH_SWEEP_EVERY)
        return 0;
    sweepExpiredAuthInfo(false);
    checkExpiryCount = 0;
    return 0;
}
