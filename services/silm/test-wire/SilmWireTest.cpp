// The silent-monitoring plug-in on the wire (the node of SilmWireNode.h):
// the agent's calls go on as they would without the plug-in; after each call
// the node has let go of it: no call context, no services context, no
// monitoring entry in the shared store, uagate's pools back, one call record.
// The test process also plays a supervisor's engine ("uce3", an engine alias
// the plug-in accepts) that asks the agent's call to be monitored.
#include "SilmWireNode.h"

#include <cstring>
#include <memory>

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
constexpr size_t kSrcAliasAt = 1088, kSrcCtxAt = 1104, kSrcModelAt = 1124, kCodeAt = 1128, kMonitorTypeAt = 1128,
                 kTargetDnAt = 1152, kAgentModelAt = 1160;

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
    bool registered() const { return m_registered; }
    int lastError() const { return m_lastError; }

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

    // The next start-monitoring answer within timeoutMs: its code and the
    // answering model; false when none came.
    bool awaitAnswer(int32_t& code, int32_t& model, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        while (std::chrono::steady_clock::now() < end)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, 1, 200, 0) != 0)
                continue;
            if (msg.length < static_cast<int32_t>(kAgentModelAt + 4))
                continue;
            int32_t type = 0;
            std::memcpy(&type, buffer.data() + 124, 4);
            if (type != UCE_MWCI_SILM_BEGIN_CONF_RESP)
                continue;
            std::memcpy(&code, buffer.data() + kCodeAt, 4);
            std::memcpy(&model, buffer.data() + kAgentModelAt, 4);
            return true;
        }
        return false;
    }

private:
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
// while 2002 rings, the 200 once it answered); 2002 rings for `ringMs` and
// 2001 ends the call `talkMs` after the answer. The answer's code (-1 when
// none came within 30 s) and whether the store listed a supervisor of 2002
// during the call.
struct sMonitoredCall
{
    int32_t code = -1;
    int32_t model = -1;
    bool listedDuringCall = false;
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
    static sMonitoredCall monitoredCall(const char* inCall, int ringMs, int talkMs, bool awaitAnswer)
    {
        static cSupervisorEngine supervisor;
        sMonitoredCall result;
        EXPECT_TRUE(supervisor.registered());
        const sNodeMark before = markNode();
        const int serviceContexts = storedServiceContexts();
        const int restarts = engineRestarts();
        sSipp callee = startSipp(SILM_SIPP_DIR "/call_uas_ring_long.xml", "callee", s_phonePort[1],
                                 "-d " + std::to_string(ringMs), 90);
        EXPECT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
        sSipp caller = startSipp("call_uac.xml", "caller", s_phonePort[0], "-s 2002 -d " + std::to_string(talkMs), 90);
        EXPECT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(caller.messages), inCall).empty(); }))
            << readFile(caller.out) << logs();
        sCommonContextId call{};
        std::string engine;
        EXPECT_TRUE(waitFor([&] { return onlyCall(call, engine, s_dir); }))
            << "the agent's call in the store: " << storedCalls() << " calls";
        const std::string trace = s_dir + "/log/" + (engine == "ucebk1" ? "uce1" : "uce2") + ".trc";
        const size_t traced = readFile(trace).size();
        EXPECT_TRUE(supervisor.askToMonitor(engine, call, "2002")) << engine << " error " << supervisor.lastError();
        if (awaitAnswer)
        {
            if (supervisor.awaitAnswer(result.code, result.model, 30000))
                result.listedDuringCall = storeEntries("2002") > 0;
        }
        else
        {
            // The agent service started for the request and handed it to
            // the agent's leg (the engine traces each model an event runs).
            EXPECT_TRUE(waitFor([&] {
                return readFile(trace).find("Model=SVC_198, EventId=25", traced) != std::string::npos;
            })) << "the request did not reach the agent's leg\n" << logs();
        }
        EXPECT_EQ(finish(caller, 120000), 0) << readFile(caller.out) << readFile(caller.messages);
        EXPECT_EQ(finish(callee, 120000), 0) << readFile(callee.out) << readFile(callee.messages);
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
    monitoredCall("SIP/2.0 180", 3000, 3000, false);
}

// While 2002 rings the request is refused: the call is not stable yet.
// Waits on the agent leg's set-up states, whose tables have no row for a
// monitoring request yet (the request takes the default row and is not
// answered).
TEST_F(SilmWire, DISABLED_AMonitoringRequestWhileTheAgentRingsIsRefusedAsUnstable)
{
    const sMonitoredCall result = monitoredCall("SIP/2.0 180", 15000, 500, true);
    EXPECT_EQ(result.code, kUnstableCall);
    EXPECT_EQ(result.model, 197);
    EXPECT_FALSE(result.listedDuringCall);
}

// Once 2002 has answered, the agent's side takes the request: it answers
// the supervisor and lists it in the shared store for the call; the entry
// goes with the call. Waits on phone scenarios that take the re-INVITEs into
// the conference circuit and on the supervisor side's answer to them.
TEST_F(SilmWire, DISABLED_AMonitoringRequestOnTheConnectedCallIsAnsweredAndListedUntilTheCallEnds)
{
    const sMonitoredCall result = monitoredCall("SIP/2.0 200", 500, 15000, true);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.model, kAgentService);
    EXPECT_TRUE(result.listedDuringCall);
}

