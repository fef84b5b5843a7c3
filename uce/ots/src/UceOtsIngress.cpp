// The early progress towards the calling endpoint once the B side has
// acknowledged the SETUP: a PROGRESS (event type 4) left in the call's
// buffered messages and the event that makes the incoming half call send it.
#include "UceOtsModel.h"

#include <cstdio>
#include <cstring>

#include "UceBuffMsgList.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "XlaEpInfo.h"
#include "cUceRWCallContext.h"

// Decides whether the call qualifies for an early PROGRESS, then buffers the message and raises
// EvUCEProgressB for model 1. The checks use the buffered SETUP and the account authorisation
// first and query the endpoint's attributes last, so a call ruled out early costs no query. A
// failed check returns with nothing buffered or raised, and as there is no result the caller's
// set-up handling goes on either way.
#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uint64_t kParamRedirection = 1ull << 19;
constexpr uint64_t kExt3IngressEpid = 1ull << 17;
constexpr int32_t kTransferBlind = 2;
constexpr int32_t kAuthByEndpoint = 2;
constexpr int32_t kProgressEventType = 4;
constexpr uceModelID_t kIts = 1;
}  // namespace

void sendIngressProgress(UceDistributor* d)
{
    OTS_TRACE(5, "OTS: sendIngressProgress");
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) return;
    int32_t transferKind = 0;
    // The transfer kind is read by byte offset, and memcpy keeps the read free of alignment and
    // aliasing trouble.
    std::memcpy(&transferKind, reinterpret_cast<const uint8_t*>(setup) + 1668, sizeof transferKind);
    // The redirect counter counts only with its presence bit. With the bit set, counter 0 and
    // transfer kind 0 the function goes on; counter 1 or transfer kind 2 ends it.
    if (((setup->m_existingMsgParameters & kParamRedirection) != 0 && setup->m_redirectingInfo.redirectCounter != 0) ||
        transferKind == kTransferBlind) {
        OTS_TRACE(5, "OTS: Either Redirection or Blind transfered call ==> Do not send the Progress");
        return;
    }
    const int32_t auth = static_cast<int32_t>(ctx->getASideAccountAuth());
    if (auth != kAuthByEndpoint || (setup->m_existingMsgParametersExt3 & kExt3IngressEpid) == 0) {
        OTS_TRACE(5, "OTS: No Ingress EP ID or AUTH is not EP (%d) ==> Do not send the Progress", auth);
        return;
    }
    XLA::XlaEpInfoReqMsg request;
    std::snprintf(request.m_requester, sizeof request.m_requester, "%s", My_alias_with_backup);
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    std::snprintf(request.m_aliases[0].m_text, sizeof request.m_aliases[0].m_text, "%d", setup->m_ingressEpid);
    XLA::XlaEpInfoReplyMsg reply;
    // Two results must be good: the call itself answers 1 on success, while the reply's own return
    // code must be 0.
    if (XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != 0) {
        OTS_TRACE(5, "OTS: Could not get the EP Info???");
        return;
    }
    if ((reply.m_attributes2 & XLA::EP_ATTR2_INGRESS_PROGRESS) == 0) {
        OTS_TRACE(5, "OTS: Attribute is not set ==> Do not send the Progress");
        return;
    }
    // The message object is static and shared by successive calls, so it is renewed before use;
    // otherwise fields of the previous call's progress would remain.
    static cUceProgress progress;
    uceRenew(progress);
    progress.m_eventType = kProgressEventType;
    // The event raised below is given no message data, so the PROGRESS has to be in the buffered
    // list before the event goes out.
    if (ctx->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(&progress)) != 0) {
        OTS_TRACE(2, "OTS(%s): the progress for the A side could not be kept", ctxToStr(UceCurrCtxname));
        return;
    }
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEProgressB);
    h->set_owner_model_id(kIts);
    if (h.raise_event_on_distr(d) != 0) {
        ++gOtsCounts.lostRaises;
        OTS_TRACE(2, "OTS(%s): event EvUCEProgressB could not be raised", ctxToStr(UceCurrCtxname));
        return;
    }
    OTS_TRACE(5, "OTS (%s): Sending progress message to A-side", ctxToStr(UceCurrCtxname));
}
