// ASN.1 BER elements: validation, access to the contained elements, encoding.
#include "Asn1Ber.h"

namespace ASN1
{
const std::logic_error BEREncoded::INSUFFICIENT_DATA("ASN.1-Invalid Data Request, Insufficient Data");
const std::logic_error BEREncoded::INVALID_DATA("ASN.1-Invalid Data Content, Cannot Decode");

namespace
{
struct sBerHead
{
    std::size_t dataOffset = 0;
    std::size_t length = 0;  // contents octets, end-of-contents excluded
    std::size_t size = 0;    // the whole element
};

// Identifier and length octets of the element at p, and its size.
sBerHead headOf(const uint8_t* p, std::size_t available, int depth)
{
    if (p == nullptr || available == 0)
        throw BEREncoded::INSUFFICIENT_DATA;
    std::size_t pos = 1;
    if ((p[0] & 0x1F) == 0x1F)
    {
        // Long tag form: up to the first octet with bit 8 clear.
        while (true)
        {
            if (pos >= available)
                throw BEREncoded::INSUFFICIENT_DATA;
            if ((p[pos++] & 0x80) == 0)
                break;
        }
    }
    if (pos >= available)
        throw BEREncoded::INSUFFICIENT_DATA;
    const uint8_t first = p[pos];
    sBerHead h;
    if (first < 0x80)
    {
        h.dataOffset = pos + 1;
        h.length = first;
    }
    else if (first == 0x80)
    {
        // Indefinite form: the contents end at two zero octets.
        if (depth >= MAX_INDEFINITE_DEPTH)
            throw BEREncoded::INVALID_DATA;
        h.dataOffset = pos + 1;
        std::size_t at = h.dataOffset;
        while (true)
        {
            if (at + 1 < available && p[at] == 0 && p[at + 1] == 0)
            {
                h.length = at - h.dataOffset;
                h.size = at + 2;
                return h;
            }
            if (at >= available)
                throw BEREncoded::INSUFFICIENT_DATA;
            at += BEREncoded::check(p + at, available - at, depth + 1);
        }
    }
    else
    {
        const std::size_t n = first & 0x7F;
        h.dataOffset = pos + 1 + n;
        if (n > 4 || h.dataOffset >= available)
            throw std::logic_error("Invalid BER Encoding (length)");
        std::size_t length = 0;
        for (std::size_t i = 0; i < n; ++i)
            length = (length << 8) | p[pos + 1 + i];
        h.length = length;
    }
    if (h.length > available - h.dataOffset)
        throw BEREncoded::INSUFFICIENT_DATA;
    h.size = h.dataOffset + h.length;
    return h;
}

void appendLength(std::vector<uint8_t>& out, std::size_t length)
{
    if (length < 0x80)
    {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    uint8_t bytes[4];
    int n = 0;
    for (std::size_t v = length; v != 0 && n < 4; v >>= 8)
        bytes[n++] = static_cast<uint8_t>(v & 0xFF);
    out.push_back(static_cast<uint8_t>(0x80 | n));
    while (n > 0)
        out.push_back(bytes[--n]);
}
}  // namespace

std::size_t BEREncoded::check(const uint8_t* p, std::size_t available, int depth)
{
    return headOf(p, available, depth).size;
}

BEREncoded::BEREncoded(const uint8_t* p, std::size_t n)
{
    const sBerHead h = headOf(p, n, 0);
    m_octets.assign(p, p + h.size);
    m_dataOffset = h.dataOffset;
    m_length = h.length;
}

BEREncoded BEREncoded::make(uint8_t id, const std::vector<uint8_t>& contents)
{
    std::vector<uint8_t> out;
    out.reserve(contents.size() + 6);
    out.push_back(id);
    appendLength(out, contents.size());
    out.insert(out.end(), contents.begin(), contents.end());
    return BEREncoded(out);
}

BEREncoded BEREncoded::make(uint8_t id, const std::vector<BEREncoded>& fields)
{
    std::vector<uint8_t> contents;
    for (const BEREncoded& f : fields)
        contents.insert(contents.end(), f.octets().begin(), f.octets().end());
    return make(id, contents);
}

uint8_t BEREncoded::identifier() const
{
    if (m_octets.empty())
        throw INSUFFICIENT_DATA;
    return m_octets[0];
}

BEREncoded BEREncoded::Subfield(std::size_t n) const
{
    if (m_octets.empty())
        throw INSUFFICIENT_DATA;
    if (!isConstructed())
        throw std::logic_error("ASN1::BERField: Request for subfield of primitive");
    std::size_t at = 0;
    for (std::size_t i = 0;; ++i)
    {
        if (at >= m_length)
            throw std::logic_error("ASN1::BEREncoded: Request for absent subfield");
        const uint8_t* p = contents() + at;
        if (i == n)
            return BEREncoded(p, m_length - at);
        at += check(p, m_length - at);
    }
}

bool BEREncoded::hasSubfield(std::size_t n) const
{
    return !m_octets.empty() && isConstructed() && n < numSubfields();
}

std::size_t BEREncoded::numSubfields() const
{
    if (m_octets.empty() || !isConstructed())
        return 0;
    std::size_t count = 0;
    for (std::size_t at = 0; at < m_length; ++count)
        at += check(contents() + at, m_length - at);
    return count;
}

int64_t BEREncoded::intValue() const
{
    if (m_octets.empty())
        throw INSUFFICIENT_DATA;
    if (m_length == 0 || m_length > 8)
        throw INVALID_DATA;
    const uint8_t* c = contents();
    uint64_t v = (c[0] & 0x80) != 0 ? ~uint64_t{0} : 0;
    for (std::size_t i = 0; i < m_length; ++i)
        v = (v << 8) | c[i];
    return static_cast<int64_t>(v);
}

Primitive::Primitive(const BEREncoded& e) : BEREncoded(e)
{
    if (isConstructed())
        throw std::logic_error("ASN1-Invalid primitive field");
}

Constructed::Constructed(const BEREncoded& e) : BEREncoded(e)
{
    if (!isConstructed())
        throw std::logic_error("ASN1-Invalid constructed field");
}

std::vector<uint8_t> EncodeNumber(int64_t value)
{
    std::vector<uint8_t> out;
    for (int shift = 56; shift > 0; shift -= 8)
    {
        const auto octet = static_cast<uint8_t>((static_cast<uint64_t>(value) >> shift) & 0xFF);
        const auto next = static_cast<uint8_t>((static_cast<uint64_t>(value) >> (shift - 8)) & 0xFF);
        // Leading octets that only repeat the sign are left out.
        if (out.empty() && ((octet == 0x00 && (next & 0x80) == 0) || (octet == 0xFF && (next & 0x80) != 0)))
            continue;
        out.push_back(octet);
    }
    out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF));
    return out;
}

BEREncoded Integer(int64_t value, uint8_t id)
{
    return BEREncoded::make(id, EncodeNumber(value));
}

BEREncoded Boolean(bool value, uint8_t id)
{
    return BEREncoded::make(id, std::vector<uint8_t>{static_cast<uint8_t>(value ? 0xFF : 0x00)});
}

BEREncoded OctetString(const std::string& text, uint8_t id)
{
    return BEREncoded::make(id, std::vector<uint8_t>(text.begin(), text.end()));
}

BEREncoded Null()
{
    return BEREncoded::make(TAG_NULL, std::vector<uint8_t>{});
}

BEREncoded ObjectIdentifier(const std::vector<uint8_t>& prefix, uint32_t last)
{
    std::vector<uint8_t> contents = prefix;
    uint8_t groups[5];
    int n = 0;
    do
    {
        groups[n++] = static_cast<uint8_t>(last & 0x7F);
        last >>= 7;
    } while (last != 0);
    while (n > 0)
    {
        --n;
        contents.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0x00)));
    }
    return BEREncoded::make(TAG_OBJECT_IDENTIFIER, contents);
}
}  // namespace ASN1
