// The 200 of a caller's leg held until the partner holds the call's copy.
#include "sipAnswerAfterPartnerCopy.h"

#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipInterNodeComm.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <unordered_map>

namespace
{
// The partner answers within a millisecond or two on a sound link; a
// tenth of a second covers a busy partner and keeps under T1, so that no
// caller repeats its INVITE for a 200 held here.
constexpr int32_t kWaitMs = 100;
// A hold whose call went without its timer's turn (freed meanwhile) is
// dropped as later ones come.
constexpr int64_t kStaleSeconds = 10;

struct sHeld
{
    int32_t index = -1;
    int thread = 0;
    std::string dialogKey;
    std::unique_ptr<cMidDialogSendMsgData> data;
    int64_t heldAt = 0;
};

struct sHolds
{
    std::mutex lock;
    std::unordered_map<std::string, sHeld> byCallId;
};

sHolds& holds()
{
    static sHolds h;
    return h;
}

std::atomic<uint64_t> gOnAnswer{0};
std::atomic<uint64_t> gOnWait{0};
std::atomic<uint64_t> gDropped{0};
// Set while this thread sends a held 200: the dialog's hook lets it go.
thread_local bool tReleasing = false;

int threadOf(const cSipContext& ctx)
{
    // A call of no thread of this process is served by thread 0, as its
    // messages are.
    const int64_t thread = ctx.getThreadId();
    return thread >= 0 && thread < gMaxProcessQueues ? static_cast<int>(thread) : 0;
}

bool queueToThread(int thread, uint32_t id, const std::string& callId, int32_t index, const char* what)
{
    if (gProcessQueue == nullptr || thread < 0 || thread >= gMaxProcessQueues)
        return false;
    auto* rec = new sip_msg_struct_t(callId.c_str(), callId.size(), 0, false);
    rec->m_index1 = index;
    return sipQueueRecord(gProcessQueue[thread], id, rec, what) == 0;
}

std::string callIdOf(const sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0)
        return {};
    return std::string(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength));
}

// The held 200 of the call goes out (on the call's thread), or is dropped
// when the call or its dialog went first.
void release(const std::string& callId, bool onAnswer)
{
    sHeld held;
    {
        sHolds& h = holds();
        std::lock_guard<std::mutex> g(h.lock);
        auto it = h.byCallId.find(callId);
        if (it == h.byCallId.end())
            return;
        held = std::move(it->second);
        h.byCallId.erase(it);
    }
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndex(held.index, rc, true);
    cSipDialogBase* dialog = cSipShmData::findDialogByKey(held.dialogKey.c_str(), rc);
    if (ctx == nullptr || callId != ctx->getCallId() || dialog == nullptr)
    {
        gDropped.fetch_add(1, std::memory_order_relaxed);
        SIP_TRACE(SIP_TRC_INFO, "LVL1:held 200 of call %s dropped: the call is gone", callId.c_str());
        return;
    }
    if (onAnswer)
        ctx->sipVytTmCancelTimer(SIP_TIMER_PARTNER_COPY);
    (onAnswer ? gOnAnswer : gOnWait).fetch_add(1, std::memory_order_relaxed);
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "LVL1:200 of call %s sent: %s", callId.c_str(),
              onAnswer ? "the partner node holds its copy" : "no answer of the partner node in time");
    tReleasing = true;
    generateAndProcessEvent(dialog, cSipEvent::eSend2XX, held.data.get());
    tReleasing = false;
}

// The check and its answer: the header (the context's index as count),
// then the Call-ID and its terminating zero.
char* checkMessage(int32_t type, int32_t index, const std::string& callId, int& len)
{
    len = static_cast<int>(sizeof(cSyncHeader) + callId.size() + 1);
    auto* bytes = static_cast<char*>(std::malloc(static_cast<std::size_t>(len)));
    if (bytes == nullptr)
        return nullptr;
    const cSyncHeader h{type, eOpNone, index};
    std::memcpy(bytes, &h, sizeof h);
    std::memcpy(bytes + sizeof h, callId.c_str(), callId.size() + 1);
    return bytes;
}

std::string checkedCallId(const char* items, int len)
{
    if (items == nullptr || len <= 0)
        return {};
    const std::size_t n = strnlen(items, static_cast<std::size_t>(len));
    return n < static_cast<std::size_t>(len) && n <= SIP_CALLID_MAX ? std::string(items, n) : std::string();
}

// The partner's check (this node holds its copy of the call): answered at
// once, ahead of the copies this node sends.
void answerCheck(const cSyncHeader& header, const char* items, int len)
{
    const std::string callId = checkedCallId(items, len);
    if (callId.empty())
        return;
    int n = 0;
    char* bytes = checkMessage(eDataCallCopyHeld, header.miCount, callId, n);
    if (bytes != nullptr)
        sipEncodeDecode::addToSyncQueue(bytes, n, true);
}

// The partner's answer: the call's thread sends the held 200.
void takeAnswer(const cSyncHeader& header, const char* items, int len)
{
    const std::string callId = checkedCallId(items, len);
    if (callId.empty())
        return;
    int thread = -1;
    {
        sHolds& h = holds();
        std::lock_guard<std::mutex> g(h.lock);
        const auto it = h.byCallId.find(callId);
        if (it == h.byCallId.end() || it->second.index != header.miCount)
            return;  // sent already (the wait ran out first)
        thread = it->second.thread;
    }
    queueToThread(thread, SIPQ_PARTNER_COPY_HELD, callId, header.miCount, "SIPQ_PARTNER_COPY_HELD");
}
} // namespace

int32_t sipPartnerCopyWaitMs() { return kWaitMs; }

bool sipHoldInviteOkForPartner(cSipDialogBase& dialog, const cMidDialogSendMsgData& data)
{
    if (tReleasing || std::atoi(data.m_methodOrCode.c_str()) != 200 ||
        strcasecmp(data.m_cseqMethod.c_str(), "INVITE") != 0 || !dialog.isServer())
        return false;
    const cInterNodeComm* link = cInterNodeComm::mcInterNodeComm;
    if (link == nullptr || !link->IsAbleToSend())
        return false;
    cSipContext* ctx = getContextFromDialog(&dialog);
    // The caller's leg of a basic call being answered: the leg copied to the
    // partner as it enters Success (cSipContext::setCallState).
    if (ctx == nullptr || ctx->getUaType() != UA_SERVER || ctx->getApplKind() != SIP_APPL_BASIC_CALL ||
        (ctx->getCallState() & ~0xFF) >= eSuccess)
        return false;
    const std::string callId = ctx->getCallId();
    const int thread = threadOf(*ctx);
    {
        sHolds& h = holds();
        std::lock_guard<std::mutex> g(h.lock);
        for (auto it = h.byCallId.begin(); it != h.byCallId.end();)
        {
            if (g_sip_time - it->second.heldAt > kStaleSeconds)
            {
                gDropped.fetch_add(1, std::memory_order_relaxed);
                it = h.byCallId.erase(it);
            }
            else
                ++it;
        }
        if (h.byCallId.count(callId) != 0)
            return false;
        sHeld& held = h.byCallId[callId];
        held.index = ctx->getIndex();
        held.thread = thread;
        held.dialogKey = dialog.m_key;
        held.data = std::make_unique<cMidDialogSendMsgData>(&data);
        held.heldAt = g_sip_time;
    }
    // The wait is bounded; the check goes once this answer has been handled
    // (its copy queued), from the call's thread.
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_PARTNER_COPY, kWaitMs) != 0 ||
        !queueToThread(thread, SIPQ_PARTNER_COPY_CHECK, callId, ctx->getIndex(), "SIPQ_PARTNER_COPY_CHECK"))
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_PARTNER_COPY);
        sHolds& h = holds();
        std::lock_guard<std::mutex> g(h.lock);
        h.byCallId.erase(callId);
        return false;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "LVL1:200 of call %s held until the partner node holds its copy (%d ms at most)",
              callId.c_str(), kWaitMs);
    return true;
}

bool sipInviteOkHeldFor(const cSipContext& ctx)
{
    sHolds& h = holds();
    std::lock_guard<std::mutex> g(h.lock);
    const auto it = h.byCallId.find(ctx.getCallId());
    return it != h.byCallId.end() && it->second.index == ctx.getIndex();
}

int sipAskPartnerForCopyOnThread(const sip_msg_struct_t* rec)
{
    const std::string callId = callIdOf(rec);
    {
        sHolds& h = holds();
        std::lock_guard<std::mutex> g(h.lock);
        if (callId.empty() || h.byCallId.count(callId) == 0)
            return 1;
    }
    int len = 0;
    char* bytes = checkMessage(eDataCallCopyCheck, rec->m_index1, callId, len);
    if (bytes == nullptr)
        return 1;
    // Behind the call's copy on the link.
    sipEncodeDecode::addToSyncQueue(bytes, len, false);
    return 0;
}

int sipPartnerHoldsCopyOnThread(const sip_msg_struct_t* rec)
{
    const std::string callId = callIdOf(rec);
    if (callId.empty())
        return 1;
    release(callId, true);
    return 0;
}

int sipPartnerCopyWaitTimeout(cSipContext* ctx)
{
    if (ctx == nullptr)
        return 1;
    release(ctx->getCallId(), false);
    return 0;
}

void sipRegisterPartnerCopyCheck()
{
    sipEncodeDecode::setSyncHandler(eDataCallCopyCheck, &answerCheck);
    sipEncodeDecode::setSyncHandler(eDataCallCopyHeld, &takeAnswer);
    cSipDialogBase::setInviteOkHold(&sipHoldInviteOkForPartner);
}

std::size_t sipInviteOksHeld()
{
    sHolds& h = holds();
    std::lock_guard<std::mutex> g(h.lock);
    return h.byCallId.size();
}

uint64_t sipInviteOksSentOnPartnerAnswer() { return gOnAnswer.load(std::memory_order_relaxed); }
uint64_t sipInviteOksSentOnWait() { return gOnWait.load(std::memory_order_relaxed); }
uint64_t sipInviteOksDropped() { return gDropped.load(std::memory_order_relaxed); }
