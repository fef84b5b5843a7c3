// The generic route model: parsing, the checks of a create, the routing
// object check, create and remove of routes.
#include "XdmGenericRouteModel.h"

#include "XdmCode.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmGenericDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmRouteDestination.h"
#include "XdmServerTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kGrBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kGrInvalid = static_cast<XdmCatalogEnum>(32);
constexpr XdmCatalogEnum kGrBadAttributes = static_cast<XdmCatalogEnum>(34);
constexpr XdmCatalogEnum kGrBadCode = static_cast<XdmCatalogEnum>(35);
constexpr XdmCatalogEnum kGrNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kGrTranslationFailed = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum kGrUnknownDestination = static_cast<XdmCatalogEnum>(421);
constexpr XdmCatalogEnum kGrRouteListsNotUpdated = static_cast<XdmCatalogEnum>(425);
constexpr XdmCatalogEnum kGrDuplicate = static_cast<XdmCatalogEnum>(474);
constexpr XdmCatalogEnum kGrListNotStored = static_cast<XdmCatalogEnum>(476);
constexpr XdmCatalogEnum kGrUnknownLocalToll = static_cast<XdmCatalogEnum>(1259);
constexpr const char* kGrRouteInsert =
    "insert into E164_ROUTE_T(UNIQUE_ID, ROUTE_ID, ROUTE_NAME, DEST_ID, BEARER, ATTRIBUTES, REFERENCE_ID,"
    " REFERENCE_TYPE, DIGITS_TO_DELETE, DIGITS_TO_INSERT, NOA, REFERENCE_UNIQUE_ID, SIGNALING, CAC_SIGNALING,"
    " OUTGOING_DIGIT_PULSING, LTID, PREFIXED, SUBS_PREFIX, NAT_PREFIX, INT_PREFIX, LOCAL_NUMBERS_ONLY)"
    " values(E164_ROUTE_T_ROUTE_ID_SEQ.NEXTVAL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kGrRouteInsertFormat = "%d%s%d%d%d%d%d%d%s%d%d%d%d%d%d%d%s%s%s%d";
constexpr const char* kGrListKey = "DEST_ID = ? and SIGNALING = ? and BEARER = ?";
constexpr int kGrSubscriberAccountAuth = 1;

const char* kGreyword() { return xdmCategoryName(XDM_MODEL_E164_ROUTE); }

void grCopyText(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text != nullptr)
        std::memcpy(field, text, ::strnlen(text, size - 1));
}

std::string grListStatement(const char* head, const char* tail = "")
{
    return std::string(head) + " from E164_ROUTE_T where " + kGrListKey + tail;
}
} // namespace

XdmGenericRoute::XdmGenericRoute()
{
    setModelType(XDM_MODEL_E164_ROUTE);
    m_fileName = "RouteFile";
    XdmGenericRoute::clear(false);
}

void XdmGenericRoute::clear(bool derived)
{
    m_uniqueId = 0;
    m_route.clear();
    m_route.m_referenceType = -2;
    m_newIndex = 0;
    m_selection.clear();
    m_selectionValues.clear();
    m_selectionFormat.clear();
    m_destinationId = 0;
    m_destinationName.clear(false);
    m_signaling = -1;
    m_bearer = -2;
    m_attributes = 0;
    m_wholeList = false;
    m_routeCount = 0;
    m_routeDigits.clear();
    m_routes.clear();
    m_results.clear();
    m_numberPlanId = 0;
    m_numberPlanName.clear(false);
    m_countLists = false;
    m_countByDestination = false;
    for (bool& allowed : m_typeFilter)
        allowed = false;
    m_translationId = 0;
    m_translationSignaling = 0;
    m_translationBearer = -2;
    m_priorIndex = 0;
    m_translationRoute = XLA::XlaTblRoute{};
    m_translationList = XLA::XlaTblRouteList{};
    m_translationFlags = 0;
    if (derived)
        XdmRoute::clear(true);
}

XdmCatalogEnum XdmGenericRoute::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmGenericRoute", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

XdmCatalogEnum XdmGenericRoute::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getRouteDigitsToInsert(minimum, maximum, characters);
    m_routeDigits.set(minimum, maximum, characters);
    return XdmRoute::setConfiguration(configuration);
}

XdmCatalogEnum XdmGenericRoute::identify()
{
    AucString name(20);
    name = m_route.m_name;
    AucString referenceName(128);
    referenceName = m_route.m_referenceName;
    const int32_t uniqueId = m_route.m_uniqueId >= 1 ? m_route.m_uniqueId : m_uniqueId;
    return identify(m_identifier, uniqueId, name, m_route.m_referenceId, m_route.m_referenceNumber, referenceName,
                    m_route.m_referenceType, m_destinationId, m_destinationName, m_signaling, m_bearer, m_route.m_id);
}

XdmCatalogEnum XdmGenericRoute::identify(AucString& text, int32_t uniqueId, const AucString& name,
                                         int32_t referenceId, int32_t referenceNumber, const AucString& referenceName,
                                         int32_t referenceType, int32_t destinationId,
                                         const AucString& destinationName, int32_t signaling, int32_t bearer,
                                         int32_t routeIndex)
{
    std::string out;
    AucString piece(192);
    const auto join = [&out, &piece](XdmCatalogEnum found) {
        const char* p = -piece;
        if (found != XDM_CAT_SUCCESS || p[0] == '\0' || std::strcmp(p, "NoObject") == 0)
            return;
        if (!out.empty())
            out += ':';
        out += p;
    };
    join(XdmModel::identify(piece, uniqueId, name));
    join(XdmRoute::identify(piece, referenceId, referenceNumber, referenceName, referenceType));
    join(XdmModel::identify(piece, destinationId, destinationName));
    if (signaling >= -1)
    {
        out += '[';
        out += StrSignaling(static_cast<int16_t>(signaling));
        if (bearer >= -1)
        {
            out += ',';
            out += StrBearer(static_cast<int16_t>(bearer));
        }
        out += ']';
    }
    else if (bearer >= -1)
        out += std::string("[") + StrBearer(static_cast<int16_t>(bearer)) + "]";
    if (routeIndex > 0)
        out += "[" + std::to_string(routeIndex) + "]";
    if (out.empty())
    {
        text = "NoObject";
        return XDM_CAT_NOT_FOUND;
    }
    text = out.c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericRoute::identify(AucString& text, int32_t destinationId, const AucString& destinationName,
                                         int32_t signaling, int32_t bearer, int32_t routeIndex)
{
    const AucString empty(4);
    return identify(text, 0, empty, 0, 0, empty, -2, destinationId, destinationName, signaling, bearer, routeIndex);
}

XdmCatalogEnum XdmGenericRoute::valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    validateFilter();
    return XdmRoute::valid(platform, database, flag);
}

void XdmGenericRoute::validateFilter()
{
    for (bool& allowed : m_typeFilter)
        allowed = false;
    for (const int type : {0, 1, 2, static_cast<int>(TYPE_SIP_ENDPOINT), static_cast<int>(TYPE_MEDIA_GATEWAY)})
        m_typeFilter[type] = true;
}

void XdmGenericRoute::listIdentity(AucString& text) const
{
    AucString destination(96);
    XdmGenericDestination::identify(destination, m_destinationId, m_destinationName);
    char out[192];
    std::snprintf(out, sizeof(out), "(%s,%s,%s)", -destination, StrSignaling(static_cast<int16_t>(m_signaling)),
                  StrBearer(static_cast<int16_t>(m_bearer)));
    text = out;
}

XLA::XlaTblRoute XdmGenericRoute::translationRoute(const XdmGenericRoute_t& r)
{
    XLA::XlaTblRoute t;
    t.m_routeIndex = r.m_id;
    t.m_referenceNumber = r.m_referenceNumber;
    t.m_referenceType = r.m_referenceType;
    t.m_deleteDigits = r.m_digitsToDelete;
    grCopyText(t.m_insertDigits, sizeof t.m_insertDigits, r.m_digitsToInsert);
    t.m_noa = r.m_natureOfAddress;
    t.m_cacSignaling = r.m_cacSignaling;
    t.m_outDigitPulsing = r.m_outDigitPulsing;
    t.m_localTollId = r.m_localTollId;
    t.m_localNumbersOnly = r.m_localNumbersOnly != 0;
    t.m_prefixed = r.m_prefixed != 0;
    grCopyText(t.m_subscriberPrefix, sizeof t.m_subscriberPrefix, r.m_subscriberPrefix);
    grCopyText(t.m_nationalPrefix, sizeof t.m_nationalPrefix, r.m_nationalPrefix);
    grCopyText(t.m_internationalPrefix, sizeof t.m_internationalPrefix, r.m_internationalPrefix);
    return t;
}

// ---- parsing -------------------------------------------------------------------------------
XdmCatalogEnum XdmGenericRoute::parseCreate(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmRouteDestination_t>();
    if (!xdmDecodeExact(*record, payload, length, 20, "XdmGenericRoute::parseCreate"))
        return kGrBadPayload;
    record->xlaConvert();
    m_uniqueId = 0;
    m_destinationId = record->m_destination.m_id;
    m_destinationName = record->m_destination.m_name;
    m_signaling = record->m_destination.m_signaling;
    m_bearer = record->m_destination.m_bearer;
    m_attributes = record->m_destination.m_attributes;
    m_context = record->m_context;
    m_wholeList = record->m_count < 1;
    // The count is bounded before any route is read: above 64 is refused by
    // the check, and no read goes past the record's 64 entries.
    m_routeCount = record->m_count;
    const int32_t taken = record->m_count < 0 ? 0 : (record->m_count > MAX_ROUTES ? MAX_ROUTES : record->m_count);
    for (int32_t i = 0; i < taken; ++i)
    {
        auto route = std::make_unique<XdmGenericRoute_t>();
        route->set(record->m_routes[i]);
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                         "%s:%d> route %d: name=%s,ref(id=%d,num=%d,name=%s,type=%d),del=%d,ins=%s,noa=%d,cac=%d,"
                         "odp=%d,ltId=%d",
                         "XdmGenericRoute::parseCreate", __LINE__, route->m_id, route->m_name, route->m_referenceId,
                         route->m_referenceNumber, route->m_referenceName, route->m_referenceType,
                         static_cast<int>(route->m_digitsToDelete), route->m_digitsToInsert, route->m_natureOfAddress,
                         route->m_cacSignaling, route->m_outDigitPulsing, route->m_localTollId);
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                         "%s:%d> ltName=%s,prefixed=%d,subsPrefix=%s,natPrefix=%s,intlPrefix=%s,locNumOnly=%d",
                         "XdmGenericRoute::parseCreate", __LINE__, route->m_localTollName,
                         static_cast<int>(route->m_prefixed), route->m_subscriberPrefix, route->m_nationalPrefix,
                         route->m_internationalPrefix, static_cast<int>(route->m_localNumbersOnly));
        m_routes.add(std::move(route));
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> dest(id=%d,name=%s),sig=%d,bearer=%d,attrs=%d,routes=%d,ctx=%d",
                     "XdmGenericRoute::parseCreate", __LINE__, m_destinationId, -m_destinationName, m_signaling,
                     m_bearer, static_cast<int>(m_attributes), static_cast<int>(m_routeCount), m_context);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericRoute::parsePropagate(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmPropagateGenericRoute_t>();
    if (!xdmDecodeExact(*record, payload, length, 26, "XdmGenericRoute::parsePropagate"))
        return kGrBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record->m_commandCategory);
    m_context = record->m_context;
    m_wholeList = record->m_wholeList;
    m_translationId = record->m_listKey;
    m_translationSignaling = record->m_signalling;
    m_translationBearer = record->m_bearer;
    m_priorIndex = record->m_number;
    m_translationRoute = record->route();
    m_translationList = record->list();
    m_translationFlags = record->m_flags;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                     "%s:%d> subCmd=%d,whole=%d,dest=%u,sig=%d,bearer=%d,prior=%u,route %d,routes=%d,flags=%d,ctx=%d",
                     "XdmGenericRoute::parsePropagate", __LINE__, static_cast<int>(m_subCommand), m_wholeList ? 1 : 0,
                     static_cast<unsigned>(m_translationId), static_cast<int>(m_translationSignaling),
                     static_cast<int>(m_translationBearer), static_cast<unsigned>(m_priorIndex),
                     static_cast<int>(m_translationRoute.m_routeIndex),
                     static_cast<int>(m_translationList.m_count), static_cast<int>(m_translationFlags),
                     m_context);
    XDM_TRACE_CATALOG("XdmGenericRoute::parsePropagate", XDM_LEVEL_DETAIL, 19);
    return XDM_CAT_SUCCESS;
}

// ---- checks ----------------------------------------------------------------------------------
bool XdmGenericRoute::validateNatureOfAddress(int32_t noa, int32_t referenceType, int16_t digitsToDelete,
                                              const char* digitsToInsert, bool modify)
{
    const bool changesDigits = digitsToDelete > 0 || (digitsToInsert != nullptr && digitsToInsert[0] != '\0');
    if (referenceType == TYPE_OPERATOR_ENUM && changesDigits && noa != 3 && noa != -1)
        return false;
    switch (noa)
    {
    case -1: case 0: case 1: case 2: case 3: case 5: case 21: case 22: case 23: case 24: return true;
    default: return modify && noa < -1;
    }
}

bool XdmGenericRoute::validateOutDigitPulsing(XdmPlatform& platform, XdmDatabaseServer& database, int32_t value)
{
    if (value == 0 || value == -1 || value == 31)
        return true;
    int32_t id = m_destinationId;
    AucString name(68);
    name = m_destinationName;
    int32_t count = 0;
    if (XdmGenericDestination::populate(platform, database, id, name, nullptr) == XDM_CAT_SUCCESS)
        return xdmCountBound(platform, database,
                             "select count(*) from E164_DEST_T where DEST_ID = ? and MIN_DEST_DIGITS >= ?",
                             {static_cast<int>(id), static_cast<int>(value)}, count) &&
               count > 0;
    return xdmCountBound(platform, database, "select count(*) from E164_DEST_T where MIN_DEST_DIGITS >= ?",
                         {static_cast<int>(value)}, count) &&
           count > 0;
}

bool XdmGenericRoute::validateCacSignaling(XdmPlatform& platform, XdmDatabaseServer& database, int32_t value)
{
    if (value < 0 || value > 2)
        return false;
    int32_t planId = 0;
    if (XdmGenericDestination::getNumberPlan(platform, database, m_destinationId, m_destinationName, planId) !=
        XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmGenericRoute::validateCacSignaling", XDM_LEVEL_FLOW, 462, -m_identifier);
        return false;
    }
    return value == 0 || XdmCode::getNumberPlanType(planId) > 1;
}

XdmCatalogEnum XdmGenericRoute::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    const char* id = -m_identifier;
    if (!validateName(m_destinationName, XDM_NO_DEFAULT) && !validateId(m_destinationId, XDM_NO_DEFAULT))
        return failWith(kGrInvalid, 1071, xdmCategoryName(XDM_MODEL_E164_DESTINATION));
    if (!XdmGenericDestination::validateSignaling(m_signaling, XDM_NO_DEFAULT))
        return failWith(kGrBadCode, 433, StrSignaling(static_cast<int16_t>(m_signaling)), id);
    if (!XdmGenericDestination::validateBearer(m_bearer, platform.getMarket(), XDM_NO_DEFAULT))
        return failWith(kGrBadCode, 434, StrBearer(static_cast<int16_t>(m_bearer)), id);
    const bool modifying = m_commandType == XDM_COMMAND_MODIFY;
    if (modifying)
    {
        // The single route of a modify is checked as a route of a create.
        auto copy = std::make_unique<XdmGenericRoute_t>();
        copy->set(m_route);
        m_routes.clear();
        m_routes.add(std::move(copy));
    }
    else if (static_cast<uint16_t>(m_attributes) > 31)
        return failWith(kGrBadAttributes, 432, StrRouteListAttributes(m_attributes), id);
    if (m_routeCount > MAX_ROUTES || m_routes.size() > MAX_ROUTES)
        return failWith(kGrInvalid, 448, MAX_ROUTES, id);
    for (XdmGenericRoute_t* r = m_routes.first(); r != nullptr; r = m_routes.next())
    {
        AucString routeName(16);
        routeName = r->m_name;
        AucString referenceName(128);
        referenceName = r->m_referenceName;
        AucString digits(32);
        digits = r->m_digitsToInsert;
        XdmCatalogEnum failed = XDM_CAT_SUCCESS;
        if (!validateName(routeName, XDM_ALLOW_DEFAULT))
            failed = failWith(kGrInvalid, 442, r->m_name, id);
        else if (!XdmGenericDestination::validateRoute(r->m_id, XDM_NO_DEFAULT))
            failed = failWith(kGrInvalid, 443, r->m_id, id);
        else if (!validateType(r->m_referenceType, XDM_NO_DEFAULT))
            failed = failWith(kGrInvalid, 441, StrRouteObjectType(r->m_referenceType), r->m_id, id);
        else if (!validateName(referenceName, XDM_NO_DEFAULT) && r->m_referenceId < 1 && r->m_referenceNumber < 1)
            failed = failWith(kGrInvalid, 440, r->m_referenceName, r->m_referenceId, r->m_referenceNumber, r->m_id, id);
        else if (!validateDigits(r->m_digitsToDelete, XDM_NO_DEFAULT))
            failed = failWith(kGrInvalid, 439, static_cast<int>(r->m_digitsToDelete), r->m_id, id);
        else if (!validateCode(digits, m_routeDigits, XDM_ALLOW_DEFAULT))
            failed = failWith(kGrInvalid, 438, r->m_digitsToInsert, r->m_id, id);
        else if (!validateNatureOfAddress(r->m_natureOfAddress, r->m_referenceType, r->m_digitsToDelete,
                                          r->m_digitsToInsert, modifying))
            failed = failWith(kGrInvalid, 437, StrNatureOfAddress(r->m_natureOfAddress), r->m_id, id);
        else if (!validateCacSignaling(platform, database, r->m_cacSignaling))
            failed = failWith(kGrInvalid, 447, static_cast<int>(r->m_cacSignaling), r->m_id, id);
        else if (m_signaling < 0 && m_bearer < 0 && !validateOutDigitPulsing(platform, database, r->m_outDigitPulsing))
            failed = failWith(kGrInvalid, 472, r->m_outDigitPulsing, r->m_id);
        // The local toll decides the digit fields whatever the checks said.
        if (r->m_localTollId < 1 && r->m_localTollName[0] == '\0')
        {
            r->m_subscriberPrefix[0] = r->m_nationalPrefix[0] = r->m_internationalPrefix[0] = '\0';
            r->m_prefixed = 0;
            r->m_localNumbersOnly = 0;
        }
        else
        {
            r->m_digitsToDelete = 0;
            r->m_digitsToInsert[0] = '\0';
            if (r->m_prefixed == 0)
                r->m_subscriberPrefix[0] = r->m_nationalPrefix[0] = r->m_internationalPrefix[0] = '\0';
            r->m_natureOfAddress = r->m_prefixed == 0 ? -1 : 0;
        }
        if (failed != XDM_CAT_SUCCESS)
            return failed;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmGenericRoute::validateReference(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  int32_t destId, XdmGenericRoute_t& route, AucString& reply)
{
    const char* fn = "XdmGenericRoute::validateReference";
    AucString name(128);
    name = route.m_referenceName;
    AucString text(160);
    XdmRoute::identify(text, route.m_referenceId, route.m_referenceNumber, name, route.m_referenceType);
    if (XdmRoute::populate(platform, database, route.m_referenceId, route.m_referenceNumber, name,
                           route.m_referenceType, XDM_MODEL_E164_ROUTE, nullptr) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(reply, 1027, kGreyword(), -text);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -reply);
        return XDM_CAT_NOT_FOUND;
    }
    grCopyText(route.m_referenceName, sizeof route.m_referenceName, -name);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1023, kGreyword(), -text);
    if (route.m_referenceType == TYPE_SIP_ENDPOINT)
    {
        int32_t auth = 0;
        if (xdmCountBound(platform, database, "select ACCOUNT_AUTH from ENDPOINT_T where EP_ID = ?",
                          {static_cast<int>(route.m_referenceId)}, auth) &&
            auth == kGrSubscriberAccountAuth)
        {
            char out[256];
            std::snprintf(out, sizeof(out), "%s is a subscriber and cannot be associated to a %s", -text, kGreyword());
            reply = out;
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, out);
            return kGrInvalid;
        }
    }
    return XdmGenericDestination::validateMediaServer(platform, database, destId, route.m_referenceType, -text, reply);
}

// ---- commands --------------------------------------------------------------------------------
XdmCatalogEnum XdmGenericRoute::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server)
{
    if (XdmGenericDestination::populate(platform, database, m_destinationId, m_destinationName, nullptr) !=
        XDM_CAT_SUCCESS)
    {
        AucString destination(96);
        XdmGenericDestination::identify(destination, m_destinationId, m_destinationName);
        return failWith(kGrUnknownDestination, 1027, xdmCategoryName(XDM_MODEL_E164_DESTINATION), -destination);
    }
    AucString list(192);
    listIdentity(list);
    const char* sig = StrSignaling(static_cast<int16_t>(m_signaling));
    const char* bearer = StrBearer(static_cast<int16_t>(m_bearer));
    const DBBindList key = {static_cast<int>(m_destinationId), static_cast<int>(m_signaling),
                            static_cast<int>(m_bearer)};
    int32_t stored = 0;
    if (!xdmCountBound(platform, database, grListStatement("select count(*)").c_str(), key, stored))
        return failWith(kGrListNotStored, 465, -list, sig, bearer);
    AucString destinationText(96);
    XdmGenericDestination::identify(destinationText, m_destinationId, m_destinationName);
    XDM_TRACE_CATALOG("XdmGenericRoute::create", XDM_LEVEL_FLOW, 449, static_cast<int>(stored), -destinationText, sig,
                      bearer);
    m_wholeList = stored < 1;
    const int32_t n = m_routes.size();
    if (stored + n > MAX_ROUTES)
        return failWith(kGrListNotStored, 448, MAX_ROUTES, -list);
    if (n > 0 && stored > 0)
    {
        // A list keeps the attributes of its first create.
        int32_t attributes = 0;
        if (xdmCountBound(platform, database, grListStatement("select ATTRIBUTES", " limit 1").c_str(), key,
                          attributes) &&
            attributes != m_attributes)
        {
            XDM_TRACE_CATALOG("XdmGenericRoute::create", XDM_LEVEL_WARNING, 521, static_cast<int>(m_attributes),
                              attributes, -list);
            m_attributes = static_cast<int16_t>(attributes);
        }
    }
    int32_t created = 0;
    for (XdmGenericRoute_t* r = m_routes.first(); r != nullptr; r = m_routes.next())
    {
        const XdmCatalogEnum reference = validateReference(platform, database, m_destinationId, *r, m_reply);
        if (reference != XDM_CAT_SUCCESS)
            return reference;
        int32_t count = 0;
        if (r->m_name[0] != '\0' &&
            (!xdmCountBound(platform, database, "select count(*) from E164_ROUTE_T where ROUTE_NAME = ?",
                            {std::string(r->m_name)}, count) ||
             count > 0))
            return failWith(kGrDuplicate, 450, r->m_name);
        DBBindList indexKey = key;
        indexKey.push_back(static_cast<int>(r->m_id));
        if (!xdmCountBound(platform, database, grListStatement("select count(*)", " and ROUTE_ID = ?").c_str(),
                           indexKey, count) ||
            count > 0)
            return failWith(kGrDuplicate, 451, -list, sig, bearer, r->m_id);
        DBBindList objectKey = key;
        objectKey.push_back(static_cast<int>(r->m_referenceId));
        objectKey.push_back(static_cast<int>(r->m_referenceType));
        if (!xdmCountBound(platform, database,
                           grListStatement("select count(*)", " and REFERENCE_UNIQUE_ID = ? and REFERENCE_TYPE = ?")
                               .c_str(),
                           objectKey, count) ||
            count > 0)
            return failWith(kGrDuplicate, 452, -list, sig, bearer, "");
        if (r->m_localTollId < 1 && r->m_localTollName[0] == '\0')
        {
            r->m_localTollId = -1;
            r->m_localTollName[0] = '\0';
        }
        else
        {
            AucString toll(31);
            toll = r->m_localTollName;
            int32_t tollId = r->m_localTollId;
            if (XdmModel::populate(platform, database, tollId, toll, XDM_MODEL_LOCAL_TOLL, nullptr) != XDM_CAT_SUCCESS)
                return failWith(kGrUnknownLocalToll, 1259);
            r->m_localTollId = tollId;
        }
        const int32_t rows = database.executeBound(
            platform, kGrRouteInsert, kGrRouteInsertFormat,
            {static_cast<int>(r->m_id), std::string(r->m_name), static_cast<int>(m_destinationId),
             static_cast<int>(m_bearer), static_cast<int>(m_attributes), static_cast<int>(r->m_referenceNumber),
             static_cast<int>(r->m_referenceType), static_cast<int>(r->m_digitsToDelete),
             std::string(r->m_digitsToInsert), static_cast<int>(r->m_natureOfAddress),
             static_cast<int>(r->m_referenceId), static_cast<int>(m_signaling), static_cast<int>(r->m_cacSignaling),
             static_cast<int>(r->m_outDigitPulsing), static_cast<int>(r->m_localTollId),
             static_cast<int>(r->m_prefixed), std::string(r->m_subscriberPrefix), std::string(r->m_nationalPrefix),
             std::string(r->m_internationalPrefix), static_cast<int>(r->m_localNumbersOnly)});
        if (rows != 1)
        {
            if (database.availableId(platform, XDM_MODEL_E164_ROUTE) != XDM_CAT_SUCCESS)
                return failWith(kGrNoIdLeft, 46);
            return failWith(kGrListNotStored, 454, -list, sig, bearer, r->m_id);
        }
        XDM_TRACE_CATALOG("XdmGenericRoute::create", XDM_LEVEL_FLOW, 453, r->m_id, -list);
        ++created;
    }
    if (created != n)
        return failWith(kGrListNotStored, 517, n, -list);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kGrTranslationFailed, 518, created, -list);
    platform.addCreated(XDM_MODEL_E164_ROUTE, created);
    XdmGenericDestination destination;
    destination.setDestination(m_destinationId, -m_destinationName);
    destination.identify();
    if (destination.updateRouteLists(platform, database) != XDM_CAT_SUCCESS)
        return failWith(kGrRouteListsNotUpdated, 429, -list);
    xdmCatalogReply(m_reply, 516, created, -list);
    XDM_TRACE_CATALOG("XdmGenericRoute::create", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return XDM_CAT_SUCCESS;
}

} // namespace XDM
