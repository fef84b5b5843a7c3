// Party data of the call context: per-side values and their refusals in a
// foreign record, languages by switch mode, synchronisation data both ways
// (precedence and emergency flags), addresses kept or replaced, media type
// bounds, the MLPP switch cached per call, the calling party's profile.
#include "DalDb.h"
#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "UceCmnUtils.h"
#include "UceGlobals.h"
#include "UceParameterManagement.h"
#include "UceTestNodeDir.h"
#include "cUceRWCallContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
class UceCtxPartyDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ctx = std::make_unique<cUceRWCallContext>();
        UceRWcontext = m_ctx.get();
    }
    void TearDown() override
    {
        my_pid = m_pid;
        m_ctx->freeContext();
        UceRWcontext = nullptr;
        QuvMainParms = cQuvMainParms();
    }
    cUceTestNodeDir m_node{"uceparty_"};
    std::unique_ptr<cUceRWCallContext> m_ctx;
    const int m_pid = my_pid;
};
} // namespace

TEST_F(UceCtxPartyDataTest, PerSideValuesAndForeignRecords)
{
    EXPECT_EQ(m_ctx->setClassMarks(0x24, 1), 1);
    EXPECT_EQ(m_ctx->getClassMarks(1), 0x24);
    EXPECT_TRUE(m_ctx->hasSynchDataChanged(1));
    EXPECT_EQ(m_ctx->setImpactLevel(3, 0), 1);
    EXPECT_EQ(m_ctx->setAssocEpid(77, 0), 1);
    EXPECT_EQ(m_ctx->setSelectedDn("4930100", 0), 0);
    EXPECT_TRUE(m_ctx->isSubscriber(0));
    EXPECT_FALSE(m_ctx->isSubscriber(1));
    char dn[8];
    EXPECT_EQ(m_ctx->getSelectedDn(dn, sizeof dn, 0), 1);
    EXPECT_STREQ(dn, "4930100");
    EXPECT_EQ(m_ctx->getClassMarks(2), 0xFFFF);   // invalid side
    // Both forms of the prime number: 0 when stored, 1 when the side is refused.
    cMsgSubDn prime;
    prime.setDn("4930111");
    EXPECT_EQ(m_ctx->setPrimeDn(prime, 1), 0);
    EXPECT_EQ(m_ctx->setPrimeDn("4930112", 0), 0);
    EXPECT_EQ(m_ctx->setPrimeDn(prime, 2), 1);
    EXPECT_EQ(m_ctx->setPrimeDn("4930113", 2), 1);

    // The record of another process: no local data is reached.
    my_pid = m_pid + 1;
    EXPECT_EQ(m_ctx->getClassMarks(1), 0xFFFF);
    EXPECT_EQ(m_ctx->getImpactLevel(0), -1);
    EXPECT_EQ(m_ctx->getAssocEpid(0), 0);
    EXPECT_EQ(m_ctx->getDisplayBgId(0), -1);
    EXPECT_EQ(m_ctx->getSdpNegotiatorPtr(0), nullptr);
    EXPECT_NE(m_ctx->getSdpNegotiator(0), nullptr);   // the empty placeholder
    cMsgSipUri uri;
    uri.setUri("sip:old@x");
    EXPECT_EQ(m_ctx->getDisplaySipUri(uri, 0), 0);
    EXPECT_TRUE(uri.isNull());
    EXPECT_EQ(m_ctx->getClnPtySubProfileData(), nullptr);
    EXPECT_EQ(m_ctx->setPrimeDn(prime, 1), 1);
    EXPECT_EQ(m_ctx->setPrimeDn("4930114", 1), 1);
    my_pid = m_pid;
    cMsgSubDn kept;
    ASSERT_EQ(m_ctx->getPrimeDn(kept, 1), 1);
    EXPECT_EQ(kept.getDn(), "4930111");   // the refused writes changed nothing
    EXPECT_EQ(m_ctx->getImpactLevel(0), 3);
}

// A side's partner TIE leg: in use while its alias is set; cleared, for
// another side, or in another process's record it is none.
// A trace identifier is stored only when it has text (cut to 64
// characters) and marks both sides' synchronisation data changed; an empty
// or missing one is refused and keeps the stored identifier.
TEST_F(UceCtxPartyDataTest, TraceIdentifierStoredOnlyWithText)
{
    m_ctx->resetSynchDataChanged(0);
    m_ctx->resetSynchDataChanged(1);
    EXPECT_EQ(m_ctx->setTraceIdentifier("ui-trace-7"), 1);
    EXPECT_STREQ(m_ctx->getTraceIdentifier(), "ui-trace-7");
    EXPECT_TRUE(m_ctx->hasSynchDataChanged(0));
    EXPECT_TRUE(m_ctx->hasSynchDataChanged(1));
    m_ctx->resetSynchDataChanged(0);
    m_ctx->resetSynchDataChanged(1);
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(m_ctx->setTraceIdentifier(empty), 0);
        EXPECT_STREQ(m_ctx->getTraceIdentifier(), "ui-trace-7");
        EXPECT_FALSE(m_ctx->hasSynchDataChanged(0));
    }
    const std::string longer(80, 'x');
    EXPECT_EQ(m_ctx->setTraceIdentifier(longer.c_str()), 1);
    EXPECT_EQ(std::string(m_ctx->getTraceIdentifier()), std::string(64, 'x'));
}

TEST_F(UceCtxPartyDataTest, PartnerTieLegPerSide)
{
    EXPECT_FALSE(m_ctx->hasPartnerTieLeg(0));
    sleg_t leg{};
    leg.smKind = UCE_SIP_SM;
    std::strcpy(leg.alias, "tiegw1");
    EXPECT_EQ(m_ctx->setPartnerTieLeg(leg, 0), 1);
    EXPECT_TRUE(m_ctx->hasPartnerTieLeg(0));
    EXPECT_FALSE(m_ctx->hasPartnerTieLeg(1));
    sleg_t got{};
    EXPECT_EQ(m_ctx->getPartnerTieLeg(got, 0), 1);
    EXPECT_STREQ(got.alias, "tiegw1");
    EXPECT_EQ(m_ctx->setPartnerTieLeg(leg, 2), 0);
    EXPECT_EQ(m_ctx->getPartnerTieLeg(got, -1), 0);
    EXPECT_FALSE(m_ctx->hasPartnerTieLeg(2));
    my_pid = m_pid + 1;
    EXPECT_FALSE(m_ctx->hasPartnerTieLeg(0));
    EXPECT_EQ(m_ctx->clearPartnerTieLeg(0), 0);
    my_pid = m_pid;
    EXPECT_EQ(m_ctx->clearPartnerTieLeg(0), 1);
    EXPECT_FALSE(m_ctx->hasPartnerTieLeg(0));
}

TEST_F(UceCtxPartyDataTest, LanguageFollowsTheSwitchMode)
{
    QuvMainParms.switchDefaultLang = 9;
    convertSupportedLangList("12,7", QuvMainParms.supportedLangs);
    QuvMainParms.switchLangMode = 2;
    m_ctx->setLanguageId(7, 0);
    EXPECT_EQ(m_ctx->getLanguageId(0), 7);
    m_ctx->setLanguageId(0, 0);
    EXPECT_EQ(m_ctx->localPart()->gateway[0].languageId, 9);
    m_ctx->setLanguageId(8, 1);   // not supported
    EXPECT_EQ(m_ctx->localPart()->gateway[1].languageId, 9);
    QuvMainParms.switchLangMode = 1;
    m_ctx->setLanguageId(7, 1);
    EXPECT_EQ(m_ctx->localPart()->gateway[1].languageId, 9);
}

TEST_F(UceCtxPartyDataTest, SynchronisationDataRoundTripAndPrecedence)
{
    m_ctx->setSelectedDn("4930100", 1);
    m_ctx->setPrimeDn("4930199", 1);
    m_ctx->setClassMarks(5, 1);
    m_ctx->setStatusIndication3(0x8000000000000ull);   // side 1's partner is external
    m_ctx->setPnPData(1, 2, 4, "dsn", "q735", nullptr);
    sSynchronizationData sync{};
    sync.flags = SYNC_FLAG_E911_PSAP_CALLER;
    ASSERT_EQ(m_ctx->getSynchronizationData(sync, 1), 1);
    EXPECT_STREQ(sync.selectedDn.m_dn, "4930100");
    EXPECT_STREQ(sync.primeDn.m_dn, "4930199");
    EXPECT_EQ(sync.classMarks, 5u);
    EXPECT_TRUE(sync.flags & SYNC_FLAG_PARTNER_EXTERNAL);
    EXPECT_EQ(sync.resourcePriority, 4);
    EXPECT_STREQ(sync.resourcePriorityNetworkDomain, "dsn");
    // Without a PSAP call the caller flag stays as the caller put it; with
    // one, side 1 takes it from the record.
    EXPECT_TRUE(sync.flags & SYNC_FLAG_E911_PSAP_CALLER);
    m_ctx->setStatusIndication4(0x800000);
    ASSERT_EQ(m_ctx->getSynchronizationData(sync, 1), 1);
    EXPECT_FALSE(sync.flags & SYNC_FLAG_E911_PSAP_CALLER);
    EXPECT_TRUE(sync.flags & SYNC_FLAG_E911_PSAP_CALL);
    m_ctx->clearStatusIndication4(0x800000);
    sync.flags = 0;
    ASSERT_EQ(m_ctx->getSynchronizationData(sync, 1), 1);

    // Side 0 leaves the caller flag as the caller put it.
    sSynchronizationData side0{};
    side0.flags = SYNC_FLAG_E911_PSAP_CALLER;
    ASSERT_EQ(m_ctx->getSynchronizationData(side0, 0), 1);
    EXPECT_TRUE(side0.flags & SYNC_FLAG_E911_PSAP_CALLER);

    // Into another call: a lower priority keeps the record's priority and
    // texts but takes the user-agent type.
    auto other = std::make_unique<cUceRWCallContext>();
    other->setPnPData(0, 1, 9, "high", "hi", nullptr);
    sync.userAgentType = 6;
    sync.flags |= SYNC_FLAG_E911_PSAP_CALL;
    ASSERT_EQ(other->setSynchronizationData(sync, 0), 1);
    sCtxPnPData pnp;
    other->getPnPData(pnp);
    EXPECT_EQ(pnp.resourcePriority, 9);
    EXPECT_STREQ(pnp.resourcePriority1, "high");
    EXPECT_EQ(pnp.uaType[0], 6);
    EXPECT_TRUE(other->checkStatusIndication3(0x4000000000000ull));
    EXPECT_TRUE(other->checkStatusIndication4(0x800000));
    cMsgSubDn dn{};
    EXPECT_EQ(other->getSelectedDn(dn, 0), 1);
    EXPECT_STREQ(dn.m_dn, "4930100");
    // A higher priority replaces priority and texts.
    sync.resourcePriority = 12;
    ASSERT_EQ(other->setSynchronizationData(sync, 0), 1);
    other->getPnPData(pnp);
    EXPECT_EQ(pnp.resourcePriority, 12);
    EXPECT_STREQ(pnp.resourcePriority1, "dsn");
    other->freeContext();
}

TEST_F(UceCtxPartyDataTest, IncomingCalledPartyKeptUnlessAskedToReplace)
{
    sUceGenericAddressElement first{};
    first.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(first.m_e164.m_digits, "111");
    sUceGenericAddressElement second = first;
    std::strcpy(second.m_e164.m_digits, "222");
    m_ctx->setIncomingCalledPartyAddress(first);
    m_ctx->setIncomingCalledPartyAddress(second);
    sUceGenericAddressElement out{};
    ASSERT_EQ(m_ctx->getIncomingCalledPartyAddress(out), 1);
    EXPECT_STREQ(out.m_e164.m_digits, "111");
    m_ctx->setStatusIndication2(0x40000);
    m_ctx->setIncomingCalledPartyAddress(second);
    ASSERT_EQ(m_ctx->getIncomingCalledPartyAddress(out), 1);
    EXPECT_STREQ(out.m_e164.m_digits, "222");
    EXPECT_FALSE(m_ctx->checkStatusIndication2(0x40000));
    EXPECT_EQ(m_ctx->clearIncomingCalledPartyAddress(), 1);
    EXPECT_EQ(m_ctx->clearIncomingCalledPartyAddress(), 0);
}

TEST_F(UceCtxPartyDataTest, MediaTypeBoundsAndDevices)
{
    EXPECT_EQ(m_ctx->setMediaType(63), 1);
    EXPECT_EQ(m_ctx->getMediaType(), 63);
    EXPECT_EQ(m_ctx->setMediaType(64), 0);
    EXPECT_EQ(m_ctx->getMediaType(), 63);
    sAssociatedDevice dev;
    dev.init();
    dev.m_type = 1;
    m_ctx->setAssociatedDevice(dev, 1);
    EXPECT_TRUE(m_ctx->hasAssociatedDevice(1));
    m_ctx->clearAssociatedDevice(1);
    EXPECT_FALSE(m_ctx->hasAssociatedDevice(1));
    sUceDisplayInfo d;
    d.init();
    m_ctx->setRedirectingParty(d);
    sAssociatedDevice redirected;
    EXPECT_EQ(m_ctx->getRedirectingPartyAssocDev(redirected), 0);   // cleared with the party
}

TEST_F(UceCtxPartyDataTest, MlppSwitchIsReadOncePerCall)
{
    m_node.config("Quv/Main/MlppEnable = VytTrue\n");
    UceParameterManagement = new cUceParameterManagement();
    EXPECT_TRUE(m_ctx->getMlppEnabled());
    m_node.config("Quv/Main/MlppEnable = VytFalse\n");
    UceParameterManagement->readAndStoreModifiedParameterValue("Quv/Main/MlppEnable");
    EXPECT_TRUE(m_ctx->getMlppEnabled());   // cached for this call
    auto fresh = std::make_unique<cUceRWCallContext>();
    EXPECT_FALSE(fresh->getMlppEnabled());
    fresh->freeContext();
    delete UceParameterManagement;
    UceParameterManagement = nullptr;
}

TEST_F(UceCtxPartyDataTest, CallingPartyProfileCachedAndBounded)
{
    RSS::SubscriberSvc sub;
    sub.m_SubscriberIndex = 4;
    std::strcpy(sub.m_SubscriberID, "4930100");
    std::strcpy(sub.m_RateAreaId, "12");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(sub), RSS::RSS_OK);
    char* cdrCalling = reinterpret_cast<char*>(m_ctx.get()) + 260;
    std::strcpy(cdrCalling, "4930100");
    RSS::SubscriberSvc* p = m_ctx->getClnPtySubProfileData();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->m_RateAreaId, "12");
    EXPECT_EQ(m_ctx->getClnPtySubProfileData(), p);   // cached
    m_ctx->resetClnPtySubProfileData();

    // A calling number with no subscriber keeps nothing: asked again, it is
    // read again and still answers none.
    std::strcpy(cdrCalling, "4930199");
    EXPECT_EQ(m_ctx->getClnPtySubProfileData(), nullptr);
    EXPECT_EQ(m_ctx->getClnPtySubProfileData(), nullptr);

    // The record kept next (in a block the first gave back) is the new one.
    RSS::SubscriberSvc other = sub;
    other.m_SubscriberIndex = 5;
    std::strcpy(other.m_SubscriberID, "4930101");
    std::strcpy(other.m_RateAreaId, "7");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(other), RSS::RSS_OK);
    std::strcpy(cdrCalling, "4930101");
    RSS::SubscriberSvc* q = m_ctx->getClnPtySubProfileData();
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q->m_SubscriberID, "4930101");
    EXPECT_STREQ(q->m_RateAreaId, "7");
    m_ctx->resetClnPtySubProfileData();

    std::strcpy(cdrCalling, std::string(42, '4').c_str());
    EXPECT_EQ(m_ctx->getClnPtySubProfileData(), nullptr);
    cdrCalling[0] = '\0';
    EXPECT_EQ(m_ctx->getClnPtySubProfileData(), nullptr);   // no calling party at all
}
