// Private-numbering location codes provisioned by commands over a node
// database and the translation data: the level and skip rules, create in
// private plans only, a modify that keeps what it is not given, a remove
// refused while extensions refer to the code, queries and counts per plan,
// and a partner's copy that changes only the translation data.
#include "XdmCommand.h"
#include "XdmDestinationModel.h"
#include "XdmLocationCode.h"
#include "XdmLocationCodeModel.h"
#include "XdmPropagateCodes.h"
#include "XdmRoutingFixture.h"

#include <cstring>
#include <functional>
#include <string>

using namespace routingtest;

namespace locationcodes
{
namespace
{
// The helpers drive the model with command images and then read back the database row and the
// translation row in the same "l0/l1/l2/skip" form, so one expected string can be held against
// both stores. A test that checks only one of them would not notice the other drifting.
class XdmLocationCodeModelTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it has to
        // be tested here; otherwise the inserts would run on a fixture that was never completed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // NP2 is a plan the model accepts codes in, while CARRIER is there to be refused with 745.
        // NP1 is not inserted here; the tests rely on it already existing with id 1.
        sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(2, 1, 'NP2')");
        sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(9999, 101, 'CARRIER')");
    }
    static XdmLocationCode_t code(const char* digits, const char* plan, int16_t l0, int16_t l1, int16_t l2,
                                  int16_t skip, int32_t id = 0)
    {
        XdmLocationCode_t c;
        // The plan id is passed as 0 and only the name is given, so each command built here has to
        // find the plan by its name.
        c.set(id, digits, 0, plan, l0, l1, l2, skip, 0);
        return c;
    }
    static XdmRemoveLocationCode_t removal(const char* digits, const char* plan)
    {
        XdmRemoveLocationCode_t r;
        // Both ids are 0, which leaves the digits together with the plan name as the only key of
        // the remove.
        r.set(0, digits, 0, plan, 0);
        return r;
    }
    // "l0/l1/l2/skip" of the translation row, or "none".
    static std::string translated(int32_t plan, const char* digits)
    {
        XLA::XlaTblPNPLocCode row;
        row.m_npid = plan;
        std::snprintf(row.m_code, sizeof row.m_code, "%s", digits);
        // The plan id and digits set above are the key, and the lookup fills the rest of the same
        // row. A result other than 0 is taken as no such row.
        if (XLA::XlaPNPCodeTblModifier::getPNPLocCode(row) != 0)
            return "none";
        // The row keeps the lengths in fields with general names: level 0 in m_value2, level 1 in
        // m_value1, level 2 in m_destType and the skip count in m_destId. A code created with 2,
        // 1, 0 and skip 1 therefore reads "2/1/0/1"; swapping the two values would give "1/2/0/1".
        return std::to_string(row.m_value2) + "/" + std::to_string(row.m_value1) + "/" +
               std::to_string(row.m_destType) + "/" + std::to_string(row.m_destId);
    }
    std::string stored(const char* digits, int32_t plan)
    {
        const std::string where =
            std::string(" from PNP_LOCATION_CODE_T where LOC_CODE = '") + digits + "' and LOC_NUMBER_PLAN = " +
            std::to_string(plan);
        // Exactly one row must match, so a duplicate reads as "none" just like a missing row, and
        // the single-value selects below have one row to take their value from.
        if (count("select count(*)" + where) != 1)
            return "none";
        return std::to_string(count("select LOC_L0_LEN" + where)) + "/" + std::to_string(count("select LOC_L1_LEN" + where)) +
               "/" + std::to_string(count("select LOC_L2_LEN" + where)) + "/" +
               std::to_string(count("select LOC_SKIP_DIGITS" + where));
    }
    // Counts over all plans, so a row written under the wrong plan shows up as well.
    int32_t rows() { return count("select count(*) from PNP_LOCATION_CODE_T"); }
    // The codes a query answers, as "code@plan", in order.
    XdmCatalogEnum queried(const std::function<void(XdmQueryLocationCode_t&)>& set, std::string& answers)
    {
        XdmQueryLocationCode_t q;
        // Set before the callback runs, so a case can replace it; type 0 answers every matching
        // code.
        q.m_queryType = 0;
        set(q);
        XDM::XdmLocationCode model;
        const std::vector<unsigned char> image = imageOf(q);
        // The model is called directly because its answers stay inside it and are walked
        // afterwards through the same object.
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        answers.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            // The list hands out base records; the cast relies on this model queuing only location
            // code records.
            const auto* c = static_cast<XdmLocationCode_t*>(b);
            // The separator goes before every answer but the first, so two answers read "100@1
            // 150@2" with no trailing blank to allow for in the expected strings.
            answers += std::string(answers.empty() ? "" : " ") + c->m_code + "@" + std::to_string(c->m_numberPlanId);
        }
        m_reply = model.getReply();
        return r;
    }
    // The count, and the plan a per-plan count names.
    XdmCatalogEnum counted(const std::function<void(XdmCount_t&)>& set, int32_t& n, std::string* plan = nullptr)
    {
        XdmCount_t c;
        set(c);
        std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
        EXPECT_EQ(c.image(image.data(), static_cast<int>(image.size())), XdmCount_t::IMAGE_SIZE);
        XDM::XdmLocationCode model;
        // parseCount and countList are called without processCommand, which is otherwise handed
        // the configuration, so the model gets it here first.
        model.setConfiguration(m_configuration);
        XdmCatalogEnum r = model.parseCount(image.data(), static_cast<int32_t>(image.size()));
        // Stays -1 when the image is refused and no count is taken, which keeps a failure distinct
        // from a true count of 0.
        n = -1;
        if (r == XDM_CAT_SUCCESS)
            r = model.countList(m_platform, m_database, n);
        // The reply starts as a copy of the request and countUpdate writes into it. The plan name
        // is read back from the slot that carried the requested one, so it means something only
        // when the result is a success.
        XdmCount_t reply = c;
        model.countUpdate(m_platform, reply);
        if (plan != nullptr)
            *plan = reply.m_altName[0];
        m_reply = model.getReply();
        return r;
    }
};
DAL_ON_BOTH_ENGINES(XdmLocationCodeModelTest);

// A partner copy of a location code change is traced as passed on (catalogue
// 1126) only when its broadcast went, not when no partner took it.
TEST_P(XdmLocationCodeModelTest, LocationCodePartnerCopyIsTracedAsPassedOnOnlyWhenTheBroadcastWent)
{
    // The two rounds create different codes, because creating the same code twice in NP1 would be
    // refused as a duplicate.
    for (const bool held : {true, false})
    {
        XdmCatalogEnum result = XDM_CAT_FAILURE;
        const std::string traced = tracedOnTwoNodes(held, [&] {
            result =
                run<XDM::XdmLocationCode>(XDM_COMMAND_CREATE, imageOf(code(held ? "125" : "126", "NP1", 2, 1, 0, 2)));
        });
        // The create must succeed in both rounds: a partner that does not take the broadcast does
        // not fail the local command.
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << (held ? "held: " : "not taken: ") << m_reply;
        EXPECT_EQ(tracedAsPassedOn(traced), held) << traced;
    }
}

TEST_P(XdmLocationCodeModelTest, RulesRefuseBeforeAnythingIsWritten)
{
    struct sCase
    {
        const char* m_what;
        XdmLocationCode_t m_record;
        XdmCatalogEnum m_result;
    };
    // The cases share one database and their order matters: the duplicate case needs the first
    // case's row. The levels must add up to the number of digits: 2+1+0 fits "123", while 1+1+0 is
    // 2 and is refused. 2+0+1 does add up to 3, so only the gap at level 1 refuses it. "1234567"
    // has levels 6+1 that fit its seven digits, which leaves its length as the reason. A skip of 4
    // exceeds three digits.
    const sCase cases[] = {
        {"levels 2, 1, 0", code("123", "NP1", 2, 1, 0, 1), XDM_CAT_SUCCESS},
        {"levels 3, 0, 0", code("456", "NP1", 3, 0, 0, 0), XDM_CAT_SUCCESS},
        {"a level 2 without a level 1", code("124", "NP1", 2, 0, 1, 0), static_cast<XdmCatalogEnum>(746)},
        {"levels not adding up", code("125", "NP1", 1, 1, 0, 0), static_cast<XdmCatalogEnum>(746)},
        {"a level above its rule", code("126", "NP1", 7, 0, 0, 0), static_cast<XdmCatalogEnum>(746)},
        {"too many digits skipped", code("127", "NP1", 3, 0, 0, 4), static_cast<XdmCatalogEnum>(747)},
        {"a code too long", code("1234567", "NP1", 6, 1, 0, 0), static_cast<XdmCatalogEnum>(744)},
        {"a code with a pattern", code("12%", "NP1", 3, 0, 0, 0), static_cast<XdmCatalogEnum>(744)},
        {"no plan", code("128", "", 3, 0, 0, 0), static_cast<XdmCatalogEnum>(745)},
        {"an unknown plan", code("129", "NP9", 3, 0, 0, 0), static_cast<XdmCatalogEnum>(745)},
        {"a carrier plan", code("130", "CARRIER", 3, 0, 0, 0), static_cast<XdmCatalogEnum>(745)},
        {"the same code again", code("123", "NP1", 3, 0, 0, 0), static_cast<XdmCatalogEnum>(742)},
        {"the same code in another plan", code("123", "NP2", 1, 2, 0, 0), XDM_CAT_SUCCESS},
    };
    int32_t expected = 0;
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_CREATE, imageOf(c.m_record)), c.m_result)
            << c.m_what << ": " << m_reply;
        expected += c.m_result == XDM_CAT_SUCCESS ? 1 : 0;
        // Checked after every case, so a refused create that still wrote a row is reported under
        // its own name rather than at the end. The total finishes at 3.
        EXPECT_EQ(rows(), expected) << c.m_what;
    }
    // Still the lengths of the first create: the refused duplicate carried 3/0/0/0 and must not
    // have overwritten them.
    EXPECT_EQ(stored("123", 1), "2/1/0/1");
    EXPECT_EQ(translated(1, "123"), "2/1/0/1");
    // The same digits under plan 2 keep their own lengths, so the translation key includes the
    // plan.
    EXPECT_EQ(translated(2, "123"), "1/2/0/0");
    EXPECT_EQ(translated(1, "124"), "none");
    std::vector<unsigned char> shortImage = imageOf(code("131", "NP1", 3, 0, 0, 0));
    // One byte short is enough for the image to be refused by its size.
    shortImage.pop_back();
    EXPECT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_CREATE, shortImage), XDM_CAT_BAD_RECORD_SIZE);
}

TEST_P(XdmLocationCodeModelTest, ModifyKeepsWhatItIsNotGivenAndRemoveTakesTheTranslationRow)
{
    ASSERT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_CREATE, imageOf(code("123", "NP1", 2, 1, 0, 2))),
              XDM_CAT_SUCCESS)
        << m_reply;
    // Negative lengths keep the stored ones.
    ASSERT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_MODIFY, imageOf(code("123", "NP1", 1, 2, -1, -1))),
              XDM_CAT_SUCCESS)
        << m_reply;
    // Stored 2/1/0/2 combined with the given 1, 2, -1, -1 makes 1/2/0/2: the first two lengths are
    // replaced, the level 2 and skip values survive.
    EXPECT_EQ(stored("123", 1), "1/2/0/2");
    EXPECT_EQ(translated(1, "123"), "1/2/0/2");
    // A modify is checked on the completed lengths, and changes nothing when refused.
    EXPECT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_MODIFY, imageOf(code("123", "NP1", 2, -1, -1, -1))),
              static_cast<XdmCatalogEnum>(746));
    // The refused modify gave only level 0 as 2. Completed with the stored 1/2/0/2 it became 2+2+0
    // = 4 for a three-digit code, although the one value given is valid by itself.
    EXPECT_EQ(stored("123", 1), "1/2/0/2");
    EXPECT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_MODIFY, imageOf(code("999", "NP1", 3, 0, 0, 0))),
              static_cast<XdmCatalogEnum>(1027));

    // Extensions refer to a location code by this id and not by its digits.
    const int32_t id = count("select LOC_ID from PNP_LOCATION_CODE_T where LOC_CODE = '123'");
    // Extensions listing the location code, or routing to it, keep it.
    for (const std::string& extension :
         {std::string("insert into PNP_LOCATION_EXTENSION_T(EXT_ID, EXT_NUMBER_PLAN, EXT_PREFIX, EXT_LENGTH,"
                      " EXT_LOCATION_CODE, EXT_SUBSCRIBER, EXT_E164_PREFIX, EXT_DEST_ID, EXT_DEST_TYPE, EXT_ATTR)"
                      " values(1, 1, '5', 4, ") +
              std::to_string(id) + ", 0, '', 0, 11, 0)",
          "insert into PNP_LOCATION_EXTENSION_T(EXT_ID, EXT_NUMBER_PLAN, EXT_PREFIX, EXT_LENGTH, EXT_LOCATION_CODE,"
          " EXT_SUBSCRIBER, EXT_E164_PREFIX, EXT_DEST_ID, EXT_DEST_TYPE, EXT_ATTR) values(1, 1, '5', 4, 0, 0, '', " +
              std::to_string(id) + ", 21, 0)"})
    {
        // The first row refers through EXT_LOCATION_CODE, the second only through EXT_DEST_ID with
        // destination type 21. They are present one at a time, so each kind of reference has to
        // block the remove without help from the other.
        sql(extension);
        EXPECT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_REMOVE, imageOf(removal("123", "NP1"))),
                  static_cast<XdmCatalogEnum>(1055));
        // A refused remove must leave both stores as they were; losing only the translation row
        // would stop routing for a code the database still holds.
        EXPECT_EQ(stored("123", 1), "1/2/0/2");
        EXPECT_EQ(translated(1, "123"), "1/2/0/2");
        // Clears the way for the next row, which uses the same EXT_ID, and finally for the remove
        // that must succeed.
        sql("delete from PNP_LOCATION_EXTENSION_T");
    }
    ASSERT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_REMOVE, imageOf(removal("123", "NP1"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(translated(1, "123"), "none");
    EXPECT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_REMOVE, imageOf(removal("123", "NP1"))),
              static_cast<XdmCatalogEnum>(741));
    // A remove needs an id or a code with its plan.
    EXPECT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_REMOVE, imageOf(removal("", "NP1"))),
              static_cast<XdmCatalogEnum>(744));
}

TEST_P(XdmLocationCodeModelTest, QueriesAndCountsByKeyPlanAndPattern)
{
    // The creation order 300, 100, 200, 150 differs from the digit order, so an answer sorted by
    // id cannot pass for one sorted by code.
    for (const auto& c : {code("300", "NP1", 3, 0, 0, 0), code("100", "NP1", 3, 0, 0, 0),
                          code("200", "NP1", 3, 0, 0, 0), code("150", "NP2", 3, 0, 0, 0)})
        ASSERT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_CREATE, imageOf(c)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t first = count("select LOC_ID from PNP_LOCATION_CODE_T where LOC_CODE = '300'");
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmQueryLocationCode_t&)> m_set;
        const char* m_answers;
    };
    // Without a plan the codes of all plans are sorted together, which puts 150@2 between 100@1
    // and 200@1. With type 2 the given code is the point to continue after and not a filter: after
    // 150 comes 200, and after 100 within NP1 also 200, since 150 belongs to NP2. After the id of
    // 300, created first, comes 100.
    const sCase cases[] = {
        {"all", [](XdmQueryLocationCode_t&) {}, "100@1 150@2 200@1 300@1"},
        {"one plan", [](XdmQueryLocationCode_t& q) { std::strcpy(q.m_numberPlanName, "NP1"); }, "100@1 200@1 300@1"},
        {"a code", [](XdmQueryLocationCode_t& q) { std::strcpy(q.m_code, "200"); }, "200@1"},
        {"a pattern", [](XdmQueryLocationCode_t& q) { std::strcpy(q.m_code, "%50"); }, "150@2"},
        {"a code of a plan", [](XdmQueryLocationCode_t& q) { std::strcpy(q.m_code, "150"), q.m_numberPlanId = 2; },
         "150@2"},
        // Query types 1 to 3 answer one code: the first, or the next.
        {"the first", [](XdmQueryLocationCode_t& q) { q.m_queryType = 3; }, "100@1"},
        {"one of a plan", [](XdmQueryLocationCode_t& q) { std::strcpy(q.m_numberPlanName, "NP1"), q.m_queryType = 1; },
         "100@1"},
        {"after a code", [](XdmQueryLocationCode_t& q) { std::strcpy(q.m_code, "150"), q.m_queryType = 2; },
         "200@1"},
        {"after a code of a plan",
         [](XdmQueryLocationCode_t& q) { std::strcpy(q.m_code, "100"), std::strcpy(q.m_numberPlanName, "NP1"),
                                         q.m_queryType = 2; },
         "200@1"},
        // After an id the order is by id: the creation order.
        {"after an id", [&](XdmQueryLocationCode_t& q) { q.m_id = first, q.m_queryType = 2; }, "100@1"},
        {"none", [](XdmQueryLocationCode_t& q) { std::strcpy(q.m_code, "9%"); }, ""},
    };
    for (const sCase& c : cases)
    {
        std::string answers = "unset";
        // A query that matches nothing is still a success with an empty list.
        EXPECT_EQ(queried(c.m_set, answers), XDM_CAT_SUCCESS) << c.m_what << ": " << m_reply;
        EXPECT_EQ(answers, c.m_answers) << c.m_what;
    }
    int32_t n = 0;
    // The first name slot restricts the count to a plan, the second to a code pattern. "1%"
    // without a plan matches 100 in NP1 and 150 in NP2, hence 2.
    ASSERT_EQ(counted([](XdmCount_t& c) { std::strcpy(c.m_altName[0], "NP1"); }, n), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(n, 3);
    ASSERT_EQ(counted([](XdmCount_t& c) { std::strcpy(c.m_altName[1], "1%"); }, n), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(n, 2);
    // Per plan in name order: NP1, NP2, then the end (CARRIER sorts first
    // but holds none: it is counted too).
    std::string plan;
    // The values follow the query types: 3 asks for the first plan, and 2, used in the walk below,
    // for the one after the named plan.
    ASSERT_EQ(counted([](XdmCount_t& c) { c.m_altValue[2] = 3; }, n, &plan), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(plan, "CARRIER");
    EXPECT_EQ(n, 0);
    std::string walked;
    // The bound ends a walk that never reports its end; the comparison after the loop then fails
    // instead of the test hanging.
    for (int step = 0; step < 10; ++step)
    {
        // The plan name is both input and output of a step, so the name to continue after is
        // copied before the call can replace it.
        const std::string after = plan;
        const XdmCatalogEnum r = counted(
            [&](XdmCount_t& c) { c.m_altValue[2] = 2, std::strcpy(c.m_altName[0], after.c_str()); }, n, &plan);
        if (r != XDM_CAT_SUCCESS)
        {
            // Running past the last plan answers 1026, the one failure accepted as the end of the
            // walk.
            EXPECT_EQ(r, static_cast<XdmCatalogEnum>(1026));
            break;
        }
        walked += plan + "=" + std::to_string(n) + " ";
    }
    EXPECT_EQ(walked, "NP1=3 NP2=1 ");
}

TEST_P(XdmLocationCodeModelTest, HomeLocationDestinationsAreLocationCodesOfThePlan)
{
    ASSERT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_CREATE, imageOf(code("300", "NP1", 3, 0, 0, 0))), XDM_CAT_SUCCESS)
        << m_reply;
    // Hides the fixture's stored() helper for the rest of this test.
    const int32_t stored = count("select LOC_ID from PNP_LOCATION_CODE_T where LOC_CODE = '300'");
    // The same destination type as in the extension row that refers to a location code through
    // EXT_DEST_ID.
    constexpr int32_t kHomeLocation = 21;
    int32_t id = 0;
    int32_t plan = 0;
    AucString name(0), planName(0);
    name = "300";
    planName = "NP1";
    // The id, name and plan are passed as variables that the call completes. Here the id and plan
    // id start at 0, so both must be found from "300" and "NP1".
    ASSERT_EQ(XDM::XdmDestination::populate(m_platform, m_database, id, name, kHomeLocation, plan, planName),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(id, stored);
    EXPECT_EQ(plan, 1);
    // By id, the digits are filled in.
    name = "";
    EXPECT_EQ(XDM::XdmDestination::populate(m_platform, m_database, id, name, kHomeLocation, plan, planName),
              XDM_CAT_SUCCESS);
    // The id and plan came from the previous call, so only the emptied name was left to fill.
    EXPECT_STREQ(-name, "300");
    // Not in the other plan.
    id = 0;
    // With the id back at 0 and no plan name, the digits are looked up under plan id 2, where
    // "300" does not exist.
    plan = 2;
    name = "300";
    planName = "";
    EXPECT_EQ(XDM::XdmDestination::populate(m_platform, m_database, id, name, kHomeLocation, plan, planName),
              static_cast<XdmCatalogEnum>(1030));
}

TEST_P(XdmLocationCodeModelTest, PartnerCopyChangesOnlyTheTranslationData)
{
    XLA::XlaTblPNPLocCode sent;
    sent.m_npid = 1;
    std::strcpy(sent.m_code, "777");
    sent.m_locationId = 9;
    // Only level 0 is set, through m_value2; the row is expected to read 3/0/0/0, so the lengths
    // not set here must start at 0.
    sent.m_value2 = 3;
    XDM::XdmPropagateLocationCode_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, sent, 0);
    std::vector<unsigned char> image = imageOf(copy);
    ASSERT_EQ(image.size(), 64u);
    XDM::XdmLocationCode shortModel;
    // A separate model takes the short image, so nothing from the refused parse can affect the one
    // used below.
    EXPECT_EQ(shortModel.parsePropagate(image.data(), 63), XDM_CAT_BAD_RECORD_SIZE);
    XDM::XdmLocationCode model;
    ASSERT_EQ(model.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    // The translation data is changed between beginCommand and endCommand, and passing true ends
    // the command as successful. propagate is not handed the database at all, which is why the row
    // count below stays 0.
    m_translation.beginCommand();
    EXPECT_EQ(model.propagate(m_platform, &m_translation), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(translated(1, "777"), "3/0/0/0");
    EXPECT_EQ(rows(), 0);
}

// The model names its query result file, and a translation row given with a
// record (the start-up load) is written by the model's command.
TEST_P(XdmLocationCodeModelTest, FileTagAndTranslationOfAGivenRecordFollowTheCommand)
{
    EXPECT_EQ(XDM::XdmLocationCode().lengthFile(), static_cast<int32_t>(std::strlen("LocCodeFile")));
    ASSERT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_CREATE, imageOf(code("123", "NP1", 2, 1, 0, 1))),
              XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t id = count("select LOC_ID from PNP_LOCATION_CODE_T where LOC_CODE = '123'");
    XdmLocationCode_t stored;
    // Lengths 3/0/0/2 differ on purpose from the 2/1/0/1 just created, so a translation row
    // showing them can only have come from this record.
    stored.set(id, "123", 1, "NP1", 3, 0, 0, 2, 0);
    struct sCase
    {
        XdmCommandCategoryEnum m_command;
        XdmCatalogEnum m_result;
        const char* m_row;
    };
    // Each case starts from the row the one before left. The modify replaces it, the query is
    // refused with 5 and leaves it alone, the remove takes it away, and the create has to bring it
    // back.
    const sCase cases[] = {
        {XDM_COMMAND_MODIFY, XDM_CAT_SUCCESS, "3/0/0/2"},
        {XDM_COMMAND_QUERY, static_cast<XdmCatalogEnum>(5), "3/0/0/2"},
        {XDM_COMMAND_REMOVE, XDM_CAT_SUCCESS, "none"},
        {XDM_COMMAND_CREATE, XDM_CAT_SUCCESS, "3/0/0/2"},
    };
    for (const sCase& c : cases)
    {
        XDM::XdmLocationCode model;
        model.setCommandType(c.m_command);
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.translate(m_platform, &m_translation, &stored);
        // The outcome is passed on, so the refused query's bracket is closed as a failure.
        m_translation.endCommand(result == XDM_CAT_SUCCESS);
        EXPECT_EQ(result, c.m_result) << c.m_command;
        EXPECT_EQ(translated(1, "123"), c.m_row) << c.m_command;
    }
}

// A modify whose stored lengths cannot be read is refused as a location code
// that cannot be completed; reference counts that cannot be taken answer the
// database server's code.
TEST_P(XdmLocationCodeModelTest, UnreadableRowsAnswerTheirOwnFailures)
{
    ASSERT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_CREATE, imageOf(code("123", "NP1", 2, 1, 0, 1))),
              XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t id = count("select LOC_ID from PNP_LOCATION_CODE_T where LOC_CODE = '123'");

    // Each table made unreadable inside a transaction that is then rolled
    // back, the table with it.
    const auto rolledBack = [&] { m_database.commit(m_platform, XDM_CAT_FAILURE); };
    // Removing a code depends on references from both tables, so each is made unreadable alone:
    // one failed count is enough to fail the whole.
    for (const char* table : {"E164_CODE_T", "PNP_LOCATION_EXTENSION_T"})
    {
        XDM::XdmLocationCode counter;
        counter.setCommandType(XDM_COMMAND_REMOVE);
        XdmLocationCodeRef_t references;
        sql(std::string("alter table ") + table + " rename to GONE_T");
        EXPECT_EQ(counter.countReferences(m_platform, m_database, id, &references), XDM_CAT_NOT_FOUND) << table;
        // A failed count must not leave a partial number behind that could be read as a real one.
        EXPECT_EQ(references.m_extensions + references.m_dnCodes, 0) << table;
        // Needed before the next round, since both tables are renamed to the same GONE_T.
        rolledBack();
    }

    // The file engine refuses to read a row short of a column; the server
    // engine hands it back padded, so the case is made on the file engine.
    if (onServer())
        return;
    sql("alter table PNP_LOCATION_CODE_T drop column LOC_SKIP_DIGITS");
    XdmLocationCode_t change;
    // The skip of -1 asks for the stored value and so forces the read that fails. The levels 3, 0,
    // 0 fit "123", so the refusal cannot come from the level rule.
    change.set(id, "123", 1, "NP1", 3, 0, 0, -1, 0);
    EXPECT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_MODIFY, imageOf(change)), static_cast<XdmCatalogEnum>(1027));
    // The reply has to name the code, so the operator can tell which one was refused.
    EXPECT_NE(m_reply.find("123"), std::string::npos) << m_reply;
    rolledBack();
    // With the column back, the row shows its created lengths and nothing of the refused 3/0/0.
    EXPECT_EQ(stored("123", 1), "2/1/0/1");
}
} // namespace
} // namespace locationcodes
