// Test fixture of the transaction layer: the test process is the transport
// dispatcher (messages sent by the transactions arrive as real platform
// messages), the clock is moved by hand, a recording parent receives what
// the transactions hand on, and requests and responses are parsed texts. The
// process has an IPC key range of its own, so the store's locks are never
// those of another test process.
#pragma once

#include "OpLog.h"
#include "OpRtt.h"
#include "TtudMessages.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipHash.h"
#include "sipMsg.h"
#include "sipShmTestEnv.h"
#include "sipTestRecord.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"
#include "sipTxAnswerData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace txtest
{
inline const char* const DISPATCHER = "siptxtest";

// A message the dispatcher received: its text, destination and transport.
struct sSent
{
    std::string text;
    std::string host;
    uint16_t port = 0;
    int32_t transport = -1;
    int32_t mid = 0;
    int64_t at = 0;  // clock of the fixture when it was read
    bool keepAlive = false;  // the RFC 5626 byte after the text
    int32_t messageId = -1;  // the sender's message id in the transport head
    std::string body;        // the platform message as the transport got it
};

// The parent of the transactions: records every event it gets.
class cParent : public cSipEventHandler
{
public:
    struct sGot
    {
        int32_t id;
        cSipEventHandler* source;
        int appTimer;
    };
    int process_event(cSipEvent& e) override
    {
        int app = -1;
        if (e.m_eventId == cSipEvent::eTxTimeout && e.m_data != nullptr)
            app = static_cast<int>(reinterpret_cast<intptr_t>(static_cast<cSipTimer*>(e.m_data)->m_appTimerType));
        got.push_back({e.m_eventId, e.m_sourceHandler, app});
        return 0;
    }
    void removeChild(cSipEventHandler* child) override { removed.push_back(child); }
    // Keeps an INVITE's answer data as a dialog does.
    void keepInviteAnswer(const cSipTransactionBase& tx) override { keptAnswer = tx.keepAnswerData(answer); }
    // Told when a final answer of an INVITE server transaction went out.
    void inviteAnswerSent() override { ++answersSent; }
    std::vector<sGot> got;
    int answersSent = 0;
    std::vector<cSipEventHandler*> removed;
    sSipTxAnswerData answer{};
    bool keptAnswer = false;
};

class TxFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("siptx-");
        ::setenv("VYT_LOG_DIR", (s_dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (s_dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (s_dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", DISPATCHER, 1);
        OpRttInit(-1, DISPATCHER);
        OpRttReopen();
        OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON");
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    }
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
        c.setMultiThreaded(false);
        c.setTimers(500, 4000);
        c.setAuthEnabled(false);
        c.setClockTime(1000000);
        m_store = std::make_unique<cSipTimerTxData>();
        m_store->init();
        pSipTimerTxData = m_store.get();
        drain();
        m_liveEventsAtStart = sipLiveEventCount();
    }
    void TearDown() override
    {
        // Transactions still alive are freed through the store.
        m_store->cleanUpHashTable(true);
        pSipTimerTxData = nullptr;
        m_store.reset();
        sipCmnControl = *m_saved;
        sipCmnControl.releaseClockTime();
        // No SIP event the test raised outlives it: each was delivered and
        // deleted, or dropped with its freed transaction.
        EXPECT_EQ(sipLiveEventCount(), m_liveEventsAtStart);
    }

    int64_t now() const { return sipCmnControl.getClockTime(); }
    // Moves the clock by ms in steps of step ms, running the timers at each.
    void advance(int64_t ms, int64_t step = 100)
    {
        for (int64_t done = 0; done < ms;)
        {
            const int64_t d = (ms - done < step) ? ms - done : step;
            sipCmnControl.setClockTime(now() + d);
            done += d;
            cSipTimer::checkForExpiry();
            collect();
        }
    }

    static void drain()
    {
        sSent s;
        while (receive(s, 0))
        {
        }
    }
    static bool receive(sSent& out, int timeoutMs)
    {
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs, 0) != VytSuccess)
            return false;
        if (static_cast<uint32_t>(msg.type) != SRS_TTUD_OUT_MSG || msg.length < static_cast<int>(TTUD_OUT_HEAD_SIZE))
            return true;
        ttudMessageOut_t head{};
        std::memcpy(&head, buffer.data(), TTUD_OUT_HEAD_SIZE);
        int32_t len = 0;
        std::memcpy(&len, buffer.data() + 64, 4);
        out.text.assign(reinterpret_cast<const char*>(buffer.data()) + TTUD_OUT_HEAD_SIZE, static_cast<size_t>(len));
        const std::size_t keepAliveAt = TTUD_OUT_HEAD_SIZE + static_cast<std::size_t>(len);
        out.keepAlive = static_cast<std::size_t>(msg.length) > keepAliveAt && buffer[keepAliveAt] != 0;
        char host[IP_ADDRESS_TEXT_SIZE];
        cMsgIPAddress a;
        std::memcpy(&a, buffer.data() + 40, sizeof a);
        const char* h = a.getIPAddressText(host, sizeof host);
        out.host = h != nullptr ? h : "";
        std::memcpy(&out.port, buffer.data() + 60, 2);
        std::memcpy(&out.transport, buffer.data() + 12, 4);
        std::memcpy(&out.mid, buffer.data(), 4);
        out.messageId = head.messageId;
        out.body.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(msg.length));
        return true;
    }
    // Reads every message that is waiting (sends are synchronous).
    void collect()
    {
        sSent s;
        while (receive(s, 0))
        {
            s.at = now();
            m_sent.push_back(s);
        }
    }
    std::vector<sSent> takeSent()
    {
        collect();
        std::vector<sSent> out;
        out.swap(m_sent);
        return out;
    }

    // A received message record of a text from 192.0.2.50 on the transport.
    static std::unique_ptr<sip_msg_struct_t> record(const std::string& text, int32_t transport = WIB_TT_UDP,
                                                    const char* source = "192.0.2.50")
    {
        auto r = siptest::parsedRecord(text);
        r->m_transport = transport;
        r->m_remoteAddr.m_addr.init();
        r->m_remoteAddr.m_addr.setIPAddress(source);
        r->m_remoteAddr.m_port = 5060;
        return r;
    }

    // Runs an event with a received message through the transaction.
    static void deliver(cSipTransactionBase* tx, int32_t id, sip_msg_struct_t* msg, sSipEventData& data)
    {
        data.m_msg = msg;
        generateAndProcessEvent(tx, id, &data, nullptr);
    }
    // Hands a built message to the transaction (send events 20-27).
    static void send(cSipTransactionBase* tx, int32_t id, cSipMsg* msg) { generateAndProcessEvent(tx, id, msg); }

    static cSipTransactionBase* find(const std::string& key)
    {
        int rc = 0;
        return pSipTimerTxData->findTransactionByKey(key.c_str(), &rc);
    }

    static inline std::string s_dir;
    std::unique_ptr<cSipCmnControl> m_saved;
    std::unique_ptr<cSipTimerTxData> m_store;
    std::vector<sSent> m_sent;
    cParent m_parent;
    long m_liveEventsAtStart = 0;
};

inline std::string invite(const std::string& branch = "z9hG4bKinv1", const std::string& transport = "UDP",
                          const std::string& extra = "")
{
    return "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/" + transport + " 192.0.2.50:5070;branch=" + branch + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:alice@192.0.2.50>;tag=a1\r\n"
           "To: <sip:bob@192.0.2.10>\r\n"
           "Call-ID: call-1@192.0.2.50\r\n"
           "CSeq: 7 INVITE\r\n"
           "Contact: <sip:alice@192.0.2.50:5070>\r\n" +
           extra + "Content-Length: 0\r\n\r\n";
}

// The whole text of a file (a trace or log file), empty when it is missing.
inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string response(int code, const std::string& reason, const std::string& method = "INVITE",
                            const std::string& branch = "z9hG4bKcli1", int cseq = 7)
{
    return "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\n"
           "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=" + branch + "\r\n"
           "From: <sip:bob@192.0.2.10>;tag=b1\r\n"
           "To: <sip:carol@192.0.2.60>;tag=peer9\r\n"
           "Call-ID: out-1@192.0.2.10\r\n"
           "CSeq: " + std::to_string(cseq) + " " + method + "\r\n"
           "Content-Length: 0\r\n\r\n";
}
} // namespace txtest
