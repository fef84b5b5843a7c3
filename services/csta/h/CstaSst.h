// The transfer device roles of the first call context of a transfer, shared
// by the single-step transfer, transfer-to-voice-mail and handover
// handlers.
#pragma once

#include <cstdint>

// The requesting side's party (CSTA_A_PARTY or CSTA_B_PARTY) becomes the
// transferring device D1, its partner the calling device D2.
void CstaSetD1D2InfoIn1stCtx(int32_t role);
// Clears the roles a new transfer target is written into.
void CstaInitTransferTargetFields();
