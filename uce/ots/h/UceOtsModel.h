// The outgoing half call (model 2): the model that faces the call's
// terminating leg (the B side). It sends the SETUP that the associator has
// routed to B's signalling manager, follows B through set-up acknowledgement,
// address complete and answer, hands B's messages to the associator and
// releases the B side, or acknowledges its release, at the end. Its
// behaviour lives in one state table run by the state-event engine; the
// call's OTS state is kept in the call context.
#pragma once

#include <cstdint>

#include "UceEvent.h"
#include "UceRecords.h"

class UceDistributor;
class UceCallEvent;
struct cUceSetup;
struct cUceRelease;
class cUcePduInfo;

enum uceOtsState_t : int32_t
{
    OtsIdle = 0,
    OtsWaitSetupAck = 1,
    OtsWaitSetupAck2 = 2,
    OtsWaitAddrCompl = 3,
    OtsWaitAnswer = 4,
    OtsStableCall = 5,
    OtsWaitReleaseBSide = 6,
    OtsWaitReleaseB = 7,
    OtsWaitReleaseB2 = 8,
    OtsWaitReleaseAckB = 9,
};

class cUceOtsModel : public UceAbstractModel
{
public:
    cUceOtsModel();
    void process(UceEvent* event, UceDistributor* distributor) override;
    void initialize() override;
    void reset_from_ctxt() override {}
    int processOrigFSM(UceCallEvent* event, UceDistributor* distributor);
};

// The name of an OTS state; a value outside 0..9 is formatted "OTS%d?" into
// one static buffer that the next such call overwrites.
const char* otsStateToStr(int state);
// The only way the OTS state changes; state 0 clears the B leg's context id.
void newOtsState(int state, UceDistributor* distributor = nullptr);

// Messages to the B side (0 sent, 1 not sent).
int sendOtsUceSetupMsg(UceCallEvent* event, UceDistributor* distributor);
// The call's buffered RELEASE when there is one, else a new one with `reason`.
int sendOtsUceReleaseMsg(UceCallEvent* event, UceDistributor* distributor, int32_t reason);
int sendOtsUceReleaseAckMsg(UceCallEvent* event, UceDistributor* distributor, int32_t reason);

// Events to the associator (always 0; a lost raise is traced and counted).
int sendOtsUceAddressCompleteEvent(UceCallEvent* event, UceDistributor* distributor);
int sendOtsUceAnswerEvent(UceCallEvent* event, UceDistributor* distributor);
int sendOtsUceReleaseBAckEvent(UceCallEvent* event, UceDistributor* distributor);
int sendOtsUceReleaseRequestBEvent(UceCallEvent* event, UceDistributor* distributor, int32_t reason);

int sendOtsUceSetupConfirmMsg(UceCallEvent* event, UceDistributor* distributor);
// Forwards the PROGRESS being processed to the B side.
int sendOtsUceProgressMsg();
// Forwards the FACILITY being processed; or a new one carrying the
// call-detail identifiers of a transfer.
int sendOtsUceFacilityMsg();
int sendOtsUceFacilityMsg(const sTIDData& tid, const sGIDData& gid);
// The MEDIAINFO data that `event` carries, to the B side.
int sendOtsUceMediaInfoMsg1(UceCallEvent* event, UceDistributor* distributor);

int sendOtsUceProgressEvent(UceCallEvent* event, UceDistributor* distributor);
int sendOtsUceFacilityEvent(UceCallEvent* event, UceDistributor* distributor);
// The associator's release request S: reason, the cause when not 0; `count`
// counts a backward release, `buffer` keeps a new internal RELEASE first.
int sendOtsUceReleaseRequestSEvent(UceCallEvent* event, UceDistributor* distributor, int32_t reason, bool count,
                                   int32_t cause, bool buffer);
// The event's MEDIAINFO data to the incoming half call as EvUCEMediaInfoB.
int sendOtsUceMediaInfoEvent(UceCallEvent* event, UceDistributor* distributor);
// A media acknowledgement of `purpose` for model 0 (to the incoming half
// call) or another model (to the outgoing one).
int sendOtsMediaInfoAckEvent(UceDistributor* distributor, uceModelID_t model, int32_t purpose);

// What the B side's messages leave in the call context (the message being
// processed is the current message).
int storeSetupAckData();
int storeAddrComplMsg();
int storeProgressMsg();
int storeProgressData();
void storeAnswerMsg(bool aSide);
// 1 when the ANSWER has no SDP and none is known for B (and the call is not a CISC call).
int storeAnswerData();
int storeMediaInfoMsgData_OTS(UceCallEvent* event, UceDistributor* distributor);
void storeReleaseMsg();
void storeReleaseMsgData();
// Keeps an internal release (reason, cause, location; location 1 and no
// location mark below 1) as the call's buffered RELEASE.
void storeInternalReleaseMsg(int32_t reason, int32_t cause, int32_t location);
int storeChargeMsg();
// A transfer the services do not allow: the denial goes to the B side
// through the OTS itself (an EvUCEMWCInfoA of type "transfer denied").
void updateOTSCTDeniedEventInfo(UceDistributor* distributor);
// A reroute's buffered RELEASE carried into the SETUP being built (`out`);
// `buffered` is the call's buffered outgoing SETUP.
void addReleasePduToSetupMsg(cUceSetup* buffered, cUceSetup* out);
// Builds the Request-URI TLV (14) from the URI parts and merges the
// RELEASE's PDU (less its TLV 15) into the SETUP's; 0 done, -10 without a
// SETUP PDU, otherwise the failing operation's code.
int uceMergeSetupPDUandReleasePDU(const sUriParameters* uri, cUcePduInfo* release, cUcePduInfo* setup);
// TLVs 24-26 of the present URI parts; -10 missing argument, -11 no part present.
int uceBuildSipReqUriFromUriParameters(const sUriParameters* uri, cUcePduInfo* pdu);
// Copies the RELEASE's TLV of `type` into the SETUP's PDU, replacing one there.
bool copyHeadersFromReleaseToSetup(uint16_t type, cUceSetup* setup, cUceRelease* release);

// After B's SETUPACK: an early PROGRESS for the calling endpoint when its
// endpoint data ask for one (left in the buffered messages, EvUCEProgressB
// raised for the incoming half call).
void sendIngressProgress(UceDistributor* distributor);
void sendOtsReleaseTimeoutVytEvent();
void sendOtsSetupAckTimeoutVytEvent();
void sendOtsAddrPendTimeoutVytEvent();

struct sOtsCounts
{
    uint64_t lostRaises = 0;
    uint64_t refusedSends = 0;
    uint64_t droppedPdus = 0;
    // Messages of a half call of B while the model was idle (B released).
    uint64_t strayHalfCallsOfB = 0;
};
extern sOtsCounts gOtsCounts;
