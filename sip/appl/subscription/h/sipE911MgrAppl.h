// cSipE911MgrAppl: the emergency location manager. It relays "reg" event
// traffic (registration-state documents, "application/reginfo+xml") between
// SIP peers and the node's location process, reached through the platform
// messaging under the alias "ldpalias". Each relayed exchange (a PUBLISH
// from the network, a "reg" SUBSCRIBE dialog with its NOTIFYs, a PUBLISH or
// an OPTIONS that the location process asks for) is served by one object.
//
// The objects live in process memory (new/delete), held by key in one
// process-wide chained hash table (10000 elements asked, 10103 buckets)
// behind a process mutex and the table's semaphore, in that order. Only
// their subscriptions are pooled records. The table refers to the objects;
// whoever takes an object out of the table deletes it, after detaching it
// from its transaction and dialog.
//
// Keys: the decimal text of the signed 32-bit checksum of an identifying
// text (a SUBSCRIBE's dialog key, a network PUBLISH's Call-ID, the Call-ID
// made for a request of the location process), at most 11 characters; an
// object re-created from the partner node takes the key it received. Keys
// are compared exactly.
//
// Objects older than six minutes are removed only when an insertion finds
// the table full; an object whose subscription is still held is ended with
// it (the subscription is removed first, so that none names a deleted
// parent).
#pragma once

#include "VytTm.h"
#include "sipMsgIds.h"
#include "sipDynShmLinkedList.h"
#include "sipConnHdl.h"
#include "sipEventHandler.h"

#include <cstdint>
#include <string>

class cSip;
class cSipDialogBase;
class cSipMsg;
class cSipTransactionBase;
class cSubscription;
struct sip_msg_struct_t;

// Platform message types of the location process's relay: 0x1001AC1 + the
// message kind (PUBLISH request 0x1001AC2 ... OPTIONS response 0x1001AC9).
constexpr uint32_t SRS_LDP_BASE = 0x1001AC1;
constexpr uint32_t SRS_LDP_PUBLISH_REQ = 0x1001AC2;
constexpr uint32_t SRS_LDP_PUBLISH_RSP = 0x1001AC3;
constexpr uint32_t SRS_LDP_NOTIFY_REQ = 0x1001AC4;
constexpr uint32_t SRS_LDP_NOTIFY_RSP = 0x1001AC5;
constexpr uint32_t SRS_LDP_SUBSCRIBE_REQ = 0x1001AC6;
constexpr uint32_t SRS_LDP_SUBSCRIBE_RSP = 0x1001AC7;
constexpr uint32_t SRS_LDP_OPTIONS_REQ = 0x1001AC8;
constexpr uint32_t SRS_LDP_OPTIONS_RSP = 0x1001AC9;
// The location process's alias.
constexpr const char* SIP_LDP_ALIAS = "ldpalias";
// The 4-second wait for the location process (timer type
// SIP_TIMER_LDP_RESPONSE, 166).
constexpr int32_t SIP_LDP_RESPONSE_MS = 4000;
// Semaphore key number of the table's lock.
constexpr int SIP_E911_TABLE_SEM_INDEX = 148;

// Records exchanged with the location process (little-endian byte images;
// text fields are NUL-terminated within their width; unfilled bytes zero).
namespace ldp
{
// PUBLISH request, both directions: 548 bytes, then the document and three
// NUL bytes (a PUBLISH from the network is sent with 551 + document bytes).
constexpr int PUB_HOST = 0, PUB_HOST_LEN = 128;
constexpr int PUB_PORT = 128;          // uint16
constexpr int PUB_TRANSPORT = 132;     // int32: 0 UDP, 1 TCP, 2 TLS
constexpr int PUB_CONN_ID = 136, PUB_CONN_PATH = 140, PUB_CONN_FLAG = 144;
constexpr int PUB_RURI = 145, PUB_RURI_LEN = 256;
constexpr int PUB_KEY = 401, PUB_KEY_LEN = 128;
constexpr int PUB_ALIAS = 529, PUB_ALIAS_LEN = 10;
constexpr int PUB_REQ_ID = 540;        // int32
constexpr int PUB_DOC_LEN = 544;       // int32
constexpr int PUB_DOC = 548;
// NOTIFY request from the location process.
constexpr int NOT_KEY = 401, NOT_KEY_LEN = 128;
constexpr int NOT_REQ_ID = 532;
constexpr int NOT_LAST = 536;
constexpr int NOT_DOC_LEN = 540;
constexpr int NOT_DOC = 544;
// OPTIONS request from the location process: 408 bytes.
constexpr int OPT_SIZE = 408;
constexpr int OPT_REQ_ID = 404;
// SUBSCRIBE request to the location process: 284 bytes.
constexpr int SUB_SIZE = 284;
constexpr int SUB_HOST = 0, SUB_PORT = 128, SUB_TRANSPORT = 132, SUB_CONN_ID = 136, SUB_CONN_PATH = 140;
constexpr int SUB_KEY = 144, SUB_ALIAS = 272;
// Response (PUBLISH both ways, NOTIFY from this process): 136 bytes.
constexpr int RSP_SIZE = 136;
constexpr int RSP_KEY = 0, RSP_REQ_ID = 128, RSP_CODE = 132;
// SUBSCRIBE response from the location process: key, code at 128.
constexpr int SUBRSP_CODE = 128;
// OPTIONS response from this process: 8 bytes.
constexpr int OPTRSP_SIZE = 8;
} // namespace ldp

class cSipE911MgrAppl : public cSipEventHandler
{
public:
    enum sipLdpMessages : int32_t
    {
        LDP_NONE = 0,
        LDP_PUBLISH_REQ = 1,
        LDP_PUBLISH_RSP = 2,
        LDP_NOTIFY_REQ = 3,
        LDP_NOTIFY_RSP = 4,
        LDP_SUBSCRIBE_REQ = 5,
        LDP_SUBSCRIBE_RSP = 6,
        LDP_OPTIONS_REQ = 7,
        LDP_OPTIONS_RSP = 8,
    };
    enum eLdpResponseCode : int32_t
    {
        LDP_SUCCESS = 0,
        LDP_GENERIC_ERROR = 1,
        LDP_NOT_AUTHORIZED = 2,
        LDP_TIMEOUT = 3,
        LDP_XML_PARSE_ERROR = 4,
    };

    static constexpr int32_t TABLE_SIZE = 10000;
    static constexpr int KEY_SIZE = 129;
    // Length of the key field of the partner message.
    static constexpr int SYNC_KEY_SIZE = KEY_SIZE;
    // Age after which an object counts as stale (ms of the process clock).
    static constexpr int64_t STALE_MS = 360000;
    // How long a relayed SUBSCRIBE's subscription is kept (seconds).
    static constexpr int32_t SUBSCRIPTION_SECONDS = 300;

    cSipE911MgrAppl() { init(); }
    ~cSipE911MgrAppl() override;
    cSipE911MgrAppl(const cSipE911MgrAppl&) = delete;
    cSipE911MgrAppl& operator=(const cSipE911MgrAppl&) = delete;

    // No transaction, dialog, request id or flag; empty branch, key and
    // subscription list; kind 0; created now.
    void init();

    // ---- the table ----------------------------------------------------------------
    // Attaches the table's lock, (re)makes the table for TABLE_SIZE
    // elements (a second call deletes every object first): 0, or 1 when the
    // table's memory is short.
    static int sipE911MgrAppInit();
    // Objects in the table (read without the locks).
    static int32_t entryCount();
    // Number of buckets (0 before the table is made).
    static uint32_t tableSize();
    static cSipE911MgrAppl* findE911MgrAppByKey(const char* key);
    static cSipE911MgrAppl* findE911MgrAppByKey(const std::string& key) { return findE911MgrAppByKey(key.c_str()); }
    // Takes the object of the key out of the table (not deleted); locked:
    // the caller holds both table locks.
    static void removeE911MgrAppbyKey(const char* key, bool locked);
    // Inserts the object under its key: 0 inserted, 1 refused. retry is
    // set when the table was full and the clean-up freed an entry.
    static int addE911MgrApp(cSipE911MgrAppl* app, bool& retry);
    // addE911MgrApp, once more when the clean-up made room: 0 or 1; the
    // retry flag as the last attempt left it goes to retryFlag.
    static int addWithRetry(cSipE911MgrAppl* app, bool* retryFlag = nullptr);
    // Removes and deletes the objects older than STALE_MS: how many. The
    // caller holds the process mutex.
    static int cleanUpE911MgrHashTable();
    // An object with a key (no identifying text: the key as given) already
    // in the table, or null.
    static cSipE911MgrAppl* getNewE911MgrApp(const std::string& key) { return newApp(nullptr, key.c_str()); }
    static cSipE911MgrAppl* newApp(const char* identifyingText, const char* key);
    // Takes the object of the key out of the table and deletes it: false
    // when there was none.
    static bool freeE911MgrAppByKey(const std::string& key);

    // The key of an identifying text: decimal of its signed checksum.
    static std::string checksumKey(const char* text);

    // ---- the object ------------------------------------------------------------------
    void setKey(const char* key) override;
    const char* getKey() override { return m_key; }
    int process_event(cSipEvent& event) override;
    void removeChild(cSipEventHandler* child) override;
    // Out of the table, detached from transaction and dialog (not deleted).
    void freeApplication(const char* key);
    // Ends one subscription (or none) and frees the object when its list is
    // empty; true when the object left the table (the caller deletes it).
    bool endE911Subscription(cSubscription* subscription, bool sync);
    // True while the object is in the table.
    bool inTable() const { return m_inTableFlag; }

    // ---- the relay ------------------------------------------------------------------
    // A message of the location process (the record as received).
    static void sipHandleE911MgrMsg(sip_msg_struct_t* msg, uint32_t type);
    // A PUBLISH from the network outside any dialog; answered here or later.
    static void sipHandleE911MgrPublish(sip_msg_struct_t* msg);
    // The response timer of the object of the key (the timer notification).
    static void sipHandleE911MgrTimer(const char* key, const void* note);

    void processSubscribe(sip_msg_struct_t* msg, cSip* sip, cSipDialogBase* dialog);
    void processPublishFromNetwork(cSipEvent& event);
    void processResponse(cSipEvent& event);
    void processVytResponse(int32_t code);
    void processNotifyRequest(const unsigned char* record, int32_t length);
    void processPublishRequest(const unsigned char* record, int32_t length);
    void processOptionsRequest(const unsigned char* record, int32_t length);
    cSipTransactionBase* getAndPopulateTransaction(sipLdpMessages rspKind, const cConnHdl& conn, int32_t reqId,
                                                   int32_t transport, const char* host, int port);
    void buildCommonRequest(cSipMsg* msg, sipLdpMessages kind, const char* requestUri, cSipTransactionBase* tx);
    static void sendResponseToLDP(sipLdpMessages kind, int32_t code, const char* key, int32_t reqId);
    static const char* getMessageString(int32_t kind);

    // ---- partner node -----------------------------------------------------------
    // The key message (data type 11, operation 39, one 129-byte key item):
    // its length, or -1 when it does not fit or the key is empty.
    int encodeSync(char* buf, int room) const;
    // Queues the key message: 0 queued, 1 not.
    int syncToPartner() const;
    // Sends the key and the subscription (operation 7 passed on, 8 removed):
    // false when sent, true when the first message could not be allocated.
    bool e911ApplBulkSync(cSubscription* subscription, int32_t operation);
    // Applies a received message of data type 11: 0 applied, 1 refused.
    static int decodeE911MgrApp(const char* items, int len, int operation);

    // ---- fields ------------------------------------------------------------------
    cSipTransactionBase* m_tx = nullptr;
    cSipDialogBase* m_dlg = nullptr;
    int32_t m_ldpReqId = 0;
    bool m_lastNotify = false;
    char m_viaBranch[KEY_SIZE] = {};
    int32_t m_msgKind = LDP_NONE;
    VytTmTimerId m_ldpTimerId{};
    bool m_timerRunning = false;
    int64_t m_createTime = 0;
    cDynShmLinkedList<cSubscription> m_subscriptionList{};
    char m_key[KEY_SIZE] = {};

private:
    void startResponseTimer();
    void cancelResponseTimer();
    // The subscription of the object's dialog, or null.
    cSubscription* dialogSubscription();
public:
    // Set while the object is in the table (kept by the table's operations).
    bool m_inTableFlag = false;
};

// A new location-manager object already in the table, or null: with an
// identifying text its key is the text's checksum key, else the key given.
cSipE911MgrAppl* getNewE911MgrApp(const char* identifyingText, const char* key);

// The SUBSCRIBE resolver's choice for the package "reg": a new object for
// the dialog's key (its parent from now on), or null without a dialog or
// when the table refuses it.
cSipEventHandler* sipResolveRegSubscribe(cSipDialogBase* dialog, bool traced, uint32_t traceId);
