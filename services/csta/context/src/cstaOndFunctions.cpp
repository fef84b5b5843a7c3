// One-number devices of the device-role table: the OND element built from a
// party record, stored into or cleared from a role, and the associated device
// of a call side in the engine context.
#include <cstring>
#include <string>

#include "CstaDevices.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "UceDisplay.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaOndFunctions";

// Which builder writes the traces of a failed FQN look-up.
struct sOndTraceNames
{
    const char* found;  // up to the FQN's "="
    const char* missing;
    const char* copied;
};

// The URI form: the first characters in the address, the rest after the FQN.
void setOndUri(sOndGenericAddressElement& ond, std::string_view uri)
{
    ond.m_isUri = 1;
    const size_t first = std::min(uri.size(), sizeof ond.m_address);
    std::memcpy(ond.m_address, uri.data(), first);
    uceSetText(ond.m_uriRest, sizeof ond.m_uriRest, uri.substr(first));
}

// The element of a number record (DN form when `useDn`) or of a URI.
void buildOnd(const sUceNumberInfo& number, bool useDn, const cMsgSipUri& uri, sOndGenericAddressElement& ond,
              const sOndTraceNames& names)
{
    std::memset(&ond, 0, sizeof ond);
    ond.m_external = number.m_endpointId != -1 ? 1 : 0;
    if (useDn)
    {
        const std::string_view dn = number.m_numInfo.m_number.getDn();
        uceSetText(ond.m_address, sizeof ond.m_address, dn);
        if (CstaLookUpFqn(dn, ond.m_ondFQN, sizeof ond.m_ondFQN))
            CSTA_FAIL(CSTA_LVL_FLOW, "%s %s for the ondDevice= %s", names.found, ond.m_ondFQN, ond.m_address);
        else
        {
            CSTA_FAIL(CSTA_LVL_WARN, "%s: Failed to get the FQN for the ondDevice %s", names.missing, ond.m_address);
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Copying the deviceId in the FQN field", names.copied);
            uceSetText(ond.m_ondFQN, sizeof ond.m_ondFQN, dn);
        }
    }
    else if (!uri.isNull())
        setOndUri(ond, uri.getUri());
}

// The role already holds this number as its OND, with an FQN.
bool ondAlreadySet(const sOndGenericAddressElement& current, const cMsgPubDn& dn)
{
    return current.m_isUri == 0 && current.m_ondFQN[0] != '\0' &&
           uceGetText(current.m_address, sizeof current.m_address) == dn.getDn();
}

// The role's OND to be written for the number, or null when the role is
// refused or already holds that number with an FQN (traced; `fromDevice`
// names the source in the trace).
sOndGenericAddressElement* ondToWrite(int32_t role, const cMsgPubDn& dn, bool fromDevice)
{
    if (!CstaDeviceRoleUsable(role, "CstaSetOndDeviceInDeviceRole"))
        return nullptr;
    sOndGenericAddressElement& target = g_pCstaSvcCtx->m_device[role].OND;
    if (ondAlreadySet(target, dn))
    {
        if (fromDevice)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: ondDevice is already set with number. DeviceId = %s, FQN = %s",
                       target.m_address, target.m_ondFQN);
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: ondDevice is already set. DeviceId = %s, FQN = %s",
                       target.m_address, target.m_ondFQN);
        return nullptr;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetOndDeviceInDeviceRole: Setting OND in deviceRole = %s",
               CstaDeviceRoleToStr(role));
    return &target;
}
}  // namespace

void CstaGetOndDeviceFromUceDisplay(const sUceDisplayInfo* display, sOndGenericAddressElement& ond)
{
    std::memset(&ond, 0, sizeof ond);
    if (display == nullptr)
        return;
    const sOndTraceNames names{"CstaGetOndDeviceFromUceDisplay: FQN=", "CstaGetOndDeviceFromUceDisplay",
                               "CstaGetOndDeviceFromUceDisplay"};
    buildOnd(display->m_number, display->m_number.m_numInfo.m_outOfArea != 1, display->m_sipUri, ond, names);
}

void CstaSetOndDeviceInDeviceRole(int32_t role, const sUceDisplayInfo* display)
{
    sOndGenericAddressElement* target =
        display != nullptr ? ondToWrite(role, display->m_number.m_numInfo.m_number, false) : nullptr;
    if (target == nullptr)
        return;
    sOndGenericAddressElement ond;
    buildOnd(display->m_number, display->m_number.m_numInfo.m_outOfArea != 1, display->m_sipUri, ond,
             {"CstaSetOndDevice: Stored FQN=", "CstaSetOndDevice", "CstaSetOndDevice"});
    *target = ond;
}

void CstaSetOndDeviceInDeviceRole(int32_t role, const sAssociatedDevice* device)
{
    sOndGenericAddressElement* target =
        device != nullptr ? ondToWrite(role, device->m_number.m_numInfo.m_number, true) : nullptr;
    if (target == nullptr)
        return;
    const cMsgPubDn& dn = device->m_number.m_numInfo.m_number;
    // The internal display of the call side that has a one-number device.
    sUceDisplayInfo internal;
    internal.init();
    if (UceRWcontext != nullptr)
    {
        if (UceRWcontext->checkStatusIndication3(UCE_IND3_OND_A_SIDE))
            UceRWcontext->getInternalDisplay(internal, 0);
        else if (UceRWcontext->checkStatusIndication3(UCE_IND3_OND_B_SIDE))
            UceRWcontext->getInternalDisplay(internal, 1);
    }
    sOndGenericAddressElement ond{};
    ond.m_external = device->m_number.m_endpointId != -1 ? 1 : 0;
    const bool useDn =
        !(device->m_number.m_numInfo.m_outOfArea == 1 && internal.m_number.m_numInfo.m_outOfArea == 1);
    if (useDn)
    {
        uceSetText(ond.m_address, sizeof ond.m_address, dn.getDn());
        if (CstaLookUpFqn(dn.getDn(), ond.m_ondFQN, sizeof ond.m_ondFQN))
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaSetOndDevice: Stored FQN= %s for the ondDevice= %s", ond.m_ondFQN,
                      ond.m_address);
        else
        {
            CSTA_FAIL(CSTA_LVL_WARN, "CstaSetOndDeviceInDeviceRole: Failed to get the FQN for the ondDevice %s",
                      ond.m_address);
            // The virtual desk of the one-number service: its desk number and
            // the FQN of the translated desk.
            const sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
            const std::string_view deskDn =
                common ? uceGetText(common->m_yrvoOnsOnd, sizeof common->m_yrvoOnsOnd) : std::string_view();
            const std::string_view deskFqn = common ? uceGetText(common->m_yrvoVirtualDeskFqn,
                                                                 sizeof common->m_yrvoVirtualDeskFqn)
                                                    : std::string_view();
            if (!dn.getDn().empty() && (dn.getDn() == deskDn || dn.getDn() == deskFqn))
            {
                uceSetText(ond.m_ondFQN, sizeof ond.m_ondFQN, deskFqn);
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaSetOndDeviceInDeviceRole: Copying the FQN from yrvo_VirtualDesk.FQN = %s",
                           ond.m_ondFQN);
            }
            else
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetOndDeviceInDeviceRole: Copying the deviceId in the FQN field");
                uceSetText(ond.m_ondFQN, sizeof ond.m_ondFQN, dn.getDn());
            }
        }
    }
    else if (!device->m_uri.isNull())
        setOndUri(ond, device->m_uri.getUri());
    *target = ond;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetOndDeviceInDeviceRole: ond = %s and fqn = %s", CstaOndText(ond).c_str(),
               ond.m_ondFQN);
}

void CstaClearOndDeviceFromDeviceRole(int32_t role)
{
    if (!CstaDeviceRoleUsable(role, "CstaClearOndDeviceFromDeviceRole"))
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaClearOndDeviceFromDeviceRole: Clearing OND from deviceRole = %s",
               CstaDeviceRoleToStr(role));
    std::memset(&g_pCstaSvcCtx->m_device[role].OND, 0, sizeof(sOndGenericAddressElement));
}

void CstaSetUCEAssociatedDevice(const sUceDisplayInfo& display, int32_t side)
{
    if (UceRWcontext == nullptr || g_pCstaSvcCtx == nullptr)
        return;
    sAssociatedDevice device;
    device.init();
    const std::string bParty(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].getDnUri(false));
    device.m_type = (g_pCstaSvcCtx->m_flags & CSTA_MLHG_CALL) != 0 && side == 1 &&
                            svcUtility::CheckForMLHGAgent(bParty.c_str())
                        ? 3
                        : 1;
    device.m_number = display.m_number;
    device.m_uri = display.m_sipUri;
    UceRWcontext->setAssociatedDevice(device, side);
    if (side == 0)
    {
        UceRWcontext->setStatusIndication3(UCE_IND3_OND_A_SIDE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetUCEAssociatedDevice: Setting UCE_IND3_OND_A_SIDE bit.");
    }
    else if (side == 1)
    {
        UceRWcontext->setStatusIndication3(UCE_IND3_OND_B_SIDE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetUCEAssociatedDevice: Setting UCE_IND3_OND_B_SIDE bit.");
    }
}

void CstaClearUCEAssociatedDevice(int32_t side)
{
    if (UceRWcontext == nullptr)
        return;
    sAssociatedDevice device;
    if (!UceRWcontext->getAssociatedDevice(device, side))
        return;
    if (device.m_type == 1 || device.m_type == 3)
        UceRWcontext->clearAssociatedDevice(side);
    if (side == 0 && UceRWcontext->checkStatusIndication3(UCE_IND3_OND_A_SIDE))
    {
        UceRWcontext->clearStatusIndication3(UCE_IND3_OND_A_SIDE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaClearUCEAssociatedDevice: Cleared UCE_IND3_OND_A_SIDE bit.");
    }
    else if (side == 1 && UceRWcontext->checkStatusIndication3(UCE_IND3_OND_B_SIDE))
    {
        UceRWcontext->clearStatusIndication3(UCE_IND3_OND_B_SIDE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaClearUCEAssociatedDevice: Cleared UCE_IND3_OND_B_SIDE bit.");
    }
}
