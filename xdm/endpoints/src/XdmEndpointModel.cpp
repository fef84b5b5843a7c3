// The endpoint model's construction and clear state.
#include "XdmEndpointModel.h"

namespace XDM
{
XdmEndpoint::XdmEndpoint()
{
    setModelType(XDM_MODEL_ENDPOINT);
    m_fileName = "EndpointFile";
    // Passes false because the base class has already been constructed, so its part need not be
    // cleared again.
    XdmEndpoint::clear(false);
}

// Sets the values of an empty endpoint, not the "unassigned" marks of a modify: texts become ""
// rather than "_", and numbers such as m_sessions become 0. The merge in mergeStored would take
// these as given by the command.
void XdmEndpoint::clear(bool derived)
{
    m_address2 = "";
    m_port2 = 0;
    m_branchType = "";
    m_branchMaxUsers = 0;
    m_type = -1;
    // STATIC, UNREGISTERED, NEITHER_SIDE, ACTIVE; the operational state inferred.
    m_state = static_cast<uint16_t>(XDM_RRQ_TYPE_STATIC | (XDM_RRQ_STATE_UNREGISTERED << 2) | (1 << 4) |
                                    (XDM_EP_STATE_ACTIVE << 7));
    // Has to follow the assignment of m_state, which writes the whole word and leaves the
    // operational bits 9-10 zero.
    inferOperState(XDM_EP_STATE_ACTIVE, XDM_RRQ_STATE_UNREGISTERED);
    m_timeToLive = 0;
    m_rrqId = 0;
    m_changeFlags = 0;
    m_translateFlag = false;
    m_accountAuth = AUTH_SUBSCRIBER_BASED;
    m_profileId = 0;
    m_profileName = "";
    m_sessions = m_origSessions = m_termSessions = 0;
    m_transport = 0;
    m_attributes = 0;
    m_addressOfRecord = "";
    m_serverFailover = 0;
    m_connectionId = -1;
    m_keysetUse = 0;
    m_countryCode = "";
    m_associatedEndpointId = 0;
    m_associatedEndpointName = "";
    m_ivtgNameDomain = "";
    m_attributes2 = m_attributesFlags = m_attributes2Flags = 0;
    m_registrationState = 0;
    m_contactUri = "";
    m_srtpType = m_vip = m_dnsSrv = 0;
    // Differs from -1, the one value mergeExact takes as unassigned.
    m_endpointNNIType = -2;
    m_location.clear(true);
    m_provider.clear(true);
    m_defaultHomeDn = "";
    m_locationDomainName = "";
    m_newName = "";
    m_aliasIds.clear();
    m_xlaEndpoint = XLA::Endpoint{};
    m_attributes3 = m_attributes3Flags = 0;
    m_srtpSdes = m_anatSupport = 0;
    m_dateLastUpdate = "";
    m_mgmtAddress = "";
    m_isRedSky = false;
    m_attributes4 = m_attributes4Flags = 0;
    m_outCallTimer = m_proxyBypassTimer = 0;
    m_iceSupport = m_aeiSupport = m_dtlsSupport = m_sipUaForkingSupport = m_srtpMode = 0;
    m_associatedSubscriberDn = "";
    m_associatedServer = false;
    m_queryEpType = 0;
    m_businessGroupId = m_opStateFilter = m_countKind = 0;
    m_changedAttributes = m_assocEpProxyId = 0;
    m_endpoint.clear();
    m_queryList.clear();
    m_ommLost = false;
    // Only a full clear reaches the base part.
    if (derived)
        XdmNode::clear(true);
}
} // namespace XDM
