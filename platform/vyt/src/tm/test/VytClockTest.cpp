// The moved clock's file: made once, moved forward only, refused when it is
// something else, and read by a process whose environment names it.
#include "VytClock.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Gives each test its own temporary directory, so a clock file made by one test is not seen by the
// next. SetUp only names m_path; a test makes the file itself, through movedClockCreate or by
// writing raw bytes.
class VytClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDir("vytclock-");
        ASSERT_FALSE(m_dir.empty());
        m_path = m_dir + "/test-clock";
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal here instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // What movedClockOffsetNs gives a fresh process with this environment
    // value (null: unset), in whole seconds; -1 when the child failed.
    static int offsetSecondsInChild(const char* env)
    {
        // A forked child can change its environment without touching the test process. Its answer
        // comes back as the 8-bit exit status: the low seven bits hold the seconds, 0x80 tells
        // that a moved clock is active. Offsets used here must therefore stay below 128 s.
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            if (env != nullptr)
                ::setenv(vyt::TEST_CLOCK_ENV, env, 1);
            else
                ::unsetenv(vyt::TEST_CLOCK_ENV);
            const std::int64_t first = vyt::movedClockOffsetNs();
            ::_exit(static_cast<int>(first / 1000000000LL) | (vyt::movedClockActive() ? 0x80 : 0));
        }
        int status = 0;
        // A child ended by a signal also gives -1, which no exit status (0 to 255) can equal.
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    std::string m_dir;
    std::string m_path;
};

TEST_F(VytClockTest, AClockStartsAtZeroMovesForwardAndKeepsItsOffsetWhenMadeAgain)
{
    ASSERT_TRUE(vyt::movedClockCreate(m_path));
    // Starts at -1 so that the 0 expected below must have been written by the read.
    std::int64_t offset = -1;
    ASSERT_TRUE(vyt::movedClockRead(m_path, offset));
    EXPECT_EQ(offset, 0);
    ASSERT_TRUE(vyt::movedClockAdvance(m_path, 60'000'000'000LL, &offset));
    EXPECT_EQ(offset, 60'000'000'000LL);
    ASSERT_TRUE(vyt::movedClockAdvance(m_path, 500'000'000LL, nullptr));
    // A node started again on the same directory keeps its time.
    ASSERT_TRUE(vyt::movedClockCreate(m_path));
    ASSERT_TRUE(vyt::movedClockRead(m_path, offset));
    // 60 s and 0.5 s add up to 60.5 s; a second create that reset the file would give 0.
    EXPECT_EQ(offset, 60'500'000'000LL);
}

TEST_F(VytClockTest, TheClockNeverGoesBackNorJumpsBeyondTenYears)
{
    ASSERT_TRUE(vyt::movedClockCreate(m_path));
    // The last value is about 3.5e17 ns, which fits 64 bits; the int64_t factor comes first so
    // that the whole product is computed in that width.
    const std::int64_t refused[] = {0, -1, std::int64_t{11} * 366 * 24 * 3600 * 1000000000};
    for (std::int64_t ns : refused)
        EXPECT_FALSE(vyt::movedClockAdvance(m_path, ns, nullptr)) << ns;
    std::int64_t offset = -1;
    ASSERT_TRUE(vyt::movedClockRead(m_path, offset));
    EXPECT_EQ(offset, 0);
}

TEST_F(VytClockTest, AFileThatIsNotAClockIsNeitherTakenNorOverwritten)
{
    const struct
    {
        const char* what;
        // Built with an explicit length where the bytes contain NULs, since a plain literal would
        // end at the first one.
        std::string bytes;
    } cases[] = {
        {"wrong mark", std::string("NOTCLOCK\0\0\0\0\0\0\0\0", 16)},
        {"wrong size", std::string("VYTCLK1\0\0\0\0\0\0\0\0\0\0", 17)},
        {"text", "some text of another program\n"},
    };
    for (const auto& c : cases)
    {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the calls below open it.
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << c.bytes;
        std::int64_t offset = 0;
        EXPECT_FALSE(vyt::movedClockRead(m_path, offset)) << c.what;
        EXPECT_FALSE(vyt::movedClockAdvance(m_path, 1000, nullptr)) << c.what;
        EXPECT_FALSE(vyt::movedClockCreate(m_path)) << c.what;
        EXPECT_EQ(std::filesystem::file_size(m_path), c.bytes.size()) << c.what;
    }
    const std::string missing = m_dir + "/none";
    EXPECT_FALSE(vyt::movedClockAdvance(missing, 1000, nullptr));
    EXPECT_FALSE(std::filesystem::exists(missing));
    // A link is not followed.
    std::filesystem::create_symlink(m_dir + "/elsewhere", m_dir + "/link");
    // The link's target does not exist, so a create that followed it would leave a new file there.
    EXPECT_FALSE(vyt::movedClockCreate(m_dir + "/link"));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/elsewhere"));
}

TEST_F(VytClockTest, AProcessReadsTheClockItsEnvironmentNamesAndNoneWithoutOne)
{
    ASSERT_TRUE(vyt::movedClockCreate(m_path));
    ASSERT_TRUE(vyt::movedClockAdvance(m_path, 42'000'000'000LL, nullptr));
    // 42 s with the active bit is 0x80 | 0x2A = 170. The 0 expected in the other cases means both
    // no offset and no active clock.
    EXPECT_EQ(offsetSecondsInChild(m_path.c_str()), 0x80 | 42);
    EXPECT_EQ(offsetSecondsInChild(nullptr), 0);
    EXPECT_EQ(offsetSecondsInChild(""), 0);
    std::ofstream(m_dir + "/bad", std::ios::binary) << "not a clock";
    EXPECT_EQ(offsetSecondsInChild((m_dir + "/bad").c_str()), 0);
}
} // namespace
