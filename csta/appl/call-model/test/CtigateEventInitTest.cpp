// Filling an internal event from a stage wrapper (binding to the call
// context, call-id checks) and the end of a request in its context.
#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaContainers.h"
#include "CstaMarshalled.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CtigateEvent.h"
#include "CstaUtils.h"
#include "CstaXml.h"
#include "DalDb.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class CtigateEventInit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        const std::string dir = vyttest::makeTempDirForProcess("ctigate_eventinit");
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(12);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
    }
    void TearDown() override
    {
        SetCstaReplicationSink(nullptr);
        cCstaCallContext::detachStore();
    }

    // A stored context of the device; its id.
    static std::string stored(const char* dn, const char* uceCtx, const char* invokeId = "", int32_t flags = 0,
                              int32_t requestType = 0)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::strcpy(c.m_uceCallContextId, uceCtx);
        std::strcpy(c.m_invokeID, invokeId);
        c.m_flags = flags | CCFLAG_ESTABLISHED;
        c.m_cstaRequestType = requestType;
        cCstaCallContext::reportedCallIdStringToBin("00112233445566778899AABBCCDDEEFF", c.m_reportedCallId);
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        return c.m_cstaCtxId;
    }

    static int tag(const char* name) { return GetCSTATags().GetIdFromString(name); }

    static int initialize(cCtigateEvent& e, int kind, const std::string& ctxId, const VArray* flat = nullptr)
    {
        tsMessageWrapper w;
        w.m_msgType = kind;
        std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctxId.c_str());
        if (flat != nullptr)
        {
            w.m_payload = flat->GetBaseAddr();
            w.m_payloadLength = static_cast<int32_t>(flat->UsedBufferSize());
        }
        return e.initialize(w);
    }
};
} // namespace

TEST_F(CtigateEventInit, RequestsWithoutAContextAreBadDevicesOrBadCallIds)
{
    const struct
    {
        const char* request;
        int result;
    } cases[] = {
        {"MakeCall", BAD_DN},           {"GroupPickupCall", BAD_DN}, {"JoinCall", BAD_DN},
        {"CallBackNonCallRelated", BAD_DN}, {"HoldCall", BAD_CALLID}, {"ClearConnection", BAD_CALLID},
        {"AnswerCall", BAD_CALLID},
    };
    for (const auto& c : cases)
    {
        ASSERT_GT(tag(c.request), 0) << c.request;
        cCtigateEvent e;
        EXPECT_EQ(initialize(e, tag(c.request), "NOSUCHCONTEXT"), c.result) << c.request;
        EXPECT_STREQ(e.m_cstaCtxId, "NOSUCHCONTEXT");
        EXPECT_STREQ(e.m_cstaActiveCtxId, "NOSUCHCONTEXT");
        EXPECT_EQ(e.m_cstaReportedCallId[0], '\0');
    }
}

TEST_F(CtigateEventInit, ClearConnectionNeedsAContextOfAnActualCall)
{
    const struct
    {
        const char* uceCtx;
        bool passes;
    } cases[] = {
        {"F0000000000000000000000000000001", true},
        {"0F000000000000000000000000000001", true},
        {"12000000000000000000000000000001", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        const std::string id = stored("2001", c.uceCtx);
        cCtigateEvent e;
        const int result = initialize(e, tag("ClearConnection"), id);
        if (c.passes)
            EXPECT_NE(result, BAD_CALLID) << c.uceCtx;
        else
            EXPECT_EQ(result, BAD_CALLID) << c.uceCtx;
        // The context's reported call id is the event's.
        EXPECT_STREQ(e.m_cstaReportedCallId, "00112233445566778899AABBCCDDEEFF");
    }
}

// A ClearConnection from another device than the context's is a bad device,
// unless the context is a large-conference member and the requesting device
// has no CSTA service: its service record missing or the service denied (an
// inactive service is a CSTA service).
TEST_F(CtigateEventInit, AConferenceMemberIsClearedOnlyByADeviceWithoutCstaService)
{
    const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    const struct
    {
        const char* dn;
        const char* record; // null: none stored
        int32_t flags;
        bool passes;
    } cases[] = {
        {"2002", "1,0,0", CCFLAG_LCS_MEMBER, false},
        {"2002", "0,0,0", CCFLAG_LCS_MEMBER, false},
        {"2002", "3,0,0", CCFLAG_LCS_MEMBER, false},
        {"2002", "2,0,0", CCFLAG_LCS_MEMBER, true},
        {"2099", nullptr, CCFLAG_LCS_MEMBER, true},
        {"2099", nullptr, 0, false},
    };
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 1, CSTA_SVC_CSTA), 0);
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.dn) + "/" + (c.record != nullptr ? c.record : "-");
        if (c.record != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.dn, CSTA_SVC_CSTA, c.record), 0);
        }
        const std::string id = stored("2001", "F0000000000000000000000000000001", "", c.flags);
        const std::string xml = "<ClearConnection xmlns=\"" + ed4 +
                                "\"><connectionToBeCleared><callID>00112233445566778899AABBCCDDEEFF</callID><deviceID>" +
                                c.dn + "</deviceID></connectionToBeCleared></ClearConnection>";
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK) << xml;
        w.m_msgType = tag("ClearConnection");
        std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", id.c_str());
        cCtigateEvent e;
        const int result = e.initialize(w);
        EXPECT_EQ(result == BAD_DN, !c.passes) << what << ": " << result;
        if (c.passes)
        {
            EXPECT_EQ(result, CTIGATE_INIT_OK) << what;
        }
        e.m_pElement = nullptr;
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

TEST_F(CtigateEventInit, EngineMessages)
{
    // A response for no known context is not processed.
    cCstaResponse response;
    response.setRequestId(7);
    VArray flatResponse;
    response.Flatten(flatResponse);
    cCtigateEvent r;
    EXPECT_EQ(initialize(r, UCE_MSGTYPE_CSTA_RESPONSE, "NOSUCHCONTEXT", &flatResponse), CTIGATE_INIT_UNKNOWN_RESPONSE);
    EXPECT_NE(r.m_pUceMessage, nullptr);

    // An event without a context takes the event's reported call id.
    cCstaEventElement event;
    sReportedCallId callId{};
    callId.m_callId[0] = 0xAB;
    callId.m_callId[15] = 0x01;
    event.setReportedCallId(callId);
    VArray flatEvent;
    event.Flatten(flatEvent);
    cCtigateEvent ev;
    initialize(ev, UCE_MSGTYPE_CSTA_EVENT, "NOSUCHCONTEXT", &flatEvent);
    EXPECT_STREQ(ev.m_cstaReportedCallId, "AB000000000000000000000000000001");

    // Bytes that do not read as an engine message.
    const unsigned char junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    tsMessageWrapper w;
    w.m_msgType = UCE_MSGTYPE_CSTA_EVENT;
    w.m_payload = junk;
    w.m_payloadLength = sizeof junk;
    cCtigateEvent bad;
    EXPECT_EQ(bad.initialize(w), CTIGATE_INIT_INVALID_EVENT);
    EXPECT_EQ(bad.m_pUceMessage, nullptr);
}

TEST_F(CtigateEventInit, ARequestEndsOnlyWhenItsResponseAndEventHaveArrived)
{
    const std::string waiting = stored("2001", "F1", "12", CCFLAG_NOTRECEIVED_EVENT, EvCstaMakeCallRequest);
    const std::string sameInvoke = stored("2001", "F2", "12");
    const std::string otherInvoke = stored("2001", "F3", "13");

    // Still waiting for its event: nothing changes.
    cCtigateEvent::clearServiceRequest(waiting.c_str(), false);
    char invoke[5] = {};
    ASSERT_EQ(cCstaCallContext::getInvokeID(waiting.c_str(), invoke), 0);
    EXPECT_STREQ(invoke, "12");

    // Forced: the flags go, and the invoke id here and on the device's other
    // context with the same one.
    cCtigateEvent::clearServiceRequest(waiting.c_str(), true);
    int32_t flags = -1;
    ASSERT_EQ(cCstaCallContext::getCstaFlag(waiting.c_str(), flags), 0);
    EXPECT_EQ(flags & (CCFLAG_NOTRECEIVED_RESP | CCFLAG_NOTRECEIVED_EVENT), 0);
    ASSERT_EQ(cCstaCallContext::getInvokeID(waiting.c_str(), invoke), 0);
    EXPECT_STREQ(invoke, "");
    ASSERT_EQ(cCstaCallContext::getInvokeID(sameInvoke.c_str(), invoke), 0);
    EXPECT_STREQ(invoke, "");
    ASSERT_EQ(cCstaCallContext::getInvokeID(otherInvoke.c_str(), invoke), 0);
    EXPECT_STREQ(invoke, "13");

    // Unknown contexts are left alone.
    cCtigateEvent::clearServiceRequest("NOSUCHCONTEXT", true);
    cCtigateEvent::clearServiceRequest(nullptr, true);
}

TEST_F(CtigateEventInit, AJoinCallLeavesTheOtherContextsInvokeId)
{
    const std::string join = stored("2002", "F1", "21", 0, EvCstaJoinCallRequest);
    const std::string other = stored("2002", "F2", "21");
    cCtigateEvent::clearServiceRequest(join.c_str(), false);
    char invoke[5] = {};
    ASSERT_EQ(cCstaCallContext::getInvokeID(join.c_str(), invoke), 0);
    EXPECT_STREQ(invoke, "");
    ASSERT_EQ(cCstaCallContext::getInvokeID(other.c_str(), invoke), 0);
    EXPECT_STREQ(invoke, "21");
}
