// The partner copy of an endpoint or host record.
#include "sipControl.h"
#include "sipEpInfo.h"
#include "sipSyncItem.h"
#include "sipTrace.h"

#include <cstdlib>
#include <cstring>

namespace
{
enum : int16_t
{
    eTagEpInfoKey = 10000,
    eTagEpInfoFlags = 10001,
    eTagOrigCountNode1 = 10004,
    eTagOrigCountNode2 = 10005,
    eTagTermCountNode1 = 10006,
    eTagTermCountNode2 = 10007,
    eTagEpInfoTime = 10008,
    eTagEpInfoSession = 10009,
};

constexpr int kHeaderLen = 12;
constexpr int kKeyItemRoom = 133;
constexpr int kValueItem = 8;

bool ownRangeRow(int32_t type)
{
    const bool lower = gUagateKey == 11 || gUagateKey == 12;
    return lower ? (type == SIP_EP_SESSION_VOICE_LOW || type == SIP_EP_SESSION_IM_LOW)
                 : (type == SIP_EP_SESSION_VOICE_HIGH || type == SIP_EP_SESSION_IM_HIGH);
}

void traceTooSmall(int room, int tag, int len)
{
    SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", room, tag, len);
}
}  // namespace

int cUagateEndPointInfo::encodeEndpoint(char*& cursor, int& len)
{
    const int room = len;
    len = 0;
    if (room < kKeyItemRoom)
    {
        traceTooSmall(room, eTagEpInfoKey, kKeyItemRoom - 1);
        return 1;
    }
    cSyncItemWriter w(cursor, room);
    {
        // Flags and rows are read under the endpoint mutex; nothing is
        // sent while it is held.
        cSipEpMutexLock lock(cSipEpMutexLock::EP_INFO);
        if (!lock.locked())
            return 1;
        w.str(eTagEpInfoKey, m_epKey, SIP_EP_KEY_SIZE);
        const int32_t flags = (m_busyLineFlag ? 1 : 0) | (m_acarSubsFlag ? 2 : 0) | (m_sessionTimerSupported ? 8 : 0);
        w.obj(eTagEpInfoFlags, flags);
        w.obj(eTagOrigCountNode1, m_origSessionCount_node1);
        w.obj(eTagOrigCountNode2, m_origSessionCount_node2);
        w.obj(eTagTermCountNode1, m_termSessionCount_node1);
        w.obj(eTagTermCountNode2, m_termSessionCount_node2);
        w.obj(eTagEpInfoTime, m_epInfo_time);
        for (const sSipSessionRow& row : m_sessionTable.session)
        {
            if (!ownRangeRow(row.type))
                continue;
            w.obj(eTagEpInfoSession, row.ctxIndex);
            w.obj(eTagEpInfoSession, row.callIdCheckSum);
            w.obj(eTagEpInfoSession, row.type);
        }
    }
    // The length and the cursor tell what was written, also when an item did
    // not fit (the caller then discards the buffer).
    len = w.written();
    cursor += len;
    if (w.failed())
    {
        // Past the key only value items are left, each 8 bytes with its header.
        traceTooSmall(room - len, w.failedTag(), kValueItem);
        return 1;
    }
    return 0;
}

int cUagateEndPointInfo::setUpEndpointSync()
{
    cSipCallStore& store = sipCallStore();
    if (!store.isAbleToSend())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Other node not available, not syncing endpoint");
        return 0;
    }
    if (m_epKey[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "No endpoint key");
        return 1;
    }
    int sessions = 0;
    for (const sSipSessionRow& row : m_sessionTable.session)
        sessions += row.type != SIP_EP_SESSION_FREE ? 1 : 0;
    const int size = kHeaderLen + kKeyItemRoom + 6 * kValueItem + 3 * kValueItem * sessions;
    SIP_TRACE(SIP_TRC_DETAIL, "initial buffer size = %d, number of sessions = %d", size, sessions);
    auto* buf = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(size)));
    if (buf == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "MEMORY ALLOCATION FAILED.");
        return 1;
    }
    const uint32_t header[3] = {static_cast<uint32_t>(m_syncOperation == eOpSendEpHost ? eDataEndPointHost : eDataEndPoint),
                                static_cast<uint32_t>(m_syncOperation), 0};
    std::memcpy(buf, header, sizeof header);
    char* cursor = buf + kHeaderLen;
    int len = size - kHeaderLen;
    if (encodeEndpoint(cursor, len) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handleSyncMsg: BULK Sync encoding error.");
        std::free(buf);
        return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "about to send %d number of bytes", kHeaderLen + len);
    store.addToSyncQueue(buf, kHeaderLen + len);
    return 0;
}

int cUagateEndPointInfo::EPbulkSync()
{
    if (setUpEndpointSync() != 0)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "EPbulkSync: setUpSyncHeader() SUCCESS");
    if (m_syncOperation == eOpSendEpHost)
        SIP_TRACE(SIP_TRC_DETAIL, "Finished syncing epHost entry");
    return 0;
}

int cUagateEndPointInfo::decodeEndpoint(const char*& cursor, int& len, eEpDataType type, bool del)
{
    cSyncItemReader r(cursor, len);
    char key[SIP_EP_KEY_SIZE + 1];
    if (!r.next() || r.tag() != eTagEpInfoKey || !r.text(key) || key[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "eTagEpInfoKey NOT present");
        return 1;
    }
    if (std::strlen(key) >= SIP_EP_KEY_SIZE)
    {
        SIP_TRACE(SIP_TRC_ERROR, "endpoint key of %d characters refused", static_cast<int>(std::strlen(key)));
        return 1;
    }
    cSipCallStore& store = sipCallStore();
    const bool host = type == eDataEndPointHost;
    cUagateEndPointInfo* rec = host ? store.findHost(key) : store.findEndPoint(key);
    if (del)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "syncHdr.operation() == eOpDeleteEndPoint");
        if (rec == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "deleteEndpoint-ERROR epInfo == NULL");
            return 1;
        }
        // A host record is deleted from the host table: an endpoint of the
        // same key is another record.
        if ((host ? store.deleteHost(key) : store.deleteEndPoint(key)) != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "deleteEndpoint-ERROR Shared memory delete endpoint failed, %s", key);
            return 1;
        }
        return 0;
    }

    // Read every item first: a bad message changes nothing.
    struct sReceived
    {
        bool hasFlags = false;
        int32_t flags = 0;
        bool hasCounter[5] = {};
        int32_t counter[5] = {};  // four counters, then the time
        sSipSessionRow rows[SIP_EP_SESSIONS];
        int nRows = 0;
    } in;
    while (r.next())
    {
        const int16_t tag = r.tag();
        if (tag == eTagEpInfoFlags)
        {
            if (!r.get(in.flags))
                break;
            in.hasFlags = true;
        }
        else if (tag >= eTagOrigCountNode1 && tag <= eTagEpInfoTime)
        {
            const int i = tag - eTagOrigCountNode1;
            if (!r.get(in.counter[i]))
                break;
            in.hasCounter[i] = true;
        }
        else if (tag == eTagEpInfoSession)
        {
            sSipSessionRow row{};
            if (!r.get(row.ctxIndex) || !r.next() || r.tag() != eTagEpInfoSession || !r.get(row.callIdCheckSum) ||
                !r.next() || r.tag() != eTagEpInfoSession || !r.get(row.type))
            {
                r.setBad();
                break;
            }
            if (in.nRows < SIP_EP_SESSIONS)
                in.rows[in.nRows++] = row;
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "UNKNOWN TAG %d of len %d Rcvd", tag, r.len());
    }
    if (r.bad())
    {
        SIP_TRACE(SIP_TRC_ERROR, "endpoint record %s from partner refused: bad item (tag %d, length %d)", key,
                  r.tag(), r.len());
        return 1;
    }
    if (rec == nullptr)
        rec = host ? store.createHost(key) : store.createEndPoint(key);
    if (rec == nullptr)
        return 1;

    SIP_TRACE(SIP_TRC_DETAIL, "Endpoint session count before sysc = %d", rec->getSessionCount(SIP_EP_SESSION_ANY));
    for (int i = 0; i < SIP_EP_SESSIONS; ++i)
    {
        if (!ownRangeRow(rec->m_sessionTable.session[i].type))
            continue;
        SIP_TRACE(SIP_TRC_DETAIL, "session synced previously in the table[%d], delete before new sync", i);
        rec->m_sessionTable.initRow(i);
    }
    if (in.hasFlags)
    {
        cSipEpMutexLock lock(cSipEpMutexLock::EP_INFO);
        if (lock.locked())
        {
            rec->m_busyLineFlag = (in.flags & 1) != 0;
            rec->m_acarSubsFlag = (in.flags & 2) != 0;
            rec->m_sessionTimerSupported = (in.flags & 8) != 0;
        }
    }
    int32_t* fields[5] = {&rec->m_origSessionCount_node1, &rec->m_origSessionCount_node2,
                          &rec->m_termSessionCount_node1, &rec->m_termSessionCount_node2, &rec->m_epInfo_time};
    for (int i = 0; i < 5; ++i)
        if (in.hasCounter[i])
            *fields[i] = in.counter[i];
    for (int k = 0; k < in.nRows; ++k)
    {
        for (int i = 0; i < SIP_EP_SESSIONS; ++i)
        {
            if (rec->m_sessionTable.session[i].type != SIP_EP_SESSION_FREE)
                continue;
            rec->m_sessionTable.session[i] = in.rows[k];
            SIP_TRACE(SIP_TRC_DETAIL, "session added to the table[%d]", i);
            break;
        }
    }
    for (int i = 0; i < SIP_EP_SESSIONS; ++i)
    {
        const sSipSessionRow& row = rec->m_sessionTable.session[i];
        SIP_TRACE(SIP_TRC_DETAIL, "session in the table[%d]:i[%d],c[%d],t[%d]", i, row.ctxIndex, row.callIdCheckSum,
                  row.type);
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Endpoint session count after sync = %d", rec->getSessionCount(SIP_EP_SESSION_ANY));
    cursor += r.consumed();
    len -= r.consumed();
    return 0;
}
