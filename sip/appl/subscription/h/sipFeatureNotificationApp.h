// cSipFeatureNotificationApp: the feature-notification application of the
// message-waiting indication: an indication of the SMDI manager (platform
// message SRS_MWI_MSGTYPE, queued to process thread 0 as message 2100) is
// turned into one unsolicited message-summary NOTIFY to each device of the
// subscriber. Created transiently for one message and destroyed after it;
// it detaches itself from a transaction that still refers to it.
//
// A voice-mail system's out-of-dialog message-summary NOTIFY is answered
// (200; 489 for another package) and passed on to the SMDI manager
// "smdilcl" as an MWI request (platform message SRS_SMDI_MWI_REQUEST,
// 1420 bytes); the application is then the parent of the NOTIFY's server
// transaction for the one NOTIFY.
//
// The feature-status requests of lines (call forwarding, service 12) go to
// the feature-status service "fsnlocal" as platform message
// SRS_FSN_SVC_REQUEST.
#pragma once

#include "sipEventHandler.h"

#include <cstdint>
#include <string>

class cSip;
class cSipContact;
class cSipContactList;
class cSipTransactionBase;
struct VytComMsg_t;

// Platform message types of the message-waiting and feature-status services.
constexpr int32_t SRS_MWI_MSGTYPE = 0x1000087;
constexpr int32_t SRS_FSN_SVC_REQUEST = 0x1001637;
// The feature-status service's answers: the status of a DN (call
// forwarding, message waiting) and the answer to a service request.
constexpr int32_t SRS_FSN_RESPONSE = 0x1001632;
constexpr int32_t SRS_FSN_SVC_RESPONSE = 0x1001638;
// The feature-status service.
constexpr const char* SIP_FSN_ALIAS = "fsnlocal";
// The SMDI manager and its MWI request (and answer).
constexpr const char* SIP_SMDI_ALIAS = "smdilcl";
constexpr int32_t SRS_SMDI_MWI_REQUEST = 0x100138B;
// The registration dispatcher's group and its report of a contact that a
// NOTIFY could not be routed to (an endpoint contact image with the
// notify-failed attribute set).
constexpr const char* SIP_XDM_DISP_GROUP_ALIAS = "XdmDispGroup";
constexpr int32_t SRS_XDM_CONTACT_NOTIFY_FAILURE = 0x1000665;
constexpr int kXdmContactNotifyFailed = 0x4000000;
// Service id of call forwarding in feature-status requests.
constexpr int32_t SIP_FSN_CFV_SID = 12;

enum eFsnMwiStatus : int32_t
{
    FSN_MWI_STATUS_NONE = 0,
    FSN_MWI_STATUS_ON = 1,
    FSN_MWI_STATUS_OFF = 2,
};

// The fields of an SMDI message-waiting indication that are read (its body
// is at least SIZE bytes).
struct sSmdiMwiIndication
{
    static constexpr int32_t SIZE = 1412;
    std::string subscriber;   // number, or user "@" host
    eFsnMwiStatus status = FSN_MWI_STATUS_OFF;
    std::string bodyText;     // further summary lines
    int32_t endpointId = 0;
    std::string calledParty;  // original called party
    std::string callingParty;
};
// Decodes an indication: false (out untouched) for a null or short body.
// Texts are read within their fields.
bool sipDecodeSmdiMwi(const void* data, int32_t length, sSmdiMwiIndication& out);
// Tells the registration dispatcher that a NOTIFY could not be routed to
// the contact (host, port, address of record as its alias) of the
// endpoint; a refused send is traced.
void sipSendXdmNotifyFailure(const cSipContactList& contact, int32_t endpointId);

class cSipFeatureNotificationApp : public cSipEventHandler
{
public:
    cSipFeatureNotificationApp() = default;
    ~cSipFeatureNotificationApp() override;
    cSipFeatureNotificationApp(const cSipFeatureNotificationApp&) = delete;
    cSipFeatureNotificationApp& operator=(const cSipFeatureNotificationApp&) = delete;

    int process_event(cSipEvent& event) override;
    // A transaction that ended no longer refers to this application.
    void removeChild(cSipEventHandler* child) override;

    // An out-of-dialog NOTIFY of a voice-mail system on its server
    // transaction (the event's source): 0 answered 200 and passed on, -1
    // refused (489) or not passed on.
    int processNotify(cSipEvent& event);
    // Answers the NOTIFY on the transaction with the status and the
    // message-summary lines of every answer.
    void sendNXX(int status, const std::string& callId);

    // A platform message: SRS_FSN_RESPONSE (the DN's call-forward status
    // goes to its keyset line, its message-waiting status becomes a NOTIFY
    // to the device the answer names), anything else an SMDI indication.
    // 1, or the line look-up's code when the DN has no line.
    int processVYTMessage(const VytComMsg_t* msg);

    // An SMDI message-waiting indication: one NOTIFY to each device of the
    // subscriber's endpoint; the number of NOTIFYs sent.
    int processSmdiMwiMsg(const VytComMsg_t* msg);
    // How the devices of an indication's endpoint are found: 0 for a
    // keyset (the line's contacts, prime-line ones from the head), non-zero
    // for any other endpoint and for one whose data cannot be read (the
    // endpoint's routing contacts).
    static int isKeysetSubscriber(int32_t endpointId);
    // Builds one message-summary NOTIFY and sends it through a new client
    // transaction: false when the device is null or no transaction is free.
    bool buildAndSendNotify(const cSipContact* device, const std::string& subscriber, const std::string& calling,
                            const std::string& called, eFsnMwiStatus status, const std::string& bodyText);
    // "Messages-Waiting: yes" (status ON) or "no", CRLF, then the body text
    // ended by CRLF unless empty or already so ended.
    static void buildMWIXmlBody(eFsnMwiStatus status, const std::string& bodyText, std::string& out);

    // A transaction whose parent this application is; detached when the
    // application goes first.
    cSipTransactionBase* m_transaction = nullptr;
    // The statistics index of the answers: the sender's endpoint id for an
    // endpoint of type 3 or 4, else 0.
    unsigned m_statIndex = 0;
};

// The MWI request of a voice-mail NOTIFY (1420 bytes): mailbox owner and
// original called party from the To user (a number: kind 1, else the SIP
// URI of To user and host), the summary lines, the voice-mail system and the
// calling party from the From user (a leading "+" and the characters "()-"
// dropped), the action (2 messages waiting, else 1).
struct sSmdiMwiRequest
{
    static constexpr int32_t SIZE = 1420;
    static constexpr int32_t DATA_MAX = 511;
    unsigned char bytes[SIZE];
};
// The mailbox owner of a voice-mail NOTIFY when it is the request URI's
// user rather than the To user.
struct sSmdiMailbox
{
    std::string user;
    std::string host;
    std::string maddr;
};
// Builds the request: false when the summary lines are longer than DATA_MAX.
// The mailbox owner is the To user, or owner when given (the To user is then
// only the original called party). A mailbox number that carries no prefix
// is classified by "Quv/Main/MwiNatureOfAddress".
bool sipBuildSmdiMwiRequest(const std::string& toUser, const std::string& toHost, const std::string& fromUser,
                            const std::string& fromHost, bool waiting, const std::string& lines,
                            sSmdiMwiRequest& out, const sSmdiMailbox* owner = nullptr);
// Byte offsets of the voice-mail system's profile id and endpoint id in the
// request.
constexpr int kSmdiVmServerProfileIdAt = 924;
constexpr int kSmdiVmServerEndpointIdAt = 1416;
// The voice-mail system that sent a message-summary NOTIFY, by the user
// and the connection alias of its top Contact: 0 with its profile id and
// endpoint id when the translation data know it; alias is the connection
// alias asked.
int sipFindVoiceMailServer(cSip* sip, int32_t& profileId, int32_t& epId, std::string& alias);

// A feature-status request of the service for the DN (cut to 15
// characters) to the feature-status service; false when it was sent.
bool sipConstructAndSendSvcReqToFSN(const char* dn, int32_t serviceId);
bool sendVytSvcReqToFSN(const unsigned char* buffer, int32_t length);
