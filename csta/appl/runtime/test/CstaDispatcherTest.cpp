// The dispatcher: holding and replay, stage order, checks of embedded
// lengths, invoke ids, and nothing left behind.
#include "CstaDataFlowManager.h"
#include "CstaMarshalled.h"
#include "CstaMessages.h"
#include "CstaMsgTypes.h"
#include "CtigateTraceFile.h"
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "TtudMessages.h"
#include "UaCstaMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Feeds the dispatcher messages built byte by byte and checks which stages run, in what order, and
// what is held or dropped. This stage set stands in for the real stages: it records its calls,
// keeps what it was given and steers the flow through its settable answers. A test builds a body
// with frame or transportIn, and deliver passes it to ProcessVYTMessage, which takes over the
// buffer; then calls and the drop counters are read. The dispatcher is one shared instance,
// destroyed after each test so that counters and held messages start from nothing.
struct sRecordingStages : cCstaStageSet
{
    std::vector<std::string> calls;
    // The answer of the session stage: 0 lets the message go on to the next stage,
    // CSTA_STAGE_CONSUMED ends it there.
    int sessionResult = 0;
    bool usable = true;
    std::string lastText;
    int32_t lastHandle = 0;
    std::string lastXml;

    // Records the stage name with the message type, as in "parser:" and the number, so one
    // comparison of calls checks both order and type. A message without a wrapper is noted as -1.
    void note(const char* stage, cMessage& m)
    {
        tsMessageWrapper* w = WrapperOf(m);
        calls.push_back(std::string(stage) + ":" + std::to_string(w != nullptr ? w->m_msgType : -1));
    }
    void parser(cMessage& m, const VytComMsg_t&, const char*) override
    {
        note("parser", m);
        tsMessageWrapper* w = WrapperOf(m);
        // Copied out of the wrapper, so that a test can still read the text after the dispatcher
        // is done with the message.
        lastText.assign(w->m_text, static_cast<std::size_t>(w->m_payloadLength));
        lastHandle = w->m_connHandle;
        // The XML starts behind the 8-byte head. The subtraction needs a payload of at least 8
        // bytes; the dispatcher has to drop shorter texts before this stage. If parsing fails,
        // m_element stays as it was, and the dispatcher then runs no session stage.
        std::unique_ptr<cElementBase> e;
        if (cElementBase::Parse(w->m_text + 8, static_cast<std::size_t>(w->m_payloadLength) - 8, GetCSTATags(),
                                sXmlLimits{}, e) == XML_OK)
            w->m_element = std::move(e);
    }
    int session(cMessage& m) override
    {
        note("session", m);
        return sessionResult;
    }
    void sequence(cMessage& m) override { note("sequence", m); }
    void systemManager(cMessage& m, const char*) override { note("system", m); }
    void replication(cMessage&, const char*) override { calls.push_back("replication"); }
    void uagate(cMessage& m, const char*) override
    {
        note("uagate", m);
        // On this route the payload is the already decoded message, which is what makes the cast
        // valid.
        lastXml = static_cast<const cUaCstaMsg*>(WrapperOf(m)->m_payload)->m_xml;
    }
    void timer(const void*, int32_t) override { calls.push_back("timer"); }
    bool connectionUsable(int32_t) override { return usable; }
    void replicateCallContexts() override { calls.push_back("replicate"); }
};

// A received message: the body in a malloc'ed buffer, as the platform hands it.
VytComMsg_t received(int32_t type, const std::string& body)
{
    VytComMsg_t m{};
    m.type = type;
    m.version = 16;
    m.length = static_cast<int32_t>(body.size());
    // The extra byte keeps malloc from being asked for zero bytes, for which it may return null.
    // It is not counted in length.
    m.data = std::malloc(body.size() + 1);
    std::memcpy(m.data, body.data(), body.size());
    return m;
}

// Puts the 8-byte head before the XML: bytes 2 and 3 hold the total length, head included, high
// byte first, and bytes 4 to 7 the invoke id. With 300 bytes of XML the total is 308, or 0x0134,
// stored as 0x01 and 0x34. The invoke id must have at least four characters, and the total must
// fit in 16 bits.
std::string frame(const std::string& invokeId, const std::string& xml)
{
    const std::size_t total = 8 + xml.size();
    std::string f(8, '\0');
    f[2] = static_cast<char>(total >> 8);
    f[3] = static_cast<char>(total & 0xFF);
    std::memcpy(&f[4], invokeId.data(), 4);
    return f + xml;
}

// The transport head followed by the text. The default of -1 states the true length; a value from
// 0 up is written as given, so a test can make the head disagree with the bytes that follow.
std::string transportIn(int32_t handle, const std::string& text, int32_t announced = -1)
{
    ttudMessageIn_t head{};
    head.conHdl = handle;
    head.transport = WIB_TT_TCP;
    head.remoteAddr.setIPAddress("127.0.0.1");
    head.remotePort = 40000;
    head.localAddr.setIPAddress("127.0.0.1");
    head.localPort = 1040;
    head.length = announced >= 0 ? announced : static_cast<int32_t>(text.size());
    std::string b(reinterpret_cast<const char*>(&head), sizeof head);
    return b + text;
}

class CstaDispatcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        dfm = cDataFlowManager::getInstance();
        dfm->SetStageSet(&stages);
    }
    void TearDown() override
    {
        // Destroyed here, while the fixture's stages still exist. It also lets the tests compare
        // drop counters with plain numbers such as 1.
        cDataFlowManager::destroyInstance();
        CleanupCstaRules();
        // These trace settings are global and would otherwise carry over into the next test.
        OpRttXtraMask = 0;
        OpRttCstaCallTrid = 0;
        OpRttDetailedTraceFlag = false;
    }
    void deliver(int32_t type, const std::string& body, const char* sender = "ttudProc1")
    {
        VytComMsg_t m = received(type, body);
        dfm->ProcessVYTMessage(m, sender);
        // The dispatcher owns the body once it has the message and must leave the pointer null,
        // for dropped and held messages as well as for handled ones.
        EXPECT_EQ(m.data, nullptr);
    }
    sRecordingStages stages;
    cDataFlowManager* dfm = nullptr;
};

const std::string MONITOR_START = "<?xml version=\"1.0\"?><MonitorStart><monitorObject><deviceObject>+4930123"
                                  "</deviceObject></monitorObject></MonitorStart>";
} // namespace

TEST_F(CstaDispatcher, ApplicationTextRunsParserSessionAndSequence)
{
    deliver(SRS_TTUD_IN_MSG, transportIn(7, frame("0012", MONITOR_START)));
    EXPECT_EQ(stages.calls, (std::vector<std::string>{"parser:" + std::to_string(SRS_TTUD_IN_MSG),
                                                      "session:" + std::to_string(SRS_TTUD_IN_MSG),
                                                      "sequence:" + std::to_string(SRS_TTUD_IN_MSG)}));
    EXPECT_EQ(stages.lastHandle, 7);
    // The stage gets the text with its 8-byte head, not the XML alone.
    EXPECT_EQ(stages.lastText, frame("0012", MONITOR_START));

    stages.calls.clear();
    stages.sessionResult = CSTA_STAGE_CONSUMED;
    deliver(SRS_TTUD_IN_MSG, transportIn(7, frame("0013", MONITOR_START)));
    // Parser and session ran; the consumed result kept the sequence stage from being called.
    EXPECT_EQ(stages.calls.size(), 2u);

    // No element: the session stage is not run.
    stages.calls.clear();
    // The element is unknown, so parsing gives no element and the message ends after the parser
    // stage.
    deliver(SRS_TTUD_IN_MSG, transportIn(7, frame("0014", "<NoSuchRequest/>")));
    EXPECT_EQ(stages.calls.size(), 1u);
}

TEST_F(CstaDispatcher, TransportTextsThatLieAboutTheirLengthAreDropped)
{
    const std::string text = frame("0001", MONITOR_START);
    const struct
    {
        std::string body;
        // The counter that must rise. A stated length beyond the bytes present, by one or by far,
        // and a cut body count as short body; a correctly stated text of 4 bytes, less than the
        // 8-byte head, counts as short text.
        cDataFlowManager::eDrop why;
    } cases[] = {
        {transportIn(7, text, static_cast<int32_t>(text.size()) + 1), cDataFlowManager::DROP_SHORT_BODY},
        {transportIn(7, text, 1 << 30), cDataFlowManager::DROP_SHORT_BODY},
        {transportIn(7, text).substr(0, 40), cDataFlowManager::DROP_SHORT_BODY},
        {transportIn(7, std::string("\0\0\0\x0c", 4)), cDataFlowManager::DROP_SHORT_TEXT},
    };
    for (const auto& c : cases)
    {
        // Three of the cases share one counter, so the rise is checked and not the total.
        const int before = dfm->Dropped(c.why);
        deliver(SRS_TTUD_IN_MSG, c.body);
        EXPECT_EQ(dfm->Dropped(c.why), before + 1);
    }
    // The text itself is well formed, so the unusable connection is the only reason for this drop.
    stages.usable = false;
    deliver(SRS_TTUD_IN_MSG, transportIn(9, text));
    EXPECT_EQ(dfm->Dropped(cDataFlowManager::DROP_NO_CONNECTION), 1);
    // Covers the whole test: none of the dropped messages reached a stage.
    EXPECT_TRUE(stages.calls.empty());
}

TEST_F(CstaDispatcher, MessagesWaitForSharedMemoryButTimersAndSyncReplicationDoNot)
{
    dfm->SetWaitingForSharedMemory(true);
    deliver(SRS_TTUD_IN_MSG, transportIn(7, frame("0001", MONITOR_START)));
    deliver(SRS_TTUD_CON_NEW_MSG, std::string(sizeof(ttudConNew_t), '\0'));
    // The timer and the synchronous replication below are handled at once, ahead of the two
    // messages that arrived earlier and are held.
    deliver(VYT_MSG_TM_NOTIFY_TIMER, std::string(sizeof(VytTmNotifyMsg), '\0'));
    deliver(SRS_CTIGATE_MSG_REPLICATION_SYNC, "abc");
    EXPECT_EQ(stages.calls, (std::vector<std::string>{"timer", "replication"}));
    EXPECT_EQ(dfm->HeldMessages(), 2u);

    stages.calls.clear();
    // Held messages are replayed inside this call, in order of arrival. The text gives parser,
    // session and sequence, then the new connection gives system, which makes the four calls.
    dfm->SetWaitingForSharedMemory(false);
    EXPECT_EQ(dfm->HeldMessages(), 0u);
    ASSERT_EQ(stages.calls.size(), 4u);
    EXPECT_EQ(stages.calls[0], "parser:" + std::to_string(SRS_TTUD_IN_MSG));
    EXPECT_EQ(stages.calls[3], "system:" + std::to_string(SRS_TTUD_CON_NEW_MSG));

    stages.calls.clear();
    // Ending the wait again finds nothing held: a message is replayed once.
    dfm->SetWaitingForSharedMemory(false);
    EXPECT_TRUE(stages.calls.empty());
}

TEST_F(CstaDispatcher, ConnectionNoticesAndUnknownTypesFollowTheirRoutes)
{
    deliver(SRS_TTUD_CON_DISCONNECT_MSG, std::string(sizeof(ttudConDisconnect_t), '\0'));
    EXPECT_EQ(stages.calls, (std::vector<std::string>{"session:" + std::to_string(SRS_TTUD_CON_DISCONNECT_MSG),
                                                      "system:" + std::to_string(SRS_TTUD_CON_DISCONNECT_MSG)}));
    stages.calls.clear();
    // The session stage sees the backup status first, and since it consumes it, the system manager
    // is not called.
    stages.sessionResult = CSTA_STAGE_CONSUMED;
    deliver(VYT_MSG_COM_BACKUPSTATUS, std::string(sizeof(VytComBackupStatusMsg_t), '\0'));
    EXPECT_EQ(stages.calls.size(), 1u);

    stages.calls.clear();
    // An unknown type and a retired one reach no stage and are counted under separate reasons.
    deliver(0x7777, "whatever");
    deliver(SRS_CTIGATE_MSG_UACSTA, "old");
    EXPECT_TRUE(stages.calls.empty());
    EXPECT_EQ(dfm->Dropped(cDataFlowManager::DROP_UNKNOWN_TYPE), 1);
    EXPECT_EQ(dfm->Dropped(cDataFlowManager::DROP_RETIRED), 1);

    // Outside events: the hunt-group busy and post-call-on notices go to the
    // sequence stage, the others to the system manager.
    deliver(SRS_MLHG_AGENT_POST_CALL_STATE_ON, "x");
    deliver(SRS_MLHG_AGENT_POST_CALL_STATE_OFF, "x");
    EXPECT_EQ(stages.calls, (std::vector<std::string>{"sequence:" + std::to_string(SRS_MLHG_AGENT_POST_CALL_STATE_ON),
                                                      "system:" + std::to_string(SRS_MLHG_AGENT_POST_CALL_STATE_OFF)}));
}

TEST_F(CstaDispatcher, OutsideRequestsCarryThePlatformSenderName)
{
    struct sSeen : sRecordingStages
    {
        std::string sender;
        void systemManager(cMessage& m, const char*) override
        {
            // The sender name starts at byte 44 of the text and must end with a zero byte there,
            // since it is read as a C string.
            sender = WrapperOf(m)->m_text + 44;
        }
    } seen;
    dfm->SetStageSet(&seen);
    // Filled with a letter, so the name read back can only have been written by the dispatcher,
    // over what the body held at that place.
    std::string body(120, 'A');
    deliver(SRS_CTIGATE_OUTSIDEREQUEST, body, "uce1");
    EXPECT_EQ(seen.sender, "uce1");
    // 60 bytes are too few for this request, so it is dropped before any stage.
    deliver(SRS_CTIGATE_OUTSIDEREQUEST, std::string(60, 'A'), "uce1");
    EXPECT_EQ(dfm->Dropped(cDataFlowManager::DROP_SHORT_BODY), 1);
}

TEST_F(CstaDispatcher, UagateMessagesAreDecodedWithinTheirBytes)
{
    cUaCstaMsg m;
    m.m_type = UACSTA_REQUEST;
    m.m_xml = "<AnswerCall/>";
    deliver(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, m.encode(), "uagate11");
    EXPECT_EQ(stages.lastXml, "<AnswerCall/>");
    // The same message cut to its first 100 bytes: decoding must stop at the end of the body and
    // drop it, which leaves the single uagate call from before.
    deliver(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, m.encode().substr(0, 100), "uagate11");
    EXPECT_EQ(dfm->Dropped(cDataFlowManager::DROP_SHORT_BODY), 1);
    EXPECT_EQ(stages.calls.size(), 1u);
}

TEST_F(CstaDispatcher, InternalServiceTextsAreBoundedByTheBody)
{
    // Builds the 36-byte head of an internal service message, with the kind at offset 28 and the
    // text length at 32, and puts the text behind it. The length is free to differ from the text.
    auto body = [](int32_t kind, int32_t len, const std::string& text) {
        std::string b(36, '\0');
        std::memcpy(&b[28], &kind, 4);
        std::memcpy(&b[32], &len, 4);
        return b + text;
    };
    const std::string text = frame("0003", MONITOR_START);
    deliver(SRS_CTIGATE_INTERNALSERVICE_MSG, body(1, static_cast<int32_t>(text.size()), text), "dispProc_G1");
    // The request came over no transport connection, so a fixed handle stands in its place.
    EXPECT_EQ(stages.lastHandle, CSTA_INTERNAL_CONN_HANDLE);
    EXPECT_EQ(stages.lastText, text);
    // 50 bytes more than the body holds gives a short body. The 3 in the next call lies within the
    // body but is less than the 8-byte head, which gives a short text.
    deliver(SRS_CTIGATE_INTERNALSERVICE_MSG, body(1, static_cast<int32_t>(text.size()) + 50, text), "dispProc_G1");
    deliver(SRS_CTIGATE_INTERNALSERVICE_MSG, body(1, 3, text), "dispProc_G1");
    EXPECT_EQ(dfm->Dropped(cDataFlowManager::DROP_SHORT_BODY), 1);
    EXPECT_EQ(dfm->Dropped(cDataFlowManager::DROP_SHORT_TEXT), 1);
}

// A call-engine message gives the message its subscriber call trace from
// its header, before any stage runs; an event bundle's header is no engine
// header and leaves it to the events.
TEST_F(CstaDispatcher, AnEngineMessageGivesTheMessageItsCallTraceId)
{
    cCstaEventElement ev;
    ev.setEvent(CSTA_EVENT_DELIVERED);
    ev.settraceId(static_cast<uint32_t>(setCombinedTrcId(55, 1)));
    VArray flat;
    ev.Flatten(flat);
    deliver(SRS_UCE_MSG_TYPE,
            std::string(reinterpret_cast<const char*>(flat.GetBaseAddr()), static_cast<std::size_t>(flat.UsedBufferSize())),
            "ucerr");
    EXPECT_EQ(OpRttCstaCallTrid, 55);
    EXPECT_TRUE(OpRttDetailedTraceFlag);
    // The stage sees the type of the message inside, not the SRS_UCE_MSG_TYPE it was delivered
    // with.
    EXPECT_EQ(stages.calls.back(), "sequence:" + std::to_string(UCE_MSGTYPE_CSTA_EVENT));

    // Cleared by hand, so an id seen after the bundle could only come from the bundle.
    OpRttCstaCallTrid = 0;
    OpRttDetailedTraceFlag = false;
    VArray bundle;
    CstaFlattenBundleHead(bundle, CSTA_EVENT_DELIVERED);
    ev.Flatten(bundle);
    std::string body(reinterpret_cast<const char*>(bundle.GetBaseAddr()), static_cast<std::size_t>(bundle.UsedBufferSize()));
    // At least 68 bytes, so that the four bytes at offset 64 fit. Id 66 is then put exactly where
    // an engine header would carry it, and the 0 expected below shows that it is not read.
    body.resize(std::max<std::size_t>(body.size(), 68));
    const int32_t combined = setCombinedTrcId(66, 0);
    std::memcpy(&body[64], &combined, 4);
    deliver(SRS_CSTA_EVENT_BUNDLE, body, "ucerr");
    EXPECT_EQ(OpRttCstaCallTrid, 0);
}

// The lines of a message whose call trace asks for detail are written
// whatever the trace flags say; those of another message follow the flags.
TEST_F(CstaDispatcher, ADetailedCallTraceWritesEveryLineOfItsMessage)
{
    cCtigateTraceFile trace;
    // Only error lines are switched on, so an information line can come only from the detail of
    // the call trace.
    ASSERT_TRUE(trace.start("ctidetailedtrace", CSTA_TRC_ERR));
    for (const bool detailed : {true, false})
    {
        SCOPED_TRACE(detailed ? "detailed" : "not detailed");
        OpRttCstaCallTrid = 0;
        OpRttDetailedTraceFlag = false;
        cCstaEventElement ev;
        ev.setEvent(CSTA_EVENT_DELIVERED);
        // Both rounds carry id 55 and differ only in the detail part, so having an id alone is not
        // enough to write the lines.
        ev.settraceId(static_cast<uint32_t>(setCombinedTrcId(55, detailed ? 1 : 0)));
        VArray flat;
        ev.Flatten(flat);
        // Set after the event is built and before delivery, so just the lines of this message are
        // compared.
        trace.mark();
        deliver(SRS_UCE_MSG_TYPE,
                std::string(reinterpret_cast<const char*>(flat.GetBaseAddr()),
                            static_cast<std::size_t>(flat.UsedBufferSize())),
                "ucerr");
        EXPECT_EQ(OpRttCstaCallTrid, 55);
        const std::string traced = trace.since();
        EXPECT_EQ(traced.find("CTIGATE [INF] ") != std::string::npos, detailed) << traced;
        EXPECT_EQ(traced.find("LVL1: handle SRS_UCE_MSGTYPE\n") != std::string::npos, detailed) << traced;
    }
    cCtigateTraceFile::quiet();
}

TEST(CstaInvokeId, InvalidPositionsBecomeZeroOnlyWhenTheIdIsShort)
{
    const struct
    {
        // The id sits at offset 4, behind four zero bytes. The literals are split because "\0"
        // directly followed by "12" would be read as the single octal escape \012, and the
        // explicit sizes keep the zero bytes in the string.
        std::string bytes;
        // With no zero byte among its four characters the id stays as it is, "12G4" included. With
        // one, unfit positions become '0': in 1, F, zero, x only the 1 is kept, which gives
        // "1000". Positions past the end count as zero, so a lone "9" gives "9000" and three bytes
        // give "0000".
        const char* id;
    } cases[] = {
        {std::string("\0\0\0\0" "12\0\0", 8), "1200"},
        {std::string("\0\0\0\0" "12G4", 8), "12G4"},
        {std::string("\0\0\0\0" "1F\0x", 8), "1000"},
        {std::string("\0\0\0\0" "aE\0\0", 8), "aE00"},
        {std::string("\0\0\0\0" "9", 5), "9000"},
        {std::string("\0\0\0", 3), "0000"},
    };
    for (const auto& c : cases)
    {
        // Four characters and the closing zero, which must always be written for the comparison
        // below.
        char out[5];
        cDataFlowManager::parseIncomingInvokeID(c.bytes.data(), c.bytes.size(), out);
        EXPECT_STREQ(out, c.id);
    }
}
