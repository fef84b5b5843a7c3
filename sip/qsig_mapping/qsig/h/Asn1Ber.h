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
constexpr uint8_t TAG_OCTET_STRING = 0x04;
constexpr uint8_t TAG_NULL = 0x05;
constexpr uint8_t TAG_OBJECT_IDENTIFIER = 0x06;
constexpr uint8_t TAG_ENUMERATED = 0x0A;
constexpr uint8_t TAG_SEQUENCE = 0x30;
constexpr uint8_t TAG_NUMERIC_STRING = 0x12;
constexpr uint8_t TAG_IA5_STRING = 0x16;

// Nesting of indefinite-length elements deeper than this is refused (the
// walk over their contents recurses once per level).
constexpr int MAX_INDEFINITE_DEPTH = 32;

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
    // An element of identifier id (one octet) around the contents, in the
    // definite form (short or long as the length needs).
    static BEREncoded make(uint8_t id, const std::vector<uint8_t>& contents);
    static BEREncoded make(uint8_t id, const std::vector<BEREncoded>& fields);

    // Validates the element at the start of the first available octets:
    // identifier and length octets present, the whole element inside them.
    // Returns its size (with the end-of-contents octets of the indefinite
    // form). Throws "Invalid BER Encoding (length)" when the length octets do
    // not fit, INSUFFICIENT_DATA when the element does not.
    static std::size_t check(const uint8_t* p, std::size_t available, int depth = 0);

    bool empty() const { return m_octets.empty(); }
    const std::vector<uint8_t>& octets() const { return m_octets; }
    // First identifier octet.
    uint8_t identifier() const;
    bool isConstructed() const { return (identifier() & 0x20) != 0; }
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
    // (INVALID_DATA for more or none).
    int64_t intValue() const;

    // Equal identifier, length and contents.
    bool operator==(const BEREncoded& other) const { return m_octets == other.m_octets; }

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
};

// Minimal two's-complement contents octets of a number.
std::vector<uint8_t> EncodeNumber(int64_t value);
// Identifier-and-contents helpers of the encoder.
BEREncoded Integer(int64_t value, uint8_t id = TAG_INTEGER);
BEREncoded Boolean(bool value, uint8_t id = TAG_BOOLEAN);
BEREncoded OctetString(const std::string& text, uint8_t id = TAG_OCTET_STRING);
BEREncoded Null();
// OBJECT IDENTIFIER from already encoded arcs followed by one more number in
// base-128 form.
BEREncoded ObjectIdentifier(const std::vector<uint8_t>& prefix, uint32_t last);
}  // namespace ASN1
