// Fuzz target: any octets as the argument of the diversion, rerouting,
// transfer and path-replacement operations (the first octet picks the
// decoder). The decoders may refuse their input with std::logic_error,
// never crash, and stay within their records.
#include "LnqtmCallDiversion.h"
#include "LnqtmCallRerouting.h"
#include "LnqtmCallTransfer.h"
#include "LnqtmNumberFields.h"
#include "LnqtmPathReplacement.h"
#include "RoseDispatch.h"
#include "../test/qsigTestFacade.h"

#include "UceFacility.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace
{
// Runs the decoders picked by the remainder of which by 8; 6 and 7 share the default branch, so 14
// ends up at path replacement. A decoder that throws leaves at once, and the checks after it are
// skipped.
void decodeOne(uint8_t which, const ASN1::BEREncoded& arg, cTestFacade& facade)
{
    LNQTM::cSIPQ_NumberFields fields;
    switch (which % 8)
    {
    case 0:
    {
        sNqDivertingLegInformation1 r;
        LNQTM::decode_divertingLegInfo1(arg, r, &fields, &facade);
        // A zero must lie inside the field, or a later read of the name as text would run past its
        // end.
        if (std::memchr(r.m_redirectionName.m_name, 0, sizeof r.m_redirectionName.m_name) == nullptr)
            std::abort();
        break;
    }
    case 1:
    {
        auto setup = std::make_unique<cUceSetup>();
        LNQTM::decode_divertingLegInfo2(arg, setup.get(), &fields, &facade);
        break;
    }
    case 2:
    {
        facade.setReceivedDivLegInfo1(true);
        LNQTM::sNqDivertingLegInformation3 r;
        LNQTM::decode_divertingLegInfo3(arg, r, &facade);
        sNqDivRsnHist h;
        // Gets the same octets as the decoder above, and is reached when that one did not throw.
        LNQTM::decode_nqDiversionReasonHistory(arg, h, &facade);
        if (h.m_count > sNqDivRsnHist::MAX_REASONS)
            std::abort();
        break;
    }
    case 3:
    {
        sNqCallReroute r;
        LNQTM::decode_CallRerouting(arg, r, &fields, &facade);
        if (r.m_pss1Information.m_length > pSS1InfoElement::MAX_OCTETS)
            std::abort();
        // Works on the record the first decoder has already filled, so both have to cope with each
        // other's values.
        LNQTM::decode_cfNqReroute(arg, r, &facade);
        break;
    }
    case 4:
    {
        auto msg = std::make_unique<cUceFacility>();
        LNQTM::handle_ctComplete_facility(arg, &facade, msg.get(), &fields);
        LNQTM::handle_ctActive_facility(arg, &facade, msg.get(), &fields);
        break;
    }
    case 5:
    {
        auto msg = std::make_unique<cUceMultiWayCallInfo>();
        LNQTM::handle_ctComplete_mwc(arg, &facade, msg.get());
        LNQTM::handle_ctActive_mwc(arg, &facade, msg.get());
        break;
    }
    default:
    {
        auto msg = std::make_unique<cUceMultiWayCallInfo>();
        // The handler receives the message through this context, and its result is read back from
        // msg->m_info below.
        LNQTM::sFacilityHandlerContext context{reinterpret_cast<cUceBaseMsg*>(msg.get()), &facade, &fields};
        LNQTM::handle_prPropose_inv(LNQTM::QsigOperation(4), 1, 0, arg, &context);
        const sMwciPathReplacement pr = LNQTM::getPathReplacement(msg->m_info);
        if (std::memchr(pr.m_callIdentity, 0, sizeof pr.m_callIdentity) == nullptr)
            std::abort();
        break;
    }
    }
    if (fields.getCount() > LNQTM::cSIPQ_NumberFields::MAX_FIELDS)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One octet picks the decoder and at least one more is needed as its argument.
    if (size < 2)
        return 0;
    cTestFacade facade;
    try
    {
        // Exceptions other than std::logic_error and its subclasses are not caught below, so they
        // end the run as a finding.
        decodeOne(data[0], ASN1::BEREncoded(data + 1, size - 1), facade);
    }
    catch (const std::logic_error&)
    {
        // Refused input.
    }
    return 0;
}
