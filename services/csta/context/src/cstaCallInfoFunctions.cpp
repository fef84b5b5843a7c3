// Getters of the current event's data and small conversions.
#include <cstring>
#include <string>
#include <utility>

#include "CstaCallInfo.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"
#include "SvcCalledParty.h"
#include "SvcCmsUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcServiceActivity.h"
#include "UceDisplay.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaGetSetConvertFunctions";
constexpr int32_t kApiBargeInModel = 223;

// The payload of the current event, or the getter's failure result.
int currentPayload(UceDistributor* distributor, const char* getter, const UceCallEvent*& event)
{
    if (!distributor)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed retrieving pDistributor.", getter);
        return CSTA_GET_NO_DISTRIBUTOR;
    }
    event = dynamic_cast<const UceCallEvent*>(distributor->get_current_event());
    if (!event)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed retrieving current event.", getter);
        return CSTA_GET_NO_EVENT;
    }
    return CSTA_GET_OK;
}
}  // namespace

int CstaGetMWCInfoData(sUceMWCInfo& out, eMWCInfoMsgSide& side, UceDistributor* distributor)
{
    const UceCallEvent* event = nullptr;
    const int rc = currentPayload(distributor, "CstaGetMWCInfoData", event);
    if (rc != CSTA_GET_OK)
        return rc;
    const int32_t id = event->get_event_id();
    if (id != EvUCEMWCInfoA && id != EvUCEMWCInfoB)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaGetMWCInfoData: Invalid event Id=%d.", id);
        return CSTA_GET_NO_EVENT;
    }
    std::memcpy(static_cast<void*>(&out), event->get_data(), sizeof out);
    side = id == EvUCEMWCInfoA ? MWCINFO_FROM_A : MWCINFO_FROM_B;
    int32_t type = 0;
    std::memcpy(&type, event->get_data() + 44, sizeof type);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMWCInfoData: Type=%s.", CstaMWCInfoTypeToStr(type));
    return CSTA_GET_OK;
}

int CstaGetMWCInfoData(sUceMWCInfo& out, UceDistributor* distributor)
{
    eMWCInfoMsgSide side = MWCINFO_FROM_A;
    return CstaGetMWCInfoData(out, side, distributor);
}

int CstaGetCSTAInfoData(sCstaInfoData& out, UceDistributor* distributor)
{
    const UceCallEvent* event = nullptr;
    const int rc = currentPayload(distributor, "CstaGetCSTAInfoData", event);
    if (rc != CSTA_GET_OK)
        return rc;
    std::memcpy(&out, event->get_data(), sizeof out);
    // The action word of the kinds that carry one, where their records hold it.
    int32_t action = 0;
    const char* actionName = nullptr;
    const auto word = [&out](size_t offset) {
        int32_t v = 0;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&out) + offset, sizeof v);
        return v;
    };
    switch (out.m_CstaInfoType)
    {
    case CSTAINFO_TYPE_MLHG: action = word(8 + 216); actionName = CstaMlhgActionToStr(action); break;
    case CSTAINFO_TYPE_ONS: action = word(8); actionName = onsActionTypeToStr(action); break;
    case CSTAINFO_TYPE_CALL_TRANSFER: action = word(8); actionName = ctActionTypeToStr(action); break;
    case CSTAINFO_TYPE_TIE: action = word(8); actionName = cmsSvcUtility::TieActionToStr(action); break;
    case CSTAINFO_TYPE_CRS: action = word(136); actionName = cmsSvcUtility::CrsActionToStr(action); break;
    default: break;
    }
    const char* typeName = cmsSvcUtility::CstaInfoTypeToStr(out.m_CstaInfoType);
    if (actionName)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCSTAInfoData: Type=%s, Action=%s", typeName, actionName);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCSTAInfoData: Type=%s.", typeName);
    return CSTA_GET_OK;
}

const char* CstaGetPartnerUceName(const char* alias, UceDistributor* /*distributor*/)
{
    static char buffer[7];
    std::memset(buffer, 0, sizeof buffer);
    if (alias)
        std::memcpy(buffer, alias, ::strnlen(alias, 6));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetPartnerUceName: (%s) Input=%s.", CstaCtxToStr(&UceCurrCtxname), buffer);
    static const char* const kLong[] = {"ucebk1", "ucebk2", "ucebk3", "ucebk4"};
    static const char* const kShort[] = {"uce1", "uce2", "uce3", "uce4"};
    bool accepted = false;
    for (const char* name : kLong)
        accepted = accepted || std::strncmp(buffer, name, 6) == 0;
    for (const char* name : kShort)
        accepted = accepted || std::strncmp(buffer, name, 4) == 0;
    if (accepted)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetPartnerUceName: (%s) Partner UCE=%s.", CstaCtxToStr(&UceCurrCtxname), buffer);
        return buffer;
    }
    char input[7];
    std::memcpy(input, buffer, sizeof input);
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, My_alias_with_backup, ::strnlen(My_alias_with_backup, 6));
    CSTA_FAIL(CSTA_LVL_WARN, "CstaGetPartnerUceName: (%s) Partner UCE passed empty or invalid (%s), using UCE of this call=%s.",
              CstaCtxToStr(&UceCurrCtxname), input, buffer);
    return buffer;
}

bool CstaGetSilmModelID(int32_t monitoringType, UceDistributor* distributor, int32_t& model)
{
    switch (monitoringType)
    {
    case 0: return false;
    case 1: model = 222; return true;
    case 2:
    case 5: model = 225; return true;
    case 3: model = 226; return true;
    case 4:
        // The API barge-in service when it runs in the call (its slot in the
        // call's service states is active); else its sister service.
        model = svcUtility::isServiceActive(distributor, kApiBargeInModel) ? kApiBargeInModel : 244;
        return true;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "UNKNOWN Monitoring type: %d", monitoringType);
        return false;
    }
}

int CstaGetFlowDirection(int32_t monitoringType)
{
    if (monitoringType == 2)
        return 2;
    if (monitoringType == 5)
        return 3;
    CSTA_TRACE(CSTA_LVL_DETAIL, "Monitoring type: %d does not correspond to any flowDirection", monitoringType);
    return 0;
}

bool CstaGetValidContactAddrFromUceCtx(cMsgHostAddressPort& out, int32_t side)
{
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    if (!UceRWcontext || UceRWcontext->getPartySubaddress(out, side) == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetValidContactAddrFromUceCtx: contact Address is not available");
        return false;
    }
    if (!out.m_host.isValid())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetValidContactAddrFromUceCtx: Contact Address is not valid");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetValidContactAddrFromUceCtx:  Got valid contact Address");
    return true;
}

void CstaSwapAddressElement(sCstaDeviceInfo& first, sCstaDeviceInfo& second)
{
    std::swap(first, second);
}

void CstaGetForwardedToDisplayInfo(const XLA::XlaTransReplyMsg& reply, sCisDisplayInfo& out)
{
    sUceDisplayInfo display;
    display.init();
    if (!svcUtility::getDisplayInfo(reply, display))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaGetForwardedToDisplayInfo: getDisplayInfo Failed");
        return;
    }
    if (svcUtility::getFormattedDisplay(display, false, 1, true, out))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetForwardedToDisplayInfo: Formatted displayNumber %s",
                   std::string(out.m_numInfo.m_number.getDn()).c_str());
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetForwardedToDisplayInfo: DisplayName %s",
                   std::string(uceGetText(out.m_nameInfo.m_name, sizeof out.m_nameInfo.m_name)).c_str());
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetForwardedToDisplayInfo: No Display Information sent to forwarding Dn");
}
