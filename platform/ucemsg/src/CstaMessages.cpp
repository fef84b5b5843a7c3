// The getters of the CSTA message classes that do more than read one field.
#include <cstring>

#include "CstaMarshalled.h"
#include "UceAddress.h"

// Reads and writes those elements of requests, responses and events that need a conversion, a
// length limit, a fallback value or a second format. The work rests on the typed field access of
// the marshalled message, and each getter returns whether a usable element was found. On failure
// the output gets a defined value such as zero, CSTA_REQ_NONE or empty text.
bool cCstaRequest::getRequestId(uint32_t& v) const
{
    int32_t value = 0;
    bool found = getLongField(CSTA_REQ_EL_REQUEST_ID, CSTA_FIELD_LONG, value);
    v = static_cast<uint32_t>(value);
    return found;
}

bool cCstaRequest::getRequest(int32_t& v) const
{
    if (getLongField(CSTA_REQ_EL_REQUEST, CSTA_FIELD_CSTA_REQUEST, v))
        return true;
    // Replaces the 0 that getLongField leaves on a miss.
    v = CSTA_REQ_NONE;
    return false;
}

namespace
{
// In the order setApplicationDataField expects: 18 is the length, 19 the bytes, 20 to 22 the
// m_present values.
constexpr int32_t kGuidIds[5] = {18, 19, 20, 21, 22};
}

void cCstaRequest::setGUID(const sApplicationData& d)
{
    setApplicationDataField(d, kGuidIds);
}

void cCstaRequest::setApplicationData(sApplicationData& d, const void* data, int length)
{
    // A negative length becomes 0, as the cast would turn -1 into a huge size.
    d.set(data, length < 0 ? 0 : static_cast<size_t>(length));
}

bool cCstaRequest::getGUID(sApplicationData& d) const
{
    const char* text = nullptr;
    size_t length = 0;
    // The text element wins over the five-element form. If it is too long the call fails without
    // trying the other form.
    if (getStringField(CSTA_REQ_EL_GUID, text, length))
    {
        if (length > CSTA_REQ_GUID_TEXT_MAX)
        {
            d.init();
            return false;
        }
        setApplicationData(d, text, static_cast<int>(length));
        return true;
    }
    return getApplicationDataField(d, kGuidIds);
}

bool cCstaRequest::getJsonBody(const char*& text, size_t& length) const
{
    // Over-long text counts as missing, and both outputs are reset below because getStringField
    // has already filled them.
    if (getStringField(CSTA_REQ_EL_JSON_BODY, text, length) && length <= CSTA_REQ_JSON_BODY_MAX)
        return true;
    text = "";
    length = 0;
    return false;
}

bool cCstaResponse::getRequestId(uint32_t& v) const
{
    int32_t value = 0;
    bool found = getLongField(CSTA_RSP_EL_REQUEST_ID, CSTA_FIELD_LONG, value);
    v = static_cast<uint32_t>(value);
    return found;
}

bool cCstaResponse::getRequest(int32_t& v) const
{
    if (getLongField(CSTA_RSP_EL_REQUEST, CSTA_FIELD_CSTA_REQUEST, v))
        return true;
    v = CSTA_REQ_NONE;
    return false;
}

// The text is borrowed from the element and is empty, not null, when there is none.
bool cCstaEventElement::getCorrelatorData(const char*& text) const
{
    size_t length = 0;
    return getStringField(CSTA_EV_EL_CORRELATOR_DATA, text, length);
}

void cCstaEventElement::setContactTransportAddress(const cMsgHostAddressPort& address)
{
    replaceField(CSTA_EV_EL_CONTACT_TRANSPORT_ADDRESS,
                 new FieldBytes(CSTA_FIELD_HOST_PORT, sizeof address, &address, sizeof address));
}

bool cCstaEventElement::getContactTransportAddress(cMsgHostAddressPort& address) const
{
    const auto* bytes = CstaAsBytes(findField(CSTA_EV_EL_CONTACT_TRANSPORT_ADDRESS, CSTA_FIELD_HOST_PORT));
    // The address is stored as raw bytes, so a different size cannot be this structure and gives a
    // zeroed address.
    if (!bytes || bytes->Bytes().size() != sizeof address)
    {
        std::memset(static_cast<void*>(&address), 0, sizeof address);
        return false;
    }
    std::memcpy(static_cast<void*>(&address), bytes->Bytes().data(), sizeof address);
    return true;
}
