// The bandwidth manager's data in the node database: CAC groups (a
// hierarchy of up to four levels, each group serving endpoint addresses or
// SSDNs), CAC policies between two groups with their limits and usages,
// reservation records of call legs, and the call data that joins two legs.
//
// Tables (node database):
//   rdal_cac_group(id, name, parent_id, rep_ep)
//   rdal_cac_group_member(group_id, address, prefix_len, ssdn)
//       an endpoint belongs to the group of the longest matching address
//       prefix (IPv4 or IPv6, prefix_len bits), or, when SSDNs are
//       prioritized or no address matches, of a member with its SSDN
//   rdal_cac_policy(id, name, group_a, group_b, level, type, ...)
//       a policy joins two groups (or one group with itself) at a level;
//       its columns are the audio (type bit 1), fax (2) and video (4) one
//   ndm_resv(id, ...)            one reservation record per leg
//   ndm_call_data(res_a, res_b, ...)  one record per call joining two legs
//
// Every function returns 0 on success, RDAL_NOT_FOUND when the key is not
// there, RDAL_FAILURE when the database cannot be used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DAL
{
class cDalConnection;
class cDalNodeStmt;
} // namespace DAL

namespace RDAL
{
constexpr int RDAL_NOT_FOUND = 854;
constexpr int RDAL_FAILURE = 1;
constexpr int RDAL_MAX_LEVELS = 8;
constexpr int RDAL_MAX_GROUP_DEPTH = 4;

// The calling thread's node connection (DalNodeDb.h) with the bandwidth
// manager's tables made; null when it cannot be opened.
DAL::cDalConnection* rdalConnection();

// A call-data record: the two legs of one call, the bandwidth per media kind
// (0 audio, 1 fax, 2 video) and, per media kind and level, the policy the
// call crosses there (0 none); the call loads it when it uses bandwidth of
// that kind.
struct sCacCallData
{
    int64_t m_resIdA = 0;
    int64_t m_resIdB = 0;
    int32_t m_bw[3] = {};
    int32_t m_policyIds[3][RDAL_MAX_LEVELS] = {};
    int32_t m_notAffected[RDAL_MAX_LEVELS] = {};
    int32_t m_maxH264Profile = -2;
    int32_t m_maxVideoCodecBw = 0;
    bool m_active = false;

    // The bandwidth the call uses on policy p at a level: the sum of the
    // media kinds whose policy at that level is p.
    int32_t bwUsedOn(int32_t policyId, int level) const;
    // The bandwidth on p over every level where it appears (a policy is
    // counted once per kind); 0 when the call does not load p.
    int32_t bwUsedOn(int32_t policyId) const;
    bool isNotAffected(int32_t policyId) const;
};

// The limit entry of a policy: the groups it joins and its flags.
struct sCACPolicyBWLimit
{
    int32_t m_policyId = 0;
    int32_t m_groupA = 0;
    int32_t m_groupB = 0;
    bool m_sameDirection = false;  // pre-emption candidates must have the pre-empting call's direction
    bool m_asac = false;       // the precedence policy admits pre-emption
    bool m_counting = false;   // offered and blocked precedence calls are counted
};

// A CAC group as provisioned.
struct sCacGroup
{
    int32_t m_id = 0;
    std::string m_name;
    int32_t m_parentId = 0;
    int32_t m_repEp = -1;
};

// A CAC policy as provisioned (its usages start at 0).
struct sCacPolicyRow
{
    int32_t m_id = 0;
    std::string m_name;
    int32_t m_groupA = 0;
    int32_t m_groupB = 0;
    int32_t m_level = 0;             // 0..7
    int32_t m_type = 1;              // 1 voice, 2 fax, 4 video, or a combination
    int32_t m_limitType = 1;         // 1 bandwidth, 2 calls, 3 both
    int32_t m_optionFlag = 0;        // 1 MS allow, 2 answered calls, 4 video may fall back to audio
    int32_t m_bwLimit = 0;
    int32_t m_callsLimit = 0;
    int32_t m_codecAllow = -1;       // audio codec allow bits; -1 every codec
    int32_t m_videoCodecAllow = -1;
    int32_t m_maxVideoCodecBw = 240000000;
    bool m_asac = false;             // precedence policy
    bool m_directional = false;      // precedence limits per direction
    int32_t m_maxInBw = 0, m_maxOutBw = 0, m_maxInCalls = 0, m_maxOutCalls = 0;
    int32_t m_lowThreshold = 0, m_highThreshold = 0;
    bool m_thresholdAlarm = false;
    int32_t m_transportOverhead = 0;
    bool m_useTias = false;
    bool m_asacPreemption = false;   // limit entry: pre-emption admitted
    bool m_sameDirection = false;    // limit entry: only calls of the pre-empting call's direction are candidates
    bool m_counting = false;
};

// Seeding (tests and `make run`): rows replaced by id.
int rdalSeedCacGroup(const sCacGroup& group);
// address: IPv4 or IPv6 text, prefixLen its significant bits; or an empty
// address and an SSDN.
int rdalSeedCacGroupMember(int32_t groupId, const std::string& address, int prefixLen, const std::string& ssdn);
int rdalSeedCacPolicy(const sCacPolicyRow& policy);
// Removes every group, member, policy, reservation and call data.
int rdalClearCac();

class RdalPolicyDataModifier
{
public:
    // The group serving an endpoint: by SSDN first when prioritize is set
    // and the SSDN names a member, else by the longest address prefix, else
    // by SSDN.
    static int findCACGroupId(bool prioritize, const std::string& ip, const std::string& dn,
                              const std::string& ssdn, int32_t& groupId);
    // The group and its ancestors, level 0 first, 0 after the last.
    static int findParentCACGroups(int32_t groupId, int32_t (&groups)[RDAL_MAX_GROUP_DEPTH]);
    // The representative endpoint of the first group of the list that has one.
    static int retrieveRepresentativeEP(const int32_t (&groups)[RDAL_MAX_GROUP_DEPTH], int32_t& repEp);
    // The policies the call between the two hierarchies crosses, per level
    // (audio, fax, video column; 0 none): a policy of level L joins one group
    // of A's hierarchy and one of B's (either order). levels: the number of
    // levels filled.
    static int getInvolvedPolicyIds(const int32_t (&a)[RDAL_MAX_GROUP_DEPTH], const int32_t (&b)[RDAL_MAX_GROUP_DEPTH],
                                    int32_t& levels, int32_t (&levelData)[RDAL_MAX_LEVELS],
                                    int32_t (&ids)[RDAL_MAX_LEVELS][3]);
    static int readPolicyLimitEntry(sCACPolicyBWLimit& entry);
    static int readCacGroupData(int32_t groupId, std::string& name);
    // The call data of a reservation (as either leg), in key order; its count.
    static int getCallDataCount(int64_t resId, std::vector<sCacCallData>* list = nullptr);
    // The largest bandwidth that the calls of x other than the call x-y hold
    // on the policy, and their number in count.
    static int32_t getMaxBandwidthAndNumCalls(int32_t policyId, int64_t x, int64_t y, long long& count);
    // The reservation ids of the table in key order.
    static int listReservationIds(std::vector<int64_t>& ids);
    // Reservations inactive since before the time (seconds, the node's
    // clock): neither made nor changed since then. In key order.
    // With callContextGone set, instead: the reservations whose record names
    // a call context of the engine that the node's context store no longer
    // holds (the call ended without its releases, e.g. its engine process
    // was killed), at any age: a call whose context is gone is over however
    // recently its reservation changed, so the time is no condition then. A
    // record that names no context, or whose context the store cannot be
    // asked for right now, is not selected. The last flag is accepted and
    // not used.
    static int getExpiredReservations(uint32_t before, std::vector<int64_t>& ids, bool callContextGone = false,
                                      bool unused = false);
    // 0 when the reservation exists and its call context is gone (as
    // above); RDAL_NOT_FOUND when there is no such record or its call still
    // lives (or cannot be asked for).
    static int getReservationOfGoneCall(int64_t resId);
    // The call data of which a leg's reservation no longer exists, in key
    // order; its count.
    static int getOrphanCallData(std::vector<sCacCallData>& list);
    // The policies holding calls or bandwidth in use (in total or in a
    // direction) that no call data loads (names for a media kind the call
    // uses bandwidth of); in id order.
    static int getUnloadedPoliciesInUse(std::vector<int32_t>& ids);
    // Outgoing-leg reservations of calls still alerting (not established)
    // that were made or last changed before the time.
    static int getAlertingReservations(uint32_t before, std::vector<int64_t>& ids);
};

// Helpers shared with the data manager's writes: n integers as a
// comma-separated text and back (false for another count), and a call-data
// row of the columns res_a, res_b, bw0, bw1, bw2, policies, not_affected,
// max_h264, max_video_bw, active.
bool rdalSplitInts(const std::string& text, int32_t* v, int n);
std::string rdalJoinInts(const int32_t* v, int n);
bool rdalReadCallData(const DAL::cDalNodeStmt& s, sCacCallData& c);
} // namespace RDAL
