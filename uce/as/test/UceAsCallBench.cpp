// Basic calls through the associator in one in-process engine: A's SETUP,
// B's SETUPACK, A's SETUPCONFIRM, B's ADDRCOMPL and ANSWER, A's RELEASE and
// B's RELEASEACK, with every message the engine sends taken back from its own
// queue (both signalling managers are the engine's alias). Beside it, the
// pieces a call spends its time in: translation, the CDR write, one timer
// created and cancelled.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "RssSubscriber.h"
#include "UceASModel.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceAsTimers.h"
#include "UceGlobals.h"
#include "UceItsModel.h"
#include "UceOtsModel.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestEngine.h"
#include "UscCDRClient.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaTranslate.h"

namespace
{
using namespace XLA;

struct sWorld
{
    cUceTestEngine engine{"uagate11", "", true};
    cUceItsModel its;
    cUceOtsModel ots;
    UceASModel as;
    sWorld()
    {
        UceDistributor& d = engine.distributor();
        d.register_perma_segment(0, &its);
        d.register_perma_segment(1, &its);
        d.register_perma_segment(2, &ots);
        d.register_perma_segment(3, &as);
        std::filesystem::create_directories(engine.nodeDir() + "/data");
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = 801;
        std::strcpy(rec.m_SubscriberID, "5552100");
        std::strcpy(rec.m_SubscriberDN, "5552100");
        std::strcpy(rec.m_Status, "1");
        RSS::rssSeedSubscriberSvc(rec);
        for (int ep : {1, 2}) {
            Endpoint e;
            e.m_epId = ep;
            xlaProvisionEndpoint(e);
            xlaProvisionEndpointClass({ep, XLA_EP_TYPE_SUBSCRIBER, 0, 0, 0});
        }
        xlaProvisionAlias("5552100", XLA_ALIAS_KIND_NAME, 1);
        xlaProvisionAlias("5552200", XLA_ALIAS_KIND_NAME, 2);
        XlaContact c;
        c.m_bindingId = 1;
        std::strcpy(c.m_host, "127.0.0.1");
        c.m_port = 5070;
        xlaProvisionContact(2, c);
        XlaCodeRecord code;
        code.m_prefix = "5552";
        code.m_destType = XLA_DEST_ENDPOINT;
        code.m_minLen = code.m_maxLen = 7;
        xlaProvisionCode(code);
    }
    ~sWorld()
    {
        for (int id : {0, 1, 2, 3}) engine.distributor().register_perma_segment(id, nullptr);
    }
};

sWorld& world()
{
    // Destroyed at exit, which also stops the timer host the engine forked.
    static sWorld w;
    return w;
}

// Takes `count` messages the engine sent to itself; false when one is missing.
bool drain(int count)
{
    sUceReceived got;
    for (int i = 0; i < count; ++i)
        if (!world().engine.takeOwnMessage(got, 2000)) return false;
    return true;
}

template <typename T>
bool deliver(T& msg, int32_t type, const sCommonContextId& from, const sCommonContextId& call, int side)
{
    msg.m_messageId = type;
    msg.m_sourceContext = from;
    msg.m_destContext = call;
    msg.m_sourceAliasName.set(my_logical_name);
    msg.m_callSide = side;
    return world().engine.deliver(UCE_VYT_MSGTYPE_CALL, &msg, msg.sendLength());
}

bool oneCall(uint8_t n)
{
    sCommonContextId a{}, b{};
    a.contextName[0] = 0xA1;
    a.contextName[1] = n;
    a.contextType = 90;
    b.contextName[0] = 0xB1;
    b.contextName[1] = n;
    b.contextType = 90;
    static cUceSetup setup;
    setup = cUceSetup();
    setup.m_messageId = UCE_MSGTYPE_SETUP;
    setup.m_sourceContext = a;
    setup.m_sourceAliasName.set(my_logical_name);
    setup.m_smType = UCE_SIP_SM;
    setup.m_accountAuth = 1;
    setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, "5552100");
    setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_calledParty.m_e164.m_digits, "5552200");
    if (!world().engine.deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()) || !drain(2)) return false;
    const sCommonContextId call = world().engine.lastContext();
    cUceSetupAck ack;
    cUceSetupConfirm confirm;
    cUceAddrCompl acm;
    cUceAnswer answer;
    cUceRelease rel;
    cUceReleaseAck relAck;
    return deliver(ack, UCE_MSGTYPE_SETUPACK, b, call, 1) && drain(1) &&
           deliver(confirm, UCE_MSGTYPE_SETUPCONFIRM, a, call, 0) && deliver(acm, UCE_MSGTYPE_ADDRCOMPL, b, call, 1) &&
           drain(1) && deliver(answer, UCE_MSGTYPE_ANSWER, b, call, 1) && drain(1) &&
           deliver(rel, UCE_MSGTYPE_RELEASE, a, call, 0) && drain(2) &&
           deliver(relAck, UCE_MSGTYPE_RELEASEACK, b, call, 1);
}

void BM_BasicCall(benchmark::State& state)
{
    world();
    uint8_t n = 0;
    for (auto _ : state)
        if (!oneCall(++n)) {
            state.SkipWithError("a call did not complete");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BasicCall)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_Translation(benchmark::State& state)
{
    world();
    XlaOrigInfo orig;
    cMsgSubDn dn{};
    dn.setDn("5552100");
    xlaUtility::setOrigInfo(dn, orig);
    for (auto _ : state) {
        XlaTransReplyMsg reply;
        XlaTransResult result;
        benchmark::DoNotOptimize(xlaUtility::translateAddress(orig, "5552200", reply, result));
    }
}
BENCHMARK(BM_Translation)->Unit(benchmark::kMicrosecond);

void BM_ContactList(benchmark::State& state)
{
    world();
    XlaContactListReqMsg request;
    request.m_epId = 2;
    for (auto _ : state) benchmark::DoNotOptimize(xlaGetContactList(request, xlaThreadContactReply()));
}
BENCHMARK(BM_ContactList)->Unit(benchmark::kMicrosecond);

void BM_CdrWrite(benchmark::State& state)
{
    world();
    UscCDR cdr;
    cdr.setDestDN("5552200");
    for (auto _ : state) benchmark::DoNotOptimize(CDRClient.sendCDR(cdr));
}
BENCHMARK(BM_CdrWrite)->Unit(benchmark::kMicrosecond);

void BM_TimerCreateCancel(benchmark::State& state)
{
    world();
    for (auto _ : state) {
        VytTmTimerId id{};
        if (setASTimer(EvUCECdrTimeout, 0, id) == 0) cancelASTimer(id);
    }
}
BENCHMARK(BM_TimerCreateCancel)->Unit(benchmark::kMicrosecond);
} // namespace
