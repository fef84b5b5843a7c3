// The conference service (model 186), a stand-in without media: it takes the
// CSTA sides' conference requests, and a phone's consultation-transfer
// request towards a conference contact, on their way to the half calls,
// keeps the SSAL conference entries and answers with the multi-way call
// information the CSTA sides, or the phone's leg, read (see README.md).
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "SccBridges.h"
#include "SccCalls.h"
#include "SccController.h"
#include "SccFocus.h"
#include "SvcConferenceContacts.h"
#include "SsalConfData.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

namespace
{
using Scc::cSccBridges;
using Scc::sSccBridge;
using Scc::sSccCall;
using Scc::currentCall;
using Scc::participant;
using Scc::observe;
using Scc::sObserved;
using Scc::ssalContext;

constexpr uceModelID_t kScc = 186;
constexpr uceModelPrio_t kPriority = 400;  // ahead of the CSTA sides (365)
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kOts = 2;
constexpr uceModelID_t kCstaA = 119;
constexpr uceModelID_t kCstaB = 120;
constexpr int32_t kDenialMemberLimit = 4;
constexpr int32_t kDenialNoConference = 1;
constexpr int32_t kEntryConference = 1;
constexpr int32_t kDefaultMaxMembers = 6;
constexpr uint32_t kTypeOffset = offsetof(sUceMWCInfo, m_multiWayCallInfoType);
constexpr const char* kMaxMembersKey = "Quv/Scc/MaxMembers";
// The information is read from, and written to, an event's data area whole.
static_assert(sizeof(sUceMWCInfo) <= UCE_EVENT_DATA_SIZE);

#define SCC_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

UceFSModel* s_host = nullptr;

// The observed events: a request to the B half call comes from side A, one
// to the A half call from side B.
constexpr sObserved kRequests[] = {{kOts, EvUCEMWCInfoB}, {kIts, EvUCEMWCInfoA}};

int32_t maxMembers()
{
    int32_t v = 0;
    if (g_uceReadRegistryInt == nullptr || !g_uceReadRegistryInt(kMaxMembersKey, &v) || v < 2)
        return kDefaultMaxMembers;
    return v;
}

// Who asked: a CSTA side (its request marked so) or the phone itself.
enum eRequester : int32_t
{
    REQUESTER_CSTA = 0,
    REQUESTER_PHONE = 1,
};

// Where an answer for the requesting side goes. A CSTA side's: the
// acceptance or denial as its own half call's information event, which that
// side's CSTA model reads first; the conference's progress (`toCsta`) as an
// event of the side's CSTA model itself, the only one that takes it. A
// phone's: every answer as the information its half call sends on to the
// phone's leg (towards side A the incoming half call's EvUCEMWCInfoB, towards
// side B the outgoing one's EvUCEMWCInfoA).
void answer(UceDistributor* d, int32_t requester, const sUceMWCInfo& info, bool toCsta = false,
            eRequester by = REQUESTER_CSTA)
{
    if (by == REQUESTER_PHONE)
    {
        Scc::toPhoneLeg(d, requester, info);
        return;
    }
    UceEventHandle<UceCallEvent> h;
    if (!h.get())
        return;
    h->set_event_id(requester == 0 ? EvUCEMWCInfoA : EvUCEMWCInfoB);
    h->set_owner_model_id(toCsta ? (requester == 0 ? kCstaA : kCstaB) : (requester == 0 ? kIts : kOts));
    std::memcpy(h->get_data(), &info, sizeof info);
    if (h.raise_event_on_distr(d) != 0)
        SCC_TRACE(2, "SCC: answer %d for side %d not raised", info.m_multiWayCallInfoType, requester);
}

sUceMWCInfo reply(int32_t type, uint32_t confId)
{
    sUceMWCInfo info{};
    info.m_multiWayCallInfoType = type;
    info.m_conferenceId = confId;
    return info;
}

// A CSTA side's request is denied with the denial of its kind; a phone's,
// which asked with a transfer request, as a transfer the service refuses
// (the phone's side answers its request with a refusal).
void deny(UceDistributor* d, int32_t requester, int32_t type, int32_t reason, eRequester by = REQUESTER_CSTA)
{
    sUceMWCInfo info = reply(by == REQUESTER_PHONE ? UCE_MWCI_CALL_TRANSFER_DENIED : type, 0);
    info.m_mwciSpeData.m_conf.m_confDenialReason = reason;
    SCC_TRACE(4, "SCC: request of side %d denied, reason %d", requester, reason);
    answer(d, requester, info, false, by);
}

// The conference contact a phone's consultation-transfer request names as
// its target; empty when it names none.
std::string conferenceContactOf(const sUceMWCInfo& info)
{
    const std::string target(info.m_mwciSpeData.m_transferReq.m_dnUri.get());
    return svcUtility::isValidConferenceContact(target.c_str(), 0) ? target : std::string();
}

void removeConference(uint32_t confId)
{
    if (SSAL::SsalConfDataModifier::removeConfData(confId) != SSAL::SSAL_OK)
        SCC_TRACE(3, "SCC: conference %u not removed", confId);
}

class cSccService : public UceSvcModel
{
public:
    cSccService() : UceSvcModel(kScc, kPriority) {}

    int initiate(UceDistributor* d) override
    {
        if (s_host == nullptr || d == nullptr || s_host->set_service_state(kScc, 1) != 0)
            return 1;
        sSccCall call;
        if (currentCall(call) && !cSccBridges::instance().rememberCall(call))
            SCC_TRACE(2, "SCC: the call is not kept in the shared store: other engines will not find it");
        observe(*d, this, kRequests, true);
        observe(*d, this, Scc::kCallReleases, true);
        observe(*d, this, Scc::kLegMedia, true);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        endCall(nullptr);
        if (d != nullptr)
        {
            observe(*d, this, kRequests, false);
            observe(*d, this, Scc::kCallReleases, false);
            observe(*d, this, Scc::kLegMedia, false);
        }
        return 0;
    }
    const char* get_service_name() override { return "SCC"; }
    // Started for a subscriber with the service on either side of a call.
    int get_svc_start_side() override { return 3; }

    // 1 consumes a conference request; every other event goes on.
    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d) override
    {
        if (event == EvUCEReleaseA || event == EvUCEReleaseB)
        {
            endCall(d);
            return 0;
        }
        if (event == EvUCEMediaInfoA || event == EvUCEMediaInfoB)
            return legMedia(owner, d);
        auto* ev = d != nullptr ? dynamic_cast<UceCallEvent*>(d->get_current_event()) : nullptr;
        if (ev == nullptr)
            return 0;
        int32_t type = 0;
        std::memcpy(&type, ev->get_data() + kTypeOffset, sizeof type);
        sUceMWCInfo info;
        std::memcpy(static_cast<void*>(&info), ev->get_data(), sizeof info);
        if (!(info.m_mwciFlags & UCE_MWCI_FLAGS_CSTA_REQUEST))
        {
            // A phone's consultation transfer towards a conference contact
            // asks for the conference of its two calls; it comes from the
            // side whose half call it reaches (side A's to the incoming one).
            if (type != UCE_MWCI_CALL_TRANSFER_REQ)
                return 0;
            const std::string focus = conferenceContactOf(info);
            if (focus.empty())
                return 0;
            SCC_TRACE(4, "SCC: the phone of side %d asks for a conference at %s", owner == kIts ? 0 : 1, focus.c_str());
            conference(info, owner == kIts ? 0 : 1, d, REQUESTER_PHONE, focus);
            return 1;
        }
        if (type != UCE_MWCI_ADHOC_CONF_REQ && type != UCE_MWCI_SCC_ADD_REQ)
        {
            SCC_TRACE(4, "SCC: CSTA request kind %d not served, passed on", type);
            return 0;
        }
        // A conference request goes to the requester's far half call, an
        // add request from a holding side to its own one (add tells the
        // requester by the conference's members).
        if (type == UCE_MWCI_ADHOC_CONF_REQ)
            conference(info, owner == kOts ? 0 : 1, d);
        else
            add(info, owner == kOts ? 1 : 0, d);
        return 1;
    }
    void process(UceEvent* event, UceDistributor* d) override
    {
        Scc::sFocusPending pending;
        if (event->get_event_id() == Scc::kFocusTimerEvent && Scc::focusTimeOut(pending))
        {
            SCC_TRACE(3, "SCC: the phone's call was not pointed at focus %s in time", pending.m_focus.c_str());
            phoneConferenceFails(d, pending);
            return;
        }
        SCC_TRACE(4, "SCC: event %d ignored", event->get_event_id());
    }

private:
    // A leg's media request while its phone's call is pointed at the focus:
    // the change is done (the conference is accepted) or refused (denied).
    static int legMedia(uceModelID_t owner, UceDistributor* d)
    {
        Scc::sFocusPending pending;
        switch (Scc::legMediaArrives(owner, d, pending))
        {
        case Scc::FOCUS_DONE:
            SCC_TRACE(4, "SCC: the phone's call is at focus %s: conference %u accepted", pending.m_focus.c_str(),
                      pending.m_confId);
            answer(d, pending.m_requester,
                   Scc::withFocus(reply(UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, pending.m_confId), pending.m_confId,
                                  pending.m_focus),
                   false, REQUESTER_PHONE);
            answer(d, pending.m_requester,
                   Scc::withFocus(reply(UCE_MWCI_NOTIFY_OK, pending.m_confId), pending.m_confId, pending.m_focus), false,
                   REQUESTER_PHONE);
            return 1;
        case Scc::FOCUS_REFUSED:
            phoneConferenceFails(d, pending);
            return 1;
        case Scc::FOCUS_NOT_MINE:
            break;
        }
        return 0;
    }

    // The phone's call could not be pointed at the focus: the conference
    // set up for it goes and the phone's request is denied.
    static void phoneConferenceFails(UceDistributor* d, const Scc::sFocusPending& pending)
    {
        removeConference(pending.m_confId);
        cSccBridges::instance().removeBridge(pending.m_confId);
        deny(d, pending.m_requester, UCE_MWCI_ADHOC_CONF_REQ_DENIAL, kDenialNoConference, REQUESTER_PHONE);
    }

    // The conference of the requester's call and the call the requester
    // holds (the request's partner context): the requester, its partner, and
    // the other party of the held call.
    // A phone's request (`by`) is answered on its leg, with the conference
    // data of `focus`.
    static void conference(const sUceMWCInfo& info, int32_t requester, UceDistributor* d,
                           eRequester by = REQUESTER_CSTA, const std::string& focus = std::string())
    {
        sSccCall own;
        if (!currentCall(own))
        {
            SCC_TRACE(2, "SCC: conference request without the call's parties");
            deny(d, requester, UCE_MWCI_ADHOC_CONF_REQ_DENIAL, kDenialNoConference, by);
            return;
        }
        cSccBridges& bridges = cSccBridges::instance();
        if (!bridges.rememberCall(own))
            SCC_TRACE(2, "SCC: the call is not kept in the shared store: other engines will not find it");
        const std::string& self = requester == 0 ? own.m_aParty : own.m_bParty;
        const std::string& partner = requester == 0 ? own.m_bParty : own.m_aParty;
        const sMwciTransferReq& legs = info.m_mwciSpeData.m_transferReq;
        sSccCall held;
        if (legs.m_partnerContext.sameName(sCommonContextId{}) || legs.m_partnerContext.sameName(UceCurrCtxname) ||
            !bridges.findCall(legs.m_partnerContext, held))
        {
            SCC_TRACE(3, "SCC: no held call served on this node to join");
            deny(d, requester, UCE_MWCI_ADHOC_CONF_REQ_DENIAL, kDenialNoConference, by);
            return;
        }
        constexpr int32_t kMembers = 3;
        if (kMembers > maxMembers())
        {
            deny(d, requester, UCE_MWCI_ADHOC_CONF_REQ_DENIAL, kDenialMemberLimit, by);
            return;
        }
        sSccBridge bridge;
        bridge.m_confId = bridges.nextConfId();
        bridge.m_context = UceCurrCtxname;
        bridge.m_members = kMembers;
        bridge.m_joined.push_back(held.m_context);
        // Only a CSTA side is told at the end that its party left.
        bridge.m_requester = by == REQUESTER_CSTA ? requester : -1;
        bridge.m_requesterNumber = self;
        SSAL::sConfData entry;
        entry.m_confId = bridge.m_confId;
        entry.m_confContext = ssalContext(UceCurrCtxname);
        uceSetText(entry.m_confDn, sizeof entry.m_confDn, self);
        entry.m_entryKind = kEntryConference;
        entry.m_initiator = participant(bridge.m_confId, self, UceCurrCtxname, own.m_alias, requester);
        const bool heldA = held.m_aParty != self;
        const SSAL::sParticipant members[] = {
            entry.m_initiator,
            participant(bridge.m_confId, partner, UceCurrCtxname, own.m_alias, requester == 0 ? 1 : 0),
            participant(bridge.m_confId, heldA ? held.m_aParty : held.m_bParty, held.m_context, held.m_alias,
                        heldA ? 0 : 1)};
        bool written = SSAL::SsalConfDataModifier::writeConfDataEntry(entry) == SSAL::SSAL_OK;
        for (const SSAL::sParticipant& p : members)
            written = written && SSAL::SsalConfDataModifier::addParticipant(bridge.m_confId, p) == SSAL::SSAL_OK;
        if (!written)
        {
            SCC_TRACE(2, "SCC: conference %u not written", bridge.m_confId);
            removeConference(bridge.m_confId);
            deny(d, requester, UCE_MWCI_ADHOC_CONF_REQ_DENIAL, kDenialNoConference, by);
            return;
        }
        bridges.addBridge(bridge);
        SCC_TRACE(4, "SCC: conference %u of %d members set up for side %d", bridge.m_confId, kMembers, requester);
        if (by == REQUESTER_PHONE)
        {
            // Accepted once the phone's call is at the focus.
            if (!Scc::pointAtFocus(d, Scc::sFocusPending{requester, bridge.m_confId, focus}))
                phoneConferenceFails(d, Scc::sFocusPending{requester, bridge.m_confId, focus});
            return;
        }
        answer(d, requester, reply(UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, bridge.m_confId));
        answer(d, requester, reply(UCE_MWCI_NOTIFY_OK, bridge.m_confId), true);
    }

    // Adds the requester's partner to the conference the request names.
    // The side that asked: the one whose party is a member of the
    // conference (a side in Holding asks on its own half call, one in
    // Established on its partner's, so the half call reached does not tell);
    // `reached` when neither or both are members.
    static int32_t requesterOf(const sSccCall& call, uint32_t confId, int32_t reached)
    {
        SSAL::SsalList<SSAL::sParticipant> members;
        if (SSAL::SsalConfDataModifier::confDataGetParticipants(confId, members) != SSAL::SSAL_OK)
            return reached;
        bool aMember = false, bMember = false;
        for (const SSAL::sParticipant& p : members)
        {
            const std::string_view number(p.m_participantDn, ::strnlen(p.m_participantDn, sizeof p.m_participantDn));
            aMember = aMember || number == call.m_aParty;
            bMember = bMember || number == call.m_bParty;
        }
        return aMember == bMember ? reached : (aMember ? 0 : 1);
    }

    static void add(const sUceMWCInfo& info, int32_t reached, UceDistributor* d)
    {
        SSAL::sConfData entry;
        sSccCall own;
        int32_t requester = reached;
        if (SSAL::SsalConfDataModifier::getConfDataEntry(info.m_conferenceId, entry) != SSAL::SSAL_OK ||
            !currentCall(own))
        {
            SCC_TRACE(3, "SCC: add to conference %u that does not exist", info.m_conferenceId);
            deny(d, requester, UCE_MWCI_SCC_ADD_FAIL, kDenialNoConference);
            return;
        }
        requester = requesterOf(own, entry.m_confId, reached);
        const int32_t members = SSAL::SsalConfDataModifier::getNrOfParticipants(entry.m_confId) + 1;
        if (members > maxMembers())
        {
            deny(d, requester, UCE_MWCI_SCC_ADD_FAIL, kDenialMemberLimit);
            return;
        }
        const int32_t joining = requester == 0 ? 1 : 0;
        const std::string& partner = requester == 0 ? own.m_bParty : own.m_aParty;
        const std::string& self = requester == 0 ? own.m_aParty : own.m_bParty;
        // The joining member is the conference's newest: it stands first.
        if (SSAL::SsalConfDataModifier::addParticipantFirst(
                entry.m_confId, participant(entry.m_confId, partner, UceCurrCtxname, own.m_alias, joining)) !=
            SSAL::SSAL_OK)
        {
            deny(d, requester, UCE_MWCI_SCC_ADD_FAIL, kDenialNoConference);
            return;
        }
        entry.m_confStatus = SSAL::SSAL_CONF_ADDED_TO_EXISTING;
        if (SSAL::SsalConfDataModifier::writeConfDataEntry(entry) != SSAL::SSAL_OK)
            SCC_TRACE(2, "SCC: conference %u status not written", entry.m_confId);
        cSccBridges::instance().updateMembers(entry.m_confId, members);
        answer(d, requester, reply(UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, entry.m_confId));
        // The progress goes to the joining party's CSTA side and names the
        // requester as the party that added it: that side reports the
        // requester as the conferencing device and its own party as the
        // added one. A joining party without a CSTA side leaves it to the
        // requester's.
        sUceMWCInfo added = reply(UCE_MWCI_NOTIFY_OK, entry.m_confId);
        added.m_mwciSpeData.m_conf.m_addingDevice.set(self, self.find('@') != std::string::npos);
        const bool joiningCsta = s_host != nullptr && s_host->get_service_state(joining == 0 ? kCstaA : kCstaB) > 0;
        if (!joiningCsta)
            SCC_TRACE(4, "SCC: side %d has no CSTA side: the join goes to side %d", joining, requester);
        answer(d, joiningCsta ? joining : requester, added, true);
    }

    // The call ends: the conferences it was the conference call of go. On
    // the call's first release (`d` given) the requester's CSTA side, which
    // leaves the call's releases to the conference service while it is in
    // conference, hears that its own party has left (the release
    // acknowledgement), after the conference's entry is gone.
    static void endCall(UceDistributor* d)
    {
        Scc::forgetFocus();
        for (const sSccBridge& b : cSccBridges::instance().forgetCall(UceCurrCtxname))
        {
            removeConference(b.m_confId);
            if (d == nullptr || b.m_kind != Scc::SCC_BRIDGE_ADHOC || b.m_requester < 0)
                continue;
            sUceMWCInfo left = reply(UCE_MWCI_ADHOC_CONF_RELEASE_ACK, b.m_confId);
            left.m_mwciSpeData.m_conf.m_releasedPartyDnUri.set(b.m_requesterNumber,
                                                               b.m_requesterNumber.find('@') != std::string::npos);
            SCC_TRACE(4, "SCC: conference %u ends with its call: side %d told that %s left", b.m_confId,
                      b.m_requester, b.m_requesterNumber.c_str());
            answer(d, b.m_requester, left, true);
        }
    }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    s_host = host;
    host->register_service(new cSccService(), false);
    Scc::registerController(host);
}
