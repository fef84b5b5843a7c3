// The media side of the controller's barge-in conferences (see
// SccConferenceMedia.h).
#include "SccConferenceMedia.h"

#include <cstring>
#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "SccBridges.h"
#include "SccCalls.h"
#include "SsalConfData.h"
#include "SvcCshUtility.h"
#include "SvcServicesContext.h"
#include "UceAnswer.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMediaInfo.h"
#include "UceMsRequest.h"
#include "UceMultiWayCallInfo.h"
#include "UceTrace.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace Scc::media
{
namespace
{
constexpr uceModelID_t kController = 189;
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kOts = 2;
// The B side's media information message.
constexpr int32_t kMediaInfoB = 12;
constexpr uceModelID_t kMediaServer = 58;
// Media-server circuit items (an item of 648 bytes per action).
constexpr size_t kItemSize = sizeof(sUceMsAction);
// Byte offsets within one item. The valid and response flags are written as single bytes, the
// other numbers as 32-bit words and the circuit name as text.
constexpr size_t kTypeAt = 0, kValidAt = 4, kRequesterAt = 8, kResponseAt = 12, kIndexAt = 16, kRemoveSideAt = 24,
                 kAddSideAt = 220, kCreatedPortAt = 604, kNamedCircuitAt = 608;
constexpr int32_t kCreate = 26, kAddPort = 28, kRemovePort = 32, kDeleteCircuit = 34;
// The correlation values of the controller's requests.
constexpr int32_t kCircuitMade = 1, kSecondPort = 2, kSupervisorPort = 3, kCircuitGone = 4;
// A create item counts the party from 1, while add and remove items count sides from 0: the
// calling party is 1 in the first and 0 in the others. The side values also index m_awaited and
// m_passed.
constexpr int32_t kPartyA = 1, kSideA = 0, kSideB = 1;
// The incoming half call's state while its call is unanswered; the call
// marked answered (status indication set 3) and its associator active.
constexpr int32_t kIncomingCallNotAnswered = 2;
constexpr uint64_t kInd3Answered = 0x40;
constexpr int32_t kAssociatorActive = 5;

#define MEDIA_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

// Guards the table for one lookup or one store at a time. Handlers work on a copy between the two,
// so a change lasts only if the copy is put back with keep().
std::mutex g_lock;
std::map<std::string, sSccConferenceMedia>& calls()
{
    static std::map<std::string, sSccConferenceMedia> all;
    return all;
}
std::string keyOf(const sCommonContextId& c) { return ctxToStr(c); }

// Fetches a copy of the current call's entry; false means the controller has no media work on this
// call.
bool current(sSccConferenceMedia& out) { return mediaOf(UceCurrCtxname, out); }
void keep(const sSccConferenceMedia& m)
{
    std::lock_guard<std::mutex> hold(g_lock);
    calls()[keyOf(UceCurrCtxname)] = m;
}
void forget()
{
    std::lock_guard<std::mutex> hold(g_lock);
    calls().erase(keyOf(UceCurrCtxname));
}

// Writes one word at its place in the flat list. Item 1's correlation value lies 648 + 16 = 664
// bytes after the start of the actions. The list must already be sized for the item.
void putWord(std::vector<uint8_t>& list, size_t item, size_t at, int32_t v)
{
    std::memcpy(list.data() + UCE_MS_REQUEST_ACTIONS_OFFSET + item * kItemSize + at, &v, sizeof v);
}

// One circuit item of the controller: its kind, the correlation value and
// whether the media server answers it.
struct sItem
{
    int32_t m_type;
    int32_t m_index;
    bool m_answer;
    // Offset of the word that takes m_side; 0 means the item has none, which is unambiguous
    // because offset 0 is the item's type.
    size_t m_sideAt;
    int32_t m_side;
    // Names an existing circuit; empty when the item is to carry no name.
    std::string m_circuit;
};
sItem item(int32_t type, int32_t index, bool answer, size_t sideAt = 0, int32_t side = 0, std::string circuit = {})
{
    return sItem{type, index, answer, sideAt, side, std::move(circuit)};
}

// Packs the items behind a leading count and raises them as one event to the media-server model.
// True means only that the event was raised; the outcome of items that want an answer arrives
// later in takeMediaAnswer, matched by the correlation value.
bool ask(UceDistributor* d, std::initializer_list<sItem> items)
{
    // Zero-filled, so whatever an item doesn't set reads as 0 and a copied circuit name ends in a
    // zero byte.
    std::vector<uint8_t> list(UCE_MS_REQUEST_ACTIONS_OFFSET + kItemSize * items.size(), 0);
    const auto count = static_cast<int32_t>(items.size());
    std::memcpy(list.data(), &count, sizeof count);
    size_t n = 0;
    for (const sItem& i : items)
    {
        putWord(list, n, kTypeAt, i.m_type);
        list[UCE_MS_REQUEST_ACTIONS_OFFSET + n * kItemSize + kValidAt] = 1;
        putWord(list, n, kRequesterAt, kController);
        list[UCE_MS_REQUEST_ACTIONS_OFFSET + n * kItemSize + kResponseAt] = i.m_answer ? 1 : 0;
        putWord(list, n, kIndexAt, i.m_index);
        if (i.m_sideAt != 0)
            putWord(list, n, i.m_sideAt, i.m_side);
        // At most 15 characters are copied, which leaves the byte after them zero as the
        // terminator.
        if (!i.m_circuit.empty())
            std::memcpy(list.data() + UCE_MS_REQUEST_ACTIONS_OFFSET + n * kItemSize + kNamedCircuitAt,
                        i.m_circuit.data(), std::min<size_t>(i.m_circuit.size(), 15));
        ++n;
    }
    UceEventHandle<UceCallEvent> ev;
    if (!ev.get())
        return false;
    ev->set_event_id(EvUCEMediaSrvrReq);
    ev->set_owner_model_id(kMediaServer);
    ev->write_data(0, list.data(), static_cast<uint32_t>(list.size()));
    if (ev.raise_event_on_distr(d) == 0)
        return true;
    MEDIA_TRACE(2, "SCC-CTL(%s): media-server request %d not raised", ctxToStr(UceCurrCtxname), items.begin()->m_type);
    return false;
}

// The SDP the media server offers the leg of `side` (its port), false
// when it has none.
bool portSdp(int side, cSdpNegotiator& out)
{
    cSvcMsContext* ms = nullptr;
    // Success is 1 for this getter, whereas getServicesContext in shellHoldsCall reports it as 0.
    return UceRWcontext != nullptr && UceRWcontext->getMediaServerContext(ms) == 1 && ms != nullptr &&
           ms->copySdpNegotiatorFromMSCtx(&out, side);
}

// The leg of `side` is asked to take `sdp` (a re-INVITE of its phone).
bool offer(int32_t side, const cSdpNegotiator& sdp, eConferenceInd why)
{
    if (uceOfferSdpToLeg(side, sdp, why, "scc") == 0)
        return true;
    MEDIA_TRACE(2, "SCC-CTL(%s): media not offered to side %d", ctxToStr(UceCurrCtxname), side);
    return false;
}

// A multi-way call information for the controller of another call.
void tellOtherCall(const sSccConferenceMedia& m, int32_t type)
{
    auto msg = std::make_unique<cUceMultiWayCallInfo>();
    msg->m_destContext = m.m_otherCall;
    msg->m_sourceContext.setNull();
    msg->m_sourceAliasName.set(My_alias_with_backup);
    // Addresses the controller in the other call, where takeInformation handles the message.
    msg->m_callSide = kController;
    msg->m_info = sUceMWCInfo{};
    msg->m_info.m_multiWayCallInfoType = type;
    msg->m_info.m_conferenceId = m.m_confId;
    // The receiver reads the circuit only from a barge-in response; for a conference end the type
    // and the conference id are enough.
    uceSetText(msg->m_info.m_mwciSpeData.m_sccBargeInResp.m_connectionId,
               sizeof msg->m_info.m_mwciSpeData.m_sccBargeInResp.m_connectionId, m.m_circuit);
    sendToCall(reinterpret_cast<cUceBaseMsg*>(msg.get()), cUceMultiWayCallInfo::kFixedLength,
               m.m_otherAlias.empty() ? My_alias_with_backup : m.m_otherAlias.c_str());
}

// The supervisor's call is answered with its port's SDP as the far end's.
bool answerInto(const cSdpNegotiator& sdp, UceDistributor* d)
{
    // The port's SDP is stored as the far end's (side 1) before the answer is raised, so that it
    // is in place when the incoming half call handles the answer.
    if (UceRWcontext->setSdpNegotiator(sdp, 1) != 1)
        return false;
    auto answer = std::make_unique<cUceAnswer>();
    // Clears the whole object, including what its constructor set, so the message id and the
    // contexts have to be filled in after this.
    std::memset(static_cast<void*>(answer.get()), 0, sizeof *answer);
    answer->m_messageId = UCE_MSGTYPE_ANSWER;
    answer->m_sourceContext = UceCurrCtxname;
    answer->m_destContext = UceCurrCtxname;
    answer->m_sourceAliasName.set(UceRWcontext->getMyUceAlias());
    // The message must be in the call's buffer before the event is raised, since the event carries
    // only its id and owner.
    if (UceRWcontext->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(answer.get())) != 0)
        return false;
    UceEventHandle<UceCallEvent> h;
    if (!h.get())
        return false;
    h->set_event_id(EvUCEAnswer);
    h->set_owner_model_id(kIts);
    if (h.raise_event_on_distr(d) != 0)
        return false;
    // Marked answered only once the event was raised: each earlier failure returns with these two
    // states untouched.
    UceRWcontext->setStatusIndication3(kInd3Answered);
    UceRWcontext->setASstate(kAssociatorActive);
    return true;
}

// The monitored call: both parties' ports stand; each phone is moved onto
// its own, then the supervisor's call is told the circuit.
void partiesOnCircuit(sSccConferenceMedia& m)
{
    // The sides are handled independently, so a phone that can't be moved stops neither the other
    // one nor the message to the supervisor's call. A side that took the offer is marked awaited,
    // so that takePartyMedia holds back the media information that follows. The caller stores the
    // changed entry.
    for (int32_t side : {kSideA, kSideB})
    {
        auto sdp = std::make_unique<cSdpNegotiator>();
        if (portSdp(side, *sdp) && offer(side, *sdp, UCE_CONFERENCE_BEGIN))
            m.m_awaited[side] = true;
        else
            MEDIA_TRACE(2, "SCC-CTL(%s): side %d not moved onto circuit %s", ctxToStr(UceCurrCtxname), side,
                        m.m_circuit.c_str());
    }
    MEDIA_TRACE(4, "SCC-CTL(%s): conference %u on circuit %s", ctxToStr(UceCurrCtxname), m.m_confId,
                m.m_circuit.c_str());
    // Empty when the request named no supervisor's call; then there is no other call to tell.
    if (hasName(m.m_otherCall))
        tellOtherCall(m, UCE_MWCI_SCC_BARGEIN_RESP);
}

// The supervisor's call: its port stands; the phone answered into it or
// re-offered.
void supervisorOnPort(sSccConferenceMedia& m, UceDistributor* d)
{
    auto sdp = std::make_unique<cSdpNegotiator>();
    if (!portSdp(kSideA, *sdp))
    {
        MEDIA_TRACE(2, "SCC-CTL(%s): no SDP of the supervisor's port", ctxToStr(UceCurrCtxname));
        return;
    }
    // Read before answering, because it decides both the way onto the port and whether a reply is
    // awaited.
    const bool unanswered = UceRWcontext->getITSstate() == kIncomingCallNotAnswered;
    const bool done = unanswered ? answerInto(*sdp, d) : offer(kSideA, *sdp, UCE_CONFERENCE_BEGIN);
    // Only a re-offer brings media information back from the phone; an answered call has nothing
    // to wait for.
    m.m_awaited[kSideA] = done && !unanswered;
    MEDIA_TRACE(done ? 4 : 2, "SCC-CTL(%s): supervisor %s its port on circuit %s%s", ctxToStr(UceCurrCtxname),
                unanswered ? "answered into" : "moved onto", m.m_circuit.c_str(), done ? "" : " failed");
}

// The monitored call after the supervisor left: the circuit goes, the
// conference leaves the record and the table, and the two parties are given
// each other's media again.
void conferenceEnds(sSccConferenceMedia& m, UceDistributor* d)
{
    // No answer is requested and the result isn't checked: the parties get each other's media back
    // either way.
    ask(d, {item(kDeleteCircuit, kCircuitGone, false)});
    // From here on a second conference end is not taken, callEnds tells no one, and takePartyMedia
    // holds back only the replies still awaited.
    m.m_ending = true;
    for (int32_t side : {kSideA, kSideB})
    {
        auto other = std::make_unique<cSdpNegotiator>();
        // Side A is offered the SDP stored for side B and the reverse. That relies on
        // takePartyMedia having stored each phone's latest SDP while the conference ran.
        if (!UceRWcontext->copySdpNegotiatorFromCtx(*other, static_cast<uceModelID_t>(side == kSideA ? kSideB : kSideA)) ||
            !offer(side, *other, UCE_CONFERENCE_RELEASE))
            MEDIA_TRACE(2, "SCC-CTL(%s): side %d not given its partner's media", ctxToStr(UceCurrCtxname), side);
        else
            m.m_awaited[side] = true;
    }
    // The entry has to outlive the conference until the phones' replies are in; takePartyMedia
    // drops it after the last one. With no offer out, nothing would come to remove it, so it goes
    // now.
    if (m.m_awaited[kSideA] || m.m_awaited[kSideB])
        keep(m);
    else
        forget();
    cSccBridges::instance().removeBridge(m.m_confId);
    if (SSAL::SsalConfDataModifier::removeConfData(m.m_confId) != SSAL::SSAL_OK)
        MEDIA_TRACE(3, "SCC-CTL(%s): conference %u not removed", ctxToStr(UceCurrCtxname), m.m_confId);
    MEDIA_TRACE(4, "SCC-CTL(%s): conference %u ended, circuit %s gone", ctxToStr(UceCurrCtxname), m.m_confId,
                m.m_circuit.c_str());
}

// Whether the conference shell owns a circuit on the current call.
bool shellHoldsCall()
{
    cServicesContext* services = nullptr;
    return UceRWcontext != nullptr && UceRWcontext->getServicesContext(services) == 0 && services != nullptr &&
           cshUtility::getNumberOfOwners(services) > 0;
}

bool askCircuit(UceDistributor* d)
{
    // Creates the circuit with the calling party's port and adds the called party's port in the
    // same request. Both items ask for an answer, and the parties are moved after the second
    // success.
    return ask(d, {item(kCreate, kCircuitMade, true, kCreatedPortAt, kPartyA), item(kAddPort, kSecondPort, true, kAddSideAt, kSideB)});
}
}  // namespace

// Begins the media of the monitored call. With the shell still holding the parties, only the entry
// is made, and takePartyMedia asks for the circuit later.
void start(UceDistributor* d, uint32_t confId, const sCommonContextId& supervisorCall, const std::string& alias)
{
    sSccConferenceMedia m;
    m.m_confId = confId;
    m.m_otherCall = supervisorCall;
    m.m_otherAlias = alias;
    m.m_afterShell = shellHoldsCall();
    // Stored before the request goes out, so that the media server's answer finds the entry.
    keep(m);
    if (m.m_afterShell)
    {
        MEDIA_TRACE(4, "SCC-CTL(%s): conference %u waits for the shell to let the parties go", ctxToStr(UceCurrCtxname),
                    confId);
        return;
    }
    // If the request wasn't raised no answer will come, and without the entry the parties' media
    // information passes as usual.
    if (!askCircuit(d))
        forget();
}
// Prepares the supervisor's call. The conference id is not set here, and takeInformation takes
// that as "not joined yet". It is to be called before the request is sent on, so that the reply
// finds the entry.
void expect(const sCommonContextId& monitoredCall, const std::string& alias)
{
    sSccConferenceMedia m;
    m.m_supervisorSide = true;
    m.m_otherCall = monitoredCall;
    m.m_otherAlias = alias;
    keep(m);
}

// True means the event is used up. That holds for every media-server response in a call with an
// entry, including failed ones and those with another correlation value.
bool takeMediaAnswer(UceEvent* event, UceDistributor* d)
{
    auto* ev = dynamic_cast<UceCallEvent*>(event);
    sSccConferenceMedia m;
    if (ev == nullptr || event->get_event_id() != EvUCEMediaSrvrResp || !current(m))
        return false;
    sMediaSrvrResp resp;
    std::memcpy(&resp, ev->get_data(), sizeof resp);
    // Bounded by the field's size, as the id may fill it without a terminating zero.
    const std::string circuit(resp.m_gwCircuitId, ::strnlen(resp.m_gwCircuitId, sizeof resp.m_gwCircuitId));
    // A failure leaves the entry as it was. If the second port fails, m_portsUp stays below 2 and
    // the parties are not moved.
    if (resp.m_success == 0)
    {
        MEDIA_TRACE(2, "SCC-CTL(%s): media-server request %d of conference %u failed", ctxToStr(UceCurrCtxname),
                    resp.m_serviceIndex, m.m_confId);
        return true;
    }
    switch (resp.m_serviceIndex)
    {
    case kCircuitMade:
    case kSecondPort:
        m.m_circuit = circuit;
        // The two answers may come in either order, as each only raises the count; the one that
        // makes it 2 moves the parties.
        if (++m.m_portsUp == 2)
            partiesOnCircuit(m);
        // Stored after partiesOnCircuit, because that sets the awaited flags in this local copy.
        keep(m);
        return true;
    case kSupervisorPort:
        // The supervisor's call has a single port, so the value is set and not counted up.
        m.m_portsUp = 1;
        supervisorOnPort(m, d);
        keep(m);
        return true;
    default:
        return true;
    }
}

// Handles messages from the controller of the other call. False leaves the information to the
// caller, which still checks it for a barge-in request.
bool takeInformation(const sUceMWCInfo& info, UceDistributor* d)
{
    sSccConferenceMedia m;
    // A conference end must match the entry's id. A barge-in response can't be tested this way,
    // because the supervisor's entry has no id until that response brings it.
    const bool known = current(m) && m.m_confId == info.m_conferenceId;
    if (info.m_multiWayCallInfoType == UCE_MWCI_SCC_BARGEIN_RESP)
    {
        // The supervisor's call: its port on the monitored call's circuit.
        const sMwciSccBargeInResp& resp = info.m_mwciSpeData.m_sccBargeInResp;
        // A set id means the circuit is already known, so a repeated response doesn't ask for a
        // second port.
        if (!current(m) || !m.m_supervisorSide || m.m_confId != 0)
            return false;
        m.m_confId = info.m_conferenceId;
        m.m_circuit = uceGetText(resp.m_connectionId, sizeof resp.m_connectionId);
        // Without a circuit the entry isn't stored, so its id stays 0 and a later response that
        // names one can still be taken.
        if (m.m_circuit.empty())
            return true;
        keep(m);
        // The port is added on the circuit named by the monitored call; the answer comes back as
        // kSupervisorPort.
        ask(d, {item(kAddPort, kSupervisorPort, true, kAddSideAt, kSideA, m.m_circuit)});
        return true;
    }
    if (info.m_multiWayCallInfoType != UCE_MWCI_CONF_END || !known || m.m_ending)
        return false;
    if (m.m_supervisorSide)
    {
        // The monitored call ended: the supervisor's port goes, its call stays.
        forget();
        ask(d, {item(kRemovePort, kCircuitGone, false, kRemoveSideAt, kSideA)});
        MEDIA_TRACE(4, "SCC-CTL(%s): conference %u ended, the supervisor's port gone", ctxToStr(UceCurrCtxname),
                    m.m_confId);
    }
    else
    {
        conferenceEnds(m, d);
    }
    return true;
}

// Called as the current call ends. The entry is removed first and the other call is told from the
// copy. On a supervisor's call this message ends the conference in the monitored call; on a
// monitored call it makes the supervisor's port go.
void callEnds()
{
    sSccConferenceMedia m;
    if (!current(m))
        return;
    forget();
    // A supervisor's call that was never joined, or a conference that has
    // ended already, has nothing to tell.
    if (hasName(m.m_otherCall) && m.m_confId != 0 && !m.m_ending)
        tellOtherCall(m, UCE_MWCI_CONF_END);
}

// Decides whether a party's media information may go on to the other half call. True holds it
// back: while a phone talks to its circuit port, passing its SDP on would connect the parties past
// the circuit.
bool takePartyMedia(uceModelID_t owner, int32_t event, UceDistributor* d)
{
    // Information of the calling side is on its way to model 2 and that of the called side to
    // model 1; any other pairing gives -1 and passes.
    const int side = event == EvUCEMediaInfoA && owner == kOts ? kSideA : event == EvUCEMediaInfoB && owner == kIts ? kSideB : -1;
    sSccConferenceMedia m;
    if (side < 0 || !current(m))
        return false;
    if (m.m_afterShell)
    {
        // The shell gives the parties back each other's media: that exchange
        // goes on; once a media information of each side has passed with the
        // shell gone, the conference's circuit is asked for.
        if (shellHoldsCall())
            return false;
        // Counted only once the shell is gone. Suppose side A passes: m_passed is {true, false}
        // and the wait goes on. When side B follows, m_afterShell turns false and the circuit is
        // requested.
        m.m_passed[side] = true;
        m.m_afterShell = !(m.m_passed[kSideA] && m.m_passed[kSideB]);
        keep(m);
        if (!m.m_afterShell && !askCircuit(d))
            forget();
        // Still passed on, even when it completes the pair, because it belongs to the shell's own
        // exchange.
        return false;
    }
    // A monitored call counts as on its circuit with both ports up, a supervisor's call with its
    // one port and for side A alone. With one port up on a monitored call, media information
    // passes unless that side's reply is awaited.
    const bool onCircuit = !m.m_ending && (m.m_supervisorSide ? m.m_portsUp == 1 && side == kSideA : m.m_portsUp == 2);
    if (!onCircuit && !m.m_awaited[side])
        return false;
    m.m_awaited[side] = false;
    constexpr size_t kSdpAt = offsetof(cUceMediaInfo, m_sdpNegotiator);
    // The message must be a media information long enough to hold the whole negotiator behind its
    // offset, or the copy below would read past its end. Without it the event is still held back,
    // but no SDP is stored.
    if (UceRWcontext != nullptr && UceCurrentMsg != nullptr &&
        (UceCurrentMsg->m_messageId == UCE_MSGTYPE_MEDIAINFO || UceCurrentMsg->m_messageId == kMediaInfoB) &&
        UceCurrentMsglen >= kSdpAt + sizeof(cSdpNegotiator))
    {
        auto sdp = std::make_unique<cSdpNegotiator>();
        std::memcpy(static_cast<void*>(sdp.get()), reinterpret_cast<const uint8_t*>(UceCurrentMsg) + kSdpAt, sizeof *sdp);
        // Information without an SDP must not overwrite the stored one, which conferenceEnds
        // offers to the other party.
        if (sdp->isSdpPresent())
            UceRWcontext->setSdpNegotiator(*sdp, static_cast<uceModelID_t>(side));
    }
    MEDIA_TRACE(4, "SCC-CTL(%s): media of side %d kept from the other party (conference %u)", ctxToStr(UceCurrCtxname),
                side, m.m_confId);
    // After the conference's end the entry serves only the awaited replies. If both sides were
    // offered media, the first reply keeps it and the second removes it.
    if (m.m_ending && !m.m_awaited[kSideA] && !m.m_awaited[kSideB])
        forget();
    else
        keep(m);
    return true;
}

// Gives a copy made under the lock, so the caller can use it after the entry has been changed or
// removed.
bool mediaOf(const sCommonContextId& call, sSccConferenceMedia& out)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = calls().find(keyOf(call));
    if (it == calls().end())
        return false;
    out = it->second;
    return true;
}
}  // namespace Scc::media
