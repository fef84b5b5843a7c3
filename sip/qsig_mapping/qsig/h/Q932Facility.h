// ROSE components (invoke, return result, return error, reject) and the
// Q.932 Facility information element that carries them. Malformed input is
// refused with std::logic_error (InvalidContent for the element's own
// layout).
#pragma once

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "Q932Party.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Q932
{
constexpr uint8_t NFE_tag = 0xAA;
constexpr uint8_t IAPDU_tag = 0x8B;
constexpr uint8_t INVOKE_tag = 0xA1;
constexpr uint8_t RETURN_RESULT_tag = 0xA2;
constexpr uint8_t RETURN_ERROR_tag = 0xA3;
constexpr uint8_t REJECT_tag = 0xA4;
constexpr uint8_t LINKED_ID_tag = 0x80;

// One ROSE component: a constructed BER element whose kind its identifier
// names.
class RoseAPDU : public ASN1::BEREncoded
{
public:
    // Component kinds: the tag number of the identifier.
    enum RoseOperations : uint8_t
    {
        ROSE_INVOKE = 1,
        ROSE_RETURN_RESULT = 2,
        ROSE_RETURN_ERROR = 3,
        ROSE_REJECT = 4,
    };
    explicit RoseAPDU(const ASN1::BEREncoded& e) : ASN1::BEREncoded(e) {}
    virtual ~RoseAPDU() = default;
    // Checks the component's layout; throws the kind's texts.
    virtual void parse() const = 0;
    // The invoke id (16 bits of the INTEGER of subfield 0).
    uint16_t id() const;

protected:
    // The kind's "Invalid invokeID" text.
    virtual const char* invalidIdText() const = 0;
};

class RoseInvoke : public RoseAPDU
{
public:
    explicit RoseInvoke(const ASN1::BEREncoded& e) : RoseAPDU(e) {}
    // A1 { id, operation, argument }; the id as a 16-bit two's-complement
    // value (65535 is FF). An invoke always carries its argument: an empty
    // operation or argument throws INSUFFICIENT_DATA.
    RoseInvoke(uint16_t id, const ASN1::BEREncoded& operation, const ASN1::BEREncoded& argument);
    // A1 { id, 80 linked id, operation, argument }.
    RoseInvoke(uint16_t id, uint16_t linkedId, const ASN1::BEREncoded& operation, const ASN1::BEREncoded& argument);
    void parse() const override;
    bool hasLinkedID() const;
    uint16_t linkedID() const;
    // The operation value: an INTEGER (QSIG operation) or an OBJECT
    // IDENTIFIER (proprietary operation).
    ASN1::BEREncoded operation() const;
    bool hasArgument() const;
    ASN1::BEREncoded argument() const;

protected:
    const char* invalidIdText() const override { return "ROSE.inv-Invalid invokeID"; }
};

class RoseRetResult : public RoseAPDU
{
public:
    explicit RoseRetResult(const ASN1::BEREncoded& e) : RoseAPDU(e) {}
    // A2 { id } (the id as an unsigned number: 65535 is 00 FF FF).
    explicit RoseRetResult(uint16_t id);
    // A2 { id, 30 { operation, result } }.
    RoseRetResult(uint16_t id, const ASN1::BEREncoded& operation, const ASN1::BEREncoded& result);
    void parse() const override;
    // Operation value and result of result sequence n (0 for the one a
    // component carries).
    ASN1::BEREncoded operationValue(unsigned int n = 0) const;
    ASN1::BEREncoded operationResult(unsigned int n = 0) const;

protected:
    const char* invalidIdText() const override { return "ROSE.rr-Invalid invokeID"; }
};

class RoseRetError : public RoseAPDU
{
public:
    explicit RoseRetError(const ASN1::BEREncoded& e) : RoseAPDU(e) {}
    // A3 { id, error } and A3 { id, error, parameter } (the latter with the
    // id as an unsigned number).
    RoseRetError(uint16_t id, const ASN1::BEREncoded& error);
    RoseRetError(uint16_t id, const ASN1::BEREncoded& error, const ASN1::BEREncoded& parameter);
    ASN1::BEREncoded errorValue() const { return Subfield(1); }
    void parse() const override;

protected:
    const char* invalidIdText() const override { return "ROSE.re-Invalid invokeID"; }
};

class RoseReject : public RoseAPDU
{
public:
    // Problem kinds: the context tag number of the problem.
    enum RejectProblems : uint8_t
    {
        GENERAL_PROBLEM = 0,
        INVOKE_PROBLEM = 1,
        RETURN_RESULT_PROBLEM = 2,
        RETURN_ERROR_PROBLEM = 3,
    };
    explicit RoseReject(const ASN1::BEREncoded& e) : RoseAPDU(e) {}
    // A4 { id, (80 + kind) code }.
    RoseReject(uint16_t id, RejectProblems kind, uint8_t code);
    // The problem kind (tag number of subfield 1) and code (16 bits).
    uint32_t problem_choice() const { return Subfield(1).tagNumber(); }
    uint16_t problem() const;
    void parse() const override;

protected:
    const char* invalidIdText() const override { return "ROSE.rej-Invalid invokeID"; }
};

// Interpretation of unrecognised invokes (the interpretation APDU).
enum Interpretations : uint8_t
{
    IAPDU_DISCARD = 0,
    IAPDU_CLEAR_CALL = 1,
    IAPDU_REJECT = 2,
};

// The interpretation APDU: the primitive element 8B 01 and the value.
class IAPDU : public ASN1::Primitive
{
public:
    using Interpretations = Q932::Interpretations;
    explicit IAPDU(Interpretations interpretation);
    // The first element of the n octets at p, which must fit in them (the
    // BER texts), be primitive ("ASN1-Invalid primitive field") and be 8B
    // with exactly one contents octet ("Invalid IAPDU Content").
    IAPDU(const uint8_t* p, std::size_t n);
    uint8_t value() const { return contents()[0]; }
};

// The Facility element: 1C, length, protocol profile, optional network
// facility extension (AA ...), optional interpretation APDU (8B 01 v), then
// the components back to back.
class FacilityIE : public Q931::ITU_IE
{
public:
    // A received element; parsed at once.
    explicit FacilityIE(const Q931::ITU_IE& ie);
    // An element around one component (nfe may be null).
    FacilityIE(const ASN1::BEREncoded* nfe, Interpretations interpretation, const RoseAPDU& component);
    // An element around several components, in their order. Its Length may
    // exceed what one element carries: such an element is added to a
    // message only through LNQTM::addFacilityIE, which segments it.
    FacilityIE(const ASN1::BEREncoded* nfe, Interpretations interpretation,
               const std::vector<ASN1::BEREncoded>& components);

    void parse();
    std::size_t Length() const override { return m_contentLength; }
    int nfeOffset() const { return m_nfeOffset; }
    // The network facility extension; "Missing NFE Field" when the element
    // has none (nfeOffset() is 0).
    NFE nfe() const;
    int interpretation() const { return m_interpretation; }
    int numComponents() const { return m_numComponents; }
    // Size of the BER element at an offset of the element.
    std::size_t field_size(std::size_t offset) const;
    // Offset of component n (from 0); "Insufficient Data" for an n at or
    // past the last component (n 0 excepted, which gives the first
    // component's offset).
    std::size_t find_oper(int n) const;
    // Component n (from 0) as an object of its kind, parsed.
    std::unique_ptr<RoseAPDU> operation(int n) const;
    // The identifier octet of component n (from 0), whatever its kind.
    uint8_t componentTag(int n) const;

private:
    std::size_t m_contentLength = 0;
    int m_nfeOffset = 0;
    int m_interpretation = IAPDU_REJECT;
    std::size_t m_firstComponent = 0;
    int m_numComponents = 0;
};
}  // namespace Q932
