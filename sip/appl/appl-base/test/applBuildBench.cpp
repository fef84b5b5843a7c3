// Speed of an outgoing INVITE built by the application base from a typical
// SETUP: the target data of the request URI, the standard and common header
// lines and the SDP body. Reports heap allocations per build.
#include "UceSetup.h"
#include "VytCom.h"
#include "XlaEpInfo.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipTempUriData.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{
// Counts calls of the replaced operator new in the whole process; the benchmark uses the
// difference between two readings.
std::atomic<uint64_t> gAllocations{0};
} // namespace

void* operator new(std::size_t size)
{
    // Only the total matters and no other data hangs on it, so relaxed order is enough and
    // disturbs the timing least.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a valid pointer for size 0. One byte is requested instead.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// The replacement operator new above allocates with malloc, so free is the
// matching release; gcc inlines this into delete-expressions and then pairs
// the free with operator new, a false mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace
{
// Turns the session timer on so that the build runs with that feature enabled.
class cBenchAppl : public cSipBaseCallpAppl
{
public:
    bool isSessionTimerEnable() const override { return true; }
};

const std::string kSdp = "v=0\r\no=alice 2890844526 2890844526 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\n"
                         "t=0 0\r\nm=audio 49170 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                         "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\na=ptime:20\r\na=sendrecv\r\n";

// Everything an INVITE needs is set up once before the loop; the loop then repeats only the build,
// so neither the time nor the allocation count includes the preparation.
void BM_BuildInvite(benchmark::State& state)
{
    sipControl.m_doNotSendDateHeader = false;
    auto ctx = std::make_unique<cSipContext>();
    ctx->init();
    std::strcpy(ctx->m_traceIdHdr, "4711-0815");
    ctx->m_privacyFlags = 0x20;
    cSdpNegotiator sdp;
    sdp.sdpParse(kSdp.c_str(), 0);
    ctx->sipUpdateUceSideSdp(&sdp);
    auto setup = std::make_unique<cUceSetup>();
    setup->m_accountAuth = 1;  // a subscriber calls
    setup->m_calledParty.setE164Address("2002");
    setup->m_callingParty.m_address.setE164Address("2001");
    // The setup carries a mask of supplied parameters; filling the calling party does not mark it
    // as present, so its bit is set separately.
    setParam(*setup, UCE_MSGPARAM_CALLING_PARTY);
    setup->m_connectAddress.m_host.setHostAddress("10.0.0.2");
    setup->m_connectAddress.m_port = 5060;
    setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    // Holds a bare pointer to the setup, which stays owned by the unique_ptr and must outlive the
    // request.
    VytComMsg_t platform{UCE_MSGTYPE_SETUP, VYT_COM_MSG_VERSION, static_cast<int32_t>(cUceSetup::kFixedLength),
                         setup.get()};
    cSipCtxApplRequest request;
    request.m_uceMsg = &platform;
    request.m_method = "INVITE";
    cSipEvent event;
    event.m_data = &request;
    XLA::XlaEpInfoReplyMsg reply{};
    cBenchAppl appl;
    sTempUriData uri;
    cMidDialogSendMsgData data;
    data.m_methodOrCode = data.m_cseqMethod = "INVITE";
    std::string headers;
    // Reserved before the first reading of the counter. clear() in the loop keeps this capacity,
    // so header text of up to 2048 bytes causes no allocation of its own.
    headers.reserve(2048);
    uint64_t bytes = 0;
    const uint64_t before = gAllocations.load();
    for (auto _ : state)
    {
        headers.clear();
        appl.formUriheaderData(ctx.get(), setup.get(), reply, 1, 0, false, &uri);
        cSipBaseCallpAppl::constructAcceptLanguageHeader(headers, "INVITE", -1);
        appl.constructAllowHeader(headers, false);
        cSipBaseCallpAppl::sipConstructPrivacyHeader(ctx.get(), headers);
        appl.buildCommonRequestHeaders(headers, ctx.get(), nullptr, "INVITE", nullptr,
                                       reinterpret_cast<const cUceBaseMsg*>(setup.get()));
        appl.constructSipBody(event, headers, ctx.get(), data, true, false, nullptr, nullptr);
        // Adding up the sizes gives the bytes_per_build counter, which shows when a change alters
        // the output and not just the speed.
        bytes += headers.size() + data.m_body.m_length;
        benchmark::DoNotOptimize(headers.data());
    }
    // The mean over all iterations: 300 allocations in 100 iterations are reported as 3.
    state.counters["allocs_per_build"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["bytes_per_build"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_BuildInvite);
