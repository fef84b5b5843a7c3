// The endpoint alias model over a real node: aliases unique whatever their
// case, more than six refused before any row, the 127-character limit, the
// port rule, the translation data found by any spelling, and removal of a
// list or of every alias of an endpoint.
#include "XdmContactFixture.h"
#include "XdmAlias.h"
#include "XdmEndpointAliasModel.h"
#include "XdmPropagateRecords.h"
#include "XdmTracing.h"
#include "XlaEpInfo.h"
#include "XlaZoneTbl.h"
#include "RssSubscriber.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using XDM::XdmEndpointAlias;

namespace
{
// Results the tests expect from refused commands, cast from their catalogue numbers; 4, 327 and
// 329 are cast where they are used.
constexpr XdmCatalogEnum kAlBadName = static_cast<XdmCatalogEnum>(33);
constexpr XdmCatalogEnum kAlExists = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kAlPortRefused = static_cast<XdmCatalogEnum>(302);
constexpr XdmCatalogEnum kAlTooMany = static_cast<XdmCatalogEnum>(325);
constexpr XdmCatalogEnum kAlIncomplete = static_cast<XdmCatalogEnum>(326);

// snprintf cuts a name that does not fit the field. The 128-letter name of the name rules test
// must pass through here whole, or the model would never see a name that is too long.
XdmAlias_t aliasOf(const std::string& name)
{
    XdmAlias_t a;
    std::snprintf(a.m_aliasName, sizeof a.m_aliasName, "%s", name.c_str());
    a.m_aliasType = 40;
    return a;
}

// Keeps a failed look-up (-1) apart from an alias that is not there (0), so a test that expects 0
// after a removal cannot pass because the look-up itself broke.
int32_t endpointOf(const char* text)
{
    XLA::XlaEpInfoReqMsg request;
    request.addAlias(text);
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(request, reply) != 1)
        return -1;
    return reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
}

// Each helper builds a record, runs its image through a new model and hands back the result, so
// tests compare three views: the result, the rows of ALIAS_T and what endpointOf finds in the
// translation data.
class XdmEndpointAliasModelTest : public XdmContactNodeTest
{
protected:
    // An endpoint in the database and in the translation data.
    void addTranslatedEndpoint(int32_t id, const char* name)
    {
        // The same id goes into the database and into the translation data; the tests rely on it
        // when they compare endpointOf with the id they gave.
        addEndpoint(id, name, 5);
        XLA::Endpoint endpoint;
        endpoint.m_epId = static_cast<uint32_t>(id);
        endpoint.m_data.m_accountAuth = 1;
        // The write has to stand between beginCommand and endCommand, whose true keeps it.
        // ASSERT_EQ can be used here because this helper returns void.
        m_translation.beginCommand();
        ASSERT_EQ(m_translation.create(m_platform, endpoint, name), XDM_CAT_SUCCESS);
        m_translation.endCommand(true);
    }
    XdmCatalogEnum create(int32_t nodeId, const std::vector<std::string>& names)
    {
        std::vector<XdmAlias_t> aliases;
        for (const std::string& n : names)
            aliases.push_back(aliasOf(n));
        // The record is always given ten elements, with the count telling how many are meant.
        // Seven names give seven filled and three default elements and the count 7, so the refusal
        // is left to the model. Callers must not pass more than ten names, as the resize would
        // drop the rest while the count still included them.
        aliases.resize(10);
        XdmCreateAlias_t record;
        record.set(nodeId, "", static_cast<int16_t>(names.size()), aliases.data(), 0);
        XdmEndpointAlias model;
        const XdmCatalogEnum result = run(model, XDM_COMMAND_CREATE, imageOf(record));
        // Copied into the fixture because the model, and the reply text with it, ends with this
        // function.
        m_reply = model.getReply();
        return result;
    }
    XdmCatalogEnum removeList(int32_t nodeId, const std::vector<std::string>& names)
    {
        std::vector<XdmAlias_t> aliases;
        for (const std::string& n : names)
            aliases.push_back(aliasOf(n));
        aliases.resize(10);
        XdmRemoveAlias_t record;
        // The alias id is 0, so the removal goes by node and list. An empty list gives the count
        // 0, which takes all aliases of the node.
        record.set(0, nodeId, "", static_cast<int16_t>(names.size()), aliases.data(), 0);
        XdmEndpointAlias model;
        const XdmCatalogEnum result = run(model, XDM_COMMAND_REMOVE, imageOf(record));
        m_reply = model.getReply();
        return result;
    }
    // Counts the whole table, whichever endpoint a row belongs to, so the expected numbers rest on
    // ALIAS_T being empty when a test starts.
    int32_t rows() { return count("select count(*) from ALIAS_T"); }
    // The reply of the last create or removeList; a test that runs a model itself reads that
    // model's reply instead.
    std::string m_reply;
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmEndpointAliasModelTest);

TEST_P(XdmEndpointAliasModelTest, AliasesReachTheTranslationDataFoundByAnySpelling)
{
    addTranslatedEndpoint(21, "alice");
    ASSERT_EQ(create(21, {"Alice@Example.COM", "2001", "bob@2001:DB8::5"}), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(count("select count(*) from ALIAS_T where ALIAS = 'Alice@Example.COM'"), 1)
        << "the stored alias keeps its case";
    EXPECT_EQ(endpointOf("alice@example.com"), 21);
    EXPECT_EQ(endpointOf("ALICE@EXAMPLE.COM"), 21);
    EXPECT_EQ(endpointOf("2001"), 21);
    // Stored without brackets and in capitals, asked for with brackets and in small letters: the
    // look-up has to match the address, not its spelling.
    EXPECT_EQ(endpointOf("bob@[2001:db8::5]"), 21);
}

// A partner node's alias change as its alias model builds it: the receiving
// model traces the record it took (catalogue 19 at level 4) and the aliases
// reach this node's translation data; a record one byte short is refused
// (4) and nothing is taken.
TEST_P(XdmEndpointAliasModelTest, APartnersAliasesAreTracedAsTakenAndReachTheTranslationData)
{
    addTranslatedEndpoint(31, "hal");
    XLA::AliasList aliases;
    XLA::Alias alias;
    std::strcpy(alias.m_text, "hal@example.net");
    alias.m_type = 40;
    aliases.add(alias);
    XDM::XdmPropagateAlias_t record;
    record.set(XDM_COMMAND_CREATE, 2, 31, aliases);
    const std::vector<unsigned char> image = imageOf(record);
    // The trace switch is static and so shared by all models of the process; it is turned off
    // again after the run so that later commands do not trace. The output is the return value, so
    // the command's result comes back through the reference.
    const auto traced = [&](const std::vector<unsigned char>& payload, XdmCatalogEnum& result) {
        XdmEndpointAlias model;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        result = run(model, XDM_COMMAND_PROPAGATE, payload);
        std::string out = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        return out;
    };
    // The number in the prefix is asked from the tracing class, so the test follows the flag's
    // value instead of fixing it.
    const std::string taken = "(" + std::to_string(XDM::XdmTracing::getDebugFlag(AUC_DEBUG_INFO)) +
                              "): XdmEndpointAlias::parsePropagate::";

    // The short record goes first: after the whole one the alias would already be found, and the 0
    // expected from endpointOf would prove nothing about the refusal.
    std::vector<unsigned char> cut = image;
    cut.pop_back();
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    std::string out = traced(cut, result);
    EXPECT_EQ(result, static_cast<XdmCatalogEnum>(4));
    EXPECT_EQ(out.find("Propagation record decoded"), std::string::npos) << "nothing taken: " << out;
    EXPECT_EQ(endpointOf("hal@example.net"), 0);

    out = traced(image, result);
    EXPECT_EQ(result, XDM_CAT_SUCCESS) << out;
    const std::size_t at = out.find(taken);
    ASSERT_NE(at, std::string::npos) << "taken, at level 4: " << out;
    // The search is held to the one trace line that starts at the prefix, so the same words on
    // another line do not count. If no newline follows, the huge length that results makes substr
    // stop at the end of the output.
    EXPECT_NE(out.substr(at, out.find('\n', at) - at).find("> Propagation record decoded"), std::string::npos) << out;
    EXPECT_EQ(endpointOf("hal@example.net"), 31);
}

TEST_P(XdmEndpointAliasModelTest, AnAliasIsUniqueWhateverItsCase)
{
    addTranslatedEndpoint(22, "bob");
    addTranslatedEndpoint(23, "carol");
    ASSERT_EQ(create(22, {"Bob@Example.com"}), XDM_CAT_SUCCESS) << m_reply;
    // Tried on another endpoint, which shows that uniqueness holds across endpoints. The row count
    // and the look-up below then show that the first owner keeps the alias.
    EXPECT_EQ(create(23, {"bob@EXAMPLE.COM"}), kAlExists);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(endpointOf("bob@example.com"), 22);
}

TEST_P(XdmEndpointAliasModelTest, MoreThanSixAreRefusedBeforeAnyRow)
{
    addTranslatedEndpoint(24, "dave");
    const std::vector<std::string> seven = {"a1", "a2", "a3", "a4", "a5", "a6", "a7"};
    EXPECT_EQ(create(24, seven), kAlTooMany);
    // Node 0 gives the same result as node 24, so the count is checked before the node is.
    EXPECT_EQ(create(0, seven), kAlTooMany) << "without a node as well";
    EXPECT_EQ(rows(), 0);
    ASSERT_EQ(create(24, {"b1", "b2", "b3"}), XDM_CAT_SUCCESS) << m_reply;
    // Neither three nor four is over the limit alone; 3 stored + 4 new = 7 is. The row count after
    // it shows that none of the four was added.
    EXPECT_EQ(create(24, {"c1", "c2", "c3", "c4"}), kAlTooMany) << "three stored and four new";
    EXPECT_EQ(rows(), 3);
    // A removal list has the same limit, again reported without a node.
    EXPECT_EQ(removeList(0, seven), kAlTooMany);
}

TEST_P(XdmEndpointAliasModelTest, NameRulesOfACreate)
{
    addTranslatedEndpoint(25, "erin");
    // One character over the limit; the 127 letters at the end of this test are the longest name
    // taken. The row count is checked before that create, since it adds a row.
    EXPECT_EQ(create(25, {std::string(128, 'h')}), kAlBadName) << "the translation data keep 127 characters";
    EXPECT_EQ(create(25, {"erin@10.0.0.1:5060"}), kAlPortRefused) << "no port without central SBC support";
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(create(25, {std::string(127, 'h')}), XDM_CAT_SUCCESS) << m_reply;
}

TEST_P(XdmEndpointAliasModelTest, RemoveByNodeTakesEveryAliasAndAListMatchesAnyCase)
{
    addTranslatedEndpoint(26, "frank");
    ASSERT_EQ(create(26, {"Frank@Example.com", "3001", "3002"}), XDM_CAT_SUCCESS) << m_reply;
    // The spelling differs from the stored one in case alone, and one of the three aliases goes.
    ASSERT_EQ(removeList(26, {"FRANK@EXAMPLE.COM"}), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(endpointOf("frank@example.com"), 0);
    EXPECT_EQ(removeList(26, {"9999"}), kAlIncomplete) << "an alias the node does not have";
    EXPECT_EQ(rows(), 2);
    // No names at all: the count 0 turns the list removal into one of everything the node still
    // has, here 3001 and 3002.
    ASSERT_EQ(removeList(26, {}), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(endpointOf("3001"), 0);
    EXPECT_EQ(endpointOf("3002"), 0);
}

TEST_P(XdmEndpointAliasModelTest, AnAliasASubscriberProfileRefersToStays)
{
    addTranslatedEndpoint(29, "kate");
    ASSERT_EQ(create(29, {"6001", "6002"}), XDM_CAT_SUCCESS) << m_reply;
    // The database gives out the alias id, so it is read back for the profile rows and the remove
    // by id. Without a real id the references below would point at nothing, hence the assertion.
    const int32_t referred = count("select ALIAS_ID from ALIAS_T where ALIAS = '6001'");
    ASSERT_GT(referred, 0);
    // The profiles name the alias in their own column of the node's schema.
    execute("insert into SUBSCRIBER_PROFILE_T (SUBSCRIBER_ID, SUBSCRIBER_INDEX, PROFILE_TYPE, ALPHANUM_SIPURI_ID)"
            " values ('p1', 81, 2, " + std::to_string(referred) + "), ('p2', 82, 2, " + std::to_string(referred) + ")");
    struct Case
    {
        XdmCommandCategoryEnum command;
        int32_t aliasId;
        int32_t references;
    };
    // The two profiles p1 and p2 give 2 for the referred alias; the id after it is named by no
    // profile and gives 0. A query gives 0 for the very alias that has two, so references are
    // counted for a remove but not for a query.
    for (const Case& c : {Case{XDM_COMMAND_REMOVE, referred, 2}, Case{XDM_COMMAND_REMOVE, referred + 1, 0},
                          Case{XDM_COMMAND_QUERY, referred, 0}})
    {
        XdmEndpointAlias model;
        model.setCommandType(c.command);
        XdmAliasRef_t references;
        // Set to 99 so that an expected 0 must have been written by countReferences.
        references.m_references = 99;
        EXPECT_EQ(model.countReferences(m_platform, m_database, c.aliasId, references), XDM_CAT_SUCCESS);
        EXPECT_EQ(references.m_references, c.references) << c.command << " " << c.aliasId;
    }
    // A remove by id ends with 327 and the alias stays, in both places.
    std::vector<XdmAlias_t> none(10);
    XdmRemoveAlias_t single;
    // The alias id comes first, with node 0 and no list: this is the removal of one alias by its
    // id.
    single.set(referred, 0, "", 0, none.data(), 0);
    XdmEndpointAlias model;
    EXPECT_EQ(run(model, XDM_COMMAND_REMOVE, imageOf(single)), static_cast<XdmCatalogEnum>(327));
    // The reply is the remove's reference text, naming both models.
    EXPECT_STREQ(model.getReply(), "endpoint alias cannot be removed: referred to by subscriber profile");
    // A list remove skips it and ends with 326, its reply the reference's.
    EXPECT_EQ(removeList(29, {"6001", "6002"}), kAlIncomplete);
    EXPECT_EQ(m_reply, "endpoint alias cannot be removed: referred to by subscriber profile");
    // No profile refers to 6002, yet it stays as well: one alias that cannot go undoes the whole
    // list, in the table and in the translation data.
    EXPECT_EQ(rows(), 2) << "a command not kept removes nothing";
    EXPECT_EQ(endpointOf("6001"), 29);
    EXPECT_EQ(endpointOf("6002"), 29);
}

// The rule is a static function that needs neither node nor database, so this is a plain test
// outside the fixture.
TEST(XdmEndpointAliasRules, EndpointTypesAndAliasTypes)
{
    EXPECT_TRUE(XdmEndpointAlias::validateEndpoint(3, 40, 2));
    // The third argument decides what -1 means as second one: with 2 the pair 3, -1 is refused,
    // with 1 it is accepted.
    EXPECT_FALSE(XdmEndpointAlias::validateEndpoint(3, -1, 2));
    EXPECT_TRUE(XdmEndpointAlias::validateEndpoint(3, -1, 1));
    EXPECT_FALSE(XdmEndpointAlias::validateEndpoint(0, 40, 2));
    EXPECT_TRUE(XdmEndpointAlias::validateEndpoint(-1, 40, 1));
    EXPECT_TRUE(XdmEndpointAlias::validateEndpoint(1, 7, 2));
}

TEST_P(XdmEndpointAliasModelTest, AliasChangesOfASubscriberMoveItsSequenceId)
{
    addTranslatedEndpoint(27, "ivy");
    // Ties the endpoint to subscriber index 70, whose sequence ids are set next. Both must be in
    // place before the alias commands, which move the id through this link.
    execute("update ENDPOINT_T set PROFILE_ID = 70 where EP_ID = 27");
    ASSERT_EQ(RSS::SubSvcTblModifier::setSequenceIds(70, 5, 9), RSS::RSS_OK);
    ASSERT_EQ(create(27, {"5001"}), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(removeList(27, {"5001"}), XDM_CAT_SUCCESS) << m_reply;
    RSS::SubscriberSvc record;
    record.m_SubscriberIndex = 70;
    uint32_t subscriber = 0;
    uint32_t sip = 0;
    ASSERT_EQ(RSS::SubSvcTblModifier::getSequenceIds(record, subscriber, sip), RSS::RSS_OK);
    // Started at 5, the create makes it 6 and the remove 7, one step for each command. The second
    // id stays at 9, as alias changes do not touch it.
    EXPECT_EQ(subscriber, 7u);
    EXPECT_EQ(sip, 9u);
}

TEST_P(XdmEndpointAliasModelTest, TheFirstRecordsCustomerMustExistBeforeAnyRow)
{
    addTranslatedEndpoint(28, "jack");
    // Built by hand because the create helper has no way to set a customer. Customer 99, which
    // this test does not set up, stands in the first alias alone.
    std::vector<XdmAlias_t> aliases = {aliasOf("6001"), aliasOf("6002")};
    aliases[0].m_customerId = 99;
    aliases.resize(10);
    XdmCreateAlias_t record;
    record.set(28, "", 2, aliases.data(), 0);
    XdmEndpointAlias model;
    EXPECT_EQ(run(model, XDM_COMMAND_CREATE, imageOf(record)), static_cast<XdmCatalogEnum>(329));
    // The second alias names no such customer, but it is not stored either: the check ends the
    // command before the first insert.
    EXPECT_EQ(rows(), 0);
}
