// Date and time texts, delayed emergency-location responses and key ids.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/time.h>
#include <vector>

#include "CstaCallStore.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaDevices.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "SvcCalledParty.h"
#include "SvcFormattedDisplay.h"
#include "SvcUtility.h"
#include "OpTime.h"
#include "UceCsta.h"
#include "UscCDR.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaInfoFunctions";

void sendAli(int32_t side, int32_t connectionState, const std::vector<uint8_t>& buffered)
{
    if (buffered.size() < sizeof(sCstaInfoData))
        return;
    sCstaInfoData info;
    std::memcpy(&info, buffered.data(), sizeof info);
    sCstaAliData ali;
    static_assert(sizeof ali <= sizeof info.m_data);
    std::memcpy(&ali, info.m_data, sizeof ali);
    cCstaEvtCallInformationForALI event(side, &ali);
    event.sendCstaEventMsg(connectionState);
}

// The record's first word counts seconds since 1970 as an unsigned 32-bit
// number: a time from 2038/01/19 03:14:08 UTC on sets its top bit and must not be
// read as a date before 1970.
time_t unsignedSeconds(const wibtimeval_s& time) { return static_cast<time_t>(static_cast<uint32_t>(time.tv_sec)); }
}  // namespace

std::string CstaFormatDatetime(const wibtimeval_s& time)
{
    const time_t seconds = unsignedSeconds(time);
    struct tm local{};
    localtime_r(&seconds, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y/%m/%d %T", &local);
    return text;
}

std::string CstaFormatUTCDatetime(const wibtimeval_s& time)
{
    const time_t seconds = unsignedSeconds(time);
    struct tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y/%m/%d %T", &utc);
    return text;
}

std::string CstaFormatNow()
{
    struct timeval now{};
    wibGettimeofday(&now);
    wibtimeval_s t;
    t.tv_sec = static_cast<int32_t>(now.tv_sec);
    t.tv_usec = static_cast<int32_t>(now.tv_usec);
    return CstaFormatDatetime(t);
}

void CstaBufferAliResponses(const sCstaInfoData& info)
{
    sCstaaPcSpecificData* block = g_pCstaSvcCtx;
    if (!block)
        return;
    std::vector<std::vector<uint8_t>>& buffered = CstaCallLocal(UceCurrCtxname).m_aliResponses;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    std::vector<uint8_t> response(bytes, bytes + sizeof info);
    if ((block->m_flags2 & CSTA2_ALI_FIRST_RESPONSE_BUFFERED) && !buffered.empty())
    {
        // Kept: the first response and the latest one (a later response
        // replaces the second).
        if (buffered.size() < CSTA_MAX_BUFFERED_ALI)
            buffered.push_back(std::move(response));
        else
            buffered[1] = std::move(response);
        block->m_flags2 |= CSTA2_ALI_SECOND_RESPONSE_BUFFERED;
    }
    else
    {
        if (buffered.empty())
            buffered.push_back(std::move(response));
        else
            buffered[0] = std::move(response);
        block->m_flags2 |= CSTA2_ALI_FIRST_RESPONSE_BUFFERED;
    }
    CstaPrintContextFlags();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBufferAliResponses: %zu response(s) buffered", buffered.size());
}

void CstaSendDelayedAliResponses(int32_t side, int32_t connectionState)
{
    sCstaaPcSpecificData* block = g_pCstaSvcCtx;
    sCstaCallLocal* local = CstaFindCallLocal(UceCurrCtxname);
    if (!block)
        return;
    // Taken out first: the events may close the call's local entry. The
    // first response, then the latest one when there was a second.
    std::vector<std::vector<uint8_t>> buffered;
    if (local)
        buffered.swap(local->m_aliResponses);
    const bool second = (block->m_flags2 & CSTA2_ALI_SECOND_RESPONSE_BUFFERED) != 0;
    if (!buffered.empty())
        sendAli(side, connectionState, buffered[0]);
    if (second && buffered.size() > 1)
        sendAli(side, connectionState, buffered[1]);
    block->m_flags2 &= ~(CSTA2_ALI_FIRST_RESPONSE_BUFFERED | CSTA2_ALI_SECOND_RESPONSE_BUFFERED);
    CstaPrintContextFlags();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendDelayedAliResponses: %zu buffered response(s) released", buffered.size());
}

void CstaClearKeyId(int32_t role)
{
    if (g_pCstaSvcCtx && CstaIsValidRole(role))
        std::memset(&g_pCstaSvcCtx->m_device[role].uKeyOrUID, 0, sizeof g_pCstaSvcCtx->m_device[role].uKeyOrUID);
}

void CstaSetKeyId(int32_t role, const char* primeDn)
{
    if (!g_pCstaSvcCtx || !CstaIsValidRole(role))
        return;
    sCstaDeviceInfo& entry = g_pCstaSvcCtx->m_device[role];
    std::memset(&entry.uKeyOrUID, 0, sizeof entry.uKeyOrUID);
    entry.m_isCstaUID = 0;
    // The prime number's fully qualified form, as the device roles keep it
    // (so that a later comparison with a looked-up form matches), else the
    // text itself.
    if (primeDn && !CstaLookUpFqn(primeDn, entry.uKeyOrUID.primeDn, sizeof entry.uKeyOrUID.primeDn))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaSetKeyId: Failed to get the FQN for primeDn = %s", primeDn);
        std::memset(&entry.uKeyOrUID, 0, sizeof entry.uKeyOrUID);
        std::strncpy(entry.uKeyOrUID.primeDn, primeDn, sizeof entry.uKeyOrUID.primeDn - 1);
    }
    entry.uKeyOrUID.primeDn[sizeof entry.uKeyOrUID.primeDn - 1] = '\0';
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetKeyId: role %d key id %s", role, entry.uKeyOrUID.primeDn);
}

bool CstaSetKeyIdFromUceContext(int32_t role, int32_t side)
{
    // A one-number device has no key of the side's keyset.
    if (!g_pCstaSvcCtx || !CstaIsValidRole(role) || !g_pCstaSvcCtx->m_device[role].OND.isNull())
        return false;
    char prime[32] = {};
    if (!UceRWcontext || UceRWcontext->getPrimeDn(prime, sizeof prime, side) == 0 || prime[0] == '\0')
        return false;
    CstaSetKeyId(role, prime);
    return true;
}

namespace
{
// A sub-DN of the service id of a key id, empty when it has none.
cMsgSubDn kiServiceId(const char* primeDn)
{
    char buffer[32] = {};
    std::memcpy(buffer, primeDn, sizeof buffer - 1);
    cMsgSubDn dn{};
    if (svcUtility::getServiceIdFromFQN(buffer, sizeof buffer))
        dn.setDn(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
    return dn;
}
}  // namespace

void CstaSetDeviceModeDisplay(sCstaaPcSpecificData* side, int32_t role, int32_t callSide)
{
    if (!side || !CstaIsValidRole(role) || !UceRWcontext)
        return;
    sUceDisplayInfo internal;
    sUceDisplayInfo external;
    internal.init();
    external.init();
    cMsgSubDn aDn{};
    aDn.setDn(side->m_device[CSTA_A_PARTY].deviceID.getDn());
    const cMsgSubDn aService = kiServiceId(side->m_device[CSTA_A_PARTY].uKeyOrUID.primeDn);
    sCstaDeviceInfo& entry = side->m_device[role];
    const std::string roleDn(entry.deviceID.getDn());
    cMsgSubDn rDn{};
    rDn.setDn(roleDn);
    const cMsgSubDn rService = kiServiceId(entry.uKeyOrUID.primeDn);
    const std::string rServiceText(rService.getDn());
    UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(callSide));
    UceRWcontext->getExternalDisplay(external, static_cast<uceModelID_t>(callSide));
    const bool deviceMode = svcUtility::isKeysetDeviceMode(roleDn.c_str(), rServiceText.c_str(), false);
    // Device mode shows the keyset, line mode the line.
    const std::string shown = deviceMode ? rServiceText : roleDn;
    const cMsgSubDn& viewer = deviceMode ? aService : aDn;
    sUceDisplayInfo found;
    found.init();
    if (!shown.empty() && svcUtility::getInternalDisplayInfo(shown.c_str(), false, found))
        internal = found;
    found.init();
    if (!shown.empty() && svcUtility::getExternalDisplayInfo(shown.c_str(), false, found))
        external = found;
    sCisDisplayInfo out;
    if (svcUtility::getFormattedDisplay(&internal, viewer, out, true) ||
        svcUtility::getFormattedDisplay(&external, viewer, out, true))
        entry.m_display = out;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeviceModeDisplay: role %d %s mode", role, deviceMode ? "device" : "line");
}
