// The associator (model 3): the permanent model between the incoming and the
// outgoing half call. It admits the set-up, has the called number translated,
// walks the routes, sends B's SETUP, passes the answer phase between the
// sides, releases both sides and writes the call's detail record. It keeps
// nothing per call in itself: its state lives in the call context.
#pragma once

#include <cstdint>

#include "UceEvent.h"

class UceDistributor;
struct cUceRelease;

// The associator state of a call (kept in the call context).
enum uceASState_t : int32_t
{
    UCE_AS_IDLE = 0,
    UCE_AS_ROUTE_PENDING = 1,
    UCE_AS_MS_COMPLETE_PENDING = 2,
    UCE_AS_ACM_PENDING = 3,
    UCE_AS_ANSWER_PENDING = 4,
    UCE_AS_ACTIVE = 5,
    UCE_AS_RELEASE_ACK_AB_PENDING = 6,
    UCE_AS_RELEASE_ACK_A_PENDING = 7,
    UCE_AS_RELEASE_ACK_B_PENDING = 8,
    UCE_AS_RELEASE_ACK_MS_PENDING = 9,
    UCE_AS_RELEASE_BSIDE_PENDING = 10,
    UCE_AS_RELEASE_ACK_CLCC_PENDING = 11,
};

// Why a SETUP is sent (again).
enum eTypeOfReroute : int32_t
{
    UCE_REROUTE_NONE = 0,
    UCE_REROUTE_SIP_NEW_IP = 5,
    UCE_REROUTE_NEXT_ROUTE = 6,
    UCE_REROUTE_SIP_CONTACT_LIST = 7,
    UCE_REROUTE_ENUM_QUERY = 9,
    UCE_REROUTE_IP_TRUNK = 10,
    UCE_REROUTE_NETWORK_PREEMPTION = 11,
};

constexpr uceModelID_t UCE_AS_MODEL_ID = 3;
// The terminating half call, which the associator addresses by its model id.
constexpr uceModelID_t UCE_AS_OTS_MODEL_ID = 2;
constexpr uceModelPrio_t UCE_AS_MODEL_PRIORITY = 63;

class UceASModel : public UceAbstractModel
{
public:
    UceASModel();
    ~UceASModel() override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void initialize() override;
    void reset_from_ctxt() override {}
};

// Filled by the model's constructor; exported, read by nobody.
extern int32_t AS_action[64];

// The name of an associator state; "AS%d?" (one static buffer) for others.
const char* ASStateToStr(int state);

// Runs the associator's state table for (state, event); the result of the
// action is ignored by the model.
int uceAsRunStateMachine(int state, int event, UceDistributor* distributor, UceEvent* event_);
// The default action: traces the unexpected message and changes nothing.
int UCE_AS_DUMMY_ACTION(void* distributor, void* event);
