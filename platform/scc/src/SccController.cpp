// The conference controller (model 189), a stand-in without media sharing
// the conference service's record of bridges: it brings a silent-monitoring
// supervisor into a monitored call (barge-in) and changes the supervisor's
// media in a conference of the call (see README.md).
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "QuvVytCom.h"
#include "SccBridgeIn.h"
#include "SccBridges.h"
#include "SccCalls.h"
#include "SccConferenceMedia.h"
#include "SccController.h"
#include "SsalConfData.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEnums.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "VytCom.h"
#include "cUceRWCallContext.h"

namespace Scc::ctl
{

constexpr uceModelID_t kController = 189;
constexpr uceModelPrio_t kPriority = 390;  // ahead of the CSTA sides (365), after the conference service
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kOts = 2;
constexpr int32_t kEntryConference = 1;
constexpr int32_t kBargeInTypeLast = 4;  // eSccBargeInType 0..4
// A silent-monitoring supervisor names the monitored party by the agent's
// model that answered it: the calling side's leg (197), the called side's
// (198), or the agent's session (69), whose side its number tells.
constexpr int32_t kAgentLegA = 197;
constexpr int32_t kAgentLegB = 198;
constexpr int32_t kAgentSession = 69;
// An on-demand supervisor names it by side instead: 0 the calling side, 1 the
// called side; its requests are of the silent-monitoring kinds.
constexpr int32_t kBargeInFromSilentPhone = 3;
constexpr int32_t kBargeInFromSilentCsta = 4;
constexpr int32_t kChangeOk = 0;
constexpr int32_t kChangeRefused = 1;
constexpr int32_t kFlowLast = 3;  // eFlowDirection 0..3
// The request is read from, and answers are written to, an event's data
// area whole.
static_assert(sizeof(sUceMWCInfo) <= UCE_EVENT_DATA_SIZE);

#define CTL_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

UceFSModel* s_host = nullptr;

// A change request goes to the requester's own half call.
constexpr sObserved kRequests[] = {{kIts, EvUCEMWCInfoA}, {kOts, EvUCEMWCInfoB}};
// The parties' media information on its way to the other half call (taken
// while they are on a conference circuit).
constexpr sObserved kPartyMedia[] = {{kOts, EvUCEMediaInfoA}, {kIts, EvUCEMediaInfoB}};

// An information event of `owner` raised in this call.
void raise(UceDistributor* d, uceModelID_t owner, eUceEventID event, const sUceMWCInfo& info)
{
    UceEventHandle<UceCallEvent> h;
    if (!h.get())
        return;
    h->set_event_id(event);
    h->set_owner_model_id(owner);
    std::memcpy(h->get_data(), &info, sizeof info);
    if (h.raise_event_on_distr(d) != 0)
        CTL_TRACE(2, "SCC-CTL(%s): information %d for model %d not raised", ctxToStr(UceCurrCtxname),
                  info.m_multiWayCallInfoType, owner);
}

// The answer to a barge-in request goes to the model that asked for it: in
// this call as its event, in the supervisor's call as a message. The message
// names no sender context: a supervisor's call that has ended in between
// would otherwise answer it with a release of this call.
void answerBargeIn(UceDistributor* d, const sMwciSccBargeInReq& req, int32_t reason, uint32_t confId,
                   const std::string& connection)
{
    auto info = std::make_unique<sUceMWCInfo>();
    *info = sUceMWCInfo{};
    info->m_multiWayCallInfoType = UCE_MWCI_SCC_BARGEIN_RESP;
    info->m_conferenceId = confId;
    sMwciSccBargeInResp& resp = info->m_mwciSpeData.m_sccBargeInResp;
    resp.m_result = reason == SCC_BARGEIN_OK ? 0 : 1;
    resp.m_reason = reason;
    uceSetText(resp.m_connectionId, sizeof resp.m_connectionId, connection);
    const int32_t model = req.m_requesterModel;
    if (model < UCE_CALL_SIDE_FIRST_SERVICE || model > UCE_CALL_SIDE_LAST_SERVICE)
    {
        CTL_TRACE(3, "SCC-CTL(%s): barge-in answered to no model (%d), reason %d", ctxToStr(UceCurrCtxname), model,
                  reason);
        return;
    }
    if (!hasName(req.m_requesterContext) || req.m_requesterContext.sameName(UceCurrCtxname))
    {
        raise(d, static_cast<uceModelID_t>(model), EvUCEMWCInfoA, *info);
        return;
    }
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    msg->m_destContext = req.m_requesterContext;
    msg->m_sourceContext.setNull();
    msg->m_sourceAliasName.set(My_alias_with_backup);
    msg->m_callSide = model;
    msg->m_info = *info;
    const std::string alias(uceGetText(req.m_requesterAlias.aliasName, sizeof req.m_requesterAlias.aliasName));
    sendToCall(reinterpret_cast<cUceBaseMsg*>(msg.get()), cUceMultiWayCallInfo::kFixedLength,
                alias.empty() ? My_alias_with_backup : alias.c_str());
}

// A request for another call goes on to that call, with a start of this
// service there; the requester block names this call when the request left
// it empty.
void forwardBargeIn(const sUceMWCInfo& in, uceModelID_t owner)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    msg->m_info = in;
    sMwciSccBargeInReq& req = msg->m_info.m_mwciSpeData.m_sccBargeInReq;
    const bool supervisorsCall = !hasName(req.m_requesterContext) || req.m_requesterContext.sameName(UceCurrCtxname);
    if (!hasName(req.m_requesterContext))
    {
        req.m_requesterContext = UceCurrCtxname;
        req.m_requesterAlias.set(My_alias_with_backup);
        if (req.m_requesterModel == 0)
            req.m_requesterModel = owner;
        // A request that names no supervisor barges this call's caller in.
        sSccCall self;
        if (req.m_supervisor.get().empty() && currentCall(self))
            req.m_supervisor.set(self.m_aParty, self.m_aParty.find('@') != std::string::npos);
    }
    msg->m_destContext = req.m_ctxToBargeIn;
    msg->m_sourceContext.setNull();
    msg->m_sourceAliasName.set(My_alias_with_backup);
    msg->m_callSide = kController;
    msg->m_svcInitRequest.m_startService = 1;
    msg->m_svcInitRequest.m_startServiceId = kController;
    const std::string alias(uceGetText(req.m_uceAlias.aliasName, sizeof req.m_uceAlias.aliasName));
    const std::string self = ctxToStr(UceCurrCtxname);
    CTL_TRACE(4, "SCC-CTL(%s): barge-in request forwarded to %s", self.c_str(), ctxToStr(req.m_ctxToBargeIn));
    // This call is the supervisor's: its port comes once the monitored call
    // has its circuit.
    if (supervisorsCall)
        media::expect(req.m_ctxToBargeIn, alias);
    sendToCall(reinterpret_cast<cUceBaseMsg*>(msg.get()), cUceMultiWayCallInfo::kFixedLength,
                alias.empty() ? My_alias_with_backup : alias.c_str());
}

// The barge-in into this call: the supervisor, the monitored party's
// partner and the monitored party become the conference's participants (the
// supervisor first: the last one added); both CSTA sides hear of it as
// UCE_MWCI_BARGEIN from their own half call, with the supervisor as the
// adding device; the requester gets the conference's id.
void bargeIn(const sUceMWCInfo& given, UceDistributor* d)
{
    auto copy = std::make_unique<sUceMWCInfo>(given);
    sMwciSccBargeInReq& req = copy->m_mwciSpeData.m_sccBargeInReq;
    const bool fromSilentMonitoring =
        req.m_bargeInType == kBargeInFromSilentPhone || req.m_bargeInType == kBargeInFromSilentCsta;
    if (req.m_targetSide == kAgentLegA || req.m_targetSide == kAgentLegB)
        req.m_targetSide = req.m_targetSide == kAgentLegA ? kIts : kOts;
    else if (fromSilentMonitoring && (req.m_targetSide == 0 || req.m_targetSide == 1))
        req.m_targetSide = req.m_targetSide == 0 ? kIts : kOts;
    sSccCall parties;
    if (req.m_targetSide == kAgentSession && currentCall(parties))
    {
        const std::string agent(uceGetText(req.m_targetDn.m_dn, sizeof req.m_targetDn.m_dn));
        if (!agent.empty() && agent == parties.m_aParty)
            req.m_targetSide = kIts;
        else if (!agent.empty() && agent == parties.m_bParty)
            req.m_targetSide = kOts;
    }
    const std::string supervisor(req.m_supervisor.get());
    if (req.m_bargeInType < 0 || req.m_bargeInType > kBargeInTypeLast || (req.m_targetSide != kIts && req.m_targetSide != kOts) ||
        supervisor.empty())
    {
        CTL_TRACE(2, "SCC-CTL(%s): barge-in request refused: type %d, side %d, supervisor \"%s\"",
                  ctxToStr(UceCurrCtxname), req.m_bargeInType, req.m_targetSide, supervisor.c_str());
        answerBargeIn(d, req, SCC_BARGEIN_BAD_REQUEST, 0, "");
        return;
    }
    sSccCall call;
    if (!currentCall(call))
    {
        CTL_TRACE(2, "SCC-CTL(%s): barge-in into a call without its parties", ctxToStr(UceCurrCtxname));
        answerBargeIn(d, req, SCC_BARGEIN_NO_CALL, 0, "");
        return;
    }
    const bool targetA = req.m_targetSide == kIts;
    const std::string& target = targetA ? call.m_aParty : call.m_bParty;
    const std::string& partner = targetA ? call.m_bParty : call.m_aParty;
    const std::string targetDn(uceGetText(req.m_targetDn.m_dn, sizeof req.m_targetDn.m_dn));
    if (!targetDn.empty() && targetDn != target)
    {
        CTL_TRACE(2, "SCC-CTL(%s): barge-in to %s, but side %d is %s", ctxToStr(UceCurrCtxname), targetDn.c_str(),
                  req.m_targetSide, target.c_str());
        answerBargeIn(d, req, SCC_BARGEIN_NO_CALL, 0, "");
        return;
    }
    cSccBridges& bridges = cSccBridges::instance();
    sSccBridge existing;
    if (bridges.bridgeOfCall(UceCurrCtxname, existing))
    {
        CTL_TRACE(2, "SCC-CTL(%s): the call already has conference %u", ctxToStr(UceCurrCtxname), existing.m_confId);
        answerBargeIn(d, req, SCC_BARGEIN_ALREADY_BRIDGED, 0, "");
        return;
    }
    bridges.rememberCall(call);
    sSccBridge bridge;
    bridge.m_confId = bridges.nextConfId();
    bridge.m_context = UceCurrCtxname;
    bridge.m_members = 3;
    bridge.m_kind = SCC_BRIDGE_BARGE_IN;
    if (hasName(req.m_requesterContext) && !req.m_requesterContext.sameName(UceCurrCtxname))
        bridge.m_joined.push_back(req.m_requesterContext);
    const std::string supervisorAlias(
        uceGetText(req.m_requesterAlias.aliasName, sizeof req.m_requesterAlias.aliasName));
    const sCommonContextId supervisorCall = hasName(req.m_requesterContext) ? req.m_requesterContext : UceCurrCtxname;
    SSAL::sConfData entry;
    entry.m_confId = bridge.m_confId;
    entry.m_confContext = ssalContext(UceCurrCtxname);
    uceSetText(entry.m_confDn, sizeof entry.m_confDn, target);
    entry.m_entryKind = kEntryConference;
    entry.m_initiator = participant(bridge.m_confId, supervisor, supervisorCall,
                                    supervisorAlias.empty() ? call.m_alias : supervisorAlias, 0);
    const SSAL::sParticipant members[] = {
        entry.m_initiator,
        participant(bridge.m_confId, partner, UceCurrCtxname, call.m_alias, targetA ? 1 : 0),
        participant(bridge.m_confId, target, UceCurrCtxname, call.m_alias, targetA ? 0 : 1)};
    bool written = SSAL::SsalConfDataModifier::writeConfDataEntry(entry) == SSAL::SSAL_OK;
    for (const SSAL::sParticipant& p : members)
        written = written && SSAL::SsalConfDataModifier::addParticipant(bridge.m_confId, p) == SSAL::SSAL_OK;
    if (!written)
    {
        CTL_TRACE(2, "SCC-CTL(%s): barge-in conference %u not written", ctxToStr(UceCurrCtxname), bridge.m_confId);
        SSAL::SsalConfDataModifier::removeConfData(bridge.m_confId);
        answerBargeIn(d, req, SCC_BARGEIN_NOT_WRITTEN, 0, "");
        return;
    }
    bridges.addBridge(bridge);
    CTL_TRACE(4, "SCC-CTL(%s): %s barges into side %d, conference %u", ctxToStr(UceCurrCtxname), supervisor.c_str(),
              req.m_targetSide, bridge.m_confId);
    auto joined = std::make_unique<sUceMWCInfo>();
    *joined = sUceMWCInfo{};
    joined->m_multiWayCallInfoType = UCE_MWCI_BARGEIN;
    joined->m_conferenceId = bridge.m_confId;
    joined->m_mwciSpeData.m_conf.m_addingDevice.set(supervisor, supervisor.find('@') != std::string::npos);
    joined->m_mwciSpeData.m_conf.m_confKind = req.m_bargeInType;
    raise(d, kIts, EvUCEMWCInfoA, *joined);
    raise(d, kOts, EvUCEMWCInfoB, *joined);
    answerBargeIn(d, req, SCC_BARGEIN_OK, bridge.m_confId, "scc-" + std::to_string(bridge.m_confId));
    // The conference's media: a circuit with a talking port for each party
    // (the supervisor's own is added from its call).
    media::start(d, bridge.m_confId, hasName(req.m_requesterContext) ? req.m_requesterContext : sCommonContextId{},
                 supervisorAlias);
}

// A CSTA side's change of the media of its party in the call's conference
// (the supervisor's flow direction is what the controller keeps): answered
// with UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP to the requester's own half call,
// the result 0 when the call has a conference and the direction is known.
void changeConnection(const sUceMWCInfo& info, int32_t requester, UceDistributor* d)
{
    const int32_t flow = info.m_mwciSpeData.m_conf.m_flowDirection;
    sSccBridge bridge;
    auto reply = std::make_unique<sUceMWCInfo>();
    *reply = sUceMWCInfo{};
    reply->m_multiWayCallInfoType = UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP;
    reply->m_mwciSpeData.m_conf.m_flowDirection = flow;
    if (!cSccBridges::instance().bridgeOfCall(UceCurrCtxname, bridge) || flow < 1 || flow > kFlowLast)
    {
        CTL_TRACE(2, "SCC-CTL(%s): change of connection (flow %d) of side %d refused", ctxToStr(UceCurrCtxname), flow,
                  requester);
        reply->m_mwciSpeData.m_conf.m_changeConnResult = kChangeRefused;
    }
    else
    {
        cSccBridges::instance().setFlowDirection(bridge.m_confId, flow);
        reply->m_conferenceId = bridge.m_confId;
        reply->m_mwciSpeData.m_conf.m_changeConnResult = kChangeOk;
        CTL_TRACE(4, "SCC-CTL(%s): conference %u: flow %d for side %d", ctxToStr(UceCurrCtxname), bridge.m_confId, flow,
                  requester);
    }
    raise(d, requester == 0 ? kIts : kOts, requester == 0 ? EvUCEMWCInfoA : EvUCEMWCInfoB, *reply);
}

sUceMWCInfo* readInfo(UceEvent* event, sUceMWCInfo& out)
{
    auto* ev = dynamic_cast<UceCallEvent*>(event);
    if (ev == nullptr)
        return nullptr;
    std::memcpy(static_cast<void*>(&out), ev->get_data(), sizeof out);
    return &out;
}

void endCall()
{
    media::callEnds();
    for (const Scc::sSccBridge& b : cSccBridges::instance().forgetCall(UceCurrCtxname))
        if (SSAL::SsalConfDataModifier::removeConfData(b.m_confId) != SSAL::SSAL_OK)
            CTL_TRACE(3, "SCC-CTL: conference %u not removed", b.m_confId);
}

class cSccController : public UceSvcModel
{
public:
    cSccController() : UceSvcModel(kController, kPriority) {}

    int initiate(UceDistributor* d) override
    {
        if (s_host == nullptr || d == nullptr || s_host->set_service_state(kController, 1) != 0)
            return 1;
        observe(*d, this, kRequests, true);
        observe(*d, this, kPartyMedia, true);
        observe(*d, this, Scc::kCallReleases, true);
        bridgein::start(*d, this);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        bridgein::end(d, this);
        endCall();
        if (d != nullptr)
        {
            observe(*d, this, kRequests, false);
            observe(*d, this, kPartyMedia, false);
            observe(*d, this, Scc::kCallReleases, false);
        }
        return 0;
    }
    const char* get_service_name() override { return "SCC-CTL"; }
    // Started by a barge-in request (its service list) or for a subscriber
    // with the service on either side of a call.
    int get_svc_start_side() override { return 3; }

    // Takes a barge-in request on its way to a half call and the CSTA
    // sides' change-of-connection requests; every other event goes on.
    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d) override
    {
        if (event == EvUCEReleaseA || event == EvUCEReleaseB)
        {
            bridgein::end(d, this);
            endCall();
            return 0;
        }
        if (event == EvUCEMediaInfoA || event == EvUCEMediaInfoB)
            return media::takePartyMedia(owner, event, d) ? 1 : 0;
        if (const int taken = bridgein::preprocess(owner, event, d); taken >= 0)
            return taken;
        auto info = std::make_unique<sUceMWCInfo>();
        if (d == nullptr || readInfo(d->get_current_event(), *info) == nullptr)
            return 0;
        if (info->m_multiWayCallInfoType == UCE_MWCI_SCC_BARGEIN_REQ)
        {
            take(*info, owner, d);
            return 1;
        }
        if (info->m_multiWayCallInfoType != UCE_MWCI_SCC_CHANGE_CONN_INFO_REQ ||
            !(info->m_mwciFlags & UCE_MWCI_FLAGS_CSTA_REQUEST))
            return 0;
        changeConnection(*info, owner == kIts ? 0 : 1, d);
        return 1;
    }
    // A barge-in request addressed to this service.
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (media::takeMediaAnswer(event, d))
            return;
        auto info = std::make_unique<sUceMWCInfo>();
        if (event != nullptr && d != nullptr &&
            (event->get_event_id() == EvUCEMWCInfoA || event->get_event_id() == EvUCEMWCInfoB) &&
            readInfo(event, *info) != nullptr && media::takeInformation(*info, d))
            return;
        if (event == nullptr || d == nullptr ||
            (event->get_event_id() != EvUCEMWCInfoA && event->get_event_id() != EvUCEMWCInfoB) ||
            readInfo(event, *info) == nullptr || info->m_multiWayCallInfoType != UCE_MWCI_SCC_BARGEIN_REQ)
        {
            CTL_TRACE(4, "SCC-CTL(%s): event %d ignored", ctxToStr(UceCurrCtxname),
                      event != nullptr ? event->get_event_id() : -1);
            return;
        }
        take(*info, kController, d);
    }

private:
    static void take(const sUceMWCInfo& info, uceModelID_t owner, UceDistributor* d)
    {
        const sMwciSccBargeInReq& req = info.m_mwciSpeData.m_sccBargeInReq;
        if (!hasName(req.m_ctxToBargeIn) || req.m_ctxToBargeIn.sameName(UceCurrCtxname))
            bargeIn(info, d);
        else
            forwardBargeIn(info, owner);
    }
};
}  // namespace Scc::ctl

namespace Scc
{
void registerController(UceFSModel* host)
{
    ctl::s_host = host;
    host->register_service(new ctl::cSccController(), false);
}
}  // namespace Scc
