// The subscription record: pool, lists and look-ups, the randomized expiry,
// the common validation of an incoming SUBSCRIBE, the timer hand-over to the
// owning application and the thread selector's session-request test.
#include "sipSubscription.h"

#include "RssKeysetInfo.h"
#include "XlaContactAddr.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnUtils.h"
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
const char* subTraceName(const cSubscription* sub)
{
    return sub != nullptr ? sub->m_epAddr : "";
}

const char* subListName(const cDynShmLinkedList<cSubscription>* list)
{
    return list != nullptr ? list->m_name : "";
}

// Walks the list from its first record, at most its count of records,
// stopping at a missing link: the first record that matches.
template <typename F>
cSubscription* subFirstMatch(cDynShmLinkedList<cSubscription>* list, F&& matches)
{
    // A null list is treated as empty, so the find functions need no test of their own. The bound
    // by count ends the walk even if the links form a ring. With several matches the one nearest
    // the front wins.
    if (list == nullptr)
        return nullptr;
    cSubscription* sub = list->first();
    for (int32_t visited = 0; sub != nullptr && visited < list->count(); ++visited)
    {
        if (matches(*sub))
            return sub;
        sub = cDynShmLinkedList<cSubscription>::nextOf(sub);
    }
    return nullptr;
}

// The dialog of a pool handle, or null when it is not in use.
cSipDialogBase* subDialogAt(const cDynShmPtr& handle)
{
    // A negative index marks a handle without dialog. The result code is not passed on; callers
    // see just the null pointer.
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

// Brings the record to its unused state. It also clears the list links, so it must not run on a
// record that is still in a list: the records behind it would be cut off.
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
    // -1 rather than 0, so that a fresh record is not found by findSubWithKey for key 0.
    m_dialogIdx = -1;
    m_toggleType = 0;
    m_failedNotifyCnt = 0;
    std::memset(m_queueUri, 0, sizeof m_queueUri);
}

// Cuts the text to fit and terminates it: with size 4, "abcdef" is stored as "abc". A null text
// stores an empty one. Bytes behind the NUL are left as they were.
void cSubscription::copyText(char* to, int size, const char* text)
{
    if (to == nullptr || size <= 0)
        return;
    int i = 0;
    for (; text != nullptr && i < size - 1 && text[i] != '\0'; ++i)
        to[i] = text[i];
    to[i] = '\0';
}

// A record does not act on its own expiry. It passes itself to its parent as eSubscriptionExpired
// and leaves its state and list place alone. Other events are ignored, and 0 is returned in each
// case.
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

// Changes the local record only. A caller that wants the partner node to know must start a
// synchronisation afterwards.
void cSubscription::setSubscriptionState(eSubState state)
{
    m_subscr_state = state;
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) m_subscr_state = %s.", m_epAddr, stateName(state));
}

// Takes a plain number because decode stores a received state without a range check; a value
// outside the enum is shown as "INVALID".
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
    case 251:
    case 254: return "CID_suppression";
    default: return "NotAToggleSub";
    }
}

// The record keeps a pool index, not a pointer, so the dialog is looked up at each call. Callers
// must expect null even after setDialog, when the dialog is no longer in use.
cSipDialogBase* cSubscription::getDialog() const
{
    return subDialogAt(m_dialog);
}

// Replaces the handle without ending the dialog it pointed to. verifySubscription and decode
// terminate the former dialog themselves. With a null dialog or without the shared memory the
// index keeps its default.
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
    // The record comes out of a fixed pool, so null is a normal answer under load and callers have
    // to handle it.
    cSubscription* sub = getSubscriptionFromFreePool();
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to NEW a subscription");
        return nullptr;
    }
    return sub;
}

// Ignores null and pointers that are not from the pool, and returns 0 either way. It does not
// unlink: the record must have left its list before, as in removeSubscription, or the list would
// lead into the free pool.
int freeSubscription(cSubscription* subscription)
{
    if (subscription == nullptr || pSipDynShmData == nullptr || pSipDynShmData->getSubscriptionIndex(subscription) < 0)
        return 0;
    addSubscriptionToFreePool(subscription);
    return 0;
}

bool isSessionSpecificRequest(int msgId)
{
    return msgId == SIP_MSG_INFO || msgId == SIP_MSG_BYE;
}

// ---- randomized expiry ------------------------------------------------------------------

int cSubscription::getRandomizedExpireTime(int requested, int minimum)
{
    // An expiry of 0 ends a subscription in SIP and must stay 0. Values at or below the minimum
    // leave no room to shorten and come back unchanged, even when too small; verifySubscription is
    // what rejects those.
    if (requested == 0 || requested <= minimum || !sipControl.m_start.randomizeSubscribeExpiration)
        return requested;
    try
    {
        const double p = sipCmnControl.m_randomizeExpiration;
        if (p < 0.0 || p > 1.0)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Invalid randomization percentage %f, must be between 0-1. Expire randomization not done.", p);
            return requested;
        }
        // The configured share is taken off to get the lower end. For 3600 with 0.25 low is 2700.
        // For 100 with 0.25 and a minimum of 90 it would be 75 and is raised to 90.
        int low = requested - static_cast<int>(static_cast<double>(requested) * p);
        if (low < minimum)
            low = minimum;
        // Scales by 2 to the power of 31, so f stays below 1 where rand() returns 31-bit values.
        const double f = static_cast<double>(std::rand()) * (1.0 / 2147483648.0);
        // The added 1 makes the requested value itself reachable. With low 2700 and requested 3600
        // the span is 901; f = 0.5 adds 450 and gives 3150. The result does not exceed what was
        // requested.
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
    // The result true means that the request is finished, either answered with an error here or
    // impossible to check, and the caller must stop. False means that it passed and the caller
    // goes on to accept it.
    cSip* sip = msg != nullptr ? msg->pSipObject : nullptr;
    if (sip == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "verifySubscription: no %s - request not checked", sip == nullptr ? "message" : "dialog");
        return true;
    }
    // Kept because sending the error response goes through the dialog's event handling; a dialog
    // that existed before gets this state back at the end.
    const int32_t savedState = dialog->getDialogState();
    const auto addrType = static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType);
    std::string status;
    std::string headers;
    auto warning = [&](const std::string& text) { constructWarningHeader(headers, WARN_MISCELLANEOUS, text.c_str(), addrType, true); };

    // The checks run in a fixed order and each later one needs an empty status, so the first
    // failure decides the answer.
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
    // The Accept check is skipped when the header is missing or the caller expects no particular
    // subtype; neither is an error.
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
        // An expiry of 0 passes as an unsubscribe. With a minimum of 60, 30 is answered with 423,
        // while 0, 60 and a missing Expires header pass.
        if (expires != 0 && expires < minExpires)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Expiry time is less than configured value [%d] ", minExpires);
            status = "423";
            // Assigned before the warning is built on the same string; the other way round this
            // assignment would wipe the warning.
            headers = "Min-Expires: " + std::to_string(minExpires) + "\r\n";
            warning("Expiry time is less than configured value[" + std::to_string(minExpires) + "].");
        }
    }
    // Last comes the fit of dialog and subscription. This is done after the other checks because
    // it can end the old dialog and change the record, which a request rejected for its headers
    // must not cause.
    if (status.empty())
    {
        const bool created = msg->m_dialogCreated;
        if (sub != nullptr)
        {
            // The record may have no dialog at all. A newly created dialog is then simply
            // attached, whereas a request in an existing dialog counts as a mismatch.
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
                // The old dialog has to be ended before this line, since setDialog overwrites the
                // handle that leads to it.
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
            // A request inside an existing dialog should refresh a known subscription, and there
            // is none. Without a subscription but with a new dialog nothing is wrong: that is a
            // first SUBSCRIBE, and the caller creates the record.
            SIP_TRACE(SIP_TRC_ERROR, "No subscription found. Dialog not newly created - respond with 500 ");
            status = "500 Inconsistency - ";
            constructRetryAfterHeader(headers, 3, nullptr, true);
            warning("No Subscription found. Call ID belongs to existing Dialog.");
        }
    }
    if (status.empty())
        return false;

    // From here on the request is rejected. The event data lives on the stack, which fits because
    // the event is processed within the call below.
    cMidDialogSendMsgData data;
    data.setViaInfoAndAddDefContentLenHdr(sip, status.c_str());
    data.m_cseqMethod = "SUBSCRIBE";
    data.m_headers = headers;
    data.m_detailedTrace = (msg->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    data.m_traceId = static_cast<int32_t>(msg->m_traceCallId);
    // A 4xx goes as a 4xx send event, the others as 5xx; the dialog builds
    // the same response for both.
    const int code = std::atoi(status.c_str());
    const int32_t eventId = code >= 400 && code < 500 ? cSipEvent::eSend4XX : cSipEvent::eSend5XX;
    generateAndProcessEvent(dialog, eventId, &data, nullptr);
    // A dialog made for this request alone has no further use and is ended. One that existed
    // before goes back to its saved state, so a rejected refresh does not harm it.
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
    if (list == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Sub-ERROR: no list for a new Subscription");
        return nullptr;
    }
    // The caller gets a record that is already linked; it belongs to the list until
    // removeSubscription takes it out. No check is made for an existing record with the same
    // address and port.
    cSubscription* sub = getNewSubscription();
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Sub-ERROR: Failed to get new Subscription");
        return nullptr;
    }
    // The fields are filled in before the record is linked, so a look-up in the list does not meet
    // it without its address. The DN stays empty here and is set later, for instance by decode.
    sub->setEpAddr(epAddr);
    sub->m_epPort = epPort;
    if (queueUri != nullptr)
        sub->setQueueUri(queueUri);
    // New records go to the front, so among records with the same address and port a look-up
    // returns the newest.
    list->addFront(cDynShmResolve<cSubscription>::handleOf(sub));
    SIP_TRACE(SIP_TRC_DETAIL, "adding new subscription to link list. count = %d", list->count());
    return sub;
}

// The key is compared with m_dialogIdx, which starts at -1; key -1 therefore finds the first
// record that has no index yet.
cSubscription* cSubscription::findSubWithKey(int key, cDynShmLinkedList<cSubscription>* list)
{
    cSubscription* sub = subFirstMatch(list, [&](const cSubscription& s) { return s.m_dialogIdx == key; });
    if (sub != nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Found Subscription with key %d", subListName(list), key);
    else
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Didn't find in list with key %d", subListName(list), key);
    return sub;
}

cSubscription* cSubscription::findSubWithDialog(cSipDialogBase* dialog, cDynShmLinkedList<cSubscription>* list)
{
    // Worked out once before the walk; the records are then compared by pool index without
    // resolving their dialogs.
    const int32_t index = dialog == nullptr || pSipDynShmData == nullptr ? -1 : pSipDynShmData->getDialogIndex(dialog);
    cSubscription* sub = subFirstMatch(list, [&](const cSubscription& s) {
        // A null dialog asks for the first record without a live dialog, and that includes a
        // handle whose dialog is no longer in use.
        if (dialog == nullptr)
            return s.getDialog() == nullptr;
        // The test for 0 or more keeps a dialog that is not in the pool, with index -1, from
        // matching records whose handle is empty.
        return index >= 0 && s.m_dialog.m_index == index;
    });
    if (sub != nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) found the Subscription in list with dialog.", subListName(list));
    else
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Didn't find the Subscription in list with dialog.", subListName(list));
    return sub;
}

// Address and port must both match exactly. A null address is compared as an empty text instead of
// being passed to strcmp.
cSubscription* cSubscription::findSubByEpAddr(const char* epAddr, uint16_t epPort,
                                              cDynShmLinkedList<cSubscription>* list)
{
    const char* addr = epAddr != nullptr ? epAddr : "";
    cSubscription* sub = subFirstMatch(
        list, [&](const cSubscription& s) { return s.m_epPort == epPort && std::strcmp(s.m_epAddr, addr) == 0; });
    if (sub == nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "Sub not found.");
    return sub;
}

// Toggle subscriptions need the DN as well, since one endpoint can hold several of them that share
// address and port.
cSubscription* cSubscription::findTogSubByEpAddr(const char* epAddr, uint16_t epPort, const char* dn,
                                                 cDynShmLinkedList<cSubscription>* list)
{
    const char* addr = epAddr != nullptr ? epAddr : "";
    const char* number = dn != nullptr ? dn : "";
    cSubscription* sub = subFirstMatch(list, [&](const cSubscription& s) {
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
    cSubscription* sub = subFirstMatch(list, [&](const cSubscription& s) {
        // The queue URI just has to be contained in the stored one, so "q1@host" finds
        // "sip:q1@host". An empty queueUri matches any record of the address and port.
        return s.m_epPort == epPort && std::strcmp(s.m_epAddr, addr) == 0 &&
               std::strstr(s.m_queueUri, queueUri.c_str()) != nullptr;
    });
    if (sub == nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "Sub not found.");
    return sub;
}

// Unlinks the record, ends its dialog and returns it to the pool, in this order. The caller must
// not use sub afterwards, and a walk over the list has to read the next link beforehand.
void cSubscription::removeSubscription(cSubscription* sub, cDynShmLinkedList<cSubscription>* list)
{
    // A record that could not be unlinked is neither freed nor are its dialog and fields touched,
    // because a list may still lead to it.
    if (list == nullptr || list->remove(sub) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Unable to remove subscription from link list.", subTraceName(sub));
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Successfully removed subscription from link list.", subTraceName(sub));
    // Ended before the record is freed, as the handle to the dialog is stored in the record.
    if (cSipDialogBase* dialog = sub->getDialog(); dialog != nullptr)
        dialog->terminate(nullptr);
    freeSubscription(sub);
}

// ---- call-forward notification option -------------------------------------------------------

int cSubscription::chkCfwdNotifyOption()
{
    // Three look-ups build on each other: the device address gives its prime address of record,
    // that gives the profile id, and the profile id gives the indicator. A look-up that fails
    // returns 0, while an exception returns 1.
    try
    {
        XLA::XlaDevicePrimeAoRReplyMsg aor;
        const int aorRc = XLA::xlaGetDevicePrimeAoR(m_epAddr, m_epPort, SIP_XLA_REQUESTER, aor);
        // Two results are tested: that of the call and the return code inside the reply. The call
        // can succeed although nothing was found.
        if (aorRc != 1 || aor.m_returnCode != XLA::XLA_RC_FOUND)
        {
            SIP_TRACE(SIP_TRC_ERROR, "cSubscription::chkCfwdNotifyOption xlaGetDevicePrimeAor Error %d",
                      static_cast<int>(aor.m_returnCode));
            return 0;
        }
        XLA::XlaEpInfoRequestMsg request;
        std::strncpy(request.m_requester, SIP_XLA_REQUESTER, sizeof request.m_requester - 1);
        request.addAlias(aor.m_primeAoR);
        request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_NAME;
        XLA::XlaEpInfoReplyMsg ep;
        const int epRc = XLA::xlaGetEpInfo(request, ep);
        if (epRc != 1 || ep.m_returnCode != XLA::XLA_RC_FOUND)
        {
            SIP_TRACE(SIP_TRC_ERROR, "cSubscription::chkCfwdNotifyOption xlaGetEpInfo Error %d",
                      static_cast<int>(ep.m_returnCode));
            return 0;
        }
        RSS::KeysetInfo info;
        // The profile id from the second look-up selects the entry to read.
        info.m_profileId = ep.m_epProfileId;
        info.m_cfwdNotifyIndicator = 1;
        const int rssRc = RSS::KeysetInfoTblModifier::readKeysetInfoEntry(info);
        if (rssRc != RSS::RSS_OK)
        {
            SIP_TRACE(SIP_TRC_ERROR, "cSubscription::chkCfwdNotifyOption RSS readKeysetInfoEntry Error %d", rssRc);
            return 0;
        }
        SIP_TRACE(SIP_TRC_DETAIL, "cSubscription::chkCfwdNotifyOption returning indicator value %d",
                  static_cast<int>(info.m_cfwdNotifyIndicator));
        return info.m_cfwdNotifyIndicator;
    }
    catch (const std::exception& e)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSubscription::chkCfwdNotifyOption Exception %s", e.what());
        return 1;
    }
    catch (...)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSubscription::chkCfwdNotifyOption Unknown Exception");
        return 1;
    }
}

// ---- partner node: sending ----------------------------------------------------------------

namespace
{
// One fixed item; false (traced by the encoder) when it does not fit.
template <typename T>
bool subPutFixed(char*& cursor, int& room, int& used, int16_t tag, const T& value)
{
    // The value goes out as its raw bytes with sizeof(T) as length. subTakeFixed at the receiver
    // accepts that exact length only, so the type used here and the field type there must have the
    // same width.
    return sipEncodeDecode::encodeObj(cursor, room, &value, static_cast<int16_t>(sizeof(T)), tag, used) == 0;
}

// One text item of a field of size bytes: the room checked is that of the
// longest text the field can hold.
bool subPutText(char*& cursor, int& room, int& used, int16_t tag, const char* text, int size)
{
    return sipEncodeDecode::encodeStr(cursor, room, text, size, tag, used) == 0;
}

// One text item written exactly (the text and its NUL).
bool subPutExactText(char*& cursor, int& room, int& used, int16_t tag, const char* text)
{
    // The NUL is counted, so "abc" takes 4 bytes of value. subDialogKeyPart can therefore size its
    // buffer from the real text lengths instead of the field sizes.
    const int16_t len = static_cast<int16_t>(std::strlen(text) + 1);
    return sipEncodeDecode::encodeObj(cursor, room, text, len, tag, used) == 0;
}
} // namespace

int cSubscription::encode(char*& cursor, int& length)
{
    // The parameter length is the room on entry and the number of bytes written on return.
    int room = length;
    int used = 0;
    // The order is part of the protocol: the receiver reads address, port and then DN to find the
    // record before it decodes the rest. The enum and the bools are cast to fixed widths that
    // decode expects. The absolute expiry time is not sent; the receiver works it out from the
    // duration.
    const bool ok = subPutText(cursor, room, used, eTagKeyDataSubscriptions, m_epAddr, sizeof m_epAddr) &&
                    subPutFixed(cursor, room, used, eTagSubEpPort, m_epPort) &&
                    subPutText(cursor, room, used, eTagSubDn, m_dn, sizeof m_dn) &&
                    subPutFixed(cursor, room, used, eTagSubState, static_cast<int32_t>(m_subscr_state)) &&
                    subPutFixed(cursor, room, used, eTagSubIsClient, static_cast<uint8_t>(m_isClient ? 1 : 0)) &&
                    subPutText(cursor, room, used, eTagSubEventStr, m_eventStr, sizeof m_eventStr) &&
                    subPutFixed(cursor, room, used, eTagSubInvoked, static_cast<uint8_t>(m_invoked ? 1 : 0)) &&
                    subPutFixed(cursor, room, used, eTagSubDuration, m_duration) &&
                    subPutFixed(cursor, room, used, eTagSubNotifyIdx, m_notifyIdx) &&
                    subPutFixed(cursor, room, used, eTagSubDialogIdx, m_dialogIdx) &&
                    subPutFixed(cursor, room, used, eTagSubToggleType, m_toggleType);
    // Also set after a failure, when the buffer holds part of the items; subQueueItems then throws
    // the buffer away.
    length = used;
    return ok ? 0 : 1;
}

int cSubscription::encodeForNotifies(char*& cursor, int& length)
{
    int room = length;
    int used = 0;
    // Starts with the same three identifying items as encode, followed by what a NOTIFY changes.
    // State and duration are left out, so a notify message does not restart the receiver's expiry.
    const bool ok = subPutText(cursor, room, used, eTagKeyDataSubscriptions, m_epAddr, sizeof m_epAddr) &&
                    subPutFixed(cursor, room, used, eTagSubEpPort, m_epPort) &&
                    subPutText(cursor, room, used, eTagSubDn, m_dn, sizeof m_dn) &&
                    subPutFixed(cursor, room, used, eTagSubNotifyIdx, m_notifyIdx) &&
                    subPutFixed(cursor, room, used, eTagSubInvoked, static_cast<uint8_t>(m_invoked ? 1 : 0));
    length = used;
    return ok ? 0 : 1;
}

namespace
{
// The dialog message's key part: the owner's prefix and the subscription's
// first three items. Empty when they cannot be written.
std::string subDialogKeyPart(const char* prefix, int prefixLength, const cSubscription& sub)
{
    // The 16 bytes cover three item headers of 4 bytes, the 2-byte port and the two NULs. A
    // further item in the key needs a larger figure.
    const int size = prefixLength + static_cast<int>(std::strlen(sub.m_epAddr) + std::strlen(sub.m_dn)) + 16;
    std::string out(static_cast<std::size_t>(size), '\0');
    std::memcpy(out.data(), prefix, static_cast<std::size_t>(prefixLength));
    char* cursor = out.data() + prefixLength;
    int room = size - prefixLength;
    int used = 0;
    const uint16_t port = sub.m_epPort;
    if (!subPutExactText(cursor, room, used, cSubscription::eTagKeyDataSubscriptions, sub.m_epAddr) ||
        !subPutFixed(cursor, room, used, cSubscription::eTagSubEpPort, port) ||
        !subPutExactText(cursor, room, used, cSubscription::eTagSubDn, sub.m_dn))
        return {};
    // Cut to the bytes really written, because the caller sends key.size() bytes and the dialog's
    // items follow directly behind them.
    out.resize(static_cast<std::size_t>(prefixLength + used));
    return out;
}

// The owner's prefix and the items of one encoder in a buffer of the
// prefix length + margin bytes, handed to the synchronisation queue: 0, or
// 1 (nothing queued).
template <typename F>
int subQueueItems(const char* prefix, int prefixLength, int margin, F&& encodeInto)
{
    // This test also protects the callers: subDialogKeyPart copies from the prefix unchecked, and
    // they reach it only after this function has returned 0.
    if (prefix == nullptr || prefixLength < 0)
        return 1;
    auto* buffer = static_cast<char*>(std::calloc(static_cast<std::size_t>(prefixLength + margin), 1));
    if (buffer == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to allocate the subscription sync buffer");
        return 1;
    }
    // The owner's prefix must come first; the items follow directly behind it.
    std::memcpy(buffer, prefix, static_cast<std::size_t>(prefixLength));
    char* cursor = buffer + prefixLength;
    // Passed to the encoder as the room and overwritten with the bytes used, so the queued size
    // below has no unused margin in it.
    int length = margin;
    if (encodeInto(cursor, length) != 0)
    {
        // The buffer is freed here only when encoding fails. Once given to addToSyncQueue it must
        // not be touched or freed in this function.
        std::free(buffer);
        return 1;
    }
    sipEncodeDecode::addToSyncQueue(buffer, prefixLength + length, false);
    return 0;
}
} // namespace

int cSubscription::bulkSync(char*& prefix, int& prefixLength)
{
    // The record is queued before its dialog, because the receiver rejects a dialog message whose
    // subscription it does not know. If the record cannot be queued, the dialog is not sent
    // either.
    if (subQueueItems(prefix, prefixLength, BULK_SYNC_ROOM,
                   [this](char*& cursor, int& length) { return encode(cursor, length); }) != 0)
        return 1;
    cSipDialogBase* dialog = getDialog();
    // A subscription with duration 0 is ending, so its dialog is not worth copying.
    if (m_duration > 0 && dialog != nullptr)
    {
        const std::string key = subDialogKeyPart(prefix, prefixLength, *this);
        // The dialog is sent under the subscription's identifying items, which let the receiver
        // find the record. A failed key or dialog message does not change the result 0.
        if (!key.empty())
            dialog->bulkSync(key.data(), static_cast<int>(key.size()));
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, "duration = 0 or no dialog, don't sync dialog");
    }
    return 0;
}

int cSubscription::notifySync(char*& prefix, int& prefixLength, eSyncOp op)
{
    if (subQueueItems(prefix, prefixLength, NOTIFY_SYNC_ROOM,
                   [this](char*& cursor, int& length) { return encodeForNotifies(cursor, length); }) != 0)
        return 1;
    cSipDialogBase* dialog = getDialog();
    // Works like bulkSync with the short item list. The operation decides just whether the dialog
    // follows: a deleted subscription needs none.
    if (op != eOpDeleteSubscription && dialog != nullptr)
    {
        const std::string key = subDialogKeyPart(prefix, prefixLength, *this);
        if (!key.empty())
            dialog->notifySync(key.data(), static_cast<int>(key.size()));
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, "deleting subscription or no dialog, don't sync dialog");
    }
    return 0;
}

void cSubscription::sipSubscriptionSync(eSyncOp op, cSubscription* sub, char* prefix, int prefixLength,
                                        cDynShmLinkedList<cSubscription>* list)
{
    switch (op)
    {
    case eOpSendSubscriptionData:
    case eOpCCScanSubscriptionData:
    {
        // With a record given, that one is sent and the list is ignored, as are the ownership and
        // expiry tests of the list walk.
        if (sub != nullptr)
        {
            sub->bulkSync(prefix, prefixLength);
            return;
        }
        if (list == nullptr)
            return;
        // Taken once, since removals shrink the list. With three records and the first one
        // removed, a live count of 2 would end the walk before the third.
        const int32_t count = list->count();
        cSubscription* s = list->first();
        for (int32_t visited = 0; s != nullptr && visited < count; ++visited)
        {
            // Read before the record is handled, because removeSubscription unlinks and frees it.
            cSubscription* following = cDynShmLinkedList<cSubscription>::nextOf(s);
            cSipDialogBase* dialog = s->getDialog();
            // A record is handled by the side that created its dialog: the created-by-active flag
            // has to agree with activeProcess. Records without a dialog are skipped, and expired
            // ones among them are not removed here.
            if (dialog == nullptr || ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) != activeProcess)
            {
                SIP_TRACE(SIP_TRC_DETAIL, "dialog created in other process grp, or dialog NULL");
            }
            else if (s->m_expiryTime <= static_cast<uint32_t>(g_sip_time))
            {
                // An expired record is removed instead of being sent, so that the partner does not
                // receive it with a fresh expiry.
                removeSubscription(s, list);
            }
            else
            {
                s->bulkSync(prefix, prefixLength);
            }
            s = following;
        }
        return;
    }
    case eOpDeleteSubscription:
    case eOpSendLineNotifyState:
    case eOpSendNotifyIndex:
    {
        // As above, a given record is sent alone and a null one stands for the whole list.
        if (sub != nullptr)
        {
            sub->notifySync(prefix, prefixLength, op);
            return;
        }
        if (list == nullptr)
            return;
        SIP_TRACE(SIP_TRC_DETAIL, "INFO: syncing %d subscriptions for cseq", list->count());
        const int32_t count = list->count();
        cSubscription* s = list->first();
        for (int32_t visited = 0; s != nullptr && visited < count; ++visited)
        {
            // The list walk sends eOpSendNotifyIndex whatever the caller's operation was, so the
            // dialogs of the records are included.
            s->notifySync(prefix, prefixLength, eOpSendNotifyIndex);
            s = cDynShmLinkedList<cSubscription>::nextOf(s);
        }
        return;
    }
    default: return;
    }
}

// ---- partner node: receiving ----------------------------------------------------------------

namespace
{
// The item header at the cursor when at least its 4 bytes and its value
// lie within left bytes; false otherwise.
bool subReadHeader(const char* cursor, int left, sipEncodeDecode::Header& item)
{
    // Does not move the cursor. The caller's item is overwritten even when the value then proves
    // too long, so it may be used only after true. With 10 bytes left a value of 6 fits and one of
    // 7 does not.
    if (cursor == nullptr || left < static_cast<int>(sizeof item))
        return false;
    // Copied because an item can start at any address; reading the header through a cast pointer
    // could be misaligned.
    std::memcpy(&item, cursor, sizeof item);
    return item.miLen >= 0 && item.miLen <= left - static_cast<int>(sizeof item);
}

// A fixed item of exactly its width; other lengths are skipped.
template <typename T>
void subTakeFixed(const char* value, const sipEncodeDecode::Header& item, T& field)
{
    // On a wrong length the field keeps its value, which is why callers load their local copy with
    // the current one first.
    if (item.miLen == static_cast<int16_t>(sizeof(T)))
        std::memcpy(&field, value, sizeof(T));
    else
        SIP_TRACE(SIP_TRC_ERROR, "received tag %d of length %d, expected %d: skipped", item.meTag, item.miLen,
                  static_cast<int>(sizeof(T)));
}

bool subTakeBool(const char* value, const sipEncodeDecode::Header& item, bool& field)
{
    // Starts from the current value, so a skipped item leaves the flag alone. Any non-zero byte
    // counts as true.
    uint8_t b = field ? 1 : 0;
    subTakeFixed(value, item, b);
    field = b != 0;
    return true;
}
} // namespace

int cSubscription::decode(const char*& cursor, int& remaining, cSubscription* sub)
{
    if (sub == nullptr)
        return 0;
    // Applies items to the record until the data ends or an item does not fit. On return cursor
    // stands behind the last item read and remaining holds the bytes not consumed.
    int read = 0;
    sipEncodeDecode::Header item{};
    while (read < remaining && subReadHeader(cursor, remaining - read, item))
    {
        if (item.meTag == eTagKeyDataDialogs)
        {
            // The rest, from this item on, is the subscription's dialog.
            const int rest = remaining - read;
            cSipDialogBase* previous = sub->getDialog();
            // Copied as text before the decoding, which may change the previous dialog or its key;
            // the comparison below needs the old one.
            const std::string previousKey = previous != nullptr && previous->getKey() != nullptr ? previous->getKey() : "";
            cSipDialogBase* dialog = cSipDialogBase::decode(cursor, rest);
            cursor += rest;
            // The dialog's part counts as consumed even if no dialog results, so the caller does
            // not try to read it as subscription items.
            remaining = 0;
            if (dialog == nullptr)
                return 0;
            sub->setDialog(dialog);
            // The old dialog is ended only if the new one differs both as an object and by key.
            // The same dialog received again under its key must not be terminated.
            if (previous != nullptr && previous != dialog && previousKey != dialog->getKey())
                previous->terminate(nullptr);
            return 0;
        }
        const char* value = cursor + sizeof item;
        switch (item.meTag)
        {
        // Accepted without action: the address in this item has already served to find the record.
        case eTagKeyDataSubscriptions: break;
        case eTagSubState:
        {
            int32_t state = sub->m_subscr_state;
            subTakeFixed(value, item, state);
            // Stored without a range check, so code that reads the state must cope with a number
            // outside the enum.
            sub->m_subscr_state = static_cast<eSubState>(state);
            break;
        }
        case eTagSubIsClient: subTakeBool(value, item, sub->m_isClient); break;
        case eTagSubInvoked: subTakeBool(value, item, sub->m_invoked); break;
        case eTagSubEpPort: subTakeFixed(value, item, sub->m_epPort); break;
        case eTagSubDialogIdx: subTakeFixed(value, item, sub->m_dialogIdx); break;
        case eTagSubToggleType: subTakeFixed(value, item, sub->m_toggleType); break;
        case eTagSubDn: sipEncodeDecode::decodeStr(sub->m_dn, value, item.miLen, sizeof sub->m_dn); break;
        case eTagSubEventStr:
            sipEncodeDecode::decodeStr(sub->m_eventStr, value, item.miLen, sizeof sub->m_eventStr);
            break;
        case eTagSubEpAddr: sipEncodeDecode::decodeStr(sub->m_epAddr, value, item.miLen, sizeof sub->m_epAddr); break;
        case eTagSubDuration:
        {
            int32_t duration = sub->m_duration;
            subTakeFixed(value, item, duration);
            sub->m_duration = duration;
            // The expiry counts from this node's own clock, so the clocks of the two nodes need
            // not agree. A duration of 3600 at time 1000 gives 4600. An item of the wrong length
            // restarts the present duration.
            sub->m_expiryTime = static_cast<uint32_t>(duration) + static_cast<uint32_t>(g_sip_time);
            break;
        }
        case eTagSubNotifyIdx:
        {
            int32_t index = sub->m_notifyIdx;
            subTakeFixed(value, item, index);
            SIP_TRACE(SIP_TRC_DETAIL, "received eTagSubNotifyIdx orig # = %d, new # = %d", sub->m_notifyIdx, index);
            // The index only moves up. If 8 is stored and a delayed message brings 5, it stays 8,
            // so an index already used is not given out again after a takeover.
            if (index > sub->m_notifyIdx)
                sub->m_notifyIdx = index;
            break;
        }
        // An unknown tag is traced and then stepped over by its length, so the items behind it are
        // still read.
        default: SIP_TRACE(SIP_TRC_ERROR, "received unknown meTag = %d", item.meTag); break;
        }
        // The step uses the item's stated length, not the width of the field, which keeps the walk
        // aligned after a skipped item.
        const int size = static_cast<int>(sizeof item) + item.miLen;
        cursor += size;
        read += size;
    }
    remaining -= read;
    return 0;
}

cSubscription* cSubscription::decodeSubscriptionOrDialog(int& total, int& consumed, const char*& cursor, eSyncOp op,
                                                         sipEncodeDecode::Header& item,
                                                         cDynShmLinkedList<cSubscription>* list, bool byDn)
{
    // On entry item is the header of the address item and cursor points at its value. From here on
    // cursor and consumed must move together, as this difference bounds every read.
    auto left = [&] { return total - consumed; };
    if (cursor == nullptr || item.miLen < 0 || item.miLen > left())
    {
        SIP_TRACE(SIP_TRC_ERROR, "subscription not created.");
        return nullptr;
    }
    // 1. Address and port.
    char epAddr[EP_ADDR_LEN + 1];
    // The target size limits the copy, so a longer address from the message is cut to fit.
    sipEncodeDecode::decodeStr(epAddr, cursor, item.miLen, sizeof epAddr);
    cursor += item.miLen;
    consumed += item.miLen;
    uint16_t epPort = 0;
    // The port has to follow the address directly; without it the record cannot be identified.
    if (!subReadHeader(cursor, left(), item) || item.meTag != eTagSubEpPort)
    {
        SIP_TRACE(SIP_TRC_ERROR, "subscription not created.");
        return nullptr;
    }
    cursor += sizeof item;
    consumed += static_cast<int>(sizeof item);
    // A port item of the wrong width leaves 0, and the look-up then runs with port 0.
    subTakeFixed(cursor, item, epPort);
    cursor += item.miLen;
    consumed += item.miLen;
    // The rest of the subscription begins at the next header.
    const char* rest = cursor;
    int restLength = left();
    const bool more = subReadHeader(cursor, left(), item);

    // 2. The look-up, with the DN for toggle subscriptions.
    cSubscription* sub = nullptr;
    // Tag of the item that decides what kind of message this is; 0 when nothing readable follows.
    int16_t current = more ? item.meTag : 0;
    if (byDn && more && item.meTag == eTagSubDn)
    {
        char dn[DN_LEN + 1];
        sipEncodeDecode::decodeStr(dn, cursor + sizeof item, item.miLen, sizeof dn);
        const int size = static_cast<int>(sizeof item) + item.miLen;
        cursor += size;
        consumed += size;
        // The tag behind the DN: if it is the dialog's, this is a dialog message and must not
        // create a record.
        current = subReadHeader(cursor, left(), item) ? item.meTag : 0;
        sub = findTogSubByEpAddr(epAddr, epPort, dn, list);
    }
    else
    {
        sub = findSubByEpAddr(epAddr, epPort, list);
        // A dialog message carries the DN before the dialog: it is one
        // whatever the look-up, and makes no subscription.
        sipEncodeDecode::Header after{};
        // Used only when more is true; otherwise item may hold a header that was not accepted. The
        // peek behind the DN leaves cursor and consumed where they are.
        const int dnSize = static_cast<int>(sizeof item) + item.miLen;
        if (more && item.meTag == eTagSubDn && subReadHeader(cursor + dnSize, left() - dnSize, after) &&
            after.meTag == eTagKeyDataDialogs)
            current = eTagKeyDataDialogs;
    }

    // 3. Found: updated, or handed back for removal.
    if (sub != nullptr)
    {
        if (op == eOpDeleteSubscription)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "need to remove Subscription in App code.");
            // Returned without being changed. The caller removes it, since the application that
            // owns the list may have to clean up as well.
            return sub;
        }
        // Back to the item behind the port, with consumed set to fit. With total 200 and 150 bytes
        // left there, consumed is 50.
        cursor = rest;
        consumed = total - restLength;
        decode(cursor, restLength, sub);
        // decode has lowered restLength to the unread bytes, so consumed now covers what was read:
        // 200 of 200 if nothing is left.
        consumed = total - restLength;
        return sub;
    }

    // 4. Not found: made for a send operation.
    if (current == eTagKeyDataDialogs)
    {
        // The dialog message names its subscription but lacks state and duration, so no useful
        // record could be made from it.
        SIP_TRACE(SIP_TRC_ERROR, "Decoding dialog but no subscription");
    }
    else if (op == eOpSendSubscriptionData || op == eOpCCScanSubscriptionData)
    {
        // Only the send operations create records, as their messages carry the full item list.
        // Notify and delete messages for an unknown record are dropped.
        sub = createNewSubscription(epAddr, epPort, list);
        if (sub != nullptr)
        {
            // The new record has just its address and port; decoding from the mark fills in the
            // DN, state, duration and the rest.
            cursor = rest;
            consumed = total - restLength;
            decode(cursor, restLength, sub);
            consumed = total - restLength;
            return sub;
        }
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Subscription not yet synced");
    }
    // Reached by each case that found no record and made none. Cursor and consumed stay where the
    // look-up left them, in step with each other.
    SIP_TRACE(SIP_TRC_ERROR, "subscription not created.");
    return nullptr;
}
