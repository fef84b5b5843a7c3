// Dispatch of a call's events: parsed requests and responses raised on a
// real dialog reach the hook that the call state chooses, or the answer for
// the unexpected; call-engine, user, timer and transport events reach their
// hooks.
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipTempUriData.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipNetworkEvent.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipShm.h"
#include "sipUph.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Records the hooks that ran and the status of a response it was asked to send.
class cRecordingAppl : public cSipBaseCallpAppl
{
public:
    std::vector<std::string> m_hooks;
    int m_answered = 0;

    int sipHandleInvite(cSipEvent&) override { return note("invite"); }
    int sipHandleReInvite(cSipEvent&) override { return note("reinvite"); }
    int sipHandleBye(cSipEvent&) override { return note("bye"); }
    int sipHandleAck(cSipEvent&) override { return note("ack"); }
    int sipHandleOptions(cSipEvent&) override { return note("options"); }
    int sipHandleMessage(cSipEvent&) override { return note("message"); }
    int preProcessRefer(cSipEvent&) override { return note("refer"); }
    // The base runs the call state machine, which this test leaves out.
    int postProcessRefer(cSipEvent&) override { return 0; }
    int preProcessInfo(cSipEvent&) override { return note("info"); }
    int postProcessUserRequest(cSipEvent&) override { return note("userRequest"); }
    int postProcessUserResponse(cSipEvent& event) override
    {
        if (event.m_data != nullptr)
            m_answered = static_cast<cSipCtxApplResponse*>(event.m_data)->m_statusCode;
        return note("userResponse");
    }
    int postProcessReplaceDialog(cSipEvent&) override { return note("replace"); }
    int postProcessCancelInviteRetrans(cSipEvent&) override { return note("cancelRetrans"); }
    int sipProcessApplicationTimerEvent(cSipEvent&) override { return note("timer"); }
    int preProcessUCEAnswer(cSipEvent&) override { return note("preAnswer"); }
    int postProcessUCEAnswer(cSipEvent&) override { return note("postAnswer"); }
    int preProcessUCEProgress(cSipEvent&) override
    {
        note("preProgress");
        return 7;
    }

private:
    int note(const char* hook)
    {
        m_hooks.push_back(hook);
        return 0;
    }
};

std::string request(const std::string& method)
{
    return method + " sip:2002@10.0.0.2 SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n"
                    "From: <sip:2001@10.0.0.1>;tag=a1\r\n"
                    "To: <sip:2002@10.0.0.2>;tag=b1\r\n"
                    "Call-ID: dispatch@test\r\n"
                    "CSeq: 2 " +
           method +
           "\r\n"
           "Max-Forwards: 70\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string response(int code, const std::string& method)
{
    return "SIP/2.0 " + std::to_string(code) +
           " X\r\n"
           "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n"
           "From: <sip:2001@10.0.0.1>;tag=a1\r\n"
           "To: <sip:2002@10.0.0.2>;tag=b1\r\n"
           "Call-ID: dispatch@test\r\n"
           "CSeq: 2 " +
           method +
           "\r\n"
           "Content-Length: 0\r\n\r\n";
}

class SipDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cSipShmData::insertContext(&m_ctx, 3, getSipGroupId() == 1));
        m_appl.setCallContext(&m_ctx);
        m_dialog.m_parent.Set(&m_appl);
    }
    void TearDown() override { cSipShmData::removeContext(&m_ctx); }

    // Raises the parsed text as the dialog layer does: event 10 for a
    // request, the response class for a response, the dialog as sender.
    int raise(const std::string& text, int32_t state)
    {
        m_ctx.m_state = state;
        m_text = text;
        m_msg = std::make_unique<cSip>();
        EXPECT_EQ(m_msg->parse(m_text.data(), static_cast<int>(m_text.size())), 0) << text;
        m_rec = std::make_unique<sip_msg_struct_t>(m_text.data(), m_text.size(), 0, false);
        m_rec->pSipObject = m_msg.get();
        m_rec->pSipCtx = &m_ctx;
        cNetworkEvent event(m_msg->isResponse() ? cSipEvent::e1XXResponse + m_msg->getStatusCode() / 100 - 1
                                                : cSipEvent::eRequest,
                            m_rec.get(), &m_dialog);
        const int rc = m_appl.process_event(event);
        m_rec->pSipObject = nullptr;
        return rc;
    }

    cSipContext m_ctx;
    cRecordingAppl m_appl;
    cSipDialogBase m_dialog;
    std::string m_text;
    std::unique_ptr<cSip> m_msg;
    std::unique_ptr<sip_msg_struct_t> m_rec;
};

TEST_F(SipDispatchTest, RequestsByCallState)
{
    struct sCase
    {
        int32_t state;
        const char* method;
        int rc;
        const char* hook;  // "" none; "488" answered as unexpected
    };
    const std::vector<sCase> cases = {
        {0x0400, "INVITE", 0, "invite"},
        {0x0400, "BYE", 0, "bye"},
        {0x0400, "ACK", 1, "488"},
        {0x0001, "INVITE", 0, "reinvite"},
        {0x0001, "ACK", 0, "ack"},
        {0x0800, "INVITE", 0, "reinvite"},
        {0x0801, "INVITE", 1, "488"},
        {0x0C00, "INVITE", 0, "reinvite"},
        // Re-INVITE while blocked on the resource manager: only for QSIG calls.
        {0x0C01, "INVITE", 1, "488"},
        {0x1800, "INVITE", 0, "reinvite"},
        {0x1800, "REFER", 0, "refer"},
        {0x1800, "ACK", 0, "ack"},
        {0x1C00, "REFER", 0, "refer"},
        {0x1C00, "ACK", 0, "ack"},
        {0x2000, "ACK", 1, "488"},
        {0x2400, "BYE", 0, "bye"},
        {0x2400, "CANCEL", 0, ""},
        {0x0400, "CANCEL", 1, "488"},
        // ACK dropped in Terminated and Failure, unexpected in Call Transfer.
        {0x2800, "ACK", 0, ""},
        {0x1400, "ACK", 0, ""},
        {0x2C00, "ACK", 1, "488"},
        {0x2C00, "BYE", 0, "bye"},
        {0x2404, "BYE", 1, "488"},
        // Requests served whatever the call state.
        {0x2800, "OPTIONS", 0, "options"},
        {0x0400, "MESSAGE", 0, "message"},
        {0x2800, "INFO", 0, "info"},
        {0x1800, "SUBSCRIBE", 1, ""},
        {0x1800, "NOTIFY", 1, ""},
        // A state the table does not know.
        {0x3000, "BYE", 1, ""},
    };
    for (const sCase& c : cases)
    {
        m_appl.m_hooks.clear();
        m_appl.m_answered = 0;
        EXPECT_EQ(raise(request(c.method), c.state), c.rc) << c.method << " in " << std::hex << c.state;
        const std::string hook = c.hook;
        if (hook == "488")
        {
            EXPECT_EQ(m_appl.m_answered, 488) << c.method << " in " << std::hex << c.state;
            EXPECT_EQ(m_appl.m_hooks, std::vector<std::string>{"userResponse"});
        }
        else if (hook.empty())
            EXPECT_TRUE(m_appl.m_hooks.empty()) << c.method << " in " << std::hex << c.state;
        else
            EXPECT_EQ(m_appl.m_hooks, std::vector<std::string>{hook}) << c.method << " in " << std::hex << c.state;
    }
}

// While blocked on the resource manager in Call-Proceeding, a QSIG call
// takes the peer's re-INVITE; any other call answers it as unexpected.
TEST_F(SipDispatchTest, ReInviteWhileBlockedInCallProceedingIsForQsigCalls)
{
    struct
    {
        eSipApplKind kind;
        int rc;
        const char* hook;
    } const cases[] = {
        {SIP_APPL_QSIG, 0, "reinvite"},
        {SIP_APPL_BASIC_CALL, 1, "userResponse"},
        {SIP_APPL_NETELEM, 1, "userResponse"},
    };
    for (const auto& c : cases)
    {
        m_appl.m_hooks.clear();
        m_ctx.setApplKind(c.kind);
        EXPECT_EQ(raise(request("INVITE"), 0x0C01), c.rc) << c.kind;
        EXPECT_EQ(m_appl.m_hooks, std::vector<std::string>{c.hook}) << c.kind;
    }
    m_ctx.setApplKind(SIP_APPL_NONE);
}

TEST_F(SipDispatchTest, ResponsesByCallStateAndCSeqMethod)
{
    struct sCase
    {
        int32_t state;
        int code;
        const char* method;
        int rc;  // 0 a handler took it, 1 unexpected (traced only)
    };
    const std::vector<sCase> cases = {
        {0x0400, 180, "INVITE", 0},
        {0x0800, 180, "INVITE", 1},
        {0x0C00, 100, "INVITE", 0},
        {0x0400, 200, "INVITE", 0},
        {0x0400, 200, "REGISTER", 1},
        // 202 is unexpected everywhere.
        {0x0400, 202, "INVITE", 1},
        {0x1800, 202, "REFER", 1},
        {0x1800, 200, "UPDATE", 0},
        {0x1801, 200, "UPDATE", 1},
        {0x0D00, 200, "PRACK", 0},
        {0x0C00, 200, "PRACK", 1},
        {0x1000, 200, "BYE", 0},
        {0x1000, 200, "INVITE", 1},
        {0x2000, 200, "CANCEL", 0},
        {0x2000, 200, "INVITE", 1},
        // 487 in Media-Modify Terminating: only for the INVITE, otherwise
        // nothing runs and the result is 0.
        {0x2300, 487, "INVITE", 0},
        {0x2300, 487, "BYE", 0},
        // An error response goes to the media-modify clean-up, which needs
        // the context's application (none here).
        {0x2300, 500, "INVITE", 1},
        {0x2404, 200, "BYE", 1},
    };
    for (const sCase& c : cases)
    {
        m_appl.m_hooks.clear();
        EXPECT_EQ(raise(response(c.code, c.method), c.state), c.rc)
            << c.code << " " << c.method << " in " << std::hex << c.state;
        EXPECT_TRUE(m_appl.m_hooks.empty());
    }
    // Methods outside the call go to their hooks in any state (the base
    // refuses them).
    for (const char* method : {"MESSAGE", "NOTIFY", "SUBSCRIBE"})
        EXPECT_EQ(raise(response(200, method), 0x1800), 1) << method;
    // An INFO response reaches the base's INFO handling in any state; the
    // call has no INFO handler here.
    EXPECT_EQ(raise(response(200, "INFO"), 0x2800), 1);
}

TEST_F(SipDispatchTest, WithoutContextNothingRuns)
{
    m_appl.setCallContext(nullptr);
    EXPECT_EQ(raise(request("BYE"), 0x1800), 1);
    EXPECT_EQ(raise(response(180, "INVITE"), 0x0400), 1);
    EXPECT_TRUE(m_appl.m_hooks.empty());
    // OPTIONS needs no context.
    EXPECT_EQ(raise(request("OPTIONS"), 0x1800), 0);
}

TEST_F(SipDispatchTest, AllowWithUpdateMarksTheContext)
{
    m_ctx.m_bits.m_updateMethodSupported = 0;
    std::string text = request("BYE");
    text.insert(text.find("Content-Length"), "Allow: INVITE, ACK, BYE\r\n");
    raise(text, 0x1800);
    EXPECT_EQ(m_ctx.m_bits.m_updateMethodSupported, 0u);
    text = request("BYE");
    text.insert(text.find("Content-Length"), "Allow: INVITE, UPDATE, BYE\r\n");
    raise(text, 0x1800);
    EXPECT_EQ(m_ctx.m_bits.m_updateMethodSupported, 1u);
}

// An UPDATE procedure handler that takes every event it is offered.
struct cTakingUph : cSipUPH
{
    cTakingUph(cSipBaseCallpAppl* appl, int& offered) : cSipUPH(appl), m_offered(offered) {}
    int process_event(cSipEvent&) override
    {
        ++m_offered;
        return SIP_UPH_CONSUMED;
    }
    int& m_offered;
};

// An UPDATE goes to the call's UPDATE procedure handler, which takes it,
// unless the request's call-type header carries a call-transfer indication:
// then the application handles it by its call state.
TEST_F(SipDispatchTest, ACallTransferIndicationBypassesTheUpdateHandler)
{
    int offered = 0;
    auto** cell = new cSipUPH*(new cTakingUph(&m_appl, offered));
    m_appl.setUphCell(cell);
    const auto update = [](const std::string& callType) {
        std::string text = request("UPDATE");
        if (!callType.empty())
            text.insert(text.find("Content-Length"), "X-Brandel-Call-Type: " + callType + "\r\n");
        return text;
    };
    EXPECT_EQ(raise(update(""), 0x1800), 0);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(raise(update("collect-call"), 0x1800), 0);
    EXPECT_EQ(offered, 2);
    for (const char* indication :
         {"ct_active", "ct_complete_pri_alerting", "ct_complete_pri_answered", "ct_complete_sec"})
    {
        // In a state without UPDATE handling the request is answered 488.
        m_appl.m_hooks.clear();
        m_appl.m_answered = 0;
        EXPECT_EQ(raise(update(std::string("collect-call, ") + indication), 0x2C00), 1) << indication;
        EXPECT_EQ(offered, 2) << indication;
        EXPECT_EQ(m_appl.m_answered, 488) << indication;
    }
    m_appl.setUphCell(nullptr);
    delete *cell;
    delete cell;
}

TEST_F(SipDispatchTest, OtherEventsReachTheirHooks)
{
    struct sCase
    {
        int32_t id;
        bool withData;
        int rc;
        std::vector<std::string> hooks;
    };
    cSipCtxApplRequest data;
    data.m_ctx = &m_ctx;
    const std::vector<sCase> cases = {
        {203, true, 0, {"preAnswer", "postAnswer"}},
        // A failing pre-processing hook stops before post-processing.
        {209, true, 7, {"preProgress"}},
        // Without data, or without a handler, call-engine events are refused.
        {203, false, 0, {}},
        {199, true, 0, {}},
        {210, true, 0, {}},
        {214, true, 0, {}},
        {220, true, 0, {}},
        {cSipEvent::eSendRequest, false, 0, {"userRequest"}},
        {cSipEvent::eSendCleanSdpOnlyReInvite, false, 0, {"userRequest"}},
        {cSipEvent::eSend3XX, false, 0, {"userResponse"}},
        {402, false, 0, {"replace"}},
        {415, false, 0, {"cancelRetrans"}},
        {418, false, 0, {}},
        {cSipEvent::eTimerExpired, false, 0, {"timer"}},
        {cSipEvent::eTxTimeout, false, 0, {"timer"}},
        {cSipEvent::eDialogTimeout, false, 0, {"timer"}},
        {cSipEvent::eTransportError, false, 0, {"timer"}},
    };
    for (const sCase& c : cases)
    {
        m_appl.m_hooks.clear();
        cSipEvent event;
        event.m_eventId = c.id;
        event.m_data = c.withData ? &data : nullptr;
        EXPECT_EQ(m_appl.process_event(event), c.rc) << c.id;
        EXPECT_EQ(m_appl.m_hooks, c.hooks) << c.id;
    }
}

// Once the engine's SETUP went out as an INVITE, the request URI of that
// INVITE is the call's (its user with '#' escaped); the URI data it was
// built from is gone.
TEST_F(SipDispatchTest, TheSetupsRequestUriBecomesTheCallsWhenItsInviteIsOut)
{
    struct sCase
    {
        int32_t type;
        const char* user;
        const char* host;
        const char* uri;
    };
    const sCase cases[] = {
        {sTempUriData::URI_TYPE_SIP, "20#02", "10.0.0.2", "sip:20%2302@10.0.0.2"},
        {sTempUriData::URI_TYPE_TEL, "+4930", "", "tel:+4930"},
        {sTempUriData::URI_TYPE_SIP, "", "gw.example.net", "sip:gw.example.net"},
    };
    cSipCtxApplRequest data;
    data.m_ctx = &m_ctx;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.uri);
        m_ctx.m_reqUri[0] = '\0';
        auto* record = new sTempUriData;
        record->m_reqUri.m_uriType = c.type;
        record->m_reqUri.m_url.m_user = c.user;
        record->m_reqUri.m_url.m_host = c.host;
        m_ctx.setTempUriData(record);
        cSipEvent event;
        event.m_eventId = 201;
        event.m_data = &data;
        EXPECT_EQ(m_appl.process_event(event), 0);
        EXPECT_EQ(m_ctx.getTempUriData(), nullptr);
        EXPECT_STREQ(m_ctx.m_reqUri, c.uri);
    }
}

// The URI data stays with the call when a hook of the SETUP refuses it (the
// hook's result is the handler's); a call without URI data, or an event
// without a call, is no failure of the handler.
TEST_F(SipDispatchTest, TheSetupsUriDataStaysWhenAHookRefusesIt)
{
    struct cRefusingAppl : cRecordingAppl
    {
        int m_pre = 0;
        int m_post = 0;
        int preProcessUCESetupRequest(cSipEvent&) override { return m_pre; }
        int postProcessUCESetupRequest(cSipEvent&) override { return m_post; }
    } appl;
    appl.setCallContext(&m_ctx);
    struct sCase
    {
        const char* name;
        int pre;
        int post;
        bool record;
        bool withCall;
        int rc;
        bool recordAfter;
    };
    const sCase cases[] = {
        {"pre-processing refuses", 4, 0, true, true, 4, true},
        {"post-processing refuses", 0, 9, true, true, 9, true},
        {"no URI data", 0, 0, false, true, 0, false},
        {"no call in the data", 0, 0, true, false, 0, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        appl.m_pre = c.pre;
        appl.m_post = c.post;
        std::strcpy(m_ctx.m_reqUri, "sip:before@h");
        auto* record = c.record ? new sTempUriData : nullptr;
        if (record != nullptr)
            record->m_reqUri.m_url.m_user = "after";
        m_ctx.setTempUriData(record);
        cSipCtxApplRequest data;
        data.m_ctx = c.withCall ? &m_ctx : nullptr;
        cSipEvent event;
        event.m_eventId = 201;
        event.m_data = &data;
        EXPECT_EQ(appl.process_event(event), c.rc);
        EXPECT_EQ(m_ctx.getTempUriData() != nullptr, c.recordAfter);
        EXPECT_STREQ(m_ctx.m_reqUri, "sip:before@h");
        delete m_ctx.getTempUriData();
        m_ctx.setTempUriData(nullptr);
    }
}

// An outgoing leg's endpoint is the user its INVITE goes to: the request URI
// of the URI data that the client-side set-up makes, then the call's request
// URI that the set-up hands over once the INVITE is out. A diverted call's To
// (and so its dialog's remote URI) names the originally called party, whose
// record it is not.
TEST_F(SipDispatchTest, AnOutgoingLegsEndpointIsTheUserItsInviteGoesTo)
{
    auto setup = std::make_unique<cUceSetup>();
    setup->m_calledParty.setE164Address("555");
    setup->m_connectAddressType = 0;
    setup->m_connectAddress.m_host.setHostAddress("10.0.0.2");
    setup->m_connectAddress.m_port = 5060;
    setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    setup->m_origCalledParty.init();
    setup->m_origCalledParty.m_numberPresent = 1;
    setup->m_origCalledParty.m_numInfo.m_outOfArea = 0;
    setup->m_origCalledParty.m_numInfo.m_number.setDn("7788");
    setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    XLA::XlaEpInfoReplyMsg reply{};
    m_ctx.m_uaType = UA_CLIENT;
    m_ctx.m_bits.m_wibSubscriber = 1;
    m_ctx.m_reqUri[0] = '\0';
    m_ctx.setSipAppl(&m_appl);
    // Whatever the outcome, the context lets go of the application, the
    // dialog and the URI data.
    struct sRelease
    {
        cSipContext& ctx;
        ~sRelease()
        {
            delete ctx.getTempUriData();
            ctx.setTempUriData(nullptr);
            ctx.setApplicationDialog(nullptr);
            ctx.setSipAppl(nullptr);
        }
    } release{m_ctx};
    ASSERT_EQ(m_ctx.sipUpdateClientsideCallContext(setup.get(), reply), 0);
    const sTempUriData* record = m_ctx.getTempUriData();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->m_to.m_url.m_user, "7788");
    ASSERT_EQ(record->m_reqUri.m_url.m_user, "555");

    struct sStep
    {
        const char* name;
        bool subscriber;
        const char* keyStart;  // the key, or its start for a non-subscriber
    };
    const sStep steps[] = {{"subscriber", true, "555"}, {"no subscriber", false, "555@"}};
    auto expectKeys = [&](const char* when) {
        for (const sStep& s : steps)
        {
            SCOPED_TRACE(std::string(when) + ", " + s.name);
            m_ctx.m_bits.m_wibSubscriber = s.subscriber ? 1 : 0;
            char user[129] = {};
            m_ctx.getEndpointUser(user);
            EXPECT_STREQ(user, "555");
            std::string key;
            m_ctx.getKeyForEndpoint(key);
            if (s.subscriber)
                EXPECT_EQ(key, s.keyStart);
            else
                EXPECT_EQ(key.rfind(s.keyStart, 0), 0u) << key;
        }
    };
    expectKeys("set-up being built");

    // The INVITE is out: its dialog's remote URI is the diverted call's To.
    m_dialog.setRemoteUri("7788", "10.0.0.2", 5060);
    m_ctx.setApplicationDialog(&m_dialog);
    cSipCtxApplRequest data;
    data.m_ctx = &m_ctx;
    cSipEvent event;
    event.m_eventId = 201;
    event.m_data = &data;
    EXPECT_EQ(m_appl.process_event(event), 0);
    EXPECT_EQ(m_ctx.getTempUriData(), nullptr);
    expectKeys("INVITE out");
}
} // namespace
