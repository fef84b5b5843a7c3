// The partner copy of the store's records that are not calls: pickup
// groups, call-completion scans, toggle and subscribe-notify applications,
// line appearances with their keyset line calls, large-conference
// applications with their subscriptions, QSIG applications and the
// emergency-call manager applications of the process. Each record
// encodes itself into one message (12-byte header, then items); the
// partner's decoder reads every item first and changes nothing when one is
// bad, then makes or updates the record of the same key in its own pools.
#include "OpLog.h"
#include "sipCCScanAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipCpuGroup.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "sipDynShmData.h"
#include "sipE911MgrAppl.h"
#include "sipEncodeDecode.h"
#include "sipKeysetLineCall.h"
#include "sipLConfApp.h"
#include "sipLineApp.h"
#include "sipQsigAppl.h"
#include "sipShm.h"
#include "sipSessionTimer.h"
#include "sipShmPublish.h"
#include "sipShmTable.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipSubscription.h"
#include "sipSyncItem.h"
#include "sipToggleApp.h"
#include "sipSyncTrace.h"
#include "sipTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Item tags of the records.
enum : int16_t
{
    eTagRecKey = 11000,
    eTagRecStateTime = 11001,
    eTagRecFlags = 11002,
    // A subscription group and its fields.
    eTagRecSubscription = 11010,
    eTagSubState = 11011,
    eTagSubClient = 11012,
    eTagSubExpiry = 11013,
    eTagSubDuration = 11014,
    eTagSubRemoteIp = 11015,
    eTagSubRemotePort = 11016,
    eTagSubDn = 11017,
    eTagSubQueueUri = 11018,
    eTagSubEvent = 11019,
    eTagSubCSeq = 11020,
    // A keyset line call group (the calls a line message of an earlier
    // build carried; a call's own message holds its items flat).
    eTagRecKeysetCall = 11030,
    // A keyset line call's own fields.
    eTagKlcKiState = 10301,
    eTagKlcKiEvent = 10302,
    eTagKlcInUseAddr = 10303,
    eTagKlcInUsePort = 10304,
    eTagKlcDialogId = 10305,
    eTagKlcDiState = 10306,
    eTagKlcSpareState = 10307,
    eTagKlcDiDirection = 10308,
    eTagKlcObsolete = 10309,
    eTagKlcBridgeParty = 10311,
    eTagKlcRecordingCall = 10312,
    // The key of a keyset line call: the item right after the line's key in
    // the call's own message and in the message of its dialog.
    eTagKeyDataLineCalls = 10103,
    // Line appearance: its key (first item of every line message), trace,
    // flags and line-call groups.
    eTagLineKey = 10100,
    // The line's own data (the partner's table of the line record).
    eTagLineInUseHostPort = 10200,
    eTagLineInUseAddr = 10201,
    eTagLineReservationTime = 10202,
    eTagLineInUsePort = 10203,
    eTagLineReservationTimer = 10204,
    eTagLineCfvActive = 10205,
    eTagLineOwnSubRefreshPending = 10207,
    eTagLineCallCount = 10208,
    eTagLineReserveRequest = 10210,
    eTagLineTraceId = 11050,
    eTagLineFlags = 11051,
    eTagLineCall = 11052,
    eTagLineCallKey = 11053,
    eTagLineCallHost = 11054,
    eTagLineCallPort = 11055,
    eTagLineCallConfirmed = 11056,
    // Emergency-call manager application: its key in a fixed field.
    eTagE911Key = 10000,
    // QSIG application items, as the pair's QSIG record names them.
    eTagQsigKey = 10800,
    eTagQsigState = 10802,
    // The library's per-call record (sQsigCallData), as one block.
    eTagQsigFacade = 10803,
    // Side of the call (0 not known, 1 from the gateway, 2 towards it).
    eTagQsigSide = 10804,
    eTagQsigCallType = 10805,
    // Secure-path state and local security state, uint16 each.
    eTagQsigSpeState = 10806,
    eTagQsigLocalSec = 10807,
    eTagQsigNwCpuKey = 10809,
    // SIP-Q version 2 (one octet).
    eTagQsigV2 = 10810,
    // The gateway endpoint's session-timer attribute (one octet).
    eTagQsigSessionTimerAttr = 10811,
    // T308: its timer (sQsigT308Item) and its start count (uint16).
    eTagQsigT308Timer = 10812,
    eTagQsigT308Count = 10813,
    // What this node keeps of the call besides: the state time, a flag word,
    // the partner's context index and the signalling manager's release
    // request beside the library's record. A reader that does not know them
    // skips them.
    eTagQsigStateTime = 10814,
    eTagQsigFlags = 10815,
    eTagQsigContext = 10816,
    eTagQsigReleaseRequest = 10817,
};

constexpr int kRecHeaderLen = static_cast<int>(sizeof(cSyncHeader));
constexpr int kRecKeyMax = 128;

// Writes the header and lets fill write the items: the length, or -1 (traced)
// when they do not fit.
template <typename F>
int encodeMessage(char* buf, int room, int32_t dataType, int32_t operation, const char* what, F fill)
{
    if (buf == nullptr || room < kRecHeaderLen)
        return -1;
    const cSyncHeader header{dataType, operation, 0};
    std::memcpy(buf, &header, sizeof header);
    cSyncItemWriter w(buf + kRecHeaderLen, room - kRecHeaderLen);
    fill(w);
    if (w.failed())
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] piLen [%d] too small for tag [%d] of length [%d]", what,
                  "sipShmRecordSync", __LINE__, w.failedRoom(), w.failedTag(), w.failedLen());
        return -1;
    }
    return kRecHeaderLen + w.written();
}

// Results of queueMessage besides 0 (queued).
constexpr int kQueueNotEncoded = 1;
constexpr int kQueueNoMemory = 2;

// Encodes into a fresh buffer of room bytes and queues it for the partner:
// 0 queued, kQueueNotEncoded, or kQueueNoMemory (traced, with the place
// head of the sender's own line when placed is given).
template <typename F>
int queueMessage(int room, const char* what, F encode, const char* placed = nullptr)
{
    char* buf = sipEncodeDecode::allocSyncBuffer(room);
    if (buf == nullptr)
    {
        if (placed != nullptr)
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] MEMORY ALLOCATION FAILED.", placed, placed, __LINE__);
        else
            SIP_TRACE(SIP_TRC_ERROR, "%s: MEMORY ALLOCATION FAILED.", what);
        return kQueueNoMemory;
    }
    const int len = encode(buf, room);
    if (len < 0)
    {
        std::free(buf);
        return kQueueNotEncoded;
    }
    sipEncodeDecode::addToSyncQueue(buf, len, false);
    return 0;
}

// Runs apply under a type mutex (lock: false when taken): 1 (traced) when
// the mutex cannot be had.
template <typename Lock, typename Unlock, typename Apply>
int underLock(Lock lock, Unlock unlock, const char* what, Apply apply)
{
    if (lock())
    {
        SIP_TRACE(SIP_TRC_ERROR, "%s: lock failed, partner record dropped", what);
        return 1;
    }
    const int rc = apply();
    unlock();
    return rc;
}

int simpleRoom()
{
    return kRecHeaderLen + 2 * SYNC_ITEM_HEADER + kRecKeyMax + 1 + 8;
}

} // namespace

// ---- Toggle and subscribe-notify applications (pickup groups encode
// themselves, sipCpuGroup.cpp) ----------------------------------------------------

int cSipToggleApp::decodeSync(const char* items, int len, int operation)
{
    // Every toggle record leads with the subscriber index; one that does
    // not (a record in the older form keyed by text) is refused there.
    return decodeToggleApp(items, len, operation);
}

// ---- Call-completion scans ------------------------------------------------------

int cSipCCScan::encodeSync(char* buf, int room) const
{
    if (buf == nullptr || room < static_cast<int>(sizeof(cSyncHeader)))
        return -1;
    const cSyncHeader header{eDataCCScan, eOpSendCCScanAppData, 0};
    std::memcpy(buf, &header, sizeof header);
    char* cursor = buf + sizeof header;
    int left = room - static_cast<int>(sizeof header);
    if (const_cast<cSipCCScan*>(this)->encode(cursor, left))
        return -1;
    return static_cast<int>(sizeof header) + left;
}

int cSipCCScan::bulkSync(bool remove) const
{
    // The object's items, under the operation of its data or of its
    // removal; the data are followed by the subscription's message.
    const int32_t operation = remove ? eOpClearCCScanSubscription : eOpSendCCScanAppData;
    const int rc = queueMessage(SYNC_BUFFER, "cSipCCScan", [this, operation](char* b, int n) {
        const cSyncHeader header{eDataCCScan, operation, 0};
        std::memcpy(b, &header, sizeof header);
        char* cursor = b + sizeof header;
        int room = n - static_cast<int>(sizeof header);
        if (const_cast<cSipCCScan*>(this)->encode(cursor, room))
        {
            SIP_SYNC_TRACE(SIP_TRC_ERROR, "cSipCCScan bulkSync: Encoding error");
            return -1;
        }
        return static_cast<int>(sizeof header) + room;
    });
    if (rc == 0 && !remove)
        syncSubscription();
    return rc == 0 ? 0 : 1;
}

int cSipCCScan::decodeSync(const char* items, int len, int operation)
{
    if (operation != eOpSendCCScanAppData && operation != eOpCCScanSubscriptionData &&
        operation != eOpClearCCScanSubscription)
        return 1;
    if (items == nullptr || len < 0)
        return 1;
    const char* cursor = items;
    int length = len;
    return decode(cursor, length, operation == eOpClearCCScanSubscription) == 1 ? 0 : 1;
}

// ---- Line appearances and their keyset line calls -------------------------------

namespace
{
struct sKeysetItems
{
    char key[kRecKeyMax + 1] = {};
    // This node's own items, each with whether it came.
    int64_t stateTime = 0;
    bool haveStateTime = false;
    int32_t flags = 0;  // 1: no long-call audit
    bool haveFlags = false;
    // The call's keyset fields, each with its bit in fields when it came.
    uint32_t fields = 0;
    char dialogId[sizeof(cSipKeysetLineCall::m_dialogId)] = {};
    int32_t kiState = 0;
    int32_t kiEvent = 0;
    int32_t diState = 0;
    int32_t spareState = 0;
    int32_t diDirection = 0;
    char inUseAddr[sizeof(cSipKeysetLineCall::m_in_use_ip_addr)] = {};
    uint16_t inUsePort = 0;
    int32_t bridgeParty = 0;
    uint8_t recordingCall = 0;
    // The base application's part (its items up to its end item) in the
    // received message, or none.
    const char* base = nullptr;
    int baseLen = 0;
};

// Last item of a call application's base part.
constexpr int16_t kTagBaseCallEnd = 9999;
// Room of a call application's base part without a session timer, then with
// one (the bound of cSipBaseCallpAppl::addEncodeBufferLength).
constexpr int kBaseCallRoomWithoutTimer = 199;
int baseCallRoom()
{
    return kBaseCallRoomWithoutTimer + static_cast<int>(cSipSessionTimer::addEncodeBufferLength());
}
// Room of a line appearance's base part: the state time and the end item.
constexpr int kLineBaseRoom = 2 * SYNC_ITEM_HEADER + 8;

// Takes the items of a base part from the item just read (its first) up to
// and with the item of tag last into at and len: false when the bytes end
// before that item.
bool takeBasePart(cSyncItemReader& r, int16_t last, const char*& at, int& len)
{
    at = r.value() - SYNC_ITEM_HEADER;
    while (r.tag() != last)
    {
        if (!r.next())
            return false;
    }
    len = static_cast<int>(r.value() + r.len() - at);
    return true;
}

constexpr int kKeysetFieldCount = 10;
// The bit of each keyset field in sKeysetItems::fields.
enum : uint32_t
{
    kFieldDialogId = 1u << 0,
    kFieldKiState = 1u << 1,
    kFieldKiEvent = 1u << 2,
    kFieldDiState = 1u << 3,
    kFieldSpareState = 1u << 4,
    kFieldDiDirection = 1u << 5,
    kFieldInUseAddr = 1u << 6,
    kFieldInUsePort = 1u << 7,
    kFieldBridgeParty = 1u << 8,
    kFieldRecordingCall = 1u << 9,
    kAllKeysetFields = (1u << kKeysetFieldCount) - 1,
};
constexpr int kKeysetRoom = (3 + kKeysetFieldCount) * SYNC_ITEM_HEADER + kRecKeyMax + 1 + 8 + 4 +
                            static_cast<int>(sizeof(cSipKeysetLineCall::m_dialogId)) +
                            static_cast<int>(sizeof(cSipKeysetLineCall::m_in_use_ip_addr)) + 6 * 4 + 2 + 1;

struct sLineCallItems
{
    char callKey[cSipLineApp::CALL_KEY_SIZE] = {};
    char host[cSipLineApp::HOST_SIZE] = {};
    int32_t port = 0;
    int32_t confirmedAt = 0;
};

constexpr int kLineCallRoom = 6 * SYNC_ITEM_HEADER + cSipLineApp::CALL_KEY_SIZE + cSipLineApp::HOST_SIZE + 8;

// Flags of a line appearance's message.
constexpr int32_t kLineDetailedTrace = 1;
constexpr int32_t kLineCfwKnown = 2;
constexpr int32_t kLineCfwActive = 4;

struct sLineItems
{
    char key[kRecKeyMax + 1] = {};
    uint32_t traceId = 0;
    int32_t flags = 0;
    // The line's own data, each with whether it came.
    char inUseAddr[sizeof(cSipLineApp::m_in_use_ip_address)] = {};
    bool haveInUseAddr = false;
    uint16_t inUsePort = 0;
    bool haveInUsePort = false;
    char inUseHostPort[sizeof(cSipLineApp::m_inUseHostPort)] = {};
    bool haveInUseHostPort = false;
    // The base application's part in the received message, or none.
    const char* base = nullptr;
    int baseLen = 0;
    int64_t reservationTime = 0;
    bool haveReservationTime = false;
    uint8_t cfvActive = 0;
    bool haveCfvActive = false;
    uint8_t ownSubRefreshPending = 0;
    bool haveOwnSubRefreshPending = false;
    int32_t callCount = 0;
    bool haveCallCount = false;
    uint8_t reserveRequest = 0;
    bool haveReserveRequest = false;
    std::vector<sLineCallItems> lineCalls;
    std::vector<sKeysetItems> calls;
};

// Whether a call's record carries its base application's part: only with a
// context of this process group's table that is in use (the part names the
// context by its index).
bool keysetCallWithBase(const cSipKeysetLineCall& call)
{
    const cSipContext* ctx = call.getCallContext();
    if (ctx == nullptr)
        return false;
    if (!call.isContextOfThisGroup())
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Context is not from this process grp's ctx table. Do not sync ctx.",
                  "sipShmRecordSync", "sipShmRecordSync", __LINE__);
        return false;
    }
    if (!cSipShmData::isContextInUse(ctx->getIndex(), ctx->m_inUpperPool == 0))
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Context is not in use. No use in syncing ctx.", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__);
        return false;
    }
    return true;
}

// The key a keyset line call travels under: the Call-ID of its active
// dialog when it has one (the partner finds the call's context by the same
// text), else its own key.
const char* keysetCallSyncKey(const cSipKeysetLineCall& call, bool& fromDialog)
{
    const cSipDialogBase* dialog = call.getActiveDialog();
    fromDialog = dialog != nullptr && dialog->getCallId()[0] != '\0';
    return fromDialog ? dialog->getCallId() : call.getKey();
}

// A keyset line call's items straight after its line's key: its key, its
// keyset fields, this node's state time and long-call-audit mark, then the
// base application's part (only with a context of this group in use).
void writeKeysetCall(cSyncItemWriter& w, const cSipKeysetLineCall& call, bool withBase)
{
    bool fromDialog = false;
    w.str(eTagKeyDataLineCalls, keysetCallSyncKey(call, fromDialog), cSipKeysetLineCall::KEY_MAX);
    w.str(eTagKlcDialogId, call.m_dialogId, sizeof call.m_dialogId - 1);
    w.obj(eTagKlcKiState, call.m_kiState);
    w.obj(eTagKlcKiEvent, call.m_kiEvent);
    w.obj(eTagKlcDiState, call.m_diState);
    w.obj(eTagKlcSpareState, call.m_spareState);
    w.obj(eTagKlcDiDirection, call.m_diDirection);
    w.str(eTagKlcInUseAddr, call.m_in_use_ip_addr, sizeof call.m_in_use_ip_addr - 1);
    w.obj(eTagKlcInUsePort, call.m_in_use_ip_port);
    w.obj(eTagKlcBridgeParty, call.m_bridgeParty);
    w.obj(eTagKlcRecordingCall, static_cast<uint8_t>(call.m_recordingCall ? 1 : 0));
    w.obj(eTagRecStateTime, call.m_stateTime);
    w.obj(eTagRecFlags, static_cast<int32_t>(call.m_noLongCallAudit ? 1 : 0));
    if (withBase)
    {
        // The base part's encoder reads the call only.
        auto& appl = const_cast<cSipKeysetLineCall&>(call);
        w.external(cSipBaseAppl::TAG_STATE_TIME, [&](char*& cursor, int& written, int& remaining) {
            return appl.cSipBaseCallpAppl::encode(appl.getCallContext(), cursor, written, remaining);
        });
    }
}

// A keyset line call's items after its key: up to the end of the bytes in
// the call's own message (flat), up to its end item in a group of a line
// message (grouped, where the key is an item of the group). False (reader
// bad) for a bad item, no key, or a group without end; an item of another
// build is passed over.
bool readKeysetCall(cSyncItemReader& r, sKeysetItems& call, bool grouped)
{
    while (r.next())
    {
        bool ok = true;
        const int16_t tag = r.tag();
        if (grouped && tag == SYNC_ITEM_END)
        {
            ok = r.len() == 0 && call.key[0] != '\0';
            if (ok)
                return true;
        }
        else if (grouped && tag == eTagRecKey)
            ok = r.text(call.key) && call.key[0] != '\0';
        else
            switch (tag)
            {
            case eTagRecStateTime: ok = call.haveStateTime = r.get(call.stateTime); break;
            case eTagRecFlags: ok = call.haveFlags = r.get(call.flags); break;
            case eTagKlcDialogId: ok = r.text(call.dialogId); call.fields |= kFieldDialogId; break;
            case eTagKlcKiState: ok = r.get(call.kiState); call.fields |= kFieldKiState; break;
            case eTagKlcKiEvent: ok = r.get(call.kiEvent); call.fields |= kFieldKiEvent; break;
            case eTagKlcDiState: ok = r.get(call.diState); call.fields |= kFieldDiState; break;
            case eTagKlcSpareState: ok = r.get(call.spareState); call.fields |= kFieldSpareState; break;
            case eTagKlcDiDirection: ok = r.get(call.diDirection); call.fields |= kFieldDiDirection; break;
            case eTagKlcInUseAddr:
                ok = r.text(call.inUseAddr);
                call.fields |= kFieldInUseAddr;
                SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Decoding keysetlinecall m_in_use_ip_addr %s",
                          "sipShmRecordSync", "sipShmRecordSync", __LINE__, call.inUseAddr);
                break;
            case eTagKlcInUsePort:
                ok = r.get(call.inUsePort);
                call.fields |= kFieldInUsePort;
                SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Decoding keysetlinecall m_in_use_ip_port %d",
                          "sipShmRecordSync", "sipShmRecordSync", __LINE__, call.inUsePort);
                break;
            case eTagKlcBridgeParty:
                ok = r.get(call.bridgeParty);
                call.fields |= kFieldBridgeParty;
                SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Decoding keysetlinecall BridgeParty %d", "sipShmRecordSync",
                          "sipShmRecordSync", __LINE__, call.bridgeParty);
                break;
            case eTagKlcRecordingCall: ok = r.get(call.recordingCall); call.fields |= kFieldRecordingCall; break;
            case eTagKlcObsolete: break;
            case cSipBaseAppl::TAG_STATE_TIME: ok = takeBasePart(r, kTagBaseCallEnd, call.base, call.baseLen); break;
            default:
                SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] received unknown tag %d", "sipShmRecordSync",
                          "sipShmRecordSync", __LINE__, tag);
                break;
            }
        if (!ok)
        {
            r.setBad();
            return false;
        }
    }
    // The bytes ended: the end of a call's own message, a group cut short.
    if (grouped || r.bad())
    {
        r.setBad();
        return false;
    }
    return true;
}

// A line-call group after its group item, up to its end item.
bool readLineCall(cSyncItemReader& r, sLineCallItems& call)
{
    while (r.next())
    {
        bool ok = true;
        switch (r.tag())
        {
        case SYNC_ITEM_END: ok = r.len() == 0 && call.callKey[0] != '\0'; if (ok) return true; break;
        case eTagLineCallKey: ok = r.text(call.callKey); break;
        case eTagLineCallHost: ok = r.text(call.host); break;
        case eTagLineCallPort: ok = r.get(call.port); break;
        case eTagLineCallConfirmed: ok = r.get(call.confirmedAt); break;
        default: ok = false; break;
        }
        if (!ok)
            break;
    }
    r.setBad();
    return false;
}

// Reads a line message: the line's key first, then its items (a keyset
// line call's message: the call's key, then the call's items). False (traced)
// when an item is bad, the key is not first or empty, or a list is longer
// than a line holds.
bool readLine(const char* items, int len, sLineItems& out, bool keysetOnly, int maxCalls, const char* what)
{
    cSyncItemReader r(items, len);
    bool first = true;
    // A keyset line call's message without its line first says so in the
    // call's words, and nothing more.
    bool noLineTold = false;
    while (r.next())
    {
        bool ok = true;
        if (first)
        {
            ok = r.tag() == eTagLineKey && r.text(out.key) && out.key[0] != '\0';
            noLineTold = r.tag() != eTagLineKey && keysetOnly;
            if (noLineTold)
                SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] cSipKeysetLineCall::decode Line Id is not present return with error",
                          "sipShmRecordSync", "sipShmRecordSync", __LINE__);
            else if (r.tag() != eTagLineKey)
                SIP_TRACE(SIP_TRC_ERROR,
                          "[%s: %s_%d] decode: the eTagKeyDataLineApp is not present. return with error. meTag = %d",
                          "sipShmRecordSync", "sipShmRecordSync", __LINE__, r.tag());
            else if (ok && !keysetOnly)
                SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] decode: received eTagKeyDataLineApp - for line App = %s",
                          "sipShmRecordSync", "sipShmRecordSync", __LINE__, out.key);
        }
        else if (keysetOnly)
        {
            // A keyset line call's message names the call right after its
            // line; the call's items follow up to the message's end. Without
            // that key nothing more is read: the reader refuses the message
            // after its line's step, with no call in out.calls.
            out.calls.emplace_back();
            sKeysetItems& call = out.calls.back();
            if (r.tag() != eTagKeyDataLineCalls || !r.text(call.key) || call.key[0] == '\0')
            {
                out.calls.clear();
                break;
            }
            ok = readKeysetCall(r, call, false);
        }
        else if (r.tag() == eTagRecKeysetCall && r.len() == 0)
        {
            ok = static_cast<int>(out.calls.size()) < maxCalls;
            if (ok)
            {
                out.calls.emplace_back();
                ok = readKeysetCall(r, out.calls.back(), true);
            }
        }
        else
        {
            switch (r.tag())
            {
            case eTagLineTraceId: ok = r.get(out.traceId); break;
            case eTagLineFlags: ok = r.get(out.flags); break;
            case eTagLineInUseAddr: ok = out.haveInUseAddr = r.text(out.inUseAddr); break;
            case eTagLineInUsePort: ok = out.haveInUsePort = r.get(out.inUsePort); break;
            case eTagLineInUseHostPort: ok = out.haveInUseHostPort = r.text(out.inUseHostPort); break;
            case eTagLineReservationTime: ok = out.haveReservationTime = r.get(out.reservationTime); break;
            case eTagLineCfvActive: ok = out.haveCfvActive = r.get(out.cfvActive); break;
            case eTagLineOwnSubRefreshPending:
                ok = out.haveOwnSubRefreshPending = r.get(out.ownSubRefreshPending);
                break;
            case eTagLineCallCount: ok = out.haveCallCount = r.get(out.callCount) && out.callCount >= 0; break;
            case eTagLineReserveRequest: ok = out.haveReserveRequest = r.get(out.reserveRequest); break;
            // The partner's reservation timer is a timer of its process.
            case eTagLineReservationTimer: break;
            case cSipBaseAppl::TAG_STATE_TIME:
                ok = takeBasePart(r, cSipBaseAppl::TAG_END, out.base, out.baseLen);
                break;
            case eTagLineCall:
                ok = r.len() == 0 && static_cast<int>(out.lineCalls.size()) < cSipLineApp::MAX_CALLS;
                if (ok)
                {
                    out.lineCalls.emplace_back();
                    ok = readLineCall(r, out.lineCalls.back());
                }
                break;
            default:
                // An item of a later build is passed over.
                SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] UNKNOWN TAG %d of len %d Rcvd", "sipShmRecordSync",
                          "sipShmRecordSync", __LINE__, r.tag(), r.len());
                break;
            }
        }
        first = false;
        if (!ok)
        {
            r.setBad();
            break;
        }
    }
    if (first && keysetOnly)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] cSipKeysetLineCall::decode Line Id is not present return with error",
                  "sipShmRecordSync", "sipShmRecordSync", __LINE__);
        noLineTold = true;
    }
    if (r.bad() || out.key[0] == '\0')
    {
        if (!noLineTold)
            SIP_TRACE(SIP_TRC_ERROR, "%s: sync message refused (%s)", what, r.bad() ? "bad item" : "no key");
        return false;
    }
    return true;
}

// The line a partner message names: found, or made as any line is made
// (its creation traced as on first use here).
cSipLineApp* findOrMakeLine(const char* key)
{
    int rc = 0;
    if (cSipLineApp* line = cSipShmData::findLineAppByKey(key, rc); line != nullptr)
        return line;
    return getNewLineApp(key, nullptr);
}

// A call is on one line only: false (traced) when the call found here under
// the key of a partner record is on another line appearance than the one
// the record names, or on none.
bool keysetCallOfLine(const cSipKeysetLineCall& call, const cSipLineApp& line, int32_t lineIndex, const char* key)
{
    if (call.m_lineApp == lineIndex)
        return true;
    const cSipLineApp* other = call.getLineApp();
    if (other == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] syncing an existing line call %s to wrong LineApp %s.",
                  "sipShmRecordSync", "sipShmRecordSync", __LINE__, key, line.getKey());
    else
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] syncing an existing line call %s to wrong LineApp %s. KLC LA=%s",
                  "sipShmRecordSync", "sipShmRecordSync", __LINE__, key, line.getKey(), other->getKey());
    return false;
}

// Makes or updates the received keyset line calls on the line (calls
// without dialog or contacts here): the number that could not be kept. A
// new call enters the line's list, unless the calls came in the line's own
// message (lineMessage), whose list of calls stands as it came.
int applyKeysetCalls(cSipLineApp* line, const std::vector<sKeysetItems>& calls, bool lineMessage)
{
    const int32_t lineIndex = pSipDynShmData->getLineAppIndex(line);
    int failed = 0;
    for (const sKeysetItems& in : calls)
    {
        int rc = 0;
        cSipKeysetLineCall* call = cSipShmData::findKeysetLineCallByKey(in.key, rc);
        if (call != nullptr && !keysetCallOfLine(*call, *line, lineIndex, in.key))
        {
            // The record of a call another line (or none) has here changes
            // nothing.
            ++failed;
            continue;
        }
        // The call's context here (the same Call-ID) takes the call as its
        // application.
        cSipContext* ctx = cSipShmData::findContextByCallId(in.key, rc, true);
        if (call == nullptr)
        {
            // A new call enters its line's list; an entry the line already
            // has (from the line's own record) keeps its device and time.
            const int at = line->findLineCall(in.key);
            const cSipLineApp::sLineCall entry = at >= 0 ? line->m_calls[at] : cSipLineApp::sLineCall{};
            call = cSipKeysetLineCall::getNewKeysetLineCall(ctx, line, in.key);
            if (call == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR,
                          "[%s: %s_%d] cSipKeysetLineCall::decode could not get a new line call - cannot sync",
                          "sipShmRecordSync", "sipShmRecordSync", __LINE__);
                ++failed;
                continue;
            }
            if (const int now = line->findLineCall(in.key); at >= 0 && now >= 0)
                line->m_calls[now] = entry;
            else if (at < 0 && lineMessage)
                line->removeCall(in.key);
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] syncing an existing line call", "sipShmRecordSync", "sipShmRecordSync",
                      __LINE__);
            if (ctx != nullptr && sipKeysetLineCallOf(ctx) != call)
            {
                call->setCallContext(ctx);
                ctx->setSipAppl(call);
                ctx->setApplKind(SIP_APPL_KEYSET_LINE);
            }
        }
        // A record without this node's own items leaves the call's time and
        // mark as they are.
        if (in.haveStateTime)
            call->m_stateTime = in.stateTime;
        if (in.haveFlags)
            call->m_noLongCallAudit = (in.flags & 1) != 0;
        // A call's own record sets each field it carries; a call group of
        // a line message is taken only with all of them.
        const uint32_t fields = lineMessage && in.fields != kAllKeysetFields ? 0 : in.fields;
        if ((fields & kFieldDialogId) != 0)
            std::memcpy(call->m_dialogId, in.dialogId, sizeof call->m_dialogId);
        if ((fields & kFieldKiState) != 0)
            call->m_kiState = in.kiState;
        if ((fields & kFieldKiEvent) != 0)
            call->m_kiEvent = in.kiEvent;
        if ((fields & kFieldDiState) != 0)
            call->m_diState = in.diState;
        if ((fields & kFieldSpareState) != 0)
            call->m_spareState = in.spareState;
        if ((fields & kFieldDiDirection) != 0)
            call->m_diDirection = in.diDirection;
        if ((fields & kFieldInUseAddr) != 0)
            std::memcpy(call->m_in_use_ip_addr, in.inUseAddr, sizeof call->m_in_use_ip_addr);
        if ((fields & kFieldInUsePort) != 0)
            call->m_in_use_ip_port = in.inUsePort;
        if ((fields & kFieldBridgeParty) != 0)
            call->m_bridgeParty = in.bridgeParty;
        if ((fields & kFieldRecordingCall) != 0)
            call->m_recordingCall = in.recordingCall != 0;
        if (in.base != nullptr)
        {
            const char* cursor = in.base;
            int end = in.baseLen;
            int consumed = 0;
            if (call->sipDecodeBaseCallpAppl(ctx, call->getActiveDialog(), cursor, end, consumed) != 0)
                ++failed;
            // A call that ended on the partner and has no context here is
            // done with.
            if (call->getCallState() == cSipKeysetLineCall::eTerminated && ctx == nullptr)
            {
                if (lineMessage)
                    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] %s ended on the partner without a context here: removed",
                              "sipShmRecordSync", "sipShmRecordSync", __LINE__, in.key);
                if (!line->removeCall(in.key, false, false))
                    cSipShmData::freeKeysetLineCallByKey(in.key);
            }
        }
    }
    // A call's own record has told its failure in its step's words.
    if (failed > 0 && lineMessage)
        SIP_TRACE(SIP_TRC_ERROR, "cSipLineApp: %d keyset line call(s) of %s from the partner not kept", failed,
                  line->getKey());
    return failed;
}

int keysetPoolSize()
{
    const int calls = pSipDynShmData != nullptr ? pSipDynShmData->config().keysetLineCalls : 0;
    return calls > 0 ? calls : 0;
}
}  // namespace

namespace
{
// The line's own items after its key: its data (the partner's record
// table, in its order), then its trace id, flags and calls.
void writeLineData(cSyncItemWriter& w, const cSipLineApp& line)
{
    w.str(eTagLineInUseAddr, line.m_in_use_ip_address, sizeof line.m_in_use_ip_address - 1);
    w.obj(eTagLineInUsePort, line.m_in_use_ip_port);
    w.str(eTagLineInUseHostPort, line.m_inUseHostPort, sizeof line.m_inUseHostPort - 1);
    w.obj(eTagLineReservationTime, line.lineReservationTime);
    w.obj(eTagLineReservationTimer, line.m_reservationTimerId);
    w.obj(eTagLineCfvActive, static_cast<uint8_t>(line.m_cfvActive ? 1 : 0));
    w.obj(eTagLineOwnSubRefreshPending, static_cast<uint8_t>(line.m_ownSubRefreshPending ? 1 : 0));
    const int n = line.m_callCount < 0 || line.m_callCount > cSipLineApp::MAX_CALLS ? 0 : line.m_callCount;
    w.obj(eTagLineCallCount, static_cast<int32_t>(n));
    w.obj(eTagLineReserveRequest, static_cast<uint8_t>(line.reserve_request ? 1 : 0));
    // The base application's part follows the line's fields; its encoder
    // reads the line only.
    auto& appl = const_cast<cSipLineApp&>(line);
    w.external(cSipBaseAppl::TAG_STATE_TIME, [&](char*& cursor, int& written, int& remaining) {
        return appl.cSipBaseAppl::encode(cursor, written, remaining);
    });
    w.obj(eTagLineTraceId, line.m_callTraceId);
    w.obj(eTagLineFlags, static_cast<int32_t>((line.m_detailedTrace ? kLineDetailedTrace : 0) |
                                              (line.m_cfwKnown ? kLineCfwKnown : 0) |
                                              (line.m_cfvActive ? kLineCfwActive : 0)));
    for (int i = 0; i < n; ++i)
    {
        const cSipLineApp::sLineCall& c = line.m_calls[i];
        w.group(eTagLineCall);
        w.str(eTagLineCallKey, c.callKey, cSipLineApp::CALL_KEY_SIZE - 1);
        w.str(eTagLineCallHost, c.host, cSipLineApp::HOST_SIZE - 1);
        w.obj(eTagLineCallPort, c.port);
        w.obj(eTagLineCallConfirmed, c.confirmedAt);
        w.end();
    }
}

// Room of the line's own items (key included).
constexpr int kLineDataRoom = 13 * SYNC_ITEM_HEADER + cSipLineApp::KEY_MAX + 1 +
                              static_cast<int>(sizeof(cSipLineApp::m_in_use_ip_address)) +
                              static_cast<int>(sizeof(cSipLineApp::m_inUseHostPort)) + 2 + 8 + 8 + 1 + 1 + 4 + 1 +
                              4 + 4 + kLineBaseRoom + cSipLineApp::MAX_CALLS * kLineCallRoom;
} // namespace

int cSipLineApp::encodeLineData(char* buf, int room) const
{
    return encodeMessage(buf, room, eDataLineApp, eOpSendLineAppData, "cSipLineApp", [&](cSyncItemWriter& w) {
        w.str(eTagLineKey, getKey(), KEY_MAX);
        writeLineData(w, *this);
    });
}

int cSipLineApp::syncLineAppData() const
{
    // No memory and an encoding error are told apart: each has its own line.
    const int rc = queueMessage(
        simpleRoom() + kLineDataRoom, "cSipLineApp", [this](char* b, int n) { return encodeLineData(b, n); },
        "sipShmRecordSync");
    if (rc == kQueueNotEncoded)
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] handleSyncMsg: BULK Sync encoding error.", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__);
    return rc == 0 ? 0 : 1;
}

void cSipLineApp::notifySync(int32_t operation, const cSipKeysetLineCall* call)
{
    if (syncLineAppData() != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] syncLineAppData(..) returned SIP_FAILURE", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__);
        return;
    }
    syncSubscriptionObjects(nullptr, operation);
    if (call == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: notifySync: syncing keyset line call in state %s", "sipShmRecordSync",
              "sipShmRecordSync", __LINE__, cSipKeysetLineCall::lineCallStateString(call->getCallState()));
    call->syncToPartner(eOpSendKeysetLineCallData);
}

void cSipLineApp::callSync(const cSipKeysetLineCall* call, int32_t operation)
{
    if (call == nullptr || syncLineAppData() != 0)
        return;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: Start syncing keyset line call information", "sipShmRecordSync",
              "sipShmRecordSync", __LINE__);
    call->syncToPartner(operation);
}

int cSipLineApp::bulkSyncKeysetData(int& stale) const
{
    for (int i = 0; i < m_callCount && i < MAX_CALLS; ++i)
    {
        cSipKeysetLineCall* call = lineCallAt(i);
        // A call being made or freed by its thread is not read: pinned, and
        // still the line's call once pinned.
        const cSipShmPoolPin pin(DYN_SHM_KEYSET,
                                 call != nullptr && pSipDynShmData != nullptr ? pSipDynShmData->getKeysetLineCallIndex(call)
                                                                             : -1);
        if (call != nullptr && (!pin || lineCallAt(i) != call))
            continue;
        cSipDialogBase* dialog = call != nullptr ? call->getDialog() : nullptr;
        if (dialog == nullptr || ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) != activeProcess)
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] no dialog, or created in other proc grp", "sipShmRecordSync",
                      "sipShmRecordSync", __LINE__);
            continue;
        }
        if (call->m_noLongCallAudit)
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] isNoLongCallAuditset =%d", "sipShmRecordSync", "sipShmRecordSync",
                      __LINE__, 1);
        else if (!sipEncodeDecode::allowBulkSync(call->m_stateTime))
        {
            // An old call is not sent but counted and reported.
            char text[150];
            std::snprintf(text, sizeof text, "Keyset Line Call %p DN %s", static_cast<const void*>(call), getKey());
            sipEncodeDecode::opLogBulkSyncReport(stale, text);
            continue;
        }
        call->syncToPartner(eOpSendKeysetLineCallData);
    }
    return 0;
}

int cSipLineApp::bulkSync(int& stale)
{
    stale = 0;
    // A line without calls and without devices subscribing to it has
    // nothing the partner needs.
    if (m_callCount <= 0 && m_sub_list.count() == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] No KLC's or Subscriptions, so don't sync", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__);
        return 1;
    }
    const bool locked = !cSipShmData::lockLineApp();
    int rc = syncLineAppData();
    if (rc == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Start syncing own subscription information", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__);
        syncSubscriptionObjects(nullptr, eOpSendSubscriptionData);
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Start syncing subscription information", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__);
        syncSubscriptionObjects(nullptr, eOpCCScanSubscriptionData);
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Start syncing keyset line call information", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__);
        rc = bulkSyncKeysetData(stale);
    }
    if (locked)
        cSipShmData::unlockLineApp();
    return rc == 0 ? 0 : 1;
}

int cSipLineApp::decodeSync(const char* items, int len, int)
{
    sLineItems in;
    if (!readLine(items, len, in, false, keysetPoolSize(), "cSipLineApp"))
        return 1;
    return underLock(cSipShmData::lockLineApp, cSipShmData::unlockLineApp, "cSipLineApp", [&] {
        cSipLineApp* line = findOrMakeLine(in.key);
        if (line == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] decode: Received eTagKeyDataLineApp. NO new line App = %s",
                      "sipShmRecordSync", "sipShmRecordSync", __LINE__, in.key);
            return 1;
        }
        line->m_callTraceId = in.traceId;
        line->m_detailedTrace = (in.flags & kLineDetailedTrace) != 0;
        line->m_cfwKnown = (in.flags & kLineCfwKnown) != 0;
        line->m_cfvActive = (in.flags & kLineCfwActive) != 0;
        if (in.haveInUseAddr)
            std::memcpy(line->m_in_use_ip_address, in.inUseAddr, sizeof line->m_in_use_ip_address);
        if (in.haveInUsePort)
            line->m_in_use_ip_port = in.inUsePort;
        if (in.haveInUseHostPort)
            std::memcpy(line->m_inUseHostPort, in.inUseHostPort, sizeof line->m_inUseHostPort);
        if (in.haveReservationTime)
            line->lineReservationTime = in.reservationTime;
        if (in.haveCfvActive)
            line->m_cfvActive = in.cfvActive != 0;
        if (in.haveOwnSubRefreshPending)
            line->m_ownSubRefreshPending = in.ownSubRefreshPending != 0;
        if (in.haveReserveRequest)
            line->reserve_request = in.reserveRequest != 0;
        if (in.base != nullptr)
        {
            const char* cursor = in.base;
            int consumed = 0;
            line->cSipBaseAppl::decode(cursor, in.baseLen, consumed);
        }
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] decode: line App = %s, ip addr = %s, port =%d", "sipShmRecordSync.cpp",
                  "sipShmRecordSync.cpp", __LINE__, line->getKey(), line->m_in_use_ip_address, line->m_in_use_ip_port);
        const bool partnerIdle = in.haveCallCount ? in.callCount == 0 : in.lineCalls.empty();
        if (partnerIdle && line->m_callCount > 0)
        {
            // The partner has no call on the line: this side keeps its calls
            // but frees those hung without a context.
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] decode: remote call_count = 0, local call count = %d",
                      "sipShmRecordSync.cpp", "sipShmRecordSync.cpp", __LINE__, line->m_callCount);
            cSipLineApp::checkForHungKlcInBackupProc(line);
            return applyKeysetCalls(line, in.calls, true) > 0 ? 1 : 0;
        }
        // The line's calls are replaced by the received ones; the records
        // of calls the partner no longer has go back to their pool.
        for (int i = 0; i < line->m_callCount && i < cSipLineApp::MAX_CALLS; ++i)
        {
            const char* key = line->m_calls[i].callKey;
            bool kept = false;
            for (const sLineCallItems& c : in.lineCalls)
                kept = kept || std::strncmp(c.callKey, key, cSipLineApp::CALL_KEY_SIZE) == 0;
            for (const sKeysetItems& c : in.calls)
                kept = kept || std::strncmp(c.key, key, sizeof c.key) == 0;
            int rc = 0;
            if (!kept && cSipShmData::findKeysetLineCallByKey(key, rc) != nullptr)
                cSipShmData::freeKeysetLineCallByKey(key);
        }
        line->m_callCount = 0;
        std::memset(line->m_calls, 0, sizeof line->m_calls);
        for (const sLineCallItems& c : in.lineCalls)
        {
            if (!line->addCall(c.callKey, c.host, c.port))
                continue;
            line->m_calls[line->findLineCall(c.callKey)].confirmedAt = c.confirmedAt;
        }
        return applyKeysetCalls(line, in.calls, true) > 0 ? 1 : 0;
    });
}

namespace
{
// The call's message after its header: its line's key, then the call's
// items (the base part as withBase says).
int encodeKeysetCall(const cSipKeysetLineCall& call, char* buf, int room, int operation, bool withBase)
{
    const cSipLineApp* line = call.getLineApp();
    if (line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipKeysetLineCall: %s has no line appearance: not sent", call.getKey());
        return -1;
    }
    bool fromDialog = false;
    const char* key = keysetCallSyncKey(call, fromDialog);
    if (fromDialog)
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Encoding KLC address 0x%p, with call ID from dialog for key %s",
                  "sipShmRecordSync", "sipShmRecordSync", __LINE__, static_cast<const void*>(&call), key);
    else
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Encoding KLC address 0x%p, with key %s", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__, static_cast<const void*>(&call), key);
    return encodeMessage(buf, room, eDataLineApp, operation, "cSipKeysetLineCall", [&](cSyncItemWriter& w) {
        w.str(eTagLineKey, line->getKey(), cSipLineApp::KEY_MAX);
        writeKeysetCall(w, call, withBase);
    });
}
} // namespace

int cSipKeysetLineCall::encodeSync(char* buf, int room, int operation) const
{
    return encodeKeysetCall(*this, buf, room, operation, keysetCallWithBase(*this));
}

int cSipKeysetLineCall::syncToPartner(int operation) const
{
    // A call is added or brought up to date on the partner with its
    // context only; its removal goes also without one (else the partner
    // kept the call until its hung-call check).
    if (operation == eOpSendKeysetLineCallData && getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Context is not valid, or no active dialog. Return with error",
                  "sipShmRecordSync", "sipShmRecordSync", __LINE__);
        return 1;
    }
    // Whether the base part goes is decided (and told) before the call's
    // state is traced and its record written.
    const bool withBase = keysetCallWithBase(*this);
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] keyset line call Sync: KLC state = %s;", "sipShmRecordSync",
              "sipShmRecordSync", __LINE__, lineCallStateString(getCallState()));
    const int rc = queueMessage(simpleRoom() + kKeysetRoom + baseCallRoom(), "cSipKeysetLineCall",
                                [this, operation, withBase](char* b, int n) {
                                    return encodeKeysetCall(*this, b, n, operation, withBase);
                                });
    if (rc == 0 && operation == eOpSendKeysetLineCallData)
        syncActiveDialog();
    return rc == 0 ? 0 : 1;
}

int cSipKeysetLineCall::syncActiveDialogPrefix(char* buf, int room) const
{
    const cSipLineApp* line = getLineApp();
    if (line == nullptr)
        return -1;
    return encodeMessage(buf, room, eDataLineApp, eOpSendDialogData, "cSipKeysetLineCall", [&](cSyncItemWriter& w) {
        w.str(eTagLineKey, line->getKey(), cSipLineApp::KEY_MAX);
        w.str(eTagKeyDataLineCalls, getKey(), KEY_MAX);
    });
}

int cSipKeysetLineCall::syncActiveDialog() const
{
    const eApplCallState state = getCallState();
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr || (state != eActive && state != eMediaModify))
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] About to synch active dialog ", "sipShmRecordSync", "sipShmRecordSync",
              __LINE__);
    char prefix[kRecHeaderLen + 2 * SYNC_ITEM_HEADER + cSipLineApp::KEY_MAX + 1 + KEY_MAX + 1];
    const int length = syncActiveDialogPrefix(prefix, static_cast<int>(sizeof prefix));
    if (length < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] the Line Id is not present return with error", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__);
        return 1;
    }
    return dialog->bulkSync(prefix, length) == 0 ? 0 : 1;
}

int cSipKeysetLineCall::decodeDialogSync(const char* items, int len, int operation)
{
    if (operation != eOpSendDialogData)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] (%s) wrong operation::decode failed.", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__, "cSipKeysetLineCall");
        return 1;
    }
    cSyncItemReader r(items, len);
    char lineKey[kRecKeyMax + 1] = {};
    char callKey[kRecKeyMax + 1] = {};
    // The line's key comes first, as in every message of a line.
    const bool first = r.next();
    const int16_t firstTag = len >= SYNC_ITEM_HEADER ? r.tag() : int16_t{0};
    if (firstTag != eTagLineKey)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] decode: the eTagKeyDataLineApp is not present. return with error. meTag = %d",
                  "sipShmRecordSync", "sipShmRecordSync", __LINE__, static_cast<int>(firstTag));
        return 1;
    }
    if (!first || !r.text(lineKey) || lineKey[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipKeysetLineCall: dialog message without its line and call keys refused");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] decode: received eTagKeyDataLineApp - for line App = %s", "sipShmRecordSync",
              "sipShmRecordSync", __LINE__, lineKey);
    if (!r.next() || r.tag() != eTagKeyDataLineCalls || !r.text(callKey) || callKey[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipKeysetLineCall: dialog message without its line and call keys refused");
        return 1;
    }
    // The dialog's items follow the two keys.
    const int consumed = 2 * SYNC_ITEM_HEADER + static_cast<int>(std::strlen(lineKey)) + 1 +
                         static_cast<int>(std::strlen(callKey)) + 1;
    return underLock(cSipShmData::lockLineApp, cSipShmData::unlockLineApp, "cSipKeysetLineCall", [&] {
        // The line named is found, or made, as for any message of a line.
        if (findOrMakeLine(lineKey) == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] decode: Received eTagKeyDataLineApp. NO new line App = %s",
                      "sipShmRecordSync", "sipShmRecordSync", __LINE__, lineKey);
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] received eTagKeyDataLineCalls - decode KLC dialog", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__);
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] decodeKLCDialog: decode KLC: key: [%s]", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__, callKey);
        int rc = 0;
        cSipKeysetLineCall* call = cSipShmData::findKeysetLineCallByKey(callKey, rc);
        if (call == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LineApp-ERROR: LineApp::no operation::decode failed.",
                      "sipShmRecordSync", "sipShmRecordSync", __LINE__);
            return 1;
        }
        const cSipLineApp* line = call->getLineApp();
        if (line == nullptr || std::strncmp(line->getKey(), lineKey, sizeof lineKey) != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] (%s) LA not found in KLC or LA keys don't match.", "sipShmRecordSync",
                      "sipShmRecordSync", __LINE__, callKey);
            return 1;
        }
        cSipDialogBase* dialog = cSipDialogBase::decode(items + consumed, len - consumed);
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] (%s) dialog decode failed.", "sipShmRecordSync", "sipShmRecordSync",
                      __LINE__, callKey);
            return 1;
        }
        call->addDialog(dialog->getIndex());
        call->setActiveDialog(dialog);
        if (cSipContext* ctx = call->getCallContext())
            call->setSessionTimerDialog(ctx, dialog);
        dialog->m_parent.Set(call);
        return 0;
    });
}

int cSipKeysetLineCall::decodeSync(const char* items, int len, int operation)
{
    sLineItems in;
    if (!readLine(items, len, in, true, 1, "cSipKeysetLineCall"))
        return 1;
    // Under the line lock; a caller that already holds it keeps it (the
    // record is still read, and the lock released only when taken here).
    const bool locked = !cSipShmData::lockLineApp();
    const int rc = [&] {
        // The line comes first, for an update and a delete alike: a call of
        // a line not here is not taken, and a message without its call is
        // refused only after its line was looked up.
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] cSipKeysetLineCall::decode Line Id for syncing = %s", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__, in.key);
        int found = 0;
        cSipLineApp* line = cSipShmData::findLineAppByKey(in.key, found);
        const char* key = in.calls.empty() ? nullptr : in.calls.front().key;
        cSipKeysetLineCall* call = key != nullptr ? cSipShmData::findKeysetLineCallByKey(key, found) : nullptr;
        if (line == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] cSipKeysetLineCall::decode Line App not present, nothing to sync",
                      "sipShmRecordSync", "sipShmRecordSync", __LINE__);
            // On a delete, a record left without any line is still given
            // back (the partner's call is gone, and nothing else frees it).
            if (operation == eOpKeysetLineCallData && call != nullptr && call->getLineApp() == nullptr)
                cSipShmData::freeKeysetLineCallByKey(key);
            return 1;
        }
        if (key == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "[%s: %s_%d] cSipKeysetLineCall::decode the keyset line call key is not present return error",
                      "sipShmRecordSync", "sipShmRecordSync", __LINE__);
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] cSipKeysetLineCall::decode: key: [%s]", "sipShmRecordSync",
                  "sipShmRecordSync", __LINE__, key);
        if (operation != eOpKeysetLineCallData)
            return applyKeysetCalls(line, in.calls, false) > 0 ? 1 : 0;
        // A delete, as an update, is for a call of the line it names: a
        // call here on another line stays where it is; one left without any
        // line is given back. An unknown call is not made.
        if (call != nullptr && !keysetCallOfLine(*call, *line, pSipDynShmData->getLineAppIndex(line), key))
        {
            if (call->getLineApp() == nullptr)
                cSipShmData::freeKeysetLineCallByKey(key);
            return 1;
        }
        if (call == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "[%s: %s_%d] cSipKeysetLineCall::decode KeysetLineCall not found, and delete operation. Exit",
                      "sipShmRecordSync", "sipShmRecordSync", __LINE__);
            return 0;
        }
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] syncing an existing line call", "sipShmRecordSync", "sipShmRecordSync",
                  __LINE__);
        // The call leaves its line here too; a call with a context here is
        // left to that context.
        if (line->findLineCall(key) >= 0 && call->getCallContext() == nullptr)
            line->removeCall(key, false, false);
        return 0;
    }();
    if (locked)
        cSipShmData::unlockLineApp();
    return rc;
}

// ---- QSIG applications ----------------------------------------------------------

cSipContext* cSipQsigAppl::sipGetQsigContext() const
{
    int rc = 0;
    return m_contextIndex < 0 ? nullptr : cSipShmData::findContextByIndex(m_contextIndex, rc, true);
}

namespace
{
// The T308 timer item: the platform timer id, whether it runs, three
// octets of padding.
struct sQsigT308Item
{
    VytTmTimerId timer;
    uint8_t running;
    uint8_t pad[3];
};
static_assert(sizeof(sQsigT308Item) == 12);
// A record goes in the states of a settled call only; the call-side items
// (call type, side, secure path, session-timer attribute) and the dialog go
// while the call lasts (WAITING-SDP, ACTIVE).
bool qsigRecordState(int32_t state)
{
    return state == cSipQsigAppl::eQsigWaitingSdp || state == cSipQsigAppl::eQsigActive ||
           state == cSipQsigAppl::eQsigTerminating || state == cSipQsigAppl::eQsigTerminated;
}
bool qsigCallLasts(int32_t state)
{
    return state == cSipQsigAppl::eQsigWaitingSdp || state == cSipQsigAppl::eQsigActive;
}
constexpr int kQsigRecordItems = 17;
constexpr int kQsigRecordRoom = kQsigRecordItems * SYNC_ITEM_HEADER + 2 * (kRecKeyMax + 1) + 8 + 6 * 4 + 2 * 2 + 2 +
                                static_cast<int>(sizeof(sQsigT308Item)) + 2;
// The signalling manager's release request that follows the library's
// record in sQsigFacadeData: its own item.
constexpr std::size_t kQsigReleaseRequestSize = sizeof(sQsigFacadeData) - sizeof(sQsigCallData);
static_assert(kQsigReleaseRequestSize > 0 && sizeof(sQsigCallData) == 1752);
} // namespace

int cSipQsigAppl::encodeSync(char* buf, int room) const
{
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Encoding SipQsigAppl Object. Sync Buffer of size %d allocated", getKey(),
              "sipQsigAppl", __LINE__, room);
    // Only a call of this process group's own contexts goes to the partner
    // (the partner holds the same group's table): the linked context, or
    // the one at the application's index in the own range.
    const cSipContext* ctx = getCallContext();
    const bool ofThisGroup = ctx != nullptr ? ctx->isCtxFromThisProcessGroup(*getShmContextPtr()) == 0
                                            : sipGetQsigContext() != nullptr;
    if (!ofThisGroup)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "[%s: %s_%d] Context is not from this process group's context table. Call belongs to other "
                  "process group.",
                  getKey(), "sipQsigAppl", __LINE__);
        return -1;
    }
    return encodeMessage(buf, room, eDataQsigAppl, eOpSendSipQsigApplData, "cSipQsigAppl", [&](cSyncItemWriter& w) {
        // Each item written is traced with its value, its size and the
        // room left after it.
        const auto traced = [&](const char* what, long value, int size, const char* tag) {
            if (!w.failed())
                SIP_TRACE(SIP_TRC_INFO,
                          "[%s: %s_%d] Encoding qsigAppl %s %ld of size %d using tag %s. Remaining buffer len is %d",
                          getKey(), "sipQsigAppl", __LINE__, what, value, size, tag,
                          room - kRecHeaderLen - w.written());
        };
        if (m_callType == eQsigCallNwCpu && m_nwCpuKey[0] != '\0')
        {
            w.str(eTagQsigNwCpuKey, m_nwCpuKey, KEY_MAX);
            if (!w.failed())
                SIP_TRACE(SIP_TRC_INFO,
                          "[%s: %s_%d] Encoding qsigAppl NwCpu Key %s of size %d using tag eTagSipQsigNwCpuPtr. "
                          "Remaining buffer len is %d",
                          getKey(), "sipQsigAppl", __LINE__, m_nwCpuKey,
                          static_cast<int>(strnlen(m_nwCpuKey, KEY_MAX)) + 1, room - kRecHeaderLen - w.written());
        }
        const int keyLength = static_cast<int>(strnlen(getKey(), KEY_MAX)) + 1;
        w.str(eTagQsigKey, getKey(), KEY_MAX);
        SIP_TRACE(SIP_TRC_INFO,
                  "[%s: %s_%d] Encoding qsigAppl Key %s of size %d using tag eTagSipQsigApplKey. Remaining buffer len "
                  "is %d",
                  getKey(), "sipQsigAppl", __LINE__, getKey(), keyLength, room - kRecHeaderLen - w.written());
        const sQsigT308Item t308{m_t308Timer, static_cast<uint8_t>(m_t308TimerRunning ? 1 : 0), {}};
        w.obj(eTagQsigT308Timer, t308);
        traced("T308 running", t308.running, static_cast<int>(sizeof t308), "eTagSipQT308TimerData");
        w.obj(eTagQsigT308Count, m_t308TimerCount);
        traced("T308 count", m_t308TimerCount, static_cast<int>(sizeof m_t308TimerCount), "eTagSipQT308TimerCounter");
        w.obj(eTagQsigState, m_qsigState);
        traced("state", m_qsigState, static_cast<int>(sizeof m_qsigState), "eTagSipQsigApplCallState");
        w.obj(eTagQsigFacade, static_cast<const sQsigCallData&>(m_facadeData));
        if (!w.failed())
            SIP_TRACE(SIP_TRC_INFO,
                      "[%s: %s_%d] Encoding qsigAppl data of size %d using tag eTagSipQsigApplData. Remaining buffer "
                      "len is %d",
                      getKey(), "sipQsigAppl", __LINE__, static_cast<int>(sizeof(sQsigCallData)),
                      room - kRecHeaderLen - w.written());
        if (qsigCallLasts(m_qsigState))
        {
            w.obj(eTagQsigCallType, m_callType);
            traced("call type", m_callType, static_cast<int>(sizeof m_callType), "eTagSipQsigApplCallType");
            w.obj(eTagQsigSide, m_side);
            traced("side", m_side, static_cast<int>(sizeof m_side), "eTagSipQsigApplSide");
            w.obj(eTagQsigSpeState, static_cast<uint16_t>(m_speState));
            traced("spe state", m_speState, 2, "eTagSipQsigSpeState");
            w.obj(eTagQsigLocalSec, static_cast<uint16_t>(m_localSecState));
            traced("local security", m_localSecState, 2, "eTagSipQsigLocalSec");
            w.obj(eTagQsigV2, static_cast<uint8_t>(m_sipqV2 ? 1 : 0));
            traced("V2", m_sipqV2 ? 1 : 0, 1, "eTagSipQsigV2Supported");
            w.obj(eTagQsigSessionTimerAttr, static_cast<uint8_t>(m_xlaEpAttrSessionTimerEnable ? 1 : 0));
            traced("session timer attribute", m_xlaEpAttrSessionTimerEnable ? 1 : 0, 1,
                   "eTagSipQEpAttrSessionTimerEnable");
        }
        w.obj(eTagQsigStateTime, m_stateTime);
        // Flags: 1 no long-call audit, 2 own INVITE, 4 SIP-Q version 2, 8 own SDP sent,
        // 16 sent by this side; bits 8-15 the peer's gateway kind.
        w.obj(eTagQsigFlags, static_cast<int32_t>((m_noLongCallAudit ? 1 : 0) | (m_ownInvite ? 2 : 0) |
                                                  (m_sipqV2 ? 4 : 0) | (m_sdpSent ? 8 : 0) | (m_outgoing ? 16 : 0) |
                                                  ((m_gatewayKind & 0xff) << 8)));
        w.obj(eTagQsigContext, m_contextIndex);
        w.put(eTagQsigReleaseRequest, reinterpret_cast<const char*>(&m_facadeData) + sizeof(sQsigCallData),
              static_cast<int>(kQsigReleaseRequestSize));
        // The base call application's part reads the call only.
        auto& appl = const_cast<cSipQsigAppl&>(*this);
        w.external(cSipBaseAppl::TAG_STATE_TIME, [&](char*& cursor, int& written, int& remaining) {
            return appl.cSipBaseCallpAppl::encode(appl.getCallContext(), cursor, written, remaining);
        });
    });
}

bool cSipQsigAppl::facadeDataUsable(const sQsigFacadeData& d)
{
    return d.m_layout == sQsigFacadeData::LAYOUT && qsigCallDataUsable(d) &&
           d.m_releaseDataLength <= sQsigFacadeData::RELEASE_DATA_MAX;
}

bool cSipQsigAppl::sipApplSync()
{
    if (!qsigRecordState(m_qsigState))
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:Sync request for qsigAppl received in invalid qsigState", getKey(),
                  "sipQsigAppl", __LINE__);
        return false;
    }
    const int room = kRecHeaderLen + kQsigRecordRoom + static_cast<int>(sizeof(sQsigFacadeData)) + baseCallRoom();
    const auto encodeAndTell = [this](char* b, int n) {
        const int length = encodeSync(b, n);
        if (length >= 0)
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Adding SyncMsg of len %d to Sync Queue.", getKey(), "sipQsigAppl",
                      __LINE__, length);
        return length;
    };
    if (queueMessage(room, "cSipQsigAppl", encodeAndTell) != 0)
        return false;
    if (qsigCallLasts(m_qsigState))
        syncDialogToPartner();
    return true;
}

int cSipQsigAppl::encodeDialogPrefix(char* buf, int room) const
{
    return encodeMessage(buf, room, eDataQsigAppl, eOpSendDialogData, "cSipQsigAppl",
                         [&](cSyncItemWriter& w) { w.str(eTagQsigKey, getKey(), KEY_MAX); });
}

int cSipQsigAppl::syncDialogToPartner() const
{
    // The message: the header and the key item, the dialog's record after
    // them.
    char prefix[kRecHeaderLen + SYNC_ITEM_HEADER + KEY_MAX + 1];
    const int size = kRecHeaderLen + SYNC_ITEM_HEADER + static_cast<int>(strnlen(getKey(), KEY_MAX)) + 1;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Encoding sipQsigAppl Dialog Object. Sync Buffer of size %d allocated",
              getKey(), "sipQsigAppl", __LINE__, size);
    const int length = encodeDialogPrefix(prefix, static_cast<int>(sizeof prefix));
    if (length < 0)
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Sync message of len %d is being passed to dialog encoder", getKey(),
              "sipQsigAppl", __LINE__, length);
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:Unable to find an active dialog ptr associated with this qsigAppl Ptr.",
                  getKey(), "sipQsigAppl", __LINE__);
        return 1;
    }
    const bool dialogOfActive = (dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0;
    if (dialogOfActive != activeProcess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] uagateKey mismatch: uagate%d  has a dialog from uagate%d.", getKey(),
                  "sipQsigAppl", __LINE__, activeProcess ? 1 : 0, dialogOfActive ? 1 : 0);
        return 1;
    }
    const int rc = dialog->bulkSync(prefix, length);
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Syncing dialog information for QsigAppl key = %s", getKey(), "sipQsigAppl",
              __LINE__, getKey());
    return rc == 0 ? 0 : 1;
}

namespace
{
// What a QSIG application record carries, read whole before any of it is
// applied.
struct sQsigItems
{
    char key[cSipQsigAppl::KEY_MAX + 1] = {};
    char nwCpu[cSipQsigAppl::KEY_MAX + 1] = {};
    int64_t stateTime = 0;
    int32_t flags = 0;
    bool haveFlags = false;
    int32_t state = cSipQsigAppl::eQsigIdle;
    bool haveState = false;
    int32_t callType = cSipQsigAppl::eQsigCallBearer;
    bool haveCallType = false;
    int32_t side = 0;
    bool haveSide = false;
    uint16_t speState = 0;
    bool haveSpeState = false;
    uint16_t localSec = 0;
    bool haveLocalSec = false;
    uint8_t v2 = 0;
    bool haveV2 = false;
    uint8_t sessionTimerAttr = 0;
    bool haveSessionTimerAttr = false;
    sQsigT308Item t308{};
    bool haveT308 = false;
    uint16_t t308Count = 0;
    bool haveT308Count = false;
    bool haveFacade = false;
    bool haveReleaseRequest = false;
    const char* base = nullptr;
    int baseLen = 0;
};

// A received value of the width of field, traced with the decoder's name of
// its tag: false (bad) for another width.
template <typename T>
bool qsigValue(cSyncItemReader& r, T& field, const char* name)
{
    if (!r.get(field))
        return false;
    SIP_TRACE(SIP_TRC_INFO, "received %s = %d of len %d Rcvd", name, static_cast<int>(field), r.len());
    return true;
}

bool readQsigItems(const char* items, int length, sQsigItems& in, sQsigFacadeData& facade)
{
    cSyncItemReader r(items, length);
    int32_t contextIndex = -1;
    // The record opens with its key, after the second key of a network
    // call pickup when it has one.
    bool first = true;
    while (r.next())
    {
        if (in.key[0] == '\0' && r.tag() != eTagQsigKey && !(first && r.tag() == eTagQsigNwCpuKey))
        {
            r.setBad();
            break;
        }
        first = false;
        bool ok = true;
        switch (r.tag())
        {
        case eTagQsigKey:
            SIP_TRACE(SIP_TRC_INFO, "HDRTAG: eTagSipQsigApplKey of len %d Rcvd", r.len());
            ok = r.text(in.key);
            break;
        case eTagQsigNwCpuKey:
            ok = r.text(in.nwCpu);
            SIP_TRACE(SIP_TRC_INFO, "received eTagSipQsigNwCpuPtr = %s of len %d Rcvd", in.nwCpu, r.len());
            break;
        case eTagQsigState:
            ok = qsigValue(r, in.state, "eTagQsigApplCallState") && in.state >= cSipQsigAppl::eQsigIdle &&
                 in.state <= cSipQsigAppl::eQsigWaitingSdp;
            in.haveState = ok;
            break;
        case eTagQsigFacade:
            SIP_TRACE(SIP_TRC_INFO, "HDRTAG: eTagSipQsigApplData of len %d Rcvd", r.len());
            ok = r.get(static_cast<sQsigCallData&>(facade)) && qsigCallDataUsable(facade);
            in.haveFacade = ok;
            break;
        case eTagQsigSide:
            ok = qsigValue(r, in.side, "eTagQsigApplSide") && in.side >= 0 && in.side <= 2;
            in.haveSide = ok;
            break;
        case eTagQsigCallType:
            ok = qsigValue(r, in.callType, "eTagSipQsigApplCallType") && in.callType >= cSipQsigAppl::eQsigCallUnknown &&
                 in.callType <= cSipQsigAppl::eQsigCallNwCpu;
            in.haveCallType = ok;
            break;
        case eTagQsigSpeState: ok = in.haveSpeState = qsigValue(r, in.speState, "eTagQsigSpeState"); break;
        case eTagQsigLocalSec: ok = in.haveLocalSec = qsigValue(r, in.localSec, "eTagQsigLocalSec"); break;
        case eTagQsigV2: ok = in.haveV2 = qsigValue(r, in.v2, "eTagSipQsigV2Supported"); break;
        case eTagQsigSessionTimerAttr:
            ok = in.haveSessionTimerAttr = qsigValue(r, in.sessionTimerAttr, "eTagSipQEpAttrSessionTimerEnable");
            break;
        case eTagQsigT308Timer:
            ok = in.haveT308 = r.get(in.t308);
            SIP_TRACE(SIP_TRC_INFO, "received %s = %d of len %d Rcvd", "eTagSipQT308TimerData",
                      static_cast<int>(in.t308.running), r.len());
            break;
        case eTagQsigT308Count: ok = in.haveT308Count = qsigValue(r, in.t308Count, "eTagSipQT308TimerCounter"); break;
        case eTagQsigStateTime: ok = r.get(in.stateTime); break;
        case eTagQsigFlags: ok = in.haveFlags = r.get(in.flags); break;
        // The partner's context index: the context here is found by the key.
        case eTagQsigContext: ok = r.get(contextIndex); break;
        case eTagQsigReleaseRequest:
            ok = r.len() == static_cast<int>(kQsigReleaseRequestSize);
            if (ok)
                std::memcpy(reinterpret_cast<char*>(&facade) + sizeof(sQsigCallData), r.value(), kQsigReleaseRequestSize);
            ok = ok && facade.m_layout == sQsigFacadeData::LAYOUT &&
                 facade.m_releaseDataLength <= sQsigFacadeData::RELEASE_DATA_MAX;
            in.haveReleaseRequest = ok;
            break;
        // The base call application's part runs to its end item.
        case cSipBaseAppl::TAG_STATE_TIME: ok = takeBasePart(r, kTagBaseCallEnd, in.base, in.baseLen); break;
        default:
            SIP_TRACE(SIP_TRC_ERROR, "HDRTAG: default tag of value %d of len %d Rcvd", r.tag(), r.len());
            break;
        }
        if (!ok)
        {
            r.setBad();
            break;
        }
    }
    return !r.bad() && in.key[0] != '\0';
}
} // namespace

int cSipQsigAppl::decodeSipQsigAppl(const char* items, int length, int)
{
    sQsigItems in;
    auto facade = std::make_unique<sQsigFacadeData>();
    if (!readQsigItems(items, length, in, *facade))
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s_%d] Could not find QsigAppl", "sipQsigAppl", __LINE__);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Qsig Appl key for syncing = %s", in.key, "sipQsigAppl", __LINE__, in.key);
    int rc = 0;
    cSipQsigAppl* appl = cSipShmData::findSipQsigApplByKey(in.key, rc);
    cSipContext* ctx = nullptr;
    const bool ended = in.haveState && (in.state == eQsigTerminating || in.state == eQsigTerminated);
    if (appl != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Syncing object for qsigAppl exists on this node", in.key, "sipQsigAppl",
                  __LINE__);
        // The call ended on the partner: the copy here goes.
        if (ended)
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] SYNC Info receieved for terminated state", in.key, "sipQsigAppl",
                      __LINE__);
            if (cSipContext* own = appl->getCallContext(); own != nullptr)
            {
                SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Removing qsig appl %p from context %p", in.key, "sipQsigAppl",
                          __LINE__, static_cast<void*>(appl), static_cast<void*>(own));
                own->setSipAppl(nullptr);
                own->setApplKind(SIP_APPL_NONE);
                appl->setCallContext(nullptr);
            }
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Freeing qsig appl %p with key %s", in.key, "sipQsigAppl", __LINE__,
                      static_cast<void*>(appl), in.key);
            appl->sipFreeAppl();
            return 0;
        }
    }
    else
    {
        ctx = cSipShmData::findContextByCallId(in.key, rc, false);
        if (ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:Unable to find sipContext for key %s", in.key, "sipQsigAppl",
                      __LINE__, in.key);
            return 1;
        }
        appl = getNewSipQsigAppl(in.key, ctx, in.nwCpu[0] != '\0' ? in.nwCpu : nullptr);
        if (appl == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "[%s: %s_%d] Unable to allocate %s application to decode message from partner node - key %s",
                      in.key, "sipQsigAppl", __LINE__, "QSIG", in.key);
            OpLogReport("uagate", __LINE__, 29, 1, 2294091,
                        "Unable to allocate %s application to decode message from partner node - key %s", "QSIG",
                        in.key);
            return 1;
        }
        appl->setNwCpuKey(in.nwCpu);
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] UPDATING CONTEXT BLOCK with QsigAppl Type and QsigApplPtr", in.key,
                  "sipQsigAppl", __LINE__);
    }
    appl->m_stateTime = in.stateTime;
    if (in.haveFlags)
    {
        appl->m_noLongCallAudit = (in.flags & 1) != 0;
        appl->m_ownInvite = (in.flags & 2) != 0;
        appl->m_sipqV2 = (in.flags & 4) != 0;
        appl->m_sdpSent = (in.flags & 8) != 0;
        appl->m_outgoing = (in.flags & 16) != 0;
        appl->m_gatewayKind = (in.flags >> 8) & 0xff;
    }
    if (in.haveV2)
        appl->m_sipqV2 = in.v2 != 0;
    if (in.haveState)
        appl->m_qsigState = in.state;
    if (in.haveCallType)
        appl->m_callType = in.callType;
    if (in.haveSide)
        appl->m_side = in.side;
    if (in.haveSpeState)
        appl->m_speState = static_cast<int16_t>(in.speState);
    if (in.haveLocalSec)
        appl->m_localSecState = static_cast<int16_t>(in.localSec);
    if (in.haveSessionTimerAttr)
        appl->m_xlaEpAttrSessionTimerEnable = in.sessionTimerAttr != 0;
    if (in.haveT308)
    {
        appl->m_t308Timer = in.t308.timer;
        appl->m_t308TimerRunning = in.t308.running != 0;
    }
    if (in.haveT308Count)
        appl->m_t308TimerCount = in.t308Count;
    if (in.haveFacade)
        static_cast<sQsigCallData&>(appl->m_facadeData) = static_cast<const sQsigCallData&>(*facade);
    if (in.haveReleaseRequest)
        std::memcpy(reinterpret_cast<char*>(&appl->m_facadeData) + sizeof(sQsigCallData),
                    reinterpret_cast<const char*>(facade.get()) + sizeof(sQsigCallData), kQsigReleaseRequestSize);
    if (in.base != nullptr)
    {
        const char* cursor = in.base;
        int end = in.baseLen;
        int consumed = 0;
        appl->sipDecodeBaseCallpAppl(ctx, appl->getActiveDialog(), cursor, end, consumed);
    }
    return 0;
}

int cSipQsigAppl::decodeSipQsigApplDialogList(const char* items, int length, int)
{
    cSyncItemReader r(items, length);
    char key[KEY_MAX + 1] = {};
    bool haveKey = false;
    while (!haveKey && r.next())
    {
        // The bytes left after this item.
        const int left = static_cast<int>(items + length - (r.value() + r.len()));
        SIP_TRACE(SIP_TRC_DETAIL,
                  "cSipQsigApp::decodeSipQsigApplDialogList:received syn msg Header - meTag = %d  ilen = %d  pilen = "
                  "%d\n",
                  r.tag(), r.len(), left);
        if (r.tag() == eTagQsigKey)
        {
            if (!r.text(key) || key[0] == '\0')
            {
                SIP_TRACE(SIP_TRC_ERROR, "[%s_%d] Could not find QsigAppl", "sipQsigAppl", __LINE__);
                return 1;
            }
            haveKey = true;
        }
        else if (r.len() < 1)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:hdr.miLen %d is <= 0", r.len());
            return 1;
        }
        else
            SIP_TRACE(SIP_TRC_DETAIL, "cSipQsigApp::decodeSipQsigApplDialogList:in default - ilen = %d  pilen = %d\n",
                      r.len(), left);
    }
    // A message without a key names no application: nothing to do (one
    // whose items run past its end cannot be used).
    if (!haveKey)
        return r.bad() ? 1 : 0;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Qsig Appl key for syncing = %s", key, "sipQsigAppl", __LINE__, key);
    int rc = 0;
    cSipQsigAppl* appl = cSipShmData::findSipQsigApplByKey(key, rc);
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Unable to find sipQsigAppl for while syncing dialog for key %s", key,
                  "sipQsigAppl", __LINE__, key);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Syncing object for qsigAppl exists on this node", key, "sipQsigAppl",
              __LINE__);
    const int consumed = static_cast<int>(r.value() + r.len() - items);
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Decode msg of Len %d passed to Dialog Decoder", key, "sipQsigAppl", __LINE__,
              length - consumed);
    cSipDialogBase* dialog = cSipDialogBase::decode(items + consumed, length - consumed);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Failed to get Dialog Ptr after syncing dialog for key %s", key,
                  "sipQsigAppl", __LINE__, key);
        return 1;
    }
    appl->setSessionTimerDialog(appl->getCallContext(), dialog);
    if (dialog == appl->getActiveDialog())
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Dialog is already linked to QsigAppl - no need to include in list again",
                  key, "sipQsigAppl", __LINE__);
    else if (appl->dialogList().count() == 0)
    {
        appl->sipAddDialogToList(dialog);
        appl->setActiveDialog(dialog);
        dialog->m_parent.Set(appl);
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] UPDATING DIALOG BLOCK with QsigApplPtr", key, "sipQsigAppl", __LINE__);
    }
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] QsigAppl dialog list has a dialog but new one is received ! (count=%d)",
                  key, "sipQsigAppl", __LINE__, appl->dialogList().count());
        appl->sipAddDialogIfNotPresent(dialog);
        dialog->m_parent.Set(appl);
    }
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] No more data to be decoded, exit.", key, "sipQsigAppl", __LINE__);
    return 0;
}

// ---- Dispatch ---------------------------------------------------------------------

namespace
{
void handleCpuGroupMsg(const cSyncHeader& h, const char* items, int len)
{
    cSipCpuGroup::decodeSync(items, len, h.meOperation);
}
void handleCCScanMsg(const cSyncHeader& h, const char* items, int len)
{
    // The scan's data (10), its subscription (7) and the clearing of it
    // (11) reach the scan; a scan holds no subscription of its own here, so
    // all three bring the scan itself up to date. Other operations are not
    // the scan's and are passed over.
    switch (h.meOperation)
    {
    case eOpSendCCScanAppData: SIP_TRACE(SIP_TRC_INFO, "handleSyncMsg: CCScan Sync Request"); break;
    case eOpCCScanSubscriptionData: SIP_TRACE(SIP_TRC_INFO, "handleSyncMsg: CCScan Subscription Sync Request"); break;
    case eOpClearCCScanSubscription:
        SIP_TRACE(SIP_TRC_INFO, "handleSyncMsg: CCScan Clear Subscription Sync Request");
        break;
    default: return;
    }
    cSipCCScan::decodeSync(items, len, h.meOperation);
}
void handleToggleMsg(const cSyncHeader& h, const char* items, int len)
{
    cSipToggleApp::decodeSync(items, len, h.meOperation);
}
void handleSubscribeNotifyMsg(const cSyncHeader& h, const char* items, int len)
{
    cSipSubscribeNotifyAppl::decodeSync(items, len, h.meOperation);
}
void handleLConfMsg(const cSyncHeader& h, const char* items, int len)
{
    const char* cursor = items;
    int total = len;
    cSipLConfApp::decodeLConfApp(cursor, total, h.operation());
}
void handleE911Msg(const cSyncHeader& h, const char* items, int len)
{
    cSipE911MgrAppl::decodeE911MgrApp(items, len, h.meOperation);
}
void handleLineAppMsg(const cSyncHeader& h, const char* items, int len)
{
    // Operations 2 and 3 carry one keyset line call, the others the line.
    if (h.meOperation == eOpSendKeysetLineCallData || h.meOperation == eOpKeysetLineCallData)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: handleSyncMsg: Line Call Data Sync Request");
        cSipKeysetLineCall::decodeSync(items, len, h.meOperation);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO: handleSyncMsg:LineApp Sync Request");
    // Operation 4 carries the dialog of one of the line's keyset calls.
    if (h.meOperation == eOpSendDialogData)
    {
        cSipKeysetLineCall::decodeDialogSync(items, len, h.meOperation);
        return;
    }
    // Operations 6, 7, 8, 15 and 16 carry one of the line's subscriptions.
    if (h.meOperation == eOpSendSubscriptionData || h.meOperation == eOpCCScanSubscriptionData ||
        h.meOperation == eOpDeleteSubscription || h.meOperation == eOpSendLineNotifyState ||
        h.meOperation == eOpSendNotifyIndex)
    {
        cSipLineApp::decodeSubscriptionSync(items, len, h.meOperation);
        return;
    }
    cSipLineApp::decodeSync(items, len, h.meOperation);
}
}  // namespace

void sipRegisterRecordSync()
{
    sipEncodeDecode::setSyncHandler(eDataCpuGroup, &handleCpuGroupMsg);
    sipEncodeDecode::setSyncHandler(eDataCCScan, &handleCCScanMsg);
    sipEncodeDecode::setSyncHandler(eDataToggleApp, &handleToggleMsg);
    sipEncodeDecode::setSyncHandler(eDataSubscribeNotifyAppl, &handleSubscribeNotifyMsg);
    sipEncodeDecode::setSyncHandler(eDataLConfApp, &handleLConfMsg);
    sipEncodeDecode::setSyncHandler(eDataLineApp, &handleLineAppMsg);
    sipEncodeDecode::setSyncHandler(eDataE911Appl, &handleE911Msg);
}
