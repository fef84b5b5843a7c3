// Typed Q.931 information elements of the QSIG codec: each is an ITU_IE
// that owns its octets, built from its fields or checked from a received
// element. Octets are indexed from 0 at the identifier, as with ITU_IE;
// Q.931's octet 3 is index 2.
#pragma once

#include "Q931Message.h"

#include <cstdint>

namespace Q931
{
// Location of a cause or progress indicator (Q.931 4-bit values).
enum Locations : uint8_t
{
    LOC_USER = 0,
    LOC_PRIVATE_LOCAL = 1,
    LOC_PUBLIC_LOCAL = 2,
    LOC_TRANSIT = 3,
    LOC_PUBLIC_REMOTE = 4,
    LOC_PRIVATE_REMOTE = 5,
    LOC_INTERNATIONAL = 7,
    LOC_BEYOND_INTERWORKING = 10,
};

// Coding standard (bits 7-6 of octet 3).
enum CodingStandards : uint8_t
{
    CODING_ITU = 0,
    CODING_ISO = 1,
    CODING_NATIONAL = 2,
    CODING_NETWORK_SPECIFIC = 3,
};

// Cause (0x08): octet 3 extension, coding standard, location; octet 3a
// (recommendation) only when bit 8 of octet 3 is clear, never built; octet
// 4 the cause value; diagnostics behind it.
class CauseIE : public ITU_IE
{
public:
    // 08, diagnosticsLength + 2, 80 | coding << 5 | location, 80 | cause,
    // the diagnostics.
    CauseIE(Locations location, uint8_t cause, const uint8_t* diagnostics = nullptr, uint8_t diagnosticsLength = 0,
            CodingStandards coding = CODING_ITU);
    // A received element: identifier 0x08 (else "Data is invalid for
    // Protocol") with octet 3 and the cause octet present (else
    // "Insufficient Data").
    explicit CauseIE(const ITU_IE& ie);

    bool hasOctet3a() const { return Field(2, 1, 8) == 0; }
    uint8_t causeValue() const { return Field(hasOctet3a() ? 4 : 3, 7, 1); }
    uint8_t location() const { return Field(2, 4, 1); }
    uint8_t codingStandard() const { return Field(2, 2, 6); }
    // Octets behind the cause value.
    std::size_t diagnosticsLength() const;
    // The first diagnostics octet, null when there is none.
    const uint8_t* Diagnostics() const;
};

// Progress indicator (0x1E): octet 3 extension, coding, location; octet 4
// extension and progress description.
class ProgressIE : public ITU_IE
{
public:
    ProgressIE(Locations location, uint8_t description, CodingStandards coding = CODING_ITU);
    // Identifier 0x1E and both octets present.
    explicit ProgressIE(const ITU_IE& ie);
    uint8_t location() const { return Field(2, 4, 1); }
    uint8_t codingStandard() const { return Field(2, 2, 6); }
    uint8_t description() const { return Field(3, 7, 1); }
};

// Call state (0x14): coding standard in bits 8-7, the state in bits 6-1.
class CallStateIE : public ITU_IE
{
public:
    explicit CallStateIE(uint8_t state, CodingStandards coding = CODING_ITU);
    // Identifier 0x14 and the state octet present.
    explicit CallStateIE(const ITU_IE& ie);
    uint8_t state() const { return Field(2, 6, 1); }
};
}  // namespace Q931
