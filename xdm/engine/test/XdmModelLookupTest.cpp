// The model base's checks (names, ids, codes, digit counts, query controls),
// the look-up that completes an object reference in the node database
// (names as quoted literals, compound trunk-circuit names), and the load of
// a model's table into the translation data block by block.
#include "DalDb.h"
#include "VytTestDirs.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmDigitPair.h"
#include "XdmModel.h"
#include "XdmPlatform.h"
#include "XdmTracing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using XDM::XdmModel;

namespace
{
// Exercises XdmModel on two levels: its static validators are called directly with no database,
// while populate and translateAll run against a node database that the fixture opens. Rows are
// seeded through the database server under category 48 or 53. For loads, translateAll drives
// cLocationModel, whose overrides collect a block, hand its entries out and record what was
// translated or removed. Marker ids set on that model before the call script a refusal or an
// outage, and the tests then compare the recorded ids, the result and, in two cases, the traced
// lines.
AucString text(const char* t)
{
    AucString s(256);
    s = t;
    return s;
}
} // namespace

TEST(XdmModelChecks, NamesIdsCodesAndControls)
{
    constexpr int allow = XdmModel::XDM_ALLOW_DEFAULT;
    constexpr int deny = XdmModel::XDM_NO_DEFAULT;
    struct sName
    {
        const char* name;
        int allowDefault;
        bool valid;
    };
    // An empty name hangs on the flag alone, while a quote, a comma or a non-ASCII character (here
    // the two bytes of a UTF-8 letter) is refused. Space, @, dot, dash and underscore pass.
    const sName names[] = {{"ep-1.a_b", deny, true}, {"ab'c", deny, false}, {"", allow, true},   {"", deny, false},
                           {"a,b", deny, false},     {"x y@z", deny, true}, {"\xc3\xa9", deny, false}};
    for (const sName& n : names)
        EXPECT_EQ(XdmModel::validateName(text(n.name), n.allowDefault), n.valid) << n.name;
    // Id 0 counts as "not given", so it passes only where the default is allowed. With a name
    // beside it, as in the last check, 0 passes even under deny.
    EXPECT_TRUE(XdmModel::validateId(0, allow));
    EXPECT_FALSE(XdmModel::validateId(0, deny));
    EXPECT_TRUE(XdmModel::validateId(1, deny));
    EXPECT_TRUE(XdmModel::validateIdOrName(0, text("a"), deny));

    AucString digits(68);
    digits = "0123456789";
    // The first number is the least length: "1" is one character and fails against 2, "123"
    // passes. "12a" has a fitting length but fails on a character outside the digit set.
    const XDM::XdmDigitPair rule(2, 4, digits);
    struct sCode
    {
        const char* code;
        int allowDefault;
        bool valid;
    };
    // A single "_" stands for the default: under allow it passes although it is shorter than 2 and
    // not among the digits. "__" has no such meaning and is judged by the rule, which refuses it.
    const sCode codes[] = {{"_", allow, true}, {"_", deny, false}, {"__", allow, false}, {"123", deny, true},
                           {"1", deny, false}, {"12a", deny, false}, {"", allow, true}, {"", deny, false}};
    for (const sCode& c : codes)
        EXPECT_EQ(XdmModel::validateCode(text(c.code), rule, c.allowDefault), c.valid) << c.code;
    // Once the underscore is in the permitted set, "__" is an ordinary two-character code and
    // passes even under deny.
    const XDM::XdmDigitPair underscores(0, 4, text("_"));
    EXPECT_TRUE(XdmModel::validateCode(text("__"), underscores, deny));
    // No code: the rule is asked about the length as given.
    const XDM::XdmDigitPair optional(0, 4, digits);
    EXPECT_TRUE(XdmModel::validateCode(nullptr, 0, optional, deny));
    // Length -1 lies below the minimum of 0, so just the allow flag can let it through. Length 0
    // above fits the rule by itself.
    EXPECT_FALSE(XdmModel::validateCode(nullptr, -1, optional, deny));
    EXPECT_TRUE(XdmModel::validateCode(nullptr, -1, optional, allow));
    EXPECT_FALSE(XdmModel::validateCode("", -1, rule, deny));

    // -1 means "not given" here and in the query controls below. The allow flag excuses that one
    // value and does not widen the range: 16 digits, query type 5 and sort type 4 stay refused
    // under allow.
    EXPECT_TRUE(XdmModel::validateDigits(-1, allow));
    EXPECT_FALSE(XdmModel::validateDigits(-1, deny));
    EXPECT_FALSE(XdmModel::validateDigits(16, allow));
    EXPECT_TRUE(XdmModel::validateDigits(15, deny));
    EXPECT_TRUE(XdmModel::validateQuery(4, deny));
    EXPECT_FALSE(XdmModel::validateQuery(5, allow));
    EXPECT_TRUE(XdmModel::validateQuery(-1, allow));
    EXPECT_FALSE(XdmModel::validateQuery(-1, deny));
    EXPECT_TRUE(XdmModel::validateSortType(-1, allow));
    EXPECT_FALSE(XdmModel::validateSortType(4, allow));
    EXPECT_FALSE(XdmModel::validateSortDirection(-1, deny));
    EXPECT_TRUE(XdmModel::validateSortDirection(1, deny));
}

namespace
{
class XdmModelLookupTest : public ::testing::Test
{
protected:
    // The path is set before initialize so that the connection opens the temporary database, and
    // the catalogue is read because the tests compare texts from it. A failed ASSERT here skips
    // the test body, but gtest still runs TearDown.
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("xdmlookup_");
        DAL::dalSetDbPath(m_dir + "/node.db");
        ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        int reconnect = 1;
        short mode = 2;
        ASSERT_TRUE(m_database.initialize(reconnect, mode));
    }
    void TearDown() override
    {
        m_database.terminate();
        DAL::dalSetDbPath("");
    }
    std::string m_dir;
    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
};

// A model of endpoint locations (category 48: ID, NAME[20], CODE[8]) that
// collects its rows and translates all but the refused ones.
class cLocationModel : public XdmModel
{
public:
    // The block size caps the rows of one read: with 10, a table of 25 rows is read as 10, 10 and
    // 5.
    explicit cLocationModel(int32_t block) { setModelType(48), m_maximumBlock = block; }
    XdmCatalogEnum assignQuery(const char* row, XDM::XdmDatabaseServer&, XDM::XdmPlatform&) override
    {
        XdmBase_t entry;
        int32_t id = 0;
        // The id is the first column of the raw row. It is copied bytewise because a char buffer
        // gives no promise of int32 alignment.
        std::memcpy(&id, row, 4);
        // The refusal comes before the push, so the row is absent from m_rows. The default -1
        // matches no row, as the tests number theirs from 1.
        if (id == m_unlisted)
            return static_cast<XdmCatalogEnum>(4);
        entry.m_context = id;
        m_rows.push_back(entry);
        return XDM_CAT_SUCCESS;
    }
    XdmBase_t* firstQuery() override
    {
        m_next = 0;
        return nextQuery();
    }
    // The pointer refers into m_rows, so it is valid only until the list grows or is cleared.
    // clearQuery leaves m_next alone, which is why a walk has to begin with firstQuery.
    XdmBase_t* nextQuery() override { return m_next < m_rows.size() ? &m_rows[m_next++] : nullptr; }
    void clearQuery() override { m_rows.clear(); }
    XdmCatalogEnum translate(XDM::XdmPlatform&, XDM::XdmTranslationServer*, XdmBase_t* entry) override
    {
        // Recorded before any refusal is decided, so m_translated counts attempts and includes a
        // refused or inconsistent row.
        m_translated.push_back(entry->m_context);
        // Runs while the current block is already in memory, so the trouble first shows at the
        // next read. The second test matters because calling an empty std::function throws.
        if (entry->m_context == m_lastBeforeOutage && m_outage)
            m_outage();
        if (entry->m_context == m_refused)
            return static_cast<XdmCatalogEnum>(4);
        // 187 marks the object as inconsistent and leads translateAll to removeInconsistency; the
        // 4 above makes the load incomplete instead.
        if (entry->m_context == m_inconsistent)
            return static_cast<XdmCatalogEnum>(187);
        return XDM_CAT_SUCCESS;
    }
    XdmCatalogEnum removeInconsistency(XDM::XdmPlatform&, XDM::XdmDatabaseServer&, XdmBase_t* entry) override
    {
        if (entry != nullptr)
            m_removed.push_back(entry->m_context);
        return XDM_CAT_SUCCESS;
    }
    // Holds one block at a time, whereas m_translated and m_removed grow over the whole load.
    std::vector<XdmBase_t> m_rows;
    std::size_t m_next = 0;
    std::vector<int32_t> m_translated;
    std::vector<int32_t> m_removed;
    int32_t m_refused = -1;
    int32_t m_inconsistent = -1;
    int32_t m_unlisted = -1;  // the row the query list does not take
    // Run after the row is translated: the database's trouble from then on.
    int32_t m_lastBeforeOutage = -1;
    std::function<void()> m_outage;
};
} // namespace

TEST_F(XdmModelLookupTest, PopulateCompletesReferences)
{
    // The doubled quote is SQL's escape, so the stored name is O'Brien with one quote.
    ASSERT_EQ(m_database.create(m_platform, 48, "7, 'O''Brien', 'C7'", "ENDPOINT_LOCATION_ID, NAME, CODE"),
              XDM_CAT_SUCCESS);
    // The compound name joins group and trunk number with a dot: TG'1 and 12 give "TG'1.12".
    ASSERT_EQ(m_database.create(m_platform, 53, "31, 'TG''1', 12", "UNIQUE_INDEX, TGRP_NAME, TRUNK_NUMBER"),
              XDM_CAT_SUCCESS);
    struct sCase
    {
        int32_t category;
        int32_t id;
        const char* name;
        XdmCatalogEnum result;
        int32_t idAfter;
        const char* nameAfter;
    };
    // An id and a name given together must belong to the same row, and a miss leaves both as they
    // were. In the fifth case, a quote that ended the literal would make the condition true for
    // every row and return id 7; not found shows that the text is compared as one name. "nodot"
    // cannot be split into group and number, hence its own result.
    const sCase cases[] = {
        {48, 7, "O'Brien", XDM_CAT_SUCCESS, 7, "O'Brien"},
        {48, 7, "Other", XDM_CAT_NOT_FOUND, 7, "Other"},
        {48, 7, "", XDM_CAT_SUCCESS, 7, "O'Brien"},
        {48, 0, "O'Brien", XDM_CAT_SUCCESS, 7, "O'Brien"},
        {48, 0, "x' or '1'='1", XDM_CAT_NOT_FOUND, 0, "x' or '1'='1"},
        {48, 0, "", XDM_CAT_NOT_FOUND, 0, ""},
        {53, 0, "TG'1.12", XDM_CAT_SUCCESS, 31, "TG'1.12"},
        {53, 31, "", XDM_CAT_SUCCESS, 31, "TG'1.12"},
        {53, 31, "TG'1.12", XDM_CAT_SUCCESS, 31, "TG'1.12"},
        {53, 0, "nodot", static_cast<XdmCatalogEnum>(1014), 0, "nodot"},
    };
    for (const sCase& c : cases)
    {
        // Fresh copies per case, because populate fills in the id and the name it is given.
        int32_t id = c.id;
        AucString name(68);
        name = c.name;
        AucString condition(256);
        EXPECT_EQ(XdmModel::populate(m_platform, m_database, id, name, c.category, &condition), c.result)
            << c.category << " " << c.id << " " << c.name;
        EXPECT_EQ(id, c.idAfter) << c.name;
        EXPECT_STREQ(-name, c.nameAfter) << c.name;
    }
    // A failure result makes commit roll back, so the two seeded rows are not kept.
    m_database.commit(m_platform, XDM_CAT_NOT_FOUND);
}

TEST_F(XdmModelLookupTest, TranslateAllReadsBlocksAndReportsAnIncompleteLoad)
{
    for (int i = 1; i <= 25; ++i)
    {
        const std::string values = std::to_string(i) + ", 'l" + std::to_string(i) + "', 'c'";
        ASSERT_EQ(m_database.create(m_platform, 48, values.c_str(), "ENDPOINT_LOCATION_ID, NAME, CODE"),
                  XDM_CAT_SUCCESS);
    }
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // Ordering by id fixes which rows share a block: 1 to 10, 11 to 20, 21 to 25. The expectations
    // below depend on it.
    AucString order(64);
    order = "ENDPOINT_LOCATION_ID";
    cLocationModel all(10);
    EXPECT_EQ(all.translateAll(m_platform, m_database, nullptr, order, nullptr), XDM_CAT_SUCCESS);
    ASSERT_EQ(all.m_translated.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(all.m_translated[static_cast<std::size_t>(i)], i + 1);   // blocks 10, 10, 5 in order

    cLocationModel some(10);
    EXPECT_EQ(some.translateAll(m_platform, m_database, nullptr, order, "ENDPOINT_LOCATION_ID > 20"),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(some.m_translated.size(), 5u);

    // An inconsistent object is removed and the load counts as done.
    cLocationModel inconsistent(10);
    inconsistent.m_inconsistent = 4;
    EXPECT_EQ(inconsistent.translateAll(m_platform, m_database, nullptr, order, nullptr), XDM_CAT_SUCCESS);
    EXPECT_EQ(inconsistent.m_removed, std::vector<int32_t>{4});
    EXPECT_EQ(inconsistent.m_translated.size(), 25u);   // the later blocks are still loaded

    // A row refused for another reason stops the load: reported, never success.
    cLocationModel refused(10);
    refused.m_refused = 14;
    EXPECT_EQ(refused.translateAll(m_platform, m_database, nullptr, order, nullptr), 75);
    // Row 14 is refused, yet rows 15 to 20 of its block are still tried; 21 to 25 are not read.
    EXPECT_EQ(refused.m_translated.size(), 20u);   // the second block was the last read
    EXPECT_STRNE(refused.getReply(), "");

    // A condition that matches nothing is a complete load, not a failure.
    cLocationModel none(10);
    EXPECT_EQ(none.translateAll(m_platform, m_database, nullptr, order, "ENDPOINT_LOCATION_ID > 99"),
              XDM_CAT_SUCCESS);
    EXPECT_TRUE(none.m_translated.empty());
}

namespace
{
// An ASSERT that fails in here returns from this helper only; the calling test carries on.
void loadLocations(XDM::XdmDatabaseServer& database, XDM::XdmPlatform& platform, int count)
{
    for (int i = 1; i <= count; ++i)
    {
        const std::string values = std::to_string(i) + ", 'l" + std::to_string(i) + "', 'c'";
        ASSERT_EQ(database.create(platform, 48, values.c_str(), "ENDPOINT_LOCATION_ID, NAME, CODE"), XDM_CAT_SUCCESS);
    }
    ASSERT_EQ(database.commit(platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
}

bool endsWith(const std::string& line, const char* text)
{
    const std::size_t n = std::strlen(text);
    // The size is compared first because the subtraction is unsigned: a 3-character line and a
    // 5-character text would wrap to a huge offset.
    return line.size() >= n && line.compare(line.size() - n, n, text) == 0;
}

// The lines the run traced that name the load.
std::vector<std::string> loadLines(const std::string& traced)
{
    std::vector<std::string> lines;
    std::istringstream in(traced);
    for (std::string line; std::getline(in, line);)
        if (line.find("XdmModel::translateAll") != std::string::npos)
            lines.push_back(line);
    return lines;
}
} // namespace

// A block the query list refuses part-way: the rows it took are still
// translated, the list is emptied, and the load ends incomplete (75).
TEST_F(XdmModelLookupTest, TranslateAllTranslatesTheRowsOfABlockTheListTookInPart)
{
    loadLocations(m_database, m_platform, 25);
    AucString order(64);
    order = "ENDPOINT_LOCATION_ID";
    cLocationModel model(10);
    // Row 14 is the fourth of the second block, so 11, 12 and 13 are already in the list when it
    // is refused.
    model.m_unlisted = 14;
    // Inspect mode sends the trace to standard output, so it has to be on before the load and is
    // switched off again before the checks.
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum result = model.translateAll(m_platform, m_database, nullptr, order, nullptr);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(result, 75);
    std::vector<int32_t> expected;
    for (int32_t i = 1; i <= 13; ++i)
        expected.push_back(i);
    EXPECT_EQ(model.m_translated, expected);
    EXPECT_TRUE(model.m_rows.empty()) << "the list keeps no row of the failed block";
    EXPECT_STRNE(model.getReply(), "");
    // The list's refusal, then the block's read line as for every block.
    const std::vector<std::string> lines = loadLines(traced);
    std::vector<std::string> blockLines;
    for (const std::string& line : lines)
    {
        // The leading "> " ties the match to the start of the message, so a count such as 110
        // would not pass for 10.
        if (endsWith(line, "> 10 rows of endpoint location read"))
            blockLines.push_back("1063");
        if (endsWith(line, "> 10 rows of endpoint location cannot be added to the query list"))
            blockLines.push_back("1064");
    }
    // The first block gives one read line, the second its refusal and then its read line. A
    // further "1063" would mean that a third block was read.
    EXPECT_EQ(blockLines, (std::vector<std::string>{"1063", "1064", "1063"})) << traced;
}

// A follow-up block whose read fails by a database exception ends the load,
// traced as the exception entry at level 1, and the load is reported
// incomplete.
TEST_F(XdmModelLookupTest, TranslateAllTracesAFollowUpReadThatFailsByAnException)
{
    loadLocations(m_database, m_platform, 25);
    AucString order(64);
    order = "ENDPOINT_LOCATION_ID";
    cLocationModel model(10);
    const std::string table = m_database.getTable(48);
    // Row 10 closes the first block, so all ten rows are translated before the table disappears
    // and the second read is the one that fails.
    model.m_lastBeforeOutage = 10;
    // The table name is captured by value and was fetched before the rename; the callback runs
    // inside translateAll, on the same connection that the load uses.
    model.m_outage = [this, table] {
        const std::string rename = "ALTER TABLE " + table + " RENAME TO GONE_T";
        m_database.modify(m_platform, rename.c_str(), true);
    };
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum result = model.translateAll(m_platform, m_database, nullptr, order, nullptr);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_NE(result, XDM_CAT_SUCCESS);
    EXPECT_EQ(model.m_translated.size(), 10u);
    EXPECT_STRNE(model.getReply(), "");
    // The level is traced as its flag in brackets before the colon, which tells this line from the
    // same text traced at another level.
    const std::string level1 = "(" + std::to_string(XDM::XdmTracing::getDebugFlag(AUC_DEBUG_CRITICAL)) + "):";
    bool exceptionLine = false;
    for (const std::string& line : loadLines(traced))
        exceptionLine =
            exceptionLine || (endsWith(line, XDM::XdmCatalogList[int16_t{3}]) && line.find(level1) != std::string::npos);
    EXPECT_TRUE(exceptionLine) << traced;
}
