// The situation rules of the services permitted: single-context situations
// as a table, the leg-count rules over the device's stored legs, the two
// rules that write the context (consultation-hold marker, one-time Retrieve
// indication), the intercom B side, hunt-group pilots, and the held and
// bridged appearances of a keyset line. The static feature presentation is
// left to its own tests.
#include "CstaCallContext.h"
#include "CtigateStoreFixture.h"
#include "CstaReplication.h"
#include "CstaServicesPermittedFacts.h"
#include "CstaServicesPermittedRules.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CstaServicesPermittedRow.h"
#include "CtigateTraceFile.h"
#include "DalDb.h"
#include "FsnStaticFeature.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"
#include "XlaContactKind.h"
#include "XlaContactList.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace csta_sp_rules_test
{
// Service element ids.
constexpr unsigned ALTERNATE = 63, ANSWER = 64, CLEAR = 69, CONFERENCE = 70, CONSULT = 71, DEFLECT = 72,
                   HOLD = 76, MAKECALL = 79, RECONNECT = 82, RETRIEVE = 83, SSTRANSFER = 86, TRANSFER = 87,
                   GENDIGITS = 90, CALLBACK = 65, JOIN = 78;
constexpr int32_t ALLOW_TALK = 0x4000000;
// The baseline for most cases: one bit is added to it or cleared from it, so a changed service can
// be put down to that bit.
constexpr int32_t PLAIN = CCFLAG_ESTABLISHED | CCFLAG_CALLBACK_ALLOWED | ALLOW_TALK;

// Contexts reach the computation in two ways. A test can hand over a context that exists only as a
// local copy, or store it first so that it counts as a leg of its device. The leg-count rules work
// on the stored legs, so the choice decides which rules a test exercises.
class CstaSpRules : public cCtigateStoreFixture
{
protected:
    CstaSpRules() : cCtigateStoreFixture("csta_sp_rules", 14, true) {}

    // Builds the context without storing it, and leaves m_cstaCtxId as the constructor set it.
    static cCstaCallContext context(const char* dn, int state, int32_t flags, int32_t flags2 = 0)
    {
        // The counter is shared by all tests in the process, so no two contexts get the same
        // engine context id or reported call id, even for the same device.
        static int calls = 0;
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "E2E2E2E2E2E2E2E2E2E2E2E2E2E2%04d", ++calls);
        char rcid[33];
        // The 26 fixed hex digits and six counter digits make 32 characters, which with the
        // terminator fill rcid exactly. The first context ends in 000001. Decimal digits are valid
        // hex, so the text converts to binary.
        std::snprintf(rcid, sizeof rcid, "AABBCCDDEEFF00112233445566%06d", calls);
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        c.m_connectionState = state;
        c.m_flags = flags;
        c.m_flags2 = flags2;
        return c;
    }
    // Returns the copy after the put because callers need its m_cstaCtxId, which context() does
    // not set. The copy is a snapshot: what the computation later writes to the stored context
    // does not show in it.
    static cCstaCallContext stored(const char* dn, int state, int32_t flags, int32_t flags2 = 0)
    {
        cCstaCallContext c = context(dn, state, flags, flags2);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // do not compile in a function that returns one.
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        return c;
    }
    // The services of the context as it is stored now.
    static std::vector<unsigned> servicesOf(const char* ctxId)
    {
        // Reads the context anew at each call, so flags that an earlier computation wrote to the
        // store take part in this one.
        cCstaCallContext c;
        EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, c), 0);
        return servicesOf(c);
    }
    // Computes for exactly the copy given, whose state and flags may differ from the stored ones.
    // LegCountsOfTheDevice uses this for a state that is not stored yet.
    static std::vector<unsigned> servicesOf(const cCstaCallContext& c)
    {
        std::vector<unsigned> out;
        GetServicesPermitted(&c, out, "");
        return out;
    }
    static bool in(const std::vector<unsigned>& s, unsigned id) { return std::find(s.begin(), s.end(), id) != s.end(); }
    // Reads the flag word from the store, which is where the rules that write the context leave
    // their result; the caller's own copy still has the old flags.
    static int32_t flagsOf(const char* ctxId)
    {
        int32_t w = 0;
        EXPECT_EQ(cCstaCallContext::getCstaFlag(ctxId, w), 0);
        return w;
    }
};

// None of these contexts is stored, so the leg-count rules take nothing away. The plain connected
// call therefore keeps CONFERENCE and TRANSFER here, while the lone stored leg in
// LegCountsOfTheDevice loses both.
TEST_F(CstaSpRules, SituationsOfOneContext)
{
    // A blocked device (its subscriber data) may not answer.
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "2009"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberAccess("2009", "", "0"), RSS::RSS_OK);
    const struct
    {
        const char* what;
        const char* dn;
        int state;
        // Two separate flag words, in which the bit values are independent: 0x400 in flags makes
        // the broadcast row, 0x2000 in flags2 the row of a handover in progress.
        int32_t flags, flags2;
        // Only the services listed are checked. One that stands in neither list may go either way
        // without failing the row.
        std::vector<unsigned> kept, removed;
    } cases[] = {
        {"plain connected call", "2001", CSTA_CONNECTED, PLAIN, 0, {CONFERENCE, TRANSFER, HOLD, GENDIGITS, CALLBACK},
         {JOIN, ANSWER}},
        {"connected before Established", "2001", CSTA_CONNECTED, CCFLAG_CALLBACK_ALLOWED, 0, {CLEAR, RECONNECT, CALLBACK},
         {HOLD, CONFERENCE, TRANSFER, GENDIGITS}},
        {"... delivered: transfer too", "2001", CSTA_CONNECTED, CCFLAG_DELIVERED, 0, {CLEAR, TRANSFER}, {HOLD, CALLBACK}},
        {"initiated without AllowTalk", "2001", CSTA_INITIATED, 0, 0, {CLEAR, RECONNECT}, {ANSWER}},
        {"initiated with AllowTalk", "2001", CSTA_INITIATED, ALLOW_TALK, 0, {ANSWER}, {}},
        {"device not in service", "2009", CSTA_ALERTING, PLAIN, 0, {CLEAR, DEFLECT}, {ANSWER}},
        {"parallel ringing", "2001", CSTA_ALERTING, PLAIN | 0x400000, 0, {ANSWER}, {DEFLECT}},
        {"no call-back flag", "2001", CSTA_CONNECTED, PLAIN & ~CCFLAG_CALLBACK_ALLOWED, 0, {HOLD}, {CALLBACK}},
        {"silent monitor here", "2001", CSTA_CONNECTED, PLAIN | 0x100000, 0, {HOLD, CONSULT, CALLBACK},
         {CONFERENCE, TRANSFER, SSTRANSFER, GENDIGITS}},
        {"executive override here", "2001", CSTA_CONNECTED, PLAIN | 0x200000, 0, {HOLD, CONSULT},
         {CONFERENCE, TRANSFER, CALLBACK}},
        {"intrusion", "2001", CSTA_CONNECTED, PLAIN | 0x8000000, 0, {CLEAR}, {HOLD, CONSULT, MAKECALL}},
        {"parked", "2001", CSTA_CONNECTED, PLAIN | CCFLAG_QUEUED_CAUSE_PARK, 0, {HOLD, CONSULT},
         {CONFERENCE, TRANSFER, SSTRANSFER, GENDIGITS}},
        {"broadcast", "2001", CSTA_CONNECTED, PLAIN | 0x400, 0, {ALTERNATE, CLEAR, CONSULT, HOLD, RECONNECT},
         {CONFERENCE, TRANSFER, GENDIGITS, CALLBACK}},
        {"conference member, no uaCSTA", "2001", CSTA_CONNECTED, PLAIN | CCFLAG_LCS_MEMBER, 0,
         {CONFERENCE, HOLD, CONSULT}, {TRANSFER, SSTRANSFER, GENDIGITS, CALLBACK}},
        {"external OND without consultation", "2001", CSTA_CONNECTED, PLAIN | CCFLAG_EXT_OND, 0, {HOLD},
         {ALTERNATE, RECONNECT}},
        {"static routing of a mobile device", "2001", CSTA_ALERTING, PLAIN, 0x20, {ANSWER}, {DEFLECT}},
        {"seamless handover, transferring", "2001", CSTA_CONNECTED, PLAIN, 0x2000, {CLEAR}, {HOLD, CONSULT}},
        {"seamless handover, transferred", "2001", CSTA_CONNECTED, PLAIN, 0x4000, {CLEAR, HOLD, CONSULT},
         {CONFERENCE, TRANSFER}},
        {"call to yourself", "2001", CSTA_CONNECTED, PLAIN, 0x8, {ALTERNATE, CLEAR, RECONNECT}, {HOLD, CONSULT}},
        {"isolated call", "2001", CSTA_CONNECTED, PLAIN | CCFLAG_ISOLATED_CALL_LEG, 0, {CLEAR}, {RECONNECT, HOLD}},
    };
    for (const auto& c : cases)
    {
        const std::vector<unsigned> s = servicesOf(context(c.dn, c.state, c.flags, c.flags2));
        for (unsigned id : c.kept)
            EXPECT_TRUE(in(s, id)) << c.what << ": " << id << " removed";
        for (unsigned id : c.removed)
            EXPECT_FALSE(in(s, id)) << c.what << ": " << id << " kept";
    }
}

TEST_F(CstaSpRules, IntercomKeepsTransferOnlyOnTheTwoWayBSide)
{
    cCstaCallContext b = context("2001", CSTA_CONNECTED, PLAIN, 0x10);
    // The flow direction stays at 3 for both halves of the comparison, so the call side alone
    // decides whether the transfers are kept.
    b.m_flowDirection = 3;
    b.m_callSide = 1;
    std::vector<unsigned> s = servicesOf(b);
    EXPECT_TRUE(in(s, TRANSFER));
    EXPECT_TRUE(in(s, SSTRANSFER));
    EXPECT_FALSE(in(s, CONFERENCE));
    // Only the side changes. Both transfers go, and CONFERENCE is missing on either side.
    b.m_callSide = 0;
    s = servicesOf(b);
    EXPECT_FALSE(in(s, TRANSFER));
    EXPECT_FALSE(in(s, SSTRANSFER));
    EXPECT_FALSE(in(s, CONFERENCE));
    // A fresh context, so the flow direction and side set above no longer apply. An alerting call
    // with the same flags but without 0x10 keeps DEFLECT, as the row of the device not in service
    // shows, so its loss here comes from the intercom bit.
    b = context("2001", CSTA_ALERTING, PLAIN, 0x10);
    EXPECT_FALSE(in(servicesOf(b), DEFLECT));
}

TEST_F(CstaSpRules, LegCountsOfTheDevice)
{
    // One held, one connected leg: the consultation services.
    const cCstaCallContext held = stored("2001", CSTA_HOLD, PLAIN);
    // The second leg on 2001. Its services are computed below with the held leg beside it, which
    // is all that the held context is needed for.
    const cCstaCallContext active = stored("2001", CSTA_CONNECTED, PLAIN);
    std::vector<unsigned> s = servicesOf(active.m_cstaCtxId);
    // These four are the same services that the lone connected leg of 2002 loses below: the held
    // leg beside the call makes the difference.
    for (unsigned id : {RECONNECT, TRANSFER, CONFERENCE, ALTERNATE})
        EXPECT_TRUE(in(s, id)) << id;
    for (unsigned id : {RETRIEVE, CONSULT, MAKECALL})
        EXPECT_FALSE(in(s, id)) << id;
    // A single connected leg: nothing that needs a second call, no MakeCall
    // while the device has a call.
    const cCstaCallContext alone = stored("2002", CSTA_CONNECTED, PLAIN);
    s = servicesOf(alone.m_cstaCtxId);
    for (unsigned id : {RECONNECT, TRANSFER, CONFERENCE, ALTERNATE, MAKECALL})
        EXPECT_FALSE(in(s, id)) << id;
    for (unsigned id : {HOLD, GENDIGITS, CLEAR})
        EXPECT_TRUE(in(s, id)) << id;
    // An event computes the services of the state it enters, before that
    // state is stored: the context's own leg counts in that state.
    cCstaCallContext entering = alone;
    // The copy keeps the id of the stored leg but not its state: the store still says Connected.
    entering.m_connectionState = CSTA_HOLD;
    // Counted by the store, 2002 would have one connected and no held leg. With the state of the
    // copy in its place it has one held and no connected leg, which is what permits RETRIEVE.
    EXPECT_TRUE(in(servicesOf(entering), RETRIEVE));
    (void)held;
}

TEST_F(CstaSpRules, APilotThatIsNoMemberGetsNoLegCountRules)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "7000"), RSS::RSS_OK);
    // Makes 7000 a group's pilot number. It is also seeded as a subscriber, but nothing here makes
    // it a member of the group.
    ASSERT_EQ(MLHG::mlhgSeedGroup("7000", 4), MLHG::MLHG_OK);
    const cCstaCallContext pilot = stored("7000", CSTA_CONNECTED, PLAIN);
    // ALTERNATE is the probe. Both devices have a single connected leg with the same flags; the
    // ordinary device loses the service for want of a second call, and the pilot keeps it.
    EXPECT_TRUE(in(servicesOf(pilot.m_cstaCtxId), ALTERNATE));
    const cCstaCallContext plain = stored("2001", CSTA_CONNECTED, PLAIN);
    EXPECT_FALSE(in(servicesOf(plain.m_cstaCtxId), ALTERNATE));
}

TEST_F(CstaSpRules, ConsultationHoldMarkerFollowsTheLegs)
{
    const cCstaCallContext held = stored("2001", CSTA_HOLD, PLAIN);
    (void)servicesOf(held.m_cstaCtxId);
    // The computation just above was run only for its side effect, the 0x10000 bit in the stored
    // flags. Its list of services is not needed.
    EXPECT_NE(flagsOf(held.m_cstaCtxId) & 0x10000, 0) << "one held leg sets the marker";
    const cCstaCallContext ringing = stored("2001", CSTA_ALERTING, PLAIN);
    // The services have to be computed again before the flag is read, because the marker is
    // brought up to date by the computation.
    const std::vector<unsigned> s = servicesOf(held.m_cstaCtxId);
    EXPECT_EQ(flagsOf(held.m_cstaCtxId) & 0x10000, 0) << "a second, alerting leg clears it";
    EXPECT_TRUE(in(s, RETRIEVE)) << "without restricting";
    (void)ringing;
    // Held with a connected second leg: only clearing and transfers remain.
    const cCstaCallContext other = stored("2003", CSTA_HOLD, PLAIN);
    (void)stored("2003", CSTA_CONNECTED, PLAIN);
    // A device of its own, so the two legs of 2001 do not enter the count. The held leg is the one
    // asked about: with the same pair of legs, the connected one keeps TRANSFER and CONFERENCE in
    // LegCountsOfTheDevice.
    const std::vector<unsigned> r = servicesOf(other.m_cstaCtxId);
    EXPECT_TRUE(in(r, CLEAR));
    EXPECT_TRUE(in(r, SSTRANSFER));
    // TRANSFER goes although SSTRANSFER stays, so the two must not be treated as one service.
    for (unsigned id : {RECONNECT, RETRIEVE, TRANSFER, CONFERENCE})
        EXPECT_FALSE(in(r, id)) << id;
}

TEST_F(CstaSpRules, TheRetrieveIndicationWorksOnce)
{
    // The 0x800 bit is the indication. It sits in the stored flags, and the first computation uses
    // it up.
    const cCstaCallContext c = stored("2001", CSTA_CONNECTED, PLAIN | 0x800);
    EXPECT_TRUE(in(servicesOf(c.m_cstaCtxId), RETRIEVE)) << "even in Connected";
    EXPECT_EQ(flagsOf(c.m_cstaCtxId) & 0x800, 0);
    // Must go by the context id: the local copy still carries 0x800 and would not show that the
    // stored indication is gone.
    EXPECT_FALSE(in(servicesOf(c.m_cstaCtxId), RETRIEVE));
}

// JOIN needs status 1 together with silent monitoring or barge-in. In "1,0,0,0,1" barge-in alone
// is enough, in "1,0,0,1,0" whisper alone is not, and in "2,0,1,0,1" the status outweighs both
// permissions.
TEST_F(CstaSpRules, JoinCallNeedsTheSilentMonitoringAgentService)
{
    const struct
    {
        const char* dn;
        const char* value;   // status, tag, silent monitoring, whisper, barge-in; null: not assigned
        bool join;
    } cases[] = {
        {"2101", "1,0,1,0,0", true}, {"2102", "1,0,0,0,1", true}, {"2103", "1,0,0,1,0", false},
        {"2104", "2,0,1,0,1", false}, {"2105", nullptr, false},
    };
    for (const auto& c : cases)
    {
        // A null value leaves the service unassigned, which is a different case from an assigned
        // service whose status is 2. Both must end without JOIN.
        if (c.value != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(c.dn, 0, 69, 69), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.dn, 69, c.value), SDAL::SDAL_OK);
        }
        // Each row has its own device number, so the service data seeded for one row cannot
        // influence another.
        EXPECT_EQ(in(servicesOf(context(c.dn, CSTA_CONNECTED, PLAIN)), JOIN), c.join) << c.dn;
    }
}
// The device facts the computation reads at every event (the phone's
// features, in service, the agent service, its contacts) are kept from
// message to message: a change of the node's or the translation data is
// seen from the next message on.
TEST_F(CstaSpRules, KeptDeviceFactsFollowTheDataFromTheNextMessageOn)
{
    CstaDataStamp::refresh();
    // Keeping is switched on for this test alone. The cache is a single instance shared by the
    // process, so the last line of the test has to switch it off again.
    CstaCacheSpDeviceFacts::get_instance().keep(true);
    // Stands for the start of another message: the data stamp is renewed first, then the kept
    // facts are reset, so the next computation is the first one of that message.
    const auto nextMessage = [] {
        CstaDataStamp::refresh();
        CstaCacheSpDeviceFacts::get_instance().reset();
    };
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "2201"), RSS::RSS_OK);
    // 2204's phone: one contact, a second one comes.
    const auto contact = [](int32_t binding, const char* host) {
        XLA::XlaContact c;
        c.m_bindingId = binding;
        std::snprintf(c.m_host, sizeof c.m_host, "%s", host);
        c.m_port = 5060;
        ASSERT_EQ(XLA::xlaProvisionContact(2204, c), 0);
        // The kind is provisioned separately under the same binding id. Both contacts are given
        // the non-keyset kind, so the row about the second contact changes the number of contacts
        // and not their type.
        XLA::XlaContactKind kind;
        kind.m_contactType = XLA::XLA_CONTACT_NON_KEYSET;
        ASSERT_EQ(XLA::xlaProvisionContactKind(binding, kind), 0);
    };
    XLA::Endpoint ep;
    ep.m_epId = 2204;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    // The alias links the device number as text to endpoint 2204, under which the contacts are
    // provisioned.
    ASSERT_EQ(XLA::xlaProvisionAlias("2204", XLA::XLA_ALIAS_KIND_NAME, 2204), 0);
    contact(22041, "192.0.2.41");
    const struct
    {
        const char* what;
        const char* dn;
        unsigned service;
        // Holds both expectations of a row: after the change, the next message must give the
        // opposite. For JOIN that is absent, absent, present; for ANSWER on the blocked device it
        // is present, present, absent.
        bool before;
        std::function<void()> change;
    } cases[] = {
        {"the agent service assigned", "2202", JOIN, false,
         [] {
             ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2202", 0, 69, 69), SDAL::SDAL_OK);
             ASSERT_EQ(SDAL::sdalSeedServiceData("2202", 69, "1,0,1,0,0"), SDAL::SDAL_OK);
         }},
        {"the device blocked", "2201", ANSWER, true,
         [] { ASSERT_EQ(RSS::rssSeedSubscriberAccess("2201", "", "0"), RSS::RSS_OK); }},
        {"a phone without transfer", "2203", TRANSFER, true,
         [] {
             // Only the device type is set, so hasXfer keeps its default, which is no transfer.
             // Before this record is seeded the same call is offered TRANSFER.
             FSNAPI::staticFeatPres p;
             p.deviceType = 2;
             ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("2203", p), 0);
         }},
        {"a second contact", "2204", ANSWER, true, [&] { contact(22042, "192.0.2.42"); }},
    };
    for (const auto& c : cases)
    {
        // Connected with one held call beside it, so that a transfer is
        // offered; alerting for the answer.
        const int state = c.service == ANSWER ? CSTA_ALERTING : CSTA_CONNECTED;
        if (c.service == TRANSFER)
            stored(c.dn, CSTA_HOLD, PLAIN);
        // For TRANSFER the context itself must be stored too, so that the device has one held and
        // one connected leg. The other rows need no second leg and use an unstored context.
        const cCstaCallContext ctx = c.service == TRANSFER ? stored(c.dn, state, PLAIN) : context(c.dn, state, PLAIN);
        // Begins a message of its own for the row, so facts kept during the row before are not
        // carried into the first check.
        nextMessage();
        // This computation also causes the device facts to be read and kept. Without it, the check
        // after the change would be the first reading and could not show that the old facts hold
        // within the message.
        EXPECT_EQ(in(servicesOf(ctx), c.service), c.before) << c.what;
        c.change();
        EXPECT_EQ(in(servicesOf(ctx), c.service), c.before) << c.what << ": within the message";
        nextMessage();
        EXPECT_EQ(in(servicesOf(ctx), c.service), !c.before) << c.what << ": at the next message";
    }
    CstaCacheSpDeviceFacts::get_instance().keep(false);
}

// The services permitted an event element gets as it is sent.
class CstaSpInEvents : public CstaSpRules
{
protected:
    // The element after the services step, and the context's stored form.
    static std::string complete(const cCstaCallContext& c, const char* name, const char* cause, int32_t& stored)
    {
        // Only the device number and the context id are passed on. The state and flags in the
        // caller's copy do not reach the event, which matters for a context that was never stored.
        cCtigateApplEvent out(c.m_deviceDN, c.m_cstaCtxId, -1);
        std::unique_ptr<cElementBase> element = CtigateNewEventElement(name);
        // The cause must be set before the element is moved into the event. Afterwards the local
        // pointer is null and the element is reached through out.element().
        if (cause != nullptr)
            element->SetData("cause", cause);
        out.setCstaEvResponsePtr(std::move(element));
        cCtigateEvent e;
        out.setServicesPermitted("", &e);
        // The preset of -1 has every bit set, so a read that wrote nothing could not pass a check
        // for a cleared bit or for 0, and a result of the previous call cannot be mistaken for a
        // new one.
        stored = -1;
        cCstaCallContext::getServicesPermitted(c.m_cstaCtxId, stored);
        std::string xml;
        out.element()->BuildToXML(xml, true);
        return xml;
    }
    void setting(const char* text)
    {
        // Replaces the whole config file with this one setting. The temporary stream is closed at
        // the end of the statement, so the text is completely written before ReadAll reads it.
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/sendingServicesPermittedEnabled = " << text << "\n";
        CstaVytData::ReadAll();
    }
};

TEST_F(CstaSpInEvents, ABusyFailureOffersNoConferenceOrTransfer)
{
    const cCstaCallContext c = stored("2001", CSTA_CONNECTED, PLAIN);
    int32_t stored = 0;
    // The starting point for the comparison: the same context with an ordinary event has the
    // single-step transfer both in the element and as bit 11 of the stored value.
    std::string xml = complete(c, "EstablishedEvent", nullptr, stored);
    EXPECT_NE(xml.find("<singleStepTransfer>true"), std::string::npos) << xml;
    EXPECT_NE(stored & (1 << 11), 0);
    xml = complete(c, "FailedEvent", "busy", stored);
    // Searches for the tag without a value, because a service that is not permitted is left out of
    // the element rather than sent as false.
    EXPECT_EQ(xml.find("<singleStepTransfer>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<clearConnection>true"), std::string::npos) << xml;
    EXPECT_EQ(stored & (1 << 11), 0) << "stored without it too";
    // The same event with another cause brings the transfer back. So the cause decides, not the
    // event name, and the narrowing of the busy failure does not stick to the context.
    xml = complete(c, "FailedEvent", "callNotAnswered", stored);
    EXPECT_NE(xml.find("<singleStepTransfer>true"), std::string::npos) << xml;
}

TEST_F(CstaSpInEvents, WhatGetsNoServices)
{
    const cCstaCallContext c = stored("2001", CSTA_CONNECTED, PLAIN);
    int32_t stored = 0;
    EXPECT_EQ(complete(c, "CallClearedEvent", nullptr, stored).find("servicesPermitted"), std::string::npos);
    EXPECT_EQ(complete(c, "CallInformationEvent", nullptr, stored).find("servicesPermitted"), std::string::npos)
        << "not a call-control event";
    setting("NO");
    EXPECT_EQ(complete(c, "EstablishedEvent", nullptr, stored).find("servicesPermitted"), std::string::npos);
    // The two events before this one used the same context, so the 0 shows that they stored
    // nothing either.
    EXPECT_EQ(stored, 0) << "nothing stored";
    // The setting counts as switched on although more text follows the YES, so the value is not
    // compared as a whole.
    setting("YES please");
    EXPECT_NE(complete(c, "EstablishedEvent", nullptr, stored).find("servicesPermitted"), std::string::npos);
}

TEST_F(CstaSpInEvents, AConnectionWithoutContextIsTakenAsNull)
{
    // Connected in the copy only. The event is given an id that leads to no stored context, and so
    // it offers makeCall and no clearConnection, in spite of the state written here.
    cCstaCallContext gone = context("2001", CSTA_CONNECTED, PLAIN);
    int32_t stored = 0;
    const std::string xml = complete(gone, "ConnectionClearedEvent", nullptr, stored);
    EXPECT_NE(xml.find("<makeCall>true"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<clearConnection>"), std::string::npos) << xml;
}

// A held or bridged appearance of a keyset line decides its services alone:
// a bridged appearance in the queued state may only answer (nothing when the
// line is busy or private, intercom, broadcast, handed over, or the phone
// cannot take the appearance), a held appearance that did not hold the call
// may only retrieve (nothing while the line is initiating a call elsewhere).
TEST_F(CstaSpRules, HeldAndBridgedAppearancesOfAKeysetLine)
{
    // Seeded for 2001 only. 2002 has no such record, which makes it the phone that cannot take the
    // appearance.
    FSNAPI::staticFeatPres lc;
    lc.hasLC = true;
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("2001", lc), 0);
    constexpr int32_t BRIDGED = CCFLAG_BRIDGED_APPEARANCE;
    // HOLDING belongs to the first flag word, INTERCOM and HANDED_OVER to the second. The rows
    // have to put each in its own column.
    constexpr int32_t HOLDING = 0x20000, INTERCOM = 0x10, HANDED_OVER = 0x4000;
    const struct
    {
        const char* what;
        const char* dn;
        const char* key;
        int state;
        int32_t flags;
        int32_t flags2;
        int otherState;      // another call of the device at the appearance (-1 none)
        // The expected return value of FilterBySBA. Where it is false the ordinary rules go on to
        // decide, and the services column is not looked at.
        bool decided;
        std::vector<unsigned> services;
    } cases[] = {
        {"a bridged appearance offered alone", "2001", "2001", CSTA_QUEUED, BRIDGED, 0, -1, true, {ANSWER}},
        {"a bridged intercom call", "2001", "2001", CSTA_QUEUED, BRIDGED, INTERCOM, -1, true, {}},
        {"a bridged broadcast call", "2001", "2001", CSTA_QUEUED, BRIDGED | CCFLAG_BROADCAST, 0, -1, true, {}},
        {"a bridged call handed over", "2001", "2001", CSTA_QUEUED, BRIDGED, HANDED_OVER, -1, true, {}},
        {"a bridged call while the line has another", "2001", "2001", CSTA_QUEUED, BRIDGED, 0, CSTA_CONNECTED, true,
         {}},
        {"a bridged call on a phone that cannot take the appearance", "2002", "2002", CSTA_QUEUED, BRIDGED, 0, -1,
         true, {}},
        {"a held appearance that did not hold the call", "2001", "2001", CSTA_HOLD, PLAIN, 0, -1, true, {RETRIEVE}},
        {"a held appearance beside a connected call", "2001", "2001", CSTA_HOLDONHELD, PLAIN, 0, CSTA_CONNECTED, true,
         {RETRIEVE}},
        {"a held appearance while the line initiates a call", "2001", "2001", CSTA_HOLD, PLAIN, 0, CSTA_INITIATED,
         true, {}},
        {"the appearance that holds the call", "2001", "2001", CSTA_HOLD, PLAIN, HOLDING, -1, false, {}},
        {"a queued call that is not bridged", "2001", "2001", CSTA_QUEUED, 0, 0, -1, false, {}},
        {"a held call without a key id", "2001", "", CSTA_HOLD, PLAIN, 0, -1, false, {}},
    };
    for (const auto& c : cases)
    {
        cCstaCallContext own = context(c.dn, c.state, c.flags, c.flags2);
        std::strcpy(own.m_keyId, c.key);
        // Address and port are the same as for the second context below, as is the key id, so that
        // the two count as calls at one appearance of one phone.
        std::strcpy(own.m_contactIPAddress, "10.0.0.1");
        own.m_contactPort = 5060;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(own);
        ASSERT_TRUE(rc == 0 || rc == -7) << c.what << " " << rc;
        // Stays empty when the row has no second call, which tells the end of the loop whether
        // there is a second context to delete.
        std::string other;
        if (c.otherState >= 0)
        {
            cCstaCallContext o = context(c.dn, c.otherState, PLAIN);
            std::strcpy(o.m_keyId, c.key);
            std::strcpy(o.m_contactIPAddress, "10.0.0.1");
            o.m_contactPort = 5060;
            ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(o), 0) << c.what;
            other = o.m_cstaCtxId;
        }
        tSvcsPermittedRow row;
        // Starts with everything permitted, so the row handed to the filter is not already
        // narrowed by another rule.
        row.fill(true);
        EXPECT_EQ(FilterBySBA(own, row), c.decided) << c.what;
        if (c.decided)
        {
            // Compares the complete list, unlike the membership checks of the other tests: a
            // single additional service fails the row. The whole computation runs here, so later
            // rules must not add to or take from what the filter settled.
            EXPECT_EQ(servicesOf(own), c.services) << c.what;
        }
        // The rows reuse 2001 and its key. A context left behind would be another call on the line
        // for the next row, and another call is just what empties the list of a bridged
        // appearance.
        cCstaCallContext::delCstaCallContextFromSharedMemory(own.m_cstaCtxId);
        if (!other.empty())
            cCstaCallContext::delCstaCallContextFromSharedMemory(other.c_str());
    }
}

// A call on a keyset's secondary line has the services of its state, as
// any call has: an application with shared bridged appearances may hold
// and consult on it. The narrow keyset set is what an application without
// them is shown (SPRule_Keyset over the stored value).
TEST_F(CstaSpRules, AKeysetSecondaryLineHasTheServicesOfItsState)
{
    const cCstaCallContext line = [&] {
        cCstaCallContext c = context("2001", CSTA_CONNECTED, PLAIN | CCFLAG_KEYSET_SECONDARYLINE);
        // The key id differs from the device number 2001: the call is on another line that the
        // phone also shows.
        std::strcpy(c.m_keyId, "+4930555");
        std::strcpy(c.m_contactIPAddress, "10.0.0.1");
        c.m_contactPort = 5060;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c;
    }();
    const std::vector<unsigned> services = servicesOf(line);
    EXPECT_TRUE(in(services, HOLD));
    EXPECT_TRUE(in(services, CONSULT));
    EXPECT_TRUE(in(services, CLEAR));

    cCstaCallContext kept = line;
    // Packs the list into the bit form in which a context stores its services, because
    // SPRule_Keyset works from that value. HOLD and CONSULT are in it, as checked above, so their
    // absence afterwards is the work of the rule.
    kept.m_servicesPermitted = ConvertSPParmListToInt(services);
    std::vector<unsigned> shown;
    SPRule_Keyset(kept, shown, -1);
    EXPECT_FALSE(in(shown, HOLD));
    EXPECT_FALSE(in(shown, CONSULT));
}

// A phone the applications cannot drive answers only when told to talk at
// once, and alternates, reconnects and retrieves only with a one-number
// device. The one-number device's own phone decides when it is one of this
// switch's in service; a one-number device
// with the CSTA service answers without being told to talk, but then does
// not alternate or reconnect.
TEST_F(CstaSpRules, TheOneNumberDevicesPhoneStandsForTheDevicesPhone)
{
    // The phone type stays 0, which is the phone that cannot be driven. Large conference and
    // transfer are provided, so missing features do not remove services for a reason of their own.
    FSNAPI::staticFeatPres plain;
    plain.hasLC = true;
    plain.hasXfer = true;
    // 2301 is the device of every row and stays undriven throughout. The rows vary only its
    // one-number device and the call state.
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("2301", plain), 0);
    FSNAPI::staticFeatPres driven = plain;
    // The single difference from the plain phone, so the two rows with 2311 show the effect of the
    // phone type alone.
    driven.phoneType = 1;
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "2311"), RSS::RSS_OK);
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("2311", driven), 0);
    ASSERT_EQ(RSS::rssSeedSubscriber(2, "2312"), RSS::RSS_OK);
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("2312", plain), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2312", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2312", CSTA_SVC_CSTA, "1,0,0"), 0);
    // Undriven too: 2313 with an inactive CSTA service (it has the service),
    // 2314 with a denied one (it has none).
    int index = 2;
    // The first field of the record is the status. With 0 the device still counts as having the
    // service and behaves like 2312; with 2 it counts as having none, so it may not answer but
    // does alternate and reconnect.
    for (const auto& [dn, record] : {std::pair{"2313", "0,0,0"}, std::pair{"2314", "2,0,0"}})
    {
        // The index goes on from the two subscribers above: 2313 becomes number 3 and 2314 number
        // 4.
        ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
        ASSERT_EQ(FSNAPI::fsnSeedStaticFeature(dn, plain), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, record), 0);
    }
    // PLAIN without ALLOW_TALK. With that bit set the phone could answer in any case, and the
    // alerting rows would no longer tell the one-number devices apart.
    constexpr int32_t NO_TALK = CCFLAG_ESTABLISHED | CCFLAG_CALLBACK_ALLOWED;
    const struct
    {
        const char* what;
        const char* ond;
        int state;
        std::vector<unsigned> kept, removed;
    } cases[] = {
        {"no one-number device, alerting", "", CSTA_ALERTING, {}, {ANSWER}},
        {"no one-number device, connected", "", CSTA_CONNECTED, {HOLD}, {ALTERNATE, RECONNECT}},
        {"a driven phone as one-number device, alerting", "2311", CSTA_ALERTING, {ANSWER}, {}},
        {"a driven phone as one-number device, connected", "2311", CSTA_CONNECTED, {ALTERNATE, RECONNECT}, {}},
        {"an undriven one-number device with CSTA, alerting", "2312", CSTA_ALERTING, {ANSWER}, {}},
        {"an undriven one-number device with CSTA, connected", "2312", CSTA_CONNECTED, {HOLD},
         {ALTERNATE, RECONNECT}},
        {"an undriven one-number device with inactive CSTA, alerting", "2313", CSTA_ALERTING, {ANSWER}, {}},
        {"an undriven one-number device with inactive CSTA, connected", "2313", CSTA_CONNECTED, {HOLD},
         {ALTERNATE, RECONNECT}},
        {"an undriven one-number device with CSTA denied, alerting", "2314", CSTA_ALERTING, {}, {ANSWER}},
        {"an undriven one-number device with CSTA denied, connected", "2314", CSTA_CONNECTED,
         {ALTERNATE, RECONNECT}, {}},
    };
    for (const auto& c : cases)
    {
        // Not stored on purpose of the comparison: a lone stored connected leg loses ALTERNATE and
        // RECONNECT by the leg count, whatever its one-number device is.
        cCstaCallContext ctx = context("2301", c.state, NO_TALK);
        std::strcpy(ctx.m_onsDevice, c.ond);
        const std::vector<unsigned> services = servicesOf(ctx);
        for (unsigned s : c.kept)
            EXPECT_TRUE(in(services, s)) << c.what << ": " << s;
        for (unsigned s : c.removed)
            EXPECT_FALSE(in(services, s)) << c.what << ": " << s;
    }
}
// Every service a filter takes away goes through the one narrowing step and
// is traced there with the filter's reason; the computation traces its entry
// and exit.
TEST_F(CstaSpRules, EveryRemovalOfTheFiltersIsTracedWithItsReason)
{
    FSNAPI::staticFeatPres undriven;  // phone type 0, device type 0, no large conference, no transfer
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("2320", undriven), 0);
    FSNAPI::staticFeatPres full;
    full.phoneType = 1;
    full.hasLC = true;
    full.hasXfer = true;
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("2321", full), 0);
    // Another call on 2321, isolated and held. The call computed in the second row is not isolated
    // itself and loses HOLD because of this one.
    stored("2321", CSTA_HOLD, CCFLAG_ESTABLISHED | CCFLAG_ISOLATED_CALL_LEG);
    constexpr int32_t NO_TALK = CCFLAG_ESTABLISHED | CCFLAG_CALLBACK_ALLOWED;
    const struct
    {
        const char* dn;
        int state;
        int32_t flags;
        // Reasons and removed services are not paired one to one: the first row has four reasons
        // for six services, since one filter can take away several.
        std::vector<const char*> reasons;
        std::vector<unsigned> removed;
    } cases[] = {
        {"2320", CSTA_HOLD, NO_TALK,
         {"Non-BrandelPhone", "RetrieveCall not allowed on non-Brandel phone", "LargeConf not provisioned",
          "Xfer not provisioned"},
         {ALTERNATE, RECONNECT, RETRIEVE, CONFERENCE, TRANSFER, SSTRANSFER}},
        {"2321", CSTA_CONNECTED, PLAIN, {"other Isolated call on DN"}, {HOLD}},
    };
    for (const auto& c : cases)
    {
        cCtigateTraceFile trace;
        // Started anew for each row, before the computation, so the lines examined belong to this
        // row. The detail and function levels are switched on along with the errors.
        ASSERT_TRUE(trace.start("ctispreasons", CSTA_TRC_ERR | CSTA_TRC_DET | CSTA_TRC_FCT));
        const std::vector<unsigned> services = servicesOf(context(c.dn, c.state, c.flags));
        const std::string lines = trace.since();
        cCtigateTraceFile::quiet();
        // The text is matched with the prefix before it and the " :" after it, so a longer reason
        // that merely begins with the same words does not count.
        for (const char* reason : c.reasons)
            EXPECT_NE(lines.find(std::string("SP: RemoveUnpermittedServices reason:") + reason + " :"),
                      std::string::npos)
                << c.dn << ": " << reason << "\n" << lines;
        for (unsigned s : c.removed)
            EXPECT_FALSE(in(services, s)) << c.dn << ": " << s;
        // The number in brackets varies between calls, so these lines are matched by pattern and
        // not by fixed text.
        for (const char* line :
             {"==>> ENTERING\\(\\d+\\): GetServicesPermitted", "<<== EXITING\\(\\d+\\): GetServicesPermitted"})
            EXPECT_TRUE(std::regex_search(lines, std::regex(line))) << line << "\n" << lines;
    }
}
// The request each service index stands for, by the tag set's numbers: a
// request finds exactly its own bit of the stored value.
TEST_F(CstaSpRules, EachRequestFindsItsOwnServiceInTheStoredValue)
{
    // The position in the array is the bit number, so the order must not be changed, and it is not
    // ascending: 1753 stands at 15, after 1926. Entry 11 is 1841, whose bit is 1 << 11, the one
    // checked for the single-step transfer in the busy-failure test.
    const unsigned requests[] = {1743, 1746, 1750, 1771, 1774, 1778, 1784, 1800, 1813, 1829,
                                 1831, 1841, 1846, 1921, 1926, 1753, 1916, 2433, 2434, 1809};
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE(CheckRequestInStoredServicesPermitted(requests[i], 1 << i)) << requests[i];
        // 0xFFFFF has one bit for each of the 20 entries. For entry 0 the value is 0xFFFFE: all
        // other services are permitted, and the request must still be refused.
        EXPECT_FALSE(CheckRequestInStoredServicesPermitted(requests[i], 0xFFFFF & ~(1 << i))) << requests[i];
    }
}
} // namespace csta_sp_rules_test
