// The model factory: every category with a model class yields an object of
// that class carrying its category; every other value yields null and 38;
// the registration message's id decodes to the registrar's model.
#include "XdmHandlerBase.h"
#include "XdmKeywords.h"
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

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>

using XDM::XdmModel;
using XDM::XdmModelInstance;

namespace
{
struct sFactoryServed
{
    int32_t m_category;
    const char* m_class;
    bool (*m_isClass)(XdmModel*);
};

const sFactoryServed kFactoryServed[] = {
        {XDM_MODEL_ENDPOINT, "XdmEndpoint", [](XdmModel* m) { return dynamic_cast<XDM::XdmEndpoint*>(m) != nullptr; }},
        {XDM_MODEL_ENDPOINT_ALIAS, "XdmEndpointAlias", [](XdmModel* m) { return dynamic_cast<XDM::XdmEndpointAlias*>(m) != nullptr; }},
        {XDM_MODEL_DOMAIN_CODE, "XdmDomainCode", [](XdmModel* m) { return dynamic_cast<XDM::XdmDomainCode*>(m) != nullptr; }},
        {XDM_MODEL_OFFICE_CODE, "XdmOfficeCode", [](XdmModel* m) { return dynamic_cast<XDM::XdmOfficeCode*>(m) != nullptr; }},
        {XDM_MODEL_HOME_DN, "XdmHomeDn", [](XdmModel* m) { return dynamic_cast<XDM::XdmHomeDn*>(m) != nullptr; }},
        {XDM_MODEL_E164_ROUTE, "XdmGenericRoute", [](XdmModel* m) { return dynamic_cast<XDM::XdmGenericRoute*>(m) != nullptr; }},
        {XDM_MODEL_IP_DESTINATION, "XdmIpDestination", [](XdmModel* m) { return dynamic_cast<XDM::XdmIpDestination*>(m) != nullptr; }},
        {XDM_MODEL_E164_DESTINATION, "XdmGenericDestination", [](XdmModel* m) { return dynamic_cast<XDM::XdmGenericDestination*>(m) != nullptr; }},
        {XDM_MODEL_E164_DN_CODE, "XdmDnCode", [](XdmModel* m) { return dynamic_cast<XDM::XdmDnCode*>(m) != nullptr; }},
        {XDM_MODEL_E164_PREFIX, "XdmPaCode", [](XdmModel* m) { return dynamic_cast<XDM::XdmPaCode*>(m) != nullptr; }},
        {XDM_MODEL_CLASS_OF_SERVICE, "XdmClassService", [](XdmModel* m) { return dynamic_cast<XDM::XdmClassService*>(m) != nullptr; }},
        {XDM_MODEL_RATE_AREA, "XdmRateArea", [](XdmModel* m) { return dynamic_cast<XDM::XdmRateArea*>(m) != nullptr; }},
        {XDM_MODEL_INTERCEPT, "XdmIntercept", [](XdmModel* m) { return dynamic_cast<XDM::XdmIntercept*>(m) != nullptr; }},
        {XDM_MODEL_TREATMENT, "XdmTreatment", [](XdmModel* m) { return dynamic_cast<XDM::XdmTreatment*>(m) != nullptr; }},
        {XDM_MODEL_TIME_DESTINATION, "XdmTimeDestination", [](XdmModel* m) { return dynamic_cast<XDM::XdmTimeDestination*>(m) != nullptr; }},
        {XDM_MODEL_DAY_SCHEDULE, "XdmDaySchedule", [](XdmModel* m) { return dynamic_cast<XDM::XdmDaySchedule*>(m) != nullptr; }},
        {XDM_MODEL_PERIOD_SCHEDULE, "XdmPeriodSchedule", [](XdmModel* m) { return dynamic_cast<XDM::XdmPeriodSchedule*>(m) != nullptr; }},
        {XDM_MODEL_WEEKLY_SCHEDULE, "XdmSchedule", [](XdmModel* m) { return dynamic_cast<XDM::XdmSchedule*>(m) != nullptr; }},
        {XDM_MODEL_ACCESS_TOKEN, "XdmAccessToken", [](XdmModel* m) { return dynamic_cast<XDM::XdmAccessToken*>(m) != nullptr; }},
        {XDM_MODEL_PNP_LOCATION_CODE, "XdmLocationCode", [](XdmModel* m) { return dynamic_cast<XDM::XdmLocationCode*>(m) != nullptr; }},
        {XDM_MODEL_PNP_LOCATION_EXTENSION, "XdmLocationExtension", [](XdmModel* m) { return dynamic_cast<XDM::XdmLocationExtension*>(m) != nullptr; }},
        {XDM_MODEL_ORIGIN_DESTINATION, "XdmOriginDestination", [](XdmModel* m) { return dynamic_cast<XDM::XdmOriginDestination*>(m) != nullptr; }},
        {XDM_MODEL_ORIGIN_ROUTE, "XdmOriginRoute", [](XdmModel* m) { return dynamic_cast<XDM::XdmOriginRoute*>(m) != nullptr; }},
        {XDM_MODEL_CLASS_OF_SERVICE_MAP, "XdmClassServiceMap", [](XdmModel* m) { return dynamic_cast<XDM::XdmClassServiceMap*>(m) != nullptr; }},
        {XDM_MODEL_ENDPOINT_CONTACT, "XdmEndpointContact", [](XdmModel* m) { return dynamic_cast<XDM::XdmEndpointContact*>(m) != nullptr; }},
        {XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT, "XdmDynamicContactReg", [](XdmModel* m) { return dynamic_cast<XDM::XdmDynamicContactReg*>(m) != nullptr; }},
        {XDM_MODEL_CALLING_LOCATION, "XdmCallingLocation", [](XdmModel* m) { return dynamic_cast<XDM::XdmCallingLocation*>(m) != nullptr; }},
        {XDM_MODEL_OLI_COS_MAP, "XdmOliCosMap", [](XdmModel* m) { return dynamic_cast<XDM::XdmOliCosMap*>(m) != nullptr; }},
        {XDM_MODEL_SIP_REASON, "XdmSipReason", [](XdmModel* m) { return dynamic_cast<XDM::XdmSipReason*>(m) != nullptr; }},
        {XDM_MODEL_OPERATOR_ENUM, "XdmOperatorEnum", [](XdmModel* m) { return dynamic_cast<XDM::XdmOperatorEnum*>(m) != nullptr; }},
        {XDM_MODEL_CODE_PROCESS, "XdmCodeProcess", [](XdmModel* m) { return dynamic_cast<XDM::XdmCodeProcess*>(m) != nullptr; }},
        {XDM_MODEL_ENUM_SERVER, "XdmEnumServer", [](XdmModel* m) { return dynamic_cast<XDM::XdmEnumServer*>(m) != nullptr; }},
        {XDM_MODEL_SORM_INTERCEPT, "XdmSormIntercept", [](XdmModel* m) { return dynamic_cast<XDM::XdmSormIntercept*>(m) != nullptr; }},
        {XDM_MODEL_ENDPOINT_PROVIDER, "XdmEndpointProvider", [](XdmModel* m) { return dynamic_cast<XDM::XdmEndpointProvider*>(m) != nullptr; }},
        {XDM_MODEL_ENDPOINT_LOCATION, "XdmEndpointLocation", [](XdmModel* m) { return dynamic_cast<XDM::XdmEndpointLocation*>(m) != nullptr; }},
        {XDM_MODEL_LOCAL_TOLL, "XdmLocalToll", [](XdmModel* m) { return dynamic_cast<XDM::XdmLocalToll*>(m) != nullptr; }},
        {XDM_MODEL_EXCHANGE_CODES, "XdmLocalTollExchangeCodes", [](XdmModel* m) { return dynamic_cast<XDM::XdmLocalTollExchangeCodes*>(m) != nullptr; }},
};

std::unique_ptr<XdmModel> factoryMade(int32_t category, XdmCatalogEnum& result)
{
    // The pointer is set either way: it must not keep what it held.
    XDM::XdmEndpoint stale;
    XdmModel* model = &stale;
    result = XdmModelInstance::create(model, category);
    EXPECT_NE(model, &stale);
    return std::unique_ptr<XdmModel>(model != &stale ? model : nullptr);
}
} // namespace

TEST(XdmModelFactoryTest, EachServedCategoryYieldsItsClassWithItsCategory)
{
    for (const sFactoryServed& served : kFactoryServed)
    {
        SCOPED_TRACE(served.m_class);
        XdmCatalogEnum result = XDM::XDM_CAT_NO_MODEL;
        std::unique_ptr<XdmModel> model = factoryMade(served.m_category, result);
        EXPECT_EQ(result, XDM_CAT_SUCCESS);
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(served.m_isClass(model.get()));
        EXPECT_EQ(model->getModelType(), served.m_category);
    }
}

TEST(XdmModelFactoryTest, CategoriesWithoutAModelYieldNullAnd38)
{
    std::set<int32_t> served;
    for (const sFactoryServed& s : kFactoryServed)
        served.insert(s.m_category);
    // Every value of the category range and beyond that the table does not
    // serve, the handler's -1 for ids outside the command ranges included.
    std::set<int32_t> absent = {INT_MIN, -1000, -1, 73, 87, 1000, INT_MAX};
    for (int32_t category = XDM_MODEL_FIRST; category <= XDM_MODEL_LAST; ++category)
        if (served.count(category) == 0)
            absent.insert(category);
    for (int32_t named : {2, 4, 14, 20, 23, 39, 40, 42, 44, 51, 72})
        EXPECT_EQ(absent.count(named), 1U) << named;
    EXPECT_EQ(served.size(), 37U);
    for (int32_t category : absent)
    {
        SCOPED_TRACE(category);
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        std::unique_ptr<XdmModel> model = factoryMade(category, result);
        EXPECT_EQ(result, XDM::XDM_CAT_NO_MODEL);
        EXPECT_EQ(model, nullptr);
    }
}

TEST(XdmModelFactoryTest, RegistrationMessageDecodesToTheRegistrarModel)
{
    const int32_t id = 0x1000683;
    const int32_t index = id - 0x1000579;
    const int32_t category = XDM::XdmHandlerBase::getModelType(index, id, nullptr, 0);
    ASSERT_EQ(category, XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT);
    XdmCatalogEnum result = XDM::XDM_CAT_NO_MODEL;
    std::unique_ptr<XdmModel> model = factoryMade(category, result);
    EXPECT_EQ(result, XDM_CAT_SUCCESS);
    EXPECT_NE(dynamic_cast<XDM::XdmDynamicContactReg*>(model.get()), nullptr);
}
