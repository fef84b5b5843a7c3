// The call application's base part of the partner-node item stream: the
// base application's items, the key, the call state, two flags, the context
// index, and the end item. Items are {i16 tag, i16 length, value},
// little-endian; every item is checked against the room or the data left.
// The copy's own lines are on the synchronisation trace (facility
// SIP_SYNC); the room error and an unknown item stay in the SIP trace.
#include "sipBaseCallpAppl.h"

#include "OpOperationMode.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "sipSessionTimer.h"
#include "sipToken.h"
#include "sipShm.h"
#include "sipSyncTrace.h"
#include "sipTrace.h"

#include <cstring>

namespace
{
// Turns the call application's fields into tagged items and reads such items back, and keeps the
// list of session timers that belong to the call. encode and sipDecodeBaseCallpAppl are two halves
// of one format, so a tag, a width or the order of items changed in one must be changed in the
// other. Both pass the cursor and byte counts by reference, so each step starts where the last one
// stopped. The timer list links the two halves to the rest: a timer is found by its context or
// dialog, is added when a request or a decoded mark calls for one, and then answers questions on
// refresh and support.
constexpr int16_t ITEM_CALL_ID = 9800;
constexpr int16_t ITEM_CONTEXT_INDEX = 9801;
constexpr int16_t ITEM_VIDEO_ALLOWED = 9802;
constexpr int16_t ITEM_SESSION_TIMER_PRESENT = 9803;
constexpr int16_t ITEM_NO_LONG_CALL_AUDIT = 9804;
constexpr int16_t ITEM_CALL_STATE = 9805;
constexpr int16_t ITEM_END = 9999;
// Room an item of the Call-ID is sized for whatever the Call-ID's length:
// the room left must be more than that.
constexpr int CALL_ID_ITEM_ROOM = 133;

// Writes one item when the room holds `need` bytes (more than `need` when
// `beyond`): false (traced) when not.
bool putItem(char*& cursor, int& encodedLen, int& remaining, int16_t tag, const void* value, int length, int need,
             bool beyond = false)
{
    // With `beyond` the room must exceed `need`: for the Call-ID's 133, 133 bytes left fail and
    // 134 pass. The check comes before the first write, so a refused item leaves the buffer, the
    // cursor and the counts as they were.
    if (remaining < need || (beyond && remaining == need))
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", remaining, tag, need);
        return false;
    }
    sipItemPutI16(cursor, tag);
    sipItemPutI16(cursor + 2, length);
    // The end item comes with a null value and length 0, and memcpy must not be given a null
    // pointer, so the copy is skipped and only the 4-byte header is written.
    if (length > 0)
        std::memcpy(cursor + 4, value, static_cast<std::size_t>(length));
    // The three counters move together by header plus value; a flag item of length 1, for
    // instance, advances the cursor by 5, adds 5 to the encoded length and takes 5 from the room.
    cursor += 4 + length;
    encodedLen += 4 + length;
    remaining -= 4 + length;
    return true;
}

// Copies a little-endian integer value of at most the field's width.
template <typename T>
void getValue(T& field, const char* value, int length)
{
    // The smaller of the item's length and the field's width is read, so a longer value loses its
    // high bytes and cannot overrun the field.
    const int n = length < static_cast<int>(sizeof(T)) ? length : static_cast<int>(sizeof(T));
    uint64_t v = 0;
    // Runs from the highest byte down, so the first byte ends up lowest: for the bytes 2A 01, v is
    // 0x01 and then 0x012A, which is 298. A short value is filled up with zeros, not with its
    // sign.
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(value[i]);
    field = static_cast<T>(v);
}
} // namespace

// The timer's share is added under the same condition under which encode writes the timer's items:
// the context is given and a timer is linked to it. If one condition changes, the other has to
// follow.
unsigned int cSipBaseCallpAppl::addEncodeBufferLength(cSipContext* ctx)
{
    const cSipSessionTimer* timer = ctx != nullptr ? findSessionTimerByContext(ctx) : nullptr;
    return 199 + (timer != nullptr ? static_cast<unsigned int>(cSipSessionTimer::addEncodeBufferLength()) : 0u);
}

// Each item is written by putItem, and the first one that finds no room ends the method with 1.
// The items before it stay in the buffer and the cursor stays behind them, so on a nonzero result
// the caller holds a partial stream without an end item.
int cSipBaseCallpAppl::encode(cSipContext* ctx, char*& cursor, int& encodedLen, int& remaining)
{
    cSipBaseAppl::encode(cursor, encodedLen, remaining);
    const int keyLen = static_cast<int>(strnlen(m_callId, KEY_LEN));
    // The terminating zero is sent with the key, hence keyLen + 1. For a key that fills all
    // KEY_LEN characters this reads m_callId[KEY_LEN], so the array has to hold a zero there.
    if (!putItem(cursor, encodedLen, remaining, ITEM_CALL_ID, m_callId, keyLen + 1, CALL_ID_ITEM_ROOM, true))
        return 1;
    const int32_t state = m_callState;
    // The last number is the full size of the item: 4 bytes of header plus the value, so 8 for a
    // 32-bit integer and 5 for a one-byte flag.
    if (!putItem(cursor, encodedLen, remaining, ITEM_CALL_STATE, &state, 4, 8))
        return 1;
    const uint8_t video = m_videoCallAllowed ? 1 : 0;
    if (!putItem(cursor, encodedLen, remaining, ITEM_VIDEO_ALLOWED, &video, 1, 5))
        return 1;
    const uint8_t noAudit = m_noLongCallAudit ? 1 : 0;
    if (!putItem(cursor, encodedLen, remaining, ITEM_NO_LONG_CALL_AUDIT, &noAudit, 1, 5))
        return 1;
    if (ctx == nullptr)
    {
        SIP_SYNC_TRACE(SIP_TRC_INFO, "No Context associated");
    }
    else
    {
        const int32_t index = ctx->getIndex();
        // The index has to stand before the timer mark, because the decoder takes its current
        // context from this item and looks up or creates the timer with that context when it meets
        // the mark.
        if (!putItem(cursor, encodedLen, remaining, ITEM_CONTEXT_INDEX, &index, 4, 8))
            return 1;
        if (const cSipSessionTimer* timer = findSessionTimerByContext(ctx); timer != nullptr)
        {
            // The timer's items follow its mark without an end item of their
            // own: they stand last before the end item.
            const uint8_t present = 1;
            if (!putItem(cursor, encodedLen, remaining, ITEM_SESSION_TIMER_PRESENT, &present, 1, 5))
                return 1;
            SIP_SYNC_TRACE(SIP_TRC_INFO, "Syncing SessionTimer information for BaseCallAppl");
            if (const int rc = timer->encodeSipSessionTimer(cursor, encodedLen, remaining); rc != 0)
                return rc;
        }
        else
            SIP_SYNC_TRACE(SIP_TRC_INFO, "No SessionTimer instance associated with this BasecallAppl Ptr.");
    }
    if (!putItem(cursor, encodedLen, remaining, ITEM_END, nullptr, 0, 4))
        return 1;
    return 0;
}

// Reads items until the end item, the timer mark or the end of the data. A truncated header or an
// item longer than the data left also ends it with 0, and the fields decoded up to then keep their
// new values; a nonzero result comes from the session timer part alone.
int cSipBaseCallpAppl::sipDecodeBaseCallpAppl(cSipContext* ctx, cSipDialogBase* dialog, const char*& cursor,
                                              int& endOffset, int& offset)
{
    // The current context and dialog: the given ones, then those the
    // context item names; a session timer is made for them.
    while (offset < endOffset)
    {
        if (endOffset - offset < 4)
        {
            SIP_TRACE(SIP_TRC_ERROR, "truncated item header of %d bytes", endOffset - offset);
            return 0;
        }
        const int16_t tag = sipItemGetI16(cursor);
        const int16_t len = sipItemGetI16(cursor + 2);
        if (tag == TAG_STATE_TIME)
        {
            // This item is handed over with the cursor still on its header, unlike the others. The
            // base decoder has to move both the cursor and the offset past it, or the loop would
            // meet the same item again.
            cSipBaseAppl::decode(cursor, endOffset, offset);
            continue;
        }
        cursor += 4;
        offset += 4;
        // The length is a signed 16-bit value, so a negative one is refused before it can move the
        // cursor backwards or turn into a huge size in the cases below.
        if (len < 0 || len > endOffset - offset)
        {
            SIP_TRACE(SIP_TRC_ERROR, "item %d of len %d beyond the %d bytes left", tag, len, endOffset - offset);
            return 0;
        }
        switch (tag)
        {
        case ITEM_CALL_ID:
        {
            const int n = static_cast<int>(strnlen(cursor, static_cast<std::size_t>(len)));
            // The whole field is cleared first, so a shorter key leaves no tail of the former one.
            // At most KEY_LEN characters are then copied, and copying stops at the first zero in
            // the item.
            std::memset(m_callId, 0, sizeof m_callId);
            std::memcpy(m_callId, cursor, static_cast<std::size_t>(n < KEY_LEN ? n : KEY_LEN));
            SIP_SYNC_TRACE(SIP_TRC_INFO, "m_callId: [%s], pszStr after decoding CallId: [%p]", m_callId,
                      static_cast<const void*>(cursor + len));
            break;
        }
        case ITEM_CONTEXT_INDEX:
        {
            int32_t index = -1;
            getValue(index, cursor, len);
            SIP_SYNC_TRACE(SIP_TRC_INFO, "context index=%d", index);
            int rc = 0;
            // Replaces the context passed in, even by null when the index finds none; the timer
            // mark is then passed over. The dialog changes only when the context found has an
            // application, and it is used further down only to create a timer.
            ctx = cSipShmData::findContextByIndex(index, rc, true);
            if (ctx == nullptr)
                SIP_SYNC_TRACE(SIP_TRC_INFO, "Failed to get ctx by index. KLC syncs before the ctx. May be ok.");
            else if (cSipBaseCallpAppl* appl = ctx->getSipAppl(); appl != nullptr)
                dialog = appl->getDialog();
            break;
        }
        case ITEM_VIDEO_ALLOWED:
        {
            uint8_t v = 0;
            getValue(v, cursor, len);
            m_videoCallAllowed = v != 0;
            SIP_SYNC_TRACE(SIP_TRC_INFO, "videoAllowed = %d", m_videoCallAllowed ? 1 : 0);
            break;
        }
        case ITEM_NO_LONG_CALL_AUDIT:
        {
            uint8_t v = 0;
            getValue(v, cursor, len);
            m_noLongCallAudit = v != 0;
            SIP_SYNC_TRACE(SIP_TRC_INFO, "m_noLongCallAudit = %d", m_noLongCallAudit ? 1 : 0);
            break;
        }
        case ITEM_CALL_STATE:
        {
            int32_t state = m_callState;
            getValue(state, cursor, len);
            m_callState = static_cast<eApplCallState>(state);
            SIP_SYNC_TRACE(SIP_TRC_INFO, "m_callState: [%d]", state);
            break;
        }
        case ITEM_SESSION_TIMER_PRESENT:
        {
            SIP_SYNC_TRACE(SIP_TRC_INFO, "HDRTAG: eTagBCASessionTimerPresent of len %d rcvd", len);
            // Without a context the timer's items that follow are skipped
            // one by one as unknown.
            if (ctx == nullptr)
                break;
            // A timer already linked to this context is decoded into again, so repeated
            // synchronisation of one call does not add a second entry to the list.
            cSipSessionTimer* timer = findSessionTimerByContext(ctx);
            if (timer == nullptr)
            {
                timer = cSipSessionTimer::getNewSessionTimer(ctx, dialog);
                if (timer == nullptr)
                {
                    SIP_SYNC_TRACE(SIP_TRC_ERROR, "Unable to obtain session timer object");
                    return 1;
                }
                addSessionTimerToList(timer);
            }
            // This case returns instead of leaving the switch, so the common advance at the foot
            // of the loop is not reached and the mark's own value has to be skipped here before
            // the timer reads its items.
            cursor += len;
            offset += len;
            // The timer reads up to the end, the end item included.
            return timer->decodeSipSessionTimer(cursor, endOffset, offset);
        }
        case ITEM_END:
            SIP_SYNC_TRACE(SIP_TRC_INFO, "reached end of data for BaseCallAppl");
            cursor += len;
            offset += len;
            return 0;
        default:
            SIP_TRACE(SIP_TRC_INFO, "UNKNOWN TAG %d of len %d Rcvd. May be Session Timer data that didn't get decoded.",
                      tag, len);
            break;
        }
        cursor += len;
        offset += len;
    }
    return 0;
}

// ---- session-timer links ----------------------------------------------------

namespace
{
// Walks the list from its first element for at most its count, stopping at
// an end link or an index that does not resolve; the first match or null.
template <typename F>
cSipSessionTimer* findTimer(const cDynShmLinkedList<cSipSessionTimer>& list, F&& matches)
{
    SIP_TRACE(SIP_TRC_DETAIL, "Number of Session Timer Service Instances: %d", list.count());
    cSipSessionTimer* timer = list.first();
    // The count bounds the walk as well as the end link does, so links that run in a circle cannot
    // keep it going: with a count of 3 at most three timers are tested.
    for (int32_t i = 0; timer != nullptr && i < list.count(); ++i, timer = list.nextOf(timer))
        if (matches(*timer))
            return timer;
    return nullptr;
}
} // namespace

// The list holds handles, not pointers. Duplicates are not checked for here; the callers in this
// file look the context up first and add a timer only when none was found.
void cSipBaseCallpAppl::addSessionTimerToList(cSipSessionTimer* timer)
{
    if (timer != nullptr)
        m_sessionTimerList.addBack(cDynShmResolve<cSipSessionTimer>::handleOf(timer));
}

// A null dialog is not refused: it matches the first timer that has no dialog linked yet.
cSipSessionTimer* cSipBaseCallpAppl::findSessionTimerByDialog(cSipDialogBase* dialog)
{
    return findTimer(m_sessionTimerList, [dialog](const cSipSessionTimer& t) { return t.getDialog() == dialog; });
}

cSipSessionTimer* cSipBaseCallpAppl::findSessionTimerByContext(cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "context is NULL");
        return nullptr;
    }
    return findTimer(m_sessionTimerList, [ctx](const cSipSessionTimer& t) { return t.getContext() == ctx; });
}

// The dialog decides alone when it is given. If no timer belongs to it the result is null, and the
// context is not tried as a second choice.
cSipSessionTimer* cSipBaseCallpAppl::findSessionTimerByContextDialog(cSipContext* ctx, cSipDialogBase* dialog)
{
    if (dialog != nullptr)
        return findSessionTimerByDialog(dialog);
    return ctx != nullptr ? findSessionTimerByContext(ctx) : nullptr;
}

void cSipBaseCallpAppl::setSessionTimerDialog(cSipContext* ctx, cSipDialogBase* dialog)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Context is NULL", "setSessionTimerDialog");
        return;
    }
    cSipSessionTimer* timer = findSessionTimerByContext(ctx);
    if (timer == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "No session timer found");
        return;
    }
    // The link is set once: a timer that already has a dialog keeps it, whatever dialog is passed
    // in later.
    if (timer->getDialog() != nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "Link dialog:%s [%p] to Session timer[%p] and context[%p]",
              dialog != nullptr ? dialog->getKey() : "", static_cast<void*>(dialog), static_cast<void*>(timer),
              static_cast<void*>(ctx));
    timer->setDialog(dialog);
}

bool cSipBaseCallpAppl::getSTSupported(cSipContext* ctx)
{
    const cSipSessionTimer* timer = findSessionTimerByContext(ctx);
    const bool supported = timer != nullptr && timer->EPsessionTimerSupported;
    SIP_TRACE(SIP_TRC_DETAIL, "SessionTimerSupported = %d", supported ? 1 : 0);
    return supported;
}

// Without a timer for the context nothing is stored, and getSTSupported goes on answering false.
void cSipBaseCallpAppl::setSTSupported(cSipContext* ctx, bool supported)
{
    if (cSipSessionTimer* timer = findSessionTimerByContext(ctx); timer != nullptr)
        timer->EPsessionTimerSupported = supported;
    SIP_TRACE(SIP_TRC_DETAIL, "SessionTimerSupported = %d", supported ? 1 : 0);
}

bool cSipBaseCallpAppl::stRefreshSent(cSipContext* ctx)
{
    const cSipSessionTimer* timer = findSessionTimerByContext(ctx);
    const bool sent = timer != nullptr && timer->SessionRefreshSent;
    SIP_TRACE(SIP_TRC_INFO, "RefreshSent %d", sent ? 1 : 0);
    return sent;
}

// Settles whether session timers are suppressed and stores a positive answer in the context. From
// eCompleted on the stored answer is returned without asking the operation mode again; before that
// the mode can set it. Nothing here sets it back to 0, so one positive answer holds for later
// calls with the same context.
bool cSipBaseCallpAppl::suppressSessionTimer(cSipContext* ctx)
{
    if (ctx == nullptr)
        return false;
    if (ctx->getCallState() >= eCompleted)
        return ctx->m_suppressSessionTimer != 0;
    int status = 0;
    if (CheckOperationMode(28, &status) && status == 0)
    {
        ctx->m_suppressSessionTimer = 1;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(),
                       "INFO: New call - suppressSessionTimer = %d", 1);
        return true;
    }
    return ctx->m_suppressSessionTimer != 0;
}

// True means that the request may go on, which is also the answer when the feature is not
// supported or is suppressed. A timer is created on the first request that needs one and found
// again by its context on later ones.
bool cSipBaseCallpAppl::sipSessiontTimerRequestVerification(cSipContext* ctx, cSipDialogBase* dialog, cSip* msg,
                                                            cSdpNegotiator* sdp)
{
    bool result = true;
    if (!applicationSupportSessionTimerFeature() || suppressSessionTimer(ctx))
        return result;
    const bool traced = ctx->isCallTraced();
    cSipSessionTimer* timer = findSessionTimerByContext(ctx);
    if (timer == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "No Session Timer Instance Allocated Yet");
        timer = cSipSessionTimer::verifySessionTimerEnabled(ctx, dialog, msg, result);
        // The verification reports through `result` as well as through the returned timer. A
        // refusal leaves before the timer is put on the list; a null timer with a true result
        // means that the call simply runs without one.
        if (!result)
            return result;
        if (timer == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "Session Timers are disabled for this call");
            return result;
        }
        addSessionTimerToList(timer);
    }
    if (msg != nullptr && msg->getMethodToken() == SIP_TOKEN_UPDATE)
    {
        // With UPDATE refresh switched off the message is not given to the timer and the result
        // stays true, so the request itself is not refused.
        if (sipControl.m_updateMethodSessionTiming)
            result = timer->processSessionTimerData(msg);
        else
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(),
                           "Session Refresh through SIP UPDATE request is disabled");
    }
    else
        result = timer->processSessionTimerInviteData(msg, sdp);
    if (!result)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "Stop processing this INVITE");
    return result;
}
