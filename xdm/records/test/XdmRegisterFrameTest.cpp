// The registration request frame byte for byte: a table of requests (empty
// and full access token, no, one and two contacts, every text at its full
// width, counts out of range) whose frames must stay the bytes the
// item-by-item writer gave, read back into the same values; the fit rule at
// the frame's exact size; a decode over a record holding other values; and
// changed frames that must be refused or read as before.
#include "XdmFrame.h"
#include "XdmRegisterContact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace xdmframetab
{
// Expected frames are written as hex pairs, "(N)" standing for N zero bytes.
std::vector<unsigned char> unpack(const char* text)
{
    // Adjacent string literals are joined before this runs, so the line ends in the table mean
    // nothing here. "0a10(19)" gives tag 10, the low length byte 16, then 19 zeros: the three
    // upper length bytes and a 16-byte empty text.
    std::vector<unsigned char> out;
    for (const char* p = text; *p != '\0';)
    {
        if (*p == '(')
        {
            // strtol leaves end on the closing parenthesis, so end + 1 is the first character of
            // the next piece. A group without its parenthesis would make p skip a character that
            // belongs to the data.
            char* end = nullptr;
            const long n = std::strtol(p + 1, &end, 10);
            out.insert(out.end(), static_cast<std::size_t>(n), 0);
            p = end + 1;
        }
        else if (std::isxdigit(static_cast<unsigned char>(p[0])) != 0)
        {
            // The two digits are copied out with their own NUL because strtoul, called on p
            // itself, would take the whole run of hex digits as one number. Digits must therefore
            // come in pairs between groups.
            const char pair[3] = {p[0], p[1], '\0'};
            out.push_back(static_cast<unsigned char>(std::strtoul(pair, nullptr, 16)));
            p += 2;
        }
        else
            ++p;
    }
    return out;
}

// The same form, runs of four zeros or more packed, as source lines.
std::string pack(const std::vector<unsigned char>& bytes)
{
    // The opening quote is written here and the closing one on return, so the result can stand in
    // the table as it is and unpack reads it back into the same bytes.
    std::string out = "\"";
    std::size_t line = 0;
    for (std::size_t i = 0; i < bytes.size();)
    {
        // The run is counted afresh at each position. Three zeros are thus written as three
        // separate "00" pieces, the count going 3, 2, 1 and never reaching the four that a group
        // needs.
        std::size_t run = 0;
        while (i + run < bytes.size() && bytes[i + run] == 0)
            ++run;
        char piece[32];
        if (run >= 4)
        {
            std::snprintf(piece, sizeof piece, "(%zu)", run);
            i += run;
        }
        else
        {
            std::snprintf(piece, sizeof piece, "%02x", bytes[i]);
            ++i;
        }
        // A piece is never split: when it would take the line past 96 characters, the literal is
        // closed and a new one opened first. With plain hex pairs that is 48 bytes to a line.
        if (line + std::strlen(piece) > 96)
        {
            out += "\"\n\"";
            line = 0;
        }
        out += piece;
        line += std::strlen(piece);
    }
    return out + "\"";
}

// left goes in as the space offered and comes out as what encode did not use, while complete tells
// whether the items all fitted. The returned vector is cut to the length encode reports, so its
// size is the frame's size.
std::vector<unsigned char> encodeOf(const XdmRegisterContactRequest_t& r, int space, bool& complete, int& left)
{
    // The buffer has exactly the offered space, and at least one byte so that data() points at
    // something. The 0xEE filling makes a byte that encode counts but does not write show up as a
    // difference from the expected frame.
    std::vector<unsigned char> b(static_cast<std::size_t>(space > 0 ? space : 1), 0xEE);
    left = space;
    b.resize(static_cast<std::size_t>(r.encode(b.data(), left, complete)));
    return b;
}

// For callers that only want the bytes: the full register buffer is offered and the complete flag
// dropped. The table's frames are checked for completeness at this size by the first test.
std::vector<unsigned char> encodeOf(const XdmRegisterContactRequest_t& r)
{
    bool complete = false;
    int left = 0;
    return encodeOf(r, XDM_REGISTER_BUFFER_SIZE, complete, left);
}

// Every byte of a text field set, none of them a NUL.
template <std::size_t N>
void fill(char (&field)[N], char first)
{
    // The values run from first to first + 22 and start again. A 16-byte field filled from 'a'
    // holds 'a' to 'p' with no room for a NUL, while one filled from 'k' reaches 0x81, so bytes
    // above 127 travel too.
    for (std::size_t i = 0; i < N; ++i)
        field[i] = static_cast<char>(first + static_cast<char>(i % 23));
}

// Only the last byte changes. A text shorter than its field already has zeros there and stays as
// it is; a 16-byte alias filled 'a' to 'p' loses its 'p' and reads as 'a' to 'o'.
template <std::size_t N>
void terminate(char (&field)[N])
{
    field[N - 1] = '\0';
}

// What a reader makes of a request: every text ends in a NUL.
XdmRegisterContactRequest_t asRead(const XdmRegisterContactRequest_t& sent)
{
    // Works on a copy, so the request that was sent can still be encoded and compared afterwards.
    // Only texts are ended: m_a1 is binary and keeps its last byte, and m_count keeps values such
    // as 7 or -3, which the callers have to bring into range themselves.
    XdmRegisterContactRequest_t r(sent);
    terminate(r.m_sipProcessAlias), terminate(r.m_addressOfRecord), terminate(r.m_associatedEndpointAlias);
    terminate(r.m_callId), terminate(r.m_macAddress), terminate(r.m_userName), terminate(r.m_realm);
    for (XdmRegisterContact_t& c : r.m_contacts)
        terminate(c.m_host), terminate(c.m_contactUri), terminate(c.m_contactUuid),
            terminate(c.m_locationDomainName);
    // The token's texts follow the same rule. Its 65-byte m_token holds 64 digits and a NUL in the
    // ordinary cases, so ending it changes something only when the field was filled to its full
    // width.
    XdmAccessToken_t& t = r.m_accessToken;
    terminate(t.m_token), terminate(t.m_onsEndpointName), terminate(t.m_contactUuid);
    terminate(t.m_ondEndpointName), terminate(t.m_processAlias);
    return r;
}

// Derives a contact's distinguishing values from n, so two slots can't be mistaken for each other.
// For n = 1 the port is 5061, seen in the frame as c5130000, and the host is 10.1.0.1.
void contact(XdmRegisterContact_t& c, int n)
{
    const std::string host = "10.1.0." + std::to_string(n);
    // 0.5 + n has an exact float form for these small n, which a comparison byte for byte needs:
    // 1.5 appears as 0000c03f. The last argument, 900 + n, shows up in none of the expected
    // frames, since a contact's context does not travel.
    c.set(host.c_str(), 5060 + n, 0.5F + static_cast<float>(n), 3600, -7, static_cast<int16_t>(n), ("sip:2801@" + host + ";transport=tcp").c_str(),
          static_cast<int16_t>(8 + n), 2, 1, "u-1234", "site.example.net", 3, 1, 0, 900 + n);
    // Set apart from the call above. It does travel: 41 for n = 1 is the value 29000000 of the
    // contact's item of tag 17.
    c.m_connectionId = 40 + n;
}

// The numbers include an 8-byte value and a negative one, so the frame shows both widths and the
// sign: 1900003000123 becomes 3bff0061ba010000 and -99 becomes 9dffffff.
void token(XdmAccessToken_t& t)
{
    t.set(77, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 2801, "ons-2801", "u-1234", 2802,
          "ond-2802", 1900003000123LL, "uagate-1", -99, 5);
}

// Fills the request's own fields but neither the count, the contacts, the token nor the document;
// a case adds those after the call. Changing a value here changes the expected frame of each case
// that calls it.
void common(XdmRegisterContactRequest_t& r)
{
    r.setSipProcessAlias("uagate-1");
    r.m_endpointId = 2801;
    r.setAddressOfRecord("2801@example.net");
    r.m_clusterNodeId = 3;
    r.setAssociatedEndpointAlias("pbx-7");
    r.setCallId("a84b4c76e66710@10.1.0.1");
    // One call fills two items of the frame: tags 16 and 17 both carry 0x101, the attribute bits
    // and the mask of the bits that were updated.
    r.setAttribute(0x101, true);
    r.m_cSeq = 1826;
    r.m_context = 31337;
    r.m_hashedCallId = -123456789;
    r.setMacAddress("0004f2aabbcc");
    r.m_dataSyncRequest = 6;
    r.m_requestorEpId = 12;
    r.setUserName("2801");
    r.setRealm("example.net");
    // The 16 bytes land at the start of the 260-byte m_a1, and the item always has the field's
    // full width. The frame therefore shows deadbeef to 0bff followed by 244 zeros.
    const unsigned char digest[16] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xff};
    r.setA1(digest);
}

// One request with its expected frame. The builder is a plain function pointer, so the lambdas in
// the table can't capture anything and must make the request from constants alone.
struct sCase
{
    const char* name;
    void (*build)(XdmRegisterContactRequest_t&);
    // Length of the frame when the space equals its full size: the last item is then dropped. The
    // empty request has 1251 bytes and ends in a 9-byte int32 item, which leaves 1242.
    int partialLength;  // what a space of exactly the frame's size gives
    // Space still unused after that shorter frame, which is the size of the dropped item. With a
    // location document of 41 bytes it is 5 bytes of header and 41 of value, 46 in all.
    // partialLength and partialLeft add up to the full frame.
    int partialLeft;
    // In the form unpack reads. The first four bytes are the frame's own total, low byte first:
    // e3040000 is 1251, the total's four bytes included.
    const char* frame;
};

// The order matters: the test of changed frames takes the case at index 2 and writes at fixed
// offsets into its frame. Items do not follow their tag numbers, as tag 20 comes before tag 19,
// the count, because the contacts' frames stand directly behind the count. The token's frame of
// 212 bytes in the same way follows its presence item of tag 30 without a header of its own.
const sCase kCases[] = {
    {"empty request", [](XdmRegisterContactRequest_t&) {}, 1242, 9,
     "e30400000a10(19)0b04(7)0c84(135)0d04(7)0e84(135)0f80(131)1004(7)1104(7)1204(7)1404(7)1304(7)1501"
     "(4)1604(7)1704(7)180d(16)1904(7)1a04(7)1b0401(262)1c44(71)1d84(135)1e0400000001000000d40000000a"
     "04(7)0b41(68)0c04(7)0d10(19)0e04(7)0f10(19)100c(15)1108(11)1210(19)1304(7)1404(7)"},
    {"one contact, empty token",
     [](XdmRegisterContactRequest_t& r) {
         // Each contact adds a frame of 591 bytes (4f020000), so this request is 1251 + 591 = 1842
         // bytes long. The token is left empty but still takes its full 212 bytes.
         common(r);
         r.m_count = 1;
         contact(r.m_contacts[0], 1);
     },
     1833, 9,
     "320700000a100000007561676174652d31(8)0b04000000f10a00000c8400000032383031406578616d706c652e6e65"
     "74(116)0d04000000030000000e840000007062782d37(127)0f8000000061383462346337366536363731304031302e"
     "312e302e31(105)1004000000010100001104000000010100001204000000220700001404000000697a000013040000"
     "00010000004f0200000a8400000031302e312e302e31(124)0b04000000c51300000c04(5)c03f0d04000000100e0000"
     "0e0200000001000f040100007369703a323830314031302e312e302e313b7472616e73706f72743d746370(229)1002"
     "000000090011040000002900000012040000000200000013020000000100140c000000752d31323334(6)1541000000"
     "736974652e6578616d706c652e6e6574(49)1604000000030000001704000000f9ffffff180200000001001902(5)15"
     "01(4)1604(7)1704000000eb32a4f8180d000000303030346632616162626363001904000000060000001a040000000c"
     "0000001b04010000deadbeef0102030405060708090a0bff(244)1c4400000032383031(64)1d840000006578616d70"
     "6c652e6e6574(121)1e0400000001000000d40000000a04(7)0b41(68)0c04(7)0d10(19)0e04(7)0f10(19)100c(15)"
     "1108(11)1210(19)1304(7)1404(7)"},
    {"two contacts, full token, location document",
     [](XdmRegisterContactRequest_t& r) {
         // The length is 1251 + 2 * 591 = 2433 for the request with two contacts, and the document
         // item adds 46, giving 2479 (af090000).
         common(r);
         r.m_count = 2;
         contact(r.m_contacts[0], 1);
         contact(r.m_contacts[1], 2);
         token(r.m_accessToken);
         r.m_doNotReply = true;
         r.m_associatedEndpointId = 9;
         const unsigned char pidf[] = "<presence entity=\"sip:2801@example.net\"/>";
         // The literal's closing NUL is left out, so the item's length is 41 (29000000) and the
         // frame ends with the last character of the document.
         r.setPidfLo(pidf, sizeof pidf - 1);
     },
     2433, 46,
     "af0900000a100000007561676174652d31(8)0b04000000f10a00000c8400000032383031406578616d706c652e6e65"
     "74(116)0d04000000030000000e840000007062782d37(127)0f8000000061383462346337366536363731304031302e"
     "312e302e31(105)1004000000010100001104000000010100001204000000220700001404000000697a000013040000"
     "00020000004f0200000a8400000031302e312e302e31(124)0b04000000c51300000c04(5)c03f0d04000000100e0000"
     "0e0200000001000f040100007369703a323830314031302e312e302e313b7472616e73706f72743d746370(229)1002"
     "000000090011040000002900000012040000000200000013020000000100140c000000752d31323334(6)1541000000"
     "736974652e6578616d706c652e6e6574(49)1604000000030000001704000000f9ffffff180200000001001902(5)4f"
     "0200000a8400000031302e312e302e32(124)0b04000000c61300000c04(5)20400d04000000100e00000e0200000002"
     "000f040100007369703a323830314031302e312e302e323b7472616e73706f72743d746370(229)10020000000a0011"
     "040000002a00000012040000000200000013020000000100140c000000752d31323334(6)1541000000736974652e65"
     "78616d706c652e6e6574(49)1604000000030000001704000000f9ffffff180200000001001902(5)15010000000116"
     "04000000090000001704000000eb32a4f8180d000000303030346632616162626363001904000000060000001a040000"
     "000c0000001b04010000deadbeef0102030405060708090a0bff(244)1c4400000032383031(64)1d84000000657861"
     "6d706c652e6e6574(121)1e0400000001000000d40000000a040000004d0000000b4100000030313233343536373839"
     "616263646566303132333435363738396162636465663031323334353637383961626364656630313233343536373839"
     "616263646566000c04000000f10a00000d100000006f6e732d32383031(8)0e04000000f20a00000f100000006f6e64"
     "2d32383032(8)100c000000752d31323334(6)11080000003bff0061ba01000012100000007561676174652d31(8)13"
     "040000009dffffff1404000000050000001f290000003c70726573656e636520656e746974793d227369703a32383031"
     "406578616d706c652e6e6574222f3e"},
    {"one contact, full token",
     [](XdmRegisterContactRequest_t& r) {
         // The length is the same 1842 as with an empty token, since texts are sent at the width
         // of their field and not at the length of their content.
         common(r);
         r.m_count = 1;
         contact(r.m_contacts[0], 4);
         token(r.m_accessToken);
     },
     1833, 9,
     "320700000a100000007561676174652d31(8)0b04000000f10a00000c8400000032383031406578616d706c652e6e65"
     "74(116)0d04000000030000000e840000007062782d37(127)0f8000000061383462346337366536363731304031302e"
     "312e302e31(105)1004000000010100001104000000010100001204000000220700001404000000697a000013040000"
     "00010000004f0200000a8400000031302e312e302e34(124)0b04000000c81300000c04(5)90400d04000000100e0000"
     "0e0200000004000f040100007369703a323830314031302e312e302e343b7472616e73706f72743d746370(229)1002"
     "0000000c0011040000002c00000012040000000200000013020000000100140c000000752d31323334(6)1541000000"
     "736974652e6578616d706c652e6e6574(49)1604000000030000001704000000f9ffffff180200000001001902(5)15"
     "01(4)1604(7)1704000000eb32a4f8180d000000303030346632616162626363001904000000060000001a040000000c"
     "0000001b04010000deadbeef0102030405060708090a0bff(244)1c4400000032383031(64)1d840000006578616d70"
     "6c652e6e6574(121)1e0400000001000000d40000000a040000004d0000000b41000000303132333435363738396162"
     "636465663031323334353637383961626364656630313233343536373839616263646566303132333435363738396162"
     "63646566000c04000000f10a00000d100000006f6e732d32383031(8)0e04000000f20a00000f100000006f6e642d32"
     "383032(8)100c000000752d31323334(6)11080000003bff0061ba01000012100000007561676174652d31(8)130400"
     "00009dffffff140400000005000000"},
    {"every text at its full width, no NUL",
     [](XdmRegisterContactRequest_t& r) {
         common(r);
         r.m_count = 2;
         // These calls replace the texts common has just set and leave its numbers alone, so they
         // have to come after it.
         fill(r.m_sipProcessAlias, 'a'), fill(r.m_addressOfRecord, 'b'), fill(r.m_associatedEndpointAlias, 'c');
         fill(r.m_callId, 'd'), fill(r.m_macAddress, 'e'), fill(r.m_userName, 'f'), fill(r.m_realm, 'g');
         // 260 is the width of m_a1. From i = 256 on the difference is negative and the cast wraps
         // it round, so the field ends in 00 ff fe fd fc.
         for (int i = 0; i < 260; ++i)
             r.m_a1[i] = static_cast<unsigned char>(255 - i);
         // Only the texts of the contacts are set. Their numbers stay as a new record has them,
         // which shows in the frame as ffffffff for the connection id.
         for (XdmRegisterContact_t& c : r.m_contacts)
             fill(c.m_host, 'h'), fill(c.m_contactUri, 'i'), fill(c.m_contactUuid, 'j'),
                 fill(c.m_locationDomainName, 'k');
         // The token's numbers come from here; the fills that follow then overwrite its texts. In
         // the other order the texts would be the short ones again.
         token(r.m_accessToken);
         fill(r.m_accessToken.m_token, 'l'), fill(r.m_accessToken.m_onsEndpointName, 'm');
         fill(r.m_accessToken.m_contactUuid, 'n'), fill(r.m_accessToken.m_ondEndpointName, 'o');
         fill(r.m_accessToken.m_processAlias, 'p');
         std::vector<unsigned char> pidf(200, 'q');
         r.setPidfLo(pidf.data(), static_cast<int>(pidf.size()));
     },
     2433, 205,
     "4e0a00000a100000006162636465666768696a6b6c6d6e6f700b04000000f10a00000c8400000062636465666768696a"
     "6b6c6d6e6f70717273747576777862636465666768696a6b6c6d6e6f70717273747576777862636465666768696a6b6c"
     "6d6e6f70717273747576777862636465666768696a6b6c6d6e6f70717273747576777862636465666768696a6b6c6d6e"
     "6f70717273747576777862636465666768696a6b6c6d6e6f7071720d04000000030000000e8400000063646566676869"
     "6a6b6c6d6e6f70717273747576777879636465666768696a6b6c6d6e6f70717273747576777879636465666768696a6b"
     "6c6d6e6f70717273747576777879636465666768696a6b6c6d6e6f70717273747576777879636465666768696a6b6c6d"
     "6e6f70717273747576777879636465666768696a6b6c6d6e6f707172730f800000006465666768696a6b6c6d6e6f7071"
     "72737475767778797a6465666768696a6b6c6d6e6f707172737475767778797a6465666768696a6b6c6d6e6f70717273"
     "7475767778797a6465666768696a6b6c6d6e6f707172737475767778797a6465666768696a6b6c6d6e6f707172737475"
     "767778797a6465666768696a6b6c6d6e6f70100400000001010000110400000001010000120400000022070000140400"
     "0000697a00001304000000020000004f0200000a8400000068696a6b6c6d6e6f707172737475767778797a7b7c7d7e68"
     "696a6b6c6d6e6f707172737475767778797a7b7c7d7e68696a6b6c6d6e6f707172737475767778797a7b7c7d7e68696a"
     "6b6c6d6e6f707172737475767778797a7b7c7d7e68696a6b6c6d6e6f707172737475767778797a7b7c7d7e68696a6b6c"
     "6d6e6f7071727374757677780b04(7)0c04(7)0d04(7)0e0200000001000f04010000696a6b6c6d6e6f707172737475"
     "767778797a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f7071727374757677"
     "78797a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f70717273747576777879"
     "7a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b"
     "7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d"
     "7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"
     "696a6b6c6d6e6f100200000008001104000000ffffffff1204(7)1302(5)140c0000006a6b6c6d6e6f70717273747515"
     "410000006b6c6d6e6f707172737475767778797a7b7c7d7e7f80816b6c6d6e6f707172737475767778797a7b7c7d7e7f"
     "80816b6c6d6e6f707172737475767778797a7b7c7d1604(7)1704(7)1802000000ffff1902000000ffff4f0200000a84"
     "00000068696a6b6c6d6e6f707172737475767778797a7b7c7d7e68696a6b6c6d6e6f707172737475767778797a7b7c7d"
     "7e68696a6b6c6d6e6f707172737475767778797a7b7c7d7e68696a6b6c6d6e6f707172737475767778797a7b7c7d7e68"
     "696a6b6c6d6e6f707172737475767778797a7b7c7d7e68696a6b6c6d6e6f7071727374757677780b04(7)0c04(7)0d04"
     "(7)0e0200000001000f04010000696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f70717273"
     "7475767778797a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f707172737475"
     "767778797a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f7071727374757677"
     "78797a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f70717273747576777879"
     "7a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b"
     "7c7d7e7f696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f696a6b6c6d6e6f100200000008001104000000ffff"
     "ffff1204(7)1302(5)140c0000006a6b6c6d6e6f70717273747515410000006b6c6d6e6f707172737475767778797a7b"
     "7c7d7e7f80816b6c6d6e6f707172737475767778797a7b7c7d7e7f80816b6c6d6e6f707172737475767778797a7b7c7d"
     "1604(7)1704(7)1802000000ffff1902000000ffff1501(4)1604(7)1704000000eb32a4f8180d00000065666768696a"
     "6b6c6d6e6f70711904000000060000001a040000000c0000001b04010000fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0efee"
     "edecebeae9e8e7e6e5e4e3e2e1e0dfdedddcdbdad9d8d7d6d5d4d3d2d1d0cfcecdcccbcac9c8c7c6c5c4c3c2c1c0bfbe"
     "bdbcbbbab9b8b7b6b5b4b3b2b1b0afaeadacabaaa9a8a7a6a5a4a3a2a1a09f9e9d9c9b9a999897969594939291908f8e"
     "8d8c8b8a898887868584838281807f7e7d7c7b7a797877767574737271706f6e6d6c6b6a696867666564636261605f5e"
     "5d5c5b5a595857565554535251504f4e4d4c4b4a494847464544434241403f3e3d3c3b3a393837363534333231302f2e"
     "2d2c2b2a292827262524232221201f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100fffe"
     "fdfc1c44000000666768696a6b6c6d6e6f707172737475767778797a7b7c666768696a6b6c6d6e6f7071727374757677"
     "78797a7b7c666768696a6b6c6d6e6f707172737475767778797a7b1d840000006768696a6b6c6d6e6f70717273747576"
     "7778797a7b7c7d6768696a6b6c6d6e6f707172737475767778797a7b7c7d6768696a6b6c6d6e6f707172737475767778"
     "797a7b7c7d6768696a6b6c6d6e6f707172737475767778797a7b7c7d6768696a6b6c6d6e6f707172737475767778797a"
     "7b7c7d6768696a6b6c6d6e6f70717273747576771e0400000001000000d40000000a040000004d0000000b410000006c"
     "6d6e6f707172737475767778797a7b7c7d7e7f8081826c6d6e6f707172737475767778797a7b7c7d7e7f8081826c6d6e"
     "6f707172737475767778797a7b7c7d7e0c04000000f10a00000d100000006d6e6f707172737475767778797a7b7c0e04"
     "000000f20a00000f100000006f707172737475767778797a7b7c7d7e100c0000006e6f70717273747576777879110800"
     "00003bff0061ba0100001210000000707172737475767778797a7b7c7d7e7f13040000009dffffff1404000000050000"
     "001fc8000000717171717171717171717171717171717171717171717171717171717171717171717171717171717171"
     "717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171"
     "717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171"
     "717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171"
     "7171717171717171717171717171"},
    {"count above the slots",
     [](XdmRegisterContactRequest_t& r) {
         // The writer brings the count down to the two slots there are: the count item says 2 and
         // two contact frames follow, 2433 bytes in all. The record itself still holds 7.
         r.m_count = 7;
         contact(r.m_contacts[0], 5);
         contact(r.m_contacts[1], 6);
     },
     2424, 9,
     "810900000a10(19)0b04(7)0c84(135)0d04(7)0e84(135)0f80(131)1004(7)1104(7)1204(7)1404(7)1304000000"
     "020000004f0200000a8400000031302e312e302e35(124)0b04000000c91300000c04(5)b0400d04000000100e00000e"
     "0200000005000f040100007369703a323830314031302e312e302e353b7472616e73706f72743d746370(229)100200"
     "00000d0011040000002d00000012040000000200000013020000000100140c000000752d31323334(6)154100000073"
     "6974652e6578616d706c652e6e6574(49)1604000000030000001704000000f9ffffff180200000001001902(5)4f02"
     "00000a8400000031302e312e302e36(124)0b04000000ca1300000c04(5)d0400d04000000100e00000e020000000600"
     "0f040100007369703a323830314031302e312e302e363b7472616e73706f72743d746370(229)10020000000e001104"
     "0000002e00000012040000000200000013020000000100140c000000752d31323334(6)1541000000736974652e6578"
     "616d706c652e6e6574(49)1604000000030000001704000000f9ffffff180200000001001902(5)1501(4)1604(7)17"
     "04(7)180d(16)1904(7)1a04(7)1b0401(262)1c44(71)1d84(135)1e0400000001000000d40000000a04(7)0b41(68)"
     "0c04(7)0d10(19)0e04(7)0f10(19)100c(15)1108(11)1210(19)1304(7)1404(7)"},
    {"negative count",
     [](XdmRegisterContactRequest_t& r) {
         common(r);
         // A count below zero is sent as 0. The contact filled in next is not sent, and the frame
         // has the 1251 bytes of a request without contacts.
         r.m_count = -3;
         contact(r.m_contacts[0], 7);
     },
     1242, 9,
     "e30400000a100000007561676174652d31(8)0b04000000f10a00000c8400000032383031406578616d706c652e6e65"
     "74(116)0d04000000030000000e840000007062782d37(127)0f8000000061383462346337366536363731304031302e"
     "312e302e31(105)1004000000010100001104000000010100001204000000220700001404000000697a00001304(7)15"
     "01(4)1604(7)1704000000eb32a4f8180d000000303030346632616162626363001904000000060000001a040000000c"
     "0000001b04010000deadbeef0102030405060708090a0bff(244)1c4400000032383031(64)1d840000006578616d70"
     "6c652e6e6574(121)1e0400000001000000d40000000a04(7)0b41(68)0c04(7)0d10(19)0e04(7)0f10(19)100c(15)"
     "1108(11)1210(19)1304(7)1404(7)"},
};
} // namespace xdmframetab

// Each request's frame is the one the item-by-item writer gave, byte for
// byte, whole, with the space left told; read back, it gives the request as
// a reader sees it (texts ended by a NUL), all of its bytes consumed.
TEST(XdmRegisterFrame, RequestFramesKeepTheirBytesAndReadBack)
{
    using namespace xdmframetab;
    for (const sCase& c : kCases)
    {
        XdmRegisterContactRequest_t sent;
        c.build(sent);
        bool complete = false;
        int left = 0;
        const std::vector<unsigned char> frame = encodeOf(sent, XDM_REGISTER_BUFFER_SIZE, complete, left);
        // The packed text of the present frame is only built when the comparison fails. It is in
        // the table's own form, so it can be compared with the entry line by line.
        EXPECT_EQ(frame, unpack(c.frame)) << c.name << ", now:\n" << pack(frame);
        EXPECT_TRUE(complete) << c.name;
        EXPECT_EQ(left, XDM_REGISTER_BUFFER_SIZE - static_cast<int>(frame.size())) << c.name;

        XdmRegisterContactRequest_t back;
        // The nine extra bytes are only claimed, the vector does not hold them. Decode has to stop
        // at the total in the frame's head and lower remaining by that much, from 1260 to 9 for
        // the empty request.
        int remaining = static_cast<int>(frame.size()) + 9;  // bytes behind the frame are not read
        EXPECT_EQ(back.decode(frame.data(), remaining), static_cast<int>(frame.size())) << c.name;
        EXPECT_EQ(remaining, 9) << c.name;
        // Both sides are encoded again instead of comparing the records, because fields that do
        // not travel, such as a contact's context, rightly differ. asRead supplies the ending NULs
        // that a full-width text gains when it is read.
        EXPECT_EQ(encodeOf(back), encodeOf(asRead(sent))) << c.name;
        // Checked on its own because the comparison above can't see it: counts of -3 and 0, or of
        // 7 and 2, give the same frame. The reader holds the value that travelled, so 7 comes back
        // as 2 and -3 as 0.
        EXPECT_EQ(back.m_count, asRead(sent).m_count < 0 ? 0 : std::min(asRead(sent).m_count, 2)) << c.name;
        // Ends the test on a mismatch, as the comparison below reads the sent length from both
        // documents.
        ASSERT_EQ(back.getPidfLoLength(), sent.getPidfLoLength()) << c.name;
        // memcmp needs valid pointers even for a length of 0, so requests without a document are
        // left out here.
        if (sent.getPidfLoLength() > 0)
        {
            EXPECT_EQ(std::memcmp(back.getPidfLo(), sent.getPidfLo(), static_cast<std::size_t>(sent.getPidfLoLength())), 0)
                << c.name;
        }
    }
}

// One byte more than the frame: all of it, one byte of space left. Exactly
// the frame's size: the last item that does not fit is left out and told.
TEST(XdmRegisterFrame, FitRuleAtTheFramesExactSize)
{
    using namespace xdmframetab;
    for (const sCase& c : kCases)
    {
        XdmRegisterContactRequest_t sent;
        c.build(sent);
        const std::vector<unsigned char> whole = encodeOf(sent);
        const int size = static_cast<int>(whole.size());
        bool complete = false;
        int left = 0;
        // An item is written only when it is smaller than the space left, not when it just equals
        // it. With 1252 bytes offered to the empty request, 10 are left before its last 9-byte
        // item; it goes in and one byte stays over.
        EXPECT_EQ(encodeOf(sent, size + 1, complete, left), whole) << c.name;
        EXPECT_TRUE(complete) << c.name;
        EXPECT_EQ(left, 1) << c.name;

        // One byte less reverses this: 9 bytes are left for the 9-byte item, it is not written,
        // and complete turns false. Both output variables are overwritten by this call, so the
        // checks on the larger space have to stand before it.
        const std::vector<unsigned char> partial = encodeOf(sent, size, complete, left);
        EXPECT_FALSE(complete) << c.name;
        EXPECT_EQ(static_cast<int>(partial.size()), c.partialLength) << c.name;
        EXPECT_EQ(left, c.partialLeft) << c.name;
    }
}

namespace xdmframetab
{
// The values a decode must replace or keep. They differ from those of the table's requests, and
// both contact slots and the document are set, so a leftover can be told from something that was
// read.
void other(XdmRegisterContactRequest_t& r)
{
    r.setSipProcessAlias("old-alias");
    r.setUserName("old-user");
    r.setCallId("old@192.0.2.1");
    r.m_endpointId = 55;
    r.m_count = 2;
    contact(r.m_contacts[0], 20);
    contact(r.m_contacts[1], 21);
    // Set after contact(), which writes a URI of its own. The second slot thus carries a URI that
    // no call of contact() gives.
    r.m_contacts[1].setContactUri("sip:old@192.0.2.21");
    const unsigned char pidf[] = "<old/>";
    // Here the closing NUL is part of the document, 7 bytes in all, unlike in the table's case.
    r.setPidfLo(pidf, sizeof pidf);
}

// The image has a fixed size whatever the count is, so it also shows contact slots that an encoded
// frame would leave out. The document is compared separately, through documentOf.
std::vector<unsigned char> imageOf(const XdmRegisterContactRequest_t& r)
{
    std::vector<unsigned char> b(XdmRegisterContactRequest_t::IMAGE_SIZE);
    r.image(b.data(), static_cast<int>(b.size()));
    return b;
}

// Built from pointer and length and not from a C string, so a NUL within the document, as in
// "<old/>" with its closing one, is compared too.
std::string documentOf(const XdmRegisterContactRequest_t& r)
{
    return std::string(reinterpret_cast<const char*>(r.getPidfLo()), static_cast<std::size_t>(r.getPidfLoLength()));
}
} // namespace xdmframetab

// Read over a record holding other values: what the frame carries replaces
// them; the slots past the count, the contacts' contexts and a document the
// frame does not carry stay.
TEST(XdmRegisterFrame, DecodeOverAnotherRequestKeepsWhatTheFrameDoesNotCarry)
{
    using namespace xdmframetab;
    for (const sCase& c : kCases)
    {
        XdmRegisterContactRequest_t sent;
        c.build(sent);
        const std::vector<unsigned char> frame = encodeOf(sent);
        XdmRegisterContactRequest_t back;
        other(back);
        // The expectation starts from the sent request because texts and numbers travel even when
        // empty or zero: the empty request's frame wipes "old-user". What has to stay is then
        // taken from back, which must happen before back is decoded.
        XdmRegisterContactRequest_t expected = asRead(sent);
        // The number of contacts that the frame really carries: 7 gives 2 and -3 gives 0.
        const int count = sent.m_count < 0 ? 0 : std::min(sent.m_count, 2);
        // With one contact sent, slot 0 is the frame's contact with the old context, and slot 1 is
        // wholly the old one, its replaced URI included.
        for (int i = 0; i < 2; ++i)
            if (i >= count)
                expected.m_contacts[i] = back.m_contacts[i];
            else  // a contact's context does not travel
                expected.m_contacts[i].m_context = back.m_contacts[i].m_context;
        // asRead leaves the count as the sender had it, so 7 or -3 has to be replaced by what a
        // reader stores.
        expected.m_count = count;
        // A frame without a document item does not mean an empty document: the one the record
        // already holds is kept.
        if (sent.getPidfLoLength() == 0)
            expected.setPidfLo(back.getPidfLo(), back.getPidfLoLength());
        int remaining = static_cast<int>(frame.size());
        EXPECT_EQ(back.decode(frame.data(), remaining), static_cast<int>(frame.size())) << c.name;
        EXPECT_EQ(imageOf(back), imageOf(expected)) << c.name;
        EXPECT_EQ(documentOf(back), documentOf(expected)) << c.name;
    }
}

// Frames changed after encoding, read over another request: a refused one
// leaves it exactly as it was; an accepted one reads as the unchanged frame
// (or, for a skipped item, keeps that field).
TEST(XdmRegisterFrame, ChangedFramesAreRefusedOrReadAsBefore)
{
    using namespace xdmframetab;
    // This case has two contacts, a full token and a document, so each of the places changed below
    // exists in its frame.
    XdmRegisterContactRequest_t sent;
    kCases[2].build(sent);
    const std::vector<unsigned char> frame = encodeOf(sent);
    // Where the items sit: the first contact's frame, the user name, the
    // token's presence item, the location document.
    constexpr std::size_t kContact = 495, kUserName = 2002, kPresence = 2212, kDocument = 2433;
    // The changes write at raw offsets, so the test stops here if the layout has moved. The
    // numbers hang together: the count item starts 9 bytes before the first contact, and the
    // presence item at 2212, its 9 bytes and the token's 212 end at 2433, where the document
    // begins.
    ASSERT_EQ(frame[kContact - 9], 19);
    ASSERT_EQ(frame[kContact + 4], 10);
    ASSERT_EQ(frame[kUserName], 28);
    ASSERT_EQ(frame[kPresence], 30);
    ASSERT_EQ(frame[kDocument], 31);

    struct sChange
    {
        const char* name;
        void (*change)(std::vector<unsigned char>&);
        int extraReadable;  // bytes the reader is told it may read, past the frame
        bool refused;
        // Set when the changed frame is taken but its user name item is passed over, so the record
        // must still hold the old name.
        bool userNameKept;
    };
    // Refusal is expected for a fixed-width item of another length (131 for 132), a count above
    // the two slots, although the writer would have lowered it, a nested total off by one, and a
    // frame total off by one either way: 2480 is more than the bytes given, 2478 cuts the document
    // short. Taken are a presence value of 2, which reads like 1, and items under the unknown tags
    // 40 and 9, which are skipped.
    const sChange changes[] = {
        {"contact host one byte short", [](std::vector<unsigned char>& f) { f[kContact + 5] = 131; }, 0, true, false},
        {"count of three", [](std::vector<unsigned char>& f) { f[kContact - 4] = 3; }, 0, true, false},
        {"total past the readable bytes", [](std::vector<unsigned char>& f) { f[0] += 1; }, 0, true, false},
        {"contact total one byte short", [](std::vector<unsigned char>& f) { f[kContact] -= 1; }, 0, true, false},
        {"document longer than the frame", [](std::vector<unsigned char>& f) { f[kDocument + 1] += 1; }, 0, true,
         false},
        {"token frame past the request", [](std::vector<unsigned char>& f) { f[kPresence + 9] += 1; }, 0, true, false},
        {"presence of two", [](std::vector<unsigned char>& f) { f[kPresence + 5] = 2; }, 0, false, false},
        {"item of an unknown tag behind", [](std::vector<unsigned char>& f) {
             // A well-formed item: tag 40, length 3 in four bytes, then three bytes of value. It
             // makes the frame 8 bytes longer, 2487 instead of 2479.
             const unsigned char more[] = {40, 3, 0, 0, 0, 1, 2, 3};
             f.insert(f.end(), more, more + sizeof more);
             // The total has to take in the added item, or the reader would stop before it. This
             // comes after the insert so that size() is the new one; 2487 is b7 09, and the two
             // upper bytes stay 0 at this size.
             f[0] = static_cast<unsigned char>(f.size() & 0xff), f[1] = static_cast<unsigned char>(f.size() >> 8);
         },
         0, false, false},
        {"user name under an unknown tag", [](std::vector<unsigned char>& f) { f[kUserName] = 9; }, 0, false, true},
        {"total one below the bytes given", [](std::vector<unsigned char>& f) { f[0] -= 1; }, 0, true, false},
    };
    for (const sChange& c : changes)
    {
        // Each change works on a new copy, so the changes never add up.
        std::vector<unsigned char> changed = frame;
        c.change(changed);
        // A twin of back that is never decoded into. It shows what the record held before: the
        // whole of it for a refused frame, the kept fields for one that is taken.
        XdmRegisterContactRequest_t before;
        other(before);
        XdmRegisterContactRequest_t back;
        other(back);
        const int size = static_cast<int>(changed.size());
        int remaining = size + c.extraReadable;
        const int used = back.decode(changed.data(), remaining);
        if (c.refused)
        {
            EXPECT_EQ(used, 0) << c.name;
            // A refusal consumes nothing, so the caller still has the full count of readable
            // bytes.
            EXPECT_EQ(remaining, size + c.extraReadable) << c.name;
            EXPECT_EQ(imageOf(back), imageOf(before)) << c.name;
            EXPECT_EQ(documentOf(back), documentOf(before)) << c.name;
            continue;
        }
        // A skipped item counts as consumed, so the whole changed frame is used up even when part
        // of it was not understood.
        EXPECT_EQ(used, size) << c.name;
        XdmRegisterContactRequest_t expected = asRead(sent);
        // Both slots are filled from the frame in this case, so only their contexts come from the
        // old record.
        for (int i = 0; i < 2; ++i)
            expected.m_contacts[i].m_context = before.m_contacts[i].m_context;
        // The whole array is copied, not just the text up to its NUL, because the images are
        // compared over the field's full width.
        if (c.userNameKept)
            std::memcpy(expected.m_userName, before.m_userName, sizeof expected.m_userName);
        EXPECT_EQ(imageOf(back), imageOf(expected)) << c.name;
        EXPECT_EQ(documentOf(back), documentOf(expected)) << c.name;
    }
}
