// The packed agent state, its checkpoint and the driver of the agent machines.
#include "SilmAgentFsmState.h"

#include <cstdio>

#include "SilmException.h"
#include "SilmNames.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "UceFSModel.h"

namespace silmService
{
SilmAgentFsmState::SilmAgentFsmState(UceFSModel* host, uceModelID_t model) : m_host(host), m_model(model)
{
    if (host == nullptr) throw SilmException("SilmAgentFsmState::Attempting to pass a null FS model pointer!");
    m_state = host->get_service_state(model);
}

SilmAgentFsmState::~SilmAgentFsmState()
{
    // A refused write is the failure the models' entry points log when they
    // catch it; it is logged so here, as a destructor throws nothing.
    if (m_modified && m_host != nullptr && !writeBack())
        SilmException("SilmAgentFsmState::Error setting the service state in FS").Log();
}

bool SilmAgentFsmState::writeBack()
{
    if (m_host == nullptr) return false;
    if (m_host->set_service_state(m_model, m_state) != 0) return false;
    m_modified = false;
    return true;
}

void SilmAgentFsmState::commit()
{
    if (!m_modified || m_host == nullptr || writeBack()) return;
    m_modified = false;
    throw SilmException("SilmAgentFsmState::Error setting the service state in FS");
}

const char* SilmAgentFsmState::toString() const
{
    static char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%d - %d", getGlobalState(), getLocalState());
    return buffer;
}

const char* SilmAgentFsmState::toString(int16_t state, int side)
{
    static char buffer[128];
    const int global = static_cast<uint16_t>(state) >> 8;
    const int local = state & 0xFF;
    std::snprintf(buffer, sizeof buffer, "%s - %s",
                  side == 0 ? SilmAgAStateToString(global) : SilmAgBStateToString(global),
                  SilmAgEventFsmStateToString(local));
    return buffer;
}

const char* SilmAgentAFsmState::toString() const
{
    return SilmAgentFsmState::toString(m_state, 0);
}

const char* SilmAgentBFsmState::toString() const
{
    return SilmAgentFsmState::toString(m_state, 1);
}

bool SilmAgentFsmState::isStableGlobal(int state)
{
    return state == 0 || state == 4 || state == 6 || state == 8 || state == 9;
}

bool SilmAgentFsmState::isStableLocal(int state)
{
    switch (state) {
    case 0: case 1: case 7: case 8: case 20: case 21: case 26: case 27: return true;
    default: return false;
    }
}

bool SilmAgentFsmState::isLocalStateStable() const
{
    return isStableLocal(getLocalState());
}

bool SilmAgentFsmState::isGlobalStateStable() const
{
    return isStableGlobal(getGlobalState());
}

void SilmAgentFsmState::setGlobalState(uint8_t state)
{
    m_state = static_cast<int16_t>((static_cast<uint16_t>(state) << 8) | (m_state & 0xFF));
    m_modified = true;
}

void SilmAgentFsmState::setLocalState(uint8_t state)
{
    m_state = static_cast<int16_t>((static_cast<uint16_t>(m_state) & 0xFF00) | state);
    m_modified = true;
}

void SilmAgentFsmState::setGlobalState(int state)
{
    if (state != -1) setGlobalState(static_cast<uint8_t>(state));
}

void SilmAgentFsmState::setLocalState(int state)
{
    if (state != -1) setLocalState(static_cast<uint8_t>(state));
}

void SilmAgentFsmState::setCombinedState(int global, int local)
{
    setGlobalState(global);
    setLocalState(local);
}

template <>
void SilmStateMemento<SilmAgentFsmState>::save()
{
    if (m_gpSilmAgentSvcContext == nullptr) {
        SilmTraceWarning("Agent Svc context pointer is not valid.");
        return;
    }
    if (m_gpSilmAgentSvcContext->getpreviousGlobalState() != m_state.getGlobalState())
        m_gpSilmAgentSvcContext->setpreviousGlobalState(m_state.getGlobalState());
}

void reinstateFromMemento(SilmAgentFsmState& state, const SilmStateMemento<SilmAgentFsmState>& memento)
{
    SilmTraceInfo("reinstateFromMemento state: %s", memento.getState().toString());
    state = memento.getState();
}

// ---- driver --------------------------------------------------------------------------
cSilmAgentStateEventMachine::cSilmAgentStateEventMachine(const cStateEventMachine* global,
                                                         const cStateEventMachine* local)
    : m_global(global), m_local(local), m_failure(&silmAgentFailoverFsm)
{
}

void cSilmAgentStateEventMachine::exec(SilmAgentFsmState& state, int eventId, UceEvent* event,
                                       UceDistributor* distributor, bool failure)
{
    if (m_local == nullptr || m_global == nullptr) {
        SilmTraceError("m_pLocalSilmEventFsm or m_pGlobalUceEventFsm are NULL");
        return;
    }
    if (eventId < SILM_AG_FIRST_EVENT) {
        state.setGlobalState(m_global->exe(state.getGlobalState(), eventId, event, distributor));
        return;
    }
    const int local = eventId - SILM_AG_FIRST_EVENT;
    const cStateEventMachine* machine = failure ? m_failure : m_local;
    if (machine == nullptr) {
        SilmTraceError("Failure state machine is NOT set.");
        return;
    }
    state.setLocalState(machine->exe(state.getLocalState(), local, event, distributor));
}

namespace
{
const cStateEventMachine* chooseGlobal(const cStateEventMachine* active, const cStateEventMachine* inactive,
                                       const cStateEventMachine* last)
{
    if (m_gpSilmAgentSvcContext == nullptr) return last;
    switch (m_gpSilmAgentSvcContext->getfsmType()) {
    case 0: return active;
    case 1: return inactive;
    default: return last;
    }
}
}  // namespace

void cSilmAgentAStateEventMachine::exec(SilmAgentFsmState& state, int eventId, UceEvent* event,
                                        UceDistributor* distributor, bool failure)
{
    if (!failure) m_global = chooseGlobal(&silmAgentAGlobalActiveFsm, &silmAgentAGlobalInactiveFsm, m_global);
    cSilmAgentStateEventMachine::exec(state, eventId, event, distributor, failure);
}

void cSilmAgentBStateEventMachine::exec(SilmAgentFsmState& state, int eventId, UceEvent* event,
                                        UceDistributor* distributor, bool failure)
{
    if (!failure) m_global = chooseGlobal(&silmAgentBGlobalActiveFsm, &silmAgentBGlobalInactiveFsm, m_global);
    cSilmAgentStateEventMachine::exec(state, eventId, event, distributor, failure);
}
}  // namespace silmService
