// A phone's conference at a focus: before the phone hears that its
// conference is accepted, its call is pointed at the focus. The phone's leg
// is sent a media-information request carrying the conference data (the
// focus, the conference id, is-focus, the present flag); the leg's new
// media request that follows (the phone's answer to the re-INVITE) is
// answered here (no media is mixed: the half call gives the leg the far
// end's media it holds), and only then does the conference's acceptance go
// out. A refusal of the change, or no change within "Quv/Scc/FocusMediaTime"
// (ms, default 10,000), denies the request. One change at a time per call.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "SccCalls.h"
#include "UceEnums.h"

class UceDistributor;
struct sUceMWCInfo;

namespace Scc
{
// The leg's media requests on their way to the other half call (from side
// A at the incoming half call, from side B at the outgoing one).
inline constexpr sObserved kLegMedia[] = {{1, EvUCEMediaInfoA}, {2, EvUCEMediaInfoB}};

// The event the wait's timer comes back as, to this service on the call (a
// number no other event of the engine uses).
inline constexpr int16_t kFocusTimerEvent = 87;

// The conference data a phone's leg is given: conference `confId` at `focus`.
sUceMWCInfo withFocus(sUceMWCInfo info, uint32_t confId, const std::string& focus);

// Raises `info` as the multi-way call information the phone's half call
// sends on to the phone's leg (side A: the incoming half call's
// EvUCEMWCInfoB; side B: the outgoing one's EvUCEMWCInfoA).
bool toPhoneLeg(UceDistributor* d, int32_t requester, const sUceMWCInfo& info);

// A phone's conference waiting for its call to be pointed at the focus.
struct sFocusPending
{
    int32_t m_requester = 0;  // the phone's side: 0 A, 1 B
    uint32_t m_confId = 0;
    std::string m_focus;
};

// Sends the media request to the phone's leg and starts the wait; false
// (nothing waits) when the request or the timer could not start.
bool pointAtFocus(UceDistributor* d, const sFocusPending& pending);

// What a leg's media event means for the current call's pending change.
enum eFocusOutcome : int32_t
{
    FOCUS_NOT_MINE = 0,  // no change waits, or another side's media: goes on
    FOCUS_DONE = 1,      // the phone's media request: answered, consumed
    FOCUS_REFUSED = 2,   // the phone refused the change: consumed
};
// Reads the current event (one of kLegMedia, from `owner`); for DONE and
// REFUSED the change no longer waits and `out` holds it.
eFocusOutcome legMediaArrives(uceModelID_t owner, UceDistributor* d, sFocusPending& out);

// The wait's time ran out (this call's timer event): true and `out` when a
// change waited.
bool focusTimeOut(sFocusPending& out);

// The call ends: its waiting change, and its timer, go.
void forgetFocus();
}  // namespace Scc
