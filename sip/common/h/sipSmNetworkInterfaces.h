// The cluster's configured network interfaces in two descriptions, the node
// (SIP) interfaces and the server-to-server interfaces: per address kind an
// IPv4 and an IPv6 address, an FQDN and a DNS SRV name, and a fail-over
// flag; and whether names are used at all.
#pragma once

#include "cMsgIPAddress.h"

#include <cstdint>
#include <string>
#include <vector>

class cSmNetworkInterfaces
{
public:
    // Address kinds (connection paths).
    enum eSMIpType : int32_t
    {
        LOCAL_PRIM = 0,
        REMOTE_PRIM = 1,
        NODE_1_PRIM = 2,
        NODE_2_PRIM = 3,
        NODE_1_SEC = 4,
        NODE_2_SEC = 5,
    };
    static constexpr int KIND_COUNT = 6;

    struct sEntry
    {
        cMsgIPAddress m_addr;
        int32_t m_node;
        int32_t m_ifType;
    };

    // `area` is the configuration area the description reads ("SipAddress"
    // or "SipServerAddress").
    explicit cSmNetworkInterfaces(const char* area = "") : m_area(area) {}

    void add(const char* addrText, int32_t node, int32_t ifType);
    // Everything configured goes; the area stays.
    void clear();
    // True when the address is one of the set's; node and type are filled.
    bool getNodeValues(const cMsgIPAddress& addr, int32_t& node, int32_t& ifType) const;
    // The entries in the order they were added.
    const std::vector<sEntry>& entries() const { return m_entries; }

    // The first address of the kind in the version (2 IPv4, 10 IPv6); the
    // zero address when there is none.
    cMsgIPAddress getIpAddr(int32_t kind, int version) const;
    // Replaces the address of the kind in the text's version.
    void setIpAddr(int32_t kind, const char* text);
    const std::string& getFQDN(int32_t kind) const { return m_fqdn[index(kind)]; }
    const std::string& getDNSSRV(int32_t kind) const { return m_dnsSrv[index(kind)]; }
    void setNames(int32_t kind, const std::string& fqdn, const std::string& dnsSrv);
    bool getFailoverFlag(int32_t kind) const { return m_failover[index(kind)]; }
    void setFailoverFlag(int32_t kind, bool on) { m_failover[index(kind)] = on; }
    bool isFqdnEnabled() const { return m_fqdnEnabled; }
    void setFqdnEnabled(bool on) { m_fqdnEnabled = on; }

    const std::string& area() const { return m_area; }
    // Reads every key of the area: per node n (1, 2) "<area>/<n>/IPv4",
    // "<area>/<n>/IPv6", "<area>/<n>/FQDN", "<area>/<n>/DNSSRV" for kind
    // NODE_<n>_PRIM; "<area>/Enable_FQDN" and "<area>/Failover" (flags).
    // A key that cannot be read keeps its value.
    void load();
    // Reads one changed key `name`: true when it belongs to the area.
    bool setData(const char* name);

private:
    static int index(int32_t kind) { return (kind >= 0 && kind < KIND_COUNT) ? kind : 0; }
    // Reads "<area>/<rest>": true when read.
    bool readKey(const std::string& rest);

    std::string m_area;
    std::vector<sEntry> m_entries;
    std::string m_fqdn[KIND_COUNT];
    std::string m_dnsSrv[KIND_COUNT];
    bool m_failover[KIND_COUNT] = {true, true, true, true, true, true};
    bool m_fqdnEnabled = false;
};
