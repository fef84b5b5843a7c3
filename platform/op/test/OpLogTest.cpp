// Operator log: one line per report with the program, source, facility,
// severity and event id, control characters flattened, text bounded; a
// reader that asks for the file's path sees every line reported before.
#include "OpLog.h"
#include "OpRtt.h"
#include "OpTestEnv.h"

#include <gtest/gtest.h>

namespace
{
TEST(OpLog, OneLinePerReportWithItsCoordinates)
{
    const std::string dir = optest::freshNodeDir();
    OpRttInit(-1, "logtest");
    EXPECT_EQ(OpLogReport("src/sipMain", 354, 22, 1, 0x32000D, "sighdl_init Failed RetVal[%d]", -1), 0);
    EXPECT_EQ(OpLogReport("src/x", 1, 0, 2, 0x2301EA, "two\nlines\r\tand %s", "more"), 0);
    // The path is given once the lines queued so far are in the file.
    const auto lines = optest::readLines(OpLogFilePath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(optest::afterStamp(lines[0]),
              "logtest src/sipMain:354 fac=22 sev=1 evt=0x32000D sighdl_init Failed RetVal[-1]");
    EXPECT_EQ(optest::afterStamp(lines[1]), "logtest src/x:1 fac=0 sev=2 evt=0x2301EA two lines  and more");
    EXPECT_EQ(std::string(OpLogFilePath()), dir + "/log/operator.log");
}

TEST(OpLog, ManyReportsArriveWholeAndInOrder)
{
    const std::string dir = optest::freshNodeDir();
    OpRttInit(-1, "logtest");
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(OpLogReport("src/x", i, 1, 2, 0x5, "report %d %s", i, std::string(i % 300, 'r').c_str()), 0);
    ASSERT_EQ(OpLogFlush(), 0);
    const auto lines = optest::readLines(dir + "/log/operator.log");
    ASSERT_EQ(lines.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(optest::afterStamp(lines[i]), "logtest src/x:" + std::to_string(i) + " fac=1 sev=2 evt=0x5 report " +
                                                     std::to_string(i) + " " + std::string(i % 300, 'r'));
}

TEST(OpLog, LongTextIsCutNullSourceIsShown)
{
    const std::string dir = optest::freshNodeDir();
    const std::string huge(OP_LOG_MAX_TEXT * 3, 'y');
    EXPECT_EQ(OpLogReport(nullptr, 0, 1, 1, 0, "%s", huge.c_str()), 0);
    const auto lines = optest::readLines(OpLogFilePath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].size(), OP_LOG_MAX_TEXT + 512);
    EXPECT_NE(lines[0].find(" ?:0 "), std::string::npos);
}

TEST(OpLog, UnwritableDirectoryIsAFailureNotACrash)
{
    ::setenv("VYT_LOG_DIR", "/proc/self/no-such-dir", 1);
    EXPECT_EQ(OpLogReport("src/x", 1, 1, 1, 0, "lost"), 1);
}
} // namespace
