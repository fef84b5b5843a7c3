// The agent's calls of the outside libraries: the continuation of its
// store transaction, a conference entry's circuit, the event a CMS
// information carries and the release of the bridges left on a call.
#include "DalDb.h"
#include "UceCmsInfo.h"
#include "VytTestDirs.h"
#include "silmagOutsideCalls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace silmService;

namespace
{
SSAL::sConfData agentConference(uint32_t id)
{
    SSAL::sConfData c;
    c.m_confId = id;
    std::snprintf(c.m_confDn, sizeof c.m_confDn, "69*%u", id);
    std::strncpy(c.m_initiator.m_participantDn, "2002", sizeof c.m_initiator.m_participantDn - 1);
    c.m_initiator.m_agent = 1;
    c.m_initiator.m_callContext.m_name[0] = 0x61;
    return c;
}

class SilmAgOutsideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DAL::dalSetDbPath(vyttest::makeTempDirForProcess("silmag_outside") + "/node.db");
        SSAL::setSilmWriteMode(SSAL::SSAL_SILM_WRITE_HOLD);
    }
    void TearDown() override
    {
        SSAL::setSilmWriteMode(SSAL::SSAL_SILM_WRITE_DONE);
        EXPECT_EQ(SSAL::silmPendingTransactions(), 0);
    }
};
} // namespace

// A pending conference write continues with the store's answer (written)
// or on the agent's time-out (failed, forgotten); a time-out after the end
// belongs to no transaction.
TEST_F(SilmAgOutsideTest, ConferenceTransactionContinuedWithTheAnswerOrTheTimeout)
{
    struct Case { const char* name; bool answered; int result; bool written; };
    const Case cases[] = {{"answer", true, SSAL::SSAL_TRANS_DONE, true}, {"time-out", false, SSAL::SSAL_TRANS_FAILED, false}};
    uint32_t id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSAL::SsalTransHandle h = 0;
        ASSERT_EQ(SSAL::SsalSilmConfModifier::addConfDataEntry(agentConference(++id), 69, 112, h, 1000),
                  SSAL::SSAL_TRANS_DELAYED);
        const SSAL::SsalTransHandle kept = h;
        SSAL::sSsalTransAnswer answer;
        answer.m_addressee = 69;
        answer.m_completion.m_handle = h;
        EXPECT_EQ(SilmAgContinueOdSsalTransaction(h, c.answered ? &answer : nullptr), c.result);
        EXPECT_EQ(h, 0u);
        SSAL::sConfData entry;
        EXPECT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(id, entry) == SSAL::SSAL_OK, c.written);
        SSAL::SsalTransHandle late = kept;
        EXPECT_EQ(SilmAgContinueOdSsalTransaction(late, nullptr), SSAL::SSAL_TRANS_FOREIGN_TIMEOUT);
    }
}

// A conference entry's circuit, gateway index and secure mark; an unknown
// conference gives the store's answer and leaves the output alone.
TEST_F(SilmAgOutsideTest, ConferenceCircuitOfAnEntry)
{
    SSAL::sConfData c = agentConference(600);
    std::strncpy(c.m_confCircuit, "ms42", sizeof c.m_confCircuit);
    c.m_gwIndex = 3;
    c.m_secure = 1;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(c), SSAL::SSAL_OK);
    sSilmAgConfCircuit out;
    ASSERT_EQ(SilmAgReadConfCircuit(600, out), SSAL::SSAL_OK);
    EXPECT_STREQ(out.m_circuitId, "ms42");
    EXPECT_EQ(out.m_gwIndex, 3);
    EXPECT_TRUE(out.m_secure);
    sSilmAgConfCircuit untouched;
    untouched.m_gwIndex = 7;
    EXPECT_EQ(SilmAgReadConfCircuit(601, untouched), SSAL::SSAL_CALL_DATA_NOT_PRESENT);
    EXPECT_EQ(untouched.m_gwIndex, 7);
}

// The event a CMS information carries is read from its item, never cast
// out of the bytes: its id and its data; an area without the item, or with
// an item too short for an id, gives none.
TEST_F(SilmAgOutsideTest, EventCarriedByACmsInformation)
{
    auto cms = std::make_unique<cUceCmsInfo>();
    const uint8_t body[] = {0x20, 0, 0, 0, 1, 2, 3, 4, 5};  // event 32 and five bytes
    ASSERT_TRUE(encapUtility::addEncapsulatedItem(1, "x", 1, cms->m_items));
    ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, body, sizeof body, cms->m_items));
    int32_t id = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(SilmAgGetCmsEmbeddedEvent(cms->m_items, id, data, length));
    EXPECT_EQ(id, 32);
    ASSERT_EQ(length, 5u);
    EXPECT_EQ(std::memcmp(data, body + 4, 5), 0);

    auto none = std::make_unique<cUceCmsInfo>();
    EXPECT_FALSE(SilmAgGetCmsEmbeddedEvent(none->m_items, id, data, length));
    auto shortItem = std::make_unique<cUceCmsInfo>();
    ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, body, 2, shortItem->m_items));
    EXPECT_FALSE(SilmAgGetCmsEmbeddedEvent(shortItem->m_items, id, data, length));
    EXPECT_FALSE(SilmAgGetCmsEmbeddedEvent(nullptr, id, data, length));
}

// Only the model's bridges on that call are released.
TEST_F(SilmAgOutsideTest, BridgesLeftOnTheCallAreReleased)
{
    sCommonContextId x{}, y{};
    x.contextName[0] = 0x71;
    y.contextName[0] = 0x72;
    sBridgeRecord b;
    std::strncpy(b.m_legA.m_circuitId, "ms1", sizeof b.m_legA.m_circuitId);
    std::strncpy(b.m_legB.m_circuitId, "ms2", sizeof b.m_legB.m_circuitId);
    for (const auto& [owner, call] : {std::pair{197, x}, std::pair{197, x}, std::pair{197, y}, std::pair{222, x}}) {
        b.m_owner = owner;
        b.m_context = call;
        ASSERT_NE(bridgeUtility::addBridge(b), 0u);
    }
    EXPECT_EQ(SilmAgReleaseLeftBridges(197, x), 2);
    EXPECT_EQ(SilmAgReleaseLeftBridges(197, x), 0);
    EXPECT_EQ(bridgeUtility::bridgesOfCall(&x), 1);
    EXPECT_EQ(bridgeUtility::bridgesOfCall(&y), 1);
    bridgeUtility::dropCallBridges(x);
    bridgeUtility::dropCallBridges(y);
}
