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

CallStateIE::CallStateIE(uint8_t state, CodingStandards coding) : ITU_IE(IE_CALL_STATE, 1)
{
    Octet(2) = static_cast<uint8_t>(((coding & 0x03) << 6) | (state & 0x3F));
}

CallStateIE::CallStateIE(const ITU_IE& ie) : ITU_IE(checked(ie, IE_CALL_STATE, 1)) {}
}  // namespace Q931
