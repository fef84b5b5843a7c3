// Operator ENUMs provisioned by commands over a node database and the real
// translation file: a zone and the ENUM server that answers it; address
// literals refused; the default one never renamed or removed; one that a
// route names kept; a partner's copy changes only the translation data.
#include "XdmCatalogMatch.h"
#include "XdmEnum.h"
#include "XdmOperatorEnumModel.h"
#include "XdmPropagateCodes.h"
#include "XdmRoutingFixture.h"
#include "XlaServiceTbl.h"
#include "XdmTracing.h"

#include <cstring>
#include <functional>
#include <string>

using namespace routingtest;

namespace operatorenums
{
namespace
{
// Runs operator ENUM commands through the model and checks three things after them: the result
// code, the database row and the translation row. The fixture commits two ENUM servers first,
// because an operator ENUM refers to its server by name and the translation row holds that
// server's id. Most commands go as a byte image through run, which leaves the reply text in
// m_reply. Queries, counts and the sending side of a copy use a model object directly, since their
// rows, reply or translation row are read from that object afterwards. Database and translation
// rows are tied together by the id that idOf reads and translated looks up.
XdmCatalogEnum cat(int n) { return static_cast<XdmCatalogEnum>(n); }

class XdmOperatorEnumModelTest : public cRoutingTest
{
protected:
    // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
    // again here before the database is touched.
    void SetUp() override
    {
        cRoutingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The ids 4 and 5 are fixed because the tests compare them with m_enumServerId: dns1 must
        // translate to 4 and dns2 to 5.
        sql("insert into ENUM_SERVER_T(ENUM_SERVER_INDEX, ENUM_SERVER_NAME, ENUM_SERVER_PRIM_IP, ENUM_SERVER_SEC_IP,"
            " ENUM_SERVER_CACHE_SIZE) values(4, 'dns1', '10.0.0.1', '', 100)");
        sql("insert into ENUM_SERVER_T(ENUM_SERVER_INDEX, ENUM_SERVER_NAME, ENUM_SERVER_PRIM_IP, ENUM_SERVER_SEC_IP,"
            " ENUM_SERVER_CACHE_SIZE) values(5, 'dns2', '10.0.0.2', '', 100)");
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    }
    // The server defaults to dns1, so a record built without one translates to server id 4. In a
    // modify, "_" in the zone or server leaves that value as stored.
    static XdmOperatorEnum_t entry(const char* name, const char* zone, const char* server = "dns1")
    {
        XdmOperatorEnum_t e;
        std::snprintf(e.m_name, sizeof e.m_name, "%s", name);
        std::snprintf(e.m_tier0Zone, sizeof e.m_tier0Zone, "%s", zone);
        std::snprintf(e.m_serverName, sizeof e.m_serverName, "%s", server);
        return e;
    }
    static XdmOperatorEnumId_t key(const char* name)
    {
        XdmOperatorEnumId_t k;
        std::snprintf(k.m_name, sizeof k.m_name, "%s", name);
        return k;
    }
    // Uses count to read a single number, here the id rather than a row count. The name goes into
    // the statement as written, so it must hold no quote.
    int32_t idOf(const char* name)
    {
        return count(std::string("select OPERATOR_ENUM_INDEX from OPERATOR_ENUM_T where OPERATOR_ENUM_NAME = '") +
                     name + "'");
    }
    // Clears the row before the lookup, so that nothing from an earlier call can pass for a fresh
    // answer. Only the id selects the row; false means the lookup gave a non-zero result.
    static bool translated(int32_t id, XLA::XlaTblEnumData& row)
    {
        row = XLA::XlaTblEnumData{};
        row.m_id = id;
        return XLA::XlaEnumTblModifier::getEnum(row) == 0;
    }
    int32_t rows() { return count("select count(*) from OPERATOR_ENUM_T"); }
};
DAL_ON_BOTH_ENGINES(XdmOperatorEnumModelTest);

TEST_P(XdmOperatorEnumModelTest, CreateModifyRemoveFollowInTheTranslationData)
{
    ASSERT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_CREATE, imageOf(entry("carrierA", "e164.example.com"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t id = idOf("carrierA");
    XLA::XlaTblEnumData row;
    ASSERT_TRUE(translated(id, row));
    EXPECT_STREQ(row.m_tier0Zone, "e164.example.com");
    EXPECT_EQ(row.m_enumServerId, 4);
    // The second create differs in its zone and is still refused, so the name alone makes a
    // duplicate.
    EXPECT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_CREATE, imageOf(entry("carrierA", "e164.example.org"))), cat(965));

    // A new server by the update flag; the zone left as stored; a rename.
    XdmModifyOperatorEnum_t change;
    // The cast assigns only the base part of the modify record, leaving its flags and new name to
    // be set separately. The name here is the current one, by which the row is found.
    static_cast<XdmOperatorEnum_t&>(change) = entry("carrierA", "_", "dns2");
    // Only the server is flagged, yet the row is also renamed below: the rename follows from
    // m_newName and needs no flag of its own.
    change.m_updateFlags = XDM::XdmOperatorEnum::UPDATE_SERVER;
    std::strcpy(change.m_newName, "carrierB");
    ASSERT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    // A rename keeps the id. The translation row and a route's reference both go by id, so they
    // stay valid under the new name.
    EXPECT_EQ(idOf("carrierB"), id);
    ASSERT_TRUE(translated(id, row));
    EXPECT_EQ(row.m_enumServerId, 5);
    EXPECT_STREQ(row.m_tier0Zone, "e164.example.com");

    // Queries by name pattern and zone; the count by zone.
    XdmQueryOperatorEnum_t q;
    std::strcpy(q.m_criteria.m_name, "carrier%");
    XDM::XdmOperatorEnum model;
    const std::vector<unsigned char> image = imageOf(q);
    // Called on a local model instead of through run, because the rows found stay in the model and
    // are read from it below.
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS);
    ASSERT_EQ(model.sizeQuery(), 1);
    EXPECT_STREQ(static_cast<XdmOperatorEnum_t*>(model.firstQuery())->m_serverName, "dns2");

    // In a name or zone pattern '_' is a plain character, by id or by name.
    auto found = [&](const char* name, const char* zone, int16_t sortType) {
        // Each call builds a new criteria record and a new model, so no rows or criteria carry
        // over between patterns.
        XdmQueryOperatorEnum_t p;
        std::snprintf(p.m_criteria.m_name, sizeof p.m_criteria.m_name, "%s", name);
        std::snprintf(p.m_criteria.m_tier0Zone, sizeof p.m_criteria.m_tier0Zone, "%s", zone);
        p.m_sortType = sortType;
        XDM::XdmOperatorEnum m;
        const std::vector<unsigned char> bytes = imageOf(p);
        // The result is left unchecked here because a list without a match answers a code other
        // than success; the number of rows is what matters.
        m.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, bytes.data(),
                         static_cast<int32_t>(bytes.size()), XDM_COMMAND_QUERY);
        return m.sizeQuery();
    };
    // Were '_' a wildcard, "carrie_%" would match carrierB and "e16_.%" would match
    // e164.example.com, giving 1. The 0 shows that it is matched literally, while '%' still works
    // as a wildcard.
    for (const int16_t sortType : {0, 1})
    {
        EXPECT_EQ(found("carrierB", "", sortType), 1) << sortType;
        EXPECT_EQ(found("carrier%", "e164.%", sortType), 1) << sortType;
        EXPECT_EQ(found("carrie_%", "", sortType), 0) << sortType;
        EXPECT_EQ(found("", "e16_.%", sortType), 0) << sortType;
    }
    // The restriction is parsed first and then counted by the same model, which keeps it between
    // the two calls. Starting n at -1 tells a count of 0 from one never set. The checks are EXPECT
    // because ASSERT cannot be used in a lambda that returns a value.
    auto zoneCount = [&](const char* zone) {
        XdmCount_t c;
        std::snprintf(c.m_restrictionName, sizeof c.m_restrictionName, "%s", zone);
        XDM::XdmOperatorEnum m;
        const std::vector<unsigned char> bytes = imageOf(c);
        int32_t n = -1;
        EXPECT_EQ(m.parseCount(bytes.data(), static_cast<int32_t>(bytes.size())), XDM_CAT_SUCCESS);
        EXPECT_EQ(m.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
        return n;
    };
    EXPECT_EQ(zoneCount("e164.%"), 1);
    EXPECT_EQ(zoneCount("e16_.%"), 0);

    // Named by a route: kept; then removed.
    sql("insert into E164_ROUTE_T(UNIQUE_ID, ROUTE_ID, DEST_ID, REFERENCE_TYPE, REFERENCE_UNIQUE_ID) values(900, 1, 1,"
        " 7, " + std::to_string(id) + ")");
    // Committed before the remove is tried, so that a rollback after the refused command cannot
    // take the route row with it.
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // The refusal is traced with its reply.
    XDM::XdmTracing::setInspect(true);
    // Capture must end and tracing be switched off before the results are judged. The remove is
    // checked with EXPECT, which does not return early and leave either one on for later tests.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_REMOVE, imageOf(key("carrierB"))), cat(1057));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_TRUE(xdmIsCatalogText(m_reply, 1057)) << m_reply;
    EXPECT_NE(traced.find("XdmOperatorEnum::parentReferences"), std::string::npos) << traced;
    EXPECT_NE(traced.find(m_reply), std::string::npos) << traced;
    // The refused remove must leave the translation row in place as well, or calls on that route
    // would lose their ENUM.
    EXPECT_TRUE(translated(id, row));
    sql("delete from E164_ROUTE_T where UNIQUE_ID = 900");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // The same command now succeeds with only the route row gone, so it was the reference that
    // held the ENUM.
    ASSERT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_REMOVE, imageOf(key("carrierB"))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(translated(id, row));
    EXPECT_EQ(rows(), 0);
    // A name no longer stored gives its own code, 956, and not a silent success.
    EXPECT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_REMOVE, imageOf(key("carrierB"))), cat(956));
}

// Query types 1 to 3 answer one row: type 2 the next one in the sort
// order, above or below the name given; type 0 every match.
TEST_P(XdmOperatorEnumModelTest, QueryTypesReadOneRowOrAll)
{
    for (const char* name : {"carrierA", "carrierB", "carrierC"})
        ASSERT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_CREATE, imageOf(entry(name, "e164.example.com"))),
                  XDM_CAT_SUCCESS)
            << m_reply;
    struct sCase
    {
        int16_t m_type;
        const char* m_name;
        // 0 goes up the sort order and 1 down: the next one from carrierA upwards is carrierB, and
        // so is the next one from carrierC downwards.
        int16_t m_direction;
        // The names in the order returned, each followed by a space, so one comparison checks both
        // the number of rows and their order.
        const char* m_answer;
        const char* m_idOf = nullptr;  // the operator ENUM whose id the query gives
    };
    // Without a name the id names the row, a next query's too.
    const sCase cases[] = {
        {0, "carrier%", 0, "carrierA carrierB carrierC "},
        {2, "carrierA", 0, "carrierB "},
        {2, "carrierC", 1, "carrierB "},
        {1, "carrier%", 0, "carrierA "},
        {3, "", 0, "carrierA "},
        {2, "", 0, "carrierB ", "carrierB"},
        {1, "", 0, "carrierC ", "carrierC"},
    };
    for (const sCase& c : cases)
    {
        XdmQueryOperatorEnum_t q;
        q.m_queryType = c.m_type;
        q.m_sortType = 1;
        q.m_sortDirection = c.m_direction;
        std::snprintf(q.m_criteria.m_name, sizeof q.m_criteria.m_name, "%s", c.m_name);
        // With the name empty, a type 2 query answers the very row whose id is given: carrierB's
        // id gives carrierB, whereas the name carrierA gives the one after it.
        if (c.m_idOf != nullptr)
            q.m_criteria.m_id = idOf(c.m_idOf);
        XDM::XdmOperatorEnum model;
        const std::vector<unsigned char> image = imageOf(q);
        ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  XDM_CAT_SUCCESS)
            << c.m_type << " " << c.m_name;
        std::string answer;
        // nextQuery continues from firstQuery and returns null after the last row, so a query
        // without rows leaves the answer empty.
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            answer += std::string(static_cast<XdmOperatorEnum_t*>(b)->m_name) + " ";
        EXPECT_EQ(answer, c.m_answer) << "type " << c.m_type << " " << c.m_name;
    }
}

TEST_P(XdmOperatorEnumModelTest, RefusalsWriteNothing)
{
    struct sCase
    {
        const char* m_what;
        XdmOperatorEnum_t m_record;
        XdmCatalogEnum m_result;
        // Null where only the result code is checked.
        const char* m_reply;
    };
    XdmOperatorEnum_t withId = entry("carrierA", "e164.example.com");
    // A create must come without an id. Name, zone and server are all valid here, so the id alone
    // causes the refusal.
    withId.m_id = 5;
    const sCase cases[] = {
        {"IPv4 zone", entry("carrierA", "10.1.1.1"), cat(960), "tier0Zone 10.1.1.1 is invalid. IPV4 is not allowed"},
        {"IPv6 zone", entry("carrierA", "2001:db8::1"), cat(960), "tier0Zone 2001:db8::1 is invalid. IPV6 is not allowed"},
        {"empty zone", entry("carrierA", ""), cat(960), "tier0Zone  is invalid"},
        {"an id", withId, cat(958), nullptr},
        {"no name", entry("", "e164.example.com"), cat(959), nullptr},
        {"unknown server", entry("carrierA", "e164.example.com", "dns9"), XDM_CAT_BAD_RECORD_SIZE, nullptr},
    };
    // The cases can share the name carrierA because none of them is stored; a row left by one
    // would turn the next into a duplicate. The reply for the empty zone has two spaces because
    // the zone is printed between them.
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_CREATE, imageOf(c.m_record)), c.m_result) << c.m_what;
        if (c.m_reply != nullptr)
        {
            EXPECT_EQ(m_reply, c.m_reply) << c.m_what;
        }
        EXPECT_EQ(rows(), 0) << c.m_what;
    }
    // The default one is neither renamed nor removed.
    sql("insert into OPERATOR_ENUM_T(OPERATOR_ENUM_INDEX, OPERATOR_ENUM_NAME, OPERATOR_ENUM_TIER0_ZONE_NAME,"
        " ENUM_SERVER_INDEX, IS_DEFAULT) values(1, 'public', 'e164.arpa', 4, 1)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmModifyOperatorEnum_t rename;
    // Zone and server are both "_", so the new name is the only change asked for and the refusal
    // can only come from the rename.
    static_cast<XdmOperatorEnum_t&>(rename) = entry("public", "_", "_");
    std::strcpy(rename.m_newName, "private");
    EXPECT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_MODIFY, imageOf(rename)), cat(1280));
    EXPECT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_REMOVE, imageOf(key("public"))), cat(1281));
    // Still found under its old name with id 1, so neither refused command touched the row.
    EXPECT_EQ(idOf("public"), 1);
    // Nothing to change: nothing written.
    std::strcpy(rename.m_newName, "public");
    // A new name equal to the current one does not count as a rename, so even the default ENUM
    // accepts it.
    EXPECT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_MODIFY, imageOf(rename)), XDM_CAT_SUCCESS) << m_reply;
}

// A query answers the database server's result: a list that finds nothing
// 1026, a query of one row (one, next, first) that finds none 0; a count
// that cannot be taken answers 1026 with a count of 0 and its count reply.
TEST_P(XdmOperatorEnumModelTest, AQueryOrCountAnswersTheDatabasesResult)
{
    ASSERT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_CREATE, imageOf(entry("carrierA", "e164.example.com"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    struct sCase
    {
        int16_t m_type;
        const char* m_name;
        const char* m_zone;
        XdmCatalogEnum m_result;
        int32_t m_rows;
    };
    const sCase cases[] = {
        {0, "carrier%", "", XDM_CAT_SUCCESS, 1},
        {0, "nobody", "", XDM_CAT_NOT_FOUND, 0},
        {0, "", "e164.nowhere.net", XDM_CAT_NOT_FOUND, 0},
        {1, "nobody", "", XDM_CAT_SUCCESS, 0},
        {2, "carrierA", "", XDM_CAT_SUCCESS, 0},
        {3, "", "e164.nowhere.net", XDM_CAT_SUCCESS, 0},
    };
    // The type 2 case starts from carrierA, the only row, so nothing follows it and the answer is
    // success with no rows. For one-row queries a caller must therefore look at sizeQuery, since
    // the result does not tell found from not found.
    for (const sCase& c : cases)
    {
        XdmQueryOperatorEnum_t q;
        q.m_queryType = c.m_type;
        q.m_sortType = 1;
        std::snprintf(q.m_criteria.m_name, sizeof q.m_criteria.m_name, "%s", c.m_name);
        std::snprintf(q.m_criteria.m_tier0Zone, sizeof q.m_criteria.m_tier0Zone, "%s", c.m_zone);
        XDM::XdmOperatorEnum model;
        const std::vector<unsigned char> image = imageOf(q);
        EXPECT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  c.m_result)
            << "type " << c.m_type << " " << c.m_name << c.m_zone;
        EXPECT_EQ(model.sizeQuery(), c.m_rows) << "type " << c.m_type << " " << c.m_name << c.m_zone;
    }

    // Without the table the count statement itself fails, which is a different case from a count
    // that finds nothing.
    sql("drop table OPERATOR_ENUM_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // The empty zone counts without a restriction and the other one with a pattern, so both forms
    // are seen to fail alike.
    for (const char* zone : {"", "e164.%"})
    {
        XdmCount_t c;
        std::snprintf(c.m_restrictionName, sizeof c.m_restrictionName, "%s", zone);
        const std::vector<unsigned char> bytes = imageOf(c);
        XDM::XdmOperatorEnum model;
        ASSERT_EQ(model.parseCount(bytes.data(), static_cast<int32_t>(bytes.size())), XDM_CAT_SUCCESS);
        // Starts at -1 so that the 0 below shows countList setting the count even when it fails.
        int32_t n = -1;
        EXPECT_EQ(model.countList(m_platform, m_database, n), XDM_CAT_NOT_FOUND) << zone;
        EXPECT_EQ(n, 0) << zone;
        EXPECT_TRUE(xdmIsCatalogText(model.getReply(), 59)) << zone << ": " << model.getReply();
        // Ends the failed attempt with a failure code, so that the second zone does not start
        // inside the transaction the first one broke.
        m_database.commit(m_platform, XDM_CAT_FAILURE);
    }
}

TEST_P(XdmOperatorEnumModelTest, PartnerCopyChangesOnlyTheTranslationData)
{
    // Id 70 belongs to no database row, so what is found under it later can only have come from
    // the copy.
    XLA::XlaTblEnumData row;
    row.m_id = 70;
    std::strcpy(row.m_tier0Zone, "e164.partner.net");
    row.m_enumServerId = 4;
    XDM::XdmPropagateOperatorEnum_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, row, 0);
    ASSERT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS) << m_reply;
    XLA::XlaTblEnumData stored;
    ASSERT_TRUE(translated(70, stored));
    EXPECT_STREQ(stored.m_tier0Zone, "e164.partner.net");
    // The copy was applied to the translation data without adding a database row.
    EXPECT_EQ(rows(), 0);
    std::vector<unsigned char> image = imageOf(copy);
    // One byte short: the image is refused for its size.
    image.pop_back();
    EXPECT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_PROPAGATE, image), XDM_CAT_BAD_RECORD_SIZE);

    // A modify of the ENUM server alone, sent on as the sender's command
    // builds its copy, reaches a partner that still holds the row as it was:
    // the new server, the zone as stored.
    ASSERT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_CREATE, imageOf(entry("carrierA", "e164.example.com"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t id = idOf("carrierA");
    // Keeps the translation row with server 4 as a partner would still hold it. Sender and partner
    // share one set of translation data in this test, so the old state has to be put back by hand.
    XLA::XlaTblEnumData before;
    ASSERT_TRUE(translated(id, before));
    XdmModifyOperatorEnum_t change;
    static_cast<XdmOperatorEnum_t&>(change) = entry("carrierA", "_", "dns2");
    change.m_updateFlags = XDM::XdmOperatorEnum::UPDATE_SERVER;
    const std::vector<unsigned char> modifyImage = imageOf(change);
    XDM::XdmOperatorEnum sender;
    // The modify is called directly to keep the sender object, whose translation row is needed for
    // the copy, so the begin and end around the translation change are made here.
    m_translation.beginCommand();
    ASSERT_EQ(sender.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, modifyImage.data(),
                                    static_cast<int32_t>(modifyImage.size()), XDM_COMMAND_MODIFY),
              XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    // Undoes the sender's change in the translation data only. Without this the row would already
    // hold server 5 and the copy would prove nothing.
    ASSERT_EQ(XLA::XlaEnumTblModifier::updateEnum(before, 0), 0);
    // The copy carries the row the sender's modify built together with its update flag, so the
    // receiver knows that the server is the part that changed.
    copy.set(XDM_COMMAND_MODIFY, 1, sender.getTranslationRow(), XDM::XdmOperatorEnum::UPDATE_SERVER);
    ASSERT_EQ(run<XDM::XdmOperatorEnum>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_TRUE(translated(id, stored));
    // Server 4 became 5 through the copy, and the zone, not flagged, kept its stored value instead
    // of becoming "_" or empty.
    EXPECT_EQ(stored.m_enumServerId, 5);
    EXPECT_STREQ(stored.m_tier0Zone, "e164.example.com");
}
} // namespace
} // namespace operatorenums
