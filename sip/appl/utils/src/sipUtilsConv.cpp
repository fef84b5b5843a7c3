// Aliases of a sender from its Contact or Via, and the small conversions
// between SIP headers and call-engine values.
#include "sipUtils.h"

#include "UceSetup.h"
#include "cHostAddressPort.h"
#include "headerFields.h"
#include "sipViaParts.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

#include <cstdlib>
#include <cstring>

namespace
{
int setAlias(const std::string& hostText, int port, std::string& alias, std::string& host)
{
    alias = hostText;
    if (sipCmnControl.auth().m_centralSbcSupport == 0)
        return 1;
    host = hostText;
    alias += ":" + std::to_string(port);
    return 2;
}

int viaAlias(cSip* sip, int index, bool bottom, std::string& alias, std::string& host)
{
    if (sip == nullptr || sip->getParserInfo() == nullptr)
        return 0;
    if (!sip->getParserInfo()->via.parsed)
        sip->parseVia();
    const int count = sipparts::viaCount(*sip);
    if (count == 0)
        return 0;
    const sipparts::sHostPort hp = sipparts::viaHostPort(*sip, bottom ? count - 1 : index);
    return setAlias(hp.host, hp.port, alias, host);
}
} // namespace

int sipSetAliasBasedOnTopContact(cSip* sip, std::string& alias, std::string& host)
{
    if (sip == nullptr || sip->getParserInfo() == nullptr)
        return 0;
    const sContact_spi& contacts = sip->getParserInfo()->contact;
    if (!contacts.present || contacts.count <= 0 || contacts.items[0] == nullptr)
        return 0;
    const int port = sip->getNameAddrPort(contacts.items[0]);
    return setAlias(sip->getTopContactHost(), port != 0 ? port : sipparts::defaultPortOf(sip->getTopContactTransport()),
                    alias, host);
}

int sipSetAliasBasedOnBottomVia(cSip* sip, std::string& alias, std::string& host)
{
    return viaAlias(sip, 0, true, alias, host);
}

int sipSetAliasBasedOnVia(cSip* sip, int index, std::string& alias, std::string& host)
{
    return viaAlias(sip, index, false, alias, host);
}

int sipSetAliasBasedOnTopContactOrBottomVia(cSip* sip, std::string& alias, std::string& host)
{
    const int rc = sipSetAliasBasedOnTopContact(sip, alias, host);
    return rc != 0 ? rc : sipSetAliasBasedOnBottomVia(sip, alias, host);
}

std::string getConvertedUceDiversionReason(int reason)
{
    switch (reason)
    {
    case 1:
    case 16: return "user-busy";
    case 2:
    case 14:
    case 17: return "no-answer";
    case 3:
    case 13: return "unconditional";
    case 4:
    case 5:
    case 15:
    case 20: return "deflection";
    case 12: return "do-not-disturb";
    default: return "unknown";
    }
}

int fGetCallingPartyNumberFromPassertedID(cSip* sip, std::string& number, std::string& domain)
{
    if (sip == nullptr || !sip->pAssertIdExists())
        return 1;
    const sPAssertId_spi& id = sip->getParserInfo()->pAssertedId;
    if (id.telIdentity != nullptr && id.telIdentity->uri.telUrl != nullptr)
    {
        const std::string& n = id.telIdentity->uri.telUrl->number;
        if (!n.empty() && n.size() <= 63)
        {
            number = n;
            return 0;
        }
    }
    else if (id.sipIdentity != nullptr && id.sipIdentity->uri.sipUrl != nullptr)
    {
        const std::string& user = id.sipIdentity->uri.sipUrl->user;
        if (!user.empty() && user.size() <= 63)
        {
            number = user;
            domain = sip->getNameAddrHost(id.sipIdentity);
            return 0;
        }
    }
    SIP_TRACE(SIP_TRC_ERROR, "ERROR(%s,%d): P-Asserted-Identity contains invalid data", __func__, __LINE__);
    return 1;
}

bool isReasonHeaderQ850GetCauseValue(cSip* sip, int32_t& cause)
{
    if (sip == nullptr || !sip->reasonExists())
        return false;
    const sReason_list_spi& list = sip->getParserInfo()->reasonHdr;
    bool seen = false;
    for (int i = 0; i < list.count && i < 5; ++i)
    {
        const sReasonEntry_spi* item = list.items[i];
        if (item == nullptr || item->cause.empty())
            continue;
        const char* proto = sip_token_encoding(0, item->protocol, nullptr);
        if (proto == nullptr || std::string(proto) != "Q.850")
            continue;
        SIP_TRACE(SIP_TRC_INFO, "Reason Header exist,Q850 causeVal=%s", item->cause.c_str());
        char* end = nullptr;
        const long value = std::strtol(item->cause.c_str(), &end, 10);
        if (end != item->cause.c_str() && *end == '\0' && value >= 0 && value <= 127)
        {
            cause = static_cast<int32_t>(value);
            return true;
        }
        seen = true;
    }
    return seen;
}

bool sipGetContactAddressFromSetup(cUceSetup* setup, cHostAddressPort* address)
{
    if (setup == nullptr || address == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL setup or addr. Exit", "");
        return false;
    }
    if (!hasParam(*setup, UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Setup CALLED_PARTY_SUBADDRESS missing", "");
        return false;
    }
    const std::string_view host = setup->m_calledPartySubAddress.m_host.getHostAddressText();
    address->setHost(std::string(host.substr(0, 64)).c_str());
    address->setPort(setup->m_calledPartySubAddress.m_port);
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) setup data: called host = %s, port = %d", "", address->getHost(),
              address->getPort());
    return true;
}

bool sipCstaAllowSetupToContact(cHostAddressPort* requested, const char* host, int port)
{
    if (requested == nullptr || host == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) NULL host or addr. Exiting", "");
        return false;
    }
    if (requested->getHost()[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Empty entry - get out", "");
        return true;
    }
    // Whole-text comparison: 10.0.0.1 never matches 10.0.0.10.
    const bool result = std::strcmp(requested->getHost(), host) == 0 && requested->getPort() == port;
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Exiting result %d", "", result ? 1 : 0);
    return result;
}

bool isTransferToOTGServiceProvider(cSipContext* ctx, cUceSetup* setup)
{
    if (ctx == nullptr || !ctx->getSendAuthNumAsPai())
        return true;
    SIP_TRACE(SIP_TRC_DETAIL, "SEND_AUTH_NUM_AS_PAI ep attr. enabled.");
    return setup == nullptr || !hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND) ||
           setup->m_bt.m_ctSecondCallType != UCE_CT_SECOND_CALL_ONS_HANDOVER;
}

bool isTransferToOTGServiceProvider(cSipContext* ctx, void* msg)
{
    if (msg == nullptr || static_cast<const cUceBaseMsg*>(msg)->m_messageId != UCE_MSGTYPE_SETUP)
        return true;
    return isTransferToOTGServiceProvider(ctx, static_cast<cUceSetup*>(msg));
}
