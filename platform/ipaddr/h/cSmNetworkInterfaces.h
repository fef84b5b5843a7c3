// One description of the cluster's network interfaces (the normal SIP
// interfaces, or the server-to-server interfaces): per address kind an IPv4
// and an IPv6 address, an FQDN, a DNS SRV name, the transport dispatcher to
// use, the configuration manager's alias and process name, and a fail-over
// flag; and whether names are used at all.
//
// The own (LOCAL_PRIM) and the partner (REMOTE_PRIM) kinds take what is not
// set for them from the own node's and the partner node's kind (NODE_n_PRIM;
// the own node is 1 unless setOwnNode says otherwise).
//
// A description is a plain value: it has no lock. A reader that runs beside
// a writer reads a copy that is no longer changed (the SIP settings publish
// each new description as a new copy).
#pragma once

#include "cIPAddressText.h"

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

    struct sInterface
    {
        cIPAddressText m_addr;
        int32_t m_node;
        int32_t m_ifType;   // the address kind
    };

    // `area` is the configuration area the description reads ("SipAddress"
    // or "SipServerAddress").
    explicit cSmNetworkInterfaces(const char* area = "");

    // Adds an address of kind `ifType` on node `node`; an unusable text adds
    // nothing.
    void add(const char* addrText, int32_t node, int32_t ifType);
    // Everything configured goes back to its default; the area and the own
    // node stay.
    void clear();
    // The first entry with the address: its node and kind. False when the
    // address is none of the description's.
    bool getNodeValues(const cMsgIPAddress& addr, int32_t& node, int32_t& ifType) const;
    // The entries in the order they were added.
    const std::vector<sInterface>& entries() const { return m_entries; }

    // The first address of the kind in the version (2 IPv4, 10 IPv6); the
    // empty value when there is none.
    const cIPAddressText& getIpAddr(int32_t kind, int version) const;
    // Replaces the address of the kind in the text's version.
    void setIpAddr(int32_t kind, const char* text);
    const std::string& getFQDN(int32_t kind) const { return text(m_fqdn, kind); }
    const std::string& getDNSSRV(int32_t kind) const { return text(m_dnsSrv, kind); }
    void setNames(int32_t kind, const std::string& fqdn, const std::string& dnsSrv);
    // The transport dispatcher alias of the kind's connection path.
    const std::string& getDestination(int32_t kind) const { return text(m_destination, kind); }
    const std::string& getCmgrAlias(int32_t kind) const { return text(m_cmgrAlias, kind); }
    const std::string& getCmgrProc(int32_t kind) const { return text(m_cmgrProc, kind); }
    void setDispatcher(int32_t kind, const std::string& destination, const std::string& cmgrAlias,
                       const std::string& cmgrProc);
    bool getFailoverFlag(int32_t kind) const { return m_failover[index(kind)]; }
    void setFailoverFlag(int32_t kind, bool on) { m_failover[index(kind)] = on; }
    bool isFqdnEnabled() const { return m_fqdnEnabled; }
    void setFqdnEnabled(bool on) { m_fqdnEnabled = on; }

    // The node (1 or 2) whose kinds LOCAL_PRIM stands for; REMOTE_PRIM
    // stands for the other.
    void setOwnNode(int32_t node) { m_ownNode = node == 2 ? 2 : 1; }
    int32_t getOwnNode() const { return m_ownNode; }

    const std::string& area() const { return m_area; }
    // Reads every key of the area: per node n (1, 2) "<area>/<n>/IPv4",
    // "<area>/<n>/IPv6", "<area>/<n>/FQDN", "<area>/<n>/DNSSRV",
    // "<area>/<n>/Destination", "<area>/<n>/CmgrAlias", "<area>/<n>/CmgrProc"
    // for kind NODE_<n>_PRIM; "<area>/Enable_FQDN" and "<area>/Failover"
    // (flags: "VytFalse" or "NO", any case, is false; the fail-over flag is
    // the node pair's, so every kind takes it). A key that cannot be read
    // keeps its value.
    void load();
    // Reads one changed key `name`: true when it belongs to the area.
    bool setData(const char* name);

private:
    static int index(int32_t kind) { return (kind >= 0 && kind < KIND_COUNT) ? kind : 0; }
    // The node kind a LOCAL_PRIM or REMOTE_PRIM kind stands for; -1 for the
    // other kinds.
    int32_t standsFor(int32_t kind) const;
    const std::string& text(const std::string (&values)[KIND_COUNT], int32_t kind) const;
    // Reads "<area>/<rest>": true when read.
    bool readKey(const std::string& rest);

    std::string m_area;
    int32_t m_ownNode = 1;
    std::vector<sInterface> m_entries;
    std::string m_fqdn[KIND_COUNT];
    std::string m_dnsSrv[KIND_COUNT];
    std::string m_destination[KIND_COUNT];
    std::string m_cmgrAlias[KIND_COUNT];
    std::string m_cmgrProc[KIND_COUNT];
    bool m_failover[KIND_COUNT] = {true, true, true, true, true, true};
    bool m_fqdnEnabled = false;
};
