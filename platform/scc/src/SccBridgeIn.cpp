// The conference controller's least answer to a bridge-in (see
// SccBridgeIn.h): the bridging call is answered by the controller, never
// routed; the record of bridges keeps it as a bridge onto the joined call.
#include "SccBridgeIn.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "SccBridges.h"
#include "SccCalls.h"
#include "UceAnswer.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

namespace Scc::bridgein
{
namespace
{
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kAs = 3;
// The incoming half call answers with the A side's own SDP (a dummy
// answer): the controller has no media of its own.
constexpr uint64_t kInd3DummyAnswer = 0x8000;

#define JOIN_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

// What the controller watches on a bridging call: the routing of the
// associator (taken) and the set-up confirmation of the incoming half call
// (after which the call is answered).
constexpr sObserved kWatched[] = {{kAs, EvUCERoutingResponse}, {kIts, EvUCESetupConfim}};

bool joinBridge(sSccBridge& out)
{
    return cSccBridges::instance().bridgeOfCall(UceCurrCtxname, out) && out.m_kind == SCC_BRIDGE_JOIN;
}

// The incoming half call is given an ANSWER as if the far end had sent it.
bool answer(UceDistributor* d)
{
    if (UceRWcontext == nullptr)
        return false;
    auto msg = std::make_unique<cUceAnswer>();
    if (UceRWcontext->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(msg.get())) != 0)
        return false;
    UceRWcontext->setStatusIndication3(kInd3DummyAnswer);
    UceEventHandle<UceCallEvent> h;
    if (!h.get())
        return false;
    h->set_event_id(EvUCEAnswer);
    h->set_owner_model_id(kIts);
    return h.raise_event_on_distr(d) == 0;
}
}  // namespace

bool start(UceDistributor& d, UceAbstractModel* controller)
{
    const auto* setup = UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_SETUP &&
                                UceCurrentMsglen >= cUceSetup::kFixedLength
                            ? reinterpret_cast<const cUceSetup*>(UceCurrentMsg)
                            : nullptr;
    if (setup == nullptr || !hasParam(*setup, UCE_MSGPARAM_EXT3_JOIN) ||
        setup->m_joinContext.sameName(sCommonContextId{}))
        return false;
    cSccBridges& bridges = cSccBridges::instance();
    sSccBridge bridge;
    bridge.m_confId = bridges.nextConfId();
    bridge.m_context = UceCurrCtxname;
    bridge.m_joined.push_back(setup->m_joinContext);
    bridge.m_members = 3;
    bridge.m_kind = SCC_BRIDGE_JOIN;
    bridges.addBridge(bridge);
    observe(d, controller, kWatched, true);
    const std::string self = ctxToStr(UceCurrCtxname);
    JOIN_TRACE(4, "SCC-CTL(%s): bridge-in %u onto call %s", self.c_str(), bridge.m_confId,
               ctxToStr(setup->m_joinContext));
    return true;
}

int preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d)
{
    sSccBridge bridge;
    if (!joinBridge(bridge))
        return -1;
    if (owner == kAs && event == EvUCERoutingResponse)
    {
        JOIN_TRACE(4, "SCC-CTL(%s): bridge-in %u not routed", ctxToStr(UceCurrCtxname), bridge.m_confId);
        return 1;
    }
    if (owner == kIts && event == EvUCESetupConfim && cSccBridges::instance().markAnswered(bridge.m_confId))
    {
        const bool answered = answer(d);
        JOIN_TRACE(answered ? 4 : 2, "SCC-CTL(%s): bridge-in %u %s", ctxToStr(UceCurrCtxname), bridge.m_confId,
                   answered ? "answered" : "not answered");
        return 0;
    }
    return owner == kAs || owner == kIts ? 0 : -1;
}

void end(UceDistributor* d, UceAbstractModel* controller)
{
    sSccBridge bridge;
    if (!joinBridge(bridge))
        return;
    cSccBridges::instance().removeBridge(bridge.m_confId);
    if (d != nullptr)
        observe(*d, controller, kWatched, false);
    JOIN_TRACE(4, "SCC-CTL(%s): bridge-in %u ended", ctxToStr(UceCurrCtxname), bridge.m_confId);
}
}  // namespace Scc::bridgein
