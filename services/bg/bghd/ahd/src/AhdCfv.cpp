// Call forwarding of the home number at a log-off: the offer, the question
// and the destination, the re-sent routing response and the activation.
#include "AhdCfv.h"

#include <cstring>

#include "AhdChecks.h"
#include "AhdFsm.h"
#include "AhdRecord.h"
#include "SdalForwardSvcData.h"
#include "SvcMsUtil.h"
#include "XlaTranslate.h"

namespace
{

constexpr int32_t kRelease = 12;  // log-off's release index

// The shared start of both answers: false (call ended) when unusable.
bool answerUsable(UceDistributor* d, const sSvcMsResponse& resp, const char* handler, const char* msError)
{
    cancelTimer();
    cServicesContext* svc = nullptr;
    if (ahdServicesContext(svc) != 0) {
        ahdTrace(2, "DHD::%s: Services Context Not Valid", handler);
        ahdTreat(d, DHD_SVC_ID, AHD_TRT_FAILURE, kRelease);
        return false;
    }
    if (resp.m_resp.m_success == 0) {
        AHD_TRACE(3, "DHD::%s: %s", handler, msError);
        ahdTreat(d, DHD_SVC_ID, AHD_TRT_FAILURE, kRelease);
        return false;
    }
    return true;
}

int countWrong(UceDistributor* d, sAhdPcSpecificData& rec, int32_t prompt, int32_t index, bool askBelowMax)
{
    ++rec.m_attempts;
    ahdWriteRecord(rec);
    const int max = getMaxAttempts();
    AHD_TRACE(6, "maxAttempts = %d", max);
    if (max == -1)
        ahdTreat(d, DHD_SVC_ID, AHD_TRT_FAILURE, kRelease);
    else if (askBelowMax && rec.m_attempts < max)
        ahdCollect(d, DHD_SVC_ID, prompt, index);
    else
        ahdTreat(d, DHD_SVC_ID, AHD_TRT_MAX_ATTEMPTS, kRelease);
    return AHDWtForMediaServerResp;
}
} // namespace

int isCfOptionAvailable(const std::string& homeDn)
{
    AHD_TRACE(6, "HdUtility::isCfOptionAvailable: Check CF option");
    if (homeDn.empty() || homeDn.size() >= SDAL::SDAL_DN_SIZE ||
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(homeDn.c_str(), SDAL::SDAL_SVC_CFV, 0))
        return 0;
    SDAL::sCfSvcData cf;
    std::memcpy(cf.m_dn, homeDn.c_str(), homeDn.size() + 1);
    cf.m_serviceNumber = SDAL::SDAL_SVC_CFV;
    const int rc = SDAL::sdalReadCfRecord(cf);
    if (rc != SDAL::SDAL_OK) {
        AHD_TRACE(2, "HdUtility::isCfOptionAvailable: read CFV Service Data failed, error = %d", rc);
        return 0;
    }
    if (cf.m_status == SDAL::FWD_STATUS_DENIED) {
        AHD_TRACE(3, "HdUtility::isCfOptionAvailable: CFV unAuthorized - status is DENIED");
        return 0;
    }
    if (cf.m_privilege == 0) {
        AHD_TRACE(3, "HdUtility::isCfOptionAvailable: Craft User CFV activation only");
        return 0;
    }
    sAhdPcSpecificData rec;
    if (!ahdReadRecord(rec)) {
        ahdTrace(2, "HdUtility::isCfOptionAvailable: Services Context Not Valid");
        return 0;
    }
    rec.m_cfActType = cf.m_privilege;
    cf.m_forwardTo[sizeof cf.m_forwardTo - 1] = '\0';
    if (cf.m_forwardTo[0] != '\0') {
        std::memset(rec.m_rfaDn, 0, sizeof rec.m_rfaDn);
        std::memcpy(rec.m_rfaDn, cf.m_forwardTo, ::strnlen(cf.m_forwardTo, sizeof rec.m_rfaDn - 1));
        AHD_TRACE(6, "HdUtility::isCfOptionAvailable: m_rfaDn = %s", rec.m_rfaDn);
    }
    return ahdWriteRecord(rec) ? 1 : 0;
}

int restartRouteResponseForCfv(const char* digits, void* distributor)
{
    AHD_TRACE(6, "HdUtility::restartRouteResponseForCfv: regenerate routing response to start acfv service");
    XLA::XlaOrigInfo* orig = UceRWcontext->getLastOrigInfo();
    if (orig == nullptr) return 0;
    // Missing or empty digits are the translation's to refuse, so that the
    // refusal is traced like any other.
    XLA::XlaTransReplyMsg reply;
    XLA::XlaTransResult result;
    if (xlaUtility::translateAddress(*orig, digits, reply, result) != 0 || reply.m_returnCode != XLA::XLA_RC_SUCCESS) {
        AHD_TRACE(4, "HdUtility::restartRouteResponseForCfv: failure of translate");
        return 0;
    }
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCERoutingResponse);
    ev->set_owner_model_id(AHD_AS);
    ev->write_data(0, &reply, sizeof reply);
    if (ev.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0) return 0;
    AHD_TRACE(6, "HdUtility::restartRouteResponseForCfv: Raising EvUCERoutingResponse event to AS");
    return 1;
}

int startAcfv(const std::string& homeDn, void* distributor)
{
    AHD_TRACE(6, "HdUtility::startAcfv: CFV activation");
    cServicesContext* svc = nullptr;
    if (ahdServicesContext(svc) != 0) {
        AHD_TRACE(2, "HdUtility::startAcfv: Services Context Not Valid");
        return 3;
    }
    sAcfvPcSpecificData acfv;
    svc->getAcfvPcData(acfv);
    acfv.m_fromHotDesk = 1;
    std::memset(acfv.m_number, 0, sizeof acfv.m_number);
    std::memcpy(acfv.m_number, homeDn.c_str(), std::min(homeDn.size(), sizeof acfv.m_number - 1));
    svc->setAcfvPcData(acfv);
    auto* d = static_cast<UceDistributor*>(distributor);
    uceModelID_t pic = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(pic, picEvent);
    AHD_TRACE(6, "HdUtility::startAcfv: PIC_model_id = %d", pic);
    return d->start_service(HD_CFACT_SID);
}

int AHDhandleMediaSrvrColctCfvReqResp(void* event, uceModelID_t, UceDistributor* d)
{
    const sSvcMsResponse resp = ahdMsResponse(event);
    if (!answerUsable(d, resp, "AHDhandleMediaSrvrColctCfvReqResp", "Error in MS handling of CFV request"))
        return AHDWtForMediaServerResp;
    sAhdPcSpecificData rec;
    ahdReadRecord(rec);
    const char* hash = std::strchr(resp.m_digits, '#');
    const std::string answer =
        hash == nullptr ? std::string(resp.m_digits) : std::string(resp.m_digits, static_cast<std::size_t>(hash - resp.m_digits));
    if (!answer.empty() && answer != "1") {
        AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctCfvReqResp: Invalid cfv request input");
        return countWrong(d, rec, AHD_PROMPT_CF_REQUEST, DHD_IDX_CF_REQUEST, true);
    }
    AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctCfvReqResp: subscriber dialed cfv request");
    rec.m_attempts = rec.m_timeouts = 0;
    ahdWriteRecord(rec);
    AHD_TRACE(6, "m_cfActType = %d", rec.m_cfActType);
    if (rec.m_cfActType != 1) {
        rec.m_msState = AHD_MS_CF_DEST;
        ahdWriteRecord(rec);
        ahdCollect(d, DHD_SVC_ID, AHD_PROMPT_CF_DEST, DHD_IDX_CF_DEST);
        return AHDWtForMediaServerResp;
    }
    AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctCfvReqResp: Re-raise route response to start acfv service in right PIC");
    if (restartRouteResponseForCfv(rec.m_rfaDn, d) == 1) {
        AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctCfvReqResp: re-send route response");
        return AHDWtForCfvRoutingResponse;
    }
    AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctCfvReqResp: do not re-send route response");
    ahdTreat(d, DHD_SVC_ID, AHD_TRT_LOGOFF_DONE, kRelease);
    return AHDWtForMediaServerResp;
}

int AHDhandleMediaSrvrColctCfvRfaResp(void* event, uceModelID_t, UceDistributor* d)
{
    AHD_TRACE(3, "DHD::AHDhandleMediaSrvrColctCfvRfaResp: Cancel Timer");
    sSvcMsResponse resp = ahdMsResponse(event);
    if (!answerUsable(d, resp, "AHDhandleMediaSrvrColctCfvRfaResp", "Error in MS handling of CFV RFA req response"))
        return AHDWtForMediaServerResp;
    sAhdPcSpecificData rec;
    ahdReadRecord(rec);
    if (resp.m_digits[0] == '\0' || std::strcmp(resp.m_digits, "#") == 0) {
        if (rec.m_rfaDn[0] == '\0') {
            AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctCfvRfaResp: The m_rfaDn is empty.");
            ahdTreat(d, DHD_SVC_ID, AHD_TRT_INVALID_ENTRY, kRelease);
            return AHDWtForMediaServerResp;
        }
        std::memset(resp.m_digits, 0, sizeof resp.m_digits);
        std::memcpy(resp.m_digits, rec.m_rfaDn, ::strnlen(rec.m_rfaDn, sizeof resp.m_digits - 1));
    }
    const char* hash = std::strchr(resp.m_digits, '#');
    const std::string dest =
        hash == nullptr ? std::string(resp.m_digits) : std::string(resp.m_digits, static_cast<std::size_t>(hash - resp.m_digits));
    if (!dest.empty() && restartRouteResponseForCfv(dest.c_str(), d) == 1) {
        std::memset(rec.m_rfaDn, 0, sizeof rec.m_rfaDn);
        std::memcpy(rec.m_rfaDn, dest.c_str(), std::min(dest.size(), sizeof rec.m_rfaDn - 1));
        ahdWriteRecord(rec);
        AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctCfvRfaResp: re-send route response");
        return AHDWtForCfvRoutingResponse;
    }
    AHD_TRACE(4, "DHD::AHDhandleMediaSrvrColctCfvRfaResp: Invalid cfv request input");
    return countWrong(d, rec, AHD_PROMPT_CF_DEST, DHD_IDX_CF_DEST, true);
}
