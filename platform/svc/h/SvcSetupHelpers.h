// Helpers of the services library that the outgoing half call calls while
// it builds the SETUP for the B side. This node runs none of the services
// these answers would come from (language selection, hot desking, private
// networks), so those give the "not applicable" answer named with them.
#pragma once

#include <cstdint>

namespace xlaUtility
{
struct sXlaAddressAnalysis;
}

namespace svcUtility
{
// The call's language for the half call of `model`: no language service
// here, the call keeps the switch's language (nothing to do).
void setUceCtxLangId(int32_t model);
// Whether the half call of `model` is an external call: the class-of-service
// data that would say so are kept by no service here (false).
bool ExternalCall(int32_t model, bool checkBothSides);
// Whether the number is a home number with an active hot-desking session
// (its hot-desking record).
bool isCldPtyHDSessiondActive(const char* dn);
// Whether a forwarding to `forwardTo` (analysed by xlaUtility::analyzeAddress)
// stays inside this switch: true when the analysis found it to be the alias
// of an endpoint here.
bool checkInternalCall(const char* forwardTo, const char* called, int32_t reason,
                       const xlaUtility::sXlaAddressAnalysis& analysis);
// Whether the B side is a SIP trunk to a private network: no private
// networks are provisioned here (false).
bool isBsideSIPNNIPrivNW();
} // namespace svcUtility
