// Searches over the call-context store: which context an event or a
// request concerns, partners, device states and the pending-request check.
#include "CstaCallContext.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kRcid1 = "11111111111111111111111111111111";
const char* const kRcid2 = "22222222222222222222222222222222";

struct sCtx
{
    const char* dn;
    const char* uce;
    const char* rcid = kRcid1;
    int32_t side = CALL_SIDE_A;
    int32_t state = 3;
    int32_t flags = 0;
    const char* key = "";
    const char* calling = "1000";
    const char* called = "2000";
};

class CstaCallContextLookups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCstaStoreDir(vyttest::makeTempDirForProcess("ctigate_callctx_lookup"));
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(11);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
    }
    void TearDown() override
    {
        SetCstaReplicationSink(nullptr);
        cCstaCallContext::detachStore();
    }
    static std::string put(const sCtx& s)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, s.dn);
        std::strcpy(c.m_uceCallContextId, s.uce);
        std::strcpy(c.m_callingDeviceDN, s.calling);
        std::strcpy(c.m_calledDeviceDN, s.called);
        std::strcpy(c.m_keyId, s.key);
        c.m_callSide = s.side;
        c.m_connectionState = s.state;
        c.m_flags = s.flags;
        cCstaCallContext::reportedCallIdStringToBin(s.rcid, c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c.m_cstaCtxId;
    }
    static std::vector<unsigned char> bin(const char* text)
    {
        std::vector<unsigned char> b(16);
        cCstaCallContext::reportedCallIdStringToBin(text, b.data());
        return b;
    }
};
} // namespace

// A device with two calls, called in the first and calling in the second
// (its latest context): the first call's events for the called side find
// the device's context in that call.
TEST_F(CstaCallContextLookups, TheContextOnTheWantedSideOfAnOlderCallIsFound)
{
    const std::string first = put({"2002", "U7", kRcid1, CALL_SIDE_B, 5, 0, "", "2001", "2002"});
    const std::string second = put({"2002", "U8", kRcid2, CALL_SIDE_A, 3, 0, "", "2002", "2003"});
    const int32_t sideA = CALL_SIDE_A, sideB = CALL_SIDE_B;
    const struct
    {
        const char* call;
        const int32_t* side;
        int rc;
        std::string found;
    } cases[] = {
        {"U7", &sideB, 0, first},
        {"U8", &sideA, 0, second},
        {"U7", nullptr, 0, first},
        // The device's latest context is on the wanted side: the call's
        // last context answers, whatever its side.
        {"U7", &sideA, 0, first},
    };
    for (const auto& c : cases)
    {
        char out[17] = {};
        EXPECT_EQ(cCstaCallContext::getCstaCallContextID(c.call, "2002", out, c.side), c.rc) << c.call;
        if (c.rc == 0)
        {
            EXPECT_EQ(std::string(out), c.found) << c.call;
        }
    }
    // Without the second call the first is the latest again: its call has
    // no context on the A side.
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(second.c_str()), 0);
    char out[17] = {};
    EXPECT_EQ(cCstaCallContext::getCstaCallContextID("U7", "2002", out, &sideA), -1);
    ASSERT_EQ(cCstaCallContext::getCstaCallContextID("U7", "2002", out, &sideB), 0);
    EXPECT_EQ(first, out);
}

// The device's latest context decides, also when it is in another leg group
// (another key) than the contexts of the call asked for.
TEST_F(CstaCallContextLookups, TheLatestContextOfTheDeviceDecidesWhicheverItsKey)
{
    const std::string first = put({"2102", "U7", kRcid1, CALL_SIDE_B, 5, 0, "", "2101", "2102"});
    const std::string keyed = put({"2102", "U8", kRcid2, CALL_SIDE_A, 3, 0, "K1", "2102", "2103"});
    const int32_t sideA = CALL_SIDE_A;
    char out[17] = {};
    ASSERT_EQ(cCstaCallContext::getCstaCallContextID("U7", "2102", out, &sideA), 0)
        << "the latest context (keyed) is on the wanted side";
    EXPECT_EQ(first, out);
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(keyed.c_str()), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextID("U7", "2102", out, &sideA), -1);
    put({"2102", "U9", kRcid2, CALL_SIDE_A, 3, 0, "", "2102", "2104"});
    ASSERT_EQ(cCstaCallContext::getCstaCallContextID("U7", "2102", out, &sideA), 0);
    EXPECT_EQ(first, out) << "a later unkeyed context on the wanted side";
}

TEST_F(CstaCallContextLookups, ContextOfACallIsTheLastMatchAndASelfCallsSideIsFoundUnderB)
{
    put({"1000", "U1"});
    const std::string later = put({"1000", "U1", kRcid1, CALL_SIDE_B});
    char out[17];
    ASSERT_EQ(cCstaCallContext::getCstaCallContextID("U1", "1000", out), 0);
    EXPECT_EQ(later, out);

    const std::string a = put({"3000", "U3", kRcid2, CALL_SIDE_A, 3, 0, "", "3000", "3000"});
    const std::string b = put({"3000", "U3", kRcid2, CALL_SIDE_B, 3, 0, "", "3000", "3000"});
    const int32_t sideA = CALL_SIDE_A;
    const int32_t sideB = CALL_SIDE_B;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextID("U3", "3000", out, &sideA), 0);
    EXPECT_EQ(a, out);
    ASSERT_EQ(cCstaCallContext::getCstaCallContextID("U3", "3000", out, &sideB), 0);
    EXPECT_EQ(b, out);
    const int32_t nowhere = 5;
    EXPECT_EQ(cCstaCallContext::getCstaCallContextID("U3", "3000", out, &nowhere), -1)
        << "a wanted side that exists nowhere is not found although the first pass matched";

    // Keys: a keyed context is found with its key only, or as an active primary line.
    const std::string keyed = put({"4000", "U4", kRcid2, CALL_SIDE_A, 3, 0, "K1"});
    EXPECT_EQ(cCstaCallContext::getCstaCallContextID("U4", "4000", out), -1);
    ASSERT_EQ(cCstaCallContext::getCstaCallContextID("U4", "4000", out, nullptr, "K1"), 0);
    EXPECT_EQ(keyed, out);
    ASSERT_EQ(cCstaCallContext::getCstaCallContextIDFromReportedID(kRcid2, "4000", out, nullptr, nullptr, true), 0);
    EXPECT_EQ(keyed, out);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIDFromReportedID(kRcid2, "4000", out, nullptr, nullptr, false), -1);
    EXPECT_STREQ(out, "") << "the id is cleared when nothing matches";
}

TEST_F(CstaCallContextLookups, OtherContextOfADeviceNeedsExactlyTwoActiveOnes)
{
    cCstaCallContext other;
    put({"1000", "U1"});
    EXPECT_EQ(cCstaCallContext::getOtherCstaCtx("1000", "U1", other), -1) << "one context";
    const std::string second = put({"1000", "U2", kRcid2});
    ASSERT_EQ(cCstaCallContext::getOtherCstaCtx("1000", "U1", other), 0);
    EXPECT_EQ(second, other.m_cstaCtxId);
    // An inactive bridged appearance does not count.
    put({"1000", "U3", kRcid2, CALL_SIDE_A, 6, CCFLAG_BRIDGED_APPEARANCE, "K1"});
    EXPECT_EQ(cCstaCallContext::getOtherCstaCtx("1000", "U1", other), 0);
    put({"1000", "U4", kRcid2});
    EXPECT_EQ(cCstaCallContext::getOtherCstaCtx("1000", "U1", other), -1) << "three contexts";

    // A self call yields its B side.
    put({"3000", "U5", kRcid1, CALL_SIDE_A, 3, 0, "", "3000", "3000"});
    put({"3000", "U6", kRcid2, CALL_SIDE_A, 3, 0, "", "3000", "3000"});
    const std::string bSide = put({"3000", "U6", kRcid2, CALL_SIDE_B, 3, 0, "", "3000", "3000"});
    ASSERT_EQ(cCstaCallContext::getOtherCstaCtx("3000", "U5", other), 0);
    EXPECT_EQ(bSide, other.m_cstaCtxId);
}

TEST_F(CstaCallContextLookups, PartnerPrefersAPrimaryLineAndNeverABridgedOrOwnContext)
{
    put({"1000", "U1"});
    put({"1000", "U1", kRcid1, CALL_SIDE_A, 3, 0, "K9"});
    put({"2000", "U1", kRcid1, CALL_SIDE_B, 3, CCFLAG_BRIDGED_APPEARANCE, "K1"});
    const std::string secondary = put({"2000", "U1", kRcid1, CALL_SIDE_B, 3, CCFLAG_KEYSET_SECONDARYLINE, "K2"});
    cCstaCallContext partner;
    const auto rcid = bin(kRcid1);
    ASSERT_TRUE(cCstaCallContext::getPartnerCstaCallCtx("1000", rcid.data(), partner));
    EXPECT_EQ(secondary, partner.m_cstaCtxId) << "only a secondary line is left";
    const std::string primary = put({"2000", "U1", kRcid1, CALL_SIDE_B, 3, 0, "K3"});
    ASSERT_TRUE(cCstaCallContext::getPartnerCstaCallCtx("1000", rcid.data(), partner));
    EXPECT_EQ(primary, partner.m_cstaCtxId);
    const auto other = bin(kRcid2);
    EXPECT_FALSE(cCstaCallContext::getPartnerCstaCallCtx("1000", other.data(), partner));
}

TEST_F(CstaCallContextLookups, DeviceStatesLeaveOutIsolatedAndInactiveLegsAndRepeatNoCall)
{
    put({"1000", "U1", kRcid1, CALL_SIDE_A, 3});
    put({"1000", "U1b", kRcid1, CALL_SIDE_A, 5, 0, "K1"});
    put({"1000", "U2", kRcid2, CALL_SIDE_A, 5, CCFLAG_ISOLATED_CALL_LEG});
    put({"1000", "U3", "33333333333333333333333333333333", CALL_SIDE_A, 6, CCFLAG_BRIDGED_APPEARANCE, "K2"});
    cCstaCallContext::tDevStates states;
    ASSERT_EQ(cCstaCallContext::getConnectionState("1000", states, nullptr, nullptr, 0, "", nullptr), 0);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], (std::pair<std::string, int32_t>{kRcid1, 3}));
    EXPECT_EQ(cCstaCallContext::getConnectionState("9999", states, nullptr, nullptr, 0, "", nullptr), -1);

    // An external one-number context without consultation lists only itself.
    const std::string ext = put({"5000", "U5", kRcid2, CALL_SIDE_A, 2, CCFLAG_EXT_OND});
    put({"5000", "U6", kRcid1, CALL_SIDE_A, 3});
    ASSERT_EQ(cCstaCallContext::getConnectionState("5000", states, nullptr, nullptr, 0, ext.c_str(), nullptr), 0);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], (std::pair<std::string, int32_t>{kRcid2, 2}));

    cCstaCallContext::tDevStates audio, video, message;
    const std::string media = put({"6000", "U7", kRcid1});
    ASSERT_EQ(cCstaCallContext::setMediaTypeAsync(media.c_str(), 0x2 | 0x20), -7);
    put({"6000", "U8", kRcid2});
    ASSERT_EQ(cCstaCallContext::getAllMediaCallStates("6000", audio, video, message), 0);
    EXPECT_EQ(audio.size(), 1u);
    EXPECT_EQ(video.size(), 1u);
    EXPECT_EQ(message.size(), 1u);
}

TEST_F(CstaCallContextLookups, PendingRequestCheck)
{
    const std::string id = put({"1000", "U1"});
    const std::string other = put({"1000", "U2", kRcid2});
    using K = cCstaCallContext;
    EXPECT_EQ(K::checkForPendingRequest(id.c_str(), K::PENDING_KIND_OTHER, "0001", 7), 0) << "nothing pending";
    EXPECT_EQ(K::checkForPendingRequest("nosuch", K::PENDING_KIND_OTHER, "0001", 7), 2);
    ASSERT_EQ(K::setInvokeIDAsync(id.c_str(), "0001"), -7);
    ASSERT_EQ(K::setConnHdlAsync(id.c_str(), 7), -7);
    ASSERT_EQ(K::setCstaRequestTypeAsync(id.c_str(), K::REQUEST_TYPE_ACCEPT_CALL), -7);
    struct
    {
        K::ePendingKind kind;
        const char* invokeId;
        int32_t conn;
        int expected;
    } onThis[] = {
        {K::PENDING_KIND_OTHER, "0001", 7, 1},
        {K::PENDING_KIND_OTHER, "0002", 7, 2},
        {K::PENDING_KIND_CLEAR_CONNECTION, "0002", 7, 5},
        {K::PENDING_KIND_DEFLECT_CALL, "0002", 7, 5},
        {K::PENDING_KIND_DEFLECT_CALL, "0002", 8, 2},
    };
    for (const auto& c : onThis)
        EXPECT_EQ(K::checkForPendingRequest(id.c_str(), c.kind, c.invokeId, c.conn), c.expected)
            << c.kind << " " << c.invokeId << " " << c.conn;
    int32_t bits = CCFLAG_SUPERSEDE_PENDING;
    ASSERT_EQ(K::setCstaFlagAsync(id.c_str(), bits), -7);
    EXPECT_EQ(K::checkForPendingRequest(id.c_str(), K::PENDING_KIND_CLEAR_CONNECTION, "0002", 7), 4);

    // Requests that start or join calls look at the device's other calls.
    struct
    {
        K::ePendingKind kind;
        const char* invokeId;
        int32_t pendingType;
        int expected;
    } onOthers[] = {
        {K::PENDING_KIND_MAKE_CALL, "0001", K::REQUEST_TYPE_ACCEPT_CALL, 1},
        {K::PENDING_KIND_CONSULTATION_CALL, "0003", K::REQUEST_TYPE_ACCEPT_CALL, 2},
        {K::PENDING_KIND_JOIN_CALL, "0003", K::REQUEST_TYPE_JOIN_CALL, 0},
        {K::PENDING_KIND_JOIN_CALL, "0003", K::REQUEST_TYPE_ACCEPT_CALL, 2},
    };
    for (const auto& c : onOthers)
    {
        ASSERT_NE(K::setCstaRequestTypeAsync(id.c_str(), c.pendingType), -1);
        EXPECT_EQ(K::checkForPendingRequest(other.c_str(), c.kind, c.invokeId, 7), c.expected)
            << c.kind << " " << c.invokeId;
    }
}

TEST_F(CstaCallContextLookups, DeviceHasCallsIgnoresFailedBSidesOneNumberCallsAndTheNamedContext)
{
    const std::string failedB = put({"1000", "U1", kRcid1, CALL_SIDE_B, 4});
    const std::string ons = put({"1000", "U2", kRcid2});
    ASSERT_EQ(cCstaCallContext::setOnsDeviceAsync(ons.c_str(), "sip:ond@example.com"), -7);
    EXPECT_FALSE(cCstaCallContext::deviceDNHasCalls("1000", ""));
    const std::string live = put({"1000", "U3", kRcid2, CALL_SIDE_A, 3, 0, "K1"});
    EXPECT_FALSE(cCstaCallContext::deviceDNHasCalls("1000", live.c_str()));
    bool keyMismatch = false;
    bool auditSent = true;
    EXPECT_FALSE(cCstaCallContext::deviceDNHasCalls("1000", "", true, auditSent, keyMismatch, "K2", false));
    EXPECT_TRUE(keyMismatch);
    EXPECT_TRUE(cCstaCallContext::deviceDNHasCalls("1000", "", true, auditSent, keyMismatch, "K1", false));
    EXPECT_FALSE(auditSent) << "a call without a call-engine alias cannot be audited";
    EXPECT_TRUE(cCstaCallContext::deviceDNHasCalls("1000", "", "K1"));

    std::vector<cCstaCallContext> found;
    int32_t count = -1;
    EXPECT_EQ(cCstaCallContext::getOnsCallContextListForCallId(kRcid1, found, count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cCstaCallContext::getOnsCallContextListForCallId(kRcid2, found, count), 0);
    EXPECT_EQ(count, 1);
    cCstaCallContext byOnd;
    ASSERT_EQ(cCstaCallContext::getONSFromOND("sip:ond@example.com", byOnd), 0);
    EXPECT_EQ(ons, byOnd.m_cstaCtxId);
}

TEST(CstaOndCompare, TheSipPrefixIsSkippedOnlyInSmallLetters)
{
    struct
    {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"sip:ond@x", "ond@x", true},
        {"ond@x", "sip:ond@x", true},
        {"sip:ond@x", "sip:ond@x", true},
        {"SIP:ond@x", "ond@x", false},
        {"sip:ond@x", "sip:other@x", false},
        {"", "sip:", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cCstaCallContext::CompareONDStrings(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// The device states against a plain walk over the device's contexts (first
// qualifying context of each call, index order), through a table of
// additions, removals and state changes of one device with many calls.
TEST_F(CstaCallContextLookups, DeviceStatesAnswerWhatAWalkOfTheContextsAnswers)
{
    auto walked = [](const char* dn, const char* addr, uint16_t port) {
        std::vector<cCstaCallContext> all;
        cCstaCallContext::getCstaCallContextsForDevice(all, dn, nullptr);
        cCstaCallContext::tDevStates states;
        for (const cCstaCallContext& c : all)
        {
            if (addr != nullptr && (std::strcmp(c.m_contactIPAddress, addr) != 0 || c.m_contactPort != port))
                continue;
            char text[33];
            cCstaCallContext::reportedCallIdBinToString(c.m_reportedCallId, text);
            bool seen = false;
            for (const auto& s : states)
            {
                seen = seen || s.first == text;
            }
            if (!seen)
                states.emplace_back(text, c.m_connectionState);
        }
        return states;
    };
    auto rcid = [](int call) {
        char text[33];
        std::snprintf(text, sizeof text, "%032d", call);
        return std::string(text);
    };
    std::vector<std::string> ids;
    // 60 contexts over 25 calls, every third one at a second contact.
    for (int i = 0; i < 60; ++i)
    {
        const std::string r = rcid(i % 25 + 1);
        const std::string uce = "U" + std::to_string(i);
        ids.push_back(put({"7000", uce.c_str(), r.c_str(), CALL_SIDE_A, 2 + i % 5}));
        const int rc =
            cCstaCallContext::setContactIPAddress(ids.back().c_str(), i % 3 == 0 ? "10.0.0.2" : "10.0.0.1", 5060);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    }
    const struct
    {
        const char* step;
        int index;     // the context changed, -1 for none
        bool remove;   // removed, else its state set
        int32_t state;
    } steps[] = {
        {"as stored", -1, false, 0},
        {"first context of a call removed", 0, true, 0},
        {"a later context of that call removed", 25, true, 0},
        {"the last context of that call removed", 50, true, 0},
        {"a state changed", 7, false, 9},
        {"a context that is not first in its call changed", 33, false, 1},
        {"a context of the middle removed", 31, true, 0},
    };
    for (const auto& step : steps)
    {
        if (step.index >= 0 && step.remove)
        {
            ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(ids[step.index].c_str()), 0) << step.step;
        }
        else if (step.index >= 0)
        {
            const int rc = cCstaCallContext::setConnectionState(ids[step.index].c_str(), step.state);
            ASSERT_TRUE(rc == 0 || rc == -7) << step.step << " " << rc;
        }
        for (const char* addr : {static_cast<const char*>(nullptr), "10.0.0.1", "10.0.0.2", "10.0.0.3"})
        {
            cCstaCallContext::tDevStates states;
            ASSERT_EQ(cCstaCallContext::getConnectionState("7000", states, nullptr, addr, addr != nullptr ? 5060 : 0,
                                                           "", nullptr),
                      0)
                << step.step;
            EXPECT_EQ(states, walked("7000", addr, 5060)) << step.step << " at " << (addr != nullptr ? addr : "any");
        }
        cCstaCallContext::tDevStates audio, video, message;
        ASSERT_EQ(cCstaCallContext::getAllMediaCallStates("7000", audio, video, message), 0);
        EXPECT_EQ(audio, walked("7000", nullptr, 0)) << step.step;
        EXPECT_TRUE(video.empty() && message.empty()) << step.step;
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        cCstaCallContext::delCstaCallContextFromSharedMemory(ids[i].c_str());
    cCstaCallContext::tDevStates states;
    EXPECT_EQ(cCstaCallContext::getConnectionState("7000", states, nullptr, nullptr, 0, "", nullptr), -1)
        << "a device whose contexts are all gone has no states";
}
