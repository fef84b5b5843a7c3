// Bandwidth-manager actions of the call state table (answers 139 reserve,
// 140 release, 141 update, and the events of the states that wait for one).
// Without a bandwidth manager no call waits for an answer: no blocked state
// is entered, and an answer that arrives all the same is not expected (2),
// except an update answer, whose media limits and degradation to audio only
// the call takes over (0).
#pragma once

#include "RmReservation.h"
#include "RmReserveRequest.h"

#include <cstdint>
#include <string>
#include <vector>

class cSipContext;
class cSdpNegotiator;
class cRmSavedData;
class cRmSavedUpdateData;
class cReserveResourceResponse;

int sipMethodCancelRmBlocked(void* ctx, void* msg);
int uceEventReleaseRmBlocked(void* ctx, void* msg);
// The engine's RELEASE of an outgoing call in Calling or Call-Proceeding -
// RM-Blocked: a reserve request still out is waited for no more (its
// answer is released in the call's name), then the state's ordinary
// release cancels the INVITE.
int uceEventRelease_Cancel_InBlockedState(void* ctx, void* msg);
int handleRmReserveResponseInitialBlocked(void* ctx, void* msg);
int handleRmReserveResponseCalling(void* ctx, void* msg);
int handleRmReserveResponseProceeding(void* ctx, void* msg);
int handleRmReserveResponseA_Side(void* ctx, void* msg);
int handleRmReserveResponseB_Side(void* ctx, void* msg);
int handleRmReserveResponseTerminating(void* ctx, void* msg);
int handleRmUpdateResponse(void* ctx, void* msg);
int handleRmUpdateResponseFailure(void* ctx, void* msg);
int handleRmUpdateResponseTerminating(void* ctx, void* msg);
int handleRmReleaseResponse(void* ctx, void* msg);
int handleRmReleaseResponseIgnore(void* ctx, void* msg);
// A reserve answer in a state where no step waits for one (the INVITE went
// on after its time-out): its reservations are released, the call stays
// unmetered.
int handleRmReserveResponseLate(void* ctx, void* msg);
// An engine message while the call waits for the manager: held back (0);
// when the hold-back queue is full (kRmHeldBackMessages) the call is
// released, as it could not follow the engine after losing the message.
constexpr int kRmHeldBackMessages = 5;
int uceEventQMediaMsgRmBlocked(void* ctx, void* msg);

class cReserveResourceResponse;
// The answer's one code: 0 when any endpoint was reserved; among refusals
// 4 wins over everything, then 1, then the last other code; an answer
// without entries gives its own code.
int sipRmReduceResponseCodes(const cReserveResourceResponse& answer);
// The same for the answer of a call's request on a leg: on a keyset line
// call's outgoing leg only the refusals of the line's prime contacts count.
enum eRmRequestLeg : int32_t;
int sipRmReduceResponseCodes(const cReserveResourceResponse& answer, cSipContext* ctx, eRmRequestLeg leg);
// Keeps what an accepted answer reserved: one reservation becomes the
// call's, with its SDP; several stay the call's contact list (the INVITE
// forks; the contact that answers keeps its own); none leaves no list.
void sipRmKeepReservations(cSipContext* ctx, const cReserveResourceResponse& answer);
// The call's reservation, or else the one of the contact that answered (the
// one its dialog holds), which becomes the call's: the other contacts' go
// back and the contact list goes. True when the call has a reservation.
bool sipRmTakeAnsweringReservation(cSipContext* ctx);
// MLPP is on and the bandwidth policy of the call's admission is marked
// for ASAC: refusals for bandwidth give 488 and Warning 370, and offered
// pre-emptions are carried out.
bool sipRmMlppAndAsac(const cSipContext* ctx);
// The reroute option of a refusal: 2 (another route may help) for codes
// 5, 6 and 7, else 1.
int sipRmRerouteOption(int32_t code);

struct cUceSetup;
class cSipContext;
// Bandwidth step of an incoming INVITE whose SETUP is ready: 0 a reserve
// request went out and the call waits in Initial - RM-Blocked, the SETUP
// kept for the answer; 1 the caller sends the SETUP at once (management
// off, no SDP, or the request could not be sent: the call goes on
// unmetered, with an alarm).
int sipMethodInviteRmInterface(cSipContext* ctx, const cUceSetup* setup, const char* caller);
// The continuation of that step: the kept SETUP goes to the engine.
int sipMethodInvitePostRm_Res(cSipContext* ctx);
struct cUceMediaInfo;
// Bandwidth step of a media-redirect INVITE whose redirection
// acknowledgement is ready: 0 a reserve request for the INVITE's offer went
// out and the call waits in Initial - RM-Blocked, the acknowledgement kept
// for the answer; 1 the caller sends it at once (management off, no SDP
// record, or the request could not be sent).
int sipMethodInviteMediaInfoRmInterface(cSipContext* ctx, const cUceMediaInfo* info, const char* caller);
// The continuation of that step: the kept acknowledgement goes to the
// engine.
int sipMethodInviteMediaInfoPostRm_Res(cSipContext* ctx);
// Ends a call whose clean-up waited for the bandwidth manager: its
// bandwidth data go, then the call's objects.
void sipRmFinishCall(cSipContext* ctx);
// Time-outs of the reserve answer, in every state: reported (counted, the
// manager-timer report), bandwidth management ends for the call; a blocked
// step goes on unmetered; a call being released runs its held messages and
// the clean-up that waited; the record goes.
int sipRmReserveTimeoutInitialBlocked(cSipContext* ctx);
int sipRmReserveTimeoutCallingBlocked(cSipContext* ctx);
int sipRmReserveTimeoutBlocked(cSipContext* ctx);
// Updates of a reservation. The update request for a call's media (resId
// 0: the call's reservation), under the update response timer: true when
// sent.
enum eRmRequestLeg : int32_t;
enum eRmSdpType : int32_t;
struct uRmId;
// sdp null or empty: the call's SDP of that leg. Media unchanged since the
// last update (the network o-line as backed up, the engine's SDP not
// marked changed): nothing is sent. An offer on the outgoing leg carries
// the o-line this side replaced, once.
enum eRmUpdateOutcome : int
{
    eRmUpdateSent,
    eRmUpdateUnchanged,
    eRmUpdateNotSent,
};
// precedenceOnly: an update without SDP that tells the manager the call's
// precedence and engine context. An answer of the SIP leg (incoming leg)
// is held to the video the manager granted the reservation (its highest
// H.264 level and video bandwidth): the request names the lowered SDP, and
// sdpOut (the SDP of the engine message the step passes on, or null) is
// given it too, fitted by the call application as its answers are.
eRmUpdateOutcome sipRmSendUpdate(cSipContext* ctx, const uRmId& resId, eRmRequestLeg leg, eRmSdpType sdpType,
                                 const cSdpNegotiator* sdp, const char* caller, bool precedenceOnly = false,
                                 cSdpNegotiator* sdpOut = nullptr);
// The update of one contact reservation during a call transfer: the engine
// side's offer, sent as it is (not judged against the SIP side's media),
// with no answer timer and no record (the call waits for no answer).
// false when it could not be sent.
bool sipRmSendTransferUpdate(cSipContext* ctx, const uRmId& resId, const cSdpNegotiator* sdp, const char* caller);
// The update that takes back the call's last update (a media change that
// failed): the incoming leg's offer, revert flag set, no SDP; the call does
// not wait for its answer. false when it could not be sent.
bool sipRmSendRevertUpdate(cSipContext* ctx, const char* caller);
// The record of an update that goes (or went) to the manager, for its
// answer to find: made in place of any earlier one and traced "Storing IRM
// data". Every step that keeps such a record makes it here.
cRmSavedUpdateData* sipRmStoreUpdateRecord(cSipContext* ctx, eRmRequestLeg leg, eRmSdpType sdpType, bool flag);
// The SDP kind from the awaiting-answer flag: clear, it is set and an offer
// goes; set, an answer goes and the flag is cleared when clear asks it.
eRmSdpType sipRmToggleSdpType(cSipContext* ctx, bool clear);
// An update the call does not wait for; its answer is taken wherever the
// call is then. None goes while a step waits for its own update.
eRmUpdateOutcome sipRmSendNonBlockingUpdate(cSipContext* ctx, eRmRequestLeg leg, eRmSdpType sdpType,
                                            const cSdpNegotiator* sdp, const char* caller,
                                            cSdpNegotiator* sdpOut = nullptr);
// Bandwidth step of a re-INVITE with an offer whose MEDIAINFO is ready: 0
// an update went out and the call waits in Media-Modify - RM-Blocked (the
// MEDIAINFO kept for the answer); 1 the caller sends the MEDIAINFO at once
// (no reservation to update, or the request could not be sent: unmetered,
// with an alarm).
struct cUceMediaInfo;
// replaces: the re-INVITE carries a Replaces header: the call's current
// reservation is released and the offer reserved anew (the call waits for
// that reserve answer instead); a keyset line call's (a device of the line
// takes the call over) keeps its current reservation as the hold-replace
// reservation instead of releasing it.
int sipMethodModifyRequestRmInterface(cSipContext* ctx, const cSdpNegotiator* offer, cUceMediaInfo* info,
                                      const char* caller, bool replaces = false);
int sipMethodModifyRequestPostRm_Upd(cSipContext* ctx);
int sipMethodModifyRequestPostRm_Res(cSipContext* ctx);
int uceEventMediaModify_req_Rm_Upd(cSipContext* ctx);
// The update answer did not come in time.
int sipRmUpdateTimeout(cSipContext* ctx);
// The continuation of an engine SETUP that waited for its reservation: the
// INVITE is built and sent.
int uceEventSetupRequestPostRm_Res(cSipContext* ctx);
int sipRmReleaseTimeout(cSipContext* ctx);

class cSip;
struct cRingingData;
// Bandwidth step of a provisional response with SDP to an outgoing
// INVITE (data: the engine message the response's step made of it, with
// the response's data): the reservation (the call's, or the answering
// contact's) is updated with the response's SDP. A 180 in Calling goes on
// at once (8); an 18x in Call-Proceeding waits, its data kept in the update
// record, in Call-Proceeding - RM-Blocked for the update answer (0: granted
// or unanswered in time its message goes on, refused the call is released
// both ways; 8 when the media did not change or an update is already
// awaited, which is then not waited for). 1 the request could not be sent
// (the call runs on unmetered).
// A metered leg without any reservation or contact list (its SETUP's
// reserve answer could not be read) reserves the response's session late:
// the data are kept and the call waits in its blocked state (Calling or
// Call-Proceeding - RM-Blocked) for the reserve answer (0; 1 when the
// request could not be sent, the call then goes on unmetered). Granted or
// unanswered in time, the continuation passes the kept message on as the
// step would have; refused, the call is released both ways. A response
// that comes while an earlier one waits sends the earlier one's message
// first; a late reservation still out is then waited for by the newer
// response (no second request).
int sipResponseRingingRmInterface(cSipContext* ctx, cSdpNegotiator* sdp, cSip* msg, const char* caller,
                                  cRingingData* data);
int sipResponse18XRmInterface(cSipContext* ctx, cSdpNegotiator* sdp, cSip* msg, const char* caller,
                              cRingingData* data);
// Their continuations: the kept message goes to the engine and the call
// moves on as after the response (a send that fails releases the call).
int sipResponseRingingPostRm_Res(cSipContext* ctx);
int sipResponse18XPostRm_Res(cSipContext* ctx);
int sipResponse18XPostRm_Upd(cSipContext* ctx);
struct cUceAnswer;
struct cUceMediaInfo;
// Bandwidth step of the 200 OK to an outgoing INVITE (sdpChanged: the far
// end's SDP changed): the answering contact's reservation becomes the
// call's; a changed SDP updates it and the ANSWER goes on at once (8; 1
// when the request could not be sent). A metered leg without any
// reservation (its SETUP's reserve answer could not be read) reserves the
// answered session late: the ANSWER is kept and the call waits in its
// blocked state for the reserve answer (0; 1 when the request could not be
// sent, the call then goes on unmetered). When a provisional response's
// late reservation is still out, the ANSWER waits for that one instead (0).
int sipResponse200OKRmInterface(cSipContext* ctx, cSip* msg, bool sdpChanged, const char* caller,
                                cUceAnswer* answer);
// Its continuation: the kept ANSWER goes to the engine.
int sipResponse200OKPostRm_Res(cSipContext* ctx);
// Whether the pending reserve record keeps a 200 OK's ANSWER (the far end
// answered while the late reservation is awaited).
bool sipRmAnswerKept(cSipContext* ctx);
// A refusal of such a reservation ends an answered dialog: when the record
// keeps an ANSWER, the 200 OK is acknowledged if its ACK is still owed and
// the call is Completed, so that its release sends the far end a BYE (RFC
// 3261: a 2xx is acknowledged, then the dialog ended) and the engine a
// RELEASE; true then. False, nothing done, otherwise.
bool sipRmTakeAnsweredLeg(cSipContext* ctx);
// The 200 OK to the INVITE in Call-Proceeding - RM-Blocked. While a
// provisional response's engine message waits there for the manager, that
// message goes to the engine first (the engine has the ringing before the
// answer): a late reservation's wait goes on for the 200 OK's ANSWER (no
// second request is made), an update's answer is then not waited for.
// Otherwise the 200 OK is taken as in Call-Proceeding.
int sipResponse200OKRmBlocked(void* ctx, void* msg);
// Bandwidth step of the 200 OK to an own re-INVITE whose MEDIAINFO is
// ready: 0 the 200 OK brought the far end's offer (the re-INVITE had no
// SDP) and the MEDIAINFO waits for the update's answer; 8 the update went
// and the MEDIAINFO goes on; 1 management is not active or nothing could
// be sent.
int sipResponse200OK_MediaModifyRmInterface(cSipContext* ctx, cUceMediaInfo* info, const char* caller);
int sipResponse200OK_MediaModifyPostRm_Upd(cSipContext* ctx);
// Steps of the interworking with the call engine that a bandwidth manager
// would take part in. Each answers as for a call without bandwidth
// management; the caller's name goes into the trace.
struct cUceMediaInfo;
struct VytComMsg_t;
struct sUceSdpArea;
// The engine's media change that is answered with a MEDIAINFO instead of a
// re-INVITE without SDP: 0 its offer went to the manager and the MEDIAINFO
// waits in the blocked state for the update answer (the continuation sends
// it); 8 the caller sends it at once (management not active, nothing to
// update, or the request could not be sent).
int suppressINVITEwithNoSDP_RmInterface(cSipContext* ctx, cUceMediaInfo* info, const char* caller);
int suppressINVITEwithNoSDP_Rm_Upd(cSipContext* ctx);
// The engine's bandwidth request for a call whose media a multi-way call
// changes (the request's SDP is the new offer of the engine side). A
// request number other than 0 is a call pickup's (a conference put between
// the legs asks the same way): the engine waits for the outcome, an
// IRM response (granted, or refused for the answer codes 1, 5, 6, 7); the
// call's reservation is updated and the call waits in its blocked state
// for the answer (the continuation reports it granted, as does a time-out);
// without management, SDP or a request that can be sent the outcome is
// reported granted at once. 0 is a call transfer's: the call's reservation,
// or without one each reservation of its contact list, is updated and no
// answer is awaited or reported. The result is the report's (0 otherwise).
int uceEventMWCInfoCpuCtRmInterface(cSipContext* ctx, const sUceSdpArea* sdp, int32_t requestNumber,
                                    const char* caller);
// Its continuation: the outcome reported granted.
int uceEventMWCInfoCpuCt_PostRm_Upd(cSipContext* ctx);
// Bandwidth step of the engine's media change with a new offer for this
// leg: 0 an update went out and the call waits in Completed - RM-Blocked
// (the MEDIAINFO kept for the answer); 1 no reservation to update, or the
// request could not be sent: the caller goes on at once.
int uceEventMediaModify_req_RmInterface(cSipContext* ctx, const VytComMsg_t* msg, const char* caller);
// The engine confirmed a media change with SDP: the outgoing leg's
// reservation is updated with that answer; the call does not wait.
void uceEventMediaCnfrRmInterface(cSipContext* ctx, const char* caller);
// The ACK of a connected call: the SIP leg's reservation is updated with
// the network SDP (an offer or the answer, as the last one sent asks); the
// call does not wait.
void sipMethodAck_Success_RmInterface(cSipContext* ctx, const char* caller);
int uceEventMediaModify_ACK_PostRm_Upd(cSipContext* ctx);

// The ANSWER of the engine with its send-SDP flag and SDP: a changed SDP
// updates the engine leg's reservation. False when that update is an offer
// the ANSWER waits for (the call blocked, the message kept, the
// continuation passes it on); true, go on now (an answer to this leg's
// offer went without waiting, or nothing was to be sent).
bool uceEventAnsRmInterface(cSipContext* ctx, const VytComMsg_t* msg, int sendSdp, const cSdpNegotiator* sdp,
                            const char* caller);
int uceEventAnsPostRm_Upd(cSipContext* ctx);
// The same for an ADDRCOMPL whose SDP changed: the engine leg's update goes
// without waiting (always true).
bool uceEventAddrComplRmInterface(cSipContext* ctx, const VytComMsg_t* msg, cSip* sip, bool sdpChanged,
                                  const char* caller);
// The engine acknowledged the SETUP of an incoming call (MLPP on): the
// manager learns the call's precedence and engine context in an update
// without SDP that the call does not wait for. 0 when the call is metered
// with a reservation (whatever the sending gave), else 1.
int uceEventSetupAckRmInterface(cSipContext* ctx, const char* caller);
struct cUceSetup;
// Whether the engine's SETUP may go on to the INVITE now (true) or waits
// for a reservation of the outgoing leg (false: a reserve request went out,
// the call waits in Initial - Calling RM-Blocked and the continuation sends
// the INVITE). True when management is off, the kind of call is not
// reserved, the SETUP has no offer, or the request could not be sent (the
// call goes on unmetered, with an alarm).
bool uceEventSetupRequestRmInterface(cSipContext* ctx, const VytComMsg_t* msg, const cUceSetup* setup,
                                     const char* caller);
// The engine's acknowledgement of a media change: 0 its new offer waits
// for the manager in Media-Modify - RM-Blocked (the message kept for the
// answer); 8 it answered this leg's offer and a non-blocking update went;
// 1 management is not active or the request could not be sent.
int uceEventMediaModify_ACK_RmInterface(cSipContext* ctx, const VytComMsg_t* msg, const char* caller);

// The answer to an UPDATE this side sent, reported to the engine with a
// changed SDP: when a bandwidth reservation is active in the call, a
// non-blocking update of it for the new SDP of the media information is
// asked and its continuation recorded (the update data of the context);
// nothing when none is active. The call never waits for its answer.
void update_sent_2XX_final_response_received_RmInterface(cSipContext* ctx, cUceMediaInfo* info, bool detailed,
                                                         uint32_t traceId, const char* caller);

// The session of an INVITE without SDP: the checksums of its Call-ID and
// From tag become the SETUP's session and version id (nothing when either
// is missing).
void sipAddRmSessionAndVersionId(cUceSetup& setup, cSip& msg);
// Both ids of a SETUP without SDP: false when it has SDP or lacks one.
bool sipGetRmSessionAndVersionId(const cUceSetup& setup, uint32_t& sessionId, uint32_t& versionId);
// The bandwidth manager's dummy offer for such a SETUP: false without ids.
bool sipRmDummyOfferOf(const cUceSetup& setup, cSdpNegotiator& offer);
// The engine's first real SDP replaces the dummy reservation: the dummy one
// is released (its answer ignored) and a late reserve of the engine leg
// goes out, the engine message kept for the continuation post; the call
// waits in the blocked state of its state. False when the request could
// not be sent (the call goes on unmetered, with the alarm).
using tPostRmFunction = int (*)(cSipContext*);
bool sipRmReplaceDummyReservation(cSipContext* ctx, const VytComMsg_t* msg, bool sdpChanged, tPostRmFunction post,
                                  const char* caller);
int uceEventAddrComplPostRm_Res(cSipContext* ctx);
int uceEventAnsPostRm_Res(cSipContext* ctx);

// The hold-replace reservation of a keyset line call's takeover with
// Replaces. The call's reservation becomes the hold-replace one (its
// current one then none, until the takeover's reserve answer):
void sipRmHoldForReplace(cSipContext* ctx);
// the takeover is complete: the hold-replace reservation is released (its
// answer not waited for) and cleared;
void sipRmReleaseHoldReplace(cSipContext* ctx, const char* caller);
// the engine refused the takeover: what it reserved for the new device is
// released (answer not waited for) and the hold-replace reservation is the
// call's again. Without a hold-replace reservation both do nothing; the
// keyset call traces both steps with the reservation ids.
void sipRmRestoreHoldReplace(cSipContext* ctx, const char* caller);
// Releases one reservation the call no longer keeps, without waiting for
// the answer (ignored when it comes); nothing for id 0 or while a release
// of the call is out.
void sipRmReleaseAside(cSipContext* ctx, const uRmId& id, const char* caller);

// An outgoing reservation refused for want of room (code 1): the record
// learns whether the called party's contact (a subscriber's by its number,
// any other endpoint's by its id) may take the call another way, and the call which endpoint stands for it. A suspended contact that
// reroutes (not a mobile client) sets rerouting and suspended; a contact of
// a subscriber that reroutes, or one whose representative endpoint
// (the answer's, else the contact's associated endpoint) is survivable,
// sets rerouting and names that endpoint. The contacts come from the
// translation data, in their order; a contact whose status value is
// XLA_CONTACT_STATUS_END_OF_LIST ends the walk (it and the later ones are
// not looked at); failures leave the record as it is.
void checkAndSetXlaAttrInContactList(const std::vector<cEndPointReservation>& answered, cSipContext* ctx,
                                     cRmSavedData* saved, eRmRequestLeg leg);
// The number of the subscriber a call goes to (the request-URI user of its
// URI data), empty when the call has none; traced as found.
void getUser(const cSipContext* ctx, std::string& dn, bool traced, uint32_t traceId);
// The same for a reserve answer refused with code 1, on the call's pending
// reserve record (nothing without one).
void sipRmKeepRerouteAttributes(cSipContext* ctx, const cReserveResourceResponse& answer);
