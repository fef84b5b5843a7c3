// The pair database controller's decisions, on a model of the two servers.
#include "DbPairController.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dbpair
{
namespace
{
struct sDecideCase
{
    const char* what;
    sDbFacts facts;
    eDbAction expected;
};

sDbFacts facts(eDbRole role, eDbServer local, bool filesStandby, bool partnerPrimary, bool partnerMember = false,
               bool streams = false, bool synchronous = false)
{
    sDbFacts f;
    f.role = role;
    f.local = local;
    f.localFilesStandby = filesStandby;
    f.partnerPrimary = partnerPrimary;
    f.partnerMember = partnerMember;
    f.standbyStreams = streams;
    f.synchronous = synchronous;
    return f;
}

sDbFacts stuck(sDbFacts f)
{
    f.standbyStuck = true;
    return f;
}

sDbFacts holding(eDbHolds holds, sDbFacts f)
{
    f.holds = holds;
    return f;
}

sDbFacts outOfTheAlias(sDbFacts f)
{
    f.leftRoles = true;
    return f;
}

sDbFacts noAnswerYet(sDbFacts f)
{
    f.partnerUnknown = true;
    return f;
}

TEST(DbPairDecide, EachRoleAndServerStateTakesItsStep)
{
    using R = eDbRole;
    using S = eDbServer;
    using A = eDbAction;
    const sDecideCase cases[] = {
        {"no data: a copy of the partner's primary", facts(R::Secondary, S::NoData, false, true), A::BaseBackup},
        {"no data, told nothing: a copy too", facts(R::Unknown, S::NoData, false, true), A::BaseBackup},
        {"no data and no partner primary: never a database of its own", facts(R::Primary, S::NoData, false, false),
         A::None},
        {"a stopped standby starts, told nothing", facts(R::Unknown, S::Stopped, true, false), A::Start},
        {"a stopped standby starts, told secondary", facts(R::Secondary, S::Stopped, true, true), A::Start},
        {"a stopped former primary waits to be told", facts(R::Unknown, S::Stopped, false, false), A::None},
        {"a stopped primary told primary that committed alone starts alone",
         holding(eDbHolds::Alone, facts(R::Primary, S::Stopped, false, false)), A::Start},
        {"a stopped primary told primary that shared its commits waits for the partner",
         facts(R::Primary, S::Stopped, false, false), A::None},
        {"... and hands the partner's member the roles while it runs", facts(R::Primary, S::Stopped, false, false, true),
         A::HandOver},
        {"... or starts alone on the operator's word",
         holding(eDbHolds::Operator, facts(R::Primary, S::Stopped, false, false, true)), A::Start},
        {"a stopped primary told primary waits while the partner serves as one",
         facts(R::Primary, S::Stopped, false, true), A::None},
        {"a stopped primary told secondary re-joins the partner", facts(R::Secondary, S::Stopped, false, true),
         A::Rejoin},
        {"a stopped primary told secondary waits for a partner primary", facts(R::Secondary, S::Stopped, false, false),
         A::None},
        {"a standby told primary that streamed at the loss is promoted once the partner is no primary",
         holding(eDbHolds::StreamedAtLoss, facts(R::Primary, S::Standby, true, false)), A::Promote},
        {"a standby told primary that did not stream at the loss waits for the partner",
         facts(R::Primary, S::Standby, true, false), A::None},
        {"... and hands the partner's member the roles while it runs", facts(R::Primary, S::Standby, true, false, true),
         A::HandOver},
        {"... or is promoted on the operator's word", holding(eDbHolds::Operator, facts(R::Primary, S::Standby, true, false)),
         A::Promote},
        {"no data told primary hands the running partner member the roles", facts(R::Primary, S::NoData, false, false, true),
         A::HandOver},
        {"out of the alias, it joins again once the partner serves as a primary",
         outOfTheAlias(facts(R::Unknown, S::Standby, true, true, true)), A::TakePartAgain},
        {"out of the alias, it joins again once the partner's member is gone",
         outOfTheAlias(facts(R::Unknown, S::Stopped, false, false, false)), A::TakePartAgain},
        {"out of the alias, it joins again on the operator's word",
         outOfTheAlias(holding(eDbHolds::Operator, facts(R::Unknown, S::Stopped, false, false, true))), A::TakePartAgain},
        {"out of the alias, it waits while the partner's member runs and its server is no primary",
         outOfTheAlias(facts(R::Unknown, S::Standby, true, false, true)), A::None},
        {"a standby told primary waits while the partner serves", facts(R::Primary, S::Standby, true, true), A::None},
        {"a standby told secondary stays", facts(R::Secondary, S::Standby, true, true), A::None},
        {"a standby told nothing stays, partner or not", facts(R::Unknown, S::Standby, true, false), A::None},
        {"a primary told secondary stops for the partner", facts(R::Secondary, S::Primary, false, false), A::Stop},
        {"a primary with a streaming standby commits synchronously",
         facts(R::Primary, S::Primary, false, false, true, true, false), A::Synchronous},
        {"a synchronous primary whose standby stopped streaming commits alone",
         facts(R::Primary, S::Primary, false, false, true, false, true), A::Alone},
        {"a synchronous primary whose partner member is gone commits alone",
         facts(R::Primary, S::Primary, false, false, false, true, true), A::Alone},
        {"a synchronous primary with its standby streaming stays", facts(R::Primary, S::Primary, false, false, true, true, true),
         A::None},
        {"a server still starting is left to start", facts(R::Primary, S::Starting, false, false), A::None},
        {"a standby that cannot catch up is copied anew", stuck(facts(R::Secondary, S::Standby, true, true)), A::Recopy},
        {"a standby that cannot catch up, told nothing, too", stuck(facts(R::Unknown, S::Standby, true, true)),
         A::Recopy},
        {"a stuck standby told primary with the partner gone is promoted",
         holding(eDbHolds::StreamedAtLoss, stuck(facts(R::Primary, S::Standby, true, false))), A::Promote},
        {"a standby told primary waits for the partner's answer, its look under way",
         noAnswerYet(holding(eDbHolds::StreamedAtLoss, facts(R::Primary, S::Standby, true, false))), A::None},
        {"a former primary told primary waits for it too",
         noAnswerYet(holding(eDbHolds::Alone, facts(R::Primary, S::Stopped, false, false))), A::None},
    };
    for (const sDecideCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(actionName(decide(c.facts)), std::string(actionName(c.expected)));
    }
}

// The two servers as the controller sees them, moved by its commands.
class cModel : public iDbServerControl
{
public:
    eDbServer m_local = eDbServer::NoData;
    bool m_files = false;   // standby.signal
    bool m_partnerPrimary = false;
    bool m_streams = false;
    bool m_sync = false;
    bool m_rejoinFails = false;
    bool m_receives = true;
    bool m_streamsToUs = false;
    eDbHolds m_holds = eDbHolds::Shared;   // the record, as it outlives a controller
    std::vector<std::string> m_done;

    eDbHolds holds() override { return m_holds; }
    bool setHolds(eDbHolds holds, std::string&) override
    {
        m_holds = holds;
        return true;
    }

    bool standbyReceives() override { return m_receives; }
    bool recopy(std::string&) override
    {
        m_done.push_back("recopy");
        m_local = eDbServer::Stopped;
        m_files = true;
        m_receives = true;
        return true;
    }

    eDbServer localState(bool& standbyFiles) override
    {
        standbyFiles = m_files;
        return m_local;
    }
    bool partnerIsPrimary(bool& streamsToUs) override
    {
        streamsToUs = m_partnerPrimary && m_streamsToUs;
        return m_partnerPrimary;
    }
    void replication(bool& streams, bool& synchronous) override
    {
        streams = m_streams;
        synchronous = m_sync;
    }
    bool start(std::string&) override
    {
        m_done.push_back("start");
        m_local = m_files ? eDbServer::Standby : eDbServer::Primary;
        return true;
    }
    bool stop(std::string&) override
    {
        m_done.push_back("stop");
        m_local = eDbServer::Stopped;
        return true;
    }
    bool promote(std::string&) override
    {
        m_done.push_back("promote");
        m_local = eDbServer::Primary;
        m_files = false;
        m_sync = false;
        return true;
    }
    bool rejoin(std::string& why) override
    {
        m_done.push_back("rejoin");
        if (m_rejoinFails)
        {
            why = "the partner refused";
            return false;
        }
        m_files = true;
        return true;
    }
    bool baseBackup(std::string&) override
    {
        m_done.push_back("basebackup");
        m_local = eDbServer::Stopped;
        m_files = true;
        return true;
    }
    bool setSynchronous(bool on, std::string&) override
    {
        m_done.push_back(on ? "sync" : "alone");
        m_sync = on;
        return true;
    }
};

using tSteps = std::vector<std::string>;

TEST(DbPairController, AFormerPrimaryToldSecondaryStopsAndRejoinsOnceThePartnerServes)
{
    cModel m;
    m.m_local = eDbServer::Primary;
    std::vector<std::string> log;
    cDbPairController c(m, [&](const std::string& line) { log.push_back(line); });
    c.told(eDbRole::Secondary, true);
    c.settle();
    // Stopped, it waits: the partner is not a primary yet.
    EXPECT_EQ(m.m_done, (tSteps{"stop"}));
    EXPECT_EQ(m.m_local, eDbServer::Stopped);
    m.m_partnerPrimary = true;
    c.settle();
    EXPECT_EQ(m.m_done, (tSteps{"stop", "rejoin", "start"}));
    EXPECT_EQ(m.m_local, eDbServer::Standby);
}

TEST(DbPairController, AStandbyToldPrimaryIsPromotedOnlyAfterThePartnerPrimaryIsGone)
{
    cModel m;
    m.m_local = eDbServer::Standby;
    m.m_files = true;
    m.m_partnerPrimary = true;
    m.m_streamsToUs = true;
    cDbPairController c(m, [](const std::string&) {});
    c.told(eDbRole::Primary, false);
    c.settle();
    EXPECT_TRUE(m.m_done.empty()) << "promoted while the partner still serves as a primary";
    m.m_partnerPrimary = false;
    c.settle();
    EXPECT_EQ(m.m_done, (tSteps{"promote"}));
    // The partner's standby streams again, its member runs: synchronous;
    // the member goes: alone.
    m.m_streams = true;
    c.told(eDbRole::Primary, true);
    c.settle();
    EXPECT_EQ(m.m_done, (tSteps{"promote", "sync"}));
    c.told(eDbRole::Primary, false);
    c.settle();
    EXPECT_EQ(m.m_done, (tSteps{"promote", "sync", "alone"}));
}

// The word of a lost partner comes while a look at its server waits out the
// lost machine's connect time-out (here each look moves the clock by it): a
// role told up to the answer time (3 s) after a look that found no primary
// is stepped on that look's answer, so that the promotion does not wait for
// the look under way; a role told later, or on a look that saw the
// partner's primary, looks again.
TEST(DbPairController, ARoleToldWithinTheAnswerTimeOfALookAtTheLostPartnerIsSteppedOnThatLook)
{
    struct sCase
    {
        const char* what;
        bool partnerPrimaryAtLastLook;
        std::chrono::milliseconds toldAfterLook;
        tSteps done;
        int looks;
    };
    const sCase cases[] = {
        {"told as the look ended: promoted on it", false, std::chrono::milliseconds(0), {"promote"}, 1},
        {"told while the next look waits out its time-out: promoted on the last", false,
         std::chrono::milliseconds(1000), {"promote"}, 1},
        {"told at the end of the answer time: promoted on it", false, std::chrono::milliseconds(3000), {"promote"}, 1},
        {"told past the answer time: looked at again, then promoted", false, std::chrono::milliseconds(3001),
         {"promote"}, 2},
        {"the last look saw the partner's primary: looked at again", true, std::chrono::milliseconds(0), {"promote"}, 2},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        struct cLostPartner : cModel
        {
            std::chrono::steady_clock::time_point now{};
            int looks = 0;
            bool partnerIsPrimary(bool& streamsToUs) override
            {
                ++looks;
                if (!m_partnerPrimary)
                    now += std::chrono::seconds(2);   // no answer: the connect time-out
                return cModel::partnerIsPrimary(streamsToUs);
            }
        } m;
        m.m_local = eDbServer::Standby;
        m.m_files = true;
        // It streamed, caught up, from the partner's primary, then lost it.
        m.m_holds = eDbHolds::StreamedAtLoss;
        m.m_partnerPrimary = k.partnerPrimaryAtLastLook;
        m.m_streamsToUs = true;
        cDbPairController c(m, [](const std::string&) {}, std::chrono::minutes(2), [&m] { return m.now; });
        c.told(eDbRole::Secondary, true);
        EXPECT_EQ(c.step(), eDbAction::None);
        ASSERT_EQ(m.looks, 1);
        m.m_partnerPrimary = false;
        m.now += k.toldAfterLook;
        c.told(eDbRole::Primary, false);
        c.step();
        EXPECT_EQ(m.m_done, k.done);
        EXPECT_EQ(m.looks, k.looks);
    }
}

// The rule for a double loss: a standby promotes alone only when it was
// streaming from the partner's primary, caught up, when that primary was
// lost (seen by this controller: the one look, then the other), or on the
// operator's word. A standby whose machine was lost while it streamed (its
// partner then committed alone) comes back with a new controller: it waits,
// serving nothing writable.
TEST(DbPairController, AStandbyPromotesAloneOnlyWhenItStreamedAtThePrimarysLossOrOnTheOperatorsWord)
{
    struct sCase
    {
        const char* what;
        bool caughtUp;        // the partner's primary streamed to it, caught up, at the last look
        bool backAfterLoss;   // its own machine was lost while streaming and came back (a new controller)
        bool operatorSaid;    // dbpaird serve-alone
        bool promoted;
        bool handedOver = false;   // the partner's controller stopped its primary in order, this standby streaming
    };
    const sCase cases[] = {
        {"streaming, caught up, when the primary was lost", true, false, false, true},
        {"still catching up when the primary was lost", false, false, false, false},
        {"lost itself while streaming, back with the partner absent", true, true, false, false},
        {"lost itself while streaming, back, and the operator said serve alone", true, true, true, true},
        {"catching up at the loss, and the operator said serve alone", false, false, true, true},
        {"the partner's primary stopped in order before a look saw it caught up", false, false, false, true, true},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        cModel m;
        m.m_local = eDbServer::Standby;
        m.m_files = true;
        m.m_partnerPrimary = true;
        m.m_streamsToUs = k.caughtUp;
        std::vector<std::string> log;
        auto c = std::make_unique<cDbPairController>(m, [&](const std::string& line) { log.push_back(line); });
        c->told(eDbRole::Secondary, true);
        c->settle();
        if (k.backAfterLoss)
            c = std::make_unique<cDbPairController>(m, [&](const std::string& line) { log.push_back(line); });
        m.m_partnerPrimary = false;
        if (k.handedOver)
            c->partnerStoppedInOrder();
        c->told(eDbRole::Primary, false);
        c->settle();
        if (k.operatorSaid)
        {
            EXPECT_TRUE(m.m_done.empty());
            m.m_holds = eDbHolds::Operator;
            c->settle();
        }
        EXPECT_EQ(m.m_done, k.promoted ? tSteps{"promote"} : tSteps{});
        EXPECT_EQ(m.m_local, k.promoted ? eDbServer::Primary : eDbServer::Standby);
        if (!k.promoted)
        {
            EXPECT_NE(std::find_if(log.begin(), log.end(),
                                   [](const std::string& l) { return l.find("waits for the partner") != std::string::npos; }),
                      log.end());
        }
    }
}

// A primary's record: one that committed alone comes back alone and
// starts; one whose commits its standby shared comes back alone and waits
// (the partner may have taken over and committed alone since), handing the
// roles to the partner's member once it runs, and joining the alias again
// once the partner's server serves.
TEST(DbPairController, AFormerPrimaryComesBackToServeAloneOnlyIfItCommittedAloneElseHandsTheRolesOver)
{
    for (const bool synchronousAtLoss : {false, true})
    {
        SCOPED_TRACE(synchronousAtLoss ? "its commits were shared at the loss" : "it committed alone at the loss");
        cModel m;
        m.m_local = eDbServer::Primary;
        m.m_sync = synchronousAtLoss;
        m.m_streams = synchronousAtLoss;
        {
            cDbPairController before(m, [](const std::string&) {});
            before.told(eDbRole::Primary, synchronousAtLoss);
            before.settle();
        }
        EXPECT_EQ(m.m_holds, synchronousAtLoss ? eDbHolds::Shared : eDbHolds::Alone);
        // Lost with its machine; back, told primary, the partner absent.
        m.m_local = eDbServer::Stopped;
        m.m_streams = m.m_sync = false;
        std::vector<bool> membership;
        cDbPairController c(m, [](const std::string&) {});
        c.setMembership([&](bool join) {
            membership.push_back(join);
            return true;
        });
        c.told(eDbRole::Primary, false);
        c.settle();
        if (!synchronousAtLoss)
        {
            EXPECT_EQ(m.m_done, (tSteps{"start"}));
            continue;
        }
        EXPECT_TRUE(m.m_done.empty()) << "started alone without the partner's lone commits";
        c.told(eDbRole::Primary, true);   // the partner's member comes
        c.settle();
        EXPECT_EQ(membership, (std::vector<bool>{false}));
        c.told(eDbRole::Unknown, true);
        c.settle();
        EXPECT_EQ(membership, (std::vector<bool>{false})) << "joined again before the partner serves";
        m.m_partnerPrimary = true;   // the partner took the roles and serves
        c.settle();
        EXPECT_EQ(membership, (std::vector<bool>{false, true}));
        c.told(eDbRole::Secondary, true);
        c.settle();
        EXPECT_EQ(m.m_done, (tSteps{"rejoin", "start"}));
        EXPECT_EQ(m.m_local, eDbServer::Standby);
    }
}

// A primary committing alone is told secondary as its lost partner comes
// back (the partner's node decides the shared roles), before the partner's
// server is its standby. Stopped with no standby streaming, it is still the
// only database with its lone commits and keeps that record: when the
// partner, which lacks them, hands the roles back, it starts and serves.
// Stopped with the standby streaming, the stop hands the standby every
// record, and the partner's standby is the one to serve.
TEST(DbPairController, APrimaryStoppedWithNoStandbyStreamingStillServesWhenTheRolesComeBack)
{
    for (const bool standbyStreams : {false, true})
    {
        SCOPED_TRACE(standbyStreams ? "the partner's standby streams at the stop" : "no standby streams at the stop");
        cModel m;
        m.m_local = eDbServer::Primary;
        m.m_streams = standbyStreams;
        cDbPairController c(m, [](const std::string&) {});
        c.told(eDbRole::Primary, false);
        c.settle();
        ASSERT_EQ(m.m_holds, eDbHolds::Alone);
        c.told(eDbRole::Secondary, true);
        c.settle();
        EXPECT_EQ(m.m_done, (tSteps{"stop"}));
        EXPECT_EQ(m.m_holds, standbyStreams ? eDbHolds::Shared : eDbHolds::Alone);
        // The partner's member leaves the alias: the roles come back.
        c.told(eDbRole::Primary, false);
        c.settle();
        EXPECT_EQ(m.m_done, standbyStreams ? (tSteps{"stop"}) : (tSteps{"stop", "start"}));
    }
}

TEST(DbPairController, ANodeWithoutDataCopiesThePartnerAndStartsAsItsStandby)
{
    cModel m;
    cDbPairController c(m, [](const std::string&) {});
    c.settle();
    EXPECT_TRUE(m.m_done.empty()) << "no partner primary: nothing to copy";
    m.m_partnerPrimary = true;
    c.settle();
    EXPECT_EQ(m.m_done, (tSteps{"basebackup", "start"}));
    EXPECT_EQ(m.m_local, eDbServer::Standby);
}

TEST(DbPairController, AFailedStepIsSaidOnceAndTriedAgain)
{
    cModel m;
    m.m_local = eDbServer::Stopped;
    m.m_partnerPrimary = true;
    m.m_rejoinFails = true;
    std::vector<std::string> log;
    cDbPairController c(m, [&](const std::string& line) { log.push_back(line); });
    c.told(eDbRole::Secondary, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.step(), eDbAction::Rejoin);
    int said = 0;
    for (const std::string& line : log)
        said += line.find("failed: the partner refused") != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 1);
    m.m_rejoinFails = false;
    c.settle();
    EXPECT_EQ(m.m_local, eDbServer::Standby);
}

TEST(DbPairController, AStandbyThatReceivesNothingForTheWholeWaitIsCopiedAnew)
{
    cModel m;
    m.m_local = eDbServer::Standby;
    m.m_files = true;
    m.m_partnerPrimary = true;
    m.m_receives = false;
    cDbPairController::tClock::time_point now{};
    cDbPairController c(m, [](const std::string&) {}, std::chrono::seconds(60), [&] { return now; });
    c.told(eDbRole::Secondary, true);
    EXPECT_EQ(c.step(), eDbAction::None);
    now += std::chrono::seconds(59);
    EXPECT_EQ(c.step(), eDbAction::None);
    // It received for a moment: the wait begins again.
    m.m_receives = true;
    EXPECT_EQ(c.step(), eDbAction::None);
    m.m_receives = false;
    now += std::chrono::seconds(30);
    EXPECT_EQ(c.step(), eDbAction::None);
    now += std::chrono::seconds(59);
    EXPECT_EQ(c.step(), eDbAction::None);
    now += std::chrono::seconds(1);
    EXPECT_EQ(c.step(), eDbAction::Recopy);
    c.settle();
    EXPECT_EQ(m.m_done, (tSteps{"recopy", "start"}));
    EXPECT_EQ(m.m_local, eDbServer::Standby);
}
// The partner's server as the watch's thread looks at it: a look may be held
// (a lost machine's connect time-out) until the test lets it go, and the
// connection a look keeps is one end of a socket pair the test may end.
class cHeldPartner : public iPartnerLook
{
public:
    cHeldPartner()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0)
        {
            m_ours = fds[0];
            m_theirs = fds[1];
        }
    }
    ~cHeldPartner() override
    {
        release();
        ::close(m_ours);
        ::close(m_theirs);
    }
    bool look(bool& streamsToUs) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_begun;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_hold; });
        streamsToUs = m_streamsToUs;
        return m_primary;
    }
    int heldSocket() override { return m_ours; }
    bool heldEnded() override
    {
        char c = 0;
        if (::recv(m_ours, &c, 1, MSG_DONTWAIT) != 0)
            return false;
        ::close(m_ours);
        m_ours = -1;
        return true;
    }
    void set(bool primary, bool streamsToUs)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_primary = primary;
        m_streamsToUs = streamsToUs;
    }
    void hold()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = true;
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
    }
    // Waits (at most 30 s) until more than `begun` looks have begun.
    bool lookBegun(int begun)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_begun > begun; });
    }
    int begun()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_begun;
    }
    void endConnection() { ::shutdown(m_theirs, SHUT_RDWR); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_primary = true;
    bool m_streamsToUs = true;
    int m_begun = 0;
    int m_ours = -1;
    int m_theirs = -1;
};

// The controller's clock, moved by the test and read on both threads.
struct sMovedClock
{
    std::atomic<std::int64_t> ms{0};
    cDbPairController::tClock::time_point now() const
    {
        return cDbPairController::tClock::time_point(std::chrono::milliseconds(ms.load()));
    }
};

// Waits (at most 30 s) until the watch's newest answer is number `seq` or
// later and says `primary`.
bool answered(const cPartnerWatch& watch, std::uint64_t seq, bool primary)
{
    for (int i = 0; i < 30000; ++i)
    {
        const sPartnerAnswer a = watch.newest();
        if (a.seq >= seq && a.primary == primary)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// dbpaird looks at the partner's server on a thread of its own: the role
// told while a look at the lost partner's machine is under way (held here)
// is stepped at once on the answer of the look before, and the look under
// way does not hold up the step; an answer older than the answer time is
// not taken, and the step waits for the look it asks for.
TEST(DbPairController, ARoleToldWhileTheWatchLooksAtTheLostPartnerIsSteppedAtOnce)
{
    for (const bool tooOld : {false, true})
    {
        SCOPED_TRACE(tooOld ? "the last answer older than the answer time" : "the last answer recent");
        cModel m;
        m.m_local = eDbServer::Standby;
        m.m_files = true;
        sMovedClock clock;
        cHeldPartner partner;
        cPartnerWatch watch(partner, [&] { return clock.now(); });
        ASSERT_TRUE(watch.start(std::chrono::milliseconds(5), [] {}));
        cDbPairController c(m, [](const std::string&) {}, std::chrono::minutes(2), [&] { return clock.now(); });
        c.usePartnerWatch(watch);
        c.told(eDbRole::Secondary, true);
        // The partner's primary streams to this standby, caught up.
        c.step();
        ASSERT_TRUE(answered(watch, 1, true));
        EXPECT_EQ(c.step(), eDbAction::None);
        EXPECT_EQ(m.m_holds, eDbHolds::Shared);
        // Its machine is lost: a look finds no primary, the next is held.
        partner.set(false, false);
        ASSERT_TRUE(answered(watch, 1, false));
        EXPECT_EQ(c.step(), eDbAction::None);
        EXPECT_EQ(m.m_holds, eDbHolds::StreamedAtLoss) << "it streamed until the primary was lost";
        partner.hold();
        const int begun = partner.begun();
        ASSERT_TRUE(partner.lookBegun(begun));
        const std::uint64_t before = watch.newest().seq;
        clock.ms += tooOld ? 3001 : 2500;
        c.told(eDbRole::Primary, false);
        if (!tooOld)
        {
            EXPECT_EQ(c.step(), eDbAction::Promote);
            EXPECT_EQ(m.m_done, (tSteps{"promote"}));
            EXPECT_EQ(watch.newest().seq, before) << "stepped on an answer of the look held";
            partner.release();
            continue;
        }
        EXPECT_EQ(c.step(), eDbAction::None);
        EXPECT_TRUE(m.m_done.empty());
        partner.release();
        ASSERT_TRUE(answered(watch, before + 1, false));
        EXPECT_EQ(c.step(), eDbAction::Promote);
        EXPECT_EQ(m.m_done, (tSteps{"promote"}));
    }
}

// The connection a look kept, ended by the partner (its server killed), is
// an answer of no primary at once, with no look made for it (the periodic
// look is an hour away), and it says the standby streamed until then.
TEST(DbPairController, ThePartnersEndOfTheKeptConnectionIsAnAnswerOfNoPrimaryAtOnce)
{
    cHeldPartner partner;
    std::atomic<int> told{0};
    cPartnerWatch watch(partner);
    ASSERT_TRUE(watch.start(std::chrono::hours(1), [&] { ++told; }));
    watch.want(true);
    ASSERT_TRUE(answered(watch, 1, true));
    EXPECT_TRUE(watch.newest().streamsToUs);
    const int begun = partner.begun();
    partner.hold();
    partner.endConnection();
    ASSERT_TRUE(answered(watch, 2, false));
    const sPartnerAnswer a = watch.newest();
    EXPECT_EQ(a.seq, 2U);
    EXPECT_TRUE(a.streamedUntilLost);
    EXPECT_EQ(a.lastPrimarySeq, 1U);
    // The look that follows at once is under way (held), the answer told.
    EXPECT_TRUE(partner.lookBegun(begun));
    EXPECT_GE(told.load(), 2);
    partner.release();
}
} // namespace
} // namespace dbpair
