// The endpoint location model over a real node database, driven through
// the command pipeline with record images: name and code rules, resolving
// by name and code or by id, duplicates refused without a row, a modify of
// the code alone, removal refused while an endpoint is assigned, query
// validation and queries, and payloads of the wrong size.
#include "XdmModelCommandFixture.h"
#include "XdmEndpointLocationModel.h"
#include "XdmTracing.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using XDM::XdmEndpointLocation;

namespace
{
constexpr XdmCatalogEnum kLocationTestUnidentified = static_cast<XdmCatalogEnum>(1240);
constexpr XdmCatalogEnum kLocationTestBadName = static_cast<XdmCatalogEnum>(1241);
constexpr XdmCatalogEnum kLocationTestBadCode = static_cast<XdmCatalogEnum>(1242);
constexpr XdmCatalogEnum kLocationTestNotFound = static_cast<XdmCatalogEnum>(1245);
constexpr XdmCatalogEnum kLocationTestPresent = static_cast<XdmCatalogEnum>(1248);
constexpr XdmCatalogEnum kLocationTestUsed = static_cast<XdmCatalogEnum>(1057);

class XdmEndpointLocationModelTest : public XdmModelCommandTest<XdmEndpointLocation>
{
protected:
    XdmCatalogEnum create(const char* name, const char* code)
    {
        XdmEndpointLocation_t record;
        record.set(0, name, code, 0);
        return run(XDM_COMMAND_CREATE, imageOf(record));
    }
    XdmCatalogEnum change(int32_t id, const char* name, const char* code, const char* newName, const char* newCode)
    {
        XdmModifyEndpointLocation_t record;
        record.set(id, name, code, newName, newCode, 0);
        return run(XDM_COMMAND_MODIFY, imageOf(record));
    }
    XdmCatalogEnum remove(int32_t id, const char* name, const char* code)
    {
        XdmEndpointLocation_t record;
        record.set(id, name, code, 0);
        return run(XDM_COMMAND_REMOVE, imageOf(record));
    }
    int32_t rows(const std::string& condition = "")
    {
        return countElsewhere(("SELECT count(0) FROM ENDPOINT_LOCATION_T" + condition).c_str());
    }
    XdmCatalogEnum resolve(int32_t& id, const char* name, const char* code, std::string& found)
    {
        AucString n(20);
        n = name;
        AucString c(8);
        c = code;
        AucString condition(128);
        const XdmCatalogEnum result = XdmEndpointLocation::populate(m_platform, m_server, id, n, c, condition);
        found = std::string(-n) + "/" + -c;
        return result;
    }
    int32_t idOf(const char* name, const char* code)
    {
        int32_t id = 0;
        std::string found;
        EXPECT_EQ(resolve(id, name, code, found), XDM_CAT_SUCCESS) << name;
        return id;
    }

};
} // namespace

DAL_ON_BOTH_ENGINES(XdmEndpointLocationModelTest);

TEST_P(XdmEndpointLocationModelTest, NameAndCodeRulesByTable)
{
    const int allow = XDM::XdmModel::XDM_ALLOW_DEFAULT;
    const int strict = XDM::XdmModel::XDM_NO_DEFAULT;
    const struct
    {
        const char* m_text;
        bool m_isCode;
        int m_strictness;
        bool m_valid;
    } cases[] = {
        {"123456", true, strict, true},       {"1234567", true, strict, false}, {"12a4", true, strict, false},
        {"", true, strict, false},            {"_", true, strict, false},       {"", true, allow, true},
        {"_", true, allow, true},             {"12 4", true, allow, false},     {"fifteen-chars-x", false, strict, true},
        {"sixteen-chars-xx", false, allow, false}, {"", false, allow, true},    {"_", false, strict, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        AucString text(20);
        text = c.m_text;
        EXPECT_EQ(c.m_isCode ? XdmEndpointLocation::validateEndpointLocationCode(text, c.m_strictness)
                             : XdmEndpointLocation::validateEndpointLocationName(text, c.m_strictness),
                  c.m_valid);
    }
}

TEST_P(XdmEndpointLocationModelTest, CreateRefusesBadValuesAndDuplicatesWithoutARow)
{
    EXPECT_EQ(create("office", "12a"), kLocationTestBadCode);
    EXPECT_EQ(create("office", "1234567"), kLocationTestBadCode);
    EXPECT_EQ(create("sixteen-chars-xx", "1"), kLocationTestBadName);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(create("office", "123456"), XDM_CAT_SUCCESS);
    EXPECT_EQ(create("office", "123456"), kLocationTestPresent);
    // Same name with another code is another location.
    EXPECT_EQ(create("office", "1"), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(create("o'hare", "2"), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows(" WHERE NAME = 'o''hare' AND CODE = '2'"), 1);
}

TEST_P(XdmEndpointLocationModelTest, ResolveNeedsNameAndCodeOrAnId)
{
    ASSERT_EQ(create("hall", "77"), XDM_CAT_SUCCESS);
    int32_t id = 0;
    std::string found;
    EXPECT_EQ(resolve(id, "hall", "", found), kLocationTestUnidentified);
    EXPECT_EQ(resolve(id, "hall", "78", found), kLocationTestNotFound);
    EXPECT_EQ(resolve(id, "hall", "77", found), XDM_CAT_SUCCESS);
    const int32_t hall = id;
    EXPECT_GE(hall, 1);
    id = hall;
    EXPECT_EQ(resolve(id, "", "", found), XDM_CAT_SUCCESS);
    EXPECT_EQ(found, "hall/77");
    id = hall;
    EXPECT_EQ(resolve(id, "_Unassigned", "77", found), XDM_CAT_SUCCESS);
    EXPECT_EQ(found, "hall/77");
}

TEST_P(XdmEndpointLocationModelTest, ModifyOfTheCodeAloneKeepsTheNameAndTakenPairsAreRefused)
{
    ASSERT_EQ(create("north", "10"), XDM_CAT_SUCCESS);
    ASSERT_EQ(create("south", "20"), XDM_CAT_SUCCESS);
    const int32_t north = idOf("north", "10");
    EXPECT_EQ(change(0, "north", "10", "", "11"), XDM_CAT_SUCCESS);
    EXPECT_EQ(idOf("north", "11"), north);
    EXPECT_EQ(change(0, "north", "11", "south", "20"), kLocationTestPresent);
    EXPECT_EQ(rows(" WHERE NAME = 'north' AND CODE = '11'"), 1);
    EXPECT_EQ(change(0, "north", "11", "south", "x"), kLocationTestBadCode);
    EXPECT_EQ(change(0, "gone", "1", "any", "2"), kLocationTestNotFound);
    EXPECT_EQ(change(north, "", "", "west", "_"), XDM_CAT_SUCCESS);
    EXPECT_EQ(idOf("west", "11"), north);
    // A quote in the new name stays a value.
    EXPECT_EQ(change(north, "", "", "w'st", "_"), XDM_CAT_SUCCESS);
    EXPECT_EQ(idOf("w'st", "11"), north);
    EXPECT_EQ(rows(), 2);
}

TEST_P(XdmEndpointLocationModelTest, RemoveIsRefusedWhileAssignedAndNeedsNameAndCode)
{
    ASSERT_EQ(create("used", "5"), XDM_CAT_SUCCESS);
    const int32_t id = idOf("used", "5");
    const std::string values = "'ep1', 1, '10.0.0.1', 5060, 8, " + std::to_string(id);
    ASSERT_EQ(m_server.create(m_platform, 0, values.c_str(), "EP_NAME, EP_ID, IP, PORT, EP_TYPE, ENDPOINT_LOCATION_ID"),
              XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(remove(0, "used", "5"), kLocationTestUsed);
    EXPECT_EQ(remove(id, "", ""), kLocationTestBadName);
    EXPECT_EQ(rows(), 1);
    ASSERT_EQ(m_server.remove(m_platform, 0, "EP_ID = 1"), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(remove(0, "used", "5"), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows(), 0);
}

// The endpoints cannot be counted (their table is gone): the location may
// be in use, and stays; the remove answers the failed count (nothing
// found), not a location that is not there.
TEST_P(XdmEndpointLocationModelTest, RemoveIsRefusedWhenTheEndpointsCannotBeCounted)
{
    ASSERT_EQ(create("kept", "5"), XDM_CAT_SUCCESS);
    ASSERT_GE(m_server.executeBound(m_platform, "DROP TABLE ENDPOINT_T", "", {}), 0);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(remove(0, "kept", "5"), XDM_CAT_NOT_FOUND);
    m_server.commit(m_platform, XDM_CAT_FAILURE);
    EXPECT_EQ(rows(), 1);
}

TEST_P(XdmEndpointLocationModelTest, QueryValidationAndSelection)
{
    ASSERT_EQ(create("bravo", "2"), XDM_CAT_SUCCESS);
    ASSERT_EQ(create("alpha", "1"), XDM_CAT_SUCCESS);
    const struct
    {
        const char* m_name;
        const char* m_code;
        XdmCatalogEnum m_valid;
        std::vector<std::string> m_found;
    } cases[] = {
        {"", "", XDM_CAT_SUCCESS, {"alpha/1", "bravo/2"}},
        {"bravo", "", XDM_CAT_SUCCESS, {"bravo/2"}},
        {"", "1", XDM_CAT_SUCCESS, {"alpha/1"}},
        {"alpha", "2", XDM_CAT_SUCCESS, {}},
        {"sixteen-chars-xx", "2", XDM_CAT_SUCCESS, {}},
        {"sixteen-chars-xx", "", kLocationTestBadName, {}},
        {"", "12a", kLocationTestBadCode, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_name) + "/" + c.m_code);
        XdmEndpointLocation_t key;
        key.set(0, c.m_name, c.m_code, 0);
        XdmQueryEndpointLocation_t record;
        record.set(5, "", 0, 0, 0, 0, 0, key, 0);
        const std::vector<unsigned char> image = imageOf(record);
        XdmEndpointLocation model;
        model.setCommandType(XDM_COMMAND_QUERY);
        ASSERT_EQ(model.parseQuery(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        EXPECT_EQ(model.validateQuery(m_platform, m_server, false), c.m_valid);
        if (c.m_valid != XDM_CAT_SUCCESS)
            continue;
        int32_t count = -1;
        std::vector<std::string> found;
        if (model.query(m_platform, m_server, count) == XDM_CAT_SUCCESS)
            for (XdmBase_t* r = model.firstQuery(); r != nullptr; r = model.nextQuery())
            {
                auto* location = dynamic_cast<XdmEndpointLocation_t*>(r);
                ASSERT_NE(location, nullptr);
                found.push_back(std::string(location->getEndpointLocationName()) + "/" +
                                location->getEndpointLocationCode());
            }
        EXPECT_EQ(found, c.m_found);
    }
    XdmEndpointLocation counter;
    int32_t count = -1;
    EXPECT_EQ(counter.countList(m_platform, m_server, count), XDM_CAT_SUCCESS);
    EXPECT_EQ(count, 2);
}

// A count's refusal of the location name or code is reported at the flow
// level, a query's as a warning: the count's and query's validations differ.
TEST_P(XdmEndpointLocationModelTest, ACountsRefusalIsTracedAtTheFlowLevelAQuerysAsAWarning)
{
    const struct
    {
        XdmCommandCategoryEnum m_command;
        const char* m_name;
        const char* m_code;
        XdmCatalogEnum m_result;
        AucDebugLevelEnum m_level;
        const char* m_function;
    } cases[] = {
        {XDM_COMMAND_COUNT, "sixteen-chars-xx", "", kLocationTestBadName, AUC_DEBUG_INFO, "validateCount"},
        {XDM_COMMAND_COUNT, "alpha", "12a", kLocationTestBadCode, AUC_DEBUG_INFO, "validateCount"},
        {XDM_COMMAND_QUERY, "sixteen-chars-xx", "", kLocationTestBadName, AUC_DEBUG_ERROR, "validateQuery"},
        {XDM_COMMAND_QUERY, "", "12a", kLocationTestBadCode, AUC_DEBUG_ERROR, "validateQuery"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_function) + " " + c.m_name + "/" + c.m_code);
        XdmEndpointLocation model;
        model.setCommandType(c.m_command);
        AucString name(20);
        name = c.m_name;
        AucString code(8);
        code = c.m_code;
        model.setEndpointLocationName(name);
        model.setEndpointLocationCode(code);
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = c.m_command == XDM_COMMAND_COUNT ? model.validateCount(m_platform, m_server, false)
                                                                       : model.validateQuery(m_platform, m_server, false);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(result, c.m_result);
        const std::string line = "\\(" + std::to_string(XDM::XdmTracing::getDebugFlag(c.m_level)) +
                                 "\\): XdmEndpointLocation::" + c.m_function + "::[0-9]+> Reply traced\n";
        EXPECT_TRUE(std::regex_search(traced, std::regex(line))) << line << "\n" << traced;
    }
}

TEST_P(XdmEndpointLocationModelTest, PayloadsOfTheWrongSizeAreRefused)
{
    const struct
    {
        XdmCommandCategoryEnum m_operation;
        int m_size;
    } cases[] = {
        {XDM_COMMAND_CREATE, XdmEndpointLocation_t::IMAGE_SIZE - 1},
        {XDM_COMMAND_MODIFY, XdmEndpointLocation_t::IMAGE_SIZE},
        {XDM_COMMAND_REMOVE, XdmModifyEndpointLocation_t::IMAGE_SIZE},
        {XDM_COMMAND_QUERY, 0},
        {XDM_COMMAND_COUNT, XdmEndpointLocation_t::IMAGE_SIZE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.m_operation));
        std::vector<unsigned char> image(static_cast<std::size_t>(c.m_size), '7');
        EXPECT_EQ(run(c.m_operation, image), static_cast<XdmCatalogEnum>(4));
    }
    EXPECT_EQ(rows(), 0);
}
