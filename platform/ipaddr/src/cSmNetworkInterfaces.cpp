// The network-interface descriptions: entries by address kind, names,
// dispatchers and flags, read from the description's configuration area.
#include "cSmNetworkInterfaces.h"

#include "VytCfg.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <strings.h>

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

// The transport dispatcher of a node's kinds until the configuration names
// another: "ttudProc1" or "ttudProc2".
const char* defaultDispatcher(int kind)
{
    const int32_t node = nodeOfKind(kind);
    return node == 1 ? "ttudProc1" : (node == 2 ? "ttudProc2" : "");
}

const cIPAddressText& noAddress()
{
    static const cIPAddressText none;
    return none;
}
} // namespace

cSmNetworkInterfaces::cSmNetworkInterfaces(const char* area) : m_area(area != nullptr ? area : "")
{
    clear();
}

void cSmNetworkInterfaces::add(const char* addrText, int32_t node, int32_t ifType)
{
    sInterface e{};
    if (!e.m_addr.set(addrText))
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
        m_destination[k] = m_cmgrAlias[k] = m_cmgrProc[k] = defaultDispatcher(k);
        m_failover[k] = true;
    }
    m_fqdnEnabled = false;
}

int32_t cSmNetworkInterfaces::standsFor(int32_t kind) const
{
    if (kind == LOCAL_PRIM)
        return m_ownNode == 2 ? NODE_2_PRIM : NODE_1_PRIM;
    if (kind == REMOTE_PRIM)
        return m_ownNode == 2 ? NODE_1_PRIM : NODE_2_PRIM;
    return -1;
}

const std::string& cSmNetworkInterfaces::text(const std::string (&values)[KIND_COUNT], int32_t kind) const
{
    const std::string& own = values[index(kind)];
    const int32_t node = standsFor(kind);
    return (own.empty() && node >= 0) ? values[node] : own;
}

bool cSmNetworkInterfaces::getNodeValues(const cMsgIPAddress& addr, int32_t& node, int32_t& ifType) const
{
    for (const sInterface& e : m_entries)
        if (e.m_addr == addr)
        {
            node = e.m_node;
            ifType = e.m_ifType;
            return true;
        }
    return false;
}

const cIPAddressText& cSmNetworkInterfaces::getIpAddr(int32_t kind, int version) const
{
    for (const sInterface& e : m_entries)
        if (e.m_ifType == kind && e.m_addr.version() == version)
            return e.m_addr;
    const int32_t node = standsFor(kind);
    return node >= 0 ? getIpAddr(node, version) : noAddress();
}

void cSmNetworkInterfaces::setIpAddr(int32_t kind, const char* text)
{
    cIPAddressText a;
    if (!a.set(text))
        return;
    for (sInterface& e : m_entries)
        if (e.m_ifType == kind && e.m_addr.version() == a.version())
        {
            e.m_addr = a;
            return;
        }
    m_entries.push_back(sInterface{a, nodeOfKind(kind), kind});
}

void cSmNetworkInterfaces::setNames(int32_t kind, const std::string& fqdn, const std::string& dnsSrv)
{
    m_fqdn[index(kind)] = fqdn;
    m_dnsSrv[index(kind)] = dnsSrv;
}

void cSmNetworkInterfaces::setDispatcher(int32_t kind, const std::string& destination, const std::string& cmgrAlias,
                                         const std::string& cmgrProc)
{
    m_destination[index(kind)] = destination;
    m_cmgrAlias[index(kind)] = cmgrAlias;
    m_cmgrProc[index(kind)] = cmgrProc;
}

bool cSmNetworkInterfaces::readKey(const std::string& rest)
{
    const std::string key = m_area + "/" + rest;
    char value[VYT_CFG_MAX_VALUE + 1] = {};
    if (rest == "Enable_FQDN" || rest == "Failover")
    {
        if (VytCfgGetParamString(key.c_str(), value, sizeof(value), "") != VytSuccess)
            return false;
        const bool on = strcasecmp(value, "VytFalse") != 0 && strcasecmp(value, "NO") != 0;
        if (rest == "Enable_FQDN")
            m_fqdnEnabled = on;
        else
            // One flag for the node pair (false: geo-separated nodes keep
            // their own addresses): every kind, own or partner, answers it.
            std::fill(std::begin(m_failover), std::end(m_failover), on);
        return true;
    }
    // "<n>/<field>" with n 1 or 2.
    if (rest.size() < 3 || (rest[0] != '1' && rest[0] != '2') || rest[1] != '/')
        return false;
    const int32_t kind = rest[0] == '1' ? NODE_1_PRIM : NODE_2_PRIM;
    const std::string field = rest.substr(2);
    std::string* texts[] = {m_fqdn, m_dnsSrv, m_destination, m_cmgrAlias, m_cmgrProc};
    static const char* const TEXT_FIELDS[] = {"FQDN", "DNSSRV", "Destination", "CmgrAlias", "CmgrProc"};
    int textField = -1;
    for (int i = 0; i < 5; ++i)
        if (field == TEXT_FIELDS[i])
            textField = i;
    if (textField < 0 && field != "IPv4" && field != "IPv6")
        return false;
    if (VytCfgGetParamString(key.c_str(), value, sizeof(value), "") != VytSuccess)
        return false;
    if (textField >= 0)
    {
        texts[textField][kind] = value;
        return true;
    }
    const int version = field == "IPv4" ? IP_ADDRESS_VERSION_4 : IP_ADDRESS_VERSION_6;
    // An empty or unusable value removes the kind's address of that version.
    std::erase_if(m_entries,
                  [&](const sInterface& e) { return e.m_ifType == kind && e.m_addr.version() == version; });
    if (cMsgIPAddress::getIPAddressVersion(value) == version)
        setIpAddr(kind, value);
    return true;
}

void cSmNetworkInterfaces::load()
{
    static const char* const FIELDS[] = {"IPv4", "IPv6", "FQDN", "DNSSRV", "Destination", "CmgrAlias", "CmgrProc"};
    for (const char* node : {"1/", "2/"})
        for (const char* f : FIELDS)
            readKey(std::string(node) + f);
    readKey("Enable_FQDN");
    readKey("Failover");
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
