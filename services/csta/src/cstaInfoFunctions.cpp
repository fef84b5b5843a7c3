// Date and time texts, delayed emergency-location responses and key ids.
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <vector>

#include "CstaCallStore.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "OpTime.h"
#include "UceCsta.h"
#include "UscCDR.h"
#include "cUceRWCallContext.h"

unsigned g_cstaAliResponsesDropped = 0;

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
}  // namespace

std::string CstaFormatDatetime(const wibtimeval_s& time)
{
    const time_t seconds = time.tv_sec;
    struct tm local{};
    localtime_r(&seconds, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y/%m/%d %T", &local);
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
    if (buffered.size() >= CSTA_MAX_BUFFERED_ALI)
    {
        // Bounded: a call's location does not fill the process.
        ++g_cstaAliResponsesDropped;
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBufferAliResponses: %zu responses already buffered, response dropped (%u dropped).",
                  buffered.size(), g_cstaAliResponsesDropped);
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    buffered.emplace_back(bytes, bytes + sizeof info);
    block->m_flags2 |= buffered.size() == 1 ? CSTA2_ALI_FIRST_RESPONSE_BUFFERED : CSTA2_ALI_SECOND_RESPONSE_BUFFERED;
    CstaPrintContextFlags();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBufferAliResponses: %zu response(s) buffered", buffered.size());
}

void CstaSendDelayedAliResponses(int32_t side, int32_t connectionState)
{
    sCstaaPcSpecificData* block = g_pCstaSvcCtx;
    sCstaCallLocal* local = CstaFindCallLocal(UceCurrCtxname);
    if (!block)
        return;
    // Taken out first: the events may close the call's local entry. Every
    // buffered response is reported, in the order it came.
    std::vector<std::vector<uint8_t>> buffered;
    if (local)
        buffered.swap(local->m_aliResponses);
    for (const std::vector<uint8_t>& response : buffered)
        sendAli(side, connectionState, response);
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
    if (primeDn)
        std::strncpy(entry.uKeyOrUID.primeDn, primeDn, sizeof entry.uKeyOrUID.primeDn - 1);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetKeyId: role %d key id %s", role, entry.uKeyOrUID.primeDn);
}

bool CstaSetKeyIdFromUceContext(int32_t role, int32_t side)
{
    char prime[32] = {};
    if (!UceRWcontext || UceRWcontext->getPrimeDn(prime, sizeof prime, side) == 0 || prime[0] == '\0')
        return false;
    CstaSetKeyId(role, prime);
    return true;
}
