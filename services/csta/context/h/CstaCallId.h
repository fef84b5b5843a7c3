// Reported call ids of a call and the transfer device id of the side being
// processed. A reported call id differs from a call-engine context id only
// in the first byte of its name.
#pragma once

#include <cstdint>

#include "UceBaseMsg.h"

enum eCstaDeviceId : int32_t
{
    CSTA_DEVICE_NONE = 0,
    CSTA_DEVICE_D1 = 1,  // transferring device
    CSTA_DEVICE_D2 = 2,  // first partner
    CSTA_DEVICE_D3 = 3,  // second partner
};

// The next id of a call: first byte + 1, never 0 (255 gives 1).
sCommonContextId CstaGenerateCallId(sCommonContextId id);
void CstaGenerateTransferCallId(sCommonContextId base, int conversion);
void CstaGenerateTransferCallIdBeforeSetup(sCommonContextId base, int conversion);
void CstaGeneratePathReplacementCallId(sCommonContextId id, int32_t model);
int32_t CstaGetDeviceId();
