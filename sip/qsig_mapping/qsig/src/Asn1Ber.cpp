// ASN.1 BER elements: validation, access to the contained elements, encoding.
#include "Asn1Ber.h"

#include <algorithm>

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
    // Length octets that leave no room for a contents octet (a zero short
    // length aside) are a malformed length, not short data.
    const std::size_t lengthOctets = first > 0x80 ? 1 + (first & 0x7F) : 1;
    if (first != 0 && pos + lengthOctets >= available)
        throw std::logic_error("Invalid BER Encoding (length)");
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
            // The octets end before the end-of-contents: the element
            // cannot be decoded (a nested element that runs past the end
            // is short of data, as its own check says).
            if (at >= available)
                throw BEREncoded::INVALID_DATA;
            at += BEREncoded::check(p + at, available - at, depth + 1);
        }
    }
    else
    {
        const std::size_t n = first & 0x7F;
        h.dataOffset = pos + 1 + n;
        if (h.dataOffset >= available)
            throw std::logic_error("Invalid BER Encoding (length)");
        // A long length reads as a signed number: one whose first octet
        // has bit 8 set is negative and no element fits it (the one-octet
        // form 81 is read unsigned).
        if (n >= 2 && (p[pos + 1] & 0x80) != 0)
            throw BEREncoded::INSUFFICIENT_DATA;
        // Leading zero octets beyond four are allowed; a length that needs
        // more than 32 bits is larger than any element that can be there.
        std::size_t length = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            if (i + 4 < n && p[pos + 1 + i] != 0)
                throw BEREncoded::INSUFFICIENT_DATA;
            length = (length << 8) | p[pos + 1 + i];
        }
        h.length = length;
    }
    if (h.length > available - h.dataOffset)
        throw BEREncoded::INSUFFICIENT_DATA;
    h.size = h.dataOffset + h.length;
    return h;
}

// Definite lengths as the builder writes them: one octet below 128, else
// the count and the length as a non-negative two's-complement number (so
// 200 is 82 00 C8 and no length the builder writes reads as negative).
void appendLength(std::vector<uint8_t>& out, std::size_t length)
{
    if (length < 0x80)
    {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    const std::vector<uint8_t> octets = EncodeUnsigned(static_cast<uint32_t>(length));
    out.push_back(static_cast<uint8_t>(0x80 | octets.size()));
    out.insert(out.end(), octets.begin(), octets.end());
}

// Identifier octets: the first octet, and in the long form the tag number in
// base-128 groups.
std::vector<uint8_t> identifierOctets(uint8_t first, uint32_t tagNumber)
{
    std::vector<uint8_t> out{first};
    if ((first & 0x1F) == 0x1F)
    {
        const std::vector<uint8_t> groups = EncodeBase128(tagNumber, false);
        out.insert(out.end(), groups.begin(), groups.end());
    }
    return out;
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

void checkPrimitiveLength(std::size_t n, const char* refusal)
{
    if (n > UINT32_MAX)
        throw std::logic_error(refusal);
}

BEREncoded BEREncoded::make(uint8_t id, const std::vector<uint8_t>& contents)
{
    if ((id & 0x1F) == 0x1F)
        throw std::logic_error("ASN.1--Invalid Type Change during Append");
    if ((id & 0x20) == 0)
        checkPrimitiveLength(contents.size(), "Primitive: raw data is too long");
    return makeTagged(static_cast<ClassOfTag>(id >> 6), (id & 0x20) != 0, id & 0x1F, contents);
}

BEREncoded BEREncoded::makeTagged(ClassOfTag cls, bool constructed, uint32_t tagNumber,
                                  const std::vector<uint8_t>& contents)
{
    const uint8_t first = static_cast<uint8_t>((static_cast<unsigned>(cls) << 6) | (constructed ? 0x20 : 0x00) |
                                               (tagNumber < 31 ? tagNumber : 0x1F));
    std::vector<uint8_t> out = identifierOctets(first, tagNumber);
    out.reserve(out.size() + contents.size() + 6);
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

BERView::BERView(const uint8_t* p, std::size_t n)
{
    const sBerHead h = headOf(p, n, 0);
    m_p = p;
    m_size = h.size;
    m_dataOffset = h.dataOffset;
    m_length = h.length;
}

BERView::BERView(const BEREncoded& e) : BERView()
{
    if (!e.empty())
        *this = BERView(e.octets().data(), e.Size());
}

uint8_t BERView::identifier() const
{
    if (m_size == 0)
        throw BEREncoded::INSUFFICIENT_DATA;
    return m_p[0];
}

uint32_t BERView::tagNumber() const
{
    const uint8_t first = identifier();
    if ((first & 0x1F) != 0x1F)
        return first & 0x1F;
    std::size_t used = 0;
    return DecodeBase128(m_p + 1, m_size - 1, false, used);
}

std::size_t BERView::identifierSize() const
{
    if ((identifier() & 0x1F) != 0x1F)
        return 1;
    std::size_t used = 0;
    DecodeBase128(m_p + 1, m_size - 1, false, used);
    return 1 + used;
}

BERView BERView::Subfield(std::size_t n) const
{
    if (!isConstructed())
        throw std::logic_error("ASN1::BERField: Request for subfield of primitive");
    std::size_t at = 0;
    for (std::size_t i = 0;; ++i)
    {
        if (at >= m_length)
            throw std::logic_error("ASN1::BEREncoded: Request for absent subfield");
        const BERView field(contents() + at, m_length - at);
        if (i == n)
            return field;
        at += field.Size();
    }
}

bool BERView::hasSubfield(std::size_t n) const
{
    // The walk stops at the n-th element: only the elements up to it are
    // checked. An element without octets is short of data.
    if (!isConstructed())
        return false;
    std::size_t at = 0;
    for (std::size_t i = 0; at < m_length; ++i)
    {
        const std::size_t size = BEREncoded::check(contents() + at, m_length - at);
        if (i == n)
            return true;
        at += size;
    }
    return false;
}

std::size_t BERView::numSubfields() const
{
    if (m_size == 0 || !isConstructed())
        return 0;
    std::size_t count = 0;
    for (std::size_t at = 0; at < m_length; ++count)
        at += BEREncoded::check(contents() + at, m_length - at);
    return count;
}

int64_t BERView::intValue() const
{
    if (m_size == 0)
        throw BEREncoded::INSUFFICIENT_DATA;
    // No contents octets read as 0.
    if (m_length == 0)
        return 0;
    if (m_length > 8)
        throw BEREncoded::INVALID_DATA;
    const uint8_t* c = contents();
    uint64_t v = (c[0] & 0x80) != 0 ? ~uint64_t{0} : 0;
    for (std::size_t i = 0; i < m_length; ++i)
        v = (v << 8) | c[i];
    return static_cast<int64_t>(v);
}

BEREncoded::BEREncoded(const BERView& v)
{
    if (v.empty())
        return;
    m_octets.assign(v.data(), v.data() + v.Size());
    m_dataOffset = v.dataOffset();
    m_length = v.Length();
}

BERView BEREncoded::view() const { return BERView(*this); }

uint32_t BEREncoded::tagNumber() const { return view().tagNumber(); }

std::size_t BEREncoded::identifierSize() const { return view().identifierSize(); }

uint8_t* BEREncoded::Extend(std::size_t n)
{
    if (m_octets.empty())
        throw INSUFFICIENT_DATA;
    const uint8_t first = identifier();
    const std::size_t old = m_length;
    std::vector<uint8_t> contents = contentOctets();
    contents.resize(old + n, 0);
    *this = makeTagged(classOf(first), (first & 0x20) != 0, tagNumber(), contents);
    return m_octets.data() + m_dataOffset + old;
}

void BEREncoded::Transform(uint8_t id, uint32_t tagNumber)
{
    if (m_octets.empty())
        throw INSUFFICIENT_DATA;
    const std::vector<uint8_t> identifier = identifierOctets(id, tagNumber);
    const std::size_t oldSize = identifierSize();
    if (identifier.size() == oldSize)
    {
        // Same identifier size: overwritten in place (an indefinite form stays).
        std::copy(identifier.begin(), identifier.end(), m_octets.begin());
        return;
    }
    std::vector<uint8_t> out = identifier;
    appendLength(out, m_length);
    out.insert(out.end(), contents(), contents() + m_length);
    *this = BEREncoded(out);
}

bool sameValue(const BEREncoded& a, const BEREncoded& b)
{
    return a.tagNumber() == b.tagNumber() && a.Length() == b.Length() &&
           std::equal(a.contents(), a.contents() + a.Length(), b.contents());
}

void Constructed::Append(const BEREncoded& e)
{
    if (e.empty())
        throw INSUFFICIENT_DATA;
    appendRaw(e.octets());
}

void Constructed::Append(uint8_t id, const BEREncoded& e)
{
    if (e.empty())
        throw INSUFFICIENT_DATA;
    // The new identifier keeps the element's form: a short tag stays short,
    // a long tag stays long, and primitive stays primitive.
    const bool longForm = (e.identifier() & 0x1F) == 0x1F;
    if (longForm != ((id & 0x1F) == 0x1F) || (e.identifier() & 0x20) != (id & 0x20))
    {
        appendRaw(e.octets());
        throw std::logic_error("ASN.1--Invalid Type Change during Append");
    }
    std::vector<uint8_t> copy = e.octets();
    copy[0] = id;
    appendRaw(copy);
}

void Constructed::appendRaw(const std::vector<uint8_t>& element)
{
    uint8_t* at = Extend(element.size());
    std::copy(element.begin(), element.end(), at);
}

Constructed::Constructed(ClassOfTag cls, uint32_t tagNumber)
    : BEREncoded(BEREncoded::makeTagged(cls, true, tagNumber, std::vector<uint8_t>{}))
{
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
    return BEREncoded(view().Subfield(n));
}

bool BEREncoded::hasSubfield(std::size_t n) const { return view().hasSubfield(n); }

std::size_t BEREncoded::numSubfields() const { return view().numSubfields(); }

int64_t BEREncoded::intValue() const
{
    if (m_octets.empty())
        throw INSUFFICIENT_DATA;
    return view().intValue();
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

std::vector<uint8_t> EncodeUnsigned(uint32_t value)
{
    std::vector<uint8_t> out;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto octet = static_cast<uint8_t>((value >> shift) & 0xFF);
        if (out.empty() && octet == 0 && shift > 0)
            continue;
        if (out.empty() && (octet & 0x80) != 0)
            out.push_back(0x00);
        out.push_back(octet);
    }
    return out;
}

std::vector<uint8_t> EncodeBase128(uint32_t value, bool lastFlag)
{
    uint8_t groups[5];
    int n = 0;
    do
    {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    std::vector<uint8_t> out;
    while (n > 0)
    {
        --n;
        const bool last = n == 0;
        // X.690: bit 8 on every octet but the last; Q.931: on the last only.
        const bool mark = lastFlag ? last : !last;
        out.push_back(static_cast<uint8_t>(groups[n] | (mark ? 0x80 : 0x00)));
    }
    return out;
}

uint32_t DecodeBase128(const uint8_t* p, std::size_t available, bool lastFlag, std::size_t& used)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < available && i < 5; ++i)
    {
        value = (value << 7) | (p[i] & 0x7F);
        if (((p[i] & 0x80) != 0) == lastFlag)
        {
            used = i + 1;
            if (value > 0xFFFFFFFFull)
                throw BEREncoded::INVALID_DATA;
            return static_cast<uint32_t>(value);
        }
    }
    // No final octet within the octets (or more than 32 bits of groups).
    throw BEREncoded::INSUFFICIENT_DATA;
}

int32_t DecodeNumber(const uint8_t* p, std::size_t count)
{
    if (count == 0)
        return 0;
    if (count > 4 || p == nullptr)
        throw BEREncoded::INVALID_DATA;
    uint32_t v = (p[0] & 0x80) != 0 ? ~uint32_t{0} : 0;
    for (std::size_t i = 0; i < count; ++i)
        v = (v << 8) | p[i];
    return static_cast<int32_t>(v);
}

uint16_t DecodeValue(const uint8_t* p, std::size_t count)
{
    return static_cast<uint16_t>(DecodeNumber(p, count) & 0xFFFF);
}

std::vector<uint8_t> EncodeValue(uint16_t value)
{
    const auto v = static_cast<int16_t>(value);
    if (v >= -128 && v <= 127)
        return {static_cast<uint8_t>(v & 0xFF)};
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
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

// The primitive builders keep the class and tag-number bits of the
// identifier octet and clear its constructed bit.
BEREncoded Integer(int64_t value, uint8_t id)
{
    return BEREncoded::make(static_cast<uint8_t>(id & 0xDF), EncodeNumber(value));
}

BEREncoded Boolean(bool value, uint8_t id)
{
    return BEREncoded::make(static_cast<uint8_t>(id & 0xDF),
                            std::vector<uint8_t>{static_cast<uint8_t>(value ? 0x01 : 0x00)});
}

BEREncoded BitString(const std::vector<bool>& bits)
{
    std::vector<uint8_t> contents(1 + (bits.size() + 7) / 8, 0);
    contents[0] = static_cast<uint8_t>((8 - bits.size() % 8) % 8);
    for (std::size_t k = 0; k < bits.size(); ++k)
        if (bits[k])
            contents[1 + k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
    return BEREncoded::make(TAG_BIT_STRING, contents);
}

BEREncoded OctetString(const std::string& text, uint8_t id)
{
    checkPrimitiveLength(text.size(), "Primitive: sting data is too long");
    return BEREncoded::make(static_cast<uint8_t>(id & 0xDF), std::vector<uint8_t>(text.begin(), text.end()));
}

BEREncoded Null()
{
    return BEREncoded::make(TAG_NULL, std::vector<uint8_t>{});
}

BEREncoded ObjectIdentifier(const std::vector<uint8_t>& prefix, uint32_t last)
{
    std::vector<uint8_t> contents = prefix;
    const std::vector<uint8_t> groups = EncodeBase128(last, false);
    contents.insert(contents.end(), groups.begin(), groups.end());
    return BEREncoded::make(TAG_OBJECT_IDENTIFIER, contents);
}
}  // namespace ASN1
