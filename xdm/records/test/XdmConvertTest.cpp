// Code conversions between management and translation values and the code
// texts, as tables; the unassigned-name rule.
#include "XdmConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(XdmConvert, ConversionsBothWays)
{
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
    EXPECT_EQ(XlaOutDigitPulsing(32), 0);
    EXPECT_EQ(GuiOutDigitPulsing(0), 32);
    EXPECT_EQ(XlaOutDigitPulsing(-1), -2);
    EXPECT_EQ(XlaDay(1), -1);
    EXPECT_EQ(XlaEndpointAttributes(-1), -1);
    EXPECT_EQ(GuiEndpointAttributes(-1), 0x0FFFFFF8);
    EXPECT_EQ(XlaEndpointAttributes(0x20 | 0x8 | 0x4), 0x80 | 0x8);  // bit 2 is dropped
    EXPECT_EQ(GuiEndpointAttributes(XlaEndpointAttributes(0x0FFFFFF8)), 0x0FFFFFF8);
}

TEST(XdmConvert, CodeTexts)
{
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
    EXPECT_STREQ(StrEndpointTransport(3), "UNKNOWN");
    EXPECT_STREQ(StrSipReasonType(4), "USER_DEFINED");
    EXPECT_STREQ(StrSipReasonType(5), "");
}

TEST(XdmConvert, UnassignedNamesBecomeEmpty)
{
    const struct
    {
        const char* name;
        bool emptied;
    } rows[] = {{"", true},       {"_", true},           {"_Una", true},     {"_Unassigned", true},
                {"_Unassigned1", false}, {"_Unassigned12", false}, {"Unassigned", false}, {"_x", false}};
    for (const auto& r : rows)
    {
        char field[16] = {};
        std::strncpy(field, r.name, sizeof field - 1);
        const int16_t size = sizeof field;
        GuiDefaultName(field, size);
        EXPECT_EQ(std::string(field).empty(), r.emptied || r.name[0] == '\0') << r.name;
    }
    GuiDefaultName(nullptr, 4);
}
