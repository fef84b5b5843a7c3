// The bridges of this process (SvcBridgeUtility.h): kept by the bridge
// service, read by the services that own them. Every process of the engine
// keeps its own calls' bridges; the table is not replicated.
#include "SvcBridgeUtility.h"

#include <cstring>
#include <map>

namespace
{
bool sameCall(const sCommonContextId& a, const sCommonContextId& b)
{
    return std::memcmp(a.contextName, b.contextName, sizeof a.contextName) == 0;
}

std::map<uint32_t, sBridgeRecord>& bridges()
{
    static std::map<uint32_t, sBridgeRecord> all;
    return all;
}
uint32_t g_lastBridgeId = 0;
} // namespace

namespace bridgeUtility
{
void ownedBridges(int32_t model, const sCommonContextId& call, std::vector<uint32_t>& ids)
{
    ids.clear();
    for (const auto& [id, b] : bridges())
        if (b.m_owner == model && sameCall(b.m_context, call)) ids.push_back(id);
}

bool ReleaseBridge(uint32_t bridgeId, const sCommonContextId& owner) { return removeBridge(bridgeId, owner); }

uint32_t addBridge(const sBridgeRecord& record)
{
    if (bridgesOfCall(&record.m_context) >= BRIDGE_MAX_PER_CALL) return 0;
    do {
        ++g_lastBridgeId;
    } while (g_lastBridgeId == 0 || bridges().count(g_lastBridgeId) != 0);
    sBridgeRecord kept = record;
    kept.m_id = g_lastBridgeId;
    bridges()[kept.m_id] = kept;
    return kept.m_id;
}

sBridgeRecord* findBridge(uint32_t bridgeId, const sCommonContextId& call)
{
    auto it = bridges().find(bridgeId);
    return it != bridges().end() && sameCall(it->second.m_context, call) ? &it->second : nullptr;
}

bool removeBridge(uint32_t bridgeId, const sCommonContextId& call)
{
    if (findBridge(bridgeId, call) == nullptr) return false;
    bridges().erase(bridgeId);
    return true;
}

int bridgesOfCall(const sCommonContextId* call)
{
    int n = 0;
    for (const auto& [id, b] : bridges())
        if (call == nullptr || sameCall(b.m_context, *call)) ++n;
    return n;
}

int dropCallBridges(const sCommonContextId& call)
{
    int n = 0;
    for (auto it = bridges().begin(); it != bridges().end();) {
        if (sameCall(it->second.m_context, call)) {
            it = bridges().erase(it);
            ++n;
        } else
            ++it;
    }
    return n;
}
} // namespace bridgeUtility
