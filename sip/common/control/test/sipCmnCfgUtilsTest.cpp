// Covers the configuration read forms over a real store file: the flag rule,
// counts, failures (kept output, operator-log entry) and the judgement of a
// read at its close; a failing platform open or close is left out.
#include "sipCmnCfgUtils.h"

#include "VytTestDirs.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class SipCfgUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("sipcfg_");
        m_file = m_dir + "/config";
        ::setenv("VYT_CFG_FILE", m_file.c_str(), 1);
    }
    void store(const std::string& text) { vyttest::writeFile(m_file, text); }

    cSipTestLog m_log;
    std::string m_dir;
    std::string m_file;
};
} // namespace

TEST_F(SipCfgUtilsTest, FlagTextsFollowTheSystemRule)
{
    struct
    {
        const char* text;
        int flag;
    } const cases[] = {{"VytFalse", 0}, {"vytfalse", 0}, {"NO", 0}, {"No", 0}, {"no", 0},
                       {"VytTrue", 1},  {"yes", 1},      {"0", 1},  {"", 1},   {"NOT", 1}};
    for (const auto& c : cases)
    {
        store(std::string("Quv/Sip/Flag = ") + c.text + "\n");
        int count = 0;
        int flag = 7;
        ASSERT_EQ(sipVytCfgBeginParam(), 0);
        EXPECT_EQ(sipGetConfigParam("Quv/Sip/Flag", count, flag, "VytTrue"), 0) << c.text;
        EXPECT_EQ(flag, c.flag) << '"' << c.text << '"';
        EXPECT_EQ(count, 1);
        EXPECT_EQ(sipVytCfgEndParam(count), 0);
    }
}

TEST_F(SipCfgUtilsTest, SuccessfulReadsCountAndFill)
{
    store("Quv/Sip/Timer_T1 = 250\nQuv/Sip/ProtocolVersion = 2.0\nQuv/Sip/Long = " + std::string(3000, 'x') +
          "\n");
    int count = 0;
    int t1 = 0;
    std::string version;
    std::string longText;
    ASSERT_EQ(sipVytCfgBeginParam(), 0);
    EXPECT_EQ(sipGetConfigParam("Quv/Sip/Timer_T1", count, t1, 500), 0);
    EXPECT_EQ(sipGetConfigParam("Quv/Sip/ProtocolVersion", count, version, "x"), 0);
    EXPECT_EQ(sipGetConfigParam("Quv/Sip/Long", count, longText, ""), 0);
    EXPECT_EQ(t1, 250);
    EXPECT_EQ(version, "2.0");
    EXPECT_EQ(longText, std::string(2048, 'x'));   // cut to the 2049-byte buffer
    EXPECT_EQ(count, 3);
    EXPECT_EQ(m_log.count("0x270014"), 0u);
}

TEST_F(SipCfgUtilsTest, FailedReadsKeepOutputAndCountAndAreLogged)
{
    store("Quv/Sip/NotANumber = twelve\n");
    ASSERT_EQ(sipVytCfgBeginParam(), 0);  // the store as it is now
    int count = 4;
    int value = 77;
    int flag = 1;
    std::string text = "old";
    EXPECT_NE(sipGetConfigParam("Quv/Sip/NotANumber", count, value, 500), 0);
    EXPECT_NE(sipGetConfigParam("Quv/Sip/Missing", count, value, 500), 0);
    EXPECT_NE(sipGetConfigParam("Quv/Sip/Missing", count, flag, "VytFalse"), 0);
    EXPECT_NE(sipGetConfigParam("Quv/Sip/Missing", count, text, "default"), 0);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(text, "old");
    EXPECT_EQ(count, 4);
    // Only the value that is not a number is reported: a missing key keeps
    // its default without a line.
    const auto lines = m_log.lines("0x270014");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Failed to read VYT parameter Quv/Sip/NotANumber - error"), std::string::npos);
    EXPECT_NE(lines[0].find("fac=27 sev=3"), std::string::npos);
}

TEST_F(SipCfgUtilsTest, CloseJudgesTheCount)
{
    store("Quv/Sip/A = 1\n");
    for (const int count : {0, 9999})
    {
        ASSERT_EQ(sipVytCfgBeginParam(), 0);
        EXPECT_EQ(sipVytCfgEndParam(count), 1) << count;
    }
    ASSERT_EQ(sipVytCfgBeginParam(), 0);
    EXPECT_EQ(sipVytCfgEndParam(5), 0);
}
