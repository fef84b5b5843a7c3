// cSipInfoHandler: the INFO handling of a call. A call-engine FACILITY that
// belongs to it is sent on to the SIP side as an INFO request.
#pragma once

#include <cstdint>

class cSipContext;
struct sip_msg_struct_t;

class cSipInfoHandler
{
public:
    // A call-engine FACILITY for the call's INFO handling (the record's
    // message is the FACILITY): 0 when handled, 1 without a context.
    static int32_t handleUceFacilityMsg(sip_msg_struct_t* rec, cSipContext* ctx);
};
