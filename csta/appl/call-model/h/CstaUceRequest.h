// Requests to the call engine. An application's call-control request on a
// call leaves as a marshalled CSTA request to the engine instance of the
// call, addressed to the CSTA service's side model; a request that starts a
// call (MakeCall, GroupPickupCall, JoinCall, CallBackNonCallRelated) leaves
// as a SETUPREQUEST to the engines' round-robin alias, originated by the
// CSTA service. The AreUThere audit asks whether the call of a context still
// exists; the engine answers with the call's ordinary events.
#pragma once

#include "CstaEnums.h"
#include "CtigateOutgoing.h"
#include "UceSetup.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class cCstaCallContext;
class cCstaRequest;
class cCtigateEvent;

// The group pick-up request kind (set-up form; the shared enumeration has
// no name for it).
constexpr int32_t CSTA_REQ_GROUPPICKUP = 22;
// True for the kinds that start a call (sent as a SETUPREQUEST).
bool CtigateIsSetupRequestKind(int32_t kind);

// Largest JSON text of a request that goes with a SETUPREQUEST; a longer one
// is left out.
constexpr std::size_t CTIGATE_SETUP_JSON_MAX = 8192;
// Engine models of the CSTA service that take requests: A side, B side, and
// the two of a call of the call-notification service.
constexpr int32_t CSTA_MODEL_A_SIDE = 119;
constexpr int32_t CSTA_MODEL_B_SIDE = 120;
constexpr int32_t CSTA_MODEL_CNIM_A_SIDE = 34;
constexpr int32_t CSTA_MODEL_CNIM_B_SIDE = 35;
// The originating service of a SETUPREQUEST (the CSTA service's master model).
constexpr int32_t CSTA_SETUP_ORIGINATING_SERVICE = 97;

enum eAreUThereAuditType : int32_t
{
    AREUTHERE_AUDIT = 1,
    AREUTHERE_FORCED = 4,
    AREUTHERE_LONG_CALL = 5,
};

// The 136-byte AreUThere call-engine message.
struct sAreUThereMsg
{
    int32_t m_msgId;            //   0: 24
    char m_srcCtxName[16];      //   4: the CSTA context id, at most 15 characters
    int32_t m_srcCtxType;       //  20: 90
    uint8_t m_dstCtxName[16];   //  24: the call-engine context id
    int32_t m_dstCtxType;       //  40: 0
    char m_srcAlias[16];        //  44: "ctigate_G1"
    uint8_t m_traceFlag;        //  60
    uint8_t m_pad1[3];
    int32_t m_traceId;          //  64
    int32_t m_callSide;         //  68
    int32_t m_auditType;        //  72: eAreUThereAuditType
    uint8_t m_flag;             //  76
    uint8_t m_pad2[3];
    int32_t m_reserved;         //  80
    char m_deviceDN[52];        //  84: with its NUL, cut to 52 bytes
};
static_assert(sizeof(sAreUThereMsg) == 136);

constexpr int32_t UCE_MSG_ARE_U_THERE = 24;
constexpr int32_t AREUTHERE_SRC_CTX_TYPE = 90;

class cCtigateUceRequest : public cCtigateOutgoingMsg
{
public:
    // Builds the request of an internal event (which names the call's CSTA
    // context and engine context): the request id is the caller's request
    // sequence number (0 outside an application request).
    cCtigateUceRequest(cCtigateEvent& event, uint32_t requestId, int32_t kind);
    ~cCtigateUceRequest() override;

    // Stores the event's invoke id as the context's pending request (with
    // the response and the event awaited) and sends the request once; 1
    // sent, 0 not. Without an event nothing is stored.
    int send(cCtigateEvent* event, int64_t receiveTime) override;

    int32_t kind() const { return m_kind; }
    // The set-up of a call-starting kind (null otherwise), the marshalled
    // request of the others (null for a call-starting kind).
    const cUceSetup* setup() const { return m_setup.get(); }
    const cCstaRequest* request() const { return m_request.get(); }
    const char* destinationAlias() const { return m_destAlias; }

    // The request for a call: the source name, the call-engine context id
    // text, the call side and the device.
    static sAreUThereMsg buildAreUThere(const char* ctxName, const char* uceCtxText, int32_t callSide,
                                        const char* deviceDN, int32_t auditType, bool flag);
    // The audit type for a context started at startTime: forced, a long call
    // (older than the configured long-call time), or an ordinary audit.
    static int32_t auditTypeFor(int32_t startTime, bool forced);
    // Sends the request to the call-engine instance; false when there is no
    // alias or the send failed. A forced one ends a call that ctigate gave
    // up (the application was told it is cleared): while the engine's queue
    // is full it waits its turn in the hold of messages to the engine and is
    // never shed for its age, as a ClearConnection is not (shed, the call
    // would stay up on the phones).
    static bool sendAreUThere(const char* uceAlias, const sAreUThereMsg& msg);
    static bool sendAreUThere(const cCstaCallContext& ctx, bool flag, bool forced);
    // The request for a call-route context, an ordinary audit: its source
    // context is the 16 bytes that the route cross-reference id (32
    // hexadecimal characters) stands for, which the engine's answer names
    // again as its destination; the id's text follows the header. Sent
    // without a timer; false when there is no alias or the send failed.
    static sAreUThereMsg buildRouteAreUThere(const char* routeXrefId, const char* uceCtxText, int32_t callSide);
    static bool sendRouteAreUThere(const char* uceAlias, const char* routeXrefId, const char* uceCtxText,
                                   int32_t callSide);

private:
    void buildSetup(cCtigateEvent& event);
    void buildRequest(cCtigateEvent& event, uint32_t requestId);

    std::unique_ptr<cUceSetup> m_setup;
    std::unique_ptr<cCstaRequest> m_request;
    int32_t m_kind;
    int32_t m_length = 0;
    int32_t m_callSide = 0;
    char m_cstaCtxId[17] = {};
    char m_uceCtxText[33] = {};
    char m_destAlias[17] = {};
    char m_partnerAlias[17] = {};
};
