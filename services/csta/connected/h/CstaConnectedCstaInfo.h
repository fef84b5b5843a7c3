// The CSTA information the Established (6), Held (9) and Holding (8) states
// take beside the hold service's reports and the call-information update:
// silent monitoring starting (Established) and a continuous monitoring
// restart (Established on the A side, Held), the other party's pending
// request (Held and Holding follow only the transfer and handover
// requests), the partner's digit-generation conference (Established), a
// completed path replacement (not Holding) and a finished media
// renegotiation.
#pragma once

#include <cstdint>

struct sCstaInfoData;

// Returned when the record is none of these (the caller goes on with its
// own rows).
constexpr int32_t kCstaInfoNotTaken = -2;

// `state`: CSTA_ESTABLISHED, CSTA_HELD or CSTA_HOLDING. Result: the side's next state
// (44 silent monitoring in progress, 23 digits received through the
// partner's conference), -1, or kCstaInfoNotTaken.
int32_t CstaConnectedCstaInfo(const sCstaInfoData& info, void* distributor, int32_t state, const char* handler);

// A continuous monitoring session restarts: CONNECTIONCLEARED (cause 3) of
// the other party in `otherPartyState`, then of the own party (NULL); the
// side becomes continuously monitored. Result 44 (silent monitoring in
// progress).
int32_t CstaContinuousSilmRestart(int32_t otherPartyState);
