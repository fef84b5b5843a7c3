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
    STATUS_ENQUIRY = 0x75,
    STATUS = 0x7D,
};

// Information-element identifiers the mapping reads.
constexpr uint8_t IE_SEGMENTED_MESSAGE = 0x00;
constexpr uint8_t IE_CAUSE = 0x08;
constexpr uint8_t IE_CALL_STATE = 0x14;
constexpr uint8_t IE_CHANNEL_ID = 0x18;
constexpr uint8_t IE_PROGRESS = 0x1E;
constexpr uint8_t IE_NOTIFICATION = 0x27;
constexpr uint8_t IE_BEARER_CAPABILITY = 0x04;
constexpr uint8_t IE_FACILITY = 0x1C;
constexpr uint8_t IE_CALLING_NUMBER = 0x6C;
constexpr uint8_t IE_CALLED_NUMBER = 0x70;

// The Shift element for every value of its low four bits (entry i is
// 0x90 + i), and the masks of n low bits (entry n is 2^n - 1) that Field
// applies.
extern const uint8_t shift_ie_data[16];
extern const uint8_t bit_masks[9];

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
    // octet); "Insufficient Data" outside it (its Size).
    uint8_t Octet(std::size_t i) const;
    uint8_t& Octet(std::size_t i);
    // width bits of octet i from the lowest bit (numbered 1-8).
    uint8_t Field(std::size_t i, unsigned width, unsigned lowestBit) const;
    // Pointer to octet i; i may be Size() (the end).
    const uint8_t* Ptr(std::size_t i) const;
    // The Shift element 0x90 | (x & 0x0F): bit 4 non-locking, bits 3-1 the
    // codeset.
    static ITU_IE ShiftIE(uint8_t x);
    std::vector<uint8_t> GetData(std::size_t start, std::size_t count) const;
    const std::vector<uint8_t>& octets() const { return m_octets; }

protected:
    // The octets Octet, Ptr and GetData reach: the element's Size, within
    // the octets held.
    std::size_t reach() const;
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
    // Appends the Shift element of shift, then the element (both counted).
    ITU_IE AddIE(uint8_t shift, uint8_t id, uint8_t length, const uint8_t* contents);
    void Extract(std::vector<uint8_t>& out) const { out = m_octets; }
    // The next original APDU id of the components segmented into this
    // message (1 for the first).
    uint16_t nextSegmentationId() { return ++m_segmentationCount; }
    const std::vector<uint8_t>& octets() const { return m_octets; }

private:
    std::vector<uint8_t> m_octets;
    int m_ieCount = 0;
    int m_ieOffset = 0;
    uint16_t m_segmentationCount = 0;
};

// Reassembly of a message that arrives in SEGMENT messages (Q.931 message
// segmentation): the caller keeps one collector per call between messages.
struct sSegmentCollector
{
    // At most this many segments and this many reassembled octets.
    static constexpr int MAX_SEGMENTS = 8;
    static constexpr std::size_t MAX_OCTETS = 4096;

    // The rebuilt header and the fragments so far (empty between messages).
    std::vector<uint8_t> m_collected;
    // Segments remaining as the last segment announced, and segments taken.
    int m_remaining = 0;
    int m_segments = 0;

    void clear()
    {
        m_collected.clear();
        m_remaining = 0;
        m_segments = 0;
    }
};

// True when the message now holds a complete message: it was not a segment
// (the collector is cleared), or it was the last one and has been replaced
// by the reassembled message. False when the segment was stored and more
// must follow. The reassembled header keeps the received call reference,
// whatever its length. A first segment without the first-segment
// indicator, a later one with another header or segmented message type, a
// remaining count that does not go down by one, more than MAX_SEGMENTS
// segments or MAX_OCTETS octets: "SEGMENTATION FAULT-Initial" and the
// collected octets are dropped. Element layout errors: InvalidContent.
bool HandleSegments(ITU_Message& message, sSegmentCollector& collector);
}  // namespace Q931
