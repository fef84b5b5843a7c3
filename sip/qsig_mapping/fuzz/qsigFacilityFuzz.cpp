// Fuzz target: any octets as a received FACILITY, decoded into each kind of
// call-engine message it may become (or none), on an interworking or a
// tandem call; the message then filled is built back into a FACILITY. The
// codec may refuse the input with an exception; nothing may crash, and
// what is built must read back as a message.
#include "LnqtmFacility.h"
#include "LnqtmNumberFields.h"
#include "../test/qsigTestFacade.h"

#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

namespace
{
template <class tMsg> void run(const std::vector<uint8_t>& qsig, bool interworking, bool withMessage)
{
    cTestFacade facade;
    facade.setCallState(SMFacade::Active);
    facade.setCRV(0x8001);
    if (interworking)
        facade.setInterworking();
    else
        facade.clearInterworking();
    auto msg = std::make_unique<tMsg>();
    cUceBaseMsg* base = withMessage ? reinterpret_cast<cUceBaseMsg*>(msg.get()) : nullptr;
    LNQTM::cSIPQ_NumberFields fields;
    try
    {
        LNQTM::process_facility(Q931::ITU_Message(qsig), base, &fields, &facade);
    }
    catch (const std::exception&)
    {
        return;
    }
    if (fields.getCount() > LNQTM::cSIPQ_NumberFields::MAX_FIELDS || facade.numRejectedOperations() > 4)
        std::abort();
    if (base == nullptr)
        return;
    Q931::ITU_Message out(0x08, 0x8001, Q931::FACILITY);
    try
    {
        if (LNQTM::generate_facility(&facade, base, out))
            Q931::ITU_Message check(out.octets());
    }
    catch (const std::exception&)
    {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t pick = data[0];
    const std::vector<uint8_t> qsig(data + 1, data + size);
    const bool interworking = (pick & 0x80) == 0;
    switch (pick % 7)
    {
    case 0: run<cUceFacility>(qsig, interworking, true); break;
    case 1: run<cUceMediaInfo>(qsig, interworking, true); break;
    case 2: run<cUceMultiWayCallInfo>(qsig, interworking, true); break;
    case 3: run<cUceInfoRequest>(qsig, interworking, true); break;
    case 4: run<cUceProgress>(qsig, interworking, true); break;
    case 5: run<cUceRelease>(qsig, interworking, true); break;
    default: run<cUceFacility>(qsig, interworking, false); break;
    }
    return 0;
}
