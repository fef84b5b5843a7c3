// Subscriber and translation look-ups: endpoint data by alias, the public DN
// of a subscriber, the database key of a message's sender, the VIP state and
// the media-security setting texts of an endpoint.
#include "sipCmnUtils.h"

#include "RssSubscriber.h"
#include "XlaEpInfo.h"
#include "aliasList.h"
#include "headerFields.h"
#include "sipCmnTraceAt.h"
#include "sipCmnVytComSepList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr const char* kSrc = "sipCmnUtils";

// Fills one alias of the query; false when the text is empty or longer than
// an alias field holds (a cut alias could name another endpoint).
bool setAlias(XLA::XlaAlias& alias, const char* text)
{
    if (text == nullptr || *text == '\0')
        return false;
    const std::size_t len = std::strlen(text);
    if (len > static_cast<std::size_t>(XLA::XLA_MAX_ALIAS_LEN))
        return false;
    alias.m_kind = XLA::XLA_ALIAS_KIND_NAME;
    std::memcpy(alias.m_text, text, len + 1);
    return true;
}

int runEpQuery(XLA::XlaEpInfoReqMsg& req, XLA::XlaEpInfoReplyMsg& reply)
{
    std::strncpy(req.m_requester, SIP_XLA_REQUESTER, sizeof(req.m_requester) - 1);
    if (XLA::xlaGetEpInfo(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return 1;
    return 0;
}
} // namespace

int getEpstateFromXLA(const char* name, XLA::XlaEpInfoReplyMsg& reply)
{
    if (name == nullptr || *name == '\0')
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "getEpstateFromXLA: User name not specifed");
        return 1;
    }
    XLA::XlaEpInfoReqMsg req;
    if (!setAlias(req.m_aliases[0], name))
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "getEpstateFromXLA: alias longer than %d characters",
                        XLA::XLA_MAX_ALIAS_LEN);
        return 1;
    }
    req.m_numAliases = 1;
    return runEpQuery(req, reply);
}

int getEpstateFromXLA(const char* const* aliases, int count, XLA::XlaEpInfoReplyMsg& reply, bool withRegistered)
{
    if (aliases == nullptr || count < 1)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "getEpstateFromXLA: User name not specifed");
        return 1;
    }
    XLA::XlaEpInfoReqMsg req;
    const int n = std::min(count, XLA::XLA_MAX_ALIASES);
    for (int i = 0; i < n; ++i)
        if (setAlias(req.m_aliases[req.m_numAliases], aliases[i]))
            ++req.m_numAliases;
    if (req.m_numAliases == 0)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "getEpstateFromXLA: User name not specifed");
        return 1;
    }
    req.m_withRegistered = withRegistered;
    return runEpQuery(req, reply);
}

int getEpstateFromXLA(aliasList* list, XLA::XlaEpInfoReplyMsg& reply)
{
    if (list == nullptr)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "getEpstateFromXLA: User name not specifed");
        return 1;
    }
    auto text = [list](int i) { return list->alias(i) != nullptr ? list->alias(i) : ""; };
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_DETAIL, "First alias:%s, and second aliase:%s, epId: %d", text(0), text(1),
                    static_cast<int>(list->m_epId));
    // The search order names which of the first three texts are asked first:
    // 1 the first, the third, the second; above 1 the second, the first, the
    // third; any other order asks no text. Empty texts are left out.
    static constexpr int ORDER_FIRST[3] = {0, 2, 1};
    static constexpr int ORDER_SECOND[3] = {1, 0, 2};
    const int* order = list->m_searchOrder == 1 ? ORDER_FIRST : (list->m_searchOrder > 1 ? ORDER_SECOND : nullptr);
    XLA::XlaEpInfoReqMsg req;
    for (int k = 0; order != nullptr && k < 3; ++k)
    {
        const char* alias = text(order[k]);
        if (*alias == '\0')
            continue;
        if (order[k] == 2)
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_DETAIL, "Third Alias is %s", alias);
        if (!setAlias(req.m_aliases[req.m_numAliases], alias))
        {
            // A text longer than an alias field could name another endpoint.
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_DETAIL, "Exception %s.", "alias too long");
            return 1;
        }
        ++req.m_numAliases;
    }
    // The endpoint id, when the list names one, is searched after the texts.
    if (list->m_epId > 0)
    {
        XLA::XlaAlias& alias = req.m_aliases[req.m_numAliases++];
        alias.m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
        std::snprintf(alias.m_text, sizeof(alias.m_text), "%d", static_cast<int>(list->m_epId));
    }
    return runEpQuery(req, reply);
}

int sipGetSubscriberPublicDN(char* out, int size, int subscriberIndex)
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "sipGetSubscriberPublicDN");
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = subscriberIndex;
    int result = 1;
    const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    if (rc == RSS::RSS_OK)
    {
        if (out != nullptr && size > 0)
        {
            sipCopyText(out, size, rec.m_SubscriberDN);
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "PUBLIC DN FROM RSS:SubscriberDN(%s) index(%d)",
                            rec.m_SubscriberDN, subscriberIndex);
            result = 0;
        }
    }
    else if (rc == RSS::RSS_NO_SUCH_SUBSCRIBER)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, " NO SUCH SUBSCRIBER index(%d)", subscriberIndex);
    }
    else
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "INTERNAL DB FAILURE index(%d)", subscriberIndex);
    }
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "sipGetSubscriberPublicDN");
    return result;
}

bool getDbKeyForSipUri(char* out, int size, cSip* msg)
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "getDbKeyForSipUri");
    cSipParserInfo* pi = (msg != nullptr) ? msg->getParserInfo() : nullptr;
    if (pi == nullptr)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "getDbKeyForSipUri");
        return true;
    }
    const sSipUri_spi_t& from = pi->from.uri.sipUri;
    const std::string user(from.userText, static_cast<std::size_t>(std::max(0, from.userLength)));
    const std::string host(from.hostText, static_cast<std::size_t>(std::max(0, from.hostLength)));
    const std::string alias = user + "@" + host;

    aliasList list;
    list.setAlias(0, alias.c_str());
    list.setAlias(1, host.c_str());
    list.m_searchOrder = 1;
    list.m_searchFlags = 0;
    XLA::XlaEpInfoReplyMsg reply;
    reply.m_returnCode = XLA::XLA_RC_NOT_FOUND;
    if (getEpstateFromXLA(&list, reply) != 0)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "EP Profile for:%s not found in XLA shared memory", alias.c_str());
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "getDbKeyForSipUri");
        return true;
    }
    if (sipGetSubscriberPublicDN(out, size, reply.m_subscriberIndex) != 0)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Unable to find the subDn using EpId.");
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "getDbKeyForSipUri");
        return true;
    }
    return false;
}

bool sipGetVipStatusFromXla(const char* dn)
{
    XLA::XlaEpInfoReplyMsg reply;
    const bool vip = getEpstateFromXLA(dn, reply) == 0 && reply.m_vip;
    if (vip)
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "VIP status is enabled on DN[%s]", dn);
    else
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "VIP status is disabled on DN[%s]", dn != nullptr ? dn : "");
    return vip;
}

const char* sipGetXlaSRTP(int setting)
{
    switch (setting)
    {
    case 0: return "EP_TRAMO_SRTP_SUPPORT_AUTOMATIC";
    case 1: return "EP_TRAMO_SRTP_SUPPORT_ON";
    case 2: return "EP_TRAMO_SRTP_SUPPORT_OFF";
    case 3: return "EP_TRAMO_SRTP_SUPPORT_MAX";
    default: return "EP_TRAMO_SRTP_SUPPORT_UNDEFINED";
    }
}

const char* sipGetXlaAnat(int setting)
{
    switch (setting)
    {
    case 0: return "EP_ANAT_SUPPORT_AUTOMATIC";
    case 1: return "EP_ANAT_SUPPORT_ON";
    case 2:
    case 3: return "EP_ANAT_SUPPORT_OFF";
    default: return "EP_ANAT_SUPPORT_UNDEFINED";
    }
}

const char* sipGetXlaICE(int setting)
{
    switch (setting)
    {
    case 0: return "EP_ICE_SUPPORT_AUTOMATIC";
    case 1: return "EP_ICE_SUPPORT_ON";
    case 2:
    case 3: return "EP_ICE_SUPPORT_OFF";
    default: return "EP_ICE_SUPPORT_UNDEFINED";
    }
}

const char* sipGetXlaAEI(int setting)
{
    switch (setting)
    {
    case 0: return "EP_AEI_SUPPORT_AUTOMATIC";
    case 1: return "EP_AEI_SUPPORT_ON";
    case 2: return "EP_AEI_SUPPORT_OFF";
    default: return "EP_AEI_SUPPORT_MAX";
    }
}

const char* sipGetXlaDTLS(int setting)
{
    switch (setting)
    {
    case 0: return "EP_DTLS_SUPPORT_AUTOMATIC";
    case 1: return "EP_DTLS_SUPPORT_ON";
    case 2:
    case 3: return "EP_DTLS_SUPPORT_OFF";
    default: return "EP_DTLS_SUPPORT_UNDEFINED";
    }
}
