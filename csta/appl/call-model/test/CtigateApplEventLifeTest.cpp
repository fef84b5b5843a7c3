// An application event from construction to destruction: what the
// constructor traces of its connection, how long its pending events stay
// with it, and how its send ends when an Offered event is answered here
// (driven through the call-processing stage). Who gets an event is covered
// by the other application-event tests.
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaMonitor.h"
#include "CtigateApplEvent.h"
#include "CtigateCpThread.h"
#include "CtigateEngineMessage.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateOfferedAuto.h"
#include "CtigateServiceFixture.h"
#include "CtigateTraceFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int32_t LIFE_PLAIN_APP = 6;
constexpr int32_t LIFE_ENGINE_OFFERED = 2;

class CtigateApplEventLife : public cCtigateServiceFixture
{
protected:
    CtigateApplEventLife() : cCtigateServiceFixture("ctiappllife") {}

    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n";
        CstaVytData::ReadAll();
        connection(LIFE_PLAIN_APP, "127.0.0.8");
        ASSERT_TRUE(m_trace.start("ctiappllifetrace", CSTA_TRC_ERR | CSTA_TRC_INF | CSTA_TRC_DET | CSTA_TRC_FCT));
        drain();
    }
    void TearDown() override
    {
        SetCtigateInternalRequestSink(nullptr);
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        cCtigateTraceFile::quiet();
        cCtigateServiceFixture::TearDown();
    }

    static void monitor(const char* xref, const char* dn, int32_t handle, const std::string& filter = "")
    {
        CstaMonitorRecord m(xref);
        std::strcpy(m.m_deviceDN, dn);
        m.m_connHandle = handle;
        if (!filter.empty())
            filterOut(filter, m);
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    }
    // The monitor's filter words taking out the events named (a filter of
    // the monitor-start request).
    static void filterOut(const std::string& filter, CstaMonitorRecord& m)
    {
        std::unique_ptr<cElementBase> e;
        const std::string xml = "<MonitorStart><requestedMonitorFilter>" + filter + "</requestedMonitorFilter></MonitorStart>";
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK);
        CstaMonitor::CreateBitmapsFromXML(*e, "requestedMonitorFilter", m.m_filter1, m.m_filter2, m.m_filter3);
        ASSERT_NE(m.m_filter1 | m.m_filter2 | m.m_filter3, 0);
    }

    // A context of the device in engine call n (its engine context name
    // built from n), in the state given.
    static std::string stored(const char* dn, int n, int32_t state, int32_t flags = 0)
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", dn);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "FF000000000000000000000000%06d", n);
        c.m_connectionState = state;
        c.m_flags = flags;
        cCstaCallContext::reportedCallIdStringToBin(callIdText(n).c_str(), c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c.m_cstaCtxId;
    }
    static std::string callIdText(int n)
    {
        char text[48];
        std::snprintf(text, sizeof text, "AABBCCDDEEFF00112233445566%06d", n);
        return text;
    }

    // The trace lines written since the mark that hold the text.
    std::vector<std::string> linesWith(const std::string& text) const
    {
        std::vector<std::string> out;
        std::istringstream in(m_trace.since());
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos)
                out.push_back(line);
        return out;
    }
    static bool atLevel(const std::string& line, const char* level)
    {
        return line.find(std::string("CTIGATE [") + level + "]") != std::string::npos;
    }
    // The names of the elements in the texts, in the order sent.
    static std::multiset<std::string> elementsOf(const std::vector<std::string>& texts)
    {
        std::multiset<std::string> out;
        for (const std::string& t : texts)
        {
            const std::size_t decl = t.find("?>");
            const std::size_t open = t.find('<', decl == std::string::npos ? 0 : decl + 2);
            if (open == std::string::npos)
                continue;
            out.insert(t.substr(open + 1, t.find_first_of(" >/", open + 1) - open - 1));
        }
        return out;
    }

    cCtigateTraceFile m_trace;
};
} // namespace

// The constructor traces the connection's facts whenever it is given a
// context id: those of the stored context, or zeros and empty texts once
// the context is gone. Without a context id nothing is traced.
TEST_F(CtigateApplEventLife, TheConstructorTracesTheConnectionsFactsForAnyContextId)
{
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, "2001");
    std::strcpy(c.m_uceCallContextId, "FF00000000000000000000000000B001");
    c.m_mediaType = 0x1;
    c.m_callCharacteristics = 0x4;
    std::strcpy(c.m_onsDevice, "2201");
    std::strcpy(c.m_contactIPAddress, "10.0.0.5");
    c.m_contactPort = 5060;
    std::strcpy(c.m_reportingDevEPID, "EP1");
    std::strcpy(c.m_keyId, "K1");
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    const std::string id = c.m_cstaCtxId;
    const std::string gone = stored("2001", 9001, CSTA_CONNECTED);
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(gone.c_str()), 0);

    const struct
    {
        const char* what;
        const char* contextId;
        const char* expected;  // null: no such line
    } cases[] = {
        {"a stored context", id.c_str(),
         "m_reportingDevice:=2001, m_mediaType=1, m_callCharacteristics=4 ondDevice=2201 contactIP=10.0.0.5 "
         "port=5060 epid=EP1 keyId=K1"},
        {"a context that is gone", gone.c_str(),
         "m_reportingDevice:=2001, m_mediaType=0, m_callCharacteristics=0 ondDevice= contactIP= port=0 epid= "
         "keyId="},
        {"no context id", nullptr, nullptr},
        {"an empty context id", "", nullptr},
    };
    for (const auto& k : cases)
    {
        m_trace.mark();
        cCtigateApplEvent out("2001", k.contextId, -1);
        const std::vector<std::string> lines = linesWith("m_reportingDevice:=");
        if (k.expected == nullptr)
        {
            EXPECT_TRUE(lines.empty()) << k.what;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << k.what;
        EXPECT_TRUE(atLevel(lines[0], "INF")) << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].find("m_reportingDevice:=")), k.expected) << k.what;
    }
}

// The pending events stay with the event until it is destroyed: the
// destructor traces the list and each entry (its context id and its
// element's id), whether the entries went out or not; a second send sends
// none of them again. An event without pending events traces no list.
TEST_F(CtigateApplEventLife, PendingEventsStayWithTheEventUntilItIsDestroyed)
{
    monitor("12M", "2001", LIFE_PLAIN_APP);
    const std::string main = stored("2001", 9101, CSTA_CONNECTED);
    const std::string first = stored("2001", 9102, CSTA_HOLD);
    const std::string second = stored("2001", 9103, CSTA_HOLD);
    const struct
    {
        const char* what;
        bool setting;  // "wiB/CSTA/SharedBridgedAppearanceEnable"
        int sends;
        bool entries;
        std::multiset<std::string> expected;  // the element names sent, all sends together
    } cases[] = {
        {"sent once", true, 1, true,
         {"DeliveredEvent", "DeliveredEvent", "HeldEvent", "HeldEvent", "CallInformationEvent",
          "CallInformationEvent"}},
        {"sent twice", true, 2, true,
         {"DeliveredEvent", "DeliveredEvent", "DeliveredEvent", "DeliveredEvent", "HeldEvent", "HeldEvent",
          "CallInformationEvent", "CallInformationEvent"}},
        {"pending events off", false, 1, true, {"DeliveredEvent", "DeliveredEvent"}},
        {"never sent", true, 0, true, {}},
        {"no pending events", true, 1, false, {"DeliveredEvent", "DeliveredEvent"}},
    };
    for (const auto& k : cases)
    {
        std::ofstream(m_dir + "/etc/config")
            << (k.setting ? "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n" : "");
        CstaVytData::ReadAll();
        auto out = std::make_unique<cCtigateApplEvent>("2001", main.c_str(), -1);
        out->setCstaEvResponsePtr(CtigateNewEventElement("DeliveredEvent"));
        if (k.entries)
        {
            out->addPendingEvent(CtigatePendingEvent(first.c_str(), CtigateNewEventElement("HeldEvent"), {}));
            out->addPendingEvent(
                CtigatePendingEvent(second.c_str(), CtigateNewEventElement("CallInformationEvent"), {}));
        }
        for (int i = 0; i < k.sends; ++i)
            out->send(nullptr, 0);
        EXPECT_EQ(elementsOf(drain()), k.expected) << k.what;

        m_trace.mark();
        out.reset();
        const std::vector<std::string> list = linesWith("~cCtigateApplEvent(): Clear m_csta_pending_events");
        const std::vector<std::string> found = linesWith("~cCtigateApplEvent(): sCstaPendingEvent found with");
        if (!k.entries)
        {
            EXPECT_TRUE(list.empty()) << k.what;
            EXPECT_TRUE(found.empty()) << k.what;
            continue;
        }
        ASSERT_EQ(list.size(), 1u) << k.what;
        EXPECT_TRUE(atLevel(list[0], "DET")) << list[0];
        ASSERT_EQ(found.size(), 2u) << k.what;
        const std::string entries[] = {
            "cstaCtxId: " + first + ", GetId(): " + std::to_string(tag("HeldEvent")),
            "cstaCtxId: " + second + ", GetId(): " + std::to_string(tag("CallInformationEvent")),
        };
        for (std::size_t i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(atLevel(found[i], "INF")) << found[i];
            EXPECT_EQ(found[i].substr(found[i].find("cstaCtxId: ")), entries[i]) << k.what;
        }
    }
}

namespace
{
// An Offered event of the engine for the device, as the sequence stage
// hands it to the call-processing stage bound to the context.
void runOffered(const char* dn, const std::string& ctxId, int32_t precedence)
{
    cCstaEventElement m;
    // The called side: its Offered event is taken in Null.
    m.setEvent(LIFE_ENGINE_OFFERED);
    m.setcallSide(1);
    sCstaDeviceInfo d{};
    d.deviceID.setDn(dn);
    m.setReportingDevice(d);
    m.setConnectionDevice(d);
    m.setCalledDevice(d);
    sCstaDeviceInfo calling{};
    calling.deviceID.setDn("2999");
    m.setCallingDevice(calling);
    m.setState(CSTA_OFFERED);
    m.setCause(3);
    if (precedence != -1)
        m.setPrecedenceLevel(precedence);
    VArray flat;
    m.Flatten(flat);
    cMessage message;
    tsMessageWrapper* w = CtigateWrapEngineMessage(message, UCE_MSGTYPE_CSTA_EVENT, flat);
    std::snprintf(w->m_callContextId, sizeof w->m_callContextId, "%s", ctxId.c_str());
    cCtigateCpThread::messageHandler(message);
}
} // namespace

// An Offered event that ctigate answers itself goes to no application, but
// its send still ends as every send does: the end of an agent's call is
// looked at, and a device without monitors is traced as such. An Offered
// event an application answers goes out as usual.
TEST_F(CtigateApplEventLife, AnOfferedEventAnsweredHereStillEndsItsSend)
{
    std::vector<std::string> issued;
    SetCtigateInternalRequestSink([&](const std::string& xml) { issued.push_back(xml); });
    const struct
    {
        const char* what;
        const char* dn;
        const char* filter;    // the device's one monitor: what it filters out (null: no monitor)
        int32_t precedence;    // -1: none
        bool otherCall;        // the device has another connected call
        const char* request;   // what ctigate issues itself ("": nothing)
        bool offeredSent;
        bool notMonitored;
    } cases[] = {
        {"every application filters it out", "2401", "<callcontrol><offered>true</offered></callcontrol>", -1, false,
         "<AcceptCall", false, false},
        {"no monitor, precedence with another call", "2402", nullptr, 5, true, "<AcceptCall", false, true},
        {"an application answers it", "2403", "", -1, false, "", true, false},
    };
    int n = 9200;
    for (const auto& k : cases)
    {
        n += 10;
        issued.clear();
        if (k.filter != nullptr)
            monitor(("L" + std::to_string(n)).c_str(), k.dn, LIFE_PLAIN_APP, k.filter);
        if (k.otherCall)
            stored(k.dn, n + 1, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        const std::string id = stored(k.dn, n, CSTA_NULL);
        drain();
        m_trace.mark();
        runOffered(k.dn, id, k.precedence);

        EXPECT_EQ(elementsOf(drain()).count("OfferedEvent"), k.offeredSent ? 1u : 0u) << k.what;
        if (k.request[0] == '\0')
            EXPECT_TRUE(issued.empty()) << k.what;
        else
        {
            ASSERT_FALSE(issued.empty()) << k.what;
            EXPECT_NE(issued[0].find(k.request), std::string::npos) << issued[0];
        }
        // The end of the send: the agent's report.
        EXPECT_FALSE(linesWith(": setAgentFree").empty()) << k.what;
        const std::vector<std::string> none = linesWith("Monitor record access failed or returned no list");
        EXPECT_EQ(none.size(), k.notMonitored ? 1u : 0u) << k.what;
        for (const std::string& line : none)
            EXPECT_TRUE(atLevel(line, "INF")) << line;
    }
}

// A device without monitors stops the update of its other connections'
// CallInformation, by the setter and its trace, also when its Offered event
// is answered here.
TEST_F(CtigateApplEventLife, ADeviceWithoutMonitorsStopsTheOtherConnectionsUpdate)
{
    std::vector<std::string> issued;
    SetCtigateInternalRequestSink([&](const std::string& xml) { issued.push_back(xml); });
    const struct
    {
        const char* what;
        const char* dn;
        const char* element;
        bool answeredHere;
    } cases[] = {
        {"a Delivered event", "2601", "DeliveredEvent", false},
        {"an Offered event answered here", "2602", "OfferedEvent", true},
    };
    int n = 9400;
    for (const auto& k : cases)
    {
        n += 10;
        issued.clear();
        // With a precedence level another connected call makes ctigate
        // accept the Offered event.
        stored(k.dn, n + 1, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        const std::string id = stored(k.dn, n, CSTA_NULL);
        cCtigateApplEvent out(k.dn, id.c_str(), 5);
        std::unique_ptr<cElementBase> element = CtigateNewEventElement(k.element);
        ASSERT_NE(element, nullptr);
        element->SetData("localConnectionInfo", "alerting");
        out.setCstaEvResponsePtr(std::move(element));
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = true;
        m_trace.mark();
        out.send(nullptr, 0);
        EXPECT_EQ(issued.size(), k.answeredHere ? 1u : 0u) << k.what;
        EXPECT_FALSE(cCtigateApplEvent::m_updateOtherLegsServicesPermitted) << k.what;
        const std::vector<std::string> none = linesWith("Monitor record access failed or returned no list");
        const std::vector<std::string> cleared = linesWith(
            "Set updateOther flag for CallInfo events to false. Reason : clearing because no monitors for device");
        ASSERT_EQ(none.size(), 1u) << k.what;
        ASSERT_EQ(cleared.size(), 1u) << k.what;
        EXPECT_TRUE(atLevel(none[0], "INF")) << none[0];
        EXPECT_TRUE(atLevel(cleared[0], "INF")) << cleared[0];
        EXPECT_TRUE(drain().empty()) << k.what;
    }
}

// The monitors given to the event decide who answers its Offered event, as
// many as they are: one whose application filters Offered events out
// leaves the call to ctigate to accept (not to the engine's static routing
// of a device nobody watches).
TEST_F(CtigateApplEventLife, TheMonitorsGivenDecideWhoAnswersAnOfferedEvent)
{
    std::vector<std::string> issued;
    SetCtigateInternalRequestSink([&](const std::string& xml) { issued.push_back(xml); });
    const std::string id = stored("2501", 9301, CSTA_NULL);
    CstaMonitorRecord given("G1");
    std::strcpy(given.m_deviceDN, "2501");
    given.m_connHandle = LIFE_PLAIN_APP;
    filterOut("<callcontrol><offered>true</offered></callcontrol>", given);
    cCtigateApplEvent out("2501", id.c_str(), -1);
    std::unique_ptr<cElementBase> offered = CtigateNewEventElement("OfferedEvent");
    ASSERT_NE(offered, nullptr);
    offered->SetData("localConnectionInfo", "alerting");
    out.setCstaEvResponsePtr(std::move(offered));
    out.setMonitors({given});
    out.send(nullptr, 0);
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_NE(issued[0].find("<AcceptCall"), std::string::npos) << issued[0];
    EXPECT_TRUE(drain().empty()) << "the application filters the event out";
}
