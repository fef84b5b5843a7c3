// Endpoint records: XdmEndpoint_t (2000 bytes), everything provisioned or
// learnt about a signalling peer; its key records (XdmEndpointId_t 40,
// XdmEndpointAliasId_t 176), the commands (XdmCreateEndpoint_t 4504 with up
// to ten aliases, XdmQueryEndpoint_t 3336, XdmRemoveEndpoint_t 344), the
// reference counts (XdmEndpointRef_t 72) and two in-process extensions.
//
// The endpoint travels as its image, as a tag-length-value frame (tags 10
// to 49 but 18, 19, 32, 44) and as an XML element. A modify sender calls
// setUnassigned, then sets only what changes; the per-bit attribute setters
// mark their bits in the update flags, and only marked bits are applied.
// The registration word (offset 842) packs rrqType (bits 0-1, stored as the
// management value - 3), rrqState (2-3), authGranted (4-6), adminState
// (7-8) and operState (9-10). aggregateState is the model's own: copies,
// images, frames and dumps never carry it (a receiver holds 2).
#pragma once

#include "XdmAlias.h"
#include "XdmBase.h"
#include "XdmCommand.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>

namespace XLA
{
// Declared by name alone, since this header handles the row just through a pointer in
// XdmEndpoint_t::set; code that looks inside a row needs the full type.
struct EndpointEntry;
}

// attributes2 with bit 0x2000 set for state 1 (registered), cleared otherwise.
int32_t GetRegistrationState(int32_t attributes2, int16_t state);
// 1, 2 or 4 by the first of transport bits 1, 2, 4; else 8 when attributes3
// holds the mutual-TLS bit 0x2000000; else 0.
int32_t GetEndpointTransportType(int32_t transportBits, int32_t attributes3);

// GetRegistrationState takes the attributes2 word by value and returns the new one, so it cannot
// mark m_attributes2UpdateFlags. A caller that wants the bit applied by a modify has to mark it as
// well.
constexpr int32_t XDM_EP_ATTR2_REGISTERED = 0x2000;
// Consulted by GetEndpointTransportType only after the three transport bits have failed to match.
// Transport bits 6 give 2 whether or not this bit is set; transport bits 0 with this bit set give
// 8.
constexpr int32_t XDM_EP_ATTR3_MTLS = 0x2000000;

// Keeps the reference counts of one endpoint in a single array, so copying and imaging treat them
// as one block while eCount gives each position its name.
class XdmEndpointRef_t : public XdmBaseRef_t
{
public:
    static constexpr int IMAGE_SIZE = 72;
    // Has to equal the number of eCount names. The array parameter of set is a reference to
    // exactly this many values, so an array of another length does not compile.
    static constexpr int COUNTS = 14;

    // The count array has no initialiser of its own, so a new record depends on clear for its
    // starting values.
    XdmEndpointRef_t() { XdmEndpointRef_t::clear(); }
    void clear();
    // The fourteen counts in offset order; context 0.
    bool set(const int32_t (&counts)[COUNTS]);
    // All the parameters have the same type, so two swapped arguments compile without complaint.
    // Their order is that of eCount, the two spares included.
    bool set(int32_t aliases, int32_t routes, int32_t dnCodes, int32_t homeDns, int32_t prefixAccessCodes,
             int32_t spare1, int32_t locationExtensions, int32_t spare2, int32_t contacts,
             int32_t associatedEndpoints, int32_t displayModifications, int32_t displayNormalizations,
             int32_t branchOffices, int32_t emergencyServers);
    // Hands over the counts alone. The array overload puts the context to 0, so the context of the
    // other record is not taken; plain assignment is the way to keep it.
    bool set(const XdmEndpointRef_t& other) { return set(other.m_counts); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    // Each name is an index into m_counts and, through imageFields, a place in the image. The
    // spares hold positions 5 and 7, which keeps CONTACTS at 8 and the names after it in place;
    // removing or reordering a name would make the later counts read the wrong slots.
    enum eCount
    {
        ALIASES,
        ROUTES,
        DN_CODES,
        HOME_DNS,
        PREFIX_ACCESS_CODES,
        SPARE1,
        LOCATION_EXTENSIONS,
        SPARE2,
        CONTACTS,
        ASSOCIATED_ENDPOINTS,
        DISPLAY_MODIFICATIONS,
        DISPLAY_NORMALIZATIONS,
        BRANCH_OFFICES,
        EMERGENCY_SERVERS,
    };

    // The visitor receives each field by reference, so one list can serve a visitor that writes an
    // image as well as one that reads it. The base part comes first and the counts follow as one
    // array of 56 bytes.
    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_counts);
    }

    int32_t m_counts[COUNTS];
};

// The fields are public, and the setters add the rules: text limits, value ranges, update marks
// for attribute bits and masking for the packed registration word. Code that writes a field
// directly bypasses these and must keep them itself.
class XdmEndpoint_t : public XdmBase_t
{
public:
    // Stated by hand, not derived from sizeof or from imageFields. The object also holds members
    // that do not travel, so a change to the field list does not change this number by itself.
    static constexpr int IMAGE_SIZE = 2000;

    XdmEndpoint_t() { XdmEndpoint_t::clear(); }
    // Copies member by member, so the new object also takes m_aggregateState and the reserved
    // words, which imageFields leaves out.
    XdmEndpoint_t(const XdmEndpoint_t&) = default;
    // Every field at once (xdmCopyFields): the registration road assigns
    // endpoints on every REGISTER.
    XdmEndpoint_t& operator=(const XdmEndpoint_t& other)
    {
        // The base part needs its own assignment, because the span copied next starts at m_id, the
        // first field this class declares.
        XdmBase_t::operator=(other);
        // The two member pointers name the first and the last own field, and the copy relies on
        // declaration order. A new field has to be declared between them; one placed after
        // m_associatedSubscriberDn would fall outside the span unless the end bound is changed
        // too.
        xdmCopyFields(*this, other, &XdmEndpoint_t::m_id, &XdmEndpoint_t::m_associatedSubscriberDn);
        return *this;
    }
    void clear();
    void setUnassigned();
    bool set(const XdmEndpoint_t& other);
    bool set(const unsigned char* image, int length);
    // From a translation-data endpoint row (translation values); false for null.
    bool set(const XLA::EndpointEntry* entry);
    int image(unsigned char* out, int size) const;

    // Null: false, unchanged; else copied by the text rule, true.
    bool setName(const char* text);
    bool setIpAddress(const char* text);
    bool setEpBranchType(const char* text);
    bool setRegisterProcess(const char* text);
    bool setAddressOfRecord(const char* text);
    bool setCountryCode(const char* text);
    bool setIvtgNameDomain(const char* text);
    bool setEndpointProviderName(const char* text);
    bool setEndpointLocationName(const char* text);
    bool setEndpointLocationCode(const char* text);
    bool setDefaultHomeDn(const char* text);
    bool setLocationDomainName(const char* text);
    bool setNewName(const char* text);
    bool setDateLastUpdate(const char* text);
    bool setMgmtIpAddress(const char* text);
    bool setAssociatedSubscriberDn(const char* text);
    void setProfile(const char* text);
    void setAssociatedEndpoint(const char* text);
    // Gives the numeric id, although setProfile takes a text, so the two are not a matching pair;
    // the name is held in m_profileName. getAssociatedEndpoint differs from its setter in the same
    // way.
    int32_t getProfile() const { return m_profileId; }
    int32_t getAssociatedEndpoint() const { return m_associatedEndpointId; }
    // Null empties and gives true; otherwise true only when nothing was cut.
    bool setContactUri(const char* text);

    bool setVip(int16_t v);                 // -1 to 1
    bool setDnsSrv(int16_t v);              // -1 to 1
    bool setEndpointNNIType(int16_t v);     // -2 to 3
    bool setEndpointLocationID(int32_t v);  // 1 or more
    bool setEndpointProviderID(int32_t v);  // 1 or more
    // Takes every value and always gives true, unlike the range-checked setters above, so the
    // result tells a caller nothing about the value.
    bool setSrtpType(int16_t v)
    {
        m_srtpType = v;
        return true;
    }
    // Replaces the whole word and leaves m_attributesUpdateFlags as it was. In a modify the new
    // bits therefore count only where their marks are set; setAttributeFlag sets bit and mark
    // together.
    void setAttributes(int32_t v) { m_attributes = v; }
    void setServerFailover(int16_t v) { m_serverFailover = v; }

    // Switching a bit off is a change as well, so it needs its mark too: a 0 bit with its mark set
    // means clear it, while a 0 bit without a mark means leave it alone.
    int32_t setAttributeFlag(int32_t bits, bool on);
    int32_t setAttribute2Flag(int32_t bits, bool on);
    int32_t setAttribute3Flag(int32_t bits, bool on);
    int32_t setAttribute4Flag(int32_t bits, bool on);
    int32_t setRegistrationState(int16_t state);

    // Stores a raw 0, which guiRrqType reads back as 3. Calling setRrqType(0) is not the same: it
    // stores -3 cut to two bits, which is 1 and reads back as 4.
    void initialRrqType() { putField(0, 0x3, 0); }
    void initialRrqState() { putField(2, 0xC, 0); }
    void initialAuthGranted() { putField(4, 0x70, 0); }
    void initialAdminState() { putField(7, 0x180, 0); }
    // Goes through setOperState instead of calling putField directly, so resetting and setting
    // this sub-field share one path.
    void initialOperState() { setOperState(0); }
    // Management values 3 to 6 become 0 to 3 in the word, so 5 is stored as 2 and guiRrqType gives
    // 5 again. Other values wrap in the two bits: 7 is stored as 0 and comes back as 3.
    void setRrqType(int16_t management) { putField(0, 0x3, management - 3); }
    void setRrqState(int16_t v) { putField(2, 0xC, v); }
    void setAuthGranted(int16_t v) { putField(4, 0x70, v); }
    void setAdminState(int16_t v) { putField(7, 0x180, v); }
    void setOperState(int16_t v);
    int16_t xlaRrqType() const { return static_cast<int16_t>(m_registration & 0x3); }
    int16_t guiRrqType() const { return static_cast<int16_t>(xlaRrqType() + 3); }
    int16_t xlaRrqState() const { return static_cast<int16_t>((m_registration >> 2) & 0x3); }
    // Management and translation use the same numbers for this sub-field and the three after it,
    // so these readers pass the stored value on; rrqType alone has an offset.
    int16_t guiRrqState() const { return xlaRrqState(); }
    int16_t xlaAuthGranted() const { return static_cast<int16_t>((m_registration >> 4) & 0x7); }
    int16_t guiAuthGranted() const { return xlaAuthGranted(); }
    int16_t xlaAdminState() const { return static_cast<int16_t>((m_registration >> 7) & 0x3); }
    int16_t guiAdminState() const { return xlaAdminState(); }
    int16_t xlaOperState() const { return static_cast<int16_t>((m_registration >> 9) & 0x3); }
    int16_t guiOperState() const { return xlaOperState(); }

    int32_t getAttributes() const { return m_attributes; }
    int16_t getServerFailover() const { return m_serverFailover; }
    int16_t getSrtpType() const { return m_srtpType; }
    int16_t getVip() const { return m_vip; }
    int16_t getDnsSrv() const { return m_dnsSrv; }
    int16_t getEndpointNNIType() const { return m_endpointNNIType; }
    int32_t getEndpointLocationID() const { return m_endpointLocationID; }
    int32_t getEndpointProviderID() const { return m_endpointProviderID; }
    const char* getEndpointProviderName() const { return m_endpointProviderName; }
    const char* getEndpointLocationName() const { return m_endpointLocationName; }
    const char* getEndpointLocationCode() const { return m_endpointLocationCode; }
    const char* getDefaultHomeDn() const { return m_defaultHomeDn; }
    const char* getLocationDomainName() const { return m_locationDomainName; }
    const char* getNewName() const { return m_newName; }
    const char* getAssociatedSubscriberDn() const { return m_associatedSubscriberDn; }

    void xlaConvert();
    void guiConvert();
    bool write(FILE* file, const XdmEndpointRef_t* reference = nullptr) const;

    // The room is passed by reference, so the caller has to supply a variable and should not count
    // on it keeping its value across the call. The overload below and decode take their counts in
    // the same way.
    int encode(unsigned char* buffer, int& space) const;
    int encode(unsigned char* buffer, int& space, bool& complete) const;
    int decode(const unsigned char* buffer, int& remaining);

    // The order of the calls is the order in which a visitor meets the fields, so sender and
    // receiver must walk the same list. A member not named here is untouched by a visitor, which
    // matters when a field is added to the class.
    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_ipAddress), v(m_altIpAddress), v(m_epBranchType), v(m_registerProcess);
        v(m_port), v(m_altPort), v(m_branchMaxUsers), v(m_endpointType), v(m_registration), v(m_timeToLive);
        v(m_rrqId), v(m_accountAuth), v(m_profileId), v(m_profileName), v(m_sessions);
        v(m_maxOriginatingSessionLimit), v(m_maxTerminatingSessionLimit), v(m_transport), v(m_attributes);
        v(m_addressOfRecord), v(m_serverFailover), v(m_connectionId), v(m_keysetUse), v(m_countryCode);
        v(m_associatedEndpointId), v(m_associatedEndpointName), v(m_ivtgNameDomain), v(m_attributes2);
        v(m_attributesUpdateFlags), v(m_attributes2UpdateFlags), v(m_registrationState), v(m_contactUri);
        v(m_attributes3), v(m_attributes3UpdateFlags), v(m_srtpType), v(m_vip), v(m_dnsSrv);
        v(m_endpointNNIType), v(m_endpointProviderID), v(m_endpointLocationID), v(m_endpointProviderName);
        v(m_endpointLocationName), v(m_endpointLocationCode), v(m_defaultHomeDn), v(m_locationDomainName);
        v(m_newName), v(m_bestEffortSRTPwSDES), v(m_anatSupport), v(m_dateLastUpdate), v(m_mgmtIpAddress);
        v(m_attributes4), v(m_attributes4UpdateFlags), v(m_outCallTimer), v(m_proxyBypassTimer);
        v(m_iceSupport), v(m_isRedSky), v(m_aeiSupport), v(m_dtlsSupport), v(m_sipUaForkingSupport);
        v(m_srtpMode), v(m_associatedSubscriberDn);
        // aggregateState and the reserved words never travel.
    }

    int32_t m_id;
    char m_name[16];
    char m_ipAddress[260];
    char m_altIpAddress[260];
    char m_epBranchType[260];
    char m_registerProcess[16];
    int32_t m_port;
    int32_t m_altPort;
    int32_t m_branchMaxUsers;
    int16_t m_endpointType;
    // Worked example: rrqType 2, rrqState 1, authGranted 1, adminState 1 and operState 1 give 2 +
    // 4 + 16 + 128 + 512 = 662, or 0x296. guiRrqType then gives 5, because it adds 3 to the stored
    // 2.
    uint16_t m_registration;
    int32_t m_timeToLive;
    int32_t m_rrqId;
    int16_t m_accountAuth;
    int32_t m_profileId;
    char m_profileName[68];
    int32_t m_sessions;
    int32_t m_maxOriginatingSessionLimit;
    int32_t m_maxTerminatingSessionLimit;
    int16_t m_transport;
    int32_t m_attributes;
    char m_addressOfRecord[68];
    int16_t m_serverFailover;
    int32_t m_connectionId;
    int16_t m_keysetUse;
    char m_countryCode[8];
    int32_t m_associatedEndpointId;
    char m_associatedEndpointName[16];
    char m_ivtgNameDomain[128];
    int32_t m_attributes2;
    // Not named in imageFields, so a visitor neither reads nor fills it; the same holds for
    // m_reserved1462.
    int32_t m_reserved1188;
    // Each bit marks the bit at the same place in m_attributes. With m_attributes 0x5 and marks
    // 0x1, a modify applies bit 0 and ignores bit 2. The words for attributes 2, 3 and 4 pair up
    // with their own marks in the same way.
    int32_t m_attributesUpdateFlags;
    int32_t m_attributes2UpdateFlags;
    // A field of its own, separate from the rrqState and operState bits packed in m_registration;
    // putField does not touch it.
    int16_t m_registrationState;
    char m_contactUri[260];
    char m_reserved1462[6];
    int32_t m_attributes3;
    int32_t m_attributes3UpdateFlags;
    int16_t m_srtpType;
    int16_t m_vip;
    int16_t m_dnsSrv;
    int16_t m_endpointNNIType;
    int32_t m_endpointProviderID;
    int32_t m_endpointLocationID;
    char m_endpointProviderName[12];
    char m_endpointLocationName[20];
    char m_endpointLocationCode[8];
    char m_defaultHomeDn[32];
    char m_locationDomainName[65];
    char m_newName[16];
    int16_t m_bestEffortSRTPwSDES;
    int16_t m_anatSupport;
    int32_t m_aggregateState;  // 1 a contact is registered, 2 otherwise; the model's own
    char m_dateLastUpdate[24];
    char m_mgmtIpAddress[260];
    int32_t m_attributes4;
    int32_t m_attributes4UpdateFlags;
    int32_t m_outCallTimer;
    int32_t m_proxyBypassTimer;
    int16_t m_iceSupport;
    bool m_isRedSky;
    int16_t m_aeiSupport;
    int16_t m_dtlsSupport;
    int16_t m_sipUaForkingSupport;
    int16_t m_srtpMode;
    char m_associatedSubscriberDn[32];

private:
    // Replaces one sub-field of the registration word; bits 11-15 end up 0.
    void putField(int shift, uint16_t mask, int value)
    {
        // Clears the old sub-field, then inserts the new value through the same mask, so a value
        // that is too large cannot spill into its neighbours. Setting rrqState 3 in 0x296 gives
        // 0x292, then 0x29E. The cast to unsigned keeps the shift well defined for negative
        // values, and -1 fills the sub-field with ones.
        m_registration = static_cast<uint16_t>((m_registration & ~mask & 0x07FF) |
                                               ((static_cast<unsigned>(value) << shift) & mask));
    }
};

// "<id> <ipAddress> <port> \n " (flushed before the last blank).
std::ostream& operator<<(std::ostream& out, const XdmEndpoint_t& endpoint);

// A short key with the id, rrqId and name of an endpoint. XdmEndpoint_t does not derive from it,
// so a key is filled from the separate fields and an endpoint cannot be passed in its place.
class XdmEndpointId_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 40;

    XdmEndpointId_t() { XdmEndpointId_t::clear(); }
    void clear();
    bool set(int32_t id, int32_t rrqId, const char* name, int32_t context);
    // Passes the context along with the key fields, unlike the copying set of XdmEndpointRef_t.
    bool set(const XdmEndpointId_t& other) { return set(other.m_id, other.m_rrqId, other.m_name, other.m_context); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_rrqId), v(m_name);
    }

    int32_t m_id;
    int32_t m_rrqId;
    char m_name[16];
};

// Repeats the three fields of XdmEndpointId_t and adds those of the alias. The two classes are
// related only through XdmBase_t, so a change to the shared fields has to be made in both.
class XdmEndpointAliasId_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 176;

    XdmEndpointAliasId_t() { XdmEndpointAliasId_t::clear(); }
    void clear();
    bool set(int32_t id, int32_t rrqId, const char* name, int32_t aliasId, const char* aliasName,
             int16_t aliasType, int32_t context);
    bool set(const XdmEndpointAliasId_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void xlaConvert();
    void guiConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_rrqId), v(m_name), v(m_aliasId), v(m_aliasName), v(m_aliasType);
    }

    int32_t m_id;
    int32_t m_rrqId;
    char m_name[16];
    int32_t m_aliasId;
    char m_aliasName[132];
    int16_t m_aliasType;
};

class XdmCreateEndpoint_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 4504;

    XdmCreateEndpoint_t() { XdmCreateEndpoint_t::clear(); }
    void clear();
    // The command has a context of its own beside the one inside the endpoint it carries, so the
    // two can differ.
    bool set(const XdmEndpoint_t& endpoint, int16_t aliasCount, const XdmAlias_t* aliases, int32_t context);
    bool set(const XdmCreateEndpoint_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    // The endpoint, then the first aliasCount aliases (the count cut to 10).
    void xlaConvert();
    void guiConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        // Hands the whole alias array to the visitor, not just the used part, which is why the
        // image has one fixed size. A reader needs m_aliasCount to know how many entries count.
        v(m_endpoint), v(m_aliasCount), v(m_aliases);
    }

    XdmEndpoint_t m_endpoint;
    int16_t m_aliasCount;
    XdmAlias_t m_aliases[XDM_MAX_ALIASES];
};

// Fixes 200 names of 16 bytes, which is 3200 of the 3336 image bytes, so changing it alters the
// layout of the query and IMAGE_SIZE with it.
constexpr int XDM_MAX_QUERY_ENDPOINTS = 200;

class XdmQueryEndpoint_t : public XdmBaseQuery_t
{
public:
    static constexpr int IMAGE_SIZE = 3336;

    XdmQueryEndpoint_t() { XdmQueryEndpoint_t::clear(); }
    void clear();
    // Names cut to 15 characters; a null names array keeps the names.
    bool set(int16_t queryType, const char* fileName, int32_t endpointId, int16_t endpointType,
             int16_t endpointCount, const char (*endpoints)[16], int16_t accountAuth, int16_t sortType,
             int16_t sortDirection, int32_t startIndex, int32_t blockNumber, int32_t blockSize, int32_t context,
             bool associatedServer, int16_t queryEndpointType, int32_t bgId, int16_t vip, int32_t operationalState,
             int32_t outCallTimer, int32_t proxyBypassTimer);
    // The same with an empty file name.
    bool set(int16_t queryType, int32_t endpointId, int16_t endpointType, int16_t endpointCount,
             const char (*endpoints)[16], int16_t accountAuth, int16_t sortType, int16_t sortDirection,
             int32_t startIndex, int32_t blockNumber, int32_t blockSize, int32_t context, bool associatedServer,
             int16_t queryEndpointType, int32_t bgId, int16_t vip, int32_t operationalState, int32_t outCallTimer,
             int32_t proxyBypassTimer);
    bool set(const XdmQueryEndpoint_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    bool getAssociatedServer() const { return m_associatedServer; }
    void xlaConvert();
    void guiConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        // Here accountAuth comes before the count and the names, while set takes it after them.
        // The image follows this order, not that of the parameters.
        v(m_endpointId), v(m_endpointType), v(m_accountAuth), v(m_endpointCount), v(m_endpoints);
        v(m_associatedServer), v(m_queryEndpointType), v(m_bgId), v(m_vip), v(m_operationalState);
        v(m_outCallTimer), v(m_proxyBypassTimer);
    }

    int32_t m_endpointId;
    int16_t m_endpointType;
    int16_t m_accountAuth;
    int16_t m_endpointCount;
    // One row for each name: up to 15 characters and the terminating zero. The first
    // m_endpointCount rows are the ones in use.
    char m_endpoints[XDM_MAX_QUERY_ENDPOINTS][16];
    bool m_associatedServer;
    int16_t m_queryEndpointType;
    int32_t m_bgId;
    int16_t m_vip;
    int32_t m_operationalState;
    int32_t m_outCallTimer;
    int32_t m_proxyBypassTimer;
};

class XdmRemoveEndpoint_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 344;

    XdmRemoveEndpoint_t() { XdmRemoveEndpoint_t::clear(); }
    void clear();
    bool set(int32_t endpointId, int16_t endpointType, int16_t endpointCount, const XdmNodePair_t* endpoints,
             int32_t context);
    bool set(const XdmRemoveEndpoint_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void xlaConvert();
    void guiConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_endpointId), v(m_endpointType), v(m_endpointCount), v(m_endpoints);
    }

    int32_t m_endpointId;
    int16_t m_endpointType;
    int16_t m_endpointCount;
    // Borrows its capacity from the alias limit, so a change to XDM_MAX_ALIASES would alter the
    // images of both the create and the remove command.
    XdmNodePair_t m_endpoints[XDM_MAX_ALIASES];
};

// An endpoint with the old values a change touched (in-process only).
class XdmEndpointUpdate_t : public XdmEndpoint_t
{
public:
    // The flags are separate bits, so one record can report several changes at once.
    static constexpr int32_t UPDATE_NAME = 2;
    static constexpr int32_t UPDATE_ADDRESS = 4;
    static constexpr int32_t UPDATE_PORT = 8;
    static constexpr int32_t UPDATE_TRANSPORT = 16;

    void setNameOld(const char* text);
    void setIpAddressOld(const char* text);
    void setPortOld(int32_t port);
    void setTransportOld(int16_t transport);
    // Adds to the bits already set and removes none: UPDATE_NAME followed by UPDATE_PORT leaves 2
    // | 8 = 10. Starting afresh takes a direct write of m_updateFlags or a new object.
    void setUpdateFlag(int32_t bits) { m_updateFlags |= bits; }

    // The old values and the flags have initialisers because the inherited clear belongs to
    // XdmEndpoint_t and does not know them. Clearing a used object resets the endpoint part and
    // leaves these as they were. The inherited imageFields does not list them either.
    char m_nameOld[16] = {};
    char m_ipAddressOld[260] = {};
    int32_t m_portOld = 0;
    int16_t m_transportOld = 0;
    int32_t m_updateFlags = 0;
};

// An endpoint with the contact it was listed for (in-process only).
class XdmEndpointContactPrEpId_t : public XdmEndpoint_t
{
public:
    void setPrimaryEpId(int32_t v) { m_primaryEpId = v; }
    int32_t getPrimaryEpId() const { return m_primaryEpId; }
    // The inherited clear does not reach the three contact fields, so reusing an object takes this
    // call together with clearContactId and clearUaType. Otherwise the values of the previous
    // contact stay beside the new endpoint.
    void clearPrimaryEpId() { m_primaryEpId = 0; }
    void setContactId(int32_t v) { m_contactId = v; }
    int32_t getContactId() const { return m_contactId; }
    void clearContactId() { m_contactId = 0; }
    void setUaType(int32_t v) { m_uaType = v; }
    int32_t getUaType() const { return m_uaType; }
    void clearUaType() { m_uaType = 0; }

    // Zero is both the starting value and what the clear methods restore, so a reader cannot tell
    // a field that was never set from one that was cleared.
    int32_t m_primaryEpId = 0;
    int32_t m_contactId = 0;
    int32_t m_uaType = 0;
};
