// Business-group, address, ENUM-destination and completion-code data of the
// call detail record, on a call context of the test's own and the node's
// business groups written by the seeding calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "BgApi.h"
#include "OpRtt.h"
#include "cNegotTraceManager.h"
#include "cSdpNegotiator.h"
#include "RssBgDept.h"
#include "RssSubscriber.h"
#include "XlaData.h"
#include "DalDb.h"
#include "QuvMainParms.h"
#include "RssTimezone.h"
#include "UceAsActions.h"
#include "SvcServicesContext.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceAsCdr.h"
#include "UceAsUtil.h"
#include "UceCtxTimerData.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "UceDistributor.h"
#include "UscPlatform.h"
#include "VytTestDirs.h"
#include "XlaCallTypes.h"
#include "cUceRWCallContext.h"

namespace
{
std::string field(const char* f, std::size_t n) { return std::string(f, ::strnlen(f, n)); }

class UceAsCdrDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedDbPath = DAL::dalDbPath();
        DAL::dalSetDbPath(vyttest::makeTempDirForProcess("uceascdr.") + "/node.db");
        ASSERT_EQ(BGAPI::bgSeedBusinessGroup(10, "CUST000010", true), 0);
        ASSERT_EQ(BGAPI::bgSeedBusinessGroup(20, "CUST20", false), 0);
        ASSERT_EQ(BGAPI::bgSeedAttendantNumber(10, "15551000000"), 0);
        m_ctx = std::make_unique<cUceRWCallContext>();  // a new call's record (its constructor inits it)
        UceRWcontext = m_ctx.get();
    }
    void TearDown() override
    {
        UceCurrentMsg = nullptr;
        m_ctx->freeContext();
        UceRWcontext = nullptr;
        DAL::dalSetDbPath(m_savedDbPath);
    }
    // The call's business groups (a services context is made).
    void groups(int32_t calling, int32_t called)
    {
        auto* svcs = new cServicesContext();
        sBgPcData bg;
        bg.m_callingBgId = calling;
        bg.m_calledBgId = called;
        svcs->setBgPcData(bg);
        m_ctx->setServicesContext(svcs);
    }
    UscCDR& cdr() { return m_ctx->getCDR(); }

    std::string m_savedDbPath;
    std::unique_ptr<cUceRWCallContext> m_ctx;
};
} // namespace

TEST_F(UceAsCdrDataTest, LastSevenCharacters)
{
    struct Case
    {
        const char* text;
        const char* seven;
    };
    for (const Case c : {Case{nullptr, ""}, Case{"", ""}, Case{"123456", ""}, Case{"1234567", "1234567"},
                         Case{"15551234567", "1234567"}}) {
        char out[8];
        std::memset(out, 'x', sizeof out);
        extract7digits(c.text, out);
        EXPECT_STREQ(out, c.seven) << (c.text != nullptr ? c.text : "null");
    }
}

// The originating side's group by the calling (or, swapped, the called) id:
// customer id, facility type station or attendant, station id; a group
// without call records and a call without group are off-net.
TEST_F(UceAsCdrDataTest, OriginatingBusinessGroupData)
{
    struct Case
    {
        const char* name;
        bool services;
        int32_t calling, called;
        bool swapped;
        const char* origDn;
        const char* customer;
        int fac;
        const char* station;
    };
    const Case cases[] = {
        {"no services context", false, 0, 0, false, "15551234567", "", 5, ""},
        {"no group", true, -1, 10, false, "15551234567", "", 5, ""},
        {"station", true, 10, -1, false, "15551234567", "CUST000010", 1, "1234567"},
        {"attendant", true, 10, -1, false, "15551000000", "CUST000010", 2, "1000000"},
        {"short number", true, 10, -1, false, "12345", "CUST000010", 1, ""},
        {"no call records", true, 20, -1, false, "15551234567", "", 5, ""},
        {"swapped reads the called group", true, -1, 10, true, "15551234567", "CUST000010", 1, "1234567"},
        {"missing group changes nothing", true, 99, -1, false, "15551234567", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ctx->freeContext();
        m_ctx->initContext();
        if (c.services) groups(c.calling, c.called);
        std::strcpy(cdr().m_bgAccessCode, "77");
        cdr().setOrigDN(c.origDn);
        storeOrigBG_CDRData(m_ctx.get(), c.swapped);
        EXPECT_EQ(field(cdr().m_origMdrCustomerId, 10), c.customer);
        EXPECT_EQ(cdr().m_origFacType, c.fac);
        EXPECT_EQ(field(cdr().m_origStationId, 7), c.station);
        // Off-net and groups without call records lose the access code.
        if (c.fac == 5 && c.services)
        {
            EXPECT_STREQ(cdr().m_bgAccessCode, "");
        }
    }
}

// The access code comes from the translation once, and is cut from the
// front of the dialled digits (or after a "***#" prefix); a URL stays.
TEST_F(UceAsCdrDataTest, AccessCodeAndDialledDigits)
{
    struct Case
    {
        const char* dialled;
        const char* kept;
    };
    for (const Case c : {Case{"815551234", "5551234"}, Case{"***#815551234", "***#5551234"},
                         Case{"sip:815551234@host", "sip:815551234@host"}, Case{"5551234", "5551234"},
                         Case{"", ""}}) {
        SCOPED_TRACE(c.dialled);
        m_ctx->freeContext();
        m_ctx->initContext();
        groups(10, -1);
        XLA::XlaCallInfo info;
        std::strcpy(info.m_accessCode, "81");
        m_ctx->setCallInfo(info);
        cdr().setOrigDN("15551234567");
        std::strcpy(cdr().m_origDialledDigits, c.dialled);
        storeOrigBG_CDRData(m_ctx.get(), false);
        EXPECT_STREQ(cdr().m_bgAccessCode, "81");
        EXPECT_STREQ(cdr().m_origDialledDigits, c.kept);
    }
    // An access code already in the record is kept.
    m_ctx->freeContext();
    m_ctx->initContext();
    groups(10, -1);
    XLA::XlaCallInfo info;
    std::strcpy(info.m_accessCode, "81");
    m_ctx->setCallInfo(info);
    cdr().setOrigDN("15551234567");
    std::strcpy(cdr().m_bgAccessCode, "9");
    std::strcpy(cdr().m_origDialledDigits, "815551234");
    storeOrigBG_CDRData(m_ctx.get(), false);
    EXPECT_STREQ(cdr().m_bgAccessCode, "9");
    EXPECT_STREQ(cdr().m_origDialledDigits, "815551234");
}

TEST_F(UceAsCdrDataTest, TerminatingBusinessGroupData)
{
    struct Case
    {
        const char* name;
        bool services;
        int32_t calling, called;
        bool swapped;
        const char* origCustomer;
        const char* customer;
        int termFac, origFac;
        const char* station;
    };
    const Case cases[] = {
        {"station", true, -1, 10, false, "", "CUST000010", 1, 3, "2345678"},
        {"swapped reads the calling group", true, 10, -1, true, "", "CUST000010", 1, 3, "2345678"},
        {"no group, originating group known: off-net", true, 10, -1, false, "CUST000010", "", 5, 3, ""},
        {"no group, no originating group: originating type cleared", true, -1, -1, false, "", "", 0, 0, ""},
        {"no call records", true, -1, 20, false, "CUST000010", "", 5, 3, ""},
        {"no services context", false, 0, 0, false, "", "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ctx->freeContext();
        m_ctx->initContext();
        if (c.services) groups(c.calling, c.called);
        std::strncpy(cdr().m_origMdrCustomerId, c.origCustomer, 10);
        cdr().m_origFacType = 3;
        cdr().setDestDN("12345678");
        storeTermBG_CDRData(m_ctx.get(), c.swapped);
        EXPECT_EQ(field(cdr().m_termMdrCustomerId, 10), c.customer);
        EXPECT_EQ(cdr().m_termFacType, c.termFac);
        EXPECT_EQ(cdr().m_origFacType, c.origFac);
        EXPECT_EQ(field(cdr().m_termStationId, 7), c.station);
    }
}

TEST_F(UceAsCdrDataTest, CallCompletionCode)
{
    struct Case
    {
        int32_t code;
        XLA::XlaReturnCode response;
        int32_t sec, usec;
        int expected;
    };
    const Case cases[] = {
        {-1, XLA::XLA_RC_INVALID_ADDRESS, 5, 0, 2}, {-1, XLA::XlaReturnCode(4), 5, 0, 2},
        {-1, XLA::XlaReturnCode(16), 5, 0, 2},     {-1, XLA::XlaReturnCode(19), 5, 0, 2},
        {-1, XLA::XlaReturnCode(13), 0, 0, 5},     {-1, XLA::XLA_RC_SUCCESS, 0, 40000, 8},
        {-1, XLA::XLA_RC_SUCCESS, 0, 50000, 0},    {-1, XLA::XLA_RC_SUCCESS, 1, 0, 0},
        {6, XLA::XLA_RC_INVALID_ADDRESS, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.response << " " << c.usec);
        cdr().clearCDR();
        std::memcpy(cdr().m_origMdrCustomerId, "CUST000010", 10);  // a full field has no NUL
        cdr().m_bgCallCompletionCode = 99;
        cdr().m_elapsedCallTime.tv_sec = c.sec;
        cdr().m_elapsedCallTime.tv_usec = c.usec;
        m_ctx->updRouteResponse(c.response);
        setCDRBGCallCompl(m_ctx.get(), c.code);
        EXPECT_EQ(cdr().m_bgCallCompletionCode, c.expected);
    }
    // Without an originating business group nothing is written.
    cdr().clearCDR();
    cdr().m_bgCallCompletionCode = 99;
    setCDRBGCallCompl(m_ctx.get(), 3);
    EXPECT_EQ(cdr().m_bgCallCompletionCode, 99);
}

// An ANSWER whose B side learnt host and user from an ENUM query: the
// record's egress endpoint (no brackets) and destination; the marks leave the
// message. Without a SIP B leg nothing changes.
TEST_F(UceAsCdrDataTest, DestinationFromEnumQuery)
{
    static cUceAnswer answer;
    for (const bool sipB : {true, false}) {
        SCOPED_TRACE(sipB ? "SIP B leg" : "other B leg");
        m_ctx->freeContext();
        m_ctx->initContext();
        m_ctx->setLegSignalingManagerType(1, sipB ? UCE_SIP_SM : UCE_CLCC_SM);
        answer = cUceAnswer();
        answer.m_messageId = UCE_MSGTYPE_ANSWER;
        setParam(answer, UCE_MSGPARAM_EXT3_HOST_FROM_ENUM_QUERY);
        setParam(answer, UCE_MSGPARAM_EXT3_USER_FROM_ENUM_QUERY);
        std::strcpy(answer.m_hostFromEnumQuery, "[2001:db8::7]");
        std::strcpy(answer.m_userFromEnumQuery, "+4930123456");
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&answer);
        storeDestInfoRecvFromUagateInCDR();
        EXPECT_STREQ(cdr().getEgressSIPEndpoint(), sipB ? "2001:db8::7" : "");
        EXPECT_STREQ(cdr().getDestDN(), sipB ? "+4930123456" : "");
        EXPECT_EQ(hasParam(answer, UCE_MSGPARAM_EXT3_HOST_FROM_ENUM_QUERY), !sipB);
        EXPECT_EQ(hasParam(answer, UCE_MSGPARAM_EXT3_USER_FROM_ENUM_QUERY), !sipB);
    }
}

TEST_F(UceAsCdrDataTest, SubscriberAddressesByMessage)
{
    static cUceSetup setup;
    static cUceAddrCompl acm;
    static cUceAnswer answer;
    static cUceRelease release;
    setup = cUceSetup();
    setup.m_messageId = UCE_MSGTYPE_SETUP;
    setup.m_callingPartySubAddress.m_host.setHostAddress("2001:db8::1");
    acm = cUceAddrCompl();
    acm.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
    acm.m_alertingPartyAddress.m_host.setHostAddressDomainName("b.example.net");
    answer = cUceAnswer();
    answer.m_messageId = UCE_MSGTYPE_ANSWER;
    answer.m_connectedPartySubaddress.m_host.setHostAddress("192.0.2.9");
    release = cUceRelease();
    release.m_messageId = UCE_MSGTYPE_RELEASE;

    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&setup);
    setCDRSubscriberIPAdddrs();
    EXPECT_EQ(std::string(cdr().getIngressSIPEndpoint()).find_first_of("[]"), std::string::npos);
    EXPECT_NE(std::string(cdr().getIngressSIPEndpoint()).find("2001:db8::1"), std::string::npos);
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
    setCDRSubscriberIPAdddrs();
    EXPECT_STREQ(cdr().getEgressSIPEndpoint(), "b.example.net");
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&answer);
    setCDRSubscriberIPAdddrs();
    EXPECT_STREQ(cdr().getEgressSIPEndpoint(), "192.0.2.9");
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&release);
    setCDRSubscriberIPAdddrs();
    EXPECT_STREQ(cdr().getEgressSIPEndpoint(), "192.0.2.9");
    EXPECT_NE(std::string(cdr().getIngressSIPEndpoint()).find("2001:db8::1"), std::string::npos);
}

// The record's time zone comes from the time-zone table: offsets from -720
// to 840 minutes are taken, others refused (the record keeps its offset);
// "LOCAL", an unknown name and an empty offset change nothing.
TEST_F(UceAsCdrDataTest, TimeZoneOffset)
{
    struct Zone { const char* name; const char* offset; };
    for (const Zone z : {Zone{"EAST", "840"}, Zone{"WEST", "-720"}, Zone{"FAR", "841"}, Zone{"FARWEST", "-721"},
                         Zone{"BLANK", ""}}) {
        RSS::TimezoneEntry e;
        std::strcpy(e.m_name, z.name);
        std::strcpy(e.m_offsetMinutes, z.offset);
        ASSERT_EQ(RSS::rssSeedTimezone(e), RSS::RSS_OK) << z.name;
    }
    struct Case { const char* name; int64_t offset; };
    const Case cases[] = {{"EAST", 840}, {"FAR", 840}, {"WEST", -720}, {"FARWEST", -720}, {"LOCAL", -720},
                          {"NOWHERE", -720}, {"BLANK", -720}, {"", -720}};
    for (const Case& c : cases) {
        updateCDR_Timezone(c.name);
        EXPECT_EQ(cdr().m_timeZoneOffset, c.offset) << c.name;
    }
}

// A refused offset is named on the call record's own trace (channel 1800,
// level 4, written while the record's trace switch is on), an accepted one
// is not.
TEST_F(UceAsCdrDataTest, RefusedTimeZoneOnTheRecordsTrace)
{
    for (const auto& [name, offset] : {std::pair{"TOOFAR", "900"}, std::pair{"NEAR", "60"}}) {
        RSS::TimezoneEntry e;
        std::strcpy(e.m_name, name);
        std::strcpy(e.m_offsetMinutes, offset);
        ASSERT_EQ(RSS::rssSeedTimezone(e), RSS::RSS_OK) << name;
    }
    const bool saved = UscPlatform::getTrace();
    UscPlatform::setTrace(true);
    const auto since = [](std::size_t from) {
        OpRttReopen();
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        return from < all.size() ? all.substr(from) : std::string();
    };
    const std::size_t start = since(0).size();
    updateCDR_Timezone("NEAR");
    EXPECT_EQ(cdr().m_timeZoneOffset, 60);
    const std::string accepted = since(start);
    EXPECT_EQ(accepted.find("CDR - Timezone improperly set"), std::string::npos) << accepted;
    updateCDR_Timezone("TOOFAR");
    EXPECT_EQ(cdr().m_timeZoneOffset, 60);
    const std::string refused = since(start + accepted.size());
    const std::size_t at = refused.find("CDR - Timezone improperly set");
    ASSERT_NE(at, std::string::npos) << refused;
    // The record's trace switch governs it.
    UscPlatform::setTrace(false);
    const std::size_t before = since(0).size();
    updateCDR_Timezone("TOOFAR");
    EXPECT_EQ(since(before).find("CDR - Timezone improperly set"), std::string::npos);
    UscPlatform::setTrace(saved);
}

// The digits the caller dialled: the original called number of a redirected
// call, with the switch's national or international prefix in front once;
// else the called number; stored once. A destination number set by a
// service stays.
TEST_F(UceAsCdrDataTest, OriginalDialledDigitsAndDestination)
{
    const cQuvMainParms saved = QuvMainParms;
    std::strcpy(QuvMainParms.nationalPrefix, "0");
    std::strcpy(QuvMainParms.internationalPrefix, "00");
    struct Case { const char* name; const char* orig; int32_t noa; const char* digits; };
    const Case cases[] = {
        {"national", "301234", 3, "0301234"},
        {"national with prefix", "0301234", 3, "0301234"},
        {"international", "49301234", 4, "0049301234"},
        {"other nature", "301234", 1, "301234"},
        {"not redirected", nullptr, 0, "5552200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ctx->freeContext();
        m_ctx->initContext();
        cUceSetup setup;
        setup.m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY;
        setup.m_calledParty.setE164Address("5552200");
        if (c.orig != nullptr) {
            setup.m_existingMsgParameters |= UCE_MSGPARAM_ORIG_CALLED_PARTY | UCE_MSGPARAM_REDIRECTING_INFO;
            setup.m_origCalledParty.m_numInfo.m_number.setDn(c.orig);
            setup.m_origCalledParty.m_numInfo.m_noa = c.noa;
        }
        ExtractWriteDN_inCDR(&setup, m_ctx.get());
        EXPECT_STREQ(cdr().m_origDialledDigits, c.digits);
        EXPECT_STREQ(cdr().getDestDN(), "5552200");
        setup.m_calledParty.setE164Address("5559999");
        m_ctx->setStatusIndication(0x8000000);
        ExtractWriteDN_inCDR(&setup, m_ctx.get());
        EXPECT_STREQ(cdr().m_origDialledDigits, c.digits) << "stored once";
        EXPECT_STREQ(cdr().getDestDN(), "5552200") << "kept as the service set it";
    }
    QuvMainParms = saved;
}

// A called host address is the destination when it is numeric or a domain
// name; an address still in an ENUM form names none and the destination
// stays as it was.
TEST_F(UceAsCdrDataTest, DestinationFromACalledHostAddress)
{
    struct Case { const char* name; int32_t kind; int32_t subKind; const char* dest; };
    const Case cases[] = {
        {"IPv4 numeric", UCE_ADDRESS_TYPE_IPV4, UCE_IP_ADDRESS_BINARY, "192.0.2.7"},
        {"domain name", UCE_ADDRESS_TYPE_IPV4, UCE_IP_ADDRESS_DOMAIN_NAME, "192.0.2.7"},
        {"IPv6 numeric", UCE_ADDRESS_TYPE_IPV6, UCE_IP_ADDRESS_BINARY, "192.0.2.7"},
        {"ENUM", UCE_ADDRESS_TYPE_IPV4, UCE_IP_ADDRESS_ENUM, "5550001"},
        {"ENUM query", UCE_ADDRESS_TYPE_IPV4, UCE_IP_ADDRESS_ENUM_QUERY, "5550001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ctx->freeContext();
        m_ctx->initContext();
        cdr().setDestDN("5550001");
        cUceSetup setup;
        setup.m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY;
        setup.m_calledParty.init();
        setup.m_calledParty.m_addressType = c.kind;
        setup.m_calledParty.m_ip.m_ipAddressType = c.subKind;
        ASSERT_TRUE(setup.m_calledParty.m_ip.m_hostAddress.setHostAddress("192.0.2.7"));
        ExtractWriteDN_inCDR(&setup, m_ctx.get());
        EXPECT_STREQ(cdr().getDestDN(), c.dest);
    }
}

// The attempt indicator of a release cause, and when a release replaces the
// indicator: causes 16 and 31 always, others only over the indicators 13
// and 10 (the latter for a record of kind 100). Release reason 45 completes
// with 128 whatever the cause.
TEST_F(UceAsCdrDataTest, AttemptAndCompleteIndicatorsAtRelease)
{
    struct Map { int32_t cause; int32_t reason; uint8_t attempt; };
    for (const Map m : {Map{31, 0, 0}, Map{16, 0, 0}, Map{17, 0, 1}, Map{63, 0, 2}, Map{47, 0, 3}, Map{19, 0, 5},
                        Map{41, 0, 6}, Map{1, 0, 8}, Map{20, 0, 9}, Map{21, 44, 12}, Map{21, 0, 8}, Map{200, 0, 7},
                        Map{0, 0, 7}})
        EXPECT_EQ(convertUceCauseToCdrAttempt(m.cause, m.reason), m.attempt) << m.cause << "/" << m.reason;

    struct Case { uint8_t before; int16_t kind; int32_t cause; int32_t reason; uint8_t attempt; uint8_t complete; };
    const Case cases[] = {
        {4, 0, 31, 0, 0, 31},   {4, 0, 41, 0, 4, 41},  {13, 0, 41, 0, 6, 41},
        {10, 100, 41, 0, 6, 41}, {10, 0, 41, 0, 10, 41}, {4, 0, 41, 45, 4, 128},
    };
    for (const Case& c : cases) {
        cdr().setAttempt(c.before);
        cdr().m_recordType = c.kind;
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_RELEASE_REASON;
        rel.m_causeValue = c.cause;
        rel.m_internalReleaseReason = c.reason;
        setCDRAtRelease(rel, m_ctx.get());
        EXPECT_EQ(cdr().getAttemptIndicator(), c.attempt) << int(c.before) << " " << c.cause;
        EXPECT_EQ(cdr().getCompleteIndicator(), c.complete) << int(c.before) << " " << c.cause;
    }
    cdr().m_recordType = 0;

    // The completion follows the RELEASE whether or not it marks its cause
    // and reason present: an indicator set earlier (7 at the answer) does
    // not survive a RELEASE without a cause.
    struct Unmarked { int32_t cause; int32_t reason; uint8_t complete; };
    for (const Unmarked u : {Unmarked{0, 0, 0}, Unmarked{17, 0, 17}, Unmarked{0, 45, 128}, Unmarked{0x110, 0, 0x10}}) {
        cdr().setComplete(7);
        cUceRelease rel;
        rel.m_causeValue = u.cause;
        rel.m_internalReleaseReason = u.reason;
        setCDRAtRelease(rel, m_ctx.get());
        EXPECT_EQ(cdr().getCompleteIndicator(), u.complete) << u.cause << "/" << u.reason;
    }
}

// The codec data of both sides come from the B side's negotiator; a traced
// call also shows that negotiator's media in the trace (the negotiator's
// lines), an untraced call does not.
TEST_F(UceAsCdrDataTest, CodecDataTraceTheNegotiatorsMediaOfATracedCall)
{
    const char* const before = std::getenv("VYT_LOG_DIR");
    const std::string savedDir = before != nullptr ? before : "";
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDir("uceascodec-trace-").c_str(), 1);
    OpRttReopen();
    cSdpNegotiator sdp;
    ASSERT_EQ(sdp.sdpParse("v=0\r\no=- 1 1 IN IP4 10.9.8.7\r\ns=-\r\nc=IN IP4 10.9.8.7\r\nt=0 0\r\n"
                           "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n",
                           0),
              0);
    ASSERT_EQ(m_ctx->setSdpNegotiator(sdp, 1), 1);
    ASSERT_GT(negotTrcManager.facilityId(), 0);
    ASSERT_EQ(OpRttSetFacilityMask(negotTrcManager.facilityId(), 2), 0);
    const std::string media = "address:10.9.8.7,";
    const auto shown = [&] {
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        std::size_t n = 0;
        for (std::size_t at = all.find(media); at != std::string::npos; at = all.find(media, at + 1)) ++n;
        return n;
    };
    const int savedId = globalCallTrace_id;
    struct Case { int traceId; void (*store)(); std::size_t lines; };
    std::size_t total = 0;
    for (const Case c : {Case{0, storeOrigQosToCdr, 0}, Case{0, storeTermQosToCdr, 0}, Case{12, storeOrigQosToCdr, 1},
                         Case{12, storeTermQosToCdr, 1}}) {
        globalCallTrace_id = c.traceId;
        c.store();
        total += c.lines;
        EXPECT_EQ(shown(), total) << c.traceId;
    }
    globalCallTrace_id = savedId;
    EXPECT_EQ(cdr().m_origCodec.m_present, 1);
    EXPECT_EQ(cdr().m_termCodec.m_present, 1);
    OpRttSetFacilityMask(negotTrcManager.facilityId(), 0);
    if (savedDir.empty())
        ::unsetenv("VYT_LOG_DIR");
    else
        ::setenv("VYT_LOG_DIR", savedDir.c_str(), 1);
    OpRttReopen();
}

// The long-call timer waits until the call has lasted a day, then runs to
// the next local midnight; an intermediate period of a day or more starts it
// at once.
TEST_F(UceAsCdrDataTest, LongCallTimeout)
{
    const int32_t saved = UceStableCallCDRTMO;
    const int64_t now = std::time(nullptr);
    UceStableCallCDRTMO = 1800000;
    EXPECT_EQ(getLongCallDurationTimeout(now - 86000), 0);
    const int dueLong = getLongCallDurationTimeout(now - 90000);
    EXPECT_GE(dueLong, 1);
    EXPECT_LE(dueLong, 86400);
    UceStableCallCDRTMO = 90000000;
    const int dueAtOnce = getLongCallDurationTimeout(now);
    EXPECT_GE(dueAtOnce, 1);
    EXPECT_LE(dueAtOnce, 86400);
    UceStableCallCDRTMO = saved;
}

namespace
{
// The set-up record data of a call from a subscriber, with the translation
// data of the test's own.
class UceAsCdrSetupTest : public UceAsCdrDataTest
{
protected:
    void SetUp() override
    {
        UceAsCdrDataTest::SetUp();
        XLA::xlaSetDbPath(DAL::dalDbPath() + ".xla");
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        UceAsCdrDataTest::TearDown();
    }
    static void subscriber(int32_t index, const char* dn, const char* bgId, const char* department)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, "1");
        std::strcpy(rec.m_BusinessGroupId, bgId);
        std::strcpy(rec.m_Department, department);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    static void endpoint(int32_t epId, const char* alias, uint32_t attributes)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_attributes = attributes;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
    }
    static cUceSetup& setupFrom(const char* calling)
    {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_existingMsgParameters |= UCE_MSGPARAM_CALLING_PARTY | UCE_MSGPARAM_CALLED_PARTY;
        setup.m_callingParty.m_address.setE164Address(calling);
        setup.m_calledParty.setE164Address("5552200");
        return setup;
    }
    void fresh(bool subscriberCalls, int32_t aLegKind = UCE_SIP_SM)
    {
        m_ctx->freeContext();
        m_ctx->initContext();
        m_ctx->setLegSignalingManagerType(0, aLegKind);
        if (subscriberCalls) {
            cMsgSubDn dn{};
            dn.setDn("5550000");
            m_ctx->setSelectedDn(dn, 0);
        }
    }
};
} // namespace

// A keyset line is recorded under the prime line the SETUP names, when the
// caller is a subscriber, its number a keyset device and the SETUP is marked
// as a keyset call; otherwise the record names no customer.
TEST_F(UceAsCdrSetupTest, KeysetLineRecordedUnderItsPrimeLine)
{
    endpoint(31, "5553101", XLA::EP_ATTR_KEYSET);
    endpoint(32, "5553102", 0);
    struct Case { const char* name; const char* calling; bool subscriber; bool marked; const char* prime; const char* customer; };
    const Case cases[] = {
        {"keyset line", "5553101", true, true, "5553100", "5553100"},
        {"not marked", "5553101", true, false, "5553100", ""},
        {"no prime line", "5553101", true, true, "", ""},
        {"no keyset device", "5553102", true, true, "5553100", ""},
        {"not a subscriber", "5553101", false, true, "5553100", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.subscriber);
        cUceSetup& setup = setupFrom(c.calling);
        if (c.marked) {
            setParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
            setup.m_setupOptionBits |= UCE_SETUP_BITS_KEYSET_CALL;
        }
        setup.m_origCallingPartyInfo.m_primeDn.setDn(c.prime);
        storeInitialCDRCallData(m_ctx.get(), &setup);
        EXPECT_EQ(field(cdr().m_customer, sizeof cdr().m_customer), c.customer);
        EXPECT_STREQ(cdr().getOrigDN(), c.calling);
    }
}

// The record names the engine's host as the distributor read it at start,
// cut to the field's 16 characters without a terminator.
TEST_F(UceAsCdrSetupTest, HostNameIsTheEnginesHost)
{
    char saved[sizeof UCE_localHostName];
    std::memcpy(saved, UCE_localHostName, sizeof saved);
    for (const char* host : {"engine-7", "engine-host-of-the-node"}) {
        SCOPED_TRACE(host);
        std::strcpy(UCE_localHostName, host);
        fresh(false);
        storeInitialCDRCallData(m_ctx.get(), &setupFrom("5554500"));
        EXPECT_EQ(field(cdr().m_hostName, sizeof cdr().m_hostName), std::string(host).substr(0, 16));
    }
    std::memcpy(UCE_localHostName, saved, sizeof saved);
}

// A recording leg (signalling manager kind 4) takes the business group of
// the subscriber its ANI names as the originating customer, when the group
// keeps call records; other legs, other groups and bad ANIs leave it empty.
TEST_F(UceAsCdrSetupTest, RecordingLegCustomerFromItsAni)
{
    subscriber(901, "5554001", "10", "");
    subscriber(902, "5554002", "20", "");
    subscriber(903, "5554003", "", "");
    struct Case { const char* name; int32_t leg; const char* ani; const char* customer; };
    const Case cases[] = {
        {"recording leg", UCE_SRS_SM, "5554001", "CUST000010"},
        {"group without call records", UCE_SRS_SM, "5554002", ""},
        {"subscriber without group", UCE_SRS_SM, "5554003", ""},
        {"no subscriber", UCE_SRS_SM, "5554999", ""},
        {"no ANI", UCE_SRS_SM, nullptr, ""},
        {"SIP leg", UCE_SIP_SM, "5554001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(false, c.leg);
        cUceSetup& setup = setupFrom("5554500");
        if (c.ani != nullptr) {
            setup.m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
            setup.m_chargeNumber.setDn(c.ani);
        }
        storeInitialCDRCallData(m_ctx.get(), &setup);
        EXPECT_EQ(field(cdr().m_origMdrCustomerId, 10), c.customer);
    }
}

// A subscriber's call is recorded with the department of the caller's
// profile (a department id); an unknown or missing department, or a call
// authorised by its endpoint, records none. The extension text is copied.
TEST_F(UceAsCdrSetupTest, DepartmentAndExtensionText)
{
    ASSERT_EQ(RSS::rssSeedBgDepartment(4, "Sales and Service"), RSS::RSS_OK);
    EXPECT_EQ(RSS::rssSeedBgDepartment(0, "zero"), RSS::RSS_BAD_ARGUMENT);
    EXPECT_EQ(RSS::rssSeedBgDepartment(5, std::string(61, 'x').c_str()), RSS::RSS_BAD_ARGUMENT);
    subscriber(911, "5555001", "", "4");
    subscriber(912, "5555002", "", "9");
    subscriber(913, "5555003", "", "");
    subscriber(914, "5555004", "", "4x");
    // A name that fills the field whole is kept whole (no terminator).
    const std::string full(60, 'D');
    ASSERT_EQ(RSS::rssSeedBgDepartment(6, full.c_str()), RSS::RSS_OK);
    subscriber(915, "5555005", "", "6");
    struct Case { const char* calling; int32_t auth; const char* department; };
    const Case cases[] = {
        {"5555001", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, "Sales and Service"},
        {"5555002", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, ""},
        {"5555003", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, ""},
        {"5555004", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, ""},
        {"5555005", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, full.c_str()},
        {"5555001", XLA::XLA_AUTH_SVC_BASED_ON_EP, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.calling << "/" << c.auth);
        fresh(true);
        cUceSetup& setup = setupFrom(c.calling);
        setup.m_accountAuth = c.auth;
        setParam(setup, UCE_MSGPARAM_TARGET_TEXT);
        std::strcpy(setup.m_targetText, "ext 42");
        storeInitialCDRCallData(m_ctx.get(), &setup);
        updateCDR_Based_On_Account_Auth(&setup, m_ctx.get());
        EXPECT_EQ(field(cdr().m_bgDepartmentName, sizeof cdr().m_bgDepartmentName), c.department);
        EXPECT_STREQ(cdr().m_extensionText, "ext 42");
    }
}

// An emergency call's URN replaces the dialled digits just stored, unless
// the URN went out as the request URI or the SETUP has no bit-wise data;
// it also replaces digits stored earlier.
TEST_F(UceAsCdrSetupTest, EmergencyUrnOverridesTheDialledDigits)
{
    struct Case { const char* name; const char* urn; bool bitwise; bool requestUri; bool storedBefore; const char* digits; };
    const Case cases[] = {
        {"URN", "urn:service:sos", true, false, false, "urn:service:sos"},
        {"URN over earlier digits", "urn:service:sos", true, false, true, "urn:service:sos"},
        {"no URN", "", true, false, false, "5552200"},
        {"no bit-wise data", "urn:service:sos", false, false, false, "5552200"},
        {"URN as request URI", "urn:service:sos", true, true, false, "5552200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(false);
        if (c.storedBefore) std::strcpy(cdr().m_origDialledDigits, "911");
        cUceSetup& setup = setupFrom("5556001");
        std::strcpy(setup.m_ng911Data.m_urn, c.urn);
        if (c.bitwise) setParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
        if (c.requestUri) setup.m_setupOptionBits |= UCE_SETUP_BITS_NG911_REQUEST_URI;
        ExtractWriteDN_inCDR(&setup, m_ctx.get());
        EXPECT_STREQ(cdr().m_origDialledDigits, c.storedBefore && c.urn[0] == '\0' ? "911" : c.digits);
    }
}

// A SETUP from an endpoint (authorisation by endpoint) brings the call's
// global ids: a record that already has an id keeps it; a SETUP without a
// call id gets a new call id and a new thread id, the thread id it carried
// not kept; a SETUP without a thread id, where the record has none, gets a
// new thread id and with it a new call id, the call id it carried or the
// record had not kept; a SETUP with both gives both.
TEST_F(UceAsCdrSetupTest, GlobalIdsFromAnEndpointsSetup)
{
    struct Case {
        const char* name;
        int32_t cdrGid, cdrTid;      // the record's ids before (-1: none)
        int32_t setupGid, setupTid;  // the SETUP's ids (-1: not carried)
        int32_t gid, tid;            // the record's ids after (0: a new one)
    };
    const Case cases[] = {
        {"both carried", -1, -1, 501, 601, 501, 601},
        {"call id only", -1, -1, 502, -1, 0, 0},
        {"record has a call id, no thread id carried", 406, -1, 506, -1, 0, 0},
        {"thread id only", -1, -1, -1, 603, 0, 0},
        {"none carried", -1, -1, -1, -1, 0, 0},
        {"record has a call id", 404, -1, 504, 604, 404, 604},
        {"record has both", 405, 705, 505, 605, 405, 705},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(false);
        cdr().m_gidSequence = c.cdrGid;
        cdr().m_tidSequence = c.cdrTid;
        cUceSetup& setup = setupFrom("5556001");
        setup.m_accountAuth = XLA::XLA_AUTH_SVC_BASED_ON_EP;
        if (c.setupGid != -1) {
            setParam(setup, UCE_MSGPARAM_EXT2_GID_DATA);
            setup.m_gidData.globalCallIDSequence = c.setupGid;
            std::strcpy(setup.m_gidData.m_node, "GNODE");
        }
        if (c.setupTid != -1) {
            setParam(setup, UCE_MSGPARAM_EXT2_TID_DATA);
            setup.m_tidData.threadIDSequence = c.setupTid;
            std::strcpy(setup.m_tidData.m_node, "TNODE");
        }
        updateCDR_Based_On_Account_Auth(&setup, m_ctx.get());
        if (c.gid != 0) {
            EXPECT_EQ(cdr().m_gidSequence, c.gid);
        } else {
            EXPECT_NE(cdr().m_gidSequence, -1);
            EXPECT_NE(cdr().m_gidSequence, c.setupGid);
            EXPECT_NE(cdr().m_gidSequence, c.cdrGid);
            // The new call id goes out with the SETUP too.
            EXPECT_EQ(setup.m_gidData.globalCallIDSequence, cdr().m_gidSequence);
        }
        if (c.tid != 0) {
            EXPECT_EQ(cdr().m_tidSequence, c.tid);
        } else {
            EXPECT_NE(cdr().m_tidSequence, -1);
            EXPECT_NE(cdr().m_tidSequence, c.setupTid);
            // The new thread id goes out with the SETUP too.
            EXPECT_EQ(setup.m_tidData.threadIDSequence, cdr().m_tidSequence);
        }
    }
}
