// The endpoint provider model over a real node database, driven through the
// command pipeline with record images: the name rule, duplicates refused
// without a row written, renames, removal refused while an endpoint refers
// to the provider, queries by id and name, counts, and payloads of the
// wrong size refused before any database access.
#include "XdmModelCommandFixture.h"
#include "XdmEndpointProviderModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using XDM::XdmEndpointProvider;

namespace
{
// The expected answers are written as numbers and cast, so the tests pin the numeric codes a
// caller receives and a renumbered catalogue entry shows up here.
constexpr XdmCatalogEnum kProviderInvalidName = static_cast<XdmCatalogEnum>(1251);
constexpr XdmCatalogEnum kProviderNotFound = static_cast<XdmCatalogEnum>(1254);
constexpr XdmCatalogEnum kProviderPresent = static_cast<XdmCatalogEnum>(1256);
constexpr XdmCatalogEnum kProviderUsed = static_cast<XdmCatalogEnum>(1057);
constexpr XdmCatalogEnum kProviderBadPayload = static_cast<XdmCatalogEnum>(4);

class XdmEndpointProviderModelTest : public XdmModelCommandTest<XdmEndpointProvider>
{
protected:
    // The record goes in with id 0 and the tests read the stored id back with idOf, so no test
    // depends on which id a new provider is given.
    XdmCatalogEnum create(const char* name)
    {
        XdmEndpointProvider_t record;
        record.set(0, name, 0);
        return run(XDM_COMMAND_CREATE, imageOf(record));
    }
    // The provider is chosen by the old key and given the new name. The tests use both ways to
    // choose it: id 0 with the old name, or the id with an empty old name.
    XdmCatalogEnum rename(int32_t id, const char* name, const char* newName)
    {
        XdmModifyEndpointProvider_t record;
        record.set(id, name, newName, 0);
        return run(XDM_COMMAND_MODIFY, imageOf(record));
    }
    XdmCatalogEnum remove(int32_t id, const char* name)
    {
        XdmEndpointProvider_t record;
        record.set(id, name, 0);
        return run(XDM_COMMAND_REMOVE, imageOf(record));
    }
    // The condition is appended straight after the table name, so it has to begin with a space and
    // WHERE. It is raw SQL text, so a quote inside a literal must be doubled by the caller.
    int32_t rows(const std::string& condition = "")
    {
        return countElsewhere(("SELECT count(0) FROM SERVICE_PROVIDER_T" + condition).c_str());
    }
    // Looks the id up through the model's own populate, which takes id 0 and the name and fills
    // the id in. A failed look-up is recorded with the name but does not stop the test.
    int32_t idOf(const char* name)
    {
        int32_t id = 0;
        AucString text(12);
        text = name;
        AucString condition(96);
        EXPECT_EQ(XdmEndpointProvider::populate(m_platform, m_server, id, text, condition), XDM_CAT_SUCCESS) << name;
        return id;
    }
    // Query results as "id:name" texts.
    std::vector<std::string> query(int32_t id, const char* name, int16_t sortDirection)
    {
        // The key is the filter: id 0 and an empty name leave that part of the selection open, and
        // when both are given both must match.
        XdmEndpointProvider_t key;
        key.set(id, name, 0);
        XdmQueryEndpointProvider_t record;
        // The arguments are positional, so the sort direction must stay fourth. As the query test
        // shows, 0 gives alpha before bravo and 1 the reverse.
        record.set(5, "", 0, sortDirection, 0, 0, 0, key, 0);
        const std::vector<unsigned char> image = imageOf(record);
        XdmEndpointProvider model;
        model.setCommandType(XDM_COMMAND_QUERY);
        EXPECT_EQ(model.parseQuery(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        // Starting at -1 makes a count that the query never wrote differ from sizeQuery, which
        // cannot be negative for a list.
        int32_t count = -1;
        std::vector<std::string> out;
        // A result other than success returns the empty list, so an expected empty list covers a
        // query that answers with an error code as well as one that succeeds without rows.
        if (model.query(m_platform, m_server, count) != XDM_CAT_SUCCESS)
            return out;
        EXPECT_EQ(count, model.sizeQuery());
        for (XdmBase_t* r = model.firstQuery(); r != nullptr; r = model.nextQuery())
        {
            auto* provider = dynamic_cast<XdmEndpointProvider_t*>(r);
            EXPECT_NE(provider, nullptr);
            // EXPECT_NE records a failure but lets the loop go on, so the pointer still needs this
            // guard before it is used.
            if (provider != nullptr)
                out.push_back(std::to_string(provider->getEndpointProviderId()) + ":" +
                              provider->getEndpointProviderName());
        }
        return out;
    }

};
} // namespace

// TEST_P bodies run only for the parameters an instantiation supplies. Without this line the tests
// below would compile but not run.
DAL_ON_BOTH_ENGINES(XdmEndpointProviderModelTest);

TEST_P(XdmEndpointProviderModelTest, NameRuleByTable)
{
    struct sProviderName
    {
        const char* m_name;
        int m_strictness;
        bool m_valid;
    };
    // Eight characters are the longest name accepted and nine fail under either strictness. The
    // empty name and "_" stand for the default and pass only with XDM_ALLOW_DEFAULT. A quote is an
    // ordinary character.
    const sProviderName cases[] = {
        {"eightchr", XDM::XdmModel::XDM_NO_DEFAULT, true},  {"ninechars", XDM::XdmModel::XDM_NO_DEFAULT, false},
        {"ninechars", XDM::XdmModel::XDM_ALLOW_DEFAULT, false}, {"", XDM::XdmModel::XDM_ALLOW_DEFAULT, true},
        {"_", XDM::XdmModel::XDM_ALLOW_DEFAULT, true},      {"", XDM::XdmModel::XDM_NO_DEFAULT, false},
        {"_", XDM::XdmModel::XDM_NO_DEFAULT, false},        {"a'b", XDM::XdmModel::XDM_NO_DEFAULT, true},
    };
    for (const sProviderName& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        AucString name(12);
        name = c.m_name;
        EXPECT_EQ(XdmEndpointProvider::validateEndpointProviderName(name, c.m_strictness), c.m_valid);
    }
}

TEST_P(XdmEndpointProviderModelTest, CreateRefusesBadAndDuplicateNamesWithoutARow)
{
    EXPECT_EQ(create("ninechars"), kProviderInvalidName);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(create("eightchr"), XDM_CAT_SUCCESS);
    // The same name again must give the "present" code, and the count below must stay at 1, which
    // shows that the second create left nothing behind.
    EXPECT_EQ(create("eightchr"), kProviderPresent);
    EXPECT_EQ(rows(), 1);
    // A quote stays part of the name, stored and found as written.
    EXPECT_EQ(create("o'prov"), XDM_CAT_SUCCESS);
    // The doubled quote is SQL escaping in the test's own statement, so the comparison is with the
    // six characters o'prov. A name stored with the quote doubled or dropped would count 0.
    EXPECT_EQ(rows(" WHERE NAME = 'o''prov'"), 1);
    EXPECT_GE(idOf("o'prov"), 1);
}

TEST_P(XdmEndpointProviderModelTest, RenameToATakenNameIsRefusedToAFreeNameChangesOnlyTheName)
{
    ASSERT_EQ(create("alpha"), XDM_CAT_SUCCESS);
    ASSERT_EQ(create("beta"), XDM_CAT_SUCCESS);
    const int32_t alpha = idOf("alpha");
    // Both names exist, so the new one is taken. The row count that follows checks that alpha kept
    // its name after the refusal.
    EXPECT_EQ(rename(0, "alpha", "beta"), kProviderPresent);
    EXPECT_EQ(rows(" WHERE NAME = 'alpha'"), 1);
    EXPECT_EQ(rename(0, "alpha", "gamma"), XDM_CAT_SUCCESS);
    // The new name leads to the id alpha had before, so the rename updated the row in place and
    // did not delete and insert it. References by id therefore survive a rename.
    EXPECT_EQ(idOf("gamma"), alpha);
    EXPECT_EQ(rows(" WHERE NAME = 'alpha'"), 0);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(rename(0, "nosuch", "delta"), kProviderNotFound);
    // By id when the name is not given.
    EXPECT_EQ(rename(alpha, "", "epsilon"), XDM_CAT_SUCCESS);
    EXPECT_EQ(idOf("epsilon"), alpha);
    // A quote in the new name stays a value.
    EXPECT_EQ(rename(alpha, "", "e'ps"), XDM_CAT_SUCCESS);
    EXPECT_EQ(idOf("e'ps"), alpha);
    EXPECT_EQ(rows(), 2);
}

// The check of the new name cannot be made (its count fails, the statements
// around it run): the rename is written, then the command is answered with
// the count's failure, so its transaction is not kept.
TEST_P(XdmEndpointProviderModelTest, ARenameWhoseNameCheckFailsIsAnsweredWithThatFailure)
{
    ASSERT_EQ(create("alpha"), XDM_CAT_SUCCESS);
    const int32_t alpha = idOf("alpha");
    // The text selects the model's duplicate check and not the update. The fixture's rows() uses
    // count(0), so its statements do not match. With a limit of 1 the failure is used up by the
    // first rename, and the same call succeeds further down without a reset.
    m_server.getConnection()->injectFailuresOn(DBSQLLAYER_EXECUTION, "count(*) from SERVICE_PROVIDER_T where NAME = ",
                                               1);
    EXPECT_EQ(rename(alpha, "", "beta"), XDM_CAT_NOT_FOUND);
    // Both names are checked because the update had already run when the command failed: the old
    // name must be back and the new one gone.
    EXPECT_EQ(rows(" WHERE NAME = 'alpha'"), 1);
    EXPECT_EQ(rows(" WHERE NAME = 'beta'"), 0);
    // The check made: the rename is kept.
    EXPECT_EQ(rename(alpha, "", "beta"), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows(" WHERE NAME = 'beta'"), 1);
}

TEST_P(XdmEndpointProviderModelTest, RemoveIsRefusedWhileAnEndpointRefersToTheProvider)
{
    ASSERT_EQ(create("used"), XDM_CAT_SUCCESS);
    const int32_t id = idOf("used");
    // The last value is the provider's id in SERVICE_PROVIDER_ID. That column is the reference
    // which has to block the removal.
    const std::string values = "'ep1', 1, '10.0.0.1', 5060, 8, " + std::to_string(id);
    ASSERT_EQ(m_server.create(m_platform, 0, values.c_str(), "EP_NAME, EP_ID, IP, PORT, EP_TYPE, SERVICE_PROVIDER_ID"),
              XDM_CAT_SUCCESS);
    // The endpoint is committed before the removal is tried, so undoing the refused command cannot
    // take the endpoint row with it.
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(remove(0, "used"), kProviderUsed);
    EXPECT_EQ(rows(), 1);
    ASSERT_EQ(m_server.remove(m_platform, 0, "EP_ID = 1"), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // The identical command now succeeds, so the endpoint row was the sole obstacle. Repeating it
    // once more finds no provider and gets a different code from the "used" one.
    EXPECT_EQ(remove(0, "used"), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(remove(0, "used"), kProviderNotFound);
}

// The endpoints cannot be counted (their table is gone): the provider may
// be in use, and stays.
TEST_P(XdmEndpointProviderModelTest, RemoveIsRefusedWhenTheEndpointsCannotBeCounted)
{
    ASSERT_EQ(create("kept"), XDM_CAT_SUCCESS);
    ASSERT_GE(m_server.executeBound(m_platform, "DROP TABLE ENDPOINT_T", "", {}), 0);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // Any code but success will do here. What matters is that an unknown number of endpoints is
    // not treated as zero.
    EXPECT_NE(remove(0, "kept"), XDM_CAT_SUCCESS);
    // The transaction is ended with a failure result before the rows are counted, as the command
    // was refused after a failed statement.
    m_server.commit(m_platform, XDM_CAT_FAILURE);
    EXPECT_EQ(rows(), 1);
}

TEST_P(XdmEndpointProviderModelTest, QueriesSelectByIdAndNameAndSkipIdZero)
{
    // The providers are created against alphabetical order, so the ascending result below can come
    // from sorting by name but not from the order of creation.
    ASSERT_EQ(create("bravo"), XDM_CAT_SUCCESS);
    ASSERT_EQ(create("alpha"), XDM_CAT_SUCCESS);
    // The row with id 0 is inserted through the server and not through the model. It is in the
    // table for all queries below, and the two unfiltered ones must leave it out.
    ASSERT_EQ(m_server.create(m_platform, 47, "0, 'zero'", "SERVICE_PROVIDER_ID, NAME"), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    const std::string alpha = std::to_string(idOf("alpha")) + ":alpha";
    const std::string bravo = std::to_string(idOf("bravo")) + ":bravo";
    EXPECT_EQ(query(0, "", 0), (std::vector<std::string>{alpha, bravo}));
    EXPECT_EQ(query(0, "", 1), (std::vector<std::string>{bravo, alpha}));
    EXPECT_EQ(query(idOf("alpha"), "alpha", 0), (std::vector<std::string>{alpha}));
    // The id belongs to alpha and the name to bravo. Each matches a row of its own, so an empty
    // result shows that the two conditions are joined by AND.
    EXPECT_EQ(query(idOf("alpha"), "bravo", 0), (std::vector<std::string>{}));
    EXPECT_EQ(query(0, "bra'vo", 0), (std::vector<std::string>{}));
}

TEST_P(XdmEndpointProviderModelTest, CountAnswersTheNumberOfProviders)
{
    ASSERT_EQ(create("one"), XDM_CAT_SUCCESS);
    ASSERT_EQ(create("two"), XDM_CAT_SUCCESS);
    XdmEndpointProvider model;
    int32_t count = -1;
    EXPECT_EQ(model.countList(m_platform, m_server, count), XDM_CAT_SUCCESS);
    EXPECT_EQ(count, 2);
}

TEST_P(XdmEndpointProviderModelTest, PayloadsOfTheWrongSizeAreRefusedBeforeTheDatabase)
{
    // The sizes miss by one byte on either side for a create. Modify and query get the plain
    // provider image, which is not the size of their own records, and remove gets no bytes at all.
    const struct
    {
        XdmCommandCategoryEnum m_operation;
        int m_size;
    } cases[] = {
        {XDM_COMMAND_CREATE, XdmEndpointProvider_t::IMAGE_SIZE - 1},
        {XDM_COMMAND_CREATE, XdmEndpointProvider_t::IMAGE_SIZE + 1},
        {XDM_COMMAND_MODIFY, XdmEndpointProvider_t::IMAGE_SIZE},
        {XDM_COMMAND_REMOVE, 0},
        {XDM_COMMAND_QUERY, XdmEndpointProvider_t::IMAGE_SIZE},
        {XDM_COMMAND_COUNT, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.m_operation));
        // Allocating one byte more and then shrinking keeps the storage, so the image of size 0
        // still has a non-null data pointer and is refused for its size.
        std::vector<unsigned char> image(static_cast<std::size_t>(c.m_size) + 1, 'x');
        image.resize(static_cast<std::size_t>(c.m_size));
        EXPECT_EQ(run(c.m_operation, image), kProviderBadPayload);
    }
    EXPECT_EQ(rows(), 0);
}
