// ASN.1 BER elements as QSIG supplementary services carry them: one element
// (identifier, length and contents octets) held as an owned copy of its
// octets, with access to the elements its contents hold. Malformed input is
// refused with std::logic_error; nothing is read past the octets given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ASN1
{
// Universal identifiers the codec looks at.
constexpr uint8_t TAG_BOOLEAN = 0x01;
constexpr uint8_t TAG_INTEGER = 0x02;
constexpr uint8_t TAG_BIT_STRING = 0x03;
constexpr uint8_t TAG_OCTET_STRING = 0x04;
constexpr uint8_t TAG_NULL = 0x05;
constexpr uint8_t TAG_OBJECT_IDENTIFIER = 0x06;
constexpr uint8_t TAG_ENUMERATED = 0x0A;
constexpr uint8_t TAG_SEQUENCE = 0x30;
constexpr uint8_t TAG_SET = 0x31;
constexpr uint8_t TAG_NUMERIC_STRING = 0x12;
constexpr uint8_t TAG_IA5_STRING = 0x16;

// Class of a tag (bits 8-7 of the first identifier octet).
enum ClassOfTag : uint8_t
{
    CLASS_UNIVERSAL = 0,
    CLASS_APPLICATION = 1,
    CLASS_CONTEXT = 2,
    CLASS_PRIVATE = 3,
};
inline ClassOfTag classOf(uint8_t identifier) { return static_cast<ClassOfTag>(identifier >> 6); }

// Nesting of indefinite-length elements deeper than this is refused (the
// walk over their contents recurses once per level).
constexpr int MAX_INDEFINITE_DEPTH = 32;

class BEREncoded;

// One element read in place inside octets held elsewhere (a received
// message, or a BEREncoded): nothing is copied, so a view must not outlive
// those octets. Malformed input is refused as BEREncoded refuses it.
class BERView
{
public:
    BERView() = default;
    // The first element of the n octets at p, checked (BEREncoded::check).
    BERView(const uint8_t* p, std::size_t n);
    explicit BERView(const BEREncoded& e);

    bool empty() const { return m_size == 0; }
    const uint8_t* data() const { return m_p; }
    uint8_t identifier() const;
    bool isConstructed() const { return (identifier() & 0x20) != 0; }
    ClassOfTag tagClass() const { return classOf(identifier()); }
    uint32_t tagNumber() const;
    std::size_t identifierSize() const;
    std::size_t dataOffset() const { return m_dataOffset; }
    std::size_t Length() const { return m_length; }
    std::size_t Size() const { return m_size; }
    const uint8_t* contents() const { return m_p + m_dataOffset; }

    // As BEREncoded's, but views into the same octets.
    BERView Subfield(std::size_t n) const;
    bool hasSubfield(std::size_t n) const;
    std::size_t numSubfields() const;
    int64_t intValue() const;

private:
    const uint8_t* m_p = nullptr;
    std::size_t m_size = 0;
    std::size_t m_dataOffset = 0;
    std::size_t m_length = 0;
};

class BEREncoded
{
public:
    // "ASN.1-Invalid Data Request, Insufficient Data" and "ASN.1-Invalid
    // Data Content, Cannot Decode".
    static const std::logic_error INSUFFICIENT_DATA;
    static const std::logic_error INVALID_DATA;

    BEREncoded() = default;
    // The first element of the n octets at p: they are checked (check(n))
    // and the element's own octets copied. Throws on malformed input.
    BEREncoded(const uint8_t* p, std::size_t n);
    explicit BEREncoded(const std::vector<uint8_t>& octets) : BEREncoded(octets.data(), octets.size()) {}
    // An owned copy of the element a view looks at.
    explicit BEREncoded(const BERView& v);
    // An element of identifier id (one octet) around the contents, in the
    // definite form (short or long as the length needs).
    static BEREncoded make(uint8_t id, const std::vector<uint8_t>& contents);
    static BEREncoded make(uint8_t id, const std::vector<BEREncoded>& fields);
    // An element of any class and tag number (the long tag form from 31).
    static BEREncoded makeTagged(ClassOfTag cls, bool constructed, uint32_t tagNumber,
                                 const std::vector<uint8_t>& contents);

    // Validates the element at the start of the first available octets:
    // identifier and length octets present, the whole element inside them.
    // Returns its size (with the end-of-contents octets of the indefinite
    // form). Throws "Invalid BER Encoding (length)" when the length octets do
    // not fit, INSUFFICIENT_DATA when the element does not.
    static std::size_t check(const uint8_t* p, std::size_t available, int depth = 0);

    bool empty() const { return m_octets.empty(); }
    const std::vector<uint8_t>& octets() const { return m_octets; }
    // A view of this element's octets (valid until it is changed or gone).
    BERView view() const;
    // First identifier octet.
    uint8_t identifier() const;
    bool isConstructed() const { return (identifier() & 0x20) != 0; }
    ClassOfTag tagClass() const { return classOf(identifier()); }
    // The tag number: bits 5-1, or the long form's base-128 number.
    uint32_t tagNumber() const;
    // Octets of the identifier (1 in the short tag form).
    std::size_t identifierSize() const;
    // Offset of the first contents octet, number of contents octets, whole size.
    std::size_t dataOffset() const { return m_dataOffset; }
    std::size_t Length() const { return m_length; }
    std::size_t Size() const { return m_octets.size(); }
    const uint8_t* contents() const { return m_octets.data() + m_dataOffset; }
    std::vector<uint8_t> contentOctets() const { return {contents(), contents() + m_length}; }

    // The n-th element (from 0) of a constructed element's contents.
    // "ASN1::BERField: Request for subfield of primitive" for a primitive
    // element, "ASN1::BEREncoded: Request for absent subfield" when there are
    // fewer elements.
    BEREncoded Subfield(std::size_t n) const;
    bool hasSubfield(std::size_t n) const;
    // Number of elements of the contents (0 for a primitive element).
    std::size_t numSubfields() const;

    // The contents read as a two's-complement integer of at most 8 octets
    // (INVALID_DATA for more; 0 for none).
    int64_t intValue() const;

    // Equal identifier, length and contents.
    bool operator==(const BEREncoded& other) const { return m_octets == other.m_octets; }

    // Makes the contents n octets longer, in the definite form (an
    // indefinite element loses its end-of-contents octets); the new octets
    // are zero and returned for the caller to fill. INSUFFICIENT_DATA for an
    // empty element; nothing changes when it throws.
    uint8_t* Extend(std::size_t n);
    // A new identifier: the octet id as given (class, constructed bit, and
    // 0x1F for the long tag form whose number is tagNumber), the contents
    // kept. INSUFFICIENT_DATA for an empty element.
    void Transform(uint8_t id, uint32_t tagNumber);

private:
    std::vector<uint8_t> m_octets;
    std::size_t m_dataOffset = 0;
    std::size_t m_length = 0;
};

// Primitive and constructed views: the constructor refuses the other form
// ("ASN1-Invalid primitive field", "ASN1-Invalid constructed field").
class Primitive : public BEREncoded
{
public:
    explicit Primitive(const BEREncoded& e);
};
class Constructed : public BEREncoded
{
public:
    explicit Constructed(const BEREncoded& e);
    // An empty constructed element of the class and tag number.
    Constructed(ClassOfTag cls, uint32_t tagNumber);
    // Appends a copy of the element; with id, under that identifier octet
    // (implicit tagging). The new identifier must keep the element's form
    // (short or long tag, primitive or constructed), else "ASN.1--Invalid
    // Type Change during Append" and the copy stays under its own identifier.
    // Long-form elements keep their tag-number octets.
    void Append(const BEREncoded& e);
    void Append(uint8_t id, const BEREncoded& e);

private:
    void appendRaw(const std::vector<uint8_t>& element);
};

// The contents of a primitive element hold at most 2^32 - 1 octets (their
// length is written in at most four octets): more are refused with the
// text given ("Primitive: sting data is too long" for a string,
// "Primitive: raw data is too long" for octets).
void checkPrimitiveLength(std::size_t n, const char* refusal);

// Equal tag numbers (class and form not compared), lengths and contents.
bool sameValue(const BEREncoded& a, const BEREncoded& b);

// Minimal two's-complement contents octets of a number.
std::vector<uint8_t> EncodeNumber(int64_t value);
// A non-negative number in the fewest octets that read back as positive
// (a leading 00 when bit 8 of the first would be set).
std::vector<uint8_t> EncodeUnsigned(uint32_t value);
// Base-128 groups, most significant first. lastFlag clear: bit 8 on every
// octet but the last (tag numbers, object-identifier arcs); set: on the last
// only (the Q.931 extension-bit convention).
std::vector<uint8_t> EncodeBase128(uint32_t value, bool lastFlag);
// Reads base-128 groups up to the octet whose bit 8 equals lastFlag, within
// the available octets and 32 bits; used is the number of octets read.
// INSUFFICIENT_DATA when no such octet is present.
uint32_t DecodeBase128(const uint8_t* p, std::size_t available, bool lastFlag, std::size_t& used);
// A signed big-endian number of at most 4 octets (0 for none).
int32_t DecodeNumber(const uint8_t* p, std::size_t count);
// The low 16 bits of DecodeNumber.
uint16_t DecodeValue(const uint8_t* p, std::size_t count);
// A 16-bit value as a signed INTEGER in one or two octets.
std::vector<uint8_t> EncodeValue(uint16_t value);
// Identifier-and-contents helpers of the encoder (primitive: the
// constructed bit of id is cleared).
BEREncoded Integer(int64_t value, uint8_t id = TAG_INTEGER);
BEREncoded Boolean(bool value, uint8_t id = TAG_BOOLEAN);
BEREncoded OctetString(const std::string& text, uint8_t id = TAG_OCTET_STRING);
BEREncoded Null();
// BIT STRING of the bits, most significant first.
BEREncoded BitString(const std::vector<bool>& bits);
// OBJECT IDENTIFIER from already encoded arcs followed by one more number in
// base-128 form.
BEREncoded ObjectIdentifier(const std::vector<uint8_t>& prefix, uint32_t last);
}  // namespace ASN1
