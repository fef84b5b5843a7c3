// The call characteristics of a call: a bit map in the common block, kept
// for the call and recomputed for every event just before it is completed.
#pragma once

#include <cstdint>

class cCstaEventElement;
struct cUceSetup;

enum eCallCharacteristicsType : int32_t
{
    CC_NONE = 0,
    CC_ACDCALL = 1,
    CC_LOWPRIORITYCALL = 2,
    CC_PRIORITYCALL = 4,
    CC_HIGHPRIORITYCALL = 8,
    CC_MAINTAINANCECAL = 16,
    CC_DIRECTAGENT = 32,
    CC_ASSISTCALL = 64,
    CC_VOICEUNITCALL = 128,
    CC_PRIVATECALL = 256,
    CC_PERSONALCALL = 512,
    CC_SENSITIVECALL = 1024,
    CC_CONFIDENTIALCALL = 2048,
    CC_ENCRYPTEDCALL = 4096,
};

// OR in / clear bits of 0..0x1FFF; other values change nothing (traced).
void SetCallCharacteristics(int32_t bits);
void UnSetCallCharacteristics(int32_t bits);
// Recomputes the map for the event being completed.
void CstaSetCallCharacteristics(int32_t event, const cCstaEventElement* element, int32_t cause);
// The SETUP is a direct call (service call type 0x10).
bool IsDirectCall(const cUceSetup* setup);
