// cSipLConfApp: the large-conference application. It serves the
// "conference" event package for large conferences whose state the
// management portal ("dvproc") keeps, and relays both ways:
// - inbound: a party's SUBSCRIBE is kept as a subscription, reported to the
//   portal and answered; the portal's NOTIFY messages become NOTIFYs to the
//   party, whose answers go back to the portal;
// - outbound: at the portal's request the application subscribes to a
//   conference focus elsewhere, relays the focus's NOTIFYs to the portal and
//   answers each once the portal acknowledged it.
// An internal application (external flag clear) is keyed by the conference
// identity and gathers all its subscriptions; an external one is keyed by
// the key of its subscription's dialog.
//
// A pooled object of the shared-memory store (pool "lConf") found by its key
// or pool index; dialogs refer to it as object type 20 with its index. It is
// put back in place by the constructor taking sDynShmRestore (no member has
// a default initialiser: init() gives the start values). Every event is
// handled under the large-conference table lock. The application and its
// subscriptions are copied to the partner node as messages of kind 17.
#pragma once

#include "VytTm.h"
#include "sipBaseAppl.h"
#include "sipDynShmLinkedList.h"
#include "sipEncodeDecode.h"
#include "sipShmPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class cMidDialogSendMsgData;
class cSip;
class cSipDialogBase;
class cSipEvent;
class cSubscription;
struct sip_msg_struct_t;
struct sipRouteInfo;

// The portal's platform message type (both directions) and its alias.
constexpr int32_t SRS_DVP_MSGTYPE = 0x100008d;
constexpr const char* SIP_DVP_ALIAS = "dvproc";

// Process-queue message ids of the portal's messages, by their kind.
constexpr uint32_t SIPQ_DVP_NOTIFY_MSG = 6400;          // kind 2
constexpr uint32_t SIPQ_DVP_NOTIFY_ACK_MSG = 6401;      // kind 11
constexpr uint32_t SIPQ_DVP_NOTIFY_NACK_MSG = 6402;     // kind 12
constexpr uint32_t SIPQ_DVP_SUBSCRIBE_MSG = 6403;       // kind 1
constexpr uint32_t SIPQ_DVP_SUBSCRIBE_ACK_MSG = 6404;   // kind 9
constexpr uint32_t SIPQ_DVP_SUBSCRIBE_NACK_MSG = 6405;  // kind 10

// SIP events of the portal's messages for the application.
constexpr int32_t SIP_EVENT_DVP_NOTIFY = 414;
constexpr int32_t SIP_EVENT_DVP_SUBSCRIBE = 421;
constexpr int32_t SIP_EVENT_DVP_SUBSCRIBE_ACK = 422;
constexpr int32_t SIP_EVENT_DVP_SUBSCRIBE_NACK = 423;
constexpr int32_t SIP_EVENT_DVP_NOTIFY_ACK = 424;
constexpr int32_t SIP_EVENT_DVP_NOTIFY_NACK = 425;

// The final-handling timer of an application that unsubscribed from a focus.
constexpr int32_t SIP_TIMER_FINAL_HANDLING = 132;

// The portal's message kinds (first word of the data).
enum eDvpMsgKind : int32_t
{
    DVP_SUBSCRIBE_MSG = 1,
    DVP_NOTIFY_MSG = 2,
    DVP_SUBSCRIBE_ACK = 9,
    DVP_SUBSCRIBE_NACK = 10,
    DVP_NOTIFY_ACK = 11,
    DVP_NOTIFY_NACK = 12,
};

// Layout of the subscribe record (kinds 1, 9, 10): offsets in the data.
namespace dvpsub
{
constexpr int32_t SIZE = 624;
constexpr int32_t KIND = 0;
constexpr int32_t ACTION = 4;      // 0 add, 1 removal, 2 refresh
constexpr int32_t INDEX = 8;       // subscription index; -1 new (portal)
constexpr int32_t CONTACT = 12;    // 129 bytes
constexpr int32_t EXTERNAL = 141;
constexpr int32_t PRIME_DN = 144;  // internal form: 16 bytes
constexpr int32_t LINE_DN = 160;   // internal form: 16 bytes
constexpr int32_t LOCAL = 144;     // external form: 200-byte address element
constexpr int32_t REMOTE = 344;
constexpr int32_t LOCAL_USER = 148;
constexpr int32_t LOCAL_DOMAIN = 212;
constexpr int32_t LOCAL_PORT = 340;
constexpr int32_t REMOTE_USER = 348;
constexpr int32_t REMOTE_DOMAIN = 412;
constexpr int32_t REMOTE_PORT = 540;
constexpr int32_t EP_ID = 544;
constexpr int32_t CONF_DATA = 548;  // 68 bytes
constexpr int32_t EXPIRES = 620;
} // namespace dvpsub

// Layout of the notify record (kinds 2, 11, 12): offsets in the data (the
// record begins behind the kind, at data offset 4).
namespace dvpnot
{
constexpr int32_t SIZE = 103148;
constexpr int32_t KIND = 0;
constexpr int32_t CONTACT = 4;      // 129 bytes
constexpr int32_t EXTERNAL = 133;
constexpr int32_t STATE = 136;      // entries, indication or state
constexpr int32_t ENTRIES = 140;    // up to 50 entries of 12 bytes
constexpr int32_t INDEX = 140;
constexpr int32_t CONF_DATA = 144;  // 68 bytes
constexpr int32_t EXPIRES = 212;
constexpr int32_t CODE = 216;
constexpr int32_t BODY_LENGTH = 740;
constexpr int32_t BODY = 744;       // 102400 bytes
constexpr int32_t BODY_ROOM = 102400;
constexpr int32_t MAX_ENTRIES = 50;
} // namespace dvpnot

class cSipLConfApp : public virtual cSipBaseAppl, public cDynShmListObject<cSipLConfApp>
{
public:
    static constexpr int KEY_SIZE = 128;
    static constexpr int CONF_DATA_SIZE = 68;
    static constexpr int BRANCH_SIZE = 129;
    // Item tags of the application in partner messages.
    static constexpr int16_t TAG_KEY = 10900;
    static constexpr int16_t TAG_EXTERNAL = 10901;
    static constexpr int16_t TAG_CONF_DATA = 10902;
    static constexpr int16_t TAG_VIA_BRANCH = 10903;
    static constexpr const char* ACCEPT = "application/sdp, application/conference-info+xml, message/sipfrag";
    static constexpr const char* BODY_TYPE = "application/conference-info+xml";

    // Only init() gives start values (the pool constructs in place).
    cSipLConfApp() noexcept;
    explicit cSipLConfApp(sDynShmRestore r) noexcept;
    ~cSipLConfApp() override = default;

    // Start values: no subscription, the key (cut to 126 characters),
    // internal, zero conference data, no branch, no timer.
    void init(const char* key);

    const char* getKey() override { return m_key; }
    const char* getKey() const { return m_key; }
    void setKey(const char* key) override;
    int getIndex() override;

    // 0 handled, 1 otherwise.
    int process_event(cSipEvent& event) override;
    // Stops the timer and frees the application by its key.
    void sipFreeAppl();

    // ---- SIP side ----
    int processNetworkEvent(cSipEvent& event);
    int processSubscribe(sip_msg_struct_t* rec, cSip* sip, int traceId, bool traceFlag, cSipDialogBase* dialog);
    int processNotify(sip_msg_struct_t* rec, cSip* sip, int traceId, bool traceFlag, cSipDialogBase* dialog);
    int send2XX(const char* status, cSip* request, unsigned expires, cSipDialogBase* dialog);
    int sendNotify(const char* event, unsigned expires, const char* accept, const std::string& body,
                   cSipDialogBase* dialog);
    static void buildHeaders(std::string& out, const std::string& body, const char* event, unsigned expires,
                             const char* accept, const char* method);
    void buildNotifyResponse(cMidDialogSendMsgData& data, cSipDialogBase* dialog);
    void createSubFailed(cSip* request, int traceId, bool traceFlag, cSipDialogBase* dialog);
    // Ends the subscription (when this process group may) and, with none
    // left, the application: not to be used after a call that freed it.
    // True when the application was freed.
    bool endLConfSubscription(cSubscription* sub, bool synchronise);
    void setSubscribeDialogData(cSipDialogBase* dialog, sipRouteInfo& route, const std::vector<std::string>& routes);
    int processNotifySupervisionTimerExpired();

    // ---- portal side ----
    int sendMsgToDVP(int index, const std::string& primeDn, const std::string& lineDn, const std::string& toUser,
                     sip_msg_struct_t* rec, unsigned expires, bool refresh);
    int sendSubscribeAckNackToDVP(cSubscription* sub, cSip* response);
    int sendNotifyAckNackToDVP(cSubscription* sub, bool acknowledged);
    int sendNotifyMsgToDVP(cSubscription* sub, sip_msg_struct_t* rec, cSip* request, unsigned expires);
    int processDvpNotify(cSipEvent& event);
    int processDvpSubscribe(cSipEvent& event);
    int processDvpSubscribeAckNack(cSipEvent& event, bool acknowledged);
    int processDvpNotifyAckNack(cSipEvent& event, bool acknowledged);
    int sendSIPNotify(cSubscription* sub, const sip_msg_struct_t* rec);
    static const char* convertIndication(int32_t indication);
    // The conference contact of a user and host as the portal gets it: a
    // number by itself, anything else user "@" host.
    static std::string dvpContact(const std::string& user, const std::string& host);

    // ---- partner node ----
    int bulkSync();
    // False when the application record was sent.
    bool lconfBulkSync(cSubscription* sub, eSyncOp op);
    int setupSyncHeader();
    void setUpSyncData(eSyncOp op, unsigned long size, cSubscription* sub);
    int encodeLConfApp(char*& cursor, int& length);
    static int decodeLConfApp(const char*& cursor, int& totalLength, eSyncOp op);

    cDynShmLinkedList<cSubscription> m_subscription_list;
    uint32_t m_traceId;
    bool m_traceFlag;
    char m_key[KEY_SIZE];
    bool m_isExternal;
    uint8_t m_confData[CONF_DATA_SIZE];
    char m_viaBranch[BRANCH_SIZE];
    VytTmTimerId m_finalTimerId;
    bool m_finalTimerRunning;

private:
    void setViaBranch(const std::string& branch);
    int sendDvp(const void* data, int32_t length, const char* failure);
};

// A new application under the key (internal; the caller sets the external
// flag), entered in the table; null when none can be had.
cSipLConfApp* getNewLConfApp(const char* key);
// The application of the key: only a hit with result code 0 counts.
cSipLConfApp* sipFindLConfApp(const char* key);

// The SUBSCRIBE resolver's step: the application of the conference the To
// user names (or, for an external participant, of the dialog), found or
// made; null when none can be had.
cSipEventHandler* sipLConfForSubscribe(const std::string& toUser, cSipDialogBase* dialog, eSipObjectType& type);

// The process thread's handling of the portal's messages (6400-6405) and of
// the final-handling timer's expiry: 0 when an application got the event.
int sipLConfPortalMessage(uint32_t id, sip_msg_struct_t* rec);
int sipLConfFinalTimerExpired(sip_msg_struct_t* rec);
// The main thread's routing of a portal message to process queue 0.
void sipLConfRoutePortalMessage(const void* data, int32_t length);
// Makes dialogs resolve their large-conference parents (object type 20).
void sipLConfInstallHandler();
