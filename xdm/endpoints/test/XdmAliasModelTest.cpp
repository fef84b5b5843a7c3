// The alias model base: normalisation of alias texts (IPv6 hosts bracketed,
// case and user part kept, an empty user part dropped, output cut to its
// buffer), trimming, the name and type rules and the identification text.
#include "XdmAliasModel.h"
#include "XdmDbTestFixture.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"
#include "XdmTracing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using XDM::XdmAlias;

TEST(XdmAliasModelTest, NormalizeAliasByTable)
{
    const struct
    {
        const char* m_alias;
        const char* m_out;
    } cases[] = {
        {"2001", "2001"},
        {"Alice@Example.COM", "Alice@Example.COM"},
        {"sip:bob@2001:db8::1", "sip:bob@[2001:db8::1]"},
        {"2001:DB8::5", "[2001:DB8::5]"},
        {"[2001:db8::5]", "[2001:db8::5]"},
        {"@10.0.0.1", "10.0.0.1"},
        {"carol@", "carol@"},
        {"@", "@"},
        {"a'b%_c@host", "a'b%_c@host"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_alias);
        char out[260];
        ASSERT_TRUE(XdmAlias::normalizeAlias(c.m_alias, std::strlen(c.m_alias), out, sizeof(out)));
        EXPECT_STREQ(out, c.m_out);
    }
}

TEST(XdmAliasModelTest, NormalizeAliasRefusesMissingInputAndCutsToTheBuffer)
{
    char out[8] = "kept";
    EXPECT_FALSE(XdmAlias::normalizeAlias(nullptr, 3, out, sizeof(out)));
    EXPECT_FALSE(XdmAlias::normalizeAlias("abc", 0, out, sizeof(out)));
    EXPECT_FALSE(XdmAlias::normalizeAlias("abc", 3, out, 0));
    EXPECT_FALSE(XdmAlias::normalizeAlias("abc", 3, nullptr, 8));
    EXPECT_STREQ(out, "kept");
    // A length that is not the text's: the split fails, both parts empty.
    EXPECT_TRUE(XdmAlias::normalizeAlias("abc", 2, out, sizeof(out)));
    EXPECT_STREQ(out, "");
    char small[6];
    std::memset(small, 'x', sizeof(small));
    EXPECT_TRUE(XdmAlias::normalizeAlias("user@longhost", 13, small, 5));
    EXPECT_STREQ(small, "user");
    EXPECT_EQ(small[5], 'x');
}

TEST(XdmAliasModelTest, TrimAndNormalizeInPlace)
{
    XdmAlias::normalizeAlias("x", 1, nullptr, 0);   // traced refusal, nothing else
    struct cAliasModel : XdmAlias
    {
    } model;
    char alias[260] = "   bob@::1  ";
    model.trimAndNormalizeAlias(alias, std::strlen(alias), sizeof(alias));
    EXPECT_STREQ(alias, "bob@[::1]");
    char tight[8] = " ::1 ";
    model.trimAndNormalizeAlias(tight, std::strlen(tight), sizeof(tight));
    EXPECT_STREQ(tight, "[::1]");
}

TEST(XdmAliasModelTest, NameAndTypeRulesByTable)
{
    const int allow = XDM::XdmModel::XDM_ALLOW_DEFAULT;
    const int strict = XDM::XdmModel::XDM_NO_DEFAULT;
    const std::string user64 = std::string(64, 'u') + "@host";
    const struct
    {
        const char* m_name;
        int m_strictness;
        bool m_valid;
        const char* m_reply;
    } names[] = {
        {"2001", strict, true, ""},
        {"alice@example.com", strict, true, ""},
        {"a\"b'c\\d`e~!", strict, true, ""},
        {"ali ce", strict, false, "ali ce has invalid character  "},
        {"al\x7f", strict, false, "al\x7f has invalid character \x7f"},
        {"caf\xc3\xa9", strict, false, "caf\xc3\xa9 has invalid character \xc3"},
        {"", strict, false, ""},
        {"", allow, true, ""},
        {user64.c_str(), strict, false, ""},
        {"alice@bad_host", strict, false, ""},
        {"@bad_host_without_user", strict, true, ""},
    };
    for (const auto& c : names)
    {
        SCOPED_TRACE(c.m_name);
        AucString name(133);
        name = c.m_name;
        AucString reply(200);
        EXPECT_EQ(XdmAlias::validateName(name, reply, c.m_strictness), c.m_valid);
        EXPECT_STREQ(-reply, c.m_reply);
    }
    const struct
    {
        int32_t m_type;
        int m_strictness;
        bool m_valid;
    } types[] = {
        {40, strict, true}, {40, allow, true},  {-1, allow, true},  {-3, allow, true},
        {-1, strict, false}, {20, allow, false}, {-4, allow, false}, {0, strict, false},
    };
    for (const auto& c : types)
    {
        SCOPED_TRACE(c.m_type);
        EXPECT_EQ(XdmAlias::validateType(c.m_type, c.m_strictness), c.m_valid);
    }
}

TEST(XdmAliasModelTest, IdentifyAppendsTheTypeName)
{
    AucString out(200);
    AucString name(133);
    name = "2001";
    EXPECT_EQ(XdmAlias::identify(out, 7, name, -1), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-out, "2001(7)");
    EXPECT_EQ(XdmAlias::identify(out, 7, name, 40), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-out, "2001(7)[SIP_URL]");
    AucString empty(133);
    EXPECT_EQ(XdmAlias::identify(out, 0, empty, -1), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-out, "NoObject");
}

namespace
{
struct cAliasCommandModel : XdmAlias
{
    std::vector<std::string> aliasNames()
    {
        std::vector<std::string> out;
        for (XDM::XdmAliasId* a = getFirstAlias(); a != nullptr; a = getNextAlias())
            out.push_back(std::string(-a->m_name) + "/" + std::to_string(a->m_id) + "/" + std::to_string(a->m_type));
        return out;
    }
    int32_t queryType() const { return m_queryType; }
    int32_t nodeAccAuth() const { return m_nodeAccAuth; }
    void completeRows(bool on) { m_rowCompletion = on; }
};

template <class TRecord>
std::vector<unsigned char> aliasImage(const TRecord& record)
{
    std::vector<unsigned char> image(TRecord::IMAGE_SIZE);
    EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), TRecord::IMAGE_SIZE);
    return image;
}

void putAlias(XdmAlias_t& alias, int32_t id, const char* name, int16_t type)
{
    alias.m_aliasId = id;
    std::snprintf(alias.m_aliasName, sizeof(alias.m_aliasName), "%s", name);
    alias.m_aliasType = type;
}
} // namespace

TEST(XdmAliasModelTest, CreateTakesTheNodeAndNormalisesEachListedAlias)
{
    auto record = std::make_unique<XdmCreateAlias_t>();
    record->m_nodeId = 12;
    std::snprintf(record->m_nodeName, sizeof(record->m_nodeName), "%s", "ep12");
    record->m_aliasCount = 3;
    putAlias(record->m_aliases[0], 0, "  Bob@2001:db8::1 ", 40);
    putAlias(record->m_aliases[1], 0, "@2002", 40);
    putAlias(record->m_aliases[2], 0, "sip:Carol@example.com", 40);
    putAlias(record->m_aliases[3], 0, "not-counted", 40);
    record->m_context = 77;
    const std::vector<unsigned char> image = aliasImage(*record);
    cAliasCommandModel model;
    ASSERT_EQ(model.parseCreate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    EXPECT_EQ(model.getNodeId(), 12);
    EXPECT_EQ(model.getContext(), 77);
    EXPECT_EQ(model.aliasNames(), (std::vector<std::string>{"Bob@[2001:db8::1]/0/40", "2002/0/40",
                                                            "sip:Carol@example.com/0/40"}));
    // Image a byte short or long: 4, nothing taken.
    for (int32_t length : {XdmCreateAlias_t::IMAGE_SIZE - 1, XdmCreateAlias_t::IMAGE_SIZE + 1})
    {
        std::vector<unsigned char> wrong(static_cast<std::size_t>(length) + 1, 0);
        cAliasCommandModel refused;
        EXPECT_EQ(refused.parseCreate(wrong.data(), length), static_cast<XdmCatalogEnum>(4));
        EXPECT_EQ(refused.getNumberAliases(), 0);
    }
}

TEST(XdmAliasModelTest, RemoveSkipsEmptyRecordsAndValidatesListedNames)
{
    const struct
    {
        int32_t m_aliasId;
        const char* m_names[3];
        XdmCatalogEnum m_valid;
        int32_t m_listed;
    } cases[] = {
        {5, {"bad name", "", ""}, XDM_CAT_SUCCESS, 1},
        {0, {"", "", ""}, XDM_CAT_SUCCESS, 0},
        {0, {"alice@example.com", "", "2001"}, XDM_CAT_SUCCESS, 2},
        {0, {"good", "bad name", ""}, static_cast<XdmCatalogEnum>(33), 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_aliasId);
        auto record = std::make_unique<XdmRemoveAlias_t>();
        record->m_aliasId = c.m_aliasId;
        record->m_aliasCount = 3;
        for (int i = 0; i < 3; ++i)
            putAlias(record->m_aliases[i], 0, c.m_names[i], 40);
        const std::vector<unsigned char> image = aliasImage(*record);
        cAliasCommandModel model;
        ASSERT_EQ(model.parseRemove(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        EXPECT_EQ(model.getAliasId(), c.m_aliasId);
        EXPECT_EQ(model.getNumberAliases(), c.m_listed);
        // The checks read neither the platform nor the database.
        XDM::XdmPlatform platform;
        XDM::XdmDatabaseServer database;
        EXPECT_EQ(model.validateRemove(platform, database, false), c.m_valid);
    }
}

TEST(XdmAliasModelTest, QueryAndCountCheckTheTypeAndTheNodeNames)
{
    const struct
    {
        int16_t m_type;
        const char* m_nodeName;
        XdmCatalogEnum m_valid;
    } cases[] = {
        {-1, "ep1", XDM_CAT_SUCCESS},
        {40, "", XDM_CAT_SUCCESS},
        {20, "ep1", static_cast<XdmCatalogEnum>(35)},
        {40, "ep,1", static_cast<XdmCatalogEnum>(32)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_type);
        XdmQueryAlias_t record;
        record.m_queryType = 0;
        record.m_aliasType = c.m_type;
        record.m_nodeAccountAuth = 2;
        record.m_nodeCount = c.m_nodeName[0] != '\0' ? 1 : 0;
        std::snprintf(record.m_nodeNames[0], sizeof(record.m_nodeNames[0]), "%s", c.m_nodeName);
        const std::vector<unsigned char> image = aliasImage(record);
        cAliasCommandModel model;
        ASSERT_EQ(model.parseQuery(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        EXPECT_EQ(model.nodeAccAuth(), 2);
        EXPECT_EQ(model.getAliasType(), c.m_type);
        XDM::XdmPlatform platform;
        XDM::XdmDatabaseServer database;
        EXPECT_EQ(model.validateQuery(platform, database, false), c.m_valid);
        XdmCount_t count;
        count.m_restrictionValue = c.m_type;
        const std::vector<unsigned char> countImage = aliasImage(count);
        cAliasCommandModel counter;
        ASSERT_EQ(counter.parseCount(countImage.data(), static_cast<int32_t>(countImage.size())), XDM_CAT_SUCCESS);
        EXPECT_EQ(counter.validateCount(platform, database, false),
                  c.m_valid == static_cast<XdmCatalogEnum>(35) ? c.m_valid : XDM_CAT_SUCCESS);
    }
}

namespace
{
class XdmAliasRowsTest : public XdmDbTest
{
protected:
    void SetUp() override
    {
        XdmDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(m_server.create(m_platform, 0, "'ep''one', 1, '10.0.0.1', 5060, 8", "EP_NAME, EP_ID, IP, PORT, EP_TYPE"),
                  XDM_CAT_SUCCESS);
        for (const char* values : {"'2001', 11, 40, 1, 2, 9", "'bob@[::1]', 12, 40, 1, 2, 9", "'other', 13, 40, 2, 2, 9"})
            ASSERT_EQ(m_server.create(m_platform, 1, values, "ALIAS, ALIAS_ID, ALIAS_TYPE, EP_ID, REG_TYPE, CUSTOMER"),
                      XDM_CAT_SUCCESS)
                << values;
    }
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmAliasRowsTest);

// The rows of a condition become alias ids; a node without aliases is a
// read of an empty set (no rows taken, catalogue 60 at level 4, then 1063
// at level 4, result 0); only a read that fails answers its code (1026)
// with catalogue 1065 at level 2. Lines are told apart by the function and
// level they come from (this program loads no catalogue texts).
TEST_P(XdmAliasRowsTest, RetrieveSetListsTheNodesAliases)
{
    const char* const taken = "(8): XdmAlias::retrieveSet::";    // 1063
    const char* const failed = "(2): XdmAlias::retrieveSet::";   // 1065
    const char* const noRows = "(8): XdmAlias::addObject::";     // 60
    struct sCase
    {
        const char* m_condition;
        XdmCatalogEnum m_result;
        std::vector<std::string> m_names;
        std::vector<const char*> m_traced;
        std::vector<const char*> m_notTraced;
    };
    const sCase cases[] = {
        {"EP_ID = 1", XDM_CAT_SUCCESS, {"2001/11/40", "bob@[::1]/12/40"}, {taken}, {failed, noRows}},
        {"EP_ID = 99", XDM_CAT_SUCCESS, {}, {noRows, taken}, {failed}},
        {"NO_SUCH_COLUMN = 1", XDM_CAT_NOT_FOUND, {}, {failed}, {taken, noRows}},
    };
    for (const sCase& c : cases)
    {
        cAliasCommandModel model;
        model.setModelType(1);
        AucString condition(64);
        condition = c.m_condition;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = model.retrieveSet(m_platform, m_server, condition);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(result, c.m_result) << c.m_condition;
        std::vector<std::string> names = model.aliasNames();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.m_names) << c.m_condition;
        for (const char* text : c.m_traced)
            EXPECT_NE(traced.find(text), std::string::npos) << c.m_condition << ": " << text << "\n" << traced;
        for (const char* text : c.m_notTraced)
            EXPECT_EQ(traced.find(text), std::string::npos) << c.m_condition << ": " << text << "\n" << traced;
        m_server.commit(m_platform, XDM_CAT_SUCCESS);
    }
}

TEST_P(XdmAliasRowsTest, QueryRowsCarryTheNodeNameAndTheRegistrationOnlyForEndpointModels)
{
    for (int32_t modelType : {1, 34})
    {
        SCOPED_TRACE(modelType);
        cAliasCommandModel model;
        model.setModelType(modelType);
        int32_t rows = 0;
        int32_t bytes = 0;
        XdmCatalogEnum code = XDM_CAT_SUCCESS;
        std::unique_ptr<char[]> data(m_server.query(rows, bytes, code, 1, "ALIAS_ID = 11", "", nullptr, 4));
        ASSERT_NE(data, nullptr);
        // Rows of ALIAS_T, whatever the model type.
        model.setObjectBytes(m_server.getTotalBytes(1));
        ASSERT_EQ(model.addQuery(data.get(), bytes, rows, m_server, m_platform), XDM_CAT_SUCCESS);
        ASSERT_EQ(model.sizeQuery(), 1);
        auto* alias = dynamic_cast<XdmAlias_t*>(model.firstQuery());
        ASSERT_NE(alias, nullptr);
        EXPECT_STREQ(alias->m_aliasName, "2001");
        EXPECT_EQ(alias->m_nodeId, 1);
        EXPECT_STREQ(alias->m_nodeName, "ep'one");
        EXPECT_EQ(alias->m_registration, modelType < 2 ? 2 : 0);
        EXPECT_EQ(alias->m_customerId, modelType < 2 ? 9 : 0);
        EXPECT_EQ(model.nextQuery(), nullptr);
    }
}

// Rows read for a data download (no name completion) keep their node id and
// get no node name: no endpoint is looked up for them.
TEST_P(XdmAliasRowsTest, DownloadRowsAreNotCompletedWithTheNodeName)
{
    for (const bool complete : {true, false})
    {
        SCOPED_TRACE(complete);
        cAliasCommandModel model;
        model.setModelType(1);
        model.completeRows(complete);
        int32_t rows = 0;
        int32_t bytes = 0;
        XdmCatalogEnum code = XDM_CAT_SUCCESS;
        std::unique_ptr<char[]> data(m_server.query(rows, bytes, code, 1, "EP_ID = 1", "", nullptr, 4));
        ASSERT_NE(data, nullptr);
        model.setObjectBytes(m_server.getTotalBytes(1));
        const int32_t accesses = m_platform.statistics().getDatabaseAccessCount();
        ASSERT_EQ(model.addQuery(data.get(), bytes, rows, m_server, m_platform), XDM_CAT_SUCCESS);
        ASSERT_EQ(model.sizeQuery(), 2);
        for (XdmBase_t* r = model.firstQuery(); r != nullptr; r = model.nextQuery())
        {
            auto* alias = dynamic_cast<XdmAlias_t*>(r);
            ASSERT_NE(alias, nullptr);
            EXPECT_EQ(alias->m_nodeId, 1);
            EXPECT_STREQ(alias->m_nodeName, complete ? "ep'one" : "");
        }
        if (!complete)
        {
            EXPECT_EQ(m_platform.statistics().getDatabaseAccessCount(), accesses);
        }
    }
}
