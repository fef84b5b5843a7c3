// Lawful-intercept targets by command over a node database and the real
// translation file: the field rules, the row and translation row of create
// and remove, queries, and that no target datum (case id, digits, channel
// addresses) reaches a trace line or a reply text, every level on.
#include "XdmRoutingFixture.h"
#include "XdmSormIntercept.h"
#include "XdmSormInterceptModel.h"
#include "XdmTracing.h"

#include <cstring>
#include <string>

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

TEST_F(XdmSormInterceptModelTest, RulesRowsAndTranslationRows)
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

    XdmSormInterceptId_t key;
    std::strcpy(key.m_caseId, "CASE-7781");
    ASSERT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_REMOVE, imageOf(key)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(translated("4930123456"));
    EXPECT_EQ(run<XDM::XdmSormIntercept>(XDM_COMMAND_REMOVE, imageOf(key)), cat(1212));
    EXPECT_EQ(count("select count(*) from LI_DATA_T"), 1);
}

TEST_F(XdmSormInterceptModelTest, NoTargetDatumInTracesOrReplies)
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
