// cSipSoapUaApp: the SOAP user-agent notification application. A SOAP
// server asks (platform message SRS_SOAP_CONTACTME_REQ) that the registered
// phones of a subscriber get in touch with it: every registered contact of
// the DN that supports the requested event package ("uc-contact-me" for
// request type 0, "dls-contact-me" for 1) and passes the device and
// prime-line filters gets an out-of-dialog NOTIFY carrying the request's XML
// unchanged; the requester is answered SRS_SOAP_CONTACTME_RESP with one
// result code. The application lives for one request on the first process
// thread; its NOTIFY transactions have no parent.
#pragma once

#include "sipBaseAppl.h"

#include <cstdint>
#include <string>

class cSipContactList;
class cSipTransactionBase;
class cSip;
struct VytComMsg_t;

constexpr uint32_t SRS_SOAP_CONTACTME_REQ = 0x1001AFF;
constexpr uint32_t SRS_SOAP_CONTACTME_RESP = 0x1001B00;
// Where the answer goes when the request names no sender.
constexpr const char* SIP_SOAP_DEFAULT_ALIAS = "SOAP";

// Contact attribute bits of the translation data read here.
constexpr uint32_t SOAP_CONTACT_UC_CONTACT_ME = 0x80000;
constexpr uint32_t SOAP_CONTACT_DLS_CONTACT_ME = 0x100000;
constexpr uint32_t SOAP_CONTACT_REGISTERED = 0x400;
// Endpoint attribute: requests without MAC address reach prime lines only.
constexpr uint32_t SOAP_EP_PRIME_LINE_ONLY = 0x40;

// Result codes of the answer.
enum eSoapContactMeResult : int32_t
{
    SOAP_CONTACTME_SENT = 0,
    SOAP_CONTACTME_BAD_DN = 1,
    SOAP_CONTACTME_NO_MAC_MATCH = 2,
    SOAP_CONTACTME_NOT_SUPPORTED = 3,
    SOAP_CONTACTME_NOT_REGISTERED = 4,
    SOAP_CONTACTME_NOT_PRIME = 5,
};

class cSipSoapUaApp : public cSipBaseAppl
{
public:
    cSipSoapUaApp();
    ~cSipSoapUaApp() override;
    cSipSoapUaApp(const cSipSoapUaApp&) = delete;
    cSipSoapUaApp& operator=(const cSipSoapUaApp&) = delete;

    // A contact-me request (only type SRS_SOAP_CONTACTME_REQ is handled):
    // NOTIFYs sent, the requester answered (the reply alias, or "SOAP"
    // when none). 0.
    int processVYTMessage(const VytComMsg_t* msg, const char* replyAlias);
    // One NOTIFY of the package with the XML to the contact.
    void buildAndSendNotify(const char* dn, const char* callingDn, const char* calledDn, cSipContactList* contact,
                            const char* eventPkg, const char* xmlBody);
    int process_event(cSipEvent& event) override;
    // 0 when the NOTIFY was answered 200, 1 otherwise.
    int processNotify(cSipEvent& event, unsigned statValue);
    int sendNXX(int32_t sendEvent, uint16_t status, cSip* request, cSipTransactionBase* tx, unsigned statValue,
                const char* peer);
    void removeChild(cSipEventHandler* child) override;

    // The result code of the last request.
    int32_t m_lastResult = -1;
    cSipTransactionBase* m_pendingTx = nullptr;
};
