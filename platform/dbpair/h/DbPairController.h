// The node database's server on a node pair: one server on each node, the
// primary on the node whose member of the pair's database alias is primary
// and a hot standby streaming from it on the other. The pair control of the
// node daemons decides the roles (a backup alias with a member on each node);
// this controller makes the local server follow them:
//
//   - told primary: a standby is promoted once the partner's server does not
//     answer as a primary (so that two primaries never serve at once); a
//     stopped server is started;
//   - told secondary: a running primary is stopped (its shutdown hands a
//     streaming standby every record it wrote, and the partner's controller
//     promotes that one; with none streaming it keeps what it holds, and
//     serves again when the roles come back to it), a stopped former
//     primary is re-joined as the partner's standby (rewound to the
//     partner's history, or made anew from a base backup when it cannot be
//     rewound), a node without data takes a base backup of the partner;
//   - told nothing yet: only a server that is a standby by its files is
//     started (a standby never competes);
//   - a standby that has not received from the partner's primary for a
//     while (the primary no longer keeps the records it lacks) is made anew
//     from a base backup, whatever the role.
//
// A primary commits synchronously (each commit waits for the standby) while
// the partner's member runs and its standby streams, and alone otherwise, so
// that no acknowledged write is lost with the primary's node and no commit
// waits for a lost partner.
//
// Serving alone (a standby promoted, a stopped former primary started while
// the partner's server is no primary) needs a database that holds every
// write the pair acknowledged, which a record beside the data directory
// keeps across restarts (eDbHolds): a primary that commits alone holds
// them; a standby that was streaming from the partner's primary, caught up,
// when that primary was lost (this controller saw the one and then the
// other), or whose partner's controller said it stopped its primary in
// order with this standby streaming (the stop hands the standby every
// record), holds them; the operator may say so (`dbpaird serve-alone`).
// Anything else may lack what the partner committed alone after this node
// was lost (the partner's standby lost first, its primary later): such a
// node told primary waits for the partner, serving nothing writable, and
// hands the roles to the partner's member as soon as that one runs (it
// leaves the alias, and joins it again once the partner's server serves
// as primary, or the partner's member is gone, or the operator's word
// came).
//
// decide() is the whole policy, a function of what the controller sees; the
// commands that carry it out are behind iDbServerControl (DbPgControl.h runs
// the server's own tools), so that a test can check the decisions.
#pragma once

#include "DbPartnerWatch.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dbpair
{
enum class eDbRole
{
    Unknown,     // the node has not said yet
    Primary,
    Secondary,
};

enum class eDbServer
{
    NoData,      // no database in the data directory
    Stopped,     // a database, no server running
    Starting,    // running, not yet answering
    Primary,     // running and writable
    Standby,     // running, replaying the primary's records
};

// What this node's database is known to hold.
enum class eDbHolds
{
    Shared,           // it may lack writes the partner acknowledged: serves alone only on the operator's word
    Alone,            // a primary committing alone: everything acknowledged
    StreamedAtLoss,   // a standby streaming, caught up, when the partner's primary was lost
    Operator,         // the operator said it holds what is to be kept (dbpaird serve-alone)
};

struct sDbFacts
{
    eDbRole role = eDbRole::Unknown;
    bool partnerMember = false;       // the partner's member of the alias runs (the node says)
    eDbServer local = eDbServer::NoData;
    bool localFilesStandby = false;   // the data directory says standby (when stopped)
    bool partnerPrimary = false;      // the partner's server answers as a primary
    bool standbyStreams = false;      // (local primary) the partner's standby streams from it
    bool synchronous = false;         // (local primary) commits wait for the standby
    bool standbyStuck = false;        // (local standby) has not received from the partner's primary for a while
    eDbHolds holds = eDbHolds::Shared; // what the local database is known to hold
    bool leftRoles = false;           // this node's member left the alias, for the partner to take the roles
    bool partnerUnknown = false;      // the partner's answer counts and none is at hand yet (a look is under way)
};

enum class eDbAction
{
    None,
    Start,            // start the server as its files say (a standby follows the partner)
    Stop,             // stop it (fast: open sessions end, written records reach the standby)
    Promote,          // make the standby the primary (commits alone until the standby streams)
    Rejoin,           // make the stopped former primary the partner's standby
    BaseBackup,       // make the database anew as a copy of the partner's primary
    Synchronous,      // commits wait for the standby from now on
    Alone,            // commits no longer wait for a standby
    Recopy,           // stop the standby and make it anew from a base backup (it cannot catch up)
    HandOver,         // leave the alias: the partner's member takes the roles (this node cannot serve alone)
    TakePartAgain,    // join the alias again
};

const char* actionName(eDbAction action);
const char* roleName(eDbRole role);
const char* serverName(eDbServer server);
const char* holdsName(eDbHolds holds);
// The record's word and back (false for a word that is none).
bool holdsFromWord(const std::string& word, eDbHolds& holds);

// The next step towards the role, from what is seen now.
eDbAction decide(const sDbFacts& facts);

// The commands, as the local server's own tools run them. Each returns false
// with the reason when it failed.
class iDbServerControl
{
public:
    virtual ~iDbServerControl() = default;
    // The local server's state; standbyFiles: the data directory says standby.
    virtual eDbServer localState(bool& standbyFiles) = 0;
    // Whether the partner's server answers, as a primary; streamsToUs: it
    // streams to this node's standby, which has caught up.
    virtual bool partnerIsPrimary(bool& streamsToUs) = 0;
    // (Local primary) whether the partner's standby streams, and whether
    // commits wait for it now.
    virtual void replication(bool& streams, bool& synchronous) = 0;
    virtual bool start(std::string& why) = 0;
    virtual bool stop(std::string& why) = 0;
    virtual bool promote(std::string& why) = 0;
    virtual bool rejoin(std::string& why) = 0;
    virtual bool baseBackup(std::string& why) = 0;
    virtual bool setSynchronous(bool on, std::string& why) = 0;
    // (Local standby) whether it receives the partner's records now.
    virtual bool standbyReceives() = 0;
    // Stops the standby and copies the partner's database anew.
    virtual bool recopy(std::string& why) = 0;
    // What the local database is known to hold, as last recorded (kept
    // across restarts and the loss of the machine), and a new record.
    virtual eDbHolds holds() = 0;
    virtual bool setHolds(eDbHolds holds, std::string& why) = 0;
};

class cDbPairController
{
public:
    using tLog = std::function<void(const std::string&)>;
    using tClock = std::chrono::steady_clock;
    using tNow = std::function<tClock::time_point()>;
    // Leaves (false) or joins again (true) the alias: true when done.
    using tMembership = std::function<bool(bool join)>;
    // Where the primary is seen: on this node (true) or the partner's.
    using tPrimarySeen = std::function<void(bool local)>;
    // The local primary stopped in order while the partner's standby streamed.
    using tStoppedInOrder = std::function<void()>;
    // A standby that has not received from the partner's primary for
    // stuckAfter cannot catch up (the primary no longer keeps the records it
    // lacks): it is made anew. answerFor: how old an answer of the
    // partner's server may be to be stepped on (above: told).
    cDbPairController(iDbServerControl& control, tLog log, std::chrono::milliseconds stuckAfter = std::chrono::minutes(2),
                      tNow now = tClock::now, std::chrono::milliseconds answerFor = std::chrono::seconds(3));

    // The looks at the partner's server: by default made on the stepping
    // thread through the control's partnerIsPrimary each time one counts;
    // dbpaird gives a watch that looks on a thread of its own, whose newest
    // answer a step takes while it is no older than answerFor.
    // (The answers of the watch before count as the partner's primary seen
    // before this standby was, as after a start: not for serving alone.)
    void usePartnerWatch(cPartnerWatch& watch)
    {
        m_watch = &watch;
        m_notStandbyAt = watch.newest().seq;
    }

    // The node's alias membership, for handing the roles over; without it
    // a node that cannot serve alone only waits.
    void setMembership(tMembership membership) { m_membership = std::move(membership); }
    // Told each time a look or a promotion shows where the primary is.
    void setPrimarySeen(tPrimarySeen seen) { m_primarySeen = std::move(seen); }
    // Told when a Stop of the local primary was done while the partner's
    // standby streamed: the partner's controller is to hear of it
    // (partnerStoppedInOrder), since its standby then holds everything.
    void setStoppedInOrder(tStoppedInOrder stopped) { m_stoppedInOrder = std::move(stopped); }
    // The partner's controller stopped its primary in order while this
    // node's standby streamed.
    void partnerStoppedInOrder();

    // What the node said of the alias's roles. A change of them is stepped
    // at once on the newest answer of the partner's server when that
    // answer found no primary there and is no older than answerFor (a look
    // at a lost machine waits out its connect time-out, and the word of a
    // lost partner, its node silent for the pair link's time, comes while
    // one is under way: the one before it says as much of the partner's
    // server); otherwise a new look is asked for and the change is stepped
    // on its answer.
    void told(eDbRole role, bool partnerMember);
    eDbRole role() const { return m_role; }

    // Looks at the servers, takes the step decide() names and says it in the
    // log (a failure once until the step changes). The action taken.
    eDbAction step();
    // Steps until nothing is left to do (at most `limit` steps): the last
    // facts seen.
    sDbFacts settle(int limit = 8);

private:
    sDbFacts look();

    iDbServerControl& m_control;
    tLog m_log;
    eDbRole m_role = eDbRole::Unknown;
    bool m_partnerMember = false;
    eDbAction m_failed = eDbAction::None;   // the step that failed last, said once
    std::string m_lastSaid;                 // the last state said, said again only when it changes
    std::chrono::milliseconds m_stuckAfter;
    tNow m_now;
    std::optional<tClock::time_point> m_notReceivingSince;   // the standby, while the partner's primary answers
    tMembership m_membership;
    tPrimarySeen m_primarySeen;
    tStoppedInOrder m_stoppedInOrder;
    bool m_partnerHandedOver = false;       // the partner stopped its primary in order, this standby streaming
    bool m_left = false;                    // this node's member left the alias
    // (Local standby) the answer stepped on last found the partner's primary
    // streaming to this standby, caught up (said in the log).
    bool m_streamedToLastLook = false;
    // The newest answer's number when a step last saw the local server no
    // standby: a primary seen streaming to it before then does not count.
    std::uint64_t m_notStandbyAt = 0;
    // The roles told changed since the last step.
    bool m_toldChanged = false;
    std::chrono::milliseconds m_answerFor;
    // The looks at the partner's server: the control's, or dbpaird's watch.
    struct sControlLook : iPartnerLook
    {
        explicit sControlLook(iDbServerControl& control) : m_control(control) {}
        bool look(bool& streamsToUs) override { return m_control.partnerIsPrimary(streamsToUs); }
        iDbServerControl& m_control;
    };
    sControlLook m_controlLook;
    std::unique_ptr<cPartnerWatch> m_ownWatch;
    cPartnerWatch* m_watch;
    // The answer to step on now (partnerUnknown when there is none yet).
    sPartnerAnswer partnerAnswer(sDbFacts& f);
    // Records what the local database holds when it changed.
    void record(sDbFacts& f, eDbHolds holds);
};
} // namespace dbpair
