// The number-pool client: a process's link to the pool of directory numbers
// handed out for calls. This node keeps no number pool; the client records
// that it was started and stopped so that its users see the usual life cycle.
#pragma once

#include <cstdint>

// A member of the DID pool: the endpoint that represents the site and one
// of its direct inward dialling numbers.
struct NdmDidPoolMemberIf
{
    int32_t m_repEpId = 0;
    char m_did[32] = {};
};

class NdmClient
{
public:
    // The DID pool, kept in the node database (table ndm_did_pool). A free
    // DID of member.m_repEpId is taken and written to member.m_did: 0, or 1
    // when none is free or the pool cannot be read.
    int getFreeDid(NdmDidPoolMemberIf& member);
    // Gives member.m_did back to the pool: 0, or 1 when the DID is not a
    // taken DID of the pool.
    int releaseDid(const NdmDidPoolMemberIf& member);
    // Forgets the answer of the last request.
    void clearReply() { m_lastResult = 0; }
    int lastResult() const { return m_lastResult; }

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
    int m_lastResult = 0;
};

// Install-time seeding (and tests): a DID of the representative endpoint,
// free. 0, or 1.
int ndmSeedDid(const char* did, int32_t repEpId);
