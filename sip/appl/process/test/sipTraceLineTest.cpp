// The trace lines of uagate: a line whose level is off (and whose call is not
// traced) evaluates none of its arguments; a line that is written evaluates
// each of them once and reaches the trace file. Both forms are expressions.
#include "sipTrace.h"

#include "OpRtt.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <type_traits>

namespace
{
int g_evaluated = 0;

int evaluated(int value)
{
    ++g_evaluated;
    return value;
}

std::string traceFileText()
{
    return vyttest::readFile(OpRttTraceFilePath());
}

class SipTraceLine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sip-trace-line-").c_str(), 1);
        OpRttReopen();
    }
    void SetUp() override { g_evaluated = 0; }
    void TearDown() override { OpRttSetFacilityMask(sipTraceId(), 0); }
};

struct sLineCase
{
    const char* name;
    unsigned mask;   // levels on
    bool traced;     // the call is under call trace
    bool callForm;   // SIP_CALL_TRACE, else SIP_TRACE
    bool written;
};

const sLineCase kLineCases[] = {
    {"plain line, level off", SIP_TRC_ERROR, false, false, false},
    {"plain line, level on", SIP_TRC_ERROR | SIP_TRC_DETAIL, false, false, true},
    {"call line, level off, call not traced", SIP_TRC_ERROR, false, true, false},
    {"call line, level off, call traced", 0, true, true, true},
    {"call line, level on, call not traced", SIP_TRC_DETAIL, false, true, true},
};

TEST_F(SipTraceLine, TheArgumentsAreEvaluatedOnlyWhenTheLineIsWritten)
{
    int n = 0;
    for (const sLineCase& c : kLineCases)
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(sipTraceId(), c.mask);
        g_evaluated = 0;
        const std::string marker = "trace-line-case-" + std::to_string(++n);
        if (c.callForm)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, c.traced, 77, "%s %d", marker.c_str(), evaluated(n));
        else
            SIP_TRACE(SIP_TRC_DETAIL, "%s %d", marker.c_str(), evaluated(n));
        EXPECT_EQ(g_evaluated, c.written ? 1 : 0);
        const std::string line = marker + " " + std::to_string(n);
        EXPECT_EQ(traceFileText().find(line) != std::string::npos, c.written);
    }
}

// Where a function call stands today, a trace line stands too: on either
// side of a conditional and inside a comma expression, with the operands
// around it evaluated as they are for a call.
TEST_F(SipTraceLine, ALineIsAnExpressionOfTypeVoid)
{
    static_assert(std::is_void_v<decltype(SIP_TRACE(SIP_TRC_INFO, "x"))>);
    static_assert(std::is_void_v<decltype(SIP_CALL_TRACE(SIP_TRC_INFO, false, 0, "x"))>);
    for (const unsigned mask : {0u, SIP_TRC_INFO})
    {
        OpRttSetFacilityMask(sipTraceId(), mask);
        g_evaluated = 0;
        int after = 0;
        const bool first = evaluated(1) == 1;
        first ? SIP_TRACE(SIP_TRC_INFO, "first %d", evaluated(2))
              : SIP_CALL_TRACE(SIP_TRC_INFO, true, 5, "second %d", evaluated(3));
        (SIP_TRACE(SIP_TRC_INFO, "comma %d", evaluated(4)), ++after);
        EXPECT_EQ(after, 1);
        EXPECT_EQ(g_evaluated, mask == 0 ? 1 : 3) << "mask " << mask;
    }
}
} // namespace

// An address given to a line through sipTraceAddress is formatted only for
// a line that is written, and shows in it whole (the longest text an
// address has, an IPv6 address with an IPv4 tail, too).
TEST_F(SipTraceLine, AnAddressIsFormattedOnlyForALineWritten)
{
    struct sCountingAddress
    {
        mutable int m_asked = 0;
        const char* getIPAddressText(char* buffer, std::size_t size) const
        {
            ++m_asked;
            std::snprintf(buffer, size, "%s", "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255");
            return buffer;
        }
    };
    const sCountingAddress address;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    SIP_TRACE(SIP_TRC_DETAIL, "address-off %s", sipTraceAddress(address).m_text);
    EXPECT_EQ(address.m_asked, 0);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    SIP_TRACE(SIP_TRC_DETAIL, "address-on %s:%d", sipTraceAddress(address).m_text, 5060);
    EXPECT_EQ(address.m_asked, 1);
    EXPECT_NE(traceFileText().find("address-on ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255:5060"), std::string::npos);
    EXPECT_EQ(traceFileText().find("address-off"), std::string::npos);
}

TEST_F(SipTraceLine, TheTestFollowsTheFacilityMaskOnEveryThread)
{
    // Every level against the facility's own flag test, after each change
    // of the mask, here and on threads that test for the first time.
    const unsigned levels[] = {SIP_TRC_ERROR, SIP_TRC_INFO, SIP_TRC_ENTRY_EXIT, SIP_TRC_DLG, SIP_TRC_MEM_MGT,
                               SIP_TRC_DETAIL};
    const unsigned masks[] = {0, SIP_TRC_ERROR, SIP_TRC_INFO | SIP_TRC_DETAIL, SIP_TRC_DLG | SIP_TRC_MEM_MGT, 0xffffffffu,
                              0};
    for (const unsigned mask : masks)
    {
        OpRttSetFacilityMask(sipTraceId(), mask);
        const auto check = [&](const char* where) {
            for (const unsigned level : levels)
            {
                EXPECT_EQ(sipTraceOn(level), (mask & level) != 0) << where << " mask " << mask << " level " << level;
                EXPECT_EQ(sipTraceOn(level), OpRttTstFlag(sipTraceId(), level) != 0) << where;
                EXPECT_TRUE(sipTraceOn(level, true)) << where << " traced call";
            }
        };
        check("main thread");
        std::thread other([&] { check("other thread"); });
        other.join();
    }
}

// A line starts with one prefix: a text that brings its own "[word:
// source_line] " (with the words it chooses) is written with that one
// alone, any other text behind the line's own.
TEST_F(SipTraceLine, ALineCarriesOnePrefix)
{
    struct sPrefixCase
    {
        const char* text;
        std::size_t own;
    };
    const sPrefixCase cases[] = {
        {"[ERROR: sipSoapUaApp_190] Transaction resource issue.", 26},
        {"[INFO: sipLConfApp_12] x", 23},
        {"[FSN: sip_Feature_App_7] ", 25},
        {"[ERROR: sipSoapUaApp_] no line", 0},
        {"[ERROR: sipSoapUaApp_19x] no number", 0},
        {"[ERROR:sipSoapUaApp_19] no blank", 0},
        {"[ERROR: sip SoapUaApp_19] a blank in the name", 0},
        {"[ERROR: sipSoapUaApp_19]no blank after", 0},
        {"[%s] Dialog[%p]", 0},
        {"Called Party [722003]", 0},
        {"", 0},
    };
    for (const sPrefixCase& c : cases)
        EXPECT_EQ(sipTraceOwnPrefixLength(c.text), c.own) << c.text;

    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] own-prefix-line %d", "ERROR", "sipSoapUaApp", 190, 1);
    SIP_CALL_TRACE(SIP_TRC_INFO, true, 9, "plain-prefix-line %d", 2);
    const std::string text = traceFileText();
    const std::size_t own = text.find("own-prefix-line 1");
    ASSERT_NE(own, std::string::npos);
    const std::size_t start = text.rfind('\n', own) + 1;
    const std::string ownLine = text.substr(start, text.find('\n', own) - start);
    EXPECT_EQ(ownLine.find("[ERROR: sipSoapUaApp_190] own-prefix-line 1"), ownLine.find('['));
    EXPECT_EQ(ownLine.find("sipTraceLineTest"), std::string::npos) << ownLine;
    EXPECT_NE(text.find("] plain-prefix-line 2"), std::string::npos);
    EXPECT_NE(text.find("sipTraceLineTest.cpp_"), std::string::npos);
}

// Each flag of the trace facility names the lines it guards: the line starts
// with the flag's own name.
TEST_F(SipTraceLine, ALineCarriesTheNameOfItsFlag)
{
    struct sWordCase
    {
        unsigned level;
        const char* word;
    };
    const sWordCase cases[] = {
        {1, "ERROR"},       {2, "INFO"}, {4, "ENTRY_EXIT"}, {8, "HEX"},       {16, "DYN_SHM_ERR"},
        {32, "DYN_SHM_INFO"}, {64, "APP"}, {128, "DLG"},      {256, "TX"},      {512, "SIP_MEM_MGT"},
        {1024, "DEBUG"},    {2048, "PERF"}, {4096, "IN_DETAIL"},
    };
    OpRttSetFacilityMask(sipTraceId(), 0x1FFF);
    for (const sWordCase& c : cases)
    {
        SCOPED_TRACE(c.word);
        const std::string marker = "flag-word-line-" + std::to_string(c.level);
        sipTraceLine(c.level, false, 0, "sipTraceLineTest.cpp", 1, "%s.", marker.c_str());
        const std::string text = traceFileText();
        const std::size_t at = text.find(marker + ".");
        ASSERT_NE(at, std::string::npos);
        const std::size_t start = text.rfind('\n', at) + 1;
        const std::string line = text.substr(start, at - start);
        EXPECT_NE(line.find(std::string("[") + c.word + ": sipTraceLineTest.cpp_1] "), std::string::npos) << line;
    }
}

// Whatever line prints an SDP, its keys stay out of the trace: the SDES key
// and salt, the ICE password and key-management data are starred, the rest
// of the line is kept.
TEST_F(SipTraceLine, AnSdpsKeysNeverReachTheTrace)
{
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    SIP_TRACE(SIP_TRC_INFO, "stored-sdp-line:\n%s",
              "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz|2^20|1:4\r\n"
              "a=ice-pwd:asd88fgpdd777uzjYhagZg\r\n"
              "a=key-mgmt:mikey AQAFgM0XflABAAAAAAAAAAAAAAsAyO\r\n");
    const std::string text = traceFileText();
    ASSERT_NE(text.find("stored-sdp-line:"), std::string::npos);
    for (const char* secret : {"WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz", "asd88fgpdd777uzjYhagZg",
                               "AQAFgM0XflABAAAAAAAAAAAAAAsAyO"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:*"), std::string::npos);
    EXPECT_NE(text.find("|2^20|1:4"), std::string::npos);
}
