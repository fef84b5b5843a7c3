// Typed Q.931 information elements.
#include "Q931Elements.h"

#include <cstring>

namespace Q931
{
namespace
{
// The received element, refused unless its identifier is id and it holds
// at least minLength content octets.
ITU_IE checked(const ITU_IE& ie, uint8_t id, std::size_t minLength)
{
    if (ie.octets().empty() || ie.Id() != id || ie.isSingleOctet())
        throw ITU_Message::INVALID_DATA;
    if (ie.Length() < minLength)
        throw ITU_Message::INSUFFICIENT_DATA;
    return ie;
}
}  // namespace

CauseIE::CauseIE(Locations location, uint8_t cause, const uint8_t* diagnostics, uint8_t diagnosticsLength,
                 CodingStandards coding)
    : ITU_IE(IE_CAUSE, static_cast<std::size_t>(diagnosticsLength) + 2)
{
    if (diagnosticsLength > 0 && diagnostics == nullptr)
        throw ITU_Message::INSUFFICIENT_DATA;
    Octet(2) = static_cast<uint8_t>(0x80 | ((coding << 5) & 0x60) | (location & 0x0F));
    Octet(3) = static_cast<uint8_t>(cause | 0x80);
    if (diagnosticsLength > 0)
        std::memcpy(&Octet(4), diagnostics, diagnosticsLength);
}

CauseIE::CauseIE(const ITU_IE& ie) : ITU_IE(checked(ie, IE_CAUSE, 2))
{
    if (hasOctet3a() && Length() < 3)
        throw ITU_Message::INSUFFICIENT_DATA;
}

std::size_t CauseIE::diagnosticsLength() const
{
    const std::size_t fixed = hasOctet3a() ? 3 : 2;
    return Length() > fixed ? Length() - fixed : 0;
}

const uint8_t* CauseIE::Diagnostics() const
{
    if (diagnosticsLength() == 0)
        return nullptr;
    return Ptr(hasOctet3a() ? 5 : 4);
}

ProgressIE::ProgressIE(Locations location, uint8_t description, CodingStandards coding) : ITU_IE(IE_PROGRESS, 2)
{
    Octet(2) = static_cast<uint8_t>(0x80 | ((coding << 5) & 0x60) | (location & 0x0F));
    Octet(3) = static_cast<uint8_t>(description | 0x80);
}

ProgressIE::ProgressIE(const ITU_IE& ie) : ITU_IE(checked(ie, IE_PROGRESS, 2)) {}

BearerCapIE::BearerCapIE(const ITU_IE& ie) : ITU_IE(checked(ie, IE_BEARER_CAPABILITY, 0)) {}

bool BearerCapIE::isCISC() const
{
    return octets().size() == 4 && Length() == 2 && Octet(2) == 0xA8 && Octet(3) == 0x80;
}

ChanIdentIE::ChanIdentIE(const ITU_IE& ie) : ITU_IE(checked(ie, IE_CHANNEL_ID, 0)) {}

ChanIdentIE::ChanIdentIE(uint8_t channel) : ITU_IE(IE_CHANNEL_ID, 3)
{
    Octet(2) = 0x81 | 0x20 | 0x08;
    Octet(3) = 0x83;
    Octet(4) = static_cast<uint8_t>(channel | 0x80);
}

bool ChanIdentIE::isCISC() const { return octets().size() == 3 && Length() == 1 && Octet(2) == 0xAC; }

CallStateIE::CallStateIE(uint8_t state, CodingStandards coding) : ITU_IE(IE_CALL_STATE, 1)
{
    Octet(2) = static_cast<uint8_t>(((coding & 0x03) << 6) | (state & 0x3F));
}

CallStateIE::CallStateIE(const ITU_IE& ie) : ITU_IE(checked(ie, IE_CALL_STATE, 1)) {}
namespace
{
ITU_IE viewOf(const ITU_IE& ie, uint8_t id)
{
    if (ie.octets().empty() || ie.Id() != id)
        throw ITU_Message::INVALID_DATA;
    return ie;
}

// An owned element: identifier, the header octets, the digits.
ITU_IE numberElement(uint8_t id, const std::vector<uint8_t>& header, const std::string& digits)
{
    if ((id & 0x80) != 0 || header.size() + digits.size() > 255)
        throw ITU_Message::INSUFFICIENT_DATA;
    ITU_IE ie(id, header.size() + digits.size());
    for (std::size_t i = 0; i < header.size(); ++i)
        ie.Octet(2 + i) = header[i];
    for (std::size_t i = 0; i < digits.size(); ++i)
        ie.Octet(2 + header.size() + i) = static_cast<uint8_t>(digits[i]);
    return ie;
}

// The digits of a buffer; a null buffer holds none.
std::string digitText(const uint8_t* digits, std::size_t count)
{
    if (digits == nullptr && count > 0)
        throw ITU_Message::INSUFFICIENT_DATA;
    return count > 0 ? std::string(reinterpret_cast<const char*>(digits), count) : std::string();
}

uint8_t typeAndPlan(uint8_t typeOfNumber, uint8_t plan)
{
    return static_cast<uint8_t>(((typeOfNumber & 0x07) << 4) | (plan & 0x0F));
}
}  // namespace

CalledNumberIE::CalledNumberIE(const ITU_IE& ie) : ITU_IE(viewOf(ie, IE_CALLED_NUMBER)) {}

CalledNumberIE::CalledNumberIE(const std::string& digits, uint8_t plan, uint8_t typeOfNumber)
    : ITU_IE(numberElement(IE_CALLED_NUMBER, {static_cast<uint8_t>(0x80 | typeAndPlan(typeOfNumber, plan))}, digits))
{
}

CalledNumberIE::CalledNumberIE(const uint8_t* digits, std::size_t count, uint8_t plan, uint8_t typeOfNumber)
    : CalledNumberIE(digitText(digits, count), plan, typeOfNumber)
{
}

InvokingNumberIE::InvokingNumberIE(uint8_t id, const ITU_IE& ie) : ITU_IE(viewOf(ie, id)) {}

InvokingNumberIE::InvokingNumberIE(uint8_t id, const uint8_t* digits, std::size_t count, uint8_t plan,
                                   uint8_t typeOfNumber, uint8_t presentation, uint8_t screening)
    : InvokingNumberIE(id, digitText(digits, count), plan, typeOfNumber, presentation, screening)
{
}

InvokingNumberIE::InvokingNumberIE(uint8_t id, const std::string& digits, uint8_t plan, uint8_t typeOfNumber,
                                   uint8_t presentation, uint8_t screening)
    : ITU_IE(numberElement(id,
                           {typeAndPlan(typeOfNumber, plan),
                            static_cast<uint8_t>(0x80 | ((presentation & 0x03) << 5) | (screening & 0x03))},
                           digits))
{
}

std::size_t InvokingNumberIE::digitsOffset() const
{
    std::size_t at = 6;
    for (std::size_t i = 2; i <= 4; ++i)
        if (i < Size() && (Octet(i) & 0x80) != 0)
        {
            at = i + 1;
            break;
        }
    if (at > Size())
        throw ITU_Message::INSUFFICIENT_DATA;
    return at;
}

std::string InvokingNumberIE::digits() const
{
    const std::size_t at = digitsOffset();
    return std::string(m_octets.begin() + static_cast<std::ptrdiff_t>(at),
                       m_octets.begin() + static_cast<std::ptrdiff_t>(Size()));
}

RedirectingNumberIE::RedirectingNumberIE(const std::string& digits, uint8_t plan, uint8_t typeOfNumber,
                                         uint8_t presentation, uint8_t screening, uint8_t reason)
    : InvokingNumberIE(ID, numberElement(ID,
                                         {typeAndPlan(typeOfNumber, plan),
                                          static_cast<uint8_t>(((presentation & 0x03) << 5) | (screening & 0x03)),
                                          static_cast<uint8_t>(0x80 | (reason & 0x0F))},
                                         digits))
{
}

RedirectingNumberIE::RedirectingNumberIE(const uint8_t* digits, std::size_t count, uint8_t plan,
                                         uint8_t typeOfNumber, uint8_t presentation, uint8_t screening,
                                         uint8_t reason)
    : RedirectingNumberIE(digitText(digits, count), plan, typeOfNumber, presentation, screening, reason)
{
}
}  // namespace Q931

namespace Q932
{
namespace
{
Q931::ITU_IE notificationElement(uint32_t description, const ASN1::BEREncoded* data)
{
    const std::vector<uint8_t> groups = ASN1::EncodeBase128(description, true);
    if (data != nullptr && data->empty())
        throw ASN1::BEREncoded::INSUFFICIENT_DATA;
    const std::size_t length = groups.size() + (data != nullptr ? data->Size() : 0);
    if (length > 255)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    Q931::ITU_IE ie(Q931::IE_NOTIFICATION, length);
    for (std::size_t i = 0; i < groups.size(); ++i)
        ie.Octet(2 + i) = groups[i];
    if (data != nullptr)
        for (std::size_t i = 0; i < data->Size(); ++i)
            ie.Octet(2 + groups.size() + i) = data->octets()[i];
    return ie;
}
}  // namespace

NotificationIE::NotificationIE(uint32_t description) : Q931::ITU_IE(notificationElement(description, nullptr))
{
    parse();
}

NotificationIE::NotificationIE(uint32_t description, const ASN1::BEREncoded& data)
    : Q931::ITU_IE(notificationElement(description, &data))
{
    parse();
}

NotificationIE::NotificationIE(const uint8_t* p, std::size_t available) : Q931::ITU_IE(Q931::ITU_IE::MakeIE(p, available))
{
    parse();
}

NotificationIE::NotificationIE(const Q931::ITU_IE& ie) : Q931::ITU_IE(ie)
{
    parse();
}

void NotificationIE::parse()
{
    if (m_octets.empty() || Id() != Q931::IE_NOTIFICATION || isSingleOctet())
        throw Q931::ITU_Message::INVALID_DATA;
    std::size_t used = 0;
    if (Length() == 0)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    m_description = ASN1::DecodeBase128(Ptr(2), Length(), true, used);
    m_dataOffset = used < Length() ? static_cast<int32_t>(used) : 0;
}

ASN1::BEREncoded NotificationIE::NotificationData() const
{
    if (m_dataOffset == 0)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    const std::size_t at = 2 + static_cast<std::size_t>(m_dataOffset);
    return ASN1::BEREncoded(Ptr(at), Length() - static_cast<std::size_t>(m_dataOffset));
}
}  // namespace Q932

namespace
{
Q931::ITU_IE pnsfElement(uint8_t code, const std::vector<uint8_t>& group, bool raw)
{
    if (group.size() > 254)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    Q931::ITU_IE ie(0x01, group.size() + 1);
    ie.Octet(2) = octet3(code);
    for (std::size_t i = 0; i < group.size(); ++i)
    {
        const bool last = i + 1 == group.size();
        uint8_t o = group[i];
        if (last)
            o |= 0x80;
        else if (!raw)
            o &= 0x7F;
        ie.Octet(3 + i) = o;
    }
    return ie;
}
}  // namespace

PNSF_IE::PNSF_IE(const Q931::ITU_IE& ie) : Q931::ITU_IE(ie)
{
    if (m_octets.empty() || isSingleOctet() || Length() == 0 || Id() != 0x01)
        throw Q931::ITU_Message::INVALID_DATA;
}

PNSF_IE::PNSF_IE(uint8_t code) : Q931::ITU_IE(pnsfElement(code, {}, false)) {}

PNSF_IE::PNSF_IE(uint8_t code, const std::vector<uint8_t>& group, bool raw) : Q931::ITU_IE(pnsfElement(code, group, raw))
{
}

PNSF_IE PNSF_IE::make_explicit_facility_rejection()
{
    return PNSF_IE(PNSF_EXPLICIT_FACILITY_REJECTION);
}

PNSF_IE PNSF_IE::make_pnsf_speaker_phone_control(bool on)
{
    return PNSF_IE(PNSF_SPEAKER_PHONE_CONTROL, {0x00, 0x01, static_cast<uint8_t>(on ? 0x00 : 0x01)}, false);
}

uint8_t PNSF_IE::privateFacilityCode() const
{
    if (isSingleOctet() || Length() == 0)
        throw Q931::ITU_Message::INVALID_DATA;
    return Octet(2) & 0x7F;
}

bool PNSF_IE::hasOctet4(std::size_t i) const
{
    if (isSingleOctet() || Length() < 2)
        return false;
    for (std::size_t k = 0, at = 3; at < Size(); ++k, ++at)
    {
        if (k == i)
            return true;
        if ((Octet(at) & 0x80) != 0)
            return false;
    }
    return false;
}

uint8_t PNSF_IE::octet4(std::size_t i) const
{
    if (!hasOctet4(i))
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    return Octet(3 + i) & 0x7F;
}
