// The process-memory table of the emergency location manager's objects:
// set-up, look-up, insertion with the age-based clean-up, removal, and the
// making of a new object.
#include "sipE911MgrAppl.h"

#include "OpLog.h"
#include "sipCmnControl.h"
#include "sipHash.h"
#include "sipHashTable.h"
#include "sipSubscription.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
// The table holds pointers to objects made with new, so taking an entry out never frees the
// object; e911DeleteDetached does that as a separate step. Changes are made under two locks: the
// mutex below, then the table's own lock.
cHashTable<cSipE911MgrAppl> m_sipE911MgrAppl_table;
std::mutex m_sipE911MgrAppl_LL_mutex;
// Outlives a repeated set-up, so sipE911MgrAppInit attaches the table's lock in its first run and
// not again.
bool e911LockAttached = false;
constexpr const char* kE911TblSrc = "sipE911MgrAppl";

// Takes an object out of the table while holding both locks.
bool e911RemoveLocked(const char* key)
{
    // A null result means the key was not in the table, and the caller then has nothing to delete.
    // Otherwise the object is still alive and now belongs to the caller.
    cSipE911MgrAppl* app = m_sipE911MgrAppl_table.deleteUnlocked(key);
    if (app == nullptr)
        return false;
    // The flag must follow the table: addE911MgrApp sets it after a successful insert, and the
    // paths that take an object out clear it.
    app->m_inTableFlag = false;
    SIP_TRACE(SIP_TRC_INFO, "removeE911MgrAppbyKey: key=[%s] for pE911MgrApp=%p", key, static_cast<void*>(app));
    return true;
}

// Ends what an object out of the table still holds and deletes it: its
// subscriptions are removed here (none may name a deleted parent).
void e911DeleteDetached(cSipE911MgrAppl* app)
{
    while (cSubscription* sub = app->m_subscriptionList.first())
    {
        // Since first() would hand back the same subscription after a refused removal, the count
        // before and after is compared; without a decrease the loop would never end.
        const int32_t before = app->m_subscriptionList.count();
        cSubscription::removeSubscription(sub, &app->m_subscriptionList);
        if (app->m_subscriptionList.count() >= before)
            break;  // the list refused; its report names why
    }
    // The transaction can outlive this object, so its link back is cleared before the delete;
    // otherwise it would still name freed memory.
    if (app->m_tx != nullptr)
        app->m_tx->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
    app->m_tx = nullptr;
    delete app;
}
} // namespace

int cSipE911MgrAppl::sipE911MgrAppInit()
{
    // Held for the whole set-up, so a look-up by key waits until the table is either emptied or
    // ready again.
    std::lock_guard<std::mutex> guard(m_sipE911MgrAppl_LL_mutex);
    if (!e911LockAttached)
    {
        if (m_sipE911MgrAppl_table.attachLock("m_sipE911MgrAppl_table", SIP_E911_TABLE_SEM_INDEX) < 0)
            SIP_TRACE(SIP_TRC_ERROR, "Failed to attach the lock of m_sipE911MgrAppl_table");
        e911LockAttached = true;
    }
    // A new start forgets every object.
    if (m_sipE911MgrAppl_table.isInitialized())
    {
        // Takes the head of each bucket until the bucket is empty. Reading the head anew each time
        // avoids following a link of an entry that was just removed; an entry that cannot be
        // removed ends its bucket instead of looping.
        for (uint32_t b = 0; b < m_sipE911MgrAppl_table.tableSize(); ++b)
            while (cHashLL_entry<cSipE911MgrAppl>* e = m_sipE911MgrAppl_table.bucket(b).first)
            {
                cSipE911MgrAppl* app = e->datum;
                if (app == nullptr || !m_sipE911MgrAppl_table.deleteObjectUnlocked(app))
                    break;
                app->m_inTableFlag = false;
                e911DeleteDetached(app);
            }
        m_sipE911MgrAppl_table.resetUnlocked();
    }
    // Success is 1 and failure 0, the reverse of addE911MgrApp, where 0 means inserted.
    return m_sipE911MgrAppl_table.init(TABLE_SIZE, true) == 0 ? 1 : 0;
}

int32_t cSipE911MgrAppl::entryCount()
{
    return static_cast<int32_t>(m_sipE911MgrAppl_table.size());
}

uint32_t cSipE911MgrAppl::tableSize()
{
    return m_sipE911MgrAppl_table.tableSize();
}

std::string cSipE911MgrAppl::checksumKey(const char* text)
{
    // The sum is written as a signed 32-bit decimal, so a sum of 4294967295 becomes the key "-1".
    // Keep the cast: the same text must give the same key when the object is created and when it
    // is looked up.
    const auto sum = static_cast<int32_t>(calculateCheckSum(text != nullptr ? text : ""));
    return std::to_string(sum);
}

cSipE911MgrAppl* cSipE911MgrAppl::findE911MgrAppByKey(const char* key)
{
    if (key == nullptr || key[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "key passed is set to NULL ");
        return nullptr;
    }
    cSipE911MgrAppl* app = nullptr;
    {
        // The mutex covers the look-up alone and is released before tracing. The returned pointer
        // stays owned by the table's users and must not be deleted by the caller.
        std::lock_guard<std::mutex> guard(m_sipE911MgrAppl_LL_mutex);
        app = m_sipE911MgrAppl_table.pSipHashFind(key);
    }
    if (app != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "Found E911 Manager application entry [key=%s] = %p", key, static_cast<void*>(app));
    else
        SIP_TRACE(SIP_TRC_INFO, "Failed to find [%s] in E911 Manager application hash table ", key);
    return app;
}

void cSipE911MgrAppl::removeE911MgrAppbyKey(const char* key, bool locked)
{
    // An empty key is ignored silently, whereas an unknown key is reported at the end.
    if (key == nullptr || key[0] == '\0')
        return;
    bool removed = false;
    // With locked set, the caller must already hold the locks, and none is taken here. In both
    // cases the object is only detached, not deleted.
    if (locked)
        removed = e911RemoveLocked(key);
    else
    {
        std::lock_guard<std::mutex> guard(m_sipE911MgrAppl_LL_mutex);
        if (m_sipE911MgrAppl_table.lockTable() == 0)
        {
            removed = e911RemoveLocked(key);
            m_sipE911MgrAppl_table.unlockTable();
        }
    }
    if (!removed)
        SIP_TRACE(SIP_TRC_ERROR, "Failed to delete entry in m_sipE911MgrAppl_table for key[%s]", key);
}

int cSipE911MgrAppl::cleanUpE911MgrHashTable()
{
    const uint32_t before = m_sipE911MgrAppl_table.size();
    // One clock reading serves the whole run, so all entries are judged against the same moment.
    const int64_t now = sipCmnControl.getClockTime();
    SIP_TRACE(SIP_TRC_INFO, "cSipE911MgrAppl Hash Table has %d entries at t = %ld", static_cast<int>(before), static_cast<long>(now));
    // Without the table lock nothing is removed, and the 0 tells addE911MgrApp that a second
    // insert is pointless.
    if (m_sipE911MgrAppl_table.lockTable() != 0)
        return 0;
    // Counting the visited entries lets the walk stop once all entries present at the start were
    // seen, without going through the remaining empty buckets.
    uint32_t seen = 0;
    for (uint32_t b = 0; b < m_sipE911MgrAppl_table.tableSize() && seen < before; ++b)
    {
        cHashLL_entry<cSipE911MgrAppl>* e = m_sipE911MgrAppl_table.bucket(b).first;
        while (e != nullptr && seen < before)
        {
            // Read before the entry is handled, because the removal below takes the entry out of
            // its chain and its link can no longer be followed.
            cHashLL_entry<cSipE911MgrAppl>* next = e->next;
            cSipE911MgrAppl* app = e->datum;
            ++seen;
            // An entry is stale only when strictly older than STALE_MS: created at 1000, it is
            // kept at 1000 + STALE_MS and removed one tick later.
            if (app != nullptr && now > app->m_createTime + STALE_MS)
            {
                SIP_TRACE(SIP_TRC_ERROR,
                          "E911 Manager hash table full. cSipE911MgrAppl Key = %s, create time = %lld and "
                          "current time = %ld", app->m_key, static_cast<long long>(app->m_createTime),
                          static_cast<long>(now));
                OpLogReport(kE911TblSrc, __LINE__, 20, 2, 2294330,
                            "E911 Manager hash table full. cSipE911MgrAppl Key = %s, create time = %lld and current "
                            "time = %ld",
                            app->m_key, static_cast<long long>(app->m_createTime), static_cast<long>(now));
                // The object is deleted only if the table really gave it up, so no entry is left
                // pointing at a deleted object.
                if (e911RemoveLocked(app->m_key))
                    e911DeleteDetached(app);
            }
            else if (app != nullptr)
                SIP_TRACE(SIP_TRC_DETAIL, "Keeping cSipE911MgrAppl %s created at %ld sec.", app->m_key, static_cast<long>(app->m_createTime));
            e = next;
        }
    }
    m_sipE911MgrAppl_table.unlockTable();
    const int freed = static_cast<int>(before - m_sipE911MgrAppl_table.size());
    SIP_TRACE(SIP_TRC_ERROR, "E911 Manager hash table cleanup  ends. Entries freed=%d", freed);
    OpLogReport(kE911TblSrc, __LINE__, 20, 2, 2294340, "E911 Manager hash table cleanup  ends. Entries freed=%d", freed);
    SIP_TRACE(SIP_TRC_INFO, "cSipE911MgrAppl Hash Table has %d entries at t = %lld after cleanup", static_cast<int>(m_sipE911MgrAppl_table.size()), static_cast<long long>(now));
    return freed;
}

int cSipE911MgrAppl::addE911MgrApp(cSipE911MgrAppl* app, bool& retry)
{
    SIP_TRACE(SIP_TRC_INFO, "addE911MgrApp: Add key=[%s] for pE911MgrApp=%p retryInsert=%d count=%d time:%ld", app->m_key, static_cast<void*>(app), retry ? 1 : 0,
              static_cast<int>(m_sipE911MgrAppl_table.size()), static_cast<long>(sipCmnControl.getClockTime()));
    // The incoming value is only traced; from here on retry is a result, true only if the clean-up
    // made room.
    retry = false;
    std::lock_guard<std::mutex> guard(m_sipE911MgrAppl_LL_mutex);
    const int rc = m_sipE911MgrAppl_table.ulSipHashInsert(app);
    if (rc >= 0)
    {
        app->m_inTableFlag = true;
        return 0;
    }
    // A duplicate is final: clean-up is not tried, and the object already stored under the key
    // stays.
    if (rc == SIP_HASH_DUPLICATE)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Duplicate Entry found for key [%s].",
                  app->m_key);
        return 1;
    }
    // Runs with the mutex already held; the clean-up therefore takes only the table's lock. Taking
    // the mutex there too would block this thread on itself.
    if (cleanUpE911MgrHashTable() > 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "setting retry flag to insert the cSipE911MgrAppl in to hash list again.");
        retry = true;
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "Error has occurred during E911MgrApp insertion.");
    return 1;
}

int cSipE911MgrAppl::addWithRetry(cSipE911MgrAppl* app, bool* retryFlag)
{
    bool retry = false;
    int rc = addE911MgrApp(app, retry);
    // At most one further attempt. That attempt resets retry, so a true flag handed to the caller
    // means the second insert failed as well, although its clean-up freed entries again.
    if (rc != 0 && retry)
        rc = addE911MgrApp(app, retry);
    if (retryFlag != nullptr)
        *retryFlag = retry;
    return rc;
}

cSipE911MgrAppl* cSipE911MgrAppl::newApp(const char* identifyingText, const char* key)
{
    auto* app = new cSipE911MgrAppl();
    SIP_TRACE(SIP_TRC_INFO,
              "sipHandleE911MgrMsg: E911 Manager application entry = %p. Received SUBSCRIBE to be sent to LDP", static_cast<void*>(app));
    // The identifying text takes precedence; the given key is used only when there is no text.
    if (identifyingText != nullptr)
        app->setKey(checksumKey(identifyingText).c_str());
    else
        app->setKey(key);
    bool retry = false;
    // An object without a key is refused before it reaches the table, in which case retry stays
    // false.
    if (app->m_key[0] == '\0' || addWithRetry(app, &retry) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure. retryFlag = %d", retry ? 1 : 0);
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: cSipE911MgrAppl hash table is full. key: %s", app->m_key);
        SIP_TRACE(SIP_TRC_ERROR, "E911 Manager hash table full. Transaction key: %s", app->m_key);
        OpLogReport(kE911TblSrc, __LINE__, 20, 2, 2294350, "E911 Manager hash table full. Transaction key: %s",
                    app->m_key);
        // The table did not take the object, so it is still owned here and must be deleted before
        // returning null.
        delete app;
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "E911 Info: New E911 Manager application key=[%s]", app->m_key);
    return app;
}

cSipE911MgrAppl* getNewE911MgrApp(const char* identifyingText, const char* key)
{
    return cSipE911MgrAppl::newApp(identifyingText, key);
}

bool cSipE911MgrAppl::freeE911MgrAppByKey(const std::string& key)
{
    cSipE911MgrAppl* app = findE911MgrAppByKey(key.c_str());
    if (app == nullptr)
        return false;
    // Called with the object's own key while the object still exists; the delete comes last
    // because it ends the memory that key lives in.
    app->freeApplication(app->m_key);
    e911DeleteDetached(app);
    return true;
}
