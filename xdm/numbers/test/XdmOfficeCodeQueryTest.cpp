// Office code queries over a node database: the one-row query types (first,
// next after an id), a list that finds nothing, the enhanced query with its
// home DN counts, and the count-active switch that decides whether the
// references of a listed office code are counted.
#include "XdmCommand.h"
#include "XdmHomeDn.h"
#include "XdmHomeDnModel.h"
#include "XdmOfficeCode.h"
#include "XdmOfficeCodeModel.h"
#include "XdmRoutingFixture.h"

#include <cstring>
#include <functional>
#include <string>

using namespace routingtest;

namespace
{
// Three office codes are the starting point, and 0302 alone has home DNs. The tests lean on that
// difference: a count above zero or a remove refused because of references can only come from
// 0302.
class XdmOfficeCodeQueryTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        // Creating rows needs the database the base set-up provides. After a skip or a fatal
        // failure the framework does not run the test body either, so returning early is enough.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The order of creation matters: the tests walk the codes by id and expect 0301, 0302,
        // 0303 in that order.
        for (const char* digits : {"0301", "0302", "0303"})
        {
            XdmOfficeCode_t o;
            std::snprintf(o.m_code, sizeof o.m_code, "%s", digits);
            o.m_countryCodeLength = 0;
            o.m_areaCodeLength = 2;
            o.m_attributes = 0;
            ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(o)), XDM_CAT_SUCCESS) << m_reply;
        }
        // This comes after the office codes because the range names 0302. Both ends belong to the
        // range, so 0100 to 0102 makes 0102 - 0100 + 1 = 3 home DNs, the 3 that the count tests
        // expect.
        XdmCreateHomeDn_t r;
        std::snprintf(r.m_officeCode, sizeof r.m_officeCode, "%s", "0302");
        std::snprintf(r.m_startCode, sizeof r.m_startCode, "%s", "0100");
        std::snprintf(r.m_endCode, sizeof r.m_endCode, "%s", "0102");
        ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(r)), XDM_CAT_SUCCESS) << m_reply;
    }
    int32_t idOf(const char* digits)
    {
        // count() reads one integer from a statement, so it serves to read an id as well. The
        // digits are pasted into the SQL text and must hold no quote.
        return count(std::string("select CODE_ID from E164_OFFICE_CODE_T where CODE = '") + digits + "'");
    }
    // Runs the query; the answers are the listed codes, separated by spaces
    // (with the two counts of the enhanced query as code(total/vacant)).
    XdmCatalogEnum query(const std::function<void(XdmQueryOfficeCode_t&)>& set, std::string& answers,
                         XDM::XdmOfficeCode* keep = nullptr)
    {
        // The record keeps its constructor's values except where set changes them, so a case
        // states just the fields it is about.
        XdmQueryOfficeCode_t q;
        set(q);
        XDM::XdmOfficeCode local;
        // The count switch of a query stays with the model, so a test that calls countReferences
        // afterwards passes its own model through keep. The local one ends with this call.
        XDM::XdmOfficeCode& model = keep != nullptr ? *keep : local;
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        answers.clear();
        // The list is walked whatever the result was, so a case can also check that a failed query
        // leaves no answers behind.
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* o = static_cast<XdmOfficeCode_t*>(b);
            answers += std::string(answers.empty() ? "" : " ") + o->m_code;
            // The switch is read from the record after set has filled it. Plain queries therefore
            // list bare codes, while 0302 appears as 0302(3/3) in an enhanced one.
            if (q.m_countActivate == 1)
                answers += "(" + std::to_string(o->m_homeDnCount) + "/" + std::to_string(o->m_vacantCount) + ")";
        }
        m_reply = model.getReply();
        return r;
    }
};
DAL_ON_BOTH_ENGINES(XdmOfficeCodeQueryTest);

TEST_P(XdmOfficeCodeQueryTest, QueryTypesReadOneRowOrTheList)
{
    const int32_t first = idOf("0301");
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmQueryOfficeCode_t&)> m_set;
        XdmCatalogEnum m_result;
        std::string m_answers;
    };
    // Two kinds of empty answer differ in their result: a list that finds nothing gives
    // XDM_CAT_NOT_FOUND, but "next" past the last code gives XDM_CAT_SUCCESS with an empty list.
    // The plain query takes "030" as a prefix as it stands, while the enhanced one gets patterns
    // with their own '%': "0%3" starts with 0 and ends with 3, which fits 0303 and neither 0301
    // nor 0302. The id first + 1000 lies past the three codes.
    const sCase cases[] = {
        {"the list", [](XdmQueryOfficeCode_t& q) { q.m_queryType = 0, q.m_countActivate = 0; }, XDM_CAT_SUCCESS,
         "0301 0302 0303"},
        {"a prefix", [](XdmQueryOfficeCode_t& q) { std::strcpy(q.m_prefix, "030"), q.m_countActivate = 0; },
         XDM_CAT_SUCCESS, "0301 0302 0303"},
        {"a list that finds nothing",
         [](XdmQueryOfficeCode_t& q) { std::strcpy(q.m_prefix, "09"), q.m_countActivate = 0; }, XDM_CAT_NOT_FOUND,
         ""},
        // '_' in a prefix or a pattern is a plain character, never any digit.
        {"a prefix holding '_'",
         [](XdmQueryOfficeCode_t& q) { std::strcpy(q.m_prefix, "03_1"), q.m_countActivate = 0; }, XDM_CAT_NOT_FOUND,
         ""},
        {"enhanced: a pattern holding '_'",
         [](XdmQueryOfficeCode_t& q) { std::strcpy(q.m_prefix, "030_%"), q.m_countActivate = 1; },
         XDM_CAT_NOT_FOUND, ""},
        {"enhanced: a pattern", [](XdmQueryOfficeCode_t& q) { std::strcpy(q.m_prefix, "0%3"), q.m_countActivate = 1; },
         XDM_CAT_SUCCESS, "0303(0/0)"},
        {"the first", [](XdmQueryOfficeCode_t& q) { q.m_queryType = 3, q.m_countActivate = 0; }, XDM_CAT_SUCCESS,
         "0301"},
        {"the next after the first",
         [&](XdmQueryOfficeCode_t& q) { q.m_queryType = 2, q.m_id = first, q.m_countActivate = 0; },
         XDM_CAT_SUCCESS, "0302"},
        {"the next after the last",
         [&](XdmQueryOfficeCode_t& q) { q.m_queryType = 2, q.m_id = first + 1000, q.m_countActivate = 0; },
         XDM_CAT_SUCCESS, ""},
        {"enhanced: the list with its counts", [](XdmQueryOfficeCode_t& q) { q.m_countActivate = 1; },
         XDM_CAT_SUCCESS, "0301(0/0) 0302(3/3) 0303(0/0)"},
        {"enhanced: the first", [](XdmQueryOfficeCode_t& q) { q.m_queryType = 3, q.m_countActivate = 1; },
         XDM_CAT_SUCCESS, "0301(0/0)"},
        {"enhanced: a list that finds nothing",
         [](XdmQueryOfficeCode_t& q) { std::strcpy(q.m_prefix, "09%"), q.m_countActivate = 1; },
         XDM_CAT_NOT_FOUND, ""},
    };
    for (const sCase& c : cases)
    {
        // The marker equals no expected list, so an empty string afterwards shows that query()
        // really cleared it.
        std::string answers = "unset";
        EXPECT_EQ(query(c.m_set, answers), c.m_result) << c.m_what << ": " << m_reply;
        EXPECT_EQ(answers, c.m_answers) << c.m_what;
    }
}

TEST_P(XdmOfficeCodeQueryTest, ReferencesAreCountedOnlyWhenTheQueryAsksForThem)
{
    const int32_t id = idOf("0302");
    // The query is of type 3, for which an open switch (-1) would count, as the next test shows.
    // An explicit 0 must win over that.
    for (const int16_t countActive : {int16_t{0}, int16_t{1}})
    {
        // A fresh model per round keeps the switch of the first round out of the second.
        XDM::XdmOfficeCode model;
        std::string answers;
        ASSERT_EQ(query([&](XdmQueryOfficeCode_t& q) { q.m_queryType = 3, q.m_countActivate = countActive,
                                                           q.m_id = id; },
                        answers, &model),
                  XDM_CAT_SUCCESS)
            << m_reply;
        XdmOfficeCodeRef_t references;
        // -7 can be no real count, so reading 0 with the switch off proves that countReferences
        // wrote the counter and did not just leave it alone.
        references.m_counters[XdmOfficeCodeRef_t::HOME_DNS] = -7;
        ASSERT_EQ(model.countReferences(m_platform, m_database, id, &references), XDM_CAT_SUCCESS);
        EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::HOME_DNS], countActive == 0 ? 0 : 3)
            << "count-active " << countActive;
        // No command has put the three DNs to use, so the vacant count equals the total.
        EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::VACANT], countActive == 0 ? 0 : 3)
            << "count-active " << countActive;
    }
}

// A query that leaves count-active open (-1, as a cleared query record
// does) runs the plain query whatever its type: "next" goes on after the
// id and the DN filter holds. The switch then takes reference counts for
// the one-row types (first, next) and none for a list.
TEST_P(XdmOfficeCodeQueryTest, AnOpenCountSwitchRunsThePlainQuery)
{
    const int32_t first = idOf("0301");
    const int32_t withDns = idOf("0302");
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmQueryOfficeCode_t&)> m_set;
        std::string m_answers;
        int32_t m_homeDns;  // the home DNs of 0302 its reference count gives
    };
    // The references are asked for 0302 whatever code the query answered, so the count is 3 even
    // where the answer is 0303. It depends on the query type alone: types 2 and 3 count, type 0
    // does not. Filter 7 passes over 0301, which has no DNs, and so the first answer is 0302.
    const sCase cases[] = {
        {"the next after the first", [&](XdmQueryOfficeCode_t& q) { q.m_queryType = 2, q.m_id = first; }, "0302", 3},
        {"the next after 0302", [&](XdmQueryOfficeCode_t& q) { q.m_queryType = 2, q.m_id = withDns; }, "0303", 3},
        {"the first with vacant DNs", [](XdmQueryOfficeCode_t& q) { q.m_queryType = 3, q.m_filter = 7; }, "0302", 3},
        {"the list", [](XdmQueryOfficeCode_t& q) { q.m_queryType = 0; }, "0301 0302 0303", 0},
    };
    for (const sCase& c : cases)
    {
        XDM::XdmOfficeCode model;
        std::string answers = "unset";
        ASSERT_EQ(query(
                      [&](XdmQueryOfficeCode_t& q) {
                          c.m_set(q);
                          // Written after the case's own changes, so no case can set the switch to
                          // anything else.
                          q.m_countActivate = -1;
                      },
                      answers, &model),
                  XDM_CAT_SUCCESS)
            << c.m_what << ": " << m_reply;
        EXPECT_EQ(answers, c.m_answers) << c.m_what;
        XdmOfficeCodeRef_t references;
        ASSERT_EQ(model.countReferences(m_platform, m_database, withDns, &references), XDM_CAT_SUCCESS);
        EXPECT_EQ(references.m_counters[XdmOfficeCodeRef_t::HOME_DNS], c.m_homeDns) << c.m_what;
    }
}

TEST_P(XdmOfficeCodeQueryTest, ARemoveStillSeesTheReferencesOfAnOfficeCode)
{
    // Home DNs still belong to 0302, and a remove record sets no count switch. The remove has to
    // find the references all the same, or the DNs would lose their office code.
    XdmOfficeCodeId_t o;
    o.m_id = idOf("0302");
    EXPECT_NE(run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(o)), XDM_CAT_SUCCESS) << m_reply;
    // The same id proves that the row stayed, not that a new one took its place.
    EXPECT_EQ(idOf("0302"), o.m_id);
}
TEST_P(XdmOfficeCodeQueryTest, ARemoveNamesItsOfficeCodeByIdOrByAValidName)
{
    struct sCase
    {
        int32_t id;
        const char* code;
        XdmCatalogEnum expected;
    };
    // The id is 0 in each row, so the name decides. An empty or malformed name gives 659, a
    // well-formed name without a row gives 653. The last row succeeds because 0303 has no home DNs
    // to hold it.
    const sCase cases[] = {
        {0, "", static_cast<XdmCatalogEnum>(659)},      // neither
        {0, "03,01", static_cast<XdmCatalogEnum>(659)}, // not a name: a comma
        {0, "03'01", static_cast<XdmCatalogEnum>(659)}, // not a name: a quote
        {0, "0309", static_cast<XdmCatalogEnum>(653)},  // a name that names no office code
        {0, "0303", XDM_CAT_SUCCESS},
    };
    for (const sCase& c : cases)
    {
        XdmOfficeCodeId_t o;
        o.m_id = c.id;
        std::snprintf(o.m_code, sizeof o.m_code, "%s", c.code);
        EXPECT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_REMOVE, imageOf(o)), c.expected) << c.code << ": " << m_reply;
    }
}
} // namespace
