// The cluster's configured network interfaces in two sets, the node
// addresses and the server-to-server addresses: which node and which
// interface type (connection path) an address belongs to.
#pragma once

#include "cMsgIPAddress.h"

#include <cstdint>
#include <vector>

class cSmNetworkInterfaces
{
public:
    struct sEntry
    {
        cMsgIPAddress m_addr;
        int32_t m_node;
        int32_t m_ifType;
    };
    void add(const char* addrText, int32_t node, int32_t ifType);
    void clear() { m_entries.clear(); }
    // True when the address is one of the set's; node and type are filled.
    bool getNodeValues(const cMsgIPAddress& addr, int32_t& node, int32_t& ifType) const;
    // The entries in the order they were added.
    const std::vector<sEntry>& entries() const { return m_entries; }

private:
    std::vector<sEntry> m_entries;
};
