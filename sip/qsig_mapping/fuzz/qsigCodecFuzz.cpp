// Fuzz target: any octets as a received QSIG message, decoded into a SETUP
// and a MEDIAINFO through a facade, and walked with the codec directly.
// Malformed input must be refused with std::logic_error, never read past
// the octets (the sanitizers watch) or crash.
#include "Lnqtm.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "../test/qsigTestFacade.h"

#include "UceMediaInfo.h"
#include "UceSetup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> octets(data, data + size);
    {
        auto setup = std::make_unique<cUceSetup>();
        cTestFacade facade;
        LNQTM::incomingQSIG(octets, reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade, true);
        // Texts the decoder writes stay inside their fields.
        if (std::memchr(setup->m_calledParty.m_e164.m_digits, 0, sizeof setup->m_calledParty.m_e164.m_digits) ==
                nullptr ||
            std::memchr(setup->m_prCallIdentity, 0, sizeof setup->m_prCallIdentity) == nullptr)
            std::abort();
        if (facade.m_data.m_dataLength > 1024 || facade.m_data.m_numRejected > 4)
            std::abort();
    }
    {
        auto info = std::make_unique<cUceMediaInfo>();
        cTestFacade facade;
        LNQTM::incomingQSIG(octets, reinterpret_cast<cUceBaseMsg*>(info.get()), &facade, false);
    }
    try
    {
        const Q931::ITU_Message m(octets);
        for (int i = 0; i < m.NumIEs(); ++i)
        {
            const Q931::ITU_IE ie = m.IE(i);
            if (ie.isSingleOctet() || ie.Id() != Q931::IE_FACILITY)
                continue;
            const Q932::FacilityIE f(ie);
            for (int n = 0; n < f.numComponents(); ++n)
            {
                std::unique_ptr<Q932::RoseAPDU> c = f.operation(n);
                c->id();
                if (auto* inv = dynamic_cast<Q932::RoseInvoke*>(c.get()); inv != nullptr && inv->hasArgument())
                    inv->argument().numSubfields();
            }
        }
    }
    catch (const std::logic_error&)
    {
    }
    // The bare BER reader over the same octets.
    try
    {
        const ASN1::BEREncoded e(data, size);
        for (std::size_t i = 0; i < e.numSubfields(); ++i)
            e.Subfield(i).numSubfields();
    }
    catch (const std::logic_error&)
    {
    }
    return 0;
}
