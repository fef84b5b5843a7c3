// The home number and the PIN collected at the prompts.
#include <cstring>
#include <string>

#include "AhdCfv.h"
#include "AhdChecks.h"
#include "AhdFsm.h"
#include "AhdRecord.h"
#include "HdUtils.h"
#include "RssHotDesk.h"
#include "SvcMsUtil.h"
#include "SvcUtility.h"
#include "UceSetup.h"

namespace
{

// The digits up to the first "#".
std::string firstField(const char* digits)
{
    const char* hash = std::strchr(digits, '#');
    return hash == nullptr ? std::string(digits) : std::string(digits, static_cast<std::size_t>(hash - digits));
}

// The common start: the timer stops; a failed collection or a missing
// services context ends the call (false).
bool collectionUsable(const sSvcMsResponse& resp, UceDistributor* d, uceModelID_t model, const char* msError)
{
    cancelTimer();
    const int32_t release = ahdIndex(AHD_IDX_RELEASE, model);
    if (resp.m_resp.m_success == 0) {
        ahdTrace(6, "%s", msError);
        ahdTreat(d, model, AHD_TRT_FAILURE, release);
        return false;
    }
    cServicesContext* svc = nullptr;
    if (ahdServicesContext(svc) != 0) {
        ahdTrace(2, "Services Context Not Valid");
        ahdTreat(d, model, AHD_TRT_FAILURE, release);
        return false;
    }
    return true;
}

// Which count line a wrong entry writes once the maximum is read: the
// home-number check's attempts and maximum, the PIN check's maximum, or
// none (a number refused by the authorisation or provisioning check).
enum eAhdCountLine
{
    AHD_COUNT_LINE_NONE,
    AHD_COUNT_LINE_ATTEMPTS,
    AHD_COUNT_LINE_PIN,
};

// One more wrong entry: the replay announcement `trt` below the maximum
// (so that the pending prompt follows), else 788; 330 when the maximum
// cannot be read. `written`, when given, is traced once the count is kept.
int wrongEntry(UceDistributor* d, uceModelID_t model, sAhdPcSpecificData& rec, int32_t trt, eAhdCountLine line,
               const char* written = nullptr)
{
    ++rec.m_attempts;
    ahdWriteRecord(rec);
    if (written != nullptr) AHD_TRACE(4, "%s", written);
    const int max = getMaxAttempts();
    if (line == AHD_COUNT_LINE_ATTEMPTS) AHD_TRACE(4, "current attempts = %d, Max = %d", rec.m_attempts, max);
    if (line == AHD_COUNT_LINE_PIN) AHD_TRACE(4, "PIN maxAttempts = %d", max);
    if (max == -1)
        ahdTreat(d, model, AHD_TRT_FAILURE, ahdIndex(AHD_IDX_RELEASE, model));
    else if (rec.m_attempts < max)
        ahdTreat(d, model, trt, ahdIndex(AHD_IDX_REPLAY, model));
    else
        ahdTreat(d, model, AHD_TRT_MAX_ATTEMPTS, ahdIndex(AHD_IDX_RELEASE, model));
    return AHDWtForMediaServerResp;
}

bool callingNumber(char (&out)[XLA::XLA_DN_SIZE], bool& noSetup)
{
    cUceSetup* setup = nullptr;
    noSetup = UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr;
    return !noSetup && svcUtility::get10DigitCallingPartyNumber(setup, out, sizeof out) && out[0] != '\0' &&
           ahdSharedPhone(out);
}

std::string remoteOfCall()
{
    cServicesContext* svc = nullptr;
    if (ahdServicesContext(svc) != 0) return {};
    sHdPcSpecificData hd;
    svc->getHdPcData(hd);
    return std::string(hd.m_origRemoteDn, ::strnlen(hd.m_origRemoteDn, sizeof hd.m_origRemoteDn));
}
} // namespace

int AHDhandleMediaSrvrColctDgtsResp(void* event, uceModelID_t model, UceDistributor* d)
{
    const sSvcMsResponse resp = ahdMsResponse(event);
    if (!collectionUsable(resp, d, model, "Error in MS handling of collected digits"))
        return AHDWtForMediaServerResp;
    sAhdPcSpecificData rec;
    ahdReadRecord(rec);
    AHD_TRACE(6, "Received Subscriber Dn");
    bool wrong = false;
    if (checkCollectedDigits(resp.m_digits) != 1) {
        AHD_TRACE(3, "Received invalid Home DN digits");
        wrong = true;
    }
    // The number's business group is looked up whatever the check found.
    const std::string home = firstField(resp.m_digits).substr(0, 41);
    int32_t bgId = -1;
    const int bgRc = RSS::getSubSvcBgId(home.c_str(), bgId);
    if (bgRc == 3) {
        ahdTrace(6, "not in sub profile table");
        wrong = true;
    } else if (bgRc != 0) {
        ahdTrace(6, "get Home Dn BGID failed");
        wrong = true;
    }
    if (wrong) return wrongEntry(d, model, rec, AHD_TRT_INVALID_ENTRY, AHD_COUNT_LINE_ATTEMPTS);

    const int32_t release = ahdIndex(AHD_IDX_RELEASE, model);
    if (model == AHD_SVC_ID) {
        AHD_TRACE(6, "Home Dn valid for activation");
        char calling[XLA::XLA_DN_SIZE] = {};
        bool noSetup = false;
        if (!callingNumber(calling, noSetup)) {
            ahdTrace(4, "AHD::AHDhandleMediaSrvrColctDgtsResp: Getting 10 digit Calling Party Number failed");
            ahdTreat(d, model, AHD_TRT_FAILURE, release);
            return AHDWtForMediaServerResp;
        }
        const int valid = isHomeSubscriberValid(home, calling);
        if (valid == -1 || valid == -2) {
            ahdTreat(d, model, valid == -1 ? AHD_TRT_FAILURE : AHD_TRT_OTHER_BG, release);
            return AHDWtForMediaServerResp;
        }
        if (valid == 0)
            return wrongEntry(d, model, rec, AHD_TRT_NOT_AUTHORIZED, AHD_COUNT_LINE_NONE, "Subscriber DN not authorized");
        incBGTrafficCounter(bgId, AHD_BG_COUNTER_LOGON, 0);
    } else {
        const int hdh = isSubscriberProvisionedForHDH(home);
        if (hdh < 0) {
            ahdTreat(d, model, AHD_TRT_FAILURE, release);
            return AHDWtForMediaServerResp;
        }
        // Counted and traced as a log-on's refused authorisation.
        if (hdh == 0)
            return wrongEntry(d, model, rec, AHD_TRT_NOT_AUTHORIZED, AHD_COUNT_LINE_NONE, "Subscriber DN not authorized");
        if (HdUtils::isHdSessionActive(home)) {
            AHD_TRACE(6, "Home Dn valid for deactivation");
        } else if (!HdUtils::isHdRmtActivAndPartnerMatch(remoteOfCall(), home)) {
            AHD_TRACE(4, "HD session not active for logoff");
            ahdTreat(d, model, AHD_TRT_NOT_LOGGED_ON, release);
            return AHDWtForMediaServerResp;
        }
        incBGTrafficCounter(bgId, AHD_BG_COUNTER_LOGOFF, 0);
    }
    ahdSetHomeDn(rec, home.c_str());
    rec.m_attempts = rec.m_timeouts = 0;
    AHD_TRACE(6, "Counters have been reset");
    rec.m_msState = AHD_MS_PIN;
    ahdWriteRecord(rec);
    ahdCollect(d, model, AHD_PROMPT_PIN, ahdIndex(AHD_IDX_PIN, model));
    return AHDWtForMediaServerResp;
}

int AHDhandleMediaSrvrColctPinResp(void* event, uceModelID_t model, UceDistributor* d)
{
    sSvcMsResponse resp = ahdMsResponse(event);
    const bool usable = collectionUsable(resp, d, model, "Error in MS handling of PIN digits");
    std::string pin = usable ? firstField(resp.m_digits) : std::string();
    std::memset(resp.m_digits, 0, sizeof resp.m_digits);
    if (!usable) return AHDWtForMediaServerResp;
    sAhdPcSpecificData rec;
    ahdReadRecord(rec);
    const std::string home(rec.m_homeDn, ::strnlen(rec.m_homeDn, sizeof rec.m_homeDn));
    const int32_t release = ahdIndex(AHD_IDX_RELEASE, model);
    const int valid = isPinValid(home, pin);
    std::fill(pin.begin(), pin.end(), '\0');
    if (valid < 0) {
        ahdTreat(d, model, AHD_TRT_FAILURE, release);
        return AHDWtForMediaServerResp;
    }
    if (valid == 0) {
        AHD_TRACE(4, "PIN validation failed");
        return wrongEntry(d, model, rec, AHD_TRT_WRONG_PIN, AHD_COUNT_LINE_PIN);
    }
    AHD_TRACE(4, "PIN validated");
    if (model == AHD_SVC_ID) {
        char calling[XLA::XLA_DN_SIZE] = {};
        bool noSetup = false;
        if (!callingNumber(calling, noSetup)) {
            if (noSetup)
                ahdTrace(6, "AHD::AHDhandleMediaSrvrColctPinResp: Null Setup Message ptr");
            else
                ahdTrace(4, "AHD::AHDhandleMediaSrvrColctPinResp: Getting 10 digit Calling Party Number failed");
            ahdTreat(d, model, AHD_TRT_FAILURE, release);
            return AHDWtForMediaServerResp;
        }
        AHD_TRACE(4, "AHD::AHDhandleMediaSrvrColctPinResp: Request for Logging on");
        const int rc = HdUtils::hdLogon(home, calling, UceCurrCtxname, My_alias_with_backup);
        ahdTreat(d, model, rc <= HdUtils::HD_DONE_PARTIAL ? AHD_TRT_LOGON_DONE : AHD_TRT_FAILURE, release);
        return AHDWtForMediaServerResp;
    }
    int rc = HdUtils::HD_DONE;
    if (HdUtils::isHdSessionActive(home)) {
        rc = HdUtils::hdLogoff(home, UceCurrCtxname, My_alias_with_backup);
    } else {
        const std::string remote = remoteOfCall();
        if (!HdUtils::isHdRmtActivAndPartnerMatch(remote, home)) {
            AHD_TRACE(3, "DHD::AHDhandleMediaSrvrColctPinResp: Link is broken, incompatible service data for the pair");
            ahdTreat(d, model, AHD_TRT_FAILURE, release);
            return AHDWtForMediaServerResp;
        }
        AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctPinResp: This must be the case of orphaned Remote DN, try to logoff "
                     "anyway");
        rc = HdUtils::hdLogoffRmOrphLink(remote, UceCurrCtxname, My_alias_with_backup);
    }
    if (rc > HdUtils::HD_DONE_PARTIAL) {
        ahdTreat(d, model, AHD_TRT_FAILURE, release);
    } else if (isCfOptionAvailable(home) == 1) {
        AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctPinResp: cfv is available for home dn");
        ahdTreat(d, model, AHD_TRT_LOGOFF_DONE, DHD_IDX_CF_OFFER);
    } else {
        ahdTreat(d, model, AHD_TRT_LOGOFF_DONE, release);
    }
    return AHDWtForMediaServerResp;
}
