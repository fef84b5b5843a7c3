// CAC policies of a call: retrieval, room checks, write-back, the usage
// threshold alarm and the usage statistics (IrmModel.h).
#include "IrmConfiguration.h"
#include "IrmModel.h"

#include "OmmCac.h"
#include "OmmCachedTbl.h"
#include "OpAlarm.h"
#include "OpLog.h"
#include "VytEvt.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace IRMI
{
const char* policyTypeToStr(int32_t type)
{
    static const char* const names[] = {"None", "Voice", "Fax", "Voice|Fax", "Video", "Voice|Video", "Fax|Video",
                                        "Voice|Fax|Video"};
    return type >= 1 && type <= 7 ? names[type] : "None";
}

const char* policyOptionFlagToStr(int32_t flag)
{
    static const char* const names[] = {"None",
                                        "MS Allow",
                                        "NumCallsExceed Allow",
                                        "MS|NumCallsExceed Allow",
                                        "VideoBlockedAudio Allow",
                                        "MS|VideoBlockedAudio Allow",
                                        "NumCallsExceed|VideoBlockedAudio Allow",
                                        "MS|NumCallsExceed|VideoBlockedAudio Allow"};
    return flag >= 1 && flag <= 7 ? names[flag] : "None";
}

const char* policyLimitTypeToStr(int32_t type)
{
    switch (type)
    {
    case POLICY_LIMIT_BW: return "BW";
    case POLICY_LIMIT_CALLS: return "NumCalls";
    case POLICY_LIMIT_BOTH: return "BW & NumCalls";
    default: return "None";
    }
}

namespace
{
// A retrieved policy as the look-ups trace it, after the given prefix.
void tracePolicy(const char* prefix, const NdmCommonCacPolicyIf& p)
{
    IrmPlatform::trace(AUC_LOW,
                       "%sRetrieved policy %s[Id=%d,Type=%s] =: BwLimit(%d),CallsLimit(%d),LimitType(%s),OptionFlag(%s),"
                       "CodecAllow[Audio=%d,Video=%d],MaxVideoCodecBW(%d)",
                       prefix, p.m_name.c_str(), p.m_id, policyTypeToStr(p.m_type), p.m_bwLimit, p.m_callsLimit,
                       policyLimitTypeToStr(p.m_limitType), policyOptionFlagToStr(p.m_optionFlag), p.m_codecAllow,
                       p.m_videoCodecAllow, p.m_maxVideoCodecBw);
}
} // namespace

int IrmModel::retrievePolicies_AB(NdmClient& client)
{
    for (auto& level : m_impactPolicies_AB)
        for (auto& p : level)
            p.clear();
    m_changedPolicyIds.clear();
    m_offeredPolicyIds.clear();
    m_PolicyTypesFound = 0;
    std::copy(std::begin(m_resvDataA.m_groupIds), std::end(m_resvDataA.m_groupIds), std::begin(m_groupIdsA));
    std::copy(std::begin(m_resvDataB.m_groupIds), std::end(m_resvDataB.m_groupIds), std::begin(m_groupIdsB));
    if (RDAL::RdalPolicyDataModifier::getInvolvedPolicyIds(m_groupIdsA, m_groupIdsB, m_numLevels, m_levelData,
                                                           m_involvedPolicyIds) != 0)
    {
        IrmPlatform::trace(AUC_LOW, "IrmModel::retrievePolicies_AB(): Policy ids could not be retrieved!");
        return 2;
    }
    m_replyCode = 0;
    for (int level = 0; level < m_numLevels; ++level)
    {
        int32_t last = 0;
        for (int col = 0; col < 3; ++col)
        {
            const int32_t id = m_involvedPolicyIds[level][col];
            if (id == 0)
            {
                IrmPlatform::trace(AUC_LOW, "IrmModel::retrievePolicies_AB(): Retrieved policy with 0 id from RDAL!");
                continue;
            }
            if (id == last)
                continue;
            last = id;
            m_replyCode = client.queryCommonCacPolicy(id, m_impactPolicies_AB[level][col]);
            if (m_replyCode != 0)
            {
                m_impactPolicies_AB[level][col].clear();
                continue;
            }
            const NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            tracePolicy("retrievePolicies_AB(): ", p);
            m_PolicyTypesFound |= p.m_type;
            IrmPlatform::trace(AUC_LOW, "IrmModel::retrievePolicies_AB(): m_PolicyTypesFound contains policies of Type[%s]",
                               policyTypeToStr(m_PolicyTypesFound));
        }
    }
    client.clearReply();
    return m_replyCode;
}

NdmCommonCacPolicyIf IrmModel::retrievePolicy(NdmClient& client, int32_t id)
{
    NdmCommonCacPolicyIf p;
    m_replyCode = client.queryCommonCacPolicy(id, p);
    if (m_replyCode != 0)
        p.clear();
    else
        tracePolicy("retrievePolicy(): ", p);
    client.clearReply();
    return p;
}

bool IrmModel::policiesAllowAnsweredCalls(int column) const
{
    for (int level = 0; level < m_numLevels; ++level)
    {
        const NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][column];
        if (p.m_id == 0)
            continue;
        IrmPlatform::trace(AUC_LOW, "policiesAllowAnsweredCalls(): Type: %d", p.m_optionFlag);
        if ((p.m_optionFlag & POLICY_OPTION_ANSWERED_CALLS) == 0)
            return false;
    }
    return true;
}

bool IrmModel::checkLateReservationCriteriaMet() const
{
    const NdmReservationDataIf& a = m_resvDataA;
    const NdmReservationDataIf& b = m_resvDataB;
    IrmPlatform::trace(AUC_LOW,
                       "checkLateReservationCriteriaMet(ResvDataAB_State): Retrieved ResvData A[id=0x%llx,resIdA=0x%llx,"
                       "resIdB=0x%llx,Established=%d], B[id=0x%llx,resIdA=0x%llx,resIdB=0x%llx,Established=%d]",
                       static_cast<unsigned long long>(a.m_id), static_cast<unsigned long long>(a.m_resIdA),
                       static_cast<unsigned long long>(a.m_resIdB), a.m_established ? 1 : 0,
                       static_cast<unsigned long long>(b.m_id), static_cast<unsigned long long>(b.m_resIdA),
                       static_cast<unsigned long long>(b.m_resIdB), b.m_established ? 1 : 0);
    bool met = m_requestKind == IRM_REQ_OUTGOING_OFFER_UPD && a.m_established && b.m_established && a.m_resIdA == 0 &&
               a.m_resIdB == 0 && b.m_resIdA == 0 && b.m_resIdB == 0;
    for (int level = 0; met && level < m_numLevels; ++level)
    {
        int32_t last = 0;
        for (int col = 0; met && col < 3; ++col)
        {
            const NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            if (p.m_id == 0 || p.m_id == last || (p.m_type & (VOICE_POLICY_TYPE | VIDEO_POLICY_TYPE)) == 0)
                continue;
            last = p.m_id;
            tracePolicy("checkLateReservationCriteriaMet(impactPolicies_AB): ", p);
            met = (p.m_optionFlag & POLICY_OPTION_ANSWERED_CALLS) != 0;
            if (!met)
                IrmPlatform::trace(AUC_LOW,
                                   "checkLateReservationCriteriaMet(): Found Policy without AllowAnsCalls SET => retVal=%d",
                                   0);
        }
    }
    IrmPlatform::trace(AUC_LOW, "checkLateReservationCriteriaMet(): criteria met= %s", met ? "YES" : "NO");
    return met;
}

bool IrmModel::checkReservationFlags(int level, int column) const
{
    const NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][column];
    const unsigned f = m_resvFlags;
    IrmPlatform::trace(AUC_LOW,
                       "checkReservationFlags(): FlagFields[Emergency=%d,LateResv=%d,MsAnnounce=%d,MsCalea=%d,MsConf=%d,"
                       "MsVideoAnnounce=%d,OverrideCodecRestriction=%d]",
                       f & 1, (f >> 1) & 1, (f >> 2) & 1, (f >> 3) & 1, (f >> 4) & 1, (f >> 6) & 1, (f >> 5) & 1);
    bool allow = (m_resvFlags & RM_RESV_MS_ANNOUNCE) != 0 && (p.m_type & VOICE_POLICY_TYPE) != 0 &&
                 (p.m_optionFlag & POLICY_OPTION_MS_ALLOW) != 0;
    allow = allow || (m_resvFlags & RM_RESV_MS_CALEA) != 0;
    if ((m_resvFlags & RM_RESV_LATE) != 0 && (p.m_type & (VOICE_POLICY_TYPE | VIDEO_POLICY_TYPE)) != 0)
        allow = allow || (p.m_optionFlag & POLICY_OPTION_ANSWERED_CALLS) != 0;
    const bool result = checkLateReservationCriteriaMet() || (m_resvFlags & RM_RESV_EMERGENCY) != 0 || allow;
    IrmPlatform::trace(AUC_LOW, "checkReservationFlags(): Should BW be allocated based on ResvFlags? %s",
                       result ? "YES" : "NO");
    return result;
}

namespace
{
bool within(int32_t limitType, int32_t calls, int32_t callsLimit, int32_t bw, int32_t bwLimit)
{
    switch (limitType)
    {
    case POLICY_LIMIT_CALLS: return calls <= callsLimit;
    case POLICY_LIMIT_BOTH: return calls <= callsLimit && bw <= bwLimit;
    case POLICY_LIMIT_BW: return bw <= bwLimit;
    default: return true;
    }
}

int percent(int32_t usage, int32_t limit) { return limit > 0 ? static_cast<int>(static_cast<int64_t>(usage) * 100 / limit) : 0; }
} // namespace

bool IrmModel::checkCacPolicyBWAvailability(int level, int column, int32_t calls, int32_t bandwidth,
                                            int32_t direction) const
{
    const NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][column];
    IrmPlatform::trace(AUC_LOW,
                       "checkCacPolicyBWAvailability(): CallsUsage(%d) & BWUsage(%d) in Policy[Id=%d,Type=%s] =: "
                       "CallsLimit(%d),BWLimit(%d),CallsUsage(%d),BWUsage(%d),OptionFlag(%s),LimitType(%s)",
                       calls, bandwidth, p.m_id, policyTypeToStr(p.m_type), p.m_callsLimit, p.m_bwLimit, p.m_callsUsage,
                       p.m_bwUsage, policyOptionFlagToStr(p.m_optionFlag), policyLimitTypeToStr(p.m_limitType));
    IrmPlatform::trace(AUC_LOW, "checkCacPolicyBWAvailability(): PolicyId(%d) currently holds NumOfOutCallsUsage=%d, OutBW Usage=%d",
                       p.m_id, p.m_outCallsUsage, p.m_outBwUsage);
    IrmPlatform::trace(AUC_LOW, "checkCacPolicyBWAvailability(): PolicyId(%d) currently holds NumOfInCallsUsage=%d, InBW Usage=%d",
                       p.m_id, p.m_inCallsUsage, p.m_inBwUsage);
    bool fits = true;
    if (p.m_asac && p.m_directional)
    {
        IrmPlatform::trace(AUC_LOW, "IrmModel::checkCacPolicyBWAvailability, MLPP check");
        if (direction == 1)
            fits = within(p.m_limitType, calls, p.m_maxInCalls, bandwidth, p.m_maxInBw);
        else if (direction == 2)
            fits = within(p.m_limitType, calls, p.m_maxOutCalls, bandwidth, p.m_maxOutBw);
    }
    else
        fits = within(p.m_limitType, calls, p.m_callsLimit, bandwidth, p.m_bwLimit);
    const bool available = fits || checkReservationFlags(level, column);
    IrmPlatform::trace(AUC_LOW, "checkCacPolicyBWAvailability(): BW Availability=%s", available ? "YES" : "NO");
    return available;
}

int IrmModel::modifyPolicies_AB(NdmClient& client, IrmPlatform& platform)
{
    for (int level = 0; level < m_numLevels; ++level)
    {
        int32_t last = 0;
        for (int col = 0; col < 3; ++col)
        {
            NdmCommonCacPolicyIf& p = m_impactPolicies_AB[level][col];
            if (p.m_id == 0 ||
                std::find(m_changedPolicyIds.begin(), m_changedPolicyIds.end(), p.m_id) == m_changedPolicyIds.end())
                continue;
            if (p.m_bwUsage < 0 || p.m_callsUsage < 0)
            {
                OpLogReport(__FILE__, __LINE__, 29, 1, 983059, "Bandwidth or Number of Calls at Policy Id: %d is/are less than zero",
                            p.m_id);
                IrmPlatform::traceLog("IrmModel::modifyPolicies_AB", AUC_HIGH,
                                      "Bandwidth or Number of Calls at Policy Id: %d is/are less than zero", p.m_id);
                continue;
            }
            if (p.m_id == last)
                continue;
            last = p.m_id;
            int32_t flags = NDM_POLICY_UPD_USAGES;
            if (p.m_thresholdAlarm)
                m_replyCode = checkPolicyThresholds(p, flags, platform);
            if (m_replyCode != 0)
                break;
            m_replyCode = client.modifyCommonCacPolicy(flags, p);
            IrmPlatform::trace(AUC_LOW,
                               "modifyPolicies_AB(): Modified Policy %s[Id=%d,Type=%s] =: [BWUsage(%d),NumCallsUsage(%d)] "
                               "with ReplyCode(%d)",
                               p.m_name.c_str(), p.m_id, policyTypeToStr(p.m_type), p.m_bwUsage, p.m_callsUsage,
                               m_replyCode);
            if (p.m_asac)
                IrmPlatform::trace(AUC_LOW,
                                   "modifyPolicies_AB(): MLPP Modified Policy =: [BWIn(%d), CallsIn(%d), BWOut(%d), "
                                   "CallsOut(%d)] ",
                                   p.m_inBwUsage, p.m_inCallsUsage, p.m_outBwUsage, p.m_outCallsUsage);
            if (m_replyCode != 0)
                break;
        }
    }
    return m_replyCode;
}

int IrmModel::checkPolicyThresholds(NdmCommonCacPolicyIf& p, int32_t& updateFlags, IrmPlatform& platform)
{
    (void)platform;
    int high = p.m_highThreshold, low = p.m_lowThreshold;
    if (high == 0)
    {
        high = irmParam("Quv/Irm/AlarmHighThreshold");
        low = irmParam("Quv/Irm/AlarmLowThreshold");
    }
    const bool directional = p.m_asac && p.m_directional;
    bool raise = false, clearIt = false;
    if (!p.m_alarmState && m_requestKind != IRM_REQ_RELEASE_CALL)
    {
        auto above = [&](int32_t u, int32_t l) { return l > 0 && percent(u, l) > high; };
        if (directional)
        {
            const bool bw = above(p.m_inBwUsage, p.m_maxInBw) || above(p.m_outBwUsage, p.m_maxOutBw);
            const bool calls = above(p.m_inCallsUsage, p.m_maxInCalls) || above(p.m_outCallsUsage, p.m_maxOutCalls);
            raise = p.m_limitType == POLICY_LIMIT_BW ? bw : p.m_limitType == POLICY_LIMIT_CALLS ? calls
                    : p.m_limitType == POLICY_LIMIT_BOTH                                      ? bw || calls
                                                                                              : false;
        }
        else
        {
            const bool bw = above(p.m_bwUsage, p.m_bwLimit), calls = above(p.m_callsUsage, p.m_callsLimit);
            raise = p.m_limitType == POLICY_LIMIT_BW ? bw : p.m_limitType == POLICY_LIMIT_CALLS ? calls
                    : p.m_limitType == POLICY_LIMIT_BOTH                                      ? bw || calls
                                                                                              : false;
        }
    }
    else if (p.m_alarmState)
    {
        // Only a limit above 0 is tested: the alarm clears when the type's
        // limits include one and every one of them is below the low
        // threshold (a bandwidth-and-calls policy without a bandwidth limit
        // clears on its calls).
        struct sLimit
        {
            int32_t usage, limit;
        };
        std::vector<sLimit> limits;
        const bool bwPart = p.m_limitType == POLICY_LIMIT_BW || p.m_limitType == POLICY_LIMIT_BOTH;
        const bool callsPart = p.m_limitType == POLICY_LIMIT_CALLS || p.m_limitType == POLICY_LIMIT_BOTH;
        if (directional)
        {
            if (bwPart)
                limits.insert(limits.end(), {{p.m_inBwUsage, p.m_maxInBw}, {p.m_outBwUsage, p.m_maxOutBw}});
            if (callsPart)
                limits.insert(limits.end(), {{p.m_inCallsUsage, p.m_maxInCalls}, {p.m_outCallsUsage, p.m_maxOutCalls}});
        }
        else
        {
            if (bwPart)
                limits.push_back({p.m_bwUsage, p.m_bwLimit});
            if (callsPart)
                limits.push_back({p.m_callsUsage, p.m_callsLimit});
        }
        bool tested = false;
        clearIt = true;
        for (const sLimit& l : limits)
            if (l.limit > 0)
            {
                tested = true;
                clearIt = clearIt && percent(l.usage, l.limit) < low;
            }
        clearIt = clearIt && tested;
    }
    if (!raise && !clearIt)
    {
        IrmPlatform::trace(AUC_LOW, "checkPolicyThresholds(): Changing the alarm state to: %d", p.m_alarmState ? 1 : 0);
        return 0;
    }
    RDAL::sCACPolicyBWLimit entry;
    entry.m_policyId = p.m_id;
    if (RDAL::RdalPolicyDataModifier::readPolicyLimitEntry(entry) != 0)
        return 843;
    std::string first, second = "NA";
    if (entry.m_groupB != 0 && RDAL::RdalPolicyDataModifier::readCacGroupData(entry.m_groupB, second) != 0)
        return 800;
    if (RDAL::RdalPolicyDataModifier::readCacGroupData(entry.m_groupA, first) != 0)
        return 800;
    p.m_alarmState = raise;
    const char* text = raise ? "is now over high threshold" : "is now below low threshold";
    const int value = raise ? high : low;
    const int number = raise ? 1 : 2;
    char type[16];
    std::snprintf(type, sizeof type, "%d", p.m_type);
    char arg1[QUV_ALARM_ARG_SIZE], arg2[QUV_ALARM_ARG_SIZE], arg3[QUV_ALARM_ARG_SIZE];
    char object[QUV_ALARM_OBJECT_SIZE], operatorText[QUV_ALARM_TEXT_SIZE];
    const char* format = "The CAC Policy associated to CAC Group(s) %s and %s with traffic type %s %s %d%%";
    if (QuvAlarmEventProcessArgs(first.c_str(), second.c_str(), type, arg1, arg2, arg3, object, operatorText, format,
                                 231) != 0)
    {
        if (VytEvtSendEventExt(231, number, object, format, first.c_str(), second.c_str(), type, text, value) ==
            VytSuccess)
        {
            // The event numbers go in front of the text only when both fit
            // an event text; long group names leave the text alone.
            const std::string line = "The CAC Policy associated to CAC Group(s) " + first + " and " + second +
                                     " with traffic type " + type + " " + text + " " + std::to_string(value) + "%";
            char prefixed[QUV_ALARM_TEXT_SIZE];
            const int n = std::snprintf(prefixed, sizeof prefixed, "Event=%d-%d %s", 231, number, line.c_str());
            OpLogReport(__FILE__, __LINE__, 28, 5, 0, "%s",
                        n >= 0 && static_cast<std::size_t>(n) < sizeof prefixed ? prefixed : line.c_str());
        }
        else
            OpLogReport(__FILE__, __LINE__, 29, 5, 0,
                        "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, "
                        "event num = %d",
                        object, 231, number);
    }
    updateFlags = NDM_POLICY_UPD_USAGES | NDM_POLICY_UPD_ALARM;
    IrmPlatform::trace(AUC_LOW, "checkPolicyThresholds(): Changing the alarm state to: %d", p.m_alarmState ? 1 : 0);
    return 0;
}

void IrmModel::updateUsageInOMM(int32_t policyId, int32_t calls, int32_t bandwidth)
{
    OMM::CachedTbl::attach(false);
    OMM::ommIncCACCounters({static_cast<uint32_t>(policyId)}, 0, 0, calls, bandwidth, -1);
}

void IrmModel::updateOfferedBlockedInOMM(const std::vector<uint32_t>& ids, int offered, int blocked, int32_t callType)
{
    if (!m_mlppRequest)
        return;
    IrmPlatform::trace(AUC_LOW, "IrmModel::updateOfferedBlockedInOMM setting counters");
    OMM::CachedTbl::attach(false);
    for (uint32_t id : ids)
    {
        RDAL::sCACPolicyBWLimit entry;
        entry.m_policyId = static_cast<int32_t>(id);
        if (RDAL::RdalPolicyDataModifier::readPolicyLimitEntry(entry) == 0 && entry.m_counting)
            OMM::ommIncCACCounters({id}, offered, blocked, -1, -1, callType);
    }
}
} // namespace IRMI
