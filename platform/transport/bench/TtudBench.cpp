// SIP messages per second through the transport engine on loopback:
//   UdpIn    datagrams from a load generator -> transport-in at the sink
//   TcpIn    pipelined messages on one TCP connection -> transport-in
//   UdpOut   transport-out messages posted to the engine -> datagrams at a peer
// Each iteration moves a batch with a bounded number of messages in flight,
// so that the socket buffers never overflow. Run: build/bin/transport_bench
#include "TtudTestUtil.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

using namespace ttudtest;

namespace
{
class cCountingSink : public iTtudSink
{
public:
    void ttudSend(const std::string&, uint32_t type, const void*, std::size_t) override
    {
        if (type == SRS_TTUD_IN_MSG)
            m_in.fetch_add(1, std::memory_order_relaxed);
    }
    // Counted as it comes, as the program's sink hands the pieces on unjoined.
    void ttudSendParts(const std::string& to, uint32_t type, const sTtudPart*, std::size_t) override
    {
        ttudSend(to, type, nullptr, 0);
    }
    void ttudNotice(eTtudNotice, int32_t, const std::string&) override {}
    std::atomic<uint64_t> m_in{0};
};

// The engine with a UDP and a TCP listening point. m_error says why it could
// not be set up ("" when it was).
struct sRig
{
    cCountingSink m_sink;
    std::unique_ptr<cTtudEngine> m_engine;
    uint16_t m_udpPort = 0;
    uint16_t m_tcpPort = 0;
    bool m_started = false;
    std::string m_error;

    sRig()
    {
        m_engine = std::make_unique<cTtudEngine>(m_sink, sTtudEngineConfig{});
        if (!m_engine->init(m_error))
        {
            m_error = "engine init failed: " + m_error;
            return;
        }
        m_started = m_engine->start();
        if (!m_started)
        {
            m_error = "engine did not start";
            return;
        }
        for (int32_t t : {WIB_TT_UDP, WIB_TT_TCP})
        {
            const auto reg = makeRegister(t, "127.0.0.1", 0, TTUD_CON_MGMT_NONE, "uagate_G1");
            m_engine->post("uagate11", SRS_TTUD_REGISTER_MSG, reg.data(), reg.size());
        }
        m_engine->sync();
        for (const sTtudListenInfo& l : m_engine->listeners())
            (l.m_transport == WIB_TT_UDP ? m_udpPort : m_tcpPort) = l.m_port;
        if (m_udpPort == 0 || m_tcpPort == 0)
            m_error = "no UDP or TCP listening point";
    }
    ~sRig()
    {
        if (!m_started)
            return;
        m_engine->stop();
        m_engine->join();
    }
    // False (and the benchmark skipped with the reason) when the rig is not up.
    bool ready(benchmark::State& state) const
    {
        if (!m_error.empty())
            state.SkipWithError(m_error.c_str());
        return m_error.empty();
    }
};

// Waits until `counter` reaches `target` or nothing moved for `idle` (a lost
// datagram, or delivery that stopped); returns the value reached.
uint64_t waitFor(const std::atomic<uint64_t>& counter, uint64_t target,
                 std::chrono::milliseconds idle = std::chrono::milliseconds(200))
{
    uint64_t last = counter.load();
    auto since = std::chrono::steady_clock::now();
    while (last < target)
    {
        const uint64_t now = counter.load();
        if (now != last)
        {
            last = now;
            since = std::chrono::steady_clock::now();
        }
        else if (std::chrono::steady_clock::now() - since > idle)
            break;
        else
            std::this_thread::yield();
    }
    return last;
}

const std::string kMsg = sipRequest("OPTIONS", "", "bench-call-id-0123456789@127.0.0.1");
constexpr int kBatch = 20000;
constexpr uint64_t kWindow = 512;
} // namespace

static void UdpIn(benchmark::State& state)
{
    sRig rig;
    if (!rig.ready(state))
        return;
    cSock gen = cSock::udp("127.0.0.1");
    uint64_t delivered = 0;
    for (auto _ : state)
    {
        const uint64_t base = rig.m_sink.m_in.load();
        uint64_t sent = 0;
        while (sent < kBatch)
        {
            if (sent - (rig.m_sink.m_in.load() - base) >= kWindow)
            {
                if (waitFor(rig.m_sink.m_in, base + sent - kWindow / 2) < base + sent - kWindow / 2)
                    break; // lost datagrams: end this batch
                continue;
            }
            gen.sendTo(kMsg, "127.0.0.1", rig.m_udpPort);
            ++sent;
        }
        delivered += waitFor(rig.m_sink.m_in, base + sent) - base;
    }
    state.SetItemsProcessed(static_cast<int64_t>(delivered));
    state.counters["bytes_per_msg"] = static_cast<double>(kMsg.size());
}
BENCHMARK(UdpIn)->Unit(benchmark::kMillisecond)->UseRealTime();

// TCP loses nothing: every message sent must arrive, and delivery that stops
// for a few seconds ends the run with an error.
static void TcpIn(benchmark::State& state)
{
    sRig rig;
    if (!rig.ready(state))
        return;
    cSock gen = cSock::tcpConnect("127.0.0.1", rig.m_tcpPort);
    if (gen.fd() < 0)
    {
        state.SkipWithError("cannot connect to the TCP listening point");
        return;
    }
    constexpr uint64_t kBurst = 64;
    constexpr uint64_t kInFlight = 4096;
    constexpr std::chrono::milliseconds kStalled(5000);
    std::string burst;
    for (uint64_t i = 0; i < kBurst; ++i)
        burst += kMsg;
    uint64_t delivered = 0;
    for (auto _ : state)
    {
        const uint64_t base = rig.m_sink.m_in.load();
        uint64_t sent = 0;
        std::string error;
        while (sent < kBatch && error.empty())
        {
            if (sent - (rig.m_sink.m_in.load() - base) >= kInFlight)
            {
                const uint64_t want = base + sent - kInFlight / 2;
                if (waitFor(rig.m_sink.m_in, want, kStalled) < want)
                    error = "TCP delivery stopped";
                continue;
            }
            if (!gen.sendAll(burst))
                error = "TCP send failed";
            sent += kBurst;
        }
        const uint64_t arrived = error.empty() ? waitFor(rig.m_sink.m_in, base + sent, kStalled) - base : 0;
        if (error.empty() && arrived != sent)
            error = "TCP delivered " + std::to_string(arrived) + " of " + std::to_string(sent) + " messages";
        if (!error.empty())
        {
            state.SkipWithError(error.c_str());
            break;
        }
        delivered += arrived;
    }
    state.SetItemsProcessed(static_cast<int64_t>(delivered));
}
BENCHMARK(TcpIn)->Unit(benchmark::kMillisecond)->UseRealTime();

static void UdpOut(benchmark::State& state)
{
    sRig rig;
    if (!rig.ready(state))
        return;
    cSock peer = cSock::udp("127.0.0.1");
    const int size = 8 << 20;
    setsockopt(peer.fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    std::atomic<uint64_t> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buf[65536];
        while (!stop)
        {
            pollfd p{peer.fd(), POLLIN, 0};
            if (poll(&p, 1, 50) == 1 && recv(peer.fd(), buf, sizeof buf, 0) > 0)
                received.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const auto out = makeOut(-1, 0, -1, WIB_TT_UDP, "127.0.0.1", rig.m_udpPort, "127.0.0.1", peer.localPort(), kMsg);
    uint64_t delivered = 0;
    for (auto _ : state)
    {
        const uint64_t base = received.load();
        uint64_t sent = 0;
        while (sent < kBatch)
        {
            if (sent - (received.load() - base) >= kWindow)
            {
                if (waitFor(received, base + sent - kWindow / 2) < base + sent - kWindow / 2)
                    break;
                continue;
            }
            rig.m_engine->post("uagate11", SRS_TTUD_OUT_MSG, out.data(), out.size());
            ++sent;
        }
        delivered += waitFor(received, base + sent) - base;
    }
    stop = true;
    reader.join();
    state.SetItemsProcessed(static_cast<int64_t>(delivered));
}
BENCHMARK(UdpOut)->Unit(benchmark::kMillisecond)->UseRealTime();
