// Marshalled messages from ctigate to the call engine, and the messages to
// it held while its queue is full.
#include "CstaUceSendQueue.h"

#include "CstaMarshalled.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "QuvVytCom.h"
#include "UceCompactSetup.h"
#include "UceSetup.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Turns message objects into flat bytes for the call engine and holds outgoing messages while its
// queue is full. CstaSendRequestToUce fills in the header fields, flattens the message and passes
// it on. cCstaUceSendQueue::send goes straight to the queue only while nothing is held, and
// otherwise appends to gHeld so that the order stays. Held messages move on only when flush is
// called, oldest first. gHeldMutex covers the hold and its counts.
int CstaVytMessage::CstaSendRequestToUce(const char* uceAlias, const char* sourceText, const char* destCtxText,
                                         int32_t callSide, cMarshalledUCEMessage& message, const char* invokeId,
                                         bool mayShed, const char* printTitle)
{
    if (uceAlias == nullptr || *uceAlias == '\0')
        return 1;
    message.setmessageId(CstaMessageIdOfClass(message.getClassType()));
    // The first 16 bytes of the text, the last of them always 0.
    sCommonContextId source{};
    if (sourceText != nullptr)
        std::memcpy(source.contextName, sourceText, strnlen(sourceText, sizeof source.contextName - 1));
    source.contextType = 90;
    message.setsourceContext(source);
    sCommonContextId dest{};
    strToUceCtx(destCtxText != nullptr ? destCtxText : "", dest.contextName);
    dest.contextType = 0;
    message.setdestContext(dest);
    sAliasName alias{};
    alias.set("ctigate_G1");
    message.setsourceAliasName(alias);
    message.setcallSide(callSide);
    // The print-out is made only when the line is written.
    if (CstaTraceOn(CSTA_TRC_INT))
    {
        std::string printed;
        message.PrintElements(printed);
        CSTA_TRACE_AT(CSTA_TRC_INT, "INT", "%s\n%s", printTitle != nullptr ? printTitle : "Sending request",
                      printed.c_str());
    }
    VArray flat;
    message.Flatten(flat);
    return CstaSendVytMsgToUce(uceAlias, SRS_UCE_MSG_TYPE, flat.GetBaseAddr(), static_cast<int32_t>(flat.UsedBufferSize()),
                               invokeId != nullptr && *invokeId != '\0' ? sourceText : nullptr, invokeId, mayShed);
}

// ---- the held messages to the engine ---------------------------------------------------------

namespace
{
// Owns copies of all it needs, because the caller's buffers may be gone or reused by the time
// flush sends the message.
struct sHeldUceMessage
{
    std::string m_dest;
    int32_t m_type = 0;
    int m_mode = 0;
    int m_callTraceId = 0;
    std::vector<char> m_body;
    std::string m_ctxId;     // the request carried, for the drop handler
    std::string m_invokeId;
    // When false, the message has no time limit and send measures it against kMaxKeptBytes.
    bool m_mayShed = true;   // dropped when held too long
    cCstaUceSendQueue::tClock::time_point m_since;
};
static_assert(sizeof(sHeldUceMessage) + 64 <= cCstaUceSendQueue::kHeldRecordBytes,
              "the charge of a held message covers its record, texts and body allocation");

// A dropped message's request, told to the handler once the hold is left.
struct sDroppedRequest
{
    std::string m_ctxId;
    std::string m_invokeId;
};

std::mutex gHeldMutex;
std::deque<sHeldUceMessage> gHeld;  // under gHeldMutex
std::size_t gHeldBytes = 0;         // under gHeldMutex
uint64_t gDropped = 0;              // under gHeldMutex
// Changed under gHeldMutex but read without it, as a quick hint. The real state is looked at again
// under the lock.
std::atomic<bool> gHolding{false};
std::atomic<cCstaUceSendQueue::tDropHandler> gDropHandler{nullptr};

int sendNow(const char* dest, int32_t type, const void* data, int32_t length, int mode, int callTraceId)
{
    // The struct takes a plain void pointer, hence the cast. It only points at the data, which
    // must stay valid until the call returns.
    VytComMsg_t m{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(data)};
    return QuvVytComSendMessage(dest, &m, mode, callTraceId);
}
} // namespace

void cCstaUceSendQueue::setDropHandler(tDropHandler handler)
{
    gDropHandler.store(handler, std::memory_order_relaxed);
}

// Returns 0 when the message was sent or held, and 1 when it was neither, with ___VytErrno telling
// why. A 0 is no promise of delivery, as flush may still drop a held message.
int cCstaUceSendQueue::send(const char* dest, int32_t type, const void* data, int32_t length, int mode,
                            int callTraceId, const char* ctxId, const char* invokeId, bool mayShed)
{
    // A set-up goes in its compact form: a few hundred bytes instead of the
    // whole structure, so that the engine's queue and the hold take many
    // more of them. Any other message, and a set-up that does not compact,
    // goes as it is.
    static thread_local uint8_t compact[cUceSetup::kFixedLength];
    if (type == UCE_VYT_MSGTYPE_CALL && length > 0)
    {
        // The buffer belongs to the thread, so this can run before the lock is taken. A result of
        // 0 leaves the original data and length in place.
        const uint32_t n = compressUceSetupBytes(data, static_cast<uint32_t>(length), compact, sizeof compact);
        if (n > 0)
        {
            data = compact;
            length = static_cast<int32_t>(n);
        }
    }
    std::lock_guard<std::mutex> lock(gHeldMutex);
    // With anything held, a direct send would overtake it, so the new message joins the end.
    if (gHeld.empty())
    {
        if (sendNow(dest, type, data, length, mode, callTraceId) == VytSuccess)
            return 0;
        // Only a full queue is worth waiting for; other errors go back to the caller at once.
        if (___VytErrno != VYT_EQFULL)
            return 1;
    }
    const std::size_t n = data != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
    // The added 1 is this message. With 2 messages of 300 bytes together held and 100 new bytes,
    // the charge is 400 plus three times kHeldRecordBytes.
    const std::size_t charged = gHeldBytes + (gHeld.size() + 1) * kHeldRecordBytes + n;
    if (charged > (mayShed ? kMaxHeldBytes : kMaxKeptBytes))
    {
        CSTA_ERR("The engine's queue is full and %zu bytes to it are held already: message %d to %s refused",
                 gHeldBytes, type, dest);
        // When messages were already held, no send was tried in this call, so the reason has to be
        // set here.
        ___VytErrno = VYT_EQFULL;
        return 1;
    }
    sHeldUceMessage held;
    held.m_dest = dest;
    held.m_type = type;
    held.m_mode = mode;
    held.m_callTraceId = callTraceId;
    held.m_mayShed = mayShed;
    if (ctxId != nullptr)
        held.m_ctxId = ctxId;
    if (invokeId != nullptr)
        held.m_invokeId = invokeId;
    if (n > 0)
        held.m_body.assign(static_cast<const char*>(data), static_cast<const char*>(data) + n);
    held.m_since = tClock::now();
    // Tested before the message is added, so the warning comes once per stretch of holding and not
    // for each message.
    if (gHeld.empty())
        CSTA_WRN("The queue of %s is full: messages to the engine are held until it has room", dest);
    gHeld.push_back(std::move(held));
    gHeldBytes += n;
    gHolding.store(true, std::memory_order_relaxed);
    return 0;
}

void cCstaUceSendQueue::flush(tClock::time_point now)
{
    // Spares the lock in the usual case of an empty hold.
    if (!gHolding.load(std::memory_order_relaxed))
        return;
    // The requests of dropped messages are answered after the lock is left:
    // answering may send to the engine again.
    std::vector<sDroppedRequest> requests;
    {
        std::lock_guard<std::mutex> lock(gHeldMutex);
        while (!gHeld.empty())
        {
            sHeldUceMessage& front = gHeld.front();
            bool drop = false;
            // Age is judged before a send is tried, so an overdue message goes even if the queue
            // has room again. At exactly kMaxHeldMs it is still sent.
            if (front.m_mayShed && now - front.m_since > std::chrono::milliseconds(kMaxHeldMs))
            {
                drop = true;
                CSTA_ERR("Message %d to %s held %d ms for room in the engine's queue: dropped", front.m_type,
                         front.m_dest.c_str(), kMaxHeldMs);
            }
            else if (sendNow(front.m_dest.c_str(), front.m_type, front.m_body.data(),
                             static_cast<int32_t>(front.m_body.size()), front.m_mode,
                             front.m_callTraceId) != VytSuccess)
            {
                // The message stays at the front for the next flush, and those behind it wait too,
                // which keeps the order.
                if (___VytErrno == VYT_EQFULL)
                    break;
                drop = true;
                CSTA_ERR("Held message %d to %s not sent (VYT error %d): dropped", front.m_type,
                         front.m_dest.c_str(), ___VytErrno);
            }
            if (drop)
            {
                ++gDropped;
                // Without a context id there is no request to answer, so such a message is only
                // counted and traced.
                if (!front.m_ctxId.empty())
                    requests.push_back({std::move(front.m_ctxId), std::move(front.m_invokeId)});
            }
            // The body was not moved away above, so its size still matches what send added. The
            // reference front ends with the pop.
            gHeldBytes -= front.m_body.size();
            gHeld.pop_front();
        }
        gHolding.store(!gHeld.empty(), std::memory_order_relaxed);
    }
    const tDropHandler handler = gDropHandler.load(std::memory_order_relaxed);
    for (const sDroppedRequest& r : requests)
    {
        CSTA_ERR("The request %s of context %s never reached the engine: answered now", r.m_invokeId.c_str(),
                 r.m_ctxId.c_str());
        if (handler != nullptr)
            handler(r.m_ctxId.c_str(), r.m_invokeId.c_str());
    }
}

bool cCstaUceSendQueue::holding()
{
    return gHolding.load(std::memory_order_relaxed);
}

std::size_t cCstaUceSendQueue::heldMessages()
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    return gHeld.size();
}

// Body bytes only, without the charge per record that send adds for its limit.
std::size_t cCstaUceSendQueue::heldBytes()
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    return gHeldBytes;
}

// Counts what flush dropped. Messages refused by send are not included, and clear does not reset
// it.
uint64_t cCstaUceSendQueue::dropped()
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    return gDropped;
}

// Discards the held messages without calling the drop handler, so their requests get no answer
// from here.
void cCstaUceSendQueue::clear()
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    gHeld.clear();
    gHeldBytes = 0;
    gHolding.store(false, std::memory_order_relaxed);
}
