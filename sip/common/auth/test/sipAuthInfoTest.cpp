// Authentication-info table: storing and finding by key, the expiry sweep
// on a moved clock, a full table mended without dropping live entries wholesale, a late sweep that
// must not remove a newer entry of the same key, renewal order, and clearing when authentication
// is switched.
#include "sipAuthTestClock.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class AuthInfoTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sipCmnControl.auth().m_authNonceLifetime = 300;  // seconds
        authtest::setMs(1000000);
        authtest::freshTable();
    }
    void TearDown() override { authtest::freshTable(); }

    static uint32_t nowStamp() { return getCurrentTimeStamp(); }
    static std::vector<std::string> listKeys()
    {
        std::vector<std::string> keys;
        for (cSipAuthInfo* e = m_sipAuthInfo_list.front(); e != nullptr; e = e->m_next)
            keys.emplace_back(e->m_key);
        return keys;
    }
};
} // namespace

TEST_F(AuthInfoTable, StoreFindAndDuplicate)
{
    EXPECT_EQ(findAuthInfoByKey(nullptr), nullptr);
    EXPECT_EQ(findAuthInfoByKey(""), nullptr);
    cSipAuthInfo* a = authtest::entry("1000@192.0.2.5:5060", nowStamp());
    ASSERT_EQ(authtest::add(a), 0);
    EXPECT_EQ(findAuthInfoByKey("1000@192.0.2.5:5060"), a);
    cSipAuthInfo* again = authtest::entry("1000@192.0.2.5:5060", nowStamp());
    EXPECT_EQ(authtest::add(again), 1);  // the caller destroys it
    delete again;
    EXPECT_EQ(m_sipAuthInfo_list.count(), 1);
    EXPECT_EQ(static_cast<long>(m_sipAuthInfo_table.size()), 1);

    // Removing an unknown key changes nothing; removing the key keeps the entry in the list.
    removeAuthInfoByKey("2000@192.0.2.5:5060");
    EXPECT_EQ(static_cast<long>(m_sipAuthInfo_table.size()), 1);
    removeAuthInfoByKey("1000@192.0.2.5:5060");
    EXPECT_EQ(findAuthInfoByKey("1000@192.0.2.5:5060"), nullptr);
    EXPECT_EQ(m_sipAuthInfo_list.count(), 1);
}

// A key is kept to its first 255 characters, and found by them: a longer
// one and its cut form name the same entry.
TEST_F(AuthInfoTable, AKeyIsKeptToItsFirst255Characters)
{
    const std::string longKey = std::string(300, 'k') + "@192.0.2.5:5060";
    const std::string kept = longKey.substr(0, SIP_AUTH_KEY_SIZE - 1);
    cSipAuthInfo* e = authtest::entry(longKey.c_str(), nowStamp());
    EXPECT_EQ(e->m_key, kept);
    ASSERT_EQ(authtest::add(e), 0);
    EXPECT_EQ(findAuthInfoByKey(kept.c_str()), e);
    cSipAuthInfo* again = authtest::entry((kept + "other").c_str(), nowStamp());
    EXPECT_EQ(authtest::add(again), 1);  // the same key once cut
    delete again;
    cSipAuthInfo none;
    none.setKey("x");
    none.setKey(nullptr);
    EXPECT_EQ(none.m_key, "");
}

TEST_F(AuthInfoTable, SweepRunsOnEvery1000thCallAndStopsAtTheFirstYoungEntry)
{
    const uint32_t t0 = nowStamp();
    ASSERT_EQ(authtest::add(authtest::entry("old", t0)), 0);
    ASSERT_EQ(authtest::add(authtest::entry("exact", t0 + 50000)), 0);
    ASSERT_EQ(authtest::add(authtest::entry("young", t0 + 50001)), 0);
    ASSERT_EQ(authtest::add(authtest::entry("younger", t0 + 60000)), 0);
    authtest::setMs(t0 + 50000 + 300000);  // "exact" is exactly one lifetime old

    for (int i = 0; i < 999; ++i)
        checkForNonceExpiry();
    EXPECT_EQ(m_sipAuthInfo_list.count(), 4);
    checkForNonceExpiry();
    EXPECT_EQ(listKeys(), (std::vector<std::string>{"young", "younger"}));
    EXPECT_EQ(findAuthInfoByKey("old"), nullptr);
    EXPECT_EQ(findAuthInfoByKey("exact"), nullptr);
    EXPECT_NE(findAuthInfoByKey("young"), nullptr);
    EXPECT_EQ(checkExpiryCount, 0);
}

TEST_F(AuthInfoTable, SweepAcrossTheWrapOfTheTimeStamps)
{
    authtest::setMs(0xFFFFFF00ull);
    ASSERT_EQ(authtest::add(authtest::entry("before-wrap", nowStamp())), 0);
    authtest::advanceMs(1000);  // the 32-bit stamp wrapped; age 1 s
    sweepExpiredAuthInfo(false);
    EXPECT_NE(findAuthInfoByKey("before-wrap"), nullptr);
    authtest::advanceMs(300000);
    sweepExpiredAuthInfo(false);
    EXPECT_EQ(findAuthInfoByKey("before-wrap"), nullptr);
    EXPECT_EQ(m_sipAuthInfo_list.count(), 0);
}

TEST_F(AuthInfoTable, FullTableDropsExpiredEntriesFirst)
{
    cSipTestLog log;
    const long capacity = static_cast<long>(m_sipAuthInfo_table.tableSize());
    const uint32_t t0 = nowStamp();
    for (long i = 0; i < capacity; ++i)
    {
        // The first ten are issued long ago, the rest are live.
        const uint32_t stamp = i < 10 ? t0 - 400000 : t0;
        ASSERT_EQ(authtest::add(authtest::entry(("key" + std::to_string(i)).c_str(), stamp)), 0);
    }
    ASSERT_EQ(static_cast<long>(m_sipAuthInfo_table.size()), capacity);
    ASSERT_EQ(authtest::add(authtest::entry("newcomer", t0)), 0);
    EXPECT_NE(findAuthInfoByKey("newcomer"), nullptr);
    for (long i = 10; i < capacity; ++i)
        EXPECT_NE(findAuthInfoByKey(("key" + std::to_string(i)).c_str()), nullptr) << "live entry dropped: " << i;
    EXPECT_EQ(static_cast<long>(m_sipAuthInfo_table.size()), capacity - 10 + 1);
    EXPECT_EQ(log.count("Digest authentication audit invoked to remove stale entries - current size " +
                        std::to_string(capacity)),
              1u);
}

TEST_F(AuthInfoTable, FullTableOfLiveEntriesDropsOnlyTheOldest)
{
    const long capacity = static_cast<long>(m_sipAuthInfo_table.tableSize());
    const uint32_t t0 = nowStamp();
    for (long i = 0; i < capacity; ++i)
        ASSERT_EQ(authtest::add(authtest::entry(("key" + std::to_string(i)).c_str(), t0 + static_cast<uint32_t>(i))),
                  0);
    ASSERT_EQ(authtest::add(authtest::entry("newcomer", t0 + 100)), 0);
    EXPECT_EQ(findAuthInfoByKey("key0"), nullptr);
    for (long i = 1; i < capacity; ++i)
        EXPECT_NE(findAuthInfoByKey(("key" + std::to_string(i)).c_str()), nullptr) << i;
    EXPECT_NE(findAuthInfoByKey("newcomer"), nullptr);
    EXPECT_EQ(static_cast<long>(m_sipAuthInfo_table.size()), capacity);
    EXPECT_EQ(m_sipAuthInfo_list.count(), capacity);
}

TEST_F(AuthInfoTable, LateSweepKeepsANewerEntryOfTheSameKey)
{
    const uint32_t t0 = nowStamp();
    cSipAuthInfo* old = authtest::entry("1000@192.0.2.5:5060", t0);
    ASSERT_EQ(authtest::add(old), 0);
    cleanUpAuthHashTable(false, 0, 0);  // the key leaves the table, the entry stays in the list
    authtest::advanceMs(200000);
    cSipAuthInfo* fresh = authtest::entry("1000@192.0.2.5:5060", nowStamp());
    ASSERT_EQ(authtest::add(fresh), 0);
    authtest::advanceMs(100000);  // the old entry expires, the new one is 100 s old
    sweepExpiredAuthInfo(false);
    EXPECT_EQ(findAuthInfoByKey("1000@192.0.2.5:5060"), fresh);
    EXPECT_EQ(listKeys().size(), 1u);
}

TEST_F(AuthInfoTable, RenewedEntryMovesToTheBackAndIsSweptAfterYoungerOnes)
{
    const uint32_t t0 = nowStamp();
    ASSERT_EQ(authtest::add(authtest::entry("a", t0)), 0);
    ASSERT_EQ(authtest::add(authtest::entry("b", t0 + 1000)), 0);
    authtest::advanceMs(301000);  // both expired
    {
        cSipBaseAuth auth;
        auth.m_password = "secret";
        std::lock_guard<std::mutex> g(m_sipAuthInfo_LL_mutex);
        auth.m_pAuthInfo = findAuthInfoByKey("a");
        ASSERT_NE(auth.m_pAuthInfo, nullptr);
        auth.updateCredentials();
        EXPECT_TRUE(auth.m_pAuthInfo->m_stale);
        EXPECT_EQ(auth.m_pAuthInfo->m_attempts, 1);
    }
    EXPECT_EQ(listKeys(), (std::vector<std::string>{"b", "a"}));
    sweepExpiredAuthInfo(false);
    EXPECT_EQ(listKeys(), (std::vector<std::string>{"a"}));
    EXPECT_NE(findAuthInfoByKey("a"), nullptr);
}

TEST_F(AuthInfoTable, SwitchingAuthenticationOffClearsTheTable)
{
    const bool was = sipCmnControl.isAuthEnabled();
    sipCmnControl.setAuthEnabled(true);
    ASSERT_EQ(authtest::add(authtest::entry("a", nowStamp())), 0);
    ASSERT_EQ(authtest::add(authtest::entry("b", nowStamp())), 0);
    sipCmnControl.setAuthEnabled(false);
    EXPECT_EQ(static_cast<long>(m_sipAuthInfo_table.size()), 0);
    EXPECT_EQ(findAuthInfoByKey("a"), nullptr);
    EXPECT_EQ(m_sipAuthInfo_list.count(), 2);  // destroyed by the sweep when they expire
    sipCmnControl.setAuthEnabled(was);
}

// Before the table is set up, the list carries the name it was loaded with
// (its corruption reports name it). Checked in a fresh process, where no
// test has set the table up yet.
TEST(AuthInfoListAtLoad, NamedUninitializedUntilTheTableIsSetUp)
{
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(std::string(m_sipAuthInfo_list.name()) == "uninitialized" ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle);
}
