// CSTA over SIP (uaCSTA) through uagate: the message objects that carry one
// user-agent CSTA record (UaCstaMsg.h) through ctigate.
//
// ctigate acts both ways. As the phone's CSTA client it sends a request
// (answer, clear, consult, hold, make call, retrieve, generate digits) and
// takes the phone's answer; a phone acting as CSTA client sends ctigate a
// request, which runs like an application's request, and gets the answer
// and events back on the same path. One request is pending per phone at a
// time (CtigateUagateHandler.h keeps them).
#pragma once

#include "CtigateOutgoing.h"
#include "UaCstaMsg.h"
#include "VytTm.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct tsMessageWrapper;

class cElementBase;
class cCtigateEvent;
namespace XLA
{
struct XlaEpInfoReplyMsg;
}

// The error value an application receives for a failure reason of uagate.
const char* UaCstaErrorValue(int32_t reason);

class cCtigateUagateMsg : public cCtigateOutgoingMsg
{
public:
    cCtigateUagateMsg();
    ~cCtigateUagateMsg() override = default;

    // Sends the record to the alias: 1 sent, 0 not (traced).
    int send(cCtigateEvent* event, int64_t receiveTime) override;
    // What the message does when it arrives from uagate: 1 handled.
    virtual int ProcessMessage() { return 1; }
    // 0 when the record may be sent.
    virtual int Validate() { return 0; }

    const cUaCstaMsg* record() const { return m_record.get(); }
    cUaCstaMsg* record() { return m_record.get(); }
    const std::string& alias() const { return m_alias; }
    void setAlias(const std::string& alias) { m_alias = alias; }

    // A copy of a record: kind, DN, invoke id, prime DN, request tag,
    // connection handle and text (endpoint id and error reason stay 0).
    static std::unique_ptr<cUaCstaMsg> BuildUagateMessage(const cUaCstaMsg& source);
    // A response or event from a text in the application link's framing
    // (8-byte header holding the invoke id, the XML behind it). A response
    // takes DN, request tag, endpoint id and prime DN from the pending
    // request of (DN, invoke id) and is addressed to its uagate.
    std::unique_ptr<cUaCstaMsg> BuildUagateMessage(int32_t kind, const char* frame, std::size_t length,
                                                   const char* dn);
    // A record from an element for a phone: written in the long-tag form
    // when the exchange speaks it, else short tags without what may not go
    // over SIP. Invoke id "0000" (events) looks up no pending request.
    std::unique_ptr<cUaCstaMsg> BuildUagateMessage(const cElementBase& element, int32_t kind, const char* dn,
                                                   const char* invokeId, const std::string& requestText,
                                                   const char* primeDn);

    // A CSTAErrorCode of the category (an element tag) holding the value,
    // answered for the request record to the alias; false when it could not
    // be built (a failed send is traced and counts as built).
    static bool SendErrorMessageToUagate(int categoryTag, const char* value, const cUaCstaMsg& request,
                                         const std::string& alias);
    // The operator-log entry of a SetForwarding request that a phone
    // answered with an error.
    static void CheckForwardingError(const cElementBase& element, const char* dn, const char* invokeId,
                                     const std::string& requestText);

    // ---- whether a device can be driven over uaCSTA ----
    static bool CheckForCstaSupport(const char* dn);
    // 0 one contact speaking uaCSTA, 2 one contact that does not, 4 none or
    // several.
    static int CheckForUaCstaSupport(const char* dn);
    // The translation data's endpoint of the DN: its id and the uagate
    // alias that serves it; false when there is none.
    static bool CheckForValidEndPointId(const char* dn, uint32_t& endpointId, std::string& alias,
                                        XLA::XlaEpInfoReplyMsg* data);
    // The DN's CSTA service runs over SIP (or it has the mobile client);
    // out gets its service id.
    static bool CheckForCstaOverSipSupport(const char* dn, std::string* out);
    // The DN has the mobile-client service; out gets its desk phone.
    static bool CheckForYRVODevice(const char* dn, std::string* out);

protected:
    std::unique_ptr<cUaCstaMsg> m_record;
    std::string m_alias;
};

class cCtigateUagateRequest : public cCtigateUagateMsg
{
public:
    static constexpr int32_t REQUEST_TIMEOUT_MS = 8000;
    static constexpr int32_t BUSY_RETRY_TIMEOUT_MS = 5000;

    // Results of ValidateUagateRequest.
    enum eValidation : int
    {
        UACSTA_VALID = 0,
        UACSTA_NO_CSTA = 1,
        UACSTA_CONTACT_WITHOUT_UACSTA = 2,
        UACSTA_NO_SINGLE_CONTACT = 4,
        UACSTA_NO_ENDPOINT = 5,
        UACSTA_REQUEST_PENDING = 6,
    };

    // A phone's request, from the uagate instance that sent it.
    cCtigateUagateRequest(const cUaCstaMsg& record, const char* alias);
    // The pending copy of a request to a phone.
    explicit cCtigateUagateRequest(const cCtigateUagateRequest& source);
    // A call-control request of an application, to the phone of its device.
    explicit cCtigateUagateRequest(cCtigateEvent& event);
    // A physical-device feature request of an application (microphone mute,
    // speaker volume; get or set) to the phone of dn, which the caller has
    // validated. Any other request builds a record without text.
    cCtigateUagateRequest(const tsMessageWrapper& request, const char* dn);
    ~cCtigateUagateRequest() override = default;

    static int ValidateUagateRequest(const char* dn, const char* device, bool sipUriNeeded);

    // Keeps a pending copy (with its timer) and sends the record; the copy
    // is refused, and nothing sent, while the phone has a request pending.
    // 0 when the copy was kept but the record could not be sent (uagate's
    // queue full): the caller ends it (UagateRequestRefused); else 1.
    int send(cCtigateEvent* event, int64_t receiveTime) override;
    // A phone's request: parsed and run like an application's request.
    int ProcessMessage() override;
    int Validate() override;
    void ResponseSent();

    const char* requestingDn() const { return m_requestingDn; }
    void setRequestingDn(const char* dn);
    void setLongTags(bool on) { m_longTags = on; }
    bool responseSent() const { return m_responseSent; }
    bool longTags() const { return m_longTags; }
    bool fallBack() const { return m_fallBack; }
    void setFallBack(bool on) { m_fallBack = on; }
    const char* charsToSend() const { return m_charsToSend; }
    const char* callId() const { return m_callId; }
    const VytTmTimerId& timer() const { return m_timer; }
    bool hasTimer() const { return m_timed; }
    void setTimer(const VytTmTimerId& timer);
    void clearTimer() { m_timed = false; }

private:
    VytTmTimerId m_timer{};
    bool m_timed = false;
    char m_requestingDn[33] = {};
    char m_charsToSend[33] = {};
    char m_callId[33] = {};
    bool m_responseSent = false;
    bool m_longTags = true;
    bool m_fallBack = true;
};

class cCtigateUagateResponse : public cCtigateUagateMsg
{
public:
    // The phone's answer (or uagate's failure report).
    explicit cCtigateUagateResponse(const cUaCstaMsg& record);
    // ctigate's answer to a phone's request, from the application sender's
    // framed text.
    cCtigateUagateResponse(const char* dn, const char* frame, std::size_t length);
    // ctigate's answer built from an element for the pending request of
    // (DN, invoke id); no record when there is none.
    cCtigateUagateResponse(std::unique_ptr<cElementBase> element, const char* dn, const char* invokeId);

    // Ends the pending request and sends the answer (unless the request
    // was already answered): 1 done, 0 without record or pending request.
    int send(cCtigateEvent* event, int64_t receiveTime) override;
    // The phone's answer to ctigate's request.
    int ProcessMessage() override;
    // uagate's failure report: 1 when a pending request was found.
    int ProcessUagateError();
};

class cCtigateUagateEvent : public cCtigateUagateMsg
{
public:
    // An event from the phone (accepted and dropped).
    explicit cCtigateUagateEvent(const cUaCstaMsg& record);
    // An event to the phone from the application sender's framed text.
    cCtigateUagateEvent(const char* dn, const char* frame, std::size_t length);
    // An event to the phone from an element.
    cCtigateUagateEvent(const cElementBase& element, const char* dn);

    int send(cCtigateEvent* event, int64_t receiveTime) override;
    int Validate() override;
};

// The text without a leading XML declaration (short-tag texts to phones go
// without one).
std::string CstaWithoutXmlDeclaration(const std::string& text);

// Removes from a tree what may not go over SIP: namespaces, attributes, the
// private elements, the values of services-permitted lists.
void recurseRemoveElementsForSIP(cElementBase& element);
