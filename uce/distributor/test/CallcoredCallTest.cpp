// A basic call through callcored as a real process under vytnode, on the
// node data that `make run` seeds (the sample translation and subscriber
// data, the media-server plug-in). The test process plays the SIP signalling
// manager "uagate11" behind the alias "uagate_G1" for both phones: A (2001)
// sends its SETUP to the engine's round-robin alias, the associator routes
// 2002 back to A's signalling manager, so B's SETUP arrives here too; A's
// messages are told from B's by their contexts. After every call the context
// store holds no call, the engine answers an audit of the call negatively and
// exactly one call record with the right parties was written.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFakeSm.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceMsgConvert.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UscCDRClient.h"
#include "VytCom.h"
#include "callcoredNodeRig.h"
#include "VytCtx.h"
#include "VytTestDirs.h"
#include "XlaSeed.h"
#include "cSdpNegotiator.h"

namespace {
constexpr uint8_t kA = 0xA1;  // first name byte of A's contexts
constexpr uint8_t kB = 0xB1;  // and of B's
constexpr int kWaitMs = 10000;

// A message the engine sent, expanded from its compact form.
struct sMsg
{
    std::vector<uint8_t> body;
    const cUceBaseMsg& hdr() const { return *reinterpret_cast<const cUceBaseMsg*>(body.data()); }
    template <typename T>
    T get(size_t offset) const
    {
        T v{};
        if (offset + sizeof v <= body.size()) std::memcpy(&v, body.data() + offset, sizeof v);
        return v;
    }
    template <typename T>
    T as() const
    {
        T v{};
        std::memcpy(static_cast<void*>(&v), body.data(), std::min(sizeof v, body.size()));
        return v;
    }
};

// The session descriptions of A's offer and B's answer.
constexpr const char* kSdpA = "v=0\r\no=a 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                              "m=audio 6000 RTP/AVP 0 8\r\n";
constexpr const char* kSdpHoldA = "v=0\r\no=a 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                  "m=audio 6000 RTP/AVP 0 8\r\na=sendonly\r\n";
constexpr const char* kSdpHeldB = "v=0\r\no=b 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                  "m=audio 7000 RTP/AVP 8\r\na=recvonly\r\n";
constexpr const char* kSdpB = "v=0\r\no=b 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                              "m=audio 7000 RTP/AVP 8\r\n";

void putSdp(sUceSdpArea& area, const char* text)
{
    cSdpNegotiator sdp;
    sdp.clear();
    sdp.setRawSDP(text);
    std::memcpy(static_cast<void*>(&area), &sdp, sdp.getObjectSize());
}

std::string sdpOf(const sUceSdpArea& area)
{
    cSdpNegotiator sdp;
    std::memcpy(static_cast<void*>(&sdp), &area, sizeof area < sizeof sdp ? sizeof area : sizeof sdp);
    if (!sdp.isSdpPresent()) return "";
    char text[2048] = {};
    sdp.getRawSDP(text, sizeof text);
    return text;
}

struct sCdrRow
{
    std::string kind, orig, dest;
    int answerSec = 0;
    int complete = 0;  // the release cause in the low byte
    int releaseSec = 0;
};

class CallcoredCall : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("ucecall.");
        std::filesystem::create_directories(s_dir + "/etc");
        std::filesystem::create_directories(s_dir + "/data");
        std::filesystem::create_directories(s_dir + "/callp/lib/services");
        std::filesystem::copy_file(MEDIASRV_PLUGIN, s_dir + "/callp/lib/services/libmediasrv.so");
        std::ofstream(s_dir + "/etc/node.conf") << "node 1\nshutdown-timeout 5000\n"
                                                << "program uce1 " << CALLCORED_PROGRAM << " -a ucebk1\n"
                                                << "alias ucebk1 backup uce1\nalias ucerr roundrobin ucebk1\n"
                                                << "alias uagate_G1 backup uagate11\n";
        std::ofstream(s_dir + "/etc/config") << "# test node\n";
        ::setenv("VYT_NODE_DIR", s_dir.c_str(), 1);
        ::setenv("QUV_HOME", s_dir.c_str(), 1);
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_LOGICAL_NAME",
                              "VYT_NODE_ID", "XLA_DB_FILE", "DAL_DB_FILE", "CDR_DB_FILE"})
            ::unsetenv(v);
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(XLA_SEED_SAMPLE, error), 0) << error;
        s_node = callcoredrig::startNode();
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(callcoredrig::waitReady("uce1")) << "callcored did not come up";
        s_sm = new cUceFakeSm("uagate11");
        ASSERT_TRUE(s_sm->registered());
    }
    static void TearDownTestSuite()
    {
        delete s_sm;
        VytComUnregister();
        callcoredrig::stopNode(s_node);
    }
    static int storedCalls()
    {
        void* handle = nullptr;
        int slots = 0, used = 0, total = 0;
        if (VytCtxNamesSetup(UCE_CONTEXT_TYPE_CALL, 0, 0, &handle, &slots, &used, &total) != 0) return -1;
        std::free(handle);
        return total;
    }
    static std::vector<sCdrRow> cdrRows()
    {
        std::vector<sCdrRow> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(UscCDRClient::dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT kind, orig_dn, dest_dn, answer_sec, complete, release_sec FROM usc_cdr ORDER BY id",
                                   -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW) {
                    auto text = [&](int i) {
                        const unsigned char* t = sqlite3_column_text(st, i);
                        return t != nullptr ? std::string(reinterpret_cast<const char*>(t)) : std::string();
                    };
                    rows.push_back({text(0), text(1), text(2), sqlite3_column_int(st, 3), sqlite3_column_int(st, 4),
                                    sqlite3_column_int(st, 5)});
                }
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }

    void SetUp() override
    {
        m_calls = storedCalls();
        m_cdrs = cdrRows().size();
    }

    // The next call-engine message within the wait, expanded.
    static bool next(sMsg& out, int timeoutMs = kWaitMs)
    {
        sUceReceived got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !s_sm->receive(got, static_cast<int>(left))) return false;
            if (got.platformType == UCE_VYT_MSGTYPE_CALL && got.body.size() >= sizeof(cUceBaseMsg)) break;
        }
        alignas(8) static uint8_t full[UCE_MAX_MSG_SIZE];
        uint32_t n = 0;
        if (MsgConvert(UCE_VYT_MSGTYPE_CALL, got.body.data(), static_cast<uint32_t>(got.body.size()), full, sizeof full,
                       &n) == MSG_CONVERT_RC_OK)
            out.body.assign(full, full + n);
        else
            out.body = got.body;
        return true;
    }
    // The messages of one step, as "A:<type>" / "B:<type>" by their
    // destination; kept by that name.
    std::multiset<std::string> step(size_t count)
    {
        std::multiset<std::string> names;
        for (size_t i = 0; i < count; ++i) {
            sMsg m;
            if (!next(m)) {
                ADD_FAILURE() << "message " << i + 1 << " of " << count << " missing";
                break;
            }
            // B's SETUP names no context of B yet.
            const bool toB = m.hdr().m_destContext.contextName[0] == kB || m.hdr().m_messageId == UCE_MSGTYPE_SETUP;
            const std::string name = std::string(toB ? "B:" : "A:") + std::to_string(m.hdr().m_messageId);
            names.insert(name);
            m_got[name] = m;
        }
        return names;
    }
    // Sends a message of A (side 0) or B (side 1) to the engine's call.
    template <typename T>
    void from(bool aSide, T& msg, int32_t type, uint32_t length)
    {
        s_sm->fillHeader(*reinterpret_cast<cUceBaseMsg*>(&msg), type, m_engine, aSide ? 0 : 1, aSide ? kA : kB);
        msg.m_sourceAliasName.set("uagate_G1");
        ASSERT_EQ(s_sm->send(m_engineAlias.c_str(), &msg, length), 0);
    }

    // A's SETUP from 2001 to `called`, as the SIP side sends it.
    void setupFromA(const char* called)
    {
        static cUceSetup setup;
        setup = s_sm->makeSetup(kA);
        setup.m_sourceAliasName.set("uagate_G1");
        setup.m_accountAuth = 1;
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, "2001");
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_calledParty.m_e164.m_digits, called);
        setup.m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY | UCE_MSGPARAM_CALLING_PARTY;
        putSdp(setup.m_sdpNegotiator, kSdpA);
        ASSERT_EQ(s_sm->send("ucerr", &setup, setup.sendLength()), 0);
    }
    // A calls 2002: A's SETUP is acknowledged, B gets its SETUP and
    // acknowledges it, A confirms.
    void setupAcknowledged()
    {
        setupFromA("2002");
        ASSERT_EQ(step(2), (std::multiset<std::string>{"A:2", "B:1"}));
        const sMsg& ack = m_got["A:2"];
        const sMsg& bSetup = m_got["B:1"];
        m_engine = ack.hdr().m_sourceContext;
        m_engineAlias = std::string(ack.hdr().m_sourceAliasName.aliasName,
                                    ::strnlen(ack.hdr().m_sourceAliasName.aliasName, sizeof(sAliasName)));
        EXPECT_EQ(m_engine.contextType, UCE_CONTEXT_TYPE_CALL);
        EXPECT_TRUE(bSetup.hdr().m_sourceContext.sameName(m_engine)) << "one call context for both sides";
        EXPECT_EQ(bSetup.hdr().m_callSide, 1);
        const auto out = bSetup.as<cUceSetup>();
        EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, "2002");
        EXPECT_STREQ(out.m_callingParty.m_address.m_e164.m_digits, "2001");
        EXPECT_EQ(out.m_endPointId, 2);
        EXPECT_STREQ(out.m_connectAddress.m_host.m_text, "127.0.0.1");
        EXPECT_EQ(out.m_connectAddress.m_port, 5072);
        EXPECT_EQ(sdpOf(out.m_sdpNegotiator), kSdpA) << "B gets A's offer";

        cUceSetupAck bAck;
        from(false, bAck, UCE_MSGTYPE_SETUPACK, cUceSetupAck::kFixedLength);
        EXPECT_EQ(step(1), (std::multiset<std::string>{"B:3"}));
        cUceSetupConfirm aConfirm;
        from(true, aConfirm, UCE_MSGTYPE_SETUPCONFIRM, cUceSetupConfirm::kFixedLength);
    }
    // B rings: A gets the address-complete message.
    void alerting()
    {
        cUceAddrCompl alert;
        from(false, alert, UCE_MSGTYPE_ADDRCOMPL, alert.sendLength());
        EXPECT_EQ(step(1), (std::multiset<std::string>{"A:5"}));
    }
    void answer()
    {
        cUceAnswer ans;
        putSdp(ans.m_sdpNegotiator, kSdpB);
        from(false, ans, UCE_MSGTYPE_ANSWER, ans.sendLength());
        EXPECT_EQ(step(1), (std::multiset<std::string>{"A:6"}));
        EXPECT_EQ(sdpOf(m_got["A:6"].as<cUceAnswer>().m_sdpNegotiator), kSdpB) << "A gets B's answer";
    }
    void answeredCall()
    {
        setupAcknowledged();
        alerting();
        answer();
    }
    // One side releases with `cause`: the other side gets the RELEASE with
    // that cause, the releasing side its acknowledgement; the other side
    // acknowledges.
    void release(bool byA, int32_t cause)
    {
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = cause;
        from(byA, rel, UCE_MSGTYPE_RELEASE, rel.sendLength());
        const char* ack = byA ? "A:15" : "B:15";
        const char* other = byA ? "B:13" : "A:13";
        EXPECT_EQ(step(2), (std::multiset<std::string>{ack, other}));
        EXPECT_EQ(m_got[other].as<cUceRelease>().m_causeValue, cause);
        cUceReleaseAck done;
        from(!byA, done, UCE_MSGTYPE_RELEASEACK, cUceReleaseAck::kFixedLength);
    }
    // The call is gone: its audit is answered negatively (which also shows
    // that every message before it was handled) and the store has no call.
    void callGone()
    {
        cUceAudit audit;
        s_sm->fillHeader(*reinterpret_cast<cUceBaseMsg*>(&audit), UCE_MSGTYPE_AUDIT, m_engine, 0, kA);
        audit.m_auditType = AuditTypeRequest;
        ASSERT_EQ(s_sm->send(m_engineAlias.c_str(), &audit, sizeof audit), 0);
        sMsg answer;
        do {
            ASSERT_TRUE(next(answer)) << "no audit answer";
        } while (answer.hdr().m_messageId != UCE_MSGTYPE_AUDIT);
        EXPECT_EQ(answer.get<int32_t>(80), UCE_AUDIT_NACK);
        EXPECT_EQ(storedCalls(), m_calls);
    }
    // Exactly one new call record, a final one from 2001 to 2002 with its
    // release time and cause.
    // The call records once a new one is there (bounded wait): the engine
    // commits its records in bursts, at the latest the commit delay
    // ("Quv/Cdr/CommitMs") after the call's record was sent.
    std::vector<sCdrRow> recordsAfterTheCall() const
    {
        std::vector<sCdrRow> rows = cdrRows();
        for (int i = 0; i < 5000 && rows.size() <= m_cdrs; ++i) {
            usleep(1000);
            rows = cdrRows();
        }
        return rows;
    }
    // An answered call that either side ends normally is recorded as
    // completed (complete indicator 44); a call ended before the answer
    // carries the release's cause.
    void oneRecord(bool answered, int32_t cause)
    {
        const std::vector<sCdrRow> rows = recordsAfterTheCall();
        ASSERT_EQ(rows.size(), m_cdrs + 1);
        const sCdrRow& r = rows.back();
        EXPECT_EQ(r.kind, "final");
        EXPECT_EQ(r.orig, "2001");
        EXPECT_EQ(r.dest, "2002");
        EXPECT_EQ(r.answerSec != 0, answered);
        EXPECT_NE(r.releaseSec, 0);
        EXPECT_EQ(r.complete & 0xFF, answered ? 44 : cause);
    }

    static inline std::string s_dir;
    static inline pid_t s_node = -1;
    static inline cUceFakeSm* s_sm = nullptr;
    sCommonContextId m_engine{};
    std::string m_engineAlias;
    std::map<std::string, sMsg> m_got;
    int m_calls = 0;
    size_t m_cdrs = 0;
};
}  // namespace

// The answered call, released by either side (cause 16 passed on); B gets
// A's offer, A gets B's answer.
TEST_F(CallcoredCall, AnsweredCallReleasedByEitherSide)
{
    for (const bool byA : {true, false}) {
        SCOPED_TRACE(byA ? "A releases" : "B releases");
        SetUp();
        answeredCall();
        release(byA, 16);
        callGone();
        oneRecord(true, 16);
    }
}

// Calls that end before the answer: B is busy (17) before it rings, A gives
// up while B rings (16), B refuses while ringing (21).
TEST_F(CallcoredCall, CallEndedBeforeTheAnswer)
{
    struct Case
    {
        const char* what;
        bool alerted;
        bool byA;
        int32_t cause;
    };
    for (const Case& c : {Case{"B busy", false, false, 17}, Case{"A gives up", true, true, 16},
                          Case{"B refuses", true, false, 21}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        setupAcknowledged();
        if (c.alerted) alerting();
        release(c.byA, c.cause);
        callGone();
        oneRecord(false, c.cause);
    }
}

// A number nobody has (2999: no such subscriber under the 2xxx code; 5555:
// no code) gets the vacant-number intercept of the sample data, which
// releases A at once as an unallocated number (cause 1, which the SIP side
// answers 404), not with the normal clearing of an announcement (which a
// caller still in set-up hears as 487); A's acknowledgement ends the call.
TEST_F(CallcoredCall, UnknownNumberGetsTheIntercept)
{
    for (const char* number : {"2999", "5555"}) {
        SCOPED_TRACE(number);
        SetUp();
        setupFromA(number);
        ASSERT_EQ(step(2), (std::multiset<std::string>{"A:2", "A:13"}));
        m_engine = m_got["A:2"].hdr().m_sourceContext;
        m_engineAlias = m_got["A:2"].hdr().m_sourceAliasName.aliasName;
        EXPECT_EQ(m_got["A:13"].as<cUceRelease>().m_causeValue, 1);
        cUceReleaseAck done;
        from(true, done, UCE_MSGTYPE_RELEASEACK, cUceReleaseAck::kFixedLength);
        callGone();
        const std::vector<sCdrRow> rows = recordsAfterTheCall();
        ASSERT_EQ(rows.size(), m_cdrs + 1);
        EXPECT_EQ(rows.back().kind, "final");
        EXPECT_EQ(rows.back().orig, "2001");
        EXPECT_EQ(rows.back().answerSec, 0);
        EXPECT_EQ(rows.back().complete & 0xFF, 1);
    }
}

// B's side never acknowledges its SETUP (the SIP process that was to send it
// to the called phone died with it): when the engine's set-up wait runs out
// A is released with the temporary failure of the sample data's intercept
// (41, which the SIP side answers 503 with a short Retry-After), not with
// the normal clearing of a played announcement (which the caller's side,
// still in set-up, would answer 487 though the caller cancelled nothing).
TEST_F(CallcoredCall, ASetupTheCalledSideNeverAcknowledgesReleasesTheCallerWithATemporaryFailure)
{
    setupFromA("2002");
    ASSERT_EQ(step(2), (std::multiset<std::string>{"A:2", "B:1"}));
    m_engine = m_got["A:2"].hdr().m_sourceContext;
    m_engineAlias = std::string(m_got["A:2"].hdr().m_sourceAliasName.aliasName,
                                ::strnlen(m_got["A:2"].hdr().m_sourceAliasName.aliasName, sizeof(sAliasName)));
    cUceSetupConfirm aConfirm;
    from(true, aConfirm, UCE_MSGTYPE_SETUPCONFIRM, cUceSetupConfirm::kFixedLength);
    // Nothing comes from B: the next message is A's RELEASE, once the wait
    // for B's acknowledgement (5 s of the engine's clock) has run out; on a
    // loaded machine the engine may take well beyond the usual wait.
    sMsg rel;
    ASSERT_TRUE(next(rel, 4 * kWaitMs)) << "no RELEASE after the set-up wait";
    ASSERT_EQ(rel.hdr().m_messageId, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(rel.hdr().m_callSide, 0) << "the caller's side";
    EXPECT_EQ(rel.as<cUceRelease>().m_causeValue, 41);
    cUceReleaseAck done;
    from(true, done, UCE_MSGTYPE_RELEASEACK, cUceReleaseAck::kFixedLength);
    callGone();
    // Its call record is written before the next test counts the records
    // (the engine commits them in batches).
    EXPECT_GT(recordsAfterTheCall().size(), m_cdrs);
}

// Either side puts the answered call on hold: its media request reaches the
// other side with its offer, the other side's answer comes back with that
// side's session description; then the holding side releases.
TEST_F(CallcoredCall, HoldRequestReachesTheOtherSideAndIsAnswered)
{
    for (const bool byA : {true, false}) {
        SCOPED_TRACE(byA ? "A holds" : "B holds");
        SetUp();
        answeredCall();
        const std::string holder = byA ? "A:11" : "B:11";
        const std::string other = byA ? "B:11" : "A:11";
        static cUceMediaInfo offer;
        offer = cUceMediaInfo();
        offer.m_action = eActionRequest;
        offer.m_purpose = ePurposeHold;
        putSdp(offer.m_sdpNegotiator, kSdpHoldA);
        from(byA, offer, UCE_MSGTYPE_MEDIAINFO, offer.sendLength());
        ASSERT_EQ(step(1), (std::multiset<std::string>{other}));
        const auto request = m_got[other].as<cUceMediaInfo>();
        EXPECT_EQ(request.m_action, eActionRequest);
        EXPECT_EQ(request.m_purpose, ePurposeHold);
        EXPECT_EQ(sdpOf(request.m_sdpNegotiator), kSdpHoldA);

        static cUceMediaInfo reply;
        reply = cUceMediaInfo();
        reply.m_action = eActionAck;
        reply.m_purpose = ePurposeHold;
        putSdp(reply.m_sdpNegotiator, kSdpHeldB);
        from(!byA, reply, UCE_MSGTYPE_MEDIAINFO, reply.sendLength());
        ASSERT_EQ(step(1), (std::multiset<std::string>{holder}));
        const auto answered = m_got[holder].as<cUceMediaInfo>();
        EXPECT_EQ(answered.m_action, eActionAck);
        EXPECT_EQ(sdpOf(answered.m_sdpNegotiator), kSdpHeldB);

        release(byA, 16);
        callGone();
        oneRecord(true, 16);
    }
}
