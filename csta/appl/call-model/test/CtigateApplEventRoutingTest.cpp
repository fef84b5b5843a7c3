// How an event's companions travel: the pending events of other
// connections go with the event to each application that gets it (and to no
// other, not even the monitors of the device of an entry's connection), and
// copies of one event to several applications without shared-bridged
// appearances are traced in full only once.
#include "CstaMonitor.h"
#include "CstaTrace.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateServiceFixture.h"
#include "OpRtt.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t RT_PLAIN_APP = 6;
constexpr int32_t RT_BULK_APP = 7;
constexpr int32_t RT_OTHER_SBA_APP = 8;

class CtigateApplEventRouting : public cCtigateServiceFixture
{
protected:
    CtigateApplEventRouting() : cCtigateServiceFixture("ctiapplrouting") {}

    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        sharedAppearances(true);
        // APP (11M on 2001) and the other application (21M on 2002 only)
        // have shared-bridged appearances, the plain one (12M on 2001) not;
        // the bulk monitor's application has no record of its own.
        for (const char* ip : {"127.0.0.7", "127.0.0.8", "127.0.0.10"})
            ASSERT_EQ(SDAL::sdalSeedCstaApp(ip, 0, ""), SDAL::SDAL_CSTA_OK);
        SDAL::sCstaAppFeatures sba;
        sba.sharedBridgedAppearances = true;
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.7", sba), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.10", sba), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.8", SDAL::sCstaAppFeatures{}), SDAL::SDAL_CSTA_OK);
        CstaCacheCstaAppData::get_instance().reset();
        connection(RT_PLAIN_APP, "127.0.0.8");
        connection(RT_BULK_APP, "127.0.0.9");
        connection(RT_OTHER_SBA_APP, "127.0.0.10");
        monitor("12M", "2001", RT_PLAIN_APP);
        monitor("21M", "2002", RT_OTHER_SBA_APP);
        monitor("XR:BBBB1", CstaMonitorRecord::BULK_DEVICE, RT_BULK_APP);
        // 2001 may be watched by bulk monitors, 2002 not.
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2201"), 0);
        drain();
    }
    void TearDown() override
    {
        OpRttXtraMask = 0;
        cCtigateServiceFixture::TearDown();
    }

    void sharedAppearances(bool on)
    {
        std::ofstream(m_dir + "/etc/config") << (on ? "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n" : "");
        CstaVytData::ReadAll();
        CstaCacheCstaAppData::get_instance().reset();
    }

    static void monitor(const char* xref, const char* dn, int32_t handle)
    {
        CstaMonitorRecord m(xref);
        std::strcpy(m.m_deviceDN, dn);
        m.m_connHandle = handle;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    }

    // The plain application's monitor takes Delivered events out, or lets
    // everything through.
    static void filterPlain(bool delivered)
    {
        int32_t f1 = 0, f2 = 0, f3 = 0;
        if (delivered)
        {
            std::unique_ptr<cElementBase> e;
            const std::string xml = "<MonitorStart><requestedMonitorFilter><callcontrol><delivered>true</delivered>"
                                    "</callcontrol></requestedMonitorFilter></MonitorStart>";
            ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK);
            CstaMonitor::CreateBitmapsFromXML(*e, "requestedMonitorFilter", f1, f2, f3);
            ASSERT_NE(f1 | f2 | f3, 0);
        }
        ASSERT_EQ(CstaMonitorRecord::setMonitorFilterBitMask1Async("12M", f1), 0);
        ASSERT_EQ(CstaMonitorRecord::setMonitorFilterBitMask2Async("12M", f2), 0);
        ASSERT_EQ(CstaMonitorRecord::setMonitorFilterBitMask3Async("12M", f3), 0);
    }

    static std::string context(const char* dn, const char* uceCtx)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::strcpy(c.m_uceCallContextId, uceCtx);
        c.m_connectionState = CSTA_CONNECTED;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c.m_cstaCtxId;
    }

    // "Element@crossReference" per text, in the order sent.
    static std::vector<std::string> sends(const std::vector<std::string>& texts)
    {
        std::vector<std::string> out;
        for (const std::string& t : texts)
        {
            const std::size_t open = t.find('<', t.find("?>") == std::string::npos ? 0 : t.find("?>") + 2);
            const std::size_t end = t.find_first_of(" >/", open + 1);
            std::string name = open == std::string::npos ? "?" : t.substr(open + 1, end - open - 1);
            const std::size_t a = t.find("<monitorCrossRefID>");
            const std::size_t b = t.find("</monitorCrossRefID>");
            const std::string xref = a == std::string::npos || b == std::string::npos ? "" : t.substr(a + 19, b - a - 19);
            out.push_back(name + "@" + xref);
        }
        return out;
    }
};

std::string routingTraceSince(std::size_t from)
{
    OpRttReopen();
    std::ifstream in(OpRttTraceFilePath());
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return from < trace.size() ? trace.substr(from) : std::string();
}
} // namespace

// Each application that gets the event gets its pending events right after
// it, under the same cross-reference id (a bulk monitor's under the record's
// own id), those for shared-bridged applications only there; an entry about
// another device's connection does not reach that device's monitors. An
// application that does not get the event gets none of its pending events,
// and without the shared-bridged setting none go at all.
TEST_F(CtigateApplEventRouting, PendingEventsGoWithTheEventToEachApplicationThatGetsIt)
{
    const std::string main = context("2001", "FF00000000000000000000000000D001");
    const std::string appearance = context("2001", "FF00000000000000000000000000D002");
    const std::string partner = context("2002", "FF00000000000000000000000000D003");
    const struct
    {
        const char* what;
        bool setting;
        int32_t onlyTo;      // the event only for this application (0: for all)
        bool plainFiltered;  // the plain application's monitor filters the event out
        std::vector<std::string> expected;
    } cases[] = {
        {"an event for all", true, 0, false,
         {"DeliveredEvent@11M", "BridgedEvent@11M", "HeldEvent@11M", "CallInformationEvent@11M", "DeliveredEvent@12M",
          "CallInformationEvent@12M", "DeliveredEvent@2001|", "CallInformationEvent@"}},
        {"an event for the plain application only", true, RT_PLAIN_APP, false,
         {"DeliveredEvent@12M", "CallInformationEvent@12M"}},
        {"the plain application's filter takes the event", true, 0, true,
         {"DeliveredEvent@11M", "BridgedEvent@11M", "HeldEvent@11M", "CallInformationEvent@11M",
          "DeliveredEvent@2001|", "CallInformationEvent@"}},
        {"no shared-bridged appearances", false, 0, false,
         {"DeliveredEvent@11M", "DeliveredEvent@12M", "DeliveredEvent@2001|"}},
    };
    for (const auto& c : cases)
    {
        sharedAppearances(c.setting);
        filterPlain(c.plainFiltered);
        cCtigateApplEvent out("2001", main.c_str(), -1);
        out.setCstaEvResponsePtr(CtigateNewEventElement("DeliveredEvent"));
        if (c.onlyTo != 0)
            out.setSendOnlyToRequester(c.onlyTo);
        out.addPendingEvent(CtigatePendingEvent(appearance.c_str(), CtigateNewEventElement("BridgedEvent"),
                                                {CTIGATE_PENDING_SBA_ONLY}));
        sCstaPendingEvent held =
            CtigatePendingEvent(partner.c_str(), CtigateNewEventElement("HeldEvent"), {CTIGATE_PENDING_SBA_ONLY});
        held.deviceDn = "2002";
        out.addPendingEvent(std::move(held));
        out.addPendingEvent(CtigatePendingEvent(appearance.c_str(), CtigateNewEventElement("CallInformationEvent"), {}));
        out.send(nullptr, 0);
        std::vector<std::string> got = sends(drain());
        // The bulk monitor names the device and its international number.
        for (std::string& s : got)
            if (s.rfind("DeliveredEvent@2001|", 0) == 0)
                s = "DeliveredEvent@2001|";
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// A pending event that ends its connection takes the context out of the
// store once it went out; it still reaches the later applications, and the
// context goes also when no application got it.
TEST_F(CtigateApplEventRouting, AnEndedAppearanceLeavesTheStoreAfterItsEvent)
{
    const std::string main = context("2001", "FF00000000000000000000000000D011");
    for (const bool setting : {true, false})
    {
        sharedAppearances(setting);
        const std::string ended = context("2001", setting ? "FF00000000000000000000000000D012"
                                                          : "FF00000000000000000000000000D013");
        cCtigateApplEvent out("2001", main.c_str(), -1);
        out.setCstaEvResponsePtr(CtigateNewEventElement("EstablishedEvent"));
        out.addPendingEvent(CtigatePendingEvent(ended.c_str(), CtigateNewEventElement("ConnectionClearedEvent"),
                                                {CTIGATE_PENDING_DELETE_CONTEXT}));
        out.send(nullptr, 0);
        int cleared = 0;
        for (const std::string& s : sends(drain()))
            if (s.rfind("ConnectionClearedEvent@", 0) == 0)
                ++cleared;
        EXPECT_EQ(cleared, setting ? 3 : 0) << setting;
        cCstaCallContext gone;
        EXPECT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(ended.c_str(), gone), 0) << setting;
        EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(main.c_str(), gone), 0) << setting;
    }
}

// The first application without shared-bridged appearances that gets an
// event has it traced in full; each further one only in the short
// "Duplicate from above" form. Applications with shared-bridged appearances
// are always traced in full, an application that did not get the event does
// not count, and the extra mask is back as it was after the sending.
TEST_F(CtigateApplEventRouting, CopiesToPlainApplicationsAreTracedShortAfterTheFirst)
{
    OpRttInit(-1, "ctiroutetrace");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_INT), 0);
    const auto full = [](int32_t h) { return "(+)(SRS_TTUD_OUT_MSG): conHdl=" + std::to_string(h) + ","; };
    const auto shortForm = [](int32_t h) {
        return "(+)(SRS_TTUD_OUT_MSG): Duplicate from above - conHdl=" + std::to_string(h) + ",";
    };
    for (const bool plainFiltered : {false, true})
    {
        filterPlain(plainFiltered);
        OpRttXtraMask = 0x40;
        const std::size_t mark = routingTraceSince(0).size();
        cCtigateApplEvent out("2001", nullptr, -1);
        out.setCstaEvResponsePtr(CtigateNewEventElement("DeliveredEvent"));
        EXPECT_EQ(out.send(nullptr, 0), plainFiltered ? 2 : 3);
        EXPECT_EQ(OpRttXtraMask, 0x40) << "the extra mask is restored";
        OpRttXtraMask = 0;
        const std::string trace = routingTraceSince(mark);
        EXPECT_NE(trace.find(full(APP)), std::string::npos) << trace;
        if (plainFiltered)
        {
            EXPECT_EQ(trace.find("conHdl=" + std::to_string(RT_PLAIN_APP)), std::string::npos) << trace;
            EXPECT_NE(trace.find(full(RT_BULK_APP)), std::string::npos) << trace;
        }
        else
        {
            EXPECT_NE(trace.find(full(RT_PLAIN_APP)), std::string::npos) << trace;
            EXPECT_NE(trace.find(shortForm(RT_BULK_APP)), std::string::npos) << trace;
            EXPECT_EQ(trace.find(full(RT_BULK_APP)), std::string::npos) << trace;
        }
        EXPECT_EQ(trace.find(shortForm(APP)), std::string::npos) << trace;
        drain();
    }
}

// An application that monitors the device twice gets the pending events
// with each copy of the event; neither it nor another application gets a
// copy through a monitor of the entry's own device.
TEST_F(CtigateApplEventRouting, EachMonitorOfTheDeviceGetsThePendingEvents)
{
    monitor("13M", "2001", APP);
    monitor("23M", "2002", APP);
    const std::string main = context("2001", "FF00000000000000000000000000D021");
    const std::string partner = context("2002", "FF00000000000000000000000000D022");
    cCtigateApplEvent out("2001", main.c_str(), -1);
    out.setCstaEvResponsePtr(CtigateNewEventElement("DeliveredEvent"));
    sCstaPendingEvent held =
        CtigatePendingEvent(partner.c_str(), CtigateNewEventElement("HeldEvent"), {CTIGATE_PENDING_SBA_ONLY});
    held.deviceDn = "2002";
    out.addPendingEvent(std::move(held));
    out.send(nullptr, 0);
    std::vector<std::string> got;
    for (const std::string& s : sends(drain()))
        if (s.rfind("HeldEvent@", 0) == 0)
            got.push_back(s);
    EXPECT_EQ(got, (std::vector<std::string>{"HeldEvent@11M", "HeldEvent@13M"}));
}
