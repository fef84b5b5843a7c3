// cSipDLPInterface: the ENUM/DLP look-up of an outgoing call's SETUP.
#pragma once

#include <cstdint>

class cSipContext;
struct cUceSetup;

class cSipDLPInterface
{
public:
    // Whether the SETUP must wait for an ENUM look-up: 1 without a SETUP; 0
    // when its connect address is no ENUM query address (type 3); 7 when the
    // look-up has started and the call waits for its answer; any other value
    // on failure (the caller releases the call).
    int32_t isEnumQuery(cUceSetup* setup, cSipContext* ctx);
};
