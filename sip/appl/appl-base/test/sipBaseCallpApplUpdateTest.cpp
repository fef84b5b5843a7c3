// A peer's UPDATE of a call through the base application's post-processing,
// over a real store; the engine's answer path is the call states' tests'.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipApplStoreFixture.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipNetworkEvent.h"
#include "sipQMessage.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An application that records the responses it is asked to send.
struct cAnsweringAppl : cSipBaseCallpAppl
{
    int postProcessUserResponse(cSipEvent& event) override
    {
        if (const auto* response = static_cast<const cSipCtxApplResponse*>(event.m_data); response != nullptr)
            m_answers.push_back(std::to_string(response->m_statusCode) + " " + response->m_method);
        return 0;
    }
    std::vector<std::string> m_answers;
};
}  // namespace

TEST(BaseUpdateTest, AnIdentityUpdateOfACallWithoutItsApplicationIsTracedAndAnswered)
{
    withApplStore([] {
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("baseupdate-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("base-update@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallId("base-update@h");
        cAnsweringAppl appl;
        appl.setCallContext(ctx);  // the context names no SIP application
        std::string text =
            "UPDATE sip:4711@10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.9;branch=z9hG4bKupd1\r\n"
            "From: <sip:+4930999@gw.example>;tag=ft\r\nTo: <sip:4711@10.0.0.1>;tag=tt\r\n"
            "Call-ID: base-update@h\r\nCSeq: 5 UPDATE\r\n"
            "P-Asserted-Identity: <sip:+4930111@gw.example>\r\nContent-Length: 0\r\n\r\n";
        auto* rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
        auto* msg = new cSip();
        ASSERT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0);
        rec->pSipObject = msg;
        cNetworkEvent ev(cSipEvent::eRequest, rec);

        EXPECT_EQ(appl.postProcessUpdate(ev), 0);

        OpRttSetFacilityMask(sipTraceId(), 0);
        // Answered at once without SDP, and no longer waiting.
        EXPECT_EQ(appl.m_answers, std::vector<std::string>{"200 UPDATE"});
        EXPECT_FALSE(ctx->getSipUpdateRequestRcvd());
        EXPECT_STREQ(ctx->m_updateViaBranch, "z9hG4bKupd1");
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] (postProcessUpdate) buildUceMultiWayCallInfoMsg returned Failure !"), std::string::npos)
            << trace;
        delete rec;
        ctx->m_VytComMsgPtr = nullptr;
    });
}
