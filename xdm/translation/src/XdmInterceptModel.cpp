// The intercept model: parsing, rules, the stored state, treatment order,
// create and remove (abstract and concrete), modify, references, the
// translation data, its partner copy and the start-up load.
#include "XdmInterceptModel.h"

#include "OpLog.h"
#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmInterceptCommands.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmTranslationServer.h"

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
// These are the results a command ends with. failWith takes the result and the catalogue number of
// the reply text separately, so one result can go with several texts: 828 is returned with replies
// 1027, 855, 856 and 865 among others.
constexpr auto kIcBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kIcNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kIcNoMemory = static_cast<XdmCatalogEnum>(3);
constexpr auto kIcBadValue = static_cast<XdmCatalogEnum>(32);
constexpr auto kIcBadNumber = static_cast<XdmCatalogEnum>(34);
constexpr auto kIcBadType = static_cast<XdmCatalogEnum>(35);
constexpr auto kIcUnknown = static_cast<XdmCatalogEnum>(828);
constexpr auto kIcExists = static_cast<XdmCatalogEnum>(829);
constexpr auto kIcNotStored = static_cast<XdmCatalogEnum>(830);
constexpr auto kIcNotChanged = static_cast<XdmCatalogEnum>(831);
constexpr auto kIcNotRemoved = static_cast<XdmCatalogEnum>(832);
constexpr auto kIcIdTooHigh = static_cast<XdmCatalogEnum>(854);
constexpr auto kIcBadDefault = static_cast<XdmCatalogEnum>(863);
constexpr auto kIcDefaultInUse = static_cast<XdmCatalogEnum>(864);
constexpr auto kIcStillUsed = static_cast<XdmCatalogEnum>(868);
constexpr auto kIcTreatmentsFailed = static_cast<XdmCatalogEnum>(873);
constexpr auto kIcNewNameTaken = static_cast<XdmCatalogEnum>(1070);
constexpr auto kIcRenameDefault = static_cast<XdmCatalogEnum>(1280);
constexpr auto kIcRemoveDefault = static_cast<XdmCatalogEnum>(1281);
constexpr auto kIcNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr auto kIcLoadFailed = static_cast<XdmCatalogEnum>(75);
// The same number as kIcTreatmentsFailed, so a treatment that cannot be made gives 873 both in
// translate and in propagate on the receiving node.
constexpr auto kIcPeerCreate = static_cast<XdmCatalogEnum>(873);
constexpr auto kIcPeerRemove = static_cast<XdmCatalogEnum>(875);
// The database server's code of a row count that could not be taken.
constexpr auto kIcCountCode = XDM_CAT_NOT_FOUND;
// The intercept's propagate command: 0x1000579 + 7 x 21 + 5.
constexpr int32_t kMsgPropagateIntercept = 0x1000611;

const char* icKeyword() { return xdmCategoryName(XDM_MODEL_INTERCEPT); }
bool icGiven(const AucString& text) { return text.length() > 0; }
// The types start at -1, so the index is shifted by one: -1 reads kTexts[0], NONE, and 6 reads
// kTexts[7], NOT_DEFAULT. A value outside that range, such as 7, gives UNKNOWN instead of reading
// past the table. The order must match the condition table in typeFilter.
const char* icTypeText(int32_t type)
{
    static const char* const kTexts[] = {"NONE",           "ALL",          "ABSTRACT",     "CONCRETE",
                                         "SYSTEM_DEFINED", "USER_DEFINED", "MAY_BE_DEFAULT", "NOT_DEFAULT"};
    return type >= -1 && type <= 6 ? kTexts[type + 1] : "UNKNOWN";
}

} // namespace

XdmIntercept::XdmIntercept()
{
    setModelType(XDM_MODEL_INTERCEPT);
    m_fileName = "InterceptFile";
    // The qualified call with false resets just the fields this class adds; the base part has been
    // set up by its own constructor at this point.
    XdmIntercept::clear(false);
}

// Cycle 1, interval 0 and default 0 are the same values createAbstract stores and removeConcrete
// goes back to, so a cleared object describes an intercept without treatments. The base class
// fields are reset only when derived is true.
void XdmIntercept::clear(bool derived)
{
    m_cycle = 1;
    m_interval = 0;
    m_interceptType = TYPE_NONE;
    m_mayBeDefault = 0;
    m_defaultId = 0;
    m_defaultName.clear(false);
    m_newName.clear(false);
    m_isDefault = false;
    m_treatments.clear();
    m_storedTreatments.clear();
    m_results.clear();
    if (derived)
        XdmServiceRegion::clear(true);
}

// Writes the reply and hands the result back, so that a rule can refuse in one return statement.
// The arguments after the catalogue number are variadic and unchecked: they must match the
// catalogue text, which is why callers cast numbers to int and pass strings as plain character
// pointers with the unary minus.
XdmCatalogEnum XdmIntercept::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmIntercept", result, catalog, arguments);
    va_end(arguments);
    return result;
}

// Rebuilds m_identifier, the text the replies and traces name the intercept with. It does not
// follow m_id or m_name by itself, so it has to be called again after either changes, for instance
// after a look-up or a rename.
XdmCatalogEnum XdmIntercept::identify()
{
    identify(m_identifier, m_id, m_name);
    return XDM_CAT_SUCCESS;
}

// ---- parsing ----------------------------------------------------------------------------------

XdmCatalogEnum XdmIntercept::parseCreate(const void* payload, int32_t length)
{
    auto record = std::make_unique<XdmCreateIntercept_t>();
    // A payload that does not decode is refused before a field of the model has been changed.
    if (!xdmDecodeExact(*record, payload, length, 20, "XdmIntercept::parseCreate"))
        return kIcBadPayload;
    record->xlaConvert();
    const XdmIntercept_t& intercept = record->m_intercept;
    // The m_createName flag decides between the two creates: set, it makes a new intercept without
    // treatments; not set, it gives treatments to an intercept that is already stored.
    m_interceptType = record->m_createName ? TYPE_ABSTRACT : TYPE_CONCRETE;
    m_id = intercept.m_intercept.m_id;
    m_name = xdmFieldText(intercept.m_intercept.m_name).c_str();
    // An abstract create takes just the id and the name. Cycle, interval and default keep the
    // values from clear, and createAbstract sets them again before it translates.
    if (m_interceptType == TYPE_CONCRETE)
    {
        m_cycle = intercept.m_cycle;
        m_interval = intercept.m_interval;
        m_mayBeDefault = intercept.m_isDefault;
        m_defaultId = intercept.m_defaultId;
        m_defaultName = xdmFieldText(intercept.m_defaultName).c_str();
    }
    // A record may say it carries more treatments than it holds: one beyond
    // the three it can hold is enough for the rules to refuse it.
    const int said = std::min<int>(record->m_count < 0 ? 0 : record->m_count, XdmCreateIntercept_t::TREATMENTS + 1);
    // With room for three treatments in the record, a stated count of 7 gives four passes, a count
    // of 2 gives two and a count of -2 gives none.
    for (int i = 0; i < said; ++i)
    {
        // Made without throwing: a treatment there is no memory for refuses
        // the command with 3 instead of ending the process.
        std::unique_ptr<XdmTreatment> treatment(new (std::nothrow) XdmTreatment());
        if (treatment == nullptr)
        {
            XDM_TRACE_CATALOG("XdmIntercept::parseCreate", XDM_LEVEL_ERROR, 1066, "treatment");
            return kIcNoMemory;
        }
        treatment->setCommandType(m_commandType);
        treatment->setSubCommand(m_subCommand);
        // The surplus treatment stays as constructed, because the record's array has no element
        // for it. It is there so that the size of m_treatments exceeds the limit validateCreate
        // tests.
        if (i < XdmCreateIntercept_t::TREATMENTS)
            treatment->take(record->m_treatments[i], m_id, m_name, m_cycle, m_interval);
        m_treatments.push_back(std::move(treatment));
    }
    m_context = record->m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// Takes the request as it stands; values that mean "leave as stored" are resolved later by
// populate. These are a cycle below 1, an interval below 0, and, when no default id or name is
// given, an m_isDefault other than 0 or 1.
XdmCatalogEnum XdmIntercept::parseModify(const void* payload, int32_t length)
{
    XdmIntercept_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmIntercept::parseModify"))
        return kIcBadPayload;
    record.xlaConvert();
    // A provisional type: populate derives it again from the cycle and the interval during modify.
    m_interceptType = TYPE_CONCRETE;
    m_id = record.m_intercept.m_id;
    m_name = xdmFieldText(record.m_intercept.m_name).c_str();
    m_newName = xdmFieldText(record.m_newName).c_str();
    m_cycle = record.m_cycle;
    m_interval = record.m_interval;
    m_mayBeDefault = record.m_isDefault;
    m_defaultId = record.m_defaultId;
    m_defaultName = xdmFieldText(record.m_defaultName).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// The m_removeName flag picks what goes: set, the intercept itself is removed; not set, its
// treatments are removed and the intercept stays. Cycle, interval and default are not part of this
// request, so they keep the values from clear.
XdmCatalogEnum XdmIntercept::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveIntercept_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmIntercept::parseRemove"))
        return kIcBadPayload;
    m_interceptType = record.m_removeName ? TYPE_ABSTRACT : TYPE_CONCRETE;
    m_id = record.m_intercept.m_id;
    m_name = xdmFieldText(record.m_intercept.m_name).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// The counterpart of broadcast on the receiving node. The three numbered values are the cycle, the
// interval and the default id in the order broadcast packs them, and the sending node's command
// arrives as m_subCommand, which propagate switches on.
XdmCatalogEnum XdmIntercept::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateIntercept_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmIntercept::parsePropagate"))
        return kIcBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_name = xdmFieldText(record.m_name).c_str();
    m_cycle = static_cast<int32_t>(record.m_value1);
    m_interval = static_cast<int32_t>(record.m_value2);
    m_defaultId = static_cast<int32_t>(record.m_value3);
    m_id = static_cast<int32_t>(record.m_id);
    // The id is kept a second time in m_listId, the key that propagate uses for its calls to the
    // translation server.
    m_listId = record.m_id;
    m_list = record.list();
    XDM_TRACE_CATALOG("XdmIntercept::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// ---- rules ------------------------------------------------------------------------------------

XdmCatalogEnum XdmIntercept::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    identify();
    // A new intercept needs no more than a usable name here. Whether the id or the name is already
    // stored is tested in createAbstract, next to the insert.
    if (m_interceptType == TYPE_ABSTRACT)
    {
        if (!XdmModel::validateName(m_name, XDM_NO_DEFAULT))
            return failWith(kIcBadValue, 1071, icKeyword());
        return XDM_CAT_SUCCESS;
    }
    if (m_interceptType != TYPE_CONCRETE)
        return failWith(kIcBadType, 851, icTypeText(m_interceptType), -m_identifier);
    // The look-up runs on copies, so m_id and m_name still hold what the request said when later
    // rules build their replies. createConcrete repeats the look-up on the members themselves.
    int32_t id = m_id;
    AucString name(16);
    name = m_name;
    if (populate(platform, database, id, name) != XDM_CAT_SUCCESS)
        return failWith(kIcUnknown, 1027, icKeyword(), -m_identifier);
    // The smallest accepted cycle is 1 while the interval may be 0: cycle 0 is refused with 850
    // and interval -1 with 849.
    if (m_cycle < 1)
        return failWith(kIcBadNumber, 850, static_cast<int>(m_cycle), -m_identifier);
    if (m_interval < 0)
        return failWith(kIcBadNumber, 849, static_cast<int>(m_interval), -m_identifier);
    if (m_treatments.empty())
        return failWith(kIcBadValue, 846);
    // This test also catches a record that claimed more treatments than it holds, through the
    // surplus entry parseCreate added.
    if (m_treatments.size() > XLA::XlaTblTrtList::MAX_TREATMENTS)
        return failWith(kIcBadValue, 847, XLA::XlaTblTrtList::MAX_TREATMENTS);
    // Every treatment must pass its own rules; the first refused one refuses
    // the create with its own result and reply.
    for (auto& treatment : m_treatments)
    {
        const XdmCatalogEnum checked = treatment->validateCreate(platform, database, flag);
        if (checked != XDM_CAT_SUCCESS)
        {
            m_reply = treatment->getReply();
            return checked;
        }
    }
    return XDM_CAT_SUCCESS;
}

// Checks the form of the request without touching the database. Either a usable name or a usable
// id is enough to find the intercept, so the refusal needs both to fail. The new name may be left
// out, hence XDM_ALLOW_DEFAULT; whether it is taken is tested in modify.
XdmCatalogEnum XdmIntercept::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!XdmModel::validateName(m_name, XDM_NO_DEFAULT) && !XdmModel::validateId(m_id, XDM_NO_DEFAULT))
        return failWith(kIcBadValue, 1071, icKeyword());
    if (!XdmModel::validateName(m_newName, XDM_ALLOW_DEFAULT))
        return failWith(kIcNewNameTaken, 1070, -m_newName, -m_name);
    return XDM_CAT_SUCCESS;
}

// As in validateModify, one of name and id is enough. The type is tested too, since remove chooses
// its path by it; existence, references and the system range are left to the remove methods.
XdmCatalogEnum XdmIntercept::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!XdmModel::validateName(m_name, XDM_NO_DEFAULT) && !XdmModel::validateId(m_id, XDM_NO_DEFAULT))
        return failWith(kIcBadValue, 1071, icKeyword());
    if (m_interceptType != TYPE_ABSTRACT && m_interceptType != TYPE_CONCRETE)
        return failWith(kIcBadType, 851, icTypeText(m_interceptType), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Completes a request from the stored row, so that modify can write the full set of columns back.
// Values the request gave are kept and the gaps are read from INTERCEPT_T. Afterwards m_id,
// m_name, m_cycle, m_interval, the default fields, the type and m_isDefault are set together. A
// failure part-way leaves the fields handled so far changed.
XdmCatalogEnum XdmIntercept::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    const XdmCatalogEnum found = populate(platform, database, m_id, m_name, &condition);
    if (found != XDM_CAT_SUCCESS)
        return found;
    identify();
    // This condition is built after the look-up because a request may name the intercept by its
    // name alone; until then m_id may not hold the stored id.
    sXdmCondition byId;
    byId.add("INT_ID = ?", static_cast<int>(m_id));
    // A cycle below 1 stands for "not given". With 5 stored, a request of 0 becomes 5 and a
    // request of 2 stays 2. The interval works the same way below 0, because 0 is a value of its
    // own there.
    if (m_cycle < 1 && !xdmIntWhere(platform, database, "INT_CYCLE", "INTERCEPT_T", byId, m_cycle))
        return failWith(kIcUnknown, 856, -m_identifier);
    if (m_interval < 0 && !xdmIntWhere(platform, database, "INT_INTERVAL", "INTERCEPT_T", byId, m_interval))
        return failWith(kIcUnknown, 855, -m_identifier);
    // INT_DEFAULT carries three meanings: a positive value is the id of the intercept used as
    // default, 0 is no default, and a negative value marks an intercept that others may use as
    // theirs. The branches below bring m_defaultId and m_mayBeDefault into that form. An id given
    // in the request skips them, and modify checks it.
    if (m_defaultId < 1)
    {
        if (icGiven(m_defaultName))
        {
            // An intercept that has a default cannot be one for others, so naming a default
            // switches the flag off.
            m_mayBeDefault = 0;
            int32_t id = 0;
            AucString name(16);
            name = m_defaultName;
            if (populate(platform, database, id, name) != XDM_CAT_SUCCESS)
            {
                AucString text(64);
                identify(text, 0, m_defaultName);
                return failWith(kIcUnknown, 1027, icKeyword(), -text);
            }
            m_defaultId = id;
        }
        else if (m_mayBeDefault == 0)
            m_defaultId = 0;
        else if (m_mayBeDefault == 1)
            m_defaultId = -1;
        else
        {
            // Neither a default nor a flag of 0 or 1 was given, so the stored relation stays. A
            // stored -1 gives flag 1 and id -1; a stored 1200 gives flag 0 and id 1200, and the
            // name of 1200 is looked up as well.
            int32_t stored = 0;
            if (!xdmIntWhere(platform, database, "INT_DEFAULT", "INTERCEPT_T", byId, stored))
                return failWith(kIcUnknown, 865, -m_identifier);
            m_mayBeDefault = stored < 0 ? 1 : 0;
            m_defaultId = stored < 0 ? -1 : stored;
            if (stored > 0)
            {
                AucString name(16);
                int32_t id = stored;
                if (populate(platform, database, id, name) != XDM_CAT_SUCCESS)
                    return failWith(kIcUnknown, 1027, icKeyword(), -m_identifier);
                m_defaultName = name;
            }
        }
    }
    // The type comes from the two values alone and replaces what the request said: 1 and 0 give
    // ABSTRACT, 2 and 0 give CONCRETE. The remove methods therefore set the type they need again
    // before translate, which branches on it.
    m_interceptType = m_cycle != 1 || m_interval != 0 ? TYPE_CONCRETE : TYPE_ABSTRACT;
    // A null in IS_DEFAULT counts as 0. The resulting m_isDefault is separate from m_mayBeDefault:
    // it bars the intercept from being renamed or removed.
    int32_t isDefault = 0;
    if (!xdmIntWhere(platform, database, "coalesce(IS_DEFAULT, 0)", "INTERCEPT_T", byId, isDefault))
        return failWith(kIcUnknown, 828, -m_identifier);
    m_isDefault = isDefault != 0;
    return XDM_CAT_SUCCESS;
}

// Puts the treatments in ascending order and numbers them 1, 2, 3 and so on, which createConcrete
// relies on when it stores them and enters them in the translation data. Gaps and ties in the
// request are accepted; orders of 1, 4 and 9 need no sorting and just become 1, 2 and 3.
XdmCatalogEnum XdmIntercept::sortTreatmentList()
{
    bool increasing = true;
    // The list needs no sorting when the orders are positive and strictly rising. An equal
    // neighbour already counts as out of order, because a tie has to be resolved.
    for (std::size_t i = 0; i < m_treatments.size(); ++i)
        if (m_treatments[i]->getOrder() <= 0 || (i > 0 && m_treatments[i]->getOrder() <= m_treatments[i - 1]->getOrder()))
            increasing = false;
    if (!increasing)
    {
        XDM_TRACE_CATALOG("XdmIntercept::sortTreatmentList", XDM_LEVEL_FLOW, 861);
        // Repeated selection: each pass takes the smallest order above the
        // last one taken; a tie found later in the scan moves up by one so
        // that a later pass takes it.
        std::vector<std::unique_ptr<XdmTreatment>> sorted;
        std::vector<bool> placed(m_treatments.size(), false);
        // Starting at 0 keeps orders of 0 and below out of the selection; they are added behind
        // the others after the loop. Since last rises with every pass and each pass places one
        // treatment, the loop comes to an end.
        int32_t last = 0;
        for (;;)
        {
            int candidate = -1;
            for (std::size_t i = 0; i < m_treatments.size(); ++i)
            {
                // The placed test has to come first: a treatment already taken was moved into
                // sorted, so its pointer here is null and must not be asked for its order.
                if (placed[i] || m_treatments[i]->getOrder() <= last)
                    continue;
                // Orders 3, 1, 1 show the passes. The first pass picks the second treatment and
                // raises the third to 2; the next takes that one with 2, the last takes the first
                // with 3. Of two equal orders, the one earlier in the request stays ahead.
                if (candidate < 0 || m_treatments[i]->getOrder() < m_treatments[candidate]->getOrder())
                    candidate = static_cast<int>(i);
                else if (m_treatments[i]->getOrder() == m_treatments[candidate]->getOrder())
                    m_treatments[i]->setOrder(m_treatments[i]->getOrder() + 1);
            }
            if (candidate < 0)
                break;
            last = m_treatments[candidate]->getOrder();
            placed[static_cast<std::size_t>(candidate)] = true;
            sorted.push_back(std::move(m_treatments[static_cast<std::size_t>(candidate)]));
        }
        // Treatments with an order of 0 or below were not selected and follow in the sequence they
        // were sent: orders 0, 2, 1 end up as 3, 2, 1.
        for (std::size_t i = 0; i < m_treatments.size(); ++i)
            if (!placed[i])
                sorted.push_back(std::move(m_treatments[i]));
        m_treatments = std::move(sorted);
    }
    else
        XDM_TRACE_CATALOG("XdmIntercept::sortTreatmentList", XDM_LEVEL_FLOW, 860);
    // Both paths come through here, so the final orders run from 1 without gaps, whatever the
    // request held.
    for (std::size_t i = 0; i < m_treatments.size(); ++i)
        m_treatments[i]->setOrder(static_cast<int32_t>(i) + 1);
    return XDM_CAT_SUCCESS;
}

// ---- commands ---------------------------------------------------------------------------------

XdmCatalogEnum XdmIntercept::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    // The type set by parseCreate picks the path. The two build on each other: createAbstract
    // stores the intercept, and createConcrete expects to find it stored and without treatments.
    if (m_interceptType == TYPE_ABSTRACT)
        return createAbstract(platform, database, server);
    if (m_interceptType == TYPE_CONCRETE)
        return createConcrete(platform, database, server);
    return failWith(kIcNotServed, 851, icTypeText(m_interceptType), -m_identifier);
}

// The type is read here as the request gave it, before the chosen method calls populate, which
// overwrites it. An intercept with treatments takes two removes: first the concrete one, then the
// abstract one, which refuses while a treatment row still refers to the intercept.
XdmCatalogEnum XdmIntercept::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    if (m_interceptType == TYPE_ABSTRACT)
        return removeAbstract(platform, database, server);
    if (m_interceptType == TYPE_CONCRETE)
        return removeConcrete(platform, database, server);
    return failWith(kIcNotServed, 851, icTypeText(m_interceptType), -m_identifier);
}

// Stores a new intercept with no treatments and enters it in the translation data. The id may come
// from the request, within the system range, or be drawn. The method itself neither commits nor
// rolls back; a refusal is passed on through its result and reply.
XdmCatalogEnum XdmIntercept::createAbstract(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server)
{
    // The intercept exists when its id or its name is stored: an id and a
    // name of two different intercepts must not make a second intercept of
    // that name.
    int32_t id = m_id;
    AucString name(16);
    // The id is looked up with an empty name and, if that finds nothing, the name is looked up
    // with id 0. Each is thus tested by itself, and a hit on either refuses the create.
    bool exists = id >= 1 && populate(platform, database, id, name) == XDM_CAT_SUCCESS;
    if (!exists && icGiven(m_name))
    {
        id = 0;
        name = m_name;
        exists = populate(platform, database, id, name) == XDM_CAT_SUCCESS;
    }
    if (exists)
    {
        identify();
        return failWith(kIcExists, 829);
    }
    // A request can choose its id just up to LAST_SYSTEM_ID. Ids above that are handed out below,
    // so a higher one in the request is refused.
    if (m_id > LAST_SYSTEM_ID)
        return failWith(kIcIdTooHigh, 854, static_cast<int>(m_id), LAST_SYSTEM_ID);
    id = m_id;
    // A given id is used as it is, and the short circuit then leaves the sequence untouched. An id
    // below 1 means that one is to be drawn.
    bool inserted = id >= 1 || xdmCountBound(platform, database, "select INTERCEPT_T_INT_ID_SEQ.NEXTVAL", {}, id);
    // A drawn id is a user intercept's: never one of the system range, which
    // could not be removed again.
    int32_t highest = 0;
    // If LAST_SYSTEM_ID is 1000, a drawn 7 is replaced: with 1004 as the highest stored id the new
    // one is 1005, and with 300 as the highest it is 1001. Testing m_id rather than id leaves an
    // id from the request alone.
    if (inserted && m_id < 1 && id <= LAST_SYSTEM_ID)
    {
        inserted = xdmCountBound(platform, database, "select coalesce(MAX(INT_ID), 0) from INTERCEPT_T", {}, highest);
        id = std::max(highest, LAST_SYSTEM_ID) + 1;
    }
    // The insert is skipped when no id could be obtained, and it must report exactly one row. The
    // literal 1, 0, 0, 0 are the cycle, interval, treatment count and default of an intercept
    // without treatments.
    inserted = inserted &&
               database.executeBound(platform,
                                     "insert into INTERCEPT_T(INT_ID, INT_NAME, INT_CYCLE, INT_INTERVAL, INT_TREATMENTS,"
                                     " INT_DEFAULT) values(?, ?, 1, 0, 0, 0)",
                                     "%d%s", {static_cast<int>(id), std::string(-m_name)}) == 1;
    if (!inserted)
    {
        // After a failure this asks whether an id was available at all, so that running out of ids
        // gives result 46 and other causes give the general one.
        if (database.availableId(platform, XDM_MODEL_INTERCEPT) != XDM_CAT_SUCCESS)
            return failWith(kIcNoIdLeft, 46);
        return failWith(kIcNotStored, 1049, icKeyword(), -m_identifier);
    }
    // The drawn id is taken over once the row is in place, and identify has to follow so that the
    // reply shows it. A failed insert above still names the intercept as the request did.
    m_id = id;
    m_cycle = 1;
    m_interval = 0;
    m_defaultId = 0;
    identify();
    XDM_TRACE_CATALOG("XdmIntercept::create", XDM_LEVEL_FLOW, 1044, icKeyword(), -m_identifier);
    // The translation data follows the database and is entered from the members set just above,
    // because no record is passed.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kIcNotStored, 1052, icKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_INTERCEPT, 1);
    xdmCatalogReply(m_reply, 1038, icKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Gives treatments to a stored intercept that has none: it settles the default, updates the
// intercept's row, inserts the treatments and then translates. The method does not commit or roll
// back, so a refusal after the update leaves the statements already run to the caller.
XdmCatalogEnum XdmIntercept::createConcrete(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server)
{
    const char* fn = "XdmIntercept::createConcrete";
    // The members themselves are passed, so an intercept named by just its id or its name can be
    // completed here; the statements below depend on m_id.
    if (populate(platform, database, m_id, m_name) != XDM_CAT_SUCCESS)
        return failWith(kIcUnknown, 1027, icKeyword(), -m_identifier);
    identify();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1023, icKeyword(), -m_identifier);
    // Existing treatments are not added to or replaced: they must be removed first. A count that
    // cannot be taken refuses as well, since it leaves open whether there are any.
    int32_t stored = 0;
    if (!xdmCountBound(platform, database, "select count(*) from TREATMENT_T where TRT_INTERCEPT = ?",
                       {static_cast<int>(m_id)}, stored) ||
        stored > 0)
        return failWith(kIcTreatmentsFailed, 834, -m_identifier);
    // relation is the value for INT_DEFAULT. It starts as -1 when others may use this intercept
    // and as 0 otherwise; a default given by id or name replaces it with that intercept's id.
    int32_t relation = m_mayBeDefault == 1 ? -1 : 0;
    if (m_defaultId >= 1 || icGiven(m_defaultName))
    {
        int32_t id = m_defaultId;
        AucString name(16);
        name = m_defaultName;
        if (populate(platform, database, id, name) != XDM_CAT_SUCCESS)
        {
            AucString text(64);
            identify(text, m_defaultId, m_defaultName);
            return failWith(kIcUnknown, 1027, icKeyword(), -text);
        }
        // The chosen default must itself be marked with a negative INT_DEFAULT and must not be
        // this intercept. As a marked intercept has no default of its own, a default never leads
        // on to a second one. A failed read sets 0 and is thereby refused.
        int32_t itsDefault = 0;
        sXdmCondition byId;
        byId.add("INT_ID = ?", static_cast<int>(id));
        if (!xdmIntWhere(platform, database, "INT_DEFAULT", "INTERCEPT_T", byId, itsDefault))
            itsDefault = 0;
        if (itsDefault >= 0 || id == m_id)
            return failWith(kIcBadDefault, 863, -m_identifier);
        relation = id;
        m_defaultId = id;
    }
    else
        m_defaultId = relation;
    // The row is updated before the treatments go in, with INT_TREATMENTS set to the number about
    // to be inserted. A result other than one changed row means the intercept could not be
    // updated, and nothing is inserted.
    if (database.executeBound(platform,
                              "update INTERCEPT_T set INT_CYCLE = ?, INT_INTERVAL = ?, INT_TREATMENTS = ?,"
                              " INT_DEFAULT = ? where INT_ID = ?",
                              "%d%d%d%d%d",
                              {static_cast<int>(m_cycle), static_cast<int>(m_interval),
                               static_cast<int>(m_treatments.size()), static_cast<int>(relation),
                               static_cast<int>(m_id)}) != 1)
        return failWith(kIcNotChanged, 1047, icKeyword(), -m_identifier);
    // The sort has to come before the inserts, because insertRow and the later translation work
    // with the orders it assigns.
    sortTreatmentList();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 857);
    for (auto& treatment : m_treatments)
    {
        // The treatments were filled during parsing, when m_id could still be empty for a request
        // by name. The id found by the look-up is set here before the row is written.
        treatment->setIntercept(m_id);
        const XdmCatalogEnum made = treatment->insertRow(platform, database);
        // The first treatment that fails ends the create with its own result and reply, so the
        // caller learns which rule or statement refused it.
        if (made != XDM_CAT_SUCCESS)
        {
            m_reply = treatment->getReply();
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 859, treatment->getOrder());
            return made;
        }
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 839, static_cast<int>(m_treatments.size()));
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kIcNotStored, 841, static_cast<int>(m_treatments.size()), -m_identifier);
    // What counts as created here is the treatments; the intercept itself was counted by
    // createAbstract.
    platform.addCreated(XDM_MODEL_TREATMENT, static_cast<int32_t>(m_treatments.size()));
    xdmCatalogReply(m_reply, 838, static_cast<int>(m_treatments.size()), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Changes the cycle, interval, default and name of a stored intercept and leaves its treatments
// alone. populate first fills what the request left out, the rules then test the complete new
// state against the database, and one update writes it. The translation data and the partner nodes
// follow.
XdmCatalogEnum XdmIntercept::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    const char* fn = "XdmIntercept::modify";
    AucString condition(48);
    // The failure reply is written anew here, so whichever step of populate refused, the caller
    // sees 1027.
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kIcUnknown, 1027, icKeyword(), -m_identifier);
    }
    identify();
    sXdmCondition byId;
    byId.add("INT_ID = ?", static_cast<int>(m_id));
    // m_defaultId now holds the wanted relation, so the one still in the database is read
    // separately in order to compare the two.
    int32_t stored = 0;
    if (!xdmIntWhere(platform, database, "INT_DEFAULT", "INTERCEPT_T", byId, stored))
        return failWith(kIcUnknown, 865, -m_identifier);
    // An intercept that is marked as a default may lose the mark just when no other intercept uses
    // it. With -1 stored, a request for 0 is refused with 864 if intercept 1200 has it as its
    // default. A failed count refuses too. A request that keeps flag 1 and a negative id skips the
    // test.
    if (stored < 0 && !(m_mayBeDefault == 1 && m_defaultId < 0))
    {
        int32_t users = 0;
        if (!xdmCountBound(platform, database, "select count(*) from INTERCEPT_T where INT_DEFAULT = ?",
                           {static_cast<int>(m_id)}, users) ||
            users >= 1)
            return failWith(kIcDefaultInUse, 864, -m_identifier);
    }
    if (m_defaultId > 0)
    {
        sXdmCondition byDefault;
        byDefault.add("INT_ID = ?", static_cast<int>(m_defaultId));
        // Starting from 0 means that a failed read is traced and then refused by the test below,
        // because only a negative value marks an intercept others may use.
        int32_t itsDefault = 0;
        if (!xdmIntWhere(platform, database, "INT_DEFAULT", "INTERCEPT_T", byDefault, itsDefault))
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Warning: Unable to retrieve the intercepet id with this condition: %s",
                             fn, __LINE__, byDefault.m_where.c_str());
        if (itsDefault >= 0 || m_defaultId == m_id)
            return failWith(kIcBadDefault, 863, -m_identifier);
    }
    // An empty new name, the single character "_" and the present name all mean that the name
    // stays. Leaving out the present name also keeps the test below from finding the intercept
    // itself.
    const bool renaming = icGiven(m_newName) && std::strcmp(-m_newName, "_") != 0 &&
                          std::strcmp(-m_newName, -m_name) != 0;
    if (renaming)
    {
        if (m_isDefault)
            return failWith(kIcRenameDefault, 1280, -m_identifier);
        int32_t taken = 0;
        if (xdmCountBound(platform, database, "select count(*) from INTERCEPT_T where INT_NAME = ?",
                          {std::string(-m_newName)}, taken) &&
            taken >= 1)
            return failWith(kIcNotChanged, 829, -m_newName);
    }
    // Cycle 1, interval 0 and no mark as default is the state an intercept without treatments may
    // have, with or without a default of its own. Every other combination needs treatments:
    // setting cycle 2, or marking it as a default for others, is refused with 835 when it has
    // none.
    if (!(m_cycle == 1 && m_interval == 0 && m_defaultId >= 0))
    {
        int32_t treatments = 0;
        if (!xdmCountBound(platform, database, "select count(*) from TREATMENT_T where TRT_INTERCEPT = ?",
                           {static_cast<int>(m_id)}, treatments) ||
            treatments == 0)
            return failWith(kIcNotChanged, 835, -m_identifier);
    }
    // A flag of 1 is stored as -1; otherwise m_defaultId goes in, either 0 or the id of the
    // default tested above.
    const int32_t relation = m_mayBeDefault == 1 ? -1 : m_defaultId;
    // One statement writes the four columns, with the old name again when there is no rename.
    // INT_TREATMENTS is left out because a modify does not change the treatments.
    if (database.executeBound(platform,
                              "update INTERCEPT_T set INT_CYCLE = ?, INT_INTERVAL = ?, INT_DEFAULT = ?, INT_NAME = ?"
                              " where INT_ID = ?",
                              "%d%d%d%s%d",
                              {static_cast<int>(m_cycle), static_cast<int>(m_interval), static_cast<int>(relation),
                               std::string(renaming ? -m_newName : -m_name), static_cast<int>(m_id)}) != 1)
        return failWith(kIcNotChanged, 1050, icKeyword(), -m_identifier);
    // The new name is taken over after the update has succeeded, so a refusal above still reports
    // the old one. It must be in place before translate, whose broadcast sends m_name.
    if (renaming)
        m_name = m_newName;
    m_defaultId = relation;
    identify();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1047, icKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kIcNotChanged, 1053, icKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_INTERCEPT, 1);
    xdmCatalogReply(m_reply, 1039, icKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Deletes the intercept itself. It is refused for the default intercept, for ids of the system
// range and while something still refers to it, its own treatments included.
XdmCatalogEnum XdmIntercept::removeAbstract(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server)
{
    AucString condition(48);
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kIcUnknown, 1027, icKeyword(), -m_identifier);
    }
    identify();
    if (m_isDefault)
        return failWith(kIcRemoveDefault, 1281, -m_identifier);
    // Ids up to LAST_SYSTEM_ID stay for good, which is why createAbstract moves a drawn id out of
    // that range.
    if (m_id <= LAST_SYSTEM_ID)
        return failWith(kIcNotRemoved, 869);
    // parentReferences has already written a reply that names the kinds of referrers, so the
    // result is returned directly; failWith would replace that text.
    if (parentReferences(platform, database) > 0)
        return kIcNotRemoved;
    if (database.executeBound(platform, "delete from INTERCEPT_T where INT_ID = ?", "%d", {static_cast<int>(m_id)}) !=
        1)
        return failWith(kIcNotRemoved, 1048, icKeyword(), -m_identifier);
    // translate removes the whole entry for ABSTRACT but just the treatments for other types.
    // populate may have changed the type, so it is set again.
    m_interceptType = TYPE_ABSTRACT;
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kIcNotRemoved, 1054, icKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_INTERCEPT, 1);
    xdmCatalogReply(m_reply, 1040, icKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Removes the treatments and returns the intercept to cycle 1, interval 0 and no default. The
// intercept stays stored, so it can get new treatments or be removed by removeAbstract afterwards.
XdmCatalogEnum XdmIntercept::removeConcrete(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server)
{
    AucString condition(48);
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kIcUnknown, 1027, icKeyword(), -m_identifier);
    }
    identify();
    if (m_isDefault)
        return failWith(kIcRemoveDefault, 1281, -m_identifier);
    int32_t count = 0;
    if (!xdmCountBound(platform, database, "select count(*) from TREATMENT_T where TRT_INTERCEPT = ?",
                       {static_cast<int>(m_id)}, count) ||
        count == 0)
    {
        // Having no treatments counts as success with reply 837; neither the database nor the
        // translation data is changed.
        xdmCatalogReply(m_reply, 837, -m_identifier);
        return XDM_CAT_SUCCESS;
    }
    XdmInterceptRef_t counts;
    // The total includes the intercept's own treatments, which must not block their own removal,
    // so their share is taken off. With treatments and a home DN referring to it, the total is 2,
    // the share 1, and the remaining 1 refuses the remove. The reply parentReferences wrote on the
    // way is replaced by a later one.
    const int32_t total = parentReferences(platform, database);
    countReferences(platform, database, m_id, counts);
    const int32_t others = total - (counts.m_treatmentRefs > 0 ? counts.m_treatmentRefs : 0);
    if (others > 0)
        return failWith(kIcStillUsed, 868, -m_identifier, static_cast<int>(others));
    // The rows must be read before they are deleted: translate needs their orders to take them out
    // of the translation data. At least one deleted row is expected because the count above was
    // not 0.
    if (!readTreatments(platform, database, m_id, m_storedTreatments) ||
        database.executeBound(platform, "delete from TREATMENT_T where TRT_INTERCEPT = ?", "%d",
                              {static_cast<int>(m_id)}) < 1)
        return failWith(kIcNotRemoved, 844, static_cast<int>(count), -m_identifier);
    XDM_TRACE_CATALOG("XdmIntercept::removeConcrete", XDM_LEVEL_FLOW, 843);
    // The members are reset along with the row, since translate and broadcast pass these values on
    // and not the ones in the database.
    m_cycle = 1;
    m_interval = 0;
    m_defaultId = 0;
    if (database.executeBound(platform,
                              "update INTERCEPT_T set INT_CYCLE = 1, INT_INTERVAL = 0, INT_TREATMENTS = 0,"
                              " INT_DEFAULT = 0 where INT_ID = ?",
                              "%d", {static_cast<int>(m_id)}) != 1)
        return failWith(kIcNotChanged, 1050, icKeyword(), -m_identifier);
    // populate derived the type from cycle and interval and may have set ABSTRACT, with which
    // translate would remove the whole intercept instead of its treatments.
    m_interceptType = TYPE_CONCRETE;
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kIcNotRemoved, 845, static_cast<int>(count), -m_identifier);
    platform.addRemoved(XDM_MODEL_TREATMENT, count);
    xdmCatalogReply(m_reply, 842, static_cast<int>(count), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- queries and counts -----------------------------------------------------------------------

XdmCatalogEnum XdmIntercept::parseQuery(const void* payload, int32_t length)
{
    XdmQueryIntercept_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmIntercept::parseQuery"))
        return kIcBadPayload;
    // The size of one record in the answer. query exchanges it for the database row width for as
    // long as it takes in rows.
    m_objectBytes = XdmIntercept_t::IMAGE_SIZE;
    record.xlaConvert();
    if (setQuery(&record) != 0)
    {
        XDM_TRACE_CATALOG("XdmIntercept::parseQuery", XDM_LEVEL_ERROR, 36);
        return static_cast<XdmCatalogEnum>(36);
    }
    // For a query m_interceptType holds the filter, one of the types -1 to 6 that icTypeText
    // names, and not the kind of a single intercept.
    m_interceptType = record.m_filter;
    m_id = record.m_intercept.m_id;
    m_name = xdmFieldText(record.m_intercept.m_name).c_str();
    m_defaultId = record.m_defaultId;
    m_defaultName = xdmFieldText(record.m_defaultName).c_str();
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmIntercept::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmIntercept::parseCount"))
        return kIcBadPayload;
    // The restriction is shifted by two against the types: 1 becomes -1, NONE; 2 becomes 0, ALL; 8
    // becomes 6, NOT_DEFAULT. A value below 1 means no restriction and gives ALL.
    m_interceptType = record.m_restrictionValue >= 1 ? record.m_restrictionValue - 2 : 0;
    m_defaultId = record.m_altValue[0];
    m_defaultName = xdmFieldText(record.m_altName[0]).c_str();
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

// Tests the query type and refuses the filter NONE. Whether a filter above 6 is known is decided
// by typeFilter during the query.
XdmCatalogEnum XdmIntercept::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (m_queryType < 0 || m_queryType > 3)
        return failWith(kIcBadType, 853, static_cast<int>(m_queryType), -m_identifier);
    if (m_interceptType == TYPE_NONE)
        return failWith(kIcBadType, 851, icTypeText(m_interceptType), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmIntercept::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (m_interceptType == TYPE_NONE)
        return failWith(kIcBadType, 852, "NONE");
    return XDM_CAT_SUCCESS;
}

// Adds the condition for the wanted type. ALL has no text and adds nothing but still returns true;
// false means the number is not in the table, and c is then unchanged.
bool XdmIntercept::typeFilter(sXdmCondition& c) const
{
    // Indexed by the type, so the order is fixed. ABSTRACT and CONCRETE rest on the stored
    // INT_TREATMENTS, which createConcrete and removeConcrete write and normalize counts afresh.
    static const char* const kTypeConditions[] = {
        nullptr,                 // 0 ALL
        "INT_TREATMENTS = 0",    // 1 ABSTRACT
        "INT_TREATMENTS > 0",    // 2 CONCRETE
        "INT_ID <= 1000",        // 3 SYSTEM_DEFINED
        "INT_ID > 1000",         // 4 USER_DEFINED
        "INT_DEFAULT < 0",       // 5 MAY_BE_DEFAULT
        "INT_DEFAULT >= 0",      // 6 NOT_DEFAULT
    };
    if (m_interceptType < 0 || m_interceptType > 6)
        return false;
    if (kTypeConditions[m_interceptType] != nullptr)
        c.add(kTypeConditions[m_interceptType]);
    return true;
}

// Limits the selection to intercepts that use a given default, named by id or by name. Without
// either it adds nothing. The look-up works on copies, so the request's default fields stay as
// they were, and the id it returns is the one compared.
void XdmIntercept::defaultFilter(XdmPlatform& platform, XdmDatabaseServer& database, sXdmCondition& c)
{
    if (m_defaultId < 1 && !icGiven(m_defaultName))
        return;
    int32_t id = m_defaultId;
    AucString name(16);
    name = m_defaultName;
    // A default that does not exist leaves the selection without it.
    if (populate(platform, database, id, name) == XDM_CAT_SUCCESS)
        c.add("INT_DEFAULT = ?", static_cast<int>(id));
}

// Builds one condition from the id, name, default and type, reads the matching rows and writes the
// answer through write. Early refusals return before anything is written, while an empty or failed
// read still goes to write with its code.
XdmCatalogEnum XdmIntercept::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmIntercept::query";
    count = 0;
    clearQuery();
    // An id in the request must be stored, also when the query asks for the next intercept after
    // it; otherwise the query ends with 828.
    if (m_id > 0)
    {
        int32_t id = m_id;
        AucString name(16);
        name = m_name;
        if (populate(platform, database, id, name) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1027, icKeyword(), -m_identifier);
            return kIcUnknown;
        }
    }
    sXdmCondition c;
    if (m_queryType < 0 || m_queryType > 3)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 853, static_cast<int>(m_queryType), -m_identifier);
        return kIcBadType;
    }
    // Query type 2 asks for the intercept after the given one. Together with the INT_ID ordering,
    // id 1200 yields the lowest stored id above 1200.
    if (m_id >= 1)
        c.add(m_queryType == 2 ? "INT_ID > ?" : "INT_ID = ?", static_cast<int>(m_id));
    // The database layer's name comparison: '%' is the only wildcard.
    if (icGiven(m_name))
        c.addName("INT_NAME", -m_name);
    defaultFilter(platform, database, c);
    // The filter NONE selects nothing, so an empty answer is written without reading the table.
    if (m_interceptType == TYPE_NONE)
        return write(platform, database, 0, XDM_CAT_SUCCESS, nullptr);
    if (!typeFilter(c))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 852, icTypeText(m_interceptType));
        return kIcNotServed;
    }
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // Query types 1-3 ask for one row (the one named, the next or the first).
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_INTERCEPT, "INTERCEPT_T", c, "INT_ID",
                                                &m_paging, bytes, rows, code, m_queryType);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && code == 0 && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_INTERCEPT, rows);
        // The rows from the database have a different width from the records in the answer.
        // m_objectBytes is switched around addQuery and set back before the result is tested, so
        // write finds the record size on both paths.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_INTERCEPT);
        const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
        m_objectBytes = XdmIntercept_t::IMAGE_SIZE;
        if (added != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1064, rows, icKeyword());
            result = kIcNoMemory;
        }
    }
    else
    {
        // The read's code is the answer: 1026 for a list that found nothing.
        rows = 0;
        result = static_cast<XdmCatalogEnum>(code);
    }
    count = rows;
    return write(platform, database, count, result, nullptr);
}

// Turns one database row into a record and adds it to m_results. The parameters come as database,
// then platform, the reverse of the other methods here.
XdmCatalogEnum XdmIntercept::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    std::unique_ptr<XdmIntercept_t> record(new (std::nothrow) XdmIntercept_t());
    if (record == nullptr)
    {
        XDM_TRACE_CATALOG("XdmIntercept::assignQuery", XDM_LEVEL_ERROR, 3);
        return kIcNoMemory;
    }
    // The null test comes first, so set is not called without a row; a row that set cannot take
    // ends with 1066.
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmIntercept::assignQuery", XDM_LEVEL_ERROR, 1066, icKeyword());
        return static_cast<XdmCatalogEnum>(1066);
    }
    // The row holds just the id of the default, so its name is looked up for the reader when
    // m_rowCompletion is on. Values of 0 and -1 name no intercept and are skipped. If the look-up
    // fails the name stays as it is; snprintf cuts a long name to the field and ends it with a
    // null.
    if (m_rowCompletion && record->m_defaultId > 0)
    {
        int32_t id = record->m_defaultId;
        AucString name(16);
        if (populate(platform, database, id, name) == XDM_CAT_SUCCESS)
            std::snprintf(record->m_defaultName, sizeof(record->m_defaultName), "%s", -name);
    }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// Counts with the same type and default conditions as query but reads no rows. NONE answers 0 at
// once and leaves the reply unwritten.
XdmCatalogEnum XdmIntercept::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    if (m_interceptType == TYPE_NONE)
        return XDM_CAT_SUCCESS;
    // The result of typeFilter is ignored: a type outside the table adds no condition, so the
    // count then runs over the intercepts of every type.
    sXdmCondition c;
    (void)typeFilter(c);
    defaultFilter(platform, database, c);
    // The count goes into a local first, so the caller's count stays 0 when the statement fails.
    int32_t n = 0;
    if (!xdmCountWhere(platform, database, "INTERCEPT_T", c, n))
        return failWith(static_cast<XdmCatalogEnum>(45), 862);
    count = n;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), icKeyword());
    return XDM_CAT_SUCCESS;
}

// ---- references -------------------------------------------------------------------------------

namespace
{
// Ties a counter in XdmInterceptRef_t to the statement that fills it and the word the reply uses.
// A new kind needs an entry here and one in kIcReportOrder: parentReferences adds up just the
// counters in that list, so a kind missing there would be counted but would not block a remove.
struct sIcReferrer
{
    // A pointer to a member, not to an object: the same table serves whichever XdmInterceptRef_t
    // is being filled.
    int32_t XdmInterceptRef_t::*m_counter;
    const char* m_statement;
    const char* m_keyword;
};
// In counting order; each count stops at the first row. The node database
// keeps no code-control table: code controls cannot refer to an intercept.
const sIcReferrer kIcReferrers[] = {
    {&XdmInterceptRef_t::m_dnCodeRefs,
     "select count(*) from (select 1 from E164_CODE_T where DEST_TYPE in (13, 15, 16) and DEST_ID = ? limit 1)",
     "E164 DN code"},
    {&XdmInterceptRef_t::m_homeDnRefs,
     "select count(*) from (select 1 from E164_DN_T where DEST_TYPE in (13, 15, 16) and DEST_ID = ? limit 1)",
     "home DN"},
    {&XdmInterceptRef_t::m_prefixRefs,
     "select count(*) from (select 1 from PREFIX_ACCESS_CODE_T where PAC_DEST_TYPE in (13, 15, 16) and"
     " PAC_DEST_ID = ? limit 1)",
     "E164 prefix"},
    {&XdmInterceptRef_t::m_locationExtensionRefs,
     "select count(*) from (select 1 from PNP_LOCATION_EXTENSION_T where EXT_DEST_TYPE = 15 and EXT_DEST_ID = ?"
     " limit 1)",
     "PNP location extension"},
    {&XdmInterceptRef_t::m_trunkGroupControlRefs,
     "select count(*) from (select 1 from NTM_TGRP_CTRL_T where INTERCEPT_ID = ? limit 1)", "trunk group control"},
    {&XdmInterceptRef_t::m_faultHandlingRefs,
     "select count(*) from (select 1 from IN_FAULT_HANDLING_T where INTERCEPT_ID = ? limit 1)", "AIN fault handling"},
    {&XdmInterceptRef_t::m_codeProcessRefs,
     "select count(*) from (select 1 from CODE_PROCESSING_T where DEST_TYPE = 15 and DEST_ID = ? limit 1)",
     "code process"},
    {&XdmInterceptRef_t::m_domainCodeRefs,
     "select count(*) from (select 1 from DOMAIN_CODE_T where DOC_DEST_TYPE = 15 and DOC_DEST_ID = ? limit 1)",
     "domain code"},
    {&XdmInterceptRef_t::m_treatmentRefs,
     "select count(*) from (select 1 from TREATMENT_T where TRT_INTERCEPT = ? limit 1)", "treatment"},
    {&XdmInterceptRef_t::m_defaultInterceptRefs,
     "select count(*) from (select 1 from INTERCEPT_T where INT_DEFAULT = ? limit 1)", "intercept"},
};
// The order the reply names the kinds in: treatments first, the intercepts
// using it as default before fault handlings, code processes and domain
// codes last.
constexpr int32_t XdmInterceptRef_t::*kIcReportOrder[] = {
    &XdmInterceptRef_t::m_treatmentRefs,         &XdmInterceptRef_t::m_dnCodeRefs,
    &XdmInterceptRef_t::m_homeDnRefs,            &XdmInterceptRef_t::m_prefixRefs,
    &XdmInterceptRef_t::m_locationExtensionRefs, &XdmInterceptRef_t::m_trunkGroupControlRefs,
    &XdmInterceptRef_t::m_defaultInterceptRefs,  &XdmInterceptRef_t::m_faultHandlingRefs,
    &XdmInterceptRef_t::m_codeProcessRefs,       &XdmInterceptRef_t::m_domainCodeRefs,
};
// Finds the word for a counter by comparing member pointers, because the report order differs from
// the table order. A counter without a table entry gives an empty word.
const char* icReferrerKeyword(int32_t XdmInterceptRef_t::*counter)
{
    for (const sIcReferrer& referrer : kIcReferrers)
        if (referrer.m_counter == counter)
            return referrer.m_keyword;
    return "";
}
} // namespace

// Works in two ways. For a query it gives full counts of treatments and of intercepts using this
// one as default, with the other counters left at 0. For other commands it goes through the table
// and each counter becomes 0 or 1, which is enough to know that something refers to the intercept.
XdmCatalogEnum XdmIntercept::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                             XdmInterceptRef_t& reference)
{
    reference.clear();
    if (m_commandType == XDM_COMMAND_QUERY)
    {
        if (!xdmCountBound(platform, database, "select count(*) from TREATMENT_T where TRT_INTERCEPT = ?",
                           {static_cast<int>(id)}, reference.m_treatmentRefs) ||
            !xdmCountBound(platform, database, "select count(*) from INTERCEPT_T where INT_DEFAULT = ?",
                           {static_cast<int>(id)}, reference.m_defaultInterceptRefs))
            return kIcCountCode;
        return XDM_CAT_SUCCESS;
    }
    for (const sIcReferrer& referrer : kIcReferrers)
    {
        int32_t n = 0;
        // A failed count ends the loop. The counters after it keep the 0 from clear, so the caller
        // has to look at the result before it takes a 0 as "no reference".
        if (!xdmCountBound(platform, database, referrer.m_statement, {static_cast<int>(id)}, n))
            return kIcCountCode;
        // The dot binds tighter than the member pointer operator, so this reads m_counter from the
        // table entry and then writes that member of reference.
        reference.*referrer.m_counter = n;
    }
    return XDM_CAT_SUCCESS;
}

// The form for callers that know just the base records. dynamic_cast yields null for a null
// pointer as well as for a record of another kind, so the one test covers both.
XdmCatalogEnum XdmIntercept::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                             XdmBaseRef_t* reference)
{
    auto* intercept = dynamic_cast<XdmIntercept_t*>(record);
    auto* counts = dynamic_cast<XdmInterceptRef_t*>(reference);
    if (intercept == nullptr || counts == nullptr)
    {
        XDM_TRACE_CATALOG("XdmIntercept::countReferences", XDM_LEVEL_ERROR, 3);
        return kIcNoMemory;
    }
    return countReferences(platform, database, intercept->m_intercept.m_id, *counts);
}

// Returns a number in the form of a result: callers test whether it is above 0 and do not compare
// it with catalogue codes. Outside a query a kind adds at most 1, so treatments plus a home DN
// give 2 and the words "treatment, home DN".
XdmCatalogEnum XdmIntercept::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmInterceptRef_t counts;
    // A failed count blocks as a reference would; code processes and domain
    // codes that route to the intercept block too.
    const XdmCatalogEnum counted = countReferences(platform, database, m_id, counts);
    std::string kinds;
    int32_t total = 0;
    for (int32_t XdmInterceptRef_t::*counter : kIcReportOrder)
        if (counts.*counter > 0)
        {
            total += counts.*counter;
            kinds += (kinds.empty() ? "" : ", ") + std::string(icReferrerKeyword(counter));
        }
    if (counted != XDM_CAT_SUCCESS)
    {
        kinds += kinds.empty() ? "unreadable references" : ", unreadable references";
        // The extra one makes the total positive even when no reference was found before the count
        // failed, so the remove is refused.
        ++total;
    }
    // The reply is touched only when something blocks; the text depends on whether the running
    // command is a remove.
    if (total > 0)
        xdmCatalogReply(m_reply, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, icKeyword(), kinds.c_str());
    return static_cast<XdmCatalogEnum>(total);
}

void XdmIntercept::guiConvert(XdmBase_t* record)
{
    if (auto* intercept = dynamic_cast<XdmIntercept_t*>(record))
        intercept->guiConvert();
}

// A null or a reference record of another kind is passed over without a message.
void XdmIntercept::clearCounts(XdmBaseRef_t* reference)
{
    if (auto* counts = dynamic_cast<XdmInterceptRef_t*>(reference))
        counts->clear();
}

// Gives 1 when the record was written and 0 otherwise, including a null file or a record that is
// not an intercept.
int XdmIntercept::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* intercept = dynamic_cast<XdmIntercept_t*>(record);
    return intercept != nullptr && file != nullptr && intercept->write(file) ? 1 : 0;
}

// ---- translation ------------------------------------------------------------------------------

bool XdmIntercept::readTreatments(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                  std::vector<XdmTreatment_t>& rows)
{
    // The caller's list is emptied first, so after a failed read it holds no rows from an earlier
    // call.
    rows.clear();
    sXdmCondition c;
    c.add("TRT_INTERCEPT = ?", static_cast<int>(id));
    int32_t bytes = 0;
    int32_t count = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmRowsWhere(&platform, database, XDM_MODEL_TREATMENT, "TREATMENT_T", c, "TRT_ORDER", nullptr, bytes, count, code);
    // No data with the code for "not found" means an intercept without treatments, a successful
    // read with an empty list. Other codes are failures.
    if (data == nullptr)
        return code == XDM_CAT_NOT_FOUND;
    const int32_t width = xdmRowWidth(database, XDM_MODEL_TREATMENT);
    // The loop stays within the bytes delivered, whatever the row count says: with a width of 40
    // and 100 bytes, a count of 3 reads two rows, as the third would end at 120. A width of 0 or
    // less reads none.
    for (int32_t i = 0; i < count && width > 0 && (i + 1) * width <= bytes; ++i)
    {
        XdmTreatment_t row;
        // A single unreadable row fails the read, so removeConcrete does not go on with an
        // incomplete list of orders.
        if (!row.set(data.get() + static_cast<std::ptrdiff_t>(i) * width))
            return false;
        rows.push_back(row);
    }
    return true;
}

// Sends the finished change to the partner nodes, where parsePropagate and propagate apply it.
// With a breadth below 2 nothing is sent. It relies on m_list as translate left it, since its
// treatment count tells the receiver which kind of create or remove this is.
void XdmIntercept::broadcast(XdmPlatform& platform, XdmCommandCategoryEnum command)
{
    if (platform.getNodeBreadth() < 2)
        return;
    auto copy = std::make_unique<XdmPropagateIntercept_t>();
    // A default of -1 travels as an unsigned number; the cast in parsePropagate turns it back into
    // -1, and propagate then passes 0 to the server.
    copy->set(command, platform.getOrigin(), static_cast<unsigned>(m_id), -m_name, m_list,
              static_cast<unsigned>(m_cycle), static_cast<unsigned>(m_interval), static_cast<unsigned>(m_defaultId));
    std::vector<unsigned char> image(XdmPropagateIntercept_t::IMAGE_SIZE);
    // The message goes out only if the image has exactly the expected size. The method returns
    // nothing, so a copy that is not sent does not change the result of the command.
    if (copy->image(image.data(), static_cast<int>(image.size())) == XdmPropagateIntercept_t::IMAGE_SIZE &&
        platform.broadcastMessage(kMsgPropagateIntercept, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmIntercept::translate", XDM_LEVEL_FLOW, 1126, icKeyword());
}

// Brings the translation data in line with what the command has just stored, and tells the partner
// nodes if that worked. It switches on m_commandType and, for create and remove, on the type, so
// both must be right before the call. m_list is built on the way as the content of the partner
// copy.
XdmCatalogEnum XdmIntercept::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without active translation data there is nothing to update and the command counts as done;
    // the broadcast is skipped as well.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    if (record != nullptr)
    {
        const auto* r = static_cast<const XdmIntercept_t*>(record);
        m_id = r->m_intercept.m_id;
        m_name = xdmFieldText(r->m_intercept.m_name).c_str();
    }
    else
    {
        // The list starts empty, since its count is used as the write index below. A negative
        // default is a mark for the database and is passed on as 0, here and in defaultId.
        m_list = XLA::XlaTblTrtList{};
        m_list.m_value1 = m_cycle;
        m_list.m_value2 = m_interval;
        m_list.m_value3 = m_defaultId < 0 ? 0 : m_defaultId;
    }
    const auto id = static_cast<uint32_t>(m_id);
    const uint32_t defaultId = m_defaultId < 0 ? 0u : static_cast<uint32_t>(m_defaultId);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    switch (m_commandType)
    {
    // Just the cycle, interval and default are sent; m_list keeps a count of 0 because the
    // treatments do not change.
    case XDM_COMMAND_MODIFY:
        result = server->modify(platform, id, static_cast<uint32_t>(m_cycle), static_cast<uint32_t>(m_interval),
                                defaultId);
        break;
    case XDM_COMMAND_REMOVE:
        if (m_interceptType == TYPE_ABSTRACT)
            result = server->remove(platform, id);
        else
        {
            // Removing the treatments keeps the entry, so its values first go back to 1, 0, 0, the
            // same as in the database. The treatments are then taken out from the last to the
            // first.
            result = server->modify(platform, id, 1u, 0u, 0u);
            for (auto it = m_storedTreatments.rbegin(); result == XDM_CAT_SUCCESS && it != m_storedTreatments.rend();
                 ++it)
            {
                result = server->remove(platform, id, static_cast<uint32_t>(it->m_treatment.m_order));
                // The orders removed are collected for the partner nodes in the m_id field of the
                // list entries: orders 1, 2, 3 are sent as 3, 2, 1. The limit keeps the index
                // inside the list's array.
                if (result == XDM_CAT_SUCCESS && m_list.m_count < XLA::XlaTblTrtList::MAX_TREATMENTS)
                    m_list.m_treatments[m_list.m_count++].m_id = it->m_treatment.m_order;
            }
        }
        break;
    case XDM_COMMAND_CREATE:
        if (m_interceptType == TYPE_ABSTRACT)
            result = server->create(platform, id, m_list, -m_name);
        else if (m_interceptType == TYPE_CONCRETE)
        {
            // The entry exists since the abstract create, so its values are modified rather than
            // created again, and that has to succeed before treatments are added.
            if (server->modify(platform, id, static_cast<uint32_t>(m_cycle), static_cast<uint32_t>(m_interval),
                               defaultId) != XDM_CAT_SUCCESS)
            {
                XDM_TRACE_CATALOG("XdmIntercept::translate", XDM_LEVEL_WARNING, 116, icKeyword(), static_cast<int>(id));
                return kIcNotChanged;
            }
            for (auto& treatment : m_treatments)
            {
                XLA::XlaTblTrt entry;
                if (treatment->fillEntry(entry) != XDM_CAT_SUCCESS || server->create(platform, id, entry) != XDM_CAT_SUCCESS ||
                    m_list.m_count >= XLA::XlaTblTrtList::MAX_TREATMENTS)
                {
                    XDM_TRACE_CATALOG("XdmIntercept::translate", XDM_LEVEL_WARNING, 100, static_cast<int>(m_id),
                                      treatment->getOrder());
                    return kIcTreatmentsFailed;
                }
                // What was entered here is copied into the list, so the partner nodes receive the
                // same treatments. A count above 0 also tells them that this is a concrete create.
                m_list.m_treatments[m_list.m_count++] = entry;
            }
        }
        else
        {
            XDM_TRACE_CATALOG("XdmIntercept::translate", XDM_LEVEL_WARNING, 852, icTypeText(m_interceptType));
            return kIcNotServed;
        }
        break;
    default: return kIcNotServed;
    }
    // Partner nodes are told only about changes that succeeded on this node; the early returns
    // above skip the broadcast too.
    if (result != XDM_CAT_SUCCESS)
        return result;
    broadcast(platform, m_commandType);
    return XDM_CAT_SUCCESS;
}

// Applies a change received from another node to this node's translation data. It works from the
// fields parsePropagate filled, uses no database and does not broadcast again, so the change is
// not passed round the nodes.
XdmCatalogEnum XdmIntercept::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    const char* fn = "XdmIntercept::propagate";
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const uint32_t defaultId = m_defaultId < 0 ? 0u : static_cast<uint32_t>(m_defaultId);
    switch (m_subCommand)
    {
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, icKeyword());
        return server->modify(platform, m_listId, static_cast<uint32_t>(m_cycle), static_cast<uint32_t>(m_interval),
                              defaultId);
    case XDM_COMMAND_CREATE:
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, icKeyword());
        // The message does not carry the type, so the treatment count stands in for it: 0 means a
        // new intercept without treatments, a higher count means treatments for an existing one.
        if (m_list.m_count == 0)
            return server->create(platform, m_listId, m_list, -m_name);
        // The same order as in translate: the values of the existing entry first, then the
        // treatments.
        const XdmCatalogEnum header = server->modify(platform, m_listId, static_cast<uint32_t>(m_cycle),
                                                     static_cast<uint32_t>(m_interval), defaultId);
        if (header != XDM_CAT_SUCCESS)
            return header;
        for (int i = 0; i < m_list.m_count; ++i)
            if (server->create(platform, m_listId, m_list.m_treatments[i]) != XDM_CAT_SUCCESS)
                return kIcPeerCreate;
        return XDM_CAT_SUCCESS;
    }
    case XDM_COMMAND_REMOVE:
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, icKeyword());
        if (m_list.m_count == 0)
            return server->remove(platform, m_listId);
        // removeConcrete reset the members before the broadcast, so the values arriving here are
        // cycle 1, interval 0 and default 0.
        server->modify(platform, m_listId, static_cast<uint32_t>(m_cycle), static_cast<uint32_t>(m_interval), defaultId);
        // The m_id of these entries holds the order of a treatment, placed there by translate, and
        // the entries come last order first.
        for (int i = 0; i < m_list.m_count; ++i)
            if (server->remove(platform, m_listId, static_cast<uint32_t>(m_list.m_treatments[i].m_id)) !=
                XDM_CAT_SUCCESS)
                return kIcPeerRemove;
        return XDM_CAT_SUCCESS;
    }
    default: return kIcNotServed;
    }
}

// Sets INT_TREATMENTS of each intercept to the number of treatment rows it really has, so that the
// ABSTRACT and CONCRETE filters match the table. An update of 0 rows is fine for an empty table;
// just a negative return counts as failure. The result is handed to commit as well.
XdmCatalogEnum XdmIntercept::normalize(XdmPlatform& platform, XdmDatabaseServer& database, AucString&)
{
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (database.executeBound(platform,
                              "update INTERCEPT_T set INT_TREATMENTS = (select count(*) from TREATMENT_T where"
                              " TREATMENT_T.TRT_INTERCEPT = INTERCEPT_T.INT_ID)",
                              "", {}) < 0)
    {
        XDM_TRACE_CATALOG("XdmIntercept::normalize", XDM_LEVEL_WARNING, 70, "INT_TREATMENTS");
        result = static_cast<XdmCatalogEnum>(1036);
    }
    database.commit(platform, result);
    return result;
}

XdmCatalogEnum XdmIntercept::translateAll(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation, AucString& order,
                                          const char* condition)
{
    // The start-up load: it corrects the treatment counts, reads the stored intercepts and makes
    // an entry in the translation data for each readable row. It succeeds only if the number of
    // entries made equals the number of rows read.
    const char* fn = "XdmIntercept::translateAll";
    // An empty text for the parameter that normalize does not use. The result of normalize is not
    // looked at, so a failed recount does not stop the load.
    AucString none(0);
    normalize(platform, database, none);
    // The caller's condition (the server's own text) limits the download.
    sXdmCondition search;
    if (condition != nullptr && condition[0] != '\0')
        search.add(condition);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_INTERCEPT, "INTERCEPT_T", search,
                                                order.length() > 0 ? -order : "INT_ID", nullptr, bytes, rows, code);
    if (data == nullptr)
    {
        XDM_TRACE_CATALOG(fn, code == XDM_CAT_NOT_FOUND ? XDM_LEVEL_FLOW : XDM_LEVEL_WARNING, 1064,
                          static_cast<int>(rows), icKeyword());
        if (code != XDM_CAT_NOT_FOUND)
            return static_cast<XdmCatalogEnum>(code);
        // No intercept is stored: the download is complete.
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 186, 0, icKeyword());
        return XDM_CAT_SUCCESS;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1063, static_cast<int>(rows), icKeyword());
    // The rows were read and traced, but without active translation data there is nowhere to enter
    // them, and that is no failure.
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const int32_t width = xdmRowWidth(database, XDM_MODEL_INTERCEPT);
    int32_t created = 0;
    for (int32_t i = 0; i < rows && width > 0 && (i + 1) * width <= bytes; ++i)
    {
        XdmIntercept_t row;
        // A row that cannot be read is passed over so that the others still load. It is missing
        // from created, so the load as a whole is reported as failed at the end.
        if (!row.set(data.get() + static_cast<std::ptrdiff_t>(i) * width))
            continue;
        // The intercept alone: its treatments come with the treatment
        // model's own download, which runs after this one.
        XLA::XlaTblTrtList list;
        // The values take the same form as in translate, with a negative default entered as 0. The
        // list keeps its count of 0, so the entry starts without treatments.
        list.m_value1 = row.m_cycle;
        list.m_value2 = row.m_interval;
        list.m_value3 = row.m_defaultId < 0 ? 0 : row.m_defaultId;
        const uint32_t key = static_cast<uint32_t>(row.m_intercept.m_id);
        const std::string name = xdmFieldText(row.m_intercept.m_name);
        XdmCatalogEnum made = translation->create(platform, key, list, name.c_str());
        // An entry the translation data kept from an earlier run is made
        // afresh, so that the treatments' download never adds to old ones.
        if (made == XDM_CAT_TRANSLATION_CONFLICT && translation->remove(platform, key) == XDM_CAT_SUCCESS)
            made = translation->create(platform, key, list, name.c_str());
        // Counted after the second attempt, so an entry that was replaced counts once. If the old
        // entry could not be removed, made still holds the conflict and the row is not counted.
        if (made == XDM_CAT_SUCCESS)
            ++created;
    }
    // With 5 rows and 4 entries made, the reply, the event and the log report 4 of 5 and the
    // result is 75. The 4 entries stay in the translation data.
    if (created == rows)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 186, static_cast<int>(rows), icKeyword());
        return XDM_CAT_SUCCESS;
    }
    xdmCatalogReply(m_reply, 188, static_cast<int>(created), static_cast<int>(rows), icKeyword());
    platform.event(5, icKeyword(), 0);
    OpLogReport("src/XdmIntercept", __LINE__, 22, 1, 0x35000B, "Downloaded only %d of %d %s objects to shared memory",
                created, rows, icKeyword());
    return kIcLoadFailed;
}
} // namespace XDM
