// Any bytes as a provisioning command image or frame. The first byte picks
// the record: 0 the endpoint frame, 1 the propagated access-token frame,
// any other one of the record classes whose images commands and replies
// carry (the rest of the input, cut or filled with zeros to the class's
// image size). An image that is taken writes out an image that is taken
// again, and from the second one on the same; a frame that decodes encodes again and
// decodes again to the same length.
#include "XdmAccessToken.h"
#include "XdmAlias.h"
#include "XdmCallingLocation.h"
#include "XdmClassService.h"
#include "XdmCodeProcess.h"
#include "XdmCommand.h"
#include "XdmDestination.h"
#include "XdmDnCode.h"
#include "XdmDomainCode.h"
#include "XdmEndpoint.h"
#include "XdmEndpointAudit.h"
#include "XdmEndpointContact.h"
#include "XdmEndpointProvider.h"
#include "XdmEnum.h"
#include "XdmGenericDestination.h"
#include "XdmHomeDn.h"
#include "XdmIntercept.h"
#include "XdmInterceptCommands.h"
#include "XdmLocalToll.h"
#include "XdmLocationCode.h"
#include "XdmOfficeCode.h"
#include "XdmOriginDestination.h"
#include "XdmPaCode.h"
#include "XdmPeriodSchedule.h"
#include "XdmPropagateCodes.h"
#include "XdmPropagateRecords.h"
#include "XdmRegisterContact.h"
#include "XdmRouteDestination.h"
#include "XdmSchedule.h"
#include "XdmSipReason.h"
#include "XdmSormIntercept.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
template <class T>
void image(const uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> in(static_cast<std::size_t>(T::IMAGE_SIZE), 0);
    std::memcpy(in.data(), data, size < in.size() ? size : in.size());
    T record;
    if (!record.set(in.data(), T::IMAGE_SIZE))
        return;
    // A record's copying setter may derive fields from others (minutes from
    // times and back): the image written from a written image is the same.
    std::vector<unsigned char> out(in.size()), again(in.size()), third(in.size());
    T back, last;
    if (record.image(out.data(), T::IMAGE_SIZE) != T::IMAGE_SIZE || !back.set(out.data(), T::IMAGE_SIZE) ||
        back.image(again.data(), T::IMAGE_SIZE) != T::IMAGE_SIZE || !last.set(again.data(), T::IMAGE_SIZE) ||
        last.image(third.data(), T::IMAGE_SIZE) != T::IMAGE_SIZE || again != third)
        std::abort();
}

template <class T>
void frame(const uint8_t* data, std::size_t size)
{
    T record;
    const int length = static_cast<int>(size);
    int remaining = length;
    const int n = record.decode(data, remaining);
    if (n == 0)
        return;
    if (n < 4 || n > length || remaining != length - n)
        std::abort();
    std::vector<unsigned char> out(16384);
    int space = static_cast<int>(out.size());
    bool complete = false;
    const int written = record.encode(out.data(), space, complete);
    if (written == 0 || !complete)
        std::abort();
    T back;
    int left = written + 1;  // one byte more: a frame must not need to end the buffer
    out[static_cast<std::size_t>(written)] = 0;
    if (back.decode(out.data(), left) != written)
        std::abort();
}

using tRead = void (*)(const uint8_t*, std::size_t);
constexpr tRead IMAGES[] = {
    &image<XdmAccessToken_t>,
    &image<XdmRemoveAccessToken_t>,
    &image<XdmQueryAccessToken_t>,
    &image<XdmAccessTokenRef_t>,
    &image<XdmAccessTokenAck_t>,
    &image<XdmAlias_t>,
    &image<XdmCreateAlias_t>,
    &image<XdmRemoveAlias_t>,
    &image<XdmQueryAlias_t>,
    &image<XdmCallingLocation_t>,
    &image<XdmRemoveCallingLocation_t>,
    &image<XdmQueryCallingLocation_t>,
    &image<XdmOliCosMap_t>,
    &image<XdmQueryOliCosMap_t>,
    &image<XdmClassService_t>,
    &image<XdmQueryClassService_t>,
    &image<XdmClassServiceRef_t>,
    &image<XdmClassServiceMap_t>,
    &image<XdmQueryClassServiceMap_t>,
    &image<XdmRateArea_t>,
    &image<XdmQueryRateArea_t>,
    &image<XdmRateAreaRef_t>,
    &image<XdmCodeOperation_t>,
    &image<XdmCodeProcess_t>,
    &image<XdmRemoveCodeProcess_t>,
    &image<XdmQueryCodeProcess_t>,
    &image<XdmCodeProcessRef_t>,
    &image<XdmNodePair_t>,
    &image<XdmCount_t>,
    &image<XdmCountAck_t>,
    &image<XdmAck_t>,
    &image<XdmSipRegister_t>,
    &image<XdmDestination_t>,
    &image<XdmQueryDestination_t>,
    &image<XdmRemoveDestination_t>,
    &image<XdmDestinationRef_t>,
    &image<XdmDnCode_t>,
    &image<XdmQueryDnCode_t>,
    &image<XdmRemoveDnCode_t>,
    &image<XdmCodeIndex_t>,
    &image<XdmDomainCodeId_t>,
    &image<XdmDomainCode_t>,
    &image<XdmQueryDomainCode_t>,
    &image<XdmEndpointRef_t>,
    &image<XdmEndpoint_t>,
    &image<XdmEndpointId_t>,
    &image<XdmEndpointAliasId_t>,
    &image<XdmCreateEndpoint_t>,
    &image<XdmQueryEndpoint_t>,
    &image<XdmRemoveEndpoint_t>,
    &image<XdmEndpointAuditInfo_t>,
    &image<XdmEndpointAuditRequest_t>,
    &image<XdmQueryEndpointContact_t>,
    &image<XdmEndpointContact_t>,
    &image<XdmEndpointProvider_t>,
    &image<XdmModifyEndpointProvider_t>,
    &image<XdmEndpointLocation_t>,
    &image<XdmModifyEndpointLocation_t>,
    &image<XdmOperatorEnumId_t>,
    &image<XdmOperatorEnumRef_t>,
    &image<XdmOperatorEnum_t>,
    &image<XdmModifyOperatorEnum_t>,
    &image<XdmEnumServerRef_t>,
    &image<XdmEnumServerId_t>,
    &image<XdmEnumServer_t>,
    &image<XdmGenericRoute_t>,
    &image<XdmModifyGenericDestination_t>,
    &image<XdmGenericDestinationRef_t>,
    &image<XdmHomeDn_t>,
    &image<XdmCreateHomeDn_t>,
    &image<XdmModifyHomeDn_t>,
    &image<XdmRemoveHomeDn_t>,
    &image<XdmQueryHomeDn_t>,
    &image<XdmQueryHomeDnRange_t>,
    &image<XdmHomeDnRange_t>,
    &image<XdmHomeDnRef_t>,
    &image<XdmInterceptId_t>,
    &image<XdmIntercept_t>,
    &image<XdmTreatmentId_t>,
    &image<XdmTone_t>,
    &image<XdmAnnounce_t>,
    &image<XdmService_t>,
    &image<XdmTreatment_t>,
    &image<XdmInterceptRef_t>,
    &image<XdmTreatmentRef_t>,
    &image<XdmCreateIntercept_t>,
    &image<XdmRemoveIntercept_t>,
    &image<XdmPrioritizeTreatment_t>,
    &image<XdmBulkModifyTreatment_t>,
    &image<XdmQueryIntercept_t>,
    &image<XdmQueryTreatment_t>,
    &image<XdmLocalTollExchangeCodesId_t>,
    &image<XdmLocalTollExchangeCodes_t>,
    &image<XdmCompressedExchangeCodes_t>,
    &image<XdmLocalToll_t>,
    &image<XdmLocationCode_t>,
    &image<XdmQueryLocationCode_t>,
    &image<XdmLocationCodeRef_t>,
    &image<XdmLocationExtension_t>,
    &image<XdmQueryLocationExtension_t>,
    &image<XdmLocationExtensionRef_t>,
    &image<XdmOfficeCode_t>,
    &image<XdmOfficeCodeId_t>,
    &image<XdmQueryOfficeCode_t>,
    &image<XdmOfficeCodeRef_t>,
    &image<XdmOriginDestination_t>,
    &image<XdmQueryOriginDestination_t>,
    &image<XdmOriginDestinationRef_t>,
    &image<XdmOriginRoute_t>,
    &image<XdmRemoveOriginRoute_t>,
    &image<XdmQueryOriginRoute_t>,
    &image<XdmPaCode_t>,
    &image<XdmRemovePaCode_t>,
    &image<XdmQueryPaCode_t>,
    &image<XdmPaCodeRef_t>,
    &image<XdmNumberPlanPair_t>,
    &image<XdmPeriodSchedule_t>,
    &image<XdmRemovePeriodSchedule_t>,
    &image<XdmQueryPeriodSchedule_t>,
    &image<XdmPeriodScheduleRef_t>,
    &image<XDM::XdmPropagateDaySchedule_t>,
    &image<XDM::XdmPropagatePeriodSchedule_t>,
    &image<XdmRegisterContact_t>,
    &image<XdmRouteDestination_t>,
    &image<XdmModifyRouteDestination_t>,
    &image<XdmRemoveRouteDestination_t>,
    &image<XdmPrioritizeRoute_t>,
    &image<XdmQueryRouteDestination_t>,
    &image<XdmRouteDestinationRef_t>,
    &image<XdmTimeDestination_t>,
    &image<XdmQueryTimeDestination_t>,
    &image<XdmTimeDestinationRef_t>,
    &image<XdmSchedule_t>,
    &image<XdmQueryWeeklySchedule_t>,
    &image<XdmWeeklyScheduleRef_t>,
    &image<XdmDaySchedule_t>,
    &image<XdmAssignDaySchedule_t>,
    &image<XdmModifyDaySchedule_t>,
    &image<XdmUnassignDaySchedule_t>,
    &image<XdmRemoveDaySchedule_t>,
    &image<XdmQueryDaySchedule_t>,
    &image<XdmDayScheduleRef_t>,
    &image<XdmSipReason_t>,
    &image<XdmQuerySipReason_t>,
    &image<XdmSormInterceptId_t>,
    &image<XdmSormIntercept_t>,
    &image<XdmQuerySormIntercept_t>};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    if (data[0] == 0)
        frame<XdmEndpoint_t>(data + 1, size - 1);
    else if (data[0] == 1)
        frame<XdmPropagateAccessToken_t>(data + 1, size - 1);
    else
        IMAGES[(data[0] - 2) % (sizeof IMAGES / sizeof *IMAGES)](data + 1, size - 1);
    return 0;
}
