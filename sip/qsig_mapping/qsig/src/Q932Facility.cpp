// ROSE components and the Q.932 Facility information element.
#include "Q932Facility.h"

namespace Q932
{
namespace
{
// The low 16 bits of an INTEGER read big-endian and sign-extended from its
// first octet, however many contents octets it has (only the last two
// decide them); one without contents is short of data.
uint16_t idValue(const ASN1::BEREncoded& e)
{
    const std::size_t n = e.Length();
    if (n == 0)
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    const std::vector<uint8_t>& octets = e.octets();
    const std::size_t at = e.dataOffset();
    if (at + n > octets.size())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    const uint8_t last = octets[at + n - 1];
    const uint8_t before = n >= 2 ? octets[at + n - 2] : ((last & 0x80) != 0 ? 0xFF : 0x00);
    return static_cast<uint16_t>((before << 8) | last);
}
}  // namespace

uint16_t RoseAPDU::id() const
{
    const ASN1::BEREncoded first = Subfield(0);
    // A reject may name no invoke (NULL in place of the id).
    if (identifier() == REJECT_tag && first.identifier() == ASN1::TAG_NULL)
        return 0;
    if (first.identifier() != ASN1::TAG_INTEGER)
        throw std::logic_error(invalidIdText());
    return idValue(first);
}

namespace
{
// The invoke id as a 16-bit two's-complement value, and as an unsigned one.
ASN1::BEREncoded valueId(uint16_t id)
{
    return ASN1::BEREncoded::make(ASN1::TAG_INTEGER, ASN1::EncodeValue(id));
}
ASN1::BEREncoded octetId(uint16_t id, uint8_t tag = ASN1::TAG_INTEGER)
{
    return ASN1::BEREncoded::make(tag, ASN1::EncodeUnsigned(id));
}
ASN1::BEREncoded nonEmpty(const ASN1::BEREncoded& e)
{
    if (e.empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    return e;
}
}  // namespace

RoseInvoke::RoseInvoke(uint16_t id, const ASN1::BEREncoded& operation, const ASN1::BEREncoded& argument)
    : RoseAPDU(ASN1::BEREncoded::make(INVOKE_tag,
                                      std::vector<ASN1::BEREncoded>{valueId(id), nonEmpty(operation), nonEmpty(argument)}))
{
}

RoseInvoke::RoseInvoke(uint16_t id, uint16_t linkedId, const ASN1::BEREncoded& operation,
                       const ASN1::BEREncoded& argument)
    : RoseAPDU(ASN1::BEREncoded::make(INVOKE_tag, std::vector<ASN1::BEREncoded>{valueId(id), octetId(linkedId, LINKED_ID_tag),
                                                                                nonEmpty(operation), nonEmpty(argument)}))
{
}

RoseRetResult::RoseRetResult(uint16_t id)
    : RoseAPDU(ASN1::BEREncoded::make(RETURN_RESULT_tag, std::vector<ASN1::BEREncoded>{octetId(id)}))
{
}

RoseRetResult::RoseRetResult(uint16_t id, const ASN1::BEREncoded& operation, const ASN1::BEREncoded& result)
    : RoseAPDU(ASN1::BEREncoded::make(
          RETURN_RESULT_tag,
          std::vector<ASN1::BEREncoded>{valueId(id), ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE,
                                                                            std::vector<ASN1::BEREncoded>{
                                                                                nonEmpty(operation), nonEmpty(result)})}))
{
}

ASN1::BEREncoded RoseRetResult::operationValue(unsigned int n) const
{
    return Subfield(n + 1).Subfield(0);
}

ASN1::BEREncoded RoseRetResult::operationResult(unsigned int n) const
{
    return Subfield(n + 1).Subfield(1);
}

RoseRetError::RoseRetError(uint16_t id, const ASN1::BEREncoded& error)
    : RoseAPDU(ASN1::BEREncoded::make(RETURN_ERROR_tag, std::vector<ASN1::BEREncoded>{valueId(id), nonEmpty(error)}))
{
}

RoseRetError::RoseRetError(uint16_t id, const ASN1::BEREncoded& error, const ASN1::BEREncoded& parameter)
    : RoseAPDU(ASN1::BEREncoded::make(RETURN_ERROR_tag,
                                      std::vector<ASN1::BEREncoded>{octetId(id), nonEmpty(error), nonEmpty(parameter)}))
{
}

RoseReject::RoseReject(uint16_t id, RejectProblems kind, uint8_t code)
    : RoseAPDU(ASN1::BEREncoded::make(
          REJECT_tag, std::vector<ASN1::BEREncoded>{valueId(id), octetId(code, static_cast<uint8_t>(0x80 + (kind & 0x03)))}))
{
}

uint16_t RoseReject::problem() const
{
    return idValue(Subfield(1));
}

void RoseInvoke::parse() const
{
    if (identifier() != INVOKE_tag)
        throw std::logic_error("ROSE.inv-Invalid APDU");
    if (Subfield(0).identifier() != ASN1::TAG_INTEGER)
        throw std::logic_error("ROSE.inv-Invalid invokeID");
    // A local (INTEGER) or global (OBJECT IDENTIFIER) value, told by its tag
    // number as operation values are compared: the class is not looked at.
    const ASN1::BEREncoded op = operation();
    if (op.isConstructed() || (op.tagNumber() != ASN1::TAG_INTEGER && op.tagNumber() != ASN1::TAG_OBJECT_IDENTIFIER))
        throw std::logic_error("ROSE.inv-Invalid operation");
}

bool RoseInvoke::hasLinkedID() const
{
    return hasSubfield(1) && Subfield(1).identifier() == LINKED_ID_tag;
}

uint16_t RoseInvoke::linkedID() const
{
    const ASN1::BEREncoded linked = Subfield(1);
    if (linked.identifier() != LINKED_ID_tag)
        throw std::logic_error("ROSE.inv-No Linked ID");
    return idValue(linked);
}

ASN1::BEREncoded RoseInvoke::operation() const
{
    return Subfield(hasLinkedID() ? 2 : 1);
}

bool RoseInvoke::hasArgument() const
{
    return hasSubfield(hasLinkedID() ? 3 : 2);
}

ASN1::BEREncoded RoseInvoke::argument() const
{
    return Subfield(hasLinkedID() ? 3 : 2);
}

void RoseRetResult::parse() const
{
    if (identifier() != RETURN_RESULT_tag)
        throw std::logic_error("ROSE.rr-Invalid APDU");
    if (Subfield(0).identifier() != ASN1::TAG_INTEGER)
        throw std::logic_error("ROSE.rr-Invalid invokeID");
    if (hasSubfield(1) && Subfield(1).identifier() != ASN1::TAG_SEQUENCE)
        throw std::logic_error("ROSE.rr-Invalid result");
}

void RoseRetError::parse() const
{
    if (identifier() != RETURN_ERROR_tag)
        throw std::logic_error("ROSE.re-Invalid APDU");
    if (Subfield(0).identifier() != ASN1::TAG_INTEGER)
        throw std::logic_error("ROSE.re-Invalid invokeID");
    if (!hasSubfield(1))
        throw std::logic_error("ROSE.Re-Missing ErrorValue");
    if (hasSubfield(2) && Subfield(2).identifier() != ASN1::TAG_SEQUENCE)
        throw std::logic_error("ROSE.re-Invalid result");
}

void RoseReject::parse() const
{
    if (identifier() != REJECT_tag)
        throw std::logic_error("ROSE.rej-Invalid APDU");
    const uint8_t first = Subfield(0).identifier();
    if (first != ASN1::TAG_INTEGER && first != ASN1::TAG_NULL)
        throw std::logic_error("ROSE.rej-Invalid invokeID");
}

IAPDU::IAPDU(Interpretations interpretation)
    : ASN1::Primitive(ASN1::BEREncoded::make(IAPDU_tag, std::vector<uint8_t>{static_cast<uint8_t>(interpretation)}))
{
}

IAPDU::IAPDU(const uint8_t* p, std::size_t n) : ASN1::Primitive(ASN1::BEREncoded(p, n))
{
    if (empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    if (identifier() != IAPDU_tag || Length() != 1)
        throw std::logic_error("Invalid IAPDU Content");
}

FacilityIE::FacilityIE(const Q931::ITU_IE& ie) : Q931::ITU_IE(ie)
{
    m_contentLength = ie.Length();
    parse();
}

FacilityIE::FacilityIE(const ASN1::BEREncoded* nfe, Interpretations interpretation, const RoseAPDU& component)
    : FacilityIE(nfe, interpretation, std::vector<ASN1::BEREncoded>{component})
{
}

FacilityIE::FacilityIE(const ASN1::BEREncoded* nfe, Interpretations interpretation,
                       const std::vector<ASN1::BEREncoded>& components)
{
    if (components.empty() || (nfe != nullptr && nfe->empty()))
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    const std::size_t nfeSize = nfe != nullptr ? nfe->Size() : 0;
    const IAPDU iapdu(interpretation);
    m_contentLength = 1 + nfeSize + iapdu.Size();
    for (const ASN1::BEREncoded& c : components)
    {
        if (c.empty())
            throw ASN1::BEREncoded::INSUFFICIENT_DATA;
        m_contentLength += c.Size();
    }
    m_octets.reserve(m_contentLength + 2);
    m_octets.push_back(Q931::IE_FACILITY);
    // The length octet holds the low octet only; an element of 256 or more
    // contents octets goes out in segments (LNQTM::addFacilityIE).
    m_octets.push_back(static_cast<uint8_t>(m_contentLength & 0xFF));
    m_octets.push_back(0x9F);
    if (nfe != nullptr)
        m_octets.insert(m_octets.end(), nfe->octets().begin(), nfe->octets().end());
    m_octets.insert(m_octets.end(), iapdu.octets().begin(), iapdu.octets().end());
    for (const ASN1::BEREncoded& c : components)
        m_octets.insert(m_octets.end(), c.octets().begin(), c.octets().end());
    parse();
}

NFE FacilityIE::nfe() const
{
    if (m_nfeOffset == 0)
        throw std::logic_error("Missing NFE Field");
    const std::size_t at = static_cast<std::size_t>(m_nfeOffset);
    return NFE(ASN1::BEREncoded(m_octets.data() + at, field_size(at)));
}

void FacilityIE::parse()
{
    if (m_octets.empty() || m_octets[0] != Q931::IE_FACILITY)
        throw std::logic_error("FacilityIE-invalid type");
    if (Length() <= 5)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    // The element's octets must hold all its contents.
    if (m_octets.size() < Length() + 2)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    const std::size_t end = Length() + 2;
    std::size_t pos = 3;
    if (m_octets[3] == NFE_tag)
    {
        m_nfeOffset = 3;
        pos += field_size(3);
    }
    else
        m_nfeOffset = 0;
    if (pos > end)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    m_interpretation = IAPDU_REJECT;
    if (pos < end && m_octets[pos] == IAPDU_tag)
    {
        if (end - pos < 3)
            throw Q931::ITU_Message::INSUFFICIENT_DATA;
        const IAPDU iapdu(m_octets.data() + pos, 3);
        m_interpretation = iapdu.value();
        pos += field_size(pos);
    }
    m_firstComponent = pos;
    m_numComponents = 0;
    while (pos < end)
    {
        ++m_numComponents;
        pos += field_size(pos);
    }
}

std::size_t FacilityIE::field_size(std::size_t offset) const
{
    const std::size_t end = Length() + 2;
    if (offset > end || end > m_octets.size())
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    if (offset == end)
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    return ASN1::BEREncoded::check(m_octets.data() + offset, end - offset);
}

std::size_t FacilityIE::find_oper(int n) const
{
    const std::size_t end = Length() + 2;
    std::size_t pos = m_firstComponent;
    for (int i = 0; i < n; ++i)
    {
        pos += field_size(pos);
        if (pos >= end)
            throw Q931::ITU_Message::INSUFFICIENT_DATA;
    }
    return pos;
}

uint8_t FacilityIE::componentTag(int n) const
{
    if (n < 0 || n >= m_numComponents)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    return m_octets[find_oper(n)];
}

std::unique_ptr<RoseAPDU> FacilityIE::operation(int n) const
{
    if (n < 0 || n >= m_numComponents)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    const std::size_t at = find_oper(n);
    const std::size_t end = Length() + 2;
    // Indefinite-length components are not taken.
    if (at + 1 < end && m_octets[at + 1] == 0x80)
        throw std::logic_error("Invalid BER Encoding (length)");
    const ASN1::BEREncoded element(m_octets.data() + at, end - at);
    // The kind by the identifier octet first: an octet of no kind is not a
    // component at all.
    std::unique_ptr<RoseAPDU> component;
    switch (element.identifier())
    {
    case INVOKE_tag: component = std::make_unique<RoseInvoke>(element); break;
    case RETURN_RESULT_tag: component = std::make_unique<RoseRetResult>(element); break;
    case RETURN_ERROR_tag: component = std::make_unique<RoseRetError>(element); break;
    case REJECT_tag: component = std::make_unique<RoseReject>(element); break;
    default: throw Q931::ITU_Message::INVALID_DATA;
    }
    if (!component->isConstructed())
        throw std::logic_error("ASN1-Invalid constructed field");
    component->parse();
    return component;
}
}  // namespace Q932
