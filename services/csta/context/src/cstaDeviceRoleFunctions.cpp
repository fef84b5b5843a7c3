// The device-role table of a side block: the setters that fill a role from
// the different sources of party data, the copy of one role into another
// (with the routing-destination rule for one-number devices), clearing, the
// formatted display of a role and the change of the calling device.
#include <cstring>
#include <string>

#include "CstaCallId.h"
#include "CstaCallLookups.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "RssSubscriber.h"
#include "SsalParticipant.h"
#include "SvcFormattedDisplay.h"
#include "SvcRouting.h"
#include "UceDisplay.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaDeviceRoleFunctions";

std::string roleAddress(const sCstaDeviceInfo& entry) { return std::string(entry.getDnUri(false)); }

// Sets the prime number's FQN (or the prime number itself when it has none)
// into the role's key; clears the key without a prime number.
void setPrimeDn(sCstaDeviceInfo& entry, const cMsgSubDn* primeDn)
{
    std::memset(&entry.uKeyOrUID, 0, sizeof entry.uKeyOrUID);
    if (primeDn == nullptr || primeDn->isNull())
        return;
    const std::string prime(primeDn->getDn());
    if (CstaLookUpFqn(prime, entry.uKeyOrUID.primeDn, sizeof entry.uKeyOrUID.primeDn))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: Stored FQN = %s for the primeDn = %s",
                   entry.uKeyOrUID.primeDn, prime.c_str());
        return;
    }
    uceSetText(entry.uKeyOrUID.primeDn, sizeof entry.uKeyOrUID.primeDn, prime.c_str());
    CSTA_FAIL(CSTA_LVL_WARN, "CstaSetDeviceInfo: Failed to get the FQN for primeDn = %s", prime.c_str());
}

// An associated device of a subscriber (types 1 and 3: a one-number device).
const sAssociatedDevice* subscriberDevice(const sAssociatedDevice& device)
{
    return device.m_type == 1 || device.m_type == 3 ? &device : nullptr;
}

// The formatted display that call side `side` is shown: the other call
// side's internal display (the side's own is its own party's identity).
bool formattedDisplayOfSide(int32_t side, sCisDisplayInfo& out)
{
    sUceDisplayInfo display;
    display.init();
    return UceRWcontext != nullptr && UceRWcontext->getInternalDisplay(display, 1 - side) &&
           svcUtility::getFormattedDisplay(display, out);
}
}  // namespace

bool CstaDeviceRoleUsable(int32_t role, const char* operation)
{
    if (g_pCstaSvcCtx != nullptr && CstaIsValidRole(role))
        return true;
    CSTA_FAIL(CSTA_LVL_ERROR, "%s: role out of range (%d)", operation, role);
    return false;
}

// A number found is kept for later look-ups while the node database is
// unchanged (CstaCallLookups.h); it is handed out as the look-up would:
// whole, with its end, into a buffer longer than it, else not at all.
bool CstaLookUpFqn(std::string_view dn, char* out, size_t size)
{
    if (dn.empty())
        return false;
    std::string kept;
    if (!CstaFindKeptNodeRecord(eCstaLookup::FullyQualifiedNumber, dn, kept))
    {
        const std::string text(dn);
        char whole[RSS::RSS_SUBSCRIBER_DN_SIZE] = {};
        const sCstaLookupStamp stamp = CstaLookupStampNow();  // before the read: a change after it moves it
        bool found = false;
        {
            const cCstaNodeRead capture;
            found = svcUtility::getFullyQualifiedNumber(text.c_str(), whole, sizeof whole);
        }
        // Not found whole is not found into any buffer (nothing written).
        if (!found)
            return false;
        kept = whole;
        CstaKeepNodeRecord(eCstaLookup::FullyQualifiedNumber, dn, kept, stamp);
    }
    if (!out || kept.empty() || kept.size() >= size)
        return false;
    std::memcpy(out, kept.c_str(), kept.size() + 1);
    return true;
}

std::string CstaOndText(const sOndGenericAddressElement& ond)
{
    char text[160];
    ond.getDnUri(text, sizeof text);
    return text;
}

bool CstaGetStoredFQN(int32_t role)
{
    if (!CstaDeviceRoleUsable(role, "CstaGetStoredFQN"))
        return false;
    if (g_pCstaSvcCtx->m_localSide != 0 && g_pCstaSvcCtx->m_localSide != 1)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: invalid m_localSide %d", "CstaGetStoredFQN", g_pCstaSvcCtx->m_localSide);
        return false;
    }
    const sCstaDeviceInfo& peer = svc_data->m_side[1 - g_pCstaSvcCtx->m_localSide].m_device[role];
    sCstaDeviceInfo& own = g_pCstaSvcCtx->m_device[role];
    if (peer.infoAvailability != 1 || peer.FQN[0] == '\0' || roleAddress(peer) != roleAddress(own))
        return false;
    std::memcpy(own.FQN, peer.FQN, sizeof own.FQN);
    own.FQN[sizeof own.FQN - 1] = '\0';
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetStoredFQN: DeviceRole = %s, FQN = %s obtained from the other side CSTA-SVC ctx",
               CstaDeviceRoleToStr(role), own.FQN);
    return true;
}

namespace
{
// The one-number device of a role from the given device, or none.
void setOnd(int32_t role, const sAssociatedDevice* device)
{
    if (device != nullptr)
        CstaSetOndDeviceInDeviceRole(role, device);
    else
        std::memset(&g_pCstaSvcCtx->m_device[role].OND, 0, sizeof(sOndGenericAddressElement));
}

// The FQN of a rebuilt entry: the other side's, else the library's.
void setFqn(int32_t role, std::string_view dn)
{
    sCstaDeviceInfo& entry = g_pCstaSvcCtx->m_device[role];
    if (CstaGetStoredFQN(role))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: FQN %s for the deviceId %s with deviceRole %s was retrieved "
                                    "from CSTA-SVC ctx",
                   entry.FQN, roleAddress(entry).c_str(), CstaDeviceRoleToStr(role));
        return;
    }
    const std::string text(dn);
    if (CstaLookUpFqn(dn, entry.FQN, sizeof entry.FQN))
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: Stored FQN= %s for the device = %s", entry.FQN, text.c_str());
    else
        CSTA_FAIL(CSTA_LVL_WARN, "CstaSetDeviceInfo: Failed to get the FQN. No FQN for cstaDevice = %s", text.c_str());
}

// The first characters of two numbers agree.
bool sameStart(std::string_view a, std::string_view b, size_t n) { return a.substr(0, n) == b.substr(0, n); }

// The prime number to pass with a selected number: set and not the same.
const cMsgSubDn* distinctPrime(const cMsgSubDn& selected, const cMsgSubDn& prime)
{
    return !prime.isNull() && !sameStart(prime.getDn(), selected.getDn(), 16) ? &prime : nullptr;
}
}  // namespace

bool CstaSetDeviceInfo(int32_t role, cMsgSubDn dn, const sAssociatedDevice* device, const cMsgSubDn* primeDn)
{
    if (!CstaDeviceRoleUsable(role, "CstaSetDeviceInfo"))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 1) deviceRole = %s", CstaDeviceRoleToStr(role));
    sCstaDeviceInfo& entry = g_pCstaSvcCtx->m_device[role];
    const bool held = entry.FQN[0] != '\0' && sameStart(entry.deviceID.getDn(), dn.getDn(), 31) && entry.m_isCstaUID != 1;
    if (held)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: DN = %s with FQN = %s is already stored in CSTA-SVC ctx",
                   roleAddress(entry).c_str(), entry.FQN);
        setOnd(role, device);
        setPrimeDn(entry, primeDn);
        CstaTraceDeviceInfoRole(role);
        return true;
    }
    entry.init();
    setOnd(role, device);
    setPrimeDn(entry, primeDn);
    entry.deviceID.setDn(dn.getDn());
    entry.m_isCstaUID = 0;
    entry.infoAvailability = 1;
    setFqn(role, dn.getDn());
    return true;
}

bool CstaSetDeviceInfo(int32_t role, sUceNumberInfo number, const sAssociatedDevice* device, bool external)
{
    if (!CstaDeviceRoleUsable(role, "CstaSetDeviceInfo"))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 2) deviceRole = %s", CstaDeviceRoleToStr(role));
    sCstaDeviceInfo& entry = g_pCstaSvcCtx->m_device[role];
    const std::string_view dn = number.m_numInfo.m_number.getDn();
    const bool withUid = number.m_endpointId != -1 || external;
    const bool hasUid = number.m_cstaUniqueId.contextType == UCE_CONTEXT_TYPE_CALL;
    if (entry.FQN[0] != '\0' && sameStart(entry.deviceID.getDn(), dn, 31))
    {
        setOnd(role, device);
        if (withUid)
        {
            entry.m_isCstaUID = 1;
            if (hasUid)
            {
                entry.uKeyOrUID.cstaUID = number.m_cstaUniqueId;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: FRN3623 cstaUID = %s stored",
                           CstaCtxToStr(&entry.uKeyOrUID.cstaUID));
            }
        }
        else if (entry.m_isCstaUID)
        {
            entry.m_isCstaUID = 0;
            std::memset(&entry.uKeyOrUID.cstaUID, 0, sizeof entry.uKeyOrUID.cstaUID);
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: DN and FQN already stored in CSTA-SVC ctx with the same deviceRole");
        CstaTraceDeviceInfoRole(role);
        return true;
    }
    entry.init();
    setOnd(role, device);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: uceNumberInfo with DN=%s, EPID=%d.", std::string(dn).c_str(),
               number.m_endpointId);
    entry.m_isCstaUID = withUid ? 1 : 0;
    if (withUid && hasUid)
    {
        entry.uKeyOrUID.cstaUID = number.m_cstaUniqueId;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: FRN3623 cstaUID = %s stored", CstaCtxToStr(&entry.uKeyOrUID.cstaUID));
    }
    else if (withUid)
        CSTA_FAIL(CSTA_LVL_WARN, "CstaSetDeviceInfo: FRN3623 cstaUID NOT found in uceNumberInfo");
    entry.deviceID.setDn(dn);
    entry.infoAvailability = 1;
    setFqn(role, dn);
    return true;
}

bool CstaSetDeviceInfoFromSide(int32_t role, int32_t side)
{
    if (!CstaDeviceRoleUsable(role, "CstaSetDeviceInfo"))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 3) deviceRole = %s", CstaDeviceRoleToStr(role));
    if (UceRWcontext != nullptr)
    {
        sAssociatedDevice device;
        device.init();
        const bool hasDevice = UceRWcontext->getAssociatedDevice(device, side) != 0;
        const sAssociatedDevice* ond = hasDevice ? subscriberDevice(device) : nullptr;
        const bool numberSource = hasDevice && (device.m_type == 2 || device.m_type == 5 || device.m_type == 6);
        cMsgSubDn selected{};
        if (UceRWcontext->getSelectedDn(selected, side) && !selected.isNull())
        {
            cMsgSubDn prime{};
            const bool hasPrime = ond == nullptr && UceRWcontext->getPrimeDn(prime, side);
            return CstaSetDeviceInfo(role, selected, ond, hasPrime ? distinctPrime(selected, prime) : nullptr);
        }
        if (numberSource)
            return CstaSetDeviceInfo(role, device.m_number, nullptr, true);
        sUceDisplayInfo display;
        display.init();
        if (UceRWcontext->getInternalDisplay(display, side))
            return CstaSetDeviceInfo(role, display.m_number, ond, true);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaSetDeviceInfo: No selectedDn and no Internal Display found in UCE ctx. Device is not available");
    g_pCstaSvcCtx->m_device[role].init();
    return true;
}

namespace
{
// Interfaces 4 and 5: a stored party record with a selected and a prime
// number, a number record and an associated device; none clears the role.
struct sPartyTraces
{
    const char* first;
    const char* missingWarn;
    const char* missingDetail;
    const char* internalCall;  // null: none
};

bool setFromParty(int32_t role, const cMsgSubDn* selected, const cMsgSubDn* prime, const sUceNumberInfo* number,
                  const sAssociatedDevice* device, const sPartyTraces& traces)
{
    if (!CstaDeviceRoleUsable(role, "CstaSetDeviceInfo"))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s%s", traces.first, CstaDeviceRoleToStr(role));
    if (selected == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_FLOW, "%s", traces.missingWarn);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s", traces.missingDetail);
        g_pCstaSvcCtx->m_device[role].init();
        return true;
    }
    const sAssociatedDevice* ond = subscriberDevice(*device);
    if (!selected->isNull())
    {
        if (traces.internalCall)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s", traces.internalCall);
        return CstaSetDeviceInfo(role, *selected, ond, distinctPrime(*selected, *prime));
    }
    return CstaSetDeviceInfo(role, *number, ond, true);
}
}  // namespace

bool CstaSetDeviceInfo(int32_t role, const sOrigCallingPartyInfo* party)
{
    static const sPartyTraces traces{
        "CstaSetDeviceInfo (Interface 4): deviceRole = ", "CstaSetDeviceInfo (Interface 4): pOrigCallingPartyInfo is NULL",
        "CstaSetDeviceInfo: No selectedDn and Internal Display stored in m_origCallingPartyInfo. Device is cleared!",
        nullptr};
    if (party == nullptr)
        return setFromParty(role, nullptr, nullptr, nullptr, nullptr, traces);
    return setFromParty(role, &party->m_selectedDn, &party->m_primeDn, &party->m_internalDisplay.m_number,
                        &party->m_associatedDevice, traces);
}

bool CstaSetDeviceInfo(int32_t role, const sSynchronizationData* data)
{
    static const sPartyTraces traces{
        "CstaSetDeviceInfo: (Interface 5) deviceRole = ", "CstaSetDeviceInfo (Interface 5): pSyncData is NULL",
        "CstaSetDeviceInfo: No selectedDn and Internal Display stored in pSyncData. Device is cleared!",
        "CstaSetDeviceInfo (Interface 5): m_selected_dn is not NULL. Internal Call"};
    if (data == nullptr)
        return setFromParty(role, nullptr, nullptr, nullptr, nullptr, traces);
    return setFromParty(role, &data->selectedDn, &data->primeDn, &data->internalDisplay.m_number,
                        &data->associatedDevice, traces);
}

bool CstaSetDeviceInfo(int32_t role, const SSAL::sParticipant* participant)
{
    if (!CstaDeviceRoleUsable(role, "CstaSetDeviceInfo"))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 6) deviceRole = %s", CstaDeviceRoleToStr(role));
    const std::string_view dn =
        participant ? uceGetText(participant->m_participantDn, sizeof participant->m_participantDn) : std::string_view();
    if (dn.empty())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSetDeviceInfo: invalid input parameters.  Info not stored.");
        return false;
    }
    sCstaDeviceInfo& entry = g_pCstaSvcCtx->m_device[role];
    entry.init();
    if (participant->m_externalIndex != -1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: FRN3623 participant is external");
        entry.m_isCstaUID = 1;
        if (participant->m_cstaUidType == UCE_CONTEXT_TYPE_CALL)
        {
            std::memcpy(entry.uKeyOrUID.cstaUID.contextName, participant->m_cstaUidName,
                        sizeof entry.uKeyOrUID.cstaUID.contextName);
            entry.uKeyOrUID.cstaUID.contextType = participant->m_cstaUidType;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: FRN3623 cstaUID = %s stored",
                       CstaCtxToStr(&entry.uKeyOrUID.cstaUID));
        }
        else
            CSTA_FAIL(CSTA_LVL_WARN, "CstaSetDeviceInfo: FRN3623 cstaUID NOT found in uceNumberInfo");
    }
    else
    {
        const std::string_view prime = uceGetText(participant->m_cstaParticipantDn, sizeof participant->m_cstaParticipantDn);
        if (participant->m_keyset && participant->m_onsExists != 1 && prime != dn)
        {
            const std::string primeText(prime);
            if (CstaLookUpFqn(prime, entry.uKeyOrUID.primeDn, sizeof entry.uKeyOrUID.primeDn))
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: Stored FQN = %s for the primeDn = %s",
                           entry.uKeyOrUID.primeDn, primeText.c_str());
            else
            {
                uceSetText(entry.uKeyOrUID.primeDn, sizeof entry.uKeyOrUID.primeDn, prime);
                CSTA_FAIL(CSTA_LVL_WARN, "CstaSetDeviceInfo: Failed to get the FQN for primeDn = %s",
                          primeText.c_str());
            }
        }
    }
    entry.infoAvailability = 1;
    const std::string dnText(dn);
    if (svcUtility::isUrl(dnText.c_str()) && dn != "restricted" && dn != "notKnown")
    {
        entry.m_display.init();
        entry.m_display.sipUriInfoIncluded = 1;
        entry.m_display.m_sipUri.setUri(uceGetText(participant->m_uri, sizeof participant->m_uri));
    }
    else
        entry.deviceID.setDn(dn);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: Stored Dn %s, for the device = %s", roleAddress(entry).c_str(),
               CstaDeviceRoleToStr(role));
    const std::string_view fqn = uceGetText(participant->m_fqn, sizeof participant->m_fqn);
    if (fqn.empty())
        CSTA_FAIL(CSTA_LVL_WARN, "CstaSetDeviceInfo: No FQN in SSAL for cstaDevice = %s", CstaDeviceRoleToStr(role));
    else
    {
        uceSetText(entry.FQN, sizeof entry.FQN, fqn);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: Stored FQN= %s for the device = %s", entry.FQN,
                   CstaDeviceRoleToStr(role));
    }
    if (participant->m_onsExists)
    {
        sAssociatedDevice device;
        std::memcpy(static_cast<void*>(&device), participant->m_associatedDevice, sizeof device);
        CstaSetOndDeviceInDeviceRole(role, &device);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: Stored OND = %s for the device = %s", CstaOndText(entry.OND).c_str(),
                   CstaDeviceRoleToStr(role));
    }
    return true;
}

bool CstaSetDeviceInfo(int32_t targetRole, int32_t sourceRole)
{
    if (!g_pCstaSvcCtx || !CstaIsValidRole(targetRole) || !CstaIsValidRole(sourceRole))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSetDeviceInfo: role out of range (%d <- %d)", targetRole, sourceRole);
        return false;
    }
    sCstaDeviceInfo* const table = g_pCstaSvcCtx->m_device;
    const std::string ond = CstaOndText(table[sourceRole].OND);
    if (ond.empty())
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaSetDeviceInfo: (Interface 7) deviceRole = %s set with %s value %s",
                  CstaDeviceRoleToStr(targetRole), CstaDeviceRoleToStr(sourceRole),
                  roleAddress(table[sourceRole]).c_str());
    else
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaSetDeviceInfo: (Interface 7) deviceRole = %s set with %s value %s, ond=%s",
                  CstaDeviceRoleToStr(targetRole), CstaDeviceRoleToStr(sourceRole),
                  roleAddress(table[sourceRole]).c_str(), ond.c_str());
    if (targetRole != sourceRole)
        table[targetRole] = table[sourceRole];
    if (sourceRole != CSTA_ROUTING_DEST ||
        ((g_pCstaSvcCtx->m_flags & CSTA_SECOND_CALL) == 0 && CstaGetDeviceId() != 0))
        return true;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 7) Source device Role=CSTA_ROUTING_DEST and either "
                                "CSTA_SECOND_CALL is set or Not CT call,check if it is OND");
    sAssociatedDevice device;
    device.init();
    if (UceRWcontext == nullptr || !UceRWcontext->getAssociatedDevice(device, 1) || !device.isOnd())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 7): ROUTING_DEST is Not OND. CSTA_ROUTING_DEST has "
                                    "been assigned to TargetDevRole =%s",
                   CstaDeviceRoleToStr(targetRole));
        return true;
    }
    const std::string associated(device.getDnUri().substr(0, 128));
    const std::string routingDest = roleAddress(table[CSTA_ROUTING_DEST]).substr(0, 128);
    if (associated != routingDest)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 7): ROUTING_DEST(%s) is OND but not equal to "
                                    "AssociatedDevice(%s).Clear TargetDevRole=%s",
                   routingDest.c_str(), associated.c_str(), CstaDeviceRoleToStr(targetRole));
        table[targetRole].init();
        return true;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 7): ROUTING_DEST is OND which is same as "
                                "AssociatedDevice =%s.",
               associated.c_str());
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 7): Set TargetDeviceRole ONS with CSTA_B_PARTY = %s and "
                                "its OND=%s",
               roleAddress(table[CSTA_B_PARTY]).c_str(), routingDest.c_str());
    if (targetRole != CSTA_B_PARTY)
        table[targetRole] = table[CSTA_B_PARTY];
    CstaSetOndDeviceInDeviceRole(targetRole, &device);
    return true;
}

bool CstaSetDeviceInfo(int32_t role, const sMsgSubDnInfo* dns, const sAssociatedDevice* device,
                       const sUceDisplayInfo* display)
{
    if (!CstaDeviceRoleUsable(role, "CstaSetDeviceInfo"))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceInfo: (Interface 8) deviceRole = %s", CstaDeviceRoleToStr(role));
    const sAssociatedDevice* subscriber = nullptr;
    const sAssociatedDevice* numberDevice = nullptr;
    if (device != nullptr)
    {
        if (device->m_type == 1 || device->m_type == 3)
            subscriber = device;
        else if (device->m_type == 2 || device->m_type == 5)
            numberDevice = device;
    }
    if (dns != nullptr && !dns->m_subDn[0].isNull())
    {
        const cMsgSubDn& first = dns->m_subDn[0];
        const cMsgSubDn& second = dns->m_subDn[1];
        const bool usePrime = subscriber == nullptr && !second.isNull() &&
                              std::strncmp(first.m_dn, second.m_dn, sizeof first.m_dn) != 0;
        return CstaSetDeviceInfo(role, first, subscriber, usePrime ? &second : nullptr);
    }
    if (numberDevice != nullptr)
        return CstaSetDeviceInfo(role, numberDevice->m_number, nullptr, true);
    if (display == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSetDeviceInfo: (Interface 8) no party data; deviceRole = %s unchanged",
                  CstaDeviceRoleToStr(role));
        return false;
    }
    return CstaSetDeviceInfo(role, display->m_number, subscriber, true);
}

bool CstaClearDeviceInfo(int32_t role)
{
    if (!CstaDeviceRoleUsable(role, "CstaClearDeviceInfo"))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaClearDeviceInfo: Clearing deviceRole = %s", CstaDeviceRoleToStr(role));
    g_pCstaSvcCtx->m_device[role].init();
    return true;
}

void CstaStoreFormattedDisplayConsiderONS(int32_t role, const sCisDisplayInfo* display, bool store)
{
    if (!CstaDeviceRoleUsable(role, "CstaStoreFormattedDisplayConsiderONS"))
        return;
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaStoreFormattedDisplayConsiderONS: role =  %s", CstaDeviceRoleToStr(role));
    sCstaDeviceInfo* const table = g_pCstaSvcCtx->m_device;
    const bool ondA = UceRWcontext != nullptr && UceRWcontext->checkStatusIndication3(UCE_IND3_OND_A_SIDE);
    const bool ondB = UceRWcontext != nullptr && UceRWcontext->checkStatusIndication3(UCE_IND3_OND_B_SIDE);
    const bool given = store && display != nullptr;
    // With a one-number device on the A side, the display the A side is
    // shown (the B side's) stands for roles 1, 5 and 8.
    sCisDisplayInfo shownToA;
    const bool useShownToA = ondA && role != CSTA_A_PARTY && formattedDisplayOfSide(0, shownToA);
    const sCisDisplayInfo* source = ondA ? (useShownToA ? &shownToA : nullptr) : (given ? display : nullptr);
    bool stored = false;
    switch (role)
    {
    case CSTA_A_PARTY:
        if (ondB)
            break;
        if (given)
        {
            table[CSTA_A_PARTY].m_display = *display;
            stored = true;
        }
        CstaUpdateDisplayForEmptyDn(CSTA_A_PARTY);
        break;
    case CSTA_B_PARTY:
    case CSTA_NETWORK_INTERFACE_DN:
        if (source != nullptr)
        {
            table[role].m_display = *source;
            stored = true;
        }
        CstaUpdateDisplayForEmptyDn(role);
        if (role == CSTA_B_PARTY &&
            std::strncmp(table[CSTA_B_PARTY].FQN, table[CSTA_ORIG_CALLED].FQN, sizeof table[CSTA_B_PARTY].FQN) == 0)
        {
            table[CSTA_ORIG_CALLED].m_display = table[CSTA_B_PARTY].m_display;
            CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
        }
        break;
    case CSTA_ROUTING_DEVICE:
        if (source != nullptr)
        {
            if (g_pCstaSvcCtx->m_mlhgAction == MLHG_ACTION_DEQUEUE_NONMLHG)
                table[CSTA_B_PARTY].m_display = *source;
            else
            {
                table[CSTA_ROUTING_DEVICE].m_display = *source;
                CstaTraceDeviceInfoRole(CSTA_ROUTING_DEVICE);
                if (!ondA && g_pCstaSvcCtx->m_mlhgAction == MLHG_ACTION_DEQUEUE)
                    table[CSTA_B_PARTY].m_display = *source;
            }
            stored = true;
        }
        CstaUpdateDisplayForEmptyDn(CSTA_B_PARTY);
        break;
    default:
        break;
    }
    if (!stored)
        CSTA_FAIL(CSTA_LVL_WARN, "CstaStoreFormattedDisplayConsiderONS: formatted display was not stored!");
}

void CstaUpdateCallingDevice(int32_t newRole)
{
    if (!CstaDeviceRoleUsable(newRole, "CstaUpdateCallingDevice"))
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateCallingDevice: newCallingDeviceRole=%s", CstaDeviceRoleToStr(newRole));
    sCstaDeviceInfo* const table = g_pCstaSvcCtx->m_device;
    if (newRole == CSTA_B_PARTY && table[CSTA_NETWORK_INTERFACE_DN].infoAvailability == 1)
    {
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_NETWORK_INTERFACE_DN);
        CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    }
    CstaSetDeviceInfo(CSTA_CALLING, newRole);
    char* const associated = g_pCstaSvcCtx->m_associatedCallingDevice;
    std::memset(associated, 0, sizeof g_pCstaSvcCtx->m_associatedCallingDevice);
    if (table[CSTA_CALLING].m_isCstaUID == 1 && table[CSTA_CALLING].uKeyOrUID.primeDn[0] != '\0')
    {
        uceSetText(associated, sizeof g_pCstaSvcCtx->m_associatedCallingDevice, "notKnown");
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateCallingDevice: new CSTA_CALLING is external");
    }
}
