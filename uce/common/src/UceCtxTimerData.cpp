// Per-call timers of one model.
#include "UceCtxTimerData.h"

#include <cstdlib>
#include <cstring>

#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceTrace.h"
#include "VytCfg.h"
#include "VytTypes.h"

int32_t UceAuthReqTMO = 5000;
int32_t UceAddAccTMO = 35000;
int32_t UceModAccTMO = 35000;
int32_t UceRelAccTMO = 35000;
int32_t UceRelTMO = 20000;
int32_t UceSetupAckTMO = 5000;
int32_t UceAddrPendTMO = 60000;
int32_t UceRteReqTMO = 5000;
int32_t UceStableCallCDRTMO = 1800000;
int32_t UceAckConfirmTMO = 4500;
int32_t UceAnswerTMO = 300000;
int32_t UceCallCleanupTMO = 120000;

bool uceReadConfigInt(const char* key, int32_t* value)
{
    if (key == nullptr || value == nullptr) return false;
    VytCfgBeginParam();
    const bool ok = VytCfgGetParamValue(key, value, 0) == 0;
    VytCfgEndParam();
    return ok;
}

bool (*g_uceReadRegistryInt)(const char* key, int32_t* value) = uceReadConfigInt;

namespace {
const char* evName(eUceEventID e) { return eventIdToStr(e); }
const char* callId() { return ctxToStr(UceCurrCtxname); }
uint32_t shownId(const VytTmTimerId& id) { return VytTmTimerNumber(id); }
}  // namespace

int cUceCtxTimerData::initialize()
{
    for (sUceTimerSlot& s : m_slots) s.active = 0;
    return 0;
}

int cUceCtxTimerData::activeSlot(eUceEventID event) const
{
    for (int i = 0; i < SLOTS; ++i)
        if (m_slots[i].active == 1 && m_slots[i].eventId == event) return i;
    return -1;
}

bool cUceCtxTimerData::validateEvent(eUceEventID event, int& freeSlot) const
{
    freeSlot = SLOTS;
    for (int i = 0; i < SLOTS; ++i)
        if (m_slots[i].active != 1) {
            freeSlot = i;
            break;
        }
    return activeSlot(event) >= 0 || freeSlot == SLOTS;
}

int cUceCtxTimerData::setTimerEvent(eUceEventID event, const VytTmTimerId& timerId, int32_t model)
{
    int slot = SLOTS;
    if (validateEvent(event, slot)) return 1;
    m_slots[slot].active = 1;
    m_slots[slot].model = model > 0 && model <= 0xFF ? static_cast<uint8_t>(model) : 0;
    std::memset(m_slots[slot].reserved, 0, sizeof m_slots[slot].reserved);
    m_slots[slot].eventId = event;
    m_slots[slot].timerId = timerId;
    return 0;
}

int cUceCtxTimerData::getTimerEvent(eUceEventID event, VytTmTimerId& timerId) const
{
    const int slot = activeSlot(event);
    if (slot < 0) return 1;
    timerId = m_slots[slot].timerId;
    return 0;
}

int cUceCtxTimerData::cancelTimerEvent(eUceEventID event)
{
    const int slot = activeSlot(event);
    if (slot < 0) return 1;
    m_slots[slot].active = 0;
    return 0;
}

bool cUceCtxTimerData::durationOf(eUceEventID event, int32_t& ms)
{
    int32_t value = 0;
    switch (event) {
    case EvUCEAuthRequestTimeout: ms = UceAuthReqTMO; return true;
    case EvUCEAddAccessTimeout:
    case EvUCENotifyAccessTimeout: ms = UceAddAccTMO; return true;
    case EvUCEModifyAccessTimeout: ms = UceModAccTMO; return true;
    case EvUCEReleaseAccessTimeout: ms = UceRelAccTMO; return true;
    case EvUCEReleaseTimeout: ms = UceRelTMO; return true;
    case EvUCESetupConfTimeout: ms = UceAckConfirmTMO; return true;
    case EvUCESetupAckTimeout: ms = UceSetupAckTMO; return true;
    case EvUCEAddrPendTimeout: ms = UceAddrPendTMO; return true;
    case EvUCERouteRequestTimeout: ms = UceRteReqTMO; return true;
    case EvUCECdrTimeout: ms = UceStableCallCDRTMO; return true;
    case EvUCERmRespTimeout:
        if (g_uceReadRegistryInt && g_uceReadRegistryInt("Quv/Main/ResourceMgmtTimeout", &value)) {
            ms = 2 * value;
            UCE_TRACE(UCE_TRC_COMMON, 5, "UCE: EvUCERmRespTimeout Timer Value is: %d", ms);
        } else {
            ms = 600;
            UCE_TRACE(UCE_TRC_COMMON, 5, "UCE: EvUCERmRespTimeout Default Timer Value is: %d", ms);
        }
        return true;
    case EvUCERedirectionTimer:
        ms = 35000;
        UCE_TRACE(UCE_TRC_COMMON, 5, "CTX(%s): start  EvUCERedirectionTimer %d ms", callId(), ms);
        return true;
    case EvUCEMssRerouteTimeout:
        if (g_uceReadRegistryInt && g_uceReadRegistryInt("Quv/Main/MSSMaxRerouteTimer", &value)) {
            ms = 1000 * value;
            UCE_TRACE(UCE_TRC_COMMON, 5, "UCE: MSSMaxRerouteTimer  Timer Value is: %d", ms);
        } else {
            ms = 8000;
            UCE_TRACE(UCE_TRC_COMMON, 5, "UCE: MSSMaxRerouteTimer Default Timer Value is: %d", ms);
        }
        return true;
    default:
        ms = 0;
        return false;
    }
}

int cUceCtxTimerData::startVytTimer(int32_t model, eUceEventID event, int kind, uint8_t flag)
{
    // A running timer of the same event is restarted: the old one would
    // otherwise fire unrecorded.
    if (activeSlot(event) >= 0) stopVytTimer(event);
    int slot = SLOTS;
    if (validateEvent(event, slot)) {
        UCE_TRACE(UCE_TRC_COMMON, 2, "CTX(%s): Failed to create Timer type %s. errno: %d", callId(),
                  evName(event), 0);
        return 1;
    }
    // An event without a duration of its own still gets its timer, one
    // that expires at once: the model that asked for it is not left waiting.
    int32_t duration = 0;
    if (!durationOf(event, duration))
        UCE_TRACE(UCE_TRC_COMMON, 1, "CTX(%s): Unexpected Request to start timer of type %s", callId(),
                  evName(event));
    sUceTimerUserData data{};
    data.modelId = static_cast<int16_t>(model);
    data.eventId = static_cast<int16_t>(event);
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    // The id is written into a local: nothing is allocated for it.
    VytTmTimerId copy{};
    if (VytTmCreateTimerInto(&copy, My_alias_with_backup, kind, duration, flag, &data) != 0) {
        UCE_TRACE(UCE_TRC_COMMON, 2, "CTX(%s): Failed to create Timer type %s. errno: %d", callId(),
                  evName(event), ___VytErrno);
        return 1;
    }
    setTimerEvent(event, copy, model);
    UCE_TRACE(UCE_TRC_COMMON, 5, "CTX(%s): Create Timer type %s. id: %d", callId(), evName(event),
              static_cast<int>(shownId(copy)));
    return 0;
}

int cUceCtxTimerData::stopVytTimer(eUceEventID event)
{
    VytTmTimerId id{};
    if (getTimerEvent(event, id) != 0) {
        UCE_TRACE(UCE_TRC_COMMON, 3, "CTX(%s): Error getting timer data from util class for timer %s",
                  callId(), evName(event));
        return 0;
    }
    cancelTimerEvent(event);
    UCE_TRACE(UCE_TRC_COMMON, 5, "CTX(%s): Stop Timer type %s. id: %d", callId(), evName(event),
              static_cast<int>(shownId(id)));
    // A timer of the other node is cancelled too: the platform adopted it
    // with the partner's timers after the fail-over.
    if (VytTmTimerNode(id) != myNodeId)
        UCE_TRACE(UCE_TRC_COMMON, 5, "CTX(%s): Timer created on Node id: %d. Cancelling the adopted timer",
                  callId(), VytTmTimerNode(id));
    if (VytTmCancelTimer(&id) != 0)
        UCE_TRACE(UCE_TRC_COMMON, 5, "CTX(%s): Error Processing Request to stop timer type %s error: %d",
                  callId(), evName(event), ___VytErrno);
    return 0;
}

int cUceCtxTimerData::clearVytTimer(eUceEventID event)
{
    VytTmTimerId id{};
    if (getTimerEvent(event, id) != 0) {
        UCE_TRACE(UCE_TRC_COMMON, 3, "CTX(%s): Error getting timer data from util class for timer %s",
                  callId(), evName(event));
        return 1;
    }
    return cancelTimerEvent(event);
}

int cUceCtxTimerData::restartLostTimers(int32_t defaultModel, bool (*duration)(eUceEventID event, int32_t& ms),
                                        bool partnerTimersToo)
{
    int restarted = 0;
    for (sUceTimerSlot& s : m_slots) {
        // A timer the partner node made is checked against the copy this
        // node's timer service keeps of it (adopted when the partner was
        // lost); one it never had (its creation still deferred in the lost
        // process, or not yet mirrored) was lost with the partner.
        if (s.active != 1 || (VytTmTimerNode(s.timerId) != myNodeId && !partnerTimersToo)) continue;
        // VYT_EINVAL: the timer service has no such timer. Any other failure
        // leaves the slot alone: the timer may still come.
        VytTmTimerInfo_t* info = nullptr;
        const VytResult_t checked = VytTmCheckTimer(&s.timerId, &info);
        std::free(info);
        if (checked == VytSuccess || ___VytErrno != VYT_EINVAL) continue;
        const eUceEventID event = static_cast<eUceEventID>(s.eventId);
        int32_t ms = 0;
        if (duration == nullptr || !duration(event, ms)) continue;
        sUceTimerUserData data{};
        data.modelId = static_cast<int16_t>(s.model != 0 ? s.model : defaultModel);
        data.eventId = static_cast<int16_t>(event);
        std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
        VytTmTimerId* id = nullptr;
        if (VytTmCreateTimer(&id, My_alias_with_backup, 0, ms, 0, &data) != 0 || id == nullptr) {
            std::free(id);
            UCE_TRACE(UCE_TRC_COMMON, 2, "CTX(%s): lost timer type %s not started again, errno %d", callId(),
                      evName(event), ___VytErrno);
            continue;
        }
        UCE_TRACE(UCE_TRC_COMMON, 2, "CTX(%s): timer type %s (id %d) lost with the ended process: started again "
                  "as %d, %d ms", callId(), evName(event), static_cast<int>(shownId(s.timerId)),
                  static_cast<int>(shownId(*id)), ms);
        s.timerId = *id;
        std::free(id);
        ++restarted;
    }
    return restarted;
}

int cUceCtxTimerData::cancelAllTimers()
{
    for (sUceTimerSlot& s : m_slots) {
        if (s.active != 1) continue;
        s.active = 0;
        const eUceEventID event = static_cast<eUceEventID>(s.eventId);
        UCE_TRACE(UCE_TRC_COMMON, 5, "CTX: Cancelling timer of type: %s, with ID: %d", evName(event),
                  static_cast<int>(shownId(s.timerId)));
        if (VytTmCancelTimer(&s.timerId) != 0)
            UCE_TRACE(UCE_TRC_COMMON, 3, "CTX: Error cancelling timer of type: %s.", evName(event));
        else
            UCE_TRACE(UCE_TRC_COMMON, 5, "CTX: Cancelling timer of type: %s.", evName(event));
    }
    return 0;
}
