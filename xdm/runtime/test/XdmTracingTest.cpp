// The provisioning trace: flags by level, catalogue lines (numbers outside
// the catalogue write nothing), direct lines ("%" doubled, cut at 511), the
// platform trace file and inspect output, initialise/terminate by role, and
// the catalogue file the trace reads.
#include "XdmCatalog.h"
#include "XdmTracing.h"

#include "OpRtt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using XDM::XdmTracing;

namespace
{
// The suite prepares the trace directory and the catalogue once; the trace state is shared by the
// whole process and so is cleared around each test.
class XdmTracingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a string constant.
        char dir[] = "/tmp/xdmtraceXXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        s_dir = dir;
        ::setenv("VYT_LOG_DIR", dir, 1);
        ::setenv("VYT_CFG_FILE", (s_dir + "/config").c_str(), 1);
        // The unnamed stream closes at the end of this statement, so the configuration is on disk
        // before the catalogue load that needs it.
        std::ofstream(s_dir + "/config") << "Quv/Xdm/CatalogDirectory = " << XDM_CATALOG_DIR << "\n";
        ASSERT_TRUE(XDM::xdmLoadCatalog());
    }
    void SetUp() override { XdmTracing::clear(); }
    void TearDown() override
    {
        // Runs even for tests that never initialised the trace; terminating is then a success
        // without effect. It gives back the facility a test may have left open after a failed
        // assertion.
        XdmTracing::terminate(XDM::XDM_ROLE_CLIENT);
        XdmTracing::clear();
    }

    // Everything the platform trace file holds.
    static std::string traceFile()
    {
        // Opened afresh on each call, so it shows what has been written up to that moment.
        std::ifstream in(OpRttTraceFilePath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static std::string s_dir;
};
std::string XdmTracingTest::s_dir;
} // namespace

TEST_F(XdmTracingTest, FlagOfEachLevel)
{
    // Levels 1 to 6 give one bit each, 1 shifted left by level - 1: level 4 is 0x08. Values on
    // either side give 0, so they match no mask.
    const struct
    {
        int level;
        int flag;
    } rows[] = {{-1, 0}, {0, 0}, {1, 0x01}, {2, 0x02}, {3, 0x04}, {4, 0x08}, {5, 0x10}, {6, 0x20}, {7, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(XdmTracing::getDebugFlag(static_cast<AucDebugLevelEnum>(r.level)), r.flag) << r.level;
}

TEST_F(XdmTracingTest, CatalogueIsLoadedFromTheConfiguredDirectory)
{
    EXPECT_EQ(XDM::XdmCatalogList.size(), XDM::XdmCatalogEntries);
    EXPECT_STREQ(XDM::XdmCatalogList[XDM_CAT_NOT_FOUND], "No matching entry found");
    // This entry is nothing but "%s": it lets free text go through the catalogue path.
    EXPECT_STREQ(XDM::XdmCatalogList[XDM_CAT_TEXT], "%s");
    EXPECT_NE(std::string(XDM::XdmCatalogList.fileName()).find("QuvXdm.cat"), std::string::npos);
}

TEST_F(XdmTracingTest, InspectLinesAndTheCatalogueRange)
{
    XdmTracing::setInspect(true);
    EXPECT_TRUE(XdmTracing::isActive(AUC_DEBUG_DETAIL));  // inspect lets every level through
    testing::internal::CaptureStdout();
    XdmTracing::trace("f", 12, AUC_DEBUG_INFO, XDM_CAT_TEXT, "hello");
    XdmTracing::trace("f", 13, AUC_DEBUG_INFO, 1299, "never");
    XdmTracing::trace("f", 14, AUC_DEBUG_INFO, -1, "never");
    XdmTracing::traceDirect(AUC_DEBUG_ERROR, "%s:%d> %s", "g", 7, "100% done");
    // The prefix is the facility id, -1 as long as nothing is initialised, and the level's flag in
    // brackets. trace builds "function::line>" itself, while traceDirect prints only what its
    // format says. The numbers 1299 and -1 leave no trace at all, not even a prefix.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-1(8): f::12> hello\n-1(2): g:7> 100%% done\n");
}

// A number known only at run time may name an entry whose text takes
// arguments: traced without any, the entry's words stand and each
// conversion shows as "?", never reading an argument that is not there.
TEST_F(XdmTracingTest, AnEntryTracedWithoutArgumentsShowsItsWords)
{
    // Entry 1027 takes two arguments, so two question marks appear; an entry without conversions
    // comes back unchanged, and a number outside the catalogue gives an empty text.
    const struct
    {
        int number;
        const char* plain;
    } rows[] = {
        {1027, "? ? does not exist"},
        {1089, "Message to ? could not be sent, platform error ?"},
        {XDM_CAT_NOT_FOUND, "No matching entry found"},
        {-1, ""},
        {1299, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(XDM::xdmCatalogPlain(r.number), r.plain) << r.number;

    XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    // The same entry without and with its arguments: only the second call fills in the words.
    XdmTracing::traceCatalog("f", 21, AUC_DEBUG_INFO, 1027);
    XdmTracing::traceCatalog("f", 22, AUC_DEBUG_INFO, 1027, "route", "r1(1)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-1(8): f::21> ? ? does not exist\n-1(8): f::22> route r1(1) does not exist\n");
}

TEST_F(XdmTracingTest, DirectLinesAreCutThenEscaped)
{
    XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s", std::string(600, 'a').c_str());
    // 511 percent signs just fit, and doubling them afterwards gives 1022 characters. Escaping
    // before the cut would leave 255 pairs and a lone "%" at the end.
    XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s", std::string(511, '%').c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "-1(8): " + std::string(511, 'a') + "\n-1(8): " + std::string(1022, '%') + "\n");
}

TEST_F(XdmTracingTest, PlatformTraceAfterInitialiseAndRoles)
{
    EXPECT_TRUE(XdmTracing::terminate(XDM::XDM_ROLE_CLIENT));  // never initialised: nothing to do
    EXPECT_FALSE(XdmTracing::initialize(nullptr, XDM::XDM_ROLE_CLIENT));
    ASSERT_TRUE(XdmTracing::initialize("xdmtracetest", XDM::XDM_ROLE_CLIENT));
    const int id = XdmTracing::getFacilityId();
    ASSERT_GT(id, 0);
    // A second initialise is accepted and keeps the facility, so the id stays valid for whoever
    // read it earlier.
    ASSERT_TRUE(XdmTracing::initialize("xdmtracetest", XDM::XDM_ROLE_CLIENT));
    EXPECT_EQ(XdmTracing::getFacilityId(), id);
    // A new facility does not let the info level through; that takes the mask set next. 0x08 is
    // the flag of info alone, so detail stays off.
    EXPECT_FALSE(XdmTracing::isActive(AUC_DEBUG_INFO));
    ASSERT_EQ(OpRttSetFacilityMask(id, 0x08), 0);
    EXPECT_TRUE(XdmTracing::isActive(AUC_DEBUG_INFO));
    EXPECT_FALSE(XdmTracing::isActive(AUC_DEBUG_DETAIL));

    XdmTracing::setTrace(true);
    XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> %s", "XdmTest::run", 3, "50% of it");
    XdmTracing::trace("XdmTest::run", 4, AUC_DEBUG_INFO, XDM_CAT_NOT_FOUND);
    const std::string file = traceFile();
    // The file shows a single percent sign, where the inspect output shows it doubled.
    EXPECT_NE(file.find("XdmTest::run:3> 50% of it"), std::string::npos) << file;
    EXPECT_NE(file.find("XdmTest::run::4> No matching entry found"), std::string::npos) << file;

    EXPECT_TRUE(XdmTracing::terminate(XDM::XDM_ROLE_CLIENT));
    // Once terminated, the id is back at -1 and even the level admitted by the mask is off.
    EXPECT_EQ(XdmTracing::getFacilityId(), -1);
    EXPECT_FALSE(XdmTracing::isActive(AUC_DEBUG_INFO));
}
