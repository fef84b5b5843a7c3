// The original-called and last-redirecting devices of a B side started on a
// terminating SETUP.
#include <cstring>
#include <string>

#include "CstaDevices.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaOrigCalledFunctions";

bool roleEmpty(int32_t role) { return g_pCstaSvcCtx->m_device[role].dnUriIsNull(); }

// Stores the formatted display of the role from display D, when one is made.
void storeFormatted(int32_t role, const sUceDisplayInfo& display)
{
    sCisDisplayInfo formatted;
    formatted.init();
    if (svcUtility::getFormattedDisplay(display, true, 1, true, formatted))
        std::memcpy(static_cast<void*>(&g_pCstaSvcCtx->m_device[role].m_display), &formatted, CSTA_DISPLAY_COPY_SIZE);
}

cMsgPubDn parkingSpace(const cUceSetup& setup)
{
    cMsgPubDn space{};
    space.setDn(setup.m_bt.m_transferringDnInfo.getDn());
    CSTA_TRACE(CSTA_LVL_DETAIL, "ParkingSpace=%s", space.m_dn);
    return space;
}

// The recall or intercept sources of a role from the SETUP's transfer data:
// the transferring display without a transferring number, else the number
// with its one-number device, else the number alone.
void fillFromTransferData(int32_t role, const cUceSetup& setup, const char* const traces[3])
{
    const sUceTransferInfo& bt = setup.m_bt;
    if (bt.m_transferringDnInfo.isNull())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s", traces[0]);
        CstaSetDeviceInfo(role, bt.m_transferringIntDisplay.m_number, nullptr, false);
    }
    else if (bt.m_transferringDevice.isOnd())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s", traces[1]);
        CstaSetDeviceInfo(role, bt.m_transferringDnInfo, &bt.m_transferringDevice, nullptr);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s", traces[2]);
        CstaSetDeviceInfo(role, bt.m_transferringDnInfo, nullptr, nullptr);
    }
}
}  // namespace

namespace
{
// Fills the original-called device of a B side from the first source that
// applies.
void fillOrigCalled(const cUceSetup* setup)
{
    sUceDisplayInfo display;
    display.init();
    if (setup == nullptr || g_pCstaSvcCtx->m_localSide != 1)
        return;
    if (!roleEmpty(CSTA_ORIG_CALLED))
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetOrigCalledPartyNum: Orig called party already set in context.");
    else if (CstaIsRecallOrIntercept(*setup))
    {
        if (cmsSvcUtility::getCmsOrigCalledPartyRCF(display))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaSetOrigCalledPartyNum: Orig called party in setup for recall/intercept - From CMS");
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, display.m_number, nullptr, false);
        }
        else if (hasParam(*setup, UCE_MSGPARAM_CSTA_ORIG_CALLED_PARTY))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetOrigCalledPartyNum: Orig called party in setup for recall/intercept - "
                                        "From Setup.m_cstaOrigCalledParty");
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, setup->m_cstaOrigCalledParty.m_number, nullptr, false);
            display = setup->m_cstaOrigCalledParty;
        }
        else
        {
            static const char* const traces[3] = {
                "CstaSetOrigCalledPartyNum: Orig called party in setup for recall/intercept - From "
                "bt.m_transferringIntDisplay",
                "CstaSetOrigCalledPartyNum: Orig called party in setup for recall/intercept - From "
                "bt.m_transferringDnInfo & AssocDev",
                "CstaSetOrigCalledPartyNum: Orig called party in setup for recall/intercept - From "
                "bt.m_transferringDnInfo"};
            fillFromTransferData(CSTA_ORIG_CALLED, *setup, traces);
            display = setup->m_bt.m_transferringIntDisplay;
        }
        storeFormatted(CSTA_ORIG_CALLED, display);
    }
    else if (CstaIsParkRecall(*setup))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetOrigCalledPartyNum: Orig called party in setup for park recall");
        if (cmsSvcUtility::getCmsOrigCalledPartyRCF(display))
        {
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, display.m_number, nullptr, false);
            storeFormatted(CSTA_ORIG_CALLED, display);
        }
        else
            CstaSetParkSlotDeviceInfo(CSTA_ORIG_CALLED, parkingSpace(*setup));
    }
    else if (UceRWcontext != nullptr && UceRWcontext->getOrigCalledParty(display) &&
             !display.m_number.m_numInfo.m_number.isNull())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetOrigCalledPartyNum: Orig called party from ctx. getOrigCalledParty()");
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, display.m_number, nullptr, false);
        storeFormatted(CSTA_ORIG_CALLED, display);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetOrigCalledPartyNum: Orig called party in the UCE context");
        CstaSetDeviceInfoFromSide(CSTA_ORIG_CALLED, 1);
    }
}
}  // namespace

void CstaSetOrigCalledPartyNum(const cUceSetup* setup)
{
    if (g_pCstaSvcCtx == nullptr)
        return;
    fillOrigCalled(setup);
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
}

void CstaSetLastRedirectingDevice(const cUceSetup* setup)
{
    if (g_pCstaSvcCtx == nullptr)
        return;
    sUceDisplayInfo display;
    display.init();
    cMsgSubDn b{};
    b.setDn(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].getDnUri(false));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetLastRedirectingDevice.");
    if (!roleEmpty(CSTA_LAST_REDIRECTING))
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetLastRedirectingDevice: LRD was already set in CSTA context, use it.");
    else if (setup == nullptr)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetLastRedirectingDevice: no SETUP");
    else if (UceRWcontext != nullptr && UceRWcontext->getRedirectingParty(display) &&
             !display.m_number.m_numInfo.m_number.isNull())
    {
        if (svcUtility::isHandoverToRemoteOnd(setup) && setup->m_redirectingInfo.redirectCounter == 1)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetLastRedirectingDevice: No LRD required for Handover to remote OND");
        else
        {
            CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, display.m_number, nullptr, false);
            storeFormatted(CSTA_LAST_REDIRECTING, display);
            sAssociatedDevice device;
            device.init();
            if (UceRWcontext->getRedirectingPartyAssocDev(device))
                CstaSetOndDeviceInDeviceRole(CSTA_LAST_REDIRECTING, &device);
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetLastRedirectingDevice: No LRDond in UCE ctx");
        }
        CstaUpdateDisplayForEmptyDn(CSTA_LAST_REDIRECTING);
    }
    else if (CstaIsRecallOrIntercept(*setup))
    {
        static const char* const traces[3] = {
            "CstaSetLastRedirectingDevice: Recall/Intercept from m_transferringIntDisplay",
            "CstaSetLastRedirectingDevice: LRD for Recall/Intercept - From bt.m_transferringDnInfo & AssocDev",
            "CstaSetLastRedirectingDevice: LRD for Recall/Intercept from m_transferringDnInfo"};
        fillFromTransferData(CSTA_LAST_REDIRECTING, *setup, traces);
        sCisDisplayInfo formatted;
        formatted.init();
        if (svcUtility::getFormattedDisplay(&setup->m_bt.m_transferringIntDisplay, b, formatted, false))
            std::memcpy(static_cast<void*>(&g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].m_display), &formatted,
                        CSTA_DISPLAY_COPY_SIZE);
        CstaUpdateDisplayForEmptyDn(CSTA_LAST_REDIRECTING);
    }
    else if (CstaIsParkRecall(*setup))
        CstaSetParkSlotDeviceInfo(CSTA_LAST_REDIRECTING, parkingSpace(*setup));
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetLastRedirectingDevice: No LRD to be set");
        return;
    }
    CstaTraceDeviceInfoRole(CSTA_LAST_REDIRECTING);
}
