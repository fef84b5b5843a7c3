// Trace facilities and flags (from configuration and set directly), the flag
// test, and the trace file's line format, bounds and thread safety.
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "OpTestEnv.h"
#include "VytCfg.h"
#include "VytTrc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <regex>
#include <thread>

namespace
{
class OpRttTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = optest::freshNodeDir();
        OpRttDeRegFacility(0);
        OpRttXtraMask = 0;
        OpRttInit(-1, "rtttest");
        OpRttReopen();
    }
    std::vector<std::string> traceLines() { return optest::readLines(m_dir + "/log/rtttest.trc"); }
    std::string m_dir;
};

TEST_F(OpRttTest, FlagsAreOffWithoutConfigurationAndFollowTheDirectMask)
{
    int id = -1;
    ASSERT_EQ(OpRttRegFacility(&id, "SIP"), 0);
    ASSERT_GE(id, 1);
    EXPECT_EQ(OpRttRegFlag(id, 1, "ERROR"), 0);
    EXPECT_EQ(OpRttTstFlag(id, 1), 0);
    EXPECT_EQ(OpRttSetFacilityMask(id, 0x5), 0);
    EXPECT_NE(OpRttTstFlag(id, 1), 0);
    EXPECT_EQ(OpRttTstFlag(id, 2), 0);
    EXPECT_NE(OpRttTstFlag(id, 4), 0);
    // Unregistered and never-registered ids find every flag off.
    EXPECT_EQ(OpRttTstFlag(-1, 1), 0);
    EXPECT_EQ(OpRttTstFlag(OP_RTT_MAX_FACILITIES + 1, 1), 0);
    EXPECT_EQ(OpRttDeRegFacility(id), 0);
    EXPECT_EQ(OpRttTstFlag(id, 1), 0);
}

TEST_F(OpRttTest, MaskComesFromConfigurationAtRegistrationAndOnReload)
{
    optest::writeFile(m_dir + "/config", "# trace masks\nVyt/Trace/SIP = 0x802\nVyt/Trace/UCE = 12\n");
    int sip = -1, uce = -1, other = -1;
    ASSERT_EQ(OpRttRegFacility(&sip, "SIP"), 0);
    ASSERT_EQ(OpRttRegFacility(&uce, "UCE"), 0);
    ASSERT_EQ(OpRttRegFacility(&other, "SIP_SYNC"), 0);
    EXPECT_NE(OpRttTstFlag(sip, 0x800), 0);
    EXPECT_NE(OpRttTstFlag(sip, 2), 0);
    EXPECT_EQ(OpRttTstFlag(sip, 1), 0);
    EXPECT_NE(OpRttTstFlag(uce, 8), 0);
    EXPECT_EQ(OpRttTstFlag(other, 0xFFFFFFFF), 0);

    // A changed mask, a removed key and a malformed mask after the change notice.
    optest::writeFile(m_dir + "/config", "Vyt/Trace/SIP = 1\nVyt/Trace/SIP_SYNC = junk\n");
    OpRttSetFacilityMask(other, 4);
    EXPECT_EQ(OpRttReloadFlags(), 0);
    EXPECT_NE(OpRttTstFlag(sip, 1), 0);
    EXPECT_EQ(OpRttTstFlag(sip, 0x800), 0);
    EXPECT_EQ(OpRttTstFlag(uce, 8), 0);      // key gone: off
    EXPECT_NE(OpRttTstFlag(other, 4), 0);    // malformed: kept

    // Registration for live changes of the masks.
    EXPECT_EQ(OpRttRegisterForFlagChanges("uagate11"), 0);
    EXPECT_EQ(vyt::cfgListenersFor("Vyt/Trace/SIP"), std::vector<std::string>{"uagate11"});
    EXPECT_NE(OpRttRegisterForFlagChanges("../x"), 0);
}

// The change notice of a trace-flag key reads the masks again; that of any
// other key leaves them as they are (it is the program's own).
TEST_F(OpRttTest, ChangeNoticeOfAFlagKeyReadsTheMasksAgain)
{
    optest::writeFile(m_dir + "/config", "Vyt/Trace/NOTICED = 0\n");
    int id = -1;
    ASSERT_EQ(OpRttRegFacility(&id, "NOTICED"), 0);
    EXPECT_EQ(OpRttTstFlag(id, 2), 0);
    optest::writeFile(m_dir + "/config", "Vyt/Trace/NOTICED = 2\n");
    struct sCase
    {
        const char* key;
        bool flagKey;
    };
    for (const sCase c : {sCase{"Quv/Sip/Timer_T1", false}, sCase{"Vyt/Tracer", false}, sCase{"", false},
                          sCase{nullptr, false}, sCase{"Vyt/Trace/OTHER", true}})
    {
        SCOPED_TRACE(c.key != nullptr ? c.key : "(null)");
        EXPECT_EQ(OpRttIsFlagKey(c.key), c.flagKey);
        EXPECT_EQ(OpRttOnConfigChange(c.key), c.flagKey);
        EXPECT_EQ(OpRttTstFlag(id, 2) != 0, c.flagKey);
    }
}

TEST_F(OpRttTest, RegisteringANameTwiceGivesTheSameIdAndBadInputFails)
{
    int a = -1, b = -1, c = 7;
    EXPECT_EQ(OpRttRegFacility(&a, "CSTA_TRACE"), 0);
    EXPECT_EQ(OpRttRegFacility(&b, "CSTA_TRACE"), 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(OpRttRegFacility(&c, ""), 0);
    EXPECT_EQ(c, -1);
    EXPECT_NE(OpRttRegFacility(nullptr, "X"), 0);
    EXPECT_NE(OpRttRegFlag(a, 0, "ZERO"), 0);
    EXPECT_NE(OpRttRegFlag(-1, 1, "ERROR"), 0);
    EXPECT_STRNE(OpRttStatus(OP_RTT_ERR_PARAM), "");
    EXPECT_STRNE(OpRttStatus(12345), "");
}

TEST_F(OpRttTest, ExtraMaskTurnsFlagsOnForTheWholeProcess)
{
    int id = -1;
    OpRttRegFacility(&id, "CSTA_TRACE_XTRA");
    EXPECT_EQ(OpRttTstFlag(id, 32), 0);
    OpRttXtraMask = 32;
    EXPECT_NE(OpRttTstFlag(id, 32), 0);
    OpRttXtraMask = 0;
    EXPECT_EQ(OpRttTstFlag(id, 32), 0);
}

// The inline test of a facility's flags (OpRttFlagsOf) answers as the
// test by id in every state of the facility: the extra mask counts only for
// a registered one, a removed one stays off whatever is set after, and
// clearing every mask leaves the facilities registered.
TEST_F(OpRttTest, InlineFlagTestFollowsRegistrationMaskAndExtraMask)
{
    int id = -1;
    ASSERT_EQ(OpRttRegFacility(&id, "SIP_INLINE"), 0);
    const sOpRttFlags& flags = OpRttFlagsOf(id);
    const sOpRttFlags& never = OpRttFlagsOf(-1);
    struct sCase
    {
        const char* what;
        std::function<void()> step;
        unsigned flag;
        int expected;
    };
    const sCase cases[] = {
        {"registered, mask zero", [] {}, 0x1, 0},
        {"mask set", [id] { OpRttSetFacilityMask(id, 0x11); }, 0x10, 1},
        {"a flag outside the mask", [] {}, 0x2, 0},
        {"the extra mask adds its flags", [] { OpRttXtraMask = 0x2; }, 0x2, 1},
        {"every mask cleared (the extra one too)", [] { OpRttClearAllTraceFlags(); }, 0x10, 0},
        {"still registered after the clearing", [id] { OpRttSetFacilityMask(id, 0x4); }, 0x4, 1},
        {"removed", [id] { OpRttDeRegFacility(id); }, 0x4, 0},
        {"removed, the extra mask set", [] { OpRttXtraMask = 0x4; }, 0x4, 0},
        {"removed, a mask set after", [id] { EXPECT_NE(OpRttSetFacilityMask(id, 0x4), 0); }, 0x4, 0},
    };
    for (const sCase& c : cases)
    {
        c.step();
        EXPECT_EQ(OpRttTstFlags(flags, c.flag), c.expected) << c.what;
        EXPECT_EQ(OpRttTstFlag(id, c.flag) != 0 ? 1 : 0, c.expected) << c.what;
        EXPECT_EQ(OpRttTstFlags(never, c.flag), 0) << c.what;
    }
    OpRttXtraMask = 0;
}

TEST(OpRttParseMask, AcceptsDecimalAndHexOnly)
{
    struct
    {
        const char* text;
        bool ok;
        unsigned int mask;
    } cases[] = {
        {"0", true, 0},           {"4096", true, 4096},      {"0x8100", true, 0x8100},
        {"010", true, 10},        {"0x", false, 0},          {"x10", false, 0},
        {" 0xFFFFFFFF ", true, 0xFFFFFFFFu},                 {"0x100000000", false, 0},
        {"-1", false, 0},         {"", false, 0},            {"12abc", false, 0},
        {"VytTrue", false, 0},
    };
    for (const auto& c : cases)
    {
        unsigned int mask = 0;
        EXPECT_EQ(OpRttParseMask(c.text, &mask), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(mask, c.mask) << c.text;
        }
    }
}

TEST_F(OpRttTest, CommonCallTraceWritesWhenTheFlagIsOnOrTheCallIsTraced)
{
    int id = -1;
    OpRttRegFacility(&id, "UCE");
    OpRttSetFacilityMask(id, 2);
    CommonCallTrace(id, 1, 0, 1, 0, 0, 1, "[%s_%d] off %s", "src/x", 10, "a");
    CommonCallTrace(id, 2, 0, 1, 0, 0, 2, "[%s_%d] on %s", "src/x", 11, "b");
    CommonCallTrace(id, 1, 1, 1, 77, 0, 1, "[%s_%d] forced %s", "src/x", 12, "c");
    const auto lines = traceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(optest::afterStamp(lines[0]), "[src/x_11] on b");
    EXPECT_EQ(optest::afterStamp(lines[1]), "[src/x_12] forced c");
    EXPECT_TRUE(std::regex_match(lines[0].substr(0, 27),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} )")));
}

TEST_F(OpRttTest, LinesKeepTheCallersTextDropOneTrailingLineEndAndAreBounded)
{
    OpRttPrintf("%s:%05d, VytErrno:%d, CTIGATE: Receive Message Failed.\n", "src/CstaMain", 42, 75);
    quvTraceRtt(1, 2, 7200, 3, "%s", "100% literal %d");
    const std::string huge(OP_RTT_MAX_LINE * 2, 'x');
    OpRttPrintf("%s", huge.c_str());
    const auto lines = traceLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(optest::afterStamp(lines[0]), "src/CstaMain:00042, VytErrno:75, CTIGATE: Receive Message Failed.");
    EXPECT_EQ(optest::afterStamp(lines[1]), "100% literal %d");
    EXPECT_LT(lines[2].size(), OP_RTT_MAX_LINE);
    EXPECT_GT(lines[2].size(), OP_RTT_MAX_LINE / 2);
}

TEST_F(OpRttTest, HexDumpsAndRawListsWithTheirFlag)
{
    int id = -1;
    OpRttRegFacility(&id, "OP_RTT_MSG");
    const unsigned char data[20] = {'A', 'B', 0, 1, 2};
    sOpRttRawBlock blocks[] = {{data, 4}, {nullptr, 0}};
    OpRttRawList(id, 0x8100, blocks, 2);
    EXPECT_TRUE(traceLines().empty());
    OpRttSetFacilityMask(id, 0x8100);
    quvTraceHexRtt(id, 512, 4500, 1, data, sizeof data);   // the caller decided: always written
    OpRttRawList(id, 0x8100, blocks, 2);
    const auto lines = traceLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(optest::afterStamp(lines[0]), "HEX DUMP 20 bytes");
    EXPECT_EQ(lines[1].substr(0, 18), "0000  41 42 00 01 ");
    EXPECT_NE(lines[1].find("AB..."), std::string::npos);
}

TEST_F(OpRttTest, LinesFromManyThreadsStayWhole)
{
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                OpRttPrintf("thread %d line %d %s", t, i, std::string(300, 'a' + t).c_str());
        });
    for (auto& th : threads)
        th.join();
    const auto lines = traceLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    const std::regex whole(R"(thread (\d) line \d+ ([a-h])\2{299})");
    for (const auto& line : lines)
        ASSERT_TRUE(std::regex_match(optest::afterStamp(line), whole)) << line;
}

// The trace file follows its settings from one line to the next, in the
// thread that traces and in another: the log directory, the node directory
// (when no log directory is set), the node's logical name and the name the
// process gives itself.
TEST_F(OpRttTest, EachLineGoesWhereTheSettingsSayNow)
{
    const std::string other = m_dir + "/other";
    const struct
    {
        const char* what;
        std::function<void()> change;
        std::string file;
    } cases[] = {
        {"as the test set it", [] {}, m_dir + "/log/rtttest.trc"},
        {"another log directory", [&] { ::setenv("VYT_LOG_DIR", (other + "/log").c_str(), 1); },
         other + "/log/rtttest.trc"},
        {"no log directory: the node's", [&] {
             ::unsetenv("VYT_LOG_DIR");
             ::setenv("VYT_NODE_DIR", (other + "/node").c_str(), 1);
         }, other + "/node/log/rtttest.trc"},
        {"another node directory", [&] { ::setenv("VYT_NODE_DIR", (other + "/node2").c_str(), 1); },
         other + "/node2/log/rtttest.trc"},
        {"a name of its own", [] { OpRttInit(-1, "renamed"); }, other + "/node2/log/renamed.trc"},
        {"the log directory again", [&] { ::setenv("VYT_LOG_DIR", (m_dir + "/log").c_str(), 1); },
         m_dir + "/log/renamed.trc"},
    };
    int line = 0;
    for (const auto& c : cases)
    {
        c.change();
        const std::size_t before = optest::readLines(c.file).size();
        OpRttPrintf("line %d here", ++line);
        std::thread([&] { OpRttPrintf("line %d there", line); }).join();
        const std::vector<std::string> lines = optest::readLines(c.file);
        ASSERT_EQ(lines.size(), before + 2) << c.what;
        EXPECT_EQ(optest::afterStamp(lines[before]), "line " + std::to_string(line) + " here") << c.what;
        EXPECT_EQ(optest::afterStamp(lines[before + 1]), "line " + std::to_string(line) + " there") << c.what;
        EXPECT_EQ(OpRttTraceFilePath(), c.file) << c.what;
    }
    ::unsetenv("VYT_NODE_DIR");
}

TEST_F(OpRttTest, TraceFileNameIsSanitised)
{
    OpRttInit(1, "../evil/name");
    OpRttPrintf("x");
    const std::string path = OpRttTraceFilePath();
    EXPECT_EQ(path, m_dir + "/log/.._evil_name.trc");
    EXPECT_EQ(optest::readLines(path).size(), 1u);
}
} // namespace

namespace
{
// The platform trace names the same file by a name or by an attach record.
TEST_F(OpRttTest, PlatformTraceTakesANameOrAnAttachRecord)
{
    EXPECT_EQ(VytTrcInit("uagate11"), VytSuccess);
    EXPECT_EQ(VytTrcTraceData(2, 2, "uagate: Starting..."), VytSuccess);
    EXPECT_EQ(optest::readLines(m_dir + "/log/uagate11.trc").size(), 1u);

    VytNmAttachInfo_t record{};
    std::strcpy(record.name, "calldoctor");
    std::strcpy(record.className, "dummy");
    EXPECT_EQ(VytTrcInit(&record), VytSuccess);
    const unsigned char pdu[3] = {1, 2, 3};
    EXPECT_EQ(VytTrcDumpHex(pdu, 3, 4500, 1), VytSuccess);
    const auto lines = optest::readLines(m_dir + "/log/calldoctor.trc");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(optest::afterStamp(lines[0]), "HEX DUMP 3 bytes");
    EXPECT_EQ(VytTrcDetach(), VytSuccess);

    ___VytErrno = 0;
    EXPECT_EQ(VytTrcInit(static_cast<const char*>(nullptr)), VytFailure);
    EXPECT_EQ(___VytErrno, VYT_EINVAL);
    EXPECT_EQ(VytTrcInit(""), VytFailure);
    EXPECT_EQ(VytTrcDumpHex(nullptr, 3, 4500, 1), VytFailure);
}
} // namespace
