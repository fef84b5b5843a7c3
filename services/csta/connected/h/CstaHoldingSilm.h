// The silent-monitoring reports a Holding side takes (CSTA information 6):
// result the side's next state (44 a continuous session restarts, 7 or 10
// after the supervisor's resume on the A side, 14 a barge-in's resume, 1 its
// release) or -1.
#pragma once

#include <cstdint>

struct sCstaInfoData;

int CstaHoldingSilmInfo(const sCstaInfoData& info, const char* handler);
