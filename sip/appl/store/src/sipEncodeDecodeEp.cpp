// Endpoint and host records between the partners: counter changes and the
// dispatch of the records' own messages.
#include "sipEncodeDecode.h"

#include "sipEpInfo.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Carries changes of session counters to the partner node and applies those that arrive from it.
// The sending side packs a sync header and one tagged key item into a block and queues it; the
// counter and its direction travel in the header's operation, not in the item. On arrival the
// registered handlers pick by operation between storing or deleting a whole record and changing a
// counter. A counter change finds or creates the record for its key, and a host record left
// without sessions is removed again.
constexpr int kHeaderLen = static_cast<int>(sizeof(cSyncHeader));
constexpr int kMessageRoom = 512;
constexpr int kMaxKey = 127;

// Operation of a counter change: [counter][operation].
constexpr int32_t kCounterOps[4][2] = {{26, 28}, {27, 29}, {30, 32}, {31, 33}};

// A counter change's operation back to counter and increment/decrement.
bool counterOf(int32_t operation, eSessionCounter& counter, eCounterOperation& op)
{
    // The positions in the table are the enum values, so the sender's lookup is reversed by
    // search: operation 29 is found at [1][1], giving counter 1 and operation 1. Without a match
    // both outputs stay untouched.
    for (int c = 0; c < 4; ++c)
        for (int o = 0; o < 2; ++o)
            if (kCounterOps[c][o] == operation)
            {
                counter = static_cast<eSessionCounter>(c);
                op = static_cast<eCounterOperation>(o);
                return true;
            }
    return false;
}

// Deleting and storing share one decoder, told apart by its last argument; every other operation
// is taken as a counter change.
void handleEndpointMsg(const cSyncHeader& header, const char* items, int len)
{
    const int32_t op = header.meOperation;
    if (op == eOpDeleteEndPoint || op == eOpSendEpInfoData)
    {
        if (cUagateEndPointInfo::decodeEndpoint(items, len, eDataEndPoint, op == eOpDeleteEndPoint) != 0)
            SIP_TRACE(SIP_TRC_INFO, op == eOpDeleteEndPoint
                                        ? "handleSyncMsg: cUagateEndPointInfo::decodeEndpoint() FAILURE to delete"
                                        : "handleSyncMsg: cUagateEndPointInfo::decodeEndpoint() FAILURE");
        return;
    }
    sipEncodeDecode::handleEpInfoRequest(header, items, len);
}

// There is no counter branch here: counter changes are sent as eDataEndPoint even when the key
// belongs to a host.
void handleHostMsg(const cSyncHeader& header, const char* items, int len)
{
    const bool del = header.meOperation == eOpDeleteEndPoint;
    if (cUagateEndPointInfo::decodeEndpoint(items, len, eDataEndPointHost, del) != 0)
        SIP_TRACE(SIP_TRC_INFO, del ? "handleSyncMsg: cUagateEndPointInfo::decodeHost() FAILURE to delete"
                                    : "handleSyncMsg: cUagateEndPointInfo::decodeHost() FAILURE");
}
} // namespace

// Returns 0 on every path, so the result does not tell the caller whether a message was queued. A
// null key is sent as an empty one.
int sipEncodeDecode::updateSessionCounterOnOtherNode(const char* key, int32_t counter, int32_t operation)
{
    cSyncHeader header{eDataEndPoint, eOpNone, -1};
    // Both values index the table, so they are checked first; counter 2 with operation index 1
    // gives 32.
    if (counter >= 0 && counter < 4 && (operation == eCounterIncrement || operation == eCounterDecrement))
        header.meOperation = kCounterOps[counter][operation];
    else
        SIP_TRACE(SIP_TRC_ERROR, "Invalid SyncHeader operation:%d", header.meOperation);
    const std::size_t keyLen = key != nullptr ? std::strlen(key) : 0;
    // The block must hold the sync header, the item's tag and length, and the key; the encoder
    // itself checks no room.
    if (keyLen > static_cast<std::size_t>(kMessageRoom - kHeaderLen - 4))
    {
        SIP_TRACE(SIP_TRC_ERROR, "EncodeEpHostSessionCounter : key of %d characters refused", static_cast<int>(keyLen));
        return 0;
    }
    char* msg = static_cast<char*>(std::malloc(kMessageRoom));
    if (msg == nullptr)
        return 0;
    std::memcpy(msg, &header, sizeof header);
    char* cursor = msg + kHeaderLen;
    int used = 0;
    EncodeIncDecSessionCounter(eTagIncDecSessionCounter, cursor, used, key != nullptr ? key : "");
    addToSyncQueue(msg, kHeaderLen + used, false);
    return 0;
}

// Advances cursor and used by the same amount, so further items could follow. The key goes without
// its terminator: "abc" takes the item header plus 3 bytes. A wrong tag moves neither.
void sipEncodeDecode::EncodeIncDecSessionCounter(int16_t tag, char*& cursor, int& used, const char* key)
{
    SIP_TRACE(SIP_TRC_DETAIL, "EncodeEpHostSessionCounter : key = %s", key);
    if (tag != eTagIncDecSessionCounter)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Tag not recognizable");
        return;
    }
    const Header h{tag, static_cast<int16_t>(std::strlen(key))};
    std::memcpy(cursor, &h, sizeof h);
    std::memcpy(cursor + sizeof h, key, static_cast<std::size_t>(h.miLen));
    cursor += sizeof h + static_cast<std::size_t>(h.miLen);
    used += static_cast<int>(sizeof h) + h.miLen;
}

// The caller's buffer needs kMaxKey + 1 bytes. An empty key is the only sign of failure.
void sipEncodeDecode::DecodeIncDecSessionCounter(const Header& header, const char* cursor, int remaining, char* key)
{
    key[0] = '\0';
    if (header.meTag != eTagIncDecSessionCounter)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Tag not recognizable");
        return;
    }
    // The key must fill the rest of the message exactly: a length of 5 with 6 bytes remaining is
    // rejected.
    if (remaining == header.miLen && header.miLen >= 0 && header.miLen <= kMaxKey)
    {
        std::memcpy(key, cursor, static_cast<std::size_t>(header.miLen));
        key[header.miLen] = '\0';
    }
    SIP_TRACE(SIP_TRC_DETAIL, "DecodeIncDecSessionCounter: New epInfo key = %s", key);
}

void sipEncodeDecode::handleEpInfoRequest(const cSyncHeader& header, const char* items, int len)
{
    Header item{};
    if (items == nullptr || len < static_cast<int>(sizeof item))
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleEpInfoRequest: No eTag found.");
        return;
    }
    // Copied out rather than cast, since the item may lie unaligned in the message.
    std::memcpy(&item, items, sizeof item);
    items += sizeof item;
    len -= static_cast<int>(sizeof item);
    if (item.meTag != eTagIncDecSessionCounter)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleEpInfoRequest: No eTag found.");
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "header.meTag == eTagIncDecSessionCounter");
    char key[kMaxKey + 1];
    DecodeIncDecSessionCounter(item, items, len, key);
    if (key[0] == '\0')
        return;
    int rc = 0;
    // An endpoint record takes precedence over a host with the same key; only when neither exists
    // is a host created.
    cUagateEndPointInfo* rec = cSipShmData::findEndPoint(key, rc);
    if (rec == nullptr)
        rec = cSipShmData::findHost(key, rc);
    if (rec == nullptr)
    {
        rec = cSipShmData::createHost(key, rc);
        if (rec == nullptr)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Host creation using Ep Key: (%s) not successful", key);
            return;
        }
        SIP_TRACE(SIP_TRC_DETAIL, "Host creation using Ep Key: (%s) successfull", key);
    }
    SIP_TRACE(SIP_TRC_DETAIL, "FRN 1790:operation=%d", header.meOperation);
    eSessionCounter counter{};
    eCounterOperation op{};
    // An operation that names no counter changes nothing; a host record it
    // found without sessions (or made above) still goes below.
    if (counterOf(header.meOperation, counter, op))
        rec->incDecSyncedCounter(counter, op);
    else
        SIP_TRACE(SIP_TRC_ERROR, "Invalid synchdr.opertion:%d", header.meOperation);
    int orig = -1;
    int term = -1;
    {
        // Both totals are read under one hold of the lock, which ends with this block, before the
        // lookup and delete below.
        cSipEpMutexLock lock(cSipEpMutexLock::EP_HOST);
        if (!lock.locked())
            return;
        orig = rec->getOrigSessionCount();
        term = rec->getTermSessionCount();
    }
    // The second lookup proves that the record is a host and still in the table, so an endpoint
    // without sessions is kept.
    if (orig == 0 && term == 0 && cSipShmData::findHost(key, rc) == rec && cSipShmData::deleteHost(key) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Delete endpoint Host table entry %s failed", key);
}

// The two handlers are local to this file and are reached only through this registration.
void sipEncodeDecode::registerEndpointSync()
{
    setSyncHandler(eDataEndPoint, &handleEndpointMsg);
    setSyncHandler(eDataEndPointHost, &handleHostMsg);
}
