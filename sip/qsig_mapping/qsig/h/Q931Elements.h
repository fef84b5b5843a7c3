// Typed Q.931 information elements of the QSIG codec: each is an ITU_IE
// that owns its octets, built from its fields or checked from a received
// element. Octets are indexed from 0 at the identifier, as with ITU_IE;
// Q.931's octet 3 is index 2.
#pragma once

#include "Q931Message.h"

#include "Asn1Ber.h"

#include <cstdint>
#include <string>
#include <vector>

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
// Bearer capability (0x04), read from a received element.
class BearerCapIE : public ITU_IE
{
public:
    // Identifier 0x04, else "Data is invalid for Protocol".
    explicit BearerCapIE(const ITU_IE& ie);
    // The bearer of a call-independent connection: exactly A8 (ISO
    // coding, unrestricted digital information) and 80 (circuit mode, no
    // rate). Anything else, a malformed element included, is not.
    bool isCISC() const;
};

// Channel identification (0x18).
class ChanIdentIE : public ITU_IE
{
public:
    // Identifier 0x18, else "Data is invalid for Protocol".
    explicit ChanIdentIE(const ITU_IE& ie);
    // 18 03, interface type other and exclusive (A9), channel number
    // follows (83), the channel with bit 8 set.
    explicit ChanIdentIE(uint8_t channel);
    // No B-channel: exactly AC (interface type other, exclusive, the
    // D-channel indicated, no channel).
    bool isCISC() const;
};
// Party-number elements (Q.931 layout): octet 2 type of number (bits 7-5)
// and numbering plan (bits 4-1); the invoking-number family adds octet 3
// (presentation bits 7-6, screening bits 2-1), the redirecting number also
// octet 4 (reason); digits behind.
class CalledNumberIE : public ITU_IE
{
public:
    // Identifier 0x70, else "Data is invalid for Protocol".
    explicit CalledNumberIE(const ITU_IE& ie);
    CalledNumberIE(const std::string& digits, uint8_t plan, uint8_t typeOfNumber);
    // From count digits at digits (null only with a count of 0).
    CalledNumberIE(const uint8_t* digits, std::size_t count, uint8_t plan, uint8_t typeOfNumber);
};

class InvokingNumberIE : public ITU_IE
{
public:
    // An element of the identifier with room for length contents octets.
    InvokingNumberIE(uint8_t id, std::size_t length) : ITU_IE(id, length) {}
    // A received element; its identifier must be id.
    InvokingNumberIE(uint8_t id, const ITU_IE& ie);
    InvokingNumberIE(uint8_t id, const std::string& digits, uint8_t plan, uint8_t typeOfNumber, uint8_t presentation,
                     uint8_t screening);
    // From count digits at digits (null only with a count of 0).
    InvokingNumberIE(uint8_t id, const uint8_t* digits, std::size_t count, uint8_t plan, uint8_t typeOfNumber,
                     uint8_t presentation, uint8_t screening);
    // The first digit: behind the first of octets 2, 3, 4 with bit 8 set
    // (octet 6 when none has it); "Insufficient Data" beyond the element.
    std::size_t digitsOffset() const;
    std::string digits() const;
};

class CallingNumberIE : public InvokingNumberIE
{
public:
    explicit CallingNumberIE(const ITU_IE& ie) : InvokingNumberIE(IE_CALLING_NUMBER, ie) {}
    CallingNumberIE(const std::string& digits, uint8_t plan, uint8_t typeOfNumber, uint8_t presentation, uint8_t screening)
        : InvokingNumberIE(IE_CALLING_NUMBER, digits, plan, typeOfNumber, presentation, screening)
    {
    }
    CallingNumberIE(const uint8_t* digits, std::size_t count, uint8_t plan, uint8_t typeOfNumber,
                    uint8_t presentation, uint8_t screening)
        : InvokingNumberIE(IE_CALLING_NUMBER, digits, count, plan, typeOfNumber, presentation, screening)
    {
    }
};

class ConnectedNumberIE : public InvokingNumberIE
{
public:
    static constexpr uint8_t ID = 0x4C;
    explicit ConnectedNumberIE(const ITU_IE& ie) : InvokingNumberIE(ID, ie) {}
    ConnectedNumberIE(const std::string& digits, uint8_t plan, uint8_t typeOfNumber, uint8_t presentation,
                      uint8_t screening)
        : InvokingNumberIE(ID, digits, plan, typeOfNumber, presentation, screening)
    {
    }
    ConnectedNumberIE(const uint8_t* digits, std::size_t count, uint8_t plan, uint8_t typeOfNumber,
                      uint8_t presentation, uint8_t screening)
        : InvokingNumberIE(ID, digits, count, plan, typeOfNumber, presentation, screening)
    {
    }
};

class RedirectingNumberIE : public InvokingNumberIE
{
public:
    static constexpr uint8_t ID = 0x74;
    RedirectingNumberIE(const std::string& digits, uint8_t plan, uint8_t typeOfNumber, uint8_t presentation,
                        uint8_t screening, uint8_t reason);
    // From count digits at digits (null only with a count of 0).
    RedirectingNumberIE(const uint8_t* digits, std::size_t count, uint8_t plan, uint8_t typeOfNumber,
                        uint8_t presentation, uint8_t screening, uint8_t reason);
};
}  // namespace Q931

namespace Q932
{
// Notification indicator (0x27): the description in base-128 groups, the
// last with bit 8 set, optionally followed by one BER element of data.
class NotificationIE : public Q931::ITU_IE
{
public:
    explicit NotificationIE(uint32_t description);
    NotificationIE(uint32_t description, const ASN1::BEREncoded& data);
    NotificationIE(const uint8_t* p, std::size_t available);
    explicit NotificationIE(const Q931::ITU_IE& ie);
    void parse();
    uint32_t description() const { return m_description; }
    // The data element; "Insufficient Data" when there is none.
    ASN1::BEREncoded NotificationData() const;

private:
    int32_t m_dataOffset = 0;
    uint32_t m_description = 0;
};
}  // namespace Q932

// Private network-specific facility (identifier 0x01 in codeset 7): octet 2
// 0x80 | facility code, then a group of 7-bit octets, the last with bit 8.
class PNSF_IE : public Q931::ITU_IE
{
public:
    enum ePrivateFacilityCode : uint8_t
    {
        PNSF_FACILITIES_WITH_OR_WITHOUT_B_CHANNEL = 1,
        PNSF_SPEAKER_PHONE_CONTROL = 81,
        PNSF_NOTIFICATION_ABOUT_EXEC_OF_SUPPL_SERVICE = 124,
        PNSF_EXPLICIT_FACILITY_REJECTION = 127,
    };
    explicit PNSF_IE(const Q931::ITU_IE& ie);
    explicit PNSF_IE(uint8_t code);
    PNSF_IE(uint8_t code, const std::vector<uint8_t>& group, bool raw);
    static PNSF_IE make_explicit_facility_rejection();
    static PNSF_IE make_pnsf_speaker_phone_control(bool on);
    uint8_t privateFacilityCode() const;
    bool hasOctet4(std::size_t i) const;
    uint8_t octet4(std::size_t i) const;
};
inline uint8_t octet3(uint8_t code) { return static_cast<uint8_t>(0x80 | (code & 0x7F)); }
