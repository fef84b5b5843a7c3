// The set-up request of a call-starting request tells the engine's CSTA
// service which request started the call (join, call-back) and carries the
// application's call-back identity.
#include "CstaCallContext.h"
#include "CstaUceRequest.h"
#include "CtigateEvent.h"
#include "CtigateStoreFixture.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace
{
// Checks what a call-starting request writes into its set-up message. Each case stores a context
// for device 2001, builds an event that points to it by id, and lets the request constructor
// derive the set-up from the two. The tests then compare the parameter marks of that set-up with
// the fields that belong to them. The join test also keeps a second context, for the monitored
// device 2002, in the same shared store, so its request can find that call's engine context.
class CtigateSetupMarks : public cCtigateStoreFixture
{
protected:
    CtigateSetupMarks() : cCtigateStoreFixture("ctigate_setupmarks", 16, true) {}

    // The set-up of a request of `kind` from 2001 to 2002 whose context
    // stored `storedType`; `fill` adds to the request's event.
    static std::unique_ptr<cCtigateUceRequest> setup(int32_t storedType, int32_t kind,
                                                     const std::function<void(cCtigateEvent&)>& fill)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, "2001");
        c.m_cstaRequestType = storedType;
        // The put comes before the event is filled because the event takes the context id from
        // this object. Both 0 and -7 count as stored. EXPECT is used since a gtest ASSERT cannot
        // return from a function with a return value.
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, c.m_cstaCtxId);
        e.m_callingDevice.deviceID.setDn("2001");
        e.m_calledDevice.deviceID.setDn("2002");
        // Runs after the default numbers are set and before the request is built, so a caller can
        // replace the called device and still have the change reach the set-up.
        fill(e);
        auto r = std::make_unique<cCtigateUceRequest>(e, 1, kind);
        // The context is dropped once the constructor has run, so the set-up handed back must
        // already hold all that the tests read, and the next case starts without a leftover
        // context of 2001.
        cCstaCallContext::delCstaCallContextFromSharedMemory(c.m_cstaCtxId);
        return r;
    }
    static std::unique_ptr<cCtigateUceRequest> setup(int32_t storedType, int32_t kind, const char* callbackId,
                                                     const char* callbackName)
    {
        return setup(storedType, kind, [&](cCtigateEvent& e) {
            std::strcpy(e.m_appCallbackID, callbackId);
            std::strcpy(e.m_appCallbackName, callbackName);
        });
    }
};
} // namespace

TEST_F(CtigateSetupMarks, TheRequestKindAndTheCallBackIdentityTravelInTheSetup)
{
    // Must outlive the table, which keeps only a pointer to its characters for the request side.
    const std::string longName(60, 'n');
    const struct
    {
        // The stored type and the request kind change together in each row. A name without an id
        // is expected to vanish, leaving "(none)" and an empty name, while an id without a name
        // still travels.
        const char* what;
        int32_t storedType;
        int32_t kind;
        const char* callbackId;
        const char* callbackName;
        bool join;
        bool callBack;
        const char* id;    // expected public DN, "(none)" when not present
        std::string name;  // expected call-back name
    } cases[] = {
        {"a MakeCall", EvCstaMakeCallRequest, CSTA_REQ_MAKECALL, "", "", false, false, "(none)", ""},
        {"a MakeCall with a call-back identity", EvCstaMakeCallRequest, CSTA_REQ_MAKECALL, "2009", "Reception desk",
         false, false, "2009", "Reception desk"},
        {"a MakeCall with a 60-character name", EvCstaMakeCallRequest, CSTA_REQ_MAKECALL, "2009", longName.c_str(),
         false, false, "2009", longName},
        {"a name without a call-back id", EvCstaMakeCallRequest, CSTA_REQ_MAKECALL, "", "Reception desk", false, false,
         "(none)", ""},
        {"a call-back id without a name", EvCstaMakeCallRequest, CSTA_REQ_MAKECALL, "2009", "", false, false, "2009", ""},
        {"a JoinCall", EvCstaJoinCallRequest, CSTA_REQ_JOINCALL, "", "", true, false, "(none)", ""},
        {"a CallBackNonCallRelated", EvCstaCallBackNonCallRelatedRequest, CSTA_REQ_CALLBACKNONCALLRELATED, "", "",
         false, true, "(none)", ""},
        {"a GroupPickupCall", EvCstaGroupPickupCallRequest, CSTA_REQ_GROUPPICKUP, "", "", false, false, "(none)",
         ""},
    };
    for (const auto& c : cases)
    {
        const auto r = setup(c.storedType, c.kind, c.callbackId, c.callbackName);
        ASSERT_NE(r->setup(), nullptr) << c.what;
        // Refers into the request, so the request has to stay alive until the row's last check.
        const cUceSetup& s = *r->setup();
        EXPECT_EQ((s.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_3PCC_ELEMENT) != 0, c.join) << c.what;
        EXPECT_EQ((s.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_CALL_BACK) != 0, c.callBack) << c.what;
        // The number is read only when its presence mark is set; otherwise "(none)" stands in,
        // which keeps an absent number apart from a present but empty one.
        EXPECT_EQ(hasParam(s, UCE_MSGPARAM_CHARGE_NUMBER) ? std::string(s.m_publicDn.getDn()) : "(none)", c.id)
            << c.what;
        // The length is bounded by the field, so a name filling it without a terminator cannot
        // make the check read past its end; the last byte is tested separately.
        EXPECT_EQ(std::string(s.m_appCallbackName, strnlen(s.m_appCallbackName, sizeof s.m_appCallbackName)), c.name)
            << c.what;
        EXPECT_EQ(s.m_appCallbackName[sizeof s.m_appCallbackName - 1], '\0') << c.what;
    }
}

// A JoinCall's set-up names the monitored call twice: its reported call id
// as a context of its own (the engine's CSTA service reports a barge-in
// under it) and its engine context and alias; the reported call id goes
// along even when no context of the monitored device is found.
TEST_F(CtigateSetupMarks, AJoinCallCarriesTheMonitoredCallsReportedIdAndEngineContext)
{
    // The 32 hex digits make 16 bytes, the length compared below: "0A1B..." becomes 0x0A, 0x1B and
    // so on.
    const char* kReported = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
    const char* kEngine = "11223344556677889900AABBCCDDEEFF";
    // Stays stored through both cases, since the helper deletes only the context it made itself.
    cCstaCallContext monitoredCall;
    std::strcpy(monitoredCall.m_deviceDN, "2002");
    std::strcpy(monitoredCall.m_uceCallContextId, kEngine);
    std::strcpy(monitoredCall.m_uceAlias, "uce7");
    cCstaCallContext::reportedCallIdStringToBin(kReported, monitoredCall.m_reportedCallId);
    const int put = cCstaCallContext::putCstaCallContextIntoSharedMemory(monitoredCall);
    ASSERT_TRUE(put == 0 || put == -7) << put;

    unsigned char reportedBin[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(kReported, reportedBin);
    const struct
    {
        const char* what;
        const char* monitoredDevice;
        bool engineContext;
    } cases[] = {
        {"the monitored device's call is known", "2002", true},
        {"no call of the named device", "2099", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto r = setup(EvCstaJoinCallRequest, CSTA_REQ_JOINCALL, [&](cCtigateEvent& e) {
            // Replaces the helper's default 2002. With 2099 the lookup meets no stored context,
            // although the reported call id is the same.
            e.m_calledDevice.deviceID.setDn(c.monitoredDevice);
            e.m_participationType = 1;
            std::strcpy(e.m_cstaReportedCallId, kReported);
        });
        ASSERT_NE(r->setup(), nullptr);
        const cUceSetup& s = *r->setup();
        // Expected in both cases, as the reported id comes from the event and needs no stored
        // context.
        EXPECT_NE(s.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_BARGE_IN_CONTEXT, 0u);
        EXPECT_EQ(s.m_monitoredCallId.contextType, 55);
        EXPECT_EQ(std::memcmp(s.m_monitoredCallId.contextName, reportedBin, 16), 0) << "the reported call id";
        if (c.engineContext)
        {
            EXPECT_EQ(s.m_joinContext.contextType, 55);
            EXPECT_EQ(std::memcmp(s.m_joinContext.contextName, cCtigateEvent::strToCtx(kEngine), 16), 0);
            EXPECT_EQ(std::string(s.m_joinAlias.aliasName, strnlen(s.m_joinAlias.aliasName, 16)), "uce7");
        }
        else
        {
            // The engine context used here starts with 0x11, so a zero first byte shows that it
            // was not copied from the call of 2002.
            EXPECT_EQ(s.m_joinContext.contextName[0], 0);
        }
    }
    cCstaCallContext::delCstaCallContextFromSharedMemory(monitoredCall.m_cstaCtxId);
}
