// The endpoint model's create: the endpoint row, its alias rows and static
// contacts, its translation row, the partner nodes and the "OMM" notice.
#include "XdmEndpointModel.h"

#include "OpLog.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointContact.h"
#include "XdmEndpointReply.h"
#include "XdmFieldText.h"
#include "XdmPlatform.h"
#include "XdmPropagateEndpoint.h"
#include "XdmTranslationServer.h"
#include "XlaTranslate.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// This number and the six after it only reach XDM_TRACE_CATALOG. Texts that go into the reply pass
// their own numbers to xdmEndpointRefuse or xdmCatalogReply.
constexpr int kCreateCatalogCreated = 1044;
constexpr int kCreateCatalogAliasesShort = 1046;
constexpr int kCreateCatalogAliasesWritten = 1045;
constexpr int kCreateCatalogProfileFound = 244;
constexpr int kCreateCatalogAssociatedFound = 256;
constexpr int kCreateCatalogAddressFree = 1075;
constexpr int kCreateCatalogBroadcast = 1126;
constexpr const char* createKOmmAlias = "OMM";
constexpr const char* createKE911LocalAlias = "e911dmlocal";
constexpr int32_t createKMsgE911Modify = 0x1001A60;

const char* createEndpointKeyword() { return xdmCategoryName(XDM_MODEL_ENDPOINT); }
const char* createAliasKeyword() { return xdmCategoryName(XDM_MODEL_ENDPOINT_ALIAS); }

// Gives the wording for refusal 252. Zero and any value outside 1 to 4 read as UNASSIGNED, so the
// trace argument is never null.
const char* createAccountAuthText(int32_t accountAuth)
{
    switch (accountAuth)
    {
    case 1: return "SUBSCRIBER_BASED";
    case 2: return "ENDPOINT_BASED";
    case 3: return "PREAUTH_NO_SERVICES";
    case 4: return "PARENT_BASED";
    default: return "UNASSIGNED";
    }
}

// The values are single bits, but the switch compares the whole number: 4 gives TLS, while a
// combination such as 3 falls to UNASSIGNED.
const char* createTransportText(int32_t transport)
{
    switch (transport)
    {
    case 1: return "UDP";
    case 2: return "TCP";
    case 4: return "TLS";
    case 8: return "MTLS";
    default: return "UNASSIGNED";
    }
}
} // namespace

// Writes the ENDPOINT_T row from the members as they stand, then reads back the id the database
// gave it. Everything create resolves or masks must therefore be settled before this call. On
// failure m_id is left as it was.
XdmCatalogEnum XdmEndpoint::insertEndpointRow(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // The ATTRIBUTES column takes the composite of both members, so create must have cleared
    // m_serverFailover for non-static endpoints before this point.
    const int32_t attributes = getAttributesComposite(m_attributes, m_serverFailover);
    struct sColumn
    {
        const char* m_name;
        const char* m_kind;
        DBBindValue m_value;
    };
    // One entry holds a column's name, its format kind and its value, so a new column needs only
    // one new entry. Not all names match their fields: RAS_IP stores m_branchType, RAS_PORT stores
    // m_branchMaxUsers and REG_TYPE stores m_state. The kind must fit the bound value, "%s" for
    // text and "%d" for integers.
    const sColumn columns[] = {
        {"EP_NAME", "%s", DBBindValue(std::string(getName()))},
        {"IP", "%s", DBBindValue(std::string(getAddress()))},
        {"RAS_IP", "%s", DBBindValue(std::string(-m_branchType))},
        {"PORT", "%d", DBBindValue(m_port)},
        {"RAS_PORT", "%d", DBBindValue(m_branchMaxUsers)},
        {"EP_TYPE", "%d", DBBindValue(m_type)},
        {"REG_TYPE", "%d", DBBindValue(static_cast<int>(static_cast<int16_t>(m_state)))},
        {"REG_PROCESS", "%s", DBBindValue(std::string())},
        {"TIME_TO_LIVE", "%d", DBBindValue(m_timeToLive)},
        {"RRQ_ID", "%d", DBBindValue(m_rrqId)},
        {"ACCOUNT_AUTH", "%d", DBBindValue(m_accountAuth)},
        {"PROFILE_ID", "%d", DBBindValue(m_profileId)},
        {"SESSIONS", "%d", DBBindValue(m_sessions)},
        {"TRANSPORT", "%d", DBBindValue(static_cast<int>(m_transport))},
        {"ATTRIBUTES", "%d", DBBindValue(attributes)},
        {"AOR", "%s", DBBindValue(std::string(-m_addressOfRecord))},
        {"KEYSET_USE", "%d", DBBindValue(static_cast<int>(m_keysetUse))},
        {"COUNTRY_CODE", "%s", DBBindValue(std::string(-m_countryCode))},
        {"ASSOC_EP_ID", "%d", DBBindValue(m_associatedEndpointId)},
        {"INGRESS_VTRNK_GRP_NAME_DOMAIN", "%s", DBBindValue(std::string(-m_ivtgNameDomain))},
        {"ATTRIBUTES2", "%d", DBBindValue(m_attributes2)},
        {"MAX_SESSION_ORG_SESSION_LIMIT", "%d", DBBindValue(m_origSessions)},
        {"MAX_TERM_SESSION_LIMIT", "%d", DBBindValue(m_termSessions)},
        {"ASSOCIATED_SERVER", "%d", DBBindValue(m_associatedServer ? 1 : 0)},
        {"ATTRIBUTES3", "%d", DBBindValue(m_attributes3)},
        {"SRTP_TYPE", "%d", DBBindValue(m_srtpType)},
        {"VIP", "%d", DBBindValue(m_vip)},
        {"EP_NNI_TYPE", "%d", DBBindValue(m_endpointNNIType)},
        {"ENDPOINT_LOCATION_ID", "%d", DBBindValue(m_location.getEndpointLocationID())},
        {"SERVICE_PROVIDER_ID", "%d", DBBindValue(m_provider.getEndpointProviderID())},
        {"DEFAULT_HOME_DN", "%s", DBBindValue(std::string(-m_defaultHomeDn))},
        {"LOCATION_DOMAIN_NAME", "%s", DBBindValue(std::string(-m_locationDomainName))},
        {"SRTP_TYPE_SDES", "%d", DBBindValue(m_srtpSdes)},
        {"ANAT_SUPPORT", "%d", DBBindValue(m_anatSupport)},
        {"PROV_UPD", "%s", DBBindValue(std::string(-m_dateLastUpdate))},
        {"MGMT_ADDRESS", "%s", DBBindValue(std::string(-m_mgmtAddress))},
        {"ATTRIBUTES4", "%d", DBBindValue(m_attributes4)},
        {"OCST", "%d", DBBindValue(m_outCallTimer)},
        {"PBST", "%d", DBBindValue(m_proxyBypassTimer)},
        {"ICE_SUPPORT", "%d", DBBindValue(m_iceSupport)},
        {"ISREDSKY", "%d", DBBindValue(m_isRedSky ? 1 : 0)},
        {"AEI_SUPPORT", "%d", DBBindValue(m_aeiSupport)},
        {"DTLS_SUPPORT", "%d", DBBindValue(m_dtlsSupport)},
        {"SIP_UA_FORKING_SUPPORT", "%d", DBBindValue(m_sipUaForkingSupport)},
        {"SRTP_MODE", "%d", DBBindValue(m_srtpMode)},
        {"ASSOCIATED_SUBSCRIBER_DN", "%s", DBBindValue(std::string(-m_associatedSubscriberDn))},
    };
    // EP_ID takes the sequence's next value inside the statement.
    std::string names = "EP_ID";
    // The sequence expression is part of the statement text and not a bound value, so EP_ID has no
    // "?" and no entry in the format or the value list.
    std::string markers = std::string(database.getSequence(XDM_MODEL_ENDPOINT)) + ".NEXTVAL";
    std::string format;
    DBBindList values;
    // Names, markers, format and values grow in step, which keeps the nth "?" tied to the nth kind
    // and value. After EP_NAME and IP the names are "EP_ID, EP_NAME, IP", the markers end in ", ?,
    // ?" and the format is "%s%s".
    for (const sColumn& c : columns)
    {
        names += std::string(", ") + c.m_name;
        markers += ", ?";
        format += c.m_kind;
        values.push_back(c.m_value);
    }
    const std::string statement = "insert into ENDPOINT_T (" + names + ") values (" + markers + ")";
    int32_t changed = 0;
    const XdmCatalogEnum inserted = database.executeBound(platform, "XdmEndpoint::create", statement.c_str(),
                                                          format.c_str(), values, XDM_CAT_INSERT_FAILED, changed);
    if (inserted != XDM_CAT_SUCCESS)
        return inserted;
    int32_t id = 0;
    // The insert does not hand back the sequence value, so the new id is looked up by name. This
    // relies on the name being unique, which create checks beforehand. An id below 1 counts as a
    // failed insert, even though the statement itself succeeded.
    if (!xdmCountBound(platform, database, "select EP_ID from ENDPOINT_T where EP_NAME = ?",
                       {DBBindValue(std::string(getName()))}, id) ||
        id < 1)
        return XDM_CAT_INSERT_FAILED;
    m_id = id;
    return XDM_CAT_SUCCESS;
}

// Runs the checks first and the writes after them: endpoint row, aliases, contacts, translation,
// then the contacts' commit. The do/while(false) lets each failing step set result and break to
// the single exit, where traceReply gets the outcome. Later steps use what earlier ones left in
// the members, such as m_id, m_endpoint and m_profileClass, so the order matters.
XdmCatalogEnum XdmEndpoint::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                   XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpoint::create";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // The number of aliases asked for, kept for comparison with the number databaseCreateAliases
    // really wrote.
    const int32_t aliases = m_aliasIds.size();
    // Prepares the text getIdentifier() returns for the refusals below. It is called again once
    // the row exists and m_id is set.
    identify();
    do
    {
        int32_t existing = 0;
        // The name counts as taken only when the lookup succeeds and also yields an id above zero.
        if (database.retrieveIdentifier(existing, m_name, platform, XDM_MODEL_ENDPOINT) == XDM_CAT_SUCCESS &&
            existing > 0)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(196), 197, getIdentifier());
            break;
        }
        // Both address and port pairs must be free for this endpoint type. Each is tested by its
        // own call, so the refusal names the pair that clashed.
        if (!uniqueIp(platform, database, getAddress(), m_port, m_type))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(198), 1076, getAddress(), static_cast<int>(m_port));
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCreateCatalogAddressFree, getAddress(), static_cast<int>(m_port));
        if (!uniqueIp(platform, database, -m_address2, m_port2, m_type))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(198), 1076, -m_address2, static_cast<int>(m_port2));
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCreateCatalogAddressFree, -m_address2, static_cast<int>(m_port2));
        if (m_type == TYPE_SIP)
        {
            // Refusing here keeps an oversized SIP alias list from reaching the tables, and the
            // reply gives both the count and the limit. Other types meet the same limit in
            // translate, after their rows are written, where create answers with 75 instead of
            // 325.
            if (aliases > XLA_ALIASES)
            {
                result = xdmEndpointRefuse(m_reply, fn, xdmResult(325), 306, getIdentifier(),
                                           static_cast<int>(aliases), static_cast<int>(XLA_ALIASES));
                break;
            }
            // For SIP the time to live follows from the registration state and replaces any value
            // that came with the command: 0 when registered, -1 otherwise.
            m_timeToLive = rrqState() == XDM_RRQ_STATE_REGISTERED ? 0 : -1;
            if (rrqType() != XDM_RRQ_TYPE_STATIC)
                m_serverFailover = 0;
        }
        const XdmCatalogEnum profile = populateProfile(platform, database, m_profileId, m_profileName, m_accountAuth);
        // The label is built after populateProfile so that it shows the id and name as that call
        // left them.
        AucString profileLabel(96);
        XdmModel::identify(profileLabel, m_profileId, m_profileName);
        if (profile == xdmResult(245))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(245), 245, -profileLabel, getIdentifier());
            break;
        }
        if (profile == xdmResult(252))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(252), 252, static_cast<int>(m_profileId),
                                       -profileLabel, createAccountAuthText(m_accountAuth), getIdentifier());
            break;
        }
        if (m_profileId > 0 || m_profileName.length() > 0)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCreateCatalogProfileFound, -profileLabel, getIdentifier());
        // These checks see m_attributes2 as it came in, before the masks below remove bits, and
        // m_accountAuth before a value of 4 is rewritten.
        if (!validateAssociatedServer(m_attributes2, m_accountAuth) || !validateSipProxy(m_attributes2, m_accountAuth))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(248), 248, static_cast<int>(m_attributes2),
                                       getIdentifier());
            break;
        }
        const XdmCatalogEnum associated =
            validateAssociatedEndpoint(platform, database, m_associatedEndpointId, m_associatedEndpointName);
        AucString associatedLabel(96);
        XdmModel::identify(associatedLabel, m_associatedEndpointId, m_associatedEndpointName);
        if (associated == xdmResult(202))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(202), 202);
            break;
        }
        if (associated == xdmResult(257))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(257), 257, -associatedLabel, getIdentifier());
            break;
        }
        if (associated == xdmResult(285))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(285), 285, static_cast<int>(m_associatedEndpointId));
            break;
        }
        if (associated == XDM_CAT_SUCCESS)
        {
            if (m_associatedEndpointId > 0 && m_associatedEndpointName.length() > 0)
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCreateCatalogAssociatedFound, -associatedLabel, getIdentifier());
        }
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Invalid return code", fn, __LINE__);
        // A bit survives only if it is set in both the value and its flags word: 0x6 with flags
        // 0x3 leaves 0x2. This must come before the insert, which binds the masked values.
        m_attributes &= m_attributesFlags;
        m_attributes2 &= m_attributes2Flags;
        m_attributes3 &= m_attributes3Flags;
        m_attributes4 &= m_attributes4Flags;
        // Derived after the masking, so that the ASSOCIATED_SERVER column agrees with the bit
        // stored in ATTRIBUTES2.
        m_associatedServer = (m_attributes2 & ATTR2_ASSOCIATED_SERVER) != 0;
        // The server endpoint bit is dropped for UDP (1) and TCP (2) and kept for TLS (4) and MTLS
        // (8). The command goes on with the bit cleared and is not refused.
        if ((m_transport == 1 || m_transport == 2) && (m_attributes2 & ATTR2_SERVER_ENDPOINT) != 0)
        {
            m_attributes2 &= ~ATTR2_SERVER_ENDPOINT;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Resetting attribute SERVER_ENDPOINT for transport = %s", fn,
                             __LINE__, createTransportText(m_transport));
        }
        // Value 4, PARENT_BASED, is stored as subscriber based with no profile. This has to follow
        // the profile and attribute checks, which work with the 4. As a result the class is read
        // for profile 0, and translate sends no "OMM" notice, since it skips subscriber based
        // endpoints.
        if (m_accountAuth == 4)
        {
            m_accountAuth = AUTH_SUBSCRIBER_BASED;
            m_profileId = 0;
            m_profileName = "";
        }
        AucString locationName = m_location.getEndpointLocationName();
        AucString locationCode = m_location.getEndpointLocationCode();
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> EptLocName= %s, EptLocCode= %s", fn, __LINE__, -locationName,
                         -locationCode);
        // The location is looked up only when both name and code are given. With just one of them,
        // the id already in m_location goes into the row unchanged.
        if (locationName.length() > 0 && locationCode.length() > 0)
        {
            int32_t locationId = m_location.getEndpointLocationID();
            AucString condition(256);
            if (XdmEndpointLocation::populate(platform, database, locationId, locationName, locationCode, condition) !=
                XDM_CAT_SUCCESS)
            {
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1245);
                result = xdmEndpointRefuse(m_reply, fn, xdmResult(1245), 1245);
                break;
            }
            // populate works on a local copy of the id, so the result must be put back here for
            // insertEndpointRow to bind it as ENDPOINT_LOCATION_ID.
            m_location.setEndpointLocationID(locationId);
        }
        AucString providerName = m_provider.getEndpointProviderName();
        // Unlike the location, the provider needs only a name for the lookup. Its id is written
        // back in the same way and ends up in SERVICE_PROVIDER_ID.
        if (providerName.length() > 0)
        {
            int32_t providerId = m_provider.getEndpointProviderID();
            AucString condition(256);
            if (XdmEndpointProvider::populate(platform, database, providerId, providerName, condition) !=
                XDM_CAT_SUCCESS)
            {
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1254);
                result = xdmEndpointRefuse(m_reply, fn, xdmResult(1254), 1254);
                break;
            }
            m_provider.setEndpointProviderID(providerId);
        }
        // Must run before the insert, because PROV_UPD is bound from m_dateLastUpdate.
        setDateLastUpdate();
        if (insertEndpointRow(platform, database) != XDM_CAT_SUCCESS)
        {
            // Asked only after a failed insert, to tell a lack of available ids (46) from any
            // other cause (42). The code insertEndpointRow returned is not passed on.
            if (database.availableId(platform, XDM_MODEL_ENDPOINT) != XDM_CAT_SUCCESS)
                result = xdmEndpointRefuse(m_reply, fn, xdmResult(46), 46);
            else
                result = xdmEndpointRefuse(m_reply, fn, xdmResult(42), 1049, createEndpointKeyword(), getIdentifier());
            break;
        }
        identify();
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCreateCatalogCreated, createEndpointKeyword(), getIdentifier());
        int32_t createdAliases = 0;
        // The call must succeed and the count must match the request. Only result is set in this
        // branch, because databaseCreateAliases has already put its own refusal in m_reply. The
        // caller gets 325 even where the alias step returned 46 or 329.
        if (databaseCreateAliases(platform, database, createdAliases) != XDM_CAT_SUCCESS || createdAliases < aliases)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCreateCatalogAliasesShort, static_cast<int>(createdAliases),
                              static_cast<int>(aliases), createAliasKeyword());
            result = xdmResult(325);
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCreateCatalogAliasesWritten, static_cast<int>(createdAliases), createAliasKeyword());
        // The record is taken after the insert so that it carries the new m_id; the contact rows
        // are created against it.
        getEndpointData(m_endpoint);
        // Read before translate, which hands m_profileClass to writeEndpointClass when it works on
        // the members.
        m_profileClass = readProfileClass(platform, database, m_profileId);
        int32_t contacts = 0;
        result = databaseCreateContacts(platform, database, translation, m_endpoint, contacts);
        if (result != XDM_CAT_SUCCESS)
            break;
        if (translate(platform, translation, nullptr) != XDM_CAT_SUCCESS)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(75), 1052, createEndpointKeyword(), getIdentifier());
            break;
        }
        result = translateContacts(platform, database, translation);
        if (result != XDM_CAT_SUCCESS)
        {
            // The contacts' commit failed: nothing of the command is kept,
            // and the reply says so (not the notice's or the created text).
            xdmEndpointRefuse(m_reply, fn, result, 1052, createEndpointKeyword(), getIdentifier());
            break;
        }
        // Counted only after the contacts' commit has succeeded, so a create that broke off
        // earlier adds nothing to the statistics.
        platform.statistics().addCreated(XDM_MODEL_ENDPOINT, 1);
        platform.statistics().addCreated(XDM_MODEL_ENDPOINT_ALIAS, createdAliases);
        platform.statistics().addCreated(XDM_MODEL_ENDPOINT_CONTACT, contacts);
        // The endpoint was created whatever became of the "OMM" notice: a lost
        // notice is traced and logged for the operator, and the reply says
        // created.
        xdmCatalogReply(m_reply, 1038, createEndpointKeyword(), getIdentifier());
    } while (false);
    return traceReply(fn, result, false);
}

// Writes the alias rows one by one and stops at the first failure, with created holding the rows
// written so far. If the second of three aliases is taken, created is 1 and the result is 46. It
// needs m_id from insertEndpointRow, and an empty list is a success with 0 created.
XdmCatalogEnum XdmEndpoint::databaseCreateAliases(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  int32_t& created)
{
    const char* fn = "XdmEndpoint::databaseCreateAliases";
    created = 0;
    if (m_aliasIds.size() == 0)
        return XDM_CAT_SUCCESS;
    // The customer of the first alias is used for every row; customers on later aliases are not
    // looked at. The at(0) call relies on the empty list having returned above.
    const XdmEndpointAliasId& first = m_aliasIds.at(0);
    int32_t customerId = first.getCustomerId();
    AucString customerName(17);
    customerName = first.getCustomerName();
    // An id or a name is enough to look the customer up. With neither, no lookup is made and
    // customerId is bound as it stands.
    if (customerId > 0 || customerName.length() > 0)
    {
        AucString label(96);
        XdmModel::identify(label, customerId, customerName);
        if (XdmModel::populate(platform, database, customerId, customerName, XDM_MODEL_CUSTOMER, nullptr) !=
            XDM_CAT_SUCCESS)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(329), 329, -label);
    }
    // ALIAS_ID comes from the sequence and REG_TYPE is a fixed 0, so only four values are bound:
    // alias text, type, endpoint id and customer, matching "%s%d%d%d" below.
    const std::string insert = std::string("insert into ALIAS_T (ALIAS, ALIAS_ID, ALIAS_TYPE, EP_ID, REG_TYPE, "
                                           "CUSTOMER) values (?, ") +
                               database.getSequence(XDM_MODEL_ENDPOINT_ALIAS) + ".NEXTVAL, ?, ?, 0, ?)";
    for (int32_t i = 0; i < m_aliasIds.size(); ++i)
    {
        const XdmEndpointAliasId& alias = m_aliasIds.at(i);
        // One endpoint per alias text, whatever its case.
        int32_t taken = 0;
        // Counting inside the loop, after the earlier inserts, also catches repeats within one
        // command: with "Abc" and "ABC" in the list, the second finds the row of the first.
        const bool counted = xdmCountBound(platform, database,
                                           "select count(*) from ALIAS_T where lower(ALIAS) = lower(?)",
                                           {DBBindValue(std::string(alias.getName()))}, taken);
        if (counted && taken > 0)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(46), 324, alias.getName());
        int32_t changed = 0;
        // A failed count takes the same path as a failed insert. The short circuit means no insert
        // is tried when it is unknown whether the alias is free.
        if (!counted ||
            database.executeBound(platform, fn, insert.c_str(), "%s%d%d%d",
                                  {DBBindValue(std::string(alias.getName())), DBBindValue(int{alias.getType()}),
                                   DBBindValue(m_id), DBBindValue(customerId)},
                                  XDM_CAT_INSERT_FAILED, changed) != XDM_CAT_SUCCESS)
        {
            if (database.availableId(platform, XDM_MODEL_ENDPOINT_ALIAS) != XDM_CAT_SUCCESS)
                return xdmEndpointRefuse(m_reply, fn, xdmResult(46), 46);
            return xdmEndpointRefuse(m_reply, fn, xdmResult(325), 1049, createAliasKeyword(), alias.getName());
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCreateCatalogCreated, createAliasKeyword(), alias.getName());
        ++created;
    }
    return XDM_CAT_SUCCESS;
}

// Passes one endpoint to the translation server, writes its class, tells the partner nodes and
// sends the "OMM" notice. A null record means the endpoint held in the members; otherwise record
// is a row of a download and must really be an XdmEndpoint_t, because it is cast without a check.
XdmCatalogEnum XdmEndpoint::translate(XdmPlatform& platform, XdmTranslationServer* translation, XdmBase_t* record)
{
    const char* fn = "XdmEndpoint::translate";
    // Without active translation this returns success at once, so the class row, the broadcast and
    // the "OMM" notice are skipped as well.
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    if (m_aliasIds.size() > XLA_ALIASES)
        return xdmResult(325);
    // m_xlaEndpoint is a member that is used again for each record of a download. Without the
    // clear, one endpoint would keep the aliases of the one before it.
    m_xlaEndpoint.m_aliases.clear();
    const char* name = getName();
    std::string recordName;
    if (record != nullptr)
    {
        const auto& endpoint = static_cast<const XdmEndpoint_t&>(*record);
        setXlaEndpointData(m_xlaEndpoint, endpoint);
        // The row of a download carries the aliases the download read.
        const auto aliases = m_downloadAliases.find(endpoint.m_id);
        if (aliases != m_downloadAliases.end())
        {
            if (static_cast<int32_t>(aliases->second.size()) > XLA_ALIASES)
                return xdmResult(325);
            for (const XLA::Alias& alias : aliases->second)
                m_xlaEndpoint.m_aliases.add(alias);
        }
        // m_name is a fixed-size field that may be filled without a terminator, so strnlen bounds
        // the copy. recordName is declared outside this block because name points into it until
        // the translation call below.
        recordName.assign(endpoint.m_name, strnlen(endpoint.m_name, sizeof endpoint.m_name));
        name = recordName.c_str();
    }
    else
    {
        traceThis(fn, __LINE__);
        setXlaEndpointData(m_xlaEndpoint);
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // An unknown command returns 5 from here, before the class row, the broadcast or the notice.
    switch (m_commandType)
    {
    case XDM_COMMAND_CREATE: result = translation->create(platform, m_xlaEndpoint, name); break;
    case XDM_COMMAND_MODIFY: result = translation->modify(platform, m_xlaEndpoint, m_translateFlag); break;
    case XDM_COMMAND_REMOVE: result = translation->remove(platform, m_xlaEndpoint, m_translateFlag); break;
    default: return xdmResult(5);
    }
    // The class the endpoint's calls translate in, from its profile.
    if (result == XDM_CAT_SUCCESS && m_commandType != XDM_COMMAND_REMOVE)
    {
        sProfileClass profile = m_profileClass;
        if (record != nullptr)
        {
            // A download row takes its class by endpoint id. If none was read for that id, an
            // empty class is used, because m_profileClass belongs to the endpoint in the members.
            const auto found = m_downloadClasses.find(static_cast<const XdmEndpoint_t*>(record)->m_id);
            profile = found != m_downloadClasses.end() ? found->second : sProfileClass{};
        }
        result = writeEndpointClass(m_commandType, profile);
    }
    // Only a single command is broadcast, and only when there is more than one node; rows of a
    // download are not passed on. A broadcast that cannot be sent leaves result unchanged and just
    // lacks the trace.
    if (result == XDM_CAT_SUCCESS && record == nullptr && platform.getNodeBreadth() > 1)
    {
        XdmPropagateEndpoint_t propagation;
        propagation.set(m_commandType, platform.getOrigin(), m_xlaEndpoint, getName(), getAddress(), -m_address2,
                        static_cast<int16_t>(m_state), m_timeToLive, m_translateFlag);
        unsigned char image[XdmPropagateEndpoint_t::IMAGE_SIZE];
        const int n = propagation.image(image, sizeof image);
        if (n == XdmPropagateEndpoint_t::IMAGE_SIZE && platform.broadcastMessage(MSG_PROPAGATE, image, n, false))
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCreateCatalogBroadcast, createEndpointKeyword(), getIdentifier());
    }
    // A download announces each endpoint of its records as a create does.
    const auto* downloaded = static_cast<const XdmEndpoint_t*>(record);
    // The account authorisation is taken from the record when there is one, since the member
    // describes a different endpoint during a download. notifyOmm returns nothing, so a lost
    // notice cannot alter result.
    if ((downloaded != nullptr ? downloaded->m_accountAuth : m_accountAuth) != AUTH_SUBSCRIBER_BASED)
        notifyOmm(platform, downloaded);
    return result;
}

// Takes the id and account type from m_xlaEndpoint, so translate must have filled that first.
// Subscriber based endpoints get the subscriber type and all others the trunk type. A non-zero
// return from xlaProvisionEndpointClass becomes the create or the modify failure, depending on
// commandType.
XdmCatalogEnum XdmEndpoint::writeEndpointClass(int32_t commandType, const sProfileClass& profile) const
{
    XLA::XlaEndpointClassRecord row;
    row.m_epId = static_cast<int32_t>(m_xlaEndpoint.m_epId);
    row.m_epType = m_xlaEndpoint.m_data.m_accountAuth == AUTH_SUBSCRIBER_BASED ? XLA::XLA_EP_TYPE_SUBSCRIBER
                                                                                : XLA::XLA_EP_TYPE_TRUNK;
    row.m_npid = profile.m_planId;
    row.m_classOfService = profile.m_classOfService;
    row.m_rateArea = profile.m_rateArea;
    if (XLA::xlaProvisionEndpointClass(row) == 0)
        return XDM_CAT_SUCCESS;
    return commandType == XDM_COMMAND_CREATE ? XDM_CAT_TRANSLATION_CREATE_FAILED : XDM_CAT_TRANSLATION_MODIFY_FAILED;
}

// Sends the "OMM" notice for the members or for one download record. A remove sends only the
// identifying fields, while create and modify send the whole endpoint. Failure is reported through
// m_ommLost, m_reply, the trace and the operator log, not to the caller.
void XdmEndpoint::notifyOmm(XdmPlatform& platform, const XdmEndpoint_t* record)
{
    const char* fn = "XdmEndpoint::notifyOmm";
    // Cleared on each call, so after a download it tells only about the last endpoint notified.
    m_ommLost = false;
    // Every notice is tried, also in a download: each lost one is traced and
    // logged with its own endpoint.
    bool sent = false;
    int catalog = 1010;
    const char* operation = "Create";
    if (m_commandType == XDM_COMMAND_REMOVE)
    {
        catalog = 1012;
        operation = "Remove";
        XdmEndpointId_t notice;
        if (record != nullptr)
            notice.set(record->m_id, record->m_rrqId,
                       std::string(record->m_name, strnlen(record->m_name, sizeof record->m_name)).c_str(), m_context);
        else
            notice.set(m_id, m_rrqId, getName(), m_context);
        unsigned char image[XdmEndpointId_t::IMAGE_SIZE];
        const int n = notice.image(image, sizeof image);
        // The message goes out only if the image came to its full size; a short image counts as a
        // lost notice without a send attempt.
        sent = n == XdmEndpointId_t::IMAGE_SIZE && platform.sendMessage(createKOmmAlias, m_messageType, image, n, false);
    }
    else
    {
        if (m_commandType == XDM_COMMAND_MODIFY)
        {
            catalog = 1011;
            operation = "Modify";
        }
        auto notice = std::make_unique<XdmEndpoint_t>();
        if (record != nullptr)
            notice->set(*record);
        else
            getEndpointData(*notice);
        auto image = std::make_unique<unsigned char[]>(XdmEndpoint_t::IMAGE_SIZE);
        const int n = notice->image(image.get(), XdmEndpoint_t::IMAGE_SIZE);
        sent = n == XdmEndpoint_t::IMAGE_SIZE &&
               platform.sendMessage(createKOmmAlias, m_messageType, image.get(), n, false);
    }
    if (sent)
        return;
    m_ommLost = true;
    AucString identification(96);
    // For a download the identification is built from the record, because getIdentifier()
    // describes the endpoint in the members.
    if (record != nullptr)
    {
        AucString name(17);
        name = std::string(record->m_name, strnlen(record->m_name, sizeof record->m_name)).c_str();
        XdmModel::identify(identification, record->m_id, name);
    }
    else
        identification = getIdentifier();
    // Must come before the trace, which prints this text through getReply().
    xdmCatalogReply(m_reply, catalog, createEndpointKeyword(), -identification);
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s", fn, __LINE__, getReply());
    OpLogReport("src/XdmEndpoint", __LINE__, 27, 1, 0x350009, "%s %s %s : OMM process could not be notified. VytError: %d",
                operation, createEndpointKeyword(), -identification, ___VytErrno);
}

// Builds the contacts from the endpoint's own addresses and passes them to the overload below.
// Contacts are made only for a SIP endpoint that is static or registered, has an address and a
// port of 0 or more, and comes with a translation server. In any other case the result is success
// with a count of 0.
XdmCatalogEnum XdmEndpoint::databaseCreateContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   XdmTranslationServer* translation, XdmEndpoint_t& endpoint,
                                                   int32_t& count)
{
    count = 0;
    const bool registered = rrqState() == XDM_RRQ_STATE_REGISTERED;
    if (m_type != TYPE_SIP || (rrqType() != XDM_RRQ_TYPE_STATIC && !registered) || m_address.length() == 0 ||
        m_port < 0 || translation == nullptr)
        return XDM_CAT_SUCCESS;
    XdmEndpointContact_t first;
    XdmEndpointContact_t second;
    setContactData(*translation, first, getAddress(), m_port, registered);
    count = 1;
    // The second contact is optional. If this block is skipped, second stays as constructed, and
    // the overload leaves it out when its host is empty.
    if (m_address2.length() > 0 && m_port2 >= 0)
    {
        setContactData(*translation, second, -m_address2, m_port2, registered);
        count = 2;
    }
    const XdmCatalogEnum result = databaseCreateContacts(platform, database, endpoint, first, second);
    // The count feeds the create statistics, so a failure resets it to 0 even if one of the two
    // contacts was written.
    if (result != XDM_CAT_SUCCESS)
        count = 0;
    return result;
}

// Writes the second address before the first. Both go through the shared m_contact, so the first
// address's contact is the last one parsed into it before translateContacts uses that member. A
// failure on the second address stops the first from being tried.
XdmCatalogEnum XdmEndpoint::databaseCreateContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   XdmEndpoint_t& endpoint, XdmEndpointContact_t& first,
                                                   XdmEndpointContact_t& second)
{
    const int16_t state = rrqState() == XDM_RRQ_STATE_REGISTERED ? 1 : 0;
    if (second.m_host[0] != '\0' && second.m_port >= 0)
    {
        second.setRegistrationState(state);
        const XdmCatalogEnum result = databaseCreateContact(platform, database, endpoint, second);
        if (result != XDM_CAT_SUCCESS)
            return result;
    }
    if (first.m_host[0] != '\0' && first.m_port >= 0)
    {
        first.setRegistrationState(state);
        return databaseCreateContact(platform, database, endpoint, first);
    }
    return XDM_CAT_SUCCESS;
}

// Puts the contact through the steps of a contact command: it is turned into an image, parsed into
// m_contact, validated and then written. Each step runs only if the one before succeeded, so
// result keeps the first failure.
XdmCatalogEnum XdmEndpoint::databaseCreateContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  XdmEndpoint_t& endpoint, XdmEndpointContact_t& contact)
{
    m_contact.setCommandType(XDM_COMMAND_CREATE);
    m_contact.setSubCommand(XDM_COMMAND_CREATE);
    unsigned char image[XdmEndpointContact_t::IMAGE_SIZE];
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (contact.image(image, sizeof image) != XdmEndpointContact_t::IMAGE_SIZE)
        result = XDM_CAT_EXCEPTION;
    if (result == XDM_CAT_SUCCESS)
        result = m_contact.parse(image, sizeof image);
    if (result == XDM_CAT_SUCCESS)
    {
        m_contact.identify();
        result = m_contact.valid(platform, database, false);
    }
    if (result == XDM_CAT_SUCCESS)
        result = m_contact.databaseCreate(platform, database, endpoint, m_contact.contact());
    // The contact model words its own refusal. Copying it lets the endpoint's reply give the
    // cause, since create breaks off without setting another text.
    if (result != XDM_CAT_SUCCESS)
        m_reply = m_contact.getReply();
    return result;
}

// Translates and commits what databaseCreateContact left in m_contact. create calls it for every
// endpoint, including those without contacts, and counts its statistics only if this succeeds.
XdmCatalogEnum XdmEndpoint::translateContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                              XdmTranslationServer* translation)
{
    m_contact.translate(platform, translation, nullptr);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    const XdmCatalogEnum committed = m_contact.commitAndPropagate(platform, database, result);
    updateRegistrationState(platform, translation);
    // A commit failure takes precedence; otherwise result is returned, which starts as success and
    // is handed to commitAndPropagate.
    return committed != XDM_CAT_SUCCESS ? committed : result;
}

// Before the normal reply is built, a modify of an endpoint with m_isRedSky set sends an empty
// message to "e911dmlocal". The send does not depend on result, and its failure is only traced, so
// the acknowledgement is built by XdmNode either way.
bool XdmEndpoint::setReturnMessage(XdmPlatform& platform, XdmDatabaseServer& database, XdmAck_t* ack, int32_t length,
                                   XdmCatalogEnum result)
{
    if (m_commandType == XDM_COMMAND_MODIFY && m_isRedSky &&
        !platform.sendMessage(createKE911LocalAlias, createKMsgE911Modify, "", 0, false))
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Error sending message to e911DM", "XdmEndpoint::setReturnMessage",
                         __LINE__);
    return XdmNode::setReturnMessage(platform, database, ack, length, result);
}
} // namespace XDM
