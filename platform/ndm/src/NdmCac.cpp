// The data manager's reservation, call-data and policy records of the
// bandwidth manager, in the node database (NdmCac.h, RdalCac.h).
#include "NdmCac.h"
#include "NdmClient.h"

#include "DalDb.h"
#include "DalNodeDb.h"
#include "OpTime.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

using RDAL::rdalJoinInts;
using RDAL::rdalSplitInts;

namespace
{
// The connection can be null, so the public calls below test it before they build a statement,
// while touch, which runs only after one of their writes has succeeded, does not test it again.
DAL::cDalConnection* db() { return RDAL::rdalConnection(); }

// The order of this list is a contract with readResv, which reads by position: id is column 0, bw0
// to bw2 are 12 to 14, ctx_name is 23 and max_h264 is 29. A column put in the middle shifts the
// later indexes there. It is a macro so that the literal joins with the SELECT and WHERE text
// around it at compile time.
#define NDM_RESV_COLUMNS                                                                                               \
    "id, owner, call_identity, side, dn, ip, ssdn, oline, inactive_oline, sent_inactive, group_id, groups,"        \
    " bw0, bw1, bw2, flags, established, call_state, precedence, call_type, direction, net_domain, prec_domain,"  \
    " ctx_name, ctx_type, preempting_id, source_id, video_streams, start_time, max_h264"

// A reservation made or changed now: the audit counts its inactivity from
// here (the node's clock).
void touch(int64_t id)
{
    // An id without a row changes nothing here. This is a statement of its own, so inside a
    // request it is kept or rolled back together with the write that led to it.
    DAL::cDalNodeStmt st(db(), "UPDATE ndm_resv SET last_active = ?2 WHERE id = ?1");
    if (st.bind(id, static_cast<int64_t>(wibTime())))
        st.run();
}

// Fills the record from the current row of a SELECT over NDM_RESV_COLUMNS. The call data fields
// (the A and B ids, the policy ids, the not-affected list, the video codec limit) are not in that
// table, so they keep what the caller had in them. On false the record is partly overwritten and
// should not be used.
bool readResv(const DAL::cDalNodeStmt& s, NdmReservationDataIf& r)
{
    r.m_id = s.columnInt64(0);
    r.m_owner = s.columnString(1);
    r.m_callIdentity = s.columnString(2);
    r.m_side = s.columnInt(3);
    r.m_dn = s.columnString(4);
    r.m_ip = s.columnString(5);
    r.m_ssdn = s.columnString(6);
    r.m_oline = s.columnString(7);
    r.m_inactiveOline = s.columnString(8);
    r.m_sentInactive = s.columnInt(9) != 0;
    r.m_groupId = s.columnInt(10);
    // The group path is stored as one text column. Text that does not split into the expected
    // integers fails the whole read, and the fields after this one then keep their earlier values.
    if (!rdalSplitInts(s.columnString(11), r.m_groupIds, RDAL::RDAL_MAX_GROUP_DEPTH))
        return false;
    for (int k = 0; k < 3; ++k)
        r.m_bw[k] = s.columnInt(12 + k);
    r.m_flags = static_cast<uint8_t>(s.columnInt(15));
    r.m_established = s.columnInt(16) != 0;
    r.m_callState = s.columnInt(17);
    r.m_precedence = s.columnInt(18);
    r.m_callType = s.columnInt(19);
    r.m_direction = s.columnInt(20);
    r.m_netDomain = s.columnString(21);
    r.m_precDomain = s.columnString(22);
    // The array is zeroed first because the stored blob may be shorter than 16 bytes, and the
    // caller's record may still hold a longer name. The copy is capped at the array size, so a
    // 5-byte blob leaves 11 zero bytes, and a full 16-byte name has no terminator: read it with a
    // length.
    std::memset(r.m_ctxName, 0, sizeof r.m_ctxName);
    const std::string_view ctx = s.columnBlob(23);
    std::memcpy(r.m_ctxName, ctx.data(), std::min(ctx.size(), sizeof r.m_ctxName));
    r.m_ctxType = s.columnInt(24);
    r.m_preemptingId = s.columnInt64(25);
    r.m_sourceId = s.columnInt64(26);
    r.m_videoStreams = s.columnInt(27);
    r.m_startTime = s.columnInt64(28);
    r.m_maxH264Profile = s.columnInt(29);
    return true;
}

// Takes the first row only and does not step again, so the statement may still count as running
// when this returns. The queries that use it select by id or with LIMIT 1, so no second row is
// lost.
int oneRow(DAL::cDalNodeStmt& st, NdmReservationDataIf& r)
{
    switch (st.step())
    {
    // A row that exists but cannot be decoded is a failure and not a missing record, so a caller
    // does not take damaged data for a free id.
    case DAL::eDalRow::ROW: return readResv(st, r) ? NDM_SUCCESS : NDM_FAILURE;
    case DAL::eDalRow::DONE: return NDM_NOT_FOUND;
    default: return NDM_FAILURE;
    }
}

// Runs a write that must change exactly one row.
int changedOne(DAL::cDalNodeStmt& st, bool bound)
{
    // The caller passes its bind call as the second argument, so the parameters are bound before
    // this body runs. A failed bind stops here and the statement is not run with missing values.
    if (!bound || !st.run())
        return NDM_FAILURE;
    // Running without an error is not enough: an UPDATE or DELETE whose WHERE matches no row also
    // succeeds, with 0 changes, and is reported as NDM_NOT_FOUND.
    return st.changes() == 1 ? NDM_SUCCESS : NDM_NOT_FOUND;
}
} // namespace

namespace
{
// The database's words for the last failure of the connection.
std::string failureOf(DAL::cDalConnection* c, const char* step) { return std::string(step) + ": " + c->lastError(); }

// Resets every statement of the SQLite file's connection that is still
// stepping: a statement left unfinished keeps the transaction from ending
// (a server's statements are done when their step returns).
void resetRunningStatements(DAL::cDalConnection* c)
{
    // The sqlite3 calls below need a real SQLite handle, so for another engine this returns before
    // asking for one.
    if (c->engine() != DAL::eDalEngine::SQLITE)
        return;
    // The node connection on SQLite is the thread's connection to the file.
    sqlite3* file = DAL::dalThreadConnection(DAL::dalNodeFile(c), nullptr);
    // Passing a null statement to sqlite3_next_stmt yields the first one of the connection. A
    // reset, unlike a finalize, leaves the statement in that list and valid for its owner, so the
    // walk can go on from it. With no file handle the loop does not start.
    for (sqlite3_stmt* st = file != nullptr ? sqlite3_next_stmt(file, nullptr) : nullptr; st != nullptr;
         st = sqlite3_next_stmt(file, st))
        if (sqlite3_stmt_busy(st) != 0)
            sqlite3_reset(st);
}

// Ends the connection's open transaction, if any, without keeping any of
// it: true when no transaction is open afterwards.
bool rollBack(DAL::cDalConnection* c)
{
    // Having nothing to roll back counts as success. This is how endRequest gets true after a
    // refused commit that the database has already rolled back itself.
    if (!c->inTransaction())
        return true;
    // A refused rollback gets one more try once the running statements are reset. The second
    // call's own result is ignored, since the connection's state, asked for below, decides the
    // answer.
    if (!c->rollback())
    {
        resetRunningStatements(c);
        c->rollback();
    }
    return !c->inTransaction();
}
} // namespace

// Requests nest through m_depth, and only the outermost pair touches the transaction. With two
// begins the depth goes 1, 2; the first endRequest takes it to 1 and ends nothing, the second
// takes it to 0 and commits or rolls back. Each successful begin needs its own endRequest.
int NdmClient::beginRequest()
{
    DAL::cDalConnection* c = db();
    // This return comes before the depth is raised, so a begin that fails for want of a connection
    // must not be paired with an endRequest.
    if (c == nullptr)
        return NDM_FAILURE;
    // The depth is raised even when it was 0, which is why the failing paths below set it back to
    // 0. Left at 1, the next beginRequest would take itself for a nested one and start no
    // transaction.
    if (m_depth++ > 0)
        return NDM_SUCCESS;
    m_lastError.clear();
    // A transaction still open here is none of this request's (an earlier
    // request never ended its own): what it holds was never committed and
    // is not committed with this request's data.
    if (c->inTransaction())
    {
        // If the begin below succeeds, this text stays in m_lastError beside NDM_SUCCESS, so the
        // caller can still learn that older data was dropped.
        m_lastError = "a transaction left open was rolled back";
        if (!rollBack(c))
        {
            m_lastError = failureOf(c, "ROLLBACK");
            m_depth = 0;
            return NDM_FAILURE;
        }
    }
    // The right to write is taken before the first read, so a policy read
    // here cannot be changed by another manager before the request writes
    // it back.
    if (!c->begin())
    {
        m_lastError = failureOf(c, "BEGIN");
        m_depth = 0;
        return NDM_FAILURE;
    }
    return NDM_SUCCESS;
}

// Closes one level of beginRequest. Only the outermost call's commit argument has an effect: an
// inner endRequest(false) just lowers the depth, so a caller that wants the work dropped must pass
// false at the outermost level too.
int NdmClient::endRequest(bool commit)
{
    DAL::cDalConnection* c = db();
    // An end without a matching begin is refused before the decrement, which keeps m_depth from
    // going below 0.
    if (c == nullptr || m_depth == 0)
        return NDM_FAILURE;
    if (--m_depth > 0)
        return NDM_SUCCESS;
    // Cleared before the checks, so the early return below leaves it false, meaning that the
    // outcome is unknown, and not the value of an earlier request.
    m_keptNothing = false;
    if (commit && !c->inTransaction())
    {
        // The transaction ended inside the request: what of the request
        // the database holds is not known.
        m_lastError = "the request's transaction had ended before its commit";
        return NDM_FAILURE;
    }
    if (commit)
    {
        // This return leaves m_keptNothing false. The flag has a meaning only after a failure.
        if (c->commit())
            return NDM_SUCCESS;
        m_lastError = failureOf(c, "COMMIT");
        // Still open: a statement of the request that was left stepping
        // holds it. The request's writes are all done; with the statement
        // reset the commit goes through.
        if (c->inTransaction())
        {
            // The retry is tried only while the transaction is still open. If the failed commit
            // had closed it, a second commit would have nothing of this request to store.
            resetRunningStatements(c);
            if (c->commit())
            {
                m_lastError.clear();
                return NDM_SUCCESS;
            }
            m_lastError = failureOf(c, "COMMIT");
        }
    }
    // Nothing of the request is kept (a refused commit is rolled back by
    // the database itself), and no transaction stays open.
    m_keptNothing = rollBack(c);
    // An error already recorded, such as the failed COMMIT, is kept because it is the first cause.
    // The ROLLBACK text is used only when there is none.
    if (!m_keptNothing && m_lastError.empty())
        m_lastError = failureOf(c, "ROLLBACK");
    // A path that reaches this point with commit set has not stored the request, so it reports
    // failure even when the rollback went well. For a requested rollback, keptNothing tells
    // whether it took effect.
    return commit ? NDM_FAILURE : NDM_SUCCESS;
}

// Inserts the reservation row and takes its new id from RETURNING. The id in the passed record is
// ignored and overwritten. The call data fields are not stored here; they go through
// modifyReservationData once both legs have an id.
int NdmClient::createReservationData(NdmReservationDataIf& r)
{
    DAL::cDalConnection* c = db();
    if (c == nullptr)
        return m_lastResult = NDM_FAILURE;
    // The context name's bytes are bound last (a blob after the values).
    DAL::cDalNodeStmt st(c, "INSERT INTO ndm_resv(owner, call_identity, side, dn, ip, ssdn, oline, inactive_oline,"
                            " sent_inactive, group_id, groups, bw0, bw1, bw2, flags, established, call_state,"
                            " precedence, call_type, direction, net_domain, prec_domain, ctx_type, preempting_id,"
                            " source_id, video_streams, start_time, max_h264, ctx_name) VALUES(?1, ?2, ?3, ?4, ?5,"
                            " ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23,"
                            " ?24, ?25, ?26, ?27, ?28, ?29) RETURNING id");
    // The values fill ?1 to ?28 in the order of the column list, which puts ctx_name last and so
    // differs from NDM_RESV_COLUMNS. A new column needs its place in the list, in VALUES and here,
    // and the blob's index 29 has to move with it.
    const bool bound =
        st.bind(r.m_owner, r.m_callIdentity, static_cast<int>(r.m_side), r.m_dn, r.m_ip, r.m_ssdn, r.m_oline,
                r.m_inactiveOline, r.m_sentInactive ? 1 : 0, static_cast<int>(r.m_groupId),
                rdalJoinInts(r.m_groupIds, RDAL::RDAL_MAX_GROUP_DEPTH), static_cast<int>(r.m_bw[0]),
                static_cast<int>(r.m_bw[1]), static_cast<int>(r.m_bw[2]), static_cast<int>(r.m_flags),
                r.m_established ? 1 : 0, static_cast<int>(r.m_callState), static_cast<int>(r.m_precedence),
                static_cast<int>(r.m_callType), static_cast<int>(r.m_direction), r.m_netDomain, r.m_precDomain,
                static_cast<int>(r.m_ctxType), static_cast<int64_t>(r.m_preemptingId),
                static_cast<int64_t>(r.m_sourceId), static_cast<int>(r.m_videoStreams),
                static_cast<int64_t>(r.m_startTime), static_cast<int>(r.m_maxH264Profile)) &&
        st.bindBlob(29, r.m_ctxName, sizeof r.m_ctxName);
    // An INSERT with RETURNING yields a row, so success on the first step is ROW. DONE would mean
    // that no id came back.
    if (!bound || st.step() != DAL::eDalRow::ROW)
        return m_lastResult = NDM_FAILURE;
    r.m_id = st.columnInt64(0);
    // Stepping on to DONE finishes the statement. Left at its row it would still be running and
    // could hold up the commit in endRequest.
    if (st.step() != DAL::eDalRow::DONE)
        return m_lastResult = NDM_FAILURE;
    touch(r.m_id);
    return m_lastResult = NDM_SUCCESS;
}

// The record is both input and output: m_id selects the row, and the other stored fields are
// replaced. On NDM_NOT_FOUND nothing of it changes.
int NdmClient::getReservationData(NdmReservationDataIf& r)
{
    DAL::cDalConnection* c = db();
    if (c == nullptr)
        return m_lastResult = NDM_FAILURE;
    DAL::cDalNodeStmt st(c, "SELECT " NDM_RESV_COLUMNS " FROM ndm_resv WHERE id = ?1");
    if (!st.bind(static_cast<int64_t>(r.m_id)))
        return m_lastResult = NDM_FAILURE;
    // The ids of the call data pair belong to the caller and not to the row, so they are put back
    // after the read whatever its result.
    const int64_t links[2] = {r.m_resIdA, r.m_resIdB};
    const int rc = oneRow(st, r);
    r.m_resIdA = links[0];
    r.m_resIdB = links[1];
    return m_lastResult = rc;
}

int NdmClient::getReservationByOline(const std::string& oline, NdmReservationDataIf& r)
{
    DAL::cDalConnection* c = db();
    if (c == nullptr)
        return m_lastResult = NDM_FAILURE;
    // A record without an origin line holds an empty one, and many have no inactive line. An empty
    // search text would match such records and return an unrelated call, so it is answered as not
    // found.
    if (oline.empty())
        return m_lastResult = NDM_NOT_FOUND;
    // Only side 0, the incoming leg, is searched. If several records share the line, the lowest id
    // wins, which keeps the answer the same from call to call.
    DAL::cDalNodeStmt st(c, "SELECT " NDM_RESV_COLUMNS " FROM ndm_resv WHERE (oline = ?1 OR inactive_oline = ?1)"
                            " AND side = 0 ORDER BY id LIMIT 1");
    if (!st.bind(oline))
        return m_lastResult = NDM_FAILURE;
    return m_lastResult = oneRow(st, r);
}

int NdmClient::getAnyReservationByOline(const std::string& oline, NdmReservationDataIf& r)
{
    DAL::cDalConnection* c = db();
    if (c == nullptr)
        return m_lastResult = NDM_FAILURE;
    if (oline.empty())
        return m_lastResult = NDM_NOT_FOUND;
    // Sorting by side first puts incoming legs (0) before outgoing ones (1), and the id breaks
    // ties. With record 7 on side 1 and record 9 on side 0 under the same line, record 9 is
    // returned.
    DAL::cDalNodeStmt st(c, "SELECT " NDM_RESV_COLUMNS " FROM ndm_resv WHERE (oline = ?1 OR inactive_oline = ?1)"
                            " ORDER BY side, id LIMIT 1");
    if (!st.bind(oline))
        return m_lastResult = NDM_FAILURE;
    return m_lastResult = oneRow(st, r);
}

// Wraps modifyRecord so that a successful change also renews the activity time of each reservation
// named in the record. A change to one leg thus keeps its partner active as well, if the caller
// has filled in the pair's ids. An id of 0 means not set and is skipped.
int NdmClient::modifyReservationData(int32_t update, const NdmReservationDataIf& r)
{
    const int rc = modifyRecord(update, r);
    if (rc == NDM_SUCCESS)
        for (int64_t id : {static_cast<int64_t>(r.m_id), r.m_resIdA, r.m_resIdB})
            if (id != 0)
                touch(id);
    return rc;
}

// Chooses the statement for the update and runs it through changedOne, so a change to a missing
// row gives NDM_NOT_FOUND. Only the fields that the update names are written; other differences in
// the record are ignored.
int NdmClient::modifyRecord(int32_t update, const NdmReservationDataIf& r)
{
    DAL::cDalConnection* c = db();
    if (c == nullptr)
        return m_lastResult = NDM_FAILURE;
    const auto id = static_cast<int64_t>(r.m_id);
    // Starts as failure so that a case left by break before it runs a statement reports one.
    int rc = NDM_FAILURE;
    switch (update)
    {
    case NDM_UPD_CREATE_CALL_DATA:
    case NDM_UPD_MODIFY_CALL_DATA:
    {
        // Call data joins two stored reservations, and 0 is the value of an unset id, so a
        // half-filled pair is refused.
        if (r.m_resIdA == 0 || r.m_resIdB == 0)
            break;
        // Both texts number their parameters alike, so one bind serves both. Creating a pair that
        // exists violates its unique key and gives NDM_FAILURE; modifying one that does not exist
        // gives NDM_NOT_FOUND. A modify leaves the active column as it was, while a create sets it
        // to 0.
        DAL::cDalNodeStmt st(c, update == NDM_UPD_CREATE_CALL_DATA
                                ? "INSERT INTO ndm_call_data(res_a, res_b, bw0, bw1, bw2, policies, not_affected,"
                                  " max_h264, max_video_bw, active) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0)"
                                : "UPDATE ndm_call_data SET bw0 = ?3, bw1 = ?4, bw2 = ?5, policies = ?6,"
                                  " not_affected = ?7, max_h264 = ?8, max_video_bw = ?9 WHERE res_a = ?1 AND res_b = ?2");
        // The policy table is flattened row by row into one list: entry [k][l] lands at position k
        // * RDAL_MAX_LEVELS + l. A reader has to split it with the same dimensions, so changing
        // RDAL_MAX_LEVELS changes the stored format.
        rc = changedOne(st, st.bind(static_cast<int64_t>(r.m_resIdA), static_cast<int64_t>(r.m_resIdB),
                                    static_cast<int>(r.m_bw[0]), static_cast<int>(r.m_bw[1]),
                                    static_cast<int>(r.m_bw[2]),
                                    rdalJoinInts(&r.m_policyIds[0][0], 3 * RDAL::RDAL_MAX_LEVELS),
                                    rdalJoinInts(r.m_notAffected, RDAL::RDAL_MAX_LEVELS),
                                    static_cast<int>(r.m_maxH264Profile), static_cast<int>(r.m_maxVideoCodecBw)));
        break;
    }
    case NDM_UPD_REMOVE_CALL_DATA:
    {
        DAL::cDalNodeStmt st(c, "DELETE FROM ndm_call_data WHERE res_a = ?1 AND res_b = ?2");
        rc = changedOne(st, st.bind(static_cast<int64_t>(r.m_resIdA), static_cast<int64_t>(r.m_resIdB)));
        break;
    }
    case NDM_UPD_CALL_ACTIVE:
    {
        // A call of one group holds no policy: its call data is only the link.
        DAL::cDalNodeStmt st(c, "INSERT INTO ndm_call_data(res_a, res_b, bw0, bw1, bw2, policies, not_affected, active)"
                                " VALUES(?1, ?2, 0, 0, 0, ?3, ?4, 1) ON CONFLICT(res_a, res_b) DO UPDATE SET active = 1");
        // These zeros are used only if the pair has no row yet. On a conflict just the active
        // column is set, so the bandwidths and policies stored earlier survive.
        const int32_t zeros[3 * RDAL::RDAL_MAX_LEVELS] = {};
        rc = changedOne(st, st.bind(static_cast<int64_t>(r.m_resIdA), static_cast<int64_t>(r.m_resIdB),
                                    rdalJoinInts(zeros, 3 * RDAL::RDAL_MAX_LEVELS),
                                    rdalJoinInts(zeros, RDAL::RDAL_MAX_LEVELS)));
        break;
    }
    case NDM_UPD_OLINES:
    {
        DAL::cDalNodeStmt st(c, "UPDATE ndm_resv SET oline = ?2, inactive_oline = ?3 WHERE id = ?1");
        rc = changedOne(st, st.bind(id, r.m_oline, r.m_inactiveOline));
        break;
    }
    case NDM_UPD_USAGES:
    {
        DAL::cDalNodeStmt st(c, "UPDATE ndm_resv SET bw0 = ?2, bw1 = ?3, bw2 = ?4 WHERE id = ?1");
        rc = changedOne(st, st.bind(id, static_cast<int>(r.m_bw[0]), static_cast<int>(r.m_bw[1]),
                                    static_cast<int>(r.m_bw[2])));
        break;
    }
    // The single-column updates share one bind and run: each case picks its SQL text and widens
    // its value to 64 bits, a bool becoming 0 or 1. A new update of this kind needs only one more
    // case.
    default:
    {
        // One integer column per update.
        const char* sql = nullptr;
        int64_t value = 0;
        switch (update)
        {
        case NDM_UPD_FLAGS: sql = "UPDATE ndm_resv SET flags = ?2 WHERE id = ?1"; value = r.m_flags; break;
        case NDM_UPD_SENT_INACTIVE: sql = "UPDATE ndm_resv SET sent_inactive = ?2 WHERE id = ?1"; value = r.m_sentInactive; break;
        case NDM_UPD_ESTABLISHED: sql = "UPDATE ndm_resv SET established = ?2 WHERE id = ?1"; value = r.m_established; break;
        case NDM_UPD_VIDEO_STREAMS: sql = "UPDATE ndm_resv SET video_streams = ?2 WHERE id = ?1"; value = r.m_videoStreams; break;
        case NDM_UPD_CALL_STATE: sql = "UPDATE ndm_resv SET call_state = ?2 WHERE id = ?1"; value = r.m_callState; break;
        case NDM_UPD_PRECEDENCE: sql = "UPDATE ndm_resv SET precedence = ?2 WHERE id = ?1"; value = r.m_precedence; break;
        case NDM_UPD_CALL_TYPE: sql = "UPDATE ndm_resv SET call_type = ?2 WHERE id = ?1"; value = r.m_callType; break;
        case NDM_UPD_PREEMPTING_ID: sql = "UPDATE ndm_resv SET preempting_id = ?2 WHERE id = ?1"; value = r.m_preemptingId; break;
        // The context has two columns, one of them a blob, so it does not fit the shared path. It
        // runs its own statement and returns at once, leaving sql null and unused.
        case NDM_UPD_CONTEXT:
        {
            DAL::cDalNodeStmt st(c, "UPDATE ndm_resv SET ctx_type = ?2, ctx_name = ?3 WHERE id = ?1");
            rc = changedOne(st, st.bind(id, static_cast<int>(r.m_ctxType)) &&
                                    st.bindBlob(3, r.m_ctxName, sizeof r.m_ctxName));
            return m_lastResult = rc;
        }
        // An unknown update code returns here, before the null sql could reach the statement
        // below.
        default: return m_lastResult = NDM_FAILURE;
        }
        DAL::cDalNodeStmt st(c, sql);
        rc = changedOne(st, st.bind(id, value));
        break;
    }
    }
    return m_lastResult = rc;
}

int NdmClient::removeReservationData(int64_t id)
{
    DAL::cDalConnection* c = db();
    if (c == nullptr)
        return m_lastResult = NDM_FAILURE;
    // The links are removed before the record, on either side of the pair. A reservation without
    // call data is normal, so 0 deleted rows is no error here, whereas the reservation itself must
    // exist. On NDM_NOT_FOUND links to that id may already be gone, and ending the request with
    // false brings them back.
    DAL::cDalNodeStmt calls(c, "DELETE FROM ndm_call_data WHERE res_a = ?1 OR res_b = ?1");
    if (!calls.bind(id) || !calls.run())
        return m_lastResult = NDM_FAILURE;
    DAL::cDalNodeStmt st(c, "DELETE FROM ndm_resv WHERE id = ?1");
    return m_lastResult = changedOne(st, st.bind(id));
}

// Reads limits, settings and current usages in one row. To charge a policy, read it, change the
// usages and write them with modifyCommonCacPolicy inside one request, because the write stores
// totals and not differences.
int NdmClient::queryCommonCacPolicy(int32_t id, NdmCommonCacPolicyIf& p)
{
    DAL::cDalConnection* c = db();
    if (c == nullptr)
        return m_lastResult = NDM_FAILURE;
    // As with the reservations, the fields below are read by position, from id at 0 to counting at
    // 32, so this list and those indexes have to change together.
    DAL::cDalNodeStmt st(c, "SELECT id, name, group_a, group_b, level, type, limit_type, option_flag, bw_limit, calls_limit,"
                            " bw_usage, calls_usage, asac, directional, max_in_bw, max_out_bw, max_in_calls, max_out_calls,"
                            " in_bw_usage, out_bw_usage, in_calls_usage, out_calls_usage, codec_allow, video_codec_allow,"
                            " max_video_bw, low_threshold, high_threshold, threshold_alarm, alarm_state,"
                            " transport_overhead, use_tias, asac_preemption, counting FROM rdal_cac_policy WHERE id = ?1");
    if (!st.bind(static_cast<int>(id)))
        return m_lastResult = NDM_FAILURE;
    const DAL::eDalRow step = st.step();
    if (step != DAL::eDalRow::ROW)
        return m_lastResult = step == DAL::eDalRow::DONE ? NDM_NOT_FOUND : NDM_FAILURE;
    auto i = [&st](int col) { return static_cast<int32_t>(st.columnInt(col)); };
    // Cleared only once a row is there, so on a missing policy or a failed read the caller's
    // record stays as it was.
    p.clear();
    p.m_id = i(0);
    p.m_name = st.columnString(1);
    p.m_groupA = i(2);
    p.m_groupB = i(3);
    p.m_level = i(4);
    p.m_type = i(5);
    p.m_limitType = i(6);
    p.m_optionFlag = i(7);
    p.m_bwLimit = i(8);
    p.m_callsLimit = i(9);
    p.m_bwUsage = i(10);
    p.m_callsUsage = i(11);
    p.m_asac = i(12) != 0;
    p.m_directional = i(13) != 0;
    p.m_maxInBw = i(14);
    p.m_maxOutBw = i(15);
    p.m_maxInCalls = i(16);
    p.m_maxOutCalls = i(17);
    p.m_inBwUsage = i(18);
    p.m_outBwUsage = i(19);
    p.m_inCallsUsage = i(20);
    p.m_outCallsUsage = i(21);
    p.m_codecAllow = i(22);
    p.m_videoCodecAllow = i(23);
    p.m_maxVideoCodecBw = i(24);
    p.m_lowThreshold = i(25);
    p.m_highThreshold = i(26);
    p.m_thresholdAlarm = i(27) != 0;
    p.m_alarmState = i(28) != 0;
    p.m_transportOverhead = i(29);
    p.m_useTias = i(30) != 0;
    p.m_asacPreemption = i(31) != 0;
    p.m_counting = i(32) != 0;
    return m_lastResult = NDM_SUCCESS;
}

int NdmClient::modifyCommonCacPolicy(int32_t flags, const NdmCommonCacPolicyIf& p)
{
    DAL::cDalConnection* c = db();
    // Either bit of NDM_POLICY_UPD_USAGES is enough, and all six usages are then written. The
    // alarm flag alone (0x1000) is refused; 0x1030 writes the usages and the alarm state.
    if (c == nullptr || (flags & NDM_POLICY_UPD_USAGES) == 0)
        return m_lastResult = NDM_FAILURE;
    DAL::cDalNodeStmt st(c, (flags & NDM_POLICY_UPD_ALARM) != 0
                            ? "UPDATE rdal_cac_policy SET bw_usage = ?2, calls_usage = ?3, in_bw_usage = ?4,"
                              " out_bw_usage = ?5, in_calls_usage = ?6, out_calls_usage = ?7, alarm_state = ?8 WHERE id = ?1"
                            : "UPDATE rdal_cac_policy SET bw_usage = ?2, calls_usage = ?3, in_bw_usage = ?4,"
                              " out_bw_usage = ?5, in_calls_usage = ?6, out_calls_usage = ?7 WHERE id = ?1");
    const auto v = [](int32_t x) { return static_cast<int>(x); };
    // The number of bound values has to match the text chosen above, so the same flag is tested
    // again: eight values with the alarm state, seven without it.
    const bool bound = (flags & NDM_POLICY_UPD_ALARM) != 0
                           ? st.bind(v(p.m_id), v(p.m_bwUsage), v(p.m_callsUsage), v(p.m_inBwUsage), v(p.m_outBwUsage),
                                     v(p.m_inCallsUsage), v(p.m_outCallsUsage), p.m_alarmState ? 1 : 0)
                           : st.bind(v(p.m_id), v(p.m_bwUsage), v(p.m_callsUsage), v(p.m_inBwUsage), v(p.m_outBwUsage),
                                     v(p.m_inCallsUsage), v(p.m_outCallsUsage));
    return m_lastResult = changedOne(st, bound);
}
