// cSipLineApp: the line appearance of a keyset directory number, a pooled
// object of the shared-memory store found by its key. It keeps the calls on
// the line: the key of each call's keyset line call (the call's Call-ID) and
// the phone contact (host and port) that holds it, with the time the call was
// last confirmed by a registration of that phone.
//
// It is also the application of the line's keyset-info subscriptions: the
// dialog of a device's keyset-info SUBSCRIBE has the line as its parent
// (object type 11, by pool index), so the line answers the SUBSCRIBE and
// its refreshes, tells the device the line's state by NOTIFY, and takes the
// call engine's reservation news (event 200), the expiry of a subscription
// (event 60) and the administrative removal of a dialog (event 401). The
// devices' subscriptions are records of the subscription pool, kept here by
// pool index.
#pragma once

#include "VytTm.h"
#include "sipBaseAppl.h"
#include "sipContactList.h"
#include "sipLinkedList.h"
#include "sipDynShmLinkedList.h"
#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <cstring>
#include <string>

class cSip;
class cSipContext;
class cSipDialogBase;
class cSipEvent;
class cSipKeysetLineCall;
class cSubscription;
struct sip_msg_struct_t;

// Bridge status of a keyset line call: two devices of the line share one
// call when the second bridges (joins) into the call the first one holds.
enum eBridgeParty : int32_t
{
    BridgingNone = 0,
    BridgingParty = 1,   // the device that bridged into the call
    BridgedOnParty = 2,  // the device whose call was bridged into
    BridgedParty = 3,
};
// The status's trace name ("INVALID" for another value).
const char* bridgePartyName(int32_t party);

// What the outside-event notice to the CSTA signalling manager reports
// about a keyset line.
enum eCstaOutsideEventType : int32_t
{
    CSTA_OUTSIDE_LINE_RESERVED = 3,
    CSTA_OUTSIDE_LINE_RELEASED = 4,
};

// The outside-event notice (platform message 0x10014B7 to "ctigate_G1"),
// 72 bytes as the CSTA signalling manager reads them.
struct sSipCstaOutsideEvent
{
    int32_t m_type;           // eCstaOutsideEventType
    char m_primeDn[33];       // the device's prime line, else the line's DN
    char m_secondaryDn[33];   // the line's DN when a device is given, else empty
    uint8_t m_reserved;       // 0
    uint8_t m_engineReserved; // 1: the reservation concerned is the call engine's
};
static_assert(sizeof(sSipCstaOutsideEvent) == 72);

class cSipLineApp : public cSipBaseAppl, public cSipShmKeyedRecord<cSipLineApp>
{
public:
    // Calls a line keeps at most.
    static constexpr int MAX_CALLS = 8;
    static constexpr int CALL_KEY_SIZE = 129;
    static constexpr int HOST_SIZE = 64;

    struct sLineCall
    {
        char callKey[CALL_KEY_SIZE];
        char host[HOST_SIZE];
        int32_t port;
        int32_t confirmedAt;  // g_sip_time of the last confirmation
    };

    // The DN is kept to 15 characters.
    static constexpr int DN_MAX = 15;

    // A new line appearance: no calls, no subscriptions, nothing reserved.
    cSipLineApp() noexcept;
    // In-place restore of a pooled line appearance: keeps every field.
    explicit cSipLineApp(sDynShmRestore restore) noexcept;
    ~cSipLineApp() override = default;

    // The key is the DN (at most 15 characters kept).
    const char* getKey() override { return cSipShmKeyedRecord<cSipLineApp>::getKey(); }
    const char* getKey() const { return cSipShmKeyedRecord<cSipLineApp>::getKey(); }
    void setKey(const char* key) override;
    int getIndex() override;

    // The fields below have no default member initialisers: the restore
    // constructor must leave them as they are; the default constructor
    // sets them.

    // The line's call forwarding as the feature-status service last told it
    // (m_cfwKnown false until then).
    bool m_cfwKnown;
    bool m_cfvActive;
    // The call trace of the line's requests.
    uint32_t m_callTraceId;
    bool m_detailedTrace;
    // A refresh of the line's own subscription to a device was sent to
    // confirm the device's calls before releasing them.
    bool m_ownSubRefreshPending;
    int32_t m_callCount;
    sLineCall m_calls[MAX_CALLS];

    // The line's own keyset-info subscriptions to its devices (one per
    // device, matched by host and port) and the devices' subscriptions to
    // the line (the NOTIFY targets).
    cDynShmLinkedList<cSubscription> m_own_sub_list;
    cDynShmLinkedList<cSubscription> m_sub_list;
    // The call engine holds a reservation of the line; when a device's
    // reservation timer was started (g_sip_time; 0: none).
    bool reserve_request;
    int64_t lineReservationTime;
    VytTmTimerId m_reservationTimerId;
    // The device that holds or reserved the line: host, port, and both
    // joined by a colon (empty / 0: nobody).
    char m_in_use_ip_address[128];
    uint16_t m_in_use_ip_port;
    char m_inUseHostPort[134];
    // A device takes a call of the line over with an INVITE with Replaces:
    // the Call-ID it replaces and the pool index of the new INVITE's dialog
    // (empty / -1: none), kept until the call engine has moved the media.
    char m_replacesCallId[CALL_KEY_SIZE];
    int32_t m_replacesDialog;

    // The line is reserved: no calls and the engine's reservation, or a
    // device's reservation timer running.
    bool isReserved() const { return (m_callCount == 0 && reserve_request) || lineReservationTime != 0; }
    // The host and port are those of the device that holds the line.
    bool lineMatchesInUseAddrPort(const char* host, int port) const;
    // The host denotes the line's holder: the same IP address in any text
    // form when the holder is an IP address, else the same name ignoring
    // case.
    bool isLAInUseIpAddress(const char* host) const;
    // The number of registrations of the DN fits the devices' subscriptions
    // (equal, or one registration and none).
    bool isDnRegSubCntValid(int registrations) const;
    // A call added before the one at position at is still being set up
    // (state below Active).
    bool prevCallsTransient(int at) const;
    // A new call found the line's previous calls invalid: without calls the
    // holder is emptied; a first call with a context is released towards
    // the call engine; otherwise the holder is emptied and every call but
    // the newest is freed (through its context when it has one).
    void freeStaleCalls();
    // Whether the call that holds the line is still valid for the line's
    // contacts: a held line, when its holder is among them and not
    // suspended; a line not held, when its first call changed state less
    // than 60 s ago.
    bool validPreviousCall(const cLinkedList<cSipContactList>* contacts) const;
    // The first call of the line is released towards the call engine
    // (408, cause 16) and waits for its RELEASEACK, its other devices
    // cancelled: 0, 1 without context, or the failing step's code.
    int releaseInvalidPreviousKeysetCall();
    // Traces every call of the line (its keyset line call).
    void displayCallList() const;
    // The dialog of the line's calls with that Call-ID, or null;
    // getDialogByCallId takes the line lock around it.
    cSipDialogBase* LAgetDialogByCallId(const char* callId) const;
    cSipDialogBase* getDialogByCallId(const char* callId) const;

    // ---- events (through cSipBaseAppl::process_event) ----
    // SUBSCRIBE goes to sipHandleSubscribe; any other request: 1.
    int sipProcessNetworkRequest(cSipEvent& event) override;
    // Responses to the line's NOTIFYs (CSeq method exactly "NOTIFY"); any
    // other: 1.
    int sipProcessNetworkResponse(cSipEvent& event) override;
    // 30-51 timer events (ignored but a transaction time-out: 0), 401
    // administrative dialog removal, 60 subscription expired, 200 the call
    // engine's keyset information; any other: 1.
    int sipProcessVytEvent(cSipEvent& event) override;

    // A device's keyset-info SUBSCRIBE (new, refresh or end): 0 accepted,
    // 1 refused (answered) or failed.
    int sipHandleSubscribe(cSipEvent& event);
    // The answers to the line's NOTIFYs: a 481 ends the subscription.
    int sipHandleNotifyResponse(cSipEvent& event);
    // The call engine's keyset information for the line (reserve 9,
    // unreserve 10): 0 handled, 1 an unexpected keyset event.
    int processUceNotify(const void* info, int32_t length);
    // Removes the device's subscription and the line's own subscription to
    // the same device (their dialogs ended, their records freed; the
    // removal of the device's told to the partner when sync): the
    // subscription that followed sub in its list.
    cSubscription* removeBothSubscriptions(cSubscription* sub, bool sync);
    // Makes or refreshes the line's own subscription to the device of the
    // accepted SUBSCRIBE (subDialog, request) for expires seconds and sends
    // its SUBSCRIBE: 0 sent, 1 failed. A new dialog takes its transport and
    // address type from the device's registered contact when one is given
    // (else from the SUBSCRIBE's dialog).
    int processOwnSubscription(cSipDialogBase* subDialog, cSip* request, cSubscription* sub, int expires,
                               const cSipContact* contact = nullptr);
    // Answers to the line's own SUBSCRIBEs: 0 handled, 1 not.
    int sipHandleSubscribeResponse(cSipEvent& event);
    // A device's NOTIFY in the dialog of the line's own subscription:
    // answered 200 (481 when the line has no such subscription); 0
    // answered 200, 1 not.
    int sipHandleNotify(cSipEvent& event);
    // 480, 486, 500 and 503 leave an own subscription in place.
    static bool allowableErrorResponseCode(int code);
    // ---- partner node: the line's subscriptions ----
    // The prefix of the line's subscription messages (sync header of the
    // line kind with the operation, then the line's key): its length, or -1
    // when room is too small.
    int syncPrefix(int32_t operation, char* out, int room) const;
    // Sends the line's record, then a subscription of the line (or,
    // without one, every one of the operation's list) to the partner: 6 the
    // own subscriptions, 7 the devices', 8 the removal of a device's, 15 and
    // 16 its NOTIFY counter. Nothing when the record could not be queued.
    void subscriptionSync(cSubscription* sub, int32_t operation);
    // The subscription messages of subscriptionSync alone (after a record
    // the caller sent).
    void syncSubscriptionObjects(cSubscription* sub, int32_t operation);
    // Applies a received subscription message of the line of its key (made
    // when missing): 0 applied, 1 refused.
    static int decodeSubscriptionSync(const char* items, int len, int32_t operation);

    // The full current state of the line to one subscriber (its first
    // NOTIFY, its last with Subscription-State "terminated" when its
    // duration is 0).
    void sendNotifyToSubscriber(cSubscription* sub);
    // One NOTIFY within the dialog: of an INVITE dialog (other than for a
    // "refer" event) only its Event line, else Event (";id=" with an id),
    // Subscription-state (";expires=" above 0), Accept when given and the
    // body as keyset-info (sipfrag for "refer"); Max-Forwards 70. 0.
    int sendNotify(const std::string& event, const std::string& eventId, const std::string& state, int expires,
                   const std::string& accept, const std::string& body, cSipDialogBase* dialog);
    // The reservation NOTIFY (line only, a new dialog id) to every live
    // subscriber; expired ones of this process are removed on the way.
    int sendLineReservationNotifies(int kiState, int kiEvent, int diState);
    // The line's idle or forwarded state to every live subscriber.
    int sendNotifiesToUpdateLineStatus();
    // The keyset state and event of a call of the line (with a dialog) to
    // every live subscriber, each shown the direction of its own device
    // (initiator when it holds the line, the call keeps the last one) and
    // "unconfirmed" for a forwarded line when it takes no call-forwarding
    // NOTIFYs; the partner then learns the counters and the call.
    void sendCallNotifies(cSipKeysetLineCall& call);
    // The call engine's keyset state and event texts of a call (with a
    // dialog) to every live subscriber in the call's keyset-info form
    // (expired subscriptions of either process group removed on the way);
    // with onlyHolder only the subscription of the device that holds the
    // line is told. The caller tells the partner.
    int sendCallNotifies(cSipKeysetLineCall& call, const char* kiState, const char* kiEvent, bool onlyHolder);
    // Ends a device's reservation of the line: the holder is emptied, the
    // CSTA side told the line is released (engineReserved: the reservation
    // was the call engine's) and the subscribers shown the line idle.
    void cancelLineReservation(bool engineReserved = false);
    // A reserved line's reservation time ends (holder and the engine's
    // reservation stay).
    void resetLineReservationData();
    // A device reserves the line: the host (at most 127 characters) and
    // port become the holder and the reservation timer starts for the
    // line's reservation time; lineReservationTime is set when it runs.
    void setReservationAndTimer(const char* host, int port);
    // The reservation time of the line's DN in seconds: the business
    // group's line-reservation service, 120 when it cannot be read.
    static int32_t readLineReservationTimerValue(const char* dn);
    // The reservation timer expired: a device's reservation ends (the call
    // engine's stays); with calls on the line they own it. 0.
    int processLineReservationTimeout();
    // The line is reserved by the device host:port and the dialog state
    // text starts with "TERMINATED" (any case): the device gave it up.
    bool isLineReserved(const char* host, int port, const char* dialogState) const;
    // A device's seize (keyset-info event reserve) of a line reserved or
    // held by another device is refused 503 with the line's Warning: true
    // (also without dialog, nothing sent); false when the caller goes on.
    bool lineReservationValidation(const char* host, int port, int32_t expires, sip_msg_struct_t* rec,
                                   cSipDialogBase* dialog, int32_t kiEvent);
    // A device's keyset-info NOTIFY on the line's own subscription: the
    // seize check, 200, then the device's report acted on (no call shown:
    // the stale-call check; hold or retrieve of a call; a seize of the idle
    // line; the device's reservation given up). 0, or 1 when refused or
    // for a call the line does not have.
    int handleDeviceReport(cSubscription* own, cSipDialogBase* dialog, sip_msg_struct_t* rec, cSip* sip);
    // A client transaction of one of the line's dialogs timed out (timer B
    // or F): the line call owning the dialog is told. 1 without the timer
    // record, else 0.
    int processTxTimerTimeout(cSipEvent& event);

    // The keyset-info document of the line with one of its calls: the
    // call's dialog id, the Call-ID and local tag of its dialog towards the
    // device, its direction and dialog state, the duration, and the line's
    // and the other party's users at the local domain as local and remote
    // URI. Empty (traced) when the call has no dialog.
    std::string buildKeysetInfoBodyWithKLC(int version, const std::string& entity, const char* kiState,
                                           const char* kiEvent, cSipKeysetLineCall* call, int duration) const;
    // The keyset-info document of the line alone (no call).
    std::string buildLineKeysetInfoBody(int version, const char* kiState, const char* kiEvent, const char* dialogId,
                                        const char* dialogState, cSipDialogBase* subDialog) const;

    // Adds a call held by the contact (or renews its contact): false when
    // the line is full or the key empty or too long. A damaged list is
    // emptied first (callListDamaged).
    bool addCall(const char* callKey, const char* host, int32_t port);
    // The count is outside the list, or (more than 3 calls) an entry within
    // the count holds no call key.
    bool callListDamaged() const;
    // Empties the call list.
    void initCallList();
    // A removal from a damaged list fails and empties it (traced as an
    // error with the line's DN and the call): true then.
    bool emptyDamagedListOnRemove(const char* callKey);
    // The call's position (Call-IDs compared without regard to case), or -1.
    int findLineCall(const char* callKey) const;
    // The call of the line under oldKey goes on under newKey (a takeover
    // gave it the new dialog's Call-ID): false when the line has no such
    // call or the new key does not fit.
    bool renameCall(const char* oldKey, const char* newKey);
    // The line call that has the dialog, or the call of the context: its
    // keyset line call, or null.
    cSipKeysetLineCall* findLineCall(const cSipDialogBase* dialog) const;
    cSipKeysetLineCall* findLineCall(const cSipContext* ctx) const;
    // The line call of the context and its current dialog: false when both
    // were found, true otherwise. getDialog gives the dialog so found.
    bool findLineCallAndDialog(const cSipContext* ctx, cSipKeysetLineCall*& call, cSipDialogBase*& dialog) const;
    cSipDialogBase* getDialog(const cSipContext* ctx) const;
    // Takes the call off the line: false when it was not on it.
    bool removeCall(const char* callKey);

    // A device at host:port registered again, unregistered or lost its
    // subscription (reason: 0 none, 1 no dialog, 2 un-subscribe, 3
    // un-register, 4 register): under the line lock, LAreleaseStaleCalls.
    bool releaseStaleCalls(const char* host, int32_t port, int32_t reason);
    // The stale-call decision for the device (the line lock held): only the
    // no-dialog reason releases the calls of a line that is the device's
    // prime or phantom line or that the device holds, after a refresh of
    // the line's own subscription to it was tried once. True when the calls
    // were released or there were none.
    bool LAreleaseStaleCalls(const char* host, int32_t port, int32_t reason);
    // Whether the calls of the line are to be taken as stale for the device
    // (a first call to be released is moved to Canceling on the way).
    bool checkForPrimeLineAndPhantom(const char* host, int32_t port);
    // Whether the line's first call may be released, judged by the device's
    // dialog and its INVITE transaction.
    bool validateReleaseCondition(cSipDialogBase* dialog, bool primIsUniqueDialogOwner);
    // Releases every call of the line (at most as many rounds as calls).
    void releaseStaleCalls(int32_t reason);
    // Releases one call: towards the call engine and through its context
    // when the context is this call's and usable; otherwise the call is
    // only freed. A call whose dialog belongs to the other process state is
    // left alone.
    void removeOneCall(cSipKeysetLineCall* call, const char* callKey, bool notify, int32_t reason);
    // Releases the first call held by the device (host prefix, port).
    void findAndReleaseStaleCall(const char* host, int32_t port);
    // Standby side: frees the line's calls without a context whose state is
    // older than 300 seconds.
    static void checkForHungKlcInBackupProc(cSipLineApp* line);
    // The call leaves the line: state Terminated, the line's new state sent
    // to the partner (sync), its record freed, and the line made idle (idle
    // NOTIFYs with notify) or shown reserved again when the call engine
    // still reserves it. False when the call was not on the line. own is
    // the call itself when the caller holds it: the record under the key
    // may be a newer call's by now (a table rebuilt meanwhile), which stays.
    bool removeCall(const char* callKey, bool sync, bool notify, cSipKeysetLineCall* own = nullptr);
    // ---- responses sent by the line on a dialog ----
    // A response (code text, CSeq method, header lines, body) on the dialog
    // with the given branch of the request answered (null or empty: none),
    // or with the branch of the received request's top Via; the send event
    // of the code's class (none for 700 and above). 0.
    int sendNXX(const char* code, const char* branch, const char* method, const std::string& headers,
                const std::string& body, cSipDialogBase* dialog);
    int sendNXX(const char* code, cSip* request, const char* method, const std::string& headers,
                const std::string& body, cSipDialogBase* dialog);
    // Header lines of a message the line sends: Expires of a SUBSCRIBE or
    // its 200; Event (";id=") and, for a NOTIFY request, Subscription-state
    // (";expires=" above 0); Accept of a request or a 415 when given; the
    // body's type (keyset-info, sipfrag for "refer") and length.
    static void buildHeaders(const std::string& method, const std::string& code, std::string& headers,
                             const std::string& body, const std::string& event, const std::string& eventId,
                             const std::string& state, int expires, const std::string& accept);
    // The header lines of a keyset-info NOTIFY (expires 3600 when not
    // above 0). The dialog layer writes Max-Forwards.
    static void buildKeysetInfoHeaders(std::string& headers, const std::string& body, const std::string& eventId,
                                       const std::string& state, int expires);
    // The device's contact becomes the dialog's reroute data (host, port,
    // the call's endpoint, connection, transport).
    static void saveProxyData(cSipDialogBase* dialog, const cSipContactList& contact);
    // The Replaces data of the line (Call-ID and dialog) are forgotten.
    void clearReplacesData();
    // The dialog of the INVITE with Replaces, when it still exists.
    cSipDialogBase* replacesDialog() const;

    // ---- bridging (the line lock held by the caller) ----
    // Calls of the line whose bridge status is not BridgingNone.
    int numLinesInvolvedInBridging() const;
    // The bridged-on call of the line is shown bridged with the event to
    // the line's watchers (nothing without one).
    void sendNotifiesWithBridgedOnParty(int32_t kiEvent);
    // Every call of the line leaves its bridge.
    void clearBridgingOnAllLines();
    // The bridged call (BridgingParty or BridgedOnParty) held by the device
    // of the message's top Contact (host and port; port 0 without one), or
    // null.
    cSipKeysetLineCall* getCallInvolvedInBridge(cSip& msg) const;
    cSipKeysetLineCall* getCallInvolvedInBridge(const char* host, int port) const;
    // True when an INVITE from the message's device is to be answered 486:
    // another device holds the line and this one has no bridged call on it.
    bool send486BusyHere(cSip& msg) const;
    bool send486BusyHere(const char* host, int port) const;
    // A call of the line is being recorded.
    bool isLineBeingRecorded() const;
    // The device of the first bridged call (else of the first call) becomes
    // the line's holder.
    void m_in_useUpdateWhenBridgedOnReleases();
    // The party of the given status left the line's bridge: with one bridged
    // call left the bridge ends (holder handed over when the bridged-on
    // party left, bridge-release NOTIFYs "active"); with more, the next
    // bridging party takes over as bridged-on party and holder (or the
    // bridged-on party stays) and NOTIFYs "bridged" go out for it.
    void handleBridgeRelease(int32_t party);
    // The call's keyset state becomes the given one (event answer,
    // dialog confirmed, direction recipient) and its NOTIFYs go out.
    void sipSendBridgeReleaseNotifies(int32_t kiState, cSipKeysetLineCall* call);
    // When not every call of the line is bridged: the first non-bridged,
    // non-recorded call held by the device (host ignoring case, port) is
    // released (487, cause 16). Only that one.
    void sipReleaseAnyAssocNonBridgeCall(const char* host, int32_t port);

    // Empties the line's holder (host and port) and its pending Replaces.
    void clearLineAppCallData();
    // Empties the line's holder (host and port) alone; the calling device
    // text (m_inUseHostPort) stays.
    void emptyHolder();
    // Refreshes the line's own subscription to the device at host:port:
    // 1 when a refresh was sent, 0 when the line has none to that device.
    int sipRefreshOwnSubscription(const char* host, int32_t port);
    // The keyset line call of position i, or null when it has no record.
    cSipKeysetLineCall* lineCallAt(int i) const;

    // ---- notices to the CSTA side and the call engine ----
    // The outside-event notice for this line: with a device (host not empty
    // or port not 0) its prime line as prime DN and this line as secondary
    // DN, nothing sent when the translation data do not know the device;
    // without a device this line as prime DN. True when it was sent.
    bool notifyCsta(int32_t event, const char* host, int port, bool engineReserved);
    // The notice built by notifyCsta (false: the device is unknown).
    bool buildCstaOutsideEvent(int32_t event, const char* host, int port, bool engineReserved,
                               sSipCstaOutsideEvent& out) const;
    // A release notice (type 4, flag 0) for the device and the keyset
    // INFORMATION on the call (Release for event 4, else Alerting with the
    // talk mark when asked): prime DN the device's, selected DN the
    // dialog's remote user. Nothing at all when the device is unknown;
    // nothing to the engine without a context. True when the notice went.
    bool notifyCstaAndService(cSipContext* ctx, cSipDialogBase* dialog, int32_t event, const char* host, int port,
                              bool talk);
    // The line's call forwarding variable is on when it is both assigned
    // and active (nobody is told here).
    void sipSetCFV(bool assigned, bool active);

    // Takes the call-forward state the feature-status service reports:
    // true when it differs from the last one known; the line's subscribers
    // are then told when the line is idle.
    bool updateCfwStatusIfItChanged(bool active);
    // A feature-status service answer for the line (the body of
    // SRS_FSN_SVC_RESPONSE): a successful call-forwarding answer sets the
    // state from bit 0 of its call-forward data; anything else is traced.
    // True when the state changed.
    bool processCFVFSNResponse(const void* body, int32_t length);

    // The reason's name ("NULL", "No-Dialog", "Un-Subscribe", "Un-Register",
    // "Register"; "un-known" for another value).
    static const char* convertReason(int32_t reason);

    // The line's own record for the partner (operation 1): its key, its
    // holder (address, port, host and port text), reservation time and
    // timer, call-forward state, own-subscription refresh mark, call count
    // and the engine's reservation, then trace id, flags and its calls
    // (without the keyset line call records). The length, or -1 when it
    // does not fit in room bytes.
    int encodeLineData(char* buf, int room) const;
    // Queues the line's own record for the partner: 0 queued, 1 not (no
    // memory or an encoding error, traced).
    int syncLineAppData() const;
    // The line's record, then every subscription of a device to the line
    // with the operation (15 or 16: their NOTIFY counters), then, with a
    // call, the call (operation 2). Nothing after a record that could not
    // be queued.
    void notifySync(int32_t operation, const cSipKeysetLineCall* call);
    // The line's record, then the call with the operation (2 add or
    // update, 3 delete).
    void callSync(const cSipKeysetLineCall* call, int32_t operation);

    // The line's bulk copy to the partner, under the line lock: nothing
    // (1) when the line has no calls and no device subscribes to it; else
    // its record, its own subscriptions, the devices' subscriptions, then
    // its keyset line calls (bulkSyncKeysetData). 0 sent, 1 not (the
    // record could not be queued: nothing after it).
    int bulkSync(int& stale);
    // Each call of the line's list whose current dialog was made by a
    // process of this process's active or standby state goes in its own
    // message (with its active dialog when active or modifying its media);
    // a call older than the stale-object time (unless it asked for no
    // long-call audit) is withheld, reported and counted in stale.
    // Always 0.
    int bulkSyncKeysetData(int& stale) const;
    // Applies a received message: the line appearance of that key is made
    // or brought up to date (holder, reservation, call-forward state and
    // marks from its record; its own reservation timer is not taken over:
    // a timer id names a timer of the partner's process; its calls
    // replaced by the received ones; a partner without calls only frees
    // the calls hung here) and each keyset line call the message carries
    // (the line's message of an earlier build held them) is made or
    // brought up to date (without dialog or contacts here). 0 applied, 1 refused (a bad item, the key not the
    // first item, more calls than a line or the keyset pool hold).
    static int decodeSync(const char* items, int len, int operation);
};

// A new line appearance for the DN (cut to 15 characters), entered in the
// store's table; null when the pool is exhausted or the entry refused.
cSipLineApp* getNewLineApp(const char* key, int* unused);
// The line appearance of a keyset-info SUBSCRIBE's DN, found or made, with
// the request's call trace: null when none can be had.
cSipLineApp* sipResolveLineApp(const char* dn, uint32_t traceId, bool traced);
// The trace and operator-log entry of a line with more own subscriptions
// than "Quv/Xdm/MaxEndpointDevices" allows (place: where it was found).
void logTooManySubscriptions(const char* dn, int count, int place);
