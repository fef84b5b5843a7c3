// The log-on and log-off machine: its table, names and the two do-nothing
// handlers.
#include "AhdFsm.h"
#include "SvcMsUtil.h"

#include <cstring>

namespace
{
// Both handlers return -1, so neither moves the machine out of this state; initiate() does that by
// setting the state itself.
constexpr sStateEvent AHDIdleTbl[] = {
    {EvAHDNull, AHDhandleNull},
    {EvAHDUnexpected, AHDhandleUnexpected},
};
constexpr sStateEvent AHDWaitForRoutingResponseTbl[] = {
    {EvAHDNull, AHDhandleNull},
    {EvAHDRoutingResponse, AHDhandleRoutingResponse},
    {EvDHDRoutingResponse, AHDhandleRoutingResponse},
    {EvAHDUnexpected, AHDhandleUnexpected},
};
// The only state with entries for time-outs, media-server answers and the caller's release.
constexpr sStateEvent AHDWaitForMediaServerTbl[] = {
    {EvAHDNull, AHDhandleNull},
    {EvAHDMediaSrvrResp, AHDhandleMediaServerResp},
    {EvDHDMediaSrvrResp, AHDhandleMediaServerResp},
    {EvAHDTimeOut, AHDhandleMediaSrvrTimeOut},
    {EvDHDTimeOut, AHDhandleMediaSrvrTimeOut},
    {EvAHDReleaseReqA, AHDhandleReleaseEvent},
    {EvAHDUnexpected, AHDhandleUnexpected},
};
// The awaited routing response has no entry: cAhdSvcModelBase::handle_preprocess catches it in
// this state and starts the forwarding without the machine.
constexpr sStateEvent AHDWaitForCfvRoutingResponseTbl[] = {
    {EvAHDNull, AHDhandleNull},
    {EvAHDUnexpected, AHDhandleUnexpected},
};
constexpr sStateEvent AHDStateTable[] = {
    {AHDIdle, AHDIdleTbl},
    {AHDWtForRoutingResponse, AHDWaitForRoutingResponseTbl},
    {AHDWtForMediaServerResp, AHDWaitForMediaServerTbl},
    {AHDWtForCfvRoutingResponse, AHDWaitForCfvRoutingResponseTbl},
};
// A table that stateTableIsValid rejects stops the build.
static_assert(stateTableIsValid(AHDStateTable, AHD_STATE_COUNT, AHD_EVENT_COUNT, EvAHDUnexpected));
} // namespace

const cStateEventMachine AHDFSM(AHDStateTable, AHD_STATE_COUNT, AHD_EVENT_COUNT, EvAHDUnexpected);

const char* AHDStateIdToStr(short state)
{
    switch (state) {
    case AHDIdle: return "AHDIdle";
    case AHDWtForRoutingResponse: return "AHDWtForRoutingResponse";
    case AHDWtForMediaServerResp: return "AHDWtForMediaServerResp";
    case AHDWtForCfvRoutingResponse: return "AHDWtForCfvRoutingResponse";
    default: return "UNKNOWN State";
    }
}

// The event must hold an sSvcMsResponse, since its data is copied without a look at the event id.
// Odd indexes from 1 to 11 are log-on, everything else log-off: 3 gives AHD_SVC_ID; 4, 12 and 13
// give DHD_SVC_ID.
uceModelID_t getAHDModelId(void* event)
{
    const auto* ev = static_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    sSvcMsResponse resp;
    std::memcpy(&resp, ev->get_data(), sizeof resp);
    const int32_t index = resp.m_resp.m_serviceIndex;
    return (index >= 1 && index <= 11 && index % 2 == 1) ? AHD_SVC_ID : DHD_SVC_ID;
}

int AHDhandleNull(void*, void*)
{
    AHD_TRACE(6, "AHD::AHDhandleNull: Null event, do nothing");
    // A negative result makes process() keep the state, where 0 would end the service.
    return -1;
}

int AHDhandleUnexpected(void*, void*)
{
    AHD_TRACE(6, "AHD::AHDhandleUnexpected: Unexpected event, do nothing");
    return -1;
}
