// The trunk application's copy to the partner node (data type 20): the
// record (context index, key, the endpoint flags in the compact or the full
// form, the base part, the end item), the delete of the copy and the leg's
// dialog. The partner finds the application through the call context it
// already holds, or makes it under the context's Call-ID.
//
// Every received item is checked against the bytes left before it is read;
// a value is copied at most to its field's width.
#include "sipNNIAppl.h"

#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipPartnerCopy.h"
#include "sipResolver.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr int kHeaderBytes = static_cast<int>(sizeof(cSyncHeader));
constexpr int kItemHead = static_cast<int>(sizeof(sipEncodeDecode::Header));
// Room the key item needs, whatever the key's length.
constexpr int kKeyItemRoom = 134;
constexpr int kMaxItems = 1000;

const char* opName(int32_t op)
{
    switch (op)
    {
    case eOpSendNNIAppData: return "eOpSendNNIAppData";
    case cSipNNIAppl::OP_DELETE_NNI_APP_DATA: return "eOpDeleteNNIAppData";
    case eOpSendDialogData: return "eOpSendDialogData";
    default: return "unknown";
    }
}

// Where the base part of a trunk application lies in it: the context holds
// the base's address, and no cast through an object of another process is
// made.
std::ptrdiff_t baseOffset()
{
    static const std::ptrdiff_t at = [] {
        alignas(cSipNNIAppl) unsigned char probe[sizeof(cSipNNIAppl)] = {};
        auto* t = ::new (static_cast<void*>(probe)) cSipNNIAppl(sDynShmRestore{});
        return reinterpret_cast<char*>(static_cast<cSipBaseCallpAppl*>(t)) - reinterpret_cast<char*>(t);
    }();
    return at;
}

void putHeader(char* at, int32_t operation)
{
    const cSyncHeader header{eDataNNIAppl, operation, 0};
    std::memcpy(at, &header, sizeof header);
}
} // namespace

bool cSipNNIAppl::isContextOfThisGroup() const
{
    return m_context.m_index != -1 && (m_context.m_type == 0) == (getSipGroupId() == 1);
}

void cSipNNIAppl::sipPostEventSyncActions()
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "no context found - no post processing performed");
        return;
    }
    if (ctx->getCallState() != eCompleted)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "SYNC-NNIAPPL: state not COMPLETED - NO Syncing");
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "SYNC-NNIAPPL: Syncing NNIAppl");
    syncNNIApp(false);
}

int cSipNNIAppl::encode(char*& cursor, int& length, bool full)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No context associated with NNI appl %p", static_cast<void*>(this));
        return 1;
    }
    if (!isContextOfThisGroup())
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "Context is not from this process group's context table. Call belongs to other process group.");
        return 1;
    }
    int remaining = length;
    int used = 0;
    const int32_t index = ctx->getIndex();
    SIP_TRACE(SIP_TRC_DETAIL, "cSipNNIApp::encode Context index = %d \n", index);
    if (sipEncodeDecode::encodeObj(cursor, remaining, &index, 4, TAG_NNI_CTX_IDX, used) != 0)
        return 1;
    if (remaining < kKeyItemRoom)
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", remaining, TAG_NNI_CALL_ID,
                  kKeyItemRoom - 1);
        return 1;
    }
    const int keyLen = static_cast<int>(strnlen(m_callId, KEY_LEN));
    sipEncodeDecode::encodeObj(cursor, remaining, m_callId, static_cast<int16_t>(keyLen + 1), TAG_NNI_CALL_ID, used);
    if (full)
    {
        const uint8_t flags[] = {m_bits.m_xlaEpAttrGenerateReason,  m_bits.m_xlaEpAttrSendReasonForQ850,
                                 m_bits.m_xlaEpAttrSendReasonForSip, m_bits.m_contactUser,
                                 m_bits.m_xlaEndpointReroutingAttr,  m_bits.m_uceSurveillanceInfoRcvd};
        static const char* const kNames[] = {"m_xlaEpAttrGenerateReason",  "m_xlaEpAttrSendReasonForQ850",
                                             "m_xlaEpAttrSendReasonForSip", "m_contactUser",
                                             "m_xlaEndpointReroutingAttr",  "m_uceSurveillanceInfoRcvd"};
        for (int i = 0; i < 6; ++i)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "cSipNNIApp::encode %s = %d \n", kNames[i], flags[i]);
            if (sipEncodeDecode::encodeObj(cursor, remaining, &flags[i], 1,
                                           static_cast<int16_t>(TAG_NNI_GENERATE_REASON + i), used) != 0)
                return 1;
        }
    }
    else if (sipEncodeDecode::encodeObj(cursor, remaining, &m_bits, 3, TAG_NNI_BITS, used) != 0)
    {
        return 1;
    }
    const int rc = cSipBaseCallpAppl::encode(ctx, cursor, used, remaining);
    if (rc != 0)
        return rc;
    if (sipEncodeDecode::encodeObj(cursor, remaining, nullptr, 0, TAG_NNI_END, used) != 0)
        return 1;
    length = used;
    return 0;
}

int cSipNNIAppl::syncNNIApp(bool full)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No context associated with NNI appl %p", static_cast<void*>(this));
        return 1;
    }
    const int size = static_cast<int>(addEncodeBufferLength(ctx)) + (full ? 890 : 850);
    char* buffer = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(size)));
    if (buffer == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "FAILED TO ALLOCATE MEMORY FOR NNI APPL.");
        return 1;
    }
    putHeader(buffer, eOpSendNNIAppData);
    char* cursor = buffer + kHeaderBytes;
    int length = size - kHeaderBytes;
    if (encode(cursor, length, full) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipNNIAppl::bulSync: BULK Sync encoding error.");
        std::free(buffer);
        return 1;
    }
    const int total = static_cast<int>(cursor - buffer);
    SIP_TRACE(SIP_TRC_DETAIL, "NNIAppl: about to send %d bytes", total);
    sipEncodeDecode::addToSyncQueue(buffer, total, false);
    if (cSipDialogBase* dialog = getActiveDialog())
    {
        char prefix[kHeaderBytes + kItemHead + 4] = {};
        putHeader(prefix, eOpSendDialogData);
        char* at = prefix + kHeaderBytes;
        int room = kItemHead + 4;
        int used = kHeaderBytes;
        const int32_t index = ctx->getIndex();
        sipEncodeDecode::encodeObj(at, room, &index, 4, TAG_NNI_CTX_IDX, used);
        dialog->bulkSync(prefix, used);
    }
    return 0;
}

int cSipNNIAppl::decode(const char*& cursor, int& remaining, int32_t operation)
{
    SIP_TRACE(SIP_TRC_DETAIL, "Decoding %d bytes of cSipNNIAppl related data, operation = %s", remaining,
              opName(operation));
    sipEncodeDecode::Header head{};
    if (remaining < kItemHead + 4 || (std::memcpy(&head, cursor, sizeof head), head.meTag != TAG_NNI_CTX_IDX) ||
        head.miLen != 4)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Did not get context index as first element of data");
        return 1;
    }
    int32_t index = 0;
    std::memcpy(&index, cursor + kItemHead, sizeof index);
    cursor += kItemHead + 4;
    remaining -= kItemHead + 4;
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, true);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "The context with idx %d not active - rc = %d", index, rc);
        return 1;
    }
    cSipNNIAppl* appl = nullptr;
    if (cSipBaseCallpAppl* existing = ctx->getSipAppl())
    {
        // The context's application is judged by where it lies and by its
        // data before anything of it is called: it may carry another
        // process's vtable.
        appl = reinterpret_cast<cSipNNIAppl*>(reinterpret_cast<char*>(existing) - baseOffset());
        if (pSipDynShmData == nullptr || pSipDynShmData->getSipNNIApplIndex(appl) < 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Application saved in context not NNI Appl");
            return 1;
        }
        if (!sipPartnerCopyUsable(appl, sipShmApplOfThisGroup(appl), "trunk application") ||
            !appl->isContextOfThisGroup())
        {
            SIP_TRACE(SIP_TRC_ERROR, "NNI Appl %p linked to ctx %p owned by another process",
                      static_cast<void*>(appl), static_cast<void*>(ctx));
            return 1;
        }
    }
    else
    {
        if (operation == OP_DELETE_NNI_APP_DATA)
        {
            SIP_TRACE(SIP_TRC_INFO, "NNI Application does not exist - nothing to delete");
            return 0;
        }
        // A record cut short creates nothing. A record of the context index
        // alone makes the application and is then refused for its missing
        // data.
        if (operation == eOpSendNNIAppData && remaining > 0 && !sipSyncItemsInside(cursor, remaining))
        {
            SIP_TRACE(SIP_TRC_ERROR, "NNI record of %d bytes with an item past its end: dropped", remaining);
            return 1;
        }
        char key[KEY_LEN + 1];
        std::memset(key, 0, sizeof key);
        std::snprintf(key, sizeof key, "%s", ctx->getCallId());
        appl = getNewSipNNIAppl(key, ctx);
        if (appl == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Failed to allocate a new NNI Appl - rc = %d", 1);
            return 1;
        }
        SIP_TRACE(SIP_TRC_DETAIL, "pNNIApp = %p, sipContext = %p", static_cast<void*>(appl), static_cast<void*>(ctx));
    }
    switch (operation)
    {
    case eOpSendNNIAppData:
        return appl->decodeItems(ctx, cursor, remaining);
    case OP_DELETE_NNI_APP_DATA:
        SIP_TRACE(SIP_TRC_INFO, "Deleting NNI App with key %s", appl->getKey());
        appl->sipFreeAppl();
        ctx->setSipAppl(nullptr);
        ctx->setApplKind(SIP_APPL_NONE);
        return 0;
    case eOpSendDialogData:
    {
        cSipDialogBase* dialog = cSipDialogBase::decode(cursor, remaining);
        if (dialog != nullptr)
        {
            dialog->m_parent.Set(appl);
            appl->setActiveDialog(dialog);
            // The call's session timer refreshes on this dialog after a
            // switch-over.
            appl->setSessionTimerDialog(ctx, dialog);
        }
        cursor += remaining;
        remaining = 0;
        return 0;
    }
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Sync msg has unknown operation %d", operation);
        return 0;
    }
}

int cSipNNIAppl::decodeItems(cSipContext* ctx, const char*& cursor, int& remaining)
{
    if (remaining <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No data. but data was expected.");
        remaining = 0;
        return 1;
    }
    for (int items = 0; items < kMaxItems && remaining >= kItemHead; ++items)
    {
        sipEncodeDecode::Header head{};
        std::memcpy(&head, cursor, sizeof head);
        if (head.meTag == cSipBaseAppl::TAG_STATE_TIME)
        {
            int consumed = 0;
            int end = remaining;
            sipDecodeBaseCallpAppl(ctx, getActiveDialog(), cursor, end, consumed);
            remaining -= consumed;
            if (consumed == 0)
                return 0;
            continue;
        }
        if (head.miLen < 0 || head.miLen > remaining - kItemHead)
        {
            SIP_TRACE(SIP_TRC_ERROR, "item %d of length %d beyond the %d bytes left", head.meTag, head.miLen,
                      remaining - kItemHead);
            return 1;
        }
        const char* value = cursor + kItemHead;
        switch (head.meTag)
        {
        case TAG_NNI_CALL_ID:
            SIP_TRACE(SIP_TRC_DETAIL, "Received Tag = eTagNNICallId");
            break;
        case TAG_NNI_CTX_IDX:
            SIP_TRACE(SIP_TRC_DETAIL, "Received Duplicate Tag = eTagNNICtxIdx");
            break;
        case TAG_NNI_BITS:
            std::memcpy(&m_bits, value, static_cast<std::size_t>(head.miLen < 3 ? head.miLen : 3));
            break;
        case TAG_NNI_GENERATE_REASON:
        case TAG_NNI_GENERATE_REASON + 1:
        case TAG_NNI_GENERATE_REASON + 2:
        case TAG_NNI_GENERATE_REASON + 3:
        case TAG_NNI_GENERATE_REASON + 4:
        case TAG_NNI_GENERATE_REASON + 5:
        {
            const uint8_t on = head.miLen > 0 && value[0] != 0 ? 1 : 0;
            switch (head.meTag - TAG_NNI_GENERATE_REASON)
            {
            case 0: m_bits.m_xlaEpAttrGenerateReason = on; break;
            case 1: m_bits.m_xlaEpAttrSendReasonForQ850 = on; break;
            case 2: m_bits.m_xlaEpAttrSendReasonForSip = on; break;
            case 3: m_bits.m_contactUser = on; break;
            case 4: m_bits.m_xlaEndpointReroutingAttr = on; break;
            default: m_bits.m_uceSurveillanceInfoRcvd = on; break;
            }
            break;
        }
        case TAG_NNI_END:
            SIP_TRACE(SIP_TRC_DETAIL, "End of NNI Data reached");
            cursor += kItemHead;
            remaining -= kItemHead;
            return 0;
        default:
            SIP_TRACE(SIP_TRC_DETAIL, "Received Header with unknown  meTag = %d, idx = %d, miLen = %d, ilen = %d",
                      head.meTag, items, head.miLen, remaining);
            break;
        }
        cursor += kItemHead + head.miLen;
        remaining -= kItemHead + head.miLen;
    }
    return 0;
}
