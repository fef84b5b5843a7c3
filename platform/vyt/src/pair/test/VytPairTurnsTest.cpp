// The link thread's turns stay short whatever the work: a resend of every
// record and a burst of the partner's records, each slower than the stall
// limit as a whole (a hook makes every record take its time, as a large
// store or a slow machine does), go over many turns. The link stays up on
// both sides, the node never takes itself for stalled, and the partner ends
// with every record. A link of node 1 runs in this process with a context
// store of its own; the test plays node 2 on a loopback connection. And a
// link that waits for its partner's handshake waits in poll, turning at its
// tick.
#include "../VytPairLink.h"
#include "../VytPairProtocol.h"
#include "VytCtxStore.h"
#include "VytPairAuth.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vyt::pair;

namespace
{
const std::string kSecret = "turns-pair-secret-0123456789";
constexpr int kType = 7;
// Each record costs this much to the slowed link: the resend or the burst
// of kCount records takes four seconds, past the stall limit of three.
constexpr auto kRecordCost = std::chrono::milliseconds(8);
constexpr int kCount = 500;

std::string runDir()
{
    static const std::string dir = [] {
        const std::string d = vyttest::makeTempDirForProcess("vytpairturns");
        ::setenv("VYT_NODE_DIR", d.c_str(), 1);
        ::setenv("VYT_RUN_DIR", d.c_str(), 1);
        ::setenv("VYT_LOG_DIR", d.c_str(), 1);
        ::setenv("VYT_NODE_ID", "1", 1);
        return d;
    }();
    return dir;
}

// Node 2 as the link sees it: the handshake, then frames with their macs
// both ways. Records it receives are kept as its store would keep them (the
// newer version wins, a delete removes); it acknowledges what it applied
// and beats while it has nothing else to say.
class cPartner
{
public:
    ~cPartner()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool connect(uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string why;
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            !pairHandshake(m_fd, true, kSecret, 2, 1, m_session, why, 5000))
            return false;
        m_reader.setMac(true);
        m_lastSend = std::chrono::steady_clock::now();
        return true;
    }

    void send(uint16_t type, const std::string& payload) { sendAll(frame(type, payload)); }

    // One authenticated frame, numbered as the next one sent.
    std::string frame(uint16_t type, const std::string& payload)
    {
        const std::string header = frameHeader(type, static_cast<uint32_t>(payload.size()));
        cWriter seq;
        seq.u64(m_sendSeq++);
        const tMac mac = hmac({reinterpret_cast<const char*>(m_session.sendKey.data()), m_session.sendKey.size()},
                              {seq.out(), header, payload});
        return header + payload + std::string(reinterpret_cast<const char*>(mac.data()), mac.size());
    }

    void sendAll(const std::string& bytes)
    {
        for (size_t done = 0; done < bytes.size();)
        {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
        m_lastSend = std::chrono::steady_clock::now();
    }

    // Takes what the link sent within 50 ms; false once the link has
    // closed the connection (or sent a frame with a wrong mac).
    bool pump()
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0)
        {
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return false;
            if (n > 0)
                m_reader.append(buf, static_cast<size_t>(n));
        }
        const uint64_t before = m_recordFrames;
        for (;;)
        {
            uint16_t type = 0;
            std::string header, payload;
            tMac mac{};
            const auto r = m_reader.next(type, header, payload, mac);
            if (r == cFrameReader::NEED_MORE)
                break;
            cWriter seq;
            seq.u64(m_recvSeq++);
            const tMac want = hmac(
                {reinterpret_cast<const char*>(m_session.recvKey.data()), m_session.recvKey.size()},
                {seq.out(), header, payload});
            if (r != cFrameReader::FRAME || !macEqual(want.data(), mac.data()))
                return false;
            take(type, payload);
        }
        if (m_recordFrames != before)
        {
            cWriter ack;
            ack.u64(m_recordFrames);
            send(FRAME_ACK, ack.out());
        }
        if (std::chrono::steady_clock::now() - m_lastSend > std::chrono::milliseconds(500))
            send(FRAME_BEAT, "");
        return true;
    }

    struct sRecord
    {
        uint64_t version = 0;
        std::string data;
    };
    std::map<std::string, sRecord> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    uint64_t puts() const { return m_puts.load(); }
    uint64_t acked() const { return m_acked.load(); }

private:
    void take(uint16_t type, const std::string& payload)
    {
        cReader r(payload.data(), payload.size());
        if (type == FRAME_ACK)
        {
            m_acked.store(r.u64());
            return;
        }
        if (type != FRAME_PUT && type != FRAME_DEL)
            return;
        ++m_recordFrames;
        r.u32();
        const std::string name = r.take(r.u32());
        const uint64_t version = r.u64();
        std::lock_guard lock(m_mutex);
        const auto it = m_records.find(name);
        if (it != m_records.end() && it->second.version > version)
            return;
        if (type == FRAME_DEL)
        {
            m_records.erase(name);
            return;
        }
        r.u32();
        r.u32();
        r.text8();
        const std::string data = r.take(r.u32());
        m_records[name] = {version, data};
        ++m_puts;
    }

    int m_fd = -1;
    sPairSession m_session;
    cFrameReader m_reader;
    uint64_t m_sendSeq = 0, m_recvSeq = 0, m_recordFrames = 0;
    std::chrono::steady_clock::time_point m_lastSend{};
    mutable std::mutex m_mutex;
    std::map<std::string, sRecord> m_records;
    std::atomic<uint64_t> m_puts{0}, m_acked{0};
};

class VytPairTurns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_indexDir = runDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(m_indexDir);
        cPairLink::sPairConfig cfg;
        cfg.nodeId = 1;
        cfg.listen = "127.0.0.1:0";
        cfg.secret = kSecret;
        cfg.runDir = m_indexDir;
        cfg.log = [this](const std::string& text) {
            std::lock_guard lock(m_logMutex);
            m_log += text + "\n";
        };
        cfg.onRecord = [this] {
            if (m_slow.load())
                std::this_thread::sleep_for(kRecordCost);
        };
        ASSERT_TRUE(m_link.start(cfg));
        ASSERT_TRUE(m_store.open(runDir() + "/vytctx.store"));
    }

    void TearDown() override
    {
        m_stopPump.store(true);
        if (m_pump.joinable())
            m_pump.join();
        m_link.stop();
    }

    std::string log()
    {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }

    // The partner takes frames on a thread of its own until the test ends
    // or the link closes; meanwhile it notes whether the link ever said it
    // was down (its alive mark run out) once it had been up.
    void startPump()
    {
        m_pump = std::thread([this] {
            bool seenUp = false;
            while (!m_stopPump.load())
            {
                if (!m_partner.pump())
                {
                    m_closed.store(true);
                    return;
                }
                const bool up = m_link.isUp();
                seenUp = seenUp || up;
                if (seenUp && !up)
                    m_wentDown.store(true);
            }
        });
    }

    std::string m_indexDir;
    cPairLink m_link;
    vyt::ctx::cVytCtxStore m_store;
    cPartner m_partner;
    std::atomic<bool> m_slow{false}, m_stopPump{false}, m_closed{false}, m_wentDown{false};
    std::thread m_pump;
    std::mutex m_logMutex;
    std::string m_log;
};

// A link whose partner takes its connection and says nothing waits for the
// handshake in poll: it turns at its 20 ms tick, not without pause (a turn
// that found its next attempt due, which it cannot make while this one is
// under way, polled without waiting until the handshake's deadline).
TEST(VytPairLinkAttempt, ALinkWaitingForItsPartnersHandshakeSleepsBetweenTurns)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);

    const std::string dir = runDir() + "/attempt";
    std::filesystem::create_directories(dir);
    std::atomic<uint64_t> turns{0};
    std::mutex logMutex;
    std::string logText;
    cPairLink link;
    cPairLink::sPairConfig cfg;
    cfg.nodeId = 1;
    cfg.partner = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    cfg.secret = kSecret;
    cfg.runDir = dir;
    cfg.log = [&](const std::string& text) {
        std::lock_guard lock(logMutex);
        logText += text + "\n";
    };
    cfg.onTurn = [&] { ++turns; };
    ASSERT_TRUE(link.start(cfg));
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    const int partner = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(partner, 0);

    // Fifty turns past the back-off of the first attempt (100 ms), well
    // within the handshake's five seconds: at most one a tick unless
    // something came, and nothing does.
    const auto from = std::chrono::steady_clock::now();
    const uint64_t first = turns.load();
    const bool turned = vyttest::waitUntil([&] { return turns.load() >= first + 50; }, 20000);
    const auto took = std::chrono::steady_clock::now() - from;
    link.stop();
    ::close(partner);
    ::close(listener);
    ASSERT_TRUE(turned) << logText;
    EXPECT_GE(took, std::chrono::milliseconds(500))
        << "50 turns in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n"
        << logText;
}

// Node 1's records, made while node 2 was away, go to it at link-up in a
// resend that takes four seconds. Meanwhile node 1 deletes one record the
// resend has not reached and writes another again: each change goes by a
// frame of its own, and the resend does not send back the copies it took.
TEST_F(VytPairTurns, AResendLongerThanTheStallLimitGoesInSlicesAndTheLinkStaysUp)
{
    for (int i = 0; i < kCount; ++i)
    {
        const std::string name = "resent" + std::to_string(i), data = "v" + std::to_string(i);
        ASSERT_EQ(m_store.put(kType, name.data(), static_cast<int>(name.size()), nullptr, data.data(),
                              static_cast<int>(data.size()), true),
                  0);
    }
    // The link drains them with no partner: they are node 1's own.
    auto* h = static_cast<vyt::ctx::sCtxHeader*>(m_store.file().area());
    ASSERT_TRUE(vyttest::waitUntil([&] { return h->m_replHead == h->m_replTail; }, 10000));
    // The resend sends in the store's order: the last two go last.
    std::vector<std::string> order;
    m_store.forEach([&](const vyt::ctx::sReplicationItem& item) {
        if (item.m_name.rfind("resent", 0) == 0)
            order.push_back(item.m_name);
    });
    ASSERT_EQ(order.size(), static_cast<size_t>(kCount));
    const std::string deleted = order[kCount - 1], rewritten = order[kCount - 2];

    m_slow.store(true);
    ASSERT_TRUE(m_partner.connect(m_link.listenPort()));
    startPump();
    ASSERT_TRUE(vyttest::waitUntil([&] { return m_partner.puts() >= 10 || m_closed.load(); }, 30000));
    ASSERT_FALSE(m_closed.load()) << "the link closed before the resend went out\n" << log();
    // Both wait for the partner's acknowledgement, which comes while the
    // resend goes on.
    ASSERT_EQ(m_store.remove(kType, deleted.data(), static_cast<int>(deleted.size()), true), 0);
    ASSERT_EQ(m_store.put(kType, rewritten.data(), static_cast<int>(rewritten.size()), nullptr, "new", 3, true), 0);

    ASSERT_TRUE(vyttest::waitUntil(
        [&] { return log().find("deletes to the partner") != std::string::npos || m_closed.load(); }, 60000))
        << log();
    ASSERT_TRUE(vyttest::waitUntil(
        [&] { return m_partner.records().size() >= static_cast<size_t>(kCount - 1) || m_closed.load(); }, 30000));
    EXPECT_FALSE(m_closed.load()) << log();
    EXPECT_FALSE(m_wentDown.load()) << "the link took its own node for stalled\n" << log();
    EXPECT_EQ(log().find("stalled"), std::string::npos) << log();
    EXPECT_NE(log().find("sent " + std::to_string(kCount - 2) + " records and 0 deletes"), std::string::npos)
        << log();

    const auto held = m_partner.records();
    int missing = 0;
    for (int i = 0; i < kCount; ++i)
    {
        const std::string name = "resent" + std::to_string(i);
        if (name != deleted && name != rewritten && held.count(name) == 0)
            ++missing;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(held.count(deleted), 0u) << "the resend sent a deleted record back";
    ASSERT_EQ(held.count(rewritten), 1u);
    EXPECT_EQ(held.at(rewritten).data, "new") << "the resend's older copy came after the new one";
}

// Node 2 sends a burst of records that take node 1 four seconds to apply:
// node 1 applies them over many turns, acknowledging as it goes, and the
// link stays up.
TEST_F(VytPairTurns, APartnersBurstLongerThanTheStallLimitIsAppliedOverSeveralTurns)
{
    ASSERT_TRUE(m_partner.connect(m_link.listenPort()));
    ASSERT_TRUE(vyttest::waitUntil([&] { return m_link.isUp(); }, 10000));
    m_slow.store(true);
    std::string burst;
    for (int i = 0; i < kCount; ++i)
    {
        const std::string name = "burst" + std::to_string(i), data = "b" + std::to_string(i);
        cWriter w;
        w.u32(kType);
        w.u32(static_cast<uint32_t>(name.size()));
        w.bytes(name.data(), name.size());
        w.u64(1);
        w.u32(0);
        w.u32(0);
        w.text8("");
        w.u32(static_cast<uint32_t>(data.size()));
        w.bytes(data.data(), data.size());
        burst += m_partner.frame(FRAME_PUT, w.out());
    }
    m_partner.sendAll(burst);
    startPump();
    ASSERT_TRUE(vyttest::waitUntil(
        [&] { return m_partner.acked() >= static_cast<uint64_t>(kCount) || m_closed.load(); }, 60000))
        << log();
    EXPECT_FALSE(m_closed.load()) << log();
    EXPECT_FALSE(m_wentDown.load()) << "the link took its own node for stalled\n" << log();
    EXPECT_EQ(log().find("stalled"), std::string::npos) << log();
    int missing = 0;
    for (int i = 0; i < kCount; ++i)
    {
        const std::string name = "burst" + std::to_string(i);
        std::string data;
        if (m_store.get(kType, name.data(), static_cast<int>(name.size()), data) != 0 ||
            data != "b" + std::to_string(i))
            ++missing;
    }
    EXPECT_EQ(missing, 0);
}
} // namespace
