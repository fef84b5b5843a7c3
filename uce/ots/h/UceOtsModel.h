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

class UceDistributor;
class UceCallEvent;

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
int sendOtsUceSetupConfirmMsg(UceCallEvent* event, UceDistributor* distributor);
// The call's buffered RELEASE when there is one, else a new one with `reason`.
int sendOtsUceReleaseMsg(UceCallEvent* event, UceDistributor* distributor, int32_t reason);
int sendOtsUceReleaseAckMsg(UceCallEvent* event, UceDistributor* distributor, int32_t reason);

// Events to the associator (always 0; a lost raise is traced and counted).
int sendOtsUceAddressCompleteEvent(UceCallEvent* event, UceDistributor* distributor);
int sendOtsUceAnswerEvent(UceCallEvent* event, UceDistributor* distributor);
int sendOtsUceReleaseBAckEvent(UceCallEvent* event, UceDistributor* distributor);
int sendOtsUceReleaseRequestBEvent(UceCallEvent* event, UceDistributor* distributor, int32_t reason);

// Keeps an internal release (reason, cause, location) as the call's buffered
// release, for the half call that releases a side later.
void storeInternalReleaseMsg(int32_t reason, int32_t cause, int32_t location);

struct sOtsCounts
{
    uint64_t lostRaises = 0;
    uint64_t refusedSends = 0;
    uint64_t droppedPdus = 0;
};
extern sOtsCounts gOtsCounts;
