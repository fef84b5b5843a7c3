// cSipToggleApp: the feature-toggle application of one subscriber, a pooled
// event handler of the shared-memory store found by the subscriber index
// (its key, in decimal). It owns every "keyset-toggle" subscription of the
// subscriber (several devices, several feature access codes): it checks
// and answers the SUBSCRIBEs, asks the owner of the feature behind the
// access code (hunt group "MLHG", feature status "fsnlocal", or the call
// engine through the subscriber's call) to toggle it or to tell its state,
// and reports the state in NOTIFYs with application/keyset-toggle+xml
// bodies. It is released when its last subscription ends.
#pragma once

#include "sipBaseAppl.h"
#include "sipDynShmLinkedList.h"
#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <string>

class cSip;
class cSubscription;
class cSipContext;
class cSipDialogBase;
struct sip_msg_struct_t;

// The toggle message of the toggle services (hunt group, feature status),
// both ways: a request of a toggle application and the services' answers.
constexpr int32_t SRS_TOGGLE_MSG = 0x1001331;
// The hunt-group service.
constexpr const char* SIP_MLHG_ALIAS = "MLHG";

// The toggle message (60 bytes, little-endian), requests and answers alike.
struct sToggleMessage
{
    int32_t m_subIndex;     // subscriber index (the application's key)
    int32_t m_serviceId;    // toggle type
    uint8_t m_request;      // 1 toggle, 0 monitor
    uint8_t m_pad9[3];
    uint32_t m_toggleKeyId; // the subscription's key (checksum of its Call-ID)
    uint8_t m_status;       // answer: bit 1 or 2 set means invoked
    uint8_t m_pad17[3];
    uint16_t m_node;        // 1 for "uagate_G1", else 2
    uint8_t m_result;       // answer: 0 the DN is not configured for the feature
    uint8_t m_pad23;
    int32_t m_featureState; // request: the state asked for; answer: 1 invoked (211, 251)
    char m_pilotDn[32];     // DN of the service route
};
static_assert(sizeof(sToggleMessage) == 60);

class cSipToggleApp : public cSipBaseAppl, public cSipShmKeyedRecord<cSipToggleApp>
{
public:
    static constexpr int TOGGLE_EVENT_SIZE = 33;
    static constexpr int BRANCH_SIZE = 128;
    static constexpr int DN_SIZE = 31;
    // The package and the body subtype of the subscriptions.
    static constexpr const char* PACKAGE = "keyset-toggle";
    static constexpr const char* ACCEPT_SUBTYPE = "keyset-toggle+xml";

    cSipToggleApp() noexcept;
    // In-place restore of a pooled application: keeps every field.
    explicit cSipToggleApp(sDynShmRestore restore) noexcept
        : cSipEventHandler(restore), cSipBaseAppl(restore),
          cSipShmKeyedRecord(*static_cast<cSipShmKeyedRecord*>(this))
    {
    }
    ~cSipToggleApp() override = default;

    const char* getKey() override { return cSipShmKeyedRecord::getKey(); }
    const char* getKey() const { return cSipShmKeyedRecord::getKey(); }
    // The key is the subscriber index in decimal: a decimal key sets the
    // index too.
    void setKey(const char* key) override;

    // Every event of the application, under the toggle-table lock: 0
    // handled, 1 refused.
    int process_event(cSipEvent& event) override;
    int processSubscribe(sip_msg_struct_t* rec, cSipDialogBase* dialog);
    // 0 when the SUBSCRIBE passes (its event text and branch recorded);
    // otherwise the refusal was sent and the subscription (or dialog) ended.
    int validateSubscription(sip_msg_struct_t* rec, cSipDialogBase* dialog, cSubscription* sub);
    void buildAndSendNotify(cSubscription* sub, cSipDialogBase* dialog, const char* state, const char* event);
    void sendNotifyToAllContacts(int32_t toggleType, const char* ruriUser, const char* state, const char* event);
    void setSubStateForSameAccessCode(cSubscription* sub, int32_t state);
    void updateSubState(bool toggleRequest, cSubscription* sub, int sendResult);
    // Removes the subscription (none: only the release check) and releases
    // the application when no subscription is left. True when the
    // application was released: nothing may touch it afterwards.
    bool endToggleSubscription(cSubscription* sub, bool sync);
    void send2XX(int expires, cSipDialogBase* dialog);
    void sendNXX(int32_t sendEvent, const char* code, const std::string& headers, const std::string& body,
                 cSipDialogBase* dialog);
    // A refusal with a Warning of code 399.
    void sendRefusal(int32_t sendEvent, const char* code, const char* warning, cSipDialogBase* dialog);

    // The feature behind the access code: 0 started or answered, non-zero
    // when the SUBSCRIBE is to be refused with 404.
    int sendEventToUceServices(sip_msg_struct_t* rec, cSipDialogBase* dialog, cSubscription* sub);
    int processPrivacy(sToggleMessage& msg, cSubscription* sub, sip_msg_struct_t* rec);
    int processCIDSuppression(sToggleMessage& msg, cSubscription* sub);
    int processSILM_MWCI(sToggleMessage& msg, cSubscription* sub);
    int processHookFlash_MWCI(sToggleMessage& msg, cSubscription* sub);
    int sendMwciMsgToUce(cSipContext* ctx, const sToggleMessage& msg);
    static int sendVytMsg(const void* msg, int length, const char* alias);
    // A toggle service's answer (event 200): 0.
    int processUceResponse(const sToggleMessage& answer);
    // The call engine's answer to a hook-flash invoke (multi-way call
    // information, its record and the call's context).
    int processHookFlashResponse(sip_msg_struct_t* rec, cSipContext* ctx);

    void printToggleAppData() const;
    // Partner node. Items of the application record (message {16, 22, 0}):
    static constexpr int16_t TAG_SUB_INDEX = 10951;
    static constexpr int16_t TAG_DN = 10952;
    static constexpr int16_t TAG_BRANCH = 10954;
    static constexpr int16_t TAG_EVENT = 10955;
    static constexpr int SYNC_BUFFER = 244;
    // The record's items at the cursor (room in, written out): 0, 1 when
    // the room is too small.
    int encodeToggleApp(char*& cursor, int& length);
    // Queues the application record: 0, 1 when it could not be made.
    int setupSyncHeader();
    // The record, then the subscription's change (op 7 whole, 16 its
    // NOTIFY counter, 8 its removal; without a subscription every live one
    // of the list) behind the prefix {16, op, 0} and the item
    // {TAG_SUB_INDEX, 4, subscriber index}: the result of the record.
    int toggleAppBulkSync(int32_t op, cSubscription* sub);
    // Bulk synchronisation: the record and every live subscription, under
    // the toggle-table lock.
    int bulkSync();
    // A received message of kind 16 that leads with the subscriber index:
    // the application of that index (made unless op is 8) takes the
    // record's fields, or the subscription or its removal. 0, 1 when the
    // first item is wrong (a record no application can be had for is
    // dropped: 0).
    static int decodeToggleApp(const char* items, int len, int32_t op);
    // The receive path of the partner's toggle messages: decodeToggleApp.
    static int decodeSync(const char* items, int len, int operation);

    cDynShmLinkedList<cSubscription>* subscriptions() { return &m_subList; }
    // The application's own subscription of the list entry, when it is one.
    cSubscription* findSubscription(uint32_t toggleKeyId);

    // Fields in shared memory; set by the creating constructor only.
    cDynShmLinkedList<cSubscription> m_subList;
    char m_toggleEvent[TOGGLE_EVENT_SIZE];
    char m_branch[BRANCH_SIZE];
    int32_t m_subIndex;
    uint32_t m_traceId;
    uint8_t m_traceFlag;
    char m_dn[DN_SIZE];
    uint8_t m_hookFlashPending;
};

// Creates and registers the toggle application of a subscriber: null when
// no pool element is left or the key is taken.
cSipToggleApp* getNewToggleApp(int32_t subIndex);

// Queue message SRS_TOGGLE_MSG on the first process thread: the toggle
// application of the subscriber index in the message's first word gets it
// as SIP event 200 (UceNotify); nothing when there is none.
void sipHandleToggleMsg(sip_msg_struct_t* rec);

// The SUBSCRIBE resolver's toggle application: the subscriber's (by the
// subscriber index of the From user's service record), made when missing;
// null when the record cannot be read or no application can be had.
cSipEventHandler* sipToggleAppForSubscribe(const std::string& fromUser, bool traced, uint32_t traceId);
// Lets a pooled toggle application be the parent of dialogs and
// subscriptions.
void sipInstallToggleAppHandler();

// The call engine's answer to a hook-flash invoke for the subscriber index
// key: handed to that toggle application while it waits for one.
void sipToggleHookFlashResponse(int32_t key, sip_msg_struct_t* rec, cSipContext* ctx);
