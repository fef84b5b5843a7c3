// The associator's state-table actions and the routines they share. Every
// action takes (distributor, event), returns 0 and sets the next state in the
// call context itself.
#pragma once

#include <cstdint>
#include <string>

#include "UceASModel.h"
#include "UceAsCdr.h"
#include "UceAsTimers.h"
#include "UceEnums.h"

class cUceRWCallContext;
struct cUceSetup;
struct cUceRelease;
struct sUceNumberInfo;
namespace XLA
{
struct XlaCallInfo;
struct XlaTransReplyMsg;
class XlaRoute;
class XlaEndpointRoute;
class XlaEnumRoute;
class XlaIntcptVarList;
}

// ---- set-up admission (Idle) --------------------------------------------------
int handle_UCESetup_Idle_Common(void* distributor, void* event);
int handle_UCESetup_Idle(void* distributor, void* event);
int handle_UCESetupPreAuth_Idle(void* distributor, void* event);
int handle_UCESetupRequest_Idle(void* distributor, void* event);
int handle_UCEAuthNack_Idle(void* distributor, void* event);
// 1 go on, 2 blocked and the A side released.
int setupBlockCiscCalls(UceDistributor* d, cUceSetup* setup, cUceRWCallContext* ctx);
int setupBlockTollCalls(UceDistributor* d, cUceSetup* setup, cUceRWCallContext* ctx);
// True when the called subscriber's calls are blocked now (the caller releases).
bool isCallRejectByCcs(const cUceSetup* setup);
// True when the session limit was reached and this check released the call.
bool checkSessionLimitReached(bool emergency, UceDistributor* d);

// ---- translation and routing ---------------------------------------------------
// 0 with the answer in reply (the library answers synchronously).
int routeProcessing(cUceSetup* setup, cUceRWCallContext* ctx, XLA::XlaTransReplyMsg* reply);
int routeProcessing3pcc(cUceSetup* setup, XLA::XlaTransReplyMsg* reply);
bool format_called_dest(cUceSetup* setup);
void routeResultProcessing(int result, XLA::XlaTransReplyMsg& reply, UceDistributor* d, cUceRWCallContext* ctx,
                           cUceSetup* setup, bool* furtherTranslation);
int handle_UCERouteResponse_RoutePending(void* distributor, void* event);
// The next route of the stored list (null when none is left or allowed).
XLA::XlaRoute* get_next_route(int32_t typeOfReroute, int32_t* sipReasonId);
// 1 a route was found (in route), 0 none and nothing released, else the
// result of an intercept.
int setupGetRoutingData(UceDistributor* d, XLA::XlaRoute*& route, cUceSetup* setup, cUceRWCallContext* ctx,
                        int32_t& sipReasonId, int32_t& typeOfReroute);
// Writes the cause of a translation return code into rel and counts it.
void mapRouteResponseToCause(int32_t code, cUceRelease& rel);
void processUnsuccessfulRouteResponse(int32_t code, XLA::XlaTransReplyMsg* reply, cUceRWCallContext* ctx,
                                      UceDistributor* d);
int setupRouteEndpoint(UceDistributor* d, cUceSetup* setup, cUceRWCallContext* ctx, XLA::XlaEndpointRoute* route,
                       int32_t& typeOfReroute, int32_t aSideKind, int32_t sipReasonId);
int setupRouteIntercept(UceDistributor* d, XLA::XlaRoute* route, int32_t routeType, int32_t sipReasonId,
                        int32_t aSideKind);
// The SETUP of an ENUM route: the number to look up as connect address (the
// B side's signalling manager asks the ENUM server) and as called party. 1, or
// 0 when the route has no number.
int setupRouteEnum(cUceSetup* setup, cUceRWCallContext* ctx, XLA::XlaEnumRoute* route);
int setupHandleSipqOrSIPNNI(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, XLA::XlaRoute* route);
void updateCalledParty(cUceSetup* setup, cUceRWCallContext* ctx, XLA::XlaRoute* route);
// The B side's displays for a subscriber, an endpoint or an access code
// destination (1 done, 0 without a buffered SETUP or display data).
int updateSubCalledParty();
int updateEPCalledParty(const XLA::XlaEndpointRoute* route);
int updateACCalledParty();
// The called one-number device of an inbound one-number-service call.
void updateONDdn(const XLA::XlaRoute* route);
// A side's associated device of `type` from the route's display data.
void updateCtxAssociatedDevData(const XLA::XlaRoute* route, const XLA::XlaCallInfo* info, int32_t type,
                                uceModelID_t side);
// The B side's number in fully qualified public form; false when it has none.
bool getFullyQualifiedPublicDest(sUceNumberInfo& out);
int send_setup_message(UceDistributor* d, cUceRWCallContext* ctx, int32_t& typeOfReroute, int32_t& sipReasonId);
void send_setup_without_translation(UceDistributor* d, cUceRWCallContext* ctx);
void uceAsSetUagateAlias();
void printOutSetup(const cUceSetup* setup, cUceRWCallContext* ctx);

// ---- services at set-up --------------------------------------------------------
// The B side's services for the SETUP about to be sent (endpointRoute: the
// chosen route is an endpoint route).
void setupHandleServices(UceDistributor* d, const cUceSetup* setup, bool endpointRoute);
// Lawful interception for a one-number device that has it assigned.
void ONSBStartCalea(UceDistributor* d, const cUceSetup* setup);
// True when the service must not start for this call (the second call of a
// blind transfer refuses the executive override).
bool shouldServiceBlocked(const cUceSetup* setup, int32_t serviceId);
// True when call-forwarding loop monitoring (217) is to start.
bool setupStartCfLoop(const cUceSetup* setup, const XLA::XlaEndpointRoute* route);
// True when keyset line reservation (262) is to start.
bool setupStartKlrService(const XLA::XlaEndpointRoute* route);
// True when the service holds a slot of the call.
bool asIsServiceActive(cUceRWCallContext* ctx, int32_t serviceId);

// ---- rerouting a subscriber that cannot be reached directly -----------------
// Whether the call may be rerouted (the A side's endpoint attributes, the B
// side as endpoint or subscriber); the outputs are cleared first.
bool performReroutingChecks(cUceSetup* setup, cUceRWCallContext* ctx, bool& aSideIsEndpoint,
                            bool& reroutingDnIsExternal, bool& fallbackToPstn, bool basicAfterAdvanced,
                            bool subscriberRerouting, bool advancedRerouting);
// The reroute number (the rerouting prefix access code and the DID or the
// called number) as the call's buffered redirection number; true when built.
bool buildRerouteDn(bool aSideEndpoint, bool basicAfterAdvanced, std::string didString, bool advancedCacRerouting,
                    bool SubscriberRerouting);
// Through a DID of the subscriber's site (or to the PSTN when the B endpoint
// asks for it); the DID stays with the call as its rerouting number.
bool performAdvancedCACReroute(UceDistributor* d, cUceRWCallContext* ctx, cUceRelease* release,
                               bool subscriberRerouting);
// To the subscriber's home number through the prefix access code, when a
// registered contact allows it; a DID of an earlier advanced reroute is
// given back first.
bool performBasicCACorWANReroute(cUceRWCallContext* ctx, cUceRelease* release);
// Advanced rerouting through a gateway for a B side that asks for it.
bool performESRGWRouting(UceDistributor* d, cUceRWCallContext* ctx, cUceRelease* release, cUceSetup* setup);
// Gives the call's DID back to the pool (the rerouting number is kept).
void freeESRDID();
// Local rerouting before the PSTN: a second translation of the destination,
// or the one-number service for a one-number device; true when started (the
// caller stops its release handling).
bool performLocalPNPRouting(cUceSetup* setup, UceDistributor* d);
// The translation of the B side's one-number device; false when the call
// has none or it does not translate.
bool getONDBTransReplyMsg(cUceRWCallContext* ctx, XLA::XlaTransReplyMsg& reply);
// Without a redirection of its own, the buffered SETUP loses its original
// called number unless the next route of the list is a SIP route.
void clearOriginalCalledNumberForReroute(bool sameRoute);
// Hands the B side's release to the subscriber-rerouting service (which
// also restarts the route walk) or to the TIE B-side service.
void initiateBasicSubscriberRerouting(cUceSetup* setup, cUceRelease* release, UceDistributor* d);
void releaseTIEB(cUceSetup* setup, cUceRelease* release, UceDistributor* d);
// Redirects the call to its intercept number (a forwarding on no answer by
// the phone whose target was busy): the number becomes the called party and
// the call's redirection number, the forwarding party its redirecting and
// charged party, `reason` the redirecting reason. False when the call has
// no services context or no intercept number.
bool buildIntcptDN(cUceSetup* setup, int32_t reason);
// The call goes to its intercept number instead of B: the number built into
// the SETUP, B's half call given `rel` and B's services stopped, the call
// marked forwarded when asked; the caller then has the new number
// translated. False (nothing changed) when no intercept number could be built.
bool redirectToInterceptNumber(UceDistributor* d, cUceSetup* setup, const cUceRelease& rel, int32_t reason,
                               bool markForwarded = true);
// A reroute that failed: the B side's half call is released (with the
// buffered release, or one built from cause and reason) and the reroute
// data of the call are dropped.
void sendReRouteFailureReleaseB(UceDistributor* d, int32_t cause, int32_t reason);
// The buffered SETUP made ready for a redirection: the forwarding limit,
// the redirecting party and reason, the forwarding mark and, for a
// forwarding, the call-forwarding service and record (the call's services
// context made when it has none). False when the limit is reached.
bool updateSetupDueToReRoute(cUceSetup* setup, UceDistributor* d, cUceRelease* release, bool reRouteXlaOrig);
// The record's time zone from the time-zone table entry of `name`: none for
// an empty name or "LOCAL"; an offset outside -720..840 minutes is refused.
void updateCDR_Timezone(const char* name);
// The ingress (calling) or egress (called) SIP endpoint of the record: the
// endpoint's last contact host (an ingress endpoint without contacts: the
// address it called from), for a SETUP authorised by endpoint.
void updateCDR_Ingress_Egress(const cUceSetup* setup, cUceRWCallContext* ctx, bool ingress, bool egress);
// The record's attempt indicator for a release cause (and reason).
uint8_t convertUceCauseToCdrAttempt(int32_t cause, int32_t reason);
// Seconds until the long-call timer of a call answered at `answerSec` is
// due (the next local midnight once the call has lasted a day), 0 for none.
int getLongCallDurationTimeout(int64_t answerSec);

// ---- timers and re-translation -----------------------------------------------
int handle_RouteTimerExpired_RoutePending(void* distributor, void* event);
int handle_UCETranslateDigits_RoutePending(void* distributor, void* event);
void reTranslateCalledPartyDigits(cUceRWCallContext* ctx, UceDistributor* d);

// ---- answer phase ------------------------------------------------------------------
int handle_UCEAddrCompl_ACMPending(void* distributor, void* event);
int handle_UCEProgressB_ACMPending(void* distributor, void* event);
int handle_UCEAnswer_ACMPending(void* distributor, void* event);
int handle_UCEAnswer_AnswerPending(void* distributor, void* event);
int handle_UCEConnEstablished_Active(void* distributor, void* event);
int handle_UCEProgressA_Common(void* distributor, void* event);
int handle_UCEProgressB_Common(void* distributor, void* event);
int handle_UCEFacilityA_Common(void* distributor, void* event);
int handle_UCEFacilityB_Common(void* distributor, void* event);

// ---- release senders ---------------------------------------------------------------
constexpr uint32_t UCE_RELEASE_BODY_SIZE = 3428;
void sendItsReleaseAEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d);
void sendItsReleaseBEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d);
void sendOtsReleaseAEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d);
void sendOtsReleaseBEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d);
void sendMSReleaseAEvent(const cUceRelease& rel, cUceRWCallContext* ctx, UceDistributor* d);
void releaseASide(cUceRWCallContext* ctx, UceDistributor* d, int32_t cause, int32_t reason);
// Buffers rel, asks the incoming half call to release A (state: waiting for
// A's acknowledgement), releases an active media-server leg with msEvent and
// has the context put back. plainTrace: the media-server trace names no call
// (the A side given up for a failure of its own).
void releaseTowardsA(cUceRWCallContext* ctx, UceDistributor* d, const cUceRelease& rel, eUceEventID msEvent,
                     bool plainTrace = false);
void SendRelease(UceDistributor* d, cUceRWCallContext* ctx);
void releaseBothSides(cUceRWCallContext* ctx, UceDistributor* d);
void prepareForCallRelease(cUceRWCallContext* ctx, bool keepTimes);
int setASReleaseState(cUceRWCallContext* ctx, UceDistributor* d);
int handle_UCERelease(cUceRWCallContext* ctx, UceDistributor* d);
// A RELEASE with the message's defaults, the given reason and cause and the
// presence bits of reason, cause and location set.
void buildAsRelease(cUceRelease& rel, int32_t reason, int32_t cause);
// Writes the release data over the message being processed when it is a RELEASE.
void overwriteCurrentRelease(const cUceRelease& rel);
// The B side's release, reason 39, to the outgoing half call, where the
// hunt-group service hunts on: the kept RELEASE, or a new one that is kept
// (and, when asked, replaces the RELEASE being processed).
void releaseBForRehunt(UceDistributor* d, cUceRWCallContext* ctx, bool overwriteCurrent);

// ---- releases ------------------------------------------------------------------------
int handle_UCEReleaseReqA_Common(void* distributor, void* event);
int handle_UCEReleaseReqA_RoutePending(void* distributor, void* event);
int handle_UCEReleaseReqA_MSCompletePending(void* distributor, void* event);
int handle_UCEReleaseReqA_Active(void* distributor, void* event);
int handle_UCEReleaseReqA_ReleaseBSidePending(void* distributor, void* event);
int handle_UCEReleaseReqB_Common(void* distributor, void* event);
int handle_UCEReleaseReqB_MSCompletePending(void* distributor, void* event);
int handle_UCEReleaseReqB_Active(void* distributor, void* event);
int handle_UCEReleaseReqS_Idle(void* distributor, void* event);
int handle_UCEReleaseReqS_RoutePending(void* distributor, void* event);
int handle_UCEReleaseReqS_MSCompletePending(void* distributor, void* event);
int handle_UCEReleaseReqS_Common(void* distributor, void* event);
int handle_UCEReleaseReqS_Active(void* distributor, void* event);
int handle_UCEReleaseReqS_Csta(void* distributor, void* event);

// ---- acknowledgements and time-outs ------------------------------------------------
int handle_UCEReleaseAckA_ReleaseAckABPending(void* distributor, void* event);
int handle_UCEReleaseAckB_ReleaseAckABPending(void* distributor, void* event);
int handle_UCEReleaseAckMS_ReleaseAckABPending(void* distributor, void* event);
int handle_UCEReleaseReqA_ReleaseAckABPending(void* distributor, void* event);
int handle_UCEReleaseReqB_ReleaseAckABPending(void* distributor, void* event);
int handle_UCEReleaseTimeout_ReleaseAckABPending(void* distributor, void* event);
int handle_UCEReleaseAckA_ReleaseAckAPending(void* distributor, void* event);
int handle_UCEReleaseAckMS_ReleaseAckAPending(void* distributor, void* event);
int handle_UCEReleaseTimeout_ReleaseAckAPending(void* distributor, void* event);
int handle_UCEReleaseAckB_ReleaseAckBPending(void* distributor, void* event);
int handle_UCEReleaseAckMS_ReleaseAckBPending(void* distributor, void* event);
int handle_UCEReleaseTimeout_ReleaseAckBPending(void* distributor, void* event);
int handle_UCEReleaseAckMS_ReleaseAckMSPending(void* distributor, void* event);
int handle_UCEReleaseTimeout_ReleaseAckMSPending(void* distributor, void* event);
int handle_UCEReleaseAckB_ReleaseBSidePending(void* distributor, void* event);
int handle_UCEReleaseAckMS_ReleaseBSidePending(void* distributor, void* event);
int handle_UCEReleaseTimeout_ReleaseBSidePending(void* distributor, void* event);
int handle_UCEReleaseTimeout_ReleaseAckCLCCPending(void* distributor, void* event);
int handle_UCEReleaseAckClcc_ReleaseAckCLCCPending(void* distributor, void* event);
int handle_UCEReleaseAckClcc_Common(void* distributor, void* event);
int handle_UCEReleaseTimeout_Active(void* distributor, void* event);
// Releases the call without a treatment for the intercept's cause; 2.
int releaseCallWithoutInterceptTrtmnt(UceDistributor* d, int32_t interceptId);

// ---- SIP rerouting of the B side --------------------------------------------------
// The next contact of the release's contact list; true when the call was
// taken over (a SETUP sent, an announcement started, the call released).
// typeOfReroute, when given, gets the type of reroute the try ended with.
bool rerouteOnSIPContactListNextContact(UceDistributor* d, cUceRWCallContext* ctx, int32_t* typeOfReroute = nullptr);
// The current contact of B's contact list asks for the engine's own
// translation: its number or user name becomes the called party (the number
// dialled kept and charged) and routing starts again. True when it did.
bool rerouteOnSIPContactListRetranslationNeeded(UceDistributor* d);
// A retranslated contact failed: the called party goes back to the number
// dialled and routing starts again, once. True when it did.
bool rerouteOnSIPContactListContinueListProcessing(UceDistributor* d);
// A release with reason 7: the reroute the B side asks for. True when the
// call was taken over; otherwise the working reason and cause say how to
// release, and typeOfReroute (when given) the type of reroute a failed try
// left (0 when nothing was tried).
bool handleSipReroute(UceDistributor* d, cUceRWCallContext* ctx, cUceRelease& releaseData, int32_t& workingReason,
                      int32_t& workingCause, int32_t& sipReasonId, int32_t* typeOfReroute = nullptr);

// ---- intercepts and announcements ------------------------------------------------
// 3 a treatment is played (wait in UCE_AS_MS_COMPLETE_PENDING), 2 the call was
// released, 5 the intercept releases the call, 0 nothing could be done.
int handleIntercept(UceDistributor* d, uceModelID_t model, int32_t interceptId, int32_t* sipReasonId);
// The same for the intercept of a translation return code; a call marked for an
// invalid call-forwarding activation gets that announcement instead.
int handleInterceptForCode(UceDistributor* d, uceModelID_t model, int32_t code, int32_t* sipReasonId);
// The media server is asked to play an intercept with the variables of its
// route (the request carries a copy). 5 the intercept releases the call (its
// SIP reason id in sipReasonId, else -1), 3 requested, 2 the request could not
// be raised and the call was released.
int sendMSInterceptReq(UceDistributor* d, int32_t interceptId, const XLA::XlaIntcptVarList& vars, int32_t* sipReasonId);
// The intercept of an intercept route: a running ringback is released first,
// whatever comes of the request; a played announcement is counted once.
// Results as sendMSInterceptReq's.
int requestRouteIntercept(UceDistributor* d, const XLA::XlaRoute& route, int32_t* sipReasonId);
// The intercept of a translation return code (0..24; others: general failure).
int32_t mapXlaReturnCodeToIntercept(int32_t code);
int32_t mapInterceptToCause(int32_t interceptId);
int32_t mapCauseToIntercept(int32_t cause);
int handle_MSComplete_MSCompletePending(void* distributor, void* event);
int handle_UCEAddrCompl_MSCompletePending(void* distributor, void* event);
int handle_UCEAnswer_MSCompletePending(void* distributor, void* event);

// ---- call detail data --------------------------------------------------------------
int handle_UCECdrTimeout_MSCompletePending(void* distributor, void* event);
int handle_UCELongCallCdrTimeout_MSCompletePending(void* distributor, void* event);
int handle_UCECdrTimeout_Active(void* distributor, void* event);
int handle_UCELongCallCdrTimeout_Active(void* distributor, void* event);
void setCDRAtSetup(cUceRWCallContext* ctx, const cUceSetup* setup);
// The call's global call and thread ids: taken from the SETUP where it
// carries them and the take flag is set, else kept, else newly created
// (and written into the SETUP).
void createCDR_GID_TID(cUceSetup* setup, cUceRWCallContext* ctx, bool takeCallId, bool takeThreadId);
void updateCDR_GID_TID(cUceSetup* setup, cUceRWCallContext* ctx, bool updateCallId, bool updateThreadId);
void updateCDR_Based_On_Account_Auth(cUceSetup* setup, cUceRWCallContext* ctx);
void setCDRAtAnm(cUceRWCallContext* ctx);
// Marks the call's buffered address complete as an emergency call's (not
// for a SIP endpoint caller while emergency calls are not put on hold).
void setEmergencyCallIndInACM(cUceRWCallContext* ctx);
void setCDRAtRelease(const cUceRelease& rel, cUceRWCallContext* ctx);
// Sends the call's record (with its call-forwarding records) unless the
// call says not to; false when a record could not be written.
bool uceAsSendCallCdr(cUceRWCallContext* ctx);
// How many call detail records could not be written.
uint64_t uceAsCdrSendFailures();
