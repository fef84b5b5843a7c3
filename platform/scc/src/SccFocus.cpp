// A phone's call pointed at its conference's focus before the conference is
// accepted (see SccFocus.h).
#include "SccFocus.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceTrace.h"
#include "VytTm.h"
#include "cUceRWCallContext.h"

namespace Scc
{
namespace
{
constexpr uceModelID_t kScc = 186;
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kOts = 2;
constexpr int32_t kDefaultWaitMs = 10000;
constexpr const char* kWaitKey = "Quv/Scc/FocusMediaTime";
// A media event's data are the message from its first byte after the header.
constexpr std::size_t kMediaData = sizeof(cUceBaseMsg);
constexpr uint64_t kAdHocConferencePresent = 0x2000000;  // in m_mwciFlags1 (message byte 96)

#define FOCUS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

// A call has at most one of these. It lasts from pointAtFocus until the phone's media request or
// refusal, the timer's expiry or the call's end, whichever comes first.
struct sWaiting
{
    sFocusPending m_pending;
    VytTmTimerId m_timer{};
};

// The changes that wait, by their call's context name.
std::map<std::string, sWaiting> g_waiting;

// The key is the whole fixed-size name of the current context, zero bytes included, so each
// function here must run in the context of the call it concerns.
std::string callKey()
{
    return std::string(reinterpret_cast<const char*>(UceCurrCtxname.contextName), sizeof UceCurrCtxname.contextName);
}

// A missing reader, an unread key and a value of zero or less all give the default: -5 in the
// registry waits 10000 ms.
int32_t waitTime()
{
    int32_t ms = 0;
    if (g_uceReadRegistryInt == nullptr || !g_uceReadRegistryInt(kWaitKey, &ms) || ms <= 0)
        return kDefaultWaitMs;
    return ms;
}

// Offsets count from the start of the message while data begins after its header: a field at
// kMediaData + 8 is read at data + 8. An offset below kMediaData would reach before the data. The
// copy avoids any demand on alignment.
template <typename T>
T mediaField(const uint8_t* data, std::size_t messageOffset)
{
    T v;
    std::memcpy(&v, data + messageOffset - kMediaData, sizeof v);
    return v;
}
template <typename T>
void setMediaField(uint8_t* data, std::size_t messageOffset, T v)
{
    std::memcpy(data + messageOffset - kMediaData, &v, sizeof v);
}

// The call's waiting change leaves the record, its timer stopped.
sFocusPending take(std::map<std::string, sWaiting>::iterator it)
{
    // A failed cancel is only traced and the record still goes. If that timer runs later,
    // focusTimeOut finds nothing unless the call has begun another wait.
    if (VytTmCancelTimer(&it->second.m_timer) != 0)
        FOCUS_TRACE(3, "SCC: the focus timer of conference %u could not be stopped", it->second.m_pending.m_confId);
    // Copied out first, because the erase destroys the record.
    sFocusPending out = it->second.m_pending;
    g_waiting.erase(it);
    return out;
}

// Answers the phone's media request on its own half call: the half call
// gives the leg the far end's media it holds (its session stays as it was).
bool answerLeg(UceDistributor* d, int32_t requester, const uint8_t* request)
{
    UceEventHandle<UceCallEvent> h;
    if (!h.get())
        return false;
    h->set_event_id(requester == 0 ? EvUCEMediaInfoB : EvUCEMediaInfoA);
    h->set_owner_model_id(requester == 0 ? kIts : kOts);
    uint8_t* data = h->get_data();
    // The whole request body is copied first, so the two fields set next must follow it or they
    // would be overwritten.
    std::memcpy(data, request, cUceMediaInfo::kBodySize);
    setMediaField<int32_t>(data, offsetof(cUceMediaInfo, m_action), eActionAck);
    setMediaField<uint8_t>(data, offsetof(cUceMediaInfo, m_ackNeeded), 0);
    return h.raise_event_on_distr(d) == 0;
}
}  // namespace

// Works on its own copy and changes only the flag and the conference data, so the same call serves
// the request to the phone and the later acceptance.
sUceMWCInfo withFocus(sUceMWCInfo info, uint32_t confId, const std::string& focus)
{
    info.m_mwciFlags1 |= kAdHocConferencePresent;
    info.m_adHocConferenceInfo.m_largeConferenceInstance = static_cast<int32_t>(confId);
    uceSetText(info.m_adHocConferenceInfo.m_focusContactUser, sizeof info.m_adHocConferenceInfo.m_focusContactUser,
               focus);
    info.m_adHocConferenceInfo.m_contactUriPresent = 1;
    info.m_adHocConferenceInfo.m_isFocus = 1;
    return info;
}

// False means that no event could be had or that raising it failed; only the second is traced
// here.
bool toPhoneLeg(UceDistributor* d, int32_t requester, const sUceMWCInfo& info)
{
    UceEventHandle<UceCallEvent> h;
    if (!h.get())
        return false;
    h->set_event_id(requester == 0 ? EvUCEMWCInfoB : EvUCEMWCInfoA);
    h->set_owner_model_id(requester == 0 ? kIts : kOts);
    std::memcpy(h->get_data(), &info, sizeof info);
    if (h.raise_event_on_distr(d) == 0)
        return true;
    FOCUS_TRACE(2, "SCC: information %d for the phone of side %d not raised", info.m_multiWayCallInfoType, requester);
    return false;
}

// True means only that the request is on its way and the timer runs; the outcome comes through
// legMediaArrives or focusTimeOut. On false nothing new is left waiting, and the caller must undo
// the conference.
bool pointAtFocus(UceDistributor* d, const sFocusPending& pending)
{
    const std::string key = callKey();
    // Checked before a timer is created, so a second request cannot replace the first one's record
    // and lose its timer id.
    if (g_waiting.count(key) != 0)
    {
        FOCUS_TRACE(3, "SCC: the call already waits for a change to its focus");
        return false;
    }
    // The expiry has to come back to this model in this call's context, since focusTimeOut finds
    // the record by the current context name.
    sUceTimerUserData data{};
    data.modelId = static_cast<int16_t>(kScc);
    data.eventId = kFocusTimerEvent;
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    VytTmTimerId* id = nullptr;
    if (VytTmCreateTimer(&id, My_alias_with_backup, 0, waitTime(), 0, &data) != 0 || id == nullptr)
    {
        FOCUS_TRACE(2, "SCC: the focus timer of conference %u could not be started", pending.m_confId);
        std::free(id);
        return false;
    }
    sWaiting& w = g_waiting[key];
    w.m_pending = pending;
    // The id is kept by value, so the block the timer call handed over can be freed at once.
    w.m_timer = *id;
    std::free(id);
    sUceMWCInfo request{};
    request.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    request.m_conferenceId = pending.m_confId;
    if (!toPhoneLeg(d, pending.m_requester, withFocus(request, pending.m_confId, pending.m_focus)))
    {
        // Without this the timer would still run and fail a conference the caller has already
        // removed.
        take(g_waiting.find(key));
        return false;
    }
    FOCUS_TRACE(4, "SCC: the phone of side %d pointed at focus %s for conference %u", pending.m_requester,
                pending.m_focus.c_str(), pending.m_confId);
    return true;
}

// Fills out only for FOCUS_DONE and FOCUS_REFUSED, and both end the wait. FOCUS_NOT_MINE leaves
// the record and its timer alone.
eFocusOutcome legMediaArrives(uceModelID_t owner, UceDistributor* d, sFocusPending& out)
{
    const auto it = g_waiting.find(callKey());
    auto* ev = d != nullptr ? dynamic_cast<UceCallEvent*>(d->get_current_event()) : nullptr;
    // Side 0 matches model 1 and side 1 any other owner: with requester 0 and owner 2 the test is
    // false != true, so the event is passed on.
    if (it == g_waiting.end() || ev == nullptr || (owner == kIts) != (it->second.m_pending.m_requester == 0))
        return FOCUS_NOT_MINE;
    const uint8_t* data = ev->get_data();
    const int32_t action = mediaField<int32_t>(data, offsetof(cUceMediaInfo, m_action));
    // An acknowledgement settles nothing here: the wait goes on until a request, another action or
    // the timer.
    if (action == eActionAck)
        return FOCUS_NOT_MINE;
    out = take(it);
    if (action != eActionRequest)
    {
        FOCUS_TRACE(3, "SCC: the phone of side %d refused the change to its focus (action %d)", out.m_requester, action);
        return FOCUS_REFUSED;
    }
    if (!answerLeg(d, out.m_requester, data))
    {
        FOCUS_TRACE(2, "SCC: the phone's media request for conference %u could not be answered", out.m_confId);
        return FOCUS_REFUSED;
    }
    return FOCUS_DONE;
}

// False when the wait has already ended, so a late expiry does not fail a conference that was
// accepted.
bool focusTimeOut(sFocusPending& out)
{
    const auto it = g_waiting.find(callKey());
    if (it == g_waiting.end())
        return false;
    // The timer has run: nothing to stop.
    out = it->second.m_pending;
    g_waiting.erase(it);
    return true;
}

// For the end of the call: the wait is dropped without an answer to the phone, and calling it with
// nothing waiting does nothing.
void forgetFocus()
{
    if (const auto it = g_waiting.find(callKey()); it != g_waiting.end())
        take(it);
}
}  // namespace Scc
