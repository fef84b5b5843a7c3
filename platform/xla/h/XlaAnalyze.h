// Analysis of a number without routing it: is it a number of this switch?
#pragma once

#include <cstdint>

namespace xlaUtility
{
// What the analysis found: the endpoint whose alias the number is (0 none).
struct sXlaAddressAnalysis
{
    bool m_onSwitch = false;
    int32_t m_epId = 0;
};

// Analyses `address` (a number a call may go to, such as a forward-to
// number) for a call to `called`, from the alias table only. 0 analysed
// (the result tells whether the number is an endpoint's alias); 1 the
// address is null, empty or longer than 127 characters; 2 translation data
// unavailable.
int analyzeAddress(const char* address, const char* called, sXlaAddressAnalysis& result);
} // namespace xlaUtility
