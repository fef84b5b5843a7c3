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

    // ---- settings and validation of received values ----
    // A Resource-Priority value is network domain "-" precedence domain "."
    // priority character ("uc-000000.4"). The own network domain, the
    // precedence domain, the accepted network domains and priority values
    // are settings (sipCmnControl); the first accepted priority value is the
    // default priority. Each test traces its refusal:
    // the own network domain begins with the received one (an empty one
    // matches: the comparison runs over the received domain's length);
    static bool isNetworkDomainMatchingSC(const std::string& domain);
    // an accepted network domain occurs in the received one (lower-cased in
    // place);
    static bool isNetworkDomainAccepted(std::string& domain);
    // the received precedence domain is empty or begins with the configured
    // one's first character;
    static bool isPrecedenceDomainValid(const std::string& domain);
    // an accepted value occurs in the received priority (lower-cased in
    // place).
    static bool isRPriorityValid(std::string& priority);
    // The defaults: the own network domain, the configured precedence
    // domain, the first accepted priority value (the text stays when none
    // is configured).
    static void setDefaultNetworkDomain(std::string& text);
    static void setDefaultPrecedenceDomain(std::string& text);
    static void setDefaultRPriority(std::string& text);
    // The current entry of the message's Resource-Priority (resp.
    // Accept-Resource-Priority) iteration split into its priority, network
    // domain (the namespace up to its first "-") and precedence domain (the
    // rest). False for a namespace without "-" or a null message.
    static bool extractResourcePriorityValues(cSip* msg, std::string& priority, std::string& networkDomain,
                                              std::string& precedenceDomain);
    static bool extractAcceptResourcePriorityValues(cSip* msg, std::string& priority, std::string& networkDomain,
                                                    std::string& precedenceDomain);
    // Reads the request's Resource-Priority into the three texts: entries
    // in message order, the network domain tested by the call's application
    // (a line's against the own domain, a trunk's against the accepted
    // ones, any other kind fails); a failing entry gives the defaults, or a
    // refusal when the request requires "resource-priority"; two matching
    // entries keep the first domain with the default precedence domain and
    // priority. Without the header the defaults are used, except for a
    // re-INVITE (call completed or later), which keeps the call's values.
    // With `update` and a network domain the call's record takes the
    // values; a priority above routine only as far as the endpoint's class
    // allows ("Quv/Sip/PrecedenceMaxLine", "Quv/Sip/PrecedenceMaxTrunk"):
    // a higher one is capped, traced. True when the request must be
    // refused (417 at the caller).
    static bool extractResourcePriorityHeader(cSip* msg, cSipContext* ctx, std::string& priority,
                                              std::string& networkDomain, std::string& precedenceDomain,
                                              bool update);

    // ---- conversions ----
    // Priority character to call-engine (and bandwidth-manager) level:
    // "2", "4", "6", "8", "9" give their value, any other character 0
    // (routine); and back, any other level giving "0".
    static int32_t convertRPrioToUCEPrio(char priority);
    static char convertUCEPrioToRPrio(int32_t level);

    // ---- building headers (each line ended by CRLF) ----
    // "Resource-Priority: " of the call's record; nothing without
    // precedence data, nor with emergency call pre-emption on for the
    // network domain "invalid" (or a leading part of it).
    static void buildResourcePriorityHeaderFromCtx(std::string& text, const cSipContext* ctx);
    // The same from an engine message's record: its network domain, the
    // configured precedence domain, the character of its level.
    static void buildResourcePriorityHeaderFromUceMsg(std::string& text, const sPnPData* data);
    // "Resource-Priority: esnet.1" on an INVITE from an emergency SETUP
    // that asks for a generated Resource-Priority.
    static void buildResourcePriorityHeaderForESRP(std::string& text, const std::string& method,
                                                   const cUceBaseMsg* msg);
    // "Accept-Resource-Priority: " of an engine message's accepted record:
    // its network domain with the configured precedence domain and each
    // accepted level's character.
    static void buildAcceptResourcePriorityHeaderFromUceMsg(std::string& text, const sAcceptedPnPData* data);
    // The same from configuration: an AS-SIP call every accepted network
    // domain with every accepted priority value, any other the own domain
    // with every accepted value.
    static void buildAcceptResourcePriorityHeaderFromConf(std::string& text, const cSipContext* ctx);
    // Appends "resource-priority" to an option-tag list (", " first when the
    // list is not empty) for a line's or trunk's call with precedence data
    // that is not AS-SIP, with MLPP on.
    static void addResourcePriorityTag(std::string& tags, const cSipContext* ctx);
    // The precedence headers of a request built from an engine message
    // (INVITE, UPDATE, REFER): the message's record, else the call's (a
    // REFER whose text carries a Resource-Priority already gets none);
    // a routine record adds nothing unless this system is an AS-SIP
    // appliance; an AS-SIP call also gets "Require: resource-priority".
    static void buildPrecedenceAndPreemptionRequestHeaders(std::string& headers, const std::string& method,
                                                           const cUceBaseMsg* msg, const cSipContext* ctx);
    // The same for a response to INVITE, UPDATE or REFER: a RELEASE of
    // cause 417 gives the Accept-Resource-Priority of its record; an
    // ADDRCOMPL, ANSWER or MEDIAINFO the Accept-Resource-Priority and the
    // Resource-Priority of its record, or without one the call's
    // Resource-Priority; nothing routine unless an AS-SIP appliance.
    static void buildPrecedenceAndPreemptionResponseHeaders(std::string& headers, const std::string& method,
                                                            int status, const cUceBaseMsg* msg,
                                                            const cSipContext* ctx);

    // ---- precedence data in call-engine messages ----
    // The message's precedence record: SETUP, ADDRCOMPL, ANSWER, MEDIAINFO
    // and RELEASE with their precedence bit, a multi-way call information
    // with its own; null for any other message or without the bit.
    static const sPnPData* getPnPDataFromUCEMessage(const cUceBaseMsg* msg);
    // The message's accepted-priorities record where it has one (null
    // otherwise, or when it lists nothing).
    static const sAcceptedPnPData* getAcceptedPnPDataFromUCEMessage(const cUceBaseMsg* msg);
    // The call's precedence into a message's record (network domain,
    // precedence domain, level) with its presence bit; a call without
    // precedence data leaves the message as it is.
    static void addResourcePriorityDatatoUCEMessage(const cRPriority& rp, sPnPData& data, uint64_t& presence);
    // The accepted priorities into an engine message's record: the
    // message's Accept-Resource-Priority entries that pass the tests (a
    // line's AEI call against the own network domain, any other against
    // the accepted ones; the record keeps one network domain, the first
    // valid entry's); without one, for a subscriber's call (UA type 1 or 2)
    // the own domain with the configured values; an AS-SIP trunk or a call
    // of no UA type gets none. The record is overwritten. With a presence
    // word, a stored list marks the message as carrying precedence data
    // (its precedence bit), as a release that names what the far end
    // accepts must.
    static void addAcceptResourcePriorityDatatoUCEMessage(const cRPriority* rp, cSip* msg, sAcceptedPnPData& data,
                                                          uint64_t* presence = nullptr);
    // The precedence of a call-engine SETUP into the call's record: the
    // SETUP's network domain and level when it carries precedence, else the
    // defaults (own network domain, first accepted value); the precedence
    // domain is always the configured one. The UA type stays.
    static void extractResourcePriorityFromUCESetup(cRPriority* rp, const cUceSetup& setup);
    // The precedence an ANSWER, MEDIAINFO or ADDRCOMPL of the engine
    // carries (present and naming a network domain) into the call's record;
    // without it the record stays.
    static void extractResourcePriorityFromUCEAnswer(cRPriority* rp, const cUceAnswer& answer);
    static void extractResourcePriorityFromUCEMediaInfo(cRPriority* rp, const cUceMediaInfo& info);
    static void extractResourcePriorityFromUCEAddrComplete(cRPriority* rp, const cUceAddrCompl& acm);
    // The precedence a multi-way call information carries into the call's
    // record; true when the priority changed.
    static bool extractResourcePriorityFromUCEMWCI(cRPriority* rp, const cUceMultiWayCallInfo& info);
    // The same on the call's record; true when an UPDATE is to be sent (the
    // priority changed and the call has a UA type).
    static bool updateResourcePriorityFromUCEMWCI(cSipContext* ctx, const cUceMultiWayCallInfo& info);
    // The request's Resource-Priority value as the precedence data of a
    // call-engine message (a transfer's REFER: the values taken, not
    // stored). False, and `data` untouched, when it carries none.
    static bool extractResourcePriorityToUce(cSip& msg, cSipContext* ctx, sPnPData& data);
    // The UA type of the call's record from the endpoint data: 2 (PEI
    // subscriber) for a subscriber, 3 for an endpoint with an AS-SIP
    // interface, else 0.
    static void updateResourcePriorityEpType(cSipContext* ctx, const XLA::XlaEpInfoReplyMsg& reply);
    // A subscriber's call offered to a registered contact with the AEI
    // flag (bit 28 of its flags) is of an AEI subscriber (1); nothing
    // changes otherwise.
    static void updateResourcePrioritySubType(cSipContext* ctx, uint64_t contactAttributes);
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
    static void addReasontoUCEMessage(cSip* msg, cUceMultiWayCallInfo& mwci, int rmResponse);
    // The release reason of a "preemption" Reason cause: "5" 67, "4" 73,
    // "1" 70; false for any other cause (`reason` untouched).
    static bool convertReasonToReleaseReason(const std::string& cause, const std::string& text, int32_t& reason);
    // A message that ends a call by preemption gets the preemption Reason
    // of RFC 4411: network preemption (67) cause 5, non-IP preemption (73)
    // cause 4, UA preemption (70) cause 1; an emergency call pre-emption
    // (82) the SIP cause 480. Any other reason (an egress pre-emption, 74,
    // which the engine passes on as 70) gets none. True when the line was
    // written.
    static bool addReasonHeaderForPnP(std::string& headers, const cUceBaseMsg* msg);
    // Warning 370 of a release reason: "Insufficient Bandwidth" for 66 (and
    // for 67 with cause 65 on BYE and CANCEL), "Insufficient Emergency Call
    // Bandwidth" for 82 on BYE, CANCEL and INVITE. True when written.
    static bool addWarningHeaderForPnP(std::string& headers, const std::string& method, const cUceBaseMsg* msg);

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
    // The engine's SETUPCONFIRM of the waiting call's SETUPACK, crossing the
    // pre-emption: the confirmation's timer goes, the wait goes on. 0.
    static int setupConfirmedWhileWaiting(void* ctx, void* msg);
};
