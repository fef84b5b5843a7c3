// At the start of the call model: a call from or to a shared phone at which
// a user is logged on becomes a call of the user's home number (its
// services, identity and routing data); a call to a home number whose user
// is logged on elsewhere gets the shared phone's impact level and DAS.
#include <cstring>
#include <string>

#include "DalCachedTbl.h"
#include "HdCallData.h"
#include "HdChecks.h"
#include "HdSvcModel.h"
#include "RssSubscriber.h"
#include "SvcCalledParty.h"
#include "SvcServiceActivity.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceSetup.h"

namespace
{
// The home number's display record, marked as this call's.
bool homeDisplay(bool external, const char* home, sUceDisplayInfo& display)
{
    const bool made = external ? svcUtility::getExternalDisplayInfo(home, false, display)
                               : svcUtility::getInternalDisplayInfo(home, false, display);
    if (made) display.m_number.m_cstaUniqueId = UceCurrCtxname;
    return made;
}

// The home number's identity shown on the terminating side. False when the
// internal display could not be made or stored: the selected number is then
// left as it is too. The call context answers 1 for a stored display.
bool showHomeOnSideB(const char* home)
{
    sUceDisplayInfo display{};
    if (!homeDisplay(false, home, display)) {
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Failed to get InternalDisplayInfo.");
        return false;
    }
    if (UceRWcontext->setInternalDisplay(display, 1) != 1) {
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Failed to set InternalDisplayInfo.");
        return false;
    }
    if (!homeDisplay(true, home, display))
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Failed to get ExternalDisplayInfo.");
    else if (UceRWcontext->setExternalDisplay(display, 1) != 1)
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Failed to set ExternalDisplayInfo.");
    return true;
}
} // namespace

void HDstartRemoteOrgServices(void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    AHD_TRACE(4, "HDSVC::HDstartRemoteOrgServices: Start Remote orig Services");
    cUceSetup* setup = hdBufferedSetup();
    if (setup == nullptr) {
        hdSvcTrace(3, "HDstartRemoteOrgServices: Setup Msg is NULL");
        return;
    }
    char calling[XLA::XLA_DN_SIZE] = {};
    if (!svcUtility::get10DigitCallingPartyNumber(setup, calling, sizeof calling)) {
        hdSvcTrace(4, "HDstartRemoteOrgServices: Get 10 digit Calling Party Number failed");
        return;
    }
    SDAL::sHdrSvcData remote;
    if (!isRemoteDn(calling, remote)) {
        AHD_TRACE(6, "HDSVC::HDstartRemoteOrgServices: Not a Remote Dn ");
        return;
    }
    if (remote.m_active == 0) {
        AHD_TRACE(6, "HDSVC::HDstartRemoteOrgServices: HD session Inactive (%s)", calling);
        return;
    }
    cServicesContext* svc = hdServices("HDstartRemoteOrgServices", "Null service context");
    if (svc == nullptr) return;
    sHdPcSpecificData hd;
    sAhdPcSpecificData ahd;
    svc->getHdPcData(hd);
    svc->getAhdPcData(ahd);
    const char* asDialled = setup->m_callingParty.m_address.m_e164.m_digits;
    hdCopyDn(hd.m_origRemoteDn, asDialled);
    hdCopyDn(ahd.m_remoteDn, asDialled);
    svc->setAhdPcData(ahd);
    svc->setHdPcData(hd);
    d->stop_initiated_services(0, HD_HDR_SID);
    setup->m_callingParty.m_address.setE164Address(remote.m_partner);
    UceRWcontext->resetClnPtySubProfileData();
    AHD_TRACE(2, d->start_assigned_services(0) == 0 ? "HDSVC::HDstartRemoteOrgServices: HD (%s) A-SIDE Services Started"
                                                    : "HDSVC::HDstartRemoteOrgServices: HD (%s) A-SIDE Services Not Started",
              ctxToStr(UceCurrCtxname));
}

void HDstartRemoteTermServices(void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    AHD_TRACE(4, "HDSVC::HDstartRemoteTermServices: Start Remote terminating services");
    cUceSetup* setup = hdBufferedSetup();
    if (setup == nullptr) {
        hdSvcTrace(3, "HDstartRemoteTermServices: Setup Msg is NULL");
        return;
    }
    if (UceRWcontext->checkStatusIndication3(HD_IND3_HOME_TERMINATED_SRS)) {
        UceRWcontext->clearStatusIndication3(HD_IND3_HOME_TERMINATED_SRS);
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: New called party, reset Home DN terminated flag in UceRWcontext");
    }
    const std::string called(setup->m_calledParty.m_e164.m_digits,
                             ::strnlen(setup->m_calledParty.m_e164.m_digits, sizeof setup->m_calledParty.m_e164.m_digits));
    const char* ctx = ctxToStr(UceCurrCtxname);
    SDAL::sHdrSvcData remote;
    SDAL::sHdhSvcData home;
    if (isRemoteDn(called, remote)) {
        if (remote.m_active == 0) {
            AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: HD session Inactive (%s)", called.c_str());
            return;
        }
        d->stop_initiated_services(1, HD_HDR_SID);
        const char* homeDn = remote.m_partner;
        if (homeDn[0] == '\0') {
            AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Failed to set homeDn.");
        } else if (showHomeOnSideB(homeDn)) {
            UceRWcontext->setSelectedDn(homeDn, 1);
            AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Updated SelectedDn of B-side in the UceRWcontext");
        }
        setup->m_calledParty.setE164Address(homeDn);
        if (!RSS::CachedTbl::attach()) {
            AHD_TRACE(2, "HDSVC::HDstartRemoteTermServices: RSS attach error");
            return;
        }
        RSS::SubscriberSvc sub;
        std::memcpy(sub.m_SubscriberID, homeDn, ::strnlen(homeDn, sizeof sub.m_SubscriberID - 1));
        const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(sub);
        if (rc != RSS::RSS_OK) {
            AHD_TRACE(2, "HDSVC::HDstartRemoteTermServices: RSS read subscriber profile error %d", rc);
            return;
        }
        XLA::XlaCallInfo* info = UceRWcontext->getCallInfo();
        if (info == nullptr) {
            AHD_TRACE(3, "HDSVC::HDstartRemoteTermServices: Nil CallInfo pointer");
            return;
        }
        XLA::XlaCallInfo copy = *info;
        copy.m_subscriberIndex = sub.m_SubscriberIndex;
        if (sub.m_SubscriberIndex == 0) {
            AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Null CallInfo subIdx ?? ");
        } else {
            UceRWcontext->setCallInfo(copy);
            AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: CallInfo subIdx =%d for dn=%s ", sub.m_SubscriberIndex,
                      homeDn);
        }
        AHD_TRACE(2, d->start_assigned_services(1) == 0 ? "HDSVC::HDstartRemoteTermServices: HD (%s) start B-SIDE Services "
                                                        : "HDSVC::HDstartRemoteTermServices: HD (%s) B-SIDE Services Not Started",
                  ctx);
        cServicesContext* svc = hdServices("HDstartRemoteTermServices", "Null service context");
        if (svc == nullptr) return;
        sHdPcSpecificData hd;
        svc->getHdPcData(hd);
        hdCopyDn(hd.m_termRemoteDn, called.c_str());
        svc->setHdPcData(hd);
        return;
    }
    if (!isHomeDn(called, home)) return;
    if (home.m_active == 0) {
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Home DN valid (%s), HD session Inactive", called.c_str());
        return;
    }
    if (!isHomeDnSRSAssigned(called)) {
        const int32_t level = svcUtility::getSubImpactLevel(home.m_partner);
        UceRWcontext->setImpactLevel(level, 1);
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: The IL of Remote DN (%s) is (%d), updated the B-SIDE IL in "
                     "UceRWcontext", home.m_partner, level);
    }
    if (svcUtility::isServiceActive(d, HD_DAS_SID)) {
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: DAS service already running, no need to initiate it");
        return;
    }
    if (SDAL::SdalSvcDataModifier::isServiceAssignedToDn(home.m_partner, HD_DAS_SID, 0)) {
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Remote Dn (%s) DAS assigned ", home.m_partner);
        AHD_TRACE(6, d->start_service(HD_DAS_SID) == 0
                         ? "HDSVC::HDstartRemoteTermServices: DAS service has been initiated successfully"
                         : "HDSVC::HDstartRemoteTermServices: Failed to initiate DAS service");
    } else {
        AHD_TRACE(6, "HDSVC::HDstartRemoteTermServices: Remote Dn (%s) DAS not assigned", home.m_partner);
    }
}
