// The hunt-group record that the hunt-group service sends as CSTA
// information, applied to the side's device roles and flags, and the
// hunt-group queries.
#include <cstring>
#include <string>

#include "CstaCallInfo.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SdalSvcData.h"
#include "SvcCstaUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "XlaEpInfo.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaMlhgFunctions";
constexpr size_t kMlhgCopied = sizeof(sCstaMLHGData) - 1;  // the last byte stays 0
constexpr size_t kMlhgNumberMax = 127;

void mlhgFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void setRole(int32_t role, const char* number)
{
    cMsgSubDn dn;
    dn.setDn(number);
    CstaSetDeviceInfo(role, dn, nullptr, nullptr);
}

// The common steps of both forms. `eventForm`: the destination's display is
// taken from its translation and the manual-queue mark may be cleared.
void applyMlhg(sCstaaPcSpecificData& side, sCstaMLHGData& data, bool eventForm)
{
    data.m_newDestination[sizeof data.m_newDestination - 1] = '\0';
    const std::string pilot(data.m_pilotDn.getDn());
    setRole(CSTA_ROUTING_DEVICE, pilot.c_str());
    const int32_t action = data.m_MLHGAction;
    if (action != MLHG_ACTION_DEQUEUE_NONMLHG && action != MLHG_ACTION_DEQUEUE_OND)
        setRole(CSTA_ROUTING_DEST, data.m_newDestination);
    if (action == MLHG_ACTION_QUEUE_OVERFLOW || action == MLHG_ACTION_NIGHTSVC_MANUAL)
    {
        // The overflow or night-service target is shown as the translation
        // presents it.
        XLA::XlaTransReplyMsg reply;
        sUceDisplayInfo display;
        display.init();
        const std::string dn(side.m_device[CSTA_ROUTING_DEST].deviceID.getDn());
        CstaTranslateDNForFQN(dn.c_str(), reply, display, false, CSTA_LAST_DEVICE);
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, display.m_number, nullptr, false);
        if (eventForm)
            CstaGetForwardedToDisplayInfo(reply, side.m_device[CSTA_ROUTING_DEST].m_display);
    }
    char bOnd[129] = {};
    side.m_device[CSTA_B_PARTY].OND.getFQNorURI(bOnd, sizeof bOnd);
    const bool bOndIsPilot = bOnd[0] != '\0' && svcUtility::CheckForMLHGPilot(bOnd);
    if (action == MLHG_ACTION_QUEUE_MANUAL && !bOndIsPilot)
    {
        mlhgFlags(side, CSTA_QUEUE_MANUAL_MODE, 0);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: Set CSTA_QUEUE_MANUAL_MODE");
    }
    else if (eventForm && (action == MLHG_ACTION_QUEUE || action == MLHG_ACTION_REQUEUE ||
                           action == MLHG_ACTION_HUNT || action == MLHG_ACTION_QUEUE_OVERFLOW ||
                           action == MLHG_ACTION_NIGHTSVC_AUTOMATIC))
    {
        mlhgFlags(side, 0, CSTA_QUEUE_MANUAL_MODE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: UnSet CSTA_QUEUE_MANUAL_MODE");
    }
    side.m_mlhgAction = action;
    auto traceData = [&] {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: MLHGAction=%s, IsMLHGMember=%s, PilotDN=%s, NewDestination=%s",
                   CstaMlhgActionToStr(action), data.m_isMLHGMember ? "TRUE" : "FALSE", pilot.c_str(),
                   side.m_device[CSTA_ROUTING_DEST].deviceID.m_dn);
    };
    if (eventForm)
        traceData();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: Clearing CSTA_DEFLECT.");
    mlhgFlags(side, 0, CSTA_DEFLECT);
    mlhgFlags(side, 0, CSTA_YRVO_AUTOPILOT_HUNT_AGT);
    mlhgFlags(side, 0, CSTA_YRVO_PREFER_DESK_HUNT_AGT);
    if (!eventForm)
    {
        side.m_mlhgAction = action;
        traceData();
    }
    const std::string destination(side.m_device[CSTA_ROUTING_DEST].deviceID.getDn());
    if (!destination.empty() && IsCstaActive(destination))
    {
        SDAL::sCstaSvcData record;
        uceSetText(record.m_hdr.m_dn, sizeof record.m_hdr.m_dn, destination.substr(0, SDAL::SDAL_DN_SIZE - 1));
        record.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_CSTA;
        const int rc = SDAL::SdalSvcDataModifier::readCstaServiceData(record);
        if (rc == SDAL::SDAL_OK)
        {
            side.m_phoneType = record.m_phoneType;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: CSTA PhoneType=%d for routing destination=%s.",
                       side.m_phoneType, destination.c_str());
        }
        else if (UceRWcontext && UceRWcontext->getCallTraceId() != 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: readServiceData failed (%s), RC=%d, DN=%s.",
                       CstaCtxToStr(&UceCurrCtxname), rc, destination.c_str());
    }
}
}  // namespace

int CstaGetMlhgInfo(sCstaMLHGData& out, void* distributor)
{
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!d)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: pDistributor NULL.");
        return CSTA_MLHG_NO_DISTRIBUTOR;
    }
    auto* event = dynamic_cast<UceCallEvent*>(d->get_current_event());
    if (!event)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: pCstaInfoEvent NULL.");
        return CSTA_MLHG_NO_EVENT;
    }
    int32_t kind = 0;
    std::memcpy(&kind, event->get_data(), sizeof kind);
    if (kind != CSTAINFO_TYPE_MLHG)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: CSTAInfo not from MLHG.");
        return CSTA_MLHG_NOT_MLHG;
    }
    std::memcpy(static_cast<void*>(&out), event->get_data() + offsetof(sCstaInfoData, m_data), kMlhgCopied);
    if (g_pCstaSvcCtx)
        applyMlhg(*g_pCstaSvcCtx, out, true);
    return CSTA_MLHG_OK;
}

void CstaGetMlhgInfo(sCstaMLHGData& out, const sCstaInfoData* info)
{
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    if (!info || !g_pCstaSvcCtx)
        return;
    std::memcpy(static_cast<void*>(&out), info->m_data, kMlhgCopied);
    applyMlhg(*g_pCstaSvcCtx, out, false);
}

bool CstaIsACDCallDistributionDevice(const std::string& device, bool fromCallContext)
{
    if (device.empty())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsACDCallDistributionDevice: Input device is empty");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsACDCallDistributionDevice: Input device = %s", device.c_str());
    XLA::XlaEpInfoRequestMsg request;
    XLA::XlaEpInfoReplyMsg reply;
    if (!fromCallContext)
        request.addAlias(device.substr(0, kMlhgNumberMax).c_str());
    else
    {
        sUceDisplayInfo internal;
        internal.init();
        if (!UceRWcontext || !UceRWcontext->getInternalDisplay(internal, 1))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsACDCallDistributionDevice: getInternalDisplay failure.");
            return false;
        }
        request.m_epId = internal.m_number.m_endpointId;
    }
    uceSetText(request.m_requester, sizeof request.m_requester, My_alias_with_backup);
    if (XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == 0 &&
        (reply.m_attributes4 & XLA::EP_ATTR4_ACD_CALL_DISTRIBUTION))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsACDCallDistributionDevice: The input device is an ACD Call Distribution one.");
        return true;
    }
    return false;
}

int CstaGetMlhgTermType(int endpointType)
{
    switch (endpointType)
    {
    case 0:
    case 1:
        return 3;
    case 3:
        return 2;
    case -3:
    case -2:
    case -1:
    case 2:
    case 4:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgTermTyp: Invalid type.");
        return 0;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgTermType: Undefined type.");
        return 0;
    }
}
