// Marshalled CSTA messages: the CSTA message header followed by a body of
// typed fields keyed by element id. The CSTA plug-in and the CSTA signalling
// manager build and read requests, responses, events and routing-service
// requests with these classes; the element ids and type codes are fixed in
// CstaElements.h and CstaField.h.
//
// Flat form (Flatten, Unflatten): the 80-byte CSTA header as it is in
// memory, int32 class type, then the body as a FieldBArray field. A
// received message is checked field by field against the received length;
// a message that does not read whole is refused and left empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "CstaField.h"
#include "UceCsta.h"
#include "UceCstaDevice.h"

struct cMsgHostAddressPort;

enum tMarshalledClassType : int32_t
{
    MARSHALLED_CSTA_EVENT = 0,
    MARSHALLED_CRS_REQUEST = 1,
    MARSHALLED_CSTA_REQUEST = 2,
    MARSHALLED_CSTA_RESPONSE = 3,
};

// The header message id of a class type (33 for any type not listed).
int32_t CstaMessageIdOfClass(int32_t classType);

class cMarshalledUCEMessage : public cCstaBaseMsg
{
public:
    explicit cMarshalledUCEMessage(int32_t classType);
    virtual ~cMarshalledUCEMessage();
    cMarshalledUCEMessage(const cMarshalledUCEMessage&) = delete;
    cMarshalledUCEMessage& operator=(const cMarshalledUCEMessage&) = delete;

    int32_t getClassType() const { return m_classType; }
    const FieldBArray* getBody() const { return m_body; }
    uint32_t getElementCount() const { return m_body ? m_body->Array().Count() : 0; }

    // Integer elements: a new field of the type code replaces any field
    // stored under the id.
    void setLongField(int32_t id, int32_t value, int32_t typeCode = CSTA_FIELD_LONG);
    // False and value 0 when the element is missing or of another type code.
    bool getLongField(int32_t id, int32_t typeCode, int32_t& value) const;
    void setBoolField(int32_t id, bool value) { setLongField(id, value ? 1 : 0, CSTA_FIELD_BOOL); }
    bool getBoolField(int32_t id, bool& value) const;

    // Texts. A text is stored up to its first NUL (a null pointer stores the
    // empty text).
    void setStringField(int32_t id, const char* text);
    void setStringField(int32_t id, std::string_view text);
    // Copies at most cap - 1 bytes and a NUL; false and "" when missing.
    bool getStringField(int32_t id, char* out, size_t cap) const;
    // The stored text and its length (valid while the field is); false, ""
    // and 0 when missing.
    bool getStringField(int32_t id, const char*& text, size_t& length) const;

    // Compound elements: byte records stored whole.
    void setDeviceField(int32_t id, const sCstaDeviceInfo& device);
    bool getDeviceField(int32_t id, sCstaDeviceInfo& device) const;
    void setDeviceField(int32_t id, const sCrsDeviceInfo& device);
    bool getDeviceField(int32_t id, sCrsDeviceInfo& device) const;
    void setCallIdField(const sReportedCallId& callId, int32_t id);
    bool getCallIdField(sReportedCallId& callId, int32_t id) const;
    // A context id over three ids: name bytes 0-7, name bytes 8-15, type.
    void setContextIdField(const sCommonContextId& context, int32_t id1, int32_t id2, int32_t id3);
    bool getContextIdField(sCommonContextId& context, int32_t id1, int32_t id2, int32_t id3) const;
    // Application data over five ids: length, data, the three presence words.
    void setApplicationDataField(const sApplicationData& data, const int32_t ids[5]);
    bool getApplicationDataField(sApplicationData& data, const int32_t ids[5]) const;

    bool hasElement(int32_t id) const { return m_body && m_body->FindObject(id) != nullptr; }
    // Removes and destroys the element; false when there was none.
    bool removeElement(int32_t id);

    // Appends the flat form to out.
    void Flatten(VArray& out) const;
    // Reads one message from the cursor (which moves past it) with the
    // library's field-type registry, or with the given one. False when the
    // bytes are short or inconsistent, the class type is not this object's,
    // or the header's message id does not match the class; the message is
    // then left with an empty body and its header unchanged.
    bool Unflatten(const uint8_t*& cursor, size_t& remaining);
    bool Unflatten(const uint8_t*& cursor, size_t& remaining, const BArray& fieldTypes);
    // Takes the header and every field of other, a message of the same
    // class type, which is left with an empty body (as a message read by
    // Unflatten moves into the object that handles it, without being
    // flattened and read again). False, nothing changed, for another class.
    bool takeFrom(cMarshalledUCEMessage& other);
    // Appends one line per element: "  [id] type=<code> <value>".
    void PrintElements(std::string& out) const;
    // Destroys every field of the body.
    void cleanup();

protected:
    void replaceField(int32_t id, Field* field);
    const Field* findField(int32_t id, int32_t typeCode) const;

private:
    int32_t m_classType;
    FieldBArray* m_body;
};

#include "CstaMessages.h"
