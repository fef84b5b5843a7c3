// The pair's shared service address (node file line "shared-address"): the
// IPv4 address the pair's programs serve, held by one node at a time on a
// network interface of its own.
//
// Node 1 takes it at its start; the partner takes it over when the pair
// link goes down (not after its own stall: the partner has kept working
// then), as the platform under a real pair moves a lost node's service
// address to the node that is left. A link that comes back moves nothing:
// a node 1 started again while its partner holds the address takes it as
// well (the operator gives it back by stopping one of them). Taking it adds the address to the
// interface (kept when it is there already) and announces it with a
// gratuitous ARP request, so that the hosts on the link send to this node
// from then on; a node that stops gives it up. Both are done through the
// kernel's routing socket and a packet socket: they need the right to
// change the network set-up (root, or a network namespace of one's own).
#pragma once

#include <string>

namespace vyt::node
{
struct sSharedAddressConfig
{
    std::string address;     // dotted IPv4; empty: the node file names none
    int prefix = 32;
    std::string interface;
};

// Parses "<IPv4>[/<prefix>] <interface>": "" when taken, else the problem.
std::string parseSharedAddress(const std::string& address, const std::string& interface, sSharedAddressConfig& out);

class cSharedAddress
{
public:
    explicit cSharedAddress(sSharedAddressConfig cfg) : m_cfg(std::move(cfg)) {}

    bool configured() const { return !m_cfg.address.empty(); }
    bool held() const { return m_held; }
    const sSharedAddressConfig& config() const { return m_cfg; }

    // Adds the address to the interface and announces it: false with the
    // reason when it could not be added (the announcement's failure is only
    // told in `note`).
    bool take(std::string& error, std::string& note);
    // Removes the address this node added: false with the reason.
    bool giveUp(std::string& error);

private:
    sSharedAddressConfig m_cfg;
    bool m_held = false;
    bool m_added = false;   // added by this node (not there before)
};
} // namespace vyt::node
