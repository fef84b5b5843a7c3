// Single-step transfer and its relatives in the first call context: the
// transfer device roles.
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaPcData.h"
#include "CstaSst.h"
#include "CstaTrace.h"
#include "UceGlobals.h"

namespace
{
constexpr const char* kSrc = "cstaSstFunctions";
}  // namespace

void CstaSetD1D2InfoIn1stCtx(int32_t role)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    CstaClearDeviceInfo(CSTA_TRANSFERRING_DEVICE);
    CstaClearDeviceInfo(CSTA_CALLING);
    if (role == CSTA_A_PARTY)
    {
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_A_PARTY);
        CstaUpdateCallingDevice(CSTA_B_PARTY);
        side->m_transferringSide = 0;
    }
    else
    {
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_B_PARTY);
        CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
        side->m_transferringSide = 1;
    }
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRING_DEVICE);
    CstaTraceDeviceInfoRole(CSTA_CALLING);
}

void CstaInitTransferTargetFields()
{
    CstaClearDeviceInfo(CSTA_TRANSFERRED_TO);
    CstaClearDeviceInfo(CSTA_NEW_DESTINATION);
}
