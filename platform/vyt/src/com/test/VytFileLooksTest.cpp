// What a program's steady work costs the file system: reads of the
// configuration store and sends by name look at no file while the store's
// and the alias directory's generations are unchanged. Every stat() of the
// test process (its libraries' included) is counted by path; the changes
// announced through the generations show at once, an edit by hand within
// about a second.
#include "VytTestSupport.h"

#include "../VytAliasDirectory.h"
#include "VytCfg.h"
#include "VytPaths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace
{
std::mutex g_watchMutex;
std::string g_watched;
std::atomic<int> g_looks{0};
} // namespace

// Every stat() of the process goes through here: the looks at the watched
// path are counted, then the C library's own stat runs.
extern "C" int stat(const char* path, struct stat* out)
{
    using tStat = int (*)(const char*, struct stat*);
    static const tStat real = reinterpret_cast<tStat>(::dlsym(RTLD_NEXT, "stat"));
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        if (!g_watched.empty() && g_watched == path)
            ++g_looks;
    }
    return real(path, out);
}

namespace
{
using namespace vyt::test;

void watch(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    g_watched = path;
    g_looks = 0;
}

// The file's time stamps put back by some seconds: a settled file, as a
// store is while a node runs.
void age(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class VytFileLooks : public cNodeFixture
{
protected:
    void SetUp() override
    {
        ::unsetenv("VYT_CFG_FILE");
        cNodeFixture::SetUp();
        std::filesystem::create_directories(m_dir + "/etc");
    }
};

std::int32_t readTimer()
{
    std::int32_t value = 0;
    EXPECT_EQ(VytCfgGetParamValue("Quv/Sip/Timer_T1", &value, 0), VytSuccess);
    return value;
}

// A program reads a setting for each call it handles: with the store's
// generation published (the node daemon does at its start) a thousand reads
// look at the file at most once. A set through the store shows at the next
// read; an edit by hand within about a second.
TEST_F(VytFileLooks, ReadsOfAnUnchangedStoreLookAtNoFile)
{
    const std::string cfg = vyt::cfgFile();
    vyttest::writeFile(cfg, "Quv/Sip/Timer_T1 = 500\nQuv/Main/Cluster = VytFalse\n");
    age(cfg, 30);
    ASSERT_TRUE(vyt::cfgPublishGeneration(cfg));
    EXPECT_EQ(readTimer(), 500);

    watch(cfg);
    std::string value;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(readTimer(), 500);
        ASSERT_TRUE(vyt::cfgRead("Quv/Main/Cluster", &value));
    }
    EXPECT_LE(g_looks.load(), 1) << "looks at the store over 2000 reads";

    std::string error;
    ASSERT_TRUE(vyt::cfgSetValue(cfg, "Quv/Sip/Timer_T1", "600", false, &error)) << error;
    EXPECT_EQ(readTimer(), 600);

    age(cfg, 30);
    vyttest::writeFile(cfg, "Quv/Sip/Timer_T1 = 700\n");
    age(cfg, 20);
    EXPECT_TRUE(waitFor([] { return readTimer() == 700; }, 5000));
    watch("");
}

// Without a published generation (no daemon ran) every read compares the
// file's stamps, so that a change by any means shows at once.
TEST_F(VytFileLooks, WithoutAGenerationEveryReadLooksAtTheStore)
{
    const std::string cfg = vyt::cfgFile();
    vyttest::writeFile(cfg, "Quv/Sip/Timer_T1 = 500\n");
    age(cfg, 30);
    EXPECT_EQ(readTimer(), 500);
    vyttest::writeFile(cfg, "Quv/Sip/Timer_T1 = 501\n");
    age(cfg, 20);
    EXPECT_EQ(readTimer(), 501);
}

// Messages sent by name, as a program sends several for each call: with the
// directory's generation mapped a send looks at no file; a directory the
// daemon publishes shows at the next send.
TEST_F(VytFileLooks, SendsByNameLookAtNoFileWhileTheDirectoryStands)
{
    const std::string path = vyt::com::aliasDirectoryPath();
    vyt::com::cAliasDirectory dir;
    ASSERT_EQ(dir.parse("alias testers backup tester@1:1:1\n"), 0);
    ASSERT_TRUE(dir.save(path));
    ASSERT_EQ(sendText("tester", 7, "first"), VytSuccess);
    ASSERT_EQ(receiveFor(5000).rc, VytSuccess);

    // Sends for 300 ms at least (a poll of the file would show).
    watch(path);
    const auto start = std::chrono::steady_clock::now();
    int sends = 0;
    while (sends < 200 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300))
    {
        ASSERT_EQ(sendText(sends % 2 == 0 ? "tester" : "testers", 7, "call"), VytSuccess);
        const sReceived r = receiveFor(5000);
        ASSERT_EQ(r.rc, VytSuccess) << r.err;
        ++sends;
        if (sends % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    // Once a second at most (a daemon started again makes a new directory).
    EXPECT_LE(g_looks.load(), 1 + static_cast<int>(seconds.count())) << "looks at the directory over " << sends
                                                                      << " sends";
    watch("");

    // A new directory, published: the alias it gained is known at once.
    ASSERT_EQ(dir.parse("alias testers backup tester@1:1:1\nalias others backup tester@1:1:1\n"), 0);
    ASSERT_TRUE(dir.save(path));
    EXPECT_EQ(sendText("others", 7, "new"), VytSuccess);
    EXPECT_EQ(receiveFor(5000).rc, VytSuccess);
}
} // namespace
