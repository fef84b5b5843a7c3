// Releases and CSTA requests of a call whose services context this engine
// cannot fetch (the backup engine took the call over): a scratch side block
// is rebuilt from the call-detail record and the current message; a
// ClearConnection releases the call, every other request is refused, and a
// release sends the one ConnectionCleared that ends the call's monitoring.
#pragma once

#include <cstdint>

class UceEvent;
class UceDistributor;
struct sCstaaPcSpecificData;
struct sCstaDeviceInfo;

// Release events 13-16: 1 when the side's ConnectionCleared was handled (the
// side ends), -1 when nothing was done.
int CstaProcessEvtInFailover(int32_t side, UceEvent* event, UceDistributor* distributor, int16_t state);
// A CSTA request (event 30): answered; always 1.
int CstaProcessCstaRequestFailover(int32_t side, UceEvent* event, UceDistributor* distributor, int16_t state);
int CstaInitContextInFailover(int32_t side, sCstaaPcSpecificData* block, UceDistributor* distributor, int16_t state,
                              int16_t event);
bool CstaClearConnReqInFailover(sCstaaPcSpecificData& block, UceDistributor* distributor);
void CstaInvalidReqInFailover(sCstaaPcSpecificData& block, UceDistributor* distributor);
void CstaSendConnClearedEvtInFailover(const sCstaDeviceInfo& device, int32_t side, int32_t releasingSide);
