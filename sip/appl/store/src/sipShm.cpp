// The call-context tables of the process group and the Call-ID generator.
#include "sipShm.h"

#include "sipCmnCfgUtils.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipHashTable.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

// Finds call contexts by Call-ID, index or context name, generates Call-IDs, and works out how
// large the node's shared-memory store has to be. Look-ups go to the store when it is attached;
// otherwise they use two tables inside the process, which insertContext and removeContext fill and
// clear under one mutex. Sizing is a chain: sipReadShmSettings collects the configured values,
// setupShmTableParams turns them into element counts kept in m_config, and mem_calc adds up bytes
// from those counts, so the steps have to run in that order.
cCallIdGenerator g_callid_generator;

// The store's look-ups (sipShmContext.cpp), used once it is attached.
cSipContext* sipShmStoreFindByCallId(const std::string& callId, int& rc, bool searchOther);
cSipContext* sipShmStoreFindByIndex(int32_t index, bool lowerRange, int& rc);
// The context at the index when the store is attached, the index in range
// and the context in use; null otherwise (nothing traced).
cSipContext* sipShmStoreInUseAt(int32_t index, bool lowerRange);
bool sipShmStoreInUse(int32_t index, bool lowerRange);
bool sipShmStoreStillHeld(const cSipContext* ctx, const unsigned char (&id)[16], bool upper, const char* callId);
bool sipShmStoreEnteredUnder(const cSipContext* ctx, const char* callId);

namespace
{
// One range's contexts under two keys. The maps hold plain pointers and own nothing: taking a
// context out erases its entries and leaves the object alive.
struct sContextTable
{
    std::unordered_map<int32_t, cSipContext*> byIndex;
    // A context with an empty Call-ID has no entry here, so this map can hold fewer contexts than
    // byIndex.
    std::unordered_map<std::string, cSipContext*> byCallId;
};

// Guards both tables. A std::mutex is not recursive, so code that holds it must not call one of
// the look-ups here that lock it again.
std::mutex s_tablesMutex;
sContextTable s_tables[2];

// The first range lies in slot 0, so true maps to 0 and false to 1.
sContextTable& tableOf(bool firstRange) { return s_tables[firstRange ? 0 : 1]; }
} // namespace

// Searches the table of this process's own group, and the other group's after it only when
// searchOther is set. Group 1 owns the first range and any other group number the second: in group
// 2 with searchOther, pass 0 reads s_tables[1] and pass 1 reads s_tables[0].
cSipContext* cSipShmData::findContextByCallId(const std::string& callId, int& rc, bool searchOther)
{
    // Preset so that a search that runs out of tables reports a miss without setting anything
    // more.
    rc = NO_ENTRY;
    if (callId.empty())
    {
        rc = OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) CallId passed is set to NULL ", "findContextByCallId");
        return nullptr;
    }
    // With the store attached the tables of this process are not consulted, so a context entered
    // only through insertContext is not found from here on.
    if (contextStoreAttached())
        return sipShmStoreFindByCallId(callId, rc, searchOther);
    const bool ownFirst = getSipGroupId() == 1;
    // The lock covers the search and not the context returned: after the return another thread can
    // take it out of the tables.
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    for (int pass = 0; pass < (searchOther ? 2 : 1); ++pass)
    {
        const sContextTable& t = tableOf(pass == 0 ? ownFirst : !ownFirst);
        const auto it = t.byCallId.find(callId);
        if (it != t.byCallId.end())
        {
            rc = 0;
            return it->second;
        }
    }
    return nullptr;
}

// The first four bytes of a context name serve as its index and lead to the candidate; then all 16
// bytes are compared. The comparison turns down a name whose slot now belongs to a context with
// another name.
cSipContext* cSipShmData::findContextById(const unsigned char (&contextName)[16], bool firstRange)
{
    int32_t index = 0;
    // Copied and not cast, because a byte array need not be aligned for an int32_t.
    std::memcpy(&index, contextName, sizeof index);
    int rc = 0;
    cSipContext* ctx = findContextByIndexAndRange(index, firstRange, rc);
    return ctx != nullptr && rc == 0 && std::memcmp(ctx->m_sourceContext.contextName, contextName, 16) == 0 ? ctx
                                                                                                          : nullptr;
}

// Notes the address together with the name and the pool while the context is still held, so that
// stillHeld can be asked later about a pointer whose context may have gone. A null context gives a
// mark left at its defaults.
cSipShmData::sContextMark cSipShmData::markContext(const cSipContext* ctx)
{
    sContextMark mark;
    if (ctx == nullptr)
        return mark;
    mark.ctx = ctx;
    std::memcpy(mark.id, ctx->m_sourceContext.contextName, sizeof mark.id);
    mark.upper = ctx->m_inUpperPool != 0;
    return mark;
}

// Tells whether the marked context is still the one under the Call-ID. Without the store only the
// address is compared with what this group's table holds, and the marked context is not read; the
// noted name and pool count only when the store answers.
bool cSipShmData::stillHeld(const sContextMark& mark, const char* callId)
{
    if (mark.ctx == nullptr || callId == nullptr || callId[0] == '\0')
        return false;
    if (contextStoreAttached())
        return sipShmStoreStillHeld(mark.ctx, mark.id, mark.upper, callId);
    int rc = 0;
    return findContextByCallId(callId, rc, false) == mark.ctx;
}

// Asks whether the Call-ID leads to exactly this context and not just to some context. Without the
// store only the own group's table is searched, so a context entered in the other range gives
// false.
bool cSipShmData::isEnteredUnder(const cSipContext* ctx, const std::string& callId)
{
    if (ctx == nullptr || callId.empty())
        return false;
    if (contextStoreAttached())
        return sipShmStoreEnteredUnder(ctx, callId.c_str());
    int rc = 0;
    return findContextByCallId(callId, rc, false) == ctx;
}

namespace
{
// findContextByIndexAndRange for a context the store does not find in use
// at once: asked again the long way, which traces the miss; out of line, so
// that a context found pays for none of it.
[[gnu::noinline]] cSipContext* contextByIndexMissed(int32_t index, bool firstRange, int& rc)
{
    // Both failures in the table branch leave rc at this value, so a caller can tell from it that
    // nothing was found but not whether the index was out of range or merely unused.
    rc = 1;
    if (cSipShmData::contextStoreAttached())
        return sipShmStoreFindByIndex(index, firstRange, rc);
    if (index < 0 || index >= cSipShmData::CONTEXTS_PER_TABLE)
    {
        SIP_TRACE(SIP_TRC_ERROR, "context index %d out of range", index);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    const sContextTable& t = tableOf(firstRange);
    const auto it = t.byIndex.find(index);
    if (it == t.byIndex.end())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "context %d not in use", index);
        return nullptr;
    }
    rc = 0;
    return it->second;
}
} // namespace

cSipContext* cSipShmData::findContextByIndexAndRange(int32_t index, bool firstRange, int& rc)
{
    // A call's handling asks for its context by index tens of times: the
    // context found in use is answered at once.
    if (cSipContext* ctx = sipShmStoreInUseAt(index, firstRange))
    {
        rc = SUCCESS;
        return ctx;
    }
    return contextByIndexMissed(index, firstRange, rc);
}

// The table branch needs no range check: an index that was never entered, a negative one included,
// has no map entry and gives false.
bool cSipShmData::isContextInUse(int32_t index, bool firstRange)
{
    if (contextStoreAttached())
        return sipShmStoreInUse(index, firstRange);
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    return tableOf(firstRange).byIndex.count(index) != 0;
}

// Enters a context in the process's own table, whether or not the store is attached. A null
// context, an index outside 0 to CONTEXTS_PER_TABLE - 1 or an index already taken is refused, and
// a refusal changes neither the maps nor the context.
bool cSipShmData::insertContext(cSipContext* ctx, int32_t index, bool firstRange)
{
    if (ctx == nullptr || index < 0 || index >= CONTEXTS_PER_TABLE)
        return false;
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    sContextTable& t = tableOf(firstRange);
    // emplace leaves an existing entry as it is and reports that in second, so the context already
    // at the index is not replaced.
    if (!t.byIndex.emplace(index, ctx).second)
        return false;
    // Set once the slot is won, since removeContext finds the entry again through the context's
    // own index.
    ctx->setIndex(index);
    // A context without a Call-ID can be found by index only. Under a Call-ID already in the table
    // the newer context takes over the entry.
    if (ctx->getCallId()[0] != '\0')
        t.byCallId[ctx->getCallId()] = ctx;
    return true;
}

// Tries both ranges, because the caller does not name one. The index and the Call-ID must still be
// those the context was entered with, as they are the keys searched here.
void cSipShmData::removeContext(cSipContext* ctx)
{
    if (ctx == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    for (sContextTable& t : s_tables)
    {
        const auto it = t.byIndex.find(ctx->getIndex());
        // The same index can be taken in both ranges, so the address decides whether the entry is
        // this context's.
        if (it != t.byIndex.end() && it->second == ctx)
        {
            t.byIndex.erase(it);
            const auto c = t.byCallId.find(ctx->getCallId());
            // A later context may have taken over the Call-ID; its entry has to stay.
            if (c != t.byCallId.end() && c->second == ctx)
                t.byCallId.erase(c);
        }
    }
}

// The texts are indexed by the code itself, so their order must follow the result codes up to
// INTERNAL_ERROR: NO_ENTRY prints as its own name, while -1 prints as UNKNOWN.
const char* cSipShmData::rcStr(int rc)
{
    static const char* const texts[] = {"SUCCESS",   "DUPLICATE", "TABLE_FULL",    "NO_RESOURCE",
                                        "NO_ENTRY",  "OUT_OF_RANGE", "INTERNAL_ERROR"};
    return rc >= 0 && rc <= INTERNAL_ERROR ? texts[rc] : "UNKNOWN";
}

// Turns the hash table's insert errors into the store's result codes and traces the four it knows.
// Any other value, a successful result included, comes back as NO_RESOURCE without a trace, so
// this is to be called only after a failed insert.
int cSipShmData::handleHashInsertError(int insertResult, const char* key, bool detailed, uint32_t traceId)
{
    switch (insertResult)
    {
    case SIP_HASH_LOCK_FAILED:
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceId, "Hash table insert error. Hash table lock failed, error = -1");
        return INTERNAL_ERROR;
    case SIP_HASH_DUPLICATE:
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceId,
                       "Hash table insert error. Duplicate entry in hash table for key=%s, error = -2",
                       key != nullptr ? key : "");
        return DUPLICATE;
    case SIP_HASH_FULL:
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceId, "Hash table insert error. Hash table full, error = -3");
        return TABLE_FULL;
    case SIP_HASH_NO_ENTRY:
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceId, "Hash table insert error. removeFrontLL failed, error = -4");
        return NO_ENTRY;
    default:
        return NO_RESOURCE;
    }
}

// Joins the prefix, two node addresses in hexadecimal, the group number and 12 random characters
// with hyphens. The result is the length of the text actually in the buffer: with a size of 20 and
// a longer text, 19 characters are kept and 19 is returned. The random part stands last and is cut
// first, so the buffer should have room for the whole text.
int cCallIdGenerator::generateCallId(char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::memset(buffer, 0, size);
    // One byte longer than the 12 characters asked for and zero-filled, so the text ends properly.
    char random[13] = {};
    generateRandomString(12, random);
    // The instance key takes at most two digits after "YMK".
    char prefix[6] = {};
    // Three letters, two digits and the terminator fill the six bytes; snprintf cuts anything
    // longer, so a key of 123 would give YMK12.
    std::snprintf(prefix, sizeof prefix, "YMK%d", gUagateKey);
    const int n = std::snprintf(buffer, size, "%s-%x-%x-%d-%s", prefix,
                                sipCmnControl.getNodePhyIpAddr(1).toUint32(),
                                sipCmnControl.getNodePhyIpAddr(2).toUint32(), getSipGroupId(), random);
    SIP_TRACE(SIP_TRC_MEM_MGT, "generateCallId: call-id=%s", buffer);
    return n < 0 ? 0 : (static_cast<std::size_t>(n) >= size ? static_cast<int>(size - 1) : n);
}

// ---- Sizing of the node's shared-memory store -------------------------------

namespace
{
// Counts are kept in 32 bits: larger configured products are capped.
int32_t capCount(int64_t v)
{
    // A negative value counts as none: -5 gives 0, and 3000000000 gives 2147483647.
    return v < 0 ? 0 : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}
} // namespace

// Reads the configured values between sipVytCfgBeginParam and sipVytCfgEndParam. When the begin
// fails the settings come back at their defaults, without even the values held by sipCmnControl.
sSipShmSettings sipReadShmSettings()
{
    sSipShmSettings s;
    if (sipVytCfgBeginParam() != 0)
        return s;
    int count = 0;
    struct sKey
    {
        const char* key;
        int32_t* value;
    };
    // The call count is read here with the rest: the store is sized before
    // the common settings are read, and the dump mode must size it the same.
    s.calls = sipCmnControl.m_maxCalls;
    s.authInfoTableSize = sipCmnControl.auth().m_authInfoTableSize;
    s.maxTransactions = sipCmnControl.m_maxTransactions;
    // Each key is paired with the field it fills, so a further setting takes one row here and one
    // field. The three fields preset above have rows too, and the value read replaces the preset
    // one.
    const sKey keys[] = {
        {"Quv/Sip/sip_max_calls", &s.calls},
        {"Quv/Sip/ContextStrPoolSize", &s.contextStrPoolSize},
        {"Quv/Sip/DialogStrPoolSize", &s.dialogStrPoolSize},
        {"Quv/Sip/sipqsig_max_calls", &s.qsigMaxCalls},
        {"Quv/Sip/sip_max_CPU", &s.maxCpu},
        {"Quv/Sip/sip_max_CPU_members", &s.maxCpuMembers},
        {"Quv/Sip/sip_max_toggle_subscriptions", &s.maxToggle},
        {"Quv/Sip/sip_max_KeysetDN", &s.maxKeysetDN},
        {"Quv/Sip/sip_max_dynamic_subscriptions", &s.maxDynamicSubs},
        {"Quv/Sip/sip_max_KeysetAppPerDN", &s.keysetAppPerDN},
        {"Quv/Sip/InterSwitchCallbacks", &s.interSwitchCallbacks},
        {"Quv/Sip/max_hosts", &s.maxHosts},
        {"Quv/Main/LCSIPUnity", &s.lcSipUnity},
        {"Quv/Xdm/MaxDeviceContacts", &s.maxDeviceContacts},
        {"Quv/Sip/sip_max_subscribenotify_subscriptions", &s.maxSubscribeNotify},
        {"Quv/Sip/sipAuthInfoTableSize", &s.authInfoTableSize},
        {"Quv/Sip/sip_max_transactions", &s.maxTransactions},
    };
    for (const sKey& k : keys)
    {
        // The read works on a copy, because the field's own value is an argument of the same call;
        // the field is overwritten only afterwards.
        int v = *k.value;
        sipGetConfigParam(k.key, count, v, *k.value);
        *k.value = v;
    }
    sipVytCfgEndParam(count);
    return s;
}

// Derives the element counts from m_settings, hands them out in c and keeps a copy in m_config.
// Some counts build on others: lineAppl must be set before keysetLineCalls, and subscriptions
// before dialogs.
int cSipBaseShmData::setupShmTableParams(sSipShmConfig& c)
{
    const sSipShmSettings& s = m_settings;
    // Held in 64 bits, so that the sums below are formed without overflow before capCount brings
    // them back to 32.
    const int64_t calls = s.calls;
    c.contexts = capCount(calls);
    // The two ranges share the contexts evenly, and an odd count loses one: 1001 calls give 500
    // for each range.
    c.contextsPerRange = capCount(calls / 2);
    c.endPointInfo = capCount(calls);
    c.callAppl = capCount(calls);
    c.contextStrPoolSize = s.contextStrPoolSize;
    c.dialogStrPoolSize = s.dialogStrPoolSize;
    c.qsigAppl = capCount(s.qsigMaxCalls);
    c.nniAppl = capCount(calls);
    c.cpuGroups = capCount(s.maxCpu);
    c.cpuMembers = capCount(s.maxCpuMembers);
    c.toggleAppl = capCount(s.maxToggle);
    c.hotDesking = capCount(calls);
    c.lineAppl = capCount(s.maxKeysetDN);
    // Without line appearances keyset calls get no room at all; with at least one there is room
    // for one for each call.
    c.keysetLineCalls = c.lineAppl >= 1 ? capCount(calls) : 0;
    // A third of the setting rounded up, with a floor for small ones: 999 gives 334, 1000 gives
    // 1002 / 3 = 334, and 1500 gives 1502 / 3 = 500.
    c.lConfAppl = s.lcSipUnity < 1000 ? 334 : capCount((int64_t{s.lcSipUnity} + 2) / 3);
    // Thirty percent of the QSIG applications, rounded down: 50 give 15 entries, and 3 give none.
    c.nwCpuEntries = capCount(int64_t{c.qsigAppl} * 30 / 100);
    c.dialogProxies = capCount(s.maxDeviceContacts);
    c.subscribeNotifyAppl = capCount(s.maxSubscribeNotify);
    // With 100 dynamic subscriptions, 10 line appearances of 3 applications, 20 pickup members, 5
    // toggles and 5 subscribe-notify applications this is 100 + 60 + 20 + 5 + 5 = 190.
    c.subscriptions = capCount(int64_t{s.maxDynamicSubs} + 2 * int64_t{c.lineAppl} * s.keysetAppPerDN +
                               c.cpuMembers + c.toggleAppl + c.subscribeNotifyAppl);
    c.dialogs = capCount(int64_t{c.subscriptions} + calls);
    c.sessionTimers = capCount(calls);
    c.ccScans = capCount(s.interSwitchCallbacks);
    c.endPointHosts = capCount(s.maxHosts);
    // mem_calc reads its counts from this copy, so it must be stored before that runs.
    m_config = c;
    // Each count with the bytes of one element of its kind.
    const sSipShmElementSizes z = sipShmElementSizes();
    SIP_TRACE(SIP_TRC_MEM_MGT,
              "\n Object   count  size\nContext %7d %5d\nEndPtIn %7d %5d\nCallApp %7d %5d\nNNIAppl %7d %5d\n"
              "QsigApp %7d %5d\nCPU Grp %7d %5d\nCPUmemb %7d\nnwCPU   %7d",
              c.contexts, z.context, c.endPointInfo, z.endPointInfo, c.callAppl, z.callAppl, c.nniAppl, z.nniAppl,
              c.qsigAppl, z.qsigAppl, c.cpuGroups, z.cpuGroup, c.cpuMembers, c.nwCpuEntries);
    SIP_TRACE(SIP_TRC_MEM_MGT,
              "\n Object   count  size\nLineApp %7d %5d\nDialog  %7d %5d\nSubs    %7d %5d\nCCScan  %7d %5d\n"
              "Keyset  %7d %5d\nToggle %7d %5d\nSubscribeNotify  %7d %5d",
              c.lineAppl, z.lineAppl, c.dialogs, z.dialog, c.subscriptions, z.subscription, c.ccScans, z.ccScan,
              c.keysetLineCalls, z.keysetLineCall, c.toggleAppl, z.toggleAppl, c.subscribeNotifyAppl,
              z.subscribeNotify);
    SIP_TRACE(SIP_TRC_MEM_MGT,
              "\n Object   count  size\nLConf   %7d %5d\nSesTime %7d %5d\nEndPtHst%7d %5d\nHotDesk %7d %5d\n"
              "Auth    %7d %5d\nTxBase  %7d %5d",
              c.lConfAppl, z.lConfAppl, c.sessionTimers, z.sessionTimer, c.endPointHosts, z.endPointHost,
              c.hotDesking, z.hotDesking, s.authInfoTableSize, z.authInfo, s.maxTransactions, z.transaction);
    return 0;
}

// Adds up the hash tables, the hot-desking records, the fixed part and the slack; the argument is
// not used. It also stores each table's size in m_tableSize, so it is more than a calculation.
uint64_t cSipBaseShmData::mem_calc(int32_t)
{
    const sSipShmConfig& c = m_config;
    struct sTable
    {
        int64_t count;
        const char* text;
    };
    // A row's position decides which m_tableSize entry it fills, so rows must not be reordered on
    // their own, and there must be NUM_HASH_TABLES of them. Each text is used as a trace format
    // and needs exactly one %lu.
    const sTable tables[NUM_HASH_TABLES] = {
        {c.contextsPerRange, "Context hash table 0 size=%lu"},
        {c.contextsPerRange, "Context hash table 1 size=%lu"},
        {2 * int64_t{c.endPointHosts}, "Endpoint host hash table size=%lu"},
        {2 * int64_t{c.endPointInfo}, "Endpoint info hash table size=%lu"},
        {c.callAppl, "Call Application Hash table size=%lu"},
        {c.nniAppl, "NNI Application Hash table size=%lu"},
        {c.qsigAppl, "QSIG Application Hash table size=%lu"},
        {c.cpuGroups, "CPU Group Hash table size=%lu"},
        {c.dialogs, "Dialog HASH table size=%lu"},
        {c.lineAppl, "LineApp Application Hash table size=%lu"},
        {c.keysetLineCalls, "Keyset LineCall Hash table size=%lu"},
        {c.ccScans, "CCScan HASH table size=%lu"},
        {c.toggleAppl, "Toggle HASH table size=%lu"},
        {c.subscribeNotifyAppl, "SubscribeNotify HASH table size=%lu"},
        {c.hotDesking, "HotDesking HASH table size=%lu"},
        {c.lConfAppl, "lConf HASH table size=%lu"},
        {c.nwCpuEntries, "nwcpu HASH table size=%lu"},
    };
    uint64_t total = 0;
    for (int i = 0; i < NUM_HASH_TABLES; ++i)
    {
        m_tableSize[i] = ulFindTableSize(static_cast<uint64_t>(tables[i].count));
        // A table takes 48 bytes for each unit of its size and 19 more: a size of 101 gives 4848 +
        // 19 = 4867 bytes.
        const uint64_t bytes = 48u * uint64_t{m_tableSize[i]} + 19u;
        SIP_TRACE(SIP_TRC_MEM_MGT, tables[i].text, static_cast<unsigned long>(bytes));
        total += bytes;
    }
    const uint64_t hotDeskBytes = static_cast<uint64_t>(c.hotDesking) * m_recordBytes;
    SIP_TRACE(SIP_TRC_MEM_MGT, "HotDesking table size=%lu", static_cast<unsigned long>(hotDeskBytes));
    // The segment's own object and 8 bytes of slack for each placement step.
    total += hotDeskBytes + m_fixedBytes + 8u * 18u;
    SIP_TRACE(SIP_TRC_MEM_MGT, "INFO: UAGATE Shared Memory requirement estimate = %lu",
              static_cast<unsigned long>(total));
    return total;
}

// Runs the two sizing steps in their order and adds a margin to the estimate.
int cSipBaseShmData::setupShmTableParams(uint64_t& size)
{
    size = 0;
    sSipShmConfig c{};
    setupShmTableParams(c);
    const uint64_t estimate = mem_calc(0);
    // The margin is rounded down: an estimate of 1000050 gets 30001 bytes more and gives 1030051.
    size = estimate + estimate * 3 / 100;
    SIP_TRACE(SIP_TRC_MEM_MGT, "UAGATE Shared Memory size + 3%% = %lu Bytes", static_cast<unsigned long>(size));
    return 0;
}
