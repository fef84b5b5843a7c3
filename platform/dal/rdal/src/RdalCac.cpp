// The bandwidth manager's CAC data in the node database (RdalCac.h).
#include "RdalCac.h"

#include "DalNodeDb.h"
#include "VytCtx.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace RDAL
{
namespace
{
// Keeps CAC groups, their members and policies, plus reservations and per-call data, in the node
// database, and answers lookups over them. Each public function that touches the database goes
// through rdalConnection, which hands this schema to the connection layer and completes older
// SQLite files. An endpoint is resolved to a group, the group to its chain of parents, and two
// such chains to the policies between them. Call data rows link two reservations and carry the
// policy ids charged per bandwidth kind and level, stored as comma lists that rdalReadCallData
// unpacks. The remaining queries find reservations, call data and policy usages that no longer
// belong to a live call.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS rdal_cac_group(id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
    " parent_id INTEGER NOT NULL DEFAULT 0, rep_ep INTEGER NOT NULL DEFAULT -1);"
    "CREATE TABLE IF NOT EXISTS rdal_cac_group_member(group_id INTEGER NOT NULL, address BLOB,"
    " prefix_len INTEGER NOT NULL DEFAULT 0, ssdn TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS rdal_cac_policy(id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '',"
    " group_a INTEGER NOT NULL, group_b INTEGER NOT NULL, level INTEGER NOT NULL DEFAULT 0,"
    " type INTEGER NOT NULL, limit_type INTEGER NOT NULL, option_flag INTEGER NOT NULL DEFAULT 0,"
    " bw_limit INTEGER NOT NULL DEFAULT 0, calls_limit INTEGER NOT NULL DEFAULT 0,"
    " bw_usage INTEGER NOT NULL DEFAULT 0, calls_usage INTEGER NOT NULL DEFAULT 0,"
    " asac INTEGER NOT NULL DEFAULT 0, directional INTEGER NOT NULL DEFAULT 0,"
    " max_in_bw INTEGER NOT NULL DEFAULT 0, max_out_bw INTEGER NOT NULL DEFAULT 0,"
    " max_in_calls INTEGER NOT NULL DEFAULT 0, max_out_calls INTEGER NOT NULL DEFAULT 0,"
    " in_bw_usage INTEGER NOT NULL DEFAULT 0, out_bw_usage INTEGER NOT NULL DEFAULT 0,"
    " in_calls_usage INTEGER NOT NULL DEFAULT 0, out_calls_usage INTEGER NOT NULL DEFAULT 0,"
    " codec_allow INTEGER NOT NULL DEFAULT -1, video_codec_allow INTEGER NOT NULL DEFAULT -1,"
    " max_video_bw INTEGER NOT NULL DEFAULT 240000000, low_threshold INTEGER NOT NULL DEFAULT 0,"
    " high_threshold INTEGER NOT NULL DEFAULT 0, threshold_alarm INTEGER NOT NULL DEFAULT 0,"
    " alarm_state INTEGER NOT NULL DEFAULT 0, transport_overhead INTEGER NOT NULL DEFAULT 0,"
    " use_tias INTEGER NOT NULL DEFAULT 0, asac_preemption INTEGER NOT NULL DEFAULT 0,"
    " counting INTEGER NOT NULL DEFAULT 0, same_direction INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS ndm_resv(id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL DEFAULT '',"
    " call_identity TEXT NOT NULL DEFAULT '', side INTEGER NOT NULL DEFAULT 0, dn TEXT NOT NULL DEFAULT '',"
    " ip TEXT NOT NULL DEFAULT '', ssdn TEXT NOT NULL DEFAULT '', oline TEXT NOT NULL DEFAULT '',"
    " inactive_oline TEXT NOT NULL DEFAULT '', sent_inactive INTEGER NOT NULL DEFAULT 0,"
    " group_id INTEGER NOT NULL DEFAULT 0, groups TEXT NOT NULL DEFAULT '0,0,0,0',"
    " bw0 INTEGER NOT NULL DEFAULT 0, bw1 INTEGER NOT NULL DEFAULT 0, bw2 INTEGER NOT NULL DEFAULT 0,"
    " flags INTEGER NOT NULL DEFAULT 0, established INTEGER NOT NULL DEFAULT 0,"
    " call_state INTEGER NOT NULL DEFAULT -1, precedence INTEGER NOT NULL DEFAULT -1,"
    " call_type INTEGER NOT NULL DEFAULT -1, direction INTEGER NOT NULL DEFAULT 0,"
    " net_domain TEXT NOT NULL DEFAULT '', prec_domain TEXT NOT NULL DEFAULT '',"
    " ctx_name BLOB, ctx_type INTEGER NOT NULL DEFAULT 0, preempting_id INTEGER NOT NULL DEFAULT 0,"
    " source_id INTEGER NOT NULL DEFAULT 0, video_streams INTEGER NOT NULL DEFAULT 0,"
    " start_time INTEGER NOT NULL DEFAULT 0, max_h264 INTEGER NOT NULL DEFAULT -2,"
    " last_active INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS ndm_resv_oline ON ndm_resv(oline);"
    "CREATE INDEX IF NOT EXISTS ndm_resv_inactive_oline ON ndm_resv(inactive_oline);"
    "CREATE TABLE IF NOT EXISTS ndm_call_data(res_a INTEGER NOT NULL, res_b INTEGER NOT NULL,"
    " bw0 INTEGER NOT NULL, bw1 INTEGER NOT NULL, bw2 INTEGER NOT NULL, policies TEXT NOT NULL,"
    " not_affected TEXT NOT NULL, max_h264 INTEGER NOT NULL DEFAULT -2, max_video_bw INTEGER NOT NULL DEFAULT 0,"
    " active INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(res_a, res_b));";

// An address as network-order bytes (4 or 16); empty when it is no address.
std::string addressBytes(const std::string& text)
{
    unsigned char b[16];
    if (inet_pton(AF_INET, text.c_str(), b) == 1)
        return std::string(reinterpret_cast<char*>(b), 4);
    if (inet_pton(AF_INET6, text.c_str(), b) == 1)
        return std::string(reinterpret_cast<char*>(b), 16);
    return {};
}

// True when the first bits of both addresses agree. Whole bytes are compared first, then the
// leftover bits under a mask. Different lengths (mixed families) and a prefix longer than the
// address never match; zero bits match any address of the same length.
bool prefixMatches(const std::string& addr, const std::string& net, int bits)
{
    if (addr.size() != net.size() || bits < 0 || bits > static_cast<int>(addr.size() * 8))
        return false;
    const int whole = bits / 8;
    if (std::memcmp(addr.data(), net.data(), static_cast<std::size_t>(whole)) != 0)
        return false;
    const int rest = bits % 8;
    if (rest == 0)
        return true;
    // For a /20 prefix, whole is 2 and rest is 4, so the mask is 0xF0 and the upper half of the
    // third byte is compared. With rest 0 the function has already returned, which keeps a /32 or
    // /128 from reading past the last byte.
    const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (static_cast<unsigned char>(addr[static_cast<std::size_t>(whole)]) & mask) ==
           (static_cast<unsigned char>(net[static_cast<std::size_t>(whole)]) & mask);
}

// The inverse of rdalSplitInts: {3,2,0} becomes "3,2,0", with no trailing comma, and n of 0 gives
// an empty text.
std::string joinInts(const int32_t* v, int n)
{
    std::ostringstream o;
    for (int i = 0; i < n; ++i)
        o << (i ? "," : "") << v[i];
    return o.str();
}
} // namespace

// Parses n comma-separated integers; false when the text holds another count.
bool rdalSplitInts(const std::string& text, int32_t* v, int n)
{
    // With n of 3, "4,5,6" fills v and returns true, while "4,5", "4,5,6,7" and "4,x,6" return
    // false. Values parsed before the failure are already in v, so a caller must not use v after
    // false.
    std::istringstream in(text);
    std::string part;
    int i = 0;
    while (std::getline(in, part, ','))
    {
        if (i >= n)
            return false;
        char* end = nullptr;
        const long x = std::strtol(part.c_str(), &end, 10);
        // Rejects an empty item, where strtol consumes nothing, and an item with trailing
        // characters such as "12a".
        if (end == part.c_str() || *end != '\0')
            return false;
        v[i++] = static_cast<int32_t>(x);
    }
    return i == n;
}

std::string rdalJoinInts(const int32_t* v, int n) { return joinInts(v, n); }

namespace
{
// Columns added to a table after files were written without them: each is
// added (with its default) to a file that lacks it, once per connection.
struct sAddedColumn
{
    const char* m_table;
    const char* m_column;
    // The complete statement, run as it stands. Its default must agree with the one in kSchema, so
    // that upgraded and new files give the same value for rows that don't set the column.
    const char* m_add;
};
// CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a column newly put into kSchema
// also needs an entry here to reach files already written.
constexpr sAddedColumn kAddedColumns[] = {
    {"rdal_cac_policy", "same_direction",
     "ALTER TABLE rdal_cac_policy ADD COLUMN same_direction INTEGER NOT NULL DEFAULT 0"},
};

// A file written before a column has the table without it (a server's
// tables are made whole).
bool hasColumn(DAL::cDalConnection* db, const char* table, const char* column)
{
    DAL::cDalNodeStmt st(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    return st.bind(table, column) && st.step() == DAL::eDalRow::ROW;
}

// False when a column is still missing (the file could not be changed now:
// tried again at the next use).
bool addMissingColumns(DAL::cDalConnection* db)
{
    bool complete = true;
    // The column is looked up again after a failed ALTER because another connection may have added
    // it between the check and the change; that counts as present. The loop goes on after a
    // failure, so one blocked column does not hold back the others.
    for (const sAddedColumn& c : kAddedColumns)
        if (!hasColumn(db, c.m_table, c.m_column) && !db->execute(c.m_add))
            complete = hasColumn(db, c.m_table, c.m_column) && complete;
    return complete;
}

// Every row of the statement handed to row; false when a step fails.
template <typename tRow>
bool eachRow(DAL::cDalNodeStmt& st, tRow&& row)
{
    // Separates the normal end of the rows from a failed step. Callers that collect ids depend on
    // this to report a failure instead of passing off a partial list as complete.
    for (;;)
    {
        const DAL::eDalRow s = st.step();
        if (s != DAL::eDalRow::ROW)
            return s == DAL::eDalRow::DONE;
        row();
    }
}
} // namespace

// The connection the rest of this code uses, or null when there is none. A file that could not be
// completed is still returned, so statements that don't name the missing column can go on working.
DAL::cDalConnection* rdalConnection()
{
    DAL::cDalConnection* db = DAL::dalNodeConnection(kSchema);
    if (db == nullptr || db->engine() != DAL::eDalEngine::SQLITE)
        return db;
    // The connections of this thread whose file has every added column.
    thread_local std::vector<std::pair<const DAL::cDalConnection*, std::string>> tCompleted;
    // The path is part of the key because the same connection address may later stand for another
    // file, for example after the database path changes. That file then gets its own check.
    const std::string& path = DAL::dalNodeFile(db);
    for (const auto& done : tCompleted)
        if (done.first == db && done.second == path)
            return db;
    // Remembered only after success, so a file that was locked this time is checked again on the
    // next call.
    if (addMissingColumns(db))
        tCompleted.emplace_back(db, path);
    return db;
}

// Adds up the bandwidth kinds that charge this policy at one level. With m_bw {64, 384, 0} and
// policy 7 set at level 0 for kinds 0 and 1, the result is 448. Id 0 marks an empty slot and uses
// nothing.
int32_t sCacCallData::bwUsedOn(int32_t policyId, int level) const
{
    int32_t sum = 0;
    for (int k = 0; k < 3; ++k)
        if (policyId != 0 && m_policyIds[k][level] == policyId)
            sum += m_bw[k];
    return sum;
}

// Gives the use at the lowest level where it is not zero, and does not add levels together. A
// policy found at levels 0 and 1 is therefore not counted twice.
int32_t sCacCallData::bwUsedOn(int32_t policyId) const
{
    for (int level = 0; level < RDAL_MAX_LEVELS; ++level)
    {
        const int32_t used = bwUsedOn(policyId, level);
        if (used != 0)
            return used;
    }
    return 0;
}

// Unused slots of the list hold 0, so id 0 is ruled out first; otherwise it would match the
// filler.
bool sCacCallData::isNotAffected(int32_t policyId) const
{
    return policyId != 0 && std::find(std::begin(m_notAffected), std::end(m_notAffected), policyId) != std::end(m_notAffected);
}

int rdalSeedCacGroup(const sCacGroup& g)
{
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    // A group seeded again replaces the one of its id, in one transaction.
    const bool written = DAL::dalNodeWrite(db, [&] {
        // The id is the primary key, so the old row has to go before the insert. Both statements
        // share the transaction: if the insert fails, the old group is kept.
        DAL::cDalNodeStmt old(db, "DELETE FROM rdal_cac_group WHERE id = ?1");
        DAL::cDalNodeStmt st(db, "INSERT INTO rdal_cac_group(id, name, parent_id, rep_ep) VALUES(?1, ?2, ?3, ?4)");
        return old.bind(static_cast<int>(g.m_id)) && old.run() &&
               st.bind(static_cast<int>(g.m_id), g.m_name, static_cast<int>(g.m_parentId), static_cast<int>(g.m_repEp)) &&
               st.run();
    });
    return written ? 0 : RDAL_FAILURE;
}

// Adds a member by address prefix, by SSDN, or by both. It fails when neither is given or when the
// address text does not parse. Unlike groups and policies, members are appended, so seeding the
// same one twice leaves two rows.
int rdalSeedCacGroupMember(int32_t groupId, const std::string& address, int prefixLen, const std::string& ssdn)
{
    DAL::cDalConnection* db = rdalConnection();
    const std::string bytes = addressBytes(address);
    if (db == nullptr || (!address.empty() && bytes.empty()) || (address.empty() && ssdn.empty()))
        return RDAL_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rdal_cac_group_member(group_id, prefix_len, ssdn, address) VALUES(?1, ?2, ?3, ?4)");
    // The address is the fourth parameter because it is bound on its own as a blob, after the
    // first three. A member with just an SSDN binds zero bytes, and so never matches the length
    // filter of the address search.
    const bool bound = st.bind(static_cast<int>(groupId), prefixLen, ssdn) && st.bindBlob(4, bytes.data(), bytes.size());
    return bound && st.run() ? 0 : RDAL_FAILURE;
}

int rdalSeedCacPolicy(const sCacPolicyRow& p)
{
    DAL::cDalConnection* db = rdalConnection();
    // The level is later used as an index into arrays of RDAL_MAX_LEVELS entries, so a level
    // outside that range is refused before anything is written.
    if (db == nullptr || p.m_level < 0 || p.m_level >= RDAL_MAX_LEVELS)
        return RDAL_FAILURE;
    auto i = [](int32_t v) { return static_cast<int>(v); };
    auto b = [](bool v) { return v ? 1 : 0; };
    // A policy seeded again replaces the one of its id, its usages and alarm
    // back at their defaults, in one transaction.
    const bool written = DAL::dalNodeWrite(db, [&] {
        DAL::cDalNodeStmt old(db, "DELETE FROM rdal_cac_policy WHERE id = ?1");
        DAL::cDalNodeStmt st(db,
                             "INSERT INTO rdal_cac_policy(id, name, group_a, group_b, level, type, limit_type,"
                             " option_flag, bw_limit, calls_limit, codec_allow, video_codec_allow, max_video_bw, asac,"
                             " directional, max_in_bw, max_out_bw, max_in_calls, max_out_calls, low_threshold,"
                             " high_threshold, threshold_alarm, transport_overhead, use_tias, asac_preemption,"
                             " counting, same_direction)"
                             " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18,"
                             " ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)");
        // The values are bound by position, so their order must follow the column list above, 27
        // in each. A new column has to be added at the same place in the column list, the
        // placeholders and this call.
        return old.bind(i(p.m_id)) && old.run() &&
               st.bind(i(p.m_id), p.m_name, i(p.m_groupA), i(p.m_groupB), i(p.m_level), i(p.m_type),
                       i(p.m_limitType), i(p.m_optionFlag), i(p.m_bwLimit), i(p.m_callsLimit), i(p.m_codecAllow),
                       i(p.m_videoCodecAllow), i(p.m_maxVideoCodecBw), b(p.m_asac), b(p.m_directional),
                       i(p.m_maxInBw), i(p.m_maxOutBw), i(p.m_maxInCalls), i(p.m_maxOutCalls), i(p.m_lowThreshold),
                       i(p.m_highThreshold), b(p.m_thresholdAlarm), i(p.m_transportOverhead), b(p.m_useTias),
                       b(p.m_asacPreemption), b(p.m_counting), b(p.m_sameDirection)) &&
               st.run();
    });
    return written ? 0 : RDAL_FAILURE;
}

int rdalClearCac()
{
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    // Reservations and call data refer to groups and policies by id, so the five tables are
    // emptied in one transaction. No reader then finds call data charged to policies that are
    // already gone.
    const bool cleared = DAL::dalNodeWrite(db, [db] {
        return db->execute("DELETE FROM rdal_cac_group; DELETE FROM rdal_cac_group_member;"
                           " DELETE FROM rdal_cac_policy; DELETE FROM ndm_resv; DELETE FROM ndm_call_data");
    });
    return cleared ? 0 : RDAL_FAILURE;
}

// Finds the group of an endpoint by SSDN and by address prefix, with prioritize deciding which is
// tried first. groupId is written when a member matches and otherwise keeps the caller's value.
int RdalPolicyDataModifier::findCACGroupId(bool prioritize, const std::string& ip, const std::string& /*dn*/,
                                           const std::string& ssdn, int32_t& groupId)
{
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    auto bySsdn = [&](int32_t& out) {
        if (ssdn.empty())
            return false;
        DAL::cDalNodeStmt st(db, "SELECT group_id FROM rdal_cac_group_member WHERE ssdn = ?1 ORDER BY rowid LIMIT 1");
        if (!st.bind(ssdn) || st.step() != DAL::eDalRow::ROW)
            return false;
        out = st.columnInt(0);
        return true;
    };
    if (prioritize && bySsdn(groupId))
        return 0;
    const std::string addr = addressBytes(ip);
    if (!addr.empty())
    {
        DAL::cDalNodeStmt st(db, "SELECT group_id, address, prefix_len FROM rdal_cac_group_member"
                                 " WHERE length(address) = ?1 ORDER BY prefix_len DESC, rowid");
        if (st.bind(static_cast<int>(addr.size())))
            while (st.step() == DAL::eDalRow::ROW)
            {
                if (!st.columnIsNull(1) && prefixMatches(addr, std::string(st.columnBlob(1)), st.columnInt(2)))
                {
                    groupId = st.columnInt(0);
                    return 0;
                }
            }
    }
    // With prioritize set, the SSDN was already looked up above and is not asked again.
    return !prioritize && bySsdn(groupId) ? 0 : RDAL_NOT_FOUND;
}

// Fills groups with the group itself, then its parent and so on upwards, with zeros after the top.
// A chain of 3, 2, 1 gives {3,2,1,0}. A hierarchy deeper than the array is cut off at its upper
// end.
int RdalPolicyDataModifier::findParentCACGroups(int32_t groupId, int32_t (&groups)[RDAL_MAX_GROUP_DEPTH])
{
    std::fill(std::begin(groups), std::end(groups), 0);
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    int32_t at = groupId;
    for (int level = 0; level < RDAL_MAX_GROUP_DEPTH && at != 0; ++level)
    {
        DAL::cDalNodeStmt st(db, "SELECT parent_id FROM rdal_cac_group WHERE id = ?1");
        // An unknown starting group is an error, but a parent id without a row just ends the
        // chain, and the groups gathered so far are still good.
        if (!st.bind(static_cast<int>(at)) || st.step() != DAL::eDalRow::ROW)
            return level == 0 ? RDAL_NOT_FOUND : 0;
        groups[level] = at;
        const int32_t parent = st.columnInt(0);
        // A loop in the hierarchy ends it.
        if (std::find(std::begin(groups), std::end(groups), parent) != std::end(groups))
            break;
        // A parent of 0 usually ends the walk at the check above, since 0 is found among the
        // unfilled slots. When the last slot has just been filled, the loop condition ends it
        // instead.
        at = parent;
    }
    return 0;
}

int RdalPolicyDataModifier::retrieveRepresentativeEP(const int32_t (&groups)[RDAL_MAX_GROUP_DEPTH], int32_t& repEp)
{
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    // Walks from the nearest group upwards and takes the first representative found. A negative
    // rep_ep means the group has none, while 0 is a valid one. A group whose row is missing is
    // passed over.
    for (int32_t g : groups)
    {
        if (g == 0)
            break;
        DAL::cDalNodeStmt st(db, "SELECT rep_ep FROM rdal_cac_group WHERE id = ?1");
        if (st.bind(static_cast<int>(g)) && st.step() == DAL::eDalRow::ROW && st.columnInt(0) >= 0)
        {
            repEp = st.columnInt(0);
            return 0;
        }
    }
    return RDAL_NOT_FOUND;
}

// Collects the policies that bind a call between two endpoints, given the group chains from
// findParentCACGroups. ids is indexed by level and then by bandwidth kind, the reverse of
// m_policyIds in the call data, and 0 means no policy.
int RdalPolicyDataModifier::getInvolvedPolicyIds(const int32_t (&a)[RDAL_MAX_GROUP_DEPTH],
                                                 const int32_t (&b)[RDAL_MAX_GROUP_DEPTH], int32_t& levels,
                                                 int32_t (&levelData)[RDAL_MAX_LEVELS], int32_t (&ids)[RDAL_MAX_LEVELS][3])
{
    levels = 0;
    std::fill(std::begin(levelData), std::end(levelData), 0);
    for (auto& row : ids)
        std::fill(std::begin(row), std::end(row), 0);
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT id, level, type, group_a, group_b FROM rdal_cac_policy ORDER BY level, id");
    // Zero fills the unused end of a chain, so it must not count as a group; otherwise a policy
    // with group 0 would bind nearly every call.
    auto inList = [](const int32_t (&list)[RDAL_MAX_GROUP_DEPTH], int32_t g) {
        return g != 0 && std::find(std::begin(list), std::end(list), g) != std::end(list);
    };
    while (st.step() == DAL::eDalRow::ROW)
    {
        const int32_t id = st.columnInt(0), level = st.columnInt(1), type = st.columnInt(2);
        const int32_t ga = st.columnInt(3), gb = st.columnInt(4);
        if (level < 0 || level >= RDAL_MAX_LEVELS)
            continue;
        // The pair is tried both ways round, because a policy's groups have no fixed side. With
        // chains {3,2,1,0} and {4,0,0,0}, a policy between 4 and 1 matches through the second
        // half.
        if (!((inList(a, ga) && inList(b, gb)) || (inList(a, gb) && inList(b, ga))))
            continue;
        // A policy between a group and itself binds only calls that stay
        // in that group; calls crossing it are bound by inter-group ones.
        for (int col = 0; col < 3; ++col)
            if ((type & (1 << col)) != 0 && ids[level][col] == 0)
                ids[level][col] = id;
        // One more than the highest level that matched, not a count of matches: a single policy at
        // level 2 gives 3, with empty rows for levels 0 and 1.
        levels = std::max(levels, level + 1);
    }
    return 0;
}

// The caller sets m_policyId and the rest is filled from the policy's row. On failure the entry is
// left as it was.
int RdalPolicyDataModifier::readPolicyLimitEntry(sCACPolicyBWLimit& e)
{
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT group_a, group_b, asac_preemption, counting, same_direction FROM rdal_cac_policy"
                             " WHERE id = ?1");
    if (!st.bind(static_cast<int>(e.m_policyId)) || st.step() != DAL::eDalRow::ROW)
        return RDAL_NOT_FOUND;
    e.m_groupA = st.columnInt(0);
    // A policy within one group is reported with a second group of 0, so 3 and 3 become 3 and 0.
    e.m_groupB = st.columnInt(1) == e.m_groupA ? 0 : st.columnInt(1);
    // Taken from the asac_preemption column and not from asac, so a policy seeded with just m_asac
    // set reads back false here.
    e.m_asac = st.columnInt(2) != 0;
    e.m_counting = st.columnInt(3) != 0;
    e.m_sameDirection = st.columnInt(4) != 0;
    return 0;
}

int RdalPolicyDataModifier::readCacGroupData(int32_t groupId, std::string& name)
{
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT name FROM rdal_cac_group WHERE id = ?1");
    if (!st.bind(static_cast<int>(groupId)) || st.step() != DAL::eDalRow::ROW)
        return RDAL_NOT_FOUND;
    name = st.columnString(0);
    return 0;
}

// Reads the current row of a call-data statement (the columns of RdalCac.h).
bool rdalReadCallData(const DAL::cDalNodeStmt& s, sCacCallData& c)
{
    // The column numbers are fixed, so a query passed in must select res_a, res_b, bw0 to bw2,
    // policies, not_affected, max_h264, max_video_bw and active in that order. When false is
    // returned, c may be partly filled.
    c.m_resIdA = s.columnInt64(0);
    c.m_resIdB = s.columnInt64(1);
    for (int k = 0; k < 3; ++k)
        c.m_bw[k] = s.columnInt(2 + k);
    c.m_maxH264Profile = s.columnInt(7);
    c.m_maxVideoCodecBw = s.columnInt(8);
    c.m_active = s.columnInt(9) != 0;
    return !s.columnIsNull(5) && !s.columnIsNull(6) &&
           rdalSplitInts(s.columnString(5), &c.m_policyIds[0][0], 3 * RDAL_MAX_LEVELS) &&
           rdalSplitInts(s.columnString(6), c.m_notAffected, RDAL_MAX_LEVELS);
}

// Counts the calls in which the reservation is on either side, and copies them out when list is
// given. No connection, id 0 and a failed bind all give 0, so the result cannot tell a failure
// from no calls.
int RdalPolicyDataModifier::getCallDataCount(int64_t resId, std::vector<sCacCallData>* list)
{
    DAL::cDalConnection* db = rdalConnection();
    if (list != nullptr)
        list->clear();
    if (db == nullptr || resId == 0)
        return 0;
    DAL::cDalNodeStmt st(db, "SELECT res_a, res_b, bw0, bw1, bw2, policies, not_affected, max_h264, max_video_bw,"
                             " active FROM ndm_call_data WHERE res_a = ?1 OR res_b = ?1 ORDER BY res_a, res_b");
    if (!st.bind(static_cast<int64_t>(resId)))
        return 0;
    int n = 0;
    while (st.step() == DAL::eDalRow::ROW)
    {
        sCacCallData c;
        // A row whose lists don't parse is left out of both the count and the list, which keeps
        // the two equal.
        if (!rdalReadCallData(st, c))
            continue;
        ++n;
        if (list != nullptr)
            list->push_back(c);
    }
    return n;
}

// Looks at the other calls of reservation x that use this policy, leaving out the call between x
// and y. If x has calls using 80 with y, 64 with a second party and 24 with a third, count is 2
// and the result is 64.
int32_t RdalPolicyDataModifier::getMaxBandwidthAndNumCalls(int32_t policyId, int64_t x, int64_t y, long long& count)
{
    count = 0;
    std::vector<sCacCallData> calls;
    getCallDataCount(x, &calls);
    int32_t best = 0;
    for (const sCacCallData& c : calls)
    {
        const bool same = (c.m_resIdA == x && c.m_resIdB == y) || (c.m_resIdA == y && c.m_resIdB == x);
        const int32_t used = c.bwUsedOn(policyId);
        if (same || used == 0 || c.isNotAffected(policyId))
            continue;
        ++count;
        best = std::max(best, used);
    }
    return best;
}

namespace
{
// Runs a query whose single parameter is the time limit and whose first column is an id. After a
// failure, ids may hold the rows read before it.
int idsOf(const char* sql, uint32_t before, std::vector<int64_t>& ids)
{
    ids.clear();
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    DAL::cDalNodeStmt st(db, sql);
    // Widened to 64 bits so that a limit above 2147483647 stays positive in the comparison.
    if (!st.bind(static_cast<int64_t>(before)))
        return RDAL_FAILURE;
    return eachRow(st, [&] { ids.push_back(st.columnInt64(0)); }) ? 0 : RDAL_FAILURE;
}
} // namespace

namespace
{
// True when the node's context store says the named context does not exist
// (not when it cannot be asked: busy, or a record that names no context).
bool callContextGone(std::string_view name, int32_t type)
{
    if (type == 0 || name.empty() || name.find_first_not_of('\0') == std::string_view::npos)
        return false;
    // A one-byte buffer: a record that exists answers "too small".
    char byte = 0;
    void* data = &byte;
    int length = 1;
    if (VytCtxGetContext(name.data(), static_cast<int>(name.size()), type, &length, &data) == 0)
        return false;
    // Just the "no such entry" error counts as gone. Any other error, such as a buffer that is too
    // small or a busy store, leaves the call presumed alive, so its reservation is not reported by
    // mistake.
    return ___VytErrno == VYT_ENOENT;
}
} // namespace

// Works in two ways. Without goneCalls it lists reservations last active before the limit; with it
// the limit is ignored, and the context store is asked about each reservation that has a context
// type.
int RdalPolicyDataModifier::getExpiredReservations(uint32_t before, std::vector<int64_t>& ids, bool goneCalls,
                                                   bool /*unused*/)
{
    if (!goneCalls)
        return idsOf("SELECT id FROM ndm_resv WHERE last_active < ?1 ORDER BY id", before, ids);
    ids.clear();
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT id, ctx_name, ctx_type FROM ndm_resv WHERE ctx_type != 0 ORDER BY id");
    return eachRow(st, [&] {
               if (callContextGone(st.columnBlob(1), st.columnInt(2)))
                   ids.push_back(st.columnInt64(0));
           })
               ? 0
               : RDAL_FAILURE;
}

// Returns 0 when the reservation exists and its call context is gone. RDAL_NOT_FOUND covers both
// an unknown reservation and one whose context still exists or could not be checked.
int RdalPolicyDataModifier::getReservationOfGoneCall(int64_t resId)
{
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT ctx_name, ctx_type FROM ndm_resv WHERE id = ?1");
    if (!st.bind(resId) || st.step() != DAL::eDalRow::ROW)
        return RDAL_NOT_FOUND;
    return callContextGone(st.columnBlob(0), st.columnInt(1)) ? 0 : RDAL_NOT_FOUND;
}

// Lists call data where at least one of the two reservations no longer has a row. The return value
// is the size of the list, and 0 also stands for no connection.
int RdalPolicyDataModifier::getOrphanCallData(std::vector<sCacCallData>& list)
{
    list.clear();
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return 0;
    DAL::cDalNodeStmt st(db, "SELECT res_a, res_b, bw0, bw1, bw2, policies, not_affected, max_h264, max_video_bw,"
                             " active FROM ndm_call_data c WHERE NOT EXISTS (SELECT 1 FROM ndm_resv r WHERE r.id = c.res_a)"
                             " OR NOT EXISTS (SELECT 1 FROM ndm_resv r WHERE r.id = c.res_b) ORDER BY res_a, res_b");
    while (st.step() == DAL::eDalRow::ROW)
    {
        sCacCallData c;
        if (rdalReadCallData(st, c))
            list.push_back(c);
    }
    return static_cast<int>(list.size());
}

// Finds policies that still show usage although no call data charges them. If policy 7 has a
// bw_usage of 64 and no readable call row carries it with a bandwidth other than zero, 7 is
// listed.
int RdalPolicyDataModifier::getUnloadedPoliciesInUse(std::vector<int32_t>& ids)
{
    ids.clear();
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    std::vector<int32_t> loaded;
    {
        DAL::cDalNodeStmt st(db, "SELECT res_a, res_b, bw0, bw1, bw2, policies, not_affected, max_h264, max_video_bw,"
                                 " active FROM ndm_call_data");
        while (st.step() == DAL::eDalRow::ROW)
        {
            sCacCallData c;
            if (!rdalReadCallData(st, c))
                continue;
            // A policy counts as loaded by a call just where the matching bandwidth kind is not
            // zero; an id with zero bandwidth does not keep it off the list.
            for (int kind = 0; kind < 3; ++kind)
                for (int level = 0; level < RDAL_MAX_LEVELS; ++level)
                    if (c.m_policyIds[kind][level] != 0 && c.m_bw[kind] != 0)
                        loaded.push_back(c.m_policyIds[kind][level]);
        }
    }
    DAL::cDalNodeStmt st(db, "SELECT id FROM rdal_cac_policy WHERE bw_usage != 0 OR calls_usage != 0 OR in_bw_usage != 0"
                             " OR out_bw_usage != 0 OR in_calls_usage != 0 OR out_calls_usage != 0 ORDER BY id");
    return eachRow(st, [&] {
               const int32_t id = st.columnInt(0);
               if (std::find(loaded.begin(), loaded.end(), id) == loaded.end())
                   ids.push_back(id);
           })
               ? 0
               : RDAL_FAILURE;
}

// Picks side 1 reservations that are not yet established and were last active strictly before the
// limit; one active exactly at the limit is left out.
int RdalPolicyDataModifier::getAlertingReservations(uint32_t before, std::vector<int64_t>& ids)
{
    return idsOf("SELECT id FROM ndm_resv WHERE side = 1 AND established = 0 AND last_active < ?1 ORDER BY id", before, ids);
}

int RdalPolicyDataModifier::listReservationIds(std::vector<int64_t>& ids)
{
    ids.clear();
    DAL::cDalConnection* db = rdalConnection();
    if (db == nullptr)
        return RDAL_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT id FROM ndm_resv ORDER BY id");
    // A failed step is reported as RDAL_FAILURE, so an empty list with a result of 0 means there
    // are no reservations.
    return eachRow(st, [&] { ids.push_back(st.columnInt64(0)); }) ? 0 : RDAL_FAILURE;
}
} // namespace RDAL
