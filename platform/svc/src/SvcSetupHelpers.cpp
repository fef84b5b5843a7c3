// Helpers of the services library for the outgoing half call's SETUP.
#include "SvcSetupHelpers.h"

#include <cstring>

#include "XlaAnalyze.h"

namespace svcUtility
{
void setUceCtxLangId(int32_t) {}

bool ExternalCall(int32_t, bool) { return false; }

bool checkInternalCall(const char* forwardTo, const char*, int32_t, const xlaUtility::sXlaAddressAnalysis& analysis)
{
    return forwardTo != nullptr && forwardTo[0] != '\0' && analysis.m_onSwitch;
}

bool isBsideSIPNNIPrivNW() { return false; }
} // namespace svcUtility
