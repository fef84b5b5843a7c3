// Sending to the transport dispatcher through real platform messaging (the test process is the
// dispatcher): the transport-out bytes, the text limits, the own-address refusal, destination ports
// and name resolution, register/unregister bodies, failed sends, a full dispatcher queue waited on,
// the error-reply reports and the credential-free message dump. The dispatcher's own handling is
// covered by the transport tests.
#include "OpLog.h"
#include "OpRtt.h"
#include "VytCom.h"
#include "VytSendWait.h"
#include "VytTestDirs.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnSend.h"
#include "sipTestProcess.h"
#include "sipCmnSendTrace.h"
#include "sipCmnTrace.h"
#include "sipMsg.h"
#include "sipStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const DISPATCHER = "sipsendtest";

struct sReceived
{
    int32_t type = 0;
    std::vector<uint8_t> body;
    std::string dest;  // the name it was sent to
};

std::vector<std::string> readLines(const std::string& path, const std::string& needle)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.find(needle) != std::string::npos)
            out.push_back(line);
    return out;
}

// Little-endian writers of the expected bytes, independent of the layout
// structures under test.
void put32(std::vector<uint8_t>& b, std::size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void putAddr(std::vector<uint8_t>& b, std::size_t at, const char* text)
{
    cMsgIPAddress a;
    a.init();
    a.setIPAddress(text);
    std::memcpy(b.data() + at, &a, sizeof a);
}
int32_t get32(const std::vector<uint8_t>& b, std::size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t get16(const std::vector<uint8_t>& b, std::size_t at)
{
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
std::string addrAt(const std::vector<uint8_t>& b, std::size_t at)
{
    cMsgIPAddress a;
    std::memcpy(&a, b.data() + at, sizeof a);
    char t[IP_ADDRESS_TEXT_SIZE];
    return a.getIPAddressText(t, sizeof t);
}

class SendTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_dir = sipStartTestProcess("sipsend-", DISPATCHER); }
    static void TearDownTestSuite() { VytComUnregister(); }

    void SetUp() override
    {
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        cSipCmnControl& c = sipCmnControl;
        c.setVirtualAddresses("192.0.2.10", "2001:db8::10", "198.51.100.10", "");
        c.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
            n.clear();
            s.clear();
        });
        c.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "", false);
        c.setSipPorts(5060, 5061, 5062);
        c.setTtudAlias(0, DISPATCHER);
        c.setProcessName("uagate11");
        c.setOwnAliasName("uagateGroup1");
        // Trace file and operator log of this test alone.
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipsend-log-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR);
        drain();
    }
    void TearDown() override
    {
        sipCmnControl = *m_saved;
        cFqdnMapLock lock;
        for (auto& [key, rec] : m_socketData.m_map)
            delete rec;
        m_socketData.m_map.clear();
    }

    static void drain()
    {
        sReceived r;
        while (receive(r, 0))
        {
        }
    }
    static bool receive(sReceived& out, int timeoutMs = 2000)
    {
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs, 0) != VytSuccess)
            return false;
        out.type = msg.type;
        out.body.assign(buffer.begin(), buffer.begin() + msg.length);
        out.dest = info.destName;
        return true;
    }
    static std::unique_ptr<cSipMsg> message(const std::string& text, const char* host, uint16_t port,
                                            int32_t transport = WIB_TT_UDP)
    {
        auto m = std::make_unique<cSipMsg>();
        m->m_text.assign(text.data(), text.size());
        m->m_host = host;
        m->m_port = port;
        m->m_transportType = transport;
        m->m_msgId = SIP_MSG_TYPE_INVITE;
        return m;
    }
    static std::vector<std::string> traceLines(const std::string& needle)
    {
        return readLines(OpRttTraceFilePath(), needle);
    }
    static std::vector<std::string> logLines(const std::string& needle) { return readLines(OpLogFilePath(), needle); }
    static void addCachedName(const char* name, const char* address)
    {
        cFqdnMapLock lock;
        auto* rec = new cSocketData();
        rec->setSlot(0, address, 0);
        rec->m_count = 1;
        m_socketData.m_map[name] = rec;
    }

    static inline std::string s_dir;
    std::unique_ptr<cSipCmnControl> m_saved;
};
} // namespace

TEST_F(SendTest, TransportOutBytes)
{
    const std::string text = "OPTIONS sip:b@192.0.2.50 SIP/2.0\r\nContent-Length: 0\r\n\r\n";
    auto m = message(text, "192.0.2.50", 5070, WIB_TT_TCP);
    m->m_ttudMid = 77;
    m->m_msgId = SIP_MSG_TYPE_OPTIONS;
    m->m_connHdl.m_connId = 0x1234;
    m->m_rcf5626Enabled = true;
    ASSERT_EQ(sendMsg(m.get()), 0u);

    sReceived r;
    ASSERT_TRUE(receive(r));
    EXPECT_EQ(static_cast<uint32_t>(r.type), SRS_TTUD_OUT_MSG);
    std::vector<uint8_t> expected(69 + text.size(), 0);
    put32(expected, 0, 77);
    put32(expected, 4, SIP_MSG_TYPE_OPTIONS);
    put32(expected, 8, 0x1234);
    put32(expected, 12, WIB_TT_TCP);
    putAddr(expected, 16, "192.0.2.10");
    put16(expected, 36, 5060);
    putAddr(expected, 40, "192.0.2.50");
    put16(expected, 60, 5070);
    put32(expected, 64, static_cast<int32_t>(text.size()));
    std::memcpy(expected.data() + 68, text.data(), text.size());
    expected[68 + text.size()] = 1;  // RFC 5626 flag
    EXPECT_EQ(r.body, expected);
    EXPECT_FALSE(m->m_saveResolvedHostNeeded);

    m->m_rcf5626Enabled = false;
    ASSERT_EQ(sendMsg(m.get()), 0u);
    ASSERT_TRUE(receive(r));
    ASSERT_EQ(r.body.size(), expected.size());
    EXPECT_EQ(r.body.back(), 0);
}

TEST_F(SendTest, LargestTextAcceptedNextRefused)
{
    const std::string largest(TTUD_MAX_SIP_TEXT, 'x');
    auto m = message(largest, "192.0.2.50", 5070);
    ASSERT_EQ(sendMsg(m.get()), 0u);
    sReceived r;
    ASSERT_TRUE(receive(r));
    ASSERT_EQ(r.body.size(), 32836u);
    EXPECT_EQ(get32(r.body, 64), 32767);
    EXPECT_EQ(std::string(r.body.begin() + 68, r.body.begin() + 68 + 32767), largest);

    auto big = message(largest + "y", "192.0.2.50", 5070);
    EXPECT_EQ(sendMsg(big.get()), 1u);
    EXPECT_FALSE(receive(r, 200));
    EXPECT_EQ(traceLines("outgoing msg is too large (>=32768)").size(), 1u);
}

TEST_F(SendTest, NoSendToOwnAddressAndPort)
{
    sReceived r;
    // Port 0 over UDP is 5060, our own listening port on our own address.
    auto own = message("x", "192.0.2.10", 0);
    EXPECT_EQ(sendMsg(own.get()), 1u);
    EXPECT_FALSE(receive(r, 200));
    EXPECT_EQ(traceLines("Source address matches destination address").size(), 1u);
    // The same address on another port is a different endpoint.
    auto other = message("x", "192.0.2.10", 5080);
    EXPECT_EQ(sendMsg(other.get()), 0u);
    EXPECT_TRUE(receive(r));
}

TEST_F(SendTest, DefaultPortsOfAnAddressDestination)
{
    struct sCase
    {
        int32_t transport;
        uint16_t remotePort;
        uint16_t localPort;
    } cases[] = {{WIB_TT_UDP, 5060, 5060}, {WIB_TT_TCP, 5060, 5060}, {WIB_TT_TLS, 5061, 5061}, {3, 5060, 5060}};
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR);
    for (const sCase& c : cases)
    {
        auto m = message("x", "2001:db8::50", 0, c.transport);
        ASSERT_EQ(sendMsg(m.get()), 0u) << c.transport;
        EXPECT_EQ(m->m_port, 0);  // the builder keeps port 0
        sReceived r;
        ASSERT_TRUE(receive(r));
        EXPECT_EQ(get16(r.body, 60), c.remotePort) << c.transport;
        EXPECT_EQ(get16(r.body, 36), c.localPort) << c.transport;
        EXPECT_EQ(addrAt(r.body, 40), "2001:db8::50");
        EXPECT_EQ(addrAt(r.body, 16), "2001:db8::10");  // own address of the remote's version
    }
    EXPECT_EQ(traceLines("uagateListeningPort(): Invalid transportType (=3); assume UDP & continue...").size(), 2u);
}

TEST_F(SendTest, HostNameDestinationIsResolved)
{
    addCachedName("gw.example.com", "192.0.2.60");
    auto m = message("x", "gw.example.com", 0, WIB_TT_TLS);
    ASSERT_EQ(sendMsg(m.get()), 0u);
    EXPECT_EQ(m->m_host, "192.0.2.60");
    EXPECT_EQ(m->m_port, 5061);
    EXPECT_TRUE(m->m_saveResolvedHostNeeded);
    sReceived r;
    ASSERT_TRUE(receive(r));
    EXPECT_EQ(addrAt(r.body, 40), "192.0.2.60");
    EXPECT_EQ(get16(r.body, 60), 5061);

    // A name that does not resolve: nothing is sent, the builder is unchanged.
    auto lost = message("x", "nohost.invalid", 0);
    EXPECT_NE(sendMsg(lost.get()), 0u);
    EXPECT_EQ(lost->m_host, "nohost.invalid");
    EXPECT_EQ(lost->m_port, 0);
    EXPECT_FALSE(lost->m_saveResolvedHostNeeded);
    EXPECT_FALSE(receive(r, 200));
    EXPECT_EQ(traceLines("Failed to get IP from FQDN cache for contact:nohost.invalid").size(), 1u);
}

TEST_F(SendTest, FailedPlatformSendIsLogged)
{
    sipCmnControl.setTtudAlias(0, "nodispatcher");
    auto m = message("x", "192.0.2.50", 5070);
    EXPECT_EQ(sendMsg(m.get()), 1u);
    // Event 2556014.
    EXPECT_EQ(logLines("fac=27 sev=3 evt=0x27006E Failed to send VYT message to nodispatcher - error 1025").size(), 1u);
}

// The dispatcher's queue is full (it catches up with a burst): the message
// waits for room and goes once the dispatcher has taken some, after the
// messages ahead of it; a queue that stays full is given up after the
// bound, traced and logged as such.
TEST_F(SendTest, AMessageWaitsForRoomInTheDispatchersFullQueue)
{
    constexpr int32_t kFiller = 0x7A5C0004;
    std::vector<char> filler(16 * 1024, 'f');
    VytComMsg_t fill{kFiller, VYT_COM_MSG_VERSION, static_cast<int32_t>(filler.size()), filler.data()};
    const auto fillQueue = [&] {
        int queued = 0;
        while (queued < 100000 && VytComSendMessage(DISPATCHER, &fill, 0) == VytSuccess)
            ++queued;
        EXPECT_EQ(___VytErrno, VYT_EQFULL) << "after " << queued << " messages";
        return queued;
    };
    const int queued = fillQueue();

    // The dispatcher takes its messages once the send waits for room.
    std::vector<int32_t> taken;
    const pid_t sender = vyttest::ownThreadId();
    std::thread dispatcher([&] {
        EXPECT_TRUE(vyttest::waitUntilThreadPolls(sender)) << "the send did not wait";
        for (int n = 0; n <= queued; ++n)
        {
            sReceived r;
            if (!receive(r, 5000))
                return;
            taken.push_back(r.type);
        }
    });
    auto m = message("OPTIONS sip:b@192.0.2.50 SIP/2.0\r\nContent-Length: 0\r\n\r\n", "192.0.2.50", 5070);
    EXPECT_EQ(sendMsg(m.get()), 0u);
    dispatcher.join();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(queued) + 1);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), kFiller), queued);
    EXPECT_EQ(static_cast<uint32_t>(taken.back()), SRS_TTUD_OUT_MSG);
    EXPECT_TRUE(logLines("Failed to send VYT message").empty());

    // Nobody takes anything: given up after the bound.
    fillQueue();
    EXPECT_EQ(sendMsg(m.get()), 1u);
    const std::string failure = std::string("Failed to send VYT message to ") + DISPATCHER +
                                " - error 1153: its queue stayed full for 1000 ms";
    EXPECT_EQ(logLines("fac=27 sev=3 evt=0x27006E " + failure).size(), 1u);
    EXPECT_EQ(traceLines(failure).size(), 1u);
    drain();
}

TEST_F(SendTest, MessageDumpHidesCredentials)
{
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR | SIPCMN_TRC_INFO);
    const std::string text = "REGISTER sip:example.com SIP/2.0\r\n"
                             "Authorization: Digest username=\"alice\", response=\"0123456789abcdef0123456789abcdef\"\r\n"
                             "X-VAMEX-Access-Token: tok-secret-value\r\n"
                             "Call-ID: dump-1@192.0.2.1\r\n\r\n";
    auto m = message(text, "192.0.2.50", 5070);
    ASSERT_EQ(sendMsg(m.get()), 0u);
    sReceived r;
    ASSERT_TRUE(receive(r));
    // The dispatcher gets the text as it is; the trace does not.
    EXPECT_NE(std::string(r.body.begin(), r.body.end()).find("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(traceLines("UAGATE: Sending SIP msg (len=").empty());
    EXPECT_FALSE(traceLines("Authorization: <hidden>").empty());
    EXPECT_FALSE(traceLines("Call-ID: dump-1@192.0.2.1").empty());
    EXPECT_TRUE(traceLines("0123456789abcdef").empty());
    EXPECT_TRUE(traceLines("tok-secret-value").empty());
}

TEST_F(SendTest, RegisterAndUnregisterBodies)
{
    sipCmnControl.setInstanceKey(12);
    cMsgIPAddress addr;
    addr.init();
    addr.setIPAddress("192.0.2.10");
    ASSERT_EQ(sipCmnControl.sipDispatcherRegister(true, addr, 5061, WIB_TT_TLS, SSL_TYPE_MUTUAL, DISPATCHER), 0);
    sReceived r;
    ASSERT_TRUE(receive(r));
    EXPECT_EQ(static_cast<uint32_t>(r.type), SRS_TTUD_REGISTER_MSG);
    ASSERT_EQ(r.body.size(), 372u);
    EXPECT_EQ(get32(r.body, 0), -1);
    EXPECT_EQ(static_cast<uint32_t>(get32(r.body, 4)), SRS_TTUD_REGISTER_MSG);
    EXPECT_EQ(get32(r.body, 8), WIB_TT_TLS);
    EXPECT_EQ(addrAt(r.body, 12), "192.0.2.10");
    EXPECT_EQ(get16(r.body, 32), 5061);
    EXPECT_EQ(get32(r.body, 40), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.body.data() + 44), "libSipPlugin.so");
    EXPECT_EQ(get32(r.body, 108), 76);
    EXPECT_EQ(get32(r.body, 112), 2);
    EXPECT_EQ(get32(r.body, 116), 12);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.body.data() + 120), "uagateGroup1");
    EXPECT_EQ(get32(r.body, 368), SSL_TYPE_MUTUAL);

    ASSERT_EQ(sipCmnControl.sipDispatcherRegister(false, addr, 5060, WIB_TT_UDP, SSL_TYPE_NONE, DISPATCHER), 0);
    ASSERT_TRUE(receive(r));
    EXPECT_EQ(static_cast<uint32_t>(r.type), SRS_TTUD_UNREGISTER_MSG);
    ASSERT_EQ(r.body.size(), 36u);
    EXPECT_EQ(get32(r.body, 0), -1);
    EXPECT_EQ(get32(r.body, 8), WIB_TT_UDP);
    EXPECT_EQ(addrAt(r.body, 12), "192.0.2.10");
    EXPECT_EQ(get16(r.body, 32), 5060);

    // No address: nothing is sent, and that is no failure.
    cMsgIPAddress none;
    none.init();
    EXPECT_EQ(sipCmnControl.sipDispatcherRegister(true, none, 5060, WIB_TT_UDP, SSL_TYPE_NONE, DISPATCHER), 0);
    none.setIPAddress("0.0.0.0");
    EXPECT_EQ(sipCmnControl.sipDispatcherRegister(true, none, 5060, WIB_TT_UDP, SSL_TYPE_NONE, DISPATCHER), 0);
    EXPECT_FALSE(receive(r, 200));
    // A dispatcher that is not there.
    EXPECT_EQ(sipCmnControl.sipDispatcherRegister(true, addr, 5060, WIB_TT_UDP, SSL_TYPE_NONE, "nodispatcher"), 1);
}

TEST_F(SendTest, OtherTransportFamilyMessagesPassTheGate)
{
    ttudConClose_t close{};
    close.seqNum = -1;
    close.msgType = SRS_TTUD_CON_CLOSE_MSG;
    close.conHdl = 9;
    EXPECT_EQ(sipVytComSendMessage(SRS_TTUD_CON_CLOSE_MSG, DISPATCHER, reinterpret_cast<unsigned char*>(&close),
                                   sizeof close, 0, false),
              0u);
    sReceived r;
    ASSERT_TRUE(receive(r));
    EXPECT_EQ(static_cast<uint32_t>(r.type), SRS_TTUD_CON_CLOSE_MSG);
    EXPECT_EQ(get32(r.body, 8), 9);
    // A transport-out shorter than its head or announcing more text than it
    // carries is refused.
    unsigned char shortBody[20] = {};
    EXPECT_EQ(sipVytComSendMessage(SRS_TTUD_OUT_MSG, DISPATCHER, shortBody, sizeof shortBody, 0, false), 1u);
    std::vector<uint8_t> lying(69 + 4, 0);
    put32(lying, 64, 100);
    putAddr(lying, 40, "192.0.2.50");
    EXPECT_EQ(sipVytComSendMessage(SRS_TTUD_OUT_MSG, DISPATCHER, lying.data(), static_cast<int>(lying.size()), 0, false),
              1u);
    EXPECT_FALSE(receive(r, 200));
}

TEST_F(SendTest, ProvisioningMessages)
{
    unsigned char body[8] = {};
    EXPECT_TRUE(sipSendVytMsgToXDM(body, sizeof body, static_cast<eSipXdmVytMsgType>(3)));
    EXPECT_EQ(traceLines("Invalid VYT MSG type to XDM Process").size(), 1u);
    // No provisioning process runs here: the send fails.
    EXPECT_TRUE(sipSendVytMsgToXDM(body, sizeof body, SIP_XDM_REGISTER));
    EXPECT_EQ(traceLines("failed to send VYT MSG to XDM Process").size(), 1u);
    sReceived r;
    EXPECT_FALSE(receive(r, 100));

    // With the provisioning aliases routed here each kind arrives with its
    // type, through its alias, carrying the body as given.
    const std::string aliases = s_dir + "/run/aliases";
    vyttest::writeFile(aliases, std::string("alias XdmSipAlias backup ") + DISPATCHER + "@1:4:1\n" +
                                    "alias XdmRegGroup backup " + DISPATCHER + "@1:4:1\n");
    const struct
    {
        eSipXdmVytMsgType m_kind;
        int32_t m_type;
        const char* m_alias;
    } cases[] = {
        {SIP_XDM_REGISTER, 0x1000683, "XdmSipAlias"},
        {SIP_XDM_CONTACT_CHANGE, 0x1000684, "XdmSipAlias"},
        {SIP_XDM_ACCESS_TOKEN, 0x100063D, "XdmRegGroup"},
    };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> sent = {'k', static_cast<uint8_t>('0' + c.m_kind), 0, 0xff, 7};
        std::vector<uint8_t> copy = sent;
        EXPECT_FALSE(sipSendVytMsgToXDM(copy.data(), static_cast<int>(copy.size()), c.m_kind)) << c.m_kind;
        ASSERT_TRUE(receive(r)) << c.m_kind;
        EXPECT_EQ(r.type, c.m_type) << c.m_kind;
        EXPECT_EQ(r.dest, c.m_alias) << c.m_kind;
        EXPECT_EQ(r.body, sent) << c.m_kind;
    }
    std::filesystem::remove(aliases);
}

namespace
{
// An error reply for a failed transport-out with the given text.
std::vector<uint8_t> outErrorReply(const std::string& text, int32_t reason)
{
    std::vector<uint8_t> copy(68 + text.size() + 1, 0);
    put32(copy, 0, 77);
    put32(copy, 4, 0);
    putAddr(copy, 40, "192.0.2.50");
    put16(copy, 60, 5070);
    put32(copy, 64, static_cast<int32_t>(text.size()));
    std::memcpy(copy.data() + 68, text.data(), text.size());
    std::vector<uint8_t> reply(20 + copy.size(), 0);
    put32(reply, 0, 0);
    put32(reply, 4, 77);
    put32(reply, 8, reason);
    put32(reply, 12, static_cast<int32_t>(SRS_TTUD_OUT_MSG));
    put32(reply, 16, static_cast<int32_t>(copy.size()));
    std::memcpy(reply.data() + 20, copy.data(), copy.size());
    return reply;
}
const ttudError_t* asError(const std::vector<uint8_t>& b)
{
    return reinterpret_cast<const ttudError_t*>(b.data());
}
} // namespace

TEST_F(SendTest, ErrorReplyOfTransportOutReportsTheCallId)
{
    const auto withId = outErrorReply("BYE sip:b@x SIP/2.0\r\nCall-ID: abc123@192.0.2.1\r\nCSeq: 2 BYE\r\n\r\n",
                                      TTUD_ERR_NO_CONNECTION);
    decodeTtudErrOnSendOfTtudOutMsg(asError(withId), static_cast<int>(withId.size()));
    const auto lines = logLines("TTUD Failed to send message from process uagate11 of type SRS_TTUD_OUT_MSG");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("fac=27 sev=3 evt=0x27006F"), std::string::npos) << lines[0];  // 2556015
    EXPECT_NE(lines[0].find("destination [192.0.2.50:5070], TTUD error reason=2, Call-ID or excerpt of msg = "
                            "abc123@192.0.2.1."),
              std::string::npos)
        << lines[0];

    // The other spelling of the header name.
    const auto lower = outErrorReply("BYE sip:b@x SIP/2.0\r\nCall-Id: low@h\r\n\r\n", 4);
    decodeTtudErrOnSendOfTtudOutMsg(asError(lower), static_cast<int>(lower.size()));
    EXPECT_EQ(logLines("Call-ID or excerpt of msg = low@h.").size(), 1u);
}

TEST_F(SendTest, ErrorReplyWithoutCallIdOrTruncatedReportsNothing)
{
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR | SIPCMN_TRC_INFO);
    const auto noId = outErrorReply("OPTIONS sip:b@x SIP/2.0\r\nCSeq: 1 OPTIONS\r\n\r\n", 4);
    decodeTtudErrOnSendOfTtudOutMsg(asError(noId), static_cast<int>(noId.size()));
    EXPECT_EQ(traceLines("uagate11:SRS_TTUD_ERROR_MSG: of type SRS_TTUD_OUT_MSG").size(), 1u);
    // A reply cut short, or one whose copy announces more than it carries.
    const auto full = outErrorReply("BYE sip:b@x SIP/2.0\r\nCall-ID: cut@h\r\n\r\n", 4);
    decodeTtudErrOnSendOfTtudOutMsg(asError(full), static_cast<int>(full.size()) - 30);
    auto lying = full;
    put32(lying, 20 + 64, 5000);
    decodeTtudErrOnSendOfTtudOutMsg(asError(lying), static_cast<int>(lying.size()));
    decodeTtudErrOnSendOfTtudOutMsg(nullptr, 0);
    EXPECT_TRUE(logLines("TTUD Failed to send message").empty());
    EXPECT_EQ(traceLines("malformed SRS_TTUD_ERROR_MSG").size(), 3u);
}

TEST_F(SendTest, ErrorReplyOfRegisterAndUnregister)
{
    ttudRegisterMsg_t reg{};
    reg.m_conHdl = -1;
    reg.m_msgType = SRS_TTUD_REGISTER_MSG;
    reg.m_transport = WIB_TT_TLS;
    reg.m_addr.setIPAddress("192.0.2.10");
    reg.m_port = 5061;
    std::strcpy(reg.m_pluginName, "libSipPlugin.so");
    reg.m_paramLen = 76;
    reg.m_sslType = SSL_TYPE_NORMAL;
    // A listening point that could not be opened is reported; a TLS one on
    // a node without a TLS certificate and key is how the node is set up:
    // traced only.
    struct sCase
    {
        int32_t reason;
        std::size_t logged;
    };
    for (const sCase c : {sCase{TTUD_ERR_BIND_FAILED, 1u}, sCase{TTUD_ERR_TLS_UNAVAILABLE, 0u}})
    {
        SCOPED_TRACE(c.reason);
        std::vector<uint8_t> reply(20 + sizeof reg, 0);
        put32(reply, 8, c.reason);
        put32(reply, 12, static_cast<int32_t>(SRS_TTUD_REGISTER_MSG));
        put32(reply, 16, sizeof reg);
        std::memcpy(reply.data() + 20, &reg, sizeof reg);
        const std::string line = "of type SRS_TTUD_REGISTER_MSG, (len=76) destination [192.0.2.10:5061], TTUD error "
                                 "reason=" + std::to_string(c.reason) +
                                 ", transportType 2, sslType=1, pluginName=libSipPlugin.so.";
        const std::size_t before = logLines(line).size();
        decodeTtudErrOnSendOfTtudRegUnRegMsg(asError(reply), static_cast<int>(reply.size()), SRS_TTUD_REGISTER_MSG);
        EXPECT_EQ(logLines(line).size() - before, c.logged);
        EXPECT_FALSE(traceLines(line).empty());
    }

    // An unregister copy is 36 bytes: what lies beyond it is reported empty.
    ttudUnregisterMsg_t unreg{};
    unreg.m_conHdl = -1;
    unreg.m_msgType = SRS_TTUD_UNREGISTER_MSG;
    unreg.m_transport = WIB_TT_UDP;
    unreg.m_addr.setIPAddress("192.0.2.10");
    unreg.m_port = 5060;
    std::vector<uint8_t> ureply(20 + sizeof unreg, 0);
    put32(ureply, 8, TTUD_ERR_NOT_REGISTERED);
    put32(ureply, 16, sizeof unreg);
    std::memcpy(ureply.data() + 20, &unreg, sizeof unreg);
    decodeTtudErrOnSendOfTtudRegUnRegMsg(asError(ureply), static_cast<int>(ureply.size()), 0x1234);
    EXPECT_EQ(logLines("of type SRS_TTUD_UNREGISTER_MSG, (len=0) destination [192.0.2.10:5060], TTUD error reason=6, "
                       "transportType 0, sslType=0, pluginName=.")
                  .size(),
              1u);
}

TEST_F(SendTest, MessageDumpsMaskSdpSecrets)
{
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR | SIPCMN_TRC_INFO);
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
                            "a=ice-pwd:IcePassword0123456789\r\n"
                            "a=key-mgmt:mikey MikeyData0123456789+/=\r\n"
                            "m=audio 5004 RTP/SAVP 0\r\n"
                            "a=crypto:1 AES_CM_128_HMAC_SHA1_80 INLINE:UpperKey0123456789|2^20\r\n"
                            "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:LowerKey0123456789\r\n";
    const std::string text = "INVITE sip:b@example.com SIP/2.0\r\nCall-ID: sdp-1@192.0.2.1\r\n"
                             "Content-Type: application/sdp\r\nContent-Length: " +
                             std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    const char* const secrets[] = {"IcePassword0123456789", "MikeyData0123456789", "UpperKey0123456789",
                                   "LowerKey0123456789"};
    auto m = message(text, "192.0.2.50", 5070);
    ASSERT_EQ(sendMsg(m.get()), 0u);
    sReceived r;
    ASSERT_TRUE(receive(r));
    // The dispatcher gets the SDP as it is; the dump of the sent message and
    // that of the error reply do not.
    EXPECT_NE(std::string(r.body.begin(), r.body.end()).find("IcePassword0123456789"), std::string::npos);
    const auto reply = outErrorReply(text, 4);
    decodeTtudErrOnSendOfTtudOutMsg(asError(reply), static_cast<int>(reply.size()));
    EXPECT_EQ(traceLines("a=ice-pwd:*********************").size(), 2u);
    EXPECT_EQ(traceLines("a=key-mgmt:mikey *").size(), 2u);
    EXPECT_EQ(traceLines("INLINE:******************|2^20").size(), 2u);
    for (const char* secret : secrets)
        EXPECT_TRUE(traceLines(secret).empty()) << secret;

    // A Call-ID without value is reported with the next line of the text,
    // here a line of the SDP, in the operator log.
    const auto excerpt = outErrorReply("BYE sip:b@x SIP/2.0\r\nCall-ID:\r\n\r\na=ice-pwd:IcePassword0123456789\r\n", 4);
    decodeTtudErrOnSendOfTtudOutMsg(asError(excerpt), static_cast<int>(excerpt.size()));
    EXPECT_EQ(logLines("Call-ID or excerpt of msg =a=ice-pwd:*********************.").size(), 1u);
    for (const char* secret : secrets)
        EXPECT_TRUE(logLines(secret).empty()) << secret;
}

TEST_F(SendTest, TransportHelpers)
{
    EXPECT_EQ(ttudTransport2xlaTransport(0), 1);
    EXPECT_EQ(ttudTransport2xlaTransport(1), 2);
    EXPECT_EQ(ttudTransport2xlaTransport(2), 4);
    EXPECT_EQ(ttudTransport2xlaTransport(7), 1);
    EXPECT_EQ(uagateListeningPort(WIB_TT_TLS, false), 5061);
    sipCmnControl.setOwnAddresses("192.0.2.10", "192.0.2.10", nullptr, nullptr, true);
    EXPECT_EQ(uagateListeningPort(WIB_TT_TLS, true), 5062);  // one address: the mutual-TLS port
    sipCmnControl.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "", false);
    EXPECT_EQ(uagateListeningPort(WIB_TT_TLS, true), 5061);
    EXPECT_EQ(uagateListeningPort(static_cast<transportType_t>(-1), false), 5060);
    sipCmnControl.setPeerAddresses("192.0.2.20", "", "198.51.100.20", "");
    EXPECT_EQ(localViaDomain(false, XLA::CONTACT_ADDR_IPV4), "192.0.2.10");
    EXPECT_EQ(localViaDomain(true, XLA::CONTACT_ADDR_IPV4), "198.51.100.10");
    EXPECT_EQ(localViaDomain(false, XLA::CONTACT_ADDR_IPV6), "2001:db8::10");
    EXPECT_EQ(peerViaDomain(false, XLA::CONTACT_ADDR_IPV4), "192.0.2.20");
    EXPECT_EQ(peerViaDomain(true, XLA::CONTACT_ADDR_IPV4), "198.51.100.20");
}

TEST_F(SendTest, SentMessagesAreCounted)
{
    sipStatistics.init();
    const int32_t byes = sipStatistics.getCount(cSipStatistics::numByeSent);
    const int32_t acks = sipStatistics.getCount(cSipStatistics::numAckForErrSent);
    sReceived r;

    auto bye = message("BYE sip:b@192.0.2.50 SIP/2.0\r\n\r\n", "192.0.2.50", 5070);
    bye->setDetailsForStatistics(cSipEvent::eSendRequest, "BYE", 0, "");
    ASSERT_EQ(sendMsg(bye.get()), 0u);
    ASSERT_TRUE(receive(r));
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numByeSent), byes + 1);

    // The ACK of a 4xx response is counted by the response it acknowledges.
    auto ack = message("ACK sip:b@192.0.2.50 SIP/2.0\r\n\r\n", "192.0.2.50", 5070);
    ack->setDetailsForStatistics(cSipEvent::eSendRequestAck, "ACK", cSipEvent::e4XXResponse, 0);
    ASSERT_EQ(sendMsg(ack.get()), 0u);
    ASSERT_TRUE(receive(r));
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numAckForErrSent), acks + 1);

    // A message that is not sent is not counted.
    auto refused = message("x", "192.0.2.10", 0);
    refused->setDetailsForStatistics(cSipEvent::eSendRequest, "BYE", 0, "");
    EXPECT_EQ(sendMsg(refused.get()), 1u);
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numByeSent), byes + 1);
    sipStatistics.stop();
}

TEST(TraceSafeText, CredentialHeadersAreHidden)
{
    struct sCase
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"INVITE x SIP/2.0\r\nAuthorization: Digest response=\"ab\"\r\n\r\nbody",
         "INVITE x SIP/2.0\r\nAuthorization: <hidden>\r\n\r\nbody"},
        // Continuation lines belong to the hidden header.
        {"R x SIP/2.0\r\nProxy-Authorization: Digest a=1,\r\n response=\"ab\"\r\nTo: x\r\n\r\n",
         "R x SIP/2.0\r\nProxy-Authorization: <hidden>\r\nTo: x\r\n\r\n"},
        {"R x SIP/2.0\r\nauthorization : a\r\nx-vamex-access-token:tok\r\n\r\n",
         "R x SIP/2.0\r\nauthorization : <hidden>\r\nx-vamex-access-token: <hidden>\r\n\r\n"},
        // The body is not a header section.
        {"R x SIP/2.0\r\nTo: x\r\n\r\nAuthorization: kept\r\n",
         "R x SIP/2.0\r\nTo: x\r\n\r\nAuthorization: kept\r\n"},
        {"R x SIP/2.0\r\nAuthorization: cut", "R x SIP/2.0\r\nAuthorization: <hidden>"},
        {"R x SIP/2.0\nAuthorization: lf only\n\n", "R x SIP/2.0\nAuthorization: <hidden>\n\n"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(sipTraceSafeText(c.in, std::strlen(c.in)), c.out) << c.in;
    EXPECT_EQ(sipTraceSafeText(nullptr, 10), "");
}
