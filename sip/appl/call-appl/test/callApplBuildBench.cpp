// Speed of the basic call and trunk applications' builders: the header
// text and SDP body of the INVITE for a call-engine SETUP and of the 200 OK
// for an ANSWER, and of the SDP body alone (its share of each build). The
// call lives in a context store of the process's own.
#include "UceAnswer.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipCallAppl.h"
#include "sipDialogBase.h"
#include "sipNNIAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipShm.h"
#include "benchShmNode.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
const char* const kCallSdp = "v=0\r\no=alice 2890844526 2890844526 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\n"
                             "t=0 0\r\nm=audio 49170 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\n"
                             "a=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n"
                             "a=ptime:20\r\na=sendrecv\r\n";

// One answered call of the application in a store of this process's own.
struct sBenchCall
{
    sBenchCall()
    {
        sipControl.m_doNotSendDateHeader = false;
        if (!node.ok)
            return;
        int rc = 0;
        ctx = cSipShmData::getNewContext("bench-call@10.0.0.1", rc, false, 0);
        if (ctx == nullptr)
            return;
        ctx->setCallState(eCompleted, false);
        std::strcpy(ctx->m_traceIdHdr, "4711-0815");
        sdp.sdpParse(kCallSdp, 0);
        ctx->sipUpdateUceSideSdp(&sdp);
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);
    }
    sBenchShmNode node{"call_build_bench", 64};
    cSipContext* ctx = nullptr;
    cSdpNegotiator sdp;
    cSipCallAppl appl;
};

sBenchCall& benchCall()
{
    static sBenchCall call;
    return call;
}

// The call, or null with the benchmark marked as skipped.
sBenchCall* readyCall(benchmark::State& state)
{
    sBenchCall& call = benchCall();
    if (call.ctx != nullptr)
        return &call;
    state.SkipWithError("no context store");
    return nullptr;
}

// Runs a build per iteration and counts what it wrote.
template <typename F>
void runBuilds(benchmark::State& state, F build)
{
    uint64_t headerBytes = 0;
    uint64_t bodyBytes = 0;
    for (auto _ : state)
    {
        std::string text;
        cMidDialogSendMsgData data;
        build(text, data);
        headerBytes += data.m_headers.size();
        bodyBytes += data.m_body.m_length;
        benchmark::DoNotOptimize(data.m_headers.data());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["header_bytes"] = static_cast<double>(headerBytes) / n;
    state.counters["body_bytes"] = static_cast<double>(bodyBytes) / n;
    state.SetItemsProcessed(state.iterations());
}

// The engine SETUP from 2001 to `called`, handed to an application as its
// INVITE request with an SDP body. Built in place: the event points into it.
struct sSetupInvite
{
    std::unique_ptr<cUceSetup> setup = std::make_unique<cUceSetup>();
    VytComMsg_t platform{UCE_MSGTYPE_SETUP, VYT_COM_MSG_VERSION, static_cast<int32_t>(cUceSetup::kFixedLength),
                         setup.get()};
    cSipCtxApplRequest request;
    cSipEvent event;

    sSetupInvite(cSipContext* ctx, const char* called)
    {
        setup->m_calledParty.setE164Address(called);
        setup->m_callingParty.m_address.setE164Address("2001");
        setParam(*setup, UCE_MSGPARAM_CALLING_PARTY);
        request.m_ctx = ctx;
        request.m_uceMsg = &platform;
        request.m_method = "INVITE";
        request.m_flags = cSipCtxApplRequest::FLAG_SDP_BODY;
        event.m_eventId = cSipEvent::eSendRequest;
        event.m_data = &request;
    }
    sSetupInvite(const sSetupInvite&) = delete;
    sSetupInvite& operator=(const sSetupInvite&) = delete;
};

// The engine ANSWER handed to an application as the 200 OK to its INVITE,
// with an SDP body. Built in place: the event points into it.
struct sAnswerOk
{
    std::unique_ptr<cUceAnswer> answer = std::make_unique<cUceAnswer>();
    VytComMsg_t platform{UCE_MSGTYPE_ANSWER, VYT_COM_MSG_VERSION, static_cast<int32_t>(cUceAnswer::kFixedLength),
                         answer.get()};
    cSipCtxApplResponse response;
    cSipEvent event;

    explicit sAnswerOk(cSipContext* ctx)
    {
        response.m_ctx = ctx;
        response.m_uceMsg = &platform;
        response.m_method = "INVITE";
        response.m_statusCode = 200;
        response.m_flags = cSipCtxApplResponse::FLAG_SDP_BODY;
        event.m_eventId = cSipEvent::eSend2XX;
        event.m_data = &response;
    }
    sAnswerOk(const sAnswerOk&) = delete;
    sAnswerOk& operator=(const sAnswerOk&) = delete;
};

void BM_CallApplInviteForSetup(benchmark::State& state)
{
    sBenchCall* ready = readyCall(state);
    if (ready == nullptr)
        return;
    sBenchCall& call = *ready;
    sSetupInvite in(call.ctx, "2002");
    runBuilds(state, [&](std::string& text, cMidDialogSendMsgData& data) {
        call.appl.sipBuildMethod(in.event, text, data, nullptr, nullptr);
    });
}

void BM_CallApplOkForAnswer(benchmark::State& state)
{
    sBenchCall* ready = readyCall(state);
    if (ready == nullptr)
        return;
    sBenchCall& call = *ready;
    sAnswerOk ok(call.ctx);
    runBuilds(state, [&](std::string& text, cMidDialogSendMsgData& data) {
        call.appl.sipBuildResponse(ok.event, text, data, nullptr);
    });
}

// The SDP body alone, as both builds write it.
void BM_CallApplSdpBody(benchmark::State& state)
{
    sBenchCall* ready = readyCall(state);
    if (ready == nullptr)
        return;
    sBenchCall& call = *ready;
    cSipCtxApplResponse response;
    response.m_ctx = call.ctx;
    response.m_method = "INVITE";
    response.m_statusCode = 200;
    cSipEvent event;
    event.m_eventId = cSipEvent::eSend2XX;
    event.m_data = &response;
    for (auto _ : state)
    {
        std::string text;
        cMidDialogSendMsgData data;
        call.appl.constructSipBody(event, text, call.ctx, data, true, false, nullptr, nullptr);
        benchmark::DoNotOptimize(data.m_body.m_text);
    }
    state.SetItemsProcessed(state.iterations());
}
// The same call served by the trunk application (its builders need the
// leg's dialog).
struct sBenchTrunk
{
    sBenchTrunk()
    {
        sBenchCall& call = benchCall();
        if (call.ctx == nullptr)
            return;
        ctx = call.ctx;
    }
    cSipContext* ctx = nullptr;
    cSipNNIAppl appl;
    cSipDialogBase dialog;
};

void BM_TrunkApplInviteForSetup(benchmark::State& state)
{
    if (readyCall(state) == nullptr)
        return;
    static sBenchTrunk trunk;
    trunk.appl.setCallContext(trunk.ctx);
    sSetupInvite in(trunk.ctx, "+4930123");
    runBuilds(state, [&](std::string& text, cMidDialogSendMsgData& data) {
        trunk.appl.sipBuildMethod(in.event, text, data, &trunk.dialog, nullptr);
    });
    trunk.appl.setCallContext(nullptr);
}

// The 200 OK is built and handed to the leg's current dialog; the bench's
// leg has none, so the hand-over is a refused event.
void BM_TrunkApplOkForAnswer(benchmark::State& state)
{
    if (readyCall(state) == nullptr)
        return;
    static sBenchTrunk trunk;
    trunk.appl.setCallContext(trunk.ctx);
    sAnswerOk ok(trunk.ctx);
    runBuilds(state, [&](std::string& text, cMidDialogSendMsgData& data) {
        trunk.appl.sipBuildResponse(ok.event, text, data, &trunk.dialog);
    });
    trunk.appl.setCallContext(nullptr);
}
} // namespace

BENCHMARK(BM_TrunkApplInviteForSetup);
BENCHMARK(BM_TrunkApplOkForAnswer);
BENCHMARK(BM_CallApplInviteForSetup);
BENCHMARK(BM_CallApplOkForAnswer);
BENCHMARK(BM_CallApplSdpBody);
