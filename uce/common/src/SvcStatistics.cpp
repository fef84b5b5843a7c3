// The feature-service counters.
#include "SvcStatistics.h"

#include "UceGlobals.h"
#include "UceTrace.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTypes.h"

#include <cstdlib>
#include <cstring>

cSvcStatistics* UceSvcStatistics = nullptr;

const char* const SVC_COUNTER_NAMES[MAX_SVC_COUNTER_NAMES + 1] = {
    "SrvCFActToAllowedNumber", "SrvCFActToNonAllowedNumber", "SrvCFFirstAttemptSuccess", "SrvCFSecondAttemptSuccess",
    "SrvCFCFVOccured", "SrvCFCFBLOccured", "SrvCFCFDAOccured", "SrvCIDCIDSDeliveryAct", "SrvCIDCIDSSuppressionAct",
    "SrvACRActBySubscriber", "SrvACRDeactBySubscriber", "SrvACRNotActDueToResUnavail",
    "SrvACRNotDeactDueToResUnavail", "SrvACRCallToDenialAnnounce", "SrvACRDenialAnnounceUnavail",
    "SrvACRActConfirmAnceUnavail", "SrvACRDeactConfirmAnceUnavail", "SrvSCOneDigitCalling", "SrvSCTwoDigitCalling",
    "SrvCCSCSuccess", "SrvSCFACDialed", "SrvSCFCFActivated", "SrvSCFCFOccurred", "SrvSCFCFFailed",
    "SrvRCFCallsOffered", "SrvRCFCallsForwarded", "SrvRCFCallsOverflow", "SrvSLEAttempted", "SrvSLESuccess",
    "SrvSLEDenied", "SrvSCAAccCdAttempted", "SrvSCAUnacptCalls", "SrvSCACallsValidated", "SrvSCAPinValidated",
    "SrvSCAPinFailed", "SrvSCACusDeniedResUnavail", "SrvSCATrtDeniedResUnavail", "SrvSCAAttpDeniedResUnavail",
    "SrvSCRAttempted", "SrvSCRCallToDenialAnnc", "SrvSCRCallsScreened", "SrvSCRCustDeniedDueToResUnavail",
    "SrvSCRDenialAnncUnavail", "SrvSCRAccDeniedDueToResUnavail", "SrvMCTAccesses", "SrvMCTActivations",
    "SrvMCTRecordsSent", "SrvMCTConfirmations", "SrvMCTOpFail", "SrvMCTInvalidDN", "SrvMCTNoAuth", "SrvMCTAbort",
    "SrvSCFScrnEdit", "SrvSCFCallsFwded", "SrvSCFActvRemoteDN", "SrvSCFResUnavil", "SrvCFVoiceMail",
    "SrvVMMWIOccurred", "SrvVMMWIRemoved", "SrvVMMWIQuerySentSuccess", "SrvVMMWIQuerySentUnsuccess",
    "SrvVMMWIQueryReceivedSuccess", "SrvVMMWIQueryReceivedUnsuccess", "SrvVMMWIQueryFailure",
    "SrvCallParkSuccAttmpt", "SrvCallParkUnsuccAttmpt", "SrvCallParkSuccRetrvlAttmpt",
    "SrvCallParkUnsuccRetrvlAttmpt", "SrvCallParkSuccClearedOrForward", "SrvCCBSActivationRequestsCntr",
    "SrvCCNRActivationRequestsCntr", "SrvCCSFailedActivationsCntr", "SrvDCCSActivationsCntr",
    "SrvDCCSFailedActivationsCntr", "SrvCCBSSuccessfulActivationCntr", "SrvCCNRSuccessfulActivationCntr",
    "SrvCCBSShortTermDenialsCntr", "SrvCCNRShortTermDenialsCntr", "SrvCCBSLongTermDenialsCntr",
    "SrvCCNRLongTermDenialsCntr", "SrvCCBSSuspendedCallsCntr", "SrvCCNRSuspendedCallsCntr",
    "SrvCCBSRetainedRequestsCntr", "SrvCCNRRetainedRequestsCntr", "SrvCCBSRequestsTimedOutCntr",
    "SrvCCNRRequestsTimedOutCntr", "SrvCCBSCompletedRequestsCntr", "SrvCCNRCompletedRequestsCntr",
    "SrvCCBSDeactivationsCntr", "SrvCCNRDeactivationsCntr", "SrvLONRActivationsCntr", "SrvLINRActivationsCntr",
    "SrvMCTActivationsAfterCallCntr", "SrvMCTActivationsDuringCallCntr", "SrvMCTActivationsOnNoReplyCntr",
    "SrvMCTActivationsOnAnswerCntr", "SrvMCTActivationsOnAlertingCntr", "SrvDNDActivationAttempts",
    "SrvDNDFailedActivations", "SrvDNDDeactivationAttempts", "SrvDNDFailedDeactivations",
    "SrvCCBSActivViaNewCallCntr", "SrvCCBSActivDialThroughCntr", "SrvUceMSOverloadLevel1", "SrvUceMSOverloadLevel2",
    "SrvUceMSOverloadLevel3", "SrvCIDSUActSuccess", "SrvCIDSUDeactSuccess", "SrvACIDAttempt", "SrvESRPactiveCalls",
    "MAX_SVC_COUNTER_NAMES",
};

namespace
{
// Facility of the decrement and clear traces.
constexpr int kSvcFacility = UCE_TRC_SVC_LAST;
constexpr int kAlreadyActive = 2179;

#define SVCSTATS_ERR(facility, ...) UCE_TRACE(facility, UCE_LVL_ERROR, __VA_ARGS__)
#define SVCSTATS_INF(facility, ...) UCE_TRACE(facility, UCE_LVL_INFO, __VA_ARGS__)

bool validNumber(eSvcStatCounterName n) { return n >= 0 && n < MAX_SVC_COUNTER_NAMES; }
} // namespace

cSvcStatistics::cSvcStatistics()
{
    for (int n = 0; n < MAX_SVC_COUNTER_NAMES; ++n)
    {
        m_handle[n] = 0;
        const char* name = SVC_COUNTER_NAMES[n];
        if (VytStaOpenCounter(name, &m_handle[n]) != VytSuccess)
        {
            SVCSTATS_ERR(UCE_TRC_OTHER, "SVCSTATS: VytStaOpenCounter Failed to open counter(%s), VytErrno=%d", name,
                         VytErrno);
            continue;
        }
        if (VytStaActivateCounter(name, 300) != VytSuccess && VytErrno != kAlreadyActive)
        {
            SVCSTATS_ERR(UCE_TRC_OTHER, "SVCSTATS: VytStaActivateCounter Failed to activate counter(%s), VytErrno=%d",
                         name, VytErrno);
            continue;
        }
        m_map[name] = sSvcCounterName{n, m_handle[n]};
        if (uce_debug_flag)
            SVCSTATS_INF(UCE_TRC_OTHER, "SVCSTATS: Counter(%s) added to map", name);
    }
    checkEsrpGauge();
}

cSvcStatistics::~cSvcStatistics()
{
    for (int n = 0; n < MAX_SVC_COUNTER_NAMES; ++n)
    {
        if (VytStaCloseCounter(&m_handle[n]) != VytSuccess)
            SVCSTATS_ERR(UCE_TRC_OTHER, "SVCSTATS: Failed to close %s counter, VytErrno=%d", SVC_COUNTER_NAMES[n],
                         VytErrno);
        else if (uce_debug_flag)
            SVCSTATS_INF(UCE_TRC_OTHER, "SVCSTATS: Closed Counter(%s)", SVC_COUNTER_NAMES[n]);
    }
    m_map.clear();
}

void cSvcStatistics::checkEsrpGauge()
{
    int32_t node = 0;
    if (VytNmGetOwnNodeId(&node) != VytSuccess)
        return;
    VytComAliasInfo_t* info = nullptr;
    if (VytComAliasInfo("ucerr", &info) != VytSuccess || info == nullptr)
        return;
    const int count = info->count;
    if (count < 3)
    {
        std::free(info);
        clearServiceCounter("SrvESRPactiveCalls");
        return;
    }
    // The engines of the other node pair carry on the calls the gauge counts.
    const char* watched[2] = {nullptr, nullptr};
    if (node == 1)
    {
        watched[0] = "uce3";
        watched[1] = "uce4";
    }
    else if (node == 2)
    {
        watched[0] = "uce1";
        watched[1] = "uce2";
    }
    bool clear = false;
    for (int i = 0; i < count && !clear; ++i)
    {
        const VytComAliasMember_t& m = info->member[i];
        const std::size_t len = ::strnlen(m.name, sizeof(m.name));
        for (const char* w : watched)
            if (w != nullptr && len == std::strlen(w) && std::memcmp(m.name, w, len) == 0 &&
                m.state != VYT_COM_MEMBER_RUNNING)
                clear = true;
    }
    std::free(info);
    if (clear)
        clearServiceCounter("SrvESRPactiveCalls");
}

const sSvcCounterName* cSvcStatistics::findByName(const char* name, int facility) const
{
    if (name == nullptr)
    {
        SVCSTATS_ERR(facility, "SVCSTATS: SvcCounterName Input as a Nill pointer");
        return nullptr;
    }
    const auto it = m_map.find(name);
    if (it == m_map.end())
    {
        SVCSTATS_ERR(facility, "SVCSTATS: counter(%s) not found in map", name);
        return nullptr;
    }
    return &it->second;
}

bool cSvcStatistics::incrementServiceCounter(const char* name)
{
    const sSvcCounterName* c = findByName(name, UCE_TRC_OTHER);
    if (c == nullptr)
        return false;
    if (VytStaIncrementCounter(&c->m_handle, 1) != VytSuccess)
    {
        SVCSTATS_ERR(UCE_TRC_OTHER, "SVCSTATS: Failed to increment counter(%s), VytErrno=%d", name, VytErrno);
        return false;
    }
    SVCSTATS_INF(UCE_TRC_OTHER, "SVCSTATS: Incremented Service Counter(%s)", name);
    return true;
}

bool cSvcStatistics::decrementServiceCounter(const char* name)
{
    const sSvcCounterName* c = findByName(name, kSvcFacility);
    if (c == nullptr)
        return false;
    if (VytStaDecrementCounter(&c->m_handle, 1) != VytSuccess)
    {
        SVCSTATS_ERR(kSvcFacility, "SVCSTATS: Failed to decrement counter(%s), VytErrno=%d", name, VytErrno);
        return false;
    }
    SVCSTATS_INF(kSvcFacility, "SVCSTATS: Decremented Service Counter(%s)", name);
    return true;
}

bool cSvcStatistics::clearServiceCounter(const char* name)
{
    if (findByName(name, kSvcFacility) == nullptr)
        return false;
    if (VytStaResetCounter(name) != VytSuccess)
    {
        SVCSTATS_ERR(kSvcFacility, "SVCSTATS: Failed to clear counter(%s), VytErrno=%d", name, VytErrno);
        return false;
    }
    SVCSTATS_INF(kSvcFacility, "SVCSTATS: clear Service Counter(%s)", name);
    return true;
}

bool cSvcStatistics::incrementServiceCounter(eSvcStatCounterName number)
{
    if (!validNumber(number))
    {
        SVCSTATS_ERR(UCE_TRC_OTHER, "SVCSTATS: Passed in SvcCounterName(%d) is out of range", number);
        return false;
    }
    if (VytStaIncrementCounter(&m_handle[number], 1) != VytSuccess)
    {
        SVCSTATS_ERR(UCE_TRC_OTHER, "SVCSTATS: Failed to increment counter(%s), VytErrno=%d",
                     SVC_COUNTER_NAMES[number], VytErrno);
        return false;
    }
    SVCSTATS_INF(UCE_TRC_OTHER, "SVCSTATS: Incremented Service Counter(%d)", number);
    return true;
}

bool cSvcStatistics::decrementServiceCounter(eSvcStatCounterName number)
{
    if (!validNumber(number))
    {
        SVCSTATS_ERR(kSvcFacility, "SVCSTATS: Passed in SvcCounterName(%d) is out of range", number);
        return false;
    }
    if (VytStaDecrementCounter(&m_handle[number], 1) != VytSuccess)
    {
        SVCSTATS_ERR(kSvcFacility, "SVCSTATS: Failed to decrement counter(%s), VytErrno=%d",
                     SVC_COUNTER_NAMES[number], VytErrno);
        return false;
    }
    SVCSTATS_INF(kSvcFacility, "SVCSTATS: Decremented Service Counter(%d)", number);
    return true;
}
