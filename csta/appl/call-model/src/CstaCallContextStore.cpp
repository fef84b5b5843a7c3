// The call-context store: records, ids, put, delete, indexes, restart.
#include "CstaCallContext.h"
#include "CstaCallContextIndex.h"
#include "CstaControl.h"
#include "CstaMemBlockPool.h"
#include "CstaPostDialDigits.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "MlhgTbl.h"
#include "SdalSvcData.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

static_assert(offsetof(cCstaCallContext, m_uceCallContextId) == 17);
static_assert(offsetof(cCstaCallContext, m_deviceDN) == 50);
static_assert(offsetof(cCstaCallContext, m_connectionState) == 84);
static_assert(offsetof(cCstaCallContext, m_callingDeviceDN) == 92);
static_assert(offsetof(cCstaCallContext, m_calledDeviceDN) == 220);
static_assert(offsetof(cCstaCallContext, m_invokeID) == 348);
static_assert(offsetof(cCstaCallContext, m_connHdl) == 356);
static_assert(offsetof(cCstaCallContext, m_uceAlias) == 364);
static_assert(offsetof(cCstaCallContext, m_reportedCallId) == 381);
static_assert(offsetof(cCstaCallContext, m_flags) == 400);
static_assert(offsetof(cCstaCallContext, m_onsDevice) == 408);
static_assert(offsetof(cCstaCallContext, m_mediaType) == 536);
static_assert(offsetof(cCstaCallContext, m_timerId) == 540);
static_assert(offsetof(cCstaCallContext, m_origDialedNum) == 548);
static_assert(offsetof(cCstaCallContext, m_assocCalledNum) == 676);
static_assert(offsetof(cCstaCallContext, m_assocCallingNum) == 709);
static_assert(offsetof(cCstaCallContext, m_callCharacteristics) == 744);
static_assert(offsetof(cCstaCallContext, m_originallyDialedOND) == 748);
static_assert(offsetof(cCstaCallContext, m_contactIPAddress) == 876);
static_assert(offsetof(cCstaCallContext, m_contactPort) == 1004);
static_assert(offsetof(cCstaCallContext, m_flowDirection) == 1008);
static_assert(offsetof(cCstaCallContext, m_startTime) == 1016);
static_assert(offsetof(cCstaCallContext, m_uid) == 1024);
static_assert(offsetof(cCstaCallContext, m_keyId) == 1041);
static_assert(offsetof(cCstaCallContext, m_reportedConnectionDeviceOnd) == 1074);
static_assert(offsetof(cCstaCallContext, m_calledDeviceKeyId) == 1107);
static_assert(offsetof(cCstaCallContext, m_callingDeviceInfo) == 1202);
static_assert(offsetof(cCstaCallContext, m_calledDeviceInfo) == 1558);
static_assert(offsetof(cCstaCallContext, m_reportingDevEPID) == 1914);
static_assert(offsetof(cCstaCallContext, m_intermediateConnectionStateForSP) == 1924);
static_assert(offsetof(cCstaCallContext, m_primaryOldCstaCallId) == 1928);
static_assert(offsetof(cCstaCallContext, m_correlatorData) == 1945);

namespace callctx_store
{
std::mutex gIdMutex;
unsigned gUniqueId = 0;
std::string gProcessId;
std::vector<sRemoteMethodPara> gReplicationMsgs;
std::set<std::string> gPrintedContextDNs;

cMemBlockPool& callContextPool()
{
    static cMemBlockPool p("quvCallContextData", sizeof(cCstaCallContext),
                           [](void* at) { std::memset(at, 0, sizeof(cCstaCallContext)); });
    return p;
}

void terminateTexts(cCstaCallContext& c)
{
    c.m_cstaCtxId[sizeof c.m_cstaCtxId - 1] = '\0';
    c.m_uceCallContextId[sizeof c.m_uceCallContextId - 1] = '\0';
    c.m_deviceDN[sizeof c.m_deviceDN - 1] = '\0';
    c.m_callingDeviceDN[sizeof c.m_callingDeviceDN - 1] = '\0';
    c.m_calledDeviceDN[sizeof c.m_calledDeviceDN - 1] = '\0';
    c.m_invokeID[sizeof c.m_invokeID - 1] = '\0';
    c.m_uceAlias[sizeof c.m_uceAlias - 1] = '\0';
    c.m_reportedCallId[16] = 0;
    c.m_onsDevice[sizeof c.m_onsDevice - 1] = '\0';
    c.m_origDialedNum[sizeof c.m_origDialedNum - 1] = '\0';
    c.m_assocCalledNum[sizeof c.m_assocCalledNum - 1] = '\0';
    c.m_assocCallingNum[sizeof c.m_assocCallingNum - 1] = '\0';
    c.m_originallyDialedOND[sizeof c.m_originallyDialedOND - 1] = '\0';
    c.m_contactIPAddress[sizeof c.m_contactIPAddress - 1] = '\0';
    c.m_uid[16] = 0;
    c.m_keyId[sizeof c.m_keyId - 1] = '\0';
    c.m_reportedConnectionDeviceOnd[sizeof c.m_reportedConnectionDeviceOnd - 1] = '\0';
    c.m_calledDeviceKeyId[sizeof c.m_calledDeviceKeyId - 1] = '\0';
    c.m_callingDeviceInfo[sizeof c.m_callingDeviceInfo - 1] = '\0';
    c.m_calledDeviceInfo[sizeof c.m_calledDeviceInfo - 1] = '\0';
    c.m_reportingDevEPID[sizeof c.m_reportingDevEPID - 1] = '\0';
    c.m_primaryOldCstaCallId[16] = 0;
    c.m_correlatorData[sizeof c.m_correlatorData - 1] = '\0';
}

// A stored context of the same device, call side, call, key, one-number
// device and originally dialled one-number device (lock held).
bool CstaCallContextExists(const cCstaCallContext& ctx)
{
    bool exists = false;
    for (const std::string& key : {std::string(ctx.m_deviceDN), std::string(ctx.m_deviceDN) + "b"})
    {
        callctx::walkCall(key, ctx.m_uceCallContextId, [&](const cCstaCallContext& c) {
            exists = c.m_callSide == ctx.m_callSide && std::strcmp(c.m_keyId, ctx.m_keyId) == 0 &&
                     std::strcmp(c.m_onsDevice, ctx.m_onsDevice) == 0 &&
                     std::strcmp(c.m_originallyDialedOND, ctx.m_originallyDialedOND) == 0;
            if (exists)
                CSTA_ERR("Failed to add new context because existing context %s already has device(%s) uceCtx(%s) "
                         "callSide(%s) ond(%s) keyId(%s)\n",
                         c.m_cstaCtxId, c.m_deviceDN, c.m_uceCallContextId,
                         c.m_callSide == CALL_SIDE_A ? "ASIDE" : "BSIDE", c.m_onsDevice, c.m_keyId);
            return exists;
        });
        if (exists)
            return true;
    }
    return false;
}

// The A side of the same self call under the plain DN (lock held).
bool hasSelfCallASide(const cCstaCallContext& ctx)
{
    const auto range = callctx::index().byDevice.equal_range(ctx.m_deviceDN);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->m_callSide == CALL_SIDE_A &&
            std::memcmp(it->second->m_reportedCallId, ctx.m_reportedCallId, sizeof ctx.m_reportedCallId) == 0)
            return true;
    return false;
}

// Indexes a record by id, device, reported call id and one-number device
// (lock held); false when its id is already indexed.
bool indexRecord(cCstaCallContext* c)
{
    auto& idx = callctx::index();
    if (!idx.byId.emplace(c->m_cstaCtxId, c).second)
        return false;
    callctx::addDeviceEntry(c->m_deviceDN, c);
    idx.byReportedId.add(callctx::reportedIdText(c->m_reportedCallId), c);
    if (c->m_onsDevice[0] != '\0')
        callctx::addOnsCallContext(c);
    return true;
}

// The ids of the entries under a key, index order.
int idsUnder(const callctx::tMultiMap& map, const std::string& key, std::string* ids, int max)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    int n = 0;
    const auto range = map.equal_range(key);
    for (auto it = range.first; it != range.second; ++it, ++n)
        if (n < max && ids != nullptr)
            ids[n] = it->second->m_cstaCtxId;
    return n;
}

int idsUnder(const callctx::cCtxLists& lists, const std::string& key, std::string* ids, int max)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    int n = 0;
    for (const cCstaCallContext* c : lists.under(key))
    {
        if (n < max && ids != nullptr)
            ids[n] = c->m_cstaCtxId;
        ++n;
    }
    return n;
}
} // namespace callctx_store
using namespace callctx_store;

// ---- shared inside the store -----------------------------------------------------------------

namespace callctx
{
std::shared_mutex& storeLock()
{
    static std::shared_mutex m;
    return m;
}

sIndex& index()
{
    static sIndex i;
    return i;
}

namespace
{
// The handling of one message asks for the same few records again and
// again: each thread keeps its last answer of find, good while no record
// left the id index since (every erasure and every emptying of the index
// counts, under the store's exclusive lock; find runs under the lock too).
std::atomic<uint64_t> gIdRemovals{0};
struct sLastFound
{
    uint64_t removals = 0;
    std::string id;
    cCstaCallContext* ctx = nullptr;
};
thread_local sLastFound tLastFound;
} // namespace

void forgetFound()
{
    gIdRemovals.fetch_add(1, std::memory_order_relaxed);
}

cCstaCallContext* find(const char* ctxId)
{
    const std::string_view id(ctxId != nullptr ? ctxId : "");
    sLastFound& last = tLastFound;
    const uint64_t removals = gIdRemovals.load(std::memory_order_relaxed);
    if (last.ctx != nullptr && last.removals == removals && last.id == id)
        return last.ctx;
    auto it = index().byId.find(id);
    if (it == index().byId.end())
    {
        CSTA_DET("call context %s not found", ctxId != nullptr ? ctxId : "(null)");
        return nullptr;
    }
    last.removals = removals;
    last.id.assign(id);
    last.ctx = it->second;
    return it->second;
}

void queue(int method, std::vector<sRemoteMethodPara> params)
{
    sRemoteMethodCall call{CSTA_REPL_OBJ_CALL_CONTEXT, method, std::move(params)};
    std::unique_lock<std::shared_mutex> lock(storeLock());
    gReplicationMsgs.push_back(sRemoteMethodPara::Nested(call));
}

std::string reportedIdText(const unsigned char* bin)
{
    char text[33];
    cCstaCallContext::reportedCallIdBinToString(bin, text);
    return text;
}

bool isSelfCallBSide(const cCstaCallContext& c)
{
    return c.m_callSide == CALL_SIDE_B && std::strcmp(c.m_callingDeviceDN, c.m_calledDeviceDN) == 0 &&
           std::strcmp(c.m_calledDeviceDN, c.m_deviceDN) == 0;
}

int establishedResult(const cCstaCallContext& c)
{
    return (c.m_flags & CCFLAG_ESTABLISHED) != 0 ? 0 : -7;
}

void cCtxLists::add(const std::string& key, cCstaCallContext* ctx)
{
    auto found = m_lists.find(std::string_view(key));
    if (found == m_lists.end())
        found = m_lists.emplace(key, std::vector<cCstaCallContext*>{}).first;
    found->second.push_back(ctx);
}

bool cCtxLists::erase(std::string_view key, const cCstaCallContext* ctx)
{
    const auto found = m_lists.find(key);
    if (found == m_lists.end())
        return false;
    auto& list = found->second;
    const auto at = std::find(list.begin(), list.end(), ctx);
    if (at == list.end())
        return false;
    list.erase(at);
    if (list.empty())
        m_lists.erase(found);
    return true;
}

const std::vector<cCstaCallContext*>& cCtxLists::under(std::string_view key) const
{
    static const std::vector<cCstaCallContext*> none;
    const auto found = m_lists.find(key);
    return found != m_lists.end() ? found->second : none;
}

int addOnsCallContext(cCstaCallContext* ctx)
{
    const std::string rcid = reportedIdText(ctx->m_reportedCallId);
    for (const cCstaCallContext* c : index().byOnsCallId.under(rcid))
        if (c == ctx)
        {
            CSTA_WRN("WARNING: found pCtx %s already in callIdToCtxMapforOnd", ctx->m_cstaCtxId);
            return -5;
        }
    index().byOnsCallId.add(rcid, ctx);
    CSTA_DET("Added callIdToCtxMapForOnd entry for rcid=%s, cc=%s", rcid.c_str(), ctx->m_cstaCtxId);
    if (ctx->m_onsDevice[0] != '\0')
    {
        index().byOnd.add(ctx->m_onsDevice, ctx);
        CSTA_DET("Added ondToCtxMap entry for ond=%s, cc=%s", ctx->m_onsDevice, ctx->m_cstaCtxId);
    }
    return 0;
}

namespace
{
// The context was the last one of its one-number device: the device's
// binding to the user's device is released, and a local device also loses
// the one-number call-information service (243) its calls gave it, unless it
// is a hunt-group pilot. A temporary context, one with bit 0x1 of its first
// flag word and the standby (its partner releases the binding) leave both
// alone.
void releaseOndBinding(const cCstaCallContext& c)
{
    constexpr int32_t CCFLAG_KEEP_OND_BINDING = 0x1;
    constexpr int32_t SVC_OND_CALL_INFORMATION = 243;
    if ((c.m_flags & (CCFLAG_DEL_TEMPCONTEXT | CCFLAG_KEEP_OND_BINDING)) != 0 ||
        (cstaControl.m_roleKnown && !cstaControl.m_primary))
        return;
    removeOndOnsSSALEntry(c.m_onsDevice, c.m_deviceDN);
    if ((c.m_flags & CCFLAG_EXT_OND) != 0)
        return;
    VString ond(c.m_onsDevice);
    const char* serviceId = CstaGetServiceID(ond);
    if (serviceId != nullptr && MLHG::isMlhgGroup(serviceId))
    {
        CSTA_WRN("do not deregister ONDCI for local OND as %s is a pilot", c.m_onsDevice);
        return;
    }
    const int rc = SDAL::sdalRemoveServiceAssigned(c.m_onsDevice, 0, SVC_OND_CALL_INFORMATION);
    if (rc != SDAL::SDAL_OK)
        CSTA_WRN("deregistering ONDCI for local OND %s returned %d", c.m_onsDevice, rc);
}
} // namespace

void delOnsCallContext(cCstaCallContext* ctx)
{
    index().byOnsCallId.erase(reportedIdText(ctx->m_reportedCallId), ctx);
    index().byOnd.erase(ctx->m_onsDevice, ctx);
    if (ctx->m_onsDevice[0] != '\0' && index().byOnd.under(ctx->m_onsDevice).empty())
        releaseOndBinding(*ctx);
}
} // namespace callctx

// ---- records and ids -------------------------------------------------------------------------

cCstaCallContext::cCstaCallContext()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    createCstaCallContextId();
}

cCstaCallContext::cCstaCallContext(eNoId)
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void cCstaCallContext::setInstance(int instance)
{
    callContextPool().setInstance(instance);
}

void cCstaCallContext::setProcessId(const std::string& instanceName)
{
    std::lock_guard<std::mutex> lock(gIdMutex);
    gProcessId = instanceName.size() > 2 ? instanceName.substr(instanceName.size() - 2) : instanceName;
}

void cCstaCallContext::createCstaCallContextId()
{
    std::lock_guard<std::mutex> lock(gIdMutex);
    const auto now = static_cast<unsigned>(std::time(nullptr));
    gUniqueId = gUniqueId >= 9999 ? 0 : gUniqueId + 1;
    // The instance's two characters, the time's last five digits and the
    // counter's four (as "%s%05u%04u" writes them; every context made gets
    // one, so without the formatter).
    char text[40];
    std::size_t n = std::min(gProcessId.size(), sizeof text - 10);
    std::memcpy(text, gProcessId.data(), n);
    const auto digits = [&](unsigned v, int width) {
        for (int i = width - 1; i >= 0; --i, v /= 10)
            text[n + static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
        n += static_cast<std::size_t>(width);
    };
    digits(now % 100000, 5);
    digits(gUniqueId, 4);
    text[n] = '\0';
    CstaCopyText(m_cstaCtxId, sizeof m_cstaCtxId, text);
    m_startTime = static_cast<int32_t>(now);
}

namespace
{
// The two upper-case hexadecimal digits of each byte value, byte b's at 2 * b.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr char hex[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (std::size_t b = 0; b < 256; ++b)
    {
        pairs[2 * b] = hex[b >> 4];
        pairs[2 * b + 1] = hex[b & 0xF];
    }
    return pairs;
}();
} // namespace

void cCstaCallContext::reportedCallIdBinToString(const unsigned char* bin, char (&out)[33])
{
    // A byte's two digits in one copy from the table: the text of an id is
    // made for most look-ups of a context by its reported call id.
    for (std::size_t i = 0; i < 16; ++i)
        std::memcpy(out + 2 * i, &kHexPairs[2 * static_cast<std::size_t>(bin[i])], 2);
    out[32] = '\0';
}

void cCstaCallContext::reportedCallIdStringToBin(const char* text, unsigned char* out)
{
    auto nibble = [](char c) {
        return static_cast<unsigned char>(c < 'A' ? (c - '0') & 0xF : (c - 'A' + 10) & 0xF);
    };
    std::size_t i = 0;
    for (; i < 16 && text != nullptr && text[2 * i] != '\0'; ++i)
    {
        const char low = text[2 * i + 1];
        out[i] = static_cast<unsigned char>(nibble(text[2 * i]) << 4 | (low != '\0' ? nibble(low) : 0));
        if (low == '\0')
        {
            ++i;
            break;
        }
    }
    for (; i < 16; ++i)
        out[i] = 0;
}

bool cCstaCallContext::CompareONDStrings(const char* a, const char* b)
{
    auto rest = [](const char* s) { return s == nullptr ? "" : std::strncmp(s, "sip:", 4) == 0 ? s + 4 : s; };
    return std::strcmp(rest(a), rest(b)) == 0;
}

bool cCstaCallContext::isSbaConnectionInactive(const cCstaCallContext& c)
{
    return is_sba_connection_inactive_mode(&c);
}

// ---- put and delete ----------------------------------------------------------------------------

int cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(cCstaCallContext& ctx)
{
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    terminateTexts(ctx);
    if (ctx.m_cstaCtxId[0] == '\0' || ctx.m_deviceDN[0] == '\0' || CstaCallContextExists(ctx))
        return -5;
    // A store that cannot be mapped takes no context (no endless retry under
    // the write lock).
    if (!callContextPool().initialized() && !callContextPool().openStore())
        return -1;
    void* at = callContextPool().allocateBlock();
    if (at == nullptr)
        return -1;
    auto* stored = static_cast<cCstaCallContext*>(at);
    std::memcpy(static_cast<void*>(stored), &ctx, sizeof ctx);
    const int rc = callctx::establishedResult(*stored);

    auto& idx = callctx::index();
    while (!idx.byId.emplace(stored->m_cstaCtxId, stored).second)
    {
        stored->createCstaCallContextId();
        std::memcpy(ctx.m_cstaCtxId, stored->m_cstaCtxId, sizeof ctx.m_cstaCtxId);
        ctx.m_startTime = stored->m_startTime;
    }
    const std::string rcid = callctx::reportedIdText(stored->m_reportedCallId);
    if (callctx::isSelfCallBSide(*stored) && hasSelfCallASide(*stored))
    {
        stored->m_flags2 |= CCFLAG2_SELF_CALL_BSIDE;
        stored->m_servicesPermitted = 0;
        callctx::addDeviceEntry(std::string(stored->m_deviceDN) + "b", stored);
        CSTA_DET("Created CTIGATEcallContext with CtxId (%s) and reportedId(%s) for device %s as B-SIDE",
                 stored->m_cstaCtxId, rcid.c_str(), stored->m_deviceDN);
    }
    else
    {
        callctx::addDeviceEntry(stored->m_deviceDN, stored);
        idx.byReportedId.add(rcid, stored);
        if (stored->m_uceCallContextId[0] != '\0')
            CSTA_DET("Call association: csta id=%s <-> UCE context=%s", stored->m_cstaCtxId,
                     stored->m_uceCallContextId);
        CSTA_DET("Created CTIGATEcallContext with CtxId (%s) and reportedId(%s) for device %s with keyId(%s) for %s",
                 stored->m_cstaCtxId, rcid.c_str(), stored->m_deviceDN, stored->m_keyId,
                 stored->m_callSide == CALL_SIDE_A ? "A-SIDE" : "B-SIDE");
    }
    if (stored->m_onsDevice[0] != '\0')
        callctx::addOnsCallContext(stored);
    ctx.m_flags2 = stored->m_flags2;
    ctx.m_servicesPermitted = stored->m_servicesPermitted;
    return rc;
}

int cCstaCallContext::putCstaCallContextIntoSharedMemory(cCstaCallContext& ctx)
{
    const int rc = putCstaCallContextIntoSharedMemoryAsync(ctx);
    if (rc == 0)
        callctx::queue(CCM_PUT, {sRemoteMethodPara::Record(RMP_CALL_CONTEXT, &ctx, sizeof ctx)});
    else if (rc != -7)
        CSTA_ERR("create CTIGATEcallContext, cstaCallCtxId: %s, deviceDN: %s, error: %d", ctx.m_cstaCtxId,
                 ctx.m_deviceDN, rc);
    return rc;
}

int cCstaCallContext::setEstablished(const char* ctxId)
{
    cCstaCallContext copy(cCstaCallContext::NO_ID);
    {
        std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
        cCstaCallContext* c = callctx::find(ctxId);
        if (c == nullptr)
            return -1;
        if ((c->m_flags & CCFLAG_ESTABLISHED) != 0)
            return 0;
        c->m_flags |= CCFLAG_ESTABLISHED | CCFLAG_DELIVERED;
        callctx::refreshDeviceEntry(c);
        std::memcpy(static_cast<void*>(&copy), c, sizeof copy);
    }
    callctx::queue(CCM_PUT, {sRemoteMethodPara::Record(RMP_CALL_CONTEXT, &copy, sizeof copy)});
    return 0;
}

int cCstaCallContext::getCstaCallContextFromSharedMemory(const char* ctxId, cCstaCallContext& out)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    const cCstaCallContext* c = callctx::find(ctxId);
    if (c == nullptr)
        return -1;
    std::memcpy(static_cast<void*>(&out), c, sizeof out);
    return 0;
}

bool cCstaCallContext::readCstaCallContext(const char* ctxId, void (*use)(const cCstaCallContext&, void*), void* arg)
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    const cCstaCallContext* c = callctx::find(ctxId);
    if (c == nullptr)
        return false;
    use(*c, arg);
    return true;
}

int cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(const char* ctxId)
{
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    cCstaCallContext* c = callctx::find(ctxId);
    if (c == nullptr)
        return -1;
    auto& idx = callctx::index();
    // The entry of this context and the last context under the same key
    // whose call leg is marked isolated.
    auto findUnder = [&](const std::string& key, callctx::tMultiMap::iterator& own, cCstaCallContext*& isolated) {
        own = callctx::deviceEntryOf(key, c);
        isolated = nullptr;
        if (own == idx.byDevice.end())
            return false;
        if (callctx::isolatedUnder(key) == 0)
            return true;
        const auto range = idx.byDevice.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            if ((it->second->m_flags & CCFLAG_ISOLATED_CALL_LEG) != 0)
                isolated = it->second;
        return true;
    };
    callctx::tMultiMap::iterator own;
    cCstaCallContext* isolated = nullptr;
    bool found = false;
    if (callctx::isSelfCallBSide(*c))
    {
        CSTA_DET("delCstaCallContextFromSharedMemoryAsync:Adding b to CTIGATEcallContext since calling and called "
                 "are the same");
        found = findUnder(std::string(c->m_deviceDN) + "b", own, isolated);
        if (!found)
            CSTA_DET("delCstaCallContextFromSharedMemoryAsync:Remove b from CTIGATEcallContext since not found in map");
    }
    if (!found && !findUnder(c->m_deviceDN, own, isolated))
    {
        CSTA_ERR("delCstaCallContextFromSharedMemoryAsync:NOT Removing Call Context %s since DeviceDn %s was not "
                 "found in deviceDn map",
                 c->m_cstaCtxId, c->m_deviceDN);
        return -1;
    }
    if (isolated != nullptr)
    {
        isolated->m_flags &= ~CCFLAG_ISOLATED_CALL_LEG;
        callctx::refreshDeviceEntry(isolated);
    }
    CSTA_DET("Deleted CTIGATEcallContext fromSharedMemory with CtxId (%s) and reportedId(%s) for device %s%s%s",
             c->m_cstaCtxId, callctx::reportedIdText(c->m_reportedCallId).c_str(), c->m_deviceDN,
             c->m_keyId[0] != '\0' ? "/" : "", c->m_keyId);
    callctx::eraseDeviceEntry(own);
    idx.byReportedId.erase(callctx::reportedIdText(c->m_reportedCallId), c);
    callctx::delOnsCallContext(c);
    // Digits a deleted call did not send must not reach a later call that
    // gets the same id.
    RemovePostDialDigits(c->m_cstaCtxId);
    // Nor does the timer of a request it left pending outlive it.
    CstaCancelKeyedTimerOf(CSTA_TIMER_UCE_REQUEST, c->m_cstaCtxId, c->m_timerId);
    idx.byId.erase(c->m_cstaCtxId);
    callctx::forgetFound();
    callContextPool().freeBlock(c);
    return 0;
}

int cCstaCallContext::delCstaCallContextFromSharedMemory(const char* ctxId)
{
    const int rc = delCstaCallContextFromSharedMemoryAsync(ctxId);
    if (rc == 0)
        callctx::queue(CCM_DEL, {sRemoteMethodPara::Text(ctxId)});
    else
        CSTA_ERR("delCstaCallContextFromSharedMemory, cstaCallCtxId: %s, error: %d", ctxId, rc);
    return rc;
}

int cCstaCallContext::delCstaCallContextAllAsync()
{
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    DropAllPostDialDigits();
    callContextPool().freeAll();
    auto& idx = callctx::index();
    idx = callctx::sIndex{};
    callctx::forgetFound();
    return 0;
}

int cCstaCallContext::delCstaCallContextAll()
{
    const int rc = delCstaCallContextAllAsync();
    CstaReplicationSend({CSTA_REPL_OBJ_CALL_CONTEXT, CCM_DEL_ALL, {}});
    return rc;
}

int cCstaCallContext::deleteTempCallContext(const char* dn, const char* reportedCallId)
{
    std::vector<std::string> doomed;
    {
        std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
        for (const cCstaCallContext* c :
             callctx::index().byReportedId.under(reportedCallId != nullptr ? reportedCallId : ""))
            if ((c->m_flags & CCFLAG_DEL_TEMPCONTEXT) != 0 && dn != nullptr && std::strcmp(c->m_deviceDN, dn) == 0)
                doomed.emplace_back(c->m_cstaCtxId);
    }
    int deleted = 0;
    for (const std::string& id : doomed)
    {
        CSTA_DET("SEQUENCE THREAD: Deleting context because of CCFLAG_DEL_TEMPCONTEXT");
        deleted += delCstaCallContextFromSharedMemory(id.c_str()) == 0 ? 1 : 0;
    }
    return deleted;
}

int cCstaCallContext::UpdateIsolatedCallInfo(const char* dn)
{
    std::string isolated;
    {
        std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
        const auto range = callctx::index().byDevice.equal_range(dn != nullptr ? dn : "");
        if (std::distance(range.first, range.second) > 2)
            return 0;
        for (auto it = range.first; it != range.second && isolated.empty(); ++it)
            if ((it->second->m_flags & CCFLAG_ISOLATED_CALL_LEG) != 0)
                isolated = it->second->m_cstaCtxId;
    }
    if (isolated.empty())
        return 0;
    int32_t bits = CCFLAG_ISOLATED_CALL_LEG;
    const int rc = removeCstaFlag(isolated.c_str(), bits);
    CSTA_DET("find isolated call leg and reset it for DN:%s", dn);
    return rc;
}

int cCstaCallContext::countCstaCallContexts()
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    return static_cast<int>(callctx::index().byId.size());
}

int cCstaCallContext::getCstaCallContextIdsOfDevice(const std::string& key, std::string* ids, int max)
{
    return idsUnder(callctx::index().byDevice, key, ids, max);
}

int cCstaCallContext::getCstaCallContextIdsOfReportedId(const std::string& text, std::string* ids, int max)
{
    return idsUnder(callctx::index().byReportedId, text, ids, max);
}

int cCstaCallContext::getCstaCallContextIdsOfOnsCallId(const std::string& text, std::string* ids, int max)
{
    return idsUnder(callctx::index().byOnsCallId, text, ids, max);
}

int cCstaCallContext::getCstaCallContextIdsOfOnd(const std::string& ond, std::string* ids, int max)
{
    return idsUnder(callctx::index().byOnd, ond, ids, max);
}

// ---- replication -----------------------------------------------------------------------------

int cCstaCallContext::replicate()
{
    std::vector<sRemoteMethodPara> bundle;
    {
        std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
        bundle.swap(gReplicationMsgs);
    }
    if (bundle.empty())
        return 0;
    const int n = static_cast<int>(bundle.size());
    CstaReplicationSend({CSTA_REPL_OBJ_CALL_CONTEXT, CCM_BUNDLE, std::move(bundle)});
    return n;
}

std::size_t cCstaCallContext::pendingReplication()
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    return gReplicationMsgs.size();
}

// ---- restart -----------------------------------------------------------------------------------

int cCstaCallContext::rebuildMappingObjects()
{
    if (gProcessId.empty())
        setProcessId(cstaControl.m_logicalName);
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    callctx::index() = callctx::sIndex{};
    callctx::forgetFound();
    if (!callContextPool().openStore())
        return -1;
    int total = 0;
    int unindexed = 0;
    callContextPool().forEachInUse([&](void* at) {
        auto* c = static_cast<cCstaCallContext*>(at);
        terminateTexts(*c);
        ++total;
        if (!indexRecord(c))
            ++unindexed;
    });
    CSTA_INF("cCstaCallContext: Total objects=%d, not indexed (duplicate id)=%d", total, unindexed);
    return 0;
}

void cCstaCallContext::detachStore()
{
    std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
    callctx::index() = callctx::sIndex{};
    callctx::forgetFound();
    gReplicationMsgs.clear();
    callContextPool().detach();
}

bool cCstaCallContext::PrintContextsForDN(const char* dn)
{
    if (!CstaTraceOn(CSTA_TRC_DET) || dn == nullptr)
        return false;
    return gPrintedContextDNs.insert(dn).second;
}

void cCstaCallContext::ClearPrintContextsVector()
{
    gPrintedContextDNs.clear();
}

void cCstaCallContext::clearStoreAsync()
{
    delCstaCallContextAllAsync();
}

std::vector<std::string> cCstaCallContext::recordImages()
{
    std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
    std::vector<std::string> images;
    if (!callContextPool().initialized())
        return images;
    callContextPool().forEachInUse(
        [&](void* at) { images.emplace_back(static_cast<const char*>(at), sizeof(cCstaCallContext)); });
    return images;
}
