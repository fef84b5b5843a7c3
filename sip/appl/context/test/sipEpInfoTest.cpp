// Session accounting of endpoints and hosts, the calls' share of it, and the
// partner copy of the records, on two simulated nodes.
#include "OmmApi.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEpInfo.h"
#include "sipRPriority.h"
#include "sipTrace.h"
#include "UceSetup.h"
#include "UceMsgParam.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One node's store: records of a process-local store, contexts by index,
// and everything sent to the partner recorded.
class cTestStore : public cSipCallStore
{
public:
    cTestStore() : m_records(sipNewLocalCallStore()) {}
    ~cTestStore() override
    {
        for (auto& m : m_recordMsgs)
            std::free(m.first);
    }

    cUagateEndPointInfo* findEndPoint(const char* key) override { return m_records->findEndPoint(key); }
    cUagateEndPointInfo* createEndPoint(const char* key) override { return m_records->createEndPoint(key); }
    int deleteEndPoint(const char* key) override { return m_records->deleteEndPoint(key); }
    cUagateEndPointInfo* findHost(const char* key) override { return m_records->findHost(key); }
    cUagateEndPointInfo* createHost(const char* key) override { return m_records->createHost(key); }
    int deleteHost(const char* key) override { return m_records->deleteHost(key); }
    int lockEpInfo() override
    {
        if (m_failLocks)
            return 22;
        EXPECT_FALSE(m_epInfoHeld) << "endpoint mutex taken twice";
        m_epInfoHeld = true;
        return 0;
    }
    int unlockEpInfo() override
    {
        m_epInfoHeld = false;
        return 0;
    }
    int lockEpHost() override { return m_failLocks ? 22 : 0; }
    int unlockEpHost() override { return 0; }
    cSipContext* findContext(int32_t index, bool lowerRange) override
    {
        const auto it = m_contexts.find({index, lowerRange});
        return it == m_contexts.end() ? nullptr : it->second;
    }
    bool isAbleToSend() override { return m_linkUp; }
    void addToSyncQueue(char* msg, int len) override
    {
        EXPECT_FALSE(m_epInfoHeld) << "record sent while the endpoint mutex is held";
        m_recordMsgs.emplace_back(msg, len);
    }
    void updateSessionCounterOnOtherNode(const char* key, eSessionCounter c, eCounterOperation op) override
    {
        m_counterMsgs.push_back({key, c, op});
    }
    int sendContextToPartner(const cSipContext& ctx) override
    {
        m_contextsSent.push_back(ctx.getCallId());
        return 0;
    }
    bool auditRunning() override { return m_audit; }
    int32_t now() override { return m_now; }
    int64_t threadIndex() override { return 1; }

    struct sCounterMsg
    {
        std::string key;
        eSessionCounter counter;
        eCounterOperation op;
    };
    std::unique_ptr<cSipCallStore> m_records;
    std::map<std::pair<int32_t, bool>, cSipContext*> m_contexts;
    std::vector<std::pair<char*, int>> m_recordMsgs;
    std::vector<sCounterMsg> m_counterMsgs;
    std::vector<std::string> m_contextsSent;
    bool m_linkUp = true;
    bool m_failLocks = false;
    bool m_epInfoHeld = false;
    bool m_audit = false;
    int32_t m_now = 1000;
};

struct cTimerAppl : cSipBaseCallpAppl
{
    bool isSessionTimerEnable() const override { return true; }
};

class cEpInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The operator log of this process alone: the tests count its lines,
        // and other test processes of the tree run at the same time.
        static const std::string logDir = vyttest::makeTempDirForProcess("sipctx-epinfo-") + "/log";
        ::setenv("VYT_LOG_DIR", logDir.c_str(), 1);
        m_savedKey = gUagateKey;
        gUagateKey = 11;
        sipCmnControl.setNodeNumber(1);
        sipSetCallStore(&m_node1);
    }
    void TearDown() override
    {
        sipSetCallStore(nullptr);
        gUagateKey = m_savedKey;
    }

    // A subscriber's call context in use at an index of this instance's range.
    cSipContext& call(int32_t index, const char* callId, cTestStore& store)
    {
        auto& c = m_calls.emplace_back(std::make_unique<cSipContext>());
        c->setIndex(index);
        c->setCallId(callId);
        c->m_uaType = UA_CLIENT;
        std::strcpy(c->m_reqUri, "sip:3000@10.0.0.1");
        store.m_contexts[{index, gUagateKey == 11 || gUagateKey == 12}] = c.get();
        return *c;
    }

    // Applies node 1's queued record messages and counter changes on node 2.
    void deliverToNode2()
    {
        sipSetCallStore(&m_node2);
        for (auto& [msg, len] : m_node1.m_recordMsgs)
        {
            uint32_t hdr[3];
            std::memcpy(hdr, msg, sizeof hdr);
            const char* cur = msg + 12;
            int left = len - 12;
            cUagateEndPointInfo::decodeEndpoint(cur, left, static_cast<eEpDataType>(hdr[0]),
                                                hdr[1] == eOpDeleteEndPoint);
            std::free(msg);
        }
        m_node1.m_recordMsgs.clear();
        for (const auto& c : m_node1.m_counterMsgs)
        {
            cUagateEndPointInfo* host = m_node2.findHost(c.key.c_str());
            if (host == nullptr && c.op == eCounterIncrement)
                host = m_node2.createHost(c.key.c_str());
            if (host == nullptr)
                continue;
            host->incDecSyncedCounter(c.counter, c.op);
            if (host->getOrigSessionCount() == 0 && host->getTermSessionCount() == 0)
                m_node2.deleteHost(c.key.c_str());
        }
        m_node1.m_counterMsgs.clear();
        sipSetCallStore(&m_node1);
    }

    cTestStore m_node1;
    cTestStore m_node2;
    std::vector<std::unique_ptr<cSipContext>> m_calls;
    int m_savedKey = 0;
};
}  // namespace

TEST_F(cEpInfoTest, SeventhCallIsRefusedAndStaleRowsGoOnVerification)
{
    cUagateEndPointInfo* rec = m_node1.createEndPoint("3000");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rec->addSession(&call(i, ("c" + std::to_string(i)).c_str(), m_node1), SIP_EP_SESSION_VOICE_LOW), 0);
    // the context of row 2 went away: the verification after the refused
    // seventh call frees its row but does not admit the call
    m_node1.m_contexts.erase({2, true});
    EXPECT_EQ(rec->addSession(&call(7, "c7", m_node1), SIP_EP_SESSION_VOICE_LOW), 1);
    EXPECT_EQ(rec->getSessionCount(SIP_EP_SESSION_VOICE), 5);
    // the index of row 3 now belongs to another call
    m_node1.m_contexts[{3, true}]->setCallId("other");
    rec->verifySessionTable(false);
    EXPECT_EQ(rec->getSessionCount(SIP_EP_SESSION_VOICE), 4);
}

namespace
{
std::string operatorLog()
{
    std::ifstream in(OpLogFilePath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Operator-log lines after mark that contain text.
int linesWith(std::size_t mark, const std::string& text)
{
    const std::string all = operatorLog();
    int n = 0;
    for (std::size_t pos = all.find(text, mark); pos != std::string::npos; pos = all.find(text, pos + 1))
        ++n;
    return n;
}
}  // namespace

// An endpoint at its limit is reported when its table turns full, not at
// every refused call: again only after a row was freed and the report
// interval passed.
TEST_F(cEpInfoTest, FullTableIsReportedWhenItTurnsFullNotPerCall)
{
    cUagateEndPointInfo* rec = m_node1.createEndPoint("3000");
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(rec->addSession(&call(i, ("f" + std::to_string(i)).c_str(), m_node1), SIP_EP_SESSION_VOICE_LOW), 0);
    const std::size_t mark = operatorLog().size();
    const std::string full = "EP info table 3000 is full. Failed to add new entry for call ID ";
    int index = 10;
    auto refuse = [&](const char* callId) {
        EXPECT_EQ(rec->addSession(&call(index++, callId, m_node1), SIP_EP_SESSION_VOICE_LOW), 1) << callId;
    };
    auto freeAndRefill = [&](int row) {
        cSipContext* gone = m_node1.m_contexts.at({row, true});
        ASSERT_EQ(rec->removeSession(gone, SIP_EP_SESSION_VOICE_LOW), 0);
        m_node1.m_contexts[{row, true}] = &call(row, ("r" + std::to_string(index++)).c_str(), m_node1);
        ASSERT_EQ(rec->addSession(m_node1.m_contexts.at({row, true}), SIP_EP_SESSION_VOICE_LOW), 0);
    };
    refuse("first");
    refuse("second");
    EXPECT_EQ(linesWith(mark, full), 1);
    EXPECT_EQ(linesWith(mark, full + "first."), 1);

    // a row freed and taken again within the interval: still one report
    freeAndRefill(0);
    m_node1.m_now += kEpFullReportSeconds - 1;
    refuse("third");
    EXPECT_EQ(linesWith(mark, full), 1);

    // past the interval, after a row was freed: reported again
    m_node1.m_now += 1;
    refuse("fourth");
    EXPECT_EQ(linesWith(mark, full + "fourth."), 1);

    // full all along since, however long: no further report
    m_node1.m_now += 10 * kEpFullReportSeconds;
    refuse("fifth");
    EXPECT_EQ(linesWith(mark, full), 2);

    // a row freed after the interval: the next refusal is reported at once
    freeAndRefill(1);
    refuse("sixth");
    EXPECT_EQ(linesWith(mark, full + "sixth."), 1);
    EXPECT_EQ(linesWith(mark, full), 3);
}

TEST_F(cEpInfoTest, VerificationKeepsRowsItCannotJudge)
{
    struct sCase
    {
        int key;
        int32_t rowType;
        bool force;
        bool kept;
    };
    const sCase cases[] = {
        {11, SIP_EP_SESSION_VOICE_LOW, false, false}, {12, SIP_EP_SESSION_VOICE_LOW, false, true},
        {12, SIP_EP_SESSION_VOICE_LOW, true, false},  {11, SIP_EP_SESSION_VOICE_HIGH, true, true},
        {22, SIP_EP_SESSION_IM_HIGH, false, true},    {21, SIP_EP_SESSION_IM_HIGH, false, false},
    };
    for (const sCase& c : cases)
    {
        gUagateKey = c.key;
        cUagateEndPointInfo rec{};
        rec.create("k", 0, 0);
        rec.m_sessionTable.session[0] = {c.rowType, 42, 7};
        rec.verifySessionTable(c.force);
        EXPECT_EQ(rec.m_sessionTable.session[0].type != 0, c.kept) << c.key << " " << c.rowType << " " << c.force;
    }
}

TEST_F(cEpInfoTest, RemoveMatchesIndexTypeAndCallId)
{
    cUagateEndPointInfo* rec = m_node1.createEndPoint("3000");
    cSipContext& c = call(4, "a@h", m_node1);
    ASSERT_EQ(rec->addSession(&c, SIP_EP_SESSION_VOICE_LOW), 0);
    EXPECT_EQ(rec->removeSession(&c, SIP_EP_SESSION_IM_LOW), 1);
    c.setCallId("b@h");  // replaced without updateSession: no row found,
    EXPECT_EQ(rec->removeSession(&c, SIP_EP_SESSION_VOICE_LOW), 1);
    EXPECT_EQ(rec->getSessionCount(SIP_EP_SESSION_VOICE), 0);  // and the verification frees the stale one
    ASSERT_EQ(rec->addSession(&c, SIP_EP_SESSION_VOICE_LOW), 0);
    c.setCallId("c@h");
    EXPECT_EQ(rec->updateSession(&c, SIP_EP_SESSION_VOICE_LOW), 0);
    EXPECT_EQ(rec->removeSession(&c, SIP_EP_SESSION_VOICE_LOW), 0);
    EXPECT_EQ(rec->addSession(nullptr, SIP_EP_SESSION_VOICE_LOW), 1);
    EXPECT_EQ(rec->getSessionCount(static_cast<SipEpInfoSessionType>(0)), 0);
    EXPECT_EQ(rec->getSessionCount(static_cast<SipEpInfoSessionType>(8)), 0);
}

TEST_F(cEpInfoTest, FailedLockIsAFailure)
{
    cUagateEndPointInfo* rec = m_node1.createEndPoint("3000");
    cUagateEndPointInfo* host = m_node1.createHost("gw:5060");
    m_node1.m_failLocks = true;
    EXPECT_EQ(rec->addSession(&call(1, "x", m_node1), SIP_EP_SESSION_VOICE_LOW), 1);
    EXPECT_EQ(rec->getSessionCount(SIP_EP_SESSION_ANY), 0);
    host->incrementOrigSessionCount();
    EXPECT_EQ(host->getOrigSessionCount(), 0);
    EXPECT_TRUE(m_node1.m_counterMsgs.empty());
    char buf[512];
    char* cur = buf;
    int len = sizeof buf;
    EXPECT_EQ(rec->encodeEndpoint(cur, len), 1);
}

// A counter message of the partner is applied under the host mutex and the
// four counts are traced after it, also for a counter or an operation that
// changes nothing; a mutex that fails is traced and nothing is changed.
TEST_F(cEpInfoTest, PartnersCounterChangeTracesTheCountsEvenWhenItChangesNothing)
{
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::string path = OpRttTraceFilePath();
    cUagateEndPointInfo* host = m_node1.createHost("gw:5070");
    struct
    {
        const char* name;
        int counter;
        int op;
        bool failLock;
        int32_t termNode2;
        const char* lockTrace;
    } cases[] = {
        {"increment", eTermNode2, eCounterIncrement, false, 1, nullptr},
        {"unknown counter", 7, eCounterIncrement, false, 1, nullptr},
        {"unknown operation", eTermNode2, 5, false, 1, nullptr},
        {"decrement with the lock failing", eTermNode2, eCounterDecrement, true, 1,
         "m_epHostMutex lock failed with rc=22"},
    };
    for (const auto& c : cases)
    {
        m_node1.m_failLocks = c.failLock;
        const std::size_t before = vyttest::readFile(path).size();
        host->incDecSyncedCounter(static_cast<eSessionCounter>(c.counter), static_cast<eCounterOperation>(c.op));
        const std::string written = vyttest::readFile(path).substr(before);
        EXPECT_EQ(host->m_termSessionCount_node2, c.termNode2) << c.name;
        const std::string counts = "FRN 1790 Session Counts:         origNode1:0,origNode2:0,termNode1:0,termNode2:" +
                                   std::to_string(c.termNode2);
        EXPECT_EQ(written.find(counts) != std::string::npos, !c.failLock) << c.name << "\n" << written;
        if (c.lockTrace != nullptr)
            EXPECT_NE(written.find(c.lockTrace), std::string::npos) << c.name << "\n" << written;
    }
    m_node1.m_failLocks = false;
    EXPECT_TRUE(m_node1.m_counterMsgs.empty());
}

TEST_F(cEpInfoTest, SubscriberLimitOfTwoRefusesTheThirdCall)
{
    for (int i = 0; i < 3; ++i)
    {
        cSipContext& c = call(i, ("v" + std::to_string(i)).c_str(), m_node1);
        c.setSessionLimits(2, 0, 0);
        int voice = -1;
        void* rec = nullptr;
        EXPECT_EQ(c.updateMultipleSessionInfo("3000", "", voice, rec, false, true, nullptr), i < 2 ? 0 : 1) << i;
        ASSERT_NE(rec, nullptr);
    }
    EXPECT_EQ(m_node1.findEndPoint("3000")->getSessionCount(SIP_EP_SESSION_VOICE), 2);
    EXPECT_TRUE(m_node1.findEndPoint("3000")->m_sessionTimerSupported);

    // the partner gets the record and mirrors the rows
    deliverToNode2();
    const cUagateEndPointInfo* copy = m_node2.findEndPoint("3000");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSessionCount(SIP_EP_SESSION_VOICE_LOW), 2);
    EXPECT_TRUE(copy->m_sessionTimerSupported);

    // the end of both calls deletes the record on both nodes
    for (int i = 0; i < 2; ++i)
        m_calls[static_cast<std::size_t>(i)]->decrementMultipleSession(true);
    EXPECT_EQ(m_node1.findEndPoint("3000"), nullptr);
    deliverToNode2();
    EXPECT_EQ(m_node2.findEndPoint("3000"), nullptr);
}

TEST_F(cEpInfoTest, SeparateLimitsAddUpForSubscribers)
{
    for (int i = 0; i < 4; ++i)
    {
        cSipContext& c = call(i, ("s" + std::to_string(i)).c_str(), m_node1);
        c.setSessionLimits(0, 2, 1);
        int voice = 0;
        void* rec = nullptr;
        EXPECT_EQ(c.updateMultipleSessionInfo("3000", "", voice, rec, false, false, nullptr), i < 3 ? 0 : 1) << i;
    }
}

TEST_F(cEpInfoTest, ImOnlyCallRowGoesAtItsEnd)
{
    cSipContext& c = call(5, "im", m_node1);
    c.m_bits.m_imCall = 1;
    int voice = 0;
    void* rec = nullptr;
    ASSERT_EQ(c.updateMultipleSessionInfo("3000", "", voice, rec, false, false, nullptr), 0);
    EXPECT_EQ(m_node1.findEndPoint("3000")->getSessionCount(SIP_EP_SESSION_IM_LOW), 1);
    c.decrementMultipleSession(true);
    EXPECT_EQ(m_node1.findEndPoint("3000"), nullptr);
}

TEST_F(cEpInfoTest, BusyLineOfAnotherCallKeepsTheRecord)
{
    cSipContext& c = call(1, "b1", m_node1);
    int voice = 0;
    void* rec = nullptr;
    ASSERT_EQ(c.updateMultipleSessionInfo("3000", "", voice, rec, false, false, nullptr), 0);
    static_cast<cUagateEndPointInfo*>(rec)->m_busyLineFlag = true;
    c.decrementMultipleSession(true);
    ASSERT_NE(m_node1.findEndPoint("3000"), nullptr);
    EXPECT_TRUE(m_node1.findEndPoint("3000")->m_busyLineFlag);
}

TEST_F(cEpInfoTest, HostCountersPerNodeAndLimits)
{
    cTimerAppl appl;
    struct sCase
    {
        int32_t uaType;
        int32_t maxSess, maxOrig, maxTerm;
        int calls;       // calls counted before the checked one
        bool reached;    // the checked call reports the limit
    };
    const sCase cases[] = {
        {UA_SERVER, 3, 0, 0, 3, true},  {UA_CLIENT, 3, 0, 0, 2, false}, {UA_CLIENT, 0, 1, 0, 0, true},
        {UA_SERVER, 0, 1, 0, 0, false}, {UA_SERVER, 0, 1, 0, 1, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        const std::string host = "gw" + std::to_string(n++) + ":5060";
        bool reached = false;
        for (int i = 0; i <= c.calls; ++i)
        {
            cSipContext& ctx = call(100 + i, "h", m_node1);
            ctx.m_bits.m_wibSubscriber = 0;
            ctx.m_uaType = c.uaType;
            ctx.setSessionLimits(c.maxSess, c.maxOrig, c.maxTerm);
            ctx.setSipAppl(&appl);
            int voice = 0;
            void* rec = nullptr;
            reached = false;
            ctx.updateMultipleSessionInfo("", host, voice, rec, false, false, &reached);
        }
        EXPECT_EQ(reached, c.reached) << host;
    }
    // node 1 counts its own counter; the partner repeats it
    EXPECT_EQ(m_node1.findHost("gw0:5060")->m_origSessionCount_node1, 4);
    EXPECT_EQ(m_node1.findHost("gw0:5060")->m_origSessionCount_node2, 0);
    deliverToNode2();
    EXPECT_EQ(cUagateEndPointInfo::getHostOrigSessionCount("gw0:5060"), 4);
    sipSetCallStore(&m_node2);
    EXPECT_EQ(cUagateEndPointInfo::getHostOrigSessionCount("gw0:5060"), 4);
    sipSetCallStore(&m_node1);
}

// The limits line of host counting shows the three provisioned limits as
// provisioned: the total limit, not the sum of the separate ones.
TEST_F(cEpInfoTest, HostCountingTracesTheProvisionedLimits)
{
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    const std::string path = OpRttTraceFilePath();
    cTimerAppl appl;
    cSipContext& ctx = call(100, "h", m_node1);
    ctx.m_bits.m_wibSubscriber = 0;
    ctx.m_uaType = UA_SERVER;
    ctx.setSessionLimits(5, 2, 1);
    ctx.setSipAppl(&appl);
    int voice = 0;
    void* rec = nullptr;
    bool reached = false;
    const std::size_t before = vyttest::readFile(path).size();
    ctx.updateMultipleSessionInfo("", "gw:5060", voice, rec, false, false, &reached);
    const std::string written = vyttest::readFile(path).substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_NE(written.find("FRN 1790: WiBSubscriberFlag:0 MaxSessions:5,maxOrigSessions:2,maxTermsessions:1"),
              std::string::npos)
        << written;
}

TEST_F(cEpInfoTest, LastHostDecrementDeletesOnBothNodes)
{
    cUagateEndPointInfo::incrementHostTermSessionCount("gw:5060");
    cUagateEndPointInfo::decrementHostTermSessionCount("gw:5060");
    cUagateEndPointInfo::decrementHostTermSessionCount("gw:5060");  // no record: no-op
    EXPECT_EQ(cUagateEndPointInfo::getHostTermSessionCount("gw:5060"), -1);
    deliverToNode2();
    EXPECT_EQ(m_node2.findHost("gw:5060"), nullptr);

    cUagateEndPointInfo* h = m_node1.createHost("z:1");
    h->decrementOrigSessionCount();  // at 0: stays 0, still sent
    EXPECT_EQ(h->m_origSessionCount_node1, 0);
    ASSERT_EQ(m_node1.m_counterMsgs.size(), 1u);
    EXPECT_EQ(m_node1.m_counterMsgs[0].op, eCounterDecrement);
}

TEST_F(cEpInfoTest, RecordCopyCarriesOwnRangeRowsAndFlags)
{
    cUagateEndPointInfo* rec = m_node1.createEndPoint(std::string(126, 'k').c_str());
    for (int i = 0; i < 6; ++i)
        rec->m_sessionTable.session[i] = {i % 2 == 0 ? SIP_EP_SESSION_VOICE_LOW : SIP_EP_SESSION_VOICE_HIGH, i, 100 + i};
    rec->m_acarSubsFlag = true;
    rec->m_syncOperation = eOpSendEpInfoData;
    ASSERT_EQ(rec->setUpEndpointSync(), 0);

    // node 2 holds an old own-range row and a row of the other pair
    sipSetCallStore(&m_node2);
    cUagateEndPointInfo* old = m_node2.createEndPoint(std::string(126, 'k').c_str());
    old->m_sessionTable.session[0] = {SIP_EP_SESSION_VOICE_LOW, 50, 1};
    old->m_sessionTable.session[1] = {SIP_EP_SESSION_VOICE_HIGH, 60, 2};
    old->m_busyLineFlag = true;
    sipSetCallStore(&m_node1);
    deliverToNode2();
    EXPECT_EQ(old->getSessionCount(SIP_EP_SESSION_VOICE_LOW), 3);
    EXPECT_EQ(old->getSessionCount(SIP_EP_SESSION_VOICE_HIGH), 1);
    EXPECT_EQ(old->m_sessionTable.session[1].ctxIndex, 60);
    EXPECT_TRUE(old->m_acarSubsFlag);
    EXPECT_FALSE(old->m_busyLineFlag);

    // partner down: nothing queued, success
    m_node1.m_linkUp = false;
    EXPECT_EQ(rec->setUpEndpointSync(), 0);
    EXPECT_TRUE(m_node1.m_recordMsgs.empty());
}

// An encoding that runs out of room names the item that did not fit, the
// bytes left for it and the 8 bytes a value item takes; the length and the
// cursor give the items written before it.
TEST_F(cEpInfoTest, RecordThatDoesNotFitNamesTheItemThatFailed)
{
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    const std::string path = OpRttTraceFilePath();
    // A 126-character key takes 131 bytes, the flags item 8 more.
    cUagateEndPointInfo* rec = m_node1.createEndPoint(std::string(126, 'k').c_str());
    rec->m_sessionTable.session[0] = {SIP_EP_SESSION_VOICE_LOW, 1, 2};
    struct
    {
        int room;
        const char* text;
        int written;
    } cases[] = {
        {132, "] piLen [132] too small for tag [10000] of length [132]", 0},
        {146, "] piLen [7] too small for tag [10004] of length [8]", 131 + 8},
        {131 + 8 * 6 + 3, "] piLen [3] too small for tag [10009] of length [8]", 131 + 8 * 6},
    };
    for (const auto& c : cases)
    {
        std::vector<char> buf(static_cast<std::size_t>(c.room));
        char* cursor = buf.data();
        int len = c.room;
        const std::size_t before = vyttest::readFile(path).size();
        EXPECT_EQ(rec->encodeEndpoint(cursor, len), 1) << c.room;
        const std::string written = vyttest::readFile(path).substr(before);
        EXPECT_EQ(len, c.written) << c.room;
        EXPECT_EQ(cursor, buf.data() + c.written) << c.room;
        EXPECT_NE(written.find(c.text), std::string::npos) << c.room << "\n" << written;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(cEpInfoTest, RecordDecodeRefusesBadItemsAndCutsAtEveryByte)
{
    cUagateEndPointInfo* rec = m_node1.createEndPoint("3000");
    rec->m_sessionTable.session[0] = {SIP_EP_SESSION_VOICE_LOW, 1, 2};
    rec->m_syncOperation = eOpSendEpInfoData;
    ASSERT_EQ(rec->setUpEndpointSync(), 0);
    ASSERT_EQ(m_node1.m_recordMsgs.size(), 1u);
    const std::string msg(m_node1.m_recordMsgs[0].first + 12, static_cast<std::size_t>(m_node1.m_recordMsgs[0].second - 12));
    sipSetCallStore(&m_node2);
    for (std::size_t cut = 0; cut < msg.size(); ++cut)
    {
        std::vector<char> part(msg.begin(), msg.begin() + static_cast<long>(cut));
        const char* cur = part.data();
        int left = static_cast<int>(cut);
        cUagateEndPointInfo::decodeEndpoint(cur, left, eDataEndPoint, false);
        EXPECT_GE(left, 0);
    }
    // a value of the wrong size is refused whole
    std::string bad = msg;
    const int16_t three = 3;
    std::memcpy(&bad[4 + 5 + 2], &three, 2);  // the flags item after the key "3000"
    const char* cur = bad.data();
    int left = static_cast<int>(bad.size());
    m_node2.deleteEndPoint("3000");
    EXPECT_EQ(cUagateEndPointInfo::decodeEndpoint(cur, left, eDataEndPoint, false), 1);
    EXPECT_EQ(m_node2.findEndPoint("3000"), nullptr);
    // a delete of an unknown key
    cur = msg.data();
    left = static_cast<int>(msg.size());
    EXPECT_EQ(cUagateEndPointInfo::decodeEndpoint(cur, left, eDataEndPoint, true), 1);
    sipSetCallStore(&m_node1);
}

TEST_F(cEpInfoTest, CallStateSyncAndUsageTime)
{
    OMM::OMMAPI::ommResetSipEpCounters();
    cSipContext& c = call(9, "st", m_node1);
    c.m_applType = SIP_APPL_NETELEM;
    c.m_endpointId = 77;
    c.setCallState(eCalling, true);
    EXPECT_TRUE(m_node1.m_contextsSent.empty());
    m_node1.m_now = 2000;
    c.setCallState(eCompleted, true);
    EXPECT_EQ(c.m_callStartTime, 2000);
    EXPECT_TRUE(c.m_bits.m_callStable);
    ASSERT_EQ(m_node1.m_contextsSent.size(), 1u);
    m_node1.m_now = 2030;
    c.setCallState(eTerminating, true);
    EXPECT_EQ(OMM::OMMAPI::ommGetSipEpCallDuration(77), 30);
    EXPECT_EQ(m_node1.m_contextsSent.size(), 1u);
    c.setCallState(eTerminated, false);
    EXPECT_EQ(m_node1.m_contextsSent.size(), 1u);

    // a repeated state during an audit changes nothing
    m_node1.m_audit = true;
    const uint32_t t = c.getStateTime();
    m_node1.m_now = 5000;
    c.setCallState(eTerminated, true);
    EXPECT_EQ(c.getStateTime(), t);
    // completing from RM-blocked is not synchronised
    m_node1.m_audit = false;
    c.m_state = sipState(eCompleted, eRmBlocked);
    c.setCallState(eCompleted, true);
    EXPECT_EQ(m_node1.m_contextsSent.size(), 1u);
}

// A precedence call to a subscriber with calls names two of them, in the
// order of the subscriber's session slots and whatever their precedence,
// for the engine to decide what to pre-empt; a call without precedence data
// is passed over, and an AEI device of lower priority that gives the
// pre-emption treatment itself ends the list (when so configured).
TEST_F(cEpInfoTest, BusySubscriberNamesTheCallsToPreempt)
{
    struct sCase
    {
        const char* name;
        bool precedence;   // the SETUP carries precedence
        int32_t level;     // its engine level (0 routine, 2 .. 9)
        bool subscriber;   // the new call's context is a subscriber's
        int32_t calls;     // which of the subscriber's calls it has (bit 1 << index)
        int32_t noDomain;  // the call (index) without precedence data; 0 none
        int32_t aei;       // the call (index) of a lower-priority AEI device; 0 none
        bool busy;
        int32_t first;     // call index of the first named call; 0 none
        int32_t second;
        int32_t callType = -1;     // the SETUP's type of call; -1 none
        bool setupDomain = true;   // the SETUP's precedence names a network domain
    } const cases[] = {
        {"flash: the first two calls in slot order", true, 6, true, 0xe, 0, 0, true, 1, 2},
        {"immediate: calls of any precedence, the engine decides", true, 4, true, 0xe, 0, 0, true, 1, 2},
        {"one routine call is enough", true, 4, true, 0x4, 0, 0, true, 2, 0},
        {"a call without precedence data is passed over", true, 6, true, 0xe, 2, 0, true, 1, 3},
        {"no calls", true, 6, true, 0, 0, 0, false, 0, 0},
        {"not a subscriber", true, 6, false, 0xe, 0, 0, false, 0, 0},
        {"routine call never pre-empts", true, 0, true, 0xe, 0, 0, false, 0, 0},
        {"level 1 is no precedence", true, 1, true, 0xe, 0, 0, false, 0, 0},
        {"no precedence in the SETUP", false, 6, true, 0xe, 0, 0, false, 0, 0},
        {"AEI device first: the call goes on", true, 6, true, 0xe, 0, 1, false, 0, 0},
        {"AEI device second: what is named before", true, 6, true, 0xe, 0, 2, true, 1, 0},
        {"an ordinary call by its type of call", true, 6, true, 0xe, 0, 0, true, 1, 2, UCE_SETUP_CALL_TYPE_BASIC},
        {"a CISC call does not pre-empt", true, 6, true, 0xe, 0, 0, false, 0, 0, UCE_SETUP_CALL_TYPE_CISC},
        {"an EXO call does not pre-empt", true, 6, true, 0xe, 0, 0, false, 0, 0, UCE_SETUP_CALL_TYPE_EXO},
        {"a silent-monitoring call does not pre-empt", true, 6, true, 0xe, 0, 0, false, 0, 0,
         UCE_SETUP_CALL_TYPE_SILENT_MONITORING},
        {"the precedence mark is what counts, not its network domain", true, 6, true, 0xe, 0, 0, true, 1, 2, -1,
         false},
    };
    // The subscriber's calls by slot: immediate (engine level 4), routine
    // (0) and flash-override (9).
    struct sCall
    {
        int32_t index;
        char rank;
        int32_t level;
    } const calls[] = {{1, '4', 4}, {2, '0', 0}, {3, '9', 9}};
    const bool aeiBefore = sipControl.m_start.aeiPrecedenceAndPreemption;
    sipControl.m_start.aeiPrecedenceAndPreemption = true;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_node1.m_contexts.clear();
        m_node1.deleteEndPoint("3000");
        cUagateEndPointInfo* rec = m_node1.createEndPoint("3000");
        ASSERT_NE(rec, nullptr);
        for (const sCall& k : calls)
        {
            if ((c.calls & (1 << k.index)) == 0)
                continue;
            cSipContext& other = call(k.index, ("busy" + std::to_string(k.index)).c_str(), m_node1);
            other.m_rPriority.m_priority = k.rank;
            if (k.index != c.noDomain)
                std::strcpy(other.m_rPriority.m_networkDomain, "uc");
            std::strcpy(other.m_rPriority.m_precedenceDomain, "000000");
            other.m_rPriority.m_uaType = k.index == c.aei ? 1 : 0;
            std::memcpy(other.m_destContext.contextName, &k.index, sizeof k.index);
            ASSERT_EQ(rec->addSession(&other, SIP_EP_SESSION_VOICE_LOW), 0);
        }
        cSipContext& incoming = call(9, "incoming", m_node1);
        incoming.m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        auto setup = std::make_unique<cUceSetup>();
        if (c.precedence)
        {
            setup->m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
            if (c.setupDomain)
                std::strcpy(setup->m_precedenceData.m_networkDomain, "uc");
        }
        setup->m_precedenceData.m_precedenceLevel = c.level;
        if (c.callType >= 0)
        {
            setup->m_setupCallType = c.callType;
            setParam(*setup, UCE_MSGPARAM_EXT1_CALL_TYPE);
        }
        sBusyContext busy[2];
        std::memset(busy, 0x5a, sizeof busy);
        EXPECT_EQ(cSipRPriority::isEndpointBusy("3000", *setup, &incoming, busy), c.busy);
        const int32_t expected[2] = {c.first, c.second};
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(busy[i].contextPresent, expected[i] > 0 ? 1 : 0) << i;
            if (expected[i] <= 0)
                continue;
            EXPECT_EQ(busy[i].resourcePriority, calls[expected[i] - 1].level) << i;
            EXPECT_STREQ(busy[i].networkDomain, "uc") << i;
            // the engine context of the named call
            int32_t named = 0;
            std::memcpy(&named, busy[i].engineContext.contextName, sizeof named);
            EXPECT_EQ(named, expected[i]) << i;
        }
    }
    sipControl.m_start.aeiPrecedenceAndPreemption = aeiBefore;
    sBusyContext none[2];
    EXPECT_FALSE(cSipRPriority::isEndpointBusy("3000", cUceSetup{}, nullptr, none));
}

// A precedence call for a subscriber whose session record is not there
// goes on: the miss is the busy test's own line, not an error of the
// session count.
TEST_F(cEpInfoTest, BusyTestOfASubscriberWithoutRecordLetsTheCallGoOn)
{
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::string path = OpRttTraceFilePath();
    m_node1.m_contexts.clear();
    m_node1.deleteEndPoint("3001");
    cSipContext& incoming = call(9, "incoming-no-record", m_node1);
    incoming.m_bits.m_wibSubscriber = 1;
    auto setup = std::make_unique<cUceSetup>();
    setup->m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
    std::strcpy(setup->m_precedenceData.m_networkDomain, "uc");
    setup->m_precedenceData.m_precedenceLevel = 6;
    sBusyContext busy[2];
    const std::size_t before = vyttest::readFile(path).size();
    EXPECT_FALSE(cSipRPriority::isEndpointBusy("3001", *setup, &incoming, busy));
    const std::string written = vyttest::readFile(path).substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(busy[0].contextPresent, 0);
    EXPECT_EQ(busy[1].contextPresent, 0);
    EXPECT_NE(written.find("LVL1:EP not found in EPInfo table. Continue with call"), std::string::npos) << written;
    EXPECT_EQ(written.find("SESSION-ERROR"), std::string::npos) << written;
    EXPECT_EQ(written.find("[ERROR"), std::string::npos) << written;
}
