// Handlers of the outgoing half-call machine that live outside the model's
// own file: media information, multi-way call information and facility.
// Each takes (event, distributor) as the state-event engine passes them and
// sets the OTS state itself; the int result is not used.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace ots
{
#define UCE_OTS_HANDLER(name) int name(void* event, void* distributor)
UCE_OTS_HANDLER(handleOtsUceMediaInfoA_common);
UCE_OTS_HANDLER(owa_HandleUceMediaInfoB_o);
UCE_OTS_HANDLER(osc_HandleUceMediaInfoB_o);
UCE_OTS_HANDLER(osc_HandleUceMWCInfoA_o);
UCE_OTS_HANDLER(osc_HandleUceMWCInfoB_o);
UCE_OTS_HANDLER(handleOtsUceFacilityA);
UCE_OTS_HANDLER(handleOtsUceFacilityB);
// The set-up in OtsIdle, run again when a new SDP offer completes it.
UCE_OTS_HANDLER(oi_HandleOtsUceSetup_o_common);
#undef UCE_OTS_HANDLER
} // namespace ots

class UceCallEvent;
class UceDistributor;
// Asks the media server (model 58) to let the call go: one release action
// of the outgoing half call for each code, of `kind`.
void otsReleaseMediaServer(UceDistributor* d, std::initializer_list<int32_t> codes, int32_t kind);
// Shared bridged appearances (while the switch-wide setting is on): the
// call's call-data rows removed (traced with the handler's name), or one row
// added or removed as the B side's INFORMATION says.
void otsRemoveCallData(const char* handler);
void otsUpdateCallData(const UceCallEvent* event);
