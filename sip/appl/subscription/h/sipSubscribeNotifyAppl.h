// cSipSubscribeNotifyAppl: the emergency state application. As notifier it
// serves the subscriptions of other elements and endpoints to this node's
// element state (kind 2, key "2"), service state (kind 1, key "1") and the
// state of an emergency call queue (kind 5, key "5" and the queue id): it
// answers their SUBSCRIBEs, keeps one subscription record per subscriber and
// sends NOTIFYs with the current state when the state changes (batched by a
// timer), when a subscription starts or ends and when the node goes down. As
// subscriber (kinds 3, 4 and 6, keys "3", "4", "6") it subscribes to the
// element, service and queue state of remote functional elements and writes
// what they report into the emergency data.
//
// Objects live in the store's subscribe-notify pool, entered in its table by
// key; others refer to them by key or pool index (object type 21), never by
// address. An application is freed as soon as its last subscription ends.
#pragma once

#include "VytTm.h"
#include "sipBaseAppl.h"
#include "sipDynShmLinkedList.h"
#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <list>
#include <string>

class cSip;
class cSipDialogBase;
class cSipEvent;
class cSubscription;
struct sip_msg_struct_t;
namespace E911DAL
{
class cEsrpQueueEntry;
class cServiceGroupEntry;
} // namespace E911DAL

// The emergency package kinds; the number begins the application's key.
enum eSubscribeNotifyApplType : int32_t
{
    eSubscribeNotifyUnknown = 0,
    eSubscribeNotifyServiceState = 1,
    eSubscribeNotifyElementState = 2,
    eSubscribeNotifyElementStateClient = 3,
    eSubscribeNotifyServiceStateClient = 4,
    eSubscribeNotifyQueueState = 5,
    eSubscribeNotifyQueueStateClient = 6,
    eSubscribeNotifyEsrpNotify = 7,
    eSubscribeNotifyAbandonedCall = 8,
    eSubscribeNotifySecurityPosture = 9,
};

class cSipSubscribeNotifyAppl : public cSipBaseAppl, public cSipShmKeyedRecord<cSipSubscribeNotifyAppl, 15>
{
public:
    using tKeyed = cSipShmKeyedRecord<cSipSubscribeNotifyAppl, 15>;
    static constexpr int EVENT_PARAM_MAX = 32;
    static constexpr int BRANCH_MAX = 128;
    static constexpr int DN_MAX = 30;
    static constexpr int NAME_LEN = 256;
    // Item tags of the application's partner message (its subscriptions
    // follow with the subscription record's own items).
    static constexpr int16_t TAG_KEY = 10958;
    static constexpr int16_t TAG_DN = 10959;
    static constexpr int16_t TAG_BRANCH = 10960;
    static constexpr int16_t TAG_EVENT_PARAM = 10961;
    static constexpr int16_t TAG_STATE = 10962;
    static constexpr int16_t TAG_KIND = 10963;
    static constexpr int16_t TAG_QUEUE_LENGTH = 10964;
    static constexpr int16_t TAG_QUEUE_MAX = 10965;
    static constexpr int16_t TAG_QUEUE_URI = 10966;
    static constexpr int16_t TAG_SERVICE_NAME = 10967;
    static constexpr int16_t TAG_SUBSCRIPTION = 10101;
    // Timer events of the state timer and of the client refresh timer.
    static constexpr int32_t TIMER_SERVER = 171;
    static constexpr int32_t TIMER_CLIENT_REFRESH = 175;

    cSipSubscribeNotifyAppl() noexcept;
    // In-place restore of a pooled application: every field is kept.
    explicit cSipSubscribeNotifyAppl(sDynShmRestore r) noexcept;
    ~cSipSubscribeNotifyAppl() override = default;

    // Start values: empty list and texts, states 0, timers cleared, state
    // time now, the key (cut to 15 characters) and the kind.
    void init(const char* key, int32_t kind);

    // ---- key -----------------------------------------------------------------
    void setKey(const char* key) override { tKeyed::setKey(key); }
    const char* getKey() override { return tKeyed::getKey(); }
    const char* getKey() const { return tKeyed::getKey(); }

    // ---- events --------------------------------------------------------------
    // Under the table lock: transport failures and timer F of the
    // application's requests, the expiry of a subscription (event 60),
    // requests and responses of its dialogs, the client refresh timer.
    // 0 handled or ignored, 1 not handled.
    int process_event(cSipEvent& event) override;
    int processNetworkRequest(cSipEvent& event);
    // A SUBSCRIBE in one of its dialogs: 0 handled, 1 rejected.
    int processSubscribe(sip_msg_struct_t* msg, cSip* sip, int traceId, bool traceFlag, cSipDialogBase* dialog);
    // 0 when the SUBSCRIBE passes; otherwise the rejection was sent.
    int validateSubscription(sip_msg_struct_t* msg, cSipDialogBase* dialog, cSubscription* sub);

    // ---- responses and NOTIFY --------------------------------------------------
    void send2XX(int duration, cSipDialogBase* dialog, cSip* sip);
    void sendNXX(int32_t sendEvent, const char* status, const char* method, const std::string& headers,
                 const std::string& body, cSipDialogBase* dialog, cSip* sip);
    // One NOTIFY with the current state in the subscription's dialog.
    void buildAndSendNotify(cSubscription* sub, cSipDialogBase* dialog, std::string reason, std::string subState);

    // ---- operations over every subscription ------------------------------------
    void sendNotifyToAllContacts(std::string reason);
    void deleteEPSubscriptions(uint32_t epId, std::string reason);
    void deleteAllServiceStateSubscriptions();
    void deleteNonElementStateAuthEPSubscriptions(int kind, std::string reason);
    void deleteNonServiceStateAuthEPSubscriptions(int kind, std::string reason);
    void deleteNonQueueStateAuthEPSubscriptions(const std::string& queueUri);
    // Ends one subscription (none: only the emptiness check), copying the
    // end to the partner when synchronise is set; frees the application
    // when its list is then empty: the caller must not use it afterwards.
    void endSubscribeNotifySubscription(cSubscription* sub, bool synchronise);

    // ---- state and the state timer ---------------------------------------------
    void publishEventState(int32_t state);
    void syncFEState();
    // 1 started, 0 not.
    int createSubscribeNotifyApplTimer();
    void cancelSubscribeNotifyApplTimer();

    // ---- package vocabulary ------------------------------------------------------
    static const char* getEventName(int32_t kind);
    static const char* getContentTypeUSMode(int32_t kind);
    static const char* getContentTypeEUMode(int32_t kind);
    static const char* getContentTypeMode(int32_t kind);
    static int32_t getEventIndexUS(std::string name);
    static int32_t getEventIndexEU(std::string name);
    // The kind of an emergency package named by an Event value (exact
    // comparison; the "nena-" names in emergency mode 2, the "EES-" names in
    // mode 1): 1 service state, 2 element state, 5 queue state, 7 ESRP
    // notify, 8 abandoned call, 9 security posture; 0 for any other name or
    // mode.
    static int32_t getEventIndex(const std::string& name);
    // The accepted Event name and Accept subtype of a SUBSCRIBE for the
    // requested event; false (outputs unchanged) when it names no package
    // of the configured mode.
    static bool validateEventHeaderContent(std::string& eventName, std::string& contentType,
                                           const std::string& requested);
    static const char* convertElementState(int32_t state);
    static const char* convertServiceState(int32_t state);
    static const char* getElementStatePurpose(int32_t state);
    static const char* getServiceStatePurpose(int32_t state);
    static const char* convertQueueState(int32_t state);
    void buildBodyForElementNotify(std::string& body) const;
    void buildBodyForServiceNotify(std::string& body) const;
    void buildBodyForQueueNotify(std::string& body) const;

    // ---- emergency data at creation -------------------------------------------
    void initPackageDetails(int32_t id, const std::string& name);
    // false when the entry was fetched.
    bool populateQueueObjectfromQueueId(E911DAL::cEsrpQueueEntry& entry);
    bool populateServiceObjectfromServiceName(E911DAL::cServiceGroupEntry& entry);

    // ---- subscriber side --------------------------------------------------------
    // The Event value and Accept type of the client kinds in the configured
    // mode ("UNKNOWN" in other modes or for other kinds).
    static const char* clientEventName(int32_t kind);
    static const char* clientAcceptType(int32_t kind);
    // The remote element's endpoint id of a request or response.
    static uint32_t validateEpId(sip_msg_struct_t* msg, int traceId, bool traceFlag, cSipDialogBase* dialog);
    void setState(int32_t kind, uint32_t epId, int32_t& state, int32_t& subStatus, int32_t& reasonCode,
                  std::string name, int32_t& queueLength, int32_t& maxQueueLength);
    static void buildHeaders(const std::string& method, const std::string& responseCode, std::string& headers,
                             const std::string& body, const char* event, const char* eventId, const char* subState,
                             int expires, const char* accept);
    // false when the request went out.
    bool sendSubscribe(const char* event, std::string& extraHeaders, int duration, const char* accept,
                       std::string epName, std::string host, uint16_t port, std::string protocol, uint32_t epId,
                       std::string name);
    // 0 sent, 1 subscription or dialog missing.
    int sendRefresh(cSubscription* sub, const char* event, int duration, const char* accept);
    void RefreshClientSubscription();
    void createSubscribeNotifyRefreshTimer(int32_t periodMs);
    void createSubscribeNotifyApplClientRefreshTimer(int32_t periodMs);
    void cancelSubscribeNotifyApplClientRefreshTimer();
    int sipProcessApplicationTimerEvent(cSipEvent& event);
    int processNetworkResponse(cSipEvent& event);
    // false handled, true rejected or endpoint unknown.
    bool processNotify(sip_msg_struct_t* msg, cSip* sip, int traceId, bool traceFlag, cSipDialogBase* dialog);
    void handleNotifyResponse(int32_t value, int32_t reason, int32_t state, int32_t expires, uint32_t epId,
                              int32_t retryTime, const std::string& name, int32_t queueLength, int32_t maxLength);
    void handlePositiveSubscriptionResponse(uint32_t epId, int32_t expires, int32_t state, int32_t subStatus,
                                            int32_t reason, const std::string& name, int32_t queueLength,
                                            int32_t maxLength);
    int handleErronneousSubscriptionResponse(int32_t status, uint32_t epId, int32_t retryTime, bool resubscribe,
                                             const std::string& name);
    // The queue lengths are written for a queue-state subscription: those a
    // terminating NOTIFY reported, -1 when unknown.
    int setSubscriptionStatusTerminated(uint32_t epId, int32_t retryTime, int32_t state, const std::string& name,
                                        int32_t queueLength = -1, int32_t maxQueueLength = -1);
    bool unsubscribeResponse(const std::string& name);
    bool unsubscribeResponse(uint32_t epId);
    void deleteEPSubscriptionsClient(uint32_t epId);
    void deleteServiceOrQueueSubscriptionsClient(uint32_t epId, const std::string& name);

    // ---- partner node ------------------------------------------------------------
    // 0 written, 1 when the room is too small for an item.
    int encodeSubscribeNotifyAppl(char*& cursor, int& length);
    int setupSyncHeader();
    int subscribenotifyApplBulkSync(int operation, cSubscription* sub);
    // The bulk synchronisation of the store: the image and every
    // subscription, under the table lock. 0, 1 when it could not be sent.
    int bulkSync();
    // Applies a received message (data type 23) of len bytes of items after
    // the header: 0, 1 when it does not begin with the key item.
    static int decodeSubscribeNotifyAppl(const char*& cursor, int& length, int operation);
    // The image message (header and items) in buf of room bytes: the
    // length, or -1 when it does not fit.
    int encodeSync(char* buf, int room);
    static int decodeSync(const char* items, int len, int operation);
    void printSubscribeNotifyApplData() const;

    // ---- fields --------------------------------------------------------------------
    cDynShmLinkedList<cSubscription> m_subscriptionList;
    char m_eventParam[EVENT_PARAM_MAX + 1];
    char m_branch[BRANCH_MAX + 1];
    int32_t m_traceId;
    bool m_traceFlag;
    char m_dn[DN_MAX + 1];
    int32_t m_currentState;
    int32_t m_previousState;
    int32_t m_kind;
    // Service kinds (1, 4): the service name. Queue kinds (5, 6): the
    // lengths and the queue URI.
    char m_serviceName[NAME_LEN + 1];
    int32_t m_maxQueueLength;
    int32_t m_queueLength;
    char m_queueUri[NAME_LEN + 1];
    VytTmTimerId m_serverTimerId;
    VytTmTimerId m_clientRefreshTimerId;

private:
    // The subscriptions of the list, taken before any is ended.
    std::list<cSubscription*> snapshot() const;
};

// A new application of the kind and id (key: the kind in decimal, then the
// id when above 0) with its state read from the emergency data, its refresh
// timer started, entered in the table; null when none is free or the key is
// taken. The name is the service name for kind 1.
cSipSubscribeNotifyAppl* getNewSubscribeNotifyAppl(int32_t kind, int32_t id, const std::string& name);

// ---- subscriber authorisation -------------------------------------------------------
// The name a SUBSCRIBE addresses: the service name (kind 1) or queue URI
// (kind 5) from the To URI, "2" for the element state.
void extractAdditionalInfoForEventPackage(int32_t kind, cSip* sip, std::string& name);
// True when the endpoint may subscribe to the package; id is the id of the
// application's key.
bool findAuthorizationEp(int32_t epId, int32_t& kind, std::string& name, int32_t& id);
bool findAuthorizationForServicePackage(int32_t epId, const std::string& serviceName, int32_t& id, int32_t kind);
bool findAuthorizationForQueuePackage(int32_t epId, const std::string& queueUri, int32_t& queueId);
bool findAuthorizationForElementOrSevicePackage(int32_t epId, int32_t kind);
// true when the endpoint's functional-element entry could not be read.
bool findWhitelistForElementOrSevicePackage(int32_t epId, int32_t& bits);

// ---- subscriber side ----------------------------------------------------------------
void sendSubscribeUagateInit();
void sendElementOrServiceClientSubscriptions();
void sendQueueClientSubscriptions();
void sendNewOrRefreshSubscribe(int32_t kind, uint32_t epId, std::string name);
// true when there is no client application of the kind.
bool removeSubscribeNotifyFrameworkSubscription(int32_t kind, uint32_t epId, std::string name);
// 0 found, 1 not.
int sipGetIpPortFromXla(std::string& host, uint16_t& port, std::string& contactUri, std::string& epName,
                        std::string& protocol, uint32_t epId);
void setFeSubscriptione911Dal(uint32_t epId, int32_t state, int32_t subStatus, int32_t reasonCode, int32_t package,
                              std::string serviceName);
void setQueueSubscriptione911Dal(std::string queueUri, int32_t state, int32_t queueLength, int32_t maxLength);

// ---- process core --------------------------------------------------------------------
// The SUBSCRIBE resolver's step for an emergency package: the application
// that serves the request (type 21, the endpoint id stored in the dialog),
// or null with the code and Warning text of the answer; answer false: the
// refusal is silent.
cSipEventHandler* sipResolveSubscribeNotify(sip_msg_struct_t* rec, cSipDialogBase* dialog, const std::string& package,
                                            eSipObjectType& type, std::string& code, std::string& warning,
                                            bool& answer);
// The service messages of the emergency state packages on process thread 0
// (9303, 9304, 9306 and the emergency data's publications, by platform
// type): true when the id is one of them (the message was handled).
bool sipHandleSubscribeNotifyQueueMessage(uint32_t id, sip_msg_struct_t* rec);
// Timer expiries 171 and 175 (fast timer user data): true when the timer
// was one of them.
bool sipHandleSubscribeNotifyTimer(const void* userData, int length);
// The authorisation switches as they stand, and the queue messages due
// after a configuration change switched one of them off.
struct sSubscribeNotifyAuthFlags
{
    bool element;
    bool service;
};
sSubscribeNotifyAuthFlags sipSubscribeNotifyAuthFlags();
// False when a queue refused the record of the change.
bool sipSubscribeNotifyAuthChanged(const char* key, sSubscribeNotifyAuthFlags before);
// At process exit: the element-state subscribers hear that this element
// goes down (state GoingDown, terminated with reason "rejected").
void sipSubscribeNotifyAtExit();
// The application's handler part of a pooled element (object type 21).
cSipEventHandler* sipSubscribeNotifyHandlerOf(void* object);

// Reads the emergency package bodies this node receives.
class cSipXmlSubscribeNotifyAppl
{
public:
    virtual ~cSipXmlSubscribeNotifyAppl() = default;
    int xmlDecodeXmlSubscribeNotifyApplElementState_r(char*& text, int length);
    int xmlDecodeXmlSubscribeNotifyApplServiceState_r(char*& text, int length);
    int xmlDecodeXmlSubscribeNotifyApplQueueState_r(char* text, int length, std::string body);
    std::string xmlDecodeXmlSubscribeNotifyApplQueueUri_r(char* text, int length, std::string body);
    int xmlDecodeXmlSubscribeNotifyApplQueueLength_r(char* text, int length, std::string body);
    int xmlDecodeXmlSubscribeNotifyApplQueueMaxLength_r(char* text, int length, std::string body);
};
