// The application of a REGISTER (see the header).
#include "sipRegistrationAppl.h"

#include "OpLog.h"
#include "OpTime.h"
#include "VytCfg.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipMsgTxData.h"
#include "sipQMessage.h"
#include "sipRegisterAor.h"
#include "sipRegisterBindings.h"
#include "sipRegisterRequest.h"
#include "sipRegisterWaiting.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int32_t kDefaultExpires = 3600;
constexpr int32_t kMaxExpires = 7 * 24 * 3600;
constexpr int32_t kDefaultReplyTimeoutMs = 4000;
constexpr int32_t kOverloadRetryAfter = 30;
// Retry-After of a REGISTER the registrar did not answer in time (most often
// a registrar starting again): short, so that the phone registers again
// soon instead of staying unregistered until its next refresh.
constexpr int32_t kNoReplyRetryAfter = 5;

int32_t replyTimeoutMs()
{
    static const int32_t value = [] {
        int32_t v = kDefaultReplyTimeoutMs;
        if (VytCfgGetParamValue("Quv/Sip/RegistrarReplyTimeout", &v, kDefaultReplyTimeoutMs) != 0 || v <= 0)
            v = kDefaultReplyTimeoutMs;
        return v;
    }();
    return value;
}

// The current bindings of the endpoint as Contact lines.
std::string bindingLines(int32_t endpointId)
{
    XLA::XlaContactListReqMsg req;
    std::snprintf(req.m_requester, sizeof req.m_requester, "%s", SIP_XLA_REQUESTER);
    req.m_epId = endpointId;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return {};
    const int64_t now = static_cast<int64_t>(wibTime());
    std::string lines;
    for (int i = 0; i < reply.m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
    {
        const XLA::XlaContact& c = reply.m_contacts[i];
        sipAppendBindingLine(lines, c.m_contactUri, c.m_expiration, c.m_timeToLive, now);
    }
    return lines;
}

// An expiry as RFC 3261 writes it: delta-seconds, one or more digits
// (blanks around them allowed).
bool isDeltaSeconds(const char* text, std::size_t length)
{
    std::size_t from = 0;
    while (from < length && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (length > from && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        --length;
    if (from == length)
        return false;
    for (std::size_t i = from; i < length; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Whether every expiry the REGISTER gives, in its Expires header or in a
// Contact's expires parameter, is delta-seconds: a negative or non-numeric
// one must be refused, not read as the default.
bool expiriesValid(cSip& sip, const cSipParserInfo& pi)
{
    // A name of seven letters is compared whole only when its first letter
    // is an E (Call-ID and Contact, on every REGISTER, are not).
    const auto isExpires = [](const char* name) {
        return (name[0] == 'E' || name[0] == 'e') && strncasecmp(name, "Expires", 7) == 0;
    };
    for (sip.header_iter_begin(); sip.header_iter_not_done();)
        if (sip.header_iter_get_nameLen() == 7 && isExpires(sip.header_iter_get_nameTxt()) &&
            !isDeltaSeconds(sip.header_iter_get_valueTxt(), static_cast<std::size_t>(sip.header_iter_get_valueLen())))
            return false;
    for (int i = 0; i < pi.contact.count && i < SPI_MAX_CONTACTS; ++i)
    {
        const sNameAddr_spi* na = pi.contact.items[i];
        if (na == nullptr)
            continue;
        for (int p = 0; p < na->paramCount && p < SPI_MAX_ADDR_PARAMS; ++p)
            if (strcasecmp(na->params[p].name.c_str(), "expires") == 0 &&
                !isDeltaSeconds(na->params[p].value.c_str(), na->params[p].value.size()))
                return false;
    }
    return true;
}

bool isDialText(std::string_view user)
{
    if (user.empty())
        return false;
    for (char ch : user)
        if (!(ch >= '0' && ch <= '9') && std::strchr("#()*+-", ch) == nullptr)
            return false;
    return true;
}
} // namespace

cSipRegistrationAppl::~cSipRegistrationAppl()
{
    // Only sendRequests enters a registration among those waiting, and its
    // answer takes it out: one never entered or already out has nothing to
    // remove (both happen on its own thread).
    if (m_listed)
        sipRegisterWaiting().leave(m_contextIndex, this);
}

int cSipRegistrationAppl::answerCodeOf(int registrarCode)
{
    switch (registrarCode)
    {
    case 0: return 200;
    case 380: return 404;
    case 381:
    case 383:
    case 386:
    case 387:
    case 388: return 400;  // 388: a CSeq below the binding's
    case 206: return 403;
    case 405:   // the registrar is overloaded
    case 1089:  // the dispatcher could not post the request on (its queue was full)
        return 503;
    default: return registrarCode >= 390 && registrarCode <= 397 ? 403 : 500;
    }
}

int cSipRegistrationAppl::process_event(cSipEvent& event)
{
    cSipEventHandler* source = event.m_sourceHandler;
    const int32_t id = event.m_eventId;
    cSipDialogBase* dialog = source != nullptr && source->handlerType() == 1 ? sipDialogOf(source) : nullptr;
    if (id == cSipEvent::eRequest && !m_took &&
        (m_tx != nullptr ? source == m_tx : (dialog != nullptr && m_dialog == nullptr)))
    {
        m_took = true;
        if (m_tookFlag != nullptr)
            *m_tookFlag = true;
        m_tookFlag = nullptr;
        handleRegister(event, dialog);
        return 0;
    }
    // Anything else (a retransmission, a transport error) changes nothing:
    // the registration ends with the registrar's reply or its time-out.
    SIP_TRACE(SIP_TRC_INFO, "Registration appl %p: event %d(%s) ignored", static_cast<void*>(this), id,
              cSipEvent::eventName(id));
    return 0;
}

namespace
{
// Operator-log line of a REGISTER answered 500, or 503 for want of the
// registrar's reply: what the answer comes from.
constexpr unsigned LOG_REGISTER_SERVER_ERROR = 0x270090;
enum eServerErrorCause
{
    CAUSE_NO_REQUEST,       // the request's record or parse state is missing
    CAUSE_NO_CONTEXT,       // no context the registrar's reply could find
    CAUSE_SEND_FAILED,      // the request could not be sent to the registrar
    CAUSE_REGISTRAR_CODE,   // the registrar answered a code that has no SIP answer of its own
    CAUSE_NO_REPLY,         // the registrar did not reply in time
    CAUSE_COUNT
};

// Reports a 500 of a REGISTER (a 503 for no reply): the first of a cause at
// once, then at most one line per cause every 10 s (with the number of
// REGISTERs answered so for it meanwhile); each one is traced.
void reportServerError(eServerErrorCause cause, int32_t endpoint, int detail)
{
    const char* const answered =
        cause == CAUSE_NO_REPLY ? "answered 503 Service Unavailable" : "answered 500 Internal Server Error";
    static const char* const kTexts[CAUSE_COUNT] = {
        "the request's data is missing",
        "no context for the registrar's reply",
        "the request could not be sent to the registrar, failure",
        "the registrar refused it with code",
        "no registrar reply within (ms)",
    };
    static std::atomic<int64_t> s_last[CAUSE_COUNT] = {};
    static std::atomic<int> s_held[CAUSE_COUNT] = {};
    SIP_TRACE(SIP_TRC_ERROR, "REGISTER of endpoint %d %s: %s %d", endpoint, answered, kTexts[cause], detail);
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count() + 1;
    int64_t last = s_last[cause].load();
    if (last != 0 && now - last < 10)
    {
        s_held[cause].fetch_add(1);
        return;
    }
    if (!s_last[cause].compare_exchange_strong(last, now))
    {
        s_held[cause].fetch_add(1);
        return;
    }
    const int held = s_held[cause].exchange(0);
    OpLogReport(__FILE__, __LINE__, 29, 2, LOG_REGISTER_SERVER_ERROR,
                "REGISTER of endpoint %d %s: %s %d (%d more since the last line)", endpoint, answered,
                kTexts[cause], detail, held);
}

constexpr int32_t kSubscriberEndpoint = 1;  // the record's endpoint type of a subscriber

// Equal texts but for the case of their letters.
bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

int32_t carriedSubscriber(const sip_msg_struct_t& rec, const sipdlg::sUriPartsView& from,
                          const sipdlg::sUriPartsView& to)
{
    // The parse thread looked this message's subscriber up by the From
    // URI's user and user@host (its reply stays with the record); a REGISTER
    // whose From names the To's user and host asks for that endpoint. A
    // third party's REGISTER (another From) is looked up by its To.
    const XLA::XlaEpInfoReplyMsg* found = rec.m_xlaEpInfo;
    if (found == nullptr || found->m_epId == 0 || found->m_epId != rec.epId || rec.epType != kSubscriberEndpoint ||
        !from.ok || !sameIgnoringCase(from.user, to.user) || !sameIgnoringCase(from.host, to.host))
        return 0;
    return found->m_epId;
}
} // namespace

void cSipRegistrationAppl::handleRegister(cSipEvent& event, cSipDialogBase* dialog)
{
    auto* data = static_cast<sSipEventData*>(event.m_data);
    sip_msg_struct_t* rec = data != nullptr ? data->m_msg : nullptr;
    cSip* sip = data != nullptr ? data->getSipMsg() : nullptr;
    m_dialog = dialog;
    if (rec == nullptr || sip == nullptr || sip->getParserInfo() == nullptr)
    {
        reportServerError(CAUSE_NO_REQUEST, 0, 0);
        answer(500, std::string());
        return;
    }
    m_cseq = sipdlg::cseqNumber(*sip);
    m_traceId = static_cast<int32_t>(rec->m_traceCallId);
    m_traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    // The top Via's route serves only an answer on the dialog road: one on
    // the server transaction alone does without it (read still when its
    // detail line is traced).
    if (!m_served || sipTraceOn(SIP_TRC_DETAIL))
    {
        cMidDialogSendMsgData route;
        route.setViaInfoAndAddDefContentLenHdr(sip, "500");
        m_branch = route.m_branch;
        m_viaHost = route.m_host;
        m_viaPort = route.m_port;
        m_viaTransport = route.m_transport;
    }
    // The From URI's parts serve the Warning's IP version and the
    // subscriber the parse thread found. They are views of the parse state,
    // read before anything else is parsed, from the offsets the parse thread
    // left where they serve; the To URI, most often the same text, takes the
    // same parts without a second reading.
    const std::string_view fromUri = sipdlg::fromView(*sip).uri;
    const sipdlg::sUriPartsView fromParts = sipRegisterUriParts(sip->getParserInfo()->from.uri, fromUri);
    m_warningHost = fromParts.host;
    m_context = rec->pSipCtx;
    m_contextIndex = m_context != nullptr ? m_context->getIndex() : -1;
    if (m_contextIndex < 0)
    {
        // Without a context no reply could find this registration.
        reportServerError(CAUSE_NO_CONTEXT, rec->epId, m_contextIndex);
        answer(500, std::string());
        return;
    }
    // A REGISTER of a Call-ID whose registration still waits for the
    // registrar found that registration's context: it is taken after it
    // (requests of one Call-ID in CSeq order), the context staying theirs.
    cSipRegistrationAppl* before = sipRegisterWaiting().find(m_contextIndex);
    if (before == this)
        before = nullptr;
    m_follows = before != nullptr;

    // The endpoint of the address of record: the To URI.
    const std::string_view toUri = sipdlg::toView(*sip).uri;
    const sipdlg::sUriPartsView to =
        toUri == fromUri ? fromParts : sipRegisterUriParts(sip->getParserInfo()->to.uri, toUri);
    if (!to.ok || to.user.empty())
    {
        answer(400, std::string());
        return;
    }
    // user@host, made only where it serves: the look-up of an endpoint the
    // parse thread did not find and the address of record of a user that is
    // no dialled number.
    const auto fullAor = [&to] {
        std::string text;
        text.reserve(to.user.size() + 1 + to.host.size());
        text.append(to.user).append(1, '@').append(to.host);
        return text;
    };
    m_endpointId = carriedSubscriber(*rec, fromParts, to);
    if (m_endpointId == 0)
    {
        const std::string full = fullAor();
        const std::string toUser(to.user);
        const char* aliases[2] = {full.c_str(), toUser.c_str()};
        XLA::XlaEpInfoReplyMsg ep{};
        if (getEpstateFromXLA(aliases, 2, ep) != 0 || ep.m_returnCode != 0 || ep.m_epId == 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "REGISTER for %s: no such endpoint", full.c_str());
            answer(404, std::string());
            return;
        }
        m_endpointId = ep.m_epId;
    }

    cSipParserInfo* pi = sip->getParserInfo();
    if (!pi->contact.parsed)
        sip->parseContact();
    if (!expiriesValid(*sip, *pi))
    {
        answer(400, std::string());
        return;
    }
    const int32_t headerExpires = sip->getExpiresDeltaSeconds();
    const int count = pi->contact.count;
    if (pi->contact.wildcard != 0)
    {
        if (headerExpires != 0 || count > 0)
        {
            answer(400, std::string());
            return;
        }
    }
    else if (count == 0)
    {
        // A query: the current bindings, nothing registered.
        answerWithBindings();
        return;
    }
    else if (count > XdmRegisterContactRequest_t::MAX_CONTACTS)
    {
        std::string warning;
        constructWarningHeader(warning, 399, "Too many contacts in one REGISTER", sipIpVersionOfHost(m_warningHost),
                               true);
        answer(403, warning);
        return;
    }
    else
    {
        // A Contact asking for less than the minimum (but not for its
        // removal) is refused with the minimum.
        const int32_t minimum = sipCmnControl.m_minRegisterTime;
        for (int i = 0; i < count && i < SPI_MAX_CONTACTS; ++i)
        {
            const sNameAddr_spi* na = pi->contact.items[i];
            const int32_t asked = na != nullptr && na->expires >= 0 ? na->expires
                                                                    : (headerExpires >= 0 ? headerExpires : kDefaultExpires);
            if (asked > 0 && asked < minimum)
            {
                answer(423, "Min-Expires: " + std::to_string(minimum) + "\r\n");
                return;
            }
        }
    }

    sSipRegisterSource source;
    source.m_endpointId = m_endpointId;
    if (isDialText(to.user))
        source.m_addressOfRecord.assign(to.user);
    else
        source.m_addressOfRecord = fullAor();
    source.m_context = m_contextIndex;
    source.m_connHdl = rec->m_connHdl;
    // A REGISTER's dialog names no local target host.
    source.m_localHost = dialog != nullptr ? dialog->getLocalTargetHost() : std::string();
    source.m_credentials = rec->m_daSyncData;
    source.m_defaultExpires = headerExpires >= 0 ? headerExpires : kDefaultExpires;
    source.m_maxExpires = kMaxExpires;

    // A "*" sends one request per two bindings; a REGISTER of its own
    // Contacts sends one, built in the thread's record (the large record is
    // not allocated for every REGISTER) and cleared, its HA1 wiped, once sent.
    std::vector<XdmRegisterContactRequest_t> requests;
    thread_local XdmRegisterContactRequest_t tSingle;
    if (pi->contact.wildcard != 0)
    {
        XdmRegisterContactRequest_t base;
        sipBuildRegisterRequest(sip, source, base);
        if (before != nullptr)
        {
            // The bindings it removes are read when it is sent: those the
            // registrations before it leave.
            m_held.push_back(base);
            base.clear();
            m_heldWildcard = true;
        }
        else
        {
            wildcardRequests(base, requests);
            base.clear();
            if (requests.empty())
            {
                answerWithBindings();
                return;
            }
        }
    }
    else
        sipBuildRegisterRequest(sip, source, tSingle);

    if (before != nullptr)
    {
        // Held (its HA1 with it) until the registrations before it of the
        // Call-ID are answered.
        if (!m_heldWildcard)
        {
            m_held.push_back(tSingle);
            tSingle.clear();
        }
        while (before->m_next != nullptr)
            before = before->m_next;
        before->m_next = this;
        SIP_CALL_TRACE(SIP_TRC_INFO, m_traced, m_traceId,
                       "REGISTER of endpoint %d: waits for the one before it of its Call-ID", m_endpointId);
        return;
    }
    if (requests.empty())
    {
        sendRequests(&tSingle, 1);
        return;
    }
    sendRequests(requests.data(), requests.size());
}

void cSipRegistrationAppl::wildcardRequests(const XdmRegisterContactRequest_t& base,
                                            std::vector<XdmRegisterContactRequest_t>& requests) const
{
    // Every binding of the endpoint with time to live 0.
    XLA::XlaContactListReqMsg req;
    std::snprintf(req.m_requester, sizeof req.m_requester, "%s", SIP_XLA_REQUESTER);
    req.m_epId = m_endpointId;
    req.m_withExpired = true;  // "*" removes what has expired too
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return;
    for (int i = 0; i < reply.m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
    {
        const XLA::XlaContact& b = reply.m_contacts[i];
        if (b.m_timeToLive <= 0)
            continue;  // a static binding is not the registrar's
        if (requests.empty() || requests.back().m_count >= XdmRegisterContactRequest_t::MAX_CONTACTS)
        {
            requests.push_back(base);
            requests.back().m_count = 0;
        }
        XdmRegisterContact_t& c = requests.back().m_contacts[requests.back().m_count++];
        c.clear();
        c.setHost(b.m_host);
        c.m_port = b.m_port;
        c.m_timeToLive = 0;
        c.m_timeToLiveRand = 0;
        c.setContactUri(b.m_contactUri);
        c.m_connectionId = -1;
    }
}

void cSipRegistrationAppl::sendHeld()
{
    if (!m_heldWildcard)
    {
        sendRequests(m_held.data(), m_held.size());
        return;
    }
    std::vector<XdmRegisterContactRequest_t> requests;
    if (!m_held.empty())
    {
        wildcardRequests(m_held.front(), requests);
        m_held.front().clear();
    }
    if (requests.empty())
    {
        answerWithBindings();
        return;
    }
    sendRequests(requests.data(), requests.size());
}

void cSipRegistrationAppl::sendRequests(XdmRegisterContactRequest_t* requests, std::size_t count)
{
    {
        // The reply and the time-out are served on the context's thread (the
        // first one for a context that names none).
        const int64_t thread = m_context != nullptr ? m_context->getThreadId() : -1;
        sipRegisterWaiting().enter(m_contextIndex, this,
                                   thread >= 0 && thread < gMaxProcessQueues ? static_cast<int>(thread) : 0,
                                   std::chrono::milliseconds(replyTimeoutMs()));
        m_listed = true;
    }
    eSipRegisterSend failure = SIP_REGISTER_SENT;
    bool allSent = true;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (allSent)
        {
            failure = sipSendRegisterRequest(requests[i]);
            allSent = failure == SIP_REGISTER_SENT;
            if (allSent)
            {
                ++m_pending;
                ++m_sent;
            }
        }
        requests[i].clear();  // its HA1 wiped once sent (or not sent)
    }
    if (!allSent)
    {
        // What was sent before is answered to nobody.
        const int code = sipRegisterSendFailureAnswer(failure);
        if (code == 500)
            reportServerError(CAUSE_SEND_FAILED, m_endpointId, static_cast<int>(failure));
        answerRefused(code);
        return;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, m_traced, m_traceId, "REGISTER of endpoint %d: %d request(s) to the registrar",
                   m_endpointId, m_pending);
}

void cSipRegistrationAppl::answerWithBindings() { answer(200, bindingLines(m_endpointId)); }

void cSipRegistrationAppl::onReply(const XdmRegisterContactAck_t& ack)
{
    if (ack.m_returnCode != 0 && m_result == 0)
        m_result = ack.m_returnCode;
    if (--m_pending > 0)
        return;
    const int code = answerCodeOf(m_result);
    SIP_CALL_TRACE(SIP_TRC_INFO, m_traced, m_traceId, "REGISTER of endpoint %d: registrar code %d, answer %d",
                   m_endpointId, m_result, code);
    // The bindings a reply carries are those its write left (the
    // dispatcher's refresh, the registrar's commit). A "*" of several
    // requests reads them: the last reply need not come from the last write.
    if (code == 200 && m_sent == 1 && !ack.getBindings().empty())
    {
        // Written into the thread's text, whose room stays from one answer
        // to the next: the lines are copied into the answer.
        thread_local std::string tLines;
        tLines.clear();
        sipAppendBindingLinesOf(tLines, ack.getBindings(), static_cast<int64_t>(wibTime()));
        answer(200, tLines);
    }
    else if (code == 200)
        answerWithBindings();
    else
    {
        if (code == 500)
            reportServerError(CAUSE_REGISTRAR_CODE, m_endpointId, m_result);
        answerRefused(code);
    }
}

void cSipRegistrationAppl::answerRefused(int code)
{
    if (code != 503)
    {
        answer(code, std::string());
        return;
    }
    std::string retry;
    constructRetryAfterHeader(retry, kOverloadRetryAfter, nullptr, true);
    answer(503, retry);
}

void cSipRegistrationAppl::answer(int code, const std::string& headers)
{
    if (m_listed)
    {
        sipRegisterWaiting().leave(m_contextIndex, this);
        m_listed = false;
    }
    if (m_tx != nullptr)
        answerOnTransaction(code, headers);
    else if (m_served)
        SIP_CALL_TRACE(SIP_TRC_ERROR, m_traced, m_traceId, "LVL1:no server transaction for %d REGISTER any more", code);
    else if (m_dialog != nullptr)
    {
        cMidDialogSendMsgData data;
        data.m_methodOrCode = std::to_string(code);
        data.m_cseqMethod = "REGISTER";
        data.m_branch = m_branch;
        data.m_host = m_viaHost;
        data.m_port = m_viaPort;
        data.m_transport = m_viaTransport;
        data.m_headers = headers;
        data.m_traceId = m_traceId;
        data.m_detailedTrace = m_traced;
        generateAndProcessEvent(m_dialog, sipSendEventOfCode(code), &data, nullptr);
    }
    // The registration is over: its dialog and application go, and its
    // context unless the next REGISTER of the Call-ID goes on with it (a
    // REGISTER that follows another leaves the context to it).
    cSipRegistrationAppl* const next = m_next;
    m_next = nullptr;
    if (m_context != nullptr && !m_follows)
    {
        if (next != nullptr)
        {
            if (m_context->getApplicationDialog() == m_dialog)
                m_context->setApplicationDialog(next->m_dialog);
            next->m_follows = false;
        }
        else
        {
            if (m_context->getApplicationDialog() == m_dialog)
                m_context->setApplicationDialog(nullptr);
            m_context->setCallState(eTerminated, true);
            m_context->sipPerformCleanup(true, true, true);
        }
    }
    m_context = nullptr;
    if (m_dialog != nullptr)
    {
        m_dialog->terminate(this);
        m_dialog = nullptr;
    }
    delete this;
    if (next != nullptr)
        next->sendHeld();
}

void cSipRegistrationAppl::removeChild(cSipEventHandler* child)
{
    if (child != nullptr && child == m_tx)
        m_tx = nullptr;
}

void cSipRegistrationAppl::serveOn(cSipTransactionBase* tx, std::string callId, std::string toTag,
                                   const cMsgIPAddress& source, bool& took)
{
    m_tx = tx;
    m_served = true;
    m_callId = std::move(callId);
    m_localTag = std::move(toTag);
    m_source = source;
    took = false;
    m_tookFlag = &took;
}

void cSipRegistrationAppl::abandon()
{
    m_tookFlag = nullptr;
    if (m_tx != nullptr && m_tx->m_parent.Get() == this)
        m_tx->removeParent(true);
    m_tx = nullptr;
    delete this;
}

void cSipRegistrationAppl::answerOnTransaction(int code, const std::string& headers)
{
    cSipTransactionBase* const tx = m_tx;
    m_tx = nullptr;
    // The answer is the transaction's to send and repeat from here on: it
    // no longer reports to this application, which ends now.
    tx->removeParent(false);
    const std::string codeText = std::to_string(code);
    const char* reason = getReasonPhrase(code);
    auto* msg = new cSipMsg();
    msg->m_callTraceFlag = m_traced;
    msg->m_callTraceIndex = static_cast<uint16_t>(m_traceId);
    // The source names the requester of a name look-up, which only a
    // target host that is no address makes.
    if (!cMsgIPAddress::isValid(tx->m_targetHost))
    {
        char source[IP_ADDRESS_TEXT_SIZE] = {};
        if (const char* text = m_source.getIPAddressText(source, sizeof source); text != nullptr)
            msg->m_resolveRequester = text;
    }
    // What the REGISTER's dialog gave its answer: the Call-ID, the To tag, a
    // server's side, no route set.
    cSipMsgDialogData dd;
    dd.transportType = tx->m_transportType == 3 ? 0 : tx->m_transportType;
    dd.connHdl = tx->m_connHdl;
    dd.callId = m_callId.c_str();
    dd.localTag = m_localTag.c_str();
    dd.uaType = true;
    dd.callState = 1;
    cSipMsgTxData td;
    cSipTransactionBase::updateTxIfData(tx, &td);
    msg->buildResponseMandatoryPart(&dd, &td, codeText.c_str(), reason != nullptr ? reason : "", false,
                                    tx->m_connHdl);
    // The application's lines carry no body length: the end of the message
    // writes the one of the empty body.
    if (!headers.empty())
        msg->addHeaders(headers.c_str());
    msg->buildEndOfMessage();
    msg->m_msgId = sipMsgCode2MsgId(codeText.c_str());
    msg->m_connHdl = tx->m_connHdl;
    msg->m_transportType = tx->m_transportType;
    const int32_t id = sipSendEventOfCode(code);
    msg->setDetailsForStatistics(static_cast<cSipEvent::eSipEvent>(id), codeText, 0, "REGISTER");
    generateAndProcessEvent(tx, id, msg, nullptr);
}

bool cSipRegistrationAppl::cseqBehindWaiting(int32_t context, int32_t cseq, int32_t& lastCSeq)
{
    lastCSeq = 0;
    bool behind = false;
    sipRegisterWaiting().visit(context, [&](const cSipRegistrationAppl* last) {
        while (last->m_next != nullptr)
            last = last->m_next;
        lastCSeq = last->m_cseq;
        behind = cseq < last->m_cseq;
    });
    return behind;
}

bool cSipRegistrationAppl::takeReply(int32_t context, const XdmRegisterContactAck_t& ack)
{
    cSipRegistrationAppl* appl = sipRegisterWaiting().find(context);
    if (appl == nullptr)
        return false;
    appl->onReply(ack);
    return true;
}

int cSipRegistrationAppl::waitingQueue(int32_t context)
{
    return sipRegisterWaiting().queueOf(context);
}

void cSipRegistrationAppl::expireWaiting(int queue)
{
    std::vector<cSipRegistrationAppl*> overdue;
    sipRegisterWaiting().overdue(queue, cSipRegisterWaiting::now(), overdue);
    for (cSipRegistrationAppl* appl : overdue)
    {
        // The registrar is unavailable for now (restarting, or its queue
        // lost the request): a 503 with a short Retry-After has the phone
        // register again, where a 500 would leave it unregistered until its
        // next refresh.
        SIP_CALL_TRACE(SIP_TRC_ERROR, appl->m_traced, appl->m_traceId,
                       "REGISTER of endpoint %d: no registrar reply in %d ms, answered 503", appl->m_endpointId,
                       replyTimeoutMs());
        reportServerError(CAUSE_NO_REPLY, appl->m_endpointId, replyTimeoutMs());
        std::string retry;
        constructRetryAfterHeader(retry, kNoReplyRetryAfter, nullptr, true);
        appl->answer(503, retry);
    }
}

int cSipRegistrationAppl::waitingCount()
{
    return sipRegisterWaiting().count();
}
