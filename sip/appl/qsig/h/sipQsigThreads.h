// The process-thread side of the QSIG services that other processes ask
// for: a message-waiting request of the message-waiting manager for a user
// behind a QSIG gateway (queue message 2100) and a call-completion request
// of the scanning service for a gateway endpoint (queue message 2400). Each
// opens a call-independent connection: the context is bound to the gateway
// and the request handed to the call's QSIG call application.
#pragma once

#include <cstdint>

class cSipContext;
struct cUceInfoRequest;
struct sip_msg_struct_t;

// Events of the QSIG call application: a call-completion request, a
// message-waiting request (the data is a cSipCtxApplRequest whose m_uceMsg
// is the request's bytes).
constexpr int32_t SIP_APPL_EVENT_ACAR_REQ = 260;
constexpr int32_t SIP_APPL_EVENT_SIPQ_MWI = 261;
// Events of the QSIG call application: the call engine's network call
// pickup request and response (same data).
constexpr int32_t SIP_APPL_EVENT_SIPQ_NWCPU_REQUEST = 419;
constexpr int32_t SIP_APPL_EVENT_SIPQ_NWCPU_RESPONSE = 420;

// The message-waiting request (1412 bytes) and the fields read here.
struct sQsigMwiRequestView
{
    static constexpr int32_t SIZE = 1412;
    static constexpr int kServedUser = 4;      // number text of the served user
    static constexpr int kActivation = 200;    // non-zero: activate
    static constexpr int kData = 210;          // "Voice-Message: <n>" ...
    static constexpr int kQsigIndicator = 722; // non-zero: behind a QSIG gateway
    static constexpr int kGatewayEpId = 724;
    static constexpr int kMessageCentre = 732; // number text of the message centre
};

// The QSIG indicator of a message-waiting request (false for a short one).
bool sipQsigMwiIsToGateway(sip_msg_struct_t* rec);
// Opens the connection of a message-waiting request: the record's context
// or a new one is bound to the gateway and the request handed to its QSIG
// call application (event 261), after which the call is Calling. A context
// that cannot be bound, or that has no QSIG call application to send the
// INVITE, is terminated and cleaned up.
void sipQsigProcessMwi(sip_msg_struct_t* rec);

// The information type of a call-engine information request is call
// completion over QSIG (23).
bool sipInfoReqIsToGateway(sip_msg_struct_t* rec);
// A call-completion request for a gateway: the initial one (with its new
// context in the record) is bound to the gateway, later ones find their
// call by call id; the request goes to the call's QSIG call application
// (event 260). An initial request whose context cannot be bound or has no
// QSIG call application is answered with the long-term error and its
// context removed. 0 handed on, 1 not.
int sipQsigProcessUceInfoReq(sip_msg_struct_t* rec);

// Binds a new context to the gateway endpoint of a request: an originating
// client call of application kind QSIG with its QSIG record (keyed by the
// Call-ID), the gateway's contact from the translation data, the callee,
// request-URI, caller and Contact URIs of its INVITE. 0 bound, 1 not
// (no gateway, a callee number longer than 64 characters, a call-completion
// called address that is not a number).
int sipQsigUpdateMwiContext(cSipContext* ctx, const uint8_t* mwiRequest);
int sipQsigUpdateAcarContext(cSipContext* ctx, const cUceInfoRequest& request);

// The call engine's network call pickup message on the context's thread.
// A request (type 28): the record's new context is bound to the gateway
// (sipQsigUpdateNwCpuContext; one that cannot be is terminated and cleaned
// up), a later one finds its connection by the pickup key; the request goes
// to the QSIG call application (event 419). A response (type 32): the
// context whose index is the first word of its destination context id gets
// it (event 420). Unknown keys and contexts are dropped with a trace. 0
// handed on, 1 not.
int sipQsigProcessNwCpu(sip_msg_struct_t* rec, bool request);
// Binds a new context to the gateway of a pickup request: its QSIG
// application under the Call-ID and the pickup key, the requester as the
// peer context, the gateway endpoint at offset 188, the callee from the
// called number (at most 64 characters) and the caller from the calling
// number. 0 bound, 1 not.
int sipQsigUpdateNwCpuContext(cSipContext* ctx, const cUceInfoRequest& request);
