// Registration request and reply records: values, images, frames.
#include "XdmRegisterContact.h"

#include "XdmEndpointContact.h"
#include "XdmFrame.h"
#include "XdmImage.h"

#include <cstring>
#include <utility>

namespace
{
// A new copy of a body; none for null or a length below 1.
unsigned char* copyBody(const unsigned char* body, int length)
{
    if (body == nullptr || length < 1)
        return nullptr;
    auto* copy = new unsigned char[static_cast<std::size_t>(length)];
    std::memcpy(copy, body, static_cast<std::size_t>(length));
    return copy;
}
} // namespace

// ---- one contact ---------------------------------------------------------------------

void XdmRegisterContact_t::clear()
{
    std::memset(m_host, 0, sizeof(m_host));
    m_port = 0;
    m_priority = 0.0F;
    m_timeToLive = m_timeToLiveRand = 0;
    m_transportType = 1;
    std::memset(m_contactUri, 0, sizeof(m_contactUri));
    m_mediaType = 8;
    m_connectionId = -1;
    m_connectionPath = 0;
    m_synchronize = 0;
    std::memset(m_contactUuid, 0, sizeof(m_contactUuid));
    std::memset(m_locationDomainName, 0, sizeof(m_locationDomainName));
    m_uaType = 0;
    m_forkingSupport = -1;
    m_srtpMode = -1;
    XdmBase_t::clear();
}

bool XdmRegisterContact_t::setHost(const char* text) { return xdmCopyText(m_host, text); }
bool XdmRegisterContact_t::setContactUri(const char* text) { return xdmCopyText(m_contactUri, text); }
bool XdmRegisterContact_t::setContactUuid(const char* text) { return xdmCopyText(m_contactUuid, text); }
bool XdmRegisterContact_t::setLocationDomainName(const char* text)
{
    return xdmCopyText(m_locationDomainName, text);
}

bool XdmRegisterContact_t::set(const char* host, int32_t port, float priority, int32_t timeToLive,
                               int32_t timeToLiveRand, int16_t transportType, const char* contactUri,
                               int16_t mediaType, int32_t connectionPath, int16_t synchronize, const char* contactUuid,
                               const char* locationDomainName, int32_t uaType, int16_t forkingSupport,
                               int16_t srtpMode, int32_t context)
{
    setHost(host);
    m_port = port;
    m_priority = priority;
    m_timeToLive = timeToLive;
    m_timeToLiveRand = timeToLiveRand;
    m_transportType = transportType;
    setContactUri(contactUri);
    m_mediaType = mediaType;
    m_connectionPath = connectionPath;
    m_synchronize = synchronize;
    setContactUuid(contactUuid);
    setLocationDomainName(locationDomainName);
    m_uaType = uaType;
    m_forkingSupport = forkingSupport;
    m_srtpMode = srtpMode;
    return XdmBase_t::set(context);
}

bool XdmRegisterContact_t::set(const XdmRegisterContact_t& o)
{
    return set(o.m_host, o.m_port, o.m_priority, o.m_timeToLive, o.m_timeToLiveRand, o.m_transportType,
               o.m_contactUri, o.m_mediaType, o.m_connectionPath, o.m_synchronize, o.m_contactUuid,
               o.m_locationDomainName, o.m_uaType, o.m_forkingSupport, o.m_srtpMode, o.m_context);
}

bool XdmRegisterContact_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmRegisterContact_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

int XdmRegisterContact_t::encode(unsigned char* buffer, int& space) const
{
    bool complete = false;
    return encode(buffer, space, complete);
}

int XdmRegisterContact_t::encode(unsigned char* buffer, int& space, bool& complete) const
{
    cXdmFrameWriter w(buffer, space);
    w.field(10, m_host);
    w.field(11, m_port);
    w.field(12, m_priority);
    w.field(13, m_timeToLive);
    w.field(14, m_transportType);
    w.field(15, m_contactUri);
    w.field(16, m_mediaType);
    w.field(17, m_connectionId);
    w.field(18, m_connectionPath);
    w.field(19, m_synchronize);
    w.field(20, m_contactUuid);
    w.field(21, m_locationDomainName);
    w.field(22, m_uaType);
    w.field(23, m_timeToLiveRand);
    w.field(24, m_forkingSupport);
    w.field(25, m_srtpMode);
    return w.close(complete);
}

// The frame's items into out; false when the frame is refused (out then
// holds part of it).
bool XdmRegisterContact_t::readFrame(XdmRegisterContact_t& out, const unsigned char* buffer, int& remaining)
{
    cXdmFrameReader r(buffer, remaining, 10, 25);
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
        case 10: r.take(it, out.m_host); break;
        case 11: r.take(it, out.m_port); break;
        case 12: r.take(it, out.m_priority); break;
        case 13: r.take(it, out.m_timeToLive); break;
        case 14: r.take(it, out.m_transportType); break;
        case 15: r.take(it, out.m_contactUri); break;
        case 16: r.take(it, out.m_mediaType); break;
        case 17: r.take(it, out.m_connectionId); break;
        case 18: r.take(it, out.m_connectionPath); break;
        case 19: r.take(it, out.m_synchronize); break;
        case 20: r.take(it, out.m_contactUuid); break;
        case 21: r.take(it, out.m_locationDomainName); break;
        case 22: r.take(it, out.m_uaType); break;
        case 23: r.take(it, out.m_timeToLiveRand); break;
        case 24: r.take(it, out.m_forkingSupport); break;
        default: r.take(it, out.m_srtpMode); break;
        }
    return r.finish(remaining) > 0;
}

// One reading into this record; a refused frame puts back the record's
// image taken before it (the record stays as it was). The image is written
// field by field with block copies: cheaper than the record's own copy and
// than a second reading of the frame.
int XdmRegisterContact_t::decode(const unsigned char* buffer, int& remaining)
{
    unsigned char kept[IMAGE_SIZE];
    XdmImage::write(*this, kept, IMAGE_SIZE);
    const int before = remaining;
    if (!readFrame(*this, buffer, remaining))
    {
        XdmImage::cImageReader back(kept, this);
        imageFields(back);
        return 0;
    }
    return before - remaining;
}

// ---- the request --------------------------------------------------------------------------

XdmRegisterContactRequest_t::~XdmRegisterContactRequest_t() { wipe(); }

XdmRegisterContactRequest_t::XdmRegisterContactRequest_t(const XdmRegisterContactRequest_t& other)
    : XdmBase_t(other)
{
    copyFrom(other);
}

XdmRegisterContactRequest_t& XdmRegisterContactRequest_t::operator=(const XdmRegisterContactRequest_t& other)
{
    if (this != &other)
    {
        wipe();
        copyFrom(other);
    }
    return *this;
}

// Releases the location document and wipes the digest.
void XdmRegisterContactRequest_t::wipe()
{
    ::explicit_bzero(m_a1, sizeof(m_a1));
    delete[] m_pidfLo;
    m_pidfLo = nullptr;
    m_pidfLoLength = 0;
}

// Every byte of every field (the whole digest included) and a copy of the
// document: the full copy that decoding works on.
void XdmRegisterContactRequest_t::copyFrom(const XdmRegisterContactRequest_t& o)
{
    m_context = o.m_context;
    std::memcpy(m_sipProcessAlias, o.m_sipProcessAlias, sizeof(m_sipProcessAlias));
    m_endpointId = o.m_endpointId;
    std::memcpy(m_addressOfRecord, o.m_addressOfRecord, sizeof(m_addressOfRecord));
    m_clusterNodeId = o.m_clusterNodeId;
    std::memcpy(m_callId, o.m_callId, sizeof(m_callId));
    m_attributes = o.m_attributes;
    m_attributesUpdateFlags = o.m_attributesUpdateFlags;
    m_cSeq = o.m_cSeq;
    m_count = o.m_count;
    for (int i = 0; i < MAX_CONTACTS; ++i)
        m_contacts[i] = o.m_contacts[i];
    m_doNotReply = o.m_doNotReply;
    m_associatedEndpointId = o.m_associatedEndpointId;
    m_hashedCallId = o.m_hashedCallId;
    std::memcpy(m_macAddress, o.m_macAddress, sizeof(m_macAddress));
    m_dataSyncRequest = o.m_dataSyncRequest;
    m_requestorEpId = o.m_requestorEpId;
    std::memcpy(m_userName, o.m_userName, sizeof(m_userName));
    std::memcpy(m_realm, o.m_realm, sizeof(m_realm));
    std::memcpy(m_a1, o.m_a1, sizeof(m_a1));
    m_reserved = 0;
    m_accessToken = o.m_accessToken;
    std::memcpy(m_associatedEndpointAlias, o.m_associatedEndpointAlias, sizeof(m_associatedEndpointAlias));
    m_pidfLo = copyBody(o.m_pidfLo, o.m_pidfLoLength);
    m_pidfLoLength = m_pidfLo != nullptr ? o.m_pidfLoLength : 0;
}

void XdmRegisterContactRequest_t::clear()
{
    std::memset(m_sipProcessAlias, 0, sizeof(m_sipProcessAlias));
    m_endpointId = 0;
    std::memset(m_addressOfRecord, 0, sizeof(m_addressOfRecord));
    m_clusterNodeId = 0;
    std::memset(m_callId, 0, sizeof(m_callId));
    m_attributes = m_attributesUpdateFlags = m_cSeq = m_count = 0;
    for (XdmRegisterContact_t& c : m_contacts)
        c.clear();
    m_doNotReply = false;
    m_associatedEndpointId = m_hashedCallId = 0;
    std::memset(m_macAddress, 0, sizeof(m_macAddress));
    m_dataSyncRequest = m_requestorEpId = 0;
    std::memset(m_userName, 0, sizeof(m_userName));
    std::memset(m_realm, 0, sizeof(m_realm));
    m_reserved = 0;
    m_accessToken.clear();
    std::memset(m_associatedEndpointAlias, 0, sizeof(m_associatedEndpointAlias));
    wipe();
    XdmBase_t::clear();
}

bool XdmRegisterContactRequest_t::setSipProcessAlias(const char* t) { return xdmCopyText(m_sipProcessAlias, t); }
bool XdmRegisterContactRequest_t::setAddressOfRecord(const char* t) { return xdmCopyText(m_addressOfRecord, t); }
bool XdmRegisterContactRequest_t::setAssociatedEndpointAlias(const char* t)
{
    return xdmCopyText(m_associatedEndpointAlias, t);
}
bool XdmRegisterContactRequest_t::setCallId(const char* t) { return xdmCopyText(m_callId, t); }
bool XdmRegisterContactRequest_t::setMacAddress(const char* t) { return xdmCopyText(m_macAddress, t); }
bool XdmRegisterContactRequest_t::setUserName(const char* t) { return xdmCopyText(m_userName, t); }
bool XdmRegisterContactRequest_t::setRealm(const char* t) { return xdmCopyText(m_realm, t); }

int XdmRegisterContactRequest_t::setAttribute(int bits, bool on)
{
    m_attributes = on ? (m_attributes | bits) : (m_attributes & ~bits);
    m_attributesUpdateFlags |= bits;
    return m_attributes;
}

void XdmRegisterContactRequest_t::setDataSyncRequest(int bits, bool on)
{
    m_dataSyncRequest = on ? (m_dataSyncRequest | bits) : (m_dataSyncRequest & ~bits);
}

int XdmRegisterContactRequest_t::setA1(const unsigned char* digest)
{
    ::explicit_bzero(m_a1, 16);
    if (digest != nullptr)
        std::memcpy(m_a1, digest, 16);
    return 0;
}

void XdmRegisterContactRequest_t::setPidfLo(const unsigned char* body, int length)
{
    delete[] m_pidfLo;
    m_pidfLo = copyBody(body, length);
    m_pidfLoLength = m_pidfLo != nullptr ? length : 0;
}

bool XdmRegisterContactRequest_t::set(const char* sipProcessAlias, int32_t endpointId, const char* addressOfRecord,
                                      int32_t clusterNodeId, const char* associatedEndpointAlias,
                                      const char* callId, int32_t attributes, int32_t attributesUpdateFlags,
                                      int32_t cSeq, int32_t count, const XdmRegisterContact_t* contacts,
                                      bool doNotReply, int32_t context, int32_t associatedEndpointId,
                                      int32_t hashedCallId, const char* macAddress, int32_t dataSyncRequest,
                                      int32_t requestorEpId, const char* userName, const char* realm,
                                      const unsigned char* a1, const XdmAccessToken_t* accessToken,
                                      const unsigned char* pidfLo, int pidfLoLength)
{
    setSipProcessAlias(sipProcessAlias);
    m_endpointId = endpointId;
    setAddressOfRecord(addressOfRecord);
    m_clusterNodeId = clusterNodeId;
    setAssociatedEndpointAlias(associatedEndpointAlias);
    setCallId(callId);
    m_attributes = attributes;
    m_attributesUpdateFlags = attributesUpdateFlags;
    m_cSeq = cSeq;
    // The count bounds every walk of the two slots.
    m_count = count < 0 ? 0 : (count > MAX_CONTACTS ? MAX_CONTACTS : count);
    if (contacts != nullptr)
        for (int i = 0; i < MAX_CONTACTS; ++i)
        {
            m_contacts[i].set(contacts[i]);
            m_contacts[i].m_connectionId = contacts[i].m_connectionId;
        }
    m_doNotReply = doNotReply;
    m_associatedEndpointId = associatedEndpointId;
    m_hashedCallId = hashedCallId;
    setMacAddress(macAddress);
    m_dataSyncRequest = dataSyncRequest;
    m_requestorEpId = requestorEpId;
    setUserName(userName);
    setRealm(realm);
    setA1(a1);
    if (accessToken != nullptr)
        m_accessToken.set(*accessToken);
    setPidfLo(pidfLo, pidfLoLength);
    return XdmBase_t::set(context);
}

bool XdmRegisterContactRequest_t::set(const XdmRegisterContactRequest_t& o)
{
    if (this == &o)
        return true;
    return set(o.m_sipProcessAlias, o.m_endpointId, o.m_addressOfRecord, o.m_clusterNodeId,
               o.m_associatedEndpointAlias, o.m_callId, o.m_attributes, o.m_attributesUpdateFlags, o.m_cSeq,
               o.m_count, o.m_contacts, o.m_doNotReply, o.m_context, o.m_associatedEndpointId, o.m_hashedCallId,
               o.m_macAddress, o.m_dataSyncRequest, o.m_requestorEpId, o.m_userName, o.m_realm, o.m_a1,
               &o.m_accessToken, o.m_pidfLo, o.m_pidfLoLength);
}

bool XdmRegisterContactRequest_t::set(const XdmEndpointContact_t* contact)
{
    if (contact == nullptr)
        return false;
    m_endpointId = contact->m_endpointId;
    setAddressOfRecord(contact->m_contactAlias);
    setAssociatedEndpointAlias(contact->m_associatedEndpointAlias);
    m_attributes = contact->m_attributes;
    m_attributesUpdateFlags = contact->m_attributesUpdateFlags;
    m_cSeq = contact->m_cSeq;
    m_count = 1;
    m_doNotReply = true;
    XdmRegisterContact_t& c = m_contacts[0];
    c.setHost(contact->m_host);
    c.m_port = contact->m_port;
    c.m_priority = contact->m_priority;
    c.m_timeToLive = contact->m_timeToLive;
    c.m_transportType = contact->m_transportType;
    c.setContactUri(contact->m_contactUri);
    c.m_mediaType = contact->m_mediaType;
    c.m_connectionId = contact->m_connectionId;
    c.m_connectionPath = contact->m_connectionPath;
    c.m_synchronize = contact->m_synchronize;
    c.setContactUuid(contact->m_contactUuid);
    c.setLocationDomainName(contact->m_locationDomainName);
    c.m_uaType = contact->m_uaType;
    c.m_forkingSupport = contact->m_forkingSupport;
    c.m_srtpMode = contact->m_srtpMode;
    return true;
}

bool XdmRegisterContactRequest_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmRegisterContactRequest_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

int XdmRegisterContactRequest_t::encode(unsigned char* buffer, int& space) const
{
    bool complete = false;
    return encode(buffer, space, complete);
}

int XdmRegisterContactRequest_t::encode(unsigned char* buffer, int& space, bool& complete) const
{
    cXdmFrameWriter w(buffer, space);
    w.field(10, m_sipProcessAlias);
    w.field(11, m_endpointId);
    w.field(12, m_addressOfRecord);
    w.field(13, m_clusterNodeId);
    w.field(14, m_associatedEndpointAlias);
    w.field(15, m_callId);
    w.field(16, m_attributes);
    w.field(17, m_attributesUpdateFlags);
    w.field(18, m_cSeq);
    w.field(20, m_context);
    // Never more slots than the request holds, whatever the count says.
    const int32_t count = m_count < 0 ? 0 : (m_count > MAX_CONTACTS ? MAX_CONTACTS : m_count);
    w.field(19, count);
    for (int i = 0; i < count; ++i)
        w.nested(m_contacts[i]);
    w.field(21, m_doNotReply);
    w.field(22, m_associatedEndpointId);
    w.field(23, m_hashedCallId);
    w.field(24, m_macAddress);
    w.field(25, m_dataSyncRequest);
    w.field(26, m_requestorEpId);
    w.field(27, m_a1);
    w.field(28, m_userName);
    w.field(29, m_realm);
    const int32_t present = 1;
    w.field(30, present);
    // The token's frame is attempted even when its presence item did not fit.
    w.nested(m_accessToken);
    w.body(31, m_pidfLo, m_pidfLoLength);
    return w.close(complete);
}

// The frame's items into out, the location document only when takeBody;
// false when the frame is refused (out then holds part of it).
bool XdmRegisterContactRequest_t::readFrame(XdmRegisterContactRequest_t& out, const unsigned char* buffer,
                                            int& remaining, bool takeBody)
{
    // A contact read straight into its slot (the reader's nested frame).
    struct sUnkeptContact
    {
        XdmRegisterContact_t& m_contact;
        int decode(const unsigned char* frame, int& readable)
        {
            const int before = readable;
            return XdmRegisterContact_t::readFrame(m_contact, frame, readable) ? before - readable : 0;
        }
    };
    cXdmFrameReader r(buffer, remaining, 10, 31);
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
        case 10: r.take(it, out.m_sipProcessAlias); break;
        case 11: r.take(it, out.m_endpointId); break;
        case 12: r.take(it, out.m_addressOfRecord); break;
        case 13: r.take(it, out.m_clusterNodeId); break;
        case 14: r.take(it, out.m_associatedEndpointAlias); break;
        case 15: r.take(it, out.m_callId); break;
        case 16: r.take(it, out.m_attributes); break;
        case 17: r.take(it, out.m_attributesUpdateFlags); break;
        case 18: r.take(it, out.m_cSeq); break;
        case 19:
            if (r.takeCount(it, 0, MAX_CONTACTS, out.m_count))
                for (int i = 0; i < out.m_count; ++i)
                {
                    // A contact refused fails the request, whose decode puts
                    // the whole record back: the contact needs no image of
                    // its own.
                    sUnkeptContact contact{out.m_contacts[i]};
                    if (!r.nested(contact))
                        break;
                }
            break;
        case 20: r.take(it, out.m_context); break;
        case 21: r.take(it, out.m_doNotReply); break;
        case 22: r.take(it, out.m_associatedEndpointId); break;
        case 23: r.take(it, out.m_hashedCallId); break;
        case 24: r.take(it, out.m_macAddress); break;
        case 25: r.take(it, out.m_dataSyncRequest); break;
        case 26: r.take(it, out.m_requestorEpId); break;
        case 27: r.take(it, out.m_a1); break;
        case 28: r.take(it, out.m_userName); break;
        case 29: r.take(it, out.m_realm); break;
        case 30:
        {
            int32_t present = 0;
            if (r.take(it, present) && present >= 1)
                r.nested(out.m_accessToken);
            break;
        }
        default:
            if (r.checkBody(it) && takeBody)
                out.setPidfLo(it.value, it.length);
            break;
        }
    return r.finish(remaining) > 0;
}

// As a contact's: one reading into this record, its image taken before put
// back when the frame is refused, with the document it held (copied aside
// only when it has one). The image's digest and token text are wiped after
// each use.
int XdmRegisterContactRequest_t::decode(const unsigned char* buffer, int& remaining)
{
    unsigned char kept[IMAGE_SIZE];
    XdmImage::write(*this, kept, IMAGE_SIZE);
    unsigned char* keptBody = copyBody(m_pidfLo, m_pidfLoLength);
    const int32_t keptLength = keptBody != nullptr ? m_pidfLoLength : 0;
    const int before = remaining;
    const bool taken = readFrame(*this, buffer, remaining, true);
    if (taken)
        delete[] keptBody;
    else
    {
        XdmImage::cImageReader back(kept, this);
        imageFields(back);
        delete[] m_pidfLo;
        m_pidfLo = keptBody;
        m_pidfLoLength = keptLength;
    }
    // The image's secrets, at their offsets in the record: the digest and
    // the token text.
    const auto at = [this](const void* field) {
        return static_cast<std::size_t>(static_cast<const unsigned char*>(field) -
                                        reinterpret_cast<const unsigned char*>(this));
    };
    ::explicit_bzero(kept + at(m_a1), sizeof(m_a1));
    ::explicit_bzero(kept + at(m_accessToken.m_token), sizeof(m_accessToken.m_token));
    return taken ? before - remaining : 0;
}

// ---- the reply ---------------------------------------------------------------------------

XdmRegisterContactAck_t::~XdmRegisterContactAck_t() { releaseBodies(); }

XdmRegisterContactAck_t::XdmRegisterContactAck_t(const XdmRegisterContactAck_t& other) : XdmBaseAck_t(other)
{
    copyFrom(other);
}

XdmRegisterContactAck_t& XdmRegisterContactAck_t::operator=(const XdmRegisterContactAck_t& other)
{
    if (this != &other)
    {
        XdmBaseAck_t::operator=(other);
        releaseBodies();
        copyFrom(other);
    }
    return *this;
}

void XdmRegisterContactAck_t::releaseBodies()
{
    delete[] m_xml;
    m_xml = nullptr;
    m_xmlLength = 0;
    if (m_token != nullptr)
        ::explicit_bzero(m_token, static_cast<std::size_t>(m_tokenLength));
    delete[] m_token;
    m_token = nullptr;
    m_tokenLength = 0;
    m_bindings.reset();
}

void XdmRegisterContactAck_t::copyFrom(const XdmRegisterContactAck_t& o)
{
    m_flags[0] = o.m_flags[0];
    m_flags[1] = o.m_flags[1];
    m_occupancy[0] = o.m_occupancy[0];
    m_occupancy[1] = o.m_occupancy[1];
    m_replyValue = o.m_replyValue;
    setXmlSubscriberData(o.m_xml, o.m_xmlLength);
    setAccessToken(o.m_token, o.m_tokenLength);
    setBindings(o.getBindings());
}

void XdmRegisterContactAck_t::clear()
{
    m_flags[0] = m_flags[1] = false;
    m_occupancy[0] = m_occupancy[1] = 0;
    m_replyValue = 0;
    releaseBodies();
    XdmBase_t::clear();
}

void XdmRegisterContactAck_t::setXmlSubscriberData(const unsigned char* xml, int length)
{
    delete[] m_xml;
    m_xml = copyBody(xml, length);
    m_xmlLength = m_xml != nullptr ? length : 0;
}

void XdmRegisterContactAck_t::setAccessToken(const unsigned char* token, int length)
{
    if (m_token != nullptr)
        ::explicit_bzero(m_token, static_cast<std::size_t>(m_tokenLength));
    delete[] m_token;
    m_token = copyBody(token, length);
    m_tokenLength = m_token != nullptr ? length : 0;
}

void XdmRegisterContactAck_t::setBindings(const std::string& lines)
{
    if (lines.empty())
        m_bindings.reset();
    else
        m_bindings = std::make_unique<std::string>(lines);
}

const std::string& XdmRegisterContactAck_t::getBindings() const
{
    static const std::string kNone;
    return m_bindings != nullptr ? *m_bindings : kNone;
}

bool XdmRegisterContactAck_t::set(const bool* flags, const int32_t* occupancies, int16_t returnCode,
                                  const char* returnMessage, int16_t returnQualifier, int32_t context,
                                  int32_t replyValue, const unsigned char* xml, int xmlLength,
                                  const unsigned char* token, int tokenLength)
{
    if (flags != nullptr)
        m_flags[0] = flags[0], m_flags[1] = flags[1];
    if (occupancies != nullptr)
        m_occupancy[0] = occupancies[0], m_occupancy[1] = occupancies[1];
    m_replyValue = replyValue;
    setXmlSubscriberData(xml, xmlLength);
    setAccessToken(token, tokenLength);
    return XdmBaseAck_t::set(returnCode, returnMessage, returnQualifier, context);
}

bool XdmRegisterContactAck_t::set(const XdmRegisterContactAck_t& o)
{
    if (this == &o)
        return true;
    setBindings(o.getBindings());
    return set(o.m_flags, o.m_occupancy, o.m_returnCode, o.m_returnMessage, o.m_returnQualifier, o.m_context,
               o.m_replyValue, o.m_xml, o.m_xmlLength, o.m_token, o.m_tokenLength);
}

bool XdmRegisterContactAck_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmRegisterContactAck_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

int XdmRegisterContactAck_t::encode(unsigned char* buffer, int& space) const
{
    bool complete = false;
    return encode(buffer, space, complete);
}

int XdmRegisterContactAck_t::encode(unsigned char* buffer, int& space, bool& complete) const
{
    cXdmFrameWriter w(buffer, space);
    w.field(10, m_returnCode);
    w.field(11, m_returnMessage);
    w.field(12, m_returnQualifier);
    w.field(13, m_context);
    w.field(14, m_flags);
    w.field(15, m_occupancy);
    w.field(16, m_replyValue);
    w.body(17, m_xml, m_xmlLength);
    w.body(18, m_token, m_tokenLength);
    const std::string& bindings = getBindings();
    w.body(19, reinterpret_cast<const unsigned char*>(bindings.data()), static_cast<int>(bindings.size()));
    return w.close(complete);
}

// The frame is read into a record that holds this one's values but none of
// its bodies (copying them would be wasted: a body the frame carries
// replaces this one's, one it does not carry stays). Only a frame taken
// whole changes this record: its values, and the bodies it carried moved in
// (the ones they replace leave with the reading's record).
int XdmRegisterContactAck_t::decode(const unsigned char* buffer, int& remaining)
{
    XdmRegisterContactAck_t out;
    static_cast<XdmBaseAck_t&>(out) = *this;
    out.m_flags[0] = m_flags[0], out.m_flags[1] = m_flags[1];
    out.m_occupancy[0] = m_occupancy[0], out.m_occupancy[1] = m_occupancy[1];
    out.m_replyValue = m_replyValue;
    bool xmlRead = false;
    bool tokenRead = false;
    bool bindingsRead = false;
    cXdmFrameReader r(buffer, remaining, 10, 19);
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
        case 10: r.take(it, out.m_returnCode); break;
        case 11: r.take(it, out.m_returnMessage); break;
        case 12: r.take(it, out.m_returnQualifier); break;
        case 13: r.take(it, out.m_context); break;
        case 14:
        {
            unsigned char flags[2] = {};
            if (r.take(it, flags))
                out.m_flags[0] = flags[0] != 0, out.m_flags[1] = flags[1] != 0;
            break;
        }
        case 15:
        {
            unsigned char raw[8] = {};
            if (r.take(it, raw))
                std::memcpy(out.m_occupancy, raw, sizeof(raw));
            break;
        }
        case 16: r.take(it, out.m_replyValue); break;
        case 17:
            if (r.checkBody(it))
                out.setXmlSubscriberData(it.value, it.length), xmlRead = true;
            break;
        case 18:
            if (r.checkBody(it))
                out.setAccessToken(it.value, it.length), tokenRead = true;
            break;
        default:
            if (r.checkBody(it))
            {
                if (it.length > 0)
                    out.m_bindings = std::make_unique<std::string>(reinterpret_cast<const char*>(it.value),
                                                                   static_cast<std::size_t>(it.length));
                else
                    out.m_bindings.reset();
                bindingsRead = true;
            }
            break;
        }
    const int consumed = r.finish(remaining);
    if (consumed <= 0)
        return consumed;
    static_cast<XdmBaseAck_t&>(*this) = out;
    m_flags[0] = out.m_flags[0], m_flags[1] = out.m_flags[1];
    m_occupancy[0] = out.m_occupancy[0], m_occupancy[1] = out.m_occupancy[1];
    m_replyValue = out.m_replyValue;
    if (xmlRead)
        std::swap(m_xml, out.m_xml), std::swap(m_xmlLength, out.m_xmlLength);
    if (tokenRead)
        std::swap(m_token, out.m_token), std::swap(m_tokenLength, out.m_tokenLength);
    if (bindingsRead)
        m_bindings.swap(out.m_bindings);
    return consumed;
}
