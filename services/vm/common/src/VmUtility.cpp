// vmUtility: the no-answer timer, the voice-mail data of the called
// subscriber, the per-call data and the precedence of other forwarding
// services over voice mail.
#include "VmUtility.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "BgApi.h"
#include "QuvMainParms.h"
#include "SdalForwardSvcData.h"
#include "SdalVmForward.h"
#include "SvcServiceActivity.h"
#include "SvcUtility.h"
#include "UceCtxTimerData.h"
#include "UceEnumNames.h"

// Creates a timer whose user data names the model, the event and the call context it belongs to.
// Returns 0 and fills the id on success; on any failure the id is left as it was and the result is
// not 0.
int vmUtility::setTimer(VytTmTimerId& id, int32_t durationMs, int32_t event, uceModelID_t model)
{
    sUceTimerUserData data{};
    // Model and event are stored in 16 bits, so both numbers must fit that range.
    data.modelId = static_cast<int16_t>(model);
    data.eventId = static_cast<int16_t>(event);
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    VytTmTimerId* created = nullptr;
    const int rc = VytTmCreateTimer(&created, My_alias_with_backup, 0, durationMs, 0, &data);
    if (rc != 0 || created == nullptr) {
        // The id comes back in allocated memory that is released on both paths; free accepts null,
        // so a failure without an id needs no extra test.
        std::free(created);
        VM_TRACE(2, "VMUTILITY: (%s)  Timer could not be created, rc=%d.", ctxToStr(UceCurrCtxname), rc);
        // A return code of 0 without an id becomes -1, because callers recognise failure only by a
        // result other than 0.
        return rc != 0 ? rc : -1;
    }
    id = *created;
    std::free(created);
    VM_TRACE(6, "VMUTILITY: (%s)  Timer Created.  Timer id = %d.", ctxToStr(UceCurrCtxname),
             static_cast<int>(VytTmTimerNumber(id)));
    return 0;
}

// Does not touch the per-call data: a caller that keeps the id there has to forget it itself.
int vmUtility::cancelTimer(VytTmTimerId& id)
{
    VM_TRACE(6, "VMUTILITY: Canceling Timer id: %d", static_cast<int>(VytTmTimerNumber(id)));
    const int rc = VytTmCancelTimer(&id);
    if (rc == 0) VM_TRACE(6, "VMUTILITY: Canceling Timer sucess");
    return rc;
}

// Cancels the running no-answer timer and starts a new one with the subscriber's full duration. It
// does nothing when no timer runs, so it cannot start a first one.
void vmUtility::restartVMTimer()
{
    VM_TRACE(4, "VMUTILITY: restartVMTimer");
    sVmPcSpecificData data;
    if (!getVmContext(data)) return;
    if (!timerRuns(data)) {
        VM_TRACE(4, "VMUTILITY: Tried to restart VM timer but no VM Timer is running.");
        return;
    }
    if (VytTmCancelTimer(&data.m_timerId) == 0) VM_TRACE(6, "VMUTILITY: VM Timer Stoped.");
    // The old id is forgotten and stored before anything else can fail. If the subscriber's data
    // cannot be read or the new timer not created, the call is left without a timer rather than
    // with the id of the cancelled one.
    forgetTimer(data);
    setVmContext(data);
    SDAL::sVmForwardData svc;
    if (!getVmSvcData(svc)) return;
    VM_TRACE(4, "VMUTILITY: VM Timer value is: %d seconds.", svc.m_noAnswerSeconds);
    VytTmTimerId id{};
    // The subscriber's value is in seconds and setTimer takes milliseconds, hence the conversion.
    if (setTimer(id, noAnswerMs(svc.m_noAnswerSeconds), EvVMTimerExpires, VM_SVC_ID) != 0) return;
    data.m_timerId = id;
    // This second write is what lets later code find and cancel the new timer.
    setVmContext(data);
    VM_TRACE(4, "VMUTILITY: VM Timer Started.");
}

// Takes the called number from the buffered outgoing SETUP. On false the output is unchanged; on
// true it is terminated and zero-filled to its end.
bool vmUtility::calledNumber(char (&out)[SDAL::SDAL_DN_SIZE])
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        VM_TRACE(3, "VMUTILITY: NULL setup message pointer");
        return false;
    }
    char number[VM_NUMBER_SIZE] = {};
    if (!svcUtility::get10DigitCalledPartyNumber(setup, number, sizeof number) || number[0] == '\0') return false;
    std::memset(out, 0, sizeof out);
    // At most the size less one is copied, so the last zero byte stays as terminator; a longer
    // number is cut.
    std::memcpy(out, number, ::strnlen(number, sizeof out - 1));
    return true;
}

bool vmUtility::getVmSvcData(SDAL::sVmForwardData& data)
{
    char dn[SDAL::SDAL_DN_SIZE];
    if (!calledNumber(dn)) return false;
    // The read works on a local record, so the caller's data changes only on success.
    SDAL::sVmForwardData rec;
    // The full array can be copied because calledNumber has zeroed everything behind the number.
    std::memcpy(rec.m_dn, dn, sizeof rec.m_dn);
    const int rc = SDAL::sdalReadVmForwardData(rec);
    if (rc != SDAL::SDAL_OK) {
        VM_TRACE(3, "VMUTILITY: readServiceDAta for VM Failed. RC=%s",
                 rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "unknown");
        return false;
    }
    data = rec;
    return true;
}

namespace
{
// The services context of the current call, or null when there is no call context or it cannot
// supply one. The getters and setters below rely on this one check.
cServicesContext* vmServicesContext()
{
    cServicesContext* svc = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(svc) != 0) return nullptr;
    return svc;
}
} // namespace

// On false the caller's data is not written, so it must not be used as the call's data.
bool vmUtility::getVmContext(sVmPcSpecificData& data)
{
    VM_TRACE(4, "VMUTILITY: getVmContext()");
    cServicesContext* svc = vmServicesContext();
    if (svc == nullptr) return false;
    svc->getVmPcData(data);
    VM_TRACE(4, "VMUTILITY: getVmContext() sucess");
    return true;
}

// Replaces the complete record, so callers read it with getVmContext first and change single
// fields. A failed write is counted, whereas a failed read is not.
bool vmUtility::setVmContext(const sVmPcSpecificData& data)
{
    VM_TRACE(4, "VMUTILITY: setVmContext()");
    cServicesContext* svc = vmServicesContext();
    if (svc == nullptr) {
        ++gVmFailures.dataWrites;
        VM_TRACE(2, "VMUTILITY: NULL pSvcContext pointer");
        return false;
    }
    svc->setVmPcData(data);
    return true;
}

bool vmUtility::isCalledPtyMemOfBG(int& bgId)
{
    // The id is written in both cases; -1 stands for no group and also for a missing services
    // context.
    bgId = getCalledPtyBgId();
    VM_TRACE(4, "VMUTILITY: pSvcContext pointer retrieved");
    return bgId != -1;
}

int vmUtility::getCallingPtyBgId()
{
    cServicesContext* svc = vmServicesContext();
    if (svc == nullptr) return -1;
    sBgPcData bg;
    svc->getBgPcData(bg);
    return bg.m_callingBgId;
}

int vmUtility::getCalledPtyBgId()
{
    cServicesContext* svc = vmServicesContext();
    if (svc == nullptr) return -1;
    sBgPcData bg;
    svc->getBgPcData(bg);
    return bg.m_calledBgId;
}

void vmUtility::saveVmBgContext(const cUceSetup* setup, cServicesContext* svc)
{
    VM_TRACE(4, "Enter: saveVmBgContext");
    if (setup == nullptr || svc == nullptr) return;
    sBgPcData bg;
    // The stored record is read first, so that only the number changes and the business group ids
    // in it are kept.
    svc->getBgPcData(bg);
    // The first called party is the original called one when the call was
    // redirected before, else the called party.
    char number[VM_NUMBER_SIZE] = {};
    const bool redirected = (setup->m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO) != 0 &&
                            setup->m_redirectingInfo.redirectCounter != 0;
    // An empty original number falls through to the called party, even for a redirected call.
    if (redirected && setup->m_origCalledParty.m_numInfo.m_number.m_dn[0] != '\0')
        std::strncpy(number, setup->m_origCalledParty.m_numInfo.m_number.m_dn, sizeof number - 1);
    else if (!svcUtility::get10DigitCalledPartyNumber(setup, number, sizeof number))
        number[0] = '\0';
    // Clearing the whole field first keeps digits of a longer earlier number from remaining behind
    // a shorter one.
    std::memset(bg.m_number, 0, sizeof bg.m_number);
    std::memcpy(bg.m_number, number, ::strnlen(number, sizeof bg.m_number - 1));
    svc->setBgPcData(bg);
}

namespace
{
// The status and flags of a forwarding service of the number: false when
// it cannot be read.
bool vmReadForwarding(int serviceId, const std::string& dn, int32_t& status, int32_t& flags)
{
    int rc = SDAL::SDAL_OK;
    // This service has a record layout of its own, with the number in a header and the bits in
    // m_flags. The others share one layout, are selected by service number and keep the bits in
    // m_mask.
    if (serviceId == SDAL::SDAL_SVC_CFD) {
        SDAL::sCfdSvcData rec;
        std::strncpy(rec.m_hdr.m_dn, dn.c_str(), sizeof rec.m_hdr.m_dn - 1);
        rc = SDAL::readCfdData(rec);
        status = rec.m_status;
        flags = rec.m_flags;
    } else {
        SDAL::sCfSvcData rec;
        std::strncpy(rec.m_dn, dn.c_str(), sizeof rec.m_dn - 1);
        rec.m_serviceNumber = serviceId;
        rc = SDAL::sdalReadCfRecord(rec);
        status = rec.m_status;
        flags = rec.m_mask;
    }
    // Status and flags have been assigned even when the read failed, so callers must test the
    // result before using them.
    if (rc == SDAL::SDAL_OK) return true;
    VM_TRACE(3, "VMUTILITY: readServiceData for svc(%d) failed, rc=%d.", serviceId, rc);
    return false;
}

// The status a business group's entry gives the service: the entry's text
// starts with it in decimal, as the group's forwarding entries are written
// ("<status>[,<privilege>...][|<forward-to>]"); 0 (not active) when it does
// not.
int32_t vmGroupStatus(const BGAPI::ServiceEntry& entry)
{
    // One byte more than the entry, zeroed, ends the text even when the entry fills its field
    // without a terminator.
    char text[sizeof entry.m_data + 1] = {};
    std::memcpy(text, entry.m_data, sizeof entry.m_data);
    char* end = nullptr;
    // strtol reports an overflow through errno but does not reset it, so an old error would
    // otherwise spoil a good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // The number must be followed by the end, a comma or a bar: "2,1|100" gives 2, while "2x", an
    // empty text or a number beyond 32 bits gives 0.
    if (end == text || errno != 0 || v < INT32_MIN || v > INT32_MAX || (*end != '\0' && *end != ',' && *end != '|'))
        return 0;
    return static_cast<int32_t>(v);
}
} // namespace

// Tells whether another forwarding service of the number is active and so matters to voice mail.
// Assignment and the subscriber's record are checked first, then the business group where the
// record refers to it. Any check that fails or cannot be made yields false.
bool vmUtility::doesFWDSvcInteractWithVM(int serviceId, const std::string& dn)
{
    VM_TRACE(4, "VMUTILITY: doesFWDSvcInteractWithVM called for Service id(%d) and dn(%s).", serviceId, dn.c_str());
    // SDAL_SVC_CFD is checked whatever the compatibility setting is; of the other services only
    // VM_SVC_CFDA and VM_SVC_CFBL qualify, and only with the setting on.
    if (serviceId != SDAL::SDAL_SVC_CFD) {
        if (!QuvMainParms.cfvmCompatibility) {
            VM_TRACE(4, "VMUTILITY: VM CF Compatibility flag not set. Skipping interaction checks.");
            return false;
        }
        if (serviceId != VM_SVC_CFDA && serviceId != VM_SVC_CFBL) return false;
    }
    // The length limit leaves room for the terminator, so the copies into the record fields
    // further on do not cut the number.
    if (dn.empty() || dn.size() >= SDAL::SDAL_DN_SIZE ||
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn.c_str(), serviceId, 0)) {
        VM_TRACE(4, "VMUTILITY: Input Service id(%d) not assigned to input dn(%s).", serviceId, dn.c_str());
        return false;
    }
    int32_t status = 0;
    int32_t flags = 0;
    if (!vmReadForwarding(serviceId, dn, status, flags)) return false;
    VM_TRACE(4, "VMUTILITY: Service(%d) Assigned to DN(%s).", serviceId, dn.c_str());
    if ((flags & SDAL::FWD_MASK_THROUGH_BG) != 0) {
        // getCalledPtyBgId returns -1 for a missing context as well; this separate test lets the
        // trace tell the two causes apart.
        if (vmServicesContext() == nullptr) {
            VM_TRACE(3, "VMUTILITY: NULL services context pointer.");
            return false;
        }
        const int bgId = getCalledPtyBgId();
        if (bgId == -1) {
            VM_TRACE(3, "VMUTILITY: BG flag set, but sub not BG.");
            return false;
        }
        if (!BGAPI::BgApi::isServiceAssignedToBg(bgId, serviceId)) {
            VM_TRACE(3, "VMUTILITY: service (%d) is not assigned to BG(%d).", serviceId, bgId);
            return false;
        }
        BGAPI::ServiceEntry entry;
        entry.m_bgId = bgId;
        entry.m_serviceId = serviceId;
        const int rc = BGAPI::BgApi::getServiceEntry(bgId, entry);
        if (rc != 0) {
            VM_TRACE(3, "VMUTILITY: BgApi::getServiceEntry for bg failed rc=%d", rc);
            return false;
        }
        // With the forward-to bit set the subscriber's own status stands, but the group must still
        // have the service and a readable entry to get this far.
        if ((flags & SDAL::FWD_MASK_FORWARD_TO) == 0) {
            // The group decides. With the status bit set only a group status
            // of 2 is taken, so no group status makes the service active.
            const int32_t groupStatus = vmGroupStatus(entry);
            // With the status bit set, an entry starting with "1" gives status 0 and one starting
            // with "2" gives 2. With the bit clear, "1" is taken over as 1.
            if ((flags & SDAL::FWD_MASK_STATUS) != 0 && groupStatus != 2) {
                status = 0;
            } else {
                status = groupStatus;
                VM_TRACE(4, "VMUTILITY: SET %s_SVC_STATUS from BG.",
                         serviceId == VM_SVC_CFBL ? "CFBL" : serviceId == VM_SVC_CFDA ? "CFDA" : "CFD");
            }
        }
    }
    // Only the exact active value counts; every other status, including the 0 of an unreadable
    // group entry, means no interaction.
    if (status == SDAL::FWD_STATUS_ACTIVE) return true;
    VM_TRACE(4, "VMUTILITY: %d service not active.", serviceId);
    return false;
}

// True only when the service is assigned to the number, its record can be read, it is active on
// this distributor and the record's retain flag is set.
bool vmUtility::doesRICCSvcInteractWithVM(UceDistributor* distributor, const std::string& dn)
{
    VM_TRACE(4, "VM: doesRICCSvcInteractWithVM called for dn(%s).", dn.c_str());
    if (dn.empty() || dn.size() >= SDAL::SDAL_DN_SIZE ||
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn.c_str(), VM_SVC_RICC, 0)) {
        VM_TRACE(4, "VM: RICC Service is not assigned to input dn(%s).", dn.c_str());
        return false;
    }
    SDAL::sRiccSvcData rec;
    std::strncpy(rec.m_hdr.m_dn, dn.c_str(), sizeof rec.m_hdr.m_dn - 1);
    // The generic read gets just a pointer and a size, so the header has to say which number and
    // which service are wanted.
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_RICC;
    const int rc = SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0);
    if (rc != SDAL::SDAL_OK) {
        VM_TRACE(3, "VM: readServiceData for RICC failed, rc=%d.", rc);
        return false;
    }
    VM_TRACE(4, "VM: RICC service is assigned to DN(%s).", dn.c_str());
    // Assignment in the subscriber data is not enough: the service must also be active for this
    // call.
    if (!svcUtility::isServiceActive(distributor, VM_SVC_RICC)) {
        VM_TRACE(3, "VM: RICC IS NOT ACTIVE.");
        return false;
    }
    const bool retain = rec.m_retainSupported != 0;
    if (retain) VM_TRACE(4, "VM: RICC is ACTIVE and retainSupported flag is true.");
    return retain;
}
