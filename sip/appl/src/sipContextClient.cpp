// Client side of a call context: the called party of a call-engine SETUP
// and the endpoint of a SETUP that reroutes a released call to an IP
// address.
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "sipCmnTxUtils.h"
#include "sipCmnEpXla.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

#include <cstdio>
#include <string>

namespace
{
// Upper limit, in characters, for the connect host that goes into the endpoint aliases; longer
// text is cut, not refused.
constexpr std::size_t MAX_CONNECT_HOST = 50;

bool isSipUrl(const sUceGenericAddressElement& a) { return a.m_addressType == UCE_ADDRESS_TYPE_SIPURL; }
bool isE164(const sUceGenericAddressElement& a) { return a.m_addressType == UCE_ADDRESS_TYPE_E164; }
} // namespace

// The first source that fits wins: the OND address, then the MLHG terminal number if its parameter
// is present, then the called party. The text is returned without a copy being made here, so use
// it only while the setup lives and is unchanged. Null means that no setup was given or that no
// source had a usable address type.
const char* getCalledUser(const cUceSetup* setup)
{
    if (setup == nullptr)
        return nullptr;
    if (setup->isCalledOndAddress())
    {
        const sUceGenericAddressElement& ond = setup->m_calledOndAddress;
        if (isE164(ond))
        {
            SIP_TRACE(SIP_TRC_DETAIL,
                      "called ond address is present in setup - m_UceSetupData.m_calledOndAddress = %s",
                      ond.m_e164.m_digits);
            return ond.m_e164.m_digits;
        }
        // An OND address that is neither E.164 nor a SIP URL does not end the search; control
        // falls through to the next source.
        if (isSipUrl(ond))
            return ond.m_url.m_user;
    }
    if (hasParam(*setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "MLHG call - returning E164 called number in m_UceSetupData.m_mlhgTerminalDn = %s",
                  setup->m_mlhgTerminalDn.m_digits);
        return setup->m_mlhgTerminalDn.m_digits;
    }
    const sUceGenericAddressElement& called = setup->m_calledParty;
    if (isE164(called))
        return called.m_e164.m_digits;
    if (isSipUrl(called))
        return called.m_url.m_user;
    SIP_TRACE(SIP_TRC_ERROR, "Invalid called party address type (%d) received from UCE",
              static_cast<int>(called.m_addressType));
    return nullptr;
}

// Looks at the called party alone, not at the OND address that getCalledUser prefers, so user and
// host can come from different elements of one setup. An E.164 called party has no host and gives
// null.
const char* getCalledHost(const cUceSetup* setup)
{
    return setup != nullptr && isSipUrl(setup->m_calledParty) ? setup->m_calledParty.m_url.m_host : nullptr;
}

const char* getCalledMaddr(const cUceSetup* setup)
{
    return setup != nullptr && isSipUrl(setup->m_calledParty) ? setup->m_calledParty.m_url.m_maddr : nullptr;
}

// A result of 0 covers a null setup and a called party that is not a SIP URL, as well as a URL
// whose stored port is 0.
int32_t getCalledPort(const cUceSetup* setup)
{
    return setup != nullptr && isSipUrl(setup->m_calledParty) ? setup->m_calledParty.m_url.m_port : 0;
}

// Builds one or two aliases from the connect address, asks XLA for the endpoint behind them and
// writes its id into the setup. On an early return or a failed look-up the setup keeps the
// endpoint id it came with.
void cSipContext::updateEpidInSetupAfterReleaseRerouteIP(cUceSetup* setup)
{
    const bool traced = isCallTraced();
    if (setup == nullptr || !hasParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS) || !setup->m_connectAddress.m_host.isValid())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:ERROR: no host has been provided in m_UceSetupData");
        return;
    }
    const int32_t type = setup->m_connectAddressType;
    if (type != UCE_IP_ADDRESS_BINARY && type != UCE_IP_ADDRESS_DOMAIN_NAME)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "LVL1:ERROR: IP address type in m_UceSetupData was not expected : %d", static_cast<int>(type));
        return;
    }
    const std::string host(setup->m_connectAddress.m_host.getHostAddressText().substr(0, MAX_CONNECT_HOST));
    const int port = setup->m_connectAddress.m_port;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                   type == UCE_IP_ADDRESS_BINARY ? "m_connectAddress has IP address [%s] port [%d]"
                                                 : "m_connectAddress in UCE_setup has DomainName [%s] port [%d]",
                   host.c_str(), port);
    std::string aliases[2];
    int count = 1;
    // With port 5070 the host gw1 gives the single alias "gw1:5070". With port 0 two are tried:
    // the host with the default port of the transport, then the bare host. The count must match,
    // because it tells the look-up how many entries to read.
    if (port != 0)
        aliases[0] = host + ":" + std::to_string(port);
    else
    {
        // The transport field is read only when its parameter is marked present; otherwise the
        // default port is the one for UDP.
        const transportType_t transport = hasParam(*setup, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE)
                                              ? static_cast<transportType_t>(setup->m_transportType)
                                              : WIB_TT_UDP;
        aliases[0] = host + ":" + std::to_string(protocolDefaultPortInt(transport, false, XLA::CONTACT_ADDR_IPV4));
        aliases[1] = host;
        count = 2;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "looking for endpoint id with alias  [%s]  and  [%s]",
                   aliases[0].c_str(), aliases[1].c_str());
    XLA::XlaEpInfoReplyMsg reply;
    // A reply without an error can still carry endpoint id 0, which counts as not found here and
    // must not overwrite the id in the setup.
    if (getEpstateFromXLA(aliases, count, reply) == 0 && reply.m_epId != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "changing UCE_setup enpointId from %d  to  %d",
                       static_cast<int>(setup->m_endPointId), static_cast<int>(reply.m_epId));
        setup->m_endPointId = reply.m_epId;
    }
}
