// Configuration store: reads with defaults inside and outside the read
// bracket, parsing of the store file, key patterns, change registrations and
// the atomic set that keeps the rest of the file. Change notices across
// processes are in VytCfgNotifyTest.cpp.
#include "CfgTestEnv.h"
#include "VytCfg.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>
#include <dlfcn.h>
#include <thread>

namespace
{
std::atomic<int> gFsyncCalls{0};
} // namespace

// Every flush to disk of this test process is counted, then done.
extern "C" int fsync(int fd)
{
    ++gFsyncCalls;
    using tFsync = int (*)(int);
    static const tFsync real = reinterpret_cast<tFsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real != nullptr ? real(fd) : 0;
}

namespace
{
class VytCfgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = cfgtest::freshNode();
        m_cfg = m_dir + "/config";
    }
    void TearDown() override { VytCfgEndParam(); }
    std::string m_dir;
    std::string m_cfg;
};

TEST_F(VytCfgTest, ReadsGiveValuesOrTheDefault)
{
    cfgtest::writeFile(m_cfg, "# SIP timers\n"
                              "Quv/Sip/Timer_T1 = 500\n"
                              "  Quv/Sip/Hex=0x20  \n"
                              "Quv/Sip/Negative = -12\n"
                              "Quv/Sip/Text = hello world # not a comment\n"
                              "Quv/Sip/Bool = VytTrue\n"
                              "Quv/Sip/Empty =\n"
                              "Quv/Sip/Big = 4294967296\n"
                              "Quv/Sip/Octal = 010\n"
                              "Quv/Sip/NegHex = -0x10\n"
                              "Quv/Sip/Min = -2147483648\n"
                              "Quv/Sip/HexOnly = 0x\n"
                              "Quv/Sip/Signs = +-5\n");
    ASSERT_EQ(VytCfgBeginParam(), VytSuccess);
    struct
    {
        const char* key;
        VytResult_t rc;
        std::int32_t value;
        int err;
    } ints[] = {
        {"Quv/Sip/Timer_T1", VytSuccess, 500, 0},  {"Quv/Sip/Hex", VytSuccess, 32, 0},
        {"Quv/Sip/Negative", VytSuccess, -12, 0},  {"Quv/Sip/Missing", VytFailure, 77, VYT_ENOENT},
        {"Quv/Sip/Bool", VytFailure, 77, VYT_EINVAL}, {"Quv/Sip/Empty", VytFailure, 77, VYT_EINVAL},
        {"Quv/Sip/Big", VytFailure, 77, VYT_EINVAL},
        {"Quv/Sip/Octal", VytSuccess, 10, 0},      {"Quv/Sip/NegHex", VytSuccess, -16, 0},
        {"Quv/Sip/Min", VytSuccess, INT32_MIN, 0}, {"Quv/Sip/HexOnly", VytFailure, 77, VYT_EINVAL},
        {"Quv/Sip/Signs", VytFailure, 77, VYT_EINVAL},
    };
    for (const auto& c : ints)
    {
        std::int32_t value = -999;
        ___VytErrno = 0;
        EXPECT_EQ(VytCfgGetParamValue(c.key, &value, 77), c.rc) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
        if (c.rc != VytSuccess)
        {
            EXPECT_EQ(___VytErrno, c.err) << c.key;
        }
    }

    char buf[128];
    EXPECT_EQ(VytCfgGetParamString("Quv/Sip/Text", buf, sizeof buf, "DFT"), VytSuccess);
    EXPECT_STREQ(buf, "hello world # not a comment");
    EXPECT_EQ(VytCfgGetParamString("Quv/Sip/Bool", buf, sizeof buf, "DFT"), VytSuccess);
    EXPECT_STREQ(buf, "VytTrue");   // raw text: the caller parses booleans
    EXPECT_EQ(VytCfgGetParamString("Quv/Sip/Empty", buf, sizeof buf, "DFT"), VytSuccess);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(VytCfgGetParamString("Quv/Sip/Nope", buf, sizeof buf, "DFT"), VytFailure);
    EXPECT_STREQ(buf, "DFT");
    EXPECT_EQ(VytCfgGetParamString("Quv/Sip/Nope", buf, sizeof buf, nullptr), VytFailure);
    EXPECT_STREQ(buf, "");
    char small[6];
    EXPECT_EQ(VytCfgGetParamString("Quv/Sip/Text", small, sizeof small, "DFT"), VytSuccess);
    EXPECT_STREQ(small, "hello");   // cut to the buffer
    EXPECT_EQ(VytCfgGetParamString("Quv/Sip/Nope", small, sizeof small, "a-long-default"), VytFailure);
    EXPECT_STREQ(small, "a-lon");
    EXPECT_EQ(VytCfgEndParam(), VytSuccess);
}

TEST_F(VytCfgTest, BracketHoldsItsViewAndReadsOutsideSeeTheFile)
{
    cfgtest::writeFile(m_cfg, "Quv/Main/LongCallTime = 60\n");
    ASSERT_EQ(VytCfgBeginParam(), VytSuccess);
    cfgtest::writeFile(m_cfg, "Quv/Main/LongCallTime = 90\n");
    std::int32_t value = 0;
    EXPECT_EQ(VytCfgGetParamValue("Quv/Main/LongCallTime", &value, 0), VytSuccess);
    EXPECT_EQ(value, 60);
    VytCfgEndParam();
    EXPECT_EQ(VytCfgGetParamValue("Quv/Main/LongCallTime", &value, 0), VytSuccess);
    EXPECT_EQ(value, 90);
    // A second Begin without End (a caller that skipped it) reads afresh.
    ASSERT_EQ(VytCfgBeginParam(), VytSuccess);
    cfgtest::writeFile(m_cfg, "Quv/Main/LongCallTime = 120\n");
    ASSERT_EQ(VytCfgBeginParam(), VytSuccess);
    EXPECT_EQ(VytCfgGetParamValue("Quv/Main/LongCallTime", &value, 0), VytSuccess);
    EXPECT_EQ(value, 120);
}

// Reads keep the parsed file while it is unchanged; every way of changing it
// must show at the next read: an in-place rewrite of the same size (a new
// modification time), a replacement (a new file), and a rewrite of a file
// just written whose time stamp is put back as it was.
TEST_F(VytCfgTest, ReadsSeeEveryChangeOfTheFile)
{
    const auto setAge = [this](time_t secondsAgo) {
        const timespec times[2] = {{::time(nullptr) - secondsAgo, 0}, {::time(nullptr) - secondsAgo, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, m_cfg.c_str(), times, 0), 0);
    };
    const auto read = [] {
        std::int32_t value = 0;
        EXPECT_EQ(VytCfgGetParamValue("Quv/Main/LongCallTime", &value, 0), VytSuccess);
        return value;
    };
    cfgtest::writeFile(m_cfg, "Quv/Main/LongCallTime = 60\n");
    setAge(30);
    EXPECT_EQ(read(), 60);
    EXPECT_EQ(read(), 60);
    cfgtest::writeFile(m_cfg, "Quv/Main/LongCallTime = 61\n");
    setAge(20);
    EXPECT_EQ(read(), 61);
    std::string error;
    ASSERT_TRUE(vyt::cfgSetValue(m_cfg, "Quv/Main/LongCallTime", "62", false, &error)) << error;
    EXPECT_EQ(read(), 62);

    struct stat first{};
    ASSERT_EQ(::stat(m_cfg.c_str(), &first), 0);
    cfgtest::writeFile(m_cfg, "Quv/Main/LongCallTime = 63\n");
    const timespec same[2] = {first.st_atim, first.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_cfg.c_str(), same, 0), 0);
    // Read at once, the file just written is read afresh. A stalled test
    // (a loaded machine) may have read it two seconds after its write, when
    // it counts as settled and its parse is kept: the edit by hand then
    // shows within the second the parse is kept without a look.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (read() != 63 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read(), 63);
}

// A file just written is parsed once and then answered from memory like any
// other, looked at again at most once a second while it is young; a change
// announced through the generation shows at the next read even when the
// file's stamps stay as they were.
TEST_F(VytCfgTest, AYoungFileIsAnsweredFromMemoryAndAnnouncedChangesShowAtOnce)
{
    cfgtest::writeFile(m_cfg, "Quv/Main/LongCallTime = 60\n");
    ASSERT_TRUE(vyt::cfgPublishGeneration(m_cfg));
    const auto start = std::chrono::steady_clock::now();
    std::set<const vyt::sCfgFile*> parses;
    std::vector<std::shared_ptr<const vyt::sCfgFile>> kept;   // no address reused
    for (int i = 0; i < 200; ++i)
    {
        kept.push_back(vyt::cfgLoadShared(m_cfg));
        ASSERT_TRUE(kept.back());
        EXPECT_EQ(kept.back()->values.at("Quv/Main/LongCallTime"), "60");
        parses.insert(kept.back().get());
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(parses.size(), static_cast<std::size_t>(seconds + 2));

    struct stat first{};
    ASSERT_EQ(::stat(m_cfg.c_str(), &first), 0);
    cfgtest::writeFile(m_cfg, "Quv/Main/LongCallTime = 61\n");
    const timespec same[2] = {first.st_atim, first.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_cfg.c_str(), same, 0), 0);
    ASSERT_TRUE(vyt::cfgPublishGeneration(m_cfg));
    std::int32_t value = 0;
    EXPECT_EQ(VytCfgGetParamValue("Quv/Main/LongCallTime", &value, 0), VytSuccess);
    EXPECT_EQ(value, 61);
}

TEST_F(VytCfgTest, MissingFileAndBadArgumentsFailClearly)
{
    ___VytErrno = 0;
    EXPECT_EQ(VytCfgBeginParam(), VytFailure);
    EXPECT_EQ(___VytErrno, VYT_ENOENT);
    std::int32_t value = 1;
    EXPECT_EQ(VytCfgGetParamValue("Quv/Sip/Timer_T1", &value, 5), VytFailure);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(VytCfgGetParamValue(nullptr, &value, 6), VytFailure);
    EXPECT_EQ(___VytErrno, VYT_EINVAL);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(VytCfgGetParamValue("k", nullptr, 6), VytFailure);
    char buf[4];
    EXPECT_EQ(VytCfgGetParamString("k", buf, 0, "x"), VytFailure);
    EXPECT_EQ(VytCfgGetParamString("k", nullptr, 4, "x"), VytFailure);
    std::string s;
    EXPECT_FALSE(vyt::cfgRead("k", &s));
}

TEST_F(VytCfgTest, MalformedLinesAreSkippedAndNamedLastDuplicateWins)
{
    const std::string longValue(VYT_CFG_MAX_VALUE + 1, 'v');
    cfgtest::writeFile(m_cfg, "good = 1\n"
                              "no equals sign\n"
                              "bad key = 2\n"
                              " = 3\n"
                              "toolong = " + longValue + "\n"
                              "good = 4\n"
                              "\n"
                              "   # indented comment\n");
    vyt::sCfgFile file;
    ASSERT_TRUE(vyt::cfgLoad(m_cfg, &file));
    ASSERT_EQ(file.values.size(), 1u);
    EXPECT_EQ(file.values["good"], "4");
    ASSERT_EQ(file.errors.size(), 4u);
    EXPECT_EQ(file.errors[0].rfind("line 2:", 0), 0u);
    EXPECT_EQ(file.errors[3].rfind("line 5:", 0), 0u);
}

TEST(VytCfgPatterns, ExactKeysAndAreaWildcards)
{
    struct
    {
        const char* pattern;
        const char* key;
        bool match;
    } cases[] = {
        {"Quv/Sip/*", "Quv/Sip/Timer_T1", true},
        {"Quv/Sip/*", "Quv/Sip/1/Port", true},
        {"Quv/Sip/*", "Quv/Sip", false},
        {"Quv/Sip/*", "Quv/Sip/", false},
        {"Quv/Sip/*", "Quv/SipX/Timer", false},
        {"Quv/Sip/*", "Quv/Xdm/Timer", false},
        {"Quv/Main/OldSwVersion", "Quv/Main/OldSwVersion", true},
        {"Quv/Main/OldSwVersion", "Quv/Main/OldSwVersion2", false},
        {"Quv/Main/OldSwVersion", "Quv/Main", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyt::cfgKeyMatches(c.pattern, c.key), c.match) << c.pattern << " / " << c.key;
}

TEST_F(VytCfgTest, RegistrationsMatchExactKeysAndWildcards)
{
    // Bracketed registrations, and (as the CSTA gateway does) registrations
    // without a bracket inside a read bracket.
    EXPECT_EQ(VytCfgBeginRegister(), VytSuccess);
    EXPECT_EQ(VytCfgInsertRegister("uagate11", "Quv/Sip/*"), VytSuccess);
    EXPECT_EQ(VytCfgInsertRegister("uagate11", "Quv/Main/OldSwVersion"), VytSuccess);
    EXPECT_EQ(VytCfgInsertRegister("uagate11", "Quv/Sip/*"), VytSuccess);   // twice: once
    EXPECT_EQ(VytCfgEndRegister(), VytSuccess);
    cfgtest::writeFile(m_cfg, "x = 1\n");
    ASSERT_EQ(VytCfgBeginParam(), VytSuccess);
    EXPECT_EQ(VytCfgInsertRegister("ctigate_G1", "wiB/CSTA/ListenerPortNumber"), VytSuccess);
    EXPECT_EQ(VytCfgInsertRegister("provd1", "Quv/Xdm/*"), VytSuccess);
    EXPECT_EQ(VytCfgEndParam(), VytSuccess);

    using names = std::vector<std::string>;
    EXPECT_EQ(vyt::cfgListenersFor("Quv/Sip/Timer_T1"), names{"uagate11"});
    EXPECT_EQ(vyt::cfgListenersFor("Quv/Main/OldSwVersion"), names{"uagate11"});
    EXPECT_EQ(vyt::cfgListenersFor("Quv/Main/Cluster"), names{});
    EXPECT_EQ(vyt::cfgListenersFor("wiB/CSTA/ListenerPortNumber"), names{"ctigate_G1"});
    EXPECT_EQ(vyt::cfgListenersFor("Quv/Xdm/EnableRegistrationRenewal"), names{"provd1"});
    EXPECT_EQ(cfgtest::readFile(m_dir + "/run/cfg-listeners/uagate11"),
              "Quv/Sip/*\nQuv/Main/OldSwVersion\n");

    EXPECT_EQ(VytCfgDeleteRegister("uagate11", "Quv/Sip/*"), VytSuccess);
    EXPECT_EQ(vyt::cfgListenersFor("Quv/Sip/Timer_T1"), names{});
    ___VytErrno = 0;
    EXPECT_EQ(VytCfgDeleteRegister("uagate11", "Quv/Sip/*"), VytFailure);
    EXPECT_EQ(___VytErrno, VYT_ENOENT);
}

// A program registers dozens of keys one by one when it starts, each under
// the lock of the registrations that every program of the node takes: a
// registration does not wait for the disk (with a busy disk the programs of
// a starting node waited on each other for tens of seconds), while a set of
// the configuration itself still reaches the disk before it replaces the
// file.
TEST_F(VytCfgTest, RegistrationsDoNotWaitForTheDiskAConfigurationSetDoes)
{
    const int before = gFsyncCalls;
    for (int i = 0; i < 40; ++i)
    {
        const std::string key = "Quv/Main/Key" + std::to_string(i);
        EXPECT_EQ(VytCfgInsertRegister("uce1", key.c_str()), VytSuccess) << key;
    }
    EXPECT_EQ(VytCfgDeleteRegister("uce1", "Quv/Main/Key3"), VytSuccess);
    EXPECT_EQ(gFsyncCalls - before, 0) << "registrations flushed to disk";
    using names = std::vector<std::string>;
    EXPECT_EQ(vyt::cfgListenersFor("Quv/Main/Key39"), names{"uce1"});
    EXPECT_EQ(vyt::cfgListenersFor("Quv/Main/Key3"), names{});

    cfgtest::writeFile(m_cfg, "x = 1\n");
    std::string error;
    ASSERT_TRUE(vyt::cfgSetValue(m_cfg, "x", "2", false, &error)) << error;
    EXPECT_GT(gFsyncCalls - before, 0) << "a configuration set replaced the file before its data was on disk";
}

// A program keeps the registrations it wrote rather than reading its file
// back for each key: what another writer made of the file meanwhile (a
// rewrite, a removal) is still what the next registration builds on.
TEST_F(VytCfgTest, ARegistrationBuildsOnWhatAnotherWriterLeftInTheFile)
{
    const std::string file = m_dir + "/run/cfg-listeners/uce1";
    ASSERT_EQ(VytCfgInsertRegister("uce1", "Quv/Main/Key1"), VytSuccess);
    cfgtest::writeFile(file + ".other", "Quv/Main/Key1\nQuv/Main/Other\n");
    ASSERT_EQ(::rename((file + ".other").c_str(), file.c_str()), 0);
    ASSERT_EQ(VytCfgInsertRegister("uce1", "Quv/Main/Key2"), VytSuccess);
    EXPECT_EQ(cfgtest::readFile(file), "Quv/Main/Key1\nQuv/Main/Other\nQuv/Main/Key2\n");

    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(VytCfgInsertRegister("uce1", "Quv/Main/Key3"), VytSuccess);
    EXPECT_EQ(cfgtest::readFile(file), "Quv/Main/Key3\n");
    ___VytErrno = 0;
    EXPECT_EQ(VytCfgDeleteRegister("uce1", "Quv/Main/Key1"), VytFailure);
    EXPECT_EQ(___VytErrno, VYT_ENOENT);

    // Rewritten in place with as many bytes: told apart by its time.
    std::ofstream(file, std::ios::in | std::ios::out) << "Quv/Main/Key4\n";
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    ASSERT_EQ(VytCfgDeleteRegister("uce1", "Quv/Main/Key4"), VytSuccess);
    EXPECT_EQ(cfgtest::readFile(file), "");
}

TEST_F(VytCfgTest, BadRegistrationNamesAndPatternsAreRefused)
{
    const std::string longName(VYT_CFG_MAX_NAME + 1, 'n');
    struct
    {
        const char* name;
        const char* key;
    } cases[] = {
        {"../etc", "Quv/Sip/*"},  {"a/b", "Quv/Sip/*"},       {".hidden", "Quv/Sip/*"},
        {"", "Quv/Sip/*"},        {longName.c_str(), "k"},     {"uagate11", ""},
        {"uagate11", "Quv/*/x"},  {"uagate11", "has blank"},   {"uagate11", "*"},
        {nullptr, "k"},           {"uagate11", nullptr},
    };
    for (const auto& c : cases)
    {
        ___VytErrno = 0;
        EXPECT_EQ(VytCfgInsertRegister(c.name, c.key), VytFailure) << (c.name ? c.name : "null");
        EXPECT_EQ(___VytErrno, VYT_EINVAL);
    }
}

TEST_F(VytCfgTest, SetKeepsOtherLinesAndCommentsAndReplacesTheReadLine)
{
    const std::string before = "# node configuration\n"
                               "Quv/Sip/Timer_T1 = 500\n"
                               "\n"
                               "   # indented comment\n"
                               "Quv/Main/OldSwVersion = 16\n"
                               "Quv/Sip/Timer_T1 = 600\n"
                               "junk line kept\n";
    cfgtest::writeFile(m_cfg, before);
    std::string error;
    ASSERT_TRUE(vyt::cfgSetValue(m_cfg, "Quv/Sip/Timer_T1", "1000", false, &error)) << error;
    ASSERT_TRUE(vyt::cfgSetValue(m_cfg, "Quv/Xdm/New", "a value # with hash", false, &error)) << error;
    EXPECT_EQ(cfgtest::readFile(m_cfg), "# node configuration\n"
                                        "Quv/Sip/Timer_T1 = 500\n"
                                        "\n"
                                        "   # indented comment\n"
                                        "Quv/Main/OldSwVersion = 16\n"
                                        "Quv/Sip/Timer_T1 = 1000\n"
                                        "junk line kept\n"
                                        "Quv/Xdm/New = a value # with hash\n");
    std::string value;
    EXPECT_TRUE(vyt::cfgRead("Quv/Sip/Timer_T1", &value));
    EXPECT_EQ(value, "1000");
    EXPECT_TRUE(vyt::cfgRead("Quv/Xdm/New", &value));
    EXPECT_EQ(value, "a value # with hash");
}

TEST_F(VytCfgTest, FailedSetLosesNothing)
{
    const std::string before = "Quv/Sip/Timer_T1 = 500\n# comment\n";
    cfgtest::writeFile(m_cfg, before);
    struct
    {
        std::string key, value;
    } cases[] = {
        {"Quv/Sip/Timer_T1", "two\nlines"},
        {"Quv/Sip/Timer_T1", "cr\rhere"},
        {"Quv/Sip/Timer_T1", std::string(VYT_CFG_MAX_VALUE + 1, 'x')},
        {"Quv/Sip/Timer_T1", " padded"},
        {"bad key", "1"},
        {"", "1"},
        {"Quv/Sip/*", "1"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(vyt::cfgSetValue(m_cfg, c.key, c.value, false, &error)) << c.key;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(cfgtest::readFile(m_cfg), before);
    }
    std::string error;
    EXPECT_FALSE(vyt::cfgSetValue(m_dir + "/nofile", "k", "v", false, &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos);
    EXPECT_TRUE(vyt::cfgSetValue(m_dir + "/newfile", "k", "v", true, &error)) << error;
    EXPECT_EQ(cfgtest::readFile(m_dir + "/newfile"), "k = v\n");
}

TEST_F(VytCfgTest, ConcurrentSetsOfDifferentKeysAllLand)
{
    cfgtest::writeFile(m_cfg, "# start\n");
    constexpr int kThreads = 4, kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kKeys; ++i)
            {
                std::string error;
                vyt::cfgSetValue(m_cfg, "T" + std::to_string(t) + "/K" + std::to_string(i),
                                 std::to_string(i), false, &error);
            }
        });
    for (auto& th : threads)
        th.join();
    vyt::sCfgFile file;
    ASSERT_TRUE(vyt::cfgLoad(m_cfg, &file));
    EXPECT_EQ(file.values.size(), static_cast<std::size_t>(kThreads * kKeys));
    EXPECT_TRUE(file.errors.empty());
}
} // namespace
