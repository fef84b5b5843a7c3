// The ECMA-323 elements the call state machine answers and reports with:
// positive responses, the negative response, the make-call request it runs
// itself, and the call events whose connections, devices, call lists and
// vendor private data it writes; the application-link frame of a finished
// element; the record of an event queued for later sending.
//
// Each class owns one element (ECMA-323 edition 4 namespace), built by its
// constructor; release() hands it on. A device written "NoDisplay" loses its
// display name and number; the other setters write it as the writer has it.
#pragma once

#include "CstaXml.h"

#include <cstdint>
#include <memory>
#include <string>

class cCtigateElement
{
public:
    explicit cCtigateElement(const char* name);
    cElementBase* element() const { return m_element.get(); }
    std::unique_ptr<cElementBase> release() { return std::move(m_element); }

protected:
    // Writes the device's text at path (the display flag as given).
    void writeDevice(const std::string& path, const DeviceInSFRFormatWriter& device);
    void writeDeviceNoDisplay(const std::string& path, const DeviceInSFRFormatWriter& device);
    std::unique_ptr<cElementBase> m_element;
};

#define CTIGATE_ELEMENT_CLASS(cls, name)                                                                               \
    class cls : public cCtigateElement                                                                                 \
    {                                                                                                                  \
    public:                                                                                                            \
        cls() : cCtigateElement(name) {}                                                                               \
    }

CTIGATE_ELEMENT_CLASS(cAcceptCallResponse, "AcceptCallResponse");
CTIGATE_ELEMENT_CLASS(cAlternateCallResponse, "AlternateCallResponse");
CTIGATE_ELEMENT_CLASS(cAssociateDataResponse, "AssociateDataResponse");
CTIGATE_ELEMENT_CLASS(cCallBackNonCallRelatedResponse, "CallBackNonCallRelatedResponse");
CTIGATE_ELEMENT_CLASS(cCallBackResponse, "CallBackCallRelatedResponse");
CTIGATE_ELEMENT_CLASS(cChangeConnectionInformationResponse, "ChangeConnectionInformationResponse");
CTIGATE_ELEMENT_CLASS(cClearConnectionResponse, "ClearConnectionResponse");
CTIGATE_ELEMENT_CLASS(cConferenceCallResponse, "ConferenceCallResponse");
CTIGATE_ELEMENT_CLASS(cConsultationCallResponse, "ConsultationCallResponse");
CTIGATE_ELEMENT_CLASS(cDeflectCallResponse, "DeflectCallResponse");
CTIGATE_ELEMENT_CLASS(cGenerateDigitsResponse, "GenerateDigitsResponse");
CTIGATE_ELEMENT_CLASS(cHoldCallResponse, "HoldCallResponse");
CTIGATE_ELEMENT_CLASS(cReconnectCallResponse, "ReconnectCallResponse");
// A make-call request the state machine builds and runs through the request
// stages itself.
CTIGATE_ELEMENT_CLASS(cMakeCall, "MakeCall");
#undef CTIGATE_ELEMENT_CLASS

// CSTAErrorCode with one category child (by tag: operation,
// stateIncompatibility, systemResourceAvailability, ...) holding the value.
class cCSTAErrorCode : public cCtigateElement
{
public:
    cCSTAErrorCode(unsigned categoryTag, const char* errorValue);
};

class cCallInformationEvent : public cCtigateElement
{
public:
    cCallInformationEvent();
    void SetConnectionDeviceIdNoDisplay(const DeviceInSFRFormatWriter* device);
    // callCharacteristics/<name of the tag> = "true" / "false".
    void SetCallCharacteristicsType(unsigned characteristicTag, bool value);
    // The location data of an emergency caller (vendor private data), and
    // the four refusals of a location request, all under one refusal element.
    void SetAliRawData(const char* text);
    void SetAliDBInfoNACK(const char* text);
    void SetAliKEYNACK(const char* text);
    void SetAliTRKNACK(const char* text);
    void SetAliRawDataNACK(const char* text);
    // One item of a vendor container of location data (the container is
    // made when missing).
    void SetAliItem(const char* container, const char* child, const char* text)
    {
        setVendorChild(container, child, text);
    }

private:
    void setVendorChild(const char* parent, const char* child, const char* text);
};

class cBridgedEvent : public cCtigateElement
{
public:
    cBridgedEvent();
    void SetBridgedConnectionDeviceIdNoDisplay(const DeviceInSFRFormatWriter* device);
    void SetBridgedAppearanceNoDisplay(const DeviceInSFRFormatWriter* device);
};

class cConnectionClearedEvent : public cCtigateElement
{
public:
    cConnectionClearedEvent();
    void SetDroppedConnectionDeviceIdNoDisplay(const DeviceInSFRFormatWriter* device);
    void SetReleasingDevice(const DeviceInSFRFormatWriter* device);
};

class cHeldEvent : public cCtigateElement
{
public:
    cHeldEvent();
    void SetHeldConnectionDeviceIdNoDisplay(const DeviceInSFRFormatWriter* device);
    void SetHoldingDevice(const DeviceInSFRFormatWriter* device);
};

class cServiceCompletionFailureEvent : public cCtigateElement
{
public:
    cServiceCompletionFailureEvent();
    // primaryCall or secondaryCall: the device (with display), its
    // connection when a call id is given, the connection state text.
    void AddCall(bool primary, const DeviceInSFRFormatWriter* device, const char* callId,
                 const char* connectionState);
};

class cTransferedEvent : public cCtigateElement
{
public:
    cTransferedEvent();
    // One more entry of the transferred connections: the connection (when a
    // call id is given), the endpoint, the flow direction (unless "none").
    void AddTransferredConnection(const DeviceInSFRFormatWriter* device, const char* callId,
                                  const char* flowDirection);
};

class cConferencedEvent : public cCtigateElement
{
public:
    cConferencedEvent();
    // As a transferred entry, but the endpoint never carries a display name
    // and a restricted number is written as restricted.
    void AddConferenceConnection(const DeviceInSFRFormatWriter* device, const char* callId,
                                 const char* flowDirection);
};

// The media-class list of one child of an element: words separated by one
// blank ("voice", "image", "message").
class cMediaSessionInfoHelper
{
public:
    cMediaSessionInfoHelper(cElementBase& element, std::string child) : m_element(element), m_child(std::move(child)) {}
    // Appends the word (never null); the result of the write.
    int AddMediaSessionInfo(const char* word);

private:
    cElementBase& m_element;
    std::string m_child;
};

// The vendor intercom mark of an outgoing element.
void CtigateSetIntercom(cElementBase& element, const char* text);

namespace cstaParser
{
// The application-link message of an element: 0x00 0x00, the whole length
// (16 bits, most significant byte first), the invoke id in 4 characters
// ("0012"; "9999" for none), then the XML (with its declaration when asked).
// False (out empty) for a message above 65,535 bytes: it is never sent with
// a wrapped length.
bool buildOutgoingXML(std::string& out, const char* invokeId, const cElementBase& element, bool longTags,
                      bool declaration);
} // namespace cstaParser

// An event queued for later sending (the handlers' marks are their own).
struct sCstaPendingEvent
{
    std::string cstaCtxId;
    // The device of the appearance the entry is about, as its handler saw it
    // (a transient appearance of a partner line shares its context id with
    // another device's connection). It does not choose who gets the entry:
    // that is the event's own applications.
    std::string deviceDn;
    uint8_t marks[5] = {};
    std::unique_ptr<cElementBase> element;
};
