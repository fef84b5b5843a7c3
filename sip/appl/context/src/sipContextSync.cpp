// The partner copy of a call context: the flag words and the items of the
// full encoding.
#include "sipContextFlagTable.h"
#include "OpLog.h"
#include "sipContextInfo.h"
#include "sipEncodeDecode.h"
#include "sipEpInfo.h"
#include "sipSyncItem.h"
#include "sipSyncTrace.h"
#include "sipTrace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Where a synchronised flag travels: word 0..2 and bit.
struct sFlagPos
{
    uint8_t word;
    uint8_t bit;
};

// Reads or writes one flag of tContextBits by its position in kFlags.
using tFlagGet = unsigned (*)(const tContextBits&);
using tFlagSet = void (*)(tContextBits&, unsigned);

struct sFlag
{
    sFlagPos pos;
    tFlagGet get;
    tFlagSet set;
};

#define SIP_FLAG(w, b, name)                                                                              \
    sFlag{{w, b}, [](const tContextBits& f) -> unsigned { return f.name; },                               \
          [](tContextBits& f, unsigned v) { f.name = v & 1U; }},

const sFlag kFlags[] = {SIP_CONTEXT_PARTNER_FLAGS(SIP_FLAG)};
#undef SIP_FLAG

// Item tags of the full encoding.
enum : int16_t
{
    T_STATE_TIME = 1,
    T_CTX_TYPE = 2,
    T_LAST_SIP_EVENT = 3,
    T_UPDATE_REQ = 6,
    T_UA_TYPE = 7,
    T_STATE = 8,
    T_LAST_UCE_EVENT = 9,
    T_MAX_SESSIONS = 10,
    T_SOURCE_CTX = 12,
    T_DEST_CTX = 13,
    T_UCE_ALIAS = 14,
    T_TRACE_ID = 15,
    T_REQ_URI = 16,
    T_CALL_ID = 29,
    T_PRIVACY = 34,
    T_EP_PRIVACY = 35,
    T_BITS2 = 36,
    T_MAX_FORWARDS = 43,
    T_TIMERS = 44,
    T_FLAGS = 45,
    T_UPDATE_SUPPORTED = 46,
    T_TRANSFER_NUMBER = 55,
    T_REFER_CTX = 56,
    T_REFER_ALIAS = 57,
    T_REFER_STATE = 58,
    T_REFER_VALUE = 59,
    T_THREAD_ID = 60,
    T_AUTO_ANSWER = 61,
    T_PEER_ADDR = 62,
    T_SIPS = 63,
    T_UPDATE_PROV = 64,
    T_SPARE1 = 66,
    T_TRANSPORT = 68,
    T_SPARE2 = 70,
    T_APPL_TYPE = 74,
    T_DIALOG_ID = 75,
    T_RM_RESERVATION_ID = 78,
    T_RM_SAVED_RESERVATION_ID = 87,
    T_RM_MAX_H264_LEVEL = 102,
    T_RM_REPRESENTATIVE_EP = 109,
    T_RM_MAX_VIDEO_BW = 111,
    T_ENDPOINT_ID = 80,
    T_THREAD_KEY = 81,
    T_CALL_START = 82,
    T_MAX_ORIG = 83,
    T_MAX_TERM = 84,
    T_SPARE3 = 85,
    T_EP_STATE = 97,
    T_QSIG_CC = 98,
    T_QSIG_CC_RECALL = 99,
    T_QSIG_DATA1 = 100,
    T_QSIG_DATA2 = 101,
    T_QSIG_CC_DN = 104,
    T_INTERCOM = 103,
    T_CLASSMARK_EMERGENCY = 108,
    T_REFERRED_BY = 110,
    T_TRACE_HDR2 = 112,
    T_RPRIORITY = 113,
    T_REFER_TO_ORIG = 114,
    T_SESSION_KEY = 115,
};

// The peer's address travels with its port: the 20 address bytes, the
// port, two zero bytes.
struct sPeerAddressItem
{
    cMsgIPAddress address;
    uint16_t port;
    uint16_t zero;
};
static_assert(sizeof(sPeerAddressItem) == 24);

constexpr int kReferredByOffset = 66;
constexpr int kReferredByLen = 32;
constexpr int kTraceHdr2Offset = 129;
constexpr int kTraceHdr2Len = 64;

// The flag group of the full and of the reservation form: the three flag
// words in item 1. Its line is one of the synchronisation's.
void writeFlagGroup(cSyncItemWriter& w, const tContextBits& bits)
{
    SIP_SYNC_TRACE(SIP_TRC_INFO, "Encoding Contextbits");
    uint32_t words[3];
    bits.toWords(words);
    w.group(T_FLAGS);
    w.obj(1, words);
    w.end();
}
}  // namespace

void tContextBits::clear()
{
    std::memset(this, 0, sizeof *this);
}

void tContextBits::toWords(uint32_t words[3]) const
{
    words[0] = words[1] = words[2] = 0;
    for (const sFlag& f : kFlags)
        if (f.get(*this) != 0)
            words[f.pos.word] |= 1U << f.pos.bit;
    // The offer/answer state goes out for the record only: fromWords never
    // takes it (the partner starts from "not exchanged").
    words[0] |= (m_offerAnswerState & 3U) << 29;
}

void tContextBits::fromWords(const uint32_t words[3])
{
    for (const sFlag& f : kFlags)
        f.set(*this, (words[f.pos.word] >> f.pos.bit) & 1U);
    m_offerAnswerState = 0;
}

bool cSipContext::encode(char*& cursor, int& len) const
{
    cSyncItemWriter w(cursor, len - SYNC_ITEM_HEADER);  // the end item always has room
    // Where the group being written starts: a group the room cuts short is
    // left out whole, so that the end item closes the message, not the group.
    int openGroup = -1;
    auto groupStarts = [&] {
        if (!w.failed())
            openGroup = w.written();
    };
    auto groupEnded = [&] {
        if (!w.failed())
            openGroup = -1;
    };
    w.obj(T_SOURCE_CTX, m_sourceContext);
    w.str(T_CALL_ID, m_callId, SIP_CALLID_MAX);
    w.obj(T_STATE, m_state);
    if (m_state != eTerminated)
    {
        w.obj(T_STATE_TIME, m_stateTime);
        w.obj(T_CTX_TYPE, m_sipCtxType);
        w.obj(T_UA_TYPE, m_uaType);
        w.obj(T_LAST_SIP_EVENT, m_lastSipEvent);
        w.obj(T_LAST_UCE_EVENT, m_lastUceEvent);
        w.obj(T_MAX_SESSIONS, m_maxSessions);
        w.obj(T_DEST_CTX, m_destContext);
        w.obj(T_UCE_ALIAS, m_uceAlias);
        w.obj(T_TRACE_ID, m_traceId);
        groupStarts();
        w.group(T_REQ_URI);
        w.obj(0, m_reqUriKind);
        w.str(1, m_reqUri, SIP_CTX_REQURI_MAX);
        w.end();
        groupEnded();
        w.obj(T_PRIVACY, m_privacyFlags);
        w.obj(T_EP_PRIVACY, m_epPrivacySupport);
        w.obj(T_BITS2, m_bits2);
        w.obj(T_MAX_FORWARDS, m_maxForwards);
        groupStarts();
        w.group(T_TIMERS);
        for (const tSipTimer& t : m_timers)
        {
            w.obj(1, t.m_type);
            w.obj(2, t.m_id);
            w.end();
        }
        groupEnded();
        groupStarts();
        writeFlagGroup(w, m_bits);
        groupEnded();
        groupStarts();
        w.group(T_UPDATE_SUPPORTED);
        w.obj(1, m_updateSupported.updateAllowedThisSide);
        w.obj(2, m_updateSupported.updateAllowedOtherSide);
        w.obj(3, m_updateSupported.allowedSecurity);
        w.obj(4, m_updateSupported.allowedNameAndNumber);
        w.end();
        groupEnded();
        w.str(T_TRANSFER_NUMBER, m_transferNumber, sizeof m_transferNumber - 1);
        w.obj(T_REFER_CTX, m_referCtx);
        w.obj(T_REFER_ALIAS, m_referAlias);
        w.obj(T_REFER_STATE, m_referState);
        w.obj(T_REFER_VALUE, m_referValue);
        w.obj(T_THREAD_ID, m_threadId);
        w.obj(T_AUTO_ANSWER, m_autoAnswerDelay);
        sPeerAddressItem peer{};
        peer.address = m_peerAddress;
        peer.port = m_peerPort;
        w.obj(T_PEER_ADDR, peer);
        w.obj(T_SIPS, m_sipsFlag);
        w.obj(T_UPDATE_PROV, m_updateProvResp);
        w.obj(T_SPARE1, m_spare1);
        w.obj(T_TRANSPORT, m_transport);
        w.obj(T_SPARE2, m_spare2);
        w.obj(T_APPL_TYPE, m_applType);
        w.obj(T_DIALOG_ID, m_dialogId);
        w.obj(T_RM_RESERVATION_ID, m_rmReservationId);
        w.obj(T_RM_SAVED_RESERVATION_ID, m_rmSavedReservationId);
        w.obj(T_RM_MAX_H264_LEVEL, m_rmMaxH264ProfileLevel);
        w.obj(T_ENDPOINT_ID, m_endpointId);
        w.obj(T_THREAD_KEY, m_threadKey);
        w.obj(T_RM_REPRESENTATIVE_EP, m_rmRepresentativeEpId);
        w.obj(T_RM_MAX_VIDEO_BW, m_rmMaxVideoCodecBW);
        w.obj(T_CALL_START, m_callStartTime);
        w.obj(T_MAX_ORIG, m_maxOrigSessions);
        w.obj(T_MAX_TERM, m_maxTermSessions);
        w.obj(T_SPARE3, m_spare3);
        w.obj(T_EP_STATE, m_epStateFlag);
        w.obj(T_QSIG_CC, m_qsigCcRequest);
        w.obj(T_QSIG_CC_RECALL, m_qsigCcRecall);
        w.obj(T_QSIG_DATA1, m_qsigData1);
        w.obj(T_QSIG_DATA2, m_qsigData2);
        w.obj(T_QSIG_CC_DN, m_qsigCcDn);
        w.obj(T_INTERCOM, m_interComCall);
        w.obj(T_CLASSMARK_EMERGENCY, m_classmarkEmergencyCall);
        w.put(T_REFERRED_BY, m_traceIdHdr + kReferredByOffset, kReferredByLen);
        w.put(T_TRACE_HDR2, m_traceIdHdr + kTraceHdr2Offset, kTraceHdr2Len);
        w.obj(T_RPRIORITY, m_rPriority);
        w.str(T_REFER_TO_ORIG, m_referToOrig, SIP_CTX_REFERTO_MAX);
        if (m_sessionKey[0] != '\0')
            w.str(T_SESSION_KEY, m_sessionKey, SIP_CTX_SESSION_KEY_MAX);
    }
    if (w.failed())
    {
        // No item after the first that did not fit. piLen is the room the
        // caller's buffer had left when the item did not fit.
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "piLen [%d] too small for tag [%d] of length [%d]",
                       len - w.written(), w.failedTag(), w.failedLen());
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                       "encoding was not successful. pszStr: [%p], remaining buffer len: [%d]",
                       static_cast<void*>(cursor), len - w.written());
    }
    // The items written are closed with the end item (the writer kept its
    // room), so that a context cut short still reads as a whole on the
    // partner; without room for the end item nothing counts as written.
    if (len < SYNC_ITEM_HEADER)
    {
        len = 0;
        return true;
    }
    const int kept = w.failed() && openGroup >= 0 ? openGroup : w.written();
    cSyncItemWriter tail(cursor + kept, SYNC_ITEM_HEADER);
    tail.end();
    len = kept + SYNC_ITEM_HEADER;
    cursor += len;
    return false;
}

bool cSipContext::peekIndexAndCallId(const char* cursor, int len, int32_t& index,
                                     char (&callId)[SIP_CALLID_MAX + 1])
{
    cSyncItemReader r(cursor, len);
    sCommonContextId source{};
    if (!r.next() || r.tag() != T_SOURCE_CTX || !r.get(source))
        return false;
    if (!r.next() || r.tag() != T_CALL_ID || !r.text(callId))
        return false;
    std::memcpy(&index, source.contextName, sizeof index);
    return true;
}

namespace
{
// Reads the items of a group into the caller's fields up to its end item;
// unknown items are skipped whole. false on a bad item.
template <typename F>
bool readGroup(cSyncItemReader& r, F&& onItem)
{
    while (r.next())
    {
        if (r.isEnd())
            return true;
        if (!onItem(r) && r.bad())
            return false;
    }
    return false;
}
}  // namespace

bool cSipContext::decodeSavedUpdate(cSyncItemReader& r)
{
    int32_t length = -1;
    const bool ok = readGroup(r, [&](cSyncItemReader& g) {
        switch (g.tag())
        {
            case 1: return g.get(length);
            case 2: {
                // The partner's bytes become a copy of this process's own.
                char* copy = new char[static_cast<std::size_t>(g.len()) + 1];
                std::memcpy(copy, g.value(), static_cast<std::size_t>(g.len()));
                copy[g.len()] = '\0';
                delete[] m_updateReqMsg.m_buf;
                m_updateReqMsg.m_buf = copy;
                m_updateReqMsg.m_len = g.len();
                return true;
            }
            default: return false;
        }
    });
    // The length never claims more than the copy holds.
    if (ok && length >= 0)
        m_updateReqMsg.m_len = std::min(length, m_updateReqMsg.m_buf != nullptr ? m_updateReqMsg.m_len : 0);
    return ok;
}

int cSipContext::decode(const char* cursor, int len, bool* failed)
{
    if (failed != nullptr)
        *failed = false;
    SIP_SYNC_TRACE(SIP_TRC_INFO, "bytes to be decoded in cSipContext = %d", len);
    cSyncItemReader r(cursor, len);
    bool ok = true;
    int applied = 0;  // bytes of the items read whole
    while (ok && r.next())
    {
        if (r.isEnd())
            break;
        if (r.tag() == 0)
        {
            r.setBad();
            break;
        }
        switch (r.tag())
        {
            case T_STATE:
                ok = r.get(m_state);
                if (ok && m_state == eTerminated)
                    return 0;
                break;
            case T_CALL_ID:  // the receiver matched the Call-ID already
                break;
            case T_STATE_TIME: ok = r.get(m_stateTime); break;
            case T_CTX_TYPE: ok = r.get(m_sipCtxType); break;
            case T_UA_TYPE: ok = r.get(m_uaType); break;
            case T_LAST_SIP_EVENT: ok = r.get(m_lastSipEvent); break;
            case T_LAST_UCE_EVENT: ok = r.get(m_lastUceEvent); break;
            case T_MAX_SESSIONS: ok = r.get(m_maxSessions); break;
            case T_SOURCE_CTX: ok = r.get(m_sourceContext); break;
            case T_DEST_CTX: ok = r.get(m_destContext); break;
            case T_UCE_ALIAS: ok = r.get(m_uceAlias); break;
            case T_TRACE_ID: ok = r.get(m_traceId); break;
            case T_REQ_URI:
                ok = readGroup(r, [this](cSyncItemReader& g) {
                    if (g.tag() == 0)
                        return g.get(m_reqUriKind);
                    if (g.tag() == 1)
                        return g.text(m_reqUri);
                    return false;
                });
                break;
            case T_PRIVACY: ok = r.get(m_privacyFlags); break;
            case T_EP_PRIVACY: ok = r.get(m_epPrivacySupport); break;
            case T_BITS2: ok = r.get(m_bits2); break;
            case T_MAX_FORWARDS: ok = r.get(m_maxForwards); break;
            case T_TIMERS:
                SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "number of bytes to be decoded in tSipTimer = %d", r.len());
                for (tSipTimer& t : m_timers)
                {
                    ok = readGroup(r, [&t](cSyncItemReader& g) {
                        if (g.tag() == 1)
                            return g.get(t.m_type);
                        if (g.tag() == 2)
                            return g.get(t.m_id);
                        return false;
                    });
                    if (!ok)
                        break;
                }
                break;
            case T_FLAGS:
                SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "number of bytes to be decoded in tContextBits = %d", r.len());
                ok = readGroup(r, [this](cSyncItemReader& g) {
                    uint32_t words[3];
                    if (g.tag() != 1 || !g.get(words))
                        return false;
                    m_bits.fromWords(words);
                    return true;
                });
                break;
            case T_UPDATE_SUPPORTED:
                ok = readGroup(r, [this](cSyncItemReader& g) {
                    switch (g.tag())
                    {
                        case 1: return g.get(m_updateSupported.updateAllowedThisSide);
                        case 2: return g.get(m_updateSupported.updateAllowedOtherSide);
                        case 3: return g.get(m_updateSupported.allowedSecurity);
                        case 4: return g.get(m_updateSupported.allowedNameAndNumber);
                        default: return false;
                    }
                });
                break;
            case T_UPDATE_REQ:
                SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "number of bytes to be decoded in tUpdateReqMsg = %d", r.len());
                ok = decodeSavedUpdate(r);
                break;
            // The record keeps at most 64 characters of the number and 1014
            // of the original Refer-To: a longer text is cut, not refused.
            case T_TRANSFER_NUMBER: r.textCut(m_transferNumber); break;
            case T_REFER_CTX: ok = r.get(m_referCtx); break;
            case T_REFER_ALIAS: ok = r.get(m_referAlias); break;
            case T_REFER_STATE: ok = r.get(m_referState); break;
            case T_REFER_VALUE: ok = r.get(m_referValue); break;
            case T_THREAD_ID: ok = r.get(m_threadId); break;
            case T_AUTO_ANSWER: ok = r.get(m_autoAnswerDelay); break;
            case T_PEER_ADDR: {
                sPeerAddressItem peer{};
                ok = r.get(peer);
                if (ok)
                {
                    m_peerAddress = peer.address;
                    m_peerPort = peer.port;
                }
                break;
            }
            case T_SIPS: ok = r.get(m_sipsFlag); break;
            case T_UPDATE_PROV: ok = r.get(m_updateProvResp); break;
            case T_SPARE1: ok = r.get(m_spare1); break;
            case T_TRANSPORT: ok = r.get(m_transport); break;
            case T_SPARE2: ok = r.get(m_spare2); break;
            case T_APPL_TYPE: ok = r.get(m_applType); break;
            case T_DIALOG_ID: ok = r.get(m_dialogId); break;
            case T_RM_RESERVATION_ID: ok = r.get(m_rmReservationId); break;
            case T_RM_SAVED_RESERVATION_ID: ok = r.get(m_rmSavedReservationId); break;
            case T_RM_MAX_H264_LEVEL: ok = r.get(m_rmMaxH264ProfileLevel); break;
            case T_RM_REPRESENTATIVE_EP: ok = r.get(m_rmRepresentativeEpId); break;
            case T_RM_MAX_VIDEO_BW: ok = r.get(m_rmMaxVideoCodecBW); break;
            case T_ENDPOINT_ID: ok = r.get(m_endpointId); break;
            case T_THREAD_KEY: ok = r.get(m_threadKey); break;
            case T_CALL_START: ok = r.get(m_callStartTime); break;
            case T_MAX_ORIG: ok = r.get(m_maxOrigSessions); break;
            case T_MAX_TERM: ok = r.get(m_maxTermSessions); break;
            case T_SPARE3: ok = r.get(m_spare3); break;
            case T_EP_STATE: ok = r.get(m_epStateFlag); break;
            case T_QSIG_CC: ok = r.get(m_qsigCcRequest); break;
            case T_QSIG_CC_RECALL: ok = r.get(m_qsigCcRecall); break;
            case T_QSIG_DATA1: ok = r.get(m_qsigData1); break;
            case T_QSIG_DATA2: ok = r.get(m_qsigData2); break;
            case T_QSIG_CC_DN:
                ok = r.get(m_qsigCcDn);
                m_qsigCcDn[sizeof m_qsigCcDn - 1] = '\0';
                break;
            case T_INTERCOM: ok = r.get(m_interComCall); break;
            case T_CLASSMARK_EMERGENCY: ok = r.get(m_classmarkEmergencyCall); break;
            case T_REFERRED_BY:
                ok = r.len() == kReferredByLen;
                if (ok)
                    std::memcpy(m_traceIdHdr + kReferredByOffset, r.value(), kReferredByLen);
                break;
            case T_TRACE_HDR2:
                ok = r.len() == kTraceHdr2Len;
                if (ok)
                    std::memcpy(m_traceIdHdr + kTraceHdr2Offset, r.value(), kTraceHdr2Len);
                break;
            case T_RPRIORITY: ok = r.get(m_rPriority); break;
            case T_REFER_TO_ORIG:
                if (r.len() > 0)
                {
                    r.textCut(m_referToOrig);
                    SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "FRN9646: setReferToOrig4AsSip2AsSip = %.*s",
                                   static_cast<int>(SIP_CTX_REFERTO_MAX), m_referToOrig);
                }
                break;
            case T_SESSION_KEY:
                if (r.len() > 0)
                    ok = r.text(m_sessionKey);
                break;
            default:
                if (r.len() == 0)
                    ok = r.skipGroup();
                SIP_SYNC_TRACE(SIP_TRC_ERROR, "received unknown tag %d hdr.miLen %d piLen %d", r.tag(), r.len(), len);
                break;
        }
        if (ok && !r.bad())
            applied = r.consumed();
    }
    if (!ok || r.bad())
    {
        // A result of the partner copy, filed with the results.
        SIP_RESULT_TRACE(SIP_TRC_ERROR,
                         "Sync message from partner node will be ignored: invalid tag (%d) or length (%d) value. Calls "
                         "will still work, but features may fail after a process or node failover.",
                         r.tag(), r.len());
        // A message the partner could not have meant tells the operator
        // that the pair may be out of step.
        if (r.tag() == 0 || r.len() < 0)
            OpLogReport("sipContextSync", __LINE__, 29, 3, 2294080,
                        "Sync message from partner node will be ignored: invalid tag (%d) or length (%d) value. Calls "
                        "will still work, but features may fail after a process or node failover.",
                        r.tag(), r.len());
        if (failed != nullptr)
            *failed = true;
    }
    else if (r.isEnd())
        applied = r.consumed();
    else if (failed != nullptr)
        *failed = true;  // the message broke off before its end item
    return applied;
}

namespace
{
// Ends a short item set written from cursor: on failure nothing counts as
// written (len 0, true); else cursor moves past what was written (false).
bool closeShortItems(const cSyncItemWriter& w, bool failed, char*& cursor, int& len, bool traced, uint32_t traceId)
{
    if (failed)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "piLen [%d] too small for tag [%d] of length [%d]",
                       len - w.written(), w.failedTag(), w.failedLen());
        len = 0;
        return true;
    }
    len = w.written();
    cursor += len;
    return false;
}
}  // namespace

bool cSipContext::encodeSplitNodeInfo(char*& cursor, int& len) const
{
    SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "pszStr: [%p]", static_cast<void*>(cursor));
    SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "sizeof(m_destContext): [%d], pszStr: [%p], remaining buffer len: [%d]",
                   static_cast<int>(sizeof m_destContext), static_cast<void*>(cursor), len);
    cSyncItemWriter w(cursor, len);
    bool ok = w.obj(T_DEST_CTX, m_destContext);
    if (ok)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "sizeof(m_callId): [%d], pszStr: [%p], remaining buffer len: [%d]",
                       static_cast<int>(sizeof m_callId), static_cast<void*>(w.cursor()), len - w.written());
        ok = w.str(T_CALL_ID, m_callId, SIP_CALLID_MAX) && w.obj(T_STATE, m_state);
    }
    return closeShortItems(w, !ok, cursor, len, isCallTraced(), m_traceId);
}

int cSipContext::decodeSplitNodeInfo(const char* cursor, int len)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "Received pszStr from sipEncodeDecode: [%p]", static_cast<const void*>(cursor));
    SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "pszStr in pointer form: [%p] && bytes to be decoded in cSipContext: [%d]",
                   static_cast<const void*>(cursor), len);
    cSyncItemReader r(cursor, len);
    int applied = 0;
    while (r.next())
    {
        bool ok = true;
        switch (r.tag())
        {
            case T_DEST_CTX:
                SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "m_destContext for = %d", r.len());
                ok = r.get(m_destContext);
                if (ok)
                    SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "pszStr after decoding m_destContext: [%p]",
                                   static_cast<const void*>(cursor + r.consumed()));
                break;
            case T_CALL_ID:
                r.textCut(m_callId);
                SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "m_callId: [%s], pszStr after decoding CallId: [%p]", m_callId,
                               static_cast<const void*>(cursor + r.consumed()));
                break;
            case T_STATE:
                ok = r.get(m_state);
                if (ok)
                    SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "m_state: [%s], pszStr after decoding m_state: [%p]",
                                   sipCallStateText(m_state).text, static_cast<const void*>(cursor + r.consumed()));
                break;
            default:
                // The line names where the item starts in the message.
                SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "Unhandled Tag encountered: [%p]",
                               static_cast<const void*>(r.value() - SYNC_ITEM_HEADER));
                break;
        }
        if (!ok)
            break;
        applied = r.consumed();
    }
    return applied;
}

bool cSipContext::encodeRmContextData(char*& cursor, int& len) const
{
    SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "callId: %s", m_callId);
    cSyncItemWriter w(cursor, len);
    w.obj(T_SOURCE_CTX, m_sourceContext);
    w.str(T_CALL_ID, m_callId, SIP_CALLID_MAX);
    w.obj(T_RM_RESERVATION_ID, m_rmReservationId);
    w.obj(T_RM_SAVED_RESERVATION_ID, m_rmSavedReservationId);
    w.obj(T_RM_MAX_H264_LEVEL, m_rmMaxH264ProfileLevel);
    w.obj(T_RM_MAX_VIDEO_BW, m_rmMaxVideoCodecBW);
    w.obj(T_RM_REPRESENTATIVE_EP, m_rmRepresentativeEpId);
    writeFlagGroup(w, m_bits);
    return closeShortItems(w, w.failed(), cursor, len, isCallTraced(), m_traceId);
}

int cSipContext::syncRmContextData(const char* caller) const
{
    const bool traced = isCallTraced();
    if (m_state < eCompleted || m_state == eTerminated)
    {
        // Nothing goes to the partner: a line of the synchronisation.
        SIP_SYNC_TRACE(SIP_TRC_INFO,
                       "call state (%s) < SIP_STATE_COMPLETED or equal to SIP_STATE_TERMINATED - Don't sync RM data.",
                       sipCallStateText(m_state).text);
        return 0;
    }
    char id[32];
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Call state >= SIP_STATE_COMPLETED. Called from: %s, Res. Id: %s",
                   caller != nullptr ? caller : "", formatReservationId(id, sizeof id, m_rmReservationId));
    constexpr int kMsgSize = 264;
    auto* bytes = static_cast<char*>(std::calloc(1, kMsgSize));
    if (bytes == nullptr)
        return 1;
    const cSyncHeader h{eDataContext, eOpContextSync, -1};
    std::memcpy(bytes, &h, sizeof h);
    char* cursor = bytes + sizeof h;
    int len = kMsgSize - static_cast<int>(sizeof h);
    if (encodeRmContextData(cursor, len))
    {
        // The outcome of the copy is one of the result lines.
        SIP_CALL_RESULT_TRACE(SIP_TRC_ERROR, traced, m_traceId, "encodeRmContextData (..) returned error.");
        std::free(bytes);
        return 1;
    }
    const int total = len + static_cast<int>(sizeof h);
    SIP_CALL_RESULT_TRACE(SIP_TRC_INFO, traced, m_traceId, "Adding SyncMsg of len %d to Sync Queue.", total);
    sipCallStore().addToSyncQueue(bytes, total);
    return 0;
}
