// Q.932 party numbers, presented numbers and the network facility
// extension: BER elements that own their encoding, built from values or
// checked from received octets. Faults are thrown as std::logic_error.
#pragma once

#include "Asn1Ber.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Q932
{
// The alternative of a party number (its context tag number).
enum PartyChoice : uint8_t
{
    PARTY_UNKNOWN = 0,
    PARTY_PUBLIC = 1,
    PARTY_NSAP = 2,
    PARTY_DATA = 3,
    PARTY_TELEX = 4,
    PARTY_PRIVATE = 5,
    PARTY_NATIONAL_STANDARD = 8,
};

enum Presentations : uint8_t
{
    PRESENTATION_ALLOWED = 0,
    PRESENTATION_RESTRICTED = 1,
    NUMBER_NOT_AVAILABLE = 2,
    PRESENTATION_RESTRICTED_NUMBER = 3,
};

enum ScreeningIndicators : uint8_t
{
    USER_NOT_SCREENED = 0,
    USER_VERIFIED_PASSED = 1,
    USER_VERIFIED_FAILED = 2,
    NETWORK_PROVIDED = 3,
};

extern const std::logic_error NFE_No_Addr;         // "NFE-Request for omitted field"
extern const std::logic_error PN_Bad_Data;         // "PartyNumber-Invalid field content"
extern const std::logic_error PNU_Bad_Data;        // "PresentationNumberUnscreened-Invalid field content"
extern const std::logic_error PNS_Bad_Data;        // "PresentationNumberScreened-Invalid field content"
extern const std::logic_error PAS_Bad_SubAddress;  // "PresentationAddressScreened-Invalid Subaddress content"

// Public and private numbers: [choice] { ENUMERATED type of number,
// NumericString digits }; the others [choice] with the digits. Only
// unknown, public, NSAP and private numbers pass check.
class PartyNumber : public ASN1::BEREncoded
{
public:
    PartyNumber(PartyChoice choice, uint8_t typeOfNumber, const std::string& digits);
    explicit PartyNumber(const ASN1::BEREncoded& e);
    void check() const;
    PartyChoice choice() const { return static_cast<PartyChoice>(tagNumber()); }
    uint8_t typeOfNumber() const;
    std::string digits() const;
};

// [presentation] { number } for 0 and 3, an empty [presentation] for 1 and 2.
class PresentationNumberUnscreened : public ASN1::BEREncoded
{
public:
    explicit PresentationNumberUnscreened(Presentations presentation);
    PresentationNumberUnscreened(Presentations presentation, const PartyNumber& number);
    explicit PresentationNumberUnscreened(const ASN1::BEREncoded& e);
    void check() const;
    Presentations presentation() const { return static_cast<Presentations>(tagNumber()); }
    PartyNumber number() const { return PartyNumber(Subfield(0)); }
};

// [presentation] { number, ENUMERATED screening } for 0 and 3.
class PresentationNumberScreened : public ASN1::BEREncoded
{
public:
    explicit PresentationNumberScreened(Presentations presentation);
    PresentationNumberScreened(Presentations presentation, const PartyNumber& number, ScreeningIndicators screening);
    explicit PresentationNumberScreened(const ASN1::BEREncoded& e);
    void check() const;
    Presentations presentation() const { return static_cast<Presentations>(tagNumber()); }
    PartyNumber number() const { return PartyNumber(Subfield(0)); }
    // 0 when the element carries none.
    int32_t screening() const;

protected:
    PresentationNumberScreened() = default;
};

// [presentation] { number, screening, subaddress (primitive) }.
class PresentationAddressScreened : public PresentationNumberScreened
{
public:
    PresentationAddressScreened(Presentations presentation, const PartyNumber& number, ScreeningIndicators screening,
                                const ASN1::BEREncoded& subAddress);
    explicit PresentationAddressScreened(const ASN1::BEREncoded& e);
    void check() const;
    bool hasSubAddress() const { return hasSubfield(2); }
    ASN1::BEREncoded subAddress() const { return Subfield(2); }
};

// AA { 80 source entity, [A1 source number], 82 destination entity,
// [A3 destination number] }; entities 0 end PINX, 1 any type of PINX.
// The decoding constructors keep the first element of what they are given
// (it must be constructed) and do not compare its identifier with 0xAA.
class NFE : public ASN1::Constructed
{
public:
    NFE(bool sourceAnyPinx, bool destinationAnyPinx, const PartyNumber* source, const PartyNumber* destination);
    explicit NFE(const ASN1::BEREncoded& e);
    // The first element of the n octets at p, which must hold all of it.
    NFE(const uint8_t* p, std::size_t n);
    // The first element of the octets; it must fit in the whole vector.
    // Octets after it are not kept: a copy of the extension into a message
    // carries the extension only.
    explicit NFE(const std::vector<uint8_t>& octets);
    uint8_t sourceEntity() const;
    uint8_t destinationEntity() const;
    // The numbers (under the extension's own tags); NFE_No_Addr when absent.
    ASN1::BEREncoded sourceEntityAddress() const;
    ASN1::BEREncoded destinationEntityAddress() const;
    int destinationIndex() const { return m_destination; }

private:
    void find_dest();
    int m_destination = 1;
};
}  // namespace Q932
