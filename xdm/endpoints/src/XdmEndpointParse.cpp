// The endpoint model's parsing of command records.
#include "XdmEndpointModel.h"

#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPropagateEndpoint.h"
#include "XdmServerTrace.h"

#include <algorithm>

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// The XdmCatalogEnum constants are statuses handed back to the caller, while the int constants are
// message numbers for the trace. The two can differ for the same condition: a negative endpoint
// count traces 1062 but returns 34. Change one without the other only on purpose.
constexpr XdmCatalogEnum kEndpointBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr int kEndpointCatalogParsePropagate = 26;
constexpr int kEndpointCatalogPropagateParsed = 19;
constexpr int kEndpointCatalogParseCreate = 20;
constexpr int kEndpointCatalogParseRemove = 22;
constexpr int kEndpointCatalogParseQuery = 23;
constexpr int kEndpointCatalogParseCount = 25;
constexpr int kEndpointCatalogQueryControls = 36;
constexpr int kEndpointCatalogNegativeCount = 1062;
constexpr XdmCatalogEnum kEndpointQueryControls = static_cast<XdmCatalogEnum>(36);
constexpr XdmCatalogEnum kEndpointNegativeCount = static_cast<XdmCatalogEnum>(34);
constexpr int32_t kEndpointQueryReplyLimit = 2000;

} // namespace

// Copies the limits out of the configuration so that later checks need not consult it again. The
// answer is the base class's, so a failure there is reported after the members here have already
// changed.
XdmCatalogEnum XdmEndpoint::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getOfficeCountryCode(minimum, maximum, characters);
    m_countryCodeRange.set(minimum, maximum, characters);
    // The session ranges are fixed here and not read from the configuration. The two halves add up
    // to the whole: 5000 originating plus 5000 terminating gives 10000, so a change to one bound
    // calls for a look at the other two.
    m_sessionRange.set(0, 10000);
    m_origSessionRange.set(0, 5000);
    m_termSessionRange.set(0, 5000);
    m_maxDeviceContacts = configuration.getMaximumDeviceContacts();
    m_maxKeysetContacts = configuration.getMaximumKeysetContacts();
    m_maxNonKeysetContacts = configuration.getMaximumNonKeysetContacts();
    m_maxAssocEpInChain = configuration.getMaxAssocEpNumberInChain();
    // The three contact limits are held twice, in this object and in m_contact, and have to be set
    // together or the two would disagree.
    m_contact.setMaxDeviceContacts(m_maxDeviceContacts);
    m_contact.setMaxKeysetContacts(m_maxKeysetContacts);
    m_contact.setMaxNonKeysetContacts(m_maxNonKeysetContacts);
    return XdmNode::setConfiguration(configuration);
}

XdmCatalogEnum XdmEndpoint::identify() { return XdmModel::identify(m_identifier, m_id, m_name); }

// Fills the endpoint from a create record. Nothing is assigned before the decode succeeds, so a
// refused payload leaves the members as they were.
XdmCatalogEnum XdmEndpoint::parseCreate(const void* payload, int32_t length)
{
    const char* fn = "XdmEndpoint::parseCreate";
    auto record = std::make_unique<XdmCreateEndpoint_t>();
    if (!xdmDecodeExact(*record, payload, length, kEndpointCatalogParseCreate, fn))
        return kEndpointBadPayload;
    // The record's conversion cuts the alias count to ten.
    record->xlaConvert();
    setEndpointData(record->m_endpoint);
    // These five defaults are set after setEndpointData, so they stand whatever that call did to
    // the same members. Moving them above it could let the record's values win.
    m_iceSupport = getDefaultIceSupport();
    m_aeiSupport = getDefaultAeiSupport();
    m_dtlsSupport = getDefaultDtlsSupport();
    m_sipUaForkingSupport = getDefaultSipUaForkingSupport();
    m_srtpMode = getDefaultSrtpMode();
    // Keeps the loop inside m_aliases whatever the count says: -3 becomes 0 and adds no alias, and
    // a count above XDM_MAX_ALIASES stops at that limit.
    const int32_t aliases = std::clamp<int32_t>(record->m_aliasCount, 0, XDM_MAX_ALIASES);
    for (int32_t i = 0; i < aliases; ++i)
    {
        XdmAlias_t& alias = record->m_aliases[i];
        char bracketed[XdmEndpointAliasId::ALIAS_NAME_MAX] = {};
        // The name field has a fixed width and may fill it without a closing null, so strnlen
        // bounds the read and the temporary string supplies the terminator that c_str() needs.
        addBracketsToIpAddress(std::string(alias.m_aliasName, strnlen(alias.m_aliasName, sizeof alias.m_aliasName))
                                   .c_str(),
                               bracketed, sizeof bracketed);
        // The bracketed form is written back into the record first, because the alias object below
        // is built from alias.m_aliasName and must receive the address in that form.
        xdmCopyText(alias.m_aliasName, bracketed);
        m_aliasIds.add(std::make_unique<XdmEndpointAliasId>(
            alias.m_aliasId, alias.m_aliasName, alias.m_aliasType, alias.m_customerId,
            std::string(alias.m_customerName, strnlen(alias.m_customerName, sizeof alias.m_customerName)).c_str(), 0));
    }
    m_context = record->getContext();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> endpoint %s, type %d, aliases %d", fn, __LINE__, getName(),
                     static_cast<int>(m_type), static_cast<int>(m_aliasIds.size()));
    traceThis(fn, __LINE__);
    return XDM_CAT_SUCCESS;
}

// Turns a remove record into the id, the type and a list of node pairs; the removal itself is not
// done here.
XdmCatalogEnum XdmEndpoint::parseRemove(const void* payload, int32_t length)
{
    const char* fn = "XdmEndpoint::parseRemove";
    XdmRemoveEndpoint_t record;
    if (!xdmDecodeExact(record, payload, length, kEndpointCatalogParseRemove, fn))
        return kEndpointBadPayload;
    record.xlaConvert();
    m_id = record.m_endpointId;
    m_type = record.m_endpointType;
    // A negative count gives no pairs and a large one is cut to XDM_MAX_ALIASES, so the index
    // below stays within that bound.
    const int32_t pairs = std::clamp<int32_t>(record.m_endpointCount, 0, XDM_MAX_ALIASES);
    for (int32_t i = 0; i < pairs; ++i)
    {
        const XdmNodePair_t& pair = record.m_endpoints[i];
        addNode(pair.m_nodeId, std::string(pair.m_nodeName, strnlen(pair.m_nodeName, sizeof pair.m_nodeName)).c_str());
    }
    m_state = 0;
    m_context = record.getContext();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d, type=%d, pairs=%d", fn, __LINE__, static_cast<int>(m_id),
                     static_cast<int>(m_type), static_cast<int>(pairs));
    traceThis(fn, __LINE__);
    return XDM_CAT_SUCCESS;
}

// Reads the query controls first and the filters second. The reply limit is stored before the
// decode, so it is in place even when the payload is refused, while the filter members change only
// after both control checks have passed.
XdmCatalogEnum XdmEndpoint::parseQuery(const void* payload, int32_t length)
{
    const char* fn = "XdmEndpoint::parseQuery";
    m_maximumBlock = kEndpointQueryReplyLimit;
    auto record = std::make_unique<XdmQueryEndpoint_t>();
    if (!xdmDecodeExact(*record, payload, length, kEndpointCatalogParseQuery, fn))
        return kEndpointBadPayload;
    record->xlaConvert();
    // Controls that had to be put right (a negative start, size or block) are refused.
    if (setQuery(record.get()) != 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kEndpointCatalogQueryControls);
        return kEndpointQueryControls;
    }
    // Zero is accepted and simply adds no names. Refusing a negative count here is also why the
    // loop further down needs only an upper bound.
    if (record->m_endpointCount < 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEndpointCatalogNegativeCount, static_cast<int>(record->m_endpointCount),
                          xdmCategoryName(XDM_MODEL_ENDPOINT));
        return kEndpointNegativeCount;
    }
    m_id = record->m_endpointId;
    m_type = record->m_endpointType;
    m_accountAuth = record->m_accountAuth;
    m_associatedServer = record->getAssociatedServer();
    m_queryEpType = record->m_queryEndpointType;
    m_businessGroupId = record->m_bgId;
    m_vip = record->m_vip;
    m_opStateFilter = record->m_operationalState;
    m_outCallTimer = record->m_outCallTimer;
    m_proxyBypassTimer = record->m_proxyBypassTimer;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> numEps=%d,id=%d,type=%d,accAuth=%d,assocServer=%d,queryEpType=%d,bgId=%d,vip=%d,"
                     "opState=%d,outCallT=%d,prxBpssT=%d",
                     fn, __LINE__, static_cast<int>(record->m_endpointCount), static_cast<int>(m_id),
                     static_cast<int>(m_type), static_cast<int>(m_accountAuth), m_associatedServer ? 1 : 0,
                     static_cast<int>(m_queryEpType), static_cast<int>(m_businessGroupId), static_cast<int>(m_vip),
                     static_cast<int>(m_opStateFilter), static_cast<int>(m_outCallTimer),
                     static_cast<int>(m_proxyBypassTimer));
    // Names past XDM_MAX_QUERY_ENDPOINTS are not read, even when the record claims more.
    const int32_t names = std::min<int32_t>(record->m_endpointCount, XDM_MAX_QUERY_ENDPOINTS);
    for (int32_t i = 0; i < names; ++i)
    {
        const std::string name(record->m_endpoints[i], strnlen(record->m_endpoints[i], sizeof record->m_endpoints[i]));
        // A blank entry is skipped without ending the loop, so names after a gap are still added.
        // The traced index is therefore the position in the record, not in the resulting name
        // list.
        if (name.empty())
            continue;
        addName(name.c_str());
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> endpoint[%d]=%s", fn, __LINE__, static_cast<int>(i), name.c_str());
    }
    return XDM_CAT_SUCCESS;
}

// Stores what is to be counted, and counts nothing itself. The object type goes through
// XlaEndpointType before it is kept as m_type, and the restriction value becomes m_countKind.
XdmCatalogEnum XdmEndpoint::parseCount(const void* payload, int32_t length)
{
    const char* fn = "XdmEndpoint::parseCount";
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, kEndpointCatalogParseCount, fn))
        return kEndpointBadPayload;
    m_type = XlaEndpointType(record.m_objectType);
    m_countKind = record.m_restrictionValue;
    m_context = record.getContext();
    return XDM_CAT_SUCCESS;
}

// Decodes in two stages, first the fixed image and then the XLA row inside it. Both must succeed
// before any member changes, and both report the same message and status on failure.
XdmCatalogEnum XdmEndpoint::parsePropagate(const void* payload, int32_t length)
{
    const char* fn = "XdmEndpoint::parsePropagate";
    XdmPropagateEndpoint_t record;
    // The null test comes first because a null payload may still arrive with the right length. The
    // length must equal IMAGE_SIZE exactly; set() is reached only when both tests pass.
    if (payload == nullptr || length != XdmPropagateEndpoint_t::IMAGE_SIZE ||
        !record.set(static_cast<const unsigned char*>(payload), length))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kEndpointCatalogParsePropagate, static_cast<int>(length));
        return kEndpointBadPayload;
    }
    XLA::Endpoint row;
    if (!record.row(row))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kEndpointCatalogParsePropagate, static_cast<int>(length));
        return kEndpointBadPayload;
    }
    // Set before the state is looked at, since the check for a created endpoint below asks
    // getSubCommand().
    setSubCommand(static_cast<XdmCommandCategoryEnum>(record.m_commandCategory));
    m_context = record.getContext();
    setName(xdmFieldText(record.m_name).c_str());
    setAddress(xdmFieldText(record.m_address).c_str());
    m_address2 = xdmFieldText(record.m_address2).c_str();
    m_state = static_cast<uint16_t>(record.m_state);
    m_timeToLive = record.m_timeToLive;
    m_translateFlag = record.m_translateFlag;
    // A created endpoint without an administrative state is active.
    if (adminState() == XDM_EP_STATE_UNASSIGNED && getSubCommand() == XDM_COMMAND_CREATE)
    {
        // 0x0180 covers bits 7 and 8, which are cleared before the active value is shifted into
        // place so that old bits cannot mix with it. For example 0x0105 is first reduced to
        // 0x0005; the bits outside the mask keep their values.
        m_state = static_cast<uint16_t>((m_state & ~0x0180) | (XDM_EP_STATE_ACTIVE << 7));
        inferOperState(XDM_EP_STATE_ACTIVE, static_cast<XdmRrqStateEnum>(rrqState()));
    }
    // Runs for each accepted record. adminState() is read afresh, so a created endpoint that was
    // just made active is judged by its new state.
    inferOperState(static_cast<XdmEndpointStateEnum>(adminState()), static_cast<XdmRrqStateEnum>(rrqState()));
    m_xlaEndpoint = row;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kEndpointCatalogPropagateParsed);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
