// SIP reasons provisioned by commands over a node database: the ranges of
// each type, the keying of Q.850 and SIP reasons by their cause, modify
// keeping what it does not give, treatments that keep a reason, texts
// stored as given, and the "next" query across types.
#include "XdmRoutingFixture.h"
#include "XdmSipReason.h"
#include "XdmSipReasonModel.h"
#include "XdmTracing.h"

#include <cstring>
#include <string>

using namespace routingtest;

namespace sipreasontest
{
XdmCatalogEnum cat(int n) { return static_cast<XdmCatalogEnum>(n); }

class XdmSipReasonModelTest : public cRoutingTest
{
protected:
    static XdmSipReason_t reason(int32_t id, int16_t type, int32_t cause, const char* text = "Busy",
                                 int32_t secondary = 0, const char* secondaryText = "")
    {
        XdmSipReason_t r;
        r.set(id, type, cause, text, secondary, secondaryText, 0);
        return r;
    }
    XdmCatalogEnum create(const XdmSipReason_t& r) { return run<XDM::XdmSipReason>(XDM_COMMAND_CREATE, imageOf(r)); }
};
DAL_ON_BOTH_ENGINES(XdmSipReasonModelTest);

TEST_P(XdmSipReasonModelTest, RangesByType)
{
    struct sCase
    {
        const char* m_what;
        XdmSipReason_t m_record;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {
        {"Q.850 cause 16 keys the reason", reason(0, 1, 16), XDM_CAT_SUCCESS},
        {"Q.850 cause 128", reason(0, 1, 128), cat(951)},
        {"Q.850 cause 0", reason(0, 1, 0), cat(951)},
        {"Q.850 with a negative id: the id is checked as given", reason(-3, 1, 17), cat(952)},
        {"SIP 200", reason(0, 2, 200), cat(951)},
        {"SIP 700", reason(0, 2, 700), cat(951)},
        {"SIP 486", reason(0, 2, 486), XDM_CAT_SUCCESS},
        {"predefined 999", reason(999, 3, 486), cat(952)},
        {"predefined 1000", reason(1000, 3, 486), XDM_CAT_SUCCESS},
        {"user-defined 1999", reason(1999, 4, 486), cat(952)},
        {"user-defined 2000", reason(2000, 4, 486), XDM_CAT_SUCCESS},
        {"undefined type", reason(5, 0, 486), cat(950)},
        {"type 5", reason(5, 5, 486), cat(950)},
        {"secondary 0 with a text", reason(2001, 4, 486, "Busy", 0, "why"), cat(954)},
        {"secondary -1", reason(2001, 4, 486, "Busy", -1), cat(955)},
        {"same cause again", reason(0, 1, 16), cat(953)},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(create(c.m_record), c.m_result) << c.m_what;
    EXPECT_EQ(count("select count(*) from SIP_REASON_T"), 4);
    EXPECT_EQ(count("select count(*) from SIP_REASON_T where REASON_ID = 16 and REASON_TYPE = 1"), 1);
    EXPECT_EQ(count("select count(*) from SIP_REASON_T where REASON_ID = 486 and REASON_TYPE = 2"), 1);
}

TEST_P(XdmSipReasonModelTest, ModifyRemoveAndQueries)
{
    ASSERT_EQ(create(reason(2000, 4, 486, "it's busy", 17, "user busy")), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from SIP_REASON_T where PRIMARY_TEXT = 'it''s busy'"), 1);
    // "_" and -1 keep the stored text and secondary cause.
    ASSERT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_MODIFY, imageOf(reason(2000, 0, 480, "_", -1, "_"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(count("select count(*) from SIP_REASON_T where REASON_ID = 2000 and PRIMARY_CAUSE = 480 and"
                    " PRIMARY_TEXT = 'it''s busy' and SECONDARY_CAUSE = 17 and SECONDARY_TEXT = 'user busy'"),
              1);
    EXPECT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_MODIFY, imageOf(reason(2000, 0, 800, "_", -1, "_"))), cat(951));
    EXPECT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_MODIFY, imageOf(reason(2500, 0, 480))), cat(949));

    ASSERT_EQ(create(reason(0, 1, 16)), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(create(reason(0, 1, 17)), XDM_CAT_SUCCESS) << m_reply;
    // "Next" after the last Q.850 reason goes on with the following type.
    XdmQuerySipReason_t next;
    next.m_queryType = 2;
    next.m_reasonId = 17;
    next.m_type = 1;
    XDM::XdmSipReason model;
    const std::vector<unsigned char> image = imageOf(next);
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS);
    ASSERT_EQ(model.sizeQuery(), 1);
    EXPECT_EQ(static_cast<XdmSipReason_t*>(model.firstQuery())->m_reasonId, 2000);

    // Counts: by the fields given, or a "next" count of the reasons after
    // the id, whose reply says where it stands.
    const auto counted = [&](int32_t queryType, int32_t id, int16_t type, XdmCount_t& reply) {
        XdmCount_t c;
        c.m_restrictionValue = type;
        c.m_altValue[0] = queryType;
        c.m_altValue[1] = id;
        const std::vector<unsigned char> bytes = imageOf(c);
        XDM::XdmSipReason m;
        EXPECT_EQ(m.parseCount(bytes.data(), static_cast<int32_t>(bytes.size())), XDM_CAT_SUCCESS);
        int32_t n = -1;
        EXPECT_EQ(m.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
        m.countUpdate(m_platform, reply);
        return n;
    };
    XdmCount_t reply;
    EXPECT_EQ(counted(0, 16, 0, reply), 1);
    EXPECT_EQ(counted(2, 16, 0, reply), 2);
    EXPECT_EQ(reply.m_restrictionValue, 16);
    EXPECT_EQ(counted(2, 0, 1, reply), 2);
    EXPECT_EQ(reply.m_objectType, 1);
    // Nothing given counts the reasons with an id, as the query lists them:
    // the unassigned entry 0 is not one of them.
    sql("insert into SIP_REASON_T(REASON_ID, REASON_TYPE, PRIMARY_CAUSE) values(0, 0, 480)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(counted(0, 0, 0, reply), 3);
    sql("delete from SIP_REASON_T where REASON_ID = 0");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);

    // A treatment keeps its reason.
    sql("insert into TREATMENT_T(TRT_ID, TRT_NAME, TRT_ORDER, TRT_INTERCEPT, TRT_TYPE, TRT_REASON_ID) values(1, 't',"
        " 1, 5, 2, 16)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_REMOVE, imageOf(reason(16, 0, 0))), cat(591));
    ASSERT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_REMOVE, imageOf(reason(17, 0, 0))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from SIP_REASON_T"), 2);
    EXPECT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_REMOVE, imageOf(reason(17, 0, 0))), cat(949));
    std::vector<unsigned char> wrong = imageOf(reason(18, 1, 18));
    wrong.pop_back();
    EXPECT_EQ(run<XDM::XdmSipReason>(XDM_COMMAND_CREATE, wrong), XDM_CAT_BAD_RECORD_SIZE);
}
// A query answers records made from the stored rows: every column in its
// field, the default-entry flag only from IS_DEFAULT, and never in an image.
TEST_P(XdmSipReasonModelTest, AQueryAnswersTheStoredRowWithItsDefaultFlag)
{
    ASSERT_EQ(create(reason(2000, 4, 486, "it's busy", 17, "user busy")), XDM_CAT_SUCCESS) << m_reply;
    sql("update SIP_REASON_T set IS_DEFAULT = 5 where REASON_ID = 2000");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmQuerySipReason_t query;
    query.set(1, 2000, 0, 0, 0);
    XDM::XdmSipReason model;
    const std::vector<unsigned char> image = imageOf(query);
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS);
    ASSERT_EQ(model.sizeQuery(), 1);
    const auto* found = static_cast<XdmSipReason_t*>(model.firstQuery());
    EXPECT_EQ(found->m_reasonId, 2000);
    EXPECT_EQ(found->m_type, 4);
    EXPECT_EQ(found->m_primaryCauseId, 486);
    EXPECT_STREQ(found->m_primaryCause, "it's busy");
    EXPECT_EQ(found->m_secondaryCauseId, 17);
    EXPECT_STREQ(found->m_secondaryCause, "user busy");
    EXPECT_TRUE(found->m_isDefault);
    const std::vector<unsigned char> sent = imageOf(*found);
    EXPECT_EQ(sent[164], 0);
    XdmSipReason_t received;
    ASSERT_TRUE(received.set(sent.data(), static_cast<int>(sent.size())));
    EXPECT_FALSE(received.m_isDefault);
    EXPECT_STREQ(received.m_secondaryCause, "user busy");
}

// A modify runs the create rules with defaults allowed: a refusal is the
// rules' own, traced by that step (not by the modify around it).
TEST_P(XdmSipReasonModelTest, AModifyRefusedByTheRulesIsTracedByTheRules)
{
    ASSERT_EQ(create(reason(2000, 4, 486)), XDM_CAT_SUCCESS) << m_reply;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum result = run<XDM::XdmSipReason>(XDM_COMMAND_MODIFY, imageOf(reason(2000, 0, 800, "_", -1, "_")));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(result, cat(951));
    EXPECT_NE(traced.find("XdmSipReason::validateCreate:"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("XdmSipReason::modify:"), std::string::npos) << traced;
}

// The treatment count of a reason that cannot be taken answers the
// database server's code of a failed count; a query counts nothing.
TEST_P(XdmSipReasonModelTest, AReferenceCountThatCannotBeTakenAnswersTheDatabaseCode)
{
    XdmSipReason_t record = reason(16, 1, 16);
    XdmSipReasonRef_t counts;
    sql("drop table if exists TREATMENT_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XDM::XdmSipReason model;
    model.setCommandType(XDM_COMMAND_REMOVE);
    EXPECT_EQ(model.countReferences(m_platform, m_database, &record, &counts), XDM_CAT_NOT_FOUND);
    m_database.commit(m_platform, XDM_CAT_FAILURE);
    model.setCommandType(XDM_COMMAND_QUERY);
    EXPECT_EQ(model.countReferences(m_platform, m_database, &record, &counts), XDM_CAT_SUCCESS);
    EXPECT_EQ(model.countReferences(m_platform, m_database, &record, nullptr), cat(3));
}
} // namespace sipreasontest
