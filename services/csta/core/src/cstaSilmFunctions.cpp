// Silent-monitoring requests and the CSTA events of a monitoring
// arrangement.
#include <cstring>
#include <string>

#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaSilm.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"

namespace
{
constexpr const char* kSrc = "cstaSilmFunctions";
constexpr int32_t kCauseNormal = 2;
constexpr int32_t kCauseNormalClearing = 3;

bool emptyContext(const sCommonContextId& context) { return context.contextName[0] == 0; }

const char* actorName(int32_t acting)
{
    return acting == SILMON_MONITORED_DEVICE ? "Monitored" : "Other";
}

void traceActor(int32_t type, int32_t acting)
{
    const char* what = type == SILMON_TYPE_SILM_RESUME ? "RETRIEVE" : type == SILMON_TYPE_SILM_HOLD ? "HOLD" : "RELEASE";
    if (acting == SILMON_MONITORING_DEVICE)
    {
        if (type == SILMON_TYPE_SILM_RELEASE_ACK)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendSilmEvents:: Monitoring device did the RELEASE");
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendSilmEvents::Monitoring device did the %s", what);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendSilmEvents::%s device did the %s", actorName(acting), what);
}

// One event of the change to one device of the arrangement.
void sendOne(int32_t type, int32_t role, const sCommonContextId& context, bool acting)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    if (!IsCstaActive(std::string(side.m_device[role].deviceID.getDn())))
        return;
    side.m_silmMonitoringContext = context;
    CstaSetDeviceInfo(CSTA_SILM_PARTICIPANT, role);
    const int32_t reporting = side.m_localSide;
    switch (type)
    {
    case SILMON_TYPE_SILM_RESUME:
    {
        side.m_currentCstaCause = kCauseNormal;
        cCstaEvtRetrievedForSilm event(reporting, context);
        event.sendCstaEventMsg(CSTA_STATE_CONNECTED);
        break;
    }
    case SILMON_TYPE_SILM_RELEASE_ACK:
    {
        side.m_currentCstaCause = kCauseNormalClearing;
        cCstaEvtConnectionClearedForSilm event(reporting, context);
        event.sendCstaEventMsg(acting ? CSTA_STATE_NULL : CSTA_STATE_CONNECTED);
        break;
    }
    case SILMON_TYPE_SILM_HOLD:
    {
        side.m_currentCstaCause = kCauseNormal;
        cCstaEvtHeldForSilm event(reporting, context);
        event.sendCstaEventMsg(acting ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED);
        break;
    }
    default:
        break;
    }
}
}  // namespace

void CstaSendReqToSILM(UceDistributor* distributor, int32_t silMonInfoType)
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !distributor)
        return;
    sCstaInfoData info{};
    info.m_CstaInfoType = CSTAINFO_TYPE_SILENT_MONITOR;
    const sCstaSilMonInfo silm{silMonInfoType, side->m_localSide};
    std::memcpy(info.m_data, &silm, sizeof silm);
    int32_t model = 0;
    if (!CstaGetSilmModelID(side->m_monitoringType, distributor, model))
        return;
    UceEventHandle<UceCallEvent> handle;
    handle->set_event_id(EvUCECstaInfo);
    handle->write_data(0, &info, sizeof info);
    handle->set_owner_model_id(static_cast<uceModelID_t>(model));
    handle.raise_event_on_distr(distributor);
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaSendReqToSILM - EvUCECstaInfo event sent to %s.", CstaSilmModelIDToStr(model));
}

int CstaSendSilmEvents(sCstaSilMonData& data)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    const int32_t type = data.m_silMonInfoType;
    if (!side)
        return 0;
    // The data is made ready for every type; only a hold, a resume and an
    // acknowledged release are reported to the devices.
    if (emptyContext(data.m_context3))
        data.m_context3 = data.m_context2;
    CstaSetDeviceInfo(CSTA_ACTIVE, side->m_localParty);
    if (type != SILMON_TYPE_SILM_HOLD && type != SILMON_TYPE_SILM_RESUME && type != SILMON_TYPE_SILM_RELEASE_ACK)
        return 0;
    const int32_t local = side->m_localParty;
    const int32_t remote = side->m_remoteParty;
    struct sTarget
    {
        int32_t role;
        const sCommonContextId* context;
        bool acting;
    };
    sTarget targets[3];
    switch (data.m_actingDevice)
    {
    case SILMON_MONITORING_DEVICE:
        targets[0] = {CSTA_NEW_DESTINATION, &data.m_context3, false};
        targets[1] = {remote, &data.m_context2, false};
        targets[2] = {local, &data.m_context1, true};
        break;
    case SILMON_MONITORED_DEVICE:
        targets[0] = {remote, &data.m_context3, false};
        targets[1] = {local, &data.m_context2, true};
        targets[2] = {CSTA_MONITORING_DEVICE, &data.m_context1, false};
        break;
    default:
        targets[0] = {local, &data.m_context3, true};
        targets[1] = {remote, &data.m_context2, false};
        targets[2] = {CSTA_MONITORING_DEVICE, &data.m_context1, false};
        break;
    }
    traceActor(type, data.m_actingDevice);
    for (const sTarget& target : targets)
        if (CstaIsValidRole(target.role))
            sendOne(type, target.role, *target.context, target.acting);
    return 1;
}
