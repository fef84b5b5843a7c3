// What a call-processing step sends: the outgoing-message base and the
// positive response to one application request.
//
// A handler builds the message, attaches it to the internal event and
// returns; call processing then calls send once. The message owns the XML
// elements attached to it.
#pragma once

#include "CstaXml.h"

#include <cstdint>
#include <memory>

class cCtigateEvent;

class cCtigateOutgoingMsg
{
public:
    // The reporting device is kept to 31 characters, the invoke id to 4;
    // null texts are empty.
    cCtigateOutgoingMsg(const char* reportingDevice, const char* invokeId, int32_t connHdl);
    virtual ~cCtigateOutgoingMsg() = default;
    cCtigateOutgoingMsg(const cCtigateOutgoingMsg&) = delete;
    cCtigateOutgoingMsg& operator=(const cCtigateOutgoingMsg&) = delete;

    // Sends the message once: 1 sent, 0 not. The event (may be null) is the
    // one being processed; the second value is passed on and not read.
    virtual int send(cCtigateEvent* event, int64_t receiveTime) = 0;

    const char* reportingDevice() const { return m_reportingDevice; }
    const char* invokeId() const { return m_invokeId; }
    int32_t connHdl() const { return m_connHdl; }

protected:
    char m_reportingDevice[32] = {};
    char m_invokeId[5] = {};
    int32_t m_connHdl = 0;
};

// A response to the application that sent the request: the response
// element goes to that application's connection with the request's invoke
// id; an additional CallInformation element then goes to every monitor of
// the reporting device.
class cCtigateApplResponse : public cCtigateOutgoingMsg
{
public:
    using cCtigateOutgoingMsg::cCtigateOutgoingMsg;

    void setCstaEvResponsePtr(std::unique_ptr<cElementBase> element) { m_cstaResponse = std::move(element); }
    cElementBase* getCstaEvResponsePtr() const { return m_cstaResponse.get(); }
    void setAdditionalCallInfo(std::unique_ptr<cElementBase> element) { m_additionalCallInfo = std::move(element); }
    const cElementBase* additionalCallInfo() const { return m_additionalCallInfo.get(); }

    // Private-data marks of the response (extensions/privateData/private, in
    // the vendor namespace): the keyset key operation, the correlator call
    // id. Nothing happens without an attached element.
    void SetKeyOperationInResponse();
    void SetCorrelatorCallIdInResponse(const char* correlatorCallId);

    // 1 when a response element was attached (and sent), else 0.
    int sendResponse();
    int send(cCtigateEvent* event, int64_t receiveTime) override;

protected:
    std::unique_ptr<cElementBase> m_cstaResponse;
    std::unique_ptr<cElementBase> m_additionalCallInfo;
};

// Sets a vendor private-data element of an outgoing element: the private
// block under extensions/privateData/private declares the vendor namespace
// and holds the item (made when missing; an existing block is added to).
void CtigateSetPrivateItem(cElementBase& element, const char* item, const char* text);
// The text of a vendor private-data item of a request ("" when absent).
std::string CtigateGetPrivateItem(const cElementBase& element, const char* item);
