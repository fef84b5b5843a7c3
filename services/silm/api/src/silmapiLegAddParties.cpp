// The API leg's add-parties request, its answer to the conference model and
// the partner start of a merged call (states 1 and 4).
#include <cstring>
#include <string>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmSupervisorContext.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmapiImpact.h"
#include "silmapiLeg.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"

namespace silmService
{
namespace
{
constexpr uint32_t kRequesterOnSideB = 0x200;

std::string dnText(const cMsgSubDn& dn)
{
    char text[sizeof(cMsgSubDn) + 1] = {};
    std::memcpy(text, &dn, sizeof dn);
    return text;
}

void nack(int32_t code, const sSilmSendRecvInfo& destination)
{
    if (SilmApiABSendAddPartiesResp(code, destination) != 1) SilmTraceInfo("FAILED sending AddPartiesResp(Nack).");
}
}  // namespace

int SilmApiABWaitAddPartyReq_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABWaitAddPartyReq_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    sSilmSendRecvInfo reply{};
    try {
        SilmApiABSvcContext& context = SilmApiABCurrentContext();
        const sUceMWCInfo* data = nullptr;
        size_t size = 0;
        const int32_t type = SilmApiReadMwci(event, data, size);
        if (type == UCE_MWCI_SILM_ADD_PARTY_REQ) {
            const cSilmApiAddPartiesReq request(data, size);
            reply = request.getSource();
            const int32_t code = SilmApiABValidateAddPartiesReq(request, distributor);
            if (code != CSILM_SUCCESS) {
                nack(code, reply);
                return 0;
            }
            int side = 0;
            if (!SilmGetCallSideByDn(request.getTargetDn(), side)) side = 0;
            context.ab().m_monitoredSide = side;
            SilmTraceInfo("Storing connection modes (%d,%d) in context", request.getConnectionModeA(),
                          request.getConnectionModeB());
            context.ab().m_connectionMode[0] = request.getConnectionModeA();
            context.ab().m_connectionMode[1] = request.getConnectionModeB();
            SilmApiABStoreSupervisorInfo(request);
            if (!SilmIsCurrentContextMerged()) return SilmApiABContinueAddPartiesReq(distributor);
            if (SilmApiABSendStartPartnerReq() != 1) throw SilmException("FAILED sending StartPartnerReq.");
            return SILM_API_AB_WAIT_PARTNER_START_RESP;
        }
        if (type == UCE_MWCI_SILM_HANDOVER_REQ) {
            const cSilmApiPartnerStartReq request(data, size);
            return SilmApiABProcessPartnerStartReq(request, distributor);
        }
        SilmTraceWarning("Unknown MWCInfo type (%d) received", type);
        return 0;
    } catch (const SilmException& e) {
        e.Log();
        nack(CSILM_MONITOR_NOT_ALLOWED, reply);
        return 0;
    }
}

int32_t SilmApiABValidateAddPartiesReq(const cSilmApiAddPartiesReq& request, UceDistributor* distributor)
{
    auto validator = SilmSvcValidator::CreateApiABRequestValidator(dnText(request.getTargetDn()),
                                                                   request.getSupervisorCircuitInfo(), distributor);
    if (validator->Validate() == SILM_VALID) return CSILM_SUCCESS;
    SilmTraceInfo("Validation failed.");
    return validator->convertValidationResultToSilmRespCode();
}

void SilmApiABStoreSupervisorInfo(const cSilmApiAddPartiesReq& request)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    context.ab().m_supervisorAssocDevice = request.getSupervisorAssocDevice();
    context.ab().m_supervisorDn = request.getSupervisorDnInfo();
    context.ab().m_supervisorDisplay = request.getSupervisorDisplayInfo();
    context.storePartnerServiceCtx(request.getSource());
    context.ab().m_supervisorCircuit = request.getSupervisorCircuitInfo();
    context.ab().m_localImpactLevel[2] = request.getSupervisorImpactLevel();
}

void SilmApiABStoreSupervisorInfo(const cSilmApiPartnerStartReq& request)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    context.ab().m_supervisorAssocDevice = request.getSupervisorAssocDevice();
    context.ab().m_supervisorDn = request.getSupervisorDnInfo();
    context.ab().m_supervisorDisplay = request.getSupervisorDisplayInfo();
    context.ab().m_mergedContext = request.getSupervisorUceCtx();
}

int SilmApiABContinueAddPartiesReq(UceDistributor* distributor)
{
    const bool sideB = SilmApiABCurrentContext().ab().m_monitoredSide == 1;
    if (SilmCShellInterface::sendStartInterceptingMedia(distributor, sideB ? kRequesterOnSideB : 0) != 1)
        throw SilmException("Unable to send StartInterceptingMedia request!");
    if (SilmCstaInterface::CstaRoutines::buildAndSendSilmInProgress(distributor, true) != 1)
        SilmTraceInfo("Unable to send CSTA Info SilmInProgress");
    return SILM_API_AB_WAIT_CSH_CREATE_RESP;
}

int SilmApiABSendAddPartiesResp(int32_t code, const sSilmSendRecvInfo& destination)
{
    cSilmApiAddPartiesResp response;
    response.setResponseCode(code);
    if (code == CSILM_SUCCESS) {
        SilmApiABSvcContext& context = SilmApiABCurrentContext();
        const int other = context.ab().m_monitoredSide == 0 ? 1 : 0;
        const char* name = other == 1 ? "B" : "A";
        // The leg goes on whatever is missing here: the answer stays a
        // success and a party field that cannot be read travels empty.
        sSilmSubDnInfo numbers{};
        sAssociatedDevice device{};
        if (!SilmGetSubscriberDnByCallSide(numbers, device, other)) {
            SilmTraceInfo("Unable to determine %s side info.", name);
            numbers = {};
            device = {};
        }
        sUceDisplayInfo display{};
        if (UceRWcontext == nullptr || UceRWcontext->getInternalDisplay(display, other) != 1) {
            SilmTraceInfo("Unable to determine %s side display.", name);
            display = {};
        }
        response.setPartnerAssocDevice(device);
        response.setPartnerDnInfo(numbers);
        response.setPartnerDisplayInfo(display);
        int32_t lower = -1;
        if (SilmApiIsSecurityZoneNotificationEnabled()) {
            const int32_t a = context.ab().m_localImpactLevel[0];
            const int32_t b = context.ab().m_localImpactLevel[1];
            lower = b < a ? b : a;
        }
        response.setPartnerABLowerLevel(lower);
        if (UceRWcontext != nullptr && UceRWcontext->checkStatusIndication3(SILM_API_IND3_CALL_SECURE))
            response.setPartnerCallSecure(true);
        response.setCSTA_CallID(SilmApiReportedCallId());
        // The call the conference model reports as the other call: the
        // merge-partner leg's when the call is merged, else this one.
        response.setPartnerUceCtx(context.isMergePartnerSet() ? context.ab().m_mergedContext : UceCurrCtxname);
    }
    response.setDestination(destination);
    return SilmMWCIInterface::send(response);
}

int SilmApiABSendStartPartnerReq()
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    sCommonContextId adjacent{};
    char alias[16] = {};
    if (!SilmGetAdjacentContext(adjacent, alias)) {
        SilmTraceInfo("FAILED getting the adjacent merged context.");
        return 2;
    }
    cSilmApiPartnerStartReq request;
    request.setSupervisorAssocDevice(context.ab().m_supervisorAssocDevice);
    request.setSupervisorDnInfo(context.ab().m_supervisorDn);
    request.setSupervisorDisplayInfo(context.ab().m_supervisorDisplay);
    request.setSupervisorUceCtx(context.api().m_partnerContext);
    char text[17] = {};
    std::memcpy(text, alias, sizeof alias);
    request.setDestination(SILMAB_API_BI_model_id, adjacent, text);
    return SilmMWCIInterface::send(request);
}

int SilmApiABWaitStartPartnerResp_MWCInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABWaitStartPartnerResp_MWCInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    try {
        SilmApiABSvcContext& context = SilmApiABCurrentContext();
        const sUceMWCInfo* data = nullptr;
        size_t size = 0;
        const int32_t type = SilmApiReadMwci(event, data, size);
        if (type != UCE_MWCI_SILM_HANDOVER_RESP) {
            SilmTraceWarning("Unhandled MWCI. Ignoring...");
            return -1;
        }
        const cSilmApiPartnerStartResp response(data, size);
        context.setMergedPartnerSvcDestination(response.getSource());
        if (response.getResponseCode() != CSILM_SUCCESS) {
            nack(response.getResponseCode(), context.getPartnerSvcDestination());
            return 0;
        }
        return SilmApiABContinueAddPartiesReq(distributor);
    } catch (const SilmException& e) {
        e.Log();
        if (g_pSilmApiABSvcContext != nullptr)
            nack(CSILM_MONITOR_NOT_ALLOWED, g_pSilmApiABSvcContext->getPartnerSvcDestination());
        return 0;
    }
}

int SilmApiABProcessPartnerStartReq(const cSilmApiPartnerStartReq& request, UceDistributor*)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    int32_t code = CSILM_SUCCESS;
    int result = 0;
    const sSilmSendRecvInfo source = request.getSource();
    sCommonContextId adjacent{};
    char alias[16] = {};
    if (SilmGetAdjacentContext(adjacent, alias, source.m_context)) {
        cSilmApiPartnerStartReq forward = request;
        char text[17] = {};
        std::memcpy(text, alias, sizeof alias);
        forward.setDestination(SILMAB_API_BI_model_id, adjacent, text);
        if (SilmMWCIInterface::send(forward) != SILM_RC_SUCCESS) SilmTraceInfo("FAILED forwarding HandoverReq!");
    } else {
        context.storePartnerServiceCtx(source);
        if (SilmIsCallStateStable()) {
            SilmApiABStoreSupervisorInfo(request);
            result = SILM_API_AB_MERGE_PARTNER_WAIT_IN_CONF;
        } else {
            code = CSILM_UNSTABLE_CALL;
        }
    }
    if (SilmApiABSendStartPartnerResp(code) != 1) {
        SilmTraceInfo("FAILED sending StartPartnerResp");
        result = 0;
    }
    return result;
}

int SilmApiABSendStartPartnerResp(int32_t code)
{
    cSilmApiPartnerStartResp response;
    response.setResponseCode(code);
    response.setDestination(SilmApiABCurrentContext().getPartnerSvcDestination());
    return SilmMWCIInterface::send(response);
}
}  // namespace silmService
