// What the leg handlers of every state family share: the current leg's
// context, the information of the current event (multi-way call, CSTA,
// CMS), the raise of the session's local events, and the refusal of a
// monitoring request the state cannot take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "SilmSvcContext.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"
#include "silmagLegEvents.h"
#include "silmagLegRoutines.h"

class UceDistributor;
class UceEvent;
class UceCallEvent;

namespace silmService
{
namespace leg
{
// Call-context status indications the legs read.
constexpr uint64_t kInd2ContinuousBargedIn = 0x400000000000ULL;
constexpr uint64_t kInd2LawfulInterceptA = 0x80000000000000ULL;
constexpr uint64_t kInd2LawfulInterceptB = 0x100000000000000ULL;
constexpr uint64_t kInd3Answered = 64;
constexpr uint64_t kInd3MergedASide = 0x4000000ULL;
constexpr uint64_t kInd3MergedBSide = 0x8000000ULL;
constexpr uint64_t kInd3CstaHandover = 0x2000000000000ULL;

// The CSTA information of an event 32, from the start of its data: type,
// side, the type's action (CHMS 0 hold, 1 retrieve; call transfer 2 a
// hand-over starts, 3 it failed) and the CHMS still-held byte.
struct sCstaView
{
    int32_t m_type = -1;
    int32_t m_side = -1;
    int32_t m_action = -1;
    uint8_t m_stillHeld = 0;
};
constexpr int32_t kCstaPickupSuccess = 9;
constexpr int32_t kCstaPickupComplete = 10;
constexpr int32_t kCstaCallTransfer = 11;
constexpr int32_t kCstaChms = 17;
constexpr int32_t kChmsHold = 0;
constexpr int32_t kChmsRetrieve = 1;
constexpr int32_t kTransferHandover = 2;
constexpr int32_t kTransferHandoverFailed = 3;

UceDistributor* dist(void* distributor);
UceEvent* event(void* event);
int eventId(void* event);

// The current leg's context; throws SilmException without one.
SilmAgentSvcContext& context();
// 0 on the A leg, 1 on the B leg.
int side();
// The session state of the current leg (0 without one).
int sessionState();
// Postpones the current event, or withdraws that.
void postpone();
void unpostpone();
void previous(int state);

bool ind2(uint64_t bit);
bool ind3(uint64_t bit);
bool held();

// The MWC information of the current event; throws `failure` when there
// is none.
std::unique_ptr<sUceMWCInfo> mwci(void* distributor, const char* failure);
constexpr const char* kMwciFailure = "SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.";
constexpr const char* kMwciFailureA = "SilmA::SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.";
constexpr const char* kMwciFailureB = "SilmB::SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.";
// The CSTA information of a call event; false when the event carries none.
bool csta(void* event, sCstaView& out);
// The call-engine event a CMS information message carries (item 2), as a
// call event of its own; null when the current message is no CMS
// information (trace "Current message is not a CMSInfo.") or carries none
// (trace "Encapsulated event is not a UCE event."). Untraced, the caller
// writes its own single line for every message it does not take.
std::unique_ptr<UceCallEvent> cmsEmbeddedEvent(bool traced = true);
// The indication of the current CMS information message (-1: none).
int cmsIndication();

// 0 raised, else refused (silmagLegMachines.h: RaiseSilmAgEvent).
int raise(void* distributor, int id);
int raise(void* distributor, int id, const void* payload, size_t size);
template <class T>
int raise(void* distributor, int id, const T& payload)
{
    return raise(distributor, id, &payload, sizeof payload);
}
// Raises, or throws `failure`.
void raiseOrThrow(void* distributor, int id, const char* failure);
template <class T>
void raiseOrThrow(void* distributor, int id, const T& payload, const char* failure);

// A start-monitoring request the state refuses: not stable (early), in
// progress, or held (code 9).
void refuseEarly(const sUceMWCInfo& info);
void refuseInProgress(const sUceMWCInfo& info);
void refuseHeld(const sUceMWCInfo& info);

// What several states do alike with the supervisors' messages: a
// hand-over request to the session's routine; a hand-over or information
// response raised on the session (or thrown).
void passHandoverReq(const sUceMWCInfo& info, void* distributor);
void raiseHandoverResp(const sUceMWCInfo& info, void* distributor);
void raiseInfoResp(const sUceMWCInfo& info, void* distributor);
// The tagged leg's call moved into a conference: the conference's circuit
// kept, the session restarted on it; the leg then waits in the large
// conference's set-up and returns to the large conference.
int restartIntoConference(const sUceMWCInfo& info, void* distributor);
// The own side's transfer completed: the session ends (Terminating), or
// `failure` is thrown.
int endForTransfer(void* distributor, const char* failure);

// Side-dependent state numbers: the A value on the A leg, the B value on
// the B leg.
inline int bySide(int a, int b) { return side() == 0 ? a : b; }
inline int pick(int side, int a, int b) { return side == 0 ? a : b; }
// The leg's own side's MWC information event (25 A, 26 B).
inline int ownMwciEvent(int side) { return side == 0 ? 25 : 26; }
// The session waits for a request (no monitoring on the call).
constexpr int kSessionWaitForRequest = 1;
} // namespace leg
} // namespace silmService

#include "SilmException.h"

template <class T>
void silmService::leg::raiseOrThrow(void* distributor, int id, const T& payload, const char* failure)
{
    if (raise(distributor, id, payload) != 0) throw SilmException(failure);
}
