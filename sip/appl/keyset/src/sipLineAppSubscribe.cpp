// The line appearance as an application: its event dispatch, the devices'
// keyset-info subscriptions to the line (SUBSCRIBE, refresh, end, expiry),
// the keyset-info NOTIFYs that tell them the line's state, and the call
// engine's reservation of the line.
#include "sipUri.h"
#include "sipLineApp.h"

#include "XlaContactAddr.h"
#include "XlaContactList.h"
#include "headerFields.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipSyncItem.h"
#include "sipFeatureNotificationApp.h"
#include "sipMsgIds.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipKeysetInfo.h"
#include "sipXmlKeysetInfo.h"
#include "sipKeysetLineCall.h"
#include "sipKeysetLineCallSupport.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipThreads.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"
#include "sipXlaInterface.h"
#include "uriOffsets.h"
#include "OpLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// The data of this event is a pointer to the subscription that ran out. sipProcessVytEvent looks
// the pointer up in both lists before it reads anything through it.
constexpr int32_t kEventSubscriptionExpired = 60;
// The data of this event is a pointer to a 32-bit dialog index, not to a dialog or a subscription.
constexpr int32_t kEventDeleteRequest = 401;
constexpr int32_t kEventUceNotify = 200;
// Seconds assumed when a SUBSCRIBE carries no Expires header. A header with the value 0 is a
// different case: it ends the subscription.
constexpr int kDefaultExpires = 3600;
// Used in both directions: as the accepted type in the line's own SUBSCRIBEs and in the NOTIFYs
// that sendNotifyToSubscriber sends.
constexpr const char* kKeysetAccept = "application/keyset-info+xml";
// Partner messages of the line: its key item, and the operations of its own
// and of its devices' subscriptions.
constexpr int16_t kTagLineKey = 10100;
// Besides naming the message, this value selects the list. Sending and decoding work on
// m_own_sub_list for this operation and on m_sub_list for the others, deletions and NOTIFY
// counters included, so both ends must agree on it.
constexpr int32_t kOpOwnSubscriptions = eOpSendSubscriptionData;       // 6
constexpr int32_t kOpDeviceSubscriptions = eOpCCScanSubscriptionData;  // 7

// Resolves a stored dialog index to the dialog. The lookup's result code is dropped, so callers
// have just the null pointer to tell them that nothing was found.
cSipDialogBase* lineDialogOf(int32_t index)
{
    // A negative index stands for no dialog and is not handed to the shared-memory lookup.
    if (index < 0)
        return nullptr;
    int rc = 0;
    return cSipShmData::findDialogByIndex(index, rc);
}


// The entity of a body: the URI without a transport parameter and what
// follows it.
std::string entityOf(const std::string& uri)
{
    const std::size_t at = uri.find(";transport");
    return at == std::string::npos ? uri : uri.substr(0, at);
}

// The user part of a URI text (an address in angle brackets is read inside
// them), at most 128 characters; empty when the URI has none.
std::string uriUserOf(const std::string& uri)
{
    // Without a bracket the search starts at 0. With "<sip:100@host>" it starts at 1, so a colon
    // inside a display name in front of the bracket is not taken for the end of the scheme.
    std::size_t from = uri.find('<');
    from = from == std::string::npos ? 0 : from + 1;
    const std::size_t colon = uri.find(':', from);
    if (colon == std::string::npos)
        return {};
    const std::size_t end = uri.find('>', colon);
    const std::size_t at = uri.find('@', colon);
    // An "@" behind the closing bracket belongs to a header parameter, not to the address:
    // "<sip:host>;x=a@b" has no user and gives an empty text.
    if (at == std::string::npos || (end != std::string::npos && at > end))
        return {};
    // In "<sip:100@host>" the colon is at 4 and the "@" at 8, so 8 - 4 - 1 = 3 characters are
    // taken, "100".
    return uri.substr(colon + 1, std::min<std::size_t>(at - colon - 1, 128));
}

// A text as it may stand in a keyset-info body.
std::string xmlText(std::string text)
{
    // The escaping works in place on the by-value copy, so the caller's text is left as it was.
    // Text that a device supplied (URIs, Call-ID, tags) has to pass through here, or a quote or
    // "<" in it would break the body's markup.
    sipEscapeCharsForXml(text);
    return text;
}

// Makes a fresh dialog id for a body that shows a reserved line, which has no call to take an id
// from.
std::string newDialogId()
{
    char id[64] = {};
    getNewDialogId(id, sizeof id);
    return id;
}

// Sends an answer to the request within the dialog.
void lineAnswer(cSipDialogBase* dialog, cSip* request, const char* code, const char* method, const std::string& headers,
                int32_t traceId, bool traced)
{
    SIP_TRACE(SIP_TRC_INFO, "LVL1: sending %s %s", code, method);
    sipAnswerInDialog(dialog, request, code, method, headers, traceId, traced);
}

} // namespace

// ---- object ----------------------------------------------------------------------------

cSipLineApp::cSipLineApp() noexcept
    : m_cfwKnown(false), m_cfvActive(false), m_callTraceId(0), m_detailedTrace(false),
      m_ownSubRefreshPending(false), m_callCount(0), m_calls{},
      m_own_sub_list{}, m_sub_list{}, reserve_request(false), lineReservationTime(0), m_reservationTimerId{}, m_in_use_ip_address{},
      m_in_use_ip_port(0), m_inUseHostPort{}, m_replacesCallId{}, m_replacesDialog(-1)
{
    // The parent reference and both lists get their starting state here, so this constructor is
    // for a fresh element alone. Run on an element already in use it would cut the line off from
    // its subscriptions; the restoring constructor below exists for that case.
    m_parent.Init();
    m_own_sub_list.init("cSipLineApp::m_own_sub_list");
    m_sub_list.init("cSipLineApp::m_sub_list");
}

// The copies read what the element already holds, on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
cSipLineApp::cSipLineApp(sDynShmRestore restore) noexcept
    : cSipEventHandler(restore), cSipBaseAppl(restore),
      // The list links and key are kept by copying them onto themselves.
      cSipShmKeyedRecord<cSipLineApp>(*static_cast<cSipShmKeyedRecord<cSipLineApp>*>(this)),
      // So are the subscription lists: their first and last handles have
      // starting values that would otherwise empty them under their count.
      m_own_sub_list(static_cast<const cSipLineApp*>(this)->m_own_sub_list),
      m_sub_list(static_cast<const cSipLineApp*>(this)->m_sub_list)
{
}
#pragma GCC diagnostic pop

// Stores the key through a zeroed buffer that has one byte more than strncpy may fill, so the key
// is terminated even when the given text is cut to DN_MAX characters. A null key is stored as an
// empty one.
void cSipLineApp::setKey(const char* key)
{
    char dn[DN_MAX + 1] = {};
    if (key != nullptr)
        std::strncpy(dn, key, DN_MAX);
    cSipShmKeyedRecord<cSipLineApp>::setKey(dn);
}

// The line's position in the shared-memory pool, or -1 when the shared memory is not attached.
// Subscriptions and dialogs keep this number as their parent reference in place of a pointer.
int cSipLineApp::getIndex()
{
    return pSipDynShmData != nullptr ? pSipDynShmData->getLineAppIndex(this) : -1;
}

// Tells whether this address and port are those of the device that holds the line. With no holder
// recorded the address is empty and nothing matches, so a free line is not taken to belong to
// whoever asks.
bool cSipLineApp::lineMatchesInUseAddrPort(const char* host, int port) const
{
    return host != nullptr && m_in_use_ip_address[0] != '\0' && isLAInUseIpAddress(host) && port == m_in_use_ip_port;
}

// Makes a line and enters it in the shared table. The order matters: the pool element is taken,
// constructed in place, given its key, and inserted last, because construction resets the element
// and the table finds it by its key. Returns null when the pool or the insertion fails.
cSipLineApp* getNewLineApp(const char* key, int* unused)
{
    (void)unused;
    SIP_TRACE(SIP_TRC_INFO, "Entered getNewLineApp - key(did) = %s\n", key != nullptr ? key : "");
    int rc = 0;
    char dn[cSipLineApp::DN_MAX + 1] = {};
    if (key != nullptr)
        std::strncpy(dn, key, cSipLineApp::DN_MAX);
    // The element comes from the shared pool as plain storage. The placement new that follows
    // gives it its starting values without allocating any memory.
    cSipLineApp* line = cSipShmData::getNewLineApp(dn, rc);
    if (line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "  Failed to 'new' a lineapp\n");
        SIP_TRACE(SIP_TRC_INFO, "Exiting getNewLineApp - rv = NULL\n");
        return nullptr;
    }
    ::new (line) cSipLineApp();
    line->setKey(dn);
    cSipShmData::insertLineAppList(line, rc);
    // After a failed insertion the pointer must not be used or released again here, so the method
    // just traces the code and returns null.
    if (rc != cSipShmData::SUCCESS)
    {
        // The insert gave the element back to its pool.
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure; rc = %d", rc);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "Exiting getNewLineApp - rv = 0x%08x\n",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(line)));
    return line;
}

// Finds the line for a directory number or makes it on first use, and stamps it with the caller's
// trace data. Answers and NOTIFYs sent later take their trace id from the line, so each resolve
// redirects the tracing to the latest call. Null means that no line could be made.
cSipLineApp* sipResolveLineApp(const char* dn, uint32_t traceId, bool traced)
{
    int rc = 0;
    cSipLineApp* line = cSipShmData::findLineAppByKey(dn, rc);
    if (line == nullptr)
        line = getNewLineApp(dn, nullptr);
    if (line == nullptr)
        return nullptr;
    line->m_callTraceId = traceId;
    line->m_detailedTrace = traced;
    SIP_TRACE(SIP_TRC_INFO, "INFO: Set callTraceId (%d) in cSipLineApp object(0x%08x)", static_cast<int>(traceId),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(line)));
    return line;
}

// ---- subscriptions of the line -------------------------------------------------------

cSubscription* cSipLineApp::removeBothSubscriptions(cSubscription* sub, bool sync)
{
    // Ends the pair of subscriptions between the line and one device: the device's to the line and
    // the line's own to the device, matched by address and port. The given record may come from
    // either list and must not be used afterwards. Returns the record that follows it in its own
    // list, so a caller can go on walking.
    if (sub == nullptr)
        return nullptr;
    // Read before anything is removed, since the links of a removed record can no longer be
    // followed. Should the search by address hit this very successor, it is moved one further
    // below.
    cSubscription* next = cDynShmLinkedList<cSubscription>::nextOf(sub);
    // The device's address is read before either record goes.
    char host[cSubscription::EP_ADDR_LEN + 1];
    cSubscription::copyText(host, sizeof host, sub->m_epAddr);
    const uint16_t port = sub->m_epPort;
    if (cSubscription* device = cSubscription::findSubByEpAddr(host, port, &m_sub_list))
    {
        if (device == next)
            next = cDynShmLinkedList<cSubscription>::nextOf(device);
        // The partner is told while the record still exists, because the message is made from it.
        // Callers pass false when they carry out a deletion that came from the partner, which
        // would otherwise be sent back.
        if (sync)
            subscriptionSync(device, eOpDeleteSubscription);
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Removed Subscription for Keyset line [%s] from device [%s:%d]. Current sub list "
                  "count = [%d]",
                  getKey(), getKey(), host, port, m_sub_list.count());
        cSubscription::removeSubscription(device, &m_sub_list);
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Subscription not found in m_sub_list", getKey());
    // Each list is searched on its own. A device with a record in just one of them still loses
    // that one, and the other side leaves no more than a trace.
    if (cSubscription* own = cSubscription::findSubByEpAddr(host, port, &m_own_sub_list))
    {
        if (own == next)
            next = cDynShmLinkedList<cSubscription>::nextOf(own);
        // The line's own subscription is never copied to the partner on
        // its own, but its end is traced as the device's is.
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Removed Subscription for Keyset line [%s] from device [%s:%d]. Current sub list count = [%d]",
                  getKey(), getKey(), host, port, m_own_sub_list.count());
        cSubscription::removeSubscription(own, &m_own_sub_list);
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Subscription not found in m_own_sub_list", getKey());
    return next;
}

// ---- keyset-info bodies and NOTIFYs --------------------------------------------------

std::string cSipLineApp::buildLineKeysetInfoBody(int version, const char* kiState, const char* kiEvent,
                                                 const char* dialogId, const char* dialogState,
                                                 cSipDialogBase* subDialog) const
{
    // Builds the body that describes the line itself, without reference to a call: idle, forwarded
    // or reserved. Without a dialog both the entity and the domain stay empty.
    const std::string local = subDialog != nullptr ? subDialog->getLocalUri() : std::string();
    std::string body = "<?xml version=\"1.0\"?>\r\n<keyset-info xmlns=\"urn:ietf:params:xml:ns:keyset-info\"\r\n"
                       "     version=\"";
    body += std::to_string(version);
    body += "\"\r\n     entity=\"";
    // The subscriber wrote the URI: escaped, it stays the attribute's text.
    body += xmlText(entityOf(local));
    body += "\">\r\n  <ki-data>\r\n    <ki-state>\"";
    body += kiState;
    body += "\"</ki-state>\r\n    <ki-event>\"";
    body += kiEvent;
    body += "\"</ki-event>\r\n  </ki-data>\r\n";
    // An empty or null id leaves the dialog element out. An idle line is not such a case: its
    // callers pass the text "no-dialog" as id, which a reader of the body gets to see as an
    // element in the state terminated.
    if (dialogId != nullptr && dialogId[0] != '\0')
    {
        // The address by which this node names itself depends on the kind of connection and on the
        // address type of the subscriber, so it is worked out for each subscription's dialog.
        const std::string domain =
            subDialog != nullptr ? localViaDomain(subDialog->getConnHdl().m_server2server != 0,
                                                  sipIpVersionOfHost(subDialog->getContactHost()))
                                 : std::string();
        body += "   <di:dialog id=\"";
        body += dialogId;
        body += "\">\r\n    <di:state>";
        body += dialogState;
        body += "</di:state>\r\n    <di:local-uri>sip:";
        body += getKey();
        body += "@";
        body += domain;
        body += "</di:local-uri>\r\n   </di:dialog>\r\n";
    }
    body += "</keyset-info>\r\n";
    return body;
}

// Builds the body for one call of the line. State and event come as texts from the caller and may
// differ from what the call holds, while id, direction and dialog state are read from the call.
// Returns an empty text when the call is null or has no dialog.
std::string cSipLineApp::buildKeysetInfoBodyWithKLC(int version, const std::string& entity, const char* kiState,
                                                    const char* kiEvent, cSipKeysetLineCall* call, int duration) const
{
    cSipDialogBase* dialog = call != nullptr ? call->getDialog() : nullptr;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Null dialog on building notify. Do not build XML.");
        return {};
    }
    // A dialog the pool no longer holds as in use still gets its body; the
    // trace shows the stale call.
    const int poolIndex = pSipDynShmData != nullptr ? pSipDynShmData->getDialogIndex(dialog) : -1;
    int rc = 0;
    if (poolIndex >= 0 && cSipShmData::findDialogByIndex(poolIndex, rc) != dialog)
        SIP_TRACE(SIP_TRC_INFO, "(%s) dialog %p NOT IN USE !!", getKey(), static_cast<void*>(dialog));
    // The call's dialog runs towards the device: its remote side is the
    // line, its local side the other party.
    const std::string domain = localViaDomain(dialog->getConnHdl().m_server2server != 0,
                                              sipIpVersionOfHost(dialog->getContactHost()));
    // The sides are crossed over here: the dialog's remote URI yields di:local-uri, its local URI
    // yields di:remote-uri. With remote "<sip:100@a>" and local "<sip:200@b>" the body shows 100
    // as the line and 200 as the other party.
    const std::string lineUser = uriUserOf(dialog->getRemoteUri());
    const std::string otherUser = uriUserOf(dialog->getLocalUri());
    std::string body = "<?xml version=\"1.0\"?>\r\n<keyset-info xmlns=\"urn:ietf:params:xml:ns:keyset-info\"\r\n"
                       "     version=\"";
    body += std::to_string(version);
    body += "\"\r\n     entity=\"";
    // The transport parameter is cut off first and the rest escaped afterwards, so the search for
    // the parameter runs over the plain URI.
    body += xmlText(entityOf(entity));
    body += "\">\r\n  <ki-data>\r\n    <ki-state>\"";
    body += kiState;
    body += "\"</ki-state>\r\n    <ki-event>\"";
    body += kiEvent;
    body += "\"</ki-event>\r\n  </ki-data>\r\n   <di:dialog id=\"";
    body += call->m_dialogId;
    body += "\" call-id=\"";
    body += xmlText(dialog->getCallId());
    body += "\" local-tag=\"";
    body += xmlText(dialog->getLocalTag());
    body += "\" direction=\"";
    body += diDirectionStr(call->m_diDirection);
    body += "\">\r\n    <di:state>";
    body += diStateStr(call->m_diState);
    body += "</di:state>\r\n    <di:duration>";
    body += std::to_string(duration);
    body += "</di:duration>\r\n    <di:local-uri>";
    // A URI without a user leaves the element in place but empty, so the structure of the body
    // stays the same for its readers.
    if (!lineUser.empty())
        body += "sip:" + xmlText(lineUser) + "@" + domain;
    body += "</di:local-uri>\r\n    <di:remote-uri>";
    if (!otherUser.empty())
        body += "sip:" + xmlText(otherUser) + "@" + domain;
    body += "</di:remote-uri>\r\n   </di:dialog>\r\n</keyset-info>\r\n";
    return body;
}

namespace
{
// One keyset-info NOTIFY within the subscription's dialog.
void sendKeysetNotify(cSipDialogBase* dialog, const std::string& body, int expires, int32_t traceId, bool traced)
{
    std::string headers;
    // The Subscription-State follows from the time left alone: 0 gives "terminated", anything else
    // "active". A caller that wants to end a subscription therefore passes 0.
    cSipLineApp::buildKeysetInfoHeaders(headers, body, std::string(), expires != 0 ? "active" : "terminated", expires);
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_headers = headers;
    data.setBody(body.c_str(), body.size());
    data.m_port = dialog->getEndpointPort();
    data.m_transport = dialog->m_transportType;
    data.m_traceId = traceId;
    data.m_detailedTrace = traced;
    // The event carries the address of a local variable, so the data is valid for the length of
    // this call and must not be kept by a handler.
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
}
} // namespace

// Sends a NOTIFY with any event package within a dialog. A null dialog is quietly accepted, and
// the result is 0 in that case too, so it does not tell whether anything was sent.
int cSipLineApp::sendNotify(const std::string& event, const std::string& eventId, const std::string& state,
                            int expires, const std::string& accept, const std::string& body, cSipDialogBase* dialog)
{
    if (dialog == nullptr)
        return 0;
    std::string headers;
    // Compares just the first five characters and ignores case, so an event with an id such as
    // "refer;id=3" counts as well.
    const bool refer = strncasecmp(event.c_str(), "refer", 5) == 0;
    // In an INVITE dialog an event other than refer is not tied to a subscription, so it gets the
    // bare Event line without state or expiry. The remaining cases get the full set of
    // subscription headers.
    if (dialog->m_dialogType == DIALOG_TYPE_INVITE && !refer)
        headers = "Event: " + event + "\r\n";
    else
        buildHeaders("NOTIFY", std::string(), headers, body, event, eventId, state, expires, accept);
    // The dialog takes this hop count in place of its own.
    constructMaxForwardsHeader(headers, 70);
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_headers = headers;
    data.setBody(body.c_str(), body.size());
    data.m_port = dialog->getEndpointPort();
    data.m_transport = dialog->m_transportType;
    data.m_traceId = static_cast<int32_t>(m_callTraceId);
    data.m_detailedTrace = m_detailedTrace;
    SIP_TRACE(SIP_TRC_DETAIL, "sendNotify(): port=%d, type=%d body = %s", data.m_port, data.m_transport, body.c_str());
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
    return 0;
}

// Gives one subscriber the complete state of the line: a NOTIFY per call when there are calls,
// else a single one for the line itself. A duration of 0 marks the end and leads to the line's own
// body even while calls exist. Used for a new or refreshed subscription, for its end, and to
// resend after a device lost count.
void cSipLineApp::sendNotifyToSubscriber(cSubscription* sub)
{
    if (sub == nullptr)
        return;
    cSipDialogBase* dialog = lineDialogOf(sub->getDialogIndex());
    if (dialog == nullptr)
        return;
    // Taken from the granted duration, not from the clock. The caller sets the expiry first: with
    // setExpiry(now, 0) before this call the NOTIFY goes out as terminated.
    const bool ending = sub->m_duration == 0;
    const std::string state = sub->m_duration < 1 ? "terminated" : "active";
    // The subscription's own Event; its final NOTIFY has no expiry.
    const std::string event(sub->m_eventStr, strnlen(sub->m_eventStr, sizeof sub->m_eventStr));
    auto send = [&](const std::string& body, const cSipKeysetLineCall* next) {
        // The body was built before this point with the old counter, so version and counter stay
        // in step: with m_notifyIdx 4 the body says version 4, the counter goes to 5, and 5 is
        // what the partner is told for the next NOTIFY.
        ++sub->m_notifyIdx;
        SIP_TRACE(SIP_TRC_DETAIL, "Local URI = %s Remote URI = %s", dialog->getLocalUri().c_str(),
                  dialog->getRemoteUri().c_str());
        sendNotify(event.empty() ? std::string("keyset-info") : event, std::string(), state, sub->m_duration,
                   kKeysetAccept, body, dialog);
        notifySync(eOpSendNotifyIndex, next);
    };
    if (m_callCount > 0 && !ending)
    {
        // One NOTIFY per call of the line, a bridged line's bridged-on call
        // alone; calls without a dialog here (ringing on the partner) are
        // passed over.
        const bool bridged = numLinesInvolvedInBridging() != 0;
        // The number of calls is noted once to bound the loop, while the position is checked
        // against the current count on each round. If a call ends during the sending, the loop
        // stops early and does not read past the calls that remain.
        const int count = m_callCount;
        int at = 0;
        for (int handled = 0; handled < count && at < m_callCount; ++handled)
        {
            cSipKeysetLineCall* c = lineCallAt(at);
            if (c == nullptr || c->getDialog() == nullptr)
            {
                SIP_TRACE(SIP_TRC_INFO, "Skipping over KLC with NULL dialog - ringing call on other node.");
                ++at;
                continue;
            }
            // A local copy, since the replacement below concerns this subscriber alone. A device
            // that did not ask for forwarding states sees the line as unconfirmed, while the call
            // keeps its real state for the others.
            int kiState = c->m_kiState;
            if (!bridged)
            {
                if (kiState == KI_STATE_LINE_FORWARDED && sub->chkCfwdNotifyOption() == 0)
                    kiState = KI_STATE_UNCONFIRMED;
            }
            else
            {
                // Looks from the current position for the bridged-on call. With three calls of
                // which the last is bridged on, the position jumps from 0 to 2, that call is sent
                // as bridged, and the loop ends after it.
                int on = at;
                while (on < m_callCount)
                {
                    const cSipKeysetLineCall* b = lineCallAt(on);
                    if (b != nullptr && b->m_bridgeParty == BridgedOnParty)
                        break;
                    ++on;
                }
                if (on == m_callCount)
                {
                    SIP_TRACE(SIP_TRC_ERROR, "LinesInvolvedInBridging = %d, but no BridgedOnParty found",
                              numLinesInvolvedInBridging());
                    // Without a bridged-on call the first call of the line is shown in its place,
                    // still with the state bridged.
                    on = 0;
                }
                at = on;
                c = lineCallAt(at);
                kiState = KI_STATE_BRIDGED;
            }
            // Here the duration in the body is the time granted to the subscription. The walks
            // over all subscribers put the time still left in the same place.
            const std::string body =
                c == nullptr ? std::string()
                             : buildKeysetInfoBodyWithKLC(sub->m_notifyIdx, dialog->getLocalUri(), kiBodyStateStr(kiState),
                                                          kiBodyEventStr(c->m_kiEvent), c, sub->m_duration);
            // Advanced before the sending, so the call passed along for the partner is the one
            // after the call just shown.
            ++at;
            // A bridged-on call without a dialog here has no body to show.
            if (!body.empty())
                send(body, lineCallAt(at));
            if (bridged)
                break;
        }
        return;
    }
    // Reached when the line has no calls or the subscription is ending. The forwarded state needs
    // both: forwarding active on the line and a subscriber that asked to hear of it.
    const int kiState = m_cfvActive && sub->chkCfwdNotifyOption() != 0 ? KI_STATE_LINE_FORWARDED : KI_STATE_UNCONFIRMED;
    std::string body;
    if (isReserved())
        body = buildLineKeysetInfoBody(sub->m_notifyIdx, kiBodyStateStr(kiState), kiBodyEventStr(KI_EVENT_RESERVE),
                                       newDialogId().c_str(), diStateStr(DI_STATE_TRYING), dialog);
    else
        body = buildLineKeysetInfoBody(sub->m_notifyIdx, kiBodyStateStr(kiState), kiBodyEventStr(KI_EVENT_UNKNOWN),
                                       "no-dialog", diStateStr(DI_STATE_TERMINATED), dialog);
    send(body, nullptr);
}

namespace
{
// Walks the line's live subscribers with a dialog: expired ones are removed
// when their dialog is gone or belongs to this process's group (all of
// them with anyGroup).
template <typename F>
void walkLiveSubscribers(cSipLineApp& line, bool anyGroup, F&& send)
{
    // The count is noted at the start, so records that join during the walk cannot prolong it. The
    // callback must not remove the record it is given, because the link to the next one is read
    // after it returns.
    const int count = line.m_sub_list.count();
    cSubscription* s = line.m_sub_list.first();
    for (int step = 0; step < count && s != nullptr; ++step)
    {
        cSipDialogBase* dialog = s->getDialog();
        // A subscription is live strictly before its expiry second: with an expiry of 1000 it is
        // served at 999 and has run out at 1000. One without a dialog is kept, but nothing can be
        // sent to it.
        if (static_cast<uint32_t>(g_sip_time) < s->m_expiryTime)
        {
            if (dialog != nullptr)
                send(s, dialog);
            s = cDynShmLinkedList<cSubscription>::nextOf(s);
            continue;
        }
        // The flag tells which process group made the dialog, and it is compared with the group
        // this process is in. When they differ, the record is left for the other group to end.
        const bool ownGroup =
            dialog == nullptr || anyGroup ||
            ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
        if (ownGroup)
        {
            // Removal also frees the record, so the walk goes on from the successor that the
            // method returns and not from the old pointer.
            s = line.removeBothSubscriptions(s, true);
            continue;
        }
        SIP_TRACE(SIP_TRC_INFO, "Skipping over expired Subscription with dialog from other process group.");
        s = cDynShmLinkedList<cSubscription>::nextOf(s);
    }
}

// Seconds left of a subscription, not below 0. The difference is taken in 64 bits, because in
// unsigned 32 bits an expiry of 1000 seen at 1010 would wrap to a huge time in place of -10, which
// becomes 0 here.
int remainingOf(const cSubscription* s)
{
    const int64_t left = static_cast<int64_t>(s->m_expiryTime) - static_cast<uint32_t>(g_sip_time);
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

// Tells all live subscribers about the line itself after a reservation, a release or a change that
// concerns no call.
int cSipLineApp::sendLineReservationNotifies(int kiState, int kiEvent, int diState)
{
    // Made once, outside the walk, so all subscribers get the same dialog id for the same
    // reservation.
    const std::string id = newDialogId();
    walkLiveSubscribers(*this, false, [&](cSubscription* s, cSipDialogBase* dialog) {
        const int state = kiState == KI_STATE_LINE_FORWARDED && s->chkCfwdNotifyOption() == 0 ? KI_STATE_UNCONFIRMED
                                                                                              : kiState;
        const std::string body = buildLineKeysetInfoBody(s->m_notifyIdx, kiBodyStateStr(state),
                                                         kiBodyEventStr(kiEvent), id.c_str(), diStateStr(diState), dialog);
        // The counter is raised after the sending, so the body carries the value from before. The
        // partner is not told for each subscriber but once after the walk.
        sendKeysetNotify(dialog, body, remainingOf(s), static_cast<int32_t>(m_callTraceId), m_detailedTrace);
        ++s->m_notifyIdx;
    });
    // The partner learns the line's notify state and every counter at once.
    notifySync(eOpSendLineNotifyState, nullptr);
    return 0;
}

// Shows one call to all live subscribers, using the state and event that the call holds. Whoever
// changes a call sets those fields first and calls this afterwards.
void cSipLineApp::sendCallNotifies(cSipKeysetLineCall& call)
{
    std::string body;
    walkLiveSubscribers(
        *this, false,
        [&](cSubscription* s, cSipDialogBase* dialog)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Sending notify for subscription with address %p(%p), dialog with address %p(%p)",
                      static_cast<void*>(s), static_cast<void*>(&call), static_cast<void*>(dialog),
                      static_cast<void*>(call.getDialog()));
            // Each subscriber is shown whether its own device holds the call.
            const std::string host = dialog->getRemoteTargetHost();
            if (!host.empty())
            {
                const std::string hostPort = host + ":" + std::to_string(dialog->getRemoteTargetPort());
                call.m_diDirection = strcasecmp(hostPort.c_str(), m_inUseHostPort) == 0 ? 2 : 1;
            }
            else
                SIP_TRACE(SIP_TRC_ERROR, "getContactHost() is NULL");
            const int state = call.m_kiState == KI_STATE_LINE_FORWARDED && s->chkCfwdNotifyOption() == 0
                                  ? KI_STATE_UNCONFIRMED
                                  : call.m_kiState;
            const int left = remainingOf(s);
            body = buildKeysetInfoBodyWithKLC(s->m_notifyIdx, dialog->getLocalUri(), kiBodyStateStr(state),
                                              kiBodyEventStr(call.m_kiEvent), &call, left);
            sendKeysetNotify(dialog, body, left, static_cast<int32_t>(m_callTraceId), m_detailedTrace);
            ++s->m_notifyIdx;
        });
    // The partner learns the subscribers' NOTIFY counters and the call.
    notifySync(eOpSendNotifyIndex, &call);
}

// Sends a call with a state and event chosen by the caller, whatever the call itself holds. With
// onlyHolder just the device recorded as using the line gets it. Unlike the variant above, it
// leaves the call's direction untouched and also ends expired subscriptions of the other process
// group.
int cSipLineApp::sendCallNotifies(cSipKeysetLineCall& call, const char* kiState, const char* kiEvent, bool onlyHolder)
{
    // A call without a dialog here has nothing to show; the walk still
    // ends the subscriptions that ran out.
    const bool shown = call.getDialog() != nullptr;
    if (!shown)
        SIP_TRACE(SIP_TRC_INFO, "Null dialog on building notify. Do not build XML.");
    std::string body;
    walkLiveSubscribers(*this, true, [&](cSubscription* s, cSipDialogBase* dialog) {
        // The test stands inside the callback and not before the walk, since the walk has to run
        // in any case for the subscriptions that ran out. A subscriber that is passed over here
        // keeps its counter.
        if (!shown || (onlyHolder && !lineMatchesInUseAddrPort(s->m_epAddr, s->m_epPort)))
            return;
        const int left = remainingOf(s);
        body = buildKeysetInfoBodyWithKLC(s->m_notifyIdx, dialog->getLocalUri(), kiState, kiEvent, &call, left);
        sendKeysetNotify(dialog, body, left, static_cast<int32_t>(m_callTraceId), m_detailedTrace);
        ++s->m_notifyIdx;
    });
    return 0;
}

// Tells the subscribers that the line is idle, or forwarded where a device asked for that, for
// instance after forwarding was switched. It does not look at the calls, so it describes the line
// as having none.
int cSipLineApp::sendNotifiesToUpdateLineStatus()
{
    SIP_TRACE(SIP_TRC_INFO, "CFV active %s. Subscription list count = %d", m_cfvActive ? "TRUE" : "FALSE",
              m_sub_list.count());
    walkLiveSubscribers(*this, true, [&](cSubscription* s, cSipDialogBase* dialog) {
        const int state = m_cfvActive && s->chkCfwdNotifyOption() != 0 ? KI_STATE_LINE_FORWARDED : KI_STATE_UNCONFIRMED;
        const std::string body =
            buildLineKeysetInfoBody(s->m_notifyIdx, kiBodyStateStr(state), kiBodyEventStr(KI_EVENT_UNKNOWN),
                                    "no-dialog", diStateStr(DI_STATE_TERMINATED), dialog);
        sendKeysetNotify(dialog, body, remainingOf(s), static_cast<int32_t>(m_callTraceId), m_detailedTrace);
        ++s->m_notifyIdx;
    });
    notifySync(eOpSendNotifyIndex, nullptr);
    return 0;
}

// Ends the timer side of a reservation. The recorded holder and reserve_request are left alone:
// the first may still describe the device that is on a call, the second belongs to the call
// engine.
void cSipLineApp::resetLineReservationData()
{
    if (!isReserved())
        return;
    // The call engine's reservation runs no timer.
    if (lineReservationTime != 0)
        sipVytTmCancelFastTimer(SIP_TIMER_KEYSET_LINE_RESERVATION, m_reservationTimerId);
    lineReservationTime = 0;
}

// Frees a line and announces it: first the holder is cleared, then the CSTA side is told, then the
// subscribers. It is meant for a line without calls, because with a call on it the recorded holder
// has to stay.
void cSipLineApp::cancelLineReservation(bool engineReserved)
{
    // Copied before the fields are cleared, because the CSTA message still has to name the device
    // that let go of the line.
    const std::string host = m_in_use_ip_address;
    const int port = m_in_use_ip_port;
    resetLineReservationData();
    m_in_use_ip_address[0] = '\0';
    m_in_use_ip_port = 0;
    notifyCsta(CSTA_OUTSIDE_LINE_RELEASED, host.c_str(), port, engineReserved);
    sendLineReservationNotifies(m_cfvActive ? KI_STATE_LINE_FORWARDED : KI_STATE_UNCONFIRMED, KI_EVENT_UNKNOWN,
                                DI_STATE_TERMINATED);
}

// Takes what the call engine reports about the line. Returns 1 for an unknown keyset event and 0
// otherwise. The engine's reservation is kept in reserve_request, separately from a device's,
// which is known by lineReservationTime; either can exist while the other ends.
int cSipLineApp::processUceNotify(const void* info, int32_t length)
{
    int32_t feature = 0;
    int32_t event = 0;
    const auto* p = static_cast<const unsigned char*>(info);
    // The last field read starts at byte 124 and has 4 bytes, hence the minimum of 128. Anything
    // shorter leaves both values 0 and is handled like information that is not about keysets. The
    // bytes are copied because the buffer need not be aligned.
    if (p != nullptr && length >= 128)
    {
        std::memcpy(&feature, p + 116, 4);
        std::memcpy(&event, p + 124, 4);
    }
    // Information other than keyset information: the line's data go to
    // the partner.
    if (feature != 1)
    {
        syncLineAppData();
        return 0;
    }
    if (event == UCE_KI_EVENT_RESERVE)
    {
        SIP_TRACE(SIP_TRC_INFO, "LVL1:cSipLineApp::processUceNotify : Received UCE_KI_EVENT_RESERVE for keyset DN: %s",
                  getKey());
        // Announced just when it changes what the devices see: no call, no earlier reservation by
        // the engine and none by a device. A repeated request, or one during a device's
        // reservation, is recorded without any NOTIFY. In the latter case handleDeviceReport shows
        // the line reserved again once the device lets go.
        if (m_callCount == 0 && !reserve_request && lineReservationTime == 0)
        {
            if (sendLineReservationNotifies(KI_STATE_UNCONFIRMED, KI_EVENT_RESERVE, DI_STATE_TRYING) == 0)
                SIP_TRACE(SIP_TRC_INFO,
                          "LVL1:cSipLineApp::processUceNotify : Sent Line Reservation Notifies to all "
                          "lines subscribed to: %s",
                          getKey());
            else
                SIP_TRACE(SIP_TRC_INFO,
                          "LVL1:cSipLineApp::processUceNotify : Failed to send Line Reservation Notifies "
                          "to lines subscribed to: %s",
                          getKey());
            notifyCsta(CSTA_OUTSIDE_LINE_RESERVED, m_in_use_ip_address, m_in_use_ip_port, true);
        }
        // Set after the test above, which needs the old value to recognise a repeated request.
        reserve_request = true;
        syncLineAppData();
        return 0;
    }
    if (event == UCE_KI_EVENT_UNRESERVE)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "LVL1:cSipLineApp::processUceNotify : Received UCE_KI_EVENT_UNRESERVE for keyset DN: %s", getKey());
        SIP_TRACE(SIP_TRC_INFO, "LVL1:cSipLineApp::processUceNotify : lineReservationTime = %d",
                  static_cast<int>(lineReservationTime));
        // A call or a device's running reservation keeps the line occupied, so nothing is
        // announced then. The engine's flag is cleared below in either case.
        if (m_callCount == 0 && lineReservationTime == 0)
            cancelLineReservation(true);
        reserve_request = false;
        SIP_TRACE(SIP_TRC_INFO, "LVL1:cSipLineApp::processUceNotify : Just set reserve_request to  = %d",
                  reserve_request ? 1 : 0);
        syncLineAppData();
        return 0;
    }
    SIP_TRACE(SIP_TRC_ERROR, "LVL1:cSipLineApp::processUceNotify : Received Unexpected  sUceInfoKeyset::m_kiEvent(%d)",
              event);
    return 1;
}

// ---- event dispatch -------------------------------------------------------------------

int cSipLineApp::sipProcessNetworkRequest(cSipEvent& event)
{
    // Sends SUBSCRIBE and NOTIFY to their handlers and returns 1 for other requests. No lock is
    // taken here, since both handlers take the line lock themselves.
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    // The id is asked for just when parser data exists. A record without a parsed message gets
    // SIP_MSGID_NONE and so falls through to the return of 1.
    const eSipMsgId id = sip != nullptr && sip->getParserInfo() != nullptr ? sipGetMsgID(sip, false) : SIP_MSGID_NONE;
    // Under the received message's call trace.
    const bool traced = rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec != nullptr ? rec->m_traceCallId : 0, "Receive SIP REQUEST ID = %d",
                   static_cast<int>(id));
    if (id == SIP_MSG_SUBSCRIBE)
        return sipHandleSubscribe(event);
    if (id == SIP_MSG_NOTIFY)
        return sipHandleNotify(event);
    return 1;
}

// Sorts responses by the request they answer: those to NOTIFY concern the devices' subscriptions,
// those to SUBSCRIBE the line's own. The method comes from the CSeq header, because a response's
// start line carries just a status. Both handlers run under the lock taken here.
int cSipLineApp::sipProcessNetworkResponse(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr)
        return 1;
    const std::string method = sipdlg::cseqMethod(*sip);
    SIP_TRACE(SIP_TRC_INFO, "Receive SIP RESPONSE for Method %s", method.c_str());
    if (method != "NOTIFY" && method != "SUBSCRIBE")
        return 1;
    // lockLineApp returns 0 when it took the lock. The result is kept so that the unlock below
    // happens just when this method did the locking; the other handlers follow the same pattern.
    const bool locked = !cSipShmData::lockLineApp();
    const int rc = method == "NOTIFY" ? sipHandleNotifyResponse(event) : sipHandleSubscribeResponse(event);
    if (locked)
        cSipShmData::unlockLineApp();
    return rc;
}

// Judges a subscription by the device's answer to a NOTIFY. Refusals over the CSeq are answered
// with the full state, a 481 ends the subscription at once, and other answers count as a sign that
// the device keeps up.
int cSipLineApp::sipHandleNotifyResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (dialog == nullptr || sip == nullptr)
        return 0;
    cSubscription* sub = cSubscription::findSubWithDialog(dialog, &m_sub_list);
    const int code = sip->getStatusCode();
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) received non-subscription related response %d", getKey(), code);
        return 0;
    }
    if (code == 500 && sip->getReasonPhrase().find("CSeq") != std::string::npos)
    {
        // A device that lost count of the NOTIFYs gets the full state again,
        // three times at most.
        if (sub->m_failedNotifyCnt < 3)
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) Response 500 received. Failed Notify count already set.", getKey());
            sendNotifyToSubscriber(sub);
            ++sub->m_failedNotifyCnt;
            SIP_TRACE(SIP_TRC_INFO, "(%s) m_failedNotifyCnt = %d.", getKey(), sub->m_failedNotifyCnt);
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) Response 500 received 4 times. Remove Subscription.", getKey());
            removeBothSubscriptions(sub, true);
        }
        return 0;
    }
    // 481 says that the device does not know the dialog or transaction, so more NOTIFYs in it
    // would be pointless. The return is needed, since the record no longer exists when the reset
    // below would write to it.
    if (code == 481)
    {
        removeBothSubscriptions(sub, true);
        return 0;
    }
    // Any answer that got this far clears the count, so the limit of three applies to failures in
    // succession and not to the whole life of the subscription.
    sub->m_failedNotifyCnt = 0;
    return 0;
}

// Passes a transaction's time-out on to the line call whose dialog it belongs to. A time-out of a
// subscription's dialog finds no call and is accepted without any action.
int cSipLineApp::processTxTimerTimeout(cSipEvent& event)
{
    const auto* timer = static_cast<const cSipTimer*>(event.m_data);
    if (timer == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "TX-TIMER-ERROR: Unable to retrieve timer Ptr from Event data.");
        return 1;
    }
    // The INVITE and non-INVITE client transactions' time-outs of a line
    // call's dialog go to that call.
    const auto type = reinterpret_cast<intptr_t>(timer->m_appTimerType);
    // The handler's type is checked before the cast, and the cast result is checked again, so a
    // source that is no dialog ends in the plain return of 0.
    cSipEventHandler* source = event.m_sourceHandler;
    if ((type == SIP_TX_TIMER_B || type == SIP_TX_TIMER_F) && source != nullptr && source->handlerType() == 1)
    {
        auto* dialog = dynamic_cast<cSipDialogBase*>(source);
        if (cSipKeysetLineCall* call = dialog != nullptr ? findLineCall(dialog) : nullptr)
            call->processTxTimerTimeout(dialog, this, event);
    }
    return 0;
}

// Takes timers and the events that are not SIP messages. Two kinds of timer are acted on, the
// reservation's and a transaction's; the other timer events in the range are accepted and ignored
// with 0. Work on the line's data is done under the line lock.
int cSipLineApp::sipProcessVytEvent(cSipEvent& event)
{
    const int32_t id = event.m_eventId;
    if (id >= cSipEvent::eTimerExpired && id <= cSipEvent::eTimerExpired + 21)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received Timer Expiry Event.");
        // Filled just for eTimerExpired itself, whose data starts with a word that has the timer's
        // kind in its upper 16 bits. The later ids in the range carry other data, for which the
        // word stays 0.
        int32_t word0 = 0;
        if (id == cSipEvent::eTimerExpired && event.m_data != nullptr)
            std::memcpy(&word0, event.m_data, sizeof word0);
        // Made unsigned before the shift, so a kind with its top bit set does not come out as a
        // negative number.
        const bool reservation = (static_cast<uint32_t>(word0) >> 16) == SIP_TIMER_KEYSET_LINE_RESERVATION;
        if (!reservation && id != cSipEvent::eTxTimeout)
            return 0;
        const bool locked = !cSipShmData::lockLineApp();
        const int rc = reservation ? processLineReservationTimeout() : processTxTimerTimeout(event);
        if (locked)
            cSipShmData::unlockLineApp();
        return rc;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Received event that is not common");
    const bool locked = !cSipShmData::lockLineApp();
    int rc = 0;
    if (id == kEventDeleteRequest)
    {
        SIP_TRACE(SIP_TRC_INFO, "LVL1:cSipLineApp::sipProcessApplicationSpecificEvent : Received eDeleteRequest");
        // Without data the index is -1. The loop below asks for an existing dialog as well, so
        // records that have none are not caught by that value.
        const int32_t index = event.m_data != nullptr ? *static_cast<const int32_t*>(event.m_data) : -1;
        // The first subscription, the devices' first, whose dialog has
        // that index ends with the device's other one.
        for (cDynShmLinkedList<cSubscription>* list : {&m_sub_list, &m_own_sub_list})
        {
            cSubscription* found = nullptr;
            cSubscription* s = list->first();
            for (int step = 0; step < list->count() && s != nullptr && found == nullptr; ++step)
            {
                const cSipDialogBase* d = s->getDialog();
                if (d != nullptr && s->getDialogIndex() == index)
                    found = s;
                s = cDynShmLinkedList<cSubscription>::nextOf(s);
            }
            if (found != nullptr)
            {
                // Leaving the outer loop at once matters: the removal has ended the record in both
                // lists, and going on would search for a second match of the same index.
                removeBothSubscriptions(found, true);
                break;
            }
        }
    }
    else if (id == kEventSubscriptionExpired)
    {
        // This pointer may be out of date, as the subscription can have ended before the event was
        // handled. It is therefore just compared with the records in the lists and is first
        // followed once it was found there.
        auto* expired = static_cast<cSubscription*>(event.m_data);
        bool ours = false;
        for (const cDynShmLinkedList<cSubscription>* list : {&m_sub_list, &m_own_sub_list})
        {
            const cSubscription* s = list->first();
            for (int step = 0; step < list->count() && s != nullptr && !ours; ++step)
            {
                ours = s == expired;
                s = cDynShmLinkedList<cSubscription>::nextOf(s);
            }
        }
        if (ours)
        {
            // A dialog of the other process group is that group's to end.
            const cSipDialogBase* dialog = expired->getDialog();
            // A record without a dialog is ended here regardless of the group, but without a
            // message to the partner. One whose dialog belongs to this group is ended on both
            // nodes.
            if (dialog == nullptr || ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess)
                removeBothSubscriptions(expired, dialog != nullptr);
        }
    }
    else if (id == kEventUceNotify)
    {
        // Handled whatever the information said: an unexpected keyset event
        // is traced by processUceNotify and changes nothing.
        if (const sip_msg_struct_t* rec = sipNetworkRecordOf(event))
            processUceNotify(rec->pMsg, rec->m_msgLength);
    }
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Received un-supported event %d(%s). Discarding it...", id,
                  cSipEvent::eventName(id));
        rc = 1;
    }
    if (locked)
        cSipShmData::unlockLineApp();
    return rc;
}

// ---- device subscriptions ---------------------------------------------------------------

namespace
{
// The dialog that sent a network event, the record it carries and the
// parsed message of that record; false, with the error traced, when the
// sender is no dialog or there is no parsed message.
bool lineNetworkRequestOf(cSipEvent& event, cSipDialogBase*& dialog, sip_msg_struct_t*& rec, cSip*& sip)
{
    // The three results are filled in even when the method returns false, so a caller must go by
    // the return value before using them.
    dialog = sipDialogOf(event.m_sourceHandler);
    rec = sipNetworkRecordOf(event);
    sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (dialog != nullptr && sip != nullptr)
        return true;
    SIP_TRACE(SIP_TRC_ERROR, "Sender is not a dialog\n");
    return false;
}
} // namespace

namespace keysetline
{
// Tells whether a request came from the device that its Contact names, by comparing the packet's
// source with the Contact's address as text. A Contact with a host name in place of an address
// does not match.
bool sentByContactDevice(const sip_msg_struct_t& rec, const std::string& contactHost, uint16_t contactPort)
{
    char text[IP_ADDRESS_TEXT_SIZE] = {};
    const char* source = rec.m_remoteAddr.m_addr.getIPAddressText(text, sizeof text);
    std::string host = contactHost;
    // The source text of an IPv6 address has no brackets, while a URI must have them:
    // "[2001:db8::1]" is compared as "2001:db8::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (source == nullptr || host.empty() || strcasecmp(source, host.c_str()) != 0)
        return false;
    // Over a connection the source port is one the device picked for it and says nothing about its
    // Contact, so the address suffices. Over UDP the port counts too: a Contact without one stands
    // for 5060, and a Contact port of 5062 does not match a packet from 5060.
    if (rec.m_transport != WIB_TT_UDP)
        return true;
    return (contactPort != 0 ? contactPort : 5060) == rec.m_remoteAddr.m_port;
}
} // namespace keysetline

// Handles a device's SUBSCRIBE from start to end: check of sender, phone type and registration,
// then either creation or refresh with a 200, a NOTIFY and the line's SUBSCRIBE back, or the end
// with a final NOTIFY. Returns 0 when the request was accepted and 1 when it was refused or could
// not be handled.
int cSipLineApp::sipHandleSubscribe(cSipEvent& event)
{
    cSipDialogBase* dialog = nullptr;
    sip_msg_struct_t* rec = nullptr;
    cSip* sip = nullptr;
    if (!lineNetworkRequestOf(event, dialog, rec, sip))
        return 1;
    const bool locked = !cSipShmData::lockLineApp();
    const int32_t traceId = static_cast<int32_t>(m_callTraceId);
    const bool traced = m_detailedTrace;
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*sip));
    const std::string host = contact.host;
    const uint16_t port = static_cast<uint16_t>(contact.port);
    const bool newDialog = rec->m_dialogCreated;
    SIP_TRACE(SIP_TRC_DETAIL, "before findSubByEpAddr: Subscription list count = %d, %s", m_sub_list.count(),
              host.c_str());
    // The subscription is found by the Contact's address and port and not by the dialog. This is
    // how a device that comes back in a new dialog is recognised below.
    cSubscription* sub = cSubscription::findSubByEpAddr(host.c_str(), port, &m_sub_list);
    int requested = kDefaultExpires;
    if (sip->expiresExists())
    {
        requested = static_cast<int>(sip->getParserInfo()->expiresHdr.value);
        SIP_TRACE(SIP_TRC_DETAIL, "Using expires from expires header");
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "INFO: Expires header in the incoming SUBSCRIBE is null. set to 3600 seconds");
    // Each return after the lock was taken has to go through this helper, or the line would stay
    // locked.
    const auto unlock = [&](int rc) {
        if (locked)
            cSipShmData::unlockLineApp();
        return rc;
    };

    // The check of the request: the device must be one of the maker's
    // phones and, unless it ends its subscription, registered on the line.
    const int32_t savedState = dialog->getDialogState();
    if (savedState != DIALOG_CONFIRMED)
        dialog->updateRemoteTarget();
    const auto refuse = [&](const std::string& warning) {
        sendNXX("403", sip, "SUBSCRIBE", warning, std::string(), dialog);
        // Worked out before the removal, since the record cannot be read afterwards. When the
        // refused request came in the subscription's own dialog, that dialog is left to the
        // removal and is not touched again below.
        const bool sameDialog = sub != nullptr && sub->getDialog() == dialog;
        if (sub != nullptr)
            removeBothSubscriptions(sub, true);
        if (!sameDialog)
        {
            if (newDialog)
                dialog->terminate(this);
            else
                dialog->setDialogState(savedState);
        }
        return unlock(1);
    };
    if (!keysetline::sentByContactDevice(*rec, host, port))
    {
        // Not the device it names: that device's subscriptions and the
        // line's reservation stay as they are.
        sub = nullptr;
        std::string warning;
        constructWarningHeader(warning, 399, "Contact is not the sending device.",
                               sipIpVersionOfHost(dialog->getContactHost()), true);
        SIP_TRACE(SIP_TRC_ERROR, "(%s) SUBSCRIBE for device %s:%d not sent by it - respond with 403", getKey(),
                  host.c_str(), port);
        return refuse(warning);
    }
    if (!isUserAgentBrandelType(sip))
    {
        std::string warning;
        constructWarningHeader(warning, 399, "User Agent invalid. Unsupported feature for device.",
                               sipIpVersionOfHost(dialog->getContactHost()), true);
        SIP_TRACE(SIP_TRC_ERROR, "Missing user-agent header, or not a valid agent - respond with 403 - Forbidden\n");
        return refuse(warning);
    }
    cSipContact found;
    bool registered = false;
    // A request with an expiry of 0 skips the search, so a phone whose registration has already
    // gone can still end its subscription.
    if (requested > 0)
    {
        const std::string target = dialog->getContactHost();
        if (target.empty() || getContactFromList(getKey(), target.c_str(), dialog->getEndpointPort(), true, found,
                                                 traced, static_cast<uint32_t>(traceId), 0) != 0)
        {
            std::string warning;
            constructWarningHeader(warning, 399,
                                   "Keyset Subscribe received from un-registered phone. Check Contact header.",
                                   XLA::CONTACT_ADDR_IPV4, true);
            SIP_TRACE(SIP_TRC_ERROR, "(%s) Contact not found in XLA contact list", getKey());
            return refuse(warning);
        }
        // Says that the contact was filled in. It goes on to processOwnSubscription, which takes
        // transport, address type and proxy route from it.
        registered = true;
    }
    // The device already has a subscription, but in another dialog, and this SUBSCRIBE opened a
    // new one. Both old records go, and with the pointer cleared the code below creates fresh ones
    // for the new dialog.
    if (sub != nullptr && sub->getDialog() != dialog && newDialog)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Dialog changed, and its new. Remove old subs, and start fresh.\n");
        removeBothSubscriptions(sub, true);
        sub = nullptr;
    }
    else if (cSubscription::verifySubscription(rec, dialog, sub, "keyset-info", "keyset-info+xml",
                                               sipControl.m_start.minExpiresKeyset))
    {
        // Answered; the device's subscriptions end with the refusal.
        if (sub != nullptr)
            removeBothSubscriptions(sub, true);
        return unlock(1);
    }

    if (requested != 0)
    {
        // On a refresh the existing record is kept and this block is skipped; just the expiry is
        // renewed. The feature-status request thus goes out once for each new subscription.
        if (sub == nullptr)
        {
            sub = cSubscription::createNewSubscription(host.c_str(), port, &m_sub_list);
            if (sub == nullptr)
            {
                // A dialog made for this request would have no subscription to own it, so it is
                // ended here. An older dialog stays.
                if (newDialog)
                    dialog->terminate(this);
                return unlock(1);
            }
            // The parent is kept as the line's pool index, which is how the record can be traced
            // back to its line without a pointer.
            sub->m_parent.Set(SIP_OBJ_LINE_APP, getIndex());
            sub->setDialog(dialog);
            sub->setSubscriptionState(cSubscription::eActive);
            sub->m_isClient = false;
            sub->setEventStr("keyset-info");
            sub->setDn(sipRequestUriUser(sip).c_str());
            SIP_TRACE(SIP_TRC_INFO,
                      "Audit-Info: processed Subscription for Keyset line [%s] from device IP Addr[%s:%d]. "
                      "Current subscription list count = [%d]",
                      getKey(), host.c_str(), port, m_sub_list.count());
            // false: sent.
            if (sipConstructAndSendSvcReqToFSN(getKey(), 12))
                SIP_TRACE(SIP_TRC_ERROR, "(%s) feature-status request not sent", getKey());
        }
        // The time granted can differ from the time asked for. This one value goes into the
        // record, into the 200 and into the line's own subscription, so all three run out
        // together.
        const int granted = cSubscription::getRandomizedExpireTime(requested, sipControl.m_start.minExpiresKeyset);
        // Must come before the copy to the partner and before the NOTIFY: the first sends the
        // record as it stands, the second reads the duration to decide between active and
        // terminated.
        sub->setExpiry(static_cast<uint32_t>(g_sip_time), granted);
        subscriptionSync(sub, kOpDeviceSubscriptions);
        // The answer goes ahead of the NOTIFY, so the device has its 200 with the granted time
        // before the first state arrives.
        lineAnswer(dialog, sip, "200", "SUBSCRIBE", "Expires: " + std::to_string(granted) + "\r\n", traceId, traced);
        sendNotifyToSubscriber(sub);
        // A failure here is traced and no more. The device's subscription is already answered and
        // stays in force without the one in the other direction.
        if (processOwnSubscription(dialog, sip, sub, granted, registered ? &found : nullptr) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "Subscribe back to the phone failed.\n");
        return unlock(0);
    }

    // The device ends its subscription.
    sendNXX("200", sip, "SUBSCRIBE", std::string(), std::string(), dialog);
    if (sub != nullptr)
    {
        // The departing device may be the one that reserved the line. Without this step the line
        // would stay shown as taken until the reservation timer ran out.
        if (isReserved() && lineMatchesInUseAddrPort(host.c_str(), port))
        {
            if (m_callCount == 0)
                cancelLineReservation();
            else
            {
                // With a call on the line just the reservation's timer and its CSTA report end.
                // The recorded holder stays and no idle NOTIFY goes out, as the line is still in
                // use.
                resetLineReservationData();
                notifyCsta(CSTA_OUTSIDE_LINE_RELEASED, host.c_str(), port, false);
            }
        }
        // The order is fixed: the expiry of 0 makes the NOTIFY a final one, the NOTIFY needs the
        // record and its dialog, and the removal ends both.
        sub->setExpiry(static_cast<uint32_t>(g_sip_time), 0);
        sendNotifyToSubscriber(sub);
        removeBothSubscriptions(sub, true);
    }
    else
        dialog->terminate(this);
    return unlock(0);
}

// ---- the line's own subscriptions to the devices --------------------------------------

bool cSipLineApp::allowableErrorResponseCode(int code)
{
    // These codes describe a passing condition of the device, so the line's subscription is kept
    // and can be refreshed later. A 404, for example, is not among them and ends the pair of
    // subscriptions.
    const bool allowed = code == 480 || code == 486 || code == 500 || code == 503;
    SIP_TRACE(SIP_TRC_DETAIL, "cSipLineApp::allowableErrorResponseCode - code %d result %d", code, allowed ? 1 : 0);
    return allowed;
}

namespace
{
// The line's SUBSCRIBE within its own dialog to the device.
// extra: header lines that come before the standard ones.
void sendOwnSubscribe(cSipDialogBase* dialog, int expires, int32_t traceId, bool traced,
                      const std::string& extra = std::string())
{
    // The headers carry the wanted expiry, so the same method serves for the first SUBSCRIBE and
    // for a refresh.
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "SUBSCRIBE";
    data.m_headers = extra + "Expires: " + std::to_string(expires) + "\r\nEvent: keyset-info\r\nAccept: " +
                     kKeysetAccept + "\r\n";
    data.m_port = dialog->getEndpointPort();
    // The device's first hop (its proxy when it is reached through one);
    // a route set, when the dialog has one, still decides.
    if (const std::string hop = dialog->getNextHopHost(); !hop.empty())
    {
        // Host and port must be set together with the flag that asks for this destination. Without
        // a known hop the port of the dialog's endpoint set above remains.
        data.m_host = hop;
        data.m_port = static_cast<uint16_t>(dialog->getNextHopPort());
        data.m_useGivenDest = true;
    }
    data.m_transport = dialog->m_transportType;
    data.m_traceId = traceId;
    data.m_detailedTrace = traced;
    SIP_TRACE(SIP_TRC_DETAIL, "sendSubscribe(): port=%d, type=%d", data.m_port, data.m_transport);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
}
} // namespace

// Makes or refreshes the line's own subscription to a device that has just subscribed, by which
// the line hears what the device does. An existing dialog is used again; otherwise one is built up
// from the device's SUBSCRIBE and its registration. Returns 0 once the SUBSCRIBE was handed over
// and 1 when a parameter is null or no record could be had.
int cSipLineApp::processOwnSubscription(cSipDialogBase* subDialog, cSip* request, cSubscription* sub, int expires,
                                        const cSipContact* contact)
{
    if (subDialog == nullptr || request == nullptr || sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Sender is not a dialog\n");
        return 1;
    }
    // More records than configured devices is reported, but it does not stop the subscription.
    if (m_own_sub_list.count() > sipControl.m_start.maxEndpointDevices)
        logTooManySubscriptions(getKey(), m_own_sub_list.count(), 985);
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) getOwnSubListCount = %d ", getKey(), m_own_sub_list.count());
    cSubscription* own = cSubscription::findSubByEpAddr(sub->m_epAddr, sub->m_epPort, &m_own_sub_list);
    cSipDialogBase* dialog = own != nullptr ? own->getDialog() : nullptr;
    // The dialog must still lead to this line's number on the device. If its target no longer
    // contains the line's key, record and dialog are given up and both are made anew below.
    if (dialog != nullptr && dialog->getRemoteTarget().find(getKey()) == std::string::npos)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) DN not found in dialog RemoteTarget %s. Remove own sub, & start fresh.\n",
                  getKey(), dialog->getRemoteTarget().c_str());
        cSubscription::removeSubscription(own, &m_own_sub_list);
        own = nullptr;
        dialog = nullptr;
    }
    else if (dialog != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "(%s) RemoteTarget %s contains this DN: %s\n", getKey(),
                  dialog->getRemoteTarget().c_str(), getKey());
    if (dialog == nullptr)
    {
        char callId[129] = {};
        getNewCallId(callId, sizeof callId);
        std::string tag;
        getNewTag(tag);
        // Call-ID and tag are made first because the dialog is filed under the two, as
        // "callid:tag". The same values are set in the dialog further down, so its key and its
        // headers agree.
        const std::string key = std::string(callId) + ":" + tag;
        dialog = getNewDialog(key.c_str(), DIALOG_TYPE_OZMI_SUBSCRIBE);
        if (dialog == nullptr)
            return 1;
        // A record may exist without a dialog. It is then used again and gets the new dialog, and
        // just the missing half is created.
        if (own == nullptr)
        {
            own = cSubscription::createNewSubscription(sub->m_epAddr, sub->m_epPort, &m_own_sub_list);
            if (own == nullptr)
            {
                // Without a record nothing would refer to the new dialog, so it is ended before
                // the method gives up.
                dialog->terminate(nullptr);
                return 1;
            }
            own->m_parent.Set(SIP_OBJ_LINE_APP, getIndex());
            // Pending until the device answers; sipHandleSubscribeResponse makes it active. The
            // client flag marks that the line is the subscriber here, the reverse of the device's
            // record.
            own->setSubscriptionState(cSubscription::ePending);
            own->m_isClient = true;
            own->setEventStr("keyset-info");
            own->setDn(sub->m_dn);
        }
        // The device is reached where its SUBSCRIBE came from, over the same
        // connection, with the transport it registered; the dialog's
        // requests name the user of its From.
        std::string user = sipFromUriUser(request);
        sipTrimBlanks(user);
        const std::string host = subDialog->getContactHost();
        const int transport =
            contact != nullptr ? xlaTransport2ttudTransport(contact->m_contactAttr) : subDialog->m_transportType;
        // A port of 0 means that none was given, and the usual one for the transport is filled in:
        // 5061 for TLS, otherwise 5060.
        int port = subDialog->getEndpointPort();
        if (port == 0)
            port = transport == WIB_TT_TLS ? 5061 : 5060;
        std::string target = "sip:" + user + "@" + host + ":" + std::to_string(port);
        if (transport == 2)
            target += ";transport=tls";
        else if (transport == 1)
            target += ";transport=tcp";
        const cConnHdl hdl = subDialog->getConnHdl();
        // The dialog's address type is the registered contact's (without
        // one, that of the device's host): this node names itself in it.
        const XLA::ContactAddrType addrType = contact != nullptr
                                                  ? XLA::TblContact::getContactAddrType(contact->m_contactAttr)
                                                  : sipIpVersionOfHost(host);
        // An IPv6 address stands in brackets in the URI.
        const std::string domain = sipUriHost(localViaDomain(hdl.m_server2server != 0, addrType));
        std::string remote = "sip:" + user;
        if (!host.empty())
            remote += "@" + host;
        if (port != 0)
            remote += ":" + std::to_string(port);
        std::string local = "sip:" + user;
        if (!domain.empty())
        {
            // With an empty user the "@" is left out too, so the URI reads "sip:domain" and not
            // "sip:@domain".
            local += (user.empty() ? "" : "@") + domain;
            // The port this node takes the transport on (for TLS the
            // configured one of the interface); none for a DNS SRV name on
            // an appliance, whose records name the port.
            const uint16_t ownPort = protocolDefaultPortInt(static_cast<transportType_t>(transport),
                                                            hdl.m_server2server != 0, addrType);
            if (ownPort != 0 && !(addrType == XLA::CONTACT_ADDR_DNSSRV && sipCmnControl.getAsSipAppliance()))
                local += ":" + std::to_string(ownPort);
        }
        dialog->setCallId(callId);
        dialog->setLocalTag(tag);
        // The device is named by its user; a URI that cannot be parsed is
        // kept as it stands.
        dialog->setRemoteDisplayName(user);
        dialog->setUris(remote, local);
        // Works on the text that the dialog has stored, because the offsets refer to that copy.
        // The URIs must therefore be set before this call and not be changed after it.
        if (parseNameAddr2Offsets(dialog->m_remoteUri, static_cast<int>(std::strlen(dialog->m_remoteUri)),
                                  dialog->m_remoteUriParsed) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:remote URI parsing has failed");
        if (parseNameAddr2Offsets(dialog->m_localUri, static_cast<int>(std::strlen(dialog->m_localUri)),
                                  dialog->m_localUriParsed) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:local URI parsing has failed");
        // The target names the device itself and stays so even when the messages travel by way of
        // a proxy; that is handled through the next hop below.
        dialog->setRemoteTarget(target);
        // Set ahead of the call that follows, which reads the same field to find the IP version.
        if (contact != nullptr)
            dialog->m_remoteTargetSet.m_addrType = addrType;
        // The IP version the device's address speaks (on an appliance, that
        // of the host).
        dialog->m_remoteTargetSet.setAddrTypeIPver(getIPversion4Tamrel(
            host, static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType)));
        // A device behind a proxy chain is reached through its proxy, with
        // the chain as the route set when it has more than one proxy.
        std::string hopHost = host;
        int hopPort = port;
        std::vector<std::string> routeSet;
        if (contact != nullptr && contact->m_assocEpId != 0)
        {
            cSipContactList entry;
            entry.m_contact = *contact;
            sipRouteInfo route;
            bool proxy = false;
            bool allowed = true;
            std::list<std::string> routes;
            if (routeThruProxy(&entry, false, route, proxy, m_detailedTrace, static_cast<int>(m_callTraceId), routes,
                               allowed, nullptr) &&
                proxy && !route.host.empty())
            {
                hopHost = route.host;
                hopPort = route.port != 0 ? route.port : (transport == WIB_TT_TLS ? 5061 : 5060);
                SIP_TRACE(SIP_TRC_DETAIL, "processOwnSubscription using proxy subscriber - host %s port %d",
                          hopHost.c_str(), hopPort);
                // A single proxy is covered by the next hop alone. From two on, the whole chain is
                // needed as a route set, in the order in which the search gave it.
                if (routes.size() >= 2)
                    routeSet.assign(routes.begin(), routes.end());
            }
        }
        dialog->setContactHost(hopHost.c_str(), hopHost.size());
        dialog->m_contactPort = static_cast<uint16_t>(hopPort);
        dialog->setNextHop(hopHost, hopPort);
        if (!routeSet.empty())
            dialog->setLooseRouteSet(routeSet);
        // Has to be set before the local target is made below, which depends on the dialog's
        // transport.
        dialog->m_transportType = transport;
        dialog->setConnHdl(hdl);
        // This node's Contact in the dialog, for the dialog's own transport
        // (the SUBSCRIBE may have come over another).
        dialog->setLocalTargetURI(user, false, false, "");
        dialog->m_parent.Set(SIP_OBJ_LINE_APP, getIndex());
        // From here the record leads to the dialog, and the answers and NOTIFYs in that dialog
        // find the record through it.
        own->setDialog(dialog);
        SIP_TRACE(SIP_TRC_DETAIL,
                  "processOwnSubscription: Dialog transport type %d addr type %d mid %d  connHdl %x %d %d", transport,
                  dialog->m_remoteTargetSet.m_addrType, 0, static_cast<unsigned>(hdl.m_connId),
                  static_cast<int>(hdl.m_connPath), static_cast<int>(hdl.m_server2server));
        SIP_TRACE(SIP_TRC_DETAIL, "processOwnSubscription: Remote URI: %s and Remote Target %s", remote.c_str(),
                  target.c_str());
        SIP_TRACE(SIP_TRC_DETAIL, "processOwnSubscription: local URI %s local target %s", local.c_str(),
                  dialog->getLocalTargetUri().c_str());
    }
    // Done for a new and for an existing subscription alike, with the time granted to the device,
    // so neither of the pair outlives the other by much.
    own->setExpiry(static_cast<uint32_t>(g_sip_time), expires);
    SIP_TRACE(SIP_TRC_DETAIL, "processOwnSubscription Contact host %s Contact port %d ", dialog->getContactHost(),
              dialog->getEndpointPort());
    sendOwnSubscribe(dialog, expires, static_cast<int32_t>(m_callTraceId), m_detailedTrace);
    // The partner gets the subscription with its dialog as the SUBSCRIBE
    // left it: its next request in the dialog counts on from the CSeq the
    // device has seen.
    subscriptionSync(own, kOpOwnSubscriptions);
    return 0;
}

// Asks one device again for its state, within the line's existing subscription to it. Returns 1
// when a SUBSCRIBE went out and 0 when there was nothing to refresh: no host, no record or no
// dialog. It does not create a subscription.
int cSipLineApp::sipRefreshOwnSubscription(const char* host, int32_t port)
{
    if (host == nullptr || host[0] == '\0')
        return 0;
    cSubscription* own = cSubscription::findSubByEpAddr(host, port, &m_own_sub_list);
    cSipDialogBase* dialog = own != nullptr ? own->getDialog() : nullptr;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) no own subscription to refresh for %s:%d", getKey(), host, port);
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "Subscription exists. Send confirmation refresh Subscription.\n");
    // The device learns why the line asks again without a call dialog.
    std::string warning;
    constructWarningHeader(warning, 399, "Subscription refresh, no-dialog confirmation.",
                           static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType), true);
    // The last granted time is asked for again. A record that holds none, with a duration of 0 or
    // less, falls back to an hour.
    const int expires = own->m_duration > 0 ? own->m_duration : 3600;
    own->setExpiry(static_cast<uint32_t>(g_sip_time), expires);
    sendOwnSubscribe(dialog, expires, static_cast<int32_t>(m_callTraceId), m_detailedTrace, warning);
    return 1;
}

// Acts on a device's answer to the line's SUBSCRIBE. The codes that describe a passing condition
// are sorted out first, since they belong to the failure classes that would otherwise end the
// subscription.
int cSipLineApp::sipHandleSubscribeResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "dialog missing from event");
        return 1;
    }
    cSubscription* own = cSubscription::findSubWithDialog(dialog, &m_own_sub_list);
    if (own == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SUBSCRIBE Response received for Unknown Subscription");
        return 1;
    }
    // Without a parsed message the code is 0, which is no tolerated error, so the decision then
    // rests on the class given by the event id.
    const int code = sip != nullptr ? sip->getStatusCode() : 0;
    if (allowableErrorResponseCode(code))
    {
        SIP_TRACE(SIP_TRC_INFO, "sipHandleSubscribeResponse - Response %d allowed  - Don't kill subscription", code);
        return 0;
    }
    if (event.m_eventId >= cSipEvent::e4XXResponse && event.m_eventId <= cSipEvent::e6XXResponse)
    {
        // A device that refuses the line's subscription also loses its own to the line, because
        // the two are kept as a pair.
        removeBothSubscriptions(own, true);
        return 0;
    }
    own->setSubscriptionState(cSubscription::eActive);
    return 0;
}

// Takes a device's NOTIFY in the line's own subscription. It looks for the record by dialog,
// clears out expired ones met on the way, and hands a match to handleDeviceReport. Without a match
// it returns 1.
int cSipLineApp::sipHandleNotify(cSipEvent& event)
{
    cSipDialogBase* dialog = nullptr;
    sip_msg_struct_t* rec = nullptr;
    cSip* sip = nullptr;
    if (!lineNetworkRequestOf(event, dialog, rec, sip))
        return 1;
    const bool locked = !cSipShmData::lockLineApp();
    // The own subscription of the NOTIFY's dialog; own subscriptions that
    // ran out on the way end with the device's.
    bool expiredHere = false;
    cSubscription* found = nullptr;
    const uint32_t now = static_cast<uint32_t>(g_sip_time);
    const int count = m_own_sub_list.count();
    cSubscription* o = m_own_sub_list.first();
    for (int step = 0; step < count && o != nullptr && found == nullptr; ++step)
    {
        const cSipDialogBase* d = o->getDialog();
        // Tested before the dialog is compared, so a NOTIFY that arrives after its subscription
        // ran out is not accepted, even though the record was still in the list.
        if (now >= o->m_expiryTime)
        {
            // Noted before the removal and kept across rounds. If the subscription of this very
            // dialog was the one that ran out, no 481 is sent below.
            expiredHere = expiredHere || d == dialog;
            // Returns the next record of the same list, which is where the loop has to go on after
            // this one is gone.
            o = removeBothSubscriptions(o, true);
            continue;
        }
        if (d == nullptr)
            SIP_TRACE(SIP_TRC_ERROR, "pS->getDialog() returned NULL");
        else if (d == dialog)
        {
            found = o;
            SIP_TRACE(SIP_TRC_INFO, "Subscription index = %d and dialog key = %s", step, d->getKey());
        }
        o = cDynShmLinkedList<cSubscription>::nextOf(o);
    }
    if (m_own_sub_list.count() > sipControl.m_start.maxEndpointDevices)
    {
        logTooManySubscriptions(getKey(), m_own_sub_list.count(), 1379);
        SIP_TRACE(SIP_TRC_INFO, "(%s) Too many Subscriptions. getOwnSubListCount = %d ", getKey(),
                  m_own_sub_list.count());
    }
    if (found == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Subscription not found in own_sub_list. count is %d", m_own_sub_list.count());
        if (!expiredHere)
        {
            std::string warning;
            constructWarningHeader(warning, 399, "Cannot process Notify. Subscription not found.",
                                   sipIpVersionOfHost(dialog->getContactHost()), true);
            sendNXX("481", sip, "NOTIFY", warning, std::string(), dialog);
        }
        if (locked)
            cSipShmData::unlockLineApp();
        return 1;
    }
    const int rc = handleDeviceReport(found, dialog, rec, sip);
    if (locked)
        cSipShmData::unlockLineApp();
    return rc;
}

// Decides whether a device's report may be acted on. True means that it must not be: either there
// is no dialog, or another device wants a line that is taken and has been sent a 503. Just a
// reserve event is tested; other events pass with false.
bool cSipLineApp::lineReservationValidation(const char* host, int port, int32_t expires, sip_msg_struct_t* rec,
                                            cSipDialogBase* dialog, int32_t kiEvent)
{
    // Traced under the received message's call trace.
    const bool traced = rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec != nullptr ? rec->m_traceCallId : 0,
                   "reservingLineHost %s, InUseIpPort %d, topContactHost %s, topContactPort %d", m_in_use_ip_address,
                   m_in_use_ip_port, host, port);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Dialog is not set");
        return true;
    }
    if (kiEvent != KI_EVENT_RESERVE)
        return false;
    const bool reserved = isReserved();
    const bool held = m_in_use_ip_address[0] != '\0';
    if ((!reserved && !held) || lineMatchesInUseAddrPort(host, port))
        return false;
    if (!reserved)
        SIP_TRACE(SIP_TRC_INFO, "Line Reservation does NOT Match - m_in_use_ip_address %s  m_in_use_ip_port %d",
                  m_in_use_ip_address, m_in_use_ip_port);
    SIP_TRACE(SIP_TRC_INFO, "Line currently Reserved or In Use by different host - send 503 back\n");
    // The node names itself in the address type of the device's dialog.
    std::string warning;
    constructWarningHeader(warning, 399, "Line currently reserved or in use by different host.",
                           static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType), true);
    (void)expires;
    sendNXX("503", rec != nullptr ? rec->pSipObject : nullptr, "NOTIFY", warning, std::string(), dialog);
    return true;
}

// Carries out what a device reports in its NOTIFY. The steps depend on each other: the body yields
// the event, the event decides whether a 503 is due, and just without one the 200 goes out and the
// line's state is changed. The caller holds the line lock.
int cSipLineApp::handleDeviceReport(cSubscription* own, cSipDialogBase* dialog, sip_msg_struct_t* rec, cSip* sip)
{
    const int32_t traceId = static_cast<int32_t>(m_callTraceId);
    const int bridged = numLinesInvolvedInBridging();
    // What the device reports: its keyset-info body, when it sent one.
    cSipXmlKeysetInfo body;
    // Stays at this value when there is no body, when it cannot be decoded, and on a bridged line,
    // where the engine is not asked. Such reports cannot hold, retrieve or reserve anything; they
    // run into the idle case at the end.
    int32_t event = KI_EVENT_UNKNOWN;
    // Just the first body part is looked at, and it may be absent, as a NOTIFY without a body is
    // accepted too.
    const sBody_spi* part = sip->getNumBodies() > 0 ? sip->getBody(0) : nullptr;
    if (part != nullptr && !part->text.empty())
    {
        if (body.decodeXml_r(part->text.c_str(), static_cast<int>(part->text.size())) == 0)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "  xml decode successful: ki_state[%d] ki_event[%d] call-id[%s] ki_type[%d] "
                      "dialog_state[%s]\n",
                      body.m_data.m_kiState, body.m_data.m_kiEvent, body.m_dialog.m_callId, body.m_data.m_kiType,
                      body.m_dialog.m_state.m_value);
            // The engine hears of it, which gives the event to act on.
            if (bridged == 0)
                sendInformationToUce(body, event);
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "xml.decodeXml_r had an ERROR [%s]\n", body.m_error);
    }
    const std::string host = sip->getTopContactHost();
    int port = 0;
    sip->contact_iter_begin();
    if (sip->contact_iter_not_done())
        port = sip->contact_iter_get_port();
    // Must come before the 200, since a request can have one final answer and the check may
    // already have sent its own.
    if (lineReservationValidation(host.c_str(), port, own->m_duration, rec, dialog, event))
        return 1;
    lineAnswer(dialog, sip, "200", "NOTIFY", "", traceId, m_detailedTrace);
    const int calls = m_callCount;
    // This id is the text with which a body says that there is no call, the same that this line
    // uses in its own idle bodies.
    if (std::strcmp(body.m_dialog.m_id, "no-dialog") == 0)
    {
        // The device shows no call on the line.
        if (calls == 0)
            m_ownSubRefreshPending = false;
        else if (bridged == 0)
        {
            // The device sees no call where the line has some. Calls that this device left behind
            // are released; if there were none and no refresh is pending, the first call is shown
            // again to bring the device up to date.
            if (!LAreleaseStaleCalls(host.c_str(), port, 1) && !m_ownSubRefreshPending)
                if (cSipKeysetLineCall* first = lineCallAt(0))
                    first->sendNotifies();
        }
        else if (bridged >= 2)
            findAndReleaseStaleCall(host.c_str(), port);
        return 0;
    }
    switch (event)
    {
    case KI_EVENT_MANUAL_HOLD:
    case KI_EVENT_RETRIEVE:
    {
        SIP_TRACE(SIP_TRC_INFO, "handleNotify: Manual Hold or Retrieve\n");
        cSipKeysetLineCall* call = nullptr;
        int rc = 0;
        // This group's table first, then the other group's.
        if (body.m_dialog.m_callId[0] != '\0')
            if (cSipContext* ctx = cSipShmData::findContextByCallId(body.m_dialog.m_callId, rc, true))
                call = findLineCall(ctx);
        // When the report names no call, or one that does not belong to this line, the line's
        // first call is meant.
        if (call == nullptr)
            call = lineCallAt(0);
        if (call == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Answer for an unknown call\n");
            return 1;
        }
        // Hold and retrieve are carried out normally unless the line has two or more calls and
        // this one takes part in a bridge. In that case it is just marked bridged, without telling
        // the subscribers.
        if (calls < 2 || (call->m_bridgeParty != BridgingParty && call->m_bridgeParty != BridgedOnParty))
        {
            const bool hold = event == KI_EVENT_MANUAL_HOLD;
            // All four fields are set before the sending, because the bodies are made from what
            // the call holds at that moment.
            call->m_kiState = hold ? KI_STATE_HOLDING : KI_STATE_ACTIVE;
            call->m_kiEvent = hold ? KI_EVENT_MANUAL_HOLD : KI_EVENT_RETRIEVE;
            call->m_diState = DI_STATE_CONFIRMED;
            call->m_diDirection = 2;
            call->sendNotifies();
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Bridge Info: sipHandleNotify() from BridgeOn or Bridging Party and call count >= 2.  "
                      "Do not send Notify");
            call->m_kiState = KI_STATE_BRIDGED;
        }
        return 0;
    }
    case KI_EVENT_RESERVE:
        // The device seizes the idle line.
        if (m_in_use_ip_address[0] == '\0' && calls == 0)
        {
            // Holder and timer are recorded before the two announcements, so the line already
            // counts as taken when others hear of it. A repeated reserve from the same device
            // passes the check above but finds its address recorded, so it starts no second timer.
            setReservationAndTimer(host.c_str(), port);
            notifyCsta(CSTA_OUTSIDE_LINE_RESERVED, host.c_str(), port, false);
            sendLineReservationNotifies(KI_STATE_UNCONFIRMED, KI_EVENT_RESERVE, DI_STATE_TRYING);
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "Reservation denied. call count = %d, m_in_use_ip_addr = %s\n", calls,
                      m_in_use_ip_address);
        return 0;
    case KI_EVENT_UNKNOWN:
        // The device shows the line idle: its own reservation ends.
        if (m_ownSubRefreshPending)
        {
            // A refresh was asked for to learn whether the device still shows the call. Its answer
            // has come, so the wait ends and the first call is shown again if there is one.
            m_ownSubRefreshPending = false;
            if (calls > 0)
                if (cSipKeysetLineCall* first = lineCallAt(0))
                    first->sendNotifies();
        }
        SIP_TRACE(SIP_TRC_INFO, "dialog_state =  [%s]\n", body.m_dialog.m_state.m_value);
        // Host, port and the reported dialog state go into the test together, so a device that
        // does not hold the reservation cannot release it by reporting an idle line.
        if (isLineReserved(host.c_str(), port, body.m_dialog.m_state.m_value))
        {
            if (reserve_request)
            {
                // The call engine still holds the line: it stays shown
                // reserved.
                cancelLineReservation(false);
                // The line was just announced as released, so the reservation is announced anew on
                // both sides. The last argument marks it as the engine's when no call is on the
                // line.
                notifyCsta(CSTA_OUTSIDE_LINE_RESERVED, host.c_str(), port, calls == 0 ? reserve_request : false);
                sendLineReservationNotifies(KI_STATE_UNCONFIRMED, KI_EVENT_RESERVE, DI_STATE_TRYING);
            }
            else if (calls == 0)
                cancelLineReservation(false);
            else
            {
                // With calls on the line just the timer and the CSTA report end; the holder stays
                // recorded and the subscribers are not told that the line is idle.
                resetLineReservationData();
                notifyCsta(CSTA_OUTSIDE_LINE_RELEASED, host.c_str(), port, false);
            }
        }
        return 0;
    default:
        return 0;
    }
}

// Reports a line with more subscriptions than configured devices, both in the trace and in the
// operation log. It changes nothing on the line. The last parameter is printed as given and lets a
// reader tell which check raised the report.
void logTooManySubscriptions(const char* dn, int count, int place)
{
    SIP_TRACE(SIP_TRC_ERROR,
              "Too many subscriptions for keyset line %s - current count: %d, line %d. Check if there are "
              "more lines configured in phones than the system can accept.",
              dn, count, place);
    OpLogReport("uagate", __LINE__, 29, 3, 2294570,
                "Too many subscriptions for keyset line %s - current count: %d, line %d. Check if there are more lines "
                "configured in phones than the system can accept.",
                dn, count, place);
}

// ---- partner node: the line's subscriptions -------------------------------------------


int cSipLineApp::syncPrefix(int32_t operation, char* out, int room) const
{
    // Writes the start of a partner message, the header with the operation followed by the line's
    // key, and returns its length. A result of -1 means that the buffer is null or too small, and
    // the message must not be sent.
    const int header = static_cast<int>(sizeof(cSyncHeader));
    if (out == nullptr || room < header)
        return -1;
    const cSyncHeader h{eDataLineApp, operation, 0};
    std::memcpy(out, &h, sizeof h);
    // The writer gets just the space behind the header, so it cannot run past the end of the
    // buffer.
    cSyncItemWriter w(out + header, room - header);
    if (!w.str(kTagLineKey, getKey(), DN_MAX))
        return -1;
    return header + w.written();
}

// Sends one subscription to the partner, or the whole list of the operation when the record is
// null. The caller brings the record up to date first, as it is sent the way it stands.
void cSipLineApp::subscriptionSync(cSubscription* sub, int32_t operation)
{
    // The line's record goes first; nothing without it.
    if (syncLineAppData() != 0)
        return;
    syncSubscriptionObjects(sub, operation);
}

void cSipLineApp::syncSubscriptionObjects(cSubscription* sub, int32_t operation)
{
    // A whole list is sent without its expired subscriptions of this
    // process group: each goes with its partner of the other list (the
    // device's and the line's own subscription to the same device).
    if (sub == nullptr && (operation == kOpOwnSubscriptions || operation == kOpDeviceSubscriptions))
    {
        cDynShmLinkedList<cSubscription>& list = operation == kOpOwnSubscriptions ? m_own_sub_list : m_sub_list;
        // Noted before the walk, since the removals below shorten the list.
        const int count = list.count();
        cSubscription* s = list.first();
        for (int step = 0; step < count && s != nullptr; ++step)
        {
            const cSipDialogBase* dialog = s->getDialog();
            const bool ours =
                dialog != nullptr && ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
            // Removed without a message of its own to the partner, hence false. Records without a
            // dialog, or with one of the other group, stay in the list here.
            if (ours && s->m_expiryTime <= static_cast<uint32_t>(g_sip_time))
                s = removeBothSubscriptions(s, false);
            else
                s = cDynShmLinkedList<cSubscription>::nextOf(s);
        }
    }
    char prefix[64];
    // The prefix is the same for each subscription that the message carries. If header and key do
    // not fit, nothing is sent.
    const int length = syncPrefix(operation, prefix, sizeof prefix);
    if (length < 0)
        return;
    cSubscription::sipSubscriptionSync(static_cast<eSyncOp>(operation), sub, prefix, length,
                                       operation == kOpOwnSubscriptions ? &m_own_sub_list : &m_sub_list);
}

// Reads a subscription message from the partner, the counterpart of syncSubscriptionObjects. It
// expects the line's key first and a subscription item after it. Returns 0 once such an item was
// reached, and 1 for another operation, a bad key, no line or no item.
int cSipLineApp::decodeSubscriptionSync(const char* items, int len, int32_t operation)
{
    if (operation != kOpOwnSubscriptions && operation != kOpDeviceSubscriptions && operation != eOpDeleteSubscription &&
        operation != eOpSendLineNotifyState && operation != eOpSendNotifyIndex)
        return 1;
    // The line's key, then the subscription's first item.
    sipEncodeDecode::Header item{};
    if (items == nullptr || len < static_cast<int>(sizeof item))
        return 1;
    // Copied out and not read in place, because an item can start at any byte of the message.
    std::memcpy(&item, items, sizeof item);
    if (item.meTag != kTagLineKey)
    {
        SIP_TRACE(SIP_TRC_ERROR, "decode: the eTagKeyDataLineApp is not present. return with error. meTag = %d",
                  static_cast<int>(item.meTag));
        return 1;
    }
    // The length counts the terminating zero. For the key "100" it is 4, of which 3 characters are
    // copied; 1 would be an empty key. The last test keeps the copy inside the message.
    if (item.miLen <= 1 || item.miLen > DN_MAX + 1 || static_cast<int>(sizeof item) + item.miLen > len)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipLineApp: subscription message without its line key refused");
        return 1;
    }
    char key[DN_MAX + 1] = {};
    std::memcpy(key, items + sizeof item, static_cast<std::size_t>(item.miLen - 1));
    SIP_TRACE(SIP_TRC_INFO, "decode: received eTagKeyDataLineApp - for line App = %s", key);
    // Counts the bytes used so far and moves together with the cursor. Whatever advances one must
    // advance the other, since the decoder below is given both.
    int consumed = static_cast<int>(sizeof item) + item.miLen;
    const char* cursor = items + consumed;
    // The line named is found, or made, before its items are read.
    const bool locked = !cSipShmData::lockLineApp();
    int found = 0;
    cSipLineApp* line = cSipShmData::findLineAppByKey(key, found);
    if (line == nullptr)
        line = getNewLineApp(key, nullptr);
    if (line == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "decode: Received eTagKeyDataLineApp. NO new line App = %s", key);
    bool subscriptionItem = false;
    // The space for one more header is checked before it is read, so a message that ends after the
    // key is not read beyond its end.
    if (line != nullptr && len - consumed >= static_cast<int>(sizeof item))
    {
        std::memcpy(&item, cursor, sizeof item);
        subscriptionItem = item.meTag == cSubscription::eTagKeyDataSubscriptions;
    }
    int rc = 1;
    if (subscriptionItem)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "received eTagKeyDataSubscriptions");
        cursor += sizeof item;
        consumed += static_cast<int>(sizeof item);
        // The same choice as on the sending side: the line's own list for its own operation, the
        // devices' list for the others.
        cDynShmLinkedList<cSubscription>* list =
            operation == kOpOwnSubscriptions ? &line->m_own_sub_list : &line->m_sub_list;
        int total = len;
        cSubscription* sub = cSubscription::decodeSubscriptionOrDialog(total, consumed, cursor,
                                                                       static_cast<eSyncOp>(operation), item, list, false);
        // A deletion carries the device's subscription, and its counterpart is ended along with
        // it. False keeps the order from being sent back to the node it came from.
        if (sub != nullptr && operation == eOpDeleteSubscription)
            line->removeBothSubscriptions(sub, false);
        else if (sub != nullptr)
        {
            // The copy is the line's, as its dialog is.
            sub->m_parent.Set(SIP_OBJ_LINE_APP, line->getIndex());
            if (cSipDialogBase* dialog = sub->getDialog())
                dialog->m_parent.Set(SIP_OBJ_LINE_APP, line->getIndex());
        }
        // The message ends with its subscription item, also when that could
        // not be read.
        rc = 0;
    }
    if (locked)
        cSipShmData::unlockLineApp();
    return rc;
}
