// The hot-desking records read on every call, on both engines: a log-on or
// log-off seen by the next read whoever wrote it (this thread, another
// connection of the data layer; on SQLite, answered from memory while
// sdal_hotdesk is unchanged, and a writer outside the data layer within a
// moment); the active homes in pages.
#include "DalAnswered.h"
#include "SdalHotDesk.h"
#include "SdalSilmAgent.h"
#include "SdalSvcData.h"
#include "dalNodeEngine.h"
#include "dalOtherProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace
{
const char* const kHome = "5554001";
const char* const kPhone = "5554901";

class DalHotDesk : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        daltest::cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        m_path = m_dir + "/node.db";
        m_sqlite = GetParam() == DAL::eDalEngine::SQLITE;
        ASSERT_EQ(SDAL::sdalSeedHotDesk(kHome, SDAL::SDAL_SVC_HDH, nullptr, nullptr), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedHotDesk(kPhone, SDAL::SDAL_SVC_HDR, "12", "3"), SDAL::SDAL_OK);
    }
    static int readHome(SDAL::sHdhSvcData& rec)
    {
        rec = SDAL::sHdhSvcData{};
        std::strcpy(rec.m_hdr.m_dn, kHome);
        return SDAL::sdalReadHdhData(rec);
    }
    static int readPhone(SDAL::sHdrSvcData& rec)
    {
        rec = SDAL::sHdrSvcData{};
        std::strcpy(rec.m_hdr.m_dn, kPhone);
        return SDAL::sdalReadHdrData(rec);
    }
    // Both records as one text: "active:partner active:partner:rate:cos".
    static std::string both()
    {
        SDAL::sHdhSvcData home;
        SDAL::sHdrSvcData phone;
        if (readHome(home) != SDAL::SDAL_OK || readPhone(phone) != SDAL::SDAL_OK)
            return "failed";
        return std::to_string(home.m_active) + ":" + home.m_partner + " " + std::to_string(phone.m_active) + ":" +
               phone.m_partner + ":" + phone.m_rateArea + ":" + phone.m_classOfService;
    }
    // Whether both records read as want within a few seconds (a writer
    // outside the data layer is seen within a millisecond).
    static bool seenSoon(const std::string& want)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (both() != want)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
    static uint64_t fromFile() { return DAL::dalAnsweredCounts().m_fromFile; }

    std::string m_path;
    bool m_sqlite = true;  // what is answered from memory, and a tool's writes to the file: SQLite's only
};
DAL_ON_BOTH_ENGINES(DalHotDesk);
} // namespace

// A warm read takes nothing from the file; a write of another table keeps
// the records; a log-on or log-off of this thread is seen by the next read.
TEST_P(DalHotDesk, ReadsAreAnsweredFromMemoryAndFollowThisThreadsWrites)
{
    ASSERT_EQ(both(), "0: 0::12:3");
    const uint64_t cold = fromFile();
    ASSERT_EQ(both(), "0: 0::12:3");
    if (m_sqlite)
    {
        EXPECT_EQ(fromFile(), cold) << "warm reads answered from memory";
    }

    ASSERT_EQ(SDAL::sdalSeedServiceData("5554002", SDAL::SDAL_SVC_SILM_AGENT, "1,1"), SDAL::SDAL_OK);
    ASSERT_EQ(both(), "0: 0::12:3");
    if (m_sqlite)
    {
        EXPECT_EQ(fromFile(), cold) << "kept across a write of another table";
    }

    const struct
    {
        const char* dn;
        int32_t service;
        bool active;
        const char* partner;
        const char* want;
    } cases[] = {
        {kHome, SDAL::SDAL_SVC_HDH, true, kPhone, "1:5554901 0::12:3"},
        {kPhone, SDAL::SDAL_SVC_HDR, true, kHome, "1:5554901 1:5554001:12:3"},
        {kHome, SDAL::SDAL_SVC_HDH, false, "", "0: 1:5554001:12:3"},
        {kPhone, SDAL::SDAL_SVC_HDR, false, "", "0: 0::12:3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.want);
        ASSERT_EQ(SDAL::sdalSetHdSession(c.dn, c.service, c.active, c.partner), SDAL::SDAL_OK);
        EXPECT_EQ(both(), c.want);
        const uint64_t read = fromFile();
        EXPECT_EQ(both(), c.want);
        if (m_sqlite)
        {
            EXPECT_EQ(fromFile(), read) << "kept again after the change";
        }
    }
}

// A log-on through another connection of the data layer (another thread)
// is seen by the next read of this one; a write of the table outside the
// data layer (a tool on the file) within a moment; a record provisioned or
// removed the same way too.
TEST_P(DalHotDesk, WritesOfOtherConnectionsAreSeen)
{
    ASSERT_EQ(both(), "0: 0::12:3");
    int rc = SDAL::SDAL_DB_FAILURE;
    std::thread other([&rc] { rc = SDAL::sdalSetHdSession(kHome, SDAL::SDAL_SVC_HDH, true, kPhone); });
    other.join();
    ASSERT_EQ(rc, SDAL::SDAL_OK);
    EXPECT_EQ(both(), "1:5554901 0::12:3");
    if (!m_sqlite)
        return;

    ASSERT_TRUE(daltest::writeFromOtherProcess(
        m_path, "UPDATE sdal_hotdesk SET active = 1, partner = '5554001' WHERE dn = '5554901' AND service_number = 156"));
    EXPECT_TRUE(seenSoon("1:5554901 1:5554001:12:3"));

    ASSERT_TRUE(daltest::writeFromOtherProcess(
        m_path, "UPDATE sdal_hotdesk SET active = 0, partner = '', rate_area = '7' WHERE service_number = 156"));
    EXPECT_TRUE(seenSoon("1:5554901 0::7:3"));

    ASSERT_TRUE(daltest::writeFromOtherProcess(m_path, "DELETE FROM sdal_hotdesk WHERE dn = '5554001'"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    SDAL::sHdhSvcData home;
    while (readHome(home) != SDAL::SDAL_NOT_FOUND && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(readHome(home), SDAL::SDAL_NOT_FOUND);
}

namespace
{
// The active homes come in pages in the order they were provisioned, each
// page after the last index of the one before; a home provisioned again is
// a new record, logged off, and last when it logs on again.
TEST_P(DalHotDesk, ActiveHomesComeInPagesInTheirOrder)
{
    const char* const kHomes[] = {"5554002", "5554003", "5554004"};
    for (const char* dn : kHomes)
    {
        ASSERT_EQ(SDAL::sdalSeedHotDesk(dn, SDAL::SDAL_SVC_HDH, nullptr, nullptr), SDAL::SDAL_OK);
    }
    for (const char* dn : {kHome, "5554002", "5554004"})
    {
        ASSERT_EQ(SDAL::sdalSetHdSession(dn, SDAL::SDAL_SVC_HDH, true, kPhone), SDAL::SDAL_OK);
    }
    const auto pages = [] {
        std::string out;
        int64_t after = 0;
        for (int page = 0; page < 10; ++page)
        {
            SDAL::sHdActiveHome rows[2];
            int count = -1;
            if (SDAL::sdalReadActiveHomes(after, 2, rows, count) != SDAL::SDAL_OK)
                return std::string("failed");
            if (count == 0)
                break;
            out += out.empty() ? "" : " |";
            for (int i = 0; i < count; ++i)
            {
                if (rows[i].m_index <= after)
                    return std::string("index not after the page before");
                after = rows[i].m_index;
                out += std::string(" ") + rows[i].m_dn;
            }
        }
        return out;
    };
    EXPECT_EQ(pages(), " 5554001 5554002 | 5554004");
    ASSERT_EQ(SDAL::sdalSeedHotDesk(kHome, SDAL::SDAL_SVC_HDH, nullptr, nullptr), SDAL::SDAL_OK);
    EXPECT_EQ(pages(), " 5554002 5554004");
    ASSERT_EQ(SDAL::sdalSetHdSession(kHome, SDAL::SDAL_SVC_HDH, true, kPhone), SDAL::SDAL_OK);
    EXPECT_EQ(pages(), " 5554002 5554004 | 5554001");
    SDAL::sHdActiveHome row;
    int count = 0;
    EXPECT_EQ(SDAL::sdalReadActiveHomes(0, 0, &row, count), SDAL::SDAL_BAD_ARGUMENT);
}
} // namespace
