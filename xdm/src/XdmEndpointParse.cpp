// The endpoint model's parsing of command records.
#include "XdmEndpointModel.h"

#include "XdmPropagateEndpoint.h"
#include "XdmServerTrace.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kEndpointBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr int kEndpointCatalogParsePropagate = 26;
constexpr int kEndpointCatalogPropagateParsed = 19;

template <std::size_t N>
std::string propagatedText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}
} // namespace

XdmCatalogEnum XdmEndpoint::parsePropagate(const void* payload, int32_t length)
{
    const char* fn = "XdmEndpoint::parsePropagate";
    XdmPropagateEndpoint_t record;
    if (payload == nullptr || length != XdmPropagateEndpoint_t::IMAGE_SIZE ||
        !record.set(static_cast<const unsigned char*>(payload), length))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kEndpointCatalogParsePropagate);
        return kEndpointBadPayload;
    }
    XLA::Endpoint row;
    if (!record.row(row))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kEndpointCatalogParsePropagate);
        return kEndpointBadPayload;
    }
    setSubCommand(static_cast<XdmCommandCategoryEnum>(record.m_commandCategory));
    m_context = record.getContext();
    setName(propagatedText(record.m_name).c_str());
    setAddress(propagatedText(record.m_address).c_str());
    m_address2 = propagatedText(record.m_address2).c_str();
    m_state = static_cast<uint16_t>(record.m_state);
    m_timeToLive = record.m_timeToLive;
    m_translateFlag = record.m_translateFlag;
    // A created endpoint without an administrative state is active.
    if (adminState() == XDM_EP_STATE_UNASSIGNED && getSubCommand() == XDM_COMMAND_CREATE)
    {
        m_state = static_cast<uint16_t>((m_state & ~0x0180) | (XDM_EP_STATE_ACTIVE << 7));
        inferOperState(XDM_EP_STATE_ACTIVE, static_cast<XdmRrqStateEnum>(rrqState()));
    }
    inferOperState(static_cast<XdmEndpointStateEnum>(adminState()), static_cast<XdmRrqStateEnum>(rrqState()));
    m_xlaEndpoint = row;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kEndpointCatalogPropagateParsed);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
