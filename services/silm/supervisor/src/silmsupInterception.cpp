// The lawful interception of a supervisor's side after its escalation
// (silmsupInterception.h).
#include "silmsupInterception.h"

#include "LiSubjects.h"
#include "SilmServiceHelpers.h"
#include "SilmTrace.h"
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
}  // namespace silmService
