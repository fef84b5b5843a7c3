// The node's packet-filter rules for the CSTA application listeners.
//
// This layer records the rules it is given and touches no firewall: the
// ports are kept in the node's run directory, file "packet-filter/csta",
// as the two lines "tcp <port>" and "tls <port>" (replaced atomically), so
// the rules in force can be read back by the node's tools and tests.
#pragma once

#include <string>

class SecPacketFilter
{
public:
    // Replaces the CSTA rules with the TCP and the TLS listener ports: 0 on
    // success, -1 when a port is outside 1..65535 or the rules could not be
    // written (the rules in force then stay as they were).
    int ModifyCstaRules(int tcpPort, int tlsPort);

    // The CSTA rules in force: false when none were recorded or the record
    // is damaged.
    static bool ReadCstaRules(int& tcpPort, int& tlsPort);
    static std::string CstaRulesPath();
};
