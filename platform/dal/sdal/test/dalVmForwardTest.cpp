// The forwarding record of service 84: its activation time is optional in
// the stored text, so records written before it was kept still read.
#include "DalDb.h"
#include "SdalForwardSvcData.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

namespace
{
class DalVmForward : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = vyttest::makeTempDirForProcess("dal_vm_forward") + "/node.db";
        DAL::dalSetDbPath(m_db);
    }
    // The stored text of the number's record.
    std::string storedText() const
    {
        sqlite3* db = nullptr;
        std::string text = "(none)";
        if (sqlite3_open_v2(m_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM sdal_forward_data WHERE dn = ?1 AND service_number = 84", -1,
                                   &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, kDn, -1, SQLITE_STATIC);
                if (sqlite3_step(st) == SQLITE_ROW) text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return text;
    }
    static constexpr const char* kDn = "5552001";
    std::string m_db;
};
} // namespace

TEST_F(DalVmForward, StoredTextsReadWithOrWithoutTheActivationTime)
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

TEST_F(DalVmForward, TheTimeIsWrittenOnlyWhenThereIsOne)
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
