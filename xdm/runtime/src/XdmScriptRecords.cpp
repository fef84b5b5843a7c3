// Record fillers of the named-parameter reader for the query base, the
// endpoint-audit message, the contact, access token and registration
// request records.
#include "XdmScript.h"

#include "XdmScriptValues.h"

#include "XdmAccessToken.h"
#include "XdmAlias.h"
#include "XdmBase.h"
#include "XdmCommand.h"
#include "XdmEndpointAudit.h"
#include "XdmEndpointContact.h"
#include "XdmGenericDestination.h"
#include "PrmSipMsg.h"
#include "XdmRegisterContact.h"
#include "XdmSipReason.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace XDM
{
bool XdmScript::getBaseQuery(XdmBaseQuery_t& q)
{
    getValue("queryType", q.m_queryType);
    text("fileName", q.m_fileName);
    getValue("sortType", q.m_sortType);
    getValue("sortDirection", q.m_sortDirection);
    getValue("startIndex", q.m_startIndex);
    getValue("blockNumber", q.m_blockNumber);
    getValue("blockSize", q.m_blockSize);
    getValue("context", q.m_context);
    return true;
}

bool XdmScript::get(sPrmSipMsgId& m)
{
    getValue("auditType", m.auditType);
    AucString result(16);
    m.msgId = getValue("auditResult", result) && result == "OK" ? PRM_SIP_AUDIT_OK : PRM_SIP_AUDIT_FAILED;
    text("endpointName", m.endpointName);
    getValue("endpointId", m.endpointId);
    text("ipAddress", m.ipAddress);
    getValue("port", m.port);
    getValue("transport", m.transport);
    return true;
}

bool XdmScript::getEndpointAuditInfo(XdmEndpointAuditInfo_t& a)
{
    getValue("context", a.m_context);
    getValue("auditType", a.m_auditType);
    getValue("endpointId", a.m_endpointId);
    text("endpointName", a.m_endpointName);
    text("ipAddress", a.m_ipAddress);
    getValue("port", a.m_port);
    getValue("transport", a.m_transport);
    return true;
}

bool XdmScript::get(XdmEndpointAuditRequest_t& r)
{
    getEndpointAuditInfo(r);
    text("uagateAliasName", r.m_uagateAliasName);
    getValue("context", r.m_context);
    getValue("synchronous", r.m_synchronous);
    return true;
}

bool XdmScript::get(XdmQueryEndpointContact_t& q)
{
    getBaseQuery(q);
    getValue("contactId", q.m_contactId);
    getValue("endpointId", q.m_endpointId);
    text("endpointName", q.m_endpointName);
    text("host", q.m_host);
    getValue("port", q.m_port);
    getValue("type", q.m_type);
    getValue("context", q.m_context);
    return true;
}

bool XdmScript::get(XdmCount_t& c)
{
    getValue("objectType", c.m_objectType);
    getValue("restrictionValue", c.m_restrictionValue);
    text("restrictionName", c.m_restrictionName);
    // The lists fill their slots by position, only when they hold 1 to 10
    // entries.
    listOf("altValue", XDM_ALT_ENTRIES, [&c](std::size_t i, const std::string& v) {
        c.m_altValue[i] = static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
    });
    listOf("altName", XDM_ALT_ENTRIES, [&c](std::size_t i, const std::string& v) {
        xdmCopyText(c.m_altName[i], sizeof(c.m_altName[i]), v.c_str());
    });
    getValue("context", c.m_context);
    return true;
}

bool XdmScript::get(XdmAlias_t& a)
{
    getValue("nodeId", a.m_nodeId);
    text("nodeName", a.m_nodeName);
    getValue("aliasId", a.m_aliasId);
    text("aliasName", a.m_aliasName);
    getValue("aliasType", a.m_aliasType);
    getValue("customerId", a.m_customerId);
    text("customerName", a.m_customerName);
    getValue("registration", a.m_registration);
    getValue("context", a.m_context);
    return true;
}

void XdmScript::aliasList(int32_t nodeId, const char* nodeName, int16_t& count, XdmAlias_t* aliases)
{
    int16_t type = -1;
    getValue("aliasType", type);
    int16_t registration = 0;
    getValue("registrationType", registration);
    // Only a list of 1 to 10 aliases is taken; a longer one changes nothing.
    const std::size_t n = listOf("aliases", XDM_MAX_ALIASES, [&](std::size_t i, const std::string& v) {
        aliases[i].set(nodeId, nodeName, 0, v.c_str(), type, 0, "", registration);
    });
    if (n > 0)
        count = static_cast<int16_t>(n);
}

bool XdmScript::get(XdmCreateAlias_t& c)
{
    getValue("nodeId", c.m_nodeId);
    text("nodeName", c.m_nodeName);
    aliasList(c.m_nodeId, c.m_nodeName, c.m_aliasCount, c.m_aliases);
    getValue("context", c.m_context);
    return true;
}

bool XdmScript::get(XdmRemoveAlias_t& r)
{
    getValue("aliasId", r.m_aliasId);
    getValue("nodeId", r.m_nodeId);
    text("nodeName", r.m_nodeName);
    aliasList(r.m_nodeId, r.m_nodeName, r.m_aliasCount, r.m_aliases);
    getValue("context", r.m_context);
    return true;
}

bool XdmScript::get(XdmQueryAlias_t& q)
{
    getBaseQuery(q);
    getValue("aliasId", q.m_aliasId);
    text("aliasName", q.m_aliasName);
    getValue("aliasType", q.m_aliasType);
    getValue("nodeId", q.m_nodeId);
    const std::size_t n = listOf("nodeNames", XDM_MAX_ALIASES, [&q](std::size_t i, const std::string& v) {
        xdmCopyText(q.m_nodeNames[i], sizeof(q.m_nodeNames[i]), v.c_str());
    });
    if (n > 0)
        q.m_nodeCount = static_cast<int16_t>(n);
    getValue("nodeAccountAuth", q.m_nodeAccountAuth);
    getValue("context", q.m_context);
    return true;
}

bool XdmScript::get(XdmSipReason_t& r)
{
    getValue("sipReasonId", r.m_reasonId);
    getValue("type", r.m_type);
    getValue("primaryCauseId", r.m_primaryCauseId);
    text("primaryCause", r.m_primaryCause);
    getValue("secondaryCauseId", r.m_secondaryCauseId);
    text("secondaryCause", r.m_secondaryCause);
    getValue("context", r.m_context);
    return true;
}

bool XdmScript::get(XdmQuerySipReason_t& q)
{
    getBaseQuery(q);
    getValue("id", q.m_reasonId);
    getValue("type", q.m_type);
    getValue("primaryCauseId", q.m_primaryCauseId);
    getValue("context", q.m_context);
    return true;
}

bool XdmScript::get(XdmGenericDestination_t& d)
{
    getValue("id", d.m_id);
    text("name", d.m_name);
    getValue("signaling", d.m_signaling);
    getValue("bearer", d.m_bearer);
    getValue("destinationAttributes", d.m_destinationAttributes);
    getValue("attributes", d.m_attributes);
    getValue("numberPlanId", d.m_numberPlanId);
    text("numberPlanName", d.m_numberPlanName);
    text("carrierAccessCode", d.m_carrierAccessCode);
    getValue("context", d.m_context);
    return true;
}

bool XdmScript::get(XdmModifyGenericDestination_t& d)
{
    get(static_cast<XdmGenericDestination_t&>(d));
    text("newName", d.m_newName);
    getValue("endOfDialedDigitsMin", d.m_eddMin);
    getValue("endOfDialedDigitsMax", d.m_eddMax);
    getValue("updateFlags", d.m_updateFlags);
    getValue("context", d.m_context);
    return true;
}

bool XdmScript::get(XdmSipRegister_t& r)
{
    getValue("register", r.m_register);
    text("process", r.m_process);
    getValue("origin", r.m_origin);
    getValue("context", r.m_context);
    return true;
}

bool XdmScript::get(XdmEndpointContact_t& c)
{
    getValue("id", c.m_id);
    getValue("endpointId", c.m_endpointId);
    text("endpointName", c.m_endpointName);
    text("host", c.m_host);
    getValue("port", c.m_port);
    getValue("primaryEndpointId", c.m_primaryEndpointId);
    text("primaryAddressOfRecord", c.m_primaryAddressOfRecord);
    getValue("primaryProfileId", c.m_primaryProfileId);
    getValue("type", c.m_type);
    getValue("priority", c.m_priority);
    getValue("connectionId", c.m_connectionId);
    getValue("timeToLive", c.m_timeToLive);
    getValue("timeToLiveRand", c.m_timeToLiveRand);
    getValue("expirationTime", c.m_expirationTime);
    getValue("transportType", c.m_transportType);
    text("contactUri", c.m_contactUri);
    getValue("mediaType", c.m_mediaType);
    getValue("attributes", c.m_attributes);
    getValue("associatedEndpointId", c.m_associatedEndpointId);
    getValue("callId", c.m_callId);
    getValue("attributesUpdateFlags", c.m_attributesUpdateFlags);
    text("contactAlias", c.m_contactAlias);
    getValue("connectionPath", c.m_connectionPath);
    getValue("synchronize", c.m_synchronize);
    text("contactUuid", c.m_contactUuid);
    getValue("sipUaForkingSupport", c.m_forkingSupport);
    getValue("srtpMode", c.m_srtpMode);
    getValue("context", c.m_context);
    return true;
}

void XdmScript::accessTokenId(XdmAccessTokenId_t& t)
{
    // The id is always assigned: 0 when the script names none.
    t.m_atkId = getLongNumber("atkId");
    if (getValue("token", m_textValue))
        t.setToken(-m_textValue);
    getValue("onsEndpointId", t.m_onsEndpointId);
    text("onsEndpointName", t.m_onsEndpointName);
    text("contactUuid", t.m_contactUuid);
}

bool XdmScript::get(XdmAccessToken_t& t)
{
    accessTokenId(t);
    getValue("ondEndpointId", t.m_ondEndpointId);
    text("ondEndpointName", t.m_ondEndpointName);
    if (const std::string* v = find("timestamp"); v != nullptr)
        t.m_timestamp = std::strtoll(v->c_str(), nullptr, 0);
    text("processAlias", t.m_processAlias);
    getValue("hashedCallId", t.m_hashedCallId);
    getValue("context", t.m_context);
    return true;
}

bool XdmScript::get(XdmRemoveAccessToken_t& t)
{
    accessTokenId(t);
    getValue("removeAll", t.m_removeAll);
    return true;
}

bool XdmScript::get(XdmQueryAccessToken_t& q)
{
    getBaseQuery(q);
    text("dnFilter", q.m_dnFilter);
    if (const std::string* v = find("expirationTime"); v != nullptr)
        q.m_expirationTime = std::strtoll(v->c_str(), nullptr, 0);
    return true;
}

namespace
{
// Element i of a list parameter, when the list has one.
struct cLists
{
    XdmScript& script;
    std::vector<std::string> elements(const char* name)
    {
        std::vector<std::string> out;
        script.getValue(name, out);
        return out;
    }
    template <class F>
    void each(const char* name, F apply)
    {
        const std::vector<std::string> list = elements(name);
        for (std::size_t i = 0; i < list.size() && i < XdmRegisterContactRequest_t::MAX_CONTACTS; ++i)
            apply(static_cast<int>(i), list[i]);
    }
};

} // namespace

bool XdmScript::get(XdmRegisterContactRequest_t& r)
{
    text("sipProcessAlias", r.m_sipProcessAlias);
    getValue("endpointId", r.m_endpointId);
    text("addressOfRecord", r.m_addressOfRecord);
    getValue("clusterNodeId", r.m_clusterNodeId);
    text("callId", r.m_callId);
    getValue("attributes", r.m_attributes);
    getValue("attributesUpdateFlags", r.m_attributesUpdateFlags);
    getValue("cSeq", r.m_cSeq);
    int32_t count = 0;
    if (getValue("count", count))
        r.m_count = count < 0 ? 0 : (count > XdmRegisterContactRequest_t::MAX_CONTACTS
                                         ? XdmRegisterContactRequest_t::MAX_CONTACTS
                                         : count);
    getValue("doNotReply", r.m_doNotReply);
    getValue("hashedCallId", r.m_hashedCallId);
    text("macAddress", r.m_macAddress);
    getValue("dataSyncRequest", r.m_dataSyncRequest);
    getValue("requestorEpId", r.m_requestorEpId);
    text("userName", r.m_userName);
    text("realm", r.m_realm);
    if (getValue("a1", m_textValue))
    {
        // The digest as text, at most 259 characters.
        std::memset(r.m_a1, 0, sizeof(r.m_a1));
        std::strncpy(reinterpret_cast<char*>(r.m_a1), -m_textValue, sizeof(r.m_a1) - 1);
        m_textValue.clear(false);
    }
    if (getValue("pidfLo", m_textValue) && m_textValue.length() > 0)
    {
        const char* doc = -m_textValue;
        r.setPidfLo(reinterpret_cast<const unsigned char*>(doc), m_textValue.length() + 1);
    }
    text("associatedEndpointAlias", r.m_associatedEndpointAlias);
    getValue("context", r.m_context);

    XdmRegisterContact_t* c = r.m_contacts;
    cLists lists{*this};
    lists.each("host", [c](int i, const std::string& v) { c[i].setHost(v.c_str()); });
    lists.each("port", [c](int i, const std::string& v) { c[i].m_port = xdmDecimal(v); });
    lists.each("priority",
               [c](int i, const std::string& v) { c[i].m_priority = static_cast<float>(std::strtod(v.c_str(), nullptr)); });
    lists.each("timeToLive", [c](int i, const std::string& v) { c[i].m_timeToLive = xdmDecimal(v); });
    lists.each("timeToLiveRand", [c](int i, const std::string& v) { c[i].m_timeToLiveRand = xdmDecimal(v); });
    lists.each("transportType", [c](int i, const std::string& v) { c[i].m_transportType = xdmDecimal16(v); });
    lists.each("contactUri", [c](int i, const std::string& v) { c[i].setContactUri(v.c_str()); });
    lists.each("mediaType", [c](int i, const std::string& v) { c[i].m_mediaType = xdmDecimal16(v); });
    lists.each("connectionId", [c](int i, const std::string& v) { c[i].m_connectionId = xdmDecimal(v); });
    lists.each("connectionPath", [c](int i, const std::string& v) { c[i].m_connectionPath = xdmDecimal(v); });
    lists.each("contactUuid", [c](int i, const std::string& v) { c[i].setContactUuid(v.c_str()); });
    lists.each("locationDomainName", [c](int i, const std::string& v) { c[i].setLocationDomainName(v.c_str()); });
    lists.each("uaType", [c](int i, const std::string& v) { c[i].m_uaType = xdmDecimal(v); });
    lists.each("sipUaForkingSupport", [c](int i, const std::string& v) { c[i].m_forkingSupport = xdmDecimal16(v); });
    lists.each("srtpMode", [c](int i, const std::string& v) { c[i].m_srtpMode = xdmDecimal16(v); });

    // Contacts without a URI get one from the address of record, their host
    // and port, in the form of their transport.
    for (int i = 0; i < r.m_count && i < XdmRegisterContactRequest_t::MAX_CONTACTS; ++i)
    {
        if (c[i].m_contactUri[0] != '\0')
            continue;
        const int16_t tp = c[i].m_transportType;
        const char* form = tp == XDM_TRANSPORT_TLS || tp == XDM_TRANSPORT_MTLS ? "sips:%s@%s:%d;transport=tls"
                           : tp == XDM_TRANSPORT_TCP                         ? "sip:%s@%s:%d;transport=tcp"
                                                                             : "sip:%s@%s:%d;transport=udp";
        char uri[sizeof(c[i].m_contactUri)];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(uri, sizeof uri, form, r.m_addressOfRecord, c[i].m_host, c[i].m_port);
#pragma GCC diagnostic pop
        c[i].setContactUri(uri);
    }
    return get(r.m_accessToken);
}
} // namespace XDM
