// Sending in a dialog: requests through new client transactions, the ACK of
// a 2xx, responses through the request's server transaction, CANCEL of the
// pending INVITE and the resend of a challenged request with credentials.
#include "sipDialogBase.h"

#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnContact.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogMsg.h"
#include "sipDialogRetrans.h"
#include "sipDialogKeptRequest.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipMsgTxData.h"
#include "sipProxyData.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <strings.h>
#include <vector>

namespace
{
// The source name the lines of the "[source_line]" form give.
constexpr const char* kSendSource = "sipDialogSend";

// Host, port and transport of a URI text (its maddr when it has one); the
// host is a view of the text read or of the dialog's stored route.
struct sHop
{
    std::string_view host;
    int port = 0;
    int32_t transport = -1;
};

sHop hopOf(std::string_view uriText)
{
    sHop hop;
    const sipdlg::sUriPartsView p = sipdlg::uriPartsView(uriText);
    if (!p.ok)
        return hop;
    hop.host = !p.maddr.empty() ? p.maddr : p.host;
    hop.port = p.port;
    if (!p.transport.empty())
        hop.transport = enumTransportType(std::string(p.transport).c_str());
    else if (p.sips)
        hop.transport = WIB_TT_TLS;
    return hop;
}

// True for a header line that gives a body length, in full or compact form.
bool isLengthLine(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return (name.size() == 14 && strncasecmp(name.data(), "Content-Length", 14) == 0) ||
           (name.size() == 1 && (name[0] == 'l' || name[0] == 'L'));
}

// Whether the application's header lines (up to an empty line) hold a
// Max-Forwards line: an application that carries the hop count its call
// came with (the engine's hop counter) writes its own, and the request
// takes that one only.
bool carriesMaxForwards(std::string_view headers)
{
    std::size_t at = 0;
    while (at < headers.size())
    {
        std::size_t end = headers.find('\n', at);
        end = end == std::string_view::npos ? headers.size() : end + 1;
        const std::string_view line = headers.substr(at, end - at);
        if (line == "\r\n" || line == "\n")
            return false;
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && line.front() != ' ' && line.front() != '\t')
        {
            std::string_view name = line.substr(0, colon);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.remove_suffix(1);
            if (name.size() == 12 && strncasecmp(name.data(), "Max-Forwards", 12) == 0)
                return true;
        }
        at = end;
    }
    return false;
}

// The application's header lines. The dialog writes the one length of the
// body it sends, so a length line among them (the body builders write one,
// a tunnelled header text may carry one) is left out: two on the wire are
// a framing fault at the far end when they differ. Text after an empty line
// is copied as it stands.
void addHeadersWithoutLength(cSipMsg& msg, const std::string& headers)
{
    // The runs of lines around a dropped one go into the message from
    // where they stand (no copy of the text).
    bool dropped = false;
    bool inDropped = false;
    std::size_t at = 0;
    std::size_t runFrom = 0;
    std::size_t written = 0;
    const auto writeRun = [&](std::size_t to) {
        if (to > runFrom)
        {
            msg.m_text.append(headers.data() + runFrom, to - runFrom);
            written += to - runFrom;
        }
    };
    bool ended = false;
    while (at < headers.size())
    {
        std::size_t end = headers.find('\n', at);
        end = end == std::string::npos ? headers.size() : end + 1;
        const std::string_view line(headers.data() + at, end - at);
        if (line == "\r\n" || line == "\n")
        {
            ended = true;
            break;
        }
        // A folded line continues the header before it.
        const bool folded = line.front() == ' ' || line.front() == '\t';
        const bool wasDropped = inDropped;
        inDropped = folded ? inDropped : isLengthLine(line);
        if (inDropped && !wasDropped)
        {
            writeRun(at);
            dropped = true;
        }
        else if (!inDropped && wasDropped)
            runFrom = at;
        at = end;
    }
    if (!dropped)
    {
        msg.addHeaders(headers.c_str());
        return;
    }
    // Text after an empty line is copied as it stands.
    if (ended && inDropped)
        runFrom = at;
    if (ended || !inDropped)
        writeRun(headers.size());
    if (written > 0)
        msg.addHeaders("");
}

void addBodyAndLength(cSipMsg& msg, const cMidDialogSendMsgData* d)
{
    if (d != nullptr && !d->m_headers.empty())
        addHeadersWithoutLength(msg, d->m_headers);
    if (d != nullptr && d->m_body.m_length > 0 && d->m_body.m_text != nullptr)
    {
        msg.sipAddContentLength(static_cast<int>(d->m_body.m_length), true);
        msg.addBody(std::string_view(d->m_body.m_text, d->m_body.m_length));
    }
    else
    {
        msg.buildEndOfMessage();
    }
}

// The requests whose 200 may name this system in a User-Agent line.
bool userAgentAnswers(const std::string& method)
{
    static const char* const kMethods[] = {"INVITE", "REFER", "CANCEL", "UPDATE", "OPTIONS",
                                           "BYE",    "INFO",  "NOTIFY", "SUBSCRIBE", "ACK"};
    for (const char* m : kMethods)
        if (method == m)
            return true;
    return false;
}

// True when a response names this side's target in a Contact: every
// provisional, success and redirect answer (the targets of a 302 are the
// application's own Contact lines), and among the errors only a 485, whose
// Contact offers the address to use instead (RFC 3261 21.4.23). Server
// errors, global failures and the answers to OPTIONS carry none.
bool responseCarriesContact(int code, const cSipTransactionBase& tx)
{
    if (code >= 500 || code == 302 || strcasecmp(tx.m_method, "OPTIONS") == 0)
        return false;
    return code < 400 || code == 485;
}

// Set while sendRequest hands a CANCEL to cancelInvite: the held-back
// CANCEL is then told as the request sending tells it.
thread_local bool tCancelOfSendRequest = false;

// cancelInvite's answer to sendRequest when the INVITE found has no text to
// build the CANCEL from (already traced as such).
constexpr int kCancelNotBuilt = 2;

// The CANCEL a sender asks for: which INVITE it cancels, as the request
// sending tells it (the INVITE branch of the dialog, the transaction that
// carries it). False when no CANCEL can be made.
bool traceCancelTarget(const cSipDialogBase& dialog, bool traced, uint32_t traceId)
{
    const char* branch = dialog.getInviteBranch();
    if (branch == nullptr || branch[0] == '\0')
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Can't create CANCEL request w/o INVITE branch");
        return false;
    }
    if ((dialog.m_processFlags & DLG_RESTARTED) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Creating CANCEL TXn w/o INVITE TXn after process restart");
        return true;
    }
    const cSipDialogHeapBlock* block = dialog.heapBlock();
    if (block == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "CANCEL request received but no INVITE transaction");
        return false;
    }
    const cSipTransactionBase* t = block->m_tx_list.m_first;
    for (int32_t i = 0; t != nullptr && i < block->m_tx_list.m_count; ++i, t = t->m_next)
    {
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Branch in Dialog %s, Branch in Txn %s", branch, t->m_branch);
        if (std::strcmp(t->m_branch, branch) == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "INFO: Matching Orig INV Req found for CANCEL Txn.");
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "creating CANCEL request from INVITE TXn");
            return true;
        }
    }
    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "ERROR No matching INVITE Txn found for this CANCEL req.");
    return false;
}

} // namespace

void cSipDialogBase::updateDialogIfData(cSipMsgDialogData& out)
{
    checkLocalTargetUri();
    out.transportType = m_transportType == 3 ? 0 : m_transportType;
    out.connHdl = m_connHdl;
    out.callId = m_callId;
    out.localTag = m_localTag;
    out.localDisplayName = m_localDisplayName;
    out.localUri = m_localUri;
    out.localContact = m_localTargetUri[0] != '\0' ? m_localTargetUri : nullptr;
    out.remoteDisplayName = m_remoteDisplayName;
    out.remoteUri = m_remoteUri;
    out.remoteTag = m_remoteTag;
    out.remoteTarget = m_remoteTargetSet.m_contact;
    out.routeCount = m_routeSet.m_count;
    out.looseRouting = m_routeSet.m_loose;
    for (int i = 0; i < m_routeSet.m_count && i < cSipMsgDialogData::MAX_ROUTES; ++i)
        out.routes[i] = m_routeSet.getRoute(i);
    out.uaType = isServer();
    out.callState = m_dialogState;
    SIP_TRACE(SIP_TRC_DLG,
              "saved data from dialog to dialog interface obj. state:%d, getLocalUri() %s, getLocalTargetURI() %s, "
              "getRemoteUri() %s, getRemoteTarget() %s",
              static_cast<int>(m_dialogState), m_localUri, m_localTargetUri, m_remoteUri, m_remoteTargetSet.m_contact);
}

namespace
{
// The dialog's next hop: the stored route the first Route header names, else
// the remote target.
sHop nextHopOf(const cSipDialogBase& dialog)
{
    if (dialog.m_routeSet.m_count > 0 && dialog.m_routeSet.m_host[0] != '\0')
    {
        sHop hop;
        hop.host = dialog.m_routeSet.m_host;
        hop.port = dialog.m_routeSet.m_port;
        const char* route = dialog.m_routeSet.getRoute(dialog.isServer() ? 0 : dialog.m_routeSet.m_count - 1);
        hop.transport = hopOf(route).transport;
        return hop;
    }
    return hopOf(dialog.m_remoteTargetSet.m_contact);
}
}  // namespace

int cSipDialogBase::nextHopPort() const
{
    return nextHopOf(*this).port;
}

bool cSipDialogBase::setSocketData(cSipMsg& msg, bool resolve) const
{
    // The message's call trace: its detailed flag counts only with an id.
    const uint32_t traceId = msg.m_callTraceIndex;
    const bool traced = traceId != 0 && msg.m_callTraceFlag;
    const sHop hop = nextHopOf(*this);
    if (hop.host.empty())
        return false;
    msg.m_host = hop.host;
    msg.m_transportType = hop.transport >= 0 ? hop.transport : (m_transportType == 3 ? 0 : m_transportType);
    if (hop.port != 0)
        msg.m_port = static_cast<uint16_t>(hop.port);
    else if (m_routeSet.m_count > 0 && m_routeSet.m_host[0] != '\0')
        // A route without port: the transport's default port for IPv4 (the
        // configured TLS port for TLS).
        msg.m_port = protocolDefaultPortInt(msg.m_transportType == WIB_TT_TCP || msg.m_transportType == WIB_TT_TLS
                                                ? static_cast<transportType_t>(msg.m_transportType)
                                                : WIB_TT_UDP,
                                            false, XLA::CONTACT_ADDR_IPV4);
    else
        // A contact without port is reached on this program's own listening
        // port for the transport (as the sender does for a message without
        // port).
        msg.m_port = uagateListeningPort(static_cast<transportType_t>(msg.m_transportType), m_connHdl.m_server2server);
    const bool routed = m_routeSet.m_count > 0 && m_routeSet.m_host[0] != '\0';
    if (routed)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "cSipDialogBase:: Setting port =%d ", static_cast<int>(msg.m_port));
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "DIALOG-INFO: the contact host is %s, contactPort=%d",
                       msg.m_host.c_str(), static_cast<int>(msg.m_port));
    // A next hop named by its domain name goes to the address it resolves
    // to now; one that resolves to none leaves the request without a
    // destination.
    if (cMsgIPAddress literal; resolve && !literal.setIPAddress(msg.m_host.c_str()))
    {
        cSocketData records;
        if (sipGet_A_RecordsfromMap(msg.m_host.c_str(), records, m_sourceAddress) != 0 || records.m_count < 1)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                           routed ? "sipGet_A_RecordsfromMap failed: can't find FQDN in DNS."
                                  : "#sipGet_A_RecordsfromMap failed: can't find FQDN in DNS.");
            return false;
        }
        msg.m_host = records.getHost(0);
        if (routed)
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "IP address is:");
        else
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "#IP address is: %s", msg.m_host.c_str());
    }
    msg.m_connHdl = m_connHdl;
    msg.m_ttudMid = m_ttudMid;
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                   "DIALOG-INFO: Sending SIP message  to IP-Addr=%s, Port=%u using %d transport", msg.m_host.c_str(),
                   static_cast<unsigned>(msg.m_port), static_cast<int>(msg.m_transportType));
    return true;
}

void cSipDialogBase::sipBuildToHdr(std::string& out) const
{
    // The name goes quoted (the dialog keeps it without its quotes); a
    // blank before the URI either way.
    out = "To: ";
    if (m_remoteDisplayName[0] != '\0')
        out += std::string("\"") + m_remoteDisplayName + "\"";
    out += std::string(" <") + m_remoteUri + ">";
    if (m_remoteTag[0] != '\0')
        out += std::string(";tag=") + m_remoteTag;
    out += "\r\n";
}

void cSipDialogBase::sendRequest(cSipEvent& event)
{
    auto* d = static_cast<cMidDialogSendMsgData*>(event.m_data);
    if (d == nullptr || d->m_methodOrCode.empty())
    {
        SIP_TRACE(SIP_TRC_DLG, "ERROR: Event has no data\n");
        return;
    }
    setFlag(DLG_LAST_REQUEST_FROM_PEER, false);
    const bool traced = d->m_detailedTrace;
    const uint32_t traceId = static_cast<uint32_t>(d->m_traceId);
    // An INVITE answered and acknowledged can no longer be cancelled (RFC
    // 3261 9.1); a process started anew may not have learnt of the answer
    // its predecessor acknowledged: the call is ended with a BYE instead.
    if (d->m_methodOrCode == "CANCEL" && m_dialogState == DIALOG_CONFIRMED && !isServer() &&
        findTransactionByMethod("INVITE") == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "LVL1:INVITE of dialog %s already answered: BYE, not CANCEL",
                       m_key);
        d->m_methodOrCode = "BYE";
    }
    const std::string method = d->m_methodOrCode;
    const std::string_view methodName(method);  // compared in line, without a call
    if (methodName == "CANCEL")
    {
        // The CANCEL goes with its INVITE's branch, built from the INVITE
        // transaction (or, after a restart, from the dialog).
        int rc = 1;
        if (traceCancelTarget(*this, traced, traceId))
        {
            tCancelOfSendRequest = true;
            rc = cancelInvite(traced, static_cast<int>(traceId), false, static_cast<eUceReleaseReason>(0), false,
                              static_cast<eRedirectingReason>(0), d->m_headers);
            tCancelOfSendRequest = false;
        }
        if (rc != 0 && rc != kCancelNotBuilt)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ERROR: Unable to get new transaction\n");
        return;
    }
    if (methodName == "ACK")
    {
        sendRequestAck(event);
        return;
    }
    const bool creating = m_dialogState == DIALOG_INITIAL;
    if (creating)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Dialog state is INITIAL");
    // The dialog's first request makes what the dialog still lacks: its
    // Call-ID, its local tag and its start CSeq. A request inside a dialog
    // only counts on (the first one of the answering side carries 1).
    if (m_callId[0] == '\0')
    {
        char callId[SIP_DLG_CALLID_MAX + 1] = {};
        getNewCallId(callId, sizeof callId);
        setCallId(callId);
    }
    if (m_localTag[0] == '\0')
    {
        std::string tag;
        getNewTag(tag);
        setLocalTag(tag);
    }
    if (creating && m_localSeqNum <= 0)
    {
        m_localSeqNum = getNewStartCSeq();
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "setLocalSeqNum n=%d", m_localSeqNum);
    }
    // An appliance marks the INVITE that opens a dialog with a branch that
    // lets a loop through it be seen.
    std::string loopBranch;
    if (creating && methodName == "INVITE" && sipCmnControl.getAsSipAppliance())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "FRN9647: Create Via Loop Detection Branch (Md5 hash)");
        createNewBranchWithLoopDetectionParm(this, d->m_headers, loopBranch);
    }
    // The number is taken before the transaction: a request that gets none
    // still uses it up.
    const int32_t cseq = ++m_localSeqNum;
    // A branch the sender made for the request is its transaction's (a loop
    // detection branch comes first).
    const char* givenBranch = !loopBranch.empty()                     ? loopBranch.c_str()
                              : d->m_ownBranch && !d->m_branch.empty() ? d->m_branch.c_str()
                                                                      : nullptr;
    cSipTransactionBase* tx =
        cSipTransactionBase::getNewTransaction(m_callId, givenBranch, method.c_str(), getSipGroupId());
    if (tx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:no transaction for %s on dialog %s", method.c_str(),
                       m_key);
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       creating ? "LVL1:Exiting. Unable to get a new Transaction\n"
                                : "LVL1:ERROR: Unable to get new transaction\n");
        if (m_dialogState == DIALOG_INITIAL)
            if (cSipEventHandler* parent = m_parent.Get())
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                               "dialog[%p] sent event of type eTxResourceFailure to parent[%p] of type[%d]",
                               static_cast<void*>(this), static_cast<void*>(parent), static_cast<int>(m_parent.GetType()));
                generateAndProcessEvent(parent, cSipEvent::eTxResourceFailure, nullptr, this);
            }
        return;
    }
    // The sender's data names the request by the branch it went with.
    d->m_branch = tx->m_branch;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                   creating ? "We add the new created branch at the event that we have stored with pD %p and branch %s \n"
                            : "Not Initial:We add the new created branch at the event that we have stored with pD %p and "
                              "new branch %s \n",
                   static_cast<void*>(d), d->m_branch.c_str());
    tx->m_txType = methodName == "INVITE" ? SIP_TX_INV_CLIENT : SIP_TX_NONINV_CLIENT;
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                   methodName == "INVITE" ? "DIALOG-INFO: Setting Tx Type to eInvClient."
                                          : "DIALOG-INFO: Setting Tx Type to eNonInvClient.");
    if (!creating)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "INFO: Dialog NOT in the eINITIAL state.");
    tx->m_parent.Set(this);
    tx->m_callTraceFlag = traced;
    tx->m_callTraceIndex = static_cast<uint16_t>(traceId);
    tx->m_connHdl = m_connHdl;
    tx->m_transportType = m_transportType;
    tx->m_msgId = sipConvertSipMsgStrToMsgId(method.c_str());
    tx->m_remoteTarget = m_remoteTargetSet.m_contact;
    // A VIP call's transactions report their time-outs to the VIP log too.
    tx->m_extraReport = flag(DLG_VIP_CALL);
    addTransaction(tx);
    // The request is the dialog's last one sent from its transaction on,
    // whether a destination is found for it or not.
    m_lastSentMsgId = tx->m_msgId;

    if (creating)
    {
        // The number's digits, as "%d" writes them: m_cseq holds any int.
        static_assert(sizeof tx->m_cseq > 11);
        *std::to_chars(tx->m_cseq, tx->m_cseq + sizeof tx->m_cseq - 1, cseq).ptr = '\0';
    }
    setSupervisionTimers(*tx, method, creating, traced, traceId);
    if (creating)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                       "connHdl=0x%x, tx/mid=%d/%d, transportType=%d, VIP status=%d, remoteTarget=%s, ocsTimer=%d",
                       static_cast<unsigned>(m_connHdl.m_connId), static_cast<int>(tx->m_txId), m_ttudMid,
                       m_transportType, flag(DLG_VIP_CALL) ? 1 : 0, m_remoteTargetSet.m_contact, tx->m_ocsTimer);
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "Dialog[%p] connHdl=0x%x-%d, tx/mid=%d/%d, transportType=%d, VIP status=%d, remoteTarget=%s",
                       static_cast<void*>(this), static_cast<unsigned>(m_connHdl.m_connId), m_connHdl.m_connPath,
                       static_cast<int>(tx->m_txId), m_ttudMid, m_transportType, flag(DLG_VIP_CALL) ? 1 : 0,
                       m_remoteTargetSet.m_contact);
    if (methodName == "INVITE")
    {
        setInviteSeqNum(cseq);
        setInviteBranch(tx->m_branch);
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                       creating ? "Saving INVITE Txn Branch: %s and CSeq: %d into Dialog Object."
                                : "Saving INVITE Txn Branch %s and CSeq %d into Dialog Object.",
                       tx->m_branch, cseq);
    }
    if (d->m_isNotify)
    {
        setRemCtrlNotifyBranch(tx->m_branch);
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "DIALOG-INFO: Saving NOTIFY TXn Branch %s", tx->m_branch);
    }
    if (!d->m_altContact.empty() && methodName == "UPDATE")
        setLocalTargetUri(d->m_altContact);

    if (methodName == "INVITE")
        saveInviteForReroute(*d, creating, traced, traceId);
    // A BYE ends the INVITE's repeats, sent or not.
    if (methodName == "BYE")
        cancelInviteRetransmissions(true);
    cSipMsg* msg = buildDialogRequest(*d, method.c_str(), tx->m_branch, cseq, false, creating);
    if (msg == nullptr)
    {
        // No next hop (no route and no contact host): nothing is sent, and
        // the transaction ends on its timeout one T1 from now, which reports
        // the failure to the dialog's owner as any unanswered request.
        tx->startTimer(tx->timerB, cSipTimer::eT1x1, SIP_TX_TIMER_F);
        if (tx->m_state == SIP_TX_INIT)
        {
            tx->m_state = SIP_TX_TRYING;
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "[%s_%d] Transaction (%p) state set to (%d).", kSendSource,
                           __LINE__, static_cast<void*>(tx), static_cast<int>(tx->m_state));
        }
        return;
    }
    // The transport names the request by its transaction in what it
    // reports back (a send error, a new connection's handle): the process
    // finds the transaction by that id.
    msg->m_ttudMid = static_cast<int32_t>(tx->m_txId);
    if (methodName == "INVITE")
        setInviteRequestUri(msg->m_requestUri);
    // A request that may be rerouted (proxies to bypass, a QSIG-over-SIP
    // call) is sent so the transport reports a failure instead of retrying.
    const cSipDialogHeapBlock* block = heapBlock();
    const cSipProxyData* reroute = block != nullptr ? block->m_proxyData : nullptr;
    if (reroute != nullptr && (reroute->m_isEndTarget || reroute->m_reroutingAllowed))
    {
        msg->m_reRoutingActive = true;
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "m_reRoutingActive set to true");
    }
    if (m_parent.GetType() == SIP_OBJ_QSIG_APPL)
    {
        msg->m_reRoutingActive = true;
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "m_reRoutingActive set to true for SIP-Q request");
    }
    msg->setDetailsForStatistics(cSipEvent::eSendRequest, method, static_cast<unsigned>(d->m_epId), "");
    setKeepAliveMark(*msg, d->m_epId, creating, traced, traceId);
    // A sender that names the destination (a client subscription whose
    // request URI names another host than the element's next hop) has the
    // request go there while the dialog has no route set.
    if (d->m_useGivenDest && !d->m_host.empty() && m_routeSet.m_count == 0)
    {
        msg->m_host = d->m_host;
        if (d->m_port != 0)
            msg->m_port = d->m_port;
        setNextHop(msg->m_host, msg->m_port);
    }

    // A copy is kept until the final response, for a resend with
    // credentials.
    if (cSipKeptRequest* kept = cSipKeptRequest::make(*d, tx->m_branch, msg->m_requestUri))
    {
        addLastMsgList(kept);
        if (creating)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "The current lastMsgData branch  is  %s at Trying", tx->m_branch);
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "The current PD branch is %s at Trying", tx->m_branch);
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "m_lastMsgData initiating from TRYING STATE");
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "The current Branch  at LastMsgData is  %s", tx->m_branch);
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "The current Branch at pD is  %s", tx->m_branch);
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "m_lastMsgData was added to the list, not in the INITIAL State ");
        }
    }
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:no room to keep the %s sent on dialog %s", method.c_str(),
                       m_key);
    // An UPDATE before the far end's tag is known waits for it.
    if (methodName == "UPDATE" && m_remoteTag[0] == '\0' &&
        (m_dialogState == DIALOG_TRYING || m_dialogState == DIALOG_PROCEEDING))
    {
        cleanupQueuedEvent(m_queuedUpdateEvent);
        cSipEvent* queued = createEvent(tx, cSipEvent::eSendRequest, msg);
        queued->m_transaction = tx;
        m_queuedUpdateEvent = queued;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "(%s) UPDATE msg with TX (%p) has been queued until INVITE 18X response is received.", m_key,
                       static_cast<void*>(tx));
        return;
    }
    generateEvent(tx, cSipEvent::eSendRequest, msg);
}

void cSipDialogBase::setSupervisionTimers(cSipTransactionBase& tx, const std::string& method, bool creating,
                                          bool traced, uint32_t traceId)
{
    // The dialog's call supervision time bounds the request that opens the
    // dialog, and an INVITE sent again before any provisional response.
    const bool invite = method == "INVITE";
    if (!creating && !(invite && m_dialogState == DIALOG_TRYING))
        return;
    tx.m_ocsTimer = m_callSupervisionTime;
    if (!creating)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "INVITE in TRYING state, Call Supervision Timer set to %d",
                       m_callSupervisionTime);
    // While the call may be rerouted, a proxy that does not answer in time
    // is bypassed: the bypass timer runs inside the supervision time.
    const cSipDialogHeapBlock* b = heapBlock();
    const cSipProxyData* reroute = b != nullptr ? b->m_proxyData : nullptr;
    if (reroute == nullptr || !(reroute->m_isEndTarget || (creating && reroute->m_reroutingAllowed)))
        return;
    const int bypass = determineProxyBypassTiming();
    if (bypass < m_callSupervisionTime)
    {
        tx.m_pbsTimer = bypass;
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "Proxy Bypass Timer duration set to %d", bypass);
    }
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "DIALOG-ERROR: NOT setting next Proxy Bypass Timer (%d), since it is greater than Call "
                       "Supervision Timer (%d)",
                       bypass, m_callSupervisionTime);
}

cSipMsg* cSipDialogBase::buildDialogRequest(const cMidDialogSendMsgData& d, const char* method, const char* branch,
                                            int32_t cseq, bool toContact, bool creating)
{
    const bool traced = d.m_detailedTrace;
    const uint32_t traceId = static_cast<uint32_t>(d.m_traceId);
    auto* msg = new cSipMsg();
    msg->m_callTraceFlag = traced;
    msg->m_callTraceIndex = static_cast<uint16_t>(traceId);
    // A rerouted INVITE has its own report of the address types it goes with.
    setMsgAddrTypes(*msg, !toContact);
    if (m_sourceAddress[0] != '\0')
        msg->m_resolveRequester = m_sourceAddress;
    // The INVITE without offer of a call a CSTA application made names this
    // side a recording-capable source.
    if (creating && std::strcmp(method, "INVITE") == 0 && d.m_body.m_length == 0)
    {
        const cSipContext* ctx = getContextFromDialog(this);
        if (ctx != nullptr && ctx->m_bits.m_cstaCallingSide != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                           "Offerless INVITE message from csta call. Setting sip.src in contact header");
            msg->m_sipSrcInContact = true;
        }
    }
    if (toContact)
    {
        // A rerouted INVITE goes to the proxy or end target the dialog now
        // names, whatever its route set says. It is the call's set-up
        // INVITE again and keeps the set-up's spam marks on its Via.
        msg->m_transportType = m_transportType == 3 ? 0 : m_transportType;
        if (m_contactPort == 0)
            m_contactPort = static_cast<uint16_t>(msg->m_transportType == WIB_TT_TLS ? 5061 : 5060);
        msg->m_host = m_contactHost;
        msg->m_port = m_contactPort;
        msg->m_connHdl = m_connHdl;
        msg->m_ttudMid = m_ttudMid;
        msg->m_viaSpamParams = m_viaSpamParams;
    }
    // A sender that names the destination (see below) needs no address of
    // the remote target's host.
    else if (!setSocketData(*msg, !(d.m_useGivenDest && !d.m_host.empty() && m_routeSet.m_count == 0)))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:setSocketData returned false - no Contact Host available - cannot send Request");
        delete msg;
        return nullptr;
    }
    // The spam marks the call came with go on the Via of the INVITE that
    // opens the dialog; the requests inside the call go without them.
    if (creating && !toContact && std::strcmp(method, "INVITE") == 0)
    {
        msg->m_viaSpamParams = m_viaSpamParams;
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "(%s) get VIA spam parameters: %s", m_key, m_viaSpamParams);
    }
    // The rerouted INVITE's destination is reported by the reroute itself.
    if (creating)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "HOST (INITIAL)=%s", msg->m_host.c_str());
    else if (!toContact)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "HOST (CONFIRM)=%s, port=%d", msg->m_host.c_str(),
                       static_cast<int>(msg->m_port));
    if (d.m_body.m_length > 0)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                       creating ? "The message has a body"
                                : "The message has a body - assume content related hdrs added by app layer");
    else
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "msg has no body; contentlength=0");
    cSipMsgDialogData dd;
    updateDialogIfData(dd);
    dd.transportType = msg->m_transportType;
    // A PRACK's RAck names the reliable provisional response received last.
    msg->buildRequestMandatoryPart(&dd, method, branch, cseq, sRSeq{m_remoteRSeqNum, m_remoteRSeqCSeq}, 0,
                                   d.m_contactFeatureTags.empty() ? nullptr : d.m_contactFeatureTags.c_str(),
                                   flag(DLG_FROM_HOST_VIRTUAL_IP));
    // RFC 3261 8.1.1.6: 70 unless the application carries the call's own
    // hop count (one Max-Forwards line either way).
    if (!carriesMaxForwards(d.m_headers))
        msg->sipAddMaxForward(70);
    addBodyAndLength(*msg, &d);
    // The message keeps the type its builder gave it (what the transport
    // hands back when the send fails); the dialog counts in its own ids.
    m_lastSentMsgId = sipConvertSipMsgStrToMsgId(method);
    setNextHop(msg->m_host, msg->m_port);
    setupSwitchSourceIp(msg);
    return msg;
}

void cSipDialogBase::setKeepAliveMark(cSipMsg& msg, int32_t epId, bool creating, bool traced, uint32_t traceId) const
{
    // Only a server-to-server TLS connection is kept alive, and only for an
    // endpoint that asks for it.
    if (m_transportType != WIB_TT_TLS || !m_connHdl.m_server2server)
        return;
    XLA::EndpointData ep;
    if (getEPdataEPID(epId, ep) != 0 || ep.m_returnCode != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:Unable to read Endpoint Data from XLA. Keep-alive indication NOT set%s\n",
                       creating ? "" : ".");
        return;
    }
    if ((ep.m_attributes4 & XLA::EP_ATTR4_OUTBOUND_KEEPALIVE) == 0)
        return;
    msg.m_rcf5626Enabled = true;
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "m_rcf5626Enabled set to true for SIP-Q request");
}

void cSipDialogBase::setMsgAddrTypes(cSipMsg& msg, bool traceBadVersion) const
{
    msg.m_xlaAddrType = m_remoteTargetSet.m_addrType;
    if (m_remoteTargetSet.m_addrTypeIPver == XLA::CONTACT_ADDR_IPV4 ||
        m_remoteTargetSet.m_addrTypeIPver == XLA::CONTACT_ADDR_IPV6)
        msg.m_contactAddrTypeIPver = m_remoteTargetSet.m_addrTypeIPver;
    if (m_contactAddrIPver == XLA::CONTACT_ADDR_IPV4 || m_contactAddrIPver == XLA::CONTACT_ADDR_IPV6)
        msg.m_viaAddrTypeIPver = m_contactAddrIPver;
    else if (traceBadVersion)
        SIP_TRACE(SIP_TRC_ERROR,
                  "[%s_%d] setHostAddrIPver bad IP type=[%d]. current addrTypeIPver=[%d]. A correct IP version is "
                  "needed for FRN9647.",
                  kSendSource, __LINE__, m_contactAddrIPver, msg.m_viaAddrTypeIPver);
}

void cSipDialogBase::setupSwitchSourceIp(cSipMsg* msg) const
{
    if (msg == nullptr)
        return;
    // Without failover of their own the interfaces of the connection's kind
    // let a failed send go again from another source address.
    msg->m_switchSourceIpEnabled =
        m_connHdl.m_server2server ? sipCmnControl.m_switchSourceIpServer2Server : sipCmnControl.m_switchSourceIp;
    SIP_TRACE(SIP_TRC_DLG, "SwitchSourceIpSwitchingCount set to %d ", msg->m_switchSourceIpEnabled ? 1 : 0);
}

void cSipDialogBase::saveInviteForReroute(const cMidDialogSendMsgData& d, bool creating, bool traced,
                                          uint32_t traceId)
{
    cSipDialogHeapBlock* b = heapBlock();
    cSipProxyData* reroute = b != nullptr ? b->m_proxyData : nullptr;
    // Only the first INVITE of a rerouted call is kept.
    if (reroute == nullptr || !reroute->m_isEndTarget || reroute->m_savedInvite != nullptr)
        return;
    reroute->m_savedInvite = std::make_shared<cMidDialogSendMsgData>(&d);
    if (!creating)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "reRouteData is stored");
}

void cSipDialogBase::sendRequestAck(cSipEvent& event)
{
    auto* d = static_cast<cMidDialogSendMsgData*>(event.m_data);
    if (d == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "DIALOG-ERROR: Event has no data");
        return;
    }
    const bool traced = d->m_detailedTrace;
    const uint32_t traceId = static_cast<uint32_t>(d->m_traceId);
    // Only an answered INVITE is acknowledged here.
    if (m_dialogState != DIALOG_CONFIRMED)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:DIALOG-ERROR: Send Ack Request Received in invalid Dialog State (%d)", m_dialogState);
        return;
    }
    // The ACK of a 2xx is a transaction of its own (RFC 3261 13.2.2.4): a new
    // branch, the INVITE's CSeq number.
    char branch[64];
    getNewBranch(branch, sizeof branch, 0);
    cSipMsg ack;
    ack.m_callTraceFlag = traced;
    ack.m_callTraceIndex = static_cast<uint16_t>(traceId);
    setMsgAddrTypes(ack);
    if (m_sourceAddress[0] != '\0')
        ack.m_resolveRequester = m_sourceAddress;
    if (!setSocketData(ack))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:ERROR: setSocketData returned false - no Contact Host available - cannot send RequestAck");
        return;
    }
    if (const cSipContext* ctx = getContextFromDialog(this);
        ctx != nullptr && ctx->getUaType() == UA_SERVER && ctx->m_bits.m_cstaCallingSide != 0)
        ack.m_sipSrcInContact = true;
    cSipMsgDialogData dd;
    updateDialogIfData(dd);
    dd.transportType = ack.m_transportType;
    ack.buildRequestMandatoryPart(&dd, "ACK", branch, m_inviteSeqNum, sRSeq{m_remoteRSeqNum, m_remoteRSeqCSeq}, 0,
                                  d->m_contactFeatureTags.empty() ? nullptr : d->m_contactFeatureTags.c_str(),
                                  flag(DLG_FROM_HOST_VIRTUAL_IP));
    if (!carriesMaxForwards(d->m_headers))
        ack.sipAddMaxForward(70);
    if (d->m_body.m_length > 0)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                       "The message has a body - assume content related hdrs added by app layer");
    else
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "msg has no body; contentlength=0");
    addBodyAndLength(ack, d);
    ack.m_msgId = SIP_MSG_TYPE_ACK;
    ack.setDetailsForStatistics(cSipEvent::eSendRequestAck, "ACK", static_cast<unsigned>(d->m_epId), "");
    if (sendMsg(&ack) != 0)
    {
        // Not kept for repetition: a repeated 2xx gets a new try instead.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ERROR: Transport layer error.");
        return;
    }
    m_lastSentMsgId = SIP_MSG_ACK;
    saveClientSideAck(this, ack, m_dialogProxyId);
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId, "DIALOG-INFO: ACK Request Message successfully sent.");
}

void cSipDialogBase::keepInviteAnswer(const cSipTransactionBase& tx)
{
    // Kept until the INVITE is answered; a request too large to keep leaves
    // nothing (its caller then depends on the process that took it).
    sSipTxAnswerData answer{};
    if (!tx.keepAnswerData(answer))
    {
        m_inviteAnswer.clear();
        return;
    }
    // No overflow block to be had: nothing kept either.
    if (!m_inviteAnswer.keep(answer))
        return;
    // The request may not reach the dialog itself before the process dies:
    // the Call-ID and the local tag the answer needs come from the key
    // ("<Call-ID>:<local tag>").
    const char* colon = std::strrchr(m_key, ':');
    if (m_callId[0] == '\0' && colon != nullptr)
        setCallId(std::string_view(m_key, static_cast<std::size_t>(colon - m_key)));
    if (m_localTag[0] == '\0' && colon != nullptr && colon[1] != '\0')
        setLocalTag(colon + 1);
}

int cSipDialogBase::answerKeptInvite(int code)
{
    sSipTxAnswerData answer{};
    if (!m_inviteAnswer.load(answer))
        return 1;
    cMidDialogSendMsgData d;
    d.m_branch = answer.branch;
    d.m_cseqMethod = "INVITE";
    d.m_methodOrCode = std::to_string(code);
    cSipEvent send;
    send.m_eventId = cSipEvent::eSend1XX + code / 100 - 1;
    send.m_data = &d;
    sendResponse(send);
    return m_inviteAnswer.kept() ? 1 : 0;
}

void cSipDialogBase::keepInviteOk(const cSipMsg& msg, const cSipTransactionBase& tx)
{
    const std::size_t n = msg.m_text.length;
    if (n == 0 || n >= sSipKeptInviteOk::TEXT_MAX)
    {
        m_keptInviteOk.clear();
        SIP_TRACE(SIP_TRC_DLG, "2xx of %llu bytes on dialog %s not kept for a process started anew",
                  static_cast<unsigned long long>(n), m_key);
        return;
    }
    // Built aside and kept whole (the blocks are taken only now).
    sSipKeptInviteOk k{};
    std::memcpy(k.text, msg.m_text.c_str(), n);
    k.text[n] = '\0';
    k.cseq = std::atoi(tx.m_cseq);
    sipCopyText(k.branch, static_cast<int>(sizeof k.branch), tx.m_branch);
    sipCopyText(k.host, static_cast<int>(sizeof k.host), tx.m_targetHost);
    k.port = tx.m_targetPort;
    k.transportType = tx.m_transportType;
    k.msgId = msg.m_msgId;
    k.length = static_cast<uint16_t>(n);
    if (!m_keptInviteOk.keep(k))
        SIP_TRACE(SIP_TRC_DLG, "2xx on dialog %s not kept for a process started anew: no overflow block", m_key);
}

void cSipDialogBase::inviteOkAcknowledged(int32_t cseq)
{
    if (!m_keptInviteOk.kept())
        return;
    sSipKeptInviteOk k{};
    if (m_keptInviteOk.load(k) && k.cseq == cseq)
        m_keptInviteOk.clear();
}

int cSipDialogBase::resendKeptInviteOk()
{
    sSipKeptInviteOk kept{};
    if (!m_keptInviteOk.load(kept))
        return 1;
    cSipDialogMsgRetransData* block = restoreServerSideDialogRetransBlock(this, kept);
    if (block == nullptr)
        return 1;
    if (block->sendRetransMsg(this) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:kept 2xx of dialog %s could not be sent again", m_key);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "LVL1:kept 2xx of dialog %s sent again, repeated until its ACK", m_key);
    return 0;
}

cSipTransactionBase* cSipDialogBase::restoreInviteTransaction(int code, const char* branch, bool traced,
                                                              uint32_t traceId)
{
    // Only a final response to the INVITE whose answer data was kept: its
    // transaction died with the process that received it.
    if (code < 200 || branch == nullptr || !m_inviteAnswer.kept())
        return nullptr;
    sSipTxAnswerData answer{};
    if (!m_inviteAnswer.load(answer) || std::strcmp(branch, answer.branch) != 0)
        return nullptr;
    cSipTransactionBase* tx = cSipTransactionBase::restoreInviteServer(m_callId, answer, getSipGroupId());
    if (tx == nullptr)
        return nullptr;
    tx->m_callTraceFlag = traced;
    tx->m_callTraceIndex = static_cast<uint16_t>(traceId);
    tx->m_parent.Set(this);
    addTransaction(tx);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "LVL1:INVITE server transaction of dialog %s rebuilt for its %d",
                   m_key, code);
    return tx;
}

void cSipDialogBase::sendResponse(cSipEvent& event)
{
    auto* d = static_cast<cMidDialogSendMsgData*>(event.m_data);
    if (d == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exiting. Event has no data\n");
        return;
    }
    if (d->m_methodOrCode.size() == 3 && d->m_methodOrCode[0] == '2')
        if (const tInviteOkHold hold = s_inviteOkHold.load(); hold != nullptr && hold(*this, *d))
            return;
    const bool traced = d->m_detailedTrace;
    const uint32_t traceId = static_cast<uint32_t>(d->m_traceId);
    // The server transaction of the answered request: its branch and CSeq
    // method (a CANCEL's transaction has the INVITE's branch).
    cSipTransactionBase* tx = findTransactionByBranch(
        d->m_branch.c_str(), d->m_cseqMethod.empty() ? nullptr : d->m_cseqMethod.c_str());
    if (tx == nullptr && !d->m_cseqMethod.empty())
        tx = findTransactionByMethod(d->m_cseqMethod.c_str());
    const int code = std::atoi(d->m_methodOrCode.c_str());
    if (tx == nullptr)
        tx = restoreInviteTransaction(code, d->m_branch.c_str(), traced, traceId);
    if (tx == nullptr || (tx->m_txType != SIP_TX_INV_SERVER && tx->m_txType != SIP_TX_NONINV_SERVER))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:Exiting. Unable to find transaction with branch %s\n",
                       d->m_branch.c_str());
        return;
    }
    // A 487 to an INVITE and the 200 to a CANCEL end their transaction on
    // its own: the dialog no longer hears of it.
    if ((code == 487 && tx->m_txType == SIP_TX_INV_SERVER) || (code == 200 && strcasecmp(tx->m_method, "CANCEL") == 0))
    {
        tx->removeParent(true);
        removeTransaction(tx);
    }
    const char* reason = getReasonPhrase(code);
    auto* msg = new cSipMsg();
    msg->m_callTraceFlag = traced;
    msg->m_callTraceIndex = static_cast<uint16_t>(traceId);
    const bool inviteOk = code == 200 && strcasecmp(d->m_cseqMethod.c_str(), "INVITE") == 0;
    // A recording session names itself a recording client in its Contact.
    const cSipContext* ctx = inviteOk ? getContextFromDialog(this) : nullptr;
    msg->m_sipSrcInContact = ctx != nullptr && ctx->m_recordingSessionNeeded != 0;
    setMsgAddrTypes(*msg);
    if (m_sourceAddress[0] != '\0')
        msg->m_resolveRequester = m_sourceAddress;
    cSipMsgDialogData dd;
    updateDialogIfData(dd);
    cSipMsgTxData td;
    cSipTransactionBase::updateTxIfData(tx, &td);
    const bool contact = responseCarriesContact(code, *tx);
    const cConnHdl& conn = m_keptConnForRequest ? tx->m_connHdl : m_connHdl;
    msg->buildResponseMandatoryPart(&dd, &td, d->m_methodOrCode.c_str(), reason != nullptr ? reason : "", contact,
                                    conn);
    // The application's headers, copied only when a line is added to them.
    std::string grown;
    bool added = false;
    const auto headers = [&]() -> std::string& {
        if (!added)
        {
            grown = d->m_headers;
            added = true;
        }
        return grown;
    };
    if (code == 200 && strcasecmp(d->m_cseqMethod.c_str(), "SUBSCRIBE") == 0 && d->m_transport == WIB_TT_TLS)
        buildServerHeader(headers(), false);
    if (code == 200 && userAgentAnswers(d->m_cseqMethod))
    {
        // Only these answers read the endpoint: no look-up on every response.
        XLA::EndpointData ep;
        if (getEPdataEPID(d->m_epId, ep) != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "failed to get EndPoint data for EPid %d.", d->m_epId);
            ep = XLA::EndpointData{};
            ep.m_attributes = ep.m_attributes2 = ep.m_attributes3 = 0;
        }
        const bool include = (ep.m_attributes2 & SIP_EP_ATTR2_INCLUDE_AGENT) != 0;
        const bool sipPrivate = (ep.m_attributes & SIP_EP_ATTR_SIP_PRIVATE) != 0;
        const bool sipQ = (ep.m_attributes3 & SIP_EP_ATTR3_SIPQ_SUPPORT) != 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "FRN9367-EPAttrs: IncludeAgent=%s, SipPrivate=%s, SipQSupport=%s",
                       include ? "True" : "False", sipPrivate ? "True" : "False", sipQ ? "True" : "False");
        // One User-Agent line: an application may have written its own.
        if (sipEpIncludesUserAgent(ep) && !sipFindHeaderLine(added ? grown : d->m_headers, "User-Agent"))
            headers() += "User-Agent: " + sipUserAgentValue(sipCmnControl.getSoftwareVersion()) + "\r\n";
    }
    if (d->m_body.m_length > 0 && d->m_body.m_text != nullptr)
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, traceId,
                       "The message has a body - assume content related hdrs added by app layer\n");
    if (added && grown.size() != d->m_headers.size())
    {
        cMidDialogSendMsgData withHeaders(d);
        withHeaders.m_headers = std::move(grown);
        addBodyAndLength(*msg, &withHeaders);
    }
    else
    {
        addBodyAndLength(*msg, d);
    }
    msg->m_connHdl = conn;
    msg->m_transportType = tx->m_transportType;
    // The last message of the transaction and of the dialog is this answer
    // (in the dialog's ids; the message keeps the type its builder gave it).
    tx->m_msgId = sipConvertSipMsgStrToMsgId(d->m_methodOrCode.c_str());
    m_lastSentMsgId = tx->m_msgId;
    int32_t id = event.m_eventId;
    if (id < cSipEvent::eSend1XX || id > cSipEvent::eSend6XX)
        id = cSipEvent::eSend1XX + code / 100 - 1;
    // Before the dialog's repeat copy is made: the repeats are counted too.
    msg->setDetailsForStatistics(static_cast<cSipEvent::eSipEvent>(id), d->m_methodOrCode,
                                 static_cast<unsigned>(d->m_epId), d->m_cseqMethod);
    if (code >= 200 && code < 300 && tx->m_txType == SIP_TX_INV_SERVER)
    {
        keepInviteOk(*msg, *tx);
        getServerSideDialogRetransBlock(tx, this, *msg);
        setInviteBranch(tx->m_branch);
    }
    // The transaction sends it when the event list reaches it; the kept
    // answer data is cleared once it has (inviteAnswerSent).
    generateEvent(tx, id, msg);
}

namespace
{
// The release reason and the redirecting reason that mark a call taken
// elsewhere (completed elsewhere; DSS pickup); the pickup reasons are the
// engine's own.
constexpr int32_t kReleaseCompletedElsewhere = 62;
constexpr int32_t kRedirectingDssPickup = 8;
} // namespace

void cSipDialogBase::cancelReasonOf(bool ctxCompletedElsewhere, eUceReleaseReason reason, bool completedElsewhere,
                                    eRedirectingReason redirectingReason, std::string& reasonText,
                                    std::string& callType)
{
    reasonText.clear();
    callType.clear();
    const int32_t r = static_cast<int32_t>(reason);
    if (r == UCE_RELEASE_REASON_DIRECTED_PICKUP)
        callType = "DIR_PICK";
    else if (r == UCE_RELEASE_REASON_GROUP_PICKUP)
        callType = "GROUP_PICK";
    if (!callType.empty() || r == kReleaseCompletedElsewhere || ctxCompletedElsewhere || completedElsewhere ||
        (static_cast<int32_t>(redirectingReason) == kRedirectingDssPickup && sipControl.m_start.dssPickupIndication))
        reasonText = "SIP;cause=200;text=\"Call completed elsewhere\"";
}

void cSipDialogBase::endCancelWithHeaders(cSipMsg& msg, const std::string& headers)
{
    if (!carriesMaxForwards(headers))
        msg.sipAddMaxForward(70);
    addHeadersWithoutLength(msg, headers);
    msg.buildEndOfMessage();
}

void cSipDialogBase::setUpCancelTransaction(cSipTransactionBase& tx, bool traced, uint32_t traceId)
{
    // Set up as every request of the dialog is: a VIP call's CANCEL reports
    // its time-out to the VIP log too, and names the target it went to.
    tx.m_txType = SIP_TX_NONINV_CLIENT;
    tx.m_parent.Set(this);
    tx.m_callTraceFlag = traced;
    tx.m_callTraceIndex = static_cast<uint16_t>(traceId);
    tx.m_connHdl = m_connHdl;
    tx.m_transportType = m_transportType;
    tx.m_msgId = SIP_MSG_CANCEL;
    tx.m_remoteTarget = m_remoteTargetSet.m_contact;
    tx.m_extraReport = flag(DLG_VIP_CALL);
    markPsapCancel();
    addTransaction(&tx);
}

cSipTransactionBase* cSipDialogBase::pendingInviteClient() const
{
    // The INVITE this side sent that is still open: the far end's INVITEs
    // and INVITEs already finished are passed over.
    const cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
        return nullptr;
    cSipTransactionBase* t = b->m_tx_list.m_first;
    for (int32_t i = 0; t != nullptr && i < b->m_tx_list.m_count; ++i, t = t->m_next)
        if (t->m_txType == SIP_TX_INV_CLIENT && t->m_state != SIP_TX_COMPLETED && t->m_state != SIP_TX_TERMINATED)
            return t;
    return nullptr;
}

int cSipDialogBase::cancelInvite(bool traced, int traceId, bool ctxCompletedElsewhere, eUceReleaseReason reason,
                                 bool completedElsewhere, eRedirectingReason redirectingReason,
                                 const std::string& headers)
{
    std::string reasonText;
    std::string callType;
    cancelReasonOf(ctxCompletedElsewhere, reason, completedElsewhere, redirectingReason, reasonText, callType);
    cSipTransactionBase* invite = pendingInviteClient();
    if (invite == nullptr)
    {
        // No INVITE an ended process left either: nothing to cancel.
        if ((m_processFlags & DLG_RESTARTED) == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, static_cast<uint32_t>(traceId),
                           heapBlock() == nullptr ? "No heapblock to look for INVITE to cancel"
                                                  : "  No INVITE to cancel\n");
            return 1;
        }
        return cancelInheritedInvite(traced, static_cast<uint32_t>(traceId), reasonText, callType, headers);
    }
    if (invite->m_sentMsg == nullptr)
    {
        // An INVITE that never left (no destination) has no text to build
        // the CANCEL from.
        if (tCancelOfSendRequest)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, static_cast<uint32_t>(traceId),
                           "Unable to build CANCEL request from INVITE Txn");
            return kCancelNotBuilt;
        }
        SIP_CALL_TRACE(SIP_TRC_DLG, traced, static_cast<uint32_t>(traceId), "  No INVITE to cancel\n");
        return 1;
    }
    // No more INVITE retransmissions once it is being cancelled.
    if (invite->m_transportType == WIB_TT_UDP)
        cSipTransactionBase::stopTimer(invite->timerA);
    // The CANCEL goes with the INVITE's branch, Request-URI and Route, to
    // where the INVITE went (RFC 3261 9.1).
    cSipTransactionBase* tx =
        cSipTransactionBase::getNewTransaction(m_callId, invite->m_branch, "CANCEL", getSipGroupId());
    if (tx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, static_cast<uint32_t>(traceId), "LVL1: Unable to get a new Transaction\n");
        return -1;
    }
    setUpCancelTransaction(*tx, traced, static_cast<uint32_t>(traceId));
    auto* msg = new cSipMsg();
    cSipMsgTxData td;
    cSipTransactionBase::updateTxIfData(invite, &td);
    SIP_CALL_TRACE(SIP_TRC_DLG, traced, static_cast<uint32_t>(traceId),
                   "CANCEL request built with Reason [%s], XBrandel [%s]", reasonText.c_str(), callType.c_str());
    msg->buildCancelRequest(&td, reasonText.c_str(), callType.c_str(), headers.empty());
    if (!headers.empty())
        endCancelWithHeaders(*msg, headers);
    // Where the INVITE went and over the connection it went on: the
    // transaction sends the CANCEL on what its message names.
    const cSipMsg& sentInvite = *invite->m_sentMsg;
    msg->m_host = sentInvite.m_host;
    msg->m_port = sentInvite.m_port;
    msg->m_transportType = sentInvite.m_transportType;
    msg->m_connHdl = sentInvite.m_connHdl;
    // The transport's reports on the CANCEL go to the CANCEL's own
    // transaction.
    msg->m_ttudMid = static_cast<int32_t>(tx->m_txId);
    setMsgAddrTypes(*msg);
    if (m_sourceAddress[0] != '\0')
        msg->m_resolveRequester = m_sourceAddress;
    msg->m_callTraceIndex = static_cast<uint16_t>(traceId);
    msg->m_callTraceFlag = traced;
    msg->m_msgId = SIP_MSG_TYPE_CANCEL;
    m_lastSentMsgId = SIP_MSG_CANCEL;
    // Counted as a CANCEL sent once it is on the wire.
    msg->setDetailsForStatistics(cSipEvent::eSendRequest, "CANCEL", 0, "");
    // Is the target still there? An early dialog being cancelled has the
    // endpoint audited.
    checkDialogStateAndStartTestAudit();
    // Before any provisional response the CANCEL waits (RFC 3261 9.1); a
    // QSIG-over-SIP call cancels at once.
    if (m_dialogState == DIALOG_TRYING && m_parent.GetType() != SIP_OBJ_QSIG_APPL)
    {
        cleanupQueuedEvent(m_queuedEvent);
        cSipEvent* queued = createEvent(tx, cSipEvent::eSendRequest, msg);
        queued->m_transaction = tx;
        m_queuedEvent = queued;
        invite->m_queuedCancel = true;
        if (tCancelOfSendRequest)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, static_cast<uint32_t>(traceId),
                           "sendRequest(): CANCEL msg with TX (%p) has been queued until INVITE response is received.",
                           static_cast<void*>(tx));
        else
            SIP_CALL_TRACE(SIP_TRC_DLG, traced, static_cast<uint32_t>(traceId),
                           "CANCEL msg with TX (%p) has been queued until INVITE response is received.",
                           static_cast<void*>(tx));
        return 0;
    }
    generateEvent(tx, cSipEvent::eSendRequest, msg);
    return 0;
}

namespace
{
// The dialog's INVITE client transaction, or null.
cSipTransactionBase* inviteClientTx(const cSipDialogBase& dialog)
{
    cSipTransactionBase* t = dialog.findTransactionByMethod("INVITE");
    return t != nullptr && t->m_txType == SIP_TX_INV_CLIENT ? t : nullptr;
}
} // namespace

bool cSipDialogBase::isolateForCancel()
{
    if (m_dialogState != DIALOG_TRYING || m_queuedEvent == nullptr)
        return false;
    SIP_TRACE(SIP_TRC_DLG, "Isolating dialog [%p] for queued cancel",
              static_cast<void*>(this));
    linkToErrHdlrAppl();
    if (cSipTransactionBase* invite = inviteClientTx(*this); invite != nullptr)
    {
        invite->startTimer(invite->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_B);
        invite->m_isolatedForCancel = true;
    }
    return true;
}

bool cSipDialogBase::isolateForCancelAnswerGlare()
{
    if (m_dialogState != DIALOG_EARLY)
    {
        SIP_TRACE(SIP_TRC_DLG, "NOT isolating dialog [%p], since its state is not eEARLY", static_cast<void*>(this));
        return false;
    }
    cSipTransactionBase* invite = inviteClientTx(*this);
    if (invite == nullptr)
    {
        SIP_TRACE(SIP_TRC_DLG, "NOT isolating dialog [%p], since it has no pending INVITE transaction", static_cast<void*>(this));
        return false;
    }
    SIP_TRACE(SIP_TRC_DLG, "Isolating dialog [%p] with INVITE TX [%p]", static_cast<void*>(this), static_cast<void*>(invite));
    linkToErrHdlrAppl();
    // The supervision ends in the free timer: its expiry reaches the error
    // handler through the transaction and frees the transaction.
    invite->startTimer(invite->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_X);
    invite->m_isolatedForCancel = true;
    return true;
}

void cSipDialogBase::markPsapCancel()
{
    // On a switch serving an emergency answering point every call it sends
    // out is an NG911 call (its Call-Info says so); the deflect supervision
    // counts the cancelled dialogs of those that never rang.
    if (!sipCmnControl.isPSAPmodeEnabled())
        return;
    const cSipContext* ctx = getContextFromDialog(this);
    if (ctx != nullptr && ctx->m_callInfoPurpose == cSipContext::CALL_INFO_PURPOSE_NG911)
        setFlag(DLG_PSAP_CANCEL, true);
}

void cSipDialogBase::cancelInviteRetransmissions(bool alsoTimeout)
{
    const cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
        return;
    cSipTransactionBase* t = b->m_tx_list.m_first;
    for (int32_t i = 0; t != nullptr && i < b->m_tx_list.m_count; ++i, t = t->m_next)
    {
        if (t->m_txType != SIP_TX_INV_CLIENT)
            continue;
        SIP_TRACE(SIP_TRC_DLG, "Found Invite client transaction (%p) with branch %s", static_cast<void*>(t),
                  t->m_branch);
        cSipTransactionBase::stopTimer(t->timerA);
        if (alsoTimeout)
            cSipTransactionBase::stopTimer(t->timerB);
    }
}

void cSipDialogBase::cancelActiveTransactions(cSipEvent& event)
{
    const auto* given = static_cast<const cMidDialogSendMsgData*>(event.m_data);
    const cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
        return;
    // The list is walked on a snapshot: a 487 takes its transaction off it.
    std::vector<cSipTransactionBase*> open;
    cSipTransactionBase* t = b->m_tx_list.m_first;
    for (int32_t i = 0; t != nullptr && i < b->m_tx_list.m_count; ++i, t = t->m_next)
        if ((t->m_txType == SIP_TX_INV_CLIENT || t->m_txType == SIP_TX_INV_SERVER) && t->m_state != SIP_TX_COMPLETED &&
            t->m_state != SIP_TX_TERMINATED)
            open.push_back(t);
    bool cancelled = false;
    for (cSipTransactionBase* tx : open)
    {
        removeAllEntriesFromLastMsgList();
        if (tx->m_txType == SIP_TX_INV_SERVER)
        {
            // An INVITE from the far end that is still unanswered ends with
            // 487 before the call goes.
            cMidDialogSendMsgData d;
            d.m_branch = tx->m_branch;
            d.m_cseqMethod = "INVITE";
            d.m_methodOrCode = "487";
            if (given != nullptr)
            {
                d.m_epId = given->m_epId;
                if (given->m_traceId != 0)
                {
                    d.m_traceId = given->m_traceId;
                    d.m_traceIdSet = true;
                    d.m_detailedTrace = given->m_detailedTrace;
                }
            }
            cSipEvent send;
            send.m_eventId = cSipEvent::eSend4XX;
            send.m_data = &d;
            sendResponse(send);
        }
        else if (!cancelled)
        {
            // This side's open INVITE is cancelled as an application's
            // CANCEL is sent: through the request sending, with the INVITE's
            // branch (one CANCEL: a dialog has one open INVITE of its own).
            cancelled = true;
            cMidDialogSendMsgData d;
            d.m_branch = tx->m_branch;
            d.m_methodOrCode = "CANCEL";
            d.m_cseqMethod = "CANCEL";
            d.m_epId = 0;
            cSipEvent send;
            send.m_eventId = cSipEvent::eSendRequest;
            send.m_data = &d;
            sendRequest(send);
        }
    }
}
