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
#include <memory>
#include <string>

namespace
{
class CtigateSetupMarks : public cCtigateStoreFixture
{
protected:
    CtigateSetupMarks() : cCtigateStoreFixture("ctigate_setupmarks", 16, true) {}

    static std::unique_ptr<cCtigateUceRequest> setup(int32_t storedType, int32_t kind, const char* callbackId,
                                                     const char* callbackName)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, "2001");
        c.m_cstaRequestType = storedType;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        cCtigateEvent e;
        std::strcpy(e.m_cstaCtxId, c.m_cstaCtxId);
        e.m_callingDevice.deviceID.setDn("2001");
        e.m_calledDevice.deviceID.setDn("2002");
        std::strcpy(e.m_appCallbackID, callbackId);
        std::strcpy(e.m_appCallbackName, callbackName);
        auto r = std::make_unique<cCtigateUceRequest>(e, 1, kind);
        cCstaCallContext::delCstaCallContextFromSharedMemory(c.m_cstaCtxId);
        return r;
    }
};
} // namespace

TEST_F(CtigateSetupMarks, TheRequestKindAndTheCallBackIdentityTravelInTheSetup)
{
    const std::string longName(60, 'n');
    const struct
    {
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
        const cUceSetup& s = *r->setup();
        EXPECT_EQ((s.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_3PCC_ELEMENT) != 0, c.join) << c.what;
        EXPECT_EQ((s.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_CALL_BACK) != 0, c.callBack) << c.what;
        EXPECT_EQ(hasParam(s, UCE_MSGPARAM_CHARGE_NUMBER) ? std::string(s.m_publicDn.getDn()) : "(none)", c.id)
            << c.what;
        EXPECT_EQ(std::string(s.m_appCallbackName, strnlen(s.m_appCallbackName, sizeof s.m_appCallbackName)), c.name)
            << c.what;
        EXPECT_EQ(s.m_appCallbackName[sizeof s.m_appCallbackName - 1], '\0') << c.what;
    }
}
