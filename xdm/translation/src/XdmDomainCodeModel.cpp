// The domain code model: parsing and normalisation of the code, rules,
// key look-up, commands, query, translation row and partner copies.
#include "XdmDomainCodeModel.h"

#include "XdmClassServiceModel.h"
#include "XdmCode.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmNode.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmRateAreaModel.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Most of these values serve twice: as the result a method returns and, in failWith, next to the
// catalog entry with the same number. A changed value has to be changed in both places.
constexpr auto kDcBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kDcBadCode = static_cast<XdmCatalogEnum>(1264);
constexpr auto kDcNoPlan = static_cast<XdmCatalogEnum>(1265);
constexpr auto kDcBadPrefix = static_cast<XdmCatalogEnum>(1266);
constexpr auto kDcBadRedirect = static_cast<XdmCatalogEnum>(1267);
constexpr auto kDcBadDigits = static_cast<XdmCatalogEnum>(1268);
constexpr auto kDcBadDestination = static_cast<XdmCatalogEnum>(1269);
constexpr auto kDcNoReference = static_cast<XdmCatalogEnum>(1270);
constexpr auto kDcBadTraffic = static_cast<XdmCatalogEnum>(1271);
constexpr auto kDcExists = static_cast<XdmCatalogEnum>(1032);
constexpr auto kDcNotFound = XDM_CAT_NOT_FOUND;
// Message number under which translate broadcasts its partner copies.
constexpr uint32_t kDcMsgPropagate = 0x1000593;

// Translation values the rules name.
constexpr int32_t kDcGeneric = 3;
// Of the destination types, 3 and 15 need an id or a name, while 16 and 33 stand on their own. A
// redirect may have type 18, 28 or -1, and the prefix type must be 19 or 20.
constexpr int32_t kDcIntercept = 15;
constexpr int32_t kDcInvalidCode = 16;
constexpr int32_t kDcE164 = 18;
constexpr int32_t kDcBgPlan = 28;
constexpr int32_t kDcFallback = 33;
constexpr int32_t kDcOffNet = 19;
constexpr int32_t kDcOnNet = 20;

const char* dcKeyword() { return xdmCategoryName(XDM_MODEL_DOMAIN_CODE); }
std::string dcLower(const char* text)
{
    std::string out = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
// A lone "_" in a modify request means that the stored text is to stay.
bool dcOpen(const char* text) { return std::strcmp(text, "_") == 0; }
// A number of -1 counts as given and means unassigned; -2 or less with no id and no name means the
// part was left out. Number 0 with neither id nor name also counts as given. The rate area test
// below has the same form.
bool dcCosGiven(const XdmDomainCodeId_t& k) { return k.m_cosId >= 1 || k.m_cosNumber >= -1 || k.m_cosName[0] != '\0'; }
bool dcRaGiven(const XdmDomainCodeId_t& k) { return k.m_raId >= 1 || k.m_raGroup >= -1 || k.m_raName[0] != '\0'; }
// The unassigned class of service and rate area (-1 alone) have no row.
bool dcCosLooked(const XdmDomainCodeId_t& k)
{
    // With id 0, number -1 and an empty name this is false although the part is given, so the -1
    // goes into the condition without a look-up. A name next to the -1 makes it true.
    return dcCosGiven(k) && !(k.m_cosNumber == -1 && k.m_cosId < 1 && k.m_cosName[0] == '\0');
}
bool dcRaLooked(const XdmDomainCodeId_t& k)
{
    return dcRaGiven(k) && !(k.m_raGroup == -1 && k.m_raId < 1 && k.m_raName[0] == '\0');
}
bool dcPlanGiven(const XdmDomainCodeId_t& k) { return k.m_numberPlanId >= 1 || k.m_numberPlanName[0] != '\0'; }
template <std::size_t N>
void dcCopy(char (&out)[N], const char* text)
{
    // The array size is deduced from the argument, so a plain pointer does not compile here. Text
    // that is too long is cut and still terminated.
    std::snprintf(out, N, "%s", text);
}
} // namespace

XdmDomainCode::XdmDomainCode()
{
    setModelType(XDM_MODEL_DOMAIN_CODE);
    m_fileName = "DomainCodeFile";
    XdmDomainCode::clear(false);
}

void XdmDomainCode::clear(bool derived)
{
    // The request, the results, the translation row and its flags go together, so nothing of a
    // previous command reaches the next one. The base part follows only when derived is true.
    m_record.clear();
    m_results.clear();
    m_row = XLA::XlaTblDomainCode{};
    m_flags = 0;
    if (derived)
        XdmModel::clear(true);
}

XdmCatalogEnum XdmDomainCode::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getDnCodeDigits(minimum, maximum, characters);
    m_digitRule.set(minimum, maximum, characters);
    // The fixed bounds 0 to 15 are applied after the configured limits are set. The rule is used
    // both for retranslate digits and for the user part of a code.
    m_digitRule.normalize(0, 15);
    return XdmModel::setConfiguration(configuration);
}

// The returned result need not match the reply text: create returns 42 with catalog entry 1049,
// for example. The arguments are C varargs, so numbers are cast to int and texts are passed as C
// strings.
XdmCatalogEnum XdmDomainCode::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    const XdmCatalogEnum r = xdmRefuse(m_reply, "XdmDomainCode", result, catalog, arguments);
    va_end(arguments);
    return r;
}

// For text that is already complete. It becomes the reply as it stands, without a catalog entry to
// format it.
XdmCatalogEnum XdmDomainCode::failText(XdmCatalogEnum result, const std::string& text)
{
    m_reply = text.c_str();
    XDM_TRACE_CATALOG("XdmDomainCode", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text.c_str());
    return result;
}

// The text is a snapshot of the key fields, so callers run this again when the key changes: after
// a look-up fills in names and after create assigns the id. Text beyond the 512-byte buffer is
// cut.
XdmCatalogEnum XdmDomainCode::identify()
{
    const XdmDomainCodeId_t& k = m_record;
    char text[512];
    std::snprintf(text, sizeof text, "[%d,%s]NP(%d:%s)COS(%d,%d,%s)RA(%d,%d,%s)", static_cast<int>(k.m_id), k.m_code,
                  static_cast<int>(k.m_numberPlanId), k.m_numberPlanName, static_cast<int>(k.m_cosId),
                  static_cast<int>(k.m_cosNumber), k.m_cosName, static_cast<int>(k.m_raId),
                  static_cast<int>(k.m_raGroup), k.m_raName);
    m_identifier = text;
    return XDM_CAT_SUCCESS;
}

void XdmDomainCode::traceThis(const char* function, int line, const XdmDomainCode_t& r) const
{
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                     "%s:%d> {id=%d,code=%s,np(id=%d,name=%s),cos(id=%d,num=%d,name=%s),ra(id=%d,group=%d,name=%s)}",
                     function, line, static_cast<int>(r.m_id), r.m_code, static_cast<int>(r.m_numberPlanId),
                     r.m_numberPlanName, static_cast<int>(r.m_cosId), static_cast<int>(r.m_cosNumber), r.m_cosName,
                     static_cast<int>(r.m_raId), static_cast<int>(r.m_raGroup), r.m_raName);
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                     "%s:%d> {prefix=%d,redirDest(type=%d,id=%d,name=%s),retrans(%d,digits=%s),traffic=%d,"
                     "dest(type=%d,id=%d,name=%s),ctx=%d}",
                     function, line, static_cast<int>(r.m_prefixType), static_cast<int>(r.m_redirectType),
                     static_cast<int>(r.m_redirectId), r.m_redirectName, r.m_retranslate ? 1 : 0,
                     r.m_retranslateDigits, static_cast<int>(r.m_trafficType), static_cast<int>(r.m_destinationType),
                     static_cast<int>(r.m_destinationId), r.m_destinationName, static_cast<int>(r.m_context));
}

// ---- parsing ------------------------------------------------------------------------------------

void XdmDomainCode::splitCode(const std::string& code, std::string& userInfo, std::string& domain)
{
    // The split is at the first '@', so "a@b@c" gives the user part "a" and the domain "b@c".
    // Without an '@' the whole code is the domain and the user part is empty.
    const std::size_t at = code.find('@');
    if (at == std::string::npos)
    {
        userInfo.clear();
        domain = code;
        return;
    }
    userInfo = code.substr(0, at);
    domain = code.substr(at + 1);
}

// Rewrites the code in place so that an address used as host has one written form. A code in an
// unexpected shape is left as it is for validateCode to judge.
void XdmDomainCode::normalizeDomainCode(XdmDomainCode_t& record)
{
    const std::string input = record.m_code;
    const std::size_t at = input.find('@');
    std::string userInfo;
    std::string host;
    if (at == std::string::npos)
        host = input;
    else
    {
        userInfo = input.substr(0, at);
        // "@host", "user@" and "user@@host" all leave the host empty, and the method then returns
        // without touching the code.
        if (!userInfo.empty() && at + 1 < input.size() && input[at + 1] != '@')
            host = input.substr(at + 1);
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Input=%s, userInfo=%s, hostName=%s", "XdmDomainCode::normalize",
                     __LINE__, input.c_str(), userInfo.c_str(), host.c_str());
    if (host.empty())
        return;
    char bracketed[132];
    // The result may point into the local buffer, so it is used up before the method ends. When it
    // is null, the host is taken as it was.
    const char* withBrackets = XdmNode::addBracketsToIpAddress(host.c_str(), bracketed, sizeof bracketed);
    const std::string normalized =
        (userInfo.empty() ? std::string() : userInfo + "@") + (withBrackets != nullptr ? withBrackets : host.c_str());
    // A code the brackets would make too long keeps its text (the code
    // rule refuses it).
    if (normalized.size() < sizeof record.m_code)
        dcCopy(record.m_code, normalized.c_str());
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Normalized code=%s", "XdmDomainCode::normalize", __LINE__,
                     record.m_code);
}

XdmCatalogEnum XdmDomainCode::parseCreate(const void* payload, int32_t length)
{
    XdmDomainCode_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmDomainCode::parseCreate"))
        return kDcBadPayload;
    record.xlaConvert();
    // The whole record is copied, and the code is normalised after that on the member, so that
    // validation, look-up and storage see the same form.
    m_record.set(record);
    m_id = record.m_id;
    m_context = record.m_context;
    normalizeDomainCode(m_record);
    traceThis("XdmDomainCode::parseCreate", __LINE__, m_record);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDomainCode::parseRemove(const void* payload, int32_t length)
{
    XdmDomainCodeId_t key;
    if (!xdmDecodeExact(key, payload, length, 21, "XdmDomainCode::parseRemove"))
        return kDcBadPayload;
    // The cast picks the set of the key part, so the settings in m_record keep the values they
    // had. A remove needs no more, since populate reads the stored row later.
    static_cast<XdmDomainCodeId_t&>(m_record).set(key);
    m_id = key.m_id;
    m_context = key.m_context;
    normalizeDomainCode(m_record);
    traceThis("XdmDomainCode::parseRemove", __LINE__, m_record);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDomainCode::parseQuery(const void* payload, int32_t length)
{
    XdmQueryDomainCode_t query;
    if (!xdmDecodeExact(query, payload, length, 22, "XdmDomainCode::parseQuery"))
        return kDcBadPayload;
    m_objectBytes = XdmDomainCode_t::IMAGE_SIZE;
    query.xlaConvert();
    // The query is handed to the base after conversion, and a refusal there ends with 36 before
    // m_record is changed.
    if (setQuery(&query) != 0)
        return static_cast<XdmCatalogEnum>(36);
    // The id is set to 0 because this query carries none; rows are selected by the other key
    // fields. The destination type is stored separately, since it is a filter and not part of the
    // key.
    static_cast<XdmDomainCodeId_t&>(m_record)
        .set(0, query.m_code, query.m_numberPlanId, query.m_numberPlanName, query.m_cosId, query.m_cosNumber,
             query.m_cosName, query.m_raId, query.m_raGroup, query.m_raName, query.m_context);
    m_record.m_destinationType = query.m_destinationType;
    m_context = query.m_context;
    // The code is normalised as it is in create, so that a host written without brackets can match
    // a stored one that has them.
    normalizeDomainCode(m_record);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDomainCode::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateDomainCode_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmDomainCode::parsePropagate"))
        return kDcBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    // The finished translation row and its flags are kept as they came. propagate hands them on
    // without building them again from m_record.
    m_row = record.row();
    m_flags = record.m_flags;
    identify();
    XDM_TRACE_CATALOG("XdmDomainCode::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// ---- rules ------------------------------------------------------------------------------------------

bool XdmDomainCode::validateKey(const XdmDomainCodeId_t& k)
{
    // All four parts are needed to identify one code without its id. An unassigned class of
    // service or rate area counts as present when its number is -1.
    return k.m_code[0] != '\0' && dcPlanGiven(k) && dcCosGiven(k) && dcRaGiven(k);
}

XdmCatalogEnum XdmDomainCode::validateCode(const char* code)
{
    // The length is tested first, so a code that is too long gets a reply with the limit instead
    // of a syntax error.
    if (std::strlen(code) > static_cast<std::size_t>(MAX_CODE))
        return failWith(kDcBadCode, 1264, code, ("maximum length is " + std::to_string(MAX_CODE)).c_str());
    std::string error;
    if (!XdmNode::validateSipUri(code, static_cast<int32_t>(std::strlen(code)), error))
        return failWith(kDcBadCode, 1264, code, error.c_str());
    return XDM_CAT_SUCCESS;
}

bool XdmDomainCode::isUserInfoNumeric(const std::string& userInfo) const
{
    if (userInfo.empty())
        return false;
    // A lone "#" counts as numeric whatever the configured character set holds.
    if (userInfo == "#")
        return true;
    // One leading '+' is dropped before the digit rule is applied: "+613" is checked as "613". A
    // lone "+" leaves nothing and is refused.
    const std::string digits = userInfo[0] == '+' ? userInfo.substr(1) : userInfo;
    if (digits.empty())
        return false;
    AucString text(0);
    text = digits.c_str();
    return XdmModel::validateCode(text, m_digitRule, XDM_NO_DEFAULT);
}

// Decides whether a code may be retranslated without digits of its own. A plain domain may, and so
// may a numeric user part, as in "613@host"; "alice@host" may not.
bool XdmDomainCode::validateCodeForRetranslate(const std::string& code) const
{
    std::string userInfo;
    std::string domain;
    splitCode(code, userInfo, domain);
    if (userInfo.empty())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No userInfo, valid code", "XdmDomainCode::validateCodeForRetranslate",
                         __LINE__);
        return true;
    }
    if (isUserInfoNumeric(userInfo))
        return true;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Code must be numeric SIP URI or wildcarded domain or domain name",
                     "XdmDomainCode::validateCodeForRetranslate", __LINE__);
    return false;
}

XdmCatalogEnum XdmDomainCode::validateDestination(const XdmDomainCode_t& r)
{
    const int16_t type = r.m_destinationType;
    if (r.m_retranslate)
    {
        // With retranslate set the code has no final destination, so -1 is the one type accepted
        // and the id and name are not looked at.
        if (type == -1)
            return XDM_CAT_SUCCESS;
        return failWith(kDcBadDestination, 1269, static_cast<int>(type), static_cast<int>(r.m_destinationId),
                        r.m_destinationName, "destination type is invalid");
    }
    if (type == kDcInvalidCode || type == kDcFallback)
        return XDM_CAT_SUCCESS;
    if (type == kDcGeneric || type == kDcIntercept)
    {
        // One of the two is enough here. Whether the destination exists is found out by
        // populateReferences, not by this check.
        if (r.m_destinationId != 0 || r.m_destinationName[0] != '\0')
            return XDM_CAT_SUCCESS;
        return failWith(kDcBadDestination, 1269, static_cast<int>(type), 0, r.m_destinationName,
                        "destination is empty");
    }
    return failWith(kDcBadDestination, 1269, static_cast<int>(type), static_cast<int>(r.m_destinationId),
                    r.m_destinationName, "destination type is invalid");
}

// The checks run in a fixed order and the first failure sets the reply. modify calls this as well,
// after merging the stored values, so a rule added here also applies to rows that already exist.
XdmCatalogEnum XdmDomainCode::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    const XdmDomainCode_t& r = m_record;
    traceThis("XdmDomainCode::validateCreate", __LINE__, r);
    XdmCatalogEnum result = validateCode(r.m_code);
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (r.m_numberPlanId == 0 && r.m_numberPlanName[0] == '\0')
        return failWith(kDcNoPlan, 1265, 0, r.m_numberPlanName, r.m_code);
    if (r.m_prefixType != kDcOffNet && r.m_prefixType != kDcOnNet)
        return failWith(kDcBadPrefix, 1266, static_cast<int>(r.m_prefixType), StrPrefixType(r.m_prefixType),
                        r.m_code);
    if (r.m_redirectType != kDcE164 && r.m_redirectType != kDcBgPlan && r.m_redirectType != -1)
        return failWith(kDcBadRedirect, 1267, GuiDestinationType(r.m_redirectType),
                        StrDestinationType(r.m_redirectType), r.m_code);
    // A redirect of type 28 has to name its numbering plan, by id or by name. For 18 and -1 no
    // target is required.
    if (r.m_redirectType == kDcBgPlan && r.m_redirectId == 0 && r.m_redirectName[0] == '\0')
        return failWith(kDcBadDestination, 1269, kDcBgPlan, 0, r.m_redirectName, "Missing redirect Numbering Plan");
    const std::string digits = r.m_retranslateDigits;
    if (!r.m_retranslate)
    {
        // Digits without the flag are refused instead of ignored. This also binds modify: to turn
        // retranslate off for a code with stored digits, a request has to send empty digits,
        // because "_" brings the stored ones back.
        if (!digits.empty())
            return failWith(kDcBadDigits, 1268, digits.c_str(), "must be empty when retranslate is false");
    }
    else if (!digits.empty())
    {
        AucString text(0);
        // One leading '+' is outside the digit rule and is removed for the check only; the record
        // keeps it. A lone "+" is checked as an empty text.
        text = (digits[0] == '+' ? digits.substr(1) : digits).c_str();
        if (!XdmModel::validateCode(text, m_digitRule, XDM_NO_DEFAULT))
        {
            int32_t minimum = 0;
            int32_t maximum = 0;
            AucString set(XdmDigitPair::CHARACTER_SET_CAPACITY);
            m_digitRule.get(minimum, maximum, set);
            char range[160];
            std::snprintf(range, sizeof range, "not in the range (%d,%d,%s)", static_cast<int>(minimum),
                          static_cast<int>(maximum), -set);
            return failWith(kDcBadDigits, 1268, digits.c_str(), range);
        }
    }
    else if (!validateCodeForRetranslate(r.m_code))
        return failWith(kDcBadDigits, 1268, digits.c_str(), "retranslate digits cannot be empty for alphanumeric SIP URIs");
    result = validateDestination(r);
    if (result != XDM_CAT_SUCCESS)
        return result;
    const int16_t traffic = r.m_trafficType;
    // Accepted are -1, -99 and 1 to 128. Zero is not, so a traffic type that was merely zeroed is
    // refused.
    if (!(traffic == -1 || traffic == -99 || (traffic >= 1 && traffic <= 128)))
        return failWith(kDcBadTraffic, 1271, static_cast<int>(traffic), dcKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDomainCode::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // An id is enough by itself; otherwise the full key of code, plan, class of service and rate
    // area must be there.
    if (m_record.m_id >= 1 || validateKey(m_record))
        return XDM_CAT_SUCCESS;
    identify();
    return failWith(kDcBadCode, 1264, -m_identifier, "cannot uniquely identify the domain code");
}

// ---- key look-up ------------------------------------------------------------------------------

XdmCatalogEnum XdmDomainCode::getCondition(XdmPlatform& platform, XdmDatabaseServer& database, XdmDomainCodeId_t& k,
                                           sXdmCondition& c, std::string& error)
{
    // Turns a key into a where clause and completes the key on the way, so k must be a record the
    // caller is willing to have changed. On failure the error text is filled for look-ups that
    // found nothing and stays empty when no plan was given.
    c = sXdmCondition{};
    // An id settles the row alone. The rest of the key is then neither looked up nor compared, and
    // its names stay as they were sent.
    if (k.m_id >= 1)
    {
        c.add("DOC_ID = ?", static_cast<int>(k.m_id));
        return XDM_CAT_SUCCESS;
    }
    if (!dcPlanGiven(k))
        return kDcNotFound;
    char text[256];
    AucString planName(68);
    planName = k.m_numberPlanName;
    int32_t planType = 0;
    // The plan comes first, and its failure ends the method before the other look-ups are made.
    // The name is passed through an AucString and copied back, so the key ends up with the name
    // that was found.
    const XdmCatalogEnum plan = XdmCode::populatePlan(platform, database, k.m_numberPlanId, planName, planType);
    if (plan != XDM_CAT_SUCCESS)
    {
        std::snprintf(text, sizeof text, "Cannot find %s (%d,%s)", xdmCategoryName(XDM_MODEL_NUMBERING_PLAN),
                      static_cast<int>(k.m_numberPlanId), k.m_numberPlanName);
        error = text;
        return plan;
    }
    dcCopy(k.m_numberPlanName, -planName);
    if (dcCosLooked(k))
    {
        AucString name(16);
        name = k.m_cosName;
        const XdmCatalogEnum found = XdmClassService::populate(platform, database, k.m_cosId, k.m_cosNumber, name);
        if (found != XDM_CAT_SUCCESS)
        {
            std::snprintf(text, sizeof text, "Cannot find %s (%d,%d,%s)", "class of service",
                          static_cast<int>(k.m_cosId), static_cast<int>(k.m_cosNumber), k.m_cosName);
            error = text;
            return found;
        }
        dcCopy(k.m_cosName, -name);
    }
    if (dcRaLooked(k))
    {
        AucString name(16);
        name = k.m_raName;
        const XdmCatalogEnum found = XdmRateArea::populate(platform, database, k.m_raId, k.m_raGroup, name);
        if (found != XDM_CAT_SUCCESS)
        {
            std::snprintf(text, sizeof text, "Cannot find %s (%d,%d,%s)", "rate area", static_cast<int>(k.m_raId),
                          static_cast<int>(k.m_raGroup), k.m_raName);
            error = text;
            return found;
        }
        dcCopy(k.m_raName, -name);
    }
    // Success with an empty condition is possible here, when the key has a plan but no code.
    // Callers have to test for it: resolveCondition reports not found and create skips its
    // duplicate check.
    if (k.m_code[0] == '\0')
        return XDM_CAT_SUCCESS;
    const std::string lower = dcLower(k.m_code);
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Normalized escaped code=%s", "XdmDomainCode::getCondition", __LINE__,
                     lower.c_str());
    // Both sides are in lower case, so codes that differ only in case are the same code: "Host"
    // finds a row stored as "host".
    c.add("lower(DOC_SIPURI) = ?", lower);
    c.add("DOC_NPID = ?", static_cast<int>(k.m_numberPlanId));
    c.add("DOC_COS = ?", static_cast<int>(k.m_cosNumber));
    c.add("DOC_RA_GROUP = ?", static_cast<int>(k.m_raGroup));
    return XDM_CAT_SUCCESS;
}

// Expects exactly one row. None, several or a database error all give not found, so the caller
// does not act on an ambiguous match.
XdmCatalogEnum XdmDomainCode::retrieve(XdmPlatform& platform, XdmDatabaseServer& database, const sXdmCondition& c,
                                       XdmDomainCode_t& record)
{
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmRowsWhere(&platform, database, XDM_MODEL_DOMAIN_CODE, "DOMAIN_CODE_T", c, "", nullptr, bytes, rows, code);
    XdmCatalogEnum result = kDcNotFound;
    if (data != nullptr && code == 0 && rows == 1)
    {
        // The row passes through assignQuery, which puts its record into m_results. Rows held
        // there from an earlier query are therefore dropped, before and after this step.
        clearQuery();
        result = assignQuery(data.get(), database, platform);
        if (result == XDM_CAT_SUCCESS && m_results.first() != nullptr)
            record.set(*m_results.first());
        else if (result == XDM_CAT_SUCCESS)
            result = kDcNotFound;
    }
    clearQuery();
    return result;
}

XdmCatalogEnum XdmDomainCode::resolveCondition(XdmPlatform& platform, XdmDatabaseServer& database,
                                               sXdmCondition& condition)
{
    // The look-up works on a copy, so m_record keeps the key as the request sent it even when the
    // look-up fails.
    XdmDomainCodeId_t key;
    key.set(m_record);
    std::string error;
    const XdmCatalogEnum resolved = getCondition(platform, database, key, condition, error);
    if (resolved != XDM_CAT_SUCCESS)
    {
        if (!error.empty())
            failText(resolved, error);
        return resolved;
    }
    if (condition.m_where.empty())
        return kDcNotFound;
    return XDM_CAT_SUCCESS;
}

// Merges the stored row into the request. The key is replaced by the stored one, and a setting is
// filled in only when the request left it open. The retranslate flag has no such open value, so
// the request's own flag stands.
XdmCatalogEnum XdmDomainCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    sXdmCondition c;
    XdmCatalogEnum result = resolveCondition(platform, database, c);
    if (result != XDM_CAT_SUCCESS)
        return result;
    XdmDomainCode_t stored;
    result = retrieve(platform, database, c, stored);
    if (result != XDM_CAT_SUCCESS)
        return result;
    XdmDomainCode_t& r = m_record;
    r.m_id = stored.m_id;
    dcCopy(r.m_code, stored.m_code);
    r.m_numberPlanId = stored.m_numberPlanId;
    dcCopy(r.m_numberPlanName, stored.m_numberPlanName);
    r.m_cosId = stored.m_cosId;
    r.m_cosNumber = stored.m_cosNumber;
    dcCopy(r.m_cosName, stored.m_cosName);
    r.m_raId = stored.m_raId;
    r.m_raGroup = stored.m_raGroup;
    dcCopy(r.m_raName, stored.m_raName);
    // The limits differ because -1 is a real value for some fields. A prefix type of -1 is open,
    // but a redirect or destination type of -1 means none and stays; those are open from -2 down.
    if (r.m_prefixType < 0)
        r.m_prefixType = stored.m_prefixType;
    if (r.m_redirectType < -1)
        r.m_redirectType = stored.m_redirectType;
    if (r.m_redirectId < 0)
        r.m_redirectId = stored.m_redirectId;
    if (dcOpen(r.m_redirectName))
        dcCopy(r.m_redirectName, stored.m_redirectName);
    if (dcOpen(r.m_retranslateDigits))
        dcCopy(r.m_retranslateDigits, stored.m_retranslateDigits);
    // -99 is an accepted traffic type and is kept although it lies below -1. So -2 takes the
    // stored value, while -1 and -99 do not.
    if (r.m_trafficType < -1 && r.m_trafficType != -99)
        r.m_trafficType = stored.m_trafficType;
    if (r.m_destinationType < -1)
        r.m_destinationType = stored.m_destinationType;
    if (r.m_destinationId < 0)
        r.m_destinationId = stored.m_destinationId;
    if (dcOpen(r.m_destinationName))
        dcCopy(r.m_destinationName, stored.m_destinationName);
    m_id = r.m_id;
    // The caller gets a condition on the id, which picks the same row whichever key the request
    // used.
    condition = ("DOC_ID = " + std::to_string(r.m_id)).c_str();
    return XDM_CAT_SUCCESS;
}

// Resolves redirect and destination with one loop. The table holds pointers into the record, so
// writing through them changes r itself.
XdmCatalogEnum XdmDomainCode::populateReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 XdmDomainCode_t& r)
{
    struct sRef
    {
        int16_t m_type;
        int32_t* m_id;
        char* m_name;
        std::size_t m_size;
    };
    const sRef refs[] = {{r.m_redirectType, &r.m_redirectId, r.m_redirectName, sizeof r.m_redirectName},
                         {r.m_destinationType, &r.m_destinationId, r.m_destinationName, sizeof r.m_destinationName}};
    for (const sRef& ref : refs)
    {
        // A negative type, or a target with neither id nor name, refers to nothing and is skipped.
        // Type 16 with an empty destination therefore passes without a look-up.
        if (ref.m_type < 0 || (*ref.m_id < 1 && ref.m_name[0] == '\0'))
            continue;
        AucString name(68);
        name = ref.m_name;
        if (XdmDestination::populate(platform, database, *ref.m_id, name, ref.m_type, nullptr) != XDM_CAT_SUCCESS)
            return failWith(kDcNoReference, 1270, StrDestinationType(ref.m_type), static_cast<int>(*ref.m_id),
                            ref.m_name);
        // The buffer size travels in the table because m_name is a plain pointer here, for which
        // sizeof would give the size of the pointer.
        std::snprintf(ref.m_name, ref.m_size, "%s", -name);
    }
    return XDM_CAT_SUCCESS;
}

// ---- commands -------------------------------------------------------------------------------------

XdmCatalogEnum XdmDomainCode::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    // The key is completed on a copy and moved into m_record only after the look-up succeeded, so
    // a failed one leaves the request as it was.
    XdmDomainCodeId_t key;
    key.set(m_record);
    sXdmCondition c;
    std::string error;
    const XdmCatalogEnum resolved = getCondition(platform, database, key, c, error);
    if (resolved != XDM_CAT_SUCCESS)
        return error.empty() ? resolved : failText(resolved, error);
    // The resolved names and numbers are the record's from here on.
    static_cast<XdmDomainCodeId_t&>(m_record).set(key);
    identify();
    int32_t existing = 0;
    // The duplicate check uses the condition just built, so it ignores case in the code and
    // compares plan, class of service and rate area as well. The same code may exist under another
    // plan.
    if (!c.m_where.empty() && xdmCountWhere(platform, database, "DOMAIN_CODE_T", c, existing) && existing > 0)
        return failWith(kDcExists, 1032, -m_identifier);
    XdmCatalogEnum result = populateReferences(platform, database, m_record);
    if (result != XDM_CAT_SUCCESS)
        return result;
    const XdmDomainCode_t& r = m_record;
    int32_t id = 0;
    const bool inserted =
        xdmCountBound(platform, database, "select SEQ_DOMAIN_CODE_DOC_ID.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into DOMAIN_CODE_T(DOC_ID, DOC_SIPURI, DOC_NPID, DOC_COS, DOC_RA_GROUP,"
                              " DOC_PREFIX_TYPE, DOC_REDIR_DEST_TYPE, DOC_REDIR_DEST_ID, DOC_RETRANS_REQ,"
                              " DOC_RETRANS_DIGITS, DOC_TRAFFIC_TYPE, DOC_DEST_TYPE, DOC_DEST_ID)"
                              " values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              "%d%s%d%d%d%d%d%d%d%s%d%d%d",
                              {static_cast<int>(id), std::string(r.m_code), static_cast<int>(r.m_numberPlanId),
                               static_cast<int>(r.m_cosNumber), static_cast<int>(r.m_raGroup),
                               static_cast<int>(r.m_prefixType), static_cast<int>(r.m_redirectType),
                               static_cast<int>(r.m_redirectId), r.m_retranslate ? 1 : 0,
                               std::string(r.m_retranslateDigits), static_cast<int>(r.m_trafficType),
                               static_cast<int>(r.m_destinationType), static_cast<int>(r.m_destinationId)}) == 1;
    if (!inserted)
    {
        // A failed insert is looked into further: when no id is available the answer is 46, and
        // otherwise it is the general 42 with the code's identifier.
        if (database.availableId(platform, XDM_MODEL_DOMAIN_CODE) != XDM_CAT_SUCCESS)
            return failWith(static_cast<XdmCatalogEnum>(46), 46);
        return failWith(static_cast<XdmCatalogEnum>(42), 1049, dcKeyword(), -m_identifier);
    }
    // The new id goes into the record before identify, so that the replies below show it.
    m_record.m_id = id;
    m_id = id;
    identify();
    // The translation server is told after the row is written. Its failure has the result 75,
    // which a caller can tell from the database failure 42.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(75), 1052, dcKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_DOMAIN_CODE, 1);
    xdmCatalogReply(m_reply, 1038, dcKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Needs the stored row first: populate fills the fields the request left open, the references are
// resolved, and the complete record is then checked with the rules for create. Checking earlier
// would refuse placeholders such as "_".
XdmCatalogEnum XdmDomainCode::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    AucString condition(0);
    XdmCatalogEnum result = populate(platform, database, condition);
    if (result != XDM_CAT_SUCCESS)
        return result;
    identify();
    result = populateReferences(platform, database, m_record);
    if (result != XDM_CAT_SUCCESS)
        return result;
    result = validateCreate(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
        return result;
    const XdmDomainCode_t& r = m_record;
    // Code, plan, class of service and rate area are the key and are not updated. The update must
    // hit one row, so a row that disappeared after populate leads to 43 and not to a silent
    // success.
    if (database.executeBound(platform,
                              "update DOMAIN_CODE_T set DOC_PREFIX_TYPE = ?, DOC_REDIR_DEST_TYPE = ?,"
                              " DOC_REDIR_DEST_ID = ?, DOC_RETRANS_REQ = ?, DOC_RETRANS_DIGITS = ?,"
                              " DOC_TRAFFIC_TYPE = ?, DOC_DEST_TYPE = ?, DOC_DEST_ID = ? where DOC_ID = ?",
                              "%d%d%d%d%s%d%d%d%d",
                              {static_cast<int>(r.m_prefixType), static_cast<int>(r.m_redirectType),
                               static_cast<int>(r.m_redirectId), r.m_retranslate ? 1 : 0,
                               std::string(r.m_retranslateDigits), static_cast<int>(r.m_trafficType),
                               static_cast<int>(r.m_destinationType), static_cast<int>(r.m_destinationId),
                               static_cast<int>(r.m_id)}) != 1)
        return failWith(static_cast<XdmCatalogEnum>(43), 1050, dcKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(76), 1053, dcKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_DOMAIN_CODE, 1);
    xdmCatalogReply(m_reply, 1039, dcKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDomainCode::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    AucString condition(0);
    // The row is read before it is deleted, because translate builds its row from the code, plan,
    // class of service and rate area. A request with just an id would otherwise have none of them
    // to pass on.
    const XdmCatalogEnum result = populate(platform, database, condition);
    if (result != XDM_CAT_SUCCESS)
    {
        identify();
        // Any failure to find the row ends in this text, which replaces a more detailed reply set
        // during the look-up. The result code is still the one from the look-up.
        return failText(result, std::string(-m_identifier) + " not found");
    }
    identify();
    if (database.executeBound(platform, "delete from DOMAIN_CODE_T where DOC_ID = ?", "%d",
                              {static_cast<int>(m_record.m_id)}) != 1)
        return failWith(static_cast<XdmCatalogEnum>(1051), 1051, dcKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(77), 1054, dcKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_DOMAIN_CODE, 1);
    xdmCatalogReply(m_reply, 1040, dcKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- query ----------------------------------------------------------------------------------------

XdmCatalogEnum XdmDomainCode::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmDomainCode::query";
    count = 0;
    // Collects one condition for each key part that was given, so an empty request selects all
    // rows up to the paging limits. A key part that cannot be resolved ends the query with an
    // empty answer and the look-up's code.
    clearQuery();
    XdmDomainCodeId_t k;
    k.set(m_record);
    sXdmCondition c;
    if (k.m_id > 0)
        c.add("DOC_ID = ?", static_cast<int>(k.m_id));
    // The comparison is a like, not an equality as in getCondition. The code may therefore hold
    // SQL wildcards: "%host" finds each code that ends in "host", in either case.
    if (k.m_code[0] != '\0')
        c.add("lower(DOC_SIPURI) like ?", dcLower(k.m_code));
    if (dcPlanGiven(k))
    {
        AucString name(68);
        name = k.m_numberPlanName;
        int32_t type = 0;
        const XdmCatalogEnum found = XdmCode::populatePlan(platform, database, k.m_numberPlanId, name, type);
        if (found != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find Numbering plan (%d,%s)", fn, __LINE__,
                             static_cast<int>(k.m_numberPlanId), k.m_numberPlanName);
            return write(platform, database, 0, found, nullptr);
        }
        c.add("DOC_NPID = ?", static_cast<int>(k.m_numberPlanId));
    }
    if (dcCosGiven(k))
    {
        if (dcCosLooked(k))
        {
            AucString name(16);
            name = k.m_cosName;
            const XdmCatalogEnum found = XdmClassService::populate(platform, database, k.m_cosId, k.m_cosNumber, name);
            if (found != XDM_CAT_SUCCESS)
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find Class of Service (%d,%d,%s)", fn, __LINE__,
                                 static_cast<int>(k.m_cosId), static_cast<int>(k.m_cosNumber), k.m_cosName);
                return write(platform, database, 0, found, nullptr);
            }
        }
        // This is outside the look-up on purpose: for an unassigned class of service, -1 is used
        // as the filter and finds the rows stored with -1.
        c.add("DOC_COS = ?", static_cast<int>(k.m_cosNumber));
    }
    if (dcRaGiven(k))
    {
        if (dcRaLooked(k))
        {
            AucString name(16);
            name = k.m_raName;
            const XdmCatalogEnum found = XdmRateArea::populate(platform, database, k.m_raId, k.m_raGroup, name);
            if (found != XDM_CAT_SUCCESS)
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find Routing area (%d,%d,%s)", fn, __LINE__,
                                 static_cast<int>(k.m_raId), static_cast<int>(k.m_raGroup), k.m_raName);
                return write(platform, database, 0, found, nullptr);
            }
        }
        c.add("DOC_RA_GROUP = ?", static_cast<int>(k.m_raGroup));
    }
    // -1 is a stored type and therefore a valid filter. Values from -2 down mean that the type
    // does not matter.
    if (m_record.m_destinationType >= -1)
        c.add("DOC_DEST_TYPE = ?", static_cast<int>(m_record.m_destinationType));
    const std::string order = m_sorting.m_direction == 1 ? "DOC_SIPURI DESC" : "DOC_SIPURI";
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // Query types 1 to 3 read one row.
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_DOMAIN_CODE, "DOMAIN_CODE_T", c, order,
                                                &m_paging, bytes, rows, code, m_queryType);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_DOMAIN_CODE, rows);
        // The object size is switched to the width of a database row while addQuery steps through
        // the data, and back to the image size before write. With the wrong size, either step
        // would work with wrong row boundaries.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_DOMAIN_CODE);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, dcKeyword());
        m_objectBytes = XdmDomainCode_t::IMAGE_SIZE;
    }
    else if (code != 0 && code != kDcNotFound)
        result = static_cast<XdmCatalogEnum>(code);
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmDomainCode::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    // The nothrow form gives a null pointer when memory runs out, which is reported as 3, where
    // make_unique would throw.
    std::unique_ptr<XdmDomainCode_t> record(new (std::nothrow) XdmDomainCode_t());
    if (record == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmDomainCode::assignQuery", XDM_LEVEL_ERROR, 1066, dcKeyword());
        return static_cast<XdmCatalogEnum>(1066);
    }
    // A row holds ids and numbers, and the names come from further look-ups. A look-up that fails
    // leaves its name as it was and the row is still delivered, so a broken reference does not
    // hide the code from a query.
    if (m_rowCompletion)
    {
        AucString name(68);
        // The look-ups get local copies, so the stored number in the record cannot be changed by
        // them. What was found is copied back only on success.
        int32_t id = record->m_numberPlanId;
        int32_t type = 0;
        if (XdmCode::populatePlan(platform, database, id, name, type) == XDM_CAT_SUCCESS)
            dcCopy(record->m_numberPlanName, -name);
        int32_t cosId = 0;
        int32_t number = record->m_cosNumber;
        AucString cosName(16);
        if (XdmClassService::populate(database, cosId, number, cosName) == XDM_CAT_SUCCESS)
        {
            record->m_cosId = cosId;
            dcCopy(record->m_cosName, -cosName);
        }
        int32_t raId = 0;
        int32_t group = record->m_raGroup;
        AucString raName(16);
        if (XdmRateArea::populate(database, raId, group, raName) == XDM_CAT_SUCCESS)
        {
            record->m_raId = raId;
            dcCopy(record->m_raName, -raName);
        }
        if (record->m_redirectId > 0)
        {
            int32_t redirect = record->m_redirectId;
            AucString redirectName(68);
            if (XdmDestination::populate(platform, database, redirect, redirectName, record->m_redirectType,
                                         nullptr) == XDM_CAT_SUCCESS)
                dcCopy(record->m_redirectName, -redirectName);
        }
        if (record->m_destinationId > 0)
        {
            int32_t destination = record->m_destinationId;
            AucString destinationName(68);
            if (XdmDestination::populate(platform, database, destination, destinationName, record->m_destinationType,
                                         nullptr) == XDM_CAT_SUCCESS)
                dcCopy(record->m_destinationName, -destinationName);
        }
    }
    // m_results takes ownership; record is null after this line.
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// ---- translation ----------------------------------------------------------------------------------

XdmCatalogEnum XdmDomainCode::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // No active translation means there is nothing to update, which counts as success, so the
    // database commands also work without a server.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    // The cast is unchecked: a record passed in must really be an XdmDomainCode_t.
    const XdmDomainCode_t& r = record != nullptr ? *static_cast<const XdmDomainCode_t*>(record) : m_record;
    m_row = XLA::XlaTblDomainCode{};
    m_row.m_npid = r.m_numberPlanId;
    const std::string lower = dcLower(r.m_code);
    dcCopy(m_row.m_code, lower.size() < sizeof m_row.m_code ? lower.c_str() : r.m_code);
    m_row.m_classOfService = static_cast<int16_t>(r.m_cosNumber);
    m_row.m_rateArea = static_cast<int16_t>(r.m_raGroup);
    m_row.m_prefixType = r.m_prefixType;
    m_row.m_redirectType = r.m_redirectType;
    m_row.m_redirectId = r.m_redirectId;
    m_row.m_retranslate = r.m_retranslate ? 1 : 0;
    // At most 30 characters of the digits are taken, even if the source is longer.
    std::snprintf(m_row.m_retranslateDigits, sizeof m_row.m_retranslateDigits, "%.30s", r.m_retranslateDigits);
    m_row.m_trafficType = r.m_trafficType;
    m_row.m_destType = r.m_destinationType;
    m_row.m_destId = r.m_destinationId;
    const XdmCommandCategoryEnum command = record != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(5);
    switch (command)
    {
    case XDM_COMMAND_MODIFY:
        // All bits are set, so the server gets no selection of changed fields. The same flags go
        // into the partner copy.
        m_flags = ~0U;
        result = server->modify(platform, m_row, m_flags);
        break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    // An unexpected command leaves here with 5, before anything is sent to the partners.
    default: return result;
    }
    // Partners are told only after the local server has accepted the change. A breadth below 2
    // means there is no partner to tell.
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateDomainCode_t copy;
    copy.set(command, platform.getOrigin(), m_row, m_flags);
    std::vector<unsigned char> image(XdmPropagateDomainCode_t::IMAGE_SIZE);
    // The image must come out at its full size before it is sent. A failed broadcast does not
    // change the result, because the local change has been made by then.
    const bool sent =
        copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateDomainCode_t::IMAGE_SIZE &&
        platform.broadcastMessage(kDcMsgPropagate, image.data(), static_cast<int32_t>(image.size()), false);
    // Only a broadcast that went is traced as passed on; the platform traces
    // each partner a send did not reach.
    if (sent)
        XDM_TRACE_CATALOG("XdmDomainCode::translate", XDM_LEVEL_FLOW, 1126, dcKeyword());
    return XDM_CAT_SUCCESS;
}

// The receiving side of translate: it applies the row and flags stored by parsePropagate. It
// neither touches the database nor broadcasts, so a copy is not passed on again from here.
XdmCatalogEnum XdmDomainCode::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_MODIFY: return server->modify(platform, m_row, m_flags);
    case XDM_COMMAND_REMOVE: return server->remove(platform, m_row);
    case XDM_COMMAND_CREATE: return server->create(platform, m_row);
    // The sub command was cast from a number in the message, so an unknown value can arrive here
    // and is answered with 5.
    default: return static_cast<XdmCatalogEnum>(5);
    }
}
} // namespace XDM
