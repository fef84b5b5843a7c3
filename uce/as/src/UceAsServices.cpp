// The B side's services when the outgoing SETUP is sent: assigned and
// office-wide services, lawful interception for a one-number device, the
// caller-id service of a reroute to such a device, the services that survive
// a recall, precedence, and the yes/no tests for call-forwarding loop
// monitoring, keyset line reservation and the blind-transfer block.
#include <cstring>

#include "SdalSvcData.h"
#include "SvcRouting.h"
#include "SvcServicesContext.h"
#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceDistributor.h"
#include "UceEsrpMode.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"

namespace
{
constexpr uceModelID_t kSvcCidb = 15;
constexpr uceModelID_t kSvcCalea = 61;
constexpr uceModelID_t kSvcCfn = 149;
constexpr uceModelID_t kSvcExecutiveOverride = 199;
constexpr uceModelID_t kSvcPrecedence = 257;
constexpr uceModelID_t kRecallKept[] = {57, 152, 196, 198, 188, 234, 84};
constexpr uint64_t kInd1ReroutingToOnd = 0x8000000000ull;
constexpr uint64_t kInd3OndInCall = 0x4000;
constexpr uint64_t kInd3NoPnpB = 0x0800000000000000ull;
constexpr int32_t kItsLawfulInterceptMachine = 3;
constexpr std::size_t kOndNumberMax = 16;

bool isBtSecondCall(const cUceSetup* setup) { return hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND); }

int32_t recallRingingType(const cUceSetup* setup)
{
    int32_t type = 0;
    std::memcpy(&type, reinterpret_cast<const uint8_t*>(setup) + 1668, sizeof type);
    return type;
}
} // namespace

bool asIsServiceActive(cUceRWCallContext* ctx, int32_t serviceId)
{
    return ctx->getSVCStateInfo().isServiceActiveInAnySlot(serviceId);
}

void ONSBStartCalea(UceDistributor* d, const cUceSetup* setup)
{
    if (!hasParam(*setup, UCE_OVERRIDE_CALLED_PARTY_DN_TYPE_ONS_OND)) {
        AS_TRACE(5, "AS: ONSBStartCalea: UCE_OVERRIDE_CALLED_PARTY_DN_TYPE_ONS_OND not set");
        return;
    }
    const char* ond = setup->m_calledOndAddress.m_e164.m_digits;
    const std::size_t n = ::strnlen(ond, sizeof setup->m_calledOndAddress.m_e164.m_digits);
    if (n <= kOndNumberMax && n < sizeof setup->m_calledOndAddress.m_e164.m_digits &&
        SDAL::SdalSvcDataModifier::isServiceAssignedToDn(ond, kSvcCalea, 0)) {
        if (d->start_service(kSvcCalea) == 0)
            AS_TRACE(5, "AS: ONSBStartCalea: CALEA Service started for the OND");
        else
            AS_TRACE(2, "AS: ONSBStartCalea: CALEA service could not be started for the OND");
        return;
    }
    AS_TRACE(5, "AS: ONSBStartCalea: CALEA service is not assigned to the OND");
}

void setupHandleServices(UceDistributor* d, const cUceSetup* setup, bool endpointRoute)
{
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "setupHandleServices(%d)", endpointRoute ? 1 : 0);
    if (endpointRoute) {
        const char* rerouting = ctx->getReroutingNumber();
        if (ctx->checkStatusIndication(kInd1ReroutingToOnd) && (rerouting == nullptr || rerouting[0] == '\0')) {
            AS_TRACE(5, "AS:  Only starting CIDB Service for the OND destination");
            if (d->start_service(kSvcCidb) != 0) AS_TRACE(3, "AS:  Failed to start CIDB Service for Rerouting to OND");
            return;
        }
        if (ctx->checkStatusIndication3(kInd3OndInCall)) {
            AS_TRACE(5, "AS:  OND in call.  Check for CALEA.");
            ONSBStartCalea(d, setup);
        }
        if (ctx->getLegSignalingManagerType(0) == UCE_CLCC_SM &&
            ctx->getITSstateMachine() == kItsLawfulInterceptMachine) {
            d->stop_initiated_services(1, 0);
        } else {
            if (d->start_assigned_services(1) != 0) AS_TRACE(2, "AS:  B-SIDE Services Not Started");
            if (d->start_office_wide_services(1) != 0) AS_TRACE(2, "AS:  B-SIDE Office-Wide Services Not Started");
        }
    } else {
        AS_TRACE(5, "AS:  B-Side Services not Started for non-EPs");
        cServicesContext* svcs = nullptr;
        if (ctx->getServicesContext(svcs) == 0 && svcs != nullptr) {
            sBgPcData bg;
            svcs->getBgPcData(bg);
            bg.m_calledBgId = -1;
            svcs->setBgPcData(bg);
        }
    }
    if (isBtSecondCall(setup) && (recallRingingType(setup) == 6 || recallRingingType(setup) == 3)) {
        AS_TRACE(5, "Stop B side services for Recall");
        d->stop_initiated_services(1, static_cast<int>(sizeof kRecallKept / sizeof kRecallKept[0]), kRecallKept);
        d->stop_service(kSvcCfn);
    }
    if (svcUtility::readResourcePriority(setup) >= 0 && !asIsServiceActive(ctx, kSvcPrecedence)) {
        ctx->setStatusIndication3(kInd3NoPnpB);
        d->start_service(kSvcPrecedence);
        return;
    }
    char called[128] = {};
    setup->m_calledParty.get(called, sizeof called);
    if (svcUtility::isSubscriberProvisionedForPnP(called)) {
        AS_TRACE(5, "PnP is asigned, so reset the NO_PNP_B flag");
        ctx->clearStatusIndication3(kInd3NoPnpB);
    } else {
        AS_TRACE(5, "PnP is not asigned, so leave the NO_PNP_B flag alone");
    }
}

bool shouldServiceBlocked(const cUceSetup* setup, int32_t serviceId)
{
    if (!isBtSecondCall(setup)) return false;
    AS_TRACE(5, "AS: This is BT second call, checking if the SVC %d  should blocked", serviceId);
    if (serviceId != kSvcExecutiveOverride) return false;
    AS_TRACE(5, "AS: SVC %d is blocked for BT", serviceId);
    return true;
}

bool setupStartCfLoop(const cUceSetup* setup, const XLA::XlaEndpointRoute* route)
{
    AS_TRACE(5, "AS: setupStartCfLoop, check if loop monitoring should be started");
    const int32_t incoming = UceRWcontext->getASideAccountAuth();
    if (isBtSecondCall(setup)) return false;
    const int32_t outgoing = incoming == XLA::XLA_AUTH_SVC_BASED_ON_EP ? route->m_accountAuth : 1;
    if (incoming == XLA::XLA_AUTH_SVC_BASED_ON_EP && outgoing == XLA::XLA_AUTH_SVC_BASED_ON_EP) {
        AS_TRACE(5, "AS: starting CFLoop");
        return true;
    }
    AS_TRACE(5, "AS:  not starting CFLoop incomingAuth=%d outgoingAuth=%d,", incoming, outgoing);
    return false;
}

bool setupStartKlrService(const XLA::XlaEndpointRoute* route)
{
    AS_TRACE(5, "AS: setupStartKlrService, check if keyset line reservation service should be started.");
    if (route->m_accountAuth == XLA::XLA_AUTH_SVC_BASED_ON_EP && UceEsrpMode != nullptr &&
        UceEsrpMode->getEmergencyMode() == E911_MODE_PSAP) {
        AS_TRACE(5, "AS: starting KLR");
        return true;
    }
    return false;
}
