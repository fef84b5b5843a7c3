// The checks a call-control handler runs before it acts: each refusal is
// one CSTA error attached to the event, and a passing check attaches
// nothing.
#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaEnums.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateOutgoing.h"
#include "CtigateRequestChecks.h"
#include "CtigateStoreFixture.h"
#include "CtigateTraceFile.h"
#include "CstaXml.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"
#include "SsalConfData.h"
#include "XlaSeed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{
// Drives the request checks, and the handlers that run them, from outside. A test seeds the
// stores, puts call contexts into shared memory with context(), fills an event by hand and passes
// it to a check or a handler. The outcome is then read from the event: refusal() gives the CSTA
// error attached to it, and sentKind(), defined further down, gives the kind of the engine request
// it holds. Most tests run a table of rows against the same few devices, so a context left over
// from one row would count as one more call of the device in the next.
class CtigateRequestChecks : public cCtigateStoreFixture
{
protected:
    CtigateRequestChecks() : cCtigateStoreFixture("ctigate_reqchecks", 13, true) {}

    // The CSTAErrorCode attached to the event, "" for none.
    static std::string refusal(const cCtigateEvent& e)
    {
        // An event's outgoing object can be a response to the application or a request to the call
        // engine, and the cast tells them apart. An event holding an engine request, or nothing,
        // gives null here and so the empty string, which is how a passing check is recognised.
        const auto* r = dynamic_cast<const cCtigateApplResponse*>(e.outgoing());
        if (r == nullptr || r->getCstaEvResponsePtr() == nullptr)
            return "";
        // The error is the first child of the response's root: its element name is the category
        // and its text the value, joined for example as operation=invalidParameterValue. pugixml
        // returns empty strings for a null node, so a response without a child would give a lone
        // "=", which equals no expected value in the tables.
        const pugi::xml_node c = r->getCstaEvResponsePtr()->Root().first_child();
        return std::string(c.name()) + "=" + c.text().get();
    }

    // Stores one established call of a device and returns the id under which the other context
    // functions find it. The engine call id is copied as text; the tests build it as 32
    // characters, mostly 28 fixed ones and a running number of four digits. The caller deletes the
    // context when it is done with it.
    static std::string context(const char* dn, const char* engineCall, const char* contact, uint16_t port,
                               int32_t state = CSTA_CONNECTED)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::strcpy(c.m_uceCallContextId, engineCall);
        c.m_flags = CCFLAG_ESTABLISHED;
        // The counter is static, so it runs on across the rows and tests of one process and two
        // contexts made here get different reported call ids: the first ends in DD0001, the second
        // in DD0002. Several requests name a call by this id and the device, so two calls sharing
        // it could not be told apart.
        static int calls = 0;
        char rcid[33];
        // 28 fixed digits and four from the counter make the 32 hexadecimal digits of a reported
        // call id; the buffer's 33rd byte is for the terminator.
        std::snprintf(rcid, sizeof rcid, "00112233445566778899AABBCCDD%04d", ++calls);
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        // An EXPECT and not an ASSERT, because googletest's fatal assertions return without a
        // value and so compile only in functions returning void. After a failure here the function
        // still runs on and returns an id.
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        // The contact and the state are set through the id, on the stored context, so these calls
        // must follow the put. Changing the local copy at this point would not reach shared
        // memory.
        cCstaCallContext::setContactIPAddress(c.m_cstaCtxId, contact, port);
        cCstaCallContext::setConnectionState(c.m_cstaCtxId, state);
        return c.m_cstaCtxId;
    }
};
} // namespace

// Runs the small checks that need nothing but an event, without any context in shared memory. The
// digit rows show the accepted set: 0 to 9, *, #, the comma for a pause, and & as the end mark,
// which has to come last, so "12*#&" passes and "12&3" is refused. Tone letters and the flash sign
// are refused in either case of letter tried here.
TEST_F(CtigateRequestChecks, DigitsParticipationAndCallBackTargets)
{
    const struct
    {
        const char* what;
        // A row holds a function and not just an argument, because some checks take a text while
        // others read the event. The participation rows use this to fill in their event just
        // before the call.
        std::function<bool(cCtigateEvent*)> check;
        const char* refused; // "" : passes
    } cases[] = {
        {"digits ending with their one &", [](cCtigateEvent* e) { return CstaInvalidGenerateDigitsRej("12*#&", e); }, ""},
        {"a digit after the &", [](cCtigateEvent* e) { return CstaInvalidGenerateDigitsRej("12&3", e); },
         "operation=invalidParameterValue"},
        {"a letter outside the digit set", [](cCtigateEvent* e) { return CstaInvalidGenerateDigitsRej("12x", e); },
         "operation=invalidParameterValue"},
        {"the keys, a pause and the end", [](cCtigateEvent* e) { return CstaInvalidGenerateDigitsRej("0123456789*#,&", e); },
         ""},
        {"a tone letter A", [](cCtigateEvent* e) { return CstaInvalidGenerateDigitsRej("12A", e); },
         "operation=invalidParameterValue"},
        {"a tone letter d", [](cCtigateEvent* e) { return CstaInvalidGenerateDigitsRej("d1", e); },
         "operation=invalidParameterValue"},
        {"a flash !", [](cCtigateEvent* e) { return CstaInvalidGenerateDigitsRej("1!2", e); },
         "operation=invalidParameterValue"},
        {"call-back target ccb", [](cCtigateEvent* e) { return CstaInvalidCallBackTargetDevice("ccb", e); }, ""},
        {"call-back target CCB", [](cCtigateEvent* e) { return CstaInvalidCallBackTargetDevice("CCB", e); }, ""},
        {"call-back target Ccb", [](cCtigateEvent* e) { return CstaInvalidCallBackTargetDevice("Ccb", e); },
         "operation=invalidDeviceID"},
        {"call-back target a number", [](cCtigateEvent* e) { return CstaInvalidCallBackTargetDevice("2002", e); }, ""},
        {"no call-back service on the device",
         [](cCtigateEvent* e) { return CstaCheckIfCallBackSvcNotProvsioned("2001", e); },
         "operation=requestIncompatibleWithDevice"},
        {"join without participation type",
         [](cCtigateEvent* e) {
             // The call is named here, so the participation type 0 is the one thing left to
             // refuse. The later rows show how the two fields work together: type 1 needs a named
             // call, while type 2 passes without one.
             e->m_participationType = 0;
             std::strcpy(e->m_cstaReportedCallId, "0011");
             return CstaRejectParticipationType(e);
         },
         "operation=invalidParticipationType"},
        {"join naming no call, active", [](cCtigateEvent* e) {
             // The reported call id is left as a new event has it, so this join names no call. The
             // last row sets the same type together with an id and passes, which pins the refusal
             // on the absent call.
             e->m_participationType = 1;
             return CstaRejectParticipationType(e);
         },
         "operation=invalidParticipationType"},
        {"join naming no call, silent", [](cCtigateEvent* e) {
             // Type 2, the silent one, is accepted with no call named; compare the row before,
             // which differs from this one in the type alone.
             e->m_participationType = 2;
             return CstaRejectParticipationType(e);
         },
         ""},
        {"join naming a call, active", [](cCtigateEvent* e) {
             e->m_participationType = 1;
             std::strcpy(e->m_cstaReportedCallId, "0011");
             return CstaRejectParticipationType(e);
         },
         ""},
    };
    for (const auto& c : cases)
    {
        // A fresh event for each row: an error attached by an earlier row would otherwise still be
        // found by refusal() and make a passing row look refused.
        cCtigateEvent e;
        e.m_activeDevice.deviceID.setDn("2001");
        const bool refused = c.check(&e);
        // The return value and the attached error are compared separately, since a handler relies
        // on both: true tells it to stop, and the error is what the application gets. A check that
        // returned true with nothing attached would leave the request unanswered, and this pair of
        // lines would show it.
        EXPECT_EQ(refused, c.refused[0] != '\0') << c.what;
        EXPECT_EQ(refusal(e), c.refused) << c.what;
    }
}

// A Deflect from a hunt-group pilot: a group under application control
// (hunt type 4) deflects only a queued call; another group only when the
// pilot is also a member; any other device passes.
TEST_F(CtigateRequestChecks, DeflectFromAHuntGroupPilot)
{
    // The counter supplies the subscribers' index, counting up before use, so 3000, 3100 and 2001
    // get 1, 2 and 3.
    int index = 0;
    for (const char* dn : {"3000", "3100", "2001"})
        ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
    // The two pilots differ in the hunt type of their groups. No members are seeded for either, so
    // 3100 is not a member of its own group and its deflect is refused as serviceNotSupported,
    // whatever the state of the call.
    ASSERT_EQ(MLHG::mlhgSeedGroup("3000", MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("3100", 1), MLHG::MLHG_OK);
    // The first two rows differ in the call's state alone, queued against alerting, and the second
    // and fourth in the request kind alone: the hold on the same alerting pilot call passes, so
    // the rule is bound to the deflect.
    const struct
    {
        const char* device;
        int32_t state;
        int32_t kind;
        const char* refused;
    } cases[] = {
        {"3000", CSTA_QUEUED, CSTA_REQ_DEFLECT, ""},
        {"3000", CSTA_ALERTING, CSTA_REQ_DEFLECT, "operation=requestIncompatibleWithActiveConnection"},
        {"3100", CSTA_ALERTING, CSTA_REQ_DEFLECT, "operation=serviceNotSupported"},
        {"3000", CSTA_ALERTING, CSTA_REQ_HOLDCALL, ""},
        {"2001", CSTA_ALERTING, CSTA_REQ_DEFLECT, ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // The prefix leaves room for one digit: 28 characters, 000 and the row number make 32. A
        // table of ten rows or more would need a shorter prefix.
        const std::string engineCall = "F1F1F1F1F1F1F1F1F1F1F1F1F1F1000" + std::to_string(++n);
        const std::string ctx = context(c.device, engineCall.c_str(), "10.0.0.1", 5060, c.state);
        cCtigateEvent e;
        e.m_activeDevice.deviceID.setDn(c.device);
        // The check gets no state as an argument. It has to follow this id to the stored context,
        // where the row's state was set.
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        EXPECT_EQ(CstaDeflectReqReject(c.kind, &e), c.refused[0] != '\0') << c.device << " " << c.state;
        EXPECT_EQ(refusal(e), c.refused) << c.device << " " << c.state;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// A two-call request as the application sends it names both connections:
// the other call is the one of the other connection, whichever of the two
// the request runs on.
TEST_F(CtigateRequestChecks, ATwoCallRequestComparesTheContactsOfTheConnectionsItNames)
{
    const struct
    {
        const char* otherContact;
        bool onHeld;  // the request runs on the held connection's context
        const char* refused;
    } cases[] = {
        {"10.0.0.1", false, ""},
        {"10.0.0.1", true, ""},
        {"10.0.0.2", false, "operation=notSameDevice"},
        {"10.0.0.2", true, "operation=notSameDevice"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // The counter goes up here and is used again for the active call in the next statement, so
        // the two calls of a row share a number and differ in their prefix.
        const std::string heldCall = "E2E2E2E2E2E2E2E2E2E2E2E2E2E2000" + std::to_string(++n);
        const std::string activeCall = "D2D2D2D2D2D2D2D2D2D2D2D2D2D2000" + std::to_string(n);
        const std::string held = context("2001", heldCall.c_str(), "10.0.0.1", 5060, CSTA_HOLD);
        const std::string active = context("2001", activeCall.c_str(), c.otherContact, 5060);
        cCtigateEvent e;
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_activeDevice.m_isCstaUID = 0;
        // Sets which of the two calls the request runs on. The ids of the held and the active
        // connection below stay the same in both cases, and from them the check has to find the
        // one that is not its own.
        std::strcpy(e.m_cstaCtxId, (c.onHeld ? held : active).c_str());
        std::strcpy(e.m_cstaHeldCtxId, held.c_str());
        std::strcpy(e.m_cstaActiveCtxId, active.c_str());
        // An application's request names its own context here, not a call.
        std::memcpy(e.m_cstaCallContextId.contextName, e.m_cstaCtxId, std::strlen(e.m_cstaCtxId));
        e.m_cstaCallContextId.contextType = 90;
        EXPECT_EQ(CstaMultipleContactRejReq(CSTA_REQ_CONFERENCECALL, &e), c.refused[0] != '\0') << n;
        EXPECT_EQ(refusal(e), c.refused) << n;
        cCstaCallContext::delCstaCallContextFromSharedMemory(held.c_str());
        cCstaCallContext::delCstaCallContextFromSharedMemory(active.c_str());
    }
}

// A two-call request whose calls reached the device at different contacts
// is refused; calls at one contact pass, and so do other request kinds.
TEST_F(CtigateRequestChecks, TwoCallRequestsOnDifferentContactsAreRefused)
{
    const struct
    {
        const char* otherContact;
        uint16_t otherPort;
        int32_t kind;
        const char* refused;
    } cases[] = {
        {"10.0.0.1", 5060, CSTA_REQ_TRANSFERCALL, ""},
        {"10.0.0.2", 5060, CSTA_REQ_TRANSFERCALL, "operation=notSameDevice"},
        {"10.0.0.1", 5062, CSTA_REQ_ALTERNATECALL, "operation=notSameDevice"},
        {"10.0.0.2", 5060, CSTA_REQ_RECONNECTCALL, "operation=notSameDevice"},
        {"10.0.0.2", 5060, CSTA_REQ_CONFERENCECALL, "operation=notSameDevice"},
        {"10.0.0.2", 5060, CSTA_REQ_HOLDCALL, ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string heldCall = "E1E1E1E1E1E1E1E1E1E1E1E1E1E1000" + std::to_string(++n);
        const std::string activeCall = "D1D1D1D1D1D1D1D1D1D1D1D1D1D1000" + std::to_string(n);
        const std::string held = context("2001", heldCall.c_str(), "10.0.0.1", 5060);
        const std::string active = context("2001", activeCall.c_str(), c.otherContact, c.otherPort);
        cCtigateEvent e;
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_activeDevice.m_isCstaUID = 0;
        std::strcpy(e.m_cstaCtxId, held.c_str());
        // Here the other call is named by its engine call id, not by connection ids as in the test
        // before: neither the held nor the active context id is set. The name is binary, 16 bytes
        // for the 32 digits of the text, so the text must be converted first and cannot be copied
        // as it is.
        std::memcpy(e.m_cstaCallContextId.contextName, cCtigateEvent::strToCtx(activeCall.c_str()), 16);
        EXPECT_EQ(CstaMultipleContactRejReq(c.kind, &e), c.refused[0] != '\0') << n;
        EXPECT_EQ(refusal(e), c.refused) << n;
        cCstaCallContext::delCstaCallContextFromSharedMemory(held.c_str());
        cCstaCallContext::delCstaCallContextFromSharedMemory(active.c_str());
    }
}

// JoinCall and CallBackNonCallRelated start in the engine or are refused
// once, leaving no context behind.
TEST_F(CtigateRequestChecks, JoinAndCallBackRequestsGoToTheEngineOrAreRefused)
{
    for (const char* dn : {"2001", "2002"})
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, "1,0,0"), 0);
    }
    // The supervisor service goes to 2001 alone, the calling device of the rows below. The agent
    // side needs no service here, because no row puts a reported call id into its event.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 68, CSTA_SVC_SILM_SUPERVISOR), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_SILM_SUPERVISOR, "1,1,1,1"), 0);
    // The last two columns are read for rows that reach the engine, so the refused rows leave them
    // at zero.
    const struct
    {
        const char* what;
        int eventId;
        int participation;
        bool namesCall;
        const char* refused; // "" : goes to the engine
        int32_t kind;
        int32_t flow;
    } cases[] = {
        {"silent join of a call", EvCstaJoinCallRequest, 2, false, "", CSTA_REQ_JOINCALL, 2},
        {"active join naming no call", EvCstaJoinCallRequest, 1, false, "operation=invalidParticipationType", 0, 0},
        {"call-back without completion services", EvCstaCallBackNonCallRelatedRequest, 0, false,
         "operation=requestIncompatibleWithDevice", 0, 0},
    };
    for (const auto& c : cases)
    {
        // Rows share one engine call id, so the context of a row must be gone before the next
        // begins. In a refused row the handler has to remove it, and in a row that reaches the
        // engine the last line of the loop does.
        const std::string ctx = context("2001", "F1F1F1F1F1F1F1F1F1F1F1F1F1F1AAAA", "10.0.0.1", 5060, CSTA_NULL);
        cCtigateEvent e;
        e.m_eventId = static_cast<eCtigateEvent>(c.eventId);
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_callingDevice.deviceID.setDn("2001");
        e.m_calledDevice.deviceID.setDn("2002");
        e.m_callBackTargetDevice.deviceID.setDn("2002");
        e.m_participationType = c.participation;
        // Both handlers are given no context of their own, just the event, and look the context up
        // through the id stored in it.
        const int r = c.eventId == EvCstaJoinCallRequest ? CstaRequestJoinCall(&e, nullptr)
                                                         : CstaRequestCallBackNonCallRelated(&e, nullptr);
        // The result is the same for a refused request and a sent one, so it cannot tell them
        // apart. What the event holds afterwards decides, and the rest of the loop looks at that.
        EXPECT_EQ(r, CTIGATE_RESULT_NO_CHANGE) << c.what;
        cCstaCallContext left;
        if (c.refused[0] != '\0')
        {
            EXPECT_EQ(refusal(e), c.refused) << c.what;
            // A non-zero result means that no context was found under the id. The refused request
            // has to take its context with it, since no engine call will follow that could end it
            // later.
            EXPECT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(ctx.c_str(), left), 0)
                << c.what << ": the context was left";
            // Skips the engine part and the delete at the end of the loop: there is no request to
            // look at, and the handler has already removed the context.
            continue;
        }
        const auto* request = dynamic_cast<const cCtigateUceRequest*>(e.outgoing());
        // Must be fatal, because the next line dereferences the pointer.
        ASSERT_NE(request, nullptr) << c.what;
        EXPECT_EQ(request->kind(), c.kind) << c.what;
        // The flow direction and the mark are read back from shared memory, not from the event:
        // the handler has to store them with the call, where later steps can find them.
        int32_t flow = 0, flags = 0;
        cCstaCallContext::getFlowDirection(ctx.c_str(), flow);
        cCstaCallContext::getCstaFlag(ctx.c_str(), flags);
        EXPECT_EQ(flow, c.flow) << c.what;
        // The bit is expected of every row that gets this far, which holds while the silent join
        // is the one passing row. An active join added to the table as passing would need its own
        // expectation.
        EXPECT_NE(flags & 0x100000, 0) << c.what << ": a silent join is marked";
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// One-number devices named by a request against the device's one-number
// service and the call's own devices.
TEST_F(CtigateRequestChecks, OneNumberDevicesOfARequestMustFitTheCall)
{
    // 2002 becomes a device with the one-number service, and 2001 stays without it. The rows
    // choose between the two through their active device.
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", CSTA_SVC_ONS, "1"), 0);
    int index = 0;
    for (const char* dn : {"4001", "4002", "4003", "4004"})
    {
        ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriberAccess(dn, "3", "1"), RSS::RSS_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
    }
    // The records differ in the first and third values. The third is the CSTA type that the answer
    // rows turn on: 4001 has 2 and may be answered on, 4002 has 3 and is refused.
    ASSERT_EQ(SDAL::sdalSeedServiceData("4001", CSTA_SVC_CSTA, "1,0,2"), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("4002", CSTA_SVC_CSTA, "1,0,3"), 0);
    // An inactive service is still provisioned (its type counts); a denied
    // one is none.
    ASSERT_EQ(SDAL::sdalSeedServiceData("4003", CSTA_SVC_CSTA, "0,0,3"), 0);
    // A denied service counts as none, so its type 3 is not looked at and the answer passes. 4003
    // carries the same type in an inactive service, and there the answer is refused.
    ASSERT_EQ(SDAL::sdalSeedServiceData("4004", CSTA_SVC_CSTA, "2,0,3"), 0);
    // The request's devices stand in the first group of columns and the call's in the second,
    // since the check compares one with the other. 4001 in the request against 4002 in the call,
    // for example, gives invalidDestinationDeviceID.
    const struct
    {
        const char* what;
        const char* active;
        int32_t kind;
        const char* targetOnd;  // of the request
        const char* ond;        // of the request
        const char* contextOnd; // of the call
        const char* dialledOnd; // of the call
        const char* newDestination;
        const char* refused;
        // The check can write to the event as well as refuse: a consultation that names no target
        // takes the number originally dialled on the call, so the column goes from empty to 5009.
        // In the other rows the target has to stay as it was sent, refused or not.
        const char* targetAfter;
    } cases[] = {
        {"make call naming an OND without the service", "2001", CSTA_REQ_MAKECALL, "5001", "", "", "", "", 
         "operation=requestIncompatibleWithCallingDevice", "5001"},
        {"deflect naming an OND without the service", "2001", CSTA_REQ_DEFLECT, "5001", "", "", "", "2001",
         "operation=privilegeViolationSpecifiedDevice", "5001"},
        {"ONS device other than the call's", "2002", CSTA_REQ_HOLDCALL, "", "4001", "4002", "", "",
         "operation=invalidDestinationDeviceID", ""},
        {"consultation takes the dialled OND", "2002", CSTA_REQ_CONSULTCALL, "", "4001", "4001", "5009", "", "",
         "5009"},
        {"consultation without a dialled OND", "2002", CSTA_REQ_CONSULTCALL, "", "4001", "4001", "", "",
         "operation=generic", ""},
        {"deflect to an OND away from the device", "2002", CSTA_REQ_DEFLECT, "5001", "", "", "", "2003",
         "operation=invalidParameterValue", "5001"},
        {"deflect to the device's own OND", "2002", CSTA_REQ_DEFLECT, "5001", "", "", "", "2002", "", "5001"},
        {"answer on an OND over SIP", "2002", CSTA_REQ_ANSWERCALL, "", "4001", "4001", "", "", "", ""},
        {"answer on an OND of CSTA type 3", "2002", CSTA_REQ_ANSWERCALL, "", "4002", "4002", "", "",
         "operation=generic", ""},
        {"answer on a call without OND", "2001", CSTA_REQ_ANSWERCALL, "", "", "", "", "", "", ""},
        {"answer on an OND of CSTA type 3, service inactive", "2002", CSTA_REQ_ANSWERCALL, "", "4003", "4003", "",
         "", "operation=generic", ""},
        {"answer on an OND whose CSTA service is denied", "2002", CSTA_REQ_ANSWERCALL, "", "4004", "4004", "", "",
         "", ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // Numbering from 11 gives two digits in all twelve rows, which with the 30 fixed
        // characters makes 32.
        const std::string engineCall = "C1C1C1C1C1C1C1C1C1C1C1C1C1C100" + std::to_string(10 + ++n);
        const std::string ctx = context(c.active, engineCall.c_str(), "10.0.0.1", 5060);
        // The one-number devices of the call are stored with its context, while those of the
        // request are set on the event below. The check has to bring the two together through the
        // context id.
        cCstaCallContext::setOnsDevice(ctx.c_str(), c.contextOnd);
        cCstaCallContext::setOriginallyDialedOND(ctx.c_str(), c.dialledOnd);
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_activeDevice.deviceID.setDn(c.active);
        e.m_onsTargetDevice = VString{std::string_view(c.targetOnd)};
        e.m_onsDevice = VString{std::string_view(c.ond)};
        e.m_newDestinationDevice = VString{std::string_view(c.newDestination)};
        // The request kind is passed in separately from the event, whose own event id is left
        // unset, so the rules are chosen by the kind alone.
        EXPECT_EQ(CstaRequestIncompatibleWithOnsCallRej(&e, c.kind), c.refused[0] != '\0') << c.what;
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        // Compared in refused rows too: a consultation refused for want of a dialled device must
        // leave the target empty.
        EXPECT_STREQ(e.m_onsTargetDevice.c_str(), c.targetAfter) << c.what;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// A target that names an endpoint: only a handover to the active device's
// own desk device (the one its one-number service stores) passes; the
// Deflect and SingleStepTransfer handlers both run the check, and a deflect
// without re-offer must name a one-number device.
TEST_F(CtigateRequestChecks, ATargetNamingAnEndpointMustBeTheDevicesOwnDeskDevice)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    // The first part of the record, 6002, is the desk device stored for 2002. A handover that
    // names 6002 passes and one that names 6003 or 7000 does not. 2001 gets no record, so there is
    // nothing its 6001 could match.
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", CSTA_SVC_ONS, "6002|1|0|0"), 0);
    // Turns a request text into the element tree that the event points to. The caller gets the
    // ownership and has to keep the element for as long as the event refers to it.
    const auto parse = [](const std::string& xml) {
        std::unique_ptr<cElementBase> element;
        // Not fatal, because the lambda returns a value. The callers test the pointer themselves
        // before they use it.
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        return element;
    };
    const struct
    {
        const char* what;
        bool transfer;         // SingleStepTransfer, else Deflect
        // An absent attribute, an empty one and one with a value are three different inputs. The
        // first and the last row show that an empty endpoint id is treated like none: the target
        // 2009, which would be refused with an endpoint, passes.
        const char* target;    // attributes of the target element
        const char* active;
        const char* newDestination;
        const char* targetOnd;
        const char* refused;
    } cases[] = {
        {"deflect without endpoint", false, "", "2002", "2009", "", ""},
        {"deflect to the own desk device", false, " epid=\"17\"", "2002", "2002", "6002", ""},
        {"deflect naming another desk device", false, " epid=\"17\"", "2002", "2002", "6003",
         "operation=invalidDestination"},
        {"deflect to another number", false, " epid=\"17\"", "2002", "2009", "6002", "operation=invalidDestination"},
        {"device without one-number data", false, " epid=\"17\"", "2001", "2001", "6001", "operation=invalidDestination"},
        {"transfer to the own desk device", true, " epid=\"9\"", "2002", "2002", "6002", ""},
        {"transfer naming another desk device", true, " epid=\"9\"", "2002", "2002", "7000",
         "operation=invalidDestination"},
        {"transfer with an empty endpoint", true, " epid=\"\"", "2002", "2009", "", ""},
    };
    for (const auto& c : cases)
    {
        // The two requests name their target in different elements, transferredTo and
        // newDestination, so the check has to look for the endpoint id in the one that fits the
        // event.
        const std::string xml =
            c.transfer ? "<SingleStepTransferCall xmlns=\"" + ed4 + "\"><transferredTo" + c.target + ">" +
                             c.newDestination + "</transferredTo></SingleStepTransferCall>"
                       : "<DeflectCall xmlns=\"" + ed4 + "\"><newDestination" + c.target + ">" + c.newDestination +
                             "</newDestination></DeflectCall>";
        std::unique_ptr<cElementBase> element = parse(xml);
        ASSERT_NE(element, nullptr) << c.what;
        cCtigateEvent e;
        e.m_eventId = c.transfer ? EvCstaSingleStepTransferRequest : EvCstaDivertRequest;
        e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
        // The event only borrows the element, and the unique_ptr stays its owner.
        e.m_pElement = element.get();
        e.m_activeDevice.deviceID.setDn(c.active);
        e.m_newDestinationDevice = VString{std::string_view(c.newDestination)};
        e.m_onsTargetDevice = VString{std::string_view(c.targetOnd)};
        // Three things have to fit when an endpoint is named: the device has one-number data, the
        // new destination is the device itself, and the one-number device is the stored one. The
        // refused deflect rows break them one at a time, with 2001, 2009 and 6003.
        EXPECT_EQ(RejectOnInvalidEPIDInTarget(&e, c.transfer ? "SingleStepTransfer" : "Deflect"), c.refused[0] != '\0')
            << c.what;
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        // The borrowed pointer is cleared before the event goes out of scope, so that the element
        // has one owner at the end of the row.
        e.m_pElement = nullptr;
    }

    // Through the handlers.
    const struct
    {
        const char* what;
        bool transfer;
        std::string body;
        const char* targetOnd;
        const char* refused;
    } handled[] = {
        {"deflect naming another desk device", false, "<newDestination epid=\"3\">2002</newDestination>", "6003",
         "operation=invalidDestination"},
        {"deflect without re-offer and no one-number device", false,
         "<newDestination>2009</newDestination><extensions><privateData><private xmlns:v=\"" +
             std::string(XMLData::NameSpaceStr(XMLNS_VENDOR)) + "\"><v:noReOffer/></private></privateData></extensions>",
         "", "operation=privilegeViolationSpecifiedDevice"},
        {"transfer naming another desk device", true, "<transferredTo epid=\"3\">2002</transferredTo>", "6003",
         "operation=invalidDestination"},
        // A deflect on behalf of a private service id waits while that
        // device has calls; one without calls goes on to the other checks.
        {"deflect for a private service id that has a call", false,
         "<newDestination>2009</newDestination><extensions><privateData><private xmlns:v=\"" +
             std::string(XMLData::NameSpaceStr(XMLNS_VENDOR)) +
             "\"><v:serviceId>2002</v:serviceId></private></privateData></extensions>",
         "", "stateIncompatibility=invalidConnectionState"},
        {"deflect for a private service id without calls", false,
         "<newDestination epid=\"3\">2002</newDestination><extensions><privateData><private xmlns:v=\"" +
             std::string(XMLData::NameSpaceStr(XMLNS_VENDOR)) +
             "\"><v:serviceId>2999</v:serviceId></private></privateData></extensions>",
         "6003", "operation=invalidDestination"},
    };
    int n = 0;
    for (const auto& c : handled)
    {
        const std::string engineCall = "D1D1D1D1D1D1D1D1D1D1D1D1D1D1000" + std::to_string(++n);
        // This context is more than the call the request runs on: it is also the call of 2002 that
        // the row with the private service id 2002 runs into. The id 2999 has no context, so that
        // row goes on and is refused later, for the endpoint. The different error is the proof
        // that it got past the first check.
        const std::string ctx = context("2002", engineCall.c_str(), "10.0.0.1", 5060, CSTA_ALERTING);
        const char* tag = c.transfer ? "SingleStepTransferCall" : "DeflectCall";
        std::unique_ptr<cElementBase> element =
            parse(std::string("<") + tag + " xmlns=\"" + ed4 + "\">" + c.body + "</" + tag + ">");
        ASSERT_NE(element, nullptr) << c.what;
        cCtigateEvent e;
        e.m_eventId = c.transfer ? EvCstaSingleStepTransferRequest : EvCstaDivertRequest;
        e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
        e.m_pElement = element.get();
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_activeDevice.deviceID.setDn("2002");
        // The event says 2002 in all rows, the active device itself. In the rows with an endpoint
        // this leaves the one-number device 6003 as the part that does not fit.
        e.m_newDestinationDevice = VString{std::string_view("2002")};
        e.m_onsTargetDevice = VString{std::string_view(c.targetOnd)};
        // The results are dropped, since the outcome is read from the event.
        if (c.transfer)
            CstaRequestSingleStepTransfer(&e, nullptr);
        else
            CstaRequestDeflect(&e, nullptr);
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// An answer passes the shared checks once, in the common admission's
// order: a device with two contacts whose request names a one-number
// device it has no service for is refused for the one-number device.
TEST_F(CtigateRequestChecks, AnAnswerPassesTheSharedChecksInTheirOrder)
{
    // The stream is a temporary, destroyed at the end of this statement. That closes the file and
    // flushes it, so the seed is complete when the next lines read it. It gives subscriber 2031
    // one endpoint with two contacts at different addresses.
    std::ofstream(m_dir + "/seed.txt") << "subscriber 9 2031 status=1\n"
                                          "endpoint 31 8 sub=9\nalias 2031 31\n"
                                          "contact 41 31 10.0.0.1 5060\ncontact 42 31 10.0.0.2 5060\n";
    std::string error;
    ASSERT_EQ(XLA::xlaSeedFile(m_dir + "/seed.txt", error), 0) << error;
    // Makes sure that the seed did what the rows build on. With a single contact the second row
    // would not be refused for this reason, and the first would say nothing about the order.
    ASSERT_TRUE(DeviceHasMultipleContacts("2031"));
    // Both rows break the rule on contacts, and the first breaks the one on the one-number device
    // as well. It gets the error of the latter, so that check comes first; the second row shows
    // that the contact check is indeed reached when the other has nothing to refuse.
    const struct
    {
        const char* what;
        const char* ond;
        const char* refused;
    } cases[] = {
        {"naming a one-number device", "6031", "operation=privilegeViolationSpecifiedDevice"},
        {"naming none", "", "operation=requestIncompatibleWithActiveDevice"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string engineCall = "C7C7C7C7C7C7C7C7C7C7C7C7C7C7000" + std::to_string(++n);
        // The call is ringing at one of the device's two contacts, the state in which an answer
        // makes sense, so the state gives no reason of its own for a refusal.
        const std::string ctx = context("2031", engineCall.c_str(), "10.0.0.1", 5060, CSTA_ALERTING);
        cCtigateEvent e;
        e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_activeDevice.deviceID.setDn("2031");
        e.m_onsDevice = VString{std::string_view(c.ond)};
        EXPECT_EQ(CstaRequestAnswer(&e, nullptr), CTIGATE_RESULT_NO_CHANGE) << c.what;
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// A deflect runs its own checks (the private service id's calls, the
// no-re-offer mark) before the shared ones of the common admission, so a
// hunt-group pilot's deflect that fails one of its own is refused with that
// one; the private service id counts the device's calls as its connection
// states give them, an isolated leg not among them.
TEST_F(CtigateRequestChecks, ADeflectRunsItsOwnChecksBeforeTheSharedOnes)
{
    // The order of checks shows when a request breaks several rules at once: the application gets
    // the first error alone. The rows for the pilot 3000 therefore use an alerting call, which the
    // hunt-group rule refuses in any case, and add one more fault to it.
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    int index = 0;
    for (const char* dn : {"3000", "2002", "2003"})
        ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("3000", MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", CSTA_SVC_ONS, "6002|1|0|0"), 0);
    // Opens the private data in the vendor's namespace. A row puts its own element between this
    // and the closing part, so both must be used together for the text to parse.
    const std::string vendor = "<extensions><privateData><private xmlns:v=\"" +
                               std::string(XMLData::NameSpaceStr(XMLNS_VENDOR)) + "\">";
    const std::string vendorEnd = "</private></privateData></extensions>";
    // 2002 has a call; 2003's only context is an isolated leg.
    const std::string busy = context("2002", "C5C5C5C5C5C5C5C5C5C5C5C5C5C50001", "10.0.0.1", 5060);
    const std::string isolated = context("2003", "C5C5C5C5C5C5C5C5C5C5C5C5C5C50002", "10.0.0.1", 5060);
    // The leg is connected and established like that of 2002, and the flag is the one difference.
    // When the last row gets past the private service id, it is therefore the flag that kept the
    // leg out of the count.
    int32_t bits = CCFLAG_ISOLATED_CALL_LEG;
    ASSERT_EQ(cCstaCallContext::setCstaFlag(isolated.c_str(), bits), 0);
    // The first three rows have the same pilot and the same call state. Without private data the
    // hunt-group error appears; with a busy service id, or with no re-offer and no one-number
    // device, the deflect's own error replaces it.
    const struct
    {
        const char* what;
        const char* active;
        std::string body;
        const char* targetOnd;
        const char* refused;
    } cases[] = {
        {"pilot, private service id with a call", "3000",
         "<newDestination>2009</newDestination>" + vendor + "<v:serviceId>2002</v:serviceId>" + vendorEnd, "",
         "stateIncompatibility=invalidConnectionState"},
        {"pilot, no re-offer without one-number device", "3000",
         "<newDestination>2009</newDestination>" + vendor + "<v:noReOffer/>" + vendorEnd, "",
         "operation=privilegeViolationSpecifiedDevice"},
        {"pilot, nothing of its own: the hunt-group rule", "3000", "<newDestination>2009</newDestination>", "",
         "operation=requestIncompatibleWithActiveConnection"},
        // Goes on past the private service id to the endpoint check.
        {"private service id with an isolated leg only", "2002",
         "<newDestination epid=\"3\">2002</newDestination>" + vendor + "<v:serviceId>2003</v:serviceId>" +
             vendorEnd,
         "6003", "operation=invalidDestination"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string engineCall = "C6C6C6C6C6C6C6C6C6C6C6C6C6C6000" + std::to_string(++n);
        // An alerting call on a pilot under application control fails the hunt-group rule, which
        // allows the deflect of a queued call. This is the later fault that the first two rows
        // must not report.
        const std::string ctx = context(c.active, engineCall.c_str(), "10.0.0.1", 5060, CSTA_ALERTING);
        std::unique_ptr<cElementBase> element;
        const std::string xml = "<DeflectCall xmlns=\"" + ed4 + "\">" + c.body + "</DeflectCall>";
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        e.m_eventId = EvCstaDivertRequest;
        e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
        e.m_pElement = element.get();
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_activeDevice.deviceID.setDn(c.active);
        e.m_newDestinationDevice = VString{std::string_view("2009")};
        e.m_onsTargetDevice = VString{std::string_view(c.targetOnd)};
        EXPECT_EQ(CstaRequestDeflect(&e, nullptr), CTIGATE_RESULT_NO_CHANGE) << c.what;
        // For the last row, the error has to be that of the endpoint check. An error about the
        // connection state would mean that the isolated leg of 2003 had been counted as a call.
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
    // The shared contexts go last, when no row needs 2002 to be busy any more.
    cCstaCallContext::delCstaCallContextFromSharedMemory(busy.c_str());
    cCstaCallContext::delCstaCallContextFromSharedMemory(isolated.c_str());
}

// A single-step transfer is refused while the call's other party is an
// external one-number device held in its own consultation; a party that is
// only marked as consulting, or is not held, does not stop it.
TEST_F(CtigateRequestChecks, ASingleStepTransferWaitsForAHeldExternalConsultation)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    // The flags 0x3000 are 0x2000, the mark of an external one-number device, and 0x1000, that of
    // a consultation. The last row has the consultation mark alone and is let through although the
    // party is held, and the third has both marks but is not held.
    const struct
    {
        const char* what;
        int32_t partnerFlags;
        int32_t partnerState;
        bool refused;
    } cases[] = {
        {"external one-number device held in consultation", 0x3000, CSTA_HOLD, true},
        {"the same held on held", 0x3000, CSTA_HOLDONHELD, true},
        {"the same not held", 0x3000, CSTA_CONNECTED, false},
        {"a consultation mark only", 0x1000, CSTA_HOLD, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        char rcid[33];
        // One reported call id for both contexts of a row makes them the two sides of one call.
        // The request names just the first side, so the handler needs this common id to get to the
        // other party.
        std::snprintf(rcid, sizeof rcid, "0A0B0C0D0E0F0A0B0C0D0E0F0A0B%04d", ++n);
        std::string ids[2];
        const char* dns[2] = {"2001", "2002"};
        // Index 0 is the side of 2001 that asks for the transfer, and index 1 its partner 2002,
        // which takes the row's flags and state.
        for (int i = 0; i < 2; ++i)
        {
            cCstaCallContext x;
            std::strcpy(x.m_deviceDN, dns[i]);
            // Twice the row number plus the side gives each context its own engine call id: 2 and
            // 3 in the first row, 4 and 5 in the second.
            std::snprintf(x.m_uceCallContextId, sizeof x.m_uceCallContextId, "B4B4B4B4B4B4B4B4B4B4B4B4B4B4%04d",
                          n * 2 + i);
            x.m_flags = CCFLAG_ESTABLISHED | (i == 1 ? c.partnerFlags : 0);
            // The context is built by hand and not with context(), which would give each side a
            // reported call id of its own. State and side can so be set before the put.
            x.m_connectionState = i == 1 ? c.partnerState : CSTA_CONNECTED;
            x.m_callSide = i;
            // The other party is the one-number device 6002.
            if (i == 1)
                std::strcpy(x.m_onsDevice, "6002");
            cCstaCallContext::reportedCallIdStringToBin(rcid, x.m_reportedCallId);
            ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(x), 0) << c.what;
            ids[i] = x.m_cstaCtxId;
        }
        const std::string xml = "<SingleStepTransferCall xmlns=\"" + ed4 +
                                "\"><transferredTo>2009</transferredTo></SingleStepTransferCall>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        e.m_eventId = EvCstaSingleStepTransferRequest;
        e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
        e.m_pElement = element.get();
        // The event runs on the side of 2001, which is connected and carries no special flags. The
        // reason for the refusal lies wholly on the other context.
        std::strcpy(e.m_cstaCtxId, ids[0].c_str());
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_newDestinationDevice = VString{std::string_view("2009")};
        CstaRequestSingleStepTransfer(&e, nullptr);
        // Compares whether this one refusal came, not the whole outcome. The rows that are let
        // through here may still end in some other way further on in the handler, and the message
        // prints what they got.
        EXPECT_EQ(refusal(e) == "stateIncompatibility=invalidActiveConnectionState", c.refused)
            << c.what << ": " << refusal(e);
        e.m_pElement = nullptr;
        for (const std::string& id : ids)
            cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

// A group pickup needs a pickup service and a call in the ringing list; a
// refused one leaves no context.
TEST_F(CtigateRequestChecks, AGroupPickupWithNothingToPickUpIsRefused)
{
    // Both devices have the CSTA service, so its absence cannot be the reason for a refusal.
    for (const char* dn : {"2001", "2002"})
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, "1,0,0"), 0);
    }
    // 2002 gets one service more than 2001. The two still end with the same error, for different
    // reasons: 2001 has no pickup service, while for 2002 there is no call in the ringing list.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 92, 92), 0);
    for (const char* dn : {"2001", "2002"})
    {
        // Both rounds use the same engine call id, which works because the refused request of the
        // first round has removed its context.
        const std::string ctx = context(dn, "B1B1B1B1B1B1B1B1B1B1B1B1B1B1AAAA", "10.0.0.1", 5060, CSTA_NULL);
        cCtigateEvent e;
        e.m_eventId = EvCstaGroupPickupCallRequest;
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_activeDevice.deviceID.setDn(dn);
        EXPECT_EQ(CstaRequestPickupCall(&e, nullptr), CTIGATE_RESULT_NO_CHANGE);
        EXPECT_EQ(refusal(e), "operation=privilegeViolationPickUpDevice") << dn;
        // The test never sets the calling device, so the handler must have filled it from the
        // active one, and it does so even when it refuses.
        EXPECT_STREQ(e.m_callingDevice.deviceID.m_dn, dn);
        cCstaCallContext left;
        EXPECT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(ctx.c_str(), left), 0) << dn;
    }
}

namespace
{
// The kind of the call-engine request an event holds, -1 for none.
int32_t sentKind(const cCtigateEvent& e)
{
    // The counterpart of refusal(): the cast keeps engine requests and turns a response to the
    // application, or an empty event, into null. A test that compares both helpers thus shows that
    // a refused request was not sent as well.
    const auto* r = dynamic_cast<const cCtigateUceRequest*>(e.outgoing());
    return r != nullptr ? r->kind() : -1;
}
} // namespace

// The call-control requests that check their calls first: each refusal is
// the request's own CSTA error; a request that fits goes to the call
// engine with its kind (a conference into a switch conference as an add).
TEST_F(CtigateRequestChecks, CallControlRequestsCheckTheirCallsBeforeTheyAreSent)
{
    using Handler = int (*)(cCtigateEvent*, cCstaCallContext*);
    // Bits of a context's flag words. CNIM belongs to the second word and the others to the first,
    // so its value must go into the column for the second word: the same bit in the first would
    // mean something else.
    constexpr int32_t EXTERNAL_OND = 0x2000, CONSULTATION = 0x1000, ISOLATED = 0x1000000, SILENT = 0x100000;
    constexpr int32_t CALLBACK_ALLOWED = 0x40, CNIM = 0x800;
    // The own and the active call are the same context in the loop below, and only ON_HELD picks
    // the other one. The two names tell one-call requests from two-call requests that run on the
    // active connection.
    enum eOn { ON_OWN, ON_ACTIVE, ON_HELD };
    const struct
    {
        const char* what;
        Handler handler;
        // For a conference this decides its kind. An add is sent when the other call is in the
        // switch conference: on the active call with the held one a member, or the reverse. On the
        // held call with that same call a member, the request stays an ordinary conference.
        eOn on;              // which of the two calls the request addresses
        int32_t activeFlags; // word 1 of the active (own) call
        int32_t activeFlags2;
        // The retrieve rows turn on this value: with the held call addressed, a connected active
        // call gets in the way, while an alerting one does not.
        int32_t activeState;
        int32_t heldFlags;
        // Used by the change of connection information. A conference member may receive (2) but
        // not merely transmit (1), and 0 is refused for it with another error. Outside a
        // conference 0 stands for a media change and is sent, while 3 is refused as monitoring.
        int flow;
        const char* refused;
        int32_t kind;
    } cases[] = {
        {"alternate of an external device", CstaRequestAlternate, ON_OWN, EXTERNAL_OND, 0, CSTA_CONNECTED, 0, 0,
         "stateIncompatibility=invalidDeviceState", -1},
        {"alternate in an external consultation", CstaRequestAlternate, ON_OWN, EXTERNAL_OND | CONSULTATION, 0,
         CSTA_CONNECTED, 0, 0, "", CSTA_REQ_ALTERNATECALL},
        {"alternate to an isolated call", CstaRequestAlternate, ON_OWN, 0, 0, CSTA_CONNECTED, ISOLATED, 0,
         "stateIncompatibility=invalidDeviceState", -1},
        {"reconnect of an external device", CstaRequestReconnect, ON_OWN, EXTERNAL_OND, 0, CSTA_CONNECTED, 0, 0,
         "stateIncompatibility=invalidDeviceState", -1},
        {"reconnect", CstaRequestReconnect, ON_OWN, 0, 0, CSTA_CONNECTED, 0, 0, "", CSTA_REQ_RECONNECTCALL},
        {"transfer of a ringing call", CstaRequestTransfer, ON_OWN, CCFLAG_DELIVERED, 0, CSTA_ALERTING, 0, 0,
         "stateIncompatibility=invalidActiveConnectionState", -1},
        {"transfer before the consulted party rings", CstaRequestTransfer, ON_OWN, 0, 0, CSTA_CONNECTED, 0, 0,
         "operation=requestIncompatibleWithConnection", -1},
        {"transfer", CstaRequestTransfer, ON_OWN, CCFLAG_DELIVERED, 0, CSTA_CONNECTED, 0, 0, "",
         CSTA_REQ_TRANSFERCALL},
        {"transfer of an established external device", CstaRequestTransfer, ON_OWN,
         EXTERNAL_OND | CCFLAG_DELIVERED, 0, CSTA_ALERTING, 0, 0, "", CSTA_REQ_TRANSFERCALL},
        {"conference of a silent party", CstaRequestConference, ON_ACTIVE, 0, 0, CSTA_CONNECTED, SILENT, 0,
         "operation=privilegeViolationSpecifiedDevice", -1},
        {"conference on the active call, held in a switch conference", CstaRequestConference, ON_ACTIVE, 0, 0,
         CSTA_CONNECTED, CCFLAG_LCS_MEMBER, 0, "", CSTA_REQ_ADD2CONFERENCE},
        {"conference on the held call, active in a switch conference", CstaRequestConference, ON_HELD,
         CCFLAG_LCS_MEMBER, 0, CSTA_CONNECTED, 0, 0, "", CSTA_REQ_ADD2CONFERENCE},
        {"conference on the held call, held in a switch conference", CstaRequestConference, ON_HELD, 0, 0,
         CSTA_CONNECTED, CCFLAG_LCS_MEMBER, 0, "", CSTA_REQ_CONFERENCECALL},
        {"conference", CstaRequestConference, ON_ACTIVE, 0, 0, CSTA_CONNECTED, 0, 0, "", CSTA_REQ_CONFERENCECALL},
        {"a conference member only transmitting", CstaRequestChangeConnectionInformation, ON_OWN, CCFLAG_LCS_MEMBER,
         0, CSTA_CONNECTED, 0, 1, "operation=invalidFlowDirection", -1},
        {"a conference member receiving", CstaRequestChangeConnectionInformation, ON_OWN, CCFLAG_LCS_MEMBER, 0,
         CSTA_CONNECTED, 0, 2, "", CSTA_REQ_CHANGECONNECTIONINFORMATION},
        {"a conference member with no flow", CstaRequestChangeConnectionInformation, ON_OWN, CCFLAG_LCS_MEMBER, 0,
         CSTA_CONNECTED, 0, 0, "operation=privilegeViolationSpecifiedDevice", -1},
        {"a flow change outside monitoring", CstaRequestChangeConnectionInformation, ON_OWN, 0, 0, CSTA_CONNECTED, 0,
         3, "operation=privilegeViolationSpecifiedDevice", -1},
        {"a media change", CstaRequestChangeConnectionInformation, ON_OWN, 0, 0, CSTA_CONNECTED, 0, 0, "",
         CSTA_REQ_CHANGECONNECTIONINFORMATION},
        {"call-back allowed", CstaRequestCallbackCallRelated, ON_OWN, CALLBACK_ALLOWED, 0, CSTA_CONNECTED, 0, 0, "",
         CSTA_REQ_CALLBACKCALLRELATED},
        {"call-back not allowed", CstaRequestCallbackCallRelated, ON_OWN, 0, 0, CSTA_CONNECTED, 0, 0,
         "operation=requestIncompatibleWithDevice", -1},
        {"retrieve while another call talks", CstaRequestRetrieve, ON_HELD, 0, 0, CSTA_CONNECTED, 0, 0,
         "operation=requestIncompatibleWithActiveDevice", -1},
        {"retrieve while the other call rings", CstaRequestRetrieve, ON_HELD, 0, 0, CSTA_ALERTING, 0, 0, "",
         CSTA_REQ_RETRIEVECALL},
        {"retrieve of a call not held", CstaRequestRetrieve, ON_OWN, 0, 0, CSTA_CONNECTED, 0, 0,
         "operation=requestIncompatibleWithActiveDevice", -1},
        {"associate data on a plain call", CstaRequestAssociateData, ON_OWN, 0, 0, CSTA_CONNECTED, 0, 0,
         "operation=invalidConnectionID", -1},
        {"associate data on a CNIM call", CstaRequestAssociateData, ON_OWN, 0, CNIM, CSTA_CONNECTED, 0, 0, "", 40},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // Adding 1000 keeps the running number at four digits, whether the row is the first (1001)
        // or has two digits of its own, so the id stays at 32 characters.
        const std::string activeCall = "A1A1A1A1A1A1A1A1A1A1A1A1A1A1" + std::to_string(1000 + ++n);
        const std::string heldCall = "B1B1B1B1B1B1B1B1B1B1B1B1B1B1" + std::to_string(1000 + n);
        const std::string active = context("2001", activeCall.c_str(), "10.0.0.1", 5060, c.activeState);
        const std::string held = context("2001", heldCall.c_str(), "10.0.0.1", 5060, CSTA_HOLD);
        int32_t bits = c.activeFlags;
        cCstaCallContext::setCstaFlag(active.c_str(), bits);
        bits = c.activeFlags2;
        // The last argument selects the second flag word; without it the bits go into the first.
        cCstaCallContext::setCstaFlag(active.c_str(), bits, true);
        bits = c.heldFlags;
        cCstaCallContext::setCstaFlag(held.c_str(), bits);
        // Takes the mark away unless the row asks for it, so that a row without it really is a
        // call whose other party has not rung yet. The second transfer row needs this: the call is
        // connected, and the absent mark alone makes it incompatible.
        if ((c.activeFlags & CCFLAG_DELIVERED) == 0)
        {
            bits = CCFLAG_DELIVERED;
            cCstaCallContext::removeCstaFlag(active.c_str(), bits);
        }
        cCtigateEvent e;
        // The held and the active context ids are filled in all rows, also for requests that
        // concern one call. What changes is the context the handler starts from.
        std::strcpy(e.m_cstaCtxId, c.on == ON_HELD ? held.c_str() : active.c_str());
        std::strcpy(e.m_cstaActiveCtxId, active.c_str());
        std::strcpy(e.m_cstaHeldCtxId, held.c_str());
        // The other call of a two-call request, as the request names it.
        std::memcpy(e.m_cstaCallContextId.contextName, cCtigateEvent::strToCtx(heldCall.c_str()),
                    sizeof e.m_cstaCallContextId.contextName);
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_flowDirection = c.flow;
        c.handler(&e, nullptr);
        // The error and the kind are both compared, so a row fails if a refused request is sent
        // all the same, if a fitting one goes out as the wrong kind, or if the handler does
        // nothing.
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        EXPECT_EQ(sentKind(e), c.kind) << c.what;
        cCstaCallContext::delCstaCallContextFromSharedMemory(active.c_str());
        cCstaCallContext::delCstaCallContextFromSharedMemory(held.c_str());
    }
}

// Every call-control handler traces its entry and its exit at FCT under its
// own name and its own place, whether it refuses the request or sends it.
TEST_F(CtigateRequestChecks, EveryCallControlHandlerTracesItsEntryAndExit)
{
    using Handler = int (*)(cCtigateEvent*, cCstaCallContext*);
    // The file is part of the expectation because a trace line carries the place it was written
    // from. A handler moved to another source file needs its row changed here.
    const struct
    {
        const char* name;
        Handler handler;
        const char* file;
    } handlers[] = {
        {"CstaRequestHold", CstaRequestHold, "CtigateRequestHandlers.cpp"},
        {"CstaRequestRetrieve", CstaRequestRetrieve, "CtigateRequestHandlers.cpp"},
        {"CstaRequestAnswer", CstaRequestAnswer, "CtigateRequestHandlers.cpp"},
        {"CstaRequestGenerateDigits", CstaRequestGenerateDigits, "CtigateRequestHandlers.cpp"},
        {"CstaRequestDeflect", CstaRequestDeflect, "CtigateRequestHandlers.cpp"},
        {"CstaRequestAlternate", CstaRequestAlternate, "CtigateCallControlRequests.cpp"},
        {"CstaRequestReconnect", CstaRequestReconnect, "CtigateCallControlRequests.cpp"},
        {"CstaRequestTransfer", CstaRequestTransfer, "CtigateCallControlRequests.cpp"},
        {"CstaRequestConference", CstaRequestConference, "CtigateCallControlRequests.cpp"},
        {"CstaRequestChangeConnectionInformation", CstaRequestChangeConnectionInformation,
         "CtigateCallControlRequests.cpp"},
        {"CstaRequestCallbackCallRelated", CstaRequestCallbackCallRelated, "CtigateCallControlRequests.cpp"},
        {"CstaRequestAssociateData", CstaRequestAssociateData, "CtigateCallControlRequests.cpp"},
        {"CstaRequestAccept", CstaRequestAccept, "CtigateAccept.cpp"},
    };
    cCtigateTraceFile trace;
    // The function level must be switched on before the handlers run, since the entry and exit
    // lines belong to it.
    ASSERT_TRUE(trace.start("ctireqfct", CSTA_TRC_ERR | CSTA_TRC_FCT));
    for (const auto& h : handlers)
    {
        // All rounds use the same engine call id; the delete at the end of the loop makes room for
        // the next.
        const std::string own = context("2001", "C1C1C1C1C1C1C1C1C1C1C1C1C1C11000", "10.0.0.1", 5060);
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, own.c_str());
        std::strcpy(e.m_cstaActiveCtxId, own.c_str());
        e.m_activeDevice.deviceID.setDn("2001");
        // Sets the point from which since() reads, so that the lines belong to this handler and
        // not to the one before or to the setting up of the context.
        trace.mark();
        h.handler(&e, nullptr);
        const std::string lines = trace.since();
        // The parentheses hold a number of exactly ten digits. The line break after the name is
        // needed, as it stops the pattern from matching a function whose name merely begins with
        // the handler's.
        const std::regex entry(std::string("==>> ENTERING\\([0-9]{10}\\): ") + h.name + "\n");
        const std::regex exit(std::string("<<== EXITING\\([0-9]{10}\\): ") + h.name + "\n");
        std::smatch in, out;
        // Fatal, because the positions compared below mean nothing without a match. The match
        // results also point into the string they searched, which is why the trace is kept in a
        // named variable.
        ASSERT_TRUE(std::regex_search(lines, in, entry)) << h.name << "\n" << lines;
        ASSERT_TRUE(std::regex_search(lines, out, exit)) << h.name << "\n" << lines;
        EXPECT_LT(in.position(0), out.position(0)) << h.name << "\n" << lines;
        EXPECT_NE(lines.find(std::string(h.file) + ":"), std::string::npos) << h.name << "\n" << lines;
        // The place in a trace line has to be the handler's own. If the macro or object that
        // writes the line reported its own source, the file name of the trace code would turn up
        // here.
        EXPECT_EQ(lines.find("CstaTrace.cpp"), std::string::npos) << h.name << "\n" << lines;
        cCstaCallContext::delCstaCallContextFromSharedMemory(own.c_str());
    }
    cCtigateTraceFile::quiet();
}

// An alternate sent to the call engine marks both its calls as alternating:
// the held call it runs on and the active call it names (found by its
// reported call id on the device). A refused alternate marks nothing.
TEST_F(CtigateRequestChecks, AnAlternateSentToTheEngineMarksBothItsCalls)
{
    constexpr int32_t ALTERNATE_IN_PROGRESS = 0x80;
    constexpr int32_t EXTERNAL_OND = 0x2000;
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    // The second row sets the flag of an external device, which stops the alternate before it is
    // sent. Neither call may then carry the mark, or it would look as if an alternate were still
    // under way.
    const struct
    {
        const char* what;
        int32_t ownFlags; // word 1 of the call the request runs on
        bool marked;
    } cases[] = {
        {"an alternate the engine gets", 0, true},
        {"an alternate refused for an external device", EXTERNAL_OND, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string activeCall = "A2A2A2A2A2A2A2A2A2A2A2A2A2A2" + std::to_string(1000 + ++n);
        const std::string heldCall = "B2B2B2B2B2B2B2B2B2B2B2B2B2B2" + std::to_string(1000 + n);
        const std::string active = context("2001", activeCall.c_str(), "10.0.0.1", 5060, CSTA_CONNECTED);
        const std::string held = context("2001", heldCall.c_str(), "10.0.0.1", 5060, CSTA_HOLD);
        int32_t bits = c.ownFlags;
        // The flag goes on the held call because the request runs on that one here. In the table
        // of the earlier test the alternates run on the active call.
        cCstaCallContext::setCstaFlag(held.c_str(), bits);
        // Every service is permitted on both calls.
        for (const std::string& id : {active, held})
            cCstaCallContext::setServicesPermitted(id.c_str(), 0xFFFFF);
        // context() makes up the reported call id itself, so the stored context is read back to
        // learn it before the request text can name the call.
        cCstaCallContext stored;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(active.c_str(), stored), 0);
        char rcid[33];
        cCstaCallContext::reportedCallIdBinToString(stored.m_reportedCallId, rcid);
        // The active call is named by its real id. The held call's id, 0001, matches neither
        // context, so the handler can know that call only from the ids on the event.
        const std::string xml = "<AlternateCall xmlns=\"" + ed4 + "\"><heldCall><callID>0001</callID><deviceID>2001" +
                                "</deviceID></heldCall><activeCall><callID>" + rcid +
                                "</callID><deviceID>2001</deviceID></activeCall></AlternateCall>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK);
        cCtigateEvent e;
        e.m_eventId = EvCstaAlternateRequest;
        e.m_pElement = element.get();
        std::strcpy(e.m_cstaActiveCtxId, active.c_str());
        std::strcpy(e.m_cstaHeldCtxId, held.c_str());
        std::strcpy(e.m_cstaCtxId, held.c_str());
        // This names the held call, the one the event runs on already. It gives no hint of the
        // active call.
        std::memcpy(e.m_cstaCallContextId.contextName, cCtigateEvent::strToCtx(heldCall.c_str()),
                    sizeof e.m_cstaCallContextId.contextName);
        e.m_activeDevice.deviceID.setDn("2001");
        CstaRequestAlternate(&e, nullptr);
        EXPECT_EQ(sentKind(e), c.marked ? CSTA_REQ_ALTERNATECALL : -1) << c.what << " " << refusal(e);
        for (const std::string& id : {active, held})
        {
            // The mark is in the second flag word, hence the last argument of the call below. It
            // is read from shared memory for both calls, as the change must be stored and not just
            // made on a copy.
            int32_t flags2 = 0;
            ASSERT_EQ(cCstaCallContext::getCstaFlag(id.c_str(), flags2, true), 0) << c.what;
            EXPECT_EQ((flags2 & ALTERNATE_IN_PROGRESS) != 0, c.marked)
                << c.what << (id == active ? " (active)" : " (held)");
        }
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(active.c_str());
        cCstaCallContext::delCstaCallContextFromSharedMemory(held.c_str());
    }
}

// Associate data carries an alternative destination in its call-qualifying
// data: other data is refused.
TEST_F(CtigateRequestChecks, AssociateDataTakesOnlyAnAlternativeDestination)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    // Call-qualifying data travels as hexadecimal text, two digits for a byte: "al" becomes 616C.
    const auto hexOf = [](const std::string& text) {
        std::string hex;
        char pair[3];
        // Unsigned, because a plain char can be negative and would then be printed with more than
        // two digits.
        for (unsigned char ch : text)
        {
            std::snprintf(pair, sizeof pair, "%02X", ch);
            hex += pair;
        }
        return hex;
    };
    // The third and fourth rows start with valid data, so it is the rest that is refused: Z is no
    // hexadecimal digit, and a single 7 leaves half a byte. The empty row sends no data at all,
    // and that passes.
    const struct
    {
        std::string data;
        const char* refused;
    } cases[] = {
        {hexOf("altDestination=2009"), ""},
        {hexOf("destination=2009"), "operation=invalidParameterValue"},
        // Data that is no hexadecimal binary cannot be read: refused too.
        {hexOf("altDestination=2009") + "Z1", "operation=invalidParameterValue"},
        {hexOf("altDestination=2009") + "7", "operation=invalidParameterValue"},
        {"", ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string call = "C2C2C2C2C2C2C2C2C2C2C2C2C2C2" + std::to_string(1000 + ++n);
        const std::string ctx = context("2001", call.c_str(), "10.0.0.1", 5060);
        // Without this bit in the second word the call would be a plain one and each row refused
        // with invalidConnectionID, before its data mattered.
        int32_t cnim = 0x800;
        cCstaCallContext::setCstaFlag(ctx.c_str(), cnim, true);
        cCstaCallContext::setServicesPermitted(ctx.c_str(), 0xFFFFF);
        std::string xml = "<AssociateData xmlns=\"" + ed4 + "\">";
        // With no data the element is left out altogether, so the last row tests a request without
        // it and not one with an empty element.
        if (!c.data.empty())
            xml += "<callQualifyingData>" + c.data + "</callQualifyingData>";
        xml += "</AssociateData>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_pElement = element.get();
        CstaRequestAssociateData(&e, nullptr);
        EXPECT_EQ(refusal(e), c.refused) << c.data;
        EXPECT_EQ(sentKind(e), c.refused[0] == '\0' ? 40 : -1) << c.data;
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// A consultation gets a call context of its own: an ordinary device's
// consultation is set up as a call from it to the consulted device (the
// consulting call's contexts marked), an external one-number device's goes
// to the call engine as its own consultation; a device without the CSTA
// service is refused and no context is left.
TEST_F(CtigateRequestChecks, AConsultationGetsItsOwnCallContext)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    // The service is given to 2001 only. 2009 is used in the third row exactly because nothing is
    // seeded for it.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, "1,0,0"), 0);
    // The rows with a refusal expect no new context, so the last column counts for the first two.
    // For the external device it is 0x3000: the 0x2000 taken over from the consulting call and
    // 0x1000 for the consultation.
    const struct
    {
        const char* what;
        const char* device;
        int32_t flags;
        const char* refused;
        int32_t kind;
        int32_t newFlags;  // word 1 of the new context (keyset bits aside)
    } cases[] = {
        {"an ordinary device", "2001", 0, "", CSTA_REQ_MAKECALL, 0},
        {"an external one-number device", "2001", 0x2000, "", CSTA_REQ_OND_CONSULTCALL, 0x3000},
        {"a device without the CSTA service", "2009", 0, "operation=privilegeViolationSpecifiedDevice", -1, 0},
        // An application that does not handle shared appearances cannot
        // consult from a keyset's secondary line.
        {"a keyset's secondary line", "2001", 0x80000, "operation=requestIncompatibleWithConnection", -1, 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string call = "E3E3E3E3E3E3E3E3E3E3E3E3E3E3" + std::to_string(1000 + ++n);
        const std::string consulting = context(c.device, call.c_str(), "10.0.0.1", 5060);
        cCstaCallContext::setServicesPermitted(consulting.c_str(), 0xFFFFF);
        int32_t bits = c.flags;
        cCstaCallContext::setCstaFlag(consulting.c_str(), bits);
        cCstaCallContext own;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(consulting.c_str(), own), 0);
        char rcid[33] = {};
        cCstaCallContext::reportedCallIdBinToString(own.m_reportedCallId, rcid);
        // The consulted number is written with a space on purpose: the new context is expected to
        // hold 2003, so the handler has to clean the number before it stores it.
        const std::string xml = "<ConsultationCall xmlns=\"" + ed4 + "\"><existingCall><callID>" + rcid +
                                "</callID><deviceID>" + c.device +
                                "</deviceID></existingCall><consultedDevice>20 03</consultedDevice></ConsultationCall>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        // Counted before and after the request, since the new context's id is not known in advance
        // and, for a refused request, its absence is the very thing to show.
        std::vector<cCstaCallContext> before;
        cCstaCallContext::getCstaCallContextsForDevice(before, c.device, nullptr);
        cCtigateEvent e;
        e.m_eventId = EvCstaConsultRequest;
        e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
        e.m_pElement = element.get();
        std::strcpy(e.m_cstaCtxId, consulting.c_str());
        e.m_activeDevice.deviceID.setDn(c.device);
        // The invoke id has to turn up in the new context later.
        std::strcpy(e.m_invokeId, "0070");
        e.m_connHdl = 5;
        e.m_mediaType = 1;
        CstaRequestConsult(&e, nullptr);
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        EXPECT_EQ(sentKind(e), c.kind) << c.what;
        std::vector<cCstaCallContext> after;
        cCstaCallContext::getCstaCallContextsForDevice(after, c.device, nullptr);
        // The same number of contexts as before: whether the handler refuses before it makes the
        // new context or removes it again, nothing may stay behind.
        if (c.refused[0] != '\0')
        {
            EXPECT_EQ(after.size(), before.size()) << c.what;
        }
        else
        {
            // Fatal, because the rest reads the new context and deletes it through the event's id.
            // If none had been made, the id would still be that of the consulting call.
            ASSERT_EQ(after.size(), before.size() + 1) << c.what;
            EXPECT_NE(std::string(e.m_cstaCtxId), consulting) << c.what << ": the event runs on the new context";
            cCstaCallContext created;
            ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, created), 0) << c.what;
            EXPECT_EQ(created.m_cstaRequestType, EvCstaConsultRequest) << c.what;
            EXPECT_STREQ(created.m_calledDeviceDN, "2003") << c.what;
            EXPECT_STREQ(created.m_invokeID, "0070") << c.what;
            // The mask keeps the low 16 bits, in which the marks 0x1000 and 0x2000 lie. Higher
            // bits of the word are not compared.
            EXPECT_EQ(created.m_flags & 0xFFFF, c.newFlags) << c.what;
            int32_t consultingWord1 = 0, consultingWord2 = 0;
            cCstaCallContext::getCstaFlag(consulting.c_str(), consultingWord1);
            cCstaCallContext::getCstaFlag(consulting.c_str(), consultingWord2, true);
            // Both kinds of consultation mark the consulting call in its second flag word. The
            // mark 0x1000 in the first word is added for the external device alone, as the next
            // line tests.
            EXPECT_NE(consultingWord2 & 0x100, 0) << c.what << ": the consulting call is marked";
            EXPECT_EQ(consultingWord1 & 0x1000, c.flags != 0 ? 0x1000 : 0) << c.what;
            // The new context has an id of its own, so it is deleted here, apart from the
            // consulting one that goes at the end of the loop.
            cCstaCallContext::delCstaCallContextFromSharedMemory(e.m_cstaCtxId);
        }
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(consulting.c_str());
    }
}

// A consultation from a held call, the device's only one: the services
// stored with the call leave ConsultationCall out, and an application
// provisioned for consultation on hold is offered it for the marked call;
// that application's request goes on, another's is refused.
TEST_F(CtigateRequestChecks, AConsultationFromAHeldCallIsTakenFromAnApplicationThatConsultsOnHold)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, "1,0,0"), 0);
    constexpr int32_t kConsults = 41, kDoesNot = 42;
    // Drops whatever store was attached, picks an instance and rebuilds the maps before records
    // are put into it. The test detaches again at its end, so that these connections do not reach
    // a later one.
    CstaConnectionRecord::detachStore();
    CstaConnectionRecord::setInstance(16);
    ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
    // An application is known by its address and a request by its connection handle. The record
    // put here links the two: from the handle on the event to the remote address, and from there
    // to the features seeded for that address.
    for (const auto& [handle, address] : {std::pair{kConsults, "127.0.0.51"}, std::pair{kDoesNot, "127.0.0.52"}})
    {
        CstaConnectionRecord r;
        r.m_connHandle = handle;
        r.m_connType = CONN_TYPE_TTUD;
        r.m_remoteAddr.ip.setIPAddress(address);
        r.m_remoteAddr.port = 40000;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_localAddr.port = 1040;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r), 0);
        ASSERT_EQ(SDAL::sdalSeedCstaApp(address, 0, ""), SDAL::SDAL_CSTA_OK);
        SDAL::sCstaAppFeatures features;
        // The one difference between the two applications.
        features.consultationOnHold = handle == kConsults;
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures(address, features), SDAL::SDAL_CSTA_OK);
    }
    // Two things have to come together: an application with the feature and a held call with the
    // mark. The second row takes away the former and the third the latter, and both end with the
    // same error.
    const struct
    {
        const char* what;
        int32_t handle;
        int32_t mark;  // the consultation-hold mark of the held call
        const char* refused;
    } cases[] = {
        {"an application that consults on hold", kConsults, 0x10000, ""},
        {"an application that does not", kDoesNot, 0x10000, "operation=requestIncompatibleWithConnection"},
        {"a held call without the mark", kConsults, 0, "operation=requestIncompatibleWithConnection"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // The application data is cached, so the cache is emptied to have each row read what was
        // seeded and not what an earlier row or test left.
        CstaCacheCstaAppData::get_instance().reset();
        const std::string call = "E4E4E4E4E4E4E4E4E4E4E4E4E4E4" + std::to_string(1000 + ++n);
        const std::string held = context("2001", call.c_str(), "10.0.0.1", 5060, CSTA_HOLD);
        // Clear, retrieve, single-step transfer, change connection
        // information: what a held call's services hold.
        cCstaCallContext::setServicesPermitted(held.c_str(), 0x2c08);
        // The mark goes into the first flag word. In the third row the value is 0, so nothing is
        // added and the stored services decide alone.
        int32_t bits = c.mark;
        cCstaCallContext::setCstaFlag(held.c_str(), bits);
        cCstaCallContext own;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(held.c_str(), own), 0);
        char rcid[33] = {};
        cCstaCallContext::reportedCallIdBinToString(own.m_reportedCallId, rcid);
        const std::string xml = "<ConsultationCall xmlns=\"" + ed4 + "\"><existingCall><callID>" + rcid +
                                "</callID><deviceID>2001</deviceID></existingCall><consultedDevice>2003</consultedDevice>"
                                "</ConsultationCall>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        e.m_eventId = EvCstaConsultRequest;
        e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
        e.m_pElement = element.get();
        std::strcpy(e.m_cstaCtxId, held.c_str());
        e.m_activeDevice.deviceID.setDn("2001");
        std::strcpy(e.m_invokeId, "0071");
        // The only trace of the application in the event; the handler reaches the
        // consultation-on-hold feature through it.
        e.m_connHdl = c.handle;
        e.m_mediaType = 1;
        CstaRequestConsult(&e, nullptr);
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        // A request that goes on is sent as a make call, the same as for an ordinary device's
        // consultation from a connected call.
        EXPECT_EQ(sentKind(e), c.refused[0] == '\0' ? CSTA_REQ_MAKECALL : -1) << c.what;
        // A sent consultation moves the event to its new context, while a refused one can leave it
        // on the held call. The comparison keeps the held context from being deleted twice.
        if (std::string(e.m_cstaCtxId) != held)
            cCstaCallContext::delCstaCallContextFromSharedMemory(e.m_cstaCtxId);
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(held.c_str());
    }
    CstaCacheCstaAppData::get_instance().reset();
    CstaConnectionRecord::detachStore();
}

// Digits to generate: at most 32 of the digit set.
TEST_F(CtigateRequestChecks, GeneratedDigitsAreBounded)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    // The last two rows lie on either side of the limit: 32 characters pass and 33 do not. They
    // consist of a valid digit, so the length is the only thing to refuse.
    const struct
    {
        std::string digits;
        const char* refused;
    } cases[] = {
        {"123#", ""},
        {std::string(32, '5'), ""},
        {std::string(33, '5'), "operation=invalidParameterValue"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string call = "D4D4D4D4D4D4D4D4D4D4D4D4D4D4" + std::to_string(1000 + ++n);
        const std::string ctx = context("2001", call.c_str(), "10.0.0.1", 5060);
        // The permitted services are opened wide, so that a refusal comes from the digits and not
        // from a service that the call does not offer.
        cCstaCallContext::setServicesPermitted(ctx.c_str(), 0xFFFFF);
        const std::string xml = "<GenerateDigits xmlns=\"" + ed4 + "\"><charactersToSend>" + c.digits +
                                "</charactersToSend></GenerateDigits>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        e.m_eventId = EvCstaGenerateDigitsRequest;
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_pElement = element.get();
        CstaRequestGenerateDigits(&e, nullptr);
        EXPECT_EQ(refusal(e), c.refused) << c.digits;
        // An overlong text is refused as a whole: nothing is sent to the engine, not even the
        // first 32 digits.
        EXPECT_EQ(sentKind(e), c.refused[0] == '\0' ? CSTA_REQ_GENERATEDIGITS : -1) << c.digits;
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// A keyset's secondary line takes requests only from an application with
// shared bridged appearances (a join, and a clear, deflect or accept of a
// call still ringing at the B side, excepted); requests only the phone can
// carry out are refused on the engine road.
TEST_F(CtigateRequestChecks, SecondaryLinesAndPhoneOnlyRequestsAreRefused)
{
    constexpr int32_t QUEUED_ANSWER = 0x20000000;
    constexpr int32_t SIDE_A = 0, SIDE_B = 1;
    // The event id and the request kind are separate columns because both count. The join row
    // passes the kind of a hold, which is refused on a secondary line, and gets through thanks to
    // its event id.
    const struct
    {
        const char* what;
        int eventId;
        int32_t kind;
        int32_t flags; // word 0, CCFLAG_ESTABLISHED added unless early
        // Together with the B side this describes a call still ringing. On a secondary line that
        // combination lets a deflect through but not an answer, and a deflect of the same early
        // call on the A side is refused.
        bool early;
        int32_t side;
        int32_t state;
        const char* refused;
    } cases[] = {
        {"hold on the primary line", EvCstaHoldRequest, CSTA_REQ_HOLDCALL, 0, false, SIDE_A, CSTA_CONNECTED, ""},
        {"hold on a secondary line", EvCstaHoldRequest, CSTA_REQ_HOLDCALL, CCFLAG_KEYSET_SECONDARYLINE, false, SIDE_A,
         CSTA_CONNECTED, "operation=requestIncompatibleWithConnection"},
        {"join on a secondary line", EvCstaJoinCallRequest, CSTA_REQ_HOLDCALL, CCFLAG_KEYSET_SECONDARYLINE, false,
         SIDE_A, CSTA_CONNECTED, ""},
        {"deflect of a call ringing on a secondary line", EvCstaDivertRequest, CSTA_REQ_DEFLECT,
         CCFLAG_KEYSET_SECONDARYLINE, true, SIDE_B, CSTA_ALERTING, ""},
        {"deflect of an A-side call on a secondary line", EvCstaDivertRequest, CSTA_REQ_DEFLECT,
         CCFLAG_KEYSET_SECONDARYLINE, true, SIDE_A, CSTA_ALERTING, "operation=requestIncompatibleWithConnection"},
        {"answer of a call ringing on a secondary line", EvCstaAnswerCallRequest, CSTA_REQ_ANSWERCALL,
         CCFLAG_KEYSET_SECONDARYLINE, true, SIDE_B, CSTA_ALERTING, "operation=requestIncompatibleWithConnection"},
        {"answer of a queued call", EvCstaAnswerCallRequest, CSTA_REQ_ANSWERCALL, QUEUED_ANSWER, true, SIDE_B,
         CSTA_QUEUED, "operation=requestIncompatibleWithActiveDevice"},
        {"answer of a ringing call", EvCstaAnswerCallRequest, CSTA_REQ_ANSWERCALL, QUEUED_ANSWER, true, SIDE_B,
         CSTA_ALERTING, ""},
        {"digits of a switch-conference member", EvCstaGenerateDigitsRequest, CSTA_REQ_GENERATEDIGITS,
         CCFLAG_LCS_MEMBER, false, SIDE_A, CSTA_CONNECTED, "operation=requestIncompatibleWithActiveDevice"},
        {"digits", EvCstaGenerateDigitsRequest, CSTA_REQ_GENERATEDIGITS, 0, false, SIDE_A, CSTA_CONNECTED, ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string call = "C1C1C1C1C1C1C1C1C1C1C1C1C1C1" + std::to_string(1000 + ++n);
        const std::string id = context("2001", call.c_str(), "10.0.0.1", 5060, c.state);
        int32_t bits = c.flags;
        cCstaCallContext::setCstaFlag(id.c_str(), bits);
        // context() marks each call as established, so the bit is taken away again for an early
        // one. The state alone would not be enough to make the call count as ringing.
        if (c.early)
        {
            bits = CCFLAG_ESTABLISHED;
            cCstaCallContext::removeCstaFlag(id.c_str(), bits);
        }
        cCstaCallContext::setCallSide(id.c_str(), c.side);
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, id.c_str());
        e.m_eventId = c.eventId;
        e.m_activeDevice.deviceID.setDn("2001");
        // The common way to the engine is called directly, without a handler before it, so the
        // refusals shown here belong to that road and not to a single request.
        CstaPerformRequest(&e, c.kind, c.what);
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        EXPECT_EQ(sentKind(e), c.refused[0] == '\0' ? c.kind : -1) << c.what;
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }

    // A clear of a reserved primary line (no call in the engine) is refused
    // once; on a secondary line only a call still ringing at the B side is
    // cleared.
    const struct
    {
        const char* engineCall;
        int32_t flags;
        bool early;
        int32_t side;
        const char* refused;
    } clears[] = {
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", CCFLAG_KEYSET_SECONDARYLINE, false, SIDE_A,
         "operation=privilegeViolationSpecifiedDevice"},
        {"D1D1D1D1D1D1D1D1D1D1D1D1D1D11001", CCFLAG_KEYSET_SECONDARYLINE, false, SIDE_A,
         "operation=requestIncompatibleWithConnection"},
        {"D1D1D1D1D1D1D1D1D1D1D1D1D1D11002", CCFLAG_KEYSET_SECONDARYLINE, true, SIDE_B, ""},
        {"D1D1D1D1D1D1D1D1D1D1D1D1D1D11003", 0, false, SIDE_A, ""},
    };
    for (const auto& c : clears)
    {
        // All rows use the connected state. The third still counts as ringing, because the check
        // goes by the established flag and the side.
        const std::string id = context("2001", c.engineCall, "10.0.0.1", 5060, CSTA_CONNECTED);
        int32_t bits = c.flags;
        cCstaCallContext::setCstaFlag(id.c_str(), bits);
        if (c.early)
        {
            bits = CCFLAG_ESTABLISHED;
            cCstaCallContext::removeCstaFlag(id.c_str(), bits);
        }
        cCstaCallContext::setCallSide(id.c_str(), c.side);
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, id.c_str());
        e.m_eventId = EvCstaClearConnectionRequest;
        e.m_activeDevice.deviceID.setDn("2001");
        // True means that the clear has been refused here. This check sends nothing itself, so a
        // false result comes with an event that holds no error.
        EXPECT_EQ(CstaClearConnOnSecondaryLine(&e), c.refused[0] != '\0') << c.engineCall;
        EXPECT_EQ(refusal(e), c.refused) << c.engineCall;
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

// ClearConnection: a seamless-handover clear only on a connection in
// handover and such a connection only by one; a line key goes to the engine
// only when the call has another line at the device, else the whole call is
// cleared.
TEST_F(CtigateRequestChecks, AClearConnectionKeepsItsLineKeyOnlyWhenTheCallHasAnotherLine)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    // Both bits belong to the second flag word of a context.
    constexpr int32_t SEAMLESS = 0x8000, WHOLE_CALL = 0x80000;
    // One fixed id for all the lines made below. Two contexts of 2001 with the same reported call
    // id and different keys are two lines of one call, which is what the handler has to detect.
    const char* rcid = "00112233445566778899AABBCCDDEE77";
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "2001"), RSS::RSS_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, "1,0,0"), 0);
    // The handover rows cover three of the four combinations of request and connection: the two
    // that do not fit are refused with different errors, and the fitting one is sent.
    const struct
    {
        const char* what;
        bool handoverRequest;
        int32_t flags2;
        const char* key;    // the request's line key and the context's
        bool secondLine;    // the call also rings on another key of 2001
        const char* refused;
        bool keyKept;
    } cases[] = {
        {"handover clear of a plain connection", true, 0, "", false, "operation=invalidConnectionID", false},
        {"plain clear of a connection in handover", false, SEAMLESS, "", false,
         "stateIncompatibility=invalidConnectionState", false},
        {"handover clear in handover", true, SEAMLESS, "", false, "", false},
        {"the call's only line", false, 0, "3001", false, "", false},
        {"one of two lines", false, 0, "3001", true, "", true},
        {"one of two lines, found without a key", false, WHOLE_CALL, "3001", true, "", false},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> made;
        for (int line = 0; line < (c.secondLine ? 2 : 1); ++line)
        {
            cCstaCallContext ctx;
            std::strcpy(ctx.m_deviceDN, "2001");
            std::snprintf(ctx.m_uceCallContextId, sizeof ctx.m_uceCallContextId, "E1E1E1E1E1E1E1E1E1E1E1E1E1E1%04u",
                          static_cast<unsigned>(line) % 10000u);
            ctx.m_flags = CCFLAG_ESTABLISHED;
            cCstaCallContext::reportedCallIdStringToBin(rcid, ctx.m_reportedCallId);
            ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(ctx), 0) << c.what;
            cCstaCallContext::setConnectionState(ctx.m_cstaCtxId, CSTA_CONNECTED);
            // The first line gets the row's key and the second always 3002. With 3001 in the
            // request, another line of the call exists when this second context does.
            cCstaCallContext::setKeyId(ctx.m_cstaCtxId, line == 0 ? c.key : "3002");
            cCstaCallContext::setServicesPermitted(ctx.m_cstaCtxId, 0xFFFFF);
            int32_t bits = c.flags2;
            // The marks go on the first line alone, the one the event will be bound to.
            if (line == 0 && bits != 0)
                cCstaCallContext::setCstaFlag(ctx.m_cstaCtxId, bits, true);
            made.emplace_back(ctx.m_cstaCtxId);
        }
        std::string xml = "<ClearConnection xmlns=\"" + ed4 + "\"><connectionToBeCleared><callID>" + rcid +
                          "</callID><deviceID>2001</deviceID></connectionToBeCleared>";
        if (c.handoverRequest)
            xml += std::string("<extensions><privateData><private><vex:seamlessHandover xmlns:vex=\"") +
                   XMLData::DefaultVendorNameSpace() + "\">true</vex:seamlessHandover></private></privateData></extensions>";
        xml += "</ClearConnection>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, made[0].c_str());
        e.m_eventId = EvCstaClearConnectionRequest;
        e.m_activeDevice.deviceID.setDn("2001");
        // The line key of the request is kept on the active device, and the handler empties it
        // there when the whole call is to be cleared.
        std::snprintf(e.m_activeDevice.uKeyOrUID.primeDn, sizeof e.m_activeDevice.uKeyOrUID.primeDn, "%s", c.key);
        e.m_pElement = element.get();
        CstaRequestClearConnection(&e, nullptr);
        EXPECT_EQ(refusal(e), c.refused) << c.what;
        EXPECT_EQ(sentKind(e), c.refused[0] == '\0' ? CSTA_REQ_CLEARCONNECTION : -1) << c.what;
        // Looks at rows that were sent and had a key to lose. With one line the key 3001 is
        // emptied, with two it is kept, and with two lines and the whole-call mark it is emptied
        // again.
        if (c.refused[0] == '\0' && c.key[0] != '\0')
        {
            EXPECT_EQ(std::string(e.m_activeDevice.uKeyOrUID.primeDn), c.keyKept ? c.key : "") << c.what;
        }
        // The whole-call mark is good for one request: the last row sets it before the call, and
        // it has to be gone afterwards. In the other rows it was not set, and the handler must not
        // add it.
        int32_t left = 0;
        cCstaCallContext::getCstaFlag(made[0].c_str(), left, true);
        EXPECT_EQ(left & WHOLE_CALL, 0) << c.what;
        e.m_pElement = nullptr;
        for (const std::string& id : made)
            cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

// Of a device's several calls, a ClearConnection goes to the engine for the
// call it names, whichever of them that is, and for no other.
TEST_F(CtigateRequestChecks, AClearConnectionOfOneOfTheDevicesCallsClearsThatCall)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "2001"), RSS::RSS_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, "1,0,0"), 0);
    // Builds a call's reported id from its number, so the same function serves for storing the
    // contexts and for naming them in the requests: call 2 gives an id ending in DD0002.
    const auto rcidOf = [](int call) {
        char text[33];
        std::snprintf(text, sizeof text, "00112233445566778899AABBCCDD%04d", call);
        return std::string(text);
    };
    std::vector<std::string> made;
    // All three calls are stored before the first request, so the device has several to choose
    // from in every round. Sending a clear leaves the contexts in place, and they are removed
    // after the last round.
    for (int call = 0; call < 3; ++call)
    {
        cCstaCallContext ctx;
        std::strcpy(ctx.m_deviceDN, "2001");
        std::snprintf(ctx.m_uceCallContextId, sizeof ctx.m_uceCallContextId, "E2E2E2E2E2E2E2E2E2E2E2E2E2E2%04d", call);
        ctx.m_flags = CCFLAG_ESTABLISHED;
        cCstaCallContext::reportedCallIdStringToBin(rcidOf(call).c_str(), ctx.m_reportedCallId);
        ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(ctx), 0);
        cCstaCallContext::setConnectionState(ctx.m_cstaCtxId, CSTA_CONNECTED);
        cCstaCallContext::setServicesPermitted(ctx.m_cstaCtxId, 0xFFFFF);
        made.emplace_back(ctx.m_cstaCtxId);
    }
    // Each round names one call and binds the event to the next one, wrapping round at the end:
    // call 2 is named while the event points to call 0. A handler that trusted the binding would
    // clear the wrong call.
    for (int call = 0; call < 3; ++call)
    {
        const std::string xml = "<ClearConnection xmlns=\"" + ed4 + "\"><connectionToBeCleared><callID>" +
                                rcidOf(call) + "</callID><deviceID>2001</deviceID></connectionToBeCleared></ClearConnection>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        // The request arrives bound to another of the device's calls.
        std::strcpy(e.m_cstaCtxId, made[static_cast<std::size_t>((call + 1) % 3)].c_str());
        e.m_eventId = EvCstaClearConnectionRequest;
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_pElement = element.get();
        CstaRequestClearConnection(&e, nullptr);
        EXPECT_EQ(refusal(e), "") << call;
        EXPECT_EQ(sentKind(e), CSTA_REQ_CLEARCONNECTION) << call;
        // The handler has to move the event to the context of the call that was named.
        EXPECT_EQ(std::string(e.m_cstaCtxId), made[static_cast<std::size_t>(call)]) << call;
        char uce[33];
        std::snprintf(uce, sizeof uce, "E2E2E2E2E2E2E2E2E2E2E2E2E2E2%04d", call);
        // The engine knows the call by this name, so it must change along with the context id. It
        // is binary and may contain zero bytes, hence memcmp over the full 16 bytes.
        EXPECT_EQ(std::memcmp(e.m_uceCallContextId.contextName, cCtigateEvent::strToCtx(uce), 16), 0) << call;
        e.m_pElement = nullptr;
    }
    for (const std::string& id : made)
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
}

// A request is refused for want of the CSTA service only when the device's
// CSTA service record is missing or the service is denied; an assigned but
// inactive service lets it on. A MakeCall from a number that is no local
// subscriber names the calling device as the fault.
TEST_F(CtigateRequestChecks, OnlyAMissingOrDeniedCstaServiceRefusesTheRequest)
{
    // Just these two numbers are local subscribers. The others have at most a service record,
    // which makes the difference when a MakeCall is refused.
    ASSERT_EQ(RSS::rssSeedSubscriber(41, "2101"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriber(42, "2102"), RSS::RSS_OK);
    // The first value of the record is the one that varies. 0, 1 and 3 let a request on, and 2,
    // the denied service, stops it.
    for (const auto& [dn, record] : {std::pair{"2101", "0,0,0"}, std::pair{"2102", "2,0,0"},
                                     std::pair{"2103", "2,0,0"}, std::pair{"2104", "1,0,0"},
                                     std::pair{"2105", "3,0,0"}})
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, record), 0);
    }
    // 2103 is denied and no subscriber: its MakeCall blames the calling device, its consultation
    // the privilege. 2104 is no subscriber either and its MakeCall passes, so the subscriber
    // question arises only once the service has failed. 2199 has no record whatever.
    const struct
    {
        const char* dn;
        int eventId;
        const char* refused; // "" : not refused
    } cases[] = {
        {"2101", EvCstaMakeCallRequest, ""},
        {"2101", EvCstaConsultRequest, ""},
        {"2104", EvCstaMakeCallRequest, ""},
        {"2105", EvCstaConsultRequest, ""},
        {"2102", EvCstaMakeCallRequest, "operation=privilegeViolationSpecifiedDevice"},
        {"2103", EvCstaMakeCallRequest, "operation=invalidCallingDeviceID"},
        {"2103", EvCstaConsultRequest, "operation=privilegeViolationSpecifiedDevice"},
        {"2199", EvCstaMakeCallRequest, "operation=invalidCallingDeviceID"},
    };
    for (const auto& c : cases)
    {
        // No context is stored, as the check needs just the number and the event id.
        cCtigateEvent e;
        e.m_eventId = static_cast<eCtigateEvent>(c.eventId);
        e.m_activeDevice.deviceID.setDn(c.dn);
        EXPECT_EQ(CstaSvcNotAssignedRej(c.dn, &e), c.refused[0] != '\0') << c.dn << "/" << c.eventId;
        EXPECT_EQ(refusal(e), c.refused) << c.dn << "/" << c.eventId;
    }
}

// A monitoring request is refused unless the supervisor (its calling
// device) may take part in the mode it asks: a ChangeConnectionInformation
// by its flow direction, any other request by its participation type. The
// agent (its called device) is checked only when the request names a call.
// The refusal and the two rejection steps trace their entry.
TEST_F(CtigateRequestChecks, MonitoringRightsOfTheSupervisorAndTheAgentRefuseTheRequest)
{
    // Supervisor 3101 may monitor silently only; agent 3201 may be monitored
    // silently, agent 3202 has no agent service.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("3101", 0, 68, 68), 0);
    // The supervisor's rights are kept apart from the agent's, under two services. 3201 gets a
    // record for the second one, while 3202 is left without any.
    ASSERT_EQ(SDAL::sdalSeedServiceData("3101", 68, "1,1,0,0"), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("3201", 0, 69, 69), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("3201", 69, "1,0,1,0,0"), 0);
    constexpr const char* REFUSED = "operation=privilegeViolationSpecifiedDevice";
    // The change rows with flow 1, 3 and 0 all carry the silent participation type and are
    // refused, so that column is not looked at for them; with flow 2 the type 0 does no harm. For
    // the joins it is the reverse.
    const struct
    {
        int eventId;
        int flow;
        int participation;
        const char* agent;
        bool namesCall;
        const char* refused;
    } cases[] = {
        {EvCstaChangeConnectionInformationRequest, 2, 0, "3201", false, ""},
        {EvCstaChangeConnectionInformationRequest, 2, 0, "3201", true, ""},
        {EvCstaChangeConnectionInformationRequest, 1, 2, "3201", false, REFUSED},
        {EvCstaChangeConnectionInformationRequest, 3, 2, "3201", false, REFUSED},
        {EvCstaChangeConnectionInformationRequest, 0, 2, "3201", false, REFUSED},
        {EvCstaJoinCallRequest, 2, 2, "3201", true, ""},
        {EvCstaJoinCallRequest, 0, 1, "3201", true, REFUSED},
        {EvCstaJoinCallRequest, 0, 0, "3201", true, REFUSED},
        {EvCstaJoinCallRequest, 0, 2, "3202", true, REFUSED},
        {EvCstaJoinCallRequest, 0, 2, "3202", false, ""},
    };
    cCtigateTraceFile trace;
    // The informational level is needed besides the function level, so that the text lines
    // searched for below can be found as well as the entry lines.
    ASSERT_TRUE(trace.start("ctisilmrej", CSTA_TRC_ERR | CSTA_TRC_FCT | CSTA_TRC_INF));
    for (const auto& c : cases)
    {
        cCtigateEvent e;
        e.m_eventId = static_cast<eCtigateEvent>(c.eventId);
        e.m_flowDirection = c.flow;
        e.m_participationType = c.participation;
        e.m_callingDevice.deviceID.setDn("3101");
        e.m_calledDevice.deviceID.setDn(c.agent);
        if (c.namesCall)
            std::strcpy(e.m_cstaReportedCallId, "00112233445566778899AABBCCDD0001");
        // Marks the trace after the event is filled, so that what follows is the work of this one
        // check.
        trace.mark();
        const bool rejected = SilmSvcNotAssignedRej(&e);
        const std::string lines = trace.since();
        const std::string id = std::to_string(c.eventId) + "/" + std::to_string(c.flow) + "/" +
                               std::to_string(c.participation) + "/" + c.agent;
        EXPECT_EQ(rejected, c.refused[0] != '\0') << id;
        EXPECT_EQ(refusal(e), c.refused) << id;
        EXPECT_NE(lines.find("ENTERING"), std::string::npos) << id;
        // The supervisor is checked first and a refusal there ends the check, so the agent appears
        // in the trace only if a call is named and the supervisor passed. That is so when nothing
        // is refused, or when the refusal is due to 3202. The join of type 1 on 3201 names a call
        // too, but stops at the supervisor.
        const bool agentChecked = c.namesCall && (c.refused[0] == '\0' || std::strcmp(c.agent, "3202") == 0);
        EXPECT_EQ(lines.find("SILM Agent") != std::string::npos, agentChecked) << id << "\n" << lines;
        // The error on the event does not show how it got there. The trace does: the common
        // rejection step was entered, and it gave the reason by name.
        if (rejected)
        {
            EXPECT_NE(lines.find("RejectApplicationRequest"), std::string::npos) << id << "\n" << lines;
            EXPECT_NE(lines.find("Service rejected due to privilegeViolationSpecifiedDevice"), std::string::npos)
                << id << "\n" << lines;
        }
    }
    // The CSTA-service rejection traces its entry too.
    cCtigateEvent e;
    // A consultation from a number with no service record, which is refused without anything being
    // seeded.
    e.m_eventId = EvCstaConsultRequest;
    trace.mark();
    EXPECT_TRUE(CstaSvcNotAssignedRej("3999", &e));
    const std::string lines = trace.since();
    EXPECT_TRUE(std::regex_search(lines, std::regex("==>> ENTERING\\([0-9]{10}\\): CstaSvcNotAssignedRej\n")))
        << lines;
    cCtigateTraceFile::quiet();
}

// A ClearConnection naming a call of a switch conference goes straight to the
// engine for a device without the CSTA service (a conference member outside
// CSTA control): its service record missing or the service denied. A device
// whose service is only inactive passes the device's own checks, here the
// refusal on a reserved primary line.
TEST_F(CtigateRequestChecks, AClearConnectionReleasesAConferenceMemberOnlyWithoutCstaService)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    const char* rcid = "00112233445566778899AABBCCDDEE78";
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "2001"), RSS::RSS_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 1, CSTA_SVC_CSTA), 0);
    SSAL::sConfData conf;
    conf.m_confId = 12;
    // The conference entry gets the reported call id of the call that is cleared below. This
    // shared name is what makes that call one of a switch conference.
    cCstaCallContext::reportedCallIdStringToBin(rcid, conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    // The reserved primary line serves as a probe. A device that keeps its own checks is refused
    // on it, in the first three rows; a denied service skips those checks and the clear is sent.
    const struct
    {
        const char* record;
        const char* refused; // "" : the clear goes to the engine
    } cases[] = {
        {"1,0,0", "operation=privilegeViolationSpecifiedDevice"},
        {"0,0,0", "operation=privilegeViolationSpecifiedDevice"},
        {"3,0,0", "operation=privilegeViolationSpecifiedDevice"},
        {"2,0,0", ""},
    };
    for (const auto& c : cases)
    {
        // The record is seeded anew in each row for the same device, so the rows differ in nothing
        // but the state of the service.
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, c.record), 0);
        // A reserved primary line: its context is bound to no call of the engine.
        cCstaCallContext ctx;
        std::strcpy(ctx.m_deviceDN, "2001");
        // The same id of 32 times F that marks a reserved line in the table of clears further up.
        // memset writes no terminator, so the next line adds it.
        std::memset(ctx.m_uceCallContextId, 'F', 32);
        ctx.m_uceCallContextId[32] = '\0';
        ctx.m_flags = CCFLAG_ESTABLISHED;
        cCstaCallContext::reportedCallIdStringToBin(rcid, ctx.m_reportedCallId);
        ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(ctx), 0) << c.record;
        cCstaCallContext::setConnectionState(ctx.m_cstaCtxId, CSTA_CONNECTED);
        cCstaCallContext::setServicesPermitted(ctx.m_cstaCtxId, 0xFFFFF);
        const std::string xml = "<ClearConnection xmlns=\"" + ed4 + "\"><connectionToBeCleared><callID>" + rcid +
                                "</callID><deviceID>2001</deviceID></connectionToBeCleared></ClearConnection>";
        std::unique_ptr<cElementBase> element;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, ctx.m_cstaCtxId);
        e.m_eventId = EvCstaClearConnectionRequest;
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_pElement = element.get();
        CstaRequestClearConnection(&e, nullptr);
        // In the last row the same reserved line raises no error, which shows that the clear went
        // to the engine before the device's own checks.
        EXPECT_EQ(refusal(e), c.refused) << c.record;
        EXPECT_EQ(sentKind(e), c.refused[0] == '\0' ? CSTA_REQ_CLEARCONNECTION : -1) << c.record;
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.m_cstaCtxId);
    }
}
