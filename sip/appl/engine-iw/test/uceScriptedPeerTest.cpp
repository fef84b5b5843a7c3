// The SIP side of a call against the scripted call-engine peer in a process
// of its own: the SETUP built from an INVITE goes out and is answered by
// SETUPACK, ADDRCOMPL and ANSWER addressed to the call's context; the RELEASE
// of a BYE is answered by RELEASEACK. Also the peer's script reader.
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipUceMsg.h"
#include "uceScriptedPeer.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Runs the peer as a forked child and the test itself as the SIP side, the two talking over the
// VytCom queues under the aliases below. A byte on a pipe holds the SIP side back until the child
// is registered, and only then does the test send. The context ties the exchange together: its
// source context must come back as the destination of each reply, and the engine context learned
// from the replies addresses the RELEASE. The script reader is tested in-process, without a child.
constexpr const char* kScriptedPeerName = "ucepeer";
constexpr const char* kSipSideName = "sipside";

struct sPeerGot
{
    // Stays 0 when nothing usable arrived, so a comparison with an expected message type fails.
    int32_t type = 0;
    cUceBaseMsg header;
};

// The next call-engine message for this process within timeoutMs.
sPeerGot receivePeerMsgFor(int timeoutMs)
{
    sPeerGot got;
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    // The length goes in as the buffer's capacity and is read below as the size received.
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0) == VytSuccess &&
        msg.length >= static_cast<int32_t>(sizeof(cUceBaseMsg)))
    {
        // Copied because a char buffer promises no alignment for the message struct.
        std::memcpy(&got.header, buffer.data(), sizeof got.header);
        got.type = got.header.m_messageId;
    }
    return got;
}

class UceScriptedPeerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Set before the fork, so the child inherits the same directories; the logical name
        // differs and is set on each side.
        const std::string dir = vyttest::makeTempDirForProcess("uce-peer-");
        ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
    }

    void TearDown() override
    {
        // The guard matters: after a failed fork m_child is -1, and kill(-1) would signal every
        // process the user may signal.
        if (m_child > 0)
        {
            ::kill(m_child, SIGTERM);
            ::waitpid(m_child, nullptr, 0);
        }
        VytComUnregister();
    }

    // The peer in a child process, registered before this process goes on.
    void startPeer(const std::string& script)
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // The fork comes before the parent registers, so each process makes a registration of its
        // own.
        m_child = ::fork();
        if (m_child == 0)
        {
            ::close(ready[0]);
            ::setenv("VYT_LOGICAL_NAME", kScriptedPeerName, 1);
            VytComRegInfo_t reg{};
            if (VytComRegister(2, &reg) != VytSuccess)
                ::_exit(1);
            std::vector<cUceScriptedPeer::sRule> rules;
            std::string error;
            if (!cUceScriptedPeer::parseScript(script, rules, error))
                ::_exit(2);
            cUceScriptedPeer peer(kScriptedPeerName);
            peer.setRules(std::move(rules));
            const char one = 1;
            (void)::write(ready[1], &one, 1);
            // The child never returns into the test framework; it serves until TearDown sends
            // SIGTERM.
            for (;;)
                peer.serve(1, 1000);
        }
        ::close(ready[1]);
        char byte = 0;
        // If the child exits early, its end of the pipe closes and read returns 0 instead of 1.
        // This works only because the parent has closed its own write end first.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::setenv("VYT_LOGICAL_NAME", kSipSideName, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
        sipCmnControl.setOwnAliasName(kSipSideName);
    }

    pid_t m_child = -1;
};
}  // namespace

TEST_F(UceScriptedPeerTest, SetupAnsweredAndByeAcknowledged)
{
    startPeer("on SETUP reply SETUPACK,ADDRCOMPL,ANSWER\non RELEASE reply RELEASEACK\n");
    cSipContext ctx;
    ctx.setIndex(9);
    ctx.setUaType(UA_SERVER);
    ctx.m_sourceContext.setNull();
    // The length is explicit because the name holds zero bytes, at which a string copy would stop:
    // 4 bytes starting with the index 9, then the 6 letters, make 10.
    std::memcpy(ctx.m_sourceContext.contextName, "\x09\x00\x00\x00SIPCTX", 10);
    std::strcpy(ctx.m_uceAlias, kScriptedPeerName);

    auto msg = uceParsed("INVITE sip:4711@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK1\r\n"
                         "From: <sip:1000@10.0.0.1>;tag=a\r\nTo: <sip:4711@10.0.0.2>\r\nCall-ID: peer-1\r\n"
                         "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContact: <sip:1000@10.0.0.1>\r\n"
                         "Content-Length: 0\r\n\r\n");
    auto setup = std::make_unique<cUceSetup>();
    // The event data only points at the INVITE and the SETUP, so both must outlive the call that
    // fills the SETUP.
    cEventData data(nullptr, msg.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
    ASSERT_EQ(ctx.sipFormUceSetupMsg(data), 0);
    // A true result means the send failed. The length is taken after forming, once the contents
    // are set.
    ASSERT_FALSE(ctx.sipSendUceMsg(UCE_MSGTYPE_SETUP, setup.get(), static_cast<int>(setup->sendLength()), 0, nullptr,
                                   nullptr));

    const int32_t expected[] = {UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_ADDRCOMPL, UCE_MSGTYPE_ANSWER};
    sCommonContextId engine{};
    for (const int32_t type : expected)
    {
        // The order is checked too: a reply that is late, missing or out of turn ends the test
        // here.
        const sPeerGot got = receivePeerMsgFor(10000);
        ASSERT_EQ(got.type, type);
        EXPECT_TRUE(got.header.m_destContext.sameName(ctx.m_sourceContext));
        EXPECT_STREQ(got.header.m_sourceAliasName.aliasName, kScriptedPeerName);
        // Overwritten by each reply, so the context of the ANSWER is the one kept.
        engine = got.header.m_sourceContext;
    }
    EXPECT_FALSE(engine.isNull());

    // Must be set before the RELEASE is formed and sent, so that it can name the peer's side of
    // the call.
    ctx.m_destContext = engine;
    auto bye = uceRequest("BYE", "");
    auto rel = std::make_unique<cUceRelease>(false);
    ctx.sipFormUceRelMsg(bye.get(), *rel, 16, 2, nullptr, 0, 0, 16, nullptr);
    ASSERT_FALSE(
        ctx.sipSendUceMsg(UCE_MSGTYPE_RELEASE, rel.get(), static_cast<int>(rel->sendLength()), 0, nullptr, nullptr));
    const sPeerGot ack = receivePeerMsgFor(10000);
    EXPECT_EQ(ack.type, UCE_MSGTYPE_RELEASEACK);
    EXPECT_TRUE(ack.header.m_destContext.sameName(ctx.m_sourceContext));
}

TEST(UceScriptedPeerScript, Reading)
{
    struct
    {
        const char* text;
        bool ok;
        // Rules expected after parsing. The first text has four lines, but the comment and the
        // blank one add nothing, which leaves 2; a rejected text must leave none.
        std::size_t rules;
    } const cases[] = {
        {"on SETUP reply SETUPACK,ANSWER\n# comment\n\non RELEASE reply -\n", true, 2},
        {"on SETUP reply BOGUS\n", false, 0},
        {"on SETUP answer SETUPACK\n", false, 0},
        {"on SETUP reply SETUPACK extra\n", false, 0},
        {"when SETUP reply SETUPACK\n", false, 0},
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, so rules or an error of an earlier text cannot satisfy the checks.
        std::vector<cUceScriptedPeer::sRule> rules;
        std::string error;
        EXPECT_EQ(cUceScriptedPeer::parseScript(c.text, rules, error), c.ok) << c.text;
        EXPECT_EQ(rules.size(), c.rules) << c.text;
        if (!c.ok)
        {
            EXPECT_FALSE(error.empty());
        }
    }
}
