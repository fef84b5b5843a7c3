// Hunt-group members in the node database: which groups a DN belongs to, its
// attendant flag per group and its terminal status word.
#include "MlhgTbl.h"

#include "DalNodeDb.h"

#include <cstdio>
#include <cstring>

namespace MLHG
{
namespace
{
// Keeps hunt-group membership, the terminal status of each member and the post-call timer of each
// group in three tables. The attendant flag, entry text and make-busy flag belong to a pair of
// pilot and member, while the status word belongs to the member alone and so is shared by all its
// groups. List and detail queries cut DNs to 30 characters, whereas the seeding calls refuse
// longer ones. getAgentStatus builds on getAgentDetails, and the status for one pilot combines the
// shared word with that group's own flag.
const char* const kMemberSchema =
    "CREATE TABLE IF NOT EXISTS mlhg_member(pilot_dn TEXT NOT NULL, member_dn TEXT NOT NULL,"
    " attendant INTEGER NOT NULL DEFAULT 0, info_text TEXT NOT NULL DEFAULT '',"
    " make_busy INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(pilot_dn, member_dn));"
    "CREATE TABLE IF NOT EXISTS mlhg_terminal(member_dn TEXT PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS mlhg_group_timer(pilot_dn TEXT PRIMARY KEY, post_call_timer INTEGER NOT NULL DEFAULT 0)";

DAL::cDalConnection* memberConnection() { return DAL::dalNodeConnection(kMemberSchema); }

// A member as the tables key it: its first 30 characters.
std::string memberKey(const char* dn) { return dn != nullptr ? std::string(dn, ::strnlen(dn, MLHG_PILOT_SIZE - 1)) : ""; }

// Used where a DN is stored or must match exactly: 30 characters pass and 31 are refused, so a
// stored key always fits a buffer of MLHG_PILOT_SIZE with its terminator.
bool validMemberDn(const char* dn)
{
    return dn != nullptr && *dn != '\0' && std::strlen(dn) < static_cast<std::size_t>(MLHG_PILOT_SIZE);
}
} // namespace

int MlhgTblModifier::getMlhgList(const char* dn, std::list<std::string>& pilots, int& count)
{
    // Cleared before any check, so a refused call leaves an empty list and not the caller's old
    // one.
    pilots.clear();
    count = 0;
    const std::string member = memberKey(dn);
    if (member.empty()) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = memberConnection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT pilot_dn FROM mlhg_member WHERE member_dn = ?1 ORDER BY pilot_dn",
                     DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(member.c_str())) return MLHG_DB_FAILURE;
    for (;;)
    {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE) return MLHG_OK;
        // A failure in the middle leaves the pilots read so far in the list, with count matching
        // them; only MLHG_OK means that the list is complete.
        if (rc != DAL::eDalRow::ROW) return MLHG_DB_FAILURE;
        char pilot[MLHG_PILOT_SIZE];
        st.columnText(0, pilot);
        pilots.emplace_back(static_cast<const char*>(pilot));
        ++count;
    }
}

int MlhgTblModifier::getAgentList(const char* pilotDn, std::list<std::string>& agents, int& count)
{
    agents.clear();
    count = 0;
    const std::string pilot = memberKey(pilotDn);
    if (pilot.empty()) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = memberConnection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    // The rowid stands for the order of joining, since a new row normally gets a higher one than
    // those before it.
    DAL::cDalNodeStmt st(db, "SELECT member_dn FROM mlhg_member WHERE pilot_dn = ?1 ORDER BY rowid",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(pilot.c_str())) return MLHG_DB_FAILURE;
    for (;;)
    {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE) return MLHG_OK;
        if (rc != DAL::eDalRow::ROW) return MLHG_DB_FAILURE;
        char member[MLHG_PILOT_SIZE];
        st.columnText(0, member);
        agents.emplace_back(static_cast<const char*>(member));
        ++count;
    }
}

int MlhgTblModifier::getAgentDetails(const char* dn, MlhgTerminalData& data)
{
    // Zeroed before the argument check, so the caller sees an empty DN, no flag and status 0 on
    // every result but MLHG_OK.
    std::memset(&data, 0, sizeof data);
    const std::string member = memberKey(dn);
    if (member.empty()) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = memberConnection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    // A member has one row per group, and MAX folds them into one: flags 0, 1 and 0 give 1, an
    // attendant. The left join keeps members that have no status row, and COALESCE reads their
    // status as 0. GROUP BY matters too: without it the aggregates would return a row of nulls for
    // a DN in no group, and DONE would never report MLHG_NO_SUCH_GROUP.
    DAL::cDalNodeStmt st(db, "SELECT MAX(m.attendant), MAX(COALESCE(t.status, 0)) FROM mlhg_member m"
                         " LEFT JOIN mlhg_terminal t ON t.member_dn = m.member_dn WHERE m.member_dn = ?1"
                         " GROUP BY m.member_dn");
    if (!st.bind(member.c_str())) return MLHG_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
        std::snprintf(data.memberDn, sizeof data.memberDn, "%s", member.c_str());
        data.attendantFlag = st.columnInt(0) != 0 ? 1 : 0;
        data.status = static_cast<uint16_t>(st.columnInt(1));
        return MLHG_OK;
    case DAL::eDalRow::DONE: return MLHG_NO_SUCH_GROUP;
    default: return MLHG_DB_FAILURE;
    }
}

int MlhgTblModifier::getAgentStatus(const char* member, uint16_t& status)
{
    status = 0;
    MlhgTerminalData data;
    const int rc = getAgentDetails(member, data);
    // A caller that ignores the result reads 0 for a failure, the same as for a member with no
    // status bits set.
    if (rc == MLHG_OK)
        status = data.status;
    return rc;
}

int MlhgTblModifier::getMlhgInfoListPerAgent(const char* dn, std::list<sMlhgInfoPerAgent>& groups, int& count)
{
    groups.clear();
    count = 0;
    const std::string member = memberKey(dn);
    if (member.empty()) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = memberConnection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalNodeStmt st(db,
                         "SELECT pilot_dn, info_text, make_busy FROM mlhg_member WHERE member_dn = ?1 ORDER BY pilot_dn");
    if (!st.bind(member.c_str())) return MLHG_DB_FAILURE;
    for (;;)
    {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE) return MLHG_OK;
        if (rc != DAL::eDalRow::ROW) return MLHG_DB_FAILURE;
        sMlhgInfoPerAgent g{};
        st.columnText(0, g.pilotDn);
        st.columnText(1, g.text);
        g.makeBusy = st.columnInt(2) != 0;
        groups.push_back(g);
        ++count;
    }
}

int MlhgTblModifier::getAgentHMBStatusForSpecificPilot(const char* member, const char* pilot, uint16_t& status)
{
    status = 0;
    std::list<sMlhgInfoPerAgent> groups;
    int count = 0;
    const int rc = getMlhgInfoListPerAgent(member, groups, count);
    if (rc != MLHG_OK) return rc;
    // Cut to 30 characters like the stored pilots. A null or empty pilot gives an empty key, which
    // matches no seeded group and ends in MLHG_NO_SUCH_GROUP.
    const std::string wanted = memberKey(pilot);
    for (const sMlhgInfoPerAgent& g : groups)
        if (wanted == g.pilotDn)
        {
            uint16_t word = 0;
            getAgentStatus(member, word);
            // The group's flag replaces the make-busy bit of the shared word, and the other bits
            // pass through. A word of 0x0003 with the flag off gives 0x0001; a word of 0x0001 with
            // the flag on gives 0x0003.
            status = static_cast<uint16_t>(g.makeBusy ? (word | MLHG_HUNT_MAKE_BUSY) : (word & ~MLHG_HUNT_MAKE_BUSY));
            return MLHG_OK;
        }
    return MLHG_NO_SUCH_GROUP;
}

bool isMlhgMemberOfAnyGroup(const char* dn)
{
    // Checked here because getMlhgList would cut a longer DN and could answer for another one with
    // the same first 30 characters.
    if (!validMemberDn(dn)) return false;
    std::list<std::string> pilots;
    int count = 0;
    return MlhgTblModifier::getMlhgList(dn, pilots, count) == MLHG_OK && count > 0;
}

int mlhgSeedMember(const char* pilot, const char* member, bool attendant)
{
    if (!validMemberDn(pilot) || !validMemberDn(member)) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = memberConnection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    // Only the attendant flag changes for an existing member. Its entry text, make-busy flag and
    // rowid stay, so seeding it again does not move it in getAgentList.
    DAL::cDalNodeStmt st(db, "INSERT INTO mlhg_member(pilot_dn, member_dn, attendant) VALUES(?1, ?2, ?3)"
                         " ON CONFLICT(pilot_dn, member_dn) DO UPDATE SET attendant = ?3");
    if (!st.bind(pilot, member, attendant ? 1 : 0)) return MLHG_DB_FAILURE;
    return st.run() ? MLHG_OK : MLHG_DB_FAILURE;
}

int mlhgSetTerminalStatus(const char* member, uint16_t status)
{
    if (!validMemberDn(member)) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = memberConnection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    // Needs no membership: the word may be set before the member joins a group, but
    // getAgentDetails shows it only once a member row exists.
    DAL::cDalNodeStmt st(db, "INSERT INTO mlhg_terminal(member_dn, status) VALUES(?1, ?2)"
                             " ON CONFLICT(member_dn) DO UPDATE SET status = excluded.status");
    if (!st.bind(member, static_cast<int>(status))) return MLHG_DB_FAILURE;
    return st.run() ? MLHG_OK : MLHG_DB_FAILURE;
}
int mlhgSetMemberInfo(const char* pilot, const char* member, const char* text, bool makeBusy)
{
    if (!validMemberDn(pilot) || !validMemberDn(member) || text == nullptr ||
        std::strlen(text) >= static_cast<std::size_t>(MLHG_PILOT_SIZE))
        return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = memberConnection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    // An update only, so it never makes a member; mlhgSeedMember has to add the pair first for the
    // text and flag to be kept.
    DAL::cDalNodeStmt st(db, "UPDATE mlhg_member SET info_text = ?3, make_busy = ?4"
                             " WHERE pilot_dn = ?1 AND member_dn = ?2");
    if (!st.bind(pilot, member, text, makeBusy ? 1 : 0)) return MLHG_DB_FAILURE;
    return st.run() ? MLHG_OK : MLHG_DB_FAILURE;
}
int mlhgReadPostCallTimer(const char* pilot, int32_t& timer)
{
    timer = 0;
    if (!validMemberDn(pilot)) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = memberConnection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT post_call_timer FROM mlhg_group_timer WHERE pilot_dn = ?1");
    if (!st.bind(pilot)) return MLHG_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc == DAL::eDalRow::ROW)
        timer = st.columnInt(0);
    // No row is a normal answer: the timer stays 0 and the result is MLHG_OK, also for a pilot
    // that has no group.
    return rc == DAL::eDalRow::FAILED ? MLHG_DB_FAILURE : MLHG_OK;
}

int mlhgSeedPostCallTimer(const char* pilot, int32_t timer)
{
    if (!validMemberDn(pilot)) return MLHG_BAD_ARGUMENT;
    DAL::cDalConnection* db = memberConnection();
    if (db == nullptr) return MLHG_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO mlhg_group_timer(pilot_dn, post_call_timer) VALUES(?1, ?2)"
                             " ON CONFLICT(pilot_dn) DO UPDATE SET post_call_timer = excluded.post_call_timer");
    if (!st.bind(pilot, timer)) return MLHG_DB_FAILURE;
    return st.run() ? MLHG_OK : MLHG_DB_FAILURE;
}
} // namespace MLHG
