// The network-interface descriptions: entries by address kind, names and
// flags, read from the description's configuration area.
#include "sipSmNetworkInterfaces.h"

#include "sipCmnCfgUtils.h"

#include <cstring>

namespace
{
int32_t nodeOfKind(int32_t kind)
{
    switch (kind)
    {
    case cSmNetworkInterfaces::NODE_1_PRIM:
    case cSmNetworkInterfaces::NODE_1_SEC:
        return 1;
    case cSmNetworkInterfaces::NODE_2_PRIM:
    case cSmNetworkInterfaces::NODE_2_SEC:
        return 2;
    default:
        return 0;
    }
}
} // namespace

void cSmNetworkInterfaces::add(const char* addrText, int32_t node, int32_t ifType)
{
    sEntry e{};
    e.m_addr.init();
    if (addrText == nullptr || !e.m_addr.setIPAddress(addrText))
        return;
    e.m_node = node;
    e.m_ifType = ifType;
    m_entries.push_back(e);
}

void cSmNetworkInterfaces::clear()
{
    m_entries.clear();
    for (int k = 0; k < KIND_COUNT; ++k)
    {
        m_fqdn[k].clear();
        m_dnsSrv[k].clear();
        m_failover[k] = true;
    }
    m_fqdnEnabled = false;
}

bool cSmNetworkInterfaces::getNodeValues(const cMsgIPAddress& addr, int32_t& node, int32_t& ifType) const
{
    for (const sEntry& e : m_entries)
        if (e.m_addr == addr)
        {
            node = e.m_node;
            ifType = e.m_ifType;
            return true;
        }
    return false;
}

cMsgIPAddress cSmNetworkInterfaces::getIpAddr(int32_t kind, int version) const
{
    for (const sEntry& e : m_entries)
        if (e.m_ifType == kind && e.m_addr.getIPAddressVersion() == version)
            return e.m_addr;
    cMsgIPAddress zero;
    zero.init();
    return zero;
}

void cSmNetworkInterfaces::setIpAddr(int32_t kind, const char* text)
{
    cMsgIPAddress a;
    a.init();
    if (text == nullptr || !a.setIPAddress(text))
        return;
    const eIPAddressVersion version = a.getIPAddressVersion();
    for (sEntry& e : m_entries)
        if (e.m_ifType == kind && e.m_addr.getIPAddressVersion() == version)
        {
            e.m_addr = a;
            return;
        }
    m_entries.push_back(sEntry{a, nodeOfKind(kind), kind});
}

void cSmNetworkInterfaces::setNames(int32_t kind, const std::string& fqdn, const std::string& dnsSrv)
{
    m_fqdn[index(kind)] = fqdn;
    m_dnsSrv[index(kind)] = dnsSrv;
}

bool cSmNetworkInterfaces::readKey(const std::string& rest)
{
    const std::string key = m_area + "/" + rest;
    int count = 0;
    if (rest == "Enable_FQDN" || rest == "Failover")
    {
        int flag = 0;
        if (sipGetConfigParam(key.c_str(), count, flag, rest == "Failover" ? "VytTrue" : "VytFalse") != 0)
            return false;
        if (rest == "Enable_FQDN")
            m_fqdnEnabled = flag != 0;
        else
            m_failover[NODE_1_PRIM] = flag != 0;
        return true;
    }
    // "<n>/<field>" with n 1 or 2.
    if (rest.size() < 3 || (rest[0] != '1' && rest[0] != '2') || rest[1] != '/')
        return false;
    const int32_t kind = rest[0] == '1' ? NODE_1_PRIM : NODE_2_PRIM;
    const std::string field = rest.substr(2);
    if (field != "IPv4" && field != "IPv6" && field != "FQDN" && field != "DNSSRV")
        return false;
    std::string value;
    if (sipGetConfigParam(key.c_str(), count, value, "") != 0)
        return false;
    if (field == "FQDN")
        m_fqdn[kind] = value;
    else if (field == "DNSSRV")
        m_dnsSrv[kind] = value;
    else
    {
        const int version = field == "IPv4" ? IP_ADDRESS_VERSION_4 : IP_ADDRESS_VERSION_6;
        // An empty or unusable value removes the kind's address of that version.
        std::erase_if(m_entries, [&](const sEntry& e) {
            return e.m_ifType == kind && e.m_addr.getIPAddressVersion() == version;
        });
        if (cMsgIPAddress::getIPAddressVersion(value.c_str()) == version)
            setIpAddr(kind, value.c_str());
    }
    return true;
}

void cSmNetworkInterfaces::load()
{
    static const char* const KEYS[] = {"1/IPv4", "1/IPv6", "1/FQDN", "1/DNSSRV", "2/IPv4", "2/IPv6",
                                       "2/FQDN", "2/DNSSRV", "Enable_FQDN", "Failover"};
    for (const char* k : KEYS)
        readKey(k);
}

bool cSmNetworkInterfaces::setData(const char* name)
{
    if (name == nullptr || m_area.empty())
        return false;
    const std::size_t n = m_area.size();
    if (std::strncmp(name, m_area.c_str(), n) != 0 || name[n] != '/')
        return false;
    readKey(name + n + 1);
    return true;
}
