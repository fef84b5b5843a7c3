// Small routines of the call engine's common code.
#include "UceCmnUtils.h"

#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "VytCtx.h"
#include "cUceRWCallContext.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kMaxLangId = 192;
constexpr std::size_t kMaxLangListLength = 255;
constexpr int kMaxLangListCommas = UCE_MAX_SUPPORTED_LANGS;
constexpr uint64_t UCE_IND2_SIP_ORIGIN_VIDEO = 0x10000;
constexpr uint64_t UCE_IND2_CP_PDU_FROM_SETUP_TO_REL = 0x400000;
// Offset of leg 0's signalling-manager kind in a stored call record.
constexpr std::size_t kLeg0KindOffset = 3736;

#define CMN_TRACE(level, ...) UCE_TRACE(UCE_TRC_COMMON, level, __VA_ARGS__)

const char* fromTable(const char* const* names, int count, int value, const char* other)
{
    return value >= 0 && value < count && names[value] != nullptr ? names[value] : other;
}

// The bearer capability of the call: from side 0's SDP when this process
// owns the call and holds its local part.
int32_t bearerCap(cUceRWCallContext* ctx)
{
    int32_t cap = -1;
    if (ctx != nullptr && ctx->getOrigUcePid() == my_pid)
        if (sLocalContextInfo* local = ctx->localPart(); local != nullptr && local->gateway[0].sdp.isSdpPresent())
        {
            const unsigned int media = local->gateway[0].sdp.getMediaType();
            if (media & SDP_MEDIA_BIT_VIDEO)
                cap = 2;
            else if (media & SDP_MEDIA_BIT_AUDIO)
                cap = 0;
        }
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: (%s) getOrigInfo(): origInfo.bearerCap=%d", ctxToStr(UceCurrCtxname), cap);
    return cap;
}

void fillOrigin(XLA::XlaOrigInfo& info, cUceRWCallContext* ctx, bool withNpid)
{
    info.m_bearerCap = bearerCap(ctx);
    if (ctx == nullptr)
        return;
    info.m_classOfService = ctx->getClassOfService();
    info.m_rateArea = ctx->getRateOfArea();
    if (withNpid && UceRWcontext != nullptr)
        if (const RSS::SubscriberSvc* sub = UceRWcontext->getClnPtySubProfileData(); sub != nullptr)
            info.m_npid = sub->m_NumberingPlanId;
}
} // namespace

bool validLangId(int id) { return id >= 0 && id <= kMaxLangId; }

bool validLangList(std::string text)
{
    if (text.empty() || text.size() > kMaxLangListLength)
        return false;
    int commas = 0;
    for (char c : text)
    {
        if (c == ',')
            ++commas;
        else if (c < '0' || c > '9')
            return false;
    }
    return commas <= kMaxLangListCommas;
}

bool convertSupportedLangList(std::string text, uint32_t* array)
{
    if (array == nullptr)
        return true;
    int k = 0;
    std::string digits;
    auto store = [&] {
        // A 21st number has no place in the array and is dropped.
        if (!digits.empty() && k < UCE_MAX_SUPPORTED_LANGS)
            array[k++] = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
        digits.clear();
    };
    for (char c : text)
    {
        if (c == ',')
            store();
        else if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    store();
    if (k < UCE_MAX_SUPPORTED_LANGS)
        array[k] = 0;
    return true;
}

bool supportedLang(uint32_t id)
{
    const uint32_t* a = QuvMainParms.supportedLangs;
    if (a[0] == 0)
        return false;
    for (int i = 0; i < UCE_MAX_SUPPORTED_LANGS && a[i] != 0; ++i)
        if (a[i] == id)
            return true;
    return false;
}

void displayUceLangParm()
{
    if (!vytTraceIsOn && !OpRttTstFlag(getRttTrid(UCE_TRC_COMMON), getRttFlag(UCE_TRC_COMMON, UCE_LVL_DETAIL)))
        return;
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: Switch Language Mode = %d", QuvMainParms.switchLangMode);
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: Switch Default Language = %d", QuvMainParms.switchDefaultLang);
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: Supported Language List = \"%s\"", QuvMainParms.supportedLangList.c_str());
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: Supported Language Array = ");
    for (int i = 0; i < UCE_MAX_SUPPORTED_LANGS && QuvMainParms.supportedLangs[i] != 0; ++i)
        CMN_TRACE(UCE_LVL_DETAIL, "     Supported Language [%d] = %d", i,
                  static_cast<int>(QuvMainParms.supportedLangs[i]));
}

int32_t uceCallBearerCap(cUceRWCallContext* ctx) { return bearerCap(ctx); }

int getOrigInfo(XLA::XlaOrigInfo& info, void* /*unused*/, cUceRWCallContext* ctx, const char* text)
{
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: Method getOrigInfo");
    info.m_origKind = 0;
    if (ctx != nullptr && ctx->getLegSignalingManagerType(0) == 1)
        info.m_origKind = ctx->checkStatusIndication2(UCE_IND2_SIP_ORIGIN_VIDEO) ? 16 : 8;
    fillOrigin(info, ctx, text != nullptr);
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: getOrigInfo returns cos=%d, ra=%d, npid=%d", info.m_classOfService,
              info.m_rateArea, info.m_npid);
    return 0;
}

int updateOrigInfo(XLA::XlaOrigInfo& info, void* /*unused*/, cUceRWCallContext* ctx, int32_t /*leg*/)
{
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: Method updateOrigInfo");
    info.m_origKind = 0;
    fillOrigin(info, ctx, true);
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: updateOrigInfo returns cos=%d, ra=%d, npid=%d", info.m_classOfService,
              info.m_rateArea, info.m_npid);
    return 0;
}

void copySetupPduToRelease(cUceRelease* release)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const char* id = ctxToStr(UceCurrCtxname);
    CMN_TRACE(UCE_LVL_DETAIL, "UCE(%s): copySetupPduToRelease called", id);
    if (ctx == nullptr || !ctx->checkStatusIndication2(UCE_IND2_CP_PDU_FROM_SETUP_TO_REL))
        return;
    CMN_TRACE(UCE_LVL_DETAIL, "UCE(%s): UCE_IND2_CP_PDU_FROM_SETUP_TO_REL is set copy pdu from setup to release", id);
    const int32_t b = ctx->getLegSignalingManagerType(1);
    const int32_t a = ctx->getLegSignalingManagerType(0);
    bool allowed = false;
    if (a == 4)
    {
        CMN_TRACE(UCE_LVL_DETAIL, "UCE(%s): A side SM is SRS.", id);
        cUceSetup* setup = nullptr;
        if (ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr)
        {
            // The context of the call that sent the SETUP.
            unsigned char record[UCE_CTX_RECORD_SIZE];
            void* data = record;
            int length = sizeof(record);
            if (VytCtxGetContext(setup->m_sourceContext.contextName, UCE_CTX_NAME_LENGTH, UCE_CTX_TYPE, &length,
                                 &data) == 0 &&
                length >= static_cast<int>(kLeg0KindOffset + sizeof(int32_t)))
            {
                int32_t t = 0;
                std::memcpy(&t, record + kLeg0KindOffset, sizeof(t));
                CMN_TRACE(UCE_LVL_DETAIL, "UCE: new SM = %s", smToStr(static_cast<eUceSignalingManager>(t)));
                allowed = t == 1 && b == t;
            }
            else
                CMN_TRACE(UCE_LVL_ERROR, "UCE(%s) cannot read context of contextID %s", id,
                          ctxToStr(setup->m_sourceContext));
        }
    }
    else
        allowed = a == 1 && b == a;

    if (!allowed)
        CMN_TRACE(UCE_LVL_DETAIL, "UCE(%s): A side or B side is not SIP", id);
    else
    {
        cUceSetup* setup = nullptr;
        if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr)
            CMN_TRACE(UCE_LVL_DETAIL, "UCE(%s): setup ptr is NULL????", id);
        else if (release != nullptr)
        {
            const uint32_t len = setup->m_pduLength;
            if (len >= 1 && len <= cUcePduInfo::kCapacity)
            {
                std::memcpy(static_cast<void*>(&release->m_pduInfo), static_cast<const void*>(&setup->m_pduInfo), len);
                release->m_pduLength = len;
                CMN_TRACE(UCE_LVL_DETAIL, "UCE(%s): setup pdu length=%d is copied release", id, static_cast<int>(len));
            }
            else
                CMN_TRACE(UCE_LVL_DETAIL, "UCE(%s): setup has a wrong pdu size=%d", id, static_cast<int>(len));
        }
    }
    ctx->clearStatusIndication2(UCE_IND2_CP_PDU_FROM_SETUP_TO_REL);
}

bool uceCheckRmEnabledSwitchwide()
{
    const bool on = QuvMainParms.resourceMgmtEnabled == 1 && QuvMainParms.resourceMgmtType == 1;
    CMN_TRACE(UCE_LVL_DETAIL, "CMN: Switchwide RM status:[%d]", on ? 1 : 0);
    return on;
}

int getLocation()
{
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: getLocation");
    const int32_t a = UceRWcontext != nullptr ? UceRWcontext->getLegSignalingManagerType(0) : 0;
    const int32_t b = UceRWcontext != nullptr ? UceRWcontext->getLegSignalingManagerType(1) : 0;
    CMN_TRACE(UCE_LVL_DETAIL, "UCE: B-Side SM [%d], A-Side SM [%d] ", b, a);
    return 1;
}

const char* mediaPurposeToStr(int v)
{
    static const char* const n[] = {"ePurposeDefault", "ePurposeHold", "ePurposeT38Fax"};
    return fromTable(n, 3, v, "UNKNOWN_PURPOSE");
}

const char* mediaActionToStr(int v)
{
    static const char* const n[] = {"eActionRequest", "eActionAck", "eActionNack", "eActionMediaRedirectionAck",
                                    "eActionMediaRedirectionNack"};
    return fromTable(n, 5, v, "UNKNOWN_ACTION");
}

const char* mediaReqIndToStr(int v)
{
    static const char* const n[] = {"UCE_MEDIA_REQ_UNKNOWN", "UCE_MEDIA_REQ_UPDATE", "UCE_MEDIA_REQ_INVITE",
                                    "UCE_MEDIA_REQ_200OK_OFFER"};
    return fromTable(n, 4, v, "UNKNOWN_REQ_IND");
}

const char* mediaConfIndToStr(int v)
{
    static const char* const n[] = {"UCE_CONFERENCE_NONE",       "UCE_CONFERENCE_BEGIN", "UCE_CONFERENCE_RELEASE",
                                    "UCE_RESPONSE_TO_MEDIA_REQ", "UCE_CALL_TRANSFERRED", "UCE_LARGE_CONFERENCE"};
    return fromTable(n, 6, v, "UNKNOWN_CONF_IND");
}

const char* numberingPlanToStr(int v)
{
    static const char* const n[] = {"UNKNOWN", "ISDN", nullptr, nullptr, nullptr, "PRIVATE"};
    return fromTable(n, 6, v, "");
}

const char* noaToStr(int v)
{
    static const char* const n[] = {"UNKNOWN", "SUBSCRIBER", nullptr, "NATIONAL", "INTERNATIONAL"};
    return fromTable(n, 5, v, "");
}

const char* addressTypeToStr(int v)
{
    static const char* const n[] = {"INVALID", "E164", "IPV4", "IPV6", "SIPURL", "UNKNOWN"};
    return fromTable(n, 6, v, "");
}

const char* IPAddressTypeToStr(int v)
{
    static const char* const n[] = {"BINARY", "DOMAIN_NAME", "ENUM", "ENUM_QUERY"};
    return fromTable(n, 4, v, "");
}

const char* E164AddressTypeToStr(int v)
{
    static const char* const n[] = {"UNDEFINED", "HOME_DN", "NETWORK"};
    return fromTable(n, 3, v, "");
}
