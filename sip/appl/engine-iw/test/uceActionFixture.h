// Fixture of the tests of the interworking actions: this process stands for
// the call engine (what the actions send to the engine comes back to it) and
// a recording call application takes what the actions hand it.
#pragma once

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMsgConvert.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipSdp.h"
#include "sipStateTable.h"
#include "sipUceMediaModInterface.h"
#include "sipMethodHndlrUtils.h"
#include "sipOptHdr.h"
#include "sipUceMsg.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kOwnName = "uceactions";

// A call application that records the events raised on it.
class cRecordingAppl : public cSipBaseCallpAppl
{
public:
    struct sSeen
    {
        int32_t event = 0;
        std::string method;
        int status = 0;
        std::string headers;
        std::string body;
        int reasonCause = 0;
        uint8_t flags = 0;
        std::string intercept;
        std::string json;
        std::vector<uint8_t> signalling;
        std::string contentType;
        // The diversion block handed over with the request: its users, top
        // (most recent) first; absent when no block came.
        bool hasDiversions = false;
        std::vector<std::string> diversionUsers;
    };
    bool mediaInfoIsRequest = false;
    // The QSIG side of the call, when the test gives one.
    cSipQsigAppl* m_qsig = nullptr;
    cSipQsigAppl* getQsigAppl() const override { return m_qsig; }
    // The ANSWER and the ADDRCOMPL of a QSIG call come as requests.
    bool answerIsRequest = false;
    bool addrCompleteIsRequest = false;
    int process_event(cSipEvent& e) override
    {
        sSeen s;
        s.event = e.m_eventId;
        // The record kind of event 207 is what the test expects.
        if (e.m_eventId == UCE_APPL_MEDIA_INFO)
        {
            EXPECT_EQ(sipMediaInfoRecordIsResponse(), !mediaInfoIsRequest);
        }
        // Event 207 carries a response before the answer and mostly a
        // request after it: the test says which it expects.
        if (e.m_eventId == cSipEvent::eSendRequest || e.m_eventId == cSipEvent::eSendRequestAck ||
            e.m_eventId == UCE_APPL_RELEASE || e.m_eventId == UCE_APPL_RELEASE_CANCEL ||
            e.m_eventId == UCE_APPL_MWC_INFO || e.m_eventId == UCE_APPL_SETUP || e.m_eventId == UCE_APPL_FACILITY ||
            e.m_eventId == UCE_APPL_MEDIA_INFO_CNFR || (e.m_eventId == UCE_APPL_MEDIA_INFO && mediaInfoIsRequest) ||
            (e.m_eventId == UCE_APPL_ANSWER && answerIsRequest) ||
            (e.m_eventId == UCE_APPL_ADDR_COMPLETE && addrCompleteIsRequest))
        {
            const auto* req = static_cast<const cSipCtxApplRequest*>(e.m_data);
            s.method = req->m_method;
            s.headers = req->m_headerText;
            s.body = req->m_transitBody;
            s.reasonCause = req->m_reasonCause;
            s.flags = req->m_flags;
            s.intercept = req->m_interceptBody;
            s.json = req->m_jsonBody;
            s.signalling = req->m_signallingBody;
            s.contentType = req->m_transitContentType;
            if (req->m_optHdr != nullptr)
            {
                s.hasDiversions = true;
                for (int i = req->m_optHdr->numDiv - 1; i >= 0; --i)
                    s.diversionUsers.emplace_back(req->m_optHdr->div[i].user);
            }
        }
        else
        {
            const auto* resp = static_cast<const cSipCtxApplResponse*>(e.m_data);
            s.method = resp->m_method;
            s.status = resp->m_statusCode;
            s.flags = resp->m_flags;
            s.headers = resp->m_extraHeaders;
            s.body = resp->m_transitBody;
            s.json = resp->m_jsonBody;
        }
        seen.push_back(s);
        return 0;
    }
    std::vector<sSeen> seen;
};

// A message as the engine reads it (expanded when it came compact), and
// how many bytes it took on the wire.
struct sGot
{
    int32_t type = 0;
    int32_t length = 0;
    std::vector<char> bytes;
    int32_t wireLength = 0;
};

// The call-engine messages that reached this process so far: a marker sent
// to the own alias closes the list (the queue keeps the order), so nothing
// waits for the absence of a message. timeoutMs bounds the wait for each.
std::vector<sGot> drain(int timeoutMs)
{
    static constexpr int32_t kMarker = 0x7A5C0002;
    std::vector<sGot> out;
    int32_t payload = 0;
    VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
    if (VytComSendMessage(kOwnName, &marker, 0) != VytSuccess)
    {
        ADD_FAILURE() << "marker not sent";
        return out;
    }
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    std::vector<char> full(UCE_MAX_MSG_SIZE);
    for (;;)
    {
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, std::max(timeoutMs, 5000), 0) != VytSuccess || msg.type == kMarker)
            return out;
        // What the engine reads: a compact message expanded on intake.
        const int32_t wireLength = msg.length;
        VytComMsg_t expanded{0, 0, static_cast<int32_t>(full.size()), full.data()};
        if (MsgConvert(&msg, &expanded, UCE_COMPRESSION_COMPACT) == MSG_CONVERT_RC_OK)
            msg = expanded;
        const char* data = static_cast<const char*>(msg.data);
        if (msg.length >= static_cast<int32_t>(sizeof(cUceBaseMsg)))
            out.push_back({reinterpret_cast<const cUceBaseMsg*>(data)->m_messageId, msg.length,
                           std::vector<char>(data, data + msg.length), wireLength});
    }
}

class UceActionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("uce-actions-");
        ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", kOwnName, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
        sipCmnControl.setOwnAliasName(kOwnName);
    }
    static void TearDownTestSuite() { VytComUnregister(); }

    void SetUp() override
    {
        m_ctx.setCallId("actions@h");
        m_ctx.m_sourceContext.setNull();
        std::memcpy(m_ctx.m_sourceContext.contextName, "\x03\x00\x00\x00", 4);
        std::strcpy(m_ctx.m_uceAlias, kOwnName);
        m_ctx.setSipAppl(&m_appl);
        m_appl.setCallContext(&m_ctx);
    }
    void TearDown() override
    {
        m_ctx.sipVytTmCancelTimer(true);
        m_ctx.setSipAppl(nullptr);
        sipControl.m_sipTransActive = false;
        drain(0);
    }

    // Runs the table for an engine message in the context's state.
    int run(int32_t event, std::vector<uint8_t>& body)
    {
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        return SipStateEngine.exe(m_ctx.getCallState(), event, &m_ctx, &msg);
    }
    template <class tMsg>
    static std::vector<uint8_t> bytesOf(const tMsg& m, uint32_t length)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&m);
        return std::vector<uint8_t>(p, p + length);
    }
    static std::vector<uint8_t> release(int32_t reason = 16)
    {
        auto rel = std::make_unique<cUceRelease>(false);
        rel->m_internalReleaseReason = reason;
        return bytesOf(*rel, cUceRelease::kFixedLength);
    }
    static std::vector<int32_t> types(const std::vector<sGot>& got)
    {
        std::vector<int32_t> out;
        for (const sGot& g : got)
            out.push_back(g.type);
        return out;
    }

    cSipContext m_ctx;
    cRecordingAppl m_appl;
};
// A MEDIAINFO of the engine, with an SDP of the given version (origin
// version and media port; none for 0).
[[maybe_unused]] std::unique_ptr<cUceMediaInfo> engineMedia(int32_t action, int version, int32_t eventType = 4)
{
    auto info = std::make_unique<cUceMediaInfo>();
    info->m_action = action;
    info->m_eventType = eventType;
    if (version != 0)
    {
        const std::string text = "v=0\r\no=- 1 " + std::to_string(version) +
                                 " IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\nm=audio " +
                                 std::to_string(4000 + 2 * version) + " RTP/AVP 0\r\n";
        cSdpNegotiator sdp;
        EXPECT_EQ(sdp.sdpParse(text.c_str(), 0), 0);
        std::memcpy(&info->m_sdpNegotiator, &sdp, sizeof info->m_sdpNegotiator);
    }
    return info;
}
}  // namespace
