// The subscriber entries kept with the answers read from them: one read of a
// device's entry for its service id, fully qualified number and flags in a
// message, a provisioning change of the entry seen by those answers from the
// next message on, and reads outside a kept answer never kept. Leaves out the
// answers themselves (CstaServiceIdsTest, CstaNumberFormsTest,
// CstaKeptNodeTablesTest).
#include "CstaCache.h"
#include "CstaSubscriberEntries.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CtigateKeptFacts.h"
#include "NdalNumber.h"
#include "RssSubscriber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace csta_subscriber_entries_test
{
class CstaSubscriberEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_facts.start("csta_sub_entries", true);
        ASSERT_EQ(RSS::rssSeedSubscriber(1, "30100"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriberNumber("30100", true, ""), RSS::RSS_OK);
        ASSERT_EQ(NDAL::ndalSeedFqn("30100", 0, "4930100", NDAL::NDAL_TON_INTERNATIONAL), NDAL::NDAL_SUCCESS);
        keep(true);
        nextMessage();
    }
    void TearDown() override
    {
        keep(false);
        m_facts.stop();
    }
    static void keep(bool on)
    {
        CstaCacheDeviceFqn::get_instance().keep(on);
        CstaCacheServiceId::get_instance().keep(on);
        m_entries.keep(on);
    }
    // As the main loop begins a message.
    static void nextMessage()
    {
        cCtigateKeptFacts::nextMessage();
        CstaCacheDeviceFqn::get_instance().reset();
        CstaCacheServiceId::get_instance().reset();
        m_entries.reset();
    }
    static std::string serviceId(const char* dn)
    {
        VString device{std::string_view(dn)};
        return CstaGetServiceID(device);
    }
    static std::string fqn(const char* dn)
    {
        char out[64] = {};
        return CstaGetInternationalNumFormat(dn, out, nullptr, false, nullptr);
    }
    static std::string flags(const char* dn)
    {
        const sCstaSubscriberFlags f = CstaCacheSubscriberFlags::get_instance().flagsOf(dn, false);
        return !f.read ? "none" : f.presence ? "present" : "absent";
    }
    // The entry's public-number mark as a read now gives it ("?" not read).
    static std::string readPublic(const char* dn)
    {
        RSS::SubscriberSvc rec;
        std::strcpy(rec.m_SubscriberID, dn);
        return CstaCacheSubscriberEntries::read(rec) != RSS::RSS_OK ? "?" : rec.m_PublicNumber != 0 ? "public" : "private";
    }
    cCtigateKeptFacts m_facts;
    static inline CstaCacheSubscriberEntries& m_entries = CstaCacheSubscriberEntries::get_instance();
};

TEST_F(CstaSubscriberEntries, TheAnswersOfADeviceReadItsEntryOnce)
{
    EXPECT_EQ(serviceId("30100"), "30100");
    EXPECT_EQ(fqn("30100"), "+4930100");
    EXPECT_EQ(flags("30100"), "absent");
    EXPECT_EQ(m_entries.size(), 1u);
    // Not kept, the same answers, each from its own read.
    keep(false);
    EXPECT_EQ(serviceId("30100"), "30100");
    EXPECT_EQ(fqn("30100"), "+4930100");
    EXPECT_EQ(m_entries.size(), 0u);
}

TEST_F(CstaSubscriberEntries, AChangedEntryIsSeenFromTheNextMessageOn)
{
    const struct
    {
        const char* what;
        std::function<std::string()> answer;
        const char* before;
        std::function<void()> change;
        const char* after;
    } cases[] = {
        {"the number made private", [] { return fqn("30100"); }, "+4930100",
         [] { ASSERT_EQ(RSS::rssSeedSubscriberNumber("30100", false, ""), RSS::RSS_OK); }, "4930100"},
        {"the presence kept", [] { return flags("30100"); }, "absent",
         [] { ASSERT_EQ(RSS::rssSeedSubscriberPresence("30100", 1), RSS::RSS_OK); }, "present"},
        {"a new subscriber", [] { return flags("30200"); }, "none",
         [] { ASSERT_EQ(RSS::rssSeedSubscriber(2, "30200"), RSS::RSS_OK); }, "absent"},
        {"the new subscriber's number", [] { return fqn("30200"); }, "30200",
         [] { ASSERT_EQ(NDAL::ndalSeedFqn("30200", 0, "4930200", NDAL::NDAL_TON_INTERNATIONAL), NDAL::NDAL_SUCCESS); },
         "4930200"},
    };
    for (const auto& c : cases)
    {
        nextMessage();
        // Every answer of the device in the message, so that its entry is kept.
        serviceId("30100");
        serviceId("30200");
        EXPECT_EQ(c.answer(), c.before) << c.what;
        nextMessage();
        EXPECT_EQ(c.answer(), c.before) << c.what << " (kept)";
        c.change();
        EXPECT_EQ(c.answer(), c.before) << c.what << ": within the message";
        nextMessage();
        EXPECT_EQ(c.answer(), c.after) << c.what << ": at the next message";
    }
}

TEST_F(CstaSubscriberEntries, OnlyAReadForAKeptAnswerIsKept)
{
    // Outside a kept answer's read: read each time, a change seen at once.
    EXPECT_EQ(readPublic("30100"), "public");
    EXPECT_EQ(m_entries.size(), 0u);
    ASSERT_EQ(RSS::rssSeedSubscriberNumber("30100", false, ""), RSS::RSS_OK);
    EXPECT_EQ(readPublic("30100"), "private");
    // For one: kept for the message, read again after it.
    {
        const cCstaKeptRead kept;
        EXPECT_EQ(readPublic("30100"), "private");
        EXPECT_EQ(readPublic("30999"), "?");
        EXPECT_EQ(m_entries.size(), 2u) << "an unknown subscriber is kept as one";
        ASSERT_EQ(RSS::rssSeedSubscriberNumber("30100", true, ""), RSS::RSS_OK);
        EXPECT_EQ(readPublic("30100"), "private");
    }
    nextMessage();
    const cCstaKeptRead kept;
    EXPECT_EQ(readPublic("30100"), "public");
}
} // namespace csta_subscriber_entries_test
