// The 200 OK to an outgoing INVITE through the call state table: how the
// offer/answer state decides between ACK now and ACK after the call
// engine's SDP, the ANSWER to the call engine, the releases of an answer
// without a usable SDP, and the dummy-SDP re-INVITE of a third-party
// controlled trunk call.
#include "UceAnswer.h"
#include "VytCfg.h"
#include "VytTestDirs.h"
#include "sipCmnCfgUtils.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "OpRtt.h"
#include "OpTime.h"
#include "UceRelease.h"
#include "sipCallSetupMethods.h"
#include "sipDialogProxy.h"
#include "sipDynShmData.h"
#include "sipSdp.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipTrace.h"

#include <fstream>

namespace
{
using cAnswerTest = cSipStateTest;

const char* const kAnswerOffer = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                           "m=audio 4000 RTP/AVP 0\r\n";
const char* const kAnswerSdp = "v=0\r\no=- 7 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                            "m=audio 5000 RTP/AVP 0\r\n";

std::vector<int32_t> applEvents(const cRecordingAppl& appl)
{
    std::vector<int32_t> events;
    for (const sApplOut& o : appl.m_out)
        events.push_back(o.event);
    return events;
}

// The dummy session of a third-party-controlled trunk call, set for a test
// through the configuration the SIP settings are read from: the address of
// each node, the codecs and the port (no port key when port is negative, so
// that the setting takes its default). No dummy session after.
class cDummySessionSettings
{
public:
    cDummySessionSettings(const char* address, const char* codecs, int32_t port, const char* address2 = "")
    {
        const char* saved = ::getenv("VYT_CFG_FILE");
        m_savedCfg = saved != nullptr ? saved : "";
        m_hadCfg = saved != nullptr;
        const std::string dir = vyttest::makeTempDirForProcess("dummysdp_");
        const std::string cfg = dir + "/config";
        std::ofstream(cfg) << "# dummy session\n";
        set(cfg, "Quv/Sip/1/DummyConnectionIpAddr", address);
        set(cfg, "Quv/Sip/2/DummyConnectionIpAddr", address2);
        set(cfg, "Quv/Sip/DummyCodecList", codecs);
        if (port >= 0)
            set(cfg, "Quv/Sip/DummyConnectionPort", std::to_string(port));
        reread(cfg);
        m_emptyCfg = dir + "/empty";
        std::ofstream(m_emptyCfg) << "# no dummy session\n";
        for (const char* key :
             {"Quv/Sip/1/DummyConnectionIpAddr", "Quv/Sip/2/DummyConnectionIpAddr", "Quv/Sip/DummyCodecList"})
            set(m_emptyCfg, key, "");
        set(m_emptyCfg, "Quv/Sip/DummyConnectionPort", "50000");
    }
    ~cDummySessionSettings()
    {
        reread(m_emptyCfg);
        if (m_hadCfg)
            ::setenv("VYT_CFG_FILE", m_savedCfg.c_str(), 1);
        else
            ::unsetenv("VYT_CFG_FILE");
    }
    cDummySessionSettings(const cDummySessionSettings&) = delete;
    cDummySessionSettings& operator=(const cDummySessionSettings&) = delete;

private:
    static void set(const std::string& cfg, const char* key, const std::string& value)
    {
        std::string why;
        EXPECT_TRUE(vyt::cfgSetValue(cfg, key, value, true, &why)) << why;
    }
    static void reread(const std::string& cfg)
    {
        ::setenv("VYT_CFG_FILE", cfg.c_str(), 1);
        sipVytCfgBeginParam();
        for (const char* key : {"Quv/Sip/1/DummyConnectionIpAddr", "Quv/Sip/2/DummyConnectionIpAddr",
                                "Quv/Sip/DummyCodecList", "Quv/Sip/DummyConnectionPort"})
            sipCmnControl.sipCmnReReadConfig(key);
        sipVytCfgEndParam(1);
    }
    std::string m_savedCfg;
    bool m_hadCfg = false;
    std::string m_emptyCfg;
};
} // namespace

TEST_F(cAnswerTest, AnswerToTheInviteCompletesOrWaitsForTheEngine)
{
    struct sCase
    {
        const char* name;
        const char* offer;          // the SDP of our INVITE
        bool earlyAnswer;           // a 183 carried the far end's answer
        bool settledEarly;          // and the offer/answer exchange was done before the 200
        const char* sdp;            // of the 200 OK
        int result;
        bool ack;                   // acknowledged at once
        std::vector<int32_t> engine;
        int32_t state;
        eSipMsgId timer;            // running afterwards (0 none checked)
    };
    const sCase cases[] = {
        {"answer in the 200", kAnswerOffer, false, false, kAnswerSdp, 0, true, {UCE_MSGTYPE_ANSWER}, eCompleted,
         static_cast<eSipMsgId>(0)},
        {"answer came early", kAnswerOffer, true, false, nullptr, 0, true, {UCE_MSGTYPE_ANSWER}, eCompleted,
         static_cast<eSipMsgId>(0)},
        // The exchange was settled before the 200, which repeats the same
        // SDP: nothing is owed by the engine, the call completes.
        {"settled early, same SDP again", kAnswerOffer, true, true, kAnswerSdp, 0, true, {UCE_MSGTYPE_ANSWER},
         eCompleted, static_cast<eSipMsgId>(0)},
        // A new SDP after the settled exchange is taken as the far end's
        // next session: the engine's media confirmation is awaited.
        {"settled early, new SDP", kAnswerOffer, true, true, kAnswerOffer, 0, true, {UCE_MSGTYPE_ANSWER},
         eWaitForMediaCnfr, SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK},
        // Our INVITE had no SDP: the 200 OK brings the offer, the engine
        // must give this side's SDP before the ACK goes.
        {"offer in the 200", nullptr, false, false, kAnswerSdp, 0, false, {UCE_MSGTYPE_ANSWER}, eWaitForMediaCnfr,
         SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK},
        // No answer to our offer at all: acknowledged, then released.
        {"answer missing", kAnswerOffer, false, false, nullptr, 1, true, {UCE_MSGTYPE_RELEASE}, eTerminating,
         SIP_TIMER_RELEASEACK},
        {"neither offer nor answer", nullptr, false, false, nullptr, 1, true, {UCE_MSGTYPE_RELEASE}, eTerminating,
         SIP_TIMER_RELEASEACK},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string(c.name) + "@a", c.offer);
        ASSERT_NE(ctx, nullptr);
        if (c.earlyAnswer)
        {
            auto early = farEndResponse(ctx->getCallId(), 183, kAnswerSdp);
            ASSERT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, early.get()), 0);
            engineMessagesSoFar();
            m_appl.m_out.clear();
            if (c.settledEarly)
            {
                ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
            }
        }
        auto ok = farEndResponse(ctx->getCallId(), 200, c.sdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), c.result);
        const std::vector<int32_t> events = applEvents(m_appl);
        const bool acked = !events.empty() && events.front() == cSipEvent::eSendRequestAck;
        EXPECT_EQ(acked, c.ack);
        if (acked)
        {
            EXPECT_EQ(std::string(ctx->m_topViaBranch).rfind("z9hG4bKSNCLLC", 0), 0u) << ctx->m_topViaBranch;
        }
        sEngineMsg m;
        std::vector<int32_t> engine;
        while (engine.size() < c.engine.size() && nextEngineMessage(m))
        {
            engine.push_back(m.messageId());
            if (m.messageId() == UCE_MSGTYPE_ANSWER)
            {
                EXPECT_EQ(m.body.size(), sizeof(cUceAnswer));
            }
        }
        EXPECT_EQ(engine, c.engine);
        EXPECT_TRUE(engineMessagesSoFar().empty());
        EXPECT_EQ(ctx->getCallState(), c.state);
        if (c.timer != 0)
        {
            EXPECT_GE(ctx->timerSlotOf(c.timer), 0);
        }
        m_appl.m_out.clear();
    }
}

// The 200 OK brought the far end's offer (our INVITE had none) and the
// engine never gives this side's answer: 60 x T1 after the 200 reached this
// process the call is released, its 200 acknowledged, then the BYE. Counted
// from its arrival, not from its handling: a 200 that waited 2 s in the
// queues of a loaded process leaves the wait 2 s shorter, so that the ACK
// and BYE still reach a phone that repeats its 200 for 64 x T1 from its
// first send and then gives up (keeping the call).
TEST_F(cAnswerTest, TheWaitForTheEnginesAnswerCountsFromThe200sArrival)
{
    constexpr int kWaitedMs = 2000;
    cSipContext* ctx = callingCall("late200@a");
    ASSERT_NE(ctx, nullptr);
    // The engine confirms the set-up: the call's only timer is then timer 154.
    cUceBaseMsg confirm{};
    confirm.m_messageId = UCE_MSGTYPE_SETUPCONFIRM;
    VytComMsg_t confirmMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, sizeof confirm, &confirm};
    EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUPCONFIRM, &confirmMsg), 0);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_SETUPCONFIRM), 0);
    auto ok = farEndResponse(ctx->getCallId(), 200, kAnswerSdp);
    ok->m_recvTime = static_cast<int64_t>(gethrtime()) - int64_t{kWaitedMs} * 1000000;
    EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
    ASSERT_EQ(ctx->getCallState(), eWaitForMediaCnfr);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_ANSWER});
    m_appl.m_out.clear();

    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(60 * sipCmnControl.getT1() - kWaitedMs + 100, note)) << "no time-out 60 x T1 after the arrival";
    EXPECT_EQ(timerOf(note), SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    std::vector<std::string> sent;
    for (const sApplOut& o : m_appl.m_out)
        sent.push_back(o.method);
    EXPECT_EQ(sent, (std::vector<std::string>{"ACK", "BYE"}));
    EXPECT_EQ(applEvents(m_appl).front(), cSipEvent::eSendRequestAck);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    m_appl.m_out.clear();
}

TEST_F(cAnswerTest, ReleaseOfAnAnswerWithoutUsableSdpNamesTheFault)
{
    for (bool parseError : {false, true})
    {
        SCOPED_TRACE(parseError);
        cSipContext* ctx = callingCall(std::string(parseError ? "bad" : "none") + "@sdp", kAnswerOffer);
        ASSERT_NE(ctx, nullptr);
        auto ok = farEndResponse(ctx->getCallId(), 200, nullptr);
        ok->m_sdp200ParseFailed = parseError;
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 1);
        // The ACK, then the BYE of the release.
        ASSERT_EQ(m_appl.m_out.size(), 2u);
        EXPECT_EQ(m_appl.m_out[0].method, "ACK");
        EXPECT_EQ(m_appl.m_out[1].method, "BYE");
        EXPECT_EQ(m_appl.m_out[1].reasonCause, 400);
        EXPECT_EQ(m_appl.m_out[1].reasonText, parseError ? "Bad Request (SDP Parser Error)" : "Bad Request (SDP Missing)");
        engineMessagesSoFar();
        m_appl.m_out.clear();
    }
}

TEST_F(cAnswerTest, OkOfAnotherRequestLeavesTheCallAlone)
{
    struct sCase
    {
        const char* method;
        int result;
    };
    const sCase cases[] = {{"BYE", 0}, {"NOTIFY", 0}, {"INFO", 1}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        cSipContext* ctx = callingCall(std::string(c.method) + "@other", kAnswerOffer);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_ANSWER, 60000), 0);
        auto ok = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-o\r\n"
                                        "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\n"
                                        "Call-ID: " + std::string(ctx->getCallId()) + "\r\nCSeq: 2 " + c.method +
                                        "\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), c.result);
        EXPECT_EQ(ctx->getCallState(), eCalling);
        EXPECT_TRUE(m_appl.m_out.empty());
        EXPECT_TRUE(engineMessagesSoFar().empty());
        // Only the 200 OK of a NOTIFY ends the call's supervision.
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_ANSWER) >= 0, std::string(c.method) != "NOTIFY");
    }
}

// The 200 OK of the CANCEL that an INVITE with Replaces made this side send
// is taken quietly; on any other call a 200 OK of a CANCEL is unexpected.
TEST_F(cAnswerTest, OkOfTheCancelOfACallTakenOverByReplaces)
{
    for (const bool replaces : {true, false})
    {
        SCOPED_TRACE(replaces ? "replaced" : "plain");
        cSipContext* ctx = callingCall(std::string(replaces ? "replaced" : "plain") + "@cancel", kAnswerOffer);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_replacesCall = replaces ? 1 : 0;
        const int32_t handled = ctx->m_handledSipEvent;
        auto ok = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-c\r\n"
                                        "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>\r\n"
                                        "Call-ID: " + std::string(ctx->getCallId()) +
                                        "\r\nCSeq: 1 CANCEL\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), replaces ? 0 : 1);
        // Only the unexpected one is recorded as the call's last message.
        EXPECT_EQ(ctx->m_handledSipEvent, replaces ? handled : SIP_MSG_200OK);
        EXPECT_EQ(ctx->getCallState(), eCalling);
        EXPECT_TRUE(m_appl.m_out.empty());
        EXPECT_TRUE(engineMessagesSoFar().empty());
    }
}

TEST_F(cAnswerTest, KeysetAndQsigLegsAcknowledgeThemselvesUnlessForced)
{
    struct sCase
    {
        eSipApplKind kind;
        bool force;
        bool sent;
    };
    const sCase cases[] = {
        {SIP_APPL_BASIC_CALL, false, true},
        {SIP_APPL_KEYSET_LINE, false, false},
        {SIP_APPL_KEYSET_LINE, true, true},
        {SIP_APPL_QSIG, false, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(n);
        cSipContext* ctx = newCall("ack" + std::to_string(n++) + "@k", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        std::strcpy(ctx->m_topViaBranch, "z9hG4bK-old");
        m_appl.m_out.clear();
        EXPECT_EQ(sipResponse200OK_SendAck(ctx, c.force), 0);
        EXPECT_EQ(m_appl.m_out.size(), c.sent ? 1u : 0u);
        // Every ACK built here has a branch of its own.
        EXPECT_STRNE(ctx->m_topViaBranch, "z9hG4bK-old");
    }
    cSipContext* ctx = newCall("twice@k", UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    sipResponse200OK_SendAck(ctx, false);
    const std::string first = ctx->m_topViaBranch;
    sipResponse200OK_SendAck(ctx, false);
    EXPECT_NE(first, ctx->m_topViaBranch);
}

TEST_F(cAnswerTest, ThirdPartyTrunkCallAnswersTheOfferWithAnInactiveDummySession)
{
    cDummySessionSettings dummy("10.9.9.9", "PCMU", 50000);
    cSipContext* ctx = callingCall("3pcc@a");
    ASSERT_NE(ctx, nullptr);
    ctx->setApplKind(SIP_APPL_NETELEM);
    ctx->m_bits.m_3pccNniCall = 1;
    ctx->m_bits.m_offerExpected = 1;

    // The far end's offer: no ACK, no ANSWER; a re-INVITE with the dummy
    // session goes out and the call waits for its answer.
    auto offer = farEndResponse(ctx->getCallId(), 200, kAnswerSdp);
    EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, offer.get()), 0);
    EXPECT_EQ(applEvents(m_appl), std::vector<int32_t>{UCE_APPL_MEDIA_INFO});
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_EQ(ctx->getCallState(), eCalling);
    EXPECT_EQ(ctx->m_bits.m_dummySdpReinvite, 1u);
    EXPECT_EQ(ctx->m_bits.m_offerAnswerState, 1u);
    EXPECT_EQ(ctx->m_lastSipEvent, SIP_MSG_REINVITE);
    ASSERT_NE(ctx->getSdpMsg(), nullptr);
    char text[2048] = {};
    ctx->getSdpMsg()->m_uceSideSdp.getSDP(text, sizeof text);
    EXPECT_NE(std::strstr(text, "c=IN IP4 10.9.9.9"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "m=audio 50000"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "a=inactive"), nullptr) << text;
    m_appl.m_out.clear();

    // Its answer is the real one: ACK at once, ANSWER; the engine still
    // owes this side's SDP for the far end's offer.
    auto answer = farEndResponse(ctx->getCallId(), 200, kAnswerSdp);
    EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, answer.get()), 0);
    EXPECT_EQ(applEvents(m_appl), std::vector<int32_t>{cSipEvent::eSendRequestAck});
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_ANSWER});
    EXPECT_EQ(ctx->m_bits.m_offerAnswerState, 3u);
    EXPECT_EQ(ctx->getCallState(), eWaitForMediaCnfr);
}

TEST_F(cAnswerTest, DummySessionAnsweredWithoutSdpReleasesTheCall)
{
    cDummySessionSettings dummy("10.9.9.9", "PCMU", 50000);
    cSipContext* ctx = callingCall("3pcc-nosdp@a");
    ASSERT_NE(ctx, nullptr);
    ctx->setApplKind(SIP_APPL_NETELEM);
    ctx->m_bits.m_3pccNniCall = 1;
    auto offer = farEndResponse(ctx->getCallId(), 200, kAnswerSdp);
    ASSERT_EQ(deliver(ctx, SIP_MSG_200OK, offer.get()), 0);
    m_appl.m_out.clear();
    auto empty = farEndResponse(ctx->getCallId(), 200, nullptr);
    EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, empty.get()), 1);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_EQ(ctx->getCallState(), eTerminating);
}

TEST_F(cAnswerTest, IncompleteDummySettingsSendNothing)
{
    struct sCase
    {
        const char* name;
        const char* address;
        const char* codecs;
        int32_t port;
    };
    const sCase cases[] = {
        {"no port", "10.9.9.9", "PCMU", 0},
        {"no codecs", "10.9.9.9", "", 50000},
        {"no address", "", "PCMU", 50000},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cDummySessionSettings dummy(c.address, c.codecs, c.port);
        cSipContext* ctx = newCall(std::string(c.name) + "@dummy", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eCalling, false);
        m_appl.m_out.clear();
        EXPECT_EQ(sendReinviteWithDummySdpAndModeInactive(ctx), 0);
        EXPECT_TRUE(m_appl.m_out.empty());
        EXPECT_EQ(ctx->m_bits.m_dummySdpReinvite, 0u);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, 0u);
    }
}

// The dummy session is the one the SIP settings give: the address of the
// node this process runs on, and port 50000 when none is configured.
TEST_F(cAnswerTest, DummySessionFollowsTheSipSettings)
{
    struct sCase
    {
        const char* name;
        int32_t node;
        int32_t port;  // configured port, negative: none configured
        const char* connection;
        const char* media;
    };
    const sCase cases[] = {
        {"node 1, no port configured", 1, -1, "c=IN IP4 10.9.9.9", "m=audio 50000"},
        {"node 2, port configured", 2, 40000, "c=IN IP4 10.8.8.8", "m=audio 40000"},
    };
    const int32_t node = sipCmnControl.getNodeNumber();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cDummySessionSettings dummy("10.9.9.9", "PCMU", c.port, "10.8.8.8");
        sipCmnControl.setNodeNumber(c.node);
        cSipContext* ctx = newCall(std::string(c.name) + "@dummy", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eCalling, false);
        m_appl.m_out.clear();
        EXPECT_EQ(sendReinviteWithDummySdpAndModeInactive(ctx), 0);
        sipCmnControl.setNodeNumber(node);
        EXPECT_EQ(applEvents(m_appl), std::vector<int32_t>{UCE_APPL_MEDIA_INFO});
        EXPECT_EQ(ctx->m_bits.m_dummySdpReinvite, 1u);
        char text[2048] = {};
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        ctx->getSdpMsg()->m_uceSideSdp.getSDP(text, sizeof text);
        EXPECT_NE(std::strstr(text, c.connection), nullptr) << text;
        EXPECT_NE(std::strstr(text, c.media), nullptr) << text;
    }
}

TEST_F(cAnswerTest, AckToOurAnswerSettlesTheOfferAndCompletes)
{
    const char* const kCallerSdp = kAnswerSdp;
    const char* const kOtherSdp = "v=0\r\no=- 7 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                                  "m=audio 5002 RTP/AVP 0\r\n";
    struct sCase
    {
        const char* name;
        uint32_t offerAnswer;  // before the ACK
        bool storedSdp;        // the caller's SDP is known already
        const char* sdp;       // of the ACK
        int result;
        std::vector<int32_t> engine;
        int32_t state;
        uint32_t offerAnswerAfter;
        int32_t primType;      // of the MEDIAINFO
    };
    const sCase cases[] = {
        {"same sdp ignored", 3, true, kCallerSdp, 0, {}, eCompleted, 3, 0},
        {"answer to our offer", 1, false, kCallerSdp, 0, {UCE_MSGTYPE_MEDIAINFO}, eCompleted, 3, 0},
        {"the offer once more", 2, true, kCallerSdp, 0, {UCE_MSGTYPE_MEDIAINFO}, eCompleted, 3, PRIMTYPE_200OKACKRESP},
        {"another offer", 2, true, kOtherSdp, 1, {UCE_MSGTYPE_RELEASE}, eTerminating, 2, 0},
        // A new offer in an ACK cannot be answered: passed on, then forgotten.
        {"offer in the ack", 3, true, kOtherSdp, 0, {UCE_MSGTYPE_MEDIAINFO}, eCompleted, 0, 0},
        {"no sdp, offer sent", 1, false, nullptr, 1, {UCE_MSGTYPE_RELEASE}, eTerminating, 1, 0},
        {"no sdp, exchanged", 3, true, nullptr, 0, {}, eCompleted, 3, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = answeredCall(std::string(c.name) + "@ack");
        ASSERT_NE(ctx, nullptr);
        if (c.storedSdp)
        {
            auto known = std::make_unique<cSdpNegotiator>();
            known->clear();
            ASSERT_EQ(known->sdpParse(kCallerSdp, 0), 0);
            ctx->sipUpdateNetworkSideSdp(known.get());
        }
        ctx->m_bits.m_offerAnswerState = c.offerAnswer;
        auto ack = callerAck(ctx->getCallId(), c.sdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_ACK, ack.get()), c.result);
        std::vector<int32_t> engine;
        sEngineMsg m;
        while (engine.size() < c.engine.size() && nextEngineMessage(m))
        {
            engine.push_back(m.messageId());
            if (m.messageId() == UCE_MSGTYPE_MEDIAINFO)
            {
                auto info = std::make_unique<cUceMediaInfo>();
                std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof *info));
                EXPECT_TRUE(hasParam(*info, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED));
                EXPECT_EQ(info->prim_type, c.primType);
                // The answer to this side's offer acknowledges it; other SDPs
                // go as requests.
                EXPECT_EQ(info->m_action, c.offerAnswer == 1 ? eActionAck : eActionRequest);
            }
        }
        EXPECT_EQ(engine, c.engine);
        EXPECT_TRUE(engineMessagesSoFar().empty());
        EXPECT_EQ(ctx->getCallState(), c.state);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswerAfter);
        m_appl.m_out.clear();
    }
}

// The same SDP once more in the ACK of an exchanged offer is ignored: the
// SDP state the receiver set from it is cleared, and that clearing is traced
// once.
TEST_F(cAnswerTest, AnSdpTheAckRepeatsIsIgnoredWithOneTrace)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-ack-same-sdp-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    cSipContext* ctx = answeredCall("same@acktrace");
    ASSERT_NE(ctx, nullptr);
    auto known = std::make_unique<cSdpNegotiator>();
    known->clear();
    ASSERT_EQ(known->sdpParse(kAnswerSdp, 0), 0);
    ctx->sipUpdateNetworkSideSdp(known.get());
    ctx->m_bits.m_offerAnswerState = 3;
    auto ack = callerAck(ctx->getCallId(), kAnswerSdp);
    // As the process core does before the table runs.
    ctx->setSdpState((ack->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0);
    ASSERT_TRUE(ctx->getSdpState());
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(run(ctx, SIP_MSG_ACK, ack.get()), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    EXPECT_FALSE(ctx->getSdpState());
    EXPECT_TRUE(engineMessagesSoFar().empty());
    int traced = 0;
    for (std::size_t at = written.find("setSdpState to: 0"); at != std::string::npos;
         at = written.find("setSdpState to: 0", at + 1))
        ++traced;
    EXPECT_EQ(traced, 1) << written;
}

TEST_F(cAnswerTest, AckOfACallToRenegotiateQueuesAMediaRequest)
{
    cSipContext* ctx = answeredCall("reneg@ack");
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_offerAnswerState = 3;
    ctx->m_bits.m_renegotiateSdp = 1;
    auto ack = callerAck(ctx->getCallId());
    EXPECT_EQ(deliver(ctx, SIP_MSG_ACK, ack.get()), 0);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    EXPECT_EQ(ctx->m_bits.m_renegotiateSdp, 0u);
    ASSERT_EQ(ctx->queuedMediaCount(), 1);
    const auto* queued = reinterpret_cast<const cUceMultiWayCallInfo*>(ctx->frontQMediaPtr()->data);
    EXPECT_EQ(queued->m_info.m_multiWayCallInfoType, UCE_MWCI_MEDIA_INFO_REQ);
}

namespace
{
// Calls whose application keeps dialog proxies for forked early dialogs.
class cForkingTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        sSipShmConfig c{};
        c.contexts = 64;
        c.contextsPerRange = 32;
        c.dialogs = 20;
        c.dialogStrPoolSize = 64;
        c.dialogProxies = 4;
        pSipDynShmData = new cSipDynShmData(11, c, true);
        ASSERT_TRUE(pSipDynShmData->ready());
        pSipDynShmData->Init();
    }
    void SetUp() override { sipCmnControl.m_passiveForking = true; }
    void TearDown() override
    {
        sipCmnControl.m_passiveForking = false;
        cSipStateTest::TearDown();
    }
};
} // namespace

TEST_F(cForkingTest, OkWithoutSdpAfterAnEarlyAnswerIsMarkedForTheForkingLogic)
{
    for (bool forking : {true, false})
    {
        SCOPED_TRACE(forking);
        sipCmnControl.m_passiveForking = forking;
        cSipContext* ctx = callingCall(std::string(forking ? "fork" : "plain") + "@nosdp", kAnswerOffer);
        ASSERT_NE(ctx, nullptr);
        auto early = farEndResponse(ctx->getCallId(), 183, kAnswerSdp);
        ASSERT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, early.get()), 0);
        engineMessagesSoFar();
        auto ok = farEndResponse(ctx->getCallId(), 200);
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
        EXPECT_EQ(ctx->localBit(CTXL_NO_SDP_200), forking);
        EXPECT_EQ(ctx->getSdpState(), forking);
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_ANSWER});
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        m_appl.m_out.clear();
    }
}

TEST_F(cForkingTest, LateOkOfAnotherEarlyDialogIsAcknowledgedAndEnded)
{
    cSipContext* ctx = callingCall("late@fork", kAnswerOffer);
    ASSERT_NE(ctx, nullptr);
    cSipDialogProxy* proxy = cSipDialogProxy::getNewDialogProxy(ctx, &m_dialog, "b2");
    ASSERT_NE(proxy, nullptr);
    m_appl.addDialogProxyToList(proxy);
    auto ok = farEndResponse(ctx->getCallId(), 200, kAnswerSdp);
    ASSERT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
    ASSERT_EQ(ctx->getCallState(), eCompleted);
    engineMessagesSoFar();

    struct sCase
    {
        const char* toTag;
        std::vector<std::string> sent;   // requests handed to the application
    };
    const sCase cases[] = {
        {"b2", {"ACK", "BYE"}},
        {"b3", {}},   // no early dialog of that tag
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.toTag);
        m_appl.m_out.clear();
        std::string text = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-out1\r\n"
                           "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=";
        text += c.toTag;
        text += "\r\nCall-ID: late@fork\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
        auto late = siptest::parsedRecord(text);
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, late.get()), 0);
        std::vector<std::string> sent;
        for (const sApplOut& o : m_appl.m_out)
            sent.push_back(o.method);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        EXPECT_TRUE(engineMessagesSoFar().empty());
    }
}
