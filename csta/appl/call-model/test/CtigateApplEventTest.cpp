// An event to the applications that monitor its device: which monitors get
// it (their filters, shared-bridged appearances, emergency data, bulk
// monitors), what goes with it (the additional CallInformation, the held
// call after a consultation) and how it is completed from its context.
#include "CstaMonitor.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateServiceFixture.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int32_t PLAIN_APP = 6;
constexpr int32_t BULK_APP = 7;
constexpr int32_t NOT_FOR_SBA = 0x20000000;
constexpr int32_t NOT_FOR_NON_SBA = 0x10000000;

class CtigateApplEvents : public cCtigateServiceFixture
{
protected:
    CtigateApplEvents() : cCtigateServiceFixture("ctiapplevent") {}

    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n";
        CstaVytData::ReadAll();
        // APP has shared-bridged appearances and consultation support, the
        // plain application neither; the bulk monitor's application has no
        // record of its own.
        for (const char* ip : {"127.0.0.7", "127.0.0.8"})
            ASSERT_EQ(SDAL::sdalSeedCstaApp(ip, 0, ""), SDAL::SDAL_CSTA_OK);
        SDAL::sCstaAppFeatures sba;
        sba.sharedBridgedAppearances = true;
        sba.consultationOnHold = true;
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.7", sba), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.8", SDAL::sCstaAppFeatures{}), SDAL::SDAL_CSTA_OK);
        CstaCacheCstaAppData::get_instance().reset();
        connection(PLAIN_APP, "127.0.0.8");
        connection(BULK_APP, "127.0.0.9");
        monitor("12M", "2001", PLAIN_APP);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2201"), 0);
        monitor("XR:BBBB1", CstaMonitorRecord::BULK_DEVICE, BULK_APP);
        char international[64] = {};
        CstaGetInternationalNumFormat("2001", international, nullptr, false, nullptr);
        m_bulkXref = std::string("2001|") + international;
        drain();
    }

    static void monitor(const char* xref, const char* dn, int32_t handle, const std::string& filter = "")
    {
        CstaMonitorRecord m(xref);
        std::strcpy(m.m_deviceDN, dn);
        m.m_connHandle = handle;
        if (!filter.empty())
        {
            std::unique_ptr<cElementBase> e;
            const std::string xml = "<MonitorStart><requestedMonitorFilter>" + filter + "</requestedMonitorFilter></MonitorStart>";
            ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK);
            CstaMonitor::CreateBitmapsFromXML(*e, "requestedMonitorFilter", m.m_filter1, m.m_filter2, m.m_filter3);
        }
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    }

    static std::string xrefOf(const std::string& text)
    {
        const std::size_t a = text.find("<monitorCrossRefID>");
        const std::size_t b = text.find("</monitorCrossRefID>");
        if (a == std::string::npos || b == std::string::npos)
            return "(none)";
        return text.substr(a + 19, b - a - 19);
    }

    // The cross-reference ids the texts of one element name went to.
    static std::multiset<std::string> receivers(const std::vector<std::string>& texts, const char* name)
    {
        std::multiset<std::string> out;
        for (const std::string& t : texts)
            if (t.find(std::string("<") + name) != std::string::npos)
                out.insert(xrefOf(t));
        return out;
    }

    static std::unique_ptr<cCtigateApplEvent> delivered(const char* ctxId = nullptr)
    {
        auto out = std::make_unique<cCtigateApplEvent>("2001", ctxId, -1);
        out->setCstaEvResponsePtr(CtigateNewEventElement("DeliveredEvent"));
        return out;
    }

    std::string m_bulkXref;
};
} // namespace

// Each monitor of the device gets the event unless its application is one
// the event, or the handler, withholds it from; a bulk monitor names the
// device and its international number as its cross-reference.
TEST_F(CtigateApplEvents, WhichMonitorsGetAnEvent)
{
    const std::string sba = "11M", plain = "12M";
    const std::string& bulk = m_bulkXref;
    const struct
    {
        const char* what;
        bool withEvent;
        int32_t eventInfo;
        bool sbaOnly;
        bool nonSbaOnly;
        std::multiset<std::string> expected;
    } cases[] = {
        {"an event for all", true, 0, false, false, {sba, plain, bulk}},
        {"an event without an internal event", false, 0, false, false, {sba, plain, bulk}},
        {"an event not for shared-bridged applications", true, NOT_FOR_SBA, false, false, {plain, bulk}},
        {"an event only for shared-bridged applications", true, NOT_FOR_NON_SBA, false, false, {sba}},
        {"a handler's event only for shared-bridged applications", false, 0, true, false, {sba}},
        {"a handler's event not for shared-bridged applications", false, 0, false, true, {plain, bulk}},
    };
    for (const auto& c : cases)
    {
        auto out = delivered();
        out->blockApplEventForNonSBAApplication(c.sbaOnly);
        out->blockApplEventForSBAApplication(c.nonSbaOnly);
        cCtigateEvent e;
        e.m_eventId = EV_CSTA_DELIVERED;
        e.m_eventInfo = c.eventInfo;
        out->send(c.withEvent ? &e : nullptr, 0);
        EXPECT_EQ(receivers(drain(), "DeliveredEvent"), c.expected) << c.what;
        // Each application got its own cross-reference; the event itself
        // keeps none.
        std::string after;
        out->getCstaEvResponsePtr()->BuildToXML(after, true);
        EXPECT_EQ(xrefOf(after), "(none)") << c.what;
    }
}

// A CallInformation with emergency data goes only to applications that
// present it.
TEST_F(CtigateApplEvents, EmergencyCallInformationOnlyWhereItIsPresented)
{
    SDAL::sCstaAppFeatures f;
    f.e911PrivateData = true;
    ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.8", f), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();
    for (const int32_t info2 : {0, 0x2})
    {
        cCtigateApplEvent out("2001", nullptr, -1);
        out.setCstaEvResponsePtr(CtigateNewEventElement("CallInformationEvent"));
        cCtigateEvent e;
        e.m_eventId = EV_CSTA_CALLINFORMATION;
        e.m_eventInfo2 = info2;
        out.send(&e, 0);
        const std::multiset<std::string> expected =
            info2 == 0 ? std::multiset<std::string>{"11M", "12M", m_bulkXref} : std::multiset<std::string>{"12M"};
        EXPECT_EQ(receivers(drain(), "CallInformationEvent"), expected) << info2;
    }
}

// The extended services-permitted list reaches no application connected
// through the transport unless the setting gives it to them; the rest of
// the event, other private data among it, goes to every monitor as it was.
TEST_F(CtigateApplEvents, TheExtendedListGoesOnlyWhereTheSettingGivesIt)
{
    for (const bool given : {false, true})
    {
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n"
                                             << (given ? "wiB/CSTA/SendExtendedSPToApps = VytTrue\n" : "");
        CstaVytData::ReadAll();
        for (const bool otherPrivate : {false, true})
        {
            auto out = delivered();
            CstaAddServicesPermittedParam(*out->getCstaEvResponsePtr(), {69, 76, 2433, 2434});
            if (otherPrivate)
                CtigateSetPrivateItem(*out->getCstaEvResponsePtr(), "correlatorCallId", "00AB");
            out->send(nullptr, 0);
            const std::vector<std::string> texts = drain();
            const std::string what = std::string(given ? "given" : "not given") + (otherPrivate ? ", other" : "");
            EXPECT_EQ(receivers(texts, "DeliveredEvent"), (std::multiset<std::string>{"11M", "12M", m_bulkXref}))
                << what;
            for (const std::string& t : texts)
            {
                EXPECT_TRUE(has(t, "clearConnection")) << what << ": " << t;
                EXPECT_EQ(has(t, "extendedServicesPermitted"), given) << what << ": " << t;
                EXPECT_EQ(has(t, "seamlessHandover"), given) << what << ": " << t;
                EXPECT_EQ(has(t, "correlatorCallId"), otherPrivate) << what << ": " << t;
                EXPECT_EQ(has(t, "extensions"), given || otherPrivate) << what << ": " << t;
            }
        }
    }
}

// An event whose applications all have the extended services-permitted
// list stripped is written without it, as are the services a filter sets
// again for one such application (a keyset secondary line, a consultation
// hold): each application's text is, byte for byte, the one it gets when
// the setting gives it the list and the list is then stripped.
TEST_F(CtigateApplEvents, WithoutTheExtendedListEachTextIsTheOneTheStripGives)
{
    const struct
    {
        const char* what;
        int32_t flags;
        bool otherPrivate;  // private data in the event before it is sent
    } cases[] = {
        {"a connection", CCFLAG_ESTABLISHED, false},
        {"a connection with other private data", CCFLAG_ESTABLISHED, true},
        {"a keyset secondary line", CCFLAG_ESTABLISHED | CCFLAG_KEYSET_SECONDARYLINE, false},
        {"a consultation hold", CCFLAG_ESTABLISHED | 0x10000, false},
        {"a consultation hold with other private data", CCFLAG_ESTABLISHED | 0x10000, true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        cCstaCallContext ctx;
        std::strcpy(ctx.m_deviceDN, "2001");
        std::snprintf(ctx.m_uceCallContextId, sizeof ctx.m_uceCallContextId, "FF00000000000000000000000000C%03d", ++n);
        ctx.m_connectionState = CSTA_CONNECTED;
        ctx.m_flags = c.flags;
        ctx.m_servicesPermitted = (1 << 3) | (1 << 10);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(ctx);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        const std::string id = ctx.m_cstaCtxId;
        std::map<std::string, std::string> texts[2];  // by receiver: without, with the setting
        for (const bool given : {true, false})
        {
            std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n"
                                                 << (given ? "wiB/CSTA/SendExtendedSPToApps = VytTrue\n" : "");
            CstaVytData::ReadAll();
            cCtigateApplEvent out("2001", id.c_str(), -1);
            out.setCstaEvResponsePtr(CtigateNewEventElement("EstablishedEvent"));
            if (c.otherPrivate)
                CtigateSetPrivateItem(*out.getCstaEvResponsePtr(), "correlatorCallId", "00AB");
            cCtigateEvent e;
            e.m_eventId = EV_CSTA_ESTABLISHED;
            out.send(&e, 0);
            for (const std::string& t : drain())
                texts[given][xrefOf(t)] = t;
        }
        EXPECT_EQ(texts[0].size(), 3u) << c.what;
        ASSERT_EQ(texts[0].size(), texts[1].size()) << c.what;
        for (const auto& [receiver, with] : texts[1])
        {
            ASSERT_TRUE(has(with, "extendedServicesPermitted")) << c.what << ": " << with;
            std::unique_ptr<cElementBase> got;
            ASSERT_EQ(cElementBase::Parse(with.data() + CSTA_FRAME_HEADER_SIZE, with.size() - CSTA_FRAME_HEADER_SIZE,
                                          GetCSTATags(), sXmlLimits{}, got),
                      XML_OK)
                << with;
            ASSERT_TRUE(CstaVytMessage::stripExtendedServicesPermittedInPlace(*got)) << c.what;
            std::string stripped;
            ASSERT_TRUE(got->BuildToXML(stripped, true));
            const std::string& without = texts[0][receiver];
            ASSERT_GE(without.size(), CSTA_FRAME_HEADER_SIZE) << c.what << ", " << receiver;
            EXPECT_EQ(without.substr(CSTA_FRAME_HEADER_SIZE), stripped) << c.what << ", " << receiver;
            EXPECT_EQ(has(without, "extensions"), c.otherPrivate) << c.what << ", " << receiver;
        }
    }
}

// The additional CallInformation reaches every monitor that lets it
// through, also one that does not get the event itself.
TEST_F(CtigateApplEvents, TheAdditionalCallInformationGoesToEveryMonitor)
{
    monitor("13M", "2001", PLAIN_APP, "<callAssociated><callInformation>true</callInformation></callAssociated>");
    auto out = delivered();
    out->setSendOnlyToRequester(APP);
    out->setAdditionalCallInfo(CtigateNewEventElement("CallInformationEvent"));
    out->send(nullptr, 0);
    const std::vector<std::string> texts = drain();
    EXPECT_EQ(receivers(texts, "DeliveredEvent"), (std::multiset<std::string>{"11M"}));
    // The bulk monitor's copy carries the record's own id (none here).
    EXPECT_EQ(receivers(texts, "CallInformationEvent"), (std::multiset<std::string>{"11M", "12M", ""}));
}

// A monitored event is completed from its connection's context: media
// classes, call characteristics and correlator data as hexadecimal text.
TEST_F(CtigateApplEvents, AMonitoredEventIsCompletedFromItsContext)
{
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, "2001");
    std::strcpy(c.m_uceCallContextId, "FF00000000000000000000000000A001");
    c.m_mediaType = 0x1 | 0x4;
    c.m_callCharacteristics = 0x1 | 0x1000;
    std::strcpy(c.m_correlatorData, "AB");
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    const std::string id = c.m_cstaCtxId;
    auto out = delivered(id.c_str());
    cCtigateEvent e;
    e.m_eventId = EV_CSTA_DELIVERED;
    out->send(&e, 0);
    const cElementBase& element = *out->element();
    std::string v;
    EXPECT_TRUE(element.GetData("mediaCallCharacteristics/mediaClass/voice", v) && v == "true") << v;
    EXPECT_TRUE(element.GetData("mediaCallCharacteristics/mediaClass/image", v) && v == "false") << v;
    EXPECT_TRUE(element.GetData("mediaCallCharacteristics/mediaClass/message", v) && v == "true") << v;
    EXPECT_TRUE(element.GetData("callCharacteristics/acdCall", v) && v == "true") << v;
    EXPECT_TRUE(element.GetData("callCharacteristics/encryptedCall", v) && v == "true") << v;
    EXPECT_FALSE(element.HasElement("callCharacteristics/priorityCall"));
    EXPECT_TRUE(element.GetData("correlatorData/string", v) && v == "4142") << v;
    drain();
}

// An established connection whose applications without shared-bridged
// appearances still see it in its earlier state is given the services of
// the state it is taking; the stored state stays and the intermediate one
// is used once.
TEST_F(CtigateApplEvents, ServicesPermittedWithTheIntermediateStateOnce)
{
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, "2001");
    std::strcpy(c.m_uceCallContextId, "FF00000000000000000000000000A002");
    c.m_connectionState = CSTA_ALERTING;
    c.m_flags = CCFLAG_ESTABLISHED;
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    const std::string id = c.m_cstaCtxId;
    const std::vector<unsigned> connected = CtigateServicesOfContext(id.c_str(), CSTA_CONNECTED, false);
    const std::vector<unsigned> alerting = CtigateServicesOfContext(id.c_str(), CSTA_ALERTING, false);
    ASSERT_NE(connected, alerting);
    const auto servicesSent = [&](int32_t eventInfo) {
        ASSERT_EQ(cCstaCallContext::setIntermediateConnectionStateForSP(id.c_str(), CSTA_CONNECTED), 0);
        cCtigateApplEvent out("2001", id.c_str(), -1);
        out.setCstaEvResponsePtr(CtigateNewEventElement("EstablishedEvent"));
        cCtigateEvent e;
        e.m_eventId = EV_CSTA_ESTABLISHED;
        e.m_eventInfo = eventInfo;
        out.send(&e, 0);
        int32_t state = -1, intermediate = -1;
        cCstaCallContext::getConnectionState(id.c_str(), state);
        cCstaCallContext::getIntermediateConnectionStateForSP(id.c_str(), intermediate);
        EXPECT_EQ(state, CSTA_ALERTING) << eventInfo;
        EXPECT_EQ(intermediate, eventInfo != 0 ? 0 : CSTA_CONNECTED) << eventInfo;
        std::unique_ptr<cElementBase> expected = CtigateNewEventElement("EstablishedEvent");
        CstaAddServicesPermittedParam(*expected, eventInfo != 0 ? connected : alerting);
        pugi::xml_node w = expected->GetNode("servicesPermitted"), g = out.element()->GetNode("servicesPermitted");
        ASSERT_TRUE(w);
        ASSERT_TRUE(g);
        std::ostringstream ws, gs;
        w.print(ws);
        g.print(gs);
        EXPECT_EQ(gs.str(), ws.str()) << eventInfo;
        drain();
    };
    servicesSent(NOT_FOR_SBA);
    servicesSent(0);
}

// After the ServiceInitiated event of a consultation, an application with
// consultation support gets the held call's CallInformation, even when its
// filter keeps the ServiceInitiated event from it.
TEST_F(CtigateApplEvents, AConsultationBringsTheHeldCallsCallInformation)
{
    monitor("14M", "2001", APP, "<callcontrol><serviceInitiated>true</serviceInitiated></callcontrol>");
    cCstaCallContext held;
    std::strcpy(held.m_deviceDN, "2001");
    std::strcpy(held.m_uceCallContextId, "FF00000000000000000000000000B001");
    held.m_connectionState = CSTA_HOLD;
    held.m_flags = CCFLAG_ESTABLISHED | 0x10000;
    int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(held);
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    // The consultation call, the one being processed.
    cCstaCallContext consultation;
    std::strcpy(consultation.m_deviceDN, "2001");
    std::strcpy(consultation.m_uceCallContextId, "FF00000000000000000000000000B002");
    consultation.m_connectionState = CSTA_INITIATED;
    rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(consultation);
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    std::strcpy(CstaVytMessage::uceCtxStr, "FF00000000000000000000000000B002");
    for (const char* cause : {"consultation", "newCall"})
    {
        cCtigateApplEvent out("2001", nullptr, -1);
        std::unique_ptr<cElementBase> si = CtigateNewEventElement("ServiceInitiatedEvent");
        si->SetData("cause", cause);
        out.setCstaEvResponsePtr(std::move(si));
        out.send(nullptr, 0);
        const std::vector<std::string> texts = drain();
        EXPECT_EQ(receivers(texts, "ServiceInitiatedEvent"), (std::multiset<std::string>{"11M", "12M", m_bulkXref}))
            << cause;
        const std::multiset<std::string> info = std::string(cause) == "consultation"
                                                    ? std::multiset<std::string>{"11M", "14M"}
                                                    : std::multiset<std::string>{};
        EXPECT_EQ(receivers(texts, "CallInformationEvent"), info) << cause;
    }
    CstaVytMessage::uceCtxStr[0] = '\0';
}

// The services permitted of an event are kept with its connection whether
// or not an application gets the event; they are written into the element
// only for a device with a monitor (a bulk one counts).
TEST_F(CtigateApplEvents, TheServicesGoIntoTheElementOnlyWhenAMonitorGetsIt)
{
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("XR:BBBB1"), 0);
    const struct
    {
        const char* dn;
        bool bulk;      // the bulk monitor is there again, covering the device
        bool written;   // the element has the services
    } cases[] = {
        {"2001", false, true},   // its own monitor
        {"2002", false, false},  // no monitor
        {"2002", true, true},    // the bulk monitor
    };
    int n = 0;
    for (const auto& c : cases)
    {
        if (c.bulk)
        {
            // A device the bulk monitor covers has one-number-service data.
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(c.dn, 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.dn, SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2202"), 0);
            monitor("XR:BBBB1", CstaMonitorRecord::BULK_DEVICE, BULK_APP);
        }
        cCstaCallContext ctx;
        std::strcpy(ctx.m_deviceDN, c.dn);
        std::snprintf(ctx.m_uceCallContextId, sizeof ctx.m_uceCallContextId, "FF0000000000000000000000000D%04d", n);
        ctx.m_connectionState = CSTA_CONNECTED;
        ctx.m_flags = CCFLAG_ESTABLISHED;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(ctx);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        const std::string id = ctx.m_cstaCtxId;
        ASSERT_EQ(cCstaCallContext::setServicesPermitted(id.c_str(), 0), 0);
        cCtigateEvent e;
        e.m_eventId = EV_CSTA_ESTABLISHED;
        auto out = std::make_unique<cCtigateApplEvent>(c.dn, id.c_str(), -1);
        out->setCstaEvResponsePtr(CtigateNewEventElement("EstablishedEvent"));
        cCtigateApplEvent* sent = out.get();
        e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
        e.outgoing()->send(&e, 0);
        int32_t stored = 0;
        ASSERT_EQ(cCstaCallContext::getServicesPermitted(id.c_str(), stored), 0);
        EXPECT_NE(stored, 0) << "case " << n;
        EXPECT_EQ(static_cast<bool>(sent->element()->GetNode("servicesPermitted")), c.written) << "case " << n;
        drain();
        ++n;
    }
}

// An application without shared-bridged appearances sees a keyset secondary
// line with the line's services for the state the connection is taking when
// the event was computed with the intermediate state.
TEST_F(CtigateApplEvents, ASecondaryLineShowsTheServicesOfItsIntermediateState)
{
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, "2001");
    std::strcpy(c.m_uceCallContextId, "FF00000000000000000000000000C001");
    c.m_connectionState = CSTA_ALERTING;
    c.m_flags = CCFLAG_ESTABLISHED | CCFLAG_KEYSET_SECONDARYLINE;
    c.m_servicesPermitted = 0xFFFFF;
    // The stored services stay as they are: only the line's state decides.
    std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n"
                                            "wiB/CSTA/sendingServicesPermittedEnabled = NO\n";
    CstaVytData::ReadAll();
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    const std::string id = c.m_cstaCtxId;
    ASSERT_EQ(cCstaCallContext::setIntermediateConnectionStateForSP(id.c_str(), CSTA_CONNECTED), 0);
    cCtigateEvent e;
    e.m_eventId = EV_CSTA_ESTABLISHED;
    e.m_eventInfo = NOT_FOR_SBA;
    auto out = std::make_unique<cCtigateApplEvent>("2001", id.c_str(), -1);
    std::unique_ptr<cElementBase> established = CtigateNewEventElement("EstablishedEvent");
    CstaAddServicesPermittedParam(*established, {69});
    out->setCstaEvResponsePtr(std::move(established));
    e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
    e.outgoing()->send(&e, 0);
    cCstaCallContext after;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), after), 0);
    std::vector<unsigned> connected, alerting;
    SPRule_Keyset(after, connected, CSTA_CONNECTED);
    SPRule_Keyset(after, alerting, CSTA_ALERTING);
    ASSERT_NE(connected, alerting) << std::hex << after.m_servicesPermitted;
    std::unique_ptr<cElementBase> want = CtigateNewEventElement("EstablishedEvent");
    CstaAddServicesPermittedParam(*want, connected);
    std::ostringstream ws;
    want->GetNode("servicesPermitted").print(ws, "", pugi::format_raw);
    std::string flat = ws.str();
    flat.erase(std::remove_if(flat.begin(), flat.end(), [](char ch) { return ch == '\n' || ch == '\t'; }), flat.end());
    bool seen = false;
    for (const std::string& t : drain())
        if (xrefOf(t) == "12M")
        {
            seen = true;
            std::string got = t;
            got.erase(std::remove_if(got.begin(), got.end(), [](char ch) { return ch == '\n' || ch == '\t'; }),
                      got.end());
            EXPECT_NE(got.find(flat), std::string::npos) << got << "\nwanted " << flat;
        }
    EXPECT_TRUE(seen);
}

// The pending events of other connections show the services permitted their
// contexts have stored: an entry's own context's, or the reporting device's
// connection's, which the entry's context then keeps when it asks so.
TEST_F(CtigateApplEvents, PendingEventsShowTheStoredServicesPermitted)
{
    const auto put = [](const char* uceCtx, int32_t state, int32_t stored) {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, "2001");
        std::strcpy(c.m_uceCallContextId, uceCtx);
        c.m_connectionState = state;
        c.m_servicesPermitted = stored;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return std::string(c.m_cstaCtxId);
    };
    const std::string main = put("FF00000000000000000000000000A011", CSTA_ALERTING, 0);
    const std::string own = put("FF00000000000000000000000000A012", CSTA_HOLD, 0x3);
    const std::string other = put("FF00000000000000000000000000A013", CSTA_HOLD, 0);
    std::vector<unsigned> ownStored;
    ConvertIntToSPParmList(0x3, ownStored);
    ASSERT_FALSE(ownStored.empty());
    ASSERT_NE(ownStored, CtigateServicesOfContext(own.c_str(), -1, false)) << "the stored value is not the computed one";

    auto out = delivered(main.c_str());
    out->addPendingEvent(CtigatePendingEvent(own.c_str(), CtigateNewEventElement("RetrievedEvent"),
                                             {CTIGATE_PENDING_SP_FROM_OWN_CONTEXT}));
    out->addPendingEvent(CtigatePendingEvent(other.c_str(), CtigateNewEventElement("HeldEvent"),
                                             {CTIGATE_PENDING_SP_FROM_REPORTING, CTIGATE_PENDING_SAVE_SP}));
    cCtigateEvent e;
    e.m_eventId = EV_CSTA_DELIVERED;
    out->send(&e, 0);
    int32_t mainStored = 0, otherStored = -1;
    ASSERT_EQ(cCstaCallContext::getServicesPermitted(main.c_str(), mainStored), 0);
    ASSERT_NE(mainStored, 0) << "the main event stored its services";
    ASSERT_EQ(cCstaCallContext::getServicesPermitted(other.c_str(), otherStored), 0);
    EXPECT_EQ(otherStored, mainStored) << "the entry's context keeps the reporting device's services";
    std::vector<unsigned> fromMain;
    ConvertIntToSPParmList(mainStored, fromMain);

    const auto servicesOf = [](const std::string& text) {
        std::unique_ptr<cElementBase> parsed;
        const std::size_t body = text.find('<');
        if (body == std::string::npos ||
            cElementBase::Parse(text.data() + body, text.size() - body, GetCSTATags(), sXmlLimits{}, parsed) != XML_OK)
            return std::string("(unreadable)");
        std::ostringstream s;
        parsed->GetNode("servicesPermitted").print(s);
        return s.str();
    };
    const auto expectedText = [](const char* name, const std::vector<unsigned>& services) {
        std::unique_ptr<cElementBase> expected = CtigateNewEventElement(name);
        CstaAddServicesPermittedParam(*expected, services);
        std::ostringstream s;
        expected->GetNode("servicesPermitted").print(s);
        return s.str();
    };
    int seen = 0;
    for (const std::string& t : drain())
    {
        if (t.find("<RetrievedEvent") != std::string::npos)
        {
            ++seen;
            EXPECT_EQ(servicesOf(t), expectedText("RetrievedEvent", ownStored)) << t;
        }
        else if (t.find("<HeldEvent") != std::string::npos)
        {
            ++seen;
            EXPECT_EQ(servicesOf(t), expectedText("HeldEvent", fromMain)) << t;
        }
    }
    EXPECT_GT(seen, 0) << "the pending events went out";
}
