// Speed of the parse entry: a 780-byte INVITE with SDP, a 200 with SDP, an
// ACK and a BYE, each parsed as the parse thread does (record, parse, bodies).
// Speed of routing: the route data of a set-up and a one-proxy chain walk
// on the warmed translation data.
#include "UceSetup.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipCmnControl.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipParseRun.h"
#include "sipXlaInterface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>

namespace
{
// Times two independent paths: fixed SIP texts pushed through the parse helper, and route lookups
// against a small database provisioned in a temporary directory. Start-up and provisioning sit in
// function-local statics called ahead of each timed loop that needs them, so they run once per
// process and any benchmark can be run alone or in any order. The texts are static as well and are
// built on first use. Results go through DoNotOptimize so that the optimiser cannot drop the
// measured calls. Items are counted per message for parsing and per loop pass for routing.
std::string message(const std::string& first, const std::string& method, const std::string& body)
{
    std::string t = first + "\r\n"
                    "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK776asdhds\r\n"
                    "Max-Forwards: 70\r\n"
                    "To: Bob <sip:bob@10.0.0.2>\r\n"
                    "From: Alice <sip:alice@10.0.0.1>;tag=1928301774\r\n"
                    "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
                    "CSeq: 314159 " + method + "\r\n"
                    "Contact: <sip:alice@10.0.0.1:5060>\r\n"
                    "User-Agent: bench\r\n";
    // Without a body no Content-Type is written, but Content-Length still is: an empty body gives
    // "Content-Length: 0" and the blank line that ends the headers.
    if (!body.empty())
        t += "Content-Type: application/sdp\r\n";
    t += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return t;
}

const std::string kSdp = "v=0\r\no=alice 2890844526 2890844526 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\n"
                         "t=0 0\r\nm=audio 49170 RTP/AVP 0 8 97 101\r\na=rtpmap:0 PCMU/8000\r\n"
                         "a=rtpmap:8 PCMA/8000\r\na=rtpmap:97 iLBC/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
                         "a=fmtp:101 0-15\r\na=ptime:20\r\na=sendrecv\r\n";

// Brings the whole message up to the wanted size by lengthening the User-Agent value. The filler
// goes into a header and not the body, so the Content-Length already written stays right. A text
// without the marker, or one already long enough, comes back unchanged.
std::string padTo(std::string text, std::size_t size)
{
    const std::size_t at = text.find("User-Agent: bench");
    // The size test also keeps the unsigned subtraction from wrapping. The marker "User-Agent:
    // bench" has 17 characters, so the filler starts directly behind it and before the line end.
    if (at != std::string::npos && text.size() < size)
        text.insert(at + 17, std::string(size - text.size(), 'x'));
    return text;
}

void parseOnce(const std::string& text)
{
    benchmark::DoNotOptimize(sigutilstest::parseAsParseThread(text.data(), text.size(), 0));
}

const std::string& invite()
{
    static const std::string s = padTo(message("INVITE sip:bob@10.0.0.2 SIP/2.0", "INVITE", kSdp), 780);
    return s;
}
const std::string& ok200()
{
    static const std::string s = message("SIP/2.0 200 OK", "INVITE", kSdp);
    return s;
}
const std::string& ack()
{
    static const std::string s = message("ACK sip:bob@10.0.0.2 SIP/2.0", "ACK", "");
    return s;
}
const std::string& bye()
{
    static const std::string s = message("BYE sip:bob@10.0.0.2 SIP/2.0", "BYE", "");
    return s;
}

void init()
{
    // The static initialiser runs the lambda on the first call only, although the library may
    // enter each benchmark function several times while it settles on an iteration count.
    static const bool done = [] {
        wibSpiInit();
        return true;
    }();
    (void)done;
}

void BM_ParseInvite(benchmark::State& st)
{
    init();
    for (auto _ : st)
        parseOnce(invite());
    st.SetItemsProcessed(st.iterations());
}
void BM_Parse200(benchmark::State& st)
{
    init();
    for (auto _ : st)
        parseOnce(ok200());
    st.SetItemsProcessed(st.iterations());
}
void BM_ParseAck(benchmark::State& st)
{
    init();
    for (auto _ : st)
        parseOnce(ack());
    st.SetItemsProcessed(st.iterations());
}
void BM_ParseBye(benchmark::State& st)
{
    init();
    for (auto _ : st)
        parseOnce(bye());
    st.SetItemsProcessed(st.iterations());
}
void BM_ParseMix(benchmark::State& st)
{
    init();
    for (auto _ : st)
    {
        parseOnce(invite());
        parseOnce(ok200());
        parseOnce(ack());
        parseOnce(bye());
    }
    // Each pass parses four messages, so 1,000 passes count as 4,000 items and the rate reads as
    // messages per second, like the single-message benchmarks.
    st.SetItemsProcessed(st.iterations() * 4);
}
// The SDP share: the negotiator's parse of the same description alone.
void BM_SdpOnly(benchmark::State& st)
{
    for (auto _ : st)
    {
        // A new, cleared negotiator per pass means no description is left over from the pass
        // before; its construction is part of the measured time.
        cSdpNegotiator n;
        n.clear();
        benchmark::DoNotOptimize(n.sdpParse(kSdp.c_str(), 0));
    }
    st.SetItemsProcessed(st.iterations());
}

// Translation data of a temporary file: endpoint 5 with two registered
// contacts behind proxy 2.
void initRouting()
{
    static const bool done = [] {
        // A writable array is needed because mkdtemp replaces the X characters in place. The
        // database path is set from the result before anything is provisioned.
        char dir[] = "/tmp/sigutils_bench_XXXXXX";
        if (mkdtemp(dir) == nullptr)
            std::abort();
        XLA::xlaSetDbPath(std::string(dir) + "/translation.db");
        sipCmnControl.auth().m_centralSbcSupport = 1;
        XLA::Endpoint ep;
        ep.m_epId = 5;
        ep.m_data.m_associatedEpId = 2;
        XLA::Endpoint proxy;
        proxy.m_epId = 2;
        proxy.m_data.m_attributes2 = 0x1800;  // proxy, route via proxy
        // A failed step aborts the run, since lookups on incomplete data would still yield
        // timings, but of a different path.
        if (XLA::xlaProvisionEndpoint(ep) != 0 || XLA::xlaProvisionEndpoint(proxy) != 0)
            std::abort();
        const struct
        {
            int32_t ep, binding;
            const char* host;
        } contacts[] = {{5, 50, "10.0.0.5"}, {5, 51, "10.0.0.6"}, {2, 20, "10.0.0.2"}};
        for (const auto& c : contacts)
        {
            XLA::XlaContact x;
            x.m_bindingId = c.binding;
            std::strcpy(x.m_host, c.host);
            x.m_port = 5060;
            // The two contacts of endpoint 5 point to proxy 2, while the proxy's own contact gets
            // 0.
            x.m_associatedEpId = c.ep == 5 ? 2 : 0;
            if (XLA::xlaProvisionContact(c.ep, x) != 0)
                std::abort();
        }
        return true;
    }();
    (void)done;
}

void extractOnce(cUceSetup& setup, cSipContext& ctx, cSipContact* out)
{
    // Count, reroute flag and endpoint id start from the same values in each call; setup, context
    // and output array are reused by the caller.
    int count = 0;
    bool reroute = false;
    int epId = 0;
    benchmark::DoNotOptimize(sipExtractRouteData(&setup, out, count, reroute, &ctx, epId));
}

void proxyOnce()
{
    sipRouteInfo route;
    bool proxy = false;
    std::list<std::string> routes;
    benchmark::DoNotOptimize(getRouteAndProxyData(2, route, proxy, routes, false));
}

// The query share: one endpoint read and one contact read.
void BM_RouteQueries(benchmark::State& st)
{
    initRouting();
    for (auto _ : st)
    {
        XLA::EndpointData ep;
        benchmark::DoNotOptimize(getEPdataEPID(5, ep));
        cSipContact contacts[SIP_MAX_ROUTING_CONTACTS];
        int n = 0;
        benchmark::DoNotOptimize(sipGetRoutingInformationFromXla(5, contacts, n));
    }
    st.SetItemsProcessed(st.iterations());
}
// A SETUP towards endpoint 5, a call context and the output list.
struct sExtract
{
    sExtract()
    {
        initRouting();
        // Members are initialised before the constructor body runs, so m_setup already exists
        // here.
        m_setup->m_endPointId = 5;
    }
    void once() { extractOnce(*m_setup, m_ctx, m_out.get()); }
    std::unique_ptr<cUceSetup> m_setup = std::make_unique<cUceSetup>();
    cSipContext m_ctx;
    // The array length is not passed to the extraction, which gets a count of 0, so the array has
    // to be allocated at the full SIP_MAX_ROUTE_CONTACTS.
    std::unique_ptr<cSipContact[]> m_out = std::make_unique<cSipContact[]>(SIP_MAX_ROUTE_CONTACTS);
};

void BM_RouteExtract(benchmark::State& st)
{
    sExtract e;
    for (auto _ : st)
        e.once();
    st.SetItemsProcessed(st.iterations());
}
void BM_RouteProxy(benchmark::State& st)
{
    initRouting();
    for (auto _ : st)
        proxyOnce();
    st.SetItemsProcessed(st.iterations());
}
// Target: at least 20,000 routings per second per core.
void BM_RouteMix(benchmark::State& st)
{
    sExtract e;
    for (auto _ : st)
    {
        e.once();
        proxyOnce();
    }
    // One extraction plus one proxy walk counts as one routing, so the rate compares directly with
    // the target: 20,000 per second leaves 50 microseconds per pass.
    st.SetItemsProcessed(st.iterations());
}
} // namespace

BENCHMARK(BM_ParseInvite);
BENCHMARK(BM_Parse200);
BENCHMARK(BM_ParseAck);
BENCHMARK(BM_ParseBye);
BENCHMARK(BM_ParseMix);
BENCHMARK(BM_SdpOnly);
BENCHMARK(BM_RouteQueries);
BENCHMARK(BM_RouteExtract);
BENCHMARK(BM_RouteProxy);
BENCHMARK(BM_RouteMix);
