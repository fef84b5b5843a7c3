// The endpoint model's registration side: the aggregate registration state
// from the translation data and the endpoint's contacts, the profile's
// registration state, and the notice to the registrar group of a change
// that affects an inaccessible endpoint's registrations.
#include "XdmEndpointModel.h"

#include "XdmEndpointContact.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointReply.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"

#include <cstring>
#include <memory>

namespace XDM
{
namespace
{
constexpr const char* kStateRegGroupAlias = "XdmRegGroup";
constexpr int32_t kStateMsgEndpointUpdate = 0x1000663;
constexpr int kStateUpdateImageSize = 2288;
constexpr uint32_t kStateMediaBits = 0x38;

bool stateContactRegistered(uint32_t attributes)
{
    const int state = XdmRegistrationStateConvert(static_cast<int>(attributes));
    return state == 1 || state == 3;
}
} // namespace

bool XdmEndpoint::getAggregateStateAndMediaTypes(XdmPlatform& /*platform*/, int32_t endpointId, bool& registered,
                                                 uint32_t& media)
{
    registered = false;
    XLA::XlaEpInfoReqMsg request;
    request.m_epId = endpointId;
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return false;
    if (!reply.m_registered)
        return true;
    XLA::XlaContactListReqMsg contacts;
    contacts.m_epId = endpointId;
    auto list = std::make_unique<XLA::XlaContactListReplyMsg>();
    if (XLA::xlaGetContactList(contacts, *list) != 1 || list->m_returnCode != 0)
        return true;
    for (int32_t i = 0; i < list->m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
    {
        media |= list->m_contacts[i].m_contactAttrs & kStateMediaBits;
        if (stateContactRegistered(list->m_contacts[i].m_contactAttrs))
        {
            registered = true;
            break;
        }
    }
    return true;
}

XdmCatalogEnum XdmEndpoint::updateRegistrationState(XdmPlatform& platform, XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpoint::updateRegistrationState";
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1193, static_cast<int>(m_id), static_cast<int>(m_profileId),
                      static_cast<int>(m_accountAuth));
    if (m_profileId <= 0 || translation == nullptr)
        return XDM_CAT_SUCCESS;
    bool registered = false;
    uint32_t media = 0;
    if (!getAggregateStateAndMediaTypes(platform, m_id, registered, media))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Error Accessing Endpoint information in XLA Shared Memory for Endpoint Id %d", fn,
                         __LINE__, static_cast<int>(m_id));
        return xdmResult(148);
    }
    const bool before = m_endpoint.m_aggregateState == 1;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint Id= %d, oldAggregateState= %s, newAggregatedState= %s", fn,
                     __LINE__, static_cast<int>(m_id), before ? "Registered" : "Not Registered",
                     registered ? "Registered" : "Not Registered");
    if (before == registered)
        return XDM_CAT_SUCCESS;
    return translation->updateRegistrationState(m_profileId, media, registered, false,
                                                m_commandType == XDM_COMMAND_PROPAGATE, 0, false, 0);
}

XdmCatalogEnum XdmEndpoint::processInaccessibleState(XdmPlatform& platform)
{
    const char* fn = "XdmEndpoint::processInaccessibleState";
    if (m_registrationState != 1)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint is in inaccessible state", fn, __LINE__);
    XdmEndpointUpdate_t update;
    const XdmEndpoint_t& s = m_endpoint;
    if ((m_changedAttributes & 0x8000) != 0 && std::strncmp(s.m_name, getName(), sizeof s.m_name) != 0)
    {
        update.setNameOld(s.m_name);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint name changed from %.16s to %s", fn, __LINE__, s.m_name,
                         getName());
    }
    if ((m_attributes2Flags & 0x2000) != 0 && (m_attributes2 & 0x2000) == 0 && (m_attributes3 & 0x800000) != 0)
    {
        update.setUpdateFlag(32);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint operational state reset by request", fn, __LINE__);
    }
    if ((m_changeFlags & 0x1) != 0 && std::strncmp(s.m_ipAddress, getAddress(), sizeof s.m_ipAddress) != 0)
    {
        update.setIpAddressOld(s.m_ipAddress);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint address changed from %.260s to %s", fn, __LINE__,
                         s.m_ipAddress, getAddress());
    }
    if ((m_changeFlags & 0x8) != 0 && s.m_port != m_port)
    {
        update.setPortOld(s.m_port);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint port changed from %d to %d", fn, __LINE__,
                         static_cast<int>(s.m_port), static_cast<int>(m_port));
    }
    if ((m_changeFlags & 0x20000) != 0 && s.m_transport != m_transport)
    {
        update.setTransportOld(s.m_transport);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint transport changed from %d to %d", fn, __LINE__,
                         static_cast<int>(s.m_transport), static_cast<int>(m_transport));
    }
    if ((m_changedAttributes & 0x1) != 0 && ((s.m_attributes3 ^ m_attributes3) & 0x800000) != 0)
    {
        update.setUpdateFlag(1);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Do Not Audit flag changed from %d to %d", fn, __LINE__,
                         static_cast<int>(s.m_attributes3 & 0x800000), static_cast<int>(m_attributes3 & 0x800000));
    }
    if (update.m_updateFlags == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint updates do not affect registration status", fn, __LINE__);
        return static_cast<XdmCatalogEnum>(1);
    }
    getEndpointData(update);
    // The endpoint image, then old name, old address, old port, old
    // transport and the update flags.
    auto image = std::make_unique<unsigned char[]>(kStateUpdateImageSize);
    std::memset(image.get(), 0, kStateUpdateImageSize);
    if (update.image(image.get(), XdmEndpoint_t::IMAGE_SIZE) != XdmEndpoint_t::IMAGE_SIZE)
        return XDM_CAT_EXCEPTION;
    unsigned char* at = image.get() + XdmEndpoint_t::IMAGE_SIZE;
    std::memcpy(at, update.m_nameOld, sizeof update.m_nameOld);
    std::memcpy(at + 16, update.m_ipAddressOld, sizeof update.m_ipAddressOld);
    std::memcpy(at + 276, &update.m_portOld, sizeof update.m_portOld);
    std::memcpy(at + 280, &update.m_transportOld, sizeof update.m_transportOld);
    std::memcpy(at + 284, &update.m_updateFlags, sizeof update.m_updateFlags);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Sending message %d to process %s", fn, __LINE__, kStateMsgEndpointUpdate,
                     kStateRegGroupAlias);
    if (!platform.sendMessage(kStateRegGroupAlias, kStateMsgEndpointUpdate, image.get(), kStateUpdateImageSize, false))
        platform.vytErrorHandler(fn, __LINE__, XDM_VYT_INTRANODE);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
