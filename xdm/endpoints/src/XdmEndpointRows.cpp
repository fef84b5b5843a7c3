// The endpoint model's reads: its ENDPOINT_T row and alias rows, the
// subscriber profile, the associated endpoint and the counts the create
// rules ask for. Every value a command gives is a bound parameter.
#include "XdmEndpointModel.h"

#include "XdmDatabaseConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointReply.h"
#include "XdmFieldText.h"
#include "XdmPlatform.h"
#include "XdmStringManip.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// Catalogue entry numbers for the traces in this file. The arguments passed must match the entry:
// the condition entry gets the condition text, the alias-count entries get a number and then the
// alias keyword.
constexpr int kRowsCatalogCondition = 70;
constexpr int kRowsCatalogAliasesUnreadable = 1030;
constexpr int kRowsCatalogAliasesRead = 1063;
constexpr int kRowsCatalogAliasesRefused = 1064;
constexpr int kRowsCatalogAliasRowUnreadable = 1066;
constexpr int kRowsCatalogNoRows = 60;

// Supplies the keyword argument of the alias traces, so they use the same category name as the
// model.
const char* rowsAliasKeyword() { return xdmCategoryName(XDM_MODEL_ENDPOINT_ALIAS); }

// A packed row read column by column after the descriptor's layout.
class cRowReader
{
public:
    // The reader borrows the descriptor and the row and copies neither, so both must outlive it.
    // In decodeRow it lives no longer than the call.
    cRowReader(const DBQueryDescriptor& descriptor, const char* row, int32_t bytes)
        : m_descriptor(descriptor), m_row(row), m_bytes(bytes)
    {
    }
    // Offset and width of a column by name; false when it has none or the
    // row is too short for it.
    bool find(const char* name, int& offset, int& width) const
    {
        // A packed row has no offsets of its own, so a column starts at the sum of the widths
        // before it. With widths 68, 4, 4 the third column is found at 72.
        int at = 0;
        for (int i = 0; i < m_descriptor.columns(); ++i)
        {
            const int w = m_descriptor.column(i).m_width;
            // Column names are asked for counting from 1, while column(i) counts from 0, hence the
            // i + 1.
            if (std::strcmp(m_descriptor.getDBColumnName(i + 1), name) == 0)
            {
                offset = at;
                width = w;
                // A column that ends exactly at m_bytes still fits. The offset and width are
                // already set when this returns false, so callers must test the result before
                // using them.
                return at + w <= m_bytes;
            }
            at += w;
        }
        return false;
    }
    // Reads a four-byte column and casts it to the type of the target field. An absent column, one
    // cut off by the row's end or one of another width leaves the target as it was, which lets
    // decodeRow keep the value set by clear().
    template <class T>
    void integer(const char* name, T& out) const
    {
        int offset = 0;
        int width = 0;
        if (find(name, offset, width) && width == 4)
            out = static_cast<T>(xdmRowInt(m_row, offset));
    }
    // Like integer(), leaves the target untouched when the column cannot be found. N is deduced
    // from the target array, so callers never state a length.
    template <int N>
    void text(const char* name, char (&out)[N]) const
    {
        int offset = 0;
        int width = 0;
        if (find(name, offset, width))
            xdmRowText(out, m_row, offset, width);
    }

private:
    const DBQueryDescriptor& m_descriptor;
    const char* m_row;
    int32_t m_bytes;
};
} // namespace

// Turns one packed ENDPOINT_T row into an XdmEndpoint_t. Columns are looked up by name, so their
// order in the table does not matter here, and one missing from the descriptor keeps its cleared
// value instead of failing the row.
bool XdmEndpoint::decodeRow(XdmDatabaseServer& database, const char* row, int32_t bytes, XdmEndpoint_t& r)
{
    // Without a configuration there is no layout to decode by; the null descriptor is then refused
    // by the check below.
    const DBQueryDescriptor* descriptor = database.getConfiguration() != nullptr
                                              ? database.getConfiguration()->getQueryDescriptor(XDM_MODEL_ENDPOINT)
                                              : nullptr;
    // This comes before r.clear(), so a refused row leaves the caller's record as it was.
    if (row == nullptr || descriptor == nullptr || bytes < descriptor->rowWidth())
        return false;
    const cRowReader c(*descriptor, row, bytes);
    r.clear();
    c.text("EP_NAME", r.m_name);
    c.integer("EP_ID", r.m_id);
    c.text("IP", r.m_ipAddress);
    c.integer("PORT", r.m_port);
    // The column and field names differ here: RAS_PORT fills m_branchMaxUsers, the limit that
    // validateMaxBranchUsers compares with the number of associated endpoints.
    c.integer("RAS_PORT", r.m_branchMaxUsers);
    c.integer("EP_TYPE", r.m_endpointType);
    c.integer("REG_TYPE", r.m_registration);
    c.integer("TIME_TO_LIVE", r.m_timeToLive);
    c.integer("RRQ_ID", r.m_rrqId);
    // Another pair with differing names: RAS_IP fills m_epBranchType, not an address field.
    c.text("RAS_IP", r.m_epBranchType);
    c.text("REG_PROCESS", r.m_registerProcess);
    c.integer("ACCOUNT_AUTH", r.m_accountAuth);
    c.integer("PROFILE_ID", r.m_profileId);
    c.integer("SESSIONS", r.m_sessions);
    c.integer("TRANSPORT", r.m_transport);
    c.integer("ATTRIBUTES", r.m_attributes);
    c.text("AOR", r.m_addressOfRecord);
    c.integer("CONNECTION_ID", r.m_connectionId);
    c.integer("KEYSET_USE", r.m_keysetUse);
    c.text("COUNTRY_CODE", r.m_countryCode);
    c.integer("ASSOC_EP_ID", r.m_associatedEndpointId);
    c.text("INGRESS_VTRNK_GRP_NAME_DOMAIN", r.m_ivtgNameDomain);
    c.integer("ATTRIBUTES2", r.m_attributes2);
    c.integer("REG_STATE", r.m_registrationState);
    c.integer("MAX_SESSION_ORG_SESSION_LIMIT", r.m_maxOriginatingSessionLimit);
    c.integer("MAX_TERM_SESSION_LIMIT", r.m_maxTerminatingSessionLimit);
    c.integer("ATTRIBUTES3", r.m_attributes3);
    c.integer("SRTP_TYPE", r.m_srtpType);
    c.integer("VIP", r.m_vip);
    c.integer("EP_NNI_TYPE", r.m_endpointNNIType);
    c.integer("ENDPOINT_LOCATION_ID", r.m_endpointLocationID);
    c.integer("SERVICE_PROVIDER_ID", r.m_endpointProviderID);
    c.text("DEFAULT_HOME_DN", r.m_defaultHomeDn);
    c.text("LOCATION_DOMAIN_NAME", r.m_locationDomainName);
    c.integer("SRTP_TYPE_SDES", r.m_bestEffortSRTPwSDES);
    c.integer("ANAT_SUPPORT", r.m_anatSupport);
    c.text("PROV_UPD", r.m_dateLastUpdate);
    c.text("MGMT_ADDRESS", r.m_mgmtIpAddress);
    c.integer("ATTRIBUTES4", r.m_attributes4);
    c.integer("OCST", r.m_outCallTimer);
    c.integer("PBST", r.m_proxyBypassTimer);
    c.integer("ICE_SUPPORT", r.m_iceSupport);
    // The flag is read through an integer that starts at 0, so an absent column means false and a
    // value above 0 means true.
    int32_t redSky = 0;
    c.integer("ISREDSKY", redSky);
    r.m_isRedSky = redSky > 0;
    c.integer("AEI_SUPPORT", r.m_aeiSupport);
    c.integer("DTLS_SUPPORT", r.m_dtlsSupport);
    c.integer("SIP_UA_FORKING_SUPPORT", r.m_sipUaForkingSupport);
    c.integer("SRTP_MODE", r.m_srtpMode);
    c.text("ASSOCIATED_SUBSCRIBER_DN", r.m_associatedSubscriberDn);
    // The whole attribute words are stored: every bit counts as assigned.
    r.m_attributesUpdateFlags = r.m_attributes2UpdateFlags = r.m_attributes3UpdateFlags = -1;
    r.m_attributes4UpdateFlags = -1;
    return true;
}

// Reads the one endpoint that meets the condition and adds its location and provider names. The
// condition is joined into the SQL text, so it must be fixed text with ? markers, and the values
// belong in binds in the order of those markers.
XdmCatalogEnum XdmEndpoint::readRecord(XdmPlatform& platform, XdmDatabaseServer& database, const char* condition,
                                       const DBBindList& binds, XdmEndpoint_t& record)
{
    const char* fn = "XdmEndpoint::readRecord";
    // Read as a list (at most two rows): a condition that meets more than
    // one endpoint names none of them.
    const std::string select = std::string("select * from ENDPOINT_T where ") + condition + " limit 2";
    // The count repeats the same condition and limit inside a subquery, so it never exceeds 2 and
    // takes the same binds as the select.
    const std::string counting =
        std::string("select count(*) from (select 1 from ENDPOINT_T where ") + condition + " limit 2)";
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRowsCatalogCondition, condition);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_ENDPOINT, select.c_str(),
                                                counting.c_str(), XDM_QUERY_ONE_ROW_LAST + 1, binds, bytes, rows, code);
    // The tests run in this order because the row may only be decoded once it is known to exist
    // and to be the sole one. No match and two matches both end as 194.
    if (data == nullptr || rows != 1 || !decodeRow(database, data.get(), bytes, record))
        return xdmResult(194);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> endpoint_t.m_endpointNNIType= %d, endpoint_t.m_endpointLocID= %d, "
                     "endpoint_t.m_endpointProvID= %d",
                     fn, __LINE__, static_cast<int>(record.m_endpointNNIType),
                     static_cast<int>(record.m_endpointLocationID), static_cast<int>(record.m_endpointProviderID));
    // The result of the read does not depend on these names: a failed look-up is traced and the
    // record still counts as read.
    completeLocationAndProvider(platform, database, record, true);
    return XDM_CAT_SUCCESS;
}

// Fills in the location name and code and the provider name for the ids in the record. With lookUp
// set, an id of -1 is tried and its failure traced; without it, -1 is skipped and failures stay
// silent.
void XdmEndpoint::completeLocationAndProvider(XdmPlatform& platform, XdmDatabaseServer& database,
                                              XdmEndpoint_t& record, bool lookUp)
{
    const char* fn = "XdmEndpoint::completeLocationAndProvider";
    // An id of 0 names nothing; an unassigned (negative) one is read too
    // by the look-up, which then reports it as a location or provider that
    // cannot be read.
    auto wanted = [lookUp](int32_t id) { return lookUp ? id != 0 : id > 0; };
    if (wanted(record.m_endpointLocationID))
    {
        // The look-up gets a local copy of the id, so whatever it does with that argument cannot
        // alter the record.
        int32_t id = record.m_endpointLocationID;
        AucString name(21);
        AucString code(9);
        AucString readCondition(256);
        // The texts are copied on success only; otherwise the record keeps the name and code it
        // already had.
        if (XdmEndpointLocation::populate(platform, database, id, name, code, readCondition) == XDM_CAT_SUCCESS)
        {
            xdmCopyText(record.m_endpointLocationName, -name);
            xdmCopyText(record.m_endpointLocationCode, -code);
        }
        else if (lookUp)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1245);
    }
    // Handled apart from the location, so a failure there does not keep the provider name from
    // being read.
    if (wanted(record.m_endpointProviderID))
    {
        int32_t id = record.m_endpointProviderID;
        AucString name(13);
        AucString readCondition(256);
        if (XdmEndpointProvider::populate(platform, database, id, name, readCondition) == XDM_CAT_SUCCESS)
            xdmCopyText(record.m_endpointProviderName, -name);
        else if (lookUp)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1254);
    }
}

// Loads this object from the stored row: readRecord fills m_endpoint, setEndpointData spreads it
// over the members, and the profile and associated endpoint names are then looked up by id. A name
// that cannot be read does not fail the call.
XdmCatalogEnum XdmEndpoint::populateThis(XdmPlatform& platform, XdmDatabaseServer& database, const char* condition,
                                         const DBBindList& binds)
{
    if (readRecord(platform, database, condition, binds, m_endpoint) != XDM_CAT_SUCCESS)
    {
        // The identifier goes into the refusal text, so it has to be settled before the reply is
        // built.
        identify();
        return xdmEndpointRefuse(m_reply, "XdmEndpoint::populateThis", xdmResult(194), 1027,
                                 xdmCategoryName(XDM_MODEL_ENDPOINT), getIdentifier());
    }
    // The command type is only lent to setEndpointData as a query and put back right after. A
    // return added between the two assignments would leave the object with the wrong command,
    // which the validations here depend on.
    const XdmCommandCategoryEnum command = m_commandType;
    // The stored row is taken as it stands: no create defaults.
    m_commandType = XDM_COMMAND_QUERY;
    setEndpointData(m_endpoint);
    m_commandType = command;
    // decodeRow reads no column for a second address or port, so values from earlier use of the
    // object are reset here.
    m_address2 = "";
    m_port2 = 0;
    m_isRedSky = m_endpoint.m_isRedSky;
    // The row holds the ids; the names come from their own tables.
    if (m_profileId > 0)
    {
        int32_t id = m_profileId;
        AucString name(69);
        if (XdmModel::populate(platform, database, id, name, XDM_MODEL_SUBSCRIBER_PROFILE, nullptr) == XDM_CAT_SUCCESS)
            m_profileName = name;
    }
    if (m_associatedEndpointId > 0)
    {
        int32_t id = m_associatedEndpointId;
        AucString name(17);
        if (XdmModel::populate(platform, database, id, name, XDM_MODEL_ENDPOINT, nullptr) == XDM_CAT_SUCCESS)
            m_associatedEndpointName = name;
    }
    // Repeated at the end because the members have changed since the object was last identified.
    identify();
    return XDM_CAT_SUCCESS;
}

// Loads the endpoint, if asked, and then its aliases. With readEndpoint false the members stay as
// they are and m_id must already hold the endpoint's id, since the alias query binds it.
XdmCatalogEnum XdmEndpoint::retrieveThis(XdmPlatform& platform, XdmDatabaseServer& database, bool readEndpoint)
{
    const char* fn = "XdmEndpoint::retrieveThis";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (readEndpoint)
        result = populateThis(platform, database, "EP_ID = ?", {DBBindValue(m_id)});
    // Cleared before the result is tested, so a failed endpoint read does not leave the aliases of
    // an earlier one behind.
    m_aliasIds.clear();
    if (result != XDM_CAT_SUCCESS)
        return result;
    const char* condition = "EP_ID = ?";
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRowsCatalogCondition, condition);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmReadBound(platform, database, XDM_MODEL_ENDPOINT_ALIAS, "select * from ALIAS_T where EP_ID = ? order by ALIAS_ID",
                     "select count(*) from ALIAS_T where EP_ID = ?", XDM_QUERY_ONE_ROW_LAST + 1, {DBBindValue(m_id)},
                     bytes, rows, code);
    // Missing data alone is not a failure: with a code of 0 or XDM_CAT_NOT_FOUND the endpoint
    // simply has no aliases, and the next check returns success. Other codes give 323.
    if (data == nullptr && code != 0 && code != XDM_CAT_NOT_FOUND)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kRowsCatalogAliasesUnreadable, rowsAliasKeyword());
        return xdmResult(323);
    }
    if (data == nullptr || rows < 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRowsCatalogAliasesRead, 0, rowsAliasKeyword());
        return XDM_CAT_SUCCESS;
    }
    if (addAlias(data.get(), bytes, rows, database) != XDM_CAT_SUCCESS)
    {
        // The reply is emptied on this path, so the caller has the result 45 to go by and no text.
        m_reply = "";
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRowsCatalogAliasesRefused, static_cast<int>(rows), rowsAliasKeyword());
        return xdmResult(45);
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRowsCatalogAliasesRead, static_cast<int>(rows), rowsAliasKeyword());
    return XDM_CAT_SUCCESS;
}

// Appends the aliases of a packed block of rows to m_aliasIds. It does not clear the list first;
// retrieveThis does that.
XdmCatalogEnum XdmEndpoint::addAlias(const char* rows, int32_t bytes, int32_t rowCount, XdmDatabaseServer& database)
{
    const char* fn = "XdmEndpoint::addAlias";
    if (rows == nullptr)
    {
        // A null block is acceptable only when no rows were announced. A positive count without
        // data contradicts itself and gives XDM_CAT_EXCEPTION.
        if (rowCount > 0)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 3);
            return XDM_CAT_EXCEPTION;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRowsCatalogNoRows, 0);
        return XDM_CAT_SUCCESS;
    }
    const int32_t width = xdmRowWidth(database, XDM_MODEL_ENDPOINT_ALIAS);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // ALIAS 132, ALIAS_ID, ALIAS_TYPE, EP_ID, REG_TYPE, CUSTOMER.
    for (int32_t i = 0; i < rowCount && width > 0 && (i + 1) * width <= bytes; ++i)
    {
        // The loop condition lets in whole rows only, so this pointer stays within the block. With
        // a width of 152 and 400 bytes, rows 0 and 1 end at 152 and 304, and a third would end at
        // 456 and is not read.
        const char* row = rows + static_cast<std::ptrdiff_t>(i) * width;
        // 152 is the 132-byte alias plus five four-byte integers. The last one read below starts
        // at 148, so a narrower row would be read past its end.
        if (width < 152)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kRowsCatalogAliasRowUnreadable, rowsAliasKeyword());
            result = XDM_CAT_EXCEPTION;
            continue;
        }
        char name[XdmEndpointAliasId::ALIAS_NAME_MAX] = {};
        xdmRowText(name, row, 0, 132);
        // Held in a variable because a stored 0 is replaced by 1 when the alias is built.
        const int32_t registration = xdmRowInt(row, 144);
        // The constructor takes the values in another order than the row: id at 132, name, type at
        // 136, customer at 148, registration at 144. EP_ID at 140 is passed over, as retrieveThis
        // selects by that id.
        m_aliasIds.add(std::make_unique<XdmEndpointAliasId>(xdmRowInt(row, 132), name,
                                                            static_cast<int16_t>(xdmRowInt(row, 136)),
                                                            xdmRowInt(row, 148), "",
                                                            static_cast<int16_t>(registration != 0 ? registration : 1)));
    }
    return result;
}

// Checks the profile against accountAuth and completes whichever of id, name and accountAuth was
// left open. All three are in and out parameters, and an id above 0 takes precedence over the
// name.
XdmCatalogEnum XdmEndpoint::populateProfile(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& profileId,
                                            AucString& profileName, int32_t& accountAuth)
{
    const bool given = profileId > 0 || profileName.length() > 0;
    // Neither 3 nor 4 leads to a profile read. A profile given together with 3 is refused with
    // 252; with 4 it is left as given.
    if (accountAuth == 3 || accountAuth == 4)
        return given && accountAuth == 3 ? xdmResult(252) : XDM_CAT_SUCCESS;
    // With neither a method nor a profile, accountAuth becomes 3. A method other than 3 or 4
    // without a profile goes on to the next check and gets 245.
    if (accountAuth <= 0 && !given)
    {
        accountAuth = 3;
        return XDM_CAT_SUCCESS;
    }
    if (!given)
        return xdmResult(245);
    // Narrows the read to profile types that suit accountAuth, so a profile of the wrong type
    // looks the same as a missing one and gives 245. For an accountAuth of 0 or less it stays
    // empty, and the type found decides further down.
    std::string typeCondition;
    if (accountAuth == AUTH_SUBSCRIBER_BASED)
        typeCondition = " and (PROFILE_TYPE = 1 or PROFILE_TYPE between 3 and 6)";
    else if (accountAuth == 2)
        typeCondition = " and PROFILE_TYPE = 2";
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data;
    if (profileId > 0)
        data = xdmReadBound(platform, database, XDM_MODEL_SUBSCRIBER_PROFILE,
                            ("select * from SUBSCRIBER_PROFILE_T where SUBSCRIBER_INDEX = ?" + typeCondition).c_str(),
                            nullptr, XDM_QUERY_ONE_ROW_FIRST, {DBBindValue(profileId)}, bytes, rows, code);
    else
        data = xdmReadBound(platform, database, XDM_MODEL_SUBSCRIBER_PROFILE,
                            ("select * from SUBSCRIBER_PROFILE_T where SUBSCRIBER_ID = ?" + typeCondition).c_str(),
                            nullptr, XDM_QUERY_ONE_ROW_FIRST, {DBBindValue(std::string(-profileName))}, bytes, rows,
                            code);
    // SUBSCRIBER_ID 68, SUBSCRIBER_INDEX, RA_ID, COS_ID, CALLING_LOC_ID, PROFILE_TYPE.
    if (data == nullptr || rows < 1 || bytes < 88)
        return xdmResult(245);
    // The 68 characters of SUBSCRIBER_ID plus the terminator.
    char name[69] = {};
    xdmRowText(name, data.get(), 0, 68);
    profileName = name;
    // Id and name are both taken from the row, so a caller who gave only the name gets the id as
    // well, and the reverse.
    profileId = xdmRowInt(data.get(), 68);
    // Derives the method from PROFILE_TYPE, at offset 84 after the name and four integers. With
    // accountAuth 0, type 2 gives 2 and type 4 gives AUTH_SUBSCRIBER_BASED, while a type of 0
    // leaves accountAuth unchanged.
    if (accountAuth <= 0)
    {
        const int32_t type = xdmRowInt(data.get(), 84);
        if (type == 2)
            accountAuth = 2;
        else if (type > 0)
            accountAuth = AUTH_SUBSCRIBER_BASED;
    }
    return XDM_CAT_SUCCESS;
}

// Decides whether this endpoint may be associated with the one named by id or name. It tests
// existence, authentication method and free places in turn, and for a modify also the chain behind
// that endpoint.
XdmCatalogEnum XdmEndpoint::validateAssociatedEndpoint(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       int32_t& id, AucString& name)
{
    // An empty name or "_" with id 0 means no association: the name is cleared and the call
    // succeeds. With a negative id the same names are refused with 257.
    if (id < 1 && (name.length() == 0 || std::strcmp(-name, "_") == 0))
    {
        if (id != 0)
            return xdmResult(257);
        name = "";
        return XDM_CAT_SUCCESS;
    }
    if (XdmModel::populate(platform, database, id, name, XDM_MODEL_ENDPOINT, nullptr) != XDM_CAT_SUCCESS)
        return xdmResult(257);
    // The other endpoint is read into its own object, so this object's members and m_endpoint stay
    // untouched.
    XdmEndpoint associated;
    associated.setId(id);
    if (associated.populateThis(platform, database, "EP_ID = ?", {DBBindValue(id)}) != XDM_CAT_SUCCESS)
        return xdmResult(257);
    if (associated.m_endpoint.m_accountAuth == AUTH_SUBSCRIBER_BASED)
        return xdmResult(202);
    // Called on this object with the other endpoint's record, so this command and its change flags
    // decide whether the limit is tested at all.
    if (validateMaxBranchUsers(platform, database, associated.m_endpoint) != XDM_CAT_SUCCESS)
        return xdmResult(285);
    if (m_commandType != XDM_COMMAND_MODIFY)
        return XDM_CAT_SUCCESS;
    // A modify follows the chain: no loop back here, no longer than allowed.
    int32_t next = associated.m_endpoint.m_associatedEndpointId;
    // Runs at least once, so a direct loop is noticed even with a limit of 0. With a limit of 3,
    // associated endpoint 20 and the chain 20, 30, 40, the third pass sees 0 and succeeds; if 40
    // led on to 50, that pass would break and end in 204.
    for (int32_t link = 0; link < (m_maxAssocEpInChain > 0 ? m_maxAssocEpInChain : 1); ++link)
    {
        if (next == 0)
            return XDM_CAT_SUCCESS;
        if (next == m_id)
            return xdmResult(203);
        // Stops before another link is read once the limit is reached; next is not 0 at this
        // point, so the chain counts as too long.
        if (link + 1 >= m_maxAssocEpInChain)
            break;
        int32_t further = 0;
        // xdmCountBound serves here to fetch a single integer, the id of the next endpoint, not a
        // count.
        if (!xdmCountBound(platform, database, "select ASSOC_EP_ID from ENDPOINT_T where EP_ID = ?",
                           {DBBindValue(next)}, further))
            return XDM_CAT_SUCCESS;
        next = further;
    }
    return next == 0 ? XDM_CAT_SUCCESS : xdmResult(204);
}

// Tests whether the given endpoint can take one more associated endpoint. Outside a create this
// matters only when bit 0x200000 of m_changeFlags is set.
XdmCatalogEnum XdmEndpoint::validateMaxBranchUsers(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   const XdmEndpoint_t& endpoint)
{
    if (m_commandType != XDM_COMMAND_CREATE && (m_changeFlags & 0x200000) == 0)
        return XDM_CAT_SUCCESS;
    // A stored limit of 0 means no limit.
    if (endpoint.m_branchMaxUsers == 0)
        return XDM_CAT_SUCCESS;
    // The count excludes the association being asked for, hence the strict comparison: with a
    // limit of 5, four stored ones leave room and five give 285. A count that cannot be read is
    // refused as well.
    int32_t count = 0;
    if (xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where ASSOC_EP_ID = ?",
                      {DBBindValue(endpoint.m_id)}, count) &&
        count < endpoint.m_branchMaxUsers)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_CATALOG("XdmEndpoint::validateMaxBranchUsers", XDM_LEVEL_FLOW, 285, static_cast<int>(endpoint.m_id));
    return xdmResult(285);
}

// Tells whether the profile has NUMBER_PLAN_ID 9999, looking it up by id when that is above 0 and
// by name otherwise. A failed count answers false.
bool XdmEndpoint::isProfileGNP(XdmPlatform& platform, XdmDatabaseServer& database, int32_t profileId,
                               const AucString& profileName)
{
    const char* fn = "XdmEndpoint::isProfileGNP";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Profile Id: %d", fn, __LINE__, static_cast<int>(profileId));
    const bool byId = profileId > 0;
    const char* statement =
        byId ? "select count(*) from SUBSCRIBER_PROFILE_T where NUMBER_PLAN_ID = 9999 and SUBSCRIBER_INDEX = ?"
             : "select count(*) from SUBSCRIBER_PROFILE_T where NUMBER_PLAN_ID = 9999 and SUBSCRIBER_ID = ?";
    // This text is for the trace only. The statement binds the plain name, since quotes added here
    // would become part of the value compared.
    const std::string value = byId ? std::to_string(profileId) : XdmStringManip::quote(-profileName);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Count query: %s (%s)", fn, __LINE__, statement, value.c_str());
    int32_t count = 0;
    const bool counted =
        byId ? xdmCountBound(platform, database, statement, {DBBindValue(profileId)}, count)
             : xdmCountBound(platform, database, statement, {DBBindValue(std::string(-profileName))}, count);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint Profile ID: %d, Count: %d, IsGNP: %d", fn, __LINE__,
                     static_cast<int>(profileId), static_cast<int>(count), counted && count > 0 ? 1 : 0);
    return counted && count > 0;
}

// No matching endpoints is a success with a count of 0; XDM_CAT_NOT_FOUND is returned when the
// count itself could not be read.
XdmCatalogEnum XdmEndpoint::retrieveRedSkyCount(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    if (!xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where ISREDSKY > 0", {}, count))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Failed to count RedSky endpoints. Result: %d",
                         "XdmEndpoint::retrieveRedSkyCount", __LINE__, 1026);
        return XDM_CAT_NOT_FOUND;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Found %d RedSky endpoints", "XdmEndpoint::retrieveRedSkyCount", __LINE__,
                     static_cast<int>(count));
    return XDM_CAT_SUCCESS;
}

// Asks the stored table by name rather than m_isRedSky, so the answer reflects what is saved and
// not what the current command has set.
bool XdmEndpoint::isAlreadyRedSky(XdmPlatform& platform, XdmDatabaseServer& database)
{
    int32_t count = 0;
    const bool counted = xdmCountBound(platform, database,
                                       "select count(*) from ENDPOINT_T where EP_NAME = ? and ISREDSKY = 1",
                                       {DBBindValue(std::string(getName()))}, count);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Is already RedSky endpoint: %d", "XdmEndpoint::isAlreadyRedSky",
                     __LINE__, counted && count > 0 ? 1 : 0);
    return counted && count > 0;
}

// Reads the number plan, class of service and rate area of a profile. An id of 0 or less returns
// the default-constructed values without touching the database.
XdmEndpoint::sProfileClass XdmEndpoint::readProfileClass(XdmPlatform& platform, XdmDatabaseServer& database,
                                                         int32_t profileId)
{
    sProfileClass profile;
    if (profileId <= 0)
        return profile;
    // One bind list serves three separate reads whose results are not tested, so one failing does
    // not stop the others. The coalesce turns a NULL column into 0.
    const DBBindList binds{DBBindValue(profileId)};
    xdmCountBound(platform, database,
                  "select coalesce(NUMBER_PLAN_ID, 0) from SUBSCRIBER_PROFILE_T where SUBSCRIBER_INDEX = ?", binds,
                  profile.m_planId);
    xdmCountBound(platform, database, "select coalesce(COS_ID, 0) from SUBSCRIBER_PROFILE_T where SUBSCRIBER_INDEX = ?",
                  binds, profile.m_classOfService);
    xdmCountBound(platform, database, "select coalesce(RA_ID, 0) from SUBSCRIBER_PROFILE_T where SUBSCRIBER_INDEX = ?",
                  binds, profile.m_rateArea);
    return profile;
}

// True when the number is stored in E164_DN_T; a failed count gives false. dn must not be null,
// because a std::string is built from it.
bool XdmEndpoint::homeDnExists(XdmPlatform& platform, XdmDatabaseServer& database, const char* dn)
{
    int32_t count = 0;
    return xdmCountBound(platform, database, "select count(*) from E164_DN_T where SUBSCRIBER_DN = ?",
                         {DBBindValue(std::string(dn))}, count) &&
           count > 0;
}
} // namespace XDM
