// Group call pickup: the members' "dialog" subscriptions of a pickup group,
// their NOTIFYs, the membership changes and the partner copy of the group.
#include "sipCpuGroup.h"

#include "SsalCpuRingList.h"
#include "UceInformation.h"
#include "XlaContactAddr.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipCpuDirected.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDisplayUtil.h"
#include "sipDynShmData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace
{
constexpr const char* kListName = "cSipCpuGroup::m_subscription_list";

// The dialog's contact address type: the kind of address the phone names
// itself by (a subscriber's dialog takes it from its From host, else its
// Contact host). The node names itself the same way in the NOTIFY body and
// in the Warning of a refusal.
XLA::ContactAddrType cpuAddrType(const cSipDialogBase* dialog)
{
    // The range check comes before the cast, so a stored value outside FQDN to DNSSRV, like a
    // missing dialog, falls back to IPv4 instead of becoming an undefined address kind.
    if (dialog == nullptr)
        return XLA::CONTACT_ADDR_IPV4;
    const int32_t type = dialog->m_remoteTargetSet.m_addrType;
    return type >= XLA::CONTACT_ADDR_FQDN && type <= XLA::CONTACT_ADDR_DNSSRV ? static_cast<XLA::ContactAddrType>(type)
                                                                               : XLA::CONTACT_ADDR_IPV4;
}

// The dialog was made by this instance of the active/standby pair.
bool cpuOwnDialog(const cSipDialogBase* dialog)
{
    // Own means that flag and role agree: flag set on the active instance, or flag clear on the
    // other one. endCpuSubscription(), handleExpiry() and sipSendNotifyForCpuDelReq() test this so
    // that the two instances do not both act on one subscription.
    return ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
}

// A display given in the INFORMATION: byte 2 or byte 0 not zero.
bool displayPresent(const sCisDisplayInfo& info)
{
    // The raw bytes are read here, and byte 1 is not looked at: a display with just that byte set
    // counts as not given.
    const auto* b = reinterpret_cast<const unsigned char*>(&info);
    return b[2] != 0 || b[0] != 0;
}

// Takes the group-table lock; releases it at the end only when taken here.
struct sCpuTableLock
{
    // The result is negated: true from lockCpuGroup() is read as "not taken here". A guard nested
    // in another, as when bulkSync() or a list walk runs under an outer guard, therefore leaves
    // the unlocking to the outer one.
    bool taken = !cSipShmData::lockCpuGroup();
    ~sCpuTableLock()
    {
        if (taken)
            cSipShmData::unlockCpuGroup();
    }
};

// An item is a 2-byte tag, a 2-byte length and then the value. The length counts the value alone,
// so a 4-byte id takes 8 bytes in the message.
void putItemHead(char* at, int16_t tag, int16_t len)
{
    sipItemPutI16(at, tag);
    sipItemPutI16(at + 2, len);
}
} // namespace

// ---- object ----------------------------------------------------------------------------

cSipCpuGroup::cSipCpuGroup() noexcept : m_bgId(0), m_cpuId(0)
{
    // The links start empty because getNewCpuGroup() builds the object before it inserts it in the
    // table.
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    m_subscription_list.init(kListName);
}

// Takes the keyed record and the list from what the object's storage already holds, where the
// default constructor starts with an empty list and zero ids. init() has no part in this path.
cSipCpuGroup::cSipCpuGroup(sDynShmRestore r) noexcept
    : cSipEventHandler(r),
      cSipShmKeyedRecord<cSipCpuGroup, 41>(*static_cast<cSipShmKeyedRecord<cSipCpuGroup, 41>*>(this)),
      cSipBaseAppl(r),
      m_subscription_list(static_cast<const cSipCpuGroup*>(this)->m_subscription_list)
{
}

// Runs between construction and insertion in the table, as the insert needs the key. The state
// time starts at the current SIP time and is moved on by process_event().
void cSipCpuGroup::init(const char* key, int32_t bgId, int32_t cpuId)
{
    m_parent.Init();
    setKey(key);
    m_bgId = bgId;
    m_cpuId = cpuId;
    m_subscription_list.init(kListName);
    m_stateTime = g_sip_time;
}

// Copies into a zero-filled field of full width, so the bytes behind a short key are defined. The
// last byte is forced to NUL: a key that fills the field loses its last character. A null key
// gives an empty one.
void cSipCpuGroup::setKey(const char* key)
{
    char field[KEY_SIZE] = {};
    if (key != nullptr)
        std::memcpy(field, key, strnlen(key, KEY_SIZE));
    field[KEY_SIZE - 1] = '\0';
    cSipShmKeyedRecord<cSipCpuGroup, 41>::setKey(field);
}

// Gets an element from the pool, constructs the group in it, sets its key and ids and inserts it.
// It does not look for an existing group of the same key: both callers do that first and hold the
// table lock from the search to the insert.
cSipCpuGroup* getNewCpuGroup(const char* key, int32_t bgId, int32_t cpuId)
{
    int rc = 0;
    cSipCpuGroup* group = cSipShmData::getNewCpuGroup(key, rc);
    if (group == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to 'new' a cpuGrp");
        return nullptr;
    }
    ::new (group) cSipCpuGroup();
    group->init(key, bgId, cpuId);
    cSipShmData::insertCpuGroupList(group, rc);
    if (rc != cSipShmData::SUCCESS)
    {
        // The insert gave the element back to the pool.
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure; rc = %d", rc);
        // The element belongs to the pool again, so the group pointer must not be used or freed
        // here.
        return nullptr;
    }
    return group;
}

// Finds the group of the two ids or creates it. The key is both numbers in decimal with a colon
// between: 12 and 3 give "12:3", which the colon keeps apart from 1 and 23, "1:23". Search and
// creation share one lock, so two callers cannot both create the group. The result is null when
// the pool or the insert fails.
cSipEventHandler* sipCpuGroupFor(int32_t bgId, int32_t cpuId)
{
    const std::string key = std::to_string(bgId) + ":" + std::to_string(cpuId);
    sCpuTableLock lock;
    int rc = 0;
    cSipCpuGroup* group = cSipShmData::findCpuGroupByKey(key.c_str(), rc);
    if (group == nullptr)
        group = getNewCpuGroup(key.c_str(), bgId, cpuId);
    return group;
}

namespace
{
cSipEventHandler* cpuGroupHandlerOf(void* object)
{
    // The void pointer is first cast back to the exact class and then to its base. The class has
    // several bases, so a direct cast from void to the event handler could give a wrong address.
    return static_cast<cSipEventHandler*>(static_cast<cSipCpuGroup*>(object));
}
} // namespace

void sipCpuGroupInstallHandler()
{
    // Registered under the same object type that this code stores in m_parent of subscriptions and
    // dialogs, together with the group's index.
    sipSetShmHandlerOf(SIP_OBJ_CPU_GROUP, cpuGroupHandlerOf);
}

// ---- events ----------------------------------------------------------------------------

int cSipCpuGroup::process_event(cSipEvent& event)
{
    // Every event refreshes the state time, even one that is refused below.
    m_stateTime = g_sip_time;
    switch (event.m_eventId)
    {
    case cSipEvent::eRequest:
        return handleSubscribe(event);
    case cSipEvent::e1XXResponse:
    case cSipEvent::e2XXResponse:
    case cSipEvent::e3XXResponse:
    case cSipEvent::e4XXResponse:
    case cSipEvent::e5XXResponse:
    case cSipEvent::e6XXResponse:
        // Provisional, success and error answers share one handler, which reads the status code
        // from the message itself.
        sipHandleNotifyResponse(event);
        return 0;
    case cSipEvent::eSubscriptionExpired:
        handleExpiry(event);
        return 0;
    case eUceNotifyEvent:
    {
        auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
        // The tests run in this order so that byte 82 is read only once the message is known to be
        // long enough. handleUceNotify() relies on them: it uses the record and its buffer without
        // testing again.
        const bool present = rec != nullptr && rec->pMsg != nullptr &&
                             rec->m_msgLength >= static_cast<int32_t>(offsetof(cUceInformation, m_data) + 4) &&
                             (static_cast<unsigned char>(rec->pMsg[82]) & 2) != 0;
        if (!present)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Dialog State not present in the i/c uceInformation msg.");
            return 1;
        }
        handleUceNotify(event);
        return 0;
    }
    default:
        SIP_TRACE(SIP_TRC_ERROR, "CPU-ERROR(%d): Reached default case for cSipEvent:eRequest", event.m_eventId);
        return 1;
    }
}

// Sorts a SUBSCRIBE by the state of its dialog: TRYING means a first request on a new dialog,
// CONFIRMED a refresh or a cancel within a dialog that is already set up. Any other state, method
// or a missing dialog is traced and dropped.
int cSipCpuGroup::handleSubscribe(cSipEvent& event)
{
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* request = rec != nullptr ? rec->pSipObject : nullptr;
    const int32_t state = dialog != nullptr ? dialog->getDialogState() : -1;
    const bool subscribe = request != nullptr && !request->isResponse() && sipdlg::cseqMethod(*request) == "SUBSCRIBE";
    if (dialog == nullptr || !subscribe || (state != DIALOG_TRYING && state != DIALOG_CONFIRMED))
    {
        SIP_TRACE(SIP_TRC_ERROR, "pD = %p, method = %d, or dialog state = %d", static_cast<void*>(dialog),
                  request != nullptr ? static_cast<int>(sipGetMsgID(request, false)) : -1, state);
        return 1;
    }
    // Held until the method returns, over the search, the answer, the NOTIFY and a possible
    // freeing of the group. The guard is a local object, so its release does not touch the group.
    sCpuTableLock lock;
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*request));
    // Host, port and user of the Contact identify the phone. One that subscribes again over a new
    // dialog is thus matched with its earlier subscription.
    cSubscription* existing = cSubscription::findTogSubByEpAddr(
        contact.host.c_str(), static_cast<uint16_t>(contact.port), contact.user.c_str(), &m_subscription_list);
    // A true result ends the handling here. An existing subscription is removed, on the partner
    // too. With no subscription at all the group is freed, since sipCpuGroupFor() may have created
    // it just for this request and an empty group would stay behind.
    if (cSubscription::verifySubscription(rec, dialog, existing, "dialog", "dialog-info+xml",
                                          sipControl.m_start.minExpiresDialog))
    {
        if (existing != nullptr)
            endCpuSubscription(existing, true);
        else if (m_subscription_list.count() == 0)
        {
            // The key is copied first, because freeing the group gives up the storage that
            // getKey() reads from. No member may be used after the call.
            const std::string key = getKey();
            cSipShmData::freeCpuGroupByKey(key.c_str());
        }
        return 1;
    }
    if (state == DIALOG_TRYING)
        createNewSubscription(request, rec, dialog, existing);
    else
        renewOrCancel(request, rec, dialog, existing);
    return 1;
}

namespace
{
// Works out the lifetime in seconds. A request without a readable Expires header counts as asking
// for 3600; the wish then goes through getRandomizedExpireTime() with the configured minimum. The
// callers take a result of 0 as a request to end the subscription.
int grantedExpiry(cSip* request)
{
    int requested = 3600;
    if (request->getParserInfo() != nullptr && request->parseExpires() == 0 && request->expiresExists())
        requested = request->getExpiresDeltaSeconds();
    return cSubscription::getRandomizedExpireTime(requested, sipControl.m_start.minExpiresDialog);
}
} // namespace

// Sets up a subscription for a dialog. A null sub means that the phone is not known yet and needs
// a new record; otherwise its record is reused and moved to the new dialog. Refusals answer, end
// the dialog and return before any record is changed.
void cSipCpuGroup::createNewSubscription(cSip* request, sip_msg_struct_t* rec, cSipDialogBase* dialog,
                                         cSubscription* sub)
{
    (void)rec;
    // The member's DN is the user part of the From URI. It is what DN lists and membership changes
    // are later compared with.
    std::string dn = sipFromUriUser(request);
    const int granted = grantedExpiry(request);
    if (sub == nullptr)
    {
        // Nothing exists that could be cancelled, so the request is answered with "Expires: 0" and
        // the dialog ended, without taking a place in the group.
        if (granted == 0)
        {
            sendSub200OK(request, dialog, 0);
            dialog->terminate(nullptr);
            return;
        }
        // The limit applies to new records only; a known phone on a new dialog takes no further
        // place. With a limit of 10, the tenth member is accepted at a count of 9 and the eleventh
        // refused at a count of 10.
        if (m_subscription_list.count() < sipControl.m_start.maxCpuMembersPerGroup)
        {
            const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*request));
            sub = cSubscription::createNewSubscription(contact.host.c_str(), static_cast<uint16_t>(contact.port),
                                                       &m_subscription_list);
            if (sub == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "CPU-ERROR: Could not create a subscription.");
                std::string warning;
                constructWarningHeader(warning, 399, "Failed to allocate a new Subscription Resource.",
                                       cpuAddrType(dialog), true);
                sendSub4XX(request, dialog, warning);
                return;
            }
        }
        else
        {
            std::string warning;
            constructWarningHeader(warning, 399, "CPU group reached max number of subscriptions.", cpuAddrType(dialog),
                                   true);
            sendSub4XX(request, dialog, warning);
            return;
        }
    }
    else if (cSipDialogBase* old = sub->getDialog(); old != nullptr && old != dialog)
    {
        // Must happen before setDialog() below replaces the link: afterwards the record no longer
        // leads to the old dialog, and nothing here would end it.
        old->terminate(nullptr);
        SIP_TRACE(SIP_TRC_INFO, "Successfully terminated dialog associated with CPU Group[0x%p] LL",
                  static_cast<void*>(this));
    }
    // Brought up to date before the first NOTIFY leaves, because sipHandleNotifyResponse()
    // searches for the subscription by the dialog's remote target host and port.
    dialog->updateRemoteTarget();
    sub->setDn(dn.c_str());
    // The group is referred to by type and index, not by address. Without shared memory the index
    // is -1.
    sub->m_parent.Set(SIP_OBJ_CPU_GROUP, pSipDynShmData != nullptr ? pSipDynShmData->getCpuGroupIndex(this) : -1);
    sub->setDialog(dialog);
    std::string package;
    // The package name stays empty when the Event header is missing or cannot be parsed.
    if (request->getParserInfo() != nullptr && request->parseEvent() == 0 && request->getParserInfo()->event.present)
        package = request->getParserInfo()->event.package;
    sub->setEventStr(package.c_str());
    sub->setSubscriptionState(cSubscription::eActive);
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), granted);
    // The order counts: first the 200 that accepts the subscription, then the NOTIFY, and the
    // partner copy last, because sending a NOTIFY raises the record's notify index.
    sendSub200OK(request, dialog, granted);
    sipSendNotifyForSubscription(sub);
    cpuBulkSync(eOpCpuSubscriptionData, sub);
}

// Handles a SUBSCRIBE inside a confirmed dialog. A granted time above 0 renews the subscription; 0
// cancels it with a last NOTIFY and removes the record.
void cSipCpuGroup::renewOrCancel(cSip* request, sip_msg_struct_t* rec, cSipDialogBase* dialog, cSubscription* sub)
{
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No Subscription for a dialog in CONFIRMED state. Treat Like a new subscription");
        createNewSubscription(request, rec, dialog, nullptr);
        return;
    }
    if (sub->getDialog() == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Subscription has a NULL dialog.");
        endCpuSubscription(sub, true);
        return;
    }
    const int granted = grantedExpiry(request);
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), granted);
    sendSub200OK(request, dialog, granted);
    const int ringing = ringingCalls();
    // A count below 1, a negative one included, is reported as no ringing call.
    const char* dialogState = ringing < 1 ? "terminated" : "early";
    if (granted != 0)
    {
        if (ringing == 0)
            sipBuildNotifyAndSend(sub, dialogState, "active", nullptr, nullptr);
        cpuBulkSync(eOpCpuSubscriptionData, sub);
        return;
    }
    // The last NOTIFY goes out before the removal, since it needs the record and its dialog.
    // endCpuSubscription() may also free this group, so nothing follows it.
    sipBuildNotifyAndSend(sub, dialogState, "terminated", nullptr, nullptr);
    endCpuSubscription(sub, true);
}

void cSipCpuGroup::sendSub200OK(cSip* request, cSipDialogBase* dialog, int expires)
{
    sipAnswerInDialog(dialog, request, "200", "SUBSCRIBE", "Expires: " + std::to_string(expires) + "\r\n");
}

// Refuses with 403 and the given Warning header. The answer is sent through the dialog and so must
// come before terminate(); callers return straight after this.
void cSipCpuGroup::sendSub4XX(cSip* request, cSipDialogBase* dialog, const std::string& header)
{
    sipAnswerInDialog(dialog, request, "403", "SUBSCRIBE", header);
    dialog->terminate(nullptr);
}

// Asks the ring list for the number of calls ringing in the group of these two ids.
int cSipCpuGroup::ringingCalls() const
{
    SSAL::sCpuRingList ring;
    ring.m_bgId = m_bgId;
    ring.m_cpuId = m_cpuId;
    return SSAL::SsalCpuRingListModifier::cpuRingListGetCallCount(ring);
}

void cSipCpuGroup::sipSendNotifyForSubscription(cSubscription* sub)
{
    const int ringing = ringingCalls();
    if (ringing < 1)
    {
        // The two states speak of different things: "terminated" says that no call is ringing,
        // "active" that the subscription itself goes on.
        sipBuildNotifyAndSend(sub, "terminated", "active", nullptr, nullptr);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "CPU-RL-INFO: call count is %d for ringing list BG Id %d, CPU Id %d rc = %d.", ringing,
              m_bgId, m_cpuId, 0);
}

// ---- NOTIFY ------------------------------------------------------------------------------

void cSipCpuGroup::constructXmlBody(std::string& out, const std::string& entityUser, const std::string& dialogId,
                                    const std::string& callId, const std::string& localTag,
                                    const std::string& dialogState, const std::string& version,
                                    const sCisDisplayInfo* called, const sCisDisplayInfo* calling, int transport,
                                    int contactAddrType, cSipContext* ctx)
{
    (void)transport;
    // The host is the node's own virtual address in the address kind of the phone, so the numbers
    // in the body carry a host of the form the phone itself uses.
    const std::string host =
        sipCmnControl.getVirtualIpAddrDotted(static_cast<XLA::ContactAddrType>(contactAddrType));
    std::string calledNumber;
    std::string calledName;
    std::string callingNumber;
    std::string callingName;
    if (called != nullptr)
    {
        calledNumber = cSipDisplay::getUceDisplayInfoNumber(called, ctx, "", host, false);
        calledName = cSipDisplay::getUceDisplayInfoName(called, ctx, false, false);
    }
    if (calling != nullptr)
    {
        callingNumber = cSipDisplay::getUceDisplayInfoNumber(calling, ctx, "", host, false);
        callingName = cSipDisplay::getUceDisplayInfoName(calling, ctx, false, false);
    }
    std::string header;
    // The version arrives as text and is turned back into a number here. The closing dialog-info
    // tag is added at the end of this method, after the dialog element.
    constructDialogXmlHdr(header, std::atoi(version.c_str()), "sip:" + entityUser);
    std::string element;
    // In a dialog-info body "recipient" marks a call that came in to the watched party, which fits
    // a call waiting to be picked up.
    constructDialogXml(element, dialogId, callId, localTag, "", "recipient", dialogState, "sip:" + calledNumber,
                       sipCpuDisplayForXml(calledName), "sip:" + callingNumber, sipCpuDisplayForXml(callingName), "");
    out = header + element + "</dialog-info>\r\n";
}

// Builds and sends one NOTIFY on the subscription's dialog. dialogState goes into the XML body,
// subState into the Subscription-State header. info is either null or a message that holds the
// whole pickup-group data; handleUceNotify() checks that length.
void cSipCpuGroup::sipBuildNotifyAndSend(cSubscription* sub, const char* dialogState, const char* subState,
                                         const char* info, cSipContext* ctx)
{
    cSipDialogBase* dialog = sub != nullptr ? sub->getDialog() : nullptr;
    // Without a dialog nothing is sent and the version is not used up.
    if (dialog == nullptr)
        return;
    const XLA::ContactAddrType type = cpuAddrType(dialog);
    const std::string entity = sipCmnControl.getVirtualIpAddrDotted(type);
    // Sends the current index and then raises it: with 4 in the record, the body says version 4
    // and the next NOTIFY will say 5. Phones use the rising version to notice a lost or late body,
    // so each NOTIFY needs its own.
    const std::string version = std::to_string(sub->m_notifyIdx++);
    const auto* msg = reinterpret_cast<const cUceInformation*>(info);
    const sCisDisplayInfo* called = nullptr;
    const sCisDisplayInfo* calling = nullptr;
    if (msg != nullptr && displayPresent(msg->m_data.m_pickupGroup.m_calledDisplay))
        called = &msg->m_data.m_pickupGroup.m_calledDisplay;
    else
        SIP_TRACE(SIP_TRC_INFO, "INFO: called (remote) m_calledDisplayInfo is false.");
    if (msg != nullptr && displayPresent(msg->m_data.m_pickupGroup.m_callingDisplay))
        calling = &msg->m_data.m_pickupGroup.m_callingDisplay;
    else
        SIP_TRACE(SIP_TRC_INFO, "INFO: calling (local) cndInfoIncluded is false.");
    std::string body;
    // The dialog's local tag serves as the id of the dialog element, and the entity is the node's
    // address, not the member's number.
    constructXmlBody(body, entity, dialog->getLocalTag(), dialog->getCallId(), "", dialogState, version, called,
                     calling, dialog->m_transportType, type, ctx);
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_isNotify = true;
    // The dialog layer writes Max-Forwards and the Content-Length of the body.
    data.m_headers = std::string("Event: dialog\r\nSubscription-State: ") + subState +
                     "\r\nContent-Type: application/dialog-info+xml\r\nContent-Length:" +
                     std::to_string(body.size()) + "\r\n";
    data.setBody(body.c_str(), body.size());
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
    SIP_TRACE(SIP_TRC_INFO, "CPU Group %s: NOTIFY (%s, %s) to %s", getKey(), dialogState, subState, sub->m_dn);
}

// Tells whether the DN is in the list, ignoring case. A missing list or DN counts as not listed.
bool cSipCpuGroup::isSubInDialPlanList(const sDnList* list, const char* dn)
{
    if (list == nullptr || dn == nullptr)
        return false;
    // The count is capped at the array size, so a larger value in the message cannot lead the loop
    // past the entries.
    const uint32_t n = std::min<uint32_t>(list->m_count, sDnList::kMaxEntries);
    for (uint32_t i = 0; i < n; ++i)
    {
        const std::string_view entry = list->dn(i);
        // The lengths are compared first: "2001" must not match "20015", and the entry is a view
        // that need not end in NUL.
        if (entry.size() == std::strlen(dn) && strncasecmp(entry.data(), dn, entry.size()) == 0)
            return true;
    }
    return false;
}

// Sends the state to the members it concerns and, on the way, removes members that have expired or
// have no dialog. The count is read once at the start, so the loop stays bounded while records are
// removed.
int cSipCpuGroup::sipSendNotifyToAllSubscribers(const char* dialogState, const char* subState, const char* info,
                                                 cSipContext* ctx)
{
    const auto* msg = reinterpret_cast<const cUceInformation*>(info);
    const sDnList* dns = msg != nullptr ? &msg->m_data.m_pickupGroup.m_dnList : nullptr;
    const std::string state = dialogState;
    const int n = m_subscription_list.count();
    cSubscription* sub = m_subscription_list.first();
    for (int i = 0; i < n && sub != nullptr; ++i)
    {
        // Fetched before anything else, because the current record may be gone by the end of this
        // pass.
        cSubscription* following = cDynShmLinkedList<cSubscription>::nextOf(sub);
        // The expiry second itself already counts as expired: a record that ends at 1000 gets no
        // NOTIFY at time 1000.
        const bool expired = static_cast<uint32_t>(g_sip_time) >= sub->m_expiryTime;
        if (sub->getDialog() != nullptr && !expired)
        {
            const bool listed = isSubInDialPlanList(dns, sub->m_dn);
            // "early" goes to listed DNs only, so without a list it reaches nobody. "terminated"
            // goes to everyone when the list is missing or empty, else to listed DNs only. Other
            // states go to everyone. With a list of just 2001, both "early" and "terminated" reach
            // 2001 alone.
            if ((state == "early" && !listed) || (state == "terminated" && dns != nullptr && dns->m_count >= 1 && !listed))
                SIP_TRACE(SIP_TRC_INFO, "NOTIFY will not be sent to %s. DN is not in given NP list.", sub->m_dn);
            else
            {
                sipBuildNotifyAndSend(sub, dialogState, subState, info, ctx);
                // Follows each NOTIFY, so the partner's copy keeps up with the notify index.
                cpuNotifySync(sub);
            }
        }
        else
        {
            if (expired)
                SIP_TRACE(SIP_TRC_INFO, "CPU-INFO: CPU subscription has expired - remove DN = %s.", sub->m_dn);
            else
                SIP_TRACE(SIP_TRC_ERROR, "CPU-ERROR: CPU cSubscription has no dialog associated with it");
            // The last one ended frees the group: nothing more to walk.
            const bool last = m_subscription_list.count() == 1;
            endCpuSubscription(sub, true);
            if (last)
                return 0;
        }
        sub = following;
    }
    return 0;
}

void cSipCpuGroup::handleUceNotify(cSipEvent& event)
{
    auto* rec = static_cast<sip_msg_struct_t*>(event.m_data);
    int32_t state = 0;
    // The state is copied out of the byte buffer, which need not be aligned for an integer.
    std::memcpy(&state, rec->pMsg + 120, sizeof state);
    std::string text;
    convertEnumDialogStateToStr(static_cast<eDialogState>(state), text);
    // The message must hold the whole pickup-group data for the displays and
    // the DN list to be read.
    const bool whole = rec->m_msgLength >= static_cast<int32_t>(offsetof(cUceInformation, m_data) +
                                                               sizeof(sUceInfoPickupGroup));
    sCpuTableLock lock;
    // The walk may free this group when its last member is removed, so it is the final step.
    sipSendNotifyToAllSubscribers(text.c_str(), "active", whole ? rec->pMsg : nullptr, rec->pSipCtx);
}

// Finds the subscription that a NOTIFY answer belongs to and judges the status code: 500 is
// counted and retried, 481 ends the subscription, a 1xx changes nothing, and other answers clear
// the count.
void cSipCpuGroup::sipHandleNotifyResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "dialog missing from event");
        return;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    const std::string user = msg != nullptr ? sipdlg::uriParts(sipdlg::topContact(*msg)).user : std::string();
    cSubscription* sub =
        cSubscription::findTogSubByEpAddr(dialog->getRemoteTargetHost().c_str(),
                                          static_cast<uint16_t>(dialog->getRemoteTargetPort()), user.c_str(),
                                          &m_subscription_list);
    // An error response seldom names a Contact: the subscription of the
    // dialog that carried the NOTIFY.
    if (sub == nullptr)
        sub = cSubscription::findSubWithDialog(dialog, &m_subscription_list);
    const int code = msg != nullptr ? msg->getStatusCode() : 0;
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) received non-subscription related response %d", getKey(), code);
        return;
    }
    if (code == 500)
    {
        // The record counts the NOTIFYs answered 500 in a row.
        const int failed = sub->m_failedNotifyCnt;
        // The test looks at the count before this answer is added. The first three 500s find 0, 1
        // and 2 and lead to another try; the fourth finds 3 and removes the subscription.
        if (failed > 2)
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) Response 500 CSeq Number Out of order received 4 times. Remove Subscription.",
                      getKey());
            endCpuSubscription(sub, true);
            return;
        }
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Response 500 CSeq Number Out of order received. Retransmit Notify...FailedNotifyCnt=%d",
                  getKey(), failed);
        sipSendNotifyForSubscription(sub);
        cpuNotifySync(sub);
        ++sub->m_failedNotifyCnt;
        return;
    }
    // 481 means that the phone no longer knows the dialog, so a retry or a last NOTIFY would be
    // pointless.
    if (code == 481)
    {
        endCpuSubscription(sub, true);
        return;
    }
    // A provisional answer decides nothing, so the count of failures stays. The reset below it
    // makes the count one of failures in a row.
    if (code >= 100 && code < 200)
        return;
    sub->m_failedNotifyCnt = 0;
}

void cSipCpuGroup::handleExpiry(cSipEvent& event)
{
    // The pointer is only compared with the members of the list and used once it is found there.
    // An expiry event for a record that has already left the list thus does nothing.
    auto* expired = static_cast<cSubscription*>(event.m_data);
    sCpuTableLock lock;
    const int n = m_subscription_list.count();
    cSubscription* sub = m_subscription_list.first();
    for (int i = 0; i < n && sub != nullptr; ++i, sub = cDynShmLinkedList<cSubscription>::nextOf(sub))
    {
        if (sub != expired)
            continue;
        cSipDialogBase* dialog = sub->getDialog();
        // Just the instance that made the dialog ends the subscription here. The return follows at
        // once, as the group may be gone.
        if (dialog != nullptr && cpuOwnDialog(dialog))
            endCpuSubscription(sub, true);
        return;
    }
}

// ---- membership changes --------------------------------------------------------------------

int cSipCpuGroup::sipSendNotifyForCpuDelReq(const char* dialogState, const char* subState, const char* dn,
                                             cSipCpuGroup* newGroup)
{
    // An empty or null DN selects every member. The comparison with the record's DN is exact,
    // including case.
    const std::string wanted = dn != nullptr ? dn : "";
    const int n = m_subscription_list.count();
    cSubscription* sub = m_subscription_list.first();
    for (int i = 0; i < n && sub != nullptr; ++i)
    {
        // Taken before the record is moved or removed, since both change its links.
        cSubscription* following = cDynShmLinkedList<cSubscription>::nextOf(sub);
        if (!wanted.empty() && wanted != sub->m_dn)
        {
            sub = following;
            continue;
        }
        cSipDialogBase* dialog = sub->getDialog();
        bool freed = false;
        if (dialog != nullptr)
        {
            // The partner runs the same change for the dialogs it made, so a record of its dialog
            // is passed over here.
            if (!cpuOwnDialog(dialog))
                SIP_TRACE(SIP_TRC_INFO, "cSubscription object is from other process group. Other node will handle.");
            else
            {
                // A phone that was told of a ringing call first gets "terminated" for it, before
                // its subscription moves or ends, so it does not go on showing the call.
                if (std::strcmp(dialogState, "early") == 0)
                    sipBuildNotifyAndSend(sub, "terminated", subState, nullptr, nullptr);
                if (newGroup != nullptr)
                {
                    SIP_TRACE(SIP_TRC_INFO, "Moving cSubscription from grp %s to grp %s, while in %s state.", getKey(),
                              newGroup->getKey(), dialogState);
                    // The delete must leave under the old group's key, while the record is still
                    // in this list. After that the record is unlinked, given a fresh 3600 seconds
                    // and added to the new group, which tells the partner under its own key.
                    cpuBulkSync(eOpCpuSubscriptionDelete, sub);
                    m_subscription_list.remove(sub);
                    sub->setExpiry(static_cast<uint32_t>(g_sip_time), 3600);
                    sipAddSubToNewCpuGrp(newGroup, sub);
                }
                else
                {
                    sipBuildNotifyAndSend(sub, "terminated", "terminated", nullptr, nullptr);
                    // Worked out before the call, because the count cannot be read once the group
                    // is freed. The dialog is known to be our own here, so removing the last
                    // record does free the group.
                    freed = m_subscription_list.count() == 1;
                    endCpuSubscription(sub, true);
                }
            }
        }
        else if (newGroup != nullptr)
            SIP_TRACE(SIP_TRC_ERROR, "CPU cSubscription has no dialog associated with it.");
        else
        {
            freed = m_subscription_list.count() == 1;
            endCpuSubscription(sub, true);
        }
        if (freed)
            return 0;
        sub = following;
    }
    return 0;
}

// Puts a subscription into another group. The caller must have unlinked it from its old list
// first, because a record has one set of list links.
void cSipCpuGroup::sipAddSubToNewCpuGrp(cSipCpuGroup* group, cSubscription* sub)
{
    const int32_t index = pSipDynShmData != nullptr ? pSipDynShmData->getCpuGroupIndex(group) : -1;
    sub->m_parent.Set(SIP_OBJ_CPU_GROUP, index);
    // The dialog's events go to the new group from now on.
    if (cSipDialogBase* dialog = sub->getDialog())
        dialog->m_parent.Set(SIP_OBJ_CPU_GROUP, index);
    group->m_subscription_list.addFront(cDynShmResolve<cSubscription>::handleOf(sub));
    // Called on the new group, so the message carries the new key.
    group->cpuBulkSync(eOpCpuSubscriptionData, sub);
}

// Removes one subscription and, when the list is then empty, the group itself. A record whose
// dialog belongs to the other instance stays, and so does the group. Callers must treat the group
// as gone after this unless they know that other members remain. A null sub leaves just the check
// for an empty group.
void cSipCpuGroup::endCpuSubscription(cSubscription* sub, bool sync)
{
    if (sub != nullptr)
    {
        cSipDialogBase* dialog = sub->getDialog();
        if (dialog == nullptr || cpuOwnDialog(dialog))
        {
            // Told to the partner before the removal, while the record can still be read. decode()
            // passes false, so a delete that came from the partner is not sent back.
            if (sync)
                cpuBulkSync(eOpCpuSubscriptionDelete, sub);
            SIP_TRACE(SIP_TRC_INFO, "Subscription being removed for dn=%s.", sub->m_dn);
            cSubscription::removeSubscription(sub, &m_subscription_list);
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "Subscription of dn=%s is left to the other instance.", sub->m_dn);
    }
    if (m_subscription_list.count() == 0)
    {
        const std::string key = getKey();
        cSipShmData::freeCpuGroupByKey(key.c_str());
    }
}

// ---- call-engine INFORMATION ----------------------------------------------------------------

void sipCpuGroupUceInformation(sip_msg_struct_t* rec)
{
    // Covers every fixed offset read below: the second id takes bytes 128 to 131, so 132 bytes are
    // the least that will do.
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 132)
    {
        SIP_TRACE(SIP_TRC_ERROR, "BGID/CPUID not present in the i/c uceInformation msg.");
        return;
    }
    // Bit 4 of byte 82 says that the two ids are present; process_event() tests bit 2 of the same
    // byte for the dialog state.
    if ((static_cast<unsigned char>(rec->pMsg[82]) & 4) == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "BGID/CPUID not present in the i/c uceInformation msg.");
        return;
    }
    int32_t bg = 0;
    int32_t cpu = 0;
    std::memcpy(&bg, rec->pMsg + 124, 4);
    std::memcpy(&cpu, rec->pMsg + 128, 4);
    // Must be formed just as in sipCpuGroupFor(), or the group will not be found.
    const std::string key = std::to_string(bg) + ":" + std::to_string(cpu);
    int rc = 0;
    cSipCpuGroup* group = cSipShmData::findCpuGroupByKey(key.c_str(), rc);
    // No group is created here: without one there is no subscriber to tell.
    if (group == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to find the CPU Group for the key[%s].", key.c_str());
        return;
    }
    generateAndProcessEvent(group, cSipCpuGroup::eUceNotifyEvent, rec, nullptr);
}

// ---- partner node ----------------------------------------------------------------------------

int cSipCpuGroup::encodeGroupMessage(char* buf, int room)
{
    // Writes the header, the key, both ids and the base record's items into buf. The result is the
    // length in bytes, header included, or -1 when the room runs out; buf may then be partly
    // filled.
    if (buf == nullptr || room < static_cast<int>(sizeof(cSyncHeader)))
        return -1;
    const cSyncHeader h{eDataCpuGroup, eOpSendCpuGroupData, 0};
    std::memcpy(buf, &h, sizeof h);
    char* cursor = buf + sizeof h;
    int remaining = room - static_cast<int>(sizeof h);
    int written = 0;
    // Adds one item and moves the cursor and both counters together. The check includes the 4-byte
    // head: a 4-byte value fits into 8 remaining bytes, but not into 7.
    const auto item = [&](int16_t tag, const void* value, int16_t len) {
        if (remaining < 4 + len)
        {
            SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", remaining, tag, 4 + len);
            return false;
        }
        putItemHead(cursor, tag, len);
        std::memcpy(cursor + 4, value, static_cast<std::size_t>(len));
        cursor += 4 + len;
        remaining -= 4 + len;
        written += 4 + len;
        return true;
    };
    char key[KEY_SIZE] = {};
    std::memcpy(key, getKey(), strnlen(getKey(), KEY_SIZE - 1));
    // The key has to be the first item, as decode() refuses a message that starts with another
    // one. It is sent at full field width with zeros behind the text.
    if (!item(eTagCPUKey, key, KEY_SIZE) || !item(eTagCPUBusGroup, &m_bgId, 4) || !item(eTagCPUGroup, &m_cpuId, 4))
        return -1;
    if (cSipBaseAppl::encode(cursor, written, remaining) != 0)
        return -1;
    return static_cast<int>(sizeof h) + written;
}

namespace
{
// Queues a malloc'd copy of the bytes.
void queueSync(const char* bytes, int len)
{
    // The callers' buffers are on the stack, so the queue needs a copy of its own. The copy is
    // handed over and not freed here. When memory is short the message is dropped without a trace.
    char* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(len)));
    if (copy == nullptr)
        return;
    std::memcpy(copy, bytes, static_cast<std::size_t>(len));
    sipEncodeDecode::addToSyncQueue(copy, len, false);
}
} // namespace

// Prepares the start of a subscription message, the header and the group's key, and lets
// cSubscription add its own items. bulkSync() passes a null sub together with the list.
void cSipCpuGroup::setUpSyncData(eSyncOp op, cSubscription* sub)
{
    char prefix[SUB_PREFIX_SIZE] = {};
    const cSyncHeader h{eDataCpuGroup, op, 0};
    std::memcpy(prefix, &h, sizeof h);
    const std::size_t keyLen = strnlen(getKey(), KEY_SIZE - 1);
    // Here the key item has the length of the text plus its NUL, not the full field: "12:3" gives
    // a length of 5 and takes 9 bytes with its head. The NUL comes from the zero-filled buffer.
    putItemHead(prefix + sizeof h, eTagCPUKey, static_cast<int16_t>(keyLen + 1));
    std::memcpy(prefix + sizeof h + 4, getKey(), keyLen);
    const int length = static_cast<int>(sizeof h + 4 + keyLen + 1);
    cSubscription::sipSubscriptionSync(op, sub, prefix, length, &m_subscription_list);
}

// Queues two messages, the group first and the subscription after it, so the partner knows the
// group's ids before a member arrives. If the group cannot be encoded, neither is sent.
void cSipCpuGroup::cpuBulkSync(eSyncOp op, cSubscription* sub)
{
    char buf[GROUP_MSG_SIZE] = {};
    const int len = encodeGroupMessage(buf, sizeof buf);
    if (len < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPU INFO: handleSyncMsg: BULK Sync encoding error");
        return;
    }
    queueSync(buf, len);
    setUpSyncData(op, sub);
}

void cSipCpuGroup::cpuNotifySync(cSubscription* sub)
{
    // The same two messages under another operation, which marks a changed notify index rather
    // than a new subscription.
    cpuBulkSync(eOpCpuSubscriptionNotifyIdx, sub);
}

int cSipCpuGroup::bulkSync()
{
    // The lock keeps the group and its list unchanged between the two messages.
    sCpuTableLock lock;
    char buf[GROUP_MSG_SIZE] = {};
    const int len = encodeGroupMessage(buf, sizeof buf);
    if (len < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPU INFO: handleSyncMsg: BULK Sync encoding error");
        return 1;
    }
    queueSync(buf, len);
    setUpSyncData(eOpCpuSubscriptionData, nullptr);
    return 0;
}

// Reads a partner message in two passes: the first checks the group's items, the second applies
// them. A refusal returns 1 before cursor or remaining has moved; on success both stand behind
// what was read.
int cSipCpuGroup::decode(const char*& cursor, int& remaining, eSyncOp op)
{
    if (cursor == nullptr || remaining < 4)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: the eTagCPUKey is not present return with error");
        return 1;
    }
    const int16_t firstTag = sipItemGetI16(cursor);
    const int16_t keyLen = sipItemGetI16(cursor + 2);
    if (firstTag != eTagCPUKey)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: the eTagCPUKey is not present return with error");
        return 1;
    }
    // The length is compared with what is left after the 4-byte head: with 20 bytes remaining, a
    // key item of 16 fits and one of 17 is refused.
    if (keyLen < 0 || keyLen > remaining - 4)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPU-ERROR: key item of %d bytes with %d left", keyLen, remaining - 4);
        return 1;
    }
    // The key is the item's text up to its first NUL; more than the field's
    // 41 characters is refused.
    const std::size_t textLen = strnlen(cursor + 4, static_cast<std::size_t>(keyLen));
    if (textLen == 0 || textLen > KEY_SIZE - 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPU-ERROR: key of %d characters refused", static_cast<int>(textLen));
        return 1;
    }
    const std::string key(cursor + 4, textLen);
    // Every item of the group is read before anything changes: one of a
    // wrong length refuses the whole message. The subscription's items
    // (from its first, 10101, on) are its own decoder's.
    for (int at = 4 + keyLen; at < remaining;)
    {
        if (remaining - at < 4)
        {
            SIP_TRACE(SIP_TRC_ERROR, "CPU-ERROR: truncated item header of %d bytes", remaining - at);
            return 1;
        }
        const int16_t tag = sipItemGetI16(cursor + at);
        const int16_t len = sipItemGetI16(cursor + at + 2);
        if (tag == cSubscription::eTagKeyDataSubscriptions)
            break;
        // Both ids must have 4 bytes, the state time 8 and the end mark 0. Unknown tags pass with
        // any length that fits, so they can be skipped later. A second key item is refused below.
        const bool width = (tag != eTagCPUBusGroup && tag != eTagCPUGroup && tag != TAG_STATE_TIME && tag != TAG_END) ||
                           (tag == TAG_STATE_TIME ? len == 8 : tag == TAG_END ? len == 0 : len == 4);
        if (len < 0 || len > remaining - at - 4 || !width || tag == eTagCPUKey)
        {
            SIP_TRACE(SIP_TRC_ERROR, "CPU-ERROR: item %d of %d bytes refused with %d left", tag, len,
                      remaining - at - 4);
            return 1;
        }
        at += 4 + len;
    }
    // Taken only now that the message has passed, and kept until the end, so the group cannot
    // change between the search and the update.
    sCpuTableLock lock;
    SIP_TRACE(SIP_TRC_INFO, "CPU-INFO: new cpu group key = %s", key.c_str());
    int rc = 0;
    cSipCpuGroup* group = cSipShmData::findCpuGroupByKey(key.c_str(), rc);
    // A delete for an unknown group has nothing to remove and must not create one. For other
    // operations the ids start at 0 and are filled in from the items below.
    if (group == nullptr && op != eOpCpuSubscriptionDelete)
        group = getNewCpuGroup(key.c_str(), 0, 0);
    if (group == nullptr)
        return 1;
    int total = remaining;
    // Counted from the start of the key item, and always moved together with cursor.
    int consumed = 4 + keyLen;
    cursor += 4 + keyLen;
    while (total - consumed >= 4)
    {
        sipEncodeDecode::Header item{sipItemGetI16(cursor), sipItemGetI16(cursor + 2)};
        // Needed again, because the first pass stopped at the subscription item and did not check
        // its length.
        if (item.miLen < 0 || item.miLen > total - consumed - 4)
        {
            SIP_TRACE(SIP_TRC_ERROR, "CPU-ERROR: item %d of %d bytes with %d left", item.meTag, item.miLen,
                      total - consumed - 4);
            break;
        }
        if (item.meTag == eTagCPUBusGroup || item.meTag == eTagCPUGroup)
        {
            int32_t value = 0;
            if (item.miLen == 4)
                std::memcpy(&value, cursor + 4, 4);
            (item.meTag == eTagCPUBusGroup ? group->m_bgId : group->m_cpuId) = value;
            cursor += 4 + item.miLen;
            consumed += 4 + item.miLen;
            continue;
        }
        if (item.meTag == TAG_STATE_TIME)
        {
            // The cursor still points at the item's head here, unlike in the subscription case
            // below, where the head is stepped over first.
            group->cSipBaseAppl::decode(cursor, total, consumed);
            continue;
        }
        if (item.meTag == cSubscription::eTagKeyDataSubscriptions)
        {
            cursor += 4;
            consumed += 4;
            cSubscription* sub = cSubscription::decodeSubscriptionOrDialog(
                total, consumed, cursor, op, item, &group->m_subscription_list, false);
            if (sub != nullptr && op == eOpCpuSubscriptionDelete)
                group->endCpuSubscription(sub, false);
            else if (sub != nullptr)
                if (cSipDialogBase* dialog = sub->getDialog())
                    dialog->m_parent.Set(SIP_OBJ_CPU_GROUP,
                                         pSipDynShmData != nullptr ? pSipDynShmData->getCpuGroupIndex(group) : -1);
            break;
        }
        SIP_TRACE(SIP_TRC_ERROR, "UNKNOWN TAG %d of len %d Rcvd", item.meTag, item.miLen);
        cursor += 4 + item.miLen;
        consumed += 4 + item.miLen;
    }
    // Hands back the number of bytes not read, for instance those behind the subscription.
    remaining = total - consumed;
    return 0;
}

// Entry for a received message. items must point at the key item, behind the sync header. The
// cursor is a local copy, so the caller's pointer and length do not change.
int cSipCpuGroup::decodeSync(const char* items, int len, int op)
{
    const char* cursor = items;
    int remaining = len;
    return decode(cursor, remaining, static_cast<eSyncOp>(op));
}
