// Shared call-data utilities: language checks and conversion, supported
// languages, enumeration names, the origin record of a call, the SETUP's
// tunnelled data into a RELEASE, the switch-wide resource-management test.
#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "DalDb.h"
#include "UceCmnUtils.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestNodeDir.h"
#include "cUceRWCallContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// Checks the shared call utilities, from plain value functions to those that read the current
// call. Language lists are validated as text, converted into a fixed array and then searched
// through the global QuvMainParms. The later fixture publishes a call context through
// UceRWcontext, and its tests set signalling types, indications and a buffered SETUP there before
// calling the utility. Tests that change global parameters put them back, since later tests share
// them.
TEST(UceLanguage, ListsAndIds)
{
    EXPECT_TRUE(validLangId(0));
    EXPECT_TRUE(validLangId(192));
    EXPECT_FALSE(validLangId(193));
    EXPECT_FALSE(validLangId(-1));

    struct sCase
    {
        std::string text;
        bool valid;
    };
    std::string twentyOne;
    for (int i = 1; i <= 21; ++i)
        twentyOne += std::to_string(i) + (i < 21 ? "," : "");
    // Validation looks at length, characters and the number of commas, not at the numbers. 255
    // characters pass and 256 fail; 21 commas fail, while twentyOne has only 20 and passes
    // although it holds one number more than the array can take.
    const sCase cases[] = {{"", false},
                           {std::string(256, '1'), false},
                           {std::string(255, '1'), true},
                           {"1;2", false},
                           {std::string(21, ','), false},
                           {"1,,2", true},
                           {twentyOne, true}};
    for (const sCase& c : cases)
        EXPECT_EQ(validLangList(c.text), c.valid) << c.text;

    struct sConv
    {
        const char* text;
        uint32_t expect[4];
    };
    // A 0 is written after the last number as the end mark, and the slots behind it keep their 99.
    // Empty items are skipped, so ",5" gives 5, 0. Characters that are not digits are dropped
    // without ending the number, so "1a2,3" gives 12, 3.
    const sConv convs[] = {{"12,7", {12, 7, 0, 99}}, {"12,7,", {12, 7, 0, 99}}, {",5", {5, 0, 99, 99}},
                           {"1 2", {12, 0, 99, 99}}, {"1a2,3", {12, 3, 0, 99}}};
    for (const sConv& c : convs)
    {
        uint32_t a[UCE_MAX_SUPPORTED_LANGS];
        for (uint32_t& v : a)
            v = 99;
        EXPECT_TRUE(convertSupportedLangList(c.text, a));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a[i], c.expect[i]) << c.text << " at " << i;
    }
    // 21 numbers: the 21st is dropped, nothing beyond the array is written.
    uint32_t a[UCE_MAX_SUPPORTED_LANGS + 1];
    // The extra slot behind the array acts as a guard: it must still hold 77 after the conversion.
    a[UCE_MAX_SUPPORTED_LANGS] = 77;
    EXPECT_TRUE(convertSupportedLangList(twentyOne, a));
    EXPECT_EQ(a[19], 20u);
    EXPECT_EQ(a[UCE_MAX_SUPPORTED_LANGS], 77u);
}

TEST(UceLanguage, SupportedLanguages)
{
    // The conversions below write straight into the global parameters, so the whole structure is
    // saved. The checks are EXPECT, which lets the test run on to the restore even after a
    // failure.
    const cQuvMainParms saved = QuvMainParms;
    convertSupportedLangList("12,7", QuvMainParms.supportedLangs);
    EXPECT_TRUE(supportedLang(7));
    EXPECT_FALSE(supportedLang(8));
    std::string full;
    // Twenty numbers fill the array and leave no room for the closing 0, so the search for 21 has
    // to stop at the array's end.
    for (int i = 1; i <= 20; ++i)
        full += std::to_string(i) + ",";
    convertSupportedLangList(full, QuvMainParms.supportedLangs);
    EXPECT_TRUE(supportedLang(20));
    EXPECT_FALSE(supportedLang(21));
    // A 0 in the list is the end mark and must not match as language 0.
    QuvMainParms.supportedLangs[0] = 0;
    EXPECT_FALSE(supportedLang(0));
    QuvMainParms = saved;
}

TEST(UceEnumTexts, NamesAndUnknowns)
{
    // The media functions answer unknown values with an UNKNOWN text, while the numbering and
    // address functions below answer with an empty string. Known values can have gaps: numbering
    // plan 5 has a name, 2 has none.
    EXPECT_STREQ(mediaPurposeToStr(2), "ePurposeT38Fax");
    EXPECT_STREQ(mediaPurposeToStr(3), "UNKNOWN_PURPOSE");
    EXPECT_STREQ(mediaActionToStr(4), "eActionMediaRedirectionNack");
    EXPECT_STREQ(mediaActionToStr(-1), "UNKNOWN_ACTION");
    EXPECT_STREQ(mediaReqIndToStr(3), "UCE_MEDIA_REQ_200OK_OFFER");
    EXPECT_STREQ(mediaReqIndToStr(4), "UNKNOWN_REQ_IND");
    EXPECT_STREQ(mediaConfIndToStr(5), "UCE_LARGE_CONFERENCE");
    EXPECT_STREQ(mediaConfIndToStr(6), "UNKNOWN_CONF_IND");
    EXPECT_STREQ(numberingPlanToStr(5), "PRIVATE");
    EXPECT_STREQ(numberingPlanToStr(2), "");
    EXPECT_STREQ(noaToStr(4), "INTERNATIONAL");
    EXPECT_STREQ(noaToStr(2), "");
    EXPECT_STREQ(addressTypeToStr(4), "SIPURL");
    EXPECT_STREQ(addressTypeToStr(6), "");
    EXPECT_STREQ(IPAddressTypeToStr(3), "ENUM_QUERY");
    EXPECT_STREQ(E164AddressTypeToStr(1), "HOME_DN");
    EXPECT_STREQ(E164AddressTypeToStr(3), "");
}

namespace
{
// Gives each test its own call context and makes it the current one. TearDown frees what the
// context holds before the object itself goes, and resets QuvMainParms to its constructed
// defaults, not to earlier values.
class UceCallUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ctx = std::make_unique<cUceRWCallContext>();
        UceRWcontext = m_ctx.get();
    }
    void TearDown() override
    {
        m_ctx->freeContext();
        UceRWcontext = nullptr;
        QuvMainParms = cQuvMainParms();
    }
    // A SETUP owned by the context (it frees it).
    cUceSetup* bufferSetup(uint32_t pduLength)
    {
        // The object is built by placement new in calloc storage, so its memory must go back
        // through free and not delete.
        void* raw = std::calloc(1, sizeof(cUceSetup));
        auto* s = new (raw) cUceSetup();
        s->m_pduLength = pduLength;
        std::memset(static_cast<void*>(&s->m_pduInfo), 0xAB, cUcePduInfo::kCapacity);
        // Ownership passes to the context here; the returned pointer is only borrowed and must not
        // be freed by the test.
        m_ctx->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(s));
        return s;
    }
    cUceTestNodeDir m_node{"ucecmn_"};
    std::unique_ptr<cUceRWCallContext> m_ctx;
};
} // namespace

TEST_F(UceCallUtilsTest, SetupPduCopiedOnceWhenBothSidesAreSip)
{
    m_ctx->setLegSignalingManagerType(0, 1);
    m_ctx->setLegSignalingManagerType(1, 1);
    bufferSetup(3500);
    struct sCase
    {
        uint32_t length;
        uint32_t copied;
    };
    // 3500 bytes is the largest length copied. At 3501 nothing is copied, rather than a shortened
    // part.
    for (const sCase c : {sCase{3500, 3500}, sCase{3501, 0}, sCase{0, 0}})
    {
        cUceSetup* s = nullptr;
        ASSERT_EQ(m_ctx->getBufferedOutgoingSetupMsg(s), 0);
        s->m_pduLength = c.length;
        auto rel = std::make_unique<cUceRelease>(false);
        rel->m_pduLength = 0;
        // The indication is set again in each round because the call clears it, even when the
        // length is refused and nothing is copied.
        m_ctx->setStatusIndication2(0x400000);
        copySetupPduToRelease(rel.get());
        EXPECT_EQ(rel->m_pduLength, c.copied) << c.length;
        EXPECT_FALSE(m_ctx->checkStatusIndication2(0x400000)) << c.length;
    }
    // Without the indication nothing happens.
    auto rel = std::make_unique<cUceRelease>(false);
    rel->m_pduLength = 0;
    cUceSetup* s = nullptr;
    m_ctx->getBufferedOutgoingSetupMsg(s);
    // A length of 10 would be copied if the indication were set, so the 0 below is due to the
    // missing indication alone.
    s->m_pduLength = 10;
    copySetupPduToRelease(rel.get());
    EXPECT_EQ(rel->m_pduLength, 0u);
}

TEST_F(UceCallUtilsTest, SetupPduNotCopiedWhenASideIsNotSip)
{
    m_ctx->setLegSignalingManagerType(0, 2);
    m_ctx->setLegSignalingManagerType(1, 1);
    bufferSetup(100);
    auto rel = std::make_unique<cUceRelease>(false);
    rel->m_pduLength = 0;
    m_ctx->setStatusIndication2(0x400000);
    copySetupPduToRelease(rel.get());
    EXPECT_EQ(rel->m_pduLength, 0u);
    // A side of another type blocks the copy but still uses up the indication.
    EXPECT_FALSE(m_ctx->checkStatusIndication2(0x400000));
}

TEST_F(UceCallUtilsTest, OriginRecordFromTheCall)
{
    m_ctx->setLegSignalingManagerType(0, 1);
    m_ctx->setClassOfService(3);
    m_ctx->setRateOfArea(7);
    RSS::SubscriberSvc sub;
    sub.m_SubscriberIndex = 4;
    std::strcpy(sub.m_SubscriberID, "4930100");
    sub.m_NumberingPlanId = 11;
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(sub), RSS::RSS_OK);
    // The number is written at a fixed byte offset inside the context, so this line depends on the
    // class layout and must follow any change to it. It has to equal the seeded subscriber's
    // number for the lookup below to find plan 11.
    std::strcpy(reinterpret_cast<char*>(m_ctx.get()) + 260, "4930100");   // the CDR's calling number

    XLA::XlaOrigInfo info;
    getOrigInfo(info, nullptr, m_ctx.get(), nullptr);
    EXPECT_EQ(info.m_origKind, 8);
    EXPECT_EQ(info.m_bearerCap, -1);   // no SDP on side 0
    EXPECT_EQ(info.m_classOfService, 3);
    EXPECT_EQ(info.m_rateArea, 7);
    EXPECT_EQ(info.m_npid, 0);         // no text: no numbering plan
    // The text "x" holds no number; its presence is enough to have the plan filled in, and 11
    // comes from the seeded subscriber.
    getOrigInfo(info, nullptr, m_ctx.get(), "x");
    EXPECT_EQ(info.m_npid, 11);

    // With this indication the same call reports origin kind 16 instead of 8.
    m_ctx->setStatusIndication2(0x10000);
    getOrigInfo(info, nullptr, m_ctx.get(), nullptr);
    EXPECT_EQ(info.m_origKind, 16);
    XLA::XlaOrigInfo upd;
    // On a new record the update fills in the numbering plan but leaves the kind at 0, although
    // getOrigInfo() has just given 16 for this call.
    updateOrigInfo(upd, nullptr, m_ctx.get(), 1);
    EXPECT_EQ(upd.m_origKind, 0);
    EXPECT_EQ(upd.m_npid, 11);
    EXPECT_EQ(getLocation(), 1);
}

TEST(UceRmSwitchwide, BothFieldsMustBeOne)
{
    const cQuvMainParms saved = QuvMainParms;
    QuvMainParms.resourceMgmtEnabled = 1;
    QuvMainParms.resourceMgmtType = 0;
    // Enabling alone is not enough: with type 0 the answer stays false.
    EXPECT_FALSE(uceCheckRmEnabledSwitchwide());
    QuvMainParms.resourceMgmtType = 1;
    EXPECT_TRUE(uceCheckRmEnabledSwitchwide());
    QuvMainParms = saved;
}
