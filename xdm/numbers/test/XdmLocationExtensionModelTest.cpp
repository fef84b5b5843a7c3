// Private-numbering location extensions provisioned by commands over a node
// database and the translation data: the prefix, length, E.164 prefix,
// destination and subscriber rules, create in private plans with their
// location code, a modify that keeps what it is not given, remove, and a
// partner's copy that changes only the translation data.
#include "XdmCatalogMatch.h"
#include "XdmCatalog.h"
#include "XdmLocationCode.h"
#include "XdmLocationCodeModel.h"
#include "XdmLocationExtensionModel.h"
#include "XdmOfficeCode.h"
#include "XdmOfficeCodeModel.h"
#include "XdmPropagateCodes.h"
#include "XdmRoutingFixture.h"
#include "XdmTracing.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using namespace routingtest;

namespace locationextensions
{
namespace
{
// Management destination types (translation value + 2).
constexpr int16_t kMgmtEndpoint = 6;
// The four real types follow the +2 rule, so an endpoint given as 6 reads back as 4 and a vacant
// destination given as 13 reads back as 11.
constexpr int16_t kMgmtService = 7;
constexpr int16_t kMgmtVacant = 13;
constexpr int16_t kMgmtHomeDn = 14;
// Outside the +2 rule: a create with it is refused with 765, a modify keeps the stored
// destination, and a query or count is not narrowed by destination.
constexpr int16_t kMgmtNotGiven = 0;

// Fixture of the tests below, which run on both database engines. It starts from location code 77
// and office code 0201, both created through their own models' commands, so the extension rules
// have real rows to look up.
class XdmLocationExtensionModelTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        // The base class may skip or fail, and its macros return from its own SetUp alone. Without
        // this check the commands below would run on a fixture that is not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        XdmLocationCode_t location;
        location.set(0, "77", 0, "NP1", 2, 0, 0, 0, 0);
        ASSERT_EQ(run<XDM::XdmLocationCode>(XDM_COMMAND_CREATE, imageOf(location)), XDM_CAT_SUCCESS) << m_reply;
        XdmOfficeCode_t office;
        std::strcpy(office.m_code, "0201");
        office.m_countryCodeLength = 0;
        office.m_areaCodeLength = 2;
        office.m_attributes = 0;
        ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(office)), XDM_CAT_SUCCESS) << m_reply;
        // Plan 9999 serves two tests: a create in it is refused with 760, and the walk over the
        // plans must list it with a count of 0. Rows of this table are otherwise written by SQL
        // where a test needs another plan.
        sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(9999, 101, 'CARRIER')");
    }
    // Builds the record that create and modify share. Location code and plan go in by name with
    // the numbers beside them left 0. The defaults name a valid pair, so a case spells out just
    // the field it is about.
    static XdmLocationExtension_t extension(const char* prefix, int16_t length, int16_t type, int32_t id,
                                            const char* name, const char* e164 = "", const char* location = "77",
                                            const char* plan = "NP1")
    {
        XdmLocationExtension_t e;
        e.set(0, prefix, length, 0, location, 0, plan, 0, "", e164, id, name, type, 0);
        return e;
    }
    // "length/location/destType:destId/e164/attributes" of the translation
    // row, or "none".
    static std::string translated(const char* prefix)
    {
        // Reads the translation data and not the database, and looks in plan 1 alone. An extension
        // created in NP2 cannot be checked through this function.
        XLA::XlaTblPNPCode row;
        row.m_npid = 1;
        std::snprintf(row.m_code, sizeof row.m_code, "%s", prefix);
        if (XLA::XlaPNPCodeTblModifier::getPNPCode(row) != 0)
            return "none";
        // For an endpoint 301 of length 4 this gives "4/<location id>/4:301//0". The gap between
        // the last two slashes is an E.164 prefix that was not given.
        return std::to_string(row.m_length) + "/" + std::to_string(row.m_locationId) + "/" +
               std::to_string(row.m_destType) + ":" + std::to_string(row.m_destId) + "/" + row.m_extension + "/" +
               std::to_string(row.m_attributes);
    }
    // Counts over all plans in the node database. Together with translated() it shows whether the
    // two stores moved together or apart.
    int32_t rows() { return count("select count(*) from PNP_LOCATION_EXTENSION_T"); }
    // The id is assigned at create, so expected strings are built from the stored value and not
    // from a fixed number.
    int32_t locationId() { return count("select LOC_ID from PNP_LOCATION_CODE_T where LOC_CODE = '77'"); }
};
DAL_ON_BOTH_ENGINES(XdmLocationExtensionModelTest);

// Runs one create per rule and compares both the result and the number of stored rows, so a
// refusal that still leaves a row behind is caught at the case that caused it.
TEST_P(XdmLocationExtensionModelTest, RulesRefuseBeforeAnythingIsWritten)
{
    struct sCase
    {
        const char* m_what;
        XdmLocationExtension_t m_record;
        XdmCatalogEnum m_result;
    };
    // The order matters: "the same prefix again" is a duplicate because the first case created
    // 123. Elsewhere the prefixes differ, so that 754 cannot hide the rule under test. The values
    // isolate one rule each: "12345678" has 8 digits but length 9, so the length rule is met and
    // the prefix limit answers 759, while prefix 130 with length 2 has 3 digits and answers 761.
    // Office 0201 accepts E.164 prefixes 0201 and 020155 but refuses 0301.
    const sCase cases[] = {
        {"an endpoint", extension("123", 4, kMgmtEndpoint, 301, ""), XDM_CAT_SUCCESS},
        {"a home DN range inside the office", extension("124", 4, kMgmtHomeDn, 0, "0201", "020155"), XDM_CAT_SUCCESS},
        {"a home DN range equal to the office", extension("125", 4, kMgmtHomeDn, 0, "0201", "0201"), XDM_CAT_SUCCESS},
        {"a home DN range outside the office", extension("126", 4, kMgmtHomeDn, 0, "0201", "0301"),
         static_cast<XdmCatalogEnum>(764)},
        {"a home DN range without E.164 prefix", extension("127", 4, kMgmtHomeDn, 0, "0201"),
         static_cast<XdmCatalogEnum>(764)},
        {"a home DN range of an unknown office", extension("128", 4, kMgmtHomeDn, 0, "0909", "0909"),
         static_cast<XdmCatalogEnum>(629)},
        {"no destination", extension("129", 4, kMgmtNotGiven, 0, ""), static_cast<XdmCatalogEnum>(765)},
        {"a length shorter than the prefix", extension("130", 2, kMgmtVacant, 0, ""), static_cast<XdmCatalogEnum>(761)},
        {"a prefix too long", extension("12345678", 9, kMgmtVacant, 0, ""), static_cast<XdmCatalogEnum>(759)},
        {"a prefix pattern", extension("13%", 4, kMgmtVacant, 0, ""), static_cast<XdmCatalogEnum>(759)},
        {"an E.164 prefix of letters", extension("131", 4, kMgmtVacant, 0, "", "12a"), static_cast<XdmCatalogEnum>(764)},
        {"no plan", extension("132", 4, kMgmtVacant, 0, "", "", "77", ""), static_cast<XdmCatalogEnum>(760)},
        {"a carrier plan", extension("133", 4, kMgmtVacant, 0, "", "", "", "CARRIER"),
         static_cast<XdmCatalogEnum>(760)},
        {"an unknown location code", extension("134", 4, kMgmtVacant, 0, "", "", "66"),
         static_cast<XdmCatalogEnum>(756)},
        {"an unknown endpoint", extension("135", 4, kMgmtEndpoint, 399, ""), static_cast<XdmCatalogEnum>(758)},
        {"the same prefix again", extension("123", 4, kMgmtVacant, 0, ""), static_cast<XdmCatalogEnum>(754)},
        {"a vacant without location code", extension("136", 5, kMgmtVacant, 0, "", "", ""), XDM_CAT_SUCCESS},
    };
    int32_t expected = 0;
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, imageOf(c.m_record)), c.m_result)
            << c.m_what << ": " << m_reply;
        // Grows by one per accepted case and stays put on a refusal. Prefixes 123, 124, 125 and
        // 136 are accepted, which makes four rows at the end.
        expected += c.m_result == XDM_CAT_SUCCESS ? 1 : 0;
        EXPECT_EQ(rows(), expected) << c.m_what;
    }
    const std::string location = std::to_string(locationId());
    // Management type 6 is stored as 4. Prefix 136 below was created without a location code and
    // shows location id 0, with its type 13 stored as 11.
    EXPECT_EQ(translated("123"), "4/" + location + "/4:301//0");
    EXPECT_EQ(translated("136"), "5/0/11:0//0");
    EXPECT_EQ(translated("126"), "none");
    // A subscriber profile goes only with an endpoint or a line.
    XdmLocationExtension_t withSubscriber = extension("137", 4, kMgmtService, 0, "");
    // The rest of the record is a service destination with valid prefix, length and plan, which
    // leaves the subscriber id as the reason for the 763.
    withSubscriber.m_subscriberId = 5;
    EXPECT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, imageOf(withSubscriber)),
              static_cast<XdmCatalogEnum>(763));
    std::vector<unsigned char> shortImage = imageOf(extension("138", 4, kMgmtVacant, 0, ""));
    // The record would be a valid vacant extension. With its last byte cut off, the size is the
    // one thing wrong, and the command answers with the record size code and not with a rule's
    // code.
    shortImage.pop_back();
    EXPECT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, shortImage), XDM_CAT_BAD_RECORD_SIZE);
}

// Walks one extension through create, three modifies and two removes. The steps build on each
// other: the length 6 and endpoint 302 set by the second modify are what the refused third one
// must leave in place.
TEST_P(XdmLocationExtensionModelTest, ModifyKeepsWhatItIsNotGivenAndRemoveTakesTheTranslationRow)
{
    ASSERT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, imageOf(extension("123", 4, kMgmtEndpoint, 301, ""))),
              XDM_CAT_SUCCESS)
        << m_reply;
    const std::string location = std::to_string(locationId());
    // Length -1, E.164 "_", location code "_", destination not given: all kept.
    XdmLocationExtension_t keep = extension("123", -1, kMgmtNotGiven, -1, "_", "_", "_");
    // extension() has no argument for the subscriber, so its "keep" value has to be set by hand on
    // the records meant to leave it alone.
    keep.m_subscriberId = -1;
    ASSERT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_MODIFY, imageOf(keep)), XDM_CAT_SUCCESS) << m_reply;
    // The row must equal the one from the create. A -1 or "_" taken literally would show up here
    // as a length or an E.164 prefix.
    EXPECT_EQ(translated("123"), "4/" + location + "/4:301//0");
    // A new destination and length; the rest kept.
    XdmLocationExtension_t change = extension("123", 6, kMgmtEndpoint, 302, "", "_", "_");
    change.m_subscriberId = -1;
    // This modify mixes given and kept fields: length 6 and endpoint 302 replace the old values,
    // while "_" keeps the location code and the E.164 prefix.
    ASSERT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(translated("123"), "6/" + location + "/4:302//0");
    // The same change is checked in the database, because translated() sees the translation row
    // alone.
    EXPECT_EQ(count("select EXT_DEST_ID from PNP_LOCATION_EXTENSION_T where EXT_PREFIX = '123'"), 302);
    // Checked on the completed values, and nothing changes when refused.
    XdmLocationExtension_t tooShort = extension("123", 2, kMgmtNotGiven, -1, "_", "_", "_");
    tooShort.m_subscriberId = -1;
    // Length 2 is in itself a given value. It is refused because the stored prefix 123 has 3
    // digits, the same rule and code as at create.
    EXPECT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_MODIFY, imageOf(tooShort)),
              static_cast<XdmCatalogEnum>(761));
    EXPECT_EQ(translated("123"), "6/" + location + "/4:302//0");
    // A modify does not create: prefix 999 has no row, and the answer is 1027. A remove of a
    // missing extension answers 753 instead, as the end of this test shows.
    EXPECT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_MODIFY, imageOf(extension("999", 4, kMgmtVacant, 0, ""))),
              static_cast<XdmCatalogEnum>(1027));

    XdmRemoveLocationExtension_t removal;
    // Remove has its own, smaller record: the extension is named by prefix and plan name, with the
    // numbers left 0.
    removal.set(0, "123", 0, "NP1", 0);
    ASSERT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_REMOVE, imageOf(removal)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(translated("123"), "none");
    // Repeating the remove shows that the key is really gone from the database and that a second
    // remove is reported, not quietly accepted.
    EXPECT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_REMOVE, imageOf(removal)), static_cast<XdmCatalogEnum>(753));
}

// Deletes the translation rows behind the models' back and has translateAll write them anew from
// the database, which still holds both records.
TEST_P(XdmLocationExtensionModelTest, DownloadRebuildsLocationCodeAndExtensionRows)
{
    ASSERT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, imageOf(extension("123", 4, kMgmtEndpoint, 301, ""))),
              XDM_CAT_SUCCESS)
        << m_reply;
    // Kept as text before the deletion, so the rebuilt row is compared field by field with what
    // the create command wrote.
    const std::string before = translated("123");
    XLA::XlaTblPNPCode row;
    row.m_npid = 1;
    std::strcpy(row.m_code, "123");
    ASSERT_EQ(XLA::XlaPNPCodeTblModifier::removePNPCode(row), 0);
    XLA::XlaTblPNPLocCode location;
    location.m_npid = 1;
    std::strcpy(location.m_code, "77");
    ASSERT_EQ(XLA::XlaPNPCodeTblModifier::removePNPLocCode(location), 0);
    // Without this check the final comparison could pass on a row that had not been deleted, and
    // would say nothing about the download.
    ASSERT_EQ(translated("123"), "none");
    AucString order(0);
    // The order text is a list of database columns, so it differs per table. Extension rows carry
    // a location id, and the location codes are written before them here.
    order = "LOC_NUMBER_PLAN, LOC_ID";
    XDM::XdmLocationCode codes;
    EXPECT_EQ(codes.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    order = "EXT_NUMBER_PLAN, EXT_ID";
    XDM::XdmLocationExtension extensions;
    EXPECT_EQ(extensions.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    EXPECT_EQ(translated("123"), before);
    // The record still holds the plan and code it was deleted by, so it serves as the key for
    // reading the row back. The 2 matches the value the fixture gave the location code.
    EXPECT_EQ(XLA::XlaPNPCodeTblModifier::getPNPLocCode(location), 0);
    EXPECT_EQ(location.m_value2, 2);
}

// Applies a change the way a node receives it from its partner: the image is parsed by
// parsePropagate and applied by propagate, which is handed the translation data but no database.
TEST_P(XdmLocationExtensionModelTest, PartnerCopyChangesOnlyTheTranslationData)
{
    XLA::XlaTblPNPCode sent;
    sent.m_npid = 1;
    std::strcpy(sent.m_code, "555");
    sent.m_length = 5;
    // A partner copy carries a translation row, so the type is already the translation value: 11
    // for vacant and not the management value 13. It must arrive unchanged in the row.
    sent.m_destType = 11;
    XDM::XdmPropagateLocationExtension_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, sent, 31);
    std::vector<unsigned char> image = imageOf(copy);
    // The image size is pinned because both nodes must agree on the layout. One byte less, 79, is
    // refused below, on a model of its own so that the failed parse leaves nothing in the one used
    // next.
    ASSERT_EQ(image.size(), 80u);
    XDM::XdmLocationExtension shortModel;
    EXPECT_EQ(shortModel.parsePropagate(image.data(), 79), XDM_CAT_BAD_RECORD_SIZE);
    XDM::XdmLocationExtension model;
    ASSERT_EQ(model.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    // The change is framed by beginCommand and endCommand here because propagate is called
    // directly. The true passed at the end reports success.
    m_translation.beginCommand();
    EXPECT_EQ(model.propagate(m_platform, &m_translation), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(translated("555"), "5/0/11:0//0");
    EXPECT_EQ(rows(), 0);
}

// Creates four extensions in NP1 and one in NP2, then sends queries that differ in one or two
// fields and compares the answers as one string, which checks content and order together.
TEST_P(XdmLocationExtensionModelTest, QueriesByKeyAttributesAndOrderWithPaging)
{
    // Prefix 15 goes into this second plan without a location code, since 77 was created in NP1.
    // It sorts between 10 and 20, so answers ordered by prefix and answers ordered by plan look
    // different.
    sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(2, 1, 'NP2')");
    for (const auto& e : {extension("10", 4, kMgmtVacant, 0, ""), extension("20", 4, kMgmtEndpoint, 301, ""),
                          extension("30", 4, kMgmtEndpoint, 302, ""),
                          extension("40", 4, kMgmtHomeDn, 0, "0201", "0201"),
                          extension("15", 4, kMgmtVacant, 0, "", "", "", "NP2")})
        ASSERT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, imageOf(e)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t twenty = count("select EXT_ID from PNP_LOCATION_EXTENSION_T where EXT_PREFIX = '20'");
    // Starts from a query that filters nothing, lets the case change it, and returns either
    // "prefix@plan" entries such as "10@1 15@2" or "rc" with the result number. A failure can
    // therefore be expected in the same table as an answer.
    auto queried = [&](const std::function<void(XdmQueryLocationExtension_t&)>& set) {
        XdmQueryLocationExtension_t q;
        q.m_queryType = 0;
        q.m_destinationType = kMgmtNotGiven;
        set(q);
        XDM::XdmLocationExtension model;
        const std::vector<unsigned char> image = imageOf(q);
        // The command is run on a local model because the answers are read from that same model
        // afterwards through firstQuery and nextQuery.
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        std::string answers;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* e = static_cast<XdmLocationExtension_t*>(b);
            answers += std::string(answers.empty() ? "" : " ") + e->m_prefix + "@" + std::to_string(e->m_numberPlanId);
        }
        // The failure messages of this test print m_reply, so the reply of the local model is
        // copied there.
        m_reply = model.getReply();
        return r == XDM_CAT_SUCCESS ? answers : "rc" + std::to_string(r);
    };
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmQueryLocationExtension_t&)> m_set;
        const char* m_answers;
    };
    // A full list is ordered by prefix across plans, hence 15@2 in second place. "%0" matches
    // prefixes ending in 0 and leaves out 15. Destination order goes by the stored type: the
    // endpoints (4) come first, then the vacant ones (11), then the home DN range (12), with
    // prefixes ascending inside a type. A filter that matches nothing answers 1030, not an empty
    // success.
    const sCase cases[] = {
        {"all", [](XdmQueryLocationExtension_t&) {}, "10@1 15@2 20@1 30@1 40@1"},
        {"an id", [&](XdmQueryLocationExtension_t& q) { q.m_id = twenty; }, "20@1"},
        {"a plan", [](XdmQueryLocationExtension_t& q) { std::strcpy(q.m_numberPlanName, "NP1"); },
         "10@1 20@1 30@1 40@1"},
        {"a prefix of a plan",
         [](XdmQueryLocationExtension_t& q) { std::strcpy(q.m_numberPlanName, "NP1"), std::strcpy(q.m_prefix, "20"); },
         "20@1"},
        {"an unknown prefix of a plan",
         [](XdmQueryLocationExtension_t& q) { std::strcpy(q.m_numberPlanName, "NP1"), std::strcpy(q.m_prefix, "99"); },
         "rc1030"},
        {"a prefix pattern", [](XdmQueryLocationExtension_t& q) { std::strcpy(q.m_prefix, "%0"); },
         "10@1 20@1 30@1 40@1"},
        {"a location code", [](XdmQueryLocationExtension_t& q) { std::strcpy(q.m_locationCode, "77"); },
         "10@1 20@1 30@1 40@1"},
        {"an unknown location code", [](XdmQueryLocationExtension_t& q) { std::strcpy(q.m_locationCode, "66"); },
         "rc1030"},
        {"an E.164 prefix", [](XdmQueryLocationExtension_t& q) { std::strcpy(q.m_e164Prefix, "0201"); }, "40@1"},
        {"endpoints", [](XdmQueryLocationExtension_t& q) { q.m_destinationType = kMgmtEndpoint; }, "20@1 30@1"},
        {"one endpoint",
         [](XdmQueryLocationExtension_t& q) { q.m_destinationType = kMgmtEndpoint, q.m_destinationId = 302; },
         "30@1"},
        {"destination order", [](XdmQueryLocationExtension_t& q) { q.m_ownSortType = 1; },
         "20@1 30@1 10@1 15@2 40@1"},
        // Query types 1 to 3 answer one extension: the first, or the next.
        {"the first", [](XdmQueryLocationExtension_t& q) { q.m_queryType = 3; }, "10@1"},
        {"after a prefix", [](XdmQueryLocationExtension_t& q) { std::strcpy(q.m_prefix, "20"), q.m_queryType = 2; },
         "30@1"},
        {"after a prefix of a plan",
         [](XdmQueryLocationExtension_t& q) {
             // The given key itself is not repeated: after 30 in NP1 comes 40. A client pages by
             // sending back the last prefix and plan it received.
             std::strcpy(q.m_prefix, "30"), std::strcpy(q.m_numberPlanName, "NP1"), q.m_queryType = 2;
         },
         "40@1"},
        {"after the last prefix of a plan: the later plans",
         [](XdmQueryLocationExtension_t& q) {
             // NP1 has nothing beyond 40, so the walk moves on to the next plan. It answers 15
             // although that is a lower prefix than 40, because with a plan given the plan ranks
             // before the prefix.
             std::strcpy(q.m_prefix, "40"), std::strcpy(q.m_numberPlanName, "NP1"), q.m_queryType = 2;
         },
         "15@2"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(queried(c.m_set), c.m_answers) << c.m_what << ": " << m_reply;
}

// Uses the same five extensions as the query test, this time through the count path: parseCount
// reads the filters, countList takes the number, and countUpdate fills the reply record.
TEST_P(XdmLocationExtensionModelTest, CountsByFieldAndPerPlan)
{
    sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(2, 1, 'NP2')");
    for (const auto& e : {extension("10", 4, kMgmtVacant, 0, ""), extension("20", 4, kMgmtEndpoint, 301, ""),
                          extension("30", 4, kMgmtEndpoint, 302, ""),
                          extension("40", 4, kMgmtHomeDn, 0, "0201", "0201"),
                          extension("15", 4, kMgmtVacant, 0, "", "", "", "NP2")})
        ASSERT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, imageOf(e)), XDM_CAT_SUCCESS) << m_reply;
    // Returns the result code and hands back the count through n, plus the name of the plan
    // counted when the caller asks for it.
    auto counted = [&](const std::function<void(XdmCount_t&)>& set, int32_t& n, std::string* plan = nullptr) {
        XdmCount_t c;
        c.m_altValue[2] = kMgmtNotGiven;
        set(c);
        std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
        EXPECT_EQ(c.image(image.data(), static_cast<int>(image.size())), XdmCount_t::IMAGE_SIZE);
        XDM::XdmLocationExtension model;
        // parseCount is called directly here, so the model gets its configuration by hand;
        // processCommand takes it as an argument instead.
        model.setConfiguration(m_configuration);
        XdmCatalogEnum r = model.parseCount(image.data(), static_cast<int32_t>(image.size()));
        // A count of -1 cannot come from a real list, so a parse that failed is not mistaken for
        // an empty result.
        n = -1;
        if (r == XDM_CAT_SUCCESS)
            r = model.countList(m_platform, m_database, n);
        m_reply = model.getReply();
        XdmCount_t reply = c;
        // The reply starts as a copy of the request and countUpdate completes it. In a walk over
        // the plans, m_altName[0] then names the plan that was counted, which the next step needs
        // as its key.
        model.countUpdate(m_platform, reply);
        if (plan != nullptr)
            *plan = reply.m_altName[0];
        return r;
    };
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmCount_t&)> m_set;
        int32_t m_count;
    };
    // The filters sit in numbered slots: names 0, 1, 4 and 5 hold plan, location code, E.164
    // prefix and extension prefix, and value 2 holds the destination type. Pattern "1%" finds 10
    // in NP1 and 15 in NP2, hence 2.
    const sCase cases[] = {
        {"all", [](XdmCount_t&) {}, 5},
        {"a plan", [](XdmCount_t& c) { std::strcpy(c.m_altName[0], "NP1"); }, 4},
        {"a prefix pattern", [](XdmCount_t& c) { std::strcpy(c.m_altName[5], "1%"); }, 2},
        {"an E.164 prefix", [](XdmCount_t& c) { std::strcpy(c.m_altName[4], "0201"); }, 1},
        {"endpoints", [](XdmCount_t& c) { c.m_altValue[2] = kMgmtEndpoint; }, 2},
        {"a location code", [](XdmCount_t& c) { std::strcpy(c.m_altName[1], "77"); }, 4},
    };
    for (const sCase& c : cases)
    {
        int32_t n = 0;
        EXPECT_EQ(counted(c.m_set, n), XDM_CAT_SUCCESS) << c.m_what;
        EXPECT_EQ(n, c.m_count) << c.m_what;
    }
    // Per plan in name order: CARRIER, NP1, NP2, then the end; each count
    // taken is answered as every successful count is.
    std::string plan;
    int32_t n = 0;
    // Value 6 steers the walk over the plans: 3 asks for the first plan, and 2 below asks for the
    // one after the plan named in slot 0.
    ASSERT_EQ(counted([](XdmCount_t& c) { c.m_altValue[6] = 3; }, n, &plan), XDM_CAT_SUCCESS);
    EXPECT_TRUE(xdmIsCatalogText(m_reply, 59)) << plan << ": " << m_reply;
    std::string walked = plan + "=" + std::to_string(n);
    // Three plans need two successful steps and a third that reports the end. The limit of 10
    // stops a walk that would not end, and the comparison after the loop then fails.
    for (int step = 0; step < 10; ++step)
    {
        // The key is copied because the call below writes the next plan's name into the same
        // variable it started from.
        const std::string after = plan;
        const XdmCatalogEnum r = counted(
            [&](XdmCount_t& c) { c.m_altValue[6] = 2, std::strcpy(c.m_altName[0], after.c_str()); }, n, &plan);
        if (r != XDM_CAT_SUCCESS)
        {
            EXPECT_EQ(r, static_cast<XdmCatalogEnum>(1026));
            break;
        }
        EXPECT_TRUE(xdmIsCatalogText(m_reply, 59)) << plan << ": " << m_reply;
        walked += " " + plan + "=" + std::to_string(n);
    }
    // The order is by name and not by id, as CARRIER has id 9999 and still comes first. A plan
    // without extensions is listed with 0 and is not skipped.
    EXPECT_EQ(walked, "CARRIER=0 NP1=4 NP2=1");
}

// The model turns a query's answer back into management values and dumps it
// as "LocExtn"; a missing answer is left alone and dumps nothing.
TEST_P(XdmLocationExtensionModelTest, AQueryAnswerIsConvertedAndDumpedByTheModel)
{
    ASSERT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, imageOf(extension("123", 4, kMgmtEndpoint, 301, ""))),
              XDM_CAT_SUCCESS)
        << m_reply;
    XdmQueryLocationExtension_t q;
    q.m_queryType = 0;
    q.m_destinationType = kMgmtNotGiven;
    std::strcpy(q.m_prefix, "123");
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmLocationExtension model;
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS)
        << model.getReply();
    // The pointer comes from the model and is used while the model is alive; the test does not
    // free it.
    auto* answer = static_cast<XdmLocationExtension_t*>(model.firstQuery());
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->m_destinationType, 4) << "answers hold translation values";
    // Converts the record in place, from 4 to 6, so the caller's pointer shows the management
    // value afterwards.
    model.guiConvert(answer);
    EXPECT_EQ(answer->m_destinationType, kMgmtEndpoint);
    model.guiConvert(nullptr);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The return value tells how many records were dumped: 1 for the answer and 0 for the null
    // pointer, which must add nothing to the file.
    EXPECT_EQ(model.writeQuery(file, answer, nullptr), 1);
    EXPECT_EQ(model.writeQuery(file, nullptr, nullptr), 0);
    // The same stream was just written. C requires a repositioning call such as rewind between
    // writing and reading, and it also brings the reader back to the start.
    std::rewind(file);
    std::string dumped;
    // The character is held in an int so that EOF stays distinct from any byte value.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        dumped += static_cast<char>(c);
    std::fclose(file);
    EXPECT_NE(dumped.find("LocExtn"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("123"), std::string::npos) << dumped;
    // The first and the last occurrence coincide only if the tag does not occur twice, so a record
    // dumped for the null pointer would be noticed here.
    EXPECT_EQ(dumped.find("<LocExtn"), dumped.rfind("<LocExtn")) << "one answer dumped: " << dumped;
}

// A look-up whose row count cannot be taken answers the database server's
// code of a failed count (1026), the extension's and the location code's
// alike; the frame's look-up replies with it. Each case takes its table
// away first.
TEST_P(XdmLocationExtensionModelTest, ALookUpWhoseCountCannotBeTakenAnswersTheDatabaseCode)
{
    ASSERT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, imageOf(extension("123", 4, kMgmtEndpoint, 301, ""))),
              XDM_CAT_SUCCESS)
        << m_reply;
    // Makes the fixture's rows and the new extension permanent before the first table is dropped,
    // so the cases start from committed work.
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    struct sCase
    {
        const char* m_what;
        const char* m_table;
        std::function<XdmCatalogEnum()> m_run;
    };
    // The first two cases use the same table. They run in sequence on one database, and the table
    // is not put back between them.
    const sCase cases[] = {
        {"the extension by prefix and plan", "PNP_LOCATION_EXTENSION_T",
         [&] {
             int32_t id = 0, planId = 0;
             AucString prefix(16), plan(68);
             prefix = "123";
             plan = "NP1";
             return XDM::XdmLocationExtension::populate(m_platform, m_database, id, planId, prefix, plan);
         }},
        {"the frame's look-up of the extension", "PNP_LOCATION_EXTENSION_T",
         [&] {
             // The image of a modify that keeps everything still carries prefix and plan, which is
             // all the look-up needs. The model is parsed first because this populate takes its
             // key from the parsed record and not from arguments.
             XdmLocationExtension_t given = extension("123", -1, kMgmtNotGiven, -1, "_", "_", "_");
             const std::vector<unsigned char> image = imageOf(given);
             XDM::XdmLocationExtension model;
             EXPECT_EQ(model.parseModify(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
             AucString condition(0);
             const XdmCatalogEnum result = model.populate(m_platform, m_database, condition);
             EXPECT_STREQ(model.getReply(), "No matching entry found");
             return result;
         }},
        {"the location code by its code", "PNP_LOCATION_CODE_T",
         [&] {
             int32_t id = 0, planId = 0;
             AucString code(16), plan(68);
             code = "77";
             plan = "NP1";
             return XDM::XdmLocationCode::populate(m_platform, m_database, id, planId, code, plan);
         }},
    };
    for (const sCase& c : cases)
    {
        // "if exists" lets the second case repeat the drop of a table the first one has already
        // removed.
        sql(std::string("drop table if exists ") + c.m_table);
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS) << c.m_what;
        EXPECT_EQ(c.m_run(), XDM_CAT_NOT_FOUND) << c.m_what;
        // Ends the unit of work in which the count failed, before the next case sends its own
        // drop. The result passed is a failure, unlike in the commit above.
        m_database.commit(m_platform, XDM_CAT_FAILURE);
    }
}

// A partner copy is traced as passed on (catalogue 1126) only when its
// broadcast went: held with the command it counts as gone; a broadcast to
// a partner that cannot take it is not traced so.
TEST_P(XdmLocationExtensionModelTest, PartnerCopyIsTracedAsPassedOnOnlyWhenTheBroadcastWent)
{
    // With a breadth of 2 the node has a partner to broadcast to. The value is shared by the whole
    // test and set back to 1 at the end.
    m_platform.setNodeBreadth(2);
    struct sCase
    {
        const char* m_what;
        bool m_held;
        const char* m_prefix;
        bool m_traced;
    };
    // Each case has its own prefix because the first create stays in the database; using 150 twice
    // would be refused as a duplicate.
    const sCase cases[] = {
        {"a broadcast held with the command", true, "150", true},
        {"a broadcast that cannot be sent", false, "151", false},
    };
    for (const sCase& c : cases)
    {
        if (c.m_held)
            m_platform.holdBroadcasts();
        XDM::XdmTracing::setInspect(true);
        // Trace lines go to standard output, so capturing starts after tracing is switched on and
        // ends before the checks, whose own messages must still reach the console.
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result =
            run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE, imageOf(extension(c.m_prefix, 4, kMgmtEndpoint, 301, "")));
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        if (c.m_held)
            m_platform.releaseBroadcasts(false);
        // Both cases expect success: a broadcast that cannot be sent does not fail the create on
        // this node, it just leaves out the trace line.
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << c.m_what << ": " << m_reply;
        const bool passedOn = traced.find("> PNP location extension propagated to every node\n") != std::string::npos;
        EXPECT_EQ(passedOn, c.m_traced) << c.m_what << "\n" << traced;
    }
    m_platform.setNodeBreadth(1);
}

// The steps of the commands are traced: a create before its insert and
// after it, a modify before its rules and when they refuse, a partner's
// copy by what it applies.
TEST_P(XdmLocationExtensionModelTest, CommandsAndPartnerCopiesTraceTheirSteps)
{
    // Returns what a step writes to standard output while tracing is on. Failure messages of
    // checks inside the step go there too, and end up in the returned text.
    const auto tracedBy = [](const std::function<void()>& step) {
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        step();
        std::string out = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        return out;
    };
    // Plays the partner's side for one command on prefix 556. Create, modify and remove reuse the
    // same key, so they have to run in that order.
    const auto partner = [&](XdmCommandCategoryEnum command) {
        XLA::XlaTblPNPCode sent;
        sent.m_npid = 1;
        std::strcpy(sent.m_code, "556");
        sent.m_length = 5;
        sent.m_destType = 11;
        XDM::XdmPropagateLocationExtension_t copy;
        copy.set(command, 2, sent, 31);
        const std::vector<unsigned char> image = imageOf(copy);
        XDM::XdmLocationExtension model;
        ASSERT_EQ(model.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        m_translation.beginCommand();
        EXPECT_EQ(model.propagate(m_platform, &m_translation), XDM_CAT_SUCCESS);
        m_translation.endCommand(true);
    };
    XdmLocationExtension_t longer = extension("140", 6, kMgmtNotGiven, -1, "_", "_", "_");
    longer.m_subscriberId = -1;
    XdmLocationExtension_t tooShort = extension("140", 2, kMgmtNotGiven, -1, "_", "_", "_");
    tooShort.m_subscriberId = -1;
    struct sCase
    {
        const char* m_what;
        std::function<void()> m_step;
        std::vector<const char*> m_texts;
    };
    // The cases share prefix 140 and depend on their order: the create sets length 4, the modify
    // raises it to 6, and the refused modify asks for 2, less than the 3 digits of the prefix. The
    // refusal must leave two lines, one before the rules and one when they answer.
    const sCase cases[] = {
        {"a create",
         [&] {
             EXPECT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_CREATE,
                                                      imageOf(extension("140", 4, kMgmtEndpoint, 301, ""))),
                       XDM_CAT_SUCCESS)
                 << m_reply;
         },
         {"> Identified ", "> PNP location extension "}},
        {"a modify",
         [&] { EXPECT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_MODIFY, imageOf(longer)), XDM_CAT_SUCCESS) << m_reply; },
         {"> Validating modify of PNP location extension "}},
        {"a refused modify",
         [&] {
             EXPECT_EQ(run<XDM::XdmLocationExtension>(XDM_COMMAND_MODIFY, imageOf(tooShort)),
                       static_cast<XdmCatalogEnum>(761));
         },
         {"> Validating modify of PNP location extension ", "> Modify of PNP location extension "}},
        {"a partner's create", [&] { partner(XDM_COMMAND_CREATE); }, {"> Create of PNP location extension\n"}},
        {"a partner's modify", [&] { partner(XDM_COMMAND_MODIFY); }, {"> Modify of PNP location extension\n"}},
        {"a partner's remove", [&] { partner(XDM_COMMAND_REMOVE); }, {"> Remove of PNP location extension\n"}},
    };
    for (const sCase& c : cases)
    {
        const std::string traced = tracedBy(c.m_step);
        for (const char* text : c.m_texts)
            EXPECT_NE(traced.find(text), std::string::npos) << c.m_what << ": " << text << "\n" << traced;
    }
    // The end state shows that the traced steps also took effect: length 6 from the accepted
    // modify, endpoint 301 kept, and the partner's prefix 556 gone after its remove.
    EXPECT_EQ(translated("140"), "6/" + std::to_string(locationId()) + "/4:301//0");
    EXPECT_EQ(translated("556"), "none");
}
} // namespace
} // namespace locationextensions
