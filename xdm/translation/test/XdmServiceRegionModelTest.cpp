// Classes of service and rate areas provisioned by commands over a node
// database and the real translation file: rows and translation rows follow
// create, modify and remove; refusals and references write nothing; the
// look-ups other models call; queries, counts, the partner copy and the
// start-up load. Leaves out the maps and intercepts built on them.
#include "XdmClassService.h"
#include "XdmClassServiceMapModel.h"
#include "XdmClassServiceModel.h"
#include "XdmOliCosMapModel.h"
#include "XdmCommand.h"
#include "XdmPropagateCodes.h"
#include "XdmRateAreaModel.h"
#include "XdmRoutingFixture.h"
#include "XdmTracing.h"

#include <cstring>
#include <functional>
#include <string>

using namespace routingtest;

namespace regiontest
{
// Expected results are written as kOk or as cat(n) with the plain catalogue number, so a refusal
// reads as cat(788) and still compares with the XdmCatalogEnum that the commands return.
constexpr auto kOk = XDM_CAT_SUCCESS;
XdmCatalogEnum cat(int n) { return static_cast<XdmCatalogEnum>(n); }

// Fixture that builds records, sends them as commands through the base class and reads the
// translation data back on its own. The tests look at the database with count() and at the
// translation rows with the helpers here, because a command has to keep the two in step and a
// check of one alone would miss a difference.
class XdmServiceRegionModelTest : public cRoutingTest
{
protected:
    // NPA-NXX codes of up to 15 digits and LATA digits of up to 5.
    void SetUp() override
    {
        // Opened for appending, so settings already in the file stay. The lines are written and
        // the file closed before the base SetUp runs, so both lengths are on disk when it starts.
        // With them a six-digit NPA-NXX such as 201555 is accepted, while the six-digit LATA
        // 123456 is refused further down.
        std::FILE* config = std::fopen((m_node.dir() + "/config").c_str(), "a");
        // A failed ASSERT in SetUp leaves it at once and keeps the test body from running, so no
        // test runs with other digit lengths than it expects.
        ASSERT_NE(config, nullptr);
        std::fputs("Quv/Xdm/DnCode/digits/maxLen = 15\nQuv/Xdm/Lata/digits/maxLen = 5\n", config);
        std::fclose(config);
        cRoutingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    // In these records a number of -2 means not given, and a default of -1 means that there is
    // none. Fields not set here, such as the id, the new name and the name of the default, keep
    // the record's own initial values; tests that need them fill them in afterwards.
    static XdmClassService_t cos(const char* name, int32_t number, int32_t defaultCpc = -1)
    {
        XdmClassService_t c;
        std::snprintf(c.m_name, sizeof c.m_name, "%s", name);
        c.m_number = number;
        c.m_defaultCpcCos = defaultCpc;
        return c;
    }
    // Group -2 means that no group number is given, and an empty NPA-NXX asks for the group's
    // default row. The LATA, local toll, route and point code keep the record's initial values, so
    // a modify test has to set those it wants left alone or cleared.
    static XdmRateArea_t area(const char* name, int32_t group = -2, const char* npaNxx = "")
    {
        XdmRateArea_t a;
        std::snprintf(a.m_name, sizeof a.m_name, "%s", name);
        a.m_group = group;
        std::snprintf(a.m_npaNxx, sizeof a.m_npaNxx, "%s", npaNxx);
        return a;
    }
    // The translation row of a class-of-service number: its default CPC
    // class of service, or -100 when there is none.
    static int translatedCos(int number)
    {
        // The class-of-service number is the key of this row and goes into m_cpc; the look-up then
        // fills m_cos with the default. For gold, number 250 with default 102, the key is 250 and
        // the answer 102.
        XLA::XlaTblDefaultCpcCos row;
        row.m_cpc = static_cast<uint16_t>(number);
        // The look-up answers 0 on success. A missing row becomes -100 because -1 is already a
        // real answer: the row is there and holds no default.
        if (XLA::XlaCosCpcOliAni2TblModifier::getDefaultCpcCos(row) != 0)
            return -100;
        // The cast to a signed 16-bit value makes a stored -1 read as -1 even if the field is
        // unsigned, where the same bits would read as 65535.
        return static_cast<int16_t>(row.m_cos);
    }
    static bool translatedArea(int group, XLA::XlaTblRateArea& row)
    {
        // Callers pass the same row to several look-ups, so it is cleared first; otherwise a
        // failed look-up could leave the values of the one before it in place.
        row = XLA::XlaTblRateArea{};
        row.m_rateArea = group;
        return XLA::XlaRateAreaTblModifier::getRateArea(row) == 0;
    }
    // TModel has to be named by the caller, while TRecord follows from the argument. The record is
    // sent as its byte image, so a command passes through the model's own parsing and size check
    // instead of being handed over as an object.
    template <class TModel, class TRecord>
    XdmCatalogEnum cmd(XdmCommandCategoryEnum operation, const TRecord& record)
    {
        return run<TModel>(operation, imageOf(record));
    }
};
// TEST_P bodies run only for parameters that an instantiation supplies. This line supplies them,
// so what the tests expect has to hold on both engines.
DAL_ON_BOTH_ENGINES(XdmServiceRegionModelTest);

// ---- class of service --------------------------------------------------------------------------

TEST_P(XdmServiceRegionModelTest, ClassOfServiceIdentifyAndNumberRules)
{
    struct sCase
    {
        int32_t m_id;
        int32_t m_number;
        const char* m_name;
        const char* m_text;
        XdmCatalogEnum m_result;
    };
    // The full form is name(number,id), and parts that are not given drop out: id 0, number -2 and
    // an empty name. So 3, 150 and gold give gold(150,3), while 3, -2 and gold give gold(3).
    // Number -1 counts as given and prints as -1. With nothing given the text is NoObject and the
    // result is a failure.
    const sCase cases[] = {
        {3, 150, "gold", "gold(150,3)", kOk}, {3, 150, "", "150(3)", kOk}, {3, -2, "gold", "gold(3)", kOk},
        {5, -2, "", "5", kOk},                {0, 150, "gold", "gold(150)", kOk}, {0, -1, "", "-1", kOk},
        {0, -2, "gold", "gold", kOk},         {0, -2, "", "NoObject", XDM_CAT_NOT_FOUND},
    };
    for (const sCase& c : cases)
    {
        AucString text(64), name(16);
        name = c.m_name;
        EXPECT_EQ(XDM::XdmClassService::identify(text, c.m_id, c.m_number, name), c.m_result) << c.m_text;
        EXPECT_STREQ(-text, c.m_text);
    }
    using XDM::XdmClassService;
    // The number rule depends on the command: 50 is refused for a create but accepted in a query,
    // which may look for any such number. -1 passes in a modify, -2 passes there only when the
    // caller allows the default, and -3 is refused even then.
    EXPECT_FALSE(XdmClassService::validateId(50, XDM_COMMAND_CREATE, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_TRUE(XdmClassService::validateId(50, XDM_COMMAND_QUERY, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_TRUE(XdmClassService::validateId(-1, XDM_COMMAND_MODIFY, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_FALSE(XdmClassService::validateId(-2, XDM_COMMAND_MODIFY, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_TRUE(XdmClassService::validateId(-2, XDM_COMMAND_MODIFY, XDM::XdmModel::XDM_ALLOW_DEFAULT));
    EXPECT_FALSE(XdmClassService::validateId(-3, XDM_COMMAND_QUERY, XDM::XdmModel::XDM_ALLOW_DEFAULT));
    AucString empty(16);
    // Id 0, number -2 and an empty name together mean that no class of service is named. Number -1
    // is enough to count as assigned, in line with identify, which prints it.
    EXPECT_FALSE(XdmClassService::isAssigned(0, -2, empty));
    EXPECT_TRUE(XdmClassService::isAssigned(0, -1, empty));
}

TEST_P(XdmServiceRegionModelTest, ClassOfServiceCreateAssignsNumbersAndTranslates)
{
    // Without a number the create picks one. On an empty table that is 102; later, with 102 and
    // 250 stored, it is 251, so the choice goes on from the highest number and does not fill the
    // gap at 103.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", -2))), kOk) << m_reply;
    EXPECT_EQ(count("select COS_NUMBER from CLASS_SERVICE_T where COS_NAME = 'basic'"), 102);
    // A class of service without a default still gets a translation row, holding -1. A result of
    // -100 here would mean that the row was not written at all.
    EXPECT_EQ(translatedCos(102), -1);
    // The default has to exist when it is named by number, so basic is created first. A number
    // that no class of service has is refused with 797, as the refusal test shows.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("gold", 250, 102))), kOk) << m_reply;
    EXPECT_EQ(translatedCos(250), 102);
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("next", -2))), kOk) << m_reply;
    EXPECT_EQ(count("select COS_NUMBER from CLASS_SERVICE_T where COS_NAME = 'next'"), 251);
    // The default CPC class of service may be named instead of numbered.
    XdmClassService_t byName = cos("silver", 300, -1);
    // The number of the default stays -1 and just the name is set. The create resolves gold to 250
    // and stores the number, not the name.
    std::strcpy(byName.m_defaultCpcCosName, "gold");
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, byName)), kOk) << m_reply;
    EXPECT_EQ(count("select DEFAULT_CPC_COS from CLASS_SERVICE_T where COS_NAME = 'silver'"), 250);
    // 0 is stored as given, without a look-up.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("zero", 301, 0))), kOk) << m_reply;
    EXPECT_EQ(count("select DEFAULT_CPC_COS from CLASS_SERVICE_T where COS_NAME = 'zero'"), 0);
    // The five rows are basic, gold, next, silver and zero; each create above added exactly one.
    EXPECT_EQ(count("select count(*) from CLASS_SERVICE_T"), 5);
}

TEST_P(XdmServiceRegionModelTest, ClassOfServiceRefusalsWriteNothing)
{
    // Gold with 250 is the row that the two duplicate cases collide with. Both its name and its
    // number are unique: gold with 260 fails on the name, other with 250 fails on the number.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("gold", 250))), kOk) << m_reply;
    struct sCase
    {
        const char* m_what;
        XdmClassService_t m_record;
        XdmCatalogEnum m_result;
    };
    // Three kinds of refusal are told apart: 788 for a name or number in use, 32 for a value that
    // breaks a rule before any look-up matters, and 797 for a default that no class of service
    // has. Number 100 is reserved, and -3 lies below -2, the mark for not given.
    const sCase cases[] = {
        {"name taken", cos("gold", 260), cat(788)},
        {"number taken", cos("other", 250), cat(788)},
        {"reserved number", cos("low", 100), cat(32)},
        {"number below not given", cos("neg", -3), cat(32)},
        {"no name", cos("", 270), cat(32)},
        {"bad name", cos("a,b", 270), cat(32)},
        {"unknown default CPC", cos("dflt", 270, 150), cat(797)},
        // SQL-looking text is a name like any other: refused by the name rule,
        // never run.
        {"quote", cos("x'--", 271), cat(32)},
    };
    for (const sCase& c : cases)
        EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, c.m_record)), c.m_result) << c.m_what;
    // One row is left, the gold created at the start. The translation data is checked as well,
    // since a refused create that had written just there would not show in this count.
    EXPECT_EQ(count("select count(*) from CLASS_SERVICE_T"), 1);
    EXPECT_EQ(translatedCos(260), -100);
    EXPECT_EQ(translatedCos(270), -100);
    // A record off by a byte never reaches the database.
    std::vector<unsigned char> image = imageOf(cos("short", 280));
    // The record itself is valid, with a free name and number, so its length is the one thing that
    // can be refused. resize drops the last byte in the first round and appends a zero byte in the
    // second.
    for (int size : {XdmClassService_t::IMAGE_SIZE - 1, XdmClassService_t::IMAGE_SIZE + 1})
    {
        std::vector<unsigned char> wrong(image);
        wrong.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(run<XDM::XdmClassService>(XDM_COMMAND_CREATE, wrong), XDM_CAT_BAD_RECORD_SIZE) << size;
    }
    EXPECT_EQ(count("select count(*) from CLASS_SERVICE_T"), 1);
}

TEST_P(XdmServiceRegionModelTest, ClassOfServiceModify)
{
    // Basic comes first because gold names 200 as its default, and silver supplies a second number
    // to switch to and a name that is taken.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("gold", 250, 200))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("silver", 260))), kOk) << m_reply;
    // Neither a default CPC class of service nor a new name: nothing changes.
    XdmClassService_t nothing = cos("gold", -2, -2);
    // Number -2 and default -2 both mean not given, so the record is found by its name and holds
    // nothing to change. That counts as success, not as a refusal, and the stored default stays
    // 200.
    EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_MODIFY, nothing)), kOk);
    EXPECT_EQ(count("select DEFAULT_CPC_COS from CLASS_SERVICE_T where COS_NAME = 'gold'"), 200);
    // A rename that keeps the default CPC class of service keeps it in the
    // translation row as stored.
    XdmClassService_t rename = cos("gold", -2, -2);
    // The new name goes into its own field, because m_name is the key that finds the row. Filling
    // m_name with platinum would look for a class of service that does not exist yet.
    std::strcpy(rename.m_newName, "platinum");
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_MODIFY, rename)), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from CLASS_SERVICE_T where COS_NAME = 'platinum' and DEFAULT_CPC_COS = 200"), 1);
    // The reply names the class of service as it was found, before the rename.
    const int goldId = count("select COS_ID from CLASS_SERVICE_T where COS_NAME = 'platinum'");
    // The id is read after the rename and still fits the reply, so a rename changes the row in
    // place and keeps both the number 250 and the id.
    EXPECT_EQ(m_reply, "class of service gold(250," + std::to_string(goldId) + ") changed");
    // The translation row is keyed by number and holds no name, so the rename must leave 250 with
    // its default 200. A -2 here would show that the mark for not given had been written in place
    // of the stored value.
    EXPECT_EQ(translatedCos(250), 200);
    // A new default CPC class of service by number.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_MODIFY, cos("platinum", -2, 260))), kOk) << m_reply;
    EXPECT_EQ(translatedCos(250), 260);
    // The record's default value -1 clears it.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_MODIFY, cos("platinum", -2, -1))), kOk) << m_reply;
    // This is where -1 and -2 part: -2 keeps the stored default, -1 removes it. The translation
    // row stays and now holds -1.
    EXPECT_EQ(translatedCos(250), -1);
    // Refusals.
    XdmClassService_t taken = cos("platinum", -2, -2);
    std::strcpy(taken.m_newName, "silver");
    // The refusals have their own codes: 1036 when the new name belongs to another class of
    // service, 1059 when the one to change is not found, and 797 when the new default is unknown.
    EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_MODIFY, taken)), cat(1036));
    EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_MODIFY, cos("nobody", -2, 260))), cat(1059));
    EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_MODIFY, cos("platinum", -2, 999))), cat(797));
    // A default class of service keeps its name.
    sql("update CLASS_SERVICE_T set IS_DEFAULT = 1 where COS_NAME = 'silver'");
    // The default flag is set in the table directly, and the change is committed before the next
    // command, so that the command works on a database where the flag already stands.
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    XdmClassService_t renameDefault = cos("silver", -2, -2);
    std::strcpy(renameDefault.m_newName, "bronze");
    // The flag protects the name: silver is found and bronze is free, so the refusal with 1280
    // comes from IS_DEFAULT alone.
    EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_MODIFY, renameDefault)), cat(1280));
    // Its own name again is no rename.
    std::strcpy(renameDefault.m_newName, "silver");
    EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_MODIFY, renameDefault)), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from CLASS_SERVICE_T where COS_NAME = 'silver'"), 1);
}

TEST_P(XdmServiceRegionModelTest, ClassOfServiceReferencesBlockRemoval)
{
    // The number 200 is what the referring rows below carry. Nothing refers to basic yet, so each
    // refusal in the loop comes from the row that its round inserts.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    struct sReferrer
    {
        const char* m_insert;
        const char* m_remove;
        const char* m_kind;
    };
    // One row for each kind of reference, all pointing at number 200, also where the column is
    // called COS_ID or DOC_COS. The class-of-service case deletes its row by id, since emptying
    // CLASS_SERVICE_T would take basic away too; the other tables hold nothing else and are
    // emptied.
    const sReferrer referrers[] = {
        {"insert into E164_CODE_T(CODE_ID, CODE, COS_NUMBER) values(1, '55', 200)", "delete from E164_CODE_T",
         "E164 DN code"},
        {"insert into TRUNK_GROUP(UNIQUE_INDEX, TGRP_NAME, COS_NUMBER) values(1, 'tg', 200)",
         "delete from TRUNK_GROUP", "trunk group"},
        {"insert into COS_MAPPING_T(COS_MAPPING_ID, COS_NUMBER, CPC, OLI) values(1, 200, 'x', 0)",
         "delete from COS_MAPPING_T", "class of service map"},
        {"insert into CLASS_SERVICE_T(COS_ID, COS_NAME, COS_NUMBER, DEFAULT_CPC_COS) values(90, 'user', 210, 200)",
         "delete from CLASS_SERVICE_T where COS_ID = 90", "class of service"},
        {"insert into OLI_COS_MAPPING_T(OLI_COS_MAPPING_ID, COS_NUMBER) values(1, 200)",
         "delete from OLI_COS_MAPPING_T", "OLI COS map"},
        {"insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_INDEX, SUBSCRIBER_ID, COS_ID) values(1, 's', 200)",
         "delete from SUBSCRIBER_PROFILE_T", "subscriber profile"},
        {"insert into DOMAIN_CODE_T(DOC_ID, DOC_SIPURI, DOC_COS) values(1, 'sip:a@b', 200)",
         "delete from DOMAIN_CODE_T", "domain code"},
    };
    XdmClassService_t key = cos("basic", -2);
    for (const sReferrer& r : referrers)
    {
        sql(r.m_insert);
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
        // The refusal is 789 for each kind, so the reply text is what tells them apart. Each round
        // deletes its row before the next one starts; with two kinds present at once the reply
        // could not be tied to one of them.
        EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_REMOVE, key)), cat(789)) << r.m_kind;
        EXPECT_EQ(m_reply, std::string("class of service cannot be removed: referred to by ") + r.m_kind);
        // A refused removal must leave the translation row as it was: 200 still answers -1, its
        // state without a default, and not -100.
        EXPECT_EQ(translatedCos(200), -1) << r.m_kind;
        sql(r.m_remove);
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    }
    // The counts a client reads: each referrer once, nothing in a query.
    sql("insert into E164_CODE_T(CODE_ID, CODE, COS_NUMBER) values(1, '55', 200)");
    sql("insert into E164_CODE_T(CODE_ID, CODE, COS_NUMBER) values(2, '56', 200)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    XDM::XdmClassService model;
    XdmClassServiceRef_t counts;
    // E164 rows 1 and 2 both carry 200, yet the counter expected is 1. It tells that DN codes
    // refer to the class of service, not how many of them do.
    ASSERT_EQ(model.countReferences(m_platform, m_database, 200, counts), kOk);
    EXPECT_EQ(counts.m_counters[XdmClassServiceRef_t::DN_CODES], 1);
    // In a query the same call reports 0 although both rows are still there. The counters still
    // held 1 from the call before, so the 0 also shows that the call resets the record it is
    // given.
    model.setCommandType(XDM_COMMAND_QUERY);
    ASSERT_EQ(model.countReferences(m_platform, m_database, 200, counts), kOk);
    EXPECT_EQ(counts.m_counters[XdmClassServiceRef_t::DN_CODES], 0);
    // These rows have to go before the removal below, which would otherwise be refused with 789
    // again.
    sql("delete from E164_CODE_T");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);

    // With the last reference gone, the removal takes the database row and the translation row
    // together. Repeating it answers 786, as the name no longer finds a class of service.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_REMOVE, key)), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from CLASS_SERVICE_T where COS_NAME = 'basic'"), 0);
    EXPECT_EQ(translatedCos(200), -100);
    EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_REMOVE, key)), cat(786));
    // A default class of service is never removed.
    sql("insert into CLASS_SERVICE_T(COS_ID, COS_NAME, COS_NUMBER, DEFAULT_CPC_COS, IS_DEFAULT) values(91, 'dflt',"
        " 220, -1, 1)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // This row has no references, so 1281 comes from its default flag. The reply names it in the
    // form that identify builds, name(number,id), here dflt(220,91).
    EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_REMOVE, cos("dflt", -2))), cat(1281));
    EXPECT_EQ(m_reply, "Default destination dflt(220,91) cannot be removed");
}

// A reference count that fails ends the walk with the failed count's code:
// the counters before it keep their values, those after it stay 0.
TEST_P(XdmServiceRegionModelTest, AFailedReferenceCountAnswersItsOwnCode)
{
    // One referring row stands before the count that will fail and one after it, so that the
    // counters show where the walk stopped.
    sql("insert into E164_CODE_T(CODE_ID, CODE, COS_NUMBER) values(1, '55', 200)");
    sql("insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_INDEX, SUBSCRIBER_ID, COS_ID) values(1, 's', 200)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // The OLI map count, fifth of seven, cannot run.
    sql("drop table OLI_COS_MAPPING_T");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    XDM::XdmClassService model;
    XdmClassServiceRef_t counts;
    EXPECT_EQ(model.countReferences(m_platform, m_database, 200, counts), XDM_CAT_NOT_FOUND);
    EXPECT_EQ(counts.m_counters[XdmClassServiceRef_t::DN_CODES], 1);
    // The subscriber profile row does refer to 200, but its count comes after the failed one and
    // is not reached. The 0 therefore means not counted, and a caller must look at the result
    // before it trusts the counters.
    EXPECT_EQ(counts.m_counters[XdmClassServiceRef_t::SUBSCRIBER_PROFILES], 0);
    // The second argument is the outcome of the work so far: kOk after a deliberate change, a
    // failure code here after a statement that could not run.
    m_database.commit(m_platform, XDM_CAT_FAILURE);
}

// A create without a group number takes the highest stored one plus 1; the
// trace shows the value as read, a negative one counting as 0.
TEST_P(XdmServiceRegionModelTest, TheNextGroupNumberIsTracedWithTheValueRead)
{
    struct sCase
    {
        int32_t m_stored;
        const char* m_traced;
        int32_t m_group;
    };
    // A stored -5 is traced as read but counts as 0, so the next group is 0 + 1 = 1. A stored 7
    // gives 7 + 1 = 8.
    const sCase cases[] = {
        {-5, "> Last RA_GROUP retrieved is -5, using 1", 1},
        {7, "> Last RA_GROUP retrieved is 7, using 8", 8},
    };
    for (const sCase& c : cases)
    {
        // The East of the first round has to go, because a second default row of that name would
        // be refused as a duplicate.
        sql("delete from RATE_AREA_T");
        sql("insert into RATE_AREA_T(RA_ID, RA_GROUP_ID, RA_GROUP, RA_NAME, RA_NPA_NXX) values(50, 9, " +
            std::to_string(c.m_stored) + ", 'Stored', '_')");
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
        // Traces go to standard output, so they are captured just around the command. The switch
        // is set through a static call and outlasts the test; it is turned off before the next
        // ASSERT, which could leave the function and keep tracing on for later tests.
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("East"));
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(result, kOk) << m_reply;
        EXPECT_NE(traced.find(c.m_traced), std::string::npos) << traced;
        EXPECT_EQ(count("select RA_GROUP from RATE_AREA_T where RA_NAME = 'East'"), c.m_group);
        // The group id follows the group number, plus 2: group 1 gets 3 and group 8 gets 10. It
        // does not go on from the stored group id 9, which in the first round would have given 10
        // as well.
        EXPECT_EQ(count("select RA_GROUP_ID from RATE_AREA_T where RA_NAME = 'East'"), c.m_group + 2);
    }
}

// A row count that cannot be taken answers the database server's code of a
// failed count (1026), whichever look-up or reference walk it ends: each
// case takes its table away first.
TEST_P(XdmServiceRegionModelTest, ACountThatCannotBeTakenAnswersTheDatabaseCode)
{
    // These rows make the look-ups below succeed as long as their tables exist, so that a failure
    // can come from the missing table alone.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 5))), kOk) << m_reply;
    sql("insert into E164_CODE_T(CODE_ID, CODE, RA_GROUP) values(1, '55', 5)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // Declared outside the cases and captured by reference, because the loop checks the counters
    // after the first case has run.
    XdmRateAreaRef_t counts;
    struct sCase
    {
        const char* m_what;
        const char* m_table;
        // Each case holds its call unexecuted, since the loop must drop the table first and only
        // then run it.
        std::function<XdmCatalogEnum()> m_run;
    };
    const sCase cases[] = {
        // The trunk group count is the second of the walk: the DN code
        // counted before it stays, the later counters stay 0.
        {"rate area references", "TRUNK_GROUP",
         [&] {
             XDM::XdmRateArea model;
             return model.countReferences(m_platform, m_database, 5, counts);
         }},
        {"class-of-service map uniqueness", "COS_MAPPING_T",
         [&] {
             // The map is valid in itself: the class of service 200 exists, the CPC is given and
             // the OLI is in range. It therefore passes the earlier checks, and the create gets as
             // far as the uniqueness count.
             XdmClassServiceMap_t map;
             map.m_cosNumber = 200;
             std::snprintf(map.m_cpc, sizeof map.m_cpc, "%s", "operator");
             map.m_oli = 3;
             return cmd<XDM::XdmClassServiceMap>(XDM_COMMAND_CREATE, map);
         }},
        {"rate area references of a query", "RATE_AREA_T",
         [&] {
             XDM::XdmRateArea model;
             model.setCommandType(XDM_COMMAND_QUERY);
             return model.countReferences(m_platform, m_database, 5, counts);
         }},
        {"rate area look-up by its keys", "RATE_AREA_T",
         [&] {
             // Ids of 0 and group -2 mean not given, so the name is the one key. They are
             // variables because the look-up takes them by reference and writes back what it
             // found.
             int32_t id = 0, groupId = 0, group = -2;
             AucString name(68), npaNxx(16);
             name = "North";
             return XDM::XdmRateArea::populate(m_platform, m_database, id, groupId, group, name, npaNxx);
         }},
        {"rate area look-up by its group", "RATE_AREA_T",
         [&] {
             int32_t groupId = 0, group = 5;
             AucString name(68);
             return XDM::XdmRateArea::populate(m_platform, m_database, groupId, group, name);
         }},
    };
    for (const sCase& c : cases)
    {
        // A dropped table stays away for the rest of the test, so the order of the cases matters:
        // a case can rely only on tables that none before it has dropped. The last three name the
        // same table, and "if exists" lets the drop be repeated.
        sql(std::string("drop table if exists ") + c.m_table);
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk) << c.m_what;
        EXPECT_EQ(c.m_run(), XDM_CAT_NOT_FOUND) << c.m_what;
        m_database.commit(m_platform, XDM_CAT_FAILURE);
        // Checked for the first case alone, as a later case uses the same counters again. The DN
        // code inserted above for group 5 was counted before the walk reached the missing trunk
        // group table.
        if (std::strcmp(c.m_table, "TRUNK_GROUP") == 0)
        {
            EXPECT_EQ(counts.m_counters[XdmRateAreaRef_t::DN_CODES], 1);
            EXPECT_EQ(counts.m_counters[XdmRateAreaRef_t::ORIGIN_ROUTES], 0);
        }
    }
}

// Every class-of-service look-up traces the condition it built and the keys
// it was built from; contradicting keys trace an empty condition.
TEST_P(XdmServiceRegionModelTest, AClassOfServiceLookUpTracesItsCondition)
{
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    struct sCase
    {
        int32_t m_id;
        int32_t m_number;
        const char* m_name;
        XdmCatalogEnum m_result;
        const char* m_traced;
    };
    // The key that is given decides the column: a name alone is matched on COS_NAME, a number
    // alone on COS_NUMBER. The condition holds a question mark and no value, since the value is
    // bound separately; the keys in brackets are what make the trace readable.
    const sCase cases[] = {
        {0, -2, "basic", kOk, "> condition=COS_NAME = ? (id=0,number=-2,name=basic)"},
        {0, 200, "", kOk, "> condition=COS_NUMBER = ? (id=0,number=200,name=)"},
        {7, 200, "basic", cat(786), "> condition= (id=7,number=200,name=basic)"},
    };
    for (const sCase& c : cases)
    {
        // The look-up takes its keys by reference and fills them on success, so each round works
        // on copies and the table of cases stays as it is.
        int32_t id = c.m_id;
        int32_t number = c.m_number;
        AucString name(16);
        name = c.m_name;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = XDM::XdmClassService::populate(m_platform, m_database, id, number, name);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(result, c.m_result) << c.m_traced;
        EXPECT_NE(traced.find(std::string("XdmClassService::getCondition:")), std::string::npos) << traced;
        EXPECT_NE(traced.find(c.m_traced), std::string::npos) << traced;
    }
}

// A look-up given no key reads for the number -2 (not given), which no
// command stores, and so fails as a read that found nothing; keys that
// contradict each other make no condition and no read at all.
TEST_P(XdmServiceRegionModelTest, AClassOfServiceLookUpWithoutKeysReadsForTheNumberNotGiven)
{
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    // m_instance picks the form of the look-up: the static one, which takes the keys as arguments,
    // or the member one, which uses the keys parsed from a record. m_notTraced is a message that
    // must be absent, because the two forms word a miss differently.
    struct sCase
    {
        const char* m_what;
        bool m_instance;
        int32_t m_id;
        int32_t m_number;
        const char* m_name;
        const char* m_traced;
        const char* m_notTraced;
    };
    // Without a key the static form says "Cannot find" and the member form "Did not find". With
    // contradicting keys the static form leaves just its empty condition in the trace, while the
    // member form then says "Cannot find". The same words can thus stand for a read that found
    // nothing or for no read at all.
    const sCase cases[] = {
        {"no key, other models' form", false, 0, -2, "", "> Cannot find class of service (0,-2,) in database",
         "Did not find"},
        {"no key, the model's own form", true, 0, -2, "", "> Did not find class of service (0,-2,) in database",
         "Cannot find"},
        {"contradicting keys, other models' form", false, 7, 200, "basic", "> condition= (id=7,number=200,name=basic)",
         "Cannot find"},
        {"contradicting keys, the model's own form", true, 7, 200, "basic",
         "> Cannot find class of service (7,200,basic) in database", "Did not find"},
    };
    for (const sCase& c : cases)
    {
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        if (c.m_instance)
        {
            // The keys as a command's record brings them.
            XdmClassService_t record = cos(c.m_name, c.m_number);
            record.m_id = c.m_id;
            const std::vector<unsigned char> image = imageOf(record);
            XDM::XdmClassService model;
            AucString condition(64);
            // The record must be parsed before the member look-up, as that is what puts the keys
            // into the model. If parsing failed, the result would stay at success, and the check
            // for 786 below would report it.
            if (model.parseCreate(image.data(), static_cast<int32_t>(image.size())) == kOk)
                result = model.populate(m_platform, m_database, condition);
        }
        else
        {
            int32_t id = c.m_id;
            int32_t number = c.m_number;
            AucString name(16);
            name = c.m_name;
            result = XDM::XdmClassService::populate(m_platform, m_database, id, number, name);
        }
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(result, cat(786)) << c.m_what;
        // The condition with number -2 is looked for in the static case without keys. It proves
        // that a read took place there, which the result 786 cannot show, since contradicting keys
        // answer 786 too.
        if (!c.m_instance && c.m_id == 0)
            EXPECT_NE(traced.find("> condition=COS_NUMBER = ? (id=0,number=-2,name=)"), std::string::npos)
                << c.m_what << "\n" << traced;
        EXPECT_NE(traced.find(c.m_traced), std::string::npos) << c.m_what << "\n" << traced;
        EXPECT_EQ(traced.find(c.m_notTraced), std::string::npos) << c.m_what << "\n" << traced;
    }
}

TEST_P(XdmServiceRegionModelTest, ClassOfServiceLookupsQueriesAndLoad)
{
    // Gold and golden share a beginning, which the pattern queries below need, and basic serves as
    // gold's default so that a query has a name to resolve.
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("gold", 250, 200))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("golden", 260))), kOk) << m_reply;
    // The look-ups other models call.
    int32_t id = 0;
    int32_t number = -2;
    AucString name(16), condition(32);
    name = "gold";
    // A look-up by name fills in the number and the id, and the condition handed back names the
    // row by its id, however it was found. A caller can then use the condition for its own
    // statement on the same row.
    ASSERT_EQ(XDM::XdmClassService::populate(m_platform, m_database, id, number, name, &condition), kOk);
    EXPECT_EQ(number, 250);
    EXPECT_EQ(std::string(-condition), "COS_ID = " + std::to_string(id));
    id = 0;
    number = -2;
    name = "nobody";
    // The condition may be null when the caller does not want it. A miss leaves the keys as they
    // were, number -2 and id 0, so a caller cannot mistake them for something found.
    EXPECT_EQ(XDM::XdmClassService::populate(m_platform, m_database, id, number, name, nullptr), cat(786));
    EXPECT_EQ(number, -2);
    EXPECT_EQ(id, 0);
    id = 4;
    number = 250;
    name = "gold";
    EXPECT_EQ(XDM::XdmClassService::populate(m_platform, m_database, id, number, name, nullptr), cat(786));
    id = 0;
    number = 200;
    name = "";
    // This shorter form works without the platform and the condition. Here the number is the key
    // and the name is filled in.
    ASSERT_EQ(XDM::XdmClassService::populate(m_database, id, number, name), kOk);
    EXPECT_STREQ(-name, "basic");
    id = 0;
    number = -2;
    name = "";
    EXPECT_EQ(XDM::XdmClassService::populate(m_database, id, number, name), cat(786));

    // A pattern query, a miss answering an empty list, one row by number.
    auto query = [&](int16_t type, const char* pattern, int32_t n, std::string& names) {
        // Runs a query through processCommand and joins the result as name/default pairs. The rows
        // are read through the model by firstQuery and nextQuery, so the text is built while the
        // model still exists.
        XdmQueryClassService_t q;
        q.m_queryType = type;
        std::snprintf(q.m_name, sizeof q.m_name, "%s", pattern);
        q.m_number = n;
        XDM::XdmClassService model;
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        names.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* c = static_cast<XdmClassService_t*>(b);
            names += std::string(c->m_name) + "/" + c->m_defaultCpcCosName + " ";
        }
        return r;
    };
    std::string names;
    // The pattern matches both names. Gold shows its default by name, basic, while golden has none
    // and so ends in a bare slash.
    EXPECT_EQ(query(0, "gold%", -2, names), kOk);
    EXPECT_EQ(names, "gold/basic golden/ ");
    EXPECT_EQ(query(0, "none", -2, names), kOk);
    EXPECT_EQ(names, "");
    EXPECT_EQ(query(1, "", 260, names), kOk);
    EXPECT_EQ(names, "golden/ ");
    // A miss depends on the query type: a pattern, type 0, answers success with an empty list,
    // while a single number, type 1, answers 786.
    EXPECT_EQ(query(1, "", 999, names), cat(786));
    // The first and the next read one row; '_' in a pattern is a plain
    // character.
    EXPECT_EQ(query(3, "", -2, names), kOk);
    EXPECT_EQ(names, "basic/ ");
    // Type 2 returns the one row after the name given: behind basic comes gold, and golden is left
    // for the next call. Type 3 above gave the first row.
    EXPECT_EQ(query(2, "basic", -2, names), kOk);
    EXPECT_EQ(names, "gold/basic ");
    // If the underscore stood for any one character, gol_% would match both gold and golden; the
    // empty result shows that it is taken literally.
    EXPECT_EQ(query(0, "gol_%", -2, names), kOk);
    EXPECT_EQ(names, "");

    // The start-up load rebuilds every translation row after a wipe.
    for (int n : {200, 250, 260})
    {
        // The rows are removed from the translation data alone. The database keeps all three
        // classes of service, and they are what the load has to build from.
        XLA::XlaTblDefaultCpcCos row;
        row.m_cpc = static_cast<uint16_t>(n);
        XLA::XlaCosCpcOliAni2TblModifier::removeDefaultCpcCos(row);
    }
    EXPECT_EQ(translatedCos(250), -100);
    XDM::XdmClassService loader;
    AucString order(0);
    ASSERT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, ""), kOk) << loader.getReply();
    EXPECT_EQ(translatedCos(200), -1);
    // Gold gets its default 200 back and the other two get -1, so the load carries over the
    // defaults and does not merely recreate the keys.
    EXPECT_EQ(translatedCos(250), 200);
    EXPECT_EQ(translatedCos(260), -1);
}

// A query that resolves names looks up the default CPC class of service of
// every row it returns, whatever number the row holds: a number no class of
// service has (-1 none, -2 not given, as a create stores them) is read for,
// found missing and leaves the name empty.
TEST_P(XdmServiceRegionModelTest, AQueryLooksUpEveryRowsDefaultCpcClassOfService)
{
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("unset", 210, -2))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("gold", 250, 200))), kOk) << m_reply;
    // Confirms that the create stored -2 as it came, unlike a modify, where -2 keeps the old
    // value. Without such a row the case below would not test what it claims to.
    ASSERT_EQ(count("select DEFAULT_CPC_COS from CLASS_SERVICE_T where COS_NAME = 'unset'"), -2);
    struct sCase
    {
        const char* m_name;
        const char* m_defaultName;
        const char* m_traced;
    };
    // Basic stores -1 and unset stores -2; both numbers are read for and traced as not found, and
    // the query still succeeds. Gold stores 200, which leads to the name basic.
    const sCase cases[] = {
        {"basic", "", "> Cannot find class of service (0,-1,) in database"},
        {"unset", "", "> Cannot find class of service (0,-2,) in database"},
        {"gold", "basic", "> condition=COS_NUMBER = ? (id=0,number=200,name=)"},
    };
    for (const sCase& c : cases)
    {
        XdmQueryClassService_t q;
        q.m_queryType = 0;
        std::snprintf(q.m_name, sizeof q.m_name, "%s", c.m_name);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmClassService model;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result =
            model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                 static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(result, kOk) << c.m_name;
        // The row belongs to the model, which therefore has to stay alive while the checks read
        // it.
        const auto* row = static_cast<XdmClassService_t*>(model.firstQuery());
        ASSERT_NE(row, nullptr) << c.m_name;
        EXPECT_STREQ(row->m_defaultCpcCosName, c.m_defaultName) << c.m_name;
        EXPECT_NE(traced.find(c.m_traced), std::string::npos) << c.m_name << "\n" << traced;
    }
}

// A record handed to the translation is written by the model's command, as
// the start-up load's create writes every stored row.
TEST_P(XdmServiceRegionModelTest, AClassOfServiceRecordIsTranslatedByTheModelsCommand)
{
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("gold", 250, 200))), kOk) << m_reply;
    // The record says 220 while the database holds 200 for gold, and no class of service has the
    // number 220. Reading 220 afterwards shows that translate writes the record as given, without
    // consulting the database.
    XdmClassService_t stored = cos("gold", 250, 220);
    stored.m_id = count("select COS_ID from CLASS_SERVICE_T where COS_NAME = 'gold'");
    const struct
    {
        // The order of the cases matters, as each starts from the row that the one before left.
        // Modify turns 200 into 220, the query is refused with 5 and changes nothing, remove takes
        // the row away, and that makes room for the create to add it again.
        XdmCommandCategoryEnum command;
        XdmCatalogEnum result;
        int translated;  // the default CPC class of service of 250 afterwards
    } cases[] = {{XDM_COMMAND_MODIFY, kOk, 220},
                 {XDM_COMMAND_QUERY, cat(5), 220},
                 {XDM_COMMAND_REMOVE, kOk, -100},
                 {XDM_COMMAND_CREATE, kOk, 220}};
    for (const auto& k : cases)
    {
        XDM::XdmClassService model;
        model.setCommandType(k.command);
        // Translation changes are made between beginCommand and endCommand, and endCommand is told
        // whether the change succeeded. For the query case it therefore gets false.
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.translate(m_platform, &m_translation, &stored);
        m_translation.endCommand(result == kOk);
        EXPECT_EQ(result, k.result) << k.command;
        EXPECT_EQ(translatedCos(250), k.translated) << k.command;
    }
}

TEST_P(XdmServiceRegionModelTest, ClassOfServicePartnerCopy)
{
    // A two-node platform broadcasts the translation change; the partner
    // applies the 40-byte record to its translation data only.
    XDM::XdmPropagateClassService_t copy;
    XLA::XlaTblDefaultCpcCos row{310, 200};
    // The copy carries the operation to apply, here a create, inside a record that is itself sent
    // as a propagate command. The remove further down reuses the same record with another
    // operation.
    copy.set(XDM_COMMAND_CREATE, 2, row, "remote", 17);
    ASSERT_EQ(run<XDM::XdmClassService>(XDM_COMMAND_PROPAGATE, imageOf(copy)), kOk);
    // Number 200 is not a class of service in this database, yet it is accepted as the default:
    // the partner's change is applied without the look-up that a local create makes.
    EXPECT_EQ(translatedCos(310), 200);
    EXPECT_EQ(count("select count(*) from CLASS_SERVICE_T"), 0);
    copy.set(XDM_COMMAND_REMOVE, 2, row, "remote", 17);
    ASSERT_EQ(run<XDM::XdmClassService>(XDM_COMMAND_PROPAGATE, imageOf(copy)), kOk);
    EXPECT_EQ(translatedCos(310), -100);
    std::vector<unsigned char> wrong = imageOf(copy);
    // One byte less than the full record is refused by size, as with a local create, before its
    // contents count.
    wrong.pop_back();
    EXPECT_EQ(run<XDM::XdmClassService>(XDM_COMMAND_PROPAGATE, wrong), XDM_CAT_BAD_RECORD_SIZE);
}

// ---- class-of-service and OLI maps ----------------------------------------------------------------

TEST_P(XdmServiceRegionModelTest, ClassOfServiceMapsAreOneToOne)
{
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("gold", 250))), kOk) << m_reply;
    // An id of 0 means that no map id is given, which is how most of the commands below name a map
    // by its class of service or its CPC instead.
    auto map = [](int32_t number, const char* cpc, int32_t oli, int32_t id = 0) {
        XdmClassServiceMap_t m;
        m.m_id = id;
        m.m_cosNumber = number;
        std::snprintf(m.m_cpc, sizeof m.m_cpc, "%s", cpc);
        m.m_oli = oli;
        return m;
    };
    // The translation row is keyed by the class-of-service number, so this answers whether that
    // number has a map and hands back its CPC and OLI.
    auto translated = [](int number, XLA::XlaTblCosCpcOliAni2& row) {
        row = XLA::XlaTblCosCpcOliAni2{};
        row.m_cos = static_cast<int16_t>(number);
        return XLA::XlaCosCpcOliAni2TblModifier::getCosCpcOliAni2(row) == 0;
    };
    // A 25-character CPC is stored whole, cut to 20 in the translation row.
    ASSERT_EQ((cmd<XDM::XdmClassServiceMap>(XDM_COMMAND_CREATE, map(200, "Operator-Assisted-Calls-X", 3))), kOk)
        << m_reply;
    EXPECT_EQ(count("select count(*) from COS_MAPPING_T where CPC = 'Operator-Assisted-Calls-X' and OLI = 3"), 1);
    XLA::XlaTblCosCpcOliAni2 row;
    ASSERT_TRUE(translated(200, row));
    EXPECT_STREQ(row.m_cpc, "Operator-Assisted-Ca");
    EXPECT_EQ(row.m_oli, 3);
    struct sCase
    {
        const char* m_what;
        XdmClassServiceMap_t m_record;
        XdmCatalogEnum m_result;
    };
    // Both sides of a map are unique: 200 may not get a second CPC, and a CPC may not go to a
    // second class of service, even in other letter case. Each rule has its code: 800 unknown
    // class of service, 801 no CPC, 802 OLI out of range, 803 already mapped. OLI 256 is refused,
    // while 255 is accepted below.
    const sCase cases[] = {
        {"number mapped", map(200, "other", 4), cat(803)},
        {"CPC in another case", map(250, "OPERATOR-assisted-calls-x", 4), cat(803)},
        {"unknown class of service", map(260, "free", 4), cat(800)},
        {"no CPC", map(250, "", 4), cat(801)},
        {"OLI -1", map(250, "free", -1), cat(802)},
        {"OLI 256", map(250, "free", 256), cat(802)},
        {"quote-bearing CPC that is taken", map(250, "operator-assisted-calls-x", 1), cat(803)},
    };
    for (const sCase& c : cases)
        EXPECT_EQ((cmd<XDM::XdmClassServiceMap>(XDM_COMMAND_CREATE, c.m_record)), c.m_result) << c.m_what;
    EXPECT_EQ(count("select count(*) from COS_MAPPING_T"), 1);
    EXPECT_FALSE(translated(250, row));
    // SQL-looking text is stored as given.
    ASSERT_EQ((cmd<XDM::XdmClassServiceMap>(XDM_COMMAND_CREATE, map(250, "x' or '1'='1", 255))), kOk) << m_reply;
    // The doubled quotes are how an SQL literal writes a single one, so this matches the text
    // exactly as it was sent.
    EXPECT_EQ(count("select count(*) from COS_MAPPING_T where CPC = 'x'' or ''1''=''1'"), 1);

    // Modify: OLI -1 keeps the stored OLI (flag 0); a CPC without a map id
    // names the map.
    const int32_t id = count("select COS_MAPPING_ID from COS_MAPPING_T where COS_NUMBER = 200");
    // The map id names the map here, so the CPC is free to be the new value: it changes to short
    // while the OLI stays 3.
    ASSERT_EQ((cmd<XDM::XdmClassServiceMap>(XDM_COMMAND_MODIFY, map(-2, "short", -1, id))), kOk) << m_reply;
    ASSERT_TRUE(translated(200, row));
    EXPECT_STREQ(row.m_cpc, "short");
    EXPECT_EQ(row.m_oli, 3);
    // With id 0 the CPC is the key and the OLI is the new value. A modify can therefore change a
    // CPC only when the map id is given.
    ASSERT_EQ((cmd<XDM::XdmClassServiceMap>(XDM_COMMAND_MODIFY, map(-2, "short", 7))), kOk) << m_reply;
    ASSERT_TRUE(translated(200, row));
    EXPECT_EQ(row.m_oli, 7);
    // A CPC that finds no map answers 1059; with neither an id nor a CPC there is nothing to look
    // for, which answers 798.
    EXPECT_EQ((cmd<XDM::XdmClassServiceMap>(XDM_COMMAND_MODIFY, map(-2, "missing", 7))), cat(1059));
    XdmClassServiceMap_t nothing = map(-2, "", 7);
    EXPECT_EQ((cmd<XDM::XdmClassServiceMap>(XDM_COMMAND_MODIFY, nothing)), cat(798));
    // A map keeps its class of service from removal.
    EXPECT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_REMOVE, cos("basic", -2))), cat(789));

    // A type-3 query without a class of service answers the maps of the
    // first class of service that has any; type 0 by class of service.
    auto query = [&](int16_t type, int32_t number, std::string& cpcs, const char* cpc = "") {
        XdmQueryClassServiceMap_t q;
        q.m_queryType = type;
        q.m_cosNumber = number;
        std::snprintf(q.m_cpc, sizeof q.m_cpc, "%s", cpc);
        XDM::XdmClassServiceMap model;
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        cpcs.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            cpcs += std::string(static_cast<XdmClassServiceMap_t*>(b)->m_cosName) + ":" +
                    static_cast<XdmClassServiceMap_t*>(b)->m_cpc + " ";
        return r;
    };
    std::string cpcs;
    // Basic, 200, is the first class of service that has a map, so gold's map is not in the list.
    EXPECT_EQ(query(3, -2, cpcs), kOk);
    EXPECT_EQ(cpcs, "basic:short ");
    EXPECT_EQ(query(0, 250, cpcs), kOk);
    EXPECT_EQ(cpcs, "gold:x' or '1'='1 ");
    // The class of service is looked up first, so an unknown number answers 786 and not the code
    // of an empty list.
    EXPECT_EQ(query(0, 999, cpcs), cat(786));
    // A CPC pattern; '_' in it is a plain character.
    EXPECT_EQ(query(0, -2, cpcs, "sh%"), kOk);
    EXPECT_EQ(cpcs, "basic:short ");
    // A list that finds nothing answers 1026.
    EXPECT_EQ(query(0, -2, cpcs, "s_ort%"), cat(1026));
    EXPECT_EQ(cpcs, "");

    // Remove by CPC alone; the start-up load rebuilds what is left.
    ASSERT_EQ((cmd<XDM::XdmClassServiceMap>(XDM_COMMAND_REMOVE, map(-2, "short", -1))), kOk) << m_reply;
    EXPECT_FALSE(translated(200, row));
    // Removes the translation row of 250 while its map stays in the database, so that the row
    // found after the load can only have come from the load.
    XLA::XlaTblCosCpcOliAni2 wipe;
    wipe.m_cos = 250;
    ASSERT_EQ(XLA::XlaCosCpcOliAni2TblModifier::removeCosCpcOliAni2(wipe), 0);
    XDM::XdmClassServiceMap loader;
    AucString order(0);
    ASSERT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, ""), kOk);
    ASSERT_TRUE(translated(250, row));
    EXPECT_EQ(row.m_oli, 255);
}

TEST_P(XdmServiceRegionModelTest, OliMapsKeyedByOli)
{
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    // The OLI is the key of these maps, the other way round from the maps before. A class of
    // service may have several: 255 and 7 both lead to 200 below.
    auto map = [](int32_t oli, int32_t number, int32_t id = 0) {
        XdmOliCosMap_t m;
        m.m_id = id;
        m.m_oli = oli;
        m.m_cosNumber = number;
        return m;
    };
    // Answers the class of service that an OLI leads to, or -100 when the OLI has no translation
    // row.
    auto translated = [](int oli) {
        XLA::XlaTblOliCos row;
        row.m_oli = oli;
        return XLA::XlaCosCpcOliAni2TblModifier::getOliCos(row) == 0 ? row.m_cos : -100;
    };
    ASSERT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_CREATE, map(255, 200))), kOk) << m_reply;
    EXPECT_EQ(translated(255), 200);
    ASSERT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_CREATE, map(7, 200))), kOk) << m_reply;
    struct sCase
    {
        const char* m_what;
        XdmOliCosMap_t m_record;
        XdmCatalogEnum m_result;
    };
    // OLI 255 is the highest accepted, so 256 and -1 are refused with 804, the same code as for a
    // missing class of service. An OLI that is already mapped answers 1032, and a class of service
    // that does not exist answers 1027.
    const sCase cases[] = {
        {"OLI 256", map(256, 200), cat(804)},
        {"OLI -1", map(-1, 200), cat(804)},
        {"OLI mapped", map(255, 200), cat(1032)},
        {"unknown class of service", map(9, 260), cat(1027)},
        {"no class of service", map(9, -2), cat(804)},
    };
    for (const sCase& c : cases)
        EXPECT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_CREATE, c.m_record)), c.m_result) << c.m_what;
    EXPECT_EQ(count("select count(*) from OLI_COS_MAPPING_T"), 2);
    // No modify.
    EXPECT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_MODIFY, map(7, 200))), cat(5));
    // Type 2 continues behind the given map in OLI order, one map at a time.
    ASSERT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_CREATE, map(100, 200))), kOk) << m_reply;
    XdmQueryOliCosMap_t q;
    // The maps were created in the order 255, 7, 100. In OLI order 7 is followed by 100 and then
    // 255, so the answer 100 shows that the order comes from the OLI and not from the creation.
    q.m_queryType = 2;
    q.m_oli = 7;
    XDM::XdmOliCosMap model;
    const std::vector<unsigned char> image = imageOf(q);
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              kOk);
    ASSERT_EQ(model.sizeQuery(), 1);
    EXPECT_EQ(static_cast<XdmOliCosMap_t*>(model.firstQuery())->m_oli, 100);
    EXPECT_STREQ(static_cast<XdmOliCosMap_t*>(model.firstQuery())->m_cosName, "basic");
    // A list that finds nothing answers 1026.
    XdmQueryOliCosMap_t none;
    none.m_queryType = 0;
    none.m_oli = 99;
    XDM::XdmOliCosMap empty;
    const std::vector<unsigned char> noneImage = imageOf(none);
    EXPECT_EQ(empty.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, noneImage.data(),
                                   static_cast<int32_t>(noneImage.size()), XDM_COMMAND_QUERY),
              cat(1026));
    EXPECT_EQ(empty.sizeQuery(), 0);
    // Remove by OLI alone; neither id nor OLI is refused.
    ASSERT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_REMOVE, map(255, -2))), kOk) << m_reply;
    EXPECT_EQ(translated(255), -100);
    // Without an id and an OLI there is no map to look for, which answers 804. Naming OLI 255
    // again answers 1059, because its map has just been removed.
    EXPECT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_REMOVE, map(-1, -2))), cat(804));
    EXPECT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_REMOVE, map(255, -2))), cat(1059));
    // A partner's map reaches the translation data only.
    XDM::XdmPropagateOliCosMap_t copy;
    XLA::XlaTblOliCos remote;
    remote.m_oli = 42;
    remote.m_cos = 200;
    copy.set(XDM_COMMAND_CREATE, 2, remote);
    // The partner's record writes the translation row directly, so 42 can be looked up there at
    // once while the local table of maps does not have it.
    ASSERT_EQ(run<XDM::XdmOliCosMap>(XDM_COMMAND_PROPAGATE, imageOf(copy)), kOk);
    EXPECT_EQ(translated(42), 200);
    EXPECT_EQ(count("select count(*) from OLI_COS_MAPPING_T where OLI = 42"), 0);
}

// The look-up of a map answers the class-of-service look-up's own code when
// the map's number no longer names a class of service; the map is still
// found (its stored values in the record) and can still be removed.
TEST_P(XdmServiceRegionModelTest, AnOliMapLookUpAnswersTheClassOfServiceLookUpsCode)
{
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    XdmOliCosMap_t created;
    created.m_oli = 7;
    created.m_cosNumber = 200;
    ASSERT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_CREATE, created)), kOk) << m_reply;
    // The keys are set afresh for each call, because the look-up takes them by reference; the
    // record passed by address receives the stored map.
    const auto lookUp = [&](XdmOliCosMap_t& record) {
        int32_t id = 0;
        int32_t oli = 7;
        return XDM::XdmOliCosMap::populate(m_platform, m_database, id, oli, &record);
    };
    XdmOliCosMap_t found;
    ASSERT_EQ(lookUp(found), kOk);
    EXPECT_STREQ(found.m_cosName, "basic");
    EXPECT_GT(found.m_cosId, 0);

    // Deleted in the table directly, since the remove command would refuse a class of service that
    // still has an OLI map.
    sql("delete from CLASS_SERVICE_T where COS_NUMBER = 200");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    XdmOliCosMap_t orphan;
    // The result is a failure although the record is filled: OLI and number come from the map
    // itself, and just the name, which needs the class of service, stays empty. A caller that
    // drops the record on any failure would lose a map that exists.
    EXPECT_EQ(lookUp(orphan), cat(786));
    EXPECT_EQ(orphan.m_oli, 7);
    EXPECT_EQ(orphan.m_cosNumber, 200);
    EXPECT_STREQ(orphan.m_cosName, "");
    XdmOliCosMap_t removal;
    removal.m_oli = 7;
    EXPECT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_REMOVE, removal)), kOk) << m_reply;
    XdmOliCosMap_t gone;
    // With the map itself gone the same call answers 1027 instead of 786, so the two kinds of miss
    // can be told apart.
    EXPECT_EQ(lookUp(gone), cat(1027));
}

// A query's or count's filter is traced (catalogue 70) as it reads with its
// values: the maps after a given one, one OLI, or none at all.
TEST_P(XdmServiceRegionModelTest, AnOliMapFilterIsTracedWithItsValues)
{
    ASSERT_EQ((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("basic", 200))), kOk) << m_reply;
    // OLI 12 lies between 7 and 13, so the filter for the maps after it has one map on each side.
    for (const int32_t oli : {7, 12, 13})
    {
        XdmOliCosMap_t m;
        m.m_oli = oli;
        m.m_cosNumber = 200;
        ASSERT_EQ((cmd<XDM::XdmOliCosMap>(XDM_COMMAND_CREATE, m)), kOk) << m_reply;
    }
    const auto traced = [&](XdmCommandCategoryEnum command, const std::vector<unsigned char>& image) {
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        XDM::XdmOliCosMap model;
        model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                             static_cast<int32_t>(image.size()), command);
        std::string out = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        // The trace is searched for the method's name first, so the condition of some other
        // look-up cannot be taken for the filter. A command that builds no filter answers "none".
        const std::size_t at = out.find("XdmOliCosMap::getFilter");
        if (at == std::string::npos)
            return std::string("none");
        const std::size_t text = out.find("> ", at);
        // The text starts behind the two characters of "> " and ends before the line break, hence
        // the 2 in both the start and the length.
        return out.substr(text + 2, out.find('\n', text) - text - 2);
    };
    const auto query = [](int32_t type, int32_t oli) {
        XdmQueryOliCosMap_t q;
        q.m_queryType = type;
        q.m_oli = oli;
        return imageOf(q);
    };
    struct sCase
    {
        const char* m_what;
        XdmCommandCategoryEnum m_command;
        std::vector<unsigned char> m_image;
        const char* m_traced;
    };
    // The query type decides the comparison: type 2 asks for OLIs above the one given, type 0 for
    // exactly that one. A count without restrictions still traces a condition, with nothing after
    // the colon.
    const sCase cases[] = {
        {"the maps after OLI 12", XDM_COMMAND_QUERY, query(2, 12), "Condition: OLI > 12"},
        {"the map of OLI 7", XDM_COMMAND_QUERY, query(0, 7), "Condition: OLI = 7"},
        {"every map", XDM_COMMAND_COUNT, imageOf(XdmCount_t{}), "Condition: "},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(traced(c.m_command, c.m_image), c.m_traced) << c.m_what;
}

// ---- rate area ---------------------------------------------------------------------------------

TEST_P(XdmServiceRegionModelTest, RateAreaIdentifyAndGroupRule)
{
    struct sCase
    {
        int32_t m_id, m_groupId, m_group;
        const char* m_name;
        const char* m_npaNxx;
        const char* m_text;
        XdmCatalogEnum m_result;
    };
    // The full form is name(group,group id)[NPA-NXX](id), as in North(4,6)[201555](12). Missing
    // parts drop out with their brackets, so South with group id 3 gives South(3). The underscore,
    // which marks a default row, counts as no NPA-NXX: id 7 with it gives just 7.
    const sCase cases[] = {
        {0, 0, -2, "", "", "NoObject", XDM_CAT_NOT_FOUND},
        {12, 6, 4, "North", "201555", "North(4,6)[201555](12)", kOk},
        {7, 0, -2, "", "_", "7", kOk},
        {0, 0, 5, "", "", "5", kOk},
        {0, 3, -2, "South", "", "South(3)", kOk},
        {0, 0, -2, "", "201", "201", kOk},
    };
    for (const sCase& c : cases)
    {
        AucString text(96), name(68), npa(16);
        name = c.m_name;
        npa = c.m_npaNxx;
        EXPECT_EQ(XDM::XdmRateArea::identify(text, c.m_id, c.m_groupId, c.m_group, name, npa), c.m_result)
            << c.m_text;
        EXPECT_STREQ(-text, c.m_text);
    }
    // A first argument of -1 passes and 0 does not, although the second is 0 both times. -2 passes
    // with 3 as the second argument.
    EXPECT_TRUE(XDM::XdmRateArea::validateGroup(-1, 0));
    EXPECT_FALSE(XDM::XdmRateArea::validateGroup(0, 0));
    EXPECT_TRUE(XDM::XdmRateArea::validateGroup(-2, 3));
}

TEST_P(XdmServiceRegionModelTest, RateAreaGroupsAndNpaNxxRows)
{
    XdmRateArea_t north = area("North");
    std::strcpy(north.m_lata, "201");
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, north)), kOk) << m_reply;
    // With no group stored and none given, the first group is 1 and its group id is 1 + 2 = 3.
    EXPECT_EQ(count("select RA_GROUP from RATE_AREA_T where RA_NAME = 'North'"), 1);
    EXPECT_EQ(count("select RA_GROUP_ID from RATE_AREA_T where RA_NAME = 'North'"), 3);
    XLA::XlaTblRateArea row;
    ASSERT_TRUE(translatedArea(1, row));
    EXPECT_STREQ(row.m_lata, "201");
    // A rate area created without a local toll has -1 in its translation row, not 0.
    EXPECT_EQ(row.m_localTollId, -1);
    // A second default row for the group number or the name.
    EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 7))), cat(807));
    EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("Other", 1))), cat(807));
    // Groups go on from the highest stored.
    sql("insert into RATE_AREA_T(RA_ID, RA_GROUP_ID, RA_GROUP, RA_NAME, RA_NPA_NXX) values(50, 9, 7, 'Seven', '_')");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("South"))), kOk) << m_reply;
    // The highest stored group is the 7 inserted directly, so the next is 8. Groups 2 to 6 stay
    // unused, as gaps are not filled.
    EXPECT_EQ(count("select RA_GROUP from RATE_AREA_T where RA_NAME = 'South'"), 8);
    EXPECT_EQ(count("select RA_GROUP_ID from RATE_AREA_T where RA_NAME = 'South'"), 10);

    // An NPA-NXX row copies its group's LATA and is no translation data.
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 1, "201555"))), kOk) << m_reply;
    // The record sent sets no LATA, so the 201 stored here was taken from the group's default row.
    EXPECT_EQ(count("select count(*) from RATE_AREA_T where RA_NPA_NXX = '201555' and LATA_DIGITS = '201' and"
                    " RA_GROUP = 1"),
              1);
    // Of an unknown group.
    EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("Nowhere", -2, "201556"))), cat(805));

    // The look-up by name lands on the default row.
    int32_t id = 0, groupId = 0, group = -2;
    AucString name(68), npa(16);
    name = "North";
    ASSERT_EQ(XDM::XdmRateArea::populate(m_platform, m_database, id, groupId, group, name, npa, nullptr), kOk);
    // Two rows are called North by now, the default one and the one for 201555. The default row is
    // known by the underscore in its NPA-NXX, and it is the one a name leads to.
    EXPECT_STREQ(-npa, "_");
    EXPECT_EQ(group, 1);
    // The shorter look-up needs just the group: group id and name are cleared first, so that no
    // key left over from the look-up above takes part.
    groupId = 0;
    group = 8;
    name = "";
    ASSERT_EQ(XDM::XdmRateArea::populate(m_database, groupId, group, name), kOk);
    EXPECT_STREQ(-name, "South");

    // The group's NPA-NXX rows block removing it; the reply names them first.
    EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_REMOVE, area("North"))), cat(811));
    // The order is fixed: first the group's NPA-NXX rows, then its default row. Removing an
    // NPA-NXX row leaves the group's translation row alone; it goes with the default row.
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_REMOVE, area("North", 1, "201555"))), kOk) << m_reply;
    EXPECT_TRUE(translatedArea(1, row));
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_REMOVE, area("North"))), kOk) << m_reply;
    EXPECT_FALSE(translatedArea(1, row));
    EXPECT_EQ(count("select count(*) from RATE_AREA_T where RA_GROUP = 1"), 0);
    EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_REMOVE, area("North"))), cat(805));
}

TEST_P(XdmServiceRegionModelTest, RateAreaReferencesAndModify)
{
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 4))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("South", 5))), kOk) << m_reply;
    struct sReferrer
    {
        const char* m_insert;
        const char* m_remove;
        const char* m_kind;
    };
    // The rows refer by the group number 4, also in RA_ID of the subscriber profile. The branch
    // office is different: its row is filled by a select on North's RA_ID, because writing 4 there
    // would name the group and not the object.
    const sReferrer referrers[] = {
        {"insert into E164_CODE_T(CODE_ID, CODE, RA_GROUP) values(1, '55', 4)", "delete from E164_CODE_T",
         "E164 DN code"},
        {"insert into TRUNK_GROUP(UNIQUE_INDEX, TGRP_NAME, RA_GROUP) values(1, 'tg', 4)", "delete from TRUNK_GROUP",
         "trunk group"},
        {"insert into ORIG_DEST_ROUTE_SEL_T(ORIG_DEST_ROUTE_SEL_ID, RA_GROUP) values(1, 4)",
         "delete from ORIG_DEST_ROUTE_SEL_T", "origin route"},
        {"insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_INDEX, SUBSCRIBER_ID, RA_ID) values(1, 's', 4)",
         "delete from SUBSCRIBER_PROFILE_T", "subscriber profile"},
        {"insert into DOMAIN_CODE_T(DOC_ID, DOC_SIPURI, DOC_RA_GROUP) values(1, 'sip:a@b', 4)",
         "delete from DOMAIN_CODE_T", "domain code"},
        {"insert into BRANCH_OFFICE_T(RATE_AREA_ID) select RA_ID from RATE_AREA_T where RA_NAME = 'North'",
         "delete from BRANCH_OFFICE_T", "branch office"},
    };
    // Branch offices name the rate area by its object id.
    sql("create table if not exists BRANCH_OFFICE_T(RATE_AREA_ID INTEGER)");
    for (const sReferrer& r : referrers)
    {
        sql(r.m_insert);
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
        // The reference alone causes the 811, since North has no NPA-NXX rows at this point. Each
        // round takes its row away again, so the next one tests its own kind.
        EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_REMOVE, area("North"))), cat(811)) << r.m_kind;
        sql(r.m_remove);
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    }
    // A new LATA reaches every row of the group and the translation row;
    // "_" keeps what is stored.
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 4, "201555"))), kOk) << m_reply;
    // Group 4 and the name find the group, and the LATA is the value to change. The underscore in
    // the local toll leaves it untouched, while the route and the point code are set to -1.
    XdmRateArea_t lata = area("North", 4);
    std::strcpy(lata.m_lata, "305");
    lata.m_slhrId = -1;
    lata.m_ownPointCodeId = -1;
    std::strcpy(lata.m_localTollName, "_");
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_MODIFY, lata)), kOk) << m_reply;
    // Both rows of the group, the default one and the one for 201555, have to change together, as
    // each carries its own copy of the LATA.
    EXPECT_EQ(count("select count(*) from RATE_AREA_T where RA_GROUP = 4 and LATA_DIGITS = '305'"), 2);
    XLA::XlaTblRateArea row;
    ASSERT_TRUE(translatedArea(4, row));
    EXPECT_STREQ(row.m_lata, "305");
    XdmRateArea_t keep = lata;
    std::strcpy(keep.m_lata, "_");
    std::strcpy(keep.m_newName, "Nord");
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_MODIFY, keep)), kOk) << m_reply;
    // The rename reaches both rows as well, and both still hold 305 although the record brought an
    // underscore as its LATA.
    EXPECT_EQ(count("select count(*) from RATE_AREA_T where RA_NAME = 'Nord' and LATA_DIGITS = '305'"), 2);
    // The group is called Nord by now, so the record uses that name as its key; South belongs to
    // group 5 and is therefore taken.
    XdmRateArea_t taken = area("Nord", 4);
    std::strcpy(taken.m_newName, "South");
    std::strcpy(taken.m_lata, "_");
    std::strcpy(taken.m_localTollName, "_");
    taken.m_slhrId = -1;
    taken.m_ownPointCodeId = -1;
    EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_MODIFY, taken)), cat(1036));
    // Removing the local toll while DN codes of the group use local-toll
    // traffic.
    sql("insert into E164_CODE_T(CODE_ID, CODE, RA_GROUP, TRAFFIC_TYPE) values(1, '55', 4, -99)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // Copied from the refused rename and stripped of the new name, which would otherwise be
    // refused first with 1036. An empty toll name with id 0, unlike the underscore, asks for the
    // local toll to be removed.
    XdmRateArea_t noToll = taken;
    std::memset(noToll.m_newName, 0, sizeof noToll.m_newName);
    std::memset(noToll.m_localTollName, 0, sizeof noToll.m_localTollName);
    noToll.m_localTollId = 0;
    EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_MODIFY, noToll)), cat(1056));
    // An unknown local toll.
    XdmRateArea_t toll = noToll;
    // With an id that no local toll has, the answer is 1259 and not 1056, so a new toll is told
    // apart from a removal.
    toll.m_localTollId = 77;
    EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_MODIFY, toll)), cat(1259));
}

// A modify traces both halves of its update: the columns it sets, then the
// rows of the group it sets them on.
TEST_P(XdmServiceRegionModelTest, ARateAreaModifyTracesWhatItSetsAndOnWhichRows)
{
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 4))), kOk) << m_reply;
    XdmRateArea_t rename = area("North", 4);
    std::strcpy(rename.m_lata, "305");
    std::strcpy(rename.m_newName, "Nord");
    std::strcpy(rename.m_localTollName, "_");
    rename.m_slhrId = -1;
    rename.m_ownPointCodeId = -1;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum result = cmd<XDM::XdmRateArea>(XDM_COMMAND_MODIFY, rename);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(result, kOk) << m_reply;
    // The list of columns follows the record: the local toll was sent as an underscore and is
    // missing from it, while the point code and the route are set although they are -1.
    const std::size_t sets = traced.find("Condition: LATA_DIGITS = ?, OPC_ID = ?, SLHR_INDEX = ?, RA_NAME = ?");
    // This half is traced with its value, the group number 4, whereas the columns above show
    // question marks for values that are bound.
    const std::size_t rows = traced.find("Condition: RA_GROUP = 4");
    ASSERT_NE(sets, std::string::npos) << traced;
    ASSERT_NE(rows, std::string::npos) << traced;
    EXPECT_LT(sets, rows) << traced;
    EXPECT_EQ(count("select count(*) from RATE_AREA_T where RA_NAME = 'Nord' and LATA_DIGITS = '305'"), 1);
}

// A reference count that cannot be taken blocks the group's removal as a
// reference would: the group stays, with the reply of a referenced group.
TEST_P(XdmServiceRegionModelTest, AGroupWhoseReferencesCannotBeCountedIsNotRemoved)
{
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 4))), kOk) << m_reply;
    // Nothing refers to North; just the table that the walk has to read for origin routes is gone.
    // The refusal thus comes from the failed count and not from a reference.
    sql("drop table if exists ORIG_DEST_ROUTE_SEL_T");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_REMOVE, area("North"))), cat(811));
    // The reply has the usual form, with "unreadable references" where the kind would stand, so an
    // operator can tell this refusal from one by a real referrer although both answer 811.
    EXPECT_EQ(m_reply, "rate area cannot be removed: referred to by unreadable references");
    EXPECT_EQ(count("select count(*) from RATE_AREA_T where RA_GROUP = 4"), 1);
}

// A rate area query completes the route it filters on and traces a route
// it cannot find, also when it names none.
TEST_P(XdmServiceRegionModelTest, ARateAreaQueryTracesARouteItCannotFind)
{
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 4))), kOk) << m_reply;
    sql("insert into IN_SVCLOGIC_HOST_ROUTE_T(SLHR_INDEX, NAME) values(3, 'r3')");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    struct sCase
    {
        int32_t m_slhr;
        const char* m_traced;  // null: no route trace
    };
    // Route -1 names none and route 9 does not exist; both are looked up and traced. Route 3 was
    // inserted above and leaves no such line. The line break at the end of the expected text makes
    // sure that the name after the last equals sign is empty.
    const sCase cases[] = {
        {-1, "> Cannot retrieve service logic host route object slhrId=-1, slhrName=\n"},
        {9, "> Cannot retrieve service logic host route object slhrId=9, slhrName=\n"},
        {3, nullptr},
    };
    for (const sCase& c : cases)
    {
        XdmQueryRateArea_t q;
        q.m_queryType = 4;
        q.m_group = -2;
        q.m_slhrId = c.m_slhr;
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmRateArea model;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                             static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        if (c.m_traced != nullptr)
            EXPECT_NE(traced.find(c.m_traced), std::string::npos) << c.m_slhr << ": " << traced;
        else
            EXPECT_EQ(traced.find("Cannot retrieve service logic host route"), std::string::npos) << traced;
    }
}

TEST_P(XdmServiceRegionModelTest, RateAreaRefusalsQueriesCountsAndLoad)
{
    struct sCase
    {
        const char* m_what;
        XdmRateArea_t m_record;
        XdmCatalogEnum m_result;
    };
    // Sixteen characters are refused with 32, the code shared by all the malformed values below.
    XdmRateArea_t longName = area("SixteenCharsName");
    XdmRateArea_t badLata = area("Lata");
    std::strcpy(badLata.m_lata, "12a");
    XdmRateArea_t longLata = area("Lata");
    // Six digits against the five that the fixture's settings allow; 12a above has a permitted
    // length and fails on the letter instead.
    std::strcpy(longLata.m_lata, "123456");
    const sCase cases[] = {
        {"16-character name", longName, cat(32)},
        {"negative group", area("Neg", -3), cat(32)},
        {"letter in LATA", badLata, cat(32)},
        {"LATA too long", longLata, cat(32)},
        {"letter in NPA-NXX", area("North", 1, "20a"), cat(32)},
    };
    for (const sCase& c : cases)
        EXPECT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, c.m_record)), c.m_result) << c.m_what;
    EXPECT_EQ(count("select count(*) from RATE_AREA_T"), 0);

    // A group's default row has to exist before its NPA-NXX rows, which are refused with 805 when
    // the group is unknown. North ends up with one NPA-NXX row and South with two, so the counts
    // below differ from each other.
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 4))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("North", 4, "201555"))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("South", 5))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("South", 5, "305111"))), kOk) << m_reply;
    ASSERT_EQ((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, area("South", 5, "305222"))), kOk) << m_reply;

    auto query = [&](int16_t type, int32_t group, int32_t slhr, std::string& rows, const char* npaNxx = "") {
        // Builds a query record, runs it and joins the rows as name:NPA-NXX. A default row ends in
        // a bare colon, because its underscore is not shown.
        XdmQueryRateArea_t q;
        q.m_queryType = type;
        q.m_group = group;
        q.m_slhrId = slhr;
        std::snprintf(q.m_npaNxx, sizeof q.m_npaNxx, "%s", npaNxx);
        XDM::XdmRateArea model;
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        rows.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* a = static_cast<XdmRateArea_t*>(b);
            rows += std::string(a->m_name) + ":" + a->m_npaNxx + " ";
        }
        return r;
    };
    std::string rows;
    // One record per group, the default rows shown without NPA-NXX.
    EXPECT_EQ(query(4, -2, -1, rows), kOk);
    EXPECT_EQ(rows, "North: South: ");
    // The NPA-NXX rows of one group.
    EXPECT_EQ(query(3, 5, -1, rows), kOk);
    EXPECT_EQ(rows, "South:305111 South:305222 ");
    // Type 7 with neither a group nor a name answers 805, unlike type 4 above, which returned the
    // groups from the same keys.
    EXPECT_EQ(query(7, -2, -1, rows), cat(805));
    // An NPA-NXX pattern; '_' in it is a plain character.
    EXPECT_EQ(query(0, -2, -1, rows, "305%"), kOk);
    // The pattern 305% finds South's two rows; North's 201555 does not match. Were the underscore
    // in 30_% below a wildcard, it would find the same two.
    EXPECT_EQ(rows, "South:305111 South:305222 ");
    // A search that finds nothing answers 1026.
    EXPECT_EQ(query(0, -2, -1, rows, "30_%"), cat(1026));
    EXPECT_EQ(rows, "");

    auto counted = [&](int16_t selector, int32_t& n) {
        XdmCount_t c;
        // The selector is a special negative value or a group number. For this data -4 gives 2,
        // the groups; -5 gives 5, all rows; and 5 gives 2, the NPA-NXX rows of group 5 without its
        // default row.
        c.m_restrictionValue = selector;
        c.m_altValue[0] = -1;
        XDM::XdmRateArea model;
        const std::vector<unsigned char> image = imageOf(c);
        // The count record has to be parsed before countList, which works from the restriction
        // that the model took out of it. A record that cannot be parsed ends here with its own
        // code.
        const XdmCatalogEnum r = model.parseCount(image.data(), static_cast<int32_t>(image.size()));
        if (r != kOk)
            return r;
        return model.countList(m_platform, m_database, n);
    };
    int32_t n = -1;
    ASSERT_EQ(counted(-4, n), kOk);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(counted(-5, n), kOk);
    EXPECT_EQ(n, 5);
    ASSERT_EQ(counted(5, n), kOk);
    EXPECT_EQ(n, 2);

    // The start-up load writes the default rows only.
    for (int g : {4, 5})
    {
        // Group 4 and 5 lose their translation rows, while their database rows stay for the load
        // to read.
        XLA::XlaTblRateArea row;
        row.m_rateArea = g;
        XLA::XlaRateAreaTblModifier::removeRateArea(row);
    }
    XDM::XdmRateArea loader;
    AucString order(0);
    ASSERT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, ""), kOk) << loader.getReply();
    XLA::XlaTblRateArea row;
    // Both groups are back after the load, each from its default row.
    EXPECT_TRUE(translatedArea(4, row));
    EXPECT_TRUE(translatedArea(5, row));

    // A partner's change reaches the translation data only.
    XDM::XdmPropagateRateArea_t copy;
    XLA::XlaTblRateArea remote;
    remote.m_rateArea = 9;
    std::strcpy(remote.m_lata, "777");
    copy.set(XDM_COMMAND_CREATE, 2, remote);
    // Group 9 exists in no local table, and still the partner's row is accepted and readable at
    // once, as no local look-up stands in its way.
    ASSERT_EQ(run<XDM::XdmRateArea>(XDM_COMMAND_PROPAGATE, imageOf(copy)), kOk);
    ASSERT_TRUE(translatedArea(9, row));
    EXPECT_STREQ(row.m_lata, "777");
    EXPECT_EQ(count("select count(*) from RATE_AREA_T where RA_GROUP = 9"), 0);
}
} // namespace regiontest

namespace regiontest
{
namespace
{
// A class of service or rate area whose translation row the translation
// data already holds (written behind the database's back): the command's
// row is written, then its translation write is refused; the database and
// the translation data stay as they were.
TEST_P(XdmServiceRegionModelTest, ATranslationWriteRefusedAfterTheRowLeavesBothStoresAsBefore)
{
    XLA::XlaTblDefaultCpcCos held;
    // The key 150 is the number that the create will use, and 7 is a default that the create would
    // not write, since its own is -1. Reading 7 afterwards proves that the held row was not
    // overwritten.
    held.m_cpc = 150;
    held.m_cos = 7;
    ASSERT_EQ(XLA::XlaCosCpcOliAni2TblModifier::addDefaultCpcCos(held), 0);
    // The name and the number are free in the database, so the create passes its own checks and
    // fails on the translation write. The missing row in the count below means that the database
    // insert was taken back with it.
    EXPECT_NE((cmd<XDM::XdmClassService>(XDM_COMMAND_CREATE, cos("gold", 150))), kOk);
    EXPECT_EQ(count("select count(*) from CLASS_SERVICE_T where COS_NAME = 'gold'"), 0);
    EXPECT_EQ(translatedCos(150), 7);

    XLA::XlaTblRateArea area1;
    // The held row must have the key 1, because a rate area created on an empty table without a
    // group number gets group 1. With another key the two would not collide and the create would
    // succeed.
    area1.m_rateArea = 1;
    std::strcpy(area1.m_lata, "999");
    ASSERT_EQ(XLA::XlaRateAreaTblModifier::addRateArea(area1), 0);
    XdmRateArea_t north = area("North");
    // The LATA differs from the 999 already held, so the last check can tell which of the two rows
    // is in place.
    std::strcpy(north.m_lata, "201");
    EXPECT_NE((cmd<XDM::XdmRateArea>(XDM_COMMAND_CREATE, north)), kOk);
    EXPECT_EQ(count("select count(*) from RATE_AREA_T where RA_NAME = 'North'"), 0);
    XLA::XlaTblRateArea row;
    ASSERT_TRUE(translatedArea(1, row));
    EXPECT_STREQ(row.m_lata, "999");
}
} // namespace
} // namespace regiontest
