// State 33 of both sides: answered, the ESTABLISHED held back until the
// media renegotiation ends (CSTA information of the renegotiation) or the
// 30,000 ms supervision timer runs out. Results: 6, or 8/9 when a hold
// happened meanwhile; -1 when the side keeps waiting.
#pragma once

int CstaAnsweredWaitForMediaCstaInfo(void* event, void* distributor);
int CstaAnsweredWaitForMediaTimeout(void* event, void* distributor);
