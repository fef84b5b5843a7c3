// Services library: service names by id, the services context's data, the
// feature-status look-up as the message library sees it, SETUP numbers.
#include "SvcUtility.h"
#include "UceRecords.h"
#include "UceSetup.h"
#include "UscCDRClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

TEST(SvcNames, EveryIdHasAName)
{
    EXPECT_STREQ(SERVICE_ID_TEXT[4], "FS");
    EXPECT_STREQ(SERVICE_ID_TEXT[12], "CFV");
    EXPECT_STREQ(SERVICE_ID_TEXT[262], "SVC_262");
    for (int i = 0; i < SERVICE_ID_TEXT_COUNT; ++i)
        ASSERT_NE(SERVICE_ID_TEXT[i], nullptr) << i;
}

TEST(SvcServicesContext, KeepsBusinessGroupsAndIsCreatedByItsHandler)
{
    SvcsContextHdlr hdlr;
    cServicesContext* ctx = hdlr.createServicesContext();
    sBgPcData bg;
    ctx->getBgPcData(bg);
    EXPECT_EQ(bg.m_callingBgId, -1);
    bg.m_callingBgId = 250;
    ctx->setBgPcData(bg);
    sBgPcData again;
    ctx->getBgPcData(again);
    EXPECT_EQ(again.m_callingBgId, 250);
    EXPECT_EQ(ctx->releaseResourcesAfterAnswer(), 0);
    hdlr.freeServicesContext(ctx);
    EXPECT_EQ(ctx, nullptr);

    cSvcMsContext* ms = new cSvcMsContext();
    svcUtility::freeSvcMsCtx(ms);
    EXPECT_EQ(ms, nullptr);
}

TEST(SvcUtility, FeatureStatusIsNotAssignedThroughTheMessageLibrary)
{
    svcUtility::installFeatureStatusProvider();
    int32_t assigned = 7, active = 7;
    uint64_t ext3 = 0;
    svcUtility::getFeatureStatus(assigned, active, ext3, UCE_SVC_ID_CFV, 308, 1);
    EXPECT_EQ(assigned, 0);
    EXPECT_EQ(active, 0);
}

TEST(SvcUtility, SetupNumbersAreDigitsOrSipUserAndBounded)
{
    auto setup = std::make_unique<cUceSetup>();
    std::memset(static_cast<void*>(setup.get()), 0, sizeof(cUceSetup));
    char out[32];
    EXPECT_FALSE(svcUtility::get10DigitCallingPartyNumber(setup.get(), out, sizeof(out)));
    setup->m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup->m_callingParty.m_address.m_e164.m_digits, "4930100");
    ASSERT_TRUE(svcUtility::get10DigitCallingPartyNumber(setup.get(), out, sizeof(out)));
    EXPECT_STREQ(out, "4930100");
    char tiny[4];
    EXPECT_FALSE(svcUtility::get10DigitCallingPartyNumber(setup.get(), tiny, sizeof(tiny)));
    setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
    std::strcpy(setup->m_calledParty.m_url.m_user, "bob");
    ASSERT_TRUE(svcUtility::get10DigitCalledPartyNumber(setup.get(), out, sizeof(out)));
    EXPECT_STREQ(out, "bob");
    EXPECT_FALSE(svcUtility::get10DigitCalledPartyNumber(nullptr, out, sizeof(out)));

    UscCDR cdr;
    svcUtility::updateAdditionalMDR_ID(cdr);
    EXPECT_EQ(cdr.m_additionalMdrId, 1);
    std::vector<UscCallForwardCdr> cf(3);
    svcUtility::getCfCdrList(cf);
    EXPECT_TRUE(cf.empty());
}
