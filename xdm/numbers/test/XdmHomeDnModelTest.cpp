// Office codes and home DN ranges provisioned by commands over a node
// database and the real translation file: rows and translation rows follow
// every create and remove; refusals write nothing; a translation write
// refused inside a range leaves the database and the translation data as
// they were; the range query condenses stored DNs; a partner's range copy
// changes only the translation data.
#include "BgApi.h"
#include "SvcUtility.h"
#include "XdmCatalog.h"
#include "XdmConvert.h"
#include "XdmDnCode.h"
#include "XdmDnCodeModel.h"
#include "XdmHomeDn.h"
#include "XdmHomeDnModel.h"
#include "XdmOfficeCode.h"
#include "XdmOfficeCodeModel.h"
#include "XdmPropagateCodes.h"
#include "XdmRoutingFixture.h"
#include "XdmTracing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace routingtest;

namespace
{
// Fixture for the tests of the office code and home DN models. Its helpers do two jobs: they build
// the records that run() sends to a model as a byte image, and they look at the outcome in both
// places, the SQL tables through count() and the translation data through the table modifier. A
// check on one place says nothing about the other, so most tests ask both after a command.
class XdmHomeDnModelTest : public cRoutingTest
{
protected:
    // Builds an office code record from its digits and the lengths of its leading parts; what
    // remains after country and area code is the rest of the number. With the defaults "0201" is
    // split into no country code, area code "02" and the rest "01".
    static XdmOfficeCode_t office(const char* digits, int16_t cc = 0, int16_t ac = 2)
    {
        XdmOfficeCode_t o;
        std::snprintf(o.m_code, sizeof o.m_code, "%s", digits);
        o.m_countryCodeLength = cc;
        o.m_areaCodeLength = ac;
        // The attribute has to be set: a create whose attribute is -1 counts as not given and is
        // refused with 661.
        o.m_attributes = 0;
        return o;
    }
    // Builds a create for the DNs from start to end, both included. The ends are digit strings,
    // not numbers, because length matters: "100" and "0100" are two different DNs. If one end is
    // empty, the other end alone is created as a single DN.
    static XdmCreateHomeDn_t range(const char* office, const char* start, const char* end)
    {
        XdmCreateHomeDn_t r;
        std::snprintf(r.m_officeCode, sizeof r.m_officeCode, "%s", office);
        std::snprintf(r.m_startCode, sizeof r.m_startCode, "%s", start);
        std::snprintf(r.m_endCode, sizeof r.m_endCode, "%s", end);
        return r;
    }
    // Same layout of arguments as range(), but the rules differ: a remove needs its start DN and
    // is refused with 674 without one, while a create takes the end DN alone. An empty end removes
    // just the start DN.
    static XdmRemoveHomeDn_t removal(const char* office, const char* start, const char* end)
    {
        XdmRemoveHomeDn_t r;
        std::snprintf(r.m_officeCode, sizeof r.m_officeCode, "%s", office);
        std::snprintf(r.m_startCode, sizeof r.m_startCode, "%s", start);
        std::snprintf(r.m_endCode, sizeof r.m_endCode, "%s", end);
        return r;
    }
    // The business groups of the provisioning database's business group
    // table, which a reservation asks.
    void businessGroups(std::initializer_list<int32_t> groups)
    {
        // The rows are left uncommitted; a test that calls this helper commits before it runs its
        // commands. The table is made only if it is absent, so further groups can be added by
        // another call.
        sql("create table if not exists BG_BUSINESS_GRP_T(BG_INDEX integer, BG_NAME varchar(64))");
        for (int32_t g : groups)
            sql("insert into BG_BUSINESS_GRP_T(BG_INDEX, BG_NAME) values(" + std::to_string(g) + ", 'group" +
                std::to_string(g) + "')");
    }
    // Reads the id that the create drew for these digits. count() hands back the number in the
    // first column of the result, so it serves for reading a single value as well as for counting
    // rows.
    int32_t officeId(const char* digits)
    {
        return count(std::string("select CODE_ID from E164_OFFICE_CODE_T where CODE = '") + digits + "'");
    }
    // Whether the translation data holds the DN of the office.
    static bool translated(int32_t officeId, const char* office, const char* dn)
    {
        // A home DN row is found by three keys: office code id, office digits in m_first and DN
        // digits in m_last. getHomeDn answers 0 when the row exists and then also fills the
        // remaining fields, which other tests read for the destination.
        XLA::XlaTblHomeDn row;
        row.m_officeId = officeId;
        std::snprintf(row.m_first, sizeof row.m_first, "%s", office);
        std::snprintf(row.m_last, sizeof row.m_last, "%s", dn);
        return XLA::XlaOfficeCodeTblModifier::getHomeDn(row) == 0;
    }
    // The office code row is looked up by its digits without the id, so this also works after the
    // database row, and with it the id, is gone.
    static bool officeTranslated(const char* digits)
    {
        XLA::XlaTblOfficeCode row;
        std::snprintf(row.m_code, sizeof row.m_code, "%s", digits);
        return XLA::XlaOfficeCodeTblModifier::getOfficeCode(row) == 0;
    }
    // Counts the stored DNs of every office code together, so a test with two office codes has to
    // add up both.
    int32_t dns() { return count("select count(*) from E164_DN_T"); }
    // The node's configuration with one key set anew, read again.
    bool setting(const std::string& key, const std::string& value)
    {
        // Gives one configuration key a new value for the rest of the test and answers whether the
        // file could be read again. A model that is driven directly, without a command, still
        // needs setConfiguration() afterwards to take over the value.
        std::string config;
        {
            // The inner block closes the input stream before the same file is opened for writing
            // below.
            std::ifstream in(m_node.dir() + "/config");
            std::stringstream text;
            text << in.rdbuf();
            config = text.str();
        }
        const std::size_t at = config.find(key + " = ");
        // Removes the old line together with its line break, so the key stands in the file once.
        // With the key at position 5 and the line break at 20, 20 - 5 + 1 = 16 characters go,
        // positions 5 to 20.
        if (at != std::string::npos)
            config.erase(at, config.find('\n', at) - at + 1);
        config += key + " = " + value + "\n";
        // The stream is a temporary that is destroyed at the end of this statement. That flushes
        // and closes the file before read() opens it on the next line; a named stream would still
        // hold the text in its buffer.
        std::ofstream(m_node.dir() + "/config") << config;
        return m_configuration.read();
    }
};
DAL_ON_BOTH_ENGINES(XdmHomeDnModelTest);

// A partner copy of an office code change is traced as passed on (catalogue
// 1126) only when its broadcast went, not when no partner took it.
TEST_P(XdmHomeDnModelTest, OfficeCodePartnerCopyIsTracedAsPassedOnOnlyWhenTheBroadcastWent)
{
    // Each turn creates its own digits, since a second create of digits already stored is refused
    // with 654 and would hide what the test is about.
    for (const bool held : {true, false})
    {
        // Starts as a failure, so a step that did not run cannot pass for a success.
        XdmCatalogEnum result = XDM_CAT_FAILURE;
        const std::string traced = tracedOnTwoNodes(held, [&] {
            result = run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office(held ? "0301" : "0302", 0, 2)));
        });
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << (held ? "held: " : "not taken: ") << m_reply;
        EXPECT_EQ(tracedAsPassedOn(traced), held) << traced;
    }
}

// Follows one office code from create to remove: a second create is refused as a duplicate, the
// split is read back, a home DN blocks the removal, and after the DN has gone the removal succeeds
// and a repeated one finds nothing.
TEST_P(XdmHomeDnModelTest, OfficeCodeLifecycle)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201", 0, 2))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_OFFICE_CODE_T where CODE = '0201' and AREA_CODE_LEN = 2"), 1);
    EXPECT_TRUE(officeTranslated("0201"));
    // The duplicate is found by its digits. The lengths are the same here too, and the table keeps
    // its one row.
    EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), static_cast<XdmCatalogEnum>(654));
    EXPECT_EQ(count("select count(*) from E164_OFFICE_CODE_T"), 1);

    // The split other models read.
    XDM::XdmPlatform platform;
    // An id of 0 leaves the id open, so populate() finds the row by the digits and fills the id
    // in.
    int32_t id = 0;
    AucString code(0), cc(0), ac(0), ex(0);
    code = "0201";
    ASSERT_EQ(XDM::XdmOfficeCode::populate(platform, m_database, id, code, cc, ac, ex), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, officeId("0201"));
    EXPECT_STREQ(-cc, "");
    // Unary minus on the string gives its characters. With country length 0 and area length 2,
    // "0201" yields "", "02" and the remaining "01".
    EXPECT_STREQ(-ac, "02");
    EXPECT_STREQ(-ex, "01");

    // A home DN under it forbids the removal.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0100"))), XDM_CAT_SUCCESS)
        << m_reply;
    XdmOfficeCodeId_t key;
    std::strcpy(key.m_code, "0201");
    // The refusal must come before the translation row is touched: the next check still finds it
    // there.
    EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(key)), static_cast<XdmCatalogEnum>(657));
    EXPECT_TRUE(officeTranslated("0201"));
    // The DN has to go first, while the office code it belongs to still exists. The empty end
    // names a range of one.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("0201", "0100", ""))), XDM_CAT_SUCCESS)
        << m_reply;
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(key)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_OFFICE_CODE_T"), 0);
    EXPECT_FALSE(officeTranslated("0201"));
    // After the removal the same key finds no row, which is 653, not the 657 of an office code in
    // use.
    EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(key)), static_cast<XdmCatalogEnum>(653));
}

// The look-up with the split keeps the id and digits its caller gave and
// takes only what is missing from the stored row; the digits are split by
// the stored country-code and area-code lengths.
TEST_P(XdmHomeDnModelTest, OfficeCodeSplitTakesOnlyWhatTheCallerLeftOpen)
{
    // Two office codes with different lengths: this one is split after 2 and 4 digits, 0201 after
    // 0 and 2. The third case below needs both rows to show which lengths were used.
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("4930123", 2, 2))), XDM_CAT_SUCCESS)
        << m_reply;
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201", 0, 2))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t seven = officeId("4930123");
    const int32_t four = officeId("0201");
    struct sCase
    {
        const char* m_what;
        int32_t m_id;
        const char* m_code;
        int32_t m_idOut;
        const char* m_split;
    };
    // In the last case id and digits name different rows. The row is read by the id, which is 0201
    // with lengths 0 and 2, but the digits given are kept. 4930123 is therefore split into no
    // country code, "49" and "30123", while its own row would give 49, 30 and 123.
    const sCase cases[] = {
        {"by the digits", 0, "4930123", seven, "4930123=49|30|123"},
        {"by the id", seven, "", seven, "4930123=49|30|123"},
        {"the id and digits given", four, "4930123", four, "4930123=|49|30123"},
    };
    for (const sCase& c : cases)
    {
        int32_t id = c.m_id;
        AucString code(0), cc(0), ac(0), ex(0);
        code = c.m_code;
        ASSERT_EQ(XDM::XdmOfficeCode::populate(m_platform, m_database, id, code, cc, ac, ex), XDM_CAT_SUCCESS)
            << c.m_what;
        EXPECT_EQ(id, c.m_idOut) << c.m_what;
        EXPECT_EQ(std::string(-code) + "=" + -cc + "|" + -ac + "|" + -ex, c.m_split) << c.m_what;
    }
}

// Clearing the model empties its query list.
TEST_P(XdmHomeDnModelTest, OfficeCodeClearEmptiesTheQueryList)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201", 0, 2))), XDM_CAT_SUCCESS) << m_reply;
    XdmQueryOfficeCode_t q;
    const std::vector<unsigned char> image = imageOf(q);
    // The model is driven directly here because the query list lives in the model object, and it
    // has to outlive the command to be looked at before and after clear().
    XDM::XdmOfficeCode model;
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS)
        << model.getReply();
    ASSERT_EQ(model.sizeQuery(), 1);
    model.clear(false);
    EXPECT_EQ(model.sizeQuery(), 0);
    // An empty list answers a null pointer, which is what the loops over firstQuery() and
    // nextQuery() end on.
    EXPECT_EQ(model.firstQuery(), nullptr);
}

// Checks that a create which breaks a digit, length or attribute rule is refused before the
// insert: after each case the table is still empty, so no case can profit from a row left by an
// earlier one.
TEST_P(XdmHomeDnModelTest, RefusedOfficeCodesWriteNothing)
{
    struct sCase
    {
        const char* m_what;
        XdmOfficeCode_t m_record;
        XdmCatalogEnum m_result;
    };
    XdmOfficeCode_t unassigned = office("0201");
    unassigned.m_attributes = -1;
    // Each record breaks one rule. In "parts longer than the code" the lengths 2 + 3 = 5 exceed
    // the 4 digits of 0201. Fifteen digits are too long for an office code by itself; fifteen is
    // also the most that office code and DN may have together.
    const sCase cases[] = {
        {"zeros only", office("000", 0, 1), static_cast<XdmCatalogEnum>(659)},
        {"letter", office("02a1"), static_cast<XdmCatalogEnum>(659)},
        {"parts longer than the code", office("0201", 2, 3), static_cast<XdmCatalogEnum>(659)},
        {"15 digits", office("123456789012345", 0, 2), static_cast<XdmCatalogEnum>(659)},
        {"import activation not given", unassigned, static_cast<XdmCatalogEnum>(661)},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(c.m_record)), c.m_result) << c.m_what;
        EXPECT_EQ(count("select count(*) from E164_OFFICE_CODE_T"), 0) << c.m_what;
    }
    EXPECT_FALSE(officeTranslated("0201"));
}

// Takes one office code through creates and removes of ranges and keeps a running count of the
// stored rows: 100, then 10100, 10099, 10070 and 10071. The steps build on each other, so a
// changed range moves every later count.
TEST_P(XdmHomeDnModelTest, RangeMakesOneRowAndOneTranslationRowPerDn)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t oc = officeId("0201");
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0199"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(dns(), 100);
    // The code id puts the length of the DN in front of its digits: "0150" has four digits, which
    // gives 40150, so it cannot clash with "150", which gives 3150. SUBSCRIBER_DN is office code
    // and DN joined, and destination type 11 marks a vacant DN.
    EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 11 and SUBSCRIBER_DN = '02010150' and"
                    " CODE_ID = 40150"),
              1);
    // First, middle and last DN of the range; the check after the loop takes the DN just past the
    // end.
    for (const char* dn : {"0100", "0150", "0199"})
        EXPECT_TRUE(translated(oc, "0201", dn)) << dn;
    EXPECT_FALSE(translated(oc, "0201", "0200"));

    // Overlap, reversed, mixed lengths and the command limit: nothing more.
    struct sCase
    {
        const char* m_what;
        XdmCreateHomeDn_t m_record;
        XdmCatalogEnum m_result;
    };
    // In the overlap case 0190 to 0199 are stored and 0200 to 0209 are free; the whole range is
    // refused, so 0200 must not appear. 00000 to 10000 has 10001 DNs, one above the limit. Office
    // code and DN are 4 + 12 = 16 digits in the last case. A letter answers 675 in a range but 673
    // in a single DN.
    const sCase cases[] = {
        {"overlap", range("0201", "0190", "0209"), static_cast<XdmCatalogEnum>(681)},
        {"reversed", range("0201", "0299", "0200"), static_cast<XdmCatalogEnum>(676)},
        {"lengths differ", range("0201", "0200", "300"), static_cast<XdmCatalogEnum>(673)},
        {"letter", range("0201", "02a0", "0299"), static_cast<XdmCatalogEnum>(675)},
        {"no DN", range("0201", "", ""), static_cast<XdmCatalogEnum>(673)},
        {"a single DN with a letter", range("0201", "02a0", ""), static_cast<XdmCatalogEnum>(673)},
        {"10001 DNs", range("0201", "00000", "10000"), static_cast<XdmCatalogEnum>(689)},
        {"unknown office", range("0301", "0200", "0201"), static_cast<XdmCatalogEnum>(653)},
        {"office and DN above 15", range("0201", "123456789012", "123456789012"), static_cast<XdmCatalogEnum>(674)},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(c.m_record)), c.m_result) << c.m_what;
        EXPECT_EQ(dns(), 100) << c.m_what;
    }
    EXPECT_FALSE(translated(oc, "0201", "0200"));
    // 00000 to 09999 is within the limit.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "00000", "09999"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(dns(), 10100);

    // A DN in use keeps the whole range.
    sql("update E164_DN_T set DEST_TYPE = 4, DEST_ID = 301 where CODE = '0150'");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("0201", "0100", "0199"))),
              static_cast<XdmCatalogEnum>(670));
    // A range ending (or starting) at a DN not stored; one with a DN
    // missing inside it (no vacant DN).
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("0201", "0190", "0200"))),
              static_cast<XdmCatalogEnum>(667));
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("0201", "0200", "0200"))),
              static_cast<XdmCatalogEnum>(667));
    // Makes a hole inside a range whose two ends exist. The remove below then answers 670 as for a
    // DN in use, not the 667 of a missing end.
    sql("delete from E164_DN_T where CODE = '0180'");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("0201", "0170", "0189"))),
              static_cast<XdmCatalogEnum>(670));
    EXPECT_EQ(dns(), 10099);
    EXPECT_TRUE(translated(oc, "0201", "0100"));
    // Keeps clear of 0150, which is in use, and of 0180, which is missing: 0151 to 0179 are 179 -
    // 151 + 1 = 29 vacant DNs.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("0201", "0151", "0179"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(dns(), 10099 - 29);
    // The end DN alone is a range of one.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "", "0300"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(dns(), 10099 - 29 + 1);
    EXPECT_TRUE(translated(oc, "0201", "0300"));
    EXPECT_FALSE(translated(oc, "0201", "0151"));
    EXPECT_TRUE(translated(oc, "0201", "0150"));
}

TEST_P(XdmHomeDnModelTest, NineDigitDnKeepsItsSixtyFourBitCodeId)
{
    // A code of two digits with an area code of two: the parts may use up the whole code and leave
    // nothing for the rest.
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("49"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("49", "123456789", "123456790"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    // Length 9 in front of 123456789 gives 9123456789, more than 32 bits can hold (4294967295
    // unsigned). The id is compared inside the SQL statement, so the check does not depend on the
    // width of the number count() returns.
    EXPECT_EQ(count("select count(*) from E164_DN_T where CODE_ID = 9123456789 and CODE = '123456789'"), 1);
    EXPECT_EQ(count("select count(*) from E164_DN_T where CODE_ID = 9123456790"), 1);
    // The id is the length times ten to the power of the length, plus the number: 4 * 10000 + 42 =
    // 40042. A length of 0 has no DN to number and gives 0.
    EXPECT_EQ(XDM::XdmHomeDn::convertCode(42, 4), 40042);
    EXPECT_EQ(XDM::XdmHomeDn::convertCode(5, 0), 0);
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("49", "123456789", "123456790"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(dns(), 0);
}

// Checks that a create is undone in both places when the translation data refuses a row in the
// middle of the range, and that the undo takes away only what this command wrote.
TEST_P(XdmHomeDnModelTest, TranslationRefusedAtTheThirdDnLeavesBothStoresAsBefore)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t oc = officeId("0201");
    // The translation data already holds the third DN.
    XLA::XlaTblHomeDn taken;
    taken.m_officeId = oc;
    std::strcpy(taken.m_first, "0201");
    std::strcpy(taken.m_last, "0102");
    ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::addHomeDn(taken), 0);
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0105"))),
              static_cast<XdmCatalogEnum>(1052));
    EXPECT_EQ(dns(), 0);
    EXPECT_FALSE(translated(oc, "0201", "0100"));
    EXPECT_FALSE(translated(oc, "0201", "0101"));
    // This row was there before the command. 0100 and 0101 were written by the command and are
    // taken back, but an undo that cleared the whole range would wrongly take 0102 as well.
    EXPECT_TRUE(translated(oc, "0201", "0102"));
    EXPECT_FALSE(translated(oc, "0201", "0103"));
}

TEST_P(XdmHomeDnModelTest, RangeQueryCondensesStoredDns)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0301"))), XDM_CAT_SUCCESS) << m_reply;
    // Four ranges that show what ends a condensed range: a gap in the numbers (0109 to 0120),
    // another DN length (100 beside 0100) and another office code.
    for (const auto& r : {range("0201", "0100", "0109"), range("0201", "0120", "0121"), range("0201", "100", "101"),
                          range("0301", "0110", "0110")})
        ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(r)), XDM_CAT_SUCCESS) << m_reply;

    // Runs a range query with a model of its own and joins the answers as "office:start-end". The
    // payload has to be parsed first, since query() works with what parseQuery() kept. The number
    // of ranges must agree with whether the list is empty.
    auto ranges = [&](const char* officeCode, int16_t queryType = 0) {
        XdmQueryHomeDnRange_t query;
        query.m_queryType = queryType;
        std::snprintf(query.m_officeCodePrefix, sizeof query.m_officeCodePrefix, "%s", officeCode);
        const std::vector<unsigned char> image = imageOf(query);
        XDM::XdmHomeDn model;
        std::string out;
        EXPECT_EQ(model.parseQuery(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        int32_t n = 0;
        EXPECT_EQ(model.query(m_platform, m_database, n), XDM_CAT_SUCCESS);
        for (XdmHomeDnRange_t* r = model.firstRangeQuery(); r != nullptr; r = model.nextRangeQuery())
            out += std::string(out.empty() ? "" : " ") + r->m_officeCode + ":" + r->m_startCode + "-" + r->m_endCode;
        EXPECT_EQ(model.firstRangeQuery() == nullptr, n == 0);
        return out;
    };
    // The three-digit DNs come before the four-digit ones, in line with their code ids 3100 and
    // 40100. 0100 to 0109 and 0120 to 0121 stay two ranges because 0110 to 0119 are not stored.
    EXPECT_EQ(ranges("0201"), "0201:100-101 0201:0100-0109 0201:0120-0121");
    EXPECT_EQ(ranges(""), "0201:100-101 0201:0100-0109 0201:0120-0121 0301:0110-0110");
    // Ranges answer the list query only.
    EXPECT_EQ(ranges("", 3), "");
}

TEST_P(XdmHomeDnModelTest, PartnerRangeCopyChangesOnlyTheTranslationData)
{
    // The row carries what the DNs of the range share. Its DN field stays unset, since the DN of
    // each row is made from the number and the format: 100 with "%04lld" becomes "0100".
    XLA::XlaTblHomeDn row;
    row.m_officeId = 7;
    std::strcpy(row.m_first, "0201");
    row.m_value1 = 11;
    XDM::XdmPropagateHomeDn_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, row, 0, 100, 102, 0, "%04lld");
    std::vector<unsigned char> image(XDM::XdmPropagateHomeDn_t::IMAGE_SIZE);
    ASSERT_EQ(copy.image(image.data(), static_cast<int>(image.size())), 128);
    XDM::XdmHomeDn model;
    ASSERT_EQ(model.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    // The writes to the translation data are bracketed as one command. Ended with true they stay,
    // as the look-ups below show.
    m_translation.beginCommand();
    EXPECT_EQ(model.propagate(m_platform, &m_translation), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    for (const char* dn : {"0100", "0101", "0102"})
        EXPECT_TRUE(translated(7, "0201", dn)) << dn;
    EXPECT_FALSE(translated(7, "0201", "0103"));
    // Office code id 7 exists in no table here. The partner's copy is applied without asking the
    // database and leaves it without a row.
    EXPECT_EQ(dns(), 0);

    // A wrong size, a number format that is not one, a reversed or
    // oversized range: refused before anything is written.
    XDM::XdmHomeDn other;
    EXPECT_EQ(other.parsePropagate(image.data(), 127), XDM_CAT_BAD_RECORD_SIZE);
    // The format must turn a 64-bit number into a zero-padded DN. The first takes no number,
    // "%04d" lacks the 64-bit length, "%0lld" has no width and "%099lld" asks for 99 digits, far
    // more than the 15 a whole number may have. Building the image accepts them; it is the parse
    // that refuses.
    for (const char* format : {"%s%s%s%n", "%04d", "%0lld", "%099lld"})
    {
        copy.set(XDM_COMMAND_CREATE, 2, row, 0, 100, 102, 0, format);
        ASSERT_EQ(copy.image(image.data(), static_cast<int>(image.size())), 128);
        EXPECT_EQ(other.parsePropagate(image.data(), 128), XDM_CAT_BAD_RECORD_SIZE) << format;
    }
    // 0 to 10000 is 10001 DNs, one more than a range may have. The format is a good one, so the
    // refusal comes from the size.
    copy.set(XDM_COMMAND_CREATE, 2, row, 0, 0, 10000, 0, "%05lld");
    ASSERT_EQ(copy.image(image.data(), static_cast<int>(image.size())), 128);
    EXPECT_EQ(other.parsePropagate(image.data(), 128), XDM_CAT_BAD_RECORD_SIZE);
}
} // namespace

namespace
{
// Checks that the translation rows can be made anew from the stored rows. The test deletes the
// office code row and the three DN rows from the translation data alone, then lets both models
// write what the database still holds.
TEST_P(XdmHomeDnModelTest, DownloadRebuildsOfficeAndHomeDnRows)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t oc = officeId("0201");
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0102"))), XDM_CAT_SUCCESS)
        << m_reply;
    // The rows are removed through the table modifier and not by a remove command, because a
    // command would delete the stored rows too and leave nothing to rebuild from.
    XLA::XlaTblOfficeCode officeRow;
    std::strcpy(officeRow.m_code, "0201");
    ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::removeOfficeCode(officeRow), 0);
    for (const char* dn : {"0100", "0101", "0102"})
    {
        XLA::XlaTblHomeDn row;
        row.m_officeId = oc;
        std::strcpy(row.m_first, "0201");
        std::strcpy(row.m_last, dn);
        ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::removeHomeDn(row), 0) << dn;
    }
    AucString order(0);
    XDM::XdmOfficeCode offices;
    EXPECT_EQ(offices.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    XDM::XdmHomeDn homeDns;
    EXPECT_EQ(homeDns.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    EXPECT_TRUE(officeTranslated("0201"));
    for (const char* dn : {"0100", "0101", "0102"})
        EXPECT_TRUE(translated(oc, "0201", dn)) << dn;
}
} // namespace

namespace
{
// Builds a modify record for the DNs from start to end. Fields not named here keep what the
// record's constructor gives them; tests that need a subscriber, a business group, a new number or
// the match switch set it afterwards. The destination type is in the management numbering, which a
// command uses.
XdmModifyHomeDn_t change(int16_t type, const char* start, const char* end, int32_t destinationId,
                         int16_t destinationType, const char* office = "0201")
{
    XdmModifyHomeDn_t m;
    m.m_modifyType = type;
    std::strcpy(m.m_officeCode, office);
    std::strcpy(m.m_startCode, start);
    std::strcpy(m.m_endCode, end);
    m.m_destinationId = destinationId;
    m.m_destinationType = destinationType;
    return m;
}
constexpr int16_t kAssign = 2;
constexpr int16_t kUnassign = 3;
// The management numbering is 2 above the stored one in the pairs used here: 6 is stored as 4, 13
// as 11. Records carry the first number, while SQL conditions and translation rows use the second.
constexpr int16_t kMgmtEndpointType = 6;  // destination type 4
constexpr int16_t kMgmtVacant = 13;       // destination type 11

TEST_P(XdmHomeDnModelTest, AssignAndUnassignMoveRowsAndTranslationRowsTogether)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t oc = officeId("0201");
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0104"))), XDM_CAT_SUCCESS)
        << m_reply;
    // Gives "type:destination" of a DN's translation row, or "none" if there is no row, so one
    // comparison covers both fields. A vacant DN reads "11:0".
    auto translatedTo = [&](const char* dn) {
        XLA::XlaTblHomeDn row;
        row.m_officeId = oc;
        std::strcpy(row.m_first, "0201");
        std::strcpy(row.m_last, dn);
        if (XLA::XlaOfficeCodeTblModifier::getHomeDn(row) != 0)
            return std::string("none");
        return std::to_string(row.m_value1) + ":" + std::to_string(row.m_destId);
    };
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(change(kAssign, "0100", "0101", 310, kMgmtEndpointType))),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 4 and DEST_ID = 310"), 2);
    EXPECT_EQ(translatedTo("0100"), "4:310");
    EXPECT_EQ(translatedTo("0101"), "4:310");
    EXPECT_EQ(translatedTo("0102"), "11:0");

    // Refusals leave rows and translation rows as they are.
    struct sCase
    {
        const char* m_what;
        XdmModifyHomeDn_t m_record;
        XdmCatalogEnum m_result;
    };
    // These cases run against 0100 and 0101 assigned to endpoint 310 and the rest vacant. In the
    // first, 0102 is free but 0101 belongs to 310, so endpoint 301 gets neither. In the fifth,
    // 0104 is stored but 0105 is not, and the range is refused as a whole.
    const sCase cases[] = {
        {"taken by another endpoint", change(kAssign, "0101", "0102", 301, kMgmtEndpointType),
         static_cast<XdmCatalogEnum>(672)},
        {"unknown endpoint", change(kAssign, "0102", "0102", 399, kMgmtEndpointType),
         static_cast<XdmCatalogEnum>(671)},
        {"no destination", change(kAssign, "0102", "0102", 0, kMgmtEndpointType), static_cast<XdmCatalogEnum>(679)},
        {"vacant is not assigned", change(kAssign, "0102", "0102", 0, kMgmtVacant), static_cast<XdmCatalogEnum>(680)},
        {"DN not stored", change(kAssign, "0104", "0105", 310, kMgmtEndpointType), static_cast<XdmCatalogEnum>(667)},
        {"start DN not stored", change(kAssign, "0107", "0107", 310, kMgmtEndpointType), static_cast<XdmCatalogEnum>(667)},
        {"intercept without treatments", change(kAssign, "0102", "0102", 5, 17), static_cast<XdmCatalogEnum>(867)},
    };
    // The intercept has to exist but have no treatments; that is what lets its case reach 867.
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(5, 'bare', 0)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(c.m_record)), c.m_result) << c.m_what;
        EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 4"), 2) << c.m_what;
        EXPECT_EQ(translatedTo("0102"), "11:0") << c.m_what;
    }
    // A translation write refused inside the range: nothing changes.
    XLA::XlaTblHomeDn gone;
    gone.m_officeId = oc;
    std::strcpy(gone.m_first, "0201");
    std::strcpy(gone.m_last, "0103");
    // With its translation row gone, 0103 cannot be changed. The assign below writes 0102 first
    // and fails at 0103, so 0102 must be set back to vacant in both places.
    ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::removeHomeDn(gone), 0);
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(change(kAssign, "0102", "0104", 310, kMgmtEndpointType))),
              static_cast<XdmCatalogEnum>(76));
    EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 4"), 2);
    EXPECT_EQ(translatedTo("0102"), "11:0");

    // Unassigned, the DNs are vacant again and can go.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(change(kUnassign, "0100", "0101", 0, kMgmtVacant))),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(translatedTo("0100"), "11:0");
    // All five stored rows are vacant again. 0103 counts too: its stored row was left in place
    // when its translation row was taken away.
    EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 11"), 5);
    // The range stops at 0102 because 0103 has no translation row to remove. Of the five rows
    // three go, which leaves two.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("0201", "0100", "0102"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(dns(), 2);
}
} // namespace

namespace
{
// What a caller of plan 1 dialling the number reaches.
std::string dialHome(const char* dialled)
{
    XLA::XlaTransReplyMsg reply;
    XLA::XlaTransResult result;
    XLA::XlaOrigInfo orig;
    orig.m_bearerCap = -1;
    orig.m_npid = 1;
    if (xlaUtility::translateAddress(orig, dialled, reply, result) != 0)
        return "error";
    if (reply.m_returnCode != XLA::XLA_RC_SUCCESS)
        return "rc" + std::to_string(reply.m_returnCode);
    // Has to come before getRoute(0), which is read without a further check below.
    if (reply.m_routeList.getNumRoutes() < 1)
        return "none";
    // Reads the first route as an endpoint route, so this helper suits numbers whose destination
    // is an endpoint or that are refused before they get a route.
    const auto* r = reinterpret_cast<const XLA::XlaEndpointRoute*>(reply.m_routeList.getRoute(0));
    return std::to_string(r->m_epId);
}

// Follows a dialled number through the DN code to the office code and on to the endpoint of the
// home DN. 44200100 is matched by DN code 4420, whose destination is the home DNs of office code
// 4420, and the remaining 0100 picks the DN.
TEST_P(XdmHomeDnModelTest, DnCodeToTheOfficeReachesTheAssignedEndpoint)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("4420", 2, 2))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("4420", "0100", "0101"))), XDM_CAT_SUCCESS)
        << m_reply;
    XdmDnCode_t code;
    std::strcpy(code.m_dn, "4420");
    code.m_natureOfAddress = 4;  // INTERNATIONAL
    code.m_raGroup = -1;
    code.m_cosNumber = -1;
    // The destination is given by name: the digits of the office code, which must exist when the
    // DN code is created.
    std::strcpy(code.m_destinationName, "4420");
    code.m_destinationType = 14;  // HOME_DN
    code.m_numberPlanId = 1;
    std::memset(code.m_npa, 0, sizeof code.m_npa);
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code)), XDM_CAT_SUCCESS) << m_reply;
    const std::string unassigned = "rc" + std::to_string(XLA::XLA_RC_INVALID_ADDRESS);
    // A DN that is stored but vacant cannot be reached. The later checks show that a DN not stored
    // at all, 0199, gives the caller the same answer.
    EXPECT_EQ(dialHome("44200100"), unassigned);

    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(change(kAssign, "0100", "0100", 310, kMgmtEndpointType, "4420"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    XdmModifyHomeDn_t toVacant = change(kUnassign, "0100", "0100", 0, kMgmtVacant);
    std::strcpy(toVacant.m_officeCode, "4420");
    EXPECT_EQ(dialHome("44200100"), "310");
    EXPECT_EQ(dialHome("44200101"), unassigned);
    EXPECT_EQ(dialHome("44200199"), unassigned);

    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(toVacant)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(dialHome("44200100"), unassigned);
}
} // namespace

namespace
{
// Checks what a modify of an office code may change and what it must keep, then how the references
// to an office code are counted and that they block the removal.
TEST_P(XdmHomeDnModelTest, OfficeCodeModifyKeepsTheDigitsAndCountsItsReferences)
{
    XdmOfficeCode_t created = office("0201", 0, 2);
    std::strcpy(created.m_chargeArea, "CA1");
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(created)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t id = officeId("0201");
    // By id alone: the digits and split stay, attributes and charge area
    // change, the translation row follows.
    XdmOfficeCode_t change = office("", -1, -1);
    change.m_id = id;
    change.m_attributes = 0;
    std::strcpy(change.m_chargeArea, "CA2");
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_OFFICE_CODE_T where CODE = '0201' and AREA_CODE_LEN = 2 and"
                    " JP_CHARGE_AREA = 'CA2'"),
              1);
    // Reads the translation row back by the digits. The area code length of 2 in it shows that the
    // -1 of the modify was not written over the stored value.
    XLA::XlaTblOfficeCode row;
    std::strcpy(row.m_code, "0201");
    ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::getOfficeCode(row), 0);
    EXPECT_STREQ(row.m_chargeArea, "CA2");
    EXPECT_EQ(row.m_officeId, id);
    EXPECT_EQ(row.m_areaCodeLength, 2);
    // "_" keeps the stored charge area.
    std::strcpy(change.m_chargeArea, "_");
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_OFFICE_CODE_T where JP_CHARGE_AREA = 'CA2'"), 1);
    // Unknown office code; import activation YES is not taken outside an
    // ANSI market.
    change.m_id = id + 40;
    EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_MODIFY, imageOf(change)), static_cast<XdmCatalogEnum>(653));
    change.m_id = id;
    change.m_attributes = 1;
    m_platform.setMarket(2);
    EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_MODIFY, imageOf(change)), static_cast<XdmCatalogEnum>(661));
    // The market must be put back, since the same record is accepted with market 0 in the next
    // step.
    m_platform.setMarket(0);
    EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;

    // A range of home DNs refers to the office code: its counts say so and
    // the removal is refused.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0102"))), XDM_CAT_SUCCESS)
        << m_reply;
    // The depth of the count depends on the command type. Without a query it is enough to know
    // that something refers to the office code, so three DNs count as 1. As a query it counts them
    // in full, 3 home DNs and 3 vacant ones.
    XDM::XdmOfficeCode counter;
    XdmOfficeCodeRef_t references;
    ASSERT_EQ(counter.countReferences(m_platform, m_database, id, &references), XDM_CAT_SUCCESS);
    EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::HOME_DNS], 1);  // whether any: at most 1
    EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::DN_CODES], 0);
    counter.setCommandType(XDM_COMMAND_QUERY);
    ASSERT_EQ(counter.countReferences(m_platform, m_database, id, &references), XDM_CAT_SUCCESS);
    EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::HOME_DNS], 3);
    EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::VACANT], 3);
    XdmOfficeCodeId_t byId;
    byId.m_id = id;
    EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(byId)), static_cast<XdmCatalogEnum>(657));
    EXPECT_TRUE(officeTranslated("0201"));
}

// Checks the rules of the office code fields on their own, with neither database nor translation
// data, which is why this is a plain TEST without the fixture.
TEST(XdmOfficeCodeRules, LengthsImportAndFirstDigits)
{
    // Lengths from 1 to 3 are allowed. A length of 0 stands for a default and passes only where a
    // default is allowed; 4 is above the range and fails in spite of the permission.
    XDM::XdmDigitPair rule(1, 3);
    EXPECT_TRUE(XDM::XdmOfficeCode::validateOfficeLength(0, rule, XDM::XdmModel::XDM_ALLOW_DEFAULT));
    EXPECT_FALSE(XDM::XdmOfficeCode::validateOfficeLength(0, rule, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_TRUE(XDM::XdmOfficeCode::validateOfficeLength(3, rule, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_FALSE(XDM::XdmOfficeCode::validateOfficeLength(4, rule, XDM::XdmModel::XDM_ALLOW_DEFAULT));
    // Three values are known: 0 passes whatever the second argument is, 1 needs the second
    // argument to be true, and -1, not given, passes only where a default is allowed. A value of 2
    // is refused even with both permissions.
    EXPECT_TRUE(XDM::XdmOfficeCode::validateImport(0, false, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_TRUE(XDM::XdmOfficeCode::validateImport(1, true, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_FALSE(XDM::XdmOfficeCode::validateImport(1, false, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_TRUE(XDM::XdmOfficeCode::validateImport(-1, false, XDM::XdmModel::XDM_ALLOW_DEFAULT));
    EXPECT_FALSE(XDM::XdmOfficeCode::validateImport(-1, true, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_FALSE(XDM::XdmOfficeCode::validateImport(2, true, XDM::XdmModel::XDM_ALLOW_DEFAULT));
    // Codes of zeros only and parts longer than the code never pass.
    AucString code(0);
    code = "000";
    EXPECT_FALSE(XDM::XdmOfficeCode::validateOffice(code, 0, 1));
    code = "0201";
    EXPECT_FALSE(XDM::XdmOfficeCode::validateOffice(code, 2, 3));
    // The parts may use up the code exactly: 2 + 2 = 4 digits of 0201 pass, while 2 + 3 = 5 do
    // not.
    EXPECT_TRUE(XDM::XdmOfficeCode::validateOffice(code, 2, 2));
}
} // namespace

namespace
{
constexpr int16_t kModifyOnly = 4;
constexpr int16_t kUnreserve = 5;
constexpr int16_t kMgmtDisconnected = 15;  // destination type 13

// Builds a modify that concerns the business group alone; the destination type -1 leaves the
// destination out. A positive group reserves the DNs, 0 together with an old group releases them
// from it, and -1 leaves the reservation as it is.
XdmModifyHomeDn_t reservation(int16_t type, const char* start, const char* end, int32_t group, int32_t old = -1)
{
    XdmModifyHomeDn_t m = change(type, start, end, 0, -1);
    m.m_businessGroup = group;
    m.m_businessGroupOld = old;
    return m;
}

// Checks the match between a line and a DN: unless the match is switched off, a line can take just
// the DN that makes up its own number, office code and DN joined.
TEST_P(XdmHomeDnModelTest, ALineIsAssignedOnlyToItsOwnNumber)
{
    constexpr int16_t kMgmtLine = 10;  // destination type 8
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0102"))), XDM_CAT_SUCCESS)
        << m_reply;
    sql("insert into LINE_T(LINE_ID, NPA, DN, NAME) values(5, '0201', '0100', '02010100')");
    sql("insert into LINE_T(LINE_ID, NPA, DN, NAME) values(6, '0201', '0199', 'elsewhere')");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    const auto lineOf = [&](const char* dn) {
        return count("select DEST_ID from E164_DN_T where DEST_TYPE = 8 and CODE = '" + std::string(dn) + "'");
    };

    // Another line's number, a range, a line that does not exist: refused,
    // nothing written.
    const struct
    {
        const char* m_what;
        XdmModifyHomeDn_t m_record;
        XdmCatalogEnum m_result;
    } refused[] = {
        {"another number", change(kAssign, "0101", "0101", 6, kMgmtLine), static_cast<XdmCatalogEnum>(690)},
        {"a range", change(kAssign, "0100", "0101", 5, kMgmtLine), static_cast<XdmCatalogEnum>(690)},
        {"no such line", change(kAssign, "0102", "0102", 0, kMgmtLine), static_cast<XdmCatalogEnum>(671)},
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(c.m_record)), c.m_result) << c.m_what;
        EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 8"), 0) << c.m_what;
    }

    // Given by nothing but its type, the line is the one named by the full
    // number, and it is the DN's own.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(change(kAssign, "0100", "", 0, kMgmtLine))),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(lineOf("0100"), 5);
    // Without the match the line is taken as given.
    XdmModifyHomeDn_t unmatched = change(kAssign, "0101", "0101", 6, kMgmtLine);
    unmatched.m_enableMatch = 0;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(unmatched)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(lineOf("0101"), 6);
}

// Takes ten DNs through reservation, release and disconnection. Each step depends on the groups
// and destinations the steps before it left behind.
TEST_P(XdmHomeDnModelTest, RangesAreReservedReleasedAndDisconnected)
{
    businessGroups({7, 8});
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0109"))), XDM_CAT_SUCCESS)
        << m_reply;
    const auto reservedFor = [&](int32_t bg) {
        return count("select count(*) from E164_DN_T where BG_INDEX = " + std::to_string(bg));
    };

    // Reserve 0100-0104 for group 7; group 8 cannot take 0104-0105; an
    // unknown group is refused.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(reservation(kModifyOnly, "0100", "0104", 7))),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(reservedFor(7), 5);
    // 0104 is reserved for group 7 and 0105 is free. The range is refused as a whole, so group 8
    // does not get 0105 either.
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(reservation(kModifyOnly, "0104", "0105", 8))),
              static_cast<XdmCatalogEnum>(700));
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(reservation(kModifyOnly, "0105", "0105", 9))),
              static_cast<XdmCatalogEnum>(56));
    EXPECT_EQ(reservedFor(8), 0);
    // A reserved DN is not removed.
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("0201", "0104", "0104"))),
              static_cast<XdmCatalogEnum>(695));

    // Release of group 7's DNs of 0100-0101; unreserve the rest of group 7.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(reservation(kModifyOnly, "0100", "0101", 0, 7))),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(reservedFor(7), 3);
    // This type releases every DN of the group, not the DNs in the record. 0100 is named but was
    // released already; the ones set free are 0102 to 0104.
    XdmModifyHomeDn_t all = reservation(kUnreserve, "0100", "0100", 7);
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(all)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(reservedFor(7), 0);
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(reservation(kUnreserve, "0100", "0100", -3))),
              static_cast<XdmCatalogEnum>(696));
    // Nothing to change is no failure.
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(reservation(kModifyOnly, "0100", "0101", -1))),
              XDM_CAT_SUCCESS);

    // Disconnected with the number callers are told; only the two disconnect
    // destinations (intercepts 301 and 302); a new number of digits only.
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(301, 'disconnected', 0)");
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(302, 'changed', 0)");
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(303, 'other', 0)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // Management type 15 is stored as 13. The range gives two DNs the same destination and the
    // same new number.
    XdmModifyHomeDn_t disconnect = change(kUnassign, "0106", "0107", 301, kMgmtDisconnected);
    std::strcpy(disconnect.m_newDn, "0209999");
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(disconnect)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 13 and DEST_ID = 301 and NEW_DN = '0209999'"), 2);
    XLA::XlaTblHomeDn row;
    row.m_officeId = officeId("0201");
    std::strcpy(row.m_first, "0201");
    std::strcpy(row.m_last, "0106");
    ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::getHomeDn(row), 0);
    EXPECT_EQ(row.m_value1, 13);
    // The translation row carries the new number in its text field, so a caller can be told it
    // without the database.
    EXPECT_STREQ(row.m_text, "0209999");
    disconnect.m_destinationId = 303;
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(disconnect)), static_cast<XdmCatalogEnum>(685));
    // The destination is an allowed one again, so the refusal that follows comes from the letter
    // in the new number.
    disconnect.m_destinationId = 302;
    std::strcpy(disconnect.m_newDn, "02a");
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(disconnect)), static_cast<XdmCatalogEnum>(684));
    // A disconnected DN is no vacant one: the range is not removed.
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, imageOf(removal("0201", "0105", "0107"))),
              static_cast<XdmCatalogEnum>(670));
}
} // namespace

namespace
{
TEST_P(XdmHomeDnModelTest, OfficeCodeQueriesFilterAndCountHomeDns)
{
    // Created out of order on purpose, so that the sorted answers below come from the query and
    // not from the order of the creates.
    for (const char* digits : {"0301", "0201", "0202", "999999999"})
        ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office(digits))), XDM_CAT_SUCCESS) << digits;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0104"))), XDM_CAT_SUCCESS)
        << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY,
                                  imageOf(change(kAssign, "0100", "0100", 310, kMgmtEndpointType, "0201"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    // "code(total/vacant)" per answer.
    auto query = [&](std::function<void(XdmQueryOfficeCode_t&)> set, std::string& answers) {
        XdmQueryOfficeCode_t q;
        q.m_queryType = 0;  // the list (any other type counts references too)
        set(q);
        XDM::XdmOfficeCode model;
        model.setConfiguration(m_configuration);
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        answers.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            // The list is held as base records. An office code query fills it with office code
            // records, which makes this cast valid.
            const auto* o = static_cast<XdmOfficeCode_t*>(b);
            answers += std::string(answers.empty() ? "" : " ") + o->m_code;
            // The two counts are printed only if they were asked for with the enhanced query.
            if (q.m_countActivate == 1)
                answers += "(" + std::to_string(o->m_homeDnCount) + "/" + std::to_string(o->m_vacantCount) + ")";
        }
        m_reply = model.getReply();
        return r;
    };
    std::string answers;
    // Every office code by digits; the test call generator's is hidden.
    ASSERT_EQ(query([](XdmQueryOfficeCode_t&) {}, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "0201 0202 0301");
    // A prefix, an exact code, "%".
    ASSERT_EQ(query([](XdmQueryOfficeCode_t& q) { std::strcpy(q.m_prefix, "02"); }, answers), XDM_CAT_SUCCESS);
    EXPECT_EQ(answers, "0201 0202");
    ASSERT_EQ(query([](XdmQueryOfficeCode_t& q) { std::strcpy(q.m_prefix, "0201"); }, answers), XDM_CAT_SUCCESS);
    EXPECT_EQ(answers, "0201");
    ASSERT_EQ(query([](XdmQueryOfficeCode_t& q) { std::strcpy(q.m_prefix, "%"); }, answers), XDM_CAT_SUCCESS);
    EXPECT_EQ(answers, "0201 0202 0301");
    // DN filters: with home DNs, without, with vacant ones, with an
    // endpoint-assigned one.
    struct sFilter
    {
        int16_t m_filter;
        int16_t m_type;
        const char* m_answers;
    };
    // Filter 3 asks for office codes with home DNs, 4 for those without, 7 for those with vacant
    // DNs and 8 for those without any. 0202 and 0301 have no DNs, so they answer both 4 and 8.
    // With a type, filter 3 asks for DNs of that type: 0201 has one DN at an endpoint and four
    // vacant ones and answers both.
    for (const sFilter& f : {sFilter{3, -1, "0201"}, sFilter{4, -1, "0202 0301"}, sFilter{7, -1, "0201"},
                             sFilter{8, -1, "0202 0301"}, sFilter{3, kMgmtEndpointType, "0201"},
                             sFilter{3, kMgmtVacant, "0201"}})
    {
        ASSERT_EQ(query([&](XdmQueryOfficeCode_t& q) {
                      q.m_filter = f.m_filter;
                      q.m_destinationType = f.m_type;
                  },
                        answers),
                  XDM_CAT_SUCCESS)
            << f.m_filter;
        EXPECT_EQ(answers, f.m_answers) << f.m_filter << "/" << f.m_type;
    }
    // The enhanced query: home DNs and vacant ones of each office code.
    ASSERT_EQ(query([](XdmQueryOfficeCode_t& q) { q.m_countActivate = 1; }, answers), XDM_CAT_SUCCESS) << m_reply;
    // 0201 has five DNs, one of them assigned, which leaves four vacant. Office codes without DNs
    // are listed with zeros and not left out.
    EXPECT_EQ(answers, "0201(5/4) 0202(0/0) 0301(0/0)");
    // Refused filters and switches.
    EXPECT_EQ(query([](XdmQueryOfficeCode_t& q) { q.m_filter = 12; }, answers), static_cast<XdmCatalogEnum>(664));
    EXPECT_EQ(query([](XdmQueryOfficeCode_t& q) { q.m_countActivate = 2; }, answers),
              static_cast<XdmCatalogEnum>(665));

    // The count includes the hidden office code.
    XdmCount_t c;
    c.m_restrictionValue = 2;
    c.m_altValue[0] = -2;
    std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
    c.image(image.data(), static_cast<int>(image.size()));
    XDM::XdmOfficeCode model;
    ASSERT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    int32_t n = 0;
    ASSERT_EQ(model.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
    // Four office codes were created, one more than the three that the list query shows.
    EXPECT_EQ(n, 4);
}
} // namespace

namespace
{
constexpr int16_t kMgmtSubscriberType = 33;  // destination type 31

// Checks when an assign needs a subscriber, when it may take a DN from another subscriber, and
// what the match and assign switches demand of an endpoint.
TEST_P(XdmHomeDnModelTest, SubscribersOfAssignedDnsAreCheckedAndKept)
{
    // The profile table holds the subscriber's name in SUBSCRIBER_ID and a number in
    // SUBSCRIBER_INDEX. The DN table has a column of the same name, SUBSCRIBER_ID, but it stores
    // the number, here 6 or 7.
    sql("insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_ID, SUBSCRIBER_INDEX, PROFILE_TYPE) values('alice', 6, 1)");
    sql("insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_ID, SUBSCRIBER_INDEX, PROFILE_TYPE) values('bob', 7, 1)");
    sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE, ACCOUNT_AUTH) values('h323', 320, 1, 1)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0103"))), XDM_CAT_SUCCESS)
        << m_reply;
    // The subscriber is given by name and the destination id stays 0; the model finds the number
    // that belongs to the name.
    auto toSubscriber = [](const char* start, const char* end, const char* subscriber) {
        XdmModifyHomeDn_t m = change(kAssign, start, end, 0, kMgmtSubscriberType);
        std::snprintf(m.m_subscriberName, sizeof m.m_subscriberName, "%s", subscriber);
        return m;
    };
    // A subscriber destination needs a subscriber that exists.
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(toSubscriber("0100", "0100", ""))),
              static_cast<XdmCatalogEnum>(682));
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(toSubscriber("0100", "0100", "nobody"))),
              static_cast<XdmCatalogEnum>(683));
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(toSubscriber("0100", "0101", "alice"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(count("select count(*) from E164_DN_T where SUBSCRIBER_ID = 6 and DEST_TYPE = 31"), 2);
    // A range holding another subscriber's DN is not taken over; one DN of
    // a subscriber destination is.
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(toSubscriber("0101", "0102", "bob"))),
              static_cast<XdmCatalogEnum>(672));
    EXPECT_EQ(count("select count(*) from E164_DN_T where SUBSCRIBER_ID = 7"), 0);
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(toSubscriber("0101", "0101", "bob"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(count("select SUBSCRIBER_ID from E164_DN_T where CODE = '0101'"), 7);
    // Unassigned, the DN has no subscriber any more.
    XdmModifyHomeDn_t vacant = change(kUnassign, "0100", "0100", 0, kMgmtVacant);
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(vacant)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select SUBSCRIBER_ID from E164_DN_T where CODE = '0100'"), 0);

    // With matching asked for, an endpoint destination must be a SIP endpoint.
    XdmModifyHomeDn_t matched = change(kAssign, "0103", "0103", 320, kMgmtEndpointType);
    matched.m_enableMatch = 1;
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(matched)), static_cast<XdmCatalogEnum>(690));
    matched.m_destinationId = 310;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(matched)), XDM_CAT_SUCCESS) << m_reply;
    // Outside ANSI markets the assign switch is refused.
    matched.m_enableAssign = 1;
    m_platform.setMarket(5);
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(matched)), static_cast<XdmCatalogEnum>(686));
    m_platform.setMarket(0);
    // The DN is already assigned to endpoint 310 by the step before. Assigning it to the same
    // endpoint again is no conflict, unlike an assign to another one.
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(matched)), XDM_CAT_SUCCESS) << m_reply;
}
} // namespace

namespace
{
// Checks that an assign which fails in the middle of its range is undone. The DN before the
// failing one had already been changed and must be put back; the one after it was not reached.
TEST_P(XdmHomeDnModelTest, AssignRefusedAtTheSecondDnLeavesBothStoresAsBefore)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t oc = officeId("0201");
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0102"))), XDM_CAT_SUCCESS)
        << m_reply;
    // Gives the destination id in the translation data, or -1 if the DN has no row there, so a
    // lost row cannot be taken for a vacant one.
    auto destinationOf = [&](const char* dn) {
        XLA::XlaTblHomeDn row;
        row.m_officeId = oc;
        std::strcpy(row.m_first, "0201");
        std::strcpy(row.m_last, dn);
        return XLA::XlaOfficeCodeTblModifier::getHomeDn(row) == 0 ? row.m_destId : -1;
    };
    // Read before the assign, so the checks at the end compare with the real value before the
    // command and not with an assumed one.
    const int32_t vacant = destinationOf("0100");
    // The translation data lost the second DN: its change cannot be written.
    XLA::XlaTblHomeDn lost;
    lost.m_officeId = oc;
    std::strcpy(lost.m_first, "0201");
    std::strcpy(lost.m_last, "0101");
    ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::removeHomeDn(lost), 0);
    const XdmCatalogEnum result =
        run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(change(kAssign, "0100", "0102", 310, kMgmtEndpointType)));
    ASSERT_NE(result, XDM_CAT_SUCCESS);
    EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 11"), 3);
    EXPECT_EQ(destinationOf("0100"), vacant);
    EXPECT_EQ(destinationOf("0102"), vacant);
}
} // namespace

namespace
{
// The digit rule read from the configuration: what a command names is
// checked by it, the stored DNs an unassign and a remove name are not.
TEST_P(XdmHomeDnModelTest, StoredDnsOutsideTheDigitRuleAreStillUnassignedAndRemoved)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0102"))), XDM_CAT_SUCCESS)
        << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(change(kAssign, "0100", "0101", 310, kMgmtEndpointType))),
              XDM_CAT_SUCCESS)
        << m_reply;
    // DNs of at most three digits from now on.
    ASSERT_TRUE(setting("Quv/Xdm/HomeDn/digits/maxLen", "3"));

    struct sCase
    {
        const char* m_what;
        XdmCommandCategoryEnum m_command;
        std::vector<unsigned char> m_image;
        XdmCatalogEnum m_result;
        int32_t m_rows;      // DNs stored after it
        int32_t m_assigned;  // DNs assigned after it
    };
    // The cases run in this order and build on each other: the last remove succeeds because the
    // unassign before it made 0100 and 0101 vacant. A DN that breaks the rule answers 675 in a
    // range, 673 alone and 674 in an assign. A pattern such as "01%" is refused in a remove,
    // though the length rule does not apply there.
    const sCase cases[] = {
        {"a create of four digits", XDM_COMMAND_CREATE, imageOf(range("0201", "0200", "0201")),
         static_cast<XdmCatalogEnum>(675), 3, 2},
        {"one DN of four digits", XDM_COMMAND_CREATE, imageOf(range("0201", "0200", "")),
         static_cast<XdmCatalogEnum>(673), 3, 2},
        {"an assign names its DN by the rule", XDM_COMMAND_MODIFY,
         imageOf(change(kAssign, "0102", "0102", 310, kMgmtEndpointType)), static_cast<XdmCatalogEnum>(674), 3, 2},
        {"a remove of a pattern", XDM_COMMAND_REMOVE, imageOf(removal("0201", "01%", "")),
         static_cast<XdmCatalogEnum>(673), 3, 2},
        {"a remove of a pattern range", XDM_COMMAND_REMOVE, imageOf(removal("0201", "0%", "0102")),
         static_cast<XdmCatalogEnum>(675), 3, 2},
        {"an unassign of stored DNs", XDM_COMMAND_MODIFY, imageOf(change(kUnassign, "0100", "0101", 0, kMgmtVacant)),
         XDM_CAT_SUCCESS, 3, 0},
        {"a remove of stored DNs", XDM_COMMAND_REMOVE, imageOf(removal("0201", "0100", "0102")), XDM_CAT_SUCCESS, 0,
         0},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmHomeDn>(c.m_command, c.m_image), c.m_result) << c.m_what << ": " << m_reply;
        EXPECT_EQ(dns(), c.m_rows) << c.m_what;
        EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 4"), c.m_assigned) << c.m_what;
    }
    EXPECT_FALSE(translated(officeId("0201"), "0201", "0100"));
}

// A modify writes only what its update flags name into the translation
// rows: a reservation keeps each DN's destination and subscriber, an assign
// keeps the new number a disconnected DN had, as the stored rows do.
TEST_P(XdmHomeDnModelTest, TranslationRowsChangeOnlyInWhatTheModifyChanged)
{
    businessGroups({7});
    sql("insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_ID, SUBSCRIBER_INDEX, PROFILE_TYPE) values('alice', 6, 1)");
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(301, 'disconnected', 0)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t oc = officeId("0201");
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0103"))), XDM_CAT_SUCCESS)
        << m_reply;
    // "type:destination:subscriber:new DN" in the translation data and in
    // the stored row.
    const auto translatedAs = [&](const char* dn) {
        XLA::XlaTblHomeDn row;
        row.m_officeId = oc;
        std::strcpy(row.m_first, "0201");
        std::strcpy(row.m_last, dn);
        if (XLA::XlaOfficeCodeTblModifier::getHomeDn(row) != 0)
            return std::string("none");
        return std::to_string(row.m_value1) + ":" + std::to_string(row.m_destId) + ":" + std::to_string(row.m_value2) +
               ":" + row.m_text;
    };
    const auto storedAs = [&](const char* dn) {
        const std::string where = " from E164_DN_T where CODE = '" + std::string(dn) + "'";
        // count() returns numbers, and as a number "0209999" would lose its leading zero. The new
        // DN is therefore compared within the SQL statement.
        const int32_t withNewDn = count("select count(*)" + where + " and NEW_DN = '0209999'");
        return std::to_string(count("select DEST_TYPE" + where)) + ":" + std::to_string(count("select DEST_ID" + where)) +
               ":" + std::to_string(count("select coalesce(SUBSCRIBER_ID, 0)" + where)) + ":" +
               (withNewDn == 1 ? "0209999" : "");
    };
    // An endpoint assign can carry a subscriber as well; the row then holds both, endpoint 310 and
    // subscriber 6.
    XdmModifyHomeDn_t toAlice = change(kAssign, "0100", "0100", 310, kMgmtEndpointType);
    std::strcpy(toAlice.m_subscriberName, "alice");
    XdmModifyHomeDn_t disconnect = change(kUnassign, "0102", "0102", 301, kMgmtDisconnected);
    std::strcpy(disconnect.m_newDn, "0209999");
    XdmModifyHomeDn_t reassign = change(kAssign, "0102", "0102", 310, kMgmtEndpointType);
    // An assign together with a release of DNs of which only some are
    // reserved for the old group changes none.
    XdmModifyHomeDn_t releaseMixed = change(kAssign, "0101", "0102", 301, kMgmtEndpointType);
    releaseMixed.m_businessGroup = 0;
    releaseMixed.m_businessGroupOld = 7;
    struct sStep
    {
        const char* m_what;
        XdmModifyHomeDn_t m_record;
        XdmCatalogEnum m_result;
        const char* m_rows[4];
    };
    // Four texts per step, for 0100 to 0103 in that order. 0102 shows the rule best: vacant, then
    // "13:301:0:0209999" when disconnected, then "4:310:0:0209999", since the assign changes the
    // destination and leaves the new number alone.
    const sStep steps[] = {
        {"assigned with a subscriber", toAlice, XDM_CAT_SUCCESS, {"4:310:6:", "11:0:0:", "11:0:0:", "11:0:0:"}},
        {"a range reserved", reservation(kModifyOnly, "0100", "0101", 7), XDM_CAT_SUCCESS,
         {"4:310:6:", "11:0:0:", "11:0:0:", "11:0:0:"}},
        {"disconnected", disconnect, XDM_CAT_SUCCESS, {"4:310:6:", "11:0:0:", "13:301:0:0209999", "11:0:0:"}},
        {"assigned again", reassign, XDM_CAT_SUCCESS, {"4:310:6:", "11:0:0:", "4:310:0:0209999", "11:0:0:"}},
        {"released with an assign, not all reserved", releaseMixed, static_cast<XdmCatalogEnum>(43),
         {"4:310:6:", "11:0:0:", "4:310:0:0209999", "11:0:0:"}},
    };
    for (const sStep& step : steps)
    {
        EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(step.m_record)), step.m_result)
            << step.m_what << ": " << m_reply;
        const char* const dns[] = {"0100", "0101", "0102", "0103"};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(translatedAs(dns[i]), step.m_rows[i]) << step.m_what << " " << dns[i];
            EXPECT_EQ(storedAs(dns[i]), step.m_rows[i]) << step.m_what << " " << dns[i];
        }
    }
    // 0100 and 0101 are still reserved after the last step, so the refused release did not free
    // 0101.
    EXPECT_EQ(count("select count(*) from E164_DN_T where BG_INDEX = 7"), 2);
}
} // namespace

namespace
{
// The checks of a modify and a remove before anything is read: the start
// DN (by the digit rule, or any name for an unassign and a remove), the
// office code, then by modify type; and the command limit of the
// configuration.
TEST_P(XdmHomeDnModelTest, ModifyAndRemoveChecksRefuseBeforeAnythingChanges)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0104"))), XDM_CAT_SUCCESS)
        << m_reply;
    constexpr int16_t kMgmtService = 7;  // destination type 5
    // These records each break one rule of a modify. An assign needs its start DN even though a
    // create would take the end alone.
    XdmModifyHomeDn_t endOnly = change(kAssign, "", "0100", 310, kMgmtEndpointType);
    XdmModifyHomeDn_t badOffice = change(kAssign, "0100", "0100", 310, kMgmtEndpointType, "02a1");
    XdmModifyHomeDn_t noOffice = change(kAssign, "0100", "0100", 310, kMgmtEndpointType, "");
    // Vacant means no destination, so an id beside it is refused with 679. The record after it is
    // the opposite case: a disconnection that names no destination is refused with the same code.
    XdmModifyHomeDn_t vacantTo = change(kUnassign, "0100", "0100", 310, kMgmtVacant);
    XdmModifyHomeDn_t disconnectNowhere = change(kUnassign, "0100", "0100", 0, kMgmtDisconnected);
    XdmModifyHomeDn_t disconnectPattern = change(kUnassign, "0100", "0100", 301, kMgmtDisconnected);
    std::strcpy(disconnectPattern.m_newDn, "02%");
    XdmModifyHomeDn_t unassignTo = change(kUnassign, "0100", "0100", 310, kMgmtEndpointType);
    // The same service is meant to need a subscriber whether it is given by its id or, with id 0,
    // by its name from the service table. Both answer 682, which shows that the name is resolved
    // before the subscriber is checked.
    XdmModifyHomeDn_t serviceAlone = change(kAssign, "0100", "0100", 48, kMgmtService);
    XdmModifyHomeDn_t namedServiceAlone = change(kAssign, "0100", "0100", 0, kMgmtService);
    std::snprintf(namedServiceAlone.m_destinationName, sizeof namedServiceAlone.m_destinationName, "%s",
                  SERVICE_ID_TEXT[111]);
    struct sCase
    {
        const char* m_what;
        XdmCommandCategoryEnum m_command;
        std::vector<unsigned char> m_image;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {
        {"assign without a start DN", XDM_COMMAND_MODIFY, imageOf(endOnly), static_cast<XdmCatalogEnum>(674)},
        {"office code breaking its rule", XDM_COMMAND_MODIFY, imageOf(badOffice), static_cast<XdmCatalogEnum>(677)},
        {"no office code", XDM_COMMAND_MODIFY, imageOf(noOffice), static_cast<XdmCatalogEnum>(677)},
        {"remove without a start DN", XDM_COMMAND_REMOVE, imageOf(removal("0201", "", "0100")),
         static_cast<XdmCatalogEnum>(674)},
        {"remove without an office code", XDM_COMMAND_REMOVE, imageOf(removal("", "0100", "0100")),
         static_cast<XdmCatalogEnum>(677)},
        {"vacant with a destination", XDM_COMMAND_MODIFY, imageOf(vacantTo), static_cast<XdmCatalogEnum>(679)},
        {"disconnected to no destination", XDM_COMMAND_MODIFY, imageOf(disconnectNowhere),
         static_cast<XdmCatalogEnum>(679)},
        {"a new DN with a pattern", XDM_COMMAND_MODIFY, imageOf(disconnectPattern), static_cast<XdmCatalogEnum>(684)},
        {"unassigned to an endpoint", XDM_COMMAND_MODIFY, imageOf(unassignTo), static_cast<XdmCatalogEnum>(680)},
        {"a service needing a subscriber", XDM_COMMAND_MODIFY, imageOf(serviceAlone),
         static_cast<XdmCatalogEnum>(682)},
        {"a service named by its service name needing a subscriber", XDM_COMMAND_MODIFY,
         imageOf(namedServiceAlone), static_cast<XdmCatalogEnum>(682)},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmHomeDn>(c.m_command, c.m_image), c.m_result) << c.m_what << ": " << m_reply;
        EXPECT_EQ(dns(), 5) << c.m_what;
        // Besides the number of rows, this checks that each DN is still vacant and unreserved, so
        // a refused modify cannot have left part of its change behind.
        EXPECT_EQ(count("select count(*) from E164_DN_T where DEST_TYPE = 11 and coalesce(BG_INDEX, 0) = 0"), 5)
            << c.m_what;
    }

    // The command limit is the configuration's, for creates and modifies.
    ASSERT_TRUE(setting("Quv/Xdm/HomeDn/command/limit", "3"));
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0200", "0203"))),
              static_cast<XdmCatalogEnum>(689));
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(change(kAssign, "0100", "0104", 310, kMgmtEndpointType))),
              static_cast<XdmCatalogEnum>(689));
    EXPECT_EQ(dns(), 5);
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0200", "0202"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(dns(), 8);
}

// Checks the name a model gives to the range it was asked to create, and then the limit of 15
// digits for office code and DN together.
TEST_P(XdmHomeDnModelTest, RangeIsNamedByOfficeAndDnsAndAnOverlongNumberIsRefused)
{
    // The office code id stands in for a missing office code.
    struct sCase
    {
        int32_t m_officeId;
        const char* m_office;
        const char* m_start;
        const char* m_end;
        const char* m_identifier;
    };
    // A range whose start and end are equal, or whose end is empty, is named by one DN. If neither
    // office code nor id is given, the name is the DN alone, and an end without a start stands for
    // that DN.
    const sCase cases[] = {
        {7, "", "0100", "0100", "7/0100"},
        {0, "123", "0100", "0199", "123/0100-0199"},
        {0, "123", "0100", "", "123/0100"},
        {0, "", "", "0100", "0100"},
    };
    for (const sCase& c : cases)
    {
        XdmCreateHomeDn_t r = range(c.m_office, c.m_start, c.m_end);
        r.m_officeCodeId = c.m_officeId;
        const std::vector<unsigned char> image = imageOf(r);
        XDM::XdmHomeDn model;
        // Parsing the record is enough for the name; no command runs, so none of these office
        // codes has to exist.
        ASSERT_EQ(model.parseCreate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        EXPECT_STREQ(model.getIdentifier(), c.m_identifier) << c.m_identifier;
    }
    // An office code of 12 digits and a DN of 4: longer than 15.
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("020112345678", "0100", "0100"))),
              static_cast<XdmCatalogEnum>(674));
    EXPECT_EQ(m_reply, "Office Code + DN total length cannot be more than 15");
    EXPECT_EQ(dns(), 0);
}

// Checks that uniqueness is decided by the full number and not by office code and DN taken apart:
// the same digits can be split in two ways when one office code begins with another.
TEST_P(XdmHomeDnModelTest, FullNumberIsHomeBelowOneOfficeCodeOnly)
{
    // 0201 with DN 0100 and 02010 with DN 100 are the same number 02010100.
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("02010"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0101"))), XDM_CAT_SUCCESS)
        << m_reply;
    // 02010 with 099 is 02010099, which is free, but 02010 with 100 is 02010100, which 0201
    // already has as its DN 0100. The range is refused as a whole, so 02010099 is not stored
    // either.
    EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("02010", "099", "100"))),
              static_cast<XdmCatalogEnum>(681));
    EXPECT_EQ(dns(), 2);
    // A longer number that begins the same is another number.
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("02010", "1000", "1000"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(dns(), 3);
}

TEST_P(XdmHomeDnModelTest, DownloadRenumbersOldCodeIdsOfTheBoundaryBand)
{
    // With the boundary 10000, code id 10042 (DN 0042 in the old form)
    // becomes 40042; 20000 and above stay.
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t id = officeId("0201");
    // Written by SQL because a create would give the DNs ids in the new form. Each text fills two
    // columns, the code id and the digits. The three rows lie in the band, just above it, and
    // already in the new form.
    for (const char* row : {"10042, '0042'", "20000, '00000'", "40043, '0043'"})
        sql("insert into E164_DN_T(OFFICE_CODE_ID, CODE_ID, CODE, DEST_ID, DEST_TYPE, SUBSCRIBER_DN) values(" +
            std::to_string(id) + ", " + row + ", 0, 11, '')");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    const auto ids = [&] {
        std::string out;
        for (const char* dn : {"0042", "00000", "0043"})
            out += std::to_string(count(std::string("select CODE_ID from E164_DN_T where CODE = '") + dn + "'")) + " ";
        return out;
    };
    XDM::XdmHomeDn model;
    AucString condition(0);
    // normalize() is called here without a command around it, so the model has to be given the
    // configuration first.
    ASSERT_EQ(model.setConfiguration(m_configuration), XDM_CAT_SUCCESS);
    ASSERT_EQ(model.normalize(m_platform, m_database, condition), XDM_CAT_SUCCESS);
    EXPECT_EQ(ids(), "10042 20000 40043 ");  // no boundary: nothing changes
    ASSERT_TRUE(setting("Quv/Xdm/HomeDn/digits/boundary", "10000"));
    // The model took its settings over before the boundary was set and has to be given them again.
    ASSERT_EQ(model.setConfiguration(m_configuration), XDM_CAT_SUCCESS);
    ASSERT_EQ(model.normalize(m_platform, m_database, condition), XDM_CAT_SUCCESS);
    // 10042 lies in the band from 10000 up to 19999: less the boundary it is 42, and the DN has
    // four digits, so it becomes 4 * 10000 + 42 = 40042. 20000 is the first id above the band and
    // stays.
    EXPECT_EQ(ids(), "40042 20000 40043 ");
    // Run again: the band is empty now, nothing more changes.
    ASSERT_EQ(model.normalize(m_platform, m_database, condition), XDM_CAT_SUCCESS);
    EXPECT_EQ(ids(), "40042 20000 40043 ");
}
} // namespace

namespace
{
// Runs a step with the trace switched on and returns what it wrote to standard output. GoogleTest
// allows one such capture at a time, so a step must not capture output itself. The trace is
// switched off again afterwards, to keep it out of the steps that follow.
std::string tracedBy(const std::function<void()>& step)
{
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    step();
    std::string out = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    return out;
}

// The steps of home DN commands and the look-ups of office codes are
// traced: a create after its last row, a remove before its translation
// write, a refused payload by the catalogue entry of its command, a
// partner's range when it is taken, an office code that cannot be named or
// read by the condition it was looked up with.
TEST_P(XdmHomeDnModelTest, CommandsAndLookUpsTraceTheirSteps)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    // Built once and used twice: whole for the remove that succeeds, and one byte short for the
    // parse that must refuse it.
    const std::vector<unsigned char> removeImage = imageOf(removal("0201", "0100", "0101"));
    XdmQueryHomeDn_t query;
    std::strcpy(query.m_officeCodePrefix, "0201");
    const std::vector<unsigned char> queryImage = imageOf(query);
    XLA::XlaTblHomeDn row;
    row.m_officeId = officeId("0201");
    std::strcpy(row.m_first, "0201");
    row.m_value1 = 11;
    XDM::XdmPropagateHomeDn_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, row, 0, 100, 101, 0, "%04lld");
    std::vector<unsigned char> partnerImage(XDM::XdmPropagateHomeDn_t::IMAGE_SIZE);
    ASSERT_EQ(copy.image(partnerImage.data(), static_cast<int>(partnerImage.size())), 128);
    // Looks up an office code that cannot be found and expects 653. The cases below differ in what
    // they give: nothing, digits or an id. The condition in the trace shows which of them was
    // used.
    const auto lookUp = [&](int32_t id, const char* digits) {
        int32_t officeCodeId = id;
        AucString code(0), cc(0), ac(0), ex(0);
        code = digits;
        EXPECT_EQ(XDM::XdmOfficeCode::populate(m_platform, m_database, officeCodeId, code, cc, ac, ex),
                  static_cast<XdmCatalogEnum>(653));
    };
    struct sCase
    {
        const char* m_what;
        std::function<void()> m_step;
        std::vector<const char*> m_texts;
    };
    // The order matters for the first two cases: the remove takes away the DNs the create made.
    // The other cases store nothing, so the table must be empty at the end.
    const sCase cases[] = {
        {"a create",
         [&] {
             EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0101"))),
                       XDM_CAT_SUCCESS)
                 << m_reply;
         },
         {" identified\n"}},
        {"a remove", [&] { EXPECT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_REMOVE, removeImage), XDM_CAT_SUCCESS) << m_reply; },
         {" deleted\n"}},
        {"a remove one byte short",
         [&] {
             XDM::XdmHomeDn model;
             EXPECT_EQ(model.parseRemove(removeImage.data(), static_cast<int32_t>(removeImage.size()) - 1),
                       XDM_CAT_BAD_RECORD_SIZE);
         },
         {"> Remove record cannot be decoded ("}},
        {"a query one byte short",
         [&] {
             XDM::XdmHomeDn model;
             EXPECT_EQ(model.parseQuery(queryImage.data(), static_cast<int32_t>(queryImage.size()) - 1),
                       XDM_CAT_BAD_RECORD_SIZE);
         },
         {"> Query record cannot be decoded ("}},
        {"a partner's range",
         [&] {
             XDM::XdmHomeDn model;
             EXPECT_EQ(model.parsePropagate(partnerImage.data(), static_cast<int32_t>(partnerImage.size())),
                       XDM_CAT_SUCCESS);
         },
         {"> Propagation record decoded"}},
        {"an office code named by nothing", [&] { lookUp(0, ""); },
         {"No unique condition for (0,)", "Cannot determine unique condition for office code (0,)"}},
        {"an office code not stored", [&] { lookUp(0, "0999"); },
         {"Failed to retrieve office code with condition [CODE = '0999']"}},
        {"an office code id not stored", [&] { lookUp(4242, ""); },
         {"Failed to retrieve office code with condition [CODE_ID = 4242]"}},
        {"a remove of an office code not stored",
         [&] {
             XdmOfficeCodeId_t key;
             std::strcpy(key.m_code, "0998");
             EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(key)), static_cast<XdmCatalogEnum>(653));
         },
         {"Failed to retrieve office code with condition [CODE = '0998']"}},
    };
    for (const sCase& c : cases)
    {
        const std::string traced = tracedBy(c.m_step);
        for (const char* text : c.m_texts)
            EXPECT_NE(traced.find(text), std::string::npos) << c.m_what << ": " << text << "\n" << traced;
    }
    EXPECT_EQ(dns(), 0);
}

// A range written on a node of two passes one copy to the peer: the copy
// is traced as passed on only when the broadcast went (held with the
// command's data it counts as gone); a broadcast that fails leaves that
// line out and the command still succeeds.
TEST_P(XdmHomeDnModelTest, PeerCopyIsTracedAsPassedOnOnlyWhenTheBroadcastWent)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    // With a breadth of two there is a peer to pass the copy to. It is set after the office code
    // was created, so just the range creates below have a copy to send.
    m_platform.setNodeBreadth(2);
    struct sCase
    {
        const char* m_what;
        bool m_held;
        const char* m_start;
        bool m_traced;
    };
    // Each case creates its own DN, because the first one's stays stored and a second create of it
    // would be an overlap.
    const sCase cases[] = {
        {"a broadcast held with the command", true, "0100", true},
        {"a broadcast that cannot be sent", false, "0200", false},
    };
    for (const sCase& c : cases)
    {
        if (c.m_held)
            m_platform.holdBroadcasts();
        XdmCatalogEnum result = XDM_CAT_BAD_RECORD_SIZE;
        const std::string traced = tracedBy([&] {
            result = run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", c.m_start, "")));
        });
        // A hold must be ended before the next case, which needs a broadcast that really tries to
        // go out.
        if (c.m_held)
            m_platform.releaseBroadcasts(false);
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << c.m_what << ": " << m_reply;
        EXPECT_EQ(traced.find(" propagated to every node\n") != std::string::npos, c.m_traced) << c.m_what << "\n"
                                                                                           << traced;
    }
    // Puts the node back to a breadth of one, so nothing after this looks for a peer.
    m_platform.setNodeBreadth(1);
}

// A partner's record carries the translation record as an image laid out
// field by field: new DN in 17 bytes at 32 (16 characters), destination
// type, destination id and subscriber at 52, 56 and 60; the image sits at
// 16 of the 128-byte record. A record written by those offsets alone is
// applied with every field where the partner put it.
TEST_P(XdmHomeDnModelTest, PartnerRecordImageIsReadAtItsLaidOutOffsets)
{
    XDM::XdmPropagateHomeDn_t copy;
    // set() and image() supply the parts of the record around the row: the range 100 to 101, the
    // number format and the command. The translation row inside is left blank here and written by
    // hand below.
    copy.set(XDM_COMMAND_CREATE, 2, XLA::XlaTblHomeDn{}, 0, 100, 101, 0, "%04lld");
    std::vector<unsigned char> image(XDM::XdmPropagateHomeDn_t::IMAGE_SIZE);
    ASSERT_EQ(copy.image(image.data(), static_cast<int>(image.size())), 128);
    constexpr std::size_t kRow = 16;
    // Clears the 64 bytes of the row, 16 to 79 of the record, so the fields found later can come
    // from nothing but the bytes put in here.
    std::fill(image.begin() + kRow, image.begin() + kRow + 64, 0);
    // Writes a 32-bit number at an offset within the row, in the byte order of this machine.
    // memcpy is used because the bytes of the vector are not an int32_t object.
    const auto put32 = [&](std::size_t at, int32_t v) { std::memcpy(image.data() + kRow + at, &v, 4); };
    const char* newDn = "4930123456789012";
    // Sixteen characters fill the field completely but for the ending zero: 32 + 17 = 49, and the
    // next number starts at 52. A reader that took a shorter field would cut the last digit off.
    ASSERT_EQ(std::strlen(newDn), 16U);
    put32(0, 7);
    std::memcpy(image.data() + kRow + 4, "0201", 4);
    std::memcpy(image.data() + kRow + 32, newDn, 16);
    put32(52, 4);
    put32(56, 55);
    put32(60, 66);
    XDM::XdmHomeDn model;
    ASSERT_EQ(model.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    m_translation.beginCommand();
    EXPECT_EQ(model.propagate(m_platform, &m_translation), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    for (const char* dn : {"0100", "0101"})
    {
        XLA::XlaTblHomeDn row;
        row.m_officeId = 7;
        std::snprintf(row.m_first, sizeof row.m_first, "%s", "0201");
        std::snprintf(row.m_last, sizeof row.m_last, "%s", dn);
        ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::getHomeDn(row), 0) << dn;
        // Each field was given a different value (4, 55, 66), so a field read at a neighbour's
        // offset would show.
        EXPECT_STREQ(row.m_text, newDn) << dn;
        EXPECT_EQ(row.m_value1, 4) << dn;
        EXPECT_EQ(row.m_destId, 55) << dn;
        EXPECT_EQ(row.m_value2, 66) << dn;
    }
}

// A list query names stored DNs as they are stored: a range of DNs that
// the digit rule no longer allows is still listed.
TEST_P(XdmHomeDnModelTest, StoredDnsOutsideTheDigitRuleAreStillListed)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0102"))), XDM_CAT_SUCCESS)
        << m_reply;
    // DNs of at most three digits from now on.
    ASSERT_TRUE(setting("Quv/Xdm/HomeDn/digits/maxLen", "3"));
    XdmQueryHomeDn_t q;
    std::strcpy(q.m_officeCodePrefix, "0201");
    // Start and end have four digits, more than the rule now allows. A create with such ends would
    // be refused; the query uses them just to find rows.
    std::strcpy(q.m_startCode, "0100");
    std::strcpy(q.m_endCode, "0102");
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmHomeDn model;
    // The model is driven directly so that its list can be read after the command.
    EXPECT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS)
        << model.getReply();
    std::string listed;
    for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        listed += std::string(listed.empty() ? "" : " ") + static_cast<XdmHomeDn_t*>(b)->m_code;
    EXPECT_EQ(listed, "0100 0101 0102");
}

// A translation create refused inside a range: this node's create takes
// the rows it wrote away again and answers 1052, also for one stored row
// of a data download; a partner's range stays as far as it was written and
// answers the translation's own code.
TEST_P(XdmHomeDnModelTest, RefusedTranslationCreateIsUndoneOnlyForThisNodesOwnRows)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t oc = officeId("0201");
    XLA::XlaTblHomeDn taken;
    taken.m_officeId = oc;
    std::strcpy(taken.m_first, "0201");
    std::strcpy(taken.m_last, "0102");
    ASSERT_EQ(XLA::XlaOfficeCodeTblModifier::addHomeDn(taken), 0);

    // One stored row of a download whose translation row exists already.
    XdmHomeDn_t stored;
    // A stored row as a download would read it: DN 0102 of this office code, vacant (11), with the
    // office digits split into "02" and "01". Its translation row was added above, so writing it
    // once more is refused.
    stored.set(0, "0102", oc, "", "", "02", "01", 0, "", 11, 0, "", "", 0, "", 0);
    XDM::XdmHomeDn download;
    m_translation.beginCommand();
    EXPECT_EQ(download.translate(m_platform, &m_translation, &stored), static_cast<XdmCatalogEnum>(1052));
    m_translation.endCommand(true);

    // A partner's range 0100-0102: 0100 and 0101 stay written.
    XLA::XlaTblHomeDn row;
    row.m_officeId = oc;
    std::strcpy(row.m_first, "0201");
    row.m_value1 = 11;
    XDM::XdmPropagateHomeDn_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, row, 0, 100, 102, 0, "%04lld");
    std::vector<unsigned char> image(XDM::XdmPropagateHomeDn_t::IMAGE_SIZE);
    ASSERT_EQ(copy.image(image.data(), static_cast<int>(image.size())), 128);
    XDM::XdmHomeDn partner;
    ASSERT_EQ(partner.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    m_translation.beginCommand();
    // 0100 and 0101 are written before 0102 is refused. The answer is the translation's own code
    // and not 1052, the code of a create that was undone.
    const XdmCatalogEnum applied = partner.propagate(m_platform, &m_translation);
    m_translation.endCommand(true);
    EXPECT_NE(applied, XDM_CAT_SUCCESS);
    EXPECT_NE(applied, static_cast<XdmCatalogEnum>(1052));
    EXPECT_TRUE(translated(oc, "0201", "0100"));
    EXPECT_TRUE(translated(oc, "0201", "0101"));
    // This is the row that was there from the start, the one that caused the refusal, not one the
    // partner's range wrote.
    EXPECT_TRUE(translated(oc, "0201", "0102"));
    EXPECT_EQ(dns(), 0);
}

// A refused office code remove names in its reply the kinds of objects
// that still refer to the office code (read with a catalogue whose entry
// shows its two values).
TEST_P(XdmHomeDnModelTest, ARefusedOfficeCodeRemoveNamesTheReferringKinds)
{
    const std::string dir = m_node.dir() + "/catalogue";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    {
        std::ifstream in(std::string(XDM_CATALOG_DIR) + "/" + XDM::XdmCatalogFile);
        std::ofstream out(dir + "/" + XDM::XdmCatalogFile);
        // Copies the catalogue line by line and replaces the text of entry 1057 alone. The tab in
        // the search keeps longer numbers that begin with 1057 from matching.
        for (std::string line; std::getline(in, line);)
            out << (line.rfind("1057\t", 0) == 0 ? std::string("1057\t%s|%s") : line) << "\n";
    }
    ASSERT_TRUE(XDM::XdmCatalogList.read(dir.c_str(), XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0100"))), XDM_CAT_SUCCESS)
        << m_reply;
    XdmOfficeCodeId_t key;
    std::strcpy(key.m_code, "0201");
    const XdmCatalogEnum refused = run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(key));
    // The reply is kept and the real catalogue loaded back before anything is compared. The
    // catalogue is shared by the whole program, and later replies would otherwise be made with the
    // changed entry.
    const std::string reply = m_reply;
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    EXPECT_EQ(refused, static_cast<XdmCatalogEnum>(657));
    EXPECT_EQ(reply, "office code|home DN");
}

// Loads a copy of the catalogue whose named entries show their two values
// ("%s|%s"); the caller loads the real catalogue back.
bool loadShowingValues(const std::string& dir, std::initializer_list<const char*> numbers)
{
    // The directory has to be new: if it already exists, mkdir fails and the catalogue in use
    // stays as it is.
    if (::mkdir(dir.c_str(), 0700) != 0)
        return false;
    std::ifstream in(std::string(XDM_CATALOG_DIR) + "/" + XDM::XdmCatalogFile);
    std::ofstream out(dir + "/" + XDM::XdmCatalogFile);
    for (std::string line; std::getline(in, line);)
    {
        for (const char* number : numbers)
            if (line.rfind(std::string(number) + "\t", 0) == 0)
                line = std::string(number) + "\t%s|%s";
        out << line << "\n";
    }
    // The copy must be written out completely before the catalogue is read from it in the next
    // statement.
    out.close();
    return XDM::XdmCatalogList.read(dir.c_str(), XDM::XdmCatalogFile, XDM::XdmCatalogEntries);
}

// A remove that finds no office code answers 653 naming the model and the
// office code it looked for.
TEST_P(XdmHomeDnModelTest, AnOfficeCodeRemoveThatFindsNoneNamesWhatItLookedFor)
{
    // Entry 653 is replaced so that its two values, the model and the key it looked for, can be
    // seen in the reply by themselves.
    ASSERT_TRUE(loadShowingValues(m_node.dir() + "/catalogue", {"653"}));
    XdmOfficeCodeId_t key;
    std::strcpy(key.m_code, "0209");
    const XdmCatalogEnum refused = run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(key));
    const std::string reply = m_reply;
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    EXPECT_EQ(refused, static_cast<XdmCatalogEnum>(653));
    EXPECT_EQ(reply, "office code|0209");
}

// A DN code whose destination is the office code's home DNs, made by the DN
// code model, names the office code by its id: the office code stays until
// the DN code goes.
TEST_P(XdmHomeDnModelTest, ADnCodeToItsHomeDnsKeepsTheOfficeCode)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("4420", 2, 2))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t id = officeId("4420");
    XdmDnCode_t code;
    std::strcpy(code.m_dn, "4420");
    code.m_natureOfAddress = 4;  // INTERNATIONAL
    code.m_raGroup = -1;
    code.m_cosNumber = -1;
    std::strcpy(code.m_destinationName, "4420");
    code.m_destinationType = 14;  // HOME_DN
    code.m_numberPlanId = 1;
    std::memset(code.m_npa, 0, sizeof code.m_npa);
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code)), XDM_CAT_SUCCESS) << m_reply;
    // Management type 14 is stored as 12, and the name "4420" has been turned into the office
    // code's id. That id is what the reference count of the remove has to find.
    EXPECT_EQ(count("select count(*) from E164_CODE_T where DEST_TYPE = 12 and DEST_ID = " + std::to_string(id)), 1);

    ASSERT_TRUE(loadShowingValues(m_node.dir() + "/catalogue", {"1057"}));
    XdmOfficeCodeId_t key;
    key.m_id = id;
    const XdmCatalogEnum refused = run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(key));
    const std::string reply = m_reply;
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    EXPECT_EQ(refused, static_cast<XdmCatalogEnum>(657));
    // The office code has no home DNs in this test, so the DN code is the one kind named.
    EXPECT_EQ(reply, "office code|E164 DN code");
    EXPECT_TRUE(officeTranslated("4420"));

    XdmRemoveDnCode_t removal;
    // The remove names the DN code by the same digits, nature of address, groups and number plan
    // as the create, so that it finds this row. Once it is gone, the office code can be removed
    // with the key that was refused before.
    std::strcpy(removal.m_dn, "4420");
    removal.m_natureOfAddress = 4;
    removal.m_raGroup = -1;
    removal.m_cosNumber = -1;
    removal.m_numberPlanId = 1;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal)), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(key)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(officeTranslated("4420"));
}
} // namespace

namespace
{
// What a model's writeQuery put into a file: its answer and the file's text.
std::pair<int, std::string> writtenBy(XDM::XdmModel& model, XdmBase_t* record)
{
    FILE* file = std::tmpfile();
    if (file == nullptr)
        return {-1, ""};
    const int answer = model.writeQuery(file, record, nullptr);
    std::rewind(file);
    std::string text;
    // fgetc returns an int, and the loop variable keeps it as one, so EOF cannot be mistaken for a
    // byte of the text.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    std::fclose(file);
    return {answer, text};
}
} // namespace

// A listed DN is turned into the management numbering and written in its
// XML form by the model; a record of another kind, or none, is left alone.
TEST_P(XdmHomeDnModelTest, AListedDnIsConvertedAndWrittenByTheModel)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0100"))), XDM_CAT_SUCCESS)
        << m_reply;
    XdmQueryHomeDn_t q;
    std::strcpy(q.m_officeCodePrefix, "0201");
    std::strcpy(q.m_startCode, "0100");
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmHomeDn model;
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS)
        << model.getReply();
    auto* dn = static_cast<XdmHomeDn_t*>(model.firstQuery());
    ASSERT_NE(dn, nullptr);
    ASSERT_EQ(dn->m_destinationType, XDM::XdmHomeDn::kVacant) << "listed in the translation numbering";
    // The record in the model's own list is changed in place: the type goes from the stored
    // numbering to the management one. The check just before it makes sure the query had not
    // converted it already.
    model.guiConvert(dn);
    EXPECT_EQ(dn->m_destinationType, GuiDestinationType(static_cast<int16_t>(XDM::XdmHomeDn::kVacant)));

    const auto [answer, text] = writtenBy(model, dn);
    EXPECT_EQ(answer, 1);
    EXPECT_NE(text.find("Hdn"), std::string::npos) << text;
    EXPECT_NE(text.find("0100"), std::string::npos) << text;

    // A range record is also an answer of this model, but of another type. Neither the conversion
    // nor the writing may treat it as a single DN.
    XdmHomeDnRange_t range;
    const int16_t before = dn->m_destinationType;
    model.guiConvert(&range);
    model.guiConvert(nullptr);
    EXPECT_EQ(dn->m_destinationType, before);
    for (XdmBase_t* other : {static_cast<XdmBase_t*>(&range), static_cast<XdmBase_t*>(nullptr)})
    {
        const auto [none, empty] = writtenBy(model, other);
        EXPECT_EQ(none, 0);
        EXPECT_EQ(empty, "");
    }
}

// A refused remove is traced by the checks it shares with a modify and once
// more as the remove's own; a refused modify once.
TEST_P(XdmHomeDnModelTest, ARefusedRemoveIsTracedTwice)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    // Counts how often the text occurs, continuing the search behind each find. The text must not
    // be empty, since an empty one would be found again at the same place without end.
    const auto times = [](const std::string& traced, const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = traced.find(text); at != std::string::npos; at = traced.find(text, at + text.size()))
            ++n;
        return n;
    };
    struct sCase
    {
        const char* m_what;
        XdmCommandCategoryEnum m_command;
        std::vector<unsigned char> m_image;
        XdmCatalogEnum m_result;
        std::size_t m_times;
    };
    // A modify record with an office code and no DN at all. It fails the same check as the remove
    // without a start DN, so the two differ just in how often the reply is traced.
    XdmModifyHomeDn_t noStart;
    std::strcpy(noStart.m_officeCode, "0201");
    const sCase cases[] = {
        {"a remove without a start DN", XDM_COMMAND_REMOVE, imageOf(removal("0201", "", "")),
         static_cast<XdmCatalogEnum>(674), 2},
        {"a remove without an office code", XDM_COMMAND_REMOVE, imageOf(removal("", "0100", "0100")),
         static_cast<XdmCatalogEnum>(677), 2},
        {"a modify without a start DN", XDM_COMMAND_MODIFY, imageOf(noStart), static_cast<XdmCatalogEnum>(674), 1},
    };
    for (const sCase& c : cases)
    {
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        const std::string traced = tracedBy([&] {
            result = run<XDM::XdmHomeDn>(c.m_command, c.m_image);
        });
        EXPECT_EQ(result, c.m_result) << c.m_what;
        // Also protects the count below, which would not end with an empty text.
        ASSERT_FALSE(m_reply.empty()) << c.m_what;
        EXPECT_EQ(times(traced, m_reply), c.m_times) << c.m_what << "\n" << traced;
    }
}

// A reference count of an office code that fails ends the walk with the
// database server's code of a failed row count (1026): the prefix access
// codes counted before it keep their count, the later counters stay 0; the
// remove is refused as not done (656).
TEST_P(XdmHomeDnModelTest, AnOfficeCodeReferenceCountThatFailsAnswersTheDatabaseCode)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t id = officeId("0201");
    // Gives the first counter of the walk something to find. Its count of 1 shows afterwards that
    // the walk had begun before it failed.
    sql("insert into PREFIX_ACCESS_CODE_T(PAC_ID, PAC_DIGITS, PAC_DEST_TYPE, PAC_DEST_ID) values(1, '9', 12, " +
        std::to_string(id) + ")");
    // The location extension count, second of the walk, cannot run.
    sql("drop table PNP_LOCATION_EXTENSION_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XDM::XdmOfficeCode counter;
    XdmOfficeCodeRef_t references;
    EXPECT_EQ(counter.countReferences(m_platform, m_database, id, &references), XDM_CAT_NOT_FOUND);
    EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::PREFIXES], 1);
    EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::DN_CODES], 0);
    EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::HOME_DNS], 0);
    // Ends the transaction in which the count failed, with a failure as its result, so that the
    // remove below starts with a new one.
    m_database.commit(m_platform, XDM_CAT_FAILURE);
    XdmOfficeCodeId_t byId;
    byId.m_id = id;
    // 656 and not 657: the office code was not found to be in use, it could not be established
    // whether it is. The row has to stay in that case.
    EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(byId)), static_cast<XdmCatalogEnum>(656));
    EXPECT_EQ(count("select count(*) from E164_OFFICE_CODE_T"), 1);
}

// A modify looks its office code up by id, else by its digits: one that
// names neither traces that no condition can be made, then answers 653;
// one whose id is not stored answers 653 without that trace.
TEST_P(XdmHomeDnModelTest, AnOfficeCodeModifyNamingNeitherIdNorCodeTracesIt)
{
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    struct sCase
    {
        const char* m_what;
        int32_t m_id;
        bool m_traced;
    };
    const sCase cases[] = {
        {"neither id nor code", 0, true},
        {"an id not stored", officeId("0201") + 40, false},
    };
    for (const sCase& c : cases)
    {
        // The digits are empty in both cases, so the id decides: with 0 there is nothing to look
        // up by, with another value there is a condition that matches no row.
        XdmOfficeCode_t change = office("");
        change.m_id = c.m_id;
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        const std::string traced =
            tracedBy([&] { result = run<XDM::XdmOfficeCode>(XDM_COMMAND_MODIFY, imageOf(change)); });
        EXPECT_EQ(result, static_cast<XdmCatalogEnum>(653)) << c.m_what;
        // The trace shows id and digits as they came in, here "(0,)" for the first case. For the
        // second the text holds the unknown id, and it must not occur.
        const std::string text = "> No unique condition for (" + std::to_string(c.m_id) + ",)\n";
        EXPECT_EQ(traced.find(text) != std::string::npos, c.m_traced) << c.m_what << "\n" << traced;
    }
}

// Every office code insert that fails answers 42 with the reply of
// catalogue 1049, whether or not the sequence has ids left (here a table
// that refuses every row).
TEST_P(XdmHomeDnModelTest, AnOfficeCodeInsertThatFailsAnswers42)
{
    // The table is replaced by one with the same columns whose check accepts negative ids alone.
    // The sequence values used below are positive, so the insert fails after the checks of the
    // create have passed.
    sql("drop table E164_OFFICE_CODE_T");
    sql("create table E164_OFFICE_CODE_T(CODE TEXT, CODE_ID INTEGER CHECK (CODE_ID < 0), AREA_CODE_LEN INTEGER,"
        " ATTRIBUTES INTEGER, JP_CHARGE_AREA TEXT, COUNTRY_CODE_LEN INTEGER)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    struct sCase
    {
        const char* m_what;
        const char* m_sequence;
    };
    // 2147483646 is one below the largest signed 32-bit number, so the sequence is at its end.
    // Both cases must give the same answer and the same reply.
    const sCase cases[] = {
        {"ids left", "10"},
        {"the sequence spent", "2147483646"},
    };
    for (const sCase& c : cases)
    {
        // The row of the sequence is deleted before it is written, so that each case starts from
        // its own value and not from what the one before left.
        sql("delete from DB_SEQUENCE_T where NAME = 'E164_OFFICE_CODE_T_CODE_ID_SEQ'");
        sql(std::string("insert into DB_SEQUENCE_T(NAME, VALUE) values('E164_OFFICE_CODE_T_CODE_ID_SEQ', ") +
            c.m_sequence + ")");
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))),
                  static_cast<XdmCatalogEnum>(42))
            << c.m_what << ": " << m_reply;
        EXPECT_EQ(m_reply, "office code 0201 cannot be stored") << c.m_what;
    }
    EXPECT_EQ(count("select count(*) from E164_OFFICE_CODE_T"), 0);
}

// A reservation and the release of a whole group ask the provisioning
// database's business group table whether the group exists (a group known
// only to the call-record settings is no such group), and the release of a
// whole group traces its outcome with its reply.
TEST_P(XdmHomeDnModelTest, AReservationAsksTheBusinessGroupTable)
{
    BGAPI::BusinessGroup settings;
    BGAPI::BgApi::getBusinessGroup(9, settings);  // makes the call-record table
    // Group 9 is put into the call-record table only, and group 7 below into the provisioning
    // table only. A model that asked the wrong table would mix up the answers for the two.
    sql("insert into bg_group(bg_id, customer_id, mdr_control) values(9, 'c9', 0)");
    businessGroups({7});
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office("0201"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(range("0201", "0100", "0103"))), XDM_CAT_SUCCESS)
        << m_reply;
    const auto reservedFor = [&](int32_t bg) {
        return count("select count(*) from E164_DN_T where BG_INDEX = " + std::to_string(bg));
    };
    struct sCase
    {
        const char* m_what;
        XdmModifyHomeDn_t m_record;
        XdmCatalogEnum m_result;
        int32_t m_reserved7;
        bool m_tracedWithReply;
    };
    // The cases run in order. The first reserves two DNs for group 7, the refused ones in between
    // leave them at 2, and the last sets them free. The reserve cases name the DNs they mean,
    // whereas the release goes by the group.
    const sCase cases[] = {
        {"reserve for a group of the table", reservation(kModifyOnly, "0100", "0101", 7), XDM_CAT_SUCCESS, 2, false},
        {"reserve for a group the table lacks", reservation(kModifyOnly, "0102", "0103", 9),
         static_cast<XdmCatalogEnum>(56), 2, false},
        {"release all of a group the table lacks", reservation(kUnreserve, "0100", "0100", 9),
         static_cast<XdmCatalogEnum>(56), 2, true},
        {"release all of a group of the table", reservation(kUnreserve, "0100", "0100", 7), XDM_CAT_SUCCESS, 0, true},
    };
    for (const sCase& c : cases)
    {
        XdmCatalogEnum result = XDM_CAT_FAILURE;
        // The reply is set while the step runs, so it can be looked for in the trace afterwards,
        // together with the number of the result.
        const std::string traced =
            tracedBy([&] { result = run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(c.m_record)); });
        EXPECT_EQ(result, c.m_result) << c.m_what << ": " << m_reply;
        EXPECT_EQ(reservedFor(7), c.m_reserved7) << c.m_what;
        if (c.m_result == static_cast<XdmCatalogEnum>(56))
            EXPECT_EQ(m_reply, "BG_BUSINESS_GRP_T 9 does not exist") << c.m_what;
        if (c.m_tracedWithReply)
            EXPECT_NE(traced.find("result=" + std::to_string(static_cast<int>(c.m_result)) + ": " + m_reply),
                      std::string::npos)
                << c.m_what << "\n"
                << traced;
    }
    EXPECT_EQ(reservedFor(9), 0);
}
