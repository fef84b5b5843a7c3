// Directed call pickup: the SUBSCRIBE relay to the pickup server, the
// server's answers and requests, the call engine's pickup request, and the
// answer to another instance's context-information request.
#include "sipCpuDirected.h"

#include "OpLog.h"
#include "QuvVytCom.h"
#include "VytCom.h"
#include "XlaContactAddr.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipCallSetupMethods.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDisplayUtil.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipSessionTimer.h"
#include "sipShm.h"
#include "sipThreadTimer.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUri.h"
#include "sipWarningHeader.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// Points at the instance made last by getNewCpuDirected and owns nothing. Each delete in this code
// first clears it, but only if it still points at the object being deleted, because a newer
// instance may have taken its place.
cSipCpuDirected* g_pCpuDirected = nullptr;

namespace
{
// Atomic because instances are made and deleted on more than one thread; the constructor and
// destructor alone change it.
std::atomic<int> gCpudLive{0};
} // namespace

cSipCpuDirected::cSipCpuDirected()
{
    ++gCpudLive;
}
cSipCpuDirected::~cSipCpuDirected()
{
    --gCpudLive;
}
int cSipCpuDirected::liveCount()
{
    return gCpudLive.load();
}

namespace
{
// Copies text into a field of size bytes: at most max characters, always
// terminated.
void cpudCopy(char* field, std::size_t size, const std::string& text, std::size_t max)
{
    // The smallest of three limits wins: the text, the caller's maximum, and the field less one
    // byte for the terminator. A 200-character text with max 127 in a 128-byte field gives 127
    // characters and a zero. The size must be at least 1, or size - 1 wraps round.
    const std::size_t n = std::min({text.size(), max, size - 1});
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Reads a fixed field that may lack a terminator: a 16-byte field filled to its last byte gives 16
// characters, and reading stops there.
std::string cpudText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}


// The guard timers of the pending relays, by the SUBSCRIBE dialog's key.
std::mutex gCpudGuardMutex;
// Hold gCpudGuardMutex for as long as the returned map or an iterator into it is in use. An entry
// means that a timer was started for that dialog key and has been neither cancelled nor fired.
std::map<std::string, uint32_t>& cpudGuards()
{
    static std::map<std::string, uint32_t> guards;
    return guards;
}

// The queue of the thread that handled the SUBSCRIBE, kept with the record
// copy for its guard expiry.
struct sCpudGuard
{
    // Held by value, so the guard can still answer after the handler that took the SUBSCRIBE has
    // returned or been deleted.
    cCpudSubscribeRequest record;
    // Index into gProcessQueue, or -1 when there were no queues; with -1 the timer callback
    // answers by itself.
    int queue;
};

// A guard still pending when the timer list ends goes with its delete.
void releaseGuard(void* data)
{
    // Handed to addTimer as the clean-up for guards that neither fired nor were removed. A guard
    // that fires is deleted by cpudTimeoutCallback, and one that is cancelled by the code that
    // cancels it.
    delete static_cast<sCpudGuard*>(data);
}

// A response within the dialog, handed to it as the event.
void sendNXX(int32_t sipEvent, const char* status, const std::string& branch, const char* method,
             const std::string& headers, const std::string& body, cSipDialogBase* dialog)
{
    // Callers may pass the result of a lookup straight in; with no dialog nothing is sent. Note
    // that warningLine has no such test and needs a real dialog.
    if (dialog == nullptr)
        return;
    cMidDialogSendMsgData data;
    data.m_host = dialog->getRemoteTargetHost();
    const int32_t port = dialog->getRemoteTargetPort();
    // A remote target without a port is reported as zero or less and falls back to the standard
    // SIP port, 5060.
    data.m_port = static_cast<uint16_t>(port > 0 ? port : 5060);
    data.m_branch = branch;
    data.m_methodOrCode = status;
    // A response carries the method of the request it answers in its CSeq, so the method goes here
    // while the status code takes the place of the method above.
    data.m_cseqMethod = method;
    data.m_headers = headers;
    data.m_transport = dialog->m_transportType;
    if (!body.empty())
        data.setBody(body.c_str(), body.size());
    SIP_TRACE(SIP_TRC_INFO, "CPUD: sending %s to %s:%d", status, data.m_host.c_str(), data.m_port);
    generateAndProcessEvent(dialog, sipEvent, &data, nullptr);
}

void send2XX(const char* status, const char* method, const std::string& branch, cSipDialogBase* dialog)
{
    // Expires: 0 accepts the SUBSCRIBE without leaving a lasting subscription; the one NOTIFY that
    // follows brings the result.
    sendNXX(cSipEvent::eSend2XX, status, branch, method, "Expires: 0\r\n", std::string(), dialog);
}

std::string warningLine(const char* text, cSipDialogBase* dialog)
{
    std::string line;
    // The IP version is taken from the remote target host, so that the address placed in the
    // header is of the family the peer uses.
    constructWarningHeader(line, 399, text, sipIpVersionOfHost(dialog->getRemoteTargetHost()), true);
    return line;
}

std::string buildHeaders(const std::string& body, const std::string& package, const std::string& id)
{
    // With package "dialog" and an empty id the line is "Event: dialog"; with id 7 it would be
    // "Event: dialog;id=7".
    std::string h = "Event: " + package;
    if (!id.empty())
        h += ";id=" + id;
    h += "\r\n";
    // The state is terminated in the very first NOTIFY, so the subscriber expects no more of them;
    // the response to it is what ends the exchange on this side.
    h += "Subscription-state: terminated;reason=timeout\r\n";
    h += "X-Brandel-Call-type: DIR_PICK\r\n";
    if (!body.empty())
    {
        // The type and length lines go in only with a body, matching sendNotify, which sets the
        // body under the same test.
        h += "Content-Type: application/dialog-info+xml\r\n";
        h += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return h;
}

// The NOTIFY that ends the exchange (the dialog layer adds Max-Forwards).
void sendNotify(const std::string& package, const std::string& id, const std::string& body, cSipDialogBase* dialog)
{
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_isNotify = true;
    data.m_headers = buildHeaders(body, package, id);
    data.m_transport = dialog->m_transportType;
    if (!body.empty())
        data.setBody(body.c_str(), body.size());
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
}

// The record of a platform message: its body when it holds at least size
// bytes, else null.
template <typename T>
const T* cpudRecord(const sip_msg_struct_t* rec)
{
    // A longer message is accepted and its extra bytes are ignored. The result points into the
    // message itself, so it is valid only while rec lives, and the char arrays in it must still be
    // read with a length limit.
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(sizeof(T)))
        return nullptr;
    return reinterpret_cast<const T*>(rec->pMsg);
}

// The pickable calls of the target DN, at most max, in slot order; false
// when the target's record cannot be looked up (no answer at all).
struct sCpudCall
{
    cSipContext* ctx;
    eSSNPdialogState state;
    eDirection direction;
};
// Three outcomes matter to the callers. False means send no answer; true with an empty list means
// answer that there is nothing to pick up; true with entries means that each has a context, an
// application and a dialog that were present during the scan. failTrace is a format string and
// must hold exactly one %s, for the DN.
bool scanTargetCalls(const std::string& dn, int max, std::vector<sCpudCall>& out, const char* failTrace)
{
    int rc = 0;
    cUagateEndPointInfo* ep = cSipShmData::findEndPoint(dn.c_str(), rc);
    if (ep == nullptr)
    {
        // A null end point together with SUCCESS or NO_ENTRY is the normal case of a phone without
        // calls. Only the other codes count as a failed lookup.
        if (rc != cSipShmData::SUCCESS && rc != cSipShmData::NO_ENTRY)
        {
            SIP_TRACE(SIP_TRC_ERROR, failTrace, dn.c_str());
            return false;
        }
        SIP_TRACE(SIP_TRC_INFO, "Endpoint is idle.");
        return true;
    }
    // Stops at max, so the caller's fixed array of that many records cannot overflow. With max 1
    // the lowest slot holding a pickable call wins.
    for (int i = 0; i < SIP_EP_SESSIONS && static_cast<int>(out.size()) < max; ++i)
    {
        // The row is copied out so that the type tests and the context lookup below work on the
        // same values.
        const sSipSessionRow row = ep->m_sessionTable.session[i];
        if (row.type != 1 && row.type != 2)
            continue;
        int frc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndexAndRange(row.ctxIndex, row.type != 2, frc);
        if (ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "Could not find context for index = %d", row.ctxIndex);
            continue;
        }
        if (ctx->m_interComCall != 0)
            continue;
        cSipBaseCallpAppl* appl = ctx->getSipAppl();
        // The get-dialog handler follows getSipAppl()->getDialog() without a test of its own, so
        // an entry must not reach the list without both.
        if (appl == nullptr || appl->getDialog() == nullptr)
            continue;
        eSSNPdialogState state = SSNP_NONE;
        eDirection direction = DIRECTION_NONE;
        if (cSipCpuDirected::requestCpudInfo(ctx, state, direction) != 0)
            continue;
        if (state == SSNP_EARLY || state == SSNP_HOLDING)
            out.push_back({ctx, state, direction});
    }
    return true;
}

// A remote target in angle brackets gets its first "<" and last ">" as
// entities; anything else is taken as it is.
std::string cpudTargetText(const std::string& target)
{
    // For "<sip:100@host>;x=1" the close is found at 13 and the result is
    // "&lt;sip:100@host&gt;;x=1". Using the last ">" keeps whatever follows the brackets, such as
    // header parameters, outside them.
    const std::size_t close = target.rfind('>');
    if (target.empty() || target[0] != '<' || close == std::string::npos)
        return target;
    return "&lt;" + target.substr(1, close - 1) + "&gt;" + target.substr(close + 1);
}

// A target the get-dialog answer wrote with "&lt;" and "&gt;" for its angle
// brackets gets them back: the element builder escapes every value.
std::string cpudTargetForXml(const std::string& target)
{
    // Undoes cpudTargetText: in "&lt;sip:1@h&gt;" the closing entity is at 11, so seven characters
    // from position 4 are kept between real brackets. Without this the builder would escape the
    // ampersands again and the reader would see "&amp;lt;". The test close < 4 keeps the length
    // close - 4 from wrapping.
    const std::size_t close = target.rfind("&gt;");
    if (target.compare(0, 4, "&lt;") != 0 || close == std::string::npos || close < 4)
        return target;
    return "<" + target.substr(4, close - 4) + ">" + target.substr(close + 4);
}

} // namespace

// Cuts the name so that its escaped form takes at most 60 characters, but returns it unescaped for
// the element builder. Cutting before the escaping means an entity is never split: of twenty "&"
// characters, at 5 each, 12 are kept.
std::string sipCpuDisplayForXml(std::string name)
{
    std::size_t escaped = 0;
    std::size_t keep = 0;
    for (; keep < name.size(); ++keep)
    {
        // The width each character will have once escaped: "&amp;" is 5, "&lt;" and "&gt;" are 4,
        // "&quot;" and "&apos;" are 6, and the rest stay at 1.
        std::size_t w = 1;
        switch (name[keep])
        {
        case '&': w = 5; break;
        case '<':
        case '>': w = 4; break;
        case '"':
        case '\'': w = 6; break;
        default: break;
        }
        // A character that would pass the limit is left out whole: at 58 a "<" would make 62, so
        // the name ends before it, even if a later plain character would have fitted.
        if (escaped + w > 60)
            break;
        escaped += w;
    }
    return name.substr(0, keep);
}

namespace
{
std::string stripOneQuotePair(std::string name)
{
    // Removes a single outer pair. The size test keeps a lone quote, which is both front and back,
    // from being taken for a pair; a name of just two quotes becomes empty.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2);
    return name;
}
} // namespace

// ---- which calls can be picked up ----------------------------------------------------

int getCpudSsnpState(cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Invalid for CPUD:  Error - Null context.");
        return 0;
    }
    // The early test comes first, so a client leg still below the completed states counts as early
    // whatever its hold state. A leg with the third-party flip active fails this test and can
    // qualify only as held.
    if (ctx->getUaType() == UA_CLIENT && ctx->m_bits.m_3pccFlipSideActive == 0 && ctx->getCallState() <= 0x17FF)
    {
        SIP_TRACE(SIP_TRC_INFO, "Valid for CPUD:  UA type CLIENT and state < Completed.");
        return SSNP_EARLY;
    }
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    // Reached by server legs too, so a held call can be picked up from either side, whereas the
    // early case is for client legs alone.
    if (appl != nullptr && appl->isKiState(static_cast<eKIState>(3)) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Valid for CPUD:  Manually Held Call.");
        return SSNP_HOLDING;
    }
    // Zero stands for a call that cannot be picked up; requestCpudInfo turns it into its return
    // value 1.
    return 0;
}

// Returns 0 for a pickable call and 1 otherwise. On 1 the direction is left as the caller set it,
// while state may already be overwritten, so use both outputs only after a 0.
int cSipCpuDirected::requestCpudInfo(cSipContext* ctx, eSSNPdialogState& state, eDirection& direction)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Invalid for CPUD:  Error - Null context.");
        return 1;
    }
    state = static_cast<eSSNPdialogState>(getCpudSsnpState(ctx));
    if (state == SSNP_EARLY)
    {
        // An early call got through the client-leg test, so the target is being called and is the
        // recipient; no look at the UA type is needed.
        direction = DIRECTION_RECIPIENT;
        return 0;
    }
    if (state == SSNP_HOLDING)
    {
        // On a server leg the phone sent the INVITE to us and is therefore the initiator; on a
        // client leg we sent it, so the phone is the recipient. With another UA type the caller's
        // starting value stays, which is why scanTargetCalls presets DIRECTION_NONE.
        if (ctx->getUaType() == UA_SERVER)
            direction = DIRECTION_INITIATOR;
        else if (ctx->getUaType() == UA_CLIENT)
            direction = DIRECTION_RECIPIENT;
        return 0;
    }
    SIP_TRACE(SIP_TRC_ERROR, "CPUD:  ERROR:Invalid SSNP State");
    return 1;
}

// ---- texts and the body --------------------------------------------------------------

const char* convertEnumDialogStateToStr(eSSNPdialogState state)
{
    switch (state)
    {
    case SSNP_NONE: return "none";
    case SSNP_TRYING: return "trying";
    case SSNP_PROCEEDING: return "proceeding";
    case SSNP_EARLY: return "early";
    case SSNP_TERMINATED: return "terminated";
    case SSNP_CONFIRMED: return "confirmed";
    case SSNP_UNCONFIRMED: return "unconfirmed";
    case SSNP_ACTIVE: return "active";
    // The dialog-info format has no state for a held call. A held dialog is an established one, so
    // it is given the same text as SSNP_CONFIRMED.
    case SSNP_HOLDING: return "confirmed";
    default: return "undefined";
    }
}

const char* convertEnumDialogDirectionToStr(eDirection direction)
{
    switch (direction)
    {
    case DIRECTION_NONE: return "none";
    case DIRECTION_INITIATOR: return "initiator";
    case DIRECTION_RECIPIENT: return "recipient";
    default: return "undefined";
    }
}

void constructDialogInfoXml(std::string& out, const std::string& entityUser, const std::string& version,
                            const sDialogInfo* records, int count)
{
    std::string body;
    // The header opens the dialog-info element that is closed after the loop. A version text that
    // is not a number becomes 0 through atoi.
    constructDialogXmlHdr(body, std::atoi(version.c_str()), "sip:" + entityUser);
    // Never more than the five records a message holds.
    const int n = records == nullptr ? 0 : std::min(count, SSNP_MAX_DIALOGS);
    // A negative count gives no passes, so the result is then a valid document without dialog
    // elements.
    for (int i = 0; i < n; ++i)
    {
        const sDialogInfo& r = records[i];
        // The element builder escapes and quotes the display name itself.
        const std::string display = sipCpuDisplayForXml(cpudText(r.remoteIdentityDisplay, sizeof r.remoteIdentityDisplay));
        std::string element;
        // The element ids count from 1 within this document and have no link to the Call-ID or to
        // a session slot.
        constructDialogXml(element, std::to_string(i + 1), cpudText(r.Callid, sizeof r.Callid),
                           cpudText(r.localTag, sizeof r.localTag), cpudText(r.remoteTag, sizeof r.remoteTag),
                           convertEnumDialogDirectionToStr(static_cast<eDirection>(r.direction)),
                           convertEnumDialogStateToStr(static_cast<eSSNPdialogState>(r.state)), "", "",
                           cpudText(r.remoteIdentityUri, sizeof r.remoteIdentityUri), display,
                           cpudTargetForXml(cpudText(r.remoteTargetUri, sizeof r.remoteTargetUri)));
        body += element;
    }
    body += "</dialog-info>\r\n";
    // Replaces whatever out held; it is not an append.
    out = body;
}

// ---- dispatch helpers ----------------------------------------------------------------

cSipCpuDirected* getNewCpuDirected()
{
    // The nothrow form gives null when memory runs out, and both dispatchers test for that. The
    // caller owns the object and must delete it.
    auto* obj = new (std::nothrow) cSipCpuDirected();
    g_pCpuDirected = obj;
    return obj;
}

// The platform's message numbers and the handler's event numbers are separate sets. A type outside
// these six becomes event 0, which none of the SSNP cases in process_event takes.
int32_t getCpudSipEvent(uint32_t platformType)
{
    switch (platformType)
    {
    case SRS_SSNP_SUBSCR_REQUEST: return eSsnpSubscribeRequest;
    case SRS_SSNP_SUBSCR_RESPONSE: return eSsnpSubscribeResponse;
    case SRS_SSNP_NOTIFY_REQUEST: return eSsnpNotifyRequest;
    case SRS_SSNP_NOTIFY_RESPONSE: return eSsnpNotifyResponse;
    case SRS_SSNP_GET_DIALOG_REQUEST: return eSsnpGetDialogRequest;
    case SRS_SSNP_GET_DIALOG_RESPONSE: return eSsnpGetDialogResponse;
    default: return 0;
    }
}

bool sipInfoReqIsDirectedCallPickup(const void* msg, int32_t length)
{
    // The 80 bytes are the offset 76 plus the 4 bytes of the field read there; a shorter message
    // is not a pickup request.
    if (msg == nullptr || length < 80)
        return false;
    int32_t infoType = 0;
    // Copied rather than read through a cast pointer, since the message buffer need not be aligned
    // for an int32_t.
    std::memcpy(&infoType, static_cast<const char*>(msg) + 76, sizeof infoType);
    return infoType == 1;
}

bool sipInfoReqIsDirectedCallPickup(const sip_msg_struct_t* rec)
{
    return rec != nullptr && sipInfoReqIsDirectedCallPickup(rec->pMsg, rec->m_msgLength);
}

void sipCpudHandleSsnpMessage(uint32_t type, sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "sipProcessThread() received SSNP Message MsgId=%d", static_cast<int>(type));
    // This instance lives for one message. It is not the parent application of the dialog it will
    // work on, which is found through the dialog key carried in the message.
    cSipCpuDirected* obj = getNewCpuDirected();
    if (obj == nullptr)
        return;
    // The handlers reached from here must not call endExchange, because that deletes the object
    // and the delete below would then be the second one.
    generateAndProcessEvent(obj, getCpudSipEvent(type), rec, nullptr);
    SIP_TRACE(SIP_TRC_INFO, "sipProcessThread() Freeing CPUD application: %p", static_cast<void*>(obj));
    // The global may already point at an instance made by another dispatch, and that pointer must
    // survive.
    if (g_pCpuDirected == obj)
        g_pCpuDirected = nullptr;
    delete obj;
}

void sipCpudHandleUceInfoRequest(sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "sipProcessThread: received FADCPU UceInfoRequest Message");
    cSipCpuDirected* obj = getNewCpuDirected();
    if (obj == nullptr)
        return;
    // The result of the handler is not looked at: a failed information request has been traced,
    // and the temporary instance is deleted either way.
    generateAndProcessEvent(obj, eUceMsg, rec, nullptr);
    SIP_TRACE(SIP_TRC_INFO, "sipProcessThread: Freeing CPUD application: %p", static_cast<void*>(obj));
    if (g_pCpuDirected == obj)
        g_pCpuDirected = nullptr;
    delete obj;
}

// ---- events --------------------------------------------------------------------------

int cSipCpuDirected::process_event(cSipEvent& event)
{
    // Copied first, since the id is used again further down for the range tests.
    const int32_t id = event.m_eventId;
    switch (id)
    {
    // The platform events carry the raw message as their data, while the dialog events further
    // down carry a network record that sipNetworkRecordOf has to extract.
    case eSsnpSubscribeResponse:
        return processSubscribeResponse(static_cast<const sip_msg_struct_t*>(event.m_data));
    case eSsnpNotifyRequest:
        return processNotifyRequest(static_cast<const sip_msg_struct_t*>(event.m_data));
    case eSsnpGetDialogRequest:
        return processGetDialogRequest(static_cast<const sip_msg_struct_t*>(event.m_data));
    // These three are messages that this side sends or does not expect to receive, so they are
    // traced and dropped.
    case eSsnpSubscribeRequest:
    case eSsnpNotifyResponse:
    case eSsnpGetDialogResponse:
        SIP_TRACE(SIP_TRC_ERROR, "CPUD:  ERROR: Unknown Ssnp Event received");
        return 0;
    case eUceMsg:
        return processUceGetDialogRequest(static_cast<const sip_msg_struct_t*>(event.m_data));
    case cSipEvent::eTxTimeout:
        return processTxTimerTimeout(event);
    default:
        break;
    }
    // The sender of the event is the dialog that the request or response arrived on; it is null
    // when another kind of handler raised the event.
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    if (id == cSipEvent::eRequest || (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
    {
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Event Sender is not a dialog");
            return 0;
        }
        sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        cSip* request = rec != nullptr ? rec->pSipObject : nullptr;
        // The event number does not prove the method, so the method is read from the message's
        // CSeq; a request without a parsed SIP object is dropped as well.
        if (request == nullptr || sipdlg::cseqMethod(*request) != "SUBSCRIBE")
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unknown request received");
            return 0;
        }
        // The handler may have deleted this object through endExchange, so its result is returned
        // at once and no member is used afterwards.
        return processSubscribeEvent(event, dialog, request);
    }
    if (id >= cSipEvent::eRequestAck && id <= cSipEvent::e6XXResponse)
    {
        // A NOTIFY response deletes this object inside the call; only the constant below may
        // follow.
        processDialogResponse(event, dialog);
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "CPUD: event %d traced only", id);
    return 0;
}

int cSipCpuDirected::processSubscribeEvent(cSipEvent&, cSipDialogBase* dialog, cSip* request)
{
    // Stays false when the Accept header is absent, fails to parse, or does not list
    // application/dialog-info+xml, the one body type the NOTIFY can carry. All of these get the
    // same 400.
    bool accepted = false;
    if (request->getParserInfo() != nullptr && request->parseAccept() == 0 && request->acceptExists())
        for (request->accept_iter_begin(); request->accept_iter_not_done();)
            if (request->accept_iter_get_type() == "application" &&
                request->accept_iter_get_subtype() == "dialog-info+xml")
            {
                accepted = true;
                break;
            }
    if (!accepted)
    {
        // The response must go out before endExchange, which terminates the dialog it is sent on
        // and deletes this object.
        sendNXX(cSipEvent::eSend4XX, "400", sipdlg::topViaBranch(*request), "SUBSCRIBE",
                warningLine("Missing Accept header in request.", dialog), std::string(), dialog);
        endExchange(dialog);
        return 0;
    }
    return processSubscribe(dialog, request);
}

int cSipCpuDirected::processSubscribe(cSipDialogBase* dialog, cSip* request)
{
    // Starts all zero, so the fields not filled below, among them the result and the reason, go to
    // the pickup server as zeros.
    cCpudSubscribeRequest r{};
    cpudCopy(r.callid, sizeof r.callid, request->getCallId(), 127);
    cpudCopy(r.dialogId, sizeof r.dialogId, dialog->getKey(), 128);
    cpudCopy(r.fromDn, sizeof r.fromDn, sipdlg::uriParts(sipdlg::from(*request).uri).user, 31);
    cpudCopy(r.toDn, sizeof r.toDn, sipdlg::uriParts(sipdlg::to(*request).uri).user, 31);
    // The address and port reported to the server come from the Contact header, not from the
    // address the packet arrived from.
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*request));
    cpudCopy(r.fromIP, sizeof r.fromIP, contact.host, 64);
    r.fromPort = contact.port;
    cpudCopy(r.fromTag, sizeof r.fromTag, sipdlg::fromTag(*request), 63);
    // We are the To side of this SUBSCRIBE, so the local tag is the To tag. It has to be sent
    // because the server's answer is matched to the dialog by Call-ID and To tag.
    cpudCopy(r.toTag, sizeof r.toTag, dialog->getLocalTag(), 63);
    // Travels to the server and back so that the final response can name the transaction it
    // answers, by which time the request itself is out of reach.
    cpudCopy(r.branch, sizeof r.branch, sipdlg::topViaBranch(*request), 128);
    SIP_TRACE(SIP_TRC_INFO, "CPUD: subscribe request callid=%s dialogId=%s fromDn=%s toDn=%s fromIP=%s:%d", r.callid,
              r.dialogId, r.fromDn, r.toDn, r.fromIP, r.fromPort);
    VytComMsg_t msg{static_cast<int32_t>(SRS_SSNP_SUBSCR_REQUEST), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(sizeof r), &r};
    if (VytComSendMessage(SIP_SSNP_ALIAS, &msg, 2) != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPUD: failed to send the subscribe request to %s, error %d", SIP_SSNP_ALIAS,
                  ___VytErrno);
        return 0;
    }
    if (gSessionTimers == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPUD: no timer list for the guard of %s", r.dialogId);
        return 0;
    }
    // The queue is chosen by hashing the user part of the request URI, so that the expiry can be
    // answered on the thread that handles this dialog.
    auto* guard = new sCpudGuard{r, gProcessQueue != nullptr && gMaxProcessQueues > 0
                                        ? sipHashThread(sipRequestUriUser(request).c_str(), gMaxProcessQueues)
                                        : -1};
    // Held over both starting the timer and storing its id. The callback takes the same lock
    // before erasing, so even a very quick expiry waits until the entry exists; otherwise the
    // erase would come first and a dead timer id would remain in the map.
    std::lock_guard<std::mutex> lock(gCpudGuardMutex);
    const uint32_t timerId = gSessionTimers->addTimer(5000, 0, guard, cpudTimeoutCallback, releaseGuard);
    if (timerId == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPUD: guard timer of %s not started", r.dialogId);
        // An id of 0 means the timer list did not take the guard, so it is still ours to delete.
        delete guard;
        return 0;
    }
    cpudGuards()[dialog->getKey()] = timerId;
    return 0;
}

// Runs when no answer stopped the timer. It owns the guard from here on and deletes it on both
// paths.
void cSipCpuDirected::cpudTimeoutCallback(unsigned, unsigned, void* data)
{
    auto* guard = static_cast<sCpudGuard*>(data);
    if (guard == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(gCpudGuardMutex);
        // Erased first, so that a late answer or endExchange does not find the id of a timer that
        // has already fired.
        cpudGuards().erase(cpudText(guard->record.dialogId, sizeof guard->record.dialogId));
    }
    // The dialog belongs to the thread that took the SUBSCRIBE: the answer is
    // made there.
    if (guard->queue >= 0 && gProcessQueue != nullptr && guard->queue < gMaxProcessQueues)
    {
        auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(&guard->record), sizeof guard->record, 0,
                                         false);
        // Read out before the guard is deleted, since the queue index is needed after that.
        const int queue = guard->queue;
        delete guard;
        sipQueueRecord(gProcessQueue[queue], SIPQ_CPUD_GUARD_EXPIRY, rec,
                       "gProcessQueue SendMsg SIPQ_CPUD_GUARD_EXPIRY");
        return;
    }
    // processGuardExpiry deletes what it is given, and the record is a member of the guard that
    // cannot be freed on its own, so it gets a heap copy.
    auto* copy = new cCpudSubscribeRequest(guard->record);
    delete guard;
    processGuardExpiry(copy);
}

// Takes ownership of copy and frees it whether or not the dialog is found.
void cSipCpuDirected::processGuardExpiry(cCpudSubscribeRequest* copy)
{
    if (copy == nullptr)
        return;
    const std::string key = cpudText(copy->dialogId, sizeof copy->dialogId);
    int rc = 0;
    // Looked up again by key instead of through a stored pointer, because the dialog may have gone
    // while the timer ran.
    cSipDialogBase* dialog = cSipShmData::findDialogByKey(key.c_str(), rc);
    if (dialog == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "can not find dialog [%s]", key.c_str());
    else
    {
        sendNXX(cSipEvent::eSend5XX, "500", cpudText(copy->branch, sizeof copy->branch), "SUBSCRIBE", std::string(),
                std::string(), dialog);
    }
    delete copy;
}

int cSipCpuDirected::processSubscribeResponse(const sip_msg_struct_t* rec)
{
    const auto* r = cpudRecord<cCpudSubscribeRequest>(rec);
    if (r == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pCpudMsg = NULL %s", "subscribe response");
        return 0;
    }
    // The map and the dialog table are both searched with this text, so "callid:toTag" must match
    // the form of the dialog's getKey. For Call-ID abc and tag 12 the key is "abc:12".
    const std::string key = cpudText(r->callid, sizeof r->callid) + ":" + cpudText(r->toTag, sizeof r->toTag);
    {
        std::lock_guard<std::mutex> lock(gCpudGuardMutex);
        auto it = cpudGuards().find(key);
        if (it != cpudGuards().end())
        {
            // The pointer handed back is the guard given to addTimer and is freed here. The timer
            // is stopped before any response is sent, so that it does not add a 500 to an exchange
            // that has been answered.
            if (gSessionTimers != nullptr)
                delete static_cast<sCpudGuard*>(gSessionTimers->removeTimer(it->second, true));
            cpudGuards().erase(it);
        }
    }
    int rc = 0;
    cSipDialogBase* dialog = cSipShmData::findDialogByKey(key.c_str(), rc);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cannot find dialog [%s]", key.c_str());
        return 0;
    }
    const std::string branch = cpudText(r->branch, sizeof r->branch);
    if (r->result == cCpudSubscribeRequest::SSNP_ACK)
    {
        // The dialog stays up after the 200, since the NOTIFY with the dialog list is still to be
        // sent on it.
        send2XX("200", "SUBSCRIBE", branch, dialog);
        return 0;
    }
    if (r->result != cCpudSubscribeRequest::SSNP_NACK)
        return 0;
    // The starting values serve a reason outside 1 to 3: a 400 with an empty warning text. Reasons
    // 1 and 2 change the status within the 4XX event, and reason 3 also has to switch to the 5XX
    // event.
    const char* status = "400";
    int32_t sipEvent = cSipEvent::eSend4XX;
    const char* text = "";
    switch (r->reason)
    {
    case 1: status = "404"; text = "CPUD: SSNP_NACK Subscriber Not found."; break;
    case 2: status = "403"; text = "CPUD: SSNP_NACK Subscriber Not Authorized Error."; break;
    case 3:
        status = "500";
        sipEvent = cSipEvent::eSend5XX;
        text = "CPUD: SSNP_NACK Subscriber Internal Error.";
        break;
    default: break;
    }
    if (r->reason == 2)
    {
        char line[400];
        // Cut to 399 characters if longer. The finished line is later passed as an argument to
        // "%s", so a percent sign in the DN is not read as a format.
        std::snprintf(line, sizeof line, "DN=%s device=%s:%d is not allowed to invoke the directed call-pickup feature",
                      cpudText(r->fromDn, sizeof r->fromDn).c_str(), dialog->getRemoteTargetHost().c_str(),
                      dialog->getRemoteTargetPort());
        SIP_TRACE(SIP_TRC_ERROR, "%s", line);
        OpLogReport("uagate", __LINE__, 34, 1, 2559404, "%s", line);
        // A VIP call gets a second report with the same text under a different number, in addition
        // to the one above.
        if (dialog->flag(DLG_VIP_CALL))
            OpLogReport("uagate", __LINE__, 39, 1, 2559404, "%s", line);
        if (cSipTransactionBase* tx = dialog->findTransactionByMethod("SUBSCRIBE"))
            tx->m_opLogged = true;
    }
    sendNXX(sipEvent, status, branch, "SUBSCRIBE", warningLine(text, dialog), std::string(), dialog);
    // Fetched before terminate, so that it does not depend on what the dialog still holds
    // afterwards.
    cSipEventHandler* parent = dialog->m_parent.Get();
    dialog->terminate(nullptr);
    // The parent is the long-lived instance that took the SUBSCRIBE; this one is the temporary
    // instance made for the server's answer. The parent is freed here because the exchange is
    // over, while this object is left to sipCpudHandleSsnpMessage, which deletes it on return.
    if (parent != nullptr && parent != this)
        if (auto* other = dynamic_cast<cSipCpuDirected*>(parent))
        {
            SIP_TRACE(SIP_TRC_INFO, "Freeing CPUD application: %p", static_cast<void*>(other));
            if (g_pCpuDirected == other)
                g_pCpuDirected = nullptr;
            delete other;
        }
    return 0;
}

int cSipCpuDirected::processNotifyRequest(const sip_msg_struct_t* rec)
{
    const auto* r = cpudRecord<cCpudNotifyRequest>(rec);
    if (r == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pCpudMsg = NULL %s", "notify request");
        return 0;
    }
    // Here the server sends the complete dialog key in one field, unlike its subscribe answer,
    // where the key is put together from two.
    const std::string key = cpudText(r->dialogId, sizeof r->dialogId);
    int rc = 0;
    cSipDialogBase* dialog = cSipShmData::findDialogByKey(key.c_str(), rc);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "can not find dialog [%s]", key.c_str());
        return 0;
    }
    // The entity names this system's virtual address, in the IP version of the peer, and not the
    // DN whose calls are listed.
    const std::string entity = sipCmnControl.getVirtualIpAddrDotted(sipIpVersionOfHost(dialog->getRemoteTargetHost()));
    std::string body;
    // A count above the record limit is cut inside constructDialogInfoXml, so the loop there does
    // not run past the array.
    if (r->dialogCount > 0)
        constructDialogInfoXml(body, entity, "0", r->dialogs, r->dialogCount);
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "processNotifyRequest: dialogCount is zero");
        // With no calls the subscriber still gets a NOTIFY, with a well-formed document that holds
        // no dialog elements; it tells the phone that there is nothing to pick up and lets the
        // exchange finish.
        constructDialogXmlHdr(body, 0, "sip:" + entity);
        body += "</dialog-info>\r\n";
    }
    sendNotify("dialog", std::string(), body, dialog);
    return 0;
}

// A response to NOTIFY ends the exchange whatever its status, because no further request follows
// it. The object is gone when that branch returns.
void cSipCpuDirected::processDialogResponse(cSipEvent& event, cSipDialogBase* dialog)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    const std::string method = msg != nullptr ? sipdlg::cseqMethod(*msg) : std::string();
    if (method == "SUBSCRIBE")
    {
        SIP_TRACE(SIP_TRC_INFO, "Received SUBSCRIBE Response");
        return;
    }
    if (method == "NOTIFY")
    {
        endExchange(dialog);
        return;
    }
    SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unknown response received");
}

int cSipCpuDirected::processTxTimerTimeout(cSipEvent& event)
{
    // The timer data is tested for presence and not otherwise used; the dialog comes from the
    // event's sender.
    if (event.m_data == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "TX-TIMER-ERROR: Unable to retrieve timer Ptr from Event data.");
        return 0;
    }
    endExchange(sipDialogOf(event.m_sourceHandler));
    return 0;
}

// The end of a long-lived instance. It must have been made with new, and no caller may use a
// member after this returns. A null dialog is allowed: then only the global pointer and the object
// are dealt with.
void cSipCpuDirected::endExchange(cSipDialogBase* dialog)
{
    if (dialog != nullptr)
    {
        // The lock covers just the removal of the guard and is released before terminate, so
        // dialog code does not run under it.
        std::lock_guard<std::mutex> lock(gCpudGuardMutex);
        auto it = cpudGuards().find(dialog->getKey());
        if (it != cpudGuards().end())
        {
            // Without this, a guard of an exchange that ended early would still fire and look for
            // the dialog to send a 500.
            if (gSessionTimers != nullptr)
                delete static_cast<sCpudGuard*>(gSessionTimers->removeTimer(it->second, true));
            cpudGuards().erase(it);
        }
    }
    if (dialog != nullptr)
        dialog->terminate(nullptr);
    if (g_pCpuDirected == this)
        g_pCpuDirected = nullptr;
    delete this;
}

int cSipCpuDirected::processGetDialogRequest(const sip_msg_struct_t* rec)
{
    // The message is a 128-byte Call-ID field followed by the DN, so 129 is the shortest that has
    // room for a character of the DN.
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 129)
    {
        SIP_TRACE(SIP_TRC_ERROR, "processGetDialogRequest: received NULL message from SSNP");
        return 0;
    }
    const char* body = rec->pMsg;
    cCpudGetDialogResponse answer{};
    // Returned unchanged so that the server can match the answer to its request.
    cpudCopy(answer.callid, sizeof answer.callid, cpudText(body, 128), 127);
    // The DN takes the rest of the message and may lack a terminator: a message of 140 bytes gives
    // at most 12 characters.
    const std::string dn = cpudText(body + 128, static_cast<std::size_t>(rec->m_msgLength - 128));
    std::vector<sCpudCall> calls;
    // A failed lookup sends nothing, whereas an idle target still gets an answer with a
    // dialogCount of 0.
    if (!scanTargetCalls(dn, SSNP_MAX_DIALOGS, calls, "processGetDialogRequest: failed to find endPoint for = %s "))
        return 0;
    int n = 0;
    for (const sCpudCall& c : calls)
    {
        sDialogInfo& d = answer.dialogs[n++];
        d.state = c.state;
        d.direction = c.direction;
        cpudCopy(d.Callid, sizeof d.Callid, c.ctx->getCallId(), 127);
        // Both pointers were tested by scanTargetCalls before the call was put in the list.
        cSipDialogBase* dialog = c.ctx->getSipAppl()->getDialog();
        // The dialog is our leg towards the target, so what is local to us is remote to the phone;
        // that is why local values fill the remote fields. A held call leaves identity and display
        // name empty, from the zeroed answer.
        if (c.state == SSNP_EARLY)
        {
            cpudCopy(d.remoteIdentityUri, sizeof d.remoteIdentityUri, dialog->getLocalUri(), 254);
            cpudCopy(d.remoteIdentityDisplay, sizeof d.remoteIdentityDisplay,
                     stripOneQuotePair(dialog->getLocalDisplayName()), 63);
        }
        cpudCopy(d.remoteTargetUri, sizeof d.remoteTargetUri, cpudTargetText(dialog->getLocalTargetUri()), 254);
    }
    answer.dialogCount = n;
    SIP_TRACE(SIP_TRC_INFO, "CPUD: get-dialog response callid=%s dialogCount=%d", answer.callid, n);
    VytComMsg_t msg{static_cast<int32_t>(SRS_SSNP_GET_DIALOG_RESPONSE), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(sizeof answer), &answer};
    if (VytComSendMessage(SIP_SSNP_ALIAS, &msg, 2) != VytSuccess)
        SIP_TRACE(SIP_TRC_ERROR, "CPUD: failed to send the get-dialog response, error %d", ___VytErrno);
    return 0;
}

int cSipCpuDirected::processUceGetDialogRequest(const sip_msg_struct_t* rec)
{
    // The 96 bytes are the offset 80 plus the 16-byte DN field, which is the last part read.
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 96)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received NULL Target DN from FADCPU");
        return 1;
    }
    const char* req = rec->pMsg;
    const std::string dn = cpudText(req + 80, 16);
    if (dn.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received NULL Target DN from FADCPU");
        return 1;
    }
    std::vector<sCpudCall> calls;
    // One call is enough, since the answer has room for a single context; the first pickable one
    // in slot order is reported.
    if (!scanTargetCalls(dn, 1, calls, "Failed to find endPoint for Target DN = %s "))
        return 1;
    // Starts zeroed, so when there is no call the found flag and all the call fields stay 0, and
    // the answer is still sent.
    std::vector<char> answer(sCpudInfoResponse::SIZE, 0);
    const int32_t type = 23;
    std::memcpy(answer.data(), &type, 4);
    // Bytes 4 to 23 of the request are returned at 24, and the four bytes at 72 keep their place.
    std::memcpy(answer.data() + 24, req + 4, 20);
    std::memcpy(answer.data() + 72, req + 72, 4);
    const int32_t infoType = 1;
    // The same offset and value that sipInfoReqIsDirectedCallPickup tests in a request.
    std::memcpy(answer.data() + 76, &infoType, 4);
    if (!calls.empty())
    {
        const sCpudCall& c = calls.front();
        answer[sCpudInfoResponse::FOUND_AT] = 1;
        // The copy below has a fixed length, so a change in the size of the context id must stop
        // the build.
        static_assert(sizeof c.ctx->m_destContext == 20);
        std::memcpy(answer.data() + sCpudInfoResponse::CONTEXT_AT, &c.ctx->m_destContext, 20);
        std::memcpy(answer.data() + sCpudInfoResponse::ALIAS_AT, c.ctx->m_uceAlias, 16);
        // Matches the side in the trace: 0 is the A side, the initiator, and everything else is
        // reported as 1, the B side.
        const int32_t side = c.direction == DIRECTION_INITIATOR ? 0 : 1;
        const int32_t kind = c.state == SSNP_HOLDING ? 2 : 0;
        std::memcpy(answer.data() + sCpudInfoResponse::DIRECTION_AT, &side, 4);
        std::memcpy(answer.data() + sCpudInfoResponse::KIND_AT, &kind, 4);
        SIP_TRACE(SIP_TRC_INFO, "Call for Directed Call Pickup found. State is %s. Side is %s",
                  c.state == SSNP_EARLY ? "Alerting" : "Manual Hold",
                  c.direction == DIRECTION_INITIATOR ? "A Side" : "B Side");
    }
    const std::string dest = cpudText(req + 44, 16);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(answer.size()), answer.data()};
    if (QuvVytComSendMessage(dest.c_str(), &msg, 2, 0) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPUD: failed to send the information response to %s, error %d", dest.c_str(),
                  ___VytErrno);
        return 1;
    }
    return 0;
}

// ---- the other instance's context-information request --------------------------------

int handleAndSendCpudCtxInfo(const VytComMsg_t& msg)
{
    sSipCtxInfoMsg body{};
    // The length must match exactly, because the whole structure is copied and later sent back in
    // the same size.
    if (msg.data == nullptr || msg.length != static_cast<int32_t>(sizeof body))
    {
        SIP_TRACE(SIP_TRC_ERROR, "CTX INFO REQ of %d bytes dropped", msg.length);
        return 1;
    }
    std::memcpy(&body, msg.data, sizeof body);
    // The text comes from another instance, and the lookup and trace below need a terminated
    // string.
    body.m_pickupCallId[sizeof body.m_pickupCallId - 1] = '\0';
    SIP_TRACE(SIP_TRC_INFO, "CTX INFO REQ for callId %s", body.m_pickupCallId);
    int rc = 0;
    // The search may also find a context that belongs to another process; the trace below tells
    // the two cases apart by rc.
    cSipContext* ctx = cSipShmData::findContextByCallId(body.m_pickupCallId, rc, true);
    // Refusal is the starting answer; it changes only when the context is found and the reason is
    // 1.
    int32_t answerType = SIP_CTX_INFO_REQ_CPUD_EARLY_NACK;
    if (ctx == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "cSipShmData::findContextByCallId failed, rc=%s", cSipShmData::rcStr(rc));
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, rc == 5 ? "(%s) Found Ctx in other proc Ctx Tbl. sipCtx = %p"
                                          : "(%s) Found Ctx in own proc Ctx Tbl. sipCtx = %p",
                  body.m_pickupCallId, static_cast<void*>(ctx));
        if (body.m_reason == 1)
        {
            body.m_partnerUaType = ctx->getUaType();
            static_assert(sizeof body.m_partnerCtxId == sizeof ctx->m_destContext);
            std::memcpy(body.m_partnerCtxId, &ctx->m_destContext, sizeof body.m_partnerCtxId);
            std::memcpy(body.m_partnerAlias, ctx->m_uceAlias, sizeof body.m_partnerAlias);
            body.m_partnerAlias[sizeof body.m_partnerAlias - 1] = '\0';
            // May be 0 for a call that is neither early nor held. The acknowledgement is sent all
            // the same, so the requester has to look at this field.
            body.m_pickupState = getCpudSsnpState(ctx);
            // The call's engine messages carry call side 0 (A side) for a
            // server leg or a flipped third-party leg.
            body.m_partnerSendOnlyIw =
                ctx->getUaType() == UA_SERVER || ctx->m_bits.m_3pccFlipSideActive != 0 ? 1 : 0;
            SIP_TRACE(SIP_TRC_INFO, "Sending SIP_CTX_INFO_REQ_CPUD_EARLY_ACK ctxInfo: primaryAliasName %s",
                      body.m_partnerAlias);
            answerType = SIP_CTX_INFO_REQ_CPUD_EARLY_ACK;
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "Invalid CTX request reason");
    }
    // A refusal returns the request as it came.
    if (answerType == SIP_CTX_INFO_REQ_CPUD_EARLY_NACK)
        std::memcpy(&body, msg.data, sizeof body);
    // The destination is read from the untouched request and not from body, which may have been
    // filled in above, so the answer goes to the alias the request carried.
    const std::string dest = cpudText(static_cast<const char*>(msg.data) + 4, sSipCtxInfoMsg::kAliasMax);
    VytComMsg_t out{answerType, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof body), &body};
    // A refusal that is sent successfully also returns 0: the result tells whether an answer went
    // out, not whether the call was found.
    if (QuvVytComSendMessage(dest.c_str(), &out, 2, 0) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "failed to send VYT MSG to Partner node");
        return 1;
    }
    return 0;
}
