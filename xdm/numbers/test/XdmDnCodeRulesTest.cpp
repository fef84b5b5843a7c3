// The number-code base (plan of a code, service kinds, range rule, the plan
// of a code's destination), the DN code data rules as commands meet them,
// and code indexes kept with their DN code entries: the first entry makes
// the index, the last one takes it away, a code index that DN codes route to
// stays and the command that tried leaves nothing.
#include "XdmCatalogMatch.h"
#include "XdmCatalog.h"
#include "XdmCode.h"
#include "XdmDnCode.h"
#include "XdmDnCodeIndexModel.h"
#include "XdmDnCodeModel.h"
#include "XdmRoutingFixture.h"
#include "XdmTracing.h"

#include <algorithm>
#include <fstream>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace routingtest;

namespace dnrules
{
namespace
{
// Management values of the DN code record (translation value + 1 for the
// nature of address, + 2 for the destination type).
constexpr int16_t kMgmtNoaNone = 0;
constexpr int16_t kMgmtNational = 3;
constexpr int16_t kMgmtInternational = 4;
constexpr int16_t kMgmtLrn = 5;
constexpr int16_t kMgmtGeneric = 5;
constexpr int16_t kMgmtNoaCodeIndex = 28;
constexpr int16_t kMgmtDestCodeIndex = 29;
constexpr int32_t kPlan = 1;
constexpr int32_t kOtherPlan = 2;

// The plan rules on a bare number-code model.
class cPlanProbe : public XDM::XdmCode
{
public:
    void plan(int32_t id, const char* name)
    {
        m_numberPlanId = id;
        m_numberPlanName = name;
        m_identifier = "4420";
    }
};

class XdmDnCodeRulesTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(2, 1, 'NP2')");
        sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(9999, 101, 'CARRIER')");
        // The rate area groups the entries name.
        for (int group : {5, 7, 8})
            sql("insert into RATE_AREA_T(RA_ID, RA_GROUP_ID, RA_GROUP, RA_NAME, RA_NPA_NXX) values(" +
                std::to_string(group) + ", " + std::to_string(group) + ", " + std::to_string(group) + ", 'ra" +
                std::to_string(group) + "', '')");
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        auto list = routeList("toTrunk", {{1, 301, 2, "0049"}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*list)), XDM_CAT_SUCCESS) << m_reply;
        m_dest = destinationId("toTrunk");
    }
    static XdmDnCode_t code(const char* digits)
    {
        XdmDnCode_t c;
        std::snprintf(c.m_dn, sizeof c.m_dn, "%s", digits);
        c.m_natureOfAddress = kMgmtInternational;
        c.m_raGroup = -1;
        c.m_cosNumber = -1;
        std::snprintf(c.m_destinationName, sizeof c.m_destinationName, "toTrunk");
        c.m_destinationType = kMgmtGeneric;
        c.m_numberPlanId = kPlan;
        std::memset(c.m_npa, 0, sizeof c.m_npa);
        return c;
    }
    // An entry of a code index: no code, the index's name.
    static XdmDnCode_t entry(const char* index, int32_t raGroup = -1, int32_t plan = kPlan)
    {
        XdmDnCode_t c = code("");
        std::memset(c.m_dn, 0, sizeof c.m_dn);
        std::snprintf(c.m_codeIndexName, sizeof c.m_codeIndexName, "%s", index);
        c.m_natureOfAddress = kMgmtNoaNone;
        c.m_raGroup = raGroup;
        c.m_numberPlanId = plan;
        return c;
    }
    static XdmRemoveDnCode_t removal(const XdmDnCode_t& c)
    {
        XdmRemoveDnCode_t r;
        std::memcpy(r.m_dn, c.m_dn, sizeof r.m_dn);
        std::memcpy(r.m_codeIndexName, c.m_codeIndexName, sizeof r.m_codeIndexName);
        r.m_natureOfAddress = c.m_natureOfAddress;
        r.m_raGroup = c.m_raGroup;
        r.m_cosNumber = c.m_cosNumber;
        r.m_numberPlanId = c.m_numberPlanId;
        return r;
    }
    // What a caller of plan 1 in the rate area reaches: "endpoint:digits"
    // of the first route, else the answer's code.
    static std::string dial(const char* dialled, int16_t rateArea = 0)
    {
        XLA::XlaTransReplyMsg reply;
        XLA::XlaTransResult result;
        XLA::XlaOrigInfo orig;
        orig.m_bearerCap = -1;
        orig.m_npid = kPlan;
        orig.m_rateArea = rateArea;
        if (xlaUtility::translateAddress(orig, dialled, reply, result) != 0)
            return "error";
        if (reply.m_returnCode != XLA::XLA_RC_SUCCESS || reply.m_routeList.getNumRoutes() < 1)
            return "rc" + std::to_string(reply.m_returnCode);
        const auto* r = reinterpret_cast<const XLA::XlaEndpointRoute*>(reply.m_routeList.getRoute(0));
        return std::to_string(r->m_epId) + ":" + r->m_outDigits;
    }
    int32_t codeRows() { return count("select count(*) from E164_CODE_T"); }
    int32_t indexRows() { return count("select count(*) from E164_CODE_INDEX_T"); }

    int32_t m_dest = 0;
};
DAL_ON_BOTH_ENGINES(XdmDnCodeRulesTest);

TEST(XdmCodeBase, StaticRules)
{
    EXPECT_EQ(XDM::XdmCode::getNumberPlanType(9999), 101);
    for (int32_t id : {0, 1, -5, 9998})
        EXPECT_EQ(XDM::XdmCode::getNumberPlanType(id), 1) << id;

    EXPECT_TRUE(XDM::XdmCode::validateRange(1, XDM::XdmModel::XDM_ALLOW_DEFAULT));
    EXPECT_FALSE(XDM::XdmCode::validateRange(1, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_TRUE(XDM::XdmCode::validateRange(2, XDM::XdmModel::XDM_NO_DEFAULT));
    EXPECT_FALSE(XDM::XdmCode::validateRange(0, XDM::XdmModel::XDM_ALLOW_DEFAULT));

    struct sCase
    {
        int32_t m_category;
        int16_t m_service;
        bool m_allowed;
    };
    const sCase cases[] = {
        {XDM_MODEL_E164_DN_CODE, 1, true},  {XDM_MODEL_E164_PREFIX, 1, false}, {XDM_MODEL_E164_PREFIX, 2, true},
        {XDM_MODEL_E164_DN_CODE, 2, false}, {XDM_MODEL_E164_DN_CODE, 8, true},  {XDM_MODEL_E164_PREFIX, 8, true},
        {XDM_MODEL_OFFICE_CODE, 0, true},   {XDM_MODEL_E164_DN_CODE, 4, false}, {XDM_MODEL_E164_PREFIX, 4, false},
        {XDM_MODEL_E164_DN_CODE, -1, false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(XDM::XdmCode::validateServiceDestination(c.m_category, c.m_service), c.m_allowed)
            << c.m_category << "/" << c.m_service;
}

TEST_P(XdmDnCodeRulesTest, PlansResolveAndDestinationsMatchTheCodesPlan)
{
    int32_t id = 5;
    AucString name(0);
    name = "NP2";
    int32_t type = -1;
    EXPECT_EQ(XDM::XdmCode::populatePlan(m_platform, m_database, id, name, type), XDM_CAT_NOT_FOUND);
    EXPECT_EQ(type, 0);
    id = 0;
    name = "CARRIER";
    EXPECT_EQ(XDM::XdmCode::populatePlan(m_platform, m_database, id, name, type), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 9999);
    EXPECT_EQ(type, 101);

    cPlanProbe probe;
    AucString text(0);
    probe.plan(0, "");
    EXPECT_TRUE(probe.validatePlan(m_platform, m_database, text));
    probe.plan(77, "");
    EXPECT_FALSE(probe.validatePlan(m_platform, m_database, text));
    EXPECT_STREQ(-text, "77");

    // Types without a plan, and absent destinations, pass unread.
    probe.plan(kPlan, "NP1");
    EXPECT_EQ(probe.matchPlan(m_platform, m_database, 5, 99, static_cast<XdmCatalogEnum>(594)), XDM_CAT_SUCCESS);
    EXPECT_EQ(probe.matchPlan(m_platform, m_database, 3, 0, static_cast<XdmCatalogEnum>(594)), XDM_CAT_SUCCESS);
    // The generic destination lives in plan 1.
    EXPECT_EQ(probe.matchPlan(m_platform, m_database, 3, m_dest, static_cast<XdmCatalogEnum>(594)), XDM_CAT_SUCCESS);
    probe.plan(kOtherPlan, "NP2");
    EXPECT_EQ(probe.matchPlan(m_platform, m_database, 3, m_dest, static_cast<XdmCatalogEnum>(594)),
              static_cast<XdmCatalogEnum>(594));
    // A generic destination that does not exist has no plan to read.
    EXPECT_EQ(probe.matchPlan(m_platform, m_database, 3, m_dest + 50, static_cast<XdmCatalogEnum>(594)),
              static_cast<XdmCatalogEnum>(631));
    // Code processes: only one leading to a generic destination is compared.
    sql("insert into CODE_PROCESSING_T(CODE_PROCESSING_INDEX, NAME, NOA, RETRANSLATE, DEST_TYPE, DEST_ID)"
        " values(7, 'toEnum', 0, 0, 14, 3)");
    sql("insert into CODE_PROCESSING_T(CODE_PROCESSING_INDEX, NAME, NOA, RETRANSLATE, DEST_TYPE, DEST_ID)"
        " values(8, 'toTrunk', 0, 0, 3, " + std::to_string(m_dest) + ")");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(probe.matchPlan(m_platform, m_database, 30, 7, static_cast<XdmCatalogEnum>(594)), XDM_CAT_SUCCESS);
    EXPECT_EQ(probe.matchPlan(m_platform, m_database, 30, 8, static_cast<XdmCatalogEnum>(594)),
              static_cast<XdmCatalogEnum>(594));
    EXPECT_EQ(probe.matchPlan(m_platform, m_database, 30, 9, static_cast<XdmCatalogEnum>(594)), XDM_CAT_NOT_FOUND);
    probe.plan(kPlan, "NP1");
    EXPECT_EQ(probe.matchPlan(m_platform, m_database, 30, 8, static_cast<XdmCatalogEnum>(594)), XDM_CAT_SUCCESS);
}

TEST_P(XdmDnCodeRulesTest, RefusedCodesWriteNothing)
{
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmDnCode_t&)> m_change;
        int m_result;
        int32_t m_market = 0;
    };
    const sCase cases[] = {
        {"flags 0x06 outside markets 13 and 14", [](XdmDnCode_t& c) { c.m_flags = 0x06; }, 605},
        {"flags 0x20", [](XdmDnCode_t& c) { c.m_flags = 0x20; }, 605},
        {"any flags in market 13", [](XdmDnCode_t& c) { c.m_flags = 0x02; }, 605, 13},
        {"traffic type 129", [](XdmDnCode_t& c) { c.m_trafficType = 129; }, 604},
        {"traffic type -3", [](XdmDnCode_t& c) { c.m_trafficType = -3; }, 604},
        {"local toll with a national number", [](XdmDnCode_t& c) {
             c.m_trafficType = -99;
             c.m_natureOfAddress = kMgmtNational;
         }, 643},
        {"routing number in a plan of type 1", [](XdmDnCode_t& c) { c.m_natureOfAddress = kMgmtLrn; }, 596},
        {"national in market 14 is fine but TEST is not", [](XdmDnCode_t& c) { c.m_natureOfAddress = 9; }, 596, 14},
        {"a code index name with a national number", [](XdmDnCode_t& c) {
             c.m_natureOfAddress = kMgmtNational;
             std::strcpy(c.m_codeIndexName, "ci");
         }, 646},
        {"a code index entry with a code of its own", [](XdmDnCode_t& c) {
             c.m_natureOfAddress = kMgmtNoaCodeIndex;
             std::strcpy(c.m_codeIndexName, "ci");
         }, 644},
        {"a code index entry without a name", [](XdmDnCode_t& c) { c.m_natureOfAddress = kMgmtNoaCodeIndex; }, 645},
        {"a pattern in the code", [](XdmDnCode_t& c) { std::strcpy(c.m_dn, "44%"); }, 595},
        {"a new code with a traffic type", [](XdmDnCode_t& c) {
             c.m_destinationType = 31;  // NEW_CODE
             std::memset(c.m_destinationName, 0, sizeof c.m_destinationName);
             c.m_trafficType = 3;
             std::strcpy(c.m_newCode, "12");
         }, 598},
        {"a new-code destination without a new code", [](XdmDnCode_t& c) {
             c.m_destinationType = 31;
             std::memset(c.m_destinationName, 0, sizeof c.m_destinationName);
             c.m_trafficType = 0;
         }, 641},
        {"an intercept with a traffic type", [](XdmDnCode_t& c) {
             c.m_destinationType = 17;  // INTERCEPT
             c.m_trafficType = 3;
         }, 613},
        {"a code index destination with a traffic type", [](XdmDnCode_t& c) {
             c.m_destinationType = 29;  // CODE_INDEX
             c.m_trafficType = 3;
         }, 626},
        {"a calling location destination with a name", [](XdmDnCode_t& c) { c.m_destinationType = 24; }, 598},
        {"an office code that does not exist", [](XdmDnCode_t& c) { std::strcpy(c.m_officeCode, "0201"); }, 629},
        // Values wider than their translation fields are refused, never cut.
        {"a country code of four digits", [](XdmDnCode_t& c) { std::strcpy(c.m_countryCode, "1234"); }, 597},
        {"an NPA of seven digits", [](XdmDnCode_t& c) { std::strcpy(c.m_npa, "1234567"); }, 609},
        {"a new code of 31 digits", [](XdmDnCode_t& c) {
             c.m_destinationType = 31;
             std::memset(c.m_destinationName, 0, sizeof c.m_destinationName);
             c.m_trafficType = 0;
             std::strcpy(c.m_newCode, "1234567890123456789012345678901");
         }, 641},
    };
    const std::string before = dial("4420123");
    for (const sCase& c : cases)
    {
        m_platform.setMarket(c.m_market);
        XdmDnCode_t record = code("4420");
        c.m_change(record);
        EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(record)), static_cast<XdmCatalogEnum>(c.m_result))
            << c.m_what;
        EXPECT_EQ(codeRows(), 0) << c.m_what;
        EXPECT_EQ(indexRows(), 0) << c.m_what;
        EXPECT_EQ(dial("4420123"), before) << c.m_what;
    }
    m_platform.setMarket(0);
    // Local toll with an international number and no rate area is taken.
    XdmDnCode_t toll = code("4420");
    toll.m_trafficType = -99;
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(toll)), XDM_CAT_SUCCESS) << m_reply;
}

TEST_P(XdmDnCodeRulesTest, CodeIndexComesWithItsFirstEntryAndGoesWithItsLast)
{
    // The first entry makes the index; the entry holds the index's code.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciA"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(indexRows(), 1);
    const int32_t index = count("select CODE_INDEX_INDEX from E164_CODE_INDEX_T where CODE_INDEX_NAME = 'ciA'");
    EXPECT_EQ(count("select count(*) from E164_CODE_INDEX_T where CODE_INDEX_CODE = '" + std::to_string(index) + "'"),
              1);
    EXPECT_EQ(count("select count(*) from E164_CODE_T where NOA = 27 and CODE = '" + std::to_string(index) + "'"), 1);

    // A second entry (another rate area group) joins it; the same entry
    // again is a duplicate; an entry of another plan is refused.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciA", 7))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciA", 7))), static_cast<XdmCatalogEnum>(588));
    // (its destination, ENUM, has no plan of its own to compare)
    XdmDnCode_t foreign = entry("ciA", 8, kOtherPlan);
    foreign.m_destinationType = 16;
    std::memset(foreign.m_destinationName, 0, sizeof foreign.m_destinationName);
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(foreign)), static_cast<XdmCatalogEnum>(1196));
    EXPECT_EQ(indexRows(), 1);
    EXPECT_EQ(codeRows(), 2);

    // A DN code routing into the index keeps it while its last entry goes.
    sql("insert into E164_CODE_T(CODE, CODE_ID, RANGE, END_CODE, NOA, NPA, RA_GROUP, COS_NUMBER, DEST_ID, DEST_TYPE,"
        " TRAFFIC_TYPE, FLAGS, OFFICE_CODE_ID, NUMBER_PLAN_ID, COUNTRY_CODE, TRANSLATED_NEWCODE)"
        " values('4420', 900, 1, '4420', 3, '', -1, -1, " + std::to_string(index) + ", 27, -1, 0, 0, 1, '', '')");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal(entry("ciA", 7)))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal(entry("ciA")))), static_cast<XdmCatalogEnum>(1055));
    // The refused removal was rolled back: the entry and the index stay.
    EXPECT_EQ(count("select count(*) from E164_CODE_T where NOA = 27"), 1);
    EXPECT_EQ(indexRows(), 1);

    sql("delete from E164_CODE_T where CODE_ID = 900");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // The entry named by its code with the name of no code index is kept.
    XdmDnCode_t misnamed = entry("ciZ");
    std::snprintf(misnamed.m_dn, sizeof misnamed.m_dn, "%d", static_cast<int>(index));
    EXPECT_NE(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal(misnamed))), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_reply, "DN code index " + std::to_string(index) + " does not exist");
    EXPECT_EQ(codeRows(), 1);
    EXPECT_EQ(indexRows(), 1);
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal(entry("ciA")))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(codeRows(), 0);
    EXPECT_EQ(indexRows(), 0);
}

// The resolution of an entry of a code index named by its code alone reads
// the index's name; when the code names no code index the read's code ends
// it (no entry is taken without its index).
TEST_P(XdmDnCodeRulesTest, AnEntryWhoseCodeIndexNameCannotBeReadIsNotResolved)
{
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciR"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t index = count("select CODE_INDEX_INDEX from E164_CODE_INDEX_T where CODE_INDEX_NAME = 'ciR'");
    ASSERT_GT(index, 0);
    // An entry row whose code is no code index's (stored behind the model).
    sql("insert into E164_CODE_T(CODE, CODE_ID, RANGE, END_CODE, NOA, NPA, RA_GROUP, COS_NUMBER, DEST_ID, DEST_TYPE,"
        " TRAFFIC_TYPE, FLAGS, OFFICE_CODE_ID, NUMBER_PLAN_ID, COUNTRY_CODE, TRANSLATED_NEWCODE)"
        " values('" + std::to_string(index + 40) + "', 910, 1, '', 27, '', -1, -1, 0, 16, -1, 0, 0, 1, '', '')");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    struct sCase
    {
        const char* m_what;
        int32_t m_code;
        XdmCatalogEnum m_result;
        const char* m_name;
    } const cases[] = {
        {"the index's own entry", index, XDM_CAT_SUCCESS, "ciR"},
        {"an entry of no code index", index + 40, XDM_CAT_NOT_FOUND, ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        int32_t id = 0;
        AucString code(0);
        code = std::to_string(c.m_code).c_str();
        AucString indexName(0), raName(0), cosName(0), planName(0);
        int32_t noa = 27;
        int32_t raId = 0, raGroup = -1, cosId = 0, cosNumber = -1, planId = kPlan;
        EXPECT_EQ(XDM::XdmDnCode::populate(m_platform, m_database, id, code, indexName, noa, raId, raGroup, raName,
                                           cosId, cosNumber, cosName, planId, planName),
                  c.m_result);
        EXPECT_STREQ(-indexName, c.m_name);
    }
    EXPECT_EQ(XDM::XdmDnCode().lengthFile(), static_cast<int32_t>(std::strlen("DnCodeFile")));
}

TEST_P(XdmDnCodeRulesTest, CodeIndexModelLooksUpRenamesAndRefuses)
{
    AucString name(0);
    name = "ciB";
    XDM::XdmDnCodeIndex created(name, 0);
    ASSERT_EQ(created.create(m_platform, m_database, &m_translation), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    const int32_t id = created.getId();
    EXPECT_EQ(std::string(created.getIdentifier()), "ciB(" + std::to_string(id) + ")[" + std::to_string(id) + "]");
    XDM::XdmDnCodeIndex again(name, 0);
    EXPECT_EQ(again.create(m_platform, m_database, &m_translation), static_cast<XdmCatalogEnum>(1032));
    EXPECT_EQ(indexRows(), 1);

    // With neither id nor name the only row is found.
    int32_t found = 0;
    AucString code(0);
    AucString none(0);
    XDM::XdmDnCodeIndex any;
    EXPECT_EQ(any.populate(m_platform, m_database, found, code, none, nullptr, nullptr), XDM_CAT_SUCCESS);
    EXPECT_EQ(found, id);
    EXPECT_STREQ(-none, "ciB");
    EXPECT_EQ(std::string(-code), std::to_string(id));

    // Renames: "_" and empty change nothing, a name in use is refused.
    AucString other(0);
    other = "ciC";
    XDM::XdmDnCodeIndex second(other, 0);
    ASSERT_EQ(second.create(m_platform, m_database, &m_translation), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    for (const char* open : {"_", ""})
    {
        XDM::XdmDnCodeIndex rename(name, 0);
        AucString wanted(0);
        wanted = open;
        rename.setNewCodeIndexName(wanted);
        EXPECT_EQ(rename.modify(m_platform, m_database, &m_translation), XDM_CAT_SUCCESS) << open;
    }
    XDM::XdmDnCodeIndex clash(name, 0);
    clash.setNewCodeIndexName(other);
    EXPECT_EQ(clash.modify(m_platform, m_database, &m_translation), static_cast<XdmCatalogEnum>(652));
    AucString fresh(0);
    fresh = "ciD";
    XDM::XdmDnCodeIndex rename(name, 0);
    rename.setNewCodeIndexName(fresh);
    EXPECT_EQ(rename.modify(m_platform, m_database, &m_translation), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(count("select count(*) from E164_CODE_INDEX_T where CODE_INDEX_NAME = 'ciD' and CODE_INDEX_INDEX = " +
                    std::to_string(id)),
              1);
    // Both rows now exist: without id or name there is not exactly one.
    XDM::XdmDnCodeIndex ambiguous;
    found = 0;
    none.clear(false);
    EXPECT_EQ(ambiguous.populate(m_platform, m_database, found, code, none, nullptr, nullptr),
              static_cast<XdmCatalogEnum>(649));
}

TEST_P(XdmDnCodeRulesTest, CallsContinueInTheCodeIndexByTheCallersRateArea)
{
    auto other = routeList("toOther", {{1, 302, 0, "9"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*other)), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciG"))), XDM_CAT_SUCCESS) << m_reply;
    XdmDnCode_t seven = entry("ciG", 7);
    std::strcpy(seven.m_destinationName, "toOther");
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(seven)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t index = count("select CODE_INDEX_INDEX from E164_CODE_INDEX_T");
    // The entries are no dialled prefix of their own.
    const std::string own = std::to_string(index) + "123";
    EXPECT_EQ(dial(own.c_str()), "rc" + std::to_string(XLA::XLA_RC_INVALID_ADDRESS));

    XdmDnCode_t into = code("4470");
    into.m_destinationType = kMgmtDestCodeIndex;
    std::strcpy(into.m_destinationName, "ciG");
    into.m_destinationId = index;
    into.m_trafficType = 0;  // unassigned, as a code into a code index must be
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(into)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(dial("4470123"), "301:004970123");
    EXPECT_EQ(dial("4470123", 7), "302:94470123");
    // The index is routed to: its last entries cannot take it away.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal(seven))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(dial("4470123", 7), "301:004970123");
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal(entry("ciG")))),
              static_cast<XdmCatalogEnum>(1055));
    EXPECT_EQ(dial("4470123"), "301:004970123");
    // Without the code the index goes with its last entry.
    XdmRemoveDnCode_t drop = removal(into);
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(drop)), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal(entry("ciG")))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(indexRows(), 0);
    EXPECT_EQ(codeRows(), 0);
}

TEST_P(XdmDnCodeRulesTest, EveryEntryCombinedWithACodeRoutingIntoItObeysTheRules)
{
    // An entry of rate area group 7; a code of group 5 routing into the
    // index cannot be combined with it.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciH", 7))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t index = count("select CODE_INDEX_INDEX from E164_CODE_INDEX_T");
    XdmDnCode_t into = code("4480");
    into.m_destinationType = kMgmtDestCodeIndex;
    std::strcpy(into.m_destinationName, "ciH");
    into.m_destinationId = index;
    into.m_trafficType = 0;
    into.m_raGroup = 5;
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(into)), static_cast<XdmCatalogEnum>(602));
    // The reason, then the entry's destination named.
    EXPECT_EQ(m_reply.rfind("Rate area ra5(5,5) not found for code 4480", 0), 0u) << m_reply;
    EXPECT_EQ(codeRows(), 1);
    // Without a group of its own it takes the entry's.
    into.m_raGroup = -1;
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(into)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(codeRows(), 2);
}

TEST_P(XdmDnCodeRulesTest, ModifyOfAnEntryRenamesItsCodeIndex)
{
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciE"))), XDM_CAT_SUCCESS) << m_reply;
    const std::string code = std::to_string(count("select CODE_INDEX_INDEX from E164_CODE_INDEX_T"));
    XdmDnCode_t change = entry("ciE");
    std::strcpy(change.m_newCodeIndexName, "ciF");
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_CODE_INDEX_T where CODE_INDEX_NAME = 'ciF'"), 1);
    // The entry keeps the index's code.
    EXPECT_EQ(count("select count(*) from E164_CODE_T where NOA = 27 and CODE = '" + code + "'"), 1);
}

// A DN code data object set up as a command leaves it, for the destination
// rules alone.
class cMixProbe : public XDM::XdmDnCodeData
{
public:
    void service(int32_t id, const char* name, int32_t cosNumber)
    {
        m_code = "4420";
        m_natureOfAddress = 2;
        m_destinationId = id;
        m_destinationName = name;
        m_destinationType = 5;
        m_cosId = 0;
        m_cosNumber = cosNumber;
        m_raGroup = -1;
        identify();
    }
};

// The refusals of a service destination name the class of service by its
// identifier and a service that takes no DN code by the platform's name of
// that service (read with a catalogue whose entries show their values).
TEST_P(XdmDnCodeRulesTest, ServiceDestinationRefusalsNameTheClassAndTheService)
{
    sql("insert into E164_IP_DEST_T(DEST_ID, DEST_NAME, DEST_TYPE) values(300, 'svcA', 1)");
    sql("insert into E164_IP_DEST_T(DEST_ID, DEST_NAME, DEST_TYPE) values(111, 'svcB', 1)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    const std::string dir = m_node.dir() + "/catalogue";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    {
        std::ifstream in(std::string(XDM_CATALOG_DIR) + "/" + XDM::XdmCatalogFile);
        std::ofstream out(dir + "/" + XDM::XdmCatalogFile);
        for (std::string line; std::getline(in, line);)
            out << (line.rfind("618\t", 0) == 0   ? std::string("618\t%s|%s|%s")
                    : line.rfind("599\t", 0) == 0 ? std::string("599\t%s|%s")
                                                   : line)
                << "\n";
    }
    ASSERT_TRUE(XDM::XdmCatalogList.read(dir.c_str(), XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    struct sCase
    {
        const char* m_what;
        int32_t m_id;
        const char* m_name;
        int32_t m_cosNumber;
        XdmCatalogEnum m_result;
        const char* m_replyStart;
    };
    const sCase cases[] = {
        {"a class of service of its own", 300, "svcA", 5, static_cast<XdmCatalogEnum>(618), "5|"},
        {"a service that takes no DN code", 111, "svcB", -1, static_cast<XdmCatalogEnum>(599), "SVC_111|4420"},
    };
    std::vector<std::string> replies;
    std::vector<XdmCatalogEnum> results;
    for (const sCase& c : cases)
    {
        cMixProbe probe;
        probe.service(c.m_id, c.m_name, c.m_cosNumber);
        results.push_back(probe.validateDestinationMix(m_platform, m_database, XDM::XdmModel::XDM_NO_DEFAULT));
        replies.push_back(probe.getReply());
    }
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(results[i], cases[i].m_result) << cases[i].m_what;
        EXPECT_EQ(replies[i].rfind(cases[i].m_replyStart, 0), 0u) << cases[i].m_what << ": " << replies[i];
    }
}
} // namespace
} // namespace dnrules

namespace dnrules
{
namespace
{
class XdmDnCodeQueryTest : public XdmDnCodeRulesTest
{
protected:
    // A query as the handler runs it; the answers as "code/index/dest" by
    // id order of the list.
    XdmCatalogEnum query(XdmQueryDnCode_t q, std::string& answers)
    {
        XDM::XdmDnCode model;
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        answers.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* c = static_cast<XdmDnCode_t*>(b);
            answers += std::string(answers.empty() ? "" : " ") + c->m_dn + "/" + c->m_codeIndexName + "/" +
                       c->m_destinationName;
        }
        m_reply = model.getReply();
        return r;
    }
    XdmCatalogEnum countOf(XdmCount_t c, int32_t& n)
    {
        XDM::XdmDnCode model;
        std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
        c.image(image.data(), static_cast<int>(image.size()));
        if (model.parseCount(image.data(), static_cast<int32_t>(image.size())) != XDM_CAT_SUCCESS)
            return XDM_CAT_BAD_RECORD_SIZE;
        model.setConfiguration(m_configuration);
        return model.countList(m_platform, m_database, n);
    }
    int32_t idOf(const char* digits)
    {
        return count(std::string("select CODE_ID from E164_CODE_T where CODE = '") + digits + "'");
    }
    void createCodes()
    {
        for (const char* digits : {"4421", "4420", "4422"})
            ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code(digits))), XDM_CAT_SUCCESS) << m_reply;
        ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciA"))), XDM_CAT_SUCCESS) << m_reply;
        ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciB"))), XDM_CAT_SUCCESS) << m_reply;
    }
};
DAL_ON_BOTH_ENGINES(XdmDnCodeQueryTest);

TEST_P(XdmDnCodeQueryTest, QueriesFilterTheCodesAndShowEntriesByTheirIndex)
{
    createCodes();
    std::string answers;
    XdmQueryDnCode_t all;
    // Every code but the code-index entries, names filled in.
    // (in the order they were made)
    ASSERT_EQ(query(all, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "4421//toTrunk 4420//toTrunk 4422//toTrunk");
    // Asked for, the entries come too; "%" alone matches every code.
    XdmQueryDnCode_t withEntries;
    withEntries.m_natureOfAddress = kMgmtNoaNone;
    std::strcpy(withEntries.m_wildcard, "%");
    ASSERT_EQ(query(withEntries, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(std::count(answers.begin(), answers.end(), ' '), 4) << answers;
    // A code index pattern: the entries, by index name and without code.
    XdmQueryDnCode_t indexes;
    std::strcpy(indexes.m_codeIndexName, "ci%");
    ASSERT_EQ(query(indexes, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "/ciA/toTrunk /ciB/toTrunk");
    // One code; a destination by name pattern; references that do not
    // resolve.
    XdmQueryDnCode_t one;
    std::strcpy(one.m_wildcard, "4421");
    ASSERT_EQ(query(one, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "4421//toTrunk");
    XdmQueryDnCode_t byPattern;
    byPattern.m_destinationType = kMgmtGeneric;
    std::strcpy(byPattern.m_destinationName, "toT%");
    ASSERT_EQ(query(byPattern, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "4421//toTrunk 4420//toTrunk 4422//toTrunk");
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmQueryDnCode_t&)> m_change;
        XdmCatalogEnum m_result;
    };
    const sCase refused[] = {
        {"unknown class of service", [](XdmQueryDnCode_t& q) { std::strcpy(q.m_cosName, "nobody"); },
         static_cast<XdmCatalogEnum>(786)},
        {"unknown plan", [](XdmQueryDnCode_t& q) { q.m_numberPlanId = 77; }, static_cast<XdmCatalogEnum>(593)},
        {"unknown rate area", [](XdmQueryDnCode_t& q) { q.m_raGroup = 66; }, static_cast<XdmCatalogEnum>(805)},
        {"unknown destination", [](XdmQueryDnCode_t& q) {
             q.m_destinationType = kMgmtGeneric;
             std::strcpy(q.m_destinationName, "nowhere");
         }, static_cast<XdmCatalogEnum>(407)},
        {"destination without type", [](XdmQueryDnCode_t& q) { std::strcpy(q.m_destinationName, "toTrunk"); },
         static_cast<XdmCatalogEnum>(407)},
    };
    for (const sCase& c : refused)
    {
        XdmQueryDnCode_t q;
        c.m_change(q);
        EXPECT_EQ(query(q, answers), c.m_result) << c.m_what;
        EXPECT_EQ(answers, "") << c.m_what;
    }
    // The rate area group of the entries' area is a filter.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciA", 7))), XDM_CAT_SUCCESS) << m_reply;
    XdmQueryDnCode_t area;
    area.m_raGroup = 7;
    area.m_natureOfAddress = kMgmtNoaNone;
    ASSERT_EQ(query(area, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "/ciA/toTrunk");
}

TEST_P(XdmDnCodeQueryTest, ContinuedQueryGoesOnAfterTheGivenRowInCodeOrder)
{
    createCodes();
    std::string answers;
    XdmQueryDnCode_t next;
    next.m_queryType = 2;
    next.m_sortType = 1;
    std::strcpy(next.m_wildcard, "4421");
    next.m_id = idOf("4421");
    // Nothing after 4421 with that code: the codes above it.
    ASSERT_EQ(query(next, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "4422//toTrunk");
    // Descending: the codes below it.
    next.m_sortDirection = 1;
    ASSERT_EQ(query(next, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "4420//toTrunk");
    // In a plan: the plan's codes above it, then the plans above.
    next.m_sortDirection = 0;
    next.m_numberPlanId = kPlan;
    std::strcpy(next.m_wildcard, "4422");
    next.m_id = idOf("4422");
    ASSERT_EQ(query(next, answers), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(answers, "");
}

// Each looser read of a continued query traces its whole where-condition
// (the filter and the looser key), and each read that found nothing is
// traced, the last one too.
TEST_P(XdmDnCodeQueryTest, ContinuedReadsTraceTheirConditionAndEachMiss)
{
    createCodes();
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    const std::string missed = " cannot be started\n";
    struct sCase
    {
        const char* m_what;
        int32_t m_plan;
        const char* m_code;
        const char* m_answers;
        std::vector<std::string> m_conditions;
        std::size_t m_misses;
    };
    const sCase cases[] = {
        {"the codes above", 0, "4421", "4422//toTrunk", {"Condition: NOA <> ? and CODE > ?"}, 0},
        {"past the plan's last code", kPlan, "4422", "",
         {"Condition: NOA <> ? and CODE = ? and NUMBER_PLAN_ID = ? and CODE > ?",
          "Condition: NOA <> ? and CODE = ? and NUMBER_PLAN_ID > ?"},
         2},
    };
    for (const sCase& c : cases)
    {
        XdmQueryDnCode_t next;
        next.m_queryType = 2;
        next.m_sortType = 1;
        next.m_numberPlanId = c.m_plan;
        std::strcpy(next.m_wildcard, c.m_code);
        next.m_id = idOf(c.m_code);
        std::string answers;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = query(next, answers);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(result, XDM_CAT_SUCCESS) << c.m_what << ": " << m_reply;
        EXPECT_EQ(answers, c.m_answers) << c.m_what;
        for (const std::string& condition : c.m_conditions)
            EXPECT_NE(traced.find(condition + "\n"), std::string::npos)
                << c.m_what << ": " << condition << "\n" << traced;
        std::size_t misses = 0;
        for (std::size_t at = traced.find(missed); at != std::string::npos; at = traced.find(missed, at + 1))
            ++misses;
        EXPECT_EQ(misses, c.m_misses) << c.m_what << "\n" << traced;
    }
}

// An answer names its rate area by the group's row, also when the group
// has no default row.
TEST_P(XdmDnCodeQueryTest, AnswersNameTheRateAreaOfTheirGroup)
{
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciA", 7))), XDM_CAT_SUCCESS) << m_reply;
    XdmQueryDnCode_t area;
    area.m_raGroup = 7;
    area.m_natureOfAddress = kMgmtNoaNone;
    XDM::XdmDnCode model;
    const std::vector<unsigned char> image = imageOf(area);
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS)
        << model.getReply();
    ASSERT_EQ(model.sizeQuery(), 1);
    const auto* answer = static_cast<XdmDnCode_t*>(model.firstQuery());
    EXPECT_EQ(answer->m_raGroup, 7);
    EXPECT_EQ(answer->m_raId, 7);
    EXPECT_STREQ(answer->m_raName, "ra7");
}

// Query types 1 to 3 answer one code: the first, or the next after the
// given one; a code holding "%" is a pattern in which '_' is a plain
// character.
TEST_P(XdmDnCodeQueryTest, OneRowQueryTypesAndCodePatterns)
{
    createCodes();
    struct sCase
    {
        const char* m_what;
        int16_t m_queryType;
        const char* m_code;
        const char* m_after;
        const char* m_answers;
    } cases[] = {
        {"the first", 3, "", nullptr, "4420//toTrunk"},
        {"one row", 1, "", nullptr, "4420//toTrunk"},
        {"the next after the first", 2, "4420", "4420", "4421//toTrunk"},
        {"a pattern", 0, "442%", nullptr, "4420//toTrunk 4421//toTrunk 4422//toTrunk"},
        {"a pattern holding '_'", 0, "44_%", nullptr, ""},
    };
    for (const sCase& c : cases)
    {
        XdmQueryDnCode_t q;
        q.m_queryType = c.m_queryType;
        q.m_sortType = 1;
        std::strcpy(q.m_wildcard, c.m_code);
        if (c.m_after != nullptr)
            q.m_id = idOf(c.m_after);
        std::string answers = "unset";
        query(q, answers);
        EXPECT_EQ(answers, c.m_answers) << c.m_what << ": " << m_reply;
    }
}

TEST_P(XdmDnCodeQueryTest, CountsByFieldAndUnknownReferences)
{
    createCodes();
    int32_t n = -1;
    XdmCount_t c;
    c.m_objectType = kMgmtGeneric;
    std::strcpy(c.m_altName[0], "toTrunk");
    c.m_altValue[1] = c.m_altValue[3] = -2;
    c.m_altValue[5] = -2;
    ASSERT_EQ(countOf(c, n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 3);
    // With the entries (nature of address none).
    c.m_altValue[5] = kMgmtNoaNone;
    ASSERT_EQ(countOf(c, n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 5);
    // A plan name that does not exist counts without a plan condition.
    std::strcpy(c.m_altName[7], "NoSuchPlan");
    ASSERT_EQ(countOf(c, n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 5);
    XdmCount_t bad = c;
    std::strcpy(bad.m_altName[0], "nowhere");
    EXPECT_EQ(countOf(bad, n), static_cast<XdmCatalogEnum>(407));
    bad = c;
    bad.m_altValue[1] = 66;
    EXPECT_EQ(countOf(bad, n), static_cast<XdmCatalogEnum>(805));
    bad = c;
    std::strcpy(bad.m_altName[3], "nobody");
    EXPECT_EQ(countOf(bad, n), static_cast<XdmCatalogEnum>(786));
}

TEST_P(XdmDnCodeQueryTest, ChainsOfCodeIndexesStopAtThree)
{
    // ciC's entry routes to the trunk, ciB's into ciC, ciA's into ciB.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciC"))), XDM_CAT_SUCCESS) << m_reply;
    const auto into = [&](const char* index, const char* target) {
        XdmDnCode_t e = entry(index);
        e.m_destinationType = kMgmtDestCodeIndex;
        std::snprintf(e.m_destinationName, sizeof e.m_destinationName, "%s", target);
        e.m_trafficType = 0;
        return e;
    };
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(into("ciB", "ciC"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(into("ciA", "ciB"))), XDM_CAT_SUCCESS) << m_reply;
    const int32_t before = codeRows();
    // A fourth index above them: three levels below it.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(into("ciZ", "ciA"))), static_cast<XdmCatalogEnum>(651));
    EXPECT_EQ(codeRows(), before);
    EXPECT_EQ(indexRows(), 3);
    // The level searches themselves.
    XDM::XdmDnCode model;
    std::vector<std::string> levels;
    XdmDnCode_t top;
    top.m_natureOfAddress = 27;
    top.m_destinationType = 27;
    top.m_destinationId = count("select CODE_INDEX_INDEX from E164_CODE_INDEX_T where CODE_INDEX_NAME = 'ciB'");
    std::strcpy(top.m_destinationName, "ciB");
    EXPECT_FALSE(model.getCodeIndexLevelsDown(m_platform, m_database, &top, levels));
    EXPECT_EQ(levels, (std::vector<std::string>{"ciB", "ciC"}));
    levels.clear();
    XdmDnCode_t bottom = top;
    std::strcpy(bottom.m_codeIndexName, "ciC");
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(model.getCodeIndexLevelsUp(m_platform, m_database, &bottom, levels));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(levels, (std::vector<std::string>{"ciA", "ciB"}));
    // The entry the upward search starts from is traced.
    EXPECT_NE(traced.find("> CI: NOA=27, dest=27," + std::to_string(top.m_destinationId) + ",ciB code=\n"),
              std::string::npos)
        << traced;
    levels.clear();
    std::strcpy(bottom.m_codeIndexName, "ciA");
    EXPECT_FALSE(model.getCodeIndexLevelsUp(m_platform, m_database, &bottom, levels));
    EXPECT_TRUE(levels.empty());
    // An entry of ciC that routes elsewhere has no levels.
    XdmDnCode_t elsewhere = bottom;
    std::strcpy(elsewhere.m_codeIndexName, "ciC");
    elsewhere.m_destinationType = 3;
    EXPECT_FALSE(model.getCodeIndexLevelsUp(m_platform, m_database, &elsewhere, levels));
    EXPECT_TRUE(levels.empty());

    // ciC's entry moved into a fourth index: two above, one below.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(entry("ciD"))), XDM_CAT_SUCCESS) << m_reply;
    XdmDnCode_t moved = into("ciC", "ciD");
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(moved)), static_cast<XdmCatalogEnum>(651));
    // An index routing into itself through the chain.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(into("ciC", "ciA"))), static_cast<XdmCatalogEnum>(598));
    EXPECT_EQ(m_reply, "Destination ciC not found for code ciC. Self-reference");
    EXPECT_EQ(count("select count(*) from E164_CODE_T where NOA = 27 and DEST_TYPE = 27"), 2);
}

TEST_P(XdmDnCodeQueryTest, KeysResolveToOneRowAndReferencesMustExist)
{
    // One code in two plans: the code alone is ambiguous.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4430"))), XDM_CAT_SUCCESS) << m_reply;
    XdmDnCode_t other = code("4430");
    other.m_numberPlanId = kOtherPlan;
    other.m_destinationType = 16;  // ENUM: no plan of its own
    std::memset(other.m_destinationName, 0, sizeof other.m_destinationName);
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(other)), XDM_CAT_SUCCESS) << m_reply;
    XdmRemoveDnCode_t loose;
    std::strcpy(loose.m_dn, "4430");
    loose.m_natureOfAddress = kMgmtInternational;
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(loose)), static_cast<XdmCatalogEnum>(587));
    EXPECT_EQ(codeRows(), 2);
    loose.m_numberPlanId = kOtherPlan;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(loose)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_CODE_T where NUMBER_PLAN_ID = 2"), 0);
    // The one left is found by its code alone, the rest filled in.
    int32_t id = 0, noa = -2, raId = 0, raGroup = -2, cosId = 0, cosNumber = -2, planId = 0;
    AucString digits(0), index(0), raName(0), cosName(0), planName(0), condition(0);
    digits = "4430";
    ASSERT_EQ(XDM::XdmDnCode::populate(m_platform, m_database, id, digits, index, noa, raId, raGroup, raName, cosId,
                                       cosNumber, cosName, planId, planName, &condition),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(noa, 3);
    EXPECT_EQ(raGroup, -1);
    EXPECT_EQ(planId, kPlan);
    EXPECT_STREQ(-planName, "NP1");
    EXPECT_EQ(std::string(-condition), "CODE_ID = " + std::to_string(id));

    // New codes name rate areas and classes of service that exist.
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmDnCode_t&)> m_change;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {
        {"unknown class of service", [](XdmDnCode_t& c) { c.m_cosNumber = 150; }, static_cast<XdmCatalogEnum>(786)},
        {"unknown rate area group", [](XdmDnCode_t& c) { c.m_raGroup = 66; }, static_cast<XdmCatalogEnum>(805)},
        {"unknown rate area name", [](XdmDnCode_t& c) {
             c.m_raGroup = -2;
             std::strcpy(c.m_raName, "noArea");
         }, static_cast<XdmCatalogEnum>(805)},
    };
    for (const sCase& c : cases)
    {
        XdmDnCode_t record = code("4431");
        c.m_change(record);
        EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(record)), c.m_result) << c.m_what;
        EXPECT_EQ(count("select count(*) from E164_CODE_T where CODE = '4431'"), 0) << c.m_what;
    }
    // A modify giving traffic type 0 stores none (-1).
    XdmDnCode_t traffic = code("4430");
    traffic.m_trafficType = 0;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(traffic)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select TRAFFIC_TYPE from E164_CODE_T where CODE = '4430'"), -1);
}

TEST(XdmDnCodeIdentify, TextNamesEachGivenPart)
{
    AucString text(0), code(0), none(0), cos(0), plan(0);
    code = "4455";
    EXPECT_EQ(XDM::XdmDnCode::identify(text, 12, code, 2, 0, -2, none, 0, -2, none, 0, none), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-text, "4455(12)[NATIONAL]");
    cos = "gold";
    plan = "NP1";
    EXPECT_EQ(XDM::XdmDnCode::identify(text, 0, code, -1, 0, -2, none, 0, 250, cos, 1, plan), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-text, "4455:Class[gold(250)]:Plan[NP1(1)]");
    EXPECT_EQ(XDM::XdmDnCode::identify(text, 0, none, -1, 0, -2, none, 0, -2, none, 0, none), XDM_CAT_NOT_FOUND);
    EXPECT_STREQ(-text, "NoObject");
}
} // namespace
} // namespace dnrules
