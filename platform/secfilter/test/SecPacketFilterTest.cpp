// The recorded CSTA packet-filter rules: replaced whole, bad ports refused
// with the rules in force kept, a damaged record read as none.
#include "SecPacketFilter.h"

#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class SecPacketFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("secfilter_");
        ::setenv("VYT_RUN_DIR", m_dir.c_str(), 1);
    }
    std::string m_dir;
};
} // namespace

TEST_F(SecPacketFilterTest, RulesAreReplacedAndReadBack)
{
    int tcp = 0;
    int tls = 0;
    EXPECT_FALSE(SecPacketFilter::ReadCstaRules(tcp, tls));
    SecPacketFilter f;
    ASSERT_EQ(f.ModifyCstaRules(1040, 1041), 0);
    ASSERT_TRUE(SecPacketFilter::ReadCstaRules(tcp, tls));
    EXPECT_EQ(tcp, 1040);
    EXPECT_EQ(tls, 1041);
    ASSERT_EQ(f.ModifyCstaRules(2040, 2041), 0);
    ASSERT_TRUE(SecPacketFilter::ReadCstaRules(tcp, tls));
    EXPECT_EQ(tcp, 2040);
    EXPECT_EQ(tls, 2041);
}

TEST_F(SecPacketFilterTest, BadPortsAreRefusedAndTheRulesInForceKept)
{
    SecPacketFilter f;
    ASSERT_EQ(f.ModifyCstaRules(1040, 1041), 0);
    for (auto ports : {std::pair{0, 1041}, std::pair{1040, 65536}, std::pair{-5, 80}})
        EXPECT_EQ(f.ModifyCstaRules(ports.first, ports.second), -1) << ports.first << "/" << ports.second;
    int tcp = 0;
    int tls = 0;
    ASSERT_TRUE(SecPacketFilter::ReadCstaRules(tcp, tls));
    EXPECT_EQ(tcp, 1040);
    EXPECT_EQ(tls, 1041);
}

TEST_F(SecPacketFilterTest, ADamagedRecordReadsAsNone)
{
    SecPacketFilter f;
    ASSERT_EQ(f.ModifyCstaRules(1040, 1041), 0);
    vyttest::writeFile(SecPacketFilter::CstaRulesPath(), "tcp 1040\ntls\n");
    int tcp = 0;
    int tls = 0;
    EXPECT_FALSE(SecPacketFilter::ReadCstaRules(tcp, tls));
}
