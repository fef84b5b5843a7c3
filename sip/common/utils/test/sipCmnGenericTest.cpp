// Covers the thread registry, per-thread parser contexts, the debug-command
// parser and the processor count; the 51st-thread exit is left out.
#include "nbase.h"
#include "sipCmnGeneric.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

TEST(SipThreadRegistry, SameThreadSameIndexOtherThreadNext)
{
    const unsigned long mine = sip_pthread_self();
    EXPECT_GE(mine, 1u);
    EXPECT_EQ(sip_pthread_self(), mine);
    unsigned long other = 0;
    std::thread t([&] { other = sip_pthread_self(); });
    t.join();
    EXPECT_NE(other, mine);
    EXPECT_EQ(sip_pthread_set(static_cast<unsigned long>(pthread_self())), static_cast<int>(mine));
}

// A thread registered by another before it first asks gets the index given then, each time it
// asks, and a thread asking many times keeps one index while others register.
TEST(SipThreadRegistry, IndexGivenOnBehalfOfAThreadIsTheOneItAsks)
{
    std::mutex m;
    std::condition_variable cv;
    bool registered = false;
    unsigned long first = 0;
    unsigned long again = 0;
    std::thread t([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return registered; });
        first = sip_pthread_self();
        std::thread([] { (void)sip_pthread_self(); }).join();
        again = sip_pthread_self();
    });
    const int given = sip_pthread_set(static_cast<unsigned long>(t.native_handle()));
    {
        std::lock_guard<std::mutex> lock(m);
        registered = true;
    }
    cv.notify_one();
    t.join();
    ASSERT_GE(given, 1);
    EXPECT_EQ(first, static_cast<unsigned long>(given));
    EXPECT_EQ(again, first);
}

TEST(SipThreadRegistry, ParserContextOnlyBelowHundred)
{
    // The last index gets a context, which becomes the thread's own. A
    // context an earlier run of the test made there is given back once
    // replaced (nothing parsed with it is kept).
    void* const before = nbbThreadCtxTable[99];
    initNbbCtxForThread(99);
    ASSERT_NE(nbbThreadCtxTable[99], nullptr);
    EXPECT_NE(nbbThreadCtxTable[99], before);
    EXPECT_EQ(nbb_get_context(), nbbThreadCtxTable[99]);
    std::free(before);
    // An index outside the table makes and sets no context (and writes
    // nothing past the table).
    for (const int outside : {100, 101, -1})
    {
        initNbbCtxForThread(outside);
        EXPECT_EQ(nbb_get_context(), nbbThreadCtxTable[99]) << outside;
    }
}

TEST(SipSharedMemDebug, CommandTable)
{
    struct Case
    {
        const char* text;
        int rc, object, generic, specific, keyword, value;
    };
    const Case cases[] = {
        {"CONTEXT-FREE-ALL", 0, 1, 2, 0, 1, 0},
        {"DIALOG-FREEIDX-17", 0, 2, 0, 3, 0, 17},
        {"XYZ-FREE-ALL", 1, 0, 0, 0, 0, 0},
        {"CONTEXT", 0, 1, 0, 0, 0, 0},
        {"", 1, 0, 0, 0, 0, 0},
        {"EPINFO-CONSUME-CONSUMED", 0, 7, 1, 0, 2, 0},
    };
    for (const auto& c : cases)
    {
        cSipCmnSharedMemDebugCommand cmd;
        EXPECT_EQ(cSipCmnSharedMemDebug::parseAndValidateSMDCommand(c.text, cmd), c.rc) << c.text;
        if (c.rc != 0)
            continue;
        EXPECT_EQ(cmd.object, c.object) << c.text;
        EXPECT_EQ(cmd.genericAction, c.generic) << c.text;
        EXPECT_EQ(cmd.specificAction, c.specific) << c.text;
        EXPECT_EQ(cmd.valueKeyword, c.keyword) << c.text;
        EXPECT_EQ(cmd.value, c.value) << c.text;
    }
}

TEST(SipMachine, CpuCountFromFile)
{
    char path[] = "/tmp/cpuinfoXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "processor\t: " + std::to_string(i) + "\nmodel name\t: x\n\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    EXPECT_EQ(GetTotalActiveCPUsFrom(path), 8);
    unlink(path);
    EXPECT_EQ(GetTotalActiveCPUsFrom("/nonexistent/cpuinfo"), 0);
    EXPECT_GT(GetTotalSysRealMemory(), 0);
}

// In a fresh process: the first thread to ask gets 1; the registry takes 50
// threads, after which a registration by id gives 0 and a 51st thread asking
// for its own index ends the process with status 1 and the message on the
// standard error stream.
TEST(SipThreadRegistryDeath, FiftyFirstThreadEndsTheProcess)
{
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (sip_pthread_self() != 1)
                std::exit(2);
            // Ids no thread has: only the registry's table sees them.
            for (unsigned long id = 1; id < 50; ++id)
                if (sip_pthread_set(id) != static_cast<int>(id) + 1)
                    std::exit(3);
            if (sip_pthread_set(999) != 0 || sip_pthread_set(7) != 8)
                std::exit(4);
            std::thread([] { (void)sip_pthread_self(); }).join();
            std::exit(5);
        },
        ::testing::ExitedWithCode(1), "MAX number of threads exceeded for process\n");
    GTEST_FLAG_SET(death_test_style, savedStyle);
}
