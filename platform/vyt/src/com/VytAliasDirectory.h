// The node's alias directory: which aliases exist, their kind and members,
// and each member's present state and role.
//
// The node daemon writes it (atomically: a temporary file renamed over
// <run>/aliases) whenever a member's state or role changes; the messaging
// client reads it to resolve aliases. Text, one alias a line:
//
//   alias <name> backup|roundrobin <member>@<node>:<state>:<role> ...
//
// with state and role as in VytCom.h (eVytComMemberState, eVytComMemberRole),
// and, on a node of a pair, one line with the state of the pair link:
//
//   partner <node> up|down
//
// Members of the other node are reached only while the link is up.
//
// Beside the file, "<file>.gen" holds the directory's generation: a 64-bit
// counter that save() raises after each new file is in place. Senders keep it
// mapped and compare it on every send, so no send goes by a directory older
// than the last one the daemon published (a fail-over is seen at once).
// Members of a backup alias are listed in the order in which a message tries
// them: the primary first. Lines starting with '#' and empty lines are ignored;
// a malformed line is skipped (and counted) without spoiling the others.
#pragma once

#include "VytCom.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyt::com
{
struct sAliasMember
{
    std::string name;
    int nodeId = 1;
    int32_t state = VYT_COM_MEMBER_NOT_RUNNING;
    int32_t role = VYT_COM_ROLE_NONE;
};

struct sAlias
{
    std::string name;
    int32_t kind = VYT_COM_ALIAS_BACKUP;
    std::vector<sAliasMember> members;
    // A sending process's round-robin position of this alias, which outlives
    // the directory (null until the process's directory cache sets it).
    std::atomic<uint32_t>* turn = nullptr;
};

class cAliasDirectory
{
public:
    // Parses the text; returns the number of malformed lines skipped.
    int parse(const std::string& text);
    std::string format() const;

    // Reads the file; false when it cannot be read (the directory is then empty).
    bool load(const std::string& path);
    // Writes the file atomically (temporary file, then rename), then raises
    // its generation.
    bool save(const std::string& path) const;

    const sAlias* find(std::string_view name) const;
    sAlias* find(std::string_view name);
    const std::vector<sAlias>& aliases() const { return m_aliases; }
    std::vector<sAlias>& aliases() { return m_aliases; }

    // The pair link: partnerNode() is 0 when the node has no partner.
    int partnerNode() const { return m_partnerNode; }
    bool partnerUp() const { return m_partnerUp; }
    void setPartner(int node, bool up)
    {
        m_partnerNode = node;
        m_partnerUp = up;
    }

    static const char* kindText(int32_t kind);
    static bool kindFromText(const std::string& text, int32_t& kind);

private:
    std::vector<sAlias> m_aliases;
    int m_partnerNode = 0;
    bool m_partnerUp = false;
};

// Path of the directory file of this node.
std::string aliasDirectoryPath();

// The generation of the directory file at path, mapped read-only; null when
// there is none yet. Release it with unmapDirectoryGeneration.
const std::atomic<uint64_t>* mapDirectoryGeneration(const std::string& path);
void unmapDirectoryGeneration(const std::atomic<uint64_t>* generation);
} // namespace vyt::com
