// Registration of the process's listening points at the transport
// dispatcher: the register and unregister messages.
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTraceAt.h"
#include "sipConnHdl.h"
#include "sipTransportChoice.h"
#include "VytCom.h"
#include "VytNm.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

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
        msg.m_tos = m_dsTos;
        // Received traffic of the listening point goes to this process's
        // alias: the parameter block the process set up, or the same made
        // now when it has not been set up yet.
        static_assert(sizeof(ttudSipPluginParams_t) == SIP_PLUGIN_PARAMS_SIZE);
        ttudSipPluginParams_t params{};
        std::memcpy(&params, m_pluginParams, sizeof(params));
        if (params.m_kind != SIP_PLUGIN_PARAMS_KIND)
        {
            params = ttudSipPluginParams_t{};
            params.m_kind = SIP_PLUGIN_PARAMS_KIND;
            params.m_instanceKey = m_instanceKey;
            const std::string& alias = getOwnAliasName();
            std::memcpy(params.m_alias, alias.data(), std::min<std::size_t>(alias.size(), 65));
        }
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

namespace
{
const char* versionName(int version)
{
    return version == IP_ADDRESS_VERSION_6 ? "IP_v6" : "IP_v4";
}

// Dispatcher alias of a node: "ttudProc1" or "ttudProc2".
std::string ttudOfNode(int32_t node)
{
    return node == 2 ? "ttudProc2" : "ttudProc1";
}
} // namespace

bool cSipCmnControl::isSingleAddressSystem() const
{
    const sSipCmnTexts& t = texts();
    return std::strcmp(t.addrs[0].own[0].text(), t.addrs[1].own[0].text()) == 0 &&
           std::strcmp(t.addrs[0].own[1].text(), t.addrs[1].own[1].text()) == 0;
}

int cSipCmnControl::chooseListeningPoint(bool server2server, bool switchFlag, int version, cMsgIPAddress& address,
                                         std::string& dispatcher) const
{
    int32_t path = cConnHdl::defConnPath;
    switch (m_instanceKey)
    {
    case 11:
    case 21:
        if (switchFlag)
            path = cSmNetworkInterfaces::LOCAL_PRIM;
        break;
    case 12:
    case 22:
        if (switchFlag)
        {
            if (m_partnerTtudState != 4)
                return 2;
            path = cSmNetworkInterfaces::REMOTE_PRIM;
        }
        break;
    default:
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid uagate type = %d", m_instanceKey);
        return 1;
    }
    // On the own or the partner's address the dispatcher is the process of
    // that kind; on the default path it is the configuration manager's alias.
    const cSmNetworkInterfaces& ifs = server2server ? server2serverInterfaces() : nodeInterfaces();
    dispatcher = switchFlag ? ifs.getCmgrProc(path) : ifs.getCmgrAlias(path);
    // The standby instance of a pair that shares its addresses registers
    // the partner group's address at the partner node's transport (its
    // name carries that node): only while it runs. When it runs again the
    // listening points are registered again; at a takeover the partner's
    // address is registered at this node's transport.
    if (isPartnerNodeTransport(dispatcher))
    {
        if (m_partnerTtudState != TTUD_STATE_RUNNING)
        {
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO,
                            "the listening point of path %d belongs to the partner node's transport %s, which does "
                            "not run: registered once it runs",
                            path, dispatcher.c_str());
            return 2;
        }
        dispatcher = transportNameFromHere(dispatcher);
    }
    const cIPAddressText* own = ownPathAddress(server2server, path, version == IP_ADDRESS_VERSION_6);
    if (own != nullptr)
        address = own->address();
    else
        address.init();
    return 0;
}

int cSipCmnControl::sipDispatcherRegister(bool reg, bool tls, int32_t tlsType, uint16_t port, int version) const
{
    return registerPortForms(reg, false, tls, tlsType == SSL_TYPE_NORMAL ? SSL_TYPE_NORMAL : SSL_TYPE_MUTUAL, port,
                             version, tlsType);
}

int cSipCmnControl::sipDispatcherRegisterServer2Server(bool reg, bool tls, uint16_t port, int version) const
{
    // The per-port form follows the normal interfaces' switch flag.
    return registerPortForms(reg, true, tls, SSL_TYPE_MUTUAL, port, version, SSL_TYPE_MUTUAL);
}

// One listening point of a port: TLS alone, or UDP and then TCP.
int cSipCmnControl::registerPortForms(bool reg, bool server2server, bool tls, int32_t sslType, uint16_t port,
                                      int version, int32_t tracedSsl) const
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "unreg/reg=%d, tlsFlag=%d, port=%d, ssl:none/normal/auth=%d", reg ? 1 : 0,
                    tls ? 1 : 0, port, tracedSsl);
    cMsgIPAddress addr{};
    addr.init();
    std::string disp;
    const int chosen = chooseListeningPoint(server2server, m_switchSourceIp, version, addr, disp);
    if (chosen != 0)
        return chosen == 1 ? 1 : 0;
    if (tls)
        return sipDispatcherRegister(reg, addr, port, WIB_TT_TLS, sslType, disp.c_str());
    if (sipDispatcherRegister(reg, addr, port, WIB_TT_UDP, SSL_TYPE_NONE, disp.c_str()) != 0)
        return 1;
    return sipDispatcherRegister(reg, addr, port, WIB_TT_TCP, SSL_TYPE_NONE, disp.c_str());
}

int cSipCmnControl::sipDispatcherRegister(bool reg, bool tls, int32_t tlsType, uint16_t port) const
{
    const int v4 = sipDispatcherRegister(reg, tls, tlsType, port, IP_ADDRESS_VERSION_4);
    sipDispatcherRegister(reg, tls, tlsType, port, IP_ADDRESS_VERSION_6);
    return v4;
}

int cSipCmnControl::sipDispatcherRegisterServer2Server(bool reg, bool tls, uint16_t port) const
{
    const int v4 = sipDispatcherRegisterServer2Server(reg, tls, port, IP_ADDRESS_VERSION_4);
    sipDispatcherRegisterServer2Server(reg, tls, port, IP_ADDRESS_VERSION_6);
    return v4;
}

int cSipCmnControl::sipDispatcherRegister(int version) const
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "Dispatcher Registering IP type: %s", versionName(version));
    cMsgIPAddress addr{};
    addr.init();
    std::string disp;
    const int chosen = chooseListeningPoint(false, m_switchSourceIp, version, addr, disp);
    if (chosen != 0)
        return chosen == 1 ? 1 : 0;
    struct
    {
        uint16_t port;
        int32_t transport;
        int32_t ssl;
        const char* name;
    } const points[] = {{m_ports[0], WIB_TT_UDP, SSL_TYPE_NONE, "UDP"},
                        {m_ports[0], WIB_TT_TCP, SSL_TYPE_NONE, "TCP"},
                        {m_ports[1], WIB_TT_TLS, SSL_TYPE_NORMAL, "TLS"},
                        {m_ports[2], WIB_TT_TLS, SSL_TYPE_MUTUAL, "MTLS"}};
    for (const auto& p : points)
        if (sipDispatcherRegister(true, addr, p.port, p.transport, p.ssl, disp.c_str()) != 0)
        {
            char text[IP_ADDRESS_TEXT_SIZE];
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Could not register to TTUD[%s] intf[%s:%d] for %s", disp.c_str(),
                            addr.getIPAddressText(text, sizeof(text)), p.port, p.name);
            return 1;
        }
    return 0;
}

int cSipCmnControl::sipDispatcherRegisterServer2Server(int version) const
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "Dispatcher Registering IP type: %s", versionName(version));
    cMsgIPAddress addr{};
    addr.init();
    std::string disp;
    int chosen = 0;
    if ((m_instanceKey == 12 || m_instanceKey == 22) && m_switchSourceIp && m_partnerTtudState != 4)
        return 0;
    chosen = chooseListeningPoint(true, m_switchSourceIpServer2Server, version, addr, disp);
    if (chosen != 0)
        return chosen == 1 ? 1 : 0;
    struct
    {
        uint16_t port;
        int32_t transport;
        int32_t ssl;
        const char* name;
        bool skipOnSingleAddress;
    } const points[] = {{m_ports[0], WIB_TT_UDP, SSL_TYPE_NONE, "UDP", false},
                        {m_ports[0], WIB_TT_TCP, SSL_TYPE_NONE, "TCP", false},
                        {m_ports[1], WIB_TT_TLS, SSL_TYPE_MUTUAL, "TLS", true},
                        {m_ports[2], WIB_TT_TLS, SSL_TYPE_MUTUAL, "MTLS", false}};
    const bool single = isSingleAddressSystem();
    for (const auto& p : points)
    {
        if (p.skipOnSingleAddress && single)
            continue;
        if (sipDispatcherRegister(true, addr, p.port, p.transport, p.ssl, disp.c_str()) != 0)
        {
            char text[IP_ADDRESS_TEXT_SIZE];
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Could not register to TTUD[%s] intf[%s:%d] for %s", disp.c_str(),
                            addr.getIPAddressText(text, sizeof(text)), p.port, p.name);
            return 1;
        }
    }
    return 0;
}

int cSipCmnControl::sipDispatcherRegister() const
{
    traceNetworkInterfaces();
    const int v4 = sipDispatcherRegister(IP_ADDRESS_VERSION_4);
    sipDispatcherRegister(IP_ADDRESS_VERSION_6);
    return v4;
}

namespace
{
// Set once this process registered the partner's address here (one
// control object a process).
std::atomic<bool> gPartnerAddressHere{false};
} // namespace

bool cSipCmnControl::partnerAddressServedHere() const
{
    return gPartnerAddressHere.load(std::memory_order_relaxed);
}

void cSipCmnControl::partnerAddressNoLongerServed() const
{
    gPartnerAddressHere.store(false, std::memory_order_relaxed);
}

std::string cSipCmnControl::ownTransportName() const
{
    return ttudOfNode(m_nodeNumber);
}

int cSipCmnControl::sipRegisterPartnerAddressHere() const
{
    const std::string here = ttudOfNode(m_nodeNumber);
    gPartnerAddressHere.store(true, std::memory_order_relaxed);
    const sSipCmnTexts& t = texts();
    int failed = 0;
    for (int v = 0; v < 2; ++v)
    {
        const cIPAddressText& peer = t.addrs[0].peer[v];
        if (peer.isZero())
            continue;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "the partner's address %s registered at %s", peer.text(),
                        here.c_str());
        for (const int32_t transport : {WIB_TT_UDP, WIB_TT_TCP})
            if (sipDispatcherRegister(true, peer.address(), m_ports[0], transport, SSL_TYPE_NONE, here.c_str()) != 0)
                ++failed;
    }
    return failed == 0 ? 0 : 1;
}

int cSipCmnControl::sipDispatcherRegisterServer2Server() const
{
    const int v4 = sipDispatcherRegisterServer2Server(IP_ADDRESS_VERSION_4);
    sipDispatcherRegisterServer2Server(IP_ADDRESS_VERSION_6);
    return v4;
}

void cSipCmnControl::setSmTtudBindings()
{
    auto next = std::make_unique<sSipCmnTexts>(texts());
    sSipCmnTexts& t = *next;
    struct
    {
        const cSmNetworkInterfaces& ifs;
        bool switchFlag;
        sSwitchSourceIpTable& table;
        const char* format;
    } const descriptions[] = {
        {t.nodeIfs, m_switchSourceIp, t.sourceIps[0], "[%s_%d] possible src IP - path = %s - %d"},
        {t.s2sIfs, m_switchSourceIpServer2Server, t.sourceIps[1],
         "[%s_%d] possible server2server src IP - path = %s - %d"},
    };
    // One entry: an IPv4 address of the kind with the connection path the
    // description gives for it (the kind itself when it gives none).
    auto entry = [](const cSmNetworkInterfaces& ifs, int32_t kind, sSwitchSourceIpTable::sSwitchPath& e) {
        e.m_addr = ifs.getIpAddr(kind, IP_ADDRESS_VERSION_4);
        int32_t node = 0;
        e.m_path = kind;
        ifs.getNodeValues(e.m_addr.address(), node, e.m_path);
    };
    bool done = true;
    for (const auto& d : descriptions)
    {
        d.table = sSwitchSourceIpTable{};
        if (!d.switchFlag)
        {
            if (m_contextType != 65 && m_contextType != 79)
            {
                SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid context type = %d", m_contextType);
                done = false;
                break;
            }
            entry(d.ifs, m_contextType == 65 ? cSmNetworkInterfaces::NODE_1_PRIM : cSmNetworkInterfaces::NODE_2_PRIM,
                  d.table.m_entries[0]);
            d.table.m_count = 1;
        }
        else
        {
            if (m_instanceKey != 11 && m_instanceKey != 12 && m_instanceKey != 21 && m_instanceKey != 22)
            {
                SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid uagate type = %d", m_instanceKey);
                done = false;
                break;
            }
            entry(d.ifs, cSmNetworkInterfaces::LOCAL_PRIM, d.table.m_entries[0]);
            entry(d.ifs, cSmNetworkInterfaces::REMOTE_PRIM, d.table.m_entries[1]);
            d.table.m_count = 2;
        }
    }
    if (done)
        for (const auto& d : descriptions)
            for (int i = 0; i < d.table.m_count; ++i)
                sipCmnTrace(SIPCMN_TRC_DETAIL, d.format, SRC, __LINE__, d.table.m_entries[i].m_addr.text(),
                            d.table.m_entries[i].m_path);
    m_texts.publish(std::move(next));
}

void cSipCmnControl::traceNetworkInterfaces() const
{
    static const struct
    {
        int32_t kind;
        const char* name;
    } KINDS[] = {{cSmNetworkInterfaces::LOCAL_PRIM, "LOCAL_PRIM"}, {cSmNetworkInterfaces::REMOTE_PRIM, "REMOTE_PRIM"},
                 {cSmNetworkInterfaces::NODE_1_PRIM, "NODE_1_PRIM"}, {cSmNetworkInterfaces::NODE_2_PRIM, "NODE_2_PRIM"},
                 {cSmNetworkInterfaces::NODE_1_SEC, "NODE_1_SEC"},   {cSmNetworkInterfaces::NODE_2_SEC, "NODE_2_SEC"}};
    const cSmNetworkInterfaces& ifs = nodeInterfaces();
    for (const auto& k : KINDS)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL,
                        "configured IP address in cSmNetworkInterfaces for %s:\nIP  v4        : %s\nIP  v6        : %s"
                        "\nFQDN          : %s\nDNS-SRV       : %s\nDestination   : %s\ngetCmgrAlias  : %s"
                        "\nProc          : %s",
                        k.name, ifs.getIpAddr(k.kind, IP_ADDRESS_VERSION_4).text(),
                        ifs.getIpAddr(k.kind, IP_ADDRESS_VERSION_6).text(), ifs.getFQDN(k.kind).c_str(),
                        ifs.getDNSSRV(k.kind).c_str(), ifs.getDestination(k.kind).c_str(),
                        ifs.getCmgrAlias(k.kind).c_str(), ifs.getCmgrProc(k.kind).c_str());
}

namespace
{
// Queue state of a fully running process.
constexpr int32_t QUEUE_FULLY_RUNNING = 3;
constexpr int32_t STATE_RUNNING = 4;
constexpr int32_t STATE_NOT_RUNNING = 1;

// Observes a process and gives its state from its queue: 4 running, 1 not.
// A failed observation is traced; the state is then still read from the
// queue only when goOn is set (the own dispatcher).
bool observe(const char* name, int32_t& state, const char* flagName, bool goOn)
{
    if (VytNmObserveProcess(name) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "VytNmObserveProcess failed for %s (VytErrno=%d)\n", name, VytErrno);
        if (!goOn)
            return false;
    }
    VytComQueueInfo_t info{};
    if (VytComQueueInfo(name, &info) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Error%d,  call to VytComQueueInfo has failed", VytErrno);
        state = STATE_NOT_RUNNING;
        return true;
    }
    if (info.state == QUEUE_FULLY_RUNNING)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "%s is fully running", name);
        state = STATE_RUNNING;
    }
    else
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "%s:is not fully running set %s flag to false", name, flagName);
        state = STATE_NOT_RUNNING;
    }
    return true;
}
} // namespace

void cSipCmnControl::observeTTUDProcessQueueInfo()
{
    if (m_nodeNumber != 1 && m_nodeNumber != 2)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid ctxType %d", m_nodeNumber);
        return;
    }
    const std::string own = ttudOfNode(m_nodeNumber);
    const std::string partner = ttudOfNode(m_nodeNumber == 1 ? 2 : 1);
    observe(own.c_str(), m_ownTtudState, "ttud", true);
    observe(partner.c_str(), m_partnerTtudState, "ttud", false);
}

void cSipCmnControl::observeSipPartnerProcess()
{
    if (m_nodeNumber != 1 && m_nodeNumber != 2)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid ctxType %d", m_nodeNumber);
        return;
    }
    const char* partner = m_nodeNumber == 1 ? "uagate21" : "uagate11";
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "observeSipPartnerProcess monitoring sip partner %s", partner);
    observe(partner, m_partnerSipProcState, "partnerSipProcStatus", false);
}

void cSipCmnControl::sipHandleVytMsgNmProcessStatus(const VytComMsg_t& msg)
{
    // The message comes from outside this process: its length and the end
    // of the name are checked before the name is read.
    if (msg.data == nullptr || msg.length < static_cast<int32_t>(sizeof(VytNmProcessStatusMsg_t)))
        return;
    VytNmProcessStatusMsg_t st;
    std::memcpy(&st, msg.data, sizeof(st));
    if (std::memchr(st.name, '\0', sizeof(st.name)) == nullptr)
        return;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "Rcvd a VYT_MSG_NM_PROCESSSTATUS for process= %s status = %d", st.name,
                    st.status);
    if (m_nodeNumber != 1 && m_nodeNumber != 2)
        return;
    const std::string own = ttudOfNode(m_nodeNumber);
    const std::string partner = ttudOfNode(m_nodeNumber == 1 ? 2 : 1);
    const char* partnerSip = m_nodeNumber == 1 ? "uagate21" : "uagate11";
    int32_t* transport = own == st.name ? &m_ownTtudState : partner == st.name ? &m_partnerTtudState : nullptr;
    if (transport == nullptr)
    {
        if (std::strcmp(partnerSip, st.name) == 0)
            m_partnerSipProcState = st.status;
        return;
    }
    const bool back = st.status == STATE_RUNNING && *transport != STATE_RUNNING;
    *transport = st.status;
    if (!back)
        return;
    // A transport that was started again listens nowhere: the listening
    // points are registered again (one it still has keeps its socket).
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "%s is running again: registering the listening points again", st.name);
    // What it said it cannot send from is asked again: a refusal of the
    // registration says it anew.
    sipTransportChoice::forgetNode(sipTransportChoice::nodeOfTransport(st.name));
    if (sipDispatcherRegister() != 0 || sipDispatcherRegisterServer2Server() != 0)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "registering the listening points at %s again failed", st.name);
}
