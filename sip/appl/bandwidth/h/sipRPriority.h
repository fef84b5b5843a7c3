// Precedence of a call (Resource-Priority): what a received INVITE asks
// for, and what this system accepts.
#pragma once

#include <cstdint>
#include <string>

class cSip;
class cSipContext;
struct cUceBaseMsg;
struct cUceRelease;
struct cUceSetup;
struct cUceAnswer;
struct cUceAddrCompl;
struct cUceMediaInfo;
struct cUceMultiWayCallInfo;
struct cRPriority;
struct sPnPData;
struct sRmCallId;
struct sCommonContextId;
struct VytComMsg_t;
class cReserveResourceRequest;
class cUpdateResourceRequest;
struct sBusyContext;
struct sAcceptedPnPData;
namespace XLA
{
struct XlaEpInfoReplyMsg;
}

class cSipRPriority
{
public:
    // The release reason of a precedence call refused for insufficient
    // bandwidth (a Warning 370 reads back as it).
    static constexpr int32_t kInsufficientBandwidth = 66;

    // Reads the request's first Resource-Priority value ("namespace.priority")
    // into the call's precedence data. True when the data are refused: the
    // request requires resource-priority and carries no value this system
    // accepts (a namespace of acceptResourcePriorityNamespaces with a known
    // priority). The three texts receive the namespace, the priority and the
    // whole value read.
    static bool extractResourcePriorityHeader(cSip& msg, cSipContext* ctx, std::string& nameSpace,
                                              std::string& priority, std::string& value, int requireCheck);
    // The "Accept-Resource-Priority" line (ended by CRLF) of the accepted
    // values.
    static void buildAcceptResourcePriorityHeaderFromConf(std::string& text, cSipContext* ctx);
    // Appends "resource-priority" to an option-tag list (", " first when the
    // list is not empty) when precedence is configured and the call carries
    // a precedence value.
    static void addResourcePriorityTag(std::string& tags, const cSipContext* ctx);
    // The precedence release reason of a message (msg may be null): the
    // message's first Reason of protocol "preemption" when its cause maps
    // (see convertReasonToReleaseReason; its other parameters are the
    // reason text), else a Warning 370 (66), else the bandwidth manager's
    // response code: 66 for the codes 1 and 6, 67 for 7, 82 for 8. A
    // RELEASE takes it as its release reason, an ADDRCOMPL as its Reason
    // cause, each with its presence bit, and the reason text with its own.
    // Nothing is written when none of them gives a reason.
    static void addReasontoUCEMessage(cSip* msg, cUceRelease& rel, int rmResponse);
    static void addReasontoUCEMessage(cSip* msg, cUceAddrCompl& acm, int rmResponse);
    // The release reason of a "preemption" Reason cause: "5" 67, "4" 73,
    // "1" 70; false for any other cause (`reason` untouched).
    static bool convertReasonToReleaseReason(const std::string& cause, const std::string& text, int32_t& reason);
    // The precedence of a call-engine SETUP into the call's record: the
    // SETUP's network domain and level when it carries precedence, else the
    // own domain with the lowest accepted priority. The UA type stays.
    static void extractResourcePriorityFromUCESetup(cRPriority* rp, const cUceSetup& setup);
    // The request's Resource-Priority value as the precedence data of a
    // call-engine message (network and precedence domain, engine level 0
    // flash-override to 4 routine). False, and `data` untouched, when the
    // request carries no value this system accepts.
    static bool extractResourcePriorityToUce(cSip& msg, cSipContext* ctx, sPnPData& data);
    // The precedence a multi-way call information of the engine carries
    // (its precedence data present and naming a network domain) into the
    // call's record; without it the record stays. True when the record's
    // network domain or priority changed.
    static bool updateResourcePriorityFromUCEMWCI(cRPriority* rp, const cUceMultiWayCallInfo& info);
    static void extractResourcePriorityFromUCEMWCI(cRPriority* rp, const cUceMultiWayCallInfo& info)
    {
        updateResourcePriorityFromUCEMWCI(rp, info);
    }
    // The precedence an ANSWER of the engine carries (its precedence data
    // present and naming a network domain) into the call's record; without
    // it the record stays.
    static void extractResourcePriorityFromUCEAnswer(cRPriority* rp, const cUceAnswer& answer);
    // The same for a MEDIAINFO and an ADDRCOMPL of the engine.
    static void extractResourcePriorityFromUCEMediaInfo(cRPriority* rp, const cUceMediaInfo& info);
    static void extractResourcePriorityFromUCEAddrComplete(cRPriority* rp, const cUceAddrCompl& acm);
    // The call's precedence into a message's precedence data (network
    // domain, precedence domain, engine level) with its presence bit; a
    // call without a precedence of its own leaves the message as it is.
    static void addResourcePriorityDatatoUCEMessage(const cRPriority& rp, sPnPData& data, uint64_t& presence);
    // The priorities the message accepts (its Accept-Resource-Priority
    // values in the accepted namespace with a known priority) into an
    // engine message's record; without such a value (or without a message)
    // the configured ones. The record is overwritten.
    static void addAcceptResourcePriorityDatatoUCEMessage(cSip* msg, sAcceptedPnPData& data);
    // The UA type of the call's record from the endpoint data: 2 for a
    // subscriber, 3 for an endpoint with an AS-SIP interface, else 0.
    static void updateResourcePriorityEpType(cSipContext* ctx, const XLA::XlaEpInfoReplyMsg& reply);
    // The precedence sub-type of the call from the first contact it is
    // offered to: a contact with the AS-SIP attribute makes the call's UA
    // type 3 (AS-SIP); any other keeps the type the endpoint gave.
    static void updateResourcePrioritySubType(cSipContext* ctx, uint64_t contactAttributes);

    // ---- pre-emption at a busy subscriber ----
    // Busy for precedence: the endpoint of `key` uses every session its
    // limit allows (the call's session limit, when it has one) or its line
    // is marked busy, and the SETUP carries a precedence above routine. The
    // busy data name up to two of the endpoint's other calls of lower
    // precedence, lowest first (their precedence and engine context), for
    // the engine to pre-empt; unused entries are zero. True only when at
    // least one such call was found (nothing to pre-empt otherwise).
    static bool isEndpointBusy(const std::string& key, const cUceSetup& setup, cSipContext* ctx,
                               sBusyContext (&busy)[2]);
    // ---- precedence towards the bandwidth manager and pre-emption ----
    // The bandwidth manager's level of a record's rank character: routine
    // 0, priority 2, immediate 4, flash 6, flash-override 8.
    static int32_t convertRPrioToUCEPrio(char rank);
    // The call's precedence into a reserve request (direction, domains,
    // level, the call's engine context, the pre-empting reservation the
    // rerouted SETUP names); nothing for a call without precedence.
    static void reserveRmMLPPData(cReserveResourceRequest& request, cSipContext* ctx, const cUceSetup* setup);
    // The same for an update request; a precedence-only update carries no
    // SDP kind.
    static void updateRmMLPPData(cUpdateResourceRequest& request, cSipContext* ctx, bool precedenceOnly);
    // The call named by a pre-emption entry: the context of that index
    // whose engine context is the entry's (this process group, then the
    // partner's); null when none.
    static cSipContext* findPreemptedContext(int32_t index, const sRmCallId& engineContext);
    // A reserve answer offering calls for pre-emption: a RELEASE of each
    // (pre-emption reason) goes to the engine in the new call's name, the
    // new call waits in Terminating - Network Preemption Blocked for their
    // acknowledgements under the release-acknowledge timer. 0 waiting, 1
    // pre-emption failed (an empty list, an unknown call, a send failure;
    // releases already sent stay), 9 the answer cannot be used, else the
    // timer's error.
    static int releasePreemptableCalls(cSipContext* ctx, const VytComMsg_t* msg, bool releaseToUce);
    // A reservation id in an engine context id (the pre-empting id the
    // engine passes on to the rerouted SETUP) and back (0: none).
    static void encodePreemptingId(int64_t reservation, sCommonContextId& id);
    static int64_t decodePreemptingId(const sCommonContextId& id);
    // The leg a pre-emption releases remembers the call that pre-empted it
    // (written by the pre-empting call's thread before its RELEASE goes).
    static void markPreemptedLeg(cSipContext* leg, const cSipContext* by);
    // The engine acknowledged a release this leg did not send: with MLPP
    // on and the leg marked as pre-empted, its SIP side ends as if the
    // engine had released it for pre-emption (the BYE carries the
    // preemption Reason) and the acknowledgement is handed on to the
    // pre-empting call's thread; any other such acknowledgement is
    // unexpected.
    static int preemptedLegAcknowledged(cSipContext* ctx, const VytComMsg_t* ack);
    // The handed-on acknowledgement on the pre-empting call's thread (combo:
    // its index and Call-ID checksum): counted as a RELEASEACK of the
    // pre-emption when the call still waits for it; 1 otherwise.
    static int preemptionAcknowledged(uint64_t combo);
    // A RELEASEACK for the pre-emption the call waits for (Terminating -
    // Network Preemption Blocked): counts it off the call's pending
    // pre-empted calls; when none is left the call is released towards the
    // engine for another route (the engine offers it again to the freed
    // subscriber). 0, or the failure of sending the release.
    static int releasePreemptableCallsAckReceived(cSipContext* ctx);
    // The pre-emption's RELEASEACKs did not all come in time: the call is
    // released for another route as if they had. 0, or the send failure.
    static int releasePreemptableCallsTimeout(cSipContext* ctx);

    // ---- precedence headers of outgoing messages ----
    // The call's Resource-Priority ("namespace.priority" of its record) on
    // every request but ACK and CANCEL, when the call carries precedence
    // and the text holds none yet.
    static void buildPrecedenceAndPreemptionRequestHeaders(std::string& headers, const std::string& method,
                                                           const cUceBaseMsg* msg, const cSipContext* ctx);
    // Responses: the call's Resource-Priority on a 2xx to INVITE or UPDATE
    // of a call with precedence; Accept-Resource-Priority on a 417 (RFC 4412
    // 4.6.2) and on a 200 to OPTIONS.
    static void buildPrecedenceAndPreemptionResponseHeaders(std::string& headers, const std::string& method,
                                                            int status, const cUceBaseMsg* msg,
                                                            const cSipContext* ctx);
    // A RELEASE that ends the call by preemption gets the preemption Reason
    // of RFC 4411: UA preemption (70, and 74 passed on as 70) cause 1,
    // network preemption of reserved resources (67) cause 2, non-IP
    // preemption (73) cause 4. True when the line was written.
    static bool addReasonHeaderForPnP(std::string& headers, const cUceBaseMsg* msg);
    // The precedence Warning a message asks for. No call-engine message
    // carries such a request in this build: nothing is written, false.
    static bool addWarningHeaderForPnP(std::string& headers, const std::string& method, const cUceBaseMsg* msg);
    // "Resource-Priority: esnet.1" of emergency routing on an INVITE, unless
    // the text holds a Resource-Priority already.
    static void buildResourcePriorityHeaderForESRP(std::string& headers, const std::string& method,
                                                   const cUceBaseMsg* msg);
};
