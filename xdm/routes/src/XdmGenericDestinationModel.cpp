// The generic destination model: fields, command parsing, command checks
// and the class functions the route models call.
#include "XdmGenericDestinationModel.h"

#include "XdmCode.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmRouteDestination.h"
#include "XdmRouteModel.h"
#include "XdmServerTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kGdBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kGdInvalid = static_cast<XdmCatalogEnum>(32);
constexpr XdmCatalogEnum kGdBadAttributes = static_cast<XdmCatalogEnum>(34);
constexpr XdmCatalogEnum kGdBadCode = static_cast<XdmCatalogEnum>(35);
constexpr XdmCatalogEnum kGdUnknownDestination = static_cast<XdmCatalogEnum>(421);
constexpr XdmCatalogEnum kGdRouteListsNotUpdated = static_cast<XdmCatalogEnum>(425);
constexpr XdmCatalogEnum kGdBadPlan = static_cast<XdmCatalogEnum>(431);
constexpr XdmCatalogEnum kGdBothFallbacks = static_cast<XdmCatalogEnum>(435);
constexpr XdmCatalogEnum kGdMediaServerOnly = static_cast<XdmCatalogEnum>(484);
constexpr XdmCatalogEnum kGdNoMediaServer = static_cast<XdmCatalogEnum>(485);
constexpr XdmCatalogEnum kGdBadName = static_cast<XdmCatalogEnum>(1071);
constexpr int kGdMarketNoRateAdapted = 13;
constexpr int kGdMaxNameLength = 35;

const char* kGdeyword() { return xdmCategoryName(XDM_MODEL_E164_DESTINATION); }

bool gdValidNatureOfAddress(int32_t noa)
{
    switch (noa)
    {
    case -1: case 0: case 1: case 2: case 3: case 5: case 7: case 21: case 22: case 23: case 24: return true;
    default: return false;
    }
}
} // namespace

XdmGenericDestination::XdmGenericDestination()
{
    setModelType(XDM_MODEL_E164_DESTINATION);
    m_fileTag = GENERIC_DEST_FILE;
    XdmGenericDestination::clear(false);
}

void XdmGenericDestination::clear(bool derived)
{
    m_destinationId = 0;
    m_destinationName.clear(false);
    m_newName.clear(false);
    m_carrierAccessCode.clear(false);
    m_numberPlanId = 0;
    m_numberPlanName.clear(false);
    m_numberPlanType = 0;
    m_signaling = -1;
    m_bearer = -2;
    m_destinationAttributes = 0;
    m_attributes = 0;
    m_eddMin = 0;
    m_eddMax = 0;
    m_isDefault = false;
    m_updateFlags = 0;
    m_routeCount = 0;
    m_routeDigits.clear();
    m_accessCodeRule.clear();
    m_routes.clear();
    m_results.clear();
    m_translationId = 0;
    m_translationList = XLA::XlaTblRouteList{};
    m_translationFlags = 0;
    m_previousRoute = sPreviousRouteRow{};
    if (derived)
        XdmDestination::clear(true);
}

XdmCatalogEnum XdmGenericDestination::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmGenericDestination", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

XdmCatalogEnum XdmGenericDestination::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getRouteDigitsToInsert(minimum, maximum, characters);
    m_routeDigits.set(minimum, maximum, characters);
    configuration.getGenDestAccessCode(minimum, maximum, characters);
    m_accessCodeRule.set(minimum, maximum, characters);
    return XdmDestination::setConfiguration(configuration);
}

XdmCatalogEnum XdmGenericDestination::identify(AucString& text, int32_t id, const AucString& name)
{
    return XdmDestination::identify(text, id, name, -2);
}

XdmCatalogEnum XdmGenericDestination::identify() { return identify(m_identifier, m_destinationId, m_destinationName); }

// ---- parsing ---------------------------------------------------------------------------
XdmCatalogEnum XdmGenericDestination::parseCreate(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmRouteDestination_t>();
    if (!xdmDecodeExact(*record, payload, length, 20, "XdmGenericDestination::parseCreate"))
        return kGdBadPayload;
    record->xlaConvert();
    const XdmGenericDestination_t& d = record->m_destination;
    m_destinationId = d.m_id;
    m_destinationName = d.m_name;
    m_numberPlanId = d.m_numberPlanId;
    m_numberPlanName = d.m_numberPlanName;
    m_signaling = d.m_signaling;
    m_bearer = d.m_bearer;
    m_destinationAttributes = d.m_destinationAttributes;
    m_attributes = d.m_attributes;
    m_carrierAccessCode = d.m_carrierAccessCode;
    m_eddMin = d.m_eddMin;
    m_eddMax = d.m_eddMax;
    m_context = record->m_context;
    // The count is kept for the check; never more routes are read than
    // the record holds.
    m_routeCount = record->m_count;
    const int32_t taken = record->m_count < 0 ? 0 : (record->m_count > MAX_ROUTES ? MAX_ROUTES : record->m_count);
    for (int32_t i = 0; i < taken; ++i)
        addRoute(record->m_routes[i], false);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d, name=%s, npId=%d, sig=%d, bearer=%d, routes=%d",
                     "XdmGenericDestination::parseCreate", __LINE__, m_destinationId, -m_destinationName,
                     m_numberPlanId, m_signaling, m_bearer, m_routeCount);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericDestination::parseModify(const void* payload, int32_t length)
{
    XdmModifyGenericDestination_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmGenericDestination::parseModify"))
        return kGdBadPayload;
    record.xlaConvert();
    m_destinationId = record.m_id;
    m_destinationName = record.m_name;
    m_newName = record.m_newName;
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = record.m_numberPlanName;
    m_signaling = record.m_signaling;
    m_bearer = record.m_bearer;
    m_destinationAttributes = record.m_destinationAttributes;
    m_attributes = record.m_attributes;
    m_updateFlags = record.m_updateFlags;
    m_carrierAccessCode = record.m_carrierAccessCode;
    m_eddMin = record.m_eddMin;
    m_eddMax = record.m_eddMax;
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericDestination::parseRemove(const void* payload, int32_t length)
{
    XdmGenericDestination_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmGenericDestination::parseRemove"))
        return kGdBadPayload;
    record.xlaConvert();
    m_destinationId = record.m_id;
    m_destinationName = record.m_name;
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = record.m_numberPlanName;
    m_signaling = record.m_signaling;
    m_bearer = record.m_bearer;
    m_attributes = record.m_attributes;
    m_eddMin = record.m_eddMin;
    m_eddMax = record.m_eddMax;
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericDestination::parsePropagate(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmPropagateGenericDestination_t>();
    if (!xdmDecodeExact(*record, payload, length, 26, "XdmGenericDestination::parsePropagate"))
        return kGdBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record->m_commandCategory);
    m_context = record->m_context;
    m_destinationName = record->m_text;
    m_translationFlags = record->m_flags;
    m_translationId = record->m_destId;
    m_translationList = record->list();
    XDM_TRACE_CATALOG("XdmGenericDestination::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericDestination::addRoute(const XdmGenericRoute_t& route, bool convert)
{
    std::unique_ptr<XdmGenericRoute_t> copy(new (std::nothrow) XdmGenericRoute_t());
    if (copy == nullptr)
    {
        XDM_TRACE_CATALOG("XdmGenericDestination::addRoute", XDM_LEVEL_ERROR, XDM_CAT_EXCEPTION, "route");
        return XDM_CAT_EXCEPTION;
    }
    copy->set(route);
    if (convert)
    {
        copy->m_referenceType = static_cast<int16_t>(XlaRouteObjectType(copy->m_referenceType));
        copy->m_natureOfAddress = static_cast<int16_t>(XlaNatureOfAddress(copy->m_natureOfAddress));
        copy->m_cacSignaling = static_cast<int16_t>(XlaCacSignaling(copy->m_cacSignaling));
    }
    m_routes.add(std::move(copy));
    return XDM_CAT_SUCCESS;
}

// ---- checks ------------------------------------------------------------------------------
bool XdmGenericDestination::validateRoute(int32_t index, int allowDefault)
{
    return index >= (allowDefault == XDM_ALLOW_DEFAULT ? 0 : 1) && index <= 255;
}

bool XdmGenericDestination::validateSignaling(int32_t signaling, int allowDefault)
{
    switch (signaling)
    {
    case -1: case 2: case 4: case 7: return true;
    case -3: case -2: return allowDefault == XDM_ALLOW_DEFAULT;
    default: return false;
    }
}

bool XdmGenericDestination::validateBearer(int32_t bearer, int32_t market, int allowDefault)
{
    if (bearer == 3 && market == kGdMarketNoRateAdapted)
        return false;
    // 64 kbit/s preferred is a bearer of market 14 and of the ANSI and ETSI
    // markets; the platform counts every market as one of the two
    // (AucPlatform::ansiMarket, etsiMarket), so it passes in every market.
    return bearer >= (allowDefault == XDM_ALLOW_DEFAULT ? -3 : -1) && bearer <= 4;
}

bool XdmGenericDestination::validateEndOfDialedDigits(int32_t minimum, int32_t maximum, int32_t count,
                                                      int32_t routeIndex)
{
    if (minimum < 1 || minimum > 24 || maximum < 1 || maximum > 24 || minimum > maximum)
    {
        failWith(kGdInvalid, 471, minimum, maximum, -m_identifier);
        return false;
    }
    if (count > minimum && count != 31)
    {
        failWith(kGdInvalid, 472, count, routeIndex, routeIndex);
        return false;
    }
    return true;
}

XdmCatalogEnum XdmGenericDestination::validateRouteListAttributes(int16_t attributes) const
{
    if (attributes < -1 || attributes > 31)
        return kGdBadAttributes;
    if ((attributes & 8) != 0 && (attributes & 16) != 0)
        return kGdBothFallbacks;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericDestination::validateMediaServer(XdmPlatform& platform, XdmDatabaseServer& database,
                                                          int32_t destId, int32_t referenceType,
                                                          const char* reference, AucString& reply)
{
    int32_t attributes = 0;
    if (!xdmCountBound(platform, database, "select ATTRIBUTES from E164_DEST_T where DEST_ID = ?",
                       {static_cast<int>(destId)}, attributes))
        return XDM_CAT_SUCCESS;
    const bool mediaServer = (attributes & 1) != 0;
    const bool gatewayRoute = referenceType == XdmRoute::TYPE_MEDIA_GATEWAY;
    if (mediaServer == gatewayRoute)
        return XDM_CAT_SUCCESS;
    const XdmCatalogEnum result = mediaServer ? kGdMediaServerOnly : kGdNoMediaServer;
    xdmCatalogReply(reply, static_cast<int>(result), reference);
    XDM_TRACE_CATALOG("XdmGenericDestination::validateMediaServer", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -reply);
    return result;
}

bool XdmGenericDestination::validateCacSignaling(int32_t method, int32_t planId) const
{
    if (method < 0 || method > 2)
    {
        XDM_TRACE_CATALOG("XdmGenericDestination::validateCacSignaling", XDM_LEVEL_FLOW, 462, -m_identifier);
        return false;
    }
    return method == 0 || XdmCode::getNumberPlanType(planId) > 1;
}

int32_t XdmGenericDestination::mapSignaling(int32_t signaling)
{
    switch (signaling)
    {
    case 2: return 4;
    case 4: return 8;
    case 7: return 16;
    default: return 0;
    }
}

XdmCatalogEnum XdmGenericDestination::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    identify();
    const char* id = -m_identifier;
    if ((!validateName(m_destinationName, XDM_NO_DEFAULT) && !validateId(m_destinationId, XDM_NO_DEFAULT)) ||
        m_destinationName.length() > kGdMaxNameLength)
        return failWith(kGdBadName, 1071, kGdeyword());
    if (!validateName(m_numberPlanName, XDM_NO_DEFAULT) && !validateId(m_numberPlanId, XDM_NO_DEFAULT))
    {
        AucString plan(96);
        XdmModel::identify(plan, m_numberPlanId, m_numberPlanName);
        return failWith(kGdBadPlan, 431, -plan, id);
    }
    if (!validateSignaling(m_signaling, XDM_ALLOW_DEFAULT))
        return failWith(kGdBadCode, 433, StrSignaling(static_cast<int16_t>(m_signaling)), id);
    if (!validateBearer(m_bearer, platform.getMarket(), XDM_ALLOW_DEFAULT))
        return failWith(kGdBadCode, 434, StrBearer(static_cast<int16_t>(m_bearer)), id);
    const XdmCatalogEnum attributes = validateRouteListAttributes(m_attributes);
    if (attributes == kGdBothFallbacks)
        return failWith(kGdBothFallbacks, 435, StrRouteListAttributes(m_attributes), id);
    if (attributes != XDM_CAT_SUCCESS)
        return failWith(kGdBadAttributes, 432, StrRouteListAttributes(m_attributes), id);
    if (m_routeCount > MAX_ROUTES)
        return failWith(kGdInvalid, 448, MAX_ROUTES, id);
    if ((m_signaling >= 0 || m_bearer >= 0) && m_routes.size() == 0)
        return failWith(kGdInvalid, 444, id, StrSignaling(static_cast<int16_t>(m_signaling)),
                        StrBearer(static_cast<int16_t>(m_bearer)));
    if (!validateEndOfDialedDigits(m_eddMin, m_eddMax, m_eddMin, 0))
        return kGdInvalid;
    if (m_routes.size() == 0 && !validateCode(m_carrierAccessCode, m_accessCodeRule, XDM_ALLOW_DEFAULT))
        return failWith(kGdInvalid, 446, -m_carrierAccessCode, id);
    for (XdmGenericRoute_t* r = m_routes.first(); r != nullptr; r = m_routes.next())
    {
        AucString routeName(16);
        routeName = r->m_name;
        AucString referenceName(128);
        referenceName = r->m_referenceName;
        AucString digits(32);
        digits = r->m_digitsToInsert;
        if (routeName.length() > 0 && !validateName(routeName, XDM_ALLOW_DEFAULT))
            return failWith(kGdInvalid, 442, r->m_name, id);
        if (!validateRoute(r->m_id, XDM_NO_DEFAULT))
            return failWith(kGdInvalid, 443, r->m_id, id);
        if (!XdmRoute::validateType(r->m_referenceType, XDM_NO_DEFAULT))
            return failWith(kGdInvalid, 441, StrRouteObjectType(r->m_referenceType), r->m_id, id);
        if (!validateName(referenceName, XDM_NO_DEFAULT) && r->m_referenceId < 1 && r->m_referenceNumber < 1)
            return failWith(kGdInvalid, 440, r->m_referenceName, r->m_referenceId, r->m_referenceNumber, r->m_id, id);
        if (!validateDigits(r->m_digitsToDelete, XDM_NO_DEFAULT))
            return failWith(kGdInvalid, 439, static_cast<int>(r->m_digitsToDelete), r->m_id, id);
        if (!validateCode(digits, m_routeDigits, XDM_ALLOW_DEFAULT))
            return failWith(kGdInvalid, 438, r->m_digitsToInsert, r->m_id, id);
        if (!gdValidNatureOfAddress(r->m_natureOfAddress))
            return failWith(kGdInvalid, 437, StrNatureOfAddress(r->m_natureOfAddress), r->m_id, id);
        // Each route's own CAC signalling against the plan (resolved when
        // the command names it only by name).
        int32_t planId = m_numberPlanId;
        if (planId < 1)
        {
            AucString planName(68);
            planName = m_numberPlanName;
            int32_t type = 0;
            XdmCode::populatePlan(platform, database, planId, planName, type);
        }
        if (!validateCacSignaling(r->m_cacSignaling, planId))
            return failWith(kGdInvalid, 447, static_cast<int>(r->m_cacSignaling), r->m_id, id);
        if (!validateCode(m_carrierAccessCode, m_accessCodeRule, XDM_ALLOW_DEFAULT))
            return failWith(kGdInvalid, 446, -m_carrierAccessCode, id);
        if (!validateEndOfDialedDigits(m_eddMin, m_eddMax, r->m_outDigitPulsing, r->m_id))
            return kGdInvalid;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericDestination::validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    identify();
    const char* id = -m_identifier;
    const bool newNameValid = m_newName.length() == 0 || std::strcmp(-m_newName, "_") == 0 ||
                              (validateName(m_newName, XDM_NO_DEFAULT) && m_newName.length() <= kGdMaxNameLength);
    if ((!validateName(m_destinationName, XDM_NO_DEFAULT) && !validateId(m_destinationId, XDM_NO_DEFAULT)) ||
        !newNameValid)
        return failWith(kGdInvalid, 1071, kGdeyword());
    if (!validateSignaling(m_signaling, XDM_ALLOW_DEFAULT))
        return failWith(kGdBadCode, 433, StrSignaling(static_cast<int16_t>(m_signaling)), id);
    if (!validateBearer(m_bearer, platform.getMarket(), XDM_ALLOW_DEFAULT))
        return failWith(kGdBadCode, 434, StrBearer(static_cast<int16_t>(m_bearer)), id);
    const XdmCatalogEnum attributes = validateRouteListAttributes(m_attributes);
    if (attributes == kGdBothFallbacks)
        return failWith(kGdBothFallbacks, 435, StrRouteListAttributes(m_attributes), id);
    if (attributes != XDM_CAT_SUCCESS || m_updateFlags >= 128)
        return failWith(kGdBadAttributes, 432, StrRouteListAttributes(m_attributes), id);
    if (!validateCode(m_carrierAccessCode, m_accessCodeRule, XDM_ALLOW_DEFAULT))
        return failWith(kGdBadAttributes, 446, -m_carrierAccessCode, id);
    if (m_signaling >= 0 || m_bearer >= 0)
        return XDM_CAT_SUCCESS;
    if (!validateModifyEndOfDialedDigits(platform, database))
        return failWith(kGdBadAttributes, 471, m_eddMin, m_eddMax, id);
    return XDM_CAT_SUCCESS;
}

bool XdmGenericDestination::validateModifyEndOfDialedDigits(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if ((m_updateFlags & (UPDATE_EDD_MIN | UPDATE_EDD_MAX)) != (UPDATE_EDD_MIN | UPDATE_EDD_MAX))
        return true;
    if (m_eddMin < 0 || m_eddMax < 0)
    {
        const int32_t flags = m_updateFlags;
        AucString condition(96);
        if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
            return false;
        m_updateFlags = flags;
    }
    if (m_eddMin < 1 || m_eddMin > 24 || m_eddMax < 1 || m_eddMax > 24 || m_eddMin > m_eddMax)
        return false;
    if (m_destinationId < 1 &&
        populate(platform, database, m_destinationId, m_destinationName, nullptr) != XDM_CAT_SUCCESS)
        return false;
    int32_t all = 0;
    int32_t fitting = 0;
    if (!xdmCountBound(platform, database,
                       "select count(*) from E164_ROUTE_T where DEST_ID = ? and BEARER = -1 and SIGNALING = -1",
                       {static_cast<int>(m_destinationId)}, all) ||
        !xdmCountBound(platform, database,
                       "select count(*) from E164_ROUTE_T where DEST_ID = ? and BEARER = -1 and SIGNALING = -1"
                       " and (OUTGOING_DIGIT_PULSING <= ? or OUTGOING_DIGIT_PULSING in (-1, 0, 31))",
                       {static_cast<int>(m_destinationId), static_cast<int>(m_eddMin)}, fitting))
        return false;
    return all == fitting;
}

XdmCatalogEnum XdmGenericDestination::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!validateName(m_destinationName, XDM_NO_DEFAULT) && !validateId(m_destinationId, XDM_NO_DEFAULT))
        return failWith(kGdInvalid, 1071, kGdeyword());
    return XDM_CAT_SUCCESS;
}

// ---- look-ups ------------------------------------------------------------------------------
XdmCatalogEnum XdmGenericDestination::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                               AucString& name, AucString* condition)
{
    return XdmModel::populate(platform, database, id, name, XDM_MODEL_E164_DESTINATION, condition);
}

XdmCatalogEnum XdmGenericDestination::getNumberPlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                                    const AucString& name, int32_t& planId)
{
    if (id >= 1)
        return xdmCountBound(platform, database, "select NUMBER_PLAN_ID from E164_DEST_T where DEST_ID = ?",
                             {static_cast<int>(id)}, planId)
                   ? XDM_CAT_SUCCESS
                   : XDM_CAT_NOT_FOUND;
    if (name.length() > 0)
        return xdmCountBound(platform, database, "select NUMBER_PLAN_ID from E164_DEST_T where DEST_NAME = ?",
                             {std::string(-name)}, planId)
                   ? XDM_CAT_SUCCESS
                   : XDM_CAT_NOT_FOUND;
    return kGdUnknownDestination;
}

bool XdmGenericDestination::isMediaServer(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                          const AucString& name)
{
    int32_t attributes = 0;
    if (id >= 1)
        return xdmCountBound(platform, database, "select ATTRIBUTES from E164_DEST_T where DEST_ID = ?",
                             {static_cast<int>(id)}, attributes) &&
               (attributes & 1) != 0;
    if (name.length() > 0)
        return xdmCountBound(platform, database, "select ATTRIBUTES from E164_DEST_T where DEST_NAME = ?",
                             {std::string(-name)}, attributes) &&
               (attributes & 1) != 0;
    return false;
}

XdmCatalogEnum XdmGenericDestination::countRouteLists(XdmPlatform& platform, XdmDatabaseServer& database,
                                                      int32_t& routes, int32_t& lists)
{
    routes = 0;
    lists = 0;
    if (m_destinationId == 0)
    {
        if (m_destinationName.length() == 0 ||
            populate(platform, database, m_destinationId, m_destinationName, nullptr) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmGenericDestination::countRouteLists", XDM_LEVEL_WARNING, 1027, kGdeyword(),
                              -m_identifier);
            return kGdUnknownDestination;
        }
    }
    char condition[32];
    std::snprintf(condition, sizeof condition, "DEST_ID = %d", static_cast<int>(m_destinationId));
    XDM_TRACE_CATALOG("XdmGenericDestination::countRouteLists", XDM_LEVEL_FLOW, 70, condition);
    if (!xdmCountBound(platform, database, "select count(*) from E164_ROUTE_T where DEST_ID = ?",
                       {static_cast<int>(m_destinationId)}, routes))
        XDM_TRACE_CATALOG("XdmGenericDestination::countRouteLists", XDM_LEVEL_WARNING, 45, "E164_ROUTE_T");
    if (routes > 0 &&
        !xdmCountBound(platform, database,
                       "select count(*) from (select 1 from E164_ROUTE_T where DEST_ID = ?"
                       " group by DEST_ID, SIGNALING, BEARER)",
                       {static_cast<int>(m_destinationId)}, lists))
        XDM_TRACE_CATALOG("XdmGenericDestination::countRouteLists", XDM_LEVEL_WARNING, 45, "E164_ROUTE_T");
    XDM_TRACE_CATALOG("XdmGenericDestination::countRouteLists", XDM_LEVEL_FLOW, 428, -m_identifier, routes, lists);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericDestination::updateRouteLists(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (m_destinationId == 0 &&
        (m_destinationName.length() == 0 ||
         populate(platform, database, m_destinationId, m_destinationName, nullptr) != XDM_CAT_SUCCESS))
        return kGdUnknownDestination;
    int32_t stored = 0;
    int32_t routes = 0;
    int32_t lists = 0;
    bool failed = !xdmCountBound(platform, database, "select ROUTE_LISTS from E164_DEST_T where DEST_ID = ?",
                                 {static_cast<int>(m_destinationId)}, stored) ||
                  countRouteLists(platform, database, routes, lists) != XDM_CAT_SUCCESS;
    if (!failed && lists != stored)
        failed = database.executeBound(platform, "update E164_DEST_T set ROUTE_LISTS = ? where DEST_ID = ?", "%d%d",
                                       {static_cast<int>(lists), static_cast<int>(m_destinationId)}) != 1;
    if (failed)
    {
        XDM_TRACE_CATALOG("XdmGenericDestination::updateRouteLists", XDM_LEVEL_WARNING, 429, -m_identifier);
        return kGdRouteListsNotUpdated;
    }
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
