// The impact levels (security zones) shown to the parties of a monitoring
// conference: one level per side of the current call, kept in the call's
// services context while the conference lasts. The level kept for a side is
// what the other side is shown.
#pragma once

#include <cstdint>

namespace svcUtility
{
// False when the call has no services context.
bool saveConfImpactLevelInSvcData(int32_t level, int side);
// The level kept for the side; -1 when none is kept.
int32_t getCallImpactLevel(int side);
void clearConfImpactLevelInSvcData(int side);
} // namespace svcUtility
