// The model base and its pipeline with a test model over a real node
// database: the defaults (5 for what a model does not serve), parse and
// validation order, commit per command and the failed commit answered 52,
// propagate neither committed nor replied, the acknowledgement and the count
// acknowledgement received back, the query step (a client hands a file query
// to its node's server, the server writes the file without a reply, other
// queries run where they are asked), and a handler running the model for a
// command message, whose translation writes are kept only with its database
// commit and which answers only once the command is committed.
#include "DalDb.h"
#include "VytCom.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmHandlerBase.h"
#include "XdmModel.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaData.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using XDM::XdmModel;

namespace
{
constexpr short kProvider = 47;   // endpoint provider: SERVICE_PROVIDER_T(ID, NAME)

// Creates a provider row from a 16-byte payload (the name); propagate writes
// a row too, so that the test sees whether it was committed.
class cProviderModel : public XdmModel
{
public:
    explicit cProviderModel(XDM::XdmDatabaseServer& database) : m_database(database) { setModelType(kProvider); }
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override
    {
        ++m_parsed;
        if (payload == nullptr || length != 16 || std::memchr(payload, '\0', 16) == nullptr)
            return static_cast<XdmCatalogEnum>(4);
        setName(static_cast<const char*>(payload));
        return XDM_CAT_SUCCESS;
    }
    XdmCatalogEnum validateCreate(XDM::XdmPlatform&, XDM::XdmDatabaseServer&, bool) override
    {
        ++m_validated;
        return identify();
    }
    XdmCatalogEnum create(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database,
                          XDM::XdmTranslationServer*) override
    {
        const std::string values = "SEQ_SERVICE_PROVIDER_ID.NEXTVAL, '" + std::string(getName()) + "'";
        return database.create(platform, kProvider, values.c_str(), "SERVICE_PROVIDER_ID, NAME");
    }
    XdmCatalogEnum parsePropagate(const void*, int32_t) override { return XDM_CAT_SUCCESS; }
    XdmCatalogEnum propagate(XDM::XdmPlatform& platform, XDM::XdmTranslationServer*) override
    {
        return m_database.create(platform, kProvider, "900, 'propagated'", "SERVICE_PROVIDER_ID, NAME");
    }
    XdmCatalogEnum parseCount(const void*, int32_t) override { return XDM_CAT_SUCCESS; }
    int m_parsed = 0;
    int m_validated = 0;

private:
    XDM::XdmDatabaseServer& m_database;
};

class XdmModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/xdmmodelXXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        m_dir = templ;
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_NODE_FILE", "VYT_NODE_ID", "VYT_CFG_FILE"})
            ::unsetenv(name);
        ::setenv("VYT_LOGICAL_NAME", "XdmModel1", 1);
        DAL::dalSetDbPath(m_dir + "/data/node.db");
        ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        m_platform.setProcess("XdmModel1");
        ASSERT_TRUE(m_platform.initialize(AUC_ROLE_HANDLER));
        ASSERT_TRUE(m_platform.registerMessages(false));
        int reconnect = 1;
        short mode = 2;
        ASSERT_TRUE(m_database.initialize(reconnect, mode));
    }
    void TearDown() override
    {
        m_database.terminate();
        VytComUnregister();
        ::unsetenv("VYT_LOGICAL_NAME");
        DAL::dalSetDbPath("");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    int32_t committedRows()
    {
        XDM::XdmDatabaseServer other;
        int reconnect = 1;
        short mode = 1;
        EXPECT_TRUE(other.initialize(reconnect, mode));
        int32_t n = -1;
        EXPECT_EQ(other.retrieveCount(n, "SELECT count(0) FROM SERVICE_PROVIDER_T"), XDM_CAT_SUCCESS);
        return n;
    }
    // The next message to this process within a second; false when none.
    bool receive(int32_t& type, std::vector<unsigned char>& body)
    {
        body.assign(2048, 0);
        int32_t length = static_cast<int32_t>(body.size());
        if (!m_platform.receiveMessage(static_cast<char*>(nullptr), type, body.data(), length, 1000, 0))
            return false;
        body.resize(static_cast<std::size_t>(length));
        return true;
    }
    static void name(char (&payload)[16], const char* text)
    {
        std::memset(payload, 0, sizeof(payload));
        std::strncpy(payload, text, sizeof(payload) - 1);
    }
    std::string m_dir;
    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmConfiguration m_configuration;
};
} // namespace

TEST_F(XdmModelTest, DefaultsRefuseWhatAModelDoesNotServe)
{
    XdmModel base;
    const int32_t create = 0x1000579;
    EXPECT_EQ(base.processCommand(m_platform, m_database, nullptr, m_configuration, create, nullptr, 0,
                                  XDM_COMMAND_CREATE),
              5);
    EXPECT_STREQ(base.getReply(), XDM::XdmCatalogList[5]);
    EXPECT_STRNE(base.getReply(), "");
    XdmModel other;
    EXPECT_EQ(other.processCommand(m_platform, m_database, nullptr, m_configuration, create + 1, nullptr, 0,
                                   XDM_COMMAND_MODIFY),
              5);   // the parse step of modify is not served either
    EXPECT_STREQ(other.getName(), "");
    EXPECT_EQ(other.identify(), XDM_CAT_NOT_FOUND);
    EXPECT_STREQ(other.getIdentifier(), "NoObject");
    other.setId(7);
    other.setName("prov");
    EXPECT_EQ(other.identify(), XDM_CAT_SUCCESS);
    EXPECT_STREQ(other.getIdentifier(), "prov(7)");
    EXPECT_EQ(other.addName("twentycharactername"), XDM_CAT_SUCCESS);
    EXPECT_EQ(other.getNames().back(), "twentycharacter");
    EXPECT_EQ(other.addName(nullptr), 3);
}

// The reply text traced: a failure always (level 2), a success only when
// asked (level 4); the second form names the caller's line.
TEST_F(XdmModelTest, TheReplyIsTracedUnderTheCallersFunctionAndLine)
{
    struct sCase
    {
        XdmCatalogEnum result;
        bool traceSuccess;
        const char* expected;   // the inspect line of the second form, empty when none
    };
    const sCase cases[] = {
        {XDM_CAT_FAILURE, false, "-1(2): cModel::create::77> refused here\n"},
        {XDM_CAT_FAILURE, true, "-1(2): cModel::create::77> refused here\n"},
        {XDM_CAT_SUCCESS, true, "-1(8): cModel::create::77> refused here\n"},
        {XDM_CAT_SUCCESS, false, ""},
    };
    XdmModel model;
    model.setReply("refused here");
    XDM::XdmTracing::setInspect(true);
    for (const sCase& c : cases)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(model.traceReply(77, "cModel::create", c.result, c.traceSuccess), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.result << " " << c.traceSuccess;
        testing::internal::CaptureStdout();
        EXPECT_EQ(model.traceReply("cModel::create", c.result, c.traceSuccess), c.result);
        const std::string first = testing::internal::GetCapturedStdout();
        // The first form: the same line but for the line number.
        const std::string expected = c.expected;
        EXPECT_EQ(first.empty(), expected.empty()) << first;
        if (!expected.empty())
            EXPECT_EQ(first.substr(first.find("> ")), expected.substr(expected.find("> "))) << first;
    }
    XDM::XdmTracing::setInspect(false);
}

TEST_F(XdmModelTest, PipelineCommitsPerCommandAndAnswers52ForAFailedCommit)
{
    char payload[16];
    name(payload, "alpha");
    cProviderModel ok(m_database);
    EXPECT_EQ(ok.processCommand(m_platform, m_database, nullptr, m_configuration, 0x1000579, payload, 16,
                                XDM_COMMAND_CREATE),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(committedRows(), 1);
    // A parse refusal returns before validation.
    cProviderModel bad(m_database);
    EXPECT_EQ(bad.processCommand(m_platform, m_database, nullptr, m_configuration, 0x1000579, payload, 15,
                                 XDM_COMMAND_CREATE),
              4);
    EXPECT_EQ(bad.m_validated, 0);
    // A commit the database refuses: the command answers 52 and nothing is kept.
    name(payload, "beta");
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    {
        // The insert runs, then the commit is refused.
        struct cFailingCommit : cProviderModel
        {
            using cProviderModel::cProviderModel;
            XdmCatalogEnum create(XDM::XdmPlatform& p, XDM::XdmDatabaseServer& d, XDM::XdmTranslationServer* t) override
            {
                const XdmCatalogEnum r = cProviderModel::create(p, d, t);
                d.getConnection()->injectFailures(DBSQLLAYER_CONNECTION_LOST, 1);
                return r;
            }
        } failing(m_database);
        result = failing.processCommand(m_platform, m_database, nullptr, m_configuration, 0x1000579, payload, 16,
                                        XDM_COMMAND_CREATE);
    }
    EXPECT_EQ(result, XDM::XDM_CAT_COMMIT_FAILED);
    EXPECT_EQ(committedRows(), 1);
    // No-commit: the result stands, the transaction stays open until its owner ends it.
    cProviderModel held(m_database);
    held.setNoCommit(true);
    name(payload, "gamma");
    EXPECT_EQ(held.processCommand(m_platform, m_database, nullptr, m_configuration, 0x1000579, payload, 16,
                                  XDM_COMMAND_CREATE),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(committedRows(), 1);
    EXPECT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(committedRows(), 2);
}

// The commit's outcome as the pipeline traces it: 51 (level 3) only when the
// commit answers 0, otherwise 52 (level 1) - a failed command is rolled back
// and answers its own result, which is not a kept change either. A held
// commit traces neither.
TEST_F(XdmModelTest, TheCommitOutcomeIsTracedAsKeptOnlyWhenTheCommitAnswersZero)
{
    struct cScriptedCreate : cProviderModel
    {
        cScriptedCreate(XDM::XdmDatabaseServer& d, XdmCatalogEnum result, bool refuseCommit)
            : cProviderModel(d), m_result(result), m_refuseCommit(refuseCommit)
        {
        }
        XdmCatalogEnum create(XDM::XdmPlatform& p, XDM::XdmDatabaseServer& d, XDM::XdmTranslationServer* t) override
        {
            const XdmCatalogEnum inserted = cProviderModel::create(p, d, t);
            if (m_refuseCommit)
                d.getConnection()->injectFailures(DBSQLLAYER_CONNECTION_LOST, 1);
            return inserted != XDM_CAT_SUCCESS ? inserted : m_result;
        }
        XdmCatalogEnum m_result;
        bool m_refuseCommit;
    };
    struct sCase
    {
        const char* name;
        XdmCatalogEnum createResult;
        bool refuseCommit;
        bool noCommit;
        XdmCatalogEnum expected;
        const char* commitLine;   // "-1(<level bit>)" and catalogue entry of the commit's line; null: none
        int entry;
        int rowsKept;
    };
    const sCase cases[] = {
        {"kept", XDM_CAT_SUCCESS, false, false, XDM_CAT_SUCCESS, "-1(4)", 51, 1},
        {"failed and rolled back", XDM_CAT_NOT_FOUND, false, false, XDM_CAT_NOT_FOUND, "-1(1)", 52, 0},
        {"commit refused", XDM_CAT_SUCCESS, true, false, XDM::XDM_CAT_COMMIT_FAILED, "-1(1)", 52, 0},
        {"held by its owner", XDM_CAT_SUCCESS, false, true, XDM_CAT_SUCCESS, nullptr, 0, 0},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        char payload[16];
        name(payload, ("row" + std::to_string(n++)).c_str());
        const int32_t before = committedRows();
        cScriptedCreate model(m_database, c.createResult, c.refuseCommit);
        model.setNoCommit(c.noCommit);
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, nullptr, m_configuration,
                                                           0x1000579, payload, 16, XDM_COMMAND_CREATE);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(result, c.expected) << c.name;
        // The pipeline's own lines naming a commit outcome.
        std::vector<std::string> commitLines;
        std::size_t at = 0;
        while (at < traced.size())
        {
            const std::size_t end = traced.find('\n', at);
            const std::string line = traced.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? traced.size() : end + 1;
            if (line.find("XdmModel::processCommand::") == std::string::npos)
                continue;
            for (int entry : {51, 52})
            {
                const std::string text = std::string("> ") + XDM::XdmCatalogList[entry];
                if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
                    commitLines.push_back(line.substr(0, line.find(':')) + " " + std::to_string(entry));
            }
        }
        if (c.commitLine == nullptr)
            EXPECT_TRUE(commitLines.empty()) << c.name << "\n" << traced;
        else
            EXPECT_EQ(commitLines, std::vector<std::string>{std::string(c.commitLine) + " " + std::to_string(c.entry)})
                << c.name << "\n" << traced;
        if (c.noCommit)
            EXPECT_EQ(m_database.commit(m_platform, XDM_CAT_NOT_FOUND), XDM_CAT_NOT_FOUND);
        EXPECT_EQ(committedRows(), before + c.rowsKept) << c.name;
    }
}

// Identifier and reply text are given as a text and into a string.
TEST_F(XdmModelTest, IdentifierAndReplyComeAsTextAndIntoAString)
{
    XdmModel model;
    model.setId(7);
    model.setName("prov");
    ASSERT_EQ(model.identify(), XDM_CAT_SUCCESS);
    model.setReply("refused here");
    AucString identifier(68);
    AucString reply(96);
    model.getIdentifier(identifier);
    model.getReply(reply);
    EXPECT_STREQ(-identifier, "prov(7)");
    EXPECT_STREQ(-reply, "refused here");
    EXPECT_STREQ(model.getIdentifier(), "prov(7)");
    EXPECT_STREQ(model.getReply(), "refused here");
}

TEST_F(XdmModelTest, PropagateIsNeitherCommittedNorReplied)
{
    cProviderModel model(m_database);
    EXPECT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, 0x1000579 + 5, nullptr, 0,
                                   XDM_COMMAND_PROPAGATE),
              XDM_CAT_SUCCESS);
    EXPECT_TRUE(model.getNoReply());
    EXPECT_EQ(committedRows(), 0);
    EXPECT_EQ(model.reply(m_platform, m_database, "XdmModel1", XDM_CAT_SUCCESS, 0), XDM_CAT_SUCCESS);
    int32_t type = 0;
    std::vector<unsigned char> body;
    EXPECT_FALSE(receive(type, body));
    m_database.commit(m_platform, XDM_CAT_NOT_FOUND);
}

TEST_F(XdmModelTest, RepliesCarryTheResultUnderTheRequestsId)
{
    char payload[16];
    name(payload, "delta");
    cProviderModel model(m_database);
    const int32_t id = 0x1000579 + 7 * (kProvider + 3);
    ASSERT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, id, payload, 16,
                                   XDM_COMMAND_CREATE),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(model.reply(m_platform, m_database, "XdmModel1", XDM_CAT_SUCCESS, 3), XDM_CAT_SUCCESS);
    int32_t type = 0;
    std::vector<unsigned char> body;
    ASSERT_TRUE(receive(type, body));
    EXPECT_EQ(type, id);
    XdmAck_t ack;
    ASSERT_TRUE(ack.set(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(ack.m_returnCode, 0);
    EXPECT_EQ(ack.m_returnQualifier, 3);
    // A result without a reply text of its own carries the catalogue's text;
    // one beyond the catalogue an empty text.
    XdmModel plain;
    plain.setMessageType(id);
    ASSERT_EQ(plain.reply(m_platform, m_database, "XdmModel1", XDM_CAT_NOT_FOUND, 0), XDM_CAT_NOT_FOUND);
    ASSERT_TRUE(receive(type, body));
    ASSERT_TRUE(ack.set(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(ack.m_returnCode, XDM_CAT_NOT_FOUND);
    EXPECT_STREQ(ack.m_returnMessage, XDM::XdmCatalogList[XDM_CAT_NOT_FOUND]);
    ASSERT_EQ(plain.reply(m_platform, m_database, "XdmModel1", static_cast<XdmCatalogEnum>(1300), 0), 1300);
    ASSERT_TRUE(receive(type, body));
    ASSERT_TRUE(ack.set(body.data(), static_cast<int>(body.size())));
    EXPECT_STREQ(ack.m_returnMessage, "");
    // A reply that cannot be sent answers 7.
    EXPECT_EQ(plain.reply(m_platform, m_database, "NoSuchRequester", XDM_CAT_SUCCESS, 0), 7);
    XdmAck_t filled;
    EXPECT_FALSE(plain.setReturnMessage(m_platform, m_database, &filled, 295, XDM_CAT_SUCCESS));
    EXPECT_TRUE(plain.setReturnMessage(m_platform, m_database, &filled, 296, XDM_CAT_NOT_FOUND));
    EXPECT_EQ(filled.m_returnCode, XDM_CAT_NOT_FOUND);
}

// A query model whose own query counts 5 entries; the file and the server
// alias are set as a query request and the configuration set them.
class cQueryModel : public XdmModel
{
public:
    cQueryModel(const char* serverAlias, int16_t queryType, const char* fileName)
    {
        setModelType(kProvider);
        m_serverAlias = serverAlias;
        XdmBaseQuery_t q;
        q.set(queryType, fileName, 0);
        setQuery(&q);
    }
    XdmCatalogEnum query(XDM::XdmPlatform&, XDM::XdmDatabaseServer&, int32_t& count) override
    {
        ++m_queried;
        count = 5;
        return XDM_CAT_SUCCESS;
    }
    int m_queried = 0;
};

TEST_F(XdmModelTest, FileQueriesAreWrittenByTheServerAndOtherQueriesAnsweredWhereTheyRun)
{
    // The query id of the category (47, above 31): 0x1000579 + 7 (47 + 3) + 2.
    const int32_t queryId = 0x1000579 + 7 * (kProvider + 3) + 2;
    const char payload[] = "query request";
    const int32_t length = static_cast<int32_t>(sizeof(payload));
    int32_t type = 0;
    std::vector<unsigned char> body;
    struct sCase
    {
        const char* what;
        AucPlatformRoleEnum role;
        const char* serverAlias;  // the server process is this alias and the node id
        int16_t queryType;
        const char* fileName;
        bool forwarded;
        bool noReply;
    };
    const sCase cases[] = {
        // A client hands a file query of type 0 or 4 to the server of its node.
        {"client, type 4, file", AUC_ROLE_CLIENT, "XdmModel", 4, "dump.xml", true, false},
        {"client, type 0, file", AUC_ROLE_CLIENT, "XdmModel", 0, "dump.xml", true, false},
        // When the server cannot be reached the client answers the query itself.
        {"client, no server", AUC_ROLE_CLIENT, "NoSuchServer", 4, "dump.xml", false, false},
        // Other queries, and a file query without a file, run where they are asked.
        {"client, type 1, file", AUC_ROLE_CLIENT, "XdmModel", 1, "dump.xml", false, false},
        {"client, type 4, no file", AUC_ROLE_CLIENT, "XdmModel", 4, "", false, false},
        // The server writes the file and sends no reply.
        {"server, type 4, file", AUC_ROLE_HANDLER, "XdmModel", 4, "dump.xml", false, true},
        {"server, type 1, file", AUC_ROLE_HANDLER, "XdmModel", 1, "dump.xml", false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_platform.setRole(c.role);
        cQueryModel model(c.serverAlias, c.queryType, c.fileName);
        int32_t count = -1;
        EXPECT_EQ(model.sendQuery(m_platform, m_database, count, payload, length), XDM_CAT_SUCCESS);
        EXPECT_EQ(model.getNoReply(), c.noReply);
        if (c.forwarded)
        {
            // Nothing counted here: the server answers the requester.
            EXPECT_EQ(model.m_queried, 0);
            EXPECT_EQ(count, 0);
            EXPECT_STREQ(model.getReply(), "endpoint provider written to file dump.xml");
            ASSERT_TRUE(receive(type, body));
            EXPECT_EQ(type, queryId);
            EXPECT_EQ(std::string(body.begin(), body.end()), std::string(payload, sizeof(payload)));
        }
        else
        {
            EXPECT_EQ(model.m_queried, 1);
            EXPECT_EQ(count, 5);
            // The count text; a query the server could not take answers
            // with the query's own result and no text of the forwarding.
            EXPECT_STREQ(model.getReply(), std::strcmp(c.serverAlias, "XdmModel") == 0 ? "5 endpoint provider found" : "");
        }
        if (c.noReply)
        {
            // The reply step sends nothing for a query whose result is the file.
            model.setMessageType(queryId);
            EXPECT_EQ(model.reply(m_platform, m_database, "XdmModel1", XDM_CAT_SUCCESS, 0), XDM_CAT_SUCCESS);
        }
    }
    m_platform.setRole(AUC_ROLE_HANDLER);
}

// Collects the first int32 of every row it is handed; refuses a row that
// starts with -1.
class cRowModel : public XdmModel
{
public:
    explicit cRowModel(int32_t rowBytes)
    {
        setModelType(kProvider);
        setObjectBytes(rowBytes);
    }
    XdmCatalogEnum assignQuery(const char* row, XDM::XdmDatabaseServer&, XDM::XdmPlatform&) override
    {
        int32_t first = 0;
        std::memcpy(&first, row, sizeof(first));
        if (first == -1)
            return static_cast<XdmCatalogEnum>(4);
        m_rows.push_back(first);
        return XDM_CAT_SUCCESS;
    }
    std::vector<int32_t> m_rows;
};

TEST_F(XdmModelTest, QueriedRowsAreHandedOverWholeUpToTheRowCount)
{
    // Rows of 8 bytes: the first int32 of each names it.
    std::vector<char> rows(5 * 8, 0);
    for (int32_t i = 0; i < 5; ++i)
    {
        const int32_t v = i == 3 ? -1 : 10 + i;
        std::memcpy(rows.data() + 8 * i, &v, sizeof(v));
    }
    struct sCase
    {
        const char* what;
        bool withRows;
        int32_t bytes;
        int32_t count;
        XdmCatalogEnum result;
        std::vector<int32_t> handed;
    };
    const sCase cases[] = {
        {"rows missing although counted", false, 0, 2, static_cast<XdmCatalogEnum>(3), {}},
        {"no rows and none counted", false, 0, 0, XDM_CAT_SUCCESS, {}},
        {"the row count bounds the rows", true, 40, 2, XDM_CAT_SUCCESS, {10, 11}},
        {"the bytes bound the rows, whole rows only", true, 20, 5, XDM_CAT_SUCCESS, {10, 11}},
        {"a row the model refuses ends the collection", true, 40, 5, static_cast<XdmCatalogEnum>(1065), {10, 11, 12}},
        {"a count of 0 hands nothing", true, 40, 0, XDM_CAT_SUCCESS, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cRowModel model(8);
        EXPECT_EQ(model.addQuery(c.withRows ? rows.data() : nullptr, c.bytes, c.count, m_database, m_platform),
                  c.result);
        EXPECT_EQ(model.m_rows, c.handed);
    }
    // Without a row size of its own a model takes its table's row size
    // (SERVICE_PROVIDER_T: ID and a 12-byte name, 16 bytes).
    cRowModel table(0);
    EXPECT_EQ(table.addQuery(rows.data(), 40, 5, m_database, m_platform), XDM_CAT_SUCCESS);
    EXPECT_EQ(table.m_rows, (std::vector<int32_t>{10, 12}));
}

TEST_F(XdmModelTest, CountIsAnsweredWithTheCountAcknowledgement)
{
    ASSERT_EQ(m_database.create(m_platform, kProvider, "1, 'a'", "SERVICE_PROVIDER_ID, NAME"), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_database.create(m_platform, kProvider, "2, 'b'", "SERVICE_PROVIDER_ID, NAME"), XDM_CAT_SUCCESS);
    cProviderModel model(m_database);
    int32_t count = 0;
    EXPECT_EQ(model.countList(m_platform, m_database, count), XDM_CAT_SUCCESS);
    EXPECT_EQ(count, 2);
    model.setMessageType(0x100065D);
    ASSERT_EQ(model.reply(m_platform, m_database, "XdmModel1", XDM_CAT_SUCCESS, 0), XDM_CAT_SUCCESS);
    int32_t type = 0;
    std::vector<unsigned char> body;
    ASSERT_TRUE(receive(type, body));
    EXPECT_EQ(type, 0x100065D);
    EXPECT_EQ(body.size(), static_cast<std::size_t>(XdmCountAck_t::IMAGE_SIZE));
    m_database.commit(m_platform, XDM_CAT_NOT_FOUND);
}

TEST_F(XdmModelTest, HandlerRunsTheModelOfACommandAndReplies)
{
    struct cHandler : XDM::XdmHandlerBase
    {
        XdmCatalogEnum createModel(XdmModel*& model, int32_t category) override
        {
            model = category == kProvider ? new cProviderModel(m_databaseServer) : nullptr;
            return model != nullptr ? XDM_CAT_SUCCESS : XDM::XDM_CAT_NO_MODEL;
        }
        void useDatabase()
        {
            int reconnect = 1;
            short mode = 2;
            m_databaseServer.initialize(reconnect, mode);
        }
    } handler;
    handler.useDatabase();
    char payload[16];
    name(payload, "epsilon");
    int32_t id = 0x1000579 + 7 * (kProvider + 3);
    EXPECT_EQ(handler.processMessage("XdmModel1", id, payload, 16), 0);
    int32_t type = 0;
    std::vector<unsigned char> body;
    ASSERT_TRUE(receive(type, body));
    EXPECT_EQ(type, id);
    XdmAck_t ack;
    ASSERT_TRUE(ack.set(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(ack.m_returnCode, 0);
    EXPECT_STREQ(ack.m_objectName, "epsilon");
    EXPECT_EQ(committedRows(), 1);
    // A refused command is answered with its result, and nothing of it is kept.
    id = 0x1000579 + 7 * (kProvider + 3);
    EXPECT_EQ(handler.processMessage("XdmModel1", id, payload, 12), 0);
    ASSERT_TRUE(receive(type, body));
    ASSERT_TRUE(ack.set(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(ack.m_returnCode, 4);
    // A category without a model gets no reply.
    id = 0x1000579;
    EXPECT_EQ(handler.processMessage("XdmModel1", id, payload, 16), 0);
    EXPECT_FALSE(receive(type, body));
}

namespace
{
// Writes the translation data first (an endpoint under the name as alias),
// then the provider row; "refused" fails after its translation writes,
// "lost" loses the database connection before the commit.
class cTranslatingModel : public cProviderModel
{
public:
    using cProviderModel::cProviderModel;
    XdmCatalogEnum create(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database,
                          XDM::XdmTranslationServer* translation) override
    {
        m_translation = translation;
        s_lastTranslation = translation;
        XLA::Endpoint ep;
        ep.m_epId = ++m_nextEp;
        if (XLA::xlaProvisionEndpoint(ep) != 0 ||
            XLA::xlaProvisionAlias(getName(), XLA::XLA_ALIAS_KIND_NAME, ep.m_epId) != 0)
            return static_cast<XdmCatalogEnum>(75);
        if (std::strcmp(getName(), "refused") == 0)
            return static_cast<XdmCatalogEnum>(75);
        const XdmCatalogEnum r = cProviderModel::create(platform, database, translation);
        if (std::strcmp(getName(), "lost") == 0)
            database.getConnection()->injectFailures(DBSQLLAYER_CONNECTION_LOST, 1);
        return r;
    }
    static inline int32_t m_nextEp = 0;
    XDM::XdmTranslationServer* m_translation = nullptr;
    // The translation server the last command's model was handed (the
    // model itself is gone once the command is answered).
    static inline XDM::XdmTranslationServer* s_lastTranslation = nullptr;
};

int32_t translated(const char* alias)
{
    XLA::XlaEpInfoReqMsg req;
    req.addAlias(alias);
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(req, reply) != 1)
        return -1;
    return reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
}
} // namespace

TEST_F(XdmModelTest, ACommandsTranslationWritesStandOrFallWithItsDatabaseCommit)
{
    XLA::xlaSetDbPath(m_dir + "/data/translation.db");
    struct cHandler : XDM::XdmHandlerBase
    {
        XdmCatalogEnum createModel(XdmModel*& model, int32_t category) override
        {
            model = category == kProvider ? new cTranslatingModel(m_databaseServer) : nullptr;
            return model != nullptr ? XDM_CAT_SUCCESS : XDM::XDM_CAT_NO_MODEL;
        }
        void useDatabase()
        {
            int reconnect = 1;
            short mode = 2;
            m_databaseServer.initialize(reconnect, mode);
        }
    } handler;
    handler.useDatabase();
    struct Case
    {
        const char* name;
        int16_t answer;
        bool translated;
        int32_t rows;
    };
    const Case cases[] = {
        {"kept", 0, true, 1},
        {"refused", 75, false, 1},
        {"lost", XDM::XDM_CAT_COMMIT_FAILED, false, 1},
        {"again", 0, true, 2},
    };
    for (const Case& c : cases)
    {
        char payload[16];
        name(payload, c.name);
        int32_t id = 0x1000579 + 7 * (kProvider + 3);
        EXPECT_EQ(handler.processMessage("XdmModel1", id, payload, 16), 0) << c.name;
        EXPECT_EQ(cTranslatingModel::s_lastTranslation, &handler.getTranslationServer()) << c.name;
        cTranslatingModel::s_lastTranslation = nullptr;
        int32_t type = 0;
        std::vector<unsigned char> body;
        ASSERT_TRUE(receive(type, body)) << c.name;
        XdmAck_t ack;
        ASSERT_TRUE(ack.set(body.data(), static_cast<int>(body.size()))) << c.name;
        EXPECT_EQ(ack.m_returnCode, c.answer) << c.name;
        EXPECT_EQ(translated(c.name) > 0, c.translated) << c.name;
        EXPECT_FALSE(XLA::xlaCommandWriting()) << c.name << ": the command's transaction is ended";
        EXPECT_EQ(committedRows(), c.rows) << c.name;
    }
    XLA::xlaSetDbPath("");
}

namespace
{
// Notes, when it is answered, what a reader on another connection sees:
// the committed provider rows and the translation of its name, and whether
// the command's translation writes are still open.
class cWatchedModel : public cTranslatingModel
{
public:
    cWatchedModel(XDM::XdmDatabaseServer& database, std::function<int32_t()> rows)
        : cTranslatingModel(database), m_rows(std::move(rows))
    {
    }
    XdmCatalogEnum create(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database,
                          XDM::XdmTranslationServer* translation) override
    {
        const XdmCatalogEnum r = cTranslatingModel::create(platform, database, translation);
        if (std::strcmp(getName(), "held lost") == 0)
            database.getConnection()->injectFailures(DBSQLLAYER_CONNECTION_LOST, 1);
        return r;
    }
    XdmCatalogEnum reply(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database, const char* sender,
                         XdmCatalogEnum result, int16_t subCode) override;
    static inline int32_t s_rowsAtAnswer = -1;
    static inline bool s_translatedAtAnswer = false;
    static inline bool s_writingAtAnswer = true;

private:
    std::function<int32_t()> m_rows;
};

int32_t translated(const char* alias);

XdmCatalogEnum cWatchedModel::reply(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database,
                                    const char* sender, XdmCatalogEnum result, int16_t subCode)
{
    s_writingAtAnswer = XLA::xlaCommandWriting();
    // Another thread has connections of its own.
    const std::string alias = getName();
    std::thread reader([&] {
        s_rowsAtAnswer = m_rows();
        s_translatedAtAnswer = translated(alias.c_str()) > 0;
    });
    reader.join();
    return cTranslatingModel::reply(platform, database, sender, result, subCode);
}
} // namespace

TEST_F(XdmModelTest, ACommandIsAnsweredOnlyAfterItsCommitAndAFailedCommitIsAnsweredAsSuch)
{
    XLA::xlaSetDbPath(m_dir + "/data/translation.db");
    // "held" models leave their commit to the handler, as the registration
    // dispatcher's does.
    struct cHandler : XDM::XdmHandlerBase
    {
        XdmCatalogEnum createModel(XdmModel*& model, int32_t category) override
        {
            auto* made = category == kProvider ? new cWatchedModel(m_databaseServer, m_rows) : nullptr;
            if (made != nullptr)
                made->setNoCommit(m_held);
            model = made;
            return model != nullptr ? XDM_CAT_SUCCESS : XDM::XDM_CAT_NO_MODEL;
        }
        void useDatabase()
        {
            int reconnect = 1;
            short mode = 2;
            m_databaseServer.initialize(reconnect, mode);
        }
        std::function<int32_t()> m_rows;
        bool m_held = false;
    } handler;
    handler.m_rows = [this] { return committedRows(); };
    handler.useDatabase();
    struct Case
    {
        const char* name;
        int16_t answer;
        int32_t rowsAtAnswer;
        bool translated;
    };
    // "held lost" loses the connection after its insert: the handler's
    // commit, the only one, fails.
    const Case cases[] = {
        {"kept", 0, 1, true},
        {"held", 0, 2, true},
        {"held lost", XDM::XDM_CAT_COMMIT_FAILED, 2, false},
        {"refused", 75, 2, false},
        {"held again", 0, 3, true},
    };
    for (const Case& c : cases)
    {
        char payload[16];
        name(payload, c.name);
        handler.m_held = std::strncmp(c.name, "held", 4) == 0;
        cWatchedModel::s_rowsAtAnswer = -1;
        cWatchedModel::s_translatedAtAnswer = !c.translated;
        cWatchedModel::s_writingAtAnswer = true;
        int32_t id = 0x1000579 + 7 * (kProvider + 3);
        EXPECT_EQ(handler.processMessage("XdmModel1", id, payload, 16), 0) << c.name;
        int32_t type = 0;
        std::vector<unsigned char> body;
        ASSERT_TRUE(receive(type, body)) << c.name;
        XdmAck_t ack;
        ASSERT_TRUE(ack.set(body.data(), static_cast<int>(body.size()))) << c.name;
        EXPECT_EQ(ack.m_returnCode, c.answer) << c.name;
        if (c.answer == XDM::XDM_CAT_COMMIT_FAILED)
        {
            EXPECT_STREQ(ack.m_returnMessage, XDM::XdmCatalogList[static_cast<int>(XDM::XDM_CAT_COMMIT_FAILED)])
                << c.name;
        }
        EXPECT_FALSE(cWatchedModel::s_writingAtAnswer) << c.name << ": translation writes ended before the answer";
        EXPECT_EQ(cWatchedModel::s_rowsAtAnswer, c.rowsAtAnswer) << c.name << ": rows seen when answered";
        EXPECT_EQ(cWatchedModel::s_translatedAtAnswer, c.translated) << c.name << ": translation seen when answered";
        EXPECT_EQ(committedRows(), c.rowsAtAnswer) << c.name;
        EXPECT_EQ(translated(c.name) > 0, c.translated) << c.name;
    }
    XLA::xlaSetDbPath("");
}
