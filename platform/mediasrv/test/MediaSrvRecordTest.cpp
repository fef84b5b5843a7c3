// The actions log of the media-server stand-in: a batch's lines reach the
// file when the batch ends, a line outside a batch at once, and a moved log
// directory or a removed file gets a file of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "MediaSrvRecord.h"
#include "UceGlobals.h"
#include "VytTestDirs.h"

namespace
{
std::string logOf(const std::string& dir) { return vyttest::readFile(dir + "/mediasrv-actions.log"); }

class MediaSrvRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&UceCurrCtxname, 0, sizeof UceCurrCtxname);
        m_first = vyttest::makeTempDir("msrec");
        m_second = vyttest::makeTempDir("msrec");
        ::setenv("VYT_LOG_DIR", m_first.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("VYT_LOG_DIR"); }
    std::string m_first, m_second;
};
} // namespace

TEST_F(MediaSrvRecordTest, BatchLinesAreWrittenWhenTheBatchEnds)
{
    {
        MediaSrv::cRecordBatch batch;
        MediaSrv::record("play", 919, 215);
        {
            MediaSrv::cRecordBatch inner;  // joins the outer batch
            MediaSrv::record("release", 919, 215);
        }
        EXPECT_EQ(logOf(m_first), "") << "nothing before the outer batch ends";
    }
    const std::string log = logOf(m_first);
    EXPECT_NE(log.find(" play 919 215\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" release 919 215\n"), std::string::npos) << log;
    EXPECT_LT(log.find(" play "), log.find(" release ")) << "in the order recorded";

    MediaSrv::record("circuit music-on-hold", 940, 17);
    EXPECT_NE(logOf(m_first).find(" circuit music-on-hold 940 17\n"), std::string::npos) << "outside a batch: at once";
}

TEST_F(MediaSrvRecordTest, AFullBufferIsWrittenBeforeTheBatchEnds)
{
    MediaSrv::cRecordBatch batch;
    std::size_t lines = 0;
    while (logOf(m_first).empty() && lines < 10 * MediaSrv::kRecordBufferBytes) {
        MediaSrv::record("play", 201, 5);
        ++lines;
    }
    EXPECT_FALSE(logOf(m_first).empty());
    EXPECT_LE(lines * std::strlen(" play 201 5\n"), MediaSrv::kRecordBufferBytes) << "at most one buffer is held";
}

TEST_F(MediaSrvRecordTest, AMovedLogDirectoryGetsItsOwnFile)
{
    MediaSrv::record("play", 1, 5);
    ::setenv("VYT_LOG_DIR", m_second.c_str(), 1);
    MediaSrv::record("play", 2, 5);
    EXPECT_NE(logOf(m_first).find(" play 1 5\n"), std::string::npos);
    EXPECT_EQ(logOf(m_first).find(" play 2 5\n"), std::string::npos);
    EXPECT_NE(logOf(m_second).find(" play 2 5\n"), std::string::npos) << logOf(m_second);
}

TEST_F(MediaSrvRecordTest, ARemovedFileIsMadeAgain)
{
    MediaSrv::record("play", 1, 5);
    std::filesystem::remove(m_first + "/mediasrv-actions.log");
    MediaSrv::record("play", 2, 5);
    EXPECT_NE(logOf(m_first).find(" play 2 5\n"), std::string::npos) << logOf(m_first);
    EXPECT_EQ(logOf(m_first).find(" play 1 5\n"), std::string::npos);
}
