// bwguard's message catalogue: where it is found, what the start-up trace
// says of it, what happens when it cannot be read, and the statistics'
// return message taken from it.
#include "IrmCatalog.h"
#include "IrmPlatform.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
std::string readAll(const char* path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The build tree this test program runs in: the directory above its bin/.
std::string buildRoot()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

class IrmCatalogFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("bwguard_catalog_");
        ::setenv("VYT_LOG_DIR", s_dir.c_str(), 1);
        // Registers the trace facility, whose levels are then all switched
        // on: a later start registers it again and keeps the mask.
        IRMI::IrmPlatform platform;
        platform.setProcess("bwguardcatalog");
        platform.initialize(static_cast<AucPlatformRoleEnum>(1));
        OpRttSetFacilityMask(IRMI::IrmPlatform::facilityId(), 0x1F);
    }
    static void TearDownTestSuite()
    {
        IRMI::IrmPlatform::setTrace(false);
        ::unsetenv("VYT_LOG_DIR");
    }
    void SetUp() override
    {
        ::unsetenv("VYT_HOME");
        ::unsetenv("VYT_CFG_FILE");
    }
    void TearDown() override
    {
        ::unsetenv("VYT_HOME");
        ::unsetenv("VYT_CFG_FILE");
        // Later tests see the shipped texts.
        IRMI::irmLoadCatalog();
    }

    // A configuration store naming the catalogue directory.
    static void useCatalogDirectory(const std::string& dir)
    {
        const std::string cfg = s_dir + "/config";
        vyttest::writeFile(cfg, "Vyt/Trace/IRM = 0x1f\nQuv/Irm/CatalogDirectory = " + dir + "\n");
        ::setenv("VYT_CFG_FILE", cfg.c_str(), 1);
    }
    // A directory holding a catalogue file of the given text.
    static std::string catalogueOf(const std::string& name, const std::string& text)
    {
        const std::string dir = s_dir + "/" + name;
        std::filesystem::create_directories(dir);
        vyttest::writeFile(dir + "/QuvIrm.cat", text);
        return dir;
    }
    // Starts a platform adapter as the process does and returns its
    // start-up line of the catalogue ("" when none was traced).
    static std::string startUpCatalogueLine()
    {
        IRMI::IrmPlatform platform;
        platform.setProcess("bwguardcatalog");
        EXPECT_TRUE(platform.initialize(static_cast<AucPlatformRoleEnum>(1)));
        const std::string t = readAll(OpRttTraceFilePath());
        const std::string head = "IrmPlatform::initialize(): here are ";
        const auto at = t.rfind(head);
        if (at == std::string::npos)
            return "";
        return t.substr(at, t.find('\n', at) - at);
    }

    static inline std::string s_dir;
};
} // namespace

// Without the key the catalogue is the build tree's share/cat/QuvIrm.cat,
// the copy of the shipped file: every one of its 317 numbers has a text and
// text 115 is the statistics' message.
TEST_F(IrmCatalogFile, TheShippedCatalogueLoadsFromTheBuildTree)
{
    const std::string dir = buildRoot() + "/share/cat";
    EXPECT_EQ(IRMI::irmCatalogDirectory(), dir);
    ASSERT_TRUE(IRMI::irmLoadCatalog());
    EXPECT_EQ(std::string(IRMI::IrmCatalogList.fileName()), dir + "/QuvIrm.cat");
    EXPECT_EQ(IRMI::IrmCatalogList.size(), 317);
    EXPECT_EQ(IRMI::irmCatalogTexts(), 317);
    EXPECT_EQ(IRMI::irmCatalogText(IRMI::IRM_CAT_STATISTICS, "bwguard"), "Statistics of bwguard");
    EXPECT_STREQ(IRMI::IrmCatalogList[317], "");
}

// The key names the directory; without it an install root named by
// $VYT_HOME is used, else the one above the program's bin/.
TEST_F(IrmCatalogFile, TheDirectoryIsTheKeysElseTheInstallRootsShareCat)
{
    ::setenv("VYT_HOME", "/opt/quv", 1);
    EXPECT_EQ(IRMI::irmCatalogDirectory(), "/opt/quv/share/cat");
    useCatalogDirectory(s_dir + "/elsewhere");
    EXPECT_EQ(IRMI::irmCatalogDirectory(), s_dir + "/elsewhere");
}

// The start-up line counts the texts the catalogue holds: 317 with the
// shipped file, the file's own number with another (comments, malformed
// lines and numbers past the catalogue give no text).
TEST_F(IrmCatalogFile, TheStartUpLineNamesTheTextsTheCatalogueHolds)
{
    EXPECT_EQ(startUpCatalogueLine(), "IrmPlatform::initialize(): here are 317 messages in the catalog");
    const std::string dir = catalogueOf("three", "# three texts\n0\tSuccess\n2\tFailure\n115\tStatistics of %s\n"
                                                 "317\tpast the end\nno number\n-1\tnegative\n");
    useCatalogDirectory(dir);
    EXPECT_EQ(startUpCatalogueLine(), "IrmPlatform::initialize(): here are 3 messages in the catalog");
    EXPECT_EQ(std::string(IRMI::IrmCatalogList.fileName()), dir + "/QuvIrm.cat");
}

// A catalogue that cannot be read (no file, or a directory in its place) is
// named in the operator log and the trace; the start goes on, with no texts.
TEST_F(IrmCatalogFile, AnUnreadableCatalogueIsReportedAndTheStartGoesOn)
{
    std::filesystem::create_directories(s_dir + "/folder/QuvIrm.cat");
    for (const std::string& dir : {s_dir + "/missing", s_dir + "/folder"})
    {
        SCOPED_TRACE(dir);
        useCatalogDirectory(dir);
        // As when the process starts: nothing loaded yet.
        IRMI::IrmCatalogList = AucCatalogServer();
        const std::size_t logFrom = readAll(OpLogFilePath()).size();
        EXPECT_EQ(startUpCatalogueLine(), "IrmPlatform::initialize(): here are 0 messages in the catalog");
        const std::string text = "Message catalogue " + dir + "/QuvIrm.cat is not loaded";
        const std::string log = readAll(OpLogFilePath()).substr(logFrom);
        EXPECT_NE(log.find("fac=29 sev=2 evt=0xF0020 " + text), std::string::npos) << log;
        EXPECT_NE(readAll(OpRttTraceFilePath()).find("irmLoadCatalog> " + text), std::string::npos);
        EXPECT_EQ(IRMI::irmCatalogText(IRMI::IRM_CAT_STATISTICS, "bwguard"), "");
    }
}

// calculateStatistics: return message := text 115 with the logical name,
// return code 0, then the statistics are printed.
TEST_F(IrmCatalogFile, TheStatisticsTakeText115WithTheLogicalName)
{
    ASSERT_TRUE(IRMI::irmLoadCatalog());
    IRMI::IrmPlatform platform;
    platform.setProcess("bwguard7");
    IRMI::IrmStatistics failed;
    failed.setReturnCode(IRMI::IRM_FAILURE);
    failed.setReturnMessage("before");
    platform.setStatistics(failed);
    const std::size_t traceFrom = readAll(OpRttTraceFilePath()).size();
    ASSERT_TRUE(platform.calculateStatistics());
    EXPECT_STREQ(-platform.getStatistics().getReturnMessage(), "Statistics of bwguard7");
    EXPECT_EQ(platform.getStatistics().getReturnCode(), IRMI::IRM_SUCCESS);
    const std::string t = readAll(OpRttTraceFilePath()).substr(traceFrom);
    EXPECT_NE(t.find("IrmStatistics::print> Session statistics"), std::string::npos) << t;
}

// The message is cut to its capacity (95 characters); a text whose other
// conversions the name cannot fill keeps them as written.
TEST_F(IrmCatalogFile, TheStatisticsMessageIsCutToItsCapacityAndReadsNoOtherArgument)
{
    struct sCase
    {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string longHead(90, 'x');
    const sCase cases[] = {
        {"longer than the message", longHead + " of %s", (longHead + " of b").substr(0, 95)},
        {"other conversions", "%d%% of %s, %s %n", "%d% of bwguard7, %s %n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        useCatalogDirectory(catalogueOf("capacity", "115\t" + c.text + "\n"));
        ASSERT_TRUE(IRMI::irmLoadCatalog());
        IRMI::IrmPlatform platform;
        platform.setProcess("bwguard7");
        ASSERT_TRUE(platform.calculateStatistics());
        EXPECT_EQ(std::string(-platform.getStatistics().getReturnMessage()), c.message);
    }
}
