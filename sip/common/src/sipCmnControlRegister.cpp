// Registration of the process's listening points at the transport
// dispatcher: the register and unregister messages.
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTraceAt.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const SRC = "src/sipCmnControl";

// Parameter kind of a SIP listening point whose receiver alias is given.
constexpr int32_t SIP_PLUGIN_PARAMS_KIND = 2;
} // namespace

int cSipCmnControl::sipDispatcherRegister(bool reg, const cMsgIPAddress& address, uint16_t port, int32_t transport,
                                          int32_t sslType, const char* dispatcher) const
{
    char text[IP_ADDRESS_TEXT_SIZE];
    address.getIPAddressText(text, sizeof(text));
    const char* dest = dispatcher != nullptr ? dispatcher : "";
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "unreg/reg=%d, ip=%s, port=%d, udp/tcp/tls=%d, ssl:none/normal/auth=%d on %s",
                    reg ? 1 : 0, text, port, transport, sslType, dest);
    if (address.getIPAddressVersion() == IP_ADDRESS_VERSION_NONE || address.isZero())
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "SM: IP address is not assigned");
        return 0;
    }

    unsigned result;
    if (reg)
    {
        ttudRegisterMsg_t msg{};
        msg.m_conHdl = -1;
        msg.m_msgType = SRS_TTUD_REGISTER_MSG;
        msg.m_transport = transport;
        msg.m_addr = address;
        msg.m_port = port;
        msg.m_conMgmtMode = TTUD_CON_MGMT_NONE;
        std::strncpy(msg.m_pluginName, TTUD_SIP_PLUGIN, sizeof(msg.m_pluginName) - 1);
        // Received traffic of the listening point goes to this process's alias.
        ttudSipPluginParams_t params{};
        params.m_kind = SIP_PLUGIN_PARAMS_KIND;
        params.m_instanceKey = m_instanceKey;
        const std::size_t n = std::min(m_ownAliasName.size(), sizeof(params.m_alias) - 1);
        std::memcpy(params.m_alias, m_ownAliasName.data(), n);
        std::memcpy(msg.m_params, &params, sizeof(params));
        msg.m_paramLen = static_cast<int32_t>(sizeof(params));
        msg.m_sslType = sslType;
        result = sipVytComSendMessage(static_cast<int>(SRS_TTUD_REGISTER_MSG), dest,
                                      reinterpret_cast<unsigned char*>(&msg), static_cast<int>(sizeof(msg)), 0, false);
    }
    else
    {
        ttudUnregisterMsg_t msg{};
        msg.m_conHdl = -1;
        msg.m_msgType = SRS_TTUD_UNREGISTER_MSG;
        msg.m_transport = transport;
        msg.m_addr = address;
        msg.m_port = port;
        result = sipVytComSendMessage(static_cast<int>(SRS_TTUD_UNREGISTER_MSG), dest,
                                      reinterpret_cast<unsigned char*>(&msg), static_cast<int>(sizeof(msg)), 0, false);
    }
    if (result != 0)
    {
        if (reg)
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SM: Registering was unsuccessful");
        else
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "SM: Unregistering was unsuccessful");
        return 1;
    }
    if (reg)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "SM successfully registered");
    else
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "SM successfully unregistered");
    return 0;
}
