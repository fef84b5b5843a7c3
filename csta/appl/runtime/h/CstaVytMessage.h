// Everything ctigate sends, and its receive call: messages to the call
// engine, user-agent CSTA messages to uagate, internal-service messages to
// the dispatcher process and CSTA XML to applications.
//
// Application texts carry the 8-byte frame header: two zero bytes, the total
// length (header included) as 16 bits most significant byte first, and the
// 4-character invoke id ("9999" when the text answers no request). A text
// whose total would exceed 65,535 bytes is never sent with a cut length: a
// response becomes a CSTA error to the request, an event is dropped and
// counted.
#pragma once

#include "CstaXml.h"
#include "InternalSvcErrorCode.h"
#include "UaCstaMsg.h"
#include "TtudMessages.h"
#include "VytCom.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

class cMarshalledUCEMessage;
class cCstaKeptTexts;

enum eApplicationMsgType : int
{
    CSTA_APP_RESPONSE = 0,
    CSTA_APP_EVENT = 1,
    CSTA_APP_REQUEST = 2,
};

enum eCSTAInternalMsgType : int32_t
{
    CSTA_INTERNAL_XML = 0,
    CSTA_INTERNAL_NO_MONITOR_LEFT = 1,
    CSTA_INTERNAL_AGENT_REMOVED = 2,
    CSTA_INTERNAL_MONITOR_STARTED = 5,
};

constexpr std::size_t CSTA_FRAME_HEADER_SIZE = 8;
constexpr std::size_t CSTA_FRAME_MAX_SIZE = 65535;
// Largest piece of a text handed to the transport process at once.
constexpr std::size_t CSTA_TTUD_PIECE_SIZE = 16383;
constexpr const char* CSTA_NO_INVOKE_ID = "9999";
constexpr const char* CSTA_UCE_ALIAS = "ucerr";
constexpr const char* CSTA_UAGATE_ALIAS = "uagaterr";
constexpr const char* CSTA_DISPPROC_ALIAS = "dispProc_G1";
// The SOAP gateway and what it exchanges with ctigate: a SOAP request is a
// platform request answered by a platform reply; events and requests of
// ctigate are sent to the gateway, which posts them to the application.
constexpr const char* CSTA_SOAP_GATEWAY_ALIAS = "soaCF";
constexpr int32_t SRS_CTIGATE_SOAPCLIENT_RESP_MSG = 0x10014BB;
constexpr int32_t SRS_CTIGATE_SOAPSERVER_EVENT_MSG = 0x10014BD;
constexpr int32_t SRS_CTIGATE_SOAPSERVER_REQ_MSG = 0x10014BF;
// Largest SOAP text (header included): it is never cut into pieces.
constexpr std::size_t CSTA_SOAP_TEXT_MAX = 32768;
// SOAP port of an application without settings.
constexpr int32_t CSTA_SOAP_DEFAULT_PORT = 80;

// The invoke id as it goes into a header: left-padded with '0', "9999" for
// none. False for an id longer than 4 characters.
bool CstaFormatInvokeId(const char* invokeId, char out[5]);
// Header and text; false (out empty) when the total exceeds 65,535 bytes or
// the invoke id is too long.
bool CstaBuildFrame(const char* invokeId, const std::string& xml, std::string& out);
// The XML text with " * " where a reader stops on it (at its end when it is
// well formed but refused for another reason), for error traces.
std::string CstaMarkXmlError(const std::string& text);

// A complete application frame holding the internal service error of the
// code ("9999" when no invoke id is given); false when it cannot be built.
bool CreateInternalServiceErrorString(std::string& out, eISEC code, const char* invokeId);

// When the receive loop looks into the primary's stand-alone queue, which is
// a control request to the node daemon: at once again after it gave a
// message, else at most once a tick while its own queue keeps the loop busy,
// and once a second while the node has no such queue.
class cStandAloneQueuePoll
{
public:
    using tClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kEmptyWait{VYT_COM_TICK_MS};
    static constexpr std::chrono::milliseconds kMissingWait{1000};
    bool due(tClock::time_point now) const { return now >= m_next; }
    // What the look gave: a message, nothing, or no such queue.
    void taken(tClock::time_point now) { m_next = now; }
    void empty(tClock::time_point now) { m_next = now + kEmptyWait; }
    void missing(tClock::time_point now) { m_next = now + kMissingWait; }

private:
    tClock::time_point m_next{};
};

class CstaVytMessage
{
public:
    // Waits until a message has arrived (the data allocated by the platform).
    static int CstaReceiveVytMsg(VytComMsg_t* msg, VytComMsgInfo_t* info);

    static int CstaSendVytMsg(const char* dest, int32_t type, const void* data, int32_t length, bool synchronous);
    // To the engine (dest, an engine alias or name): sent, or held in order
    // while the engine's queue is full (CstaUceSendQueue.h). 0 sent or
    // held, 1 not. ctxId and invokeId name the application request the
    // message carries (none for other messages): when the hold drops it,
    // that request is answered at once (cCstaUceSendQueue::setDropHandler);
    // mayShed false: a message that is never dropped for the time it waits.
    static int CstaSendVytMsgToUce(const char* dest, int32_t type, const void* data, int32_t length,
                                   const char* ctxId = nullptr, const char* invokeId = nullptr, bool mayShed = true);
    static int CstaSendVytMsgToUce(int32_t type, const void* data, int32_t length, const char* ctxId = nullptr,
                                   const char* invokeId = nullptr);
    static int CstaSendVytMsgToUagate(const char* dest, int32_t type, const void* data, int32_t length);
    static int CstaSendVytMsgToUagate(const cUaCstaMsg& msg, const char* dest);
    static int CstaSendVytMsgToCstaVytApp(const char* deviceId, const void* data, int32_t length,
                                          eCSTAInternalMsgType type);
    static int CstaSendVytMsgToTTUD(int32_t type, const void* data, int32_t length, int32_t connHandle,
                                    const char* alias);
    // Cuts the text into pieces and sends each to the connection's transport.
    static int CstaSendVytMsgToTTUD(const char* text, std::size_t length, int32_t connHandle, int32_t sequence);

    // Sends the element to the connection's application in the text its kind
    // of connection takes. extraPrivate (null or "" for none) is the endpoint
    // id of the reported device; only a phone's uaCSTA text carries it.
    // disposable: the element is the caller's own copy for this one send,
    // whose extended services-permitted element an application's text may
    // then lose in place instead of from a further copy.
    // keep (with keepXref, the monitor cross-reference id the element
    // carries): an element that does not change between sends, whose text
    // for an application link is kept there for its next send.
    static bool CstaSendXMLToApplication(cElementBase& element, int32_t connHandle, eApplicationMsgType kind,
                                         const char* invokeId, const char* deviceId, int32_t sequence,
                                         const char* extraPrivate, bool disposable = false,
                                         cCstaKeptTexts* keep = nullptr, std::string_view keepXref = {});
    // An event whose text for this connection and cross-reference id is
    // kept: when the connection is an application link and the text kept
    // is the one for it, the text goes out as CstaSendXMLToApplication
    // would send the element (true; sent as it would answer). False, with
    // nothing sent, when the element's text must be made.
    static bool CstaSendKeptEventText(const cCstaKeptTexts& kept, int32_t connHandle, std::string_view xref,
                                      int32_t sequence, bool& sent);
    // A ready internal-service text (frame header included) to a
    // connection: an application's transport when its data enable
    // internal-service messages (true also when they do not: the text is
    // then only traced as not sent), the dispatcher process for the
    // internal connection; false for a connection without record or of
    // another type.
    static bool CstaSendInternalXMLToApplication(const char* text, std::size_t length, int32_t connHandle,
                                                 eApplicationMsgType kind, const char* deviceId);
    static bool CstaSendBufferToApplication(const char* text, std::size_t length, int32_t connHandle,
                                            eApplicationMsgType kind, const char* deviceId);
    // A marshalled message to a call-engine instance as platform message
    // 0x1000064: the header names the message's class, the source context
    // (the first 16 characters of sourceText, type 90), the destination
    // context (the 32-character context text, type 0), "ctigate_G1" and the
    // call side. 0 when sent (or held), 1 when not. A non-empty invokeId
    // names the application request it carries, of the call context
    // sourceText (see CstaSendVytMsgToUce).
    // The printed fields are traced (INT) under `printTitle`.
    static int CstaSendRequestToUce(const char* uceAlias, const char* sourceText, const char* destCtxText,
                                    int32_t callSide, cMarshalledUCEMessage& message,
                                    const char* invokeId = nullptr, bool mayShed = true,
                                    const char* printTitle = "Sending request");
    // 0 when sent, 1 when not.
    static int CstaSendCSTAErrorToApplication(const char* errorValue, const char* invokeId, int32_t connHandle,
                                              int errorTag, const char* deviceId);

    // A copy without the extended services-permitted element (and without
    // the extensions element when nothing else was in it); null when there
    // was nothing to strip.
    static std::unique_ptr<cElementBase> stripExtendedServicesPermitted(const cElementBase& element);
    // The same change made to the element itself; false when there was
    // nothing to strip.
    static bool stripExtendedServicesPermittedInPlace(cElementBase& element);
    // Whether what is sent to the connection keeps the extended list: the
    // setting gives it to applications, or the connection is not one
    // through the transport process (an unknown connection counts as one
    // that keeps it).
    static bool TakesExtendedServicesPermitted(int32_t connHandle);

    // ---- SOAP applications ----------------------------------------------------------------
    // Remembers a SOAP request until its response is sent (the receive
    // information of the platform request is what the reply needs).
    static void SetSoapClientRequest(const char* invokeId, int32_t connHandle, const VytComMsgInfo_t* info);
    // Takes the pending request of (handle, invoke id) out; false when none.
    static bool RemoveSoapClientRequest(const char* invokeId, int32_t connHandle, VytComMsgInfo_t& out);
    // The gateway's event type of a message root (0-110; 110 for a tag not in the table).
    static int GetSoapEventType(int tag);
    // The SOAP text of an element: the frame header and the long-tag XML
    // without declaration; the variant of enterprise-gateway applications
    // applied. False when it cannot be built or exceeds CSTA_SOAP_TEXT_MAX.
    static bool buildOutgoingXMLForSOAP(std::string& out, int32_t connHandle, const char* invokeId,
                                        const char* deviceId, const cElementBase& element);
    // The gateway wrapper (transport-out head and text) of a text.
    static bool buildVytMessageToSOAP(int32_t connHandle, std::string& wrapper, const std::string& text,
                                      int32_t sequence);

    // Answers a SOAP request for which no connection exists with a CSTA
    // error, on the request's own reply (the wrapper names the request's
    // addresses). 0 when replied.
    static int CstaReplySoapError(const VytComMsgInfo_t& info, const ttudMessageIn_t& request, const char* errorValue,
                                  const char* invokeId, int errorTag);

    // ---- disconnection --------------------------------------------------------------------
    // Closes a transport connection, raises the link alarm of an enterprise
    // gateway's last SOAP connection, and clears the connection.
    static void DisconnectFromApplication(int32_t connHandle, bool synchronous);
    // Cancels the connection's supervision timer, marks it as going away and
    // clears its monitors, route registrations and record: at once, or on
    // the work thread.
    static void CleanupForDisconnect(int32_t connHandle, bool synchronous);

    // Events dropped because their text would not fit a frame.
    static int OversizeEventsDropped();

    static char uceCtxStr[33];
};

// What stripExtendedServicesPermittedInPlace would take out of an element
// (the list, or the whole extensions element when nothing else is private),
// kept while the element itself goes to a send that may strip it in place
// (disposable), and put back where it was when the send took it: the
// element is then as it was before, without a copy of it for the send.
class cExtendedListKeep
{
public:
    explicit cExtendedListKeep(cElementBase& element);
    ~cExtendedListKeep();
    cExtendedListKeep(const cExtendedListKeep&) = delete;
    cExtendedListKeep& operator=(const cExtendedListKeep&) = delete;

private:
    cElementBase& m_element;
    bool m_kept = false;
    bool m_whole = false;          // the extensions element, not only the list
    pugi::xml_node m_parent;       // where it goes back: its parent ...
    pugi::xml_node m_next;         // ... before this sibling (none: last)
    pugi::xml_node m_copy;         // its copy, in the thread's scratch document
};
