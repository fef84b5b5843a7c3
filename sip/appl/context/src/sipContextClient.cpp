// Client side of a call context: the called party of a call-engine SETUP
// and the endpoint of a SETUP that reroutes a released call to an IP
// address.
#include "OpRttCallTrace.h"
#include "UceRecords.h"
#include "aliasList.h"
#include "UceEnums.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipCmnEpXla.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDLPInterface.h"
#include "sipRPriority.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr std::size_t MAX_CONNECT_HOST = 50;

bool isSipUrl(const sUceGenericAddressElement& a) { return a.m_addressType == UCE_ADDRESS_TYPE_SIPURL; }
bool isE164(const sUceGenericAddressElement& a) { return a.m_addressType == UCE_ADDRESS_TYPE_E164; }

// Endpoint attribute bits of the reply used by the client-side set-up.
constexpr uint32_t kAttrUpdateProvResp = 1u << 8;       // attrs
constexpr uint32_t kAttr2NoLongCallAudit = 1u << 26;    // attrs2
constexpr uint32_t kAttr3VideoCallAllowed = 1u << 16;   // attrs3
constexpr uint32_t kAttr4SipRecordCall = 1u << 17;      // attrs4
constexpr int32_t kAccountAuthSubscriber = 1;
// The call engine marks a PSAP call back by its service call side.
constexpr int32_t kPsapCallSide = UCE_SVC_ID_PSAP_CALLBACK;
} // namespace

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

const char* getCalledHost(const cUceSetup* setup)
{
    return setup != nullptr && isSipUrl(setup->m_calledParty) ? setup->m_calledParty.m_url.m_host : nullptr;
}

const char* getCalledMaddr(const cUceSetup* setup)
{
    return setup != nullptr && isSipUrl(setup->m_calledParty) ? setup->m_calledParty.m_url.m_maddr : nullptr;
}

int32_t getCalledPort(const cUceSetup* setup)
{
    return setup != nullptr && isSipUrl(setup->m_calledParty) ? setup->m_calledParty.m_url.m_port : 0;
}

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
    if (port != 0)
        aliases[0] = host + ":" + std::to_string(port);
    else
    {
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
    if (getEpstateFromXLA(aliases, count, reply) == 0 && reply.m_epId != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "changing UCE_setup enpointId from %d  to  %d",
                       static_cast<int>(setup->m_endPointId), static_cast<int>(reply.m_epId));
        setup->m_endPointId = reply.m_epId;
    }
}

int cSipContext::sipPrepareClientsideCallContextInterfaces(cUceSetup* setup)
{
    const bool traced = isCallTraced();
    if (setup == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "NO SETUP FOR INVITE");
        return 1;
    }
    m_uaType = UA_CLIENT;
    m_state = eInitial;
    m_lastSipEvent = UAGATE_MSGID_MAX;
    m_lastUceEvent = SIP_MSG_INVITE;
    m_destContext = setup->m_sourceContext;
    m_dialogId = 0;
    m_bits.m_uceTraceFlag = setup->m_traceFlag & 1u;
    const char* alias = setup->m_sourceAliasName.aliasName;
    const std::size_t length = ::strnlen(alias, sizeof setup->m_sourceAliasName.aliasName);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "m_primaryAlias :%.*s:%d", static_cast<int>(length), alias,
                   static_cast<int>(length));
    // An alias that fills its whole field has no room for its end: keeping
    // 15 of its characters would name a process that does not exist.
    if (length >= sizeof m_uceAlias)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:Internal error - m_primaryAlias is too long (=%d)",
                       static_cast<int>(length));
        return 1;
    }
    std::memcpy(m_uceAlias, alias, length);
    m_uceAlias[length] = '\0';
    // The call engine marks the retry of a call whose B side named a new
    // address in its release (m_IPRouting); that address is its connect
    // address now.
    if (setup->isIpReroute() && setup->m_connectAddressType != UCE_IP_ADDRESS_ENUM_QUERY)
        updateEpidInSetupAfterReleaseRerouteIP(setup);
    cSipDLPInterface dlp;
    return dlp.isEnumQuery(setup, this);
}

int cSipContext::sipUpdateClientsideCallContext(cUceSetup* setup, XLA::XlaEpInfoReplyMsg& reply)
{
    const bool traced = isCallTraced();
    if (setup == nullptr)
        return 1;
    if ((setup->m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER) != 0)
    {
        m_bits.m_autoAnswer = 1;
        m_autoAnswerDelay = setup->m_autoAnswerDelay;
    }
    if ((setup->m_3pccIndicator & UCE_3PCC_INDICATOR_A_SIDE) != 0)
        m_bits.m_cstaCallingSide = 1;
    if (hasParam(*setup, UCE_MSGPARAM_EXT3_TRACE_ID) && setup->m_traceIdentifier[0] != '\0')
    {
        std::snprintf(m_traceIdHdr, sizeof m_traceIdHdr, "%.64s", setup->m_traceIdentifier);
        if (std::strncmp(m_traceIdHdr, "Start-", 6) == 0 && OpRttCheckUserInitiatedTrace(1, m_traceIdHdr) != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "xBrandelTraceId: Tracing request rejected by RTT Process");
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                   "INFO: Setting sipStatistics EPID = [%d], AutoAnswerDelay = [%d], getCstaCallingSide = [%d], User "
                   "Intitiated Trace ID = [%s]",
                   static_cast<int>(setup->m_endPointId), m_autoAnswerDelay, static_cast<int>(m_bits.m_cstaCallingSide),
                   m_traceIdHdr);
    if (sipControl.m_languageSupportEnabled && hasParam(*setup, UCE_MSGPARAM_EXT2_LANGUAGE))
    {
        m_language = setup->m_languageId;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Language set in the setupMsg:%d", m_language);
    }
    const uint32_t transportBitmap = reply.m_transportBitmap;
    if (setup->isIpReroute())
    {
        reply.m_attributes2 = 0;
        reply.m_attributes3 = 0;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "rerouteBit=%llx, transportTypeFromUce=%d",
                       static_cast<unsigned long long>(setup->m_setupOptionBits & UCE_SETUP_BITS_IP_ROUTING),
                       static_cast<int>(setup->m_transportType));
        aliasList byId;
        byId.setAlias(0, "");
        byId.m_epId = setup->m_endPointId;
        if (getEpstateFromXLA(&byId, reply, nullptr, false) != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "Re-route: EpId:%d, is not present in the XLA shared memory.",
                           static_cast<int>(setup->m_endPointId));
    }
    if (setup->m_callSide == kPsapCallSide)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "uceEventSetupRequestContinue: Its a PSAP Call");
        if (sipCmnControl.isESRPmodeEnabled())
            m_bits.m_psapCallBack = 1;
    }
    sipSetEndpointAttributes(reply);
    sipSetInterswitchEndpointAttributes(reply);
    setTransferHandoffAttributes(reply);
    setXlaEndpointAttributes(reply);
    sipUpdateCtxEpData(&reply);
    if (sipCmnControl.isMLPPEnabled() || sipControl.m_selectiveTransfer)
        cSipRPriority::updateResourcePriorityEpType(this, reply);
    bool cosForOs = false;
    if (sipVerifyCOS(setup->m_endpointProfileId, cosForOs) != 1)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "sipVerifyCOS request succeeded for NCS Server.");
    if ((reply.m_attributes & kAttrUpdateProvResp) != 0)
        m_updateProvResp = 1;
    int result = 1;
    cSipBaseCallpAppl* appl = getSipAppl();
    if (appl == nullptr)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Invalid Application pointer in context");
    else
    {
        delete getTempUriData();
        auto* record = new sTempUriData();
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Initializing temp URI data");
        setTempUriData(record);
        result = appl->formUriheaderData(this, setup, reply, transportBitmap, reply.m_epId, cosForOs, record);
        if (hasParam(*setup, UCE_MSGPARAM_NO_LONG_CALL_AUDIT) || (reply.m_attributes2 & kAttr2NoLongCallAudit) != 0)
        {
            appl->m_noLongCallAudit = true;
            m_bits.m_noLongCallAudit = 1;
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "set NoLongCallAudit=%d", 1);
        }
        if (reply.m_accountAuth == kAccountAuthSubscriber)
            appl->m_videoCallAllowed = (reply.m_attributes3 & kAttr3VideoCallAllowed) != 0;
        appl->m_callSupervisionTimer =
            reply.m_callSupervisionTime != 0 ? reply.m_callSupervisionTime : sipControl.m_timerOcs;
        appl->m_sipRecordCall = (reply.m_attributes4 & kAttr4SipRecordCall) != 0;
        appl->m_srcCapable = appl->isAssocEndpSrcCapable(reply.m_associatedEpId);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                       "(%s) setNoLongCallAudit = [%d], m_videoCallAllowed = [%s], call supervision timer = %d",
                       m_callId, appl->m_noLongCallAudit ? 1 : 0, appl->m_videoCallAllowed ? "true" : "false",
                       appl->m_callSupervisionTimer);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) SIP-REC: Application setting of m_sipRecordCall = %s",
                       m_callId, appl->m_sipRecordCall ? "true" : "false");
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) SIP-REC: Application setting of m_srcCapable = %s",
                       m_callId, appl->m_srcCapable ? "true" : "false");
    }
    m_interComCall = hasParam(*setup, UCE_MSGPARAM_EXT3_INTERCOM) ? 1 : 0;
    m_bits.m_setupConference = setup->m_external_conference != 0 ? 1 : 0;
    m_bits.m_cancelCompletedElsewhere =
        hasParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK) &&
                (setup->m_classMarks.classmarks & UCE_CLASSMARK_CANCEL_COMPLETED_ELSEWHERE) != 0
            ? 1
            : 0;
    m_classmarkEmergencyCall = hasParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK) &&
                                       (setup->m_classMarks.classmarks & UCE_CLASSMARK_EMERGENCY_CALL) != 0
                                   ? 1
                                   : 0;
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::extractResourcePriorityFromUCESetup(&m_rPriority, *setup);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                   "INFO: Setting InterComCall=[%d], EmergencyIntrusion=[%d], ClassmarkEmergencyCall=[%d], "
                   "OverRideCallFwd=[%d], OverRideCallFwd=[%d], retval = [%d]",
                   m_interComCall, hasParam(*setup, UCE_MSGPARAM_EXT3_EMERGENCY_INTRUSION) ? 1 : 0,
                   m_classmarkEmergencyCall, 0, 0, result);
    return result;
}
