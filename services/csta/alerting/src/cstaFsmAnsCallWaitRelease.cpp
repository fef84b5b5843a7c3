// CstaBAnsCallWaitRelease: the old B leg of an application's ANSWERCALL is
// being released; the new set-up follows.
#include "CstaAnswerCall.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmAnsCallWaitRelease";
// Bit 28 of the SETUP's indication word: the calling-identity services
// filled in the displays.
constexpr uint64_t kSetupDisplaysFilled = 1ull << 28;
}  // namespace

int CstaBAnsCallWaitReleaseReleaseReqS(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallWaitReleaseReleaseReqS.");
    cUceSetup* setup = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBAnsCallWaitReleaseReleaseReqS: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The calling-identity services fill the displays in again.
    setup->m_displayInfo.init();
    setup->m_existingMsgParameters &= ~kSetupDisplaysFilled;
    return CSTA_B_ANS_CALL_IN_PROGRESS;
}
