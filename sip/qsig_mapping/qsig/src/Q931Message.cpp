// Q.931 message and information-element codec.
#include "Q931Message.h"

#include <algorithm>

namespace Q931
{
const ITU_Message::InvalidContent ITU_Message::INSUFFICIENT_DATA("Insufficient Data");
const ITU_Message::InvalidContent ITU_Message::INVALID_DATA("Data is invalid for Protocol");

const uint8_t shift_ie_data[16] = {0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
                                   0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F};
const uint8_t bit_masks[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

ITU_IE::ITU_IE(uint8_t id, std::size_t length) : m_octets(length + 2, 0)
{
    m_octets[0] = id;
    m_octets[1] = static_cast<uint8_t>(length & 0xFF);
}

ITU_IE ITU_IE::MakeIE(const uint8_t* p, std::size_t available)
{
    if (p == nullptr || available < 1)
        throw ITU_Message::INSUFFICIENT_DATA;
    ITU_IE ie;
    if ((p[0] & 0x80) != 0)
    {
        ie.m_octets.assign(p, p + 1);
        return ie;
    }
    if (available < 2 || p[1] > available - 2)
        throw ITU_Message::INSUFFICIENT_DATA;
    ie.m_octets.assign(p, p + p[1] + 2);
    return ie;
}

std::size_t ITU_IE::Length() const
{
    if (m_octets.empty())
        throw ITU_Message::INSUFFICIENT_DATA;
    if (isSingleOctet() || m_octets.size() < 2)
        return 0;
    return m_octets[1];
}

std::size_t ITU_IE::reach() const
{
    // The element as its length says (Size, which a subclass's own Length
    // decides), and never past the octets held.
    return m_octets.empty() ? 0 : std::min(Size(), m_octets.size());
}

uint8_t ITU_IE::Octet(std::size_t i) const
{
    if (i >= reach())
        throw ITU_Message::INSUFFICIENT_DATA;
    return m_octets[i];
}

uint8_t& ITU_IE::Octet(std::size_t i)
{
    if (i >= reach())
        throw ITU_Message::INSUFFICIENT_DATA;
    return m_octets[i];
}

uint8_t ITU_IE::Field(std::size_t i, unsigned width, unsigned lowestBit) const
{
    if (lowestBit < 1 || lowestBit > 8 || width > 8)
        throw std::logic_error("INVALID Bit Count in ITU_IE::FIELD");
    return static_cast<uint8_t>((Octet(i) >> (lowestBit - 1)) & bit_masks[width]);
}

const uint8_t* ITU_IE::Ptr(std::size_t i) const
{
    if (i > reach())
        throw ITU_Message::INSUFFICIENT_DATA;
    return m_octets.data() + i;
}

ITU_IE ITU_IE::ShiftIE(uint8_t x)
{
    return MakeIE(&shift_ie_data[x & 0x0F], 1);
}

std::vector<uint8_t> ITU_IE::GetData(std::size_t start, std::size_t count) const
{
    if (start > reach() || count > reach() - start)
        throw ITU_Message::INSUFFICIENT_DATA;
    return {m_octets.begin() + static_cast<std::ptrdiff_t>(start),
            m_octets.begin() + static_cast<std::ptrdiff_t>(start + count)};
}

ITU_Message::ITU_Message(uint8_t discriminator, uint16_t crv, uint8_t type)
    : m_octets{discriminator, 0x02, static_cast<uint8_t>(crv >> 8), static_cast<uint8_t>(crv & 0xFF), type},
      m_ieCount(0),
      m_ieOffset(5)
{
}

ITU_Message::ITU_Message(const std::vector<uint8_t>& octets) : m_octets(octets)
{
    parse();
}

void ITU_Message::parse()
{
    const std::size_t size = m_octets.size();
    if (size < 3)
        throw INSUFFICIENT_DATA;
    if ((m_octets[1] & 0xF0) != 0)
        throw INVALID_DATA;
    m_ieOffset = m_octets[1] + 3;
    if (static_cast<std::size_t>(m_ieOffset) > size)
        throw INSUFFICIENT_DATA;
    m_ieCount = 0;
    std::size_t pos = static_cast<std::size_t>(m_ieOffset);
    while (pos < size)
    {
        const ITU_IE ie = ie_at(pos);
        ++m_ieCount;
        // A Segmented message element: what follows is a fragment.
        if (ie.Id() == 0x00)
            break;
        pos += ie.Size();
    }
}

uint32_t ITU_Message::CRV() const
{
    if (m_octets.size() < 2)
        throw INSUFFICIENT_DATA;
    const std::size_t n = m_octets[1];
    if (n == 0)
        throw INVALID_DATA;
    if (n + 2 > m_octets.size() || n > 4)
        throw INSUFFICIENT_DATA;
    uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = (value << 8) | m_octets[2 + i];
    return value;
}

uint8_t ITU_Message::Type() const
{
    if (m_ieOffset == 0)
        throw INSUFFICIENT_DATA;
    return m_octets[static_cast<std::size_t>(m_ieOffset) - 1];
}

ITU_IE ITU_Message::ie_at(std::size_t offset) const
{
    if (offset >= m_octets.size())
        throw INSUFFICIENT_DATA;
    return ITU_IE::MakeIE(m_octets.data() + offset, m_octets.size() - offset);
}

ITU_IE ITU_Message::IE(int n) const
{
    if (m_ieOffset == 0 || n < 0)
        throw INSUFFICIENT_DATA;
    std::size_t pos = static_cast<std::size_t>(m_ieOffset);
    for (int i = 0; i < n; ++i)
        pos += ie_at(pos).Size();
    return ie_at(pos);
}

ITU_IE ITU_Message::AddIE(uint8_t id, uint8_t length, const uint8_t* contents)
{
    const std::size_t offset = m_octets.size();
    m_octets.push_back(id);
    if ((id & 0x80) == 0)
    {
        m_octets.push_back(length);
        if (length > 0)
            m_octets.insert(m_octets.end(), contents, contents + length);
    }
    ++m_ieCount;
    return ie_at(offset);
}

void ITU_Message::AddIE(const ITU_IE& ie)
{
    const std::size_t size = ie.Size();
    if (size > ie.octets().size())
        throw INSUFFICIENT_DATA;
    m_octets.insert(m_octets.end(), ie.octets().begin(), ie.octets().begin() + static_cast<std::ptrdiff_t>(size));
    ++m_ieCount;
}
ITU_IE ITU_Message::AddIE(uint8_t shift, uint8_t id, uint8_t length, const uint8_t* contents)
{
    AddIE(ITU_IE::ShiftIE(shift));
    return AddIE(id, length, contents);
}

namespace
{
const std::logic_error kSegmentationFault("SEGMENTATION FAULT-Initial");

[[noreturn]] void dropSegments(sSegmentCollector& collector)
{
    collector.clear();
    throw kSegmentationFault;
}
}  // namespace

bool HandleSegments(ITU_Message& message, sSegmentCollector& collector)
{
    const std::vector<uint8_t>& octets = message.octets();
    const uint8_t type = message.Type();
    if (type != SEGMENT)
    {
        collector.clear();
        return true;
    }
    // Header octets: discriminator, call-reference length, call reference.
    const std::size_t headerLength = static_cast<std::size_t>(octets[1] & 0x0F) + 2;
    const bool later = !collector.m_collected.empty();
    // A later segment belongs to the message being collected only with its
    // header: that is compared before its Segmented message element.
    if (later && (collector.m_collected.size() <= headerLength ||
                  !std::equal(octets.begin(), octets.begin() + static_cast<std::ptrdiff_t>(headerLength),
                              collector.m_collected.begin())))
        dropSegments(collector);
    const ITU_IE e = message.IE(0);
    if (e.isSingleOctet() || e.Length() < 2)
        throw ITU_Message::INSUFFICIENT_DATA;
    const bool first = e.Field(2, 1, 8) != 0;
    const int remaining = e.Field(2, 7, 1);
    const uint8_t segmentedType = e.Octet(3);
    if (!later)
    {
        if (!first)
            dropSegments(collector);
        message.CRV();  // the dummy call reference or one of more than 4 octets is refused
        collector.m_collected.assign(octets.begin(), octets.begin() + static_cast<std::ptrdiff_t>(headerLength));
        collector.m_collected.push_back(segmentedType);
    }
    else if (collector.m_collected[headerLength] != segmentedType || first ||
             remaining != collector.m_remaining - 1)
        dropSegments(collector);
    const std::size_t fragmentAt = headerLength + 1 + e.Size();
    if (++collector.m_segments > sSegmentCollector::MAX_SEGMENTS ||
        collector.m_collected.size() + (octets.size() - fragmentAt) > sSegmentCollector::MAX_OCTETS)
        dropSegments(collector);
    collector.m_collected.insert(collector.m_collected.end(), octets.begin() + static_cast<std::ptrdiff_t>(fragmentAt),
                                 octets.end());
    collector.m_remaining = remaining;
    if (remaining != 0)
        return false;
    const std::vector<uint8_t> whole = std::move(collector.m_collected);
    collector.clear();
    message = ITU_Message(whole);
    return true;
}
}  // namespace Q931
