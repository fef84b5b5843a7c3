// The CallInformation events that bring a device's other connections up to
// date when one of its connections changes: what each monitor of the device
// gets, text for text, which connections get one (three keyless at most, a
// secondary line only for applications with shared-bridged appearances), and
// that a device nobody monitors still has the new services kept with its
// connections.
#include "CstaServicesPermittedFacts.h"
#include "CstaServicesPermittedRules.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateEventServices.h"
#include "CtigateKeptCallInformation.h"
#include "CtigateServiceFixture.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace ctigate_other_legs_test
{
constexpr int32_t ALLOW_TALK = 0x4000000;
constexpr int32_t PLAIN = CCFLAG_ESTABLISHED | CCFLAG_CALLBACK_ALLOWED | ALLOW_TALK;

class CtigateOtherLegsInfo : public cCtigateServiceFixture
{
protected:
    CtigateOtherLegsInfo() : cCtigateServiceFixture("ctiotherlegs") {}

    // A connection of dn in call n (engine context and reported call id
    // made from n), stored.
    static cCstaCallContext stored(const char* dn, int n, int32_t state, int32_t flags = PLAIN)
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", dn);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "E3E3E3E3E3E3E3E3E3E3E3E3E3E3%04d", n);
        char rcid[33];
        std::snprintf(rcid, sizeof rcid, "AABBCCDDEEFF00112233445566%06d", n);
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        c.m_connectionState = state;
        c.m_flags = flags;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c;
    }
    static int32_t storedServices(const char* ctxId)
    {
        int32_t value = -1;
        EXPECT_EQ(cCstaCallContext::getServicesPermitted(ctxId, value), 0);
        return value;
    }
};

// A new call at a monitored device: its three oldest other keyless
// connections that are up get a CallInformation each, in the order the
// device's calls were made, with the device, the connection and the
// services permitted each one has now (also kept with it); one more is
// left out. The texts are those the applications get.
TEST_F(CtigateOtherLegsInfo, EachMonitorGetsTheOtherConnectionsServices)
{
    const cCstaCallContext held = stored("2001", 1, CSTA_HOLD);
    const cCstaCallContext failed = stored("2001", 2, CSTA_FAILED);
    const cCstaCallContext active = stored("2001", 3, CSTA_CONNECTED);
    const cCstaCallContext ringing = stored("2001", 4, CSTA_ALERTING, CCFLAG_DELIVERED);
    const cCstaCallContext beyond = stored("2001", 5, CSTA_CONNECTED);
    const cCstaCallContext fresh = stored("2001", 6, CSTA_INITIATED, 0);
    cCtigateEvent e;
    e.m_eventId = EV_CSTA_SERVICE_INITIATED;
    SendCallInformationForOtherContexts(fresh, &e, true);
    const std::vector<std::string> texts = drain();
    // A frame as the application gets it: its length (with the length's own
    // four bytes), the invoke id of an event, the text.
    const auto info = [](const char* callId, const std::string& services) {
        const std::string text =
            "9999<?xml version=\"1.0\" encoding=\"UTF-8\"?><CallInformationEvent "
            "xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\"><monitorCrossRefID>11M"
            "</monitorCrossRefID><device><deviceIdentifier>2001</deviceIdentifier></device><connection><callID>" +
            std::string(callId) + "</callID><deviceID>2001</deviceID></connection><servicesPermitted>" + services +
            "<mediaAttachmentServices/><routeingServices/><voiceUnitServices/></servicesPermitted>"
            "</CallInformationEvent>";
        const std::size_t n = 4 + text.size();
        return std::string{'\0', '\0', static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} + text;
    };
    const std::vector<std::string> expected = {
        info("AABBCCDDEEFF00112233445566000001",
             "<callControlServices><alternateCall>true</alternateCall><clearConnection>true</clearConnection>"
             "<conferenceCall>true</conferenceCall><singleStepTransfer>true</singleStepTransfer>"
             "</callControlServices><callAssociatedServices><changeConnectionInformation>true"
             "</changeConnectionInformation></callAssociatedServices>"),
        info("AABBCCDDEEFF00112233445566000003",
             "<callControlServices><alternateCall>true</alternateCall><clearConnection>true</clearConnection>"
             "<conferenceCall>true</conferenceCall><holdCall>true</holdCall><singleStepTransfer>true"
             "</singleStepTransfer><callBack>true</callBack></callControlServices><callAssociatedServices>"
             "<changeConnectionInformation>true</changeConnectionInformation></callAssociatedServices>"),
        info("AABBCCDDEEFF00112233445566000004",
             "<callControlServices><answerCall>true</answerCall><clearConnection>true</clearConnection>"
             "<deflectCall>true</deflectCall></callControlServices><callAssociatedServices/>"),
    };
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], expected[i]) << i;
    for (const cCstaCallContext* c : {&held, &active, &ringing})
    {
        std::vector<unsigned> services;
        GetServicesPermitted(c, services, nullptr);
        EXPECT_EQ(storedServices(c->m_cstaCtxId), ConvertSPParmListToInt(services)) << c->m_cstaCtxId;
    }
    EXPECT_EQ(storedServices(failed.m_cstaCtxId), 0);
    EXPECT_EQ(storedServices(beyond.m_cstaCtxId), 0);
}

// A device without a monitor: nothing goes out, but its other connections
// keep their new services all the same, and the request to update them is
// done with.
TEST_F(CtigateOtherLegsInfo, AnUnmonitoredDeviceKeepsTheServices)
{
    const cCstaCallContext held = stored("2002", 11, CSTA_HOLD);
    const cCstaCallContext active = stored("2002", 12, CSTA_CONNECTED);
    const cCstaCallContext fresh = stored("2002", 13, CSTA_INITIATED, 0);
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = true;
    cCtigateEvent e;
    e.m_eventId = EV_CSTA_SERVICE_INITIATED;
    SendCallInformationForOtherContexts(fresh, &e, true);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(cCtigateApplEvent::m_updateOtherLegsServicesPermitted);
    for (const cCstaCallContext* c : {&held, &active})
    {
        std::vector<unsigned> services;
        GetServicesPermitted(c, services, nullptr);
        const int32_t expected = ConvertSPParmListToInt(services);
        EXPECT_NE(expected, 0);
        EXPECT_EQ(storedServices(c->m_cstaCtxId), expected) << c->m_cstaCtxId;
    }
}
} // namespace ctigate_other_legs_test

namespace ctigate_other_legs_test
{
// A device with its one-number service active may hand its calls over (and
// make a call beside them): the vendor list of those services goes to the
// applications where the setting gives it to them, and is taken out of the
// text where not. What an earlier test read of device 2001 without the
// service does not count: each update is a message of its own.
TEST_F(CtigateOtherLegsInfo, TheHandoverServicesWhereTheSettingGivesThem)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, CSTA_SVC_ONS, CSTA_SVC_ONS), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_ONS, "1"), 0);
    int n = 20;
    for (const bool given : {false, true})
    {
        std::ofstream(m_dir + "/etc/config") << (given ? "wiB/CSTA/SendExtendedSPToApps = VytTrue\n" : "");
        CstaVytData::ReadAll();
        newMessage();
        const cCstaCallContext active = stored("2001", ++n, CSTA_CONNECTED);
        const cCstaCallContext fresh = stored("2001", ++n, CSTA_INITIATED, 0);
        cCtigateEvent e;
        e.m_eventId = EV_CSTA_SERVICE_INITIATED;
        SendCallInformationForOtherContexts(fresh, &e, true);
        const std::vector<std::string> texts = drain();
        ASSERT_EQ(texts.size(), 1u) << given;
        const std::string list =
            given ? "<extensions><privateData><private xmlns:vex=\"http://www.softswitch.local/csta/vendor-extensions\">"
                    "<vex:extendedServicesPermitted><vex:handover>true</vex:handover><vex:seamlessHandover>true"
                    "</vex:seamlessHandover></vex:extendedServicesPermitted></private></privateData></extensions>"
                  : "";
        EXPECT_EQ(texts[0].substr(4),
                  "9999<?xml version=\"1.0\" encoding=\"UTF-8\"?><CallInformationEvent "
                  "xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\"><monitorCrossRefID>11M"
                  "</monitorCrossRefID><device><deviceIdentifier>2001</deviceIdentifier></device><connection><callID>"
                  "AABBCCDDEEFF001122334455660000" +
                      std::to_string(n - 1) +
                      "</callID><deviceID>2001</deviceID></connection><servicesPermitted><callControlServices>"
                      "<clearConnection>true</clearConnection><makeCall>true</makeCall><singleStepTransfer>true"
                      "</singleStepTransfer><callBack>true</callBack></callControlServices><callAssociatedServices>"
                      "<changeConnectionInformation>true</changeConnectionInformation><generateDigits>true"
                      "</generateDigits></callAssociatedServices><mediaAttachmentServices/><routeingServices/>"
                      "<voiceUnitServices/></servicesPermitted>" +
                      list + "</CallInformationEvent>")
            << given;
        for (const cCstaCallContext* c : {&active, &fresh})
            ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(c->m_cstaCtxId), 0);
    }
}
} // namespace ctigate_other_legs_test

namespace ctigate_other_legs_test
{
// A connection on a keyset's secondary line is told its services only where
// shared-bridged appearances are on: the monitor's application has them off
// and gets nothing, but the services are kept with the connection.
TEST_F(CtigateOtherLegsInfo, ASecondaryLineOnlyForSharedBridgedApplications)
{
    const cCstaCallContext secondary = stored("2001", 31, CSTA_CONNECTED, PLAIN | CCFLAG_KEYSET_SECONDARYLINE);
    const cCstaCallContext fresh = stored("2001", 32, CSTA_INITIATED, 0);
    cCtigateEvent e;
    e.m_eventId = EV_CSTA_SERVICE_INITIATED;
    SendCallInformationForOtherContexts(fresh, &e, true);
    EXPECT_TRUE(drain().empty());
    std::vector<unsigned> services;
    GetServicesPermitted(&secondary, services, nullptr);
    EXPECT_EQ(storedServices(secondary.m_cstaCtxId), ConvertSPParmListToInt(services));
}
} // namespace ctigate_other_legs_test

namespace ctigate_other_legs_test
{
// The call facts kept for the connections of one update answer for the
// device asked about, not the one asked before, and are not kept past the
// update: a call made after it counts.
TEST_F(CtigateOtherLegsInfo, TheKeptCallFactsFollowTheDeviceAndTheUpdate)
{
    const cCstaCallContext one = stored("2001", 31, CSTA_CONNECTED);
    {
        const cSpCallFactsScope facts;
        EXPECT_TRUE(SpDeviceHasCalls("2001", nullptr));
        EXPECT_FALSE(SpDeviceHasCalls("2002", nullptr));
        EXPECT_TRUE(SpDeviceHasCalls("2001", nullptr));
        bool isolated = true;
        EXPECT_EQ(SpIsolatedCallOnDn("2002", isolated), 0);
        EXPECT_FALSE(isolated);
    }
    const cCstaCallContext other = stored("2002", 32, CSTA_CONNECTED);
    {
        const cSpCallFactsScope facts;
        EXPECT_TRUE(SpDeviceHasCalls("2002", nullptr));
    }
    EXPECT_TRUE(SpDeviceHasCalls("2002", nullptr));
    for (const cCstaCallContext* c : {&one, &other})
        ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(c->m_cstaCtxId), 0);
    const cSpCallFactsScope facts;
    EXPECT_FALSE(SpDeviceHasCalls("2001", nullptr));
}
} // namespace ctigate_other_legs_test

namespace ctigate_other_legs_test
{
// The same connection updated again and again: each update shows it as it
// is at that moment, text for text what a newly made event gives, whatever
// was kept of the updates before: its services after it changed state and
// after it changed back, the extended list once the setting gives it to
// applications and once it no longer does.
TEST_F(CtigateOtherLegsInfo, EachUpdateShowsTheConnectionAsItIsNow)
{
    const cCstaCallContext active = stored("2001", 41, CSTA_CONNECTED);
    const cCstaCallContext fresh = stored("2001", 42, CSTA_INITIATED, 0);
    const auto update = [&fresh] {
        cCtigateEvent e;
        e.m_eventId = EV_CSTA_SERVICE_INITIATED;
        SendCallInformationForOtherContexts(fresh, &e, true);
        const std::vector<std::string> texts = drain();
        EXPECT_EQ(texts.size(), 1u);
        return texts.empty() ? std::string() : texts[0];
    };
    const auto setting = [this](bool extended) {
        std::ofstream(m_dir + "/etc/config") << (extended ? "wiB/CSTA/SendExtendedSPToApps = VytTrue\n" : "");
        CstaVytData::ReadAll();
    };
    // Offered while the connection is up, not while it is held.
    const std::string callBack = "<callBack>true</callBack>";
    const std::string extended = "extendedServicesPermitted";
    struct sStep
    {
        const char* what;
        int32_t state;
        bool extended;
    };
    const sStep steps[] = {
        {"connected", CSTA_CONNECTED, false},  {"connected again", CSTA_CONNECTED, false},
        {"held", CSTA_HOLD, false},            {"connected after held", CSTA_CONNECTED, false},
        {"extended list given", CSTA_CONNECTED, true}, {"held, list given", CSTA_HOLD, true},
        {"extended list no longer given", CSTA_HOLD, false},
    };
    // The updates one after the other, with what earlier ones kept; then
    // each again with nothing kept, as a newly made event gives it.
    std::vector<std::string> kept, made;
    for (std::vector<std::string>* texts : {&kept, &made})
        for (const sStep& s : steps)
        {
            // (-6: the state was that already.)
            const int rc = cCstaCallContext::setConnectionState(active.m_cstaCtxId, s.state);
            ASSERT_TRUE(rc == 0 || rc == -6 || rc == -7) << s.what << " " << rc;
            setting(s.extended);
            if (texts == &made)
                cCtigateKeptCallInformation::forget();
            texts->push_back(update());
            EXPECT_EQ(has(texts->back(), callBack), s.state == CSTA_CONNECTED) << s.what;
            EXPECT_EQ(has(texts->back(), extended), s.extended) << s.what;
        }
    ASSERT_EQ(kept.size(), made.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], made[i]) << steps[i].what;
    setting(false);
}
} // namespace ctigate_other_legs_test
