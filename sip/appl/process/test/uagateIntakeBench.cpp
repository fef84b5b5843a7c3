// Intake of received SIP messages: transport-in messages (a 780-byte INVITE
// with SDP, a 200, an ACK and a BYE, in turn) through the main thread's
// transport input and the parse thread into the process queues. The calls
// are known (each has its context, bound to process thread 0), so every
// message of a call reaches its thread as in a running node. Reports
// messages per second, CPU microseconds per message of the main and the
// parse thread, and the p50/p99 time from receipt to the process queue.
#include "OpTime.h"
#include "TtudMessages.h"
#include "VytCom.h"
#include "uagateTestMsg.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipContextInfo.h"
#include "sipQMessageDelete.h"
#include "sipShm.h"
#include "sipShmTestRange.h"
#include "sipThreads.h"
#include "XlaContactList.h"
#include "XlaData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>



namespace
{
std::string message(int kind, int call)
{
    const std::string id = "bench-" + std::to_string(call) + "@10.0.0.1";
    const std::string head = "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKb" + std::to_string(call) + "k" +
                             std::to_string(kind) + "\r\nFrom: <sip:alice@10.0.0.1>;tag=ft" + std::to_string(call) +
                             "\r\n";
    switch (kind)
    {
    case 0:
    {
        const std::string sdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                                "m=audio 4000 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                                "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\na=ptime:20\r\na=sendrecv\r\n";
        std::string t = "INVITE sip:bob" + std::to_string(call % 500) + "@192.0.2.10 SIP/2.0\r\n" + head +
                        "To: <sip:bob@192.0.2.10>\r\nCall-ID: " + id +
                        "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContact: <sip:alice@10.0.0.1:5060>\r\n"
                        "User-Agent: bench\r\nContent-Type: application/sdp\r\n";
        t += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
        return t;
    }
    case 1:
        return "SIP/2.0 200 OK\r\n" + head + "To: <sip:bob@192.0.2.10>;tag=tt\r\nCall-ID: " + id +
               "\r\nCSeq: 1 INVITE\r\nContact: <sip:bob@192.0.2.20>\r\nContent-Length: 0\r\n\r\n";
    case 2:
        return "ACK sip:bob@192.0.2.20 SIP/2.0\r\n" + head + "To: <sip:bob@192.0.2.10>;tag=tt\r\nCall-ID: " + id +
               "\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    default:
        return "BYE sip:bob@192.0.2.20 SIP/2.0\r\n" + head + "To: <sip:bob@192.0.2.10>;tag=tt\r\nCall-ID: " + id +
               "\r\nCSeq: 2 BYE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    }
}

using uagatetest::transportIn;

// Now (CLOCK_REALTIME) plus `ns`: the deadline of a queue wait.
timespec deadlineIn(long ns)
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_nsec += ns;
    if (t.tv_nsec >= 1000000000)
    {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000;
    }
    return t;
}

int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::atomic<int64_t> gParsed{0};
std::atomic<int64_t> gParseCpuNs{0};
std::atomic<bool> gStop{false};
cQuvThrQueue gQueues[1];

// The parse thread of the benchmark: sipParseThread's step with its CPU time.
void parseLoop()
{
    wibSpiInit();
    while (!gStop.load())
    {
        int rc = 0;
        quv_msg_block_t* block = gParseQueue.RecvMsg(deadlineIn(1000000), rc);
        if (block == nullptr)
            continue;
        const int64_t cpu = threadCpuNs();
        sipParseOneMessage(block);
        gParseCpuNs.fetch_add(threadCpuNs() - cpu);
        gParsed.fetch_add(1);
    }
}

void BM_UagateIntake(benchmark::State& state)
{
    constexpr int kBatch = 4000;
    static const bool init = [] {
        // A node directory and an IPC key range of the benchmark's own.
        static char dir[] = "/tmp/uagate_intake_bench_XXXXXX";
        if (::mkdtemp(dir) != nullptr)
        {
            ::setenv("VYT_NODE_DIR", dir, 1);
            ::setenv("VYT_LOG_DIR", dir, 1);
            ::setenv("VYT_RUN_DIR", dir, 1);
        }
        sipShmTestPickRange();
        std::atexit(sipShmTestRemoveRange);
        // The sender of the requests: subscriber alice with her contact.
        XLA::xlaSetDbPath(std::string(dir) + "/translation.db");
        XLA::Endpoint alice;
        alice.m_epId = 1;
        alice.m_data.m_accountAuth = 1;
        XLA::XlaContact binding;
        binding.m_bindingId = 1;
        std::snprintf(binding.m_host, sizeof binding.m_host, "10.0.0.1");
        binding.m_port = 5060;
        if (XLA::xlaProvisionEndpoint(alice) != 0 || XLA::xlaProvisionAlias("alice", XLA::XLA_ALIAS_KIND_NAME, 1) != 0 ||
            XLA::xlaProvisionContact(1, binding) != 0)
            std::abort();
        gUagateKey = 11;
        if (!cSipShmData::attachContextStore(kBatch / 2, true))
            std::abort();
        for (int call = 0; call < kBatch / 4; ++call)
        {
            int rc = 0;
            const std::string id = "bench-" + std::to_string(call) + "@10.0.0.1";
            cSipContext* ctx = cSipShmData::getNewContext(id.c_str(), rc, false, 0);
            if (ctx == nullptr)
                std::abort();
            ctx->setThreadId(0);
        }
        wibSpiInit();
        gParseQueue.initMsgQueues(20000);
        gQueues[0].initMsgQueues(20000);
        gProcessQueue = gQueues;
        gMaxProcessQueues = 1;
        sipCmnControl.setParseQThresh(1000000, 2000000, 3000000);
        sipCmnControl.setVirtualAddresses("192.0.2.10", "", "", "");
        // The benchmark plays the transport process: the 481 answers of the
        // BYEs come here and are taken off its queue.
        ::setenv("VYT_LOGICAL_NAME", "uagatebench", 1);
        VytComRegInfo_t reg{};
        VytComRegister(2, &reg);
        sipCmnControl.setTtudAlias(0, "uagatebench");
        return true;
    }();
    (void)init;
    std::vector<std::vector<unsigned char>> bodies;
    for (int i = 0; i < kBatch; ++i)
        bodies.push_back(transportIn(message(i % 4, i / 4)));

    gStop = false;
    std::thread parser(parseLoop);
    std::vector<int64_t> latencies;
    int64_t mainCpu = 0;
    int64_t handled = 0;
    const int64_t parseCpuStart = gParseCpuNs.load();
    for (auto _ : state)
    {
        const int64_t parsedBefore = gParsed.load();
        const int64_t cpu = threadCpuNs();
        for (std::vector<unsigned char>& body : bodies)
        {
            VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_IN_MSG), 16, static_cast<int32_t>(body.size()),
                            body.data()};
            VytComMsgInfo_t info{};
            sipControl.processSrsTtudInMsg(msg, info);
        }
        mainCpu += threadCpuNs() - cpu;
        // Take what reached the process queue while the parse thread works.
        while (gParsed.load() - parsedBefore < kBatch || gQueues[0].getQueueLength() > 0)
        {
            int rc = 0;
            quv_msg_block_t* block = gQueues[0].RecvMsg(deadlineIn(200000), rc);
            if (block == nullptr)
                continue;
            const auto* rec = static_cast<sip_msg_struct_t*>(block->m_data);
            if (rec != nullptr)
                latencies.push_back(gethrtime() - rec->m_recvTime);
            sipFreeMsgBlockAndStruct(block);
        }
        handled += kBatch;
        std::vector<unsigned char> answer(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(answer.size()), answer.data()};
        while (VytComReceiveMessage(&msg, nullptr, VYT_COM_NOWAIT, 0, 0) == VytSuccess)
            msg.length = static_cast<int32_t>(answer.size());
    }
    gStop = true;
    parser.join();
    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double p) {
        return latencies.empty() ? 0.0
                                 : static_cast<double>(latencies[static_cast<std::size_t>(p * (latencies.size() - 1))]) / 1000.0;
    };
    state.SetItemsProcessed(handled);
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
    state.counters["main_cpu_us_per_msg"] = static_cast<double>(mainCpu) / 1000.0 / static_cast<double>(handled);
    state.counters["parse_cpu_us_per_msg"] =
        static_cast<double>(gParseCpuNs.load() - parseCpuStart) / 1000.0 / static_cast<double>(handled);
    state.counters["p50_us_to_queue"] = pct(0.50);
    state.counters["p99_us_to_queue"] = pct(0.99);
}
BENCHMARK(BM_UagateIntake)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
