// Subscriber look-ups kept per call: asked once per call, kind and address,
// apart for each call, gone with the call's objects, never kept without a
// call name, and the table bounded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CstaCallLookups.h"
#include "CstaCallStore.h"
#include "CstaEventList.h"
#include "CstaQuery.h"
#include "UceGlobals.h"

namespace
{
sCommonContextId callNamed(uint32_t n)
{
    sCommonContextId id{};
    id.contextName[0] = 0xFF;
    std::memcpy(id.contextName + 8, &n, sizeof n);
    return id;
}

class CstaCallLookupsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = UceCurrCtxname; }
    void TearDown() override
    {
        for (uint32_t n = 0; n <= kCstaKeptLookupCalls + 1; ++n)
            CstaDropKeptLookups(callNamed(n));
        UceCurrCtxname = m_saved;
    }
    // Asks kind for address in the current call; counts the real questions.
    bool ask(eCstaLookup kind, const std::string& address, bool answer)
    {
        return CstaKeptLookup(kind, address, [&] {
            ++m_asked;
            return answer;
        });
    }
    sCommonContextId m_saved{};
    int m_asked = 0;
};
}  // namespace

TEST_F(CstaCallLookupsTest, AskedOncePerCallKindAndAddress)
{
    UceCurrCtxname = callNamed(1);
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupPilot, "2001", true));
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupPilot, "2001", false)) << "the kept answer";
    EXPECT_EQ(m_asked, 1);
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupAgent, "2001", false)) << "another kind is asked";
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupPilot, "2002", false)) << "another address is asked";
    EXPECT_EQ(m_asked, 3);

    UceCurrCtxname = callNamed(2);
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupPilot, "2001", false)) << "another call asks again";
    EXPECT_EQ(m_asked, 4);

    CstaDropCallLocal(callNamed(1));
    UceCurrCtxname = callNamed(1);
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupPilot, "2001", false)) << "the call's end drops its answers";
    EXPECT_EQ(m_asked, 5);
}

// The call's entry is freed whenever it empties (a bundle sent, the text of a
// negative response cleared) while the call goes on: its answers stay until
// the call ends.
TEST_F(CstaCallLookupsTest, AnEmptiedEntryKeepsTheCallsAnswers)
{
    UceCurrCtxname = callNamed(3);
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupAgent, "5001", true));
    cCstaEventList* bundle = cCstaEventList::CreateEventList(1, CSTA_EVENT_DELIVERED, nullptr);
    CstaSetCurrentEventList(bundle);
    ASSERT_EQ(CstaCallLocalCount(), 1u);
    cCstaEventList::DestroyEventList(bundle);  // as a send does: the list freed, then cleared
    CstaSetCurrentEventList(nullptr);
    EXPECT_EQ(CstaCallLocalCount(), 0u) << "the emptied entry is freed";
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupAgent, "5001", false)) << "the kept answer after a bundle";

    CstaSetOnsDeviceText(1, "5002");
    CstaSetOnsDeviceText(1, "");
    EXPECT_EQ(CstaCallLocalCount(), 0u);
    EXPECT_TRUE(ask(eCstaLookup::HuntGroupAgent, "5001", false)) << "the kept answer after the text is cleared";
    EXPECT_EQ(m_asked, 1);

    CstaDropCallLocal(callNamed(3));
    EXPECT_FALSE(ask(eCstaLookup::HuntGroupAgent, "5001", false)) << "asked again once the call ended";
    EXPECT_EQ(m_asked, 2);
}

TEST_F(CstaCallLookupsTest, ACallWithoutNameKeepsNothing)
{
    UceCurrCtxname = sCommonContextId{};
    EXPECT_TRUE(ask(eCstaLookup::AcdCallDistribution, "5001", true));
    EXPECT_FALSE(ask(eCstaLookup::AcdCallDistribution, "5001", false));
    EXPECT_EQ(m_asked, 2);
    EXPECT_EQ(CstaKeptLookupCalls(), 0u);
}

TEST_F(CstaCallLookupsTest, TheTableIsBounded)
{
    for (uint32_t n = 1; n <= kCstaKeptLookupCalls + 1; ++n)
    {
        UceCurrCtxname = callNamed(n);
        ask(eCstaLookup::HuntGroupAgent, "3001", false);
        ASSERT_LE(CstaKeptLookupCalls(), kCstaKeptLookupCalls);
    }
    EXPECT_EQ(CstaKeptLookupCalls(), 1u) << "emptied when full; the new call's answer kept";
}
