// The hot-desking checks and limits (AhdChecks.h).
#include "AhdChecks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AhdDefs.h"
#include "AhdRecord.h"
#include "BgApi.h"
#include "BgHotDesk.h"
#include "DalCachedTbl.h"
#include "HdUtils.h"
#include "RssHotDesk.h"
#include "RssSubscriber.h"
#include "SdalHotDesk.h"
#include "SvcStatistics.h"

namespace
{
constexpr std::size_t kTraceSize = 511;

// The service-data library's text of a return code.
const char* sdalRcText(int rc)
{
    return rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "?";
}

// 1 active, 0 not assigned, -1 unreadable; the record read is the service's.
int provisioned(const std::string& dn, int32_t service)
{
    const bool home = service == HD_HDH_SID;
    AHD_TRACE(6, home ? "HdUtility::isSubscriberProvisionedForHDH: Check if subscriber is provisioned as HDH"
                      : "HdUtility::isSubscriberProvisionedForHDR: Check if subscriber is HDR");
    const std::string key = dn.substr(0, SDAL::SDAL_DN_SIZE - 1);
    if (!SDAL::SdalSvcDataModifier::isServiceAssignedToDn(key.c_str(), service, 0)) {
        AHD_TRACE(6, home ? "HdUtility::isSubscriberProvisionedForHDH: Subscriber is not HDH"
                          : "HdUtility::isSubscriberProvisionedForHDR: Subscriber is not HDR");
        return 0;
    }
    int rc = 0;
    if (home) {
        SDAL::sHdhSvcData rec;
        std::memcpy(rec.m_hdr.m_dn, key.c_str(), key.size());
        rc = SDAL::sdalReadHdhData(rec);
    } else {
        SDAL::sHdrSvcData rec;
        std::memcpy(rec.m_hdr.m_dn, key.c_str(), key.size());
        rc = SDAL::sdalReadHdrData(rec);
    }
    if (rc == SDAL::SDAL_NOT_FOUND) {
        AHD_TRACE(6, home ? "HdUtility::isSubscriberProvisionedForHDH: HDH service is INACTIVE"
                          : "HdUtility::isSubscriberProvisionedForHDR: HDR is INACTIVE");
        return 0;
    }
    if (rc != SDAL::SDAL_OK) {
        // The remote text has a wide gap before the return code; log
        // filters match the line with it.
        AHD_TRACE(3, home ? "HdUtility::isSubscriberProvisionedForHDH: read Home Service Data Failed. RC=%s"
                          : "HdUtility::isSubscriberProvisionedForHDR: read Remote Service Data Failed."
                            "                      RC=%s",
                  sdalRcText(rc));
        return -1;
    }
    return 1;
}

bool readEntry(const std::string& dn, RSS::SubscriberSvc& rec)
{
    if (dn.size() >= sizeof rec.m_SubscriberID) return false;
    std::memcpy(rec.m_SubscriberID, dn.c_str(), dn.size() + 1);
    return RSS::SubSvcTblModifier::readSubSvcEntry(rec) == RSS::RSS_OK;
}

long connectionType(const RSS::SubscriberSvc& rec)
{
    char text[sizeof rec.m_ConnectionType + 1] = {};
    std::memcpy(text, rec.m_ConnectionType, sizeof rec.m_ConnectionType);
    return std::strtol(text, nullptr, 10);
}

// The business group of the call's log-on record, read: false when it cannot be had.
bool groupOfCall(BGAPI::BusinessGroupEntry& entry, const char* caller)
{
    sAhdPcSpecificData rec;
    if (!ahdReadRecord(rec)) {
        ahdTrace(2, "HdUtility::%s: Services Context Not Valid", caller);
        return false;
    }
    entry.m_bgId = rec.m_bgId;
    return BGAPI::BgHdApi::getBusinessGroup(entry) == 0;
}

bool sameBusinessGroup(int32_t remoteBg, int32_t homeBg) { return remoteBg >= 0 && remoteBg == homeBg; }
} // namespace

void ahdTraceV(int level, const char* prefix, const char* format, va_list args)
{
    if (!vytTraceIsOn || format == nullptr) return;
    char text[kTraceSize + 1];
    if (std::vsnprintf(text, sizeof text, format, args) <= 0) return;
    AHD_TRACE(level, "%s%s", prefix, text);
}

void ahdTrace(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ahdTraceV(level, "", format, args);
    va_end(args);
}

int isSubscriberProvisionedForHDH(const std::string& dn) { return provisioned(dn, HD_HDH_SID); }
int isSubscriberProvisionedForHDR(const std::string& dn) { return provisioned(dn, HD_HDR_SID); }

int isRemoteSubscriberValid(const std::string& remoteDn)
{
    AHD_TRACE(6, "HdUtility::isRemoteSubscriberValid: Check Remote subscriber validity");
    const int hdr = isSubscriberProvisionedForHDR(remoteDn);
    if (hdr < 1) return hdr;
    const std::string key = remoteDn.substr(0, SDAL::SDAL_DN_SIZE - 1);
    if (SDAL::SdalSvcDataModifier::isServiceAssignedToDn(key.c_str(), HD_MLHG_SID, 0)) {
        AHD_TRACE(4, "HdUtility::isRemoteSubscriberValid: Remote subscriber not valid since MLHG service is provisioned");
        return 0;
    }
    if (SDAL::SdalSvcDataModifier::isServiceAssignedToDn(key.c_str(), HD_KEY_SID, 0)) {
        AHD_TRACE(4, "HdUtility::isRemoteSubscriberValid: Remote subscriber not valid since KEY service is provisioned");
        return 0;
    }
    sAhdPcSpecificData rec;
    if (!ahdReadRecord(rec)) {
        ahdTrace(2, "HdUtility::isRemoteSubscriberValid: Services Context Not Valid");
        return 0;
    }
    const std::string bgKey = remoteDn.substr(0, BGAPI::BG_DN_SIZE - 1);
    if (BGAPI::BgHdApi::getMainNumberEntry(rec.m_bgId, bgKey.c_str()) == 0) {
        AHD_TRACE(4, "HdUtility::isRemoteSubscriberValid: Remote subscriber not valid as it is a BG Main Number, rc = %d",
                  0);
        return 0;
    }
    if (BGAPI::BgApi::getAttendantNumberEntry(rec.m_bgId, bgKey.c_str()) == 0) {
        AHD_TRACE(4, "HdUtility::isRemoteSubscriberValid: Remote subscriber not valid as it is a BG Attendant Number");
        return 0;
    }
    AHD_TRACE(6, "HdUtility::isRemoteSubscriberValid: All Checks Passed ");
    return 1;
}

int isHomeSubscriberValid(const std::string& homeDn, const std::string& remoteDn)
{
    AHD_TRACE(6, "HdUtility::isHomeSubscriberValid: Check Home subscriber validity");
    const int hdh = isSubscriberProvisionedForHDH(homeDn);
    if (hdh < 1) return hdh;
    if (!RSS::CachedTbl::attach()) {
        ahdTrace(2, "HdUtility::isHomeSubscriberValid: RSS database attach error");
        return -1;
    }
    AHD_TRACE(4, "HdUtility::isHomeSubscriberValid:Home and Remote different BGs check");
    int32_t homeBg = -1;
    int rc = RSS::getSubSvcBgId(homeDn.substr(0, 40).c_str(), homeBg);
    if (rc != 0) {
        AHD_TRACE(2, "HdUtility::isHomeSubscriberValid: RSS read Failure: home subscriber rss_rc %d", rc);
        return -1;
    }
    AHD_TRACE(6, "HdUtility::isHomeSubscriberValid: Home DN bgId: %d", homeBg);
    int32_t remoteBg = -1;
    rc = RSS::getSubSvcBgId(remoteDn.substr(0, 40).c_str(), remoteBg);
    if (rc != 0) {
        AHD_TRACE(2, "HdUtility::isHomeSubscriberValid: RSS read Failure remote subscriber rss_rc %d", rc);
        return -1;
    }
    AHD_TRACE(6, "HdUtility::isHomeSubscriberValid: Remote DN bgId: %d", remoteBg);
    if (!sameBusinessGroup(remoteBg, homeBg)) {
        AHD_TRACE(3, "HdUtility::isHomeSubscriberValid:Home and Remote belong to different BGs: Hot Desking forbidden!");
        return -2;
    }
    RSS::SubscriberSvc home;
    if (!readEntry(homeDn, home)) {
        AHD_TRACE(2, "HdUtility::isHomeSubscriberValid: RSS read home subscriber profile error %d", 1);
        return -1;
    }
    if (home.m_MlhgMemberFlag != 0) {
        AHD_TRACE(4, "HdUtility::isHomeSubscriberValid: Home DN not valid as it is a MLHG member");
        return 0;
    }
    RSS::SubscriberSvc remote;
    if (!readEntry(remoteDn, remote)) {
        AHD_TRACE(2, "HdUtility::isHomeSubscriberValid: RSS read remote subscriber profile error %d", 1);
        remote = RSS::SubscriberSvc();
    }
    const long homeType = connectionType(home);
    if (homeType != 0 && homeType != connectionType(remote)) {
        AHD_TRACE(4, "HdUtility::isHomeSubscriberValid: Home and Remote subscribers connection types do not match");
        return 0;
    }
    if (HdUtils::isHdSessionActive(homeDn)) {
        AHD_TRACE(4, "HdUtility::isHomeSubscriberValid: Home DN HD session already active");
        return 0;
    }
    return 1;
}

int isPinValid(const std::string& homeDn, const std::string& pin)
{
    AHD_TRACE(6, "HdUtility::isPinValid: PIN validity");
    AHD_TRACE(6, "HdUtility::isPinValid: home DN %s", homeDn.c_str());
    if (!RSS::CachedTbl::attach()) {
        ahdTrace(2, "HdUtility::isPinValid: RSS database attach error");
        return -1;
    }
    const int rc = RSS::rssCheckHdPin(homeDn.substr(0, 40).c_str(), pin.c_str());
    if (rc < 0) {
        AHD_TRACE(2, "HdUtility::isPinValid: RSS read subscriber profile error %d", rc);
        return -1;
    }
    if (rc == 0) {
        AHD_TRACE(4, "HdUtility::isPinValid: Home subscriber PIN and entered PIN do not match");
        return 0;
    }
    return 1;
}

int checkCollectedDigits(const char* digits)
{
    if (digits == nullptr || digits[0] == '\0') return 0;
    for (const char* c = digits; *c != '\0'; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '*' || *c == '#')) return 0;
    return 1;
}

int getMaxAttempts()
{
    BGAPI::BusinessGroupEntry entry;
    return groupOfCall(entry, "getMaxAttempts") ? entry.m_hdMaxAttempts : -1;
}

int getMaxTimeouts()
{
    BGAPI::BusinessGroupEntry entry;
    return groupOfCall(entry, "getMaxTimeouts") ? entry.m_hdMaxTimeouts : 3;
}

int getTimeoutInterval()
{
    BGAPI::BusinessGroupEntry entry;
    return groupOfCall(entry, "getTimeoutInterval") ? entry.m_hdTimeoutSeconds : 15;
}

void incBGTrafficCounter(int bgId, int counter, int)
{
    if (UceSvcStatistics == nullptr) return;
    UceSvcStatistics->incrementServiceCounter(counter == AHD_BG_COUNTER_LOGON ? "SrvHdLogonChecks" : "SrvHdLogoffChecks");
    AHD_TRACE(6, "HdUtility::incBGTrafficCounter: group %d counter %d", bgId, counter);
}
