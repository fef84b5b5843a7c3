// The conference service's record of its bridges: the parties of every call
// the service serves (by the call's context) and the conferences it set up,
// with the calls each conference joins. The conference entries and their
// participants are also written to the SSAL conference table, where the CSTA
// plug-in and the CSTA signalling manager read them; this record is what the
// service itself needs to build and remove them. One record per process,
// shared by every call (and by any later service of this folder); the calls
// it serves are also kept in the node's shared store (SccServedCalls.h),
// where the services of the node's other engines find them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "UceBaseMsg.h"

namespace Scc
{
// The two parties of a call as the service saw them when it started.
struct sSccCall
{
    sCommonContextId m_context{};
    std::string m_aParty;
    std::string m_bParty;
    std::string m_alias;  // the call engine that holds the call
};

enum eSccBridgeKind : int32_t
{
    SCC_BRIDGE_ADHOC = 1,     // an ad-hoc conference of the conference service
    SCC_BRIDGE_BARGE_IN = 2,  // a supervisor brought into a call by the conference controller
    SCC_BRIDGE_JOIN = 3,      // a device's call bridged onto another call (a Join), answered by the controller
};

struct sSccBridge
{
    uint32_t m_confId = 0;
    sCommonContextId m_context{};             // the conference call (the requester's)
    std::vector<sCommonContextId> m_joined;   // the other calls it joins
    int32_t m_members = 0;
    eSccBridgeKind m_kind = SCC_BRIDGE_ADHOC;
    int32_t m_flowDirection = 3;  // the supervisor's media: eFlowDirection, both ways at first
    bool m_answered = false;      // a bridge-in: its call was answered
    int32_t m_requester = -1;     // an ad-hoc conference: the requesting side (0 A, 1 B) of the conference call
    std::string m_requesterNumber;
};

class cSccBridges
{
public:
    // The process's record.
    static cSccBridges& instance();
    // A record of its own (as another engine's process holds one).
    cSccBridges() = default;

    // Remembers a call this engine serves, here and in the shared store:
    // false when the store could not take it (the call is then found by
    // this engine only).
    bool rememberCall(const sSccCall& call);
    // The call's parties and the engine that holds it: from this record,
    // else from the shared store (a call another engine of the node
    // serves); false when no engine serves the call.
    bool findCall(const sCommonContextId& context, sSccCall& out) const;
    // Forgets the call (here and in the shared store) and returns the
    // conferences it was the conference call of (their SSAL rows are the
    // caller's to remove).
    std::vector<sSccBridge> forgetCall(const sCommonContextId& context);

    // A new conference id: unique on the node (the process id in the high
    // bits, a counter below), never 0.
    uint32_t nextConfId();
    void addBridge(const sSccBridge& bridge);
    bool updateMembers(uint32_t confId, int32_t members);
    // The first conference whose conference call is `context`; false when
    // the call has none.
    bool bridgeOfCall(const sCommonContextId& context, sSccBridge& out) const;
    bool setFlowDirection(uint32_t confId, int32_t flow);
    // Marks the bridge answered: true only the first time.
    bool markAnswered(uint32_t confId);
    // Drops the bridge from the record: false when there was none.
    bool removeBridge(uint32_t confId);

private:
    mutable std::mutex m_lock;
    std::vector<sSccCall> m_calls;
    std::vector<sSccBridge> m_bridges;
    uint32_t m_counter = 0;
};
}  // namespace Scc
