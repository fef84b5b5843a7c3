// The master election of the hot-desking timer process (HdtElection.h).
#include "HdtElection.h"

#include <cstring>
#include <string>

#include "VytCom.h"

namespace
{
// The bytes are copied before the alias is checked, so `out` may be changed even when the result
// is false; bytes beyond the struct are ignored. strnlen stops at the field's end, so an alias
// that fills all 65 bytes is refused and not read past.
template <typename T>
bool readTerminated(const void* data, std::size_t length, T& out)
{
    if (data == nullptr || length < sizeof(T)) return false;
    std::memcpy(&out, data, sizeof out);
    return ::strnlen(out.m_alias, sizeof out.m_alias) < sizeof out.m_alias;
}

bool terminated(const char (&text)[65]) { return ::strnlen(text, sizeof text) < sizeof text; }

// Whether the cluster alias's primary receiver is this node: its node alias
// ("HDT1"), or this instance where the node file's cluster alias lists the
// instances themselves ("HDT11", as the other node names it "HDT11@1").
bool primaryIsThisNode(const sHdtState& state, const char* primary)
{
    std::string name = primary;
    const std::size_t at = name.find('@');
    // On node 1 "HDT11@1" is cut to "HDT11" and matches the instance alias, while "HDT11@2" is
    // refused before the names are compared.
    if (at != std::string::npos)
    {
        if (name.compare(at + 1, std::string::npos, std::to_string(state.m_node)) != 0) return false;
        name.resize(at);
    }
    return !name.empty() && (name == state.m_nodeAlias || name == state.m_alias);
}
} // namespace

bool hdtReadPeerMsg(const void* data, std::size_t length, sHdtPeerMsg& out)
{
    return readTerminated(data, length, out) && out.m_kind == HDT_MSG_STARTED;
}

bool hdtReadStatusReply(const void* data, std::size_t length, sHdtStatusReply& out)
{
    return readTerminated(data, length, out) && out.m_kind == HDT_MSG_STATUS;
}

// On node 2 a request from node 1 clears the master flag. Between instances of one node, index 1
// hearing from index 0 goes to standby, and equal indexes stay active.
sHdtStatusReply hdtOnStarted(sHdtState& state, const sHdtPeerMsg& peer)
{
    sHdtStatusReply reply;
    reply.m_masterBefore = state.m_master ? 1 : 0;
    if (peer.m_node < state.m_node)
        state.m_master = false;
    else if (peer.m_node == state.m_node)
        state.m_active = peer.m_index >= state.m_index;
    else
        state.m_master = true;
    reply.m_node = state.m_node;
    reply.m_index = state.m_index;
    reply.m_active = state.m_active ? 1 : 0;
    reply.m_master = state.m_master ? 1 : 0;
    // At most 64 bytes are copied, so the zeroed last byte still ends the text.
    std::memcpy(reply.m_alias, state.m_alias.c_str(), std::min(state.m_alias.size(), sizeof reply.m_alias - 1));
    return reply;
}

void hdtOnReplyAwaited(sHdtState& state) { state.m_master = state.m_node == 1; }

void hdtOnPeerStatus(sHdtState& state, const sHdtStatusReply& reply)
{
    state.m_master = !(reply.m_node < state.m_node);
}

bool hdtOnBackupStatus(sHdtState& state, const void* data, std::size_t length)
{
    VytComBackupStatusMsg_t status;
    if (data == nullptr || length < sizeof status) return false;
    std::memcpy(&status, data, sizeof status);
    if (!terminated(status.aliasName) || !terminated(status.primary) || !terminated(status.secondary)) return false;
    if (state.m_nodeAlias == status.aliasName)
        state.m_active = state.m_alias == status.primary;
    else if (std::strcmp(status.aliasName, "HDT") == 0)
        state.m_master = primaryIsThisNode(state, status.primary);
    // A well-formed message about some other alias also returns true and leaves both flags as they
    // were.
    return true;
}
