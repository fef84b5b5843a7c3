// Intercepts and their treatments provisioned by commands over a node
// database and the real translation file: abstract and concrete creates,
// the treatment order, the rules every treatment must pass, references that
// block removal, what call processing reads back (getIntercept), the
// partner copy and the start-up load; the treatment commands and the
// intercept queries and counts.
#include "XdmCatalogMatch.h"
#include "XdmDnCode.h"
#include "XdmDnCodeModel.h"
#include "XdmGenericDestinationModel.h"
#include "XdmIntercept.h"
#include "XdmInterceptCommands.h"
#include "XdmInterceptModel.h"
#include "XdmPropagateCodes.h"
#include "XdmNothrowFault.h"
#include "XdmRoutingFixture.h"
#include "XdmSipReason.h"
#include "XdmSipReasonModel.h"
#include "XdmTracing.h"
#include "XdmTreatmentModel.h"
#include "OpLog.h"
#include "XlaTranslate.h"
#include "XdmTracing.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>

using namespace routingtest;

namespace intercepttest
{
constexpr auto kOk = XDM_CAT_SUCCESS;
// Lets the tests state an expected result by its catalogue number. The cast checks nothing, so a
// mistyped number compiles and shows up only as a failed expectation.
XdmCatalogEnum cat(int n) { return static_cast<XdmCatalogEnum>(n); }
// Management values of the records (model value + 1 for kinds and
// attributes, + 2 for destination kinds).
constexpr int16_t kMgmtTone = 1;
// The database and played() hold the model value, so what a test sends and what it reads back
// differ by one: an announcement sent as 2 is stored as TRT_TYPE 1 and played as 1, a release sent
// as 3 comes back as 2.
constexpr int16_t kMgmtAnnounce = 2;
constexpr int16_t kMgmtRelease = 3;
// The offset of two shows here as well: this 1 stands for model value -1. The management type 17
// that a DN code gives for an intercept is the 15 that the tests write straight into DEST_TYPE
// columns.
constexpr int16_t kMgmtNoDestination = 1;
constexpr int16_t kMgmtGenericDestination = 5;
constexpr int16_t kMgmtNo = 1;

// Base of the parameterised tests. It adds to the routing fixture the rows that treatments refer
// to, builders for the command records and readers for the database and the translation data. Many
// tests count whole tables or expect ids such as 1001 in replies, so they rely on starting without
// rows left by another test.
class XdmInterceptModelTest : public cRoutingTest
{
protected:
    // Seeds what the record builders name: the announcement destination, tone 40 and SIP reason 7.
    // A change of these ids must be made in tone() and in the tests that pass reason 7 to
    // release().
    void SetUp() override
    {
        cRoutingTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so control
        // comes back here. Without this test the commands below would run on a fixture that was
        // not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        auto ann = routeList("announcer", {{1, 301, 0, ""}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*ann)), kOk) << m_reply;
        // The id is given by the create command, so it has to be read back before announce() can
        // put it into a record.
        m_announcer = destinationId("announcer");
        // Treatments play at media servers.
        sql("update E164_DEST_T set ATTRIBUTES = 1 where DEST_NAME = 'announcer'");
        // The tone itself is a row of E164_IP_DEST_T. tone() refers to it by id 40, and
        // TreatmentModifyLooksUpToneAndDestinationAgain adds 41 later to turn a refused change
        // into an accepted one.
        sql("insert into E164_IP_DEST_T(DEST_ID, DEST_NAME, DEST_TYPE) values(40, 'busytone', 1)");
        sql("insert into SIP_REASON_T(REASON_ID, REASON_TYPE, PRIMARY_CAUSE, PRIMARY_TEXT) values(7, 1, 404,"
            " 'Not Found')");
        // The rows written by plain SQL are committed here, so they do not share a transaction
        // with the first command of a test and cannot go away if that command is rolled back.
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    }
    // Makes a tone treatment that passes the rules as it stands; tests spoil one field of it to
    // provoke a refusal. The order is the wished position in the intercept, starting at 1, and 0
    // leaves the position open.
    static XdmTreatment_t tone(int16_t order)
    {
        XdmTreatment_t t;
        t.m_treatment.m_order = order;
        t.m_type = kMgmtTone;
        t.m_tone.m_toneId = 40;
        t.m_tone.m_duration = 10;
        t.m_tone.m_destinationType = kMgmtNoDestination;
        return t;
    }
    // Not static like the other two builders, because it needs the destination id that SetUp
    // stored in m_announcer. It must therefore not be called before SetUp has run.
    XdmTreatment_t announce(int16_t order, const char* text)
    {
        XdmTreatment_t t;
        t.m_treatment.m_order = order;
        t.m_type = kMgmtAnnounce;
        // The copy is cut to the size of the field. The case of 501 characters needs the field to
        // hold all of them and the terminator; a smaller field would turn the text into a valid
        // one and the expected 892 would not come.
        std::snprintf(t.m_announce.m_name, sizeof t.m_announce.m_name, "%s", text);
        t.m_announce.m_answer = kMgmtNo;
        t.m_announce.m_bargeIn = kMgmtNo;
        t.m_announce.m_destinationId = m_announcer;
        t.m_announce.m_destinationType = kMgmtGenericDestination;
        return t;
    }
    // A release carries a SIP reason id and nothing else of its own. The id is not checked here,
    // so tests can pass one that is not stored, such as 99, to see the command refuse it.
    static XdmTreatment_t release(int16_t order, int32_t reason)
    {
        XdmTreatment_t t;
        t.m_treatment.m_order = order;
        t.m_type = kMgmtRelease;
        t.m_sipReasonId = reason;
        return t;
    }
    // One record serves two commands. With abstract true the create makes the named intercept
    // without treatments; with false it gives treatments to an intercept that must exist already.
    // Hence the pair of creates at the start of most tests. An id of 0 leaves the choice of the id
    // to the model when the intercept is made.
    static std::unique_ptr<XdmCreateIntercept_t> intercept(const char* name, int32_t id, bool abstract,
                                                           std::initializer_list<XdmTreatment_t> treatments = {})
    {
        auto c = std::make_unique<XdmCreateIntercept_t>();
        c->m_createName = abstract;
        c->m_intercept.m_intercept.m_id = id;
        std::snprintf(c->m_intercept.m_intercept.m_name, sizeof c->m_intercept.m_intercept.m_name, "%s", name);
        // A cycle of 1 is the lowest that a concrete create accepts; 0 is refused with 34. The
        // interval may be 0, but not negative.
        c->m_intercept.m_cycle = 1;
        c->m_intercept.m_interval = 0;
        c->m_intercept.m_isDefault = 0;
        c->m_count = 0;
        // Copies the treatments in the order given, which need not be the order of their
        // positions, and counts them on the way. The list must not be longer than m_treatments;
        // tests of a fourth treatment therefore pass three and raise m_count afterwards.
        for (const XdmTreatment_t& t : treatments)
            c->m_treatments[c->m_count++] = t;
        return c;
    }
    // The flag chooses between two removals. With false the treatments go and the intercept stays
    // as an abstract one; with true the intercept itself goes. Taking a concrete intercept away
    // completely can so be done with false first and then true, as the first test does.
    static XdmRemoveIntercept_t removal(const char* name, bool abstract)
    {
        XdmRemoveIntercept_t r;
        r.m_removeName = abstract;
        std::snprintf(r.m_intercept.m_name, sizeof r.m_intercept.m_name, "%s", name);
        return r;
    }
    // What call processing reads: "type/reason" per treatment.
    static std::string played(int32_t id)
    {
        // The read goes to the translation data and not to the database, so a test can compare the
        // two after a command. An abstract intercept answers "none" just as one without an entry
        // does; tests that must tell these apart look at the result of removeIntercept instead.
        XLA::XlaInterceptReplyMsg reply;
        if (XLA::getIntercept(id, reply) != 0)
            return "none";
        std::string out;
        // Each treatment adds its model kind, its reason id and a trailing space, in the order of
        // the list. Tone, announcement and release with reason 7 give "0/0 1/0 2/7 ", so expected
        // texts must end with a space.
        for (int i = 0; i < reply.m_treatments.count(); ++i)
            out += std::to_string(reply.m_treatments.getTrt(i)->m_type) + "/" +
                   std::to_string(reply.m_treatments.getTrt(i)->m_sipReasonId) + " ";
        return out;
    }
    int32_t interceptId(const char* name)
    {
        // count() returns the single integer of any query, so it serves here to read an id and
        // elsewhere to read orders, defaults and attributes. The name goes into the SQL text as it
        // is and must not hold a quote.
        return count(std::string("select INT_ID from INTERCEPT_T where INT_NAME = '") + name + "'");
    }

    // Id of the destination "announcer", filled by SetUp. It is the one destination of the fixture
    // that is marked as able to play treatments.
    int32_t m_announcer = 0;
};
DAL_ON_BOTH_ENGINES(XdmInterceptModelTest);

// Takes one intercept through its whole life: abstract, concrete, held by a DN code, wiped from
// the translation data and loaded again, abstract once more and removed. The steps build on one
// another, and after most of them both the database and the translation data are looked at.
TEST_P(XdmInterceptModelTest, ConcreteInterceptIsOrderedAndTranslated)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    const int32_t id = interceptId("Vacant");
    // An intercept made with id 0 gets an id above 1000. Ids up to that value belong to system
    // intercepts, whose id the caller gives, as "System" with 5 does in a later test.
    ASSERT_GT(id, 1000);
    EXPECT_EQ(played(id), "none");
    // Given in orders 3, 1, 2: stored and played as 1, 2, 3.
    auto concrete = intercept("Vacant", 0, false, {release(3, 7), tone(1), announce(2, "The number ~NU is not in use")});
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*concrete)), kOk) << m_reply;
    // Each kind occurs once in the record, so reading the order by kind shows where it went: the
    // tone, second in the record with order 1, must be stored with 1, although the release was
    // given first.
    EXPECT_EQ(count("select TRT_ORDER from TREATMENT_T where TRT_TYPE = 0"), 1);
    EXPECT_EQ(count("select TRT_ORDER from TREATMENT_T where TRT_TYPE = 1"), 2);
    EXPECT_EQ(count("select TRT_ORDER from TREATMENT_T where TRT_TYPE = 2 and TRT_REASON_ID = 7"), 3);
    EXPECT_EQ(count("select INT_TREATMENTS from INTERCEPT_T where INT_NAME = 'Vacant'"), 3);
    EXPECT_EQ(played(id), "0/0 1/0 2/7 ");
    // The count comes from the model's own function and must agree with INT_TREATMENTS above. It
    // counts what a call would get, which differs from the column once an intercept names a
    // default.
    EXPECT_EQ(XDM::XdmIntercept::countTreatments(m_platform, m_database, id), 3);
    // Treatments once only.
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*concrete)), cat(873));

    // A DN code routed to it keeps its treatments.
    sql("insert into E164_CODE_T(CODE_ID, CODE, DEST_TYPE, DEST_ID) values(1, '55', 15, " + std::to_string(id) + ")");
    // The row is committed before the command runs, so a refusal that rolls back its own
    // transaction leaves the DN code in place for the checks that follow.
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // DEST_TYPE 15 in the row makes the DN code a reference to the intercept. Even a removal that
    // would leave the intercept itself standing is refused with 868, since calls to that number
    // would then find nothing to play.
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("Vacant", false))), cat(868));
    EXPECT_EQ(played(id), "0/0 1/0 2/7 ");
    // Takes the reference away again. Without this the removal of the treatments at the end of the
    // test would be refused in the same way.
    sql("delete from E164_CODE_T");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);

    // The start-up load (intercepts, then their treatments) rebuilds it
    // after a wipe.
    ASSERT_EQ(XLA::XlaIntcptTblModifier::removeIntercept(static_cast<uint32_t>(id)), 0);
    EXPECT_EQ(played(id), "none");
    XDM::XdmIntercept loader;
    AucString order(0);
    ASSERT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, ""), kOk) << loader.getReply();
    // The load of the intercepts makes their entries without treatments, so "none" is still right
    // here. It must come before the load of the treatments, which needs an entry to write each
    // list to.
    EXPECT_EQ(played(id), "none");
    XDM::XdmTreatment treatmentLoader;
    ASSERT_EQ(treatmentLoader.translateAll(m_platform, m_database, &m_translation, order, ""), kOk);
    EXPECT_EQ(played(id), "0/0 1/0 2/7 ");

    // Back to abstract, then gone.
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("Vacant", false))), kOk) << m_reply;
    // The treatment rows are gone, while the intercept's row stays with a count of 0. The next
    // command needs that row, as it removes the intercept by its name.
    EXPECT_EQ(count("select count(*) from TREATMENT_T"), 0);
    EXPECT_EQ(count("select INT_TREATMENTS from INTERCEPT_T where INT_NAME = 'Vacant'"), 0);
    EXPECT_EQ(played(id), "none");
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("Vacant", true))), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from INTERCEPT_T"), 0);
}

// Joins two models: a DN code made by its own command must lead a dialled number to the id under
// which the intercept's treatments are read. This guards the agreement of the destination type and
// key between the DN code model and the intercept model.
TEST_P(XdmInterceptModelTest, DnCodeRoutesACallToTheIntercept)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    auto concrete = intercept("Vacant", 0, false, {release(3, 7), tone(1), announce(2, "gone")});
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*concrete)), kOk) << m_reply;
    const int32_t id = interceptId("Vacant");
    // A DN code of plan 1 to the intercept (management destination type 17).
    XdmDnCode_t code;
    std::snprintf(code.m_dn, sizeof code.m_dn, "%s", "4499");
    code.m_natureOfAddress = 4;
    code.m_raGroup = -1;
    code.m_cosNumber = -1;
    // The code names its destination by name and type, not by id. The id that the command finds
    // for it shows below as the key of the translation result.
    std::snprintf(code.m_destinationName, sizeof code.m_destinationName, "%s", "Vacant");
    code.m_destinationType = 17;
    code.m_numberPlanId = 1;
    std::memset(code.m_npa, 0, sizeof code.m_npa);
    ASSERT_EQ(run<XDM::XdmDnCode>(XDM_COMMAND_CREATE, imageOf(code)), kOk) << m_reply;
    XLA::XlaTransReplyMsg reply;
    XLA::XlaTransResult result;
    XLA::XlaOrigInfo orig;
    orig.m_bearerCap = -1;
    // The same number plan as the code was made in. The translation looks for the digits within
    // the caller's plan.
    orig.m_npid = 1;
    // The number is longer than the code: 4499 is the code, and the 123 behind it does not stop
    // the match. The call returning 0 says only that the translation ran; the return code and the
    // result below say what it found.
    ASSERT_EQ(xlaUtility::translateAddress(orig, "4499123", reply, result), 0);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_SUCCESS);
    EXPECT_EQ(result.m_destType, XLA::XLA_DEST_INTERCEPT);
    // The key of the result is the intercept's id, the very value that played() takes. This is the
    // link from routing a call to playing the treatments.
    EXPECT_EQ(result.m_destKey, id);
    // What the call then gets: the treatments in order, the release with its
    // reason.
    EXPECT_EQ(played(id), "0/0 1/0 2/7 ");
    // The routed-to intercept keeps its treatments.
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("Vacant", false))), cat(868));
}

// A concrete create is accepted or refused as a whole. The refused records below run one after the
// other on the same abstract intercept, and a single look at the tables afterwards shows that none
// of them left anything behind.
TEST_P(XdmInterceptModelTest, EveryTreatmentMustPass)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, true))), kOk) << m_reply;
    // Stands at order 2 behind a valid tone. The case would fail if the command wrote the first
    // treatment before it had checked the second.
    XdmTreatment_t noText = announce(2, "");
    // The temporary string lives until the end of this statement, and announce() copies the text,
    // so the pointer does not outlive it.
    XdmTreatment_t longText = announce(2, std::string(501, 'a').c_str());
    XdmTreatment_t badTone = tone(1);
    badTone.m_tone.m_duration = -1;
    XdmTreatment_t announceNoDestination = announce(1, "hello");
    // Both the id and the kind are cleared, so the record states that there is no destination. A
    // tone may be sent like that, an announcement may not.
    announceNoDestination.m_announce.m_destinationId = 0;
    announceNoDestination.m_announce.m_destinationType = kMgmtNoDestination;
    struct sCase
    {
        const char* m_what;
        std::unique_ptr<XdmCreateIntercept_t> m_record;
        XdmCatalogEnum m_result;
    };
    // Each record differs from a valid one in one point, so the result can be traced to one rule.
    // The record with the unknown name is sound in itself and fails with 828 for its intercept
    // alone.
    sCase cases[] = {
        {"first valid, second without text", intercept("Busy", 0, false, {tone(1), noText}), cat(33)},
        {"negative duration", intercept("Busy", 0, false, {badTone}), cat(34)},
        {"announcement without destination", intercept("Busy", 0, false, {announceNoDestination}), cat(35)},
        {"501 characters", intercept("Busy", 0, false, {longText}), cat(892)},
        {"unknown SIP reason", intercept("Busy", 0, false, {release(1, 99)}), cat(906)},
        {"no treatment", intercept("Busy", 0, false), cat(32)},
        {"unknown intercept", intercept("Nobody", 0, false, {tone(1)}), cat(828)},
    };
    for (sCase& c : cases)
        EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*c.m_record)), c.m_result) << c.m_what;
    // A fourth treatment, said by the count.
    auto four = intercept("Busy", 0, false, {tone(1), tone(2), tone(3)});
    // The record holds three treatments while its count claims more. The count must be refused
    // before the list is walked, since with 30000 the walk would leave the array; 4 is the first
    // value past the limit.
    for (int16_t said : {4, 30000})
    {
        four->m_count = said;
        EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*four)), cat(32)) << said;
    }
    auto cycle = intercept("Busy", 0, false, {tone(1)});
    cycle->m_intercept.m_cycle = 0;
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*cycle)), cat(34));
    // None of the refused creates may have written a row. The next query can do without a
    // condition, because "Busy" is the one intercept stored at this point.
    EXPECT_EQ(count("select count(*) from TREATMENT_T"), 0);
    EXPECT_EQ(count("select INT_TREATMENTS from INTERCEPT_T"), 0);
    EXPECT_EQ(played(interceptId("Busy")), "none");
    // Exactly 500 characters are taken.
    auto full = intercept("Busy", 0, false, {announce(1, std::string(500, 'a').c_str())});
    // Tries the limit from the valid side: 500 characters pass where 501 were refused. It also
    // shows that "Busy" was still abstract, for a second concrete create would have been refused
    // with 873.
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*full)), kOk) << m_reply;
    // A record off by a byte.
    std::vector<unsigned char> image = imageOf(*intercept("Other", 0, true));
    // Each field in the image would be acceptable; one byte less than the record's size is enough
    // for a refusal of its own.
    image.pop_back();
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, image), XDM_CAT_BAD_RECORD_SIZE);
}

// Covers who may choose an id, how an intercept comes to serve as the default of another, and what
// a rename may do. The intercepts made along the way are used again further down, so the order of
// the steps matters. The last part sends a partner's intercept.
TEST_P(XdmInterceptModelTest, SystemIdsDefaultsAndRenames)
{
    // An id chosen by the caller must lie in the system range. 1001 is the first value past it and
    // is refused with 854.
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("High", 1001, true))), cat(854));
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("System", 5, true))), kOk) << m_reply;
    EXPECT_EQ(interceptId("System"), 5);
    // The id 0 asks for a new id, but the name is taken already, so the result is 829 and not a
    // second "System".
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("System", 0, true))), cat(829));
    // A stored name under another id, or a stored id under another name,
    // is an intercept that exists: no second one is made.
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("System", 6, true))), cat(829));
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Other", 5, true))), cat(829));
    EXPECT_EQ(count("select count(*) from INTERCEPT_T"), 1);
    // No row refers to "System", so its id in the system range is what keeps it. The result is the
    // same 832 that an intercept with references gets.
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("System", true))), cat(832));

    // A default intercept must be one that may serve as default.
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Fallback", 0, true))), kOk) << m_reply;
    auto fallback = intercept("Fallback", 0, false, {tone(1)});
    // The mark says that other intercepts may name this one as their default. "User" can point to
    // "Fallback" further down because of it.
    fallback->m_intercept.m_isDefault = 1;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*fallback)), kOk) << m_reply;
    // INT_DEFAULT carries three meanings: -1 for an intercept that may serve as default, 0 for
    // none, and otherwise the id of the default that the intercept uses. The tests of modifies
    // rely on the same coding.
    EXPECT_EQ(count("select INT_DEFAULT from INTERCEPT_T where INT_NAME = 'Fallback'"), -1);
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("User", 0, true))), kOk) << m_reply;
    auto self = intercept("User", 0, false, {tone(1)});
    std::strcpy(self->m_intercept.m_defaultName, "User");
    // An intercept cannot be its own default. The refusal leaves "User" abstract, which is why the
    // next concrete create for it can succeed.
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*self)), cat(863));
    auto user = intercept("User", 0, false, {tone(1)});
    std::strcpy(user->m_intercept.m_defaultName, "Fallback");
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*user)), kOk) << m_reply;
    // The default was given by name and is stored by id. A later rename of "Fallback" would
    // therefore not break the relation.
    EXPECT_EQ(count("select INT_DEFAULT from INTERCEPT_T where INT_NAME = 'User'"), interceptId("Fallback"));
    // The call sent to User gets its own and its default's treatments.
    EXPECT_EQ(XDM::XdmIntercept::countTreatments(m_platform, m_database, interceptId("User")), 2);
    // Fallback may not stop serving while User names it; nor be removed.
    XdmIntercept_t stop;
    std::strcpy(stop.m_intercept.m_name, "Fallback");
    stop.m_cycle = 2;
    stop.m_interval = 5;
    // Asks to take away the mark as default. With "User" holding the id of "Fallback" in
    // INT_DEFAULT, this would leave a relation to an intercept that may not serve, so the modify
    // answers 864.
    stop.m_isDefault = 0;
    stop.m_defaultId = 0;
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_MODIFY, imageOf(stop)), cat(864));
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("Fallback", true))), cat(832));
    // A rename, then one to a taken name.
    XdmIntercept_t rename;
    std::strcpy(rename.m_intercept.m_name, "User");
    std::strcpy(rename.m_newName, "Customer");
    rename.m_cycle = 3;
    rename.m_interval = 2;
    // The value 2 asks for the default relation as it is stored. The renamed intercept must still
    // hold the id of "Fallback" afterwards, although the record itself names no default.
    rename.m_isDefault = 2;
    rename.m_defaultId = 0;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_MODIFY, imageOf(rename)), kOk) << m_reply;
    EXPECT_EQ(count("select INT_CYCLE from INTERCEPT_T where INT_NAME = 'Customer'"), 3);
    EXPECT_EQ(count("select INT_DEFAULT from INTERCEPT_T where INT_NAME = 'Customer'"), interceptId("Fallback"));
    // The first rename took effect, so the record must now look for "Customer". The same record
    // then asks for a name that "Fallback" holds, which gives 831.
    std::strcpy(rename.m_intercept.m_name, "Customer");
    std::strcpy(rename.m_newName, "Fallback");
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_MODIFY, imageOf(rename)), cat(831));

    // A partner's intercept reaches the translation data only.
    auto copy = std::make_unique<XDM::XdmPropagateIntercept_t>();
    XLA::XlaTblTrtList list;
    // The partner's data comes in two commands under the same id. The first has an empty list and
    // makes the entry; the second brings the treatment. Id 4000 is not used by any intercept of
    // this database.
    copy->set(XDM_COMMAND_CREATE, 2, 4000, "remote", list, 1, 0, 0);
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_PROPAGATE, imageOf(*copy)), kOk);
    XLA::XlaTblTrt entry;
    entry.m_id = 1;
    entry.m_type = 2;
    entry.m_sipReason = 7;
    // The entry is put into the list and counted by hand, then the whole record is set again
    // before it is sent. Its type is in model numbering, 2 for a release, which is what played()
    // shows.
    list.m_treatments[0] = entry;
    list.m_count = 1;
    copy->set(XDM_COMMAND_CREATE, 2, 4000, "remote", list, 1, 0, 0);
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_PROPAGATE, imageOf(*copy)), kOk);
    EXPECT_EQ(played(4000), "2/7 ");
    // The treatments can be played while the database has no row for the intercept. A propagated
    // copy must not be written there.
    EXPECT_EQ(count("select count(*) from INTERCEPT_T where INT_ID = 4000"), 0);
}

// Each treatment command must change the table and the translation data alike. The positions stay
// without gaps from 1 on, so the text of played() after one step tells which treatment the next
// key will meet.
TEST_P(XdmInterceptModelTest, TreatmentCommandsFollowInTheTranslationData)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    const int32_t id = interceptId("Vacant");
    auto concrete = intercept("Vacant", 0, false, {tone(1), announce(2, "gone"), release(3, 7)});
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*concrete)), kOk) << m_reply;
    ASSERT_EQ(played(id), "0/0 1/0 2/7 ");
    // Names a treatment by its intercept and position, with no id of its own. Such a key means
    // whatever stands at the position when the command runs: key(1) is the tone at first and the
    // release after the move.
    auto key = [&](int16_t order) {
        XdmTreatmentId_t k;
        k.m_intercept.m_id = id;
        k.m_order = order;
        return k;
    };
    // The release moves first; the others shift.
    XdmPrioritizeTreatment_t move;
    // Moving position 3 to 1 pushes the tone from 1 to 2 and the announcement from 2 to 3. The
    // expected text changes from "0/0 1/0 2/7 " to "2/7 0/0 1/0 ".
    move.m_newOrder = 1;
    move.m_treatment = key(3);
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_SET, imageOf(move)), kOk) << m_reply;
    EXPECT_EQ(played(id), "2/7 0/0 1/0 ");
    EXPECT_EQ(count("select TRT_ORDER from TREATMENT_T where TRT_TYPE = 2"), 1);
    EXPECT_EQ(count("select TRT_ORDER from TREATMENT_T where TRT_TYPE = 1"), 3);
    // A modify changes the reason, never the kind.
    sql("insert into SIP_REASON_T(REASON_ID, REASON_TYPE, PRIMARY_CAUSE) values(8, 1, 486)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // The release stands at position 1 since the move, so the change has to name order 1 and the
    // release kind. Reason 8 was stored just above, as the command accepts only a reason that
    // exists.
    XdmTreatment_t reason = release(1, 8);
    reason.m_treatment.m_intercept.m_id = id;
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(reason)), kOk) << m_reply;
    EXPECT_EQ(played(id), "2/8 0/0 1/0 ");
    // A tone for position 1, where the release stands. The kind given has to match the stored one
    // for the treatment to be found, so the answer is 870, the result for a treatment that does
    // not exist.
    XdmTreatment_t otherKind = tone(1);
    otherKind.m_treatment.m_intercept.m_id = id;
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(otherKind)), cat(870));
    // rfind with position 0 can match at the very start and nowhere else, so this tests that the
    // reply begins with the text.
    EXPECT_EQ(m_reply.rfind("treatment (", 0), 0u) << m_reply;
    XdmTreatment_t unknownReason = release(1, 99);
    unknownReason.m_treatment.m_intercept.m_id = id;
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(unknownReason)), cat(906));
    EXPECT_EQ(played(id), "2/8 0/0 1/0 ");
    // A removal closes the gap.
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_REMOVE, imageOf(key(2))), kOk) << m_reply;
    // The tone at position 2 is gone and the announcement moved from 3 to 2. Its new order is read
    // from the table as well, since the list in the translation data could be right while the rows
    // still had a gap.
    EXPECT_EQ(played(id), "2/8 1/0 ");
    EXPECT_EQ(count("select INT_TREATMENTS from INTERCEPT_T where INT_NAME = 'Vacant'"), 2);
    EXPECT_EQ(count("select TRT_ORDER from TREATMENT_T where TRT_TYPE = 1"), 2);
    // A create at position 1 moves the others up; a fourth is refused.
    XdmTreatment_t first = tone(1);
    first.m_treatment.m_intercept.m_id = id;
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_CREATE, imageOf(first)), kOk) << m_reply;
    EXPECT_EQ(played(id), "0/0 2/8 1/0 ");
    // The same record that was accepted a moment ago is refused now, because the intercept holds
    // three treatments. 873 is also the answer when a concrete create meets an intercept that has
    // its treatments.
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_CREATE, imageOf(first)), cat(873));
    EXPECT_EQ(count("select count(*) from TREATMENT_T"), 3);
    // The last removal makes the intercept abstract again.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_REMOVE, imageOf(key(1))), kOk) << m_reply;
    // The loop removed position 1 three times. This works because those behind move down after
    // each removal, so position 1 is filled until the list is empty.
    EXPECT_EQ(played(id), "none");
    EXPECT_EQ(count("select INT_TREATMENTS from INTERCEPT_T where INT_NAME = 'Vacant'"), 0);
    // With the list empty, position 1 names nothing. The intercept itself still exists, so the
    // refusal is the one for the treatment, 870.
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_REMOVE, imageOf(key(1))), cat(870));
}

// A release treatment names its SIP reason by id: a reason made by its own
// model cannot be removed while a treatment made by the intercept model
// plays it, and goes once the treatment is gone.
TEST_P(XdmInterceptModelTest, AReleaseTreatmentKeepsItsSipReason)
{
    // The reason is made by its own command instead of plain SQL, so that the two models are
    // tested against each other: one must see the rows that the other writes.
    XdmSipReason_t reason;
    reason.set(1000, 3, 486, "Busy Here", 0, "", 0);
    ASSERT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_CREATE, imageOf(reason)), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, false, {release(1, 1000)}))),
              kOk)
        << m_reply;
    EXPECT_EQ(played(interceptId("Busy")), "2/1000 ");
    XdmSipReason_t key;
    // A removal needs the id alone; the other fields are left at zero and empty.
    key.set(1000, 0, 0, "", 0, "", 0);
    EXPECT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_REMOVE, imageOf(key)), cat(591));
    EXPECT_EQ(count("select count(*) from SIP_REASON_T where REASON_ID = 1000"), 1);
    // Removes the treatments and leaves "Busy" as an abstract intercept. The treatment's row was
    // what referred to the reason, so the same removal that gave 591 succeeds right after this.
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("Busy", false))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_REMOVE, imageOf(key)), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from SIP_REASON_T where REASON_ID = 1000"), 0);
}

// Queries differ in how they move, from a key or over a list, and in which intercepts the filter
// lets through. The three intercepts are made in the order in which the answers name them, since
// they are listed by ascending id.
TEST_P(XdmInterceptModelTest, QueriesAndCountsByType)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("System", 5, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Fallback", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("User", 0, true))), kOk) << m_reply;
    auto fallback = intercept("Fallback", 0, false, {tone(1)});
    fallback->m_intercept.m_isDefault = 1;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*fallback)), kOk) << m_reply;
    // Takes a new model for each query, so no answer can come from the list of an earlier one.
    // Each intercept found adds its name, a colon, the mark as default and a space.
    auto query = [&](int16_t queryType, int16_t mgmtType, int32_t id, std::string& names) {
        XdmQueryIntercept_t q;
        q.m_queryType = queryType;
        q.m_filter = mgmtType;
        q.m_intercept.m_id = id;
        XDM::XdmIntercept model;
        const std::vector<unsigned char> image = imageOf(q);
        // The command is run on a model of its own because the records found stay in that model
        // and must be read from it afterwards.
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        names.clear();
        // firstQuery sets the walk to the start and nextQuery moves it on until it gives a null
        // pointer. An empty list gives null at once and leaves the text empty.
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* i = static_cast<XdmIntercept_t*>(b);
            names += std::string(i->m_intercept.m_name) + ":" + std::to_string(i->m_isDefault) + " ";
        }
        return r;
    };
    std::string names;
    // Type 2 after id 1000, user-defined (management 6): ascending ids.
    EXPECT_EQ(query(2, 6, 1000, names), cat(828));  // 1000 itself must exist
    // Query type 0 lists what the filter lets through; 6 keeps the user-defined intercepts.
    // "System" with id 5 stays out, and "Fallback" shows the 1 it got with its concrete create.
    EXPECT_EQ(query(0, 6, 0, names), kOk);
    EXPECT_EQ(names, "Fallback:1 User:0 ");
    EXPECT_EQ(query(0, 5, 0, names), kOk);  // system-defined
    EXPECT_EQ(names, "System:0 ");
    // Query type 2 goes on from the given key, which must name a stored intercept. The filter 2
    // lets any intercept through, so after "Fallback" comes "User".
    EXPECT_EQ(query(2, 2, interceptId("Fallback"), names), kOk);  // after Fallback, any type
    EXPECT_EQ(names, "User:0 ");
    // The first and the next read one intercept.
    EXPECT_EQ(query(3, 6, 0, names), kOk);
    // Query type 3 starts at the beginning and needs no key. Of the two user-defined intercepts it
    // brings just the one with the lower id.
    EXPECT_EQ(names, "Fallback:1 ");
    EXPECT_EQ(query(2, 2, interceptId("System"), names), kOk);
    EXPECT_EQ(names.find(' '), names.size() - 1) << names;
    EXPECT_EQ(query(0, 1, 0, names), cat(35));  // NONE
    // A list that finds nothing answers 1026.
    EXPECT_EQ(query(0, 6, interceptId("System"), names), cat(1026));
    EXPECT_EQ(names, "");
    EXPECT_EQ(query(4, 2, 0, names), cat(35));
    // A count has no list of records, so the record is parsed and counted by direct calls. The
    // start value -1 makes it visible if the count was not set.
    auto counted = [&](int16_t selector) {
        XdmCount_t c;
        c.m_restrictionValue = selector;
        XDM::XdmIntercept model;
        const std::vector<unsigned char> image = imageOf(c);
        int32_t n = -1;
        EXPECT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), kOk);
        EXPECT_EQ(model.countList(m_platform, m_database, n), kOk);
        return n;
    };
    // Three intercepts in all, of which one has treatments: 2 abstract and 1 concrete add up to
    // the 3 of the selector 0. The mark as default is a property of its own and cuts across these
    // two.
    EXPECT_EQ(counted(0), 3);
    EXPECT_EQ(counted(3), 2);  // abstract
    EXPECT_EQ(counted(4), 1);  // concrete
    EXPECT_EQ(counted(7), 1);  // may be default
}

// A query by name compares it as the database layer does: '%' is the only
// wildcard, an underscore matches itself.
TEST_P(XdmInterceptModelTest, AQueryNameTakesOnlyThePercentSignAsWildcard)
{
    // "A_1" and "AB1" differ just where the underscore stands. In an SQL LIKE an underscore
    // matches any one character, so a pattern handed on as it is would find "AB1" as well.
    for (const char* name : {"A_1", "AB1", "A_2"})
        ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept(name, 0, true))), kOk) << m_reply;
    // "A_%" must leave out "AB1". "A_" has no wildcard and so must equal the whole name, which
    // finds nothing. The answer "A_1 AB1 " is in the order of the ids: by text "AB1" would come
    // first, as a capital B sorts before an underscore in ASCII.
    const struct
    {
        const char* m_name;
        XdmCatalogEnum m_result;
        const char* m_found;
    } cases[] = {
        {"A_%", kOk, "A_1 A_2 "},
        {"A%1", kOk, "A_1 AB1 "},
        {"A_1", kOk, "A_1 "},
        {"A_", cat(1026), ""},
    };
    for (const auto& c : cases)
    {
        XdmQueryIntercept_t q;
        q.m_queryType = 0;
        q.m_filter = 2;  // every intercept
        std::snprintf(q.m_intercept.m_name, sizeof q.m_intercept.m_name, "%s", c.m_name);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmIntercept model;
        EXPECT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  c.m_result)
            << c.m_name << ": " << model.getReply();
        std::string found;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            found += std::string(static_cast<XdmIntercept_t*>(b)->m_intercept.m_name) + " ";
        EXPECT_EQ(found, c.m_found) << c.m_name;
    }
}

// A queried row without memory for its record fails the query with 3;
// the row's trace and the query's name the fault.
TEST_P(XdmInterceptModelTest, AQueriedRowWithoutMemoryAnswersThree)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    // Puts the fault around the decoding of a row and nowhere else. With memory short for the
    // whole command, the query could fail at an earlier step and the test would not reach the code
    // it is about.
    class cNoMemoryForRows : public XDM::XdmIntercept
    {
    public:
        XdmCatalogEnum assignQuery(const char* row, XDM::XdmDatabaseServer& database,
                                   XDM::XdmPlatform& platform) override
        {
            // The object keeps the fault in force as long as it lives, that is until the base
            // method has returned. The name is needed: an unnamed temporary would be gone before
            // the next line.
            const cXdmNothrowFault noMemory;
            return XdmIntercept::assignQuery(row, database, platform);
        }
    };
    XdmQueryIntercept_t q;
    q.m_queryType = 0;
    q.m_filter = 2;
    const std::vector<unsigned char> image = imageOf(q);
    cNoMemoryForRows model;
    // Traces go to standard output while inspection is on. It has to be switched on before the
    // query runs, and the capture started before it, for the traces to be found in the text.
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                  image.data(), static_cast<int32_t>(image.size()),
                                                  XDM_COMMAND_QUERY);
    const std::string traced = testing::internal::GetCapturedStdout();
    // The switch is static and would stay on for later tests, so it is set back before the results
    // are looked at.
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(r, cat(3)) << model.getReply();
    // A record that could not be made must not leave an entry in the list. A caller who walks the
    // list after the failure finds it empty.
    EXPECT_EQ(model.sizeQuery(), 0);
    EXPECT_NE(traced.find("XdmIntercept::assignQuery"), std::string::npos) << traced;
    EXPECT_TRUE(xdmTracedCatalog(traced, 1064)) << traced;
}

// The default intercept is looked up before the intercept type is looked
// at: also a query of type NONE checks the default it names.
TEST_P(XdmInterceptModelTest, AQueryLooksUpItsDefaultBeforeItsType)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    XdmQueryIntercept_t q;
    q.m_queryType = 0;
    q.m_filter = 1;  // NONE
    // The id names a stored intercept, and the name below does not fit it. The look-up of the
    // default has to meet this contradiction and trace it, which proves that it ran.
    q.m_defaultId = interceptId("Vacant");
    std::snprintf(q.m_defaultName, sizeof q.m_defaultName, "%s", "Other");  // not its name
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmIntercept model;
    // parseQuery and query are called directly. Sent through processCommand, a query of this type
    // answers 35, as QueriesAndCountsByType shows, and the look-up inside query could not be seen.
    ASSERT_EQ(model.parseQuery(image.data(), static_cast<int32_t>(image.size())), kOk);
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    int32_t count = -1;
    const XdmCatalogEnum r = model.query(m_platform, m_database, count);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    // The type NONE selects nothing, so the query itself succeeds with 0 rows. The mismatch of the
    // default's id and name shows in the trace and does not change the result.
    EXPECT_EQ(r, kOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(model.sizeQuery(), 0);
    EXPECT_NE(traced.find("XdmModel::populate"), std::string::npos) << traced;
    EXPECT_TRUE(xdmTracedCatalog(traced, 1029)) << traced;
}

// Clearing a model empties the list its last query left, for the
// intercept and the treatment model alike.
TEST_P(XdmInterceptModelTest, ClearEmptiesTheQueryList)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, false, {tone(1)}))), kOk)
        << m_reply;
    XdmQueryIntercept_t intercepts;
    intercepts.m_queryType = 0;
    intercepts.m_filter = 2;  // every intercept
    XdmQueryTreatment_t treatments;
    treatments.m_queryType = 0;
    XDM::XdmIntercept interceptModel;
    XDM::XdmTreatment treatmentModel;
    // Refers to the models through their common base, so both run through the same steps. The
    // models are declared before the table because it holds references to them.
    struct sCase
    {
        const char* m_what;
        XDM::XdmModel& m_model;
        std::vector<unsigned char> m_query;
    };
    const sCase cases[] = {
        {"intercept", interceptModel, imageOf(intercepts)},
        {"treatment", treatmentModel, imageOf(treatments)},
    };
    for (const sCase& c : cases)
    {
        ASSERT_EQ(c.m_model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, c.m_query.data(),
                                           static_cast<int32_t>(c.m_query.size()), XDM_COMMAND_QUERY),
                  kOk)
            << c.m_what << ": " << c.m_model.getReply();
        // The list must hold its one record before the clearing. Otherwise a size of 0 afterwards
        // would prove nothing.
        ASSERT_EQ(c.m_model.sizeQuery(), 1) << c.m_what;
        c.m_model.clear(false);
        EXPECT_EQ(c.m_model.sizeQuery(), 0) << c.m_what;
        EXPECT_EQ(c.m_model.firstQuery(), nullptr) << c.m_what;
    }
}

// The start-up load of intercepts traces that it made every one, also
// when none is stored.
TEST_P(XdmInterceptModelTest, TheStartUpLoadTracesThatItMadeEveryIntercept)
{
    // Runs a complete load of the intercepts and returns what it traced. The load stands between
    // beginCommand and endCommand, while the capture covers translateAll alone, so no other trace
    // gets into the text.
    auto traced = [&] {
        AucString order(0);
        XDM::XdmIntercept loader;
        m_translation.beginCommand();
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        // A fatal assertion would not compile in a lambda that returns a value, as it ends in a
        // plain return. The non-fatal form also lets the steps below end the capture, switch off
        // the tracing and close the command.
        EXPECT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, nullptr), kOk);
        const std::string out = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        m_translation.endCommand(true);
        return out;
    };
    const std::string made = std::string("XdmIntercept::translateAll");
    auto all = [](const std::string& traced) { return xdmTracedCatalog(traced, 186); };
    std::string out = traced();
    // A load with nothing to do counts as complete: the text 186 is traced with no intercept
    // stored just as it is with one.
    EXPECT_TRUE(all(out)) << "none stored: " << out;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    out = traced();
    EXPECT_TRUE(all(out)) << "one stored: " << out;
    EXPECT_NE(out.find(made), std::string::npos) << out;
}

// Works on the model alone, without a database. The record is built, turned into its image and
// parsed like a command, and then just the sorting is run.
TEST(XdmInterceptSortTest, TreatmentOrderTable)
{
    struct sCase
    {
        std::vector<int16_t> m_orders;
        std::vector<int> m_sequence;  // list positions, in the sorted order
    };
    // An order of 0 goes to the end: {5, 0, 2} gives the entries at 2, 0, 1. Gaps do no harm, so
    // {2, 4, 7} stays as it is. Of two equal orders the first keeps its place and the second goes
    // to the end: {3, 2, 2} gives 1, 0, 2.
    const sCase cases[] = {
        {{5, 0, 2}, {2, 0, 1}},
        {{2, 4, 7}, {0, 1, 2}},
        {{3, 2, 2}, {1, 0, 2}},
        {{3, 1, 2}, {1, 2, 0}},
    };
    for (const sCase& c : cases)
    {
        auto record = std::make_unique<XdmCreateIntercept_t>();
        record->m_createName = false;
        record->m_intercept.m_cycle = 1;
        record->m_count = static_cast<int16_t>(c.m_orders.size());
        for (std::size_t i = 0; i < c.m_orders.size(); ++i)
        {
            record->m_treatments[i].m_treatment.m_order = c.m_orders[i];
            record->m_treatments[i].m_type = kMgmtRelease;
            // A release brings its reason id unchanged through image, parsing and sorting, which
            // makes the field fit to carry a mark. The ids need not be stored reasons, because no
            // rule that looks them up is run here.
            record->m_treatments[i].m_sipReasonId = static_cast<int32_t>(i);  // marks the list position
        }
        std::vector<unsigned char> image(XdmCreateIntercept_t::IMAGE_SIZE);
        ASSERT_EQ(record->image(image.data(), static_cast<int>(image.size())), XdmCreateIntercept_t::IMAGE_SIZE);
        XDM::XdmIntercept model;
        ASSERT_EQ(model.parseCreate(image.data(), static_cast<int32_t>(image.size())), kOk);
        ASSERT_EQ(model.sortTreatmentList(), kOk);
        ASSERT_EQ(model.treatmentCount(), static_cast<int32_t>(c.m_orders.size()));
        for (int i = 0; i < model.treatmentCount(); ++i)
        {
            XLA::XlaTblTrt entry;
            model.treatment(i).fillEntry(entry);
            // Whatever orders were given, the entries are numbered from 1 without gaps. For {2, 4,
            // 7} the ids are 1, 2 and 3.
            EXPECT_EQ(entry.m_id, i + 1);
            EXPECT_EQ(entry.m_sipReason, c.m_sequence[static_cast<std::size_t>(i)]) << "orders " << c.m_orders[0];
        }
    }
}

// Runs the rules for an announcement directly, without a database: the length of the text, the
// codes behind a tilde, and the checks that depend on the intercept's id or name.
TEST(XdmTreatmentRulesTest, AnnouncementTextAndAttributes)
{
    struct sCase
    {
        const char* m_what;
        std::string m_text;
        int32_t m_interceptId;
        XdmCatalogEnum m_result;
    };
    // The same text "~N1" is refused for 1000 and accepted for 1001, so the limit between system
    // and user intercepts is tested on both of its sides. Codes of two letters pass for a system
    // intercept too, and so does a code cut off by the end of the text.
    const sCase cases[] = {
        {"two letters", "call ~NU now", 1000, kOk},
        {"letter and digit, system intercept", "call ~N1 now", 1000, cat(891)},
        {"letter and digit, user intercept", "call ~N1 now", 1001, kOk},
        {"tilde at the end", "call ~N", 1000, kOk},
        {"500 characters", std::string(500, 'x'), 1000, kOk},
        {"501 characters", std::string(501, 'x'), 1000, cat(892)},
    };
    for (const sCase& c : cases)
    {
        XdmTreatment_t t;
        t.m_type = 1;  // model numbering: announcement
        std::snprintf(t.m_announce.m_name, sizeof t.m_announce.m_name, "%s", c.m_text.c_str());
        XDM::XdmTreatment model;
        AucString name(16);
        // Hands the treatment to the model without an image or a command, which is why its type
        // was set in model numbering. The intercept's id comes in as an argument, as the rule for
        // the codes depends on it.
        model.take(t, c.m_interceptId, name, 1, 0);
        EXPECT_EQ(model.validateAnnouncement(), c.m_result) << c.m_what;
    }
    AucString voidName(16), ringback(16);
    voidName = "_VOID";
    ringback = "RINGBACK_TONE";
    using XDM::XdmTreatment;
    // "RINGBACK_TONE" is held back by the no-answer list but not by the no-barge-in list, while
    // "_VOID" is stopped by the latter. With a first argument of 0 even "_VOID" passes.
    // TreatmentModifyByIdKeepsTheStoredInterceptsRules shows the same rules through the command.
    EXPECT_FALSE(XdmTreatment::validAttributeIntercept(1, 2, XDM::XdmNoAnswerInterceptList, ringback));
    EXPECT_TRUE(XdmTreatment::validAttributeIntercept(1, 1, XDM::XdmNoBargeInInterceptList, ringback));
    EXPECT_FALSE(XdmTreatment::validAttributeIntercept(1, 1, XDM::XdmNoBargeInInterceptList, voidName));
    EXPECT_TRUE(XdmTreatment::validAttributeIntercept(0, 2, XDM::XdmNoAnswerInterceptList, voidName));
    EXPECT_TRUE(XdmTreatment::validateDestinationType(24, XDM::XdmModel::XDM_NO_DEFAULT));
    // The last argument matters for -2 alone in these three lines: it is valid where a default is
    // allowed. -1 is refused even then.
    EXPECT_FALSE(XdmTreatment::validateDestinationType(-1, XDM::XdmModel::XDM_ALLOW_DEFAULT));
    EXPECT_TRUE(XdmTreatment::validateDestinationType(-2, XDM::XdmModel::XDM_ALLOW_DEFAULT));
}
} // namespace intercepttest

namespace intercepttest
{
namespace
{
// "name:order:cycle/intercept" per answer.
std::string answered(XDM::XdmTreatment& model)
{
    // The answers are joined by single spaces with none at the end, unlike the text of played(). A
    // model that found nothing gives an empty text.
    std::string out;
    for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
    {
        // The first part of an answer is the treatment's kind, here in model numbering. A tone at
        // order 1 of "Vacant" with cycle 1 reads "0:1:1/Vacant", although it was sent with kind 1.
        const auto* t = static_cast<XdmTreatment_t*>(b);
        out += std::string(out.empty() ? "" : " ") + std::to_string(t->m_type) + ":" +
               std::to_string(t->m_treatment.m_order) + ":" + std::to_string(t->m_cycle) + "/" +
               t->m_treatment.m_intercept.m_name;
    }
    return out;
}

// A query of one, the next or the first treatment looks the treatment up by
// whatever keys it has: without any it traces that none is named; an
// intercept with one treatment names that treatment.
TEST_P(XdmInterceptModelTest, ATreatmentQueryLooksTheTreatmentUpByTheKeysItHas)
{
    // "Busy" gets exactly one treatment. This makes the name of the intercept enough to identify
    // the treatment; with two of them the same query would leave open which one is meant.
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, false, {release(1, 7)}))),
              kOk)
        << m_reply;
    struct sCase
    {
        int16_t m_type;
        const char* m_intercept;
        const char* m_traced;
    };
    // The first two cases run the same query and look for two parts of its trace, the function and
    // the message. Type 3 asks for the first treatment and so succeeds without a key; the trace
    // alone tells that none was named.
    const sCase cases[] = {
        {3, "", "XdmTreatment::retrieve:"},
        {3, "", "> Cannot uniquely identify treatment\n"},
        {1, "Busy", "> Found intercept Busy("},
        {2, "Busy", "> Found intercept Busy("},
    };
    for (const sCase& c : cases)
    {
        XdmQueryTreatment_t q;
        q.m_queryType = c.m_type;
        std::snprintf(q.m_intercept.m_name, sizeof q.m_intercept.m_name, "%s", c.m_intercept);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmTreatment model;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(r, kOk) << c.m_traced << ": " << model.getReply();
        EXPECT_NE(traced.find(c.m_traced), std::string::npos) << c.m_type << " " << c.m_traced;
    }
}

// A stored row of a query of one treatment brings its intercept's cycle
// always and the intercept's name only while names are resolved.
TEST_P(XdmInterceptModelTest, AQueriedRowNamesItsInterceptOnlyWhileNamesAreResolved)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, true))), kOk) << m_reply;
    auto busy = intercept("Busy", 0, false, {release(1, 7)});
    // A cycle other than the 1 of intercept(), so that a 3 in the answer must come from the stored
    // intercept and not from a preset value.
    busy->m_intercept.m_cycle = 3;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*busy)), kOk) << m_reply;
    // The command sets the resolve flag; each row is decoded with it as
    // the case asks.
    class cRowsResolvedAs : public XDM::XdmTreatment
    {
    public:
        // Takes the state of the flag that each row of this model is to be decoded with, as the
        // command itself offers no way to choose it.
        explicit cRowsResolvedAs(bool resolve) : m_resolve(resolve) {}
        XdmCatalogEnum assignQuery(const char* row, XDM::XdmDatabaseServer& database,
                                   XDM::XdmPlatform& platform) override
        {
            // Set again for each row, right before it is decoded. Set once from outside it would
            // not last, since the command puts its own value there before the rows are read.
            m_rowCompletion = m_resolve;
            return XdmTreatment::assignQuery(row, database, platform);
        }

    private:
        bool m_resolve;
    };
    const struct
    {
        bool m_resolve;
        const char* m_answer;
    } cases[] = {{true, "2:1:3/Busy"}, {false, "2:1:3/"}};
    // Both cases read the same stored row. The cycle 3 stands in both answers; without resolving,
    // the part behind the slash stays empty.
    for (const auto& c : cases)
    {
        XdmQueryTreatment_t q;
        q.m_queryType = 1;
        std::snprintf(q.m_intercept.m_name, sizeof q.m_intercept.m_name, "%s", "Busy");
        const std::vector<unsigned char> image = imageOf(q);
        cRowsResolvedAs model(c.m_resolve);
        ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  kOk)
            << model.getReply();
        EXPECT_EQ(answered(model), c.m_answer) << c.m_resolve;
    }
}

// A found treatment hands back the condition that names its stored row;
// a treatment not found leaves the caller's condition as it was.
TEST_P(XdmInterceptModelTest, AFoundTreatmentNamesItsRowInACondition)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE,
                                     imageOf(*intercept("Vacant", 0, false, {tone(1), announce(2, "gone")}))),
              kOk)
        << m_reply;
    const int32_t vacant = interceptId("Vacant");
    // The id of the announcement's row is read from the table, because the condition expected
    // below spells it out.
    const int32_t second =
        count("select TRT_ID from TREATMENT_T where TRT_ORDER = 2 and TRT_INTERCEPT = " + std::to_string(vacant));
    ASSERT_GT(second, 0);
    const struct
    {
        int32_t m_order;
        XdmCatalogEnum m_result;
        std::string m_condition;
    } cases[] = {
        {2, kOk,
         "TRT_ID = " + std::to_string(second) + " and TRT_ORDER = 2 and TRT_INTERCEPT = " + std::to_string(vacant)},
        {5, cat(870), "unchanged"},
    };
    // Each round gives the order and the intercept as keys and leaves the id and both names empty.
    // Order 2 exists; order 5 names nothing.
    for (const auto& c : cases)
    {
        int32_t id = 0;
        AucString name(16);
        int32_t order = c.m_order;
        int32_t intercept = vacant;
        AucString interceptName(16);
        AucString condition(128);
        // The text is neither empty nor a condition, so it can be seen whether the look-up touched
        // it. After the miss with 870 it must still be there.
        condition = "unchanged";
        EXPECT_EQ(XDM::XdmTreatment::populate(m_platform, m_database, id, name, order, intercept, interceptName,
                                              nullptr, &condition),
                  c.m_result);
        EXPECT_EQ(std::string(-condition), c.m_condition);
    }
    // The condition selects that row and no other.
    EXPECT_EQ(count("select count(*) from TREATMENT_T where " + cases[0].m_condition), 1);
}

// The joined read of treatment lists traces its time with the rows it
// read, also when it read none: a list of an intercept without treatments,
// a list of every treatment, a look-up of a name that is not stored.
TEST_P(XdmInterceptModelTest, TheTreatmentListReadTracesItsTimeAlsoWhenItFindsNothing)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE,
                                     imageOf(*intercept("Vacant", 0, false, {tone(1), announce(2, "gone")}))),
              kOk)
        << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Empty", 0, true))), kOk) << m_reply;
    struct sCase
    {
        const char* m_intercept;
        const char* m_treatment;
        XdmCatalogEnum m_result;
        const char* m_traced;
    };
    // An intercept without treatments gives a good result with no rows, while a treatment name
    // that is not stored is refused with 870. The line with the time must appear in both cases,
    // and with the 2 rows of "Vacant" when nothing narrows the list.
    const sCase cases[] = {
        {"Empty", "", kOk, " seconds to query 0 treatments\n"},
        {"", "", kOk, " seconds to query 2 treatments\n"},
        {"", "Nothing", cat(870), " seconds to query 0 treatments\n"},
    };
    for (const sCase& c : cases)
    {
        XdmQueryTreatment_t q;
        q.m_queryType = 0;
        q.m_sortingType = 1;
        std::snprintf(q.m_intercept.m_name, sizeof q.m_intercept.m_name, "%s", c.m_intercept);
        std::snprintf(q.m_treatment.m_name, sizeof q.m_treatment.m_name, "%s", c.m_treatment);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmTreatment model;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        // The two names are written one after the other in the message. At most one of them is set
        // in a case, so the text still tells which case it was.
        EXPECT_EQ(r, c.m_result) << c.m_intercept << c.m_treatment << ": " << model.getReply();
        // One line of the read: its function, the time, the rows.
        bool found = false;
        // Walks through the trace line by line. The function, the time and the number of rows must
        // stand in one and the same line; a search in the whole text would also accept them
        // scattered over several traces.
        for (std::size_t from = 0, end = 0; !found && from < traced.size(); from = end + 1)
        {
            end = traced.find('\n', from);
            if (end == std::string::npos)
                end = traced.size();
            // The piece includes the line feed at its end, since the expected texts end with one.
            // For a last line without one the length reaches past the end, and substr cuts it off
            // there.
            const std::string line = traced.substr(from, end - from + 1);
            found = line.find("XdmTreatment::readList:") != std::string::npos &&
                    line.find("> Took [") != std::string::npos && line.find(c.m_traced) != std::string::npos;
        }
        EXPECT_TRUE(found) << c.m_intercept << c.m_treatment << "\n" << traced;
    }
}

// Goes through the forms of a treatment query, then the calls that other models use to read
// treatments, and the counts. Three intercepts with two, one and no treatments are enough to show
// the step from one intercept to the next and the empty list.
TEST_P(XdmInterceptModelTest, TreatmentQueriesListsAndCounts)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE,
                                     imageOf(*intercept("Vacant", 0, false, {tone(1), announce(2, "gone")}))),
              kOk)
        << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, false, {release(1, 7)}))),
              kOk)
        << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Empty", 0, true))), kOk) << m_reply;
    const int32_t vacant = interceptId("Vacant");
    const int32_t busy = interceptId("Busy");
    // The next treatment after the last of "Vacant" is expected to be that of "Busy". This holds
    // only if "Busy" has the higher id, so the order is checked before the answers rely on it.
    ASSERT_LT(vacant, busy);

    // Sets just the keys that the caller gives; 0 and an empty name mean that a key is absent. The
    // reply is kept in m_reply, because the model that holds it ends with the lambda.
    auto query = [&](int16_t type, int16_t sort, int32_t intercept, int16_t order, const char* interceptName,
                     std::string& answers) {
        XdmQueryTreatment_t q;
        q.m_queryType = type;
        q.m_sortingType = sort;
        q.m_intercept.m_id = intercept;
        std::snprintf(q.m_intercept.m_name, sizeof q.m_intercept.m_name, "%s", interceptName);
        q.m_treatment.m_order = order;
        XDM::XdmTreatment model;
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        answers = answered(model);
        m_reply = model.getReply();
        return r;
    };
    std::string answers;
    // The list: every treatment, with its intercept's cycle and name.
    ASSERT_EQ(query(0, 1, 0, 0, "", answers), kOk) << m_reply;
    // The treatments come ordered by intercept and position: the two of "Vacant", then the one of
    // "Busy". "Empty" has no row of its own in the list.
    EXPECT_EQ(answers, "0:1:1/Vacant 1:2:1/Vacant 2:1:1/Busy");
    ASSERT_EQ(query(0, 1, 0, 0, "Busy", answers), kOk) << m_reply;
    EXPECT_EQ(answers, "2:1:1/Busy");
    // An intercept that exists but has no treatments answers with success and an empty list. One
    // that does not exist is refused with 828, whether it was given by name or by id.
    ASSERT_EQ(query(0, 1, 0, 0, "Empty", answers), kOk) << m_reply;
    EXPECT_EQ(answers, "");
    EXPECT_EQ(query(0, 1, 0, 0, "Nobody", answers), cat(828));
    EXPECT_EQ(query(0, 1, 9999, 0, "", answers), cat(828));
    // One, next (in the intercept, then the following ones), first.
    ASSERT_EQ(query(1, 1, vacant, 2, "", answers), kOk) << m_reply;
    EXPECT_EQ(answers, "1:2:1/Vacant");
    ASSERT_EQ(query(2, 1, vacant, 1, "", answers), kOk) << m_reply;
    EXPECT_EQ(answers, "1:2:1/Vacant");
    // Position 2 is the last of "Vacant", so the search goes on with the following intercept and
    // finds its first treatment.
    ASSERT_EQ(query(2, 1, vacant, 2, "", answers), kOk) << m_reply;
    EXPECT_EQ(answers, "2:1:1/Busy");
    // Nothing follows the last treatment of the last intercept. This is the end of the walk and
    // not a failure: the result is good and the list empty.
    ASSERT_EQ(query(2, 1, busy, 1, "", answers), kOk) << m_reply;
    EXPECT_EQ(answers, "");
    // A query for one treatment needs something that names it and answers 870 without a key. The
    // first treatment, asked for next, can be found with none.
    EXPECT_EQ(query(1, 1, 0, 0, "", answers), cat(870));
    ASSERT_EQ(query(3, 1, 0, 0, "", answers), kOk) << m_reply;
    EXPECT_EQ(answers, "0:1:1/Vacant");
    // Other query types are refused by the query rules.
    EXPECT_EQ(query(4, 1, 0, 0, "", answers), cat(35));

    // The list the intercept model reads, by position.
    XDM::XdmTreatment lister;
    XDM::XdmOwnedList<XdmTreatment_t> list;
    AucString name(16);
    name = "Vacant";
    // The id is 0, so the intercept is found by its name. The list belongs to the caller and is
    // filled from the intercept's rows; at(1) is the second of them, the announcement.
    ASSERT_EQ(lister.queryList(m_platform, m_database, 0, name, list), kOk);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(1).m_type, 1);
    name = "";
    // Without an id and a name no intercept is meant, and the call answers 1027. The list still
    // holds the two records of the call before, so a caller must look at the result and not at the
    // size.
    EXPECT_EQ(lister.queryList(m_platform, m_database, 0, name, list), cat(1027));
    EXPECT_EQ(list.size(), 2);

    // One stored treatment by the keys given.
    XdmTreatment_t found;
    int32_t id = 0, order = 2, owner = vacant;
    AucString trtName(16), ownerName(16);
    // The position and the intercept's id are enough. The call also brings back what belongs to
    // them: the name of the intercept, and in the record the name of the destination, of which the
    // treatment had been given the id alone.
    ASSERT_EQ(XDM::XdmTreatment::retrieve(m_platform, m_database, found, id, trtName, order, owner, ownerName), kOk);
    EXPECT_EQ(found.m_type, 1);
    EXPECT_STREQ(found.m_announce.m_destinationName, "announcer");
    EXPECT_STREQ(-ownerName, "Vacant");
    // The successful call filled in keys that were not given, such as the intercept's name. They
    // must be cleared before the next call, or it would find the same treatment again.
    id = 0, order = 0, owner = 0;
    trtName = "", ownerName = "";
    EXPECT_EQ(XDM::XdmTreatment::retrieve(m_platform, m_database, found, id, trtName, order, owner, ownerName),
              cat(870));

    // Counts: of an intercept, of all, of an unknown one.
    auto counted = [&](const char* interceptName, int32_t& n) {
        XdmCount_t c;
        std::snprintf(c.m_restrictionName, sizeof c.m_restrictionName, "%s", interceptName);
        std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
        // The record is written into a buffer of exactly its image size, as parseCount expects it
        // from a command.
        c.image(image.data(), static_cast<int>(image.size()));
        XDM::XdmTreatment model;
        EXPECT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), kOk);
        return model.countList(m_platform, m_database, n);
    };
    int32_t n = -1;
    ASSERT_EQ(counted("Vacant", n), kOk);
    EXPECT_EQ(n, 2);
    // An empty name does not restrict the count: 2 of "Vacant" and 1 of "Busy" make 3. A name that
    // is not stored is an error and not a count of 0.
    ASSERT_EQ(counted("", n), kOk);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(counted("Nobody", n), cat(828));
}

// A modify looks up what the record refers to afresh. Each change is first sent while its tone or
// destination does not exist and then again after that has been put right, so the same field
// decides both results.
TEST_P(XdmInterceptModelTest, TreatmentModifyLooksUpToneAndDestinationAgain)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE,
                                     imageOf(*intercept("Vacant", 0, false, {tone(1), announce(2, "gone")}))),
              kOk)
        << m_reply;
    const int32_t id = interceptId("Vacant");
    // A tone that is not there any more, an announcement's destination
    // that is not there: refused, nothing written.
    XdmTreatment_t toneChange = tone(1);
    toneChange.m_treatment.m_intercept.m_id = id;
    // Tone 41 is not stored yet. The stored tone 40 must survive the refusal, which the count of
    // rows with TRT_TONE 40 shows.
    toneChange.m_tone.m_toneId = 41;
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(toneChange)), cat(870));
    XdmTreatment_t moved = announce(2, "elsewhere");
    moved.m_treatment.m_intercept.m_id = id;
    moved.m_announce.m_destinationId = 9999;
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(moved)), cat(870));
    // Both counts look for the old values. A modify that wrote first and checked later would be
    // seen here.
    EXPECT_EQ(count("select count(*) from TREATMENT_T where TRT_ANNOUNCE = 'gone'"), 1);
    EXPECT_EQ(count("select count(*) from TREATMENT_T where TRT_TONE = 40"), 1);
    // Both there: the change is written.
    sql("insert into E164_IP_DEST_T(DEST_ID, DEST_NAME, DEST_TYPE) values(41, 'fasttone', 1)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // The very record that was refused with 870 is sent again. Nothing in it has changed; the tone
    // that it names now exists.
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(toneChange)), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from TREATMENT_T where TRT_TONE = 41"), 1);
    moved.m_announce.m_destinationId = m_announcer;
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(moved)), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from TREATMENT_T where TRT_ANNOUNCE = 'elsewhere'"), 1);
}

// The answers at the edges of the treatment commands: a name taken by a
// treatment of another intercept refuses a create before the full list
// does, a release modify names its SIP reason (0 is a reason like any
// other), a reorder beyond the list's end moves to the end even when the
// treatment stands there, and a stored record is never written one by one.
TEST_P(XdmInterceptModelTest, TreatmentCommandsAtTheirEdges)
{
    for (const char* name : {"Vacant", "Busy"})
        ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept(name, 0, true))), kOk) << m_reply;
    auto full = intercept("Vacant", 0, false, {tone(1), announce(2, "gone"), release(3, 7)});
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*full)), kOk) << m_reply;
    const int32_t vacant = interceptId("Vacant");
    // Order 0 leaves the position to the model. In an intercept without treatments the treatment
    // can only become the first.
    XdmTreatment_t named = tone(0);
    named.m_treatment.m_intercept.m_id = interceptId("Busy");
    std::strcpy(named.m_treatment.m_name, "first");
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_CREATE, imageOf(named)), kOk) << m_reply;
    named.m_treatment.m_intercept.m_id = vacant;
    // "Vacant" is full, which alone would answer 873, and the name belongs to a treatment of
    // "Busy", which answers 871. The result shows which of the two is checked first, and that
    // treatment names must be unique over all intercepts.
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_CREATE, imageOf(named)), cat(871));
    EXPECT_EQ(m_reply, "Treatment name first not valid");

    XdmTreatment_t noReason = release(3, 0);
    noReason.m_treatment.m_intercept.m_id = vacant;
    // The release exists at position 3, but no reason with id 0 is stored yet. The 0 is thus
    // looked up like another id and does not mean that the reason is to stay as it was.
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(noReason)), cat(906));
    sql("insert into SIP_REASON_T(REASON_ID, REASON_TYPE, PRIMARY_CAUSE) values(0, 1, 480)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(noReason)), kOk) << m_reply;
    EXPECT_EQ(played(vacant), "0/0 1/0 2/0 ");

    XdmPrioritizeTreatment_t move;
    move.m_treatment.m_intercept.m_id = vacant;
    move.m_treatment.m_order = 3;
    // The list has three positions and the release stands at 3 already. The wish for 7 is taken as
    // the end of the list, so the reply speaks of a move from order 3 to 3.
    move.m_newOrder = 7;
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_SET, imageOf(move)), kOk) << m_reply;
    EXPECT_EQ(m_reply, "Treatment moved from order 3 to 3 of intercept Vacant(1001) but the translation failed");
    move.m_newOrder = 3;
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_SET, imageOf(move)), kOk) << m_reply;
    // Asking for the position that the treatment has is answered with a text of its own, although
    // the result is good here too. The list is the same afterwards. The id 1001 in the replies is
    // that of the first user intercept made in this test.
    EXPECT_EQ(m_reply, "Treatment is already at order 3: ((3),Vacant(1001)[3])");
    EXPECT_EQ(played(vacant), "0/0 1/0 2/0 ");

    XDM::XdmTreatment model;
    XdmTreatment_t stored = tone(1);
    // Treatments reach the translation data as the list of their intercept. A call to write a
    // single record is therefore refused with 5.
    EXPECT_EQ(model.translate(m_platform, &m_translation, &stored), cat(5));

    // Every key given must name the treatment: the id of Busy's treatment
    // with Vacant's intercept and a position names none.
    XdmTreatmentId_t stale;
    // The id is a real one, but it belongs to a treatment of "Busy". The other two keys point to
    // the tone of "Vacant". If one key were enough, this removal would delete a treatment that the
    // caller did not mean.
    stale.m_id = count("select TRT_ID from TREATMENT_T where TRT_NAME = 'first'");
    stale.m_intercept.m_id = vacant;
    stale.m_order = 1;
    // The miss is traced, not answered: the reply stays as the look-up
    // left it.
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_REMOVE, imageOf(stale)), cat(870));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_NE(traced.find("XdmTreatment::remove"), std::string::npos) << traced;
    EXPECT_NE(traced.find("treatment ((" + std::to_string(stale.m_id) + ")"), std::string::npos) << traced;
    EXPECT_EQ(m_reply.find("does not exist"), std::string::npos) << m_reply;
    // Neither of the two treatments that the keys point to may be gone: the one with the id is
    // still stored, and the list of "Vacant" is complete.
    EXPECT_EQ(count("select count(*) from TREATMENT_T where TRT_NAME = 'first'"), 1);
    EXPECT_EQ(played(vacant), "0/0 1/0 2/0 ");
}

// A media gateway circuit is resolved from whatever names exactly one
// circuit, and what was not given is filled in, the gateway as parent.
TEST_P(XdmInterceptModelTest, ATreatmentsCircuitResolvesOnlyWhenItsKeysNameOne)
{
    sql("insert into MEDIA_GATEWAY(UNIQUE_INDEX, MG_NAME, MEDIA_GATEWAY_TYPE, MG_USAGE_TYPE, MG_INDEX)"
        " values(7, 'gw1', 2, 3, 7)");
    sql("insert into MEDIA_GATEWAY(UNIQUE_INDEX, MG_NAME, MEDIA_GATEWAY_TYPE, MG_USAGE_TYPE, MG_INDEX)"
        " values(8, 'gw2', 2, 3, 8)");
    // Circuit "c5" exists at both gateways and "c7" at the first alone. A circuit name can thus be
    // given that fits two rows, while gateway and circuit together, or the circuit's id, fit one.
    sql("insert into MEDIA_GATEWAY_CIRCUIT(UNIQUE_INDEX, MG_CIRCUIT_ID, MG_INDEX) values(55, 'c5', 7)");
    sql("insert into MEDIA_GATEWAY_CIRCUIT(UNIQUE_INDEX, MG_CIRCUIT_ID, MG_INDEX) values(56, 'c5', 8)");
    sql("insert into MEDIA_GATEWAY_CIRCUIT(UNIQUE_INDEX, MG_CIRCUIT_ID, MG_INDEX) values(57, 'c7', 7)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // The model value of the circuit kind. In a command record the same kind is 12, as in
    // TreatmentCreateChecksItsDestinationByKind.
    constexpr int32_t kCircuit = 10;
    const struct
    {
        int32_t m_id;
        const char* m_name;
        const char* m_circuit;
        XdmCatalogEnum m_result;
        const char* m_found;  // id/parent/name/circuit when resolved
    } cases[] = {
        {0, "", "c5", cat(1016), nullptr},  // a circuit of two gateways
        {0, "", "", cat(1016), nullptr},    // nothing given
        {0, "gw9", "c5", cat(1016), nullptr},
        {99, "", "", cat(1016), nullptr},
        {0, "gw2", "c5", kOk, "56/8/gw2/c5"},
        {57, "", "", kOk, "57/7/gw1/c7"},
    };
    for (const auto& c : cases)
    {
        // The arguments are both keys and results, so each case works on its own variables. The
        // parent starts at -1 to make it visible that the look-up filled it in.
        int32_t id = c.m_id;
        int32_t parent = -1;
        AucString name(68);
        AucString circuit(68);
        name = c.m_name;
        circuit = c.m_circuit;
        EXPECT_EQ(XDM::XdmTreatment::populateDestination(m_platform, m_database, kCircuit, id, parent, name, circuit),
                  c.m_result)
            << c.m_id << c.m_name << c.m_circuit;
        // A refused case has no expected text. In the others the parts that were not given must
        // have been added: from id 57 come the gateway "gw1", its index 7 as parent and the
        // circuit "c7".
        if (c.m_found != nullptr)
            EXPECT_EQ(std::to_string(id) + "/" + std::to_string(parent) + "/" + -name + "/" + -circuit, c.m_found);
    }
}

// A new treatment's destination, by its kind: a media gateway circuit named
// by its gateway and circuit (stored by circuit id, the gateway as parent),
// a generic destination that must be a media server, an origin destination
// that must be of the media-server kind.
TEST_P(XdmInterceptModelTest, TreatmentCreateChecksItsDestinationByKind)
{
    constexpr int16_t kMgmtCircuit = 12;
    // The management value of the model kind 24. The column ORIG_DEST_TYPE holds kinds as well,
    // and in it 24 marks the media-server kind that a treatment may use, while row 60 has another
    // one.
    constexpr int16_t kMgmtOrigin = 26;
    sql("insert into MEDIA_GATEWAY(UNIQUE_INDEX, MG_NAME, MEDIA_GATEWAY_TYPE, MG_USAGE_TYPE, MG_INDEX)"
        " values(7, 'gw1', 2, 3, 7)");
    sql("insert into MEDIA_GATEWAY_CIRCUIT(UNIQUE_INDEX, MG_CIRCUIT_ID, MG_INDEX) values(55, 'c5', 7)");
    sql("insert into ORIG_DEST_T(ORIG_DEST_ID, ORIG_DEST_NAME, ORIG_DEST_TYPE) values(60, 'orig', 5)");
    sql("insert into ORIG_DEST_T(ORIG_DEST_ID, ORIG_DEST_NAME, ORIG_DEST_TYPE) values(61, 'origms', 24)");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // Made like "announcer" but without the attribute that SetUp adds to that one. The attribute
    // is therefore the reason for the different results of the two.
    auto plain = routeList("plain", {{1, 303, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*plain)), kOk) << m_reply;
    const int32_t notMediaServer = destinationId("plain");
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Vacant", 0, true))), kOk) << m_reply;
    const int32_t owner = interceptId("Vacant");
    struct sCase
    {
        bool m_tone;
        int16_t m_kind;
        int32_t m_id;
        const char* m_name;
        const char* m_circuit;
        XdmCatalogEnum m_result;
        const char* m_reply;  // the refusal's reply; the stored id and parent when accepted
    };
    // The table keeps a pointer into this string, so the string has to live as long as the table
    // does.
    const std::string unknownCircuit = "media gateway circuit (gw1(56)[]) does not exist";
    // The refusals speak of position 2, as one treatment is stored by then and the new one would
    // come behind it. Three cases are accepted, which just fills the intercept; one more accepted
    // case would be refused for the full list instead of its destination.
    const sCase cases[] = {
        {true, kMgmtCircuit, 0, "gw1", "c5", kOk, "55/7"},
        {false, kMgmtCircuit, 56, "gw1", "", cat(884), unknownCircuit.c_str()},
        {false, kMgmtGenericDestination, notMediaServer, "", "", cat(884),
         "Destination plain (2) not allowed for treatment (t3(0),Vacant(1001)[2])"},
        {false, kMgmtOrigin, 60, "", "", cat(885),
         "Destination type SERVICE not valid for treatment (t4(0),Vacant(1001)[2])"},
        {false, kMgmtOrigin, 61, "", "", kOk, "61/0"},
        {false, kMgmtGenericDestination, m_announcer, "", "", kOk, nullptr},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        XdmTreatment_t t = c.m_tone ? tone(0) : announce(0, "hello");
        t.m_treatment.m_intercept.m_id = owner;
        // Each treatment gets a name of its own, "t1" to "t6". The row of a case is found by it
        // later, and a name used twice would be refused before the destination is looked at.
        std::snprintf(t.m_treatment.m_name, sizeof t.m_treatment.m_name, "t%d", ++n);
        // Tone and announcement have the same destination fields in different parts of the record.
        // These references choose the part once, so the lines below need not ask for the kind of
        // treatment again.
        auto& id = c.m_tone ? t.m_tone.m_destinationId : t.m_announce.m_destinationId;
        auto& kind = c.m_tone ? t.m_tone.m_destinationType : t.m_announce.m_destinationType;
        char* name = c.m_tone ? t.m_tone.m_destinationName : t.m_announce.m_destinationName;
        char* circuit = c.m_tone ? t.m_tone.m_destinationCircuit : t.m_announce.m_destinationCircuit;
        id = c.m_id;
        kind = c.m_kind;
        // The length is written out because the pointer no longer tells the size of the array
        // behind it.
        std::snprintf(name, 68, "%s", c.m_name);
        std::snprintf(circuit, 68, "%s", c.m_circuit);
        ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_CREATE, imageOf(t)), c.m_result) << "case " << n << ": " << m_reply;
        const std::string row = " from TREATMENT_T where TRT_NAME = 't" + std::to_string(n) + "'";
        if (c.m_result != kOk)
        {
            // A refusal is compared by its full reply, as the same result 884 stands for an
            // unknown circuit and for a destination that cannot play treatments. No row may have
            // been written.
            EXPECT_EQ(m_reply, c.m_reply) << "case " << n;
            EXPECT_EQ(count("select count(*)" + row), 0) << "case " << n;
        }
        else if (c.m_reply != nullptr)
        {
            // For an accepted case the text holds the stored id and parent. "55/7" shows that the
            // circuit given by names was stored by its id with the gateway as parent; the origin
            // destination has the parent 0.
            EXPECT_EQ(std::to_string(count("select TRT_DEST_ID" + row)) + "/" +
                          std::to_string(count("select TRT_DEST_PARENT" + row)),
                      c.m_reply)
                << "case " << n;
        }
    }
    EXPECT_EQ(count("select INT_TREATMENTS from INTERCEPT_T where INT_ID = " + std::to_string(owner)), 3);
}

// A modify that names the treatment only: the answer and barge-in rules
// hold for the intercept the treatment is stored under.
TEST_P(XdmInterceptModelTest, TreatmentModifyByIdKeepsTheStoredInterceptsRules)
{
    constexpr int16_t kMgmtYes = 2;
    // The value 0 leaves a field as it is stored. As kinds, like attributes, start at 1 in
    // management numbering, 0 is free for this.
    constexpr int16_t kMgmtKeep = 0;
    struct sCase
    {
        const char* m_intercept;
        int16_t m_answer;
        int16_t m_bargeIn;
        XdmCatalogEnum m_result;
    };
    // The intercepts are chosen by name for the rules tied to them. "RINGBACK_TONE" refuses the
    // answer but allows barge-in, "_VOID" refuses both, and "Plain" allows both in one modify.
    const sCase cases[] = {
        {"RINGBACK_TONE", kMgmtYes, kMgmtKeep, cat(35)},
        {"RINGBACK_TONE", kMgmtKeep, kMgmtYes, kOk},
        {"_VOID", kMgmtYes, kMgmtKeep, cat(35)},
        {"_VOID", kMgmtKeep, kMgmtYes, cat(35)},
        {"Plain", kMgmtYes, kMgmtYes, kOk},
    };
    for (const sCase& c : cases)
    {
        const std::string where = std::string(" from TREATMENT_T where TRT_INTERCEPT = (select INT_ID from INTERCEPT_T"
                                              " where INT_NAME = '") + c.m_intercept + "')";
        // The intercept is made when its first case comes up, and its further cases work on the
        // same treatment. The values from one case therefore carry over into the next.
        if (count("select count(*)" + where) == 0)
        {
            ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept(c.m_intercept, 0, true))), kOk)
                << m_reply;
            ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE,
                                             imageOf(*intercept(c.m_intercept, 0, false, {announce(1, "hello")}))),
                      kOk)
                << m_reply;
        }
        const int32_t before = count("select TRT_ATTRIBUTES" + where);
        XdmTreatment_t change;
        // The id is the only key. The record does not say which intercept the treatment belongs
        // to, so the command has to find this out from the stored row before it can apply the
        // rules for that intercept.
        change.m_treatment.m_id = count("select TRT_ID" + where);
        change.m_type = kMgmtKeep;
        change.m_announce.m_answer = c.m_answer;
        change.m_announce.m_bargeIn = c.m_bargeIn;
        change.m_sipReasonId = 0;
        const XdmCatalogEnum result = run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(change));
        EXPECT_EQ(result, c.m_result) << c.m_intercept << " " << c.m_answer << "/" << c.m_bargeIn << ": " << m_reply;
        // After a refusal the attributes must be those read before the command, so a change that
        // was only partly allowed cannot have been written.
        if (c.m_result != kOk)
        {
            EXPECT_EQ(count("select TRT_ATTRIBUTES" + where), before) << c.m_intercept;
        }
    }
    // A treatment that is not stored is refused before any rule.
    XdmTreatment_t missing;
    missing.m_treatment.m_id = 99999;
    missing.m_type = kMgmtKeep;
    missing.m_sipReasonId = 0;
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(missing)), cat(870));
}
} // namespace

namespace
{
// The bulk records select treatments over all intercepts by kind, group or destination. Two
// intercepts with the same three treatments show that a command reaches both and leaves the kinds
// alone that it does not mean.
TEST_P(XdmInterceptModelTest, ListCommandsChangeEachTreatmentByItself)
{
    auto other = routeList("announcer2", {{1, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*other)), kOk) << m_reply;
    const int32_t second = destinationId("announcer2");
    for (const char* name : {"Vacant", "Busy"})
    {
        ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept(name, 0, true))), kOk) << m_reply;
        ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept(name, 0, false,
                                                                                  {tone(1), announce(2, name),
                                                                                   release(3, 7)}))),
                  kOk)
            << m_reply;
    }
    const int32_t vacant = interceptId("Vacant");
    ASSERT_GE(vacant, 1000);
    // Every announcement to the new destination, in the translation data too.
    XdmBulkModifyTreatment_t move;
    move.m_destinationType = kMgmtGenericDestination;
    move.m_destinationId = second;
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(move)), kOk) << m_reply;
    // One announcement in each intercept makes 2. The condition on the kind shows that they are
    // announcements; the tones have no destination that could be replaced.
    EXPECT_EQ(count("select count(*) from TREATMENT_T where TRT_TYPE = 1 and TRT_DEST_ID = " +
                    std::to_string(second)),
              2);
    EXPECT_EQ(played(vacant), "0/0 1/0 2/7 ");
    // A copy of the accepted record with an unknown destination. It answers 884 for the list as a
    // whole, where a modify of one treatment with such a destination answers 870.
    XdmBulkModifyTreatment_t nowhere = move;
    nowhere.m_destinationId = 9999;
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_MODIFY, imageOf(nowhere)), cat(884));

    // Groups: another group is refused; group 0 (system intercepts) has
    // none of these; group 1 the releases, then everything left.
    XdmBulkRemoveTreatment_t drop;
    drop.m_type = 0;  // every kind
    drop.m_groupType = 2;
    EXPECT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_REMOVE, imageOf(drop)), cat(35));
    EXPECT_EQ(m_reply, "Invalid group type 2");
    drop.m_groupType = 0;
    // Both intercepts have ids in the user range, so the system group selects nothing. This is a
    // success that reports 0 objects, and all 2 times 3 treatments remain.
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_REMOVE, imageOf(drop)), kOk) << m_reply;
    EXPECT_EQ(m_reply, "Found 0 objects in treatment table");
    EXPECT_EQ(count("select count(*) from TREATMENT_T"), 6);
    drop.m_groupType = 1;
    // The kind narrows the removal to the releases. In this record 0 stands for every kind, which
    // the last removal uses to clear what is left.
    drop.m_type = kMgmtRelease;
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_REMOVE, imageOf(drop)), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from TREATMENT_T where TRT_TYPE = 2"), 0);
    EXPECT_EQ(played(vacant), "0/0 1/0 ");
    drop.m_type = 0;
    ASSERT_EQ(run<XDM::XdmTreatment>(XDM_COMMAND_REMOVE, imageOf(drop)), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from TREATMENT_T"), 0);
    // The intercepts outlive their treatments: both rows are there with a count of 0 and the cycle
    // that they were made with.
    EXPECT_EQ(count("select count(*) from INTERCEPT_T where INT_TREATMENTS = 0 and INT_CYCLE = 1"), 2);
    EXPECT_EQ(played(vacant), "none");
}

// A list modify runs each announcement's modify as its own command: one
// whose translation write fails (its intercept is gone from the translation
// data) is rolled back and kept in the answer list, the others stay changed,
// and the list answers 874.
TEST_P(XdmInterceptModelTest, AListModifyGoesOnPastATreatmentThatFails)
{
    auto other = routeList("announcer2", {{1, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*other)), kOk) << m_reply;
    const int32_t second = destinationId("announcer2");
    for (const char* name : {"Vacant", "Busy"})
    {
        ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept(name, 0, true))), kOk) << m_reply;
        ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept(name, 0, false,
                                                                                  {tone(1), announce(2, name),
                                                                                   release(3, 7)}))),
                  kOk)
            << m_reply;
    }
    const int32_t vacant = interceptId("Vacant");
    const int32_t busy = interceptId("Busy");
    // Takes "Busy" out of the translation data while its rows stay in the database. The modify of
    // its announcement then succeeds in the table and fails in the translation, which is the
    // failure wanted here.
    ASSERT_EQ(XLA::XlaIntcptTblModifier::removeIntercept(static_cast<uint32_t>(busy)), 0);

    XdmBulkModifyTreatment_t move;
    move.m_destinationType = kMgmtGenericDestination;
    move.m_destinationId = second;
    const std::vector<unsigned char> image = imageOf(move);
    // The model is kept at hand because the treatments that failed are handed back in its list.
    // The begin and the end of the translation command must then be called here as well, the end
    // with the result.
    XDM::XdmTreatment model;
    m_translation.beginCommand();
    const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                       image.data(), static_cast<int32_t>(image.size()),
                                                       XDM_COMMAND_MODIFY);
    m_translation.endCommand(result == kOk);
    EXPECT_EQ(result, cat(874)) << model.getReply();
    ASSERT_EQ(model.sizeQuery(), 1);
    // The list gives records of the common base type. The cast is checked, so an entry of another
    // kind would end the test here and not be read as a treatment.
    const auto* failed = dynamic_cast<const XdmTreatment_t*>(model.firstQuery());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->m_treatment.m_intercept.m_id, busy);
    const std::string moved = "select count(*) from TREATMENT_T where TRT_TYPE = 1 and TRT_DEST_ID = " +
                              std::to_string(second) + " and TRT_INTERCEPT = ";
    // The counts are separated by intercept: the change for "Vacant" stayed and the one for "Busy"
    // was taken back. One rollback for the whole list would have given 0 for both.
    EXPECT_EQ(count(moved + std::to_string(vacant)), 1);
    EXPECT_EQ(count(moved + std::to_string(busy)), 0);
    EXPECT_EQ(played(vacant), "0/0 1/0 2/7 ");
}

// Runs the two start-up loads in four situations: over existing data, after a wipe, under a
// condition, and with one intercept gone between the loads. The last shows how a partly failed
// load is reported.
TEST_P(XdmInterceptModelTest, DownloadAfterAWipeRebuildsTheTreatmentLists)
{
    for (const char* name : {"Vacant", "Barred"})
    {
        ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept(name, 0, true))), kOk) << m_reply;
        ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE,
                                         imageOf(*intercept(name, 0, false,
                                                            {release(3, 7), tone(1), announce(2, name)}))),
                  kOk)
            << m_reply;
    }
    const int32_t vacant = interceptId("Vacant");
    const int32_t barred = interceptId("Barred");
    ASSERT_EQ(played(vacant), "0/0 1/0 2/7 ");
    ASSERT_EQ(played(barred), "0/0 1/0 2/7 ");
    // The start-up load: intercepts (without treatments), then the
    // treatments, intercept by intercept in position order.
    auto load = [&](const std::function<void()>& between) {
        AucString order(0);
        m_translation.beginCommand();
        XDM::XdmIntercept intercepts;
        EXPECT_EQ(intercepts.translateAll(m_platform, m_database, &m_translation, order, nullptr), kOk);
        // A place for a test to act between the two loads. The failing case uses it to remove an
        // intercept that the first load has just made, as the second load would otherwise find an
        // entry for each list.
        between();
        XDM::XdmTreatment treatments;
        AucString treatmentOrder(64);
        const XdmCatalogEnum result =
            treatments.translateAll(m_platform, m_database, &m_translation, treatmentOrder, nullptr);
        // The load sets the order by itself and hands it back in the argument. Sorting by
        // intercept and then by position brings the treatments of one list together and in the
        // sequence in which they are to be played.
        EXPECT_EQ(std::string(-treatmentOrder), "trt.TRT_INTERCEPT, trt.TRT_ORDER");
        EXPECT_EQ(treatments.sizeQuery(), 6);  // every record read stays
        m_reply = treatments.getReply();
        m_translation.endCommand(true);
        return result;
    };
    // Over what the translation data still holds from the last run: the
    // intercepts are made afresh, nothing is added twice.
    EXPECT_EQ(load([] {}), kOk) << m_reply;
    // The entries were still complete when the load ran. If the load added to them, each list
    // would now show its treatments twice.
    EXPECT_EQ(played(vacant), "0/0 1/0 2/7 ");
    EXPECT_EQ(played(barred), "0/0 1/0 2/7 ");
    // After a wipe.
    for (int32_t id : {vacant, barred})
        ASSERT_EQ(XLA::XlaIntcptTblModifier::removeIntercept(static_cast<uint32_t>(id)), 0);
    ASSERT_EQ(played(vacant), "none");
    EXPECT_EQ(load([] {}), kOk) << m_reply;
    EXPECT_EQ(played(vacant), "0/0 1/0 2/7 ");
    EXPECT_EQ(played(barred), "0/0 1/0 2/7 ");
    // A download under a condition makes only the intercepts it names.
    for (int32_t id : {vacant, barred})
        ASSERT_EQ(XLA::XlaIntcptTblModifier::removeIntercept(static_cast<uint32_t>(id)), 0);
    {
        AucString order(0);
        m_translation.beginCommand();
        XDM::XdmIntercept intercepts;
        // The condition is handed on as part of the query, so it is written with the column names
        // of the table.
        const std::string only = "INT_ID = " + std::to_string(vacant);
        EXPECT_EQ(intercepts.translateAll(m_platform, m_database, &m_translation, order, only.c_str()), kOk);
        m_translation.endCommand(true);
    }
    // removeIntercept tells whether there was an entry, which played() cannot do for intercepts
    // without treatments. A result other than 0 shows that "Barred" was not made; the 0 below
    // shows that "Vacant" was.
    EXPECT_NE(XLA::XlaIntcptTblModifier::removeIntercept(static_cast<uint32_t>(barred)), 0);
    EXPECT_EQ(XLA::XlaIntcptTblModifier::removeIntercept(static_cast<uint32_t>(vacant)), 0);

    // A treatment download whose writes fail for one intercept (its entry
    // gone from the translation data): 75 with reply 188, the operator
    // log; the other intercept's treatments are written.
    const std::string log = OpLogFilePath();
    // Reads the whole log from its file. The flush must come first, or lines still held in memory
    // would not be in the text.
    const auto logged = [&log] {
        OpLogFlush();
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The log may hold text from earlier runs. The length taken here lets the check below look at
    // what the failing load added and at nothing older.
    const std::size_t before = logged().size();
    EXPECT_EQ(load([&] { ASSERT_EQ(XLA::XlaIntcptTblModifier::removeIntercept(static_cast<uint32_t>(barred)), 0); }),
              cat(75));
    char expected[256];
    // The catalogue text serves as the format. Of the 6 treatments the 3 of "Vacant" are written
    // and the 3 of "Barred" are not, as its entry is gone.
    std::snprintf(expected, sizeof expected, XDM::XdmCatalogList[188], 3, 6, "treatment");
    EXPECT_EQ(m_reply, expected);
    EXPECT_EQ(played(vacant), "0/0 1/0 2/7 ");
    EXPECT_EQ(played(barred), "none");
    const std::string added = logged().substr(before);
    EXPECT_NE(added.find("Downloaded only 3 of 6 treatment objects to shared memory"), std::string::npos) << added;
}
} // namespace
} // namespace intercepttest

namespace intercepttest
{
namespace
{
// A row count that cannot be taken answers the database server's code of a
// failed count (1026): the intercept's reference walk (the counters before
// it keep their values), its query form and the treatment count command.
TEST_P(XdmInterceptModelTest, ACountThatCannotBeTakenAnswersTheDatabaseCode)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Used", 0, true))), kOk) << m_reply;
    const int32_t id = interceptId("Used");
    sql("insert into E164_CODE_T(CODE_ID, CODE, DEST_TYPE, DEST_ID) values(1, '55', 15, " + std::to_string(id) + ")");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    // Lives outside the cases so that it can be looked at after the failed walk. It shows how far
    // the walk came before the count that failed.
    XdmInterceptRef_t counts;
    struct sCase
    {
        const char* m_what;
        const char* m_table;
        std::function<XdmCatalogEnum()> m_run;
        const char* m_reply;
    };
    // The failure is provoked by dropping a table that the count needs. NTM_TGRP_CTRL_T lies in
    // the middle of the reference walk, so there are counters both before and behind it.
    const sCase cases[] = {
        {"intercept references", "NTM_TGRP_CTRL_T",
         [&] {
             XDM::XdmIntercept model;
             return model.countReferences(m_platform, m_database, id, counts);
         },
         nullptr},
        {"treatment count", "TREATMENT_T",
         [&] {
             XdmCount_t c;
             std::snprintf(c.m_restrictionName, sizeof c.m_restrictionName, "%s", "Used");
             return run<XDM::XdmTreatment>(XDM_COMMAND_COUNT, imageOf(c));
         },
         XDM::XdmCatalogList[62]},
        {"intercept references of a query", "TREATMENT_T",
         [&] {
             XDM::XdmIntercept model;
             // A walk for a query also counts the treatments, and the command type selects this
             // form. It is set by hand because the model is called directly here.
             model.setCommandType(XDM_COMMAND_QUERY);
             return model.countReferences(m_platform, m_database, id, counts);
         },
         nullptr},
    };
    for (const sCase& c : cases)
    {
        // A dropped table stays away for the cases that follow. TREATMENT_T is named by two of
        // them, so the statement has to accept that it is gone already.
        sql(std::string("drop table if exists ") + c.m_table);
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk) << c.m_what;
        EXPECT_EQ(c.m_run(), XDM_CAT_NOT_FOUND) << c.m_what;
        m_database.commit(m_platform, XDM_CAT_FAILURE);
        if (c.m_reply != nullptr)
            EXPECT_EQ(m_reply, c.m_reply) << c.m_what;
        if (std::strcmp(c.m_table, "NTM_TGRP_CTRL_T") == 0)
        {
            // The DN codes are counted before the dropped table and keep their 1. The fault
            // handlings come behind it and were not reached, so their counter is still 0.
            EXPECT_EQ(counts.m_dnCodeRefs, 1);
            EXPECT_EQ(counts.m_faultHandlingRefs, 0);
        }
    }
}

// The reply of a refused removal names the referring kinds in a fixed
// order: treatments first, then the numbers routed to the intercept, the
// intercepts using it as default before fault handlings. A catalogue whose
// reference texts show their arguments makes the list visible.
TEST_P(XdmInterceptModelTest, ARefusedRemovalNamesTheReferringKindsInOrder)
{
    const std::string shown = m_node.dir() + "/catalogue";
    {
        // Copies the catalogue without the two reference texts and then adds own versions that
        // show both arguments with a bar between them. The block closes both files at its end, so
        // the new one is complete before it is read.
        std::ifstream in(std::string(XDM_CATALOG_DIR) + "/" + XDM::XdmCatalogFile);
        std::ofstream out(shown);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("1056\t", 0) != 0 && line.rfind("1057\t", 0) != 0)
                out << line << "\n";
        out << "1056\t%s|%s\n1057\t%s|%s\n";
    }
    // The shipped catalogue comes back however the test ends.
    struct sShipped
    {
        // Runs when the test function is left, also through a failed ASSERT. The catalogue list is
        // shared by the whole program, and later tests would otherwise compare their replies with
        // the changed texts.
        ~sShipped()
        {
            EXPECT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        }
    } shipped;
    ASSERT_TRUE(XDM::XdmCatalogList.read(m_node.dir().c_str(), "catalogue", XDM::XdmCatalogEntries));
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Used", 0, true))), kOk) << m_reply;
    const int32_t id = interceptId("Used");
    const std::string key = std::to_string(id);
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Used", 0, false, {tone(1)}))), kOk)
        << m_reply;
    // The rows are put in with the fault handling first and the DN code last. The reply lists them
    // differently, so its order comes from the model and not from the order of insertion.
    sql("insert into IN_FAULT_HANDLING_T(INTERCEPT_ID) values(" + key + ")");
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(" + std::to_string(id + 1) + ", 'Other', " +
        key + ")");
    sql("insert into E164_CODE_T(CODE_ID, CODE, DEST_TYPE, DEST_ID) values(1, '55', 15, " + key + ")");
    ASSERT_EQ(m_database.commit(m_platform, kOk), kOk);
    EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("Used", true))), cat(832));
    // The part before the bar is the kind of object that was to be removed, the rest is the list
    // of what refers to it. The tone of the intercept itself counts as a reference too.
    EXPECT_EQ(m_reply, "intercept|treatment, E164 DN code, intercept, AIN fault handling");
}

// Each kind of row that routes to an intercept is counted as a reference,
// and any of them keeps the intercept from being removed.
TEST_P(XdmInterceptModelTest, EveryReferrerKindBlocksRemoval)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Used", 0, true))), kOk) << m_reply;
    const int32_t id = interceptId("Used");
    const std::string key = std::to_string(id);
    struct sCase
    {
        const char* m_kind;
        std::string m_insert;
        std::string m_delete;
        // Points to the counter that must rise for this kind. The loop can so check the right
        // member of the result without a branch for each case.
        int32_t XdmInterceptRef_t::*m_counter;
    };
    // Each case has the statement that makes one referring row and the one that takes it away. The
    // destination types differ on purpose of reach: DN codes use 16, home DNs 13 and the others
    // 15, and each of them is counted as leading to the intercept.
    const sCase cases[] = {
        {"DN code", "insert into E164_CODE_T(CODE_ID, CODE, DEST_TYPE, DEST_ID) values(1, '55', 16, " + key + ")",
         "delete from E164_CODE_T", &XdmInterceptRef_t::m_dnCodeRefs},
        {"home DN", "insert into E164_DN_T(CODE_ID, CODE, DEST_TYPE, DEST_ID) values(1, '5550', 13, " + key + ")",
         "delete from E164_DN_T", &XdmInterceptRef_t::m_homeDnRefs},
        {"prefix", "insert into PREFIX_ACCESS_CODE_T(PAC_ID, PAC_DIGITS, PAC_DEST_TYPE, PAC_DEST_ID) values(1, '7', 15, " +
                       key + ")",
         "delete from PREFIX_ACCESS_CODE_T", &XdmInterceptRef_t::m_prefixRefs},
        {"location extension",
         "insert into PNP_LOCATION_EXTENSION_T(EXT_ID, EXT_PREFIX, EXT_DEST_TYPE, EXT_DEST_ID) values(1, '4', 15, " +
             key + ")",
         "delete from PNP_LOCATION_EXTENSION_T", &XdmInterceptRef_t::m_locationExtensionRefs},
        {"trunk group control", "insert into NTM_TGRP_CTRL_T(UNIQUE_INDEX, INTERCEPT_ID) values(1, " + key + ")",
         "delete from NTM_TGRP_CTRL_T", &XdmInterceptRef_t::m_trunkGroupControlRefs},
        {"fault handling", "insert into IN_FAULT_HANDLING_T(INTERCEPT_ID) values(" + key + ")",
         "delete from IN_FAULT_HANDLING_T", &XdmInterceptRef_t::m_faultHandlingRefs},
        {"code process",
         "insert into CODE_PROCESSING_T(CODE_PROCESSING_INDEX, NAME, DEST_TYPE, DEST_ID) values(1, 'cp', 15, " + key +
             ")",
         "delete from CODE_PROCESSING_T", &XdmInterceptRef_t::m_codeProcessRefs},
        {"domain code",
         "insert into DOMAIN_CODE_T(DOC_ID, DOC_SIPURI, DOC_DEST_TYPE, DOC_DEST_ID) values(1, 'sip:a@b', 15, " + key +
             ")",
         "delete from DOMAIN_CODE_T", &XdmInterceptRef_t::m_domainCodeRefs},
        {"default of another intercept",
         "insert into INTERCEPT_T(INT_ID, INT_NAME, INT_DEFAULT) values(" + std::to_string(id + 1) + ", 'Other', " +
             key + ")",
         "delete from INTERCEPT_T where INT_NAME = 'Other'", &XdmInterceptRef_t::m_defaultInterceptRefs},
    };
    // One reference exists at a time, because a case deletes its row before the next begins. A
    // refusal can so be put down to the kind under test.
    for (const sCase& c : cases)
    {
        sql(c.m_insert);
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk) << c.m_kind;
        XDM::XdmIntercept counter;
        XdmInterceptRef_t counts;
        ASSERT_EQ(counter.countReferences(m_platform, m_database, id, counts), kOk) << c.m_kind;
        EXPECT_EQ(counts.*c.m_counter, 1) << c.m_kind;
        EXPECT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("Used", true))), cat(832)) << c.m_kind;
        // The refusal names the intercept and the kind that refers to it.
        EXPECT_EQ(m_reply.rfind("intercept cannot be removed: referred to by ", 0), 0u) << c.m_kind << ": " << m_reply;
        EXPECT_TRUE(xdmIsCatalogText(m_reply, 1057)) << m_reply;
        // The intercept must still be there under the same id, as the rows of the remaining cases
        // were written with that id.
        EXPECT_EQ(interceptId("Used"), id) << c.m_kind;
        sql(c.m_delete);
        ASSERT_EQ(m_database.commit(m_platform, kOk), kOk) << c.m_kind;
    }
    // With the last reference deleted the same removal succeeds. This shows that the refusals came
    // from the rows and not from the intercept itself.
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_REMOVE, imageOf(removal("Used", true))), kOk) << m_reply;
    EXPECT_EQ(count("select count(*) from INTERCEPT_T where INT_NAME = 'Used'"), 0);
}
} // namespace
} // namespace intercepttest

namespace intercepttest
{
namespace
{
// A create whose treatment objects cannot be made is refused with 3 and
// traced with the treatment keyword; the same record parses once memory is
// there.
TEST_P(XdmInterceptModelTest, ACreateWithoutMemoryForItsTreatmentsAnswersThree)
{
    // The record is turned into its image before the fault is set, as building it needs memory.
    // The reason 5 is not stored, which does not matter, since the image is parsed and no command
    // is run.
    const std::vector<unsigned char> image = imageOf(*intercept("Vacant", 0, false, {tone(1), release(2, 5)}));
    XDM::XdmIntercept refused;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    XdmCatalogEnum r = XDM_CAT_SUCCESS;
    {
        const cXdmNothrowFault noMemory;
        // The fault covers this call and ends with the block. The capture and the strings below
        // can allocate again.
        r = refused.parseCreate(image.data(), static_cast<int32_t>(image.size()));
    }
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(r, cat(3));
    // The list stays empty after the failure, so a caller does not find some of the treatments in
    // it.
    EXPECT_EQ(refused.treatmentCount(), 0);
    EXPECT_NE(traced.find("XdmIntercept::parseCreate"), std::string::npos) << traced;
    EXPECT_TRUE(xdmTracedCatalog(traced, 1066)) << traced;
    // The same bytes now parse with 2 treatments. The refusal was therefore due to the memory and
    // not to the record.
    XDM::XdmIntercept parsed;
    ASSERT_EQ(parsed.parseCreate(image.data(), static_cast<int32_t>(image.size())), kOk);
    EXPECT_EQ(parsed.treatmentCount(), 2);
}
// Each refusal of the rules answers its result with its own catalogue text.
TEST_P(XdmInterceptModelTest, RefusalsAnswerTheirResultAndCatalogueText)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, true))), kOk) << m_reply;
    auto cycle = intercept("Busy", 0, false, {tone(1)});
    cycle->m_intercept.m_cycle = 0;
    auto interval = intercept("Busy", 0, false, {tone(1)});
    interval->m_intercept.m_interval = -1;
    auto four = intercept("Busy", 0, false, {tone(1), tone(2), tone(3)});
    four->m_count = 4;
    // Has a valid cycle but neither name nor id, so the modify fails for the lack of a key and for
    // nothing else.
    XdmIntercept_t unnamed;
    unnamed.m_cycle = 1;
    XdmIntercept_t badNewName;
    std::strcpy(badNewName.m_intercept.m_name, "Busy");
    // A comma is not allowed in a name. The name of the intercept itself is valid, so the result
    // 1070 belongs to the new name.
    std::strcpy(badNewName.m_newName, "no,commas");
    badNewName.m_cycle = 1;
    struct sCase
    {
        const char* m_what;
        XdmCommandCategoryEnum m_command;
        std::vector<unsigned char> m_image;
        XdmCatalogEnum m_result;
        int m_catalog;
        const char* m_argument;  // a text the reply must hold, or null
    };
    // The same result can have several causes: 32 stands for a bad name, for no treatments and for
    // too many. Hence each case also gives the number of its catalogue text and, where the text
    // has one, an argument that must appear in it. For four treatments this is the limit 3.
    const sCase cases[] = {
        {"abstract with a bad name", XDM_COMMAND_CREATE, imageOf(*intercept("a,b", 0, true)), cat(32), 1071, nullptr},
        {"concrete, unknown", XDM_COMMAND_CREATE, imageOf(*intercept("Nobody", 0, false, {tone(1)})), cat(828), 1027,
         "Nobody"},
        {"cycle 0", XDM_COMMAND_CREATE, imageOf(*cycle), cat(34), 850, "Busy"},
        {"interval -1", XDM_COMMAND_CREATE, imageOf(*interval), cat(34), 849, "-1"},
        {"no treatment", XDM_COMMAND_CREATE, imageOf(*intercept("Busy", 0, false)), cat(32), 846, nullptr},
        {"four treatments", XDM_COMMAND_CREATE, imageOf(*four), cat(32), 847, "3"},
        {"modify without name or id", XDM_COMMAND_MODIFY, imageOf(unnamed), cat(32), 1071, nullptr},
        {"modify to a bad new name", XDM_COMMAND_MODIFY, imageOf(badNewName), cat(1070), 1070, "no,commas"},
        {"remove without name or id", XDM_COMMAND_REMOVE, imageOf(removal("", true)), cat(32), 1071, nullptr},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmIntercept>(c.m_command, c.m_image), c.m_result) << c.m_what;
        EXPECT_TRUE(xdmIsCatalogText(m_reply, c.m_catalog)) << c.m_what << ": " << m_reply;
        if (c.m_argument != nullptr)
            EXPECT_NE(m_reply.find(c.m_argument), std::string::npos) << c.m_what << ": " << m_reply;
    }
    // "Busy" went through all of the refused commands and is still abstract under its old name.
    EXPECT_EQ(count("select INT_TREATMENTS from INTERCEPT_T where INT_NAME = 'Busy'"), 0);
}

// A modify gives only what it changes: a cycle below 1, an interval below 0
// and a default relation "as stored" are loaded from the intercept's row.
TEST_P(XdmInterceptModelTest, AModifyTakesWhatItLeavesOutFromTheStoredIntercept)
{
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("Fallback", 0, true))), kOk) << m_reply;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*intercept("User", 0, true))), kOk) << m_reply;
    auto fallback = intercept("Fallback", 0, false, {tone(1)});
    fallback->m_intercept.m_cycle = 2;
    fallback->m_intercept.m_interval = 5;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*fallback)), kOk) << m_reply;
    auto user = intercept("User", 0, false, {tone(1)});
    user->m_intercept.m_cycle = 4;
    ASSERT_EQ(run<XDM::XdmIntercept>(XDM_COMMAND_CREATE, imageOf(*user)), kOk) << m_reply;
    // Calls a modify by name with the values given. The default id is set to 0, so the default can
    // be named by its name alone. The mark takes 0 for no default, 1 for one that may serve as
    // default and 2 for the relation as stored.
    auto modify = [&](const char* name, int32_t cycle, int32_t interval, int16_t mayBeDefault, const char* defaultName) {
        XdmIntercept_t m;
        std::strcpy(m.m_intercept.m_name, name);
        m.m_cycle = cycle;
        m.m_interval = interval;
        m.m_isDefault = mayBeDefault;
        m.m_defaultId = 0;
        std::strcpy(m.m_defaultName, defaultName);
        return run<XDM::XdmIntercept>(XDM_COMMAND_MODIFY, imageOf(m));
    };
    auto stored = [&](const char* column, const char* name) {
        return count(std::string("select ") + column + " from INTERCEPT_T where INT_NAME = '" + name + "'");
    };
    // May serve as default, with no default name: the relation becomes -1.
    ASSERT_EQ(modify("Fallback", 0, -1, 1, ""), kOk) << m_reply;
    // The modify gave 0 as cycle and -1 as interval, both below what is allowed. They count as
    // left out, and the row keeps the 2 and 5 of its create.
    EXPECT_EQ(stored("INT_CYCLE", "Fallback"), 2);
    EXPECT_EQ(stored("INT_INTERVAL", "Fallback"), 5);
    EXPECT_EQ(stored("INT_DEFAULT", "Fallback"), -1);
    // "As stored" keeps it; a new cycle is taken as given.
    ASSERT_EQ(modify("Fallback", 3, -1, 2, ""), kOk) << m_reply;
    // The cycle changes from 2 to 3 as asked. The default relation of -1 stays, although the
    // record said nothing about it but 2.
    EXPECT_EQ(stored("INT_CYCLE", "Fallback"), 3);
    EXPECT_EQ(stored("INT_DEFAULT", "Fallback"), -1);
    // A default by name, then kept "as stored" through a later modify.
    ASSERT_EQ(modify("User", 0, -1, 2, "Fallback"), kOk) << m_reply;
    // The mark was 2 here as well, but a default name was given with it. The name wins over the
    // stored relation, which was none.
    EXPECT_EQ(stored("INT_DEFAULT", "User"), interceptId("Fallback"));
    ASSERT_EQ(modify("User", 6, -1, 2, ""), kOk) << m_reply;
    EXPECT_EQ(stored("INT_CYCLE", "User"), 6);
    EXPECT_EQ(stored("INT_DEFAULT", "User"), interceptId("Fallback"));
    // A default name that names no intercept is refused; nothing changes.
    EXPECT_EQ(modify("User", 7, -1, 2, "Nobody"), cat(828));
    EXPECT_TRUE(xdmIsCatalogText(m_reply, 1027)) << m_reply;
    // The refused modify also asked for a cycle of 7. The stored 6 shows that the default is
    // checked before anything is written.
    EXPECT_EQ(stored("INT_CYCLE", "User"), 6);
    // No default at all.
    ASSERT_EQ(modify("User", 0, -1, 0, ""), kOk) << m_reply;
    // The mark 0 clears the relation to "Fallback", whereas 2 kept it two modifies before. The
    // cycle was left out again and stays 6.
    EXPECT_EQ(stored("INT_DEFAULT", "User"), 0);
    EXPECT_EQ(stored("INT_CYCLE", "User"), 6);
}
} // namespace
} // namespace intercepttest
