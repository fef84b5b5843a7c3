// The internal event of ctigate's call model: one is made for each message
// that reaches call processing (an application's CSTA request, a CSTA event
// or a CSTA response of the call engine). Its id drives the call state
// machine (CtigateFsm.h) and its fields are the data every handler reads.
//
// An event lives for the handling of one message: callers make it as a
// local object, fill it, run the state machine on it and drop it. It owns
// the outgoing message a handler attaches and borrows the element it was
// filled from.
#pragma once

#include "CstaVString.h"
#include "CtigateOutgoing.h"
#include "UceBaseMsg.h"
#include "UceCstaDevice.h"

#include <cstdint>
#include <memory>
#include <string>

// Event ids of the call model (not the CSTA plug-in's event ids). The call
// state machine uses 0-65, the application-session machine 48-53 and 58.
enum eCtigateEvent : int
{
    EV_CSTA_SERVICE_INITIATED = 0,
    EV_CSTA_ORIGINATED = 1,
    EV_CSTA_DELIVERED = 2,
    EV_CSTA_ESTABLISHED = 3,
    EV_CSTA_FAILED = 4,
    EV_CSTA_CONNECTION_CLEARED = 5,
    EV_CSTA_NETWORK_REACHED = 6,
    EV_CSTA_DIVERTED = 7,
    EV_CSTA_HELD = 8,
    EV_CSTA_RETRIEVED = 9,
    EV_CSTA_TRANSFERRED = 10,
    EV_CSTA_CONFERENCED = 11,
    EV_CSTA_QUEUED = 12,
    EV_CSTA_RESPONSE = 13,
    EV_CSTA_DIGITSGENERATED = 14,
    EV_CSTA_CALLINFORMATION = 15,
    EV_CSTAB_SERVICE_INITIATED = 16,
    EV_CSTAB_ORIGINATED = 17,
    EV_CSTAB_DELIVERED = 18,
    EV_CSTAB_ESTABLISHED = 19,
    EV_CSTAB_FAILED = 20,
    EV_CSTAB_CONNECTION_CLEARED = 21,
    EV_CSTAB_NETWORK_REACHED = 22,
    EV_CSTAB_DIVERTED = 23,
    EV_CSTAB_HELD = 24,
    EV_CSTAB_RETRIEVED = 25,
    EV_CSTAB_TRANSFERRED = 26,
    EV_CSTAB_CONFERENCED = 27,
    EV_CSTAB_QUEUED = 28,           // never made: a queued event of either side is 12
    EV_CSTAB_CALLINFORMATION = 30,
    EV_CSTAB_DIGITSGENERATED = 31,
    EvCstaMakeCallRequest = 32,
    EvCstaClearConnectionRequest = 33,
    EvCstaAnswerCallRequest = 34,
    EvCstaHoldRequest = 35,
    EvCstaRetrieveRequest = 36,
    EvCstaReconnectRequest = 37,
    EvCstaAlternateRequest = 38,
    EvCstaDivertRequest = 39,
    EvCstaConsultRequest = 40,
    EvCstaTransferRequest = 41,
    EvCstaConferenceRequest = 42,
    EvCstaAddToConferenceRequest = 43,
    EvCstaRemoveFromConference = 44,
    EvCstaGenerateDigitsRequest = 45,
    EvCstaChangeConnectionInformationRequest = 46,
    EvCstaSingleStepTransferRequest = 47,
    EvCstaSessionStartRequest = 48,
    EvCstaSessionStopRequest = 49,
    EvCstaSessionResetTimerRequest = 50,
    EvCstaSessionConnectionLost = 51,
    EvCstaBackupStatus = 53,
    EvCstaAcceptCallRequest = 54,
    EV_CSTA_OFFERED = 55,
    EV_CSTAB_OFFERED = 56,
    EvCstaGroupPickupCallRequest = 57,
    EvCstaUnexpectedEvent = 58,
    EvCstaAreUThere = 59,
    EvCstaJoinCallRequest = 60,
    EvCstaCallbackCallRelatedRequest = 61,
    EV_CSTA_CALLBACK = 62,
    EvCstaCallBackNonCallRelatedRequest = 63,
    EvCstaAssociateDataRequest = 64,
    EV_CSTA_SERVCOMPLETIONFAIL = 65,
    EvCstaLastEvent = 67,           // call processing refuses ids above this
    EvCstaNoEvent = 68,
};

// Results of filling an event from a message (call processing answers them).
enum eCtigateInitResult : int
{
    CTIGATE_INIT_OK = 0,
    CTIGATE_INIT_UNKNOWN_RESPONSE = 1,   // response for no known context: traced only
    BAD_CALLID = 2,                      // "invalidCallID"
    BAD_DN = 3,                          // "invalidDeviceID" ("invalidCallingDeviceID" for MakeCall)
    BAD_MEDIATYPE = 4,                   // "requestIncompatibleWithMedia"
    CTIGATE_INIT_INVALID_EVENT = 5,      // traced as an invalid incoming event
    REQUEST_STILL_PENDING = 6,           // "invalidDeviceState"
    CTIGATE_INIT_DROP = 7,               // dropped without an answer
    BAD_CONNECTION = 8,                  // "invalidConnectionID"
};

// Kind of the message a handler attached to the event.
enum eCtigateOutgoingKind : int
{
    CTIGATE_OUT_NONE = 0,
    CTIGATE_OUT_APPL_RESPONSE = 1,
    CTIGATE_OUT_APPL_EVENT = 2,
    CTIGATE_OUT_APPL_UAGATE_EVENT = 3,
    CTIGATE_OUT_UCE_REQUEST = 4,
    CTIGATE_OUT_UAGATE_REQUEST = 5,
};

// Media of a request or event (bit set).
constexpr int CTIGATE_MEDIA_VOICE = 1;
constexpr int CTIGATE_MEDIA_VIDEO = 2;
constexpr int CTIGATE_MEDIA_MESSAGE = 4;

// Sources of an event (m_sourceKind).
constexpr int CTIGATE_SOURCE_UCE_EVENT = 2;
constexpr int CTIGATE_SOURCE_REQUEST = 3;

// The request kind a response answers when none is known.
constexpr int CTIGATE_NO_REQUEST = 45;
// The cause an event or a response without one gets.
constexpr int CTIGATE_CAUSE_NOT_GIVEN = 110;
// Causes the call model names (values of the cause enumeration it shares
// with the CSTA service).
constexpr int CTIGATE_CAUSE_NORMAL_CLEARING = 3;
constexpr int CTIGATE_CAUSE_SWITCHING_FUNCTION_TERMINATED = 22;

class cElementBase;
class DeviceInSFRFormatWriter;
class cMarshalledUCEMessage;
struct tsMessageWrapper;


class cCtigateEvent
{
public:
    cCtigateEvent();
    virtual ~cCtigateEvent();
    cCtigateEvent(const cCtigateEvent&) = delete;
    cCtigateEvent& operator=(const cCtigateEvent&) = delete;

    // Fills the event from the message of a stage wrapper: binds it to the
    // wrapper's call context, checks call id and device and runs the
    // initialiser of the message kind (31 engine response, 33 engine event,
    // else an application request whose kind is its CSTA tag). For kinds 31
    // and 33 the wrapper's payload holds the flattened engine message, which
    // the event reads and keeps. A result of eCtigateInitResult.
    int initialize(tsMessageWrapper& wrapper);

    // Ends the pending request of a call context once its response and its
    // event have both arrived (force: whether or not they have): the invoke
    // id is cleared (also on another context of the device with the same
    // one, except for JoinCall) and the request timers are cancelled.
    static void clearServiceRequest(const char* cstaCtxId, bool force);

    // Event names of the traces; "" for ids without a name.
    static const char* getEventStr(int eventId);
    // The ECMA-323 text of a cause, in one shared buffer (valid until the
    // next call).
    static const char* getCauseStr(int cause);

    // The 32 capital hexadecimal characters of a context id's name, in one
    // shared buffer (valid until the next call).
    static const char* ctxToStr(const sCommonContextId& ctx);
    // The 16-byte context name of such a text, in one shared buffer.
    static const unsigned char* strToCtx(const char* text);

    // The MakeCall request's autoOriginate is exactly "doNotPrompt".
    bool getMakeCallAutoOriginate() const;
    // The characters to send of a GenerateDigits request ("" otherwise).
    std::string GetDigitsSeq() const;

    // Device identifiers of outgoing XML, from a device record: the number
    // (FQN, else the international form of the device id; "restricted" and
    // "notKnown" devices and numbers reported in their place), the display
    // number and the display name (none for the reporting device, or one
    // withheld or out of area).
    void getDeviceDN(const sCstaDeviceInfo& device, DeviceInSFRFormatWriter& writer) const;
    // The identifier getDeviceDN gives the writer, without a writer.
    std::string getDeviceIdentifier(const sCstaDeviceInfo& device) const;
    void getDisplayNumber(const sCstaDeviceInfo& device, DeviceInSFRFormatWriter& writer) const;
    void getDisplayName(const sCstaDeviceInfo& device, DeviceInSFRFormatWriter& writer) const;
    // A new writer of the device (the caller owns it): the three above, the
    // plain device id, its one-number device (else onsFallback), the CSTA
    // context id of its call (withUid) or its key id (with keyFlag), its index.
    DeviceInSFRFormatWriter* CreateXMLObjectFromDevice(const sCstaDeviceInfo& device, const char* onsFallback,
                                                       bool withUid, bool keyFlag) const;
    // Only the marks of that writer: the CSTA context id of the device's
    // call (withUid) or its key id (with keyFlag), as it sets them.
    static void setDeviceMarks(const sCstaDeviceInfo& device, bool withUid, bool keyFlag,
                               DeviceInSFRFormatWriter& writer);

    // The network called device of a call-engine event (engine element 77,
    // a text), else "".
    std::string getNetworkCalledDevice() const;
    // The device element of a call-engine event into device (cleared first;
    // left clear for anything but an engine event or a missing element).
    sCstaDeviceInfo& getEventDevice(int32_t elementId, sCstaDeviceInfo& device) const;

    // True when the event (other than a CSTA response) carries display data
    // for device with a number, copied into out (64 bytes, at most 63
    // characters); otherwise device is copied out and the result is false.
    virtual bool getFQNFromDisplayInfo(const char* device, char* out) const;

    // Attaches the outgoing message (the event owns it) and its kind.
    void attach(std::unique_ptr<cCtigateOutgoingMsg> msg, int kind);
    cCtigateOutgoingMsg* outgoing() const { return m_pOutgoingMsg.get(); }
    // Hands the attached message over (the event keeps its kind).
    std::unique_ptr<cCtigateOutgoingMsg> takeOutgoing() { return std::move(m_pOutgoingMsg); }

    int m_eventId = EvCstaNoEvent;
    int m_sourceKind = 0;        // 2 call-engine event, 3 request of the common initialiser
    // The parsed request element or the call-engine message the event was
    // filled from (borrowed; by m_sourceKind and m_eventId).
    const cElementBase* m_pElement = nullptr;
    const cMarshalledUCEMessage* m_pUceMessage = nullptr;
    char m_cstaCtxId[17] = {};
    char m_cstaActiveCtxId[17] = {};
    char m_cstaHeldCtxId[17] = {};
    char m_invokeId[5] = {};
    int m_connHdl = 0;
    sCommonContextId m_uceCallContextId = {};
    sCommonContextId m_cstaCallContextId = {};
    sCommonContextId m_partnerContextId = {};
    char m_cstaReportedCallId[33] = {};
    char m_correlatorCallId[33] = {};
    sCstaDeviceInfo m_activeDevice = {};
    sCstaDeviceInfo m_pilotDn = {};
    sCstaDeviceInfo m_partnerDevice = {};
    sCstaDeviceInfo m_callBackTargetDevice = {};
    sCstaDeviceInfo m_D1 = {};
    sCstaDeviceInfo m_D2 = {};
    sCstaDeviceInfo m_D3 = {};
    sCstaDeviceInfo m_reportingDevice = {};
    sCstaDeviceInfo m_connectionDevice = {};
    sCstaDeviceInfo m_callingDevice = {};
    sCstaDeviceInfo m_calledDevice = {};
    sCstaDeviceInfo m_lastRedirectionDevice = {};
    int m_cause = 0;
    int m_localConnectionState = 0;
    VString m_newDestinationDevice;
    VString m_onsDevice;
    VString m_onsDevice2;
    VString m_onsTargetDevice;
    char m_appCallbackID[128] = {};
    char m_appCallbackName[61] = {};
    int m_responseRequest = CTIGATE_NO_REQUEST;
    int m_responseResult = 1;    // 0 positive
    bool m_transferToVM = false;
    int m_outgoingMsgKind = CTIGATE_OUT_NONE;
    char m_sourceAlias[16] = {};
    int m_callSide = 0;          // 0 A side, else B side
    int m_seqId = -1;
    int m_mediaType = 0;
    int m_callCharacteristics = 0;
    char m_contactIpAddress[128] = {};
    uint16_t m_contactPort = 5060;
    int m_eventInfo = 0;
    int m_eventInfo2 = 0;
    int m_flowDirection = 0;     // 0 none, 1 transmit, 2 receive, 3 both
    int m_participationType = 0; // JoinCall: 2 "silent", else 1
    bool m_autoOriginateDoNotPrompt = false;
    char m_correlatorData[257] = {};
    bool m_generateDigits = false;

private:
    // The initialisers of the message kinds.
    int initializeUCEEvent(tsMessageWrapper& wrapper);
    int initializeUCEResponse(tsMessageWrapper& wrapper);
    int initializeApplServiceRequest(tsMessageWrapper& wrapper);
    // AlternateCall, ReconnectCall, TransferCall, ConferenceCall and
    // SingleStepTransferCall (known: the element was one of them): both
    // calls' contexts, the partner engine context and the devices of the
    // transfer; BAD_CONNECTION, BAD_DN or CTIGATE_INIT_INVALID_EVENT end the
    // request at once.
    int initializeTwoCallRequest(tsMessageWrapper& wrapper, const cElementBase& element, bool& known);
    // The fields every request fills the same way: id, invoke id, the
    // connection (also stored in the context), the element, the context
    // ids, the active device and the context's calling and called devices.
    void initializeFromXMLRequest(tsMessageWrapper& wrapper, const cElementBase& element, int eventId,
                                  const char* activeDn);
    void traceRequest() const;

    std::unique_ptr<cCtigateOutgoingMsg> m_pOutgoingMsg;
    // The engine message read from the wrapper (m_pUceMessage points here).
    std::unique_ptr<cMarshalledUCEMessage> m_uceMessage;
    // A B-side CallInformation of a key operation: the devices take the
    // context's key id (engine event initialiser).
    void keyIdOfCallInformation();
};

// Trace names of the connection states 0-6; "" for any other value.
const char* getStateStr(int state);
