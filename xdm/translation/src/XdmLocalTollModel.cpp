// The local toll model: the row and translation row of each command, the
// exchange codes a create carries, the partner copy and the start-up load.
#include "XdmLocalTollModel.h"

#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmLocalTollExchangeCodesModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmTranslationServer.h"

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
// Applies local toll commands to the table LOCAL_TOLL_T and the translation server, and keeps
// partner nodes up to date. A parse method fills the members, the command method writes the table,
// and translate then builds m_row, passes it to the server and sends the partners a copy. A create
// goes on to run one XdmLocalTollExchangeCodes model over the codes it was given. A partner
// applies the copy with parsePropagate and propagate; stored rows go from assignQuery to
// translate's record argument.
constexpr auto kLtBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kLtNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kLtNotCreated = static_cast<XdmCatalogEnum>(1052);
constexpr auto kLtNotModified = static_cast<XdmCatalogEnum>(76);
constexpr auto kLtNotRemoved = static_cast<XdmCatalogEnum>(77);
// The model's propagate command: 0x10006E5 + 5.
constexpr int32_t kMsgPropagateLocalToll = 0x10006EA;

const char* ltKeyword() { return xdmCategoryName(XDM_MODEL_LOCAL_TOLL); }
bool ltKeep(const AucString& text) { return std::strcmp(-text, "_") == 0; }

template <std::size_t N>
void ltCopy(char (&to)[N], const char* from)
{
    std::snprintf(to, N, "%s", from != nullptr ? from : "");
}
} // namespace

XdmLocalToll::XdmLocalToll()
{
    setModelType(XDM_MODEL_LOCAL_TOLL);
    m_fileName = "LocalTollFile";
    XdmLocalToll::clear(false);
}

// Texts go back to "_" and the traffic types to -1, which setUpdateFlags reads as keep. A dial
// pattern of 0 is a value there, not a keep. The list in m_exchangeCodes is not reset here.
void XdmLocalToll::clear(bool derived)
{
    m_countryCode = "_";
    m_areaCode = "_";
    m_exchangeCode = "_";
    m_dialPattern = 0;
    m_internationalType = m_longDistanceType = m_extendedAreaType = -1;
    m_flags = 0;
    m_results.clear();
    if (derived)
        XdmModel::clear(true);
}

// The result and the catalog number are separate: a failed remove returns 77 and refuses with
// message 1054. The further arguments pass through C varargs, hence the -text form for an
// AucString.
XdmCatalogEnum XdmLocalToll::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmLocalToll", result, catalog, arguments);
    va_end(arguments);
    return result;
}

XdmCatalogEnum XdmLocalToll::identify()
{
    char out[48];
    // Id 12 gives "Local Toll(12)"; 0 or less gives the bare name.
    if (m_id >= 1)
        std::snprintf(out, sizeof(out), "%s(%d)", "Local Toll", m_id);
    else
        std::snprintf(out, sizeof(out), "%s", "Local Toll");
    m_identifier = out;
    return XDM_CAT_SUCCESS;
}

// Members change after the whole payload has decoded. A list already in m_exchangeCodes survives
// the parse unless the record brings its own.
XdmCatalogEnum XdmLocalToll::parseCreate(const void* payload, int32_t length)
{
    XdmLocalToll_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmLocalToll::parseCreate"))
        return kLtBadPayload;
    m_id = record.m_ltId;
    m_countryCode = xdmFieldText(record.m_countryCode).c_str();
    m_areaCode = xdmFieldText(record.m_homeAreaCode).c_str();
    m_exchangeCode = xdmFieldText(record.m_homeExchangeCode).c_str();
    m_dialPattern = record.m_homeDialPattern;
    m_internationalType = record.m_internationalType;
    m_longDistanceType = record.m_longDistanceType;
    m_extendedAreaType = record.m_extendedCallingAreaType;
    // The list is replaced only by a record that carries one: an image
    // never does, the in-process client hands it over before the parse.
    if (!record.getLocalTollExchangeCodes().empty())
        m_exchangeCodes = record.getLocalTollExchangeCodes();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> id=%d,countryCode=%s,areaCode=%s,exchangeCode=%s,dialPattern=%d,intlType=%d,"
                     "longDistType=%d,extCallAreaType=%d",
                     "XdmLocalToll::parseCreate", __LINE__, m_id, -m_countryCode, -m_areaCode, -m_exchangeCode,
                     m_dialPattern, m_internationalType, m_longDistanceType, m_extendedAreaType);
    if (m_commandType == XDM_COMMAND_CREATE && !m_exchangeCodes.empty())
        traceExchangeCodeList("XdmLocalToll::parseCreate");
    identify();
    return XDM_CAT_SUCCESS;
}

// A remove names the toll by id alone; the other members keep what they had, and translate copies
// them into the row as they are.
XdmCatalogEnum XdmLocalToll::parseRemove(const void* payload, int32_t length)
{
    XdmLocalTollId_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmLocalToll::parseRemove"))
        return kLtBadPayload;
    m_id = record.m_ltId;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d", "XdmLocalToll::parseRemove", __LINE__, static_cast<int>(m_id));
    identify();
    return XDM_CAT_SUCCESS;
}

// The copy holds the finished row, so propagate needs neither the other members nor the table. The
// sender's command arrives in m_subCommand, separate from this model's own command type.
XdmCatalogEnum XdmLocalToll::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateLocalToll_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmLocalToll::parsePropagate"))
        return kLtBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    m_flags = record.m_flags;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> SubCmd=%d, updFlag=%d", "XdmLocalToll::parsePropagate", __LINE__,
                     static_cast<int>(m_subCommand), static_cast<int>(m_flags));
    return XDM_CAT_SUCCESS;
}

void XdmLocalToll::traceExchangeCodeList(const char* function) const
{
    for (const XdmLocalTollExchangeCodes_t& c : m_exchangeCodes)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> ltId=%d,areaCode=%s,exchangeFirstCode(%s,len=%d),exchangeCodeList=%s,dialPattern=%d,"
                         "traffic=%d",
                         function, __LINE__, static_cast<int>(c.m_ltId), xdmFieldText(c.m_areaCode).c_str(),
                         xdmFieldText(c.m_firstCode).c_str(), static_cast<int>(xdmFieldText(c.m_firstCode).size()),
                         xdmFieldText(c.m_codes).c_str(), static_cast<int>(c.m_dialPattern),
                         static_cast<int>(c.m_trafficType));
}

// Gives each value its bit: 1 country code, 2 area code, 4 exchange code, 8, 16 and 32 the traffic
// types, 64 the dial pattern. An empty text counts as a change, as "_" alone means keep. It must
// run before modify copies stored values into the members, since after that they look given.
void XdmLocalToll::setUpdateFlags()
{
    m_flags = 0;
    if (!ltKeep(m_countryCode))
        m_flags |= 1;
    if (!ltKeep(m_areaCode))
        m_flags |= 2;
    if (!ltKeep(m_exchangeCode))
        m_flags |= 4;
    // The order of this array fixes the bits: 8u << i gives 8, 16 and 32, which modify tests by
    // number. International 0, long distance 5 and extended area -1 give 8 + 16 = 24: the first is
    // cleared to -1, the second set, the third left alone.
    int32_t* types[] = {&m_internationalType, &m_longDistanceType, &m_extendedAreaType};
    for (int i = 0; i < 3; ++i)
    {
        if (*types[i] == 0)
        {
            // 0 clears the traffic type.
            m_flags |= 8u << i;
            *types[i] = -1;
        }
        else if (*types[i] > 0)
            m_flags |= 8u << i;
    }
    if (m_dialPattern >= 0)
        m_flags |= 64;
}

// ---- commands ---------------------------------------------------------------------------------

XdmCatalogEnum XdmLocalToll::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    identify();
    // The row the start-up load reads, committed with the command.
    if (database.executeBound(platform,
                              "insert into LOCAL_TOLL_T(LOCAL_TOLL_ID, COUNTRY_CODE, HOME_AREA_CODE, HOME_EXCHANGE_CODE,"
                              " DIAL_PATTERN, INT_TTID, LD_TTID, ECA_TTID) values(?, ?, ?, ?, ?, ?, ?, ?)",
                              "%d%s%s%s%d%d%d%d",
                              {static_cast<int>(m_id), std::string(-m_countryCode), std::string(-m_areaCode),
                               std::string(-m_exchangeCode), static_cast<int>(m_dialPattern),
                               static_cast<int>(m_internationalType), static_cast<int>(m_longDistanceType),
                               static_cast<int>(m_extendedAreaType)}) != 1 ||
        translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kLtNotCreated, 1052, ltKeyword(), -m_identifier);
    // The exchange codes the record carries, one model for them all; the
    // command's transaction undoes every row when one of them is refused.
    XdmLocalTollExchangeCodes codes;
    // translate picks the server call by command type, so the type has to be set before the first
    // code row is created.
    codes.setCommandType(XDM_COMMAND_CREATE);
    for (const XdmLocalTollExchangeCodes_t& record : m_exchangeCodes)
    {
        // Each record goes through its image so that parseCreate can fill the model. That replaces
        // the members the row is built from, so one code's values do not carry over to the next.
        std::vector<unsigned char> image(XdmLocalTollExchangeCodes_t::IMAGE_SIZE);
        if (record.image(image.data(), static_cast<int>(image.size())) != XdmLocalTollExchangeCodes_t::IMAGE_SIZE ||
            codes.parseCreate(image.data(), static_cast<int32_t>(image.size())) != XDM_CAT_SUCCESS)
            return kLtBadPayload;
        const XdmCatalogEnum made = codes.create(platform, database, server);
        // The exchange codes' create fails with 1052 and no other result, so the result can serve
        // as the catalog number too. The message names the toll, not the code row.
        if (made != XDM_CAT_SUCCESS)
            return failWith(made, static_cast<int>(made), ltKeyword(), -m_identifier);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocalToll::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    identify();
    setUpdateFlags();
    // What the command leaves unchanged comes from the stored row, so that
    // the translation row is whole.
    sXdmCondition key;
    key.add("LOCAL_TOLL_ID = ?", static_cast<int>(m_id));
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_LOCAL_TOLL, "LOCAL_TOLL_T", key, "",
                                                nullptr, bytes, rows, code);
    XdmLocalToll_t stored;
    if (data == nullptr || rows != 1 || !stored.set(data.get()))
        return failWith(kLtNotModified, 1053, ltKeyword(), -m_identifier);
    // From here a value without its flag is taken from the stored row. The flags decide, not the
    // values: a traffic type being cleared is already -1 and would otherwise look like one to
    // keep.
    if ((m_flags & 1) == 0)
        m_countryCode = xdmFieldText(stored.m_countryCode).c_str();
    if ((m_flags & 2) == 0)
        m_areaCode = xdmFieldText(stored.m_homeAreaCode).c_str();
    if ((m_flags & 4) == 0)
        m_exchangeCode = xdmFieldText(stored.m_homeExchangeCode).c_str();
    if ((m_flags & 8) == 0)
        m_internationalType = stored.m_internationalType;
    if ((m_flags & 16) == 0)
        m_longDistanceType = stored.m_longDistanceType;
    if ((m_flags & 32) == 0)
        m_extendedAreaType = stored.m_extendedCallingAreaType;
    if ((m_flags & 64) == 0)
        m_dialPattern = stored.m_homeDialPattern;
    // The columns are written whether changed or not, because the members now hold the full row.
    // The id comes last in the values, as its placeholder stands in the where clause.
    if (database.executeBound(platform,
                              "update LOCAL_TOLL_T set COUNTRY_CODE = ?, HOME_AREA_CODE = ?, HOME_EXCHANGE_CODE = ?,"
                              " DIAL_PATTERN = ?, INT_TTID = ?, LD_TTID = ?, ECA_TTID = ? where LOCAL_TOLL_ID = ?",
                              "%s%s%s%d%d%d%d%d",
                              {std::string(-m_countryCode), std::string(-m_areaCode), std::string(-m_exchangeCode),
                               static_cast<int>(m_dialPattern), static_cast<int>(m_internationalType),
                               static_cast<int>(m_longDistanceType), static_cast<int>(m_extendedAreaType),
                               static_cast<int>(m_id)}) != 1 ||
        translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kLtNotModified, 1053, ltKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_LOCAL_TOLL, 1);
    xdmCatalogReply(m_reply, 1042, ltKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocalToll::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    identify();
    // When no row has the id, the count is not 1 and the server is not asked to remove anything.
    if (database.executeBound(platform, "delete from LOCAL_TOLL_T where LOCAL_TOLL_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1 ||
        translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kLtNotRemoved, 1054, ltKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_LOCAL_TOLL, 1);
    xdmCatalogReply(m_reply, 1043, ltKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- translation ------------------------------------------------------------------------------

XdmCatalogEnum XdmLocalToll::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // With no active server the command succeeds on its table write, and the partners get no copy.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    // The row for a command is built here from the members, unlike the exchange codes model, which
    // prepares it in fillRow. So modify has to complete the members before it calls translate.
    m_row = XLA::XlaTblLocalToll{};
    if (record != nullptr)
    {
        // The cast is unchecked; the record must be an XdmLocalToll_t, as assignQuery makes. A
        // loaded row goes to this server and is not sent on.
        const auto* r = static_cast<const XdmLocalToll_t*>(record);
        m_row.m_localTollId = r->m_ltId;
        ltCopy(m_row.m_countryCode, xdmFieldText(r->m_countryCode).c_str());
        ltCopy(m_row.m_areaCode, xdmFieldText(r->m_homeAreaCode).c_str());
        ltCopy(m_row.m_exchangeCode, xdmFieldText(r->m_homeExchangeCode).c_str());
        m_row.m_internationalType = r->m_internationalType;
        m_row.m_longDistanceType = r->m_longDistanceType;
        m_row.m_extendedAreaType = r->m_extendedCallingAreaType;
        m_row.m_dialPattern = r->m_homeDialPattern;
        return server->create(platform, m_row);
    }
    m_row.m_localTollId = m_id;
    ltCopy(m_row.m_countryCode, -m_countryCode);
    ltCopy(m_row.m_areaCode, -m_areaCode);
    ltCopy(m_row.m_exchangeCode, -m_exchangeCode);
    m_row.m_internationalType = m_internationalType;
    m_row.m_longDistanceType = m_longDistanceType;
    m_row.m_extendedAreaType = m_extendedAreaType;
    m_row.m_dialPattern = m_dialPattern;
    XdmCatalogEnum result = kLtNotServed;
    switch (m_commandType)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_row, m_flags); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return kLtNotServed;
    }
    // The partners hear of a change after the local server has accepted it, and a node breadth
    // below 2 means no copy.
    if (result != XDM_CAT_SUCCESS || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateLocalToll_t copy;
    copy.set(m_commandType, platform.getOrigin(), m_row, m_flags);
    std::vector<unsigned char> image(XdmPropagateLocalToll_t::IMAGE_SIZE);
    // If the image has the wrong size or the broadcast fails, the trace is missing but the command
    // still succeeds.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateLocalToll_t::IMAGE_SIZE &&
        platform.broadcastMessage(kMsgPropagateLocalToll, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmLocalToll::translate", XDM_LEVEL_FLOW, 1126, ltKeyword());
    return XDM_CAT_SUCCESS;
}

// Repeats here what the sender did, with the row and flags from parsePropagate. No table is
// written and no copy sent on, so a change is not passed round again.
XdmCatalogEnum XdmLocalToll::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    const char* fn = "XdmLocalToll::propagate";
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, ltKeyword());
        return server->create(platform, m_row);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, ltKeyword());
        return server->modify(platform, m_row, m_flags);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, ltKeyword());
        return server->remove(platform, m_row);
    default: return kLtNotServed;
    }
}

// Decodes one table row into a record, which is then handed over to m_results. A null row, or one
// that set rejects, gives 1066 and adds nothing.
XdmCatalogEnum XdmLocalToll::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmLocalToll_t>();
    if (row == nullptr || !record->set(row))
        return static_cast<XdmCatalogEnum>(1066);
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
