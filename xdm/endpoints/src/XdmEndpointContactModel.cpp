// The static-contact model: parsing, validation, create, modify, remove and
// their database steps, translation of the changed contacts, commit and
// propagation, and the handling of a partner node's change.
#include "XdmEndpointContactModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmModelRows.h"
#include "XdmNode.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"
#include "XdmTranslationServer.h"
#include "OpTime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
namespace
{
constexpr short kEcCategory = XDM_MODEL_ENDPOINT_CONTACT;
constexpr const char* kTable = "EPT_CONTACT_DEVICE_T";

constexpr XdmCatalogEnum kEcBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kEcUnknownCategory = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kEcModifyFailed = static_cast<XdmCatalogEnum>(76);
constexpr XdmCatalogEnum kEcRemoveFailed = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum kEcNotFound = static_cast<XdmCatalogEnum>(378);
constexpr XdmCatalogEnum kEcNoEndpoint = static_cast<XdmCatalogEnum>(379);
constexpr XdmCatalogEnum kEcBadTransport = static_cast<XdmCatalogEnum>(386);
constexpr XdmCatalogEnum kEcNotStatic = static_cast<XdmCatalogEnum>(395);
constexpr XdmCatalogEnum kEcKeysetKind = static_cast<XdmCatalogEnum>(396);
constexpr XdmCatalogEnum kEcEndpointMissing = static_cast<XdmCatalogEnum>(1029);
constexpr XdmCatalogEnum kEcContactExists = static_cast<XdmCatalogEnum>(1032);
constexpr XdmCatalogEnum kEcInsertFailed = static_cast<XdmCatalogEnum>(1049);
constexpr XdmCatalogEnum kEcNoTranslationServer = static_cast<XdmCatalogEnum>(1188);

constexpr int kEcCatalogParseContact = 21;
constexpr int kEcCatalogParsePropagate = 26;
constexpr int kEcCatalogPropagateTaken = 19;
constexpr int kEcCatalogCommitted = 51;
constexpr int kEcCatalogRowRead = 1024;
constexpr int kEcCatalogReadBackFailed = 1028;
constexpr int kEcCatalogCreated = 1044;
constexpr int kEcCatalogModified = 1047;
constexpr int kEcCatalogRemoved = 1048;
constexpr int kEcCatalogCreateDone = 1038;
constexpr int kEcCatalogModifyDone = 1039;
constexpr int kEcCatalogRemoveDone = 1040;
constexpr int kEcCatalogModifyRefused = 1053;
constexpr int kEcCatalogRemoveRefused = 1054;
constexpr int kEcCatalogBroadcastFailed = 1104;
constexpr int kEcCatalogBroadcast = 1126;
constexpr int kEcCatalogPropagateCreate = 1112;
constexpr int kEcCatalogPropagateModify = 1113;
constexpr int kEcCatalogPropagateRemove = 1114;

const char* kEceyword() { return xdmCategoryName(kEcCategory); }

AucString ecAucText(const char* value)
{
    AucString out(static_cast<int32_t>(std::strlen(value) + 1));
    out = value;
    return out;
}

std::string ecText(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }


const char* kEceysetText(int16_t type)
{
    switch (type)
    {
    case 0: return "NON_KEYSET";
    case 1: return "KEYSET_PRIMARY";
    case 2: return "KEYSET_PHANTOM";
    case 3: return "KEYSET_SECONDARY";
    default: return "UNASSIGNED";
    }
}

std::unique_ptr<XdmEndpointContact_t> ecCopyOf(const XdmEndpointContact_t& contact)
{
    auto copy = std::make_unique<XdmEndpointContact_t>();
    copy->set(contact);
    copy->m_cSeq = contact.m_cSeq;
    return copy;
}

// The device of a contact: host, port and the device alias for a keyset
// primary line; empty for every other kind.
XLA::XlaDevice ecDeviceOf(const XdmEndpointContact_t& contact)
{
    XLA::XlaDevice device;
    if (contact.m_type == XdmContactBase::TYPE_KEYSET_PRIMARY)
    {
        XdmContactBase::copyField(device.m_host, sizeof device.m_host, contact.m_host, sizeof contact.m_host);
        device.m_port = static_cast<uint16_t>(contact.m_port);
    }
    return device;
}
} // namespace

XdmEndpointContact::XdmEndpointContact()
{
    setModelType(kEcCategory);
    m_fileName = "JjjdfwybLshm";
    XdmEndpointContact::clear(false);
}

void XdmEndpointContact::clear(bool derived)
{
    const int32_t context = m_contact.getContext();
    m_contact.clear();
    m_contact.XdmBase_t::set(context);
    m_queryList.clear();
    m_createList.clear();
    m_modifyList.clear();
    m_removeList.clear();
    m_countKind = 0;
    m_detail = true;
    XdmContactBase::clear(derived);
}

XdmCatalogEnum XdmEndpointContact::identify() { return XdmContactBase::identify(m_identifier, m_contact); }

XdmCatalogEnum XdmEndpointContact::parseCreate(const void* payload, int32_t length)
{
    if (!xdmDecodeExact(m_contact, payload, length, kEcCatalogParseContact, "XdmEndpointContact::parseCreate"))
        return kEcBadPayload;
    m_contact.xlaConvert();
    m_context = m_contact.getContext();
    identify();
    XdmContactBase::traceThis("XdmEndpointContact::parseCreate", __LINE__, m_contact);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateEndpointContact_t record;
    if (!xdmDecodeExact(record, payload, length, kEcCatalogParsePropagate, "XdmEndpointContact::parsePropagate"))
        return kEcBadPayload;
    setSubCommand(static_cast<XdmCommandCategoryEnum>(record.m_commandCategory));
    m_context = record.getContext();
    const XdmRemoveDeviceHost_t device = record.device();
    m_contact.m_id = record.m_contactId;
    m_contact.m_endpointId = record.m_endpointId;
    m_contact.setHost(ecText(device.m_host, sizeof device.m_host).c_str());
    m_contact.m_port = device.m_port;
    identify();
    XDM_TRACE_CATALOG("XdmEndpointContact::parsePropagate", XDM_LEVEL_FLOW, kEcCatalogPropagateTaken,
                      static_cast<int>(record.m_commandCategory), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    const std::string name = ecText(m_contact.m_endpointName, sizeof m_contact.m_endpointName);
    const std::string host = ecText(m_contact.m_host, sizeof m_contact.m_host);
    const bool endpointGiven =
        m_contact.m_endpointId >= 1 || validateName(ecAucText(name.c_str()), XDM_NO_DEFAULT);
    if (!endpointGiven || !XdmNode::validateAddress(host.c_str(), m_contact.m_port, true, XDM_NO_DEFAULT))
    {
        xdmCatalogReply(m_reply, static_cast<int>(kEcNoEndpoint), -m_identifier);
        return traceReply("XdmEndpointContact::validateCreate", kEcNoEndpoint, false);
    }
    if (m_contact.m_transportType != -1 && !validateTransportType(m_contact.m_transportType))
    {
        xdmCatalogReply(m_reply, static_cast<int>(kEcBadTransport), static_cast<int>(m_contact.m_transportType),
                        -m_identifier);
        return traceReply("XdmEndpointContact::validateCreate", kEcBadTransport, false);
    }
    xdmCatalogReply(m_reply, 0);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    const std::string name = ecText(m_contact.m_endpointName, sizeof m_contact.m_endpointName);
    const std::string host = ecText(m_contact.m_host, sizeof m_contact.m_host);
    const bool endpointGiven =
        m_contact.m_endpointId >= 1 || validateName(ecAucText(name.c_str()), XDM_NO_DEFAULT);
    const bool byEndpoint =
        endpointGiven && XdmNode::validateAddress(host.c_str(), m_contact.m_port, true, XDM_ALLOW_DEFAULT);
    if (!byEndpoint && !validateId(m_contact.m_id, XDM_NO_DEFAULT))
    {
        xdmCatalogReply(m_reply, static_cast<int>(kEcNoEndpoint), -m_identifier);
        return traceReply("XdmEndpointContact::validateModify", kEcNoEndpoint, false);
    }
    xdmCatalogReply(m_reply, 0);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::readEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                                const char* name, XdmEndpoint_t& endpoint)
{
    endpoint.clear();
    endpoint.m_id = id;
    endpoint.setName(name != nullptr ? name : "");
    const XdmCatalogEnum found = retrieveEndpoint(platform, database, endpoint, true);
    // An endpoint of the database that the translation data lacks is still
    // the contact's endpoint.
    if (found == XDM_CAT_SUCCESS || found == static_cast<XdmCatalogEnum>(195))
        return XDM_CAT_SUCCESS;
    xdmCatalogReply(m_reply, static_cast<int>(kEcEndpointMissing), "endpoint", name != nullptr ? name : "",
                    static_cast<int>(id));
    return kEcEndpointMissing;
}

XdmCatalogEnum XdmEndpointContact::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpointContact::create";
    if (translation != nullptr)
        setTranslationServer(translation);
    XdmEndpoint_t endpoint;
    const std::string name = ecText(m_contact.m_endpointName, sizeof m_contact.m_endpointName);
    if (readEndpoint(platform, database, 0, name.c_str(), endpoint) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kEcEndpointMissing), "endpoint", name.c_str(),
                        static_cast<int>(m_contact.m_endpointId));
        return traceReply(fn, kEcEndpointMissing, false);
    }
    m_contact.m_type = endpoint.m_keysetUse;
    m_contact.m_timeToLive = endpoint.m_timeToLive;
    m_contact.m_expirationTime = endpoint.m_timeToLive;
    m_contact.m_endpointId = endpoint.m_id;
    m_contact.setEndpointName(endpoint.m_name);
    XdmCatalogEnum result = databaseCreate(platform, database, endpoint, m_contact);
    if (result == XDM_CAT_SUCCESS)
        result = translate(platform, translation, nullptr);
    if (result == XDM_CAT_SUCCESS)
        result = commitAndPropagate(platform, database, result);
    if (result == XDM_CAT_SUCCESS)
    {
        identify();
        xdmCatalogReply(m_reply, kEcCatalogCreateDone, kEceyword(), -m_identifier);
    }
    return traceReply(fn, result, false);
}

void XdmEndpointContact::setContactUri(XdmEndpointContact_t& contact, const XdmEndpoint_t& endpoint)
{
    const bool secure = contact.m_transportType == XDM_TRANSPORT_TLS || contact.m_transportType == XDM_TRANSPORT_MTLS;
    std::string uri = std::string(secure ? "sips:" : "sip:") + ecText(endpoint.m_name, sizeof endpoint.m_name) + "@" +
                      ecText(contact.m_host, sizeof contact.m_host);
    if (contact.m_port > 0)
        uri += ":" + std::to_string(contact.m_port);
    switch (contact.m_transportType)
    {
    case XDM_TRANSPORT_UDP: uri += ";transport=udp"; break;
    case XDM_TRANSPORT_TCP: uri += ";transport=tcp"; break;
    case XDM_TRANSPORT_TLS:
    case XDM_TRANSPORT_MTLS: uri += ";transport=tls"; break;
    default: break;
    }
    contact.setContactUri(uri.substr(0, 259).c_str());
}

XdmCatalogEnum XdmEndpointContact::databaseCreate(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  XdmEndpoint_t& endpoint, XdmEndpointContact_t& contact)
{
    const char* fn = "XdmEndpointContact::databaseCreate";
    identify(m_identifier, contact);
    const int16_t rrqType = endpoint.xlaRrqType();
    if (rrqType != 1 && rrqType != 2)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kEcNotStatic));
        return traceReply(fn, kEcNotStatic, false);
    }
    const std::string name = ecText(contact.m_endpointName, sizeof contact.m_endpointName);
    const std::string host = ecText(contact.m_host, sizeof contact.m_host);
    const std::string alias = ecText(contact.m_contactAlias, sizeof contact.m_contactAlias);
    XdmContactSelection selection;
    XdmEndpointContact_t stored;
    if (getCondition(platform, database, contact.m_id, contact.m_endpointId, name.c_str(), host.c_str(),
                     contact.m_port, alias.c_str(), selection) == XDM_CAT_SUCCESS &&
        retrieve(platform, database, stored, selection, nullptr) == XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kEcContactExists), -m_identifier);
        return traceReply(fn, kEcContactExists, false);
    }
    int32_t stored_count = 0;
    int32_t endpointId = contact.m_endpointId;
    database.retrieveCountEx(platform, stored_count, ecAucText(kTable), endpointId, ecAucText("EP_ID = %s"), true);
    const int deviceCount = countDeviceContact(platform, host.c_str(), contact.m_port);
    const XdmCatalogEnum limited = checkLimits(endpoint, stored_count, deviceCount);
    if (limited != XDM_CAT_SUCCESS)
        return traceReply(fn, limited, false);
    const bool kindFits = checkType(platform, database, host.c_str(), contact.m_port, contact.m_type, deviceCount);
    if (kindFits && deviceCount >= 1 && contact.m_type == TYPE_KEYSET_PRIMARY)
        contact.m_type = TYPE_KEYSET_SECONDARY;
    if (contact.m_contactUri[0] == '\0')
        setContactUri(contact, endpoint);
    if (!kindFits)
    {
        // A device keeps contacts of one keyset kind: the refusal names the
        // kind, the host and the port.
        xdmCatalogReply(m_reply, static_cast<int>(kEcKeysetKind), kEceysetText(contact.m_type), host.c_str(),
                        contact.m_port);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kEcCatalogModified, kTable, -m_identifier);
        return traceReply(fn, kEcKeysetKind, false);
    }
    contact.m_endpointId = endpoint.m_id;
    contact.setRegistrationState(endpoint.xlaRrqState() == 2 ? 1 : 0);
    if (contact.m_id <= 0 && getTranslationServer() != nullptr)
        contact.m_id = getTranslationServer()->getNextEndpointContactId();
    if (databaseAdd(platform, database, contact) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kEcInsertFailed), kTable, -m_identifier);
        return traceReply(fn, kEcInsertFailed, false);
    }
    platform.statistics().addCreated(kEcCategory, 1);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEcCatalogCreated, kTable, -m_identifier);
    XdmContactSelection readBack;
    readBack.add("EP_ID", "=", contact.m_endpointId);
    readBack.add("DEVICE_ADDR", "=", host);
    readBack.add("DEVICE_PORT", "=", contact.m_port);
    if (contact.m_id > 0)
        readBack.add("EPT_CONTACT_DEVICE_ID", "=", contact.m_id);
    const int32_t contextOf = contact.getContext();
    if (retrieve(platform, database, contact, readBack, nullptr) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEcCatalogReadBackFailed, kTable, contact.m_id);
        return traceReply(fn, kEcNotFound, false);
    }
    contact.XdmBase_t::set(contextOf);
    if (&contact != &m_contact)
        m_contact.set(contact);
    m_createList.add(ecCopyOf(contact));
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEcCatalogRowRead, kTable, contact.m_id);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::populate(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmEndpointContact_t& merged)
{
    char name[sizeof m_contact.m_endpointName + 1] = {};
    char host[sizeof m_contact.m_host + 1] = {};
    char alias[sizeof m_contact.m_contactAlias + 1] = {};
    std::memcpy(name, m_contact.m_endpointName, sizeof m_contact.m_endpointName);
    std::memcpy(host, m_contact.m_host, sizeof m_contact.m_host);
    std::memcpy(alias, m_contact.m_contactAlias, sizeof m_contact.m_contactAlias);
    int contactId = m_contact.m_id;
    int endpointId = m_contact.m_endpointId;
    int port = m_contact.m_port;
    XdmEndpointContact_t stored;
    XdmContactSelection selection;
    const XdmCatalogEnum found = XdmContactBase::populate(platform, database, contactId, endpointId, name, host, port,
                                                          alias, stored, selection);
    if (found != XDM_CAT_SUCCESS)
        return found;
    XdmEndpointContact_t& c = m_contact;
    if (c.m_id <= 0)
        c.m_id = stored.m_id;
    if (c.m_endpointId <= 0)
        c.m_endpointId = stored.m_endpointId;
    if (c.m_endpointName[0] == '\0')
        c.setEndpointName(ecText(stored.m_endpointName, sizeof stored.m_endpointName).c_str());
    if (c.m_host[0] == '\0')
        c.setHost(ecText(stored.m_host, sizeof stored.m_host).c_str());
    if (c.m_port < 0)
        c.m_port = stored.m_port;
    if (c.m_priority < 0.0F)
        c.m_priority = stored.m_priority;
    if (c.m_connectionId == -1)
        c.m_connectionId = stored.m_connectionId;
    if (c.m_timeToLive <= 0)
        c.m_timeToLive = stored.m_timeToLive;
    if (c.m_expirationTime <= 0)
        c.m_expirationTime = stored.m_expirationTime;
    if (c.m_transportType <= 0)
        c.m_transportType = stored.m_transportType;
    if (c.m_contactUri[0] == '\0')
        c.setContactUri(ecText(stored.m_contactUri, sizeof stored.m_contactUri).c_str());
    if (c.m_mediaType < 0)
        c.m_mediaType = stored.m_mediaType;
    if (c.m_connectionPath < 0)
        c.m_connectionPath = stored.m_connectionPath;
    c.m_type = stored.m_type;
    c.m_primaryEndpointId = stored.m_primaryEndpointId;
    c.setPrimaryAddressOfRecord(ecText(stored.m_primaryAddressOfRecord, sizeof stored.m_primaryAddressOfRecord).c_str());
    c.m_primaryProfileId = stored.m_primaryProfileId;
    c.m_callId = stored.m_callId;
    c.m_associatedEndpointId = stored.m_associatedEndpointId;
    if (c.m_attributesUpdateFlags == 0)
        c.m_attributes = stored.m_attributes;
    else
        c.m_attributes = (c.m_attributes & c.m_attributesUpdateFlags) | (stored.m_attributes & ~c.m_attributesUpdateFlags);
    merged.set(c);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    XdmEndpointContact_t merged;
    const XdmCatalogEnum result = populate(platform, database, merged);
    condition = "";
    return result;
}

XdmCatalogEnum XdmEndpointContact::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpointContact::modify";
    if (translation != nullptr)
        setTranslationServer(translation);
    XdmEndpointContact_t merged;
    const XdmCatalogEnum found = populate(platform, database, merged);
    identify(m_identifier, merged.m_id, merged.m_endpointId, ecText(merged.m_endpointName, 16).c_str(),
             ecText(merged.m_host, 132).c_str(), merged.m_port, ecText(merged.m_contactAlias, 132).c_str());
    if (found != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kEcNotFound), -m_identifier);
        return traceReply(fn, kEcNotFound, false);
    }
    m_contact.set(merged);
    XdmCatalogEnum result = validateCreate(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
        return result;
    result = databaseModify(platform, database, merged);
    if (result == XDM_CAT_SUCCESS)
        result = translate(platform, translation, nullptr);
    if (result != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kEcCatalogModifyRefused, kEceyword(), -m_identifier);
        return traceReply(fn, kEcModifyFailed, false);
    }
    platform.statistics().addModified(kEcCategory, 1);
    xdmCatalogReply(m_reply, kEcCatalogModifyDone, kEceyword(), -m_identifier);
    result = commitAndPropagate(platform, database, result);
    return traceReply(fn, result, false);
}

XdmCatalogEnum XdmEndpointContact::databaseModify(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  XdmEndpointContact_t& c)
{
    const char* fn = "XdmEndpointContact::databaseModify";
    const std::string statement =
        std::string("update ") + kTable +
        " set CONNECTION_ID = ?, TRANSPORT = ?, ATTRIBUTES = ?, CONTACT_URI = ?, TIME_TO_LIVE_SECONDS = ?, "
        "EXPIRATION_TIME_SECONDS = ?, ASSOC_EP_ID = ?, CONNECTION_PATH = ?, LOCATION_DOMAIN_NAME = ?, "
        "SIP_UA_FORKING_SUPPORT = ?, SRTP_MODE = ? where EPT_CONTACT_DEVICE_ID = ?";
    const DBBindList values = {c.m_connectionId,
                               int{c.m_transportType},
                               c.m_attributes,
                               ecText(c.m_contactUri, sizeof c.m_contactUri),
                               c.m_timeToLive,
                               c.m_expirationTime,
                               c.m_associatedEndpointId,
                               c.m_connectionPath,
                               ecText(c.m_locationDomainName, sizeof c.m_locationDomainName),
                               int{c.m_forkingSupport},
                               int{c.m_srtpMode},
                               c.m_id};
    const int32_t changed = database.executeBound(platform, statement.c_str(), nullptr, values, true);
    const XdmCatalogEnum result = changed > 0 ? XDM_CAT_SUCCESS : XDM_CAT_UPDATE_FAILED;
    if (result == XDM_CAT_SUCCESS)
    {
        m_modifyList.add(ecCopyOf(c));
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEcCatalogModified, kEceyword(), -m_identifier);
    }
    return traceReply(fn, result, false);
}

XdmCatalogEnum XdmEndpointContact::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpointContact::remove";
    if (translation != nullptr)
        setTranslationServer(translation);
    const std::string name = ecText(m_contact.m_endpointName, sizeof m_contact.m_endpointName);
    const std::string host = ecText(m_contact.m_host, sizeof m_contact.m_host);
    const std::string alias = ecText(m_contact.m_contactAlias, sizeof m_contact.m_contactAlias);
    XdmContactSelection selection;
    XdmCatalogEnum result = getCondition(platform, database, m_contact.m_id, m_contact.m_endpointId, name.c_str(),
                                         host.c_str(), m_contact.m_port, alias.c_str(), selection);
    XdmEndpointContact_t stored;
    if (result == XDM_CAT_SUCCESS)
        result = retrieve(platform, database, stored, selection, nullptr);
    if (result != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kEcNotFound), -m_identifier);
        return traceReply(fn, result, false);
    }
    m_contact.m_id = stored.m_id;
    m_contact.m_endpointId = stored.m_endpointId;
    // The contact's endpoint by its id and the endpoint name the command
    // gives: a command that names another endpoint removes nothing.
    XdmEndpoint_t endpoint;
    if (readEndpoint(platform, database, stored.m_endpointId, name.c_str(), endpoint) != XDM_CAT_SUCCESS)
        return traceReply(fn, kEcEndpointMissing, false);
    result = databaseRemove(platform, database, endpoint, stored);
    if (result != XDM_CAT_SUCCESS)
        return result;
    identify();
    if (translate(platform, translation, nullptr) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kEcCatalogRemoveRefused, kEceyword(), -m_identifier);
        return traceReply(fn, kEcRemoveFailed, false);
    }
    // The commit's failure is the command's: a remove that was not kept is
    // never answered as done.
    result = commitAndPropagate(platform, database, result);
    if (result != XDM_CAT_SUCCESS)
        return traceReply(fn, result, false);
    platform.statistics().addRemoved(kEcCategory, 1);
    xdmCatalogReply(m_reply, kEcCatalogRemoveDone, kEceyword(), -m_identifier);
    return traceReply(fn, result, false);
}

XdmCatalogEnum XdmEndpointContact::databaseRemove(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  XdmEndpoint_t& endpoint, XdmEndpointContact_t& contact)
{
    const char* fn = "XdmEndpointContact::databaseRemove";
    XdmContactSelection selection;
    int expected = 1;
    if (contact.m_id > 0)
        selection.add("EPT_CONTACT_DEVICE_ID", "=", contact.m_id);
    else
    {
        selection.add("EP_ID", "=", endpoint.m_id);
        if (contact.m_host[0] == '\0')
            expected = countEndpointContact(platform, endpoint.m_id, false);
    }
    XdmContactList rows;
    if (expected < 1 || retrieveList(platform, database, selection, rows, expected, nullptr, true) < 1)
    {
        identify(m_identifier, contact);
        xdmCatalogReply(m_reply, static_cast<int>(kEcNotFound), -m_identifier);
        return traceReply(fn, kEcNotFound, false);
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    const std::string host = ecText(contact.m_host, sizeof contact.m_host);
    const std::string alias = ecText(contact.m_contactAlias, sizeof contact.m_contactAlias);
    if (contact.m_id > 0)
        result = deleteRows(platform, database, selection);
    else if (rows.size() != 1)
    {
        XdmContactSelection all;
        all.add("EP_ID", "=", endpoint.m_id);
        result = deleteRows(platform, database, all);
    }
    else
        result = databaseDelete(platform, database, contact.m_endpointId, host.c_str(), contact.m_port, alias.c_str());
    if (result != XDM_CAT_SUCCESS)
        return result;
    for (int32_t i = 0; i < rows.size(); ++i)
    {
        const XdmEndpointContact_t& row = rows.at(i);
        AucString label(512);
        identify(label, row.m_id, row.m_endpointId, ecText(row.m_endpointName, 16).c_str(), ecText(row.m_host, 132).c_str(),
                 row.m_port, ecText(row.m_contactAlias, 132).c_str());
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEcCatalogRemoved, kEceyword(), -label);
        XdmTranslationServer* translation = getTranslationServer();
        if (translation == nullptr)
        {
            result = kEcNoTranslationServer;
            continue;
        }
        int deviceCount = 0;
        const std::string rowHost = ecText(row.m_host, sizeof row.m_host);
        if (translation->getDeviceContactCount(rowHost.c_str(), row.m_port, deviceCount) == XDM_CAT_SUCCESS &&
            row.m_type == TYPE_KEYSET_PRIMARY)
        {
            // A keyset primary line takes the other lines of its device along.
            XdmContactSelection device;
            device.add("DEVICE_ADDR", "=", rowHost);
            device.add("DEVICE_PORT", "=", row.m_port);
            const int listed = retrieveList(platform, database, device, m_removeList, 0, nullptr, true);
            if (listed > 0 &&
                databaseDelete(platform, database, 0, rowHost.c_str(), row.m_port,
                               ecText(row.m_contactAlias, sizeof row.m_contactAlias).c_str()) != XDM_CAT_SUCCESS)
                XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                                 "%s:%d> Contacts to be removed not found in database. EpId= %d, IPAdd= %s, Port= %d, "
                                 "Alias= %s",
                                 fn, __LINE__, row.m_endpointId, rowHost.c_str(), row.m_port,
                                 ecText(row.m_contactAlias, sizeof row.m_contactAlias).c_str());
        }
    }
    if (result != kEcNoTranslationServer)
        for (int32_t i = 0; i < rows.size(); ++i)
            m_removeList.add(ecCopyOf(rows.at(i)));
    return traceReply(fn, result, false);
}

XdmCatalogEnum XdmEndpointContact::translateRecord(XdmPlatform& platform, XdmTranslationServer& translation,
                                                   XdmEndpointContact_t& contact)
{
    XLA::TblContact row;
    XdmContactBase::setXlaContactData(row, contact);
    XLA::XlaDevice device = ecDeviceOf(contact);
    if (contact.m_timeToLive >= 1)
        contact.m_expirationTime = static_cast<int32_t>(wibTime()) + contact.m_timeToLive;
    row.m_expiration = contact.m_expirationTime;
    return translation.createEndpointContact(platform, contact.m_endpointId, row, device, contact.m_type,
                                             contact.m_timeToLive);
}

XdmCatalogEnum XdmEndpointContact::translate(XdmPlatform& platform, XdmTranslationServer* translation,
                                             XdmBase_t* record)
{
    const char* fn = "XdmEndpointContact::translate";
    if (translation == nullptr)
        translation = getTranslationServer();
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    if (record != nullptr)
    {
        if (getCommandType() != XDM_COMMAND_CREATE)
            return XDM_CAT_SUCCESS;
        auto* contact = dynamic_cast<XdmEndpointContact_t*>(record);
        if (contact == nullptr)
            return XDM_CAT_SUCCESS;
        return translateRecord(platform, *translation, *contact);
    }
    for (XdmEndpointContact_t* c = m_removeList.first(); c != nullptr; c = m_removeList.next())
    {
        XLA::TblContact row;
        XdmContactBase::setXlaContactData(row, *c);
        if (translation->removeEndpointContact(platform, c->m_endpointId, row, ecDeviceOf(*c), c->m_type) !=
            XDM_CAT_SUCCESS)
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                             "%s:%d> Contact to be removed not found in xla shared memory. EpId= %d, IPAdd= %s, Port= %d",
                             fn, __LINE__, c->m_endpointId, ecText(c->m_host, sizeof c->m_host).c_str(), c->m_port);
    }
    for (XdmEndpointContact_t* c = m_createList.first(); c != nullptr; c = m_createList.next())
    {
        XLA::TblContact row;
        XdmContactBase::setXlaContactData(row, *c);
        const XdmCatalogEnum added =
            translation->createEndpointContact(platform, c->m_endpointId, row, ecDeviceOf(*c), c->m_type, -1);
        if (added != XDM_CAT_SUCCESS)
            return added;
    }
    for (XdmEndpointContact_t* c = m_modifyList.first(); c != nullptr; c = m_modifyList.next())
    {
        XLA::TblContact row;
        XdmContactBase::setXlaContactData(row, *c);
        const XdmCatalogEnum changed = translation->modifyEndpointContact(
            platform, c->m_endpointId, row, true, c->m_timeToLive, c->m_previousAssociatedEndpointId);
        if (changed != XDM_CAT_SUCCESS)
            return changed;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::commitAndPropagate(XdmPlatform& platform, XdmDatabaseServer& database,
                                                      XdmCatalogEnum& result)
{
    const char* fn = "XdmEndpointContact::commitAndPropagate";
    if (result != XDM_CAT_SUCCESS)
        return result;
    const XdmCatalogEnum committed = database.commit(platform, result);
    if (committed != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_COMMIT_FAILED);
        result = committed;
        return committed;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEcCatalogCommitted);
    if (platform.getNodeBreadth() < 2)
        return result;
    auto send = [&](XdmContactList& list, XdmCommandCategoryEnum category) {
        for (XdmEndpointContact_t* c = list.first(); c != nullptr; c = list.next())
        {
            XdmRemoveDeviceHost_t device;
            copyField(device.m_host, sizeof device.m_host, c->m_host, sizeof c->m_host);
            device.m_port = c->m_port;
            copyField(device.m_text, sizeof device.m_text, c->m_primaryAddressOfRecord,
                      sizeof c->m_primaryAddressOfRecord);
            device.m_contactId = c->m_id;
            device.m_value = c->m_type;
            XdmPropagateEndpointContact_t record;
            record.set(category, m_context, c->m_id, c->m_endpointId, device);
            XdmContactBase::traceThis(fn, __LINE__, *c);
            unsigned char image[XdmPropagateEndpointContact_t::IMAGE_SIZE];
            const int length = record.image(image, sizeof image);
            if (platform.broadcastMessage(XDM_MSG_PROPAGATE_ENDPOINT_CONTACT, image, length, false))
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEcCatalogBroadcast, kEceyword());
            else
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kEcCatalogBroadcastFailed, XDM_MSG_PROPAGATE_ENDPOINT_CONTACT,
                                  "the other nodes");
        }
    };
    send(m_createList, XDM_COMMAND_CREATE);
    send(m_modifyList, XDM_COMMAND_MODIFY);
    send(m_removeList, XDM_COMMAND_REMOVE);
    return result;
}

XdmCatalogEnum XdmEndpointContact::validatePropagate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    const char* fn = "XdmEndpointContact::validatePropagate";
    const XdmCommandCategoryEnum category = getSubCommand();
    bool listed = false;
    if (category == XDM_COMMAND_REMOVE)
    {
        m_removeList.add(ecCopyOf(m_contact));
        listed = true;
    }
    else
    {
        char name[17] = {};
        char host[133] = {};
        char alias[133] = {};
        std::memcpy(name, m_contact.m_endpointName, 16);
        std::memcpy(host, m_contact.m_host, 132);
        std::memcpy(alias, m_contact.m_contactAlias, 132);
        int contactId = m_contact.m_id;
        int endpointId = m_contact.m_endpointId;
        int port = m_contact.m_port;
        XdmEndpointContact_t stored;
        XdmContactSelection selection;
        if (XdmContactBase::populate(platform, database, contactId, endpointId, name, host, port, alias, stored,
                                     selection) != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, static_cast<int>(kEcNotFound), -m_identifier);
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        }
        else if (category == XDM_COMMAND_CREATE)
        {
            m_createList.add(ecCopyOf(stored));
            listed = true;
        }
        else if (category == XDM_COMMAND_MODIFY)
        {
            m_modifyList.add(ecCopyOf(stored));
            listed = true;
        }
    }
    if (!listed)
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> No contact added to the update lists", fn, __LINE__);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::propagate(XdmPlatform& platform, XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpointContact::propagate";
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const XdmCommandCategoryEnum category = getSubCommand();
    switch (category)
    {
    case XDM_COMMAND_CREATE: XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEcCatalogPropagateCreate, kEceyword()); break;
    case XDM_COMMAND_MODIFY: XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEcCatalogPropagateModify, kEceyword()); break;
    case XDM_COMMAND_REMOVE: XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEcCatalogPropagateRemove, kEceyword()); break;
    default: return kEcUnknownCategory;
    }
    setCommandType(category);
    return translate(platform, translation, nullptr);
}

XdmCatalogEnum XdmEndpointContact::removeInconsistency(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       XdmBase_t* record)
{
    const char* fn = "XdmEndpointContact::removeInconsistency";
    if (record != nullptr)
    {
        auto* contact = dynamic_cast<XdmEndpointContact_t*>(record);
        if (contact != nullptr)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Inconsistent contact: endpoint %d, contact %d", fn, __LINE__,
                             contact->m_endpointId, contact->m_id);
            m_removeList.add(ecCopyOf(*contact));
        }
        return XDM_CAT_SUCCESS;
    }
    XdmCatalogEnum last = XDM_CAT_SUCCESS;
    int removed = 0;
    const int total = m_removeList.size();
    for (XdmEndpointContact_t* c = m_removeList.first(); c != nullptr; c = m_removeList.next())
    {
        const XdmCatalogEnum deleted =
            databaseDelete(platform, database, c->m_id, ecAucText("EPT_CONTACT_DEVICE_ID = %s"));
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Contact %d removed: %d", fn, __LINE__, c->m_id,
                         static_cast<int>(deleted));
        if (deleted == XDM_CAT_SUCCESS)
            ++removed;
        else
            last = deleted;
    }
    m_removeList.clear();
    if (removed != total)
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Not all inconsistencies could be removed. %d out of %d has been removed",
                         fn, __LINE__, removed, total);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> %d inconsistencies removed", fn, __LINE__, removed);
    return last;
}

void XdmEndpointContact::guiConvert(XdmBase_t* record)
{
    auto* contact = dynamic_cast<XdmEndpointContact_t*>(record);
    if (contact != nullptr)
        contact->guiConvert();
}

int XdmEndpointContact::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* contact = dynamic_cast<XdmEndpointContact_t*>(record);
    if (contact == nullptr)
        return 0;
    return contact->write(file) ? 1 : 0;
}
} // namespace XDM
