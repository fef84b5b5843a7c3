// The call model below the stages: requests, engine events and engine
// responses read into internal events (with their results), the answer
// chosen for an engine response, and the SETUPREQUEST of a MakeCall.
#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CtigateStoreFixture.h"
#include "CtigateTraceFile.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaUceRequest.h"
#include "CstaVytData.h"
#include "OpLog.h"
#include "RssKeysetLines.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "UceMsgParam.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateOutgoing.h"
#include "CstaServicesPermittedRules.h"
#include "CtigateOfferedAuto.h"
#include "OpLog.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

class CtigateCallModel : public cCtigateStoreFixture
{
protected:
    CtigateCallModel() : cCtigateStoreFixture("ctigate_callmodel", 13, false) {}

    static std::string stored(const char* dn, const char* invokeId = "", int32_t flags = 0, int32_t requestType = 0)
    {
        static int calls = 0;
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "F1F1F1F1F1F1F1F1F1F1F1F1F1F1%04d", ++calls);
        std::strcpy(c.m_invokeID, invokeId);
        c.m_flags = flags | CCFLAG_ESTABLISHED;
        c.m_cstaRequestType = requestType;
        c.m_connHdl = 5;
        char rcid[33];
        std::snprintf(rcid, sizeof rcid, "00112233445566778899AABBCCDD%04d", calls);
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        return c.m_cstaCtxId;
    }

    // A request read into an event, as call processing would.
    static int request(cCtigateEvent& e, const std::string& xml, const std::string& ctxId, const char* invoke = "0001")
    {
        tsMessageWrapper w;
        std::unique_ptr<cElementBase> element;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        w.m_msgType = element->GetTagId();
        w.m_element = std::move(element);
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", invoke);
        w.m_connHandle = 5;
        std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctxId.c_str());
        const int r = e.initialize(w);
        e.m_pElement = nullptr; // the wrapper and its element go here
        return r;
    }

    static int engineMessage(cCtigateEvent& e, const cMarshalledUCEMessage& m, int kind, const std::string& ctxId)
    {
        VArray flat;
        m.Flatten(flat);
        tsMessageWrapper w;
        w.m_msgType = kind;
        w.m_payload = flat.GetBaseAddr();
        w.m_payloadLength = static_cast<int32_t>(flat.UsedBufferSize());
        std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctxId.c_str());
        return e.initialize(w);
    }

    static std::string makeCall(const std::string& media)
    {
        return "<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>2001</callingDevice><calledDirectoryNumber>2002"
               "</calledDirectoryNumber>" + media + "</MakeCall>";
    }

    // The engine request of that kind for the request element, as a
    // handler builds it on a call of device 2001 (its context with the
    // flags given).
    static std::unique_ptr<cCtigateUceRequest> engineRequestFor(const std::string& xml, int32_t kind, int32_t flags)
    {
        const std::string ctx = stored("2001", "0080", flags);
        std::unique_ptr<cElementBase> element;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK) << xml;
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, ctx.c_str());
        e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
        e.m_pElement = element.get();
        e.m_activeDevice.deviceID.setDn("2001");
        e.m_newDestinationDevice = VString{std::string_view("2001")};
        auto request = std::make_unique<cCtigateUceRequest>(e, 1, kind);
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
        return request;
    }

    // The CSTAErrorCode of an attached response: its category and value.
    static std::string attachedError(const cCtigateEvent& e)
    {
        const auto* r = dynamic_cast<const cCtigateApplResponse*>(e.outgoing());
        if (r == nullptr || r->getCstaEvResponsePtr() == nullptr)
            return "(none)";
        const pugi::xml_node root = r->getCstaEvResponsePtr()->Root();
        const pugi::xml_node c = root.first_child();
        return std::string(root.name()) + "/" + c.name() + "=" + c.text().get();
    }

};
} // namespace

TEST_F(CtigateCallModel, MakeCallMediaAndPendingRequestsGiveTheirResults)
{
    const struct
    {
        const char* media;
        int result;
        int mediaType;
    } cases[] = {
        {"", CTIGATE_INIT_OK, 1},
        {"<mediaCallCharacteristics><mediaClass><image>true</image></mediaClass></mediaCallCharacteristics>",
         BAD_MEDIATYPE, 2},
        {"<mediaCallCharacteristics><mediaClass><image>true</image><message>true</message></mediaClass>"
         "</mediaCallCharacteristics>",
         CTIGATE_INIT_OK, 4},
        {"<mediaCallCharacteristics><mediaClass><voice>true</voice><image>true</image></mediaClass>"
         "</mediaCallCharacteristics>",
         CTIGATE_INIT_OK, 3},
        {"<mediaCallCharacteristics><mediaClass><message>true</message></mediaClass></mediaCallCharacteristics>",
         CTIGATE_INIT_OK, 4},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = stored("2001");
        cCtigateEvent e;
        EXPECT_EQ(request(e, makeCall(c.media), ctx), c.result) << c.media;
        EXPECT_EQ(e.m_mediaType, c.mediaType) << c.media;
        EXPECT_EQ(e.m_eventId, EvCstaMakeCallRequest);
        EXPECT_STREQ(e.m_calledDevice.deviceID.m_dn, "2002");
        EXPECT_STREQ(e.m_callingDevice.deviceID.m_dn, "2001");
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }

    // Another request of the device's call still waits for the engine: a
    // repeated invoke id is dropped, a new one refused.
    const std::string busy = stored("2001", "0007");
    const std::string ctx = stored("2001");
    cCtigateEvent again, other;
    EXPECT_EQ(request(again, makeCall(""), ctx, "0007"), CTIGATE_INIT_DROP);
    EXPECT_EQ(request(other, makeCall(""), ctx, "0008"), REQUEST_STILL_PENDING);
}

TEST_F(CtigateCallModel, EngineEventKindsAndSidesMapToInternalEvents)
{
    const struct
    {
        int32_t kind;
        int32_t side;
        int eventId;
    } cases[] = {
        {0, 0, EV_CSTA_SERVICE_INITIATED}, {0, 1, EV_CSTAB_SERVICE_INITIATED}, {2, 0, EV_CSTA_OFFERED},
        {3, 0, EV_CSTA_DELIVERED},         {3, 1, EV_CSTAB_DELIVERED},         {4, 0, EV_CSTA_ESTABLISHED},
        {6, 1, EV_CSTAB_CONNECTION_CLEARED}, {13, 0, EV_CSTA_QUEUED},           {13, 1, EV_CSTA_QUEUED},
        {14, 1, EV_CSTAB_DIGITSGENERATED}, {16, 0, EV_CSTA_CALLBACK},          {16, 1, EvCstaNoEvent},
        {17, 0, EvCstaNoEvent},            {22, 0, EV_CSTA_ORIGINATED},        {23, 0, EvCstaNoEvent},
        {25, 1, EV_CSTAB_CONNECTION_CLEARED}, {26, 1, EV_CSTA_SERVCOMPLETIONFAIL},
    };
    const std::string ctx = stored("2001");
    for (const auto& c : cases)
    {
        cCstaEventElement ev;
        ev.setEvent(c.kind);
        ev.setcallSide(c.side);
        sCstaDeviceInfo d{};
        d.deviceID.setDn("2001");
        ev.setReportingDevice(d);
        cCtigateEvent e;
        EXPECT_EQ(engineMessage(e, ev, UCE_MSGTYPE_CSTA_EVENT, ctx), CTIGATE_INIT_OK) << c.kind;
        EXPECT_EQ(e.m_eventId, c.eventId) << c.kind << "/" << c.side;
    }
    // Defaults: no cause is 110, no sequence number 0; no kind is no event.
    cCstaEventElement bare;
    bare.setEvent(3);
    cCtigateEvent e;
    ASSERT_EQ(engineMessage(e, bare, UCE_MSGTYPE_CSTA_EVENT, ctx), CTIGATE_INIT_OK);
    EXPECT_EQ(e.m_cause, 110);
    EXPECT_EQ(e.m_seqId, 0);
    EXPECT_EQ(e.m_callSide, 0);
    cCstaEventElement none;
    cCtigateEvent n;
    EXPECT_EQ(engineMessage(n, none, UCE_MSGTYPE_CSTA_EVENT, ctx), CTIGATE_INIT_INVALID_EVENT);
}

// The engine's event-information word reaches the handlers whole; kind 25
// (a connection cleared of a call of the call-notification service) keeps
// its own mark 0x200000 beside it, which the services-permitted rules of
// the cleared connection read, and marks the context as such a call.
TEST_F(CtigateCallModel, AConnectionClearedOfANotifiedCallKeepsItsMarkBesideTheEventsWord)
{
    const struct
    {
        int32_t kind;
        bool withWord;
        int32_t eventInfo;
        bool cnim;
    } cases[] = {
        {25, true, 0x200004, true},
        {25, false, 0x200000, true},
        {6, true, 0x4, false},
        {6, false, 0, false},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = stored("2001");
        cCstaEventElement ev;
        ev.setEvent(c.kind);
        ev.setcallSide(0);
        if (c.withWord)
            ev.setEventInfo(0x4);
        sCstaDeviceInfo d{};
        d.deviceID.setDn("2001");
        ev.setReportingDevice(d);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, ev, UCE_MSGTYPE_CSTA_EVENT, ctx), CTIGATE_INIT_OK) << c.kind;
        EXPECT_EQ(e.m_eventId, EV_CSTA_CONNECTION_CLEARED) << c.kind;
        EXPECT_EQ(e.m_eventInfo, c.eventInfo) << c.kind << " word " << c.withWord;
        int32_t flags2 = 0;
        ASSERT_EQ(cCstaCallContext::getCstaFlag(ctx.c_str(), flags2, true), 0);
        EXPECT_EQ((flags2 & 0x800) != 0, c.cnim) << c.kind;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// A call-back request names its originator in the standard's spelling or
// in the other one applications use; either is the requesting device.
TEST_F(CtigateCallModel, ACallBackRequestNamesItsOriginatorInEitherSpelling)
{
    for (const char* spelling : {"orignatingDevice", "originatingDevice"})
    {
        const std::string ctx = stored("2001");
        const std::string xml = "<CallBackNonCallRelated xmlns=\"" + ED4 + "\"><" + spelling + ">2001</" + spelling +
                                "><targetDevice>2002</targetDevice></CallBackNonCallRelated>";
        cCtigateEvent e;
        EXPECT_EQ(request(e, xml, ctx), CTIGATE_INIT_OK) << spelling;
        EXPECT_EQ(e.m_eventId, EvCstaCallBackNonCallRelatedRequest) << spelling;
        EXPECT_STREQ(e.m_activeDevice.deviceID.m_dn, "2001") << spelling;
        EXPECT_STREQ(e.m_callingDevice.deviceID.m_dn, "2001") << spelling;
        EXPECT_STREQ(e.m_callBackTargetDevice.deviceID.m_dn, "2002") << spelling;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// An engine event that names a new contact of a connection: when that
// changes how many connections the device has at the contact, the device's
// other connections get their services again with the next event.
TEST_F(CtigateCallModel, ANewContactOfAConnectionRefreshesTheOtherConnections)
{
    for (const bool alreadyThere : {false, true})
    {
        const std::string first = stored("2001");
        const std::string second = stored("2001");
        ASSERT_EQ(cCstaCallContext::setContactIPAddress(first.c_str(), "10.0.0.7", 5070), 0);
        if (alreadyThere)
        {
            ASSERT_EQ(cCstaCallContext::setContactIPAddress(second.c_str(), "10.0.0.7", 5070), 0);
        }
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        cCstaEventElement ev;
        ev.setEvent(4);
        ev.setcallSide(0);
        sCstaDeviceInfo d{};
        d.deviceID.setDn("2001");
        ev.setReportingDevice(d);
        cMsgHostAddressPort contact{};
        contact.m_host.setHostAddress("10.0.0.7");
        contact.m_port = 5070;
        ev.setContactTransportAddress(contact);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, ev, UCE_MSGTYPE_CSTA_EVENT, second), CTIGATE_INIT_OK);
        char address[128] = {};
        uint16_t port = 0;
        ASSERT_EQ(cCstaCallContext::getContactIPAddress(second.c_str(), address, sizeof address, port), 0);
        EXPECT_STREQ(address, "10.0.0.7");
        EXPECT_EQ(port, 5070);
        EXPECT_EQ(cCtigateApplEvent::m_updateOtherLegsServicesPermitted, !alreadyThere) << alreadyThere;
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        cCstaCallContext::delCstaCallContextFromSharedMemory(first.c_str());
        cCstaCallContext::delCstaCallContextFromSharedMemory(second.c_str());
    }
}

// A B-side CallInformation of a key operation names the line by the
// context's key id in its devices.
TEST_F(CtigateCallModel, AKeyOperationsCallInformationNamesTheContextsLine)
{
    for (const int32_t cause : {17, 16})
    {
        const std::string ctx = stored("2001");
        ASSERT_EQ(cCstaCallContext::setKeyId(ctx.c_str(), "+4930777"), 0);
        cCstaEventElement ev;
        ev.setEvent(15);
        ev.setcallSide(1);
        ev.setEventInfo(0x2000000);
        ev.setCause(cause);
        sCstaDeviceInfo d{};
        d.deviceID.setDn("2001");
        std::strcpy(d.uKeyOrUID.primeDn, "+4930999");
        ev.setReportingDevice(d);
        ev.setConnectionDevice(d);
        ev.setCallInfoActiveDevice(d);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, ev, UCE_MSGTYPE_CSTA_EVENT, ctx), CTIGATE_INIT_OK);
        ASSERT_EQ(e.m_eventId, EV_CSTAB_CALLINFORMATION);
        const char* expected = cause == 17 ? "+4930777" : "+4930999";
        EXPECT_STREQ(e.m_reportingDevice.uKeyOrUID.primeDn, expected) << cause;
        EXPECT_STREQ(e.m_connectionDevice.uKeyOrUID.primeDn, expected) << cause;
        sCstaDeviceInfo active{};
        ASSERT_TRUE(e.m_pUceMessage->getDeviceField(CSTA_EV_EL_CALL_INFO_ACTIVE_DEVICE, active));
        EXPECT_STREQ(active.uKeyOrUID.primeDn, expected) << cause;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

TEST_F(CtigateCallModel, EngineResponsesAreMatchedToThePendingRequest)
{
    const std::string pending = stored("2001", "0042", CCFLAG_NOTRECEIVED_RESP, EvCstaMakeCallRequest);
    const std::string idle = stored("2002");
    const std::string deflected = stored("2003", "0043", 0, EvCstaDivertRequest);
    const struct
    {
        const std::string* ctx;
        int32_t request;
        int result;
    } cases[] = {
        {&pending, 1, CTIGATE_INIT_OK},
        {&idle, 1, CTIGATE_INIT_DROP},           // no request waits
        {&idle, 23, CTIGATE_INIT_OK},            // an audit answer needs none
        {&deflected, 20, CTIGATE_INIT_DROP},     // an AcceptCall after the call was deflected
    };
    for (const auto& c : cases)
    {
        cCstaResponse r;
        r.setRequest(c.request);
        r.setResult(0);
        cCtigateEvent e;
        EXPECT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, *c.ctx), c.result) << c.request;
    }
    cCtigateEvent e;
    cCstaResponse r;
    r.setRequest(1);
    r.setResult(0);
    r.setCstaResultCategory(1); // a category makes it negative
    ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, pending), CTIGATE_INIT_OK);
    EXPECT_EQ(e.m_responseResult, 1);
    EXPECT_STREQ(e.m_invokeId, "0042");
    EXPECT_EQ(e.m_connHdl, 5);
    int32_t flags = 0;
    cCstaCallContext::getCstaFlag(pending.c_str(), flags);
    EXPECT_EQ(flags & CCFLAG_NOTRECEIVED_RESP, 0);
}

// What an engine answer leaves in its context and the process: a negative
// audit answer turns the audit trace mask on; an AcceptCall answered after
// the call was deflected is dropped and the context still waits for its
// response; a positive change of connection information stores its media
// type (0 when the answer gives none) and its flow direction; a JoinCall
// stores the flow direction only when positive.
TEST_F(CtigateCallModel, EngineAnswersLeaveTheirMarks)
{
    OpRttXtraMask = 0;
    {
        const std::string audited = stored("2004");
        cCstaResponse r;
        r.setRequest(23);
        r.setResult(1);
        cCtigateEvent e;
        EXPECT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, audited), CTIGATE_INIT_OK);
        EXPECT_EQ(OpRttXtraMask, 32);
        OpRttXtraMask = 0;
        cCstaResponse positive;
        positive.setRequest(23);
        positive.setResult(0);
        cCtigateEvent again;
        EXPECT_EQ(engineMessage(again, positive, UCE_MSGTYPE_CSTA_RESPONSE, audited), CTIGATE_INIT_OK);
        EXPECT_EQ(OpRttXtraMask, 0) << "a positive audit answer leaves the mask";
    }
    for (const int32_t accept : {20, 31})
    {
        const std::string deflected = stored("2003", "0044", CCFLAG_NOTRECEIVED_RESP, EvCstaDivertRequest);
        cCstaResponse r;
        r.setRequest(accept);
        r.setResult(0);
        cCtigateEvent e;
        EXPECT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, deflected), CTIGATE_INIT_DROP) << accept;
        int32_t flags = 0;
        cCstaCallContext::getCstaFlag(deflected.c_str(), flags);
        EXPECT_NE(flags & CCFLAG_NOTRECEIVED_RESP, 0) << accept;
        cCstaCallContext::delCstaCallContextFromSharedMemory(deflected.c_str());
    }
    const struct
    {
        const char* what;
        int32_t request;
        int32_t result;
        bool media;          // element 6 given (as 4)
        int32_t mediaAfter;  // stored before: 5
        int32_t flowAfter;   // stored before: 2; the answer gives none
    } cases[] = {
        {"change of connection information", 14, 0, true, 4, 0},
        {"change of connection information without media", 14, 0, false, 0, 0},
        {"refused change of connection information", 14, 1, true, 5, 2},
        {"join", 29, 0, true, 5, 0},
        {"refused join", 29, 1, true, 5, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string ctx = stored("2001", "0060", CCFLAG_NOTRECEIVED_RESP, EvCstaHoldRequest);
        ASSERT_EQ(cCstaCallContext::setMediaType(ctx.c_str(), 5), 0);
        ASSERT_EQ(cCstaCallContext::setFlowDirection(ctx.c_str(), 2), 0);
        cCstaResponse r;
        r.setRequest(c.request);
        r.setResult(c.result);
        if (c.media)
            r.setMediaType(4);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, ctx), CTIGATE_INIT_OK);
        int32_t media = -1;
        int32_t flow = -1;
        ASSERT_EQ(cCstaCallContext::getMediaType(ctx.c_str(), media), 0);
        ASSERT_EQ(cCstaCallContext::getFlowDirection(ctx.c_str(), flow), 0);
        EXPECT_EQ(media, c.mediaAfter);
        EXPECT_EQ(flow, c.flowAfter);
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

TEST_F(CtigateCallModel, NegativeEngineAnswersBecomeTheirCstaErrors)
{
    const struct
    {
        int32_t request;
        int32_t result;
        int32_t cause;
        const char* error;
    } cases[] = {
        {4, 1, 18, "CSTAErrorCode/systemResourceAvailability=resourceOutOfService"},
        {4, 1, 6, "CSTAErrorCode/operation=privilegeViolationSpecifiedDevice"},
        {12, 1, 25, "CSTAErrorCode/systemResourceAvailability=conferenceMemberLimitExceeded"},
        {4, 1, 25, "CSTAErrorCode/operation=generic"},
        {14, 1, 0, "CSTAErrorCode/operation=invalidParameterValue"},
        {4, 1, 1, "CSTAErrorCode/operation=privilegeViolationCallingDevice"},
        {35, 1, 102, "CSTAErrorCode/operation=requestIncompatibleWithDevice"},
        {29, 1, 56, "CSTAErrorCode/operation=invalidDeviceID"},
        {8, 1, 104, "CSTAErrorCode/operation=privilegeViolationDestinationDevice"},
        {4, 4, 0, "CSTAErrorCode/operation=requestIncompatibleWithCallingDevice"},
        {4, 5, 0, "CSTAErrorCode/operation=invalidDestination"},
        {4, 6, 0, "CSTAErrorCode/stateIncompatibility=invalidDeviceState"},
        {4, 9, 0, "CSTAErrorCode/systemResourceAvailability=resourceBusy"},
        {4, 12, 0, "CSTAErrorCode/systemResourceAvailability=resourceLimitExceeded"},
        {14, 13, 0, "CSTAErrorCode/operation=requestIncompatibleWithMedia"},
        {29, 13, 0, "CSTAErrorCode/operation=serviceNotSupported"},
        {4, 13, 0, "CSTAErrorCode/operation=generic"},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = stored("2001", "0050", CCFLAG_NOTRECEIVED_RESP, EvCstaHoldRequest);
        cCstaResponse r;
        r.setRequest(c.request);
        r.setResult(c.result);
        r.setCause(c.cause);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, ctx), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleCstaResponse(&e, nullptr), CTIGATE_RESULT_NO_CHANGE);
        EXPECT_EQ(attachedError(e), c.error) << c.request << "/" << c.result << "/" << c.cause;
        // The request has ended.
        char invoke[5] = {};
        cCstaCallContext::getInvokeID(ctx.c_str(), invoke);
        EXPECT_STREQ(invoke, "");
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
    // A refused call set-up takes its context with it; a category names the
    // error itself.
    const std::string setup = stored("2001", "0051", CCFLAG_NOTRECEIVED_RESP, EvCstaMakeCallRequest);
    cCstaResponse r;
    r.setRequest(1);
    r.setResult(1);
    r.setCstaResultCategory(3);
    r.setCstaResultValue("networkBusy");
    cCtigateEvent e;
    ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, setup), CTIGATE_INIT_OK);
    CstaHandleCstaResponse(&e, nullptr);
    EXPECT_EQ(attachedError(e), "CSTAErrorCode/systemResourceAvailability=networkBusy");
    cCstaCallContext gone;
    EXPECT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(setup.c_str(), gone), 0);
}

// Positive engine answers: each request gets its own response (or waits
// for the engine's report of a transfer or conference), and the answer
// leaves its marks: a reconnect's second stage, an added conference's owed
// acknowledgement, a change of connection information that ends a
// semi-attended transfer's keeping context.
TEST_F(CtigateCallModel, PositiveEngineAnswersBecomeTheirResponses)
{
    constexpr int32_t SECOND_STAGE = 0x80;
    constexpr int32_t EXTERNAL_OND = 0x2000;
    constexpr int32_t DUMMY = 0x200000;
    const struct
    {
        const char* what;
        int32_t request;
        int32_t storedType;
        int32_t flags;
        int32_t flags2;
        int32_t cause;
        const char* root;      // "(none)": nothing answers yet
        const char* contains;  // in the response's text
        int32_t flagsSet;      // bits of word 1 afterwards
        int32_t flagsClear;
        int result;
    } cases[] = {
        {"reconnect", 6, 0, 0, 0, 3, "ReconnectCallResponse", "", SECOND_STAGE, 0, CTIGATE_RESULT_NO_CHANGE},
        {"reconnect of an external one-number device", 6, 0, EXTERNAL_OND, 0, 3, "ReconnectCallResponse", "", 0,
         SECOND_STAGE, CTIGATE_RESULT_NO_CHANGE},
        {"alternate", 7, 0, 0, 0, 3, "AlternateCallResponse", "", 0, 0, CTIGATE_RESULT_NO_CHANGE},
        {"transfer", 10, 0, 0, 0, 3, "(none)", "", 0x4, 0, CTIGATE_RESULT_NO_CHANGE},
        {"conference", 11, 0, 0, 0, 3, "(none)", "", 0x4, 0, CTIGATE_RESULT_NO_CHANGE},
        {"added to a conference", 12, 0, 0, 0, 3, "ConferenceCallResponse",
         "<conferenceCall><callID>00000000000000000000000000000000</callID><deviceID>2001</deviceID>", 0x4, 0,
         CTIGATE_RESULT_NO_CHANGE},
        {"connection information", 14, 0, 0, 0, 3, "ChangeConnectionInformationResponse", "", 0, 0,
         CTIGATE_RESULT_NO_CHANGE},
        {"connection information of a keeping context", 14, 0, 0, DUMMY, 3, "ChangeConnectionInformationResponse",
         "", 0, 0, CSTA_NULL},
        {"call-back", 18, 0, 0, 0, 3, "CallBackCallRelatedResponse", "<callBackTarget>", 0, 0,
         CTIGATE_RESULT_NO_CHANGE},
        {"group pick-up", 22, EvCstaGroupPickupCallRequest, 0, 0, 3, "GroupPickupCallResponse",
         "<callingDevice><deviceID>", 0, 0, CTIGATE_RESULT_NO_CHANGE},
        {"join", 29, 0, 0, 0, 3, "JoinCallResponse", "<joinedCall><callID>", 0, 0, CTIGATE_RESULT_NO_CHANGE},
        {"associate data", 40, 0, 0, 0, 3, "AssociateDataResponse", "", 0, 0, CTIGATE_RESULT_NO_CHANGE},
        {"cancel of a seamless handover", 43, 0, 0, 0, 3, "ClearConnectionResponse", ":seamlessHandover>true<", 0,
         0, CTIGATE_RESULT_NO_CHANGE},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = stored("2001", "0060", CCFLAG_NOTRECEIVED_RESP | c.flags, c.storedType);
        int32_t second = c.flags2;
        if (second != 0)
            cCstaCallContext::setCstaFlag(ctx.c_str(), second, true);
        cCstaResponse r;
        r.setRequest(c.request);
        r.setResult(0);
        r.setCause(c.cause);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, ctx), CTIGATE_INIT_OK) << c.what;
        EXPECT_EQ(CstaHandleCstaResponse(&e, nullptr), c.result) << c.what;
        const auto* out = dynamic_cast<const cCtigateApplResponse*>(e.outgoing());
        const cElementBase* element = out != nullptr ? out->getCstaEvResponsePtr() : nullptr;
        EXPECT_EQ(element != nullptr ? std::string(element->GetName()) : std::string("(none)"), c.root) << c.what;
        if (element != nullptr && c.contains[0] != '\0')
        {
            std::string xml;
            element->BuildToXML(xml, true);
            EXPECT_NE(xml.find(c.contains), std::string::npos) << c.what << ": " << xml;
        }
        int32_t word1 = 0;
        int32_t word2 = 0;
        cCstaCallContext::getCstaFlag(ctx.c_str(), word1);
        cCstaCallContext::getCstaFlag(ctx.c_str(), word2, true);
        EXPECT_EQ(word1 & c.flagsSet, c.flagsSet) << c.what;
        EXPECT_EQ(word1 & c.flagsClear, 0) << c.what;
        EXPECT_EQ(word2 & DUMMY, 0) << c.what;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// The answer to a call set-up names the caller with its display name where
// that may be shown (never in a join's answer), and the one-number device it
// names becomes the context's, found by later look-ups of that device.
TEST_F(CtigateCallModel, AnAnsweredSetUpNamesTheCallerAndKeepsItsOneNumberDevice)
{
    const struct
    {
        const char* what;
        int32_t request;
        int32_t storedType;
        uint8_t privacy;
        const char* ons;
        bool named;
    } cases[] = {
        {"make call", CSTA_REQ_MAKECALL, EvCstaMakeCallRequest, 0, "6001", true},
        {"make call, name withheld", CSTA_REQ_MAKECALL, EvCstaMakeCallRequest, 1, "6001", false},
        {"group pick-up", 22, EvCstaGroupPickupCallRequest, 0, "", true},
        {"consultation", CSTA_REQ_OND_CONSULTCALL, EvCstaConsultRequest, 0, "6001", true},
        {"join", CSTA_REQ_JOINCALL, 0, 0, "6001", false},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = stored("2001", "0061", CCFLAG_NOTRECEIVED_RESP, c.storedType);
        cCstaResponse r;
        r.setRequest(c.request);
        r.setResult(0);
        if (c.ons[0] != '\0')
            r.setOnsDevice(c.ons);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, ctx), CTIGATE_INIT_OK) << c.what;
        sCisNameInfo& name = e.m_callingDevice.m_display.m_nameInfo;
        name.m_priv = c.privacy;
        std::snprintf(name.m_name, sizeof name.m_name, "%s", "Ann Lee");
        CstaHandleCstaResponse(&e, nullptr);
        const auto* out = dynamic_cast<const cCtigateApplResponse*>(e.outgoing());
        const cElementBase* element = out != nullptr ? out->getCstaEvResponsePtr() : nullptr;
        ASSERT_NE(element, nullptr) << c.what;
        std::string xml;
        element->BuildToXML(xml, true);
        EXPECT_EQ(xml.find("Ann Lee") != std::string::npos, c.named) << c.what << ": " << xml;
        cCstaCallContext user;
        if (c.ons[0] != '\0')
        {
            ASSERT_EQ(cCstaCallContext::getONSFromOND(c.ons, user), 0) << c.what;
            EXPECT_EQ(user.m_cstaCtxId, ctx) << c.what;
        }
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// The answer's effects on the other contexts of the call or device: a
// deflect takes the delivered mark from the partner; the first answer of a
// silent join waits for the second; a refused alternate takes the
// alternate mark from every call of the device, a refused transfer its
// owed acknowledgement.
TEST_F(CtigateCallModel, EngineAnswersMarkTheOtherContexts)
{
    const std::string deflecting = stored("2001", "0061", CCFLAG_NOTRECEIVED_RESP, EvCstaDivertRequest);
    cCstaCallContext own;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(deflecting.c_str(), own), 0);
    cCstaCallContext partner;
    std::strcpy(partner.m_deviceDN, "2002");
    std::strcpy(partner.m_uceCallContextId, own.m_uceCallContextId);
    std::memcpy(partner.m_reportedCallId, own.m_reportedCallId, sizeof partner.m_reportedCallId);
    partner.m_flags = CCFLAG_DELIVERED | CCFLAG_ESTABLISHED;
    partner.m_callSide = 1;
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(partner), 0);
    cCstaResponse deflected;
    deflected.setRequest(8);
    deflected.setResult(0);
    cCtigateEvent d;
    ASSERT_EQ(engineMessage(d, deflected, UCE_MSGTYPE_CSTA_RESPONSE, deflecting), CTIGATE_INIT_OK);
    CstaHandleCstaResponse(&d, nullptr);
    EXPECT_EQ(attachedError(d).substr(0, 20), "DeflectCallResponse/");
    int32_t word = 0;
    cCstaCallContext::getCstaFlag(partner.m_cstaCtxId, word);
    EXPECT_EQ(word & CCFLAG_DELIVERED, 0);

    const std::string joining = stored("2003", "0062", CCFLAG_NOTRECEIVED_RESP, EvCstaJoinCallRequest);
    cCstaCallContext::setParticipationType(joining.c_str(), 2);
    for (const int32_t cause : {101, 3})
    {
        cCstaResponse joined;
        joined.setRequest(29);
        joined.setResult(0);
        joined.setCause(cause);
        cCtigateEvent j;
        ASSERT_EQ(engineMessage(j, joined, UCE_MSGTYPE_CSTA_RESPONSE, joining), CTIGATE_INIT_OK) << cause;
        CstaHandleCstaResponse(&j, nullptr);
        EXPECT_EQ(attachedError(j) == "(none)", cause == 101) << cause << " " << attachedError(j);
    }

    const std::string alternating = stored("2004", "0063", CCFLAG_NOTRECEIVED_RESP, EvCstaAlternateRequest);
    const std::string other = stored("2004");
    for (const std::string* id : {&alternating, &other})
    {
        int32_t bits = 0x80;
        cCstaCallContext::setCstaFlag(id->c_str(), bits, true);
    }
    cCstaResponse refused;
    refused.setRequest(7);
    refused.setResult(1);
    cCtigateEvent a;
    ASSERT_EQ(engineMessage(a, refused, UCE_MSGTYPE_CSTA_RESPONSE, alternating), CTIGATE_INIT_OK);
    CstaHandleCstaResponse(&a, nullptr);
    EXPECT_EQ(attachedError(a), "CSTAErrorCode/operation=generic");
    for (const std::string* id : {&alternating, &other})
    {
        int32_t word2 = 0;
        cCstaCallContext::getCstaFlag(id->c_str(), word2, true);
        EXPECT_EQ(word2 & 0x80, 0) << *id;
    }

    const std::string transferring = stored("2005", "0064", CCFLAG_NOTRECEIVED_RESP | 0x4, EvCstaTransferRequest);
    cCstaResponse notTransferred;
    notTransferred.setRequest(10);
    notTransferred.setResult(1);
    cCtigateEvent t;
    ASSERT_EQ(engineMessage(t, notTransferred, UCE_MSGTYPE_CSTA_RESPONSE, transferring), CTIGATE_INIT_OK);
    CstaHandleCstaResponse(&t, nullptr);
    int32_t word1 = 0;
    cCstaCallContext::getCstaFlag(transferring.c_str(), word1);
    EXPECT_EQ(word1 & 0x4, 0);
}

// The engine request's kind follows the request's vendor data: an accept
// or a deflect to a one-number device without re-offer, an alternate of an
// external one-number device, a handover answered automatically; an accept
// carries the caller name the application gives, associate data the
// alternative destination.
TEST_F(CtigateCallModel, TheEngineRequestKindFollowsTheVendorData)
{
    const std::string vendor = std::string("<extensions><privateData><private xmlns:v=\"") +
                               XMLData::NameSpaceStr(XMLNS_VENDOR) + "\">";
    const std::string end = "</private></privateData></extensions>";
    const struct
    {
        const char* what;
        int32_t kind;
        int32_t flags;
        std::string xml;
        int32_t sent;
        const char* digits;   // element 10
        const char* data2;    // element 25
        std::string json = "";  // element 23
    } cases[] = {
        {"accept", CSTA_REQ_ACCEPTCALL, 0, "<AcceptCall xmlns=\"" + ED4 + "\"/>", CSTA_REQ_ACCEPTCALL, "", ""},
        {"accept without re-offer, with a caller name", CSTA_REQ_ACCEPTCALL, 0,
         "<AcceptCall xmlns=\"" + ED4 + "\">" + vendor + "<v:noReOffer/><v:callerName>Front Desk</v:callerName>" +
             end + "</AcceptCall>",
         CSTA_REQ_ACCEPTCALL_NO_REOFFER, "Front Desk", ""},
        {"deflect to a number without re-offer", CSTA_REQ_DEFLECT, 0,
         "<DeflectCall xmlns=\"" + ED4 + "\"><newDestination>2009</newDestination>" + vendor + "<v:noReOffer/>" +
             end + "</DeflectCall>",
         CSTA_REQ_DEFLECT, "", ""},
        {"deflect to a one-number device without re-offer", CSTA_REQ_DEFLECT, 0,
         "<DeflectCall xmlns=\"" + ED4 + "\"><newDestination ond=\"6009\">2009</newDestination>" + vendor +
             "<v:noReOffer/>" + end + "</DeflectCall>",
         CSTA_REQ_DEFLECT_NO_REOFFER, "", ""},
        {"alternate", CSTA_REQ_ALTERNATECALL, 0, "<AlternateCall xmlns=\"" + ED4 + "\"/>", CSTA_REQ_ALTERNATECALL,
         "", ""},
        {"alternate of an external one-number device", CSTA_REQ_ALTERNATECALL, 0x2000,
         "<AlternateCall xmlns=\"" + ED4 + "\"/>", CSTA_REQ_OND_ALTERNATECALL, "", ""},
        {"silent handover answered automatically", CSTA_REQ_SINGLESTEPTRANSFERCALL, 0,
         "<SingleStepTransferCall xmlns=\"" + ED4 + "\"><transferredTo ond=\"6001\">2001</transferredTo>" + vendor +
             "<v:handoverAnswerMode>Auto-Answer</v:handoverAnswerMode>" + end + "</SingleStepTransferCall>",
         CSTA_REQ_SILENT_HANDOVER_AUTO, "", ""},
        {"seamless handover answered automatically", CSTA_REQ_SINGLESTEPTRANSFERCALL, 0,
         "<SingleStepTransferCall xmlns=\"" + ED4 + "\"><transferredTo ond=\"6001\">2001</transferredTo>" + vendor +
             "<v:seamlessHandover>true</v:seamlessHandover><v:handoverAnswerMode>Auto-Answer</v:handoverAnswerMode>" +
             end + "</SingleStepTransferCall>",
         CSTA_REQ_SEAMLESS_HANDOVER_AUTO, "", ""},
        {"associate data", 40, 0,
         "<AssociateData xmlns=\"" + ED4 + "\"><associatedDevice name=\"Lobby\">2005</associatedDevice>"
             "<callQualifyingData>616C7444657374696E6174696F6E3D32303039</callQualifyingData></AssociateData>",
         40, "Lobby", "2009"},
        {"transfer with the application's JSON", CSTA_REQ_SINGLESTEPTRANSFERCALL, 0,
         "<SingleStepTransferCall xmlns=\"" + ED4 + "\"><transferredTo>2009</transferredTo>" + vendor +
             "<v:json>{\"k\":1}</v:json>" + end + "</SingleStepTransferCall>",
         CSTA_REQ_SINGLESTEPTRANSFERCALL, "", "", "{\"k\":1}"},
    };
    for (const auto& c : cases)
    {
        const std::unique_ptr<cCtigateUceRequest> built = engineRequestFor(c.xml, c.kind, c.flags);
        const cCtigateUceRequest& request = *built;
        ASSERT_NE(request.request(), nullptr) << c.what;
        int32_t sent = -1;
        ASSERT_TRUE(request.request()->getRequest(sent)) << c.what;
        EXPECT_EQ(sent, c.sent) << c.what;
        char digits[64] = {};
        request.request()->getGenDigits(digits, sizeof digits);
        EXPECT_STREQ(digits, c.digits) << c.what;
        char data2[64] = {};
        request.request()->getAssociatedData2(data2, sizeof data2);
        EXPECT_STREQ(data2, c.data2) << c.what;
        const char* json = nullptr;
        std::size_t jsonLength = 0;
        EXPECT_EQ(request.request()->getJsonBody(json, jsonLength) ? std::string(json, strnlen(json, jsonLength)) : "",
                  c.json)
            << c.what;
    }
}

// The leg of a silently monitoring device (context flag 0x100000): a
// clear or a reconnect tells the engine the device, the line the request
// names by key id (as its service id) and, for a clear, the call it names
// by UID. Other legs carry none of it.
TEST_F(CtigateCallModel, AMonitoringLegsRequestNamesItsDeviceLineAndCall)
{
    const std::string uid = "0102030405060708090A0B0C0D0E0F10";
    const std::string keyed = "<deviceID keyId=\"5001\" uid=\"" + uid + "\">2001</deviceID>";
    const struct
    {
        const char* what;
        int32_t kind;
        int32_t flags;
        std::string xml;
        const char* called;   // element 13
        const char* remote;   // element 14
        bool call;            // elements 4-6 name the UID's call
    } cases[] = {
        {"clear of a monitoring leg", CSTA_REQ_CLEARCONNECTION, 0x100000,
         "<ClearConnection xmlns=\"" + ED4 + "\"><connectionToBeCleared>" + keyed +
             "</connectionToBeCleared></ClearConnection>",
         "5001", "2001", true},
        {"clear of another leg", CSTA_REQ_CLEARCONNECTION, 0,
         "<ClearConnection xmlns=\"" + ED4 + "\"><connectionToBeCleared>" + keyed +
             "</connectionToBeCleared></ClearConnection>",
         "", "", false},
        {"reconnect of a monitoring leg", CSTA_REQ_RECONNECTCALL, 0x100000,
         "<ReconnectCall xmlns=\"" + ED4 + "\"><heldCall>" + keyed + "</heldCall></ReconnectCall>", "5001", "2001",
         false},
    };
    for (const auto& c : cases)
    {
        const std::unique_ptr<cCtigateUceRequest> built = engineRequestFor(c.xml, c.kind, c.flags);
        const cCtigateUceRequest& request = *built;
        ASSERT_NE(request.request(), nullptr) << c.what;
        char called[64] = {}, remote[64] = {};
        request.request()->getCalledDevice(called, sizeof called);
        request.request()->getRemoteDevice(remote, sizeof remote);
        EXPECT_STREQ(called, c.called) << c.what;
        EXPECT_STREQ(remote, c.remote) << c.what;
        sCommonContextId call{};
        const bool named = request.request()->getPartnerContext(call);
        EXPECT_EQ(named && std::memcmp(call.contextName, cCtigateEvent::strToCtx(uid.c_str()), 16) == 0, c.call)
            << c.what;
    }
}

// The engine request names the target device (element 1) only for a clear
// and for a monitoring leg's change of connection information; a hold
// carries its request id and kind, the called device and the (empty)
// one-number device, nothing more.
TEST_F(CtigateCallModel, TheTargetDeviceGoesOnlyWithAClearOrAMonitoringLegsChange)
{
    const struct
    {
        const char* what;
        int32_t kind;
        int32_t flags;
        std::string xml;
        bool target;
    } cases[] = {
        {"hold", CSTA_REQ_HOLDCALL, 0, "<HoldCall xmlns=\"" + ED4 + "\"/>", false},
        {"accept", CSTA_REQ_ACCEPTCALL, 0, "<AcceptCall xmlns=\"" + ED4 + "\"/>", false},
        {"deflect", CSTA_REQ_DEFLECT, 0,
         "<DeflectCall xmlns=\"" + ED4 + "\"><newDestination>2009</newDestination></DeflectCall>", false},
        {"clear", CSTA_REQ_CLEARCONNECTION, 0, "<ClearConnection xmlns=\"" + ED4 + "\"/>", true},
        {"change of another leg", CSTA_REQ_CHANGECONNECTIONINFORMATION, 0,
         "<ChangeConnectionInformation xmlns=\"" + ED4 + "\"/>", false},
        {"change of a monitoring leg", CSTA_REQ_CHANGECONNECTIONINFORMATION, 0x100000,
         "<ChangeConnectionInformation xmlns=\"" + ED4 + "\"/>", true},
    };
    for (const auto& c : cases)
    {
        const std::unique_ptr<cCtigateUceRequest> built = engineRequestFor(c.xml, c.kind, c.flags);
        ASSERT_NE(built->request(), nullptr) << c.what;
        sCstaDeviceInfo target{};
        EXPECT_EQ(built->request()->getTargetDevice(target), c.target) << c.what;
        if (c.target)
        {
            EXPECT_STREQ(target.deviceID.m_dn, "2001") << c.what;
        }
    }
    const std::unique_ptr<cCtigateUceRequest> hold =
        engineRequestFor("<HoldCall xmlns=\"" + ED4 + "\"/>", CSTA_REQ_HOLDCALL, 0);
    std::vector<int32_t> carried;
    for (int32_t id = 0; id <= 26; ++id)
        if (hold->request()->hasElement(id))
            carried.push_back(id);
    EXPECT_EQ(carried, (std::vector<int32_t>{2, 3, 13, 15}));
}

// A deflect or transfer tells the engine its new destination as the
// application wrote it, without visual separators; one to a one-number
// device the event's new destination (the device's service id), which is
// also the one-number device when the application named that device itself.
TEST_F(CtigateCallModel, TheNewDestinationOfADeflectOrTransferFollowsItsOneNumberDevice)
{
    const struct
    {
        const char* what;
        int32_t kind;
        const char* request;
        const char* target;   // the new destination element
        const char* remote;   // element 14
        const char* ons;      // element 15
    } cases[] = {
        {"deflect to a number", CSTA_REQ_DEFLECT, "DeflectCall", "<newDestination>20-09</newDestination>", "2009", ""},
        {"deflect to a one-number device's number", CSTA_REQ_DEFLECT, "DeflectCall",
         "<newDestination ond=\"6009\">20-09</newDestination>", "2001", ""},
        {"deflect to the one-number device itself", CSTA_REQ_DEFLECT, "DeflectCall",
         "<newDestination ond=\"6009\">6009</newDestination>", "2001", "2001"},
        {"transfer to a number", CSTA_REQ_SINGLESTEPTRANSFERCALL, "SingleStepTransferCall",
         "<transferredTo>20-09</transferredTo>", "2009", ""},
        {"transfer to the one-number device itself", CSTA_REQ_SINGLESTEPTRANSFERCALL, "SingleStepTransferCall",
         "<transferredTo ond=\"6009\">6009</transferredTo>", "2001", "2001"},
    };
    for (const auto& c : cases)
    {
        const std::string xml =
            std::string("<") + c.request + " xmlns=\"" + ED4 + "\">" + c.target + "</" + c.request + ">";
        const std::unique_ptr<cCtigateUceRequest> built = engineRequestFor(xml, c.kind, 0);
        ASSERT_NE(built->request(), nullptr) << c.what;
        char remote[64] = {}, ons[64] = {};
        built->request()->getRemoteDevice(remote, sizeof remote);
        built->request()->getOnsDevice(ons, sizeof ons);
        EXPECT_STREQ(remote, c.remote) << c.what;
        EXPECT_STREQ(ons, c.ons) << c.what;
    }
}

namespace
{
// Operator-log reports of bad user data written since a mark.
std::size_t opLogSize()
{
    std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
    return in ? static_cast<std::size_t>(in.tellg()) : 0;
}

int badUserDataReportsSince(std::size_t mark)
{
    std::ifstream in(OpLogFilePath());
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (std::size_t pos = all.find("evt=0x60020 ", mark); pos != std::string::npos && mark <= all.size();
         pos = all.find("evt=0x60020 ", pos + 1))
        ++n;
    return n;
}

// What the user data element of a request says, and what reaches the engine.
struct sUserDataCase
{
    const char* what;
    std::string element;   // the request's userData element ("" none)
    std::string carried;   // the text in the application data ("" none)
    bool reported;         // refused and reported to the operator log
};

std::vector<sUserDataCase> userDataCases()
{
    return {
        {"no user data", "", "", false},
        {"hexadecimal text", "<userData><string>0A1b2C</string></userData>", "0A1b2C", false},
        {"an empty text", "<userData><string/></userData>", "", false},
        {"XML in the text", "<userData><string><b>1</b></string></userData>", "", true},
        {"XML in place of the text", "<userData><b>1</b></userData>", "", true},
        {"text that is not hexadecimal", "<userData><string>0A\r\nX-Evil: 1</string></userData>", "", true},
        {"the record's size", "<userData><string>" + std::string(256, 'f') + "</string></userData>",
         std::string(256, 'f'), false},
        {"beyond the record's size", "<userData><string>" + std::string(258, 'f') + "</string></userData>", "", true},
    };
}

std::string applicationText(const sApplicationData& d)
{
    return d.m_length > 0 ? std::string(reinterpret_cast<const char*>(d.m_data), static_cast<std::size_t>(d.m_length))
                          : std::string();
}
} // namespace

TEST_F(CtigateCallModel, OndConsultationAndTransferCarryTheApplicationsUserDataBounded)
{
    for (const auto& c : userDataCases())
    {
        for (const int32_t kind : {CSTA_REQ_OND_CONSULTCALL, CSTA_REQ_SINGLESTEPTRANSFERCALL})
        {
            const std::string ctx = stored("2001", "0080", kind == CSTA_REQ_OND_CONSULTCALL ? 0x3000 : 0);
            ASSERT_EQ(cCstaCallContext::setOriginallyDialedOND(ctx.c_str(), "6001"), 0);
            const std::string xml =
                kind == CSTA_REQ_OND_CONSULTCALL
                    ? "<ConsultationCall xmlns=\"" + ED4 + "\"><consultedDevice>20-03 (9)</consultedDevice>" +
                          c.element + "</ConsultationCall>"
                    : "<SingleStepTransferCall xmlns=\"" + ED4 + "\"><transferredTo>2009</transferredTo>" + c.element +
                          "</SingleStepTransferCall>";
            std::unique_ptr<cElementBase> element;
            ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK)
                << xml;
            cCtigateEvent e;
            std::strcpy(e.m_cstaCtxId, ctx.c_str());
            e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
            e.m_pElement = element.get();
            e.m_activeDevice.deviceID.setDn("2001");
            const std::size_t mark = opLogSize();
            cCtigateUceRequest request(e, 1, kind);
            ASSERT_NE(request.request(), nullptr) << c.what;
            sApplicationData data;
            data.init();
            const bool carried = request.request()->getGUID(data);
            EXPECT_EQ(carried ? applicationText(data) : std::string(), c.carried) << c.what << " kind " << kind;
            if (!c.carried.empty())
            {
                EXPECT_EQ(data.m_present[0] + data.m_present[1] + data.m_present[2], 3) << c.what;
            }
            EXPECT_EQ(badUserDataReportsSince(mark), c.reported ? 1 : 0) << c.what << " kind " << kind;
            if (kind == CSTA_REQ_OND_CONSULTCALL)
            {
                // The consulted device without separators, the dialled
                // one-number device in place of the event's target.
                char remote[64] = {};
                char ond[64] = {};
                EXPECT_TRUE(request.request()->getRemoteDevice(remote, sizeof remote));
                EXPECT_TRUE(request.request()->getOnsDevice(ond, sizeof ond));
                EXPECT_STREQ(remote, "20039") << c.what;
                EXPECT_STREQ(ond, "6001") << c.what;
            }
            e.m_pElement = nullptr;
            cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
        }
    }
}

TEST_F(CtigateCallModel, AConsultationSetupCarriesTheApplicationsUserDataBounded)
{
    for (const auto& c : userDataCases())
    {
        for (const int32_t stored_type : {static_cast<int32_t>(EvCstaConsultRequest),
                                          static_cast<int32_t>(EvCstaMakeCallRequest)})
        {
            const std::string ctx = stored("2001", "", 0, stored_type);
            const std::string xml =
                stored_type == EvCstaConsultRequest
                    ? "<ConsultationCall xmlns=\"" + ED4 + "\"><consultedDevice>2003</consultedDevice>" + c.element +
                          "</ConsultationCall>"
                    : "<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>2001</callingDevice><calledDirectoryNumber>"
                      "2003</calledDirectoryNumber>" + c.element + "</MakeCall>";
            std::unique_ptr<cElementBase> element;
            ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, element), XML_OK)
                << xml;
            cCtigateEvent e;
            std::strcpy(e.m_cstaCtxId, ctx.c_str());
            e.m_sourceKind = CTIGATE_SOURCE_REQUEST;
            e.m_pElement = element.get();
            e.m_callingDevice.deviceID.setDn("2001");
            const std::size_t mark = opLogSize();
            cCtigateUceRequest request(e, 1, CSTA_REQ_MAKECALL);
            ASSERT_NE(request.setup(), nullptr) << c.what;
            const cUceSetup& s = *request.setup();
            // Only a consultation takes the user data to the consulted party.
            const std::string expected = stored_type == EvCstaConsultRequest ? c.carried : std::string();
            EXPECT_EQ(hasParam(s, UCE_MSGPARAM_EXT2_USER_DATA), !expected.empty()) << c.what;
            EXPECT_EQ(hasParam(s, UCE_MSGPARAM_EXT2_USER_DATA) ? applicationText(s.m_applicationData) : std::string(),
                      expected)
                << c.what;
            EXPECT_EQ(badUserDataReportsSince(mark), c.reported && stored_type == EvCstaConsultRequest ? 1 : 0)
                << c.what;
            e.m_pElement = nullptr;
            cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
        }
    }
}

TEST_F(CtigateCallModel, TheSetupRequestOfAMakeCall)
{
    const struct
    {
        const char* called;
        const char* media;
        int32_t addressType;
        const char* digitsOrUser;
        const char* host;
        uint32_t mediaType;
        bool imOnly;
    } cases[] = {
        {"20 02-(3)", "", 1, "20023", "", 1, false},
        {"sip:bob@example.org", "", 4, "bob", "example.org", 1, false},
        {"2002",
         "<mediaCallCharacteristics><mediaClass><message>true</message></mediaClass></mediaCallCharacteristics>", 1,
         "2002", "", 4, true},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = stored("2001");
        cCtigateEvent e;
        tsMessageWrapper w;
        const std::string xml = "<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>2001</callingDevice>"
                                "<calledDirectoryNumber>" + std::string(c.called) + "</calledDirectoryNumber>" +
                                c.media + "</MakeCall>";
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK);
        w.m_msgType = w.m_element->GetTagId();
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "0001");
        std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctx.c_str());
        ASSERT_EQ(e.initialize(w), CTIGATE_INIT_OK) << c.called;
        cCtigateUceRequest r(e, 1, CSTA_REQ_MAKECALL);
        ASSERT_NE(r.setup(), nullptr);
        const cUceSetup& s = *r.setup();
        EXPECT_EQ(s.m_messageId, UCE_MSGTYPE_SETUPREQUEST);
        EXPECT_EQ(s.m_svcInitRequest.m_startServiceId, 97);
        EXPECT_EQ(s.m_calledParty.m_addressType, c.addressType) << c.called;
        if (c.addressType == 4)
        {
            EXPECT_STREQ(s.m_calledParty.m_url.m_user, c.digitsOrUser);
            EXPECT_STREQ(s.m_calledParty.m_url.m_host, c.host);
        }
        else
            EXPECT_STREQ(s.m_calledParty.m_e164.m_digits, c.digitsOrUser);
        EXPECT_STREQ(s.m_callingParty.m_address.m_e164.m_digits, "2001");
        EXPECT_EQ(s.m_3pccMediaType, c.mediaType);
        EXPECT_EQ((s.m_3pccIndicator & 0x200u) != 0, c.imOnly);
        // The SIP side reads the IM-only bit only on a SETUP of this call
        // type (its own SETUPs use the bit for a negotiated SDP).
        EXPECT_EQ(s.m_3pccCallType, UCE_3PCC_CALL_TYPE_CSTA);
        EXPECT_NE(s.m_3pccIndicator & 0x800u, 0u);
        EXPECT_EQ(std::memcmp(s.m_sourceContext.contextName, ctx.data(), ctx.size()), 0);
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

TEST_F(CtigateCallModel, TheApplicationsJsonTravelsBoundedInTheSetup)
{
    const auto setupWith = [&](const std::string& json) {
        const std::string ctx = stored("2001");
        tsMessageWrapper w;
        const std::string xml = "<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>2001</callingDevice>"
                                "<calledDirectoryNumber>2002</calledDirectoryNumber><extensions><privateData>"
                                "<private xmlns:x=\"" + XMLData::NameSpaceStr(XMLNS_VENDOR) + "\"><x:json>" + json +
                                "</x:json></private></privateData></extensions></MakeCall>";
        sXmlLimits limits;
        limits.maxText = 20000;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), limits, w.m_element), XML_OK);
        w.m_msgType = w.m_element->GetTagId();
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "0001");
        std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctx.c_str());
        cCtigateEvent e;
        EXPECT_EQ(e.initialize(w), CTIGATE_INIT_OK);
        cCtigateUceRequest r(e, 1, CSTA_REQ_MAKECALL);
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        const bool carried = r.setup()->m_pduInfo.getPduItem(cUcePduInfo::PDU_JSON_OBJECT, &data, &length) == PDU_OK;
        return carried ? std::string(reinterpret_cast<const char*>(data)) : std::string("(none)");
    };
    EXPECT_EQ(setupWith("{\"a\":1}"), "{\"a\":1}");
    EXPECT_EQ(setupWith(std::string(CTIGATE_SETUP_JSON_MAX + 1, 'j')), "(none)");
}

TEST_F(CtigateCallModel, ServicesPermittedBitFormAndStates)
{
    EXPECT_EQ(ConvertSPParmListToInt({69}), 1 << 3);
    EXPECT_EQ(ConvertSPParmListToInt({62, 78}), 1 | (1 << 19));
    EXPECT_EQ(ConvertSPParmListToInt({61, 400}), 0);
    std::vector<unsigned> back;
    ConvertIntToSPParmList((1 << 3) | (1 << 7) | (1 << 25), back);
    EXPECT_EQ(back, (std::vector<unsigned>{69, 76}));
    const int hold = GetCSTATags().GetIdFromString("HoldCall");
    EXPECT_TRUE(CheckRequestInStoredServicesPermitted(static_cast<unsigned>(hold), 1 << 7));
    EXPECT_FALSE(CheckRequestInStoredServicesPermitted(static_cast<unsigned>(hold), 1 << 3));
    EXPECT_FALSE(CheckRequestInStoredServicesPermitted(1, 0xFFFFF));

    // A plain, established call's services by connection state (no static
    // feature data: the device filter leaves them; AssociateData and the
    // handovers are not for calls without a one-number device; the
    // situation rules remove only JoinCall, for a device without the
    // silent-monitoring agent service).
    const struct
    {
        int state;
        std::vector<unsigned> services;
    } cases[] = {
        {CSTA_NULL, {79}},
        {CSTA_INITIATED, {64, 69, 82}},
        {CSTA_ALERTING, {64, 69, 72, 82}},
        {CSTA_CONNECTED, {63, 69, 70, 71, 76, 79, 82, 86, 87, 578, 90, 65}},
        {CSTA_HOLD, {63, 69, 70, 82, 83, 86, 87, 578}},
        {CSTA_OFFERED, {62, 69, 72}},
        {10, {}},
    };
    for (const auto& c : cases)
    {
        cCstaCallContext ctx;
        std::strcpy(ctx.m_deviceDN, "2001");
        ctx.m_connectionState = c.state;
        ctx.m_flags = CCFLAG_ESTABLISHED | CCFLAG_CALLBACK_ALLOWED | 0x4000000;   // and ALLOW_TALK
        std::vector<unsigned> out;
        GetServicesPermitted(&ctx, out, "");
        EXPECT_EQ(out, c.services) << c.state;
    }
    // A message-only call may only be answered, cleared and deflected.
    cCstaCallContext im;
    std::strcpy(im.m_deviceDN, "2001");
    im.m_connectionState = CSTA_ALERTING;
    im.m_mediaType = 4;
    std::vector<unsigned> out;
    GetServicesPermitted(&im, out, "");
    EXPECT_EQ(out, (std::vector<unsigned>{64, 69, 72}));
    out.clear();
    GetServicesPermitted(nullptr, out, "");
    EXPECT_EQ(out, std::vector<unsigned>{79});
}

TEST_F(CtigateCallModel, ARequestTheStoredServicesDoNotPermitIsRefused)
{
    const struct
    {
        int32_t stored;
        int32_t flags2;
        const char* error; // "" : the request goes to the engine
    } cases[] = {
        {1 << 3, 0, "CSTAErrorCode/operation=requestIncompatibleWithConnection"},
        {1 << 3, 0x2000, "CSTAErrorCode/systemResourceAvailability=resourceBusy"},
        {(1 << 3) | (1 << 7), 0, ""},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = stored("2001");
        cCstaCallContext::setServicesPermitted(ctx.c_str(), c.stored);
        int32_t bits = c.flags2;
        cCstaCallContext::setCstaFlag(ctx.c_str(), bits, true);
        char callId[33];
        cCstaCallContext stored;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ctx.c_str(), stored), 0);
        cCstaCallContext::reportedCallIdBinToString(stored.m_reportedCallId, callId);
        const std::string xml = "<HoldCall xmlns=\"" + ED4 + "\"><callToBeHeld><callID>" + callId +
                                "</callID><deviceID>2001</deviceID></callToBeHeld></HoldCall>";
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK);
        w.m_msgType = w.m_element->GetTagId();
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "0009");
        std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctx.c_str());
        cCtigateEvent e;
        ASSERT_EQ(e.initialize(w), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaRequestHold(&e, nullptr), CTIGATE_RESULT_NO_CHANGE);
        if (c.error[0] == '\0')
        {
            const auto* r = dynamic_cast<const cCtigateUceRequest*>(e.outgoing());
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->kind(), CSTA_REQ_HOLDCALL);
            EXPECT_NE(r->request(), nullptr);
        }
        else
            EXPECT_EQ(attachedError(e), c.error);
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// A ConnectionCleared names the cause the engine gave, except that a
// connection the switching function ended reads as normally cleared.
TEST_F(CtigateCallModel, ConnectionClearedCauses)
{
    const struct
    {
        int cause;
        const char* shown;
    } cases[] = {{3, "normalClearing"}, {22, "normalClearing"}, {15, "busy"}, {21, "callNotAnswered"}};
    for (const auto& c : cases)
    {
        const std::string ctxId = stored("2001");
        // A connected call's connection-cleared event (one in Null is not
        // reported).
        cCstaCallContext::setConnectionState(ctxId.c_str(), CSTA_CONNECTED);
        cCtigateEvent e;
        e.m_eventId = EV_CSTA_CONNECTION_CLEARED;
        std::snprintf(e.m_cstaCtxId, sizeof e.m_cstaCtxId, "%s", ctxId.c_str());
        std::strcpy(e.m_reportingDevice.deviceID.m_dn, "2001");
        e.m_cause = c.cause;
        CstaHandleConnectionCleared(&e, nullptr);
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(out, nullptr) << c.cause;
        ASSERT_NE(out->element(), nullptr) << c.cause;
        std::string cause;
        EXPECT_TRUE(out->element()->GetData("cause", cause));
        EXPECT_EQ(cause, c.shown) << c.cause;
    }
}

namespace
{
// A context of the device in call n (its reported call id ends in n), with
// its line's key id and the call's parties.
std::string twoCallContext(const char* dn, int n, const char* keyId, const char* calling, const char* called,
                           int32_t flags = 0)
{
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, dn);
    std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "C7C7C7C7C7C7C7C7C7C7C7C7C7C7%04d", n);
    std::strcpy(c.m_keyId, keyId);
    std::strcpy(c.m_callingDeviceDN, calling);
    std::strcpy(c.m_calledDeviceDN, called);
    c.m_flags = flags | CCFLAG_ESTABLISHED;
    c.m_connectionState = CSTA_CONNECTED;
    char rcid[33];
    std::snprintf(rcid, sizeof rcid, "0123456789ABCDEF0123456789AB%04d", n);
    cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
    EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
    return c.m_cstaCtxId;
}

std::string callIdOf(int n)
{
    char rcid[33];
    std::snprintf(rcid, sizeof rcid, "0123456789ABCDEF0123456789AB%04d", n);
    return rcid;
}

std::string twoCalls(const char* request, int held, const char* heldKey, int active, const char* activeKey,
                     const char* dn = "2001")
{
    const auto device = [&](const char* key) {
        return std::string("<deviceID") + (key[0] != '\0' ? std::string(" keyId=\"") + key + "\"" : "") + ">" + dn +
               "</deviceID>";
    };
    return std::string("<") + request + " xmlns=\"" + ED4 + "\"><heldCall><callID>" + callIdOf(held) + "</callID>" +
           device(heldKey) + "</heldCall><activeCall><callID>" + callIdOf(active) + "</callID>" + device(activeKey) +
           "</activeCall></" + request + ">";
}

std::string contextName(const sCommonContextId& c)
{
    return std::string(reinterpret_cast<const char*>(c.contextName), 16);
}

// The engine context of call n as the event names it.
std::string engineContextOf(int n)
{
    char text[33];
    std::snprintf(text, sizeof text, "C7C7C7C7C7C7C7C7C7C7C7C7C7C7%04d", n);
    return std::string(reinterpret_cast<const char*>(cCtigateEvent::strToCtx(text)), 16);
}
} // namespace

TEST_F(CtigateCallModel, TwoCallRequestsFindBothCallsOnOneLine)
{
    const std::string held = twoCallContext("2001", 1, "K1", "2001", "2002");
    const std::string sameKey = twoCallContext("2001", 2, "K1", "2001", "2003");
    const std::string noKey = twoCallContext("2001", 3, "", "2004", "2001");
    const struct
    {
        int active;
        const char* heldKey;
        const char* activeKey;
        int result;
        std::string activeCtx;
    } cases[] = {
        {2, "K1", "", CTIGATE_INIT_OK, sameKey},      // the active line's key comes from its context
        {3, "K1", "", BAD_DN, ""},                    // another line
        {2, "", "K1", BAD_DN, ""},                    // the request's own keys differ
        {9, "", "", BAD_CONNECTION, ""},              // no such active call
    };
    for (const auto& c : cases)
    {
        cCtigateEvent e;
        EXPECT_EQ(request(e, twoCalls("AlternateCall", 1, c.heldKey, c.active, c.activeKey), held), c.result)
            << c.active << c.heldKey << c.activeKey;
        if (c.result != CTIGATE_INIT_OK)
            continue;
        EXPECT_EQ(e.m_eventId, EvCstaAlternateRequest);
        EXPECT_EQ(std::string(e.m_cstaHeldCtxId), held);
        EXPECT_EQ(std::string(e.m_cstaActiveCtxId), c.activeCtx);
        EXPECT_EQ(contextName(e.m_partnerContextId), engineContextOf(2)) << "the active call's engine context";
        EXPECT_EQ(e.m_partnerContextId.contextType, 55);
    }
    // Neither line keyed: the plain alternate of two calls.
    const std::string a = twoCallContext("2005", 11, "", "2005", "2006");
    twoCallContext("2005", 12, "", "2007", "2005");
    cCtigateEvent e;
    EXPECT_EQ(request(e, twoCalls("AlternateCall", 11, "", 12, "", "2005"), a), CTIGATE_INIT_OK);
}

TEST_F(CtigateCallModel, TransferAndConferenceDevices)
{
    // 2001 holds its call with 2002 and talks to 2003: the transfer joins
    // 2002 (D2) and 2003 (D3); the engine acts on the held call.
    const std::string held = twoCallContext("2001", 21, "", "2001", "2002");
    const std::string active = twoCallContext("2001", 22, "", "2003", "2001");
    cCtigateEvent t;
    ASSERT_EQ(request(t, twoCalls("TransferCall", 21, "", 22, ""), held), CTIGATE_INIT_OK);
    EXPECT_EQ(t.m_eventId, EvCstaTransferRequest);
    EXPECT_STREQ(t.m_D1.deviceID.m_dn, "2001");
    EXPECT_STREQ(t.m_D2.deviceID.m_dn, "2002");
    EXPECT_STREQ(t.m_D3.deviceID.m_dn, "2003");
    EXPECT_EQ(contextName(t.m_uceCallContextId), engineContextOf(21));
    EXPECT_EQ(contextName(t.m_partnerContextId), engineContextOf(22));

    // A conference request on the active call's own context, the active
    // call already in a large conference: the request moves to the held call.
    const std::string confHeld = twoCallContext("2011", 31, "", "2011", "2012");
    const std::string confActive = twoCallContext("2011", 32, "", "2011", "2013", CCFLAG_LCS_MEMBER);
    cCtigateEvent c;
    ASSERT_EQ(request(c, twoCalls("ConferenceCall", 31, "", 32, "", "2011"), confActive), CTIGATE_INIT_OK);
    EXPECT_EQ(c.m_eventId, EvCstaConferenceRequest);
    EXPECT_EQ(std::string(c.m_cstaCtxId), confHeld);
    EXPECT_STREQ(c.m_D1.deviceID.m_dn, "2011");
    EXPECT_EQ(contextName(c.m_uceCallContextId), engineContextOf(31));
    EXPECT_EQ(contextName(c.m_partnerContextId), engineContextOf(32));
    (void)active;
}

TEST_F(CtigateCallModel, SingleStepTransferTarget)
{
    const std::string active = twoCallContext("2001", 41, "", "2002", "2001");
    const auto sst = [&](const char* target) {
        return "<SingleStepTransferCall xmlns=\"" + ED4 + "\"><activeCall><callID>" + callIdOf(41) +
               "</callID><deviceID>2001</deviceID></activeCall>" + target + "</SingleStepTransferCall>";
    };
    cCtigateEvent e;
    ASSERT_EQ(request(e, sst("<transferredTo>(300) 4-5</transferredTo>"), active), CTIGATE_INIT_OK);
    EXPECT_EQ(e.m_eventId, EvCstaSingleStepTransferRequest);
    EXPECT_STREQ(e.m_newDestinationDevice.c_str(), "30045");
    EXPECT_STREQ(e.m_D1.deviceID.m_dn, "2001");
    EXPECT_STREQ(e.m_D2.deviceID.m_dn, "2002");
    EXPECT_STREQ(e.m_D3.deviceID.m_dn, "30045");
    EXPECT_EQ(std::string(e.m_cstaActiveCtxId), active);
    cCtigateEvent ond;
    ASSERT_EQ(request(ond, sst("<transferredTo ond=\"sip:3004@x\">3004</transferredTo>"), active), CTIGATE_INIT_OK);
    EXPECT_STREQ(ond.m_newDestinationDevice.c_str(), "3004");
    EXPECT_STREQ(ond.m_onsTargetDevice.c_str(), "sip:3004@x") << "the target one-number device of the transfer";
    EXPECT_STREQ(e.m_onsTargetDevice.c_str(), "");
}

// Each request names its one-number devices on its own device elements:
// the main device (the call's own device; a MakeCall's called number), the
// other call of a two-call request and the target (the consulted device,
// the new destination; a MakeCall's calling device, whose one-number
// device is the phone the call starts from).
TEST_F(CtigateCallModel, EachRequestTakesItsOneNumberDevicesFromItsOwnDeviceElements)
{
    const std::string held = twoCallContext("2001", 51, "", "2001", "2002");
    twoCallContext("2001", 52, "", "2003", "2001");
    const std::string call = "<callID>" + callIdOf(51) + "</callID>";
    const std::string other = "<callID>" + callIdOf(52) + "</callID>";
    const auto xml = [](const char* request, const std::string& body) {
        return std::string("<") + request + " xmlns=\"" + ED4 + "\">" + body + "</" + request + ">";
    };
    const struct
    {
        std::string request;
        bool onHeldCall;   // on the held call of the two-call contexts, else a call of its own
        const char* ond;
        const char* ond2;
        const char* target;
    } cases[] = {
        {xml("MakeCall", "<callingDevice ond=\"6001\">2001</callingDevice><calledDirectoryNumber>2002"
                         "</calledDirectoryNumber>"),
         false, "", "", "6001"},
        {xml("ConsultationCall", "<existingCall>" + call + "<deviceID ond=\"6001\">2001</deviceID></existingCall>"
                                 "<consultedDevice ond=\"6004\">2004</consultedDevice>"),
         true, "6001", "", "6004"},
        {xml("DeflectCall", "<callToBeDiverted>" + call + "<deviceID ond=\"6001\">2001</deviceID></callToBeDiverted>"
                            "<newDestination>2009</newDestination>"),
         true, "6001", "", ""},
        {xml("JoinCall", "<activeCall>" + call + "<deviceID ond=\"6002\">2002</deviceID></activeCall>"
                         "<joiningDevice ond=\"6001\">2001</joiningDevice>"),
         false, "6002", "", "6001"},
        {xml("CallBackNonCallRelated", "<originatingDevice ond=\"6001\">2001</originatingDevice>"
                                       "<targetDevice ond=\"6003\">2003</targetDevice>"),
         false, "6001", "", "6003"},
        {xml("TransferCall", "<heldCall>" + call + "<deviceID ond=\"6001\">2001</deviceID></heldCall><activeCall>" +
                                 other + "<deviceID ond=\"6011\">2001</deviceID></activeCall>"),
         true, "6001", "6011", ""},
        {xml("AnswerCall", "<callToBeAnswered>" + call + "<deviceID ond=\"6001\">2001</deviceID></callToBeAnswered>"),
         true, "6001", "", ""},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = c.onHeldCall ? held : stored("2001");
        cCtigateEvent e;
        ASSERT_EQ(request(e, c.request, ctx), CTIGATE_INIT_OK) << c.request;
        EXPECT_STREQ(e.m_onsDevice.c_str(), c.ond) << c.request;
        EXPECT_STREQ(e.m_onsDevice2.c_str(), c.ond2) << c.request;
        EXPECT_STREQ(e.m_onsTargetDevice.c_str(), c.target) << c.request;
        cCstaCallContext::setInvokeID(held.c_str(), "");
    }
}

// The key id on a request's own device names the keyset line the request
// acts for: the active device carries it, whatever the request.
TEST_F(CtigateCallModel, TheKeyIdOfARequestsOwnDeviceIsTheLineOfItsActiveDevice)
{
    const std::string held = twoCallContext("2001", 61, "K1", "2001", "2002");
    twoCallContext("2001", 62, "K1", "2003", "2001");
    const std::string call = "<callID>" + callIdOf(61) + "</callID><deviceID keyId=\"K1\">2001</deviceID>";
    const auto xml = [](const char* request, const std::string& body) {
        return std::string("<") + request + " xmlns=\"" + ED4 + "\">" + body + "</" + request + ">";
    };
    const std::string cases[] = {
        xml("AnswerCall", "<callToBeAnswered>" + call + "</callToBeAnswered>"),
        xml("DeflectCall", "<callToBeDiverted>" + call + "</callToBeDiverted><newDestination>2009</newDestination>"),
        xml("ConsultationCall", "<existingCall>" + call + "</existingCall><consultedDevice>2004</consultedDevice>"),
        xml("AssociateData", "<existingCall>" + call + "</existingCall>"),
        xml("ChangeConnectionInformation", "<connection>" + call + "</connection><requestedMediaTypes>voice"
                                           "</requestedMediaTypes>"),
        twoCalls("AlternateCall", 61, "K1", 62, ""),
        twoCalls("ReconnectCall", 61, "K1", 62, ""),
    };
    for (const std::string& c : cases)
    {
        cCtigateEvent e;
        ASSERT_EQ(request(e, c, held), CTIGATE_INIT_OK) << c;
        EXPECT_EQ(e.m_activeDevice.m_isCstaUID, 0) << c;
        EXPECT_STREQ(e.m_activeDevice.uKeyOrUID.primeDn, "K1") << c;
        cCstaCallContext::setInvokeID(held.c_str(), "");
    }
}

namespace
{
// Set-ups of call-starting requests over a node database: the keyset's
// prime line and the one-number target's address type.
class CtigateSetupRoles : public cCtigateStoreFixture
{
protected:
    CtigateSetupRoles() : cCtigateStoreFixture("ctigate_setuproles", 15, true) {}

    void SetUp() override
    {
        cCtigateStoreFixture::SetUp();
        for (const auto& [index, dn] : {std::pair<int, const char*>{1, "2001"}, {3, "4100"}})
            ASSERT_EQ(RSS::rssSeedSubscriber(index, dn), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{3, 1, 0}), RSS::RSS_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData("6001", SDAL::SDAL_SVC_OND_ONS_NUMBER, "2001"), SDAL::SDAL_OK);
    }

    static std::unique_ptr<cCtigateUceRequest> setup(const char* calling, int32_t storedType, int32_t kind,
                                                     const char* target = "", const char* key = "")
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, calling);
        c.m_cstaRequestType = storedType;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, c.m_cstaCtxId);
        e.m_callingDevice.deviceID.setDn(calling);
        if (*key != '\0')
        {
            e.m_callingDevice.m_isCstaUID = 0;
            std::strcpy(e.m_callingDevice.uKeyOrUID.primeDn, key);
        }
        e.m_onsTargetDevice = VString{std::string_view(target)};
        auto r = std::make_unique<cCtigateUceRequest>(e, 1, kind);
        cCstaCallContext::delCstaCallContextFromSharedMemory(c.m_cstaCtxId);
        return r;
    }

    static std::string primeOf(const cUceSetup& s)
    {
        return hasParam(s, UCE_MSGPARAM_EXT1_SUBSCRIBER_DN) ? std::string(s.m_subscriberDn.getDn()) : "(none)";
    }
};
} // namespace

TEST_F(CtigateSetupRoles, AKeysetStartsItsCallOnItsPrimeLine)
{
    const struct
    {
        const char* what;
        const char* calling;
        int32_t storedType;
        int32_t kind;
        const char* target;
        const char* key;
        const char* prime;
    } cases[] = {
        {"a keyset's MakeCall", "4100", EvCstaMakeCallRequest, CSTA_REQ_MAKECALL, "", "", "4100"},
        {"a plain line's MakeCall", "2001", EvCstaMakeCallRequest, CSTA_REQ_MAKECALL, "", "", "(none)"},
        {"a keyset's MakeCall to a one-number target", "4100", EvCstaMakeCallRequest, CSTA_REQ_MAKECALL, "6002", "",
         "(none)"},
        {"a keyset's call-back on a named line", "4100", EvCstaCallBackNonCallRelatedRequest,
         CSTA_REQ_CALLBACKNONCALLRELATED, "", "4101", "4101"},
        {"a keyset's call-back without a line", "4100", EvCstaCallBackNonCallRelatedRequest,
         CSTA_REQ_CALLBACKNONCALLRELATED, "", "", "(none)"},
    };
    for (const auto& c : cases)
    {
        const auto r = setup(c.calling, c.storedType, c.kind, c.target, c.key);
        ASSERT_NE(r->setup(), nullptr) << c.what;
        EXPECT_EQ(primeOf(*r->setup()), c.prime) << c.what;
    }
}

// As the main loop keeps the subscriber's flags: a keyset's MakeCall keeps
// its prime line within a message, and a changed keyset profile or a new
// subscriber shows from the next message on.
TEST_F(CtigateSetupRoles, APrimeLineFollowsTheKeptSubscriberFlags)
{
    auto& cache = CstaCacheSubscriberFlags::get_instance();
    cache.enable(true);
    const auto prime = [](const char* calling) {
        const auto r = setup(calling, EvCstaMakeCallRequest, CSTA_REQ_MAKECALL);
        return r->setup() != nullptr ? primeOf(*r->setup()) : std::string("(no setup)");
    };
    EXPECT_EQ(prime("4100"), "4100");
    EXPECT_EQ(prime("2001"), "(none)");
    EXPECT_EQ(prime("4200"), "(none)") << "no subscriber";
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{1, 1, 0}), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriber(4, "4200"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{4, 1, 0}), RSS::RSS_OK);
    EXPECT_EQ(prime("2001"), "(none)") << "within a message the first answer stands";
    EXPECT_EQ(prime("4200"), "(none)");
    cache.reset();
    EXPECT_EQ(prime("2001"), "2001") << "the next message sees the new profile";
    EXPECT_EQ(prime("4200"), "4200") << "and the new subscriber";
    EXPECT_EQ(prime("4100"), "4100");
    cache.enable(false);
}

TEST_F(CtigateSetupRoles, AMobileClientsOneNumberTargetIsAHomeDn)
{
    for (const auto& [target, type] : {std::pair<const char*, int32_t>{"6001", 1}, {"6002", 0}})
    {
        const auto r = setup("2001", EvCstaMakeCallRequest, CSTA_REQ_MAKECALL, target);
        ASSERT_NE(r->setup(), nullptr);
        EXPECT_STREQ(r->setup()->m_newDestination.m_e164.m_digits, target);
        EXPECT_EQ(r->setup()->m_newDestination.m_e164.m_addressType, type) << target;
    }
}

// A make call the engine refuses as busy for a one-number device that no
// call uses shows a hung entry of the one-number table: the entry is
// cleaned (and reported to the operator log) and the make call runs again
// on its context, tied to no call of the engine, with the originally dialled
// one-number device; the application gets no error. When a call uses the
// device the refusal is answered and the context goes.
// The engine no longer knows the call of an audited context: the context
// goes, and the operator log names it with the engine that held the call
// ("unknown" for a context no longer stored). A known call only resumes.
TEST_F(CtigateCallModel, AnAuditFindingTheCallGoneIsReportedToTheOperator)
{
    const struct
    {
        const char* what;
        int32_t result;
        bool storedBefore;
        const char* alias;  // in the report; null: no report
    } cases[] = {
        {"call gone", 1, true, "uceAlias(engine7)"},
        {"context gone too", 1, false, "uceAlias(unknown)"},
        {"call known", 0, true, nullptr},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = stored("2001");
        cCstaCallContext::setUceAlias(ctx.c_str(), "engine7");
        cCstaResponse r;
        r.setRequest(CSTA_REQ_AREUTHERE);
        r.setResult(c.result);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, ctx), CTIGATE_INIT_OK) << c.what;
        if (!c.storedBefore)
            cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
        const std::size_t mark = opLogSize();
        EXPECT_EQ(CstaHandleCstaResponse(&e, nullptr), CTIGATE_RESULT_NO_CHANGE) << c.what;
        std::ifstream in(OpLogFilePath());
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string added = all.size() > mark ? all.substr(mark) : std::string();
        const std::size_t at = added.find("CSTA Audit cleaned context ctxId(" + ctx + ") for DN(2001)");
        cCstaCallContext left;
        const bool kept = cCstaCallContext::getCstaCallContextFromSharedMemory(ctx.c_str(), left) == 0;
        if (c.alias == nullptr)
        {
            EXPECT_EQ(at, std::string::npos) << c.what << ": " << added;
            EXPECT_TRUE(kept) << c.what;
            cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.what << ": " << added;
        EXPECT_NE(added.find("evt=0x60013 "), std::string::npos) << c.what << ": " << added;
        EXPECT_NE(added.find(c.alias, at), std::string::npos) << c.what << ": " << added;
        EXPECT_FALSE(kept) << c.what;
    }
}

// The two audit texts go to the audit's message trace when its flag is on
// and are a warning otherwise; the handlers trace their entry and exit; an
// answer accepted for an alternate says so.
TEST_F(CtigateCallModel, TheResponseHandlersTracesFollowTheAuditFlag)
{
    // The lines of the trace that hold the text, without the ones at ERR.
    const auto linesWith = [](const std::string& trace, const std::string& text) {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while ((at = trace.find(text, at)) != std::string::npos)
        {
            const std::size_t begin = trace.rfind('\n', at) == std::string::npos ? 0 : trace.rfind('\n', at) + 1;
            const std::size_t end = trace.find('\n', at);
            const std::string line = trace.substr(begin, end - begin);
            if (line.find("[ERR]") == std::string::npos)
                lines.push_back(line);
            at = end;
        }
        return lines;
    };
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctiresponsetrace", CSTA_TRC_ERR | CSTA_TRC_WRN | CSTA_TRC_INF | CSTA_TRC_FCT));
    for (const bool audit : {false, true})
    {
        SCOPED_TRACE(audit ? "audit flag on" : "audit flag off");
        ASSERT_TRUE(cCtigateTraceFile::extra(audit ? CSTA_TRX_AUDIT : 0));
        trace.mark();
        const std::string gone = stored("2001");
        cCstaResponse r;
        r.setRequest(CSTA_REQ_AREUTHERE);
        r.setResult(1);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, gone), CTIGATE_INIT_OK);
        CstaHandleCstaResponse(&e, nullptr);
        OpRttXtraMask = 0;  // as the main loop does after each message

        const std::string hung = stored("2001", "0078", CCFLAG_NOTRECEIVED_RESP, EvCstaDivertRequest);
        cCstaResponse d;
        d.setRequest(CSTA_REQ_DEFLECT);
        d.setResult(9);
        d.setOnsDevice("6002");
        cCtigateEvent f;
        ASSERT_EQ(engineMessage(f, d, UCE_MSGTYPE_CSTA_RESPONSE, hung), CTIGATE_INIT_OK);
        CstaHandleCstaResponse(&f, nullptr);
        cCstaCallContext::delCstaCallContextFromSharedMemory(hung.c_str());

        const std::string text = trace.since();
        // A negative AreUThere answer is traced with the audit flag whatever
        // the flag says (the event is read so); the hung entry follows it.
        const struct
        {
            std::string what;
            bool messageTrace;
        } texts[] = {
            {"CSTA Audit cleaned context ctxId(" + gone + ")", true},
            {"CstaHandleCstaResponse: CSTA Audit cleaned SSAL ONS entry for OND(6002) because of CSTA request ", audit},
        };
        for (const auto& t : texts)
        {
            const std::vector<std::string> lines = linesWith(text, t.what);
            ASSERT_EQ(lines.size(), 1u) << t.what << "\n" << text;
            EXPECT_EQ(lines[0].find("CTIGATE [WRN] ") == std::string::npos, t.messageTrace) << lines[0];
            EXPECT_NE(lines[0].find("CtigateResponseHandler.cpp:"), std::string::npos) << lines[0];
        }
        for (const char* fct : {": ==>> ENTERING(", ": <<== EXITING("})
        {
            EXPECT_NE(text.find(std::string(fct) + "0"), std::string::npos) << text;
            std::size_t handler = 0, timeout = 0;
            for (std::size_t at = text.find(fct); at != std::string::npos; at = text.find(fct, at + 1))
            {
                const std::size_t name = text.find("): ", at) + 3;
                handler += text.compare(name, 23, "CstaHandleCstaResponse\n") == 0 ? 1 : 0;
                timeout += text.compare(name, 26, "UCERequestTimeoutCallback\n") == 0 ? 1 : 0;
            }
            EXPECT_EQ(handler, 2u) << fct << "\n" << text;
            EXPECT_EQ(timeout, 1u) << fct << " (the negative AreUThere forces the context out)\n" << text;
        }
    }
    cCtigateTraceFile::quiet();

    ASSERT_TRUE(trace.start("ctiresponsetrace", CSTA_TRC_ERR | CSTA_TRC_INF));
    for (const bool alternate : {true, false})
    {
        trace.mark();
        const std::string ctx = stored("2001", "0079", CCFLAG_NOTRECEIVED_RESP,
                                       alternate ? EvCstaAlternateRequest : EvCstaAnswerCallRequest);
        cCstaResponse r;
        r.setRequest(CSTA_REQ_ANSWERCALL);
        r.setResult(0);
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, ctx), CTIGATE_INIT_OK);
        CstaHandleCstaResponse(&e, nullptr);
        const std::string text = trace.since();
        EXPECT_EQ(text.find("] CSTA_ANSWERCALLRESPONSE to Alternate accepted, callSide: (") != std::string::npos,
                  alternate)
            << text;
        EXPECT_EQ(text.find("] CSTA_ANSWERCALLRESPONSE accepted, callSide: (") != std::string::npos, !alternate)
            << text;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
    cCtigateTraceFile::quiet();
}

TEST_F(CtigateCallModel, AMakeCallRefusedForAHungOneNumberDeviceRunsAgain)
{
    std::vector<std::string> issued;
    // The context as the make call finds it when it runs again.
    std::string ctx;
    cCstaCallContext atRetry;
    SetCtigateInternalRequestSink([&](const std::string& xml) {
        issued.push_back(xml);
        EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ctx.c_str(), atRetry), 0);
    });
    for (const bool used : {false, true})
    {
        issued.clear();
        ctx = stored("2001", "0077", CCFLAG_NOTRECEIVED_RESP, EvCstaMakeCallRequest);
        cCstaCallContext::setOriginallyDialedOND(ctx.c_str(), "6001");
        cCstaCallContext::setCalledDeviceDN(ctx.c_str(), "2002");
        std::string user;
        if (used)
        {
            user = stored("2003");
            cCstaCallContext::setOnsDevice(user.c_str(), "6001");
        }
        cCstaResponse r;
        r.setRequest(CSTA_REQ_MAKECALL);
        r.setResult(9);
        r.setOnsDevice("6001");
        cCtigateEvent e;
        ASSERT_EQ(engineMessage(e, r, UCE_MSGTYPE_CSTA_RESPONSE, ctx), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleCstaResponse(&e, nullptr), CTIGATE_RESULT_NO_CHANGE);
        cCstaCallContext left;
        if (used)
        {
            EXPECT_EQ(attachedError(e), "CSTAErrorCode/systemResourceAvailability=resourceBusy");
            EXPECT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(ctx.c_str(), left), 0);
            EXPECT_TRUE(issued.empty());
            cCstaCallContext::delCstaCallContextFromSharedMemory(user.c_str());
            continue;
        }
        EXPECT_EQ(e.outgoing(), nullptr);
        ASSERT_EQ(issued.size(), 1u);
        EXPECT_STREQ(atRetry.m_uceCallContextId, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        EXPECT_STREQ(atRetry.m_invokeID, "");
        std::unique_ptr<cElementBase> again;
        ASSERT_EQ(cElementBase::Parse(issued[0].data(), issued[0].size(), GetCSTATags(), sXmlLimits{}, again), XML_OK)
            << issued[0];
        EXPECT_STREQ(again->GetName(), "MakeCall");
        const pugi::xml_node calling = again->GetNode("callingDevice");
        EXPECT_STREQ(calling.text().get(), "2001") << issued[0];
        EXPECT_STREQ(calling.attribute("ond").value(), "6001") << issued[0];
        std::string called;
        EXPECT_TRUE(again->GetData("calledDirectoryNumber", called));
        EXPECT_EQ(called, "2002");
        std::ifstream log(OpLogFilePath());
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("CSTA Audit cleaned hung SSAL ONS entry for OND(6001)"), std::string::npos) << text;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
    SetCtigateInternalRequestSink(nullptr);
}
