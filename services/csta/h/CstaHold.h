// Who holds the call, as the call engine's held and request indications of
// the current call tell it (the plug-in keeps no hold record of its own).
// A side holds when the other side is held. A side argument of 0 is the A
// side, any other value the B side. No side effects besides a trace.
#pragma once

#include <cstdint>

bool CstaIsAHolding();
bool CstaIsBHolding();
bool CstaIsThisSideHolding(int32_t side);
bool CstaIsHolding();
// The holds made on the application's request (read by themselves).
bool CstaIsAAppHolding();
bool CstaIsBAppHolding();
bool CstaIsThisSideAppHolding(int32_t side);
bool CstaIsAppHolding();
// A hold of the side made at the phone (not requested by the application).
bool CstaIsAPhoneHolding();
bool CstaIsBPhoneHolding();
// A request of the side that the call engine is still carrying out.
bool CstaIsDoingRequest(int32_t side);
