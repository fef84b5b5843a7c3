// The call-independent QSIG services of a gateway's INVITE (call back,
// message waiting, network call pickup) and the helpers the QSIG steps of
// the call state machine share: the QSIG body of a received message, the
// call-independent call type of a SETUP, the security indication of an
// engine message.
#pragma once

#include <cstdint>
#include <vector>

class cSipContext;
class cSip;
class cSipEvent;
class cSipQsigAppl;
class cSipQsigFacade;
struct cUceBaseMsg;
struct cUceSetup;
struct sip_msg_struct_t;

// Platform message type of call-engine information requests to the
// call-completion scanning service, and that service.
constexpr const char* SIP_CCS_SCAN_ALIAS = "ccscanactive";
// Requestor id of the call-completion information requests.
constexpr int32_t SIP_QSIG_CCS_REQUESTOR = 126;
// Call-independent call types of a SETUP's PDU area.
constexpr uint16_t SIP_CISC_TYPE_MWI = 128;
constexpr uint16_t SIP_CISC_TYPE_CALLBACK = 256;
constexpr uint16_t SIP_CISC_TYPE_NWCPU = 512;

// The QSIG body a received message carries into out (left unchanged when
// there is none).
void sipQsigDataToMime(const sip_msg_struct_t* rec, std::vector<uint8_t>& out);
// out becomes a copy of the count octets (empty for none).
void sipQsigDataToMime(const uint8_t* octets, int count, std::vector<uint8_t>& out);
// Whether messages to the endpoint use the server-to-server interface: the
// translation service's endpoint (looked up by its id alone) has the server
// or the mutual-TLS-supported attribute. False when the look-up fails.
bool GetServer2ServerFromXla(uint32_t epId, cSipContext* ctx);
// This process's alias as the message's source alias: false (the message
// unchanged) when it is empty or longer than the field's 15 characters.
bool sipqSetOwnAlias(cUceBaseMsg& msg);
// Adds the call-independent call type to the SETUP's PDU area: 0, or the
// PDU's error code.
int populateCISCCallTypePdu(cUceSetup& setup, uint16_t type);
// Marks the SETUP as a SIP-Q call that requires QSIG on the other side.
void sipqMarkQsigRequired(cUceSetup& setup);
// Security indication of an engine message (bit "secure RTP call" of its
// second extension word): 32 secure, 64 insecure; 64 for a message of a kind
// without the word. Writing (nothing without the call's context): 32 sets
// the bit, anything else clears it; for an endpoint provisioned to be
// treated as secure the indication is derived instead: secure when the
// application's active dialog runs over TLS and the call's SDP is secure;
// that state also becomes the QSIG application's local security state.
int getSecurityIndicationFromUceMsg(const cUceBaseMsg* msg);
void setSecurityIndicationInUceMsg(cUceBaseMsg* msg, int indication, cSipContext* ctx);
// The length an ADDRCOMPL, PROGRESS, ANSWER or MEDIAINFO is sent with (its
// fixed part and its tunnelled data); 0 for a message of another kind.
int sipqEngineMsgLength(const cUceBaseMsg& msg);

// Call back (call completion) requested by a gateway's INVITE.
class cQsigCallBackHandler
{
public:
    // The SETUP carries a call-completion request. notHome 0 (the called
    // party is a subscriber here): the request goes to the scanning service
    // as an initial request and the call waits in Proceeding. Otherwise the
    // SETUP is marked as a call-back connection for the call engine. True on
    // failure.
    bool CCRequestHandler(sip_msg_struct_t* rec, cSipContext* ctx, int notHome, cUceSetup* setup);
    // A request of this system's own (the call's saved parties, endpoint
    // and directory number, no call id) to the scanning service: operation
    // and service as given (a call released during a call-completion path
    // reservation). Sent even without the source alias. True when not sent.
    bool constructAndSendUceInfoReq(cSipContext* ctx, int32_t operation, int32_t service);
    // The gateway answered the CANCEL of a call-completion connection: the
    // acknowledgement (operation 12) goes to the scanning service and the
    // call ends (Terminated, cleaned up) either way. True when not sent.
    bool sipCancel200OKResponse(cSipContext* ctx, cSipQsigAppl& appl);
};

// The name of a call-completion operation ("Unrecognized!" outside 0-13).
const char* operationTypeToStr(int32_t operation);

// Message waiting requested by a gateway's INVITE.
class cQsigMwiHandler
{
public:
    // The facade holds the message-waiting record of the INVITE: the request
    // goes to the message-waiting manager "smdilcl". 0 sent (or an
    // interrogation, which is not sent), 1 refused or not sent.
    int sipQsigSendMWItoSmdiMgr(cSipQsigFacade& facade, const sip_msg_struct_t* rec);
    // The facade's message-waiting record (data id 1) from a request of the
    // message-waiting manager (1412 bytes), from which the QSIG library
    // builds the INVITE's SETUP: activate or deactivate by the request's
    // activation byte, the served user and the message centre (at most 31
    // characters each, with plan and nature of address), service 1, the
    // number of messages after "Voice-Message: " in the data text (0 when
    // there is none). 0 stored, 1 without a request.
    int fillFacadeForInvite(cSipQsigFacade& facade, const uint8_t* mwiRequest);
    // The message-waiting manager's indication for a user behind the
    // gateway (event 261; the event's request carries its 1412 bytes): the
    // facade's record filled, the connection's INVITE with the SETUP the
    // library builds from it (mwiActivate or mwiDeactivate), QSIG CALLING,
    // the offer sent and the call Calling. 1 without a context or request,
    // else the INVITE's result.
    int sipqProcessMwi(cSipEvent& event, cSipQsigAppl& appl);
    // The gateway's ACK of the answer to its message-waiting connection
    // (ack: the received ACK): the call of the ACK's Call-ID (0, traced,
    // without one) gets the RELEASE in an INFO. The INFO's result.
    int postProcessAck(cSipQsigAppl& appl, cSip* ack);
};

// Network call pickup over a call-independent connection to a gateway.
// Every new group indication renews the connection's duration timer
// (SIP_TIMER_CPU_CISC_DURATION, "Quv/Sip/CpuCiscDurationTimer"), whose
// expiry clears the connection.
class cQsigNwCpuHandler
{
public:
    // A gateway's INVITE signalled a pickup: the offer/answer state,
    // Proceeding, the QSIG call type NWCPU and the pickup call type in the
    // SETUP: 0, or the PDU's error code.
    int NwCpuRequestHandler(cSipContext* ctx, cUceSetup* setup);
    // The call engine's request (event SIP_APPL_EVENT_SIPQ_NWCPU_REQUEST) or
    // response (..._RESPONSE) for the gateway; the event's data is a
    // cSipCtxApplRequest over the message. The first request of a connection
    // (call state Initial) sends the INVITE (QSIG CALLING, offer sent, call
    // Calling, the gateway endpoint kept) and starts the timer; later
    // requests go in an INFO and restart it; a response goes in an INFO and
    // leaves it. 0, 1 without a context or message, when the INVITE or a
    // response's INFO failed or the timer could not be started.
    int sipqProcessNwCpu(cSipEvent& event, cSipQsigAppl& appl);
    // The gateway's QSIG in an INFO: what the library maps to an
    // information request goes to the call engine, a release is passed on;
    // QSIG that maps to no engine message is taken by the library and
    // renews the timer (a CONNECT also makes the connection active and the
    // call Completed; a CONNECT ACKNOWLEDGE leaves the timer). 1 when the
    // library names nothing or a step failed.
    int postProcessInfo(cSipContext* ctx, cSipQsigAppl& appl, const std::vector<uint8_t>& qsig,
                        cSipQsigFacade& facade);
    // The gateway's pickup QSIG as an information request (type 28) to the
    // call engine, addressed to the call's peer context. True on failure.
    bool sipqConstructAndSendUceInfoReq(cSipQsigAppl& appl, const std::vector<uint8_t>& qsig,
                                        cSipQsigFacade& facade);

private:
    // Cancels and starts the duration timer: 0, 1 (traced with failure).
    static int restartDurationTimer(cSipContext* ctx, const char* failure);
};

// The offer/answer marks of a QSIG INVITE handed to a service: the INVITE's
// offer waits for an answer; without one an offer is expected, except from a
// SIP-Q version 2 gateway, whose offer comes later in its own QSIG.
void sipqNoteInviteOffer(cSipContext* ctx);
