// Trace coordinates (facility, level) to platform flag and id, and the names
// of the engine's enumerations and context ids, and the lines the two writing
// helpers put out.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "UceEnumNames.h"
#include "UceTrace.h"

TEST(UceTrace, FlagTable)
{
    struct Case { int facility, level; unsigned flag; };
    const Case cases[] = {
        {0, 5, 1},   {0, 4, 2},   {0, 1, 256}, {0, 2, 128}, {0, 3, 64},  {0, 9, 2},
        {1, 5, 4},   {1, 4, 8},   {1, 0, 2},   {1, 6, 2},   {2, 5, 16},  {2, 4, 32},
        {2, 2, 128}, {3, 5, 512}, {4500, 1, 512},            {2703, 6, 8}, {2703, 9, 1},
        {2700, 2, 4}, {2701, 3, 2}, {2702, 4, 1}, {2703, 5, 8}, {7, 5, 256}, {2699, 4, 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned>(getRttFlag(c.facility, c.level)), c.flag)
            << "facility " << c.facility << " level " << c.level;
}

TEST(UceTrace, TraceIdByFacility)
{
    OpRttUCETrid = 11;
    OpRttUCESVCTrid = 22;
    EXPECT_EQ(getRttTrid(2699), 11);
    EXPECT_EQ(getRttTrid(2704), 11);
    EXPECT_EQ(getRttTrid(2700), 22);
    EXPECT_EQ(getRttTrid(2703), 22);
    EXPECT_EQ(getRttTrid(0), 11);
}

TEST(UceTrace, WarnErrorCritFlagLeavesOtherLevels)
{
    UCE_RTT_TRACE_FLAGS flag = UCE_RTT_CMN_INF;
    setWarnErrorCritRttFlag(4, flag);
    EXPECT_EQ(flag, UCE_RTT_CMN_INF);
    setWarnErrorCritRttFlag(1, flag);
    EXPECT_EQ(flag, UCE_RTT_UCE_CRIT);
    setWarnErrorCritRttFlag(3, flag);
    EXPECT_EQ(flag, UCE_RTT_UCE_WARN);
}

// The inline flag test answers as the platform's, also after the mask of a
// facility whose flags were already looked up changes or the facility goes.
TEST(UceTrace, InlineFlagTestFollowsThePlatform)
{
    int id = -1;
    ASSERT_EQ(OpRttRegFacility(&id, "UCETRCINL"), 0);
    ASSERT_GE(id, 1);
    const unsigned flags[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    const unsigned masks[] = {0, 0x1, 0x104, 0x3FF, 0x200, 0};
    for (unsigned mask : masks) {
        ASSERT_EQ(OpRttSetFacilityMask(id, mask), 0);
        for (unsigned f : flags) {
            EXPECT_EQ(uceRttFlagOn(id, f), OpRttTstFlag(id, f) != 0) << "mask " << mask << " flag " << f;
            EXPECT_EQ(uceRttFlagOn(id, f), (mask & f) != 0) << "mask " << mask << " flag " << f;
        }
    }
    // The extra mask turns flags on for every registered facility.
    const int extra = OpRttXtraMask;
    OpRttXtraMask = 0x8;
    EXPECT_TRUE(uceRttFlagOn(id, 0x8));
    EXPECT_FALSE(uceRttFlagOn(id, 0x4));
    OpRttXtraMask = extra;
    ASSERT_EQ(OpRttSetFacilityMask(id, 0x3FF), 0);
    EXPECT_TRUE(uceRttFlagOn(id, 1));
    ASSERT_EQ(OpRttDeRegFacility(id), 0);
    EXPECT_FALSE(uceRttFlagOn(id, 1));
    EXPECT_EQ(uceRttFlagOn(id, 1), OpRttTstFlag(id, 1) != 0);
    // Ids outside the facilities (not registered yet: -1) are never on.
    for (int bad : {-1, 0, OP_RTT_MAX_FACILITIES + 1})
        EXPECT_FALSE(uceRttFlagOn(bad, 0x3FF)) << bad;
}

// The inline facility/level mapping is the exported one.
TEST(UceTrace, InlineMappingIsTheExportedOne)
{
    OpRttUCETrid = 11;
    OpRttUCESVCTrid = 22;
    for (int facility : {0, 1, 2, 3, 4, 7, 2699, 2700, 2701, 2702, 2703, 2704, 4500})
        for (int level = 0; level <= 9; ++level) {
            EXPECT_EQ(uceRttFlagOf(facility, level, UCE_RTT_UCE_CRIT), getRttFlag(facility, level));
            EXPECT_EQ(uceRttTrid(facility), getRttTrid(facility));
        }
    static_assert(uceRttFlagOf(UCE_TRC_MAIN, UCE_LVL_DETAIL, UCE_RTT_UCE_CRIT) == UCE_RTT_MAIN_DET);
    static_assert(uceRttFlagOf(2702, 4, UCE_RTT_UCE_CRIT) == UCE_RTT_MAIN_DET);
}

TEST(UceTrace, RegistersBothFacilities)
{
    ASSERT_EQ(uceRegisterTraceFacilities(), 0);
    EXPECT_GE(OpRttUCETrid, 1);
    EXPECT_GE(OpRttUCESVCTrid, 1);
    EXPECT_NE(OpRttUCETrid, OpRttUCESVCTrid);
}

namespace
{
std::vector<std::pair<int, std::string>> gWrittenLines;
void keepWrittenLine(int facility, const char* text) { gWrittenLines.emplace_back(facility, text); }
}  // namespace

// traceToSystem writes through the platform under the facility's id and
// flag; a facility outside the table traces under MAIN_INF (2), not under
// the UCE_CRIT that getRttFlag gives it. The trace state of the message is
// passed on: a detailed call is written whatever the flags say.
TEST(UceTrace, TraceToSystemUsesTheFacilityIdAndFlag)
{
    int uceId = -1;
    int svcId = -1;
    ASSERT_EQ(OpRttRegFacility(&uceId, "UCETRCSYS"), 0);
    ASSERT_EQ(OpRttRegFacility(&svcId, "SVCTRCSYS"), 0);
    const int keptUce = OpRttUCETrid;
    const int keptSvc = OpRttUCESVCTrid;
    const unsigned char keptDetailed = globaldetailedTraceFlag;
    OpRttUCETrid = uceId;
    OpRttUCESVCTrid = svcId;
    globaldetailedTraceFlag = 0;
    OpRttSetCallTraceObserver(keepWrittenLine);

    struct Case { int facility, level; int id; unsigned mask; bool written; };
    const Case cases[] = {
        {7, 5, uceId, UCE_RTT_MAIN_INF, true},    // outside the table: MAIN_INF
        {7, 5, uceId, UCE_RTT_UCE_CRIT, false},
        {2699, 1, uceId, UCE_RTT_MAIN_INF, true},
        {1, 5, uceId, UCE_RTT_CMN_DET, true},
        {1, 5, uceId, UCE_RTT_CMN_INF, false},
        {0, 2, uceId, UCE_RTT_UCE_ERROR, true},
        {4500, 4, uceId, UCE_RTT_COMPACT, true},
        {2703, 6, svcId, UCE_RTT_CMN_INF, true},  // "HEX" of the services
        {2703, 6, uceId, 0x3FF, false},           // the services' id, not the engine's
        {2700, 2, svcId, UCE_RTT_CMN_DET, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OpRttSetFacilityMask(uceId, c.id == uceId ? c.mask : 0), 0);
        ASSERT_EQ(OpRttSetFacilityMask(svcId, c.id == svcId ? c.mask : 0), 0);
        gWrittenLines.clear();
        EXPECT_EQ(traceToSystem(c.facility, c.level, "line %d of %s", c.level, "here"), 0);
        if (c.written) {
            ASSERT_EQ(gWrittenLines.size(), 1u) << "facility " << c.facility << " level " << c.level;
            EXPECT_EQ(gWrittenLines[0].first, c.facility);
            EXPECT_EQ(gWrittenLines[0].second, "line " + std::to_string(c.level) + " of here");
        } else {
            EXPECT_TRUE(gWrittenLines.empty()) << "facility " << c.facility << " level " << c.level;
        }
    }
    // A call under detailed trace is written with every flag off.
    ASSERT_EQ(OpRttSetFacilityMask(uceId, 0), 0);
    globaldetailedTraceFlag = 1;
    gWrittenLines.clear();
    traceToSystem(1, 5, "detailed");
    EXPECT_EQ(gWrittenLines.size(), 1u);

    OpRttSetCallTraceObserver(nullptr);
    globaldetailedTraceFlag = keptDetailed;
    OpRttUCETrid = keptUce;
    OpRttUCESVCTrid = keptSvc;
    OpRttDeRegFacility(uceId);
    OpRttDeRegFacility(svcId);
}

// traceToScreen: "UCE TRACE: a/b:<hh:mm:ss.uuuuuu>:" and the text, one line
// on the standard error stream.
TEST(UceTrace, TraceToScreenLine)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(traceToScreen(3, 41, "text %s %d", "and", 7), 0);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(UCE TRACE: 3/41:<\d\d:\d\d:\d\d\.\d{6}>:text and 7\n)")))
        << out;
}

TEST(UceEnumNames, Names)
{
    EXPECT_STREQ(eventIdToStr(static_cast<eUceEventID>(13)), "EvUCEReleaseA ");
    EXPECT_STREQ(eventIdToStr(static_cast<eUceEventID>(3)), "EvUCESetupConfim");
    EXPECT_STREQ(eventIdToStr(static_cast<eUceEventID>(198)), "EvUCEUnexpected");
    EXPECT_STREQ(eventIdToStr(static_cast<eUceEventID>(99)), "EvUCEActivateMCT");
    for (int id : {24, 27, 36, 76, 86, 98, 100, 197, 199, -1})
        EXPECT_STREQ(eventIdToStr(static_cast<eUceEventID>(id)), "****UNKNOWN****") << id;
    EXPECT_STREQ(mwciTypeToStr(static_cast<eMultiWayCallInfoType>(40)),
                 " UCE_MWCI_SIPQ_DIVLEGFAILED");
    EXPECT_STREQ(mwciTypeToStr(static_cast<eMultiWayCallInfoType>(196)),
                 "UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP");
    EXPECT_STREQ(mwciTypeToStr(static_cast<eMultiWayCallInfoType>(102)), "**** unknown type ");
    EXPECT_STREQ(mwciTypeToStr(static_cast<eMultiWayCallInfoType>(197)), "**** unknown type ");
    EXPECT_STREQ(MS_eventIdToStr(static_cast<eUceMediaSrvrEventID>(177)),
                 "EvUCEMSAuditEndpointNak");
    EXPECT_STREQ(MS_eventIdToStr(static_cast<eUceMediaSrvrEventID>(1)), "****UNKNOWN****");
    EXPECT_STREQ(smToStr(UCE_3PCC_SM), "UCE_3PCC_SM");
    EXPECT_STREQ(smToStr(static_cast<eUceSignalingManager>(5)), "**UNKNOWN SM**");
    EXPECT_STREQ(smToStr(static_cast<eUceSignalingManager>(-1)), "**UNKNOWN SM**");
}

TEST(UceEnumNames, ContextIdText)
{
    sCommonContextId id{};
    id.setNull();
    EXPECT_EQ(std::string(ctxToStr(id)), "FFFFFFFF" + std::string(24, '0'));
    sCommonContextId other{};
    for (int i = 0; i < 16; ++i) other.contextName[i] = static_cast<uint8_t>(i * 17);
    // Both forms keep their own buffer: two ids in one line.
    const std::string first = ctxToStr(&other);
    EXPECT_EQ(first, "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(std::string(ctxToStr(id)).substr(0, 8), "FFFFFFFF");
    EXPECT_EQ(std::string(ctxToStr(&other)), first);
}

TEST(UceEnumNames, HexDumpRows)
{
    unsigned char bytes[17];
    for (int i = 0; i < 17; ++i) bytes[i] = static_cast<unsigned char>('A' + i);
    bytes[3] = 0x01;
    testing::internal::CaptureStdout();
    hexdump(bytes, 17);
    hexdump(bytes, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string expected =
        "\n0000  41 42 43 01 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABC.EFGHIJKLMNOP\n"
        "0010  51" + std::string(15 * 3, ' ') + "  Q\n"
        "\n";
    EXPECT_EQ(out, expected);
}
