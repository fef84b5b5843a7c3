// The endpoint model's modify: the record with its unassigned fields merged
// with the stored endpoint (the change masks tell what the command sets),
// checked as a create is, the changed columns written with bound values and
// the translation row replaced.
#include "XdmEndpointModel.h"

#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointReply.h"
#include "XdmFieldText.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaEpInfo.h"

#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr int kModifyCatalogParse = 21;
constexpr int kModifyCatalogLookUp = 48;
constexpr int kModifyCatalogValidating = 47;
constexpr int kModifyCatalogInvalid = 31;
constexpr int kModifyCatalogUpdated = 1047;
constexpr int kModifyCatalogAddressFree = 1075;
constexpr int kModifyCatalogAssociatedFound = 256;
constexpr int kModifyCatalogUnregistered = 346;

const char* modifyKeyword() { return xdmCategoryName(XDM_MODEL_ENDPOINT); }
// A lone underscore is how a command says that it leaves a text alone. An empty text is a value of
// its own, and for most callers of the merge it means that the stored text is to be emptied.
bool modifyUnassigned(const AucString& text) { return std::strcmp(-text, "_") == 0; }

// Take or mark: an unassigned value takes the stored one, an assigned one
// marks; with compare an assigned value equal to the stored one marks
// nothing.
void mergeText(AucString& member, const std::string& stored, int32_t& mask, int32_t bit, bool compare)
{
    if (modifyUnassigned(member))
        member = stored.c_str();
    else if (!compare || stored != -member)
        mask |= bit;
}

// A negative number is the unassigned mark. With 10 stored, -1 becomes 10 and marks nothing; 10
// marks the bit without compare and leaves it clear with compare; 20 marks it either way. The
// stored value is cast to the member's type first, so both sides are compared in the same width.
template <class T, class S>
void mergeNumber(T& member, S stored, int32_t& mask, int32_t bit, bool compare)
{
    if (member < 0)
        member = static_cast<T>(stored);
    else if (!compare || member != static_cast<T>(stored))
        mask |= bit;
}

// For fields in which only -1 means unassigned and other negative numbers are real values: an NNI
// type of -2 is kept and marked, where mergeNumber would replace it with the stored one. It never
// compares, so a given value is marked even if it equals the stored one.
template <class T, class S>
void mergeExact(T& member, S stored, int32_t& mask, int32_t bit)
{
    if (member == -1)
        member = static_cast<T>(stored);
    else
        mask |= bit;
}

// Takes the flagged bits from the command and the others from the stored word. Command 0x5 with
// flags 0x4 over stored 0x3 gives 0x4 | 0x3 = 0x7; the command's bit 0x1 is ignored as it is not
// flagged. With flags 0 the stored word comes back unchanged.
int32_t mergeWord(int32_t command, int32_t flags, int32_t stored)
{
    return (command & flags) | (stored & ~flags);
}
} // namespace

// Decodes the payload into a record of its own and loads the model only after that succeeded, so a
// payload that cannot be decoded returns 4 and leaves the model as it was. Nothing is merged here:
// the unassigned marks are still in the members for mergeStored.
XdmCatalogEnum XdmEndpoint::parseModify(const void* payload, int32_t length)
{
    const char* fn = "XdmEndpoint::parseModify";
    auto record = std::make_unique<XdmEndpoint_t>();
    if (!xdmDecodeExact(*record, payload, length, kModifyCatalogParse, fn))
        return xdmResult(4);
    // Converts the decoded record before setEndpointData hands its fields to the members.
    record->xlaConvert();
    setEndpointData(*record);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> endpoint %s(%d), type %d", fn, __LINE__, getName(),
                     static_cast<int>(m_id), static_cast<int>(m_type));
    traceThis(fn, __LINE__);
    return XDM_CAT_SUCCESS;
}

// Finds the stored endpoint, keeps it in m_endpoint and completes the command's members from it.
// What the command sets is noted in two masks, m_changeFlags and m_changedAttributes, from which
// modify later picks the columns to write. All three ways out work out the stored aggregate state
// first.
XdmCatalogEnum XdmEndpoint::mergeStored(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    const char* fn = "XdmEndpoint::populate";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // An id above 0 wins over a name. The name is used as the key only if no id was given.
    const bool byId = m_id > 0;
    if (!byId && m_name.length() == 0)
    {
        // Nothing names the stored endpoint; its aggregate state is worked
        // out all the same (from the empty record: Not Registered).
        traceStoredAggregateState(platform, fn);
        return traceReply(fn, xdmResult(194), false);
    }
    condition = byId ? "EP_ID = ?" : "EP_NAME = ?";
    const DBBindList binds = byId ? DBBindList{DBBindValue(m_id)} : DBBindList{DBBindValue(std::string(getName()))};
    // An alias for the member, not a copy: modify compares against this record after the merge,
    // for example the stored type and account authorization, and builds the new record from it.
    XdmEndpoint_t& s = m_endpoint;
    if (readRecord(platform, database, -condition, binds, s) != XDM_CAT_SUCCESS)
    {
        // Sets the identifier that the refusal below puts in its message.
        identify();
        result = xdmEndpointRefuse(m_reply, fn, xdmResult(194), 1027, modifyKeyword(), getIdentifier());
        // Nothing is merged; the stored record's aggregate state is still
        // worked out and traced.
        traceStoredAggregateState(platform, fn);
        return traceReply(fn, result, false);
    }
    // Whichever key the command left out is filled in from the stored row, so that the later steps
    // can count on both id and name, the update by EP_ID among them.
    if (m_id < 1)
        m_id = s.m_id;
    if (m_name.length() == 0)
        m_name = xdmFieldText(s.m_name).c_str();
    identify();
    // The registration state as the translation data knows it.
    XLA::XlaEpInfoReqMsg request;
    request.m_epId = s.m_id;
    XLA::XlaEpInfoReplyMsg reply;
    // The live state goes into the stored record before the registration word is merged, so that
    // the command is compared with it. If the translation data has no answer, the state read from
    // the database stays and the merge goes on.
    if (XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND)
        s.setRrqState(reply.m_registered ? XDM_RRQ_STATE_REGISTERED : XDM_RRQ_STATE_UNREGISTERED);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Error accessing xla shared memory for endpoint id= %d", fn, __LINE__,
                         static_cast<int>(s.m_id));
    // The two masks use the same bit values for different things: 0x8000 is the profile in f but
    // the new name in a. Passing the wrong mask to a merge would have modify write the wrong
    // column.
    int32_t& f = m_changeFlags;
    int32_t& a = m_changedAttributes;
    // Merged ahead of the rest because the test for a SIP endpoint further down needs the final
    // type, which is still negative if the command gave none.
    mergeNumber(m_type, s.m_endpointType, f, 0x40, false);
    mergeNumber(m_srtpType, s.m_srtpType, a, 0x2, false);
    mergeNumber(m_srtpSdes, s.m_bestEffortSRTPwSDES, a, 0x200, false);
    // Trace only. The merge that follows compares, and so leaves bit 0x400 clear for an equal
    // value.
    if (m_anatSupport >= 0 && m_anatSupport == s.m_anatSupport)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> ANAT support %d to %d, nothing to change", fn, __LINE__,
                         static_cast<int>(s.m_anatSupport), static_cast<int>(m_anatSupport));
    mergeNumber(m_anatSupport, s.m_anatSupport, a, 0x400, true);
    mergeText(m_address, xdmFieldText(s.m_ipAddress), f, 0x1, true);
    mergeNumber(m_port, s.m_port, f, 0x8, true);
    mergeText(m_branchType, xdmFieldText(s.m_epBranchType), f, 0x4, false);
    // An address of record is given or not (empty).
    if (m_addressOfRecord.length() == 0 || modifyUnassigned(m_addressOfRecord))
        m_addressOfRecord = xdmFieldText(s.m_addressOfRecord).c_str();
    else
        f |= 0x80000;
    mergeNumber(m_branchMaxUsers, s.m_branchMaxUsers, f, 0x20, false);
    if (m_type == TYPE_SIP)
    {
        // The second address is kept only as a static contact of the
        // endpoint: that contact's address and port are the stored ones.
        std::string storedAddress2;
        int32_t storedPort2 = 0;
        // Reads the stored values for the second address so that an unassigned one can be
        // completed and an unchanged one leaves its bit clear.
        storedSecondAddress(platform, database, s, storedAddress2, storedPort2);
        mergeText(m_address2, storedAddress2, f, 0x2, true);
        mergeNumber(m_port2, storedPort2, f, 0x10, true);
    }
    mergeNumber(m_timeToLive, s.m_timeToLive, f, 0x1000, false);
    if (m_rrqId < 1)
        m_rrqId = s.m_rrqId;
    else
        f |= 0x2000;
    // The stored value always replaces the command's. modify therefore saves the command's value
    // before the merge and checks it against the stored one afterwards.
    m_accountAuth = s.m_accountAuth;
    mergeNumber(m_sessions, s.m_sessions, f, 0x10000, false);
    mergeNumber(m_origSessions, s.m_maxOriginatingSessionLimit, f, 0x10000000, false);
    mergeNumber(m_termSessions, s.m_maxTerminatingSessionLimit, f, 0x20000000, false);
    mergeNumber(m_transport, s.m_transport, f, 0x20000, true);
    // A command that touches the MTLS attribute marks the transport as changed, even if the
    // transport number itself is the same.
    if ((m_attributes3Flags & ATTR3_MTLS) != 0)
        f |= 0x20000;
    bool sipqChanged = false;
    if (m_attributesFlags != 0)
    {
        f |= 0x40000;
        if ((m_attributesFlags & ATTR_SIPQ) != 0)
        {
            const bool now = (m_attributes & ATTR_SIPQ) != 0;
            const bool before = (s.m_attributes & ATTR_SIPQ) != 0;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Updating SIPQ value from %s to %s", fn, __LINE__,
                             before ? "true" : "false", now ? "true" : "false");
            // True only if the bit really flips. Setting it again to its stored value does not
            // count as a change of kind and leaves the media settings alone.
            sipqChanged = now != before;
        }
    }
    m_attributes = mergeWord(m_attributes, m_attributesFlags, s.m_attributes);
    // Marks the word as soon as any of its bits is flagged, without comparing values; the two
    // tests on single bits that follow do compare with the stored word.
    if (m_attributes2Flags != 0)
        f |= 0x1000000;
    if (!modifyUnassigned(m_contactUri))
        f |= 0x8000000;
    else
        m_contactUri = xdmFieldText(s.m_contactUri).c_str();
    if ((m_attributes2Flags & ATTR2_ASSOCIATED_SERVER) != 0 &&
        ((m_attributes2 ^ s.m_attributes2) & ATTR2_ASSOCIATED_SERVER) != 0)
        f |= 0x40000000;
    if ((m_attributes2Flags & 0x200) != 0 && ((m_attributes2 ^ s.m_attributes2) & 0x200) != 0)
        a |= 0x20000;
    m_attributes2 = mergeWord(m_attributes2, m_attributes2Flags, s.m_attributes2);
    mergeNumber(m_serverFailover, s.m_serverFailover, f, 0x40000, false);
    mergeText(m_ivtgNameDomain, xdmFieldText(s.m_ivtgNameDomain), f, 0x800000, false);
    // The registration word, part by part.
    const uint16_t stored = s.m_registration;
    auto part = [](uint16_t word, int shift, int mask) { return (word >> shift) & mask; };
    // Replaces one part and leaves the others alone. put(7, 0x3, 2) clears bits 7 and 8 and then
    // sets 0x100.
    auto put = [this](int shift, int mask, int value) {
        m_state = static_cast<uint16_t>((m_state & ~(mask << shift)) | ((value & mask) << shift));
    };
    if (operState() == 0)
        put(9, 0x3, part(stored, 9, 0x3));
    else if (operState() != part(stored, 9, 0x3))
        f |= 0x80;
    if (adminState() == 0)
    {
        put(7, 0x3, part(stored, 7, 0x3));
        inferOperState(static_cast<XdmEndpointStateEnum>(adminState()), static_cast<XdmRrqStateEnum>(rrqState()));
    }
    else if (adminState() != part(stored, 7, 0x3))
        f |= 0x180;
    if (part(m_state, 4, 0x7) == 0)
        put(4, 0x7, part(stored, 4, 0x7));
    else if (part(m_state, 4, 0x7) != part(stored, 4, 0x7))
        f |= 0x200;
    if (rrqState() == 0)
    {
        // The stored registration state is passed in directly, as the member's own part is still 0
        // until the put that follows.
        inferOperState(static_cast<XdmEndpointStateEnum>(adminState()),
                       static_cast<XdmRrqStateEnum>(part(stored, 2, 0x3)));
        put(2, 0x3, part(stored, 2, 0x3));
    }
    else if (rrqState() != part(stored, 2, 0x3))
        f |= 0x480;
    if (rrqType() == 0)
        put(0, 0x3, part(stored, 0, 0x3));
    else if (rrqType() != part(stored, 0, 0x3))
        f |= 0x800;
    m_peerProcess = xdmFieldText(s.m_registerProcess).c_str();
    if (m_connectionId != s.m_connectionId)
        f |= 0x100000;
    if (m_keysetUse == -1)
        m_keysetUse = s.m_keysetUse;
    else if (m_keysetUse != s.m_keysetUse)
        f |= 0x2000000;
    mergeText(m_countryCode, xdmFieldText(s.m_countryCode), f, 0x400000, false);
    m_registrationState = s.m_registrationState;
    // The profile.
    const int32_t storedProfile = s.m_profileId;
    bool resolveProfile = false;
    // Five cases follow. With profile 7 stored: name "_" and id -1 keep 7 and look it up again;
    // "_" with 0 or 7 keep 7 without a look-up; an empty name with 0 marks the profile so that 0
    // is written; a real name with 0 or 7 is looked up by name; an id of 9 is looked up by id,
    // whatever the name.
    if (modifyUnassigned(m_profileName) && m_profileId < 0)
    {
        m_profileName = "";
        m_profileId = storedProfile;
        resolveProfile = storedProfile > 0;
    }
    else if (modifyUnassigned(m_profileName) && (m_profileId == 0 || m_profileId == storedProfile))
    {
        m_profileName = "";
        m_profileId = storedProfile;
    }
    else if (m_profileName.length() == 0 && (m_profileId < 1 || m_profileId == storedProfile))
        f |= 0x8000;
    else if (!modifyUnassigned(m_profileName) && (m_profileId < 1 || m_profileId == storedProfile))
    {
        // The id is dropped so that the look-up goes by the name, even if the command also carried
        // the stored id.
        m_profileId = 0;
        resolveProfile = true;
    }
    else
    {
        m_profileName = "";
        resolveProfile = true;
    }
    if (resolveProfile)
    {
        int32_t accountAuth = m_accountAuth;
        // A failed look-up sets the refusal, yet the merge runs on to the end. The result returned
        // there is then not a success, and modify stops before anything is written.
        if (populateProfile(platform, database, m_profileId, m_profileName, accountAuth) != XDM_CAT_SUCCESS)
        {
            AucString label(96);
            XdmModel::identify(label, m_profileId, m_profileName);
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(245), 245, -label, getIdentifier());
        }
        else if (m_profileId != storedProfile)
            f |= 0x8000;
    }
    // The associated endpoint.
    const int32_t storedAssociated = s.m_associatedEndpointId;
    // Keeps the old association, since m_associatedEndpointId may be replaced in the steps below.
    m_assocEpProxyId = storedAssociated;
    AucString storedAssociatedName(17);
    if (storedAssociated > 0)
    {
        // Works on a copy of the id, because populate can write to the one it is given. The name
        // found serves the comparison further down.
        int32_t id = storedAssociated;
        XdmModel::populate(platform, database, id, storedAssociatedName, XDM_MODEL_ENDPOINT, nullptr);
    }
    if (modifyUnassigned(m_associatedEndpointName) && m_associatedEndpointId < 1)
    {
        // The stored association stays: its name is filled in again when
        // the association is checked.
        m_associatedEndpointName = "";
        m_associatedEndpointId = storedAssociated;
    }
    else if ((m_associatedEndpointId > 0 && m_associatedEndpointId != storedAssociated) ||
             (!modifyUnassigned(m_associatedEndpointName) && m_associatedEndpointName.length() > 0))
    {
        // A negative id becomes 0, so the look-up has only the name to go by.
        if (m_associatedEndpointId < 1)
            m_associatedEndpointId = 0;
        if (XdmModel::populate(platform, database, m_associatedEndpointId, m_associatedEndpointName,
                               XDM_MODEL_ENDPOINT, nullptr) != XDM_CAT_SUCCESS)
        {
            AucString label(96);
            XdmModel::identify(label, m_associatedEndpointId, m_associatedEndpointName);
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(257), 257, -label, getIdentifier());
        }
        else if (m_associatedEndpointId != storedAssociated)
            f |= 0x200000;
    }
    else
    {
        // Reached with an empty name, or with an unassigned name beside the stored id. Id 0 with
        // an empty name takes the association away: with 12 stored, 0 differs from 12, the bit is
        // marked and modify writes ASSOC_EP_ID.
        if (modifyUnassigned(m_associatedEndpointName))
            m_associatedEndpointName = "";
        if (m_associatedEndpointId != storedAssociated || std::strcmp(-m_associatedEndpointName, -storedAssociatedName) != 0)
            f |= 0x200000;
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                             "%s:%d> New associcatedEndpoint(%d,%s) is the same as in DB (%d, %s), nothing to do", fn,
                             __LINE__, static_cast<int>(m_associatedEndpointId), -m_associatedEndpointName,
                             static_cast<int>(storedAssociated), -storedAssociatedName);
    }
    if (m_attributes3Flags != 0)
        a |= 0x1;
    m_attributes3 = mergeWord(m_attributes3, m_attributes3Flags, s.m_attributes3);
    mergeExact(m_vip, s.m_vip, a, 0x4);
    // An unassigned DNS SRV keeps the stored one, raised when the
    // endpoint's contact carries the DNS SRV attribute.
    if (m_dnsSrv == -1)
        getContactDnsSrv(platform, database, s);
    mergeExact(m_dnsSrv, s.m_dnsSrv, a, 0x8);
    mergeText(m_defaultHomeDn, xdmFieldText(s.m_defaultHomeDn), a, 0x80, true);
    mergeText(m_locationDomainName, xdmFieldText(s.m_locationDomainName), a, 0x100, true);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> m_endpointNNIType= %d", fn, __LINE__, static_cast<int>(m_endpointNNIType));
    mergeExact(m_endpointNNIType, s.m_endpointNNIType, a, 0x10);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> m_endpointNNIType= %d", fn, __LINE__, static_cast<int>(m_endpointNNIType));
    // The embedded location and provider keep no empty names: rebuilt.
    AucString locationName = m_location.getEndpointLocationName();
    AucString locationCode = m_location.getEndpointLocationCode();
    mergeText(locationName, xdmFieldText(s.m_endpointLocationName), a, 0x20, false);
    mergeText(locationCode, xdmFieldText(s.m_endpointLocationCode), a, 0x20, false);
    // An id below 1 counts as not given and falls back to the stored one.
    const int32_t locationId =
        m_location.getEndpointLocationID() >= 1 ? m_location.getEndpointLocationID() : s.m_endpointLocationID;
    m_location.clear(true);
    m_location.setEndpointLocationID(locationId);
    m_location.setEndpointLocationName(locationName);
    m_location.setEndpointLocationCode(locationCode);
    // Same course as for the location, with bit 0x40 and no code.
    AucString providerName = m_provider.getEndpointProviderName();
    mergeText(providerName, xdmFieldText(s.m_endpointProviderName), a, 0x40, false);
    const int32_t providerId =
        m_provider.getEndpointProviderID() >= 1 ? m_provider.getEndpointProviderID() : s.m_endpointProviderID;
    m_provider.clear(true);
    m_provider.setEndpointProviderID(providerId);
    m_provider.setEndpointProviderName(providerName);
    mergeText(m_mgmtAddress, xdmFieldText(s.m_mgmtIpAddress), a, 0x800, true);
    if (m_attributes4Flags != 0)
    {
        a |= 0x1000;
        // A flip of this bit gets a mark of its own, 0x40000, beside 0x1000, which has the whole
        // word written.
        if ((m_attributes4Flags & ATTR4_CONTACT_FLAG) != 0 && ((m_attributes4 ^ s.m_attributes4) & ATTR4_CONTACT_FLAG) != 0)
            a |= 0x40000;
    }
    m_attributes4 = mergeWord(m_attributes4, m_attributes4Flags, s.m_attributes4);
    mergeNumber(m_outCallTimer, s.m_outCallTimer, a, 0x2000, false);
    mergeNumber(m_proxyBypassTimer, s.m_proxyBypassTimer, a, 0x4000, false);
    // The media settings: an endpoint whose kind changed takes new defaults.
    const bool kindChanged = sipqChanged || (f & 0x800) != 0;
    // One row of the table: a reference to the member to fill in, its stored value, its change bit
    // and the method that gives its default. As m_member is an int32_t reference, a member of
    // another integer type cannot be added without changing the struct.
    struct sMedia
    {
        int32_t& m_member;
        int32_t m_stored;
        int32_t m_bit;
        int32_t (XdmEndpoint::*m_default)() const;
    };
    sMedia media[] = {
        {m_iceSupport, s.m_iceSupport, 0x10000, &XdmEndpoint::getDefaultIceSupport},
        {m_aeiSupport, s.m_aeiSupport, 0x200000, &XdmEndpoint::getDefaultAeiSupport},
        {m_dtlsSupport, s.m_dtlsSupport, 0x100000, &XdmEndpoint::getDefaultDtlsSupport},
        {m_sipUaForkingSupport, s.m_sipUaForkingSupport, 0x800000, &XdmEndpoint::getDefaultSipUaForkingSupport},
    };
    // A negative value is unassigned.
    for (sMedia& m : media)
    {
        // A value in the command wins even if the kind changed. Without one, a change of kind
        // stores and marks the default, and otherwise the stored value is taken over unmarked.
        if (m.m_member >= 0)
            a |= m.m_bit;
        else if (kindChanged)
        {
            // The default is asked for after the attributes and the registration word were merged,
            // so it is worked out from the endpoint as it will be, not as it was.
            m.m_member = (this->*m.m_default)();
            a |= m.m_bit;
        }
        else
            m.m_member = m.m_stored;
    }
    // Kept out of the table because its default applies only to a changed registration type; a
    // flipped SIPQ attribute alone leaves the stored mode in place.
    if (m_srtpMode >= 0)
        a |= 0x1000000;
    else if ((f & 0x800) != 0)
    {
        m_srtpMode = getDefaultSrtpMode();
        a |= 0x1000000;
    }
    else
        m_srtpMode = s.m_srtpMode;
    // A boolean has no unassigned value, so a difference from the stored flag always counts as a
    // change, and a command has to carry the current flag to keep it.
    if (m_isRedSky != s.m_isRedSky)
        a |= 0x80000;
    mergeText(m_associatedSubscriberDn, xdmFieldText(s.m_associatedSubscriberDn), a, 0x2000000, true);
    // For modify an empty new name means no rename, so the underscore must not get through as a
    // name.
    if (modifyUnassigned(m_newName))
        m_newName = "";
    traceStoredAggregateState(platform, fn);
    return traceReply(fn, result, false);
}

// The stored endpoint's aggregate state from the translation data (1 when it
// is registered and one of its contacts is, else 2). The stored record keeps
// its columns: the modify reads the stored address and port from it later.
void XdmEndpoint::traceStoredAggregateState(XdmPlatform& platform, const char* fn)
{
    XdmEndpoint_t& s = m_endpoint;
    bool registered = false;
    uint32_t mediaTypes = 0;
    s.m_aggregateState =
        getAggregateStateAndMediaTypes(platform, s.m_id, registered, mediaTypes) && registered ? 1 : 2;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> oldAggregateState= %d", fn, __LINE__, static_cast<int>(s.m_aggregateState));
}

// Runs the checks first, then collects the columns, writes the row, and after that brings contacts
// and translation data into line. Each refusal sets result and leaves through break, so every
// outcome reaches the common end, where the reply is traced.
XdmCatalogEnum XdmEndpoint::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpoint::modify";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    bool translated = false;
    do
    {
        // Has to be read before populate, because mergeStored overwrites m_accountAuth with the
        // stored value and the check below would otherwise never see a difference.
        const int32_t commandAccountAuth = m_accountAuth;
        AucString condition(64);
        result = populate(platform, database, condition);
        if (result != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kModifyCatalogLookUp, static_cast<int>(result));
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kModifyCatalogValidating, modifyKeyword(), getIdentifier());
        // The create's checks read the members directly, so they can run only after the merge has
        // replaced the unassigned marks with stored values.
        result = validateCreate(platform, database, false);
        if (result != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kModifyCatalogInvalid, modifyKeyword(), getIdentifier());
            break;
        }
        const char* id = getIdentifier();
        if (!validateSipProxy(m_attributes2, m_accountAuth))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(248), 248, static_cast<int>(m_attributes2), id);
            break;
        }
        // The account authorization cannot be changed by a modify. A negative value means the
        // command gave none; repeating the stored one passes.
        if (commandAccountAuth >= 0 && commandAccountAuth != m_endpoint.m_accountAuth)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(223), 223, id);
            break;
        }
        // The type is fixed once the endpoint exists. An unassigned type was replaced by the
        // stored one in the merge and so never fails here.
        if (m_endpoint.m_endpointType != m_type)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(199), 207, id, StrEndpointType(static_cast<int16_t>(m_type)),
                                       StrEndpointType(m_endpoint.m_endpointType));
            break;
        }
        // Bit 0x400 is set in the merge if the command's registration state differs from the
        // stored one. A registered H.323 endpoint keeps its state; its other fields may still be
        // modified.
        if (h323Endpoint(m_type) && m_endpoint.xlaRrqState() == XDM_RRQ_STATE_REGISTERED && (m_changeFlags & 0x400) != 0)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(35), 358, id);
            break;
        }
        // The name the command gives (with an id) must be an endpoint's.
        int32_t named = 0;
        if (database.retrieveIdentifier(named, m_name, platform, XDM_MODEL_ENDPOINT) != XDM_CAT_SUCCESS || named < 1)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(194), 1027, modifyKeyword(), id);
            break;
        }
        if (!uniqueIp(platform, database, getAddress(), m_port, m_type))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(199), 1076, getAddress(), static_cast<int>(m_port));
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kModifyCatalogAddressFree, getAddress(), static_cast<int>(m_port));
        if (!uniqueIp(platform, database, -m_address2, m_port2, m_type))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(199), 1076, -m_address2, static_cast<int>(m_port2));
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kModifyCatalogAddressFree, -m_address2, static_cast<int>(m_port2));
        if (m_type == TYPE_SIP)
        {
            // A state change on a SIP endpoint overrides the time to live, including one given in
            // the command: -1 if the new state is unregistered, else 0. It has to happen before
            // the TIME_TO_LIVE column is collected.
            if ((m_changeFlags & 0x400) != 0)
                m_timeToLive = rrqState() == XDM_RRQ_STATE_UNREGISTERED ? -1 : 0;
            // Server failover is kept for statically registered SIP endpoints only. Clearing it
            // here, ahead of the ATTRIBUTES column, takes it out of the value written there.
            if (rrqType() != XDM_RRQ_TYPE_STATIC)
                m_serverFailover = 0;
        }
        // Four outcomes follow: the codes 202, 203, 204, 257 and 285 refuse the modify, a success
        // with an id above 0 is traced, a success without one passes silently, and any other code
        // is traced and the modify goes on.
        const XdmCatalogEnum associated =
            validateAssociatedEndpoint(platform, database, m_associatedEndpointId, m_associatedEndpointName);
        AucString label(96);
        // The label is made after the check because mergeStored can leave the name empty for the
        // check to fill in.
        XdmModel::identify(label, m_associatedEndpointId, m_associatedEndpointName);
        if (associated == xdmResult(202) || associated == xdmResult(204))
        {
            result = xdmEndpointRefuse(m_reply, fn, associated, static_cast<int>(associated));
            break;
        }
        if (associated == xdmResult(203))
        {
            result = xdmEndpointRefuse(m_reply, fn, associated, 203, getName());
            break;
        }
        if (associated == xdmResult(257))
        {
            result = xdmEndpointRefuse(m_reply, fn, associated, 257, -label, id);
            break;
        }
        if (associated == xdmResult(285))
        {
            result = xdmEndpointRefuse(m_reply, fn, associated, 285, static_cast<int>(m_associatedEndpointId));
            break;
        }
        if (associated == XDM_CAT_SUCCESS)
        {
            if (m_associatedEndpointId > 0)
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kModifyCatalogAssociatedFound, -label, id);
        }
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Invalid return code", fn, __LINE__);
        // The column ASSOCIATED_SERVER repeats this bit of the second attribute word and is
        // written with every modify, so the two stay in step.
        m_associatedServer = (m_attributes2 & ATTR2_ASSOCIATED_SERVER) != 0;
        const bool rename = m_newName.length() > 0;
        if (rename)
        {
            int32_t taken = 0;
            if (xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where EP_NAME = ?",
                              {DBBindValue(std::string(-m_newName))}, taken) &&
                taken > 0)
            {
                result = xdmEndpointRefuse(m_reply, fn, xdmResult(199), 197, -m_newName);
                break;
            }
            // In this mask 0x8000 means a new name; in m_changeFlags the same value means the
            // profile.
            m_changedAttributes |= 0x8000;
        }
        // The server endpoint attribute does not go with UDP (1) or TCP (2). Bit 0x1000000 has to
        // be marked as well, as otherwise the cleared bit would stay in the model and ATTRIBUTES2
        // would not be written.
        if ((m_transport == 1 || m_transport == 2) && (m_attributes2 & ATTR2_SERVER_ENDPOINT) != 0)
        {
            m_attributes2 &= ~ATTR2_SERVER_ENDPOINT;
            m_changeFlags |= 0x1000000;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Resetting attribute SERVER_ENDPOINT for transport = %s", fn,
                             __LINE__, m_transport == 1 ? "UDP" : "TCP");
        }
        // Sets the date that the PROV_UPD column takes a few steps below.
        setDateLastUpdate();
        // The changed columns, every value bound.
        std::string assignments;
        std::string format;
        DBBindList values;
        // Adds one column to the assignments, the format and the values together, since the three
        // must agree in number and order. IP, RAS_IP and PORT give "IP = ?, RAS_IP = ?, PORT = ?"
        // with the format "%s%s%d". The kind is read before the value is moved into the list.
        auto column = [&](const char* name, DBBindValue value) {
            assignments += (assignments.empty() ? "" : ", ") + std::string(name) + " = ?";
            format += value.m_kind == DBBindValue::KIND_TEXT ? "%s" : "%d";
            values.push_back(std::move(value));
        };
        auto text = [](const AucString& s) { return DBBindValue(std::string(-s)); };
        // The columns from here to PROV_UPD are written with every modify, marked or not. They
        // depend on the merge having replaced unassigned members, as a leftover "_" or -1 would
        // otherwise land in the row.
        column("IP", DBBindValue(std::string(getAddress())));
        // The column name misleads: RAS_IP holds the branch type, and RAS_PORT below holds the
        // branch's maximum of users.
        column("RAS_IP", text(m_branchType));
        column("PORT", DBBindValue(m_port));
        column("RAS_PORT", DBBindValue(m_branchMaxUsers));
        // The whole registration word goes into one column as a signed 16-bit number, with its
        // parts laid out as the merge put them together.
        column("REG_TYPE", DBBindValue(static_cast<int>(static_cast<int16_t>(m_state))));
        column("TIME_TO_LIVE", DBBindValue(m_timeToLive));
        column("ACCOUNT_AUTH", DBBindValue(m_accountAuth));
        column("SESSIONS", DBBindValue(m_sessions));
        column("TRANSPORT", DBBindValue(static_cast<int>(m_transport)));
        // Failover is held apart from the attributes in the model and is joined with them again
        // for the column.
        column("ATTRIBUTES", DBBindValue(getAttributesComposite(m_attributes, m_serverFailover)));
        column("CONNECTION_ID", DBBindValue(m_connectionId));
        column("INGRESS_VTRNK_GRP_NAME_DOMAIN", text(m_ivtgNameDomain));
        column("MAX_SESSION_ORG_SESSION_LIMIT", DBBindValue(m_origSessions));
        column("MAX_TERM_SESSION_LIMIT", DBBindValue(m_termSessions));
        column("ASSOCIATED_SERVER", DBBindValue(m_associatedServer ? 1 : 0));
        column("PROV_UPD", text(m_dateLastUpdate));
        if ((m_changeFlags & 0x8000) != 0)
        {
            if (m_accountAuth == 4)
            {
                m_accountAuth = AUTH_SUBSCRIBER_BASED;
                m_profileId = 0;
                m_profileName = "";
            }
            column("PROFILE_ID", DBBindValue(m_profileId));
        }
        if ((m_changeFlags & 0x80000) != 0)
            column("AOR", text(m_addressOfRecord));
        if ((m_changeFlags & 0x400000) != 0)
            column("COUNTRY_CODE", text(m_countryCode));
        if ((m_changeFlags & 0x200000) != 0)
            column("ASSOC_EP_ID", DBBindValue(m_associatedEndpointId));
        if ((m_changeFlags & 0x1000000) != 0)
            column("ATTRIBUTES2", DBBindValue(m_attributes2));
        if ((m_changeFlags & 0x2000000) != 0)
            column("KEYSET_USE", DBBindValue(static_cast<int>(m_keysetUse)));
        // A copy of the mask taken after the last step that marks it, the rename. A bit set in
        // m_changedAttributes further down would not reach the column tests.
        const int32_t c = m_changedAttributes;
        if ((c & 0x1) != 0)
            column("ATTRIBUTES3", DBBindValue(m_attributes3));
        if ((c & 0x2) != 0)
            column("SRTP_TYPE", DBBindValue(m_srtpType));
        if ((c & 0x200) != 0)
            column("SRTP_TYPE_SDES", DBBindValue(m_srtpSdes));
        if ((c & 0x400) != 0)
            column("ANAT_SUPPORT", DBBindValue(m_anatSupport));
        if (!validateAssociatedServer(m_attributes2, m_accountAuth))
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(248), 248, static_cast<int>(m_attributes2), id);
            break;
        }
        if ((c & 0x4) != 0)
            column("VIP", DBBindValue(m_vip));
        if ((c & 0x10) != 0)
            column("EP_NNI_TYPE", DBBindValue(m_endpointNNIType));
        if ((c & 0x20) != 0)
        {
            AucString name = m_location.getEndpointLocationName();
            AucString code = m_location.getEndpointLocationCode();
            int32_t location = 0;
            // The location is found by name and code together. If either is empty, id 0 is
            // written, which takes the location away from the endpoint.
            if (name.length() > 0 && code.length() > 0)
            {
                AucString readCondition(256);
                if (XdmEndpointLocation::populate(platform, database, location, name, code, readCondition) !=
                    XDM_CAT_SUCCESS)
                {
                    result = xdmEndpointRefuse(m_reply, fn, xdmResult(1245), 1245);
                    break;
                }
            }
            // Puts the id found into the model too, so that the record built after the update
            // carries the same location as the row.
            m_location.setEndpointLocationID(location);
            column("ENDPOINT_LOCATION_ID", DBBindValue(location));
        }
        if ((c & 0x40) != 0)
        {
            AucString name = m_provider.getEndpointProviderName();
            int32_t provider = 0;
            // An empty name writes provider id 0; a name that is not found refuses the modify
            // before the row is touched.
            if (name.length() > 0)
            {
                AucString readCondition(256);
                if (XdmEndpointProvider::populate(platform, database, provider, name, readCondition) != XDM_CAT_SUCCESS)
                {
                    result = xdmEndpointRefuse(m_reply, fn, xdmResult(1254), 1254);
                    break;
                }
            }
            m_provider.setEndpointProviderID(provider);
            column("SERVICE_PROVIDER_ID", DBBindValue(provider));
        }
        if ((c & 0x80) != 0)
            column("DEFAULT_HOME_DN", text(m_defaultHomeDn));
        if ((c & 0x100) != 0)
            column("LOCATION_DOMAIN_NAME", text(m_locationDomainName));
        // Uses the new name's own test instead of a mask bit. The where clause goes by EP_ID, so
        // renaming does not disturb finding the row.
        if (rename)
            column("EP_NAME", text(m_newName));
        if ((c & 0x800) != 0)
            column("MGMT_ADDRESS", text(m_mgmtAddress));
        if ((c & 0x1000) != 0)
            column("ATTRIBUTES4", DBBindValue(m_attributes4));
        if ((c & 0x2000) != 0)
            column("OCST", DBBindValue(m_outCallTimer));
        if ((c & 0x4000) != 0)
            column("PBST", DBBindValue(m_proxyBypassTimer));
        if ((c & 0x10000) != 0)
            column("ICE_SUPPORT", DBBindValue(m_iceSupport));
        // The emergency-location service no longer serves the endpoint's
        // contacts.
        if ((c & 0x20000) != 0 && (m_attributes2 & 0x200) != 0)
            unpublishRegistrationFromE911DM(platform);
        if ((c & 0x80000) != 0)
            column("ISREDSKY", DBBindValue(m_isRedSky ? 1 : 0));
        if ((c & 0x200000) != 0)
            column("AEI_SUPPORT", DBBindValue(m_aeiSupport));
        if ((c & 0x100000) != 0)
            column("DTLS_SUPPORT", DBBindValue(m_dtlsSupport));
        if ((c & 0x800000) != 0)
            column("SIP_UA_FORKING_SUPPORT", DBBindValue(m_sipUaForkingSupport));
        if ((c & 0x1000000) != 0)
            column("SRTP_MODE", DBBindValue(m_srtpMode));
        if ((c & 0x2000000) != 0)
            column("ASSOCIATED_SUBSCRIBER_DN", text(m_associatedSubscriberDn));
        format += "%d";
        // The id belongs to the placeholder in the where clause, the last one in the statement, so
        // it must be added after all columns.
        values.push_back(DBBindValue(m_id));
        const std::string statement = "update ENDPOINT_T set " + assignments + " where EP_ID = ?";
        int32_t changed = 0;
        // The single write of the endpoint row. Every refusal above leaves before it, so a command
        // refused by the checks has not altered the row.
        if (database.executeBound(platform, fn, statement.c_str(), format.c_str(), values, XDM_CAT_UPDATE_FAILED,
                                  changed) != XDM_CAT_SUCCESS)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(43), 1050, modifyKeyword(), id);
            break;
        }
        if (rename)
        {
            // The model takes the new name only once the row has it. The identifier is built anew,
            // and the messages from here on call getIdentifier() again instead of using id, which
            // was fetched before the rename.
            m_name = -m_newName;
            identify();
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kModifyCatalogUpdated, modifyKeyword(), getIdentifier());
        if (propagateUnregister(platform, database, translation) != XDM_CAT_SUCCESS)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(76), 347, getIdentifier());
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kModifyCatalogUnregistered, getIdentifier());
        // The record of the modified endpoint is built apart: the contact
        // update and the inaccessible-state notice still read the stored
        // row (the contact of the old address, the old name and address).
        auto endpoint = std::make_unique<XdmEndpoint_t>();
        // Starts from the stored record and lays the merged members over it, so fields that
        // getEndpointData does not fill keep their stored values. m_endpoint itself stays
        // unchanged.
        endpoint->set(m_endpoint);
        getEndpointData(*endpoint);
        if (databaseModifyContacts(platform, database, translation, *endpoint) != XDM_CAT_SUCCESS)
        {
            result = xdmResult(76);
            break;
        }
        // Read with the final profile id, after a possible change of profile and before the
        // translation step.
        m_profileClass = readProfileClass(platform, database, m_profileId);
        // From here on the registrars hear of the change, whatever the
        // translation step answers; a modify refused earlier changed nothing.
        translated = true;
        if (translate(platform, translation, nullptr) != XDM_CAT_SUCCESS)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(76), 1053, modifyKeyword(), getIdentifier());
            break;
        }
        // The contacts follow only after the endpoint's own translation succeeded. A failure here
        // is refused with the code the step returned, not with 76.
        result = translateContacts(platform, database, translation);
        if (result != XDM_CAT_SUCCESS)
        {
            xdmEndpointRefuse(m_reply, fn, result, 1053, modifyKeyword(), getIdentifier());
            break;
        }
        // Counted only after row, contacts and translation data have all gone through.
        platform.statistics().addModified(XDM_MODEL_ENDPOINT, 1);
        // With m_ommLost set no success text is put into the reply, although result stays a
        // success.
        if (!m_ommLost)
            xdmCatalogReply(m_reply, 1039, modifyKeyword(), getIdentifier());
    } while (false);
    // Runs after a failed translation step as well, since translated is set before that step; a
    // modify that broke off earlier skips it.
    if (translated)
        processInaccessibleState(platform);
    return traceReply(fn, result, false);
}
} // namespace XDM
