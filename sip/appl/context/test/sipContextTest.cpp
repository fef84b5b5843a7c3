// The call context record: starting values, in-place restore, partner copy.
#include "sipContextInfo.h"
#include "sipContextFlagTable.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "XlaEpInfo.h"
#include "sipControl.h"
#include "sipSyncItem.h"
#include "sipQMessage.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// A context as the pool holds it: raw storage constructed in place.
struct sRawContext
{
    alignas(cSipContext) unsigned char bytes[sizeof(cSipContext)];
    cSipContext* ctx() { return std::launder(reinterpret_cast<cSipContext*>(bytes)); }
};

void fill(cSipContext& c)
{
    c.setCallId("call-1@host");
    std::memcpy(c.m_sourceContext.contextName, "\x07\x00\x00\x00", 4);
    c.setCallState(eCompleted, false);
    c.m_uaType = UA_CLIENT;
    c.m_threadId = 3;
    c.m_threadKey = 99;
    c.m_traceId = 0xABCD;
    std::strcpy(c.m_uceAlias, "uce1");
    std::strcpy(c.m_reqUri, "sip:2000@10.0.0.1");
    std::strcpy(c.m_transferNumber, "4711");
    std::strcpy(c.m_referToOrig, "sip:x@y");
    std::strcpy(c.m_sessionKey, "2002");
    c.m_bits.m_callStable = 1;
    c.m_bits.m_emergencyCall = 1;
    c.m_bits.m_offerAnswerState = 3;
    c.m_timers[2].m_type = 140;
    c.m_timers[2].m_id.m_bytes[4] = 9;
    c.m_updateSupported.allowedSecurity = 1;
    c.m_qsigData2[203] = 0x5A;
    c.m_traceIdHdr[66] = 'R';
    c.m_rPriority.m_priority = '3';
    c.m_peerAddress.setIPAddress("192.0.2.5");
}
}  // namespace

TEST(SipContext, InitGivesTheStartingValues)
{
    cSipContext c;
    EXPECT_EQ(c.getIndex(), -1);
    EXPECT_STREQ(c.getCallId(), "");
    EXPECT_EQ(c.m_maxForwards, 70);
    EXPECT_EQ(c.m_applType, SIP_APPL_NONE);
    EXPECT_EQ(c.m_peerCtxIndex, -1);
    EXPECT_EQ(c.m_uaType, UA_SERVER);
    EXPECT_EQ(c.m_state, eInitial);
    EXPECT_EQ(c.m_epPrivacySupport, 4);
    EXPECT_EQ(c.m_dialogProxyId, -1);
    EXPECT_EQ(c.m_spare3, 84);
    EXPECT_EQ(c.m_rPriority.m_priority, '0');
    for (const tSipTimer& t : c.m_timers)
        EXPECT_EQ(t.m_type, SIP_TIMER_UNDEFINED);
    // every flag is false but the subscriber flag
    uint32_t words[3];
    c.m_bits.toWords(words);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 1u << 9);
    EXPECT_EQ(words[2], 0u);
}

TEST(SipContext, RecordHoldsNoHeapOwningMembers)
{
    // Plain data but for the vtable pointer: a restored element keeps every byte.
    static_assert(std::is_nothrow_constructible_v<cSipContext, sDynShmRestore>);
    auto raw = std::make_unique<sRawContext>();
    new (raw->bytes) cSipContext();
    fill(*raw->ctx());
    raw->ctx()->setIndex(7);
    std::vector<unsigned char> before(raw->bytes, raw->bytes + sizeof raw->bytes);
    // a new process: the vtable pointer is stale, the data stay
    std::memset(raw->bytes, 0xEE, sizeof(void*));
    cSipContext* again = cSipContext::restoreInPlace(raw->bytes);
    EXPECT_EQ(std::memcmp(raw->bytes + sizeof(void*), before.data() + sizeof(void*), sizeof raw->bytes - sizeof(void*)),
              0);
    EXPECT_EQ(again->getIndex(), 7);
    EXPECT_STREQ(again->getCallId(), "call-1@host");
    again->clearHeapPtrs();
    EXPECT_EQ(again->getSdpMsg(), nullptr);
    again->~cSipContext();
}

TEST(SipContext, CallIdIsCutTo128Characters)
{
    cSipContext c;
    const std::string longId(200, 'x');
    c.setCallId(longId);
    EXPECT_EQ(std::strlen(c.getCallId()), SIP_CALLID_MAX);
}

TEST(SipContext, PartnerCopyRoundTrips)
{
    cSipContext a;
    fill(a);
    a.m_localBits = 0;
    std::vector<char> buf(25000);
    char* cur = buf.data();
    int len = static_cast<int>(buf.size());
    ASSERT_FALSE(a.encode(cur, len));
    EXPECT_EQ(cur, buf.data() + len);

    int32_t index = -1;
    char callId[SIP_CALLID_MAX + 1];
    ASSERT_TRUE(cSipContext::peekIndexAndCallId(buf.data(), len, index, callId));
    EXPECT_EQ(index, 7);
    EXPECT_STREQ(callId, "call-1@host");

    cSipContext b;
    b.m_bits.m_422Received = 1;  // local: kept
    EXPECT_EQ(b.decode(buf.data(), len), len);
    EXPECT_EQ(b.m_state, eCompleted);
    EXPECT_EQ(b.m_uaType, UA_CLIENT);
    EXPECT_EQ(b.m_threadId, 3);
    EXPECT_EQ(b.m_threadKey, 99);
    EXPECT_EQ(b.m_traceId, 0xABCDu);
    EXPECT_STREQ(b.m_uceAlias, "uce1");
    EXPECT_STREQ(b.m_reqUri, "sip:2000@10.0.0.1");
    EXPECT_STREQ(b.m_transferNumber, "4711");
    EXPECT_STREQ(b.m_referToOrig, "sip:x@y");
    // The copy's end finds the endpoint record the call counted on.
    EXPECT_STREQ(b.sessionKey(), "2002");
    EXPECT_EQ(b.m_bits.m_callStable, 1u);
    EXPECT_EQ(b.m_bits.m_emergencyCall, 1u);
    EXPECT_EQ(b.m_bits.m_422Received, 1u);
    EXPECT_EQ(b.m_bits.m_offerAnswerState, 0u);
    EXPECT_EQ(b.m_timers[2].m_type, 140);
    EXPECT_EQ(b.m_timers[2].m_id.m_bytes[4], 9);
    EXPECT_EQ(b.m_updateSupported.allowedSecurity, 1);
    EXPECT_EQ(b.m_qsigData2[203], 0x5A);
    EXPECT_EQ(b.m_traceIdHdr[66], 'R');
    EXPECT_EQ(b.m_rPriority.m_priority, '3');
    EXPECT_TRUE(b.m_peerAddress == a.m_peerAddress);
    EXPECT_STREQ(b.getCallId(), "");  // the receiver keyed the context itself
}

namespace
{
// One synchronised flag of the table: its position and its member.
struct sFlagCase
{
    uint8_t word;
    uint8_t bit;
    const char* name;
    unsigned (*get)(const tContextBits&);
    void (*set)(tContextBits&);
};

#define SIP_FLAG_CASE(w, b, member)                                                                        \
    sFlagCase{w, b, #member, [](const tContextBits& f) -> unsigned { return f.member; },                  \
              [](tContextBits& f) { f.member = 1; }},
const sFlagCase kFlagCases[] = {SIP_CONTEXT_PARTNER_FLAGS(SIP_FLAG_CASE)};
#undef SIP_FLAG_CASE
}  // namespace

TEST(SipContext, EachPartnerFlagAloneRoundTripsToItselfOnly)
{
    for (const sFlagCase& flag : kFlagCases)
    {
        SCOPED_TRACE(flag.name);
        cSipContext a;
        fill(a);
        a.m_bits.clear();
        flag.set(a.m_bits);

        uint32_t words[3];
        a.m_bits.toWords(words);
        for (uint8_t w = 0; w < 3; ++w)
            EXPECT_EQ(words[w], w == flag.word ? 1U << flag.bit : 0U) << "word " << int(w);

        std::vector<char> buf(25000);
        char* cur = buf.data();
        int len = static_cast<int>(buf.size());
        ASSERT_FALSE(a.encode(cur, len));
        cSipContext b;
        b.m_bits.clear();
        ASSERT_EQ(b.decode(buf.data(), len), len);
        for (const sFlagCase& other : kFlagCases)
            EXPECT_EQ(other.get(b.m_bits), &other == &flag ? 1U : 0U) << other.name;
    }
}

TEST(SipContext, PartnerFlagWordsKeepTheirLayout)
{
    // The partner of a pair may run the previous release: the bits in use
    // never move (new flags take free bits).
    tContextBits bits;
    bits.clear();
    for (const sFlagCase& flag : kFlagCases)
        flag.set(bits);
    uint32_t words[3];
    bits.toWords(words);
    EXPECT_EQ(words[0], 0x87ff5740U);
    EXPECT_EQ(words[1], 0x65dfffffU);
    EXPECT_EQ(words[2], 0xc7e7ea70U);
}

TEST(SipContext, OfferAnswerStateTravelsInFirstWordButIsNotTaken)
{
    // The two offer/answer bits go out in bits 29-30 of the first word; the
    // partner starts from "not exchanged" whatever they say.
    for (unsigned state = 0; state < 4; ++state)
    {
        SCOPED_TRACE(state);
        tContextBits bits;
        bits.clear();
        bits.m_offerAnswerState = state;
        uint32_t words[3];
        bits.toWords(words);
        EXPECT_EQ(words[0], state << 29);
        EXPECT_EQ(words[1], 0U);
        EXPECT_EQ(words[2], 0U);
        tContextBits back;
        back.clear();
        back.fromWords(words);
        EXPECT_EQ(back.m_offerAnswerState, 0U);
    }
}

// A full encoding that runs out of room still ends with the end item: the
// partner reads the items that fitted as a whole message (a group the room
// cuts short is left out whole, its end item would otherwise close the
// group). Only a room too small for the end item itself counts as a
// failure with nothing written.
TEST(SipContext, EncodingCutShortStillEndsWithTheEndItem)
{
    cSipContext a;
    fill(a);
    std::vector<char> buf(25000);
    char* cur = buf.data();
    int full = static_cast<int>(buf.size());
    ASSERT_FALSE(a.encode(cur, full));
    for (int room = 0; room < full; ++room)
    {
        std::vector<char> out(static_cast<std::size_t>(room) + 1, '\x55');
        char* c = out.data();
        int len = room;
        if (room < SYNC_ITEM_HEADER)
        {
            EXPECT_TRUE(a.encode(c, len)) << room;
            EXPECT_EQ(c, out.data()) << room;
            EXPECT_EQ(len, 0) << room;
            continue;
        }
        ASSERT_FALSE(a.encode(c, len)) << room;
        ASSERT_GE(len, SYNC_ITEM_HEADER) << room;
        EXPECT_LE(len, room) << room;
        EXPECT_EQ(c, out.data() + len) << room;
        EXPECT_EQ(out[static_cast<std::size_t>(room)], '\x55') << room;  // nothing past the room
        int16_t end[2];
        std::memcpy(end, out.data() + len - SYNC_ITEM_HEADER, sizeof end);
        EXPECT_EQ(end[0], SYNC_ITEM_END) << room;
        EXPECT_EQ(end[1], 0) << room;
        cSipContext b;
        bool failed = true;
        EXPECT_EQ(b.decode(out.data(), len, &failed), len) << room;
        EXPECT_FALSE(failed) << room;
    }
}

// The partner takes every item of a context cut short and keeps its own
// value of what did not fit.
TEST(SipContext, APartnerTakesTheItemsOfAContextCutShort)
{
    cSipContext a;
    fill(a);
    std::vector<char> buf(25000);
    char* cur = buf.data();
    int full = static_cast<int>(buf.size());
    ASSERT_FALSE(a.encode(cur, full));
    // The last item (the session key "2002": 4 + 5 bytes) does not fit.
    std::vector<char> cut(static_cast<std::size_t>(full));
    char* c = cut.data();
    int len = full - 9;
    ASSERT_FALSE(a.encode(c, len));
    EXPECT_EQ(len, full - 9);
    cSipContext b;
    std::strcpy(b.m_sessionKey, "kept");
    bool failed = true;
    EXPECT_EQ(b.decode(cut.data(), len, &failed), len);
    EXPECT_FALSE(failed);
    EXPECT_EQ(b.m_state, eCompleted);
    EXPECT_EQ(b.m_uaType, UA_CLIENT);
    EXPECT_STREQ(b.m_referToOrig, "sip:x@y");
    EXPECT_EQ(b.m_rPriority.m_priority, '3');
    EXPECT_STREQ(b.m_sessionKey, "kept");
}

// A full encoding that runs out of room names the item that did not fit
// and the room the caller's buffer had left for it (the items before it
// taken, the end item's 4 bytes still there); the items before it and the
// end item count as written.
TEST(SipContext, EncodingOutOfRoomTracesTheRoomLeftForTheItem)
{
    cSipContext a;
    a.setCallId("short@call");
    a.m_state = eCompleted;
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    auto traceText = [] {
        std::ifstream in(OpRttTraceFilePath());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    struct
    {
        int room;
        const char* text;
        int written;
    } cases[] = {
        // Source context (24 bytes) taken, 14 left for the Call-ID's 15.
        {24 + 4 + 10, "] piLen [14] too small for tag [29] of length [11]", 24 + 4},
        // Source context and Call-ID (15) taken, 11 left: the state's 8 do
        // not fit beside the end item.
        {24 + 15 + 4 + 4 + 3, "] piLen [11] too small for tag [8] of length [4]", 24 + 15 + 4},
    };
    for (const auto& c : cases)
    {
        std::vector<char> buf(static_cast<std::size_t>(c.room));
        char* cursor = buf.data();
        int len = c.room;
        const std::size_t before = traceText().size();
        EXPECT_FALSE(a.encode(cursor, len)) << c.room;
        const std::string written = traceText().substr(before);
        EXPECT_EQ(len, c.written) << c.room;
        EXPECT_NE(written.find(c.text), std::string::npos) << c.room << "\n" << written;
        EXPECT_NE(written.find("] encoding was not successful. pszStr: ["), std::string::npos) << written;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The flag group's line belongs to the synchronisation: a call traced on
// its own does not get it in its trace.
TEST(SipContext, FlagGroupLineIsNotWrittenIntoTheCallsTrace)
{
    static std::vector<std::string> lines;
    lines.clear();
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    OpRttSetFacilityMask(sipTraceId(), 0);
    cSipContext a;
    fill(a);
    a.setCallTrace(true, 0x4711);
    std::vector<char> buf(25000);
    char* cursor = buf.data();
    int len = static_cast<int>(buf.size());
    ASSERT_FALSE(a.encode(cursor, len));
    OpRttSetCallTraceObserver(nullptr);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Encoding Contextbits"), std::string::npos) << line;
}

TEST(SipContext, DecodeStopsAtEveryCut)
{
    cSipContext a;
    fill(a);
    std::vector<char> buf(25000);
    char* cur = buf.data();
    int full = static_cast<int>(buf.size());
    ASSERT_FALSE(a.encode(cur, full));
    for (int cut = 0; cut < full; ++cut)
    {
        // Bytes after the cut are garbage: decoding reads none of them.
        std::vector<char> part(buf.begin(), buf.begin() + cut);
        cSipContext b;
        EXPECT_LE(b.decode(part.data(), cut), cut);
    }
}

// The full encoding item by item, as the partner reads it: tag and length
// of every item in order, groups with their own items. Texts count their
// terminating zero.
TEST(SipContext, FullEncodingFollowsTheItemTable)
{
    cSipContext a;
    fill(a);
    std::vector<char> buf(25000);
    char* cur = buf.data();
    int len = static_cast<int>(buf.size());
    ASSERT_FALSE(a.encode(cur, len));
    std::vector<std::pair<int, int>> items;
    for (int at = 0; at + 4 <= len;)
    {
        int16_t tag = 0;
        int16_t length = 0;
        std::memcpy(&tag, buf.data() + at, 2);
        std::memcpy(&length, buf.data() + at + 2, 2);
        items.emplace_back(tag, length);
        at += 4 + length;
    }
    const int callId = static_cast<int>(std::strlen("call-1@host")) + 1;
    const int reqUri = static_cast<int>(std::strlen("sip:2000@10.0.0.1")) + 1;
    std::vector<std::pair<int, int>> expected = {
        {12, 20}, {29, callId}, {8, 4}, {1, 4}, {2, 4}, {7, 4}, {3, 4}, {9, 4}, {10, 4}, {13, 20}, {14, 16},
        {15, 4}, {16, 0}, {0, 4}, {1, reqUri}, {10000, 0}, {34, 1}, {35, 4}, {36, 2}, {43, 1}, {44, 0}};
    for (int t = 0; t < 4; ++t)
        expected.insert(expected.end(), {{1, 4}, {2, 8}, {10000, 0}});
    const std::vector<std::pair<int, int>> rest = {
        {45, 0},    {1, 12},    {10000, 0}, {46, 0},   {1, 1},    {2, 1},     {3, 1},    {4, 1},    {10000, 0},
        {55, 5},    {56, 20},   {57, 16},   {58, 4},   {59, 4},   {60, 8},    {61, 4},   {62, 24},  {63, 1},
        {64, 1},    {66, 1},    {68, 4},    {70, 4},   {74, 4},   {75, 4},    {78, 24},  {87, 24},  {102, 4},
        {80, 4},    {81, 4},    {109, 4},   {111, 4},  {82, 4},   {83, 4},    {84, 4},   {85, 4},   {97, 1},
        {98, 1},    {99, 1},    {100, 204}, {101, 204}};
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The call-completion number of the QSIG service travels among the
    // QSIG items, and the endpoint key the call counted under at the end.
    const std::vector<std::pair<int, int>> tail = {
        {103, 1}, {108, 1}, {110, 32}, {112, 64}, {113, 40}, {114, 8}, {115, 5}, {10000, 0}};
    std::vector<std::pair<int, int>> got = items;
    // Tag 104 is another service's item: checked for its place only.
    auto qsigDn = std::find_if(got.begin(), got.end(), [](const auto& i) { return i.first == 104; });
    ASSERT_NE(qsigDn, got.end());
    EXPECT_EQ(qsigDn[-1].first, 101);
    got.erase(qsigDn);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(got, expected);
}

TEST(SipContext, TerminatedEncodesThreeItemsAndEnd)
{
    cSipContext a;
    a.setCallId(std::string(128, 'c'));
    a.m_state = eTerminated;
    std::vector<char> buf(25000);
    char* cur = buf.data();
    int len = static_cast<int>(buf.size());
    ASSERT_FALSE(a.encode(cur, len));
    EXPECT_EQ(len, (4 + 20) + (4 + 129) + (4 + 4) + 4);
    cSipContext b;
    EXPECT_EQ(b.decode(buf.data(), len), 0);
    EXPECT_EQ(b.m_state, eTerminated);
}

TEST(SipContext, BadItemsEndDecoding)
{
    struct sCase
    {
        const char* name;
        int16_t tag;
        int16_t len;
    };
    const sCase cases[] = {{"tag zero", 0, 4}, {"negative length", 7, -1}, {"wrong size", 7, 2},
                           {"beyond the bytes", 7, 400}};
    for (const sCase& c : cases)
    {
        char bytes[64] = {};
        std::memcpy(bytes, &c.tag, 2);
        std::memcpy(bytes + 2, &c.len, 2);
        cSipContext b;
        const int32_t before = b.m_uaType;
        EXPECT_EQ(b.decode(bytes, 12), 0) << c.name;
        EXPECT_EQ(b.m_uaType, before) << c.name;
    }
}

// A partner's item with tag 0 or a negative length tells the operator that
// the partner's messages are being ignored; an item of a wrong size only
// ends decoding.
TEST(SipContext, MalformedPartnerItemsReachTheOperatorLog)
{
    const std::string dir = ::testing::TempDir() + "sipctx-sync-log-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
    const auto entries = [] {
        std::ifstream in(OpLogFilePath());
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int n = 0;
        for (std::size_t at = log.find("Sync message from partner node will be ignored"); at != std::string::npos;
             at = log.find("Sync message from partner node will be ignored", at + 1))
            ++n;
        return n;
    };
    struct sCase
    {
        const char* name;
        int16_t tag;
        int16_t len;
        bool logged;
    };
    const sCase cases[] = {{"tag zero", 0, 4, true}, {"negative length", 7, -1, true}, {"wrong size", 7, 2, false}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        char bytes[64] = {};
        std::memcpy(bytes, &c.tag, 2);
        std::memcpy(bytes + 2, &c.len, 2);
        const int before = entries();
        cSipContext b;
        bool failed = false;
        EXPECT_EQ(b.decode(bytes, 12, &failed), 0);
        EXPECT_TRUE(failed);
        EXPECT_EQ(entries(), before + (c.logged ? 1 : 0));
    }
    std::filesystem::remove_all(dir);
}

// The saved UPDATE request of a partner's context replaces this process's
// heap copy; its length never claims more than the copy holds.
TEST(SipContext, SavedUpdateRequestOfThePartner)
{
    struct sCase
    {
        const char* name;
        int32_t length;  // item 1
        const char* bytes;  // item 2
        int32_t expectLen;
    };
    const sCase cases[] = {
        {"length and bytes", 13, "UPDATE sip:a@", 13},
        {"length beyond the bytes", 400, "UPDATE", 6},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<char> buf(256);
        cSyncItemWriter w(buf.data(), static_cast<int>(buf.size()));
        ASSERT_TRUE(w.group(6));
        ASSERT_TRUE(w.obj(1, c.length));
        ASSERT_TRUE(w.put(2, c.bytes, static_cast<int>(std::strlen(c.bytes))));
        ASSERT_TRUE(w.end());
        ASSERT_TRUE(w.end());
        cSipContext b;
        b.m_updateReqMsg.m_buf = new char[4]{'o', 'l', 'd', '\0'};
        b.m_updateReqMsg.m_len = 3;
        bool failed = true;
        EXPECT_EQ(b.decode(buf.data(), w.written(), &failed), w.written());
        EXPECT_FALSE(failed);
        ASSERT_NE(b.m_updateReqMsg.m_buf, nullptr);
        EXPECT_EQ(b.m_updateReqMsg.m_len, c.expectLen);
        EXPECT_EQ(std::string(b.m_updateReqMsg.m_buf, static_cast<std::size_t>(b.m_updateReqMsg.m_len)),
                  std::string(c.bytes, static_cast<std::size_t>(c.expectLen)));
        delete[] b.m_updateReqMsg.m_buf;
        b.m_updateReqMsg.m_buf = nullptr;
    }
}

TEST(SipContext, StateNames)
{
    EXPECT_STREQ(sipCallStateText(sipState(eCompleted, eRmBlocked)).text, "Completed - RM-Blocked");
    EXPECT_STREQ(sipCallStateText(0x4100).text, "Invalid State");
    EXPECT_STREQ(sipSubStateName(0x20FF), " - Invalid Sub-State");
    EXPECT_STREQ(sipStateName(0x0100), "Invalid State");
}

TEST(SipContextEndpointAttributes, RowsFollowTheReply)
{
    XLA::XlaEpInfoReplyMsg r;
    r.m_attributes = (1u << 3) | (1u << 9) | (1u << 13) | (1u << 28);
    r.m_attributes2 = (1u << 26) | (1u << 4);
    r.m_attributes4 = (1u << 14) | (1u << 6) | XLA::EP_ATTR4_SERVER_TO_SERVER_IDENTITY_HOST;
    for (const int32_t auth : {1, 2})
    {
        r.m_accountAuth = auth;
        cSipContext c;
        c.sipSetEndpointAttributes(r);
        c.sipSetInterswitchEndpointAttributes(r);
        c.setTransferHandoffAttributes(r);
        c.setXlaEndpointAttributes(r);
        const bool byEp = auth == 2;
        EXPECT_EQ(c.m_bits.m_xlaEpAttrSipQSupported, byEp ? 1u : 0u) << auth;
        EXPECT_EQ(c.m_bits.m_xlaEpAttrIgnore181, byEp ? 1u : 0u) << auth;
        EXPECT_EQ(c.m_bits.m_xlaEpAttrNotSendReason, byEp ? 1u : 0u) << auth;
        // copied for every reply; bit 3 feeds two flags
        EXPECT_EQ(c.m_bits.m_xlaEpAttrSendRedirectNumberAsPai, 1u);
        EXPECT_TRUE(c.bits2(CTX2_SEND_AUTH_NUMBER_IN_PAI));
        EXPECT_EQ(c.m_bits.m_shorterSessionTimer, 1u);
        EXPECT_EQ(c.m_bits.m_xlaAttrsSubTrusted, 1u);
        EXPECT_EQ(c.m_bits.m_xlaAttrIncludeUserAgentHeader, 1u);
        EXPECT_TRUE(c.localBit(CTXL_RETRIEVE_CBN_FROM_PAI));
        EXPECT_TRUE(c.bits2(CTX2_SERVER_TO_SERVER_IDENTITY_HOST));
    }
    // a second reply clears what it does not carry
    cSipContext c;
    r.m_accountAuth = 2;
    c.setXlaEndpointAttributes(r);
    XLA::XlaEpInfoReplyMsg empty;
    empty.m_accountAuth = 2;
    c.setXlaEndpointAttributes(empty);
    EXPECT_EQ(c.m_bits.m_xlaEpAttrSipQSupported, 0u);
    EXPECT_FALSE(c.bits2(CTX2_SEND_AUTH_NUMBER_IN_PAI));
}

TEST(SipContextEndpointAttributes, TrunkNumberFormat)
{
    struct sCase
    {
        int32_t applType;
        const char* replyCc;
        const char* own;
        uint32_t attrs;
        const char* cc;
        bool userIsPhone;
    };
    const sCase cases[] = {
        {SIP_APPL_NETELEM, "49", "1", 0, "49", true},
        {SIP_APPL_NETELEM, "", "4411", 1u << 22, "441", false},
        {SIP_APPL_BASIC_CALL, "49", "1", 0, "", false},
    };
    for (const sCase& k : cases)
    {
        cSipContext c;
        c.m_applType = k.applType;
        sipControl.m_ownCountryCode = k.own;
        // The data of an endpoint a look-up found: valid ones.
        XLA::XlaEpInfoReplyMsg r;
        r.m_dataInvalid = false;
        std::strncpy(r.m_countryCode, k.replyCc, sizeof r.m_countryCode - 1);
        r.m_attributes = k.attrs;
        c.sipUpdateCtxEpData(&r);
        EXPECT_STREQ(c.m_countryCode, k.cc) << k.replyCc;
        EXPECT_EQ(c.m_bits.m_userIsPhone != 0, k.userIsPhone) << k.replyCc;
    }
    sipControl.m_ownCountryCode.clear();
}

TEST(SipBadRequestLog, PeerTextsCannotForgeLogLines)
{
    const std::string dir = ::testing::TempDir() + "sipctx-log-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
    const std::string request = "INVITE sip:2000@h SIP/2.0\r\n"
                                "From: <sip:evil\x1b[2J\\@10.0.0.1>;tag=1\r\n"
                                "To: <sip:2000@h>\r\n"
                                "Call-ID: c\x07id\r\n"
                                "CSeq: 1 INVITE\r\n\r\n";
    sipLogBadRequestResp(404, request, "10.0.0.1", 5060, "no\nsuch user");
    sipLogBadRequestResp(486, request, "10.0.0.1", 5060, nullptr);  // not a logged code
    std::ifstream in(OpLogFilePath());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("From DN = <evil\\x1B[2J\\x5C>"), std::string::npos) << log;
    EXPECT_NE(log.find("Call ID = <c\\x07id>. no\\x0Asuch user"), std::string::npos) << log;
    EXPECT_NE(log.find("Method = <INVITE>"), std::string::npos) << log;
    EXPECT_NE(log.find("TO DN@host=<2000@h>"), std::string::npos) << log;
    EXPECT_EQ(log.find("code <486>"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(SipContext, SplitNodeFormPutsTheCallIdAtByte28)
{
    cSipContext a;
    fill(a);
    std::memset(a.m_destContext.contextName, 0x3C, 16);
    std::vector<char> buf(32764);
    char* cur = buf.data();
    int len = static_cast<int>(buf.size());
    ASSERT_FALSE(a.encodeSplitNodeInfo(cur, len));
    EXPECT_STREQ(buf.data() + 28, "call-1@host");
    cSipContext b;
    EXPECT_EQ(b.decodeSplitNodeInfo(buf.data(), len), len);
    EXPECT_STREQ(b.getCallId(), "call-1@host");
    EXPECT_EQ(b.m_state, eCompleted);
    EXPECT_TRUE(b.m_destContext.sameName(a.m_destContext));
    for (int room = 0; room < len; ++room)
    {
        char* c = buf.data();
        int l = room;
        EXPECT_TRUE(a.encodeSplitNodeInfo(c, l)) << room;
    }
}

// An item the split-node form does not know is skipped; its line names
// where the item starts in the message.
TEST(SipContext, SplitNodeDecodeNamesWhereAnUnknownItemStarts)
{
    std::vector<char> buf(200);
    cSyncItemWriter w(buf.data(), static_cast<int>(buf.size()));
    const int32_t state = eCompleted;
    w.str(29, "split-unknown@p", SIP_CALLID_MAX);
    const int unknownAt = w.written();
    w.obj(77, int32_t{5});
    w.obj(8, state);
    ASSERT_FALSE(w.failed());
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::string path = OpRttTraceFilePath();
    auto traceText = [&path] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::size_t before = traceText().size();
    cSipContext b;
    EXPECT_EQ(b.decodeSplitNodeInfo(buf.data(), w.written()), w.written());
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(b.m_state, eCompleted);
    EXPECT_STREQ(b.getCallId(), "split-unknown@p");
    char where[64];
    std::snprintf(where, sizeof where, "] Unhandled Tag encountered: [%p]\n",
                  static_cast<const void*>(buf.data() + unknownAt));
    const std::string written = traceText().substr(before);
    EXPECT_NE(written.find(where), std::string::npos) << where << "\n" << written;
}

TEST(SipContext, DumpPicture)
{
    cSipContext c;
    fill(c);
    c.m_uaType = UA_CLIENT;
    std::string out;
    c.printStringFormat(out);
    EXPECT_NE(out.find("    UA Type = 2 (UA-CLIENT)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    Current Call State = 6144 (Completed)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    Call ID = call-1@host"), std::string::npos) << out;
    EXPECT_NE(out.find("    Session State = SESSION_TERMINATOR"), std::string::npos) << out;
    EXPECT_FALSE(c.isCtxASSIP());
    c.m_rPriority.m_uaType = 3;
    EXPECT_TRUE(c.isCtxASSIP());
}

// A context of the main thread's stack that holds a request for later
// processing gives it back when it ends (the leak check sees it otherwise).
TEST(SipContext, DestroyingAContextFreesTheRequestItHolds)
{
    static const char kText[] = "REFER sip:a@192.0.2.1 SIP/2.0\r\n\r\n";
    {
        cSipContext c;
        c.m_savedSipMsg = new sip_msg_struct_t(kText, sizeof kText - 1, 0, false);
    }
    cSipContext c;
    c.sipSetEmergencyCall();
    EXPECT_EQ(c.m_bits.m_emergencyCall, 1u);
}

// The display data the engine gave with a suppressed INVITE goes with the
// context (the leak check sees it otherwise).
TEST(SipContext, TheSavedDisplayIsFreedWithTheContext)
{
    cSipContext c;
    c.m_cisDisplay = std::malloc(64);
    ASSERT_NE(c.m_cisDisplay, nullptr);
    c.freeProcessLocal();
    EXPECT_EQ(c.m_cisDisplay, nullptr);
    cSipContext d;
    d.m_cisDisplay = std::malloc(64);
}

// Texts longer than the record keeps of them are cut by the partner's
// decoder, which reads the rest of the message on: a transfer number to 64
// characters, an original Refer-To to 1014, a split-node Call-ID to 128.
TEST(SipContext, PartnerTextsLongerThanTheRecordKeepsAreCut)
{
    const std::string number(70, '7');
    const std::string referTo(1100, 'r');
    std::vector<char> buf(4000);
    cSyncItemWriter w(buf.data(), static_cast<int>(buf.size()));
    const int32_t state = eCompleted;
    const int32_t uaType = UA_CLIENT;
    w.str(29, "long-texts@p", SIP_CALLID_MAX);
    w.obj(8, state);
    w.str(55, number.c_str(), number.size());
    w.str(114, referTo.c_str(), referTo.size());
    w.obj(7, uaType);  // an item after the long texts
    w.end();
    ASSERT_FALSE(w.failed());
    cSipContext b;
    bool failed = true;
    EXPECT_EQ(b.decode(buf.data(), w.written(), &failed), w.written());
    EXPECT_FALSE(failed);
    EXPECT_EQ(std::string(b.m_transferNumber), number.substr(0, 64));
    EXPECT_EQ(std::string(b.m_referToOrig), referTo.substr(0, SIP_CTX_REFERTO_MAX));
    EXPECT_EQ(b.m_uaType, UA_CLIENT);

    const std::string callId(140, 'c');
    std::vector<char> split(400);
    cSyncItemWriter s(split.data(), static_cast<int>(split.size()));
    s.str(29, callId.c_str(), callId.size());
    s.obj(8, state);
    ASSERT_FALSE(s.failed());
    cSipContext c;
    EXPECT_EQ(c.decodeSplitNodeInfo(split.data(), s.written()), s.written());
    EXPECT_EQ(std::string(c.getCallId()), callId.substr(0, SIP_CALLID_MAX));
    EXPECT_EQ(c.m_state, eCompleted);
}
