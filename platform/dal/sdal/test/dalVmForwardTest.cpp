// The forwarding record of service 84, on both engines: its activation
// time is optional in the stored text, so records written before it was
// kept still read.
#include "DalBackend.h"
#include "SdalForwardSvcData.h"
#include "SdalSvcData.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class DalVmForward : public daltest::cNodeEngineTest
{
protected:
    // The stored text of the number's record, read on a connection of its
    // own to where the node's settings put it.
    static std::string storedText()
    {
        std::string text = "(none)";
        auto db = DAL::dalConnect(DAL::dalDbTarget(), nullptr);
        auto st = db != nullptr ? db->prepare("SELECT value FROM sdal_forward_data WHERE dn = ?1 AND service_number = 84")
                                : nullptr;
        if (st != nullptr && st->bindAll(kDn) && st->step() == DAL::eDalRow::ROW)
            text = std::string(st->columnText(0));
        return text;
    }
    static constexpr const char* kDn = "5552001";
};
DAL_ON_BOTH_ENGINES(DalVmForward);
} // namespace

TEST_P(DalVmForward, StoredTextsReadWithOrWithoutTheActivationTime)
{
    using namespace SDAL;
    struct sCase
    {
        const char* text;
        int rc;
        int32_t ring;
        int64_t activated;
    };
    const sCase cases[] = {
        {"1,1,20", SDAL_OK, 20, 0},
        {"1,1,20,1798486620", SDAL_OK, 20, 1798486620},
        {"1,0,15,0", SDAL_OK, 15, 0},
        {"1,1,20,-5", SDAL_BAD_ARGUMENT, 0, 0},
        {"1,1,20,x", SDAL_BAD_ARGUMENT, 0, 0},
        {"1,1,20,5,6", SDAL_BAD_ARGUMENT, 0, 0},
        {"1,1", SDAL_BAD_ARGUMENT, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(sdalSeedForwardData(kDn, SDAL_SVC_VOICE_MAIL, c.text), SDAL_OK);
        sCfvmSvcData rec;
        std::strcpy(rec.m_dn, kDn);
        EXPECT_EQ(sdalReadCfvmRecord(rec), c.rc);
        if (c.rc != SDAL_OK) continue;
        EXPECT_EQ(rec.m_ringDuration, c.ring);
        EXPECT_EQ(rec.m_activationTime, c.activated);
    }
}

TEST_P(DalVmForward, TheTimeIsWrittenOnlyWhenThereIsOne)
{
    using namespace SDAL;
    sCfvmSvcData rec;
    std::strcpy(rec.m_dn, kDn);
    rec.m_mask = 1;
    rec.m_status = 1;
    rec.m_ringDuration = 25;
    rec.m_activationTime = 1798486620;
    ASSERT_EQ(sdalWriteCfvmRecord(rec), SDAL_OK);
    EXPECT_EQ(storedText(), "1,1,25,1798486620");
    sCfvmSvcData back;
    std::strcpy(back.m_dn, kDn);
    ASSERT_EQ(sdalReadCfvmRecord(back), SDAL_OK);
    EXPECT_EQ(back.m_activationTime, rec.m_activationTime);

    rec.m_status = 0;
    rec.m_activationTime = 0;
    ASSERT_EQ(sdalWriteCfvmRecord(rec), SDAL_OK);
    EXPECT_EQ(storedText(), "1,0,25") << "the form readers of the old records know";

    rec.m_activationTime = -1;
    EXPECT_EQ(sdalWriteCfvmRecord(rec), SDAL_BAD_ARGUMENT);
}
