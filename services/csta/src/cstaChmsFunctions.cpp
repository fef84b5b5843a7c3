// The hold predicates: read from the call engine's indications of the call.
#include "CstaHold.h"
#include "CstaTrace.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaChmsFunctions";

constexpr uint64_t kInd3ASideHeld = 0x80000;
constexpr uint64_t kInd3BSideHeld = 0x100000;
constexpr uint64_t kInd3ASideRequest = 0x200000;
constexpr uint64_t kInd3BSideRequest = 0x400000;
constexpr uint64_t kIndASideAppHold = 0x800000;
constexpr uint64_t kIndBSideAppHold = 0x1000000;
constexpr uint64_t kIndASideTieHeld = 0x10000000000;
constexpr uint64_t kIndBSideTieHeld = 0x20000000000;

bool holdInd1(uint64_t bit)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication(bit);
}
bool holdInd3(uint64_t bit)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication3(bit);
}
const char* holdYes(bool v)
{
    return v ? "true" : "false";
}
const char* holdSideName(int32_t side)
{
    return side == 0 ? "UCE_ASIDE" : "UCE_BSIDE";
}
}  // namespace

bool CstaIsAHolding()
{
    const bool v = holdInd3(kInd3BSideHeld) || holdInd1(kIndBSideTieHeld);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsAHolding: Is A-Side Holding = %s", holdYes(v));
    return v;
}

bool CstaIsBHolding()
{
    const bool v = holdInd3(kInd3ASideHeld) || holdInd1(kIndASideTieHeld);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsBHolding: Is B-Side Holding = %s", holdYes(v));
    return v;
}

bool CstaIsThisSideHolding(int32_t side)
{
    const bool v = side == 0 ? CstaIsAHolding() : CstaIsBHolding();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsThisSideHolding: Is %s Holding = %s", holdSideName(side), holdYes(v));
    return v;
}

bool CstaIsHolding()
{
    const bool v = CstaIsAHolding() || CstaIsBHolding();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsHolding: Is A-Side or B-Side Holding = %s", holdYes(v));
    return v;
}

bool CstaIsAAppHolding()
{
    const bool v = holdInd1(kIndASideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsAAppHolding: Is A-Side App Holding = %s", holdYes(v));
    return v;
}

bool CstaIsBAppHolding()
{
    const bool v = holdInd1(kIndBSideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsBAppHolding: Is B-Side App Holding = %s", holdYes(v));
    return v;
}

bool CstaIsThisSideAppHolding(int32_t side)
{
    const bool v = side == 0 ? CstaIsAAppHolding() : CstaIsBAppHolding();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsThisSideAppHolding: Is %s Holding = %s", holdSideName(side), holdYes(v));
    return v;
}

bool CstaIsAppHolding()
{
    const bool v = holdInd1(kIndASideAppHold) || holdInd1(kIndBSideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsAppHolding: Is A-Side or B-Side App Holding = %s", holdYes(v));
    return v;
}

bool CstaIsAPhoneHolding()
{
    const bool v = CstaIsAHolding() && !holdInd1(kIndASideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsAPhoneHolding: Is A-Side Phone Holding = %s", holdYes(v));
    return v;
}

bool CstaIsBPhoneHolding()
{
    const bool v = CstaIsBHolding() && !holdInd1(kIndBSideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsBPhoneHolding: Is B-Side Phone Holding = %s", holdYes(v));
    return v;
}

bool CstaIsDoingRequest(int32_t side)
{
    const bool v = holdInd3(side == 0 ? kInd3ASideRequest : kInd3BSideRequest);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsDoingRequest: Is %s Request = %s", holdSideName(side), holdYes(v));
    return v;
}
