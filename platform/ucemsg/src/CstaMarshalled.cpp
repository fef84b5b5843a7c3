// Element setters and getters, flat form and printing of the marshalled
// CSTA messages.
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "CstaMarshalled.h"

// Keeps a message as a header, a class type and a body of typed fields found by id. Setters build
// a new field and put it in place of the old one, while getters accept a field only if its type
// code matches. Larger structures are stored as raw bytes or spread over several elements. Flatten
// and Unflatten carry the whole message through the flat form, and Unflatten touches the header
// and the caller's cursor only after everything has been read.
int32_t CstaMessageIdOfClass(int32_t classType)
{
    switch (classType)
    {
    case MARSHALLED_CRS_REQUEST:
        return UCE_MSGTYPE_CRS_REQUEST;
    case MARSHALLED_CSTA_REQUEST:
        return UCE_MSGTYPE_CSTA_REQUEST;
    case MARSHALLED_CSTA_RESPONSE:
        return UCE_MSGTYPE_CSTA_RESPONSE;
    default:
        // Any class type not listed above counts as an event.
        return UCE_MSGTYPE_CSTA_EVENT;
    }
}

cMarshalledUCEMessage::cMarshalledUCEMessage(int32_t classType)
    : m_classType(classType), m_body(new FieldBArray(0xFFFFFFFFu, 0))
{
    // Unflatten compares a received header with this same mapping, so the id must follow from the
    // class.
    setmessageId(CstaMessageIdOfClass(classType));
}

cMarshalledUCEMessage::~cMarshalledUCEMessage()
{
    if (m_body)
        cleanup();
    delete m_body;
}

void cMarshalledUCEMessage::cleanup()
{
    if (m_body)
        m_body->cleanup();
}

// Takes ownership of the field in every case; if the insert is refused, the unique_ptr deletes it.
void cMarshalledUCEMessage::replaceField(int32_t id, Field* field)
{
    std::unique_ptr<Field> owned(field);
    // The old field has to go first, as InsertWithId refuses an id that is already present.
    delete m_body->Remove(id);
    if (m_body->InsertWithId(owned.get(), id) == 0)
        owned.release();
}

// An element of another type is treated as absent. The pointer is borrowed and ends with the
// element's replacement or removal.
const Field* cMarshalledUCEMessage::findField(int32_t id, int32_t typeCode) const
{
    const Field* field = m_body ? m_body->FindObject(id) : nullptr;
    return (field && field->GetTypeCode() == typeCode) ? field : nullptr;
}

bool cMarshalledUCEMessage::removeElement(int32_t id)
{
    Field* field = m_body->Remove(id);
    delete field;
    return field != nullptr;
}

void cMarshalledUCEMessage::setLongField(int32_t id, int32_t value, int32_t typeCode)
{
    // Made through the registry so that the field gets the class registered for its code, such as
    // FieldBool, and not a plain FieldLong.
    Field* field = CstaNewFieldOfType(CstaFieldTypes(), typeCode);
    auto* typed = dynamic_cast<FieldLong*>(field);
    // Reached for an unregistered code or one whose class is not a FieldLong; a plain FieldLong
    // then carries the code.
    if (!typed)
    {
        delete field;
        typed = new FieldLong(value, typeCode);
    }
    typed->Value = value;
    replaceField(id, typed);
}

bool cMarshalledUCEMessage::getLongField(int32_t id, int32_t typeCode, int32_t& value) const
{
    const auto* field = CstaAsLong(findField(id, typeCode));
    value = field ? field->Value : 0;
    return field != nullptr;
}

bool cMarshalledUCEMessage::getBoolField(int32_t id, bool& value) const
{
    int32_t v = 0;
    bool found = getLongField(id, CSTA_FIELD_BOOL, v);
    // Only 1 counts as true. A stored 2 gives a return of true with value false.
    value = found && v == 1;
    return found;
}

void cMarshalledUCEMessage::setStringField(int32_t id, const char* text)
{
    setStringField(id, std::string_view(text ? text : ""));
}

void cMarshalledUCEMessage::setStringField(int32_t id, std::string_view text)
{
    // The text ends at its first NUL, so "ab\0cd" is stored as "ab" and reads the same through
    // c_str() as by length.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    // FieldString::ReadPayload refuses longer text, so without this cut the flattened message
    // could not be read back.
    if (text.size() > CSTA_FLAT_MAX_TEXT)
        text = text.substr(0, CSTA_FLAT_MAX_TEXT);
    replaceField(id, new FieldString(text));
}

// Returns true even when the text was cut to cap - 1 characters; false means only that the element
// is absent or not a string.
bool cMarshalledUCEMessage::getStringField(int32_t id, char* out, size_t cap) const
{
    const auto* field = CstaAsString(findField(id, CSTA_FIELD_STRING));
    if (!field)
    {
        if (out && cap)
            out[0] = '\0';
        return false;
    }
    field->Text().CopyTo(out, cap);
    return true;
}

// The text is borrowed from the field: it must not be used after the element is replaced or
// removed or the message is cleaned up. A missing element gives an empty string, not null.
bool cMarshalledUCEMessage::getStringField(int32_t id, const char*& text, size_t& length) const
{
    const auto* field = CstaAsString(findField(id, CSTA_FIELD_STRING));
    text = field ? field->Text().c_str() : "";
    length = field ? field->Text().Length() : 0;
    return field != nullptr;
}

namespace
{
template <class tRecord>
bool readRecord(const Field* field, tRecord& record)
{
    const auto* bytes = CstaAsBytes(field);
    // The size must match exactly, since the bytes are copied over the whole record.
    if (!bytes || bytes->Bytes().size() != sizeof record)
        return false;
    std::memcpy(static_cast<void*>(&record), bytes->Bytes().data(), sizeof record);
    return true;
}
}  // namespace

// The element holds the structure's bytes as they lie in memory, so writer and reader must agree
// on its layout.
void cMarshalledUCEMessage::setDeviceField(int32_t id, const sCstaDeviceInfo& device)
{
    replaceField(id, new FieldBytes(CSTA_FIELD_DEVICE, sizeof device, &device, sizeof device));
}

bool cMarshalledUCEMessage::getDeviceField(int32_t id, sCstaDeviceInfo& device) const
{
    if (readRecord(findField(id, CSTA_FIELD_DEVICE), device))
        return true;
    // On failure the caller gets an initialised record, never a partly filled one.
    device.init();
    return false;
}

void cMarshalledUCEMessage::setDeviceField(int32_t id, const sCrsDeviceInfo& device)
{
    replaceField(id, new FieldBytes(CSTA_FIELD_CRS_DEVICE, sizeof device, &device, sizeof device));
}

bool cMarshalledUCEMessage::getDeviceField(int32_t id, sCrsDeviceInfo& device) const
{
    if (readRecord(findField(id, CSTA_FIELD_CRS_DEVICE), device))
        return true;
    std::memset(&device, 0, sizeof device);
    return false;
}

void cMarshalledUCEMessage::setCallIdField(const sReportedCallId& callId, int32_t id)
{
    replaceField(id, new FieldBytes(CSTA_FIELD_CALL_ID, sizeof callId, &callId, sizeof callId));
}

bool cMarshalledUCEMessage::getCallIdField(sReportedCallId& callId, int32_t id) const
{
    if (readRecord(findField(id, CSTA_FIELD_CALL_ID), callId))
        return true;
    std::memset(&callId, 0, sizeof callId);
    return false;
}

// The name is split into two 8-byte elements, bytes 0-7 under id1 and 8-15 under id2, with the
// type under id3.
void cMarshalledUCEMessage::setContextIdField(const sCommonContextId& context, int32_t id1, int32_t id2, int32_t id3)
{
    replaceField(id1, new FieldBytes(CSTA_FIELD_BYTES, 0, context.contextName, 8));
    replaceField(id2, new FieldBytes(CSTA_FIELD_BYTES, 0, context.contextName + 8, 8));
    setLongField(id3, context.contextType);
}

bool cMarshalledUCEMessage::getContextIdField(sCommonContextId& context, int32_t id1, int32_t id2, int32_t id3) const
{
    const auto* first = CstaAsBytes(findField(id1, CSTA_FIELD_BYTES));
    const auto* second = CstaAsBytes(findField(id2, CSTA_FIELD_BYTES));
    int32_t type = 0;
    bool haveType = getLongField(id3, CSTA_FIELD_LONG, type);
    // All three elements are needed; if one is missing or a half is not 8 bytes long, the whole
    // context is zeroed.
    if (!first || !second || !haveType || first->Bytes().size() != 8 || second->Bytes().size() != 8)
    {
        std::memset(&context, 0, sizeof context);
        return false;
    }
    std::memcpy(context.contextName, first->Bytes().data(), 8);
    std::memcpy(context.contextName + 8, second->Bytes().data(), 8);
    context.contextType = type;
    return true;
}

// The ids stand for, in order, the length, the bytes and the three m_present values. The getter
// relies on the same order.
void cMarshalledUCEMessage::setApplicationDataField(const sApplicationData& data, const int32_t ids[5])
{
    int32_t length = data.m_length;
    // The length is brought into the range 0 to sizeof m_data before it is stored, so the length
    // element and the byte element agree.
    if (length < 0)
        length = 0;
    if (length > static_cast<int32_t>(sizeof data.m_data))
        length = sizeof data.m_data;
    setLongField(ids[0], length);
    // With length 0 the element is still stored, holding no bytes, because the getter requires it
    // to exist.
    replaceField(ids[1], new FieldBytes(CSTA_FIELD_BYTES, 0, data.m_data, static_cast<size_t>(length)));
    for (int i = 0; i < 3; ++i)
        setLongField(ids[2 + i], data.m_present[i]);
}

bool cMarshalledUCEMessage::getApplicationDataField(sApplicationData& data, const int32_t ids[5]) const
{
    data.init();
    int32_t length = 0;
    const auto* bytes = CstaAsBytes(findField(ids[1], CSTA_FIELD_BYTES));
    // The separate length must equal the number of bytes held and fit m_data, or the copy below
    // could overrun it.
    if (!getLongField(ids[0], CSTA_FIELD_LONG, length) || !bytes || length < 0 ||
        static_cast<size_t>(length) != bytes->Bytes().size() || bytes->Bytes().size() > sizeof data.m_data)
        return false;
    // Collected aside so that a missing value returns false with data still in its initial state.
    int32_t present[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!getLongField(ids[2 + i], CSTA_FIELD_LONG, present[i]))
            return false;
    data.m_length = length;
    // An empty byte field has no block to copy from.
    if (length)
        std::memcpy(data.m_data, bytes->Bytes().data(), static_cast<size_t>(length));
    for (int i = 0; i < 3; ++i)
        data.m_present[i] = present[i];
    return true;
}

// The order is header bytes, class type, then the body beginning with its own type code. Unflatten
// reads exactly this order.
void cMarshalledUCEMessage::Flatten(VArray& out) const
{
    const cCstaBaseMsg& header = *this;
    out.Append(&header, sizeof header);
    out.Append(&m_classType, sizeof m_classType);
    m_body->PutToFlatBuffer(out);
}

bool cMarshalledUCEMessage::Unflatten(const uint8_t*& cursor, size_t& remaining)
{
    return Unflatten(cursor, remaining, CstaFieldTypes());
}

bool cMarshalledUCEMessage::Unflatten(const uint8_t*& cursor, size_t& remaining, const BArray& fieldTypes)
{
    // Done before any check, so every failure, a null cursor included, leaves the message without
    // elements.
    cleanup();
    if (!cursor)
        return false;
    // Reading moves this local cursor; the caller's position stays put if the message is refused.
    sFlatCursor in{cursor, remaining};
    cCstaBaseMsg header;
    int32_t classType = 0;
    int32_t bodyCode = 0;
    // The operands both read and check, and must stay in this order, as each read continues where
    // the last one ended. The class must be this object's own and must agree with the header's
    // message id.
    if (!in.Take(&header, sizeof header) || !in.TakeInt(classType) || classType != m_classType ||
        header.m_messageId != CstaMessageIdOfClass(classType) || !in.TakeInt(bodyCode) || bodyCode != CSTA_FIELD_BARRAY)
        return false;
    // The body is depth 1; its type code was taken above, so only the payload is left to read.
    if (!m_body->ReadPayload(in, fieldTypes, 1))
        return false;
    static_cast<cCstaBaseMsg&>(*this) = header;
    cursor = in.m_pos;
    remaining = in.m_remaining;
    return true;
}

// Moves the fields without copying them. Both messages must be of the same class, and the other
// keeps its header but ends up with an empty body.
bool cMarshalledUCEMessage::takeFrom(cMarshalledUCEMessage& other)
{
    if (&other == this || other.m_classType != m_classType)
        return false;
    // Emptied before the swap, because this body is what the other message receives.
    cleanup();
    std::swap(m_body, other.m_body);
    static_cast<cCstaBaseMsg&>(*this) = static_cast<const cCstaBaseMsg&>(other);
    return true;
}

void cMarshalledUCEMessage::PrintElements(std::string& out) const
{
    const BArray& array = m_body->Array();
    char line[64];
    std::snprintf(line, sizeof line, "message %d class %d, %u elements\n", m_messageId, m_classType, array.Count());
    out += line;
    for (uint32_t i = 0; i < array.Count(); ++i)
    {
        const Field* field = array.ObjectAt(i);
        std::snprintf(line, sizeof line, "  [%d] type=%d ", array.IdAt(i), field->GetTypeCode());
        out += line;
        field->Print(out);
        out += '\n';
    }
}

// The head is an ordinary flat FieldLong of 8 bytes: the type code, then the event.
void CstaFlattenBundleHead(VArray& out, int32_t openingEvent)
{
    FieldLong head(openingEvent, CSTA_FIELD_LONG);
    head.PutToFlatBuffer(out);
}

bool CstaUnflattenBundleHead(const uint8_t*& cursor, size_t& remaining, int32_t& openingEvent)
{
    if (!cursor)
        return false;
    sFlatCursor in{cursor, remaining};
    int32_t code = 0;
    int32_t value = 0;
    if (!in.TakeInt(code) || code != CSTA_FIELD_LONG || !in.TakeInt(value))
        return false;
    // The outputs are written only once both values were read, so a failure leaves them as they
    // were.
    openingEvent = value;
    cursor = in.m_pos;
    remaining = in.m_remaining;
    return true;
}
