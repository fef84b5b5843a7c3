// The record-store file pool: growth, reuse, restart, damaged and converted
// files, and the per-instance clean-up.
#include "CstaMemBlockPool.h"
#include "CstaNoAddressSpace.h"
#include "CstaStoreFiles.h"
#include "CtigateTraceFile.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
struct sRec
{
    char key[12];
    int32_t value;
};

void makeDefault(void* p)
{
    sRec r{};
    std::strcpy(r.key, "default");
    r.value = -1;
    std::memcpy(p, &r, sizeof r);
}

class CstaPool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCstaStoreDir(vyttest::makeTempDirForProcess("ctigate_pool"));
        pool.setInstance(11);
    }
    sRec* put(const char* key, int32_t value)
    {
        auto* r = static_cast<sRec*>(pool.allocateBlock());
        if (r != nullptr)
        {
            std::snprintf(r->key, sizeof r->key, "%s", key);
            r->value = value;
        }
        return r;
    }
    std::vector<std::string> inUse()
    {
        std::vector<std::string> keys;
        pool.forEachInUse([&](void* p) { keys.push_back(static_cast<sRec*>(p)->key); });
        return keys;
    }
    off_t sizeOf(int index)
    {
        struct stat st{};
        return ::stat(CstaStoreFileName("quvTestData", 11, index).c_str(), &st) == 0 ? st.st_size : -1;
    }
    cMemBlockPool pool{"quvTestData", sizeof(sRec), makeDefault};
};
} // namespace

TEST_F(CstaPool, GrowsByWholeFilesAndReusesTheLastFreedBlock)
{
    ASSERT_TRUE(pool.initialMemPool());
    EXPECT_EQ(pool.mappedFiles(), 0u);
    sRec* first = put("a", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sizeOf(0), static_cast<off_t>(pool.fileSize()));
    for (int i = 1; i < 1024; ++i)
        ASSERT_NE(put("x", i), nullptr);
    EXPECT_EQ(pool.mappedFiles(), 1u);
    ASSERT_NE(put("overflow", 1024), nullptr);
    EXPECT_EQ(pool.mappedFiles(), 2u);
    EXPECT_EQ(inUse().size(), 1025u);

    pool.freeBlock(first);
    EXPECT_EQ(put("again", 7), first);
    pool.freeAll();
    EXPECT_TRUE(inUse().empty());
    EXPECT_EQ(pool.freeBlocks(), 2048u);
}

TEST_F(CstaPool, RecordsSurviveARestartOfTheProcess)
{
    put("kept", 5);
    sRec* gone = put("freed", 6);
    pool.freeBlock(gone);
    pool.detach();
    ASSERT_TRUE(pool.initialMemPool());
    EXPECT_EQ(inUse(), std::vector<std::string>{"kept"});
    pool.forEachInUse([](void* p) { EXPECT_EQ(static_cast<sRec*>(p)->value, 5); });
}

TEST_F(CstaPool, DamagedFilesAreRemovedNeverMappedPastTheirEnd)
{
    put("a", 1);
    pool.detach();
    const std::string name = CstaStoreFileName("quvTestData", 11, 0);
    const struct
    {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"short", [&] { ASSERT_EQ(::truncate(name.c_str(), 4096), 0); }},
        {"long", [&] { std::ofstream(name, std::ios::app) << "tail"; }},
        {"marker", [&] {
             const int fd = ::open(name.c_str(), O_WRONLY);
             const uint64_t bad = 1;
             ASSERT_EQ(::pwrite(fd, &bad, 8, static_cast<off_t>(pool.fileSize() - 16)), 8);
             ::close(fd);
         }},
        {"empty", [&] { ASSERT_EQ(::truncate(name.c_str(), 0), 0); }},
    };
    for (const auto& c : cases)
    {
        pool.detach();
        ::unlink(name.c_str());
        put("a", 1);
        pool.detach();
        c.damage();
        EXPECT_FALSE(pool.initialMemPool()) << c.what;
        EXPECT_EQ(sizeOf(0), -1) << c.what;
        EXPECT_TRUE(pool.initialMemPool()) << c.what;
        EXPECT_TRUE(inUse().empty()) << c.what;
    }
}

TEST_F(CstaPool, FilesOfAnotherBlockSizeAreConverted)
{
    struct sSmall
    {
        char key[8];
    };
    {
        cMemBlockPool small("quvTestData", sizeof(sSmall), [](void* p) { std::memset(p, 'd', sizeof(sSmall)); });
        small.setInstance(11);
        auto* r = static_cast<sSmall*>(small.allocateBlock());
        std::memcpy(r->key, "old1234", 8);
    }
    ASSERT_TRUE(pool.initialMemPool());
    EXPECT_EQ(sizeOf(0), static_cast<off_t>(pool.fileSize()));
    int seen = 0;
    pool.forEachInUse([&](void* p) {
        auto* r = static_cast<sRec*>(p);
        EXPECT_STREQ(r->key, "old1234");
        EXPECT_EQ(r->value, 0);
        ++seen;
    });
    EXPECT_EQ(seen, 1);
}

// A conversion traces what it does to the first block: a grown block is read
// and filled with zero bytes, a shrunk one is read and the rest skipped.
TEST_F(CstaPool, AConversionTracesWhatItDoesToTheFirstBlock)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctipoolconverttrace", CSTA_TRC_ERR | CSTA_TRC_INF));
    const struct
    {
        const char* name;
        std::size_t recordSize;  // of the file written first
        std::vector<std::string> lines;
    } cases[] = {
        {"grown", 8,
         {"LVL1: Read in signature 0x55aa55aa and blocksize 12\n",
          "LVL1: Converting file from blocksize=12 to current blocksize 20\n", "LVL1: reading 12 bytes to 0x0x",
          "LVL1: memset 8 bytes to 0 at 0x0x"}},
        {"shrunk", 24,
         {"LVL1: Read in signature 0x55aa55aa and blocksize 28\n",
          "LVL1: Converting file from blocksize=28 to current blocksize 20\n", "LVL1: seeking 8 bytes\n"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetCstaStoreDir(vyttest::makeTempDirForProcess(std::string("ctigate_pool_") + c.name));
        {
            cMemBlockPool old("quvTestData", c.recordSize, [&](void* p) { std::memset(p, 'd', c.recordSize); });
            old.setInstance(11);
            ASSERT_NE(old.allocateBlock(), nullptr);
        }
        trace.mark();
        pool.detach();
        ASSERT_TRUE(pool.initialMemPool());
        const std::string text = trace.since();
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
        const std::size_t reading = text.find("LVL1: reading 20 bytes to 0x");
        if (c.recordSize > sizeof(sRec))
        {
            ASSERT_NE(reading, std::string::npos) << text;
            // The address follows as plain hexadecimal digits, no second "0x".
            const std::size_t at = reading + std::strlen("LVL1: reading 20 bytes to 0x");
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[at]))) << text;
            EXPECT_NE(text.compare(at, 2, "0x"), 0) << text;
            EXPECT_EQ(text.find("memset"), std::string::npos) << text;
        }
        else
            EXPECT_EQ(text.find("seeking"), std::string::npos) << text;
        pool.detach();
    }
    cCtigateTraceFile::quiet();
}

TEST_F(CstaPool, CrashCleanUpRemovesOnlyThisInstancesFiles)
{
    put("a", 1);
    cMemBlockPool other("quvTestData", sizeof(sRec), makeDefault);
    other.setInstance(1);
    ASSERT_NE(other.allocateBlock(), nullptr);
    const std::string foreign = CstaStoreDir() + "/quvTestData1_10";
    std::ofstream(foreign) << "x";
    EXPECT_NE(CstaStoreFileName("quvTestData", 1, 10), CstaStoreFileName("quvTestData", 11, 0));

    ASSERT_TRUE(CstaCreateCrashFlag(11));
    EXPECT_TRUE(CstaCrashFlagPresent(11));
    EXPECT_FALSE(CstaCrashFlagPresent(1));
    EXPECT_EQ(CstaRemoveInstanceStoreFiles(11), 1);
    EXPECT_EQ(sizeOf(0), -1);
    EXPECT_EQ(::access(CstaStoreFileName("quvTestData", 1, 0).c_str(), F_OK), 0);
    EXPECT_EQ(::access(foreign.c_str(), F_OK), 0);
    CstaRemoveCrashFlag(11);
    EXPECT_FALSE(CstaCrashFlagPresent(11));
}

TEST_F(CstaPool, TheCrashFlagIsNotFollowedThroughALink)
{
    const std::string target = CstaStoreDir() + "/elsewhere";
    ASSERT_EQ(::symlink(target.c_str(), CstaCrashFlagName(11).c_str()), 0);
    EXPECT_FALSE(CstaCreateCrashFlag(11));
    EXPECT_NE(::access(target.c_str(), F_OK), 0);
    CstaRemoveCrashFlag(11);
}

// Another process may map the store while this one grows it (the partner's
// records arriving while a check reads the files): it never sees a file
// half written, which it would take for damaged and remove.
TEST_F(CstaPool, AReaderWhileTheStoreGrowsNeverRemovesAFileBeingWritten)
{
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done)
        {
            cMemBlockPool other("quvTestData", sizeof(sRec), makeDefault);
            other.setInstance(11);
            other.initialMemPool();
        }
    });
    const int records = 6 * cMemBlockPool::OBJECTS_PER_FILE;
    for (int i = 0; i < records; ++i)
        ASSERT_NE(put(("r" + std::to_string(i)).c_str(), i), nullptr);
    done = true;
    reader.join();

    cMemBlockPool restarted("quvTestData", sizeof(sRec), makeDefault);
    restarted.setInstance(11);
    ASSERT_TRUE(restarted.initialMemPool());
    int seen = 0;
    restarted.forEachInUse([&](void*) { ++seen; });
    EXPECT_EQ(seen, records);
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(sizeOf(index), static_cast<off_t>(pool.fileSize())) << index;
}

// A file left half written by a stop is not part of the store, is replaced
// when the store grows, and goes with the instance's other files.
TEST_F(CstaPool, AFileLeftHalfWrittenIsReplacedAndCleanedUp)
{
    const std::string partial = CstaStoreFileName("quvTestData", 11, 0) + ".new";
    std::ofstream(partial) << "half";
    ASSERT_TRUE(pool.initialMemPool());
    EXPECT_TRUE(inUse().empty());
    ASSERT_NE(put("a", 1), nullptr);
    EXPECT_EQ(::access(partial.c_str(), F_OK), -1);
    EXPECT_EQ(sizeOf(0), static_cast<off_t>(pool.fileSize()));

    std::ofstream(CstaStoreFileName("quvTestData", 11, 1) + ".new") << "half";
    EXPECT_EQ(CstaRemoveInstanceStoreFiles(11), 2);
}

// A damaged file is removed and the store opened in one call; a store whose
// file cannot be mapped at all (here: no address space left) fails at once
// instead of retrying for ever.
TEST_F(CstaPool, OpeningTheStoreGoesPastADamagedFileAndFailsWhereNothingMaps)
{
    put("a", 1);
    pool.detach();
    ASSERT_EQ(::truncate(CstaStoreFileName("quvTestData", 11, 0).c_str(), 4096), 0);
    EXPECT_TRUE(pool.openStore());
    EXPECT_TRUE(pool.initialized());
    EXPECT_TRUE(inUse().empty());

    put("b", 2);
    pool.detach();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cstaLeaveNoAddressSpace();
            const bool opened = pool.openStore();
            ::_exit(opened ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
