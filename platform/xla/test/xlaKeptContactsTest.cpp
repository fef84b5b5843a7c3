// The contact lists a process keeps: bounded, and when full the list used
// least recently gives way to a new one (the others stay kept).
#include "../src/XlaKeptContacts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
const std::string kPath = "/data/registrations.db";
constexpr uint64_t kGeneration = 7;

std::vector<XLA::XlaContact> listOf(int32_t bindingId)
{
    std::vector<XLA::XlaContact> rows(1);
    rows[0].m_bindingId = bindingId;
    return rows;
}

// The binding id of the endpoint's kept list under kGeneration, 0 none.
int32_t keptBinding(const XLA::cXlaKeptContacts& kept, int32_t epId)
{
    int32_t binding = 0;
    kept.use(kPath, kGeneration, epId, [&](const std::vector<XLA::XlaContact>& rows) { binding = rows[0].m_bindingId; });
    return binding;
}

// Endpoint e kept with stamp 100 + e and the list of binding 10 * e.
void keepEndpoint(XLA::cXlaKeptContacts& kept, int32_t epId)
{
    kept.keep(kPath, kGeneration, epId, 100 + epId, listOf(10 * epId));
}
} // namespace

TEST(XlaKeptContacts, WhenFullTheLeastRecentlyUsedListGivesWayAndTheOthersStay)
{
    // Each way a list is used makes it the most recent one.
    struct sCase
    {
        const char* m_name;
        std::function<bool(XLA::cXlaKeptContacts&, int32_t)> m_use;
    };
    const auto ignore = [](const std::vector<XLA::XlaContact>&) {};
    const sCase cases[] = {
        {"use", [&](XLA::cXlaKeptContacts& k, int32_t e) { return k.use(kPath, kGeneration, e, ignore); }},
        {"confirm",
         [&](XLA::cXlaKeptContacts& k, int32_t e) { return k.confirm(kPath, kGeneration, e, 100 + e, ignore); }},
        {"useStamped", [&](XLA::cXlaKeptContacts& k, int32_t e) { return k.useStamped(kPath, e, 100 + e, ignore); }},
        {"kept again",
         [&](XLA::cXlaKeptContacts& k, int32_t e) {
             keepEndpoint(k, e);
             return true;
         }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        XLA::cXlaKeptContacts kept(4);
        for (int32_t e = 1; e <= 4; ++e)
            keepEndpoint(kept, e);
        // Endpoint 1, kept first, is used: endpoint 2 is the least recent.
        ASSERT_TRUE(c.m_use(kept, 1));
        keepEndpoint(kept, 5);
        EXPECT_EQ(kept.size(), 4U);
        // (holds looks without using.)
        EXPECT_FALSE(kept.holds(kPath, 2));
        for (const int32_t e : {1, 3, 4, 5})
            EXPECT_TRUE(kept.holds(kPath, e)) << "endpoint " << e;
        // The next new one takes the place of endpoint 3, the least recent.
        keepEndpoint(kept, 6);
        EXPECT_FALSE(kept.holds(kPath, 3));
        for (const int32_t e : {1, 4, 5, 6})
            EXPECT_EQ(keptBinding(kept, e), 10 * e) << "endpoint " << e;
    }
}

TEST(XlaKeptContacts, AFailedLookUpLeavesTheOrderAsItWas)
{
    XLA::cXlaKeptContacts kept(3);
    for (int32_t e = 1; e <= 3; ++e)
        keepEndpoint(kept, e);
    const auto ignore = [](const std::vector<XLA::XlaContact>&) {};
    // A stale stamp, another generation or another file does not use the
    // list: endpoint 1 stays the least recent.
    EXPECT_FALSE(kept.useStamped(kPath, 1, 999, ignore));
    EXPECT_FALSE(kept.use(kPath, kGeneration + 1, 1, ignore));
    EXPECT_FALSE(kept.use("/other.db", kGeneration, 1, ignore));
    EXPECT_FALSE(kept.confirm(kPath, kGeneration + 1, 1, 999, ignore));
    keepEndpoint(kept, 4);
    EXPECT_FALSE(kept.holds(kPath, 1));
    EXPECT_EQ(keptBinding(kept, 2), 20);
}

TEST(XlaKeptContacts, ARewrittenListStaysOneEntryAndAnotherFileDropsThemAll)
{
    XLA::cXlaKeptContacts kept(2);
    keepEndpoint(kept, 1);
    keepEndpoint(kept, 2);
    kept.keep(kPath, kGeneration, 1, 555, listOf(77));
    EXPECT_EQ(kept.size(), 2U);
    EXPECT_EQ(keptBinding(kept, 1), 77);
    EXPECT_EQ(keptBinding(kept, 2), 20);
    int32_t binding = 0;
    EXPECT_TRUE(kept.useStamped(kPath, 1, 555, [&](const std::vector<XLA::XlaContact>& r) { binding = r[0].m_bindingId; }));
    EXPECT_EQ(binding, 77);

    kept.keep("/other.db", kGeneration, 3, 1, listOf(30));
    EXPECT_EQ(kept.size(), 1U);
    EXPECT_FALSE(kept.holds(kPath, 1));
    EXPECT_TRUE(kept.holds("/other.db", 3));
}
