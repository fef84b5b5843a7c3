// The line appearance as an application: its event dispatch, the devices'
// keyset-info subscriptions to the line (SUBSCRIBE, refresh, end, expiry),
// the keyset-info NOTIFYs that tell them the line's state, and the call
// engine's reservation of the line.
#include "sipLineApp.h"

#include "XlaContactAddr.h"
#include "headerFields.h"
#include "sipCmnSend.h"
#include "sipCmnUtils.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipFeatureNotificationApp.h"
#include "sipMsgIds.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipKeysetInfo.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipTrace.h"
#include "sipWarningHeader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
// Keeps the keyset-info subscriptions of a line in step with its devices and tells them when the
// line's state changes. Each accepted SUBSCRIBE from a device is answered, followed by a NOTIFY,
// and mirrored by a subscription of the line's own towards that device. The two records are
// matched by remote host and port, and removing the device's record also removes the own one.
// Slots hold pool indexes and close up after a removal, so a slot number is stale once anything
// has been removed. Entry points take the line lock, and the helpers count on it being held.
constexpr const char* kLineSrc = "sipLineApp";
constexpr int32_t kEventSubscriptionExpired = 60;
constexpr int32_t kEventDeleteRequest = 401;
constexpr int32_t kEventUceNotify = 200;
// Used for a SUBSCRIBE without an Expires header, and as the header value when a NOTIFY has no
// positive duration to give.
constexpr int kDefaultExpires = 3600;
constexpr const char* kKeysetAccept = "application/keyset-info+xml";

// Dialogs are referred to by index; a negative one means none and is answered without a search.
cSipDialogBase* lineDialogOf(int32_t index)
{
    if (index < 0)
        return nullptr;
    int rc = 0;
    return cSipShmData::findDialogByIndex(index, rc);
}

XLA::ContactAddrType addrTypeOf(const std::string& host)
{
    // A colon marks IPv6, so the host must be passed without its port: "h:5060" would be taken for
    // IPv6. An empty host counts as IPv4.
    return host.find(':') != std::string::npos ? XLA::CONTACT_ADDR_IPV6 : XLA::CONTACT_ADDR_IPV4;
}

// The entity of a body: the URI without a transport parameter and what
// follows it.
std::string entityOf(const std::string& uri)
{
    // "sip:100@h;transport=tcp;x=1" becomes "sip:100@h", since everything from the transport
    // parameter onwards is dropped. A URI without that parameter is returned whole.
    const std::size_t at = uri.find(";transport");
    return at == std::string::npos ? uri : uri.substr(0, at);
}

std::string newDialogId()
{
    // The counter separates ids made within the same second on one thread. The prefix and two
    // numbers of at most ten digits each need 30 characters, so the buffer of 48 leaves room.
    static thread_local unsigned counter = 0;
    char id[48];
    std::snprintf(id, sizeof id, "dialog_id_%u%u", static_cast<unsigned>(g_sip_time), ++counter);
    return id;
}

// Sends an answer to the request within the dialog.
void lineAnswer(cSipDialogBase* dialog, cSip* request, const char* code, const char* method, const std::string& headers,
                int32_t traceId, bool traced)
{
    cMidDialogSendMsgData data;
    data.setViaInfoAndAddDefContentLenHdr(request, code);
    data.m_cseqMethod = method;
    data.m_headers = headers;
    data.m_traceId = traceId;
    data.m_detailedTrace = traced;
    const int status = std::atoi(code);
    // Chooses the send event by status class, for example eSend4XX for "423". The code is passed
    // as text, and the number is needed for this choice alone.
    const int32_t id = status < 200   ? cSipEvent::eSend1XX
                       : status < 300 ? cSipEvent::eSend2XX
                       : status < 400 ? cSipEvent::eSend3XX
                       : status < 500 ? cSipEvent::eSend4XX
                       : status < 600 ? cSipEvent::eSend5XX
                                      : cSipEvent::eSend6XX;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] LVL1: sending %s %s", kLineSrc, kLineSrc, __LINE__, code, method);
    generateAndProcessEvent(dialog, id, &data, nullptr);
}

// The checks of a keyset-info SUBSCRIBE against the line's subscription of
// the device: the Event package, the accepted body type, the least expiry
// and the dialog the subscription lives in. "" when it passes, else the
// status code with the header lines of the refusal.
std::string lineSubscribeCheck(cSip* sip, cSipDialogBase* dialog, cSubscription* sub, bool newDialog,
                               std::string& headers)
{
    // package stays empty when the message was not parsed, when the Event header fails to parse
    // and when it is absent. All three cases end in the same 489 below.
    const std::string package = sip->getParserInfo() != nullptr && sip->parseEvent() == 0 &&
                                        sip->getParserInfo()->event.present
                                    ? sip->getParserInfo()->event.package
                                    : std::string();
    const XLA::ContactAddrType kind = addrTypeOf(dialog->getContactHost());
    std::string warning;
    if (package.empty())
    {
        constructWarningHeader(headers, 399, "Missing Event header.", kind, true);
        return "489";
    }
    // The comparison is exact, including upper and lower case.
    if (package != "keyset-info")
    {
        constructWarningHeader(headers, 399, "Invalid Event header. Event header should have the value keyset-info.",
                               kind, true);
        return "489";
    }
    const int minimum = sipControl.m_start.minExpiresKeyset;
    if (sip->expiresExists() && minimum > 0)
    {
        // With a minimum of 300, a request for 120 gets 423 and "Min-Expires: 300", while 300
        // passes. Zero is exempt because it ends the subscription, and a configured minimum of 0
        // turns the check off.
        const int requested = static_cast<int>(sip->getParserInfo()->expiresHdr.value);
        if (requested != 0 && requested < minimum)
        {
            headers = "Min-Expires: " + std::to_string(minimum) + "\r\n";
            // The warning is built in a string of its own and then appended, which keeps the
            // Min-Expires line in front of it.
            constructWarningHeader(warning,
                                   399,
                                   ("Expiry time is less than configured value[" + std::to_string(minimum) + "].")
                                       .c_str(),
                                   kind, true);
            headers += warning;
            return "423";
        }
    }
    // The ordinary refresh: the device's record belongs to the very dialog the request came in on.
    if (sub != nullptr && sub->getDialogIndex() == dialog->getIndex())
        return "";
    // A dialog opened by this request may carry a first subscription. What remains below is an
    // established dialog that does not match the line's records.
    if (newDialog)
        return "";
    headers = "Retry-After: 3\r\n";
    constructWarningHeader(warning, 399,
                           sub != nullptr ? "Subscription and Dialog mismatch."
                                          : "No Subscription found. Call ID belongs to existing Dialog.",
                           kind, true);
    headers += warning;
    return "500";
}
} // namespace

// ---- object ----------------------------------------------------------------------------

cSipLineApp::cSipLineApp() noexcept
    : m_cfwKnown(false), m_cfwActive(false), m_callTraceId(0), m_detailedTrace(false), m_callCount(0), m_calls{},
      m_subCount(0), m_subs{}, m_subVersion{}, m_subFailedNotify{}, m_ownSubCount(0), m_ownSubs{}, reserve_request(false), lineReservationTime(0), m_in_use_ip_address{},
      m_in_use_ip_port(0), m_inUseHostPort{}
{
    m_parent.Init();
    // An empty slot must be -1. The zero from the initialiser list would be read as pool index 0,
    // which subscriptionAt accepts as a real record.
    for (int32_t& s : m_subs)
        s = -1;
    for (int32_t& s : m_ownSubs)
        s = -1;
}

cSipLineApp::cSipLineApp(sDynShmRestore restore) noexcept
    : cSipEventHandler(restore), cSipBaseAppl(restore),
      // The list links and key are kept by copying them onto themselves.
      cSipShmKeyedRecord<cSipLineApp>(*static_cast<cSipShmKeyedRecord<cSipLineApp>*>(this))
{
}

// Cuts the key to DN_MAX characters; the zeroed buffer is one byte longer, so the text is
// terminated. A null key becomes an empty one.
void cSipLineApp::setKey(const char* key)
{
    char dn[DN_MAX + 1] = {};
    if (key != nullptr)
        std::strncpy(dn, key, DN_MAX);
    cSipShmKeyedRecord<cSipLineApp>::setKey(dn);
}

// Gives -1 when the shared data are not attached. The index, not the pointer, is what the own
// dialogs store to refer to their line.
int cSipLineApp::getIndex()
{
    return pSipDynShmData != nullptr ? pSipDynShmData->getLineAppIndex(this) : -1;
}

// An empty in-use address matches no host, not even an empty one. Letter case in the host is
// ignored, but the port must be equal.
bool cSipLineApp::lineMatchesInUseAddrPort(const char* host, int port) const
{
    return host != nullptr && m_in_use_ip_address[0] != '\0' && strcasecmp(host, m_in_use_ip_address) == 0 &&
           port == m_in_use_ip_port;
}

// Takes an element from the pool, constructs a line in place and puts it into the key lookup. The
// key must be set between those last two steps: the constructor comes before it, and the insert
// files the line under it. Null means that either the pool or the insert failed.
cSipLineApp* getNewLineApp(const char* key, int* unused)
{
    (void)unused;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Entered getNewLineApp - key(did) = %s\n", kLineSrc, kLineSrc, __LINE__,
              key != nullptr ? key : "");
    int rc = 0;
    // Cut in the same way as in setKey, so the pool request and the stored record use the same
    // text.
    char dn[cSipLineApp::DN_MAX + 1] = {};
    if (key != nullptr)
        std::strncpy(dn, key, cSipLineApp::DN_MAX);
    cSipLineApp* line = cSipShmData::getNewLineApp(dn, rc);
    if (line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d]   Failed to 'new' a lineapp\n", kLineSrc, kLineSrc, __LINE__);
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Exiting getNewLineApp - rv = NULL\n", kLineSrc, kLineSrc, __LINE__);
        return nullptr;
    }
    ::new (line) cSipLineApp();
    line->setKey(dn);
    cSipShmData::insertLineAppList(line, rc);
    if (rc != cSipShmData::SUCCESS)
    {
        // The insert gave the element back to its pool.
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Hash table insert failure; rc = %d", kLineSrc, kLineSrc, __LINE__, rc);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Exiting getNewLineApp - rv = 0x%08x\n", kLineSrc, kLineSrc, __LINE__,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(line)));
    return line;
}

// Finds the line by its number or creates it. The trace settings are overwritten on an existing
// line too, so they follow the latest caller.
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

cSubscription* cSipLineApp::subscriptionAt(int slot) const
{
    // Accepts out-of-range slots, including the -1 of a failed search, and returns null for them.
    // Callers therefore pass search results straight in and test the pointer.
    if (slot < 0 || slot >= m_subCount || slot >= MAX_SUBS || pSipDynShmData == nullptr ||
        pSipDynShmData->m_subscription == nullptr || m_subs[slot] < 0)
        return nullptr;
    return pSipDynShmData->m_subscription->GetClassPtr(m_subs[slot]);
}

// Identifies a device by the exact host text and port. The first match is returned, or -1 when
// there is none; empty slots are passed over.
int cSipLineApp::findSubByEpAddr(const char* host, int port) const
{
    for (int i = 0; i < m_subCount && i < MAX_SUBS; ++i)
    {
        const cSubscription* s = subscriptionAt(i);
        if (s != nullptr && host != nullptr && std::strcmp(s->getRemoteIp(), host) == 0 && s->getRemotePort() == port)
            return i;
    }
    return -1;
}

// The counterpart of subscriptionAt for the subscriptions the line holds towards its devices, with
// the same treatment of bad slots.
cSubscription* cSipLineApp::ownSubscriptionAt(int slot) const
{
    if (slot < 0 || slot >= m_ownSubCount || slot >= MAX_SUBS || pSipDynShmData == nullptr ||
        pSipDynShmData->m_subscription == nullptr || m_ownSubs[slot] < 0)
        return nullptr;
    return pSipDynShmData->m_subscription->GetClassPtr(m_ownSubs[slot]);
}

int cSipLineApp::findOwnSubByEpAddr(const char* host, int port) const
{
    for (int i = 0; i < m_ownSubCount && i < MAX_SUBS; ++i)
    {
        const cSubscription* s = ownSubscriptionAt(i);
        if (s != nullptr && host != nullptr && std::strcmp(s->getRemoteIp(), host) == 0 && s->getRemotePort() == port)
            return i;
    }
    return -1;
}

// Ends the dialog and the record of one own subscription and closes the gap. The device's record
// is left alone here; removeSubscriptionAt is the one that ends both.
void cSipLineApp::removeOwnSubscriptionAt(int slot)
{
    cSubscription* s = ownSubscriptionAt(slot);
    if (s == nullptr)
        return;
    // The dialog index is read from the record, so the dialog has to be ended before the record is
    // freed.
    if (cSipDialogBase* dialog = lineDialogOf(s->getDialogIndex()))
        dialog->terminate(nullptr);
    freeSubscription(s);
    // Removing slot 0 from indexes 7, 4, 9 leaves 4, 9, -1 and a count of 2. The freed last slot
    // must be -1 so that it does not name a record still held in an earlier slot.
    for (int i = slot; i + 1 < m_ownSubCount && i + 1 < MAX_SUBS; ++i)
        m_ownSubs[i] = m_ownSubs[i + 1];
    --m_ownSubCount;
    m_ownSubs[m_ownSubCount] = -1;
}

// Ends a device's subscription together with the line's own subscription to the same address. The
// own one goes first because the lookup needs the address in s, which is freed further down. If
// there is no own one, that is traced and the removal continues.
void cSipLineApp::removeSubscriptionAt(int slot)
{
    cSubscription* s = subscriptionAt(slot);
    if (s == nullptr)
        return;
    const int own = findOwnSubByEpAddr(s->getRemoteIp(), s->getRemotePort());
    if (own >= 0)
        removeOwnSubscriptionAt(own);
    else
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] (%s) Subscription not found in m_own_sub_list", kLineSrc, kLineSrc,
                  __LINE__, getKey());
    // Has to come before freeSubscription, since it prints the address held in the record; the
    // count shown is the one after the removal.
    SIP_TRACE(SIP_TRC_INFO,
              "[%s: %s_%d] (%s) Removed Subscription for Keyset line [%s] from device [%s:%d]. Current sub list count = "
              "[%d]",
              kLineSrc, kLineSrc, __LINE__, getKey(), getKey(), s->getRemoteIp(), s->getRemotePort(), m_subCount - 1);
    if (cSipDialogBase* dialog = lineDialogOf(s->getDialogIndex()))
        dialog->terminate(nullptr);
    freeSubscription(s);
    // The three arrays are parallel. Moving an index without its version and failure count would
    // give one device the NOTIFY version of another.
    for (int i = slot; i + 1 < m_subCount && i + 1 < MAX_SUBS; ++i)
    {
        m_subs[i] = m_subs[i + 1];
        m_subVersion[i] = m_subVersion[i + 1];
        m_subFailedNotify[i] = m_subFailedNotify[i + 1];
    }
    --m_subCount;
    m_subs[m_subCount] = -1;
    m_subVersion[m_subCount] = 0;
    m_subFailedNotify[m_subCount] = 0;
}

// ---- keyset-info bodies and NOTIFYs --------------------------------------------------

std::string cSipLineApp::buildLineKeysetInfoBody(int version, const char* kiState, const char* kiEvent,
                                                 const char* dialogId, const char* dialogState,
                                                 cSipDialogBase* subDialog) const
{
    // The subscription dialog's local URI becomes the entity, once entityOf has removed the
    // transport. Without a dialog the entity is empty.
    const std::string local = subDialog != nullptr ? subDialog->getLocalUri() : std::string();
    std::string body = "<?xml version=\"1.0\"?>\r\n<keyset-info xmlns=\"urn:ietf:params:xml:ns:keyset-info\"\r\n"
                       "     version=\"";
    body += std::to_string(version);
    body += "\"\r\n     entity=\"";
    body += entityOf(local);
    body += "\">\r\n  <ki-data>\r\n    <ki-state>\"";
    // The quotation marks are part of the element text, so a state is sent with quotes around it
    // inside ki-state; the event below is written in the same way.
    body += kiState;
    body += "\"</ki-state>\r\n    <ki-event>\"";
    body += kiEvent;
    body += "\"</ki-event>\r\n  </ki-data>\r\n";
    // Only a missing or empty id leaves the dialog element out. The word "no-dialog" used for an
    // idle line is an ordinary id here and still produces the element.
    if (dialogId != nullptr && dialogId[0] != '\0')
    {
        // The domain is this side's address as it applies to the subscriber's connection and
        // address family, so the same line can appear with different domains to different devices.
        const std::string domain =
            subDialog != nullptr ? localViaDomain(subDialog->getConnHdl().m_server2server != 0,
                                                  addrTypeOf(subDialog->getContactHost()))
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

namespace
{
// One keyset-info NOTIFY within the subscription's dialog.
void sendKeysetNotify(cSipDialogBase* dialog, const std::string& body, int expires, int32_t traceId, bool traced)
{
    // A duration of 1800 gives "active;expires=1800"; a duration of 0 changes the state to
    // terminated.
    std::string headers = "Event: keyset-info\r\nSubscription-state: ";
    headers += expires != 0 ? "active" : "terminated";
    headers += ";expires=" + std::to_string(expires <= 0 ? kDefaultExpires : expires) + "\r\n";
    headers += std::string("Accept: ") + kKeysetAccept + "\r\n";
    // Content headers are added only when there is a body for them to describe.
    if (!body.empty())
    {
        cSipBaseAppl::constructContentTypeHeader(headers, "application", "keyset-info+xml", "", "");
        cSipBaseAppl::constructContentLengthHeader(headers, static_cast<int>(body.size()));
    }
    // The dialog's request builder writes Max-Forwards (70) itself.
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_headers = headers;
    data.setBody(body.c_str(), body.size());
    data.m_port = dialog->getEndpointPort();
    data.m_transport = dialog->m_transportType;
    data.m_traceId = traceId;
    data.m_detailedTrace = traced;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] sendNotify(): port=%d, type=%d body = %s", kLineSrc, kLineSrc, __LINE__,
              data.m_port, data.m_transport, body.c_str());
    // data is a local that the event receives by address, so each field must be filled before this
    // call.
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
}
} // namespace

// Tells one subscriber the line's present state, after a SUBSCRIBE or when a device has lost
// track. Nothing is sent if the record has no dialog or is not in the line's list.
void cSipLineApp::sendNotifyToSubscriber(cSubscription* sub)
{
    if (sub == nullptr)
        return;
    cSipDialogBase* dialog = lineDialogOf(sub->getDialogIndex());
    if (dialog == nullptr)
        return;
    // A zero duration marks the final NOTIFY. It has to go out even while the line has calls, so
    // it passes the check below.
    const bool ending = sub->getDuration() == 0;
    if (m_callCount > 0 && !ending)
    {
        // The calls of this build keep no dialog towards the line's devices
        // (ringing or held on another node): each is passed over, and the
        // last one ends the walk without a NOTIFY.
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Skipping over KLC with NULL dialog - ringing call on other node.",
                  kLineSrc, kLineSrc, __LINE__);
        return;
    }
    // The pointer is turned back into a slot because the body needs the version kept for that
    // slot.
    int slot = 0;
    while (slot < m_subCount && subscriptionAt(slot) != sub)
        ++slot;
    if (slot >= m_subCount)
        return;
    const int state = m_cfwActive ? KI_STATE_LINE_FORWARDED : KI_STATE_UNCONFIRMED;
    std::string body;
    // A reserved line is shown as a dialog in the trying state under a fresh id; an idle one is
    // shown as terminated under "no-dialog".
    if (isReserved())
        body = buildLineKeysetInfoBody(m_subVersion[slot], kiBodyStateStr(state), kiBodyEventStr(KI_EVENT_RESERVE),
                                       newDialogId().c_str(), diStateStr(DI_STATE_TRYING), dialog);
    else
        body = buildLineKeysetInfoBody(m_subVersion[slot], kiBodyStateStr(state), kiBodyEventStr(KI_EVENT_UNKNOWN),
                                       "no-dialog", diStateStr(DI_STATE_TERMINATED), dialog);
    // Raised after the body was built, so a new subscriber sees version 0, then 1, and so on. Each
    // device has a count of its own.
    ++m_subVersion[slot];
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Local URI = %s Remote URI = %s", kLineSrc, kLineSrc, __LINE__,
              dialog->getLocalUri().c_str(), dialog->getRemoteUri().c_str());
    sendKeysetNotify(dialog, body, sub->getDuration() < 1 ? 0 : sub->getDuration(), static_cast<int32_t>(m_callTraceId),
                     m_detailedTrace);
}

namespace
{
// Walks the line's live subscribers with a dialog: expired ones are removed
// when their dialog is gone or belongs to this process's group (all of
// them with anyGroup).
template <typename F>
void walkLiveSubscribers(cSipLineApp& line, bool anyGroup, F&& send)
{
    // The starting count limits the steps, so the walk ends even if records are added during it.
    // slot moves on its own, because it must stand still after a removal.
    const int count = line.m_subCount;
    int slot = 0;
    for (int step = 0; step < count && slot < line.m_subCount; ++step)
    {
        cSubscription* s = line.subscriptionAt(slot);
        if (s == nullptr)
        {
            ++slot;
            continue;
        }
        cSipDialogBase* dialog = lineDialogOf(s->getDialogIndex());
        // A record is live while the time is below its expiry; at the exact second it counts as
        // expired. A live record without a dialog is stepped over, as there is nothing to send on.
        if (static_cast<uint32_t>(g_sip_time) < s->getExpiryTime())
        {
            if (dialog != nullptr)
                send(slot, s, dialog);
            ++slot;
            continue;
        }
        // The flag says which process group created the dialog. A record whose dialog belongs to
        // the other group is left for it, unless the caller asks for anyGroup; a record without a
        // dialog can be removed by either.
        const bool ownGroup =
            dialog == nullptr || anyGroup ||
            ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
        if (ownGroup)
        {
            // The next record moves into this slot, so slot is not raised. With three records and
            // the middle one expired, the steps send slot 0, remove slot 1, and then send the
            // former slot 2 from slot 1.
            line.removeSubscriptionAt(slot);
            continue;
        }
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Skipping over expired Subscription with dialog from other process group.",
                  kLineSrc, kLineSrc, __LINE__);
        ++slot;
    }
}

int remainingOf(const cSubscription* s)
{
    // Worked out in a wide signed type, so that an expiry in the past turns negative and becomes 0
    // instead of wrapping. Expiry 1000 at time 940 leaves 60.
    const int64_t left = static_cast<int64_t>(s->getExpiryTime()) - static_cast<uint32_t>(g_sip_time);
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

// Sends the same state, event and dialog state to each live subscriber. Versions and remaining
// times differ per device, so every body is built separately.
int cSipLineApp::sendLineReservationNotifies(int kiState, int kiEvent, int diState)
{
    // Made once outside the walk, so that all devices see the same dialog id for this change.
    const std::string id = newDialogId();
    walkLiveSubscribers(*this, false, [&](int slot, cSubscription* s, cSipDialogBase* dialog) {
        // Forwarded is reported only while the line's own forwarding flag is set; otherwise the
        // state falls back to unconfirmed, whatever the caller passed.
        const int state = kiState == KI_STATE_LINE_FORWARDED && !m_cfwActive ? KI_STATE_UNCONFIRMED : kiState;
        const std::string body = buildLineKeysetInfoBody(m_subVersion[slot], kiBodyStateStr(state),
                                                         kiBodyEventStr(kiEvent), id.c_str(), diStateStr(diState), dialog);
        sendKeysetNotify(dialog, body, remainingOf(s), static_cast<int32_t>(m_callTraceId), m_detailedTrace);
        ++m_subVersion[slot];
    });
    return 0;
}

int cSipLineApp::sendNotifiesToUpdateLineStatus()
{
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] CFV active %s. Subscription list count = %d", kLineSrc, kLineSrc, __LINE__,
              m_cfwActive ? "TRUE" : "FALSE", m_subCount);
    // Passes true for anyGroup, so expired records go even if their dialog was created by the
    // other process group. The reservation NOTIFYs pass false and leave those in place.
    walkLiveSubscribers(*this, true, [&](int slot, cSubscription* s, cSipDialogBase* dialog) {
        const int state = m_cfwActive ? KI_STATE_LINE_FORWARDED : KI_STATE_UNCONFIRMED;
        const std::string body =
            buildLineKeysetInfoBody(m_subVersion[slot], kiBodyStateStr(state), kiBodyEventStr(KI_EVENT_UNKNOWN),
                                    "no-dialog", diStateStr(DI_STATE_TERMINATED), dialog);
        sendKeysetNotify(dialog, body, remainingOf(s), static_cast<int32_t>(m_callTraceId), m_detailedTrace);
        ++m_subVersion[slot];
    });
    return 0;
}

// Clears the reservation time and the in-use device, then tells the subscribers. reserve_request
// is not touched, so a caller ending the engine's reservation has to reset that flag itself.
void cSipLineApp::cancelLineReservation()
{
    lineReservationTime = 0;
    m_in_use_ip_address[0] = '\0';
    m_in_use_ip_port = 0;
    sendLineReservationNotifies(m_cfwActive ? KI_STATE_LINE_FORWARDED : KI_STATE_UNCONFIRMED, KI_EVENT_UNKNOWN,
                                DI_STATE_TERMINATED);
}

// Handles the engine's reserve and unreserve messages. It returns 0 for a message that was handled
// or is not about this feature, and 1 for an unknown event within the feature.
int cSipLineApp::processUceNotify(const void* info, int32_t length)
{
    int32_t feature = 0;
    int32_t event = 0;
    const auto* p = static_cast<const unsigned char*>(info);
    // 128 is the end of the last field read, offset 124 plus 4 bytes. A shorter message leaves
    // feature at 0 and is ignored by the test that follows.
    if (p != nullptr && length >= 128)
    {
        // Copied byte by byte, since the record gives no promise that these offsets are aligned
        // for a direct integer read.
        std::memcpy(&feature, p + 116, 4);
        std::memcpy(&event, p + 124, 4);
    }
    if (feature != 1)
        return 0;
    if (event == UCE_KI_EVENT_RESERVE)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] LVL1:cSipLineApp::processUceNotify : Received UCE_KI_EVENT_RESERVE for keyset DN: %s",
                  kLineSrc, kLineSrc, __LINE__, getKey());
        // NOTIFYs go out only for a line that is idle and not yet reserved, so a repeated reserve
        // does not notify again. The flag is set in any case, and processUceSetup later uses it to
        // refuse other calls.
        if (m_callCount == 0 && !reserve_request && lineReservationTime == 0)
        {
            sendLineReservationNotifies(KI_STATE_UNCONFIRMED, KI_EVENT_RESERVE, DI_STATE_TRYING);
            SIP_TRACE(SIP_TRC_INFO,
                      "[%s: %s_%d] LVL1:cSipLineApp::processUceNotify : Sent Line Reservation Notifies to all lines "
                      "subscribed to: %s",
                      kLineSrc, kLineSrc, __LINE__, getKey());
        }
        reserve_request = true;
        return 0;
    }
    if (event == UCE_KI_EVENT_UNRESERVE)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "[%s: %s_%d] LVL1:cSipLineApp::processUceNotify : Received UCE_KI_EVENT_UNRESERVE for keyset DN: %s",
                  kLineSrc, kLineSrc, __LINE__, getKey());
        // With a call on the line or a reservation time running, only the engine's flag is dropped
        // and the devices are not told that the line is free.
        if (m_callCount == 0 && lineReservationTime == 0)
            cancelLineReservation();
        reserve_request = false;
        return 0;
    }
    SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:cSipLineApp::processUceNotify : Received Unexpected  sUceInfoKeyset::m_kiEvent(%d)",
              kLineSrc, kLineSrc, __LINE__, event);
    return 1;
}

// ---- event dispatch -------------------------------------------------------------------

int cSipLineApp::sipProcessNetworkRequest(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    // The id is worked out only for a message that has been parsed; without parser data it is
    // SIP_MSGID_NONE, and the request is turned down with 1 like any other method.
    const eSipMsgId id = sip != nullptr && sip->getParserInfo() != nullptr ? sipGetMsgID(sip, false) : SIP_MSGID_NONE;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Receive SIP REQUEST ID = %d", kLineSrc, kLineSrc, __LINE__,
              static_cast<int>(id));
    if (id == SIP_MSG_SUBSCRIBE)
        return sipHandleSubscribe(event);
    if (id == SIP_MSG_NOTIFY)
        return sipHandleNotify(event);
    return 1;
}

int cSipLineApp::sipProcessNetworkResponse(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr)
        return 1;
    // A response has no method of its own, so the CSeq header tells which request it answers.
    const std::string method = sipdlg::cseqMethod(*sip);
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Receive SIP RESPONSE for Method %s", kLineSrc, kLineSrc, __LINE__,
              method.c_str());
    if (method != "NOTIFY" && method != "SUBSCRIBE")
        return 1;
    // Taken here for both response handlers, which do not lock themselves. The request handlers
    // take the lock on their own.
    const bool locked = cSipShmData::lockLineApp();
    const int rc = method == "NOTIFY" ? sipHandleNotifyResponse(event) : sipHandleSubscribeResponse(event);
    if (locked)
        cSipShmData::unlockLineApp();
    return rc;
}

// Interprets a device's answer to a NOTIFY. The subscription is found through the dialog the
// answer came in on, and an answer on another dialog is only traced.
int cSipLineApp::sipHandleNotifyResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (dialog == nullptr || sip == nullptr)
        return 0;
    int slot = -1;
    for (int i = 0; i < m_subCount && slot < 0; ++i)
        if (const cSubscription* s = subscriptionAt(i); s != nullptr && s->getDialogIndex() == dialog->getIndex())
            slot = i;
    const int code = sip->getStatusCode();
    if (slot < 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) received non-subscription related response %d", kLineSrc, kLineSrc,
                  __LINE__, getKey(), code);
        return 0;
    }
    // Only a 500 whose reason text mentions CSeq, in that spelling, counts as a lost sequence. Any
    // other 500 goes to the end of the method and clears the count.
    if (code == 500 && sip->getReasonPhrase().find("CSeq") != std::string::npos)
    {
        // A device that lost count of the NOTIFYs gets the full state again,
        // three times at most.
        if (m_subFailedNotify[slot] < 3)
        {
            // The count goes 0, 1, 2 over three repeated NOTIFYs and stands at 3 when the fourth
            // such answer arrives, which removes the subscription.
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) Response 500 received. Failed Notify count already set.",
                      kLineSrc, kLineSrc, __LINE__, getKey());
            sendNotifyToSubscriber(subscriptionAt(slot));
            ++m_subFailedNotify[slot];
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) m_failedNotifyCnt = %d.", kLineSrc, kLineSrc, __LINE__,
                      getKey(), m_subFailedNotify[slot]);
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) Response 500 received 4 times. Remove Subscription.", kLineSrc,
                      kLineSrc, __LINE__, getKey());
            removeSubscriptionAt(slot);
        }
        return 0;
    }
    // The device no longer knows the dialog, so its subscription is removed at once, without
    // another attempt.
    if (code == 481)
    {
        removeSubscriptionAt(slot);
        return 0;
    }
    // The limit applies to failures in a row: any other answer starts the count afresh.
    m_subFailedNotify[slot] = 0;
    return 0;
}

int cSipLineApp::sipProcessVytEvent(cSipEvent& event)
{
    const int32_t id = event.m_eventId;
    // These 22 timer ids are consumed without action and before the lock is taken.
    if (id >= cSipEvent::eTimerExpired && id <= cSipEvent::eTimerExpired + 21)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Received Timer Expiry Event.", kLineSrc, kLineSrc, __LINE__);
        return 0;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Received event that is not common", kLineSrc, kLineSrc, __LINE__);
    const bool locked = cSipShmData::lockLineApp();
    int rc = 0;
    if (id == kEventDeleteRequest)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] LVL1:cSipLineApp::sipProcessApplicationSpecificEvent : Received eDeleteRequest",
                  kLineSrc, kLineSrc, __LINE__);
        // Without data the index is -1. That finds no dialog, so neither loop below removes
        // anything.
        const int32_t index = event.m_data != nullptr ? *static_cast<const int32_t*>(event.m_data) : -1;
        bool found = false;
        for (int i = 0; i < m_subCount && !found; ++i)
            if (const cSubscription* s = subscriptionAt(i);
                s != nullptr && s->getDialogIndex() == index && lineDialogOf(index) != nullptr)
            {
                removeSubscriptionAt(i);
                found = true;
            }
        // An own subscription's dialog ends the device's subscriptions too.
        for (int i = 0; i < m_ownSubCount && !found; ++i)
            if (const cSubscription* o = ownSubscriptionAt(i);
                o != nullptr && o->getDialogIndex() == index && lineDialogOf(index) != nullptr)
            {
                // Removing the device's record takes the own one with it. Only if the device has
                // none is the own subscription removed directly.
                const int device = findSubByEpAddr(o->getRemoteIp(), o->getRemotePort());
                if (device >= 0)
                    removeSubscriptionAt(device);
                else
                    removeOwnSubscriptionAt(i);
                found = true;
            }
    }
    else if (id == kEventSubscriptionExpired)
    {
        const auto* expired = static_cast<const cSubscription*>(event.m_data);
        for (int i = 0; i < m_subCount; ++i)
        {
            // The pointer is first matched against the line's slots, and its fields are read only
            // after a match, because the record may have been freed before the event arrived.
            if (subscriptionAt(i) != expired)
                continue;
            cSipDialogBase* dialog = lineDialogOf(expired->getDialogIndex());
            // An expired record is removed when its dialog is gone or was created by this
            // process's group. Otherwise it stays, as in walkLiveSubscribers.
            if (dialog == nullptr ||
                ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess)
                removeSubscriptionAt(i);
            break;
        }
    }
    else if (id == kEventUceNotify)
    {
        const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        // A missing record gives 1, the same result as an event that is not understood.
        rc = rec != nullptr ? processUceNotify(rec->pMsg, rec->m_msgLength) : 1;
    }
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:Received un-supported event %d(%s). Discarding it...", kLineSrc,
                  kLineSrc, __LINE__, id, "");
        rc = 1;
    }
    if (locked)
        cSipShmData::unlockLineApp();
    return rc;
}

// ---- device subscriptions ---------------------------------------------------------------

int cSipLineApp::sipHandleSubscribe(cSipEvent& event)
{
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (dialog == nullptr || sip == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Sender is not a dialog\n", kLineSrc, kLineSrc, __LINE__);
        return 1;
    }
    const bool locked = cSipShmData::lockLineApp();
    const int32_t traceId = static_cast<int32_t>(m_callTraceId);
    const bool traced = m_detailedTrace;
    // The Contact header names the device. Its host and port are what findSubByEpAddr searches for
    // and what a new record stores.
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*sip));
    const std::string host = contact.host;
    const int port = contact.port;
    // A dialog not yet confirmed was opened by this SUBSCRIBE.
    const bool newDialog = dialog->getDialogState() != DIALOG_CONFIRMED;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] before findSubByEpAddr: Subscription list count = %d, %s", kLineSrc,
              kLineSrc, __LINE__, m_subCount, host.c_str());
    int slot = findSubByEpAddr(host.c_str(), port);
    int requested = kDefaultExpires;
    if (sip->expiresExists())
        requested = static_cast<int>(sip->getParserInfo()->expiresHdr.value);
    else
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: Expires header in the incoming SUBSCRIBE is null. set to 3600 seconds",
                  kLineSrc, kLineSrc, __LINE__);
    // Each return from here on goes through this helper, so the lock is released on every path and
    // only if it was taken here.
    const auto unlock = [&](int rc) {
        if (locked)
            cSipShmData::unlockLineApp();
        return rc;
    };
    // A refusal is answered; the device's subscription ends (with its
    // dialog), and a dialog the refused SUBSCRIBE opened ends too.
    const auto refuse = [&](const char* code, const std::string& headers) {
        // The answer must be sent first, because the removal that follows may end the dialog it
        // travels on.
        lineAnswer(dialog, sip, code, "SUBSCRIBE", headers, traceId, traced);
        bool dialogEnded = false;
        // slot is captured by reference, so the helper uses its value at the time of the refusal.
        // With -1 there is no record, and only a new dialog is left to end.
        if (cSubscription* s = subscriptionAt(slot))
        {
            // Read before the removal, which frees the record. It prevents the same dialog from
            // being terminated a second time below.
            dialogEnded = s->getDialogIndex() == dialog->getIndex();
            removeSubscriptionAt(slot);
        }
        if (newDialog && !dialogEnded)
            dialog->terminate(nullptr);
        return unlock(1);
    };

    // The device must be one of the maker's phones and, unless it ends its
    // subscription, registered on the line.
    const XLA::ContactAddrType kind = addrTypeOf(dialog->getContactHost());
    // Checked before the registration, and also for a request that ends a subscription.
    if (!isUserAgentBrandelType(sip))
    {
        std::string warning;
        constructWarningHeader(warning, 399, "User Agent invalid. Unsupported feature for device.", kind, true);
        SIP_TRACE(SIP_TRC_ERROR,
                  "[%s: %s_%d] Missing user-agent header, or not a valid agent - respond with 403 - Forbidden\n",
                  kLineSrc, kLineSrc, __LINE__);
        return refuse("403", warning);
    }
    // A phone that has already lost its registration can still unsubscribe, since a duration of 0
    // skips this lookup.
    if (requested > 0)
    {
        cSipContact found;
        const std::string target = dialog->getContactHost();
        if (target.empty() || getContactFromList(getKey(), target.c_str(), dialog->getEndpointPort(), true, found,
                                                 traced, static_cast<uint32_t>(traceId), 0) != 0)
        {
            std::string warning;
            constructWarningHeader(warning, 399,
                                   "Keyset Subscribe received from un-registered phone. Check Contact header.",
                                   XLA::CONTACT_ADDR_IPV4, true);
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] (%s) Contact not found in XLA contact list", kLineSrc, kLineSrc,
                      __LINE__, getKey());
            return refuse("403", warning);
        }
    }
    // The device is known by its address but comes with a dialog just opened, as after a restart.
    // The old record and its dialog give way to the new one.
    if (slot >= 0 && subscriptionAt(slot)->getDialogIndex() != dialog->getIndex() && newDialog)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Dialog changed, and its new. Remove old subs, and start fresh.\n",
                  kLineSrc, kLineSrc, __LINE__);
        removeSubscriptionAt(slot);
        // After the removal this slot may hold another device's record, so the number has to be
        // discarded and the code below made to create a new one.
        slot = -1;
    }
    else
    {
        std::string headers;
        // Runs for refreshes, first subscriptions and endings on a known dialog. An empty code
        // means accepted; anything else goes out as the refusal with its headers.
        const std::string code = lineSubscribeCheck(sip, dialog, subscriptionAt(slot), newDialog, headers);
        if (!code.empty())
            return refuse(code.c_str(), headers);
    }

    if (requested != 0)
    {
        cSubscription* sub = subscriptionAt(slot);
        // A refresh finds its record and skips this block, so its slot, version and failure count
        // carry on.
        if (sub == nullptr)
        {
            int rc = 0;
            sub = m_subCount < MAX_SUBS ? cSipShmData::getNewSubscription(rc) : nullptr;
            if (sub == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "Sub-ERROR: Failed to get new Subscription");
                if (newDialog)
                    dialog->terminate(nullptr);
                return unlock(1);
            }
            sub->setRemote(host.c_str(), static_cast<uint16_t>(port));
            sub->setDialogIndex(dialog->getIndex());
            sub->setState(cSubscription::eActive);
            sub->setClient(false);
            sub->setEvent("keyset-info");
            // The DN is the user part of the Request-URI, cut to 24 characters.
            sub->setDn(sipRequestUriUser(sip).substr(0, 24).c_str());
            // Versions restart at 0 for the new record. The slot beyond the old count is written
            // before the count is raised by the line that stores the index.
            m_subVersion[m_subCount] = 0;
    m_subFailedNotify[m_subCount] = 0;
            m_subs[m_subCount++] = pSipDynShmData->getSubscriptionIndex(sub);
            slot = m_subCount - 1;
            SIP_TRACE(SIP_TRC_INFO,
                      "[%s: %s_%d] Audit-Info: processed Subscription for Keyset line [%s] from device IP Addr[%s:%d]. "
                      "Current subscription list count = [%d]",
                      kLineSrc, kLineSrc, __LINE__, getKey(), host.c_str(), port, m_subCount);
            // false: sent.
            if (sipConstructAndSendSvcReqToFSN(getKey(), 12))
                SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] (%s) feature-status request not sent", kLineSrc, kLineSrc,
                          __LINE__, getKey());
        }
        const int granted = requested;
        // Must come before the NOTIFY, which reads the duration from the record. With the old
        // value, a refresh would announce the wrong expiry.
        sub->setExpiry(static_cast<uint32_t>(g_sip_time), granted);
        // The SUBSCRIBE is answered before the first NOTIFY is generated, so the device gets the
        // granted time ahead of the state.
        lineAnswer(dialog, sip, "200", "SUBSCRIBE", "Expires: " + std::to_string(granted) + "\r\n", traceId, traced);
        sendNotifyToSubscriber(sub);
        // Sets up or refreshes the line's own subscription for the same time. A failure is traced
        // only, and the device's subscription stands.
        if (processOwnSubscription(dialog, sip, sub, granted) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Subscribe back to the phone failed.\n", kLineSrc, kLineSrc, __LINE__);
        return unlock(0);
    }

    // The device ends its subscription.
    lineAnswer(dialog, sip, "200", "SUBSCRIBE", "", traceId, traced);
    cSubscription* sub = subscriptionAt(slot);
    if (sub != nullptr)
    {
        // The leaving device is the one the line is reserved for. Without calls the reservation is
        // cancelled and the others are told; with a call only the time is cleared, so the in-use
        // address stays for that call.
        if (isReserved() && lineMatchesInUseAddrPort(host.c_str(), port))
        {
            if (m_callCount == 0)
                cancelLineReservation();
            else
                lineReservationTime = 0;
        }
        // Zero turns the following NOTIFY into the terminated one. The record must still be in the
        // list at that point, because the NOTIFY looks up its slot, so the removal comes last.
        sub->setExpiry(static_cast<uint32_t>(g_sip_time), 0);
        sendNotifyToSubscriber(sub);
        removeSubscriptionAt(slot);
    }
    else
        dialog->terminate(nullptr);
    return unlock(0);
}

// ---- the line's own subscriptions to the devices --------------------------------------

bool cSipLineApp::allowableErrorResponseCode(int code)
{
    // These answers are treated as passing trouble at the device. Other 4XX to 6XX answers cost it
    // the subscription in sipHandleSubscribeResponse.
    const bool allowed = code == 480 || code == 486 || code == 500 || code == 503;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] cSipLineApp::allowableErrorResponseCode - code %d result %d", kLineSrc,
              kLineSrc, __LINE__, code, allowed ? 1 : 0);
    return allowed;
}

namespace
{
// The line's SUBSCRIBE within its own dialog to the device.
void sendOwnSubscribe(cSipDialogBase* dialog, int expires, int32_t traceId, bool traced)
{
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "SUBSCRIBE";
    // The same headers serve a first SUBSCRIBE and a refresh; the dialog decides which of the two
    // it is.
    data.m_headers = "Expires: " + std::to_string(expires) + "\r\nEvent: keyset-info\r\nAccept: " + kKeysetAccept +
                     "\r\n";
    data.m_port = dialog->getEndpointPort();
    data.m_transport = dialog->m_transportType;
    data.m_traceId = traceId;
    data.m_detailedTrace = traced;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] sendSubscribe(): port=%d, type=%d", kLineSrc, kLineSrc, __LINE__,
              data.m_port, data.m_transport);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
}
} // namespace

// Mirrors a device's subscription with one of the line's own, towards the same address and for the
// same time. An existing own subscription is refreshed on its dialog; otherwise a dialog, and if
// needed a record, is created. A result of 1 means that nothing was sent.
int cSipLineApp::processOwnSubscription(cSipDialogBase* subDialog, cSip* request, const cSubscription* sub, int expires)
{
    if (subDialog == nullptr || request == nullptr || sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Sender is not a dialog\n", kLineSrc, kLineSrc, __LINE__);
        return 1;
    }
    // A warning in the trace only; the hard limit is MAX_SUBS, tested where a new record is taken.
    if (m_ownSubCount > sipControl.m_start.maxEndpointDevices)
        SIP_TRACE(SIP_TRC_ERROR,
                  "[%s: %s_%d] Too many subscriptions for keyset line %s - current count: %d, line %d. Check if there "
                  "are more lines configured in phones than the system can accept.",
                  kLineSrc, kLineSrc, __LINE__, getKey(), m_ownSubCount, 985);
    int slot = findOwnSubByEpAddr(sub->getRemoteIp(), sub->getRemotePort());
    cSipDialogBase* dialog = nullptr;
    if (cSubscription* own = ownSubscriptionAt(slot))
    {
        dialog = lineDialogOf(own->getDialogIndex());
        // The own dialog is reused only if its target contains this line's number; otherwise it is
        // dropped with its record and built anew.
        if (dialog != nullptr && dialog->getRemoteTarget().find(getKey()) == std::string::npos)
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "[%s: %s_%d] (%s) DN not found in dialog RemoteTarget %s. Remove own sub, & start fresh.\n",
                      kLineSrc, kLineSrc, __LINE__, getKey(), dialog->getRemoteTarget().c_str());
            removeOwnSubscriptionAt(slot);
            slot = -1;
            dialog = nullptr;
        }
    }
    const int32_t traceId = static_cast<int32_t>(m_callTraceId);
    // Reached without an own subscription, or with a record whose dialog is gone. In the second
    // case the record is kept and merely given the new dialog.
    if (dialog == nullptr)
    {
        char callId[129] = {};
        getNewCallId(callId, sizeof callId);
        std::string tag;
        getNewTag(tag);
        const std::string key = std::string(callId) + ":" + tag;
        dialog = getNewDialog(key.c_str(), DIALOG_TYPE_OZMI_SUBSCRIBE);
        if (dialog == nullptr)
            return 1;
        cSubscription* own = ownSubscriptionAt(slot);
        if (own == nullptr)
        {
            int rc = 0;
            own = m_ownSubCount < MAX_SUBS ? cSipShmData::getNewSubscription(rc) : nullptr;
            if (own == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "Sub-ERROR: Failed to get new Subscription");
                // The dialog was created before the record, so it has to be ended here when no
                // record can be had.
                dialog->terminate(nullptr);
                return 1;
            }
            own->setRemote(sub->getRemoteIp(), sub->getRemotePort());
            // Pending until the device answers; sipHandleSubscribeResponse then makes it active.
            own->setState(cSubscription::ePending);
            own->setClient(true);
            own->setEvent("keyset-info");
            own->setDn(sub->getDn());
            // The pool index is stored and the count raised in one step, so the new slot is the
            // count less one.
            m_ownSubs[m_ownSubCount++] = pSipDynShmData->getSubscriptionIndex(own);
            slot = m_ownSubCount - 1;
        }
        // The device is reached where its SUBSCRIBE came from, over the same
        // connection; the dialog's requests name the user of its From.
        std::string user = sipFromUriUser(request);
        // Blanks around the user would otherwise end up inside the URIs put together below.
        sipTrimBlanks(user);
        const std::string host = subDialog->getContactHost();
        const int port = subDialog->getEndpointPort();
        const int transport = subDialog->m_transportType;
        // User 100 at host h, port 5061 and transport 2 gives "sip:100@h:5061;transport=tls".
        // Transport 1 adds tcp, and other values add no parameter.
        std::string target = "sip:" + user + "@" + host + ":" + std::to_string(port);
        if (transport == 2)
            target += ";transport=tls";
        else if (transport == 1)
            target += ";transport=tcp";
        const cConnHdl hdl = subDialog->getConnHdl();
        const XLA::ContactAddrType kind = addrTypeOf(host);
        const std::string domain = localViaDomain(hdl.m_server2server != 0, kind);
        std::string remote = "sip:" + user;
        if (!host.empty())
            remote += "@" + host;
        if (port != 0)
            remote += ":" + std::to_string(port);
        std::string local = "sip:" + user;
        // The local side shows the default port of the transport, 5061 for TLS and 5060 otherwise,
        // not the device's port. The "@" is left out when there is no user.
        if (!domain.empty())
            local += (user.empty() ? "" : "@") + domain + ":" + std::to_string(transport == 2 ? 5061 : 5060);
        dialog->setCallId(callId);
        dialog->setLocalTag(tag);
        dialog->setUris(remote, local);
        dialog->setRemoteTarget(target);
        dialog->setContactHost(host.c_str(), host.size());
        dialog->m_contactPort = static_cast<uint16_t>(port);
        dialog->m_transportType = transport;
        dialog->setConnHdl(hdl);
        dialog->setLocalTargetUri(subDialog->getLocalTargetUri());
        dialog->setLocalTarget(user, "");
        // The dialog refers to its line by type and index, so events on it can be led back to this
        // object.
        dialog->m_parent.Set(SIP_OBJ_LINE_APP, getIndex());
        // Must be done before the SUBSCRIBE is sent, because the response and later NOTIFYs are
        // matched to the record by this index.
        ownSubscriptionAt(slot)->setDialogIndex(dialog->getIndex());
        SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] processOwnSubscription: Remote URI: %s and Remote Target %s", kLineSrc,
                  kLineSrc, __LINE__, remote.c_str(), target.c_str());
    }
    cSubscription* own = ownSubscriptionAt(slot);
    // Both paths meet here. Using the device's granted time makes the pair run out together.
    own->setExpiry(static_cast<uint32_t>(g_sip_time), expires);
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] processOwnSubscription Contact host %s Contact port %d ", kLineSrc, kLineSrc,
              __LINE__, dialog->getContactHost(), dialog->getEndpointPort());
    sendOwnSubscribe(dialog, expires, traceId, m_detailedTrace);
    return 0;
}

// Finds the own subscription through the dialog and acts on the device's answer. The caller holds
// the line lock.
int cSipLineApp::sipHandleSubscribeResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] dialog missing from event", kLineSrc, kLineSrc, __LINE__);
        return 1;
    }
    int slot = -1;
    for (int i = 0; i < m_ownSubCount && slot < 0; ++i)
        if (const cSubscription* o = ownSubscriptionAt(i); o != nullptr && o->getDialogIndex() == dialog->getIndex())
            slot = i;
    if (slot < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] SUBSCRIBE Response received for Unknown Subscription", kLineSrc, kLineSrc,
                  __LINE__);
        return 1;
    }
    const int code = sip != nullptr ? sip->getStatusCode() : 0;
    // Tested before the response class, because these codes also lie in the 4XX and 5XX range and
    // would otherwise remove the subscription. The record keeps its present state.
    if (allowableErrorResponseCode(code))
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] sipHandleSubscribeResponse - Response %d allowed  - Don't kill subscription",
                  kLineSrc, kLineSrc, __LINE__, code);
        return 0;
    }
    cSubscription* own = ownSubscriptionAt(slot);
    // A final refusal, such as 404, ends the pair: the device's record is removed and takes the
    // own one along. The own one is removed alone when the device has no record.
    if (event.m_eventId >= cSipEvent::e4XXResponse && event.m_eventId <= cSipEvent::e6XXResponse)
    {
        const int device = findSubByEpAddr(own->getRemoteIp(), own->getRemotePort());
        if (device >= 0)
            removeSubscriptionAt(device);
        else
            removeOwnSubscriptionAt(slot);
        return 0;
    }
    own->setState(cSubscription::eActive);
    return 0;
}

// Acknowledges a NOTIFY from a device if it belongs to an own subscription still running. On the
// way it clears out expired records that stand ahead of the match.
int cSipLineApp::sipHandleNotify(cSipEvent& event)
{
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (dialog == nullptr || sip == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Sender is not a dialog\n", kLineSrc, kLineSrc, __LINE__);
        return 1;
    }
    const bool locked = cSipShmData::lockLineApp();
    const int32_t traceId = static_cast<int32_t>(m_callTraceId);
    bool expiredHere = false;
    int found = -1;
    const uint32_t now = static_cast<uint32_t>(g_sip_time);
    // There is no step in the loop header: a removal moves the next record into slot i, which must
    // then be looked at. The loop stops at the match, so found is not shifted by a later removal.
    for (int i = 0; i < m_ownSubCount && found < 0;)
    {
        cSubscription* o = ownSubscriptionAt(i);
        if (o == nullptr)
        {
            ++i;
            continue;
        }
        if (now >= o->getExpiryTime())
        {
            // An own subscription that ran out ends both of the device's.
            expiredHere = expiredHere || o->getDialogIndex() == dialog->getIndex();
            const int device = findSubByEpAddr(o->getRemoteIp(), o->getRemotePort());
            if (device >= 0)
                removeSubscriptionAt(device);
            else
                removeOwnSubscriptionAt(i);
            continue;
        }
        if (o->getDialogIndex() == dialog->getIndex())
            found = i;
        ++i;
    }
    if (found < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:Subscription not found in own_sub_list. count is %d", kLineSrc,
                  kLineSrc, __LINE__, m_ownSubCount);
        // If the subscription expired in this very walk, its dialog has just been ended, so no 481
        // is sent on it. A NOTIFY that matches nothing gets the 481.
        if (!expiredHere)
        {
            std::string warning;
            constructWarningHeader(warning, 399, "Cannot process Notify. Subscription not found.",
                                   addrTypeOf(dialog->getContactHost()), true);
            lineAnswer(dialog, sip, "481", "NOTIFY", warning, traceId, m_detailedTrace);
        }
        if (locked)
            cSipShmData::unlockLineApp();
        return 1;
    }
    // What the device reports about the line is not acted on here; the
    // NOTIFY is acknowledged.
    lineAnswer(dialog, sip, "200", "NOTIFY", "", traceId, m_detailedTrace);
    if (locked)
        cSipShmData::unlockLineApp();
    return 0;
}
