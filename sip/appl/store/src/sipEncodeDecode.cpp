// Synchronisation messages: items, dispatch of received messages, and the
// link's own polls.
#include "sipEncodeDecode.h"

#include "InterNodeMsg.h"
#include "QuvVytCom.h"
#include "VytPaths.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipInterNodeComm.h"
#include "sipPartnerCopy.h"
#include "sipShm.h"
#include "sipSyncBundle.h"
#include "sipSyncItem.h"
#include "sipTrace.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Starts from a null context, so DecodeContextAll finds or makes the call by the index and Call-ID
// in the message. The pointer it hands back is not needed here.
void decodeContext(const cSyncHeader&, const char* items, int len)
{
    cSipContext* ctx = nullptr;
    sipEncodeDecode::DecodeContextAll(ctx, items, len);
}

// The bulk handlers only adapt the table's signature: a bulk message is handled from its header
// alone, or merely by its arrival, and bytes after the header are ignored.
void bulkRequest(const cSyncHeader& h, const char*, int)
{
    sipEncodeDecode::handleSyncRequest(h);
}
void bulkRequestAck(const cSyncHeader&, const char*, int)
{
    sipEncodeDecode::handleSyncRequestAck();
}
void bulkComplete(const cSyncHeader& h, const char*, int)
{
    sipEncodeDecode::handleSyncComplete(h);
}
void bulkCompleteAck(const cSyncHeader&, const char*, int)
{
    sipEncodeDecode::handleSyncCompleteAck();
}

// The null context makes DecodeContextForSplitNode look the call up by the Call-ID in the items,
// as this message's index is not used to find it.
void decodeSplitNode(const cSyncHeader&, const char* items, int len)
{
    cSipContext* ctx = nullptr;
    sipEncodeDecode::DecodeContextForSplitNode(ctx, items, len);
}

// Indexed by the data type of the header, so the order of the entries must follow the enum:
// decodeContext is entry 7, decodeSplitNode entry 19. A null entry is a type without a handler
// until setSyncHandler puts one in. The entries are atomic because they may be replaced while
// messages are dispatched.
std::atomic<sipEncodeDecode::tSyncHandler> gHandlers[SIP_SYNC_NUM_DATA_TYPES] = {
    nullptr, nullptr, bulkRequest, bulkRequestAck, bulkComplete, bulkCompleteAck, nullptr, decodeContext,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    decodeSplitNode};
// Holds back bulk sync requests only; the other message types are dispatched whatever its value.
std::atomic<bool> gInitComplete{false};

// Null means that dispatchSyncMsg writes no arrival trace for the type. It does not mean the type
// is unknown: that is decided by the handler table.
const char* infoText(int32_t type)
{
    switch (type)
    {
    case eDataSyncRequestAck: return "INFO: handleSyncMsg: BULK Sync Request Ack";
    case eDataSyncComplete: return "INFO: handleSyncMsg: BULK Sync Complete";
    case eDataSyncCompleteAck: return "INFO: handleSyncMsg: BULK Sync Complete Ack";
    case eDataContext: return "INFO: handleSyncMsg: Context Sync Request";
    case eDataLineApp: return "INFO: handleSyncMsg: Line App Sync Request";
    case eDataE911Appl: return "E911 Subscription and Dialog Data Sync Request";
    case eDataEndPoint: return "handleSyncMsg: Endpoint Data Sync Request";
    case eDataToggleApp: return "MLHG Toggle Data Sync Request";
    case eDataLConfApp: return "LConf Data Sync Request";
    case eDataEndPointHost: return "handleSyncMsg: Endpoint Host Sync Request";
    case eDataSplitNodeInfo: return "FRN1584: INFO: handleSyncMsg: Split Node Info Sync Request";
    case eDataNNIAppl: return "INFO: handleSyncMsg: NNI App Sync Request";
    case eDataSubscribeNotifyAppl: return "SubscribeNotify Data Sync Request";
    default: return nullptr;
    }
}
} // namespace

// Appends one item and moves the three counters by the same number of bytes. used is added to, not
// set, so a caller can total several items. When the item does not fit, 1 is returned and the
// counters stay as they were.
int sipEncodeDecode::encodeObj(char*& cursor, int& remaining, const void* value, int16_t length, int16_t tag,
                               int& used)
{
    cSyncItemWriter w(cursor, remaining);
    if (!w.put(tag, value, length))
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", remaining, tag, length);
        return 1;
    }
    cursor += w.written();
    used += w.written();
    remaining -= w.written();
    return 0;
}

// A null text writes no item and still counts as success, while an empty text writes an item. The
// room asked for is the text, its terminator and a 4-byte item header: 10 characters need 15
// bytes. The INT16_MAX test keeps n + 1 within the 16-bit item length and runs first, so n + 5
// cannot overflow.
int sipEncodeDecode::encodeStr(char*& cursor, int& remaining, const char* text, int n, int16_t tag, int& used)
{
    if (text == nullptr)
        return 0;
    if (n < 0)
        n = 0;
    // Room for the longest text allowed, whatever this one's length.
    if (n > INT16_MAX - 1 || remaining < n + 5)
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", remaining, tag, n + 1);
        return 1;
    }
    cSyncItemWriter w(cursor, remaining);
    w.str(tag, text, static_cast<std::size_t>(n));
    cursor += w.written();
    used += w.written();
    remaining -= w.written();
    return 0;
}

// itemLen counts the terminator, so at most itemLen - 1 characters are copied, and the result is
// always terminated. An item of 6 gives 5 characters in a buffer of 32, but 3 in a buffer of 4.
void sipEncodeDecode::decodeStr(char* dest, const char* value, int itemLen, int destSize)
{
    if (dest == nullptr || destSize <= 0)
        return;
    // A missing or empty item clears the destination, so that no earlier text stays in it.
    if (value == nullptr || itemLen <= 0)
    {
        dest[0] = '\0';
        return;
    }
    const int n = itemLen < destSize ? itemLen - 1 : destSize - 1;
    std::memcpy(dest, value, static_cast<std::size_t>(n));
    dest[n] = '\0';
}

// Types up to eDataPollAck are refused, since dispatchSyncMsg answers polls before it looks at the
// table. A null handler is accepted and makes the type unrecognized again. A handler runs with
// storeSyncLock held and must not take it itself.
bool sipEncodeDecode::setSyncHandler(int32_t dataType, tSyncHandler handler)
{
    if (dataType <= eDataPollAck || dataType >= SIP_SYNC_NUM_DATA_TYPES)
        return false;
    gHandlers[dataType].store(handler);
    return true;
}

// Passing false closes the gate again: later bulk requests are dropped without an Ack.
void sipEncodeDecode::setInitComplete(bool complete)
{
    gInitComplete.store(complete);
    if (complete)
        SIP_TRACE(SIP_TRC_INFO, "INFO: setInitComplete: the partner's bulk sync requests are served");
}

// The block comes from malloc and belongs to the caller, who passes it on to addToSyncQueue. Null
// when there is no memory.
char* sipEncodeDecode::makeHeaderOnly(int32_t dataType, int32_t operation, int32_t count)
{
    auto* bytes = static_cast<char*>(std::malloc(sizeof(cSyncHeader)));
    if (bytes != nullptr)
    {
        const cSyncHeader h{dataType, operation, count};
        std::memcpy(bytes, &h, sizeof h);
    }
    return bytes;
}

// Takes over the buffer, which must come from malloc because it is released with free when there
// is no link. The result is 0 even when the message is lost; a loss is reported through
// noteSyncMessageLost instead. Callers must not touch the buffer afterwards.
int sipEncodeDecode::addToSyncQueue(char* bytes, int len, bool highPriority)
{
    // A message the bundle takes is done with here. High-priority messages, such as polls, skip
    // the bundle and go straight to the link.
    if (!highPriority && cInterNodeComm::mcInterNodeComm != nullptr && sipSyncBundleHold(bytes, len))
        return 0;
    cInterNodeComm* link = cInterNodeComm::mcInterNodeComm;
    if (link == nullptr)
        std::free(bytes);
    // The null test comes first, so a buffer just freed above is never given to enqueue.
    if (link == nullptr || !link->enqueue(bytes, len, highPriority))
        noteSyncMessageLost();
    return 0;
}

namespace
{
// Null stands for plain malloc.
std::atomic<sipEncodeDecode::tSyncBufferAlloc> gSyncBufferAlloc{nullptr};
} // namespace

char* sipEncodeDecode::allocSyncBuffer(int size)
{
    if (size <= 0)
        return nullptr;
    // Read once into a local, so that the pointer tested is the pointer called even if
    // setSyncBufferAlloc runs in between.
    const tSyncBufferAlloc alloc = gSyncBufferAlloc.load();
    const auto bytes = static_cast<std::size_t>(size);
    return static_cast<char*>(alloc != nullptr ? alloc(bytes) : std::malloc(bytes));
}

void sipEncodeDecode::setSyncBufferAlloc(tSyncBufferAlloc alloc)
{
    gSyncBufferAlloc.store(alloc);
}

// The partner's dispatchSyncMsg answers with handlePoll, and its ack comes back to pollAckReceived
// on this node's link.
void sipEncodeDecode::pollOtherNode()
{
    addToSyncQueue(makeHeaderOnly(eDataPoll, eOpNone, 0), sizeof(cSyncHeader), true);
}

void sipEncodeDecode::handlePoll()
{
    addToSyncQueue(makeHeaderOnly(eDataPollAck, eOpNone, 0), sizeof(cSyncHeader), true);
}

namespace
{
// One received message (bundles opened by the caller); `locked`: the caller
// holds the store's sync lock already.
void dispatchSyncMsg(const char* bytes, int len, bool locked);
} // namespace

// Splits received bytes into a single message or a bundle. The two differ in who takes the store's
// sync lock: dispatchSyncMsg for a single message, this method for a whole bundle.
void sipEncodeDecode::handleSyncMsg(const char* bytes, int len)
{
    if (bytes == nullptr || len < static_cast<int>(sizeof(cSyncHeader)))
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleSyncMsg: Not enough data in message to decode - len = %d", len);
        return;
    }
    // Copied out rather than cast, as the received bytes need not be aligned for the header.
    cSyncHeader h{};
    std::memcpy(&h, bytes, sizeof h);
    if (h.meDataType != eDataBundle)
    {
        dispatchSyncMsg(bytes, len, false);
        return;
    }
    // The messages of one handling on the partner are applied together:
    // no bulk walk reads between two of them.
    std::lock_guard<std::mutex> apart(storeSyncLock());
    // The header's count is the number of messages in the bundle. They are dispatched with locked
    // set to true: the mutex is not recursive, so locking it again on this thread would hang.
    const bool whole = sipSyncBundleRead(h.miCount, bytes + sizeof h, len - static_cast<int>(sizeof h),
                                         [](const char* one, int n) { dispatchSyncMsg(one, n, true); });
    if (!whole)
        SIP_TRACE(SIP_TRC_ERROR, "handleSyncMsg: a bundle of %d bytes (%d messages) that does not read whole: dropped",
                  len, h.miCount);
}

namespace
{
void dispatchSyncMsg(const char* bytes, int len, bool locked)
{
    // Checked again because messages taken out of a bundle arrive here with their own lengths.
    if (bytes == nullptr || len < static_cast<int>(sizeof(cSyncHeader)))
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleSyncMsg: Not enough data in message to decode - len = %d", len);
        return;
    }
    cSyncHeader h{};
    std::memcpy(&h, bytes, sizeof h);
    const char* items = bytes + sizeof h;
    const int left = len - static_cast<int>(sizeof h);
    // Polls are answered before any locking, so a poll that comes alone does not wait for a bulk
    // walk that holds the store's sync lock.
    if (h.meDataType == eDataPoll)
    {
        sipEncodeDecode::handlePoll();
        return;
    }
    if (h.meDataType == eDataPollAck)
    {
        if (cInterNodeComm::mcInterNodeComm != nullptr)
            cInterNodeComm::mcInterNodeComm->pollAckReceived();
        return;
    }
    // The range is checked before the table is indexed, since the type comes from the partner. A
    // type outside it gets a null handler and ends in the unrecognized trace below.
    const sipEncodeDecode::tSyncHandler handler =
        h.meDataType > 0 && h.meDataType < SIP_SYNC_NUM_DATA_TYPES ? gHandlers[h.meDataType].load() : nullptr;
    if (h.meDataType == eDataSyncRequest)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: handleSyncMsg: BULK Sync Request");
        // Before initialization the request gets neither an Ack nor a walk, so the partner sees no
        // answer to it.
        if (!gInitComplete.load())
        {
            SIP_TRACE(SIP_TRC_ERROR, "handleSyncMsg: Dropping BULK Sync request because we are not yet initialized");
            return;
        }
        SIP_TRACE(SIP_TRC_INFO, "INFO: ackSyncRequest: Sending Ack for Sync Request");
        // The Ack is queued before the handler runs, and so before anything the handler queues. It
        // repeats the operation and count of the request.
        sipEncodeDecode::addToSyncQueue(sipEncodeDecode::makeHeaderOnly(eDataSyncRequestAck, h.meOperation, h.miCount),
                                        sizeof(cSyncHeader), false);
    }
    else if (const char* text = infoText(h.meDataType); text != nullptr)
    {
        // Only the record messages name their operation.
        if (h.meDataType == eDataEndPoint || h.meDataType == eDataEndPointHost)
            SIP_TRACE(SIP_TRC_INFO, "%s operation = %d", text, h.meOperation);
        else
            SIP_TRACE(SIP_TRC_INFO, "%s", text);
        if (h.meDataType == eDataSplitNodeInfo)
            SIP_TRACE(SIP_TRC_INFO, "piLen after syncHdr: [%d]", left);
    }
    if (handler == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleSyncMsg: Unrecognized sync request (%d)", h.meDataType);
        return;
    }
    // The caller already holds the lock for the whole bundle.
    if (locked)
    {
        handler(h, items, left);
        return;
    }
    std::lock_guard<std::mutex> apart(sipEncodeDecode::storeSyncLock());
    handler(h, items, left);
}
} // namespace


// One lock for the process, built on first use, which the language makes thread-safe. It is held
// around every handler call, so code reached from a handler must not take it again.
std::mutex& sipEncodeDecode::storeSyncLock()
{
    static std::mutex lock;
    return lock;
}

// True means failure, and a null context is one. len goes in as the room at the cursor and, on
// success, comes out as the number of bytes written.
bool sipEncodeDecode::EncodeContextAll(const cSipContext* ctx, char*& cursor, int& len)
{
    return ctx == nullptr || ctx->encode(cursor, len);
}

// A result of 0 says only that the message was handed to addToSyncQueue, not that it was queued or
// arrived. -1 means a null context, no memory or a context that does not fit.
int sipEncodeDecode::SendContextToBackupNode(const cSipContext* ctx)
{
    if (ctx == nullptr)
        return -1;
    auto* bytes = static_cast<char*>(std::malloc(CONTEXT_MSG_SIZE));
    if (bytes == nullptr)
        return -1;
    const cSyncHeader h{eDataContext, eOpContextSync, -1};
    std::memcpy(bytes, &h, sizeof h);
    char* cursor = bytes + sizeof h;
    int len = CONTEXT_MSG_SIZE - static_cast<int>(sizeof h);
    if (EncodeContextAll(ctx, cursor, len))
    {
        // A call under per-call trace shows the lost copy in its own trace too.
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "Failed to encode context: rc=%i buffer size=%d", 1, CONTEXT_MSG_SIZE);
        // The buffer is still this method's own until addToSyncQueue takes it.
        std::free(bytes);
        return -1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "SendContextToBackupNode() ctxIndex=%d, msgSize=%d", ctx->getIndex(),
              len + static_cast<int>(sizeof h));
    addToSyncQueue(bytes, len + static_cast<int>(sizeof h), false);
    return 0;
}

namespace
{
// The partner ended the call: this node's copy goes with its application
// and dialogs; nothing is sent and nothing is synchronised back.
void endTerminatedCopy(cSipContext*& ctx)
{
    // Contexts in any other state are left alone, so callers can run this after each decode.
    if (ctx == nullptr || ctx->m_state != eTerminated)
        return;
    SIP_TRACE(SIP_TRC_DETAIL, "DecodeContextAll: call %s ended on the partner: its copy is cleaned up",
              ctx->getCallId());
    // The partner answers the BYE that ended it after this copy: a repeat
    // of that BYE that reaches this node is answered 200 for a while.
    sipNotePartnerCallEnded(ctx->getCallId(), g_sip_time);
    // Comes after the Call-ID has been noted, since the cleanup gives up the context it is read
    // from. The pointer is then cleared so that the caller does not go on using it.
    ctx->sipPerformCleanup(false, false, false);
    ctx = nullptr;
}
} // namespace

// A context passed in is updated directly. With a null one, the call is found or made from the
// index and Call-ID in the message, and ctx names it on return. ctx is null afterwards when the
// message reported the call as ended.
void sipEncodeDecode::DecodeContextAll(cSipContext*& ctx, const char* cursor, int len)
{
    if (cursor == nullptr || len < 1)
        return;
    // The message is read once aside: one that breaks off half-way changes
    // no call here (and frees none at its index).
    {
        // A throwaway context takes the trial read and is gone at the end of this block, before
        // the real decode starts.
        auto scratch = std::make_unique<cSipContext>();
        bool failed = false;
        scratch->decode(cursor, len, &failed);
        if (failed)
        {
            SIP_TRACE(SIP_TRC_ERROR, "DecodeContextAll: a context message that does not read whole: dropped");
            return;
        }
    }
    if (ctx != nullptr)
    {
        // No failure flag is passed, as the same bytes have just been read whole into the scratch
        // context.
        ctx->decode(cursor, len);
        endTerminatedCopy(ctx);
        return;
    }
    int32_t index = -1;
    char callId[SIP_CALLID_MAX + 1] = {};
    if (!cSipContext::peekIndexAndCallId(cursor, len, index, callId))
    {
        SIP_TRACE(SIP_TRC_ERROR, "DecodeContextAll: a context message without index and Call-ID: dropped");
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "callId: %s", callId);
    int rc = 0;
    // The call belongs to the other process's table. Decoding it here as well would leave one
    // Call-ID with a context in both tables.
    if (cSipShmData::findContextByCallIdInOtherTbl(callId, rc) != nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Context found in other proc context table with call ID %s. NOT decoding context.",
                  "DecodeContextAll", callId);
        return;
    }
    // Looked up by index, because a copy sits at the same index as the partner's call. The Call-ID
    // then tells whether it is still the same call.
    cSipContext* found = cSipShmData::findContextByIndex(index, rc, true);
    if (found != nullptr && std::strcmp(found->getCallId(), callId) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Context with index %d found with call id '%s' - received call id = '%s'", index,
                  found->getCallId(), callId);
        // The partner gave the index to another call: the call held here
        // ended there. Its copy goes with its application and dialogs, as a
        // copy of an ended call does.
        found->m_state = eTerminated;
        // Acts only on a terminated context, which is why the state is set just before. For
        // example, index 7 holds call A and a message brings call B for 7: A's copy is cleaned up
        // here and B takes the index below.
        endTerminatedCopy(found);
        // The cleanup normally gives the element back; it is freed here only if the index is still
        // in use, so it is not freed twice.
        if (cSipShmData::findContextByIndex(index, rc, true) != nullptr)
            cSipShmData::freeContextByIndex(index, false, 0);
        found = nullptr;
    }
    if (found == nullptr)
    {
        // Asks for this very index rather than any free one, so that later messages for the call
        // find the copy by index.
        found = cSipShmData::getContextByIndex(callId, index, rc);
        if (found == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Error cannot find context for index=%d", index);
            return;
        }
        SIP_TRACE(SIP_TRC_DETAIL, "DecodeContextAll: Allocated context for index = %d", index);
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "DecodeContextAll: Found context for index = %d", index);
    found->decode(cursor, len);
    ctx = found;
    // The message may itself report the end of the call, even for a context allocated a moment
    // ago, which is then cleaned up at once.
    endTerminatedCopy(ctx);
}

// Follows EncodeContextAll: true is failure, and len changes from room available to bytes written.
bool sipEncodeDecode::EncodeContextForSplitNode(const cSipContext* ctx, char*& cursor, int& len)
{
    if (ctx == nullptr)
        return true;
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Call-ID: [%s], pSipContext: [%p]; pszStr: [%p]; piLen: [%d]",
              "EncodeContextForSplitNode", ctx->getCallId(), static_cast<const void*>(ctx),
              static_cast<void*>(cursor), len);
    const bool failed = ctx->encodeSplitNodeInfo(cursor, len);
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) returnCode: [%d]", "EncodeContextForSplitNode", failed ? 1 : 0);
    return failed;
}

// Sends at once through the messaging library, not through the sync queue, from buffers that live
// only for this call. A null context sends the header alone. Returns 0 when sent, -1 when the own
// node id is unavailable or the queue is full, and -2 when the context does not fit or the send
// fails otherwise.
int sipEncodeDecode::SendSplitNodeInfoToSMUCOM(const cSipContext* ctx, bool requestAck)
{
    std::vector<char> msg(SPLIT_NODE_MSG_SIZE, 0);
    SIP_TRACE(SIP_TRC_DETAIL, "Allocated buffer (szMsg) start address:[%p], size:[%d]", static_cast<void*>(msg.data()),
              SPLIT_NODE_MSG_SIZE);
    const cSyncHeader h{eDataSplitNodeInfo, eOpContextSync, -1};
    std::memcpy(msg.data(), &h, sizeof h);
    int length = static_cast<int>(sizeof h);
    SIP_TRACE(SIP_TRC_DETAIL, "Size of cSyncHeader:[%d]; Address [%p] and remaining size [%d] of szMsg after syncHeader",
              length, static_cast<void*>(msg.data() + length), SPLIT_NODE_MSG_SIZE - length);
    if (ctx != nullptr)
    {
        char* cursor = msg.data() + sizeof h;
        int len = SPLIT_NODE_MSG_SIZE - static_cast<int>(sizeof h);
        if (EncodeContextForSplitNode(ctx, cursor, len))
        {
            // A context that does not fit is not cut: it is not sent.
            SIP_TRACE(SIP_TRC_ERROR, "Failed to encode context for split node: buffer size=%d", SPLIT_NODE_MSG_SIZE);
            return -2;
        }
        // len now holds the bytes encoded, so only the used part of the buffer goes into the
        // message.
        length += len;
        SIP_TRACE(SIP_TRC_DETAIL, "SendSplitNodeInfoToSMUCOM() ctxIndex=%d, msgSize=%d", ctx->getIndex(), length);
    }
    InterNodeMsg inter;
    inter.setData(msg.data(), length);
    if (requestAck)
    {
        SIP_TRACE(SIP_TRC_INFO, "Requesting for ACK");
        inter.setAck(1);
    }
    const int node = vyt::nodeId();
    if (node < 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "VytNmGetOwnNodeId failed [VytErrno %d]. ", ___VytErrno);
        return -1;
    }
    // Node 1 uses smucom1, and any higher node number uses smucom2.
    const char* dest = node == 1 ? "smucom1" : "smucom2";
    SIP_TRACE(SIP_TRC_DETAIL, "Node Id: [%d]", node);
    SIP_TRACE(SIP_TRC_DETAIL, "logicalName: [%s]", dest);
    // Must outlive the send, since the message below only points at these bytes.
    std::vector<char> body = inter.encode();
    VytComMsg_t out{SMU_INTERNODE_MSG, 16, static_cast<int32_t>(body.size()), body.data()};
    if (QuvVytComSendMessage(dest, &out, 2, 0) == 0)
        return 0;
    // Kept before tracing, which could change the error number.
    const int err = ___VytErrno;
    switch (err)
    {
    case 1153:
        SIP_TRACE(SIP_TRC_ERROR, "Queue full. Failed to send %d message to process %s (error %d)", SMU_INTERNODE_MSG,
                  dest, err);
        return -1;
    case 1154:
    case 1025:
    case 1152:
    case 22:
        SIP_TRACE(SIP_TRC_ERROR, "Addr.process unavailable. Failed to send %d msg to process %s (error %d)",
                  SMU_INTERNODE_MSG, dest, err);
        return -2;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Failed to send %d message to process %s (error %d). Reason: UNKNOWN",
                  SMU_INTERNODE_MSG, dest, err);
        return -2;
    }
}

// Finds the call by Call-ID, or makes a context for it, unlike DecodeContextAll, which goes by
// index. A header-only message has no items, so it returns early and changes nothing.
void sipEncodeDecode::DecodeContextForSplitNode(cSipContext*& ctx, const char* cursor, int len)
{
    SIP_TRACE(SIP_TRC_DETAIL, "Inside DecodeContextForSplitNode; pSipContext: [%p]; pszStr: [%p]; piLen: [%d]",
              static_cast<void*>(ctx), static_cast<const void*>(cursor), len);
    if (cursor == nullptr || len < 1)
        return;
    if (ctx == nullptr)
    {
        // The Call-ID is the second item: after the 20-byte context id item.
        constexpr int kCallIdItem = 24;
        Header item{};
        // The item header must lie fully inside the message before it is copied out.
        if (len < kCallIdItem + static_cast<int>(sizeof item))
        {
            SIP_TRACE(SIP_TRC_ERROR, "DecodeContextForSplitNode: %d bytes hold no Call-ID: dropped", len);
            return;
        }
        std::memcpy(&item, cursor + kCallIdItem, sizeof item);
        const int valueAt = kCallIdItem + static_cast<int>(sizeof item);
        SIP_TRACE(SIP_TRC_DETAIL, "pszStr_initial: [%p]", static_cast<const void*>(cursor + valueAt));
        // The length counts the terminator, so 2 is the shortest non-empty Call-ID. It must also
        // fit the bytes left: with a 4-byte header the value starts at 28, so a message of 40
        // bytes allows at most 12.
        if (item.miLen < 2 || item.miLen > static_cast<int>(SIP_CALLID_MAX) + 1 || item.miLen > len - valueAt)
        {
            SIP_TRACE(SIP_TRC_ERROR, "DecodeContextForSplitNode: Call-ID item of %d bytes: dropped", item.miLen);
            return;
        }
        char callId[SIP_CALLID_MAX + 1];
        // The check above caps the item at the size of this buffer, so the Call-ID is never cut
        // and the lookup uses it in full.
        decodeStr(callId, cursor + valueAt, item.miLen, static_cast<int>(sizeof callId));
        SIP_TRACE(SIP_TRC_DETAIL, "gUagateKey: [%d]", gUagateKey);
        SIP_TRACE(SIP_TRC_DETAIL, "hdr.miLen: [%d]", item.miLen);
        int rc = 0;
        ctx = cSipShmData::findContextByCallId(callId, rc, false);
        if (ctx == nullptr)
        {
            ctx = cSipShmData::getNewContext(callId, rc, false, 0);
            SIP_TRACE(SIP_TRC_DETAIL, "New context from list: [%p], m_splitNodeFlag: [%d]", static_cast<void*>(ctx),
                      ctx != nullptr ? static_cast<int>(ctx->m_bits.m_splitNodeFlag) : 0);
        }
        // Neither found nor made: the message is dropped.
        if (ctx == nullptr)
            return;
    }
    ctx->decodeSplitNodeInfo(cursor, len);
    // Set after the decode, so the flag is 1 whatever the decode left in it.
    ctx->m_bits.m_splitNodeFlag = 1;
    SIP_TRACE(SIP_TRC_DETAIL, "Context: [%p], m_splitNodeFlag: [%d]", static_cast<void*>(ctx),
              static_cast<int>(ctx->m_bits.m_splitNodeFlag));
}

// Returns false only when the envelope cannot be read. Contents that handleSyncMsg drops still
// give true. The ack is not sent here: ackRequested tells the caller that the sender wants one.
bool sipEncodeDecode::handleInterNodeMsg(const void* body, int size, bool& ackRequested)
{
    // Cleared first, so an unreadable message never asks for an ack.
    ackRequested = false;
    InterNodeMsg inter;
    if (!inter.decode(body, size))
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleInterNodeMsg: an inter-node message of %d bytes does not read", size);
        return false;
    }
    if (inter.getLength() > 0)
        handleSyncMsg(inter.getData(), inter.getLength());
    else
        SIP_TRACE(SIP_TRC_INFO, "Empty buffer received. No data to decode");
    // Read for an empty message too, so a sender can ask for an ack without sending data.
    ackRequested = inter.getAck() != 0;
    return true;
}
