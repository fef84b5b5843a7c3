// The endpoint model's look-ups outside one command's members: an endpoint
// from the translation data by id or alias, the endpoints of a condition
// from the database, the walk of endpoint types of the count command, the
// count of H.323 endpoints, and the trace lines of an endpoint.
#include "XdmEndpointModel.h"

#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointReply.h"
#include "XdmPlatform.h"
#include "XlaEpInfo.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// Reported for a failed look-up together with the description that retrieveThis was given, so the
// trace shows which id or alias was asked for.
constexpr int kLookupCatalogNotFound = 1027;
constexpr int kLookupCatalogCondition = 70;
// The reply's attribute bits the record does not keep: the transport bits
// (0x1, 0x2, 0x4), server failover (0x20, kept apart), keyset (0x40) and
// the two top bits.
constexpr int32_t kLookupAttributeMask = 0x3FFFFF98;

// Copies text between fixed fields without relying on a terminator in the source. At most limit
// bytes are read, the text is cut to N - 1 characters, and the rest of the field is zeroed. With N
// = 8, a ten-character source leaves seven characters and one zero byte.
template <std::size_t N>
void lookupCopy(char (&out)[N], const char* in, std::size_t limit)
{
    // Callers pass the size of the source field as limit, so a field filled to its last byte is
    // not read past its end. A null source gives an empty text.
    std::size_t n = in != nullptr ? ::strnlen(in, limit) : 0;
    if (n > N - 1)
        n = N - 1;
    std::memcpy(out, in, n);
    // Fills at least one byte because n is at most N - 1. This terminates the text and removes
    // whatever a longer earlier value left behind.
    std::memset(out + n, 0, N - n);
}

// Reads a record field for the trace lines; a field with no terminator yields all its N
// characters.
template <std::size_t N>
std::string lookupText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}
} // namespace

// Shared second half of the look-ups by id and by alias: the caller fills the key into the
// request, and this method sends it and turns the reply into a record. The description serves only
// the warning trace.
XdmCatalogEnum XdmEndpoint::retrieveThis(XdmPlatform& platform, XLA::XlaEpInfoRequestMsg& request,
                                         XLA::XlaEpInfoReplyMsg& reply, XdmEndpoint_t& r, const char* description)
{
    const char* fn = "XdmEndpoint::retrieveThis";
    lookupCopy(request.m_requester, platform.getProcess(), sizeof request.m_requester);
    // A usable reply needs all four: the call answers 1, the endpoint was found, its data is valid
    // and its id is positive. Otherwise 194 is returned, and r still holds what the caller passed
    // in, since it is cleared only after this check.
    if (XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND || reply.m_dataInvalid ||
        reply.m_epId <= 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kLookupCatalogNotFound, "endpoint",
                          description != nullptr ? description : "");
        return xdmResult(194);
    }
    // Fields the reply does not supply keep their cleared values, so a record reused by the caller
    // carries nothing over from an earlier endpoint.
    r.clear();
    r.m_id = reply.m_epId;
    r.m_endpointType = static_cast<int16_t>(reply.m_endpointType);
    r.m_associatedEndpointId = reply.m_associatedEpId;
    r.m_accountAuth = static_cast<int16_t>(reply.m_accountAuth);
    r.m_profileId = reply.m_epProfileId;
    r.m_sessions = reply.m_maxSess;
    r.m_maxOriginatingSessionLimit = reply.m_origMaxSess;
    r.m_maxTerminatingSessionLimit = reply.m_termMaxSess;
    getRegisterProcess(reply.m_clusterNodeId, r.m_registerProcess);
    // The transport is worked out from the reply's unmasked attributes. The record's own
    // m_attributes could not serve here, because the mask drops the transport bits.
    r.m_transport = static_cast<int16_t>(
        GetEndpointTransportType(static_cast<int32_t>(reply.m_attributes), static_cast<int32_t>(reply.m_attributes3)));
    // Reply attributes of 0xA9 are kept as 0x88: the mask removes 0x01 and 0x20, and the failover
    // bit lives on in m_serverFailover.
    r.m_attributes = static_cast<int32_t>(reply.m_attributes) & kLookupAttributeMask;
    r.m_serverFailover = static_cast<int16_t>((reply.m_attributes & ATTR_SERVER_FAILOVER) != 0 ? 1 : 0);
    r.m_timeToLive = reply.m_timeToLive;
    // The address of record a registration brought, else the provisioned one.
    if (reply.m_registeredAor[0] != '\0')
        lookupCopy(r.m_addressOfRecord, reply.m_registeredAor, sizeof reply.m_registeredAor);
    else
        lookupCopy(r.m_addressOfRecord, reply.m_addressOfRecord, sizeof reply.m_addressOfRecord);
    r.m_attributes2 = static_cast<int32_t>(reply.m_attributes2);
    // Derived from the second attribute word, so it has to follow the assignment of m_attributes2.
    r.m_registrationState = static_cast<int16_t>(getRegistrationState(r.m_attributes2));
    r.m_attributes3 = static_cast<int32_t>(reply.m_attributes3);
    r.m_srtpType = static_cast<int16_t>(reply.m_srtp);
    lookupCopy(r.m_defaultHomeDn, reply.m_defaultHomeDn, sizeof reply.m_defaultHomeDn);
    r.m_bestEffortSRTPwSDES = static_cast<int16_t>(reply.m_sdesSupport);
    r.m_anatSupport = static_cast<int16_t>(reply.m_anat);
    const int16_t rrq = reply.m_registered ? XDM_RRQ_STATE_REGISTERED : XDM_RRQ_STATE_UNREGISTERED;
    // The registration state sits in bits 2 and 3 of the word. The mask 0x000C clears just these
    // two, so the type, granted, admin and operational parts stay as they were; a state of 2 goes
    // in as 0x8.
    r.m_registration = static_cast<uint16_t>((r.m_registration & ~0x000C) | (rrq << 2));
    r.m_attributes4 = static_cast<int32_t>(reply.m_attributes4);
    r.m_iceSupport = static_cast<int16_t>(reply.m_ice);
    r.m_aeiSupport = static_cast<int16_t>(reply.m_aei);
    r.m_dtlsSupport = static_cast<int16_t>(reply.m_dtls);
    r.m_sipUaForkingSupport = static_cast<int16_t>(reply.m_sipUaForkingSupport);
    r.m_srtpMode = static_cast<int16_t>(reply.m_srtpMode);
    lookupCopy(r.m_associatedSubscriberDn, reply.m_associatedSubscriberDn, sizeof reply.m_associatedSubscriberDn);
    r.m_vip = static_cast<int16_t>(reply.m_vip ? 1 : 0);
    lookupCopy(r.m_name, reply.m_epName, sizeof reply.m_epName);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::retrieveEndpointById(XdmPlatform& platform, int32_t id, XdmEndpoint_t& record)
{
    XLA::XlaEpInfoRequestMsg request;
    request.m_epId = id;
    XLA::XlaEpInfoReplyMsg reply;
    char description[40] = {};
    // The longest text is 15 characters plus the 11 of the lowest 32-bit number, which fits the 40
    // bytes with its terminator.
    std::snprintf(description, sizeof description, "By endpoint ID=%d", static_cast<int>(id));
    return retrieveThis(platform, request, reply, record, description);
}

// Needs a first alias; the second is optional and may be null. On failure the warning names the
// first alias only.
XdmCatalogEnum XdmEndpoint::retrieveEndpointByAlias(XdmPlatform& platform, const char* alias, const char* second,
                                                    XdmEndpoint_t& record)
{
    XLA::XlaEpInfoRequestMsg request;
    // A null alias, or one the request does not accept, ends with the same 194 as an endpoint that
    // is not found, but without a trace line.
    if (alias == nullptr || !request.addAlias(alias))
        return xdmResult(194);
    if (second != nullptr)
        request.addAlias(second);
    XLA::XlaEpInfoReplyMsg reply;
    return retrieveThis(platform, request, reply, record, alias);
}

// Appends the matching endpoints to the list and returns how many were added. Zero stands for no
// match as well as for a failed read, so a caller cannot tell the two apart. Entries already in
// the list are left alone.
int32_t XdmEndpoint::query(XdmPlatform& platform, XdmDatabaseServer& database, const char* condition,
                           const DBBindList& binds, XdmOwnedList<XdmEndpoint_t>& list)
{
    const char* fn = "XdmEndpoint::query";
    // The condition is put into the statement as text, with its values expected in binds, one for
    // each placeholder. A null or empty condition selects the whole table.
    const std::string where = condition != nullptr && *condition != '\0' ? std::string(" where ") + condition : "";
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kLookupCatalogCondition, condition != nullptr ? condition : "");
    const std::string select = "select * from ENDPOINT_T" + where;
    // Uses the same where clause as the select, so both statements take the same binds and the
    // count fits the rows read.
    const std::string counting = "select count(*) from ENDPOINT_T" + where;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_ENDPOINT, select.c_str(),
                                                counting.c_str(), XDM_QUERY_ONE_ROW_LAST + 1, binds, bytes, rows, code);
    if (data == nullptr || rows <= 0)
        return 0;
    const int32_t width = xdmRowWidth(database, XDM_MODEL_ENDPOINT);
    // The rows lie back to back, width bytes each, and must all fit the bytes returned. The
    // product is formed in 64 bits: 2,000 bytes times 2,000,000 rows would overflow a 32-bit
    // integer.
    if (width <= 0 || static_cast<int64_t>(width) * rows > bytes)
        return 0;
    int32_t added = 0;
    for (int32_t i = 0; i < rows; ++i)
    {
        auto record = std::make_unique<XdmEndpoint_t>();
        // A row that cannot be decoded ends the walk; the rows before it stay in the list and are
        // counted.
        if (!decodeRow(database, data.get() + static_cast<std::ptrdiff_t>(i) * width, width, *record))
            break;
        list.add(std::move(record));
        ++added;
    }
    return added;
}

// Starts the walk over endpoint types: a negative type means all of them and begins at 0, any
// other type begins at itself.
int32_t XdmEndpoint::getFirst(int32_t type) { return type < 0 ? 0 : type; }

// Steps the walk, which from getFirst(-1) runs 0, 1, 2, 3 and then gives -1. The caller must stop
// at -1, because passing it in again falls to the default and restarts at 0.
int32_t XdmEndpoint::getNext(int32_t type)
{
    switch (type)
    {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return -1;
    default: return 0;
    }
}

// Counts the rows whose type is 0, 1 or 2. A failed count is returned as 0, just like an empty
// table.
int32_t XdmEndpoint::countH323Endpoints(XdmPlatform& platform, XdmDatabaseServer& database)
{
    int32_t n = 0;
    if (!xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where EP_TYPE in (0, 1, 2)", {}, n))
        return 0;
    return n;
}

void XdmEndpoint::traceThis(const char* fn, short line) const
{
    // Tested before the record is built, so that nothing is copied while flow tracing is off.
    if (!XdmTracing::isActive(XDM_LEVEL_FLOW))
        return;
    XdmEndpoint_t record;
    getEndpointData(record);
    traceThis(fn, line, record);
}

// Traces a record without needing it loaded into the model. The level is tested here again because
// callers can come directly with a record.
void XdmEndpoint::traceThis(const char* fn, short line, const XdmEndpoint_t& r)
{
    if (!XdmTracing::isActive(XDM_LEVEL_FLOW))
        return;
    const int16_t word = static_cast<int16_t>(r.m_registration);
    // The word is taken apart from the top: operational state in bits 9-10, admin state in 7-8,
    // granted in 4-6, registration state in 2-3 and type in 0-1. For example 0x4A9 gives 2, 1, 2,
    // 2 and 1.
    const int16_t oper = static_cast<int16_t>((r.m_registration >> 9) & 0x3);
    const int16_t admin = static_cast<int16_t>((r.m_registration >> 7) & 0x3);
    const int16_t granted = static_cast<int16_t>((r.m_registration >> 4) & 0x7);
    const int16_t state = static_cast<int16_t>((r.m_registration >> 2) & 0x3);
    const int16_t type = static_cast<int16_t>(r.m_registration & 0x3);
    XdmTracing::traceDirect(XDM_LEVEL_FLOW,
                            "%s:%d> Registration %d: OperState(%s) AdminState(%s) Granted(%s) State(%s) Type(%s)", fn,
                            static_cast<int>(line), static_cast<int>(word), StrEndpointState(oper),
                            StrEndpointState(admin), StrAuthGranted(granted), StrRrqState(state), StrRrqType(type));
    // Each lookupText result is a temporary that lives until the end of the whole call, which
    // keeps its c_str() valid. Storing such a pointer in a variable beforehand would leave it
    // dangling.
    XdmTracing::traceDirect(XDM_LEVEL_FLOW,
                            "%s:%d> {id=%d,name=%s,type=%d,nniType=%d,ip=%s:%d,ip2=%s:%d,transport=%d,branchType=%s,"
                            "branchMaxUsers=%d,ttl=%d,rrqId=%d,accountAuth=%d}",
                            fn, static_cast<int>(line), r.m_id, lookupText(r.m_name).c_str(), r.m_endpointType,
                            r.m_endpointNNIType, lookupText(r.m_ipAddress).c_str(), r.m_port,
                            lookupText(r.m_altIpAddress).c_str(), r.m_altPort, r.m_transport,
                            lookupText(r.m_epBranchType).c_str(), r.m_branchMaxUsers, r.m_timeToLive, r.m_rrqId,
                            r.m_accountAuth);
    XdmTracing::traceDirect(
        XDM_LEVEL_FLOW,
        "%s:%d> {Prof(%d,%s),sess=%d,aor=%s,sF=%d,cId=%d,kU=%d,cc=%s,assocEp(%d,%s),ivtgND=%s,sess(orig=%d,term=%d),"
        "srtp=%d,vip=%d,dnsSrv=%d,defaultHomeDn=%s,locDomName=%s,associatedSubscriberDn=%s}",
        fn, static_cast<int>(line), r.m_profileId, lookupText(r.m_profileName).c_str(), r.m_sessions,
        lookupText(r.m_addressOfRecord).c_str(), r.m_serverFailover, r.m_connectionId, r.m_keysetUse,
        lookupText(r.m_countryCode).c_str(), r.m_associatedEndpointId, lookupText(r.m_associatedEndpointName).c_str(),
        lookupText(r.m_ivtgNameDomain).c_str(), r.m_maxOriginatingSessionLimit, r.m_maxTerminatingSessionLimit,
        r.m_srtpType, r.m_vip, r.m_dnsSrv, lookupText(r.m_defaultHomeDn).c_str(),
        lookupText(r.m_locationDomainName).c_str(), lookupText(r.m_associatedSubscriberDn).c_str());
    XdmTracing::traceDirect(
        XDM_LEVEL_FLOW,
        "%s:%d> {Loc(%d,%s,code=%s),Prov(%d,%s),newName=%s,srtpSdes=%d,anatSupport=%d,lastUpdate=%s,mgmtAddr=%s,"
        "ocTimer=%d,pbTimer=%d,iceSupport=%d,isRedSky=%d,aeiSupport=%d,dtlsSupport=%d,sipUaForkingSupport=%d,"
        "srtpMode=%d}",
        fn, static_cast<int>(line), r.m_endpointLocationID, lookupText(r.m_endpointLocationName).c_str(),
        lookupText(r.m_endpointLocationCode).c_str(), r.m_endpointProviderID,
        lookupText(r.m_endpointProviderName).c_str(), lookupText(r.m_newName).c_str(), r.m_bestEffortSRTPwSDES,
        r.m_anatSupport, lookupText(r.m_dateLastUpdate).c_str(), lookupText(r.m_mgmtIpAddress).c_str(),
        r.m_outCallTimer, r.m_proxyBypassTimer, r.m_iceSupport, r.m_isRedSky ? 1 : 0, r.m_aeiSupport, r.m_dtlsSupport,
        r.m_sipUaForkingSupport, r.m_srtpMode);
    // Each attribute word is printed beside its update flags, the bits a modify takes from the
    // command; the casts give %X the unsigned type it expects.
    XdmTracing::traceDirect(XDM_LEVEL_FLOW,
                            "%s:%d> {attrs(%X,flags=%X), attrs2(%X,flags=%X), attrs3(%X,flags=%X), attrs4(%X,flags=%X)}",
                            fn, static_cast<int>(line), static_cast<unsigned>(r.m_attributes),
                            static_cast<unsigned>(r.m_attributesUpdateFlags), static_cast<unsigned>(r.m_attributes2),
                            static_cast<unsigned>(r.m_attributes2UpdateFlags), static_cast<unsigned>(r.m_attributes3),
                            static_cast<unsigned>(r.m_attributes3UpdateFlags), static_cast<unsigned>(r.m_attributes4),
                            static_cast<unsigned>(r.m_attributes4UpdateFlags));
}
} // namespace XDM
