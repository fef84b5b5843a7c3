// The per-application presentation of events: what an application without
// version-8 private data, with shared bridged appearances, with emergency
// private data or with consultation on hold gets; the given element is
// never changed. The last-redirection rewrite (needs an engine message) is
// left to the call tests.
#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaReplication.h"
#include "CstaServicesPermitted.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaVytData.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateEventFilters.h"
#include "CtigateOutgoing.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace ctigate_event_filters_test
{
constexpr int32_t FULL = 31;    // every setting on
constexpr int32_t PLAIN = 32;   // a record, every setting off
constexpr int32_t NONE = 33;    // no record at all

class CtigateEventFilters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        m_dir = vyttest::makeTempDirForProcess("ctigate_filters");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n";
        CstaVytData::ReadAll();
        SetCstaStoreDir(m_dir);
        DAL::dalSetDbPath(m_dir + "/node.db");
        CstaCacheCstaAppData::get_instance().reset();
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        CstaConnectionRecord::detachStore();
        CstaConnectionRecord::setInstance(12);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(15);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        connect(FULL, "127.0.0.41");
        connect(PLAIN, "127.0.0.42");
        connect(NONE, "127.0.0.43");
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.41", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.42", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.41", true, false), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.41", {true, true, true, 110, 120}), SDAL::SDAL_CSTA_OK);
    }
    void TearDown() override
    {
        cCstaCallContext::detachStore();
        CstaConnectionRecord::detachStore();
        SetCstaReplicationSink(nullptr);
        CstaCacheCstaAppData::get_instance().reset();
    }
    static void connect(int32_t handle, const char* remote)
    {
        CstaConnectionRecord r;
        r.m_connHandle = handle;
        r.m_connType = CONN_TYPE_TTUD;
        r.m_remoteAddr.ip.setIPAddress(remote);
        r.m_remoteAddr.port = 40000;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_localAddr.port = 1040;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r), 0);
    }
    // An event element with the given vendor private items.
    static std::unique_ptr<cElementBase> event(const char* name, std::initializer_list<const char*> items)
    {
        std::unique_ptr<cElementBase> e = CtigateNewEventElement(name);
        e->SetData("cause", "normal");
        for (const char* item : items)
            CtigateSetPrivateItem(*e, item, "1");
        return e;
    }
    static std::string text(const cElementBase& e)
    {
        std::string xml;
        e.BuildToXML(xml, true);
        return xml;
    }
    // What the connection gets: the filtered copy, else the element itself.
    static std::string sent(const cElementBase& e, int32_t handle, const char* ctxId = "")
    {
        CstaCacheCstaAppData::get_instance().reset();
        std::unique_ptr<cElementBase> copy = filterEvents(e, handle, ctxId, nullptr);
        return text(copy != nullptr ? *copy : e);
    }
    // A context of a call the engine named.
    static cCstaCallContext call(const char* dn, int n)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "D3D3D3D3D3D3D3D3D3D3D3D3D3D3%04d", n);
        char rcid[33];
        std::snprintf(rcid, sizeof rcid, "1122334455667788990011223344%04d", n);
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        return c;
    }
    static bool has(const std::string& xml, const char* what) { return xml.find(what) != std::string::npos; }
    std::string m_dir;
};

TEST_F(CtigateEventFilters, VersionEightPrivateDataOnlyForApplicationsThatTakeIt)
{
    const auto est = event("EstablishedEvent", {"broadcast", "joinedCall", "extendedCauseCode"});
    const std::string before = text(*est);
    for (int32_t handle : {PLAIN, NONE})
    {
        const std::string xml = sent(*est, handle, "C1");
        EXPECT_FALSE(has(xml, "extensions")) << "nothing left, no extensions: " << xml;
        EXPECT_TRUE(has(xml, "<cause>normal")) << xml;
    }
    const std::string full = sent(*est, FULL, "C1");
    for (const char* item : {"broadcast", "joinedCall", "extendedCauseCode"})
        EXPECT_TRUE(has(full, item)) << item;
    EXPECT_EQ(text(*est), before) << "the given element is never changed";
    // Kept items stay: only what the filters name goes.
    const auto mixed = event("EstablishedEvent", {"broadcast", "correlatorCallId"});
    const std::string xml = sent(*mixed, PLAIN, "C1");
    EXPECT_FALSE(has(xml, "broadcast")) << xml;
    EXPECT_TRUE(has(xml, "correlatorCallId")) << xml;
}

TEST_F(CtigateEventFilters, PerEventKindPrivateData)
{
    const struct
    {
        const char* event;
        const char* item;
    } cases[] = {
        {"ForwardingEvent", "forwardingCapsChange"}, {"DoNotDisturbEvent", "DNDResume"},
        {"OfferedEvent", "onsCall"},                 {"HeldEvent", "broadcast"},
        {"DeviceCapsChangedEvent", "virtualDeskPhone"}, {"AgentReadyEvent", "extendedMakeBusyList"},
    };
    for (const auto& c : cases)
    {
        const auto e = event(c.event, {c.item});
        EXPECT_FALSE(has(sent(*e, PLAIN, "C1"), c.item)) << c.event;
        EXPECT_TRUE(has(sent(*e, FULL, "C1"), c.item)) << c.event;
    }
    // Another kind keeps the item: the filters are per event kind.
    const auto delivered = event("DeliveredEvent", {"onsCall", "DNDResume"});
    EXPECT_EQ(filterEvents(*delivered, PLAIN, "C1", nullptr), nullptr);
}

// A filter that would take nothing away gives no copy (the event goes as
// it is); an empty private element still goes, with its extensions.
TEST_F(CtigateEventFilters, NothingToStripGivesNoCopy)
{
    for (const char* kind : {"DoNotDisturbEvent", "HeldEvent", "EstablishedEvent", "OriginatedEvent",
                             "DeviceCapsChangedEvent", "AgentReadyEvent", "OfferedEvent"})
    {
        const auto plain = event(kind, {});
        EXPECT_EQ(filterEvents(*plain, PLAIN, "C1", nullptr), nullptr) << kind;
        const auto other = event(kind, {"correlatorCallId"});
        EXPECT_EQ(filterEvents(*other, PLAIN, "C1", nullptr), nullptr) << kind;
        const auto empty = event(kind, {});
        CstaVendorPrivateNode(*empty);
        ASSERT_TRUE(has(text(*empty), "extensions")) << kind;
        EXPECT_FALSE(has(sent(*empty, PLAIN, "C1"), "extensions"))
            << kind << ": an empty private element goes with its extensions";
    }
}

TEST_F(CtigateEventFilters, KeyOperationAndEmergencyData)
{
    const auto e = event("DeliveredEvent", {"keyOperation", "emergencyLocation"});
    const std::string sbaApp = sent(*e, FULL, "C1");
    EXPECT_FALSE(has(sbaApp, "keyOperation")) << sbaApp;
    EXPECT_TRUE(has(sbaApp, "emergencyLocation")) << sbaApp;
    const std::string plain = sent(*e, PLAIN, "C1");
    EXPECT_TRUE(has(plain, "keyOperation")) << plain;
    EXPECT_FALSE(has(plain, "emergencyLocation")) << plain;
    // Without a call context only the key operation and the tail filters run.
    const std::string noContext = sent(*e, PLAIN, nullptr);
    EXPECT_TRUE(has(noContext, "emergencyLocation")) << noContext;
}

TEST_F(CtigateEventFilters, ConsultationOnHoldAndKeysetSecondaryLines)
{
    cCstaCallContext held = call("2001", 1);
    held.m_connectionState = CSTA_HOLD;
    held.m_flags = CCFLAG_ESTABLISHED | 0x10000;                 // consultation-hold mark
    held.m_servicesPermitted = (1 << 3) | (1 << 10);             // clear, retrieve
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(held), 0);
    const auto e = event("HeldEvent", {"broadcast"});
    CstaAddServicesPermittedParam(*e, {69, 83});
    const std::string consult = sent(*e, FULL, held.m_cstaCtxId);
    EXPECT_TRUE(has(consult, "<consultationCall>true")) << consult;
    const std::string plain = sent(*e, PLAIN, held.m_cstaCtxId);
    EXPECT_FALSE(has(plain, "consultationCall")) << plain;

    // A secondary line, to an application without shared bridged
    // appearances: the keyset set for the line's state.
    cCstaCallContext line = call("2002", 2);
    line.m_connectionState = CSTA_ALERTING;
    line.m_flags = CCFLAG_ESTABLISHED | CCFLAG_KEYSET_SECONDARYLINE;
    line.m_servicesPermitted = (1 << 2) | (1 << 3) | (1 << 6);   // answer, clear, deflect
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(line), 0);
    const auto d = event("DeliveredEvent", {});
    CstaAddServicesPermittedParam(*d, {64, 69, 72});
    const std::string nonSba = sent(*d, PLAIN, line.m_cstaCtxId);
    EXPECT_FALSE(has(nonSba, "answerCall")) << nonSba;
    EXPECT_TRUE(has(nonSba, "<clearConnection>true")) << nonSba;
    EXPECT_TRUE(has(nonSba, "<deflectCall>true")) << nonSba;
    EXPECT_TRUE(has(sent(*d, FULL, line.m_cstaCtxId), "<answerCall>true"));
}
// A Diverted event that reports the connection as gone: the keyset set of
// a secondary line is the one of Null only for the outgoing event that says
// so; without an outgoing event the line's own state counts.
TEST_F(CtigateEventFilters, DivertedSecondaryLineTakesNullOnlyFromItsOutgoingEvent)
{
    cCstaCallContext line = call("2003", 3);
    line.m_connectionState = CSTA_ALERTING;
    line.m_flags = CCFLAG_ESTABLISHED | CCFLAG_KEYSET_SECONDARYLINE;
    line.m_servicesPermitted = (1 << 2) | (1 << 3) | (1 << 6);   // answer, clear, deflect
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(line), 0);
    const auto d = event("DivertedEvent", {});
    CstaAddServicesPermittedParam(*d, {64, 69, 72});
    const struct
    {
        const char* what;
        bool outgoing;
        bool alertingSet;
    } cases[] = {
        {"no outgoing event", false, true},
        {"an outgoing event without a state of its own", true, false},
    };
    for (const auto& c : cases)
    {
        cCtigateEvent e;
        e.m_eventId = EV_CSTA_DIVERTED;
        e.m_eventInfo = 0x20000000;
        e.m_localConnectionState = CSTA_NULL;
        if (c.outgoing)
        {
            e.attach(std::make_unique<cCtigateApplEvent>("2003", line.m_cstaCtxId, -1), 0);
        }
        CstaCacheCstaAppData::get_instance().reset();
        std::unique_ptr<cElementBase> copy = filterEvents(*d, PLAIN, line.m_cstaCtxId, &e);
        ASSERT_NE(copy, nullptr) << c.what;
        const std::string xml = text(*copy);
        EXPECT_EQ(has(xml, "<clearConnection>true"), c.alertingSet) << c.what << ": " << xml;
    }
}

// The call times the emergency answering point uses go only to applications
// with the emergency setting, like the rest of the emergency private data.
TEST_F(CtigateEventFilters, EmergencyCallTimesOnlyForEmergencyApplications)
{
    const struct
    {
        const char* event;
        const char* item;
    } cases[] = {
        {"DeliveredEvent", "trunkSeizureTime"},
        {"EstablishedEvent", "trunkSeizureTime"},
        {"ConnectionClearedEvent", "abandonedCallTime"},
        {"ConnectionClearedEvent", "trunkReleaseTime"},
    };
    for (const auto& c : cases)
    {
        const auto e = event(c.event, {c.item, "correlatorCallId"});
        const std::string plain = sent(*e, PLAIN, "C1");
        EXPECT_FALSE(has(plain, c.item)) << c.event << ": " << plain;
        EXPECT_TRUE(has(plain, "correlatorCallId")) << c.event << ": " << plain;
        EXPECT_TRUE(has(sent(*e, FULL, "C1"), c.item)) << c.event;
    }
}
// An emergency caller's location data, and the time-out or refusal of its
// location request, reach only applications with the emergency setting.
TEST_F(CtigateEventFilters, LocationAnswersOnlyForEmergencyApplications)
{
    const struct
    {
        const char* container;
        const char* child;
    } cases[] = {
        {"aliData", "dbInfo"},
        {"aliAck", "aliDatabase"},
        {"aliTimeout", "configuredTimeout"},
        {"aliNack", "responseTime"},
    };
    for (const auto& c : cases)
    {
        cCallInformationEvent info;
        info.element()->SetData("callingDevice/deviceIdentifier", "2001");
        info.SetAliItem(c.container, c.child, "north");
        const std::string plain = sent(*info.element(), PLAIN, "C1");
        EXPECT_FALSE(has(plain, c.container)) << plain;
        EXPECT_FALSE(has(plain, "north")) << plain;
        EXPECT_TRUE(has(plain, "<callingDevice><deviceIdentifier>2001<")) << plain;
        const std::string full = sent(*info.element(), FULL, "C1");
        EXPECT_TRUE(has(full, c.container)) << full;
        EXPECT_TRUE(has(full, ">north<")) << full;
    }
}
} // namespace ctigate_event_filters_test
