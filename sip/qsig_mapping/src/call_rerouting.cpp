// Call rerouting operations.
#include "LnqtmCallRerouting.h"

#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"

#include <string>

namespace LNQTM
{
namespace
{
constexpr uint16_t kCheckRestrictionId = 99;
constexpr int kCheckRestriction = 18;
}  // namespace

bool decode_CheckRestriction(const ASN1::BEREncoded& argument, SMFacade* facade)
{
    if (argument.empty() || !argument.hasSubfield(2))
        return false;
    sGenericDestAddress divertedTo{};
    DecodePartyNumber(argument.Subfield(2), divertedTo, facade);
    facade->Trace(SMFacade::TraceInfo, ("RX CheckRestriction " + recordText(divertedTo)).c_str());
    return true;
}

void add_checkRestriction_rr(SMFacade* facade, Q931::ITU_Message& message)
{
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseRetResult(kCheckRestrictionId, QsigOperation(kCheckRestriction),
                                                       ASN1::BEREncoded::make(0xA0, std::vector<uint8_t>{}))),
                  facade);
    facade->Trace(SMFacade::TraceInfo,
                  ("TX CheckRestriction m_checkRestrictionID = " + std::to_string(kCheckRestrictionId)).c_str());
}

void add_checkRestriction_re(SMFacade* facade, Q931::ITU_Message& message)
{
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseRetError(kCheckRestrictionId, ASN1::Integer(kCheckRestrictionId))),
                  facade);
}

const uint8_t* getPSS1IEPtr(uint8_t id, const uint8_t* data, uint32_t size, uint32_t& length)
{
    length = 0;
    for (uint32_t at = 0; data != nullptr && at < size;)
    {
        const uint8_t octet = data[at];
        if (octet >= 0x80)
        {
            if (octet == id)
            {
                length = 1;
                return data + at;
            }
            ++at;
            continue;
        }
        if (at + 1 >= size || data[at + 1] == 0 || at + 2 + data[at + 1] > size)
            return nullptr;
        if (octet == id)
        {
            length = 2u + data[at + 1];
            return data + at;
        }
        at += 2u + data[at + 1];
    }
    return nullptr;
}
}  // namespace LNQTM
