// sendMsg, the listening-point registration and the error-reply report against the real transport
// process: a registered UDP listening point, a SIP text that reaches a UDP peer byte for byte, a
// TCP message to a closed port that comes back as an error reply naming its Call-ID, and sipp's
// OPTIONS on the configured SIP port before and after a port change.
#include "OpLog.h"
#include "TtudVytFixture.h"
#include "VytCfg.h"
#include "VytPaths.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipMsg.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace ttudtest;

namespace
{
class SendTransportTest : public cTransportProcessFixture
{
protected:
    void SetUp() override
    {
        cTransportProcessFixture::SetUp();
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        sipCmnControl.setVirtualAddresses("127.0.0.1", "", "", "");
        sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces&) { n.clear(); });
        sipCmnControl.setTtudAlias(0, m_transportName);
        sipCmnControl.setOwnAliasName("uagate11");
        sipCmnControl.setProcessName("uagate11");
    }
    void TearDown() override
    {
        sipCmnControl = *m_saved;
        cTransportProcessFixture::TearDown();
    }

    // Registers the UDP listening point through the settings object; the
    // port is taken again when someone else bound it meanwhile.
    uint16_t registerUdp()
    {
        cMsgIPAddress addr;
        addr.init();
        addr.setIPAddress("127.0.0.1");
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            const uint16_t port = freePort(false);
            for (int i = 0; i < 500; ++i)
            {
                if (sipCmnControl.sipDispatcherRegister(true, addr, port, WIB_TT_UDP, SSL_TYPE_NONE,
                                                        m_transportName.c_str()) == 0)
                    break;
                receive(m_scratch, 20, 1);  // the process is still starting
            }
            if (!receive(m_scratch, 300, static_cast<int32_t>(SRS_TTUD_ERROR_MSG)))
                return port;
        }
        return 0;
    }

    std::unique_ptr<cSipCmnControl> m_saved;
    sVytMsg m_scratch;
};
} // namespace

TEST_F(SendTransportTest, SipTextReachesTheUdpPeer)
{
    ASSERT_NE(registerUdp(), 0);
    cSock phone = cSock::udp("127.0.0.1");
    const std::string text = sipRequest("OPTIONS", "", "send-1");
    cSipMsg msg;
    msg.m_text.assign(text.data(), text.size());
    msg.m_host = "127.0.0.1";
    msg.m_port = phone.localPort();
    msg.m_transportType = WIB_TT_UDP;
    msg.m_msgId = SIP_MSG_TYPE_OPTIONS;
    ASSERT_EQ(sendMsg(&msg), 0u);
    std::string received;
    ASSERT_TRUE(phone.recvSome(received));
    EXPECT_EQ(received, text);
}

TEST_F(SendTransportTest, UndeliverableMessageComesBackAndIsReported)
{
    ASSERT_NE(registerUdp(), 0);
    const uint16_t closed = freePort(true);
    const std::string text = sipRequest("BYE", "", "gone-7@127.0.0.1");
    cSipMsg msg;
    msg.m_text.assign(text.data(), text.size());
    msg.m_host = "127.0.0.1";
    msg.m_port = closed;
    msg.m_transportType = WIB_TT_TCP;
    msg.m_msgId = SIP_MSG_TYPE_BYE;
    msg.m_ttudMid = 4711;
    ASSERT_EQ(sendMsg(&msg), 0u);

    sVytMsg reply;
    ASSERT_TRUE(receive(reply, 5000, static_cast<int32_t>(SRS_TTUD_ERROR_MSG)));
    ASSERT_GE(reply.m_body.size(), TTUD_ERROR_HEAD_SIZE);
    const auto* err = reinterpret_cast<const ttudError_t*>(reply.m_body.data());
    EXPECT_EQ(err->msgId, SIP_MSG_TYPE_BYE);
    EXPECT_EQ(err->ctxIdx, 4711);  // the sender finds its transaction by it
    EXPECT_EQ(err->messageType, SRS_TTUD_OUT_MSG);
    decodeTtudErrOnSendOfTtudOutMsg(err, static_cast<int>(reply.m_body.size()));

    std::ifstream log(OpLogFilePath());
    std::string line;
    int reports = 0;
    while (std::getline(log, line))
        if (line.find("of type SRS_TTUD_OUT_MSG") != std::string::npos &&
            line.find("destination [127.0.0.1:" + std::to_string(closed) + "]") != std::string::npos &&
            line.find("Call-ID or excerpt of msg = gone-7@127.0.0.1.") != std::string::npos)
            ++reports;
    EXPECT_EQ(reports, 1);
}

namespace
{
class OptionsThroughTransportTest : public SendTransportTest
{
protected:
    // sipp sends one OPTIONS to the port; true when the transport hands it
    // on to this process (several tries: the registration is handled
    // asynchronously).
    bool sippOptionsArrive(uint16_t port)
    {
        const std::string scenario = std::string(SIPCMN_SIPP_DIR) + "/options.xml";
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            const std::string cmd = "sipp -sf " + scenario + " -m 1 -t u1 -i 127.0.0.1 -p 0 -nostdin -timeout 5s " +
                                    "127.0.0.1:" + std::to_string(port) + " > " + m_dir + "/sipp.out 2>&1";
            if (std::system(cmd.c_str()) != 0)
                continue;
            sVytMsg in;
            while (receive(in, 1000, static_cast<int32_t>(SRS_TTUD_IN_MSG)))
            {
                const std::string body(in.m_body.begin(), in.m_body.end());
                if (body.find("OPTIONS sip:uagate@127.0.0.1:" + std::to_string(port)) != std::string::npos)
                    return true;
            }
        }
        return false;
    }
};
} // namespace

TEST_F(OptionsThroughTransportTest, SippOptionsReachesTheRegisteredPortAndTheNewOneAfterAChange)
{
    if (std::system("command -v sipp > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "sipp is not installed";
    sipCmnControl.setInstanceKey(11);
    const uint16_t first = freePort(false);
    std::filesystem::create_directories(m_dir + "/etc");
    std::string why;
    ASSERT_TRUE(vyt::cfgSetValue(vyt::cfgFile(), "Quv/Sip/IpPort", std::to_string(first), true, &why)) << why;
    ASSERT_TRUE(vyt::cfgSetValue(vyt::cfgFile(), "SipAddress/1/IPv4", "127.0.0.1", true, &why)) << why;
    sipVytCfgBeginParam();
    sipCmnControl.sipCmnReadConfig();
    sipVytCfgEndParam(1);
    ASSERT_EQ(sipCmnControl.getSipPort(0), first);
    // The listening points of the SIP port (UDP and TCP), retried while the
    // transport process starts.
    for (int i = 0; i < 500 && sipCmnControl.sipDispatcherRegister(true, false, SSL_TYPE_NONE, first) != 0; ++i)
        receive(m_scratch, 20, 1);
    EXPECT_TRUE(sippOptionsArrive(first));

    // A change of the port moves the listening points.
    const uint16_t second = freePort(false);
    ASSERT_TRUE(vyt::cfgSetValue(vyt::cfgFile(), "Quv/Sip/IpPort", std::to_string(second), true, &why)) << why;
    sipVytCfgBeginParam();
    EXPECT_FALSE(sipCmnControl.sipCmnReReadConfig("Quv/Sip/IpPort"));
    sipVytCfgEndParam(1);
    EXPECT_TRUE(sippOptionsArrive(second));
}
