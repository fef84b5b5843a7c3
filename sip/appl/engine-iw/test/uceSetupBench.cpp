// Speed of the call-engine messages built from SIP: the SETUP of a parsed
// 700-byte INVITE with SDP, and the RELEASE of a BYE.
#include "UceRelease.h"
#include "UceSetup.h"
#include "cSdpNegotiator.h"
#include "sipContextInfo.h"
#include "sipUceMsg.h"
#include "uceTestMsg.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
// Times the forming of the two messages alone: parsing, allocation and context setup happen once
// before each loop, and nothing is sent. Each pass resets the same message object and fills it
// again from the same parsed request. The SDP text serves twice, as the body of the INVITE and as
// the network-side SDP of the context.
const std::string kSdp = "v=0\r\no=alice 2890844526 2890844526 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\n"
                         "t=0 0\r\nm=audio 49170 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                         "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\na=ptime:20\r\na=sendrecv\r\n";

std::string inviteText()
{
    // Content-Length is computed from the SDP, so the body can be edited without breaking the
    // message.
    return "INVITE sip:4711@10.0.0.2:5060;user=phone SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK776asdhds\r\n"
           "Max-Forwards: 70\r\n"
           "To: <sip:4711@10.0.0.2;user=phone>\r\n"
           "From: \"Alice\" <sip:3035551000@10.0.0.1;user=phone>;tag=1928301774\r\n"
           "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
           "CSeq: 314159 INVITE\r\n"
           "Contact: <sip:3035551000@10.0.0.1:5060>\r\n"
           "Allow: INVITE, ACK, CANCEL, BYE, OPTIONS, UPDATE\r\n"
           "Supported: timer, replaces\r\n"
           "User-Agent: bench-phone/1.0\r\n"
           "Session-Expires: 1800;refresher=uac\r\n"
           "P-Asserted-Identity: <sip:3035551000@10.0.0.1>\r\n"
           "Content-Type: application/sdp\r\n"
           "Content-Length: " +
           std::to_string(kSdp.size()) + "\r\n\r\n" + kSdp;
}

void BM_FormUceSetup(benchmark::State& state)
{
    const std::string text = inviteText();
    state.counters["bytes"] = static_cast<double>(text.size());
    auto msg = uceParsed(text);
    cSipContext ctx;
    ctx.setIndex(7);
    cSdpNegotiator sdp;
    sdp.clear();
    sdp.sdpParse(kSdp.c_str(), 0);
    // The SETUP is formed from a context that already holds the caller's SDP, so this has to
    // precede the loop.
    ctx.sipUpdateNetworkSideSdp(&sdp);
    auto setup = std::make_unique<cUceSetup>();
    for (auto _ : state)
    {
        // Clears what the previous pass wrote; the message id is set afterwards because zeroing
        // would wipe it. Both steps are part of the measured time.
        uceZero(*setup);
        setup->m_messageId = UCE_MSGTYPE_SETUP;
        cEventData data(nullptr, msg.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        benchmark::DoNotOptimize(ctx.sipFormUceSetupMsg(data));
    }
    // Lets the library report messages per second besides the time per pass.
    state.SetItemsProcessed(state.iterations());
}

void BM_FormUceRelease(benchmark::State& state)
{
    auto bye = uceRequest("BYE", "");
    cSipContext ctx;
    auto rel = std::make_unique<cUceRelease>(false);
    for (auto _ : state)
    {
        // Constructs the message anew in the same storage, so each pass starts from the initial
        // state without timing an allocation.
        new (rel.get()) cUceRelease(false);
        ctx.sipFormUceRelMsg(bye.get(), *rel, 16, 2, nullptr, 0, 0, 16, nullptr);
        // Using a field of the result keeps the compiler from discarding the work.
        benchmark::DoNotOptimize(rel->m_causeValue);
    }
    state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK(BM_FormUceSetup);
BENCHMARK(BM_FormUceRelease);
