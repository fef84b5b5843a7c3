// Whether a device is in service, from its subscriber data (administrative
// block, connection type, registration status); the look-up key's limits;
// the same answers from the access facts kept from one message to the next,
// which also give the keyset and hunt-group flags.
#include "CstaSnapShot.h"
#include "CstaCache.h"
#include "CtigateKeptFacts.h"
#include "MlhgTbl.h"
#include "RssKeysetLines.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace csta_device_in_service_test
{
// Parameter: whether the answers are kept, as the main loop keeps them.
class CstaDeviceInService : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_facts.start("csta_in_service", GetParam());
        nextMessage();
    }
    void TearDown() override { m_facts.stop(); }
    void nextMessage() { m_facts.nextMessage(); }
    // The answer, asked in two messages (kept: the second from the kept
    // facts), which must agree.
    bool inService(const char* dn)
    {
        const bool first = cCstaSnapshotDevice::deviceInService(dn);
        nextMessage();
        EXPECT_EQ(cCstaSnapshotDevice::deviceInService(dn), first) << (dn != nullptr ? dn : "null");
        return first;
    }
    // A subscriber with its access facts; registration < 0: no status kept.
    static void device(int index, const char* dn, const char* connectionType, const char* adminState,
                       int registration)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);   // the key may be longer than a public DN
        std::strcpy(rec.m_Status, "1");
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriberAccess(dn, connectionType, adminState), RSS::RSS_OK);
        if (registration < 0)
            return;
        RSS::SubStatus st;
        st.m_stateFlags = registration;
        st.m_updateMask = 2;
        ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(st, index, 1, true, 0), RSS::RSS_OK);
    }
    static void registration(int index, int flags)
    {
        RSS::SubStatus st;
        st.m_stateFlags = flags;
        st.m_updateMask = 2;
        ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(st, index, 1, true, 0), RSS::RSS_OK);
    }
    cCtigateKeptFacts m_facts;
    CstaCacheSubscriberFlags& m_flags = CstaCacheSubscriberFlags::get_instance();
};

TEST_P(CstaDeviceInService, AdministrativeBlockConnectionTypeAndRegistration)
{
    struct sCase
    {
        const char* dn;
        const char* connectionType;
        const char* adminState;
        int registration;   // < 0: no status kept
        bool inService;
    } cases[] = {
        {"5001", "3", "0", 1, false},    // blocked wins over everything
        {"5002", "2", "0", -1, false},
        {"5003", "3", "00", 1, true},    // only the exact text "0" blocks
        {"5004", "3", " 0", 1, true},
        {"5005", "3", "", 1, true},
        {"5006", "3", "1", 0, false},    // registered devices: bit 0 decides
        {"5007", "3", "1", 1, true},
        {"5008", "3", "1", 2, false},
        {"5009", "3", "1", 3, true},
        {"5010", "3", "1", -1, true},    // no status: in service
        {"5011", "2", "1", 0, true},     // other connection types never look
        {"5012", "4", "1", 0, true},
        {"5013", "", "1", 0, true},
        {"5014", "x", "1", 0, true},
        {"5015", "03", "1", 0, false},   // read as a number up to a non-digit
        {"5016", " 3", "1", 0, false},
        {"5017", "3x", "1", 0, false},
    };
    int index = 100;
    for (const sCase& c : cases)
        device(++index, c.dn, c.connectionType, c.adminState, c.registration);
    nextMessage();
    for (const sCase& c : cases)
        EXPECT_EQ(inService(c.dn), c.inService) << c.dn;
}

TEST_P(CstaDeviceInService, UnknownNullAndLongDevices)
{
    nextMessage();
    EXPECT_TRUE(inService("5999")) << "no subscriber data";
    EXPECT_TRUE(inService(nullptr));
    EXPECT_TRUE(inService(""));
    // A DN of 45 characters is looked up by its first 41 in both tables.
    const std::string key(41, '7');
    device(200, key.c_str(), "3", "1", 0);
    nextMessage();
    EXPECT_FALSE(inService((key + "1234").c_str()));
    registration(200, 1);
    EXPECT_TRUE(inService((key + "1234").c_str()));
}

// Between two messages: the registration status is read at every question,
// a changed access row or subscriber entry is seen at the next message.
TEST_P(CstaDeviceInService, ChangesAreSeenAtTheNextMessage)
{
    device(301, "6001", "3", "1", 1);
    device(302, "6002", "2", "1", -1);
    nextMessage();
    ASSERT_TRUE(inService("6001"));
    ASSERT_TRUE(inService("6002"));
    registration(301, 0);
    EXPECT_FALSE(cCstaSnapshotDevice::deviceInService("6001")) << "the status, in the same message";
    ASSERT_EQ(RSS::rssSeedSubscriberAccess("6002", "2", "0"), RSS::RSS_OK);
    nextMessage();
    EXPECT_FALSE(cCstaSnapshotDevice::deviceInService("6002")) << "blocked";
    ASSERT_EQ(RSS::rssSeedSubscriberAccess("6002", "3", "1"), RSS::RSS_OK);
    nextMessage();
    EXPECT_TRUE(cCstaSnapshotDevice::deviceInService("6002")) << "registered, no status";
    // A device whose subscriber entry comes later is looked up anew.
    EXPECT_TRUE(inService("6003"));
    device(303, "6003", "2", "0", -1);
    nextMessage();
    EXPECT_FALSE(cCstaSnapshotDevice::deviceInService("6003"));
}

// The keyset and hunt-group flags are the same whichever question reads a
// device's facts first (the in-service check's read of the access facts
// gives them too): a pilot, a member, a keyset, a plain subscriber, a number
// with access facts but no subscriber entry.
TEST_P(CstaDeviceInService, TheFlagsAreTheSameWhicheverQuestionComesFirst)
{
    device(401, "7001", "2", "1", -1);
    device(402, "7002", "2", "1", -1);
    device(403, "7003", "2", "1", -1);
    device(404, "7004", "2", "1", -1);
    ASSERT_EQ(RSS::rssSeedSubscriberAccess("7005", "2", "1"), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("7005", MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("7001", MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("7001", "7002", false), MLHG::MLHG_OK);
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{403, 1, 0}), RSS::RSS_OK);
    const struct
    {
        const char* dn;
        bool pilot, member, keyset;
    } cases[] = {
        {"7001", true, false, false}, {"7002", false, true, false}, {"7003", false, false, true},
        {"7004", false, false, false}, {"7005", false, false, false},
    };
    enum eFirst
    {
        IN_SERVICE,
        KEYSET,
        GROUPS
    };
    for (const eFirst first : {IN_SERVICE, KEYSET, GROUPS})
        for (const auto& c : cases)
        {
            m_flags.enable(GetParam());
            nextMessage();
            if (first == IN_SERVICE)
                EXPECT_TRUE(cCstaSnapshotDevice::deviceInService(c.dn)) << c.dn;
            else if (first == KEYSET)
                EXPECT_EQ(m_flags.keysetOf(c.dn), c.keyset) << c.dn;
            else
                EXPECT_EQ(m_flags.flagsOf(c.dn, true).pilot, c.pilot) << c.dn;
            for (int message = 0; message < 2; ++message)
            {
                const sCstaSubscriberFlags flags = m_flags.flagsOf(c.dn, true);
                EXPECT_EQ(flags.pilot, c.pilot) << c.dn << " first " << first;
                EXPECT_EQ(flags.member, c.member) << c.dn << " first " << first;
                EXPECT_EQ(m_flags.keysetOf(c.dn), c.keyset) << c.dn << " first " << first;
                EXPECT_TRUE(cCstaSnapshotDevice::deviceInService(c.dn)) << c.dn;
                nextMessage();
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Kept, CstaDeviceInService, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Kept" : "Read"; });
} // namespace csta_device_in_service_test
