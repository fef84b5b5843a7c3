// State 33 of both sides: answered, the ESTABLISHED held back until the
// media renegotiation ends (CSTA information of the renegotiation) or the
// 30,000 ms supervision timer runs out. Results: 6, or 8/9 when a hold
// happened meanwhile; -1 when the side keeps waiting.
#pragma once

int CstaAnsweredWaitForMediaCstaInfo(void* event, void* distributor);
int CstaAnsweredWaitForMediaTimeout(void* event, void* distributor);
// Multi-way call information (events 25, 26) while the answer waits: a
// blind transfer or a call transfer starts (ESTABLISHED first, then
// WaitTransferResp 26), a second call's completion or activation of a
// transfer (DELIVERED, ESTABLISHED; 6, the active transfer's state, or Idle
// 1 once a handover's ESR to the one-number service was reported); -1
// otherwise.
int CstaAnsweredWaitForMediaMWCInfo(void* event, void* distributor);
