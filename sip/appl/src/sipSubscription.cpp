// The subscription record: pool, lists and look-ups, the randomized expiry,
// the common validation of an incoming SUBSCRIBE, the timer hand-over to the
// owning application and the thread selector's session-request test.
#include "sipSubscription.h"

#include "XlaContactAddr.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipDynShm.h"
#include "sipDynShmData.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipWarningHeader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace
{
// The record's name in its traces: its endpoint address.
const char* subName(const cSubscription* sub)
{
    // A null record gives an empty text, so traces can pass the result to %s unchecked.
    return sub != nullptr ? sub->m_epAddr : "";
}

const char* listName(const cDynShmLinkedList<cSubscription>* list)
{
    return list != nullptr ? list->m_name : "";
}

// Walks the list from its first record, at most its count of records,
// stopping at a missing link: the first record that matches.
template <typename F>
cSubscription* firstMatch(cDynShmLinkedList<cSubscription>* list, F&& matches)
{
    // A null list counts as an empty one, which is why the finders below pass their list on
    // without testing it.
    if (list == nullptr)
        return nullptr;
    cSubscription* sub = list->first();
    // The count bounds the walk, so links that run in a circle cannot keep it going: with a count
    // of 3 it looks at three records at most.
    for (int32_t visited = 0; sub != nullptr && visited < list->count(); ++visited)
    {
        if (matches(*sub))
            return sub;
        sub = cDynShmLinkedList<cSubscription>::nextOf(sub);
    }
    return nullptr;
}

// The dialog of a pool handle, or null when it is not in use.
cSipDialogBase* dialogAt(const cDynShmPtr& handle)
{
    // A negative index marks a handle without a dialog. The look-up's result code is dropped, so
    // callers see only the dialog or null.
    if (handle.m_index < 0)
        return nullptr;
    int rc = 0;
    return cSipShmData::findDialogByIndex(handle.m_index, rc);
}
} // namespace

// ---- record ---------------------------------------------------------------------------

cSubscription::cSubscription() noexcept
{
    init();
}

// The list links and the dialog handle are copied onto themselves and the
// event-handler base keeps its parent: nothing of the record changes but the
// vtable pointer.
// The copies read what the element already holds, on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
cSubscription::cSubscription(sDynShmRestore restore) noexcept
    : cDynShmListObject<cSubscription>(*static_cast<cDynShmListObject<cSubscription>*>(this)),
      cSipEventHandler(restore), m_dialog(static_cast<const cSubscription*>(this)->m_dialog)
{
}
#pragma GCC diagnostic pop

// Brings every field to its start value, so nothing of an earlier use of the record stays behind.
// It only overwrites: it does not take the record out of a list and does not end its dialog.
void cSubscription::init() noexcept
{
    m_parent.Init();
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    m_dialog = cDynShmPtr{};
    m_subscr_state = eTrying;
    m_isClient = false;
    std::memset(m_dn, 0, sizeof m_dn);
    std::memset(m_eventStr, 0, sizeof m_eventStr);
    m_invoked = false;
    m_expiryTime = 0;
    m_duration = 0;
    std::memset(m_epAddr, 0, sizeof m_epAddr);
    m_epPort = 0;
    m_notifyIdx = 0;
    // The unset key is -1, which leaves 0 usable as a key. A findSubWithKey for -1 matches records
    // whose key was not set.
    m_dialogIdx = -1;
    m_toggleType = 0;
    std::memset(m_queueUri, 0, sizeof m_queueUri);
}

// Copies at most size - 1 characters and always ends the text: with size 4, "abcdef" becomes
// "abc". A null text gives an empty string; a null target or a size below 1 changes nothing.
void cSubscription::copyText(char* to, int size, const char* text)
{
    if (to == nullptr || size <= 0)
        return;
    int i = 0;
    for (; text != nullptr && i < size - 1 && text[i] != '\0'; ++i)
        to[i] = text[i];
    to[i] = '\0';
}

// Only the timer expiry has an effect. The record passes it to its parent as a
// subscription-expired event with itself as the data, and neither frees itself nor changes its
// state; that is left to the parent. The return value is 0 in each case.
int cSubscription::process_event(cSipEvent& event)
{
    if (event.m_eventId != cSipEvent::eTimerExpired)
        return 0;
    cSipEventHandler* parent = m_parent.Get();
    if (parent == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Subscription timer expired, but the subscription has no parent.", m_epAddr);
        return 0;
    }
    generateEvent(parent, cSipEvent::eSubscriptionExpired, this);
    return 0;
}

// Stores the state without checking the transition, so callers decide which changes are allowed.
void cSubscription::setSubscriptionState(eSubState state)
{
    m_subscr_state = state;
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) m_subscr_state = %s.", m_epAddr, stateName(state));
}

// Takes a plain integer, so a value outside the enumeration can be traced too; it gives "INVALID".
const char* cSubscription::stateName(int32_t state)
{
    switch (state)
    {
    case eTrying: return "trying";
    case eActive: return "active";
    case ePending: return "pending";
    case eTerminating: return "terminating";
    case eTerminated: return "terminated";
    default: return "INVALID";
    }
}

const char* cSubscription::toggleTypeName(int32_t type)
{
    switch (type)
    {
    case 124: return "MakeBusy";
    case 125: return "StopHunt";
    case 211: return "KeysetPrivacy";
    case 224: return "SILM_whisper";
    case 226: return "SILM_bargeIn";
    // Both types share one name, so the name cannot be turned back into the type.
    case 251:
    case 254: return "CID_suppression";
    default: return "NotAToggleSub";
    }
}

// Looks the dialog up anew on each call, because the record keeps a pool handle and no pointer.
// Null means that no dialog is set or that the look-up found none, so check the result.
cSipDialogBase* cSubscription::getDialog() const
{
    return dialogAt(m_dialog);
}

// Stores the dialog as its pool index. The handle is reset first, so with a null dialog nothing of
// the old one remains. The old dialog is not ended here; verifySubscription does that before it
// calls this method.
void cSubscription::setDialog(cSipDialogBase* dialog)
{
    m_dialog = cDynShmPtr{};
    m_dialog.m_type = DYN_SHM_DIALOG_BASE;
    if (dialog != nullptr && pSipDynShmData != nullptr)
        m_dialog.m_index = pSipDynShmData->getDialogIndex(dialog);
}

// ---- pool ---------------------------------------------------------------------------------

cSubscription* getNewSubscription()
{
    cSubscription* sub = getSubscriptionFromFreePool();
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to NEW a subscription");
        return nullptr;
    }
    return sub;
}

// Gives the record back to the pool if it belongs there; null or a pointer without a pool index is
// ignored. The result is 0 either way and does not tell whether anything was freed. The record
// must already be off its list, as removeSubscription takes care of.
int freeSubscription(cSubscription* subscription)
{
    if (subscription == nullptr || pSipDynShmData == nullptr || pSipDynShmData->getSubscriptionIndex(subscription) < 0)
        return 0;
    addSubscriptionToFreePool(subscription);
    return 0;
}

// The same two methods get a 481 from getThreadId when neither a transaction nor a call context
// gives them a thread.
bool isSessionSpecificRequest(int msgId)
{
    return msgId == SIP_MSG_INFO || msgId == SIP_MSG_BYE;
}

// ---- randomized expiry ------------------------------------------------------------------

int cSubscription::getRandomizedExpireTime(int requested, int minimum)
{
    // An expiry of 0 ends a subscription and has to stay 0. A value at or below the minimum leaves
    // no room to go lower, so it is returned as it came.
    if (requested == 0 || requested <= minimum || !sipControl.m_start.randomizeSubscribeExpiration)
        return requested;
    try
    {
        // The setting is a fraction, not a percentage: 0.5 allows up to half the requested time to
        // be taken off, while 50 is rejected and leaves the time unchanged.
        const double p = sipCmnControl.m_randomizeExpiration;
        if (p < 0.0 || p > 1.0)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Invalid randomization percentage %f, must be between 0-1. Expire randomization not done.", p);
            return requested;
        }
        // Lower end of the range. With 3600 requested and 0.5 it is 1800; a minimum of 2000 would
        // raise it to 2000.
        int low = requested - static_cast<int>(static_cast<double>(requested) * p);
        if (low < minimum)
            low = minimum;
        // Scales the random number to a fraction below 1, given a RAND_MAX of 2147483647. The + 1
        // in the next step makes the requested time itself reachable: from 1800 to 3600 the span
        // is 1801, and a fraction of 0.5 gives 1800 + 900 = 2700.
        const double f = static_cast<double>(std::rand()) * (1.0 / 2147483648.0);
        const int result = low + static_cast<int>(static_cast<double>(requested - low + 1) * f);
        SIP_TRACE(SIP_TRC_DETAIL,
                  "SUBSCRIBE RANDOM EXPIRES VALUE: requested = %d, min = %d, system min = %d, randomized = %d",
                  requested, low, minimum, result);
        return result;
    }
    catch (...)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exception randomizing subscription expire time, requested val = %d, min = %d",
                  requested, minimum);
        return requested;
    }
}

// ---- SUBSCRIBE validation -------------------------------------------------------------------

bool cSubscription::verifySubscription(sip_msg_struct_t* msg, cSipDialogBase* dialog, cSubscription* sub,
                                       const std::string& expectedEvent, const std::string& acceptSubtype,
                                       int minExpires)
{
    // False means that the request passed and the caller may go on. True means that it is finished
    // here: it was refused with a response, or there was no message or dialog to check, in which
    // case nothing is sent.
    cSip* sip = msg != nullptr ? msg->pSipObject : nullptr;
    if (sip == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "verifySubscription: no %s - request not checked", sip == nullptr ? "message" : "dialog");
        return true;
    }
    // Kept so that a refused request leaves an existing dialog in the state it had on entry.
    const int32_t savedState = dialog->getDialogState();
    const auto addrType = static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType);
    // An empty status means that no check has failed yet. Each later check runs only while it is
    // empty, so the first failure decides the response.
    std::string status;
    std::string headers;
    auto warning = [&](const std::string& text) { constructWarningHeader(headers, WARN_MISCELLANEOUS, text.c_str(), addrType, true); };

    if (!sip->eventExists())
    {
        SIP_TRACE(SIP_TRC_ERROR, "Missing event header - respond with 489 - Bad request");
        status = "489";
        warning("Missing Event header.");
    }
    else if (sip->getEventType() != expectedEvent)
    {
        status = "489";
        warning("Invalid Event header. Event header should have the value " + expectedEvent + ".");
    }
    // The Accept check applies only when the caller names a subtype and the request carries the
    // header; a request without Accept passes.
    if (status.empty() && !acceptSubtype.empty() && sip->acceptExists())
    {
        bool accepted = false;
        sip->accept_iter_begin();
        while (!accepted && sip->accept_iter_not_done())
            accepted = sip->accept_iter_get_type() == "application" && sip->accept_iter_get_subtype() == acceptSubtype;
        if (!accepted)
        {
            status = "403";
            warning("Invalid accept header in message. Should be " + acceptSubtype);
        }
    }
    if (status.empty() && minExpires > 0 && sip->expiresExists())
    {
        const int32_t expires = sip->getExpiresDeltaSeconds();
        // With a minimum of 60, an expiry of 30 is refused with 423 and "Min-Expires: 60", while
        // 60 passes. 0 passes as well, because it asks for the end of the subscription.
        if (expires != 0 && expires < minExpires)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Expiry time is less than configured value [%d] ", minExpires);
            status = "423";
            // This assigns and does not append, so it has to come before the warning, which is
            // added to the same header text.
            headers = "Min-Expires: " + std::to_string(minExpires) + "\r\n";
            warning("Expiry time is less than configured value[" + std::to_string(minExpires) + "].");
        }
    }
    if (status.empty())
    {
        const bool created = msg->m_dialogCreated;
        if (sub != nullptr)
        {
            // Three outcomes: the same dialog needs nothing, a newly created dialog replaces the
            // old one, and an existing but different dialog is a mismatch. The replacement happens
            // before the method returns false, so an accepted request can leave the subscription
            // changed.
            cSipDialogBase* own = sub->getDialog();
            if (own == dialog)
            {
                // The request came in the subscription's own dialog.
            }
            else if (created)
            {
                // A new SUBSCRIBE for a known subscription: it moves to the
                // new dialog, the old one ends.
                if (own != nullptr)
                    own->terminate(nullptr);
                sub->setDialog(dialog);
            }
            else
            {
                SIP_TRACE(SIP_TRC_ERROR, "Dialog in subscription doesn't match dialog sent - respond with 500 ");
                status = "500 Inconsistency - ";
                constructRetryAfterHeader(headers, 3, nullptr, true);
                warning("Subscription and Dialog mismatch.");
            }
        }
        else if (!created)
        {
            SIP_TRACE(SIP_TRC_ERROR, "No subscription found. Dialog not newly created - respond with 500 ");
            status = "500 Inconsistency - ";
            constructRetryAfterHeader(headers, 3, nullptr, true);
            warning("No Subscription found. Call ID belongs to existing Dialog.");
        }
    }
    if (status.empty())
        return false;

    cMidDialogSendMsgData data;
    data.setViaInfoAndAddDefContentLenHdr(sip, status.c_str());
    data.m_cseqMethod = "SUBSCRIBE";
    data.m_headers = headers;
    data.m_detailedTrace = (msg->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    data.m_traceId = static_cast<int32_t>(msg->m_traceCallId);
    // A 4xx goes as a 4xx send event, the others as 5xx; the dialog builds
    // the same response for both.
    const int code = std::atoi(status.c_str());
    // atoi reads just the leading digits, so "500 Inconsistency - " gives 500 and goes as a 5xx
    // event, while "423" goes as a 4xx.
    const int32_t eventId = code >= 400 && code < 500 ? cSipEvent::eSend4XX : cSipEvent::eSend5XX;
    generateAndProcessEvent(dialog, eventId, &data, nullptr);
    // A dialog created by the refused request has no further use and is ended. One that existed
    // before lives on with its saved state.
    if (msg->m_dialogCreated)
        dialog->terminate(nullptr);
    else
        dialog->setDialogState(savedState);
    return true;
}

// ---- lists ----------------------------------------------------------------------------------

cSubscription* cSubscription::createNewSubscription(const char* epAddr, uint16_t epPort,
                                                    cDynShmLinkedList<cSubscription>* list)
{
    return createNewSubscription(epAddr, epPort, nullptr, list);
}

cSubscription* cSubscription::createNewSubscription(const char* epAddr, uint16_t epPort, const char* queueUri,
                                                    cDynShmLinkedList<cSubscription>* list)
{
    // Tested before a record is taken from the pool; a record taken without a list to hold it
    // would be lost.
    if (list == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Sub-ERROR: no list for a new Subscription");
        return nullptr;
    }
    cSubscription* sub = getNewSubscription();
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Sub-ERROR: Failed to get new Subscription");
        return nullptr;
    }
    sub->setEpAddr(epAddr);
    sub->m_epPort = epPort;
    if (queueUri != nullptr)
        sub->setQueueUri(queueUri);
    // New records go to the front, where the look-ups start, so of two records with the same
    // address and port the newer one is found. Dialog, key and parent are not set here and remain
    // for the caller.
    list->addFront(cDynShmResolve<cSubscription>::handleOf(sub));
    SIP_TRACE(SIP_TRC_DETAIL, "adding new subscription to link list. count = %d", list->count());
    return sub;
}

cSubscription* cSubscription::findSubWithKey(int key, cDynShmLinkedList<cSubscription>* list)
{
    cSubscription* sub = firstMatch(list, [&](const cSubscription& s) { return s.m_dialogIdx == key; });
    if (sub != nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Found Subscription with key %d", listName(list), key);
    else
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Didn't find in list with key %d", listName(list), key);
    return sub;
}

// With a dialog, finds the record whose handle holds its pool index. With null, finds the first
// record without a dialog, including one whose handle no longer leads to a dialog.
cSubscription* cSubscription::findSubWithDialog(cSipDialogBase* dialog, cDynShmLinkedList<cSubscription>* list)
{
    // Worked out once before the walk, as it is the same for each record.
    const int32_t index = dialog == nullptr || pSipDynShmData == nullptr ? -1 : pSipDynShmData->getDialogIndex(dialog);
    cSubscription* sub = firstMatch(list, [&](const cSubscription& s) {
        if (dialog == nullptr)
            return s.getDialog() == nullptr;
        // The test for a negative index keeps a dialog that is not in the pool from matching
        // records whose handle is unset.
        return index >= 0 && s.m_dialog.m_index == index;
    });
    if (sub != nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) found the Subscription in list with dialog.", listName(list));
    else
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Didn't find the Subscription in list with dialog.", listName(list));
    return sub;
}

cSubscription* cSubscription::findSubByEpAddr(const char* epAddr, uint16_t epPort,
                                              cDynShmLinkedList<cSubscription>* list)
{
    // A null address is compared as an empty text, so it matches only records without an address.
    const char* addr = epAddr != nullptr ? epAddr : "";
    cSubscription* sub = firstMatch(
        list, [&](const cSubscription& s) { return s.m_epPort == epPort && std::strcmp(s.m_epAddr, addr) == 0; });
    if (sub == nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "Sub not found.");
    return sub;
}

// Like findSubByEpAddr, but the directory number must be equal too, which tells apart several
// records of one endpoint. A null number matches only a record with an empty one.
cSubscription* cSubscription::findTogSubByEpAddr(const char* epAddr, uint16_t epPort, const char* dn,
                                                 cDynShmLinkedList<cSubscription>* list)
{
    const char* addr = epAddr != nullptr ? epAddr : "";
    const char* number = dn != nullptr ? dn : "";
    cSubscription* sub = firstMatch(list, [&](const cSubscription& s) {
        return s.m_epPort == epPort && std::strcmp(s.m_epAddr, addr) == 0 && std::strcmp(s.m_dn, number) == 0;
    });
    if (sub == nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "Sub not found.");
    return sub;
}

cSubscription* cSubscription::findSubByEpAddrAndQueueUri(const char* epAddr, uint16_t epPort, std::string queueUri,
                                                         cDynShmLinkedList<cSubscription>* list)
{
    const char* addr = epAddr != nullptr ? epAddr : "";
    cSubscription* sub = firstMatch(list, [&](const cSubscription& s) {
        // Address and port must be equal, but the stored queue URI only has to contain the given
        // text. An empty text therefore matches any record of the endpoint.
        return s.m_epPort == epPort && std::strcmp(s.m_epAddr, addr) == 0 &&
               std::strstr(s.m_queueUri, queueUri.c_str()) != nullptr;
    });
    if (sub == nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "Sub not found.");
    return sub;
}

// Takes the record off the list, ends its dialog and frees it, in that order: the dialog is
// reached through the record, so it has to be ended before the record returns to the pool. The
// pointer must not be used after a successful call.
void cSubscription::removeSubscription(cSubscription* sub, cDynShmLinkedList<cSubscription>* list)
{
    // If the record cannot be taken off this list, nothing else is touched: its dialog goes on and
    // it is not freed, since another list may still link to it.
    if (list == nullptr || list->remove(sub) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Unable to remove subscription from link list.", subName(sub));
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Successfully removed subscription from link list.", subName(sub));
    if (cSipDialogBase* dialog = sub->getDialog(); dialog != nullptr)
        dialog->terminate(nullptr);
    freeSubscription(sub);
}
