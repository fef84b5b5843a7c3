// The memory-slot record (service 85), on both engines: its bytes
// round-trip through the store; a bad stored text or a bad update is refused.
#include "SdalMemSlot.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class DalMemSlot : public daltest::cNodeEngineTest
{
protected:
    static SDAL::SdalMemSlotUpdate recordOf(const char* dn)
    {
        SDAL::SdalMemSlotUpdate u;
        auto* hdr = reinterpret_cast<SDAL::sSvcData*>(u.m_data);
        std::strcpy(hdr->m_dn, dn);
        hdr->m_serviceNumber = SDAL::SDAL_SVC_MEM_SLOT;
        return u;
    }
};
DAL_ON_BOTH_ENGINES(DalMemSlot);
} // namespace

TEST_P(DalMemSlot, MarkedBytesAreKeptAndTheRestReadsZero)
{
    using namespace SDAL;
    SdalMemSlotUpdate u = recordOf("5552002");
    EXPECT_EQ(sdalReadMemSlotRecord(u.m_data, SDAL_MEM_SLOT_RECORD_SIZE), SDAL_NOT_FOUND);
    u.m_data[SDAL_MEM_SLOT_VM_FORWARD_AT] = 1;
    u.m_data[30] = 200;
    ASSERT_EQ(sdalModMemSlotData(u, true), SDAL_OK);

    SdalMemSlotUpdate back = recordOf("5552002");
    std::memset(back.m_data + sizeof(sSvcData), 0xee, SDAL_MEM_SLOT_RECORD_SIZE - sizeof(sSvcData));
    ASSERT_EQ(sdalReadMemSlotRecord(back.m_data, SDAL_MEM_SLOT_RECORD_SIZE), SDAL_OK);
    EXPECT_EQ(std::memcmp(back.m_data, u.m_data, SDAL_MEM_SLOT_RECORD_SIZE), 0);

    // Clearing the bytes leaves an all-zero record.
    u.m_data[SDAL_MEM_SLOT_VM_FORWARD_AT] = 0;
    u.m_data[30] = 0;
    ASSERT_EQ(sdalModMemSlotData(u, true), SDAL_OK);
    ASSERT_EQ(sdalReadMemSlotRecord(back.m_data, SDAL_MEM_SLOT_RECORD_SIZE), SDAL_OK);
    EXPECT_EQ(back.m_data[SDAL_MEM_SLOT_VM_FORWARD_AT], 0);
}

TEST_P(DalMemSlot, BadTextsAndUpdatesAreRefused)
{
    using namespace SDAL;
    for (const char* text : {"888", "888:", ":1", "888:256", "888:-1", "5:1", "1432:1", "888:1,x"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(sdalSeedServiceData("5552003", SDAL_SVC_MEM_SLOT, text), SDAL_OK);
        SdalMemSlotUpdate u = recordOf("5552003");
        EXPECT_EQ(sdalReadMemSlotRecord(u.m_data, SDAL_MEM_SLOT_RECORD_SIZE), SDAL_BAD_ARGUMENT);
    }
    SdalMemSlotUpdate u = recordOf("5552003");
    u.m_length = SDAL_MEM_SLOT_RECORD_SIZE + 1;
    EXPECT_EQ(sdalModMemSlotData(u, true), SDAL_BAD_ARGUMENT);
    u.m_length = 4;
    EXPECT_EQ(sdalModMemSlotData(u, true), SDAL_BAD_ARGUMENT);
    SdalMemSlotUpdate empty = recordOf("");
    EXPECT_EQ(sdalModMemSlotData(empty, true), SDAL_BAD_ARGUMENT);
}
