// The feature-code services that switch forwarding to voice mail on and
// off: the routing response of the code call, the treatment and the release.
#include "VmCodeFsm.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "BgApi.h"
#include "QuvMainParms.h"
#include "QuvVytCom.h"
#include "SvcStatistics.h"
#include "SvcUtility.h"
#include "SvcVoiceMail.h"
#include "UceMsRequest.h"
#include "UscCDRAct.h"
#include "VmUtility.h"

const sVmCodeKind kVmActivation{VM_ACFVM_SVC_ID, "ACFVM", true, VM_INTCPT_ALREADY_ACTIVE, VM_INTCPT_ACTIVATED, 72, 1};
const sVmCodeKind kVmDeactivation{VM_DCFVM_SVC_ID, "DCFVM", false, VM_INTCPT_ALREADY_INACTIVE, VM_INTCPT_DEACTIVATED,
                                  73, 0};

const sVmCodeKind* vmCodeKindOf(uceModelID_t model)
{
    return model == VM_ACFVM_SVC_ID ? &kVmActivation : model == VM_DCFVM_SVC_ID ? &kVmDeactivation : nullptr;
}

namespace
{
constexpr uceModelID_t kMediaServer = 58;
constexpr int32_t kServiceCodeVoiceMail = 64;
constexpr uint32_t kMsSuccessByte = 8;
constexpr int32_t kMsPlay = 1;

const sVmCodeKind& kindOf(void* event)
{
    const sVmCodeKind* kind = vmCodeKindOf(static_cast<UceEvent*>(event)->get_owner_model_id());
    return kind != nullptr ? *kind : kVmActivation;
}

cServicesContext* servicesOfCall()
{
    cServicesContext* svc = nullptr;
    return UceRWcontext->getServicesContext(svc) == 0 ? svc : nullptr;
}

// The result word of the kind's per-call data.
void storeResult(const sVmCodeKind& kind, int32_t result)
{
    cServicesContext* svc = servicesOfCall();
    if (svc == nullptr) {
        ++gVmFailures.dataWrites;
        return;
    }
    if (kind.activation) {
        sAcfvPcSpecificData data;
        svc->getAcfvPcData(data);
        data.m_result = result;
        svc->setAcfvPcData(data);
    } else {
        sDcfvPcSpecificData data;
        svc->getDcfvPcData(data);
        data.m_result = result;
        svc->setDcfvPcData(data);
    }
}

// The activation time of the forwarding a deactivation removes, in its
// per-call data.
void storeActivationTime(int64_t seconds)
{
    cServicesContext* svc = servicesOfCall();
    if (svc == nullptr) {
        ++gVmFailures.dataWrites;
        return;
    }
    sDcfvPcSpecificData data;
    svc->getDcfvPcData(data);
    data.m_activationTime = seconds;
    svc->setDcfvPcData(data);
}

// A refusal or failure: the treatment, then the release on its answer.
int finishWith(UceDistributor* d, const sVmCodeKind& kind, int32_t interceptId)
{
    storeResult(kind, 1);
    VMCodeRaiseMSReqEvent(d, kind, interceptId, 1);
    return VMCodeWaitMsResponse;
}

// Tells the data manager of the changed forwarding of `data`.
void sendPartNodeUpdate(const sVmCodeKind& kind, const SDAL::sVmForwardData& data)
{
    std::vector<uint8_t> body(VM_PART_NODE_UPDATE_SIZE, 0);
    std::memcpy(body.data(), &data, sizeof data);
    uint32_t at = VM_PART_NODE_ENTRY_SIZE;
    const int32_t words[3] = {152, kind.updateKind, kind.model};
    std::memcpy(body.data() + at, words, sizeof words);
    at += sizeof words;
    std::memcpy(body.data() + at, &UceCurrCtxname, 20);
    at += 20;
    std::memcpy(body.data() + at, My_alias_with_backup, ::strnlen(My_alias_with_backup, sizeof My_alias_with_backup));
    VytComMsg_t msg{VM_MSG_PART_NODE_UPDATE, 16, static_cast<int32_t>(body.size()), body.data()};
    if (QuvVytComSendMessage(VM_DATA_MANAGER_ALIAS, &msg, 2, 0) == 0)
        VM_TRACE(4, "%s: Sent Update Request Message", kind.name);
    else
        VM_TRACE(2, "%s: the update for %s could not be sent", kind.name, VM_DATA_MANAGER_ALIAS);
}

// The local time zone at `seconds` (minutes east of UTC); 0 when unknown.
int32_t timezoneAt(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return static_cast<int32_t>(local.tm_gmtoff / 60);
}

// The service call record; a deactivation's carries the activation time of
// the forwarding it removed, with the time zone of that time (also when the
// forwarding was stored without a time: the zone then is that of time 0).
void writeRecord(const sVmCodeKind& kind, const char* subscriber, const char* forwardedTo, int64_t activationTime)
{
    UscCDRAct record;
    record.clearCDRAct();
    record.setSubscriberDn(subscriber);
    record.setForwardedToDn(forwardedTo);
    record.setServiceCode(kServiceCodeVoiceMail);
    record.setAction(kind.cdrAction);
    record.setActivationTime(activationTime);
    if (!kind.activation) record.setOrigTimezone(timezoneAt(activationTime));
    if (!svcUtility::genCDRforSvc(record)) {
        ++gVmFailures.recordUpdates;
        VM_TRACE(2, "%s: the service call record could not be written", kind.name);
    }
}

// The confirmation of a change: tone 919 when the kind's setting is 1, else
// the kind's announcement.
void raiseConfirmation(UceDistributor* d, const sVmCodeKind& kind)
{
    const int32_t setting = kind.activation ? QuvMainParms.cfAckTypeActiv : QuvMainParms.cfAckTypeDeact;
    const bool tone = setting == 1;
    VM_TRACE(4, "%s: Raise MS request event playing %s %d. 1=Tone, 2=ANNC", kind.name,
             tone ? "Confirmation Tone" : "Announcement", static_cast<int>(setting));
    VMCodeRaiseMSReqEvent(d, kind, tone ? VM_INTCPT_CONFIRMATION_TONE : kind.doneAnnouncement, 2);
}

// After the deactivation's write: the call's data and the forwarding are
// read again for the service call record, the result stored and the
// confirmation asked for (the state that waits for the media server). When
// the SETUP, the services context, the calling number or the forwarding
// cannot be read now the call is released at once as failed (0).
int deactivationWritten(UceDistributor* d, const sVmCodeKind& kind)
{
    VM_TRACE(4, "%s: %shandleUpdDataResponse", kind.name, kind.name);
    cUceSetup* setup = nullptr;
    cServicesContext* svc = servicesOfCall();
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr || svc == nullptr) {
        VM_TRACE(3, "%s: Bad SETUP or Context Pointer", kind.name);
        VMCodeRaiseRelReqSEvent(d, kind, false);
        return 0;
    }
    sDcfvPcSpecificData removed;
    svc->getDcfvPcData(removed);
    char number[VM_NUMBER_SIZE] = {};
    if (!svcUtility::get10DigitCallingPartyNumber(setup, number, sizeof number) || number[0] == '\0' ||
        std::strlen(number) >= SDAL::SDAL_DN_SIZE) {
        VM_TRACE(3, "%s: get10DigitCallingPartyNumber for VM Failed.", kind.name);
        VMCodeRaiseRelReqSEvent(d, kind, false);
        return 0;
    }
    SDAL::sVmForwardData data;
    if (!svcUtility::readVmForwardData(number, vmUtility::getCallingPtyBgId(), data)) {
        VM_TRACE(3, "%s: readCFVMServiceData for VM Failed.", kind.name);
        VMCodeRaiseRelReqSEvent(d, kind, false);
        return 0;
    }
    writeRecord(kind, number, "", removed.m_activationTime);
    storeResult(kind, 2);
    raiseConfirmation(d, kind);
    return VMCodeWaitMsResponse;
}

bool serviceAssigned(const char* number)
{
    return SDAL::SdalSvcDataModifier::isServiceAssignedToDn(number, VM_SVC_ID, 0) ||
           BGAPI::BgApi::isServiceAssignedToBg(vmUtility::getCallingPtyBgId(), VM_SVC_ID);
}
} // namespace

int VMCodehandleNull(void*, void*) { return -1; }
int VMCodehandleUnexpected(void*, void*) { return -1; }

int VMCodehandleRoutingResponse(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    const sVmCodeKind& kind = kindOf(event);
    VM_TRACE(4, "%s: %shandleRoutingResponse", kind.name, kind.name);
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr || servicesOfCall() == nullptr) {
        VM_TRACE(3, "%s: Bad SETUP or Context Pointer", kind.name);
        VMCodeRaiseRelReqSEvent(d, kind, false);
        return 0;
    }
    if (!kind.activation) VM_TRACE(4, "%s: Get service data", kind.name);
    char number[VM_NUMBER_SIZE] = {};
    if (!svcUtility::get10DigitCallingPartyNumber(setup, number, sizeof number) || number[0] == '\0' ||
        std::strlen(number) >= SDAL::SDAL_DN_SIZE) {
        VM_TRACE(3, "%s: Could not get Calling Party", kind.name);
        VMCodeRaiseRelReqSEvent(d, kind, false);
        return 0;
    }
    VM_TRACE(4, kind.activation ? "%s: CallingPartyNumber: %s" : "%s: Calling party from setup %s", kind.name, number);
    UceRWcontext->clearStatusIndication2(VM_IND2_READING_CALLING_NUMBER);
    if (!serviceAssigned(number)) return finishWith(d, kind, VM_INTCPT_NOT_ASSIGNED);
    SDAL::sVmForwardData data;
    if (!svcUtility::readVmForwardData(number, vmUtility::getCallingPtyBgId(), data)) {
        VM_TRACE(3, "%s: readCFVMServiceData for VM Failed.", kind.name);
        return finishWith(d, kind, VM_INTCPT_DATA_FAILURE);
    }
    if (data.m_status == SDAL::FWD_STATUS_DENIED) {
        VM_TRACE(4, "%s: Service %s Not Authorized because status is DENIED", kind.name,
                 kind.activation ? "Activation" : "DeActivation");
        return finishWith(d, kind, VM_INTCPT_NOT_ASSIGNED);
    }
    // Only an active forwarding is already on, and only an inactive one (0)
    // already off: any other status is changed.
    const bool already = kind.activation ? data.m_status == SDAL::FWD_STATUS_ACTIVE : data.m_status == 0;
    if (already) {
        VM_TRACE(4, "%s: Service VM already %s", kind.name, kind.activation ? "Active" : "Inactive");
        return finishWith(d, kind, kind.alreadyIntercept);
    }
    if (kind.activation) {
        VM_TRACE(4, "%s: Forwarding Digits are: %s", kind.name, data.m_vmNumber);
        if (svcUtility::validateFwdActivation(data.m_vmNumber) != 0) {
            VM_TRACE(4, "%s: No or invalid Fixed Forwarding Digits", kind.name);
            if (UceSvcStatistics != nullptr) UceSvcStatistics->incrementServiceCounter("SrvCFActToNonAllowedNumber");
            return finishWith(d, kind, VM_INTCPT_NOT_ALLOWED_DIGITS);
        }
    }
    // A deactivation keeps the activation time of the forwarding it removes
    // for its call record.
    const int64_t removedActivation = data.m_activationTime;
    if (!kind.activation) storeActivationTime(removedActivation);
    SDAL::sCfvmSvcData record;
    std::memcpy(record.m_dn, number, std::strlen(number) + 1);
    record.m_mask = data.m_mask | SDAL::FWD_MASK_STATUS;
    record.m_status = kind.activation ? SDAL::FWD_STATUS_ACTIVE : 0;
    record.m_ringDuration = data.m_noAnswerSeconds;
    record.m_activationTime = kind.activation ? static_cast<int64_t>(std::time(nullptr)) : 0;
    if (SDAL::sdalWriteCfvmRecord(record) != SDAL::SDAL_OK) {
        ++gVmFailures.sdalWrites;
        VM_TRACE(2, "%s: modifySvcEntryInCache Failed", kind.name);
        return finishWith(d, kind, VM_INTCPT_DATA_FAILURE);
    }
    data.m_mask = record.m_mask;
    data.m_status = record.m_status;
    data.m_activationTime = record.m_activationTime;
    VM_TRACE(4, "%s: Service %s", kind.name, kind.activation ? "Activated" : "Deactivated");
    if (!kind.activation) {
        // The data manager learns of the written entry whatever the steps
        // after the write found.
        const int next = deactivationWritten(d, kind);
        sendPartNodeUpdate(kind, data);
        return next;
    }
    sendPartNodeUpdate(kind, data);
    writeRecord(kind, number, data.m_vmNumber, 0);
    storeResult(kind, 1);
    raiseConfirmation(d, kind);
    return VMCodeWaitMsResponse;
}

int VMCodehandleMSResponse(void* event, void* distributor)
{
    const sVmCodeKind& kind = kindOf(event);
    VM_TRACE(4, kind.activation ? "%s: Method %shandleMSResponse" : "%s: %shandleMSResponse", kind.name, kind.name);
    const auto* ev = static_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    const bool success = ev->get_data()[kMsSuccessByte] != 0;
    if (!success)
        VM_TRACE(3, kind.activation ? "%s: MS faillure Received" : "%s: MS Response Unsuccessful", kind.name);
    else if (kind.activation)
        VM_TRACE(4, "%s: Successfull Response for Play Tone or Announcement Received", kind.name);
    else
        VM_TRACE(4, "%s: Response for Play Tone or Announcement Received", kind.name);
    if (!kind.activation) VM_TRACE(4, "%s: going to idle", kind.name);
    VMCodeRaiseRelReqSEvent(static_cast<UceDistributor*>(distributor), kind, success);
    return 0;
}

int VMCodehandleRelease(void* event, void*)
{
    const sVmCodeKind& kind = kindOf(event);
    VM_TRACE(4, kind.activation ? "%s: Method %shandleReleaseUnstable" : "%s: %shandleRelease", kind.name, kind.name);
    return 0;
}

void VMCodeRaiseMSReqEvent(UceDistributor* d, const sVmCodeKind& kind, int32_t interceptId, int request)
{
    VM_TRACE(4, kind.activation ? "%s: %sRaiseMSReqEvent for request: %d" : "%s:%sRaiseMSReqEvent for request: %d",
             kind.name, kind.name, request);
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEMediaSrvrReq);
    ev->set_owner_model_id(kMediaServer);
    const int32_t count = 1;
    ev->write_data(0, &count, sizeof count);
    // A play item: type 1, the requesting service, the response-required
    // byte set and request index 0, then the intercept to play.
    sUceMsAction action{};
    action.m_actionCode = kMsPlay;
    action.m_requester = kind.model;
    action.m_marker2 = 1;  // an answer is wanted
    action.m_kind = 0;
    action.m_interceptId = interceptId;
    ev->write_data(UCE_MS_REQUEST_ACTIONS_OFFSET, &action, sizeof action);
    if (kind.activation)
        VM_TRACE(4, "%s: MediaSrvrReq InterceptId: %d, Response Required:%d", kind.name, static_cast<int>(interceptId),
                 static_cast<int>(action.m_marker2));
    else
        VM_TRACE(4, "%s:%sRaiseMSReqEvent IntID:%d, ResponseRequired:%d", kind.name, kind.name,
                 static_cast<int>(interceptId), static_cast<int>(action.m_marker2));
    if (ev.raise_event_on_distr(d) != 0) {
        ++gVmFailures.raises;
        VM_TRACE(2, "%s: EvUCEMediaSrvrReq could not be raised", kind.name);
    } else {
        VM_TRACE(4, "%s: Raising EvUCEMediaSrvrReq Event", kind.name);
    }
}

void VMCodeRaiseRelReqSEvent(UceDistributor* d, const sVmCodeKind& kind, bool success)
{
    cUceRelease rel;
    rel.m_causeValue = success ? 16 : 31;
    rel.m_internalReleaseReason = UceRWcontext->getOTSstate() == 0 ? 13 : 17;
    rel.m_existingMsgParameters |= VM_REL_HAS_REASON | VM_REL_HAS_CAUSE;
    if (UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)) != 0) ++gVmFailures.dataWrites;
    VM_TRACE(4, "%s: Raising ReleaseReqS Event to AS", kind.name);
    vmUtility::raiseCallEvent(d, EvUCEReleaseReqS, VM_AS, &rel);
}
