// Classmarks of the proprietary Lintra-N signalling: the three flag octets
// the library keeps (A, B, C), built from the call engine's classmarks,
// encoded as the classmarks element (0x03, always 24 octets of contents)
// and decoded from a received one.
#pragma once

#include "Q931Message.h"
#include "SMFacade.h"

#include "UceRecords.h"
#include "UceSetup.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LNQTM
{
constexpr uint8_t IE_CLASSMARKS = 0x03;

// Defaults of the element's groups: group 3 (14 octets), groups 4 and 5,
// group 7 (7 octets).
extern const uint8_t oct3[14];
constexpr uint8_t oct4 = 0xFE;
constexpr uint8_t oct5 = 0x80;
extern const uint8_t oct7[7];

struct ClassmarkData
{
    uint8_t m_a = 0x18;  // 0x01/0x02 internal/external, 0x08 transfer, 0x10 path replacement, 0x80 do not forward
    uint8_t m_b = 0x03;  // 0x01 callback, 0x02 reverse charge, 0x20 no pickup, 0x40 no hold, 0x80 intrusion
    uint8_t m_c = 0x00;  // 0x08 intercom, 0x10 forced release, 0x20 its protection, 0x40 emergency

    ClassmarkData() = default;
    ClassmarkData(uint8_t a, uint8_t b, uint8_t c) : m_a(a), m_b(b), m_c(c) {}

    void set_external() { m_a |= 0x03; }
    void set_internal()
    {
        m_a |= 0x01;
        m_a &= static_cast<uint8_t>(~0x02);
    }
    // The element (identifier 0x03, length 24), traced "TX CLASSMARKS".
    Q931::ITU_IE encode_classmarks(SMFacade* facade) const;
    // Updates the record from a received element; false (record unchanged,
    // "Failed to decode CLASSMARKS") when no octet 6 is present.
    bool decode_classmarks(const Q931::ITU_IE& ie, SMFacade* facade);
    // The call engine's classmark word from the record (only the external
    // bit of the old word is kept before the rules).
    void toUceClassmarks(sClassmarks& classmarks) const;
};

// Builds the record from the call's classmarks (null: defaults) and the
// facade, and appends the whole element to list.
void add_classmarks(SMFacade* facade, const sClassmarks* classmarks, std::vector<uint8_t>& list);
// The same record for a backward message (ALERTING), its call-completion
// bit (B 0x01) then set from ccAllowed (1: allowed) when one is given.
void generate_classmarks(SMFacade* facade, const sClassmarks* classmarks, const int32_t* ccAllowed,
                         std::vector<uint8_t>& list);
// The element of an outgoing SETUP: the record above from the SETUP's
// classmarks (when marked filled), then its external mark, ringout
// (callback call), the callback possibility a Lintra-N peer sent and its
// do-not-forward mark.
void add_classmarks(const cUceSetup& setup, std::vector<uint8_t>& list, SMFacade* facade);
// Splits the element's contents into groups 3, 4, 5, octet 6, 7 and 8;
// false when no octet is left for octet 6.
bool decode_classmark_octets(const Q931::ITU_IE& ie, std::vector<uint8_t>& g3, std::vector<uint8_t>& g4,
                             std::vector<uint8_t>& g5, std::vector<uint8_t>& o6, std::vector<uint8_t>& g7,
                             std::vector<uint8_t>& g8);
// Appends one octet group: bit 8 clear on every octet but the last.
void add_oct(std::vector<uint8_t>& list, const uint8_t* octets, std::size_t count);
// Reads one group from position on (advanced): up to an octet with bit 8
// set, max octets or the end. max 0: exactly one octet, else false.
bool get_oct(const std::vector<uint8_t>& in, std::size_t& position, std::vector<uint8_t>& out, std::size_t max);
// "<prefix> 0A 1B ..." of count octets from start (0: to the end, from 0
// only); "<prefix>ERROR" for a range outside the octets.
void pr_hex_line(SMFacade* facade, const char* prefix, const std::vector<uint8_t>& octets, std::size_t start,
                 std::size_t count);
}  // namespace LNQTM
