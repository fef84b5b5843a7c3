// E.164 DN codes provisioned by commands over a node database and the real
// translation file: a created code routes the numbers it begins to its
// destination through translateAddress and a removed one no longer does;
// refused commands write nothing; a translation write refused after the row
// was written leaves both stores as they were; a partner's copy changes
// only the translation data.
#include "XdmCatalogMatch.h"
#include "XdmDnCode.h"
#include "XdmDnCodeModel.h"
#include "XdmInterceptModel.h"
#include "XdmPropagateCodes.h"
#include "XdmRoutingFixture.h"
#include "XdmTracing.h"

#include <cstring>
#include <functional>
#include <string>

using namespace routingtest;

namespace
{
// Management values of the DN code record.
constexpr int16_t kMgmtGenericDest = 5;     // destination type 3
constexpr int16_t kMgmtEndpoint = 6;        // destination type 4
constexpr int16_t kMgmtIpDest = 7;           // destination type 5, a service
constexpr int16_t kMgmtInternational = 4;   // nature of address 3
// The plan that codes and callers use unless a test says otherwise; replies name it NP1(1).
constexpr int32_t kPlan = 1;

// Every test starts with the route list toTrunk provisioned, so that a code has a destination to
// point at. rows() tells what the database kept and dial() what the translation data does with a
// number; checked together they show whether a command changed both stores, one of them or
// neither.
class XdmDnCodeModelTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be tested here before anything is provisioned.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The one route leads to endpoint 301, deletes two digits and puts 0049 in front: 4420123
        // loses 44 and goes out as 004920123.
        auto list = routeList("toTrunk", {{1, 301, 2, "0049"}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*list)), XDM_CAT_SUCCESS) << m_reply;
        m_dest = destinationId("toTrunk");
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // real id.
        ASSERT_GT(m_dest, 0);
    }

    // Builds a record that create accepts as it stands; the refusal tests change one field of it
    // at a time.
    static XdmDnCode_t code(const char* digits, const char* destination = "toTrunk")
    {
        XdmDnCode_t c;
        std::snprintf(c.m_dn, sizeof c.m_dn, "%s", digits);
        c.m_natureOfAddress = kMgmtInternational;
        // The value -1 means no rate area and no class of service. Tests that want one looked up
        // by its name give -2 and the name instead.
        c.m_raGroup = -1;
        c.m_cosNumber = -1;
        std::snprintf(c.m_destinationName, sizeof c.m_destinationName, "%s", destination);
        // The record carries management values while the table stores translation values: 5 here
        // becomes DEST_TYPE 3 in the row, and nature 4 becomes NOA 3.
        c.m_destinationType = kMgmtGenericDest;
        c.m_numberPlanId = kPlan;
        std::memset(c.m_npa, 0, sizeof c.m_npa);
        return c;
    }
    // The digits alone do not make the key: nature of address, rate area, class of service and
    // plan repeat what code() gives, so that the removal meets the row that code() created.
    static XdmRemoveDnCode_t removal(const char* digits)
    {
        XdmRemoveDnCode_t r;
        std::snprintf(r.m_dn, sizeof r.m_dn, "%s", digits);
        r.m_natureOfAddress = kMgmtInternational;
        r.m_raGroup = -1;
        r.m_cosNumber = -1;
        r.m_numberPlanId = kPlan;
        return r;
    }
    // What a caller of the plan dialling the number reaches.
    static std::string dial(const char* dialled)
    {
        XLA::XlaTransReplyMsg reply;
        XLA::XlaTransResult result;
        XLA::XlaOrigInfo orig;
        orig.m_bearerCap = -1;
        // The caller's plan selects the codes that are searched, so it must be the plan the codes
        // were created in.
        orig.m_npid = kPlan;
        // The answers stay distinguishable in one string: "error" when the call itself fails, "rc"
        // and a number when translation ends in another result, "none" for a success without a
        // route, else endpoint and outgoing digits, as in "301:004920123".
        if (xlaUtility::translateAddress(orig, dialled, reply, result) != 0)
            return "error";
        if (reply.m_returnCode != XLA::XLA_RC_SUCCESS)
            return "rc" + std::to_string(reply.m_returnCode);
        if (reply.m_routeList.getNumRoutes() < 1)
            return "none";
        // The check above guarantees that route 0 exists. Only this first route is reported, which
        // is enough because the lists made in these tests hold one route each.
        const auto* r = reinterpret_cast<const XLA::XlaEndpointRoute*>(reply.m_routeList.getRoute(0));
        return std::to_string(r->m_epId) + ":" + r->m_outDigits;
    }
    int32_t rows() { return count("select count(*) from E164_CODE_T"); }

    // Id of toTrunk, filled in by SetUp.
    int32_t m_dest = 0;
};
DAL_ON_BOTH_ENGINES(XdmDnCodeModelTest);

TEST_P(XdmDnCodeModelTest, CreatedCodeRoutesItsNumbersUntilRemoved)
{
    // What the number reaches without the code is recorded, not assumed; after the removal the
    // same text must come back.
    const std::string before = dial("4420123");
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4420"))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_CODE_T where CODE = '4420' and NOA = 3 and DEST_TYPE = 3 and DEST_ID = " +
                    std::to_string(m_dest) + " and NUMBER_PLAN_ID = 1"),
              1);
    // The route deletes two digits and puts the trunk prefix in front.
    EXPECT_EQ(dial("4420123"), "301:004920123");
    // Another plan does not see the code.
    EXPECT_NE(dial("4420123"), before);

    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal("4420"))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows(), 0);
    // The row count covers the database only; this shows that the code left the translation data
    // as well.
    EXPECT_EQ(dial("4420123"), before);
    // Removing it again finds nothing.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(removal("4420"))), static_cast<XdmCatalogEnum>(587));
}

TEST_P(XdmDnCodeModelTest, RemoveTellsTheUnknownPartOfItsKey)
{
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4420"))), XDM_CAT_SUCCESS) << m_reply;
    struct sCase
    {
        const char* m_what;
        // Spoils one part of a removal that would otherwise succeed, so the result can be put down
        // to that part.
        std::function<void(XdmRemoveDnCode_t&)> m_change;
        int m_result;
    };
    // In the first two cases a name cannot be resolved; in the last all parts of the key are
    // valid, but no row holds 4421.
    const sCase cases[] = {
        {"unknown rate area", [](XdmRemoveDnCode_t& r) {
             r.m_raGroup = -2;
             std::strcpy(r.m_raName, "nowhere");
         }, 805},
        {"unknown class of service", [](XdmRemoveDnCode_t& r) {
             r.m_cosNumber = -2;
             std::strcpy(r.m_cosName, "nobody");
         }, 786},
        {"no such code", [](XdmRemoveDnCode_t& r) { std::strcpy(r.m_dn, "4421"); }, 587},
    };
    for (const sCase& c : cases)
    {
        XdmRemoveDnCode_t r = removal("4420");
        c.m_change(r);
        EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(r)), static_cast<XdmCatalogEnum>(c.m_result))
            << c.m_what;
        // These replies must equal the catalogue's text as it stands, with no values filled in.
        EXPECT_EQ(m_reply, XDM::XdmCatalogList[static_cast<int16_t>(c.m_result)]) << c.m_what;
        EXPECT_EQ(rows(), 1) << c.m_what;
    }
}

TEST_P(XdmDnCodeModelTest, RefusedCreatesWriteNothing)
{
    const std::string before = dial("4420123");
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmDnCode_t&)> m_change;
        XdmCatalogEnum m_result;
    };
    // Each case breaks a single field of an acceptable record. Results are shared where the same
    // rule is broken: 595 covers a letter, a wildcard and an empty code, and 600 covers both
    // destination types that do not fit the rest of the record.
    const sCase cases[] = {
        {"letter in the code", [](XdmDnCode_t& c) { std::strcpy(c.m_dn, "44a0"); }, static_cast<XdmCatalogEnum>(595)},
        {"wildcard in the code", [](XdmDnCode_t& c) { std::strcpy(c.m_dn, "44%"); }, static_cast<XdmCatalogEnum>(595)},
        {"empty code", [](XdmDnCode_t& c) { std::memset(c.m_dn, 0, sizeof c.m_dn); },
         static_cast<XdmCatalogEnum>(595)},
        {"4-digit country code", [](XdmDnCode_t& c) { std::strcpy(c.m_countryCode, "4412"); },
         static_cast<XdmCatalogEnum>(597)},
        {"7-digit NPA", [](XdmDnCode_t& c) { std::strcpy(c.m_npa, "1234567"); }, static_cast<XdmCatalogEnum>(609)},
        {"endpoint outside markets 13 and 14", [](XdmDnCode_t& c) { c.m_destinationType = kMgmtEndpoint; },
         static_cast<XdmCatalogEnum>(600)},
        {"new code without a new-code destination", [](XdmDnCode_t& c) { std::strcpy(c.m_newCode, "12"); },
         static_cast<XdmCatalogEnum>(600)},
        {"unknown plan", [](XdmDnCode_t& c) { c.m_numberPlanId = 77; }, static_cast<XdmCatalogEnum>(593)},
        {"unknown destination", [](XdmDnCode_t& c) { std::strcpy(c.m_destinationName, "nowhere"); },
         static_cast<XdmCatalogEnum>(407)},
    };
    for (const sCase& c : cases)
    {
        // A new record for each case keeps the change of one case out of the next.
        XdmDnCode_t record = code("4420");
        c.m_change(record);
        EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(record)), c.m_result) << c.m_what;
        // A refusal must leave no trace in either store, so the table and the dialled result are
        // both checked after each case.
        EXPECT_EQ(rows(), 0) << c.m_what;
        EXPECT_EQ(dial("4420123"), before) << c.m_what;
    }
    // A record a byte short is refused before any database access.
    std::vector<unsigned char> image = imageOf(code("4420"));
    image.pop_back();
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, image), XDM_CAT_BAD_RECORD_SIZE);
    EXPECT_EQ(rows(), 0);
}

TEST_P(XdmDnCodeModelTest, DestinationOfAnotherPlanIsRefused)
{
    // Plan 2 has to exist, or the create would be refused with 593 for an unknown plan before the
    // destination's plan could matter.
    sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(2, 1, 'NP2')");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmDnCode_t record = code("4420");
    record.m_numberPlanId = 2;
    // The destination toTrunk was set up in plan 1, so its name is known and it is the difference
    // in plans that gives 594.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(record)), static_cast<XdmCatalogEnum>(594));
    EXPECT_EQ(rows(), 0);
    // The class of service and rate area are checked before the plan.
    record.m_cosNumber = -2;
    std::strcpy(record.m_cosName, "nobody");
    // The plan still does not fit, so an answer of 786 instead of 594 proves which check comes
    // first.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(record)), static_cast<XdmCatalogEnum>(786));
    // The class of service is set back to none; otherwise its 786 could hide the answer for the
    // rate area.
    record.m_cosNumber = -1;
    std::memset(record.m_cosName, 0, sizeof record.m_cosName);
    record.m_raGroup = -2;
    std::strcpy(record.m_raName, "nowhere");
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(record)), static_cast<XdmCatalogEnum>(805));
    EXPECT_EQ(rows(), 0);
}

TEST_P(XdmDnCodeModelTest, IpDestinationOfAnotherTypeIsToldApart)
{
    // The destination exists under the name the code gives, but with type 1 where the record asks
    // for a service, so it is the type that cannot match.
    sql("insert into E164_IP_DEST_T(DEST_NAME, DEST_ID, DEST_TYPE, DEST_SERVICE) values('svc', 90, 1, 1)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmDnCode_t record = code("4420", "svc");
    record.m_destinationType = kMgmtIpDest;
    // The result is the same 407 that an unknown destination gets; only the reply text tells the
    // two apart.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(record)), static_cast<XdmCatalogEnum>(407));
    // The refusal names the destination and the code.
    EXPECT_EQ(m_reply, "Destination type svc(90)/SERVICE not valid for code 4420");
    EXPECT_EQ(rows(), 0);
}

TEST_P(XdmDnCodeModelTest, DuplicateIsRefusedAndTheFirstKept)
{
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4420"))), XDM_CAT_SUCCESS) << m_reply;
    // The same key a second time is refused even though the destination is the same too.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4420"))), static_cast<XdmCatalogEnum>(588));
    EXPECT_EQ(m_reply, "DN code 4420[INTERNATIONAL]:Plan[NP1(1)] not found");
    EXPECT_EQ(rows(), 1);
    // The refused create must not disturb the translation entry that the first one made.
    EXPECT_EQ(dial("4420123"), "301:004920123");
}

TEST_P(XdmDnCodeModelTest, RefusedTranslationWriteLeavesBothStoresAsBefore)
{
    // The translation data already holds the code (to an intercept): the
    // library refuses the create after the row was written.
    XLA::XlaCodeRecord taken;
    // Provisioned straight into the translation data, with no row in the database. The model's
    // look at its table therefore finds nothing in the way, and the conflict appears only at the
    // translation write.
    taken.m_npid = kPlan;
    taken.m_prefix = "4420";
    taken.m_destType = XLA::XLA_DEST_INTERCEPT;
    taken.m_destId = 2;
    ASSERT_EQ(XLA::xlaProvisionCode(taken), 0);
    const std::string before = dial("4420123");
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4420"))), static_cast<XdmCatalogEnum>(75));
    // The row written before the refusal has to be taken back, or the database would hold a code
    // that does not route to its destination.
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(dial("4420123"), before);

    // A stored row whose translation removal is refused stays stored.
    sql("delete from E164_CODE_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // A different code is used because 4420 is still taken by the intercept in the translation
    // data.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4421"))), XDM_CAT_SUCCESS) << m_reply;
    // Changes the stored code behind the model's back. The translation data still knows it as
    // 4421, so a removal that goes by the row asks for an entry that is not there.
    sql("update E164_CODE_T set CODE = '44x'");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmRemoveDnCode_t byId;
    // The removal names the row by its id, since the digits in the table no longer match those it
    // was created with.
    byId.m_id = count("select CODE_ID from E164_CODE_T");
    byId.m_numberPlanId = kPlan;
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_REMOVE, imageOf(byId)), static_cast<XdmCatalogEnum>(77));
    EXPECT_EQ(rows(), 1);
    // The entry 4421 survives as well: the number loses 44 and gains 0049, giving 004921123.
    EXPECT_EQ(dial("4421123"), "301:004921123");
}

TEST_P(XdmDnCodeModelTest, PartnerCopyChangesOnlyTheTranslationData)
{
    XLA::XlaTblE164Code row;
    // A partner copy carries translation values directly, so plan, type and id are set as the
    // translation data holds them and not as a command record would give them.
    row.m_npid = kPlan;
    std::strcpy(row.m_digits, "4420");
    row.m_destType = 3;  // GENERIC_DEST: its route list
    row.m_destId = m_dest;
    XDM::XdmPropagateDnCode_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, row, XDM::XdmDnCode::TRANSLATION_FLAGS);
    std::vector<unsigned char> image = imageOf(copy);
    ASSERT_EQ(image.size(), 144u);

    // One byte less than the 144 of a full copy must be refused; a model of its own keeps that
    // attempt apart from the good one.
    XDM::XdmDnCode shortModel;
    EXPECT_EQ(shortModel.parsePropagate(image.data(), 143), XDM_CAT_BAD_RECORD_SIZE);

    XDM::XdmDnCode model;
    ASSERT_EQ(model.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    // The translation write needs an open command around it here, because no run() surrounds the
    // direct call to propagate.
    m_translation.beginCommand();
    EXPECT_EQ(model.propagate(m_platform, &m_translation), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(dial("4420123"), "301:004920123");
    // The number is routed although the table is empty: storing the row is left to the node that
    // ran the command.
    EXPECT_EQ(rows(), 0);

    // The copy parses whatever command it names; it is propagate that refuses one it does not
    // handle, with result 5.
    copy.set(static_cast<XdmCommandCategoryEnum>(2), 2, row, XDM::XdmDnCode::TRANSLATION_FLAGS);
    image = imageOf(copy);
    XDM::XdmDnCode other;
    ASSERT_EQ(other.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    EXPECT_EQ(other.propagate(m_platform, &m_translation), static_cast<XdmCatalogEnum>(5));
}
} // namespace

namespace
{
TEST_P(XdmDnCodeModelTest, DownloadRebuildsTheTranslationRows)
{
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4420"))), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4430"))), XDM_CAT_SUCCESS) << m_reply;
    const std::string routedBefore = dial("4430123");
    // The exact route is asserted first, so that the comparison after the rebuild cannot succeed
    // on two equal failures.
    ASSERT_EQ(routedBefore, "301:004930123");
    for (const char* digits : {"4420", "4430"})
    {
        XLA::XlaTblE164Code row;
        row.m_npid = kPlan;
        std::strcpy(row.m_digits, digits);
        // Takes the entries out of the translation data alone. The database rows stay and are what
        // the rebuild has to work from.
        ASSERT_EQ(XLA::XlaE164DnTblModifier::removeDn(row), 0);
    }
    // Confirms that the entry is really gone, without which the rebuild would prove nothing.
    ASSERT_NE(dial("4430123"), routedBefore);
    XDM::XdmDnCode model;
    AucString order(0);
    // The rows are read in the order of these columns, so the text must name columns of the code
    // table.
    order = "NUMBER_PLAN_ID, CODE";
    EXPECT_EQ(model.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    EXPECT_EQ(dial("4430123"), routedBefore);
    EXPECT_EQ(dial("4420123"), "301:004920123");
}
} // namespace

namespace
{
TEST_P(XdmDnCodeModelTest, ModifyMovesTheCodeToAnotherDestination)
{
    // This route goes to endpoint 302, deletes nothing and puts 9 in front, so 4420123 goes out as
    // 94420123 and cannot be mistaken for the result of toTrunk.
    auto other = routeList("toOther", {{1, 302, 0, "9"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*other)), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4420"))), XDM_CAT_SUCCESS) << m_reply;
    // The key is that of the stored code and only the destination differs.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(code("4420", "toOther"))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(dial("4420123"), "302:94420123");
    EXPECT_EQ(count("select count(*) from E164_CODE_T where DEST_ID = " + std::to_string(destinationId("toOther"))), 1);

    // A modify that leaves the destination open keeps it.
    XdmDnCode_t keep = code("4420");
    // Marks the record's fields as left open, the key included, so the key has to be written again
    // after this call and not before it.
    keep.setUnassigned();
    std::strcpy(keep.m_dn, "4420");
    keep.m_natureOfAddress = kMgmtInternational;
    keep.m_raGroup = -1;
    keep.m_cosNumber = -1;
    keep.m_numberPlanId = kPlan;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(keep)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(dial("4420123"), "302:94420123");

    // Unknown code, unknown destination, refused translation write: the
    // row stays as it was.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(code("4421", "toTrunk"))),
              static_cast<XdmCatalogEnum>(587));
    // A modify answers 587 for an unknown destination, where a create answers 407; the reason is
    // in the reply text, checked next.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(code("4420", "nowhere"))),
              static_cast<XdmCatalogEnum>(587));
    EXPECT_TRUE(xdmIsCatalogText(m_reply, 631)) << m_reply;
    XLA::XlaTblE164Code row;
    row.m_npid = kPlan;
    std::strcpy(row.m_digits, "4420");
    // With the translation entry gone the modify has nothing to change there, so its translation
    // write is refused after the checks on the database have passed.
    ASSERT_EQ(XLA::XlaE164DnTblModifier::removeDn(row), 0);
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(code("4420", "toTrunk"))),
              static_cast<XdmCatalogEnum>(76));
    // The row still points at toOther, so the new destination was not kept when the translation
    // write failed.
    EXPECT_EQ(count("select count(*) from E164_CODE_T where DEST_ID = " + std::to_string(destinationId("toOther"))), 1);
}
} // namespace

namespace
{
// The fields a modify left open, read from one stored row; the model's
// working fields set directly where a command record cannot carry them.
class cOpenDnCode : public XDM::XdmDnCode
{
public:
    // Gives a complete key and marks the rest as open, each field with its own marker: an
    // underscore for texts, -3 for the destination type, -2 for the traffic type and -1 for the
    // flags. A stored value that survives populate must therefore have come from the row.
    void key(const char* digits)
    {
        m_code = digits;
        // Set as a translation value, 3 for international, because parsing, which would turn the
        // record's 4 into it, is bypassed.
        m_natureOfAddress = 3;
        m_raGroup = -1;
        m_cosNumber = -1;
        m_numberPlanId = kPlan;
        for (AucString* open : {&m_countryCode, &m_npa, &m_newCode, &m_officeCode, &m_destinationName})
            *open = "_";
        m_destinationType = -3;
        m_trafficType = -2;
        m_flags = -1;
    }
    // To be called after key(), which would otherwise mark both fields as open again.
    void line(const char* name)
    {
        m_destinationType = 8;
        m_destinationName = name;
    }
    // Id, name and type joined by slashes, as in "5/6134420/8".
    std::string destination() const
    {
        return std::to_string(m_destinationId) + "/" + -m_destinationName + "/" + std::to_string(m_destinationType);
    }
    // Joined by bars in the order country code, NPA, new code, traffic type, flags and office code
    // id; an empty text shows as two bars side by side.
    std::string kept() const
    {
        return std::string(-m_countryCode) + "|" + -m_npa + "|" + -m_newCode + "|" + std::to_string(m_trafficType) +
               "|" + std::to_string(m_flags) + "|" + std::to_string(m_officeCodeId);
    }
};

TEST_P(XdmDnCodeModelTest, ModifyKeepsWhatItLeavesOpenAndNamesTheValueItCannotRead)
{
    XdmDnCode_t stored = code("4420");
    // Values are chosen that differ from the open markers and from empty, so a value lost by a
    // modify would show.
    std::strcpy(stored.m_countryCode, "1");
    std::strcpy(stored.m_npa, "613");
    stored.m_trafficType = 5;
    stored.m_flags = 1;
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(stored)), XDM_CAT_SUCCESS) << m_reply;
    // Matches the row only while these columns are unchanged. The traffic type is left out because
    // the test changes it; each use adds the value expected at that point.
    const std::string row = "select count(*) from E164_CODE_T where COUNTRY_CODE = '1' and NPA = '613' and"
                            " TRANSLATED_NEWCODE = '' and FLAGS = 1 and DEST_ID = " + std::to_string(m_dest);

    // Everything open: the stored values stay, the destination found by id.
    cOpenDnCode open;
    open.key("4420");
    AucString condition(0);
    ASSERT_EQ(open.populate(m_platform, m_database, condition), XDM_CAT_SUCCESS) << open.getReply();
    // Country code 1, NPA 613, no new code, traffic type 5, flags 1 and no office code, just as
    // they were created.
    EXPECT_EQ(open.kept(), "1|613||5|1|0");
    // Neither name nor id was given, so the name toTrunk can only come from the stored destination
    // id.
    EXPECT_EQ(open.destination(), std::to_string(m_dest) + "/toTrunk/3");
    // The same again through a command record, to cover parsing and the write as well as populate.
    XdmDnCode_t keep = code("4420");
    keep.setUnassigned();
    std::strcpy(keep.m_dn, "4420");
    keep.m_natureOfAddress = kMgmtInternational;
    keep.m_raGroup = -1;
    keep.m_cosNumber = -1;
    keep.m_numberPlanId = kPlan;
    for (char* text : {keep.m_countryCode, keep.m_newCode})
        std::strcpy(text, "_");
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(keep)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count(row + " and TRAFFIC_TYPE = 5"), 1);

    // Traffic type 0 is stored as none (-1); -99 as given.
    for (const auto& [given, kept] : {std::pair<int16_t, int>{0, -1}, {-99, -99}, {7, 7}})
    {
        // Everything but the traffic type stays open, so each round also shows that the other
        // columns are kept. The last round leaves 7 stored, which the later checks count on.
        XdmDnCode_t traffic = keep;
        traffic.m_trafficType = given;
        ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(traffic)), XDM_CAT_SUCCESS) << given << m_reply;
        EXPECT_EQ(count(row + " and TRAFFIC_TYPE = " + std::to_string(kept)), 1) << given;
    }

    // A value that cannot be read refuses the modify with its field's reply
    // and leaves the row as it was.
    const struct
    {
        const char* m_column;
        int m_catalog;
    } unreadable[] = {{"COUNTRY_CODE", 634}, {"NPA", 635}, {"TRAFFIC_TYPE", 636},
                      {"FLAGS", 637},        {"TRANSLATED_NEWCODE", 640}, {"DEST_TYPE", 631}};
    for (const auto& c : unreadable)
    {
        // Renaming a column makes reading it fail without losing its data, and renaming it back
        // restores the row as it was.
        sql(std::string("alter table E164_CODE_T rename column ") + c.m_column + " to UNREADABLE");
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        // The result is the same 587 for every column; the catalogue text in the reply is what
        // tells which field could not be read.
        EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(keep)), static_cast<XdmCatalogEnum>(587))
            << c.m_column;
        EXPECT_TRUE(xdmIsCatalogText(m_reply, c.m_catalog)) << c.m_column << ": " << m_reply;
        // The column needs its own name back before the count, whose condition uses it, and before
        // the next case hides another one.
        sql(std::string("alter table E164_CODE_T rename column UNREADABLE to ") + c.m_column);
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        EXPECT_EQ(count(row + " and TRAFFIC_TYPE = 7"), 1) << c.m_column;
    }
    // An office code that no longer exists is a general failure.
    sql("update E164_CODE_T set OFFICE_CODE_ID = 77");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_MODIFY, imageOf(keep)), static_cast<XdmCatalogEnum>(587));
    EXPECT_TRUE(xdmIsCatalogText(m_reply, 631)) << m_reply;
}

TEST_P(XdmDnCodeModelTest, ALineNamedByItsNpaOrCodeAloneIsNamedByBoth)
{
    XdmDnCode_t stored = code("4420");
    // The stored code carries the NPA and the digits of the line below, so a destination given by
    // one part can be completed with the other.
    std::strcpy(stored.m_npa, "613");
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(stored)), XDM_CAT_SUCCESS) << m_reply;
    sql("insert into LINE_T(LINE_ID, NPA, DN, NAME) values(5, '613', '4420', '6134420')");
    // The NPA alone, the number alone and the full name must all lead to the same line.
    for (const char* name : {"613", "4420", "6134420"})
    {
        cOpenDnCode open;
        open.key("4420");
        open.line(name);
        AucString condition(0);
        EXPECT_EQ(open.populate(m_platform, m_database, condition), XDM_CAT_SUCCESS) << name << open.getReply();
        // Whatever was given, the id is 5 and the name is the NPA followed by the number: 613 and
        // 4420 make 6134420.
        EXPECT_EQ(open.destination(), "5/6134420/8") << name;
    }
}

TEST_P(XdmDnCodeModelTest, InterceptDestinationNeedsATreatment)
{
    // The intercepts differ in where a treatment can come from: "bare" has none, "byDefault" has
    // only its default, intercept 7, and "both" has one of its own besides the same default.
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(5, 'bare', 0)");
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(6, 'byDefault', 7)");
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(7, 'default', 0)");
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(8, 'both', 7)");
    sql("insert into TREATMENT_T(TRT_ID, TRT_NAME, TRT_INTERCEPT) values(1, 't1', 7)");
    sql("insert into TREATMENT_T(TRT_ID, TRT_NAME, TRT_INTERCEPT) values(2, 't2', 7)");
    sql("insert into TREATMENT_T(TRT_ID, TRT_NAME, TRT_INTERCEPT) values(3, 't3', 8)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(XDM::XdmIntercept::countTreatments(m_platform, m_database, 5), 0);
    // An intercept's own treatments and those of its default are added up: 0 + 2 for intercept 6,
    // and 1 + 2 = 3 for intercept 8.
    EXPECT_EQ(XDM::XdmIntercept::countTreatments(m_platform, m_database, 6), 2);
    EXPECT_EQ(XDM::XdmIntercept::countTreatments(m_platform, m_database, 8), 3);
    int32_t id = 0;
    AucString name(0);
    name = "both";
    // With id 0 the name is the key, and the id is filled in from the row found.
    EXPECT_EQ(XDM::XdmIntercept::populate(m_platform, m_database, id, name), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 8);

    constexpr int16_t kMgmtIntercept = 17;  // destination type 15
    XdmDnCode_t bare = code("4420", "bare");
    bare.m_destinationType = kMgmtIntercept;
    // The intercept exists, so it is the missing treatment that refuses the code.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(bare)), static_cast<XdmCatalogEnum>(867));
    EXPECT_EQ(rows(), 0);
    XdmDnCode_t byDefault = code("4420", "byDefault");
    byDefault.m_destinationType = kMgmtIntercept;
    // A treatment reached only through the default is enough.
    EXPECT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(byDefault)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_CODE_T where DEST_TYPE = 15 and DEST_ID = 6"), 1);
}
} // namespace

namespace
{
TEST_P(XdmDnCodeModelTest, UnsentPartnerCopyDoesNotFailTheCommand)
{
    // Two nodes and no partner to take the copy: the code is still kept.
    m_platform.setNodeBreadth(2);
    // The copy cannot be delivered, yet the command answers success and both stores keep the code.
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code("4420"))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(dial("4420123"), "301:004920123");
}

// The values a create or modify carries are traced when it is parsed, as
// the model took them (translation values: international is 3, a generic
// destination 3).
TEST_P(XdmDnCodeModelTest, ParsedValuesAreTraced)
{
    for (XdmCommandCategoryEnum command : {XDM_COMMAND_CREATE, XDM_COMMAND_MODIFY})
    {
        XdmDnCode_t c = code("4421");
        std::snprintf(c.m_npa, sizeof c.m_npa, "%s", "49");
        const std::vector<unsigned char> image = imageOf(c);
        // Only parsing is run, with no database and no translation data, so the traced values come
        // from the record alone.
        XDM::XdmDnCode model;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum parsed = command == XDM_COMMAND_CREATE
                                          ? model.parseCreate(image.data(), static_cast<int32_t>(image.size()))
                                          : model.parseModify(image.data(), static_cast<int32_t>(image.size()));
        // The captured text is taken before any check, so that a failure message is printed
        // normally and not swallowed by the capture.
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(parsed, XDM_CAT_SUCCESS);
        // The destination id is still 0 because parsing only takes the name; finding the id needs
        // the database. Each piece is searched for separately, so other fields may stand between
        // them.
        for (const char* text : {"code=4421,noa=3,", "dest=0(toTrunk,type=3)", "npa=49,"})
            EXPECT_NE(traced.find(text), std::string::npos) << command << ": " << text << "\n" << traced;
    }
}
} // namespace
