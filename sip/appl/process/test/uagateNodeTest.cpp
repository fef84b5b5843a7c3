// uagate under vytnode with the transport process: sipp's OPTIONS, an
// out-of-dialog MESSAGE and a stray BYE answered on loopback, a subscriber's
// INVITE and the engine's SETUP reaching the basic call application,
// call-engine messages of vanished calls answered, damaged platform messages
// dropped, the node's stop drained in time; and the exit values of failing
// start-ups, one table.
#include <gtest/gtest.h>

#include "DalDb.h"
#include "E911Dal.h"
#include "ShmCachedTbl.h"
#include "ShmSipProcessTbl.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"
#include "XdmRegisterContact.h"
#include "XdmSipReason.h"
#include "XdmSipReasonModel.h"
#include "UceBaseMsg.h"
#include "UceInfoRequest.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTestDirs.h"
#include "VytTestRun.h"
#include "VytTestFileScan.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipControl.h"
#include "sipInit.h"
#include "sipShm.h"
#include "sipShmKey.h"
#include "sipDynShmUtils.h"
#include "uagateNodeHarness.h"
#include "uagateWirePhone.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <regex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using uagatenode::clearPlatformEnvironment;
using uagatenode::freePort;
using uagatenode::keyBaseLine;
using uagatenode::ownKeyBase;
using uagatenode::readFile;
using uagatenode::uagateTraces;
using uagatenode::removeOwnKeyRange;

// Runs the program with the arguments in its own process; its exit status
// (-1 when it did not end within the time).
int runProgram(const std::vector<std::string>& args, const std::string& out, int timeoutMs)
{
    std::vector<std::string> argv{UAGATE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = vyttest::startWithOutput(out, argv);
    if (pid <= 0)
        return -1;
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

class UagateNode : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagatenode.");
        std::filesystem::create_directories(s_dir + "/etc");
        s_port = freePort();
        ASSERT_NE(s_port, 0);
        std::ofstream(s_dir + "/etc/node.conf")
            << uagatenode::uagateNodeConf(TRANSPORT_PROGRAM, UAGATE_PROGRAM)
            // The test process plays the call engine of the other node.
            << "alias ucebk3 backup ucetest\n";
        // The translation data: subscriber 2001 calls from sipp's fixed
        // port; any other request from loopback comes from a trunk.
        s_callerPort = freePort();
        ASSERT_NE(s_callerPort, 0);
        std::filesystem::create_directories(s_dir + "/data");
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
        XLA::Endpoint subscriber;
        subscriber.m_epId = 1;
        subscriber.m_data.m_accountAuth = 1;
        subscriber.m_data.setPublicNumber("2001");
        XLA::Endpoint trunk;
        trunk.m_epId = 10;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(subscriber), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("2001", XLA::XLA_ALIAS_KIND_NAME, 1), 0);
        XLA::XlaContact binding;
        binding.m_bindingId = 1;
        std::snprintf(binding.m_host, sizeof binding.m_host, "127.0.0.1");
        binding.m_port = s_callerPort;
        ASSERT_EQ(XLA::xlaProvisionContact(1, binding), 0);
        ASSERT_EQ(XLA::xlaProvisionEndpoint(trunk), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("127.0.0.1", XLA::XLA_ALIAS_KIND_NAME, 10), 0);
        std::ofstream(s_dir + "/etc/config")
            << uagatenode::uagateNodeConfig(s_port, "Quv/Main/EmergencyMode = 1\n"
                                                   // The transaction layer's error lines: the start
                                                   // traces the transaction store it makes.
                                                   "Vyt/Trace/SIP_TX = 0x1\n");
        // The emergency data: this node's element state, and the trunk
        // endpoint may subscribe to it.
        DAL::dalSetDbPath(s_dir + "/data/node.db");
        ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_NORMAL), 0);
        E911DAL::cFunctionalElmtEntry element;
        element.set_functionalElmt_epId(10);
        element.set_functionalElmt_eventPackage(E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE);
        ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFunctionalElmt(element), 0);
        // Two SIP reasons provisioned by command before the node starts.
        {
            XDM::XdmPlatform platform;
            XDM::XdmDatabaseServer database;
            XDM::XdmConfiguration configuration;
            int reconnect = 5;
            short mode = 2;
            ASSERT_TRUE(database.initialize(reconnect, mode));
            for (const auto& [q850, sip] : {std::pair{17, 486}, std::pair{34, 503}})
            {
                XdmSipReason_t reason;
                reason.set(0, 1, q850, "busy", sip, "Busy Here", 0);
                std::vector<unsigned char> image(XdmSipReason_t::IMAGE_SIZE);
                ASSERT_EQ(reason.image(image.data(), static_cast<int>(image.size())), XdmSipReason_t::IMAGE_SIZE);
                XDM::XdmSipReason model;
                const XdmCatalogEnum made = model.processCommand(platform, database, nullptr, configuration, 0,
                                                                 image.data(), static_cast<int32_t>(image.size()),
                                                                 XDM_COMMAND_CREATE);
                ASSERT_EQ(database.commit(platform, made), XDM_CAT_SUCCESS);
                ASSERT_EQ(made, XDM_CAT_SUCCESS);
            }
        }
        s_node = uagatenode::startNode(s_dir);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
        VytComRegInfo_t reg{};
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "ucetest");
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        uagatenode::stopNode(s_node);
    }

    static bool waitReady(const char* name) { return uagatenode::waitReady(name); }

    // Whether the node's SIP-process table counts the name as registered.
    static bool sipProcessRegistered(const char* name)
    {
        return XDM::ShmCachedTbl::attach(false) && XDMI::SIPPROCESSTBL != nullptr &&
               XDMI::SIPPROCESSTBL->count(name) > 0;
    }

    // sipp runs the scenario once against the signalling manager; true when
    // it got the answer the scenario expects (a few tries: the listening
    // point is registered asynchronously).
    static bool sippPasses(const char* scenario, uint16_t port = 0)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            const uint16_t own = port != 0 ? port : freePort();
            const std::string cmd = uagatenode::sippCommand(std::string(UAGATE_SIPP_DIR) + "/" + scenario, own,
                                                            s_port, s_dir + "/sipp.out");
            if (std::system(cmd.c_str()) == 0)
                return true;
        }
        return false;
    }

    // Waits for a call-engine message of the type; its body in `body`.
    static bool receiveUce(int32_t type, std::vector<unsigned char>& body, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            VytComMsg_t msg{0, 0, 0, nullptr};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, 1, 200, 0) != VytSuccess)
                continue;
            const bool match = static_cast<uint32_t>(msg.type) == UCE_VYT_MSGTYPE_CALL && msg.length >= 4 &&
                               *static_cast<int32_t*>(msg.data) == type;
            if (match)
                body.assign(static_cast<unsigned char*>(msg.data), static_cast<unsigned char*>(msg.data) + msg.length);
            std::free(msg.data);
            if (match)
                return true;
        }
        return false;
    }

    // Waits (bounded) until the signalling manager's trace holds every text.
    static bool traceShows(std::initializer_list<const char*> texts)
    {
        for (int i = 0; i < 500; ++i)
        {
            const std::string text = uagateTraces(s_dir);
            bool all = true;
            for (const char* t : texts)
                all = all && text.find(t) != std::string::npos;
            if (all)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static int sendTo(const char* dest, int32_t type, const void* data, int32_t length)
    {
        VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(data)};
        return VytComSendMessage(dest, &msg, 2);
    }

    static inline std::string s_dir;
    static inline pid_t s_node = -1;
    static inline uint16_t s_port = 0;
    static inline uint16_t s_callerPort = 0;
};
} // namespace

TEST_F(UagateNode, StartsWithoutWaitingForAnAbsentPartner)
{
    // A node outside a cluster has no partner that could ever report a
    // synchronisation: start-up does not wait for one (no poll), and says
    // the state it found.
    EXPECT_TRUE(traceShows({"Waiting for sync state to be known...", "Sync state info: syncState=", "UAGATE: Started."}))
        << uagateTraces(s_dir);
    const std::string trace = uagateTraces(s_dir);
    const std::size_t info = trace.find("Sync state info: syncState=");
    ASSERT_NE(info, std::string::npos);
    EXPECT_NE(trace.substr(info, 120).find("wait_time=0, unk_state_time=0"), std::string::npos) << trace.substr(info, 120);
    // The start-up subscriptions are asked for under the logical name.
    const std::size_t asked = trace.find("Attempting to Send subscribe requests to provisioned Endpoints...");
    ASSERT_NE(asked, std::string::npos) << trace;
    EXPECT_NE(trace.find("sipControl.getMyLogicalName().c_str(): [uagate11]", asked), std::string::npos)
        << trace.substr(asked, 400);
}

// The process traces into the file of its trace file id, uagate and its
// instance key, from its first line on: the instances of a node keep apart.
TEST_F(UagateNode, TracesIntoTheFileNamedByItsInstanceKey)
{
    ASSERT_TRUE(traceShows({"UAGATE: Started."})) << uagateTraces(s_dir);
    EXPECT_NE(readFile(s_dir + "/log/uagate11.trc").find("uagate: Starting..."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(s_dir + "/log/uagate.trc"));
}

// Started after two SIP reasons were provisioned by command, it reads both
// into its reason table.
TEST_F(UagateNode, ReadsTheSipReasonsProvisionedBeforeItStarted)
{
    EXPECT_TRUE(traceShows({"Successfully queried XDM, count=2", "sipReadReasonTbl: retVal=0"}))
        << uagateTraces(s_dir);
}

// The provisioning client starts and registers the process's alias in the
// node's SIP-process table; the node's stop takes it out again.
TEST_F(UagateNode, TheProvisioningClientStartsAndRegistersTheAlias)
{
    const std::string out = readFile(s_dir + "/log/uagate11.out");
    EXPECT_NE(out.find("UAGATE:XDM Client initialization successful."), std::string::npos) << out;
    EXPECT_TRUE(sipProcessRegistered("uagate_G1"));
    EXPECT_FALSE(sipProcessRegistered("uagate_G2"));
}

// At start the data libraries and the host-name resolver's table are
// attached in turn, the emergency element's state read, and the endpoint
// counters registered with.
TEST_F(UagateNode, TheDataLibrariesAreAttachedAndTheElementStateRead)
{
    const std::string out = readFile(s_dir + "/log/uagate11.out");
    for (const char* line : {"UAGATE: RSS initialization successful.", "UAGATE: E911DAL initialization successful. CurrentDM state:",
                             "UAGATE: SSAL initialization successful.", "UAGATE: SDAL CPU initialization successful.",
                             "UAGATE: SDAL YRVO initialization successful.",
                             "SIP: FQDNRES initialization successful."})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("Failed to register with OMM shared Memory"), std::string::npos) << out;
}

// The registrar's reply to a request nobody waits for (a 301's) is taken
// by the main loop and dropped; a damaged one too; the loop goes on.
TEST_F(UagateNode, RegistrarRepliesNobodyWaitsForAreDropped)
{
    XdmRegisterContactAck_t ack;
    const bool flags[2] = {false, false};
    const int32_t occupancy[2] = {0, 0};
    ack.set(flags, occupancy, 0, "done", 0, 0, 0, nullptr, 0, nullptr, 0);
    std::vector<unsigned char> frame(XDM_REGISTER_BUFFER_SIZE);
    int space = static_cast<int>(frame.size());
    bool complete = false;
    const int n = ack.encode(frame.data(), space, complete);
    ASSERT_TRUE(complete);
    ASSERT_EQ(sendTo("uagate11", 0x1000683, frame.data(), n), VytSuccess);
    ASSERT_EQ(sendTo("uagate11", 0x1000683, frame.data(), n / 2), VytSuccess);
    EXPECT_TRUE(traceShows({"registration reply (code 0) for context 0 dropped: no registration waits for it",
                            "damaged registration reply of"}))
        << uagateTraces(s_dir);
    EXPECT_TRUE(sippPasses("options.xml")) << readFile(s_dir + "/sipp.out");
}

// The process-local tables (the transaction store first) are made at
// start-up before the shared store and the own addresses are set up, and so
// before the transport registration and the threads that use them.
TEST_F(UagateNode, TheProcessTablesAreMadeBeforeTheStoreAndTheThreads)
{
    const std::string trace = uagateTraces(s_dir);
    const std::size_t tables = trace.find("Transaction max tablesize=");
    ASSERT_NE(tables, std::string::npos) << trace;
    for (const char* later : {"ACTIVE - Initializing Shared Memory", " Transaction Index begins with",
                              "init_threads: Audit thread NBB ctx initialized"})
    {
        const std::size_t at = trace.find(later);
        ASSERT_NE(at, std::string::npos) << later;
        EXPECT_LT(tables, at) << later;
    }
}

TEST_F(UagateNode, OptionsIsAnsweredOk)
{
    EXPECT_TRUE(sippPasses("options.xml")) << readFile(s_dir + "/sipp.out");
}

TEST_F(UagateNode, NewInviteOfASubscriberReachesTheBasicCallApplication)
{
    VytComQueueInfo_t before{};
    ASSERT_EQ(VytComQueueInfo("uagate11", &before), VytSuccess);
    ASSERT_GT(before.ownerPid, 0);
    ASSERT_TRUE(sippPasses("invite_new_call.xml", s_callerPort)) << readFile(s_dir + "/sipp.out");
    // The resolver traces the application it hands the new dialog to; the
    // application reads the received INVITE out of the event.
    EXPECT_TRUE(traceShows({"A SUBSCRIBER Related INVITE", "Returning cSipCallAppl[", "Receive SIP INVITE"}))
        << uagateTraces(s_dir);
    // The same process still serves the queue: it did not die on the INVITE.
    EXPECT_TRUE(sippPasses("options.xml")) << readFile(s_dir + "/sipp.out");
    VytComQueueInfo_t after{};
    ASSERT_EQ(VytComQueueInfo("uagate11", &after), VytSuccess);
    EXPECT_EQ(after.ownerPid, before.ownerPid);
    const std::string log = readFile(s_dir + "/log/vytnode.log");
    EXPECT_EQ(log.find("uagate11 (pid " + std::to_string(before.ownerPid) + ") ended"), std::string::npos) << log;
}

TEST_F(UagateNode, SetupToASubscriberGetsItsBasicCallApplication)
{
    auto setup = std::make_unique<cUceSetup>();
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    setup->m_sourceContext.setNull();
    setup->m_sourceContext.contextName[0] = 0x6B;
    setup->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    setup->m_sourceAliasName.set("ucetest");
    setup->m_calledPartyReceived = 1;
    ASSERT_TRUE(setup->m_calledParty.setE164Address("2001"));
    ASSERT_EQ(sendTo("uagate_G1", UCE_VYT_MSGTYPE_CALL, setup.get(), static_cast<int32_t>(setup->sendLength())),
              VytSuccess);
    EXPECT_TRUE(traceShows({"A SUBSCRIBER Related SETUP", "Returning cSipCallAppl["}))
        << uagateTraces(s_dir);
}

TEST_F(UagateNode, OutOfDialogMessageIsAnsweredMethodNotAllowed)
{
    EXPECT_TRUE(sippPasses("message_out_of_dialog.xml")) << readFile(s_dir + "/sipp.out");
}

// An emergency functional element subscribes to the node's element state on
// the wire and ends the subscription; the application is freed after it.
TEST_F(UagateNode, ElementStateSubscriptionOnTheWire)
{
    EXPECT_TRUE(sippPasses("subscribe_element_state.xml")) << readFile(s_dir + "/sipp.out");
    EXPECT_TRUE(traceShows({"INFO: Create a new one SubscribeNotify Application with the eventIndex 2",
                            "SubscribeNotifyAppl 2 has no subscription left: freed"}))
        << uagateTraces(s_dir);
    // The emergency data's publication reaches process thread 0 through the
    // main loop; without an application the state is kept for the next.
    const uint8_t overloaded = 3;
    ASSERT_EQ(sendTo("uagate_G1", 0x1001A7F, &overloaded, 1), VytSuccess);
    EXPECT_TRUE(traceShows({"without an existing Application:Setting the initial state 3"}))
        << uagateTraces(s_dir);
}

TEST_F(UagateNode, StrayByeIsAnsweredCallDoesNotExist)
{
    EXPECT_TRUE(sippPasses("stray_bye.xml")) << readFile(s_dir + "/sipp.out");
}

namespace
{
// An OPTIONS of a phone at `own` to the node's port, with the SIP version
// of its request line and Via, and a To display name (with its blank) when
// given.
std::string wireOptions(const char* transport, uint16_t nodePort, uint16_t own, const std::string& callId,
                        const char* version = "SIP/2.0", const std::string& toDisplay = "")
{
    const std::string node = "127.0.0.1:" + std::to_string(nodePort);
    const std::string self = "127.0.0.1:" + std::to_string(own);
    return std::string("OPTIONS sip:uagate@") + node + " " + version + "\r\n" +
           "Via: " + version + "/" + transport + " " + self + ";branch=z9hG4bK-" + callId + "\r\n" +
           "Max-Forwards: 70\r\n" +
           "From: <sip:probe@" + self + ">;tag=" + callId + "\r\n" +
           "To: " + toDisplay + "<sip:uagate@" + node + ">\r\n" +
           "Call-ID: " + callId + "@127.0.0.1\r\n" +
           "CSeq: 1 OPTIONS\r\n" +
           "Content-Length: 0\r\n\r\n";
}

std::string callIdOf(const std::string& msg)
{
    const std::size_t at = msg.find("\r\nCall-ID: ");
    return at == std::string::npos ? std::string() : msg.substr(at + 11, msg.find("\r\n", at + 11) - at - 11);
}

// A display name whose quoted-pairs carry BEL, NUL and DEL, as in the "wide
// range of valid characters" torture message.
const std::string kControlsDisplay = std::string("\"BEL:\\\x07 NUL:\\") + '\0' + " DEL:\\\x7F\" ";

const char* const k505 = "SIP/2.0 505 SIP Version not supported. Support SIP version 2.0";
} // namespace

// A request of SIP/7.0 (the "unknown protocol version" torture message's
// start line) is answered 505 over UDP and over TCP, and the connection
// stays usable; a request with control bytes in quoted-pairs is answered as
// over UDP.
TEST_F(UagateNode, AnotherSipVersionGets505AndQuotedControlBytesAreAnsweredOnBothTransports)
{
    using namespace uagatewire;
    cWireSocket udp = cWireSocket::udp();
    ASSERT_TRUE(udp.sendTo(wireOptions("UDP", s_port, udp.localPort(), "badvers-udp", "SIP/7.0"), s_port));
    std::string answer = udp.datagram();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), k505) << answer << uagateTraces(s_dir);
    EXPECT_EQ(callIdOf(answer), "badvers-udp@127.0.0.1") << answer;

    cWireSocket tcp = cWireSocket::tcp(s_port);
    ASSERT_TRUE(tcp.valid());
    ASSERT_TRUE(tcp.sendAll(wireOptions("TCP", s_port, tcp.localPort(), "badvers-tcp", "SIP/7.0")));
    answer = tcp.message();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), k505) << answer << readFile(s_dir + "/log/ttudProc1.out");
    EXPECT_EQ(callIdOf(answer), "badvers-tcp@127.0.0.1") << answer;

    // Control bytes in a quoted string: the same answer on both transports.
    ASSERT_TRUE(udp.sendTo(wireOptions("UDP", s_port, udp.localPort(), "ctl-udp", "SIP/2.0", kControlsDisplay), s_port));
    const std::string overUdp = udp.datagram();
    ASSERT_TRUE(tcp.sendAll(wireOptions("TCP", s_port, tcp.localPort(), "ctl-tcp", "SIP/2.0", kControlsDisplay)));
    const std::string overTcp = tcp.message();
    EXPECT_EQ(statusCode(overUdp), 200) << overUdp;
    EXPECT_EQ(statusCode(overTcp), statusCode(overUdp)) << overTcp << readFile(s_dir + "/log/ttudProc1.out");
    EXPECT_EQ(callIdOf(overTcp), "ctl-tcp@127.0.0.1") << overTcp;
}

// A request and a junk line in one TCP write: the request is answered on
// the connection, which then ends in order; what follows the junk is not
// taken.
TEST_F(UagateNode, AFramingErrorOverTcpLeavesTheAnswerToTheRequestBeforeIt)
{
    using namespace uagatewire;
    cWireSocket tcp = cWireSocket::tcp(s_port);
    ASSERT_TRUE(tcp.valid());
    const uint16_t own = tcp.localPort();
    ASSERT_TRUE(tcp.sendAll(wireOptions("TCP", s_port, own, "before-junk") + "this line frames nothing\r\n" +
                            wireOptions("TCP", s_port, own, "after-junk")));
    const std::string answer = tcp.message();
    EXPECT_EQ(statusCode(answer), 200) << answer << readFile(s_dir + "/log/ttudProc1.out");
    EXPECT_EQ(callIdOf(answer), "before-junk@127.0.0.1") << answer;
    EXPECT_TRUE(tcp.endsInOrder()) << readFile(s_dir + "/log/ttudProc1.out");
    // Nothing failed to reach the phone (the listening points this node
    // has no transport for are refused at start: not a message to it).
    std::istringstream lines(uagateTraces(s_dir));
    for (std::string line; std::getline(lines, line);)
        if (line.find("TTUD Failed to send message") != std::string::npos)
            EXPECT_NE(line.find("of type SRS_TTUD_REGISTER_MSG"), std::string::npos) << line;
}

TEST_F(UagateNode, ReleaseOfAVanishedCallIsAcknowledged)
{
    cUceRelease rel;
    rel.m_messageId = UCE_MSGTYPE_RELEASE;
    rel.m_sourceContext.setNull();
    rel.m_sourceContext.contextName[0] = 0x5A;
    rel.m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    const int32_t vanished = 4711;
    std::memcpy(rel.m_destContext.contextName, &vanished, sizeof vanished);
    rel.m_sourceAliasName.set("ucetest");
    ASSERT_EQ(sendTo("uagate_G1", UCE_VYT_MSGTYPE_CALL, &rel, static_cast<int32_t>(rel.sendLength())), VytSuccess);
    std::vector<unsigned char> ack;
    ASSERT_TRUE(receiveUce(UCE_MSGTYPE_RELEASEACK, ack, 10000));
    ASSERT_EQ(ack.size(), sizeof(cUceReleaseAck));
    const auto* h = reinterpret_cast<const cUceBaseMsg*>(ack.data());
    EXPECT_TRUE(h->m_destContext.sameName(rel.m_sourceContext));
    EXPECT_EQ(h->m_destContext.contextType, UCE_CONTEXT_TYPE_CALL);
}

// The engine's request to update the context of a call that is gone here
// is answered with the update response all the same.
TEST_F(UagateNode, ContextUpdateOfAVanishedCallIsAnswered)
{
    auto req = std::make_unique<cUceMultiWayCallInfo>();
    req->m_sourceContext.setNull();
    req->m_sourceContext.contextName[0] = 0x5B;
    req->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    const int32_t vanished = 4712;
    std::memcpy(req->m_destContext.contextName, &vanished, sizeof vanished);
    req->m_sourceAliasName.set("ucetest");
    req->m_info.m_multiWayCallInfoType = UCE_MWCI_UPDATE_CTX_REQ;
    ASSERT_EQ(sendTo("uagate_G1", UCE_VYT_MSGTYPE_CALL, req.get(), static_cast<int32_t>(req->sendLength())),
              VytSuccess);
    std::vector<unsigned char> resp;
    ASSERT_TRUE(receiveUce(UCE_MSGTYPE_MWC_INFO, resp, 10000));
    ASSERT_EQ(resp.size(), cUceMultiWayCallInfo::kFixedLength);
    const auto* m = reinterpret_cast<const cUceMultiWayCallInfo*>(resp.data());
    EXPECT_EQ(m->m_info.m_multiWayCallInfoType, UCE_MWCI_UPDATE_CTX_RESP);
    EXPECT_TRUE(m->m_destContext.sameName(req->m_sourceContext));
}

TEST_F(UagateNode, AuditOfAnUnknownContextIsAnsweredNack)
{
    struct Case
    {
        int32_t kind;
    };
    for (const Case c : {Case{1}, Case{0}})
    {
        unsigned char body[136] = {};
        auto* h = reinterpret_cast<cUceBaseMsg*>(body);
        h->m_messageId = UCE_MSGTYPE_AUDIT;
        h->m_sourceContext.contextName[0] = 0x33;
        h->m_sourceAliasName.set("ucetest");
        h->m_callSide = 1;
        const int32_t index = 99;
        std::memcpy(h->m_destContext.contextName, &index, sizeof index);
        std::memcpy(body + 72, &c.kind, 4);
        ASSERT_EQ(sendTo("uagate_G1", UCE_VYT_MSGTYPE_CALL, body, sizeof body), VytSuccess);
        std::vector<unsigned char> answer;
        ASSERT_TRUE(receiveUce(UCE_MSGTYPE_AUDIT, answer, 10000));
        ASSERT_GE(answer.size(), 84u);
        int32_t response = 0;
        int32_t result = 0;
        std::memcpy(&response, answer.data() + 72, 4);
        std::memcpy(&result, answer.data() + 80, 4);
        EXPECT_EQ(response, 2);
        EXPECT_EQ(result, 2) << "kind " << c.kind;
        // What the engine reads of the answer, in its own record: the call
        // it audits, the leg that answers (torn down on a NACK) and the
        // call side.
        ASSERT_EQ(answer.size(), sizeof(cUceAudit));
        cUceAudit read;
        std::memcpy(static_cast<void*>(&read), answer.data(), sizeof read);
        EXPECT_EQ(read.m_auditType, AuditTypeResponse);
        EXPECT_EQ(read.m_auditResponse, UCE_AUDIT_NACK);
        EXPECT_TRUE(read.m_destContext.sameName(h->m_sourceContext));
        EXPECT_TRUE(read.m_sourceContext.sameName(h->m_destContext));
        EXPECT_EQ(read.m_callSide, 1);
    }
}

// The loop receives a message into a block of its own that an engine
// message's record takes; a larger message is received into the big buffer
// instead: every size up to the largest the loop takes is served.
TEST_F(UagateNode, EngineMessagesOfEverySizeTheLoopTakesAreServed)
{
    for (const std::size_t size : {std::size_t{136}, std::size_t{16384}, std::size_t{16385}, std::size_t{40000}})
    {
        SCOPED_TRACE(size);
        std::vector<unsigned char> body(size, 0);
        auto* h = reinterpret_cast<cUceBaseMsg*>(body.data());
        h->m_messageId = UCE_MSGTYPE_AUDIT;
        h->m_sourceContext.contextName[0] = 0x34;
        h->m_sourceAliasName.set("ucetest");
        const int32_t index = 98;
        std::memcpy(h->m_destContext.contextName, &index, sizeof index);
        const int32_t kind = 1;
        std::memcpy(body.data() + 72, &kind, 4);
        ASSERT_EQ(sendTo("uagate_G1", UCE_VYT_MSGTYPE_CALL, body.data(), static_cast<int32_t>(size)), VytSuccess);
        std::vector<unsigned char> answer;
        ASSERT_TRUE(receiveUce(UCE_MSGTYPE_AUDIT, answer, 10000));
        ASSERT_GE(answer.size(), 84u);
        int32_t result = 0;
        std::memcpy(&result, answer.data() + 80, 4);
        EXPECT_EQ(result, 2);
    }
    EXPECT_TRUE(sippPasses("options.xml")) << readFile(s_dir + "/sipp.out");
}

TEST_F(UagateNode, DamagedMessagesAreDroppedAndTheLoopGoesOn)
{
    const char garbage[] = "not a platform message body";
    struct Case
    {
        int32_t type;
        const void* data;
        int32_t length;
    };
    // A transport-in head whose text length points past the message.
    unsigned char shortIn[64] = {};
    const int32_t claimed = 32768;
    std::memcpy(shortIn + 56, &claimed, 4);
    for (const Case& c : {Case{0x1001456, garbage, sizeof garbage}, Case{0x1001456, shortIn, sizeof shortIn},
                          Case{0x1000064, garbage, sizeof garbage}, Case{0x1001457, garbage, 3},
                          Case{0x1001917, garbage, 4}, Case{0x30001, garbage, 2}, Case{0x4242, garbage, 5}})
        ASSERT_EQ(sendTo("uagate_G1", c.type, c.data, c.length), VytSuccess);
    EXPECT_TRUE(sippPasses("options.xml")) << readFile(s_dir + "/sipp.out");
}

// The dump mode started by hand beside the running instance: it attaches to
// the node manager and declares itself ready before its menus, detaches at
// its end, reads the instance's pools, and its request reaches the
// instance's group.
TEST_F(UagateNode, TheDumpModeReadsThePoolsAndReachesTheInstance)
{
    auto run = [](const std::string& command) {
        std::string out;
        FILE* p = ::popen((command + " 2>&1").c_str(), "r");
        if (p == nullptr)
            return out;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
        return out;
    };
    const std::size_t logBefore = readFile(s_dir + "/log/vytnode.log").size();
    const std::string table = run(std::string(UAGATE_PROGRAM) + " -p -N");
    EXPECT_NE(table.find("Type                  Elem     Max    Blcks\n"), std::string::npos) << table;
    EXPECT_NE(table.find("smContext0"), std::string::npos) << table;
    const std::string nodeLog = readFile(s_dir + "/log/vytnode.log").substr(logBefore);
    std::smatch attached;
    ASSERT_TRUE(std::regex_search(nodeLog, attached, std::regex("(uagatedump_[12]) \\(pid [0-9]+\\) attached")))
        << nodeLog;
    const std::string dumpName = attached[1];
    const std::size_t ready = nodeLog.find(dumpName + " ready");
    const std::size_t detached = nodeLog.find(") detached", ready == std::string::npos ? 0 : ready);
    EXPECT_NE(ready, std::string::npos) << nodeLog;
    EXPECT_LT(static_cast<std::size_t>(attached.position(0)), ready) << nodeLog;
    EXPECT_NE(detached, std::string::npos) << nodeLog;
    const std::string reset = run("printf 'y\\nn\\n' | " + std::string(UAGATE_PROGRAM) + " -p -T cleanTransactionList");
    EXPECT_NE(reset.find("Sent VYT message to reset Tx list to uagate_G1: error code: 0"), std::string::npos) << reset;
    bool removed = false;
    for (int waited = 0; waited < 10000 && !removed; waited += 20)
    {
        removed = uagateTraces(s_dir).find("(uagatedumpReInitTx) Removing") != std::string::npos;
        if (!removed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(removed) << uagateTraces(s_dir);
}

// Runs last: the node's stop drains uagate, which asks the other node's
// engine to audit every call and ends within the time-out.
TEST_F(UagateNode, ZzNodeStopEndsTheProcessInTime)
{
    // A subscriber of the element state is kept to the stop, and the
    // detailed trace is on: the stop tells the subscribers before the
    // process leaves provisioning.
    ASSERT_TRUE(sippPasses("subscribe_element_state_kept.xml")) << readFile(s_dir + "/sipp.out");
    std::string config = readFile(s_dir + "/etc/config");
    const std::string mask = "Vyt/Trace/SIP = 0x3\n";
    ASSERT_NE(config.find(mask), std::string::npos);
    config.replace(config.find(mask), mask.size(), "Vyt/Trace/SIP = 0x1003\n");
    std::ofstream(s_dir + "/etc/config") << config;
    const char flagKey[] = "Vyt/Trace/SIP";
    ASSERT_EQ(sendTo("uagate_G1", VYT_CFG_CHANGE_MSG, flagKey, sizeof flagKey), VytSuccess);
    ASSERT_TRUE(traceShows({"UAGATE: trace flags read again (Vyt/Trace/SIP)"}))
        << uagateTraces(s_dir);
    ASSERT_EQ(::kill(s_node, SIGTERM), 0);
    std::vector<unsigned char> audit;
    ASSERT_TRUE(receiveUce(UCE_MSGTYPE_AUDIT, audit, 10000));
    ASSERT_GE(audit.size(), 76u);
    int32_t kind = 0;
    std::memcpy(&kind, audit.data() + 72, 4);
    EXPECT_EQ(kind, 3);
    EXPECT_STREQ(reinterpret_cast<const cUceBaseMsg*>(audit.data())->m_sourceAliasName.aliasName, "uagate_G1");
    ASSERT_EQ(::waitpid(s_node, nullptr, 0), s_node);
    s_node = -1;
    const std::string log = readFile(s_dir + "/log/vytnode.log");
    EXPECT_NE(log.find("uagate11 left its aliases"), std::string::npos) << log;
    EXPECT_NE(log.find("uagate11 stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not stop in time"), std::string::npos) << log;
    EXPECT_FALSE(sipProcessRegistered("uagate_G1"));
    const std::string trace = uagateTraces(s_dir);
    const std::size_t told = trace.find("UAGATE: Exiting... Sending Notifications to all EPs' for state: ");
    const std::size_t left = trace.find("unregister SIP alias with XDM successfully");
    ASSERT_NE(told, std::string::npos) << trace;
    ASSERT_NE(left, std::string::npos) << trace;
    EXPECT_LT(told, left);
    // The line carries the one prefix every trace line starts with.
    const std::size_t lineStart = trace.rfind('\n', left) + 1;
    const std::string head = trace.substr(lineStart, left - lineStart);
    EXPECT_NE(head.find("[IN_DETAIL: sipMain.cpp_"), std::string::npos) << head;
    EXPECT_EQ(head.find("sipMain_"), std::string::npos) << head;
    // The last step of the stop leaves the platform's trace.
    EXPECT_NE(readFile(s_dir + "/log/uagate11.out").find("Detached from the Trace Manager successfully"),
              std::string::npos)
        << readFile(s_dir + "/log/uagate11.out");
}

// Start-ups that fail end with the exit value of the failing step.
TEST(UagateStartup, FailingStepsEndWithTheirExitValues)
{
    const std::string dir = vyttest::makeTempDirForProcess("uagatestart.");
    std::filesystem::create_directories(dir + "/etc");
    std::ofstream(dir + "/etc/config") << "Quv/Sip/IpPort = " << freePort() << "\n"
                                       << "SipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\n"
                                       << "Quv/Sip/sip_max_calls = 200\n" << uagatenode::storeSizes() << keyBaseLine();
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    clearPlatformEnvironment();
    ::setenv("VYT_LOGICAL_NAME", "uagate11", 1);
    struct Case
    {
        std::vector<std::string> args;
        int status;
        const char* output;
        // The node's shared-memory directory cannot be made.
        bool blockShm = false;
    };
    // Without the provisioning tables (no provisioning server made them)
    // the provisioning client cannot start: the first step that fails.
    ::setenv("QUV_HOME", dir.c_str(), 1);
    {
        const std::string out = dir + "/uagate.out";
        EXPECT_EQ(runProgram({"-i", "11", "-a", "uagate_G1"}, out, 30000), 173) << readFile(out);
        EXPECT_NE(readFile(out).find("UAGATE:XDM Client initialization Failed."), std::string::npos)
            << readFile(out);
        EXPECT_EQ(readFile(out).find("RSS initialization"), std::string::npos) << readFile(out);
    }
    ASSERT_TRUE(uagatenode::createProvisioningTables(dir));
    const Case cases[] = {
        {{"-i", "12345", "-a", "uagate_G1"}, 156, "uagate: instanceId is too long 12345"},
        {{"-a", "uagate_G1"}, 156, "uagate: Missing manadatory argument(s)"},
        {{"-i", "11", "-a", "seventeen_chars_a"}, 156, "uagate: aliasName is too long seventeen_chars_a"},
        {{"-i", "11", "-d"}, 156, "uagate: Missing manadatory argument(s) - debug mode"},
        {{"-i", "11", "-x"}, 156, "uagate: Illegal optionx"},
        // The dump mode beside no running instance: no store to map, the
        // store set-up's exit value.
        {{"-p"}, 162, "The shared memory of uagate could not be attached"},
        // No transport process answers the listening-point registration.
        {{"-i", "11", "-a", "uagate_G1"}, 168, ""},
        {{"-i", "11", "-a", "uagate_G1"}, 162, "", true},
    };
    for (const Case& c : cases)
    {
        if (c.blockShm)
        {
            std::filesystem::remove_all(dir + "/etc/.shm");
            std::ofstream(dir + "/etc/.shm") << "not a directory\n";
        }
        const std::string out = dir + "/uagate.out";
        EXPECT_EQ(runProgram(c.args, out, 30000), c.status) << c.args[0] << " " << readFile(out);
        EXPECT_NE(readFile(out).find(c.output), std::string::npos) << readFile(out);
    }
    ::unsetenv("VYT_LOGICAL_NAME");
    removeOwnKeyRange();
}

// A node database on a server that is not up yet: the start waits for it,
// saying so, instead of ending without its provisioning data.
TEST(UagateStartup, WaitsForTheNodeDatabaseServerThatIsNotUpYet)
{
    const std::string dir = vyttest::makeTempDirForProcess("uagatewaitdb.");
    std::filesystem::create_directories(dir + "/etc");
    std::filesystem::create_directories(dir + "/pg");
    std::ofstream(dir + "/etc/config") << "Quv/Sip/IpPort = " << freePort() << "\n"
                                       << "SipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\n"
                                       << "Quv/Sip/sip_max_calls = 200\n" << uagatenode::storeSizes() << keyBaseLine();
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    clearPlatformEnvironment();
    ::setenv("VYT_LOGICAL_NAME", "uagate11", 1);
    ::setenv("QUV_HOME", dir.c_str(), 1);
    // The server's socket directory, where no server listens yet.
    const std::string url = "host=" + dir + "/pg dbname=postgres user=dal connect_timeout=2";
    ::setenv("DAL_DB_URL", url.c_str(), 1);
    const std::string out = dir + "/uagate.out";
    const pid_t pid = vyttest::startWithOutput(out, {UAGATE_PROGRAM, "-i", "11", "-a", "uagate_G1"});
    ::unsetenv("DAL_DB_URL");
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    // Two failed tries said while it runs on.
    const bool waits = vyttest::waitForOutputWhileRunning(pid, out, "try 2)", 30000, &ended, &status);
    EXPECT_TRUE(waits) << "ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ": " << readFile(out);
    EXPECT_NE(readFile(out).find("UAGATE: waiting for the database"), std::string::npos) << readFile(out);
    EXPECT_EQ(readFile(out).find("XDM Client initialization Failed"), std::string::npos) << readFile(out);
    // Not registered with the node yet: the node's stop reaches it as
    // SIGTERM, which ends it while it waits.
    if (!ended)
    {
        EXPECT_TRUE(vyttest::endsAtSigterm(pid, 10000)) << readFile(out);
    }
    ::unsetenv("VYT_LOGICAL_NAME");
    removeOwnKeyRange();
}

// A node directory of its own for both instances of one node, 11 active in
// group 1 and 22 in group 2, on the transport of group 1; extra goes into
// the configuration as it stands.
static std::string pairNodeDir(const char* prefix, const std::string& extra)
{
    const std::string dir = vyttest::makeTempDirForProcess(prefix);
    std::filesystem::create_directories(dir + "/etc");
    std::ofstream(dir + "/etc/node.conf") << "node 1\nshutdown-timeout 8000\n"
                                          << "program ttudProc1 " << TRANSPORT_PROGRAM
                                          << "\nalias ttudGroup1 backup ttudProc1\n"
                                          << "program uagate11 " << UAGATE_PROGRAM << " -i 11 -a uagate_G1\n"
                                          << "program uagate22 " << UAGATE_PROGRAM << " -i 22 -a uagate_G2\n"
                                          << "alias uagate_G1 backup uagate11 uagate12@2\n"
                                          << "alias uagate_G2 backup uagate21@2 uagate22\n";
    std::ofstream(dir + "/etc/config") << "Quv/Sip/IpPort = " << freePort() << "\n"
                                       << "SipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\n"
                                       << "Quv/Main/Cluster = VytFalse\nQuv/Sip/sip_max_calls = 200\n"
                                       << uagatenode::storeSizes() << extra
                                       << keyBaseLine();
    return dir;
}

// The active and the standby instance of a node share one segment: the
// standby waits for the active one, which initialises the call tables; a
// killed active instance is restarted by the node and comes back on the
// segment without initialising it again.
TEST(UagatePair, BothInstancesOfANodeStartOnOneSegment)
{
    const std::string dir = pairNodeDir("uagatepair.", "");
    pid_t node = uagatenode::startNode(dir);
    ASSERT_GT(node, 0);
    const auto ready = uagatenode::waitReady;
    const std::string initFile = dir + "/etc/.semaphores/sip_shm_init";
    ASSERT_TRUE(ready("uagate11", 30000)) << readFile(dir + "/log/vytnode.log");
    EXPECT_TRUE(ready("uagate22", 60000)) << readFile(dir + "/log/vytnode.log");
    EXPECT_EQ(readFile(initFile).substr(0, 15), "shm initialized");

    // A call of group 1 in the node's store, entered from here.
    sipSetShmKeyBase(ownKeyBase());
    gUagateKey = 11;
    ASSERT_TRUE(cSipShmData::attachContextStore(100, false));
    int rc = 0;
    ASSERT_NE(cSipShmData::getNewContext("kept@pair", rc, false, 0), nullptr);

    // The node restarts a killed active instance; the call is still there.
    VytComQueueInfo_t qi{};
    ASSERT_EQ(VytComQueueInfo("uagate11", &qi), VytSuccess);
    const pid_t first = qi.ownerPid;
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    bool back = false;
    for (int waited = 0; waited < 60000 && !back; waited += 20)
    {
        VytComQueueInfo_t now{};
        back = VytComQueueInfo("uagate11", &now) == VytSuccess && now.ownerPid != first && now.ownerPid > 0 &&
               now.state == VYT_COM_QUEUE_FULLY_AVAILABLE;
        if (!back)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(back) << readFile(dir + "/log/vytnode.log");
    EXPECT_NE(cSipShmData::findContextByCallId("kept@pair", rc, false), nullptr);
    uagatenode::stopNode(node);
}

pid_t ownerOf(const char* name)
{
    VytComQueueInfo_t qi{};
    return VytComQueueInfo(name, &qi) == VytSuccess && qi.state == VYT_COM_QUEUE_FULLY_AVAILABLE ? qi.ownerPid : 0;
}

// An instance registers so that the node leaves it down once it ends
// cleanly: a shutdown request ends it with status 0 and the node does not
// start it again, while a killed instance comes back (UagatePair above).
TEST(UagateStartup, AnInstanceEndedByAShutdownRequestIsNotRestarted)
{
    const std::string dir = vyttest::makeTempDirForProcess("uagatedeny.");
    std::filesystem::create_directories(dir + "/etc");
    std::ofstream(dir + "/etc/node.conf") << "node 1\nshutdown-timeout 8000\n"
                                          << "program ttudProc1 " << TRANSPORT_PROGRAM
                                          << "\nalias ttudGroup1 backup ttudProc1\n"
                                          << "program uagate11 " << UAGATE_PROGRAM << " -i 11 -a uagate_G1\n"
                                          << "alias uagate_G1 backup uagate11 uagate12@2\n";
    std::ofstream(dir + "/etc/config") << "Quv/Sip/IpPort = " << freePort() << "\n"
                                       << "SipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\n"
                                       << "Quv/Main/Cluster = VytFalse\nQuv/Sip/sip_max_calls = 200\n"
                                       << uagatenode::storeSizes() << keyBaseLine();
    pid_t node = uagatenode::startNode(dir);
    ASSERT_GT(node, 0);
    ASSERT_TRUE(uagatenode::waitReady("uagate11", 30000)) << readFile(dir + "/log/vytnode.log");
    EXPECT_NE(readFile(dir + "/log/vytnode.log").find("registered, options 0x202"), std::string::npos)
        << readFile(dir + "/log/vytnode.log");

    VytComRegInfo_t reg{};
    std::snprintf(reg.logicalName, sizeof reg.logicalName, "denytest");
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    VytNmShutdownMsg_t body{5000};
    VytComMsg_t msg{VYT_MSG_NM_SHUTDOWNREQUEST, VYT_COM_MSG_VERSION, sizeof body, &body};
    EXPECT_EQ(VytComSendMessage("uagate11", &msg, 2), VytSuccess) << ___VytErrno;
    bool leftDown = false;
    for (int waited = 0; waited < 30000 && !leftDown; waited += 20)
    {
        leftDown = readFile(dir + "/log/vytnode.log").find("uagate11 is not restarted (registered with deny-restart)") !=
                   std::string::npos;
        if (!leftDown)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(leftDown) << readFile(dir + "/log/vytnode.log");
    EXPECT_EQ(ownerOf("uagate11"), 0);
    VytComUnregister();
    uagatenode::stopNode(node);
    removeOwnKeyRange();
}

// An instance started with a key outside the pairs' says the key is invalid
// and sets the store up as an active instance at once, writing neither
// status record of the node's segment; the transport registration then
// refuses the key (no listening point belongs to it), and the start ends
// with that step's exit value although the node's transport runs.
TEST(UagateStartup, AnInstanceOutsideThePairsStartsActiveUntilTheTransportRefusesItsKey)
{
    const std::string dir = vyttest::makeTempDirForProcess("uagateunpaired.");
    std::filesystem::create_directories(dir + "/etc");
    std::ofstream(dir + "/etc/node.conf") << "node 1\nshutdown-timeout 8000\n"
                                          << "program ttudProc1 " << TRANSPORT_PROGRAM
                                          << "\nalias ttudGroup1 backup ttudProc1\n"
                                          << "program uagate31 " << UAGATE_PROGRAM << " -i 31 -a uagate_G1\n"
                                          << "alias uagate_G1 backup uagate31\n";
    std::ofstream(dir + "/etc/config") << "Quv/Sip/IpPort = " << freePort() << "\n"
                                       << "SipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\n"
                                       << "Quv/Main/Cluster = VytFalse\nQuv/Sip/sip_max_calls = 200\n"
                                       << "Vyt/Trace/SIP = 0x3\n"
                                       << uagatenode::storeSizes() << keyBaseLine();
    pid_t node = uagatenode::startNode(dir);
    ASSERT_GT(node, 0);
    struct sStop
    {
        pid_t& node;
        ~sStop()
        {
            uagatenode::stopNode(node);
            removeOwnKeyRange();
        }
    } stopAtEnd{node};
    // A standby would still wait for its sibling here (192 s).
    bool ended = false;
    for (int waited = 0; waited < 30000 && !ended; waited += 20)
    {
        ended = std::regex_search(readFile(dir + "/log/vytnode.log"),
                                  std::regex("uagate31 \\(pid [0-9]+\\) ended: exit status 168"));
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ended) << readFile(dir + "/log/vytnode.log");
    const std::string trace = uagateTraces(dir);
    for (const char* text : {"Invalid process ID from getUagateKey", "Normal Mode for this process is ACTIVE",
                             "ACTIVE - shared memory setup complete", "Invalid uagate type = 31"})
        EXPECT_NE(trace.find(text), std::string::npos) << text << "\n" << trace;
    EXPECT_EQ(trace.find("STANDBY"), std::string::npos) << trace;
    // The segment's records, read from a mapping of a moment.
    sipSetShmKeyBase(ownKeyBase());
    const int segment = ::shmget(sipGetShmKey(1), 0, 0);
    ASSERT_GE(segment, 0);
    void* at = ::shmat(segment, nullptr, SHM_RDONLY);
    ASSERT_NE(at, reinterpret_cast<void*>(-1));
    sSipShmHeader header{};
    std::memcpy(&header, at, sizeof header);
    ::shmdt(at);
    for (const sSipProcStatus& record : header.status)
    {
        EXPECT_EQ(record.state, 0);
        EXPECT_EQ(record.pid, 0);
        EXPECT_EQ(record.accessSec, 0);
    }
}

// The dump mode's reset of all shared memory: the administration command
// line, logged in with the node's password file, stops both instances of
// the node (the last one removes the segment) and starts them again on a
// fresh store; the password is in no file of the node but its own.
TEST(UagatePair, ResetOfAllSharedMemoryRestartsBothInstancesOnAFreshStore)
{
    const std::string dir = pairNodeDir("uagatereset.", "Vyt/Trace/SIP = 0x3\n");
    // The node's administration password: the node daemon and the dump
    // mode read the same file by default.
    const std::string password = "reset-Pw-41d8cd98f00b";
    const std::string passwordFile = dir + "/etc/vytadm-password";
    std::ofstream(passwordFile) << password << "\n";
    ::chmod(passwordFile.c_str(), 0600);
    pid_t node = uagatenode::startNode(dir);
    ASSERT_GT(node, 0);
    struct sStop
    {
        pid_t& node;
        ~sStop() { uagatenode::stopNode(node); }
    } stopAtEnd{node};
    ASSERT_TRUE(uagatenode::waitReady("uagate11", 30000)) << readFile(dir + "/log/vytnode.log");
    ASSERT_TRUE(uagatenode::waitReady("uagate22", 60000)) << readFile(dir + "/log/vytnode.log");
    const pid_t before11 = ownerOf("uagate11");
    const pid_t before22 = ownerOf("uagate22");
    ASSERT_GT(before11, 0);
    ASSERT_GT(before22, 0);

    // The node's segment (this process never maps it: a mapping would keep it).
    sipSetShmKeyBase(ownKeyBase());
    const int segmentBefore = ::shmget(sipGetShmKey(1), 0, 0);
    ASSERT_GE(segmentBefore, 0);

    const std::string out = dir + "/reset.out";
    EXPECT_EQ(runProgram({"-p", "-R", "cleanallsharedmemory"}, out, 120000), 0) << readFile(out);
    EXPECT_NE(readFile(out).find("uagate share memory cleanup finished."), std::string::npos) << readFile(out);

    pid_t after11 = 0;
    pid_t after22 = 0;
    for (int waited = 0; waited < 60000 && (after11 == 0 || after22 == 0); waited += 50)
    {
        after11 = ownerOf("uagate11");
        after22 = ownerOf("uagate22");
        if (after11 == before11)
            after11 = 0;
        if (after22 == before22)
            after22 = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string log = readFile(dir + "/log/vytnode.log");
    EXPECT_GT(after11, 0) << log;
    EXPECT_GT(after22, 0) << log;
    for (const char* name : {"uagate11", "uagate22"})
    {
        EXPECT_NE(log.find(std::string(name) + ": stop asked by administrator vytadm"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string(name) + " stopped by request"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string(name) + ": start asked by administrator vytadm"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("did not stop in time"), std::string::npos) << log;
    // The last instance to stop removed the segment; the restarted active
    // one created and initialised a new one.
    const int segmentAfter = ::shmget(sipGetShmKey(1), 0, 0);
    EXPECT_GE(segmentAfter, 0);
    EXPECT_NE(segmentAfter, segmentBefore);
    const std::string trace = uagateTraces(dir);
    EXPECT_NE(trace.find("The segment goes with this process"), std::string::npos);
    EXPECT_NE(trace.rfind("ACTIVE - Shared Memory was "), trace.find("ACTIVE - Shared Memory was ")) << trace;
    EXPECT_NE(readFile(dir + "/log/uagatedump.log").find("procStopProcess uagate22"), std::string::npos);
    // The session's work files are gone; no file of the node holds the password.
    EXPECT_FALSE(std::filesystem::exists(dir + "/software/uagatedumpCliScript"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/software/uagatedumpCliCmd"));
    EXPECT_EQ(vyttest::filesHolding(dir, password, {passwordFile}), std::vector<std::string>{});
}

// Two nodes of one machine, each from a directory of its own and neither with
// a configured key base: each node's instances make and map a segment of
// their own (keys of the node's directory), stamped with their node; neither
// maps the other's.
TEST(UagatePair, TwoNodesSideBySideKeepTheirSegmentsApart)
{
    std::string dirs[2];
    pid_t nodes[2] = {-1, -1};
    int ids[2] = {-1, -1};
    for (int n = 0; n < 2; ++n)
    {
        dirs[n] = vyttest::makeTempDirForProcess(n == 0 ? "uagateside1." : "uagateside2.");
        std::filesystem::create_directories(dirs[n] + "/etc");
        std::ofstream(dirs[n] + "/etc/node.conf") << uagatenode::uagateNodeConf(TRANSPORT_PROGRAM, UAGATE_PROGRAM);
        std::ofstream(dirs[n] + "/etc/config")
            << "Quv/Sip/IpPort = " << freePort() << "\nSipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\n"
            << "Quv/Main/Cluster = VytFalse\nQuv/Sip/sip_max_calls = 200\n" << uagatenode::storeSizes();
        // Claimed while the nodes run: a run killed before its clean-up
        // leaves the ranges to the next range pick.
        vyttest::claimKeyRange(sipShmKeyBaseOfNode(dirs[n], 1));
    }
    struct sCleanUp
    {
        std::string* dirs;
        pid_t* nodes;
        ~sCleanUp()
        {
            const uint32_t saved = sipGetShmKeyBase();
            for (int n = 0; n < 2; ++n)
            {
                ::setenv("VYT_NODE_DIR", dirs[n].c_str(), 1);
                if (nodes[n] > 0)
                {
                    ::kill(nodes[n], SIGTERM);
                    ::waitpid(nodes[n], nullptr, 0);
                }
                // Its node segment with it, the claim last.
                sipSetShmKeyBase(sipShmKeyBaseOfNode(dirs[n], 1));
                sipShmTestRemoveRange();
            }
            sipSetShmKeyBase(saved);
        }
    } cleanUp{dirs, nodes};
    for (int n = 0; n < 2; ++n)
    {
        nodes[n] = uagatenode::startNode(dirs[n]);
        ASSERT_GT(nodes[n], 0);
        ASSERT_TRUE(uagatenode::waitReady("uagate11", 30000)) << readFile(dirs[n] + "/log/vytnode.log");
    }
    ASSERT_NE(sipShmKeyBaseOfNode(dirs[0], 1), sipShmKeyBaseOfNode(dirs[1], 1));
    for (int n = 0; n < 2; ++n)
    {
        ::setenv("VYT_NODE_DIR", dirs[n].c_str(), 1);
        const pid_t own = ownerOf("uagate11");
        ASSERT_GT(own, 0);
        sipSetShmKeyBase(sipShmKeyBaseOfNode(dirs[n], 1));
        ids[n] = ::shmget(sipGetShmKey(1), 0, 0);
        ASSERT_GE(ids[n], 0) << "node " << n + 1;
        shmid_ds ds{};
        ASSERT_EQ(::shmctl(ids[n], IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.shm_nattch, 1u) << "node " << n + 1 << ": its uagate11 alone maps it";
        // The header's stamp: read through a mapping of this process, let go at once.
        void* p = ::shmat(ids[n], nullptr, SHM_RDONLY);
        ASSERT_NE(p, reinterpret_cast<void*>(-1));
        EXPECT_EQ(static_cast<const sSipShmHeader*>(p)->nodeStamp, sipNodeStamp(dirs[n]));
        ::shmdt(p);
    }
    EXPECT_NE(ids[0], ids[1]);
}

// The reset of all shared memory after the call limit was raised in the
// configuration of a running node: the dump mode cannot map the store at
// the new sizes, and resets it all the same; both instances come back on
// segments of the new sizes.
TEST(UagatePair, ResetOfAllSharedMemoryAppliesANewCallLimit)
{
    const std::string dir = pairNodeDir("uagateresize.", "");
    const std::string passwordFile = dir + "/etc/vytadm-password";
    std::ofstream(passwordFile) << "resize-Pw-9a0364b9e99b\n";
    ::chmod(passwordFile.c_str(), 0600);
    pid_t node = uagatenode::startNode(dir);
    ASSERT_GT(node, 0);
    struct sStop
    {
        pid_t& node;
        ~sStop() { uagatenode::stopNode(node); }
    } stopAtEnd{node};
    ASSERT_TRUE(uagatenode::waitReady("uagate11", 30000)) << readFile(dir + "/log/vytnode.log");
    ASSERT_TRUE(uagatenode::waitReady("uagate22", 60000)) << readFile(dir + "/log/vytnode.log");
    const pid_t before11 = ownerOf("uagate11");
    const pid_t before22 = ownerOf("uagate22");
    sipSetShmKeyBase(ownKeyBase());
    // The hot-desking records: a segment sized by the call limit.
    auto hotDeskingBytes = [] {
        const int id = ::shmget(sipGetShmKey(dynShmKeyIndex(DYN_SHM_HOT_DESKING, 0)), 0, 0);
        shmid_ds ds{};
        return id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0 ? ds.shm_segsz : 0;
    };
    const std::size_t bytesBefore = hotDeskingBytes();
    ASSERT_GT(bytesBefore, 0u);

    std::string config = readFile(dir + "/etc/config");
    const std::size_t at = config.find("Quv/Sip/sip_max_calls = 200");
    ASSERT_NE(at, std::string::npos);
    config.replace(at, std::strlen("Quv/Sip/sip_max_calls = 200"), "Quv/Sip/sip_max_calls = 800");
    std::ofstream(dir + "/etc/config") << config;

    const std::string out = dir + "/reset.out";
    EXPECT_EQ(runProgram({"-p", "-R", "cleanallsharedmemory"}, out, 120000), 0) << readFile(out);
    EXPECT_NE(readFile(out).find("uagate share memory cleanup finished."), std::string::npos) << readFile(out);
    pid_t after11 = 0;
    pid_t after22 = 0;
    for (int waited = 0; waited < 60000 && (after11 == 0 || after22 == 0); waited += 50)
    {
        after11 = ownerOf("uagate11");
        after22 = ownerOf("uagate22");
        after11 = after11 == before11 ? 0 : after11;
        after22 = after22 == before22 ? 0 : after22;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(after11, 0) << readFile(dir + "/log/vytnode.log");
    EXPECT_GT(after22, 0) << readFile(dir + "/log/vytnode.log");
    EXPECT_GT(hotDeskingBytes(), bytesBefore);
    // Stopped by the reset (exit status 0), never failed at the start.
    const std::string log = readFile(dir + "/log/vytnode.log");
    EXPECT_FALSE(std::regex_search(log, std::regex(" ended: exit status [1-9]"))) << log;
}

// Two nodes on loopback, their daemons paired with a shared secret, Cluster
// on: uagate11 on node 1, uagate12 (with its sibling uagate21) on node 2.
// The standby on node 2 links to its active partner on node 1 and pulls
// the partner's store (bulk synchronisation) at its start and again after
// it is killed and restarted.
TEST(UagatePair, TheStandbyOnTheOtherNodePullsItsActivePartnersStore)
{
    const uint32_t base1 = ownKeyBase();
    ASSERT_TRUE(sipShmTestPickRange());
    const uint32_t base2 = sipGetShmKeyBase();
    ASSERT_NE(base2, base1);
    std::string dirs[2];
    const uint16_t daemonPort = freePort();
    const uint16_t linkPort = vyttest::reservedPorts(4);  // the partner links take four from it
    ASSERT_NE(daemonPort, 0);
    ASSERT_NE(linkPort, 0);
    for (int n = 1; n <= 2; ++n)
    {
        std::string& dir = dirs[n - 1];
        dir = vyttest::makeTempDirForProcess("uagatetwo.");
        std::filesystem::create_directories(dir + "/etc");
        std::ofstream(dir + "/etc/pair.secret") << "two-node-pair-secret-4e1f\n";
        ::chmod((dir + "/etc/pair.secret").c_str(), 0600);
        std::ofstream conf(dir + "/etc/node.conf");
        conf << "node " << n << "\n"
             << (n == 1 ? "listen" : "partner") << " 127.0.0.1:" << daemonPort << "\n"
             << "secret-file etc/pair.secret\nshutdown-timeout 8000\n"
             << "program ttudProc" << n << " " << TRANSPORT_PROGRAM << "\nalias ttudGroup" << n << " backup ttudProc"
             << n << "\n";
        if (n == 1)
            conf << "program uagate11 " << UAGATE_PROGRAM << " -i 11 -a uagate_G1\n"
                 << "alias uagate_G1 backup uagate11 uagate12@2\nalias uagate_G2 backup uagate21@2 uagate22\n";
        else
            conf << "program uagate12 " << UAGATE_PROGRAM << " -i 12 -a uagate_G1\n"
                 << "program uagate21 " << UAGATE_PROGRAM << " -i 21 -a uagate_G2\n"
                 << "alias uagate_G1 backup uagate11@1 uagate12\nalias uagate_G2 backup uagate21 uagate22@1\n";
        char keyBase[64];
        std::snprintf(keyBase, sizeof keyBase, "Quv/Sip/ShmKeyBase = 0x%08x\n", n == 1 ? base1 : base2);
        std::ofstream(dir + "/etc/config") << "Quv/Sip/IpPort = " << freePort() << "\n"
                                           << "SipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\n"
                                           << "Quv/Main/Cluster = VytTrue\nQuv/Sip/sip_max_calls = 200\n"
                                           << uagatenode::storeSizes()
                                           << "Quv/Sip/PrivateClusterInterfaceIP1 = 127.0.0.1\n"
                                           << "Quv/Sip/PrivateClusterInterfaceIP2 = 127.0.0.1\n"
                                           << "Quv/Sip/PrivateClusterBasePort = " << linkPort << "\n"
                                           << "Vyt/Trace/SIP = 0x3\n" << keyBase;
    }
    pid_t nodes[2] = {-1, -1};
    struct sStop
    {
        pid_t* nodes;
        uint32_t base2;
        ~sStop()
        {
            for (int i = 1; i >= 0; --i)
                if (nodes[i] > 0)
                {
                    ::kill(nodes[i], SIGTERM);
                    ::waitpid(nodes[i], nullptr, 0);
                }
            sipSetShmKeyBase(base2);
            sipShmTestRemoveRange();
            removeOwnKeyRange();
        }
    } stopAtEnd{nodes, base2};

    nodes[0] = uagatenode::startNode(dirs[0]);
    ASSERT_GT(nodes[0], 0);
    ASSERT_TRUE(uagatenode::waitReady("uagate11", 60000)) << readFile(dirs[0] + "/log/vytnode.log");
    // The standby gives up its requests after a few unanswered repeats, so
    // it starts once the active instance serves them (a loaded machine can
    // take seconds between the queue's readiness and the end of start-up).
    const char* const serving = "the partner's bulk sync requests are served";
    bool activeServes = false;
    for (int waited = 0; waited < 60000 && !activeServes; waited += 50)
    {
        activeServes = uagateTraces(dirs[0]).find(serving) != std::string::npos;
        if (!activeServes)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(activeServes) << uagateTraces(dirs[0]);
    nodes[1] = uagatenode::startNode(dirs[1]);
    ASSERT_GT(nodes[1], 0);
    ASSERT_TRUE(uagatenode::waitReady("uagate12", 60000 * SW_TEST_TIME_FACTOR))
        << readFile(dirs[1] + "/log/vytnode.log");

    const char* const done = "SIP shared memory bulk sync complete for uagate12";
    auto completions = [&] {
        const std::string trace = uagateTraces(dirs[1]);
        int n = 0;
        for (std::size_t at = 0; (at = trace.find(done, at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    // A restarted standby starts again and pulls the store: seconds on a
    // loaded machine.
    auto waitCompletions = [&](int want) {
        for (int waited = 0; waited < 60000 * SW_TEST_TIME_FACTOR; waited += 50)
        {
            if (completions() >= want)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    EXPECT_TRUE(waitCompletions(1)) << uagateTraces(dirs[1]);
    // The active partner served every request.
    EXPECT_EQ(uagateTraces(dirs[0]).find("Dropping BULK Sync request"), std::string::npos);

    // Killed, the standby comes back through the node and pulls again.
    VytComQueueInfo_t qi{};
    ASSERT_EQ(VytComQueueInfo("uagate12", &qi), VytSuccess);
    ASSERT_GT(qi.ownerPid, 0);
    ::kill(qi.ownerPid, SIGKILL);
    EXPECT_TRUE(waitCompletions(2)) << readFile(dirs[1] + "/log/vytnode.log");
    for (const std::string& dir : dirs)
    {
        EXPECT_EQ(readFile(dir + "/log/vytnode.log").find("two-node-pair-secret"), std::string::npos) << dir;
        EXPECT_EQ(uagateTraces(dir).find("two-node-pair-secret"), std::string::npos) << dir;
    }
}

// A standby whose active sibling never comes waits for it at start; asked to
// stop meanwhile, it ends in order within the node's time-out instead of
// waiting on and being killed.
TEST(UagatePair, AStandbyWaitingForItsSiblingStopsOnRequest)
{
    const std::string dir = vyttest::makeTempDirForProcess("uagatestandbystop.");
    std::filesystem::create_directories(dir + "/etc");
    std::ofstream(dir + "/etc/node.conf") << "node 1\nshutdown-timeout 8000\n"
                                          << "program uagate22 " << UAGATE_PROGRAM << " -i 22 -a uagate_G2\n"
                                          << "alias uagate_G2 backup uagate21@2 uagate22\n";
    std::ofstream(dir + "/etc/config") << "Quv/Sip/IpPort = " << freePort() << "\n"
                                       << "SipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\n"
                                       << "Quv/Main/Cluster = VytFalse\nQuv/Sip/sip_max_calls = 200\n"
                                       << uagatenode::storeSizes() << keyBaseLine();
    pid_t node = uagatenode::startNode(dir);
    ASSERT_GT(node, 0);
    // Registered with the platform, never ready: it waits for its sibling.
    bool registered = false;
    for (int waited = 0; waited < 30000 && !registered; waited += 20)
    {
        VytComQueueInfo_t qi{};
        registered = VytComQueueInfo("uagate22", &qi) == VytSuccess && qi.ownerPid > 0;
        if (!registered)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(registered) << readFile(dir + "/log/vytnode.log");
    ASSERT_FALSE(uagatenode::waitReady("uagate22", 500));
    ASSERT_EQ(::kill(node, SIGTERM), 0);
    ASSERT_EQ(::waitpid(node, nullptr, 0), node);
    node = -1;
    const std::string log = readFile(dir + "/log/vytnode.log");
    EXPECT_NE(log.find("uagate22 stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not stop in time"), std::string::npos) << log;
    EXPECT_NE(readFile(dir + "/log/uagate22.out").find("Detached from the Trace Manager successfully"),
              std::string::npos)
        << readFile(dir + "/log/uagate22.out");
    removeOwnKeyRange();
}

// A node of uagate without a configured key base, in a directory whose key
// range (made from the directory) holds nothing yet, claimed by this process
// (a run killed before its clean-up leaves it to the next range pick); its
// base, or 0.
static uint32_t unconfiguredNodeDir(const char* prefix, std::string& dir)
{
    for (int tries = 0; tries < 20; ++tries)
    {
        dir = vyttest::makeTempDirForProcess(prefix);
        const uint32_t base = sipShmKeyBaseOfNode(dir, 1);
        if (!vyttest::countKeyRange(base).empty() || !vyttest::claimKeyRange(base))
            continue;
        std::filesystem::create_directories(dir + "/etc");
        std::ofstream(dir + "/etc/node.conf") << uagatenode::uagateNodeConf(TRANSPORT_PROGRAM, UAGATE_PROGRAM);
        std::ofstream(dir + "/etc/config")
            << "Quv/Sip/IpPort = " << freePort() << "\nSipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\n"
            << "Quv/Main/Cluster = VytFalse\nQuv/Sip/sip_max_calls = 200\n" << uagatenode::storeSizes();
        return base;
    }
    return 0;
}

// A node killed outright (its daemon, and with it its programs) leaves its
// store's segments, semaphore sets and lock pages; its next start removes the
// sets and pages before uagate makes its own again, and its orderly stop
// leaves none; the segments stay for the next start, as after every stop,
// and go with the test's range.
TEST(UagatePair, ANodeKilledOutrightLeavesNoSetOrLockPageOfItsKeyRangeOnceStartedAndStoppedAgain)
{
    std::string dir;
    const uint32_t base = unconfiguredNodeDir("uagatekilled.", dir);
    ASSERT_NE(base, 0u) << "no node directory with an empty key range";
    pid_t node = -1;
    struct sCleanUp
    {
        pid_t& node;
        uint32_t base;
        ~sCleanUp()
        {
            if (node > 0)
            {
                ::kill(node, SIGTERM);
                ::waitpid(node, nullptr, 0);
            }
            vyttest::removeKeyRange(base);
        }
    } cleanUp{node, base};
    node = uagatenode::startNode(dir);
    ASSERT_GT(node, 0);
    ASSERT_TRUE(uagatenode::waitReady("uagate11", 30000)) << readFile(dir + "/log/vytnode.log");
    const pid_t first = ownerOf("uagate11");
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(node, SIGKILL), 0);
    ASSERT_EQ(::waitpid(node, nullptr, 0), node);
    node = -1;
    ASSERT_TRUE(vyttest::waitUntil([&] { return vyttest::processEnded(first); }, 30000 * uagatenode::kTimeFactor));
    const vyttest::sKeyRangeCount left = vyttest::countKeyRange(base, true);
    EXPECT_GT(left.segments, 0u);
    EXPECT_GT(left.sets, 0u);
    EXPECT_GT(left.pages, 0u);

    node = uagatenode::startNode(dir);
    ASSERT_GT(node, 0);
    // The killed instance's queue may still look ready: the new one's is waited for.
    ASSERT_TRUE(vyttest::waitUntil(
        [&] {
            const pid_t now = ownerOf("uagate11");
            return now > 0 && now != first;
        },
        30000 * uagatenode::kTimeFactor))
        << readFile(dir + "/log/vytnode.log");
    char removed[128];
    std::snprintf(removed, sizeof removed, "IPC key range 0x%08x: removed %zu semaphore sets, %zu lock pages",
                  static_cast<unsigned>(base), left.sets, left.pages);
    const std::string log = readFile(dir + "/log/vytnode.log");
    EXPECT_NE(log.find(removed), std::string::npos) << log;
    ASSERT_EQ(::kill(node, SIGTERM), 0);
    ASSERT_EQ(::waitpid(node, nullptr, 0), node);
    node = -1;
    const vyttest::sKeyRangeCount after = vyttest::countKeyRange(base, true);
    EXPECT_EQ(after.sets + after.pages, 0u) << after.text() << "\n" << readFile(dir + "/log/vytnode.log");
    EXPECT_GT(after.segments, 0u);
    for (const vyttest::sIpcObject& s : vyttest::segmentsInRange(base))
        EXPECT_EQ(s.attached, 0u) << std::hex << s.key;
    vyttest::removeKeyRange(base);
    EXPECT_TRUE(vyttest::countKeyRange(base).empty()) << vyttest::countKeyRange(base).text();
}

// A test process killed before it stopped its node (a time-out, a crash)
// takes the node along in order: the daemon stops its programs and removes
// the sets and lock pages they made of its key range; the unmapped segments
// wait for the range's removal (the test's, or the range pick of the next
// test process once the claimer has ended). Before, such a node ran on and
// kept its range for good.
TEST(UagatePair, ANodeWhoseTestProcessIsKilledStopsAndLeavesNoSetOrLockPageOfItsKeyRange)
{
    std::string dir;
    const uint32_t base = unconfiguredNodeDir("uagateorphan.", dir);
    ASSERT_NE(base, 0u) << "no node directory with an empty key range";
    ASSERT_TRUE(uagatenode::prepareNode(dir));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The test process that starts the node: only calls that are safe after
    // fork, and it goes with this process.
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const pid_t daemon = uagatenode::forkNodeDaemon();
        (void)!::write(fds[1], &daemon, sizeof daemon);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    pid_t daemon = -1;
    ASSERT_EQ(::read(fds[0], &daemon, sizeof daemon), static_cast<ssize_t>(sizeof daemon));
    ::close(fds[0]);
    struct sCleanUp
    {
        pid_t tester;
        pid_t daemon;
        uint32_t base;
        ~sCleanUp()
        {
            ::kill(tester, SIGKILL);
            ::waitpid(tester, nullptr, 0);
            if (daemon > 0 && !vyttest::processEnded(daemon))
                ::kill(daemon, SIGKILL);
            vyttest::removeKeyRange(base);
        }
    } cleanUp{tester, daemon, base};
    ASSERT_GT(daemon, 0);
    ASSERT_TRUE(uagatenode::waitReady("uagate11", 30000)) << readFile(dir + "/log/vytnode.log");
    EXPECT_GT(vyttest::countKeyRange(base, true).sets, 0u);

    ASSERT_EQ(::kill(tester, SIGKILL), 0);
    ASSERT_EQ(::waitpid(tester, nullptr, 0), tester);
    auto setsAndPages = [&] {
        const vyttest::sKeyRangeCount c = vyttest::countKeyRange(base, true);
        return c.sets + c.pages;
    };
    EXPECT_TRUE(vyttest::waitUntil([&] { return vyttest::processEnded(daemon) && setsAndPages() == 0; },
                                   60000 * uagatenode::kTimeFactor))
        << vyttest::countKeyRange(base, true).text() << "\n" << readFile(dir + "/log/vytnode.log");
    for (const vyttest::sIpcObject& s : vyttest::segmentsInRange(base))
        EXPECT_EQ(s.attached, 0u) << std::hex << s.key;
    const std::string log = readFile(dir + "/log/vytnode.log");
    EXPECT_NE(log.find("node stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not stop in time"), std::string::npos) << log;
}
