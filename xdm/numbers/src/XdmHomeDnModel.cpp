// The home DN model: the range rule, create and remove of ranges, their
// translation rows and partner copy, and the range query.
#include "XdmHomeDnModel.h"

#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmInterceptModel.h"
#include "XdmModelRows.h"
#include "XdmOfficeCodeModel.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "SvcUtility.h"
#include "RssBusinessGroup.h"
#include "XdmTranslationServer.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
constexpr auto kHdBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kHdNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kHdNotStored = static_cast<XdmCatalogEnum>(42);
constexpr auto kHdNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr auto kHdUnknownOffice = static_cast<XdmCatalogEnum>(653);
constexpr auto kHdNotFound = static_cast<XdmCatalogEnum>(667);
constexpr auto kHdNotAll = static_cast<XdmCatalogEnum>(669);
constexpr auto kHdNotVacant = static_cast<XdmCatalogEnum>(670);
constexpr auto kHdBadDns = static_cast<XdmCatalogEnum>(673);
constexpr auto kHdTooLong = static_cast<XdmCatalogEnum>(674);
constexpr auto kHdBadOffice = static_cast<XdmCatalogEnum>(677);
constexpr auto kHdExists = static_cast<XdmCatalogEnum>(681);
constexpr auto kHdLimit = static_cast<XdmCatalogEnum>(689);
// validateRange returns this and the other range refusals negated, and refuseRange turns them back
// and uses the number as the catalog entry too. Such a value must therefore be positive and match
// its text.
constexpr auto kHdBadDigits = static_cast<XdmCatalogEnum>(675);
constexpr auto kHdReversed = static_cast<XdmCatalogEnum>(676);
constexpr auto kHdTranslationCreate = static_cast<XdmCatalogEnum>(1052);
constexpr auto kHdTranslationRemove = static_cast<XdmCatalogEnum>(1054);
constexpr auto kHdNotRemoved = static_cast<XdmCatalogEnum>(1051);
// The SQL texts of create, modify, remove, reserve and unreserveAll spell this 11 out, so the
// constant cannot be changed alone.
constexpr int32_t kHdVacant = 11;
constexpr int32_t kHdEndpoint = 4;
constexpr int32_t kHdService = 5;
constexpr int32_t kHdIntercept = 15;
// A modify type other than these three passes validateModify by its default case; modify then
// touches the reservation alone.
constexpr int16_t kModifyAssign = 2;
constexpr int16_t kModifyUnassign = 3;
constexpr int16_t kModifyUnreserve = 5;
// Like 11, this type is written out in the SQL of reserve and unreserveAll: both types count there
// as DNs not in use.
constexpr int32_t kHdDisconnected = 13;
constexpr auto kHdBadType = static_cast<XdmCatalogEnum>(680);
constexpr auto kHdNoDestination = static_cast<XdmCatalogEnum>(679);
constexpr auto kHdConflict = static_cast<XdmCatalogEnum>(672);
constexpr auto kHdNoTreatment = static_cast<XdmCatalogEnum>(867);
constexpr auto kHdNotModified = static_cast<XdmCatalogEnum>(43);
constexpr auto kHdTranslationModify = static_cast<XdmCatalogEnum>(76);
constexpr auto kHdNoSubscriber = static_cast<XdmCatalogEnum>(682);
constexpr auto kHdSubscriberUnknown = static_cast<XdmCatalogEnum>(683);
constexpr int32_t kHdLine = 8;
constexpr int32_t kHdSubscriber = 31;
constexpr int32_t kHdSubscriberCategory = 61;
// The services whose DNs need a subscriber.
constexpr int32_t kHdSubscriberServiceA = 48;
// Both service numbers also index SERVICE_ID_TEXT in validateSubscriber, so they have to lie
// within that table.
constexpr int32_t kHdSubscriberServiceB = 111;
constexpr int32_t kMsgPropagateHomeDn = 0x10005A8;
constexpr auto kHdNoRecord = static_cast<XdmCatalogEnum>(3);

const char* hdKeyword() { return xdmCategoryName(XDM_MODEL_HOME_DN); }

// Both bounds are inclusive. The text is held to the characters 0 to 9, so no sign, blank or
// separator gets through to the strtoll calls that follow.
bool hdDigits(const AucString& text, int minimum, int maximum)
{
    const int n = text.length();
    if (n < minimum || n > maximum)
        return false;
    for (const char* c = -text; *c != '\0'; ++c)
        if (std::isdigit(static_cast<unsigned char>(*c)) == 0)
            return false;
    return true;
}

// A DN of the length with the value, zero-filled.
std::string hdNumber(int64_t value, int16_t length)
{
    // Restores the leading zeros a number loses: 123 with length 4 becomes "0123". A number that
    // already has the length or more is returned whole, never cut.
    std::string text = std::to_string(value);
    // The test also guards the subtraction below, which is unsigned and would wrap for a text
    // longer than the length.
    if (static_cast<int>(text.size()) < length)
        text.insert(0, static_cast<std::size_t>(length) - text.size(), '0');
    return text;
}

// The DN length a partner's number format names ("%0<L>lld"); -1 for any
// other text, so that a partner's text never becomes a format.
int hdFormatLength(const char* format, std::size_t size)
{
    // strnlen stops at the field's size, because a received field may hold no terminating null.
    const std::string text(format, ::strnlen(format, size));
    // Six characters is the shortest form, as in "%04lld". The length test comes first so that the
    // compare from the end cannot start before the text does.
    if (text.size() < 6 || text.compare(0, 2, "%0") != 0 || text.compare(text.size() - 3, 3, "lld") != 0)
        return -1;
    // Two characters in front and three behind are dropped: "%010lld" has 7, so 2 remain and "10"
    // is read as length 10.
    const std::string digits = text.substr(2, text.size() - 5);
    if (digits.empty() || digits.size() > 2 || !std::isdigit(static_cast<unsigned char>(digits[0])) ||
        (digits.size() == 2 && !std::isdigit(static_cast<unsigned char>(digits[1]))))
        return -1;
    const int length = std::atoi(digits.c_str());
    // A length of 0 or one beyond MAX_DN is refused like a malformed text, so the caller has a
    // single failure value to test.
    return length >= 1 && length <= XdmHomeDn::MAX_DN ? length : -1;
}
} // namespace

namespace
{
// Whether the business group exists: a row of the provisioning database's
// business group table with that index (a count that cannot be taken finds
// none).
bool hdGroupExists(XdmPlatform& platform, XdmDatabaseServer& database, int32_t group)
{
    // A result of true needs both a count that was taken and at least one row.
    int32_t rows = 0;
    return xdmCountBound(platform, database, "select count(*) from BG_BUSINESS_GRP_T where BG_INDEX = ?",
                         {static_cast<int>(group)}, rows) &&
           rows >= 1;
}
} // namespace

// Sets up the three digit rules, which differ in their greatest length alone: office code, home
// DN, and the full number that a new DN may be.
XdmHomeDn::XdmHomeDn()
{
    setModelType(XDM_MODEL_HOME_DN);
    AucString digits(0);
    digits = "0123456789";
    m_officeRule.set(1, XdmOfficeCode::MAX_CODE, digits);
    m_homeDnRule.set(1, MAX_DN, digits);
    m_dnCodeRule.set(1, MAX_NUMBER, digits);
    // False leaves the XdmCode part out, as its own constructor has already run. The qualified
    // name states that this class's version is the one called during construction.
    XdmHomeDn::clear(false);
}

// Puts the members back to an empty command; with derived the XdmCode part is reset as well. A
// reused object needs this, since a modify type left over would loosen the digit rule in
// validateCreate.
void XdmHomeDn::clear(bool derived)
{
    for (AucString* text : {&m_startCode, &m_endCode, &m_officeCode, &m_countryCode, &m_areaCode, &m_exchange})
        text->clear(false);
    m_officeCodeId = 0;
    m_modifyType = 0;
    m_destinationId = 0;
    m_destinationName.clear(false);
    // A command that names no destination type therefore starts as vacant, not as open; populate
    // treats a negative type as open.
    m_destinationType = kVacant;
    m_newDn.clear(false);
    m_businessGroup = m_businessGroupOld = 0;
    m_subscriberId = 0;
    m_subscriberName.clear(false);
    m_enableAssign = m_enableMatch = 0;
    m_first = m_last = 0;
    m_length = 0;
    m_rangeQuery = false;
    m_dnFilter = 2;
    m_queryBusinessGroup = -1;
    m_tcgAlwaysHide = false;
    m_row = XLA::XlaTblHomeDn{};
    m_rowFlags = 0;
    m_ranges.clear();
    if (derived)
        XdmCode::clear(true);
}

// Formats the catalog entry into the reply, traces it and hands back result, so that a check can
// refuse in one return. Result and catalog number are separate: a missing DN returns 667 with text
// 1027. The compiler cannot check the variable arguments, so their types and order must fit the
// catalog entry; hence the casts to int at the callers.
XdmCatalogEnum XdmHomeDn::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    // vsnprintf cuts a longer text at 255 characters and still terminates it.
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    // The text is passed as the argument of the plain text entry because it is already formatted.
    XDM_TRACE_CATALOG("XdmHomeDn", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

// Maps a DN to an id in which the length counts: length * 10^length + number. Three digits give
// 3000 to 3999 and four give 40000 to 49999, so "0123" (40123) and "123" (3123) stay apart. DNs of
// one length that follow each other have ids that follow each other, on which the "CODE_ID
// between" searches rely. The result fits int64_t up to length 17.
int64_t XdmHomeDn::convertCode(int64_t number, int16_t length)
{
    // No digits give id 0, which lies below every id of a real length; the lowest of those is 10,
    // for "0".
    if (length <= 0)
        return 0;
    int64_t scale = 1;
    for (int16_t i = 0; i < length; ++i)
        scale *= 10;
    return length * scale + number;
}

// Builds the name that replies and traces show. Office "555" with start "0100" and end "0199"
// gives "555/0100-0199"; an end equal to the start is left out. Digits win over ids, and a
// separator is put in only when something stands before it.
XdmCatalogEnum XdmHomeDn::identify(AucString& out, int32_t officeCodeId, const AucString& officeCode, int64_t startId,
                                   const AucString& start, int32_t endId, const AucString& end)
{
    // Office code (or its id), then "/" and the start DN (or its id), then
    // "-" and an end that differs from the start.
    std::string text;
    if (officeCode.length() > 0)
        text = -officeCode;
    else if (officeCodeId > 0)
        text = std::to_string(officeCodeId);
    if (start.length() > 0)
        text += (text.empty() ? "" : "/") + std::string(-start);
    else if (startId > 0)
        text += (text.empty() ? "" : "/") + std::to_string(startId);
    if (end.length() > 0 && std::strcmp(-end, -start) != 0)
        text += (text.empty() ? "" : "-") + std::string(-end);
    else if (endId >= 1 && endId != startId)
        text += (text.empty() ? "" : "-") + std::to_string(endId);
    out = text.c_str();
    return XDM_CAT_SUCCESS;
}

// The identifier is a snapshot: it has to be built again after a look-up or validateRange has
// changed the digits or the office. The end goes in by its digits alone, its id being passed as 0.
XdmCatalogEnum XdmHomeDn::identify()
{
    return identify(m_identifier, m_officeCodeId, m_officeCode, m_id, m_startCode, 0, m_endCode);
}

XdmCatalogEnum XdmHomeDn::parseCreate(const void* payload, int32_t length)
{
    XdmCreateHomeDn_t record;
    // The members are assigned after the whole record has been decoded, so a refused payload
    // leaves them as they were.
    if (!xdmDecodeExact(record, payload, length, 20, "XdmHomeDn::parseCreate"))
        return kHdBadPayload;
    m_startCode = xdmFieldText(record.m_startCode).c_str();
    m_endCode = xdmFieldText(record.m_endCode).c_str();
    m_officeCodeId = record.m_officeCodeId;
    m_officeCode = xdmFieldText(record.m_officeCode).c_str();
    m_context = record.m_context;
    // The checks that follow quote the identifier in their refusals, so it must exist before they
    // run.
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmHomeDn::parseModify(const void* payload, int32_t length)
{
    XdmModifyHomeDn_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmHomeDn::parseModify"))
        return kHdBadPayload;
    // Runs before the first field is copied, so the members take the record as the conversion
    // leaves it.
    record.xlaConvert();
    m_modifyType = record.m_modifyType;
    m_startCode = xdmFieldText(record.m_startCode).c_str();
    m_endCode = xdmFieldText(record.m_endCode).c_str();
    m_officeCodeId = record.m_officeCodeId;
    m_officeCode = xdmFieldText(record.m_officeCode).c_str();
    m_destinationId = record.m_destinationId;
    m_destinationName = xdmFieldText(record.m_destinationName).c_str();
    m_destinationType = record.m_destinationType;
    m_newDn = xdmFieldText(record.m_newDn).c_str();
    m_businessGroup = record.m_businessGroup;
    m_businessGroupOld = record.m_businessGroupOld;
    m_subscriberId = record.m_subscriberId;
    m_subscriberName = xdmFieldText(record.m_subscriberName).c_str();
    m_enableAssign = record.m_enableAssign;
    m_enableMatch = record.m_enableMatch;
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// Takes the same fields as a create. The command type is not set here, yet validateModify depends
// on it to treat the command as a remove.
XdmCatalogEnum XdmHomeDn::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveHomeDn_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmHomeDn::parseRemove"))
        return kHdBadPayload;
    m_startCode = xdmFieldText(record.m_startCode).c_str();
    m_endCode = xdmFieldText(record.m_endCode).c_str();
    m_officeCodeId = record.m_officeCodeId;
    m_officeCode = xdmFieldText(record.m_officeCode).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// Reads a partner's copy of a range that has already been written there. It fills the row, flags,
// bounds and length that propagate hands to writeRange; the start and end texts stay untouched.
XdmCatalogEnum XdmHomeDn::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateHomeDn_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmHomeDn::parsePropagate"))
        return kHdBadPayload;
    // The partner's text is read for its length and not used for formatting; writeRange pads the
    // numbers through hdNumber.
    const int dnLength = hdFormatLength(record.m_text, sizeof(record.m_text));
    // These bounds limit the loop in writeRange. With a limit of 100, the range 100 to 199 has a
    // difference of 99 and passes, while 100 to 200 is refused. Testing for a negative first
    // number beforehand keeps the subtraction from overflowing.
    if (dnLength < 0 || record.m_first < 0 || record.m_second < record.m_first ||
        record.m_second - record.m_first >= m_commandLimit)
        return kHdBadPayload;
    // The command is only stored here; propagate refuses one that is not a create, modify or
    // remove.
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    m_rowFlags = record.m_flags;
    m_first = record.m_first;
    m_last = record.m_second;
    m_length = static_cast<int16_t>(dnLength);
    XDM_TRACE_CATALOG("XdmHomeDn::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

bool XdmHomeDn::homeDnDigits(const AucString& dn, bool check) const
{
    // The number read from the text is the DN: decimal digits only, checked
    // or not; with the check the home DN digit rule too.
    if (!hdDigits(dn, 1, MAX_NUMBER))
        return false;
    // Without the check a stored DN can be read even when it no longer fits the present rule, as
    // remove and an unassign need.
    return !check || XdmModel::validateCode(dn, m_homeDnRule, XDM_NO_DEFAULT);
}

// Turns the start and end texts into m_first, m_last and m_length and returns the number of DNs: 0
// when neither end is given, a negated catalog code when refused. It may write to the start or end
// text. m_length is left at 0 unless the range is accepted, so callers must look at the result
// before they use the three members.
int64_t XdmHomeDn::validateRange(bool check)
{
    m_first = m_last = 0;
    // One DN given stands for itself at both ends; one breaking the digit
    // rule leaves the other end empty, so the lengths differ.
    int64_t count = 1;
    const bool start = m_startCode.length() > 0;
    const bool end = m_endCode.length() > 0;
    if (!start && !end)
    {
        m_id = 0;
        count = 0;
    }
    else if (start && end)
    {
        if (!homeDnDigits(m_startCode, check) || !homeDnDigits(m_endCode, check))
            count = -kHdBadDigits;
        else
        {
            // Base 10 is named so that a leading zero does not make the text octal: "0100" is one
            // hundred.
            m_first = std::strtoll(-m_startCode, nullptr, 10);
            m_last = std::strtoll(-m_endCode, nullptr, 10);
            // Both ends belong to the range: "0100" to "0199" gives 199 - 100 + 1 = 100, and equal
            // ends give 1.
            count = m_first > m_last ? -kHdReversed : m_last - m_first + 1;
        }
    }
    else
    {
        AucString& given = start ? m_startCode : m_endCode;
        AucString& other = start ? m_endCode : m_startCode;
        if (homeDnDigits(given, check))
        {
            // The missing end is written into the member itself, so later searches, texts and the
            // length test below see both ends.
            other = -given;
            m_first = m_last = std::strtoll(-given, nullptr, 10);
        }
    }
    m_length = 0;
    // A range of exactly the command limit is still accepted. The limit also keeps the count small
    // enough for the 32-bit counts it is compared with later.
    if (count > m_commandLimit)
        return -kHdLimit;
    if (count < 0)
        return count;
    // "99" to "100" would count 2 but is refused here. One length serves the whole range, for the
    // zero filling as well as for the ids, so both ends must have it.
    if (m_startCode.length() != m_endCode.length())
        return -kHdBadDns;
    m_length = static_cast<int16_t>(m_startCode.length());
    return count;
}

// Expects the negative count of validateRange. For -675 the result and the text are both 675; the
// limit is a case of its own because its text takes the limit and not the identifier.
XdmCatalogEnum XdmHomeDn::refuseRange(int64_t count)
{
    const auto code = static_cast<XdmCatalogEnum>(-count);
    if (code == kHdLimit)
        return failWith(kHdLimit, 689, static_cast<int>(m_commandLimit));
    return failWith(code, static_cast<int>(code), -m_identifier);
}

// Checks the form of the command without the database. modify calls it too, once its members are
// completed, which is why the modify type is looked at here; for a create that type is 0 after
// clear, so the digit rule applies.
XdmCatalogEnum XdmHomeDn::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    const int64_t count = validateRange(m_modifyType != kModifyUnassign);
    if (count < 0)
        return refuseRange(count);
    // validateRange accepts a command without any DN as 0; a create or modify needs at least one.
    if (count == 0)
        return failWith(kHdBadDns, static_cast<int>(kHdBadDns), -m_identifier);
    if (!officeGiven())
        return failWith(kHdBadOffice, 677, -m_officeCode, -m_identifier);
    // An office given by id alone has no digits yet and adds 0 to this sum. completeOffice repeats
    // the test once the code is known.
    if (m_officeCode.length() + m_startCode.length() > MAX_NUMBER)
    {
        char text[96];
        std::snprintf(text, sizeof text, "Office Code + DN total length cannot be more than %d", MAX_NUMBER);
        m_reply = text;
        XDM_TRACE_CATALOG("XdmHomeDn", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
        return kHdTooLong;
    }
    return XDM_CAT_SUCCESS;
}

// An id is enough and the code is then not looked at; without an id the code must be there and
// keep the office rule.
bool XdmHomeDn::officeGiven() const
{
    return m_officeCodeId > 0 ||
           (m_officeCode.length() > 0 && XdmModel::validateCode(m_officeCode, m_officeRule, XDM_NO_DEFAULT));
}

XdmCatalogEnum XdmHomeDn::validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    // The checks of a modify; a refusal is traced once more as the remove's.
    const XdmCatalogEnum result = validateModify(platform, database, flag);
    // The trace repeats m_reply, which the refusing check has already filled through failWith.
    if (result != XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG("XdmHomeDn::validateRemove", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return result;
}

// Checks what the command says before modify reads the database. An unreserve needs a group alone,
// a remove needs a start DN and an office, and an assign or unassign is checked against its
// destination type as well.
XdmCatalogEnum XdmHomeDn::validateModify(XdmPlatform& platform, XdmDatabaseServer&, bool)
{
    identify();
    const bool removing = m_commandType == XDM_COMMAND_REMOVE;
    bool start = m_id > 0;
    // An unreserve works on a whole group, so neither DN nor office is asked for. Group 0 passes,
    // and unreserveAll then changes no row.
    if (!removing && m_modifyType == kModifyUnreserve)
        return m_businessGroup >= 0 ? XDM_CAT_SUCCESS
                                    : failWith(static_cast<XdmCatalogEnum>(696), 696, static_cast<int>(m_businessGroup),
                                               -m_identifier);
    // A DN of the rule, or for an unassign and a remove (stored DNs, whatever
    // the rule says now) any name; a value is needed. The end DN is never
    // refused here: the range rule reads it.
    if (!removing && m_modifyType != kModifyUnassign)
        start = start || (m_startCode.length() > 0 && XdmModel::validateCode(m_startCode, m_homeDnRule, XDM_NO_DEFAULT));
    else
        start = start || XdmModel::validateName(m_startCode, XDM_NO_DEFAULT);
    if (!start)
        return failWith(kHdTooLong, 674, -m_identifier);
    if (!officeGiven())
        return failWith(kHdBadOffice, 677, -m_officeCode, -m_identifier);
    // A remove takes no destination, so the checks below do not concern it.
    if (removing)
        return XDM_CAT_SUCCESS;
    // Worked out once before the switch; the vacant case wants the opposite and tests the members
    // itself.
    const bool destinationGiven = m_destinationId > 0 || XdmModel::validateName(m_destinationName, XDM_NO_DEFAULT);
    // These two lambdas keep the refusals alike in every case of the switch; both build their text
    // at the moment they are called.
    const auto noDestination = [&] {
        AucString text(0);
        XdmDestination::identify(text, m_destinationId, m_destinationName, -2);
        return failWith(kHdNoDestination, 679, -text, -m_identifier);
    };
    const auto badType = [&] {
        return failWith(kHdBadType, 680, StrDestinationType(static_cast<int16_t>(m_destinationType)), -m_identifier);
    };
    switch (m_modifyType)
    {
    case kModifyAssign:
    {
        // Comes before the type checks, since a missing subscriber is refused for the subscriber
        // type and for two of the services.
        if (!validateSubscriber())
        {
            AucString subscriber(0);
            XdmModel::identify(subscriber, m_subscriberId, m_subscriberName);
            return failWith(kHdNoSubscriber, 682, -subscriber, -m_identifier);
        }
        // Outside ANSI markets a DN is not assigned with the assign switch.
        const auto assignCheck = [&] {
            if (platform.ansiMarket() || m_enableAssign < 1)
                return XDM_CAT_SUCCESS;
            return failWith(static_cast<XdmCatalogEnum>(686), 686, StrCommandActivate(m_enableAssign), -m_identifier);
        };
        // These three types need a named destination, and its absence is reported before the
        // assign switch is considered.
        if (m_destinationType == kHdEndpoint || m_destinationType == kHdService || m_destinationType == kHdIntercept)
            return destinationGiven ? assignCheck() : noDestination();
        // A line may come without a destination: populate then names it by office code and start
        // DN.
        if (m_destinationType == kHdLine)
            return assignCheck();
        // The subscriber was already required above, so nothing more is asked; the assign switch
        // is not considered for this type.
        if (m_destinationType == kHdSubscriber)
            return XDM_CAT_SUCCESS;
        return badType();
    }
    case kModifyUnassign:
        // Vacant must come without a destination; giving an id or a name is refused with the same
        // text as a missing one.
        if (m_destinationType == kVacant)
            return m_destinationId == 0 && m_destinationName.length() == 0 ? XDM_CAT_SUCCESS : noDestination();
        // Any named destination passes here; modify narrows it to the ids 301 and 302 after the
        // look-up.
        if (m_destinationType == kHdDisconnected)
        {
            if (!destinationGiven)
                return noDestination();
            // The number callers are told of: a DN code of its rule, or none.
            if (std::strchr(-m_newDn, '%') != nullptr ||
                !XdmModel::validateCode(m_newDn, m_dnCodeRule, XDM_ALLOW_DEFAULT))
                return failWith(static_cast<XdmCatalogEnum>(684), 684, -m_newDn, -m_identifier);
            return XDM_CAT_SUCCESS;
        }
        return badType();
    // Other modify types carry no destination to check; their DN and office have passed above.
    default: return XDM_CAT_SUCCESS;
    }
}

// "_" stands for no subscriber name and counts the same as an empty text.
bool XdmHomeDn::subscriberNamed() const
{
    return m_subscriberName.length() > 0 && std::strcmp(-m_subscriberName, "_") != 0;
}

bool XdmHomeDn::validateSubscriber() const
{
    // The services of a subscriber, named by id or by their service name.
    const auto subscriberService = [&](int32_t service) {
        // The table entry is tested for null before the compare, because strcmp must not be given
        // a null pointer.
        return m_destinationId == service ||
               (m_destinationName.length() > 0 && SERVICE_ID_TEXT[service] != nullptr &&
                std::strcmp(-m_destinationName, SERVICE_ID_TEXT[service]) == 0);
    };
    const bool needed = m_destinationType == kHdSubscriber ||
                        (m_destinationType == kHdService &&
                         (subscriberService(kHdSubscriberServiceA) || subscriberService(kHdSubscriberServiceB)));
    // Where no subscriber is needed, a missing one passes; otherwise an id above 0 or a real name
    // will do.
    return !needed || m_subscriberId > 0 || subscriberNamed();
}

// The check behind the match switch of an assign. It needs the destination id from populate and
// m_first and m_last from validateRange. Lines and endpoints are tested; other types match without
// a look-up.
bool XdmHomeDn::matchDestination(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const std::string number = std::string(-m_officeCode) + -m_startCode;
    if (m_destinationType == kHdLine)
    {
        // A line has one number, so a range of two or more DNs cannot match it.
        if (m_last != m_first)
            return false;
        AucString npa(16);
        AucString dn(32);
        const std::string key = "LINE_ID = " + std::to_string(m_destinationId);
        // The two parts are compared as one joined text, because they may be split differently:
        // "555" + "5550100" equals office "555555" + "0100".
        return database.retrieveValue(npa, "NPA", key.c_str(), nullptr, platform, 56) == XDM_CAT_SUCCESS &&
               database.retrieveValue(dn, "DN", key.c_str(), nullptr, platform, 56) == XDM_CAT_SUCCESS &&
               std::string(-npa) + -dn == number;
    }
    if (m_destinationType == kHdEndpoint)
    {
        int32_t type = 0;
        // The counting helper serves here to read one integer, the endpoint's type. It starts at
        // 0, and the match needs a successful read and the value 3.
        return xdmCountBound(platform, database, "select EP_TYPE from ENDPOINT_T where EP_ID = ?",
                             {static_cast<int>(m_destinationId)}, type) &&
               type == 3;
    }
    return true;
}

// Adds the subscriber to the set clause under construction. A negative id leaves the column out,
// id 0 without a name writes 0 and so takes the subscriber off, and anything else must be a known
// subscriber.
XdmCatalogEnum XdmHomeDn::appendSubscriberValue(XdmPlatform& platform, XdmDatabaseServer& database,
                                                std::string& statement, DBBindList& values)
{
    if (m_subscriberId < 0 || std::strcmp(-m_subscriberName, "_") == 0)
        return XDM_CAT_SUCCESS;
    if (!(m_subscriberId == 0 && m_subscriberName.length() == 0) &&
        XdmModel::populate(platform, database, m_subscriberId, m_subscriberName, kHdSubscriberCategory, nullptr) !=
            XDM_CAT_SUCCESS)
    {
        AucString subscriber(0);
        XdmModel::identify(subscriber, m_subscriberId, m_subscriberName);
        return failWith(kHdSubscriberUnknown, 683, -subscriber, -m_identifier);
    }
    // Flag 8 tells the translation rows that the subscriber is to be written; without it a modify
    // would not carry the value there.
    m_rowFlags |= 8;
    statement += (statement.empty() ? "" : ", ") + std::string("SUBSCRIBER_ID = ?");
    // Text and value are added together so that the placeholders and the bound values stay in the
    // same order.
    values.push_back(static_cast<int>(m_subscriberId));
    return XDM_CAT_SUCCESS;
}

// Releases the DNs reserved for one business group, whatever office they belong to. DNs in use
// keep their group, since the search is limited to the types 11 and 13. The number released is
// left in m_id and in the reply.
XdmCatalogEnum XdmHomeDn::unreserveAll(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmHomeDn::unreserveAll";
    // Every outcome, refused or not, is traced with its reply.
    const auto done = [&](XdmCatalogEnum result) {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> result=%d: %s", fn, __LINE__, static_cast<int>(result), -m_reply);
        return result;
    };
    if (m_businessGroup > 0 && !hdGroupExists(platform, database, m_businessGroup))
    {
        // m_id carries the number of released DNs, so a refused group must not leave an earlier id
        // in it.
        m_id = 0;
        return done(
            failWith(static_cast<XdmCatalogEnum>(56), 1028, "BG_BUSINESS_GRP_T", static_cast<int>(m_businessGroup)));
    }
    // Stays 0 for group 0, which then succeeds without a statement being run.
    int32_t reserved = 0;
    if (m_businessGroup > 0)
    {
        const DBBindList group = {static_cast<int>(m_businessGroup)};
        if (!xdmCountBound(platform, database,
                           "select count(*) from E164_DN_T where BG_INDEX = ? and DEST_TYPE in (11, 13)", group,
                           reserved))
            return done(failWith(static_cast<XdmCatalogEnum>(45), 45));
        // The update uses the condition of the count. If the rows changed are not as many as were
        // counted, the command is refused with the count in the text.
        if (reserved > 0 &&
            database.executeBound(platform, "update E164_DN_T set BG_INDEX = 0 where BG_INDEX = ? and DEST_TYPE in (11, 13)",
                                  "%d", group) != reserved)
            return done(failWith(static_cast<XdmCatalogEnum>(702), 702, static_cast<int>(reserved)));
    }
    // The reservation is no part of the translation rows: nothing to write.
    m_id = reserved;
    xdmCatalogReply(m_reply, 701, static_cast<int>(reserved));
    return done(XDM_CAT_SUCCESS);
}

// Adds the business group to the set clause under construction: above 0 reserves the range, 0
// releases it, a negative value leaves the reservation alone. For a release the caller must
// already have narrowed the range to the old group.
XdmCatalogEnum XdmHomeDn::reserve(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& range,
                                  const DBBindList& rangeValues, std::string& assignments, DBBindList& values)
{
    const char* fn = "XdmHomeDn::reserve";
    // Column and value are added in one step, because the values are matched to the placeholders
    // by position.
    const auto set = [&](int32_t group) {
        assignments += (assignments.empty() ? "" : ", ") + std::string("BG_INDEX = ?");
        values.push_back(static_cast<int>(group));
    };
    if (m_businessGroup > 0)
    {
        if (!hdGroupExists(platform, database, m_businessGroup))
            return failWith(static_cast<XdmCatalogEnum>(56), 1028, "BG_BUSINESS_GRP_T",
                            static_cast<int>(m_businessGroup));
        // Every DN is free for the group: reserved for it, or for none and
        // vacant.
        const std::string search = range + " and BG_INDEX <> ? and (BG_INDEX <> 0 or DEST_TYPE <> 11)";
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, search.c_str());
        DBBindList binds = rangeValues;
        // The group goes last because its placeholder stands behind those of the range.
        binds.push_back(static_cast<int>(m_businessGroup));
        int32_t taken = 0;
        // For group 7, a DN with BG_INDEX 7 or a vacant one with 0 is not counted; one with 8, or
        // with 0 and type 4, is. A single such DN refuses the whole range, and so does a count
        // that fails.
        if (!xdmCountBound(platform, database, ("select count(*) from E164_DN_T where " + search).c_str(), binds,
                           taken) ||
            taken != 0)
            return failWith(static_cast<XdmCatalogEnum>(700), 700, -m_identifier, static_cast<int>(m_businessGroup));
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 699, -m_identifier, static_cast<int>(m_businessGroup));
        set(m_businessGroup);
        return XDM_CAT_SUCCESS;
    }
    if (m_businessGroup == 0)
    {
        // Released: the DNs reserved for the old group (the range says so),
        // none of them in use unless this command unassigns them.
        const std::string search = range + " and DEST_TYPE not in (11, 13)";
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, search.c_str());
        int32_t used = 0;
        // An unassign makes the DNs vacant or disconnected in the same update, so DNs still in use
        // do not stand in its way; nor does a failed count.
        if ((!xdmCountBound(platform, database, ("select count(*) from E164_DN_T where " + search).c_str(),
                            rangeValues, used) ||
             used != 0) &&
            m_modifyType != kModifyUnassign)
            return failWith(static_cast<XdmCatalogEnum>(698), 698, -m_identifier);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 697);
        set(0);
    }
    return XDM_CAT_SUCCESS;
}

// Carries out a checked modify in a fixed order: complete and check the range, see that all its
// DNs are stored, collect the set clause, run one update, then bring the translation rows into
// line. The refusals before the update leave the table unchanged. m_rowFlags gathers what changed:
// 4 the destination, 2 the new DN, 8 the subscriber.
XdmCatalogEnum XdmHomeDn::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    const char* fn = "XdmHomeDn::modify";
    // An unreserve has no DN range, so it must leave before populate, which would look for a start
    // DN.
    if (m_modifyType == kModifyUnreserve)
        return unreserveAll(platform, database);
    // The range as stored, then checked again with what it was completed
    // with.
    AucString condition(0);
    XdmCatalogEnum result = populate(platform, database, condition);
    if (result != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 48, static_cast<int>(result));
        return result;
    }
    identify();
    // translate and the check after the update read these flags, so those of an earlier command
    // must be gone.
    m_rowFlags = 0;
    // Sets m_first, m_last and m_length, which all the searches below depend on. An unassign skips
    // the home DN rule so that DNs outside the present rule can still be given up.
    const int64_t count = validateRange(m_modifyType != kModifyUnassign);
    if (count < 0)
        return refuseRange(count);
    // The combined length of office code and DN can be judged now, because populate has filled in
    // an office code given by id.
    result = validateCreate(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 31, hdKeyword(), -m_identifier);
        return result;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 28, hdKeyword(), -m_identifier);
    // The text is taken before an unassign to vacant sets the destination id to 0.
    AucString destination(0);
    XdmDestination::identify(destination, m_destinationId, m_destinationName, m_destinationType);
    // The range: its rows by office code and code id (and, for a release,
    // those reserved for the old group).
    std::string range = "OFFICE_CODE_ID = ? and CODE_ID between ? and ?";
    // The values stand in the order of the placeholders: office, first id, last id. For "0100" to
    // "0199" the ids are 40100 and 40199.
    DBBindList rangeValues = {static_cast<int>(m_officeCodeId), convertCode(m_first, m_length),
                              convertCode(m_last, m_length)};
    const int32_t wanted = static_cast<int32_t>(count);
    int32_t stored = 0;
    // A gap in the range, or a count that fails, refuses the command, so a modify works on whole
    // ranges.
    if (!xdmCountBound(platform, database, ("select count(*) from E164_DN_T where " + range).c_str(), rangeValues,
                       stored) ||
        stored != wanted)
        return failWith(kHdNotAll, 669, -m_identifier);
    // Narrowed after the count above, so that count still covers the full range. The searches
    // below and the update then leave out DNs that belong to another group.
    if (m_businessGroup == 0)
    {
        range += " and BG_INDEX = ?";
        rangeValues.push_back(static_cast<int>(m_businessGroupOld));
    }
    // The set clause, every value bound.
    std::string assignments;
    DBBindList values;
    // Adds a column and its value as a pair; the update relies on the n-th value belonging to the
    // n-th placeholder.
    const auto assign = [&](const char* column, DBBindValue value) {
        assignments += (assignments.empty() ? "" : ", ") + std::string(column) + " = ?";
        values.push_back(std::move(value));
    };
    if (m_modifyType == kModifyAssign)
    {
        // A DN already assigned to another destination or subscriber is not
        // taken over: for one DN when it differs both ways, for a range
        // when it differs either way.
        const char* const destinationDiffers = "(DEST_TYPE not in (11, 31) and (DEST_ID <> ? or DEST_TYPE <> ?))";
        const char* const subscriberDiffers = "(SUBSCRIBER_ID <> 0 and SUBSCRIBER_ID <> ?)";
        // A single DN may thus change its subscriber while it keeps its destination, or the
        // reverse. In a range one DN that differs in either is enough to refuse.
        const std::string differs = std::string("(") + destinationDiffers + (count < 2 ? " and " : " or ") +
                                    subscriberDiffers + ")";
        const std::string search = range + " and " + differs;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Count search: %s", fn, __LINE__, search.c_str());
        DBBindList binds = rangeValues;
        // Appended in the order of the search text: the destination id and type for the first
        // condition, the subscriber for the second.
        binds.insert(binds.end(), {static_cast<int>(m_destinationId), static_cast<int>(m_destinationType),
                                   static_cast<int>(m_subscriberId)});
        int32_t conflicts = 0;
        if (!xdmCountBound(platform, database, ("select count(*) from E164_DN_T where " + search).c_str(), binds,
                           conflicts) ||
            conflicts != 0)
            return failWith(kHdConflict, 672, -m_identifier);
        // An intercept without a treatment has nothing to offer a caller, so the assign is refused
        // before anything is written.
        if (m_destinationType == kHdIntercept)
        {
            const int32_t treatments = XdmIntercept::countTreatments(platform, database, m_destinationId);
            if (treatments < 1)
            {
                AucString intercept(0);
                XdmModel::identify(intercept, m_destinationId, m_destinationName);
                return failWith(kHdNoTreatment, 867, -intercept, hdKeyword(), -m_identifier);
            }
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 866, static_cast<int>(treatments));
        }
        // The match is tested when the command's switch is on; one mismatch refuses the whole
        // range.
        if (m_enableMatch > 0 && !matchDestination(platform, database))
            return failWith(static_cast<XdmCatalogEnum>(690), 690, -destination, -m_identifier);
        m_rowFlags |= 4;
        assign("DEST_TYPE", static_cast<int>(m_destinationType));
        assign("DEST_ID", static_cast<int>(m_destinationId));
        // Turns a subscriber given by name into the id that the set clause needs.
        if ((m_subscriberId >= 1 || subscriberNamed()) &&
            XdmModel::populate(platform, database, m_subscriberId, m_subscriberName, kHdSubscriberCategory,
                               nullptr) != XDM_CAT_SUCCESS)
        {
            AucString subscriber(0);
            XdmModel::identify(subscriber, m_subscriberId, m_subscriberName);
            return failWith(kHdNoSubscriber, 682, -subscriber, -m_identifier);
        }
        result = appendSubscriberValue(platform, database, assignments, values);
        if (result != XDM_CAT_SUCCESS)
            return result;
    }
    else if (m_modifyType == kModifyUnassign)
    {
        if (m_destinationType == kVacant)
        {
            // Vacant again: no destination, no new number.
            m_destinationId = 0;
            // populate may have filled both the id and the new DN from the start DN's row; left in
            // place they would be written back to a vacant DN.
            m_newDn.clear(false);
        }
        else if (m_destinationType == kHdDisconnected)
        {
            // Disconnected: to one of the two disconnect destinations, with
            // the number callers are told of.
            if (m_destinationId != 301 && m_destinationId != 302)
                return failWith(static_cast<XdmCatalogEnum>(685), 685, -destination, -m_identifier);
        }
        else
            return failWith(kHdBadType, 680, StrDestinationType(static_cast<int16_t>(m_destinationType)),
                            -m_identifier);
        assign("DEST_TYPE", static_cast<int>(m_destinationType));
        assign("DEST_ID", static_cast<int>(m_destinationId));
        assign("NEW_DN", std::string(-m_newDn));
        // An unassign writes the new DN even when it is empty, so flag 2 is set in both cases to
        // clear the old number from the translation rows.
        m_rowFlags |= 4 | 2;
        result = appendSubscriberValue(platform, database, assignments, values);
        if (result != XDM_CAT_SUCCESS)
            return result;
    }
    // Comes after the destination and subscriber columns, because it appends to the same set
    // clause and values.
    result = reserve(platform, database, range, rangeValues, assignments, values);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // Reached when the modify type is neither assign nor unassign and the group is negative; an
    // update with an empty set clause would be no valid SQL.
    if (assignments.empty())
    {
        m_reply = "Nothing is changing, returning SUCCESS";
        return XDM_CAT_SUCCESS;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1193, assignments.c_str());
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, range.c_str());
    // The set clause stands before the where clause, so its values come first and those of the
    // range last.
    values.insert(values.end(), rangeValues.begin(), rangeValues.end());
    const int32_t changed = database.executeBound(
        platform, ("update E164_DN_T set " + assignments + " where " + range).c_str(), nullptr, values);
    // The translation rows of every DN of the range follow what changed: a
    // release that also changes the destination or subscriber changes
    // every DN of the range (all reserved for the old group) or none.
    if (changed < 0 || ((m_businessGroup != 0 || m_rowFlags != 0) && changed != wanted))
        return failWith(kHdNotModified, 1050, hdKeyword(), -m_identifier);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1047, hdKeyword(), -m_identifier);
    // Every DN of the range with the flags of what changed (none for a
    // reservation alone: the rows keep their own destinations).
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kHdTranslationModify, 1053, hdKeyword(), -m_identifier);
    // Counted as one modification whatever the size of the range; create counts its DNs singly.
    platform.addModified(XDM_MODEL_HOME_DN, 1);
    xdmCatalogReply(m_reply, 1039, hdKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Fills the office code, its id and its three parts from whichever was given, and refuses an
// unknown office. m_length must already be set by validateRange, since the length test reads it.
XdmCatalogEnum XdmHomeDn::completeOffice(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (XdmOfficeCode::populate(platform, database, m_officeCodeId, m_officeCode, m_countryCode, m_areaCode,
                                m_exchange) != XDM_CAT_SUCCESS)
        return failWith(kHdUnknownOffice, 653, -m_identifier);
    // The office code may just have become known, so the identifier is renewed for the refusals
    // that follow.
    identify();
    if (m_officeCode.length() + m_length > MAX_NUMBER)
        return failWith(kHdTooLong, 674, -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Needs the range members that validateRange sets during validateCreate. It checks the full
// numbers for duplicates, inserts one vacant row for each DN and then writes the translation rows.
XdmCatalogEnum XdmHomeDn::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    XdmCatalogEnum result = completeOffice(platform, database);
    if (result != XDM_CAT_SUCCESS)
        return result;
    // No number of the range may exist yet, below this office code or as
    // the same full number below another one.
    const std::string office = -m_officeCode;
    int32_t existing = 0;
    // SUBSCRIBER_DN is compared as text, so the length test is needed: "55501005" sorts between
    // "5550100" and "5550199" but is a longer number. A count that fails refuses the create as
    // well.
    if (!xdmCountBound(platform, database,
                       "select count(*) from E164_DN_T where SUBSCRIBER_DN between ? and ? and length(SUBSCRIBER_DN) = ?",
                       {office + -m_startCode, office + -m_endCode,
                        static_cast<int>(office.size() + m_startCode.length())},
                       existing) ||
        existing != 0)
        return failWith(kHdExists, 681, static_cast<int>(existing), -m_officeCode, -m_startCode, -m_officeCode,
                        -m_endCode);
    // These joined parts begin the stored full number. The duplicate search above builds its
    // numbers from the office code, so both must yield the same digits for the rows to be found.
    const std::string parts = std::string(-m_countryCode) + -m_areaCode + -m_exchange;
    for (int64_t n = m_first; n <= m_last; ++n)
    {
        const std::string dn = hdNumber(n, m_length);
        // A new DN starts vacant: type 11, destination 0 and no new number. Anything but one
        // inserted row ends the create.
        if (database.executeBound(platform,
                                  "insert into E164_DN_T(OFFICE_CODE_ID, CODE_ID, AREA_CODE, EXCHANGE, CODE, DEST_ID,"
                                  " DEST_TYPE, NEW_DN, COUNTRY_CODE, SUBSCRIBER_DN) values(?, ?, ?, ?, ?, 0, 11, '', ?, ?)",
                                  "%d%d%s%s%s%s%s",
                                  {static_cast<int>(m_officeCodeId), convertCode(n, m_length),
                                   std::string(-m_areaCode), std::string(-m_exchange), dn, std::string(-m_countryCode),
                                   parts + dn}) != 1)
        {
            // Asked after a failed insert to tell its cause: exhausted ids get an answer of their
            // own, other failures the general one.
            if (database.availableId(platform, XDM_MODEL_HOME_DN) != XDM_CAT_SUCCESS)
                return failWith(kHdNoIdLeft, 46);
            return failWith(kHdNotStored, 1049, hdKeyword(), -m_identifier);
        }
    }
    XDM_TRACE_CATALOG("XdmHomeDn::create", XDM_LEVEL_FLOW, 1044, hdKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kHdTranslationCreate, 1052, hdKeyword(), -m_identifier);
    // The number of DNs is added, not 1: 100 to 199 counts as 100 created.
    platform.addCreated(XDM_MODEL_HOME_DN, static_cast<int32_t>(m_last - m_first + 1));
    xdmCatalogReply(m_reply, 1038, hdKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Takes a range away when all its DNs are stored, vacant and unreserved. One refusal leaves the
// whole range in place, as the checks run before the single delete.
XdmCatalogEnum XdmHomeDn::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    // Both ends of the range are stored DNs of the office.
    AucString countryCode(0);
    AucString areaCode(0);
    AucString exchange(0);
    int64_t startId = 0;
    int64_t endId = 0;
    identify();
    // The end is looked up after the start, which has completed the office by then. An empty end
    // is skipped here, and validateRange copies the start into it.
    if (populate(platform, database, startId, m_startCode, m_officeCodeId, m_officeCode, countryCode, areaCode,
                 exchange, nullptr) != XDM_CAT_SUCCESS ||
        (m_endCode.length() > 0 && populate(platform, database, endId, m_endCode, m_officeCodeId, m_officeCode,
                                            countryCode, areaCode, exchange, nullptr) != XDM_CAT_SUCCESS))
    {
        identify();
        return failWith(kHdNotFound, 1027, hdKeyword(), -m_identifier);
    }
    identify();
    // Stored DNs: the range is read without the digit rule of the day.
    const int64_t count = validateRange(false);
    if (count < 0)
        return refuseRange(count);
    // One list serves the four statements below, since they all name office, first id and last id
    // in this order.
    const DBBindList range = {static_cast<int>(m_officeCodeId), convertCode(m_first, m_length),
                              convertCode(m_last, m_length)};
    const int32_t wanted = static_cast<int32_t>(count);
    // Every DN vacant (a missing one is no vacant one), none reserved, and
    // every one there.
    int32_t vacant = 0;
    // The text gives the size of the range and the DNs in the way: 10 wanted and 8 vacant reports
    // 10 and 2. A count that fails does not refuse here; the count of stored DNs further down
    // does.
    if (xdmCountBound(platform, database,
                      "select count(*) from E164_DN_T where OFFICE_CODE_ID = ? and CODE_ID between ? and ?"
                      " and DEST_TYPE = 11",
                      range, vacant) &&
        wanted > vacant)
        return failWith(kHdNotVacant, 670, static_cast<int>(wanted), static_cast<int>(wanted - vacant));
    int32_t reserved = 0;
    if (xdmCountBound(platform, database,
                      "select count(*) from E164_DN_T where OFFICE_CODE_ID = ? and CODE_ID between ? and ?"
                      " and BG_INDEX > 0",
                      range, reserved) &&
        reserved > 0)
        return failWith(static_cast<XdmCatalogEnum>(695), 695, -m_identifier);
    int32_t stored = 0;
    // Unlike the two counts before, a failure to count is itself a refusal, so the delete does not
    // run on an unknown state.
    if (!xdmCountBound(platform, database,
                       "select count(*) from E164_DN_T where OFFICE_CODE_ID = ? and CODE_ID between ? and ?", range,
                       stored) ||
        stored != wanted)
        return failWith(kHdNotAll, 669, -m_identifier);
    // The number of deleted rows must equal the range, or the translation rows are not touched and
    // the remove fails.
    if (database.executeBound(platform, "delete from E164_DN_T where OFFICE_CODE_ID = ? and CODE_ID between ? and ?",
                              "%d%d%d", range) != wanted)
        return failWith(kHdNotRemoved, 1051, hdKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmHomeDn::remove", XDM_LEVEL_FLOW, 1048, hdKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kHdTranslationRemove, 1054, hdKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_HOME_DN, 1);
    xdmCatalogReply(m_reply, 1040, hdKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Writes one translation row for each DN from first to last, with m_row as the pattern and the
// zero-filled DN as the part that varies. The callers have tested server for null. It ends at the
// first failure; undo decides whether a create takes back what it wrote.
XdmCatalogEnum XdmHomeDn::writeRange(XdmPlatform& platform, XdmTranslationServer* server,
                                     XdmCommandCategoryEnum command, int64_t first, int64_t last, int16_t length,
                                     bool undo)
{
    // A copy, because m_row is still needed unchanged for the partner's record once the range is
    // written.
    XLA::XlaTblHomeDn row = m_row;
    for (int64_t n = first; n <= last; ++n)
    {
        std::snprintf(row.m_last, sizeof(row.m_last), "%s", hdNumber(n, length).c_str());
        XdmCatalogEnum result = kHdNotServed;
        switch (command)
        {
        case XDM_COMMAND_CREATE: result = server->create(platform, row); break;
        case XDM_COMMAND_MODIFY: result = server->modify(platform, row, m_rowFlags); break;
        case XDM_COMMAND_REMOVE: result = server->remove(platform, row); break;
        default: return kHdNotServed;
        }
        if (result == XDM_CAT_SUCCESS)
            continue;
        // A partner's range stays as far as it was written; a create of this
        // node takes the rows it wrote away again, the last written first.
        if (command != XDM_COMMAND_CREATE || !undo)
            return result;
        // If 0102 fails in the range 0100 to 0103, this removes 0101 and then 0100. The failed DN
        // is left out because it was not written. The results of these removes are not looked at;
        // the create has failed in either case.
        for (int64_t k = n - 1; k >= first; --k)
        {
            std::snprintf(row.m_last, sizeof(row.m_last), "%s", hdNumber(k, length).c_str());
            server->remove(platform, row);
        }
        return kHdTranslationCreate;
    }
    return XDM_CAT_SUCCESS;
}

// Builds the row pattern and writes it, either for one stored DN when a record is given or for the
// range of the current command. After a command's range has gone in, the same pattern is sent to
// the partners as one record.
XdmCatalogEnum XdmHomeDn::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without active translation there is nothing to keep in step, so this counts as success and
    // no partner is told.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    // Saved first because m_rowFlags is set again below: a stored DN is written without flags, a
    // command keeps those modify collected.
    const uint32_t flags = m_rowFlags;
    m_row = XLA::XlaTblHomeDn{};
    m_rowFlags = record != nullptr ? 0 : flags;
    if (record != nullptr)
    {
        // One stored DN at data download.
        const auto* r = static_cast<const XdmHomeDn_t*>(record);
        const std::string dn = xdmFieldText(r->m_code);
        m_row.m_officeId = r->m_officeCodeId;
        std::snprintf(m_row.m_first, sizeof(m_row.m_first), "%s",
                      (xdmFieldText(r->m_countryCode) + xdmFieldText(r->m_areaCode) + xdmFieldText(r->m_exchange)).c_str());
        std::snprintf(m_row.m_text, sizeof(m_row.m_text), "%s", xdmFieldText(r->m_newDn).c_str());
        m_row.m_value1 = r->m_destinationType;
        m_row.m_destId = r->m_destinationId;
        m_row.m_value2 = r->m_subscriberId;
        // The size of the text is passed on as the length, so "0100" goes through the number 100
        // and comes out as "0100" again.
        const int64_t n = std::strtoll(dn.c_str(), nullptr, 10);
        return writeRange(platform, server, XDM_COMMAND_CREATE, n, n, static_cast<int16_t>(dn.size()));
    }
    m_row.m_officeId = m_officeCodeId;
    std::snprintf(m_row.m_first, sizeof(m_row.m_first), "%s", -m_officeCode);
    // A create or remove uses the vacant pattern with destination 0; a modify uses the destination
    // that modify completed.
    m_row.m_value1 = m_commandType == XDM_COMMAND_MODIFY ? m_destinationType : kHdVacant;
    if (m_commandType == XDM_COMMAND_MODIFY)
        std::snprintf(m_row.m_text, sizeof(m_row.m_text), "%s", -m_newDn);
    m_row.m_destId = m_commandType == XDM_COMMAND_MODIFY ? m_destinationId : 0;
    // A modify writes only what its update flags name (the subscriber with 8).
    m_row.m_value2 = m_commandType == XDM_COMMAND_MODIFY && m_subscriberId > 0 ? m_subscriberId : 0;
    const XdmCatalogEnum result = writeRange(platform, server, m_commandType, m_first, m_last, m_length);
    // The broadcast follows the local write, so partners hear of a range only after it went in
    // here. With a node breadth of 1 there is no partner to tell.
    if (result != XDM_CAT_SUCCESS || platform.getNodeBreadth() <= 1)
        return result;
    // One partner record for the whole range.
    char format[16];
    // Length 4 gives "%04lld", from which hdFormatLength reads the 4 on the receiving side. The
    // doubled percent sign yields a single one in the text.
    if (m_length > 0)
        std::snprintf(format, sizeof(format), "%%0%dlld", static_cast<int>(m_length));
    else
        std::snprintf(format, sizeof(format), "%%lld");
    XdmPropagateHomeDn_t copy;
    copy.set(m_commandType, platform.getOrigin(), m_row, m_rowFlags, m_first, m_last, m_subscriberId, format);
    std::vector<unsigned char> image(XdmPropagateHomeDn_t::IMAGE_SIZE);
    // A failed broadcast is traced and logged by the platform; only a copy
    // that went is traced as passed on.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateHomeDn_t::IMAGE_SIZE &&
        platform.broadcastMessage(kMsgPropagateHomeDn, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmHomeDn::translate", XDM_LEVEL_FLOW, 1126, hdKeyword());
    // A broadcast that did not go out does not fail the command, as the local rows are already
    // written.
    return XDM_CAT_SUCCESS;
}

// Moves ids stored as 10^length + number to the form convertCode gives, length * 10^length +
// number. m_boundary is the power of ten that belongs to one DN length, so a call treats the DNs
// of that length alone.
XdmCatalogEnum XdmHomeDn::normalize(XdmPlatform& platform, XdmDatabaseServer& database, AucString&)
{
    const char* fn = "XdmHomeDn::normalize";
    // Without a boundary the band is empty.
    if (m_boundary < 1)
        return XDM_CAT_SUCCESS;
    const int64_t boundary = m_boundary;
    int64_t digits = 0;
    // Counts the zeros of the boundary: 10000 gives 4, the length of its DNs.
    for (int64_t b = boundary; b >= 10; b /= 10)
        ++digits;
    // For 10000 the band is 10000 to 19999, the old ids of the numbers 0000 to 9999.
    const DBBindList band = {boundary, 2 * boundary - 1};
    int32_t rows = 0;
    // An empty band and a count that fails both end here as success, without an update or a
    // commit.
    if (!xdmCountBound(platform, database, "select count(*) from E164_DN_T where CODE_ID between ? and ?", band,
                       rows) ||
        rows < 1)
        return XDM_CAT_SUCCESS;
    // With boundary 10000 the shift is 3 * 10000, so 10123 becomes 40123, the id convertCode gives
    // "0123". For one digit the shift is 0, because both forms agree there.
    DBBindList values = {(digits - 1) * boundary};
    values.insert(values.end(), band.begin(), band.end());
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (database.executeBound(platform, "update E164_DN_T set CODE_ID = CODE_ID + ? where CODE_ID between ? and ?",
                              nullptr, values) < 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1036, hdKeyword(), "CODE_ID");
        result = static_cast<XdmCatalogEnum>(1036);
    }
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %d %s objects modified", fn, __LINE__, static_cast<int>(rows),
                         hdKeyword());
    // The result goes into the call, so it is made after a failed update too.
    database.commit(platform, result);
    return result;
}

// Applies a range received from a partner to this node's translation rows. parsePropagate must
// have run before, as it sets the row, flags, bounds and length used here. Nothing is written to
// the database or passed on to further nodes.
XdmCatalogEnum XdmHomeDn::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    // Refused before the loop starts, so an unsuitable command from a partner writes no row.
    if (m_subCommand != XDM_COMMAND_CREATE && m_subCommand != XDM_COMMAND_MODIFY &&
        m_subCommand != XDM_COMMAND_REMOVE)
        return kHdNotServed;
    // undo is false: rows written before a failure stay, also for a create.
    const XdmCatalogEnum result = writeRange(platform, server, m_subCommand, m_first, m_last, m_length, false);
    const char* fn = "XdmHomeDn::propagate";
    if (result != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 704, m_row.m_first, static_cast<long long>(m_first),
                          static_cast<long long>(m_last));
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> result=%d", fn, __LINE__, static_cast<int>(result));
        return result;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 703, m_row.m_first, static_cast<long long>(m_first),
                      static_cast<long long>(m_last));
    return XDM_CAT_SUCCESS;
}

// Turns one row of a query into a record and adds it to the results, with the names for its ids
// when row completion is on. A row that cannot be read is refused, while a name that is not found
// does not lose the row.
XdmCatalogEnum XdmHomeDn::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    const char* fn = "XdmHomeDn::assignQuery";
    // new with std::nothrow returns null when memory is short, which is why the pointer is tested
    // below.
    std::unique_ptr<XdmHomeDn_t> record(new (std::nothrow) XdmHomeDn_t());
    if (record == nullptr)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 3);
        return kHdNoRecord;
    }
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1066, hdKeyword());
        return kHdNoRecord;
    }
    if (m_rowCompletion)
    {
        // The names an answer shows beside the numbers of its row; a name
        // whose look-up fails stays empty. The look-ups are not traced.
        const bool traced = database.getTrace();
        database.setTrace(false);
        if (record->m_destinationId > 0)
        {
            // A local copy goes into the look-up, which works on its arguments, so the number in
            // the answer stays the one in the row. The subscriber and office look-ups do the same.
            int32_t id = record->m_destinationId;
            AucString name(0);
            if (XdmDestination::populate(platform, database, id, name, record->m_destinationType) == XDM_CAT_SUCCESS)
                record->setDestination(-name);
        }
        if (record->m_subscriberId > 0)
        {
            int32_t id = record->m_subscriberId;
            AucString name(0);
            if (XdmModel::populate(platform, database, id, name, kHdSubscriberCategory, nullptr) == XDM_CAT_SUCCESS)
                record->setSubscriber(-name);
        }
        if (record->m_officeCodeId > 0)
        {
            int32_t id = record->m_officeCodeId;
            AucString digits(0);
            if (XdmModel::populate(platform, database, id, digits, XDM_MODEL_OFFICE_CODE, nullptr) == XDM_CAT_SUCCESS)
                record->setOfficeCode(-digits);
        }
        // The group's name is read through the RSS table interface. A failure is traced, even
        // though the database trace is off here, and the name stays empty.
        if (record->m_businessGroupId > 0)
        {
            RSS::BGBusinessGrp group;
            group.m_bgId = record->m_businessGroupId;
            const int rc =
                RSS::BGBusinessGrpTblModifier::readBGBusinessGrpEntry(RSS::BGBusinessGrpTblModifier::RSS_READ_COMMITTED,
                                                                      group);
            if (rc == RSS::RSS_OK)
                record->setBusinessGroup(group.m_bgName);
            else
                XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                                 "%s:%d> Error retrieving Business Group name: id=%d, RssReturnCode=%d", fn, __LINE__,
                                 static_cast<int>(record->m_businessGroupId), rc);
        }
        // Puts back the setting found on entry. A return added between switching the trace off and
        // this line would leave it off for later statements.
        database.setTrace(traced);
    }
    // Ownership passes to the results; record is null afterwards and must not be used again.
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
