// The agent services of a monitored call run two machines per side: a
// global one that follows the call leg (engine events, ids up to 97) and a
// local one that follows the monitoring session (the agent services' own
// events 98-122). The engine keeps one 16-bit state per service and call:
// the global state in the high byte, the local state in the low byte.
#pragma once

#include <cstdint>

#include "SilmDefs.h"
#include "cStateEventMachine.h"

class UceFSModel;
class UceDistributor;

namespace silmService
{
class SilmAgentFsmState
{
public:
    // Reads the model's state from the host; a null host throws.
    SilmAgentFsmState(UceFSModel* host, uceModelID_t model);
    SilmAgentFsmState() = default;
    SilmAgentFsmState(const SilmAgentFsmState&) = default;
    SilmAgentFsmState& operator=(const SilmAgentFsmState&) = default;
    // Writes a modified state back that was not committed; a refused write
    // is logged as the exception that reports it (a destructor never throws:
    // it also runs while a failure is being handled).
    virtual ~SilmAgentFsmState();

    virtual const char* toString() const;
    virtual bool isLocalStateStable() const;
    virtual bool isGlobalStateStable() const;

    uint8_t getGlobalState() const { return static_cast<uint8_t>(static_cast<uint16_t>(m_state) >> 8); }
    uint8_t getLocalState() const { return static_cast<uint8_t>(m_state & 0xFF); }
    void setGlobalState(uint8_t state);
    void setLocalState(uint8_t state);
    // -1: no change.
    void setGlobalState(int state);
    void setLocalState(int state);
    void setCombinedState(int global, int local);
    int16_t packed() const { return m_state; }
    bool isIdle() const { return getGlobalState() == 0 || getLocalState() == 0; }
    bool isModified() const { return m_modified; }
    void resetModified() { m_modified = false; }
    bool globalStateEquals(const SilmAgentFsmState& other) const { return getGlobalState() == other.getGlobalState(); }
    uceModelID_t model() const { return m_model; }

    // "%s - %s" of a packed state: the A side's global names for side 0.
    static const char* toString(int16_t state, int side);
    // Writes the state to the host now: false when the host refused
    // (the write is then still pending for the destructor).
    bool writeBack();
    // Writes a modified state to the host now, as the end of the object
    // would, and throws the failure when the host refuses (the state is then
    // not written again when the object ends). The models call it at the end
    // of an event, where their entry points catch the failure.
    void commit();

    static bool isStableGlobal(int state);
    static bool isStableLocal(int state);

protected:
    int16_t m_state = 0;
    bool m_modified = false;
    UceFSModel* m_host = nullptr;
    uceModelID_t m_model = CSILMAG_model_id;
};

class SilmAgentAFsmState : public SilmAgentFsmState
{
public:
    explicit SilmAgentAFsmState(UceFSModel* host) : SilmAgentFsmState(host, CSILMA_model_id) {}
    const char* toString() const override;
};

class SilmAgentBFsmState : public SilmAgentFsmState
{
public:
    explicit SilmAgentBFsmState(UceFSModel* host) : SilmAgentFsmState(host, CSILMB_model_id) {}
    const char* toString() const override;
};

// A checkpoint of the state for one event.
template <class State>
class SilmStateMemento
{
public:
    virtual ~SilmStateMemento() = default;
    void setState(const State& state) { m_state = state; }
    const State& getState() const { return m_state; }
    // Sets the current agent context's previous global state to the one held
    // here when they differ.
    void save();

private:
    State m_state;
};
template <>
void SilmStateMemento<SilmAgentFsmState>::save();

inline void createCheckpoint(const SilmAgentFsmState& state, SilmStateMemento<SilmAgentFsmState>& memento)
{
    memento.setState(state);
}
void reinstateFromMemento(SilmAgentFsmState& state, const SilmStateMemento<SilmAgentFsmState>& memento);

using cSilmAgentExtendedStateEventMachine = cStateEventMachine;

// Routes an event to the global, local or failure machine of a side.
class cSilmAgentStateEventMachine
{
public:
    cSilmAgentStateEventMachine(const cStateEventMachine* global, const cStateEventMachine* local);
    virtual ~cSilmAgentStateEventMachine() = default;
    virtual void exec(SilmAgentFsmState& state, int eventId, UceEvent* event, UceDistributor* distributor,
                      bool failure);
    void setGlobalUceEventFsm(const cStateEventMachine* machine) { m_global = machine; }
    void setFailureSilmEventFsm(const cStateEventMachine* machine) { m_failure = machine; }
    const cStateEventMachine* globalMachine() const { return m_global; }

protected:
    const cStateEventMachine* m_global;
    const cStateEventMachine* m_local;
    const cStateEventMachine* m_failure;
};

// The A and B forms choose the side's global machine from the current agent
// context's fsmType first (0 active, 1 inactive, else the one used last).
class cSilmAgentAStateEventMachine : public cSilmAgentStateEventMachine
{
public:
    using cSilmAgentStateEventMachine::cSilmAgentStateEventMachine;
    void exec(SilmAgentFsmState& state, int eventId, UceEvent* event, UceDistributor* distributor,
              bool failure) override;
};
class cSilmAgentBStateEventMachine : public cSilmAgentStateEventMachine
{
public:
    using cSilmAgentStateEventMachine::cSilmAgentStateEventMachine;
    void exec(SilmAgentFsmState& state, int eventId, UceEvent* event, UceDistributor* distributor,
              bool failure) override;
};

// The agent machines, built once at load (tables in SilmAgentMachines.cpp).
extern const cStateEventMachine silmAgentAGlobalActiveFsm;
extern const cStateEventMachine silmAgentAGlobalInactiveFsm;
extern const cStateEventMachine silmAgentBGlobalActiveFsm;
extern const cStateEventMachine silmAgentBGlobalInactiveFsm;
extern const cStateEventMachine silmAgentLocalEventFsm;
extern const cStateEventMachine silmAgentFailoverFsm;
extern cSilmAgentAStateEventMachine silmAgentAFsm;
extern cSilmAgentBStateEventMachine silmAgentBFsm;

// First agent service event id; local events are numbered from it.
constexpr int SILM_AG_FIRST_EVENT = 98;
constexpr int SILM_AG_LAST_EVENT = 122;
constexpr int SILM_LEG_DEFAULT_EVENT = 198;
constexpr int SILM_LOCAL_DEFAULT_EVENT = 24;
}  // namespace silmService
