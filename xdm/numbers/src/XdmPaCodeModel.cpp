// The prefix access code model: parsing, identification and the rules a
// prefix access code obeys.
#include "XdmPaCodeModel.h"

#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmIpDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmServerTrace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace XDM
{
namespace
{
// Prefix types (translation values).
constexpr int32_t kPaTypeNp = 7;
constexpr int32_t kPaTypeFgpd = 8;
constexpr int32_t kPaTypeVsc = 9;
constexpr int32_t kPaTypeSc = 10;
constexpr int32_t kPaTypeCac = 11;
constexpr int32_t kPaTypeCacHome = 12;
constexpr int32_t kPaTypeInvalidCode = 17;
constexpr int32_t kPaTypeExt = 18;
constexpr int32_t kPaTypeOffNet = 19;
constexpr int32_t kPaTypeFacility = 21;
constexpr int32_t kPaTypeAttendant = 22;
constexpr int32_t kPaTypeHomeNrn = 24;
constexpr int32_t kPaTypeSatAvoid = 25;
constexpr int32_t kPaTypeData = 26;
constexpr int32_t kPaTypeHotlineVoice = 27;
constexpr int32_t kPaTypeHotlineData = 28;

// Natures of address (translation values).
constexpr int32_t kPaNoaUnknown = 0;
constexpr int32_t kPaNoaLrn = 4;
constexpr int32_t kPaNoaNw = 5;
constexpr int32_t kPaNoaPrefixBased = 6;
constexpr int32_t kPaNoaNoDn = 7;
constexpr int32_t kPaNoaTest = 8;
constexpr int32_t kPaNoaSubscriber = 1;
constexpr int32_t kPaNoaExt = 24;
constexpr int32_t kPaNoaPrefixNoTns = 25;

// Destination types (translation values).
constexpr int32_t kPaDestUnassigned = -1;
constexpr int32_t kPaDestGeneric = 3;
constexpr int32_t kPaDestService = 5;
constexpr int32_t kPaDestInvalidCode = 16;
constexpr int32_t kPaDestE164 = 18;
constexpr int32_t kPaDestBgPlan = 28;
constexpr int32_t kPaDestLocalToll = 32;

constexpr int kPaAllow = XdmModel::XDM_ALLOW_DEFAULT;
constexpr int kPaRequire = XdmModel::XDM_NO_DEFAULT;
// The suffix a fixed-length code may not end with.
constexpr const char* kPaSuffix = "#";

const char* paNoaText(int32_t noa) { return StrNatureOfAddress(static_cast<int16_t>(noa)); }
const char* paTypeText(int32_t type) { return StrDestinationType(static_cast<int16_t>(type)); }
std::string paNumber(int32_t value) { return std::to_string(value); }
} // namespace

XdmPaCode::XdmPaCode()
{
    setModelType(XDM_MODEL_E164_PREFIX);
    XdmPaCode::clear(false);
}

void XdmPaCode::clear(bool all)
{
    m_digits.clear(false);
    m_destinationId = 0;
    m_destinationName.clear(false);
    m_destinationType = -2;
    m_prefixType = -1;
    m_digitPosition = -1;
    m_natureOfAddress = -1;
    m_dnMinimum = m_dnMaximum = -1;
    m_digitsToInsert.clear(false);
    m_trailingDigitPosition = 30;
    m_idLength = 0;
    // The rules come back with the next configuration.
    m_digitRule.clear();
    m_insertRule.clear();
    m_filter.fill(false);
    m_results.clear();
    m_rowFlags = 0;
    if (all)
        XdmCode::clear(true);
}

XdmCatalogEnum XdmPaCode::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getPrefixDigits(minimum, maximum, characters);
    m_digitRule.set(minimum, maximum, characters);
    configuration.getRouteDigitsToInsert(minimum, maximum, characters);
    m_insertRule.set(minimum, maximum, characters);
    return XdmModel::setConfiguration(configuration);
}

XdmCatalogEnum XdmPaCode::refuse(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmPaCode", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

XdmCatalogEnum XdmPaCode::identify(AucString& text, int32_t id, const AucString& digits, int32_t planId,
                                   const AucString& planName, int16_t dnMinimum, int16_t dnMaximum)
{
    if (XdmModel::identify(text, id, digits) != XDM_CAT_SUCCESS)
    {
        text = "NoObject";
        return XDM_CAT_NOT_FOUND;
    }
    std::string out = -text;
    if (dnMinimum >= 1 || dnMaximum > 0)
        out += "<" + paNumber(dnMinimum) + "," + paNumber(dnMaximum) + ">";
    if (planId >= 1 || planName.length() > 0)
    {
        AucString plan(0);
        XdmModel::identify(plan, planId, planName);
        out += std::string("[") + -plan + "]";
    }
    text = out.c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::identify()
{
    return identify(m_identifier, m_id, m_digits, m_numberPlanId, m_numberPlanName, m_dnMinimum, m_dnMaximum);
}

bool XdmPaCode::validateFilter()
{
    m_filter.fill(false);
    for (int32_t type : {kPaDestGeneric, kPaDestService, 15, kPaDestInvalidCode, kPaDestBgPlan})
        m_filter[static_cast<std::size_t>(type)] = true;
    return true;
}

XdmCatalogEnum XdmPaCode::valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    validateFilter();
    AucString plan(0);
    if (!validatePlan(platform, database, plan))
        return refuse(static_cast<XdmCatalogEnum>(715), 715, -plan, -m_digits);
    return XdmModel::valid(platform, database, flag);
}

// ---- parsing ------------------------------------------------------------------------------

XdmCatalogEnum XdmPaCode::parseCreate(const void* payload, int32_t length)
{
    XdmPaCode_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmPaCode::parseCreate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    record.xlaConvert();
    m_id = record.m_id;
    m_digits = xdmFieldText(record.m_digits).c_str();
    m_prefixType = record.m_prefixType;
    m_destinationId = record.m_destinationId;
    m_destinationName = xdmFieldText(record.m_destinationName).c_str();
    m_destinationType = record.m_destinationType;
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_digitPosition = record.m_digitPosition;
    m_natureOfAddress = record.m_natureOfAddress;
    m_dnMinimum = record.m_dnMinimum;
    m_dnMaximum = record.m_dnMaximum;
    m_digitsToInsert = xdmFieldText(record.m_digitsToInsert).c_str();
    m_trailingDigitPosition = record.m_trailingDigitPosition;
    m_idLength = record.m_idLength;
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::parseRemove(const void* payload, int32_t length)
{
    XdmRemovePaCode_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmPaCode::parseRemove"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_id = record.m_id;
    m_digits = xdmFieldText(record.m_digits).c_str();
    m_dnMinimum = record.m_dnMinimum;
    m_dnMaximum = record.m_dnMaximum;
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::parseSet(const void* payload, int32_t length)
{
    XdmNumberPlanPair_t record;
    if (!xdmDecodeExact(record, payload, length, 24, "XdmPaCode::parseSet"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_destinationId = record.m_destinationId;
    m_destinationName = xdmFieldText(record.m_destinationName).c_str();
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagatePaCode_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmPaCode::parsePropagate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    m_rowFlags = record.m_flags;
    XDM_TRACE_CATALOG("XdmPaCode::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// ---- rules --------------------------------------------------------------------------------

bool XdmPaCode::validateType(int32_t type, int allowDefault)
{
    return type <= 28 && type >= (allowDefault == kPaAllow ? -3 : 0);
}

bool XdmPaCode::validateType(int32_t type, int32_t planType, int32_t planId, int allowDefault)
{
    if (!validateType(type, allowDefault))
        return false;
    if (type == kPaTypeNp)
        return planType == PLAN_TYPE_CARRIER || planId == 1;
    if (type >= 14 && type <= 16)
        return false;
    if (type >= kPaTypeExt && type <= kPaTypeAttendant)
        return planType == PLAN_TYPE_DEFAULT;
    return true;
}

bool XdmPaCode::validateDnLength(int32_t minimum, int32_t maximum)
{
    return (minimum == 0 && maximum == 0) || (minimum >= 1 && minimum <= maximum && maximum <= 30);
}

bool XdmPaCode::validateDigitPosition(int32_t type, int32_t position, const AucString& digits, int32_t noa,
                                      int32_t planType, int allowDefault)
{
    if (type == kPaTypeHomeNrn)
        return position != 0;
    if (type != kPaTypeFgpd)
        return true;
    if (position == digits.length())
        return true;
    if (position == 0 && planType == PLAN_TYPE_DEFAULT && noa != kPaNoaPrefixBased)
        return true;
    return allowDefault == kPaAllow;
}

bool XdmPaCode::validateIdLength(int32_t type, int32_t position, int32_t idLength, int)
{
    if (type == kPaTypeCac || type == kPaTypeCacHome)
        return idLength >= 1 && idLength <= 6 && position >= 0;
    return idLength == 0;
}

bool XdmPaCode::validateDestination(int32_t type, int32_t destinationId, const AucString& destinationName,
                                    int32_t destinationType, int32_t planType, int32_t planId, int allowDefault)
{
    const int32_t d = destinationType;
    if (d == kPaDestLocalToll)
        return true;
    const bool tail = allowDefault == kPaAllow && d < -1;
    const bool named = XdmModel::validateName(destinationName, allowDefault) ||
                       XdmModel::validateId(destinationId, allowDefault);
    switch (type)
    {
    case kPaTypeVsc:
        return (d == kPaDestService && named) || (d == kPaDestE164 && planType == PLAN_TYPE_DEFAULT && planId != 1) ||
               (allowDefault == kPaAllow && d < 0);
    case kPaTypeSc: return (d == kPaDestService && named) || (allowDefault == kPaAllow && d < 0);
    case kPaTypeInvalidCode:
        return (d == kPaDestInvalidCode && (XdmModel::validateName(destinationName, kPaRequire) ||
                                            XdmModel::validateId(destinationId, kPaRequire))) ||
               d == kPaDestUnassigned || tail;
    case kPaTypeExt:
    case kPaTypeOffNet:
    case kPaTypeAttendant:
    case kPaTypeSatAvoid:
    case kPaTypeData:
    case kPaTypeHotlineVoice:
    case kPaTypeHotlineData:
        return d == kPaDestBgPlan || d == kPaDestUnassigned || (d == kPaDestE164 && planId != 1) || tail;
    case kPaTypeFacility: return d == kPaDestBgPlan || d == kPaDestGeneric || tail;
    default: return d == kPaDestBgPlan || d < 0 || (allowDefault == kPaAllow && type < 0);
    }
}

bool XdmPaCode::validateAddress(int32_t noa, int32_t type, int32_t market, int32_t planType, int allowDefault)
{
    if (noa > 25)
        return false;
    if (noa < 0)
        return allowDefault == kPaAllow;
    const auto common = [&] {
        if (type == kPaTypeCac)
            return noa == kPaNoaUnknown || noa == kPaNoaPrefixBased || noa == kPaNoaPrefixNoTns;
        if (type == kPaTypeFgpd)
        {
            if (noa == kPaNoaPrefixBased || noa == kPaNoaNoDn)
                return true;
            if (planType == PLAN_TYPE_CARRIER)
                return false;
            return planType != PLAN_TYPE_DEFAULT || noa == kPaNoaUnknown;
        }
        return true;
    };
    const bool ansi = market == 0 || market == 13 || market == 14;
    if (noa == kPaNoaLrn || (noa >= 11 && noa <= 20))
        return false;
    switch (noa)
    {
    case kPaNoaNw: return market == 13 && common();
    case kPaNoaPrefixBased:
        if (type == kPaTypeCac || type == kPaTypeFgpd)
            return common();
        if (type == kPaTypeCacHome)
            return true;
        return type < 0 && allowDefault == kPaAllow;
    case kPaNoaNoDn: return ansi && common();
    case kPaNoaTest: return (ansi || planType == PLAN_TYPE_CARRIER) && common();
    case kPaNoaExt: return (type == kPaTypeExt && planType == PLAN_TYPE_DEFAULT) || (type < 0 && allowDefault == kPaAllow);
    default: return common();
    }
}

XdmCatalogEnum XdmPaCode::validateE164Destination(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (m_destinationType == kPaDestE164)
    {
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        if (m_destinationId == 0 && m_destinationName.length() == 0)
            m_destinationId = CARRIER_PLAN_ID;
        else if (m_destinationName.length() > 0 &&
                 XdmModel::populate(platform, database, m_destinationId, m_destinationName, XDM_MODEL_NUMBERING_PLAN,
                                    nullptr) != XDM_CAT_SUCCESS)
        {
            AucString destination(0);
            XdmDestination::identify(destination, m_destinationId, m_destinationName, m_destinationType);
            result = refuse(static_cast<XdmCatalogEnum>(721), 721, -destination, -m_identifier);
        }
        if (m_numberPlanType != PLAN_TYPE_DEFAULT)
        {
            AucString plan(0);
            XdmModel::identify(plan, m_numberPlanId, m_numberPlanName);
            return refuse(static_cast<XdmCatalogEnum>(716), 716, -plan, -m_identifier);
        }
        return result;
    }
    if (m_destinationType == kPaDestLocalToll && m_natureOfAddress != kPaNoaSubscriber)
        return refuse(static_cast<XdmCatalogEnum>(727), 727, paTypeText(m_destinationType),
                      paNoaText(m_natureOfAddress));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::validateDigitsToInsert(const AucString& text, const XdmDigitPair& rule, int32_t noa)
{
    const std::string digits = -text;
    const auto plus = std::count(digits.begin(), digits.end(), '+');
    if (plus > 1)
        return refuse(static_cast<XdmCatalogEnum>(33), 723, -text, -m_digits);
    const std::string bare = plus == 1 && digits[0] == '+' ? digits.substr(1) : digits;
    if (!rule.inRange(static_cast<int32_t>(digits.size())) || (!bare.empty() && !rule.valid(bare.c_str())) ||
        bare.find('%') != std::string::npos)
        return refuse(static_cast<XdmCatalogEnum>(33), 723, -text, -m_digits);
    if (plus == 1 && noa != kPaNoaUnknown)
        return refuse(static_cast<XdmCatalogEnum>(33), 725, paNoaText(noa), -m_digits);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::validateSuffix()
{
    const int n = m_digits.length();
    if (n <= 1 || m_dnMinimum != n || m_dnMaximum != n)
        return XDM_CAT_SUCCESS;
    const std::string digits = -m_digits;
    const std::string suffix = kPaSuffix;
    if (digits.size() >= suffix.size() && digits.compare(digits.size() - suffix.size(), suffix.size(), suffix) == 0)
        return refuse(static_cast<XdmCatalogEnum>(730), 730, -m_digits, static_cast<int>(m_dnMinimum));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::validDefault(XdmPlatform& platform, XdmDatabaseServer& database, int allowDefault,
                                       int32_t market, const AucString& destination)
{
    identify();
    // A pattern is never a code; the digits are refused the way the digit
    // rule refuses them.
    const bool digitsValid = std::strchr(-m_digits, '%') == nullptr &&
                             XdmModel::validateCode(m_digits, m_digitRule, kPaRequire);
    if (!digitsValid && !(m_commandType == XDM_COMMAND_MODIFY && XdmModel::validateId(m_id, kPaRequire)))
    {
        if (database.getTrace())
            return refuse(static_cast<XdmCatalogEnum>(33), 714, -m_identifier);
        xdmCatalogReply(m_reply, 33);
        return static_cast<XdmCatalogEnum>(33);
    }
    if (!validateDnLength(m_dnMinimum, m_dnMaximum))
        return refuse(static_cast<XdmCatalogEnum>(34), 729, static_cast<int>(m_dnMinimum),
                      static_cast<int>(m_dnMaximum), -m_identifier);
    if (!XdmModel::validateName(m_destinationName, kPaAllow))
        return refuse(static_cast<XdmCatalogEnum>(32), 721, -m_destinationName, -m_identifier);
    if (!XdmDestination::validateType(m_destinationType, allowDefault) &&
        !(allowDefault == kPaRequire && m_destinationType == kPaDestUnassigned))
        return refuse(static_cast<XdmCatalogEnum>(35), 719, paTypeText(m_destinationType), -m_identifier);
    if (!validateType(m_prefixType, m_numberPlanType, m_numberPlanId, allowDefault))
        return refuse(static_cast<XdmCatalogEnum>(35), 717, StrPrefixType(static_cast<int16_t>(m_prefixType)),
                      -m_identifier);
    if (!validateDigitPosition(m_prefixType, m_digitPosition, m_digits, m_natureOfAddress, m_numberPlanType,
                               allowDefault) ||
        m_digitPosition > m_dnMaximum)
        return refuse(static_cast<XdmCatalogEnum>(34), 722, static_cast<int>(m_digitPosition), -m_identifier);
    if (!validateDestination(m_prefixType, m_destinationId, m_destinationName, m_destinationType, m_numberPlanType,
                             m_numberPlanId, allowDefault))
        return refuse(static_cast<XdmCatalogEnum>(35), 718, StrPrefixType(static_cast<int16_t>(m_prefixType)),
                      -destination, -m_identifier);
    if (validateE164Destination(platform, database) != XDM_CAT_SUCCESS)
        return static_cast<XdmCatalogEnum>(35);
    if (!validateAddress(m_natureOfAddress, m_prefixType, market, m_numberPlanType, allowDefault))
        return refuse(static_cast<XdmCatalogEnum>(35), 725, paNoaText(m_natureOfAddress), -m_identifier);
    if (validateDigitsToInsert(m_digitsToInsert, m_insertRule, m_natureOfAddress) != XDM_CAT_SUCCESS)
        return static_cast<XdmCatalogEnum>(33);
    if (m_trailingDigitPosition < 1 && allowDefault != kPaAllow)
        return refuse(static_cast<XdmCatalogEnum>(34), 724, static_cast<int>(m_trailingDigitPosition), -m_identifier);
    if (!validateIdLength(m_prefixType, m_digitPosition, m_idLength, allowDefault))
        return refuse(static_cast<XdmCatalogEnum>(34), 726, static_cast<int>(m_idLength), -m_identifier);
    return validateSuffix();
}

XdmCatalogEnum XdmPaCode::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    const int32_t market = platform.getMarket();
    AucString destination(0);
    XdmDestination::identify(destination, m_destinationId, m_destinationName, m_destinationType);
    const XdmCatalogEnum result = validDefault(platform, database, kPaRequire, market, destination);
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (m_destinationType == kPaDestService &&
        !validateServiceDestination(XDM_MODEL_E164_PREFIX, XdmIpDestination::retrieveService(
                                                               platform, database, m_destinationId, m_destinationName)))
        return refuse(static_cast<XdmCatalogEnum>(407), 728, -destination, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (XdmModel::validateId(m_id, kPaRequire) ||
        (std::strchr(-m_digits, '%') == nullptr && XdmModel::validateCode(m_digits, m_digitRule, kPaRequire)))
        return XDM_CAT_SUCCESS;
    return refuse(static_cast<XdmCatalogEnum>(32), 714, -m_identifier);
}

XdmCatalogEnum XdmPaCode::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (validateType(m_prefixType, kPaAllow))
        return XDM_CAT_SUCCESS;
    return refuse(static_cast<XdmCatalogEnum>(35), 717, StrPrefixType(static_cast<int16_t>(m_prefixType)),
                  -m_identifier);
}

XdmCatalogEnum XdmPaCode::validateSet(XdmPlatform&, XdmDatabaseServer&, bool)
{
    AucString plan(0);
    if (!XdmModel::validateName(m_destinationName, kPaRequire) && !XdmModel::validateId(m_destinationId, kPaRequire))
    {
        XdmModel::identify(plan, m_destinationId, m_destinationName);
        return refuse(static_cast<XdmCatalogEnum>(32), 715, -plan, "");
    }
    if (!XdmModel::validateName(m_numberPlanName, kPaRequire) && !XdmModel::validateId(m_numberPlanId, kPaRequire))
    {
        XdmModel::identify(plan, m_numberPlanId, m_numberPlanName);
        return refuse(static_cast<XdmCatalogEnum>(32), 715, -plan, "");
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    // Row layout of PREFIX_ACCESS_CODE_T (108 bytes).
    if (row == nullptr)
    {
        XDM_TRACE_CATALOG("XdmPaCode::assignQuery", XDM_LEVEL_ERROR, 1066, xdmCategoryName(XDM_MODEL_E164_PREFIX));
        return static_cast<XdmCatalogEnum>(1066);
    }
    std::unique_ptr<XdmPaCode_t> record(new (std::nothrow) XdmPaCode_t());
    if (record == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    xdmRowText(record->m_digits, row, 0, 32);
    record->m_id = xdmRowInt(row, 32);
    record->m_prefixType = static_cast<int16_t>(xdmRowInt(row, 36));
    record->m_destinationId = xdmRowInt(row, 40);
    record->m_destinationType = static_cast<int16_t>(xdmRowInt(row, 44));
    record->m_digitPosition = xdmRowInt(row, 48);
    record->m_natureOfAddress = static_cast<int16_t>(xdmRowInt(row, 52));
    record->m_dnMinimum = static_cast<int16_t>(xdmRowInt(row, 56));
    record->m_dnMaximum = static_cast<int16_t>(xdmRowInt(row, 60));
    record->m_numberPlanId = xdmRowInt(row, 64);
    xdmRowText(record->m_digitsToInsert, row, 68, 32);
    record->m_trailingDigitPosition = static_cast<int16_t>(xdmRowInt(row, 100));
    record->m_idLength = static_cast<int16_t>(xdmRowInt(row, 104));
    if (m_rowCompletion)
    {
        // Names shown with an answer; each only when its look-up finds it.
        int32_t planId = record->m_numberPlanId;
        AucString planName(68);
        int32_t planType = 0;
        if (planId >= 1 && populatePlan(platform, database, planId, planName, planType) == XDM_CAT_SUCCESS)
            std::snprintf(record->m_numberPlanName, sizeof record->m_numberPlanName, "%s", -planName);
        int32_t destination = record->m_destinationId;
        AucString destinationName(68);
        if (destination >= 1 && XdmDestination::populate(platform, database, destination, destinationName,
                                                         record->m_destinationType, nullptr) == XDM_CAT_SUCCESS)
            std::snprintf(record->m_destinationName, sizeof record->m_destinationName, "%s", -destinationName);
    }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
