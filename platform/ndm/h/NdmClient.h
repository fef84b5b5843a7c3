// The number-pool client: a process's link to the pool of directory numbers
// handed out for calls. This node keeps no number pool; the client records
// that it was started and stopped so that its users see the usual life cycle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NdmReservationDataIf;
struct NdmCommonCacPolicyIf;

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
    // Re-reads the client's settings after a configuration change.
    void updateConfiguration() {}
    void setProcess(const char* name) { m_process = name != nullptr ? name : ""; }
    const std::string& getProcess() const { return m_process; }

    // The bandwidth manager's records (NdmCac.h); NDM_SUCCESS, NDM_NOT_FOUND
    // or NDM_FAILURE. A request's reads and writes run in one transaction
    // of the node database between beginRequest and endRequest, so that two
    // managers sharing the database never lose a charge of each other. A
    // transaction found open at beginRequest (an earlier request never ended
    // its own) is rolled back first. endRequest(false), or a commit that
    // fails, keeps nothing of the request and leaves no transaction open.
    int beginRequest();
    int endRequest(bool commit);
    // What the database said when beginRequest or endRequest last failed
    // (empty after a success).
    const std::string& lastError() const { return m_lastError; }
    // After a failed endRequest: true when nothing of the request is kept
    // (it was rolled back); false when the transaction had ended inside
    // the request and what the database holds of it is not known.
    bool keptNothing() const { return m_keptNothing; }
    // Stores a new record; its id is set.
    int createReservationData(NdmReservationDataIf& record);
    // Reads the record of record.m_id.
    int getReservationData(NdmReservationDataIf& record);
    // Reads the incoming-leg record reserved under an SDP origin line (its
    // active or its inactive one).
    int getReservationByOline(const std::string& oline, NdmReservationDataIf& record);
    // Reads the record of a call's leg known by an SDP origin line: the
    // incoming leg's first, else the outgoing leg whose far end's SDP
    // (answer or offer) carries it.
    int getAnyReservationByOline(const std::string& oline, NdmReservationDataIf& record);
    // Writes what the update (eNdmResvUpdate) names.
    int modifyReservationData(int32_t update, const NdmReservationDataIf& record);
    // Removes the record and every call data it takes part in.
    int removeReservationData(int64_t id);
    int queryCommonCacPolicy(int32_t id, NdmCommonCacPolicyIf& policy);
    // Writes the usages (NDM_POLICY_UPD_USAGES) and the alarm state
    // (NDM_POLICY_UPD_ALARM) of the policy.
    int modifyCommonCacPolicy(int32_t flags, const NdmCommonCacPolicyIf& policy);

private:
    bool m_initialized = false;
    bool m_threaded = false;
    bool m_commitActive = false;
    int modifyRecord(int32_t update, const NdmReservationDataIf& record);

    int m_lastResult = 0;
    std::string m_process;
    int m_depth = 0;
    std::string m_lastError;
    bool m_keptNothing = false;
};

// Install-time seeding (and tests): a DID of the representative endpoint,
// free. 0, or 1.
int ndmSeedDid(const char* did, int32_t repEpId);
