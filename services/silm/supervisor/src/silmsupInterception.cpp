// The lawful interception of a supervisor's side after its escalation
// (silmsupInterception.h).
#include "silmsupInterception.h"

#include <string>

#include "LiSubjects.h"
#include "SilmCallData.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace silmService
{
bool SilmSupStartInterceptionOfSideA(UceDistributor* distributor, bool markCall)
{
    if (!svcUtility::isCallsideCaleaSubject(0)) return false;
    if (markCall && UceRWcontext != nullptr) UceRWcontext->setStatusIndication2(SILM_SUP_IND2_SIDE_A_INTERCEPTED);
    SilmTraceInfo("A side is subject. Initiate CALEA model");
    if (!SilmStartUceService(distributor, LI_INTERCEPTION_SERVICE))
        SilmTraceError("The interception service of the supervisor's side could not be started");
    return true;
}

bool SilmSupStartAgentServiceOnOwnCall(const sSilmSupervisorCommon& sup)
{
    // Side A's selected number alone: a call without one (no subscriber's
    // phone) is not an agent's call.
    cMsgSubDn selected;
    selected.setDnNull();
    if (UceRWcontext == nullptr || UceRWcontext->getSelectedDn(selected, 0) == 0 || selected.isNull() ||
        !SilmIsAgentSvcAssignedToDn(std::string(selected.getDn()).c_str()))
        return false;
    SilmTraceInfo("Supervisor has Agent svc assigned.Starting CSILMAG...");
    SilmSupSendStartAgentNotification(sup);
    return true;
}

void SilmSupSendStartAgentNotification(const sSilmSupervisorCommon& sup)
{
    cSilmNotificationEv start;
    start.populate(sup.m_bargeInConfSsalId, sup.m_bargeInConfConnectionId);
    start.setDestination(CSILMAG_model_id, UceCurrCtxname, My_alias_with_backup);
    if (SilmMWCIInterface::send(start) != SILM_RC_SUCCESS) SilmTraceError("Cannot send startAgentMsg.");
}
}  // namespace silmService
