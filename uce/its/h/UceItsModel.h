// The incoming half call (models 0 and 1): the model that faces the call's
// originating leg (the A side). It takes A's SETUP, authorises the caller,
// acknowledges A, hands the set-up to the associator (model 3), passes the
// B side's address complete, answer and facility back to A and runs the
// release handshake with A. Its behaviour lives in state tables run by the
// state-event engine; the call's machine and state are kept in the call
// context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UceEvent.h"
#include "UceOtsModel.h"

class UceDistributor;
class UceCallEvent;

// The call's incoming half-call machine.
enum eITSstateMachine : int32_t
{
    ITS_FSM_NONE = 0,
    ITS_FSM_DEFAULT = 1,
    ITS_FSM_3PCC = 2,
    ITS_FSM_LEA = 3,
};

// Incoming half-call states.
enum uceItsState_t : int32_t
{
    ItsIdle = 0,
    ItsWaitAuthReply = 1,
    ItsWaitAddrComplete = 2,
    ItsWaitAnswer = 3,
    ItsStableCall = 4,
    ItsWaitReleaseA = 5,
    ItsWaitReleaseAck = 6,
    ItsWaitReleaseAck2 = 7,
    ItsWaitExceptionRelease = 8,
    ItsWaitSetupAck = 9,
    ItsWaitMSResponse = 10,
    ItsWaitMSResponse_noSetupConf = 11,
};

// Incoming half-call timers (their expiry events and durations: UceItsTimers.cpp).
enum eItsTimerType : int32_t
{
    ITS_TIMER_AUTH_REQUEST = 0,
    ITS_TIMER_ADD_ACCESS = 1,
    ITS_TIMER_MODIFY_ACCESS = 2,
    ITS_TIMER_SETUP_CONFIRM = 3,
    ITS_TIMER_RELEASE_ACCESS = 4,
    ITS_TIMER_RELEASE = 5,
};

class cUceItsModel : public UceAbstractModel
{
public:
    cUceItsModel();
    void process(UceEvent* event, UceDistributor* distributor) override;
    void initialize() override;
    void reset_from_ctxt() override;
    // Loads the machine choice and state from the call context.
    void update_from_ctxt();
    int processH323FSM(UceCallEvent* event, UceDistributor* distributor);
    int process3pccFSM(UceCallEvent* event, UceDistributor* distributor);
    int processLeaFSM(UceCallEvent* event, UceDistributor* distributor);

    int32_t machine() const { return m_machine; }
    int32_t state() const { return m_state; }

private:
    int32_t m_machine;
    int32_t m_state;
};

// The name of an ITS state; a value outside 0..11 is formatted "%d?" into one
// static buffer that the next such call overwrites.
const char* stateToStr(int state);
// The only way handlers change the call's ITS state. State 0 clears the A
// leg's context id.
void newItsState(int state);
// Ends the call in the engine: its context is deleted after the current message.
int deleteItsContext(UceCallEvent* event, UceDistributor* distributor);
// The current call's context name as text, for traces.
const char* itsCtx();
const char* itsState();

// Timers (0 done, 1 not).
int startItsTimer(eItsTimerType type);
int cancelItsTimer(eItsTimerType type);
int clearItsTimer(eItsTimerType type);
int cancelAllItsTimers();

// Leg bookkeeping: the A side's leg data from its SETUP (the message being
// processed when it is a SETUP, else the buffered outgoing SETUP; nothing
// changes, traced, when there is neither).
void saveSignalingManagerAlias();
void saveSignalingManagerType();
int32_t getSignalingManagerType(int leg);
void saveLegContextId();
void saveAssocEpId();
// The message being processed (A's RELEASE) becomes the call's buffered release.
int saveReleaseMsg(UceCallEvent* event, UceDistributor* distributor);
struct sUceGenericAddressElement;
// The element as text (digits, host address, or "user@host"), cut to `size`.
void getUceAddressElement(const sUceGenericAddressElement& element, char* out, std::size_t size);
// Call-detail marks of the A side: failure reasons 9, 7 and 6, release time.
int setItsCDRAuthFailure(UceCallEvent* event, UceDistributor* distributor);
int setItsCDRUceFailure(UceCallEvent* event, UceDistributor* distributor);
int setItsCDRNetworkProblem(UceCallEvent* event, UceDistributor* distributor);
int setItsCDRReleaseTime();
// The call's record sent at the end of a call the incoming half call ends
// itself, with the call's call-forwarding records (always 0; a failed send
// is traced and counted).
int sendItsCDR(UceCallEvent* event, UceDistributor* distributor);

// Set-up data and authorisation.
int saveSetupData();
// Marks a test call of the test-call generator (status indication word 1).
void checkTcgTestCall();
// 0 when EvAuthAck was raised; 1 when the caller cannot be authorised.
int sendAuthRequestMsg(UceCallEvent* event, UceDistributor* distributor);
// The calling subscriber's status text means active.
bool isActiveSubscriberStatus(const char* status, std::size_t size);

// Events to the other models (0 raised or not to be raised; 1 nothing raised).
int sendUceSetupEvent(UceCallEvent* event, UceDistributor* distributor);
int sendUceSetupPreAuthEvent(UceCallEvent* event, UceDistributor* distributor);
int sendUceReleaseRequestAEvent(UceCallEvent* event, UceDistributor* distributor);
int sendUceReleaseAckAEvent(UceCallEvent* event, UceDistributor* distributor);
int sendUceFacilityEvent(UceCallEvent* event, UceDistributor* distributor);
int sendUceEventToModels(UceCallEvent* event, UceDistributor* distributor, eUceEventID id, uceModelID_t model);
int sendItsUceReleaseRequestSEvent(UceCallEvent* event, UceDistributor* distributor, int32_t reason, int32_t cause,
                                   bool bufferRelease);
// The B-side messages for A: the current one, or every buffered one in order.
int sendUceItsBufferedMsgs(UceCallEvent* event, UceDistributor* distributor);

// A media acknowledgement of `purpose` for model 0 (to the incoming half
// call) or another model (to the outgoing one).
int sendItsMediaInfoAckEvent(UceDistributor* distributor, uceModelID_t model, int32_t purpose);
// The A side's media data of a MEDIAINFO event (11) kept in the call; 0 kept, 1 not.
int storeMediaInfoMsgData_ITS(UceCallEvent* event, UceDistributor* distributor);

// A transfer the incoming half call does not allow: the denial goes to A
// through the incoming half call itself (an EvUCEMWCInfoB of type "transfer denied").
void updateITSCTDeniedEventInfo(UceDistributor* distributor);

// Messages to the A side (0 sent, 1 not sent).
// B's media information (event 12) as a MEDIAINFO to A.
int sendUceMediaInfoMsg(UceCallEvent* event, UceDistributor* distributor);
int sendUceSetupAckMsg(UceCallEvent* event, UceDistributor* distributor);
int sendUceReleaseMsgNew(UceCallEvent* event, UceDistributor* distributor, int32_t reason, int32_t cause);
int sendUceReleaseMsgFwd(UceCallEvent* event, UceDistributor* distributor, int32_t reason);
int sendUceReleaseMsg(UceCallEvent* event, UceDistributor* distributor);
int sendUceReleaseAckMsg(UceCallEvent* event, UceDistributor* distributor, int32_t reason);
// The RELEASEACK of the RELEASE being handled, to the context that sent it
// (a call whose A leg is released already may no longer name that leg).
int sendUceReleaseAckToSender(UceCallEvent* event, UceDistributor* distributor, int32_t reason);
int sendUceFacilityMsg(UceCallEvent* event, UceDistributor* distributor, bool fromBuffer);
// A FACILITY carrying a completed transfer's thread and call ids to A.
int sendItsUceFacilityMsg(const sTIDData& tid, const sGIDData& gid);
int sendUceAddressCompleteMsg(UceCallEvent* event, UceDistributor* distributor, bool fromBuffer);
int sendUceAnswerMsg(UceCallEvent* event, UceDistributor* distributor, bool fromBuffer);
int sendUceProgressMsg(UceCallEvent* event, UceDistributor* distributor, bool fromBuffer);
struct cUceAnswer;
// The answer of a call whose A side is driven by an application or answered
// already: A's pending offer closed and a media renegotiation started; the
// associator told that the connection is established in any case (0 done, 1
// something could not be sent or no ANSWER).
int handleIts3pccUceAnswer(const cUceAnswer* answer, UceCallEvent* event, UceDistributor* distributor);
// A media request (multi-way call information) to A built from the ANSWER;
// 0 sent, 1 no ANSWER or not sent.
int itsSendMwciMediaReqFromUceAnswer(const cUceAnswer* answer, UceDistributor* distributor);
class cSdpNegotiator;
struct sCisDisplayInfo;
// Writes an SDP (text and raw form) to the negotiator's trace while that
// trace shows descriptions; nothing for an absent SDP.
void itsDumpSdp(const cSdpNegotiator& sdp);
// The acknowledgement of A's pending offer in an application-driven call:
// the context's SDP (A's own for a dummy answer, else B's) or else `sdp`;
// 0 sent or nothing to send, 1 refused.
int sendIts3pccUceMediaInfoMsg(const cSdpNegotiator& sdp, const sCisDisplayInfo* display, uint32_t pduLength,
                               const uint8_t* pdu, bool secureMedia);
struct cUceProgress;
// B's early media in an application-driven call answers A's pending offer:
// a PROGRESS with far-end ringback while an answer is pending is passed on as
// that acknowledgement; others (and a forwarded call's) are ignored. 0 done
// or ignored, 1 no message or the acknowledgement refused.
int handleIts3pccUceProgress(const cUceProgress* progress);
struct cUceAddrCompl;
// B's address complete in an application-driven call: with early media it
// answers A's pending offer (when one is pending); without, the media server
// plays the ringback tone (once). 0 done, 1 no message or the answer refused.
int handleIts3pccUceAddrCompl(const cUceAddrCompl* acm, UceDistributor* distributor);

// Ringback by the media server (model 58). A request is made once (until a
// release) and only for a call with audio; a request that cannot be raised
// leaves no ringback marked. The release of a ringback does nothing when none
// is applied or after a transfer.
void sendMSRingbackReq(UceDistributor* distributor, uceModelID_t model, uint32_t interceptId, bool flag);
void sendMSRelease(UceDistributor* distributor, uceModelID_t model, bool keep);
void sendMSRingbackRelease(UceDistributor* distributor, uceModelID_t model, bool keep);
// The media server is connected (event 78): the kept ADDRCOMPL goes to its
// leg (0 sent, 1 none kept or not sent); sending it drops a kept ANSWER too.
int itsHandleMsAddressComplete(UceCallEvent* event, UceDistributor* distributor);
struct cUceAddrCompl;
// 1 sent, 0 not sent.
int itsSendUceAddressCompleteMsg(cUceAddrCompl& acm);

// A call that an application asked for (machine 2): the request rewritten
// into the SETUP for the requesting party A, whose unchanged copy the call
// keeps (0 done, 1 no memory); A's addresses swapped in; the requester's
// rate area and class of service (1 found, 0 not).
struct cUceSetup;
int rewriteSetupRequestForA(cUceSetup* setup);
// Allocation of that copy (calloc's arguments; the bytes need not be zero:
// what the request does not fill is cleared after the copy); tests replace
// it to reach the path of a request whose copy cannot be kept.
extern void* (*gItsRequestCopyAlloc)(std::size_t count, std::size_t size);
void copyCallingAddToCalledAdd(cUceSetup* setup);
void copyCalledAddToCallingAdd(cUceSetup* setup, const cUceSetup& request);
int GetSubscrDNxlaOrigInfo(const char* dn, int16_t& rateArea, int16_t& classOfService);
// Messages of that call (0 sent or done, 1 not).
int sendItsUceSetupMsg(UceCallEvent* event, UceDistributor* distributor);
int storeItsSetupAckData();
int sendItsUceSetupConfirmMsg(UceCallEvent* event, UceDistributor* distributor);
int sendSetupAckToApp();
// A RELEASE (reason, cause) to the application whose request is the current
// message: 0 sent, 1 not.
int sendReleaseToApp(int32_t reason, int32_t cause);
void sendItsUceReleaseBEvent(UceCallEvent* event, UceDistributor* distributor);
// After a failure once A was called: forwarded RELEASE to A, release timer.
int handleItsUce3pccLateException(UceCallEvent* event, UceDistributor* distributor);
// Traces whether a SETUP carries a JSON object (and dumps it).
void traceSetupJson(const cUceSetup& setup, const char* found, const char* notRead, const char* present,
                    const char* absent);
int runIts3pccFSM(UceCallEvent* event, UceDistributor* distributor);

// A lawful-interception leg (machine 3), run for a SETUP of the interception
// controller's signalling manager.
int runItsLeaFSM(UceCallEvent* event, UceDistributor* distributor);
// A SIP URL called party translated into the terminal's endpoint (bit
// 0x2000000 of the first extension bit map and the endpoint id); unchanged
// when the translation finds none.
void translateSIPURL(cUceSetup* setup);
// An MWCI of `type` to the A side (for the interception kinds with the slave
// index and `releaseReason`); 0 sent, 1 not.
int sendUceItsMultiWayCallInfoMsg(UceCallEvent* event, UceDistributor* distributor, int32_t type,
                                  int32_t releaseReason);

// Counts of what the incoming half call could not do (traced as well).
struct sItsCounts
{
    uint64_t lostRaises = 0;     // an event that could not be raised
    uint64_t refusedSends = 0;   // a message the platform refused
    uint64_t droppedPdus = 0;    // a PDU of 3500 bytes or more left out of a forwarded message
    uint64_t failedCdrSends = 0; // a call's record the CDR client did not take
};
extern sItsCounts gItsCounts;
