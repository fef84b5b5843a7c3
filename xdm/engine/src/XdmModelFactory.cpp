// The model factory: the one table of which class serves which category.
#include "XdmModelFactory.h"

#include "XdmAccessTokenModel.h"
#include "XdmCallingLocationModel.h"
#include "XdmClassServiceModel.h"
#include "XdmClassServiceMapModel.h"
#include "XdmCodeProcessModel.h"
#include "XdmDayScheduleModel.h"
#include "XdmDnCodeModel.h"
#include "XdmDomainCodeModel.h"
#include "XdmDynamicContactRegModel.h"
#include "XdmEndpointModel.h"
#include "XdmEndpointAliasModel.h"
#include "XdmEndpointContactModel.h"
#include "XdmEndpointLocationModel.h"
#include "XdmEndpointProviderModel.h"
#include "XdmEnumServerModel.h"
#include "XdmGenericDestinationModel.h"
#include "XdmGenericRouteModel.h"
#include "XdmHomeDnModel.h"
#include "XdmInterceptModel.h"
#include "XdmIpDestinationModel.h"
#include "XdmLocalTollModel.h"
#include "XdmLocalTollExchangeCodesModel.h"
#include "XdmLocationCodeModel.h"
#include "XdmLocationExtensionModel.h"
#include "XdmOfficeCodeModel.h"
#include "XdmOliCosMapModel.h"
#include "XdmOperatorEnumModel.h"
#include "XdmOriginDestinationModel.h"
#include "XdmOriginRouteModel.h"
#include "XdmPaCodeModel.h"
#include "XdmPeriodScheduleModel.h"
#include "XdmRateAreaModel.h"
#include "XdmScheduleModel.h"
#include "XdmSipReasonModel.h"
#include "XdmSormInterceptModel.h"
#include "XdmTimeDestinationModel.h"
#include "XdmTreatmentModel.h"

#include <algorithm>
#include <iterator>

namespace XDM
{
namespace
{
template <class TModel>
XdmModel* makeModel()
{
    return new TModel();
}

struct sModelMaker
{
    int32_t m_category;
    XdmModel* (*m_make)();
};

// Ordered by category.
constexpr sModelMaker kModelMakers[] = {
    {XDM_MODEL_ENDPOINT, &makeModel<XdmEndpoint>},
    {XDM_MODEL_ENDPOINT_ALIAS, &makeModel<XdmEndpointAlias>},
    {XDM_MODEL_DOMAIN_CODE, &makeModel<XdmDomainCode>},
    {XDM_MODEL_OFFICE_CODE, &makeModel<XdmOfficeCode>},
    {XDM_MODEL_HOME_DN, &makeModel<XdmHomeDn>},
    {XDM_MODEL_E164_ROUTE, &makeModel<XdmGenericRoute>},
    {XDM_MODEL_IP_DESTINATION, &makeModel<XdmIpDestination>},
    {XDM_MODEL_E164_DESTINATION, &makeModel<XdmGenericDestination>},
    {XDM_MODEL_E164_DN_CODE, &makeModel<XdmDnCode>},
    {XDM_MODEL_E164_PREFIX, &makeModel<XdmPaCode>},
    {XDM_MODEL_CLASS_OF_SERVICE, &makeModel<XdmClassService>},
    {XDM_MODEL_RATE_AREA, &makeModel<XdmRateArea>},
    {XDM_MODEL_INTERCEPT, &makeModel<XdmIntercept>},
    {XDM_MODEL_TREATMENT, &makeModel<XdmTreatment>},
    {XDM_MODEL_TIME_DESTINATION, &makeModel<XdmTimeDestination>},
    {XDM_MODEL_DAY_SCHEDULE, &makeModel<XdmDaySchedule>},
    {XDM_MODEL_PERIOD_SCHEDULE, &makeModel<XdmPeriodSchedule>},
    {XDM_MODEL_WEEKLY_SCHEDULE, &makeModel<XdmSchedule>},
    {XDM_MODEL_ACCESS_TOKEN, &makeModel<XdmAccessToken>},
    {XDM_MODEL_PNP_LOCATION_CODE, &makeModel<XdmLocationCode>},
    {XDM_MODEL_PNP_LOCATION_EXTENSION, &makeModel<XdmLocationExtension>},
    {XDM_MODEL_ORIGIN_DESTINATION, &makeModel<XdmOriginDestination>},
    {XDM_MODEL_ORIGIN_ROUTE, &makeModel<XdmOriginRoute>},
    {XDM_MODEL_CLASS_OF_SERVICE_MAP, &makeModel<XdmClassServiceMap>},
    {XDM_MODEL_ENDPOINT_CONTACT, &makeModel<XdmEndpointContact>},
    {XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT, &makeModel<XdmDynamicContactReg>},
    {XDM_MODEL_CALLING_LOCATION, &makeModel<XdmCallingLocation>},
    {XDM_MODEL_OLI_COS_MAP, &makeModel<XdmOliCosMap>},
    {XDM_MODEL_SIP_REASON, &makeModel<XdmSipReason>},
    {XDM_MODEL_OPERATOR_ENUM, &makeModel<XdmOperatorEnum>},
    {XDM_MODEL_CODE_PROCESS, &makeModel<XdmCodeProcess>},
    {XDM_MODEL_ENUM_SERVER, &makeModel<XdmEnumServer>},
    {XDM_MODEL_SORM_INTERCEPT, &makeModel<XdmSormIntercept>},
    {XDM_MODEL_ENDPOINT_PROVIDER, &makeModel<XdmEndpointProvider>},
    {XDM_MODEL_ENDPOINT_LOCATION, &makeModel<XdmEndpointLocation>},
    {XDM_MODEL_LOCAL_TOLL, &makeModel<XdmLocalToll>},
    {XDM_MODEL_EXCHANGE_CODES, &makeModel<XdmLocalTollExchangeCodes>},
};
} // namespace

XdmCatalogEnum XdmModelInstance::create(XdmModel*& model, int32_t category)
{
    model = nullptr;
    const auto found = std::lower_bound(std::begin(kModelMakers), std::end(kModelMakers), category,
                                        [](const sModelMaker& maker, int32_t wanted) { return maker.m_category < wanted; });
    if (found == std::end(kModelMakers) || found->m_category != category)
        return XDM_CAT_NO_MODEL;
    model = found->m_make();
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
