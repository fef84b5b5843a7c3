// The code process model: parsing of its records, its digit rules and every
// validation rule (operations, digits to insert, retranslate against
// destination).
#include "XdmCodeProcessModel.h"

#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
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
// This value and 27 below lie inside the general range -3 to 35 for destination types, yet the
// create and modify rules refuse both once a destination name is given.
constexpr int32_t kCpCallingLocation = 22;
constexpr int32_t kCpCodeIndex = 27;
// Highest running total that validateOperations accepts, counted as digits inserted less digits
// deleted: 30 still passes, 31 is refused.
constexpr int32_t kCpMaxInserted = 30;
constexpr std::size_t kCpMaxDestinationName = 16;

// Both spellings mean that the request names no destination of its own. An empty string is neither
// of them and gives false. Unary minus on an AucString yields its C string, the form that strcmp
// and the printf family need.
bool cpUnassigned(const AucString& name) { return std::strcmp(-name, "_Unassigned") == 0 || std::strcmp(-name, "_") == 0; }
} // namespace

XdmCodeProcess::XdmCodeProcess()
{
    setModelType(XDM_MODEL_CODE_PROCESS);
    m_fileName = "CodeProcessFile";
    m_row = XLA::XlaTblCodeProcessEntry{};
    // The qualified call binds to this class's clear, whatever class is being built. Passing false
    // leaves out the base part, whose own constructor has already run.
    XdmCodeProcess::clear(false);
}

void XdmCodeProcess::clear(bool derived)
{
    m_newName.clear(false);
    m_destinationName.clear(false);
    m_id = 0;
    // The start values differ in meaning. A nature of address of -1 fails the checks of both
    // create and modify, so a request that left it unset is refused, while a destination type of
    // -2 is the value noChangeInModifiableFields reads as unchanged.
    m_natureOfAddress = -1;
    m_destinationId = 0;
    m_destinationType = -2;
    m_retranslate = false;
    m_includeOperations = true;
    m_operationCount = 0;
    m_operations.clear();
    m_results.clear();
    if (derived)
        XdmModel::clear(true);
}

XdmCatalogEnum XdmCodeProcess::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    configuration.getCodeProcessDigitPosition(minimum, maximum);
    m_positionRule.set(minimum, maximum);
    // Each rule first takes the configured pair and then normalize with its fixed bounds: 0 to 32
    // for positions, 0 to 31 for the two digit counts. The order matters, because a set after
    // normalize would put the raw configured values back.
    m_positionRule.normalize(0, 32);
    configuration.getCodeProcessDigitsToDelete(minimum, maximum);
    m_deleteRule.set(minimum, maximum);
    m_deleteRule.normalize(0, 31);
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getCodeProcessDigitsToInsert(minimum, maximum, characters);
    m_insertRule.set(minimum, maximum, characters);
    m_insertRule.normalize(0, 31);
    return XdmModel::setConfiguration(configuration);
}

// Builds the text used for this object in replies and traces, so the name "Local" with id 12
// becomes "Local(12)". The buffer holds 96 bytes with the terminator, and snprintf cuts a longer
// name instead of writing past it.
XdmCatalogEnum XdmCodeProcess::identify(AucString& text, int32_t id, const AucString& name)
{
    char out[96];
    std::snprintf(out, sizeof out, "%s(%d)", -name, static_cast<int>(id));
    text = out;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::identify() { return identify(m_identifier, m_id, m_name); }

// The result and the catalog number are separate arguments, so a method can return one code and
// reply with the text of another. What follows goes through C varargs without type checks: callers
// cast numbers to int and pass C strings, not AucString objects.
XdmCatalogEnum XdmCodeProcess::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    const XdmCatalogEnum r = xdmRefuse(m_reply, "XdmCodeProcess", result, catalog, arguments);
    va_end(arguments);
    return r;
}

// ---- parsing ------------------------------------------------------------------------------------

XdmCatalogEnum XdmCodeProcess::parseCreate(const void* payload, int32_t length)
{
    XdmConfigureCodeProcess_t record;
    // Decoding comes before the first member is assigned, so a payload that does not fit leaves
    // the object as it was.
    if (!xdmDecodeExact(record, payload, length, 20, "XdmCodeProcess::parseCreate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    record.xlaConvert();
    const XdmCodeProcess_t& p = record.m_process;
    m_id = p.m_id;
    m_name = xdmFieldText(p.m_name).c_str();
    m_newName = xdmFieldText(p.m_newName).c_str();
    m_natureOfAddress = p.m_natureOfAddress;
    m_destinationId = p.m_destinationId;
    m_destinationName = xdmFieldText(p.m_destinationName).c_str();
    m_destinationType = p.m_destinationType;
    m_retranslate = p.m_retranslate;
    m_operationCount = record.m_count;
    m_context = record.m_context;
    identify();
    // The count is stored before it is checked. Zero or a negative count ends parsing with
    // success, and it is validateCreate or validateModify that refuses it later with 973.
    if (m_operationCount < 1)
        return XDM_CAT_SUCCESS;
    // The record has ten slots: a larger count is no valid record.
    if (m_operationCount > MAX_SLOTS)
    {
        XDM_TRACE_CATALOG("XdmCodeProcess::parseCreate", XDM_LEVEL_ERROR, 20, static_cast<int>(length));
        return XDM_CAT_BAD_RECORD_SIZE;
    }
    for (int32_t i = 0; i < m_operationCount; ++i)
    {
        const XdmCodeOperation_t& slot = record.m_operations[i];
        // Each slot is copied into an object that m_operations owns, because the decoded record
        // ends with this method. The slots keep their order, and the validation replies number
        // them from 0 in that order.
        auto operation = std::make_unique<XdmCodeOperation_t>();
        operation->set(slot.m_codeProcessId, slot.m_digitPosition, slot.m_digitsToInsert, slot.m_digitsToDelete,
                       slot.m_operationId, slot.m_context);
        m_operations.add(std::move(operation));
    }
    return XDM_CAT_SUCCESS;
}

// A removal record brings no operations, so m_operations and m_operationCount are left alone here.
// Of the fields copied, validateRemove looks at the name and the id.
XdmCatalogEnum XdmCodeProcess::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveCodeProcess_t r;
    if (!xdmDecodeExact(r, payload, length, 21, "XdmCodeProcess::parseRemove"))
        return XDM_CAT_BAD_RECORD_SIZE;
    r.xlaConvert();
    m_id = r.m_id;
    m_name = xdmFieldText(r.m_name).c_str();
    m_natureOfAddress = r.m_natureOfAddress;
    m_destinationId = r.m_destinationId;
    m_destinationName = xdmFieldText(r.m_destinationName).c_str();
    m_destinationType = r.m_destinationType;
    m_retranslate = r.m_retranslate;
    m_context = r.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::parseQuery(const void* payload, int32_t length)
{
    m_objectBytes = 240;
    XdmQueryCodeProcess_t r;
    if (!xdmDecodeExact(r, payload, length, 22, "XdmCodeProcess::parseQuery") || setQuery(&r) != 0)
        return XDM_CAT_BAD_RECORD_SIZE;
    r.xlaConvert();
    m_id = r.m_id;
    m_name = xdmFieldText(r.m_name).c_str();
    m_natureOfAddress = r.m_natureOfAddress;
    m_destinationId = r.m_destinationId;
    m_destinationName = xdmFieldText(r.m_destinationName).c_str();
    m_destinationType = r.m_destinationType;
    m_retranslate = r.m_retranslate;
    // This is the one parser here that overwrites the flag; otherwise it keeps the true that clear
    // gave it.
    m_includeOperations = r.m_includeOperations;
    m_context = r.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::parseCount(const void* payload, int32_t length)
{
    XdmCount_t r;
    if (!xdmDecodeExact(r, payload, length, 25, "XdmCodeProcess::parseCount"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_id = r.m_altValue[0];
    // A count record has no name, so the decimal id stands in for it: id 12 gives the name "12".
    m_name = std::to_string(m_id).c_str();
    m_queryType = r.m_altValue[2];
    m_context = r.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateCodeProcess_t r;
    if (!xdmDecodeExact(r, payload, length, 26, "XdmCodeProcess::parsePropagate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    // The cast accepts any number the record holds, so code that switches on the sub command needs
    // a default branch.
    m_subCommand = static_cast<XdmCommandCategoryEnum>(r.m_commandCategory);
    m_context = r.m_context;
    m_id = r.m_key;
    m_row = r.row();
    XDM_TRACE_CATALOG("XdmCodeProcess::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// ---- rules ------------------------------------------------------------------------------------------

void XdmCodeProcess::getCharacterCountAndPosition(const std::string& text, char character, std::size_t& position,
                                                  int32_t& count)
{
    // The scan runs to the end of the text, so position is that of the last match: "1+2+" gives
    // count 2 and position 3. Without a match the count is 0 and position is npos. The position
    // therefore identifies the character fully only when the count is 1, which is the case the
    // caller tests for.
    count = 0;
    position = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == character)
        {
            ++count;
            position = i;
        }
}

// Checks the inserted digits of the operations in order and stops at the first failure. Every
// refusal returns 975; the suffix appended to the catalog text tells the causes apart. It works on
// m_operations, so parsing has to come first, and the nature of address and retranslate flag must
// be in place too.
XdmCatalogEnum XdmCodeProcess::validateDigitsToInsert()
{
    int32_t total = 0;
    int32_t index = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString set(XdmDigitPair::CHARACTER_SET_CAPACITY);
    m_insertRule.get(minimum, maximum, set);
    for (int32_t k = 0; k < m_operations.size(); ++k)
    {
        const XdmCodeOperation_t& op = m_operations.at(k);
        std::string digits = op.m_digitsToInsert;
        const std::string given = digits;
        std::size_t position = 0;
        int32_t pluses = 0;
        getCharacterCountAndPosition(digits, '+', position, pluses);
        // The total runs across all operations, not within one. With "+1" in operation 0 and "+2"
        // in operation 1, the second step brings it to 2 and operation 1 is the one refused.
        total += pluses;
        // The lambda captures by reference, so it reports the current index and the text as given,
        // including a '+' that has since been cut from digits.
        const auto refuse = [&](const char* suffix) {
            AucString text(0);
            xdmCatalogReply(text, 975, given.c_str(), static_cast<int>(index));
            m_reply = (std::string(-text) + suffix).c_str();
            XDM_TRACE_CATALOG("XdmCodeProcess::validateDigitsToInsert", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
            return static_cast<XdmCatalogEnum>(975);
        };
        if (total > 1)
            return refuse(". Multiple '+'");
        // Once an earlier operation has brought the '+', total stays 1 for the later ones. The
        // test on pluses keeps those from being judged by the '+' rules.
        if (total == 1 && pluses == 1)
        {
            // A '+' has to be the first character inserted at digit position 0, so that it ends up
            // in front of the whole number. "1+" at position 0 and "+1" at position 3 are both
            // refused.
            if (position != 0 || op.m_digitPosition != 0)
                return refuse(". Invalid '+' position");
            // The '+' is accepted just when the number is translated again and its nature of
            // address is 0.
            if (!m_retranslate || m_natureOfAddress != 0)
                return refuse(". Invalid retranslate or NOA");
            digits.erase(0, 1);
        }
        // The length counts the '+'; the characters are those after it.
        const auto length = static_cast<int32_t>(given.size());
        bool characters = true;
        // The digits come from a C string and so hold no terminator. That matters because strchr
        // would find a '\0' at the end of any set and accept it.
        for (char c : digits)
            if (std::strchr(-set, c) == nullptr)
                characters = false;
        // An operation that inserts nothing has length 0, so it passes here only if the configured
        // minimum is 0. With a range of (0,4), "+123" has length 4 and passes, while "+1234" has
        // length 5 and is refused.
        if (length < minimum || length > maximum || !characters)
        {
            char suffix[160];
            std::snprintf(suffix, sizeof suffix, ". Valid range (%d,%d) and characters {%s}",
                          static_cast<int>(minimum), static_cast<int>(maximum), -set);
            return refuse(suffix);
        }
        ++index;
    }
    return XDM_CAT_SUCCESS;
}

// Applies the rules that need the operations as a sequence. A valid operation either deletes or
// inserts, and at most two of each kind are accepted, so no more than four of the ten slots can be
// used with success.
XdmCatalogEnum XdmCodeProcess::validateOperations()
{
    XdmCatalogEnum result = validateDigitsToInsert();
    if (result != XDM_CAT_SUCCESS)
        return result;
    int32_t positionMin = 0, positionMax = 0, deleteMin = 0, deleteMax = 0;
    m_positionRule.get(positionMin, positionMax);
    m_deleteRule.get(deleteMin, deleteMax);
    int32_t inserted = 0;
    int32_t deletes = 0;
    int32_t inserts = 0;
    int32_t index = 0;
    for (int32_t k = 0; k < m_operations.size(); ++k)
    {
        const XdmCodeOperation_t& op = m_operations.at(k);
        const bool deleting = op.m_digitsToDelete >= 1;
        const bool inserting = op.m_digitsToInsert[0] != '\0';
        // The mark holds a failure back until the running total has been checked. A later failure
        // in the same round replaces an earlier one: an operation that both deletes and inserts at
        // a bad position is reported with 974, not 986.
        int mark = 0;
        if (deleting && inserting)
        {
            mark = 986;
            xdmCatalogReply(m_reply, 986, static_cast<int>(index));
        }
        const bool inRange = op.m_digitPosition >= positionMin && op.m_digitPosition <= positionMax;
        // An operation that neither deletes nor inserts fails here even at a valid position.
        // Position 30 is the exception to the range: with a configured maximum of 10, an insert at
        // 30 passes, but an insert at 29 or a deletion at 30 does not.
        const bool positionOk = (inRange && (deleting || inserting)) ||
                                (op.m_digitPosition == 30 && op.m_digitPosition > positionMax && inserting);
        if (!positionOk)
        {
            mark = 974;
            xdmCatalogReply(m_reply, 974, static_cast<int>(op.m_digitPosition), static_cast<int>(index));
        }
        else if (op.m_digitsToDelete < deleteMin || op.m_digitsToDelete > deleteMax)
        {
            mark = 976;
            xdmCatalogReply(m_reply, 976, static_cast<int>(op.m_digitsToDelete), static_cast<int>(index));
        }
        inserted += static_cast<int32_t>(std::strlen(op.m_digitsToInsert)) - op.m_digitsToDelete;
        // The total has a floor of 0, since deletions can also take digits of the original number.
        // Inserting 4 and then deleting 6 gives 0, not -2, so the next insert of 5 counts as 5.
        if (inserted < 0)
            inserted = 0;
        // This returns at once, ahead of any mark, so an operation that breaks both rules is
        // reported with 975.
        if (inserted > kCpMaxInserted)
            return failWith(static_cast<XdmCatalogEnum>(975), 975, op.m_digitsToInsert, static_cast<int>(index));
        if (mark != 0)
        {
            XDM_TRACE_CATALOG("XdmCodeProcess::validateOperations", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
            return static_cast<XdmCatalogEnum>(mark);
        }
        // The counter goes up only for deleting operations, because && stops before the increment
        // otherwise. The third deletion is refused, and the insert counter below works the same
        // way.
        if (deleting && ++deletes > 2)
            return failWith(static_cast<XdmCatalogEnum>(987), 987, static_cast<int>(index));
        if (!deleting && inserting && ++inserts > 2)
            return failWith(static_cast<XdmCatalogEnum>(988), 988, static_cast<int>(index));
        ++index;
    }
    return XDM_CAT_SUCCESS;
}

// The order of the checks decides which reply the client gets when several fields are wrong. The
// operations are judged before the destination, and none of the checks reads the database.
XdmCatalogEnum XdmCodeProcess::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!XdmModel::validateName(m_name, XDM_NO_DEFAULT))
        return failWith(static_cast<XdmCatalogEnum>(968), 968, -m_name);
    if (m_natureOfAddress < 0 || m_natureOfAddress > 3)
        return failWith(static_cast<XdmCatalogEnum>(970), 970, static_cast<int>(m_natureOfAddress));
    if (m_destinationType < -3 || m_destinationType > 35)
        return failWith(static_cast<XdmCatalogEnum>(972), 972, static_cast<int>(m_destinationType));
    if (m_operationCount < 1)
        return failWith(static_cast<XdmCatalogEnum>(973), 973, static_cast<int>(m_operationCount));
    XdmCatalogEnum result = validateOperations();
    if (result != XDM_CAT_SUCCESS)
        return result;
    const bool named = m_destinationName.length() > 0;
    // Retranslation and a destination exclude each other. With retranslate set, the name must be
    // empty and the type negative; without it, a name and a type of 0 or more are both required.
    if (m_retranslate ? (named || m_destinationType >= 0) : (!named || m_destinationType < 0))
        return failWith(static_cast<XdmCatalogEnum>(977), 977);
    // A retranslating process arrives here with an empty name, which is why the default is
    // allowed. A name of 16 characters passes and one of 17 is refused.
    if (!XdmModel::validateName(m_destinationName, XDM_ALLOW_DEFAULT) ||
        static_cast<std::size_t>(m_destinationName.length()) > kCpMaxDestinationName)
        return failWith(static_cast<XdmCatalogEnum>(971), 971, -m_destinationName);
    if (named && (m_destinationType < -1 || m_destinationType > 35 || m_destinationType == kCpCallingLocation ||
                  m_destinationType == kCpCodeIndex))
        return failWith(static_cast<XdmCatalogEnum>(972), 972, static_cast<int>(m_destinationType));
    return XDM_CAT_SUCCESS;
}

// Differs from create in accepting placeholders for values that should stay. Either a valid name
// or a valid id is enough to point at the stored process, but at least one operation is still
// required.
XdmCatalogEnum XdmCodeProcess::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!XdmModel::validateName(m_name, XDM_NO_DEFAULT) && !XdmModel::validateId(m_id, XDM_NO_DEFAULT))
        return failWith(static_cast<XdmCatalogEnum>(968), 968, -m_name);
    AucString newName(68);
    // "_" stands for no new name and is checked as an empty one. The reply below still quotes the
    // text that was sent.
    newName = std::strcmp(-m_newName, "_") == 0 ? "" : -m_newName;
    if (!XdmModel::validateName(newName, XDM_ALLOW_DEFAULT))
        return failWith(static_cast<XdmCatalogEnum>(969), 969, -m_newName);
    // Besides 0 to 3, the value -2 is accepted, which noChangeInModifiableFields treats as
    // unchanged. -1 is refused.
    if (!((m_natureOfAddress >= 0 && m_natureOfAddress <= 3) || m_natureOfAddress == -2))
        return failWith(static_cast<XdmCatalogEnum>(970), 970, static_cast<int>(m_natureOfAddress));
    if (m_destinationType < -3 || m_destinationType > 35)
        return failWith(static_cast<XdmCatalogEnum>(972), 972, static_cast<int>(m_destinationType));
    if (m_operationCount < 1)
        return failWith(static_cast<XdmCatalogEnum>(973), 973, static_cast<int>(m_operationCount));
    const XdmCatalogEnum result = validateOperations();
    if (result != XDM_CAT_SUCCESS)
        return result;
    // The stored destination stays.
    if (cpUnassigned(m_destinationName))
        m_destinationId = -1;
    AucString destination(68);
    // Both placeholder spellings are checked as an empty name, while m_destinationName itself
    // keeps its text for the test that follows.
    destination = cpUnassigned(m_destinationName) ? "" : -m_destinationName;
    if (!XdmModel::validateName(destination, XDM_ALLOW_DEFAULT) ||
        static_cast<std::size_t>(destination.length()) > kCpMaxDestinationName)
        return failWith(static_cast<XdmCatalogEnum>(971), 971, -m_destinationName);
    // "_" is a destination name here too: the stored destination is never
    // a calling location or a code index.
    if (m_destinationName.length() > 0 && (m_destinationType < -3 || m_destinationType > 35 ||
                                     m_destinationType == kCpCallingLocation || m_destinationType == kCpCodeIndex))
        return failWith(static_cast<XdmCatalogEnum>(972), 972, static_cast<int>(m_destinationType));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // Either key will do: a valid id makes up for a missing name, and the reverse.
    if (XdmModel::validateName(m_name, XDM_NO_DEFAULT) || XdmModel::validateId(m_id, XDM_NO_DEFAULT))
        return XDM_CAT_SUCCESS;
    return failWith(static_cast<XdmCatalogEnum>(968), 968, -m_name);
}

// The ranges are wider than those for create, because the values are search filters here. Type 36,
// for example, passes in a query and is refused in create and modify.
XdmCatalogEnum XdmCodeProcess::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (m_natureOfAddress < -2 || m_natureOfAddress > 31)
        return failWith(static_cast<XdmCatalogEnum>(970), 970, static_cast<int>(m_natureOfAddress));
    if (m_destinationType < -2 || m_destinationType > 36)
        return failWith(static_cast<XdmCatalogEnum>(972), 972, static_cast<int>(m_destinationType));
    return XDM_CAT_SUCCESS;
}

// False has two meanings: a field is changing, or the stored flag could not be read. In the second
// case reply 45 has been set, and the trace tells a maintainer which case it was.
bool XdmCodeProcess::noChangeInModifiableFields(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmCodeProcess::noChangeInModifiableFields";
    if (!(m_natureOfAddress == -2 && m_destinationType == -2 && cpUnassigned(m_destinationName)))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> NOA, DType, or DName are changing", fn, __LINE__);
        return false;
    }
    int32_t stored = 0;
    // The request's flag has no value for unchanged, so the stored one has to be read and
    // compared. This costs a database access and is done only after the cheaper tests have found
    // nothing.
    if (!xdmCountBound(platform, database, "select RETRANSLATE from CODE_PROCESSING_T where CODE_PROCESSING_INDEX = ?",
                       {static_cast<int>(m_id)}, stored))
    {
        xdmCatalogReply(m_reply, 45);
        return false;
    }
    // The column is a number and the flag a bool, so the column is first reduced to zero or not
    // zero.
    const bool same = (stored != 0) == m_retranslate;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, same ? "%s:%d> Retranslate NOT changing" : "%s:%d> Retranslate IS changing", fn,
                     __LINE__);
    return same;
}
} // namespace XDM
