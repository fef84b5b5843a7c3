// The basic call application's copy to the partner node: once the call is
// answered and active, the application's data (key, contact trial flag,
// side, peer context, then the base part) and its current dialog travel as
// two messages of data type 13; the partner finds the application by its key
// and fills it.
//
// A received record is checked whole before anything of it is applied: an
// item that runs past the record drops the record, and each value is copied
// at most to its field's width.
#include "sipCallAppl.h"
#include "sipAnswerAfterPartnerCopy.h"

#include "OpLog.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEncodeDecode.h"
#include "sipNNIAppl.h"
#include "sipPartnerCopy.h"
#include "sipQsigAppl.h"
#include "sipResolver.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A record is one cSyncHeader followed by items, each a sipEncodeDecode::Header and miLen bytes of
// value.
constexpr int kHeaderBytes = static_cast<int>(sizeof(cSyncHeader));
constexpr int kItemHead = static_cast<int>(sizeof(sipEncodeDecode::Header));

void putHeader(char* at, int32_t operation)
{
    const cSyncHeader header{eDataCallAppl, operation, 0};
    std::memcpy(at, &header, sizeof header);
}

// Items follow one another without padding, so a head may lie at any address and is copied out
// instead of being read through a cast pointer. The caller must have made sure that kItemHead
// bytes are left.
sipEncodeDecode::Header itemAt(const char* at)
{
    sipEncodeDecode::Header h{};
    std::memcpy(&h, at, sizeof h);
    return h;
}
} // namespace

// True only if the items fill the length exactly; an empty record passes. With two heads and 5
// bytes in all, a first item of 5 bytes leaves room for just the second head, whose miLen must
// then be 0.
bool sipSyncItemsInside(const char* items, int length)
{
    int offset = 0;
    while (offset < length)
    {
        if (length - offset < kItemHead)
            return false;
        const sipEncodeDecode::Header h = itemAt(items + offset);
        // A negative length would move the offset backwards. The upper bound is formed by
        // subtracting from the space left, so a very large miLen cannot overflow a sum.
        if (h.miLen < 0 || h.miLen > length - offset - kItemHead)
            return false;
        offset += kItemHead + h.miLen;
    }
    return true;
}

namespace
{
// Copies a received value into a field: at most the field's width; a
// shorter value fills the low bytes.
template <typename T>
void copyBounded(T& field, const char* value, int length)
{
    // Starting from zero clears the bytes a shorter value does not bring, so nothing of the old
    // field remains. For a 4-byte field, 2 received bytes leave the other two 0, and of 8 received
    // bytes the first 4 are used.
    T v{};
    std::memcpy(&v, value, static_cast<std::size_t>(length < static_cast<int>(sizeof v) ? length
                                                                                            : static_cast<int>(sizeof v)));
    field = v;
}
} // namespace

// Type 0 is accepted in group 1, and any other type in a group other than 1. An index of -1 means
// no context and gives false.
bool cSipCallAppl::isContextOfThisGroup() const
{
    // Range 0 is the lower context table, group 1's.
    return m_context.m_index != -1 && (m_context.m_type == 0) == (getSipGroupId() == 1);
}

void cSipCallAppl::sipPostEventSyncActions()
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "no context found - no post processing performed");
        return;
    }
    // Both states are needed: postProcessInvite200OKResponse sets APPL_CALL_ACTIVE before the
    // engine has handled the answer, so the application state alone would allow the copy too
    // early.
    if (ctx->getCallState() == eCompleted && getCallState() == APPL_CALL_ACTIVE)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "SYNC-CALLAPPL: Syncing callAppl call-block.");
        sipApplSync();
    }
}

// Has to keep pace with encodeSipCallAppl. The values of its own four items take the key length
// plus 10 bytes, besides their heads and the sync header, and the base class adds its part. An
// item added there needs room here, or encodeObj refuses it and no copy is sent.
unsigned int cSipCallAppl::addEncodeBufferLength(cSipContext* ctx)
{
    return static_cast<unsigned int>(strnlen(m_callId, KEY_LEN)) + 46 + cSipBaseCallpAppl::addEncodeBufferLength(ctx);
}

// Writes the application's own items and then the base part. cursor, used and remaining are passed
// by reference and move on with each item, so on success used is the length to send. After a
// failure the buffer holds an incomplete record and must not be queued.
int cSipCallAppl::encodeSipCallAppl(char*& cursor, int& used, int& remaining)
{
    if (!isContextOfThisGroup())
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "Context is not from this process group's context table. Call belongs to other "
                  "process group.");
        return 1;
    }
    const int keyLen = static_cast<int>(strnlen(m_callId, KEY_LEN));
    // The flag travels as one byte of 0 or 1, whatever width bool has.
    const uint8_t mc = m_mcEnabled ? 1 : 0;
    struct
    {
        int16_t tag;
        const void* value;
        int16_t length;
    } const items[] = {
        {TAG_CALL_APPL_KEY, m_callId, static_cast<int16_t>(keyLen + 1)},
        {TAG_CALL_APPL_MC_ENABLED, &mc, 1},
        {TAG_CALL_APPL_SIDE, &m_side, 4},
        {TAG_CALL_APPL_CTX_PEER, &m_ctxPeer, 4},
    };
    for (const auto& item : items)
    {
        if (sipEncodeDecode::encodeObj(cursor, remaining, item.value, item.length, item.tag, used) != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", remaining, item.tag, item.length);
            return 1;
        }
    }
    // The base part has to come last: decodeSipCallAppl passes everything from TAG_STATE_TIME on
    // to the base decoder, so an item of this class placed behind it would not reach its own
    // switch.
    return encode(getCallContext(), cursor, used, remaining);
}

bool cSipCallAppl::sipApplSync()
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to get application context!");
        return false;
    }
    const int size = static_cast<int>(addEncodeBufferLength(ctx));
    char* buffer = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(size)));
    if (buffer == nullptr)
        return false;
    putHeader(buffer, eOpSendSipCallApplData);
    char* cursor = buffer + kHeaderBytes;
    int used = kHeaderBytes;
    int remaining = size - kHeaderBytes;
    if (encodeSipCallAppl(cursor, used, remaining) != 0)
    {
        std::free(buffer);
        return false;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Adding SyncMsg of len %d to Sync Queue.", used);
    // Only the used bytes are queued, which may be fewer than were allocated. From here on this
    // method no longer touches or frees the buffer; it does so only when encoding fails.
    sipEncodeDecode::addToSyncQueue(buffer, used, false);
    // The dialog follows the application record as a message of its own. The result stays true
    // even if dialogSync finds nothing to send.
    dialogSync(ctx);
    return true;
}

// Sends just the active dialog, behind a prefix of sync header and application key, so the partner
// can find the application before it decodes the dialog.
void cSipCallAppl::dialogSync(cSipContext*)
{
    if (!isContextOfThisGroup())
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "Context is not from this process group's context table. Call belongs to other "
                  "process group.");
        return;
    }
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "No active dialog associated with this applicaiton");
        return;
    }
    // A process copies only dialogs of its own side: the creation flag must agree with
    // activeProcess. A dialog flagged as created by the active process is thus skipped when
    // activeProcess is false.
    const bool dialogOfActive = (dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0;
    if (dialogOfActive != activeProcess)
    {
        SIP_TRACE(SIP_TRC_INFO, "Dialog %p belongs to other uagate, activeProcess=%d, dialog active "
                                "process=%d", static_cast<void*>(dialog), activeProcess, dialogOfActive);
        return;
    }
    const int keyLen = static_cast<int>(strnlen(m_callId, KEY_LEN));
    char* prefix = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(keyLen + 27)));
    if (prefix == nullptr)
        return;
    putHeader(prefix, eOpSendDialogData);
    char* cursor = prefix + kHeaderBytes;
    int used = kHeaderBytes;
    // Must be the size allocated above, less the header already written. If one changes, the other
    // has to follow, or encodeObj works with a wrong limit.
    int remaining = keyLen + 27 - kHeaderBytes;
    sipEncodeDecode::encodeObj(cursor, remaining, m_callId, static_cast<int16_t>(keyLen + 1), TAG_CALL_APPL_KEY,
                               used);
    // The prefix is freed right after this call, so bulkSync must have taken what it needs from it
    // by the time it returns.
    dialog->bulkSync(prefix, used);
    std::free(prefix);
}

// Finds the application a record belongs to, or makes it when only the call's context exists. Both
// decoders use it, so whichever message arrives first can create the application. Items before the
// key are skipped; a bad length, a missing key, an unusable application or an unknown context
// gives null.
cSipCallAppl* cSipCallAppl::extractCallApplFromSyncBuffer(const char* items, int length)
{
    int offset = 0;
    while (offset + kItemHead <= length)
    {
        const sipEncodeDecode::Header h = itemAt(items + offset);
        if (h.miLen < 0 || h.miLen > length - offset - kItemHead)
            return nullptr;
        if (h.meTag == TAG_CALL_APPL_KEY)
        {
            char key[KEY_LEN + 1];
            // The size of the local array limits the copy, however long the received key claims to
            // be.
            sipEncodeDecode::decodeStr(key, items + offset + kItemHead, h.miLen, sizeof key);
            int rc = 0;
            if (cSipCallAppl* appl = cSipShmData::findSipCallApplByKey(key, rc))
                return sipPartnerCopyUsable(appl, sipShmApplOfThisGroup(appl), "call application") ? appl
                                                                                                  : nullptr;
            // The call's context was copied first: its application is made
            // here under the same key.
            cSipContext* ctx = cSipShmData::findContextByCallId(key, rc, false);
            if (ctx == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "Unable to find sipContext for key %s", key);
                return nullptr;
            }
            cSipCallAppl* appl = getNewSipCallAppl(key, ctx);
            if (appl == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "Unable to allocate call application for key %s", key);
                OpLogReport("uagate", __LINE__, 29, 1, 2294091,
                            "Unable to allocate %s application to decode message from partner node - key %s",
                            "non-keyset (CallAppl)", key);
            }
            return appl;
        }
        offset += kItemHead + h.miLen;
    }
    return nullptr;
}

// Applies a received application record in three steps: check that all items fit, find or make the
// application, then store item by item. A record refused in the first step has not created or
// changed an application.
int cSipCallAppl::decodeSipCallAppl(const char* items, int length)
{
    if (!sipSyncItemsInside(items, length))
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s_%d] call application record of %d bytes with an item past its end: dropped",
                  "sipCallApplSync", __LINE__, length);
        return 1;
    }
    cSipCallAppl* appl = extractCallApplFromSyncBuffer(items, length);
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could not find call appl");
        return 1;
    }
    cSipContext* ctx = appl->getCallContext();
    // A context of the other group belongs to another process, so the record is refused before a
    // field is written. An application without a context is let through.
    if (ctx != nullptr && !appl->isContextOfThisGroup())
    {
        SIP_TRACE(SIP_TRC_ERROR, "Call Appl %p linked to ctx %p owned by another process", static_cast<void*>(appl), static_cast<void*>(ctx));
        return 1;
    }
    int offset = 0;
    const char* cursor = items;
    while (offset < length)
    {
        const sipEncodeDecode::Header h = itemAt(cursor);
        // This tag opens the base part. The base decoder takes over at the present cursor and
        // offset, and its result becomes the result of the whole record.
        if (h.meTag == cSipBaseAppl::TAG_STATE_TIME)
            return appl->sipDecodeBaseCallpAppl(ctx, appl->getActiveDialog(), cursor, length, offset);
        const char* value = cursor + kItemHead;
        switch (h.meTag)
        {
        case TAG_CALL_APPL_MC_ENABLED:
        {
            uint8_t mc = 0;
            copyBounded(mc, value, h.miLen);
            appl->m_mcEnabled = mc != 0;
            SIP_TRACE(SIP_TRC_DETAIL, "m_mcEnabled = %d",
                      appl->m_mcEnabled);
            break;
        }
        case TAG_CALL_APPL_SIDE:
            copyBounded(appl->m_side, value, h.miLen);
            SIP_TRACE(SIP_TRC_DETAIL, "m_side = %d",
                      appl->m_side);
            break;
        case TAG_CALL_APPL_CTX_PEER:
            copyBounded(appl->m_ctxPeer, value, h.miLen);
            SIP_TRACE(SIP_TRC_DETAIL, "m_ctxPeer = %d",
                      appl->m_ctxPeer);
            break;
        // The key item also comes this way, as it was already used to find the application.
        // Unknown tags are stepped over by their length, so a record with additional items can
        // still be read.
        default:
            SIP_TRACE(SIP_TRC_DETAIL, "Received Header with unknown  meTag = %d, miLen = %d, ilen = %d", h.meTag, h.miLen, length - offset);
            break;
        }
        // cursor and offset have to advance by the same amount: the first says where to read, the
        // second when to stop, and the base decoder gets both.
        cursor += kItemHead + h.miLen;
        offset += kItemHead + h.miLen;
    }
    return 0;
}

// Takes a dialog message apart: the key names the application, and the bytes behind the key item
// are the dialog's own data. The decoded dialog is then linked to the application according to
// what its list already holds.
int cSipCallAppl::decodeSipCallApplDialogList(const char* items, int length)
{
    cSipCallAppl* appl = extractCallApplFromSyncBuffer(items, length);
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could not find call appl");
        return 1;
    }
    int offset = 0;
    bool keyFound = false;
    while (!keyFound && offset + kItemHead <= length)
    {
        const sipEncodeDecode::Header h = itemAt(items + offset);
        // A length of 0 is refused as well here, although sipSyncItemsInside accepts it.
        if (h.miLen <= 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "hdr.miLen %d is <= 0",
                      h.miLen);
            return 1;
        }
        keyFound = h.meTag == TAG_CALL_APPL_KEY;
        // The search for the application has already checked each length up to and including the
        // key item, so this offset cannot pass the end of the record.
        offset += kItemHead + h.miLen;
    }
    if (!keyFound)
        return 0;
    SIP_TRACE(SIP_TRC_DETAIL, "Decode msg of Len %d passed to Dialog Decoder", length - offset);
    cSipDialogBase* dialog = cSipDialogBase::decode(items + offset, length - offset);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get Dialog Ptr after syncing dialog for key %s", appl->getKey());
        return 0;
    }
    // A repeated copy of the active dialog was filled in place by the decoder, so list, active
    // dialog and parent stay as they are and only the session timer is set below.
    if (dialog == appl->getActiveDialog())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Dialog is already linked to CallAppl - no need to include in list again");
    }
    else if (appl->dialogList().count() > 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CallAppl dialog list has a dialog but new one is received ! (count=%d)", appl->dialogList().count());
        // The application already has a dialog, so the new one just joins the list and gets its
        // parent. The active dialog is not replaced.
        appl->sipAddDialogIfNotPresent(dialog);
        dialog->m_parent.Set(appl);
    }
    else
    {
        appl->sipAddDialogToList(dialog);
        // With an empty list the received dialog becomes the active one as well, so that a later
        // copy of it takes the first branch above.
        appl->setActiveDialog(dialog);
        dialog->m_parent.Set(appl);
        SIP_TRACE(SIP_TRC_DETAIL, "UPDATING DIALOG BLOCK with CallApplPtr");
    }
    appl->setSessionTimerDialog(appl->getCallContext(), dialog);
    return 0;
}

namespace
{
// Chooses the decoder by the operation that putHeader wrote at the sending node. The decoders'
// results are not used, since they trace their own failures.
void handleCallApplMsg(const cSyncHeader& header, const char* items, int len)
{
    switch (header.operation())
    {
    case eOpSendSipCallApplData:
        SIP_TRACE(SIP_TRC_DETAIL, "eOpSendCallApplData Sync Operation rcvd. Decode the sync data.");
        cSipCallAppl::decodeSipCallAppl(items, len);
        break;
    case eOpSendDialogData:
        SIP_TRACE(SIP_TRC_DETAIL, "eOpSendDialogData Sync Operation rcvd. Decode the sync data.");
        cSipCallAppl::decodeSipCallApplDialogList(items, len);
        break;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Unknown Call Appl Sync operation = %d", header.meOperation);
        break;
    }
}

// Works like handleCallApplMsg, but the Qsig decoders are also given the operation from the
// header.
void handleQsigApplMsg(const cSyncHeader& header, const char* items, int len)
{
    switch (header.operation())
    {
    case eOpSendSipQsigApplData:
        SIP_TRACE(SIP_TRC_DETAIL, "eOpSendQsigApplData Sync Operation rcvd. Decode the sync data.");
        cSipQsigAppl::decodeSipQsigAppl(items, len, header.meOperation);
        break;
    case eOpSendDialogData:
        SIP_TRACE(SIP_TRC_DETAIL, "eOpSendDialogData Sync Operation rcvd. Decode the sync data.");
        cSipQsigAppl::decodeSipQsigApplDialogList(items, len, header.meOperation);
        break;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Unknown Qsig Appl Sync operation = %d", header.meOperation);
        break;
    }
}

void handleNNIApplMsg(const cSyncHeader& header, const char* items, int len)
{
    cSipNNIAppl::decode(items, len, header.meOperation);
}
} // namespace

// Ties each data type to its handler: a record headed eDataCallAppl by putHeader reaches
// handleCallApplMsg on the partner. A new kind of application data needs its handler entered here.
void sipRegisterApplSync()
{
    sipEncodeDecode::setSyncHandler(eDataCallAppl, &handleCallApplMsg);
    sipEncodeDecode::setSyncHandler(eDataNNIAppl, &handleNNIApplMsg);
    sipEncodeDecode::setSyncHandler(eDataQsigAppl, &handleQsigApplMsg);
    sipRegisterPartnerCopyCheck();
}
