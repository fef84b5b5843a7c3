// Refresh of the record stores from the partner, and the refresh watch.
#include "CstaRefresh.h"
#include "CstaControl.h"
#include "CstaHeartBeat.h"

#include "CstaACDRecords.h"
#include "CstaAppSessionRecord.h"
#include "CstaCallContext.h"
#include "CstaCallRouteContext.h"
#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaDataFlowManager.h"
#include "CstaMessage.h"
#include "CstaMonitorRecord.h"
#include "CstaMsgTypes.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "OpLog.h"
#include "VytCom.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

CstaRefreshWatch refreshWatch;

namespace cstarefresh
{
std::mutex gBatchSinkMutex;
CstaRefreshBatchSink gBatchSink;

// Stores a received record of `size` bytes: a shorter one over a default
// record (the fields it lacks keep their defaults), a longer one cut.
template <class T>
void putAdapted(const void* data, std::size_t size, int (*put)(T&))
{
    T r;
    std::memcpy(static_cast<void*>(&r), data, std::min(size, sizeof r));
    put(r);
}

template <class T>
std::vector<std::string> imagesOf(int (*getAll)(std::list<T>&, int&))
{
    std::list<T> all;
    int count = 0;
    getAll(all, count);
    std::vector<std::string> images;
    for (const T& r : all)
        images.emplace_back(reinterpret_cast<const char*>(&r), sizeof r);
    return images;
}

int putMonitor(CstaMonitorRecord& r)
{
    CstaConnectionRecord::updateDisconnectHandle(r.m_connHandle);
    return CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(r);
}

int putRouteRegister(CstaRouteRegisterRecord& r)
{
    CstaConnectionRecord::updateDisconnectHandle(r.m_connHandle);
    return CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemoryAsync(r);
}

// A session taken from the partner by a primary: its hunt groups go back to
// its application's control.
int putSession(CstaAppSessionRecord& r)
{
    const int rc = CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(r);
    if (rc == 0 && cstaControl.m_primary)
        cHeartBeatCore::getInstance().heartBeatResetMlhgHuntMode(r.m_appSessionID);
    return rc;
}

int putConnection(CstaConnectionRecord& r)
{
    return CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r);
}

const sCstaRefreshType gTypes[REFRESH_SLOTS] = {
    {REFRESH_CALL_CONTEXT, CSTA_REPL_OBJ_CALL_CONTEXT, CCM_REFRESH_REQUEST, CCM_REFRESH, 6, sizeof(cCstaCallContext),
     "call context", "CstaCallContext", "cCstaCallContext::refreshCallContext", "records",
     [] { cCstaCallContext::clearStoreAsync(); }, [] { return cCstaCallContext::recordImages(); },
     [](const void* d, std::size_t n) {
         putAdapted<cCstaCallContext>(d, n, cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync);
     }},
    {REFRESH_CONNECTION, CSTA_REPL_OBJ_CONNECTION, 25, 27, 7, sizeof(CstaConnectionRecord), "connection", "CstaConnectionRecord",
     "CstaConnectionRecord::refreshConnectionRecord", "record",
     [] { CstaConnectionRecord::clearStoreAsync(); }, [] { return CstaConnectionRecord::recordImages(); },
     [](const void* d, std::size_t n) { putAdapted<CstaConnectionRecord>(d, n, putConnection); }},
    {REFRESH_MONITOR, CSTA_REPL_OBJ_MONITOR, 24, 26, 8, sizeof(CstaMonitorRecord), "monitor", "CstaMonitorRecord",
     "CstaMonitorRecord::refreshMonitorRecords", "records",
     [] { CstaMonitorRecord::clearStoreAsync(); }, [] { return CstaMonitorRecord::recordImages(); },
     [](const void* d, std::size_t n) { putAdapted<CstaMonitorRecord>(d, n, putMonitor); }},
    {REFRESH_ACD_AGENT, CSTA_REPL_OBJ_ACD_AGENT, 40, 41, 12, sizeof(CstaACDAgentRecord), "ACD Agent", "CstaACDAgentRecord",
     "CstaACDAgentRecord::refreshACDAgentRecords", "records",
     [] { CstaACDAgentRecord::delAllCstaACDAgentRecordsAsync(); },
     [] { return imagesOf<CstaACDAgentRecord>(CstaACDAgentRecord::getAllCstaACDAgentRecordsFromMemory); },
     [](const void* d, std::size_t n) {
         putAdapted<CstaACDAgentRecord>(d, n, CstaACDAgentRecord::putCstaACDAgentRecordIntoMemoryAsync);
     }},
    {REFRESH_ACD_GROUP, CSTA_REPL_OBJ_ACD_GROUP, 46, 47, 13, sizeof(CstaACDGroupRecord), "ACD Group", "CstaACDGroupRecord",
     "CstaACDGroupRecord::refreshACDGroupRecords", "records",
     [] { CstaACDGroupRecord::delAllCstaACDGroupRecordsAsync(); },
     [] { return imagesOf<CstaACDGroupRecord>(CstaACDGroupRecord::getAllCstaACDGroupRecordsFromMemory); },
     [](const void* d, std::size_t n) {
         putAdapted<CstaACDGroupRecord>(d, n, CstaACDGroupRecord::putCstaACDGroupRecordIntoMemoryAsync);
     }},
    {REFRESH_APP_SESSION, CSTA_REPL_OBJ_APP_SESSION, 52, 53, 18, sizeof(CstaAppSessionRecord), "AppSession", "CstaAppSessionRecord",
     "CstaAppSessionRecord::refreshAppSessionRecords", "records",
     [] { CstaAppSessionRecord::clearStoreAsync(); }, [] { return CstaAppSessionRecord::recordImages(); },
     [](const void* d, std::size_t n) {
         putAdapted<CstaAppSessionRecord>(d, n, putSession);
     }},
    {REFRESH_ROUTE_REGISTER, CSTA_REPL_OBJ_ROUTE_REGISTER, 73, 77, 21, sizeof(CstaRouteRegisterRecord),
     "RouteRegister", "CstaRouteRegisterRecord", "CstaRouteRegisterRecord::refreshRouteRegisterRecords", "records",
     [] { CstaRouteRegisterRecord::clearStoreAsync(); },
     [] { return CstaRouteRegisterRecord::recordImages(); },
     [](const void* d, std::size_t n) { putAdapted<CstaRouteRegisterRecord>(d, n, putRouteRegister); }},
};

// Call route contexts: kept on each node. Their refresh is provided with
// its object and method ids, but nothing asks for it and the receiver takes
// none of their messages.
const sCstaRefreshType gCallRouteType{
    REFRESH_CALL_CONTEXT,
    CSTA_REPL_OBJ_CALL_ROUTE_CONTEXT,
    13,
    79,
    22,
    sizeof(cCstaCallRouteContext),
    "CstaCallRouteContext",
    "CstaCallRouteContext",
    "cCstaCallRouteContext::refreshCallRouteContext",
    "records",
    [] { cCstaCallRouteContext::delCstaCallRouteContextAll(); },
    [] { return imagesOf<cCstaCallRouteContext>(cCstaCallRouteContext::getAllCstaCallRouteContexts); },
    [](const void* d, std::size_t n) {
        putAdapted<cCstaCallRouteContext>(d, n, cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory);
    },
    [] { refreshWatch.SetCallRouteContextRefresh(false); }};

// One batch to the partner, waiting for its answer; a failed send is tried
// again, at most CSTA_REFRESH_SEND_ATTEMPTS times in all.
bool sendBatch(const std::string& batch)
{
    const std::string to = CstaPartnerAddress();
    for (int attempt = 0; attempt < CSTA_REFRESH_SEND_ATTEMPTS; ++attempt)
    {
        VytComMsg_t msg{SRS_CTIGATE_MSG_REPLICATION_SYNC, VYT_COM_MSG_VERSION, static_cast<int32_t>(batch.size()),
                        const_cast<char*>(batch.data())};
        VytComMsg_t reply{};
        if (VytComSendReceive(to.c_str(), &msg, CSTA_REFRESH_REPLY_WAIT_MS, &reply) == VytSuccess)
        {
            std::free(reply.data);
            return true;
        }
        CSTA_WRN("Synchronous send to %s failed with rc=%d retry=%d", to.c_str(), VytErrno, attempt);
        std::this_thread::sleep_for(std::chrono::milliseconds(CSTA_REFRESH_RETRY_PAUSE_MS));
    }
    CSTA_ERR("CTIGATE send of refresh response to %s failed with rc=%d retry limit exceeded", to.c_str(), VytErrno);
    OpLogReport(__FILE__, __LINE__, 29, 1, 0x6001F,
                "CTIGATE send of refresh response to %s failed with rc=%d retry limit exceeded", to.c_str(), VytErrno);
    return false;
}
} // namespace cstarefresh

// The batches one by one (work thread); a batch that cannot be delivered is
// reported and the next one follows, so the partner's last batch still
// ends its watch.
int CstaSendRefreshBatches(const std::vector<std::string>& batches)
{
    int delivered = 0;
    int number = 0;
    for (const std::string& batch : batches)
    {
        ++number;
        {
            std::lock_guard<std::mutex> lock(cstarefresh::gBatchSinkMutex);
            if (cstarefresh::gBatchSink)
            {
                cstarefresh::gBatchSink(batch);
                ++delivered;
                continue;
            }
        }
        CSTA_INF("Sending record chunk %d of %zu from work thread", number, batches.size());
        if (cstarefresh::sendBatch(batch))
            ++delivered;
    }
    return delivered;
}

namespace cstarefresh
{
} // namespace cstarefresh

using namespace cstarefresh;

const sCstaRefreshType& CstaRefreshType(eCstaRefreshSlot slot)
{
    return gTypes[slot];
}

const sCstaRefreshType& CstaCallRouteRefreshType()
{
    return gCallRouteType;
}

void SetCstaRefreshBatchSink(CstaRefreshBatchSink sink)
{
    std::lock_guard<std::mutex> lock(gBatchSinkMutex);
    gBatchSink = std::move(sink);
}

std::vector<std::string> CstaBuildRefreshBatches(const sCstaRefreshType& type, const std::vector<std::string>& images)
{
    // The head of the call, three parameter heads, the count, total and number.
    const std::size_t overhead = RMC_HEAD_SIZE + 3 * RMC_PARA_HEAD_SIZE + 3 * 4;
    const std::size_t fit = (static_cast<std::size_t>(VYT_COM_MAX_MSG_LEN) - overhead) / type.recordSize;
    const std::size_t perBatch = std::max<std::size_t>(1, std::min<std::size_t>(CSTA_REFRESH_MAX_RECORDS, fit));
    const std::size_t total = images.empty() ? 1 : (images.size() + perBatch - 1) / perBatch;
    std::vector<std::string> batches;
    for (std::size_t k = 0; k < total; ++k)
    {
        const std::size_t first = k * perBatch;
        const std::size_t n = std::min(perBatch, images.size() - std::min(images.size(), first));
        sRemoteMethodPara array;
        array.type = type.arrayType;
        const auto count = static_cast<int32_t>(n);
        array.data.assign(reinterpret_cast<const char*>(&count), 4);
        for (std::size_t i = first; i < first + n; ++i)
            array.data += images[i];
        batches.push_back(CstaSerializeCall({type.objectId, type.batchMethod,
                                             {array, sRemoteMethodPara::Int(static_cast<int32_t>(total)),
                                              sRemoteMethodPara::Int(static_cast<int32_t>(k + 1))}}));
    }
    return batches;
}

bool CstaSendRefreshRequest(eCstaRefreshSlot slot)
{
    return CstaSendRefreshRequest(gTypes[slot]);
}

bool CstaSendRefreshRequest(const sCstaRefreshType& type)
{
    cCstaFctTrace fct("sendRefreshRequest");
    const bool callRoute = &type == &gCallRouteType;
    type.empty();
    if (!CstaReplicationSend({type.objectId, type.requestMethod, {}}))
    {
        if (type.slot == REFRESH_CALL_CONTEXT && !callRoute)
            CSTA_ERR("Failed to retrieve call context data from the other node.");
        else
            CSTA_ERR("Failed to retrieve %s records from the other node.", type.name);
        return false;
    }
    CSTA_INF("sendRefreshRequest, for %s records, did not return an error.", type.name);
    if (callRoute)
        refreshWatch.SetCallRouteContextRefresh(true);
    else
        refreshWatch.Set(type.slot, true);
    return true;
}

void CstaSendRefreshResponse(const sCstaRefreshType& type)
{
    cCstaFctTrace fct("sendRefreshResponse");
    const std::vector<std::string> images = type.images();
    std::vector<std::string> batches = CstaBuildRefreshBatches(type, images);
    CSTA_INF("%s::sendRefreshResponse num_recs = %zu total_msgs = %zu", type.responder, images.size(), batches.size());
    cDataFlowManager::getInstance()->enqueue(
        new cFunctionWork([batches = std::move(batches)] { CstaSendRefreshBatches(batches); }));
}

bool CstaApplyRefreshBatch(const sCstaRefreshType& type, const sRemoteMethodCall& c)
{
    // Entry and exit under the receiving operation's own name.
    const char* receiving = std::strstr(type.receiver, "::");
    cCstaFctTrace fct(receiving != nullptr ? receiving + 2 : type.receiver);
    // The array, then the batch count and this batch's number: a batch
    // without a number is the first, one without a count the only one.
    const std::size_t n = c.params.size();
    if (n < 1 || c.params[0].type != type.arrayType || c.params[0].data.size() < 4)
        return false;
    for (std::size_t i = 1; i < n && i < 3; ++i)
        if (c.params[i].type != RMP_INT)
            return false;
    const std::string& array = c.params[0].data;
    int32_t count = 0;
    std::memcpy(&count, array.data(), 4);
    const std::size_t length = array.size() - 4;
    const int32_t total = n >= 2 ? c.params[1].asInt() : 1;
    const int32_t number = n >= 3 ? c.params[2].asInt() : 1;
    // The records must fill the array exactly, and the batch lie within the refresh.
    if (count < 0 || (count == 0 && length != 0) || (count > 0 && length % static_cast<std::size_t>(count) != 0) ||
        number < 1 || number > total)
        return false;
    const std::size_t size = count > 0 ? length / static_cast<std::size_t>(count) : 0;
    CSTA_INF("%s received msg %d of %d with %d %s size:%zu oursize:%zu", type.receiver, number, total, count,
             type.recordsWord,
             size, type.recordSize);
    for (int32_t i = 0; i < count; ++i)
        type.put(array.data() + 4 + static_cast<std::size_t>(i) * size, size);
    if (number == total)
    {
        if (type.done)
            type.done();
        else
            refreshWatch.Set(type.slot, false);
    }
    return true;
}

bool CstaHandleRefreshCall(const sRemoteMethodCall& c, bool& ok)
{
    const sCstaRefreshType* const all[] = {&gTypes[0], &gTypes[1], &gTypes[2], &gTypes[3],
                                           &gTypes[4], &gTypes[5], &gTypes[6]};
    for (const sCstaRefreshType* each : all)
    {
        const sCstaRefreshType& type = *each;
        if (c.objectId != type.objectId)
            continue;
        if (c.methodId == type.requestMethod)
        {
            ok = c.params.empty();
            if (ok)
                CstaSendRefreshResponse(type);
            return true;
        }
        if (c.methodId == type.batchMethod)
        {
            ok = CstaApplyRefreshBatch(type, c);
            return true;
        }
    }
    return false;
}

// ---- the watch ---------------------------------------------------------------------------------

CstaRefreshWatch::CstaRefreshWatch() = default;

bool CstaRefreshWatch::IsRefreshInProgress() const
{
    for (int slot = 0; slot < REFRESH_SLOTS; ++slot)
        if (m_inProgress[slot])
        {
            CSTA_INF("Refresh is in progress for %d, setting = %d.", slot, 1);
            return true;
        }
    return false;
}

void CstaRefreshWatch::Set(eCstaRefreshSlot slot, bool inProgress)
{
    // The watch's own names of the record types in its trace.
    static constexpr const char* kWatchNames[REFRESH_SLOTS] = {"call context", "connection", "monitor", "ACDAgent",
                                                               "ACDGroup",     "AppSession", "routeRegister"};
    if (slot == REFRESH_CALL_CONTEXT)
    {
        m_callContextInProgress = inProgress;
        inProgress = inProgress || m_callRouteInProgress;
    }
    change(slot, kWatchNames[slot], inProgress);
}

void CstaRefreshWatch::SetCallRouteContextRefresh(bool inProgress)
{
    m_callRouteInProgress = inProgress;
    change(REFRESH_CALL_CONTEXT, "call route context", inProgress || m_callContextInProgress);
}

void CstaRefreshWatch::change(eCstaRefreshSlot slot, const char* name, bool inProgress)
{
    CSTA_INF("Reset %s refresh watch, inProgress=%d, refresh setting=%d.", name, inProgress ? 1 : 0,
             m_inProgress[slot] ? 1 : 0);
    const bool was = m_inProgress[slot];
    m_inProgress[slot] = inProgress;
    if (inProgress)
    {
        // A slot set again is supervised anew by one timer.
        if (was)
            CstaCancelTimer(CSTA_TIMER_REFRESH_WATCH, m_timers[slot]);
        const std::string key = std::to_string(static_cast<int>(slot));
        if (CstaCreateTimer(CSTA_TIMER_REFRESH_WATCH, key.c_str(), CSTA_REFRESH_WATCH_MS, m_timers[slot]))
            CSTA_INF("Set a timer for recordType=%d, tid=%u", static_cast<int>(slot), VytTmTimerNumber(m_timers[slot]));
    }
    else if (CstaCancelTimer(CSTA_TIMER_REFRESH_WATCH, m_timers[slot]))
        CSTA_INF("Unset a timer for recordType=%d, tid=%u", static_cast<int>(slot), VytTmTimerNumber(m_timers[slot]));
    RefreshWatchEvaluate();
}

void CstaRefreshWatch::RefreshWatchEvaluate()
{
    const bool inProgress = IsRefreshInProgress();
    CSTA_INF("RefreshEvaluate refresh %s, flags=%d %d %d %d %d %d %d.", inProgress ? "still in progress" : "complete",
             m_inProgress[0], m_inProgress[1], m_inProgress[2], m_inProgress[3], m_inProgress[4], m_inProgress[5],
             m_inProgress[6]);
    if (inProgress)
        return;
    cDataFlowManager::getInstance()->SetWaitingForSharedMemory(false);
    if (m_onComplete)
        m_onComplete();
}

void CstaRefreshWatch::RefreshWatchCallback(int32_t slot)
{
    CSTA_ERR("CTIGATE timeout waiting for refresh request for recordType %d from %s.  CTIGATE shared memory is "
             "inconsistent between nodes.",
             slot, cstaControl.m_mateLogicalName.c_str());
    OpLogReport(__FILE__, __LINE__, 29, 1, 0x6001E,
                "CTIGATE timeout waiting for refresh request for recordType %d from %s.  CTIGATE shared memory is "
                "inconsistent between nodes.",
                slot, cstaControl.m_mateLogicalName.c_str());
    if (slot < 0 || slot >= REFRESH_SLOTS)
    {
        CSTA_ERR("RefreshWatchCallback called with illegal recordType=%d", slot);
        return;
    }
    m_inProgress[slot] = false;
    m_timers[slot] = VytTmTimerId{};
    if (slot == REFRESH_CALL_CONTEXT)
        m_callContextInProgress = m_callRouteInProgress = false;
    RefreshWatchEvaluate();
}
