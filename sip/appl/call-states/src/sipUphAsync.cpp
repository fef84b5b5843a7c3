// The UPDATE handler's asynchronous UPDATEs without SDP: multi-way call
// information of the call engine (display updates, security requests and
// responses, priority and transfer changes) carried to the peer as UPDATEs
// on the call's dialog or on every dialog of the call; their responses and
// time-outs answer the engine's security requests. The handler stays IDLE
// meanwhile; the replay of held events waits until every such UPDATE has
// its answer.
#include "sipUph.h"

#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDisplayUtil.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"

#include <memory>

#define UPH_TRACE(level, fmt, ...) \
    SIP_CALL_TRACE((level), getCallTraceDetailedFlag(), getCallTraceId(), fmt, ##__VA_ARGS__)

namespace
{
// Platform message type of a call-engine message handed to the application.
constexpr int32_t kAsyncUceRecordType = 0x1000064;

// Multi-way call information types carried as UPDATEs.
constexpr int32_t kCtCompletePrimary = 30;
constexpr int32_t kCtActiveSecondary = 33;
constexpr int32_t kPathReplacementError = 35;
constexpr int32_t kPlUpdateInfoData = 183;

bool carriedAsUpdate(int32_t type)
{
    return (type >= kCtCompletePrimary && type <= kPathReplacementError) || type == UCE_MWCI_SPE ||
           type == UCE_MWCI_DISPLAY_UPDATE || type == kPlUpdateInfoData;
}

cUceMultiWayCallInfo* asyncMwciOf(cSipEvent& event)
{
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    if (rec == nullptr || rec->pMsg == nullptr ||
        rec->m_msgLength < static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength))
        return nullptr;
    auto* msg = reinterpret_cast<cUceMultiWayCallInfo*>(rec->pMsg);
    return msg->m_messageId == UCE_MSGTYPE_MWC_INFO ? msg : nullptr;
}

std::string topBranchOf(cSip* msg)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return {};
    return sipdlg::topViaBranch(*msg);
}
} // namespace

cSipUpdateTx* cSipUPH::getUpdateTransaction(const std::string& branch)
{
    if (branch.empty())
    {
        UPH_TRACE(SIP_TRC_INFO, "BranchTxt  is NULL. Unable to get pUpdateTx.");
        return nullptr;
    }
    const int count = m_tx_list.count();
    cSipUpdateTx* tx = m_tx_list.front();
    for (int i = 0; tx != nullptr && i < count; ++i, tx = tx->m_next)
    {
        if (tx->m_branch == branch)
            return tx;
    }
    UPH_TRACE(SIP_TRC_INFO, "Unable to find cSipUpdateTx associated with the tx branch %s", branch.c_str());
    return nullptr;
}

// ---- IDLE: multi-way call information of the engine ----

void cSipUPH::idle_mwcinfo_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    if (m_context == nullptr || rec == nullptr || rec->pMsg == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "ERROR: %s(%d) : Null ptr(s) - pCtx and/or pUceMsg", __func__, __LINE__);
        return;
    }
    cUceMultiWayCallInfo* mwci = asyncMwciOf(event);
    if (mwci == nullptr)
    {
        UPH_TRACE(SIP_TRC_INFO, "UCE message is not MWCI, ePROCEED_NORMALLY");
        m_disposition = SIP_UPH_PROCEED;
        return;
    }
    const int32_t type = mwci->m_info.m_multiWayCallInfoType;
    if (type != UCE_MWCI_SPE && type != UCE_MWCI_DISPLAY_UPDATE && type != kPlUpdateInfoData &&
        !carriedAsUpdate(type))
    {
        UPH_TRACE(SIP_TRC_INFO, "UCE MWCI message mwci type not UCE_MWCI_SPE or UCE_MWCI_DISPLAY_UPDATE or "
                                "UCE_MWCI_PL_UPDATE_INFO_DATA, ePROCEED_NORMALLY");
        m_disposition = SIP_UPH_PROCEED;
        return;
    }
    if (type == UCE_MWCI_SPE && mwci->m_info.m_mwciSpeData.m_spe.m_speType == UCE_MWCI_SPE_RESPONSE)
    {
        // The engine's answer to a security request of a received UPDATE.
        if (m_transaction != nullptr)
            sendResponse(200, std::string());
        return;
    }
    if (isAsyncUpdateInProgress())
    {
        queue_current_event();
        return;
    }
    if (send_asynchronous_update(mwci) != 0)
        UPH_TRACE(SIP_TRC_INFO, "Could not send UPDATE without SDP");
}

int cSipUPH::send_asynchronous_update(cUceMultiWayCallInfo* mwci)
{
    if (m_context == nullptr)
        return 1;
    cSipBaseCallpAppl* appl = m_context->getSipAppl();
    int result = 0;
    auto fail = [&] {
        UPH_TRACE(SIP_TRC_ERROR, "Error sending UPDATE for display purposes");
        transitionToIdleState();
        return 1;
    };
    if (appl == nullptr)
    {
        UPH_TRACE(SIP_TRC_INFO, "Unable to get Sip application, m_context = %p", static_cast<void*>(m_context));
        m_context->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
        return fail();
    }
    mwci->m_messageId = UCE_MSGTYPE_MWC_INFO;
    const int32_t type = mwci->m_info.m_multiWayCallInfoType;
    std::string headers;
    appl->sipConstructXBrandelILHeader(reinterpret_cast<const cUceBaseMsg*>(mwci), headers);
    bool speRequest = false;
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "UPDATE";
    data.m_cseqMethod = "UPDATE";
    const std::string altText = uceMwciAltContact(mwci->m_info);
    const bool altContact = mwci->m_info.m_altContactPresent != 0 && !altText.empty();
    if (type == UCE_MWCI_SPE)
    {
        const int32_t speType = mwci->m_info.m_mwciSpeData.m_spe.m_speType;
        UPH_TRACE(SIP_TRC_INFO, "(%s) Process UCE_MWCI_SPE - type % d", m_context->getCallId(), speType);
        if (speType == UCE_MWCI_SPE_REQUEST || speType == UCE_MWCI_SPE_REQUEST_NO_RESPONSE_NEEDED)
        {
            appl->sipConstructXBrandelCallTypeHeader(reinterpret_cast<cUceBaseMsg*>(mwci), headers);
            speRequest = speType == UCE_MWCI_SPE_REQUEST;
            UPH_TRACE(SIP_TRC_INFO, "UCE_MWCI_SPE received, spe request = %s", speRequest ? "true" : "false");
        }
        else
        {
            UPH_TRACE(SIP_TRC_INFO, "Unrecognized SPE type");
            result = 1;
        }
        if (altContact)
        {
            data.m_altContact = altText;
            UPH_TRACE(SIP_TRC_INFO, "(%s) Set alternate contact - ", m_context->getCallId());
        }
    }
    else if (type == UCE_MWCI_DISPLAY_UPDATE)
    {
        cSipDisplay::sipConstructPAssertedHeader(headers, reinterpret_cast<const cUceBaseMsg*>(mwci), m_context,
                                                 XLA::CONTACT_ADDR_IPV4, false);
        cSipBaseCallpAppl::sipConstructAlertInfoHeader(m_context, headers,
                                                       mwci->m_info.m_mwciSpeData.m_spe.m_speType,
                                                       reinterpret_cast<const cUceBaseMsg*>(mwci));
        if (altContact)
        {
            data.m_altContact = altText;
            UPH_TRACE(SIP_TRC_INFO, "(%s) UCE_MWCI_DISPLAY_UPDATE: Set alternate contact - ", m_context->getCallId());
        }
    }
    else if (type >= kCtCompletePrimary && type < kCtActiveSecondary)
        cSipDisplay::sipConstructPAssertedHeader(headers, reinterpret_cast<const cUceBaseMsg*>(mwci), m_context,
                                                 XLA::CONTACT_ADDR_IPV4, false);

    VytComMsg_t platformMsg{kAsyncUceRecordType, VYT_COM_MSG_VERSION,
                            static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), mwci};
    cSipCtxApplRequest req;
    req.m_ctx = m_context;
    req.m_method = "UPDATE";
    req.m_headerText = headers;
    req.m_uceMsg = &platformMsg;
    cSipEvent send;
    send.m_eventId = cSipEvent::eSendRequest;
    send.m_data = &req;
    const bool focus = mwci->m_info.m_altContactIsFocus != 0;
    if (m_context->m_bits.m_wibSubscriber != 0)
    {
        if (m_context->getApplKind() == SIP_APPL_KEYSET_LINE)
            send_update_to_keyset_lines(send, appl, type, speRequest, focus, data);
        else
            send_update_to_all_dialogs(send, appl, type, speRequest, focus, data);
    }
    else if (m_savedDialog == nullptr)
    {
        UPH_TRACE(SIP_TRC_INFO, "Dialog in UPH obj is not set. Unable to get dialog");
        m_context->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
        return fail();
    }
    else
    {
        send_update_to_dialog(send, appl, m_savedDialog, type, speRequest, focus, data);
        result = 0;
    }
    m_context->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
    return result != 0 ? fail() : 0;
}

int cSipUPH::send_update_to_dialog(cSipEvent& send, cSipBaseCallpAppl* appl, cSipDialogBase* dialog, int32_t type,
                                   bool speRequest, bool focus, cMidDialogSendMsgData& data)
{
    if (dialog == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Could not allocate UPDATE tx");
        return 0;
    }
    if (!data.m_altContact.empty())
    {
        UPH_TRACE(SIP_TRC_INFO, "(%s) Set dialog with Alt Contact", m_context->getCallId());
        dialog->setLocalTargetURI(data.m_altContact, dialog->flag(DLG_IS_SECURE), focus, std::string());
    }
    std::string text;
    appl->sipBuildMethod(send, text, data, dialog, nullptr);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data);
    cSipDialogHeapBlock* block = dialog->heapBlock();
    cSipTransactionBase* tx = block != nullptr ? block->m_tx_list.back() : nullptr;
    if (tx == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "Could not allocate UPDATE tx");
        return 0;
    }
    auto* entry = new cSipUpdateTx();
    entry->m_branch = tx->m_branch;
    entry->m_mwciType = type;
    entry->m_speRequest = speRequest;
    m_tx_list.addBack(entry);
    return 0;
}

void cSipUPH::send_update_to_all_dialogs(cSipEvent& send, cSipBaseCallpAppl* appl, int32_t type, bool speRequest,
                                         bool focus, cMidDialogSendMsgData& data)
{
    const auto& list = appl->dialogList();
    const int count = list.count();
    UPH_TRACE(SIP_TRC_INFO, "Number of dialogs = %d", count);
    cSipDialogBase* dialog = list.first();
    for (int i = 0; dialog != nullptr && i < count; ++i)
    {
        cSipDialogBase* next = list.nextOf(dialog);
        // Each dialog gets a request record of its own.
        cMidDialogSendMsgData own(&data);
        send_update_to_dialog(send, appl, dialog, type, speRequest, focus, own);
        dialog = next;
    }
}

void cSipUPH::send_update_to_keyset_lines(cSipEvent& send, cSipBaseCallpAppl* appl, int32_t type, bool speRequest,
                                          bool focus, cMidDialogSendMsgData& data)
{
    const bool locked = !cSipShmData::lockLineApp();
    send_update_to_all_dialogs(send, appl, type, speRequest, focus, data);
    if (locked)
        cSipShmData::unlockLineApp();
}

// ---- responses and time-outs of asynchronous UPDATEs ----

void cSipUPH::update_response_received(cSipEvent& event)
{
    m_disposition = SIP_UPH_CONSUMED;
    auto* data = static_cast<sSipEventData*>(event.m_data);
    cSip* response = data != nullptr ? data->getSipMsg() : nullptr;
    cSipUpdateTx* entry = getUpdateTransaction(topBranchOf(response));
    if (entry == nullptr || response == nullptr)
    {
        UPH_TRACE(SIP_TRC_ERROR, "No Update Transaction Found - PROCEED NORMALLY");
        m_disposition = SIP_UPH_PROCEED;
        return;
    }
    const int code = response->getStatusCode();
    const int method = static_cast<int>(response->getParserInfo()->cseq.methodToken);
    const bool update = method == SIP_TOKEN_UPDATE;
    if (update && entry->m_mwciType == UCE_MWCI_DISPLAY_UPDATE)
    {
        if (code >= 200 && code <= 299)
            UPH_TRACE(SIP_TRC_INFO, "Update response %d for previous DISPLAY transaction completed", code);
    }
    else if (update && entry->m_mwciType == UCE_MWCI_SPE)
    {
        if (entry->m_speRequest)
        {
            const bool secure = code >= 200 && code <= 299 && sipCallTypeSecure(response);
            UPH_TRACE(SIP_TRC_INFO, "Sending UCE SPE response, secure=%d", secure ? 1 : 0);
            sipSendSpeToUce(m_context, UCE_MWCI_SPE_RESPONSE, secure);
        }
        UPH_TRACE(SIP_TRC_INFO, "Update response %d for previous SPE request consumed", code);
    }
    else
    {
        // The answer names its request's method: an answer of another
        // method, or of an UPDATE whose kind needs no answer here, goes on
        // normally and the entry waits for its own answer.
        UPH_TRACE(SIP_TRC_ERROR, "%s(%d): Unexpected response(%d) for '%d'", __func__, __LINE__, code, method);
        m_disposition = SIP_UPH_PROCEED;
        return;
    }
    m_tx_list.remove(entry);
    delete entry;
    if (m_state != EXPECT_MWCI_SPE_RESP && m_transaction != nullptr)
    {
        UPH_TRACE(SIP_TRC_INFO, " Transititioning to IDLE");
        transitionToIdleState();
    }
}

void cSipUPH::idle_update_response_timer_expired(cSipEvent& event)
{
    m_disposition = SIP_UPH_PROCEED;
    if (m_tx_list.count() == 0)
    {
        UPH_TRACE(SIP_TRC_INFO, "Not UPH timer. No transaction present in UPH.");
        return;
    }
    if (event.m_eventId == cSipEvent::eTimerExpired)
    {
        UPH_TRACE(SIP_TRC_INFO, "Cannot process VYT Timer. Unexpected timer data in event in UPH.");
        return;
    }
    if (event.m_eventId != cSipEvent::eTxTimeout)
    {
        UPH_TRACE(SIP_TRC_INFO, "Unexpected timer data in event.");
        return;
    }
    cSipTransactionBase* tx = transactionOf(event);
    if (tx == nullptr)
    {
        if (event.m_data == nullptr)
            UPH_TRACE(SIP_TRC_INFO, "Timer is NULL. Expected timer data in event.");
        else
            UPH_TRACE(SIP_TRC_INFO, "Expected transaction object in timer data.");
        return;
    }
    cSipUpdateTx* entry = getUpdateTransaction(tx->m_branch);
    if (entry != nullptr)
    {
        if (entry->m_mwciType == UCE_MWCI_SPE && entry->m_speRequest)
        {
            UPH_TRACE(SIP_TRC_INFO, "Sending UCE SPE response, secure=false");
            sipSendSpeToUce(m_context, UCE_MWCI_SPE_RESPONSE, false);
        }
        m_tx_list.remove(entry);
        delete entry;
    }
    else
        UPH_TRACE(SIP_TRC_ERROR, "No Update Transaction Found or tx null.");
    // As a time-out of an UPDATE carrying an offer.
    transitionToIdleState();
    m_terminating = true;
    if (getMediaInfoReplyRequired())
        buildAndSendNack("UPDATE", 500, nullptr);
    clear_queue();
    m_disposition = SIP_UPH_CONSUMED;
}
