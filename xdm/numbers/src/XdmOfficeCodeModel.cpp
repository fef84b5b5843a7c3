// The office code model: parsing, rules, create, remove, the split other
// models use, the translation row and its partner copy.
#include "XdmOfficeCodeModel.h"

#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmOfficeCode.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmTranslationServer.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Result codes handed back to the caller. The number of the reply text is a separate argument of
// failWith and can differ: a duplicate on create returns 654 but fills in text 655.
constexpr auto kOcBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kOcBadCode = static_cast<XdmCatalogEnum>(659);
constexpr auto kOcBadLength = static_cast<XdmCatalogEnum>(660);
constexpr auto kOcBadImport = static_cast<XdmCatalogEnum>(661);
constexpr auto kOcUnknown = static_cast<XdmCatalogEnum>(653);
constexpr auto kOcExists = static_cast<XdmCatalogEnum>(654);
constexpr auto kOcNotRemoved = static_cast<XdmCatalogEnum>(656);
constexpr auto kOcReferenced = static_cast<XdmCatalogEnum>(657);
constexpr auto kOcNotStored = static_cast<XdmCatalogEnum>(42);
constexpr auto kOcTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr auto kOcTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr auto kOcTranslationModify = static_cast<XdmCatalogEnum>(76);
constexpr auto kOcNotModified = static_cast<XdmCatalogEnum>(43);
constexpr int kOcAllow = XdmModel::XDM_ALLOW_DEFAULT;
constexpr int kOcRequire = XdmModel::XDM_NO_DEFAULT;
// The destination type whose DEST_ID holds an office code id. countReferences binds it as the
// first parameter of each of its counts.
constexpr int32_t kOcDestHomeDn = 12;
constexpr auto kOcNotServed = static_cast<XdmCatalogEnum>(5);
constexpr int32_t kMsgPropagateOfficeCode = 0x10005A1;

const char* ocKeyword() { return xdmCategoryName(XDM_MODEL_OFFICE_CODE); }

// The precision limits how much of the source is read and N limits what is written, so the field
// ends in a terminator even when the text is cut. A null source gives an empty field.
template <std::size_t N>
void ocCopy(char (&to)[N], const char* from, std::size_t limit)
{
    std::snprintf(to, N, "%.*s", static_cast<int>(limit), from != nullptr ? from : "");
}

// The stored row of the condition's single match.
bool ocReadOne(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id, const AucString& code,
             XdmOfficeCode_t& row)
{
    // With neither an id nor digits there is nothing to select by, so the answer is false without
    // a query. With both, the id decides and the digits are ignored.
    if (id < 1 && code.length() == 0)
        return false;
    const char* select = id >= 1 ? "select * from E164_OFFICE_CODE_T where CODE_ID = ?"
                                 : "select * from E164_OFFICE_CODE_T where CODE = ?";
    // The value is bound, not pasted into the statement. Unary minus on an AucString gives its
    // characters as a C string, here and in the rest of the code.
    const DBBindList binds = id >= 1 ? DBBindList{static_cast<int>(id)} : DBBindList{std::string(-code)};
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t result = 0;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_OFFICE_CODE, select, nullptr, XDM_QUERY_ONE_ROW_FIRST,
                                                binds, bytes, rows, result);
    // The false selects the plain row layout. assignQuery passes m_enhanced instead, because the
    // enhanced query's rows carry two more columns.
    return data != nullptr && rows >= 1 && row.set(data.get(), false);
}
} // namespace

XdmOfficeCode::XdmOfficeCode()
{
    setModelType(XDM_MODEL_OFFICE_CODE);
    m_fileName = "OfficeCodeFile";
    // The qualified name keeps the call in this class while the object is still being built, and
    // false leaves out XdmCode's own clear, as the base part has just been constructed.
    XdmOfficeCode::clear(false);
}

void XdmOfficeCode::clear(bool derived)
{
    m_code.clear(false);
    m_chargeArea.clear(false);
    m_countryCodeLength = m_areaCodeLength = m_attributes = 0;
    // -1 stands for a value the command left open. validateImport lets it through only where a
    // default is allowed.
    m_importActivate = -1;
    m_row = XLA::XlaTblOfficeCode{};
    m_rowFlags = 0;
    m_queryDestinationType = -2;
    // -1 lies outside the 1 to 11 that validateQuery accepts, so a query or count has to bring its
    // own filter.
    m_dnFilter = -1;
    // -1 means not stated. Only 0 switches countReferences off, so a model that never parsed a
    // query still counts its references before a remove.
    m_countActive = -1;
    m_tcgAlwaysHide = false;
    m_enhanced = false;
    m_results.clear();
    if (derived)
        XdmCode::clear(true);
}

// Formats a catalog text into the reply, traces it and returns the given result, so a check can
// fail in one return statement. The variable arguments must match the placeholders of the chosen
// text in number and type, as the compiler cannot check them against a text picked at run time.
// Text beyond 255 characters is cut.
XdmCatalogEnum XdmOfficeCode::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmOfficeCode", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

// The digits and the id are joined without a separator: code 1972 with id 5 reads 19725. An id
// below 1 is left out, so a code not yet stored is named by its digits alone.
XdmCatalogEnum XdmOfficeCode::identify(AucString& text, int32_t id, const AucString& code)
{
    std::string out = -code;
    if (id >= 1)
        out += std::to_string(id);
    text = out.c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOfficeCode::identify() { return identify(m_identifier, m_id, m_code); }

XdmCatalogEnum XdmOfficeCode::parseCreate(const void* payload, int32_t length)
{
    XdmOfficeCode_t record;
    // Nothing of the model is changed until the record has decoded, so a bad payload leaves the
    // earlier values in place.
    if (!xdmDecodeExact(record, payload, length, 20, "XdmOfficeCode::parseCreate"))
        return kOcBadPayload;
    // The conversion has to come before the first field is read, since the members below are plain
    // copies.
    record.xlaConvert();
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_code).c_str();
    m_countryCodeLength = record.m_countryCodeLength;
    m_areaCodeLength = record.m_areaCodeLength;
    m_attributes = record.m_attributes;
    // The import switch is derived from the record and kept beside m_attributes. Code that
    // replaces the attributes from another row has to refresh both, as populate does.
    m_importActivate = record.getImportActivate();
    m_chargeArea = xdmFieldText(record.m_chargeArea).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// Takes only the id, the digits and the context. The split lengths, attributes and charge area are
// filled in by remove from the stored row before the translation row is built.
XdmCatalogEnum XdmOfficeCode::parseRemove(const void* payload, int32_t length)
{
    XdmOfficeCodeId_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmOfficeCode::parseRemove"))
        return kOcBadPayload;
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_code).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// Unpacks the copy a partner broadcast from translate. The row and its flags go straight into
// m_row and m_rowFlags, and the command goes into m_subCommand, which propagate reads in place of
// m_commandType.
XdmCatalogEnum XdmOfficeCode::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateOfficeCode_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmOfficeCode::parsePropagate"))
        return kOcBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    m_rowFlags = record.m_flags;
    XDM_TRACE_CATALOG("XdmOfficeCode::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// The rules that hold under any configuration: 1 to MAX_CODE characters, digits only, not all
// zeros, and a split that fits. Code 1972555 with lengths 1 and 3 passes because 4 is within 7;
// 000 fails for want of a non-zero digit.
bool XdmOfficeCode::validateOffice(const AucString& code, int32_t countryCodeLength, int32_t areaCodeLength)
{
    const int n = code.length();
    if (n < 1 || n > MAX_CODE || countryCodeLength < 0 || areaCodeLength < 0 ||
        countryCodeLength + areaCodeLength > n)
        return false;
    bool nonZero = false;
    for (const char* c = -code; *c != '\0'; ++c)
    {
        // isdigit is undefined for negative values other than EOF, which a plain char may hold, so
        // the cast has to stay.
        if (std::isdigit(static_cast<unsigned char>(*c)) == 0)
            return false;
        nonZero = nonZero || *c != '0';
    }
    return nonZero;
}

XdmCatalogEnum XdmOfficeCode::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    // The same three locals serve one getter after another, so each rule must be set before the
    // next call overwrites them.
    configuration.getOfficeCountryCode(minimum, maximum, characters);
    m_countryCodeRule.set(minimum, maximum, characters);
    configuration.getOfficeAreaCode(minimum, maximum, characters);
    m_areaCodeRule.set(minimum, maximum, characters);
    configuration.getOfficeDigits(minimum, maximum, characters);
    // The configured maximum is capped at MAX_CODE, so a wider setting cannot admit a code longer
    // than the fixed check allows.
    m_digitRule.set(minimum, maximum < MAX_CODE ? maximum : MAX_CODE, characters);
    configuration.getOfficeCountryCodeFirst(minimum, maximum);
    m_countryCodeFirst.set(minimum, maximum);
    configuration.getOfficeAreaCodeFirst(minimum, maximum);
    m_areaCodeFirst.set(minimum, maximum);
    configuration.getOfficeExchangeFirst(minimum, maximum);
    m_exchangeFirst.set(minimum, maximum);
    setQueryConfiguration(configuration);
    return XdmModel::setConfiguration(configuration);
}

// Adds the configured rules to the fixed ones. The fixed check has to run first: it guarantees
// digits only and a split inside the code, which the position look-ups below rely on.
bool XdmOfficeCode::validateOffice(const AucString& code, int32_t countryCodeLength, int32_t areaCodeLength,
                                   int allowDefault) const
{
    if (!validateOffice(code, countryCodeLength, areaCodeLength) ||
        !XdmModel::validateCode(code, m_digitRule, allowDefault) || std::strchr(-code, '%') != nullptr)
        return false;
    const char* digits = -code;
    // The position is where a part starts. For 1972555 split 1 and 3, the country code is judged
    // by the 1 at position 0, the area code by the 9 at position 1 and the exchange by the 5 at
    // position 4.
    const auto firstWithin = [&](int32_t position, const XdmDigitPair& range) {
        return range.inRange(digits[position] - '0');
    };
    if (countryCodeLength > 0 && !firstWithin(0, m_countryCodeFirst))
        return false;
    if (areaCodeLength > 0 && !firstWithin(countryCodeLength, m_areaCodeFirst))
        return false;
    // When country and area code use up all the digits there is no exchange digit to test, and the
    // code passes.
    return countryCodeLength + areaCodeLength >= code.length() ||
           firstWithin(countryCodeLength + areaCodeLength, m_exchangeFirst);
}

// A length below the minimum counts as a default and passes only where defaults are allowed, while
// one above the maximum fails either way. With a rule of 1 to 3, a length of 0 is refused under
// kOcRequire and 4 is refused always.
bool XdmOfficeCode::validateOfficeLength(int32_t length, const XdmDigitPair& rule, int allowDefault)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    rule.get(minimum, maximum);
    if (length < minimum)
        return allowDefault == kOcAllow;
    return length <= maximum;
}

// 0 is valid in every market, 1 only in the ANSI market, and -1 only where the value may stay
// open.
bool XdmOfficeCode::validateImport(int32_t value, bool ansiMarket, int allowDefault)
{
    switch (value)
    {
    case 0: return true;
    case 1: return ansiMarket;
    case -1: return allowDefault == kOcAllow;
    default: return false;
    }
}

// Serves create directly and modify once populate has merged the stored values, so with kOcRequire
// a value still open at this point is an error.
XdmCatalogEnum XdmOfficeCode::validateCreate(XdmPlatform& platform, XdmDatabaseServer&, bool)
{
    identify();
    const bool codeValid = validateOffice(m_code, m_countryCodeLength, m_areaCodeLength, kOcRequire) &&
                           validateOfficeLength(m_code.length(), m_digitRule, kOcRequire);
    // A create must carry a valid code. A modify may name its row by id instead, so the digit
    // rules need not hold for it. Any other command type is refused with the bad code result.
    const bool accepted = m_commandType == XDM_COMMAND_CREATE ? codeValid
                          : m_commandType == XDM_COMMAND_MODIFY
                              ? XdmModel::validateId(m_id, kOcRequire) || codeValid
                              : false;
    if (!accepted)
        return failWith(kOcBadCode, 659, -m_identifier);
    if (!validateOfficeLength(m_countryCodeLength, m_countryCodeRule, kOcRequire))
        return failWith(kOcBadLength, 660, "Country", static_cast<int>(m_countryCodeLength), -m_identifier);
    if (!validateOfficeLength(m_areaCodeLength, m_areaCodeRule, kOcRequire))
        return failWith(kOcBadLength, 660, "Area", static_cast<int>(m_areaCodeLength), -m_identifier);
    if (!validateImport(m_importActivate, platform.ansiMarket(), kOcRequire))
    {
        static const char* const kImport[] = {"UNASSIGNED", "NO", "YES"};
        // The value shifted by one picks the word: -1 gives UNASSIGNED, 0 gives NO and 1 gives
        // YES. Anything outside that range also reads UNASSIGNED, which keeps the index inside the
        // array.
        const int index = m_importActivate >= -1 && m_importActivate <= 1 ? m_importActivate + 1 : 0;
        return failWith(kOcBadImport, 661, kImport[index], -m_identifier);
    }
    return XDM_CAT_SUCCESS;
}

// The configured digit rules are not applied here, so a code stored under other rules can still be
// removed.
XdmCatalogEnum XdmOfficeCode::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // An id, else a code that could be a name (no quote, no comma).
    if (!XdmModel::validateId(m_id, kOcRequire) && !XdmModel::validateName(m_code, kOcRequire))
        return failWith(kOcBadCode, 659, -m_identifier);
    return XDM_CAT_SUCCESS;
}

// The look-up with the split. The id and the code are both input and output; the three parts are
// input only while the code is empty, and output on success.
XdmCatalogEnum XdmOfficeCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                       AucString& code, AucString& countryCode, AucString& areaCode,
                                       AucString& exchange)
{
    XdmOfficeCode_t row;
    // Parts given without a code are joined into one, so 1, 972 and 555 look up 1972555.
    if (code.length() == 0 && (countryCode.length() > 0 || areaCode.length() > 0 || exchange.length() > 0))
        code = (std::string(-countryCode) + -areaCode + -exchange).c_str();
    // Clearing has to wait until the join above has read the parts. Done here, it also leaves them
    // empty on each failure path below.
    countryCode.clear(false);
    areaCode.clear(false);
    exchange.clear(false);
    const char* fn = "XdmOfficeCode::populate";
    // The row is named by its id, else by its digits.
    if (id < 1 && code.length() == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> No unique condition for (%d,%s)", fn, __LINE__,
                         static_cast<int>(id), -code);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Cannot determine unique condition for office code (%d,%s)", fn,
                         __LINE__, static_cast<int>(id), -code);
        return kOcUnknown;
    }
    if (!ocReadOne(platform, database, id, code, row))
    {
        // This text is only for the trace; the query in ocReadOne binds its value.
        const std::string condition =
            id >= 1 ? "CODE_ID = " + std::to_string(id) : "CODE = '" + std::string(-code) + "'";
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to retrieve office code with condition [%s]", fn, __LINE__,
                         condition.c_str());
        return kOcUnknown;
    }
    // The id and the digits the caller gave stay; what it left open comes
    // from the row, and the digits are split by the stored lengths.
    if (id < 1)
        id = row.m_id;
    if (code.length() == 0)
        code = xdmFieldText(row.m_code).c_str();
    const std::string digits = -code;
    // Stored lengths are clamped to what the digits can hold, which keeps substr from throwing.
    // Lengths 1 and 3 split 1972555 into 1, 972 and 555; with only 19 they give 1, 9 and an empty
    // exchange.
    const std::size_t cc = std::min<std::size_t>(row.m_countryCodeLength < 0 ? 0 : row.m_countryCodeLength,
                                                  digits.size());
    const std::size_t ac = std::min<std::size_t>(row.m_areaCodeLength < 0 ? 0 : row.m_areaCodeLength,
                                                  digits.size() - cc);
    countryCode = digits.substr(0, cc).c_str();
    areaCode = digits.substr(cc, ac).c_str();
    exchange = digits.substr(cc + ac).c_str();
    return XDM_CAT_SUCCESS;
}

// Refuses a duplicate, draws an id, inserts the row and then writes the translation row. The
// created count and the success reply come only after all of these have worked.
XdmCatalogEnum XdmOfficeCode::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* server)
{
    identify();
    int32_t existing = 0;
    // A count that cannot be taken is reported as not stored, which keeps it apart from a real
    // duplicate.
    if (!xdmCountBound(platform, database, "select count(*) from E164_OFFICE_CODE_T where CODE = ?",
                       {std::string(-m_code)}, existing))
        return failWith(kOcNotStored, 1027, ocKeyword(), -m_identifier);
    if (existing > 0)
        return failWith(kOcExists, 655, -m_identifier);
    int32_t id = 0;
    // The && fixes the order: the sequence value is read into id first, and the insert that uses
    // it runs only if that worked. Exactly one inserted row counts as success.
    const bool inserted =
        xdmCountBound(platform, database, "select E164_OFFICE_CODE_T_CODE_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into E164_OFFICE_CODE_T(CODE, CODE_ID, AREA_CODE_LEN, ATTRIBUTES, JP_CHARGE_AREA,"
                              " COUNTRY_CODE_LEN) values(?, ?, ?, ?, ?, ?)",
                              "%s%d%d%d%s%d",
                              {std::string(-m_code), static_cast<int>(id), static_cast<int>(m_areaCodeLength),
                               static_cast<int>(m_attributes), std::string(-m_chargeArea),
                               static_cast<int>(m_countryCodeLength)}) == 1;
    // Every insert that fails, an exhausted sequence included, is a row
    // that could not be stored.
    if (!inserted)
        return failWith(kOcNotStored, 1049, ocKeyword(), -m_identifier);
    // The id enters the model only once the row is stored. The identifier is rebuilt so that later
    // replies show it, and translate below copies m_id into its row.
    m_id = id;
    identify();
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kOcTranslationCreate, 1052, ocKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_OFFICE_CODE, 1);
    xdmCatalogReply(m_reply, 1038, ocKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Reads the stored row for a modify and fills the gaps of the command from it, so that validation
// and the update both see a complete office code.
XdmCatalogEnum XdmOfficeCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    XdmOfficeCode_t stored;
    // This only adds a trace. The failure itself comes from ocReadOne, which returns false for the
    // same case.
    if (m_id < 1 && m_code.length() == 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> No unique condition for (%d,%s)", "XdmOfficeCode::populate",
                         __LINE__, static_cast<int>(m_id), -m_code);
    if (!ocReadOne(platform, database, m_id, m_code, stored))
        return failWith(kOcUnknown, 1027, ocKeyword(), -m_identifier);
    m_id = stored.m_id;
    m_code = xdmFieldText(stored.m_code).c_str();
    condition = "CODE_ID = ?";
    identify();
    // What the command leaves open keeps its stored value.
    if (m_countryCodeLength < 1)
        m_countryCodeLength = stored.m_countryCodeLength;
    if (m_areaCodeLength < 1)
        m_areaCodeLength = stored.m_areaCodeLength;
    // A negative value marks the attributes as open. The import switch is part of them, so the two
    // are taken from the stored row together.
    if (m_attributes < 0)
    {
        m_attributes = stored.m_attributes;
        m_importActivate = stored.getImportActivate();
    }
    // A single underscore marks the charge area as open. An empty one is a real value and
    // overwrites what is stored.
    if (std::strcmp(-m_chargeArea, "_") == 0)
        m_chargeArea = xdmFieldText(stored.m_chargeArea).c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOfficeCode::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* server)
{
    AucString condition(0);
    XdmCatalogEnum result = populate(platform, database, condition);
    if (result != XDM_CAT_SUCCESS)
        return result;
    identify();
    // Validation has to follow populate: before the merge, a command that names only an id and one
    // changed field would fail the length checks.
    result = validateCreate(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // The digits, their split and the id never change.
    XdmOfficeCode_t stored;
    ocReadOne(platform, database, m_id, m_code, stored);
    // The lengths sent with the command were validated but are not written. Putting the stored
    // ones back keeps the translation row, which is built from these members, in step with the
    // columns the update leaves alone.
    m_countryCodeLength = stored.m_countryCodeLength;
    m_areaCodeLength = stored.m_areaCodeLength;
    // Anything other than exactly one changed row is a failure, including a row that went away
    // after it was read.
    if (database.executeBound(platform, "update E164_OFFICE_CODE_T set ATTRIBUTES = ?, JP_CHARGE_AREA = ? where CODE_ID = ?",
                              "%d%s%d",
                              {static_cast<int>(m_attributes), std::string(-m_chargeArea), static_cast<int>(m_id)}) != 1)
        return failWith(kOcNotModified, 1050, ocKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kOcTranslationModify, 1053, ocKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_OFFICE_CODE, 1);
    xdmCatalogReply(m_reply, 1039, ocKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Adapter for callers that hold base pointers. The casts are unchecked, so the record must be an
// XdmOfficeCode_t and the references an XdmOfficeCodeRef_t. Result 3 answers a null pointer.
XdmCatalogEnum XdmOfficeCode::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                              XdmBaseRef_t* references)
{
    if (record == nullptr || references == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    return countReferences(platform, database, static_cast<XdmOfficeCode_t*>(record)->m_id,
                           static_cast<XdmOfficeCodeRef_t*>(references));
}

XdmCatalogEnum XdmOfficeCode::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                              XdmOfficeCodeRef_t* references)
{
    if (references == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    references->clear();
    // A query that takes no reference counts (count-active 0) counts nothing.
    if (m_countActive == 0)
        return XDM_CAT_SUCCESS;
    // Outside a query only whether any reference exists is asked.
    const bool query = m_commandType == XDM_COMMAND_QUERY;
    // The limit sits inside the inner select, so outside a query each count stops at the first
    // match and is 0 or 1. With 40 home DNs a remove sees 1, a query 40.
    const std::string only = query ? "" : " limit 1";
    // Each count binds the same two values, the destination type as ?1 and the office code id as
    // ?2, so a table clause has to use both.
    const auto countOf = [&](const std::string& from, int32_t& n) {
        return xdmCountBound(platform, database, ("select count(*) from (select 1 from " + from + only + ")").c_str(),
                             {static_cast<int>(kOcDestHomeDn), static_cast<int>(id)}, n);
    };
    // Counts that are skipped for the current command, or come after a failure, stay 0.
    int32_t counts[6] = {};
    using eCounter = XdmOfficeCodeRef_t::eCounter;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    const auto step = [&](bool run, const std::string& from, eCounter at) {
        // The first count that fails ends the walk with the database
        // server's code of a failed row count.
        if (result == XDM_CAT_SUCCESS && run && !countOf(from, counts[at]))
            result = XDM_CAT_NOT_FOUND;
    };
    step(!query, "PREFIX_ACCESS_CODE_T where PAC_DEST_TYPE = ?1 and PAC_DEST_ID = ?2", eCounter::PREFIXES);
    step(!query, "PNP_LOCATION_EXTENSION_T where EXT_DEST_TYPE = ?1 and EXT_DEST_ID = ?2",
         eCounter::LOCATION_EXTENSIONS);
    // The two conditions share one count, so a code that both points at the office code and
    // belongs to it is counted once.
    step(true, "E164_CODE_T where (DEST_TYPE = ?1 and DEST_ID = ?2) or OFFICE_CODE_ID = ?2", eCounter::DN_CODES);
    // The test of ?1 against itself filters nothing; it only gives the first bound value a place
    // in a statement that does not need it.
    step(true, "E164_DN_T where ?1 = ?1 and OFFICE_CODE_ID = ?2", eCounter::HOME_DNS);
    step(query, "E164_DN_T where ?1 = ?1 and DEST_TYPE = 11 and OFFICE_CODE_ID = ?2", eCounter::VACANT);
    step(query, "E164_DN_T where ?1 = ?1 and DEST_TYPE = 13 and OFFICE_CODE_ID = ?2", eCounter::DISCONNECTED);
    // The counters are set after a failure too, with what was counted up to then, so the caller
    // has to look at the result before trusting them.
    references->set(counts);
    return result;
}

// Lists the kinds of objects that still use the office code. Outside a query the total is no true
// number of references, since the first four kinds add at most 1 each while branch offices are
// counted in full: 40 DN codes and 2 branch offices give 3. remove asks only whether it is above
// 0.
XdmCatalogEnum XdmOfficeCode::countParents(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& total,
                                           std::string& kinds)
{
    total = 0;
    kinds.clear();
    XdmOfficeCodeRef_t references;
    // A failed reference count must not read as no references, so it ends here and the remove is
    // refused.
    if (countReferences(platform, database, m_id, &references) != XDM_CAT_SUCCESS)
        return kOcNotRemoved;
    using eCounter = XdmOfficeCodeRef_t::eCounter;
    const std::pair<eCounter, const char*> kindsOf[] = {{eCounter::DN_CODES, "E164 DN code"},
                                                         {eCounter::HOME_DNS, "home DN"},
                                                         {eCounter::PREFIXES, "E164 prefix"},
                                                         {eCounter::LOCATION_EXTENSIONS, "PNP location extension"}};
    for (const auto& [at, keyword] : kindsOf)
    {
        const int32_t n = references.m_counters[at];
        if (n > 0)
        {
            total += n;
            kinds += (kinds.empty() ? "" : ", ") + std::string(keyword);
        }
    }
    // Branch offices of the office code; a count that cannot be taken is
    // only traced.
    int32_t branches = 0;
    if (!xdmCountBound(platform, database, "select count(*) from BRANCH_OFFICE_T where OFFICE_CODE_ID = ?",
                       {static_cast<int>(m_id)}, branches))
        XDM_TRACE_CATALOG("XdmOfficeCode::countParents", XDM_LEVEL_WARNING, 45);
    else if (branches > 0)
    {
        total += branches;
        kinds += (kinds.empty() ? "" : ", ") + std::string("branch office");
    }
    return XDM_CAT_SUCCESS;
}

// Checks for references before it deletes, and deletes before it updates the translation. Each
// step returns on failure, so the later ones do not run.
XdmCatalogEnum XdmOfficeCode::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                     XdmTranslationServer* server)
{
    // The office code as the look-up with the split finds it (which tells
    // why it finds none), then its stored row.
    AucString countryCode(0), areaCode(0), exchange(0);
    XdmOfficeCode_t stored;
    // The look-up writes the id and the digits it finds into m_id and m_code, and the second read
    // then uses them.
    if (populate(platform, database, m_id, m_code, countryCode, areaCode, exchange) != XDM_CAT_SUCCESS ||
        !ocReadOne(platform, database, m_id, m_code, stored))
        return failWith(kOcUnknown, 653, ocKeyword(), -m_identifier);
    // The members take the whole stored row now, because after the delete they are the only source
    // left for the translation row.
    m_id = stored.m_id;
    m_code = xdmFieldText(stored.m_code).c_str();
    m_countryCodeLength = stored.m_countryCodeLength;
    m_areaCodeLength = stored.m_areaCodeLength;
    m_attributes = stored.m_attributes;
    m_chargeArea = xdmFieldText(stored.m_chargeArea).c_str();
    identify();
    int32_t total = 0;
    std::string kinds;
    if (countParents(platform, database, total, kinds) != XDM_CAT_SUCCESS)
        return failWith(kOcNotRemoved, 1051, ocKeyword(), -m_identifier);
    // The reply names the kinds that block the remove, for example "home DN, branch office", so
    // the user knows what to take away first.
    if (total > 0)
        return failWith(kOcReferenced, 1057, ocKeyword(), kinds.c_str());
    if (database.executeBound(platform, "delete from E164_OFFICE_CODE_T where CODE_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(kOcNotRemoved, 1051, ocKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kOcTranslationRemove, 1054, ocKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_OFFICE_CODE, 1);
    xdmCatalogReply(m_reply, 1040, ocKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Builds the translation row and hands it to the server. With a record, the row comes from it and
// is created locally only. Without one, it comes from the members, follows the current command and
// is passed on to the partners.
XdmCatalogEnum XdmOfficeCode::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without active translation there is nothing to keep in step, so this counts as success and
    // no partner copy is sent either.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    // All bits are set, so a modify marks every field of the row as changed, here and in the copy
    // a partner applies.
    m_rowFlags = 0xFFFFFFFFu;
    // Starting from an empty row keeps values of an earlier command or record out of this one.
    m_row = XLA::XlaTblOfficeCode{};
    // The row keeps the digits, the id, the split lengths (area code, then
    // country code), the charge area and the attributes.
    if (record != nullptr)
    {
        const auto* r = static_cast<const XdmOfficeCode_t*>(record);
        ocCopy(m_row.m_code, xdmFieldText(r->m_code).c_str(), MAX_CODE);
        m_row.m_officeId = r->m_id;
        m_row.m_areaCodeLength = r->m_areaCodeLength;
        m_row.m_countryCodeLength = r->m_countryCodeLength;
        ocCopy(m_row.m_chargeArea, xdmFieldText(r->m_chargeArea).c_str(), 6);
        m_row.m_attributes = r->m_attributes;
    }
    else
    {
        ocCopy(m_row.m_code, -m_code, MAX_CODE);
        m_row.m_officeId = m_id;
        m_row.m_areaCodeLength = m_areaCodeLength;
        m_row.m_countryCodeLength = m_countryCodeLength;
        ocCopy(m_row.m_chargeArea, -m_chargeArea, 6);
        m_row.m_attributes = m_attributes;
    }
    const XdmCommandCategoryEnum command = record != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    XdmCatalogEnum result = kOcNotServed;
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_row, m_rowFlags); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return kOcNotServed;
    }
    // Partners hear only of a command that worked here. A row built from a record, and a platform
    // with a node breadth of 1 or less, stop at the local result.
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() <= 1)
        return result;
    XdmPropagateOfficeCode_t copy;
    copy.set(command, platform.getOrigin(), m_row, m_rowFlags);
    std::vector<unsigned char> image(XdmPropagateOfficeCode_t::IMAGE_SIZE);
    // The image must fill its fixed size exactly before it is sent, since parsePropagate on the
    // other side decodes an exact length.
    const bool sent = copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateOfficeCode_t::IMAGE_SIZE &&
                      platform.broadcastMessage(kMsgPropagateOfficeCode, image.data(),
                                                static_cast<int32_t>(image.size()), false);
    // Only a broadcast that went is traced as passed on; the platform traces
    // each partner a send did not reach.
    if (sent)
        XDM_TRACE_CATALOG("XdmOfficeCode::translate", XDM_LEVEL_FLOW, 1126, ocKeyword());
    // The local translation is done at this point, so a broadcast that failed does not turn the
    // command into a failure.
    return XDM_CAT_SUCCESS;
}

// Applies a row received from a partner. It calls the server directly and not through translate,
// which would broadcast the row again and send it back and forth between the nodes.
XdmCatalogEnum XdmOfficeCode::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE: return server->create(platform, m_row);
    case XDM_COMMAND_MODIFY: return server->modify(platform, m_row, m_rowFlags);
    case XDM_COMMAND_REMOVE: return server->remove(platform, m_row);
    default: return kOcNotServed;
    }
}

// Turns one database row into an answer record. m_enhanced must match the query that produced the
// row, because it tells set whether the two DN counts follow the plain columns.
XdmCatalogEnum XdmOfficeCode::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    // The nothrow form gives a null pointer when memory runs out, which is answered with result 3
    // instead of an exception.
    std::unique_ptr<XdmOfficeCode_t> record(new (std::nothrow) XdmOfficeCode_t());
    if (record == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    if (!record->set(row, m_enhanced))
    {
        XDM_TRACE_CATALOG("XdmOfficeCode::assignQuery", XDM_LEVEL_ERROR, 1066, xdmCategoryName(XDM_MODEL_OFFICE_CODE));
        return static_cast<XdmCatalogEnum>(1066);
    }
    // The result list takes over the record; it must not be touched after the move.
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
