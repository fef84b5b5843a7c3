// Own and partner addresses and names of the SIP interfaces: the texts the
// SIP code writes into Via, Contact and Warning headers, the dispatcher alias
// and own address of a connection path, and the next path of a message whose
// sending failed.
//
// A connection path is the interface type of an entry of the interface sets
// (cSmNetworkInterfaces): the own address of path P in IP version V is the
// first entry of the set (node or server-to-server, by the handle's flag)
// with interface type P and version V. The default path falls back to the
// own virtual address of the set when the set names no address for it.
#include "OpLog.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"
#include "sipConnHdl.h"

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

// Address texts handed out as const char*: each thread writes them into a
// ring of buffers, so a text stays valid while the same thread makes fewer
// than RING_SIZE further calls.
constexpr int RING_SIZE = 8;
const char* ringText(const cMsgIPAddress& addr)
{
    thread_local char ring[RING_SIZE][IP_ADDRESS_TEXT_SIZE];
    thread_local int next = 0;
    char* buffer = ring[next];
    next = (next + 1) % RING_SIZE;
    return addr.getIPAddressText(buffer, IP_ADDRESS_TEXT_SIZE);
}

std::string addrText(const cMsgIPAddress& addr)
{
    char buffer[IP_ADDRESS_TEXT_SIZE];
    return addr.getIPAddressText(buffer, sizeof(buffer));
}

// Own address of a connection path in one IP version, or null.
const cMsgIPAddress* pathAddress(const cSmNetworkInterfaces& set, const cMsgIPAddress& virtualAddr, int32_t path,
                                 bool v6)
{
    for (const cSmNetworkInterfaces::sEntry& e : set.entries())
        if (e.m_ifType == path && e.m_addr.address().isIPv6() == v6 && !e.m_addr.isZero())
            return &e.m_addr.address();
    if (path == cConnHdl::defConnPath && !virtualAddr.isZero() && virtualAddr.isIPv6() == v6)
        return &virtualAddr;
    return nullptr;
}

void setAddr(cMsgIPAddress& addr, const char* text)
{
    addr.init();
    if (text != nullptr && text[0] != '\0')
        addr.setIPAddress(text);
}
} // namespace

void cSipCmnControl::setVirtualAddresses(const char* v4, const char* v6, const char* s2sV4, const char* s2sV6)
{
    setAddr(m_virtAddr[0], v4);
    setAddr(m_virtAddr[1], v6);
    setAddr(m_s2sVirtAddr[0], s2sV4);
    setAddr(m_s2sVirtAddr[1], s2sV6);
}

void cSipCmnControl::setPeerAddresses(const char* v4, const char* v6, const char* s2sV4, const char* s2sV6)
{
    setAddr(m_peerAddr[0], v4);
    setAddr(m_peerAddr[1], v6);
    setAddr(m_s2sPeerAddr[0], s2sV4);
    setAddr(m_s2sPeerAddr[1], s2sV6);
}

const char* cSipCmnControl::getIpAddrDotted(const cConnHdl& hdl, XLA::ContactAddrType type) const
{
    if (isOwnHostNameMode())
    {
        if (type == XLA::CONTACT_ADDR_FQDN && !getOwnHostName().empty())
            return getOwnHostName().c_str();
        if (type == XLA::CONTACT_ADDR_DNSSRV && !getDnsSrvName(hdl.m_connPath).empty())
            return getDnsSrvName(hdl.m_connPath).c_str();
    }
    const bool v6 = (type == XLA::CONTACT_ADDR_IPV6);
    const cMsgIPAddress* addr =
        hdl.m_server2server ? pathAddress(m_s2sIfs, m_s2sVirtAddr[v6 ? 1 : 0], hdl.m_connPath, v6)
                            : pathAddress(m_nodeIfs, m_virtAddr[v6 ? 1 : 0], hdl.m_connPath, v6);
    if (addr != nullptr)
        return ringText(*addr);

    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                    "Failed to get IP/FQDN for connection handle 0x%x, connection path %d, server2server %d",
                    static_cast<unsigned>(hdl.m_connId), hdl.m_connPath, hdl.m_server2server ? 1 : 0);
    OpLogReport(SRC, __LINE__, 29, 1, LOG_NO_OWN_ADDRESS,
                "Failed to get IP/FQDN for connection handle 0x%x, connection path %d, server2server %d",
                static_cast<unsigned>(hdl.m_connId), hdl.m_connPath, hdl.m_server2server ? 1 : 0);
    return PLACEHOLDER_HOST;
}

std::string cSipCmnControl::getVirtualIpAddrDotted(XLA::ContactAddrType type, bool forceHostName) const
{
    if (isOwnHostNameMode() || forceHostName)
    {
        if (type == XLA::CONTACT_ADDR_FQDN && !getFqdn(NAME_OWN).empty())
            return getFqdn(NAME_OWN);
        if (type == XLA::CONTACT_ADDR_DNSSRV && !getDnsSrvName(NAME_OWN).empty())
            return getDnsSrvName(NAME_OWN);
    }
    // Types 1 and 4 without a name fall back to the IPv4 address.
    return addrText(getVirtualIpAddrBinary(type));
}

std::string cSipCmnControl::getVirtualIpAddrDottedServer2Server(XLA::ContactAddrType type) const
{
    if (isOwnHostNameMode())
    {
        if (type == XLA::CONTACT_ADDR_FQDN && !getFqdn(NAME_OWN_S2S).empty())
            return getFqdn(NAME_OWN_S2S);
        if (type == XLA::CONTACT_ADDR_DNSSRV && !getDnsSrvName(NAME_OWN_S2S).empty())
            return getDnsSrvName(NAME_OWN_S2S);
    }
    return addrText(getVirtualIpAddrBinaryServer2Server(type));
}

namespace
{
// The partner's name of the type when names are enabled and it is set,
// else the address text.
std::string peerText(const cSipCmnControl& c, XLA::ContactAddrType type, const cMsgIPAddress& addr, int nameSlot)
{
    if (c.isOwnHostNameMode())
    {
        if (type == XLA::CONTACT_ADDR_FQDN && !c.getFqdn(nameSlot).empty())
            return c.getFqdn(nameSlot);
        if (type == XLA::CONTACT_ADDR_DNSSRV && !c.getDnsSrvName(nameSlot).empty())
            return c.getDnsSrvName(nameSlot);
    }
    return addrText(addr);
}
} // namespace

std::string cSipCmnControl::getPeerIpAddrDotted(XLA::ContactAddrType type) const
{
    std::string text = peerText(*this, type, getPeerIpAddrBinary(type), NAME_PARTNER);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "getPeerIpAddrDotted returning %s", text.c_str());
    return text;
}

std::string cSipCmnControl::getPeerIpAddrDottedServer2Server(XLA::ContactAddrType type) const
{
    std::string text = peerText(*this, type, getPeerIpAddrBinaryServer2Server(type), NAME_PARTNER_S2S);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "getPeerIpAddrDottedServer2Server returning %s", text.c_str());
    return text;
}

void cSipCmnControl::getTtudAliasAndIP(const cConnHdl& hdl, std::string& alias, cMsgIPAddress& local,
                                       int ipVersion) const
{
    // One transport dispatcher serves every address of the node: a path
    // without an alias of its own uses the default path's.
    const int32_t path = hdl.m_connPath;
    const sSipCmnTexts& t = texts();
    const int32_t def = (cConnHdl::defConnPath >= 0 && cConnHdl::defConnPath < 4) ? cConnHdl::defConnPath : 0;
    alias = (path >= 0 && path < 4 && !t.ttudAlias[path].empty()) ? t.ttudAlias[path] : t.ttudAlias[def];
    const bool v6 = isV6(ipVersion);
    const cMsgIPAddress* addr = hdl.m_server2server ? pathAddress(m_s2sIfs, m_s2sVirtAddr[v6 ? 1 : 0], path, v6)
                                                    : pathAddress(m_nodeIfs, m_virtAddr[v6 ? 1 : 0], path, v6);
    if (addr != nullptr)
        local = *addr;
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

    // The possible source addresses: the IPv4 entries of the interface set.
    const cSmNetworkInterfaces& set = server2server ? m_s2sIfs : m_nodeIfs;
    std::vector<const cSmNetworkInterfaces::sEntry*> sources;
    for (const cSmNetworkInterfaces::sEntry& e : set.entries())
        if (e.m_addr.address().isIPv4() && !e.m_addr.isZero())
            sources.push_back(&e);
    if (sources.size() < 2)
    {
        info->m_state = sSwitchSourceIpInfo::NO_FURTHER_PATH;
        return currentPath;
    }
    const cMsgIPAddress* current =
        pathAddress(set, server2server ? m_s2sVirtAddr[0] : m_virtAddr[0], currentPath, false);
    for (std::size_t i = 0; current != nullptr && i < sources.size(); ++i)
        if (sources[i]->m_addr == *current)
            return sources[(i + 1) % sources.size()]->m_ifType;
    // The current address is not a source address: try the first one, and
    // nothing after it.
    info->m_state = sSwitchSourceIpInfo::NO_FURTHER_PATH;
    return sources[0]->m_ifType;
}

bool cSipCmnControl::isDNSSRV(const std::string& host) const
{
    for (const std::string& name : texts().dnsSrvNames)
        if (!name.empty() && name.size() == host.size() && strcasecmp(name.c_str(), host.c_str()) == 0)
            return true;
    return false;
}
