// Monitor requests of applications: the bulk monitor of a connection.
#include "CstaMonitor.h"

#include "CstaMessage.h"
#include "CstaMonitorRecord.h"
#include "CtigateServiceFixture.h"
#include "SdalCstaApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <string>
#include <vector>

namespace
{
const std::string MON_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
constexpr int32_t MON_PLAIN_APP = 6;

class CstaMonitorService : public cCtigateServiceFixture
{
protected:
    CstaMonitorService() : cCtigateServiceFixture("ctimonitortest") {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        connection(MON_PLAIN_APP, "127.0.0.8");
        // 127.0.0.7 (connection 5) exchanges internal-service messages with
        // the dispatcher process; 127.0.0.8 is a plain application.
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppInternalService("127.0.0.7", true), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.8", 0, ""), SDAL::SDAL_CSTA_OK);
    }
    void configure(const std::string& lines)
    {
        std::ofstream(m_dir + "/etc/config") << lines;
        CstaVytData::ReadAll();
    }
    // MonitorStart of the bulk device as the system-manager stage runs it;
    // the one text sent back.
    static std::string startBulk(int32_t handle, const char* invoke)
    {
        const std::string xml = "<MonitorStart xmlns=\"" + MON_ED4 +
                                "\"><monitorObject><deviceObject>BBBB</deviceObject></monitorObject></MonitorStart>";
        tsMessageWrapper w;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK);
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = handle;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", invoke);
        CstaCacheCstaAppData::get_instance().reset();
        {
            CstaMonitor monitor(w, nullptr);
            monitor.MonitorStart(nullptr);
        }
        const std::vector<std::string> texts = drain();
        EXPECT_EQ(texts.size(), 1u);
        return texts.empty() ? std::string() : texts.front();
    }
    // The cross-reference ids of the bulk monitors of a connection.
    static std::vector<std::string> bulkOf(int32_t handle)
    {
        std::list<CstaMonitorRecord> records;
        int32_t count = 0;
        std::vector<std::string> ids;
        if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(CstaMonitorRecord::BULK_DEVICE, records, count, true) != 0)
            return ids;
        for (const CstaMonitorRecord& r : records)
            if (r.m_connHandle == handle)
                ids.emplace_back(r.m_monitorXrefId);
        return ids;
    }
};
} // namespace

// Only an application provisioned for the dispatcher's internal services
// monitors in bulk; its second bulk monitor replaces the first once stored,
// and a refused one leaves the first running.
TEST_F(CstaMonitorService, TheBulkMonitorIsForTheDispatchersApplicationAndReplacesItsOldOne)
{
    std::string text = startBulk(MON_PLAIN_APP, "0001");
    EXPECT_TRUE(has(text, "invalidMonitorObject")) << text;
    EXPECT_TRUE(has(text, "0001")) << text;
    EXPECT_TRUE(bulkOf(MON_PLAIN_APP).empty());

    text = startBulk(APP, "0002");
    EXPECT_TRUE(has(text, "MonitorStartResponse")) << text;
    std::vector<std::string> ids = bulkOf(APP);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].rfind(CstaMonitorRecord::BULK_XREF_PREFIX, 0), 0u) << ids[0];
    EXPECT_TRUE(has(text, "<monitorCrossRefID>" + ids[0] + "</monitorCrossRefID>")) << text;
    const std::string first = ids[0];

    // Two monitors in the store (2001's and the bulk one): at a limit of two
    // the replacement does not count the monitor it replaces.
    configure("wiB/CSTA/MaxMonitoredEndpoints = 2\n");
    text = startBulk(APP, "0003");
    EXPECT_TRUE(has(text, "MonitorStartResponse")) << text;
    ids = bulkOf(APP);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(ids[0], first);
    EXPECT_TRUE(has(text, ids[0])) << text;

    // At a limit of one the replacement is refused and the old monitor stays.
    const std::string kept = ids[0];
    configure("wiB/CSTA/MaxMonitoredEndpoints = 1\n");
    text = startBulk(APP, "0004");
    EXPECT_TRUE(has(text, "objectMonitorLimitExceeded")) << text;
    ids = bulkOf(APP);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], kept);
}
