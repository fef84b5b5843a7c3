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

#include <cstring>
#include <memory>
#include <strings.h>

namespace
{
const char* const SRC = "src/sipCmnControl";
constexpr unsigned LOG_NODE_KEY_UNREADABLE = 0x270047;
constexpr unsigned LOG_NODE_KEY_UNCONVERTIBLE = 0x270048;
// Names are compared on at most this many characters.
constexpr std::size_t NAME_COMPARE_LIMIT = 128;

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

bool cSipCmnControl::ReadNodeIPAddress(const char* key, std::string& value, cIPAddressText& address, int version)
{
    char buffer[2049] = {};
    if (VytCfgGetParamString(key, buffer, sizeof(buffer), "") != VytSuccess)
    {
        const int error = ___VytErrno;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "ReadNodeIPAddress: Failed to retrieve VirtualIPaddress %d", error);
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Failed to read node IP address from %s - error %d", key, error);
        // A node whose address is not in the store (node 2 of a node
        // without a partner) has none: nothing to report.
        if (error != VYT_ENOENT)
            OpLogReport(SRC, __LINE__, 29, 1, LOG_NODE_KEY_UNREADABLE,
                        "Failed to read node IP address from %s - error %d", key, error);
        return false;
    }
    value = buffer;
    if (version == IP_ADDRESS_VERSION_NONE)
        return true;
    cIPAddressText parsed;
    if (parsed.set(buffer) && parsed.version() == version)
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
    // Everything is computed in a copy that is published whole.
    auto next = std::make_unique<sSipCmnTexts>(texts());
    sSipCmnTexts& t = *next;
    ReadNodeIPAddress("Quv/Main/node1PhyIpAddr", t.nodePhyIpAddrText[0], t.nodePhyIpAddr[0], IP_ADDRESS_VERSION_4);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "node1PhysicalIpAddr = %s", t.nodePhyIpAddrText[0].c_str());
    ReadNodeIPAddress("Quv/Main/node2PhyIpAddr", t.nodePhyIpAddrText[1], t.nodePhyIpAddr[1], IP_ADDRESS_VERSION_4);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "node2PhysicalIpAddr = %s", t.nodePhyIpAddrText[1].c_str());
    traceNetworkInterfaces();

    int32_t own = 0;
    int32_t partner = 0;
    const bool known = ownAndPartnerKind(m_contextType, own, partner);
    if (known)
    {
        t.nodeIfs.setOwnNode(own == cSmNetworkInterfaces::NODE_2_PRIM ? 2 : 1);
        t.s2sIfs.setOwnNode(own == cSmNetworkInterfaces::NODE_2_PRIM ? 2 : 1);
    }

    // One interface description into its slots: own group 1 and 2 get the
    // own kind's addresses, partner group 1 and 2 the partner kind's; an
    // unset own group-2 IPv4 address is taken from group 1.
    auto fill = [&](const cSmNetworkInterfaces& ifs, sSipAddressSlots& a, bool& switchFlag, const char* groupText,
                    const char* label, const char* addrFormat) {
        if (!known)
        {
            // The addresses stay; the switch-source flag does not depend
            // on the node and is taken all the same.
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid context type = %d", m_contextType);
        }
        else
        {
            for (int v = 0; v < 2; ++v)
            {
                const int version = v == 0 ? IP_ADDRESS_VERSION_4 : IP_ADDRESS_VERSION_6;
                a.own[v] = a.ownSubnet[v] = ifs.getIpAddr(own, version);
                a.peer[v] = a.peerSubnet[v] = ifs.getIpAddr(partner, version);
            }
            if (a.ownSubnet[0].isZero())
            {
                SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Adjusting invalid IpAddr for %sSubnetGroup%d.", groupText,
                                m_contextType == 65 ? 1 : 2);
                a.ownSubnet[0] = a.own[0];
                a.ownSubnet[1] = a.own[1];
            }
        }
        switchFlag = !ifs.getFailoverFlag(cSmNetworkInterfaces::NODE_1_PRIM);
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "configured %sSwitchSourceIp: %d", label, switchFlag ? 1 : 0);
        sipCmnTrace(SIPCMN_TRC_DETAIL, addrFormat, SRC, __LINE__, a.own[0].text(), a.own[1].text(),
                    a.ownSubnet[0].text(), a.ownSubnet[1].text(), a.peer[0].text(), a.peer[1].text());
    };
    fill(t.nodeIfs, t.addrs[0], m_switchSourceIp, "", "",
         "[%s_%d] configured IP address:\nLocal (virtual)   : %s %s \nRemote            : %s %s \n"
         "Partner (virtual) : %s %s ");
    fill(t.s2sIfs, t.addrs[1], m_switchSourceIpServer2Server, "Server2Server", "server2server ",
         "[%s_%d] configured server2server IP address:\nLocal (virtual)   : %s %s  \n"
         "Remote            : %s %s  \npartner (virtual) : %s %s  ");

    if (known)
    {
        t.fqdns[NAME_OWN] = t.nodeIfs.getFQDN(own);
        t.fqdns[NAME_PARTNER] = t.nodeIfs.getFQDN(partner);
        t.fqdns[NAME_OWN_S2S] = t.s2sIfs.getFQDN(own);
        t.fqdns[NAME_PARTNER_S2S] = t.s2sIfs.getFQDN(partner);
        t.dnsSrvNames[NAME_OWN] = t.nodeIfs.getDNSSRV(own);
        t.dnsSrvNames[NAME_PARTNER] = t.nodeIfs.getDNSSRV(partner);
        t.dnsSrvNames[NAME_OWN_S2S] = t.s2sIfs.getDNSSRV(own);
        t.dnsSrvNames[NAME_PARTNER_S2S] = t.s2sIfs.getDNSSRV(partner);
        ++count;
    }
    else
    {
        count = 9999;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "%d,  Failed to retrieve 'listeningIpAddr'", ___VytErrno);
    }
    m_texts.publish(std::move(next));

    setSmTtudBindings();
    checkForFlexibleIPConfiguration();
    setSipOwnDomainList();

    if (!readIsOpen)
    {
        const int rc = sipVytCfgEndParam(count);
        if (rc != 0)
            return rc;
    }
    const sSipCmnTexts& r = texts();
    const sSipAddressSlots& n = r.addrs[0];
    const sSipAddressSlots& s2s = r.addrs[1];
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL,
                    "\nip              : %s\nip Subnet       : %s\nipV6            : %s\nipV6 Subnet     : %s"
                    "\nip s2s          : %s\nip s2s Subnet   : %s\nipV6 s2s        : %s\nipV6 s2s Subnet : %s"
                    "\nFQDN            : %s\npeer FQDN       : %s\nFQDN s2s        : %s\npeer FQDN s2s   : %s"
                    "\nDNS-SRV         : %s\npeer DNS-SRV    : %s\nDNS-SRV s2s     : %s\npeer DNS-SRV s2s: %s"
                    "\nFQDN Enabled    : %s",
                    n.own[0].text(), n.ownSubnet[0].text(), n.own[1].text(), n.ownSubnet[1].text(), s2s.own[0].text(),
                    s2s.ownSubnet[0].text(), s2s.own[1].text(), s2s.ownSubnet[1].text(), r.fqdns[0].c_str(),
                    r.fqdns[1].c_str(), r.fqdns[2].c_str(), r.fqdns[3].c_str(), r.dnsSrvNames[0].c_str(),
                    r.dnsSrvNames[1].c_str(), r.dnsSrvNames[2].c_str(), r.dnsSrvNames[3].c_str(),
                    isOwnHostNameMode() ? "true" : "false");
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
    const sSipCmnTexts& t = texts();
    for (const sSipAddressSlots& a : t.addrs)
        for (int v = 0; v < 2; ++v)
            for (const cIPAddressText* slot : {&a.own[v], &a.ownSubnet[v], &a.peer[v], &a.peerSubnet[v]})
                addText(slot->text());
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
    m_singleAddress = isSingleAddressSystem();
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "isYOCConfiguredWithSingleIP() = %s", m_singleAddress ? "true" : "false");
}

const cMsgIPAddress& cSipCmnControl::getVirtualIpAddrBinary(XLA::ContactAddrType type) const
{
    const int v = type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0;
    const bool group1 = m_ownTtudState == 4;
    static const char* const NAMES[2][2] = {{"m_virtualIpAddr", "m_virtualIpV6Addr"},
                                           {"m_virtualIpAddrSubnet", "m_virtualIpV6AddrSubnet"}};
    const sSipAddressSlots& a = texts().addrs[0];
    // The partner's address once it is served here (see servedPath).
    const bool served = partnerAddressServedHere() && !a.peer[v].isZero();
    const cIPAddressText& slot = served ? a.peer[v] : (group1 ? a.own[v] : a.ownSubnet[v]);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "getVirtualIpAddrBinary returning %s %s", NAMES[group1 ? 0 : 1][v],
                    slot.text());
    return slot.address();
}

const cMsgIPAddress& cSipCmnControl::getVirtualIpAddrBinaryServer2Server(XLA::ContactAddrType type) const
{
    const int v = type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0;
    const sSipAddressSlots& a = texts().addrs[1];
    return (m_ownTtudState == 4 ? a.own[v] : a.ownSubnet[v]).address();
}

const cMsgIPAddress& cSipCmnControl::getPeerIpAddrBinary(XLA::ContactAddrType type) const
{
    return texts().addrs[0].peer[type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0].address();
}

const cMsgIPAddress& cSipCmnControl::getPeerIpAddrBinaryServer2Server(XLA::ContactAddrType type) const
{
    return texts().addrs[1].peer[type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0].address();
}

bool cSipCmnControl::isSameHostAsWiB(const char* host, XLA::ContactAddrType type, const cMsgIPAddress& address) const
{
    const sSipCmnTexts& t = texts();
    if (type == XLA::CONTACT_ADDR_IPV4 || type == XLA::CONTACT_ADDR_IPV6)
    {
        const int v = type == XLA::CONTACT_ADDR_IPV6 ? 1 : 0;
        if (address.isZero())
            return false;
        for (const sSipAddressSlots& a : t.addrs)
            for (const cIPAddressText* slot : {&a.own[v], &a.ownSubnet[v], &a.peer[v], &a.peerSubnet[v]})
                if (*slot == address)
                    return true;
        return false;
    }
    if (host == nullptr)
        return false;
    const std::string* names = type == XLA::CONTACT_ADDR_DNSSRV ? t.dnsSrvNames : t.fqdns;
    for (int i = 0; i < 4; ++i)
        if (sameName(host, names[i]))
            return true;
    if (type == XLA::CONTACT_ADDR_DNSSRV || !m_AsSipAppliance)
        return false;
    return sameName(host, t.m_UcNetworkName) || sameName(host, t.m_UcScNetworkName);
}
