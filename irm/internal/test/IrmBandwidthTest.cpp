// The codec bandwidth table: voice, fax and video figures from the
// configured rates, codecs that cost nothing, and the look-ups by the SDP
// negotiator's codec ids. Leaves out the policies (IrmModelTest.cpp).
#include "IrmBWDataTbl.h"
#include "IrmConfiguration.h"

#include <gtest/gtest.h>

namespace
{
class IrmBandwidth : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IRMI::IrmConfiguration config;
        config.read();
        IRMI::BWDATATBL.initialize();
    }
    void TearDown() override
    {
        IRMI::IrmConfiguration config;
        config.read();
        IRMI::BWDATATBL.initialize();
    }
};
} // namespace

TEST_F(IrmBandwidth, VoiceFiguresCountHeadersAndRtcp)
{
    struct sCase
    {
        unsigned char codec;
        IRMI::eMediaTypeIrm kind;
        int rtcp;
        double expected;
    };
    // (rate / 1000 + header bits / interval) x (RTCP % / 100 + 1) x 1000.
    const sCase cases[] = {
        {3, IRMI::eRtpIpv4, 4, (64 + 16) * 1.04 * 1000},    // PCMU
        {1, IRMI::eRtpIpv4, 5, 84000},                      // PCMA, the worked example
        {1, IRMI::eSrtpIpv6, 0, (64 + 28) * 1000.0},        // 560 header bits
        {10, IRMI::eRtpIpv4, 0, (8 + 16) * 1000.0},         // G.729
        {29, IRMI::eRtpIpv4, 4, 0},                         // telephone-event
        {37, IRMI::eRtpIpv4, 4, 0},                         // comfort noise
        {0, IRMI::eRtpIpv4, 4, 0},                          // none
        {200, IRMI::eRtpIpv4, 0, (64 + 16) * 1000.0},       // unknown id: the default rate
    };
    for (const sCase& c : cases)
    {
        IRMI::mappedParamTable["Quv/Irm/RtcpOverhead"] = c.rtcp;
        IRMI::BWDATATBL.initialize();
        EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBW(c.codec, c.kind), c.expected) << int(c.codec) << "/" << c.rtcp;
    }
}

TEST_F(IrmBandwidth, WorstCaseAndMissingConfiguration)
{
    const unsigned char list[20] = {10, 3, 29};
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getWorstCaseBW(list, 20, IRMI::eRtpIpv4), (64 + 16) * 1.04 * 1000);
    const unsigned char events[20] = {29};
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getWorstCaseBW(events, 20, IRMI::eRtpIpv4), 0);
    // A codec without a rate is marked -1, the others keep theirs.
    IRMI::mappedParamTable["Quv/Irm/AudioBitRate_G729"] = 0;
    IRMI::BWDATATBL.initialize();
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBW(10, IRMI::eRtpIpv4), -1);
    EXPECT_GT(IRMI::BWDATATBL.getBW(3, IRMI::eRtpIpv4), 0);
}

TEST_F(IrmBandwidth, FaxRatesAndVideo)
{
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBW(1000), 0);
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBW(16800), 0);
    // 1000 x (288 / 20 + 14.4 + ((14.4 x 20 + 48) x 3 + 32) / 20) at 14400.
    EXPECT_NEAR(IRMI::BWDATATBL.getBW(14400), 1000 * (288 / 20.0 + 14.4 + ((14.4 * 20 + 48) * 3 + 32) / 20.0), 1e-6);
    // Use-maximum: the maximum plus its overhead, for any codec but none.
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBWVideo(1, 0, IRMI::eVideoRtpIpv4, 768000, true, 20), 768000 * 1.2);
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBWVideo(0, 0, IRMI::eVideoRtpIpv4, 768000, true, 20), 0);
    // H.264 level 1.3 with 10 % for RTP over IPv4.
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBWVideo(2, 4, IRMI::eVideoRtpIpv4, 0, false, 0), 768000 * 1.1);
    // H263-2000 is charged at the unknown rate, not the H263 one.
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBWVideo(11, 0, IRMI::eVideoRtpIpv4, 0, false, 0), 128000);
}

TEST_F(IrmBandwidth, AStreamsWorstCaseIsItsLargestFigureEvenWhenMissing)
{
    // No H.263, VP8 or H224 rate: those entries are -1 and are handed on.
    IRMI::mappedParamTable["Quv/Irm/VideoBitRate_H263"] = 0;
    IRMI::mappedParamTable["Quv/Irm/VideoBitRate_VP8"] = 0;
    IRMI::mappedParamTable["Quv/Irm/VideoBitRate_H224"] = 0;
    IRMI::BWDATATBL.initialize();
    struct sCase
    {
        const char* name;
        std::vector<codecDetailStruct> codecs;
        bool application;
        double expected;
    };
    const sCase cases[] = {
        {"video: every codec without a rate", {{2, 1, -2}, {2, 12, -2}}, false, -1},
        {"video: one codec without a rate", {{2, 1, -2}}, false, -1},
        {"video: a charged codec after a missing one", {{2, 1, -2}, {2, 11, -2}}, false, 128000},
        {"application: H224 without a rate", {{16, 13, -2}}, true, -1},
        {"application: a free codec before a missing one", {{16, 0, -2}, {16, 13, -2}}, true, 0},
    };
    for (const sCase& c : cases)
    {
        const double bw = c.application
                              ? IRMI::BWDATATBL.getApplicationBW(c.codecs)
                              : IRMI::BWDATATBL.getWorstCaseBWVideo(c.codecs, 0, IRMI::eVideoRtpIpv4, false, 0);
        EXPECT_DOUBLE_EQ(bw, c.expected) << c.name;
    }
}

// Each column is rebuilt on its own from the configuration as it stands;
// the others keep their figures until rebuilt themselves.
TEST_F(IrmBandwidth, EachColumnRebuiltOnItsOwn)
{
    IRMI::mappedParamTable["Quv/Irm/RtcpOverhead"] = 0;
    IRMI::BWDATATBL.addAudio(IRMI::eSrtpIpv4);
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBW(1, IRMI::eSrtpIpv4), (64 + 20) * 1000.0);      // 400 header bits
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBW(1, IRMI::eRtpIpv6), (64 + 24) * 1.04 * 1000);  // still 4 %

    // An H.264 level without a rate is -1 for that level only, in the
    // rebuilt column only.
    IRMI::mappedParamTable["Quv/Irm/VideoBitRate_H264_Profile_3"] = 0;
    IRMI::BWDATATBL.addVideo(IRMI::eVideoRtpIpv6);
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBWVideo(2, 8, IRMI::eVideoRtpIpv6, 0, false, 0), -1);
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBWVideo(2, 9, IRMI::eVideoRtpIpv6, 0, false, 0), 14000000 * 1.15);
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBWVideo(2, 8, IRMI::eVideoRtpIpv4, 0, false, 0), 10000000 * 1.1);

    const double fax = IRMI::BWDATATBL.getBW(14400);
    IRMI::mappedParamTable["Quv/Irm/FaxPacketInterval"] = 0;
    EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBW(14400), fax);
    IRMI::BWDATATBL.addFax();
    for (int rate : IRMI::IrmCodecFaxKeyword)
        EXPECT_DOUBLE_EQ(IRMI::BWDATATBL.getBW(rate), -1) << rate;
}

TEST(IrmItoa, DigitsInEveryBase)
{
    struct sCase
    {
        int value;
        int base;
        const char* text;
    };
    const sCase cases[] = {
        {0, 10, "0"},     {255, 16, "ff"},  {255, 2, "11111111"}, {-42, 10, "-42"}, {42, 8, "52"},
        {35, 16, "23"},   {7, 1, ""},       {7, 17, ""},          {-1, 16, "ffffffff"},
        {-2147483647 - 1, 10, "-2147483648"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(IRMI::itoa(c.value, c.base), c.text) << c.value << " base " << c.base;
}
