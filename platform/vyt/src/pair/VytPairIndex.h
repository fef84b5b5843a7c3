// Which context records the pair link has to keep on the partner node.
//
// The store does not say whether a record was last put with or without
// replication, so the link keeps its own index: a record enters as "local"
// when its change comes out of the replication queue, as "partner" when the
// partner sends it, and leaves when it is deleted. A full resend (link up,
// or after the queue overflowed) sends the local ones only, so a record put
// without replication stays on its node and the partner's records are not
// echoed back. The index is kept in a file of the run directory (an append
// log, compacted at load) so that it outlives a restart of the daemon.
//
// It also keeps the tombstones of this node's replicated deletes: the
// record's key and the delete's version, from the delete until the partner
// has acknowledged it. A delete made while the partner was away is sent
// again at every link-up until then, and a copy older than the delete that
// the partner sends meanwhile (its resend of a record it had) is refused,
// so a deleted record does not come back at the rejoin.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vyt::pair
{
class cReplicaIndex
{
public:
    enum eOrigin : uint8_t
    {
        LOCAL = 1,
        PARTNER = 2,
    };

    ~cReplicaIndex();
    // Loads the log (a torn last entry is dropped) and rewrites it compacted.
    bool open(const std::string& path);

    static std::string key(int type, const std::string& name);
    // Returns 0 when absent.
    uint8_t origin(const std::string& key) const;
    void set(const std::string& key, eOrigin origin);
    void erase(const std::string& key);
    size_t size() const { return m_map.size(); }

    // Tombstones. setTomb also erases the key's origin (the record is gone);
    // tomb returns the delete's version, 0 when there is none.
    void setTomb(const std::string& key, uint64_t version);
    uint64_t tomb(const std::string& key) const;
    void eraseTomb(const std::string& key);
    const std::unordered_map<std::string, uint64_t>& tombs() const { return m_tombs; }
    bool loadedFromFile() const { return m_loaded; }

private:
    void append(uint8_t op, const std::string& key, uint64_t version = 0);

    std::unordered_map<std::string, uint8_t> m_map;
    std::unordered_map<std::string, uint64_t> m_tombs;
    std::string m_path;
    int m_fd = -1;
    bool m_loaded = false;
};
} // namespace vyt::pair
