// The call's set-up taken over at the incoming half call, the associator and
// the outgoing half call. Every path re-raises the set-up for its owner, so
// a call never stalls here.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "HdCallData.h"
#include "HdChecks.h"
#include "HdUtils.h"
#include "HdSvcModel.h"
#include "SvcCalledParty.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceCmnUtils.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaContactList.h"

namespace
{
int reraise(void* d, uceModelID_t owner, int result)
{
    PostSetupEvent(d, EvUCESetupCommon, owner);
    return result;
}

// The first endpoint route of the reply whose endpoint has a registered
// contact: the record gets its endpoint and the set-up its connect address.
void routeToDevice(const XLA::XlaTransReplyMsg& reply, sHdPcSpecificData& hd, cUceSetup& setup)
{
    const char* ctx = ctxToStr(UceCurrCtxname);
    auto contacts = std::make_unique<XLA::XlaContactListReplyMsg>();
    for (int i = 0; i < reply.m_routeList.getNumRoutes(); ++i) {
        const XLA::XlaRoute* route = reply.m_routeList.getRoute(i);
        if (route == nullptr) {
            AHD_TRACE(3, "HDSVC::HDhandleSetupOts: NULL pRoute ");
            return;
        }
        if (route->getType() != XLA::XLA_ROUTE_ENDPOINT) continue;
        const auto* ep = static_cast<const XLA::XlaEndpointRoute*>(route);
        hd.m_routeType = XLA::XLA_ROUTE_ENDPOINT;
        hd.m_epId = ep->m_epId;
        hd.m_epProfile = ep->m_profileId;
        AHD_TRACE(6, "HDSVC::HDhandleSetupOts: Endpoint values: epId=%d ", ep->m_epId);
        XLA::XlaContactListReqMsg request;
        std::strcpy(request.m_requester, "HD");
        request.m_epId = ep->m_epId;
        *contacts = XLA::XlaContactListReplyMsg();
        if (XLA::xlaGetContactList(request, *contacts) != 1) {
            AHD_TRACE(6, "HDSVC:: (%s) HDhandleSetupOts: SIP EP xlaGetContactList Failure with epId=%d", ctx, ep->m_epId);
            continue;
        }
        if (contacts->m_numContacts <= 0) {
            AHD_TRACE(6, "HDSVC:: (%s) HDhandleSetupOts: SIP EP xlaGetContactList Number of Contacts invalid or zero "
                         "with epId=%d", ctx, ep->m_epId);
            continue;
        }
        const XLA::XlaContact& first = contacts->m_contacts[0];
        setup.m_connectAddressType = 0;
        setup.m_connectAddress.init();
        setup.m_connectAddress.m_host.setHostAddress(first.m_host);
        setup.m_connectAddress.setPort(first.m_port);
        setup.m_existingMsgParameters |= UCE_MSGPARAM_CONNECT_ADDRESS;
        AHD_TRACE(6, "HDSVC:: (%s) HDhandleSetupOts: SIP EP xlaGetContactList IP for epId=%d is [%s:%d]", ctx,
                  ep->m_epId, first.m_host, first.m_port);
        return;
    }
}
} // namespace

int HDhandleSetupIts(void*, void* d)
{
    AHD_TRACE(4, "HDSVC::HDhandleSetupIts: Handle Setup ITS");
    cUceSetup* setup = hdBufferedSetup();
    if (setup == nullptr) {
        hdSvcTrace(3, "HDhandleSetupIts: Setup Msg is NULL");
        return reraise(d, AHD_ITS, 0);
    }
    char calling[XLA::XLA_DN_SIZE] = {};
    if (!svcUtility::get10DigitCallingPartyNumber(setup, calling, sizeof calling)) {
        hdSvcTrace(4, "HDhandleSetupIts: Get 10 digit Calling Party Number failed");
        return reraise(d, AHD_ITS, 0);
    }
    cServicesContext* svc = hdServices("HDhandleSetupIts", "Null Service Context");
    if (svc == nullptr) return reraise(d, AHD_ITS, 0);
    sHdPcSpecificData hd;
    svc->getHdPcData(hd);
    SDAL::sHdhSvcData home;
    if (isHomeDn(calling, home)) {
        if (hd.m_origRemoteDn[0] != '\0') {
            if (HdUtils::isHdSessionActive(calling)) {
                UceRWcontext->setStatusIndication4(HD_IND4_REMOTE_ORIGINATION);
                AHD_TRACE(4, "HDSVC::HDhandleSetupIts: Remote DN origination");
                const int32_t level = svcUtility::getSubImpactLevel(hd.m_origRemoteDn);
                UceRWcontext->setImpactLevel(level, 0);
                AHD_TRACE(6, "HDSVC::HDhandleSetupIts: The IL of Remote DN (%s) is (%d), updated the A-SIDE IL in "
                             "UceRWcontext", hd.m_origRemoteDn, level);
                // The associator's set-up is taken over too: an emergency
                // call names the phone it comes from, the remote number.
                return reraise(d, AHD_ITS, HDWaitForSetupAs);
            }
        } else {
            AHD_TRACE(6, "HDSVC::HDhandleSetupIts: Home DN origination");
            if (HdUtils::isHdSessionActive(calling)) {
                AHD_TRACE(4, "HDSVC::HDhandleSetupIts: Home DN has active HD session");
                AHD_TRACE(6, "HDSVC::HDhandleSetupIts: Set Home DN originated flag in HD svc context");
                hd.m_hdFlags |= HD_FLAG_HOME_ORIGINATED;
                svc->setHdPcData(hd);
                AHD_TRACE(6, "HDSVC::HDhandleSetupIts: Set Home DN originated flag in UceRWcontext");
                UceRWcontext->setStatusIndication3(HD_IND3_HOME_ORIGINATED);
            }
            return reraise(d, AHD_ITS, HDWaitForSetupAs);
        }
    }
    SDAL::sHdrSvcData remote;
    return reraise(d, AHD_ITS, isRemoteDn(calling, remote) ? HDWaitForSetupAs : 0);
}

int HDhandleSetupAs(void*, void* d)
{
    AHD_TRACE(4, "HDSVC::HDhandleSetupAs: Handle Setup AS");
    cUceSetup* setup = hdBufferedSetup();
    if (setup == nullptr) {
        hdSvcTrace(3, "HDhandleSetupAs: Setup Msg is NULL");
        return reraise(d, AHD_AS, 0);
    }
    char calling[XLA::XLA_DN_SIZE] = {};
    if (!svcUtility::get10DigitCallingPartyNumber(setup, calling, sizeof calling)) {
        hdSvcTrace(4, "HDhandleSetupAs: Get 10 digit Calling Party Number failed");
        return reraise(d, AHD_AS, 0);
    }
    SDAL::sHdhSvcData home;
    const std::string key = std::string(calling).substr(0, SDAL::SDAL_DN_SIZE);
    if (!SDAL::SdalSvcDataModifier::isServiceAssignedToDn(key.c_str(), HD_HDH_SID, 0) || !isHomeDn(calling, home))
        return reraise(d, AHD_AS, 0);
    if (home.m_active == 0) {
        AHD_TRACE(6, "HDSVC::HDhandleSetupAs: HomeDn HD session Inactive (%s)", calling);
        return reraise(d, AHD_AS, 0);
    }
    // The destination is translated as the calling number dials it: that
    // number's origin, with the bearer of the A side's offer.
    cMsgSubDn callingDn;
    callingDn.setDn(calling);
    XLA::XlaOrigInfo orig{};
    if (xlaUtility::setOrigInfo(callingDn, orig, uceCallBearerCap(UceRWcontext)) != 0) return reraise(d, AHD_AS, 0);
    auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
    XLA::XlaTransResult result;
    if (xlaUtility::translateAddress(orig, setup->m_calledParty, *reply, result) != 0 ||
        reply->m_callInfo.m_callType != 1)
        return reraise(d, AHD_AS, 0);
    cServicesContext* svc = hdServices("HDhandleSetupAs", "Null service context");
    if (svc == nullptr) return reraise(d, AHD_AS, 0);
    sHdPcSpecificData hd;
    svc->getHdPcData(hd);
    // The home number's own line has no remote number recorded: the call
    // keeps its calling number.
    if (hd.m_origRemoteDn[0] == '\0') return reraise(d, AHD_AS, 0);
    setup->m_callingParty.m_address.setE164Address(hd.m_origRemoteDn);
    SDAL::sHdrSvcData remote;
    if (isRemoteDn(hd.m_origRemoteDn, remote)) {
        UceRWcontext->setRateOfArea(static_cast<int16_t>(std::strtol(remote.m_rateArea, nullptr, 10)));
        UceRWcontext->setClassOfService(static_cast<int16_t>(std::strtol(remote.m_classOfService, nullptr, 10)));
    }
    return reraise(d, AHD_AS, 0);
}

int HDhandleSetupOts(void*, void* d)
{
    AHD_TRACE(4, "HDSVC::HDhandleSetupOts: Handle Setup OTS");
    cUceSetup* setup = hdBufferedSetup();
    if (setup == nullptr) {
        hdSvcTrace(3, "HDhandleSetupOts: Setup Msg is NULL");
        return reraise(d, AHD_OTS, 0);
    }
    if ((setup->m_existingMsgParameters & UCE_MSGPARAM_REDIRECTING_INFO) != 0)
        AHD_TRACE(6, "HDSVC:: HDhandleSetupOts: SetupMsg CFV, origRedirReason = %d,redirReason = %d, redirect counter = %d",
                  setup->m_redirectingInfo.m_origRedirectingReason, setup->m_redirectingInfo.redirectReason,
                  setup->m_redirectingInfo.redirectCounter);
    char called[XLA::XLA_DN_SIZE] = {};
    if (!svcUtility::get10DigitCalledPartyNumber(setup, called, sizeof called)) {
        AHD_TRACE(4, "HDSVC::HDhandleSetupOts: Get 10 digit Called Party Number failed");
        return reraise(d, AHD_OTS, 0);
    }
    SDAL::sHdhSvcData home;
    if (!isHomeDn(called, home)) return reraise(d, AHD_OTS, 0);
    if (home.m_active == 0) {
        AHD_TRACE(6, "HDSVC::HDhandleSetupOts: Home DN valid (%s),HD session Inactive", called);
        return reraise(d, AHD_OTS, 0);
    }
    const char* ctx = ctxToStr(UceCurrCtxname);
    if (UceRWcontext->checkStatusIndication3(HD_IND3_HOME_EP_UNREGISTERED) && isHomeDnCFDAssigned(called)) {
        static_cast<UceDistributor*>(d)->stop_service(HD_CFD_SID);
        AHD_TRACE(2, "HDSVC: (%s) Unregistered EP, Don't start CFD service", ctx);
    }
    if (isHomeDnCFAssigned(called)) return reraise(d, AHD_OTS, 0);
    if (isHomeDnSRSAssigned(called)) {
        cServicesContext* svc = nullptr;
        if (UceRWcontext->getServicesContext(svc) != 0 || svc == nullptr) {
            hdSvcTrace(2, "HDhandleSetupOts: Services Context Not Valid");
        } else {
            sHdPcSpecificData hd;
            svc->getHdPcData(hd);
            if (hd.m_termRemoteDn[0] == '\0') {
                AHD_TRACE(4, "HDSVC::HDhandleSetupOts: Set Home DN terminated flag in UceRWcontext");
                UceRWcontext->setStatusIndication3(HD_IND3_HOME_TERMINATED_SRS);
            }
        }
        return reraise(d, AHD_OTS, 0);
    }
    // The call rings at the remote number's device.
    XLA::XlaOrigInfo* orig = UceRWcontext->getLastOrigInfo();
    auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
    XLA::XlaTransResult result;
    if (orig == nullptr || xlaUtility::translateAddress(*orig, home.m_partner, *reply, result) != 0 ||
        reply->m_returnCode != XLA::XLA_RC_SUCCESS)
        return reraise(d, AHD_OTS, 0);
    cServicesContext* svc = hdServices("HDhandleSetupOts", "Home DN Null service context");
    if (svc == nullptr) return reraise(d, AHD_OTS, 0);
    sHdPcSpecificData hd;
    svc->getHdPcData(hd);
    hdCopyDn(hd.m_termRemoteDn, home.m_partner);
    hd.m_homeDnXlaReply = *reply;
    hd.m_epId = 0;
    routeToDevice(*reply, hd, *setup);
    AHD_TRACE(6, "HDSVC::HDhandleSetupOts: Update HdPcData ");
    svc->setHdPcData(hd);
    if (UceRWcontext->checkStatusIndication3(HD_IND3_HOME_EP_UNREGISTERED)) {
        UceRWcontext->clearStatusIndication3(HD_IND3_HOME_EP_UNREGISTERED);
        AHD_TRACE(2, "HDSVC:: (%s) Clear Unregistered EP Flag... Using Remote DN ", ctx);
    }
    return reraise(d, AHD_OTS, 0);
}
