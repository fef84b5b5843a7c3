// Code conversions between management and translation values and the code
// texts, as tables; the unassigned-name rule.
#include "XdmConvert.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

TEST(XdmConvert, ConversionsBothWays)
{
    // Most families shift the value by one or two, with exceptions around the negative codes. The
    // two directions are not exact inverses: a destination type of 0 becomes -2, and -2 comes back
    // as -1. The endpoint type leaves -2 alone, and its last row shows the shift wrapping in 16
    // bits, -32768 - 1 giving 32767.
    const struct
    {
        const char* name;
        int (*f)(const int16_t&);
        int16_t in;
        int out;
    } rows[] = {
        {"XlaEndpointType", XlaEndpointType, 4, 3},           {"XlaEndpointType", XlaEndpointType, -2, -2},
        {"GuiEndpointType", GuiEndpointType, 3, 4},           {"GuiEndpointType", GuiEndpointType, -1, -1},
        {"XlaDestinationType", XlaDestinationType, 1, -1},    {"XlaDestinationType", XlaDestinationType, 0, -2},
        {"XlaDestinationType", XlaDestinationType, -2, -3},   {"XlaDestinationType", XlaDestinationType, 5, 3},
        {"GuiDestinationType", GuiDestinationType, -1, 1},    {"GuiDestinationType", GuiDestinationType, -2, -1},
        {"GuiDestinationType", GuiDestinationType, 3, 5},     {"XlaTreatmentType", XlaTreatmentType, 0, -1},
        {"XlaTreatmentType", XlaTreatmentType, -1, -2},       {"GuiTreatmentType", GuiTreatmentType, -1, 0},
        {"XlaAccountAuth", XlaAccountAuth, 1, -1},            {"GuiAccountAuth", GuiAccountAuth, 0, 1},
        {"XlaNatureOfAddress", XlaNatureOfAddress, 0, -1},    {"GuiNatureOfAddress", GuiNatureOfAddress, -2, -2},
        {"XlaModifyType", XlaModifyType, 0, -1},              {"XlaModifyType", XlaModifyType, -2, -3},
        {"XlaTrafficType", XlaTrafficType, 0, -1},            {"GuiTrafficType", GuiTrafficType, -1, 0},
        {"XlaPrefixType", XlaPrefixType, 0, -1},              {"XlaInterceptType", XlaInterceptType, 2, 0},
        {"XlaAttribute", XlaAttribute, 1, 0},                 {"GuiAttribute", GuiAttribute, 0, 1},
        {"XlaEndpointType wraps", XlaEndpointType, -32768, 32767},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.f(r.in), r.out) << r.name << "(" << r.in << ")";
    // Here 32 and 0 stand for each other, while -1 still moves down by one.
    EXPECT_EQ(XlaOutDigitPulsing(32), 0);
    EXPECT_EQ(GuiOutDigitPulsing(0), 32);
    EXPECT_EQ(XlaOutDigitPulsing(-1), -2);
    // The management day is an int32 read whole; only the result is 16 bits.
    const struct
    {
        // From 0 up the result is the day minus 2, cut to 16 bits: 65533 - 2 = 65531, which reads
        // as -5. Cutting the input first would make it -3 and give -3 instead. The small negative
        // days do not follow the subtraction: -1 gives -2, and both -2 and -3 give -3.
        int32_t in;
        int out;
    } days[] = {{1, -1},     {0, -2},     {-1, -2},    {-2, -3},     {-3, -3},       {2, 0},
                {8, 6},      {65533, -5}, {65534, -4}, {65536, -2},  {-65535, -1},   {INT32_MIN, -2}};
    for (const auto& d : days)
        EXPECT_EQ(XlaDay(d.in), d.out) << "XlaDay(" << d.in << ")";
    // The value -1 passes unchanged one way but comes back as a mask with the three low bits
    // clear, so this pair does not restore it.
    EXPECT_EQ(XlaEndpointAttributes(-1), -1);
    EXPECT_EQ(GuiEndpointAttributes(-1), 0x0FFFFFF8);
    // The bits are mapped and not copied: 0x2C gives 0x88, where 0x20 is no longer set.
    EXPECT_EQ(XlaEndpointAttributes(0x20 | 0x8 | 0x4), 0x80 | 0x8);  // bit 2 is dropped
    // The mask itself survives the trip there and back, so its bits are all ones that both
    // directions know.
    EXPECT_EQ(GuiEndpointAttributes(XlaEndpointAttributes(0x0FFFFFF8)), 0x0FFFFFF8);
}

TEST(XdmConvert, CodeTexts)
{
    // A value outside a family's range answers an empty text, not null, so callers can print it
    // directly. Attribute texts are built from bits: 17 is 16 + 1 and turns on two of five
    // switches, and 32 is past the highest combination, 31. Media types count in steps of 8: 24 is
    // 8 + 16, and 25 has a bit below 8 and so no text.
    const struct
    {
        const char* (*f)(const int16_t&);
        int16_t v;
        const char* text;
    } rows[] = {
        {StrEndpointType, 3, "SIP"},
        {StrEndpointType, 98, "H323_ALL"},
        {StrEndpointType, 4, ""},
        {StrTreatmentType, 3, ""},
        {StrTreatmentType, -3, "IGNORED"},
        {StrAliasType, 20, "E164"},
        {StrAliasType, 35, "PRIVATE_PARTY_NUM_ABBR"},
        {StrAliasType, 40, "SIP_URL"},
        {StrAliasType, 41, ""},
        {StrDestinationType, 33, "FALLBACK_TO_NP"},
        {StrPrefixType, 28, "HOTLINE_DATA_GRADE"},
        {StrNatureOfAddress, 30, "APP_SERVER"},
        {StrNatureOfAddress, 21, "L0"},
        {StrDestinationType, -3, "IGNORED"},
        {StrPrefixType, 0, "UNASSIGNED"},
        {StrSignaling, 7, "SIPQ"},
        {StrBearer, 4, "64KB_PREFERRED"},
        {StrInterceptType, 6, "NOT_DEFAULT"},
        {StrEndpointContactMediaType, 24, "AUDIO|VIDEO"},
        {StrEndpointContactMediaType, 25, ""},
        {StrEndpointContactMediaType, 56, "ALL"},
        {StrRouteListAttributes, -1, "UNASSIGNED"},
        {StrRouteListAttributes, 0, "enRrtMod:NO|enRrt:NO|pCC:NO|pAC:NO|pri:NO"},
        {StrRouteListAttributes, 17, "enRrtMod:YES|enRrt:NO|pCC:NO|pAC:NO|pri:YES"},
        {StrRouteListAttributes, 32, ""},
        {StrDestinationAttributes, 2, "enRrt:YES|mediaServer_NO"},
        {StrDnFilter, 8, "NOT_VACANT"},
        {StrEndpointServerFailover, 7, "SERVER_FAILOVER_UNKNOWN"},
        {StrEndpointNNIType, -2, "UNUSED"},
        {StrEndpointSrtpType, 2, "OFF"},
        {StrCacSignaling, 2, "TNS_ONLY"},
        {StrDay, 6, "SATURDAY"},
    };
    for (const auto& r : rows)
        EXPECT_STREQ(r.f(r.v), r.text) << r.v;
    EXPECT_STREQ(StrEndpointTransport(8), "MTLS");
    EXPECT_STREQ(StrEndpointTransport(-3), "UNASSIGNED");
    // The transport family differs from those above: a value it does not know, such as 3, answers
    // "UNKNOWN" and not an empty text.
    EXPECT_STREQ(StrEndpointTransport(3), "UNKNOWN");
    EXPECT_STREQ(StrSipReasonType(4), "USER_DEFINED");
    EXPECT_STREQ(StrSipReasonType(5), "");
}

TEST(XdmConvert, UnassignedNamesBecomeEmpty)
{
    // A name is emptied when it starts with an underscore and is a beginning of "_Unassigned",
    // however short. One character more, as in "_Unassigned1", makes it a real name, and so does a
    // missing underscore.
    const struct
    {
        const char* name;
        bool emptied;
    } rows[] = {{"", true},       {"_", true},           {"_Una", true},     {"_Unassigned", true},
                {"_Unassigned1", false}, {"_Unassigned12", false}, {"Unassigned", false}, {"_x", false}};
    for (const auto& r : rows)
    {
        char field[16] = {};
        // Copying at most 15 characters into the zeroed field keeps the last byte as terminator.
        std::strncpy(field, r.name, sizeof field - 1);
        const int16_t size = sizeof field;
        GuiDefaultName(field, size);
        EXPECT_EQ(std::string(field).empty(), r.emptied || r.name[0] == '\0') << r.name;
    }
    // A null field must be accepted even with a size that is not 0; the test passes if the call
    // returns.
    GuiDefaultName(nullptr, 4);
}

// Every exported text table holds, from its lowest valid value on, exactly
// the texts its Str function answers, and nothing past its range.
TEST(XdmConvert, TheTextTablesAreTheTextsOfTheirFamilies)
{
    // Each row ties a table to its function and to the value that entry 0 stands for. std::size
    // needs the real array type, so a table exported as a bare pointer would not compile here.
    const struct
    {
        const char* name;
        const char* const* table;
        int size;
        int lowest;
        const char* (*f)(const int16_t&);
    } tables[] = {
#define XDM_TABLE(t, lowest, f) {#t, t, static_cast<int>(std::size(t)), lowest, f}
        XDM_TABLE(XdmEndpointTypeList, -3, StrEndpointType),
        XDM_TABLE(XdmAliasTypeList, -3, StrAliasType),
        XDM_TABLE(XdmDestinationTypeList, -3, StrDestinationType),
        XDM_TABLE(XdmDestinationServiceList, -3, StrDestinationService),
        XDM_TABLE(XdmRouteObjectTypeList, -3, StrRouteObjectType),
        XDM_TABLE(XdmPrefixTypeList, -3, StrPrefixType),
        XDM_TABLE(XdmInterceptTypeList, -1, StrInterceptType),
        XDM_TABLE(XdmTreatmentTypeList, -3, StrTreatmentType),
        XDM_TABLE(XdmEndpointStateList, 0, StrEndpointState),
        XDM_TABLE(XdmAuthGrantedList, 0, StrAuthGranted),
        XDM_TABLE(XdmRrqStateList, 0, StrRrqState),
        XDM_TABLE(XdmRrqTypeList, 0, StrRrqType),
        XDM_TABLE(XdmAccountAuthList, -3, StrAccountAuth),
        XDM_TABLE(XdmEndpointKeysetUseList, 0, StrEndpointKeysetUse),
        XDM_TABLE(XdmNatureOfAddressList, -3, StrNatureOfAddress),
        XDM_TABLE(XdmSignalingTypeList, -3, StrSignaling),
        XDM_TABLE(XdmBearerCapabilityList, -3, StrBearer),
        XDM_TABLE(XdmRouteListAttributesList, -1, StrRouteListAttributes),
        XDM_TABLE(XdmDestinationAttributesList, -1, StrDestinationAttributes),
        XDM_TABLE(XdmDayScheduleList, -3, StrDay),
        XDM_TABLE(XdmAnnounceAttributeList, -1, StrAttribute),
        XDM_TABLE(XdmCommandActivateList, -1, StrCommandActivate),
        XDM_TABLE(XdmDnFilterList, -3, StrDnFilter),
        XDM_TABLE(XdmCacSignalingList, -3, StrCacSignaling),
        XDM_TABLE(XdmEndpointSrtpTypeList, -1, StrEndpointSrtpType),
        XDM_TABLE(XdmEndpointNNITypeList, -2, StrEndpointNNIType),
#undef XDM_TABLE
    };
    for (const auto& t : tables)
    {
        for (int i = 0; i < t.size; ++i)
        {
            // Entry i belongs to the value lowest + i: with a lowest value of -3, entry 0 is asked
            // as -3 and entry 3 as 0.
            const int16_t v = static_cast<int16_t>(t.lowest + i);
            // A null entry stops the test with its table and index, before the text comparison.
            ASSERT_NE(t.table[i], nullptr) << t.name << "[" << i << "]";
            EXPECT_STREQ(t.f(v), t.table[i]) << t.name << " value " << v;
        }
        // One step below and one step past the table must both answer an empty text. A text added
        // to a function but not to its table, or the other way round, is caught here or in the
        // loop above.
        EXPECT_STREQ(t.f(static_cast<int16_t>(t.lowest - 1)), "") << t.name;
        EXPECT_STREQ(t.f(static_cast<int16_t>(t.lowest + t.size)), "") << t.name;
    }

    // A few entries by position, against the family's own numbering.
    EXPECT_STREQ(XdmAliasTypeList[20 + 3], "E164");
    // Value 33 sits at index 36, because three negative codes come first.
    EXPECT_STREQ(XdmDestinationTypeList[33 + 3], "FALLBACK_TO_NP");
    EXPECT_STREQ(XdmRouteListAttributesList[0], "UNASSIGNED");
    // This table starts at -1, so value 31, with all five switches on, is at index 32.
    EXPECT_STREQ(XdmRouteListAttributesList[31 + 1], "enRrtMod:YES|enRrt:YES|pCC:YES|pAC:YES|pri:YES");
    // The reason table has no negative codes; index and value are the same.
    EXPECT_STREQ(XdmSipReasonType[4], "USER_DEFINED");
    for (int v = 0; v < 5; ++v)
        EXPECT_STREQ(StrSipReasonType(v), XdmSipReasonType[v]);

    // The tables with one text for every other value, and the media bits.
    EXPECT_STREQ(StrEndpointServerFailover(0), XdmEndpointServerFailoverList[0]);
    EXPECT_STREQ(StrEndpointServerFailover(1), XdmEndpointServerFailoverList[1]);
    // The third entry is the text for values other than 0 and 1, which is why this table cannot be
    // in the loop above: that expects an empty text outside the range.
    EXPECT_STREQ(StrEndpointServerFailover(-5), XdmEndpointServerFailoverList[2]);
    EXPECT_STREQ(XdmEndpointServerFailoverList[2], "SERVER_FAILOVER_UNKNOWN");
    // Here the values start at -1, so -1 and 0 use entries 0 and 1, and 9 falls to the last one.
    EXPECT_STREQ(StrEndpointResourceMgmt(-1), XdmEndpointResourceMgmtList[0]);
    EXPECT_STREQ(StrEndpointResourceMgmt(0), XdmEndpointResourceMgmtList[1]);
    EXPECT_STREQ(StrEndpointResourceMgmt(9), XdmEndpointResourceMgmtList[2]);
    EXPECT_STREQ(XdmEndpointResourceMgmtList[1], "PCMM");
    // The index is the media value shifted down by three bits: index 3 is value 24 and index 7 is
    // 56, which covers all eight combinations.
    for (int bits = 0; bits < 8; ++bits)
        EXPECT_STREQ(StrEndpointContactMediaType(static_cast<int16_t>(bits << 3)),
                     XdmEndpointContactMediaTypeList[bits]);
    EXPECT_STREQ(XdmEndpointContactMediaTypeList[3], "AUDIO|VIDEO");
}
