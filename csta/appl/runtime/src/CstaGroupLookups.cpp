// Business-group and pickup-group look-ups, the flash-transfer sequence and
// the context-id buffer.
#include "CstaAgentStates.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalCpuData.h"
#include "SdalSvcData.h"
#include "SsalCpuRingList.h"
#include "SsalOneNumberSvc.h"

#include <cstdlib>
#include <cstring>
#include <string>

int getBGid(const char* dn)
{
    RSS::SubscriberSvc rec;
    CstaCopyText(rec.m_SubscriberID, sizeof rec.m_SubscriberID, dn);
    const char* shown = dn != nullptr ? dn : "";
    if (rec.m_SubscriberID[0] == '\0' || RSS::SubSvcTblModifier::readSubSvcEntry(rec) != RSS::RSS_OK)
    {
        CSTA_INF("Subscriber (%s) is not a BG member. Terminate", shown);
        return -1;
    }
    char text[sizeof rec.m_BusinessGroupId + 1] = {};
    std::memcpy(text, rec.m_BusinessGroupId, sizeof rec.m_BusinessGroupId);
    const long value = std::strtol(text, nullptr, 10);
    const int32_t bg = value > INT32_MAX || value < INT32_MIN ? 0 : static_cast<int32_t>(value);
    if (bg > 0)
        return bg;
    CSTA_INF("Subscriber (%s) is not a BG member. Terminate.", shown);
    return -1;
}

int getCpuId(const char* dn)
{
    const char* shown = dn != nullptr ? dn : "";
    CSTA_INF("getCpuId for %s", shown);
    SDAL::sLocalCpuMember member;
    member.set_cpu_member(dn);
    SDAL::sLocalCpuData data;
    const int rc = SDAL::SdalCpuDataModifier::getCpuData(member, data, false);
    const int id = rc == 0 ? data.get_cpu_id() : 0;
    CSTA_INF("getCpuId <%s> belongs to cpu group <%d>, result %d", shown, id, rc);
    return id;
}

int ringingListGetCalls(int cpuId, int bgId)
{
    CSTA_INF("ringingListGetCalls from  cpu group %d, and bgid %d", cpuId, bgId);
    SSAL::sCpuRingList list;
    list.m_bgId = bgId;
    list.m_cpuId = cpuId;
    const int count = SSAL::SsalCpuRingListModifier::cpuRingListGetCallCount(list);
    if (count < 0)
    {
        CSTA_ERR("Cannot read call count for ringing list BG Id %d, CPU Id %d. rc = %d.", bgId, cpuId, count);
        return 0;
    }
    CSTA_INF("all count is %d for ringing list BG Id %d, CPU Id %d", count, bgId, cpuId);
    return count;
}

bool GenerateDigitsForFlashTransfer(const char* charactersToSend)
{
    const std::string setting = CstaVytData::GetText("wiB/CSTA/FlashTransferDigits");
    if (!isValidString(setting.c_str(), "ABCD"))
    {
        CSTA_DET("GenerateDigitsForFlashTransfer(): VYT parameter wiB/CSTA/FlashTransfer misconfigured");
        return false;
    }
    if (setting != (charactersToSend != nullptr ? charactersToSend : ""))
        return false;
    CSTA_DET("GenerateDigitsForFlashTransfer() Received CharactersToSend: %s is for Flash Transfer", setting.c_str());
    return true;
}

unsigned char* stringToCtx(const char* text)
{
    static unsigned char ctx[16];
    return strToUceCtx(text != nullptr ? text : "", ctx);
}

bool getIsATC(const char* dn)
{
    CSTA_INF("SDAL getatc");
    SDAL::sMobileClientSvcData data;
    CstaCopyText(data.m_hdr.m_dn, sizeof data.m_hdr.m_dn, dn);
    data.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    if (SDAL::SdalSvcDataModifier::readServiceData(&data, sizeof data, 0) != SDAL::SDAL_OK)
        return false;
    const bool atc = data.m_webRtc != 0;
    CSTA_INF("isATC = %d", atc ? 1 : 0);
    return atc;
}

bool mlhgHasQueuedCalls(const char* pilotDn)
{
    RSS::SubscriberSvc rec;
    CstaCopyText(rec.m_SubscriberID, sizeof rec.m_SubscriberID, pilotDn);
    CSTA_DET("mlhgHasQueuedCalls(): Check for queued calls for Pilot: %s", rec.m_SubscriberID);
    if (rec.m_SubscriberID[0] == '\0' || RSS::SubSvcTblModifier::readSubSvcEntry(rec) != RSS::RSS_OK)
    {
        CSTA_DET("mlhgHasQueuedCalls(): Could not find Pilot in RSS");
        return false;
    }
    bool queued = false;
    if (MLHG::MlhgTblModifier::checkCallInQueueForTerminal(rec.m_SubscriberIndex, queued) == MLHG::MLHG_OK)
        CSTA_DET("mlhgHasQueuedCalls(): There %s Queued Calls", queued ? "is at least one" : "are NO");
    return queued;
}

void removeOndOnsSSALEntry(const char* ondDevice, const char* onsDevice)
{
    cCstaFctTrace fct("removeOndOnsSSALEntry");
    if (ondDevice == nullptr || onsDevice == nullptr)
    {
        CSTA_ERR("removeOndOnsSSALEntry: either  ondDevice or onsDevice is NULL");
        return;
    }
    if (*ondDevice == '\0' || *onsDevice == '\0')
        return;
    CSTA_INF("removeOndOnsSSALEntry: Removing (OND|ONS=%s|%s)  from SSAL with "
             "SsalOneNumberSvcModifier::removeOneNumberSvcEntry API",
             ondDevice, onsDevice);
    // A cleared binding: no contact address, the two numbers cut to their fields.
    SSAL::sOneNumberSvc binding;
    CstaCopyText(binding.m_ond, sizeof binding.m_ond, ondDevice);
    CstaCopyText(binding.m_ons, sizeof binding.m_ons, onsDevice);
    const int rc = SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(binding, true);
    if (rc == SSAL::SSAL_OK)
    {
        CSTA_INF("removeOndOnsSSALEntry: Success removing (OND|ONS=%s|%s)  from SSAL", ondDevice, onsDevice);
        return;
    }
    VString device(ondDevice);
    const char* serviceId = CstaGetServiceID(device);
    if (cCstaAgentStateEvent::isMlhgGroup(serviceId))
        CSTA_WRN("removeOndOnsSSALEntry::OND %s as svcID %s is a pilot and not expected to be in the OND table of SSAL",
                 ondDevice, serviceId);
    else
        CSTA_WRN("removeOndOnsSSALEntry: Error (%d) when removing (OND|ONS=%s|%s)  from SSAL", rc, ondDevice,
                 onsDevice);
}

bool IsSvcIdBulkMonitorable(const char* dn, sCstaServiceData& data)
{
    if (dn == nullptr || !GetServiceData(dn, CSTA_SVC_ONS, data, false))
        return false;
    return !(cCstaAgentStateEvent::isMlhgGroup(dn) && cCstaAgentStateEvent::isMlhgMember(dn));
}
