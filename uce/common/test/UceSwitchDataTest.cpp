// Switch-wide parameters and digit maps: start-up reads and their value
// rules, change notices, and the digit-map file with its parsing log.
#include "OpRtt.h"
#include "QuvMainParms.h"
#include "UceGlobals.h"
#include "UceTestNodeDir.h"
#include "UceTrace.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Checks how uceSwitchData fills the process-wide QuvMainParms from the configuration file and the
// digit-map file. Each test writes its input into a temporary node, calls a read, then looks at
// the global and, for digit maps or language reports, at the log or trace text. Start-up reads,
// single-key notices and digit-map refreshes all write to that one global, so the fixture resets
// it before and after every test. Input has to be written before the read that should see it.
class UceSwitchDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The node's constructor has already set the environment, but makes only its run
        // directory; the digit-map file needs this one.
        std::filesystem::create_directories(m_node.dir() + "/callp/etc");
        QuvMainParms = cQuvMainParms();
        // Only the pointer is kept, so the name it points to must outlive the test.
        m_savedName = my_logical_name;
        my_logical_name = "uce1";
    }
    void TearDown() override
    {
        QuvMainParms = cQuvMainParms();
        my_logical_name = m_savedName;
    }
    void config(const std::string& text) { m_node.config(text); }
    void digitMaps(const std::string& text) { vyttest::writeFile(m_node.dir() + "/callp/etc/digitmap.database", text); }
    std::string log()
    {
        // The log is read afresh at each call. A file that cannot be opened gives an empty string,
        // so a search in it fails instead of stopping the test.
        std::ifstream in(uceSwitchData::digitMapLogPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    cUceTestNodeDir m_node{"uceswitch_"};
    const char* m_savedName = nullptr;
};
} // namespace

TEST_F(UceSwitchDataTest, DefaultsWithoutConfiguration)
{
    config("");
    uceSwitchData sd;
    // A configuration without keys is no error: the read returns 0 and the built-in values stand.
    EXPECT_EQ(sd.readDefaultParams(), 0);
    EXPECT_STREQ(QuvMainParms.cmsElementId, "00000000");
    EXPECT_TRUE(QuvMainParms.svcAssignedPerOfficeMCT);
    EXPECT_EQ(QuvMainParms.startAnnDelayTimer, 300);
    EXPECT_STREQ(QuvMainParms.pinChangeDigitMap, "x.*x.*x.#");
    // Slot 0 is the default map, marked by rate area -1 and included in the count, so a table
    // without rate areas has count 1.
    EXPECT_EQ(QuvMainParms.digitMapCount, 1);
    EXPECT_STREQ(QuvMainParms.digitMaps[0].map.pattern, UCE_DEFAULT_DIGIT_MAP);
    EXPECT_EQ(QuvMainParms.digitMaps[0].rateArea, -1);
}

TEST_F(UceSwitchDataTest, StartUpReadsFollowTheirRules)
{
    config("Quv/Main/CmsElementId = 123\n"
           "Quv/Main/SvcAssignedPerOfficeACR = VytTrue\n"
           "Quv/Main/SvcAssignedPerOfficeCIDS = vyttrue\n"
           "Quv/Main/SvcAssignedPerOfficeMCT = VytFalse\n"
           "Quv/df/cdc/LocalAddress = 10.1.2.3:5060\n"
           "Quv/Service/CALEA/CALEAWorkingMode = 3\n"
           "Quv/Main/QuvSwitchLangMode = 3\n"
           "Quv/Main/QuvDefaultLang = 192\n"
           "Quv/Main/QuvSupportedLangList = 12,7\n"
           "Quv/Main/NodeIdArea0Id = 1234\n"
           "Quv/Main/NodeIdArea2Id = 1234\n"
           "Quv/Main/OPID = 123456789\n"
           "Quv/Main/SvcInternationalPrefix = 12345678901234567890\n"
           "Quv/Main/PinChangeDigitMap = " + std::string(40, 'x') + "\n"
           "Quv/Main/OldSwVersion = 16\n"
           "Quv/Main/OwnCountryCode = 49\n"
           "Quv/Main/ResourceMgmtEnabled = 1\n"
           "Quv/Main/ResourceMgmtType = 1\n");
    uceSwitchData sd;
    ASSERT_EQ(sd.readDefaultParams(), 0);
    // Shorter ids are right-aligned with blanks to eight characters: "123" gets five in front.
    EXPECT_STREQ(QuvMainParms.cmsElementId, "     123");
    EXPECT_TRUE(QuvMainParms.svcAssignedPerOfficeACR);
    // The value is compared with case, so "vyttrue" does not switch the service on.
    EXPECT_FALSE(QuvMainParms.svcAssignedPerOfficeCIDS);
    EXPECT_FALSE(QuvMainParms.svcAssignedPerOfficeMCT);
    // The value is split at the colon, the address going to one field and the port to another.
    EXPECT_STREQ(QuvMainParms.dfCdcIpAddress, "10.1.2.3");
    EXPECT_EQ(QuvMainParms.dfCdcPortNumber, 5060);
    EXPECT_EQ(QuvMainParms.caleaWorkingMode, 3);
    EXPECT_EQ(QuvMainParms.switchLangMode, 1);   // 3 refused
    EXPECT_EQ(QuvMainParms.switchDefaultLang, 192);
    EXPECT_EQ(QuvMainParms.supportedLangList, "12,7");
    EXPECT_EQ(QuvMainParms.supportedLangs[0], 12u);
    EXPECT_EQ(QuvMainParms.supportedLangs[1], 7u);
    // The numbers keep the order of the list, and 0 follows the last one.
    EXPECT_EQ(QuvMainParms.supportedLangs[2], 0u);
    // Over-long values are cut to their field, not refused. Area 0 keeps three characters and area
    // 2 only two, so the same "1234" becomes "123" and "12".
    EXPECT_STREQ(QuvMainParms.nodeIdArea0, "123");
    EXPECT_STREQ(QuvMainParms.nodeIdArea2, "12");
    EXPECT_STREQ(QuvMainParms.opid, "1234567");
    EXPECT_STREQ(QuvMainParms.internationalPrefix, "123456789012345");
    EXPECT_EQ(std::string(QuvMainParms.pinChangeDigitMap).size(), 31u);
    EXPECT_EQ(QuvMainParms.oldSwVersion, 16);
    // The old version goes to a second global as well, outside QuvMainParms and so not covered by
    // the fixture's reset.
    EXPECT_EQ(WiBOldSwVersion, 16);
    EXPECT_EQ(QuvMainParms.ownCountryCode, "49");
    EXPECT_EQ(QuvMainParms.resourceMgmtEnabled, 1);

    config("Quv/Main/CmsElementId = 123456789\n");
    // The reset makes sure the next value comes from the second read. Eight is a minimum width,
    // not a limit: nine digits come through whole.
    QuvMainParms = cQuvMainParms();
    ASSERT_EQ(sd.readDefaultParams(), 0);
    EXPECT_STREQ(QuvMainParms.cmsElementId, "123456789");
}

TEST_F(UceSwitchDataTest, ChangeNoticesReadOneKey)
{
    config("Quv/Main/StartAnnDelayTimer = 500\n");
    uceSwitchData sd;
    ASSERT_EQ(sd.readDefaultParams(), 0);
    EXPECT_EQ(QuvMainParms.startAnnDelayTimer, 500);

    // This replaces the whole file, so StartAnnDelayTimer is no longer in it when its notice
    // arrives; the 500 read at start must survive, not fall back to 300.
    config("Quv/df/cdc/LocalAddress = 10.9.9.9\n"
           "Quv/Service/CALEA/CALEAWorkingMode = 4\n"
           "Quv/Main/QuvDefaultLang = 193\n"
           "Quv/Main/NodeIdArea1Id = 98765\n"
           "Quv/Main/AccountCodeMinLen = 4\n");
    char keys[][48] = {"Quv/df/cdc/LocalAddress", "Quv/Service/CALEA/CALEAWorkingMode", "Quv/Main/QuvDefaultLang",
                       "Quv/Main/NodeIdArea1Id", "Quv/Main/AccountCodeMinLen", "Quv/Main/StartAnnDelayTimer",
                       "Quv/Nobody/Knows"};
    for (char* k : keys)
        sd.readModifiedParams(k);
    EXPECT_STREQ(QuvMainParms.dfCdcIpAddress, "10.9.9.9");
    EXPECT_EQ(QuvMainParms.dfCdcPortNumber, 10000);   // no colon: the port stays
    EXPECT_EQ(QuvMainParms.caleaWorkingMode, 0);      // 4 refused
    // 192 is accepted at start-up and 193 is not, which puts the upper limit at 192.
    EXPECT_EQ(QuvMainParms.switchDefaultLang, 0);     // 193 refused
    EXPECT_STREQ(QuvMainParms.nodeIdArea1, "987");
    EXPECT_EQ(QuvMainParms.accountCodeMinLen, 4);
    EXPECT_EQ(QuvMainParms.startAnnDelayTimer, 500);  // unreadable on a notice: kept
    char unknown[] = "Quv/Nobody/Knows";
    // A notice for a key that nobody handles counts as success.
    EXPECT_EQ(sd.readModifiedParams(unknown), 0);
}

namespace
{
// The common-code detail lines written to a trace file of the test's own
// while it lives; the log directory and the facility mask are put back after.
class SwitchTraceFile
{
public:
    SwitchTraceFile()
    {
        // The value is copied because the setenv that follows may invalidate the pointer from
        // getenv.
        if (const char* before = std::getenv("VYT_LOG_DIR")) m_before = before;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDir("uceswitch-trace-").c_str(), 1);
        // Reopening has to follow the change of directory, and the mask needs a registered
        // facility id, hence this order.
        OpRttReopen();
        if (OpRttUCETrid < 1) uceRegisterUceFacility();
        OpRttSetFacilityMask(OpRttUCETrid, UCE_RTT_CMN_DET);
    }
    ~SwitchTraceFile()
    {
        OpRttSetFacilityMask(OpRttUCETrid, 0);
        // An empty m_before stands for a variable that was not set.
        if (m_before.empty())
            ::unsetenv("VYT_LOG_DIR");
        else
            ::setenv("VYT_LOG_DIR", m_before.c_str(), 1);
        OpRttReopen();
    }
    size_t count(const std::string& needle) const
    {
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        size_t n = 0;
        // The search resumes one character after each hit, so overlapping matches would count too.
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
        return n;
    }

private:
    std::string m_before;
};
} // namespace

// The language settings are reported once at start, after the supported
// list, and again after every notice of one of the three language keys.
TEST_F(UceSwitchDataTest, LanguageSettingsReportedOnceAtStartAndAfterEachLanguageNotice)
{
    config("Quv/Main/QuvSwitchLangMode = 2\n"
           "Quv/Main/QuvDefaultLang = 5\n");
    // Created after the fixture's node, so its destructor hands back the node's log directory
    // while the node still exists.
    SwitchTraceFile trace;
    const std::string report = "UCE: Switch Language Mode = ";
    uceSwitchData sd;
    ASSERT_EQ(sd.readDefaultParams(), 0);
    EXPECT_EQ(QuvMainParms.switchLangMode, 2);
    EXPECT_EQ(trace.count(report), 1u);
    // Start-up accounts for the first report and each notice must add exactly one: 2, 3, then 4.
    // The last key is not even in the file.
    size_t expected = 1;
    char keys[][40] = {"Quv/Main/QuvSwitchLangMode", "Quv/Main/QuvDefaultLang", "Quv/Main/QuvSupportedLangList"};
    for (char* k : keys) {
        SCOPED_TRACE(k);
        sd.readModifiedParams(k);
        EXPECT_EQ(trace.count(report), ++expected);
    }
}

TEST_F(UceSwitchDataTest, NodeAreaIdIsRebuiltAfterEveryNodeIdNotice)
{
    // A static can be used by the lambda without a capture; it is zeroed because it keeps its
    // value if the test is repeated.
    static int calls = 0;
    calls = 0;
    g_uceNodeAreaIdChanged = [] { ++calls; };
    config("");
    uceSwitchData sd;
    char key[] = "Quv/Main/NodeIdArea2Id";
    sd.readModifiedParams(key);   // unreadable: still rebuilt
    EXPECT_EQ(calls, 1);
    // The hook is global and would otherwise stay set for later tests.
    g_uceNodeAreaIdChanged = nullptr;
}

TEST_F(UceSwitchDataTest, DigitMapFileCases)
{
    config("");
    uceSwitchData sd;
    struct sCase
    {
        const char* file;
        int count;
        const char* defaultPattern;
        const char* logText;
    };
    const std::string longPattern(240, '5');
    // Counts include the default map, so areas 0 and 30000, the two ends of the range, give 3.
    // Area -1 replaces the default pattern instead of adding an entry. A repeated area adds none
    // either, and "#&1" is parsed as a rate area, not skipped as a comment.
    const sCase cases[] = {
        {"", 1, UCE_DEFAULT_DIGIT_MAP, "Database does not contain any digitmap entries."},
        {"-1 x.T\n", 1, "x.T", "Only default digit map is parsed and stored."},
        {"# comment\n\n5 1xx\n5 2xx\n", 2, UCE_DEFAULT_DIGIT_MAP, "* Rate Area 5 already has an entry."},
        {"12 \n", 1, UCE_DEFAULT_DIGIT_MAP, "! FAILED to process Rate Area: 12 DigitMap: "},
        {" 7 x\n", 1, UCE_DEFAULT_DIGIT_MAP, "is not a number. Found ' ' on column 0"},
        {"#&1 x\n", 1, UCE_DEFAULT_DIGIT_MAP, "Found '#' on column 0"},
        {"7a x\n", 1, UCE_DEFAULT_DIGIT_MAP, "Found 'a' on column 1"},
        {"30001 x\n-2 y\n", 1, UCE_DEFAULT_DIGIT_MAP, "! Rate Area -2 is outside the limits."},
        {"0 a\n30000 b\n", 3, UCE_DEFAULT_DIGIT_MAP, "A total of 2 rate area specific digit maps parsed and stored."},
    };
    for (const sCase& c : cases)
    {
        digitMaps(c.file);
        // Refused lines do not fail the refresh. Each refresh starts anew: the "x.T" default of
        // the second case is gone in the third.
        ASSERT_TRUE(sd.RefreshDigitMaps()) << c.file;
        EXPECT_EQ(QuvMainParms.digitMapCount, c.count) << c.file;
        EXPECT_STREQ(QuvMainParms.digitMaps[0].map.pattern, c.defaultPattern) << c.file;
        EXPECT_NE(log().find(c.logText), std::string::npos) << c.file << "\n" << log();
    }
    digitMaps("5 1xx\n5 2xx\n");
    ASSERT_TRUE(sd.RefreshDigitMaps());
    EXPECT_STREQ(sd.getDigitMap(5)->pattern, "2xx");
    EXPECT_EQ(sd.getDigitMap(5)->state, UCE_DIGITMAP_STATE_STORED);
    // Areas without an entry, negative ones included, get the address of the default map itself,
    // not a copy.
    EXPECT_EQ(sd.getDigitMap(6), &QuvMainParms.digitMaps[0].map);
    EXPECT_EQ(sd.getDigitMap(-3), &QuvMainParms.digitMaps[0].map);
    // An update changes existing entries only: area 6 has none, so it is refused and the count
    // stays 2.
    EXPECT_FALSE(sd.UpdateDigitMapPattern(6, "x"));
    EXPECT_EQ(QuvMainParms.digitMapCount, 2);

    // 240 characters are still accepted but stored as 239; the 241 of area 8 are refused, leaving
    // the default and area 9.
    digitMaps("9 " + longPattern + "\n8 " + longPattern + "5\n");
    ASSERT_TRUE(sd.RefreshDigitMaps());
    EXPECT_EQ(QuvMainParms.digitMapCount, 2);
    EXPECT_EQ(std::string(sd.getDigitMap(9)->pattern).size(), 239u);
}

TEST_F(UceSwitchDataTest, MissingFileGivesTheDefaultAndLongLinesAreBounded)
{
    uceSwitchData sd;
    // With no digit-map file the refresh reports false, yet slot 0 still holds a usable default.
    EXPECT_FALSE(sd.RefreshDigitMaps());
    EXPECT_STREQ(QuvMainParms.digitMaps[0].map.pattern, UCE_DEFAULT_DIGIT_MAP);
    EXPECT_NE(log().find("Failed to open "), std::string::npos);

    // A line far longer than 499 characters is cut; the lines after it are read.
    digitMaps("4 " + std::string(3000, 'x') + "\n6 y\n");
    // The tail of the cut line must be dropped, not read as new lines: 3002 characters in pieces
    // of 499 would count as seven lines.
    ASSERT_TRUE(sd.RefreshDigitMaps());
    EXPECT_EQ(QuvMainParms.digitMapCount, 2);   // line 1 refused (pattern too long), line 2 taken
    EXPECT_STREQ(sd.getDigitMap(6)->pattern, "y");
    EXPECT_NE(log().find("Finished reading 2 lines."), std::string::npos);
}

TEST_F(UceSwitchDataTest, TheTableHoldsAtMost255RateAreas)
{
    std::string file;
    for (int i = 0; i < 300; ++i)
        file += std::to_string(i) + " x\n";
    digitMaps(file);
    uceSwitchData sd;
    ASSERT_TRUE(sd.RefreshDigitMaps());
    // A full table does not fail the refresh. The default takes one slot, so one rate area fewer
    // than UCE_DIGITMAP_ENTRIES fits and the rest are left out.
    EXPECT_EQ(QuvMainParms.digitMapCount, UCE_DIGITMAP_ENTRIES);
}

TEST(UceDigitMapWords, FindNextWord)
{
    // Non-zero starting values show that both outputs are written, also when no word is found.
    int start = 9, length = 9;
    EXPECT_TRUE(uceSwitchData::FindNextWordOfDigitMap("  12 x", start, length));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 2);
    EXPECT_FALSE(uceSwitchData::FindNextWordOfDigitMap("   ", start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 0);
}
