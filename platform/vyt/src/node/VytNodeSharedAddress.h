// The pair's shared service address (node file line "shared-address"): the
// IPv4 address the pair's programs serve, held by one node at a time on a
// network interface of its own.
//
// The node takes it only when the pair link says no one else holds it: the
// node that decides the pair's roles (VytNodePair.cpp) takes it when the
// link comes up and the partner does not hold it, and gives it up when the
// partner does (after a split both took it); the other node keeps its hands
// off while the link is up. Node 1 takes it at its start when no word came
// from the partner for the link's hold time (or when it has no link); the
// partner takes it over when the pair link goes down, not after its own
// stall: the partner has kept working then and took it, so the stalled node
// gives it up. Taking it adds the address to the interface (kept, and not
// removed later, when it is there already) and announces it with a
// gratuitous ARP request, so that the hosts on the link send to this node
// from then on; a node that stops gives it up.
//
// A daemon that dies leaves no address behind: a watcher process, made at
// the daemon's start, removes the address the daemon added when the daemon
// ends without giving it up (its pipe from the daemon closes); a mark in the
// run directory says the address was added, so that a start after the
// watcher died as well removes the left-over before the node does anything
// else with it. Both are done through the kernel's routing socket and a
// packet socket: they need the right to change the network set-up (root, or
// a network namespace of one's own).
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
    ~cSharedAddress();
    cSharedAddress(const cSharedAddress&) = delete;
    cSharedAddress& operator=(const cSharedAddress&) = delete;

    // At the daemon's start, before the address is taken: waits (at most
    // 10 s) for the watcher of an earlier daemon of the node to finish,
    // removes the address an earlier daemon left (removed: there was one)
    // and starts this daemon's watcher. runDir holds the lock and the mark.
    // false with the reason when the watcher could not be started (the
    // address is then still served, only not removed if the daemon dies).
    bool prepare(const std::string& runDir, bool& removed, std::string& error);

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
    // Tells the watcher and the mark whether the address is this node's to
    // remove.
    void noteAdded(bool added);

    sSharedAddressConfig m_cfg;
    bool m_held = false;
    bool m_added = false;   // added by this node (not there before)
    int m_watchFd = -1;     // the write end of the watcher's pipe
    std::string m_markPath; // "<run>/shared-address.added"
};
} // namespace vyt::node
