// Displays of the device roles: a role without a number is shown as
// "restricted" (its display withholds the number) or "notKnown"; displays
// from the dialled digits, of redirecting and original-called devices, of a
// park slot; the calling name an application gave for an outside caller.
#include <cstring>
#include <string>

#include "CstaDevices.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcSetupHelpers.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaDisplayFunctions";
// Kinds of the digits the CSTA application dialled.
constexpr int32_t CSTA_ORIG_DIALED_E164 = 1;
constexpr int32_t CSTA_ORIG_DIALED_SIPURL = 4;
// The mark of a buffered SETUP that the application's calling name is still
// to be written (cleared once written).
constexpr uint64_t kSetupAppCallingName = 0x2;
// Kinds of the call-transfer data of a SETUP.
constexpr int32_t kCtRecall = 3;
constexpr int32_t kCtIntercept = 4;
constexpr int32_t kCtParkRecall = 6;
}  // namespace

void CstaUpdateDisplayForEmptyDn(int32_t role)
{
    if (g_pCstaSvcCtx == nullptr || !CstaIsValidRole(role))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaUpdateDisplayForEmptyDn: role out of range (%d)", role);
        return;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "role =  %s", CstaDeviceRoleToStr(role));
    sCstaDeviceInfo& entry = g_pCstaSvcCtx->m_device[role];
    if (entry.deviceID.isNull())
    {
        const bool restricted = entry.m_display.m_numberPresent == 1 && entry.m_display.m_numInfo.m_priv != 0;
        entry.deviceID.setDn(restricted ? "restricted" : "notKnown");
        entry.infoAvailability = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "setting null Dn to retricted or notKnown");
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: available=%d dn=%s", CstaDeviceRoleToStr(role), entry.infoAvailability,
               std::string(entry.getDnUri(false)).c_str());
}

namespace
{
// The number of a park slot.
constexpr const char* kParkSlot = "ABC1";

std::string roleDn(int32_t role) { return std::string(g_pCstaSvcCtx->m_device[role].getDnUri(false)); }

bool sameDn(int32_t a, int32_t b) { return roleDn(a).substr(0, 128) == roleDn(b).substr(0, 128); }

// The B party's number as the viewer of formatted displays.
cMsgSubDn bPartyViewer()
{
    cMsgSubDn b{};
    b.setDn(roleDn(CSTA_B_PARTY));
    return b;
}

void setDisplay(int32_t role, const sCisDisplayInfo& display)
{
    std::memcpy(static_cast<void*>(&g_pCstaSvcCtx->m_device[role].m_display), &display, CSTA_DISPLAY_COPY_SIZE);
}

// Formats display D for the B party and, when that works, sets it as the
// display of the role.
void formatForB(int32_t role, const sUceDisplayInfo* display)
{
    sCisDisplayInfo formatted;
    formatted.init();
    if (svcUtility::getFormattedDisplay(display, bPartyViewer(), formatted, false))
        setDisplay(role, formatted);
}

// Formats the role's own number for the B party.
void formatRoleDnForB(int32_t role)
{
    cMsgSubDn dn{};
    dn.setDn(roleDn(role));
    sCisDisplayInfo formatted;
    formatted.init();
    if (svcUtility::getFormattedDisplay(dn, false, bPartyViewer(), formatted))
        setDisplay(role, formatted);
}

cUceSetup* bufferedSetup()
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0)
        return nullptr;
    return setup;
}

void traceBoth()
{
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
    CstaTraceDeviceInfoRole(CSTA_LAST_REDIRECTING);
}
}  // namespace

bool CstaIsRecallOrIntercept(const cUceSetup& setup)
{
    return hasParam(setup, UCE_MSGPARAM_EXT1_BT_IND) &&
           (setup.m_bt.m_ctSecondCallType == kCtRecall || setup.m_bt.m_ctSecondCallType == kCtIntercept);
}

bool CstaIsParkRecall(const cUceSetup& setup)
{
    return hasParam(setup, UCE_MSGPARAM_EXT1_BT_IND) && setup.m_bt.m_ctSecondCallType == kCtParkRecall;
}

void CstaInitDisplayForOrigDialedDigits(int32_t role)
{
    if (g_pCstaSvcCtx == nullptr || !CstaIsValidRole(role))
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitDisplayForOrigDialedDigits.");
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    sCisDisplayInfo& display = side.m_device[role].m_display;
    display.init();
    const std::string digits(uceGetText(side.m_origDialedDigits, sizeof side.m_origDialedDigits));
    if (side.m_origDialedDigitsType == CSTA_ORIG_DIALED_E164)
    {
        display.m_numInfo.m_outOfArea = 0;
        display.m_numInfo.m_number.setDn(digits);
        display.m_numberPresent = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitDisplayForOrigDialedDigits: E164 m_origDialedDigits=%s.", digits.c_str());
    }
    else if (side.m_origDialedDigitsType == CSTA_ORIG_DIALED_SIPURL)
    {
        const std::string url =
            digits + "@" + std::string(uceGetText(side.m_origDialedUri, sizeof side.m_origDialedUri));
        display.m_sipUri.setUri(url);
        display.sipUriInfoIncluded = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitDisplayForOrigDialedDigits: SIPURL m_origDialedDigits=%s.", url.c_str());
    }
    CstaUpdateDisplayForEmptyDn(role);
    display.m_namePresent = 0;
}

void CstaStoreRedirectingDisplayInfo(bool fromSetup, int32_t role)
{
    if (g_pCstaSvcCtx == nullptr || !CstaIsValidRole(role))
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreRedirectingDisplayInfo: redirectingParty=%s.", roleDn(role).c_str());
    if (fromSetup)
    {
        const cUceSetup* setup = bufferedSetup();
        if (setup == nullptr)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaStoreRedirectingDisplayInfo: pSetupMsg NULL.");
            return;
        }
        if (hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY) &&
            std::string(setup->m_redirectingParty.getDnUri()).substr(0, 128) == roleDn(role).substr(0, 128))
        {
            setDisplay(role, setup->m_redirectingParty);
            CstaTraceDeviceInfoRole(role);
            return;
        }
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreRedirectingDisplayInfo: Calculate display for B to LRD");
    formatRoleDnForB(CSTA_LAST_REDIRECTING);
}

void CstaSetParkSlotDeviceInfo(int32_t role, cMsgPubDn parkingSpace)
{
    if (g_pCstaSvcCtx == nullptr || !CstaIsValidRole(role))
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetParkSlotDeviceInfo: ParkingSpace = %s",
               std::string(parkingSpace.getDn()).c_str());
    sCstaDeviceInfo& entry = g_pCstaSvcCtx->m_device[role];
    std::memset(static_cast<void*>(&entry), 0, sizeof entry);
    entry.infoAvailability = 1;
    entry.deviceID.setDn(kParkSlot);
    uceSetText(entry.FQN, sizeof entry.FQN, kParkSlot);
    uceSetText(entry.m_display.m_nameInfo.m_name, sizeof entry.m_display.m_nameInfo.m_name, "Park Slot");
    entry.m_display.m_namePresent = 1;
    if (!parkingSpace.isNull())
    {
        entry.m_display.m_numInfo.m_number = parkingSpace;
        entry.m_display.m_numberPresent = 1;
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetParkSlotDeviceInfo: ParkingSpace number is null");
}

void CstaUpdateLRDAndOrigCalledDispInfo(bool fromSetup)
{
    if (g_pCstaSvcCtx == nullptr)
        return;
    sCstaDeviceInfo* const table = g_pCstaSvcCtx->m_device;
    if (table[CSTA_LAST_REDIRECTING].dnUriIsNull())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateLRDAndOrigCalledDispInfo: Redirecting Device is NULL");
        traceBoth();
        return;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateLRDAndOrigCalledDispInfo: Redirecting Device = %s",
               roleDn(CSTA_LAST_REDIRECTING).c_str());
    if (fromSetup)
    {
        const cUceSetup* setup = bufferedSetup();
        if (setup == nullptr)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaUpdateLRDAndOrigCalledDispInfo: pSetupMsg NULL.");
            return;
        }
        if (CstaIsRecallOrIntercept(*setup))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaUpdateLRDAndOrigCalledDispInfo: Orig called party in setup for recall/intercept.");
            sUceDisplayInfo cms;
            cms.init();
            const sUceDisplayInfo* origCalled = &setup->m_bt.m_transferringIntDisplay;
            if (cmsSvcUtility::getCmsOrigCalledParty(cms))
                origCalled = &cms;
            else if (hasParam(*setup, UCE_MSGPARAM_CSTA_ORIG_CALLED_PARTY))
                origCalled = &setup->m_cstaOrigCalledParty;
            formatForB(CSTA_ORIG_CALLED, origCalled);
            if (!sameDn(CSTA_ORIG_CALLED, CSTA_LAST_REDIRECTING))
                formatForB(CSTA_LAST_REDIRECTING, &setup->m_bt.m_transferringIntDisplay);
            else
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateLRDAndOrigCalledDispInfo: First redirection -- Assign "
                                            "CSTA_ORIG_CALLED display Info to Redirecting Device");
                setDisplay(CSTA_LAST_REDIRECTING, table[CSTA_ORIG_CALLED].m_display);
            }
            traceBoth();
            return;
        }
        if (roleDn(CSTA_LAST_REDIRECTING) == kParkSlot)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateLRDAndOrigCalledDispInfo: LRD for park recall. No display update.");
            traceBoth();
            return;
        }
    }
    CstaStoreRedirectingDisplayInfo(fromSetup, CSTA_LAST_REDIRECTING);
    if (sameDn(CSTA_ORIG_CALLED, CSTA_LAST_REDIRECTING))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateLRDAndOrigCalledDispInfo: First redirection -- Assign CSTA_ORIG_CALLED "
                                    "display Info to Redirecting Device");
        setDisplay(CSTA_ORIG_CALLED, table[CSTA_LAST_REDIRECTING].m_display);
    }
    else if (roleDn(CSTA_ORIG_CALLED) == kParkSlot)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateLRDAndOrigCalledDispInfo: Orig called is for park recall. No display "
                                    "Update.");
    else if (table[CSTA_ORIG_CALLED].dnUriIsNull())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateLRDAndOrigCalledDispInfo: Not first Redirection --Calculate "
                                    "OrigCalled's display from getOrigCalledParty()");
        sUceDisplayInfo party;
        party.init();
        if (UceRWcontext != nullptr)
            UceRWcontext->getOrigCalledParty(party);
        formatForB(CSTA_ORIG_CALLED, &party);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateLRDAndOrigCalledDispInfo: Not first Redirection --Calculate "
                                    "OrigCalled's display from m_device");
        formatRoleDnForB(CSTA_ORIG_CALLED);
    }
    traceBoth();
}

void CstaCheckForApplicationCallingName()
{
    if (g_pCstaSvcCommonCtx == nullptr)
        return;
    char* const name = g_pCstaSvcCommonCtx->m_appCallingName;
    const std::string text(uceGetText(name, sizeof g_pCstaSvcCommonCtx->m_appCallingName));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForApplicationCallingName: m_appCallingName = %s", text.c_str());
    if (UceRWcontext == nullptr || UceRWcontext->getASideAccountAuth() == XLA::XLA_AUTH_SVC_BASED_ON_SUBS ||
        !svcUtility::ExternalCall(1, true) || text.empty())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForApplicationCallingName: A side display name not updated");
        return;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaCheckForApplicationCallingName: A side is a External Caller and CSTA application has provided a name");
    cUceSetup* setup = bufferedSetup();
    if (setup == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaCheckForApplicationCallingName: pSetupMsg NULL.");
        return;
    }
    sCisNameInfo element;
    std::memset(&element, 0, sizeof element);
    uceSetText(element.m_name, sizeof element.m_name, text);
    sUceDisplayInfo display;
    display.init();
    UceRWcontext->getInternalDisplay(display, 0);
    display.m_name = element;
    UceRWcontext->setInternalDisplay(display, 0);
    display.init();
    UceRWcontext->getExternalDisplay(display, 0);
    display.m_name = element;
    UceRWcontext->setExternalDisplay(display, 0);
    setup->m_processedBy &= ~kSetupAppCallingName;
    std::memset(name, 0, sizeof g_pCstaSvcCommonCtx->m_appCallingName);
}
