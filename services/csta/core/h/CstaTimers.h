// CSTA call timers: platform timers addressed to the engine's own alias
// whose payload names the model, the event and the call; the expiry comes
// back as that event for that model on that call.
#pragma once

#include <cstdint>

#include "UceBaseMsg.h"
#include "VytTm.h"

// The timer payload (24 bytes). The platform carries the first 20; the
// engine restores the context type on expiry.
struct sCstaTimerPayload
{
    uint16_t m_modelId;
    uint16_t m_eventId;
    sCommonContextId m_context;
};
static_assert(sizeof(sCstaTimerPayload) == 24);

// The side's supervision timer (m_timerId of the side block being processed).
int CstaCreateTimer(int32_t model, int32_t event, unsigned int durationMs);
int CstaStopTimer();
// A timer in the given slot: 0 started, else the platform's result. A slot
// that holds a timer is stopped first.
int CstaCreateSpecificTimer(int32_t model, int32_t event, unsigned int durationMs, VytTmTimerId* slot);
// Cancels the slot's timer when it holds one and empties the slot; always 0.
int CstaStopSpecificTimer(VytTmTimerId* slot);
