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

eDbAction decide(const sDbFacts& f)
{
    switch (f.local)
    {
    case eDbServer::Starting:
        return eDbAction::None;
    case eDbServer::NoData:
        // Only a copy of a running primary: a database made here would not be
        // the pair's, and the partner re-joining it would lose its own.
        return f.partnerPrimary ? eDbAction::BaseBackup : eDbAction::None;
    case eDbServer::Stopped:
        if (f.localFilesStandby)
            return eDbAction::Start;   // a standby competes with no one
        if (f.role == eDbRole::Primary)
            return f.partnerPrimary ? eDbAction::None : eDbAction::Start;
        if (f.role == eDbRole::Secondary)
            return f.partnerPrimary ? eDbAction::Rejoin : eDbAction::None;
        return eDbAction::None;
    case eDbServer::Standby:
        // Promoted only once the partner's server no longer serves as a
        // primary: its controller stops it when told secondary.
        if (f.role == eDbRole::Primary && !f.partnerPrimary)
            return eDbAction::Promote;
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

void cDbPairController::told(eDbRole role, bool partnerMember)
{
    if (role != m_role || partnerMember != m_partnerMember)
        m_log(std::string("told ") + roleName(role) + (partnerMember ? ", the partner's member runs" : ", no partner member"));
    m_role = role;
    m_partnerMember = partnerMember;
}

sDbFacts cDbPairController::look()
{
    sDbFacts f;
    f.role = m_role;
    f.partnerMember = m_partnerMember;
    f.local = m_control.localState(f.localFilesStandby);
    // The partner is asked only where its answer counts (each ask may wait
    // for a lost machine's connect time-out).
    const bool partnerCounts = f.local == eDbServer::NoData || f.local == eDbServer::Standby ||
                               (f.local == eDbServer::Stopped && !f.localFilesStandby && f.role != eDbRole::Unknown);
    if (partnerCounts)
        f.partnerPrimary = m_control.partnerIsPrimary();
    if (f.local == eDbServer::Primary)
        m_control.replication(f.standbyStreams, f.synchronous);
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
    const eDbAction action = decide(f);
    const std::string state = std::string("server ") + serverName(f.local) +
                              (f.local == eDbServer::Stopped ? (f.localFilesStandby ? " (a standby)" : " (a primary)") : "") +
                              ", role " + roleName(f.role);
    if (state != m_lastSaid)
    {
        m_log(state);
        m_lastSaid = state;
    }
    if (action == eDbAction::None)
        return action;
    std::string why;
    bool done = false;
    switch (action)
    {
    case eDbAction::Start: done = m_control.start(why); break;
    case eDbAction::Stop: done = m_control.stop(why); break;
    case eDbAction::Promote: done = m_control.promote(why); break;
    case eDbAction::Rejoin: done = m_control.rejoin(why); break;
    case eDbAction::BaseBackup: done = m_control.baseBackup(why); break;
    case eDbAction::Synchronous: done = m_control.setSynchronous(true, why); break;
    case eDbAction::Alone: done = m_control.setSynchronous(false, why); break;
    case eDbAction::Recopy:
        done = m_control.recopy(why);
        m_notReceivingSince.reset();
        break;
    case eDbAction::None: break;
    }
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
