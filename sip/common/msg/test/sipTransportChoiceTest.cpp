// The choice of the transport a message from an own address leaves through, with real platform
// messaging: the test process is node 2's transport ("ttudProc2") of an instance on node 2, and
// node 1's transport is out of reach (no pair link). A refusal of node 1's transport, as its error
// reply gives it, sends the refused message again here and moves the later messages from that
// address; what does not say the address is missing moves nothing. The pair on the wire is
// covered by the rejoin tests of the pair fixture.
#include "OpRtt.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTestDirs.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTrace.h"
#include "sipTestProcess.h"
#include "sipTransportChoice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const HERE = "ttudProc2";
const char* const SHARED = "10.78.0.10";
const char* const OTHER = "10.78.0.20";

cMsgIPAddress address(const char* text)
{
    cMsgIPAddress a;
    a.init();
    a.setIPAddress(text);
    return a;
}

// A transport-out of the text from the address to a phone.
std::vector<unsigned char> transportOut(const char* local, const std::string& text, int32_t seq)
{
    ttudMessageOut_t head{};
    head.seqNum = seq;
    head.messageId = 2;
    head.conHdl = -1;
    head.transport = WIB_TT_UDP;
    head.localAddr = address(local);
    head.localPort = 5060;
    head.remoteAddr = address("10.78.0.100");
    head.remotePort = 5070;
    head.length = static_cast<int32_t>(text.size());
    std::vector<unsigned char> body(TTUD_OUT_HEAD_SIZE + text.size() + 1, 0);
    std::memcpy(body.data(), &head, sizeof head);
    std::memcpy(body.data() + TTUD_OUT_HEAD_SIZE, text.data(), text.size());
    return body;
}

// A register of a UDP listening point on the address.
std::vector<unsigned char> registration(const char* addr)
{
    ttudRegisterMsg_t reg{};
    reg.m_conHdl = -1;
    reg.m_msgType = SRS_TTUD_REGISTER_MSG;
    reg.m_transport = WIB_TT_UDP;
    reg.m_addr = address(addr);
    reg.m_port = 5060;
    std::vector<unsigned char> body(sizeof reg);
    std::memcpy(body.data(), &reg, sizeof reg);
    return body;
}

// A transport's error reply for the body.
std::vector<unsigned char> errorReply(uint32_t type, int32_t reason, const std::vector<unsigned char>& body)
{
    ttudError_t e{};
    e.ctxIdx = -1;
    e.reason = reason;
    e.messageType = type;
    e.messageLen = static_cast<int32_t>(body.size());
    std::vector<unsigned char> reply(TTUD_ERROR_HEAD_SIZE + body.size());
    std::memcpy(reply.data(), &e, sizeof e);
    std::memcpy(reply.data() + TTUD_ERROR_HEAD_SIZE, body.data(), body.size());
    return reply;
}

class TransportChoiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sipStartTestProcess("siptchoice-", HERE); }
    static void TearDownTestSuite() { VytComUnregister(); }

    void SetUp() override
    {
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        sipCmnControl.setNodeNumber(2);
        sipCmnControl.m_ownTtudState = cSipCmnControl::TTUD_STATE_RUNNING;
        sipTransportChoice::forgetAll();
        sipTransportChoice::setServing(true);
        drain();
    }
    void TearDown() override
    {
        sipTransportChoice::forgetAll();
        sipTransportChoice::setServing(true);
        sipCmnControl = *m_saved;
    }

    // Whatever waits for this process (the registrations a transport that
    // runs again gets among them).
    static void drain()
    {
        std::vector<unsigned char> body;
        std::string dest;
        int32_t type = 0;
        while (take(body, dest, type, 0))
        {
        }
    }
    static bool take(std::vector<unsigned char>& body, std::string& dest, int32_t& type, int timeoutMs)
    {
        std::vector<unsigned char> buffer(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs, 0) != VytSuccess)
            return false;
        body.assign(buffer.begin(), buffer.begin() + msg.length);
        dest = info.destName;
        type = msg.type;
        return true;
    }
    // The next transport-out to this process: its body and the name it was
    // sent to.
    static bool receive(std::vector<unsigned char>& body, std::string& dest, int timeoutMs = 2000)
    {
        int32_t type = 0;
        return take(body, dest, type, timeoutMs) && type == static_cast<int32_t>(SRS_TTUD_OUT_MSG);
    }

    // A message from the address to node 1's transport, as a path of the
    // partner's transport names it: where it went ("" when it could not be
    // sent), and whether it arrived here whole.
    static std::string sendFromPartnersPath(const char* local, bool& arrivedHere)
    {
        std::vector<unsigned char> body = transportOut(local, "OPTIONS sip:x SIP/2.0\r\n\r\n", 7);
        std::string alias = "ttudProc1@1";
        const unsigned result =
            sipSendToPathTransport(static_cast<int>(SRS_TTUD_OUT_MSG), alias, body.data(), static_cast<int>(body.size()), 0,
                                   false);
        std::vector<unsigned char> got;
        std::string dest;
        arrivedHere = result == 0 && receive(got, dest) && got == body && dest == HERE;
        return result == 0 ? alias : "";
    }

    std::unique_ptr<cSipCmnControl> m_saved;
};

// What a transport's error reply of node 1 leads to: whether the refused
// message is sent again here, and whether a later message from the
// refused address goes here instead of to node 1's transport.
TEST_F(TransportChoiceTest, ARefusalOfTheAddressMovesItsMessagesToTheOtherNodesTransport)
{
    struct sCase
    {
        const char* name;
        int fromNode;
        uint32_t type;
        int32_t reason;
        bool serving;
        bool hereRefusedItToo;
        bool sentAgain;
        bool laterMoved;
    };
    const sCase cases[] = {
        {"no listening point of the address", 1, SRS_TTUD_OUT_MSG, TTUD_ERR_NOT_REGISTERED, true, false, true, true},
        {"the address left the machine", 1, SRS_TTUD_OUT_MSG, TTUD_ERR_ADDRESS_GONE, true, false, true, true},
        {"listening on the address refused", 1, SRS_TTUD_REGISTER_MSG, TTUD_ERR_BIND_FAILED, true, false, false, true},
        {"a send that failed otherwise", 1, SRS_TTUD_OUT_MSG, TTUD_ERR_SEND_FAILED, true, false, false, false},
        {"a full queue", 1, SRS_TTUD_OUT_MSG, TTUD_ERR_QUEUE_FULL, true, false, false, false},
        {"told by a standby instance", 1, SRS_TTUD_OUT_MSG, TTUD_ERR_NOT_REGISTERED, false, false, false, false},
        {"from no transport", 0, SRS_TTUD_OUT_MSG, TTUD_ERR_NOT_REGISTERED, true, false, false, false},
        {"this node's transport refused it too", 1, SRS_TTUD_OUT_MSG, TTUD_ERR_NOT_REGISTERED, true, true, false,
         false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipTransportChoice::forgetAll();
        sipTransportChoice::setServing(c.serving);
        if (c.hereRefusedItToo)
            sipTransportChoice::cannotSendFrom(2, address(SHARED));
        const std::vector<unsigned char> refused = c.type == SRS_TTUD_OUT_MSG
                                                       ? transportOut(SHARED, "BYE sip:x SIP/2.0\r\n\r\n", 3)
                                                       : registration(SHARED);
        const std::vector<unsigned char> reply = errorReply(c.type, c.reason, refused);
        EXPECT_EQ(sipTakeTransportRefusal(reinterpret_cast<const ttudError_t*>(reply.data()),
                                          static_cast<int>(reply.size()), c.fromNode),
                  c.sentAgain);
        std::vector<unsigned char> got;
        std::string dest;
        const bool arrived = receive(got, dest, c.sentAgain ? 2000 : 100);
        EXPECT_EQ(arrived, c.sentAgain);
        if (c.sentAgain)
        {
            EXPECT_EQ(got, refused);
            EXPECT_EQ(dest, HERE);
        }

        bool here = false;
        EXPECT_EQ(sendFromPartnersPath(SHARED, here), c.laterMoved ? HERE : "");
        EXPECT_EQ(here, c.laterMoved);
        // A message from another address stays on its path.
        EXPECT_EQ(sendFromPartnersPath(OTHER, here), "");
        drain();
    }
}

// Node 1's transport that runs again is asked afresh: what it said before
// moves nothing any more.
TEST_F(TransportChoiceTest, ATransportThatRunsAgainIsAskedAfresh)
{
    const std::vector<unsigned char> reply =
        errorReply(SRS_TTUD_OUT_MSG, TTUD_ERR_ADDRESS_GONE, transportOut(SHARED, "BYE sip:x SIP/2.0\r\n\r\n", 3));
    ASSERT_TRUE(sipTakeTransportRefusal(reinterpret_cast<const ttudError_t*>(reply.data()),
                                        static_cast<int>(reply.size()), 1));
    drain();
    bool here = false;
    ASSERT_EQ(sendFromPartnersPath(SHARED, here), HERE);

    sipCmnControl.m_partnerTtudState = 1;
    VytNmProcessStatusMsg_t status{};
    std::strncpy(status.name, "ttudProc1", sizeof status.name - 1);
    status.status = cSipCmnControl::TTUD_STATE_RUNNING;
    VytComMsg_t msg{static_cast<int32_t>(VYT_MSG_NM_PROCESSSTATUS), 0, static_cast<int32_t>(sizeof status), &status};
    sipCmnControl.sipHandleVytMsgNmProcessStatus(msg);
    drain();
    EXPECT_EQ(sendFromPartnersPath(SHARED, here), "");
    EXPECT_FALSE(here);
}
} // namespace
