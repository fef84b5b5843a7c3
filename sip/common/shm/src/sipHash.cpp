// Loop-detection hash and string hashes.
#include "sipHash.h"

#include "headerFields.h"
#include "sipCmnTraceAt.h"
#include "sipKeyHash.h"

#include <cstring>

namespace
{
const char* const SRC = "sipHash";

// Most characters calculateCheckSum reads.
constexpr int CHECKSUM_MAX_CHARS = 128;
} // namespace

const uint32_t uIntTable[256] = {
    0x6B8B4567, 0x327B23C6, 0x643C9869, 0x66334873, 0x74B0DC51, 0x19495CFF,
    0x2AE8944A, 0x625558EC, 0x238E1F29, 0x46E87CCD, 0x3D1B58BA, 0x507ED7AB,
    0x2EB141F2, 0x41B71EFB, 0x79E2A9E3, 0x7545E146, 0x515F007C, 0x5BD062C2,
    0x12200854, 0x4DB127F8, 0x0216231B, 0x1F16E9E8, 0x1190CDE7, 0x66EF438D,
    0x140E0F76, 0x3352255A, 0x109CF92E, 0x0DED7263, 0x7FDCC233, 0x1BEFD79F,
    0x41A7C4C9, 0x6B68079A, 0x4E6AFB66, 0x25E45D32, 0x519B500D, 0x431BD7B7,
    0x3F2DBA31, 0x7C83E458, 0x257130A3, 0x62BBD95A, 0x436C6125, 0x628C895D,
    0x333AB105, 0x721DA317, 0x2443A858, 0x2D1D5AE9, 0x6763845E, 0x75A2A8D4,
    0x08EDBDAB, 0x79838CB2, 0x4353D0CD, 0x0B03E0C6, 0x189A769B, 0x54E49EB4,
    0x71F32454, 0x2CA88611, 0x0836C40E, 0x02901D82, 0x3A95F874, 0x08138641,
    0x1E7FF521, 0x7C3DBD3D, 0x737B8DDC, 0x6CEAF087, 0x22221A70, 0x4516DDE9,
    0x3006C83E, 0x614FD4A1, 0x419AC241, 0x5577F8E1, 0x440BADFC, 0x05072367,
    0x3804823E, 0x77465F01, 0x7724C67E, 0x5C482A97, 0x2463B9EA, 0x5E884ADC,
    0x51EAD36B, 0x2D517796, 0x580BD78F, 0x153EA438, 0x3855585C, 0x70A64E2A,
    0x6A2342EC, 0x2A487CB0, 0x1D4ED43B, 0x725A06FB, 0x2CD89A32, 0x57E4CCAF,
    0x7A6D8D3C, 0x4B588F54, 0x542289EC, 0x6DE91B18, 0x38437FDB, 0x7644A45C,
    0x32FFF902, 0x684A481A, 0x579478FE, 0x749ABB43, 0x3DC240FB, 0x1BA026FA,
    0x79A1DEAA, 0x75C6C33A, 0x12E685FB, 0x70C6A529, 0x520EEDD1, 0x374A3FE6,
    0x4F4EF005, 0x23F9C13C, 0x649BB77C, 0x275AC794, 0x39386575, 0x1CF10FD8,
    0x180115BE, 0x235BA861, 0x47398C89, 0x354FE9F9, 0x15B5AF5C, 0x741226BB,
    0x0D34B6A8, 0x10233C99, 0x3F6AB60F, 0x61574095, 0x7E0C57B1, 0x77AE35EB,
    0x579BE4F1, 0x310C50B3, 0x5FF87E05, 0x2F305DEF, 0x25A70BF7, 0x1DBABF00,
    0x4AD084E9, 0x1F48EAA1, 0x1381823A, 0x5DB70AE5, 0x100F8FCA, 0x6590700B,
    0x15014ACB, 0x5F5E7FD0, 0x098A3148, 0x799D0247, 0x06B94764, 0x42C296BD,
    0x168E121F, 0x1EBA5D23, 0x661E3F1E, 0x5DC79EA8, 0x540A471C, 0x7BD3EE7B,
    0x51D9C564, 0x613EFDC5, 0x0BF72B14, 0x11447B73, 0x42963E5A, 0x0A0382C5,
    0x08F2B15E, 0x1A32234B, 0x3B0FD379, 0x68EB2F63, 0x4962813B, 0x60B6DF70,
    0x06A5EE64, 0x14330624, 0x7FFFCA11, 0x1A27709E, 0x71EA1109, 0x100F59DC,
    0x7FB7E0AA, 0x06EB5BD4, 0x6F6DD9AC, 0x094211F2, 0x00885E1B, 0x76272110,
    0x4C04A8AF, 0x1716703B, 0x14E17E33, 0x3222E7CD, 0x74DE0EE3, 0x68EBC550,
    0x2DF6D648, 0x46B7D447, 0x4A2AC315, 0x39EE015C, 0x57FC4FBB, 0x0CC1016F,
    0x43F18422, 0x60EF0119, 0x26F324BA, 0x7F01579B, 0x49DA307D, 0x7055A5F5,
    0x5FB8370B, 0x50801EE1, 0x0488AC1A, 0x5FB8011C, 0x6AA78F7F, 0x7672BD23,
    0x6FC75AF8, 0x6A5F7029, 0x7D5E18F8, 0x5F3534A4, 0x73A1821B, 0x7DE67713,
    0x555C55B5, 0x3FA62ACA, 0x14FCE74E, 0x6A3DD3E8, 0x71C91298, 0x09DAF632,
    0x53299938, 0x1FBFE8E0, 0x5092CA79, 0x1D545C4D, 0x59ADEA3D, 0x288F1A34,
    0x2A155DBC, 0x1D9F6E5F, 0x097E1B4E, 0x51088277, 0x1CA0C5FA, 0x53584BCB,
    0x415E286C, 0x7C58FD05, 0x23D86AAC, 0x45E6D486, 0x5C10FE21, 0x0E7FFA2B,
    0x3C5991AA, 0x4BD8591A, 0x78DF6A55, 0x39B7AAA2, 0x2B0D8DBE, 0x6C80EC70,
    0x379E21B5, 0x0069E373, 0x2C27173B, 0x4C9B0904, 0x6AA7B75C, 0x1DF029D3,
    0x5675FF36, 0x3DD15094, 0x3DB012B3, 0x2708C9AF, 0x5B25ACE2, 0x175DFCF0,
    0x4F97E3E4, 0x053B0A9E, 0x34FD6B4F, 0x5915FF32, 0x56438D15, 0x519E3149,
    0x2C6E4AFD, 0x17A1B582, 0x4DF72E4E, 0x5046B5A9,
};

void finalizeAndGetHash(MD5state_st& state, std::string& value)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "finalizeAndGetHash");
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Final(digest, &state);
    char text[2 * MD5_DIGEST_LENGTH + 1];
    cSip::convertBin2Hex(text, digest, MD5_DIGEST_LENGTH);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "Hex: [%s]", text);
    value = text;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "finalizeAndGetHash");
}

void createHashForBranch(const std::string& input, std::string& value)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "createHashForBranch");
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "Initializing hash for [%s]", input.c_str());
    MD5state_st state;
    MD5_Init(&state);
    MD5_Update(&state, input.data(), input.size());
    finalizeAndGetHash(state, value);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "createHashForBranch");
}

uint32_t calculateCheckSum(const char* text)
{
    if (text == nullptr)
        return 0;
    // Each character, taken as a signed byte and sign-extended, is shifted
    // left by 5 * its place mod 28 (0, 5, ..., 25, 2, 7, ...: every shift
    // below 28 once in 28 places) and xored in. The places go 28 at a time
    // with the shifts as constants: a key of tens of characters is hashed
    // several times a call.
    static constexpr unsigned kShifts[28] = {0,  5,  10, 15, 20, 25, 2,  7,  12, 17, 22, 27, 4,  9,
                                             14, 19, 24, 1,  6,  11, 16, 21, 26, 3,  8,  13, 18, 23};
    uint32_t sum = 0;
    for (int base = 0; base < CHECKSUM_MAX_CHARS; base += 28)
    {
        const int n = CHECKSUM_MAX_CHARS - base < 28 ? CHECKSUM_MAX_CHARS - base : 28;
#pragma GCC unroll 28
        for (int k = 0; k < 28; ++k)
        {
            if (k >= n || text[base + k] == '\0')
                return sum;
            const auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[base + k])));
            sum ^= c << kShifts[k];
        }
    }
    return sum;
}

uint32_t ulSipMapString(const char* text)
{
    if (text == nullptr)
        return 0;
    return sipTableHash(uIntTable, text, std::strlen(text));
}
