// Whether a device is in service, from its subscriber data (administrative
// block, connection type, registration status); the look-up key's limits.
#include "CstaSnapShot.h"
#include "DalDb.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace csta_device_in_service_test
{
class CstaDeviceInService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("csta_in_service");
        DAL::dalSetDbPath(dir + "/node.db");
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
};

TEST_F(CstaDeviceInService, AdministrativeBlockConnectionTypeAndRegistration)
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
    for (const sCase& c : cases)
        EXPECT_EQ(cCstaSnapshotDevice::deviceInService(c.dn), c.inService) << c.dn;
}

TEST_F(CstaDeviceInService, UnknownNullAndLongDevices)
{
    EXPECT_TRUE(cCstaSnapshotDevice::deviceInService("5999")) << "no subscriber data";
    EXPECT_TRUE(cCstaSnapshotDevice::deviceInService(nullptr));
    EXPECT_TRUE(cCstaSnapshotDevice::deviceInService(""));
    // A DN of 45 characters is looked up by its first 41 in both tables.
    const std::string key(41, '7');
    device(200, key.c_str(), "3", "1", 0);
    EXPECT_FALSE(cCstaSnapshotDevice::deviceInService((key + "1234").c_str()));
    RSS::SubStatus st;
    st.m_stateFlags = 1;
    st.m_updateMask = 2;
    ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(st, 200, 1, true, 0), RSS::RSS_OK);
    EXPECT_TRUE(cCstaSnapshotDevice::deviceInService((key + "1234").c_str()));
}
} // namespace csta_device_in_service_test
