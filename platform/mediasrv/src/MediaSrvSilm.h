// The requests of the silent-monitoring services (models 68, 69, 197, 198,
// 222-226, 244): their conference circuits (as the conference shell's, see
// MediaSrvCircuit.h), intercepts and monitoring tones played to the call
// or to a port, signals cleared, intercepts released, the announcement
// circuit modified and digits collected. Every item is recorded; each that
// asks for an answer (byte 12) gets event 48 for its requesting model at
// once: completed and successful, with the item's service index.
#pragma once

#include <cstdint>

class UceDistributor;

namespace MediaSrv
{
// Most items of one silent-monitoring request (a composite stop carries 3,
// a composite may carry 4).
constexpr int32_t SILM_MAX_ITEMS = 4;
// The item at `item` comes from a silent-monitoring service.
bool isSilmRequest(const uint8_t* item);
void takeSilmRequest(const uint8_t* item, UceDistributor* d);
} // namespace MediaSrv
