// The sequence stage binding call-engine events and responses to call
// contexts: new contexts, finding them again, the B side of a call to
// oneself, temporary contexts, keyset lines found by their call, the marks
// of the event-info bits and the engine's acceptance of a call.
#include "CstaCallContext.h"
#include "CtigateStoreFixture.h"
#include "CstaMarshalled.h"
#include "CstaMessages.h"
#include "CstaMsgTypes.h"
#include "CstaMessage.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaVytData.h"
#include "CtigateEvent.h"
#include "CtigateForcedOut.h"
#include "CtigateEngineMessage.h"
#include "CtigateSequence.h"
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "VytTestDirs.h"
#include "XlaContactKind.h"
#include "XlaContactList.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class CtigateSequence : public cCtigateStoreFixture
{
protected:
    CtigateSequence() : cCtigateStoreFixture("ctigate_sequence", 14, false) {}

    // Runs an engine event of call `call` through the stage; the context id
    // it was bound to.
    std::string event(int32_t kind, int32_t side, const char* reporting, const char* calling, const char* called,
                      uint8_t call = 1, int32_t eventInfo = 0, const char* contactAddress = nullptr,
                      const char* reportingKey = nullptr)
    {
        cCstaEventElement ev;
        ev.setEvent(kind);
        ev.setcallSide(side);
        sCommonContextId source{};
        std::memset(source.contextName, 0xC0, sizeof source.contextName);
        source.contextName[15] = call;
        ev.setsourceContext(source);
        sCstaDeviceInfo d{};
        d.deviceID.setDn(reporting);
        if (reportingKey != nullptr)
            std::snprintf(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn, "%s", reportingKey);
        ev.setReportingDevice(d);
        d = sCstaDeviceInfo{};
        d.deviceID.setDn(calling);
        ev.setCallingDevice(d);
        d.deviceID.setDn(called);
        ev.setCalledDevice(d);
        sReportedCallId rcid{};
        std::memset(rcid.m_callId, 0xD0, sizeof rcid.m_callId);
        rcid.m_callId[15] = call;
        ev.setReportedCallId(rcid);
        if (eventInfo != 0)
            ev.setEventInfo(eventInfo);
        if (contactAddress != nullptr)
        {
            cMsgHostAddressPort contact{};
            contact.m_host.setHostAddress(contactAddress);
            contact.m_port = 5062;
            ev.setContactTransportAddress(contact);
        }
        // The connection state the engine reports with each of these events.
        ev.setState(kind == CSTA_EVENT_SERVICE_INITIATED ? CSTA_INITIATED
                    : kind == CSTA_EVENT_DELIVERED   ? CSTA_ALERTING
                                                     : CSTA_CONNECTED);
        VArray flat;
        ev.Flatten(flat);
        cMessage m;
        auto* w = CtigateWrapEngineMessage(m, UCE_MSGTYPE_CSTA_EVENT, flat);
        m_stage.messageHandler(m);
        return w->m_callContextId;
    }

    // A context of device 2001's line `key` in call 1 (as event() names the
    // call by its reported id) that another engine context holds, with the
    // contact given.
    static cCstaCallContext storedLine(const char* key, const char* contact)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, "2001");
        std::strcpy(c.m_keyId, key);
        std::strcpy(c.m_uceCallContextId, "ABABABABABABABABABABABABABABABAB");
        std::memset(c.m_reportedCallId, 0xD0, sizeof c.m_reportedCallId);
        c.m_reportedCallId[15] = 1;
        std::strcpy(c.m_contactIPAddress, contact);
        c.m_contactPort = contact[0] != '\0' ? 5060 : 0;
        c.m_flags = CCFLAG_ESTABLISHED;
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        return c;
    }

    static std::vector<cCstaCallContext> contextsOf(const char* dn)
    {
        std::vector<cCstaCallContext> out;
        cCstaCallContext::getCstaCallContextsForDevice(out, dn, nullptr);
        return out;
    }

    std::vector<std::string> m_toSystemManager;
    cReserveThread m_stage{[this](cMessage& m) { m_toSystemManager.push_back(WrapperOf(m)->m_callContextId); }};
};
} // namespace

TEST_F(CtigateSequence, AnEventOfAnUnknownCallMakesItsContextAndLaterEventsFindIt)
{
    const std::string first = event(0, 0, "2001", "2001", "");
    ASSERT_FALSE(first.empty());
    cCstaCallContext ctx;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(first.c_str(), ctx), 0);
    EXPECT_STREQ(ctx.m_deviceDN, "2001");
    EXPECT_STREQ(ctx.m_uceCallContextId, "C0C0C0C0C0C0C0C0C0C0C0C0C0C0C001");
    char rcid[33];
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, rcid);
    EXPECT_STREQ(rcid, "D0D0D0D0D0D0D0D0D0D0D0D0D0D0D001");
    EXPECT_EQ(ctx.m_callSide, 0);
    // The same call's next event, and another call of the device.
    EXPECT_EQ(event(1, 0, "2001", "2001", "2002"), first);
    const std::string second = event(0, 0, "2001", "2001", "", 2);
    EXPECT_NE(second, first);
    EXPECT_EQ(contextsOf("2001").size(), 2u);
    // The far end of the call has a context of its own.
    const std::string far = event(3, 1, "2002", "2001", "2002");
    EXPECT_NE(far, first);
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(far.c_str(), ctx), 0);
    EXPECT_EQ(ctx.m_callSide, 1);
    EXPECT_TRUE(m_toSystemManager.empty());
}

// An engine event gives the message its subscriber call trace from its own
// header; each event of a bundle is a message of its own and takes its own.
TEST_F(CtigateSequence, EachEngineEventGivesItsOwnCallTraceId)
{
    auto traced = [](VArray& out, int32_t combined, uint8_t call) {
        cCstaEventElement ev;
        ev.setEvent(CSTA_EVENT_SERVICE_INITIATED);
        ev.setState(CSTA_INITIATED);
        ev.settraceId(static_cast<uint32_t>(combined));
        sCommonContextId source{};
        std::memset(source.contextName, 0xC0, sizeof source.contextName);
        source.contextName[15] = call;
        ev.setsourceContext(source);
        sCstaDeviceInfo d{};
        d.deviceID.setDn("2001");
        ev.setReportingDevice(d);
        ev.setCallingDevice(d);
        ev.Flatten(out);
    };
    OpRttCstaCallTrid = 0;
    OpRttDetailedTraceFlag = false;
    {
        VArray flat;
        traced(flat, setCombinedTrcId(77, 1), 1);
        cMessage m;
        CtigateWrapEngineMessage(m, UCE_MSGTYPE_CSTA_EVENT, flat);
        m_stage.messageHandler(m);
        EXPECT_EQ(OpRttCstaCallTrid, 77);
        EXPECT_TRUE(OpRttDetailedTraceFlag);
    }
    // A bundle: the second event's id, not the first one's kept for it.
    OpRttCstaCallTrid = 0;
    OpRttDetailedTraceFlag = false;
    VArray bundle;
    CstaFlattenBundleHead(bundle, CSTA_EVENT_SERVICE_INITIATED);
    traced(bundle, setCombinedTrcId(55, 1), 2);
    traced(bundle, setCombinedTrcId(66, 0), 3);
    cMessage m;
    CtigateWrapEngineMessage(m, SRS_CSTA_EVENT_BUNDLE, bundle);
    m_stage.messageHandler(m);
    EXPECT_EQ(OpRttCstaCallTrid, 66);
    EXPECT_FALSE(OpRttDetailedTraceFlag);
    OpRttCstaCallTrid = 0;
    OpRttDetailedTraceFlag = false;
}

TEST_F(CtigateSequence, TheBSideOfACallToOneselfIsAContextOfItsOwn)
{
    const std::string a = event(0, 0, "2001", "2001", "2001");
    const std::string b = event(3, 1, "2001", "2001", "2001");
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    int32_t flags2 = 0;
    ASSERT_EQ(cCstaCallContext::getCstaFlag(a.c_str(), flags2, true), 0);
    EXPECT_NE(flags2 & 0x8, 0); // the A side is told it calls itself
    // Each side finds its own context again.
    EXPECT_EQ(event(4, 1, "2001", "2001", "2001"), b);
    EXPECT_EQ(event(4, 0, "2001", "2001", "2001"), a);
}

TEST_F(CtigateSequence, ATemporaryContextGivesWayToANewOne)
{
    const std::string temporary = event(0, 0, "2001", "2001", "");
    int32_t bits = CCFLAG_DEL_TEMPCONTEXT;
    cCstaCallContext::setCstaFlag(temporary.c_str(), bits);
    const std::string next = event(1, 0, "2001", "2001", "2002");
    EXPECT_NE(next, temporary);
    cCstaCallContext gone;
    EXPECT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(temporary.c_str(), gone), 0);
    EXPECT_EQ(contextsOf("2001").size(), 1u);
}

// A keyset line's event that meets its temporary context does not fall
// back on another context of the device in that call (another line's):
// the temporary context goes and the event is not bound to the other line.
TEST_F(CtigateSequence, ALinesTemporaryContextDoesNotHandItsEventToAnotherLine)
{
    const std::string temporary = event(0, 0, "2001", "2001", "", 1, 0, nullptr, "5001");
    int32_t bits = CCFLAG_DEL_TEMPCONTEXT;
    cCstaCallContext::setCstaFlag(temporary.c_str(), bits);
    const cCstaCallContext other = storedLine("5002", "");

    const std::string cleared = event(6, 0, "2001", "2001", "", 1, 0, nullptr, "5001");
    EXPECT_NE(cleared, other.m_cstaCtxId) << "bound to the other line's context";
    EXPECT_NE(cleared, temporary);
    cCstaCallContext gone;
    EXPECT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(temporary.c_str(), gone), 0);
}

// A line's context found again by its reported call id (the engine named
// the call anew) takes the engine's context and side, and the contact of
// its line's prime phone: the bridging phone's contact it kept is stale.
TEST_F(CtigateSequence, ALineFoundAgainByItsCallTakesThePrimeContactOfItsLine)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    XLA::Endpoint ep;
    ep.m_epId = 1;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("5001", XLA::XLA_ALIAS_KIND_NAME, 1), 0);
    XLA::XlaContact contact;
    contact.m_bindingId = 501;
    std::snprintf(contact.m_host, sizeof contact.m_host, "%s", "192.0.2.7");
    contact.m_port = 5070;
    ASSERT_EQ(XLA::xlaProvisionContact(1, contact), 0);
    XLA::XlaContactKind prime;
    prime.m_contactType = 1;
    ASSERT_EQ(XLA::xlaProvisionContactKind(501, prime), 0);

    const cCstaCallContext line = storedLine("5001", "198.51.100.1");

    EXPECT_EQ(event(4, 0, "2001", "2001", "2002", 1, 0x1000, nullptr, "5001"), line.m_cstaCtxId);
    cCstaCallContext now;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(line.m_cstaCtxId, now), 0);
    EXPECT_STREQ(now.m_uceCallContextId, "C0C0C0C0C0C0C0C0C0C0C0C0C0C0C001");
    EXPECT_STREQ(now.m_contactIPAddress, "192.0.2.7");
    EXPECT_EQ(now.m_contactPort, 5070);
    XLA::xlaSetDbPath("");
}

// What the event-info bits of an event leave in the context it is bound to:
// the flags of both words and the flow direction (a one-way intercom flows
// towards the side the event reports). The retrieve-from-queue mark is left
// out: the services the call-processing stage then computes use it up.
TEST_F(CtigateSequence, TheEventInfoBitsMarkTheContext)
{
    constexpr int32_t kNoFlow = -1;
    const struct
    {
        const char* name;
        int32_t info;
        int32_t side;
        int32_t set1;    // first flag word
        int32_t clear1;
        int32_t set2;    // second flag word
        int32_t flow;
    } cases[] = {
        {"allow talk", 0x100, 0, 0x4000000, 0, 0, kNoFlow},
        {"one-way intercom on the A side", 0x2000, 0, 0, 0, CCFLAG2_INTERCOM, 1},
        {"one-way intercom on the B side", 0x2000, 1, 0, 0, CCFLAG2_INTERCOM, 2},
        {"two-way intercom", 0x4000, 1, 0, 0, CCFLAG2_INTERCOM, 3},
        {"broadcast", 0x200, 0, CCFLAG_BROADCAST, 0, 0, 1},
        {"intrusion", 0x10000, 0, 0x8000000, 0, 0, kNoFlow},
        {"no associate data", 0x200000, 0, 0, 0, 0x1000, kNoFlow},
        {"established, then the transferred-to party rings", 0x1000 | 0x2, 0, 0, CCFLAG_ESTABLISHED, 0, kNoFlow},
        {"keep the one-number binding", 0x40, 0, 0x1, 0, 0, kNoFlow},
        {"no deflect on a parallel member", 0x8000000, 0, 0x400000, 0, 0, kNoFlow},
    };
    uint8_t call = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = event(CSTA_EVENT_DELIVERED, c.side, "2001", "2002", "2001", ++call, c.info);
        ASSERT_FALSE(id.empty());
        int32_t word1 = 0, word2 = 0, flow = kNoFlow;
        ASSERT_EQ(cCstaCallContext::getCstaFlag(id.c_str(), word1), 0);
        ASSERT_EQ(cCstaCallContext::getCstaFlag(id.c_str(), word2, true), 0);
        EXPECT_EQ(word1 & c.set1, c.set1);
        EXPECT_EQ(word1 & c.clear1, 0);
        EXPECT_EQ(word2 & c.set2, c.set2);
        if (c.flow != kNoFlow)
        {
            ASSERT_EQ(cCstaCallContext::getFlowDirection(id.c_str(), flow), 0);
            EXPECT_EQ(flow, c.flow);
        }
    }
    // An intercom that ends: the mark goes, the flow direction is none.
    const std::string intercom = event(CSTA_EVENT_DELIVERED, 0, "2001", "2002", "2001", 40, 0x4000);
    EXPECT_EQ(event(CSTA_EVENT_CONNECTIONCLEARED, 0, "2001", "2002", "2001", 40, 0x8000), intercom);
    int32_t word2 = 0, flow = kNoFlow;
    ASSERT_EQ(cCstaCallContext::getCstaFlag(intercom.c_str(), word2, true), 0);
    EXPECT_EQ(word2 & CCFLAG2_INTERCOM, 0);
    ASSERT_EQ(cCstaCallContext::getFlowDirection(intercom.c_str(), flow), 0);
    EXPECT_EQ(flow, 0);
}

// A keyset line's event binds to its call's context kept without a key id,
// which then takes the line's key and its line mark.
TEST_F(CtigateSequence, ALinesEventTakesItsCallsContextKeptWithoutAKey)
{
    cCstaCallContext unkeyed;
    std::strcpy(unkeyed.m_deviceDN, "2001");
    std::strcpy(unkeyed.m_uceCallContextId, "C0C0C0C0C0C0C0C0C0C0C0C0C0C0C001");
    std::memset(unkeyed.m_reportedCallId, 0xD0, sizeof unkeyed.m_reportedCallId);
    unkeyed.m_reportedCallId[15] = 1;
    unkeyed.m_flags = CCFLAG_ESTABLISHED;
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(unkeyed), 0);
    EXPECT_EQ(event(CSTA_EVENT_ESTABLISHED, 0, "2001", "2001", "2002", 1, 0, nullptr, "5001"), unkeyed.m_cstaCtxId);
    char key[33] = {};
    ASSERT_EQ(cCstaCallContext::getKeyId(unkeyed.m_cstaCtxId, key, sizeof key), 0);
    EXPECT_STREQ(key, "5001");
    int32_t word1 = 0;
    ASSERT_EQ(cCstaCallContext::getCstaFlag(unkeyed.m_cstaCtxId, word1), 0);
    EXPECT_NE(word1 & CCFLAG_KEYSET_SECONDARYLINE, 0) << "the key is not the device's own number";
    EXPECT_EQ(contextsOf("2001").size(), 1u);
}

// A line's ConnectionCleared that no context of its engine call matches is
// bound to the device's context of the same reported call (held under
// another engine context); one of another call is not.
TEST_F(CtigateSequence, ALinesConnectionClearedFindsTheContextOfItsReportedCall)
{
    const cCstaCallContext other = storedLine("5002", "");  // call 1
    EXPECT_NE(event(CSTA_EVENT_CONNECTIONCLEARED, 0, "2001", "2001", "", 2, 0, nullptr, "5001"), other.m_cstaCtxId);
    EXPECT_EQ(event(CSTA_EVENT_CONNECTIONCLEARED, 0, "2001", "2001", "", 1, 0, nullptr, "5001"), other.m_cstaCtxId);
}

TEST_F(CtigateSequence, TheEnginesAcceptanceNamesTheCallOfARequestsContext)
{
    cCstaCallContext made;
    std::strcpy(made.m_deviceDN, "2001");
    made.m_flags = CCFLAG_ESTABLISHED;
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(made), 0);
    const struct
    {
        int32_t request;
        bool names;
    } cases[] = {{4, false}, {1, true}};
    for (const auto& c : cases)
    {
        cCstaResponse r;
        sCommonContextId dest{};
        std::memcpy(dest.contextName, made.m_cstaCtxId, std::strlen(made.m_cstaCtxId));
        r.setdestContext(dest);
        sCommonContextId source{};
        std::memset(source.contextName, 0xE0 + c.request, sizeof source.contextName);
        r.setsourceContext(source);
        r.setRequest(c.request);
        r.setResult(0);
        sReportedCallId rcid{};
        std::memset(rcid.m_callId, 0xAB, sizeof rcid.m_callId);
        r.setReportedCallId(rcid);
        VArray flat;
        r.Flatten(flat);
        cMessage m;
        auto* w = CtigateWrapEngineMessage(m, UCE_MSGTYPE_CSTA_RESPONSE, flat);
        m_stage.messageHandler(m);
        EXPECT_STREQ(w->m_callContextId, made.m_cstaCtxId);
        cCstaCallContext ctx;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(made.m_cstaCtxId, ctx), 0);
        EXPECT_EQ(std::string(ctx.m_uceCallContextId) == "E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1", c.names) << c.request;
    }
    // A response for no context goes to the system manager.
    cCstaResponse none;
    VArray flat;
    none.Flatten(flat);
    cMessage m;
    CtigateWrapEngineMessage(m, UCE_MSGTYPE_CSTA_RESPONSE, flat);
    m_stage.messageHandler(m);
    EXPECT_EQ(m_toSystemManager.size(), 1u);
}

// A line reservation of a phone that starts the call itself is adopted by
// the call's ServiceInitiated event, with the contact of the phone it names.
TEST_F(CtigateSequence, AReservationAdoptedByItsServiceInitiatedEventTakesThePhonesContact)
{
    cCstaCallContext reserved;
    std::strcpy(reserved.m_deviceDN, "2001");
    std::strcpy(reserved.m_uceCallContextId, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    reserved.m_flags = 0x8;
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(reserved);
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    const std::string id = event(0, 0, "2001", "2001", "2002", 3, 0, "10.1.2.3");
    EXPECT_EQ(id, reserved.m_cstaCtxId);
    char address[128] = {};
    uint16_t port = 0;
    ASSERT_EQ(cCstaCallContext::getContactIPAddress(id.c_str(), address, sizeof address, port), 0);
    EXPECT_STREQ(address, "10.1.2.3");
    EXPECT_EQ(port, 5062);
}

// A call whose connection ctigate ended on its own (the engine did not answer
// in time) and reported cleared: the engine's late events of it for that
// device make no new context and reach no application; its late
// ConnectionCleared ends the wait. The far end of the call and other calls of
// the device are bound as always.
TEST_F(CtigateSequence, LateEventsOfACallEndedHereAreNotANewCall)
{
    forcedout::clear();
    const char* const call1 = "C0C0C0C0C0C0C0C0C0C0C0C0C0C0C001";
    forcedout::note("2001", call1, forcedout::nowMs());
    EXPECT_EQ(event(CSTA_EVENT_FAILED, 0, "2001", "2001", "2002"), "");
    EXPECT_EQ(event(CSTA_EVENT_CONNECTIONCLEARED, 0, "2001", "2001", "2002"), "");
    EXPECT_TRUE(contextsOf("2001").empty());
    EXPECT_TRUE(m_toSystemManager.empty());
    EXPECT_FALSE(forcedout::isForcedOut("2001", call1, forcedout::nowMs())) << "its end was reported";

    forcedout::note("2001", call1, forcedout::nowMs());
    EXPECT_FALSE(event(CSTA_EVENT_DELIVERED, 1, "2002", "2001", "2002").empty()) << "the far end";
    EXPECT_FALSE(event(CSTA_EVENT_SERVICE_INITIATED, 0, "2001", "2001", "", 2).empty()) << "another call";
    EXPECT_EQ(contextsOf("2001").size(), 1u);
    forcedout::clear();
}

// The calls remembered: for a bounded time (the clock moved, not waited
// for), at most a bounded number, the oldest going first; a call noted again
// counts from its new time.
TEST(CtigateForcedOut, CallsAreRememberedForABoundedTimeAndNumber)
{
    forcedout::clear();
    forcedout::note("2001", "A1", 1000);
    forcedout::note("2002", "A1", 1000);
    EXPECT_TRUE(forcedout::isForcedOut("2001", "A1", 1000));
    EXPECT_FALSE(forcedout::isForcedOut("2001", "A2", 1000));
    EXPECT_FALSE(forcedout::isForcedOut("2003", "A1", 1000));
    forcedout::note("2001", "A1", 50000);
    EXPECT_TRUE(forcedout::isForcedOut("2001", "A1", 1000 + forcedout::kKeepMs));
    EXPECT_FALSE(forcedout::isForcedOut("2002", "A1", 1000 + forcedout::kKeepMs));
    EXPECT_FALSE(forcedout::isForcedOut("2001", "A1", 50000 + forcedout::kKeepMs));
    forcedout::note("", "A1", 1000);
    forcedout::note("2001", "", 1000);
    EXPECT_EQ(forcedout::count(), 0u) << "a call without device or engine call is not kept";

    for (std::size_t i = 0; i < forcedout::kMaxCalls + 10; ++i)
        forcedout::note("2001", "B" + std::to_string(i), 2000);
    EXPECT_EQ(forcedout::count(), forcedout::kMaxCalls);
    EXPECT_FALSE(forcedout::isForcedOut("2001", "B0", 2000));
    EXPECT_TRUE(forcedout::isForcedOut("2001", "B" + std::to_string(forcedout::kMaxCalls + 9), 2000));
    forcedout::clear();
}

// The make calls given up: each taken once, for a bounded time (the clock
// moved, not waited for), only with a context and a device.
TEST(CtigateForcedOut, AGivenUpMakeCallIsTakenOnceWithinItsTime)
{
    forcedout::clear();
    forcedout::noteGivenUp("11M1", "2001", 1000);
    forcedout::noteGivenUp("11M2", "2002", 1000);
    forcedout::noteGivenUp("", "2003", 1000);
    forcedout::noteGivenUp("11M4", "", 1000);
    EXPECT_EQ(forcedout::givenUpCount(), 2u);
    EXPECT_EQ(forcedout::takeGivenUp("11M1", 1000), "2001");
    EXPECT_EQ(forcedout::takeGivenUp("11M1", 1000), "") << "taken once";
    EXPECT_EQ(forcedout::takeGivenUp("11M3", 1000), "");
    EXPECT_EQ(forcedout::takeGivenUp("11M2", 1000 + forcedout::kKeepMs), "") << "too old";
    EXPECT_EQ(forcedout::givenUpCount(), 0u);
    for (std::size_t i = 0; i < forcedout::kMaxCalls + 10; ++i)
        forcedout::noteGivenUp("C" + std::to_string(i), "2001", 2000);
    EXPECT_EQ(forcedout::takeGivenUp("C0", 2000), "");
    EXPECT_EQ(forcedout::takeGivenUp("C" + std::to_string(forcedout::kMaxCalls + 9), 2000), "2001");
    forcedout::clear();
    EXPECT_EQ(forcedout::givenUpCount(), 0u);
}
