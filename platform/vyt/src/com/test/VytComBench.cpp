// Messaging speed between two processes: one-way messages of 256 bytes, and
// request/reply round trips (median and 99th percentile in the counters);
// then messages sent in bursts of 1, 8 and 64 back to back, one way (to a
// sink that counts them) and there and back (to an echo that returns each).
// Each run also counts the CPU time and context switches of every process
// taking part (this one, the sink and the echo) per message, so that a
// loaded machine does not hide what a message costs.
#include "VytCom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ctime>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
struct sBenchNode
{
    std::string dir;
    std::vector<pid_t> peers;

    sBenchNode()
    {
        char templ[] = "/tmp/vytbenchXXXXXX";
        if (::mkdtemp(templ) == nullptr)
            std::abort();
        dir = templ;
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", "bench", 1);
        VytComRegInfo_t reg{};
        if (VytComRegister(0x202, &reg) != VytSuccess)
            std::abort();
        start("sink", "sink1");
        start("echo", "echo1");
    }

    ~sBenchNode()
    {
        for (pid_t pid : peers)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        VytComUnregister();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void start(const char* mode, const char* name)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setenv("VYT_LOGICAL_NAME", name, 1);
            ::execl(VYT_TEST_PEER, VYT_TEST_PEER, mode, name, "bench", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        peers.push_back(pid);
        char buf[128];
        VytComMsg_t hello{0, 0, sizeof buf, buf};
        if (VytComReceiveMessage(&hello, nullptr, 1, 10000, 1) != VytSuccess)
            std::abort();
    }
};

sBenchNode& node()
{
    static sBenchNode n;
    return n;
}

// CPU nanoseconds and context switches of one process so far (/proc), 0
// when it cannot be read.
struct sUse
{
    double cpuNs = 0;
    double switches = 0;
};

sUse processUse(const std::string& pid)
{
    sUse use;
    std::ifstream sched("/proc/" + pid + "/schedstat");
    sched >> use.cpuNs;
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            use.switches += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    return use;
}

// What this process (all its threads) and the peers have used so far.
sUse nodeUse()
{
    sUse all;
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    all.cpuNs = static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
    std::ifstream self("/proc/self/status");
    std::string line;
    while (std::getline(self, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            all.switches += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    for (pid_t pid : node().peers)
    {
        const sUse peer = processUse(std::to_string(pid));
        all.cpuNs += peer.cpuNs;
        all.switches += peer.switches;
    }
    return all;
}

// Sets the per-message counters from the use before the run.
void countUse(benchmark::State& state, const sUse& before, double messages)
{
    if (messages <= 0)
        return;
    const sUse after = nodeUse();
    state.counters["cpu_ns_per_msg"] = (after.cpuNs - before.cpuNs) / messages;
    state.counters["switches_per_msg"] = (after.switches - before.switches) / messages;
}

// How many plain messages the sink has taken so far (it counts across runs);
// -1 when it does not answer.
long sinkTaken()
{
    char reply[64];
    VytComMsg_t ask{8, VYT_COM_MSG_VERSION, 0, nullptr};
    VytComMsg_t answer{0, 0, sizeof reply - 1, reply};
    if (VytComSendReceive("sink1", &ask, 10000, &answer) != VytSuccess)
        return -1;
    reply[answer.length] = '\0';
    return std::strtol(reply, nullptr, 10);
}

// Sends to the sink, again while its queue is full (counted in full): 0, or
// the errno of a send that failed otherwise.
int sendToSink(VytComMsg_t& msg, long& full)
{
    while (VytComSendMessage("sink1", &msg, 2) != VytSuccess)
    {
        if (VytErrno != VYT_EQFULL)
            return VytErrno;
        ++full;
        sched_yield();   // the receiver's queue is full: let it catch up
    }
    return 0;
}

// Messages one way to the sink, burst after burst (every message of a burst
// sent back to back); the sink's count at the end says every one arrived.
void oneWay(benchmark::State& state, int burst)
{
    node();
    const long before = sinkTaken();
    if (before < 0)
    {
        state.SkipWithError("sink did not answer");
        return;
    }
    char body[256] = {};
    VytComMsg_t msg{7, VYT_COM_MSG_VERSION, sizeof body, body};
    long full = 0;
    const sUse use = nodeUse();
    for (auto _ : state)
        for (int i = 0; i < burst; ++i)
            if (const int err = sendToSink(msg, full); err != 0)
            {
                state.SkipWithError(("send failed, errno " + std::to_string(err)).c_str());
                return;
            }
    // Count only what arrived: the sink answers after it has taken everything
    // sent before the question, and it must have taken every one.
    const long sent = static_cast<long>(state.iterations()) * burst;
    const long taken = sinkTaken() - before;
    if (taken != sent)
    {
        state.SkipWithError(("the sink took " + std::to_string(taken) + " of " + std::to_string(sent) +
                             " messages").c_str());
        return;
    }
    countUse(state, use, static_cast<double>(sent));
    state.SetItemsProcessed(sent);
    state.SetBytesProcessed(sent * static_cast<int64_t>(sizeof body));
    state.counters["queue_full_retries"] = static_cast<double>(full);
}

void BM_OneWay256(benchmark::State& state) { oneWay(state, 1); }
BENCHMARK(BM_OneWay256)->UseRealTime()->MinTime(2.0);

void BM_RoundTrip256(benchmark::State& state)
{
    node();
    char body[256] = {};
    char reply[512];
    VytComMsg_t msg{7, VYT_COM_MSG_VERSION, sizeof body, body};
    std::vector<double> micros;
    micros.reserve(1 << 20);
    const sUse use = nodeUse();
    for (auto _ : state)
    {
        VytComMsg_t answer{0, 0, sizeof reply, reply};
        const auto t0 = std::chrono::steady_clock::now();
        if (VytComSendReceive("echo1", &msg, 5000, &answer) != VytSuccess)
        {
            state.SkipWithError(("round trip failed, errno " + std::to_string(VytErrno)).c_str());
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    countUse(state, use, static_cast<double>(state.iterations()));
    std::sort(micros.begin(), micros.end());
    if (!micros.empty())
    {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTrip256)->UseRealTime()->MinTime(2.0);

// Bursts one way.
void BM_OneWayBurst(benchmark::State& state) { oneWay(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_OneWayBurst)->Arg(1)->Arg(8)->Arg(64)->UseRealTime()->MinTime(1.0);

// Bursts there and back: a burst sent to the echo, then every copy of it
// taken before the next burst.
void BM_RoundTripBurst(benchmark::State& state)
{
    node();
    const int burst = static_cast<int>(state.range(0));
    char body[256] = {};
    char reply[512];
    VytComMsg_t msg{7, VYT_COM_MSG_VERSION, sizeof body, body};
    const sUse use = nodeUse();
    for (auto _ : state)
    {
        for (int i = 0; i < burst; ++i)
            if (VytComSendMessage("echo1", &msg, 2) != VytSuccess)
            {
                state.SkipWithError(("send failed, errno " + std::to_string(VytErrno)).c_str());
                return;
            }
        for (int i = 0; i < burst; ++i)
        {
            VytComMsg_t back{0, 0, sizeof reply, reply};
            if (VytComReceiveMessage(&back, nullptr, 1, 5000, 7) != VytSuccess)
            {
                state.SkipWithError(("no copy back, errno " + std::to_string(VytErrno)).c_str());
                return;
            }
        }
    }
    countUse(state, use, static_cast<double>(state.iterations() * burst));
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_RoundTripBurst)->Arg(1)->Arg(8)->Arg(64)->UseRealTime()->MinTime(1.0);
} // namespace
