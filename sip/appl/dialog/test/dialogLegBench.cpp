// Speed of the dialog layer for one call leg on one thread: INVITE in, 180
// and 200 out, ACK in, BYE in, 200 out, the dialog freed. Parsing is done
// outside the timed part; the sends go to this process as the dispatcher
// and are drained outside it. Reports the heap allocations of a leg: in the
// dialog layer, and in the parser and message records of its six messages
// (the texts are made beforehand, as the transport would hand them over).
#include "OpRtt.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogEntry.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipSem.h"
#include "sipShm.h"
#include "sipShmKey.h"
#include "sipTestRecord.h"
#include "sipTimer.h"
#include "sipTimerTxData.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

// Every heap allocation of the process is counted, the C library's
// (malloc, calloc, realloc: the parser's texts, the message records) and
// operator new's, which allocates through malloc. The executable's own
// definitions take the place of the C library's for every library loaded.
extern "C" void* __libc_malloc(std::size_t);
// The C library's own entry points under their internal names. The replacements below must
// allocate through these, as calling calloc or realloc by name would lead back into themselves.
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace
{
// Atomic because any thread may allocate, and constant-initialised so that it is usable by
// allocations made before the static constructors run.
std::atomic<long> gAllocations{0};
}

// Counts calls, not bytes. Relaxed order is enough, as no other data depends on the counter. free
// is not replaced: the blocks come from the C library's allocator and go back to it.
extern "C" void* malloc(std::size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
// Counts one for each call, also when the block can grow in place, so a text grown in three steps
// adds three.
extern "C" void* realloc(void* p, std::size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace
{
// One name serves as the process's logical name and as the transport dispatcher's alias, which is
// why the sends come back to this process.
const char* const SINK = "dialoglegbench";

// Remembers the dialog of the last event that came from one. The pointer is not owned and is not
// cleared when the dialog ends; the benchmark resets it before each leg.
class cLegApp : public cSipEventHandler
{
public:
    int process_event(cSipEvent& e) override
    {
        if (auto* d = sipDialogOf(e.m_sourceHandler))
            dialog = d;
        return 0;
    }
    cSipDialogBase* dialog = nullptr;
};

cLegApp gApp;

cSipEventHandler* resolve(cSipEvent&, eSipObjectType& type)
{
    type = SIP_OBJ_NONE;
    return &gApp;
}

// Sets up the process once, in a fixed order: the directories and the key base come before
// anything that opens logs, semaphores or shared memory, and the resolver comes last, when the
// store is ready.
struct sSetUp
{
    sSetUp()
    {
        const std::string dir = vyttest::makeTempDirForProcess("dialoglegbench-");
        ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", SINK, 1);
        sipSetSemDirPath(dir + "/sem");
        // Gives processes running side by side different key ranges: the low 11 bits of the
        // process id land in bits 19 to 29. Process 5000 gives 904, shifted 0x1C400000, so the
        // base is 0x9C400000. Ids that differ by a multiple of 2048 share a base.
        sipSetShmKeyBase(0x80000000u | ((static_cast<uint32_t>(::getpid()) & 0x7FFu) << 19)); // a test range
        OpRttInit(-1, SINK);
        VytComRegInfo_t reg{};
        VytComRegister(2, &reg);
        cSipCmnControl& c = sipCmnControl;
        c.setVirtualAddresses("192.0.2.10", "2001:db8::10", "198.51.100.10", "");
        c.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "", false);
        c.setSipPorts(5060, 5061, 5062);
        c.setTtudAlias(0, SINK);
        c.setMultiThreaded(false);
        c.setTimers(500, 4000);
        // The clock stands at this value until the benchmark moves it, so no timer expires because
        // a leg took long.
        c.setClockTime(1000000);
        sipTxStartStore();
        gUagateKey = 11;
        sSipShmConfig config{};
        config.contexts = 20;
        config.contextsPerRange = 10;
        config.endPointInfo = 10;
        config.endPointHosts = 10;
        config.callAppl = 10;
        config.dialogs = 100;
        config.dialogStrPoolSize = 64;
        // Made with the same key, 11, that gUagateKey was just given.
        pSipDynShmData = new cSipDynShmData(11, config, true);
        pSipDynShmData->Init();
        sipSetEventHandlerResolver(resolve);
    }
};

void drain()
{
    static std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    // The receive call overwrites the length with that of the message, so it is set back to the
    // full buffer size before the next one. The first result other than success, usually an empty
    // queue, ends the loop.
    while (VytComReceiveMessage(&msg, &info, VYT_COM_NOWAIT, 0, 0) == VytSuccess)
        msg.length = static_cast<int32_t>(buffer.size());
}

// An empty toTag leaves the tag parameter out, as an INVITE that opens a dialog needs; the ACK and
// the BYE pass the dialog's local tag and so are matched to it.
std::string message(const std::string& method, const std::string& callId, const std::string& toTag, int cseq,
                    const std::string& branch)
{
    return method + " sip:bob@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=" + branch + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:alice@192.0.2.50>;tag=a1\r\n"
           "To: <sip:bob@192.0.2.10>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: " + callId + "\r\n"
           "CSeq: " + std::to_string(cseq) + " " + method + "\r\n"
           "Contact: <sip:alice@192.0.2.50:5070>\r\n"
           "Content-Length: 0\r\n\r\n";
}

// The branch and the CSeq method together pick the server transaction that is answered.
// gApp.dialog must be set.
void answer(int32_t id, const char* code, const char* method, const std::string& branch)
{
    cMidDialogSendMsgData d;
    d.m_methodOrCode = code;
    d.m_cseqMethod = method;
    d.m_branch = branch;
    generateAndProcessEvent(gApp.dialog, id, &d);
}

void BM_DialogLeg(benchmark::State& state)
{
    // Static, because the library calls this function several times with growing iteration counts,
    // while the process can be registered and the store made only once.
    static sSetUp setUp;
    long legs = 0;
    long allocations = 0;
    long parseAllocations = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string callId = "leg-" + std::to_string(legs) + "@192.0.2.50";
        const std::string inviteBranch = "z9hG4bKi" + std::to_string(legs);
        const std::string byeBranch = "z9hG4bKb" + std::to_string(legs);
        const std::string inviteText = message("INVITE", callId, "", 1, inviteBranch);
        // Without this the pointer of the leg before, whose dialog is freed, would pass the check
        // after the INVITE.
        gApp.dialog = nullptr;
        state.ResumeTiming();
        long mark = gAllocations.load(std::memory_order_relaxed);
        // The allocations since the mark go to the parser's count or the
        // dialog layer's.
        auto count = [&mark](long& to) {
            const long now = gAllocations.load(std::memory_order_relaxed);
            to += now - mark;
            mark = now;
        };

        auto invite = siptest::parsedRecord(inviteText);
        count(parseAllocations);
        sipProcessNetworkMessage(invite.get(), invite->pSipObject);
        // Stops before answer would use a null dialog. The leg is not counted, so legs may still
        // be 0 when the counters are worked out.
        if (gApp.dialog == nullptr)
        {
            state.SkipWithError("no dialog");
            break;
        }
        const std::string tag = gApp.dialog->getLocalTag();
        answer(cSipEvent::eSend1XX, "180", "INVITE", inviteBranch);
        answer(cSipEvent::eSend2XX, "200", "INVITE", inviteBranch);
        // Closes the count before the pause; the mark is taken anew afterwards, so the ACK and BYE
        // texts made in between are charged to neither side.
        count(allocations);

        state.PauseTiming();
        const std::string ackText = message("ACK", callId, tag, 1, "z9hG4bKa" + std::to_string(legs));
        const std::string byeText = message("BYE", callId, tag, 2, byeBranch);
        state.ResumeTiming();
        mark = gAllocations.load(std::memory_order_relaxed);

        auto ack = siptest::parsedRecord(ackText);
        auto bye = siptest::parsedRecord(byeText);
        count(parseAllocations);
        sipProcessNetworkMessage(ack.get(), ack->pSipObject);
        sipProcessNetworkMessage(bye.get(), bye->pSipObject);
        answer(cSipEvent::eSend2XX, "200", "BYE", byeBranch);
        gApp.dialog->terminate(nullptr);
        count(allocations);
        // The records are released only now, when no dialog or transaction work on them is left.
        // Frees are not counted, so this adds only what the release itself allocates.
        invite.reset();
        ack.reset();
        bye.reset();
        count(parseAllocations);

        ++legs;
        state.PauseTiming();
        drain();
        // Transactions that wait for their timers end here.
        sipCmnControl.setClockTime(sipCmnControl.getClockTime() + 40000);
        // The clock has just jumped by 40000, more than 64 times the first timer value of 500
        // (32000), so the leg's transactions end here and do not pile up in the store. What they
        // send on expiry is drained next.
        cSipTimer::checkForExpiry();
        drain();
        state.ResumeTiming();
    }
    const auto perLeg = [legs](long n) { return legs > 0 ? static_cast<double>(n) / static_cast<double>(legs) : 0; };
    state.counters["legs_per_s"] = benchmark::Counter(static_cast<double>(legs), benchmark::Counter::kIsRate);
    // Six messages a leg: INVITE, 180, 200, ACK, BYE, 200. The inverted rate is the time for one
    // message: 1000 legs in 0.06 s are 6000 messages, or 10 microseconds each.
    state.counters["us_per_msg"] = benchmark::Counter(static_cast<double>(legs) * 6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_leg"] = perLeg(allocations);
    state.counters["parse_allocs_per_leg"] = perLeg(parseAllocations);
    state.counters["all_allocs_per_leg"] = perLeg(allocations + parseAllocations);
}
BENCHMARK(BM_DialogLeg)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
