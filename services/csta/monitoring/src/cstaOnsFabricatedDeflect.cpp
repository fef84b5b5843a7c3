// The DEFLECT requests a B side fabricates for the inbound one-number
// service when a handover or a recall goes to a one-number device.
#include <cstring>
#include <memory>
#include <string>

#include "CstaEnums.h"
#include "CstaInfo.h"
#include "CstaOnsFabricatedDeflect.h"
#include "CstaPcData.h"
#include "CstaServiceRequests.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "SvcUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaOnsFabricatedDeflect";
constexpr int32_t kFdRedirectReasonHandover = 5;

// Raises the one-number-service DEFLECT with `destination` for the side
// given (0 leaves the side unwritten) and an empty translation reply; false
// when no event could be taken or queued.
bool fdRaise(void* distributor, int32_t side, const sUceGenericAddressElement& destination)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!d)
        return false;
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = CSTAINFO_TYPE_ONS_REQUEST;
    info->m_side = side;
    auto data = std::make_unique<sCstaOnsRequestData>();
    std::memset(static_cast<void*>(data.get()), 0, sizeof *data);
    data->m_request = CSTA_REQ_DEFLECT;
    data->m_destination = destination;
    const auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
    static_assert(sizeof(XLA::XlaTransReplyMsg) <= sizeof data->m_transReply.m_reply);
    std::memcpy(data->m_transReply.m_reply, static_cast<const void*>(reply.get()), sizeof *reply);
    static_assert(sizeof(sCstaOnsRequestData) <= sizeof info->m_data);
    std::memcpy(info->m_data, data.get(), sizeof *data);
    UceEventHandle<UceCallEvent> handle;
    if (!handle.get())
        return false;
    handle->set_event_id(EvUCECstaInfo);
    handle->set_owner_model_id(CSTA_ONS_INBOUND_MODEL_ID);
    handle->set_data(*info);
    return handle.raise_event_on_distr(d) == 0;
}
}  // namespace

bool CstaFabricateDeflectToHandoverOnd(void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    cUceSetup* setup = nullptr;
    if (UceRWcontext && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup &&
        svcUtility::isHandoverToRemoteOnd(setup))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaFabricateDeflectToHandoverOnd: Setting Redirecting party in UCE ctx for Handover "
                                    "to sipNNI or sipQ OND");
        cMsgSubDn subscriber{};
        subscriber.setDn(side->m_device[CSTA_B_PARTY].deviceID.getDn());
        svcUtility::setRedirInfoForSubs(subscriber, kFdRedirectReasonHandover, false);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaFabricateDeflectToHandoverOnd: Bypassing offered, constructing CstaInfo.");
    sUceGenericAddressElement destination;
    destination.init();
    if (side->m_remoteAddr.isOnsOnd)
        destination.set(std::string(side->m_remoteAddr.getOnd(false)));
    if (!fdRaise(distributor, 1, destination))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaFabricateDeflectToHandoverOnd: CstaInfo event not raised.");
        return false;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaFabricateDeflectToHandoverOnd: CstaInfo event sent to ONSB.");
    return true;
}

bool CstaFabricateDeflectToRecalledOnd(void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaFabricateDeflectToRecalledOnd: Bypassing offered, constructing CstaInfo event.");
    // The recalled OND, kept from the recall's SETUP. Without one the
    // deflect goes with an empty destination: the inbound one-number
    // service decides what becomes of the call.
    sUceGenericAddressElement destination;
    destination.init();
    if (!g_pCstaSvcCommonCtx || g_pCstaSvcCommonCtx->m_ondB_orig_dialable.isNull())
        CSTA_FAIL(CSTA_LVL_WARN, "CstaFabricateDeflectToRecalledOnd: No OND to recall.");
    else
        destination = g_pCstaSvcCommonCtx->m_ondB_orig_dialable;
    if (!fdRaise(distributor, 0, destination))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaFabricateDeflectToRecalledOnd: CstaInfo event not raised.");
        return false;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaFabricateDeflectToRecalledOnd: CstaInfo event sent to ONSB.");
    return true;
}
