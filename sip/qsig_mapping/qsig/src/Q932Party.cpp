// Q.932 party numbers, presented numbers and the network facility extension.
#include "Q932Party.h"

#include <vector>

namespace Q932
{
const std::logic_error NFE_No_Addr("NFE-Request for omitted field");
const std::logic_error PN_Bad_Data("PartyNumber-Invalid field content");
const std::logic_error PNU_Bad_Data("PresentationNumberUnscreened-Invalid field content");
const std::logic_error PNS_Bad_Data("PresentationNumberScreened-Invalid field content");
const std::logic_error PAS_Bad_SubAddress("PresentationAddressScreened-Invalid Subaddress content");

namespace
{
ASN1::BEREncoded enumerated(unsigned value)
{
    return ASN1::BEREncoded::make(ASN1::TAG_ENUMERATED, ASN1::EncodeUnsigned(value));
}

bool isContext(const ASN1::BEREncoded& e)
{
    return e.tagClass() == ASN1::CLASS_CONTEXT;
}

ASN1::BEREncoded partyEncoding(PartyChoice choice, uint8_t typeOfNumber, const std::string& digits)
{
    if (choice == PARTY_PUBLIC || choice == PARTY_PRIVATE)
        return ASN1::BEREncoded::make(static_cast<uint8_t>(0xA0 + choice),
                                      std::vector<ASN1::BEREncoded>{enumerated(typeOfNumber),
                                                                    ASN1::OctetString(digits, ASN1::TAG_NUMERIC_STRING)});
    return ASN1::BEREncoded::make(static_cast<uint8_t>(0x80 + (choice & 0x1F)),
                                  std::vector<uint8_t>(digits.begin(), digits.end()));
}

ASN1::BEREncoded emptyPresentation(Presentations p, const std::logic_error& refused)
{
    if (p != PRESENTATION_RESTRICTED && p != NUMBER_NOT_AVAILABLE)
        throw refused;
    return ASN1::BEREncoded::make(static_cast<uint8_t>(0x80 + p), std::vector<uint8_t>{});
}

// The presentation checks shared by the presented-number forms.
void checkPresentation(const ASN1::BEREncoded& e, const std::logic_error& bad, bool screened)
{
    if (e.empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    if (!isContext(e))
        throw bad;
    switch (e.tagNumber())
    {
    case PRESENTATION_RESTRICTED:
    case NUMBER_NOT_AVAILABLE: return;
    case PRESENTATION_ALLOWED:
    case PRESENTATION_RESTRICTED_NUMBER:
        // The number inside (a primitive element holds none: the subfield
        // error says so).
        PartyNumber(e.Subfield(0));
        if (screened && e.Subfield(1).identifier() != ASN1::TAG_ENUMERATED)
            throw bad;
        return;
    default: throw bad;
    }
}
}  // namespace

PartyNumber::PartyNumber(PartyChoice choice, uint8_t typeOfNumber, const std::string& digits)
    : ASN1::BEREncoded(partyEncoding(choice, typeOfNumber, digits))
{
}

PartyNumber::PartyNumber(const ASN1::BEREncoded& e) : ASN1::BEREncoded(e)
{
    check();
}

void PartyNumber::check() const
{
    if (empty())
        throw INSUFFICIENT_DATA;
    if (!isContext(*this))
        throw PN_Bad_Data;
    switch (tagNumber())
    {
    case PARTY_UNKNOWN:
    case PARTY_NSAP:
        if (isConstructed())
            throw PN_Bad_Data;
        return;
    case PARTY_PUBLIC:
    case PARTY_PRIVATE:
        if (!isConstructed() || Subfield(0).identifier() != ASN1::TAG_ENUMERATED || Subfield(1).isConstructed())
            throw PN_Bad_Data;
        return;
    default: throw PN_Bad_Data;
    }
}

uint8_t PartyNumber::typeOfNumber() const
{
    const uint32_t c = tagNumber();
    if (c != PARTY_PUBLIC && c != PARTY_PRIVATE)
        throw PN_Bad_Data;
    const ASN1::BEREncoded type = Subfield(0);
    if (type.isConstructed() || type.tagNumber() != 10 || type.Length() == 0)
        throw PN_Bad_Data;
    return type.contents()[0];
}

std::string PartyNumber::digits() const
{
    const ASN1::BEREncoded d = isConstructed() ? Subfield(1) : static_cast<const ASN1::BEREncoded&>(*this);
    return std::string(d.contents(), d.contents() + d.Length());
}

PresentationNumberUnscreened::PresentationNumberUnscreened(Presentations presentation)
    : ASN1::BEREncoded(emptyPresentation(presentation, PNU_Bad_Data))
{
}

PresentationNumberUnscreened::PresentationNumberUnscreened(Presentations presentation, const PartyNumber& number)
{
    if (presentation == PRESENTATION_RESTRICTED || presentation == NUMBER_NOT_AVAILABLE)
        throw PNU_Bad_Data;
    static_cast<ASN1::BEREncoded&>(*this) = ASN1::BEREncoded::make(
        static_cast<uint8_t>(0xA0 + (presentation & 0x1F)), std::vector<ASN1::BEREncoded>{number});
}

PresentationNumberUnscreened::PresentationNumberUnscreened(const ASN1::BEREncoded& e) : ASN1::BEREncoded(e)
{
    check();
}

void PresentationNumberUnscreened::check() const
{
    checkPresentation(*this, PNU_Bad_Data, false);
}

PresentationNumberScreened::PresentationNumberScreened(Presentations presentation)
    : ASN1::BEREncoded(emptyPresentation(presentation, PNS_Bad_Data))
{
}

PresentationNumberScreened::PresentationNumberScreened(Presentations presentation, const PartyNumber& number,
                                                       ScreeningIndicators screening)
    : ASN1::BEREncoded(ASN1::BEREncoded::make(static_cast<uint8_t>(0xA0 + (presentation & 0x1F)),
                                              std::vector<ASN1::BEREncoded>{number, enumerated(screening)}))
{
}

PresentationNumberScreened::PresentationNumberScreened(const ASN1::BEREncoded& e) : ASN1::BEREncoded(e)
{
    check();
}

void PresentationNumberScreened::check() const
{
    checkPresentation(*this, PNS_Bad_Data, true);
}

int32_t PresentationNumberScreened::screening() const
{
    if (!hasSubfield(1))
        return 0;
    const ASN1::BEREncoded s = Subfield(1);
    return ASN1::DecodeNumber(s.contents(), s.Length());
}

PresentationAddressScreened::PresentationAddressScreened(Presentations presentation, const PartyNumber& number,
                                                         ScreeningIndicators screening,
                                                         const ASN1::BEREncoded& subAddress)
{
    if (subAddress.empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    static_cast<ASN1::BEREncoded&>(*this) =
        ASN1::BEREncoded::make(static_cast<uint8_t>(0xA0 + (presentation & 0x1F)),
                               std::vector<ASN1::BEREncoded>{number, enumerated(screening), subAddress});
    check();
}

PresentationAddressScreened::PresentationAddressScreened(const ASN1::BEREncoded& e)
{
    static_cast<ASN1::BEREncoded&>(*this) = e;
    check();
}

void PresentationAddressScreened::check() const
{
    PresentationNumberScreened::check();
    if (isConstructed() && hasSubfield(2) && Subfield(2).isConstructed())
        throw PAS_Bad_SubAddress;
}

NFE::NFE(bool sourceAnyPinx, bool destinationAnyPinx, const PartyNumber* source, const PartyNumber* destination)
    : ASN1::Constructed(ASN1::CLASS_CONTEXT, 10)
{
    Append(ASN1::BEREncoded::make(0x80, std::vector<uint8_t>{static_cast<uint8_t>(sourceAnyPinx ? 1 : 0)}));
    if (source != nullptr)
    {
        // The number's own identifier gives way to [1]; a primitive
        // alternative cannot take a constructed tag and is refused.
        Append(0xA1, *source);
        m_destination = 2;
    }
    Append(ASN1::BEREncoded::make(0x82, std::vector<uint8_t>{static_cast<uint8_t>(destinationAnyPinx ? 1 : 0)}));
    if (destination != nullptr)
        Append(0xA3, *destination);
}

NFE::NFE(const ASN1::BEREncoded& e) : ASN1::Constructed(e)
{
    find_dest();
}

NFE::NFE(const uint8_t* p, std::size_t n) : NFE(ASN1::BEREncoded(p, n))
{
}

NFE::NFE(const std::vector<uint8_t>& octets) : NFE(ASN1::BEREncoded(octets))
{
}

void NFE::find_dest()
{
    // An extension without any element has no source entity to read.
    if (Length() == 0)
        throw INSUFFICIENT_DATA;
    const ASN1::BEREncoded first = Subfield(0);
    if (first.tagNumber() != 0)
        throw INVALID_DATA;
    m_destination = Subfield(1).tagNumber() == 2 ? 1 : 2;
}

uint8_t NFE::sourceEntity() const
{
    const ASN1::BEREncoded e = Subfield(0);
    if (e.Length() == 0)
        throw INSUFFICIENT_DATA;
    return e.contents()[0];
}

uint8_t NFE::destinationEntity() const
{
    const ASN1::BEREncoded e = Subfield(static_cast<std::size_t>(m_destination));
    if (e.Length() == 0)
        throw INSUFFICIENT_DATA;
    return e.contents()[0];
}

ASN1::BEREncoded NFE::sourceEntityAddress() const
{
    if (m_destination == 1)
        throw NFE_No_Addr;
    return Subfield(1);
}

ASN1::BEREncoded NFE::destinationEntityAddress() const
{
    if (!hasSubfield(static_cast<std::size_t>(m_destination) + 1))
        throw NFE_No_Addr;
    return Subfield(static_cast<std::size_t>(m_destination) + 1);
}
}  // namespace Q932
