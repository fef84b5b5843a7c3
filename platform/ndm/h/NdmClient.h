// The number-pool client: a process's link to the pool of directory numbers
// handed out for calls. This node keeps no number pool; the client records
// that it was started and stopped so that its users see the usual life cycle.
#pragma once

class NdmClient
{
public:
    // threaded: several threads use the client; commitActive: commit number
    // allocations at once. True when the client is ready.
    bool initialize(bool threaded, bool commitActive);
    void setCommitActive(bool active) { m_commitActive = active; }
    bool isCommitActive() const { return m_commitActive; }
    void terminate();
    bool isInitialized() const { return m_initialized; }

private:
    bool m_initialized = false;
    bool m_threaded = false;
    bool m_commitActive = false;
};
