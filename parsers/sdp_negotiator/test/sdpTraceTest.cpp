// Trace writer of the negotiator: the INFO flag gates every line, level prefixes,
// long lines are cut, argument texts are written as they are, and the secrets of traced
// SDP texts (SDES keys, ICE passwords, key-management data) are masked.
#include "cNegotTraceManager.h"
#include "cSdpNegotiator.h"
#include "sdpModifications.h"
#include "sdpSamples.h"
#include "sipTraceMask.h"

#include "OpRtt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace sdpsamples;

namespace
{
class sdpTraceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static char dir[] = "/tmp/sdptraceXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        setenv("VYT_LOG_DIR", dir, 1);
        OpRttInit(-1, "sdpnegotiator_test");
        s_dir = dir;
    }

    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    }

    void SetUp() override
    {
        ASSERT_GT(negotTrcManager.facilityId(), 0);
        m_offset = readAll().size();
    }

    static std::string readAll()
    {
        std::ifstream f(OpRttTraceFilePath());
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // What was written since the test began.
    std::string written() const { return readAll().substr(m_offset); }

    static void setMask(unsigned int mask) { ASSERT_EQ(OpRttSetFacilityMask(negotTrcManager.facilityId(), mask), 0); }

    std::size_t m_offset = 0;
    static inline std::string s_dir;
};

TEST_F(sdpTraceTest, InfoFlagGatesEveryLevel)
{
    setMask(1 | 4);
    SDPN_TRACE(SDPN_ERROR, "error line");
    SDPN_TRACE(SDPN_DEBUG, "debug line");
    EXPECT_EQ(written(), "");
    setMask(2);
    SDPN_TRACE(SDPN_DETAIL, "detail %d", 42);
    SDPN_TRACE(SDPN_ERROR, "error line");
    const std::string t = written();
    EXPECT_NE(t.find("SDP_NEGOTIATOR_DETAIL:detail 42"), std::string::npos) << t;
    EXPECT_NE(t.find("SDP_NEGOTIATOR_ERROR:error line"), std::string::npos) << t;
}

TEST_F(sdpTraceTest, ArgumentsAreTextAndLongLinesAreCut)
{
    setMask(2);
    SDPN_TRACE(SDPN_INFO, "value [%s]", "100%s %n %d");
    EXPECT_NE(written().find("SDP_NEGOTIATOR_INFO:value [100%s %n %d]"), std::string::npos);
    const std::string huge(3 * MAX_SDP_PROTOCOL_DATA_SIZE, 'z');
    SDPN_TRACE(SDPN_INFO, "huge %s", huge.c_str());
    const std::string t = written();
    const std::size_t p = t.find("huge ");
    ASSERT_NE(p, std::string::npos);
    EXPECT_LT(t.size() - p, MAX_SDP_PROTOCOL_DATA_SIZE);
}

TEST_F(sdpTraceTest, SdesKeysNeverReachTheTrace)
{
    setMask(2);
    cSdpNegotiator n = parsed(kSrtp);
    n.displaySDPRawData();
    n.sdpChangeAudioCodecPreference(1); // traces "Updated SDP: %s" with the whole text
    const std::string t = written();
    EXPECT_NE(t.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:****************************************|2^20|1:32"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR"), std::string::npos);
    EXPECT_EQ(t.find("NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj"), std::string::npos);
    // Fresh keys made for a dummy answer are masked too.
    ASSERT_EQ(n.createDummyAnswer(false, "10.1.1.1", 6000), 0);
    n.displaySDPRawData();
    const std::string text = textOf(n);
    const std::size_t k = text.find("inline:");
    ASSERT_NE(k, std::string::npos);
    EXPECT_EQ(written().find(text.substr(k + 7, 40)), std::string::npos);
}

TEST_F(sdpTraceTest, IcePasswordsMikeyDataAndUpperCaseKeysNeverReachTheTrace)
{
    setMask(2);
    const std::string sdp = std::string("v=0\r\no=- 1 1 IN IP4 192.0.2.20\r\ns=-\r\nc=IN IP4 192.0.2.20\r\nt=0 0\r\n") +
                            "a=ice-ufrag:F7gI\r\n"
                            "a=ice-pwd:x9cml/YzichV2+XlhiMu8g\r\n"
                            "a=key-mgmt:mikey AQAFgM0XflABAAAAAAAAAAAAAAsAyO\r\n"
                            "m=audio 6000 RTP/SAVP 0\r\n"
                            "a=crypto:1 AES_CM_128_HMAC_SHA1_80 INLINE:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20\r\n";
    cSdpNegotiator n = parsed(sdp.c_str());
    n.displaySDPRawData();
    SDPN_TRACE(SDPN_INFO, "offer %s", sdp.c_str());
    const std::string t = written();
    EXPECT_NE(t.find("a=ice-ufrag:F7gI"), std::string::npos) << t;
    EXPECT_NE(t.find("a=ice-pwd:**********************\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find("a=key-mgmt:mikey ******************************\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find("INLINE:****************************************|2^20"), std::string::npos) << t;
    for (const char* secret : {"x9cml/YzichV2+XlhiMu8g", "AQAFgM0XflABAAAAAAAAAAAAAAsAyO",
                               "PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR"})
        EXPECT_EQ(t.find(secret), std::string::npos) << secret;
}

// The one masking function that the negotiator's trace and the SIP message
// dumps share.
TEST(SdpSecretMask, KeysPasswordsAndKeyManagementData)
{
    struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a=crypto:1 X inline:abc|2^20;inline:def|1:4 a=crypto:2 Y inline:ghi\r\n",
         "a=crypto:1 X inline:***|2^20;inline:***|1:4 a=crypto:2 Y inline:***\r\n"},
        {"a=crypto:1 X INLINE:abc|2^20 a=crypto:2 Y Inline:de\n", "a=crypto:1 X INLINE:***|2^20 a=crypto:2 Y Inline:**\n"},
        {"a=ice-ufrag:u1\r\na=ice-pwd:pw12345\r\na=ICE-PWD:PW\r\n", "a=ice-ufrag:u1\r\na=ice-pwd:*******\r\na=ICE-PWD:**\r\n"},
        {"a=key-mgmt:mikey AQAF+/=\r\na=KEY-MGMT:MIKEY  xyz\r\n", "a=key-mgmt:mikey *******\r\na=KEY-MGMT:MIKEY  ***\r\n"},
        // A value cut by the end of the text, and names without a value.
        {"m=audio 1 RTP/SAVP 0 a=ice-pwd:abc", "m=audio 1 RTP/SAVP 0 a=ice-pwd:***"},
        {"inline: a=ice-pwd:\r\na=key-mgmt:\r\n", "inline: a=ice-pwd:\r\na=key-mgmt:\r\n"},
        {"nothing secret: ice inline key-mgmt a=ice", "nothing secret: ice inline key-mgmt a=ice"},
    };
    for (const auto& c : cases)
    {
        std::string text = c.in;
        sipMaskSdpSecrets(text.data(), text.size());
        EXPECT_EQ(text, c.out) << c.in;
    }
    // The length bounds the text; a NUL ends it early.
    char bounded[] = "inline:abcdef";
    sipMaskSdpSecrets(bounded, 10);
    EXPECT_STREQ(bounded, "inline:***def");
    char early[] = "inline:ab\0cd";
    sipMaskSdpSecrets(early, sizeof early);
    EXPECT_EQ(std::string(early, sizeof early - 1), std::string("inline:**\0cd", 12));
    sipMaskSdpSecrets(nullptr, 5);
}
// Lines of a text that hold `what`.
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

// Doubling the m= lines changes each second line's transport through the
// m= line transport change, whose entry and change lines say so; a line
// without RTP/AVP goes through it too (its entry line) and stays as it is.
TEST_F(sdpTraceTest, DoubledMLinesAreMadeSecureByTheTransportChangeWithItsLines)
{
    setMask(2);
    char text[512];
    std::snprintf(text, sizeof text, "%s",
                  "v=0\r\no=- 1 1 IN IP4 10.1.1.1\r\ns=-\r\nc=IN IP4 10.1.1.1\r\nt=0 0\r\n"
                  "m=audio 5004 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\n"
                  "m=video 5006 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n"
                  "m=image 5008 udptl t38\r\n");
    ASSERT_EQ(sdpModifications::sdpBuild2mLineSDP(text), 0);
    EXPECT_NE(std::string(text).find("m=audio 5004 RTP/AVP 0 8\r\nm=audio 5004 RTP/SAVP 0 8\r\na=rtpmap:0"),
              std::string::npos)
        << text;
    EXPECT_NE(std::string(text).find("m=image 5008 udptl t38\r\nm=image 5008 udptl t38\r\n"), std::string::npos)
        << text;
    const std::string t = written();
    EXPECT_EQ(countOf(t, "SDP_NEGOTIATOR_INFO:Entering sdpReplaceMLineTransportProtocol() method."), 3) << t;
    EXPECT_EQ(countOf(t, "SDP_NEGOTIATOR_INFO: sdpReplaceMLineTransportProtocol() method. Changing transport type"), 2)
        << t;
    EXPECT_LT(t.find("Entering sdpBuild2mLineSDP() method."), t.find("Entering sdpReplaceMLineTransportProtocol()"));
    EXPECT_LT(t.rfind("Changing transport type"), t.find("Exiting sdpBuild2mLineSDP() method."));
}

// A transport replaced on the m= lines of a media name is traced as step 3
// of the change; a line that already has the new transport is not.
TEST_F(sdpTraceTest, MediaTransportChangeIsTracedOnlyWhenALineChanges)
{
    setMask(2);
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 10.1.1.1\r\ns=-\r\nt=0 0\r\n"
                            "m=audio 5004 RTP/SAVP 0\r\nm=video 5006 RTP/SAVP 34\r\nm=audio 5008 RTP/AVP 8\r\n";
    struct
    {
        const char* oldTransport;
        const char* newTransport;
        int changes;
    } cases[] = {
        {"RTP/SAVP", "RTP/AVP", 1},  // the first audio line
        {"RTP/AVP", "RTP/AVP", 0},   // the audio line that has it already
        {"RTP/SAVPF", "RTP/AVP", 0}, // no line holds it
    };
    for (const auto& c : cases)
    {
        m_offset = readAll().size();
        char text[512];
        std::snprintf(text, sizeof text, "%s", sdp.c_str());
        ASSERT_EQ(sdpModifications::sdpSetMediaTransportType(text, c.oldTransport, c.newTransport, {"audio"}), 0);
        EXPECT_EQ(countOf(written(), "SDP_NEGOTIATOR_INFO: sdpSetMediaTransportType() Step-3. Changing transport type"),
                  c.changes)
            << c.oldTransport << " " << written();
    }
}
// An o= line too short to hold a session version: the version cannot be
// replaced, the text stays as it was and the refusal is traced.
TEST_F(sdpTraceTest, VersionReplacementOfAShortOriginLineIsTracedAsBadTermination)
{
    setMask(2);
    const char* cases[] = {
        "v=0\r\no=- 1234 999\r\ns=-\r\nc=IN IP4 10.1.1.1\r\n", // no blank after the version
        "v=0\r\no=- 1234\r\ns=-\r\n",                            // no version at all
        "o=-\r\ns=-\r\n",
    };
    for (const char* in : cases)
    {
        for (const bool asLong : {false, true})
        {
            m_offset = readAll().size();
            char text[256];
            std::snprintf(text, sizeof text, "%s", in);
            uint16_t end = 77;
            const uint16_t st = asLong ? sdpModifications::sdpReplaceVersionNumberLong(text, 5, end)
                                       : sdpModifications::sdpReplaceVersionNumber(text, 5, end);
            EXPECT_EQ(st, 1) << in;
            EXPECT_STREQ(text, in);
            EXPECT_EQ(end, 77) << in;
            EXPECT_NE(written().find("SDP_NEGOTIATOR_ERROR:Bad <oline> termination. Exiting."), std::string::npos)
                << in << written();
        }
    }
}
} // namespace
