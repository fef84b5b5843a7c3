// Synchronisation messages: items, dispatch of received messages, and the
// link's own polls.
#include "sipEncodeDecode.h"

#include "sipContextInfo.h"
#include "sipInterNodeComm.h"
#include "sipShm.h"
#include "sipSyncItem.h"
#include "sipTrace.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
void decodeContext(const cSyncHeader&, const char* items, int len)
{
    cSipContext* ctx = nullptr;
    sipEncodeDecode::DecodeContextAll(ctx, items, len);
}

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

std::atomic<sipEncodeDecode::tSyncHandler> gHandlers[SIP_SYNC_NUM_DATA_TYPES] = {
    nullptr, nullptr, bulkRequest, bulkRequestAck, bulkComplete, bulkCompleteAck, nullptr, decodeContext};
std::atomic<bool> gInitComplete{false};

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
    case eDataCCScan: return "handleSyncMsg: CCScan Sync Request";
    case eDataToggleApp: return "MLHG Toggle Data Sync Request";
    case eDataLConfApp: return "LConf Data Sync Request";
    case eDataEndPointHost: return "handleSyncMsg: Endpoint Host Sync Request";
    case eDataSplitNodeInfo: return "INFO: handleSyncMsg: Split Node Info Sync Request";
    case eDataNNIAppl: return "INFO: handleSyncMsg: NNI App Sync Request";
    case eDataSubscribeNotifyAppl: return "SubscribeNotify Data Sync Request";
    default: return nullptr;
    }
}
} // namespace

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

void sipEncodeDecode::decodeStr(char* dest, const char* value, int itemLen, int destSize)
{
    if (dest == nullptr || destSize <= 0)
        return;
    if (value == nullptr || itemLen <= 0)
    {
        dest[0] = '\0';
        return;
    }
    const int n = itemLen < destSize ? itemLen - 1 : destSize - 1;
    std::memcpy(dest, value, static_cast<std::size_t>(n));
    dest[n] = '\0';
}

bool sipEncodeDecode::setSyncHandler(int32_t dataType, tSyncHandler handler)
{
    if (dataType <= eDataPollAck || dataType >= SIP_SYNC_NUM_DATA_TYPES)
        return false;
    gHandlers[dataType].store(handler);
    return true;
}

void sipEncodeDecode::setInitComplete(bool complete)
{
    gInitComplete.store(complete);
}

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

int sipEncodeDecode::addToSyncQueue(char* bytes, int len, bool highPriority)
{
    cInterNodeComm* link = cInterNodeComm::mcInterNodeComm;
    if (link == nullptr)
        std::free(bytes);
    else
        link->enqueue(bytes, len, highPriority);
    return 0;
}

void sipEncodeDecode::pollOtherNode()
{
    addToSyncQueue(makeHeaderOnly(eDataPoll, eOpNone, 0), sizeof(cSyncHeader), true);
}

void sipEncodeDecode::handlePoll()
{
    addToSyncQueue(makeHeaderOnly(eDataPollAck, eOpNone, 0), sizeof(cSyncHeader), true);
}

void sipEncodeDecode::handleSyncMsg(const char* bytes, int len)
{
    if (bytes == nullptr || len < static_cast<int>(sizeof(cSyncHeader)))
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleSyncMsg: Not enough data in message to decode - len = %d", len);
        return;
    }
    cSyncHeader h{};
    std::memcpy(&h, bytes, sizeof h);
    const char* items = bytes + sizeof h;
    const int left = len - static_cast<int>(sizeof h);
    if (h.meDataType == eDataPoll)
    {
        handlePoll();
        return;
    }
    if (h.meDataType == eDataPollAck)
    {
        if (cInterNodeComm::mcInterNodeComm != nullptr)
            cInterNodeComm::mcInterNodeComm->pollAckReceived();
        return;
    }
    const tSyncHandler handler =
        h.meDataType > 0 && h.meDataType < SIP_SYNC_NUM_DATA_TYPES ? gHandlers[h.meDataType].load() : nullptr;
    if (h.meDataType == eDataSyncRequest)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: handleSyncMsg: BULK Sync Request");
        if (!gInitComplete.load())
        {
            SIP_TRACE(SIP_TRC_ERROR, "handleSyncMsg: Dropping BULK Sync request because we are not yet initialized");
            return;
        }
        addToSyncQueue(makeHeaderOnly(eDataSyncRequestAck, h.meOperation, h.miCount), sizeof(cSyncHeader), false);
    }
    else if (const char* text = infoText(h.meDataType); text != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "%s operation = %d", text, h.meOperation);
    }
    if (handler == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleSyncMsg: Unrecognized sync request (%d)", h.meDataType);
        return;
    }
    handler(h, items, left);
}

bool sipEncodeDecode::EncodeContextAll(const cSipContext* ctx, char*& cursor, int& len)
{
    return ctx == nullptr || ctx->encode(cursor, len);
}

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
        SIP_TRACE(SIP_TRC_ERROR, "Failed to encode context: rc=%i buffer size=%d", 1, CONTEXT_MSG_SIZE);
        std::free(bytes);
        return -1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "SendContextToBackupNode() ctxIndex=%d, msgSize=%d", ctx->getIndex(),
              len + static_cast<int>(sizeof h));
    addToSyncQueue(bytes, len + static_cast<int>(sizeof h), false);
    return 0;
}

void sipEncodeDecode::DecodeContextAll(cSipContext*& ctx, const char* cursor, int len)
{
    if (cursor == nullptr || len < 1)
        return;
    if (ctx != nullptr)
    {
        ctx->decode(cursor, len);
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
    if (cSipShmData::findContextByCallIdInOtherTbl(callId, rc) != nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Context found in other proc context table with call ID %s. NOT decoding context.",
                  "DecodeContextAll", callId);
        return;
    }
    cSipContext* found = cSipShmData::findContextByIndex(index, rc, true);
    if (found != nullptr && std::strcmp(found->getCallId(), callId) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Context with index %d found with call id '%s' - received call id = '%s'", index,
                  found->getCallId(), callId);
        cSipShmData::freeContextByIndex(index, false, 0);
        found = nullptr;
    }
    if (found == nullptr)
    {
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
}
