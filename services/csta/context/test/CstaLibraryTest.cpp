// The CSTA library of the plug-in on a record of the test's own: trace
// names, device-role bounds, cause mapping, reported call ids and the flag
// words of both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaCallInfo.h"
#include "UceCsta.h"
#include "UceEvent.h"
#include "UceSetup.h"
#include "UceGlobals.h"
#include <string>
#include "CstaMarshalled.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaTraceFile.h"
#include "CstaStrFunctions.h"
#include "UceCstaDevice.h"
#include "SvcServicesContext.h"
#include "SvcCallServices.h"
#include "CstaTestCallAccess.h"
#include "CstaMessageAccess.h"
#include "CstaShared.h"
#include "UceFSModel.h"
#include "UceSvcModel.h"
#include "cUceRWCallContext.h"

TEST(CstaNames, StatesEventsRequestsAndFormats)
{
    struct Case
    {
        const char* (*fn)(int);
        int value;
        const char* expect;
    } cases[] = {
        {CstaAStateIdToStr, -1, "NO_STATE_CHANGE"},       {CstaAStateIdToStr, -2, "UNKNOWN State: -2"},
        {CstaAStateIdToStr, 16, "UNKNOWN State: 16"},     {CstaBStateIdToStr, 2, "UNKNOWN State: 2"},
        {CstaBStateIdToStr, 36, "CstaBOffered"},          {CstaAStateIdToStr, 36, "UNKNOWN State: 36"},
        {CstaAStateIdToStr, 0, "CstaInactive"},           {CstaBStateIdToStr, 47, "CstaWaitThrowbackResp"},
        {CstaAStateIdToStr, 11, "CstaInWhisperMonitor"},  {CstaEventIdToStr, 18, "unknown event ID"},
        {CstaEventIdToStr, 26, "SERVICECOMPLETIONFAILURE"}, {CstaRequestIdToStr, 23, "AREUTHERE???"},
        {CstaRequestIdToStr, 19, "UNKNOWN CSTA Request: 19"}, {CstaResultCategoryToStr, 4, "PERFORMANCEMANAGEMENT_ERRORS"},
        {CstaResultCategoryToStr, 5, "PERFORMANCEMANAGEMENT_ERRORS"}, {CstaCallCharacteristicToStr, 3, "CC_UNKNOWN"},
        {CstaUceEventIdToStr, 199, "EvUCECstaSendEventTimer"}, {CstaUceEventIdToStr, 200, "**UNKNOWN**"},
        {CstaUceEventIdToStr, -1, "****UNKNOWN****"},       {CstaEpAccountAuthToStr, 0, "UNKNOWN EP Account Authorization Type: 0"},
        {CstaEpAccountAuthToStr, -3, "XLA_AUTH_SVCS_IGNORED"}, {CstaDeviceRoleToStr, 18, "CSTA_DEVICE_ROLE UNKNOWN"},
        {CstaCauseIdToStr, 17, "CSTA_CAUSE_REDIRECTED"},   {CstaConnStateToStr, 9, "UNKNOWN CSTA State: 9"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.fn(c.value), c.expect) << c.value;
    EXPECT_STREQ(CstaCallCharacteristicMapToStr(0x1100), " PRIV  ENCRYPT ");
    EXPECT_STREQ(CstaCallCharacteristicMapToStr(0x2000), "");
    sReportedCallId zero{};
    EXPECT_STREQ(CstaCallIdToStr(&zero), "");
    EXPECT_STREQ(CstaCallIdToStr(nullptr), "CstaCallIdToStr parameter ERROR");
    sCommonContextId ctx{};
    EXPECT_STREQ(CstaCtxToStr(&ctx), "00000000000000000000000000000000");
    zero.m_callId[0] = 0xAB;
    EXPECT_STREQ(CstaCallIdToStr(&zero), "AB000000000000000000000000000000");
    EXPECT_STREQ(CstaAliDBInfoStrMerge("db", 7), "db:7");
}

// Every byte value prints as its two upper-case hex digits, in order, in the
// ring's text and in a held one alike.
TEST(CstaStrFunctions, ContextNamesPrintEveryByteValue)
{
    for (int first = 0; first < 256; first += 16)
    {
        sCommonContextId ctx{};
        char expect[33] = {};
        for (int i = 0; i < 16; ++i)
        {
            ctx.contextName[i] = static_cast<uint8_t>(first + i);
            char digits[8];
            std::snprintf(digits, sizeof digits, "%02X", first + i);
            std::memcpy(expect + 2 * i, digits, 2);
        }
        EXPECT_STREQ(CstaCtxToStr(&ctx), expect);
        EXPECT_STREQ(sCstaCtxText(&ctx).c_str(), expect);
    }
}

// A trace line prints the call's own context and the context a request
// names: both texts, taken in one expression, stay what they were.
TEST(CstaStrFunctions, TwoContextsInOneLineStayApart)
{
    sCommonContextId own{}, partner{};
    own.contextName[0] = 0x02;
    partner.contextName[0] = 0x01;
    char line[128];
    std::snprintf(line, sizeof line, "(%s) PartnerCtx=%s", CstaCtxToStr(&own), CstaCtxToStr(&partner));
    EXPECT_STREQ(line, "(02000000000000000000000000000000) PartnerCtx=01000000000000000000000000000000");
}

// A handler holds its call's text for all its traces: the same text as the
// ring's, still whole after the ring went round, and the name as it was
// when the text was made, even when the first line comes after the current
// context moved on.
TEST(CstaStrFunctions, AHeldContextTextOutlivesTheRing)
{
    sCommonContextId own{};
    own.contextName[0] = 0xC3;
    own.contextName[15] = 0x5A;
    const sCstaCtxText held(&own);
    const std::string ownText = CstaCtxToStr(&own);
    own.contextName[0] = 0x11;
    EXPECT_STREQ(held.c_str(), ownText.c_str());
    sCommonContextId other{};
    for (int i = 0; i < 9; ++i)
        CstaCtxToStr(&other);
    EXPECT_STREQ(held.c_str(), "C300000000000000000000000000005A");
    EXPECT_STREQ(sCstaCtxText(nullptr).c_str(), "");
}

TEST(CstaRecord, RolesOutsideTheTableAreRefused)
{
    std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
    g_pCstaSvcCtx = &svc_data->m_side[0];
    g_pCstaSvcCtx->m_device[CSTA_A_PARTY].infoAvailability = 1;
    EXPECT_TRUE(CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY));
    EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_ACTIVE].infoAvailability, 1);
    for (int32_t role : {-1, 17, 100})
    {
        EXPECT_FALSE(CstaSetDeviceInfo(role, CSTA_A_PARTY)) << role;
        EXPECT_FALSE(CstaSetDeviceInfo(CSTA_ACTIVE, role)) << role;
        EXPECT_FALSE(CstaClearDeviceInfo(role)) << role;
    }
    EXPECT_EQ(svc_data->m_side[1].m_device[0].infoAvailability, 0) << "nothing written past the table";
    g_pCstaSvcCtx = nullptr;
}

TEST(CstaConvert, ReleaseCausesRedirectionsAndSilmErrors)
{
    struct Release
    {
        int32_t cause, reason;
        bool flag;
        int32_t expect;
    } releases[] = {{31, 0, true, 67},  {31, 37, true, 67}, {31, 0, false, 3},  {18, 37, false, 50}, {19, 37, false, 21},
                    {18, 5, false, 21}, {0, 0, false, 16},  {127, 0, false, 16}, {382, 0, false, 16}, {1, 0, false, 23},
                    {17, 0, false, 15}, {34, 0, false, 15}, {20, 0, false, 18}, {21, 0, false, 6},  {23, 0, false, 17},
                    {47, 0, false, 25}, {65, 0, false, 74}, {88, 0, false, 56}, {102, 0, false, 69}, {44, 0, false, 3}};
    for (const Release& r : releases)
        EXPECT_EQ(CstaGetCause(r.cause, r.reason, r.flag), r.expect) << r.cause << "/" << r.reason;

    std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
    g_pCstaSvcCtx = &svc_data->m_side[1];
    struct Redir
    {
        int32_t reason, event, expect;
    } redirs[] = {{1, 0, 10}, {2, 0, 11}, {3, 0, 12},  {13, 0, 12}, {5, 0, 17}, {6, 0, 13},  {12, 0, 13}, {11, 0, 16},
                  {14, 0, 17}, {14, 8, 21}, {14, 21, 21}, {15, 0, 28}, {16, 0, 31}, {17, 0, 31}, {18, 0, 67}, {21, 0, 17},
                  {-4, 0, 17}};
    for (const Redir& r : redirs)
    {
        g_pCstaSvcCtx->m_currentEvent = r.event;
        EXPECT_EQ(CstaRedirReasonToCstaCause(r.reason), r.expect) << r.reason;
    }
    // Reason 14 during call-management information: not answered only when
    // the message carries the progress indication (the int32 at byte 88),
    // and only within the message's length.
    struct Cms
    {
        int32_t indication;
        uint32_t length;
        int32_t expect;
    } cmss[] = {{4, 256, 21}, {3, 256, 17}, {4, 92, 21}, {4, 91, 17}, {4, 84, 17}};
    cUceBaseMsg* const savedMsg = UceCurrentMsg;
    const uint32_t savedLength = UceCurrentMsglen;
    for (const Cms& c : cmss)
    {
        alignas(8) uint8_t message[256] = {};
        std::memcpy(message + 88, &c.indication, sizeof c.indication);
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(message);
        UceCurrentMsglen = c.length;
        g_pCstaSvcCtx->m_currentEvent = EvUCECmsInfo;
        EXPECT_EQ(CstaRedirReasonToCstaCause(14), c.expect) << c.indication << " in " << c.length << " bytes";
    }
    UceCurrentMsg = savedMsg;
    UceCurrentMsglen = savedLength;
    EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_DEFLECT, 0u);
    {
        // The deflection's flag change is traced with the side's flags.
        const cCstaTraceFile trace("cstaredirdeflect");
        EXPECT_EQ(CstaRedirReasonToCstaCause(20), 17);
        const std::string text = trace.since();
        char flags[64];
        std::snprintf(flags, sizeof flags, "flags=0x%016llx", static_cast<unsigned long long>(g_pCstaSvcCtx->m_flags));
        EXPECT_NE(text.find(flags), std::string::npos) << text;
    }
    EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_DEFLECT, 0u);

    for (auto [stored, expect] : {std::pair{69, 69}, {67, 67}, {68, 3}, {0, 3}})
    {
        g_pCstaSvcCtx->m_forwardType = stored;
        EXPECT_EQ(CstaGetNetworkCause(3), expect) << stored;
    }
    g_pCstaSvcCtx = nullptr;

    struct Silm
    {
        int32_t code, category;
        const char* value;
    } silms[] = {{0, 0, "generic"}, {1, 0, "privilegeViolationSpecifiedDevice"}, {2, 3, "resourceLimitExceeded"},
                 {3, 2, "invalidDeviceState"}, {5, 0, "featureAlreadySet"}, {6, 0, "requestIncompatibleWithDevice"},
                 {7, 3, "resourceBusy"}, {8, 0, "generic"}, {9, 2, "invalidDeviceState"}};
    for (const Silm& s : silms)
    {
        char text[64];
        EXPECT_EQ(CstaGetErrorCodeFromSilm(s.code, text), s.category) << s.code;
        EXPECT_STREQ(text, s.value);
    }
}

TEST(CstaCallId, NextTransferPathReplacementAndDeviceIds)
{
    sCommonContextId id{};
    for (int i = 0; i < 16; ++i)
        id.contextName[i] = static_cast<uint8_t>(0x30 + i);
    id.contextType = 55;
    for (auto [first, expect] : {std::pair{255, 1}, {0, 1}, {254, 255}, {7, 8}})
    {
        id.contextName[0] = static_cast<uint8_t>(first);
        sCommonContextId next = CstaGenerateCallId(id);
        EXPECT_EQ(next.contextName[0], expect) << first;
        EXPECT_EQ(0, std::memcmp(next.contextName + 1, id.contextName + 1, 15));
        EXPECT_EQ(next.contextType, 55);
    }
    std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
    g_pCstaSvcCtx = &svc_data->m_side[0];
    g_pCstaSvcCommonCtx = &svc_data->m_common;
    g_pCstaSvcCtx->m_flags = CSTA_BLIND_TRANSFER_IN_PROGRESS;
    CstaGenerateTransferCallId(id, 1);
    EXPECT_EQ(svc_data->m_common.m_reportedCallId.contextName[0], 3);
    EXPECT_EQ(svc_data->m_common.m_transferCallId.contextName[0], 3);
    EXPECT_EQ(svc_data->m_common.m_d1BlockingCallId.contextName[0], 5);
    EXPECT_EQ(0, std::memcmp(svc_data->m_common.m_d1BlockingCallId.contextName + 1, id.contextName + 1, 15));
    svc_data->m_common.m_d1BlockingCallId = {};
    g_pCstaSvcCtx->m_flags2 = CSTA2_SEAMLESS_HANDOVER;
    CstaGenerateTransferCallId(id, 1);
    EXPECT_EQ(svc_data->m_common.m_d1BlockingCallId.contextName[0], 0) << "no D1 blocking id in a seamless handover";
    // A transfer (after or before its SETUP) drops the call-management
    // correlator id; a park recall keeps it with the transfer ids.
    {
        cCstaTestCallAccess access;
        svcUtility::installCallAccess(&access);
        sCommonContextId correlator{};
        correlator.contextName[0] = 0xC7;
        sCommonContextId held{};
        struct sCorrelatorCase
        {
            const char* name;
            uint64_t flags2;
            bool beforeSetup;
            bool kept;
        } correlatorCases[] = {{"transfer", 0, false, false},
                               {"transfer before the SETUP", 0, true, false},
                               {"park recall", CSTA2_PARK_RECALL, false, true}};
        for (const sCorrelatorCase& c : correlatorCases)
        {
            SCOPED_TRACE(c.name);
            access.m_services.setCmsCorrelator(correlator);
            g_pCstaSvcCtx->m_flags2 = c.flags2;
            const sCommonContextId transferBefore = svc_data->m_common.m_transferCallId;
            if (c.beforeSetup)
                CstaGenerateTransferCallIdBeforeSetup(id, 1);
            else
                CstaGenerateTransferCallId(id, 1);
            EXPECT_EQ(access.m_services.getCmsCorrelator(held), c.kept);
            if (c.kept)
            {
                EXPECT_EQ(0, std::memcmp(&svc_data->m_common.m_transferCallId, &transferBefore, sizeof transferBefore));
            }
        }
        svcUtility::installCallAccess(nullptr);
        g_pCstaSvcCtx->m_flags2 = CSTA2_SEAMLESS_HANDOVER;
    }
    CstaGeneratePathReplacementCallId(id, 0);
    EXPECT_EQ(svc_data->m_common.m_reportedCallId.contextName[0], 0xA0);
    CstaGeneratePathReplacementCallId(id, 1);
    EXPECT_EQ(svc_data->m_common.m_reportedCallId.contextName[0], 0xA1);

    struct Case
    {
        uint64_t flags, flags2;
        int32_t transferring, local, expect;
    } cases[] = {{CSTA_SECOND_CALL, 0, 0, 0, 0},
                 {CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 0, 0, 1},
                 {CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 0, 1, 3},
                 {CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 1, 1, 1},
                 {CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, 0, 1, 2},
                 {0, CSTA2_CALL_PARK, 0, 1, 2}};
    for (const Case& c : cases)
    {
        g_pCstaSvcCtx->m_flags = c.flags;
        g_pCstaSvcCtx->m_flags2 = c.flags2;
        g_pCstaSvcCtx->m_transferringSide = c.transferring;
        g_pCstaSvcCtx->m_localSide = c.local;
        EXPECT_EQ(CstaGetDeviceId(), c.expect);
    }
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
}

// The called-destination record's one-number forms: an OND set on a record
// keeps its ONS; a pair's OND becomes a plain destination (a URI stays a
// URI); a plain record is left as it is.
TEST(CstaCldDn, OndSetAndMovedToTheDestination)
{
    sCstaCldDn remote{};
    remote.setOnsOnd("3000", "3002");
    EXPECT_TRUE(remote.setOnd("sip:ann@example.org"));
    EXPECT_EQ(remote.getDest(), "3000");
    EXPECT_EQ(remote.getOnd(false), "sip:ann@example.org");
    EXPECT_EQ(remote.getOndDn(), "") << "a URI has no DN";
    remote.moveOndToDest();
    EXPECT_EQ(remote.isOnsOnd, 0);
    EXPECT_EQ(remote.getDest(), "sip:ann@example.org");
    EXPECT_EQ(remote.m_dest.m_isUri, 1);
    remote.moveOndToDest();
    EXPECT_EQ(remote.getDest(), "sip:ann@example.org") << "a plain record is left";
    remote.setOnsOnd("3000", "3002");
    remote.moveOndToDest();
    EXPECT_EQ(remote.getDest(), "3002");
    EXPECT_EQ(remote.m_dest.m_isUri, 0);
    EXPECT_TRUE(remote.getOnd(false).empty());
}

// A destination set on a record goes into the record's current form: the
// ONS number of a pair (which keeps its OND and stays a pair), or the plain
// destination; a cleared record takes it as a plain one. Moving a pair's
// ONS to the destination leaves a plain record.
TEST(CstaCldDn, DestinationIsSetInTheRecordsCurrentForm)
{
    const struct
    {
        const char* name;
        bool pair;
        bool cleared;
        const char* dest;
        uint8_t isOnsOnd;
        const char* ond;
    } cases[] = {
        {"pair", true, false, "3100", 1, "3002"},
        {"pair cleared first", true, true, "3100", 0, ""},
        {"plain", false, false, "3100", 0, ""},
        {"plain URI", false, false, "sip:bob@example.org", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sCstaCldDn remote{};
        if (c.pair)
            remote.setOnsOnd("3000", "3002");
        else
            remote.setDest("3001");
        if (c.cleared)
            remote.init();
        remote.setDest(c.dest, std::string_view(c.dest).find('@') != std::string_view::npos);
        EXPECT_EQ(remote.isOnsOnd, c.isOnsOnd);
        EXPECT_EQ(remote.getDest(), c.dest);
        EXPECT_EQ(remote.getOnd(false), c.ond);
        EXPECT_FALSE(remote.isNull());
    }
    sCstaCldDn remote{};
    remote.setOnsOnd("3000", "3002");
    remote.moveOnsToDest();
    EXPECT_EQ(remote.isOnsOnd, 0);
    EXPECT_EQ(remote.getDest(), "3000");
    EXPECT_TRUE(remote.getOnd(false).empty());
    remote.setDest("3005");
    EXPECT_EQ(remote.isOnsOnd, 0) << "a moved record stays plain";
    EXPECT_EQ(remote.getDest(), "3005");
}

// A pair's OND as the record gives it: as DN or URI while no fully
// qualified form is kept; with one kept, that form when it is asked for,
// else the OND's DN (none for a URI). A plain record has no OND.
TEST(CstaCldDn, OndWithAndWithoutItsFullyQualifiedForm)
{
    const struct
    {
        const char* name;
        bool pair;
        const char* ond;
        const char* fqn;
        const char* asFqn;
        const char* asKept;
        const char* dn;
    } cases[] = {
        {"number", true, "3002", "", "3002", "3002", "3002"},
        {"URI", true, "sip:ann@example.org", "", "sip:ann@example.org", "sip:ann@example.org", ""},
        {"number, FQN kept", true, "3002", "+15553002", "+15553002", "3002", "3002"},
        {"URI, FQN kept", true, "sip:ann@example.org", "+15553002", "+15553002", "", ""},
        {"plain", false, "", "+15553002", "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sCstaCldDn remote{};
        if (c.pair)
            remote.setOnsOnd("3000", c.ond, std::string_view(c.ond).find('@') != std::string_view::npos);
        else
            remote.setDest("3001");
        remote.setOndFqn(c.fqn);
        EXPECT_EQ(remote.getOnd(true), c.asFqn);
        EXPECT_EQ(remote.getOnd(false), c.asKept);
        EXPECT_EQ(remote.getOndDn(), c.dn);
    }
}

TEST(CstaFlags, BothSidesPeerTestsAndInvalidSide)
{
    std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
    svc_data->m_side[0].m_localSide = 0;
    svc_data->m_side[1].m_localSide = 1;
    g_pCstaSvcCtx = &svc_data->m_side[1];
    CstaSetInBothContexts(CSTA_SECOND_CALL | CSTA_MLHG_CALL);
    EXPECT_EQ(g_pCstaSvcCtx, &svc_data->m_side[1]);
    EXPECT_EQ(svc_data->m_side[0].m_flags, CSTA_SECOND_CALL | CSTA_MLHG_CALL);
    EXPECT_TRUE(isSetInPeerContext(CSTA_MLHG_CALL | CSTA_RELEASEB));
    EXPECT_FALSE(isSetInPeerContext(CSTA_RELEASEB));
    CstaUnsetInBothContexts(CSTA_SECOND_CALL);
    EXPECT_EQ(svc_data->m_side[0].m_flags, CSTA_MLHG_CALL);
    EXPECT_EQ(svc_data->m_side[1].m_flags, CSTA_MLHG_CALL);
    CstaSet2InBothContexts(CSTA2_SEAMLESS_HANDOVER);
    EXPECT_TRUE(isSet2InPeerContext(CSTA2_SEAMLESS_HANDOVER));

    g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].init();
    svc_data->m_side[0].m_device[CSTA_TRANSFERRED_TO].infoAvailability = 1;
    EXPECT_TRUE(CstaSetTransferTargetInPeerCtx());
    EXPECT_EQ(svc_data->m_side[0].m_device[CSTA_TRANSFERRED_TO].infoAvailability, 0) << "an empty entry empties the peer's";

    svc_data->m_side[1].m_localSide = 7;
    CstaSetInBothContexts(CSTA_SECOND_CALL);
    EXPECT_NE(svc_data->m_side[1].m_flags & CSTA_SECOND_CALL, 0u);
    EXPECT_EQ(svc_data->m_side[0].m_flags & CSTA_SECOND_CALL, 0u);
    EXPECT_FALSE(isSetInPeerContext(CSTA_MLHG_CALL));
    EXPECT_FALSE(CstaUpdateOrigCalledInPeerCtx());
    g_pCstaSvcCtx = nullptr;
}

// The flag operations on a record as the side models prepare it: this
// side's designation comes from CstaInitContext. Both-sides changes trace
// this side's flags first and the peer's under the peer's state name; the
// second word prints nothing; an invalid side and a refused copy are traced
// as the operations name themselves.
TEST(CstaFlags, TracesOfARecordPreparedForAnEvent)
{
    static sCstaPcSpecificData stored;
    std::memset(static_cast<void*>(&stored), 0, sizeof stored);
    cServicesContext services;
    services.setCstaPcData(&stored);
    svc_context = &services;
    UceCallEvent event(EvUCEAnswer, 120);
    ASSERT_TRUE(CstaInitContext(0, &event, CSTA_ESTABLISHED, nullptr));
    services.setCstaPcData(svc_data);  // the side model's write-back
    ASSERT_TRUE(CstaInitContext(1, &event, CSTA_HELD, nullptr));
    ASSERT_EQ(g_pCstaSvcCtx, &svc_data->m_side[1]);
    ASSERT_EQ(svc_data->m_side[0].m_currentState, CSTA_ESTABLISHED) << "the A block as stored";
    auto linesWith = [](const std::string& text, const std::string& part) {
        std::vector<std::string> found;
        size_t at = 0;
        while (at < text.size())
        {
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            if (line.find(part) != std::string::npos)
                found.push_back(line);
            at = end + 1;
        }
        return found;
    };
    std::string text;
    {
        const cCstaTraceFile trace("cstaflagtraces");
        CstaSetInBothContexts(CSTA_SECOND_CALL | CSTA_MLHG_CALL);
        CstaSet2InBothContexts(CSTA2_SEAMLESS_HANDOVER);
        EXPECT_TRUE(CstaSetTransferTargetInPeerCtx());
        EXPECT_TRUE(CstaUpdateOrigCalledInPeerCtx());
        g_pCstaSvcCtx->m_localSide = 7;
        CstaSetInBothContexts(CSTA_RELEASEB);
        EXPECT_FALSE(CstaSetTransferTargetInPeerCtx());
        EXPECT_FALSE(CstaUpdateOrigCalledInPeerCtx());
        g_pCstaSvcCtx->m_localSide = 1;
        text = trace.since();
    }
    EXPECT_EQ(svc_data->m_side[0].m_flags, CSTA_SECOND_CALL | CSTA_MLHG_CALL) << "the peer untouched by side 7";
    EXPECT_EQ(svc_data->m_side[1].m_flags, CSTA_SECOND_CALL | CSTA_MLHG_CALL | CSTA_RELEASEB);
    const std::vector<std::string> prints = linesWith(text, "] flags=0x");
    ASSERT_EQ(prints.size(), 3u) << text;
    EXPECT_NE(prints[0].find("CstaBHeld ("), std::string::npos) << prints[0];
    EXPECT_NE(prints[1].find("CstaAEstablished ("), std::string::npos) << "the peer's line, under its name";
    EXPECT_NE(prints[1].find("flags=0x0000000010000020 flags2=0x0000000000000000"), std::string::npos) << prints[1];
    EXPECT_NE(prints[2].find("CstaBHeld ("), std::string::npos) << "side 7 changes only itself";
    EXPECT_EQ(linesWith(text, "] CstaSetTransferTargetInPeerCtx: TRANSFERRED_TO updated in peer context.").size(), 1u)
        << text;
    EXPECT_TRUE(linesWith(text, "CstaUpdateOrigCalledInPeerCtx: TRANSFERRED").empty());
    for (const char* line : {"CstaBHeld (", ") CstaSetInBothContexts: invalid m_localSide 7",
                             ") CstaSetTransferTargetInPeerCtx: invalid m_localSide 7",
                             ") CstaSetTransferTargetInPeerCtx: Unable to get peer context.",
                             ") CstaUpdateOrigCalledInPeerCtx: invalid m_localSide 7",
                             ") CstaUpdateOrigCalledInPeerCtx: Unable to get partner context."})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_TRUE(linesWith(text, "CstaSet2InBothContexts").empty()) << text;
    svc_context = nullptr;
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
}

// The bit map: primitives with their range, and the derivation per event
// kind on a call without hunt groups or a buffered SETUP.
TEST(CstaCallCharacteristics, PrimitivesAndDerivation)
{
    std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
    g_pCstaSvcCtx = &svc_data->m_side[0];
    g_pCstaSvcCommonCtx = &svc_data->m_common;
    int32_t& cc = svc_data->m_common.m_callCharacteristics;

    SetCallCharacteristics(CC_ACDCALL | CC_ENCRYPTEDCALL);
    EXPECT_EQ(cc, CC_ACDCALL | CC_ENCRYPTEDCALL);
    SetCallCharacteristics(0x2000);
    SetCallCharacteristics(-1);
    UnSetCallCharacteristics(0x4000);
    EXPECT_EQ(cc, CC_ACDCALL | CC_ENCRYPTEDCALL) << "out-of-range values change nothing";
    UnSetCallCharacteristics(CC_ACDCALL);
    EXPECT_EQ(cc, CC_ENCRYPTEDCALL);

    cCstaEventElement element;
    struct Case
    {
        int32_t event;
        int32_t expect;
    } cases[] = {
        {CSTA_EVENT_CONNECTIONCLEARED, 0},  // encryption is recomputed: cleared
        {CSTA_EVENT_DELIVERED, CC_PRIORITYCALL | CC_SENSITIVECALL},
        {CSTA_EVENT_HELD, CC_PRIORITYCALL | CC_SENSITIVECALL},  // kept for the call
        {CSTA_EVENT_CONFERENCED, CC_PRIORITYCALL | CC_SENSITIVECALL},
    };
    for (const Case& c : cases)
    {
        CstaSetCallCharacteristics(c.event, &element, 0);
        EXPECT_EQ(cc, c.expect) << c.event;
    }
    // Conferenced clears the hunt-group classification and the mark.
    cc |= CC_ACDCALL | CC_DIRECTAGENT;
    g_pCstaSvcCtx->m_flags |= CSTA_MLHG_CALL;
    CstaSetCallCharacteristics(CSTA_EVENT_CONFERENCED, &element, 0);
    EXPECT_EQ(cc & (CC_ACDCALL | CC_DIRECTAGENT), 0);
    EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_MLHG_CALL, 0u);
    // An established hunt-group call is an ACD call.
    g_pCstaSvcCtx->m_flags |= CSTA_MLHG_CALL;
    cc |= CC_DIRECTAGENT;
    CstaSetCallCharacteristics(CSTA_EVENT_ESTABLISHED, &element, 0);
    EXPECT_EQ(cc & (CC_ACDCALL | CC_DIRECTAGENT), CC_ACDCALL);
    // Queued: ACD only during a gateway reroute that is not a call park.
    cc = 0;
    g_pCstaSvcCtx->m_flags2 = CSTA2_GATEWAY_REROUTE | CSTA2_CALL_PARK;
    CstaSetCallCharacteristics(CSTA_EVENT_QUEUED, &element, 0);
    EXPECT_EQ(cc, 0);
    g_pCstaSvcCtx->m_flags2 = CSTA2_GATEWAY_REROUTE;
    CstaSetCallCharacteristics(CSTA_EVENT_QUEUED, &element, 0);
    EXPECT_EQ(cc, CC_ACDCALL);
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
}

TEST(CstaCallInfo, PartnerAliasMonitoringModelsAndSwaps)
{
    struct Alias
    {
        const char* given;
        const char* expect;
    } aliases[] = {{"uce2", "uce2"}, {"ucebk3", "ucebk3"}, {"uce3xyz9", "uce3xy"}, {"", nullptr}, {"evil;rm", nullptr}};
    for (const Alias& a : aliases)
    {
        const std::string got = CstaGetPartnerUceName(a.given, nullptr);
        if (a.expect)
            EXPECT_EQ(got, a.expect) << a.given;
        else
            EXPECT_EQ(got, std::string(My_alias_with_backup).substr(0, 6)) << a.given;
    }
    int32_t model = -1;
    EXPECT_FALSE(CstaGetSilmModelID(0, nullptr, model));
    EXPECT_EQ(model, -1);
    for (auto [type, expect] : {std::pair{1, 222}, {2, 225}, {5, 225}, {3, 226}, {4, 244}})
    {
        EXPECT_TRUE(CstaGetSilmModelID(type, nullptr, model)) << type;
        EXPECT_EQ(model, expect) << type;
    }
    EXPECT_FALSE(CstaGetSilmModelID(9, nullptr, model));
    EXPECT_EQ(CstaGetFlowDirection(2), 2);
    EXPECT_EQ(CstaGetFlowDirection(5), 3);
    EXPECT_EQ(CstaGetFlowDirection(1), 0);

    sCstaDeviceInfo a, b;
    a.init();
    b.init();
    a.deviceID.setDn("1");
    b.deviceID.setDn("2");
    CstaSwapAddressElement(a, b);
    EXPECT_EQ(a.deviceID.getDn(), "2");
    EXPECT_EQ(b.deviceID.getDn(), "1");
    sCstaInfoData info;
    EXPECT_EQ(CstaGetCSTAInfoData(info, nullptr), CSTA_GET_NO_DISTRIBUTOR);
}

// The model of an API barge-in (monitoring type 4) follows whether the API
// barge-in service (223) runs in the call, as the service host records it
// in the call's service states; else it is the sister service 244.
TEST(CstaCallInfo, ApiBargeInModelFollowsTheRunningService)
{
    class cSvc : public UceSvcModel
    {
    public:
        explicit cSvc(uceModelID_t id) : UceSvcModel(id, 1) {}
    };
    static cUceRWCallContext call;
    call.getSVCStateInfo().initialize();
    cUceRWCallContext* const saved = UceRWcontext;
    UceRWcontext = &call;
    UceFSModel host("/nonexistent/");
    ASSERT_EQ(host.register_service(new cSvc(223)), 0);
    const auto model = [] {
        int32_t m = -1;
        EXPECT_TRUE(CstaGetSilmModelID(4, nullptr, m));
        return m;
    };
    EXPECT_EQ(model(), 244) << "not started";
    ASSERT_EQ(host.initiate_service(223), 0);
    EXPECT_EQ(model(), 244) << "started, not yet running";
    ASSERT_EQ(host.set_service_state(223, 1), 0);
    EXPECT_EQ(model(), 223) << "running";
    UceRWcontext = nullptr;
    EXPECT_EQ(model(), 244) << "no call context";
    UceRWcontext = saved;
}

// A CSTA-originated set-up: make-call, join-call with its monitoring type,
// call-back; a message shorter than the fields read is not taken.
TEST(CstaInitContext, SetupIntakeClassifiesTheRequest)
{
    static cUceSetup setup;
    // The marks where the set-up's own layout has them (ctigate writes them
    // through the same members).
    auto run = [&](uint64_t parameters, uint32_t indicator, int32_t monitoredType, uint32_t length) {
        setup = cUceSetup(UCE_MSGTYPE_SETUPREQUEST);
        setup.m_sourceContext.contextName[0] = 0x42;
        setup.m_existingMsgParametersExt3 = parameters;
        setup.m_3pccIndicator = indicator;
        setup.m_joinContext.contextName[0] = 1;
        setup.m_joinContext.contextType = monitoredType;
        setup.m_monitoredCallId.contextName[0] = 0x99;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&setup);
        UceCurrentMsglen = length;
        UceCurrCtxname.contextName[0] = 0x11;
        svc_context = nullptr;
        UceCallEvent event(EvUCESetupRequest, 119);
        const bool taken = CstaInitContext(0, &event, CSTA_IDLE, nullptr);
        UceCurrentMsg = nullptr;
        UceCurrentMsglen = 0;
        return taken;
    };
    ASSERT_TRUE(run(0, 0, 0, sizeof setup));
    EXPECT_EQ(g_pCstaSvcCtx->m_request, CSTA_REQ_MAKECALL);
    EXPECT_EQ(g_pCstaSvcCtx->m_sourceContext.contextName[0], 0x42);
    EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x11);
    ASSERT_TRUE(run(1ull << 20, 0, 55, sizeof setup));
    EXPECT_EQ(g_pCstaSvcCtx->m_request, CSTA_REQ_JOINCALL);
    EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, 1);
    ASSERT_TRUE(run(1ull << 20, 0, 0, sizeof setup));
    EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, 2);
    ASSERT_TRUE(run((1ull << 20) | (1ull << 62), 0x4000, 55, sizeof setup));
    EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, 3);
    EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x99) << "the carried context is reported";
    ASSERT_TRUE(run(1ull << 38, 0, 0, sizeof setup));
    EXPECT_EQ(g_pCstaSvcCtx->m_request, CSTA_REQ_CALLBACKNONCALLRELATED);
    EXPECT_FALSE(run(0, 0, 0, 200));
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
}

// The set-up intake takes the SETUP through the message getter: a SETUP
// (not only a SETUP REQUEST) is taken; a message of another kind is refused
// with the getter's line before the intake's own.
TEST(CstaInitContext, SetupIntakeTakesTheSetupOfTheCurrentMessage)
{
    static cUceSetup setup;
    struct sCase
    {
        const char* name;
        int32_t messageId;
        bool taken;
        const char* lines;  // in this order, or "" for none
    } cases[] = {
        {"set-up request", UCE_MSGTYPE_SETUPREQUEST, true, ""},
        {"set-up", UCE_MSGTYPE_SETUP, true, ""},
        {"release", UCE_MSGTYPE_RELEASE, false,
         ") CstaGetCurrMsgSetup: Returning NULL. UceCurrentMsg->m_messageId=13.\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        setup = cUceSetup(UCE_MSGTYPE_SETUPREQUEST);
        setup.m_messageId = c.messageId;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&setup);
        UceCurrentMsglen = sizeof setup;
        svc_context = nullptr;
        UceCallEvent event(EvUCESetupRequest, 119);
        std::string text;
        bool taken = false;
        {
            const cCstaTraceFile trace("cstasetupintake");
            taken = CstaInitContext(0, &event, CSTA_IDLE, nullptr);
            text = trace.since();
        }
        UceCurrentMsg = nullptr;
        UceCurrentMsglen = 0;
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(g_pCstaSvcCtx->m_request, c.taken ? CSTA_REQ_MAKECALL : 0);
        const size_t refused = text.find(") CstaInitContext: pSetupMsg is NULL.\n");
        EXPECT_EQ(refused != std::string::npos, !c.taken) << text;
        if (c.lines[0] != '\0')
        {
            const size_t getter = text.find(c.lines);
            EXPECT_NE(getter, std::string::npos) << text;
            EXPECT_LT(getter, refused) << text;
        }
    }
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
}

// A deflection while the mobile-client static routing runs: to the desk or
// voice mail it ends the routing; to the cell it moves the target there
// (ending the routing for a distributed hunt agent); at another target it
// ends the routing.
TEST(CstaInitContext, DeflectionDuringStaticRouting)
{
    struct Case
    {
        int32_t target;
        uint64_t flags;
        const char* dest;
        const char* ond;  // "" none
        bool routing;     // still on afterwards
        int32_t newTarget;
    } cases[] = {
        {1, 0, "7999", "", false, 1},        // voice mail
        {1, 0, "7000", "7000", false, 1},    // the desk itself
        {1, 0, "7000", "7001", false, 1},    // the desk's one-number device
        {1, 0, "7000", "7002", true, 2},     // the cell
        {1, CSTA_YRVO_AUTOPILOT_HUNT_AGT, "7000", "7002", false, 2},
        {1, 0, "7555", "", true, 1},         // elsewhere: nothing
        {2, 0, "7555", "", false, 2},        // not alerting the mobile client
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.dest << " " << c.ond);
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
        svc_context = nullptr;
        gCstaRequest.cleanup();
        gCstaRequest.setRequest(CSTA_REQ_DEFLECT);
        gCstaRequest.setRequestId(7);
        sCommonContextId source{};
        source.contextName[0] = 0x31;
        gCstaRequest.setsourceContext(source);
        gCstaRequest.setRemoteDevice(c.dest);
        if (c.ond[0])
            gCstaRequest.setOnsDevice(c.ond);
        gCstaRequestValid = true;
        static cUceBaseMsg requestMessage{};
        requestMessage.m_messageId = UCE_MSGTYPE_CSTA_REQUEST;  // the event's message is the request
        UceCurrentMsg = &requestMessage;
        // The record as the services context would hand it over.
        static sCstaPcSpecificData stored;
        std::memset(static_cast<void*>(&stored), 0, sizeof stored);
        stored.m_side[1].m_flags = c.flags;
        stored.m_side[1].m_flags2 = CSTA2_YRVO_STATIC_ROUTING;
        stored.m_common.m_yrvoCurrentTarget = c.target;
        std::strcpy(stored.m_common.m_yrvoDeskDn, "7000");
        std::strcpy(stored.m_common.m_yrvoOnsOnd, "7001");
        std::strcpy(stored.m_common.m_yrvoCellNumber, "7002");
        std::strcpy(stored.m_common.m_yrvoVmDn, "7999");
        cServicesContext services;
        services.setCstaPcData(&stored);
        svc_context = &services;
        UceCallEvent event(EvUCECstaRequest, 120);
        ASSERT_TRUE(CstaInitContext(1, &event, 36, nullptr));
        EXPECT_EQ((g_pCstaSvcCtx->m_flags2 & CSTA2_YRVO_STATIC_ROUTING) != 0, c.routing);
        EXPECT_EQ(g_pCstaSvcCommonCtx->m_yrvoCurrentTarget, c.newTarget);
        svc_context = nullptr;
    }
    gCstaRequestValid = false;
    UceCurrentMsg = nullptr;
    gCstaRequest.cleanup();
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
}

// A set-up an application made through call control carries its media type
// into the side: only when the SETUP marks the media-type data present and
// filled in, and then as it stands (100 is passed on unchecked).
TEST(CstaInitContext, SetupIntakeTakesTheCallControlMediaType)
{
    static cUceSetup setup;
    struct sCase
    {
        bool present;  // the 3PCC media-type data (extension word 2)
        bool filled;   // the media type filled in (new-destination presence word)
        uint32_t media;
        int32_t expect;
    };
    for (const sCase c : {sCase{true, true, 2u, 2}, {false, true, 2u, 0}, {true, false, 2u, 0}, {true, true, 0u, 0},
                          {true, true, 100u, 100}, {false, false, 2u, 0}})
    {
        const uint32_t indicator = (c.present ? 1u : 0u) | (c.filled ? 2u : 0u);
        const uint32_t media = c.media;
        const int32_t expect = c.expect;
        std::memset(static_cast<void*>(&setup), 0, sizeof setup);
        setup.m_messageId = UCE_MSGTYPE_SETUPREQUEST;
        if (c.present)
            setParam(setup, UCE_MSGPARAM_EXT2_3PCC_MEDIA_TYPE);
        if (c.filled)
            setup.m_newDestinationFlags |= 0x400;
        setup.m_3pccMediaType = media;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&setup);
        UceCurrentMsglen = sizeof setup;
        svc_context = nullptr;
        UceCallEvent event(EvUCESetupRequest, 119);
        ASSERT_TRUE(CstaInitContext(0, &event, CSTA_IDLE, nullptr));
        EXPECT_EQ(g_pCstaSvcCtx->m_mediaType, expect) << indicator << " " << media;
    }
    UceCurrentMsg = nullptr;
    UceCurrentMsglen = 0;
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
}

// The request intake, fed with a request read from its flattened form as the
// dispatcher reads it: a request without its kind's data is refused with its
// line and leaves the earlier request; the elements taken per kind and the
// lines written.
TEST(CstaInitContext, RequestIntakeFromTheReadRequest)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t state;
        int32_t kind;      // -1: no request element
        uint32_t id;
        bool withSource;
        const char* remote;  // nullptr: none (likewise below)
        const char* ons;
        const char* digits;
        bool taken;
        int32_t request;   // m_request afterwards (5 before)
        std::vector<const char*> lines;
        const char* absent;
    } cases[] = {
        {"no request element", 0, CSTA_ESTABLISHED, -1, 7, true, nullptr, nullptr, nullptr, false, 5,
         {") CstaInitContext: Request not set.\n"}, "CstaRequest="},
        {"no source context", 0, CSTA_ESTABLISHED, CSTA_REQ_DEFLECT, 7, false, nullptr, nullptr, nullptr, false, 5,
         {") CstaInitContext: sourceContext not set.\n"}, "CstaRequest="},
        {"request id -1", 0, CSTA_ESTABLISHED, CSTA_REQ_DEFLECT, 0xFFFFFFFFu, true, nullptr, nullptr, nullptr, false, 5,
         {}, "CstaRequest="},
        {"kind 45", 0, CSTA_ESTABLISHED, 45, 7, true, nullptr, nullptr, nullptr, false, 5, {}, "CstaRequest="},
        {"deflect to a one-number pair", 1, CSTA_B_OFFERED, CSTA_REQ_DEFLECT, 7, true, "7100", "7101", nullptr, true,
         CSTA_REQ_DEFLECT,
         {"CSTA-B (ctx=", "- PIC Model for B side=\n", ") CstaInitContext: CstaRequest=", ", RequestId=7.\n",
          "] No partnerContext.\n", "] No partnerCallSide.\n", "] No partnerUceName.\n",
          "] Current reportedCallId=", "] New reportedCallId=", "] Remote device=7100, remote OND=7101.\n"},
         nullptr},
        {"digits on the A side in Established", 0, CSTA_ESTABLISHED, CSTA_REQ_GENERATEDIGITS, 7, true, nullptr,
         nullptr, "123#", true, CSTA_REQ_GENERATEDIGITS, {"CSTA-A (ctx=", "- PIC Model for A side=\n"}, "Failed"},
        {"no digits on the A side", 0, CSTA_ESTABLISHED, CSTA_REQ_GENERATEDIGITS, 7, true, nullptr, nullptr, nullptr,
         true, CSTA_REQ_GENERATEDIGITS, {") CstaInitContext: Failed to get generate digits.\n"}, nullptr},
        {"no digits on the B side", 1, CSTA_ESTABLISHED, CSTA_REQ_GENERATEDIGITS, 7, true, nullptr, nullptr, nullptr,
         true, CSTA_REQ_GENERATEDIGITS, {}, "Failed to get generate digits"},
        {"accept with a calling name", 1, CSTA_B_OFFERED, CSTA_REQ_ACCEPTCALL, 7, true, nullptr, nullptr, "Alice", true,
         CSTA_REQ_ACCEPTCALL,
         {"] AcceptCall or AcceptCallNoReOffer.\n", "] Reading Generated Digits Data\n",
          ") CstaInitContext: Application calling name in Accept stored as Alice\n"},
         nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cCstaRequest req;
        if (c.kind >= 0)
            req.setRequest(c.kind);
        req.setRequestId(c.id);
        if (c.withSource)
        {
            sCommonContextId source{};
            source.contextName[0] = 0x31;
            source.contextType = UCE_CONTEXT_TYPE_CALL;
            req.setsourceContext(source);
        }
        if (c.remote)
            req.setRemoteDevice(c.remote);
        if (c.ons)
            req.setOnsDevice(c.ons);
        if (c.digits)
            req.setGenDigits(c.digits);
        VArray bytes(1);
        req.Flatten(bytes);
        std::vector<uint8_t> message(bytes.GetBaseAddr(), bytes.GetBaseAddr() + bytes.UsedBufferSize());
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(message.data());
        UceCurrentMsglen = bytes.UsedBufferSize();
        ASSERT_TRUE(CstaReadCurrentRequest());
        static sCstaPcSpecificData stored;
        std::memset(static_cast<void*>(&stored), 0, sizeof stored);
        stored.m_side[c.side].m_request = 5;
        std::strcpy(stored.m_common.m_appCallingName, "Bob");
        cServicesContext services;
        services.setCstaPcData(&stored);
        svc_context = &services;
        UceCurrCtxname.contextName[0] = 0x11;
        UceCallEvent event(EvUCECstaRequest, c.side == 0 ? 119 : 120);
        std::string text;
        bool taken = false;
        {
            const cCstaTraceFile trace("cstarequestintake");
            taken = CstaInitContext(c.side, &event, c.state, nullptr);
            text = trace.since();
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(g_pCstaSvcCtx->m_request, c.request);
        EXPECT_EQ(g_pCstaSvcCtx->m_currentState, c.state) << "stamped whatever the request";
        for (const char* line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        if (c.absent)
        {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
        if (c.kind == CSTA_REQ_DEFLECT && c.taken)
        {
            EXPECT_EQ(g_pCstaSvcCtx->m_remoteAddr.getDest(), "7100");
            EXPECT_EQ(g_pCstaSvcCtx->m_remoteAddr.getOndDn(), "7101");
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], 0x11) << "the call's own id";
        }
        if (c.kind == CSTA_REQ_GENERATEDIGITS)
        {
            EXPECT_STREQ(g_pCstaSvcCtx->m_genDigitSeq, c.digits && c.side == 0 ? c.digits : "");
        }
        if (c.kind == CSTA_REQ_ACCEPTCALL)
        {
            EXPECT_STREQ(g_pCstaSvcCommonCtx->m_appCallingName, "Alice");
        }
        svc_context = nullptr;
    }
    UceCurrentMsg = nullptr;
    UceCurrentMsglen = 0;
    std::memset(&UceCurrCtxname, 0, sizeof UceCurrCtxname);
    gCstaRequestValid = false;
    gCstaRequest.cleanup();
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
}

// The CSTA request of an event is the request read from the current message,
// and only while that message is a request: an event whose message is of
// another kind has none, though a request read for an earlier event (of
// this call or another) is still held.
TEST(CstaCurrentRequest, OnlyWhileTheCurrentMessageIsTheRequest)
{
    cCstaRequest req;
    req.setRequest(CSTA_REQ_DEFLECT);
    req.setRequestId(41);
    VArray bytes(1);
    req.Flatten(bytes);
    std::vector<uint8_t> message(bytes.GetBaseAddr(), bytes.GetBaseAddr() + bytes.UsedBufferSize());
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(message.data());
    UceCurrentMsglen = bytes.UsedBufferSize();
    ASSERT_TRUE(CstaReadCurrentRequest());
    cCstaRequest* current = CstaGetCurrMsgCstaReq();
    ASSERT_NE(current, nullptr);
    uint32_t id = 0;
    EXPECT_TRUE(current->getRequestId(id));
    EXPECT_EQ(id, 41u);
    for (const int32_t other : {UCE_MSGTYPE_RELEASE, UCE_MSGTYPE_CSTA_INFO, UCE_MSGTYPE_MWC_INFO})
    {
        cUceBaseMsg next{};
        next.m_messageId = other;
        UceCurrentMsg = &next;
        EXPECT_EQ(CstaGetCurrMsgCstaReq(), nullptr) << other;
    }
    UceCurrentMsg = nullptr;
    EXPECT_EQ(CstaGetCurrMsgCstaReq(), nullptr) << "no current message";
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(message.data());
    EXPECT_EQ(CstaGetCurrMsgCstaReq(), current) << "the request again";
    UceCurrentMsg = nullptr;
    UceCurrentMsglen = 0;
    gCstaRequestValid = false;
}

namespace
{
// The engine's current message of an event: each getter hands over the
// message only for its own ids and otherwise writes its one refusal line,
// with the state name (none selected here) and the message id.
TEST(CstaMessageAccess, EachGetterTakesOnlyItsOwnMessageIds)
{
    using tGetter = const void* (*)();
    struct sGetter
    {
        const char* name;
        tGetter get;
        std::vector<int32_t> ids;
        const char* refusal;  // without the state and context
    } getters[] = {
        {"media info", [] { return static_cast<const void*>(CstaGetCurrMsgMediaInfo()); }, {11, 12},
         "CstaGetCurrMsgMediaInfo: Returning NULL, UceCurrentMsg->m_messageId=%d."},
        {"release", [] { return static_cast<const void*>(CstaGetCurrMsgRelease()); }, {13},
         "CstaGetCurrMsgRelease: Returning NULL. UceCurrentMsg->m_messageId=%d."},
        {"setup", [] { return static_cast<const void*>(CstaGetCurrMsgSetup()); }, {1, 4},
         "CstaGetCurrMsgSetup: Returning NULL. UceCurrentMsg->m_messageId=%d."},
        {"release ack", [] { return static_cast<const void*>(CstaGetCurrMsgRelAck()); }, {15},
         "CstaGetCurrMsgRelAck: Returning NULL. UceCurrentMsg->m_messageId=%d."},
        {"CSTA information", [] { return static_cast<const void*>(CstaGetCurrMsgCstaInfo()); }, {32},
         "CstaGetCurrMsgCstaInfo: Returning NULL. UceCurrentMsg->m_messageId=%d."},
        {"setup ack", [] { return static_cast<const void*>(CstaGetCurrMsgSetupAck()); }, {2},
         "CstaGetCurrMsgSetupAck: Returning NULL. UceCurrentMsg->m_messageId=%d."},
    };
    g_pCstaSvcCtx = nullptr;
    static cUceBaseMsg message{};
    UceCurrentMsg = &message;
    for (const sGetter& g : getters)
    {
        SCOPED_TRACE(g.name);
        for (int32_t id = 0; id <= 40; ++id)
        {
            message.m_messageId = id;
            const bool own = std::find(g.ids.begin(), g.ids.end(), id) != g.ids.end();
            const cCstaTraceFile trace("cstamsgaccess");
            const void* got = g.get();
            const std::string text = trace.since();
            char line[160];
            std::snprintf(line, sizeof line, g.refusal, id);
            if (own)
            {
                EXPECT_EQ(got, &message) << id;
                EXPECT_EQ(text.find(line), std::string::npos) << id;
            }
            else
            {
                EXPECT_EQ(got, nullptr) << id;
                EXPECT_NE(text.find(std::string("UnknownState (")), std::string::npos) << id << text;
                EXPECT_NE(text.find(line), std::string::npos) << id << text;
            }
        }
    }
    UceCurrentMsg = nullptr;
}

// The message of the side's current event, the event as the per-call record
// takes it when it is loaded: address complete, answer, the B side's
// progress and information map to their message; the current message of
// that type is handed over, one of another type is not there; any other
// event (the A side's progress among them) is not known.
TEST(CstaMessageAccess, TheMessageOfTheSidesCurrentEvent)
{
    struct sCase
    {
        int32_t event;
        int32_t current;  // the current message's id
        bool found;
        const char* trace;  // nullptr: none
    } cases[] = {
        {EvUCEProgressB, UCE_MSGTYPE_PROGRESS, true, nullptr},
        {EvUCEAddrCompl, UCE_MSGTYPE_ADDRCOMPL, true, nullptr},
        {EvUCEAnswer, UCE_MSGTYPE_ANSWER, true, nullptr},
        {EvUCEInformationB, UCE_MSGTYPE_INFORMATION, true, nullptr},
        {EvUCEAddrCompl, UCE_MSGTYPE_RELEASE, false, "CstaGetMsgFromEvent: Current and Buffered Msg not available"},
        {EvUCEAnswer, UCE_MSGTYPE_PROGRESS, false, "CstaGetMsgFromEvent: Current and Buffered Msg not available"},
        {EvUCEProgressA, UCE_MSGTYPE_PROGRESS, false, "CstaGetMsgFromEvent: Event not known"},
        {EvUCEInformationA, UCE_MSGTYPE_INFORMATION, false, "CstaGetMsgFromEvent: Event not known"},
        {EvUCEReleaseReqB, UCE_MSGTYPE_RELEASE, false, "CstaGetMsgFromEvent: Event not known"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "event " << c.event << " message " << c.current);
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
        static sCstaPcSpecificData stored;
        std::memset(static_cast<void*>(&stored), 0, sizeof stored);
        cServicesContext services;
        services.setCstaPcData(&stored);
        svc_context = &services;
        static cUceBaseMsg message{};
        message.m_messageId = c.current;
        UceCurrentMsg = &message;
        UceCurrentMsglen = sizeof message;
        UceCallEvent event(static_cast<eUceEventID>(c.event), 120);
        ASSERT_TRUE(CstaInitContext(1, &event, CSTA_IDLE, nullptr));
        ASSERT_EQ(g_pCstaSvcCtx->m_currentEvent, c.event);
        const cCstaTraceFile trace("cstamsgfromevent");
        const void* got = CstaGetMsgFromEvent();
        const std::string text = trace.since();
        EXPECT_EQ(got, c.found ? &message : nullptr);
        if (c.trace)
        {
            EXPECT_NE(text.find(c.trace), std::string::npos) << text;
        }
        else
        {
            EXPECT_EQ(text.find("CstaGetMsgFromEvent:"), std::string::npos) << text;
        }
        svc_context = nullptr;
    }
    UceCurrentMsg = nullptr;
    UceCurrentMsglen = 0;
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
}
}  // namespace
