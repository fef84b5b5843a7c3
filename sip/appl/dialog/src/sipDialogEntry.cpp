// Entry of received SIP messages into the dialog layer: the server
// transaction and the dialog are found or made, repeated INVITEs absorbed,
// out-of-order INVITEs refused, a looping INVITE detected, and the SIP event
// raised on the transaction (or, for a 2xx, 3xx or ACK without one, on the
// dialog).
#include "sipDialogEntry.h"

#include "OpOperationMode.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipAuthInfo.h"
#include "sipCmnChecks.h"
#include "sipCmnContact.h"
#include "sipCmnEpXla.h"
#include "sipCmnControl.h"
#include "sipCmnUtils.h"
#include "sipCmnTxUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipMgrServices.h"
#include "sipMethodHndlrUtils.h"
#include "UceBaseMsg.h"
#include "UceRelease.h"
#include "sipDialogMsg.h"
#include "sipDialogRetrans.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipHash.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTimerTxData.h"
#include "sipTrace.h"
#include "spiPool.h"
#include "sipTransactionBase.h"
#include "sipUri.h"
#include "sipViaParts.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
// A repeat of an INVITE whose first copy opened a dialog in a process that
// ended before the dialog took the request up (never answered, no parent):
// the repeat's new dialog replaces it, which nothing else would free.
void replaceUnopenedEntryDialog(cSipContext& ctx, const cSipDialogBase* fresh, bool traced, uint32_t traceId)
{
    int rc = 0;
    const int32_t index = ctx.getEntryDialogIndex();
    cSipDialogBase* old = index >= 0 ? cSipShmData::findDialogByIndex(index, rc) : nullptr;
    if (old == nullptr || old == fresh || (old->m_processFlags & DLG_RESTARTED) == 0 ||
        old->getDialogState() != DIALOG_INITIAL || old->m_parent.Get() != nullptr ||
        std::strcmp(old->getCallId(), ctx.getCallId()) != 0)
        return;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "LVL1:Dialog %s of an ended process replaced by a repeat of its INVITE",
                   old->getKey());
    old->terminate(nullptr);
}
} // namespace

namespace
{
void setReason(char* reason, const char* format, ...) __attribute__((format(printf, 2, 3)));
void setReason(char* reason, const char* format, ...)
{
    if (reason == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, SIP_ENTRY_REASON_SIZE, format, args);
    va_end(args);
}

// Writes the first `most` characters of text (fewer when it is shorter)
// and a NUL into to: what "%.*s" writes, without the format machinery, for
// texts copied on every message.
template <std::size_t N>
void copyBounded(char (&to)[N], const char* text, std::size_t most)
{
    static_assert(N > 0);
    const std::size_t n = text != nullptr ? strnlen(text, most < N - 1 ? most : N - 1) : 0;
    if (n > 0)
        std::memcpy(to, text, n);
    to[n] = '\0';
}

// The record of the events of a received message. A request within a
// dialog is authenticated under the dialog's authentication key (the number
// the dialog knows its party by), at most 32 characters.
void fillData(sSipEventData& data, sip_msg_struct_t* rec, cSipEventHandler* handler, cSipDialogBase* dialog)
{
    data.m_msg = rec;
    data.m_handler = handler;
    if (dialog != nullptr)
    {
        copyBounded(data.m_dn, dialog->getSubscriberDn(), sizeof data.m_dn - 1);
        copyBounded(data.m_authKey, dialog->getSubscriberDn(), sizeof data.m_authKey - 1);
    }
}

bool dualPath(const sip_msg_struct_t* rec, int32_t transport)
{
    return transport == WIB_TT_TLS && rec->m_connHdl.m_server2server &&
           (rec->m_flags2 & sip_msg_struct_t::FLAG2_MTLS) != 0;
}

// The dialog key of a request opening a dialog: the Call-ID (its MD5 when
// longer than 64 characters), ":" and the To tag; built in the caller's
// room (the thread's own one, or a text of its own under AddressSanitizer,
// where nothing is reused).
void dialogKey(cSip& msg, const std::string& toTag, std::string& key)
{
    key.clear();
    if (msg.getCallId().size() <= 64)
    {
        // Made at its full length at once.
        key.reserve(msg.getCallId().size() + 1 + toTag.size());
        key = msg.getCallId();
    }
    else
        msg.hashCallIdWithMD5(key);
    key += ':';
    key += toTag;
}

// Capability bits of a contact's attribute word that an INVITE's dialog
// takes over.
constexpr uint32_t kContactSrtpMikey = 1u << 14;
constexpr uint32_t kContactSrtpSdes = 1u << 16;
constexpr uint32_t kContactAnat = 1u << 18;
constexpr uint32_t kContactIce = 1u << 22;
constexpr uint32_t kContactMtls = 1u << 23;
constexpr uint32_t kContactMorvel = 1u << 25;
constexpr uint32_t kContactAsSip = 1u << 28;
constexpr int32_t kOriginSubscriber = 1;

// The contact of the message's endpoint the message came from: the one
// whose host and port are those of the top Contact (or, without one, of
// the bottom Via), else the first. Null when the endpoint has none.
const XLA::XlaContact* entryContact(cSip& sip, const sSipContactList& list, bool traced, uint32_t traceId)
{
    if (list.m_count < 1)
        return nullptr;
    if (list.m_count == 1)
        return &list.m_contacts[0];
    sip.parseVia();
    const sipparts::sHostPort bottom = sipparts::bottomViaHostPort(sip);
    std::string host = bottom.host;
    int port = bottom.port;
    // A view into the message, which outlives this reading.
    const std::string_view contact = sipdlg::topContactView(sip);
    if (!contact.empty())
    {
        const sipdlg::sUriPartsView c = sipdlg::uriPartsView(contact);
        host = c.host;
        // Without a port the Contact takes the default of the Via's
        // transport.
        if (c.port != 0)
            port = c.port;
        else
        {
            const sipp_via* last = sipparts::via(sip, sipparts::viaCount(sip) - 1);
            port = sipparts::defaultPortOf(last != nullptr ? sipparts::text(last->transport) : std::string());
        }
    }
    for (int i = 0; i < list.m_count; ++i)
    {
        const XLA::XlaContact& c = list.m_contacts[i];
        if (host == c.m_host && port == c.m_port)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                           "Matching Contact Found - index %d, host:port=%s:%d, port assocEpId %d", i, c.m_host,
                           c.m_port, c.m_associatedEpId);
            return &c;
        }
    }
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                   "Contact hdr or bottomVia hdr's host:port does not match any entries in contact list. Will have "
                   "to use the 1st index");
    return &list.m_contacts[0];
}
} // namespace

cSipDialogMsgRetransData* repeatedInviteAnswer(const cSipDialogBase& dialog, cSip& sip, bool& otherBranch)
{
    otherBranch = false;
    cSipDialogMsgRetransData* block = dialog.findRetransMsgBlockFromDialog(sipdlg::cseqNumber(sip), true);
    const sipdlg::sTopVia via = sipdlg::topVia(sip);
    if (block == nullptr || !via.present)
        return block;
    if (block->m_branch.view().compare(0, via.branch.size(), via.branch) == 0)
        return block;
    otherBranch = true;
    return nullptr;
}

bool incomingInviteWithDNSSRVduringSWO(cSipDialogBase* dialog)
{
    if (dialog == nullptr || dialog->m_remoteTargetSet.m_addrType != XLA::CONTACT_ADDR_DNSSRV ||
        !sipCmnControl.isOwnHostNameMode())
        return false;
    int status = -1;
    return !CheckOperationMode(5, &status) && status == 0;
}

int sipProcessNetworkMessage(cSipTransactionBase* tx, sip_msg_struct_t* rec, char* reason)
{
    if (reason != nullptr)
        reason[0] = '\0';
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr)
    {
        setReason(reason, "No transaction exists.");
        return 1;
    }
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    const eSipMsgId msgId = sipGetMsgID(sip, false);
    cSipDialogBase* bound = sipDialogOf(rec->m_eventHandler);

    // The call takes a user-initiated trace id and a JSON text the message
    // brings.
    if (cSipContext* ctx = rec->pSipCtx; ctx != nullptr)
    {
        // Only a message that carries the trace-id header is checked (a
        // refused id is logged).
        cSipParserInfo* pi = sip->getParserInfo();
        if (pi != nullptr && !pi->xBrandelTraceId.parsed)
            sip->parseXBrandelTraceId();
        if (pi != nullptr && pi->xBrandelTraceId.present && isValidUserInitiatedTraceId(sip))
            ctx->sipUpdateUserInitiatedRTTTraceId(sip);
        if (rec->pJsonBody != nullptr && ctx->getApplKind() != SIP_APPL_QSIG)
            ctx->setJSONInCtxOptInfo(rec->pJsonBody);
    }

    // The INVITE transaction a restarted process keeps for the final answer
    // to an INVITE it cancelled (it has no parent): a 2xx goes to the
    // dialog, which acknowledges it and ends the call with a BYE; the kept
    // transaction has nothing more to do.
    if (tx != nullptr && msgId == SIP_MSG_200OK && tx->m_txType == SIP_TX_INV_CLIENT &&
        tx->m_parent.Get() == nullptr && (tx->m_state == SIP_TX_CALLING || tx->m_state == SIP_TX_PROCEEDING))
    {
        cSipTransactionBase::stopTimer(tx->timerB);
        generateEvent(tx, cSipEvent::eDeleteSelfRequest, nullptr);
        tx = nullptr;
    }

    if (tx != nullptr)
    {
        // An INVITE this node sent that comes back to it.
        if (msgId == SIP_MSG_INVITE && tx->m_state == SIP_TX_CALLING && sipdlg::topViaBranch(*sip) == tx->m_branch)
        {
            setReason(reason, "Loop detected, Server host is in via hdr. Releasing the call.");
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Loop detected, releasing the call.");
            // The call engine ends the call (482); the context goes as soon
            // as it acknowledges the RELEASE.
            if (cSipContext* ctx = rec->pSipCtx; ctx != nullptr)
            {
                ctx->sipVytTmCancelTimer(true);
                cUceRelease rel;
                sipFormRelease(ctx, rel, nullptr, 482, 0);
                sipSendReleaseToUce(ctx, rel, true);
                ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
            }
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                           "Clear transaction timers in order to avoid retransmitting looping INVITE");
            if (tx->m_transportType == WIB_TT_UDP)
                cSipTransactionBase::stopTimer(tx->timerA);
            cSipTransactionBase::stopTimer(tx->timerB);
            return 1;
        }
        cSipDialogBase* dialog = sipDialogOf(tx->m_parent.Get());
        if (tx->m_transportType != WIB_TT_UDP && !sipdlg::sameConn(rec->m_connHdl, tx->m_connHdl))
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "tmp: newConnHdl in tx (%d:new%d)", tx->m_connHdl.m_connId,
                           rec->m_connHdl.m_connId);
            if (dialog != nullptr)
            {
                if (dualPath(rec, tx->m_transportType) && !sip->isResponse())
                {
                    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                                   "Connection Handler in the Dialog is NOT updated for incoming Request from MTLS "
                                   "endpoint with Dual Path set");
                }
                else if (dualPath(rec, tx->m_transportType))
                {
                    sSipEventData data;
                    fillData(data, rec, dialog, nullptr);
                    generateAndProcessEvent(dialog, cSipEvent::eUpdateConnHdl, &data);
                }
                else
                {
                    dialog->m_connHdl = rec->m_connHdl;
                }
                rec->m_eventHandler = dialog;
            }
            tx->m_connHdl = rec->m_connHdl;
            // A mutual-TLS endpoint on two paths answering outside a dialog:
            // the translation data learns its new connection.
            if (dialog == nullptr && sip->isResponse() && dualPath(rec, tx->m_transportType) &&
                updateConnectionHandlerInXLA(static_cast<unsigned>(rec->epId), tx->m_targetHost, tx->m_targetPort,
                                             static_cast<transportType_t>(tx->m_transportType), rec->m_connHdl) != 0)
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                               "Failure updating Connection Handler in XLA for Transaction [%d]",
                               static_cast<int>(tx->m_txId));
        }
        else if ((dialog == nullptr && msgId == SIP_MSG_INVITE) || incomingInviteWithDNSSRVduringSWO(dialog))
        {
            return 14;
        }
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "INFO(%d): Processing message with the existing transaction:%p",
                       sipGetSelfThreadIdx(), static_cast<void*>(tx));
        sSipEventData data;
        fillData(data, rec, tx, nullptr);
        generateAndProcessEvent(tx, getEventId(sip), &data);
        return 0;
    }

    if (sip->isResponse())
    {
        if (msgId == SIP_MSG_200OK)
        {
            if (sipdlg::cseqMethodView(*sip) != "INVITE")
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:No Transaction found for (%d) SIP Response.",
                               static_cast<int>(msgId));
                setReason(reason, "No transaction exists.");
                return 1;
            }
            if (bound == nullptr)
            {
                setReason(reason, "No dialog exists.");
                return 1;
            }
            // The repeated 2xx of an INVITE whose transaction has ended.
            sSipEventData data;
            fillData(data, rec, bound, bound);
            generateAndProcessEvent(bound, cSipEvent::e2XXResponse, &data);
            return 0;
        }
        // A final non-2xx answer to an INVITE that a process taken over had
        // sent: no client transaction is left to acknowledge it (RFC 3261
        // 17.1.1.3), each copy of it is acknowledged from the dialog.
        if (bound != nullptr)
            bound->ackInheritedInviteFailure(*sip, traced, traceId);
        if (msgId == SIP_MSG_301 || msgId == SIP_MSG_302)
        {
            const bool mine = bound != nullptr && ((bound->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
            if (mine)
            {
                sSipEventData data;
                fillData(data, rec, bound, nullptr);
                generateAndProcessEvent(bound, cSipEvent::e3XXResponse, &data);
            }
            else
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                               "LVL1:Ignoring the 3xx response at the dialog STBY process");
            }
            return 1;
        }
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "No Transaction found for (%d) SIP Response.",
                       static_cast<int>(msgId));
        setReason(reason, "No transaction exists.");
        return 1;
    }

    if (msgId == SIP_MSG_ACK)
    {
        if (bound == nullptr)
        {
            setReason(reason, "No dialog exists.");
            return 1;
        }
        sSipEventData data;
        fillData(data, rec, bound, bound);
        generateAndProcessEvent(bound, cSipEvent::eRequestAck, &data);
        return 0;
    }

    // 1. Repeated INVITE and CSeq order.
    cSipDialogBase* known = bound;
    if (known == nullptr && rec->pSipCtx != nullptr)
        known = rec->pSipCtx->getApplicationDialog();
    const int32_t cseq = sipdlg::cseqNumber(*sip);
    if (known != nullptr && msgId == SIP_MSG_INVITE)
    {
        bool otherBranch = false;
        cSipDialogMsgRetransData* block = repeatedInviteAnswer(*known, *sip, otherBranch);
        if (otherBranch)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                           "DIALOG-RETRANS-INFO:Found a retrans for INVITE w/cseq %d, but different via branch.", cseq);
            setReason(reason, "CSeq Number Out of order.");
            return 16;
        }
        if (block != nullptr)
        {
            sSipEventData data;
            fillData(data, rec, block, nullptr);
            generateAndProcessEvent(block, cSipEvent::eRequestAck, &data);
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                           "DIALOG-RETRANS-INFO:Pushed the retransmitted/duplicate INVITE to dialog layer for index %d",
                           cseq);
            return 0;
        }
    }
    // RFC 3261 12.2.2: a request inside a dialog below the remote CSeq is out
    // of order (ACK and CANCEL reuse the INVITE's number).
    if (known != nullptr && msgId != SIP_MSG_CANCEL && cseq < known->m_remoteSeqNum)
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                       "DIALOG-INFO: Reject INVITE with out-of-order CSeq = %d, current remoteCSeqNum = %d", cseq,
                       known->m_remoteSeqNum);
        setReason(reason, "CSeq Number Out of order.");
        return 16;
    }

    // 2. The server transaction.
    const std::string method = sipdlg::cseqMethod(*sip);
    // The branch as a C text: on the stack, as long as the transaction key
    // can hold (a longer one is copied).
    const std::string_view view = sipdlg::topViaBranchView(*sip);
    char shortBranch[SIP_TX_KEY_MAX + 1];
    std::string longBranch;
    const char* branch = shortBranch;
    if (view.size() < sizeof shortBranch)
    {
        if (!view.empty())
            std::memcpy(shortBranch, view.data(), view.size());
        shortBranch[view.size()] = '\0';
    }
    else
    {
        longBranch.assign(view);
        branch = longBranch.c_str();
    }
    cSipTransactionBase* stx = cSipTransactionBase::getNewTransaction(sip->getCallId().c_str(), branch,
                                                                      method.c_str(), getSipGroupId());
    if (stx == nullptr)
    {
        setReason(reason, "Failed to  Allocate a New %s Resource.", "transaction");
        return 1;
    }
    stx->m_txType = msgId == SIP_MSG_INVITE ? SIP_TX_INV_SERVER : SIP_TX_NONINV_SERVER;
    stx->m_connHdl = rec->m_connHdl;
    stx->m_transportType = rec->m_transport;
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                   "INFO(%d): Created new transaction [%p] for network request, transportType=%d, connHdl=%d",
                   sipGetSelfThreadIdx(), static_cast<void*>(stx), stx->m_transportType, stx->m_connHdl.m_connId);

    // 3. The dialog.
    cSipDialogBase* dialog = bound;
    bool newDialog = false;
    if (dialog == nullptr)
    {
        std::string toTag = sipdlg::toTag(*sip);
        if (toTag.empty())
        {
            // The request takes the tag of its new dialog, made as a Call-ID
            // is (random, RFC 3261 19.3): whatever reads the message from
            // here on reads the To of the dialog's requests and answers;
            // the message is marked changed (the tag was given here).
            char made[129];
            const int length = g_callid_generator.generateCallId(made, sizeof made);
            if (length > 0)
                toTag.assign(made, static_cast<std::size_t>(length));
            else
                getNewTag(toTag);
            sip->assignToTag(toTag);
        }
        int32_t type = DIALOG_TYPE_UNKNOWN;
        if (msgId == SIP_MSG_OPTIONS)
            type = DIALOG_TYPE_OPTIONS;
        else if (msgId == SIP_MSG_SUBSCRIBE)
            type = DIALOG_TYPE_NET_SUBSCRIBE;
        else if (msgId == SIP_MSG_INVITE)
            type = DIALOG_TYPE_INVITE;
        thread_local std::string room;
        std::string own;
        std::string& key = kSpiRecordsReused ? room : own;
        dialogKey(*sip, toTag, key);
        dialog = getNewDialog(key.c_str(), type);
        if (dialog == nullptr)
        {
            stx->free(false);
            setReason(reason, "Failed to  Allocate a New %s Resource.", "dialog");
            return 1;
        }
        newDialog = true;
        rec->m_dialogCreated = true;
        if (msgId == SIP_MSG_INVITE && rec->pSipCtx != nullptr)
        {
            replaceUnopenedEntryDialog(*rec->pSipCtx, dialog, traced, traceId);
            rec->pSipCtx->setEntryDialogIndex(dialog->getIndex());
        }
        // A subscriber's dialog is addressed as its From host (or, when that
        // is missing or a placeholder, its Contact host) is written.
        if (rec->epType == kOriginSubscriber)
        {
            std::string host(sipdlg::uriPartsView(sipdlg::fromView(*sip).uri).host);
            if (host.empty() || host.find(".invalid") != std::string::npos)
                host = sipdlg::uriPartsView(sipdlg::topContactView(*sip)).host;
            if (!host.empty())
            {
                const XLA::ContactAddrType type = getContactTypeForHost(host.c_str(), true);
                dialog->m_remoteTargetSet.m_addrType = type;
                dialog->m_remoteTargetSet.setAddrTypeIPver(getIPversion4Tamrel(host, type));
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                               "sipProcessNetworkMessage: New Dialog (subscriber) - addr type set to %d based on "
                               "from/contact host %s",
                               static_cast<int>(type), host.c_str());
            }
        }
    }
    // 4.-7.
    rec->m_eventHandler = dialog;
    dialog->addTransaction(stx);
    dialog->m_transportType = stx->m_transportType;
    // A mutual-TLS endpoint on two paths: the connection comes from the
    // translation data (step 9).
    const bool connFromXla = dualPath(rec, stx->m_transportType);
    if (!connFromXla)
        dialog->m_connHdl = rec->m_connHdl;
    if (rec->pSipCtx != nullptr)
    {
        copyBounded(stx->m_traceIdText, rec->pSipCtx->m_traceIdHdr, 64);
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "INFO: Setting User Initiated RTT TraceID in Transaction to %s",
                       stx->m_traceIdText);
    }
    const bool vip = (rec->m_flags & sip_msg_struct_t::FLAG_VIP) != 0;
    dialog->setFlag(DLG_VIP_CALL, vip);
    stx->m_extraReport = vip;
    stx->m_parent.Set(dialog);

    // 8. An INVITE to a DNS SRV contact while the node switches over is
    // left to the process core.
    if (incomingInviteWithDNSSRVduringSWO(dialog))
        return 14;

    // 9. What the translation data knows of the contact the message came
    // from. A subscriber's REGISTER on one path takes nothing of it (the
    // registrar reads the bindings itself): it is not read then.
    const bool contactUsed =
        msgId != SIP_MSG_REGISTER || connFromXla || (newDialog && rec->epType != kOriginSubscriber);
    // The thread's kept list answers what the library would: the messages
    // of a call ask for the same endpoints again and again.
    sSipContactList contacts;
    if (contactUsed && rec->epId > 0 && sipContactListOf(rec->epId, contacts) &&
        contacts.m_returnCode == XLA::XLA_RC_FOUND)
    {
        if (contacts.m_count < 1)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                           "Contact list for epId %d empty.  Check if device is still registered.", rec->epId);
        else if (const XLA::XlaContact* c = entryContact(*sip, contacts, traced, traceId); c != nullptr)
        {
            const uint32_t attrs = c->m_contactAttrs;
            if (msgId == SIP_MSG_INVITE)
            {
                dialog->setFlag(DLG_CONTACT_SRTP_MIKEY, (attrs & kContactSrtpMikey) != 0);
                dialog->setFlag(DLG_CONTACT_SRTP_SDES, (attrs & kContactSrtpSdes) != 0);
                dialog->setFlag(DLG_CONTACT_ANAT, (attrs & kContactAnat) != 0);
                dialog->setFlag(DLG_CONTACT_ICE, (attrs & kContactIce) != 0);
                dialog->setFlag(DLG_CONTACT_MTLS, (attrs & kContactMtls) != 0);
                dialog->setFlag(DLG_MORVEL_SUPPORT, (attrs & kContactMorvel) != 0);
                if (sipCmnControl.getAsSipAppliance())
                    dialog->setFlag(DLG_AS_SIP_INTERFACE, (attrs & kContactAsSip) != 0);
                XLA::EndpointData ep;
                // The SRTP setting of the endpoint the contact belongs to
                // (not of a proxy it is reached through).
                const bool epKnown = getEPdataEPID(c->m_epId > 0 ? c->m_epId : rec->epId, ep) == 0;
                // The SIP UA forking support the binding was made with (the
                // outgoing side takes a contact's the same way).
                if (sipCmnControl.m_passiveForking)
                {
                    dialog->m_sipUaForkingSupport = c->m_sipUaForkingSupport;
                    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "(%s) set SipUaForkingSupport: %d\n",
                                   dialog->getKey(), dialog->m_sipUaForkingSupport);
                }
                if (epKnown)
                    dialog->setDisableSrtp(ep.m_srtp == XLA::EP_TRAMO_SRTP_SUPPORT_OFF);
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                               "Dialog Contact Support Set For: Mikey=%d, SDES=%d, Anat=%d, ICE=%d, MTLS=%d, "
                               "Morvel=%d, contact attrs=%d, Ep DisableSrtp=%d, Contact SipUaForking=%d",
                               dialog->flag(DLG_CONTACT_SRTP_MIKEY) ? 1 : 0, dialog->flag(DLG_CONTACT_SRTP_SDES) ? 1 : 0,
                               dialog->flag(DLG_CONTACT_ANAT) ? 1 : 0, dialog->flag(DLG_CONTACT_ICE) ? 1 : 0,
                               dialog->flag(DLG_CONTACT_MTLS) ? 1 : 0, dialog->flag(DLG_MORVEL_SUPPORT) ? 1 : 0,
                               static_cast<int>(attrs), dialog->flag(DLG_DISABLE_SRTP) ? 1 : 0,
                               dialog->m_sipUaForkingSupport);
            }
            if (connFromXla)
            {
                dialog->m_connHdl.m_connId = c->m_connId;
                dialog->m_connHdl.m_connPath = c->m_connPath;
                dialog->m_connHdl.m_server2server = rec->m_connHdl.m_server2server;
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                               "Connection Handler retrieved from XLA is id=%d, Path=%d, Server2Server from msg is %d",
                               c->m_connId, c->m_connPath, rec->m_connHdl.m_server2server ? 1 : 0);
            }
            if (newDialog && rec->epType != kOriginSubscriber)
            {
                if (sipCmnControl.getAsSipAppliance() && rec->pSipCtx != nullptr)
                    dialog->setAsSipInterface(rec->pSipCtx->m_bits.m_xlaEpAttr4ASSIPInterface != 0);
                const XLA::ContactAddrType type = XLA::TblContact::getContactAddrType(attrs);
                dialog->m_remoteTargetSet.m_addrType = type;
                dialog->m_remoteTargetSet.setAddrTypeIPver(getIPversion4Tamrel(c->m_host, type));
                SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                               "sipProcessNetworkMessage: New Dialog (non-subscriber) - addr type set to %d, based on "
                               "XLA contact addr type",
                               static_cast<int>(type));
            }
        }
    }

    // 10. The event.
    sSipEventData data;
    fillData(data, rec, stx, dialog);
    generateAndProcessEvent(stx, getEventId(sip), &data);
    return 0;
}

namespace
{
// The transaction layer calls the release through its hook.
const bool gReleaseHookInstalled = [] {
    sipSetReleaseResourcesAfterChallenge(releaseResourcesAfterChallengeInDialog);
    return true;
}();

// The dialog a received message belongs to: Call-ID (or its MD5) ":" the
// own tag (the To tag of a request, the From tag of a response).
cSipDialogBase* findBoundDialog(cSip* sip)
{
    std::string key;
    sipCalculateDialogId(sipGetMsgID(sip, false), sip, key);
    if (key.empty() || key.back() == ':')
        return nullptr;
    int rc = 0;
    return cSipShmData::findDialogByKey(key.c_str(), rc);
}
} // namespace

int sipProcessNetworkMessage(sip_msg_struct_t* rec, cSip* sip)
{
    if (rec == nullptr || sip == nullptr)
        return 1;
    cSipTransactionBase* tx = rec->m_transaction;
    if (tx == nullptr && pSipTimerTxData != nullptr)
    {
        std::string key;
        getTxId(sip, key);
        int rc = 0;
        tx = pSipTimerTxData->findTransactionByKey(key.c_str(), &rc);
        // An ACK to a 2xx is a transaction of its own: it goes to the dialog.
        if (tx != nullptr && sipGetMsgID(sip, false) == SIP_MSG_ACK && tx->m_txType == SIP_TX_INV_SERVER &&
            tx->m_state != SIP_TX_COMPLETED)
            tx = nullptr;
    }
    if (rec->m_eventHandler == nullptr)
        rec->m_eventHandler = findBoundDialog(sip);
    char reason[SIP_ENTRY_REASON_SIZE];
    const int rc = sipProcessNetworkMessage(tx, rec, reason);
    if (rc == 16)
        sipSendDirectResponse("SIP/2.0 500 CSeq Number Out of order", rec, nullptr, false);
    else if (rc != 0 && rc != 14 && !sip->isResponse() && sipGetMsgID(sip, false) != SIP_MSG_ACK &&
             rec->m_eventHandler == nullptr)
        sipSendDirectResponse("SIP/2.0 503 Service Unavailable", rec, nullptr, false);
    // The record stays with the dialog layer only while it is processed.
    return rc == 0 ? 0 : 1;
}

void releaseResourcesAfterChallengeInDialog(sip_msg_struct_t* rec, cSipTransactionBase* tx)
{
    if (tx == nullptr)
        return;
    cSipEventHandler* parent = tx->m_parent.Get();
    cSipDialogBase* dialog = sipDialogOf(parent);
    if (dialog != nullptr && dialog->getDialogState() == DIALOG_INITIAL)
    {
        // The refused INVITE (or REGISTER) made a context of its own: it
        // goes with the dialog (the request with credentials starts afresh).
        // A REGISTER under the Call-ID of a registration that still waits
        // for the registrar found that registration's context (its dialog
        // is another one): it stays for the registrar's reply.
        const bool registering = rec != nullptr && rec->pSipObject != nullptr &&
                                 rec->pSipObject->getMethodToken() == SIP_TOKEN_REGISTER;
        const cSipDialogBase* owner =
            registering && rec->pSipCtx != nullptr ? rec->pSipCtx->getApplicationDialog() : nullptr;
        const bool ownContext = owner == nullptr || owner == dialog;
        if ((tx->m_txType == SIP_TX_INV_SERVER || registering) && rec != nullptr && rec->pSipCtx != nullptr &&
            ownContext)
        {
            rec->pSipCtx->sipPerformCleanup(false, false, true);
            rec->pSipCtx = nullptr;
        }
        dialog->terminate(nullptr);
        return;
    }
    if (tx->m_txType == SIP_TX_INV_SERVER)
        return;
    // A challenged BYE of an established call: the call waits for the BYE
    // with credentials, and is released when it does not come.
    if (dialog != nullptr && dialog->getDialogState() == DIALOG_CONFIRMED && rec != nullptr &&
        rec->pSipObject != nullptr && sipGetMsgID(rec->pSipObject, false) == SIP_MSG_BYE)
        sipSuperviseChallengedBye(rec->pSipCtx != nullptr ? rec->pSipCtx : getContextFromDialog(dialog));
    // The transaction leaves its parent first. The exchange of a challenged
    // out-of-dialog NOTIFY or PUBLISH then ends with its application: the
    // request with credentials starts a new one.
    if (parent != nullptr)
    {
        SIP_TRACE(SIP_TRC_DLG, "TX-INFO: Attempting to remove child [%p] from parent [%p]", static_cast<void*>(tx),
                  static_cast<void*>(parent));
        parent->removeChild(tx);
    }
    else
    {
        SIP_TRACE(SIP_TRC_DLG, "TX-INFO: Tx [%p] does not have parent.", static_cast<void*>(tx));
    }
    if (sipReleaseChallengedServiceExchange(parent, tx))
        return;
    // A CSTA NOTIFY or an emergency PUBLISH whose application is not its
    // parent: the exchange had none to end.
    if (rec != nullptr && rec->pSipObject != nullptr && rec->pSipObject->getParserInfo() != nullptr)
    {
        cSip* sip = rec->pSipObject;
        const int32_t id = sipGetMsgID(sip, false);
        const bool hasEvent = (id == SIP_MSG_NOTIFY || id == SIP_MSG_PUBLISH) && sip->parseEvent() == 0 &&
                              sip->getParserInfo()->event.present;
        const std::string package = hasEvent ? std::string(sip->getParserInfo()->event.package) : std::string();
        if (id == SIP_MSG_NOTIFY && (package == "b2buaCSTA" || package == "x-brandel-mobile" || package == "uaCSTA"))
            SIP_TRACE(SIP_TRC_ERROR, "TX-INFO: TX [%p], pUaCstaApp=NULL", static_cast<void*>(tx));
        else if (id == SIP_MSG_PUBLISH && hasEvent)
            SIP_TRACE(SIP_TRC_ERROR, "TX-INFO: TX [%p], pSipE911MgrAppl=NULL", static_cast<void*>(tx));
    }
    tx->removeParent(true);
}

bool isKeysetInviteToRetrieveFrom3rdParty(cSip& msg)
{
    if (!msg.replacesExists())
        return false;
    msg.parseXbrandelCallType();
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi == nullptr || !pi->xBrandelCallType.present || !pi->xBrandelCallType.parsed ||
           pi->xBrandelCallType.object.dirPick == 0;
}

bool isCPUDMsg(cSip* msg)
{
    if (msg == nullptr)
        return false;
    msg->parseXbrandelCallType();
    const cSipParserInfo* pi = msg->getParserInfo();
    return pi != nullptr && pi->xBrandelCallType.present && pi->xBrandelCallType.parsed &&
           pi->xBrandelCallType.object.dirPick != 0;
}

int32_t sipGetRequestId(cSip* msg)
{
    const cSipParserInfo* pi = msg != nullptr ? msg->getParserInfo() : nullptr;
    if (pi == nullptr || pi->requestLineUsable == 0)
        return getEventId(msg);
    switch (sipGetMsgID(msg, false))
    {
    case SIP_MSG_UPDATE: return cSipEvent::eUpdateReceived;
    case SIP_MSG_CANCEL: return cSipEvent::eCancelReceived;
    case SIP_MSG_BYE: return cSipEvent::eByeReceived;
    default: return cSipEvent::eRequest;
    }
}

int32_t sipGetUceEventId(const cUceBaseMsg* msg)
{
    switch (msg != nullptr ? msg->m_messageId : -1)
    {
    case UCE_MSGTYPE_ADDRCOMPL: return 202;
    case UCE_MSGTYPE_ANSWER: return 203;
    case UCE_MSGTYPE_RELEASE: return 204;
    case UCE_MSGTYPE_MEDIAINFO: return 207;
    case UCE_MSGTYPE_PROGRESS: return 209;
    default: return 214;
    }
}

void checkForTimerExpiries()
{
    cSipTimer::checkForExpiry();
    checkForNonceExpiry();
}
