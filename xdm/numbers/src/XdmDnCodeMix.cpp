// The DN code destination rules (what a code may carry with each
// destination type), the unassigned class and rate checks and the composite
// of a code routing into a code index with each entry of the index.
#include "XdmDnCodeData.h"

#include "XdmClassServiceModel.h"
#include "XdmConvert.h"
#include "XdmDestinationModel.h"
#include "XdmDnCode.h"
#include "XdmFieldText.h"
#include "XdmKeywords.h"
#include "XdmModelRows.h"
#include "XdmOfficeCodeModel.h"
#include "XdmPlatform.h"
#include "XdmRateAreaModel.h"
#include "SvcUtility.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// Natures of address (translation values).
constexpr int32_t kMixNoaUnknown = 0;
constexpr int32_t kMixNoaSubscriber = 1;
constexpr int32_t kMixNoaNational = 2;
constexpr int32_t kMixNoaInternational = 3;
constexpr int32_t kMixNoaNw = 5;
constexpr int32_t kMixNoaTest = 8;
// The rules below test 21 to 23 as one range, from this constant to kMixNoaL2, so both ends matter
// to the checks for home locations and code indexes.
constexpr int32_t kMixNoaL0 = 21;
constexpr int32_t kMixNoaL2 = 23;
constexpr int32_t kMixNoaExt = 24;
constexpr int32_t kMixNoaCallingLocation = 26;
constexpr int32_t kMixNoaCodeIndex = 27;
constexpr int32_t kMixNoaAppServer = 30;

// Destination types (translation values).
constexpr int32_t kMixGeneric = 3;
constexpr int32_t kMixEndpoint = 4;
constexpr int32_t kMixService = 5;
constexpr int32_t kMixTrunkCircuit = 9;
constexpr int32_t kMixVacant = 11;
constexpr int32_t kMixHomeDn = 12;
constexpr int32_t kMixEnum = 14;
constexpr int32_t kMixIntercept = 15;
constexpr int32_t kMixInvalidCode = 16;
constexpr int32_t kMixTime = 17;
constexpr int32_t kMixHomeExtension = 20;
constexpr int32_t kMixHomeLocation = 21;
constexpr int32_t kMixCallingLocation = 22;
constexpr int32_t kMixPrefix = 26;
constexpr int32_t kMixCodeIndex = 27;
constexpr int32_t kMixNewCode = 29;
constexpr int32_t kMixCodeProcessing = 30;

// The two modes of the checks: kMixAllow accepts fields left at their defaults, while kMixRequire
// wants a value to be stated.
constexpr int kMixAllow = XdmModel::XDM_ALLOW_DEFAULT;
constexpr int kMixRequire = XdmModel::XDM_NO_DEFAULT;

const char* mixNoa(int32_t noa) { return StrNatureOfAddress(static_cast<int16_t>(noa)); }
const char* mixType(int32_t type) { return StrDestinationType(static_cast<int16_t>(type)); }
bool mixUnassignedName(const AucString& name) { return std::strcmp(-name, "_Unassigned") == 0; }
} // namespace

// Tells whether the rate area fields describe no real rate area. Each field must hold a default or
// an unassigned value, and unless defaults are allowed at least one must say unassigned outright.
// Group -1 with id 0 and no name passes in both modes; group -2 with id 0 and no name passes only
// with kMixAllow; group 4 fails in both.
bool XdmDnCodeData::validateRateUnassigned(int allowDefault) const
{
    const bool groupOk = m_raGroup == -2 || m_raGroup == -1;
    const bool idOk = m_raId == 0 || m_raId == 1;
    const bool nameOk = m_raName.length() == 0 || mixUnassignedName(m_raName);
    const bool said = m_raGroup == -1 || m_raId == 1 || mixUnassignedName(m_raName);
    return groupOk && idOk && nameOk && (said || allowDefault == kMixAllow);
}

// The same test as for the rate area, on the class of service: number -2 or -1, id 0 or 1, and a
// name that is empty or "_Unassigned". At least one of -1, 1 or that name must be present when
// defaults are not allowed.
bool XdmDnCodeData::validateClassUnassigned(int allowDefault) const
{
    const bool numberOk = m_cosNumber == -2 || m_cosNumber == -1;
    const bool idOk = m_cosId == 0 || m_cosId == 1;
    const bool nameOk = m_cosName.length() == 0 || mixUnassignedName(m_cosName);
    const bool said = m_cosNumber == -1 || m_cosId == 1 || mixUnassignedName(m_cosName);
    return numberOk && idOk && nameOk && (said || allowDefault == kMixAllow);
}

// Decides by destination type whether the destination, nature of address, traffic type and plan
// type may go together. A refusal leaves its text in m_reply and returns the matching catalog
// number. Some cases name the code in that text and others m_identifier, so identify should have
// run before.
XdmCatalogEnum XdmDnCodeData::validateDestinationMix(XdmPlatform& platform, XdmDatabaseServer& database,
                                                     int allowDefault)
{
    const int32_t market = platform.getMarket();
    const bool m1314 = market == 13 || market == 14;
    const int32_t n = m_natureOfAddress;
    const int32_t t = m_destinationType;
    // A negative nature of address means none was given. Only the cases that test defaultNoa
    // accept it, and only when defaults are allowed.
    const bool defaultNoa = n < 0 && allowDefault == kMixAllow;
    AucString destination(0);
    XdmDestination::identify(destination, m_destinationId, m_destinationName, t);
    const auto badDestination = [&] { return refuse(static_cast<XdmCatalogEnum>(598), 598, -destination, -m_code); };
    const auto badMix = [&] { return refuse(static_cast<XdmCatalogEnum>(611), 611, mixNoa(n), mixType(t), -m_code); };
    // A destination counts as named when either its name or its id is valid by itself; empty, by
    // contrast, needs both to be missing. A destination can fail both tests, for example with a
    // name that is present but invalid.
    const bool named = XdmModel::validateName(m_destinationName, kMixRequire) ||
                       XdmModel::validateId(m_destinationId, kMixRequire);
    const bool empty = m_destinationId == 0 && m_destinationName.length() == 0;
    // These types need only a destination. Because markets 13 and 14 leave here for endpoint,
    // service and code processing, the service and code processing cases in the switch apply to
    // other markets only, and an endpoint there reaches the default case.
    if (t == kMixGeneric || t == kMixTime || (m1314 && (t == kMixEndpoint || t == kMixService || t == kMixCodeProcessing)))
        return named ? XDM_CAT_SUCCESS : badDestination();
    switch (t)
    {
    case kMixService:
    {
        // The lookup works on copies, so the name and id in the command stay as given while id
        // takes the resolved value that the later tests use.
        int32_t id = m_destinationId;
        AucString name(0);
        name = -m_destinationName;
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        // The tests form one chain, so the first that fails gives the answer: the service must
        // exist, then carry no real class of service, then no real rate area, and only then are
        // traffic type or nature of address looked at.
        if (XdmModel::populate(platform, database, id, name, XDM_MODEL_IP_DESTINATION, nullptr) != XDM_CAT_SUCCESS)
        {
            AucString text(0);
            XdmModel::identify(text, m_destinationId, m_destinationName);
            result = refuse(static_cast<XdmCatalogEnum>(413), 413, -text);
        }
        else if (!validateClassUnassigned(allowDefault))
        {
            AucString text(0);
            XdmClassService::identify(text, m_cosId, m_cosNumber, m_cosName);
            result = refuse(static_cast<XdmCatalogEnum>(618), 618, -text, -destination, -m_code);
        }
        else if (!validateRateUnassigned(allowDefault))
        {
            AucString text(0);
            const AucString noNpaNxx(0);
            XdmRateArea::identify(text, 0, m_raId, m_raGroup, m_raName, noNpaNxx);
            result = refuse(static_cast<XdmCatalogEnum>(617), 617, -text, -destination, -m_code);
        }
        else if (id == 139)
        {
            if (!(m_trafficType == 9 || (m_trafficType < -1 && allowDefault == kMixAllow)))
                result = refuse(static_cast<XdmCatalogEnum>(615), 615, static_cast<int>(m_trafficType), -destination,
                                -m_code);
        }
        else if (!(n == kMixNoaTest || n == kMixNoaSubscriber || n == kMixNoaNational || n == kMixNoaInternational ||
                   n == kMixNoaAppServer || n == kMixNoaCodeIndex || defaultNoa))
            result = refuse(static_cast<XdmCatalogEnum>(614), 614, mixNoa(n), -destination, -m_code);
        // Two services never take a DN code, whatever else holds.
        if (id == 111 || id == 48)
            return refuse(static_cast<XdmCatalogEnum>(599), 599, SERVICE_ID_TEXT[id], -m_code);
        return result;
    }
    case kMixTrunkCircuit:
        // The first failing test answers: market 13, then nature 2, 5 or 27, then traffic type -1
        // or 0, then a carrier plan. A missing nature of address is refused here even when
        // defaults are allowed.
        if (market != 13)
            return badDestination();
        if (n != kMixNoaNational && n != kMixNoaNw && n != kMixNoaCodeIndex)
            return badMix();
        if (m_trafficType != -1 && m_trafficType != 0)
            return refuse(static_cast<XdmCatalogEnum>(613), 613, static_cast<int>(m_trafficType), mixType(t), -m_code);
        return m_numberPlanType == PLAN_TYPE_CARRIER ? XDM_CAT_SUCCESS : badDestination();
    case kMixVacant:
    case kMixEnum:
    {
        // Every step is checked; the last failure is the answer.
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        // A later refusal overwrites both result and m_reply. In market 1, a vacant code with a
        // destination name and nature 8 is therefore answered with 611 for the mix, not with 598
        // for the destination.
        if (t == kMixVacant && m_numberPlanType != PLAN_TYPE_CARRIER)
            result = badDestination();
        if (!empty)
            result = badDestination();
        if (!m1314 && !(n == kMixNoaSubscriber || n == kMixNoaNational || n == kMixNoaInternational ||
                        n == kMixNoaAppServer || n == kMixNoaCodeIndex || defaultNoa))
            result = badMix();
        return result;
    }
    case kMixHomeDn:
    {
        // A code that is itself routed to a home DN must not carry an office code of its own as
        // well.
        if (m_officeCodeId > 0 || m_officeCode.length() > 0)
        {
            AucString office(0);
            XdmOfficeCode::identify(office, m_officeCodeId, m_officeCode);
            return refuse(static_cast<XdmCatalogEnum>(624), 624, -office, mixType(t), -m_code);
        }
        // Only an international code is compared with its office, and only when the office is
        // given by a valid id or by a valid code without a percent sign. Other codes are accepted
        // without a lookup.
        if (n != kMixNoaInternational ||
            !(XdmModel::validateId(m_destinationId, kMixRequire) ||
              (std::strchr(-m_destinationName, '%') == nullptr &&
               XdmModel::validateCode(m_destinationName, m_officeRule, kMixRequire))))
            return XDM_CAT_SUCCESS;
        AucString countryCode(0);
        AucString areaCode(0);
        AucString exchange(0);
        // The lookup is given the member fields, since the name it resolves is the prefix compared
        // next. When the office has a country code, the DN code must begin with the office code:
        // office 1972 accepts 19725 and refuses 1214. An office that is not found, or that has no
        // country code, refuses nothing here.
        if (XdmOfficeCode::populate(platform, database, m_destinationId, m_destinationName, countryCode, areaCode,
                                    exchange) == XDM_CAT_SUCCESS &&
            countryCode.length() > 0 && std::strncmp(-m_code, -m_destinationName, m_destinationName.length()) != 0)
        {
            AucString office(0);
            XdmOfficeCode::identify(office, m_destinationId, m_destinationName);
            return refuse(static_cast<XdmCatalogEnum>(622), 622, -office, -m_code, mixNoa(n));
        }
        return XDM_CAT_SUCCESS;
    }
    case kMixIntercept:
        if (!named)
            return badDestination();
        // Traffic type 0 and above is a real value and is refused; a negative one passes as not
        // set.
        if (m_trafficType >= 0)
            return refuse(static_cast<XdmCatalogEnum>(613), 613, static_cast<int>(m_trafficType), mixType(t), -m_code);
        return XDM_CAT_SUCCESS;
    case kMixInvalidCode:
        if (m_trafficType >= 0)
            return refuse(static_cast<XdmCatalogEnum>(613), 613, static_cast<int>(m_trafficType), mixType(t), -m_code);
        return XDM_CAT_SUCCESS;
    case kMixHomeExtension:
    case kMixHomeLocation:
    {
        const bool extension = t == kMixHomeExtension;
        // The two home types want opposite things: an extension must have no destination at all, a
        // location must have an id above 0 or a name.
        if (extension ? !empty : (m_destinationId <= 0 && m_destinationName.length() == 0))
            return badDestination();
        // In markets 13 and 14 the plan type alone decides and the nature of address is not looked
        // at.
        if (m1314)
            return m_numberPlanType == PLAN_TYPE_DEFAULT
                       ? XDM_CAT_SUCCESS
                       : refuse(static_cast<XdmCatalogEnum>(600), 600, mixType(t), -m_code);
        const bool natureOk = extension ? n == kMixNoaExt : (n >= kMixNoaL0 && n <= kMixNoaL2);
        // The conditional operator binds more loosely than the ors, so the whole chain is its
        // condition. An extension passes with nature 24 and a location with 21 to 23; both also
        // pass with 30, 27 or an allowed default.
        return natureOk || n == kMixNoaAppServer || n == kMixNoaCodeIndex || defaultNoa ? XDM_CAT_SUCCESS : badMix();
    }
    case kMixCallingLocation:
    case kMixPrefix: return empty ? XDM_CAT_SUCCESS : badDestination();
    case kMixCodeIndex:
        // The natures 5, 8 and 30 are left out, and so is a negative one: a code routing into an
        // index has to state its nature even when defaults are allowed.
        if (!(n == kMixNoaUnknown || n == kMixNoaSubscriber || n == kMixNoaNational || n == kMixNoaInternational ||
              (n >= kMixNoaL0 && n <= kMixNoaL2) || n == kMixNoaExt || n == kMixNoaCallingLocation ||
              n == kMixNoaCodeIndex))
            return refuse(static_cast<XdmCatalogEnum>(625), 625, mixNoa(n), mixType(t), -m_identifier);
        // Traffic type must be exactly -1. A value such as -2, which other cases take as not
        // given, is refused here.
        if (m_trafficType != -1)
            return refuse(static_cast<XdmCatalogEnum>(626), 626, static_cast<int>(m_trafficType), mixType(t),
                          -m_identifier);
        return XDM_CAT_SUCCESS;
    case kMixNewCode:
        // A new code stands in place of a destination. It has to be present, the code may not be
        // an entry of a code index, and destination, traffic type and country code must all be
        // unset.
        if (m_newCode.length() == 0)
            return refuse(static_cast<XdmCatalogEnum>(641), 641, -m_newCode, -m_code, -m_identifier);
        if (n == kMixNoaCodeIndex)
            return refuse(static_cast<XdmCatalogEnum>(611), 611, mixNoa(n), mixType(t), -m_identifier);
        if (!empty || m_trafficType != -1 || m_countryCode.length() > 0)
        {
            char detail[200];
            // Any of four fields can be the cause, so the reply lists them together. snprintf cuts
            // the text at the buffer size and still ends it with a null.
            std::snprintf(detail, sizeof detail, "destName=%s, destId=%d, trafficType=%d, countryCode=%s",
                          -m_destinationName, static_cast<int>(m_destinationId), static_cast<int>(m_trafficType),
                          -m_countryCode);
            return refuse(static_cast<XdmCatalogEnum>(598), 598, -destination, detail);
        }
        return XDM_CAT_SUCCESS;
    case kMixCodeProcessing:
        return n == kMixNoaCallingLocation || n == kMixNoaCodeIndex ? badMix() : XDM_CAT_SUCCESS;
    default:
        // Types without a case of their own end here. In markets 13 and 14 they pass only while
        // defaults are allowed; elsewhere the destination name must be empty, "_" or
        // "_Unassigned".
        if (m1314)
            return allowDefault == kMixAllow ? XDM_CAT_SUCCESS
                                             : refuse(static_cast<XdmCatalogEnum>(600), 600, mixType(t), -m_code);
        if (m_destinationId >= 0 &&
            (m_destinationName.length() == 0 || std::strcmp(-m_destinationName, "_") == 0 ||
             mixUnassignedName(m_destinationName)))
            return XDM_CAT_SUCCESS;
        return badDestination();
    }
}

// Builds in target the code that results when a call to this code goes on through one entry of the
// index. Identity, plan and rules come from this code, destination, traffic type and flags from
// the entry, and rate area and class of service from whichever side has one. Without a record only
// the first part is filled. Conflicts are reported in this object's m_reply, not in the target's.
XdmCatalogEnum XdmDnCodeData::compose(XdmDnCodeData& target, const XdmDnCode_t* record)
{
    target.m_modelType = m_modelType;
    target.m_commandType = m_commandType;
    target.m_subCommand = m_subCommand;
    target.m_messageType = m_messageType;
    target.m_id = m_id;
    target.m_code = -m_code;
    target.m_natureOfAddress = m_natureOfAddress;
    target.m_numberPlanId = m_numberPlanId;
    target.m_numberPlanName = -m_numberPlanName;
    target.m_numberPlanType = m_numberPlanType;
    target.m_codeIndexName = -m_codeIndexName;
    target.m_npaRule = m_npaRule;
    target.m_digitRule = m_digitRule;
    target.m_officeRule = m_officeRule;
    target.m_newCodeRule = m_newCodeRule;
    target.m_countryCodeRule = m_countryCodeRule;
    target.m_filter = m_filter;
    if (record == nullptr)
        return XDM_CAT_SUCCESS;
    target.m_destinationId = record->m_destinationId;
    target.m_destinationName = xdmFieldText(record->m_destinationName).c_str();
    target.m_destinationType = record->m_destinationType;
    target.m_trafficType = record->m_trafficType;
    target.m_flags = record->m_flags;
    target.m_newCode = xdmFieldText(record->m_newCode).c_str();
    // This code's own NPA wins, and the entry's is used only when there is none.
    target.m_npa = m_npa.length() > 0 ? -m_npa : xdmFieldText(record->m_npa).c_str();
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // Two real rate areas must be the same. With -1 here and 7 in the entry the composite gets 7;
    // with 5 here and -1 in the entry it gets 5; 5 against 7 is refused with 602.
    if (m_raGroup < 0)
    {
        target.m_raId = record->m_raId;
        target.m_raGroup = record->m_raGroup;
        target.m_raName = xdmFieldText(record->m_raName).c_str();
    }
    else if (record->m_raGroup >= 0 && record->m_raGroup != m_raGroup)
    {
        AucString rate(0);
        const AucString noNpaNxx(0);
        XdmRateArea::identify(rate, 0, m_raId, m_raGroup, m_raName, noNpaNxx);
        xdmCatalogReply(m_reply, 602, -rate, -m_identifier);
        result = static_cast<XdmCatalogEnum>(602);
    }
    else
    {
        target.m_raId = m_raId;
        target.m_raGroup = m_raGroup;
        target.m_raName = -m_raName;
    }
    // Class of service follows the rule of the rate area. If both conflict, 601 and its text
    // replace the 602 set above.
    if (m_cosNumber < 0)
    {
        target.m_cosId = record->m_cosId;
        target.m_cosNumber = record->m_cosNumber;
        target.m_cosName = xdmFieldText(record->m_cosName).c_str();
    }
    else if (record->m_cosNumber >= 0 && record->m_cosNumber != m_cosNumber)
    {
        AucString cos(0);
        XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
        xdmCatalogReply(m_reply, 601, -cos, -m_identifier);
        result = static_cast<XdmCatalogEnum>(601);
    }
    else
    {
        target.m_cosId = m_cosId;
        target.m_cosNumber = m_cosNumber;
        target.m_cosName = -m_cosName;
    }
    // An office code is no ground for conflict: this code's office wins when it has an id,
    // otherwise the entry's is taken.
    if (m_officeCodeId > 0)
    {
        target.m_officeCodeId = m_officeCodeId;
        target.m_officeCode = -m_officeCode;
    }
    else
    {
        target.m_officeCodeId = record->m_officeCodeId;
        target.m_officeCode = xdmFieldText(record->m_officeCode).c_str();
    }
    return result;
}

// Checks this code together with one entry of the index it routes into, by composing the two and
// putting the result through the same validateCreate rules as an ordinary code. A null record has
// nothing to combine and passes.
XdmCatalogEnum XdmDnCodeData::validateComposite(XdmPlatform& platform, XdmDatabaseServer& database,
                                                const XdmDnCode_t* record)
{
    if (record == nullptr)
        return XDM_CAT_SUCCESS;
    // The refusal texts below quote m_identifier, so it is brought up to date first.
    identify();
    // Levels can only stack up when the code is itself an entry of one index and routes into
    // another.
    if (m_natureOfAddress == kMixNoaCodeIndex && m_destinationType == kMixCodeIndex)
    {
        const XdmCatalogEnum nested = validateNestingLevels(platform, database);
        if (nested != XDM_CAT_SUCCESS)
            return nested;
    }
    const std::string entryDestination = xdmFieldText(record->m_destinationName);
    XdmDnCodeData composite;
    XdmCatalogEnum result = compose(composite, record);
    if (result == XDM_CAT_SUCCESS)
    {
        result = composite.validateCreate(platform, database, false);
        // Only this failure needs its reply copied, because validateCreate wrote it into the
        // composite. A failed compose has already set m_reply here.
        if (result != XDM_CAT_SUCCESS)
            m_reply = composite.getReply();
    }
    if (result != XDM_CAT_SUCCESS)
    {
        // The refusal alone would not tell which entry caused it, so the text of 650 with the
        // entry's destination is added after it. The joined text is complete before m_reply is
        // assigned, since it reads the old m_reply.
        AucString named(0);
        xdmCatalogReply(named, 650, entryDestination.c_str());
        m_reply = (std::string(-m_reply) + " " + -named).c_str();
        XDM_TRACE_CATALOG("XdmDnCodeData::validateComposite", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return result;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s[%s,%s,%s,%s]", -m_code, mixNoa(m_natureOfAddress), -m_raName, -m_cosName,
                     -m_numberPlanName);
    return XDM_CAT_SUCCESS;
}

// The base class has no way to look up levels: it traces the call, leaves the list as it is and
// returns false. validateNestingLevels ignores the return value, so with this version it sees no
// levels below.
bool XdmDnCodeData::getCodeIndexLevelsDown(XdmPlatform&, XdmDatabaseServer&, const XdmDnCode_t*,
                                           std::vector<std::string>&)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Must be implemented by XdmDnCode derived class",
                     "XdmDnCodeData::getCodeIndexLevelsDown", __LINE__);
    return false;
}

bool XdmDnCodeData::getCodeIndexLevelsUp(XdmPlatform&, XdmDatabaseServer&, const XdmDnCode_t*,
                                         std::vector<std::string>&)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Must be implemented by XdmDnCode derived class",
                     "XdmDnCodeData::getCodeIndexLevelsUp", __LINE__);
    return false;
}

// Refuses an index that would reach itself, and chains of too many indexes. It collects the names
// of the indexes above and below this one, looks for its own name among them and then counts them.
XdmCatalogEnum XdmDnCodeData::validateNestingLevels(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (m_natureOfAddress != kMixNoaCodeIndex || m_destinationType != kMixCodeIndex)
        return XDM_CAT_SUCCESS;
    const std::string own = -m_codeIndexName;
    const auto selfReference = [&](const std::string& level) {
        const XdmCatalogEnum refused = refuse(static_cast<XdmCatalogEnum>(598), 598, level.c_str(), own.c_str());
        m_reply = (std::string(-m_reply) + ". Self-reference").c_str();
        return refused;
    };
    // Direct self-reference needs no lookup, so it is tested before the database is read.
    if (own == -m_destinationName)
        return selfReference(-m_destinationName);
    // This record serves only as the starting point of the two searches and is not stored. It
    // holds the destination for the search downwards; the index name is added afterwards, for the
    // search upwards.
    XdmDnCode_t entry;
    entry.m_natureOfAddress = static_cast<int16_t>(m_natureOfAddress);
    entry.m_destinationType = static_cast<int16_t>(m_destinationType);
    entry.m_destinationId = m_destinationId;
    std::snprintf(entry.m_destinationName, sizeof entry.m_destinationName, "%s", -m_destinationName);
    std::vector<std::string> below;
    getCodeIndexLevelsDown(platform, database, &entry, below);
    std::vector<std::string> above;
    // Without a code, only the levels below are collected.
    if (m_code.length() > 0)
    {
        std::snprintf(entry.m_codeIndexName, sizeof entry.m_codeIndexName, "%s", own.c_str());
        getCodeIndexLevelsUp(platform, database, &entry, above);
    }
    for (const std::vector<std::string>* side : {&above, &below})
        for (const std::string& level : *side)
            if (level == own)
                return selfReference(level);
    // The index itself is not in either list, so at most two others may join it. With A above and
    // B and C below X, the sum is 3 and the reply shows "A > X > B > C"; with only A and B it
    // passes.
    if (above.size() + below.size() >= 3)
    {
        std::string path;
        for (const std::string& level : above)
            path += level + " > ";
        path += own;
        for (const std::string& level : below)
            path += " > " + level;
        return refuse(static_cast<XdmCatalogEnum>(651), 651, 3, path.c_str());
    }
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
