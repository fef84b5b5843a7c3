// The barge-in supervisor's model (silmsupBargeInModel.h).
#include "silmsupBargeInModel.h"

#include "SilmNames.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "silmsupModelDriver.h"

namespace silmService
{
template class cSilmSupModelDriver<sSilmBiModel>;

cSilmSvcModel* SilmSupCreateBargeInModel()
{
    return new cSilmBargeInModel();
}
}  // namespace silmService
