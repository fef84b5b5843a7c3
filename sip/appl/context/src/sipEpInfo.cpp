// Session accounting of endpoints and hosts.
#include "sipEpInfo.h"

#include "OpLog.h"
#include "OpTime.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipHash.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

namespace
{
// One node without partner: records in process maps.
class cSipLocalCallStore : public cSipCallStore
{
public:
    cUagateEndPointInfo* findEndPoint(const char* key) override { return find(m_endpoints, key); }
    cUagateEndPointInfo* createEndPoint(const char* key) override { return create(m_endpoints, key); }
    int deleteEndPoint(const char* key) override { return m_endpoints.erase(key) == 1 ? 0 : 1; }
    cUagateEndPointInfo* findHost(const char* key) override { return find(m_hosts, key); }
    cUagateEndPointInfo* createHost(const char* key) override { return create(m_hosts, key); }
    int deleteHost(const char* key) override { return m_hosts.erase(key) == 1 ? 0 : 1; }
    int lockEpInfo() override
    {
        m_epInfoMutex.lock();
        return 0;
    }
    int unlockEpInfo() override
    {
        m_epInfoMutex.unlock();
        return 0;
    }
    int lockEpHost() override
    {
        m_epHostMutex.lock();
        return 0;
    }
    int unlockEpHost() override
    {
        m_epHostMutex.unlock();
        return 0;
    }
    cSipContext* findContext(int32_t index, bool lowerRange) override
    {
        int rc = 0;
        return cSipShmData::findContextByIndexAndRange(index, lowerRange, rc);
    }
    bool isAbleToSend() override { return false; }
    void addToSyncQueue(char* msg, int) override { std::free(msg); }
    void updateSessionCounterOnOtherNode(const char*, eSessionCounter, eCounterOperation) override {}
    int sendContextToPartner(const cSipContext&) override { return -1; }
    bool auditRunning() override { return false; }
    int32_t now() override { return static_cast<int32_t>(wibTime()); }
    int64_t threadIndex() override { return -1; }

private:
    using tMap = std::map<std::string, std::unique_ptr<cUagateEndPointInfo>, std::less<>>;
    static cUagateEndPointInfo* find(tMap& m, const char* key)
    {
        const auto it = m.find(key);
        return it == m.end() ? nullptr : it->second.get();
    }
    cUagateEndPointInfo* create(tMap& m, const char* key)
    {
        auto& slot = m[key];
        if (!slot)
        {
            slot = std::make_unique<cUagateEndPointInfo>();
            slot->create(key, threadIndex(), now());
        }
        return slot.get();
    }
    tMap m_endpoints;
    tMap m_hosts;
    std::mutex m_epInfoMutex;
    std::mutex m_epHostMutex;
};

cSipCallStore* gInstalledStore = nullptr;

bool lowerRangeInstance()
{
    return gUagateKey == 11 || gUagateKey == 12;
}

bool standbyInstance()
{
    return gUagateKey == 12 || gUagateKey == 22;
}

int32_t checksumOf(const cSipContext* ctx)
{
    return static_cast<int32_t>(calculateCheckSum(ctx->getCallId()));
}
}  // namespace

cSipEpMutexLock::cSipEpMutexLock(eWhich which) : m_which(which)
{
    cSipCallStore& store = sipCallStore();
    const int rc = which == EP_INFO ? store.lockEpInfo() : store.lockEpHost();
    m_locked = rc == 0;
    if (!m_locked)
        SIP_TRACE(SIP_TRC_ERROR, "%s lock failed with rc=%d", which == EP_INFO ? "m_epInfoMutex" : "m_epHostMutex", rc);
}

cSipEpMutexLock::~cSipEpMutexLock()
{
    if (!m_locked)
        return;
    cSipCallStore& store = sipCallStore();
    const int rc = m_which == EP_INFO ? store.unlockEpInfo() : store.unlockEpHost();
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "%s unlock failed with rc=%d", m_which == EP_INFO ? "m_epInfoMutex" : "m_epHostMutex",
                  rc);
}

cSipCallStore& sipCallStore()
{
    static cSipLocalCallStore local;
    return gInstalledStore != nullptr ? *gInstalledStore : local;
}

void sipSetCallStore(cSipCallStore* store)
{
    gInstalledStore = store;
}

cSipCallStore* sipNewLocalCallStore()
{
    return new cSipLocalCallStore;
}

void cUagateEndPointInfo::create(const char* key, int64_t threadIdx, int32_t now)
{
    m_busyLineFlag = m_acarSubsFlag = m_sessionTimerSupported = false;
    std::memset(m_epKey, 0, sizeof m_epKey);
    std::strncpy(m_epKey, key != nullptr ? key : "", sizeof m_epKey - 1);
    m_sessionTable.init();
    m_syncOperation = eOpEpNone;
    m_threadIdx = threadIdx;
    m_origSessionCount_node1 = m_origSessionCount_node2 = 0;
    m_termSessionCount_node1 = m_termSessionCount_node2 = 0;
    m_epInfo_time = now;
    m_fullReported = false;
    m_fullReportTime = 0;
}

SipEpInfoSessionType cUagateEndPointInfo::getVoiceSessionCtxRange()
{
    return lowerRangeInstance() ? SIP_EP_SESSION_VOICE_LOW : SIP_EP_SESSION_VOICE_HIGH;
}

SipEpInfoSessionType cUagateEndPointInfo::getIMSessionCtxRange()
{
    return lowerRangeInstance() ? SIP_EP_SESSION_IM_LOW : SIP_EP_SESSION_IM_HIGH;
}

// A context that can own a session row: present and placed in its table.
static bool isSessionContext(const cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Pointer to context is invalid");
        return false;
    }
    if (ctx->getIndex() < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Index to context is invalid");
        return false;
    }
    return true;
}

int cUagateEndPointInfo::addSession(const cSipContext* ctx, SipEpInfoSessionType type)
{
    cSipEpMutexLock lock(cSipEpMutexLock::EP_INFO);
    if (!lock.locked() || !isSessionContext(ctx))
        return 1;
    for (int i = 0; i < SIP_EP_SESSIONS; ++i)
    {
        sSipSessionRow& row = m_sessionTable.session[i];
        if (row.type != SIP_EP_SESSION_FREE)
            continue;
        m_epInfo_time = sipCallStore().now();
        row.ctxIndex = ctx->getIndex();
        row.callIdCheckSum = checksumOf(ctx);
        row.type = type;
        SIP_TRACE(SIP_TRC_INFO, "Successfully added ctx(%p) index(%d), callId[%s][%d] to session[%d] type %d",
                  static_cast<const void*>(ctx), row.ctxIndex, ctx->getCallId(), row.callIdCheckSum, i, type);
        verifySessionTable(false);
        return 0;
    }
    reportFull(ctx);
    verifySessionTable(false);
    return 1;
}

// A full table is reported when it turns full: at the first refused call
// since a row was last freed, and at most once per kEpFullReportSeconds, so
// that an endpoint that stays at its limit under load does not write a line
// per call. Each further refusal is still traced in detail.
void cUagateEndPointInfo::reportFull(const cSipContext* ctx)
{
    const int32_t now = sipCallStore().now();
    if (m_fullReported || (m_fullReportTime != 0 && now - m_fullReportTime < kEpFullReportSeconds))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "EP info table %s is full. Failed to add new entry for call ID %s.", m_epKey,
                  ctx->getCallId());
        return;
    }
    m_fullReported = true;
    m_fullReportTime = now;
    SIP_TRACE(SIP_TRC_ERROR, "EP info table %s is full. Failed to add new entry for call ID %s.", m_epKey,
              ctx->getCallId());
    // Thinned here for each endpoint already: each endpoint is an event of
    // its own.
    OpLogReportKeyed("src/sipEpInfo", __LINE__, 29, 2, 2294300, m_epKey,
                     "EP info table %s is full. Failed to add new entry for call ID %s.", m_epKey, ctx->getCallId());
}

int cUagateEndPointInfo::removeSession(const cSipContext* ctx, SipEpInfoSessionType type)
{
    cSipEpMutexLock lock(cSipEpMutexLock::EP_INFO);
    if (!lock.locked())
        return 1;
    if (!isSessionContext(ctx))
    {
        if (ctx != nullptr)
            verifySessionTable(false);
        return 1;
    }
    const int32_t sum = checksumOf(ctx);
    for (int i = 0; i < SIP_EP_SESSIONS; ++i)
    {
        const sSipSessionRow& row = m_sessionTable.session[i];
        if (row.ctxIndex == ctx->getIndex() && row.type == type && row.callIdCheckSum == sum)
        {
            SIP_TRACE(SIP_TRC_INFO, "Successfully removed ctx %p [%d] from session[%d] type %d",
                      static_cast<const void*>(ctx), ctx->getIndex(), i, type);
            m_sessionTable.initRow(i);
            m_fullReported = false;
            verifySessionTable(false);
            return 0;
        }
    }
    SIP_TRACE(SIP_TRC_ERROR, "Failed to remove (%p)from session", static_cast<const void*>(ctx));
    verifySessionTable(false);
    return 1;
}

int cUagateEndPointInfo::updateSession(const cSipContext* ctx, SipEpInfoSessionType type)
{
    if (ctx == nullptr)
        return 1;
    for (int i = 0; i < SIP_EP_SESSIONS; ++i)
    {
        sSipSessionRow& row = m_sessionTable.session[i];
        if (row.ctxIndex != ctx->getIndex() || row.type != type)
            continue;
        const int32_t old = row.callIdCheckSum;
        m_epInfo_time = sipCallStore().now();
        row.callIdCheckSum = checksumOf(ctx);
        SIP_TRACE(SIP_TRC_INFO,
                  "Successfully updated EP session call_id [%s] ctx_idx[%d] session[%d] type %d oldCheckSum[%d] "
                  "newCheckSum[%d]",
                  ctx->getCallId(), row.ctxIndex, i, type, old, row.callIdCheckSum);
        return 0;
    }
    SIP_TRACE(SIP_TRC_ERROR, "Failed to update EP session call_id [%s] ctx_idx[%d] type %d", ctx->getCallId(),
              ctx->getIndex(), type);
    return 1;
}

void cUagateEndPointInfo::verifySessionTable(bool force)
{
    const bool ownLower = lowerRangeInstance();
    for (int i = 0; i < SIP_EP_SESSIONS; ++i)
    {
        const sSipSessionRow row = m_sessionTable.session[i];
        if (row.type == SIP_EP_SESSION_FREE)
            continue;
        const bool rowLower = row.type == SIP_EP_SESSION_VOICE_LOW || row.type == SIP_EP_SESSION_IM_LOW;
        const cSipContext* ctx = sipCallStore().findContext(row.ctxIndex, rowLower);
        bool stale;
        if (ctx != nullptr)
            stale = row.callIdCheckSum != checksumOf(ctx);
        else
            stale = rowLower == ownLower && (force || !standbyInstance());
        if (!stale)
            continue;
        const char* callId = ctx != nullptr ? ctx->getCallId() : "";
        SIP_TRACE(SIP_TRC_ERROR,
                  "Shared memory audit: released EP info object %s: context index %d, table index %d, call ID %s, "
                  "call ID checksum %d",
                  m_epKey, row.ctxIndex, i, callId, row.callIdCheckSum);
        OpLogReport("src/sipEpInfo", __LINE__, 3, 2, 2294022,
                    "Shared memory audit: released EP info object %s: context index %d, table index %d, call ID %s, "
                    "call ID checksum %d",
                    m_epKey, row.ctxIndex, i, callId, row.callIdCheckSum);
        m_sessionTable.initRow(i);
        m_fullReported = false;
    }
}

int cUagateEndPointInfo::getSessionCount(SipEpInfoSessionType type) const
{
    int n = 0;
    for (const sSipSessionRow& row : m_sessionTable.session)
    {
        const int32_t t = row.type;
        bool counts = false;
        switch (type)
        {
            case SIP_EP_SESSION_VOICE_LOW:
            case SIP_EP_SESSION_VOICE_HIGH:
            case SIP_EP_SESSION_IM_LOW:
            case SIP_EP_SESSION_IM_HIGH: counts = t == type; break;
            case SIP_EP_SESSION_VOICE: counts = t == SIP_EP_SESSION_VOICE_LOW || t == SIP_EP_SESSION_VOICE_HIGH; break;
            case SIP_EP_SESSION_IM: counts = t == SIP_EP_SESSION_IM_LOW || t == SIP_EP_SESSION_IM_HIGH; break;
            case SIP_EP_SESSION_ANY: counts = t >= SIP_EP_SESSION_VOICE_LOW && t <= SIP_EP_SESSION_IM_HIGH && t != 3; break;
            default: break;
        }
        n += counts ? 1 : 0;
    }
    return n;
}

bool cUagateEndPointInfo::isOneCallARecordedCall()
{
    cSipEpMutexLock lock(cSipEpMutexLock::EP_INFO);
    if (!lock.locked())
        return false;
    for (int i = 0; i < SIP_EP_SESSIONS; ++i)
    {
        const sSipSessionRow& row = m_sessionTable.session[i];
        if (row.type != SIP_EP_SESSION_VOICE_LOW && row.type != SIP_EP_SESSION_VOICE_HIGH)
            continue;
        const cSipContext* ctx = sipCallStore().findContext(row.ctxIndex, row.type == SIP_EP_SESSION_VOICE_LOW);
        if (ctx != nullptr && ctx->m_bits.m_recordedCall)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) Found a recording call: session [%d] with ctx (%p)", m_epKey, i,
                      static_cast<const void*>(ctx));
            return true;
        }
    }
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) No recording call", m_epKey);
    return false;
}

cSipContext* cUagateEndPointInfo::getFirstVoiceSessionContext()
{
    cSipEpMutexLock lock(cSipEpMutexLock::EP_INFO);
    if (!lock.locked())
        return nullptr;
    for (int i = 0; i < SIP_EP_SESSIONS; ++i)
    {
        const sSipSessionRow& row = m_sessionTable.session[i];
        if (row.type != SIP_EP_SESSION_VOICE_LOW && row.type != SIP_EP_SESSION_VOICE_HIGH)
            continue;
        cSipContext* ctx = sipCallStore().findContext(row.ctxIndex, row.type == SIP_EP_SESSION_VOICE_LOW);
        if (ctx != nullptr && !ctx->m_bits.m_recordedCall)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) Returning session [%d] with ctx (%p)", m_epKey, i,
                      static_cast<void*>(ctx));
            return ctx;
        }
    }
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) No voice session", m_epKey);
    return nullptr;
}

void cUagateEndPointInfo::setSessionTimerSupported(bool on)
{
    cSipEpMutexLock lock(cSipEpMutexLock::EP_INFO);
    if (lock.locked())
        m_sessionTimerSupported = on;
}

void cUagateEndPointInfo::changeOwnCounter(bool orig, bool increment)
{
    const bool node1 = sipCmnControl.getNodeNumber() != 2;
    const eSessionCounter which = orig ? (node1 ? eOrigNode1 : eOrigNode2) : (node1 ? eTermNode1 : eTermNode2);
    {
        cSipEpMutexLock lock(cSipEpMutexLock::EP_HOST);
        if (!lock.locked())
            return;  // nothing changed here, nothing to tell the partner
        int32_t* counters[4] = {&m_origSessionCount_node1, &m_origSessionCount_node2, &m_termSessionCount_node1,
                                &m_termSessionCount_node2};
        int32_t& c = *counters[which];
        if (increment)
            ++c;
        else if (c > 0)
            --c;
        static const char* const kCounters[4] = {"m_origSessionCount_node1", "m_origSessionCount_node2",
                                                 "m_termSessionCount_node1", "m_termSessionCount_node2"};
        SIP_TRACE(SIP_TRC_INFO, "INFO(%d):%s Counter %s:%d", static_cast<int>(sipCallStore().threadIndex()),
                  increment ? "Incremented" : "Decremented", kCounters[which], c);
    }
    sipCallStore().updateSessionCounterOnOtherNode(m_epKey, which, increment ? eCounterIncrement : eCounterDecrement);
}

void cUagateEndPointInfo::incrementOrigSessionCount()
{
    changeOwnCounter(true, true);
}

void cUagateEndPointInfo::decrementOrigSessionCount()
{
    changeOwnCounter(true, false);
}

void cUagateEndPointInfo::incrementTermSessionCount()
{
    changeOwnCounter(false, true);
}

void cUagateEndPointInfo::decrementTermSessionCount()
{
    changeOwnCounter(false, false);
}

void cUagateEndPointInfo::incDecSyncedCounter(eSessionCounter counter, eCounterOperation op)
{
    static const char* const kNames[4] = {"orignode1", "orignode2", "termnode1", "termnode2"};
    cSipEpMutexLock lock(cSipEpMutexLock::EP_HOST);
    if (!lock.locked())
        return;
    // Another counter or operation changes nothing; the counts are traced
    // in every case.
    const bool known =
        counter >= eOrigNode1 && counter <= eTermNode2 && (op == eCounterIncrement || op == eCounterDecrement);
    if (known)
    {
        int32_t* counters[4] = {&m_origSessionCount_node1, &m_origSessionCount_node2, &m_termSessionCount_node1,
                                &m_termSessionCount_node2};
        int32_t& c = *counters[counter];
        if (op == eCounterIncrement)
        {
            ++c;
            SIP_TRACE(SIP_TRC_INFO, "Increment %s", kNames[counter]);
        }
        else if (c > 0)
        {
            --c;
            SIP_TRACE(SIP_TRC_INFO, "decrement %s", kNames[counter]);
        }
    }
    SIP_TRACE(SIP_TRC_INFO, "FRN 1790 Session Counts:         origNode1:%d,origNode2:%d,termNode1:%d,termNode2:%d",
              m_origSessionCount_node1, m_origSessionCount_node2, m_termSessionCount_node1, m_termSessionCount_node2);
}

int cUagateEndPointInfo::removeEpInfo(bool syncToPartner)
{
    if (syncToPartner)
    {
        m_syncOperation = eOpDeleteEndPoint;
        setUpEndpointSync();
    }
    char key[SIP_EP_KEY_SIZE];
    std::memcpy(key, m_epKey, sizeof key);
    if (sipCallStore().deleteEndPoint(key) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Shared Memory delete end point Failed %s", key);
        return 1;
    }
    return 0;
}

// ---- host records -----------------------------------------------------------------

void cUagateEndPointInfo::incrementHostOrigSessionCount(const std::string& host)
{
    cSipCallStore& store = sipCallStore();
    cUagateEndPointInfo* rec = store.findHost(host.c_str());
    if (rec == nullptr)
        rec = store.createHost(host.c_str());
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) HOST %s COULD NOT BE CREATED", "incrementHostOrigSessionCount", host.c_str());
        return;
    }
    rec->incrementOrigSessionCount();
}

void cUagateEndPointInfo::incrementHostTermSessionCount(const std::string& host)
{
    cSipCallStore& store = sipCallStore();
    cUagateEndPointInfo* rec = store.findHost(host.c_str());
    if (rec == nullptr)
        rec = store.createHost(host.c_str());
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "HOST %s COULD NOT BE CREATED", host.c_str());
        return;
    }
    rec->incrementTermSessionCount();
}

namespace
{
void decrementHost(const std::string& host, bool orig)
{
    cSipCallStore& store = sipCallStore();
    cUagateEndPointInfo* rec = store.findHost(host.c_str());
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "HOST DOES NOT EXIST");
        return;
    }
    if (orig)
        rec->decrementOrigSessionCount();
    else
        rec->decrementTermSessionCount();
    if (rec->getOrigSessionCount() == 0 && rec->getTermSessionCount() == 0)
        store.deleteHost(host.c_str());
}

int hostCount(const std::string& host, bool orig)
{
    const cUagateEndPointInfo* rec = sipCallStore().findHost(host.c_str());
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "HOST DOES NOT EXIST");
        return -1;
    }
    return orig ? rec->getOrigSessionCount() : rec->getTermSessionCount();
}
}  // namespace

void cUagateEndPointInfo::decrementHostOrigSessionCount(const std::string& host)
{
    decrementHost(host, true);
}

void cUagateEndPointInfo::decrementHostTermSessionCount(const std::string& host)
{
    decrementHost(host, false);
}

int cUagateEndPointInfo::getHostOrigSessionCount(const std::string& host)
{
    return hostCount(host, true);
}

int cUagateEndPointInfo::getHostTermSessionCount(const std::string& host)
{
    return hostCount(host, false);
}
