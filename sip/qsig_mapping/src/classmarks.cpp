// Classmarks of the proprietary Lintra-N signalling both ways.
#include "LnqtmClassmarks.h"

#include "LnqtmTraces.h"

#include "UceMsgParam.h"

#include <cstdio>
#include <string>

namespace LNQTM
{
// Start values of group 3 for encode_classmarks, which copies them and changes single bits. The
// top bit of an entry has no effect on what is sent, because add_oct sets it by position.
const uint8_t oct3[14] = {0x02, 0x00, 0x06, 0x20, 0x11, 0x01, 0x00, 0x42, 0x04, 0x00, 0x00, 0x01, 0x00, 0xC0};
// Start values of group 7, handled the same way: unchanged, the first six 0x80 are sent as 0x00
// and only the seventh keeps its top bit.
const uint8_t oct7[7] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

namespace
{

void setBit(uint8_t& octet, uint8_t bit, bool on)
{
    if (on)
        octet |= bit;
    else
        octet &= static_cast<uint8_t>(~bit);
}

// One rule of the received group 3: octet index, its bit, the record octet and bit, inverted.
struct sGroup3Rule
{
    // Counted from 0 at the first octet of the group.
    std::size_t m_index;
    uint8_t m_bit;
    // Pointer to the record member that takes the bit, so that one loop can fill m_a, m_b and m_c.
    uint8_t ClassmarkData::*m_octet;
    uint8_t m_recordBit;
    // True where the received bit denies what the record's bit allows.
    bool m_inverted;
};
// Rule {1, 0x40, m_a, 0x08, true}: a second octet with 0x40 set clears 0x08 in m_a, which
// toUceClassmarks turns into UCE_CT_NOT_ALLOWED. Index 14 is a fifteenth octet, one more than
// encode_classmarks sends.
constexpr sGroup3Rule kGroup3Rules[] = {
    {0, 0x02, &ClassmarkData::m_b, 0x01, false}, {0, 0x08, &ClassmarkData::m_b, 0x80, false},
    {1, 0x20, &ClassmarkData::m_b, 0x10, false}, {1, 0x40, &ClassmarkData::m_a, 0x08, true},
    {2, 0x01, &ClassmarkData::m_a, 0x80, false}, {2, 0x40, &ClassmarkData::m_b, 0x40, false},
    {5, 0x20, &ClassmarkData::m_a, 0x10, true},  {6, 0x01, &ClassmarkData::m_c, 0x01, false},
    {6, 0x04, &ClassmarkData::m_c, 0x10, false}, {6, 0x08, &ClassmarkData::m_c, 0x20, false},
    {8, 0x01, &ClassmarkData::m_b, 0x20, false}, {9, 0x04, &ClassmarkData::m_a, 0x20, false},
    {14, 0x10, &ClassmarkData::m_b, 0x04, false},
};

// The bits a short group 3 cannot carry, by the first octet it lacks.
void traceShortGroup3(SMFacade* facade, std::size_t size)
{
    struct sMissing
    {
        // The group needs at least this many octets to carry the bit.
        std::size_t m_below;
        const char* m_text;
    };
    static constexpr sMissing kMissing[] = {
        {1, "CLASSMARKS_IE::Octet3: Cannot set DTF bit"},
        {2, "CLASSMARKS_IE::Octet3a: Cannot set CALL TRANSFER bit"},
        {3, "CLASSMARKS_IE::Octet3b: Cannot set CALL FORWARD bit"},
        {6, "CLASSMARKS_IE::Octet3e: Cannot set PATH REPLACEMENT bit"},
        {10, "CLASSMARKS_IE::Octet3i: Cannot set CALL FORWARDING NOTIFICATION bit"},
    };
    // A group of 4 octets gets two traces, those for 6 and 10. This is trace only; the record is
    // not touched here.
    for (const sMissing& m : kMissing)
        if (size < m.m_below)
            facade->Trace(SMFacade::TraceInfo, m.m_text);
}
}  // namespace

void add_oct(std::vector<uint8_t>& list, const uint8_t* octets, std::size_t count)
{
    // The top bit marks the last octet of a group, which is how get_oct finds the end: 0x02, 0x00
    // goes out as 0x02, 0x80. A count of 0 adds nothing.
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(i + 1 == count ? static_cast<uint8_t>(octets[i] | 0x80) : static_cast<uint8_t>(octets[i] & 0x7F));
}

bool get_oct(const std::vector<uint8_t>& in, std::size_t& position, std::vector<uint8_t>& out, std::size_t max)
{
    // A max of 0 asks for one octet and makes it mandatory; with any other max the group may come
    // out empty and the answer is still true.
    const std::size_t limit = max == 0 ? 1 : max;
    // out must be empty on entry, since its size counts against the limit. At the limit the read
    // stops even without a top bit, and the next octet is left for the next group.
    while (position < in.size() && out.size() < limit)
    {
        const uint8_t o = in[position++];
        out.push_back(o);
        if ((o & 0x80) != 0)
            break;
    }
    return max != 0 || out.size() == 1;
}

void pr_hex_line(SMFacade* facade, const char* prefix, const std::vector<uint8_t>& octets, std::size_t start,
                 std::size_t count)
{
    if (facade == nullptr)
        return;
    std::string line = prefix != nullptr ? prefix : "";
    const bool toEnd = count == 0;
    // A count of 0 means the whole list and is accepted only with start 0. An empty list ends here
    // too, as start 0 is not below size 0, and shows as ERROR in the trace.
    if (start >= octets.size() || (toEnd && start != 0) || (!toEnd && start + count > octets.size()))
    {
        facade->Trace(SMFacade::TraceInfo, (line + "ERROR").c_str());
        return;
    }
    const std::size_t end = toEnd ? octets.size() : start + count;
    for (std::size_t i = start; i < end; ++i)
    {
        // A space, two digits and the terminator fill the four characters exactly.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", octets[i]);
        line += hex;
    }
    facade->Trace(SMFacade::TraceInfo, line.c_str());
}

Q931::ITU_IE ClassmarkData::encode_classmarks(SMFacade* facade) const
{
    // The tests below that only set or only clear a bit rely on its start value: 0x02 of the first
    // octet is set in oct3 and needs only clearing, 0x20 is clear and needs only setting. Changing
    // oct3 means checking them again.
    uint8_t g3[14];
    std::copy(std::begin(oct3), std::end(oct3), g3);
    uint8_t g7[7];
    std::copy(std::begin(oct7), std::end(oct7), g7);
    if ((m_b & 0x01) == 0)
        g3[0] &= static_cast<uint8_t>(~0x02);
    // One record bit is sent in two places, the first and the second octet of the group.
    if ((m_c & 0x02) != 0)
    {
        g3[0] |= 0x20;
        g3[1] |= 0x01;
    }
    // Inverted on the way out: the record holds the permission, the element the prohibition.
    // kGroup3Rules turns it back on receipt.
    setBit(g3[1], 0x40, (m_a & 0x08) == 0);
    if ((m_a & 0x80) != 0)
        g3[2] |= 0x01;
    if ((m_b & 0x40) != 0)
        g3[2] |= 0x40;
    setBit(g3[5], 0x20, (m_a & 0x10) == 0);
    if ((m_c & 0x04) != 0)
        g3[6] |= 0x02;
    if ((m_c & 0x20) != 0)
        g3[6] |= 0x08;
    if ((m_b & 0x20) != 0)
        g3[8] |= 0x01;
    if ((m_a & 0x20) != 0)
        g3[9] |= 0x04;
    if ((m_c & 0x08) != 0)
        g3[10] |= 0x01;
    if ((m_b & 0x02) == 0)
        g3[11] &= static_cast<uint8_t>(~0x01);
    // decode_classmarks reads 1 as external and 5 as internal.
    const uint8_t o6 = (m_a & 0x02) != 0 ? 1 : 5;
    // Replaces the whole octet instead of one bit. The SETUP variant of add_classmarks sets m_a
    // 0x04 for a callback call.
    if ((m_a & 0x04) != 0)
        g7[0] = 3;
    if ((m_a & 0x40) != 0)
        g7[6] |= 0x01;
    std::vector<uint8_t> contents;
    // The groups carry no labels, only their order and top bits tell them apart, so this order
    // must match the one in decode_classmark_octets.
    add_oct(contents, g3, sizeof g3);
    add_oct(contents, &oct4, 1);
    add_oct(contents, &oct5, 1);
    add_oct(contents, &o6, 1);
    add_oct(contents, g7, sizeof g7);
    Q931::ITU_IE ie(IE_CLASSMARKS, contents.size());
    // The contents start at octet 2, behind the identifier and the length.
    for (std::size_t i = 0; i < contents.size(); ++i)
        ie.Octet(2 + i) = contents[i];
    if (facade != nullptr)
    {
        facade->Trace(SMFacade::TraceInfo, "TX CLASSMARKS");
        // The slices follow the group sizes 14, 1, 1, 1 and 7, together 24 octets; changing one
        // size shifts the start of each later slice.
        pr_hex_line(facade, "OCT 3:", contents, 0, 14);
        pr_hex_line(facade, "OCT 4:", contents, 14, 1);
        pr_hex_line(facade, "OCT 5:", contents, 15, 1);
        pr_hex_line(facade, "OCT 6:", contents, 16, 1);
        pr_hex_line(facade, "OCT 7:", contents, 17, 7);
    }
    return ie;
}

bool decode_classmark_octets(const Q931::ITU_IE& ie, std::vector<uint8_t>& g3, std::vector<uint8_t>& g4,
                             std::vector<uint8_t>& g5, std::vector<uint8_t>& o6, std::vector<uint8_t>& g7,
                             std::vector<uint8_t>& g8)
{
    const std::vector<uint8_t> contents = ie.GetData(2, ie.Length());
    std::size_t at = 0;
    get_oct(contents, at, g3, 15);
    get_oct(contents, at, g4, 13);
    get_oct(contents, at, g5, 2);
    // The one group whose absence fails the element. Since the groups are read in order, an
    // element that ends within groups 3 to 5 fails here.
    if (!get_oct(contents, at, o6, 0))
        return false;
    get_oct(contents, at, g7, 8);
    // Octets left over after group 8 are ignored.
    if (at < contents.size())
        get_oct(contents, at, g8, 31);
    return true;
}

bool ClassmarkData::decode_classmarks(const Q931::ITU_IE& ie, SMFacade* facade)
{
    // facade must not be null here, unlike in encode_classmarks. The record is changed only after
    // the element has been split, so a false answer leaves it as it was.
    facade->Trace(SMFacade::TraceInfo, "RX CLASSMARKS");
    std::vector<uint8_t> g3, g4, g5, o6, g7, g8;
    // The single-octet test comes first, as such an element has no contents to split.
    if (ie.isSingleOctet() || !decode_classmark_octets(ie, g3, g4, g5, o6, g7, g8))
    {
        pr_hex_line(facade, "???: ", ie.isSingleOctet() ? std::vector<uint8_t>{} : ie.GetData(2, ie.Length()), 0, 0);
        facade->Trace(SMFacade::TraceError, "Failed to decode CLASSMARKS");
        return false;
    }
    pr_hex_line(facade, "OCT 3:", g3, 0, 0);
    pr_hex_line(facade, "OCT 4:", g4, 0, 0);
    pr_hex_line(facade, "OCT 5:", g5, 0, 0);
    pr_hex_line(facade, "OCT 6:", o6, 0, 0);
    pr_hex_line(facade, "OCT 7:", g7, 0, 0);
    if (!g8.empty())
        pr_hex_line(facade, "OCT 8:", g8, 0, 0);
    // The mask drops the top bit: 0x85 gives 5, internal. A value other than 0, 1 and 5 leaves the
    // origin as it was.
    switch (o6[0] & 0x0F)
    {
    case 0:
    case 1:
        set_external();
        sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__, "set_external called");
        break;
    case 5:
        set_internal();
        sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__, "set_internal called");
        break;
    default: break;
    }
    // A rule whose octet was not received is skipped and the record keeps its bit. For a set bit
    // under an inverted rule, true != true is false, so the record bit is cleared.
    for (const sGroup3Rule& r : kGroup3Rules)
        if (r.m_index < g3.size())
            setBit(this->*r.m_octet, r.m_recordBit, ((g3[r.m_index] & r.m_bit) != 0) != r.m_inverted);
    traceShortGroup3(facade, g3.size());
    // Group 7 may be short or empty, so the size is tested for each octet before it is read.
    if (g7.size() >= 2)
        setBit(m_c, 0x40, (g7[1] & 0x02) != 0);
    if (g7.size() > 6)
        setBit(m_b, 0x08, (g7[6] & 0x10) != 0);
    if (!g7.empty() && g7[0] == 1)
        m_c |= 0x80;
    return true;
}

void ClassmarkData::toUceClassmarks(sClassmarks& classmarks) const
{
    // The word is built anew except for the external mark, which survives from the caller even if
    // the record says otherwise.
    uint32_t word = classmarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL;
    // Both bits are required; one alone does not add the external mark.
    if ((m_a & 0x03) == 0x03)
        word |= UCE_CLASSMARK_EXTERNAL_CALL;
    // The record holds permissions, the word prohibitions: an m_a of 0x18 has both bits and sets
    // neither mark, while 0x10 alone gives UCE_CT_NOT_ALLOWED.
    if ((m_a & 0x08) == 0)
        word |= UCE_CT_NOT_ALLOWED;
    if ((m_a & 0x10) == 0)
        word |= UCE_PR_NOT_POSSIBLE;
    struct sRule
    {
        uint8_t ClassmarkData::*m_octet;
        uint8_t m_bit;
        uint32_t m_mark;
    };
    static constexpr sRule kRules[] = {
        {&ClassmarkData::m_c, 0x10, UCE_CLASSMARK_CAN_INVOKE_FR},
        {&ClassmarkData::m_c, 0x20, UCE_CLASSMARK_FR_PROTECTION},
        {&ClassmarkData::m_b, 0x08, UCE_CLASSMARK_MUREL_CALL},
        {&ClassmarkData::m_b, 0x10, UCE_CLASSMARK_DND_NOT_ALLOWED},
        {&ClassmarkData::m_b, 0x20, UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED},
        {&ClassmarkData::m_b, 0x40, UCE_CLASSMARK_HOLD_NOT_ALLOWED},
        {&ClassmarkData::m_b, 0x80, UCE_CLASSMARK_CAN_INVOKE_INTRUSION},
        {&ClassmarkData::m_c, 0x01, UCE_CLASSMARK_CAN_INVOKE_EM_INTRUSION},
        {&ClassmarkData::m_c, 0x40, UCE_CLASSMARK_EMERGENCY_CALL},
        {&ClassmarkData::m_c, 0x80, UCE_CLASSMARK_CONSULTATION_CALL},
        // A call that may not be forwarded stays so for the call engine.
        {&ClassmarkData::m_a, 0x80, UCE_CLASSMARK_DO_NOT_FWD},
    };
    for (const sRule& r : kRules)
        if ((this->*r.m_octet & r.m_bit) != 0)
            word |= r.m_mark;
    classmarks.classmarks = word;
}

namespace
{
// The record from the call's classmarks (null: the defaults) and the
// facade's reverse-charge and intercom marks.
ClassmarkData classmarkRecord(SMFacade* facade, const sClassmarks* classmarks)
{
    // 0x18 is 0x08 + 0x10, the two permissions that the tests below take away from m_a; a call
    // without classmarks keeps them.
    ClassmarkData d(0x18, 0x01, 0x00);
    if (classmarks != nullptr)
    {
        trace_uce_classmarks("UCE classmarks", classmarks->classmarks);
        const uint32_t w = classmarks->classmarks;
        if ((w & UCE_CT_NOT_ALLOWED) != 0)
            d.m_a &= static_cast<uint8_t>(~0x08);
        if ((w & UCE_PR_NOT_POSSIBLE) != 0)
            d.m_a &= static_cast<uint8_t>(~0x10);
        // One of the two setters runs in either case, so with classmarks the origin does not rest
        // on the start values.
        if ((w & UCE_CLASSMARK_EXTERNAL_CALL) != 0)
        {
            d.set_external();
            sourceTrace(facade, SMFacade::TraceInfo, kInternalSource, __LINE__, "set_external called");
        }
        else
        {
            d.set_internal();
            sourceTrace(facade, SMFacade::TraceInfo, kInternalSource, __LINE__, "set_internal called");
        }
        if ((w & UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED) != 0)
            d.m_b |= 0x20;
        if ((w & UCE_CLASSMARK_HOLD_NOT_ALLOWED) != 0)
            d.m_b |= 0x40;
        if ((w & 0x0080) != 0)
            d.m_c |= 0x02;
        if ((w & 0x0200) != 0)
            d.m_c |= 0x04;
        if ((w & UCE_CLASSMARK_EMERGENCY_CALL) != 0)
            d.m_c |= 0x40;
        if ((w & UCE_CLASSMARK_FR_PROTECTION) != 0)
            d.m_c |= 0x20;
    }
    else
        sourceTrace(facade, SMFacade::TraceInfo, kInternalSource, __LINE__, "No UCE classmarks: using default values");
    // These two bits come from the facade, with or without classmarks, and replace what the record
    // holds.
    setBit(d.m_b, 0x02, facade->getReverseChargeAllowed());
    setBit(d.m_c, 0x08, facade->isIntercomCall());
    return d;
}

void appendElement(const ClassmarkData& d, SMFacade* facade, std::vector<uint8_t>& list)
{
    // Adds the complete element, identifier and length included, behind what list already holds.
    const Q931::ITU_IE ie = d.encode_classmarks(facade);
    list.insert(list.end(), ie.octets().begin(), ie.octets().end());
}

void setupTrace(SMFacade* facade, const char* text) { facade->Trace(SMFacade::TraceInfo, text); }
}  // namespace

void add_classmarks(SMFacade* facade, const sClassmarks* classmarks, std::vector<uint8_t>& list)
{
    appendElement(classmarkRecord(facade, classmarks), facade, list);
}

void generate_classmarks(SMFacade* facade, const sClassmarks* classmarks, const int32_t* ccAllowed,
                         std::vector<uint8_t>& list)
{
    ClassmarkData d = classmarkRecord(facade, classmarks);
    // Null leaves the start value; 1 sets the bit and any other value clears it.
    if (ccAllowed != nullptr)
        setBit(d.m_b, 0x01, *ccAllowed == 1);
    appendElement(d, facade, list);
}

void add_classmarks(const cUceSetup& setup, std::vector<uint8_t>& list, SMFacade* facade)
{
    // The word counts only if the SETUP marks it as filled, otherwise the record starts from the
    // defaults; the SETUP fields below then refine it.
    ClassmarkData d = classmarkRecord(facade, hasParam(setup, UCE_MSGPARAM_EXT2_CLASS_MARK) ? &setup.m_classMarks
                                                                                             : nullptr);
    // The external mark decides the origin even when the word is not
    // marked filled.
    if ((setup.m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL) != 0)
    {
        setupTrace(facade, "LNQTM-SETUP: ClassMarks - set external ");
        d.set_external();
    }
    else
        d.set_internal();
    if (setup.m_ccRingout == 1)
    {
        setupTrace(facade, "LNQTM-SETUP: ClassMarks - set callbackcall ");
        d.m_a |= 0x04;
    }
    // A callback is possible unless the classmarks received from a
    // Lintra-N peer said otherwise.
    const bool noCallback =
        hasParam(setup, UCE_MSGPARAM_EXT3_LINTRA_CLASSMARKS_RECEIVED) && setup.m_ccCallbackPossible == 0;
    if (noCallback)
        setupTrace(facade, "LNQTM-SETUP: ClassMarks - set CC callback NOT possible ");
    // A SETUP without the received mark, or with any value but 0, leaves the callback possible.
    setBit(d.m_b, 0x01, !noCallback);
    const bool doNotForward = hasParam(setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD) && setup.m_bDoNotForward != 0;
    if (doNotForward)
        setupTrace(facade, "LNQTM-SETUP: ClassMarks - set Do NOT Fwd ");
    // Leaves as bit 0x01 of the third octet; on receipt the same record bit becomes
    // UCE_CLASSMARK_DO_NOT_FWD.
    setBit(d.m_a, 0x80, doNotForward);
    appendElement(d, facade, list);
}
}  // namespace LNQTM
