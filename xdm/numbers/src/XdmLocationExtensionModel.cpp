// The location extension model: parsing, rules, look-ups, create, modify
// of what the request gives, remove, the translation row and its partner
// copy.
#include "XdmLocationExtensionModel.h"

#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmOfficeCodeModel.h"
#include "XdmPlanKey.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// The propagate command of category 30.
constexpr int32_t kLeMsgPropagate = 0x1000579 + 7 * XDM_MODEL_PNP_LOCATION_EXTENSION + 5;
// Set by translate() for each command; it is passed to the translation server on a modify and
// travels in the partner copy.
constexpr int32_t kLeUpdateFlag = 31;
constexpr int32_t kLePrivatePlan = 1;
// This type and kLeLine are the two destination types that may carry a subscriber, see
// validateCreate.
constexpr int32_t kLeEndpoint = 4;
constexpr int32_t kLeLine = 8;
constexpr int32_t kLeHomeDn = 12;
constexpr int kLeAllow = XdmModel::XDM_ALLOW_DEFAULT;
constexpr int kLeRequire = XdmModel::XDM_NO_DEFAULT;

const char* leKeyword() { return xdmCategoryName(XDM_MODEL_PNP_LOCATION_EXTENSION); }
// A lone "_" marks a text that modify fills from the stored row. An empty text is not open: an
// empty E.164 prefix, for example, replaces the stored one.
bool leOpen(const AucString& text) { return std::strcmp(-text, "_") == 0; }

std::string leText(int32_t id, const AucString& name)
{
    AucString text(0);
    XdmModel::identify(text, id, name);
    return -text;
}

// Clamps the configured digit range to what the field can take. A minimum of -1 and a maximum of
// 40 under a cap of 15 become 0 to 15.
void leRule(XdmDigitPair& rule, int32_t minimum, int32_t maximum, int32_t cap, const AucString& characters)
{
    rule.set(minimum < 0 ? 0 : minimum, maximum > cap ? cap : maximum, characters);
}

// A "%" is refused before the rule is asked, whatever characters the configuration permits,
// because it marks a pattern in queries and cannot be part of a stored code.
bool leCode(const AucString& code, const XdmDigitPair& rule, int allowDefault)
{
    return std::strchr(-code, '%') == nullptr && XdmModel::validateCode(code, rule, allowDefault);
}
} // namespace

// The flag is set here because clear() leaves it alone. The base part is already constructed, so
// clear(false) resets only the fields of this class.
XdmLocationExtension::XdmLocationExtension()
{
    setModelType(XDM_MODEL_PNP_LOCATION_EXTENSION);
    m_fileName = "LocExtnFile";
    m_extensionFlag = 0;
    XdmLocationExtension::clear(false);
}

// The digit rules are emptied along with the request fields, so setConfiguration has to run again
// before the next validation. The base fields are cleared only when `all` is set.
void XdmLocationExtension::clear(bool all)
{
    m_length = 0;
    m_locationCodeId = m_subscriberId = m_destinationId = 0;
    for (AucString* text : {&m_prefix, &m_subscriberName, &m_e164Prefix, &m_destinationName})
        text->clear(false);
    // Below -1 means "not given": completeStored then takes the destination from the stored row. A
    // value of 0 would count as a given type.
    m_destinationType = -2;
    m_attributes = 0;
    m_extensions.clear();
    for (XdmDigitPair* rule : {&m_extensionRule, &m_locationRule, &m_dnCodeRule})
        rule->clear();
    if (all)
        XdmLocationCode::clear(true);
}

// The same three locals serve each getter in turn, so each leRule call must come before the next
// getter overwrites them. The base class is configured last, and its failure is reported as 1087
// with the three rules already in place.
XdmCatalogEnum XdmLocationExtension::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getLocationExtension(minimum, maximum, characters);
    leRule(m_extensionRule, minimum, maximum, MAX_PREFIX, characters);
    configuration.getLocationCode(minimum, maximum, characters);
    leRule(m_locationRule, minimum, maximum, MAX_TRANSLATED, characters);
    configuration.getDnCodeDigits(minimum, maximum, characters);
    leRule(m_dnCodeRule, minimum, maximum, 15, characters);
    return XdmModel::setConfiguration(configuration) != XDM_CAT_SUCCESS ? static_cast<XdmCatalogEnum>(1087)
                                                                        : XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationExtension::identify()
{
    // The extension's key is its prefix, so m_prefix stands where a location code would pass
    // m_code. The text is a snapshot of the members: callers build it again after a look-up or an
    // insert has changed the id or names.
    return XdmLocationCode::identify(m_identifier, m_id, m_numberPlanId, m_prefix, m_numberPlanName);
}

// ---- parsing ------------------------------------------------------------------------------

XdmCatalogEnum XdmLocationExtension::parseCreate(const void* payload, int32_t length)
{
    // A payload that does not decode exactly is turned away before a member is touched, so the
    // object keeps its former values.
    XdmLocationExtension_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmLocationExtension::parseCreate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    // Conversion has to come before the fields are copied, as the members take the converted
    // values.
    record.xlaConvert();
    m_id = record.m_id;
    m_prefix = xdmFieldText(record.m_prefix).c_str();
    m_length = record.m_length;
    m_locationCodeId = record.m_locationCodeId;
    // Two codes arrive in one request: the extension's own prefix goes to m_prefix, the location
    // code it refers to goes to m_code.
    m_code = xdmFieldText(record.m_locationCode).c_str();
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_subscriberId = record.m_subscriberId;
    m_subscriberName = xdmFieldText(record.m_subscriberName).c_str();
    m_e164Prefix = xdmFieldText(record.m_e164Prefix).c_str();
    m_destinationId = record.m_destinationId;
    m_destinationName = xdmFieldText(record.m_destinationName).c_str();
    m_destinationType = record.m_destinationType;
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationExtension::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveLocationExtension_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmLocationExtension::parseRemove"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_id = record.m_id;
    // The remove record calls the key m_code, but it is the extension prefix. Putting it into
    // m_code would make the look-up search without a prefix.
    m_prefix = xdmFieldText(record.m_code).c_str();
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationExtension::parsePropagate(const void* payload, int32_t length)
{
    // Keeps the partner's row and flags as they came for propagate(). The model fields stay
    // untouched, so nothing here can be used for a database command.
    XdmPropagateLocationExtension_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmLocationExtension::parsePropagate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_extensionRow = record.row();
    m_extensionFlag = static_cast<int32_t>(record.m_flags);
    XDM_TRACE_CATALOG("XdmLocationExtension::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// ---- rules --------------------------------------------------------------------------------

XdmCatalogEnum XdmLocationExtension::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    // An id of 1 or more makes the prefix check unnecessary, as the id already names the row.
    // modify() uses this method too, after open fields have been filled.
    if (!leCode(m_prefix, m_extensionRule, kLeRequire) && m_id < 1)
        return refuse(static_cast<XdmCatalogEnum>(759), 759, -m_prefix);
    if (m_numberPlanId < 1 && !XdmModel::validateName(m_numberPlanName, kLeRequire))
        return refuse(static_cast<XdmCatalogEnum>(760), 760, leText(m_numberPlanId, m_numberPlanName).c_str());
    // The length covers the whole extension, prefix included. Prefix "123" is refused with length
    // 2 and accepted with 3 or more.
    if (m_length < static_cast<int32_t>(m_prefix.length()))
        return refuse(static_cast<XdmCatalogEnum>(761), 761, static_cast<int>(m_length));
    if (!leCode(m_e164Prefix, m_dnCodeRule, kLeAllow))
        return refuse(static_cast<XdmCatalogEnum>(764), 764, -m_e164Prefix);
    // The destination name goes in by reference: for a home DN an empty name is filled from the
    // office code found.
    const XdmCatalogEnum destination =
        validateDestination(platform, database, m_destinationId, m_destinationName, m_destinationType, m_e164Prefix);
    if (destination != XDM_CAT_SUCCESS)
        return destination;
    // A subscriber given by id or name is accepted only together with destination type 4 or 8.
    if ((m_subscriberId >= 1 || m_subscriberName.length() > 0) && m_destinationType != kLeEndpoint &&
        m_destinationType != kLeLine)
        return refuse(static_cast<XdmCatalogEnum>(763), 763, leText(m_subscriberId, m_subscriberName).c_str());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationExtension::validateDestination(XdmPlatform& platform, XdmDatabaseServer& database,
                                                         int32_t destinationId, AucString& destinationName,
                                                         int32_t destinationType, const AucString& e164Prefix)
{
    switch (destinationType)
    {
    // A home DN must lie within its office code, so the E.164 prefix is required and has to begin
    // with the office's digits.
    case kLeHomeDn:
    {
        if (e164Prefix.length() == 0)
            return refuse(static_cast<XdmCatalogEnum>(764), 764, -e164Prefix);
        // The look-up works on local copies because it fills in its arguments; the caller's
        // destination id is left as it was.
        int32_t office = destinationId;
        AucString digits(0), countryCode(0), areaCode(0), exchange(0);
        digits = destinationName;
        if (XdmOfficeCode::populate(platform, database, office, digits, countryCode, areaCode, exchange) !=
            XDM_CAT_SUCCESS)
            return refuse(static_cast<XdmCatalogEnum>(629), 629, -destinationName);
        if (destinationName.length() == 0)
            destinationName = digits;
        // Country code "1", area code "212" and exchange "555" join to "1212555". The prefix
        // "12125551" begins with that and passes, "1212556" does not. A prefix shorter than the
        // joined digits fails as well, since the comparison runs over their full length.
        const std::string parts = std::string(-countryCode) + -areaCode + -exchange;
        if (std::strncmp(-e164Prefix, parts.c_str(), parts.size()) != 0)
            return refuse(static_cast<XdmCatalogEnum>(764), 764, -e164Prefix);
        return XDM_CAT_SUCCESS;
    }
    // These types need no check against the E.164 prefix. Whether the destination exists is left
    // to the look-ups in create() and completeStored().
    case 4:
    case 5:
    case 8:
    case 11:
    case 15: return XDM_CAT_SUCCESS;
    default:
        return refuse(static_cast<XdmCatalogEnum>(765), 765, StrDestinationType(static_cast<int16_t>(destinationType)));
    }
}

// An id alone is enough. Without one both parts of the key are needed, a valid prefix and a plan
// by id or name, since the same prefix may stand in several plans.
XdmCatalogEnum XdmLocationExtension::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (m_id >= 1)
        return XDM_CAT_SUCCESS;
    if (leCode(m_prefix, m_extensionRule, kLeRequire) &&
        (m_numberPlanId >= 1 || XdmModel::validateName(m_numberPlanName, kLeRequire)))
        return XDM_CAT_SUCCESS;
    identify();
    return refuse(static_cast<XdmCatalogEnum>(759), 759, -m_identifier);
}

// ---- look-ups -----------------------------------------------------------------------------

XdmCatalogEnum XdmLocationExtension::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                              int32_t& planId, AucString& prefix, AucString& planName,
                                              std::string* condition, DBBindList* binds)
{
    // Describes this table to the shared plan key look-up: the id condition, the prefix condition
    // and the plan condition. The look-up fills in the arguments it is given, so callers that must
    // keep their own values pass copies.
    static const sXdmPlanKeyTable table{XDM_MODEL_PNP_LOCATION_EXTENSION, "PNP_LOCATION_EXTENSION_T", "EXT_ID = ?",
                                        "EXT_PREFIX = ?", "EXT_NUMBER_PLAN = ?", 767, 768, 769};
    // The lambda tells the shared template which field of the stored record holds the code. It
    // returns a reference, so the result is good only as long as that record lives.
    return xdmCompletePlanKey<XdmLocationExtension_t>(
        platform, database, table, id, planId, prefix, planName, condition, binds,
        [](const XdmLocationExtension_t& stored) -> const auto& { return stored.m_prefix; });
}

XdmCatalogEnum XdmLocationExtension::populate(XdmPlatform& platform, XdmDatabaseServer& database,
                                              AucString& condition)
{
    std::string where;
    DBBindList binds;
    // First the key is settled in the members, then the other fields are completed from the row
    // that the condition selects. The identifier is built in between, so that a refusal names the
    // completed key.
    const XdmCatalogEnum found =
        populate(platform, database, m_id, m_numberPlanId, m_prefix, m_numberPlanName, &where, &binds);
    condition = where.c_str();
    identify();
    if (found != XDM_CAT_SUCCESS)
        return refuse(found, static_cast<int>(found), -m_identifier);
    return completeStored(platform, database, where, binds);
}

// Merges the request with the stored row. A field marked open takes the stored value, a given one
// is kept, and then the ids and names of the objects referred to are completed by look-ups.
// modify() depends on this, because its update writes all these columns and would otherwise
// overwrite what the request left out.
XdmCatalogEnum XdmLocationExtension::completeStored(XdmPlatform& platform, XdmDatabaseServer& database,
                                                    const std::string& where, const DBBindList& binds)
{
    sXdmCondition c;
    if (!where.empty())
        c.add(where.c_str());
    c.m_binds = binds;
    int32_t bytes = 0;
    int32_t read = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row = xdmRowsWhere(&platform, database, XDM_MODEL_PNP_LOCATION_EXTENSION,
                                               "PNP_LOCATION_EXTENSION_T", c, "", nullptr, bytes, read, code);
    XdmLocationExtension_t stored;
    // A missing or unreadable row is not refused at once; it matters only when an open field needs
    // a value from it.
    const bool readable = row != nullptr && read >= 1 && stored.set(row.get());
    const auto fail = [&](int catalog) { return refuse(static_cast<XdmCatalogEnum>(catalog), catalog, -m_identifier); };
    // A negative length is open: -1 with a stored 7 becomes 7. A length of 0 counts as given and
    // is left for validateCreate to judge.
    if (m_length < 0)
    {
        if (!readable)
            return fail(770);
        m_length = stored.m_length;
    }
    if (leOpen(m_e164Prefix))
    {
        if (!readable)
            return fail(773);
        m_e164Prefix = xdmFieldText(stored.m_e164Prefix).c_str();
    }
    // The location code: kept, or completed from what is given.
    if (m_locationCodeId < 0 || leOpen(m_code))
    {
        // The text is emptied first, so that "_" is not taken for a code and the look-up goes by
        // the stored id.
        m_code.clear(false);
        if (!readable)
            return fail(771);
        m_locationCodeId = stored.m_locationCodeId;
        // A stored id of 0 means the extension has no location code; there is nothing to look up
        // and the code stays empty.
        if (m_locationCodeId > 0)
        {
            // The location code is sought in the extension's own plan. The plan goes in as copies,
            // so the look-up cannot alter the key this object works with.
            AucString planName(0);
            planName = m_numberPlanName;
            int32_t planId = m_numberPlanId;
            if (XdmLocationCode::populate(platform, database, m_locationCodeId, planId, m_code, planName) !=
                XDM_CAT_SUCCESS)
                return fail(771);
        }
    }
    else if (m_locationCodeId >= 1 || m_code.length() > 0)
    {
        // Reached when the request names a location code. With id 0 and no code neither branch
        // runs, and the update then stores 0, which drops the reference.
        AucString planName(0);
        planName = m_numberPlanName;
        int32_t planId = m_numberPlanId;
        if (XdmLocationCode::populate(platform, database, m_locationCodeId, planId, m_code, planName) !=
            XDM_CAT_SUCCESS)
            return fail(771);
    }
    if (m_subscriberId < 0 || leOpen(m_subscriberName))
    {
        // As with the location code, the "_" must be gone before the look-up below, which then
        // finds the name by the stored id.
        m_subscriberName.clear(false);
        if (!readable)
            return fail(772);
        m_subscriberId = stored.m_subscriberId;
    }
    // Skipped when there is neither an id nor a name, which leaves the extension without a
    // subscriber.
    if ((m_subscriberId >= 1 || m_subscriberName.length() > 0) &&
        XdmModel::populate(platform, database, m_subscriberId, m_subscriberName, XDM_MODEL_SUBSCRIBER_PROFILE,
                           nullptr) != XDM_CAT_SUCCESS)
        return fail(772);
    // An open type takes type and id together from the stored row, even when the request gave a
    // destination name, because an id has a meaning only with its type.
    if (m_destinationType < -1)
    {
        if (!readable)
            return fail(774);
        m_destinationType = stored.m_destinationType;
        m_destinationName.clear(false);
        m_destinationId = stored.m_destinationId;
    }
    else if (m_destinationId < 0 || leOpen(m_destinationName))
    {
        if (!readable)
            return XDM_CAT_SUCCESS;
        m_destinationId = stored.m_destinationId;
        m_destinationName.clear(false);
    }
    // Runs last because the type passed along with the id and name must be settled by then.
    if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType, nullptr) !=
        XDM_CAT_SUCCESS)
        return fail(775);
    return XDM_CAT_SUCCESS;
}

// Sets the attribute to 1 when the destination's name equals the location code, for instance both
// "613". It compares names, so it has to run after the look-ups that complete them. The length
// test keeps two empty texts from counting as equal.
void XdmLocationExtension::computeAttributes()
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> m_destinationId[%d], destination[%s], m_code[%s]", __func__, __LINE__,
                     static_cast<int>(m_destinationId), -m_destinationName, -m_code);
    m_attributes = m_code.length() > 0 && std::strcmp(-m_destinationName, -m_code) == 0 ? 1 : 0;
}

// ---- commands -----------------------------------------------------------------------------

XdmCatalogEnum XdmLocationExtension::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server)
{
    {
        // The duplicate check runs on copies, as a look-up fills in what it is given and the
        // request's own fields are still needed. Here a successful look-up is the bad case: the
        // key is taken, and the create ends with 754.
        int32_t id = m_id;
        int32_t planId = m_numberPlanId;
        AucString prefix(0), planName(0);
        prefix = m_prefix;
        planName = m_numberPlanName;
        if (populate(platform, database, id, planId, prefix, planName) == XDM_CAT_SUCCESS)
        {
            identify();
            return refuse(static_cast<XdmCatalogEnum>(754), 754, -m_identifier);
        }
    }
    identify();
    XDM_TRACE_CATALOG("XdmLocationExtension::create", XDM_LEVEL_FLOW, 1033, -m_identifier);
    // The plan type can be tested only once the plan has been looked up. An extension is accepted
    // only in a plan of type 1.
    if (populatePlan(platform, database) != XDM_CAT_SUCCESS || m_numberPlanType != kLePrivatePlan)
        return refuse(static_cast<XdmCatalogEnum>(760), 760, leText(m_numberPlanId, m_numberPlanName).c_str());
    // From here on the names in the request are turned into ids, since the row stores ids. The
    // location code is searched in the extension's plan, with copies protecting the plan members,
    // while its own id and code are completed in place.
    if (m_locationCodeId >= 1 || m_code.length() > 0)
    {
        AucString planName(0);
        planName = m_numberPlanName;
        int32_t planId = m_numberPlanId;
        if (XdmLocationCode::populate(platform, database, m_locationCodeId, planId, m_code, planName) !=
            XDM_CAT_SUCCESS)
        {
            AucString text(0);
            XdmLocationCode::identify(text, m_locationCodeId, m_numberPlanId, m_code, m_numberPlanName);
            return refuse(static_cast<XdmCatalogEnum>(756), 756, -text);
        }
    }
    if ((m_subscriberId >= 1 || m_subscriberName.length() > 0) &&
        XdmModel::populate(platform, database, m_subscriberId, m_subscriberName, XDM_MODEL_SUBSCRIBER_PROFILE,
                           nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(757), 757, leText(m_subscriberId, m_subscriberName).c_str());
    // The destination is optional at this point: without an id or a name the look-up is skipped
    // and the values go into the row as given.
    if ((m_destinationId >= 1 || m_destinationName.length() > 0) &&
        XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType, nullptr) !=
            XDM_CAT_SUCCESS)
    {
        AucString text(0);
        XdmDestination::identify(text, m_destinationId, m_destinationName, m_destinationType);
        return refuse(static_cast<XdmCatalogEnum>(758), 758, -text);
    }
    computeAttributes();
    int32_t id = 0;
    // The id is drawn first, and a failure there skips the insert. The bound values must keep the
    // order of the column list. The new id stays in a local until the insert has reported exactly
    // one row, so m_id is unchanged if it fails.
    const bool inserted =
        xdmCountBound(platform, database, "select PNP_LOC_EXT_T_EXT_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into PNP_LOCATION_EXTENSION_T(EXT_ID, EXT_NUMBER_PLAN, EXT_PREFIX, EXT_LENGTH,"
                              " EXT_LOCATION_CODE, EXT_SUBSCRIBER, EXT_E164_PREFIX, EXT_DEST_ID, EXT_DEST_TYPE,"
                              " EXT_ATTR) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              "%d%d%s%d%d%d%s%d%d%d",
                              {static_cast<int>(id), static_cast<int>(m_numberPlanId), std::string(-m_prefix),
                               static_cast<int>(m_length), static_cast<int>(m_locationCodeId),
                               static_cast<int>(m_subscriberId), std::string(-m_e164Prefix),
                               static_cast<int>(m_destinationId), static_cast<int>(m_destinationType),
                               static_cast<int>(m_attributes)}) == 1;
    if (!inserted)
    {
        // A failed insert is looked into once more: when no id is available the answer is 46,
        // otherwise the general 1049 with the identifier.
        if (database.availableId(platform, XDM_MODEL_PNP_LOCATION_EXTENSION) != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, 46);
            return static_cast<XdmCatalogEnum>(46);
        }
        return refuse(static_cast<XdmCatalogEnum>(1049), 1049, leKeyword(), -m_identifier);
    }
    // Only now does the object take the new id, and the identifier is rebuilt so that the trace
    // and the reply carry it.
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmLocationExtension::create", XDM_LEVEL_FLOW, 1044, leKeyword(), -m_identifier);
    // The translation row follows the database row. If it fails, 75 is returned before the created
    // counter is raised.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(75), 1052, leKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_PNP_LOCATION_EXTENSION, 1);
    xdmCatalogReply(m_reply, 1038, leKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// The order matters: find the row, fill the open fields, validate the merged values, then write
// them. Validating first would refuse a request with an open length of -1, as it is shorter than
// its prefix. Plan and prefix are not in the update, so a modify cannot move an extension to
// another key.
XdmCatalogEnum XdmLocationExtension::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server)
{
    std::string where;
    DBBindList binds;
    const XdmCatalogEnum found =
        populate(platform, database, m_id, m_numberPlanId, m_prefix, m_numberPlanName, &where, &binds);
    identify();
    if (found != XDM_CAT_SUCCESS || completeStored(platform, database, where, binds) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(1027), 1027, leKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmLocationExtension::modify", XDM_LEVEL_FLOW, 47, leKeyword(), -m_identifier);
    const XdmCatalogEnum valid = validateCreate(platform, database, true);
    if (valid != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmLocationExtension::modify", XDM_LEVEL_WARNING, 31, leKeyword(), -m_identifier);
        return valid;
    }
    // Worked out anew on each modify, since either the location code or the destination may have
    // changed.
    computeAttributes();
    DBBindList values = {static_cast<int>(m_length),        static_cast<int>(m_locationCodeId),
                         static_cast<int>(m_subscriberId),  std::string(-m_e164Prefix),
                         static_cast<int>(m_destinationId), static_cast<int>(m_destinationType),
                         static_cast<int>(m_attributes)};
    // The key's values go behind the seven column values because the "?" marks of the where part
    // come last in the statement. With EXT_ID = ? the id is the eighth value.
    values.insert(values.end(), binds.begin(), binds.end());
    if (database.executeBound(platform,
                              ("update PNP_LOCATION_EXTENSION_T set EXT_LENGTH = ?, EXT_LOCATION_CODE = ?,"
                               " EXT_SUBSCRIBER = ?, EXT_E164_PREFIX = ?, EXT_DEST_ID = ?, EXT_DEST_TYPE = ?,"
                               " EXT_ATTR = ? where " +
                               where)
                                  .c_str(),
                              nullptr, values) < 1)
        return refuse(static_cast<XdmCatalogEnum>(43), 1050, leKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(76), 1053, leKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_PNP_LOCATION_EXTENSION, 1);
    xdmCatalogReply(m_reply, 1039, leKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Deletes by the condition of the key look-up. That look-up also completes the key in the members,
// which translate() needs afterwards, when the row can no longer be read.
XdmCatalogEnum XdmLocationExtension::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server)
{
    std::string where;
    DBBindList binds;
    if (populate(platform, database, m_id, m_numberPlanId, m_prefix, m_numberPlanName, &where, &binds) !=
        XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(753), 753);
    identify();
    if (database.executeBound(platform,
                              ("delete from PNP_LOCATION_EXTENSION_T" + (where.empty() ? std::string() : " where " + where))
                                  .c_str(),
                              nullptr, binds) < 1)
        return refuse(static_cast<XdmCatalogEnum>(755), 1051, leKeyword(), -m_identifier);
    // The database row is deleted before the translation row. A failure here returns 77 and the
    // removed counter is not raised.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(77), 1054, leKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_PNP_LOCATION_EXTENSION, 1);
    xdmCatalogReply(m_reply, 1040, leKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// The cast is unchecked: the caller has to hand over a record of this model's type. Null is
// ignored.
void XdmLocationExtension::guiConvert(XdmBase_t* record)
{
    if (record != nullptr)
        static_cast<XdmLocationExtension_t*>(record)->guiConvert();
}

// Returns 1 for a record written and 0 for a null record or a failed write, so the results can be
// added up as a count.
int XdmLocationExtension::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    if (record == nullptr)
        return 0;
    return static_cast<const XdmLocationExtension_t*>(record)->write(file) ? 1 : 0;
}

// ---- translation --------------------------------------------------------------------------

XdmCatalogEnum XdmLocationExtension::translate(XdmPlatform& platform, XdmTranslationServer* server,
                                               XdmBase_t* record)
{
    // Without an active translation server the database change stands alone and counts as a
    // success; no copy is sent to the partner either.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    m_extensionFlag = kLeUpdateFlag;
    m_extensionRow = XLA::XlaTblPNPCode{};
    // The row is built from the given record or, when that is null, from the members. The choice
    // is made field by field, and a null pointer stays null through the cast.
    const auto* r = static_cast<const XdmLocationExtension_t*>(record);
    const std::string prefix = r != nullptr ? xdmFieldText(r->m_prefix) : std::string(-m_prefix);
    const std::string e164 = r != nullptr ? xdmFieldText(r->m_e164Prefix) : std::string(-m_e164Prefix);
    m_extensionRow.m_npid = r != nullptr ? r->m_numberPlanId : m_numberPlanId;
    m_extensionRow.m_locationId = r != nullptr ? r->m_locationCodeId : m_locationCodeId;
    // The precision limits the digits to MAX_PREFIX and the buffer size limits them again; the
    // result is terminated in both cases.
    std::snprintf(m_extensionRow.m_code, sizeof m_extensionRow.m_code, "%.*s", MAX_PREFIX, prefix.c_str());
    m_extensionRow.m_length = r != nullptr ? r->m_length : m_length;
    std::snprintf(m_extensionRow.m_extension, sizeof m_extensionRow.m_extension, "%.*s", MAX_E164, e164.c_str());
    m_extensionRow.m_destType = r != nullptr ? r->m_destinationType : m_destinationType;
    m_extensionRow.m_destId = r != nullptr ? r->m_destinationId : m_destinationId;
    m_extensionRow.m_subscriberId = r != nullptr ? r->m_subscriberId : m_subscriberId;
    m_extensionRow.m_attributes = r != nullptr ? r->m_attributes : m_attributes;
    // A given record is created in the translation table whatever command this object is carrying
    // out; m_commandType counts only for the object's own row.
    const XdmCommandCategoryEnum command = record != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    // Stays the answer for a command other than create, modify or remove, which leaves through the
    // default case without a broadcast.
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(5);
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_extensionRow); break;
    case XDM_COMMAND_MODIFY:
        result = server->modify(platform, m_extensionRow, static_cast<XLA::XlaTblPNPCode::UpdtFlag>(m_extensionFlag));
        break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_extensionRow); break;
    default: return result;
    }
    // The partner gets a copy only when the local change succeeded, the row came from the members
    // and there are at least two nodes.
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() < 2)
        return result;
    // Carries command, origin, row and flags, which parsePropagate reads on the receiving side and
    // propagate() applies there.
    XdmPropagateLocationExtension_t copy;
    copy.set(command, platform.getOrigin(), m_extensionRow, static_cast<uint32_t>(m_extensionFlag));
    std::vector<unsigned char> image(XdmPropagateLocationExtension_t::IMAGE_SIZE);
    // Only a copy that went is traced as passed on (the platform traces and
    // logs a broadcast that did not).
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateLocationExtension_t::IMAGE_SIZE &&
        platform.broadcastMessage(kLeMsgPropagate, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmLocationExtension::translate", XDM_LEVEL_FLOW, 1126, leKeyword());
    // The local outcome is returned even when the copy could not be built or sent, so a broadcast
    // problem does not fail the command.
    return result;
}

// Applies a row that parsePropagate has stored, which must therefore run first. It touches neither
// the database nor the broadcast, so a copy is not sent round again between the nodes.
XdmCatalogEnum XdmLocationExtension::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const char* keyword = leKeyword();
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG("XdmLocationExtension::propagate", XDM_LEVEL_FLOW, 1112, keyword);
        return server->create(platform, m_extensionRow);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG("XdmLocationExtension::propagate", XDM_LEVEL_FLOW, 1113, keyword);
        // The update flag is the one that came with the message, not the constant that translate()
        // sets for a local change.
        return server->modify(platform, m_extensionRow, static_cast<XLA::XlaTblPNPCode::UpdtFlag>(m_extensionFlag));
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG("XdmLocationExtension::propagate", XDM_LEVEL_FLOW, 1114, keyword);
        return server->remove(platform, m_extensionRow);
    default: return static_cast<XdmCatalogEnum>(5);
    }
}
} // namespace XDM
