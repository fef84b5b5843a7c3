// The answers ctigate keeps from one message to the next depend on the node
// database's tables they read only: a monitor started or stopped (a write of
// the monitors' table, by this process or another) keeps them, a change of a
// table they read drops them at the next message, whoever made it (this
// process, another through the data layer, a writer outside the data layer
// within a moment).
#include "CstaCache.h"
#include "CstaStoreFiles.h"
#include "CstaUtils.h"
#include "CtigateKeptFacts.h"
#include "DalDb.h"
#include "RssKeysetLines.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "dalOtherProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace csta_kept_node_tables_test
{
const char* const kApp = "10.9.8.7";

class CstaKeptNodeTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = m_facts.start("csta_kept_tables", true);
        SetCstaStoreDir(m_dir);
        ASSERT_EQ(RSS::rssSeedSubscriber(1, "4100"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(2, "4200"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{1, 1, 0}), RSS::RSS_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp(kApp, 0, ""), SDAL::SDAL_CSTA_OK);
    }
    void TearDown() override { m_facts.stop(); }

    // As the main loop begins a message.
    void nextMessage() { m_facts.nextMessage(); }
    // The answers of both devices kept, checked against the data.
    void keepAnswers()
    {
        nextMessage();
        EXPECT_TRUE(isKeyset("4100"));
        EXPECT_FALSE(isKeyset("4200"));
        ASSERT_EQ(m_flags.size(), 2u);
        nextMessage();
        ASSERT_EQ(m_flags.size(), 2u) << "kept while nothing changed";
    }
    // Whether the next messages drop the kept answers within a few seconds
    // (a writer outside the data layer is seen within a millisecond).
    bool droppedSoon()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;)
        {
            nextMessage();
            if (m_flags.size() == 0)
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
    }

    static int monitor(bool start)
    {
        SDAL::cCstaAppData app;
        app.setCstaAppIpAddr(kApp);
        SDAL::cActiveDevice device;
        device.setCstaDeviceId("4100");
        return start ? SDAL::sdalCstaAppDataModifier::startMonitoring(app, device, false, false)
                     : SDAL::sdalCstaAppDataModifier::stopMonitoring(app, device, false, false);
    }
    // Runs the write in a child process through the data layer (on a thread
    // of its own: the parent's connections are not the child's).
    static bool inOtherProcess(const std::function<bool()>& write)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            bool ok = false;
            std::thread t([&] { ok = write(); });
            t.join();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    cCtigateKeptFacts m_facts;
    std::string m_dir;
    CstaCacheSubscriberFlags& m_flags = CstaCacheSubscriberFlags::get_instance();
};

// Monitors started and stopped, here and in another process: the kept
// answers stay.
TEST_F(CstaKeptNodeTables, AMonitorStartedOrStoppedKeepsThem)
{
    keepAnswers();
    const struct
    {
        const char* what;
        std::function<bool()> write;
    } cases[] = {
        {"a monitor started", [] { return monitor(true) == SDAL::SDAL_CSTA_OK; }},
        {"a monitor stopped", [] { return monitor(false) == SDAL::SDAL_CSTA_OK; }},
        {"a monitor started by another process", [] { return inOtherProcess([] { return monitor(true) == 0; }); }},
        {"a monitor stopped by another process", [] { return inOtherProcess([] { return monitor(false) == 0; }); }},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.write()) << c.what;
        nextMessage();
        EXPECT_EQ(m_flags.size(), 2u) << c.what;
        EXPECT_TRUE(isKeyset("4100")) << c.what;
        EXPECT_FALSE(isKeyset("4200")) << c.what;
    }
    ASSERT_TRUE(CstaDataStamp::current().keepable());
}

// A table the answers read, changed here or by another process through the
// data layer: dropped at the next message, and the new data read.
TEST_F(CstaKeptNodeTables, AChangeOfATableTheyReadDropsThem)
{
    const struct
    {
        const char* what;
        std::function<bool()> write;
        bool keyset4200;  // after the write
    } cases[] = {
        {"4200's keyset profile written by another process",
         [] { return inOtherProcess([] { return RSS::rssSeedKeysetProfile(RSS::KeysetProfile{2, 1, 0}) == 0; }); },
         true},
        {"a subscriber entry added here", [] { return RSS::rssSeedSubscriber(3, "4300") == RSS::RSS_OK; }, true},
        {"4200's call presence written by another process",
         [] { return inOtherProcess([] { return RSS::rssSeedSubscriberPresence("4200", 1) == RSS::RSS_OK; }); },
         true},
    };
    for (const auto& c : cases)
    {
        nextMessage();
        isKeyset("4100");
        isKeyset("4200");
        nextMessage();
        ASSERT_EQ(m_flags.size(), 2u) << c.what;
        ASSERT_TRUE(c.write()) << c.what;
        nextMessage();
        EXPECT_EQ(m_flags.size(), 0u) << c.what;
        EXPECT_EQ(isKeyset("4200"), c.keyset4200) << c.what;
        EXPECT_TRUE(isKeyset("4100")) << c.what;
    }
}

// A writer outside the data layer tells no table: its change drops the
// kept answers within a moment, even of the monitors' table alone.
TEST_F(CstaKeptNodeTables, AWriterOutsideTheDataLayerDropsThem)
{
    ASSERT_EQ(monitor(true), SDAL::SDAL_CSTA_OK);
    keepAnswers();
    ASSERT_TRUE(daltest::writeFromOtherProcess(DAL::dalDbPath(), "UPDATE sdal_csta_monitoring SET monitors = monitors + 1"));
    EXPECT_TRUE(droppedSoon());
}
} // namespace csta_kept_node_tables_test
