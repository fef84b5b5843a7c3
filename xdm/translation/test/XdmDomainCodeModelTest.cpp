// Domain codes provisioned by commands over a node database and the real
// translation file: codes are kept as given (IPv6 hosts in brackets) and
// matched without regard to case, the translation row holds the code in
// lower case; refused commands write nothing; a partner's copy changes only
// the translation data.
#include "XdmConvert.h"
#include "XdmDomainCode.h"
#include "XdmDomainCodeModel.h"
#include "XdmPropagateCodes.h"
#include "XdmRoutingFixture.h"
#include "XlaServiceTbl.h"

#include <cstring>
#include <functional>
#include <string>

using namespace routingtest;

namespace domaincodes
{
namespace
{
constexpr int32_t kPlan = 1;
XdmCatalogEnum cat(int n) { return static_cast<XdmCatalogEnum>(n); }

class XdmDomainCodeModelTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto list = routeList("toTrunk", {{1, 301, 0, ""}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*list)), XDM_CAT_SUCCESS) << m_reply;
    }
    // A code to the generic destination, off-net prefix, no redirect.
    static XdmDomainCode_t code(const char* text)
    {
        XdmDomainCode_t c;
        std::snprintf(c.m_code, sizeof c.m_code, "%s", text);
        c.m_numberPlanId = kPlan;
        c.m_cosNumber = -1;
        c.m_raGroup = -1;
        c.m_prefixType = static_cast<int16_t>(GuiPrefixType(19));
        c.m_redirectType = static_cast<int16_t>(GuiDestinationType(-1));
        c.m_trafficType = static_cast<int16_t>(GuiTrafficType(-1));
        c.m_destinationType = static_cast<int16_t>(GuiDestinationType(3));
        std::snprintf(c.m_destinationName, sizeof c.m_destinationName, "toTrunk");
        return c;
    }
    static XdmDomainCodeId_t key(const char* text)
    {
        XdmDomainCodeId_t k;
        std::snprintf(k.m_code, sizeof k.m_code, "%s", text);
        k.m_numberPlanId = kPlan;
        k.m_cosNumber = -1;
        k.m_raGroup = -1;
        return k;
    }
    // The translation row of the lower-case code, or null.
    static bool translated(const char* lower, XLA::XlaTblDomainCode& row)
    {
        row = XLA::XlaTblDomainCode{};
        row.m_npid = kPlan;
        std::snprintf(row.m_code, sizeof row.m_code, "%s", lower);
        return XLA::XlaDomainCodeTblModifier::getDomainCode(row) == 0;
    }
    int32_t rows() { return count("select count(*) from DOMAIN_CODE_T"); }
};
DAL_ON_BOTH_ENGINES(XdmDomainCodeModelTest);

// A partner copy of a domain code change is traced as passed on (catalogue
// 1126) only when its broadcast went, not when no partner took it.
TEST_P(XdmDomainCodeModelTest, DomainCodePartnerCopyIsTracedAsPassedOnOnlyWhenTheBroadcastWent)
{
    for (const bool held : {true, false})
    {
        XdmCatalogEnum result = XDM_CAT_FAILURE;
        const std::string traced = tracedOnTwoNodes(held, [&] {
            result = run<XDM::XdmDomainCode>(XDM_COMMAND_CREATE,
                                             imageOf(code(held ? "Carol@2001:db8::3" : "Dave@2001:db8::4")));
        });
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << (held ? "held: " : "not taken: ") << m_reply;
        EXPECT_EQ(tracedAsPassedOn(traced), held) << traced;
    }
}

TEST_P(XdmDomainCodeModelTest, CodesAreKeptAsGivenAndTranslatedInLowerCase)
{
    ASSERT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_CREATE, imageOf(code("Alice@2001:db8::1"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(count("select count(*) from DOMAIN_CODE_T where DOC_SIPURI = 'Alice@[2001:db8::1]'"), 1);
    XLA::XlaTblDomainCode row;
    ASSERT_TRUE(translated("alice@[2001:db8::1]", row));
    EXPECT_EQ(row.m_destType, 3);
    EXPECT_EQ(row.m_prefixType, 19);
    // The same code in other letters is the same domain code.
    EXPECT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_CREATE, imageOf(code("ALICE@[2001:DB8::1]"))), cat(1032));
    EXPECT_EQ(rows(), 1);
    // A quote is a character like any other.
    ASSERT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_CREATE, imageOf(code("o'brien@example.com"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(count("select count(*) from DOMAIN_CODE_T where DOC_SIPURI = 'o''brien@example.com'"), 1);
    EXPECT_TRUE(translated("o'brien@example.com", row));

    // Modify: the attributes change, the key stays.
    XdmDomainCode_t change = code("alice@[2001:db8::1]");
    change.m_trafficType = static_cast<int16_t>(GuiTrafficType(7));
    ASSERT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select DOC_TRAFFIC_TYPE from DOMAIN_CODE_T where DOC_SIPURI = 'Alice@[2001:db8::1]'"), 7);
    ASSERT_TRUE(translated("alice@[2001:db8::1]", row));
    EXPECT_EQ(row.m_trafficType, 7);

    // Query by pattern, case ignored.
    XdmQueryDomainCode_t q;
    std::snprintf(q.m_code, sizeof q.m_code, "%%EXAMPLE%%");
    q.m_numberPlanId = kPlan;
    XDM::XdmDomainCode model;
    const std::vector<unsigned char> image = imageOf(q);
    ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS);
    ASSERT_EQ(model.sizeQuery(), 1);
    const auto* found = static_cast<XdmDomainCode_t*>(model.firstQuery());
    EXPECT_STREQ(found->m_code, "o'brien@example.com");
    EXPECT_STREQ(found->m_destinationName, "toTrunk");
    // Every code, or one row for query types 1 to 3.
    for (const int16_t type : {0, 1, 3})
    {
        XdmQueryDomainCode_t all;
        all.m_queryType = type;
        std::snprintf(all.m_code, sizeof all.m_code, "%%");
        all.m_numberPlanId = kPlan;
        XDM::XdmDomainCode each;
        const std::vector<unsigned char> bytes = imageOf(all);
        ASSERT_EQ(each.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, bytes.data(),
                                      static_cast<int32_t>(bytes.size()), XDM_COMMAND_QUERY),
                  XDM_CAT_SUCCESS);
        EXPECT_EQ(each.sizeQuery(), type == 0 ? 2 : 1) << type;
    }

    // Remove by key in other letters; again: not found.
    ASSERT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_REMOVE, imageOf(key("ALICE@[2001:db8::1]"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_FALSE(translated("alice@[2001:db8::1]", row));
    EXPECT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_REMOVE, imageOf(key("alice@[2001:db8::1]"))), XDM_CAT_NOT_FOUND);
    EXPECT_EQ(rows(), 1);
}

TEST_P(XdmDomainCodeModelTest, RefusedCodesWriteNothing)
{
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmDomainCode_t&)> m_change;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {
        {"129 characters", [](XdmDomainCode_t& c) { std::snprintf(c.m_code, sizeof c.m_code, "%s",
                                                                   (std::string(120, 'a') + "@host.com").c_str()); },
         cat(1264)},
        {"not a SIP URI", [](XdmDomainCode_t& c) { std::strcpy(c.m_code, "@@"); }, cat(1264)},
        {"no plan", [](XdmDomainCode_t& c) { c.m_numberPlanId = 0; }, cat(1265)},
        {"unknown plan", [](XdmDomainCode_t& c) { c.m_numberPlanId = 77; }, XDM_CAT_NOT_FOUND},
        {"prefix type", [](XdmDomainCode_t& c) { c.m_prefixType = static_cast<int16_t>(GuiPrefixType(3)); },
         cat(1266)},
        {"redirect type", [](XdmDomainCode_t& c) { c.m_redirectType = static_cast<int16_t>(GuiDestinationType(3)); },
         cat(1267)},
        {"digits without retranslate", [](XdmDomainCode_t& c) { std::strcpy(c.m_retranslateDigits, "12"); },
         cat(1268)},
        {"retranslate of a named user", [](XdmDomainCode_t& c) {
             c.m_retranslate = true;
             c.m_destinationType = static_cast<int16_t>(GuiDestinationType(-1));
         }, cat(1268)},
        {"no destination", [](XdmDomainCode_t& c) { std::memset(c.m_destinationName, 0, sizeof c.m_destinationName); },
         cat(1269)},
        {"unknown destination", [](XdmDomainCode_t& c) { std::strcpy(c.m_destinationName, "nowhere"); }, cat(1270)},
        {"traffic type", [](XdmDomainCode_t& c) { c.m_trafficType = static_cast<int16_t>(GuiTrafficType(200)); },
         cat(1271)},
        {"unknown class of service", [](XdmDomainCode_t& c) { c.m_cosNumber = 150; }, cat(786)},
    };
    for (const sCase& c : cases)
    {
        XdmDomainCode_t record = code("bob@example.com");
        c.m_change(record);
        EXPECT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_CREATE, imageOf(record)), c.m_result) << c.m_what;
        EXPECT_EQ(rows(), 0) << c.m_what;
    }
    // A numeric user may be retranslated without digits of its own.
    XdmDomainCode_t numeric = code("+4420123@example.com");
    numeric.m_retranslate = true;
    numeric.m_destinationType = static_cast<int16_t>(GuiDestinationType(-1));
    std::memset(numeric.m_destinationName, 0, sizeof numeric.m_destinationName);
    EXPECT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_CREATE, imageOf(numeric)), XDM_CAT_SUCCESS) << m_reply;
    // A record a byte short is refused before any database access.
    std::vector<unsigned char> image = imageOf(code("bob@example.com"));
    image.pop_back();
    EXPECT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_CREATE, image), XDM_CAT_BAD_RECORD_SIZE);
    // A removal without a whole key.
    XdmDomainCodeId_t partial;
    std::strcpy(partial.m_code, "bob@example.com");
    partial.m_cosNumber = -2;
    EXPECT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_REMOVE, imageOf(partial)), cat(1264));
}

TEST_P(XdmDomainCodeModelTest, PartnerCopyChangesOnlyTheTranslationData)
{
    XLA::XlaTblDomainCode row;
    row.m_npid = kPlan;
    std::strcpy(row.m_code, "carol@example.com");
    row.m_destType = 16;
    XDM::XdmPropagateDomainCode_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, row, 0);
    ASSERT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS) << m_reply;
    XLA::XlaTblDomainCode stored;
    ASSERT_TRUE(translated("carol@example.com", stored));
    EXPECT_EQ(stored.m_destType, 16);
    EXPECT_EQ(rows(), 0);
    std::vector<unsigned char> image = imageOf(copy);
    image.push_back(0);
    EXPECT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_PROPAGATE, image), XDM_CAT_BAD_RECORD_SIZE);
}

TEST_P(XdmDomainCodeModelTest, DownloadRebuildsTheTranslationRows)
{
    ASSERT_EQ(run<XDM::XdmDomainCode>(XDM_COMMAND_CREATE, imageOf(code("Dave@Example.com"))), XDM_CAT_SUCCESS)
        << m_reply;
    XLA::XlaTblDomainCode row;
    ASSERT_TRUE(translated("dave@example.com", row));
    ASSERT_EQ(XLA::XlaDomainCodeTblModifier::removeDomainCode(row), 0);
    ASSERT_FALSE(translated("dave@example.com", row));
    XDM::XdmDomainCode model;
    AucString order(0);
    m_translation.beginCommand();
    EXPECT_EQ(model.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    ASSERT_TRUE(translated("dave@example.com", row));
    EXPECT_EQ(row.m_destType, 3);
}
} // namespace
} // namespace domaincodes
