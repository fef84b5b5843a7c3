// The endpoint and alias writers of the translation data.
#include "XlaZoneTbl.h"

#include "DalStmt.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "XlaReturnCode.h"
#include "XlaDb.h"
#include "XlaStore.h"

#include <sqlite3.h>

#include <cstring>

namespace XLA
{
namespace
{
// Adds, changes, removes, registers and unregisters endpoints and their name aliases in SQLite
// tables, and answers two small queries about them. Apart from removeEndpoint, a writer validates
// its arguments, opens a cXlaWrite, runs its checks on that connection and then ends the write
// through zoneDone or finish. The writers share one set of results: 0 done, 1 endpoint or alias
// not there, 2 storage failure, 3 bad argument, 4 endpoint or alias already in use. Both register
// calls meet in zoneRegister, which first reads what is stored so that an unchanged registration
// writes little.
bool aliasTerminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// Every alias a text of 1 to 127 characters.
bool validAliases(const AliasList& aliases)
{
    // The count is checked before it bounds a loop or indexes kept, which has XLA_MAX_ALIASES
    // entries. A count of 0 passes, so an empty list is valid.
    if (aliases.count() < 0 || aliases.count() > XLA_MAX_ALIASES)
        return false;
    // The terminator must lie inside the array because the texts are later handed to strcmp, which
    // would otherwise read past the end.
    for (int32_t i = 0; i < aliases.count(); ++i)
        if (!aliasTerminated(aliases[i].m_text, sizeof aliases[i].m_text) || aliases[i].m_text[0] == '\0')
            return false;
    return true;
}

// 1 found, 0 not, -1 failure.
int endpointExists(sqlite3* db, uint32_t epId)
{
    // Selects a constant, since only the presence of a row matters. Callers must keep -1 apart
    // from 0: one is reported as result 2, the other as an unknown endpoint.
    DAL::cDalStmt st(db, "SELECT 1 FROM xla_endpoint WHERE ep_id = ?1", DAL::cDalStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(epId)))
        return -1;
    const DAL::cDalStmt::eStep rc = st.step();
    return rc == DAL::cDalStmt::STEP_ROW ? 1 : rc == DAL::cDalStmt::STEP_DONE ? 0 : -1;
}

// An alias of another endpoint among the list: 1 yes, 0 no, -1 failure.
int aliasTaken(sqlite3* db, uint32_t epId, const AliasList& aliases)
{
    // An alias the endpoint itself already holds does not count as taken. If "200" belongs to
    // endpoint 7, asking for 7 goes on to the next alias, while asking for 8 returns 1. The first
    // conflict or failure ends the search.
    for (int32_t i = 0; i < aliases.count(); ++i)
    {
        DAL::cDalStmt st(db, "SELECT ep_id FROM xla_alias WHERE alias = ?1 AND kind = ?2", DAL::cDalStmt::KEPT);
        if (!st.bind(aliases[i].m_text, static_cast<int>(XLA_ALIAS_KIND_NAME)))
            return -1;
        const DAL::cDalStmt::eStep rc = st.step();
        if (rc == DAL::cDalStmt::STEP_FAILED)
            return -1;
        if (rc == DAL::cDalStmt::STEP_ROW && static_cast<uint32_t>(st.columnInt64(0)) != epId)
            return 1;
    }
    return 0;
}

// INSERT OR REPLACE drops a conflicting row without an error, so aliasTaken has to run first in
// the same write; otherwise an alias could move silently from another endpoint to this one. Stops
// at the first failure and leaves it to the caller to finish the write as failed.
bool writeAliases(sqlite3* db, uint32_t epId, const AliasList& aliases)
{
    for (int32_t i = 0; i < aliases.count(); ++i)
    {
        DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_alias(alias, kind, ep_id) VALUES(?1, ?2, ?3)",
                         DAL::cDalStmt::KEPT);
        if (!st.bind(aliases[i].m_text, static_cast<int>(XLA_ALIAS_KIND_NAME), static_cast<int64_t>(epId)) ||
            !st.run())
            return false;
    }
    return true;
}

// The rows below are written only where a value differs (an unchanged row
// leaves its file without a new log frame).
bool writeTexts(sqlite3* db, uint32_t epId, const CMN::CharStr<100>& ivtgNd, const CMN::CharStr<30>& homeDn)
{
    DAL::cDalStmt st(db,
                     "INSERT INTO xla_endpoint_text(ep_id, ivtg_nd, default_home_dn) VALUES(?1, ?2, ?3)"
                     " ON CONFLICT(ep_id) DO UPDATE SET ivtg_nd = excluded.ivtg_nd,"
                     " default_home_dn = excluded.default_home_dn"
                     " WHERE ivtg_nd IS NOT excluded.ivtg_nd OR default_home_dn IS NOT excluded.default_home_dn",
                     DAL::cDalStmt::KEPT);
    return st.bind(static_cast<int64_t>(epId), ivtgNd.c_str(), homeDn.c_str()) && st.run();
}

// Sets only the registered flag; an existing row keeps its address of record, cluster node and
// time to live. IS NOT compares NULL as a value, so a stored NULL is replaced too, where <> would
// give NULL and skip the update.
bool writeRegistered(sqlite3* db, uint32_t epId, bool registered)
{
    DAL::cDalStmt st(db,
                     "INSERT INTO reg.xla_endpoint_reg(ep_id, registered) VALUES(?1, ?2)"
                     " ON CONFLICT(ep_id) DO UPDATE SET registered = excluded.registered"
                     " WHERE registered IS NOT excluded.registered",
                     DAL::cDalStmt::KEPT);
    return st.bind(static_cast<int64_t>(epId), registered ? 1 : 0) && st.run();
}

// The endpoint's name aliases become exactly the list: those it has with
// another spelling or not in the list go, those missing are added, those it
// already has are left as they are.
bool replaceNameAliases(sqlite3* db, uint32_t epId, const AliasList& aliases)
{
    // kept[i] marks list entries already stored with exactly the same bytes. What stays false
    // after the read loop is inserted at the end.
    bool kept[XLA_MAX_ALIASES] = {};
    DAL::cDalStmt current(db, "SELECT alias FROM xla_alias WHERE ep_id = ?1 AND kind = ?2", DAL::cDalStmt::KEPT);
    if (!current.bind(static_cast<int64_t>(epId), static_cast<int>(XLA_ALIAS_KIND_NAME)))
        return false;
    // At most as many as the endpoint may have; more fails the write.
    char stale[XLA_MAX_ALIASES][sizeof(Alias{}.m_text)];
    // The names to drop are collected first and deleted after the read, because changing a table
    // while a SELECT still walks over it leaves open which rows the SELECT returns.
    int32_t staleCount = 0;
    for (;;)
    {
        const DAL::cDalStmt::eStep rc = current.step();
        if (rc == DAL::cDalStmt::STEP_DONE)
            break;
        if (rc != DAL::cDalStmt::STEP_ROW)
            return false;
        char text[sizeof(Alias{}.m_text)];
        current.columnText(0, text);
        bool listed = false;
        // Stops at the first match, so of two equal entries in the list only the first is marked;
        // the second is written again by the insert loop, to the same endpoint.
        for (int32_t i = 0; i < aliases.count() && !listed; ++i)
            if (std::strcmp(aliases[i].m_text, text) == 0)
                listed = kept[i] = true;
        if (listed)
            continue;
        // Checked before the copy, so staleCount stays within the array.
        if (staleCount == XLA_MAX_ALIASES)
            return false;
        std::memcpy(stale[staleCount++], text, sizeof text);
    }
    // Ends the read before the same table is changed below.
    current.reset();
    // Deletes come before inserts. Stored {"100", "200"} with the list {"200", "300"} marks "200"
    // as kept, drops "100" here and adds "300" below. Were two spellings equal to the column, a
    // later delete of the old one would also take the new row.
    for (int32_t i = 0; i < staleCount; ++i)
    {
        DAL::cDalStmt drop(db, "DELETE FROM xla_alias WHERE alias = ?1 AND kind = ?2 AND ep_id = ?3",
                           DAL::cDalStmt::KEPT);
        if (!drop.bind(stale[i], static_cast<int>(XLA_ALIAS_KIND_NAME), static_cast<int64_t>(epId)) || !drop.run())
            return false;
    }
    for (int32_t i = 0; i < aliases.count(); ++i)
    {
        if (kept[i])
            continue;
        DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_alias(alias, kind, ep_id) VALUES(?1, ?2, ?3)",
                         DAL::cDalStmt::KEPT);
        if (!st.bind(aliases[i].m_text, static_cast<int>(XLA_ALIAS_KIND_NAME), static_cast<int64_t>(epId)) ||
            !st.run())
            return false;
    }
    return true;
}

// Ends the write and turns its outcome into a result: 0 only when finish reports 0, otherwise 2.
// Callers with a more precise result, such as 1 or 4, call finish(false) themselves and return
// their own code.
XlaTblReturnCode zoneDone(cXlaWrite& write, bool ok) { return write.finish(ok) == 0 ? 0 : 2; }

sqlite3* zonePrepared(cXlaWrite& write) { return write.db(); }

// Declared ahead because the register methods call it before its definition. The later unnamed
// namespace block is the same namespace within this source file.
XlaTblReturnCode zoneRegister(uint32_t epId, const EndpointData& data, const AliasList* aliases,
                              const CMN::CharStr<127>& aor, CMN::CharStr<100> ivtgNd, int32_t clusterNode,
                              int32_t timeToLive);
} // namespace

// Refuses an endpoint that exists or an alias held by another one, both with 4, and writes nothing
// in either case.
XlaTblReturnCode XlaZoneTblModifier::addEndpoint(const Endpoint& endpoint)
{
    // The id is stored and passed on as a signed 32-bit number, so 2147483648 and above is refused
    // before the casts below could turn it negative.
    if (endpoint.m_epId == 0 || endpoint.m_epId > INT32_MAX || !validAliases(endpoint.m_aliases))
        return 3;
    cXlaWrite write(xlaEndpointSchema());
    sqlite3* db = zonePrepared(write);
    if (db == nullptr)
        return 2;
    const int exists = endpointExists(db, endpoint.m_epId);
    // The aliases are looked up only for a new endpoint. Otherwise taken stays 0 and exists alone
    // decides the result.
    const int taken = exists == 0 ? aliasTaken(db, endpoint.m_epId, endpoint.m_aliases) : 0;
    if (exists < 0 || taken < 0)
        return zoneDone(write, false);
    if (exists == 1 || taken == 1)
    {
        write.finish(false);
        return 4;
    }
    // The && chain stops at the first writer that fails, and zoneDone then receives false for the
    // write as a whole.
    return zoneDone(write, xlaWriteEndpointRows(db, static_cast<int32_t>(endpoint.m_epId), endpoint.m_data) &&
                           writeRegistered(db, endpoint.m_epId, endpoint.m_data.m_registered) &&
                           writeAliases(db, endpoint.m_epId, endpoint.m_aliases) &&
                           xlaWriteEndpointRowFields(db, endpoint));
}

// Changes an endpoint that must already exist. Unlike addEndpoint it calls neither writeAliases
// nor writeRegistered, and it does not validate the alias list.
XlaTblReturnCode XlaZoneTblModifier::updateEndpoint(const Endpoint& endpoint)
{
    const uint32_t epId = endpoint.m_epId;
    if (epId == 0 || epId > INT32_MAX)
        return 3;
    cXlaWrite write(xlaEndpointSchema());
    sqlite3* db = zonePrepared(write);
    if (db == nullptr)
        return 2;
    const int exists = endpointExists(db, epId);
    if (exists != 1)
    {
        write.finish(false);
        // Keeps an unknown endpoint (1) apart from a failed look-up (2).
        return exists == 0 ? 1 : 2;
    }
    return zoneDone(write, xlaWriteEndpointRows(db, static_cast<int32_t>(epId), endpoint.m_data) &&
                           xlaWriteEndpointRowFields(db, endpoint));
}

XlaTblReturnCode XlaZoneTblModifier::removeEndpoint(uint32_t epId)
{
    if (epId == 0 || epId > INT32_MAX)
        return 3;
    {
        // Only reads here, so a plain connection is enough; the removal itself is left to
        // xlaRemoveEndpoint. The look-up is what lets an unknown id be answered with 1.
        sqlite3* db = xlaConnection(xlaEndpointSchema());
        if (db == nullptr)
            return 2;
        const int exists = endpointExists(db, epId);
        if (exists != 1)
            return exists == 0 ? 1 : 2;
    }
    return xlaRemoveEndpoint(static_cast<int32_t>(epId)) == 0 ? 0 : 2;
}

// Adds to the aliases the endpoint has; those not in the list stay. Naming one it already holds is
// no conflict, as aliasTaken passes over it and writeAliases replaces the row with the same owner.
XlaTblReturnCode XlaZoneTblModifier::addAliases(uint32_t epId, const AliasList& aliases)
{
    if (epId == 0 || epId > INT32_MAX || !validAliases(aliases))
        return 3;
    cXlaWrite write(xlaEndpointSchema());
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    const int exists = endpointExists(db, epId);
    const int taken = exists == 1 ? aliasTaken(db, epId, aliases) : 0;
    if (exists < 0 || taken < 0)
        return zoneDone(write, false);
    if (exists == 0)
    {
        write.finish(false);
        return 1;
    }
    if (taken == 1)
    {
        write.finish(false);
        return 4;
    }
    return zoneDone(write, writeAliases(db, epId, aliases));
}

// Treats the list as a unit: the first alias that this endpoint does not hold ends the write as
// failed with 1. Listing "100" twice therefore gives 1, since the second delete finds no row.
// There is no separate endpoint check, so an unknown endpoint also gives 1, but 0 with an empty
// list.
XlaTblReturnCode XlaZoneTblModifier::removeAliases(uint32_t epId, const AliasList& aliases)
{
    if (epId == 0 || epId > INT32_MAX || !validAliases(aliases))
        return 3;
    cXlaWrite write(xlaEndpointSchema());
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    for (int32_t i = 0; i < aliases.count(); ++i)
    {
        DAL::cDalStmt st(db, "DELETE FROM xla_alias WHERE alias = ?1 AND kind = ?2 AND ep_id = ?3",
                         DAL::cDalStmt::KEPT);
        if (!st.bind(aliases[i].m_text, static_cast<int>(XLA_ALIAS_KIND_NAME), static_cast<int64_t>(epId)) ||
            !st.run())
            return zoneDone(write, false);
        // sqlite3_changes reports the latest completed INSERT, UPDATE or DELETE on the connection,
        // so it has to be read before another such statement runs.
        if (sqlite3_changes(db) == 0)
        {
            write.finish(false);
            return 1;
        }
    }
    return zoneDone(write, true);
}

// Passes a non-null list, so the endpoint ends up with exactly these aliases. An empty list
// removes its name aliases; to leave them alone use registerEndpointKeepingAliases.
XlaTblReturnCode XlaZoneTblModifier::registerEndpoint(uint32_t epId, const EndpointData& data,
                                                      const AliasList& aliases, const CMN::CharStr<127>& aor,
                                                      CMN::CharStr<100> ivtgNd, int32_t clusterNode,
                                                      int32_t timeToLive)
{
    return zoneRegister(epId, data, &aliases, aor, ivtgNd, clusterNode, timeToLive);
}

// The null list makes zoneRegister skip the alias validation, the look-up for conflicts and the
// replacement.
XlaTblReturnCode XlaZoneTblModifier::registerEndpointKeepingAliases(uint32_t epId, const EndpointData& data,
                                                                    const CMN::CharStr<127>& aor,
                                                                    CMN::CharStr<100> ivtgNd, int32_t clusterNode,
                                                                    int32_t timeToLive)
{
    return zoneRegister(epId, data, nullptr, aor, ivtgNd, clusterNode, timeToLive);
}

namespace
{
// A registering endpoint; null aliases keep those it has.
XlaTblReturnCode zoneRegister(uint32_t epId, const EndpointData& data, const AliasList* aliases,
                              const CMN::CharStr<127>& aor, CMN::CharStr<100> ivtgNd, int32_t clusterNode,
                              int32_t timeToLive)
{
    if (epId == 0 || epId > INT32_MAX || (aliases != nullptr && !validAliases(*aliases)))
        return 3;
    // Mostly the registration row is the one row written (below): the
    // writer's savepoint is opened only before several writing statements.
    cXlaWrite write(xlaEndpointSchema(), XLA_ONE_STATEMENT);
    sqlite3* db = zonePrepared(write);
    if (db == nullptr)
        return 2;
    // Runs before the first write and before replaceNameAliases, whose inserts would otherwise
    // replace another endpoint's row.
    const int taken = aliases != nullptr ? aliasTaken(db, epId, *aliases) : 0;
    if (taken != 0)
    {
        write.finish(false);
        return taken == 1 ? 4 : 2;
    }
    // The endpoint's subscriber record and public number belong to the
    // subscriber data, which the registrar's endpoint data does not carry: a
    // registration that names none keeps those the endpoint has; so is its
    // default home DN kept. They come with the endpoint as its look-up reads
    // it (inside the command, mostly the registrar's own read of it moments
    // before, kept); an endpoint whose rows already hold the data is not
    // written again (a registration of an unchanged endpoint: three
    // statements that would change nothing).
    char homeDn[31] = {};
    // A copy, because data is const and the stored subscriber index and public number may have to
    // be filled in.
    EndpointData row = data;
    bool unchanged = false;
    XlaEpInfoReqMsg request;
    request.m_epId = static_cast<int32_t>(epId);
    request.m_withRegistered = false;
    XlaEpInfoReplyMsg stored;
    // Anything but 1 is a failed look-up. An endpoint that is merely unknown comes back as 1 with
    // another return code, and the registration then goes on to write its rows, as unchanged stays
    // false.
    if (xlaGetEpInfo(request, stored) != 1)
        return zoneDone(write, false);
    if (stored.m_returnCode == XLA_RC_FOUND)
    {
        // Index 0 means that the registration names no subscriber. With 0 given and 42 stored, row
        // gets 42.
        if (row.m_subscriberIndex == 0)
            row.m_subscriberIndex = stored.m_subscriberIndex;
        if (row.m_publicNumber[0] == '\0')
            std::memcpy(row.m_publicNumber, stored.m_publicNumber, sizeof row.m_publicNumber);
        std::memcpy(homeDn, stored.m_defaultHomeDn, sizeof homeDn);
        homeDn[sizeof homeDn - 1] = '\0';
        // Compared only after the gaps are filled. In the example above, data with its 0 would
        // differ from the stored 42 on each registration and force a write.
        unchanged = xlaEndpointRowsHold(stored, row);
    }
    // The endpoint's texts as the file holds them (its default home DN is
    // kept as it is): a registration mostly changes neither, and the row is
    // then not written (one read of the row instead of a write statement).
    DAL::cDalStmt texts(db, "SELECT ivtg_nd, default_home_dn FROM xla_endpoint_text WHERE ep_id = ?1",
                        DAL::cDalStmt::KEPT);
    if (!texts.bind(static_cast<int64_t>(epId)))
        return zoneDone(write, false);
    const DAL::cDalStmt::eStep textRow = texts.step();
    if (textRow == DAL::cDalStmt::STEP_FAILED)
        return zoneDone(write, false);
    // No endpoint row: only a home DN of an earlier endpoint of the id may
    // be there still.
    if (stored.m_returnCode != XLA_RC_FOUND && textRow == DAL::cDalStmt::STEP_ROW)
        texts.columnText(1, homeDn);
    // Holds the stored home DN, or an empty text if none was found. Writing it back with the new
    // ivtgNd is what preserves it when writeTexts updates the row.
    const CMN::CharStr<30> homeDnText(homeDn);
    const auto holds = [&texts](int col, const char* text) {
        // SQLite returns a null pointer for a NULL column, so NULL does not count as equal to an
        // empty text and the row is written. The pointer is valid only until the statement is
        // stepped or reset, hence the comparison before the reset below.
        const unsigned char* held = sqlite3_column_text(texts.get(), col);
        return held != nullptr && std::strcmp(reinterpret_cast<const char*>(held), text) == 0;
    };
    // Without a row the texts are not held, even if both are empty, and writeTexts inserts one.
    const bool textsHeld =
        textRow == DAL::cDalStmt::STEP_ROW && holds(0, ivtgNd.c_str()) && holds(1, homeDnText.c_str());
    // Ends the read before writeTexts may change the same table.
    texts.reset();
    // The endpoint's registration row: registered, its address of record
    // and serving process (written only where one of them differs).
    DAL::cDalStmt setRegistered(
        db,
        "INSERT INTO reg.xla_endpoint_reg(ep_id, registered, aor, cluster_node, ttl) VALUES(?1, 1, ?2, ?3, ?4)"
        " ON CONFLICT(ep_id) DO UPDATE SET registered = 1, aor = excluded.aor,"
        " cluster_node = excluded.cluster_node, ttl = excluded.ttl"
        " WHERE registered IS NOT 1 OR aor IS NOT excluded.aor OR cluster_node IS NOT excluded.cluster_node"
        " OR ttl IS NOT excluded.ttl",
        DAL::cDalStmt::KEPT);
    // True when something besides the registration row may be written. A given alias list counts
    // even if it turns out to match, because that is known only inside replaceNameAliases. With
    // unchanged rows, null aliases and held texts, setRegistered is the one statement.
    const bool several = !unchanged || aliases != nullptr || !textsHeld;
    // severalStatements must succeed before the first of several writes. A failure in any term
    // skips the ones after it and reaches zoneDone as false.
    const bool ok = (!several || write.severalStatements()) &&
                    (unchanged || xlaWriteEndpointRows(db, static_cast<int32_t>(epId), row)) &&
                    setRegistered.bind(static_cast<int64_t>(epId), aor.c_str(), clusterNode, timeToLive) &&
                    setRegistered.run() && (aliases == nullptr || replaceNameAliases(db, epId, *aliases)) &&
                    (textsHeld || writeTexts(db, epId, ivtgNd, homeDnText));
    return zoneDone(write, ok);
}
} // namespace

// Removes the listed aliases and marks the endpoint as not registered. Its other aliases and its
// stored address of record stay.
XlaTblReturnCode XlaZoneTblModifier::unregisterEndpoint(uint32_t epId, const AliasList& aliases)
{
    if (epId == 0 || epId > INT32_MAX || !validAliases(aliases))
        return 3;
    cXlaWrite write(xlaEndpointSchema());
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    const int exists = endpointExists(db, epId);
    if (exists != 1)
    {
        write.finish(false);
        return exists == 0 ? 1 : 2;
    }
    bool ok = true;
    // An alias the endpoint does not hold is no error here, unlike in removeAliases: the delete
    // matches no row and the loop goes on.
    for (int32_t i = 0; ok && i < aliases.count(); ++i)
    {
        DAL::cDalStmt st(db, "DELETE FROM xla_alias WHERE alias = ?1 AND kind = ?2 AND ep_id = ?3",
                         DAL::cDalStmt::KEPT);
        ok = st.bind(aliases[i].m_text, static_cast<int>(XLA_ALIAS_KIND_NAME), static_cast<int64_t>(epId)) &&
             st.run();
    }
    // Unregistered, and no process serves it any more.
    DAL::cDalStmt unregistered(db,
                               "INSERT INTO reg.xla_endpoint_reg(ep_id, registered) VALUES(?1, 0)"
                               " ON CONFLICT(ep_id) DO UPDATE SET registered = 0, cluster_node = NULL, ttl = NULL"
                               " WHERE registered IS NOT 0 OR cluster_node IS NOT NULL OR ttl IS NOT NULL",
                               DAL::cDalStmt::KEPT);
    // Runs only if the deletes succeeded. Clearing the cluster node makes getServing answer 0 for
    // this endpoint afterwards.
    ok = ok && unregistered.bind(static_cast<int64_t>(epId)) && unregistered.run();
    return zoneDone(write, ok);
}

// Returns the number of name aliases, or -1 on a storage failure. An id out of range and an
// unknown endpoint both count 0.
int32_t XlaZoneTblModifier::countNameAliases(uint32_t epId)
{
    if (epId == 0 || epId > INT32_MAX)
        return 0;
    sqlite3* db = xlaConnection(xlaEndpointSchema());
    if (db == nullptr)
        return -1;
    // COUNT(*) yields a row even when nothing matches, so a step without a row is a failure.
    DAL::cDalStmt st(db, "SELECT COUNT(*) FROM xla_alias WHERE ep_id = ?1 AND kind = ?2", DAL::cDalStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(epId), static_cast<int>(XLA_ALIAS_KIND_NAME)) ||
        st.step() != DAL::cDalStmt::STEP_ROW)
        return -1;
    return st.columnInt(0);
}

// Returns 1 with both outputs filled, 0 if no process serves the endpoint, or -1 on failure.
int XlaZoneTblModifier::getServing(uint32_t epId, int32_t& clusterNode, int32_t& timeToLive)
{
    // Cleared first, so a caller that ignores the result sees zeros unless 1 is returned.
    clusterNode = 0;
    timeToLive = 0;
    if (epId == 0 || epId > INT32_MAX)
        return 0;
    sqlite3* db = xlaConnection(xlaEndpointSchema());
    if (db == nullptr)
        return -1;
    // A row without a cluster node, as unregisterEndpoint leaves it, is filtered out and looks the
    // same as no row at all.
    DAL::cDalStmt st(db, "SELECT cluster_node, ttl FROM reg.xla_endpoint_reg WHERE ep_id = ?1 AND cluster_node IS NOT NULL",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(epId)))
        return -1;
    const int step = st.step();
    if (step == DAL::cDalStmt::STEP_DONE)
        return 0;
    if (step != DAL::cDalStmt::STEP_ROW)
        return -1;
    clusterNode = st.columnInt(0);
    timeToLive = st.columnInt(1);
    return 1;
}
} // namespace XLA
