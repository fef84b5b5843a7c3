// The service model base: the media type a service may offer, from the call
// record and, for a call of media type 1, from the SDP of the SETUP being
// processed.
#include "UceSvcModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "UceGlobals.h"
#include "SvcUtility.h"
#include "UceSetup.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace
{
class UceSvcModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ctx = std::make_unique<cUceRWCallContext>();
        UceRWcontext = m_ctx.get();
        m_setup = std::make_unique<cUceSetup>();
    }
    void TearDown() override
    {
        my_pid = m_pid;
        UceCurrentMsg = nullptr;
        UceCurrentMsglen = 0;
        m_ctx->freeContext();
        UceRWcontext = nullptr;
    }
    // The SETUP being processed, its SDP area holding `sdp` (none when null)
    // and then the media type `wireType` written as a peer sends it.
    void processSetup(const char* sdp, int32_t wireType)
    {
        cSdpNegotiator n;
        n.clear();
        if (sdp != nullptr)
            ASSERT_EQ(n.setRawSDP(sdp), 0);
        std::memcpy(static_cast<void*>(&m_setup->m_sdpNegotiator), static_cast<const void*>(&n), sizeof n);
        if (wireType >= 0)
            std::memcpy(m_setup->m_sdpNegotiator.m_image + sUceSdpArea::kMediaTypeOffset, &wireType,
                        sizeof wireType);
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(m_setup.get());
        UceCurrentMsglen = sizeof(cUceSetup);
    }

    std::unique_ptr<cUceRWCallContext> m_ctx;
    std::unique_ptr<cUceSetup> m_setup;
    UceSvcModel m_model{7, 0};
    int m_pid = my_pid;
};

const char* const kSdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                         "m=audio 4000 RTP/AVP 0\r\n";

TEST_F(UceSvcModelTest, MediaTypeComesFromTheCallAndForTypeOneFromTheSetupsSdp)
{
    struct sCase
    {
        const char* name;
        int32_t callType;
        bool setup;       // the message being processed is a SETUP
        const char* sdp;  // its SDP, none when null
        int32_t wireType; // media type in its SDP area, -1 as the negotiator left it
        bool result;
        unsigned type;
    };
    const sCase cases[] = {
        {"a call of another media type", 2, true, kSdp, 5, true, 2},
        {"type one, no message", 1, false, nullptr, -1, true, 1},
        {"type one, SETUP without SDP", 1, true, nullptr, -1, false, 1},
        {"type one, SETUP with SDP", 1, true, kSdp, 5, true, 5},
        {"type one, SETUP with SDP of type 63", 1, true, kSdp, 63, true, 63},
        {"type one, SETUP with SDP of type 64", 1, true, kSdp, 64, false, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_ctx->setMediaType(c.callType), 1);
        UceCurrentMsg = nullptr;
        UceCurrentMsglen = 0;
        if (c.setup)
            processSetup(c.sdp, c.wireType);
        unsigned type = 99;
        EXPECT_EQ(m_model.getSupportedMediaType(type), c.result);
        EXPECT_EQ(type, c.type);
    }
}

// A call record this process took over from another one has no local part:
// the record answers media type 0, and that is what the service is told.
TEST_F(UceSvcModelTest, ACallTakenOverFromAnotherProcessHasMediaTypeZero)
{
    ASSERT_EQ(m_ctx->setMediaType(1), 1);
    my_pid = m_pid + 1;
    processSetup(nullptr, -1);
    unsigned type = 99;
    EXPECT_TRUE(m_model.getSupportedMediaType(type));
    EXPECT_EQ(type, 0u);
}
} // namespace

namespace
{
// The base names a model by the outside service-name table up to the last
// call-side service and "UnknownSVC" beyond it, and consumes no event.
TEST(UceSvcModelBase, NamesByTheServiceTableAndConsumesNothing)
{
    UceSvcModel inTable(7, 0);
    UceSvcModel beyond(300, 0);
    const char* expected = SERVICE_ID_TEXT[7] != nullptr ? SERVICE_ID_TEXT[7] : "UnknownSVC";
    EXPECT_STREQ(inTable.get_service_name(), expected);
    EXPECT_STREQ(beyond.get_service_name(), "UnknownSVC");
    EXPECT_EQ(inTable.handle_preprocess(2, EvUCEMWCInfoA, nullptr), 0);
    EXPECT_EQ(inTable.initiate(nullptr), 0);
    EXPECT_EQ(inTable.terminate(nullptr), 0);
    EXPECT_TRUE(inTable.restartServiceForSubscriberReroute());
}
} // namespace
