// The pair database controller's decisions, on a model of the two servers.
#include "DbPairController.h"

#include <gtest/gtest.h>

#include <string>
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
        {"a stopped primary told primary starts alone", facts(R::Primary, S::Stopped, false, false), A::Start},
        {"a stopped primary told primary waits while the partner serves as one",
         facts(R::Primary, S::Stopped, false, true), A::None},
        {"a stopped primary told secondary re-joins the partner", facts(R::Secondary, S::Stopped, false, true),
         A::Rejoin},
        {"a stopped primary told secondary waits for a partner primary", facts(R::Secondary, S::Stopped, false, false),
         A::None},
        {"a standby told primary is promoted once the partner is no primary",
         facts(R::Primary, S::Standby, true, false), A::Promote},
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
         stuck(facts(R::Primary, S::Standby, true, false)), A::Promote},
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
    std::vector<std::string> m_done;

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
    bool partnerIsPrimary() override { return m_partnerPrimary; }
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
} // namespace
} // namespace dbpair
