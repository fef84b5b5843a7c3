// The silent-monitoring plug-in on the wire (the node of SilmWireNode.h):
// the agent's calls go on as they would without the plug-in; after each call
// the node has let go of it: no call context, no services context, no
// monitoring entry in the shared store, uagate's pools back, one call record.
// The test process also plays a supervisor's engine ("uce3", an engine alias
// the plug-in accepts) that asks the agent's call to be monitored.
#include "SilmWireNode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "UceMultiWayCallInfo.h"
#include "VytCom.h"

using namespace uagatecall;
using namespace silmwire;

namespace
{
constexpr int32_t kContinuousSupervisor = 225;
constexpr int32_t kContinuousMonitoring = 1;
constexpr int32_t kUnstableCall = 3;
// Offsets of the monitoring messages (the message's own block after the
// source block).
constexpr size_t kMwciTypeAt = 124, kSrcAliasAt = 1088, kSrcCtxAt = 1104, kSrcModelAt = 1124, kCodeAt = 1128,
                 kMonitorTypeAt = 1128, kTargetDnAt = 1152, kAgentModelAt = 1160;
// The circuit-information answer's own block.
constexpr size_t kInfoTypeAt = 1128, kInfoSuccessAt = 1132, kInfoHasCircuitAt = 1160, kInfoCircuitAt = 1161,
                 kInfoGwIndexAt = 1178;

// A supervisor's engine played by the test process: registered on the node
// as "uce3", it sends start-monitoring requests to an engine and takes the
// answers.
class cSupervisorEngine
{
public:
    static constexpr const char* kAlias = "uce3";
    cSupervisorEngine()
    {
        // The node's folder is the one the node was started in.
        VytComRegInfo_t reg{};
        std::strncpy(reg.logicalName, kAlias, sizeof reg.logicalName - 1);
        m_registered = VytComRegister(0, &reg) == 0;
        std::memset(&m_ownCall, 0, sizeof m_ownCall);
        std::memcpy(m_ownCall.contextName, "\xFE\x03supervisor", 12);
        m_ownCall.contextType = UCE_CONTEXT_TYPE_CALL;
    }
    ~cSupervisorEngine() { closeOwnCall(); }
    bool registered() const { return m_registered; }
    int lastError() const { return m_lastError; }

    // The supervisor's own call as a record of the node's call store (the
    // agent side answers only a caller whose call exists), named by the
    // store; closeOwnCall removes it.
    bool openOwnCall()
    {
        closeOwnCall();
        std::vector<uint8_t> record(kCallRecordSize, 0);
        std::memcpy(record.data() + kRecordAliasAt, kAlias, std::strlen(kAlias));
        char* name = nullptr;
        int length = 0;
        if (VytCtxCreateContext(&name, &length, UCE_CONTEXT_TYPE_CALL, nullptr, kCallRecordSize, record.data()) != 0 ||
            name == nullptr)
            return false;
        std::memset(&m_ownCall, 0, sizeof m_ownCall);
        std::memcpy(m_ownCall.contextName, name, std::min<size_t>(length, sizeof m_ownCall.contextName));
        m_ownCall.contextType = UCE_CONTEXT_TYPE_CALL;
        std::free(name);
        m_open = true;
        return true;
    }
    void closeOwnCall()
    {
        if (m_open)
            VytCtxDeleteContext(m_ownCall.contextName, sizeof m_ownCall.contextName, UCE_CONTEXT_TYPE_CALL);
        m_open = false;
    }

    // Start-monitoring (continuous) of `agent` in the call `agentCall`
    // served by `engine`, from the continuous supervisor of this engine's
    // own call.
    bool askToMonitor(const std::string& engine, const sCommonContextId& agentCall, const char* agent)
    {
        auto msg = std::make_unique<cUceMultiWayCallInfo>();
        msg->m_sourceContext = m_ownCall;
        msg->m_destContext = agentCall;
        std::strncpy(reinterpret_cast<char*>(msg->m_sourceAliasName.aliasName), kAlias, 16);
        msg->m_callSide = kAgentService;
        msg->m_svcInitRequest = {1, kAgentService};
        msg->m_info.m_multiWayCallInfoType = UCE_MWCI_SILM_BEGIN_CONF_REQ;
        auto* raw = reinterpret_cast<uint8_t*>(msg.get());
        std::memcpy(raw + kSrcAliasAt, kAlias, std::strlen(kAlias));
        std::memcpy(raw + kSrcCtxAt, &m_ownCall, sizeof m_ownCall);
        std::memcpy(raw + kSrcModelAt, &kContinuousSupervisor, 4);
        std::memcpy(raw + kMonitorTypeAt, &kContinuousMonitoring, 4);
        std::memcpy(raw + kTargetDnAt, agent, std::strlen(agent));
        VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), msg.get()};
        const bool sent = VytComSendMessage(engine.c_str(), &out, 2) == 0;
        m_lastError = ___VytErrno;
        return sent;
    }

    // The next monitoring message of `kind` within timeoutMs (others are
    // passed over); false when none came.
    bool awaitMessage(int32_t kind, std::vector<uint8_t>& buffer, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        buffer.assign(VYT_COM_MAX_MSG_LEN, 0);
        while (std::chrono::steady_clock::now() < end)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, 1, 200, 0) != 0)
                continue;
            if (msg.length < static_cast<int32_t>(kAgentModelAt + 4))
                continue;
            int32_t type = 0;
            std::memcpy(&type, buffer.data() + kMwciTypeAt, 4);
            if (type == kind && forOwnCall(buffer))
                return true;
        }
        return false;
    }
    // The next start-monitoring answer within timeoutMs: its code and the
    // answering model; false when none came.
    bool awaitAnswer(int32_t& code, int32_t& model, int timeoutMs)
    {
        std::vector<uint8_t> buffer;
        if (!awaitMessage(UCE_MWCI_SILM_BEGIN_CONF_RESP, buffer, timeoutMs))
            return false;
        std::memcpy(&code, buffer.data() + kCodeAt, 4);
        std::memcpy(&model, buffer.data() + kAgentModelAt, 4);
        return true;
    }

    // The supervisor in the store's continuous list of `agent`, as the
    // supervisor's side puts itself there before it asks; leaveStore takes
    // it out again (the supervisor hung up).
    bool joinStore(const std::string& dir, const char* agent)
    {
        SSAL::sAddSilmData add{};
        std::strncpy(add.m_entry.m_agentKey, agent, sizeof add.m_entry.m_agentKey - 1);
        std::strncpy(add.m_entry.m_supervisorDn, kSupervisorDn, sizeof add.m_entry.m_supervisorDn - 1);
        std::strncpy(add.m_entry.m_uceAlias, kAlias, sizeof add.m_entry.m_uceAlias - 1);
        std::memcpy(add.m_entry.m_context.m_name, m_ownCall.contextName, sizeof add.m_entry.m_context.m_name);
        add.m_entry.m_context.m_type = UCE_CONTEXT_TYPE_CALL;
        SSAL::SsalTransHandle handle{};
        ::setenv("DAL_DB_FILE", (dir + "/data/node.db").c_str(), 1);
        const int rc = SSAL::SsalContSilmDataModifier::addSilmMonitEntry(add, kContinuousSupervisor, 0, handle, 1000);
        ::unsetenv("DAL_DB_FILE");
        m_listed = rc == SSAL::SSAL_TRANS_DONE;
        m_entry = add.m_entry;
        return m_listed;
    }
    void leaveStore(const std::string& dir)
    {
        if (!m_listed)
            return;
        SSAL::SsalTransHandle handle{};
        ::setenv("DAL_DB_FILE", (dir + "/data/node.db").c_str(), 1);
        SSAL::SsalContSilmDataModifier::removeSilmMonitEntry(m_entry, kContinuousSupervisor, 0, handle, kAlias,
                                                             m_entry.m_context, 1000);
        ::unsetenv("DAL_DB_FILE");
        m_listed = false;
    }

    // Answers the agent's requests for the supervisor's circuit (its port on
    // the monitoring circuit) until the agent side tells the supervisor it
    // monitors (the resume); false when that did not come within timeoutMs.
    bool serveUntilMonitoring(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        while (std::chrono::steady_clock::now() < end)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, 1, 200, 0) != 0 || msg.length < static_cast<int32_t>(kAgentModelAt))
                continue;
            int32_t type = 0;
            std::memcpy(&type, buffer.data() + kMwciTypeAt, 4);
            if (!forOwnCall(buffer))
                continue;
            if (type == UCE_MWCI_SILM_RESUME)
                return true;
            if (type == UCE_MWCI_SILM_INFO_REQ)
                answerCircuitInfo(buffer);
        }
        return false;
    }

private:
    // A message for the supervisor's call of this scenario (not one an
    // earlier scenario's call was still sent).
    bool forOwnCall(const std::vector<uint8_t>& message) const
    {
        const auto* header = reinterpret_cast<const cUceMultiWayCallInfo*>(message.data());
        return std::memcmp(header->m_destContext.contextName, m_ownCall.contextName, sizeof m_ownCall.contextName) == 0;
    }
    // The circuit-information answer to a request (the requester's engine,
    // call and model read from the request's source block).
    void answerCircuitInfo(const std::vector<uint8_t>& request)
    {
        char engine[17] = {};
        std::memcpy(engine, request.data() + kSrcAliasAt, 16);
        sCommonContextId agentCall{};
        std::memcpy(&agentCall, request.data() + kSrcCtxAt, sizeof agentCall);
        int32_t requester = 0;
        std::memcpy(&requester, request.data() + kSrcModelAt, 4);
        auto msg = std::make_unique<cUceMultiWayCallInfo>();
        msg->m_sourceContext = m_ownCall;
        msg->m_destContext = agentCall;
        std::strncpy(reinterpret_cast<char*>(msg->m_sourceAliasName.aliasName), kAlias, 16);
        msg->m_callSide = requester;
        msg->m_info.m_multiWayCallInfoType = UCE_MWCI_SILM_INFO_RESP;
        auto* raw = reinterpret_cast<uint8_t*>(msg.get());
        std::memcpy(raw + kSrcAliasAt, kAlias, std::strlen(kAlias));
        std::memcpy(raw + kSrcCtxAt, &m_ownCall, sizeof m_ownCall);
        std::memcpy(raw + kSrcModelAt, &kContinuousSupervisor, 4);
        const int32_t circuitInfo = 0;
        std::memcpy(raw + kInfoTypeAt, &circuitInfo, 4);
        raw[kInfoSuccessAt] = 1;
        raw[kInfoHasCircuitAt] = 1;
        std::memcpy(raw + kInfoCircuitAt, kSupervisorCircuit, std::strlen(kSupervisorCircuit));
        const int16_t gwIndex = 1;
        std::memcpy(raw + kInfoGwIndexAt, &gwIndex, sizeof gwIndex);
        VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), msg.get()};
        if (VytComSendMessage(engine, &out, 2) != 0)
            m_lastError = ___VytErrno;
    }

public:

private:
    static constexpr const char* kSupervisorDn = "2004";
    static constexpr const char* kSupervisorCircuit = "sup-2004";
    SSAL::sContSilmData m_entry{};
    bool m_listed = false;
    // A call record of the engine's size, with the engine alias where the engine keeps it.
    static constexpr int kCallRecordSize = 4656;
    static constexpr size_t kRecordAliasAt = 3992;
    bool m_open = false;
    bool m_registered = false;
    int m_lastError = 0;
    sCommonContextId m_ownCall{};
};

// The one call context in the node's store (the engines share it) and the
// engine that made it (its trace names the context at its creation).
bool onlyCall(sCommonContextId& call, std::string& engine, const std::string& dir)
{
    void* handle = nullptr;
    int slots = 0, used = 0, total = 0;
    if (VytCtxNamesSetup(UCE_CONTEXT_TYPE_CALL, 0, 0, &handle, &slots, &used, &total) != 0 || total != 1)
    {
        std::free(handle);
        return false;
    }
    int done = 0, next = 0, count = 0;
    VytCtxNameRec* names = nullptr;
    const bool listed = VytCtxNamesData(handle, 0, 16, &done, &next, &count, &names) == 0 && count == 1;
    std::free(handle);
    if (!listed || names == nullptr)
    {
        std::free(names);
        return false;
    }
    std::memset(&call, 0, sizeof call);
    std::memcpy(call.contextName, names[0].m_name, 16);
    call.contextType = UCE_CONTEXT_TYPE_CALL;
    std::free(names);
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : call.contextName)
        text += std::string{digits[b >> 4], digits[b & 0xF]};
    const std::string created = "created UCE context=" + text;
    if (readFile(dir + "/log/uce1.trc").find(created) != std::string::npos)
        engine = "ucebk1";
    else if (readFile(dir + "/log/uce2.trc").find(created) != std::string::npos)
        engine = "ucebk2";
    else
        return false;
    return true;
}



// A call from 2001 to 2002 while the test, as a supervisor's engine, asks
// for 2002 to be monitored once `inCall` shows in 2001's messages (the 180
// while 2002 rings, the 200 once it answered); 2002 rings for `ringMs` (0:
// until the test tells it to answer, once the request was answered or
// reached the agent's leg) and 2001 ends the call `talkMs` after the answer
// (-1: 2001 answers the node's re-INVITEs and hangs up when the test tells
// it, once the monitoring runs and each phone acknowledged its re-INVITEs).
// With `supervise` the test also plays the supervisor's side of a
// continuous monitoring: listed in the store before it asks, it answers the
// agent's requests for its circuit, and takes itself out of the store after
// the call (it hung up).
struct sMonitorRun
{
    const char* inCall;
    int ringMs;
    int talkMs;
    bool awaitAnswer;
    bool supervise = false;
    const char* callee = SILM_SIPP_DIR "/call_uas_ring_until_told.xml";
    const char* caller = "call_uac.xml";
};
// The answer's code (-1 when none came within 30 s) and model, whether the
// store listed a supervisor of 2002 during the call, whether the agent side
// told the supervisor it monitors, and the INVITEs in each phone's log (the call's first).
struct sMonitoredCall
{
    int32_t code = -1;
    int32_t model = -1;
    bool listedDuringCall = false;
    bool monitoring = false;
    size_t callerReinvites = 0;
    size_t calleeReinvites = 0;
};

class SilmWire : public SilmWireNode
{
protected:
    static void SetUpTestSuite()
    {
        prepare(true);
        startCallNode("");
    }
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        forget();
    }
    static sMonitoredCall monitoredCall(const sMonitorRun& run)
    {
        static cSupervisorEngine supervisor;
        sMonitoredCall result;
        EXPECT_TRUE(supervisor.registered());
        const sNodeMark before = markNode();
        const int serviceContexts = storedServiceContexts();
        const int restarts = engineRestarts();
        sSipp callee = startSipp(run.callee, "callee", s_phonePort[1], "-d " + std::to_string(run.ringMs), 90);
        EXPECT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
        const bool callerTold = run.talkMs < 0;
        sSipp caller = callerTold ? startSipp(SILM_SIPP_DIR "/uac_until_told.xml", "caller", s_phonePort[0],
                                              "-key me 2001 -s 2002", 90)
                                  : startSipp(run.caller, "caller", s_phonePort[0],
                                              "-s 2002 -d " + std::to_string(run.talkMs), 90);
        const auto tellPhone = [](const sSipp& phone, int index) {
            EXPECT_TRUE(tell(phone.messages, phoneHostOf(s_phonePort[index]), s_phonePort[index]))
                << readFile(phone.messages);
        };
        EXPECT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(caller.messages), run.inCall).empty(); }))
            << readFile(caller.out) << logs();
        sCommonContextId call{};
        std::string engine;
        EXPECT_TRUE(waitFor([&] { return onlyCall(call, engine, s_dir); }))
            << "the agent's call in the store: " << storedCalls() << " calls";
        const std::string trace = s_dir + "/log/" + (engine == "ucebk1" ? "uce1" : "uce2") + ".trc";
        const size_t traced = readFile(trace).size();
        EXPECT_TRUE(supervisor.openOwnCall());
        if (run.supervise)
        {
            EXPECT_TRUE(supervisor.joinStore(s_dir, "2002"));
        }
        EXPECT_TRUE(supervisor.askToMonitor(engine, call, "2002")) << engine << " error " << supervisor.lastError();
        if (run.awaitAnswer)
        {
            if (supervisor.awaitAnswer(result.code, result.model, 30000))
                result.listedDuringCall = storeEntries("2002") > 0;
            if (run.supervise)
                result.monitoring = supervisor.serveUntilMonitoring(30000);
        }
        else
        {
            // The agent service started for the request and handed it to
            // the agent's leg (the engine traces each model an event runs).
            EXPECT_TRUE(waitFor([&] {
                return readFile(trace).find("Model=SVC_198, EventId=25", traced) != std::string::npos;
            })) << "the request did not reach the agent's leg\n" << logs();
        }
        if (run.ringMs == 0)
            tellPhone(callee, 1);
        if (callerTold)
        {
            // Each phone took the re-INVITE that moved it into the circuit
            // (the first INVITE of each log is the call's) and acknowledged it.
            EXPECT_TRUE(waitFor(
                [&] {
                    return messagesStartingWith(readFile(caller.messages), "INVITE ").size() >= 2 &&
                           messagesStartingWith(readFile(callee.messages), "INVITE ").size() >= 2 &&
                           invitesAcknowledged(caller.messages) && invitesAcknowledged(callee.messages);
                },
                60000))
                << readFile(caller.messages) << readFile(callee.messages);
            tellPhone(caller, 0);
        }
        EXPECT_EQ(finish(caller, 120000), 0) << readFile(caller.out) << readFile(caller.messages);
        EXPECT_EQ(finish(callee, 120000), 0) << readFile(callee.out) << readFile(callee.messages);
        const auto reinvites = [](const sSipp& phone) {
            // INVITEs in the phone's log, sent or received: the first is the call's.
            return messagesStartingWith(readFile(phone.messages), "INVITE ").size();
        };
        result.callerReinvites = reinvites(caller);
        result.calleeReinvites = reinvites(callee);
        supervisor.leaveStore(s_dir);
        supervisor.closeOwnCall();
        expectCallCleared(before, {.dest = "2002", .answered = true});
        EXPECT_EQ(engineRestarts(), restarts) << "a call engine ended during the call\n"
                                              << readFile(s_dir + "/log/vytnode.log");
        EXPECT_TRUE(waitFor([&] { return storedServiceContexts() == serviceContexts; }));
        EXPECT_EQ(storeEntries("2002"), 0) << "the call's monitoring entry outlived it";
        return result;
    }
};
} // namespace

// The agent's day: each call completes as it would without the plug-in and
// leaves nothing behind.
TEST_F(SilmWire, TheAgentsCallsCompleteAndLeaveNothing)
{
    for (const sAgentCall& c : kAgentDay)
        runAgentCall(c);
}

// A monitoring request reaches the agent's call while 2002 rings (the agent
// service starts for it and hands it to the agent's leg): the call goes on
// and ends as it would without the request, and leaves nothing behind.
// Once the call is answered a request starts the agent's monitoring session,
// which moves both phones into the conference circuit (the connected case
// below).
TEST_F(SilmWire, MonitoringRequestsLeaveTheAgentsCallAsItWas)
{
    monitoredCall({"SIP/2.0 180", 0, 3000, false});
}

// While 2002 rings the request is refused: the call is not stable yet (the
// answer comes from the agent side's A model, as for every early refusal).
TEST_F(SilmWire, AMonitoringRequestWhileTheAgentRingsIsRefusedAsUnstable)
{
    const sMonitoredCall result = monitoredCall({"SIP/2.0 180", 0, 500, true});
    EXPECT_EQ(result.code, kUnstableCall);
    EXPECT_EQ(result.model, 197);
    EXPECT_FALSE(result.listedDuringCall);
}

// Once 2002 has answered, the agent's side takes a listed supervisor's
// request: it answers it (from the agent's leg), has the conference shell
// move both phones into the monitoring circuit (each takes a re-INVITE),
// asks the supervisor for its circuit, bridges the two and tells the
// supervisor it monitors; the call then ends as any call does.
TEST_F(SilmWire, AMonitoringRequestOnTheConnectedCallStartsMonitoringThroughTheConferenceCircuit)
{
    sMonitorRun run{"SIP/2.0 200", 500, -1, true, true};
    run.callee = SILM_SIPP_DIR "/call_uas_ring_answer_all.xml";
    const sMonitoredCall result = monitoredCall(run);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.model, 198);  // 2002 is the called side
    EXPECT_TRUE(result.listedDuringCall);
    EXPECT_TRUE(result.monitoring);
    EXPECT_GE(result.callerReinvites, 2u);
    EXPECT_GE(result.calleeReinvites, 2u);
}

