// The conference service's record of its bridges (see SccBridges.h).
#include "SccBridges.h"

#include "SccServedCalls.h"

#include <algorithm>
#include <unistd.h>

namespace Scc
{
namespace
{
bool same(const sCommonContextId& a, const sCommonContextId& b) { return a.sameName(b); }
}  // namespace

// The function-local static is built on first use, which C++ makes thread-safe, so both services
// of the process share one record.
cSccBridges& cSccBridges::instance()
{
    static cSccBridges record;
    return record;
}

// Keeps at most one entry per context name: a second call with the same context overwrites the
// first. The result speaks only for the node's store; the entry in memory stands even when false
// is returned.
bool cSccBridges::rememberCall(const sSccCall& call)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto known = std::find_if(m_calls.begin(), m_calls.end(),
                                  [&](const sSccCall& c) { return same(c.m_context, call.m_context); });
        if (known != m_calls.end())
            *known = call;
        else
            m_calls.push_back(call);
    }
    // The lock's scope has ended here, so threads that need the record don't wait for the store.
    return storeServedCall(call);
}

// The process's own entries win over the store, which is read only for a call not remembered here.
bool cSccBridges::findCall(const sCommonContextId& context, sSccCall& out) const
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const sSccCall& c : m_calls)
            if (same(c.m_context, context))
            {
                out = c;
                return true;
            }
    }
    return readServedCall(context, out);
}

// Returns copies of the bridges the ended call itself carried, so that the caller can remove their
// SSAL records. A bridge carried by another call stays and merely loses this call from its joined
// list.
std::vector<sSccBridge> cSccBridges::forgetCall(const sCommonContextId& context)
{
    dropServedCall(context);
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.erase(std::remove_if(m_calls.begin(), m_calls.end(),
                                 [&](const sSccCall& c) { return same(c.m_context, context); }),
                  m_calls.end());
    std::vector<sSccBridge> ended;
    for (sSccBridge& b : m_bridges)
    {
        if (same(b.m_context, context))
            ended.push_back(b);
        else
            b.m_joined.erase(std::remove_if(b.m_joined.begin(), b.m_joined.end(),
                                            [&](const sCommonContextId& c) { return same(c, context); }),
                             b.m_joined.end());
    }
    // Runs after the loop above, which still needs these entries to copy them.
    m_bridges.erase(std::remove_if(m_bridges.begin(), m_bridges.end(),
                                   [&](const sSccBridge& b) { return same(b.m_context, context); }),
                    m_bridges.end());
    return ended;
}

// The upper half holds 15 bits of the process id, the lower half a counter from 1 to 65535, so the
// id can't be 0, which the media side reads as "no conference yet". Process 40000 (0x9C40) with
// counter 1 gives 0x1C400001.
uint32_t cSccBridges::nextConfId()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // After 65535 the mask yields 0, which is stepped over to 1.
    m_counter = (m_counter + 1) & 0xFFFFu;
    if (m_counter == 0)
        m_counter = 1;
    return (static_cast<uint32_t>(::getpid() & 0x7FFF) << 16) | m_counter;
}

void cSccBridges::addBridge(const sSccBridge& bridge)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_bridges.push_back(bridge);
}

bool cSccBridges::updateMembers(uint32_t confId, int32_t members)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (sSccBridge& b : m_bridges)
        if (b.m_confId == confId)
        {
            b.m_members = members;
            return true;
        }
    return false;
}

// Hands out a copy: changing it leaves the record as it was, so changes go through the setters by
// conference id.
bool cSccBridges::bridgeOfCall(const sCommonContextId& context, sSccBridge& out) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const sSccBridge& b : m_bridges)
        if (same(b.m_context, context))
        {
            out = b;
            return true;
        }
    return false;
}

bool cSccBridges::setFlowDirection(uint32_t confId, int32_t flow)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (sSccBridge& b : m_bridges)
        if (b.m_confId == confId)
        {
            b.m_flowDirection = flow;
            return true;
        }
    return false;
}

// Testing and setting under one lock gives true to exactly one caller per bridge; a repeated
// set-up confirmation gets false and raises no second answer.
bool cSccBridges::markAnswered(uint32_t confId)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (sSccBridge& b : m_bridges)
        if (b.m_confId == confId)
        {
            const bool first = !b.m_answered;
            b.m_answered = true;
            return first;
        }
    return false;
}

bool cSccBridges::removeBridge(uint32_t confId)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto before = m_bridges.size();
    m_bridges.erase(std::remove_if(m_bridges.begin(), m_bridges.end(),
                                   [&](const sSccBridge& b) { return b.m_confId == confId; }),
                    m_bridges.end());
    return m_bridges.size() != before;
}

}  // namespace Scc
