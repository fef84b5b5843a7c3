// Resolver with a black list: answers and their order, listing after a failure, the listing time on a
// moved clock, passing failures, a table not attached, bad arguments, and the system resolver on
// "localhost" and on a name that fails fast.
#include "FqdnRes.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <string>
#include <vector>

namespace
{
// The fixture puts a hand-driven clock and a scripted resolver under the black list, so listing
// times and the number of lookups are exact. SetUp attaches the table and then installs both
// callbacks, which use the fixture's own members; TearDown takes them out before the fixture is
// gone. Tests call resolve() and compare its result code with the count and, where it matters,
// with m_calls, which tells a listed answer from a new lookup. SystemResolver alone removes the
// scripted resolver.
class FqdnResTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs.
        ASSERT_TRUE(FQDNRES::CachedTbl::create(true));
        FQDNRES::FqdnResBlacklistModifier::setBlacklistTimeout(60);
        FQDNRES::setClock([this] { return m_now; });
        FQDNRES::setResolver([this](const std::string& name, std::vector<std::string>& out) {
            ++m_calls;
            // The comparison is exact, so the query "Two.Example.COM" gets here only if the name
            // was lowered before the resolver was called.
            if (name == "two.example.com")
            {
                // Three addresses for two slots: the third must be dropped, and the mixed families
                // show that the resolver's order is kept.
                out = {"192.0.2.1", "2001:db8::1", "192.0.2.3"};
                return 0;
            }
            if (name == "busy.example.com")
                return EAI_AGAIN;
            return EAI_NONAME;
        });
    }
    void TearDown() override
    {
        FQDNRES::setResolver(nullptr);
        FQDNRES::setClock(nullptr);
        FQDNRES::FqdnResBlacklistModifier::setBlacklistTimeout(FQDNRES::FQDNRES_DEFAULT_BLACKLIST_TIMEOUT);
        FQDNRES::CachedTbl::detach();
    }

    int resolve(const char* name, cIPAddress (&a)[2], int& count)
    {
        // The count goes in as the number of slots and comes back as the number filled, so it is
        // set anew for every call.
        count = 2;
        return FQDNRES::FqdnResBlacklistMgmt::ResolveFqdn(name, a, &count, "test");
    }

    uint64_t m_now = 1000;
    int m_calls = 0;
};
} // namespace

TEST_F(FqdnResTest, FillsAtMostTheGivenSlots)
{
    cIPAddress a[2];
    int count = 0;
    ASSERT_EQ(resolve("Two.Example.COM", a, count), FQDNRES::FQDNRES_OK);
    EXPECT_EQ(count, 2);
    char text[64];
    EXPECT_STREQ(a[0].getIPAddressHost(text, sizeof(text)), "192.0.2.1");
    EXPECT_STREQ(a[1].getIPAddressHost(text, sizeof(text)), "2001:db8::1");
}

TEST_F(FqdnResTest, FailedNameIsListedUntilItsTimePasses)
{
    cIPAddress a[2];
    int count = 0;
    EXPECT_EQ(resolve("gone.example.com", a, count), FQDNRES::FQDNRES_FAILED_BLACKLISTED);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(a[0].isValid());
    EXPECT_TRUE(FQDNRES::FqdnResBlacklistMgmt::isBlacklisted("GONE.example.com"));

    // 1059 is 59 seconds after the listing at 1000, one short of the timeout of 60.
    m_now += 59;
    EXPECT_EQ(resolve("gone.example.com", a, count), FQDNRES::FQDNRES_ALREADY_BLACKLISTED);
    EXPECT_EQ(m_calls, 1);  // a listed name is not asked again

    // At 1060 the full 60 seconds have passed and the name is asked again. The hit at 1059
    // therefore did not extend the listing.
    m_now += 1;
    EXPECT_EQ(resolve("gone.example.com", a, count), FQDNRES::FQDNRES_FAILED_BLACKLISTED);
    EXPECT_EQ(m_calls, 2);

    EXPECT_TRUE(FQDNRES::FqdnResBlacklistModifier::removeFromBlacklist("gone.example.com"));
    EXPECT_FALSE(FQDNRES::FqdnResBlacklistMgmt::isBlacklisted("gone.example.com"));
}

TEST_F(FqdnResTest, PassingFailureIsNotListed)
{
    cIPAddress a[2];
    int count = 0;
    EXPECT_EQ(resolve("busy.example.com", a, count), FQDNRES::FQDNRES_FAILED_NOT_BLACKLISTED);
    EXPECT_FALSE(FQDNRES::FqdnResBlacklistMgmt::isBlacklisted("busy.example.com"));
    EXPECT_EQ(resolve("busy.example.com", a, count), FQDNRES::FQDNRES_FAILED_NOT_BLACKLISTED);
    EXPECT_EQ(m_calls, 2);
}

TEST_F(FqdnResTest, BadArgumentsAndDetachedTable)
{
    cIPAddress a[2];
    int count = 2;
    EXPECT_EQ(FQDNRES::FqdnResBlacklistMgmt::ResolveFqdn(nullptr, a, &count, "t"), FQDNRES::FQDNRES_BAD_ARGUMENT);
    EXPECT_EQ(FQDNRES::FqdnResBlacklistMgmt::ResolveFqdn("", a, &count, "t"), FQDNRES::FQDNRES_BAD_ARGUMENT);
    count = 0;
    EXPECT_EQ(FQDNRES::FqdnResBlacklistMgmt::ResolveFqdn("two.example.com", a, &count, nullptr),
              FQDNRES::FQDNRES_BAD_ARGUMENT);
    FQDNRES::CachedTbl::detach();
    // resolve() sets the count back to 2, so only the detached table can cause this result.
    EXPECT_EQ(resolve("two.example.com", a, count), FQDNRES::FQDNRES_NOT_ATTACHED);
    EXPECT_TRUE(FQDNRES::CachedTbl::attach());
    EXPECT_EQ(resolve("two.example.com", a, count), FQDNRES::FQDNRES_OK);
}

TEST_F(FqdnResTest, SystemResolver)
{
    FQDNRES::setResolver(nullptr);
    cIPAddress a[2];
    int count = 0;
    ASSERT_EQ(resolve("localhost", a, count), FQDNRES::FQDNRES_OK);
    ASSERT_GE(count, 1);
    char text[64];
    const std::string first = a[0].getIPAddressHost(text, sizeof(text));
    EXPECT_TRUE(first == "127.0.0.1" || first == "::1") << first;

    cIPAddress b[2];
    const int rc = resolve("nonexistent.invalid", b, count);
    // Which code comes back depends on the host: a firm "no such name" is listed, a passing
    // resolver failure is not.
    EXPECT_TRUE(rc == FQDNRES::FQDNRES_FAILED_BLACKLISTED || rc == FQDNRES::FQDNRES_FAILED_NOT_BLACKLISTED) << rc;
    EXPECT_EQ(count, 0);
}
