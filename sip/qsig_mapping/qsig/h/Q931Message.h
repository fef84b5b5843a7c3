// Q.931 messages and information elements as QSIG carries them: the header
// (protocol discriminator, call reference, message type) and the elements
// behind it. Malformed octets are refused with InvalidContent; nothing is
// read past the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Q931
{
// Message types the QSIG mapping acts on.
enum MessageTypes : uint8_t
{
    ALERTING = 0x01,
    CALL_PROCEEDING = 0x02,
    PROGRESS = 0x03,
    SETUP = 0x05,
    CONNECT = 0x07,
    SETUP_ACKNOWLEDGE = 0x0D,
    CONNECT_ACKNOWLEDGE = 0x0F,
    DISCONNECT = 0x45,
    RELEASE = 0x4D,
    SEGMENT = 0x60,
    RELEASE_COMPLETE = 0x5A,
    FACILITY = 0x62,
    NOTIFY = 0x6E,
};

// Information-element identifiers the mapping reads.
constexpr uint8_t IE_FACILITY = 0x1C;
constexpr uint8_t IE_CALLING_NUMBER = 0x6C;
constexpr uint8_t IE_CALLED_NUMBER = 0x70;

// One information element, an owned copy of its octets: a single-octet
// element (bit 8 of the identifier set) or identifier, length and contents.
class ITU_IE
{
public:
    ITU_IE() = default;
    // An element of identifier id with length content octets to be filled.
    ITU_IE(uint8_t id, std::size_t length);
    virtual ~ITU_IE() = default;
    ITU_IE(const ITU_IE&) = default;
    ITU_IE& operator=(const ITU_IE&) = default;

    // The element at p when it fits in the available octets, else
    // InvalidContent "Insufficient Data".
    static ITU_IE MakeIE(const uint8_t* p, std::size_t available);

    uint8_t Id() const { return Octet(0); }
    bool isSingleOctet() const { return !m_octets.empty() && (m_octets[0] & 0x80) != 0; }
    // Content octets: 0 for a single-octet element, else the length octet.
    virtual std::size_t Length() const;
    std::size_t Size() const { return isSingleOctet() ? 1 : Length() + 2; }
    // Octet i of the element (0 identifier, 1 length, 2 first content
    // octet); "Insufficient Data" outside it.
    uint8_t Octet(std::size_t i) const;
    uint8_t& Octet(std::size_t i);
    // width bits of octet i from the lowest bit (numbered 1-8).
    uint8_t Field(std::size_t i, unsigned width, unsigned lowestBit) const;
    std::vector<uint8_t> GetData(std::size_t start, std::size_t count) const;
    const std::vector<uint8_t>& octets() const { return m_octets; }

protected:
    std::vector<uint8_t> m_octets;
};

class ITU_Message
{
public:
    // Failures of the codec ("Insufficient Data", "Data is invalid for
    // Protocol").
    class InvalidContent : public std::logic_error
    {
    public:
        using std::logic_error::logic_error;
    };
    static const InvalidContent INSUFFICIENT_DATA;
    static const InvalidContent INVALID_DATA;

    // A message with a two-octet call reference and no elements.
    ITU_Message(uint8_t discriminator, uint16_t crv, uint8_t type);
    // A received message: the octets are copied and parsed.
    explicit ITU_Message(const std::vector<uint8_t>& octets);

    // Checks the header and counts the elements.
    void parse();
    uint32_t CRV() const;
    uint8_t Type() const;
    int NumIEs() const { return m_ieCount; }
    // The n-th element (from 0).
    ITU_IE IE(int n) const;
    ITU_IE ie_at(std::size_t offset) const;
    // Appends an element; the identifier alone for a single-octet one.
    ITU_IE AddIE(uint8_t id, uint8_t length, const uint8_t* contents);
    void AddIE(const ITU_IE& ie);
    void Extract(std::vector<uint8_t>& out) const { out = m_octets; }
    const std::vector<uint8_t>& octets() const { return m_octets; }

private:
    std::vector<uint8_t> m_octets;
    int m_ieCount = 0;
    int m_ieOffset = 0;
};
}  // namespace Q931
