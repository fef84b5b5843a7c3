// The flag words of the side block being processed and of its peer (the
// other side block of the call), and the roles copied into the peer.
#pragma once

#include <cstdint>

// This side's first flag word.
void CstaSetFlag(uint64_t mask, bool set);
// Both sides: this side first, then the peer; g_pCstaSvcCtx designates this
// side again afterwards. An invalid m_localSide changes this side only.
void CstaSetInBothContexts(uint64_t mask);
void CstaUnsetInBothContexts(uint64_t mask);
void CstaSet2InBothContexts(uint64_t mask);
void CstaUnset2InBothContexts(uint64_t mask);
// True when any bit of the mask is set in the peer's word.
bool isSetInPeerContext(uint64_t mask);
bool isSet2InPeerContext(uint64_t mask);
// Copies this side's CSTA_TRANSFERRED_TO (CSTA_ORIG_CALLED) entry over the peer's.
bool CstaSetTransferTargetInPeerCtx();
bool CstaUpdateOrigCalledInPeerCtx();
// Trace of both flag words of the side block being processed.
void CstaPrintContextFlags();
