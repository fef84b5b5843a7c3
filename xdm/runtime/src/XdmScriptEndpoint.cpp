// Record fillers of the named-parameter reader for the endpoint records.
#include "XdmScript.h"

#include "XdmEndpoint.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace XDM
{
bool XdmScript::get(XdmEndpoint_t& e)
{
    getValue("id", e.m_id);
    text("name", e.m_name);
    text("ipAddress", e.m_ipAddress);
    text("altIpAddress", e.m_altIpAddress);
    text("epBranchType", e.m_epBranchType);
    text("registerProcess", e.m_registerProcess);
    getValue("port", e.m_port);
    getValue("altPort", e.m_altPort);
    getValue("branchMaxUsers", e.m_branchMaxUsers);
    getValue("endpointType", e.m_endpointType);
    if (int16_t word = 0; getValue("registration", word))
        e.m_registration = static_cast<uint16_t>(word);
    getValue("timeToLive", e.m_timeToLive);
    getValue("rrqId", e.m_rrqId);
    getValue("accountAuth", e.m_accountAuth);
    getValue("profileId", e.m_profileId);
    text("profileName", e.m_profileName);
    getValue("sessions", e.m_sessions);
    getValue("maxOriginatingSessionLimit", e.m_maxOriginatingSessionLimit);
    getValue("maxTerminatingSessionLimit", e.m_maxTerminatingSessionLimit);
    getValue("transport", e.m_transport);
    getValue("attributes", e.m_attributes);
    text("addressOfRecord", e.m_addressOfRecord);
    getValue("serverFailover", e.m_serverFailover);
    getValue("connectionId", e.m_connectionId);
    getValue("keysetUse", e.m_keysetUse);
    text("countryCode", e.m_countryCode);
    getValue("associatedEndpointId", e.m_associatedEndpointId);
    if (getValue("associatedEndpointName", m_textValue))
    {
        // Two double quotes name "no associated endpoint".
        if (m_textValue == "\"\"")
            std::memset(e.m_associatedEndpointName, 0, sizeof(e.m_associatedEndpointName));
        else
            xdmCopyText(e.m_associatedEndpointName, -m_textValue);
    }
    text("ivtgNameDomain", e.m_ivtgNameDomain);
    getValue("attributes2", e.m_attributes2);
    getValue("attributesUpdateFlags", e.m_attributesUpdateFlags);
    getValue("attributes2UpdateFlags", e.m_attributes2UpdateFlags);
    getValue("registrationState", e.m_registrationState);
    text("contactUri", e.m_contactUri);
    getValue("attributes3", e.m_attributes3);
    getValue("attributes3UpdateFlags", e.m_attributes3UpdateFlags);
    getValue("srtpType", e.m_srtpType);
    getValue("vip", e.m_vip);
    getValue("dnsSrv", e.m_dnsSrv);
    getValue("endpointNNIType", e.m_endpointNNIType);
    text("endpointProviderName", e.m_endpointProviderName);
    text("endpointLocationName", e.m_endpointLocationName);
    text("endpointLocationCode", e.m_endpointLocationCode);
    text("defaultHomeDn", e.m_defaultHomeDn);
    text("locationDomainName", e.m_locationDomainName);
    text("newName", e.m_newName);
    getValue("bestEffortSRTPwSDES", e.m_bestEffortSRTPwSDES);
    getValue("anatSupport", e.m_anatSupport);
    text("mgmtIpAddress", e.m_mgmtIpAddress);
    getValue("attributes4", e.m_attributes4);
    getValue("attributes4UpdateFlags", e.m_attributes4UpdateFlags);
    getValue("outCallTimer", e.m_outCallTimer);
    getValue("proxyBypassTimer", e.m_proxyBypassTimer);
    getValue("iceSupport", e.m_iceSupport);
    getValue("isRedSky", e.m_isRedSky);
    getValue("aeiSupport", e.m_aeiSupport);
    getValue("dtlsSupport", e.m_dtlsSupport);
    getValue("sipUaForkingSupport", e.m_sipUaForkingSupport);
    getValue("srtpMode", e.m_srtpMode);
    text("associatedSubscriberDn", e.m_associatedSubscriberDn);
    getValue("context", e.m_context);
    return true;
}

bool XdmScript::get(XdmEndpointProvider_t& p)
{
    getValue("endpointProviderId", p.m_id);
    text("endpointProviderName", p.m_name);
    return true;
}

bool XdmScript::get(XdmModifyEndpointProvider_t& p)
{
    get(static_cast<XdmEndpointProvider_t&>(p));
    text("endpointProviderNewName", p.m_newName);
    return true;
}

bool XdmScript::get(XdmQueryEndpointProvider_t& q)
{
    getBaseQuery(q);
    return get(q.m_object);
}

bool XdmScript::get(XdmEndpointLocation_t& l)
{
    getValue("endpointLocationId", l.m_id);
    text("endpointLocationName", l.m_name);
    text("endpointLocationCode", l.m_code);
    return true;
}

bool XdmScript::get(XdmModifyEndpointLocation_t& l)
{
    get(static_cast<XdmEndpointLocation_t&>(l));
    text("endpointLocationNewName", l.m_newName);
    text("endpointLocationNewCode", l.m_newCode);
    return true;
}

bool XdmScript::get(XdmQueryEndpointLocation_t& q)
{
    getBaseQuery(q);
    return get(q.m_object);
}

bool XdmScript::get(XdmEndpointId_t& k)
{
    getValue("id", k.m_id);
    getValue("rrqId", k.m_rrqId);
    text("name", k.m_name);
    getValue("context", k.m_context);
    return true;
}

bool XdmScript::get(XdmEndpointAliasId_t& k)
{
    getValue("id", k.m_id);
    getValue("rrqId", k.m_rrqId);
    text("name", k.m_name);
    getValue("aliasId", k.m_aliasId);
    text("aliasName", k.m_aliasName);
    getValue("aliasType", k.m_aliasType);
    getValue("context", k.m_context);
    return true;
}

bool XdmScript::get(XdmCreateEndpoint_t& c)
{
    get(c.m_endpoint);
    aliasList(c.m_endpoint.m_id, c.m_endpoint.m_name, c.m_aliasCount, c.m_aliases);
    getValue("context", c.m_context);
    return true;
}

bool XdmScript::get(XdmQueryEndpoint_t& q)
{
    getBaseQuery(q);
    getValue("endpointId", q.m_endpointId);
    getValue("endpointType", q.m_endpointType);
    // Up to 200 names; more, or no list at all, count 0.
    std::vector<std::string> names;
    if (getValue("endpoints", names) && names.size() <= XDM_MAX_QUERY_ENDPOINTS)
    {
        q.m_endpointCount = static_cast<int16_t>(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            xdmCopyText(q.m_endpoints[i], sizeof(q.m_endpoints[i]), names[i].c_str());
    }
    else
        q.m_endpointCount = 0;
    getValue("accountAuth", q.m_accountAuth);
    getValue("associatedServer", q.m_associatedServer);
    getValue("queryEndpointType", q.m_queryEndpointType);
    getValue("bgId", q.m_bgId);
    getValue("vip", q.m_vip);
    getValue("operationalState", q.m_operationalState);
    getValue("outCallTimer", q.m_outCallTimer);
    getValue("proxyBypassTimer", q.m_proxyBypassTimer);
    getValue("context", q.m_context);
    return true;
}

bool XdmScript::get(XdmRemoveEndpoint_t& r)
{
    getValue("endpointId", r.m_endpointId);
    getValue("endpointType", r.m_endpointType);
    const std::size_t n = listOf("endpoints", XDM_MAX_ALIASES, [&r](std::size_t i, const std::string& v) {
        r.m_endpoints[i].set(r.m_endpoints[i].m_nodeId, v.c_str());
    });
    if (n > 0)
        r.m_endpointCount = static_cast<int16_t>(n);
    getValue("context", r.m_context);
    return true;
}
} // namespace XDM
