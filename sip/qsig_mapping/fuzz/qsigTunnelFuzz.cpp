// Fuzz target: any octets as a received QSIG message through the whole
// tunnel: classified in every call state and both modes, decoded into a
// call-engine RELEASE and FACILITY, answered (outgoingQSIG) and reassembled
// as SEGMENT messages. Nothing may be thrown out of the library, read past
// the octets or leave the facade's bounded records over their limits.
#include "Lnqtm.h"
#include "Q931Message.h"
#include "../test/qsigTestFacade.h"

#include "UceFacility.h"
#include "UceRelease.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
void checkBounds(const cTestFacade& facade)
{
    if (!qsigCallDataUsable(facade.m_data))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> octets(data, data + size);
    static const SMFacade::CallStates kStates[] = {SMFacade::NullState, SMFacade::Initiated, SMFacade::Delivered,
                                                   SMFacade::Active, SMFacade::Release};
    for (const SMFacade::CallStates state : kStates)
        for (const bool interworking : {true, false})
        {
            cTestFacade facade;
            facade.setCallState(state);
            facade.gotChannel();
            facade.setSpeInvoke(4100);
            if (!interworking)
                facade.clearInterworking();
            // Numbers collected for transit in tandem; the impact-level
            // operations allowed on every other state.
            facade.m_numberModification = !interworking;
            facade.setImpactLevelEndpointAttr(state == SMFacade::Delivered || state == SMFacade::Release);
            std::vector<LNQTM::sQSIGUceItem> items;
            LNQTM::uceMessageTypeOf(octets, &facade, items);
            if (items.empty())
                std::abort();
            auto release = std::make_unique<cUceRelease>();
            LNQTM::incomingQSIG(octets, reinterpret_cast<cUceBaseMsg*>(release.get()), &facade, true);
            if (release->m_diagnosticsLength < 0 || release->m_diagnosticsLength > 31)
                std::abort();
            auto facility = std::make_unique<cUceFacility>();
            LNQTM::incomingQSIG(octets, reinterpret_cast<cUceBaseMsg*>(facility.get()), &facade, false);
            std::vector<uint8_t> out;
            if (LNQTM::outgoingQSIG(nullptr, out, &facade))
                Q931::ITU_Message check(out);  // what the library builds it can read back
            // Passed on in tandem: adapted for transit, truncated when asked.
            std::vector<uint8_t> carried = octets;
            facade.setTruncateMIME(true);
            if (LNQTM::outgoingQSIG(reinterpret_cast<cUceBaseMsg*>(facility.get()), carried, &facade))
                Q931::ITU_Message check(carried);
            checkBounds(facade);
        }
    // The same octets as the segments of one message: the input split in two.
    Q931::sSegmentCollector collector;
    for (const std::size_t cut : {size / 2, size})
    {
        try
        {
            Q931::ITU_Message m(std::vector<uint8_t>(data, data + cut));
            Q931::HandleSegments(m, collector);
        }
        catch (const std::logic_error&)
        {
        }
        if (collector.m_collected.size() > Q931::sSegmentCollector::MAX_OCTETS)
            std::abort();
    }
    return 0;
}
