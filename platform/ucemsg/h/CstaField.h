// The typed fields of the marshalled CSTA messages. Every field carries a
// 32-bit type code; a reader compares the code before it uses a field. The
// integer codes (7 and 4097-4115) and the text code 1 are part of the
// contract between the CSTA plug-in and the CSTA signalling manager; the
// codes of the byte-record fields (device, routing-service device, call id,
// raw bytes) are this library's.
//
// Flat form of a field (native byte order, no padding): int32 type code, then
//   integer fields: int32 value;
//   text and byte-record fields: uint32 length, that many bytes;
//   FieldBArray: uint32 count, then count times (int32 element id, field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "CstaContainers.h"
#include "CstaFieldPool.h"
#include "CstaVString.h"

enum eCstaFieldType : int32_t
{
    CSTA_FIELD_STRING = 1,
    CSTA_FIELD_BARRAY = 2,
    CSTA_FIELD_BYTES = 3,        // raw bytes (parts of a context id or application data)
    CSTA_FIELD_LONG = 7,
    CSTA_FIELD_DEVICE = 8,       // a whole sCstaDeviceInfo
    CSTA_FIELD_CRS_DEVICE = 9,   // a whole sCrsDeviceInfo
    CSTA_FIELD_CALL_ID = 10,     // a 16-byte sReportedCallId
    CSTA_FIELD_HOST_PORT = 11,   // a whole cMsgHostAddressPort
    CSTA_FIELD_CAUSE = 4097,
    CSTA_FIELD_BOOL = 4099,
    CSTA_FIELD_EVENT = 4101,
    CSTA_FIELD_STATE = 4102,
    CSTA_FIELD_EVENT_INFO = 4103,
    CSTA_FIELD_CALL_CHARACTERISTICS = 4104,
    CSTA_FIELD_FLOW_DIRECTION = 4105,
    CSTA_FIELD_REROUTE_REASON = 4108,   // 1 busy, 2 no answer
    CSTA_FIELD_ROUTE_END_REASON = 4109, // 0 answered, 1 call cancelled, 2 end of CSTA distribution
    CSTA_FIELD_CRS_REQUEST = 4110,
    CSTA_FIELD_CSTA_REQUEST = 4111,
    CSTA_FIELD_RESULT_CATEGORY = 4112,
    CSTA_FIELD_RESOURCE_PRIORITY = 4113,
    CSTA_FIELD_EXTENDED_CAUSE = 4114,
    CSTA_FIELD_EVENT_INFO2 = 4115,
};

// Bounds that a received message is checked against (besides its length).
constexpr uint32_t CSTA_FLAT_MAX_FIELDS = 1024;      // fields in one container
constexpr int CSTA_FLAT_MAX_DEPTH = 4;               // nested containers
constexpr uint32_t CSTA_FLAT_MAX_TEXT = 65535;       // bytes of one text field

// A read position in a received buffer with the bytes that remain; every
// read checks the remaining length first.
struct sFlatCursor
{
    const uint8_t* m_pos;
    size_t m_remaining;

    bool Take(void* out, size_t n)
    {
        if (n > m_remaining)
            return false;
        if (n)
            std::memcpy(out, m_pos, n);
        m_pos += n;
        m_remaining -= n;
        return true;
    }
    bool TakeInt(int32_t& value) { return Take(&value, sizeof value); }
    bool TakeUnsigned(uint32_t& value) { return Take(&value, sizeof value); }
};

class FieldLong;
class FieldString;
class FieldBytes;

class Field
{
public:
    explicit Field(int32_t typeCode) : m_typeCode(typeCode) {}
    virtual ~Field() = default;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    // Fields live in blocks of the pool (CstaFieldPool.h): a message read
    // makes and frees one per element.
    static void* operator new(size_t size) { return CstaPoolAllocate(size); }
    static void operator delete(void* block, size_t size) noexcept { CstaPoolFree(block, size); }

    virtual int32_t GetTypeCode() const { return m_typeCode; }
    // The field as an integer (any class of FieldLong), text or byte-record
    // field, or null when it is of another class: what a dynamic_cast to
    // that class gives, at the price of one virtual call (a message's reader
    // makes one for every element it reads).
    virtual const FieldLong* AsLong() const { return nullptr; }
    virtual const FieldString* AsString() const { return nullptr; }
    virtual const FieldBytes* AsBytes() const { return nullptr; }
    // A new empty field of the same class and type code (the field-type
    // registry makes received fields this way).
    virtual Field* NewEmpty() const = 0;
    // Appends the flat form (type code and payload).
    void PutToFlatBuffer(VArray& out) const;
    // Reads the payload that follows the type code; false on a short or
    // inconsistent payload.
    virtual bool ReadPayload(sFlatCursor& cursor, const BArray& types, int depth) = 0;
    // Appends a one-line description of the value.
    virtual void Print(std::string& out) const = 0;

protected:
    virtual void PutPayload(VArray& out) const = 0;

private:
    int32_t m_typeCode;
};

// The same tests on a field that may be missing (null gives null).
inline const FieldLong* CstaAsLong(const Field* field) { return field ? field->AsLong() : nullptr; }
inline const FieldString* CstaAsString(const Field* field) { return field ? field->AsString() : nullptr; }
inline const FieldBytes* CstaAsBytes(const Field* field) { return field ? field->AsBytes() : nullptr; }

class FieldLong : public Field
{
public:
    explicit FieldLong(int32_t value = 0, int32_t typeCode = CSTA_FIELD_LONG) : Field(typeCode), Value(value) {}
    Field* NewEmpty() const override { return new FieldLong(0, GetTypeCode()); }
    const FieldLong* AsLong() const override { return this; }
    bool ReadPayload(sFlatCursor& cursor, const BArray& types, int depth) override;
    void Print(std::string& out) const override;

    int32_t Value;

protected:
    void PutPayload(VArray& out) const override;
};

#define CSTA_TYPED_LONG_FIELD(ClassName, Code)                                          \
    class ClassName : public FieldLong                                                  \
    {                                                                                   \
    public:                                                                             \
        static constexpr int32_t kTypeCode = Code;                                      \
        explicit ClassName(int32_t value = 0) : FieldLong(value, Code) {}               \
        Field* NewEmpty() const override { return new ClassName; }                      \
    };

CSTA_TYPED_LONG_FIELD(FieldCstaEvent, CSTA_FIELD_EVENT)
CSTA_TYPED_LONG_FIELD(FieldState, CSTA_FIELD_STATE)
CSTA_TYPED_LONG_FIELD(FieldEventInfoBitmap, CSTA_FIELD_EVENT_INFO)
CSTA_TYPED_LONG_FIELD(FieldCallCharacteristicsBitmap, CSTA_FIELD_CALL_CHARACTERISTICS)
CSTA_TYPED_LONG_FIELD(FieldFlowDirection, CSTA_FIELD_FLOW_DIRECTION)
CSTA_TYPED_LONG_FIELD(FieldReRouteReason, CSTA_FIELD_REROUTE_REASON)
CSTA_TYPED_LONG_FIELD(FieldRouteEndReason, CSTA_FIELD_ROUTE_END_REASON)
CSTA_TYPED_LONG_FIELD(FieldCRSRequest, CSTA_FIELD_CRS_REQUEST)
CSTA_TYPED_LONG_FIELD(FieldCSTARequest, CSTA_FIELD_CSTA_REQUEST)
CSTA_TYPED_LONG_FIELD(FieldCSTAResultCategory, CSTA_FIELD_RESULT_CATEGORY)
CSTA_TYPED_LONG_FIELD(FieldResourcePriority, CSTA_FIELD_RESOURCE_PRIORITY)
CSTA_TYPED_LONG_FIELD(FieldExtendedCauseCode, CSTA_FIELD_EXTENDED_CAUSE)
CSTA_TYPED_LONG_FIELD(FieldEventInfoBitmap2, CSTA_FIELD_EVENT_INFO2)

class FieldBool : public FieldLong
{
public:
    static constexpr int32_t kTypeCode = CSTA_FIELD_BOOL;
    explicit FieldBool(int32_t value = 0) : FieldLong(value, CSTA_FIELD_BOOL) {}
    Field* NewEmpty() const override { return new FieldBool; }
    bool IsTrue() const { return Value == 1; }
};

class FieldCause : public FieldLong
{
public:
    static constexpr int32_t kTypeCode = CSTA_FIELD_CAUSE;
    explicit FieldCause(int32_t value = 0) : FieldLong(value, CSTA_FIELD_CAUSE) {}
    Field* NewEmpty() const override { return new FieldCause; }
    // Writes the name of a CSTA cause (CstaCause.h) into buffer, at most
    // size - 1 characters and a NUL; an unknown cause is written as
    // "UNKNOWN CSTA Cause: <n>". Nothing is written when size is 0.
    static void MapToString(int32_t cause, char* buffer, size_t size);
};

// A text (type code 1).
class FieldString : public Field
{
public:
    FieldString() : Field(CSTA_FIELD_STRING) {}
    explicit FieldString(std::string_view text) : Field(CSTA_FIELD_STRING), m_text(text) {}
    Field* NewEmpty() const override { return new FieldString; }
    const FieldString* AsString() const override { return this; }
    bool ReadPayload(sFlatCursor& cursor, const BArray& types, int depth) override;
    void Print(std::string& out) const override;
    const VString& Text() const { return m_text; }

protected:
    void PutPayload(VArray& out) const override;

private:
    VString m_text;
};

// A byte record. A field made for a record type (device, call id, ...) has
// a fixed size that a received field must match; 0 takes any length up to
// CSTA_FLAT_MAX_TEXT. The bytes are held in a block of the pool.
class FieldBytes : public Field
{
public:
    FieldBytes(int32_t typeCode, uint32_t fixedSize) : Field(typeCode), m_fixedSize(fixedSize) {}
    FieldBytes(int32_t typeCode, uint32_t fixedSize, const void* data, size_t length);
    ~FieldBytes() override { CstaPoolFree(m_data, m_length); }
    Field* NewEmpty() const override { return new FieldBytes(GetTypeCode(), m_fixedSize); }
    const FieldBytes* AsBytes() const override { return this; }
    bool ReadPayload(sFlatCursor& cursor, const BArray& types, int depth) override;
    void Print(std::string& out) const override;
    // The bytes held (valid while the field is and keeps them).
    std::span<const uint8_t> Bytes() const { return {m_data, m_length}; }

protected:
    void PutPayload(VArray& out) const override;

private:
    // Replaces the bytes held by a copy of length bytes of data.
    void assign(const uint8_t* data, size_t length);

    uint32_t m_fixedSize;
    uint32_t m_length = 0;
    uint8_t* m_data = nullptr;
};

// A container of fields keyed by element id (type code 2); it owns and
// destroys the fields it holds.
class FieldBArray : public Field
{
public:
    FieldBArray(uint32_t maxCount = 0xFFFFFFFFu, uint32_t flags = 0) : Field(CSTA_FIELD_BARRAY), m_array(maxCount, flags) {}
    ~FieldBArray() override { cleanup(); }
    Field* NewEmpty() const override { return new FieldBArray; }
    bool ReadPayload(sFlatCursor& cursor, const BArray& types, int depth) override;
    void Print(std::string& out) const override;

    int InsertWithId(Field* object, int32_t id) { return m_array.InsertWithId(object, id); }
    Field* Remove(int32_t id) { return m_array.Remove(id); }
    Field* FindObject(int32_t id) const { return m_array.FindObject(id); }
    const BArray& Array() const { return m_array; }
    // Destroys every field held.
    void cleanup();

protected:
    void PutPayload(VArray& out) const override;

private:
    BArray m_array;
};

// Fills a field-type registry: one prototype field per type code, keyed by
// the code. A registry that already holds a code keeps its entry. The
// prototypes are the library's, shared by every registry, for the life of
// the process (a registry does not own them).
void SetupFieldTypes(BArray& registry);
// This library's own registry, filled on first use.
const BArray& CstaFieldTypes();
// A new empty field for a received type code, or null for a code the
// registry does not hold.
Field* CstaNewFieldOfType(const BArray& registry, int32_t typeCode);
// Reads one field (type code and payload) from the cursor.
Field* CstaReadField(sFlatCursor& cursor, const BArray& registry, int depth);
