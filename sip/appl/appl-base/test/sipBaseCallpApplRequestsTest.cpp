// Checks and handling of the requests of a call, and of the responses to its
// INVITEs and UPDATEs, by the application base: parsed messages raised on a
// real dialog reach an application that overrides only the hooks it
// records, so the base's own checks and steps answer (through the user
// events) or hand on to the hooks.
#include "sipOptHdr.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipTempUriData.h"
#include "sipEvent.h"
#include "sipNetworkEvent.h"
#include "sipHash.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipUtils.h"
#include "OpOperationMode.h"
#include "OpRtt.h"
#include "sipTrace.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "sipUceMsg.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaContactAddr.h"

#include "sipPrecedenceSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The messages in these tests come from 10.0.0.x and 10.0.1.x hosts. An own address in a Via or
// Contact is therefore put there on purpose, to trigger the loop and Contact checks.
constexpr const char* kOwnV4 = "10.9.9.9";
constexpr const char* kOwnV6 = "fd00::9";
// The partner's addresses appear in two places: as hosts that count for the loop check by branch
// hash, and as the host a redirection names during switch-over.
constexpr const char* kPeerV4 = "10.9.9.8";
constexpr const char* kPeerV6 = "fd00::8";

// Records what the base asks to send and which post-processing hooks ran.
class cRecordingAppl : public cSipBaseCallpAppl
{
public:
    // One answer the base asked to send, with its fields copied out of the event data so that
    // tests can read them after the event is gone.
    struct sSent
    {
        int32_t eventId;
        int code;
        std::string method;
        std::string headers;
        bool sdp;
    };
    std::vector<sSent> m_sent;
    std::vector<std::string> m_hooks;
    // Off by default, so a request that requires 100rel is answered 420. Tests that need reliable
    // provisional responses switch it on before raising a message.
    bool m_prack = false;

    bool isPrackEnable() const override { return m_prack; }
    // Takes the place of the real sending. The event data is cast unchecked, so an event handed to
    // this hook must carry a cSipCtxApplResponse. The answer is recorded before m_sendResult is
    // returned, which means an answer that "fails" to go out still shows up in m_sent.
    int postProcessUserResponse(cSipEvent& event) override
    {
        const auto* r = static_cast<cSipCtxApplResponse*>(event.m_data);
        // The flags are reduced to the one bit the tests look at. With FLAG_SDP_BODY set the
        // record says sdp = true, whatever other flags the response has.
        m_sent.push_back({event.m_eventId, r->m_statusCode, r->m_method, r->m_extraHeaders,
                          (r->m_flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0});
        return m_sendResult;
    }
    // What sending a response gives back (0 sent).
    int m_sendResult = 0;
    // The noting hooks return 0, so the base takes the step as done. A non-zero result of a raised
    // message then comes from the base's own checks or from m_sendResult.
    int postProcessInvite(cSipEvent&) override { return note("postInvite"); }
    int postProcessReInvite(cSipEvent&) override { return note("postReInvite"); }
    int postProcessCancel(cSipEvent&) override { return note("postCancel"); }
    // INVITE responses: each class's pre-processing hook is noted; the
    // post-processing hooks that would run the state machine are stopped.
    int preProcessInviteTryingResponse(cSipEvent&) override { return note("trying"); }
    // Leaves no note, so a provisional response adds one name to m_hooks, and the class test can
    // compare the whole list with a single entry.
    int postProcessInviteTryingResponse(cSipEvent&) override { return 0; }
    int preProcessInviteRingingResponse(cSipEvent&) override { return note("ringing"); }
    int postProcessInviteRingingResponse(cSipEvent&) override { return 0; }
    int preProcessInvite200OKResponse(cSipEvent&, bool&) override { return note("2xx"); }
    int preProcessInviteRedirectResponse(cSipEvent&) override { return note("3xx"); }
    int preProcessInvite4xxResponse(cSipEvent&) override { return note("4xx"); }
    int preProcessInvite415Response(cSipEvent&) override { return note("415"); }
    int preProcessInvite5xx6xxResponse(cSipEvent&) override { return note("5xx6xx"); }

private:
    int note(const char* hook)
    {
        m_hooks.push_back(hook);
        return 0;
    }
};

std::string invite(const std::string& extra, const std::string& via = "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n",
                   const std::string& method = "INVITE", const std::string& body = "")
{
    std::string text = method + " sip:2002@10.0.0.2 SIP/2.0\r\n" + via +
                       "From: <sip:2001@10.0.0.1>;tag=a1\r\n"
                       "To: <sip:2002@10.0.0.2>\r\n"
                       "Call-ID: requests@test\r\n"
                       "CSeq: 2 " +
                       method + "\r\n" + extra;
    // Just the Content-Type line depends on a body. Content-Length and the blank line that ends
    // the headers are written in either case, so an empty body gives "Content-Length: 0".
    if (!body.empty())
        text += "Content-Type: application/sdp\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return text;
}

class SipRequestsTest : public ::testing::Test
{
protected:
    // The address and port settings live in the process-wide sipCmnControl, so they are written
    // again for each test. Of the three ports, 5060 is expected for plain transport, 5061 for TLS
    // and 5161 for TLS on the mutual-TLS interface.
    void SetUp() override
    {
        sipCmnControl.setVirtualAddresses(kOwnV4, kOwnV6, kOwnV4, kOwnV6);
        sipCmnControl.setPeerAddresses(kPeerV4, kPeerV6, kPeerV4, kPeerV6);
        sipCmnControl.setSipPorts(5060, 5061, 5161);
        ASSERT_TRUE(cSipShmData::insertContext(&m_ctx, 4, getSipGroupId() == 1));
        m_appl.setCallContext(&m_ctx);
        m_dialog.m_parent.Set(&m_appl);
    }
    // The context is a fixture member and is taken out of the shared data before it is destroyed.
    // The two switches are global and would otherwise carry over into the next test: appliance
    // mode changes how loops are found, and selective transfer lets Replaces through.
    void TearDown() override
    {
        cSipShmData::removeContext(&m_ctx);
        sipCmnControl.setAsSipAppliance(false);
        sipControl.m_selectiveTransfer = false;
    }

    // Raises the text as the dialog layer does (event 10, or the response
    // class), the dialog as sender, in the given call state.
    int raise(const std::string& text, int32_t state)
    {
        // State and records are set afresh on each call, so after raise() m_sent and m_hooks show
        // the effect of this one message. Other context fields keep their values, which some tests
        // use to build up a sequence.
        m_ctx.m_state = state;
        m_appl.m_sent.clear();
        m_appl.m_hooks.clear();
        // Text, message and record are kept in members, because later objects are given pointers
        // into earlier ones. They stay in place until the next raise() or the end of the test.
        m_text = text;
        m_msg = std::make_unique<cSip>();
        // EXPECT is used here because a fatal gtest assertion can't stand in a function that
        // returns a value. After a parse failure the function goes on, with the failing text in
        // the output.
        EXPECT_EQ(m_msg->parse(m_text.data(), static_cast<int>(m_text.size())), 0) << text;
        m_rec = std::make_unique<sip_msg_struct_t>(m_text.data(), m_text.size(), 0, false);
        m_rec->pSipObject = m_msg.get();
        m_rec->pSipCtx = &m_ctx;
        // The body inside the text is not turned into SDP here. A test that wants the record to
        // carry SDP has to parse it into m_sdp itself before raising the message.
        if (m_sdp != nullptr)
            m_rec->pSdpObject = m_sdp.get();
        m_rec->m_connHdl = m_recConnHdl;
        // The receiver's marks are added to those the record already has. The cast is needed
        // because the OR is computed as int.
        m_rec->m_flags2 = static_cast<uint8_t>(m_rec->m_flags2 | m_recFlags2);
        // Relies on the response event ids being consecutive by class: status 200 gives
        // e1XXResponse + 2 - 1, the id after e1XXResponse, and 603 gives e1XXResponse + 5.
        // Requests share the one id eRequest, whatever their method.
        cNetworkEvent event(m_msg->isResponse() ? cSipEvent::e1XXResponse + m_msg->getStatusCode() / 100 - 1
                                                : cSipEvent::eRequest,
                            m_rec.get(), &m_dialog);
        const int rc = m_appl.process_event(event);
        // The message and the SDP belong to unique_ptr members and are merely lent to the record.
        // They are taken out again so that the record holds no pointer to objects it does not own
        // once processing is over.
        m_rec->pSipObject = nullptr;
        m_rec->pSdpObject = nullptr;
        return rc;
    }

    // The order of these members matters because they are destroyed in reverse: the record goes
    // before the message and the text, and the application and the dialog go before the context
    // they refer to.
    cSipContext m_ctx;
    cRecordingAppl m_appl;
    cSipDialogBase m_dialog;
    std::string m_text;
    std::unique_ptr<cSip> m_msg;
    std::unique_ptr<sip_msg_struct_t> m_rec;
    // Null means the record carries no SDP. While it is set, each raise() attaches it, so tests
    // reset it when they are done.
    std::unique_ptr<cSdpNegotiator> m_sdp;
    // What the receiving side gives the record: the connection it came on
    // and its marks (the mutual-TLS interface).
    cConnHdl m_recConnHdl;
    // ORed into the record's flags by raise(). It should agree with m_recConnHdl.m_server2server,
    // since both describe the interface the message came in on.
    uint8_t m_recFlags2 = 0;
};

std::string vias(int count, const std::string& extra)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Via: SIP/2.0/UDP 10.0.1." + std::to_string(i + 1) + ":5060;branch=z9hG4bK-v" + std::to_string(i) +
                "\r\n";
    return text + extra;
}

TEST_F(SipRequestsTest, InitialInviteChecks)
{
    const std::string ownVia = std::string("Via: SIP/2.0/UDP ") + kOwnV4 + ":5060;branch=z9hG4bK-own\r\n";
    struct sCase
    {
        const char* name;
        std::string extra;
        std::string via;
        int code;             // 0: passed to the post-processing hook
        const char* warning;  // text expected in the answer's Warning, or null for none
    };
    const std::string dflt = "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n";
    // The rows come in pairs around a limit. A Contact with transport=tls and no port is taken as
    // port 5061 and so meets the own address, while port 5999 does not. A required 100rel is
    // refused but a supported one is not, and Replaces is refused unless the call type is
    // dir_pick.
    const std::vector<sCase> cases = {
        {"plain", "Max-Forwards: 70\r\n", dflt, 0, nullptr},
        {"no Max-Forwards", "", dflt, 0, nullptr},
        {"Max-Forwards 0", "Max-Forwards: 0\r\n", dflt, 483, "Max Foward Limit reached."},
        {"own Via", "", dflt + ownVia, 482, "Loop detected, Server host is in via hdr. Releasing the call."},
        {"own Via below 15 others", "", vias(15, ownVia), 482,
         "Loop detected, Server host is in via hdr. Releasing the call."},
        {"own Contact, TLS without port", "Contact: <sip:2001@10.9.9.9;transport=tls>\r\n", dflt, 400,
         "Request contact host and port 10.9.9.9:5061 cannot match YOC."},
        {"own Contact, other port", "Contact: <sip:2001@10.9.9.9:5999>\r\n", dflt, 0, nullptr},
        {"privacy session+critical", "Privacy: session;critical\r\n", dflt, 500, "Unsupported Privacy session."},
        {"privacy none+id", "Privacy: none;id\r\n", dflt, 0, nullptr},
        {"requires 100rel", "Require: 100rel\r\n", dflt, 420, "Prack Unsupported."},
        {"proxy-requires 100rel", "Proxy-Require: 100rel\r\n", dflt, 420, "Prack Unsupported."},
        {"supports 100rel", "Supported: 100rel\r\n", dflt, 0, nullptr},
        {"Replaces", "Replaces: abc@host;to-tag=1;from-tag=2\r\n", dflt, 420, "Replaces Header Unsupported Here."},
        {"Replaces, directed pickup",
         "Replaces: abc@host;to-tag=1;from-tag=2\r\nX-Brandel-Call-Type: dir_pick\r\n", dflt, 0, nullptr},
    };
    for (const sCase& c : cases)
    {
        // The base sets these two marks but does not clear them, so a mark from one row would
        // still be there in the next.
        m_appl.m_peerRequires100rel = m_appl.m_peerSupports100rel = false;
        const int rc = raise(invite(c.extra, c.via), 0x0000);
        if (c.code == 0)
        {
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_TRUE(m_appl.m_sent.empty()) << c.name;
            EXPECT_EQ(m_appl.m_hooks, std::vector<std::string>{"postInvite"}) << c.name;
            // The recording hook stands where the state machine would go on, so a passed INVITE
            // leaves the state as it was raised.
            EXPECT_EQ(m_ctx.getCallState(), 0x0000) << c.name;
            continue;
        }
        EXPECT_NE(rc, 0) << c.name;
        // Fatal, because the lines below read m_sent[0]. It also proves that a refusal is answered
        // once and not by several checks in turn.
        ASSERT_EQ(m_appl.m_sent.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.m_sent[0].code, c.code) << c.name;
        // The send events are consecutive by class as well: 483 / 100 = 4, and 4 + eSend1XX - 1 is
        // the id of eSend4XX.
        EXPECT_EQ(m_appl.m_sent[0].eventId, c.code / 100 + cSipEvent::eSend1XX - 1) << c.name;
        EXPECT_EQ(m_appl.m_sent[0].method, "INVITE") << c.name;
        // The text is searched with both its quotes and the line end, so the Warning has to match
        // as a whole. The part between 399 and the text is left open.
        const std::string warning = std::string("\"") + c.warning + "\"\r\n";
        EXPECT_NE(m_appl.m_sent[0].headers.find("Warning: 399 "), std::string::npos) << c.name;
        EXPECT_NE(m_appl.m_sent[0].headers.find(warning), std::string::npos) << c.name << m_appl.m_sent[0].headers;
        EXPECT_TRUE(m_appl.m_hooks.empty()) << c.name;
        // A refusal in ordinary operation moves the call from 0x0000 to 0x2800. During switch-over
        // a refused initial INVITE leaves the state alone, which the switch-over tests check.
        EXPECT_EQ(m_ctx.getCallState(), 0x2800) << c.name;
    }
}

TEST_F(SipRequestsTest, PeerOptionTagsAreNotedNotCleared)
{
    raise(invite("Supported: 100rel\r\n"), 0x0000);
    EXPECT_TRUE(m_appl.m_peerSupports100rel);
    EXPECT_FALSE(m_appl.m_peerRequires100rel);
    // With PRACK offered a required 100rel passes and is noted too.
    m_appl.m_prack = true;
    EXPECT_EQ(raise(invite("Require: 100rel\r\n"), 0x0000), 0);
    EXPECT_TRUE(m_appl.m_peerRequires100rel);
    // The second INVITE does not mention Supported at all; the mark still stands from the first
    // one. This is the "not cleared" half of the test.
    EXPECT_TRUE(m_appl.m_peerSupports100rel);
}

TEST_F(SipRequestsTest, ReplacesAcceptedWithSelectiveTransfer)
{
    // The same Replaces header without a call type is answered 420 in InitialInviteChecks. This
    // switch alone lets it pass here, and TearDown puts it back.
    sipControl.m_selectiveTransfer = true;
    EXPECT_EQ(raise(invite("Replaces: abc@host;to-tag=1;from-tag=2\r\n"), 0x0000), 0);
    EXPECT_TRUE(m_appl.m_sent.empty());
}

TEST_F(SipRequestsTest, ApplianceLoopByBranchHash)
{
    sipCmnControl.setAsSipAppliance(true);
    // The loop-detection hash of this INVITE (it does not depend on the Via).
    std::string text = invite("");
    cSip probe;
    ASSERT_EQ(probe.parse(text.data(), static_cast<int>(text.size())), 0);
    std::string hash;
    // The function returns false when the hash could be made, so the assertion is inverted. The
    // hash can be taken from a message with a different Via than the ones raised below.
    ASSERT_FALSE(calcBranchLoopDetectionParm(probe, hash));
    const std::string dflt = "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n";
    struct sCase
    {
        std::string host;
        std::string branch;
        bool loop;
    };
    // A loop needs both parts: a host of this node or its partner, and a branch that ends in a
    // hyphen followed by exactly the hash. The last three rows each break one part: a foreign
    // host, no hyphen before the hash, and one character after it. The own host alone is no loop
    // in appliance mode.
    const std::vector<sCase> cases = {
        {"[fd00::9]", "z9hG4bKabc-" + hash, true},
        {"10.9.9.8", "z9hG4bK-x-" + hash, true},
        {"10.0.0.7", "z9hG4bKabc-" + hash, false},
        {"[fd00::9]", "z9hG4bKabc" + hash, false},
        {"[fd00::9]", "z9hG4bKabc-" + hash + "0", false},
    };
    for (const sCase& c : cases)
    {
        // The Via under test is the second one, below an ordinary one, and its port 5070 is not
        // among the configured ports. The port therefore plays no part in the match.
        const std::string via = dflt + "Via: SIP/2.0/UDP " + c.host + ":5070;branch=" + c.branch + "\r\n";
        raise(invite("", via), 0x0000);
        if (c.loop)
        {
            ASSERT_EQ(m_appl.m_sent.size(), 1u) << c.host << " " << c.branch;
            EXPECT_EQ(m_appl.m_sent[0].code, 482);
        }
        else
            EXPECT_TRUE(m_appl.m_sent.empty()) << c.host << " " << c.branch;
    }
}

TEST_F(SipRequestsTest, RefusedResourcePriorityCarriesAcceptHeaderWithoutWarning)
{
    {
        // The precedence settings apply as long as this object lives, so the INVITE has to be
        // raised inside the block. The checks can follow outside because the answer was recorded
        // as a copy. The two values given here come back as the endings .0 and .6 of the accepted
        // list.
        const siptest::cPrecedenceSettings precedence({"0", "6"});
        raise(invite("Require: resource-priority\r\nResource-Priority: abc.high\r\n"), 0x0000);
    }
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 417);
    EXPECT_EQ(m_appl.m_sent[0].headers.find("Warning"), std::string::npos);
    // rfind with position 0 asks whether the headers start with this text; the result 0 means yes.
    EXPECT_EQ(m_appl.m_sent[0].headers.rfind("Accept-Resource-Priority: uc-000000.0, uc-000000.6\r\n", 0), 0u)
        << m_appl.m_sent[0].headers;
}

TEST_F(SipRequestsTest, ReInviteGlareAndMissingToTag)
{
    struct sCase
    {
        int32_t state;
        std::string extra;
        int code;
        int rc;
    };
    // A glare refusal counts as handled: the answer is sent and the result is still 0. The row in
    // state 0x2000, which carries Replaces, is answered 503 and the other two 491, with the same
    // Warning text in all three.
    const std::vector<sCase> cases = {
        {0x1C00, "", 491, 0},
        {0x2000, "Replaces: abc@host;to-tag=1;from-tag=2\r\n", 503, 0},
        {0x1801, "", 491, 0},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(raise(invite(c.extra), c.state), c.rc) << std::hex << c.state;
        ASSERT_EQ(m_appl.m_sent.size(), 1u);
        EXPECT_EQ(m_appl.m_sent[0].code, c.code);
        EXPECT_NE(m_appl.m_sent[0].headers.find("Glare scenario detected. ReInvite already in process."),
                  std::string::npos);
        // Although it is refused, the re-INVITE is entered in the context both as the handled and
        // as the last event.
        EXPECT_EQ(m_ctx.m_handledSipEvent, 45);
        EXPECT_EQ(m_ctx.m_lastSipEvent, 45);
    }
    // A re-INVITE after a second initial INVITE without To tag, while an
    // offer waits for its answer: 491, the mark cleared.
    m_ctx.m_inviteWithoutToTag = 1;
    // The value 2 stands for an offer received but not yet answered and 3 for a finished exchange.
    // The mark m_inviteWithoutToTag leads to a refusal in the first case and not in the second.
    m_ctx.m_bits.m_offerAnswerState = 2;
    // Unlike the glare rows above, this refusal gives back 1 although a 491 was sent. The two
    // kinds of refusal can't be told apart by the status code alone.
    EXPECT_EQ(raise(invite(""), 0x1800), 1);
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 491);
    EXPECT_NE(m_appl.m_sent[0].headers.find("Missing To Tag on ReInvite."), std::string::npos);
    EXPECT_EQ(m_ctx.m_inviteWithoutToTag, 0);
    // With offer and answer exchanged the mark stays and the re-INVITE goes on.
    m_ctx.m_inviteWithoutToTag = 1;
    m_ctx.m_bits.m_offerAnswerState = 3;
    EXPECT_EQ(raise(invite(""), 0x1800), 0);
    EXPECT_EQ(m_appl.m_hooks, std::vector<std::string>{"postReInvite"});
    EXPECT_EQ(m_ctx.m_inviteWithoutToTag, 1);
}

TEST_F(SipRequestsTest, ReInviteWithUnchangedSdpIsAnsweredByTheBase)
{
    const std::string body = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                             "m=audio 4000 RTP/AVP 0\r\n";
    m_sdp = std::make_unique<cSdpNegotiator>();
    ASSERT_EQ(m_sdp->sdpParse(body.c_str(), 0), 0);
    // Stores the very SDP that the re-INVITE will carry as the one known from the network side.
    // The base then finds no difference between old and new, which is the condition for answering
    // by itself.
    m_ctx.sipUpdateNetworkSideSdp(m_sdp.get());
    // Cleared so that the 5072 checked at the end can only have come from the re-INVITE's Via.
    m_ctx.m_peerPort = 0;
    EXPECT_EQ(raise(invite("Max-Forwards: 42\r\n", "Via: SIP/2.0/UDP 10.0.0.1:5072;branch=z9hG4bK-unchanged\r\n",
                           "INVITE", body),
                    0x1800),
              0);
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 200);
    EXPECT_EQ(m_appl.m_sent[0].eventId, cSipEvent::eSend2XX);
    // The 200 has to carry SDP since the re-INVITE made an offer. The application's re-INVITE hook
    // is not run, so the base takes the call to 0x1000, where it waits for the ACK.
    EXPECT_TRUE(m_appl.m_sent[0].sdp);
    EXPECT_TRUE(m_appl.m_hooks.empty());
    EXPECT_EQ(m_ctx.getCallState(), 0x1000);
    // The context knows the re-INVITE as the request it answers.
    EXPECT_STREQ(m_ctx.m_topViaBranch, "z9hG4bK-unchanged");
    EXPECT_EQ(m_ctx.m_maxForwards, 42);
    EXPECT_EQ(m_ctx.m_peerPort, 5072);
    m_sdp.reset();
}

namespace
{
// The test process registered as a call engine the context's messages can
// reach.
class SipRequestsEngineTest : public SipRequestsTest
{
protected:
    // Runs once for the whole suite. The environment is set first, so that registering finds its
    // log, configuration and run directories under a temporary directory of this process, and the
    // process gets the logical name "engine".
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("appl-req-eng-");
        ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", "engine", 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    }
    static void TearDownTestSuite() { VytComUnregister(); }
    void SetUp() override
    {
        SipRequestsTest::SetUp();
        // Has to equal the VYT_LOGICAL_NAME set for the suite. The context's messages to its call
        // engine then go to this process itself, and sending them succeeds.
        std::strcpy(m_ctx.m_uceAlias, "engine");
    }
};
} // namespace

TEST_F(SipRequestsTest, UpdateWhoseSpeRequestCannotBeSentWaitsForTheTimer)
{
    // No call engine to ask: the failure is only traced; the UPDATE stays
    // unanswered until the receipt timer expires, then 200 without SDP.
    m_ctx.m_uceAlias[0] = '\0';
    EXPECT_EQ(raise(invite("X-Brandel-Call-Type: st-secure\r\n", "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-un\r\n",
                           "UPDATE"),
                    0x1800),
              0);
    EXPECT_TRUE(m_appl.m_sent.empty());
    // The pending mark is set even though the request to the engine failed. Without the running
    // timer nothing would end the wait, so the mark and the timer have to go together, and both
    // are cleared by the expiry below.
    EXPECT_TRUE(m_ctx.getSipUpdateRequestRcvd());
    EXPECT_TRUE(m_appl.m_mediaInfoReceiptTimerRunning);
    cSipEvent expiry;
    expiry.m_eventId = cSipEvent::eTimerExpired;
    // The expiry is delivered by hand with a bare event, so the test does not wait for a real
    // timer.
    m_appl.processUpdateResponseTimeout(expiry);
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 200);
    EXPECT_EQ(m_appl.m_sent[0].method, "UPDATE");
    EXPECT_FALSE(m_appl.m_sent[0].sdp);
    EXPECT_FALSE(m_ctx.getSipUpdateRequestRcvd());
    EXPECT_FALSE(m_appl.m_mediaInfoReceiptTimerRunning);
}

TEST_F(SipRequestsEngineTest, UpdateAnsweredOnceAtATime)
{
    // Neither call-type header nor asserted identity: 200 at once, no SDP.
    EXPECT_EQ(raise(invite("", "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-up1\r\n", "UPDATE"), 0x1800), 0);
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 200);
    EXPECT_EQ(m_appl.m_sent[0].method, "UPDATE");
    EXPECT_FALSE(m_appl.m_sent[0].sdp);
    EXPECT_FALSE(m_ctx.getSipUpdateRequestRcvd());
    // The branch of an UPDATE is kept in a field of its own. The branch of an INVITE goes to
    // m_topViaBranch, so an UPDATE answered in between does not disturb the INVITE's.
    EXPECT_STREQ(m_ctx.m_updateViaBranch, "z9hG4bK-up1");

    // With the call-type header the UPDATE waits for the call engine.
    EXPECT_EQ(raise(invite("X-Brandel-Call-Type: st-secure\r\n", "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-up2\r\n",
                           "UPDATE"),
                    0x1800),
              0);
    EXPECT_TRUE(m_appl.m_sent.empty());
    // This pending mark is what the next step relies on. The steps of this test form one sequence
    // and can't be reordered.
    EXPECT_TRUE(m_ctx.getSipUpdateRequestRcvd());
    EXPECT_TRUE(m_appl.m_mediaInfoReceiptTimerRunning);

    // A second UPDATE meanwhile: 503 without Retry-After.
    EXPECT_EQ(raise(invite("", "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-up3\r\n", "UPDATE"), 0x1800), 1);
    // The second UPDATE carries no call-type header and would be answered 200 on its own. It is
    // refused because the first one is still open, and that first one keeps its mark and timer.
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 503);
    EXPECT_NE(m_appl.m_sent[0].headers.find("UPDATE request already pending for this dialog."), std::string::npos);
    EXPECT_EQ(m_appl.m_sent[0].headers.find("Retry-After:"), std::string::npos);

    // The wait ends: 200 without SDP, the mark and the timer cleared.
    m_appl.m_sent.clear();
    cSipEvent expiry;
    expiry.m_eventId = cSipEvent::eTimerExpired;
    // This call does not go through raise(), which would have emptied the records. They are
    // cleared by hand above so that the 503 of the previous step is not counted.
    EXPECT_EQ(m_appl.processUpdateResponseTimeout(expiry), 0);
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 200);
    EXPECT_FALSE(m_appl.m_sent[0].sdp);
    EXPECT_FALSE(m_ctx.getSipUpdateRequestRcvd());
    EXPECT_FALSE(m_appl.m_mediaInfoReceiptTimerRunning);
}

TEST_F(SipRequestsTest, UpdateOfQsigCallIsLeftToTheApplication)
{
    // The same UPDATE without a call-type header gets an immediate 200 in a call of the default
    // type. With this type the base neither answers nor marks it as pending, and reports it as
    // handled.
    m_ctx.m_applType = SIP_APPL_QSIG;
    EXPECT_EQ(raise(invite("", "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-q\r\n", "UPDATE"), 0x1800), 0);
    EXPECT_TRUE(m_appl.m_sent.empty());
    EXPECT_FALSE(m_ctx.getSipUpdateRequestRcvd());
}

TEST_F(SipRequestsTest, CancelByCallState)
{
    struct sCase
    {
        int32_t state;
        int rc;
        int code;  // 0: nothing answered
        const char* method;
        bool postHook;
    };
    // In state 0x0001 the answer recorded is the 487 to the INVITE being cancelled, not one to the
    // CANCEL. In 0x2400 the call is already ending, so nothing is answered but the hook still
    // runs. In 0x1C00 and 0x1C01 the CANCEL itself is refused with 403, the hook is skipped and
    // the result is 1.
    const std::vector<sCase> cases = {
        {0x0001, 0, 487, "INVITE", true},
        {0x2400, 0, 0, "", true},
        {0x1C01, 1, 403, "CANCEL", false},
        {0x1C00, 1, 403, "CANCEL", false},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(raise(invite("", "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n", "CANCEL"), c.state), c.rc)
            << std::hex << c.state;
        if (c.code == 0)
            EXPECT_TRUE(m_appl.m_sent.empty());
        else
        {
            ASSERT_EQ(m_appl.m_sent.size(), 1u) << std::hex << c.state;
            EXPECT_EQ(m_appl.m_sent[0].code, c.code);
            EXPECT_EQ(m_appl.m_sent[0].method, c.method);
            // These answers carry no Warning and no other extra header, unlike the refusals of an
            // INVITE.
            EXPECT_EQ(m_appl.m_sent[0].headers, "");
        }
        EXPECT_EQ(m_appl.m_hooks.size(), c.postHook ? 1u : 0u) << std::hex << c.state;
    }
}

TEST_F(SipRequestsTest, MessageAndOptions)
{
    EXPECT_EQ(raise(invite("", "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n", "MESSAGE"), 0x1800), 1);
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 405);
    EXPECT_NE(m_appl.m_sent[0].headers.find("Received un-supported SIP request: MESSAGE."), std::string::npos);

    // OPTIONS without the dialog that passed it up: not answered, 1.
    std::string text = invite("", "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n", "OPTIONS");
    cSip msg;
    ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
    sip_msg_struct_t rec(text.data(), text.size(), 0, false);
    rec.pSipObject = &msg;
    // Built by hand because raise() always names the dialog as the sender. Here the third argument
    // is left out, which is the case under test.
    cNetworkEvent event(cSipEvent::eRequest, &rec);
    EXPECT_EQ(m_appl.sipHandleOptions(event), 1);
    // The message is a local object that the record does not own, so the pointer is removed before
    // the record goes out of scope.
    rec.pSipObject = nullptr;
}

TEST_F(SipRequestsTest, ResponsesToByeCancelInfoOutsideTheirClassesAreIgnored)
{
    // The CSeq method tells the base what a response belongs to. A 302 to one of these methods is
    // dropped with result 0 in state 0x2400, and no answer is recorded.
    for (const char* method : {"BYE", "CANCEL", "INFO"})
    {
        std::string text = std::string("SIP/2.0 302 Moved\r\n"
                                             "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n"
                                             "From: <sip:2001@10.0.0.1>;tag=a1\r\n"
                                             "To: <sip:2002@10.0.0.2>;tag=b1\r\n"
                                             "Call-ID: requests@test\r\nCSeq: 3 ") +
                                 method + "\r\nContent-Length: 0\r\n\r\n";
        EXPECT_EQ(raise(text, 0x2400), 0) << method;
        EXPECT_TRUE(m_appl.m_sent.empty()) << method;
    }
}

TEST_F(SipRequestsTest, ErrorResponseCodeClasses)
{
    struct sCase
    {
        int code;
        int rc;
        int32_t eventId;  // 0: nothing sent
    };
    // The class is the hundreds digit, whether or not the code is a defined one: 299 goes out as a
    // 2xx and 699 as a 6xx. 700 has no class, so nothing is sent and the result is 1.
    const std::vector<sCase> cases = {{180, 0, cSipEvent::eSend1XX}, {299, 0, cSipEvent::eSend2XX},
                                      {302, 0, cSipEvent::eSend3XX}, {486, 0, cSipEvent::eSend4XX},
                                      {503, 0, cSipEvent::eSend5XX}, {699, 0, cSipEvent::eSend6XX},
                                      {700, 1, 0}};
    for (const sCase& c : cases)
    {
        m_appl.m_sent.clear();
        EXPECT_EQ(m_appl.generateErrResponse(c.code, "INVITE", &m_ctx, nullptr, nullptr, nullptr, "X-A: 1\r\n"), c.rc);
        if (c.eventId == 0)
        {
            EXPECT_TRUE(m_appl.m_sent.empty());
            continue;
        }
        ASSERT_EQ(m_appl.m_sent.size(), 1u) << c.code;
        EXPECT_EQ(m_appl.m_sent[0].eventId, c.eventId);
        EXPECT_EQ(m_appl.m_sent[0].headers, "X-A: 1\r\n");
    }
    // A Warning text follows the further header lines and is cut at 512.
    m_appl.m_sent.clear();
    m_appl.generateErrResponse(500, "BYE", &m_ctx, nullptr, nullptr, std::string(600, 'w').c_str(), "X-A: 1\r\n");
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    // The limit of 512 applies to the text between the quotes alone. The code 399, the own address
    // as the warning host, the quotes and the line end are added on top of it.
    EXPECT_EQ(m_appl.m_sent[0].headers,
              "X-A: 1\r\nWarning: 399 " + std::string(kOwnV4) + " \"" + std::string(512, 'w') + "\"\r\n");
}

// The rack text is a complete RAck line with its CRLF, or empty for a PRACK without one. The
// PRACK's own CSeq is 3, so it can't be mistaken for the CSeq 2 that a RAck refers to.
std::string prack(const std::string& rack)
{
    return "PRACK sip:2002@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-p\r\n"
           "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\nCall-ID: requests@test\r\n"
           "CSeq: 3 PRACK\r\n" +
           rack + "Content-Length: 0\r\n\r\n";
}

TEST_F(SipRequestsTest, PrackMustAcknowledgeTheLastReliableResponse)
{
    // The last reliable response this side sent had RSeq 7 and belonged to the INVITE with CSeq 2.
    m_dialog.m_localRSeqNum = 7;
    m_dialog.m_localRSeqCSeq = 2;
    // The result is 0 when RSeq, CSeq number and method all match and 1 otherwise. "7 2 invite"
    // fails because the method is compared with its letter case, "6 2" fails on the RSeq and "7 3"
    // on the CSeq.
    const std::vector<std::pair<std::string, int>> cases = {
        {"RAck: 7 2 INVITE\r\n", 0}, {"RAck: 7 2 invite\r\n", 1}, {"", 1},
        {"RAck: 6 2 INVITE\r\n", 1}, {"RAck: 7 3 INVITE\r\n", 1},
    };
    for (const auto& [rack, rc] : cases)
    {
        std::string text = prack(rack);
        cSip msg;
        ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
        EXPECT_EQ(m_appl.sipValidatePrack(msg, &m_dialog), rc) << rack;
        // Without a dialog there is no stored pair to compare with, so even the RAck that matches
        // is refused.
        EXPECT_EQ(m_appl.sipValidatePrack(msg, nullptr), 1);
    }
}

std::string provisional(const std::string& extra, int cseq)
{
    return "SIP/2.0 183 Progress\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n"
           "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\nCall-ID: requests@test\r\n"
           "CSeq: " +
           std::to_string(cseq) + " INVITE\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

TEST_F(SipRequestsTest, ReliableProvisionalResponsesRepeatedOrNew)
{
    m_appl.m_prack = true;
    // The last reliable response taken from the other side had RSeq 5 and CSeq 2. The check
    // returns 1 for a response that is to be handled and 0 for one to be dropped.
    m_dialog.m_remoteRSeqNum = 5;
    m_dialog.m_remoteRSeqCSeq = 2;
    struct sCase
    {
        std::string extra;
        int cseq;
        int rc;
    };
    // The CSeq is looked at first: RSeq 1 with CSeq 3 is new although 1 is below 5. With the same
    // CSeq 2 the RSeq has to be higher, so 6 is new while 5 and 4 are dropped.
    const std::vector<sCase> cases = {
        {"RSeq: 5\r\n", 2, 0},  // repeat
        {"RSeq: 6\r\n", 2, 1},  // higher RSeq, same CSeq
        {"RSeq: 1\r\n", 3, 1},  // higher CSeq, whatever the RSeq
        {"RSeq: 4\r\n", 2, 0},
        {"", 2, 1},             // not reliable: handled
    };
    for (const sCase& c : cases)
    {
        std::string text = provisional(c.extra, c.cseq);
        cSip msg;
        ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
        EXPECT_EQ(m_appl.sipValidateReliableProvisonalResp(msg, &m_ctx, &m_dialog), c.rc) << c.extra << c.cseq;
    }
    // The stored pair is not updated by the check.
    EXPECT_EQ(m_dialog.m_remoteRSeqNum, 5);
    EXPECT_EQ(m_dialog.m_remoteRSeqCSeq, 2);
}

TEST_F(SipRequestsTest, SrtpOnlyOfferTowardsEndpointWithoutContext)
{
    // A missing context counts as an SRTP-only offer. That is the cautious result, and it goes
    // with the SETUP hook stopping a SETUP that has no context.
    EXPECT_TRUE(m_appl.sipCheckOfferSrtpOnlyClient(nullptr));
    // No SDP stored: the offer is not SRTP only.
    EXPECT_FALSE(m_appl.sipCheckOfferSrtpOnlyClient(&m_ctx));
}

// The SETUP hook goes on only when the check lets the SETUP through: an
// application without a call context stops it.
TEST_F(SipRequestsTest, SetupHookStopsASetupWithoutCallContext)
{
    struct sCase
    {
        const char* name;
        bool context;
        int rc;
    };
    const sCase cases[] = {
        {"no call context", false, 1},
        {"context without SRTP-only offer", true, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The context is removed from the application as well as from the request, so the hook
        // can't find it by either way.
        m_appl.setCallContext(c.context ? &m_ctx : nullptr);
        cSipCtxApplRequest req;
        req.m_ctx = c.context ? &m_ctx : nullptr;
        cSipEvent event;
        event.m_eventId = UCE_APPL_SETUP;
        event.m_data = &req;
        EXPECT_EQ(m_appl.preProcessUCESetupRequest(event), c.rc);
    }
    m_appl.setCallContext(&m_ctx);
}

TEST_F(SipRequestsTest, FourXxClassificationOnlyForItsCodes)
{
    // The message is a 183, although the event is a 4xx one. The code to classify is passed
    // separately, so one message serves for the three codes.
    std::string text = provisional("", 2);
    cSip msg;
    ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
    sip_msg_struct_t rec(text.data(), text.size(), 0, false);
    rec.pSipObject = &msg;
    cNetworkEvent event(cSipEvent::e4XXResponse, &rec, &m_dialog);
    // Marks the call as having a location body. Without a mark like this the test could not tell
    // which codes are put down to it.
    m_ctx.m_pidfLoBody = 1;
    for (int code : {403, 400, 488})
    {
        // The three results are reset for each code, so a true left from an earlier code can't
        // hide a missing answer.
        bool beSrtp = false, anat = false, pidf = false;
        m_appl.isBestEffortSRTPOrAnatCapable(event, code, beSrtp, anat, pidf);
        EXPECT_FALSE(beSrtp) << code;
        EXPECT_FALSE(anat) << code;
        // With the same context and message, 400 and 488 set the location result and 403 does not.
        // SRTP and address alternatives stay false for the three codes.
        EXPECT_EQ(pidf, code != 403) << code;
    }
    rec.pSipObject = nullptr;
}

TEST_F(SipRequestsTest, RequestSourceOfTrunk)
{
    sip_msg_struct_t rec("", 0, 0, false);
    // A request without a record passes. With one, the result depends on transport and interface
    // mark together: transport 1 gives false without any mark, transport 2 gives false with the
    // mutual-TLS mark and true without it.
    EXPECT_TRUE(m_appl.sipCmnValidateRequestSource(nullptr));
    rec.m_transport = 1;
    EXPECT_FALSE(m_appl.sipCmnValidateRequestSource(&rec));
    rec.m_transport = 2;
    rec.m_flags2 = sip_msg_struct_t::FLAG2_MTLS;
    EXPECT_FALSE(m_appl.sipCmnValidateRequestSource(&rec));
    // The same record is used again, so the mark has to be removed to see transport 2 alone.
    rec.m_flags2 = 0;
    EXPECT_TRUE(m_appl.sipCmnValidateRequestSource(&rec));
}
std::string inviteResponse(int code)
{
    return "SIP/2.0 " + std::to_string(code) +
           " X\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n"
           "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\nCall-ID: requests@test\r\n"
           "CSeq: 2 INVITE\r\nContent-Length: 0\r\n\r\n";
}

TEST_F(SipRequestsTest, InviteResponsesByClassAndCode)
{
    struct sCase
    {
        int code;
        const char* hook;
    };
    // The rows sit on the borders between the hooks. 101 to 179 are treated like 100, and ringing
    // starts at 180 and includes 183. 415 has its own hook, apart from the other 4xx codes, while
    // 5xx and 6xx share one.
    const std::vector<sCase> cases = {
        {100, "trying"}, {101, "trying"}, {179, "trying"}, {180, "ringing"}, {181, "ringing"},
        {182, "ringing"}, {183, "ringing"}, {200, "2xx"},  {302, "3xx"},     {486, "4xx"},
        {408, "4xx"},     {415, "415"},   {503, "5xx6xx"}, {603, "5xx6xx"},
        // No stored SDP to retry without: a 513 is an ordinary 5xx.
        {513, "5xx6xx"},
    };
    for (const sCase& c : cases)
    {
        // Calling takes every response class of an INVITE.
        EXPECT_EQ(raise(inviteResponse(c.code), 0x0400), 0) << c.code;
        // Comparing the whole list shows that a response runs one hook of its class and does not
        // fall through to a more general one, for example from 415 to 4xx.
        EXPECT_EQ(m_appl.m_hooks, std::vector<std::string>{c.hook}) << c.code;
    }
}

TEST_F(SipRequestsTest, AnswerDuringMediaModifyTerminationUpdatesTheContextOnly)
{
    // The context takes the answer's Via branch and peer port; the answer's
    // SDP is not taken, the call being torn down.
    const std::string body = "v=0\r\no=- 9 9 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                             "m=audio 4000 RTP/AVP 0\r\n";
    m_sdp = std::make_unique<cSdpNegotiator>();
    ASSERT_EQ(m_sdp->sdpParse(body.c_str(), 0), 0);
    m_ctx.m_bits.m_sdpState = 1;
    // A recognisable old value, so that the new branch can only come from the raised answer.
    std::snprintf(m_ctx.m_topViaBranch, sizeof m_ctx.m_topViaBranch, "%s", "old");
    EXPECT_EQ(raise(inviteResponse(200), 0x2300), 0);
    EXPECT_STREQ(m_ctx.m_topViaBranch, "z9hG4bK-1");
    // Two outcomes count as "not taken": the context has no SDP store at all, or it has one whose
    // network side is empty.
    EXPECT_TRUE(m_ctx.getSdpMsg() == nullptr || !m_ctx.getSdpMsg()->m_nwSideSdp.isSdpPresent());
    EXPECT_EQ(m_ctx.getCallState(), 0x2300);
    m_sdp.reset();
}

TEST_F(SipRequestsTest, ProvisionalResponseWhileTerminatingChangesNothing)
{
    // The timer mark is set by hand. The 100 leaves it at 1, so the following 180 meets it still
    // running and can show that it is the one that clears it.
    m_appl.m_mobileInviteTimerRunning = 1;
    EXPECT_EQ(raise(inviteResponse(100), 0x2400), 0);
    EXPECT_TRUE(m_appl.m_hooks.empty());
    EXPECT_EQ(m_appl.m_mobileInviteTimerRunning, 1);
    // Any other provisional response stops the mobile-client INVITE timer.
    EXPECT_EQ(raise(inviteResponse(180), 0x2400), 0);
    EXPECT_TRUE(m_appl.m_hooks.empty());
    EXPECT_EQ(m_appl.m_mobileInviteTimerRunning, 0);
    EXPECT_EQ(m_ctx.getCallState(), 0x2400);
}

TEST_F(SipRequestsTest, NewInviteWhileWaitingForTheAck)
{
    struct sCase
    {
        uint32_t offerAnswer;
        bool refused;
    };
    // Offer sent, or exchange complete: 491; none or offer received: an INVITE.
    for (const sCase& c : std::vector<sCase>{{1, true}, {3, true}, {0, false}, {2, false}})
    {
        // Set before each raise(), which changes the call state but leaves this field alone.
        m_ctx.m_bits.m_offerAnswerState = c.offerAnswer;
        EXPECT_EQ(raise(invite(""), 0x1000), 0) << c.offerAnswer;
        if (c.refused)
        {
            ASSERT_EQ(m_appl.m_sent.size(), 1u);
            EXPECT_EQ(m_appl.m_sent[0].code, 491);
            EXPECT_NE(m_appl.m_sent[0].headers.find("Warning: 399 "), std::string::npos);
            EXPECT_TRUE(m_appl.m_hooks.empty());
        }
        else
        {
            EXPECT_TRUE(m_appl.m_sent.empty()) << c.offerAnswer;
            // The INVITE goes to the hook for initial INVITEs and not to the one for re-INVITEs,
            // although the call already exists.
            EXPECT_EQ(m_appl.m_hooks, std::vector<std::string>{"postInvite"}) << c.offerAnswer;
        }
    }
}

TEST_F(SipRequestsTest, UpdateResponseReportedOnlyForAnSpeRequest)
{
    const std::string ok = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-u\r\n"
                           "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\n"
                           "Call-ID: requests@test\r\nCSeq: 4 UPDATE\r\nContent-Length: 0\r\n\r\n";
    // The type of the last request decides what an UPDATE response means. 84 is the SPE request;
    // with 85 the response is taken without touching the field.
    m_ctx.m_lastMwciType = 85;
    EXPECT_EQ(raise(ok, 0x1800), 0);
    EXPECT_EQ(m_ctx.m_lastMwciType, 85);
    // After an SPE request the response is reported and the type reset.
    m_ctx.m_lastMwciType = 84;
    EXPECT_EQ(raise(ok, 0x1800), 0);
    EXPECT_EQ(m_ctx.m_lastMwciType, 0);
}
// Initial INVITEs while the node is in switch-over operation: the 302 and
// its Contact, by address type, addressing mode and request URI.
class SipSwitchOverTest : public SipRequestsTest
{
protected:
    // Switch-over is turned on through the configuration file and not by a setter, so VYT_CFG_FILE
    // has to name the temporary file before the key is written. The partner's host name is set for
    // the cases that use FQDN addressing.
    void SetUp() override
    {
        SipRequestsTest::SetUp();
        const std::string dir = vyttest::makeTempDirForProcess("appl-swo-");
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        std::string why;
        ASSERT_TRUE(vyt::cfgSetValue(dir + "/config", OP_MODE_KEY_SWITCH_OVER, "VytTrue", true, &why)) << why;
        sipCmnControl.setFqdn(cSipCmnControl::NAME_PARTNER, "partner.example.net");
    }
    // The environment variable and the host name mode belong to the whole process. They are put
    // back before the base fixture removes the context.
    void TearDown() override
    {
        ::unsetenv("VYT_CFG_FILE");
        sipCmnControl.setOwnHostNameMode(false);
        SipRequestsTest::TearDown();
    }
    // Takes the whole request URI including its scheme, so that sips and tel targets can be
    // raised, which invite() with its fixed URI does not allow.
    static std::string inviteTo(const std::string& requestUri)
    {
        return "INVITE " + requestUri +
               " SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-swo\r\n"
               "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>\r\n"
               "Call-ID: swo@test\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
    }
};

TEST_F(SipSwitchOverTest, RedirectContactByTargetAndAddressing)
{
    struct sCase
    {
        const char* name;
        std::string requestUri;
        XLA::ContactAddrType target;
        bool fqdn;
        const char* contact;  // null: not answered
    };
    // The Contact keeps the scheme, user and transport text of the request URI, even the case of
    // "UDP", and replaces the host. With transport=tls the port becomes 5061, otherwise 5060. An
    // address is repeated as maddr, IPv6 with its brackets, while a host name gets no maddr.
    const std::vector<sCase> cases = {
        {"IPv4, UDP", "sip:2002@10.0.0.2;transport=UDP", XLA::CONTACT_ADDR_IPV4, false,
         "Contact: <sip:2002@10.9.9.8:5060;transport=UDP;maddr=10.9.9.8>\r\n"},
        {"no transport", "sip:2002@10.0.0.2", XLA::CONTACT_ADDR_IPV4, false,
         "Contact: <sip:2002@10.9.9.8:5060;maddr=10.9.9.8>\r\n"},
        {"TLS port", "sip:2002@10.0.0.2;transport=tls", XLA::CONTACT_ADDR_IPV4, false,
         "Contact: <sip:2002@10.9.9.8:5061;transport=tls;maddr=10.9.9.8>\r\n"},
        {"sips", "sips:2002@10.0.0.2;transport=tls", XLA::CONTACT_ADDR_IPV4, false,
         "Contact: <sips:2002@10.9.9.8:5061;transport=tls;maddr=10.9.9.8>\r\n"},
        {"tel", "tel:+4930123", XLA::CONTACT_ADDR_IPV4, false,
         "Contact: <tel:+4930123@10.9.9.8:5060;maddr=10.9.9.8>\r\n"},
        {"IPv6 in brackets", "sip:2002@10.0.0.2", XLA::CONTACT_ADDR_IPV6, false,
         "Contact: <sip:2002@[fd00::8]:5060;maddr=[fd00::8]>\r\n"},
        {"FQDN target, FQDN addressing", "sip:2002@10.0.0.2;transport=UDP", XLA::CONTACT_ADDR_FQDN, true,
         "Contact: <sip:2002@partner.example.net:5060;transport=UDP>\r\n"},
        {"DNS SRV target, FQDN addressing", "sip:2002@10.0.0.2", XLA::CONTACT_ADDR_DNSSRV, true, nullptr},
    };
    for (const sCase& c : cases)
    {
        sipCmnControl.setOwnHostNameMode(c.fqdn);
        m_dialog.m_remoteTargetSet.m_addrType = c.target;
        // The INVITE counts as handled even in the DNS SRV row, where no 302 is sent. The
        // application's hook is not reached in either case.
        EXPECT_EQ(raise(inviteTo(c.requestUri), 0x0000), 0) << c.name;
        EXPECT_TRUE(m_appl.m_hooks.empty()) << c.name;
        if (c.contact == nullptr)
        {
            EXPECT_TRUE(m_appl.m_sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(m_appl.m_sent.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.m_sent[0].eventId, cSipEvent::eSend3XX) << c.name;
        EXPECT_EQ(m_appl.m_sent[0].code, 302) << c.name;
        EXPECT_EQ(m_appl.m_sent[0].method, "INVITE") << c.name;
        // The full text is compared, which also shows that the 302 carries no Warning and no
        // second header.
        EXPECT_EQ(m_appl.m_sent[0].headers, c.contact) << c.name;
    }
}

// Where the interface the INVITE came in on switches source addresses, the
// redirection names this node's own address of connection path 1 on that
// interface (ordinary or mutual TLS, each with its own setting), and the
// port on which this node listens there.
TEST_F(SipSwitchOverTest, RedirectContactOnASwitchingInterfaceNamesTheOwnAddressOfPathOne)
{
    // The test changes the interface tables and switches of the global control object. The whole
    // object is copied first and put back at the end.
    const auto saved = std::make_unique<cSipCmnControl>(sipCmnControl);
    // The first table holds the ordinary interfaces and the second the mutual-TLS ones. Their
    // address ranges differ, so the host in the Contact tells which table was used, and the ending
    // .10 or .11 tells which entry.
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
        n.clear();
        n.add("192.0.2.10", 1, cSmNetworkInterfaces::LOCAL_PRIM);
        n.add("192.0.2.11", 1, cSmNetworkInterfaces::REMOTE_PRIM);
        s.clear();
        s.add("198.51.100.10", 1, cSmNetworkInterfaces::LOCAL_PRIM);
        s.add("198.51.100.11", 1, cSmNetworkInterfaces::REMOTE_PRIM);
    });
    struct sCase
    {
        const char* name;
        bool mtls;           // came in on the mutual-TLS interface
        bool switchNormal;   // source switching of the ordinary interfaces
        bool switchMtls;     // source switching of the mutual-TLS interfaces
        std::string requestUri;
        const char* contact;
    };
    const std::vector<sCase> cases = {
        {"ordinary, switching", false, true, false, "sip:2002@10.0.0.2",
         "Contact: <sip:2002@192.0.2.11:5060;maddr=192.0.2.11>\r\n"},
        {"ordinary, only the mutual-TLS interfaces switch", false, false, true, "sip:2002@10.0.0.2",
         "Contact: <sip:2002@10.9.9.8:5060;maddr=10.9.9.8>\r\n"},
        {"mutual TLS, switching", true, false, true, "sip:2002@10.0.0.2;transport=tls",
         "Contact: <sip:2002@198.51.100.11:5161;transport=tls;maddr=198.51.100.11>\r\n"},
        {"mutual TLS, only the ordinary interfaces switch", true, true, false, "sip:2002@10.0.0.2;transport=tls",
         "Contact: <sip:2002@10.9.9.8:5161;transport=tls;maddr=10.9.9.8>\r\n"},
    };
    m_dialog.m_remoteTargetSet.m_addrType = XLA::CONTACT_ADDR_IPV4;
    for (const sCase& c : cases)
    {
        sipCmnControl.m_switchSourceIp = c.switchNormal;
        sipCmnControl.m_switchSourceIpServer2Server = c.switchMtls;
        // The INVITE came on path 3 of its connection.
        m_recConnHdl.m_connId = 42;
        // Path 3 differs from the path named in the Contact, which shows that the path the INVITE
        // came on does not select the address.
        m_recConnHdl.m_connPath = 3;
        // The connection handle and the record's flag both say which kind of interface it was, so
        // they are set to the same answer.
        m_recConnHdl.m_server2server = c.mtls;
        m_recFlags2 = c.mtls ? sip_msg_struct_t::FLAG2_MTLS : 0;
        EXPECT_EQ(raise(inviteTo(c.requestUri), 0x0000), 0) << c.name;
        ASSERT_EQ(m_appl.m_sent.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.m_sent[0].code, 302) << c.name;
        EXPECT_EQ(m_appl.m_sent[0].headers, c.contact) << c.name;
    }
    sipCmnControl = *saved;
}

// The switching settings as the address step makes them from the
// interface descriptions: the ordinary interfaces without failover of
// their own switch source addresses (the redirection names the own address
// of path 1), the mutual-TLS ones with failover do not (it names the
// partner node).
TEST_F(SipSwitchOverTest, TheAddressStepsSwitchingSettingsChooseTheRedirectHost)
{
    const auto saved = std::make_unique<cSipCmnControl>(sipCmnControl);
    sipCmnControl.setContextType(65);
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
        n.clear();
        n.add("192.0.2.31", 1, cSmNetworkInterfaces::NODE_1_PRIM);
        n.add("192.0.2.32", 2, cSmNetworkInterfaces::NODE_2_PRIM);
        n.add("192.0.2.41", 1, cSmNetworkInterfaces::REMOTE_PRIM);
        // This is the deciding difference between the two tables: no failover for the ordinary
        // interfaces, failover for the mutual-TLS ones. Apart from this flag they have the same
        // layout.
        n.setFailoverFlag(cSmNetworkInterfaces::NODE_1_PRIM, false);
        s.clear();
        s.add("198.51.100.31", 1, cSmNetworkInterfaces::NODE_1_PRIM);
        s.add("198.51.100.32", 2, cSmNetworkInterfaces::NODE_2_PRIM);
        s.add("198.51.100.41", 1, cSmNetworkInterfaces::REMOTE_PRIM);
        s.setFailoverFlag(cSmNetworkInterfaces::NODE_1_PRIM, true);
    });
    int reads = 0;
    // Derives the two switching settings from the tables above, so it has to run after
    // updateInterfaces.
    ASSERT_EQ(sipCmnControl.setSipVipAndFqdn(reads, false), 0);
    // Fatal, because the Contacts expected below make sense only with exactly these two settings.
    ASSERT_TRUE(sipCmnControl.m_switchSourceIp);
    ASSERT_FALSE(sipCmnControl.m_switchSourceIpServer2Server);
    m_dialog.m_remoteTargetSet.m_addrType = getContactTypeForHost("10.0.0.1", true);
    struct sCase
    {
        const char* name;
        bool mtls;
        const char* contact;
    };
    const std::vector<sCase> cases = {
        {"ordinary", false, "Contact: <sip:2002@192.0.2.41:5060;maddr=192.0.2.41>\r\n"},
        {"mutual TLS", true, "Contact: <sip:2002@192.0.2.32:5060;maddr=192.0.2.32>\r\n"},
    };
    for (const sCase& c : cases)
    {
        m_recConnHdl.m_connId = 42;
        m_recConnHdl.m_connPath = 0;
        m_recConnHdl.m_server2server = c.mtls;
        m_recFlags2 = c.mtls ? sip_msg_struct_t::FLAG2_MTLS : 0;
        EXPECT_EQ(raise(inviteTo("sip:2002@10.0.0.2"), 0x0000), 0) << c.name;
        ASSERT_EQ(m_appl.m_sent.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.m_sent[0].code, 302) << c.name;
        EXPECT_EQ(m_appl.m_sent[0].headers, c.contact) << c.name;
    }
    sipCmnControl = *saved;
}

TEST_F(SipSwitchOverTest, RefusalsAnswerWithoutChangingTheCallState)
{
    m_dialog.m_remoteTargetSet.m_addrType = XLA::CONTACT_ADDR_IPV4;
    // A request-URI user of 64 characters is not taken.
    EXPECT_NE(raise(inviteTo("sip:" + std::string(64, '1') + "@10.0.0.2"), 0x0000), 0);
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 400);
    EXPECT_NE(m_appl.m_sent[0].headers.find(
                  "\"Request URL not valid. Request URL should be SIP-URL or TEL-URL.\""),
              std::string::npos);
    // In ordinary operation a refused initial INVITE leaves the call in 0x2800. Here the state
    // stays 0x0000.
    EXPECT_EQ(m_ctx.getCallState(), 0x0000);
    // The ordinary checks run first: Max-Forwards 0 is answered 483.
    std::string text = inviteTo("sip:2002@10.0.0.2");
    // Inserted in front of Content-Length, so the new line falls inside the header block and the
    // blank line after it stays the end of the headers.
    text.insert(text.find("Content-Length"), "Max-Forwards: 0\r\n");
    EXPECT_NE(raise(text, 0x0000), 0);
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 483);
    EXPECT_EQ(m_ctx.getCallState(), 0x0000);
}

// The 302 is sent as a user event whose result is the INVITE's: a 302 that
// cannot be sent fails the INVITE's processing (traced), and nothing else
// is answered. The remote target's address type is the one the dialog
// layer gives the INVITE's Contact host.
TEST_F(SipSwitchOverTest, ARedirectThatCannotBeSentFailsTheInvite)
{
    m_dialog.m_remoteTargetSet.m_addrType = getContactTypeForHost("10.0.0.1", true);
    ASSERT_EQ(m_dialog.m_remoteTargetSet.m_addrType, XLA::CONTACT_ADDR_IPV4);
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    // Remembers how long the trace file is now. Cutting it off here later leaves just the lines
    // written by this INVITE, whatever earlier tests have traced.
    const std::size_t from = vyttest::readFile(path).size();
    // Makes the recording hook report a failed send. It is put back right after the call, since
    // the second INVITE below has to succeed.
    m_appl.m_sendResult = 1;
    const int rc = raise(inviteTo("sip:2002@10.0.0.2"), 0x0000);
    m_appl.m_sendResult = 0;
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(rc, 1);
    // The 302 is recorded although sending it "failed", and the count of one shows that the
    // failure does not lead to a further error answer.
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 302);
    EXPECT_EQ(m_appl.m_sent[0].headers, "Contact: <sip:2002@10.9.9.8:5060;maddr=10.9.9.8>\r\n");
    const std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_NE(lines.find("] Failed processing SWO INVITE"), std::string::npos) << lines;
    EXPECT_EQ(m_ctx.getCallState(), 0x0000);
    // Sent, the INVITE is handled.
    EXPECT_EQ(raise(inviteTo("sip:2002@10.0.0.2"), 0x0000), 0);
}

TEST_F(SipSwitchOverTest, NormalOperationTakesTheOrdinaryPath)
{
    std::string why;
    // Writes the same key in the file that SetUp prepared. Nothing is initialised again, so the
    // INVITE below shows that the mode is looked up when a message arrives.
    ASSERT_TRUE(vyt::cfgSetValue(::getenv("VYT_CFG_FILE"), OP_MODE_KEY_SWITCH_OVER, "VytFalse", true, &why)) << why;
    EXPECT_EQ(raise(inviteTo("sip:2002@10.0.0.2"), 0x0000), 0);
    EXPECT_TRUE(m_appl.m_sent.empty());
    EXPECT_EQ(m_appl.m_hooks, std::vector<std::string>{"postInvite"});
}
// The destination of a message from an outgoing call's URI data: the send
// record takes its next hop, the dialog its transport type (traced).
TEST_F(SipRequestsTest, TheDestinationComesFromTheUriData)
{
    sTempUriData uri;
    uri.m_targetHost = "192.0.2.40";
    uri.m_targetPort = 5070;
    uri.m_transportType = WIB_TT_TCP;
    cMidDialogSendMsgData data;
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::size_t from = vyttest::readFile(path).size();
    // The result is split over two objects: host and port go to the send data, the transport type
    // to the dialog.
    EXPECT_EQ(m_appl.setSocket(&uri, &m_dialog, data), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(data.m_host, "192.0.2.40");
    EXPECT_EQ(data.m_port, 5070);
    EXPECT_EQ(m_dialog.m_transportType, WIB_TT_TCP);
    const std::string lines = vyttest::readFile(path).substr(from);
    // The search includes the line end, so the number has to match in full and not as the start of
    // a longer one.
    EXPECT_NE(lines.find("] setTransportType to " + std::to_string(WIB_TT_TCP) + "\n"), std::string::npos) << lines;
}

TEST_F(SipRequestsTest, TheInviteIsRebuiltFromWhatTheSetupLeft)
{
    // Without a saved SETUP and INVITE data only method, context and the
    // SDP flag are set (no SDP stored: flag clear even when set before).
    cSipCtxApplRequest bare;
    // Both flags are set beforehand to show that the rebuilding touches the SDP flag alone and
    // keeps the session refresh.
    bare.m_flags = cSipCtxApplRequest::FLAG_SDP_BODY | cSipCtxApplRequest::FLAG_SESSION_REFRESH;
    m_appl.restoreInviteRequest(bare, &m_ctx);
    EXPECT_EQ(bare.m_method, "INVITE");
    EXPECT_EQ(bare.m_ctx, &m_ctx);
    EXPECT_EQ(bare.m_uceMsg, nullptr);
    EXPECT_EQ(bare.m_flags, cSipCtxApplRequest::FLAG_SESSION_REFRESH);
    EXPECT_TRUE(bare.m_headerText.empty());

    // The SETUP of an outgoing call handed to the application is kept.
    auto setup = std::make_unique<cUceSetup>();
    setParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO);
    setup->m_3pccIndicator = UCE_3PCC_INDICATOR_3PCC;
    // The PDU area has to be initialised before data is added. m_pduLength is passed to each of
    // these calls as the running length.
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    const char body[] = "<xml/>";
    // The body goes in without its terminating zero, 6 bytes for "<xml/>". The content type below
    // is added with it, 15 characters and the zero making 16 bytes.
    setup->m_pduInfo.addData(body, sizeof body - 1, cUcePduInfo::PDU_TRANSIT_BODY, setup->m_pduLength);
    const char type[] = "application/xml";
    setup->m_pduInfo.addData(type, sizeof type, cUcePduInfo::eTLV_SipContentType, setup->m_pduLength);
    // Built after the last addData, because its length comes from sendLength() and has to cover
    // the data added above.
    VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, static_cast<int32_t>(setup->sendLength()), setup.get()};
    // The optional part of the context holds what the SETUP does not: ringing, passed headers,
    // interception text, QSIG data and option headers. It has to exist before the fields below are
    // set.
    m_ctx.createOptInfo();
    m_ctx.getOptInfo()->m_distRngAllowed = 3;
    m_ctx.getOptInfo()->m_transparencyPart = "X-Passed: 1\r\n";
    m_ctx.getOptInfo()->m_mimeCorrelationId = "LI,caseid=7";
    m_ctx.getOptInfo()->m_qsigMime = {1, 2, 3};
    m_ctx.getOptInfo()->m_optHdr = std::make_shared<genOptHdr>();
    m_ctx.getOptInfo()->m_optHdr->init();
    cSipCtxApplRequest first;
    first.m_ctx = &m_ctx;
    first.m_uceMsg = &platform;
    generateAndProcessEvent(&m_appl, UCE_APPL_SETUP, &first);
    ASSERT_NE(m_ctx.m_VytComMsgPtr, nullptr);
    // The saved data has to be at another address than the engine's buffer, or wiping that buffer
    // would wipe the saved SETUP too.
    ASSERT_NE(m_ctx.m_VytComMsgPtr->data, static_cast<void*>(setup.get()));
    // The engine's buffer may go: the copy stands on its own.
    std::memset(static_cast<void*>(setup.get()), 0, setup->sendLength());

    cSipCtxApplRequest again;
    m_appl.restoreInviteRequest(again, &m_ctx);
    // The request is given the context's own copy and no further one. It has to be done with the
    // message before the context's copy is released.
    EXPECT_EQ(again.m_uceMsg, m_ctx.m_VytComMsgPtr);
    EXPECT_EQ(again.m_transitBody, "<xml/>");
    EXPECT_EQ(again.m_transitContentType, "application/xml");
    EXPECT_EQ(again.m_distinctiveRinging, 3);
    EXPECT_EQ(again.m_headerText, "X-Passed: 1\r\n");
    EXPECT_EQ(again.m_interceptBody, "LI,caseid=7");
    EXPECT_EQ(again.m_signallingBody, (std::vector<uint8_t>{1, 2, 3}));
    // A plain pointer to an object that the context's shared_ptr keeps alive, so it is valid as
    // long as the optional part exists.
    EXPECT_EQ(again.m_optHdr, m_ctx.getOptInfo()->m_optHdr.get());
    // No SDP was stored in the context, so the SDP flag is missing here as well, while the
    // interception text brings its own flag.
    EXPECT_EQ(again.m_flags, cSipCtxApplRequest::FLAG_SETUP_MARK_1 | cSipCtxApplRequest::FLAG_SETUP_MARK_2 |
                                 cSipCtxApplRequest::FLAG_INTERCEPT_BODY);
    // The rebuilt INVITE carries the interception text as its body part.
    std::string headers;
    std::string built;
    // Two results have to agree: the length returned and the size of the text built. The
    // interception text is passed in through the rebuilt request.
    const int length = m_appl.buildSipMsgBody(&m_ctx, nullptr, headers, built, "v=0\r\n", "INVITE", "INVITE", &again);
    EXPECT_EQ(length, static_cast<int>(built.size()));
    EXPECT_NE(built.find("Content-Type: application/vnd.brandel.ombrin;charset=us-ascii\r\n"), std::string::npos)
        << built;
    // The blank line in front belongs to the search: it ends the part's own headers, so the text
    // has to start right after them.
    EXPECT_NE(built.find("\r\n\r\nLI,caseid=7\r\n"), std::string::npos) << built;
    // The data is released first because its pointer is inside the message that is deleted next.
    // Both context pointers are set to null afterwards, so that nothing later finds the released
    // memory.
    std::free(m_ctx.m_VytComMsgPtr->data);
    delete m_ctx.m_VytComMsgPtr;
    m_ctx.m_VytComMsgPtr = nullptr;
    delete m_ctx.getOptInfo();
    m_ctx.m_optInfoPtr = nullptr;
}
} // namespace

// An INVITE that meets a call in the Success state goes to the race
// handling only in normal operation: while new calls are switched over it is
// refused with 1, nothing is answered and the call state stays. (The call
// waits for the ACK of its own offer, so the race handling answers 491.)
TEST_F(SipSwitchOverTest, AnInviteInTheSuccessStateIsRefusedDuringSwitchOver)
{
    // This state is left untouched by the refused INVITE, so the same setting serves for the
    // second, normal-operation half of the test.
    m_ctx.m_bits.m_offerAnswerState = 1;
    EXPECT_EQ(raise(invite(""), 0x1000), 1);
    EXPECT_TRUE(m_appl.m_sent.empty());
    EXPECT_TRUE(m_appl.m_hooks.empty());
    EXPECT_EQ(m_ctx.getCallState(), 0x1000);
    std::string why;
    ASSERT_TRUE(vyt::cfgSetValue(::getenv("VYT_CFG_FILE"), OP_MODE_KEY_SWITCH_OVER, "VytFalse", true, &why)) << why;
    // The same INVITE in the same call state now gets its 491 and the result 0. The mode in the
    // configuration file is the only thing that changed in between.
    EXPECT_EQ(raise(invite(""), 0x1000), 0);
    ASSERT_EQ(m_appl.m_sent.size(), 1u);
    EXPECT_EQ(m_appl.m_sent[0].code, 491);
    m_ctx.m_bits.m_offerAnswerState = 0;
}
