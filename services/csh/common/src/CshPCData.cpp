// The shell's per-call record: load and store, owners, ports, flags and the
// call's process-side queues.
#include "CshPCData.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>

// The one record object of the process. It holds a working copy of one call's data at a time:
// getPCData or initiate fills it, and setPCData writes it back.
cCshPCData CshPCData;

namespace
{
// The queues of every call of this process, by handle. A handle joins a
// value drawn once per process with a running number, so a record written
// by another process names no queues here.
struct sQueueStore
{
    // Owns the queues: erasing an entry frees them, and any pointer obtained from find for that
    // handle is dead afterwards.
    std::map<uint64_t, std::unique_ptr<sCshQueues>> m_byHandle;
    uint32_t m_process = 0;
    uint32_t m_next = 0;
    sQueueStore()
    {
        const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // The final | 1 keeps the process part from being zero, so no handle can equal 0, the
        // value that stands for "no queues".
        m_process = static_cast<uint32_t>(now ^ (now >> 32) ^ (static_cast<uint64_t>(::getpid()) << 16)) | 1u;
    }
    uint64_t make()
    {
        // The process part fills the upper 32 bits and the running number the lower. With process
        // part 5, the third handle is 0x0000000500000003.
        const uint64_t handle = (static_cast<uint64_t>(m_process) << 32) | ++m_next;
        m_byHandle[handle] = std::make_unique<sCshQueues>();
        return handle;
    }
    sCshQueues* find(uint64_t handle)
    {
        auto it = m_byHandle.find(handle);
        return it == m_byHandle.end() ? nullptr : it->second.get();
    }
};

// Built on the first call, so it is ready even when the constructor of a global object reaches it
// during start-up.
sQueueStore& store()
{
    static sQueueStore s;
    return s;
}
} // namespace

cCshPCData::cCshPCData() { ClearData(); }

// Writes back a record that is still loaded. After setPCData the valid mark is gone, so nothing is
// stored twice.
cCshPCData::~cCshPCData()
{
    if (m_valid && m_svc != nullptr) m_svc->setCshPcData(m_data);
}

void cCshPCData::getPCData()
{
    cServicesContext* svc = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(svc) != 0 || svc == nullptr) {
        m_valid = false;
        m_svc = nullptr;
        // The handle goes to zero before ClearData, because ClearData empties whatever queues the
        // handle names. In the other order, the queues of the call loaded earlier would be
        // emptied.
        m_data.m_queues = 0;
        ClearData();
        return;
    }
    m_svc = svc;
    m_svc->getCshPcData(m_data);
    m_valid = true;
}

// Ends the use of the working copy. Once it is marked invalid, the owner queries answer as if
// there were no owners until getPCData or initiate loads a record again.
void cCshPCData::setPCData()
{
    if (m_valid && m_svc != nullptr) m_svc->setCshPcData(m_data);
    m_valid = false;
}

void cCshPCData::initiate()
{
    cServicesContext* svc = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(svc) != 0 || svc == nullptr) {
        CSH_TRACE_ERROR("UceRWcontext->getServicesContext failed");
        return;
    }
    m_svc = svc;
    // The stored record is read first only to learn its old queue handle; the fields that
    // ClearData covers are reset further down.
    m_svc->getCshPcData(m_data);
    // A record that still names queues of this process (the shell started
    // again on the same call) gives them back first.
    destroyQueues();
    m_data.m_queues = store().make();
    m_valid = true;
    // ClearData leaves the queue handle alone, so the new queues stay attached. The store that
    // follows puts the handle into the services context at once, without waiting for setPCData.
    ClearData();
    CSH_TRACE("Csh Per Call Data initialised");
    m_svc->setCshPcData(m_data);
}

void cCshPCData::destroyQueues()
{
    // A handle from another process matches no entry, so the erase does nothing and only the
    // number in the record is dropped.
    if (m_data.m_queues != 0) store().m_byHandle.erase(m_data.m_queues);
    m_data.m_queues = 0;
}

// Gives null for handle 0 and for a handle this process did not make, so callers have to test the
// result.
sCshQueues* cCshPCData::queues()
{
    return m_data.m_queues == 0 ? nullptr : store().find(m_data.m_queues);
}

void cCshPCData::ClearData()
{
    m_data.m_gwIndex = 0;
    std::memset(m_data.m_gwCircuitId, 0, sizeof m_data.m_gwCircuitId);
    m_data.m_shellFlags = 0;
    m_data.m_ownCnf = 0;
    m_data.m_responsePending = 0;
    m_data.m_registeredForMedia = 0;
    for (int32_t& port : m_data.m_ports) port = CshPortNone;
    for (sCshOwner& owner : m_data.m_owners) owner = sCshOwner{};
    m_data.m_mohReqIndex = 0;
    m_data.m_mohRequestor = 0;
    m_data.m_mohSide = 0;
    if (sCshQueues* q = queues()) {
        q->m_msRequests.clear();
        q->m_events.clear();
    }
}

int cCshPCData::getOwnersNumber() const
{
    if (!m_valid) return 0;
    int n = 0;
    for (const sCshOwner& owner : m_data.m_owners)
        if (owner.m_model != 0) ++n;
    return n;
}

// Takes the lowest free slot; model 0 marks a slot as free. Duplicates are not looked for here,
// CheckAndAddOwner does that beforehand. Slots count from 0 but the trace counts from 1.
bool cCshPCData::AddNewOwner(uceModelID_t model, uint32_t flags)
{
    if (!m_valid) return false;
    for (int i = 0; i < SVC_CSH_OWNERS; ++i) {
        sCshOwner& owner = m_data.m_owners[i];
        if (owner.m_model != 0) continue;
        owner.m_model = model;
        owner.m_side = CshRequestorSide(flags);
        owner.m_notifSide = CshRequestorNotifSide(flags);
        CSH_TRACE("Added model %s as owner number %d", CshServiceName(model), i + 1);
        return true;
    }
    CSH_TRACE_WARN("Max owners exceeded");
    return false;
}

bool cCshPCData::RemoveOwner(uceModelID_t model)
{
    if (!m_valid) return false;
    for (sCshOwner& owner : m_data.m_owners)
        if (owner.m_model == model) {
            // Later owners are not moved up. With X in slot 0 and Y in slot 1, removing X leaves
            // slot 0 free and the next owner added lands before Y, which matters to useBSideRA.
            owner = sCshOwner{};
            return true;
        }
    return false;
}

bool cCshPCData::OwnerExists(uceModelID_t model) const
{
    // Model 0 is refused because it would match any free slot.
    if (!m_valid || model == 0) return false;
    for (const sCshOwner& owner : m_data.m_owners)
        if (owner.m_model == model) return true;
    return false;
}

void cCshPCData::PrintOwners() const
{
    for (const sCshOwner& owner : m_data.m_owners) CSH_TRACE("Owner model %s", CshServiceName(owner.m_model));
}

eCshErrorCode cCshPCData::CheckAndAddOwner(uceModelID_t model, uint32_t flags)
{
    CSH_TRACE("Check and add owner %s", CshServiceName(model));
    // A full table only warns at this point: a model that already owns the call must still get
    // success. That owner keeps its stored sides, and the new flags are not applied.
    if (getOwnersNumber() >= SVC_CSH_OWNERS) CSH_TRACE_WARN("Cannot add additional owners..");
    if (OwnerExists(model)) {
        CSH_TRACE_WARN("Owner already exists!!");
        return CshErrSuccess;
    }
    if (AddNewOwner(model, flags)) return CshErrSuccess;
    CSH_TRACE_WARN("Owner cannot be added..");
    return CshErrNotOwner;
}

// The first occupied slot decides. Without owners, the flags of a request still awaiting its
// response decide, and if there is none the answer is the A side.
bool cCshPCData::useBSideRA() const
{
    if (!m_valid) return false;
    for (const sCshOwner& owner : m_data.m_owners)
        if (owner.m_model != 0) {
            const bool b = owner.m_side == CSH_SIDE_B;
            CSH_TRACE("Use %s rate area", b ? "B side" : "A side");
            return b;
        }
    if (m_data.m_responsePending != 0) {
        const bool b = (m_data.m_requestFlags & CSH_REQ_B_SIDE) != 0;
        CSH_TRACE("Resp pend: use %s rate area", b ? "B side" : "A side");
        return b;
    }
    return false;
}

// Gives 1 for A, 2 for B and 0 for neither; A wins when both bits are set. CshGetNotificationSide
// uses the same precedence on the stored request flags, but leaves its output untouched when
// neither bit is set.
int cCshPCData::CshRequestorNotifSide(uint32_t flags)
{
    if ((flags & CSH_REQ_NOTIFY_A) != 0) return 1;
    if ((flags & CSH_REQ_NOTIFY_B) != 0) return 2;
    return 0;
}

bool cCshPCData::CshGetNotificationSide(int& side) const
{
    if ((m_data.m_requestFlags & CSH_REQ_NOTIFY_A) != 0) {
        side = CSH_SIDE_A;
        return true;
    }
    if ((m_data.m_requestFlags & CSH_REQ_NOTIFY_B) != 0) {
        side = CSH_SIDE_B;
        return true;
    }
    return false;
}

void cCshPCData::setAllPortsState(ePortState state)
{
    for (int32_t& port : m_data.m_ports) port = state;
}

// Only the two in-progress states count as unstable, so ports at CshPortNone or CshPortInactive
// pass.
bool cCshPCData::AllPortsStable() const
{
    for (int32_t port : m_data.m_ports)
        if (port == CshPortDefInProgress || port == CshPortHoldInProgress) return false;
    return true;
}

bool cCshPCData::AllPortsActive() const
{
    for (int32_t port : m_data.m_ports)
        if (port != CshPortActive) return false;
    return true;
}

// Wider than CshPortActive: a conference port being defined or put on hold counts as well.
bool cCshPCData::isCnfSideActive(int side) const
{
    const ePortState s = getCnfPortStatus(side);
    return s == CshPortDefInProgress || s == CshPortActive || s == CshPortHoldInProgress;
}

// Music heard by A means that conference port A is active while the party port of B, the opposite
// side, is inactive.
bool cCshPCData::isMOHPlaying(int side) const
{
    return isMOHPlaying() && getCnfPortStatus(side) == CshPortActive &&
           getPartyPortStatus(side == CSH_SIDE_A ? CSH_SIDE_B : CSH_SIDE_A) == CshPortInactive;
}

void cCshPCData::PrintPortStates() const
{
    // This gives the order of the port array: party A, conference A, conference B, party B.
    CSH_TRACE("Party_A %d, Conf_A %d, Conf_B %d, Party_B %d", m_data.m_ports[0], m_data.m_ports[1], m_data.m_ports[2],
              m_data.m_ports[3]);
}
