// The E.164 DN code model: parsing, field rules, create and remove.
#include "XdmDnCodeModel.h"

#include "XdmClassServiceModel.h"
#include "XdmCode.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmDnCode.h"
#include "XdmDnCodeIndexModel.h"
#include "XdmFieldText.h"
#include "XdmInterceptModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmOfficeCodeModel.h"
#include "XdmRateAreaModel.h"
#include "XdmServerTrace.h"
#include "XdmTimeDestinationModel.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kDnBadPayload = XDM_CAT_BAD_RECORD_SIZE;
[[maybe_unused]] constexpr auto kDnBadCode = static_cast<XdmCatalogEnum>(595);
[[maybe_unused]] constexpr auto kDnBadType = static_cast<XdmCatalogEnum>(600);
[[maybe_unused]] constexpr auto kDnBadCountryCode = static_cast<XdmCatalogEnum>(597);
[[maybe_unused]] constexpr auto kDnBadNpa = static_cast<XdmCatalogEnum>(609);
[[maybe_unused]] constexpr auto kDnBadPlan = static_cast<XdmCatalogEnum>(593);
constexpr auto kDnOtherPlan = static_cast<XdmCatalogEnum>(594);
// These are the numbers returned to the caller. The text in the reply is chosen separately and may
// have another number: a destination of the wrong IP type returns 407 with text 600.
constexpr auto kDnNoDestination = static_cast<XdmCatalogEnum>(407);
constexpr auto kDnOtherIpType = static_cast<XdmCatalogEnum>(408);
constexpr auto kDnDuplicate = static_cast<XdmCatalogEnum>(588);
constexpr auto kDnNotStored = static_cast<XdmCatalogEnum>(42);
constexpr auto kDnNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr auto kDnNotFound = static_cast<XdmCatalogEnum>(587);
constexpr auto kDnNotRemoved = static_cast<XdmCatalogEnum>(590);
[[maybe_unused]] constexpr auto kDnBadRemove = static_cast<XdmCatalogEnum>(33);
constexpr auto kDnTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr auto kDnTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr auto kDnTranslationModify = static_cast<XdmCatalogEnum>(76);
constexpr auto kDnNotModified = static_cast<XdmCatalogEnum>(43);
constexpr auto kDnNoTreatment = static_cast<XdmCatalogEnum>(867);
constexpr auto kDnNoClass = static_cast<XdmCatalogEnum>(786);
constexpr auto kDnTrunkClass = static_cast<XdmCatalogEnum>(35);
constexpr auto kDnNoRate = static_cast<XdmCatalogEnum>(805);
constexpr auto kDnNoOffice = static_cast<XdmCatalogEnum>(1028);

// Destination types (translation values) the rules name.
[[maybe_unused]] constexpr int32_t kTypeIgnored = -3;
[[maybe_unused]] constexpr int32_t kTypeUnused = -2;
constexpr int32_t kTypeUnassigned = -1;
[[maybe_unused]] constexpr int32_t kTypeGeneric = 3;
[[maybe_unused]] constexpr int32_t kTypeEndpoint = 4;
[[maybe_unused]] constexpr int32_t kTypeService = 5;
constexpr int32_t kTypeTrunkCircuit = 9;
[[maybe_unused]] constexpr int32_t kTypeVacant = 11;
[[maybe_unused]] constexpr int32_t kTypeHomeDn = 12;
[[maybe_unused]] constexpr int32_t kTypeDisconnect = 13;
constexpr int32_t kTypeEnum = 14;
constexpr int32_t kTypeIntercept = 15;
constexpr int32_t kTypeInvalidCode = 16;
constexpr int32_t kTypeTime = 17;
constexpr int32_t kTypeHomeExtension = 20;
[[maybe_unused]] constexpr int32_t kTypeHomeLocation = 21;
constexpr int32_t kTypeCallingLocation = 22;
[[maybe_unused]] constexpr int32_t kTypeOrigCarrier = 23;
[[maybe_unused]] constexpr int32_t kTypeOrigMs = 24;
constexpr int32_t kTypePrefix = 26;
[[maybe_unused]] constexpr int32_t kTypeCodeIndex = 27;
constexpr int32_t kTypeNewCode = 29;
[[maybe_unused]] constexpr int32_t kTypeCodeProcessing = 30;
constexpr int32_t kDnNatureCodeIndex = 27;

const char* dnKeyword() { return xdmCategoryName(XDM_MODEL_E164_DN_CODE); }

// Types that need no stored object behind them.
bool dnAbsentAllowed(int32_t id, const AucString& name, int32_t type)
{
    if (id >= 1)
        return false;
    if (type == kTypeUnassigned && std::strcmp(-name, "_Unassigned") == 0)
        return true;
    if (name.length() != 0)
        return false;
    return type == kTypeEnum || type == kTypeInvalidCode || type == kTypeHomeExtension ||
           type == kTypeCallingLocation || type == kTypePrefix || type == kTypeNewCode;
}

// The condition (and bound values) that identify one DN code row.
const char* const kDnKey = "CODE = ? and NOA = ? and RA_GROUP = ? and COS_NUMBER = ? and NUMBER_PLAN_ID = ?";
} // namespace

XdmDnCode::XdmDnCode()
{
    setModelType(XDM_MODEL_E164_DN_CODE);
    m_fileName = "DnCodeFile";
    // Passing false resets only the fields of this class and leaves the inherited ones alone,
    // including the model type set above.
    XdmDnCode::clear(false);
}

void XdmDnCode::clear(bool derived)
{
    m_results.clear();
    m_row = XLA::XlaTblE164Code{};
    m_rowFlags = TRANSLATION_FLAGS;
    if (derived)
        XdmDnCodeData::clear(true);
}

// Formats a catalog text into m_reply, traces it and hands back result, so that a failing step can
// end in one return. The arguments must match the placeholders of that text in number and type, as
// the compiler cannot check them; an AucString has to be passed as C text through its unary minus.
// Text beyond the buffer is cut off.
XdmCatalogEnum XdmDnCode::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmDnCode", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

// Builds a readable name from whatever parts are known, in the form
// code[nature]:Rate[...]:Class[...]:Plan[...]. Unknown parts are left out, and a colon is written
// only after something. When nothing is known, the text becomes "NoObject" and the result
// XDM_CAT_NOT_FOUND.
XdmCatalogEnum XdmDnCode::identify(AucString& text, int32_t id, const AucString& code, int32_t natureOfAddress,
                                   int32_t raId, int32_t raGroup, const AucString& raName, int32_t cosId,
                                   int32_t cosNumber, const AucString& cosName, int32_t planId,
                                   const AucString& planName)
{
    std::string out;
    AucString part(0);
    if (XdmModel::identify(part, id, code) == XDM_CAT_SUCCESS)
        out = -part;
    if (natureOfAddress >= 0)
        out += std::string("[") + StrNatureOfAddress(static_cast<int16_t>(natureOfAddress)) + "]";
    const bool namedRate = raName.length() > 0 && std::strcmp(-raName, "_Unassigned") != 0;
    const AucString noNpaNxx(0);
    // Id 1, a negative group and the name "_Unassigned" all mean no real rate area, so they add
    // nothing to the text. The class of service below is treated alike.
    if ((raId > 1 || raGroup >= 0 || namedRate) &&
        XdmRateArea::identify(part, 0, raId, raGroup, raName, noNpaNxx) == XDM_CAT_SUCCESS)
        out += std::string(out.empty() ? "" : ":") + "Rate[" + -part + "]";
    const bool namedClass = cosName.length() > 0 && std::strcmp(-cosName, "_Unassigned") != 0;
    if ((cosId > 1 || cosNumber >= 0 || namedClass) &&
        XdmClassService::identify(part, cosId, cosNumber, cosName) == XDM_CAT_SUCCESS)
        out += std::string(out.empty() ? "" : ":") + "Class[" + -part + "]";
    if ((planId >= 1 || planName.length() > 0) && XdmModel::identify(part, planId, planName) == XDM_CAT_SUCCESS)
        out += std::string(out.empty() ? "" : ":") + "Plan[" + -part + "]";
    if (out.empty())
    {
        text = "NoObject";
        return XDM_CAT_NOT_FOUND;
    }
    text = out.c_str();
    return XDM_CAT_SUCCESS;
}

// Refreshes m_identifier from the present fields. Replies and traces quote that text, so it has to
// be called again after a step that resolves or replaces fields.
XdmCatalogEnum XdmDnCode::identify()
{
    return identify(m_identifier, m_id, m_code, m_natureOfAddress, m_raId, m_raGroup, m_raName, m_cosId, m_cosNumber,
                    m_cosName, m_numberPlanId, m_numberPlanName);
}

// Copies a whole record into the fields, overwriting what was there. It serves both a parsed
// command and a row read back by remove, which is why remove saves the index name around the call.
void XdmDnCode::take(const XdmDnCode_t& r)
{
    m_id = r.m_id;
    m_code = xdmFieldText(r.m_dn).c_str();
    m_countryCode = xdmFieldText(r.m_countryCode).c_str();
    m_npa = xdmFieldText(r.m_npa).c_str();
    m_raId = r.m_raId;
    m_raGroup = r.m_raGroup;
    m_raName = xdmFieldText(r.m_raName).c_str();
    m_cosId = r.m_cosId;
    m_cosNumber = r.m_cosNumber;
    m_cosName = xdmFieldText(r.m_cosName).c_str();
    m_numberPlanId = r.m_numberPlanId;
    m_numberPlanName = xdmFieldText(r.m_numberPlanName).c_str();
    m_destinationId = r.m_destinationId;
    m_destinationName = xdmFieldText(r.m_destinationName).c_str();
    m_destinationType = r.m_destinationType;
    m_officeCodeId = r.m_officeCodeId;
    m_officeCode = xdmFieldText(r.m_officeCode).c_str();
    m_natureOfAddress = r.m_natureOfAddress;
    m_trafficType = r.m_trafficType;
    m_flags = r.m_flags;
    m_codeIndexName = xdmFieldText(r.m_codeIndexName).c_str();
    m_newCodeIndexName = xdmFieldText(r.m_newCodeIndexName).c_str();
    m_newCode = xdmFieldText(r.m_newCode).c_str();
    m_context = r.m_context;
    // A code index name without a nature of address makes an entry of it.
    if (m_codeIndexName.length() > 0 && m_natureOfAddress < 1)
        m_natureOfAddress = kDnNatureCodeIndex;
}

// A payload that does not decode as exactly one record is refused before any field changes. The
// record must be converted before take reads its numbers.
XdmCatalogEnum XdmDnCode::parseCreate(const void* payload, int32_t length)
{
    XdmDnCode_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmDnCode::parseCreate"))
        return kDnBadPayload;
    record.xlaConvert();
    take(record);
    identify();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> id=%d,code=%s,noa=%d,ra=%d(%d,%s),cos=%d(%d,%s),plan=%d(%s),dest=%d(%s,type=%d),"
                     "office=%d(%s),cc=%s,npa=%s,traffic=%d,flags=%d,ci=%s,newCi=%s,newCode=%s",
                     "XdmDnCode::parseCreate", __LINE__, static_cast<int>(m_id), -m_code,
                     static_cast<int>(m_natureOfAddress), static_cast<int>(m_raGroup), static_cast<int>(m_raId),
                     -m_raName, static_cast<int>(m_cosNumber), static_cast<int>(m_cosId), -m_cosName,
                     static_cast<int>(m_numberPlanId), -m_numberPlanName, static_cast<int>(m_destinationId),
                     -m_destinationName, static_cast<int>(m_destinationType), static_cast<int>(m_officeCodeId),
                     -m_officeCode, -m_countryCode, -m_npa, static_cast<int>(m_trafficType),
                     static_cast<int>(m_flags), -m_codeIndexName, -m_newCodeIndexName, -m_newCode);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCode::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveDnCode_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmDnCode::parseRemove"))
        return kDnBadPayload;
    record.xlaConvert();
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_dn).c_str();
    m_natureOfAddress = record.m_natureOfAddress;
    m_raGroup = record.m_raGroup;
    m_cosNumber = record.m_cosNumber;
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_raId = record.m_raId;
    m_raName = xdmFieldText(record.m_raName).c_str();
    m_cosId = record.m_cosId;
    m_cosName = xdmFieldText(record.m_cosName).c_str();
    m_codeIndexName = xdmFieldText(record.m_codeIndexName).c_str();
    m_context = record.m_context;
    // Applies the rule that take applies for a create: with an index name and nature 0 or below,
    // the command concerns an entry of that index. A nature of 1 or more is kept.
    if (m_codeIndexName.length() > 0 && m_natureOfAddress < 1)
        m_natureOfAddress = kDnNatureCodeIndex;
    identify();
    return XDM_CAT_SUCCESS;
}

// Keeps the row and its flags as they came, in m_row and m_rowFlags, and does not fill the
// individual code fields as the other parsers do.
XdmCatalogEnum XdmDnCode::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateDnCode_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmDnCode::parsePropagate"))
        return kDnBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    m_rowFlags = record.m_flags;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> SubCmd=%d,xlaFlags=%d", "XdmDnCode::parsePropagate", __LINE__,
                     static_cast<int>(m_subCommand), static_cast<int>(m_rowFlags));
    return XDM_CAT_SUCCESS;
}

// Turns the destination given by name or id into a resolved one and refuses what a code cannot
// route to. The lookup works on the member fields, so the steps after it, such as matchPlan and
// checkEntries, can rely on m_destinationId.
XdmCatalogEnum XdmDnCode::resolveDestination(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // The destination, resolved to its id.
    AucString text(128);
    const XdmCatalogEnum found =
        XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                 m_numberPlanId, m_numberPlanName, nullptr);
    XdmDestination::identify(text, m_destinationId, m_destinationName, m_destinationType);
    // An IP destination stored as another type of IP destination.
    if (found == kDnOtherIpType)
        return failWith(kDnNoDestination, 600, -text, -m_code);
    // Not being found is fine for types that have no stored object, such as an ENUM destination
    // without id and name. A type 3 destination that is not found is refused.
    if (found != XDM_CAT_SUCCESS && !dnAbsentAllowed(m_destinationId, m_destinationName, m_destinationType))
        return failWith(kDnNoDestination, 1027, "E164 destination", -text);
    // Calls sent to an intercept get at least one treatment.
    if (m_destinationId > 0 && (m_destinationType == kTypeIntercept || m_destinationType == kTypeInvalidCode) &&
        XdmIntercept::countTreatments(platform, database, m_destinationId) < 1)
    {
        AucString intercept(0);
        XdmModel::identify(intercept, m_destinationId, m_destinationName);
        return failWith(kDnNoTreatment, 867, -intercept, dnKeyword(), -m_identifier);
    }
    return XDM_CAT_SUCCESS;
}

// Checks and resolves everything before the first write, then makes the index if needed, inserts
// the row and passes it to translation. The order matters: the index step needs the resolved
// destination and plan, and the row's key needs the code that the index step may supply.
XdmCatalogEnum XdmDnCode::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    identify();
    XdmCatalogEnum result = validateCreate(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
        return result;
    result = resolveDestination(platform, database);
    if (result != XDM_CAT_SUCCESS)
        return result;
    result = resolveReferences(platform, database);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // A destination with a plan (generic destination, code index, code
    // process) belongs to the code's own plan.
    populatePlan(platform, database);
    // The plan must be filled in before this comparison, and createCodeIndex relies on the same
    // value when it compares the plan of an existing index.
    result = matchPlan(platform, database, m_destinationType, m_destinationId, kDnOtherPlan);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // A new entry of a code index makes the index and takes its code.
    result = createCodeIndex(platform, database, server);
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (!officeResolves(platform, database))
        return officeMissing();
    // createCodeIndex may have set m_code, so the identifier is rebuilt and the key is bound only
    // now.
    identify();
    const DBBindList key = {std::string(-m_code), static_cast<int>(m_natureOfAddress), static_cast<int>(m_raGroup),
                            static_cast<int>(m_cosNumber), static_cast<int>(m_numberPlanId)};
    int32_t duplicates = 0;
    // The same digits may be stored more than once as long as another key value differs: code 972
    // with rate area group 4 and code 972 with group 5 are two rows, while a second 972 with all
    // five values equal is a duplicate.
    if (!xdmCountBound(platform, database, (std::string("select count(*) from E164_CODE_T where ") + kDnKey).c_str(),
                       key, duplicates))
        return failWith(kDnNotStored, 1027, dnKeyword(), -m_identifier);
    if (duplicates > 0)
        return failWith(kDnDuplicate, 589, -m_identifier);
    int32_t id = 0;
    // The id is drawn from the sequence first, and the insert is skipped when that fails. RANGE is
    // a literal 1 and the code is bound twice, as CODE and END_CODE, so a row covers a single
    // code. Columns, format string and bound values must be changed together, in the same order.
    const bool inserted =
        xdmCountBound(platform, database, "select E164_CODE_T_CODE_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into E164_CODE_T(CODE, CODE_ID, RANGE, END_CODE, NOA, NPA, RA_GROUP, COS_NUMBER,"
                              " DEST_ID, DEST_TYPE, TRAFFIC_TYPE, FLAGS, OFFICE_CODE_ID, NUMBER_PLAN_ID,"
                              " COUNTRY_CODE, TRANSLATED_NEWCODE) values(?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              "%s%d%s%d%s%d%d%d%d%d%d%d%d%s%s",
                              {std::string(-m_code), static_cast<int>(id), std::string(-m_code),
                               static_cast<int>(m_natureOfAddress), std::string(-m_npa), static_cast<int>(m_raGroup),
                               static_cast<int>(m_cosNumber), static_cast<int>(m_destinationId),
                               static_cast<int>(m_destinationType), static_cast<int>(m_trafficType),
                               static_cast<int>(m_flags), static_cast<int>(m_officeCodeId),
                               static_cast<int>(m_numberPlanId), std::string(-m_countryCode),
                               std::string(-m_newCode)}) == 1;
    if (!inserted)
    {
        // After a failed insert the id supply is asked about, so that running out of ids gets its
        // own answer instead of the general one.
        if (database.availableId(platform, XDM_MODEL_E164_DN_CODE) != XDM_CAT_SUCCESS)
            return failWith(kDnNoIdLeft, 46);
        return failWith(kDnNotStored, 1049, dnKeyword(), -m_identifier);
    }
    // The id becomes part of this object only once the row exists; the identifier is then rebuilt
    // to include it.
    m_id = id;
    identify();
    // The row is already inserted when translation is tried, so a failure here must reach the
    // caller as an error. The created counter and the success text wait until translation has
    // accepted the code.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kDnTranslationCreate, 1052, dnKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_E164_DN_CODE, 1);
    xdmCatalogReply(m_reply, 1038, dnKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Reads the one row this object stands for, by id when it has one and otherwise by the five key
// values, which must then all be resolved. Returns false when nothing is read or the row does not
// decode.
bool XdmDnCode::readStored(XdmPlatform& platform, XdmDatabaseServer& database, XdmDnCode_t& stored)
{
    const std::string select = std::string("select * from E164_CODE_T where ") + (m_id >= 1 ? "CODE_ID = ?" : kDnKey);
    const DBBindList binds = m_id >= 1 ? DBBindList{static_cast<int>(m_id)}
                                       : DBBindList{std::string(-m_code), static_cast<int>(m_natureOfAddress),
                                                    static_cast<int>(m_raGroup), static_cast<int>(m_cosNumber),
                                                    static_cast<int>(m_numberPlanId)};
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_E164_DN_CODE, select.c_str(), nullptr,
                                                XDM_QUERY_ONE_ROW_FIRST, binds, bytes, rows, code);
    return data != nullptr && rows >= 1 && stored.set(data.get());
}

// Only traces and returns the number. Unlike failWith it leaves m_reply as it was.
XdmCatalogEnum XdmDnCode::officeMissing()
{
    XDM_TRACE_CATALOG("XdmDnCode", XDM_LEVEL_WARNING, static_cast<int>(kDnNoOffice), "office code",
                      static_cast<int>(m_officeCodeId));
    return kDnNoOffice;
}

// Logs a failure on its way out and passes it through, keeping the reply that the failing step has
// set.
XdmCatalogEnum XdmDnCode::traced(XdmCatalogEnum result)
{
    XDM_TRACE_CATALOG("XdmDnCode", XDM_LEVEL_WARNING, static_cast<int>(result));
    return result;
}

// A code without an office code passes. Otherwise the lookup works on the member fields for id and
// code; country code, area code and exchange are needed by the call but dropped.
bool XdmDnCode::officeResolves(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (m_officeCodeId < 1 && m_officeCode.length() == 0)
        return true;
    AucString countryCode(0);
    AucString areaCode(0);
    AucString exchange(0);
    return XdmOfficeCode::populate(platform, database, m_officeCodeId, m_officeCode, countryCode, areaCode,
                                   exchange) == XDM_CAT_SUCCESS;
}

// Resolves class of service, rate area and office code to stored rows and checks the conditions
// that depend on them. An unassigned class or rate area skips its lookup and keeps its fields as
// they are.
XdmCatalogEnum XdmDnCode::resolveReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // Class of service: the unassigned one (-1 alone, or "_Unassigned"
    // without a number) needs no row.
    AucString cos(0);
    // With id 0, number -1 without a name and number -2 with the name "_Unassigned" both skip the
    // lookup. Number -2 without a name does not: it goes to populate like a real class.
    const bool cosUnassigned = (m_cosNumber == -1 && m_cosId < 1 && m_cosName.length() == 0) ||
                               (m_cosId < 1 && m_cosNumber < -1 && std::strcmp(-m_cosName, "_Unassigned") == 0);
    if (!cosUnassigned &&
        XdmClassService::populate(platform, database, m_cosId, m_cosNumber, m_cosName) != XDM_CAT_SUCCESS)
    {
        XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
        return failWith(kDnNoClass, 1027, "class of service", -cos);
    }
    // The text is made again after the lookup, which may have completed the fields, and is used if
    // the trunk circuit rule refuses the class.
    XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
    // A trunk circuit takes class of service number 3 and no other, so an unassigned class fails
    // here too.
    if (m_destinationType == kTypeTrunkCircuit && m_cosNumber != 3)
        return failWith(kDnTrunkClass, 612, -cos, StrDestinationType(static_cast<int16_t>(m_destinationType)),
                        -m_code);
    if (m_destinationType == kTypeTime)
    {
        AucString text(0);
        const XdmCatalogEnum complete =
            XdmTimeDestination::validateCompleteness(platform, database, text, m_destinationName, m_destinationId);
        // The time destination check writes its own explanation, which becomes the reply, and its
        // result is returned unchanged.
        if (complete != XDM_CAT_SUCCESS)
        {
            m_reply = -text;
            return complete;
        }
    }
    // Rate area: the same rule for the unassigned one.
    const bool raUnassigned = (m_raGroup == -1 && m_raId < 1 && m_raName.length() == 0) ||
                              (m_raId < 1 && m_raGroup < -1 && std::strcmp(-m_raName, "_Unassigned") == 0);
    // The rate area lookup wants an id and an NPA-NXX as well; neither is used for the code, so
    // they go into local variables.
    int32_t scratch = 0;
    AucString npaNxx(0);
    if (!raUnassigned &&
        XdmRateArea::populate(platform, database, scratch, m_raId, m_raGroup, m_raName, npaNxx) != XDM_CAT_SUCCESS)
    {
        AucString rate(0);
        XdmRateArea::identify(rate, 0, m_raId, m_raGroup, m_raName, npaNxx);
        return failWith(kDnNoRate, 1027, "rate area", -rate);
    }
    if (!officeResolves(platform, database))
        return officeMissing();
    return XDM_CAT_SUCCESS;
}

// Completes the command from the stored row, checks the result as if it were new, renames the
// index if asked and then updates the row. Reading comes first because the rules judge the whole
// entry, including values the command did not mention.
XdmCatalogEnum XdmDnCode::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    // The one stored row, with what the command leaves open read from it;
    // its key (code, nature of address, rate area group, class of service
    // number, plan) never changes.
    AucString condition(0);
    XdmCatalogEnum result = populate(platform, database, condition);
    if (result != XDM_CAT_SUCCESS)
        return traced(result);
    identify();
    if (m_destinationType == kTypeTime)
    {
        AucString text(0);
        const XdmCatalogEnum complete =
            XdmTimeDestination::validateCompleteness(platform, database, text, m_destinationName, m_destinationId);
        if (complete != XDM_CAT_SUCCESS)
        {
            m_reply = -text;
            return complete;
        }
    }
    else if (m_destinationId > 0 && (m_destinationType == kTypeIntercept || m_destinationType == kTypeInvalidCode) &&
             XdmIntercept::countTreatments(platform, database, m_destinationId) < 1)
    {
        AucString intercept(0);
        XdmModel::identify(intercept, m_destinationId, m_destinationName);
        return failWith(kDnNoTreatment, 867, -intercept, dnKeyword(), -m_identifier);
    }
    // The rules see the code index name the entry is to have.
    const std::string oldIndexName = -m_codeIndexName;
    // The new name stands in only while the rules run. It is put back before modifyCodeIndex,
    // which finds the index by its old name; with the new name still in place it would look for an
    // index that has not been renamed yet.
    if (m_newCodeIndexName.length() > 0)
        m_codeIndexName = -m_newCodeIndexName;
    result = validateCreate(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
        return traced(result);
    populatePlan(platform, database);
    result = matchPlan(platform, database, m_destinationType, m_destinationId, kDnOtherPlan);
    if (result != XDM_CAT_SUCCESS)
        return result;
    m_codeIndexName = oldIndexName.c_str();
    // A new code index name renames the index of the entry.
    result = modifyCodeIndex(platform, database, server);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // The key columns are missing from the set list on purpose of the rule above, and the row is
    // found by CODE_ID. Any count other than 1 is a failure, so a row that has meanwhile gone is
    // reported and not passed over.
    if (database.executeBound(platform,
                              "update E164_CODE_T set RANGE = 1, DEST_ID = ?, DEST_TYPE = ?, COUNTRY_CODE = ?, NPA = ?,"
                              " TRAFFIC_TYPE = ?, FLAGS = ?, OFFICE_CODE_ID = ?, TRANSLATED_NEWCODE = ? where CODE_ID = ?",
                              "%d%d%s%s%d%d%d%s%d",
                              {static_cast<int>(m_destinationId), static_cast<int>(m_destinationType),
                               std::string(-m_countryCode), std::string(-m_npa), static_cast<int>(m_trafficType),
                               static_cast<int>(m_flags), static_cast<int>(m_officeCodeId), std::string(-m_newCode),
                               static_cast<int>(m_id)}) != 1)
        return failWith(kDnNotModified, 1050, dnKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kDnTranslationModify, 1053, dnKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_E164_DN_CODE, 1);
    xdmCatalogReply(m_reply, 1039, dnKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Finds the single stored row, takes its values, checks the index it belongs to, and only then
// deletes. The index follows if this was its last entry, and translation comes last.
XdmCatalogEnum XdmDnCode::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    identify();
    XdmCatalogEnum result = validateRemove(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // The stored row (by id, else by its identifying values) gives the
    // values its translation row was written with.
    if (m_code.length() == 0 && m_codeIndexName.length() > 0 && !readCodeIndexCode(platform, database))
        return failWith(kDnNotFound, 1027, xdmCategoryName(XDM_MODEL_DN_CODE_INDEX), -m_codeIndexName);
    AucString condition(0);
    // The lookup is given the member fields, so references stated by name can be resolved and
    // readStored can then find the row by id or key.
    const XdmCatalogEnum found =
        populate(platform, database, m_id, m_code, m_codeIndexName, m_natureOfAddress, m_raId, m_raGroup, m_raName,
                 m_cosId, m_cosNumber, m_cosName, m_numberPlanId, m_numberPlanName, &condition);
    identify();
    if (found != XDM_CAT_SUCCESS)
    {
        // An unknown reference, or no single row, is told by its own text.
        const int catalog = static_cast<int>(found);
        if (catalog == 805 || catalog == 1026 || catalog == 587 || catalog == 786)
            m_reply = XdmCatalogList[static_cast<int16_t>(catalog)];
        else if (catalog == 1032)
            xdmCatalogReply(m_reply, 1032, -m_identifier);
        return traced(found);
    }
    XdmDnCode_t stored;
    if (!readStored(platform, database, stored))
        return failWith(kDnNotFound, 1027, dnKeyword(), -m_identifier);
    // take replaces every field it covers, the index name included. The name that was settled for
    // this command is saved and put back, because the check below compares it with the index.
    const std::string codeIndexName = -m_codeIndexName;
    take(stored);
    m_codeIndexName = codeIndexName.c_str();
    identify();
    // An entry belongs to the code index its code names; the name given
    // must be that index's.
    if (m_natureOfAddress == kDnNatureCodeIndex)
    {
        // For an entry, the code is the index id as text: code "42" belongs to index 42. A name
        // that belongs to another index makes the lookup fail, and the command ends before
        // anything is deleted.
        int32_t indexId = static_cast<int32_t>(std::strtol(-m_code, nullptr, 10));
        AucString indexCode(0);
        indexCode = -m_code;
        XdmDnCodeIndex index(m_codeIndexName, indexId);
        const XdmCatalogEnum indexed =
            index.populate(platform, database, indexId, indexCode, m_codeIndexName, nullptr, nullptr);
        if (indexed != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, 1027, xdmCategoryName(XDM_MODEL_DN_CODE_INDEX), -m_code);
            return indexed;
        }
    }
    // Exactly one row must go; a count of 0 is reported as a failure.
    if (database.executeBound(platform, "delete from E164_CODE_T where CODE_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(kDnNotRemoved, 1051, dnKeyword(), -m_identifier);
    // The last entry of a code index takes the index with it.
    result = removeCodeIndex(platform, database, server);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // The fields still hold what take read from the stored row, so translation can be told about
    // the code although its row is gone.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kDnTranslationRemove, 1054, dnKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_E164_DN_CODE, 1);
    xdmCatalogReply(m_reply, 1040, dnKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
