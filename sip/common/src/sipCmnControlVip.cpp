// Own, partner and group-2 addresses and names of the node, computed from the
// two network-interface descriptions, the own domain list and the own host
// test by address type.
#include "OpLog.h"
#include "VytCfg.h"
#include "VytTypes.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"
#include "sipCmnVytComSepList.h"

#include <strings.h>

namespace
{
const char* const SRC = "src/sipCmnControl";
constexpr unsigned LOG_NODE_KEY_UNREADABLE = 0x270047;
constexpr unsigned LOG_NODE_KEY_UNCONVERTIBLE = 0x270048;
// Names are compared on at most this many characters.
constexpr std::size_t NAME_COMPARE_LIMIT = 128;

std::string text(const cMsgIPAddress& a)
{
    char buffer[IP_ADDRESS_TEXT_SIZE];
    return a.getIPAddressText(buffer, sizeof(buffer));
}

bool sameName(const char* host, const std::string& name)
{
    return !name.empty() && strncasecmp(host, name.c_str(), NAME_COMPARE_LIMIT) == 0;
}

// Own and partner kinds of the node, false for an unknown context type.
bool ownAndPartnerKind(int32_t contextType, int32_t& own, int32_t& partner)
{
    if (contextType == 65)
    {
        own = cSmNetworkInterfaces::NODE_1_PRIM;
        partner = cSmNetworkInterfaces::NODE_2_PRIM;
        return true;
    }
    if (contextType == 79)
    {
        own = cSmNetworkInterfaces::NODE_2_PRIM;
        partner = cSmNetworkInterfaces::NODE_1_PRIM;
        return true;
    }
    return false;
}
} // namespace

bool cSipCmnControl::ReadNodeIPAddress(const char* key, std::string& value, cMsgIPAddress& address, int version)
{
    char buffer[2049] = {};
    if (VytCfgGetParamString(key, buffer, sizeof(buffer), "") != VytSuccess)
    {
        const int error = ___VytErrno;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "ReadNodeIPAddress: Failed to retrieve VirtualIPaddress %d", error);
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Failed to read node IP address from %s - error %d", key, error);
        OpLogReport(SRC, __LINE__, 29, 1, LOG_NODE_KEY_UNREADABLE, "Failed to read node IP address from %s - error %d",
                    key, error);
        return false;
    }
    value = buffer;
    if (version == IP_ADDRESS_VERSION_NONE)
        return true;
    cMsgIPAddress parsed;
    parsed.init();
    if (parsed.setIPAddress(buffer) && parsed.getIPAddressVersion() == version)
    {
        address = parsed;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "ReadNodeIPAddress: %s type %d", buffer, version);
        return true;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "ReadNodeIPAddress: Failed to convert the ip address %s to binary", buffer);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Failed to convert the node address %s to binary format", buffer);
    OpLogReport(SRC, __LINE__, 29, 1, LOG_NODE_KEY_UNCONVERTIBLE,
                "Failed to convert the node address %s to binary format", buffer);
    return false;
}

int cSipCmnControl::setSipVipAndFqdn(int& count, bool readIsOpen)
{
    if (!readIsOpen)
    {
        const int rc = sipVytCfgBeginParam();
        if (rc != 0)
            return rc;
    }
    std::string nodeText[2] = {texts().nodePhyIpAddrText[0], texts().nodePhyIpAddrText[1]};
    ReadNodeIPAddress("Quv/Main/node1PhyIpAddr", nodeText[0], m_nodePhyIpAddr[0], IP_ADDRESS_VERSION_4);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "node1PhysicalIpAddr = %s", nodeText[0].c_str());
    ReadNodeIPAddress("Quv/Main/node2PhyIpAddr", nodeText[1], m_nodePhyIpAddr[1], IP_ADDRESS_VERSION_4);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "node2PhysicalIpAddr = %s", nodeText[1].c_str());
    updateTexts([&](sSipCmnTexts& t) {
        t.nodePhyIpAddrText[0] = nodeText[0];
        t.nodePhyIpAddrText[1] = nodeText[1];
    });

    int32_t own = 0;
    int32_t partner = 0;
    const bool known = ownAndPartnerKind(m_contextType, own, partner);

    // One interface description into its slots: own group 1 and 2 get the
    // own kind's addresses, partner group 1 and 2 the partner kind's; an
    // unset own group-2 IPv4 address is taken from group 1.
    auto fill = [&](const cSmNetworkInterfaces& ifs, cMsgIPAddress* ownG1, cMsgIPAddress* ownG2,
                    cMsgIPAddress* peerG1, cMsgIPAddress* peerG2, bool& switchFlag, const char* groupText,
                    const char* label, const char* addrFormat) {
        if (!known)
        {
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid context type = %d", m_contextType);
            return;
        }
        for (int v = 0; v < 2; ++v)
        {
            const int version = v == 0 ? IP_ADDRESS_VERSION_4 : IP_ADDRESS_VERSION_6;
            ownG1[v] = ownG2[v] = ifs.getIpAddr(own, version).address();
            peerG1[v] = peerG2[v] = ifs.getIpAddr(partner, version).address();
        }
        if (ownG2[0].isZero())
        {
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Adjusting invalid IpAddr for %sSubnetGroup%d.", groupText,
                            m_contextType == 65 ? 1 : 2);
            ownG2[0] = ownG1[0];
            ownG2[1] = ownG1[1];
        }
        switchFlag = !ifs.getFailoverFlag(cSmNetworkInterfaces::NODE_1_PRIM);
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "configured %sSwitchSourceIp: %d", label, switchFlag ? 1 : 0);
        sipCmnTrace(SIPCMN_TRC_DETAIL, addrFormat, SRC, __LINE__, text(ownG1[0]).c_str(), text(ownG1[1]).c_str(),
                    text(ownG2[0]).c_str(), text(ownG2[1]).c_str(), text(peerG1[0]).c_str(),
                    text(peerG1[1]).c_str());
    };
    fill(m_nodeIfs, m_virtAddr, m_virtAddrSubnet, m_peerAddr, m_peerAddrSubnet, m_switchSourceIp, "", "",
         "[%s_%d] configured IP address:\nLocal (virtual)   : %s %s \nRemote            : %s %s \n"
         "Partner (virtual) : %s %s ");
    fill(m_s2sIfs, m_s2sVirtAddr, m_s2sVirtAddrSubnet, m_s2sPeerAddr, m_s2sPeerAddrSubnet,
         m_switchSourceIpServer2Server, "Server2Server", "server2server ",
         "[%s_%d] configured server2server IP address:\nLocal (virtual)   : %s %s  \n"
         "Remote            : %s %s  \npartner (virtual) : %s %s  ");

    if (known)
    {
        updateTexts([&](sSipCmnTexts& t) {
            t.fqdns[NAME_OWN] = m_nodeIfs.getFQDN(own);
            t.fqdns[NAME_PARTNER] = m_nodeIfs.getFQDN(partner);
            t.fqdns[NAME_OWN_S2S] = m_s2sIfs.getFQDN(own);
            t.fqdns[NAME_PARTNER_S2S] = m_s2sIfs.getFQDN(partner);
            t.dnsSrvNames[NAME_OWN] = m_nodeIfs.getDNSSRV(own);
            t.dnsSrvNames[NAME_PARTNER] = m_nodeIfs.getDNSSRV(partner);
            t.dnsSrvNames[NAME_OWN_S2S] = m_s2sIfs.getDNSSRV(own);
            t.dnsSrvNames[NAME_PARTNER_S2S] = m_s2sIfs.getDNSSRV(partner);
        });
        ++count;
    }
    else
    {
        count = 9999;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "%d,  Failed to retrieve 'listeningIpAddr'", ___VytErrno);
    }

    checkForFlexibleIPConfiguration();
    setSipOwnDomainList();

    if (!readIsOpen)
    {
        const int rc = sipVytCfgEndParam(count);
        if (rc != 0)
            return rc;
    }
    const sSipCmnTexts& t = texts();
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL,
                    "\nip              : %s\nip Subnet       : %s\nipV6            : %s\nipV6 Subnet     : %s"
                    "\nip s2s          : %s\nip s2s Subnet   : %s\nipV6 s2s        : %s\nipV6 s2s Subnet : %s"
                    "\nFQDN            : %s\npeer FQDN       : %s\nFQDN s2s        : %s\npeer FQDN s2s   : %s"
                    "\nDNS-SRV         : %s\npeer DNS-SRV    : %s\nDNS-SRV s2s     : %s\npeer DNS-SRV s2s: %s"
                    "\nFQDN Enabled    : %s",
                    text(m_virtAddr[0]).c_str(), text(m_virtAddrSubnet[0]).c_str(), text(m_virtAddr[1]).c_str(),
                    text(m_virtAddrSubnet[1]).c_str(), text(m_s2sVirtAddr[0]).c_str(),
                    text(m_s2sVirtAddrSubnet[0]).c_str(), text(m_s2sVirtAddr[1]).c_str(),
                    text(m_s2sVirtAddrSubnet[1]).c_str(), t.fqdns[0].c_str(), t.fqdns[1].c_str(),
                    t.fqdns[2].c_str(), t.fqdns[3].c_str(), t.dnsSrvNames[0].c_str(), t.dnsSrvNames[1].c_str(),
                    t.dnsSrvNames[2].c_str(), t.dnsSrvNames[3].c_str(), isOwnHostNameMode() ? "true" : "false");
    return 0;
}

void cSipCmnControl::setSipOwnDomainList()
{
    std::string all;
    auto addText = [&all](const std::string& item) {
        if (!all.empty())
            all += ',';
        all += item;
    };
    for (const cMsgIPAddress* group : {m_virtAddr, m_s2sVirtAddr})
    {
        const bool s2s = group == m_s2sVirtAddr;
        const cMsgIPAddress* slots[4] = {s2s ? m_s2sVirtAddr : m_virtAddr, s2s ? m_s2sVirtAddrSubnet : m_virtAddrSubnet,
                                         s2s ? m_s2sPeerAddr : m_peerAddr, s2s ? m_s2sPeerAddrSubnet : m_peerAddrSubnet};
        for (int v = 0; v < 2; ++v)
            for (const cMsgIPAddress* slot : slots)
                addText(text(slot[v]));
    }
    const sSipCmnTexts& t = texts();
    for (const std::string& name : t.fqdns)
        addText(name);
    for (const std::string& name : t.dnsSrvNames)
        addText(name);
    std::list<std::string> domains;
    createListFrVytComSepList(all, domains);
    printList(domains);
    updateTexts([&](sSipCmnTexts& next) { next.ownDomains = std::move(domains); });
}

void cSipCmnControl::checkForFlexibleIPConfiguration()
{
    m_singleAddress = text(m_virtAddr[0]) == text(m_s2sVirtAddr[0]) && text(m_virtAddr[1]) == text(m_s2sVirtAddr[1]);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "isYOCConfiguredWithSingleIP() = %s", m_singleAddress ? "true" : "false");
}

const cMsgIPAddress& cSipCmnControl::getVirtualIpAddrBinary(XLA::ContactAddrType type) const
{
    const int v = type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0;
    const bool group1 = m_ownTtudState == 4;
    static const char* const NAMES[2][2] = {{"m_virtualIpAddr", "m_virtualIpV6Addr"},
                                           {"m_virtualIpAddrSubnet", "m_virtualIpV6AddrSubnet"}};
    const cMsgIPAddress& a = group1 ? m_virtAddr[v] : m_virtAddrSubnet[v];
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "getVirtualIpAddrBinary returning %s %s", NAMES[group1 ? 0 : 1][v],
                    text(a).c_str());
    return a;
}

const cMsgIPAddress& cSipCmnControl::getVirtualIpAddrBinaryServer2Server(XLA::ContactAddrType type) const
{
    const int v = type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0;
    return m_ownTtudState == 4 ? m_s2sVirtAddr[v] : m_s2sVirtAddrSubnet[v];
}

const cMsgIPAddress& cSipCmnControl::getPeerIpAddrBinary(XLA::ContactAddrType type) const
{
    return m_peerAddr[type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0];
}

const cMsgIPAddress& cSipCmnControl::getPeerIpAddrBinaryServer2Server(XLA::ContactAddrType type) const
{
    return m_s2sPeerAddr[type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0];
}

bool cSipCmnControl::isSameHostAsWiB(const char* host, XLA::ContactAddrType type, const cMsgIPAddress& address) const
{
    if (type == XLA::CONTACT_ADDR_IPV4 || type == XLA::CONTACT_ADDR_IPV6)
    {
        const int v = type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0;
        const cMsgIPAddress* slots[] = {&m_virtAddr[v],    &m_virtAddrSubnet[v],    &m_peerAddr[v],
                                        &m_peerAddrSubnet[v], &m_s2sVirtAddr[v], &m_s2sVirtAddrSubnet[v],
                                        &m_s2sPeerAddr[v], &m_s2sPeerAddrSubnet[v]};
        if (address.isZero())
            return false;
        for (const cMsgIPAddress* s : slots)
            if (*s == address)
                return true;
        return false;
    }
    if (host == nullptr)
        return false;
    const sSipCmnTexts& t = texts();
    const std::string* names = type == XLA::CONTACT_ADDR_DNSSRV ? t.dnsSrvNames : t.fqdns;
    for (int i = 0; i < 4; ++i)
        if (sameName(host, names[i]))
            return true;
    if (type == XLA::CONTACT_ADDR_DNSSRV || !m_AsSipAppliance)
        return false;
    return sameName(host, t.m_UcNetworkName) || sameName(host, t.m_UcScNetworkName);
}
