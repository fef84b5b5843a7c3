// What the log-on and log-off handlers ask of others: the supervision
// timer, the media server's prompts and treatments, the call's release.
#include <cstdlib>
#include <cstring>

#include "AhdChecks.h"
#include "AhdFsm.h"
#include "AhdRecord.h"
#include "SvcMsUtil.h"
#include "UceCtxTimerData.h"
#include "UceRelease.h"
#include "VytTm.h"

namespace
{
constexpr uint32_t kReleaseBodyOffset = 72;
constexpr uint64_t kRelHasReason = 0x20000;
constexpr uint64_t kRelHasCause = 0x40000;
} // namespace

// Returns 1 only when the timer was created and its id is in the record, where cancelTimer finds
// it; an interval below one second counts as failure.
int startTimer(int modelId)
{
    AHD_TRACE(6, "HdUtility::startTimer: Start Timer for MS activity");
    const int seconds = getTimeoutInterval();
    if (seconds < 1) return 0;
    sUceTimerUserData data{};
    data.modelId = static_cast<int16_t>(modelId);
    // The event id carries the model to AHDhandleMediaSrvrTimeOut.
    data.eventId = static_cast<int16_t>(modelId == AHD_SVC_ID ? EvAHDTimeOut : EvDHDTimeOut);
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    AHD_TRACE(6, "HdUtility::startTimer: Timer set for %d seconds", seconds);
    VytTmTimerId* created = nullptr;
    const int rc = VytTmCreateTimer(&created, My_alias_with_backup, 0, seconds * 1000, 0, &data);
    if (rc != 0 || created == nullptr) {
        // The id object belongs to this function and is freed on each path; free does nothing with
        // null.
        std::free(created);
        ahdTrace(2, "HdUtility::startTimer: Timer creation error %d", rc);
        return 0;
    }
    sAhdPcSpecificData rec;
    if (!ahdReadRecord(rec)) {
        // An id that cannot be recorded could not be cancelled later, so the timer is stopped
        // before its id is freed.
        VytTmCancelTimer(created);
        std::free(created);
        ahdTrace(2, "HdUtility::startTimer: Services Context Not Valid");
        return 0;
    }
    rec.m_timerId = *created;
    std::free(created);
    return ahdWriteRecord(rec) ? 1 : 0;
}

void cancelTimer()
{
    sAhdPcSpecificData rec;
    if (!ahdReadRecord(rec)) {
        ahdTrace(2, "HdUtility::cancelTimer: Services Context Not Valid");
        return;
    }
    // A zero number means that no timer is recorded, as after a time-out or an earlier cancel.
    if (VytTmTimerNumber(rec.m_timerId) == 0) return;
    if (VytTmCancelTimer(&rec.m_timerId) != 0) AHD_TRACE(3, "HdUtility::cancelTimer: Timer cancelation Failed");
    // Cleared even when the cancel failed, so a second call finds nothing to cancel.
    std::memset(&rec.m_timerId, 0, sizeof rec.m_timerId);
    ahdWriteRecord(rec);
}

void ahdReleaseCall(UceDistributor* d, int32_t cause)
{
    cUceRelease rel;
    rel.m_existingMsgParameters |= kRelHasReason | kRelHasCause;
    rel.m_internalReleaseReason = UceRWcontext->getOTSstate() == 0 ? 13 : 17;
    rel.m_causeValue = cause;
    // The whole message is buffered first; a failure is counted and the release request is still
    // raised.
    if (UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)) != 0)
        ++gAhdFailures.recordWrites;
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEReleaseReqS);
    ev->set_owner_model_id(AHD_AS);
    // The event's data begins at byte 72 of the release message, so the size shrinks by the same
    // amount to stay inside rel.
    ev->write_data(0, reinterpret_cast<const uint8_t*>(&rel) + kReleaseBodyOffset,
                   static_cast<uint32_t>(sizeof(cUceRelease) - kReleaseBodyOffset));
    if (ev.raise_event_on_distr(d) != 0) {
        ++gAhdFailures.raises;
        ahdTrace(2, "AHD::ahdReleaseCall: the release request could not be raised");
    }
}

void ahdCollect(UceDistributor* d, uceModelID_t model, int32_t prompt, int32_t index)
{
    AHD_TRACE(6, "%s: collect digits after prompt %d, index %d", ahdName(model), prompt, index);
    // A refused request is only counted and traced: the function returns nothing, so the calling
    // handler goes on to its next state.
    if (!SvcMsUtil::collectDigits(d, model, prompt, true, index)) {
        ++gAhdFailures.raises;
        ahdTrace(2, "%s: the digit collection could not be requested", ahdName(model));
    }
}

void ahdTreat(UceDistributor* d, uceModelID_t model, int32_t treatment, int32_t index)
{
    AHD_TRACE(4, "%s: treatment %d, index %d", ahdName(model), treatment, index);
    if (!SvcMsUtil::requestTreatment(d, model, treatment, index)) {
        ++gAhdFailures.raises;
        ahdTrace(2, "%s: the treatment could not be requested", ahdName(model));
    }
}
