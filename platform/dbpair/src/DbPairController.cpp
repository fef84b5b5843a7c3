// The node database server's role on a pair: the policy and its steps.
#include "DbPairController.h"

namespace dbpair
{
const char* actionName(eDbAction action)
{
    switch (action)
    {
    case eDbAction::None: return "nothing";
    case eDbAction::Start: return "start";
    case eDbAction::Stop: return "stop";
    case eDbAction::Promote: return "promote";
    case eDbAction::Rejoin: return "re-join as the partner's standby";
    case eDbAction::BaseBackup: return "base backup of the partner";
    case eDbAction::Synchronous: return "commit synchronously";
    case eDbAction::Alone: return "commit alone";
    case eDbAction::Recopy: return "copy the partner anew (the standby cannot catch up)";
    case eDbAction::HandOver: return "hand the roles to the partner (leave the alias)";
    case eDbAction::TakePartAgain: return "join the alias again";
    }
    return "?";
}

const char* roleName(eDbRole role)
{
    switch (role)
    {
    case eDbRole::Unknown: return "not told";
    case eDbRole::Primary: return "primary";
    case eDbRole::Secondary: return "secondary";
    }
    return "?";
}

const char* serverName(eDbServer server)
{
    switch (server)
    {
    case eDbServer::NoData: return "no database";
    case eDbServer::Stopped: return "stopped";
    case eDbServer::Starting: return "starting";
    case eDbServer::Primary: return "primary";
    case eDbServer::Standby: return "standby";
    }
    return "?";
}

const char* holdsName(eDbHolds holds)
{
    switch (holds)
    {
    case eDbHolds::Shared: return "shared";
    case eDbHolds::Alone: return "alone";
    case eDbHolds::StreamedAtLoss: return "streamed-at-loss";
    case eDbHolds::Operator: return "operator";
    }
    return "?";
}

bool holdsFromWord(const std::string& word, eDbHolds& holds)
{
    for (const eDbHolds h : {eDbHolds::Shared, eDbHolds::Alone, eDbHolds::StreamedAtLoss, eDbHolds::Operator})
        if (word == holdsName(h))
        {
            holds = h;
            return true;
        }
    return false;
}

eDbAction decide(const sDbFacts& f)
{
    // Every step where the partner's answer counts waits for one.
    if (f.partnerUnknown)
        return eDbAction::None;
    // Serving alone needs every acknowledged write here; a node without
    // them told primary waits for the partner, and hands it the roles
    // while its member runs.
    const bool complete = f.holds != eDbHolds::Shared;
    if (f.leftRoles)
        return f.partnerPrimary || !f.partnerMember || complete ? eDbAction::TakePartAgain : eDbAction::None;
    const eDbAction waitForPartner = f.partnerMember ? eDbAction::HandOver : eDbAction::None;
    switch (f.local)
    {
    case eDbServer::Starting:
        return eDbAction::None;
    case eDbServer::NoData:
        // Only a copy of a running primary: a database made here would not be
        // the pair's, and the partner re-joining it would lose its own.
        if (f.partnerPrimary)
            return eDbAction::BaseBackup;
        return f.role == eDbRole::Primary ? waitForPartner : eDbAction::None;
    case eDbServer::Stopped:
        if (f.localFilesStandby)
            return eDbAction::Start;   // a standby competes with no one
        if (f.role == eDbRole::Primary)
            return f.partnerPrimary ? eDbAction::None : complete ? eDbAction::Start : waitForPartner;
        if (f.role == eDbRole::Secondary)
            return f.partnerPrimary ? eDbAction::Rejoin : eDbAction::None;
        return eDbAction::None;
    case eDbServer::Standby:
        // Promoted only once the partner's server no longer serves as a
        // primary: its controller stops it when told secondary.
        if (f.role == eDbRole::Primary && !f.partnerPrimary)
            return complete ? eDbAction::Promote : waitForPartner;
        return f.partnerPrimary && f.standbyStuck ? eDbAction::Recopy : eDbAction::None;
    case eDbServer::Primary:
    {
        if (f.role == eDbRole::Secondary)
            return eDbAction::Stop;
        const bool wanted = f.partnerMember && f.standbyStreams;
        if (wanted && !f.synchronous)
            return eDbAction::Synchronous;
        if (!wanted && f.synchronous)
            return eDbAction::Alone;
        return eDbAction::None;
    }
    }
    return eDbAction::None;
}

cDbPairController::cDbPairController(iDbServerControl& control, tLog log, std::chrono::milliseconds stuckAfter, tNow now,
                                     std::chrono::milliseconds answerFor)
    : m_control(control), m_log(std::move(log)), m_stuckAfter(stuckAfter), m_now(std::move(now)),
      m_answerFor(answerFor), m_controlLook(control),
      m_ownWatch(std::make_unique<cPartnerWatch>(m_controlLook, m_now)), m_watch(m_ownWatch.get())
{
}

void cDbPairController::told(eDbRole role, bool partnerMember)
{
    if (role != m_role || partnerMember != m_partnerMember)
    {
        m_log(std::string("told ") + roleName(role) + (partnerMember ? ", the partner's member runs" : ", no partner member"));
        m_toldChanged = true;
    }
    m_role = role;
    m_partnerMember = partnerMember;
}

void cDbPairController::partnerStoppedInOrder()
{
    m_log("the partner's primary stopped in order, this node's standby streaming");
    m_partnerHandedOver = true;
}

void cDbPairController::record(sDbFacts& f, eDbHolds holds)
{
    if (f.holds == holds)
        return;
    std::string why;
    if (!m_control.setHolds(holds, why))
    {
        m_log(std::string("cannot record what the database holds (") + holdsName(holds) + "): " + why);
        return;
    }
    f.holds = holds;
}

sPartnerAnswer cDbPairController::partnerAnswer(sDbFacts& f)
{
    sPartnerAnswer a = m_watch->newest();
    const bool recent = a.seq != 0 && m_now() - a.at <= m_answerFor;
    // A change of the roles is stepped at once on a recent answer of no
    // primary: it is the one that may have waited out a connect time-out,
    // and the look under way waits out the next. A primary's may have
    // changed since: it is looked at again. Without a change, a watch on a
    // thread of its own gives its newest recent answer; the stepping
    // thread's own looks are made anew each step.
    const bool take = recent && (m_toldChanged ? !a.primary : m_watch->threaded());
    if (!take)
    {
        const std::uint64_t before = a.seq;
        m_watch->lookNow();
        a = m_watch->newest();
        f.partnerUnknown = a.seq == before;   // the watch's thread answers later
    }
    f.partnerPrimary = !f.partnerUnknown && a.primary;
    return a;
}

sDbFacts cDbPairController::look()
{
    sDbFacts f;
    f.role = m_role;
    f.partnerMember = m_partnerMember;
    f.leftRoles = m_left;
    f.local = m_control.localState(f.localFilesStandby);
    f.holds = m_control.holds();
    // The partner is asked only where its answer counts.
    const bool partnerCounts = f.local == eDbServer::NoData || f.local == eDbServer::Standby ||
                               (f.local == eDbServer::Stopped && !f.localFilesStandby &&
                                (f.role != eDbRole::Unknown || f.leftRoles));
    m_watch->want(partnerCounts);
    sPartnerAnswer a;
    if (partnerCounts)
        a = partnerAnswer(f);
    m_toldChanged = false;
    if (f.local == eDbServer::Primary)
    {
        m_control.replication(f.standbyStreams, f.synchronous);
        // Committing alone it holds everything; committing synchronously the
        // partner's standby does too, and may take over.
        record(f, f.synchronous ? eDbHolds::Shared : eDbHolds::Alone);
    }
    if (f.local == eDbServer::Standby && !f.partnerUnknown)
    {
        if (f.partnerPrimary)
        {
            // A standby of a running primary lacks what is still on its way.
            if (f.holds != eDbHolds::Operator)
                record(f, eDbHolds::Shared);
        }
        else if ((a.streamedUntilLost && a.lastPrimarySeq > m_notStandbyAt) || m_partnerHandedOver)
            record(f, eDbHolds::StreamedAtLoss);   // it streamed, caught up, until the primary was lost or stopped
        m_partnerHandedOver = m_partnerHandedOver && !f.partnerPrimary;
        m_streamedToLastLook = f.partnerPrimary && a.streamsToUs;
    }
    else if (f.local != eDbServer::Standby)
    {
        m_notStandbyAt = m_watch->newest().seq;
        m_streamedToLastLook = false;
    }
    if (m_primarySeen && (f.local == eDbServer::Primary || (f.local == eDbServer::Standby && f.partnerPrimary)))
        m_primarySeen(f.local == eDbServer::Primary);
    if (f.partnerUnknown)
        return f;   // the standby's wait goes on as it was
    if (f.local == eDbServer::Standby && f.partnerPrimary && !m_control.standbyReceives())
    {
        const tClock::time_point now = m_now();
        if (!m_notReceivingSince)
            m_notReceivingSince = now;
        f.standbyStuck = now - *m_notReceivingSince >= m_stuckAfter;
    }
    else
        m_notReceivingSince.reset();
    return f;
}

eDbAction cDbPairController::step()
{
    const sDbFacts f = look();
    if (f.partnerUnknown)
        return eDbAction::None;   // stepped again on the watch's answer
    const eDbAction action = decide(f);
    const bool waiting = action != eDbAction::HandOver && f.role == eDbRole::Primary && f.holds == eDbHolds::Shared &&
                         !f.partnerPrimary && !f.leftRoles &&
                         (f.local == eDbServer::Standby || f.local == eDbServer::NoData ||
                          (f.local == eDbServer::Stopped && !f.localFilesStandby));
    const std::string state =
        std::string("server ") + serverName(f.local) +
        (f.local == eDbServer::Stopped ? (f.localFilesStandby ? " (a standby)" : " (a primary)") : "") + ", role " +
        roleName(f.role) + (m_streamedToLastLook ? ", caught up with the partner's primary" : "") +
        (f.leftRoles ? ", out of the alias" : "") + ", holds " + holdsName(f.holds) +
        (waiting ? ": waits for the partner (this database may lack writes the partner acknowledged alone; "
                   "`dbpaird serve-alone` serves without them)"
                 : "");
    if (state != m_lastSaid)
    {
        m_log(state);
        m_lastSaid = state;
    }
    if (action == eDbAction::None)
        return action;
    std::string why;
    bool done = false;
    // What the database holds is recorded before the step changes it: a
    // primary that is to commit alone holds everything from its first
    // commit; one that is to share its commits, or to stop for the partner,
    // or a database to be made the partner's copy, no longer alone.
    auto holdsBefore = [&](eDbHolds holds) {
        sDbFacts g = f;
        record(g, holds);
        if (g.holds != holds)
            why = "what the database holds cannot be recorded";
        return g.holds == holds;
    };
    switch (action)
    {
    case eDbAction::Start:
        done = (f.localFilesStandby || holdsBefore(eDbHolds::Alone)) && m_control.start(why);
        break;
    case eDbAction::Stop:
        // The shutdown hands a streaming standby every record, and the
        // partner then holds them too; with none streaming this database
        // stays the only one that holds what it committed alone, and keeps
        // its record, so that it serves again when the roles come back to
        // it (the partner, lacking those commits, hands them over).
        done = (!f.standbyStreams || holdsBefore(eDbHolds::Shared)) && m_control.stop(why);
        break;
    case eDbAction::Promote: done = holdsBefore(eDbHolds::Alone) && m_control.promote(why); break;
    case eDbAction::Rejoin: done = holdsBefore(eDbHolds::Shared) && m_control.rejoin(why); break;
    case eDbAction::BaseBackup: done = holdsBefore(eDbHolds::Shared) && m_control.baseBackup(why); break;
    case eDbAction::Synchronous: done = holdsBefore(eDbHolds::Shared) && m_control.setSynchronous(true, why); break;
    case eDbAction::Alone: done = holdsBefore(eDbHolds::Alone) && m_control.setSynchronous(false, why); break;
    case eDbAction::Recopy:
        done = holdsBefore(eDbHolds::Shared) && m_control.recopy(why);
        m_notReceivingSince.reset();
        break;
    case eDbAction::HandOver:
    case eDbAction::TakePartAgain:
        if (!m_membership)
            why = "no alias to leave or join";
        else if (m_membership(action == eDbAction::TakePartAgain))
        {
            done = true;
            m_left = action == eDbAction::HandOver;
        }
        else
            why = "the node refused";
        break;
    case eDbAction::None: break;
    }
    if (done && action == eDbAction::Promote && m_primarySeen)
        m_primarySeen(true);
    if (done && action == eDbAction::Stop && f.partnerMember && f.standbyStreams && m_stoppedInOrder)
        m_stoppedInOrder();
    if (done)
    {
        m_log(std::string(actionName(action)) + ": done");
        m_failed = eDbAction::None;
    }
    else if (m_failed != action)
    {
        m_log(std::string(actionName(action)) + ": failed: " + why);
        m_failed = action;
    }
    return action;
}

sDbFacts cDbPairController::settle(int limit)
{
    for (int i = 0; i < limit; ++i)
        if (step() == eDbAction::None)
            break;
    return look();
}
} // namespace dbpair
