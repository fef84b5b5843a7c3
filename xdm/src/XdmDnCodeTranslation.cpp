// The E.164 DN code model's translation row, its partner copy and the
// partner side that applies it.
#include "XdmDnCodeModel.h"

#include "XdmDnCode.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"
#include "XlaTranslate.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace XDM
{
namespace
{
// The partner message of a DN code change.
constexpr int32_t kMsgPropagateDnCode = 0x10005C4;
constexpr auto kDnNotServed = static_cast<XdmCatalogEnum>(5);

template <std::size_t N>
void dnCopy(char (&to)[N], const char* from)
{
    std::snprintf(to, N, "%s", from != nullptr ? from : "");
}
} // namespace

int32_t XdmDnCode::translationKind(int32_t destinationType)
{
    switch (destinationType)
    {
    case 3: return XLA::XLA_DEST_ROUTE_LIST;    // GENERIC_DEST: its route list has the destination id
    case 4: return XLA::XLA_DEST_ENDPOINT;      // ENDPOINT
    case 5: return XLA::XLA_DEST_SERVICE;       // SERVICE
    case 12: return XLA::XLA_DEST_HOME_DN;      // HOME_DN: the office code's home numbers
    case 13: return XLA::XLA_DEST_DISCONNECTED; // DN_DISCONNECT
    case 14: return XLA::XLA_DEST_ENUM;         // ENUM
    case 15: return XLA::XLA_DEST_INTERCEPT;    // INTERCEPT
    case 17: return XLA::XLA_DEST_TIME;         // TIME_DEST
    case 23: return XLA::XLA_DEST_ORIG_CARRIER; // ORIG_DEST_CARRIER
    case 24: return XLA::XLA_DEST_ORIG_MS;      // ORIG_DEST_MS
    default: return -1;
    }
}

void XdmDnCode::fillRow(const XdmDnCode_t* record)
{
    m_row = XLA::XlaTblE164Code{};
    char code[sizeof(record->m_dn) + 1] = {};
    if (record != nullptr)
    {
        std::memcpy(code, record->m_dn, sizeof(record->m_dn));
        m_row.m_npid = record->m_numberPlanId;
        m_row.m_destType = translationKind(record->m_destinationType);
        m_row.m_destId = record->m_destinationId;
        m_row.m_trafficType = record->m_trafficType;
        m_row.m_classOfService = static_cast<int16_t>(record->m_cosNumber);
        m_row.m_rateArea = static_cast<int16_t>(record->m_raGroup);
    }
    else
    {
        dnCopy(code, -m_code);
        m_row.m_npid = m_numberPlanId;
        m_row.m_destType = translationKind(m_destinationType);
        m_row.m_destId = m_destinationId;
        m_row.m_trafficType = m_trafficType;
        m_row.m_classOfService = static_cast<int16_t>(m_cosNumber);
        m_row.m_rateArea = static_cast<int16_t>(m_raGroup);
    }
    dnCopy(m_row.m_digits, code);
    m_row.m_active = 1;
    m_rowFlags = TRANSLATION_FLAGS;
}

XdmCatalogEnum XdmDnCode::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    const char* fn = "XdmDnCode::translate";
    if (server == nullptr || !server->getTranslationActive())
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 84);
        return XDM_CAT_SUCCESS;
    }
    fillRow(static_cast<const XdmDnCode_t*>(record));
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> npid=%d,digits=%s,ra=%d,cos=%d,dest(id=%d,kind=%d)", fn, __LINE__,
                     static_cast<int>(m_row.m_npid), m_row.m_digits, static_cast<int>(m_row.m_rateArea),
                     static_cast<int>(m_row.m_classOfService), static_cast<int>(m_row.m_destId),
                     static_cast<int>(m_row.m_destType));
    const XdmCommandCategoryEnum command = record != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    // A code whose destination call translation does not route is refused
    // rather than written as a row that would answer wrongly.
    if (m_row.m_destType < 0 && command != XDM_COMMAND_REMOVE)
        return XDM_CAT_TRANSLATION_INVALID;
    XdmCatalogEnum result = kDnNotServed;
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_row, m_rowFlags); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return kDnNotServed;
    }
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() <= 1)
        return result;
    XdmPropagateDnCode_t copy;
    copy.set(command, platform.getOrigin(), m_row, m_rowFlags);
    std::vector<unsigned char> image(XdmPropagateDnCode_t::IMAGE_SIZE);
    const bool sent = copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateDnCode_t::IMAGE_SIZE &&
                      platform.broadcastMessage(kMsgPropagateDnCode, image.data(),
                                                static_cast<int32_t>(image.size()), false);
    XDM_TRACE_CATALOG(fn, sent ? XDM_LEVEL_FLOW : XDM_LEVEL_WARNING, 1126, xdmCategoryName(XDM_MODEL_E164_DN_CODE));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCode::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    const char* fn = "XdmDnCode::propagate";
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const char* keyword = xdmCategoryName(XDM_MODEL_E164_DN_CODE);
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, keyword);
        return server->create(platform, m_row);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, keyword);
        return server->modify(platform, m_row, m_rowFlags);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, keyword);
        return server->remove(platform, m_row);
    default: return kDnNotServed;
    }
}

XdmCatalogEnum XdmDnCode::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmDnCode_t>();
    if (!record->set(row))
        return XDM_CAT_FAILURE;
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
