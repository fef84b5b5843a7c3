// Fuzz target: any octets as the contents of Facility elements, walked by
// the ROSE dispatch with handler tables of both kinds and one segment
// record across the elements, so that segment sequences reassemble. The
// dispatch may fail a component but never throws, and the record stays
// within its bounds.
#include "Q931Message.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"
#include "../test/qsigTestFacade.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void touchArgument(const ASN1::BEREncoded&, uint16_t, unsigned int, const ASN1::BEREncoded& arg, void*)
{
    for (std::size_t i = 0; i < arg.numSubfields(); ++i)
        arg.Subfield(i).octets();
}

void touchResult(const Q932::RoseRetResult& rr, void*)
{
    rr.id();
}

const LNQTM::RoseResultEntry kResults[] = {
    {SMFacade::RoseSpe, touchResult, nullptr, nullptr},
    {SMFacade::RoseCallCompletion, nullptr, nullptr, nullptr},
    {SMFacade::RoseNone, nullptr, nullptr, nullptr},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const LNQTM::cInvokeTable* table = [] {
        auto* t = new LNQTM::cInvokeTable(4);
        t->addInvokeRow(LNQTM::QsigOperation(51), touchArgument);
        t->addInvokeRow(LNQTM::NQ_Operation(0), touchArgument);
        t->addInvokeRow(LNQTM::QsigOperation(52), nullptr);
        return t;
    }();
    cTestFacade facade;
    facade.setCallState(SMFacade::Active);
    facade.setSpeInvoke(5);
    facade.setCcInvoke(6);
    LNQTM::sSegmentedAPDUField segments;
    // Elements of at most 255 contents octets, back to back in the input.
    std::size_t at = 0;
    while (at < size)
    {
        const std::size_t n = std::min<std::size_t>(data[at] + 1u, size - at - 1);
        std::vector<uint8_t> element{Q931::IE_FACILITY, static_cast<uint8_t>(n)};
        element.insert(element.end(), data + at + 1, data + at + 1 + n);
        at += n + 1;
        try
        {
            const Q932::FacilityIE f(Q931::ITU_IE::MakeIE(element.data(), element.size()));
            LNQTM::processFacilityIE(f, table->rows(), &facade, nullptr, segments, kResults);
        }
        catch (const std::logic_error&)
        {
        }
        if (segments.m_payload.size() > LNQTM::sSegmentedAPDUField::MAX_PAYLOAD || !qsigCallDataUsable(facade.m_data))
            std::abort();
    }
    return 0;
}
