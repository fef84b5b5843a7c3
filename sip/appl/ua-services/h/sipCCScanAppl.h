// cSipCCScan: one call-completion subscription (call back on busy, CCBS, or
// on no reply, CCNR) held on behalf of the call-completion scan service
// "ccscanactive", a pooled event handler of the shared-memory store found by
// its key of at most 31 characters (given, or made by the object itself).
// The service addresses the object by that key.
//
// Two roles:
// - subscriber: a request of the service starts (refreshes, ends) a
//   SUBSCRIBE dialog towards the party to be watched; the outcome and every
//   NOTIFY of that party are reported to the service, which decides how
//   the NOTIFY is answered;
// - notifier: a remote agent's "CCBS" or "CCNR" SUBSCRIBE is reported to the
//   service, which decides the answer and orders the NOTIFYs.
// The messages with the service are call-engine information requests of
// kind 19 (sCCScanSipEtsiReqResp behind the 80-byte head): the service's
// come as call-engine messages of a call or outside one, those to the
// service go as call-engine messages of a call (UCE_VYT_MSGTYPE_CALL, the
// only type the service takes). The object takes no lock of its own.
#pragma once

#include "sipBaseAppl.h"
#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <string>

class cSubscription;
class cSipDialogBase;
struct cUceInfoRequest;
struct sCCScanSipEtsiReqResp;
struct sip_msg_struct_t;

// The request and response types of the service's messages (the word at
// offset 80).
enum eCCSReType : int32_t
{
    eCCSReRequest = 0,        // service: start, refresh or end a subscription
    eCCSReIndication = 1,     // to the service: initial response, or a NOTIFY received
    eCCSReSubscribeInd = 2,   // to the service: a SUBSCRIBE received
    eCCSReResponse = 3,       // service: send a NOTIFY
    eCCSReAck = 4,            // service: accept the relayed request
    eCCSReNack = 5,           // service: refuse the relayed request
    eCCSReSipResponse = 6,    // to the service: a SIP response other than success
    eCCSReFailure = 7,        // to the service: the object failed or ended
};

class cSipCCScan : public cSipBaseAppl, public cSipShmKeyedRecord<cSipCCScan, 31>
{
public:
    static constexpr int KEY_SIZE = KEY_MAX + 1;
    static constexpr int BRANCH_SIZE = 130;
    // Empty key, created now (the base's state time), no subscription.
    explicit cSipCCScan(int32_t now);
    // In-place restore of a pooled object: keeps every field.
    explicit cSipCCScan(sDynShmRestore restore) noexcept
        : cSipEventHandler(restore), cSipBaseAppl(restore),
          cSipShmKeyedRecord(*static_cast<cSipShmKeyedRecord*>(this))
    {
    }
    ~cSipCCScan() override = default;

    // Makes a new key of its own and sets it: "+" (or "-" for a negative
    // clock value), the 16 hexadecimal digits of the high-resolution clock
    // least significant first, then "0" in the instances 11 and 12, "1" in
    // the others.
    void getNewKey();
    const char* getKey() override { return cSipShmKeyedRecord::getKey(); }
    const char* getKey() const { return cSipShmKeyedRecord::getKey(); }
    void setKey(const char* key) override { cSipShmKeyedRecord::setKey(key); }

    int32_t creationTime() const { return static_cast<int32_t>(m_stateTime); }
    void setCreationTime(int32_t t) { m_stateTime = t; }

    // SIP events of the dialog, transaction time-outs and the expiry of
    // the object's subscription. 0 handled, 1 refused.
    int process_event(cSipEvent& event) override;

    // A message of the service, by its type: 0 done, 1 failure.
    int processAcarMessage(sCCScanSipEtsiReqResp* msg);
    int processAcarRequest(sCCScanSipEtsiReqResp* msg);
    int processAcarResponse(sCCScanSipEtsiReqResp* msg);
    int processAcarAck();
    int processAcarNack();

    // SIP events (the event's data holds the received message record).
    int processSubscribe(cSipEvent& event);
    int processNotify(cSipEvent& event);
    int processSubscribeResponse(cSipEvent& event);
    int processNotifyResponse(cSipEvent& event);
    int processTxTimeout();

    // Reports a type and the SIP message being relayed (or none) to the
    // service: 0 sent, 1 not sent.
    int sendRequestToAcar(eCCSReType type, sip_msg_struct_t* rec);
    // The initial response to the request that made the object: 0 sent.
    int sendInitRespToAcar(const sCCScanSipEtsiReqResp* request);
    // Fills the own alias into the image and sends it: 0 sent.
    int populateAndSendVytMessageToCCScan(cUceInfoRequest& msg);
    // The object's subscription and its dialog: 0 when both exist.
    int getSubscriptionAndDialog(cSubscription*& sub, cSipDialogBase*& dialog);
    // Ends the object (its subscription's dialog terminated, the
    // subscription and the object freed); sync: the end is copied to the
    // partner node. Nothing may touch the object afterwards.
    void clearCCobjectAndSubscr(cSubscription* sub, bool sync);

    // Hands a request (with its headers) or a response to the dialog.
    int sendRequest(const char* method, const std::string& headers, cSipDialogBase* dialog);
    // A response goes on the server transaction of branch, by default the
    // one of the last request relayed to the service (m_branch).
    int sendNXX(int32_t sendEvent, const char* code, const char* method, const std::string& headers,
                cSipDialogBase* dialog, const char* branch = nullptr);

    // Partner node: encodes the scan (its items) and queues it, then its
    // subscription; with remove, the scan's end: 0, 1 when it could not be
    // encoded. decodeSync is the store's entry to decode for the three
    // operations: 0 applied, 1 refused.
    int bulkSync(bool remove) const;
    // The object's subscription behind the prefix {15, 7, 0} and the key
    // item (TAG_KEY), with its dialog, when its dialog belongs to this
    // process group: 0 queued or nothing to send.
    int syncSubscription() const;
    static constexpr int16_t TAG_KEY = 10550;
    static constexpr int16_t TAG_THREAD_IDX = 10551;
    static constexpr int16_t TAG_BRANCH = 10552;
    static constexpr int SYNC_BUFFER = 292;
    // The object's items (key, thread index, branch, base items) at the
    // cursor: false written, true out of room (room in, written out).
    bool encode(char*& cursor, int& room);
    // A received message of the object (op 10) or of its subscription (op
    // 7), or with remove its removal (op 11), at the cursor: its first item
    // is the key (TAG_KEY). The object of that key is made when missing
    // (not for a removal) and takes the items; a removal ends it without a
    // copy back. 1 handled, -1 refused (no key first, no object to be had);
    // the cursor and length are set past what was read.
    static int decode(const char*& cursor, int& length, bool remove);
    // The object's message (op 10) in buf: its length, -1 without room.
    int encodeSync(char* buf, int room) const;
    static int decodeSync(const char* items, int len, int operation);

    // The object's subscription (m_subscription), or null.
    cSubscription* subscription() const;

    // Set by the creating constructor only (a restore keeps them).
    char m_branch[BRANCH_SIZE];
    int64_t m_threadIdx;
    int32_t m_subscription;
};

struct sip_msg_struct_t;

// The call-completion scan service (the platform alias of the messages of
// call completion and of session-count subscriptions).
constexpr const char* SIP_CCSCAN_ALIAS = "ccscanactive";
// Call-engine messages sent outside any call (the service's information
// requests and the notifications to it).
constexpr int32_t SRS_UCE_OUTSIDE_CALL = 0x1000065;

// Queue message 2400 (an information request of the call-completion scan
// service, or of a QSIG gateway) on a process thread: to the scan object,
// to the QSIG side, or as a session-count subscription.
void sipHandleAcarReqMsg(sip_msg_struct_t* rec);
// True when the queued information request is a call-completion message
// (information kind 19).
bool sipInfoReqIsToCCScan(sip_msg_struct_t* rec);
// Finds (by its key) or makes the scan object of a queued call-completion
// message and hands the message to it.
void sipSendMsgToCCScan(sip_msg_struct_t* rec);
// An endpoint session-count subscription of the service: switches the
// endpoint's notification on or off and, switching on, tells the service
// whether the endpoint has a call. 0 done, 1 refused or failed.
int sipHandleAcarSubReq(sip_msg_struct_t* rec);

// The SUBSCRIBE resolver's call-completion application: a new scan object
// for an incoming "CCBS" or "CCNR" SUBSCRIBE (null when the pool has none).
cSipEventHandler* sipNewCCScanForSubscribe(bool traced, uint32_t traceId);
// Lets a pooled scan object be the parent of dialogs and subscriptions.
void sipInstallCCScanHandler();
