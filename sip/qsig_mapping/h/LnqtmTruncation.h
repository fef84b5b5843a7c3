// Bodies for endpoints that take only standard QSIG in a small message:
// Facility elements with proprietary operations are dropped, and for the
// older PBX variant, when the body is still longer than 260 octets, those
// with standard operations outside the reserved ones too. Every other
// element keeps its place.
#pragma once

#include "Q932Facility.h"
#include "RoseDispatch.h"
#include "SMFacade.h"

#include <cstdint>
#include <vector>

namespace LNQTM
{
class QsigOnlyEndpoint
{
public:
    virtual ~QsigOnlyEndpoint() = default;
    // Drops the proprietary operations.
    virtual void TransformMIME(std::vector<uint8_t>& body, SMFacade* facade);

    void RemoveLNQOperations(std::vector<uint8_t>& body, SMFacade* facade);
    void RemoveOperationWithDiscardIAPDU(std::vector<uint8_t>& body, SMFacade* facade);
    // True when the element is to be dropped (a reassembled segment
    // sequence replaces it, in place, when it completes).
    bool IsRemovableLNQOperation(Q932::FacilityIE& element, sSegmentedAPDUField& segments, SMFacade* facade);
    bool IsRemovableQsigOperation(Q932::FacilityIE& element, sSegmentedAPDUField& segments, SMFacade* facade);
    bool IsReservedLNQOperation(int32_t operation) const;
    bool IsReservedQsigOperation(int32_t operation) const;

    std::vector<int32_t> m_reservedLNQOperations;
    std::vector<int32_t> m_reservedQsigOperations;
};

// The older PBX variant: standard operations go too while the body is
// longer than TALMOND300_LIMIT octets.
class QOETalmond300 : public QsigOnlyEndpoint
{
public:
    static constexpr std::size_t TALMOND300_LIMIT = 260;
    // With the name operations (0-3) reserved.
    QOETalmond300();
    void TransformMIME(std::vector<uint8_t>& body, SMFacade* facade) override;
};
}  // namespace LNQTM
