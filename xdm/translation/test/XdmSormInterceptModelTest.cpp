// Lawful-intercept targets by command over a node database and the real
// translation file: the field rules, the row and translation row of create
// and remove, queries, and that no target datum (case id, digits, channel
// addresses) reaches a trace line or a reply text, every level on.
#include "XdmPropagateCodes.h"
#include "XdmRoutingFixture.h"
#include "XdmSormIntercept.h"
#include "XdmSormInterceptModel.h"
#include "XdmTracing.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace routingtest;

namespace sormtest
{
XdmCatalogEnum cat(int n) { return static_cast<XdmCatalogEnum>(n); }

class XdmSormInterceptModelTest : public cRoutingTest
{
protected:
    static XdmSormIntercept_t target(const char* caseId = "CASE-7781", const char* digits = "4930123456",
                                     int16_t category = 2, int32_t plan = 9999)
    {
        XdmSormIntercept_t t;
        std::snprintf(t.m_caseId, sizeof t.m_caseId, "%s", caseId);
        std::snprintf(t.m_digits, sizeof t.m_digits, "%s", digits);
        std::snprintf(t.m_cdcAddress, sizeof t.m_cdcAddress, "%s", "10.9.8.7");
        std::snprintf(t.m_cccAddress, sizeof t.m_cccAddress, "%s", "10.9.8.6");
        t.m_numberPlanId = plan;
        t.m_natureOfAddress = 3;
        t.m_category = category;
        return t;
    }
    static bool translated(const char* digits)
    {
        XLA::XlaTblCaleaCode row;
        std::snprintf(row.m_digits, sizeof row.m_digits, "%s", digits);
        return XLA::XlaCaleaCodeTblModifier::getCaleaCode(row) == 0;
    }
};
DAL_ON_BOTH_ENGINES(XdmSormInterceptModelTest);

TEST_P(XdmSormInterceptModelTest, RulesRowsAndTranslationRows)
{
    struct sCase
    {
        const char* m_what;
        XdmSormIntercept_t m_record;
        XdmCatalogEnum m_result;
    };
    XdmSormIntercept_t noCdc = target();
    std::memset(noCdc.m_cdcAddress, 0, sizeof noCdc.m_cdcAddress);
    XdmSormIntercept_t badCcc = target();
    std::strcpy(badCcc.m_cccAddress, "10.9.8.6;rm");
    XdmSormIntercept_t anyCcc = target("CASE-2", "4930999", 3);
    std::strcpy(anyCcc.m_cccAddress, "");
    const sCase cases[] = {
        {"plan 1", target("C1", "4930", 2, 1), cat(1220)},
        {"category 8", target("C1", "4930", 8), cat(1218)},
        {"no CDC address", noCdc, cat(1217)},
        {"bad CCC address", badCcc, cat(1216)},
        {"no case id", target(""), cat(1215)},
        {"no digits", target("C1", ""), cat(1219)},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(c.m_record)), c.m_result) << c.m_what;
    EXPECT_EQ(count("select count(*) from LI_DATA_T"), 0);
    ASSERT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(target())), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_TRUE(translated("4930123456"));
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(target())), cat(1222));
    // Category 3 takes any CCC address.
    ASSERT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(anyCcc)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from LI_DATA_T"), 2);
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_MODIFY, imageOf(target())), cat(5));

    // Queries of one row, counts by the fields given (digits and upper-case
    // case ids are conditions too).
    const auto query = [&](int16_t type, const XdmSormIntercept_t& entry) {
        auto q = std::make_unique<XdmQuerySormIntercept_t>();
        q->m_queryType = type;
        q->m_entry = entry;
        q->m_entry.m_numberPlanId = 0;
        XDM::XdmSormIntercept model;
        const std::vector<unsigned char> image = imageOf(*q);
        EXPECT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  XDM_CAT_SUCCESS);
        return model.sizeQuery();
    };
    XdmSormIntercept_t any;
    any.m_natureOfAddress = -2;
    any.m_category = -1;
    EXPECT_EQ(query(0, any), 2);
    EXPECT_EQ(query(1, any), 1);
    const auto counted = [&](const XdmSormIntercept_t& entry) {
        XDM::XdmSormIntercept model;
        const std::vector<unsigned char> image = imageOf(entry);
        EXPECT_EQ(model.parseCreate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        int32_t n = -1;
        EXPECT_EQ(model.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
        return n;
    };
    XdmSormIntercept_t byDigits = any;
    std::strcpy(byDigits.m_digits, "4930999");
    EXPECT_EQ(counted(byDigits), 1);
    XdmSormIntercept_t byCase = any;
    std::strcpy(byCase.m_caseId, "CASE-7781");
    EXPECT_EQ(counted(byCase), 1);
    EXPECT_EQ(counted(any), 2);

    XdmSormInterceptId_t key;
    std::strcpy(key.m_caseId, "CASE-7781");
    XdmSormInterceptId_t byId;
    byId.m_sormId = count("select LI_ID from LI_DATA_T where caleaCaseId = 'CASE-7781'");
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_REMOVE, imageOf(byId)), cat(1215));
    ASSERT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_REMOVE, imageOf(key)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(translated("4930123456"));
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_REMOVE, imageOf(key)), cat(1212));
    EXPECT_EQ(count("select count(*) from LI_DATA_T"), 1);
}

// The partner's translation data follow: a create or remove on two nodes
// is sent on (here nobody takes it: the platform counts the lost copy),
// and a received row changes the translation data only.
TEST_P(XdmSormInterceptModelTest, PartnerCopies)
{
    m_platform.setNodeBreadth(2);
    m_platform.setOrigin(1);
    const int32_t errors = m_platform.getErrorCount();
    ASSERT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(target())), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(m_platform.getErrorCount(), errors + 1);
    m_platform.setNodeBreadth(1);

    XLA::XlaTblCaleaCode row;
    row.m_npid = 9999;
    std::strcpy(row.m_digits, "4940777");
    row.m_natureOfAddress = 3;
    row.m_category = 2;
    XDM::XdmPropagateSormIntercept_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, row);
    ASSERT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_TRUE(translated("4940777"));
    EXPECT_EQ(count("select count(*) from LI_DATA_T"), 1);
    copy.set(XDM_COMMAND_REMOVE, 2, row);
    ASSERT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(translated("4940777"));
    std::vector<unsigned char> wrong = imageOf(copy);
    wrong.pop_back();
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_PROPAGATE, wrong), XDM_CAT_BAD_RECORD_SIZE);
}

// A translation step that fails after the database change answers with
// its command's own reply text (keyword and the target's id, no target
// datum); a count that cannot count answers 1212 with a count of 0.
TEST_P(XdmSormInterceptModelTest, FailedStepsAnswerTheirOwnTexts)
{
    XLA::XlaTblCaleaCode row;
    row.m_npid = 9999;
    std::strcpy(row.m_digits, "4930123456");
    ASSERT_EQ(XLA::XlaCaleaCodeTblModifier::addCaleaCode(row), 0);
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(target())), cat(75));
    EXPECT_EQ(m_reply, "sorm intercept LI(1) created but the translation failed");
    ASSERT_EQ(XLA::XlaCaleaCodeTblModifier::removeCaleaCode(row), 0);
    ASSERT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(target())), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(XLA::XlaCaleaCodeTblModifier::removeCaleaCode(row), 0);
    XdmSormInterceptId_t key;
    std::strcpy(key.m_caseId, "CASE-7781");
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_REMOVE, imageOf(key)), cat(77));
    EXPECT_EQ(m_reply, "sorm intercept LI(1) removed but the translation failed");

    sql("drop table LI_DATA_T");
    XdmCount_t c;
    const std::vector<unsigned char> bytes = imageOf(c);
    XDM::XdmSormIntercept model;
    ASSERT_EQ(model.parseCount(bytes.data(), static_cast<int32_t>(bytes.size())), XDM_CAT_SUCCESS);
    int32_t n = -1;
    EXPECT_EQ(model.countList(m_platform, m_database, n), cat(1212));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(std::string(model.getReply()), "0 sorm intercept found");
}

TEST_P(XdmSormInterceptModelTest, NoTargetDatumInTracesOrReplies)
{
    const char* const secrets[] = {"CASE-7781", "4930123456", "10.9.8.7", "10.9.8.6"};
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    std::string replies;
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(target())), XDM_CAT_SUCCESS);
    replies += m_reply;
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(target())), cat(1222));
    replies += m_reply;
    XdmSormIntercept_t refused = target();
    refused.m_category = 9;
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_CREATE, imageOf(refused)), cat(1218));
    replies += m_reply;
    auto query = std::make_unique<XdmQuerySormIntercept_t>();
    query->m_entry = target();
    query->m_entry.m_numberPlanId = 0;
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_QUERY, imageOf(*query)), XDM_CAT_SUCCESS);
    replies += m_reply;
    XdmSormInterceptId_t key;
    std::strcpy(key.m_caseId, "CASE-7781");
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_REMOVE, imageOf(key)), XDM_CAT_SUCCESS);
    replies += m_reply;
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_FALSE(traced.empty());
    for (const char* secret : secrets)
    {
        EXPECT_EQ(traced.find(secret), std::string::npos) << secret;
        EXPECT_EQ(replies.find(secret), std::string::npos) << secret;
    }
}
} // namespace sormtest
