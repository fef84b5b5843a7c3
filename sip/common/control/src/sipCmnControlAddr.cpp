// Own and partner addresses and names of the SIP interfaces: the texts the
// SIP code writes into Via, Contact and Warning headers, the dispatcher alias
// and own address of a connection path, and the next path of a message whose
// sending failed.
//
// A connection path is an address kind of the interface descriptions
// (cSmNetworkInterfaces): the own address of path P in IP version V is the
// description's address of kind P and version V (the normal or the
// server-to-server description, by the handle's flag). The default path
// falls back to the own group-1 address when the description names no
// address for it.
#include "OpLog.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"
#include "sipConnHdl.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
const char* const SRC = "src/sipCmnControl";

// Host written when no own address is configured for a connection path: a
// name under the top-level domain "invalid" reserved by RFC 2606, which no
// peer can resolve, so a message built with it fails visibly.
const char* const PLACEHOLDER_HOST = "unconfigured.invalid";

// Operator-log event of an own address that is missing.
constexpr unsigned LOG_NO_OWN_ADDRESS = 0x270049;

bool isV6(int ipVersion)
{
    return ipVersion == IP_ADDRESS_VERSION_6 || ipVersion == 6;
}

const cMsgIPAddress& noAddress()
{
    static const cIPAddressText none;
    return none.address();
}

void setSlot(cIPAddressText& slot, const char* text)
{
    slot.clear();
    if (text != nullptr && text[0] != '\0')
        slot.set(text);
}
} // namespace

const cIPAddressText* cSipCmnControl::ownPathAddress(bool server2server, int32_t path, bool v6) const
{
    const sSipCmnTexts& t = texts();
    const cSmNetworkInterfaces& ifs = server2server ? t.s2sIfs : t.nodeIfs;
    const cIPAddressText& a = ifs.getIpAddr(path, v6 ? IP_ADDRESS_VERSION_6 : IP_ADDRESS_VERSION_4);
    if (!a.isZero())
        return &a;
    const cIPAddressText& own = t.addrs[server2server ? 1 : 0].own[v6 ? 1 : 0];
    if (path == cConnHdl::defConnPath && !own.isZero())
        return &own;
    return nullptr;
}

void cSipCmnControl::setVirtualAddresses(const char* v4, const char* v6, const char* s2sV4, const char* s2sV6)
{
    updateTexts([&](sSipCmnTexts& t) {
        setSlot(t.addrs[0].own[0], v4);
        setSlot(t.addrs[0].own[1], v6);
        setSlot(t.addrs[1].own[0], s2sV4);
        setSlot(t.addrs[1].own[1], s2sV6);
    });
}

void cSipCmnControl::setPeerAddresses(const char* v4, const char* v6, const char* s2sV4, const char* s2sV6)
{
    updateTexts([&](sSipCmnTexts& t) {
        setSlot(t.addrs[0].peer[0], v4);
        setSlot(t.addrs[0].peer[1], v6);
        setSlot(t.addrs[1].peer[0], s2sV4);
        setSlot(t.addrs[1].peer[1], s2sV6);
    });
}

int32_t cSipCmnControl::servedPath(bool server2server, int32_t path) const
{
    if (server2server || !partnerAddressServedHere())
        return path;
    const bool second = m_nodeNumber == 2;
    if (path == cSmNetworkInterfaces::LOCAL_PRIM)
        return cSmNetworkInterfaces::REMOTE_PRIM;
    if (path == (second ? cSmNetworkInterfaces::NODE_2_PRIM : cSmNetworkInterfaces::NODE_1_PRIM))
        return second ? cSmNetworkInterfaces::NODE_1_PRIM : cSmNetworkInterfaces::NODE_2_PRIM;
    return path;
}

const char* cSipCmnControl::getIpAddrDotted(const cConnHdl& hdl, XLA::ContactAddrType type) const
{
    const sSipCmnTexts& t = texts();
    const cSmNetworkInterfaces& ifs = hdl.m_server2server ? t.s2sIfs : t.nodeIfs;
    const int32_t path = servedPath(hdl.m_server2server, hdl.m_connPath);
    const cIPAddressText* addr = ownPathAddress(hdl.m_server2server, path, type == XLA::CONTACT_ADDR_IPV6);
    const char* result = addr != nullptr ? addr->text() : nullptr;
    // Names only when the normal description enables them.
    if (t.nodeIfs.isFqdnEnabled())
    {
        if (type == XLA::CONTACT_ADDR_FQDN && !ifs.getFQDN(path).empty())
            result = ifs.getFQDN(path).c_str();
        else if (type == XLA::CONTACT_ADDR_DNSSRV && !ifs.getDNSSRV(cSmNetworkInterfaces::LOCAL_PRIM).empty())
            result = ifs.getDNSSRV(cSmNetworkInterfaces::LOCAL_PRIM).c_str();
    }
    if (result != nullptr)
        return result;

    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                    "Failed to get IP/FQDN for connection handle 0x%x, connection path %d, server2server %d",
                    static_cast<unsigned>(hdl.m_connId), hdl.m_connPath, hdl.m_server2server ? 1 : 0);
    OpLogReport(SRC, __LINE__, 29, 1, LOG_NO_OWN_ADDRESS,
                "Failed to get IP/FQDN for connection handle 0x%x, connection path %d, server2server %d",
                static_cast<unsigned>(hdl.m_connId), hdl.m_connPath, hdl.m_server2server ? 1 : 0);
    return PLACEHOLDER_HOST;
}

const cMsgIPAddress& cSipCmnControl::getIpAddrBinary(const cConnHdl& hdl, XLA::ContactAddrType type) const
{
    const cIPAddressText* addr = ownPathAddress(hdl.m_server2server, servedPath(hdl.m_server2server, hdl.m_connPath),
                                                type == XLA::CONTACT_ADDR_IPV6);
    return addr != nullptr ? addr->address() : noAddress();
}

namespace
{
// The name of the type (FQDN for 1, DNS SRV for 4) when names are allowed
// and it is set, else the text of the address.
std::string nameOrAddress(bool namesAllowed, XLA::ContactAddrType type, const std::string& fqdn,
                          const std::string& dnsSrv, const cMsgIPAddress& addr)
{
    if (namesAllowed)
    {
        if (type == XLA::CONTACT_ADDR_FQDN && !fqdn.empty())
            return fqdn;
        if (type == XLA::CONTACT_ADDR_DNSSRV && !dnsSrv.empty())
            return dnsSrv;
    }
    // Types 1 and 4 without a name fall back to the IPv4 address. Its text
    // is a function of the value alone: the thread keeps the last two
    // (every request's Via and Warning name the node's own address).
    struct sKept
    {
        cMsgIPAddress addr;
        char text[IP_ADDRESS_TEXT_SIZE];
        bool made = false;
    };
    thread_local sKept tKept[2];
    thread_local int tNext = 0;
    for (const sKept& k : tKept)
        if (k.made && k.addr == addr)
            return k.text;
    sKept& k = tKept[tNext];
    tNext = 1 - tNext;
    k.addr = addr;
    addr.getIPAddressText(k.text, sizeof(k.text));
    k.made = true;
    return k.text;
}
} // namespace

std::string cSipCmnControl::getVirtualIpAddrDotted(XLA::ContactAddrType type, bool forceHostName) const
{
    return nameOrAddress(isOwnHostNameMode() || forceHostName, type, getFqdn(NAME_OWN), getDnsSrvName(NAME_OWN),
                         getVirtualIpAddrBinary(type));
}

std::string cSipCmnControl::getVirtualIpAddrDottedServer2Server(XLA::ContactAddrType type) const
{
    return nameOrAddress(isOwnHostNameMode(), type, getFqdn(NAME_OWN_S2S), getDnsSrvName(NAME_OWN_S2S),
                         getVirtualIpAddrBinaryServer2Server(type));
}

std::string cSipCmnControl::getPeerIpAddrDotted(XLA::ContactAddrType type) const
{
    std::string text = nameOrAddress(isOwnHostNameMode(), type, getFqdn(NAME_PARTNER), getDnsSrvName(NAME_PARTNER),
                                     getPeerIpAddrBinary(type));
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "getPeerIpAddrDotted returning %s", text.c_str());
    return text;
}

std::string cSipCmnControl::getPeerIpAddrDottedServer2Server(XLA::ContactAddrType type) const
{
    std::string text = nameOrAddress(isOwnHostNameMode(), type, getFqdn(NAME_PARTNER_S2S),
                                     getDnsSrvName(NAME_PARTNER_S2S), getPeerIpAddrBinaryServer2Server(type));
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "getPeerIpAddrDottedServer2Server returning %s", text.c_str());
    return text;
}

namespace
{
// The node (1 or 2) of a transport dispatcher's name ("ttudProcN",
// "ttudGroupN"), 0 for any other name.
int transportNodeOf(const std::string& alias)
{
    for (const char* prefix : {"ttudProc", "ttudGroup"})
    {
        const std::size_t n = std::strlen(prefix);
        if (alias.size() == n + 1 && alias.compare(0, n, prefix) == 0 && (alias[n] == '1' || alias[n] == '2'))
            return alias[n] - '0';
    }
    return 0;
}
} // namespace

bool cSipCmnControl::isPartnerNodeTransport(const std::string& alias) const
{
    const int node = transportNodeOf(alias);
    return node != 0 && (m_nodeNumber == 1 || m_nodeNumber == 2) && node != m_nodeNumber;
}

std::string cSipCmnControl::transportNameFromHere(const std::string& alias) const
{
    return isPartnerNodeTransport(alias) ? alias + "@" + std::to_string(transportNodeOf(alias)) : alias;
}

void cSipCmnControl::getTtudAliasAndIP(const cConnHdl& hdl, std::string& alias, cMsgIPAddress& local,
                                       int ipVersion) const
{
    const sSipCmnTexts& t = texts();
    const int32_t path = servedPath(hdl.m_server2server, hdl.m_connPath);
    // Used from the other node (a partner instance that took its group's
    // calls over) a node's transport is named with its node.
    alias = transportNameFromHere((hdl.m_server2server ? t.s2sIfs : t.nodeIfs).getDestination(path));
    const cIPAddressText* addr = ownPathAddress(hdl.m_server2server, path, isV6(ipVersion));
    if (addr != nullptr)
        local = addr->address();
    else
        local.init();
}

int cSipCmnControl::findNextTtudConnectionPathAndUpdate(sSwitchSourceIpInfo* info, int currentPath,
                                                       bool server2server) const
{
    if (info == nullptr || info->m_state == sSwitchSourceIpInfo::NO_FURTHER_PATH)
        return currentPath;
    if (info->m_switchCount >= info->m_maxSwitches)
    {
        info->m_state = sSwitchSourceIpInfo::NO_FURTHER_PATH;
        return currentPath;
    }
    ++info->m_switchCount;
    const sSipCmnTexts& t = texts();
    const sSwitchSourceIpTable& table = t.sourceIps[server2server ? 1 : 0];
    const int count = std::min<int>(table.m_count, sSwitchSourceIpTable::MAX_ENTRIES);
    if (count < 2)
    {
        info->m_state = sSwitchSourceIpInfo::NO_FURTHER_PATH;
        return currentPath;
    }
    const cIPAddressText& current =
        (server2server ? t.s2sIfs : t.nodeIfs).getIpAddr(currentPath, IP_ADDRESS_VERSION_4);
    int next = -1;
    for (int i = 0; i < count && next < 0; ++i)
        if (table.m_entries[i].m_addr == current)
            next = table.m_entries[(i + 1) % count].m_path;
    if (next < 0)
    {
        // The current address is not a source address: try the first one,
        // and nothing after it.
        info->m_state = sSwitchSourceIpInfo::NO_FURTHER_PATH;
        next = table.m_entries[0].m_path;
    }
    // A path whose transport does not run (a partner node that is down or
    // absent) would lose the message and every repetition of it: the
    // message stays on its path, and its transaction's timers send it again
    // there once that transport is back.
    if (next != currentPath && !pathTransportRunning(next, server2server))
    {
        --info->m_switchCount;
        return currentPath;
    }
    return next;
}

bool cSipCmnControl::pathTransportRunning(int path, bool server2server) const
{
    const sSipCmnTexts& t = texts();
    const std::string alias = (server2server ? t.s2sIfs : t.nodeIfs).getDestination(path);
    const int node = transportNodeOf(alias);
    if (node == 0)
        return true;   // a transport named otherwise is not observed
    const bool own = m_nodeNumber == 1 || m_nodeNumber == 2 ? node == m_nodeNumber : node == 1;
    return (own ? m_ownTtudState : m_partnerTtudState) == TTUD_STATE_RUNNING;
}

bool cSipCmnControl::transportOfNodeRunning(int node) const
{
    if (node != 1 && node != 2)
        return false;
    const bool own = m_nodeNumber == 1 || m_nodeNumber == 2 ? node == m_nodeNumber : node == 1;
    return (own ? m_ownTtudState : m_partnerTtudState) == TTUD_STATE_RUNNING;
}

bool cSipCmnControl::isDNSSRV(const std::string& host) const
{
    for (const std::string& name : texts().dnsSrvNames)
        if (!name.empty() && name.size() == host.size() && strcasecmp(name.c_str(), host.c_str()) == 0)
            return true;
    return false;
}
