// cSipFeatureNotificationApp: the feature-notification application of the
// message-waiting indication: an indication of the SMDI manager (platform
// message SRS_MWI_MSGTYPE, queued to process thread 0 as message 2100) is
// turned into one unsolicited message-summary NOTIFY to each device of the
// subscriber. Created transiently for one message and destroyed after it;
// it detaches itself from a transaction that still refers to it.
//
// The feature-status requests of lines (call forwarding, service 12) go to
// the feature-status service "fsnlocal" as platform message
// SRS_FSN_SVC_REQUEST.
#pragma once

#include "sipEventHandler.h"

#include <cstdint>
#include <string>

class cSipContact;
class cSipTransactionBase;
struct VytComMsg_t;

// Platform message types of the message-waiting and feature-status services.
constexpr int32_t SRS_MWI_MSGTYPE = 0x1000087;
constexpr int32_t SRS_FSN_SVC_REQUEST = 0x1001637;
// The feature-status service.
constexpr const char* SIP_FSN_ALIAS = "fsnlocal";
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

    // An SMDI message-waiting indication: one NOTIFY to each device of the
    // subscriber's endpoint; the number of NOTIFYs sent.
    int processSmdiMwiMsg(const VytComMsg_t* msg);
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
};

// A feature-status request of the service for the DN (cut to 15
// characters) to the feature-status service; false when it was sent.
bool sipConstructAndSendSvcReqToFSN(const char* dn, int32_t serviceId);
bool sendVytSvcReqToFSN(const unsigned char* buffer, int32_t length);
