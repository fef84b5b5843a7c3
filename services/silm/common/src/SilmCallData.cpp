// Reading the call engine's per-call data for the monitoring services.
#include "SilmCallData.h"

#include <cstring>
#include <string>

#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcBridgeUtility.h"
#include "SvcOneNumberDevice.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
// The current call event when it is one of `ids`; traces as its getter names.
const UceCallEvent* currentEvent(UceDistributor* distributor, const char* getter, std::initializer_list<int> ids)
{
    if (distributor == nullptr) {
        SilmTraceError("%s: Failed retrieving pDistributor.", getter);
        return nullptr;
    }
    const UceEvent* ev = distributor->get_current_event();
    if (ev == nullptr) {
        SilmTraceError("%s: Failed retrieving current event.", getter);
        return nullptr;
    }
    for (int id : ids)
        if (ev->get_event_id() == id) return dynamic_cast<const UceCallEvent*>(ev);
    SilmTraceWarning("%s: Invalid event Id=%d.", getter, static_cast<int>(ev->get_event_id()));
    return nullptr;
}

template <class T>
bool copyOut(const UceCallEvent* ev, T& out)
{
    if (ev == nullptr) return false;
    std::memcpy(static_cast<void*>(&out), ev->get_data(), sizeof out);
    return true;
}
}  // namespace

bool SilmGetMWCInfoData(sUceMWCInfo& out, UceDistributor* distributor)
{
    const UceCallEvent* ev = currentEvent(distributor, "SilmGetMWCInfoData", {EvUCEMWCInfoA, EvUCEMWCInfoB});
    if (ev == nullptr) return false;
    size_t size = 0;
    const sUceMWCInfo* data = SilmGetMWCInfoData(ev, size);
    if (data == nullptr) return false;
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    std::memcpy(static_cast<void*>(&out), data, size);
    SilmTraceInfo("SilmGetMWCInfoData: Type=%s.",
                  mwciTypeToStr(static_cast<eMultiWayCallInfoType>(out.m_multiWayCallInfoType)));
    return true;
}

bool SilmGetCShellRespData(sUceCshResp& out, UceDistributor* distributor)
{
    if (!copyOut(currentEvent(distributor, "SilmGetCShellRespData", {93}), out)) return false;
    SilmTraceInfo("SilmGetCShellRespData: Data retrieved.");
    return true;
}

bool SilmGetCShellErrorData(sUceCshError& out, UceDistributor* distributor)
{
    return copyOut(currentEvent(distributor, "SilmGetCShellErrorData", {94}), out);
}

bool SilmGetBridgeRespData(::sUceBridgeResp& out, UceDistributor* distributor)
{
    if (!copyOut(currentEvent(distributor, "SilmGetBridgeRespData", {96}), out)) return false;
    SilmTraceInfo("SilmGetBridgeRespData: Data retrieved.");
    return true;
}

uceModelID_t SilmGetSupervisorModelFromMonitorType(int32_t monitorType)
{
    switch (monitorType) {
    case SILM_MONITOR_CONTINUOUS: return CSILM_CONT_model_id;
    case SILM_MONITOR_ON_DEMAND: return CSILM_OD_model_id;
    case SILM_MONITOR_BARGE_IN: return SILMC_BI_model_id;
    default: return 5;
    }
}

int32_t SilmGetMonitorTypeFromSupervisorModel(uceModelID_t model)
{
    switch (model) {
    case CSILM_CONT_model_id: return SILM_MONITOR_CONTINUOUS;
    case CSILM_OD_model_id: return SILM_MONITOR_ON_DEMAND;
    case SILMC_BI_model_id: return SILM_MONITOR_BARGE_IN;
    default: SilmTraceError("Unknown monitoring type"); return 0;
    }
}

int SilmGetCallSideByModelId(uceModelID_t model)
{
    return model == CSILMB_model_id ? 1 : 0;
}

uint32_t SilmGetServiceBitmapValueByModelId(uceModelID_t model)
{
    switch (model) {
    case CSILMA_model_id: return 0x4000;
    case CSILMB_model_id: return 0x8000;
    case SILMAB_API_BI_model_id:
    case SILMC_API_BI_model_id: return 0x80;
    default: return 0;
    }
}

int32_t SilmConvertRestartReasonToSuspendCause(int32_t reason)
{
    switch (reason) {
    case 2: return 6;
    case 3: return 5;
    case 4: return 4;
    default: return 0;
    }
}

int32_t SilmConvertSilmPortModeToMSConnMode(int32_t portMode)
{
    switch (portMode) {
    case 0: return 4;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

bool SilmGetCallSideByDn(const cMsgSubDn& number, int& side)
{
    if (UceRWcontext == nullptr) return false;
    const std::string wanted(number.getDn());
    const char* kSelected[] = {"GetCallSideByDn() - Matched A-side selected DN.",
                               "GetCallSideByDn() - Matched B-side selected DN."};
    for (int s : {0, 1}) {
        cMsgSubDn dn;
        dn.setDnNull();
        if (UceRWcontext->getSelectedDn(dn, s) != 0 && !dn.isNull() && std::string(dn.getDn()) == wanted) {
            SilmTraceInfo("%s", kSelected[s]);
            side = s;
            return true;
        }
    }
    // A one-number device names its side but is no subscriber of its own.
    const char* kOnd[] = {"GetCallSideByDn() - Matched A-side OND. Do not allow for ONS != OND",
                          "GetCallSideByDn() - Matched B-side OND. Do not allow for ONS != OND"};
    for (int s : {0, 1}) {
        char ond[200] = {};
        if (svcUtility::getOneNumberDevice(s, ond, sizeof ond) && !wanted.empty() && wanted == ond) {
            SilmTraceInfo("%s", kOnd[s]);
            side = s;
            return false;
        }
    }
    const char* kDisplay[] = {"GetCallSideByDn() - Matched A-side internal display number.",
                              "GetCallSideByDn() - Matched B-side internal display number."};
    for (int s : {0, 1}) {
        sUceDisplayInfo display{};
        if (UceRWcontext->getInternalDisplay(display, s) != 0 && !wanted.empty() &&
            std::string(display.m_number.m_numInfo.m_number.getDn()) == wanted) {
            SilmTraceInfo("%s", kDisplay[s]);
            side = s;
            return true;
        }
    }
    SilmTraceWarning("GetCallSideByDn() - Call side was NOT found.I am sorry.");
    return false;
}

bool SilmGetAgentSvcSide(UceDistributor* distributor, int& side)
{
    for (int s : {0, 1})
        if (SilmIsAgentSvcRunningForSide(distributor, s)) {
            side = s;
            return true;
        }
    return false;
}

uceModelID_t SilmGetPic(UceDistributor* distributor)
{
    if (distributor == nullptr) return 0;
    uceModelID_t model = 0;
    eUceEventID event = EvUCENull;
    distributor->getPIC(model, event);
    return model;
}

bool SilmGetAdjacentContext(sCommonContextId& context, char (&alias)[16], int side)
{
    if (UceRWcontext == nullptr || !SilmIsSideMerged(side)) return false;
    if (UceRWcontext->getLegContextID(side, context) != 0) return false;
    std::memset(alias, 0, sizeof alias);
    if (const char* a = UceRWcontext->getLegSignalingManagerAlias(side)) std::memcpy(alias, a, ::strnlen(a, 16));
    return true;
}

bool SilmGetAdjacentContext(sCommonContextId& context, char (&alias)[16])
{
    return SilmGetAdjacentContext(context, alias, 1) || SilmGetAdjacentContext(context, alias, 0);
}

bool SilmGetAdjacentContext(sCommonContextId& context, char (&alias)[16], const sCommonContextId& requesting)
{
    if (UceRWcontext == nullptr || !SilmIsIntermediateCallContext()) return false;
    for (int side : {0, 1}) {
        sCommonContextId leg{};
        if (UceRWcontext->getLegContextID(side, leg) != 0) continue;
        if (std::string(ctxToStr(requesting)) == ctxToStr(leg)) {
            const int other = 1 - side;
            if (!SilmGetAdjacentContext(context, alias, other)) return false;
            SilmTraceWarning(side == 0 ? "SilmGetAdjacentContext: Request from A side,returning B side ctx %s."
                                       : "SilmGetAdjacentContext: Request from B side,returning A side ctx %s.",
                             ctxToStr(context));
            return true;
        }
    }
    return false;
}

sSilmSendRecvInfo SilmSupervisorCtxGetAgentDest()
{
    if (m_gpSilmSupervisorContext == nullptr) return SilmNullSendRecvInfo;
    const sCSilmAgentInfo& agent = m_gpSilmSupervisorContext->sup().m_agentInfo;
    sSilmSendRecvInfo dest{};
    dest.m_model = agent.m_agentModel;
    dest.m_context = agent.m_agentContext;
    std::memcpy(dest.m_alias, agent.m_agentAlias, sizeof dest.m_alias);
    return dest;
}

bool SilmGetSubscriberDnByCallSide(sSilmSubDnInfo& numbers, sAssociatedDevice& device, int side)
{
    numbers = {};
    device.init();
    if (UceRWcontext == nullptr) return false;
    if (UceRWcontext->getAssociatedDevice(device, side) != 1) SilmTraceError("Cannot retrieve the associated device");
    cMsgSubDn selected;
    selected.setDnNull();
    if (UceRWcontext->getSelectedDn(selected, side) != 0 && !selected.isNull()) {
        numbers.m_subDn[0] = selected;
        cMsgSubDn prime;
        prime.setDnNull();
        if (UceRWcontext->getPrimeDn(prime, side) != 0 && !prime.isNull()) {
            numbers.m_subDn[1] = prime;
            const std::string text(prime.getDn());
            SilmTraceInfo("Prime Dn %s", text.c_str());
        }
        return true;
    }
    sUceDisplayInfo display{};
    if (UceRWcontext->getInternalDisplay(display, side) != 0) {
        numbers.m_subDn[0].setDn(display.m_number.m_numInfo.m_number.getDn());
        return true;
    }
    SilmTraceError("Unable to determing the DN.");
    return false;
}

bool SilmGetBufferedSetupMsg(cUceSetup*& setup)
{
    setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        SilmTraceError("SilmGetBufferedSetupMsg failed");
        setup = nullptr;
        return false;
    }
    return true;
}
}  // namespace silmService
