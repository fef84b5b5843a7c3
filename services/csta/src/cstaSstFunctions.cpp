// Single-step transfer and its relatives in the first call context: the
// transfer device roles, and the redirecting data kept across the offers of
// the one-number service.
#include <cstring>

#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaPcData.h"
#include "CstaSst.h"
#include "CstaTrace.h"
#include "SvcUtility.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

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

bool CstaSaveRedirInfoForONS()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!side || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSaveRedirInfoForONS: NULL SETUP Pointer");
        return false;
    }
    static_assert(sizeof side->m_uceRedirInfo == sizeof setup->m_redirectingInfo);
    std::memcpy(side->m_uceRedirInfo, &setup->m_redirectingInfo, sizeof side->m_uceRedirInfo);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSaveRedirInfoForONS: Redirecting Info saved to m_uceRedirInfo");
    side->m_savedRedirectingParty.init();
    side->m_redirInfoSaved = 1;
    sUceDisplayInfo party;
    party.init();
    if (UceRWcontext->getRedirectingParty(party) != 1)
        return false;
    side->m_savedRedirectingParty = party;
    return !party.m_number.m_numInfo.m_number.isNull() || party.m_sipUri.m_uri[0] != '\0';
}

bool CstaRestoreRedirInfoForONS()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!side || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRestoreRedirInfoForONS: NULL SETUP Pointer");
        return false;
    }
    // Data never saved would write stale fields and claim a redirection the
    // SETUP does not have.
    if (!side->m_redirInfoSaved)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaRestoreRedirInfoForONS: nothing saved, SETUP and context left as they are.");
        return false;
    }
    std::memcpy(&setup->m_redirectingInfo, side->m_uceRedirInfo, sizeof side->m_uceRedirInfo);
    setup->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
    UceRWcontext->setRedirectingParty(side->m_savedRedirectingParty);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRestoreRedirInfoForONS: Redirecting Info restored to Setup and UCE ctx");
    svcUtility::displayRedirectingParty();
    return true;
}
