// Redirection data of an incoming INVITE: its Diversion headers into the
// call-engine SETUP (original called party, redirecting number, reasons,
// counter and, for private-network trunks, their presentation).
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipDisplayUtil.h"
#include "sipTrace.h"
#include "sipUri.h"

#include <string>

#include <strings.h>

namespace
{
// The Diversion headers the parser kept, top first; null without any.
const sNameAddrList_spi* diversionList(cSip* msg)
{
    if (msg == nullptr || !msg->diversionExists() || msg->getParserInfo() == nullptr)
        return nullptr;
    const sNameAddrList_spi& list = msg->getParserInfo()->diversion;
    return list.count > 0 && list.items[0] != nullptr ? &list : nullptr;
}

int keptCount(const sNameAddrList_spi& list)
{
    return list.count < SPI_MAX_NAME_ADDR_LIST ? list.count : SPI_MAX_NAME_ADDR_LIST;
}

const sNameAddr_spi* topDiversion(const sNameAddrList_spi& list) { return list.items[0]; }
const sNameAddr_spi* bottomDiversion(const sNameAddrList_spi& list) { return list.items[keptCount(list) - 1]; }

bool isSipScheme(uint64_t scheme) { return scheme == SIP_TOKEN_SIP || scheme == SIP_TOKEN_SIPS; }

// A user part that reads as a telephone number.
bool isNumberUser(const SIP_URL& uri) { return sipIsDialString(uri.user) || strcasecmp(uri.userParam.c_str(), "phone") == 0; }

bool numberIsPlain(const sCisDisplayInfo& info) { return info.m_numberPresent != 0 && info.m_numInfo.m_outOfArea == 0; }

// The text without one pair of enclosing double quotes.
std::string unquoted(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// Outcome of filling a party's display information from one Diversion
// header (the caller traces a failure).
enum class eFill
{
    FILLED,      // a SIP URI whose user is a number
    FILLED_TEL,  // a TEL URI's number
    FILLED_URI,  // a SIP URI whose user is no number
    NO_SIP_USER,
    NO_TEL_NUMBER,
    OTHER_KIND,
};
eFill fillParty(const sNameAddr_spi& hdr, sCisDisplayInfo& info)
{
    std::string name = hdr.displayName;
    if (isSipScheme(hdr.uri.scheme))
    {
        const SIP_URL* uri = hdr.uri.sipUrl;
        if (uri == nullptr || uri->user.empty())
            return eFill::NO_SIP_USER;
        std::string user = uri->user;
        if (isNumberUser(*uri))
            cSipDisplay::setCisDisplayInfoStruct(&info, name, user, false, false, false);
        else
        {
            cSipDisplay::setCisDisplayInfoStruct(&info, user, uri->host, uri->otherParams,
                                                 static_cast<int>(uri->port));
            return eFill::FILLED_URI;
        }
        return eFill::FILLED;
    }
    if (hdr.uri.scheme == SIP_TOKEN_TEL)
    {
        const TEL_URL* tel = hdr.uri.telUrl;
        if (tel == nullptr || tel->number.empty())
            return eFill::NO_TEL_NUMBER;
        std::string number = tel->number;
        cSipDisplay::setCisDisplayInfoStruct(&info, name, number, false, false, false);
        return eFill::FILLED_TEL;
    }
    return eFill::OTHER_KIND;
}

void applyPrivacy(int indication, sCisDisplayInfo& info)
{
    info.m_nameInfo.m_priv = 0;
    info.m_numInfo.m_priv = 0;
    if (indication == 3 || indication == 1)
        info.m_nameInfo.m_priv = 1;
    if (indication == 3 || indication == 2)
        info.m_numInfo.m_priv = 1;
}
} // namespace

int getConvertedDiversionReason(std::string_view reason)
{
    const std::string text = unquoted(reason);
    int code = UCE_REDIRECT_REASON_UNKNOWN;
    if (strcasecmp(text.c_str(), "USER-BUSY") == 0)
        code = UCE_REDIRECT_REASON_BUSY;
    else if (strcasecmp(text.c_str(), "NO-ANSWER") == 0 || strcasecmp(text.c_str(), "NO-REPLY") == 0)
        code = UCE_REDIRECT_REASON_NO_ANSWER;
    else if (strcasecmp(text.c_str(), "UNCONDITIONAL") == 0)
        code = UCE_REDIRECT_REASON_UNCONDITIONAL;
    else if (strcasecmp(text.c_str(), "DEFLECTION") == 0)
        code = UCE_REDIRECT_REASON_4;
    else if (strcasecmp(text.c_str(), "DO-NOT-DISTURB") == 0)
        code = UCE_REDIRECT_REASON_DO_NOT_DISTURB;
    SIP_TRACE(SIP_TRC_DETAIL, "Re-Direction reason is converted to UCE re-direct reason:%d", code);
    return code;
}

int getConvertedDiversionPrivacy(std::string_view privacy)
{
    const std::string text(privacy);
    int indication = 0;
    if (strcasecmp(text.c_str(), "NAME") == 0)
        indication = 1;
    else if (strcasecmp(text.c_str(), "URI") == 0)
        indication = 2;
    else if (strcasecmp(text.c_str(), "FULL") == 0)
        indication = 3;
    SIP_TRACE(SIP_TRC_DETAIL, "Privacy Indiaction is converted into Uce Presentation ind:%d", indication);
    return indication;
}

int cSipContext::getTotalDiversionCounter(cSip* msg) const
{
    const sNameAddrList_spi* list = diversionList(msg);
    if (list == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "LVL1:No Diversion header present");
        return 0;
    }
    int total = 0;
    for (int i = 0; i < keptCount(*list); ++i)
        if (list->items[i] != nullptr)
            total += list->items[i]->counter > 0 ? list->items[i]->counter : 1;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "Total diversion counter is %d", total);
    return total;
}

int cSipContext::sipUpdateUceDiversionHeader(cSip* msg, cUceSetup& setup)
{
    const bool traced = isCallTraced();
    const sNameAddrList_spi* list = diversionList(msg);
    if (list == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1: ERROR: NO SIP/TEL URL found in the DIVERSION header");
        return 1;
    }
    const sNameAddr_spi& top = *topDiversion(*list);
    const sNameAddr_spi* bottom = bottomDiversion(*list);
    sUceRedirectingInfo& info = setup.m_redirectingInfo;
    info.redirectReason = top.reason.empty() ? UCE_REDIRECT_REASON_UNKNOWN : getConvertedDiversionReason(top.reason);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Redirect reason set to [%s]",
                   top.reason.empty() ? "UNKNOWN" : top.reason.c_str());
    if (bottom == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1: ERROR: NO SIP/TEL URL found in the DIVERSION header");
        return 1;
    }
    info.m_origRedirectingReason =
        bottom->reason.empty() ? UCE_REDIRECT_REASON_UNKNOWN : getConvertedDiversionReason(bottom->reason);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Original Redirect reason set to [%s]",
                   bottom->reason.empty() ? "UNKNOWN" : bottom->reason.c_str());
    info.redirectCounter = getTotalDiversionCounter(msg);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Redirect counter set to %d", info.redirectCounter);
    setParam(setup, UCE_MSGPARAM_REDIRECTING_INFO);

    switch (fillParty(*bottom, setup.m_origCalledParty))
    {
    case eFill::FILLED:
    case eFill::FILLED_TEL:
    case eFill::FILLED_URI:
        break;
    case eFill::NO_SIP_USER:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1: NO OCP number found in DIV headerx::SIP_URL.");
        return 1;
    case eFill::NO_TEL_NUMBER:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1: NO OCP number found in DIV headerx::tel-url.");
        return 1;
    case eFill::OTHER_KIND:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1: ERROR: NO SIP/TEL URL found in the DIVERSION header");
        return 1;
    }
    const bool ocpPlain = numberIsPlain(setup.m_origCalledParty);
    if (ocpPlain)
    {
        setup.m_origCalledParty.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Updated UCE msg with OCP number:%s",
                       std::string(setup.m_origCalledParty.m_numInfo.m_number.getDn()).c_str());
    }
    setParam(setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    if (keptCount(*list) == 1)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, " Only One Diversion Header available");
        return 0;
    }

    switch (fillParty(top, setup.m_redirectingParty))
    {
    case eFill::FILLED_URI:
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Updated UCE msg with Redirectin # as SIP-URI: %s",
                       std::string(setup.m_redirectingParty.getDnUri()).c_str());
        break;
    case eFill::FILLED:
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                       "Updated UCE msg with Redirecting # (from SIP-URI):%s and ocp diversion reason:%d and count = %d",
                       std::string(setup.m_redirectingParty.getDnUri()).c_str(), info.m_origRedirectingReason,
                       info.redirectCounter);
        break;
    case eFill::FILLED_TEL:
        // A TEL number is taken as it stands: only the SIP forms say where
        // the redirecting number came from.
        break;
    case eFill::NO_SIP_USER:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, " NO RgN found in DIV headerx::SIP_URL.");
        return 1;
    case eFill::NO_TEL_NUMBER:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1: NO RgN found in DIV headerx::tel-url.");
        return 1;
    case eFill::OTHER_KIND:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "LVL1: ERROR: NO SIP/TEL URL found in the RgN DIVERSION header");
        return 1;
    }
    setParam(setup, UCE_MSGPARAM_REDIRECTING_PARTY);
    if (!top.reason.empty())
        info.redirectReason = getConvertedDiversionReason(top.reason);
    // The plan of the redirecting number follows the original called
    // party's form: only a plain OCP number gives it plan 1.
    if (ocpPlain)
    {
        setup.m_redirectingParty.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Updated UCE msg with Redirecting #:%s and NoA:%d",
                       std::string(setup.m_redirectingParty.m_numInfo.m_number.getDn()).c_str(),
                       setup.m_redirectingParty.m_numInfo.m_noa);
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                   "Updated UCE msg with Re-direction number:[%s], redirection reason:%d and count=%d",
                   std::string(setup.m_redirectingParty.getDnUri()).c_str(), info.redirectReason,
                   info.redirectCounter);
    return 0;
}

int cSipContext::sipUpdateUceDiversionPrivacyInfo(cSip* msg, cUceSetup& setup)
{
    const bool traced = isCallTraced();
    const sNameAddrList_spi* list = diversionList(msg);
    if (list == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1: ERROR: NO SIP/TEL URL found in the DIVERSION header");
        return 0;
    }
    const sNameAddr_spi& top = *topDiversion(*list);
    const sNameAddr_spi* bottom = bottomDiversion(*list);
    int topIndication = 0;
    if (!top.privacy.empty())
    {
        topIndication = getConvertedDiversionPrivacy(top.privacy);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Top Diversion Privacy is set to [%s]", top.privacy.c_str());
    }
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Top Diversion Privacy is not present");
    int bottomIndication = 0;
    if (bottom != nullptr && !bottom->privacy.empty())
    {
        bottomIndication = getConvertedDiversionPrivacy(bottom->privacy);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Original Privacy set to [%s]", bottom->privacy.c_str());
    }
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Last Diversion Privacy is not present");
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "PrivacyInfoTop: %d PrivacyInfoBottom: %d", topIndication,
                   bottomIndication);
    applyPrivacy(bottomIndication, setup.m_origCalledParty);
    applyPrivacy(topIndication, setup.m_redirectingParty);
    return 0;
}
