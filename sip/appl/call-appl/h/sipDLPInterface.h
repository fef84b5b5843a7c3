// cSipDLPInterface: the ENUM look-up of an outgoing call leg. A call-engine
// SETUP whose connect address asks for an ENUM query is not sent on as an
// INVITE: the look-up service "dlprr" is asked for the URIs of the number,
// and the URIs and their addresses are checked one by one against this
// system (its own names and addresses, its provisioned endpoints). The
// result goes back to the call engine in a RELEASE that asks for rerouting.
//
// One object per call that uses ENUM, on the process heap; the call
// context holds it (sipDlpInterfaceOf). Used on the call's process thread
// only.
#pragma once

#include "DlpEnumMsg.h"
#include "XlaEpInfo.h"
#include "sipMsgIds.h"

#include <cstdint>
#include <memory>
#include <string_view>

class cSipContext;
struct cUceRelease;
struct cUceSetup;
struct sCommonContextId;

// The call's timer that waits for the look-up answer.
constexpr auto kSipTimerDlpResponse = static_cast<eSipMsgId>(138);

// The look-up result: the URIs of the answer (at most 2 of at most 3
// addresses each).
struct sDLPUriTable
{
    int32_t m_uriCount = 0;
    sDLPUriRecord m_uris[DLP_ENUM_MAX_URIS] = {};
};

class cSipDLPInterface
{
public:
    // Results of isEnumQuery and the request steps.
    static constexpr int32_t DLP_NO_QUERY = 0;
    static constexpr int32_t DLP_REQUEST_SENT = 7;
    static constexpr int32_t DLP_REQUEST_FAILED = 1;
    // Results of the URI checks.
    static constexpr int32_t DLP_URI_NOT_USABLE = 1;
    static constexpr int32_t DLP_URI_OWN_SYSTEM = 6;
    static constexpr int32_t DLP_URI_ENDPOINT = 15;
    // Cause of the RELEASE when nothing usable was found.
    static constexpr int32_t DLP_CAUSE_NOT_FOUND = 404;

    // Does the SETUP ask for a look-up (connect address present and of the
    // ENUM-query type)? 0: no, the SETUP goes on to the INVITE; 7: the
    // request went out and the leg waits for the answer (call state
    // Calling/DLP Blocked); any other value: failure (the caller releases
    // the call with cause 500). Runs on any object; the look-up object
    // itself is the context's.
    int32_t isEnumQuery(cUceSetup* setup, cSipContext* ctx);
    // SETUPACK, timers 111 and 138, the request: 7 sent, else failure.
    int32_t prepareForDLPRequest(cUceSetup* setup, cSipContext* ctx);
    // The request for the SETUP: false, nothing usable, when the process
    // instance has no reply alias (instances 11, 12, 21, 22 have).
    static bool formDLPRequest(const cUceSetup* setup, const sCommonContextId* ctxId, cDLPLookupENUMRequestMsg& req);
    // 7 sent, 1 not sent, 0 not built (unknown process instance).
    int32_t buildDLPRequest(cUceSetup* setup, const sCommonContextId* ctxId);
    // Sends the request bytes to "dlprr": 7 sent, 1 failed.
    int32_t sendVytMsg(const void* bytes, int length);

    // Copies the answer's URIs (counts limited to the table) and makes the
    // first address of the first URI the current one. 0; 1 when the answer
    // is shorter than its layout (nothing copied).
    int unloadDLPResponse(const cDLPLookupENUMResponseMsg* answer, int length);

    // ---- walking the result ----
    void extractCurrentURIData();
    void extractNextIpAddress();
    void extractNextURIData();
    // The next address (network byte order), or 0 without moving at the
    // last address of the last URI.
    uint32_t getNextIpAddress();
    bool hasNextAddrInUri() const;
    bool hasNextUri() const;
    const sDLPUriRecord* currentUri() const;

    // ---- checks of the current position ----
    // 6 when the URI's host or the current address is this system's, else 0.
    int32_t screenForUCEReleaseAfterEnumQuery(cSipContext* ctx);
    // 15 an endpoint (m_epId set by the caller), 6 a subscriber, 1 nothing
    // usable (every address of the URI tried).
    int32_t isURIProvisionedAndRegistered(XLA::XlaEpInfoReplyMsg& reply);
    // Adds the aliases of the current position: false when the request is
    // full.
    bool setAliasInXLARequest(XLA::XlaEpInfoRequestMsg& request);

    // ---- writing the result into the saved SETUP ----
    void setMsgData(cUceSetup* setup);
    void setFarEndAddress(cUceSetup* setup);
    void setUceSetUp(XLA::XlaEpInfoReplyMsg& reply, cUceSetup* setup);

    // ---- fields ----
    std::unique_ptr<sDLPUriTable> m_pResult;
    int32_t m_curUri = 0;
    int32_t m_curAddr = 0;
    int32_t m_cause = 0;
    int32_t m_epId = 0;
    char m_ipHost[129] = {};
    // The entry a number-to-URI query chose for the call's INVITE: its host
    // text and, when the host was a name that resolved to an address, that
    // address as second host text (each at most 64 characters). The ANSWER
    // of the leg passes both to the engine.
    char m_enumHost[65] = {};
    char m_enumHost2[65] = {};
    void setEnumHosts(std::string_view host, std::string_view second);
};

// The context's look-up object, or null.
cSipDLPInterface* sipDlpInterfaceOf(cSipContext* ctx);
// The context's look-up object, made empty when it has none.
cSipDLPInterface& sipDlpInterfaceMake(cSipContext* ctx);
// Deletes the context's look-up object with its result; the pointer is
// cleared.
void sipDlpInterfaceDelete(cSipContext* ctx);
// The destination of a RELEASE that ends a look-up: with cause 0 and a
// current URI, reroute indication 6, the found endpoint id (when set) and
// the URI's user as a number (hexadecimal digits; the characters #()*+-
// dropped; at most 31) or, when it holds other characters, as a SIP URI
// (user and host at most 63 characters, port). False, nothing written,
// otherwise.
bool sipDlpFormReleaseReroute(cSipContext* ctx, cUceRelease& rel);
// The answer of the look-up service for the call (on its process thread):
// the result checked, then the call released towards the call engine with
// the object's cause, set Terminated and cleaned up.
int sipHandleDLPMsg(cSipContext* ctx, const cDLPLookupENUMResponseMsg* answer, int length);
