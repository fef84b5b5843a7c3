// The contact base: life cycle, identification, single-value checks, the
// record <-> translation row conversions, limits, queue usage and the
// database writes of contact rows.
#include "XdmContactBase.h"

#include "VytCom.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmSubscriberInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace XDM
{
namespace
{
// Both deletion routes name this table: the condition form hands it to removeEx, and the selection
// form puts it into the statement that deleteRows builds.
constexpr const char* kCbTable = "EPT_CONTACT_DEVICE_T";
// These two numbers serve both as the value checkLimits returns and as the catalog entry it places
// in the reply, so they must stay valid catalog numbers.
constexpr int kCbTooManyOnDevice = 390;
constexpr int kCbTooManyContacts = 391;
constexpr int kCbNotTls = 1193;

// Bits of the translation attribute word chosen by the user-agent type.
constexpr int32_t kCbUaMobile = 0x20000;
constexpr int32_t kCbUaEssential = 0x20000000;
constexpr int32_t kCbUaBasic = 0x40000000;

// Copies at most size - 1 characters and zeroes the rest of the field, so the result is terminated
// and nothing of a longer earlier value remains. With size 4, "abcd" becomes "abc" plus a NUL, and
// a null text gives an all-zero field. The text must be terminated or at least size - 1 characters
// long.
void cbCopyText(char* out, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    std::size_t n = 0;
    if (text != nullptr)
        while (n + 1 < size && text[n] != '\0')
            ++n;
    if (n > 0)
        std::memcpy(out, text, n);
    std::memset(out + n, 0, size - n);
}

// A text field that may lack its NUL: at most its size.
std::string cbFieldText(const char* field, std::size_t size)
{
    // The bound is tested before the character is read, so a field filled to its last byte is
    // never read past its end.
    std::size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return std::string(field, n);
}
} // namespace

// Appends one condition, joined by "and", and keeps three members in step: the SQL with a "?" per
// value, a readable version for the trace, and the values in the order of their markers. Column
// and operator go into the SQL as they stand, so pass fixed names there and put variable data in
// the value, which is bound.
void XdmContactSelection::add(const char* column, const char* op, const DBBindValue& value)
{
    if (!m_where.empty())
    {
        m_where += " and ";
        m_readable += " and ";
    }
    m_where += std::string(column) + " " + op + " ?";
    m_readable += std::string(column) + " " + op + " ";
    // Only the readable text shows the value itself. It is quoted but not escaped, so it must not
    // be run as SQL.
    if (value.m_kind == DBBindValue::KIND_TEXT)
        m_readable += "'" + value.m_text + "'";
    else
        m_readable += std::to_string(value.m_int);
    m_binds.push_back(value);
}

XdmContactBase::XdmContactBase()
{
    setModelType(XDM_MODEL_ENDPOINT_CONTACT);
    m_fileName = "JjjdfwybLshm";
    // Called with false, this sets only the members of this class and does not run
    // XdmModel::clear.
    XdmContactBase::clear(false);
}

XdmContactBase::~XdmContactBase() = default;

// Takes ownership; an object held before is destroyed, and clear() drops the current one.
void XdmContactBase::setSubscriberInfo(std::unique_ptr<XdmSubscriberInfo> info) { m_subscriberInfo = std::move(info); }

// Restores the built-in limits and flags, which also discards whatever setConfiguration loaded. An
// object that is cleared and used again therefore needs its configuration applied again
// afterwards.
void XdmContactBase::clear(bool derived)
{
    m_maxDeviceContacts = 30;
    m_maxKeysetContacts = 40;
    m_maxNonKeysetContacts = 5;
    m_matchAndRemoveBasedOnCallId = true;
    m_removeOldestContact = false;
    m_ackValue = 0;
    m_subscriberInfo.reset();
    if (derived)
        XdmModel::clear(derived);
}

// Replaces the defaults from clear() with the configured limits and flags, then lets the base
// class take its share; the result returned is that of the base class alone.
XdmCatalogEnum XdmContactBase::setConfiguration(const XdmConfiguration& configuration)
{
    m_maxDeviceContacts = configuration.getMaximumDeviceContacts();
    m_maxKeysetContacts = configuration.getMaximumKeysetContacts();
    m_maxNonKeysetContacts = configuration.getMaximumNonKeysetContacts();
    m_matchAndRemoveBasedOnCallId = configuration.getMatchAndRemoveBasedOnCallId();
    m_removeOldestContact = configuration.getRemoveOldestContact();
    return XdmModel::setConfiguration(configuration);
}

namespace
{
// "<contact>[EP <endpoint>(<name>)][HOST (<host>:<port>)][ALIAS (<alias>)]"
// in a buffer of 512, cut to 511 characters as snprintf cuts it; written
// piece by piece (each registration names its contact).
class cIdentityText
{
public:
    void text(const char* from, std::size_t length)
    {
        // m_used never exceeds kRoom, so the subtraction cannot wrap. Once the buffer is full, n
        // is 0 and later pieces are dropped without an error.
        const std::size_t n = std::min(length, kRoom - m_used);
        if (n == 0)
            return;
        std::memcpy(m_buffer + m_used, from, n);
        m_used += n;
    }
    // A null pointer counts as length 0, so the piece is left out and the surrounding brackets
    // still appear.
    void text(const char* from) { text(from, from != nullptr ? std::strlen(from) : 0); }
    void number(int value)
    {
        // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room
        // here and its error code needs no check.
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text(digits, static_cast<std::size_t>(end - digits));
    }
    // The returned pointer refers to the buffer inside this object and is valid only as long as
    // the object lives. The extra byte beyond kRoom keeps a place for the NUL even when the text
    // is full.
    const char* finish()
    {
        m_buffer[m_used] = '\0';
        return m_buffer;
    }

private:
    static constexpr std::size_t kRoom = 511;
    char m_buffer[kRoom + 1];
    std::size_t m_used = 0;
};

// The literal lengths are counted by hand and must be changed together with their strings. Contact
// 7 of endpoint 12 named "a", at host "h", port 5061, alias "x", gives "7[EP 12(a)][HOST
// (h:5061)][ALIAS (x)]".
const char* identityText(cIdentityText& out, int contactId, int endpointId, const char* name, std::size_t nameLength,
                         const char* host, std::size_t hostLength, int port, const char* alias)
{
    out.number(contactId);
    out.text("[EP ", 4);
    out.number(endpointId);
    out.text("(", 1);
    out.text(name, nameLength);
    out.text(")][HOST (", 9);
    out.text(host, hostLength);
    out.text(":", 1);
    out.number(port);
    out.text(")][ALIAS (", 10);
    out.text(alias);
    out.text(")]", 2);
    return out.finish();
}
} // namespace

XdmCatalogEnum XdmContactBase::identify(AucString& text, int contactId, int endpointId, const char* endpointName,
                                        const char* host, int port, const char* alias)
{
    cIdentityText out;
    text = identityText(out, contactId, endpointId, endpointName,
                        endpointName != nullptr ? std::strlen(endpointName) : 0, host,
                        host != nullptr ? std::strlen(host) : 0, port, alias);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmContactBase::identify(AucString& text, const XdmEndpointContact_t& c)
{
    cIdentityText out;
    // The record's fields may fill their arrays without a NUL, so strnlen bounds each length. The
    // alias is passed as empty text, so this form ends in "[ALIAS ()]" even if the record has one.
    text = identityText(out, c.m_id, c.m_endpointId, c.m_endpointName, ::strnlen(c.m_endpointName, sizeof c.m_endpointName),
                        c.m_host, ::strnlen(c.m_host, sizeof c.m_host), c.m_port, "");
    return XDM_CAT_SUCCESS;
}

const char* XdmContactBase::mediaText(int16_t media)
{
    static const char* const kTexts[] = {"NONE", "AUDIO", "VIDEO", "AUDIO|VIDEO", "IM", "AUDIO|IM", "VIDEO|IM", "ALL"};
    // The media bits are 3 to 5 of the word. Shifting and masking gives 0 to 7, which always lies
    // inside the eight texts: 0x08 gives index 1, "AUDIO", and 0x18 gives index 3, "AUDIO|VIDEO".
    // Bits outside 0x38 are ignored.
    return kTexts[(media >> 3) & 0x7];
}

void XdmContactBase::traceThis(const char* fn, int line, const XdmEndpointContact_t& c)
{
    // Leaves before the eight strings are built, so a contact costs almost nothing here when flow
    // tracing is off.
    if (!XdmTracing::isActive(XDM_LEVEL_FLOW))
        return;
    // The %s conversions below need terminated text, which the raw fields do not guarantee, so
    // each is first copied within its own size.
    const std::string name = cbFieldText(c.m_endpointName, sizeof c.m_endpointName);
    const std::string host = cbFieldText(c.m_host, sizeof c.m_host);
    const std::string aor = cbFieldText(c.m_primaryAddressOfRecord, sizeof c.m_primaryAddressOfRecord);
    const std::string alias = cbFieldText(c.m_contactAlias, sizeof c.m_contactAlias);
    const std::string uri = cbFieldText(c.m_contactUri, sizeof c.m_contactUri);
    const std::string assoc = cbFieldText(c.m_associatedEndpointAlias, sizeof c.m_associatedEndpointAlias);
    const std::string uuid = cbFieldText(c.m_contactUuid, sizeof c.m_contactUuid);
    const std::string domain = cbFieldText(c.m_locationDomainName, sizeof c.m_locationDomainName);
    XdmTracing::traceDirect(XDM_LEVEL_FLOW,
                            "%s:%d> (id=%d,alias=%s),ep(id=%d,name=%s)(%s:%d),(aor=%s,primProfId=%d),type=%d,"
                            "pri=%4.2f,ttl=%d,exp=%d,trans=%d",
                            fn, line, c.m_id, alias.c_str(), c.m_endpointId, name.c_str(), host.c_str(), c.m_port,
                            aor.c_str(), c.m_primaryProfileId, c.m_type, static_cast<double>(c.m_priority),
                            c.m_timeToLive, c.m_expirationTime, c.m_transportType);
    XdmTracing::traceDirect(XDM_LEVEL_FLOW,
                            "%s:%d> uri=%s,media=%s,assocEp(id=%d,alias=%s),callId=%d,attrs=%X,attrsUpdFlags=%X,"
                            "cSeq=%d, sipUaForkingSupport=%d",
                            fn, line, uri.c_str(), mediaText(c.m_mediaType), c.m_associatedEndpointId, assoc.c_str(),
                            c.m_callId, static_cast<unsigned>(c.m_attributes),
                            static_cast<unsigned>(c.m_attributesUpdateFlags), c.m_cSeq, c.m_forkingSupport);
    XdmTracing::traceDirect(XDM_LEVEL_FLOW,
                            "%s:%d> sync=%d,connect(id=%d,path=%d),Uuid=%s,ts=%d,locDomain=%s,uaType=%d,srtpMode=%d",
                            fn, line, c.m_synchronize, c.m_connectionId, c.m_connectionPath, uuid.c_str(),
                            c.m_timestamp, domain.c_str(), c.m_uaType, c.m_srtpMode);
}

// Differs from cbCopyText in that the source has a size of its own and may lack a NUL. Text too
// long for the target is cut to outSize - 1, and a null source clears the whole target.
void XdmContactBase::copyField(char* out, std::size_t outSize, const char* in, std::size_t inSize)
{
    if (out == nullptr || outSize == 0)
        return;
    std::size_t n = in != nullptr ? ::strnlen(in, inSize) : 0;
    if (n > outSize - 1)
        n = outSize - 1;
    if (n > 0)
        std::memcpy(out, in, n);
    std::memset(out + n, 0, outSize - n);
}

// Both ends are accepted. NaN fails both comparisons and is therefore refused.
bool XdmContactBase::validatePriority(float priority) { return priority >= 0.0F && priority <= 1.0F; }

bool XdmContactBase::validateTransportType(int16_t transport)
{
    return transport == XDM_TRANSPORT_UDP || transport == XDM_TRANSPORT_TCP || transport == XDM_TRANSPORT_TLS ||
           transport == XDM_TRANSPORT_MTLS;
}

bool XdmContactBase::validateType(int16_t type) { return type >= TYPE_UNASSIGNED && type <= TYPE_KEYSET_SECONDARY; }

// Accepts any combination of the three media bits, including none. A negative value has high bits
// set and is refused.
bool XdmContactBase::validateMediaType(int16_t media) { return (media & ~0x38) == 0; }

bool XdmContactBase::isEndpointProfile(const XdmEndpoint_t& endpoint)
{
    return endpoint.m_accountAuth == 2 || endpoint.m_accountAuth == 3;
}

// Builds the attribute word of a row: transport in bits 0 to 2, media in bits 3 to 5, plus a bit
// for the user-agent type. Attributes 0x103F with transport 2, media 0x08 and uaType 1 become
// 0x1000, then 0x100A, then 0x2100A. Transport and media are not masked here, so they must already
// lie within their bits.
int32_t XdmContactBase::getXlaAttributes(int16_t transport, int16_t media, int32_t uaType, int32_t attributes)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> transport=%d, media=%d, uaType=%d, attributes=%d",
                     "XdmContactBase::getXlaAttributes", __LINE__, transport, media, uaType, attributes);
    // The low six bits are cleared first because a record read from a row still carries the old
    // transport and media there; without this, a changed value would be merged with the old one.
    int32_t result = attributes & ~0x3F;
    result |= static_cast<int32_t>(static_cast<int16_t>(transport | media));
    int32_t ua = 0;
    switch (uaType)
    {
    case 1: ua = kCbUaMobile; break;
    case 3: ua = kCbUaEssential; break;
    case 4: ua = kCbUaBasic; break;
    // Other user-agent types add no bit.
    default: break;
    }
    if (ua != 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> uaType attribute=%X", "XdmContactBase::getXlaAttributes", __LINE__,
                         static_cast<unsigned>(ua));
    result |= ua;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> attributes=%X", "XdmContactBase::getXlaAttributes", __LINE__,
                     static_cast<unsigned>(result));
    return result;
}

// Converts a record to its translation row. The text fields go through cbFieldText first, since
// cbCopyText expects terminated input, and each is then cut to fit the row's field. The contact
// alias goes into m_aor; the record's primary address of record is not written.
void XdmContactBase::setXlaContactData(XLA::TblContact& row, const XdmEndpointContact_t& c)
{
    traceThis("XdmContactBase::setXlaContactData", __LINE__, c);
    row.m_bindingId = c.m_id;
    row.m_epId = c.m_endpointId;
    // The row holds the priority in thousandths. Rounding matters: 0.7 as a float is slightly
    // below 0.7, so the product is about 699.99999 and plain truncation would store 699 instead of
    // 700.
    row.m_priority = static_cast<int32_t>(std::lround(static_cast<double>(c.m_priority) * 1000.0));
    int32_t attributes = getXlaAttributes(c.m_transportType, c.m_mediaType, c.m_uaType, c.m_attributes);
    // The registration state shares the attribute word and is worked in after transport, media and
    // user-agent bits are in place.
    attributes = XdmRegistrationStateConvert(attributes, c.m_registrationState);
    row.m_contactAttrs = static_cast<uint32_t>(attributes);
    row.m_expiration = c.m_expirationTime;
    cbCopyText(row.m_contactUri, sizeof row.m_contactUri, cbFieldText(c.m_contactUri, sizeof c.m_contactUri).c_str());
    cbCopyText(row.m_host, sizeof row.m_host, cbFieldText(c.m_host, sizeof c.m_host).c_str());
    row.m_port = static_cast<uint16_t>(c.m_port);
    row.m_associatedEpId = c.m_associatedEndpointId;
    row.m_callIdCrc = static_cast<uint32_t>(c.m_callId);
    cbCopyText(row.m_aor, sizeof row.m_aor, cbFieldText(c.m_contactAlias, sizeof c.m_contactAlias).c_str());
    if (c.m_transportType == XDM_TRANSPORT_TLS || c.m_transportType == XDM_TRANSPORT_MTLS)
    {
        row.m_connId = c.m_connectionId;
        row.m_connPath = c.m_connectionPath;
    }
    else
    {
        // The connection values of the record are not used for other transports, so a leftover
        // identifier from an earlier TLS connection does not reach the row.
        row.m_connId = -1;
        row.m_connPath = 0;
        XDM_TRACE_CATALOG("XdmContactBase::setXlaContactData", XDM_LEVEL_FLOW, kCbNotTls,
                          "Contact transport type NOT TLS/MTLS. Connection Handler will be set to default values.");
    }
    cbCopyText(row.m_uuid, sizeof row.m_uuid, cbFieldText(c.m_contactUuid, sizeof c.m_contactUuid).substr(0, 8).c_str());
    cbCopyText(row.m_locationDomain, sizeof row.m_locationDomain,
             cbFieldText(c.m_locationDomainName, sizeof c.m_locationDomainName).substr(0, 64).c_str());
    cbCopyText(row.m_macAddress, sizeof row.m_macAddress,
             cbFieldText(c.m_macAddress, sizeof c.m_macAddress).substr(0, 12).c_str());
    // An unassigned type leaves the row's type as it was, so a row being updated keeps its known
    // type.
    if (c.m_type != TYPE_UNASSIGNED)
        row.m_type = c.m_type;
    row.m_timeToLive = c.m_timeToLive;
    row.m_sipUaForkingSupport = c.m_forkingSupport;
    row.m_srtpMode = c.m_srtpMode;
    row.m_timestamp = c.m_timestamp;
    row.m_cSeq = c.m_cSeq;
}

void XdmContactBase::setContactData(XdmEndpointContact_t& c, const XLA::TblContact& row)
{
    fillContactData(c, row);
    traceThis("XdmContactBase::setContactData", __LINE__, c);
}

// The reverse of setXlaContactData, without the trace that setContactData adds. Members with no
// source in the row, such as the endpoint name and m_uaType, keep what the record held before, so
// pass in an initialised record.
void XdmContactBase::fillContactData(XdmEndpointContact_t& c, const XLA::TblContact& row)
{
    c.m_endpointId = row.m_epId;
    c.m_id = row.m_bindingId;
    c.setHost(cbFieldText(row.m_host, sizeof row.m_host).c_str());
    c.m_port = row.m_port;
    // Undoes the scaling by thousandths: 700 becomes 0.7.
    c.m_priority = static_cast<float>(row.m_priority) / 1000.0F;
    c.m_connectionId = row.m_connId;
    c.m_connectionPath = row.m_connPath;
    c.m_expirationTime = row.m_expiration;
    c.m_attributes = static_cast<int32_t>(row.m_contactAttrs);
    c.m_timeToLive = row.m_timeToLive;
    // Media and transport are split out of the same word that m_attributes keeps whole: 0x100A
    // gives media 0x08 and transport 2. When the record is converted back, the separate members
    // win over these low bits.
    c.m_mediaType = static_cast<int16_t>(row.m_contactAttrs & 0x38);
    c.m_transportType = static_cast<int16_t>(row.m_contactAttrs & 0x7);
    c.m_registrationState = static_cast<int16_t>(XdmRegistrationStateConvert(static_cast<int>(row.m_contactAttrs)));
    c.setContactUri(cbFieldText(row.m_contactUri, sizeof row.m_contactUri).c_str());
    c.m_associatedEndpointId = row.m_associatedEpId;
    c.m_callId = static_cast<int32_t>(row.m_callIdCrc);
    // The row has one address field, so it fills both the primary address of record and the
    // contact alias.
    const std::string alias = cbFieldText(row.m_aor, sizeof row.m_aor);
    c.setPrimaryAddressOfRecord(alias.c_str());
    cbCopyText(c.m_contactAlias, sizeof c.m_contactAlias, alias.c_str());
    c.m_type = static_cast<int16_t>(row.m_type);
    c.setContactUuid(cbFieldText(row.m_uuid, sizeof row.m_uuid).c_str());
    c.setLocationDomainName(cbFieldText(row.m_locationDomain, sizeof row.m_locationDomain).c_str());
    c.m_forkingSupport = static_cast<int16_t>(row.m_sipUaForkingSupport);
    c.m_srtpMode = static_cast<int16_t>(row.m_srtpMode);
    c.m_timestamp = row.m_timestamp;
    c.m_cSeq = row.m_cSeq;
}

XdmCatalogEnum XdmContactBase::checkLimits(const XdmEndpoint_t& endpoint, int contactCount, int deviceCount)
{
    int refused = 0;
    if (isEndpointProfile(endpoint))
        refused = contactCount <= 1 ? 0 : kCbTooManyContacts;
    else if (endpoint.m_keysetUse != 0)
    {
        // The configured device limit can lower the cap but not raise it.
        const int deviceLimit = m_maxDeviceContacts < DEVICE_LIMIT_CAP ? m_maxDeviceContacts : DEVICE_LIMIT_CAP;
        // A count equal to the limit is already refused: with the default of 40, 39 contacts pass
        // and 40 do not. The contact total is tested before the device count, so it decides the
        // reply when both are reached.
        if (contactCount >= m_maxKeysetContacts)
            refused = kCbTooManyContacts;
        else if (deviceCount >= deviceLimit)
            refused = kCbTooManyOnDevice;
    }
    else if (contactCount >= m_maxNonKeysetContacts)
        refused = kCbTooManyContacts;
    // The reply is filled only on refusal; otherwise m_reply stays untouched and 0 is returned.
    if (refused != 0)
        xdmCatalogReply(m_reply, refused, -m_identifier);
    return static_cast<XdmCatalogEnum>(refused);
}

bool XdmContactBase::getQueueUsage(int& usage, const char* alias, VytComQueueInfo_t& info)
{
    // Set before the query so that a caller ignoring a false result still sees 0.
    usage = 0;
    // The fill only, from the queue block the process keeps mapped.
    const VytResult_t result = VytComQueueFill(alias, &info);
    if (result != VytSuccess)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Queue information of %s failed (error %d)",
                         "XdmContactBase::getQueueUsage", __LINE__, alias != nullptr ? alias : "",
                         static_cast<int>(result));
        return false;
    }
    // Computed in double so that multiplying by 100 cannot overflow an int, then truncated: 700 of
    // 4096 bytes is 17.08 and gives 17. A length of zero or less gives 0 instead of a division by
    // zero.
    usage = info.queueLength > 0
                ? static_cast<int>(static_cast<double>(info.bytesUsed) * 100.0 / static_cast<double>(info.queueLength))
                : 0;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> queue %s: used=%d, messages=%d, length=%d, usage=%d",
                     "XdmContactBase::getQueueUsage", __LINE__, alias != nullptr ? alias : "", info.bytesUsed,
                     info.numMessages, info.queueLength, usage);
    return true;
}

XdmCatalogEnum XdmContactBase::databaseAdd(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmEndpointContact_t& contact)
{
    traceThis("XdmContactBase::databaseAdd", __LINE__, contact);
    // The access is counted before the call, so a failed write counts as well; databaseUpdate does
    // the same.
    platform.addDatabaseAccessCount(1);
    return database.createContact(contact, true);
}

XdmCatalogEnum XdmContactBase::databaseUpdate(XdmPlatform& platform, XdmDatabaseServer& database,
                                              XdmEndpointContact_t& contact)
{
    platform.addDatabaseAccessCount(1);
    return database.updateContact(contact, true);
}

XdmCatalogEnum XdmContactBase::databaseDelete(XdmPlatform& platform, XdmDatabaseServer& database, int value,
                                              const AucString& condition)
{
    AucString table(32);
    table = kCbTable;
    return database.removeEx(platform, table, value, condition, true);
}

// Chooses rows by endpoint, by device address, or by both. With endpoint 0, the host and port are
// matched across all endpoints with an identifier above 0. With an endpoint but no host, all
// contacts of that endpoint go, and port and alias are ignored.
XdmCatalogEnum XdmContactBase::databaseDelete(XdmPlatform& platform, XdmDatabaseServer& database, int endpointId,
                                              const char* host, int port, const char* alias)
{
    XdmContactSelection selection;
    const bool hasHost = host != nullptr && *host != '\0';
    if (endpointId == 0)
    {
        selection.add("EP_ID", ">", 0);
        // A std::string must not be built from a null pointer, so a null host is compared as empty
        // text.
        selection.add("DEVICE_ADDR", "=", std::string(host != nullptr ? host : ""));
        selection.add("DEVICE_PORT", "=", port);
    }
    else if (!hasHost)
        selection.add("EP_ID", "=", endpointId);
    else
    {
        selection.add("EP_ID", "=", endpointId);
        selection.add("DEVICE_ADDR", "=", std::string(host));
        selection.add("DEVICE_PORT", "=", port);
    }
    // The alias narrows the selection only where a device address is part of it. Endpoint 12 with
    // host "h", port 5061 and an alias yields "EP_ID = ? and DEVICE_ADDR = ? and DEVICE_PORT = ?
    // and ALIAS = ?".
    if ((endpointId == 0 || hasHost) && alias != nullptr && *alias != '\0')
        selection.add("ALIAS", "=", std::string(alias));
    return deleteRows(platform, database, selection);
}

XdmCatalogEnum XdmContactBase::deleteRows(XdmPlatform& platform, XdmDatabaseServer& database,
                                          const XdmContactSelection& selection)
{
    // Without a condition the statement would end in a bare "where", so an empty selection is
    // refused before the database is called.
    if (selection.empty())
        return XDM_CAT_DELETE_FAILED;
    const std::string statement = std::string("delete from ") + kCbTable + " where " + selection.m_where;
    XDM_TRACE_CATALOG("XdmContactBase::deleteRows", XDM_LEVEL_FLOW, 70, selection.m_readable.c_str());
    const int32_t removed = database.executeBound(platform, statement.c_str(), nullptr, selection.m_binds, true);
    // Success means at least one row was removed. A selection that matches nothing returns the
    // same code as a failed statement, so callers cannot tell the two apart from this result.
    return removed > 0 ? XDM_CAT_SUCCESS : XDM_CAT_DELETE_FAILED;
}
} // namespace XDM
