// The emergency state application as notifier: creation with its state
// from the emergency data, its event dispatch, SUBSCRIBE handling with the
// 202 and the first NOTIFY, NOTIFYs to every subscriber, the removal of
// subscriptions, the state timer and its copy to the partner node.
#include "sipUri.h"
#include "sipSubscribeNotifyAppl.h"

#include "E911Dal.h"
#include "XlaContactAddr.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipMsgIds.h"
#include "sipThreads.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Operations of the subscription messages: send (make or update) and delete.
constexpr int kSnOpSend = 7;
// Both operations travel in the sync header to the partner, so both nodes must use the same
// numbers. The decoder compares with this one to decide between ending a subscription and taking
// it over.
constexpr int kSnOpDelete = 8;

// The message sizes of the image, by kind (header included).
int snImageSize(int32_t kind)
{
    // The size depends on which optional items encodeSubscribeNotifyAppl writes. Kinds 5 and 6
    // need 549 - 533 = 16 bytes more than 1 and 4, for two integers of 4 bytes, each behind a
    // 4-byte item header. An item added to the encoder needs a larger size here. An unknown kind
    // gives 0, which makes setupSyncHeader give up before allocating.
    switch (kind)
    {
    case 2:
    case 3: return 272;
    case 1:
    case 4: return 533;
    case 5:
    case 6: return 549;
    default: return 0;
    }
}

// This test and the next choose the optional items of the partner record: the service name for
// kinds 1 and 4, the two queue lengths and the queue URI for 5 and 6.
bool snServiceKind(int32_t kind) { return kind == 1 || kind == 4; }
bool snQueueKind(int32_t kind) { return kind == 5 || kind == 6; }

// Taking the array by reference lets the compiler supply its size, so the limit always fits the
// field; a plain pointer would not compile.
template <std::size_t N>
void snCopyField(char (&field)[N], const char* text)
{
    cSubscription::copyText(field, static_cast<int>(N), text);
}

// The dialog's process-group mark equals this process's present role.
// The smallest duration granted: the configured toggle minimum. Its default
// 9999 stands for "not configured" and would refuse every ordinary
// subscription (one hour and less): it sets no minimum.
int snMinimumExpiry()
{
    // A setting of 1800 is returned as 1800, while 9999 gives 0. The check of a SUBSCRIBE and the
    // choice of the granted duration both call this, so they apply the same minimum.
    const int minimum = sipControl.m_start.minExpiresToggle;
    return minimum >= 9999 ? 0 : minimum;
}

bool snOwnProcessGroup(const cSipDialogBase* dialog)
{
    // True when a dialog marked as created by the active process meets the active process, or an
    // unmarked one meets a process that is not active. The result for one dialog therefore changes
    // when this process changes its role.
    return ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
}


// The Event header's first parameter as written ("name=value"), whatever
// its name; without the header's text, the id or the first other parameter
// the parser kept.
std::string snFirstEventParam(const sEvent_spi_t& ev)
{
    // For "elementState; id=5 ;x=1" the semicolon is at 12, the text up to the next one is " id=5
    // ", and trimming leaves "id=5". If no second semicolon follows, the computed count is very
    // large and substr stops at the end of the text.
    const std::size_t semi = ev.rawValue.find(';');
    if (semi != std::string::npos)
    {
        std::string param = ev.rawValue.substr(semi + 1, ev.rawValue.find(';', semi + 1) - semi - 1);
        const std::size_t first = param.find_first_not_of(" \t");
        const std::size_t last = param.find_last_not_of(" \t\r\n");
        return first == std::string::npos ? std::string() : param.substr(first, last - first + 1);
    }
    // Header text without a semicolon proves there is no parameter, so the parsed fields are
    // consulted only when the text itself is empty.
    if (!ev.rawValue.empty())
        return std::string();
    if (!ev.id.empty())
        return "id=" + ev.id;
    return ev.param;
}

// The dialog of an event's sender, when the sender is one.
cSipDialogBase* snSenderDialog(const cSipEvent& event)
{
    // The dialog handler is tried only if no source handler is set. A source that is not a dialog
    // gives null, as does an event with neither, so callers must check the result.
    cSipEventHandler* source = event.m_sourceHandler;
    if (source == nullptr)
        source = event.m_dialogHandler;
    return dynamic_cast<cSipDialogBase*>(source);
}
} // namespace

cSipEventHandler* sipSubscribeNotifyHandlerOf(void* object)
{
    // The pointer must be that of the whole application object. Casting to the full type first
    // lets the compiler adjust the address to the base part; going straight from void to the base
    // would skip that adjustment.
    return static_cast<cSipEventHandler*>(static_cast<cSipSubscribeNotifyAppl*>(object));
}

cSipSubscribeNotifyAppl::cSipSubscribeNotifyAppl() noexcept
{
    // The list links are cleared here and not in init, which getNewSubscribeNotifyAppl calls a
    // second time with the real key and kind.
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    init("", 0);
}

// Runs over an element that already holds data. It must not call init, which would empty the
// subscription list, the key and the timer ids.
cSipSubscribeNotifyAppl::cSipSubscribeNotifyAppl(sDynShmRestore r) noexcept
    : cSipEventHandler(r), cSipBaseAppl(r),
      // The key and the list links are kept by copying them onto themselves.
      tKeyed(*static_cast<tKeyed*>(this))
{
}

void cSipSubscribeNotifyAppl::init(const char* key, int32_t kind)
{
    m_parent.Init();
    m_subscriptionList.init("SubscribeNotifyApplSubs");
    m_eventParam[0] = '\0';
    m_branch[0] = '\0';
    m_traceId = 0;
    m_traceFlag = false;
    m_dn[0] = '\0';
    m_currentState = 0;
    m_previousState = 0;
    m_kind = kind;
    m_serviceName[0] = '\0';
    m_maxQueueLength = 0;
    m_queueLength = 0;
    m_queueUri[0] = '\0';
    // An all-zero id stands for "no timer", which is what cancelSubscribeNotifyApplTimer tests.
    // Nothing is cancelled here, so init must not run on an application whose timers are still
    // going.
    std::memset(&m_serverTimerId, 0, sizeof m_serverTimerId);
    std::memset(&m_clientRefreshTimerId, 0, sizeof m_clientRefreshTimerId);
    m_stateTime = g_sip_time;
    setKey(key);
}

// ---- creation ------------------------------------------------------------------------

cSipSubscribeNotifyAppl* getNewSubscribeNotifyAppl(int32_t kind, int32_t id, const std::string& name)
{
    if (kind < 0)
        return nullptr;
    // The key is the kind followed by the id, if there is one: kind 5 with id 42 gives "542", kind
    // 2 with id 0 gives "2". The decoder takes the id back by skipping one character, which relies
    // on kinds of a single digit.
    std::string key = std::to_string(kind);
    if (id > 0)
        key += std::to_string(id);
    cSipSubscribeNotifyAppl* app = getSubscribeNotifyFromFreePool(key.c_str());
    if (app == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to 'new' subscribenotifyappl");
        return nullptr;
    }
    ::new (app) cSipSubscribeNotifyAppl();
    // The kind must be set before initPackageDetails, which selects the data to load by it.
    app->init(key.c_str(), kind);
    app->initPackageDetails(id, name);
    int rc = 0;
    // Inserted only after state and names are loaded, so whoever finds the application by its key
    // sees it filled in.
    cSipShmData::insertSubscribeNotifyApplList(app, rc);
    if (rc != cSipShmData::SUCCESS)
    {
        // The refused insert returned the element to its pool.
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure; rc = %d", rc);
        return nullptr;
    }
    // The refresh timer only for an application the table holds: a refused
    // one would leave a timer whose expiry finds the holder of the key.
    app->createSubscribeNotifyRefreshTimer(0);
    return app;
}

void cSipSubscribeNotifyAppl::initPackageDetails(int32_t id, const std::string& name)
{
    // Kinds 1, 2 and 5 load their state from the emergency data; other kinds keep the zeros of
    // init. Previous and current state are set alike, so a new application does not look as if its
    // state had just changed.
    switch (m_kind)
    {
    case 2:
    {
        E911DAL::eFEstate state = E911DAL::FE_STATE_UNKNOWN;
        if (E911DAL::e911dalFunctionalElmtModifier::getFEState(state) == 0)
            m_currentState = m_previousState = state;
        else
        {
            // Without the emergency data the state last published to this
            // process stands.
            SIP_TRACE(SIP_TRC_ERROR, "911DM: getFEState FAILED, initial state %d taken",
                      sipControl.m_initialElementState);
            m_currentState = m_previousState = sipControl.m_initialElementState;
        }
        break;
    }
    case 1:
    {
        E911DAL::cServiceGroupEntry entry;
        entry.set_service_name(name);
        // The populate methods return true on failure, hence the negation. After a failure the
        // service name stays empty and the last published service state is taken.
        if (!populateServiceObjectfromServiceName(entry))
        {
            m_currentState = m_previousState = entry.get_state();
            snCopyField(m_serviceName, entry.get_service_name().c_str());
        }
        else
            m_currentState = m_previousState = sipControl.m_initialServiceState;
        break;
    }
    case 5:
    {
        E911DAL::cEsrpQueueEntry entry;
        // The queue is looked up by id here, since its URI is not known yet. If that fails, state,
        // lengths and URI keep their initial values; there is no published state to fall back on
        // as for the other two kinds.
        entry.setEsrpQueueId(id);
        if (!populateQueueObjectfromQueueId(entry))
        {
            m_currentState = m_previousState = entry.getFinalQueueState();
            m_maxQueueLength = entry.getMaxLength();
            m_queueLength = entry.getQueueLength();
            snCopyField(m_queueUri, entry.getEsrpQueueUri().c_str());
        }
        break;
    }
    default: break;
    }
}

bool cSipSubscribeNotifyAppl::populateQueueObjectfromQueueId(E911DAL::cEsrpQueueEntry& entry)
{
    // The entry is both question and answer: the caller fills in the id or the URI, and a
    // successful read completes the rest. True means failure.
    if (E911DAL::cEsrpQueueModifier::getEsrpQueue(entry) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "911DM: getEsrpQueue FAILED");
        return true;
    }
    return false;
}

bool cSipSubscribeNotifyAppl::populateServiceObjectfromServiceName(E911DAL::cServiceGroupEntry& entry)
{
    if (E911DAL::e911dalFunctionalElmtModifier::getServiceGroup(entry) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "911DM: getEsrpService FAILED");
        return true;
    }
    return false;
}

// ---- event dispatch ----------------------------------------------------------------

int cSipSubscribeNotifyAppl::process_event(cSipEvent& event)
{
    // A nonzero result means the lock was not obtained. Once it is held, the branches below
    // collect their outcome in result instead of returning, so that the unlock at the end is
    // reached.
    if (cSipShmData::lockSubscribeNotifyAppl())
    {
        SIP_TRACE(SIP_TRC_ERROR, "SubscribeNotifyAppl %s: table lock not had, event %d dropped", getKey(),
                  event.m_eventId);
        return 1;
    }
    m_stateTime = g_sip_time;
    cSipDialogBase* dialog = snSenderDialog(event);
    const int32_t id = event.m_eventId;
    int result = 0;
    // The timer type is a number kept in a pointer-sized field, so it is compared as an integer
    // and never followed. The data is tested for null first because it is read as a timer.
    const bool timerF = id == cSipEvent::eTxTimeout && event.m_data != nullptr &&
                        reinterpret_cast<intptr_t>(static_cast<cSipTimer*>(event.m_data)->m_appTimerType) == 5;
    if (id == cSipEvent::eTransportError || timerF)
    {
        // A request of this application could not be delivered.
        cSubscription* s = m_subscriptionList.first();
        // The walk is limited by the count taken at its start as well as by a null link, so it
        // ends even if the links do not.
        for (int i = 0, n = m_subscriptionList.count(); i < n && s != nullptr;
             ++i, s = cDynShmLinkedList<cSubscription>::nextOf(s))
        {
            cSipDialogBase* d = s->getDialog();
            if (d == nullptr || d != dialog)
                continue;
            const uint32_t ep = static_cast<uint32_t>(d->getEndpointId());
            // A subscription with a duration is kept but marked terminated and copied to the
            // partner; one with duration 0 was on its way out and is deleted for the client kinds.
            // Only kinds 3, 4 and 6 also record the terminated status with a retry time.
            if (s->m_duration != 0)
            {
                s->setSubscriptionState(cSubscription::eTerminated);
                const int32_t retry = sipControl.m_start.subscribeNotifyRetryAfter;
                if (m_kind == 3)
                    setSubscriptionStatusTerminated(ep, retry, 8, "");
                else if (m_kind == 4)
                    setSubscriptionStatusTerminated(ep, retry, 11, s->m_queueUri);
                else if (m_kind == 6)
                    setSubscriptionStatusTerminated(ep, retry, 6, s->m_queueUri);
                subscribenotifyApplBulkSync(kSnOpSend, s);
            }
            else if (m_kind == 3)
                deleteEPSubscriptionsClient(ep);
            else if (m_kind == 4 || m_kind == 6)
                deleteServiceOrQueueSubscriptionsClient(ep, s->m_queueUri);
            // Only the first subscription of the failed dialog is handled. The walk must stop
            // here, since the calls above may have removed the subscription whose link would be
            // read next.
            break;
        }
    }
    else if (id == cSipEvent::eSubscriptionExpired)
    {
        // The pointer comes with the event and may name a subscription that was removed meanwhile.
        // It is therefore only compared by address with the list's members, and read only after it
        // was found among them.
        auto* expired = static_cast<cSubscription*>(event.m_data);
        bool listed = false;
        cSubscription* s = m_subscriptionList.first();
        for (int i = 0, n = m_subscriptionList.count(); i < n && s != nullptr && !listed;
             ++i, s = cDynShmLinkedList<cSubscription>::nextOf(s))
            listed = s == expired;
        cSipDialogBase* d = listed ? expired->getDialog() : nullptr;
        // Client subscriptions and those of the other process group are left alone. Nothing of the
        // subscription may be used after the call below, which can also free this application.
        if (d != nullptr && snOwnProcessGroup(d) && !expired->m_isClient)
        {
            SIP_TRACE(SIP_TRC_INFO, "subscribeNotifyAppl audit: delete only server side subs");
            endSubscribeNotifySubscription(expired, true);
        }
    }
    else if ((id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
             (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
    {
        // Both requests and responses are answered through the sender's dialog, so an event from
        // any other sender fails with result 1.
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Event Sender is not a dialog");
            result = 1;
        }
        else if (id == cSipEvent::eRequest || id >= cSipEvent::eUpdateReceived)
            result = processNetworkRequest(event);
        else
            result = processNetworkResponse(event);
    }
    else if (id >= cSipEvent::eTimerExpired && id <= cSipEvent::eDialogTimeout)
    {
        SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl Timer event... and MYNAME is %s",
                  sipCmnControl.getOwnAliasName().c_str());
        // Outside a cluster the timer work is simply done here; in a cluster it must first be
        // settled which process does it.
        if (!sipControl.m_cluster)
            result = sipProcessApplicationTimerEvent(event);
        else
        {
            // Refreshes the partner's state before it is tested. If neither test below selects
            // this process, it only starts the timer again, so the question is asked anew at the
            // next expiry and the work passes over when the roles change.
            sipCmnControl.observeSipPartnerProcess();
            if (activeProcess && sipCmnControl.m_partnerSipProcState == 1)
                result = sipProcessApplicationTimerEvent(event);
            else if (gUagateKey == 11 || gUagateKey == 12)
            {
                SIP_TRACE(SIP_TRC_INFO, "YOC is a cluster and uagatekey [%d] is handling the timer..", gUagateKey);
                result = sipProcessApplicationTimerEvent(event);
            }
            else
                createSubscribeNotifyRefreshTimer(0);
        }
    }
    // The unlock and the return use no member of this object, because handling the event may have
    // ended the last subscription and with it this application.
    cSipShmData::unlockSubscribeNotifyAppl();
    return result;
}

int cSipSubscribeNotifyAppl::processNetworkRequest(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    cSipDialogBase* dialog = snSenderDialog(event);
    // The message id is asked for only when parser information exists. Otherwise the method stays
    // SIP_MSGID_NONE and the request ends in the error below.
    const eSipMsgId method = sip != nullptr && sip->getParserInfo() != nullptr ? sipGetMsgID(sip, false) : SIP_MSGID_NONE;
    if (sip != nullptr && dialog != nullptr)
    {
        const int traceId = static_cast<int>(rec->m_traceCallId);
        const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
        if (method == SIP_MSG_SUBSCRIBE)
            return processSubscribe(rec, sip, traceId, traced, dialog);
        // processNotify reports true for failure, which becomes the 1 used for failure by the
        // dispatch.
        if (method == SIP_MSG_NOTIFY)
            return processNotify(rec, sip, traceId, traced, dialog) ? 1 : 0;
    }
    SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unknown request received %d", static_cast<int>(method));
    return 1;
}

// ---- SUBSCRIBE ------------------------------------------------------------------------

int cSipSubscribeNotifyAppl::processSubscribe(sip_msg_struct_t* msg, cSip* sip, int traceId, bool traceFlag,
                                              cSipDialogBase* dialog)
{
    // Kept in the object because the response and the NOTIFYs sent later take their trace settings
    // from it, even when no request is at hand.
    m_traceId = traceId;
    m_traceFlag = traceFlag;
    std::string eventType;
    if (sip->parseEvent() == 0 && sip->getParserInfo()->event.present)
        eventType = sip->getParserInfo()->event.package;
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*sip));
    const std::string ruriUser = sipRequestUriUser(sip);
    // A subscriber is recognised by the host and port of its contact. A repeated SUBSCRIBE from
    // the same contact thus renews its subscription, and null means a new subscriber.
    cSubscription* sub =
        cSubscription::findSubByEpAddr(contact.host.c_str(), static_cast<uint16_t>(contact.port), &m_subscriptionList);
    // On refusal the subscription and perhaps this application are already gone, so the method
    // must leave without touching a member.
    if (validateSubscription(msg, dialog, sub) != 0)
        return 1;

    if (m_kind == 5)
    {
        // The queue's data as it stands now; the state changes only by
        // publication.
        E911DAL::cEsrpQueueEntry entry;
        // Now the URI identifies the queue, unlike at creation, where the id did. A failed read is
        // no reason to refuse: the stored lengths are sent instead.
        entry.setEsrpQueueUri(m_queueUri);
        if (!populateQueueObjectfromQueueId(entry))
        {
            m_maxQueueLength = entry.getMaxLength();
            m_queueLength = entry.getQueueLength();
            snCopyField(m_queueUri, entry.getEsrpQueueUri().c_str());
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "Unable to acquire the  object from the DAL, sent the last stored data.");
    }

    // A SUBSCRIBE without a usable Expires header counts as a request for 3600 seconds. An
    // explicit 0 is passed on as 0, the way a subscriber ends its subscription.
    int requested = 3600;
    if (sip->parseExpires() == 0 && sip->expiresExists())
        requested = sip->getExpiresDeltaSeconds();
    const int granted = cSubscription::getRandomizedExpireTime(requested, snMinimumExpiry());
    SIP_CALL_TRACE(SIP_TRC_INFO, traceFlag, traceId, "Randomized expires value = %d", granted);

    // A granted duration creates or renews; a duration of 0 takes the path further down, which
    // answers, notifies once and ends.
    if (granted != 0)
    {
        if (sub == nullptr)
        {
            sub = cSubscription::createNewSubscription(contact.host.c_str(), static_cast<uint16_t>(contact.port),
                                                       &m_subscriptionList);
            if (sub == nullptr)
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traceFlag, traceId, "SUBSCRIBENOTIFY: Failed to create a subscription");
                std::string warning;
                constructWarningHeader(warning, 399, "Failed to allocate a new Subscription Resource for SubscribeNotify.",
                                       sipIpVersionOfHost(contact.host), true);
                // Nothing was added to the list yet, so refusing needs only the 500 with its
                // warning and the end of the dialog.
                sendNXX(cSipEvent::eSend5XX, "500", "SUBSCRIBE", warning, "", dialog, sip);
                dialog->terminate(nullptr);
                return 1;
            }
            const std::string fromUser = sipFromUriUser(sip);
            snCopyField(m_dn, fromUser.c_str());
            sub->setDn(ruriUser.c_str());
            sub->m_dialogIdx = dialog->getIndex();
            // The parent is stored as object type and index rather than as an address. The decoder
            // on the partner node sets the same pair, with the index valid there.
            sub->m_parent.Set(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL,
                              cSipShmPtr::GetIndex(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, this));
            sub->setDialog(dialog);
            sub->m_isClient = false;
            sub->setEventStr(eventType.c_str());
            dialog->setRemoteDisplayName(fromUser);
            sub->setSubscriptionState(cSubscription::eActive);
        }
        // Done for new and renewed subscriptions alike, and before the NOTIFY, which computes its
        // remaining time from the expiry. The 202 goes out ahead of the NOTIFY, and the partner's
        // copy is made last, when the subscription has its final values.
        sub->setExpiry(static_cast<uint32_t>(g_sip_time), granted);
        send2XX(granted, dialog, sip);
        buildAndSendNotify(sub, dialog, "", "");
        subscribenotifyApplBulkSync(kSnOpSend, sub);
        return 0;
    }

    send2XX(0, dialog, sip);
    if (sub != nullptr)
    {
        sub->setSubscriptionState(cSubscription::eTerminated);
        // The last NOTIFY has to go out before the subscription is ended, because ending it
        // removes the subscription and may free this application.
        buildAndSendNotify(sub, dialog, "timeout", "terminated");
        endSubscribeNotifySubscription(sub, true);
    }
    else
    {
        dialog->terminate(nullptr);
        // There is no subscription to remove, but the call still frees an application whose list
        // is empty, for instance one created just for this request.
        endSubscribeNotifySubscription(nullptr, true);
    }
    return 0;
}

int cSipSubscribeNotifyAppl::validateSubscription(sip_msg_struct_t* msg, cSipDialogBase* dialog, cSubscription* sub)
{
    cSip* sip = msg->pSipObject;
    // Stays in place unless validateEventHeaderContent puts the event name of this application
    // there, so a requested event that does not fit has a name to be reported with.
    std::string eventName = "Invalid-Event";
    std::string contentType;
    std::string requested;
    if (sip->parseEvent() == 0 && sip->getParserInfo()->event.present)
        requested = sip->getParserInfo()->event.package;
    validateEventHeaderContent(eventName, contentType, requested);
    // True means the request is refused. The existing subscription is then ended too, or, if there
    // is none, the dialog and possibly the empty application.
    if (cSubscription::verifySubscription(msg, dialog, sub, eventName, contentType, snMinimumExpiry()))
    {
        if (sub != nullptr)
            endSubscribeNotifySubscription(sub, true);
        else
        {
            dialog->terminate(this);
            endSubscribeNotifySubscription(nullptr, true);
        }
        return 1;
    }
    // Taken over only from an accepted request, so a refused one cannot overwrite the values that
    // encodeSubscribeNotifyAppl sends to the partner.
    snCopyField(m_eventParam, snFirstEventParam(sip->getParserInfo()->event).c_str());
    snCopyField(m_branch, sipdlg::topViaBranch(*sip).c_str());
    return 0;
}

// ---- responses and NOTIFY --------------------------------------------------------------

void cSipSubscribeNotifyAppl::send2XX(int duration, cSipDialogBase* dialog, cSip* sip)
{
    std::string headers;
    // A negative duration is written as 0. For 1800 the header is "Expires: 1800" with its line
    // end, since sendNXX expects complete header lines.
    if (duration <= 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, m_traceFlag, m_traceId, "Expires header set to 0 in 2XX response to SUBSCRIBE message.");
        headers = "Expires: 0";
    }
    else
        headers = "Expires: " + std::to_string(duration);
    headers += "\r\n";
    sendNXX(cSipEvent::eSend2XX, "202", "SUBSCRIBE", headers, "", dialog, sip);
}

void cSipSubscribeNotifyAppl::sendNXX(int32_t sendEvent, const char* status, const char* method,
                                      const std::string& headers, const std::string& body, cSipDialogBase* dialog,
                                      cSip* sip)
{
    if (dialog == nullptr || sip == nullptr)
        return;
    // This is a local object passed by address, so the dialog's handler must take what it needs
    // before generateAndProcessEvent returns. The request is needed as well, as the Via
    // information of the response comes from it.
    cMidDialogSendMsgData data;
    data.setViaInfoAndAddDefContentLenHdr(sip, status);
    data.m_cseqMethod = method;
    data.m_headers = headers;
    if (!body.empty())
        data.setBody(body.c_str(), body.size());
    data.m_traceId = m_traceId;
    data.m_traceIdSet = true;
    data.m_detailedTrace = m_traceFlag;
    generateAndProcessEvent(dialog, sendEvent, &data, this);
}

void cSipSubscribeNotifyAppl::buildAndSendNotify(cSubscription* sub, cSipDialogBase* dialog, std::string reason,
                                                 std::string subState)
{
    // Several callers pass the subscription's dialog without testing it; for a subscription
    // without one nothing is sent and nothing is counted.
    if (sub == nullptr || dialog == nullptr)
        return;
    const uint32_t now = static_cast<uint32_t>(g_sip_time);
    // The values are unsigned, so the comparison must come first. Expiry 5000 at time 1400 leaves
    // 3600; expiry 100 at time 160 gives 0, where a plain subtraction would wrap to 4294967236.
    const uint32_t remaining = sub->m_expiryTime > now ? sub->m_expiryTime - now : 0;
    std::string body;
    // Only kinds 1, 2 and 5 have a body. For the others it stays empty, and the header below then
    // announces a length of 0.
    if (m_kind == 2)
        buildBodyForElementNotify(body);
    else if (m_kind == 5)
        buildBodyForQueueNotify(body);
    else if (m_kind == 1)
        buildBodyForServiceNotify(body);
    ++sub->m_notifyIdx;

    std::string headers;
    constructDateHeader(headers);
    // Max-Forwards is written by the dialog layer into every request.
    headers += std::string("Event: ") + sub->m_eventStr + "\r\n";
    // The order of the tests matters: a "terminated" state is looked at before the reason.
    // "terminated" with "timeout" names that reason, an empty state with "rejected" also ends the
    // subscription, and two empty strings give active with the remaining seconds.
    if (subState == "terminated" && reason == "timeout")
        headers += "Subscription-state: terminated;reason=timeout\r\n";
    else if (subState == "terminated")
        headers += "Subscription-state: terminated\r\n";
    else if (reason == "rejected")
        headers += "Subscription-state: terminated;reason=rejected\r\n";
    else
        headers += "Subscription-state: active;expires=" + std::to_string(remaining) + "\r\n";
    headers += std::string("Content-Type: application/") + getContentTypeMode(m_kind) + "\r\n";
    // Taken from the finished body, which therefore has to be built before the headers.
    headers += "Content-Length: " + std::to_string(body.size()) + "\r\n";

    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_isNotify = true;
    data.m_headers = headers;
    if (!body.empty())
        data.setBody(body.c_str(), body.size());
    data.m_traceId = m_traceId;
    data.m_traceIdSet = true;
    data.m_detailedTrace = m_traceFlag;
    data.m_epId = dialog->getEndpointId();
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
}

// ---- operations over every subscription --------------------------------------------------

std::list<cSubscription*> cSipSubscribeNotifyAppl::snapshot() const
{
    // Callers end subscriptions while they loop, which unlinks list members. Walking this copy
    // keeps the loop independent of those links; each pointer is valid only until its own
    // subscription is ended.
    std::list<cSubscription*> out;
    cSubscription* s = m_subscriptionList.first();
    for (int i = 0, n = m_subscriptionList.count(); i < n && s != nullptr;
         ++i, s = cDynShmLinkedList<cSubscription>::nextOf(s))
        out.push_back(s);
    return out;
}

void cSipSubscribeNotifyAppl::sendNotifyToAllContacts(std::string reason)
{
    // Ending the last subscription frees the application: its key says
    // whether it is still there.
    const std::string key = getKey();
    for (cSubscription* s : snapshot())
    {
        // An expired subscription is ended here instead of being notified, so a state change also
        // clears out old subscribers.
        if (s->m_expiryTime > static_cast<uint32_t>(g_sip_time))
            buildAndSendNotify(s, s->getDialog(), reason, "");
        else
        {
            int rc = 0;
            // Must be read before the removal. With two or more subscriptions the application
            // survives the loss of one, so the look-up by key is needed only for the last.
            const bool last = m_subscriptionList.count() <= 1;
            endSubscribeNotifySubscription(s, true);
            // If the key no longer leads to this object, it was freed, and the loop has to stop
            // before it uses a member. The look-up uses the local copy of the key for the same
            // reason.
            if (last && cSipShmData::findSubscribeNotifyApplByKey(key.c_str(), rc) != this)
                return;
        }
    }
}

void cSipSubscribeNotifyAppl::deleteEPSubscriptions(uint32_t epId, std::string reason)
{
    const std::string key = getKey();
    for (cSubscription* s : snapshot())
    {
        cSipDialogBase* d = s->getDialog();
        // There is no break after a match, so all subscriptions of the endpoint are ended, even
        // when it holds several dialogs.
        if (d == nullptr || static_cast<uint32_t>(d->getEndpointId()) != epId)
            continue;
        // The subscriber is told first: after the removal neither the subscription nor its dialog
        // link is available for a NOTIFY.
        buildAndSendNotify(s, d, reason, "");
        const bool last = m_subscriptionList.count() <= 1;
        endSubscribeNotifySubscription(s, true);
        int rc = 0;
        if (last && cSipShmData::findSubscribeNotifyApplByKey(key.c_str(), rc) != this)
            return;
    }
}

void cSipSubscribeNotifyAppl::deleteAllServiceStateSubscriptions()
{
    const std::string key = getKey();
    SIP_TRACE(SIP_TRC_INFO, "deleteAllServiceStateSubscriptions:: #Subs: %d", m_subscriptionList.count());
    int n = 0;
    for (cSubscription* s : snapshot())
    {
        ++n;
        SIP_TRACE(SIP_TRC_INFO, "deleteAllServiceStateSubscriptions:: deleting and notifying for Sub:%d", n);
        // With "terminated" and no reason, the NOTIFY carries the plain terminated state. This
        // ends subscriptions regardless of endpoint, white list or expiry.
        buildAndSendNotify(s, s->getDialog(), "", "terminated");
        const bool last = m_subscriptionList.count() <= 1;
        endSubscribeNotifySubscription(s, true);
        int rc = 0;
        if (last && cSipShmData::findSubscribeNotifyApplByKey(key.c_str(), rc) != this)
            return;
    }
}

namespace
{
// The re-check of the element or service package after its authorisation
// switch was turned off.
void snDeleteNonAuth(cSipSubscribeNotifyAppl& app, const std::list<cSubscription*>& subs, int kind, const std::string& reason,
                   const char* packageName, int32_t bit, const char* fn)
{
    // Copied before the loop because the application's own key disappears with it when its last
    // subscription ends.
    const std::string key = app.getKey();
    int n = 0;
    for (cSubscription* s : subs)
    {
        ++n;
        cSipDialogBase* d = s->getDialog();
        int32_t bits = 0;
        // The look-up returns true on failure. A missing dialog or a failed look-up clears the
        // bits, so the endpoint counts as not authorised.
        if (d == nullptr || findWhitelistForElementOrSevicePackage(d->getEndpointId(), bits))
            bits = 0;
        // A subscription is kept only if the kind's event name is the package in question and the
        // endpoint's bit for it is set. If the name differs, the bit does not count and the
        // subscription is not spared.
        if (std::strcmp(cSipSubscribeNotifyAppl::getEventName(kind), packageName) == 0 && (bits & bit) != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "%s:: Not deleting and notifying for Sub:%d", fn, n);
            continue;
        }
        // A subscription without dialog cannot be notified; it ends with
        // its expiry.
        if (d == nullptr)
            continue;
        // Checked after the white list but before any NOTIFY, so that a subscription of the other
        // process group is neither notified nor ended from here.
        if (!snOwnProcessGroup(d))
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Subscription and dialog DO NOT concern this process group. Will NOT proceed in handling the request");
            continue;
        }
        SIP_TRACE(SIP_TRC_INFO, "Subscription and dialog concern this process group. Proceeding in handling the request");
        app.buildAndSendNotify(s, d, reason, "");
        const bool last = app.m_subscriptionList.count() <= 1;
        app.endSubscribeNotifySubscription(s, true);
        int rc = 0;
        if (last && cSipShmData::findSubscribeNotifyApplByKey(key.c_str(), rc) != &app)
            return;
    }
}
} // namespace

void cSipSubscribeNotifyAppl::deleteNonElementStateAuthEPSubscriptions(int kind, std::string reason)
{
    // The list is copied before the call, so the helper can end subscriptions freely. The package
    // name has to match the text getEventName gives for the kind, or no endpoint is recognised as
    // authorised.
    snDeleteNonAuth(*this, snapshot(), kind, reason, "elementState", E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE,
                  "deleteNonElementStateAuthEPSubscriptions");
}

void cSipSubscribeNotifyAppl::deleteNonServiceStateAuthEPSubscriptions(int kind, std::string reason)
{
    // Differs from the element variant only in the package and its bit; both must be changed
    // together, as the bit is meaningful only for its own package.
    snDeleteNonAuth(*this, snapshot(), kind, reason, "serviceState", E911DAL::FE_PACKAGE_BIT_SERVICE_STATE,
                  "deleteNonServiceStateAuthEPSubscriptions");
}

void cSipSubscribeNotifyAppl::deleteNonQueueStateAuthEPSubscriptions(const std::string& queueUri)
{
    E911DAL::cQueueEndpointEntry entry;
    entry.setEsrpQueueUri(queueUri);
    std::list<int> allowed;
    // If the white list cannot be read, nobody is removed. This is the opposite of the element and
    // service checks, where a failed look-up counts as no authorisation.
    if (E911DAL::e911dalEsrpQueueEndpointModifier::getListEntryFromCache(entry, allowed) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to acquire the white list from the DALfor the Queue_Uri %s", queueUri.c_str());
        return;
    }
    const std::string key = getKey();
    for (cSubscription* s : snapshot())
    {
        cSipDialogBase* d = s->getDialog();
        const int ep = d != nullptr ? d->getEndpointId() : 0;
        bool listed = false;
        // With the allowed endpoints 3 and 7, a subscription of endpoint 5 is rejected and ended,
        // and one of endpoint 7 stays. An empty list that was read successfully ends every
        // subscription that has a dialog.
        for (int id : allowed)
            listed = listed || id == ep;
        if (listed || d == nullptr)
            continue;
        SIP_TRACE(SIP_TRC_INFO,
                  "The Epid[%d] has not valid subscription[unauthenticated] on queue_uri [%s] and it will be removed.", ep,
                  queueUri.c_str());
        buildAndSendNotify(s, d, "rejected", "");
        const bool last = m_subscriptionList.count() <= 1;
        endSubscribeNotifySubscription(s, true);
        int rc = 0;
        if (last && cSipShmData::findSubscribeNotifyApplByKey(key.c_str(), rc) != this)
            return;
    }
}

void cSipSubscribeNotifyAppl::endSubscribeNotifySubscription(cSubscription* sub, bool synchronise)
{
    // A null subscription skips the removal and leaves only the check for an empty list; callers
    // use that to drop an application nobody subscribed to.
    if (sub != nullptr && sub->getDialog() != nullptr)
    {
        // The delete record is built from the subscription and this application's key, so it must
        // be made before the removal. The decoder passes false, or the two nodes would send the
        // same removal back and forth.
        if (synchronise)
            subscribenotifyApplBulkSync(kSnOpDelete, sub);
        cSubscription::removeSubscription(sub, &m_subscriptionList);
    }
    // With the list empty, both timers are cancelled before the application is freed, so none is
    // left to expire for its key. The key is copied because the original lies in the memory being
    // freed. Callers must not use the object afterwards unless they know subscriptions remain.
    if (m_subscriptionList.count() < 1)
    {
        cancelSubscribeNotifyApplTimer();
        cancelSubscribeNotifyApplClientRefreshTimer();
        const std::string key = getKey();
        SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl %s has no subscription left: freed", key.c_str());
        cSipShmData::freeSubscribeNotifyApplByKey(key.c_str());
    }
}

// ---- state and the state timer ----------------------------------------------------

void cSipSubscribeNotifyAppl::publishEventState(int32_t state)
{
    // The old state has to be saved before it is overwritten. The change is copied to the partner,
    // but subscribers are not told here; that is the work of sendNotifyToAllContacts.
    m_previousState = m_currentState;
    m_currentState = state;
    SIP_TRACE(SIP_TRC_INFO, "publishEventState: new state: %d, old state: %d", m_currentState, m_previousState);
    syncFEState();
}

void cSipSubscribeNotifyAppl::syncFEState()
{
    if (setupSyncHeader() == 0)
        SIP_TRACE(SIP_TRC_INFO, "INFO: SubscribeNotify: Synced");
}

int cSipSubscribeNotifyAppl::createSubscribeNotifyApplTimer()
{
    // Cancelling first keeps one application from having two running timers, of which only the
    // newer id would be known.
    cancelSubscribeNotifyApplTimer();
    int32_t period = sipCmnControl.m_subscribeNotifyElementStateTimer;
    // A period outside 10000 to 300000 is replaced as a whole, not moved to the nearest limit:
    // 5000 and 400000 both become 60000, while 300000 itself is accepted.
    if (period < 10000 || period > 300000)
        period = 60000;
    // The timer carries the key and not the object's address, so the expiry has to look the
    // application up. A nonzero result is a failure, whereas this method itself returns 1 for a
    // started timer.
    if (sipVytTmCreateFastTimer(static_cast<eSipMsgId>(TIMER_SERVER), period, m_serverTimerId, nullptr, getKey(),
                                true))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could NOT start timer check for updated state");
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) SubscribeNotifyAppl Timer Started", getKey());
    return 1;
}

void cSipSubscribeNotifyAppl::cancelSubscribeNotifyApplTimer()
{
    static const VytTmTimerId kNone{};
    if (std::memcmp(&m_serverTimerId, &kNone, sizeof kNone) != 0)
        sipVytTmCancelFastTimer(static_cast<eSipMsgId>(TIMER_SERVER), m_serverTimerId);
    // Resetting the id makes a second cancel harmless; otherwise an id that may since belong to
    // another timer would be cancelled.
    m_serverTimerId = kNone;
}

// ---- partner node ------------------------------------------------------------------

int cSipSubscribeNotifyAppl::encodeSubscribeNotifyAppl(char*& cursor, int& length)
{
    // The encoders count room down and used up as they write. The caller's length is changed only
    // on full success, when it becomes the number of bytes written.
    int room = length;
    int used = 0;
    const auto fits = [&](int need, int tag) {
        if (room >= need)
            return true;
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", room, tag, need);
        return false;
    };
    // The order of the items is part of the format. The decoder insists on the key first, and it
    // needs the kind next, because an unknown application is created from it before the other
    // fields can be stored. The first failing step ends the chain.
    if (!fits(21, TAG_KEY) ||
        sipEncodeDecode::encodeStr(cursor, room, getKey(), static_cast<int>(strnlen(getKey(), 15)), TAG_KEY, used) != 0 ||
        !fits(8, TAG_KIND) || sipEncodeDecode::encodeObj(cursor, room, &m_kind, 4, TAG_KIND, used) != 0 ||
        !fits(38, TAG_EVENT_PARAM) ||
        sipEncodeDecode::encodeStr(cursor, room, m_eventParam, EVENT_PARAM_MAX, TAG_EVENT_PARAM, used) != 0 ||
        !fits(133, TAG_BRANCH) ||
        sipEncodeDecode::encodeStr(cursor, room, m_branch, BRANCH_MAX, TAG_BRANCH, used) != 0 ||
        !fits(36, TAG_DN) || sipEncodeDecode::encodeStr(cursor, room, m_dn, DN_MAX, TAG_DN, used) != 0 ||
        sipEncodeDecode::encodeObj(cursor, room, &m_currentState, 4, TAG_STATE, used) != 0)
        return 1;
    if (snServiceKind(m_kind) &&
        sipEncodeDecode::encodeStr(cursor, room, m_serviceName, NAME_LEN, TAG_SERVICE_NAME, used) != 0)
        return 1;
    if (snQueueKind(m_kind) &&
        (sipEncodeDecode::encodeObj(cursor, room, &m_queueLength, 4, TAG_QUEUE_LENGTH, used) != 0 ||
         sipEncodeDecode::encodeObj(cursor, room, &m_maxQueueLength, 4, TAG_QUEUE_MAX, used) != 0 ||
         sipEncodeDecode::encodeStr(cursor, room, m_queueUri, NAME_LEN, TAG_QUEUE_URI, used) != 0))
        return 1;
    // The base items come last and are counted separately from zero, so both counts are added for
    // the total.
    int baseUsed = 0;
    if (cSipBaseAppl::encode(cursor, baseUsed, room) != 0)
        return 1;
    length = used + baseUsed;
    return 0;
}

int cSipSubscribeNotifyAppl::encodeSync(char* buf, int room)
{
    // The result is the total number of bytes including the header, or -1 when the buffer is
    // missing or too small; there is no partial result.
    if (buf == nullptr || room < static_cast<int>(sizeof(cSyncHeader)))
        return -1;
    cSyncHeader h{};
    h.meDataType = eDataSubscribeNotifyAppl;
    h.meOperation = eOpSendSubscribeNotifyppl;
    h.miCount = 0;
    std::memcpy(buf, &h, sizeof h);
    char* cursor = buf + sizeof h;
    int length = room - static_cast<int>(sizeof h);
    if (encodeSubscribeNotifyAppl(cursor, length) != 0)
        return -1;
    return static_cast<int>(sizeof h) + length;
}

int cSipSubscribeNotifyAppl::setupSyncHeader()
{
    const int size = snImageSize(m_kind);
    if (size == 0)
        return 1;
    // The buffer has the full size for the kind, while only the encoded length goes to the queue.
    // Until it is queued it belongs to this method, which is why the error path frees it.
    char* buf = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(size)));
    if (buf == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "MEMORY ALLOCATION FAILED.");
        return 1;
    }
    const int len = encodeSync(buf, size);
    if (len < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SubscribeNotify Sync encoding error.");
        std::free(buf);
        return 1;
    }
    printSubscribeNotifyApplData();
    // The queue takes the buffer over.
    sipEncodeDecode::addToSyncQueue(buf, len, false);
    return 0;
}

int cSipSubscribeNotifyAppl::subscribenotifyApplBulkSync(int operation, cSubscription* sub)
{
    // The application's own record goes first. A subscription record names its application only by
    // key, and the decoder drops it if it finds no application under that key.
    const int rc = setupSyncHeader();
    if (rc != 0)
        return rc;
    SIP_TRACE(SIP_TRC_INFO, "Start syncing subscription information");
    // The 32 bytes are the sync header at the front, the tag at 12, the length at 14 and a 16-byte
    // key from 16 on. They repeat the start of an application record, so the same decoder can read
    // both.
    char prefix[32] = {};
    cSyncHeader h{};
    h.meDataType = eDataSubscribeNotifyAppl;
    h.meOperation = operation;
    h.miCount = 0;
    std::memcpy(prefix, &h, sizeof h);
    const int16_t tag = TAG_KEY;
    const int16_t len = 16;
    std::memcpy(prefix + 12, &tag, 2);
    std::memcpy(prefix + 14, &len, 2);
    // At most 15 characters are copied into the zeroed field, so the key always ends with a zero
    // byte within its 16 bytes.
    std::memcpy(prefix + 16, getKey(), strnlen(getKey(), 15));
    cSubscription::sipSubscriptionSync(static_cast<eSyncOp>(operation), sub, prefix, 32, &m_subscriptionList);
    return 0;
}

int cSipSubscribeNotifyAppl::bulkSync()
{
    if (cSipShmData::lockSubscribeNotifyAppl())
        return 1;
    // The lock is taken here because subscribenotifyApplBulkSync takes none itself; process_event
    // already holds it on its way there. The null subscription hands over the list without
    // singling out a member.
    const int rc = subscribenotifyApplBulkSync(kSnOpSend, nullptr);
    cSipShmData::unlockSubscribeNotifyAppl();
    return rc;
}

void cSipSubscribeNotifyAppl::printSubscribeNotifyApplData() const
{
    SIP_TRACE(SIP_TRC_DETAIL, "eOpSendSubscriptionData Object Data DN =%s SUBIDX = %s branch =%s State =%d", m_dn,
              getKey(), m_branch, m_currentState);
}

int cSipSubscribeNotifyAppl::decodeSync(const char* items, int len, int operation)
{
    const char* cursor = items;
    int length = len;
    // Without the store's pool nothing can be applied.
    if (pSipDynShmData == nullptr || pSipDynShmData->m_subscribeNotify == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipSubscribeNotifyAppl: no pool, partner record dropped");
        return 1;
    }
    // Held over the whole record, since decoding may find, create, change and free an application,
    // and these steps must not be mixed with an event's handling.
    if (cSipShmData::lockSubscribeNotifyAppl())
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipSubscribeNotifyAppl: lock failed, partner record dropped");
        return 1;
    }
    const int rc = decodeSubscribeNotifyAppl(cursor, length, operation);
    cSipShmData::unlockSubscribeNotifyAppl();
    return rc;
}

int cSipSubscribeNotifyAppl::decodeSubscribeNotifyAppl(const char*& cursor, int& length, int operation)
{
    const int total = length;
    int consumed = 0;
    sipEncodeDecode::Header item{};
    // Moves past an item header only if the value behind it is complete. With 10 bytes left, 6
    // remain after the header, so a length of 6 is accepted and 7 is refused. The cursor and the
    // consumed count must always move together.
    const auto readHeader = [&]() {
        if (total - consumed < 4)
            return false;
        std::memcpy(&item, cursor, 4);
        if (item.miLen < 0 || item.miLen > total - consumed - 4)
            return false;
        cursor += 4;
        consumed += 4;
        return true;
    };
    // Without the key in front, the record cannot be assigned to an application, so nothing of it
    // is applied.
    if (!readHeader() || item.meTag != TAG_KEY)
    {
        SIP_TRACE(SIP_TRC_ERROR, "eTagSubscribeNotifyApplIndex is old SubscribeNotify Key tag.");
        return 1;
    }
    char key[16];
    sipEncodeDecode::decodeStr(key, cursor, item.miLen, sizeof key);
    cursor += item.miLen;
    consumed += item.miLen;
    int rc = 0;
    cSipSubscribeNotifyAppl* app = cSipShmData::findSubscribeNotifyApplByKey(key, rc);
    // An unknown key is not an error yet: the kind item that follows may create the application.
    if (rc != cSipShmData::SUCCESS)
        app = nullptr;
    while (consumed < total)
    {
        // A cut-off item ends the decoding, but the fields already stored stay in effect.
        if (!readHeader())
            return 0;
        const char* value = cursor;
        const int n = item.miLen;
        if (item.meTag == TAG_SUBSCRIPTION)
        {
            // A subscription cannot create its application, because its record carries a key but
            // no kind.
            if (app == nullptr)
                return 0;
            int all = total;
            cSubscription* s = cSubscription::decodeSubscriptionOrDialog(
                all, consumed, cursor, static_cast<eSyncOp>(operation), item, &app->m_subscriptionList, true);
            if (operation == kSnOpDelete)
            {
                // False keeps the removal from being sent back to the node it came from. The call
                // may also free the application when this was its last subscription.
                if (s != nullptr)
                    app->endSubscribeNotifySubscription(s, false);
            }
            else if (s != nullptr && s->getDialog() != nullptr)
                s->getDialog()->m_parent.Set(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL,
                                            cSipShmPtr::GetIndex(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, app));
            if (s != nullptr)
                s->m_parent.Set(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, cSipShmPtr::GetIndex(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, app));
            return 0;
        }
        // The base class reads its own item headers, so the header just taken is given back before
        // the cursor is handed to it.
        if (item.meTag == cSipBaseAppl::TAG_STATE_TIME)
        {
            // The base items run to their end item.
            cursor -= 4;
            consumed -= 4;
            const int before = consumed;
            if (app != nullptr)
                app->cSipBaseAppl::decode(cursor, total, consumed);
            else
            {
                // Without an application the base items are decoded into a throwaway object, just
                // to move the cursor past them.
                cSipSubscribeNotifyAppl scratch;
                scratch.cSipBaseAppl::decode(cursor, total, consumed);
            }
            // A base item the base refused ends the message.
            if (consumed <= before)
                return 0;
            continue;
        }
        switch (item.meTag)
        {
        case TAG_KIND:
        {
            // A kind of the wrong size is not read; leaving the switch still skips its bytes
            // below.
            if (n != 4)
                break;
            int32_t kind = 0;
            std::memcpy(&kind, value, 4);
            // Created only for an unknown key, and never for a delete, where there would be
            // nothing to end.
            if (app == nullptr && operation != kSnOpDelete && kind >= 1 && kind <= 6)
            {
                // Reverses the building of the key: "542" with kind 5 gives the id 42. Only kinds
                // 1 and 5 carry an id here; for the others the key is the bare digit.
                int32_t id = 0;
                if ((kind == 1 || kind == 5) && key[0] != '\0')
                    id = static_cast<int32_t>(std::strtol(key + 1, nullptr, 10));
                app = getNewSubscribeNotifyAppl(kind, id, "");
                // The key "742" with kind 5 would create "542", a different application. It is
                // ended again without a sync, which frees it because its list is empty.
                if (app != nullptr && std::strcmp(app->getKey(), key) != 0)
                {
                    // The received key does not follow from its kind: the
                    // made application is not the one meant.
                    SIP_TRACE(SIP_TRC_ERROR, "SubscribeNotify key %s does not match kind %d", key, kind);
                    app->endSubscribeNotifySubscription(nullptr, false);
                    app = nullptr;
                }
            }
            // With no application found or made, the remaining items have nowhere to go, so the
            // record ends here without an error.
            if (app == nullptr)
                return 0;
            break;
        }
        case TAG_EVENT_PARAM:
            // The decoder is given the size of the target field along with the received length,
            // since that length comes from the partner and may exceed the field.
            if (app != nullptr)
                sipEncodeDecode::decodeStr(app->m_eventParam, value, n, sizeof app->m_eventParam);
            break;
        case TAG_BRANCH:
            if (app != nullptr)
                sipEncodeDecode::decodeStr(app->m_branch, value, n, sizeof app->m_branch);
            break;
        case TAG_DN:
            if (app != nullptr)
                sipEncodeDecode::decodeStr(app->m_dn, value, n, sizeof app->m_dn);
            break;
        case TAG_SERVICE_NAME:
            if (app != nullptr)
                sipEncodeDecode::decodeStr(app->m_serviceName, value, n, sizeof app->m_serviceName);
            break;
        case TAG_QUEUE_URI:
            if (app != nullptr)
                sipEncodeDecode::decodeStr(app->m_queueUri, value, n, sizeof app->m_queueUri);
            break;
        case TAG_STATE:
            // Only a value of exactly 4 bytes is copied into the integer. The previous state is
            // not part of the record and keeps its local value.
            if (app != nullptr && n == 4)
                std::memcpy(&app->m_currentState, value, 4);
            break;
        case TAG_QUEUE_LENGTH:
            if (app != nullptr && n == 4)
                std::memcpy(&app->m_queueLength, value, 4);
            break;
        case TAG_QUEUE_MAX:
            if (app != nullptr && n == 4)
                std::memcpy(&app->m_maxQueueLength, value, 4);
            break;
        // An unknown item is reported and then skipped by its length, so the items after it are
        // still applied.
        default: SIP_TRACE(SIP_TRC_ERROR, "UNKNOWN TAG %d of len %d Rcvd", item.meTag, n); break;
        }
        cursor += n;
        consumed += n;
    }
    return 0;
}
