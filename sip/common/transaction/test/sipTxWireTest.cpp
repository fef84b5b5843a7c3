// Transactions on the wire: the test process registers SIP listening points
// on loopback with the real transport process and runs server and client
// transactions on its own thread with the real clock, handing them what the
// transport delivers; sipp is the peer. What sipp received is read back from
// its message trace.
#include "TtudVytFixture.h"
#include "VytTestPorts.h"
#include "sipTxTestFixture.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using ttudtest::cSock;
using ttudtest::sIn;
using ttudtest::sVytMsg;

// One message of a sipp message trace: received or sent, and its text.
struct sTraced
{
    bool received = false;
    std::string text;
};

std::vector<sTraced> readTrace(const std::string& log)
{
    std::vector<sTraced> out;
    std::istringstream in(log);
    std::string line;
    sTraced* cur = nullptr;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // sipp logs a message it did not expect a second time, under a line
        // "Unexpected ... message received:": that copy is no new message.
        if (line.rfind("Unexpected ", 0) == 0)
        {
            cur = nullptr;
            continue;
        }
        if (line.find("message received") != std::string::npos || line.find("message sent") != std::string::npos)
        {
            out.push_back({line.find("received") != std::string::npos, ""});
            cur = &out.back();
            continue;
        }
        if (line.rfind("----------", 0) == 0)
        {
            cur = nullptr;
            continue;
        }
        if (cur != nullptr && !(cur->text.empty() && line.empty()))
            cur->text += line + "\n";
    }
    return out;
}

// Received (or sent) messages whose first line starts with `start`.
std::vector<std::string> traced(const std::vector<sTraced>& all, bool received, const std::string& start)
{
    std::vector<std::string> out;
    for (const sTraced& t : all)
        if (t.received == received && t.text.rfind(start, 0) == 0)
            out.push_back(t.text);
    return out;
}

// True once a socket is bound to the port (sipp is listening), as the
// kernel's socket tables show it: a UDP socket, or a listening TCP one
// (state 0A). A probe socket bound to the port would hold it for a moment,
// and sipp binding it in that moment fails ("Unable to bind main socket")
// and ends.
bool portTaken(uint16_t port, bool tcp)
{
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    return tcp ? vyttest::socketInTables({"/proc/net/tcp", "/proc/net/tcp6"}, wanted, true)
               : vyttest::socketInTables({"/proc/net/udp", "/proc/net/udp6"}, wanted);
}

// The value of a header line in a text ("" when absent).
std::string header(const std::string& text, const std::string& name)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(name.size() + 1);
    }
    return "";
}

class TxWireTest : public ttudtest::cTransportProcessFixture
{
protected:
    void SetUp() override
    {
        cTransportProcessFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        cSipCmnControl& c = sipCmnControl;
        c.setVirtualAddresses("127.0.0.1", "", "", "");
        c.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
            n.clear();
            s.clear();
        });
        c.setOwnAddresses("127.0.0.1", "", "", "", false);
        c.setTtudAlias(0, m_transportName);
        c.setOwnAliasName("uagate11");
        c.setProcessName("uagate11");
        c.setMultiThreaded(false);
        c.setTimers(500, 4000);
        c.setAuthEnabled(false);
        c.releaseClockTime();
        c.updateClockTime();
        m_store = std::make_unique<cSipTimerTxData>();
        m_store->init();
        pSipTimerTxData = m_store.get();

        m_udpPort = registerOnFreePort(WIB_TT_UDP);
        m_tcpPort = registerOnFreePort(WIB_TT_TCP);
        ASSERT_NE(m_udpPort, 0);
        ASSERT_NE(m_tcpPort, 0);
        c.setSipPorts(m_udpPort, 0, 0);
        // Registration is asynchronous: the TCP listener accepting a
        // connection shows that both points are in place.
        cSock probe;
        for (int i = 0; i < 500 && probe.fd() < 0; ++i)
        {
            probe = cSock::tcpConnect("127.0.0.1", m_tcpPort);
            if (probe.fd() < 0)
                ::poll(nullptr, 0, 10);
        }
        ASSERT_GE(probe.fd(), 0);
    }
    void TearDown() override
    {
        if (m_store)
        {
            m_store->cleanUpHashTable(true);
            pSipTimerTxData = nullptr;
            m_store.reset();
        }
        if (m_saved)
            sipCmnControl = *m_saved;
        cTransportProcessFixture::TearDown();
    }

    // sipp's media ports (audio and video two above) and its control port
    // between them, kept for this process: left to itself sipp takes the
    // first free ones from 6000 and 8888 on, ranges every sipp on the
    // machine shares. One sipp runs at a time here.
    static uint16_t sippOwnPorts()
    {
        static const uint16_t first = vyttest::reservedPorts(3);
        return first;
    }

    // Starts sipp on a scenario beside this test; returns its pid. The
    // message trace goes to <node dir>/<name>.msg.
    pid_t startSipp(const std::string& scenario, const char* transport, const std::vector<std::string>& extra,
                    const std::string& name)
    {
        const uint16_t own = sippOwnPorts();
        EXPECT_NE(own, 0);
        std::vector<std::string> argv = {SIPP_PROGRAM, "-sf", std::string(SIPTX_SIPP_DIR) + "/" + scenario,
                                         "-t", transport, "-i", "127.0.0.1", "-m", "1", "-timeout", "20s",
                                         "-timeout_error", "-nostdin", "-trace_msg", "-message_file",
                                         m_dir + "/" + name + ".msg", "-mp", std::to_string(own), "-cp",
                                         std::to_string(own + 1)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return spawn(argv, "", m_dir + "/" + name + ".out");
    }

    // The thread of the transactions: hands each message the transport
    // delivers to its transaction (creating server transactions for new
    // requests), lets the parent answer, and runs the timers, until sipp
    // has ended (bounded); returns sipp's exit status.
    int runUntilExit(pid_t sipp, const std::string& name)
    {
        int status = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        for (;;)
        {
            sVytMsg m;
            if (receive(m, 10, static_cast<int32_t>(SRS_TTUD_IN_MSG)))
                handle(m);
            sipCmnControl.updateClockTime();
            cSipTimer::checkForExpiry();
            answerParent();
            int st = 0;
            if (::waitpid(sipp, &st, WNOHANG) == sipp)
            {
                std::erase(m_children, sipp);
                status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline)
            {
                status = waitChild(sipp, 0);
                break;
            }
        }
        if (status != 0)
            ADD_FAILURE() << "sipp " << name << " ended with " << status << "\n"
                          << readFile(m_dir + "/" + name + ".out");
        return status;
    }

    // sipp calls our UDP or TCP point with a scenario, from a fresh start of
    // what the parent saw; returns the name of its output and trace files.
    std::string runCaller(const std::string& scenario, const std::string& prefix, bool udp)
    {
        m_parent.got.clear();
        m_requests.clear();
        m_repeats.clear();
        const std::string name = prefix + (udp ? "udp" : "tcp");
        const uint16_t port = udp ? m_udpPort : m_tcpPort;
        const pid_t sipp = startSipp(scenario, udp ? "u1" : "t1",
                                     {"127.0.0.1:" + std::to_string(port), "-p", std::to_string(vyttest::reservedPort())},
                                     name);
        EXPECT_EQ(runUntilExit(sipp, name), 0);
        return name;
    }

    void handle(const sVytMsg& m)
    {
        sIn in{};
        if (!ttudtest::parseIn(m.m_body, in))
            return;
        auto rec = siptest::parsedRecord(in.m_text);
        if (rec->pSipObject == nullptr)
            return;
        rec->m_transport = in.m_head.transport;
        rec->m_remoteAddr.m_addr = in.m_head.remoteAddr;
        rec->m_remoteAddr.m_port = in.m_head.remotePort;
        rec->m_localAddr.m_addr = in.m_head.localAddr;
        rec->m_localAddr.m_port = in.m_head.localPort;
        rec->m_connHdl.m_connId = in.m_head.conHdl;
        std::string key;
        getTxId(rec->pSipObject, key);
        int rc = 0;
        cSipTransactionBase* tx = pSipTimerTxData->findTransactionByKey(key.c_str(), &rc);
        auto data = std::make_unique<sSipEventData>();
        data->m_msg = rec.get();
        if (in.m_text.rfind("SIP/2.0 ", 0) == 0)
        {
            const int code = std::atoi(in.m_text.c_str() + 8);
            if (tx != nullptr && code >= 100 && code < 700)
                generateAndProcessEvent(tx, cSipEvent::e1XXResponse + (code / 100 - 1), data.get(), nullptr);
        }
        else if (in.m_text.rfind("ACK ", 0) == 0)
        {
            if (tx != nullptr)
                generateAndProcessEvent(tx, cSipEvent::eRequestAck, data.get(), nullptr);
        }
        else if (tx != nullptr)
        {
            ++m_repeats[key];
            generateAndProcessEvent(tx, cSipEvent::eRequest, data.get(), nullptr);
        }
        else
        {
            const bool invite = in.m_text.rfind("INVITE ", 0) == 0;
            const std::string method = in.m_text.substr(0, in.m_text.find(' '));
            tx = cSipTransactionBase::getNewTransaction(key, method.c_str());
            if (tx == nullptr)
                return;
            tx->m_txType = invite ? SIP_TX_INV_SERVER : SIP_TX_NONINV_SERVER;
            tx->m_parent.Set(&m_parent);
            m_requests.push_back({tx, key, invite, header(in.m_text, "Call-ID"), false});
            generateAndProcessEvent(tx, cSipEvent::eRequest, data.get(), nullptr);
        }
        m_records.push_back(std::move(rec));
        m_data.push_back(std::move(data));
    }

    // The parent answers: OPTIONS with 200 at once; an INVITE with 486 once
    // its repeated copy was taken in by the transaction.
    void answerParent()
    {
        for (sRequest& r : m_requests)
        {
            if (r.answered || (r.invite && m_repeats[r.key] == 0))
                continue;
            r.answered = true;
            std::snprintf(r.tx->m_toTag, sizeof(r.tx->m_toTag), "%s", "wire1");
            const int code = r.invite ? 486 : 200;
            auto* msg = new cSipMsg();
            const std::string callId = "Call-ID:" + r.callId + "\r\n";
            if (r.tx->sendResponse(code, msg, callId.c_str(), nullptr, 0) != 0)
            {
                delete msg;
                ADD_FAILURE() << "no response built";
                continue;
            }
            generateAndProcessEvent(r.tx, cSipEvent::eSendRequestAck + code / 100, msg);
        }
    }

    // Our INVITE to sipp at a port, through a client transaction.
    cSipTransactionBase* sendInvite(uint16_t port, int32_t transport, const std::string& branch)
    {
        const char* t = transport == WIB_TT_UDP ? "UDP" : "TCP";
        const std::string callId = "wire-" + branch + "@127.0.0.1";
        const std::string text = "INVITE sip:sipp@127.0.0.1:" + std::to_string(port) + " SIP/2.0\r\n"
                                 "Via: SIP/2.0/" + t + " 127.0.0.1:" + std::to_string(m_udpPort) + ";branch=" + branch +
                                 "\r\n"
                                 "Max-Forwards: 70\r\n"
                                 "From: <sip:uagate@127.0.0.1>;tag=w1\r\n"
                                 "To: <sip:sipp@127.0.0.1>\r\n"
                                 "Call-ID: " + callId + "\r\n"
                                 "CSeq: 1 INVITE\r\n"
                                 "Contact: <sip:uagate@127.0.0.1:" + std::to_string(m_udpPort) + ">\r\n"
                                 "Content-Length: 0\r\n\r\n";
        sipCmnControl.updateClockTime();
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId.c_str(), branch.c_str(), "INVITE", 0);
        if (tx == nullptr)
            return nullptr;
        tx->m_txType = SIP_TX_INV_CLIENT;
        tx->m_parent.Set(&m_parent);
        auto* msg = new cSipMsg();
        msg->m_text.assign(text.data(), text.size());
        msg->m_host = "127.0.0.1";
        msg->m_port = port;
        msg->m_transportType = transport;
        msg->m_msgId = SIP_MSG_TYPE_INVITE;
        generateAndProcessEvent(tx, cSipEvent::eSendRequest, msg);
        return tx;
    }

    size_t parentGot(int32_t id) const
    {
        size_t n = 0;
        for (const auto& g : m_parent.got)
            n += g.id == id ? 1 : 0;
        return n;
    }

    struct sRequest
    {
        cSipTransactionBase* tx;
        std::string key;
        bool invite;
        std::string callId;
        bool answered;
    };
    std::unique_ptr<cSipCmnControl> m_saved;
    std::unique_ptr<cSipTimerTxData> m_store;
    uint16_t m_udpPort = 0;
    uint16_t m_tcpPort = 0;
    txtest::cParent m_parent;
    std::vector<sRequest> m_requests;
    std::map<std::string, int> m_repeats;
    std::vector<std::unique_ptr<sip_msg_struct_t>> m_records;
    std::vector<std::unique_ptr<sSipEventData>> m_data;
};
} // namespace

// sipp calls us: each copy of the INVITE gets a 100 Trying and the copy is
// not handed on; the 486 is repeated over UDP until the ACK (never over TCP),
// and the ACK ends the repeats.
TEST_F(TxWireTest, IncomingInviteTryingRepeatsAndAck)
{
    for (const bool udp : {true, false})
    {
        SCOPED_TRACE(udp ? "UDP" : "TCP");
        const std::string name = runCaller("uac-invite-486.xml", "uac-", udp);
        ASSERT_EQ(m_requests.size(), 1u);
        EXPECT_EQ(parentGot(cSipEvent::eRequest), 1u);   // the repeated INVITE was absorbed
        EXPECT_EQ(parentGot(cSipEvent::eRequestAck), 0u);  // an ACK of a 486 stays in the transaction
        const std::vector<sTraced> trace = readTrace(readFile(m_dir + "/" + name + ".msg"));
        EXPECT_EQ(traced(trace, true, "SIP/2.0 100 Trying").size(), 2u);
        const size_t busy = traced(trace, true, "SIP/2.0 486").size();
        int rc = 0;
        if (udp)
        {
            EXPECT_GE(busy, 2u);
            // Acknowledged: no more repeats, timer I runs.
            cSipTransactionBase* tx = pSipTimerTxData->findTransactionByKey(m_requests[0].key.c_str(), &rc);
            ASSERT_NE(tx, nullptr);
            EXPECT_EQ(tx->m_state, SIP_TX_CONFIRMED);
        }
        else
        {
            EXPECT_EQ(busy, 1u);
            EXPECT_EQ(pSipTimerTxData->findTransactionByKey(m_requests[0].key.c_str(), &rc), nullptr);
        }
    }
}

// We call sipp: our INVITE is repeated over UDP (not over TCP) until the
// 486; the ACK carries the INVITE's branch, the 486's To tag and CSeq ACK,
// and over UDP is sent again for every repeated 486 (over TCP the ACK ends
// the transaction).
TEST_F(TxWireTest, OutgoingInviteRepeatsAndAcks)
{
    for (const bool udp : {true, false})
    {
        SCOPED_TRACE(udp ? "UDP" : "TCP");
        m_parent.got.clear();
        const std::string name = std::string("uas-") + (udp ? "udp" : "tcp");
        // A port below the ephemeral range, kept for this process: no other
        // socket can take it between the pick and sipp's bind.
        const uint16_t port = vyttest::reservedPort();
        ASSERT_NE(port, 0);
        // Over TCP the first ACK ends the transaction, so sipp repeats its
        // 486 only over UDP.
        const pid_t sipp =
            udp ? startSipp("uas-invite-486.xml", "u1",
                            {"-p", std::to_string(port), "-default_behaviors", "all,-abortunexp"}, name)
                : startSipp("uas-invite-486-once.xml", "t1", {"-p", std::to_string(port)}, name);
        // sipp listens once its socket is bound: wait for that (bounded; a
        // loaded machine can take seconds to start it), or for its end.
        bool listening = false;
        bool ended = false;
        for (int i = 0; i < 3000 && !listening && !ended; ++i)
        {
            listening = portTaken(port, !udp);
            if (!listening && ::waitpid(sipp, nullptr, WNOHANG) == sipp)
            {
                std::erase(m_children, sipp);
                ended = true;
            }
            else if (!listening)
                ::poll(nullptr, 0, 10);
        }
        ASSERT_TRUE(listening) << (ended ? "sipp ended before it listened:\n" : "sipp does not listen:\n")
                               << readFile(m_dir + "/" + name + ".out");
        const std::string branch = std::string("z9hG4bKout") + (udp ? "u" : "t");
        ASSERT_NE(sendInvite(port, udp ? WIB_TT_UDP : WIB_TT_TCP, branch), nullptr);
        EXPECT_EQ(runUntilExit(sipp, name), 0);

        const std::string traceText = readFile(m_dir + "/" + name + ".msg");
        SCOPED_TRACE("sipp's message trace:\n" + traceText);
        const std::vector<sTraced> trace = readTrace(traceText);
        const std::vector<std::string> invites = traced(trace, true, "INVITE ");
        if (udp)
            EXPECT_GE(invites.size(), 2u);
        else
            EXPECT_EQ(invites.size(), 1u);
        const std::vector<std::string> acks = traced(trace, true, "ACK ");
        const std::vector<std::string> busy = traced(trace, false, "SIP/2.0 486");
        ASSERT_FALSE(busy.empty());
        if (udp)
        {
            // Every copy of the 486 is acknowledged, the first and its
            // repeat, and there is no ACK without a copy before it. (A copy
            // of our INVITE still on its way when the 486 went out makes
            // sipp send the 486 once more.)
            EXPECT_EQ(acks.size(), busy.size());
            EXPECT_GE(busy.size(), 2u);
        }
        else
            EXPECT_EQ(acks.size(), 1u);
        ASSERT_FALSE(acks.empty());
        const std::string toTag = header(busy[0], "To").substr(header(busy[0], "To").find(";tag="));
        for (const std::string& ack : acks)
        {
            EXPECT_NE(header(ack, "Via").find("branch=" + branch), std::string::npos) << ack;
            EXPECT_NE(header(ack, "To").find(toTag), std::string::npos) << ack;
            EXPECT_EQ(header(ack, "CSeq"), " 1 ACK") << ack;
        }
        EXPECT_EQ(acks.front(), acks.back());
        EXPECT_EQ(parentGot(cSipEvent::e4XXResponse), 1u);   // the repeat is absorbed
    }
}

TEST_F(TxWireTest, OptionsGets200)
{
    for (const bool udp : {true, false})
    {
        SCOPED_TRACE(udp ? "UDP" : "TCP");
        runCaller("uac-options.xml", "options-", udp);
        EXPECT_EQ(m_requests.size(), 1u);
    }
}
