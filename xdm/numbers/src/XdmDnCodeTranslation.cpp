// The E.164 DN code model's translation row, its partner copy and the
// partner side that applies it.
#include "XdmDnCodeModel.h"

#include "XdmDnCode.h"
#include "XdmFieldText.h"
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

int32_t XdmDnCode::translationKind(int32_t destinationType) { return XLA::xlaCodeKindOfType(destinationType); }

void XdmDnCode::fillRow(const XdmDnCode_t* record)
{
    // Texts are cut to their fields here only for stored rows of a full
    // download: the rules refuse a command's oversized value.
    m_row = XLA::XlaTblE164Code{};
    if (record != nullptr)
    {
        m_row.m_npid = record->m_numberPlanId;
        dnCopy(m_row.m_digits, xdmFieldText(record->m_dn).c_str());
        m_row.m_noa = record->m_natureOfAddress;
        dnCopy(m_row.m_npa, xdmFieldText(record->m_npa).c_str());
        dnCopy(m_row.m_countryCode, xdmFieldText(record->m_countryCode).c_str());
        m_row.m_rateArea = static_cast<int16_t>(record->m_raGroup);
        m_row.m_classOfService = static_cast<int16_t>(record->m_cosNumber);
        m_row.m_destType = record->m_destinationType;
        m_row.m_destId = record->m_destinationId;
        m_row.m_trafficType = record->m_trafficType;
        m_row.m_officeCodeId = record->m_officeCodeId;
        m_row.m_flags = record->m_flags;
        dnCopy(m_row.m_newCode, xdmFieldText(record->m_newCode).c_str());
    }
    else
    {
        m_row.m_npid = m_numberPlanId;
        dnCopy(m_row.m_digits, -m_code);
        m_row.m_noa = m_natureOfAddress;
        dnCopy(m_row.m_npa, -m_npa);
        dnCopy(m_row.m_countryCode, -m_countryCode);
        m_row.m_rateArea = static_cast<int16_t>(m_raGroup);
        m_row.m_classOfService = static_cast<int16_t>(m_cosNumber);
        m_row.m_destType = m_destinationType;
        m_row.m_destId = m_destinationId;
        m_row.m_trafficType = m_trafficType;
        m_row.m_officeCodeId = m_officeCodeId;
        m_row.m_flags = m_flags;
        dnCopy(m_row.m_newCode, -m_newCode);
    }
    m_row.m_active = 1;
    m_row.m_routingIndex = -1;
    m_row.m_interceptId = -1;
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
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> npid=%d,digits=%s,noa=%d,ra=%d,cos=%d,cc=%s,npa=%s,dest(id=%d,type=%d),"
                     "newCode=%s", fn, __LINE__, static_cast<int>(m_row.m_npid), m_row.m_digits,
                     static_cast<int>(m_row.m_noa), static_cast<int>(m_row.m_rateArea),
                     static_cast<int>(m_row.m_classOfService), m_row.m_countryCode, m_row.m_npa,
                     static_cast<int>(m_row.m_destId), static_cast<int>(m_row.m_destType), m_row.m_newCode);
    const XdmCommandCategoryEnum command = record != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    // A code whose destination call translation does not route is refused
    // rather than written as a row that would answer wrongly.
    if (translationKind(m_row.m_destType) < 0 && command != XDM_COMMAND_REMOVE)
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

} // namespace XDM
