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

// The redirection information of the call's outgoing SETUP and the call's
// redirecting party kept in the side block at the one-number service's first
// offer; false without a SETUP, else whether the call has a redirecting
// party.
bool CstaSaveRedirInfoForONS();
// Writes the kept copy back into the SETUP and the call before the call is
// offered again; false without a SETUP or when nothing was kept (then
// nothing changes).
bool CstaRestoreRedirInfoForONS();
