// The phones' transfers of the call-transfer service (see CtSvcPhone.h).
#include "CtSvcPhone.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "CtSvc.h"
#include "CtSvcEngine.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMultiWayCallInfo.h"
#include "VytCtx.h"
#include "cUceRWCallContext.h"

namespace CTSVC
{
namespace
{
// Each first call where a phone's transfer runs, by the call's name: D1's
// side and, once it exists, the second call (a stand-in keeps them in the
// process, as it does its other records).
struct sPhoneTransfer
{
    int32_t m_d1 = 0;
    sCommonContextId m_second{};
};
std::map<std::string, sPhoneTransfer> g_phoneTransfers;
}  // namespace

void notePhoneTransfer(const sCommonContextId& first, int32_t d1) { g_phoneTransfers[nameKey(first)] = {d1, {}}; }

void notePhoneSecondCall(const sCommonContextId& first, const sCommonContextId& second)
{
    const auto it = g_phoneTransfers.find(nameKey(first));
    if (it != g_phoneTransfers.end())
        it->second.m_second = second;
}

bool phoneTransferOf(const sCommonContextId& first, int32_t& d1)
{
    const auto it = g_phoneTransfers.find(nameKey(first));
    if (it == g_phoneTransfers.end())
        return false;
    d1 = it->second.m_d1;
    return true;
}

int phoneGivesUp(uceModelID_t owner, UceDistributor* /*d*/)
{
    const auto it = g_phoneTransfers.find(nameKey(UceCurrCtxname));
    if (it == g_phoneTransfers.end() || it->second.m_d1 != (owner == 1 ? 0 : 1))
        return 0;
    const sCommonContextId second = it->second.m_second;
    g_phoneTransfers.erase(it);
    if (!legNamed(second))
        return 1;
    // The second call ends as on a hand-over cancel: towards the target
    // only, D2 stays here.
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    msg->m_destContext = second;
    // No sender context: a second call that ended meanwhile would answer
    // with a RELEASE towards it (see buildSecondCallReport).
    msg->m_sourceContext.setNull();
    msg->m_sourceAliasName.set(My_alias_with_backup);
    msg->m_callSide = 0;
    msg->m_info.m_multiWayCallInfoType = UCE_MWCI_CANCEL_HANDOVER;
    CT_TRACE(4, "CT(%s): the transferring phone gave up waiting, the second call %s is cancelled",
             ctxText(UceCurrCtxname).c_str(), ctxText(second).c_str());
    sendToEngine(*msg, cUceMultiWayCallInfo::kFixedLength);
    return 1;
}

void forgetPhoneTransfer(const sCommonContextId& first) { g_phoneTransfers.erase(nameKey(first)); }

void tellPhone(UceDistributor* d, int32_t d1, int32_t type, int32_t cause, int32_t sipCode)
{
    // The half call of D1's side sends to its leg what the other side
    // passes on to it: A's hears it from B (event of model 1), B's from A.
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(d1 == 0 ? EvUCEMWCInfoB : EvUCEMWCInfoA);
    h->set_owner_model_id(d1 == 0 ? 1 : 2);
    sUceMWCInfo info{};
    info.m_multiWayCallInfoType = type;
    info.m_mwciSpeData.m_transferFailure.m_causeValue = cause;
    info.m_mwciSpeData.m_transferFailure.m_sipResponseCode = sipCode;
    std::memcpy(h->get_data(), &info, sizeof info);
    CT_TRACE(4, "CT(%s): %s (cause %d) to the transferring party's side %d", ctxToStr(UceCurrCtxname),
             mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)), cause, d1);
    if (h.raise_event_on_distr(d) != 0)
        CT_TRACE(2, "CT(%s): the transfer's outcome could not be raised", ctxToStr(UceCurrCtxname));
}

void tellPhoneSuccess(int32_t d1)
{
    // Straight to the leg: the leg takes the success as the end of its part
    // of the call (it answers the REFER, sends the BYE and acknowledges the
    // release the success stands for), so the call hands the leg over and
    // its release sends nothing more there.
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    msg->m_sourceContext = UceCurrCtxname;
    UceRWcontext->getLegContextID(d1, msg->m_destContext);
    msg->m_sourceAliasName.set(My_alias_with_backup);
    msg->m_callSide = d1;
    msg->m_info.m_smType = UceRWcontext->getLegSignalingManagerType(d1);
    msg->m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_SUCCESS;
    CT_TRACE(4, "CT(%s): UCE_MWCI_CALL_TRANSFER_SUCCESS to the transferring party's leg (side %d)",
             ctxToStr(UceCurrCtxname), d1);
    if (uceSendToLeg(d1, msg.get(), msg->sendLength(), "UceMwcInfo", "ctsvc", 3) != 0)
        CT_TRACE(2, "CT(%s): the transfer's success could not be sent to side %d", ctxToStr(UceCurrCtxname), d1);
    uceHandOverLeg(d1);
}

int phoneFailureArrives(uceModelID_t owner, UceDistributor* d)
{
    int32_t d1 = 0;
    int32_t cause = 0;
    int32_t sipCode = 0;
    if (!phoneTransferOf(UceCurrCtxname, d1) || d1 != (owner == 1 ? 0 : 1) ||
        !readPhoneFailure(eventData(d), UCE_EVENT_DATA_SIZE, cause, sipCode))
        return 0;
    forgetPhoneTransfer(UceCurrCtxname);
    tellPhone(d, d1, UCE_MWCI_CALL_TRANSFER_FAIL, cause, sipCode);
    return 1;
}
}  // namespace CTSVC
