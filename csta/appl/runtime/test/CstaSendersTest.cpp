// The senders and the transport link, through the platform messaging of a
// temporary node: this test process plays the transport process.
#include "CstaConnectionRecord.h"
#include "CstaMessageCaches.h"
#include "CtigateTraceFile.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "CstaMessage.h"
#include "CstaMessages.h"
#include "CstaMsgTypes.h"
#include "CstaSysStatus.h"
#include "CtigateStages.h"
#include "CtigateUagateHandler.h"
#include "CstaControl.h"
#include "CstaHeldTexts.h"
#include "CstaTrace.h"
#include "OpRtt.h"
#include "CstaParser.h"
#include "CstaRefresh.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTtud.h"
#include "CstaUceSendQueue.h"
#include "CstaVytData.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "TtudMessages.h"
#include "OpCommon.h"
#include "OpLog.h"
#include "UceMsgConvert.h"
#include "UceSetup.h"
#include "VytCfg.h"
#include "VytArm.h"
#include "VytCom.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <ostream>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* SELF = "ctisendtest";

struct sGot
{
    int32_t type = 0;
    std::string body;
    std::string dest;   // the name it was sent to (alias or logical name)
};

class CstaSenders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("ctigate_send");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
            ::unsetenv(name);
        ::setenv("VYT_LOGICAL_NAME", SELF, 1);
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/MaxCSTAConnections = 2\n";
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        CstaVytData::ReadAll();
        SetCstaStoreDir(m_dir + "/stores");
        ::mkdir((m_dir + "/stores").c_str(), 0700);
        CstaConnectionRecord::detachStore();
        CstaConnectionRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
    }
    void TearDown() override
    {
        CstaConnectionRecord::detachStore();
        CleanupCstaRules();
        VytComUnregister();
    }
    void connection(int32_t handle, eCstaConnectionType type = CONN_TYPE_TTUD, const char* local = "127.0.0.1")
    {
        CstaConnectionRecord r;
        r.m_connHandle = handle;
        r.m_connType = type;
        r.m_localAddr.ip.setIPAddress(local);
        r.m_localAddr.port = 1041;
        r.m_remoteAddr.ip.setIPAddress("127.0.0.7");
        r.m_remoteAddr.port = 40000;
        std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", SELF);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    }
    // Every message queued for this process.
    std::vector<sGot> drain()
    {
        std::vector<sGot> got;
        for (;;)
        {
            VytComMsg_t m{};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
                return got;
            got.push_back({m.type, std::string(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length)),
                           info.destName});
            std::free(m.data);
        }
    }
    static std::string textOf(const sGot& g)
    {
        ttudMessageOut_t head;
        std::memcpy(&head, g.body.data(), sizeof head);
        return g.body.substr(TTUD_OUT_HEAD_SIZE, static_cast<std::size_t>(head.length));
    }
    std::string m_dir;
};
} // namespace

// An element lent to a disposable send gets back what the send stripped,
// where it was: the list, or the whole extensions element when nothing else
// was private; the text sent is the one without it.
TEST_F(CstaSenders, AKeptListGoesBackWhereItWasAfterASendStrippedIt)
{
    connection(5);
    const struct
    {
        const char* what;
        const char* xml;
    } cases[] = {
        {"the list alone", "<DeliveredEvent><cause>normal</cause><extensions><privateData><private xmlns:vex=\"urn:v\">"
                           "<vex:extendedServicesPermitted><vex:a>true</vex:a></vex:extendedServicesPermitted>"
                           "</private></privateData></extensions><callingDevice>1</callingDevice></DeliveredEvent>"},
        {"the list first of two", "<DeliveredEvent><extensions><privateData><private>"
                                  "<extendedServicesPermitted/><other>2</other></private></privateData></extensions>"
                                  "</DeliveredEvent>"},
        {"the list last of two", "<DeliveredEvent><extensions><privateData><private><other>2</other>"
                                 "<extendedServicesPermitted><b>true</b></extendedServicesPermitted></private>"
                                 "</privateData></extensions><cause>x</cause></DeliveredEvent>"},
        {"no list", "<DeliveredEvent><extensions><privateData><private><other>2</other></private></privateData>"
                    "</extensions></DeliveredEvent>"},
        {"no extensions", "<DeliveredEvent><cause>normal</cause></DeliveredEvent>"},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<cElementBase> e;
        ASSERT_EQ(cElementBase::Parse(c.xml, std::strlen(c.xml), GetCSTATags(), sXmlLimits{}, e), XML_OK) << c.what;
        std::string before, stripped, after;
        ASSERT_TRUE(e->BuildToXML(before, true));
        auto copy = CstaVytMessage::stripExtendedServicesPermitted(*e);
        ASSERT_TRUE((copy != nullptr ? *copy : *e).BuildToXML(stripped, true));
        {
            const cExtendedListKeep keep(*e);
            ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, 5, CSTA_APP_EVENT, "", "", -1, nullptr, true));
        }
        std::vector<sGot> got = drain();
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_NE(textOf(got[0]).find(stripped.substr(stripped.find("<DeliveredEvent"))), std::string::npos)
            << c.what << ": " << textOf(got[0]);
        ASSERT_TRUE(e->BuildToXML(after, true));
        EXPECT_EQ(after, before) << c.what;
    }
}

TEST(CstaFrame, HeaderCarriesLengthAndPaddedInvokeId)
{
    std::string f;
    ASSERT_TRUE(CstaBuildFrame("12", "<a/>", f));
    EXPECT_EQ(f, std::string("\0\0\0\x0c" "0012<a/>", 12));
    ASSERT_TRUE(CstaBuildFrame(nullptr, std::string(300, 'x'), f));
    EXPECT_EQ(static_cast<unsigned char>(f[2]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(f[3]), 0x34);
    EXPECT_EQ(f.substr(4, 4), "9999");
    EXPECT_FALSE(CstaBuildFrame("12345", "<a/>", f));
    EXPECT_TRUE(CstaBuildFrame("1", std::string(65535 - 8, 'x'), f));
    EXPECT_FALSE(CstaBuildFrame("1", std::string(65535 - 7, 'x'), f));
    EXPECT_TRUE(f.empty());
}

TEST(CstaFrame, InternalServiceErrorsAreFramedInTheirShortForm)
{
    int dup = 0;
    ASSERT_TRUE(InitSVCERRORTags(dup));
    std::string f;
    ASSERT_TRUE(CreateInternalServiceErrorString(f, ISEC_INVOKE_ID_ALREADY_IN_USE, nullptr));
    EXPECT_EQ(f.substr(4, 4), "9999");
    EXPECT_EQ(((static_cast<unsigned char>(f[2]) << 8) | static_cast<unsigned char>(f[3])), f.size());
    EXPECT_NE(f.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ISEC "), std::string::npos) << f;
    EXPECT_NE(f.find("<code>invokeIdAlreadyInUse</code></ISEC>"), std::string::npos) << f;
}

TEST_F(CstaSenders, ResponsesAndEventsReachTheConnectionsTransport)
{
    connection(5);
    auto e = cElementBase::Create(GetCSTATags().GetIdFromString("MonitorStartResponse"), GetCSTATags());
    e->SetData("monitorCrossRefID", "7");
    ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, 5, CSTA_APP_RESPONSE, "12", "", -1, nullptr));
    ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, 5, CSTA_APP_EVENT, "", "", -1, nullptr));
    EXPECT_FALSE(CstaVytMessage::CstaSendXMLToApplication(*e, 5, CSTA_APP_RESPONSE, "9999", "", -1, nullptr));
    EXPECT_FALSE(CstaVytMessage::CstaSendXMLToApplication(*e, 5, CSTA_APP_RESPONSE, "", "", -1, nullptr));
    EXPECT_FALSE(CstaVytMessage::CstaSendXMLToApplication(*e, 6, CSTA_APP_EVENT, "", "", -1, nullptr));
    const std::vector<sGot> got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, SRS_TTUD_OUT_MSG);
    ttudMessageOut_t head;
    std::memcpy(&head, got[0].body.data(), sizeof head);
    EXPECT_EQ(head.conHdl, 5);
    EXPECT_EQ(head.messageId, static_cast<int32_t>(SRS_TTUD_OUT_MSG));
    EXPECT_EQ(head.transport, WIB_TT_TLS);
    EXPECT_EQ(head.remotePort, 40000);
    const std::string text = textOf(got[0]);
    EXPECT_EQ(text.substr(4, 4), "0012");
    EXPECT_EQ(((static_cast<unsigned char>(text[2]) << 8) | static_cast<unsigned char>(text[3])), text.size());
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?><MonitorStartResponse"), std::string::npos);
    EXPECT_EQ(textOf(got[1]).substr(4, 4), "9999");
}

// Devices that are SIP addresses are written as SIP URIs only for an
// application whose record says it expects them, on every kind of
// connection (the element is changed before it is written for the
// connection): an application without a record, or whose record says no,
// gets the address without the scheme. The phones over SIP and the internal
// application take the settings of the record of handle -1's address
// (0.0.0.0).
TEST_F(CstaSenders, DevicesAreShownAsSipUrisOnlyToApplicationsThatExpectThem)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctisipuritrace", CSTA_TRC_ERR | CSTA_TRC_DET));
    const struct
    {
        const char* what;
        int32_t handle;
        eCstaConnectionType type;
    } connections[] = {
        {"TCP", 5, CONN_TYPE_TTUD},
        {"SIP phone", CstaConnectionRecord::SIP_HANDLE, CONN_TYPE_SIP},
        {"SOAP", CstaConnectionRecord::FIRST_SOAP_HANDLE, CONN_TYPE_SOAP},
        {"internal", CSTA_INTERNAL_CONN_HANDLE, CONN_TYPE_VYT},
    };
    enum eSetting { NO_RECORD, OFF, ON };
    int n = 0;
    for (const auto& c : connections)
        for (const eSetting setting : {NO_RECORD, OFF, ON})
        {
            SCOPED_TRACE(testing::Message() << c.what << " setting " << setting);
            DAL::dalSetDbPath(m_dir + "/node" + std::to_string(++n) + ".db");
            CstaResetMessageCaches();
            connection(c.handle, c.type);
            if (c.handle == CSTA_INTERNAL_CONN_HANDLE)
                connection(CstaConnectionRecord::SIP_HANDLE, CONN_TYPE_SIP);
            const bool sideOfSip = c.type == CONN_TYPE_SIP || c.type == CONN_TYPE_VYT;
            const std::string ip = sideOfSip ? "0.0.0.0" : "127.0.0.7";
            if (setting != NO_RECORD)
            {
                ASSERT_EQ(SDAL::sdalSeedCstaApp(ip.c_str(), 0, ""), SDAL::SDAL_CSTA_OK);
                ASSERT_EQ(SDAL::sdalSeedCstaAppSipUri(ip.c_str(), setting == ON), SDAL::SDAL_CSTA_OK);
            }
            auto e = cElementBase::Create(GetCSTATags().GetIdFromString("DeliveredEvent"), GetCSTATags());
            e->SetData("callingDevice", "alice@example.com");
            e->SetData("alertingDevice/deviceIdentifier", "sip:bob@example.com");
            e->SetData("calledDevice", "2002");
            trace.mark();
            CstaVytMessage::CstaSendXMLToApplication(*e, c.handle, CSTA_APP_EVENT, "", "2001", -1, nullptr);
            const char* alice = setting == ON ? "sip:alice@example.com" : "alice@example.com";
            const char* bob = setting == ON ? "sip:bob@example.com" : "bob@example.com";
            std::string v;
            EXPECT_TRUE(e->GetData("callingDevice", v));
            EXPECT_EQ(v, alice);
            EXPECT_TRUE(e->GetData("alertingDevice/deviceIdentifier", v));
            EXPECT_EQ(v, bob);
            EXPECT_TRUE(e->GetData("calledDevice", v));
            EXPECT_EQ(v, "2002");
            const std::string traced = trace.since();
            const std::string line = "LVL1: Application handle " + std::to_string(c.handle) + ", ip=" + ip +
                                     " has sipUri " + (setting == ON ? "enabled" : "disabled") + "\n";
            EXPECT_EQ(traced.find(line) != std::string::npos, setting != NO_RECORD) << traced;
            if (c.type == CONN_TYPE_TTUD)
            {
                const std::vector<sGot> got = drain();
                ASSERT_EQ(got.size(), 1u);
                const std::string text = textOf(got[0]);
                EXPECT_NE(text.find(std::string("<callingDevice>") + alice + "</callingDevice>"), std::string::npos)
                    << text;
            }
            drain();
            CstaConnectionRecord::delCstaConnectionRecordFromMemory(c.handle);
            CstaConnectionRecord::delCstaConnectionRecordFromMemory(CstaConnectionRecord::SIP_HANDLE);
        }
    DAL::dalSetDbPath("");
    CstaResetMessageCaches();
    cCtigateTraceFile::quiet();
}

// The call engine falls behind and its queue from ctigate is full: what it
// refuses is held, not lost, and so is every later message, in their order;
// the main loop's receive sends them once the engine has room. A message
// held too long is dropped (its request ends by its timer), and beyond the
// bytes a hold may take a message is refused as before.
class CstaUceHeld : public CstaSenders
{
protected:
    void SetUp() override
    {
        CstaSenders::SetUp();
        cCstaUceSendQueue::clear();
    }
    void TearDown() override
    {
        cCstaUceSendQueue::clear();
        CstaSenders::TearDown();
    }
    // Fills this process's own queue (the engine's here) with large fillers.
    int fill()
    {
        std::vector<char> filler(60000, 'f');
        VytComMsg_t m{kFiller, VYT_COM_MSG_VERSION, static_cast<int32_t>(filler.size()), filler.data()};
        int queued = 0;
        while (queued < 10000 && VytComSendMessage(SELF, &m, 0) == VytSuccess)
            ++queued;
        EXPECT_EQ(VytErrno, VYT_EQFULL) << "after " << queued << " messages";
        return queued;
    }
    // Takes n fillers off the queue.
    void take(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            VytComMsg_t m{};
            VytComMsgInfo_t info{};
            ASSERT_EQ(VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, 0), VytSuccess) << i;
            EXPECT_EQ(m.type, kFiller);
            std::free(m.data);
        }
    }
    static int toEngine(const std::string& body)
    {
        return CstaVytMessage::CstaSendVytMsgToUce(SELF, SRS_UCE_MSG_TYPE, body.data(),
                                                   static_cast<int32_t>(body.size()));
    }
    static constexpr int32_t kFiller = 0x7A5C0005;
};

TEST_F(CstaUceHeld, RequestsRefusedByAFullEngineQueueAreHeldAndSentInTheirOrder)
{
    const int queued = fill();
    EXPECT_EQ(toEngine("first"), 0);
    EXPECT_EQ(toEngine("second"), 0);
    EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 2u);
    EXPECT_EQ(cCstaUceSendQueue::heldBytes(), std::string("firstsecond").size());
    cCstaUceSendQueue::flush();  // still full: nothing goes
    EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 2u);
    take(queued);
    // Room now, but held messages go first: a new one waits behind them.
    EXPECT_EQ(toEngine("third"), 0);
    EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 3u);
    for (const char* expected : {"first", "second", "third"})
    {
        VytComMsg_t m{};
        VytComMsgInfo_t info{};
        ASSERT_EQ(CstaVytMessage::CstaReceiveVytMsg(&m, &info), 0);
        EXPECT_EQ(m.type, SRS_UCE_MSG_TYPE);
        EXPECT_EQ(std::string(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length)), expected);
        std::free(m.data);
    }
    EXPECT_FALSE(cCstaUceSendQueue::holding());
    EXPECT_EQ(cCstaUceSendQueue::dropped(), 0u);
    // Nothing held: a message goes at once.
    EXPECT_EQ(toEngine("fourth"), 0);
    EXPECT_FALSE(cCstaUceSendQueue::holding());
    const std::vector<sGot> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, "fourth");
}

TEST_F(CstaUceHeld, AMessageHeldTooLongIsDroppedAndTheHoldIsBounded)
{
    const int queued = fill();
    EXPECT_EQ(toEngine("late"), 0);
    const auto later = cCstaUceSendQueue::tClock::now() + std::chrono::milliseconds(cCstaUceSendQueue::kMaxHeldMs);
    cCstaUceSendQueue::flush(later - std::chrono::milliseconds(10));
    EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 1u);
    cCstaUceSendQueue::flush(later + std::chrono::milliseconds(10));
    EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 0u);
    EXPECT_EQ(cCstaUceSendQueue::dropped(), 1u);
    take(queued);
    EXPECT_TRUE(drain().empty());

    fill();
    const std::string big(60000, 'b');
    std::size_t held = 0;
    while (held < 1000 && toEngine(big) == 0)
        ++held;
    EXPECT_EQ(VytErrno, VYT_EQFULL);
    EXPECT_EQ(held, cCstaUceSendQueue::kMaxHeldBytes / big.size());
    EXPECT_EQ(cCstaUceSendQueue::heldBytes(), held * big.size());
}

// A set-up leaves ctigate in its compact form, held or not: the engine's
// intake (MsgConvert) gives back byte for byte what the set-up sends, and a
// held set-up takes the compact bytes of the hold, not the structure's.
TEST_F(CstaUceHeld, SetUpsGoCompactAndExpandToWhatTheySend)
{
    auto setup = std::make_unique<cUceSetup>(UCE_MSGTYPE_SETUPREQUEST);
    std::memcpy(setup->m_sourceContext.contextName, "000000010000002A", 16);
    setup->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CSTA;
    setup->m_calledParty.setE164Address("5001");
    setup->m_callingParty.m_address.setE164Address("3001");
    setup->m_svcInitRequest.m_startService = 1;
    setup->m_svcInitRequest.m_startServiceId = 97;
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    const auto whole = static_cast<int32_t>(sizeof(cUceSetup));  // as the call model sends it
    auto expectSetUp = [&](const sGot& got) {
        EXPECT_EQ(got.type, SRS_UCE_MSG_TYPE);
        ASSERT_LT(got.body.size(), 1000u);
        std::vector<uint8_t> full(UCE_MAX_MSG_SIZE);
        uint32_t length = 0;
        ASSERT_EQ(MsgConvert(UCE_VYT_MSGTYPE_CALL, got.body.data(), static_cast<uint32_t>(got.body.size()),
                             full.data(), UCE_MAX_MSG_SIZE, &length),
                  MSG_CONVERT_RC_OK);
        ASSERT_EQ(length, setup->sendLength());
        EXPECT_EQ(std::memcmp(full.data(), setup.get(), length), 0);
    };

    ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToUce(SELF, SRS_UCE_MSG_TYPE, setup.get(), whole, "CTX1", "0001"), 0);
    std::vector<sGot> got = drain();
    ASSERT_EQ(got.size(), 1u);
    expectSetUp(got[0]);

    const int queued = fill();
    ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToUce(SELF, SRS_UCE_MSG_TYPE, setup.get(), whole, "CTX2", "0002"), 0);
    EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 1u);
    EXPECT_LT(cCstaUceSendQueue::heldBytes(), 1000u);
    // Messages that are not set-ups go as they are.
    EXPECT_EQ(toEngine("audit"), 0);
    take(queued);
    cCstaUceSendQueue::flush();
    got = drain();
    ASSERT_EQ(got.size(), 2u);
    expectSetUp(got[0]);
    EXPECT_EQ(got[1].body, "audit");
}

// Small messages (compact set-ups, short requests) are bounded by what
// their records cost too, not by their bodies alone.
TEST_F(CstaUceHeld, SmallMessagesAreBoundedByTheirRecordsToo)
{
    fill();
    std::size_t held = 0;
    while (held < 20000 && toEngine("x") == 0)
        ++held;
    EXPECT_EQ(VytErrno, VYT_EQFULL);
    EXPECT_EQ(held, cCstaUceSendQueue::kMaxHeldBytes / (cCstaUceSendQueue::kHeldRecordBytes + 1));
    EXPECT_EQ(cCstaUceSendQueue::heldBytes(), held);
}

namespace
{
std::vector<std::string> gToldDropped;
// The handler of the tests: it notes the request and sends to the engine
// again, as answering a request may (the hold must be left by then).
void noteDropped(const char* ctxId, const char* invokeId)
{
    gToldDropped.push_back(std::string(ctxId) + "/" + invokeId);
    const std::string again = "again";
    CstaVytMessage::CstaSendVytMsgToUce(SELF, SRS_UCE_MSG_TYPE, again.data(), static_cast<int32_t>(again.size()));
}
} // namespace

// A dropped message that carried an application request is told to the
// drop handler (once, after the hold was left: it may send again), one that
// carried none is not; a message that may not be shed is never dropped for
// its age and may be held past the limit of the others.
TEST_F(CstaUceHeld, TheDropHandlerHearsOfEachShedRequestAndAKeptMessageIsNeverShed)
{
    gToldDropped.clear();
    cCstaUceSendQueue::setDropHandler(&noteDropped);
    const uint64_t droppedBefore = cCstaUceSendQueue::dropped();
    const int queued = fill();
    const std::string body = "request";
    const auto n = static_cast<int32_t>(body.size());
    EXPECT_EQ(CstaVytMessage::CstaSendVytMsgToUce(SELF, SRS_UCE_MSG_TYPE, body.data(), n, "CTX1", "0007"), 0);
    EXPECT_EQ(toEngine("audit"), 0);
    EXPECT_EQ(CstaVytMessage::CstaSendVytMsgToUce(SELF, SRS_UCE_MSG_TYPE, body.data(), n, "CTX2", "0008", false), 0);
    const auto late = cCstaUceSendQueue::tClock::now() + std::chrono::milliseconds(cCstaUceSendQueue::kMaxHeldMs + 10);
    cCstaUceSendQueue::flush(late);
    EXPECT_EQ(gToldDropped, std::vector<std::string>{"CTX1/0007"});
    EXPECT_EQ(cCstaUceSendQueue::dropped() - droppedBefore, 2u);
    // The kept one waits, and what the handler sent waits behind it.
    EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 2u);
    take(queued);
    cCstaUceSendQueue::flush();
    const std::vector<sGot> got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].body, "request");
    EXPECT_EQ(got[1].body, "again");
    cCstaUceSendQueue::setDropHandler(nullptr);

    // Held up to the limit of the others, a kept message is still taken.
    fill();
    const std::string big(60000, 'b');
    while (toEngine(big) == 0)
    {
    }
    EXPECT_EQ(VytErrno, VYT_EQFULL);
    const std::size_t before = cCstaUceSendQueue::heldBytes();
    EXPECT_EQ(CstaVytMessage::CstaSendVytMsgToUce(SELF, SRS_UCE_MSG_TYPE, big.data(),
                                                  static_cast<int32_t>(big.size()), "CTX3", "0009", false),
              0);
    EXPECT_EQ(cCstaUceSendQueue::heldBytes(), before + big.size());
    EXPECT_GT(cCstaUceSendQueue::heldBytes(), cCstaUceSendQueue::kMaxHeldBytes);
}

TEST_F(CstaSenders, LongTextsGoInPiecesAndOversizeOnesAreNeverWrapped)
{
    connection(5);
    const std::string text(16384, 'x');
    ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToTTUD(text.data(), text.size(), 5, -1), 0);
    ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToTTUD("", 0, 5, -1), 0);
    std::vector<sGot> got = drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(textOf(got[0]).size(), 16383u);
    EXPECT_EQ(textOf(got[1]).size(), 1u);
    EXPECT_EQ(got[2].body.size(), TTUD_OUT_HEAD_SIZE);

    auto big = cElementBase::Create(GetCSTATags().GetIdFromString("SnapshotDeviceResponse"), GetCSTATags());
    for (int i = 0; i < 2000; ++i)
        big->AddElement("snapshotData/snapshotDeviceResponseInfo").text().set("connection-and-call-0123456789");
    EXPECT_FALSE(CstaVytMessage::CstaSendXMLToApplication(*big, 5, CSTA_APP_RESPONSE, "0044", "", -1, nullptr));
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    const std::string answer = textOf(got[0]);
    EXPECT_EQ(answer.substr(4, 4), "0044");
    EXPECT_NE(answer.find("<systemResourceAvailability>resourceLimitExceeded</systemResourceAvailability>"),
              std::string::npos);

    const int before = CstaVytMessage::OversizeEventsDropped();
    EXPECT_FALSE(CstaVytMessage::CstaSendXMLToApplication(*big, 5, CSTA_APP_EVENT, "", "", -1, nullptr));
    EXPECT_EQ(CstaVytMessage::OversizeEventsDropped(), before + 1);
    EXPECT_TRUE(drain().empty());
}

// While the main loop holds texts, those for one connection are joined into
// one transport message until a text for another connection, another
// message to the transport, a long text, the end of the burst or too many
// handled messages send them: each connection's bytes come in their order.
TEST_F(CstaSenders, HeldTextsAreJoinedPerConnectionAndKeepTheirOrder)
{
    connection(5);
    connection(6);
    const auto text = [](char c, std::size_t n) { return std::string(n, c); };
    const auto send = [](const std::string& t, int32_t handle) {
        ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToTTUD(t.data(), t.size(), handle, -1), 0);
    };
    cCstaHeldTexts::hold(true);
    send(text('a', 10), 5);
    send(text('b', 20), 5);
    EXPECT_EQ(cCstaHeldTexts::heldTexts(), 2);
    EXPECT_TRUE(drain().empty()) << "held until something sends them";
    send(text('c', 5), 6);                                           // another connection
    send(text('d', 16383 - 5), 6);                                   // joined up to a piece
    send(text('e', 1), 6);                                           // one byte more: its own message
    send(text('f', 16384), 5);                                       // a long text: sent in pieces, at once
    ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToTTUD(SRS_TTUD_CON_CLOSE_MSG, "x", 1, 5, nullptr), 0);
    send(text('g', 3), 5);
    for (int i = 0; i < cCstaHeldTexts::kMaxHeldMessages; ++i)
        cCstaHeldTexts::messageHandled();
    send(text('h', 4), 5);
    cCstaHeldTexts::hold(false);
    EXPECT_EQ(cCstaHeldTexts::heldTexts(), 0);
    send(text('i', 2), 5);
    const std::vector<sGot> got = drain();
    std::vector<std::string> seen;
    for (const sGot& g : got)
    {
        if (g.type != SRS_TTUD_OUT_MSG)
        {
            seen.push_back("type " + std::to_string(g.type));
            continue;
        }
        ttudMessageOut_t head;
        std::memcpy(&head, g.body.data(), sizeof head);
        EXPECT_EQ(g.body.size(), TTUD_OUT_HEAD_SIZE + static_cast<std::size_t>(head.length));
        seen.push_back(std::to_string(head.conHdl) + ":" + textOf(g));
    }
    const std::vector<std::string> expected = {
        "5:" + text('a', 10) + text('b', 20),
        "6:" + text('c', 5) + text('d', 16383 - 5),
        "6:" + text('e', 1),
        "5:" + text('f', 16383),
        "5:" + text('f', 1),
        "type " + std::to_string(SRS_TTUD_CON_CLOSE_MSG),
        "5:" + text('g', 3),
        "5:" + text('h', 4),
        "5:" + text('i', 2),
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(seen[i], expected[i]) << i;
}

// The caller's own copy (disposable) loses the list in place, any other
// element is left whole: the texts are the same.
TEST_F(CstaSenders, ExtendedServicesPermittedIsStrippedUnlessEnabled)
{
    connection(5);
    const std::string esp = "extensions/privateData/private/extendedServicesPermitted";
    const auto event = [&esp](bool other) {
        auto e = cElementBase::Create(GetCSTATags().GetIdFromString("DeliveredEvent"), GetCSTATags());
        e->SetData(esp + "/x", "1");
        if (other)
            e->SetData("extensions/privateData/private/other", "2");
        return e;
    };
    for (const bool other : {false, true})
    {
        std::string texts[2];
        for (const bool disposable : {false, true})
        {
            SCOPED_TRACE(std::string(other ? "with" : "without") + " other private data, " +
                         (disposable ? "disposable" : "kept"));
            auto e = event(other);
            ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, 5, CSTA_APP_EVENT, "", "", -1, nullptr, disposable));
            std::vector<sGot> got = drain();
            ASSERT_EQ(got.size(), 1u);
            texts[disposable] = textOf(got[0]);
            EXPECT_EQ(texts[disposable].find("extendedServicesPermitted"), std::string::npos);
            EXPECT_EQ(texts[disposable].find("<other>2</other>") != std::string::npos, other);
            EXPECT_EQ(texts[disposable].find("extensions") != std::string::npos, other);
            EXPECT_EQ(e->HasElement(esp), !disposable);
        }
        EXPECT_EQ(texts[0], texts[1]);
    }
}

// The lines of a send to an application's transport: the strip of the
// extended list and the end of its stripped form, each cut of a long text,
// each transport message sent.
TEST_F(CstaSenders, TransportSendsTraceTheirStripCutsAndSends)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctitransportlines", CSTA_TRC_ERR | CSTA_TRC_DET));
    connection(5);
    for (const bool disposable : {false, true})
    {
        SCOPED_TRACE(disposable ? "disposable" : "kept");
        auto e = cElementBase::Create(GetCSTATags().GetIdFromString("DeliveredEvent"), GetCSTATags());
        e->SetData("extensions/privateData/private/extendedServicesPermitted/x", "1");
        trace.mark();
        ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, 5, CSTA_APP_EVENT, "", "", -1, nullptr, disposable));
        std::string traced = trace.since();
        const std::size_t strip = traced.find("LVL1: stripExtendedServicesPermitted()\n");
        EXPECT_NE(strip, std::string::npos) << traced;
        const std::size_t deleted = traced.find("LVL1: p_xml_oj deleted\n");
        EXPECT_NE(deleted, std::string::npos) << traced;
        EXPECT_LT(strip, deleted);
        EXPECT_NE(traced.find("LVL1: Successfully sent message to TTUD through VYT.  Returning 0\n"), std::string::npos)
            << traced;
        drain();
        // Nothing to strip: nothing is deleted.
        auto plain = cElementBase::Create(GetCSTATags().GetIdFromString("DeliveredEvent"), GetCSTATags());
        trace.mark();
        ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*plain, 5, CSTA_APP_EVENT, "", "", -1, nullptr, disposable));
        traced = trace.since();
        EXPECT_NE(traced.find("stripExtendedServicesPermitted()"), std::string::npos) << traced;
        EXPECT_EQ(traced.find("p_xml_oj deleted"), std::string::npos) << traced;
        drain();
    }
    const std::string text(16384, 'x');
    trace.mark();
    ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToTTUD(text.data(), text.size(), 5, -1), 0);
    const std::string traced = trace.since();
    const std::string loopLine = "SendToTTUD loop of size 16384 with left_to_send 16384 len_to_send 16383 p_msg_block ";
    const std::size_t at = traced.find(loopLine);
    ASSERT_NE(at, std::string::npos) << traced;
    // The block's address in bare hexadecimal digits.
    const std::string address = traced.substr(at + loopLine.size(), traced.find('\n', at) - at - loopLine.size());
    EXPECT_FALSE(address.empty());
    EXPECT_EQ(address.find_first_not_of("0123456789abcdef"), std::string::npos) << address;
    EXPECT_NE(traced.find("len_to_send 1 p_msg_block"), std::string::npos) << traced;
    drain();
    cCtigateTraceFile::quiet();
}

// A phone over uaCSTA is sent no request: refused as a failed send, not
// counted as a text too long for its frame. A ready text for it keeps each
// valid character of a short invoke id, and one that does not parse is
// traced as such.
TEST_F(CstaSenders, UaCstaSendsRefuseRequestsAndReadyTextsKeepTheirInvokeIds)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctiuacstasends", CSTA_TRC_ERR | CSTA_TRC_INT));
    connection(CstaConnectionRecord::SIP_HANDLE, CONN_TYPE_SIP);
    auto request = cElementBase::Create(GetCSTATags().GetIdFromString("MakeCall"), GetCSTATags());
    const int before = CstaVytMessage::OversizeEventsDropped();
    trace.mark();
    EXPECT_FALSE(CstaVytMessage::CstaSendXMLToApplication(*request, CstaConnectionRecord::SIP_HANDLE, CSTA_APP_REQUEST,
                                                          "0007", "2001", -1, nullptr));
    std::string traced = trace.since();
    EXPECT_NE(traced.find("LVL1: Failed to send message to CSTA Application to connHdl=-1 and connnectionType=1\n"),
              std::string::npos)
        << traced;
    EXPECT_EQ(traced.find("exceeds"), std::string::npos) << traced;
    EXPECT_EQ(CstaVytMessage::OversizeEventsDropped(), before);

    const std::string xml = "<DeliveredEvent><callingDevice>2001</callingDevice></DeliveredEvent>";
    std::string framed;
    ASSERT_TRUE(CstaBuildFrame("0000", xml, framed));
    framed.replace(4, 4, std::string("1\0" "5A", 4));
    trace.mark();
    EXPECT_TRUE(CstaVytMessage::CstaSendBufferToApplication(framed.data(), framed.size(),
                                                            CstaConnectionRecord::SIP_HANDLE, CSTA_APP_EVENT, "2001"));
    traced = trace.since();
    EXPECT_NE(traced.find("data=105A<"), std::string::npos) << traced;
    // The XML is what the header's length gives: bytes behind the frame are
    // not read as its text.
    const std::string trailed = framed + "<junk";
    trace.mark();
    EXPECT_TRUE(CstaVytMessage::CstaSendBufferToApplication(trailed.data(), trailed.size(),
                                                            CstaConnectionRecord::SIP_HANDLE, CSTA_APP_EVENT, "2001"));
    traced = trace.since();
    EXPECT_NE(traced.find("data=105A<"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("Could not parse"), std::string::npos) << traced;

    std::string broken;
    ASSERT_TRUE(CstaBuildFrame("0001", "<DeliveredEvent><callingDevice>", broken));
    trace.mark();
    EXPECT_FALSE(CstaVytMessage::CstaSendBufferToApplication(broken.data(), broken.size(),
                                                             CstaConnectionRecord::SIP_HANDLE, CSTA_APP_EVENT, "2001"));
    traced = trace.since();
    const std::size_t parse = traced.find("LVL1: Could not parse data XML\n<DeliveredEvent>");
    EXPECT_NE(parse, std::string::npos) << traced;
    EXPECT_NE(traced.find(" * ", parse), std::string::npos) << traced;
    drain();
    cCtigateTraceFile::quiet();
}

// A marshalled request to the engine is traced with its print-out before it
// is sent.
TEST_F(CstaSenders, AMarshalledRequestIsTracedAsItIsSent)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctisendrequest", CSTA_TRC_ERR | CSTA_TRC_INT));
    cCstaEventElement request;
    request.setEvent(CSTA_EVENT_DELIVERED);
    ASSERT_EQ(CstaVytMessage::CstaSendRequestToUce(SELF, "000000010000002A", "C0C0C0C0C0C0C0C0C0C0C0C0C0C0C001", 1,
                                                   request),
              0);
    const std::string traced = trace.since();
    std::string printed;
    request.PrintElements(printed);
    EXPECT_NE(traced.find("LVL1: Sending request\n" + printed), std::string::npos) << traced;
    const std::vector<sGot> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, SRS_UCE_MSG_TYPE);
    // The source context: the text's first 15 characters and a 0, type 90.
    cCstaBaseMsg head;
    ASSERT_GE(got[0].body.size(), sizeof head);
    std::memcpy(static_cast<void*>(&head), got[0].body.data(), sizeof head);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.m_sourceContext.contextName), 16),
              std::string("000000010000002", 15) + '\0');
    EXPECT_EQ(head.m_sourceContext.contextType, 90);
    cCtigateTraceFile::quiet();
}

// While an older peer version is in the node (the setting read from the
// configuration), a received compact engine message is expanded before it is
// handled and one that is no compact form goes on as received; with the
// current version nothing is converted.
TEST_F(CstaSenders, ReceivedMessagesAreConvertedWhileAnOlderVersionIsInTheNode)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctirollingupgrade", CSTA_TRC_ERR | CSTA_TRC_INF));
    auto setup = std::make_unique<cUceSetup>(UCE_MSGTYPE_SETUPREQUEST);
    std::memcpy(setup->m_sourceContext.contextName, "000000010000002A", 16);
    setup->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CSTA;
    setup->m_calledParty.setE164Address("5001");
    setup->m_callingParty.m_address.setE164Address("3001");
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    const auto whole = static_cast<int32_t>(sizeof(cUceSetup));
    const std::string plain = "not compact";
    VytComMsgInfo_t info{};
    for (const int version : {15, 16})
    {
        SCOPED_TRACE(version);
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/MaxCSTAConnections = 2\nQuv/Main/OldSwVersion = " << version
                                              << "\n";
        CstaVytData::ReadAll();
        ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToUce(SELF, SRS_UCE_MSG_TYPE, setup.get(), whole), 0);
        VytComMsg_t notCompact{SRS_UCE_MSG_TYPE, VYT_COM_MSG_VERSION, static_cast<int32_t>(plain.size()),
                               const_cast<char*>(plain.data())};
        ASSERT_EQ(VytComSendMessage(SELF, &notCompact, 0), VytSuccess);
        trace.mark();
        VytComMsg_t m{};
        ASSERT_EQ(CstaVytMessage::CstaReceiveVytMsg(&m, &info), 0);
        EXPECT_EQ(m.type, SRS_UCE_MSG_TYPE);
        EXPECT_EQ(m.version, VYT_COM_MSG_VERSION);
        if (version == 15)
        {
            ASSERT_EQ(static_cast<uint32_t>(m.length), setup->sendLength());
            EXPECT_EQ(std::memcmp(m.data, setup.get(), setup->sendLength()), 0);
        }
        else
            EXPECT_LT(static_cast<uint32_t>(m.length), setup->sendLength());
        std::free(m.data);
        std::string traced = trace.since();
        const std::size_t converting = traced.find("Rolling Upgrade undergoing: converting the VYT message received...");
        EXPECT_EQ(converting != std::string::npos, version == 15) << traced;
        EXPECT_EQ(traced.find("Message converted successfully; using the convereted message") != std::string::npos,
                  version == 15)
            << traced;

        trace.mark();
        VytComMsg_t p{};
        ASSERT_EQ(CstaVytMessage::CstaReceiveVytMsg(&p, &info), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(p.data), static_cast<std::size_t>(p.length)), plain);
        std::free(p.data);
        traced = trace.since();
        EXPECT_EQ(traced.find("Message conversion failed; using the recevied data") != std::string::npos, version == 15)
            << traced;
    }
    std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/MaxCSTAConnections = 2\n";
    CstaVytData::ReadAll();
    EXPECT_EQ(WiBOldSwVersion, 16);
    drain();
    cCtigateTraceFile::quiet();
}

TEST_F(CstaSenders, NewConnectionsNeedAnApplicationAndRoomUnderTheLimit)
{
    ttudConNew_t m{};
    m.msgType = SRS_TTUD_CON_NEW_MSG;
    m.remoteAddr.setIPAddress("127.0.0.7");
    m.remotePort = 40000;
    m.localAddr.setIPAddress("127.0.0.1");
    m.localPort = 1040;
    m.conHdl = 1;
    EXPECT_FALSE(CstaTtud::ProcessNewConnection(m, SELF, false));
    EXPECT_TRUE(CstaTtud::ProcessNewConnection(m, SELF, true));
    m.conHdl = 2;
    EXPECT_TRUE(CstaTtud::ProcessNewConnection(m, SELF, true));
    m.conHdl = 3;
    EXPECT_FALSE(CstaTtud::ProcessNewConnection(m, SELF, true));
    const std::vector<sGot> got = drain();
    std::vector<int32_t> types;
    int statusRequests = 0;
    for (const sGot& g : got)
    {
        if (g.type == SRS_TTUD_OUT_MSG)
        {
            // Each accepted link is sent SystemStatus "enabled" as a request.
            EXPECT_NE(textOf(g).find("<systemStatus>enabled</systemStatus>"), std::string::npos);
            ++statusRequests;
        }
        else
            types.push_back(g.type);
    }
    EXPECT_EQ(statusRequests, 2);
    EXPECT_EQ(types, (std::vector<int32_t>{SRS_TTUD_CON_CLOSE_MSG, SRS_TTUD_CON_ACCEPT_MSG, SRS_TTUD_CON_ACCEPT_MSG,
                                           SRS_TTUD_CON_CLOSE_MSG}));
    char proc[16];
    ASSERT_EQ(CstaConnectionRecord::getTTUDProc(2, proc), 0);
    EXPECT_STREQ(proc, SELF);
    int count = 0;
    CstaConnectionRecord::countCstaConnectionRecordsInMemory(count);
    EXPECT_EQ(count, 2);
}

namespace
{
// Lines of the operator log that hold the text.
int opLogLinesWith(const std::string& needle)
{
    std::ifstream in(OpLogFilePath());
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

// A new connection of the application at 127.0.0.7 to the TCP listener.
ttudConNew_t newConnectionFromApplication()
{
    ttudConNew_t m{};
    m.msgType = SRS_TTUD_CON_NEW_MSG;
    m.remoteAddr.setIPAddress("127.0.0.7");
    m.localAddr.setIPAddress("127.0.0.1");
    m.localPort = 1040;
    return m;
}
} // namespace

// The operator log rates a connection refused at the limit as severity 1
// and an application connected (routine) as severity 4.
TEST_F(CstaSenders, ConnectionReportsCarryTheirSeverities)
{
    const int connectedBefore = opLogLinesWith("sev=4 evt=0x60007 CSTA Application connected (hdl=301)");
    const char* const refused =
        "sev=1 evt=0x60006 CTIGATE has rejected new connection request to 127.0.0.1:1040 from 127.0.0.7:42002";
    const int refusedBefore = opLogLinesWith(refused);
    ttudConNew_t m = newConnectionFromApplication();
    for (int i = 0; i < 3; ++i)
    {
        m.conHdl = 300 + i;
        m.remotePort = static_cast<uint16_t>(42000 + i);
        EXPECT_EQ(CstaTtud::ProcessNewConnection(m, SELF, true), i < 2);
    }
    drain();
    EXPECT_EQ(opLogLinesWith("sev=4 evt=0x60007 CSTA Application connected (hdl=301)"), connectedBefore + 1);
    EXPECT_EQ(opLogLinesWith(refused), refusedBefore + 1);
}

// A flood of connections is not a flood of operator-log lines: the first
// refusals and acceptances are written whole, the rest counted for the
// summary the burst ends with.
TEST_F(CstaSenders, AFloodOfConnectionsIsTheirFirstLinesInTheOperatorLog)
{
    ttudConNew_t m = newConnectionFromApplication();
    for (int i = 0; i < 50; ++i)
    {
        m.conHdl = 100 + i;
        m.remotePort = static_cast<uint16_t>(40000 + i);
        EXPECT_FALSE(CstaTtud::ProcessNewConnection(m, SELF, false));
    }
    // Two accepted (the limit), then refused at the limit.
    for (int i = 0; i < 30; ++i)
    {
        m.conHdl = 200 + i;
        m.remotePort = static_cast<uint16_t>(41000 + i);
        EXPECT_EQ(CstaTtud::ProcessNewConnection(m, SELF, true), i < 2);
    }
    drain();
    EXPECT_EQ(opLogLinesWith("CSTA Application connection refused: no application record (rip=127.0.0.7:"), 10);
    EXPECT_EQ(opLogLinesWith("CSTA Application connected (hdl="), 2);
    EXPECT_EQ(opLogLinesWith("because the maximum number of connections (2) have already been established"), 10);
}

TEST(CstaTtudLayout, ListenerRegistrationAndGroups)
{
    CstaVytData::ReadAll();
    cMsgIPAddress a;
    a.setIPAddress("127.0.0.1");
    const ttudRegisterMsg_t tls = CstaTtud::BuildRegister(a, true, "ctigate_G1");
    EXPECT_EQ(tls.m_transport, WIB_TT_TLS);
    EXPECT_EQ(tls.m_sslType, SSL_TYPE_CSTA_TLS);
    EXPECT_EQ(tls.m_conMgmtMode, TTUD_CON_MGMT_NOTIFY);
    EXPECT_STREQ(tls.m_pluginName, TTUD_CSTA_PLUGIN);
    EXPECT_STREQ(tls.m_params, "ctigate_G1");
    EXPECT_EQ(tls.m_paramLen, 10);
    const ttudRegisterMsg_t tcp = CstaTtud::BuildRegister(a, false, "ctigate_G1");
    EXPECT_EQ(tcp.m_sslType, SSL_TYPE_NONE);
    EXPECT_EQ(tcp.m_port + 1, tls.m_port);
    EXPECT_STREQ(CstaTtud::TransportGroup("ctigate11", false), "ttudGroup1");
    EXPECT_STREQ(CstaTtud::TransportGroup("ctigate11", true), "ttudGroup2");
    EXPECT_STREQ(CstaTtud::TransportGroup("ctigate12", false), "ttudGroup2");
    EXPECT_STREQ(CstaTtud::TransportGroup("ctigate12", true), "ttudGroup1");
}

namespace
{
std::string framed(const std::string& invokeBytes, const std::string& xml, int delta = 0)
{
    const std::size_t total = 8 + xml.size() + static_cast<std::size_t>(delta);
    std::string f(4, '\0');
    f[2] = static_cast<char>((total >> 8) & 0xFF);
    f[3] = static_cast<char>(total & 0xFF);
    return f + invokeBytes + xml;
}

class CstaParserStage : public CstaSenders
{
protected:
    // Runs the stage on a frame from connection 5; the error text sent back
    // (empty when none) and whether an element was made.
    bool run(const std::string& frame, std::string& error, std::string& invokeId)
    {
        cMessage m;
        auto* w = new tsMessageWrapper();
        m.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        char* copy = static_cast<char*>(std::malloc(frame.size() + 1));
        std::memcpy(copy, frame.data(), frame.size());
        copy[frame.size()] = '\0';
        w->TakeText(copy);
        w->m_payloadLength = static_cast<int32_t>(frame.size());
        w->m_connHandle = 5;
        w->m_msgType = SRS_TTUD_IN_MSG;
        parser.messageHandler(m, nullptr, SELF);
        error.clear();
        invokeId.clear();
        for (const sGot& g : drain())
        {
            const std::string text = textOf(g);
            invokeId = text.substr(4, 4);
            const std::size_t a = text.find("<operation>"), b = text.find("</operation>");
            if (a != std::string::npos && b != std::string::npos)
                error = text.substr(a + 11, b - a - 11);
        }
        const bool made = w->m_element != nullptr;
        if (made)
        {
            EXPECT_EQ(w->m_msgType, w->m_element->GetTagId());
        }
        return made;
    }
    cParserThread parser;
};

const std::string MONITOR = "<?xml version=\"1.0\"?><MonitorStart><monitorObject><deviceObject>+4930123"
                            "</deviceObject></monitorObject></MonitorStart>";
} // namespace

TEST_F(CstaParserStage, AcceptsARequestAndRefusesBadFramesWithInvalidMsgID)
{
    connection(5);
    std::string error, id;
    EXPECT_TRUE(run(framed("0007", MONITOR), error, id));
    EXPECT_EQ(error, "");

    const struct
    {
        std::string frame;
        const char* id;
    } bad[] = {
        {framed(std::string("12\0\0", 4), "<MonitorStart>"), "1200"},
        {framed("0008", MONITOR, 1), "0008"},                     // L beyond the data
        {framed("0009", MONITOR, -static_cast<int>(MONITOR.size()) - 2), "0009"}, // L < 8
        {framed("0010", std::string("<MonitorStart>\0</MonitorStart>", 29)), "0010"},
        {framed("0011", "<!DOCTYPE x [<!ENTITY a \"b\">]><MonitorStart>&a;</MonitorStart>"), "0011"},
        {framed("0012", "<NoSuchRequest/>"), "0012"},
    };
    for (const auto& c : bad)
    {
        EXPECT_FALSE(run(c.frame, error, id));
        EXPECT_EQ(error, "invalidMsgID");
        EXPECT_EQ(id, c.id);
    }
    // Only L - 8 bytes are read: trailing bytes beyond the frame are ignored.
    EXPECT_TRUE(run(framed("0013", MONITOR) + "<garbage", error, id));
}

TEST_F(CstaParserStage, KeyIdsAndDevicesOfDeviceRequestsAreChecked)
{
    connection(5);
    std::string error, id;
    const struct
    {
        std::string xml;
        bool accepted;
    } cases[] = {
        {"<MonitorStart><monitorObject><deviceObject keyId=\"+4930100\">+4930123</deviceObject></monitorObject>"
         "</MonitorStart>",
         false},
        {"<SnapshotDevice><snapshotObject>+49 (30) 123-4</snapshotObject></SnapshotDevice>", true},
        {"<SnapshotDevice><snapshotObject>49+30</snapshotObject></SnapshotDevice>", false},
        {"<SnapshotDevice><snapshotObject>sip:30123@127.0.0.1</snapshotObject></SnapshotDevice>", true},
        {"<GetDoNotDisturb><device keyId=\"1\">30123</device></GetDoNotDisturb>", false},
        {"<GetDoNotDisturb><device>30123</device></GetDoNotDisturb>", true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(run(framed("0100", c.xml), error, id), c.accepted) << c.xml;
        EXPECT_EQ(error, c.accepted ? "" : "privilegeViolationSpecifiedDevice") << c.xml;
    }
}

namespace
{
bool hasRecord(int32_t handle)
{
    CstaConnectionRecord r;
    return CstaConnectionRecord::getCstaConnectionRecordFromMemory(handle, r) == 0;
}

// Waits (the clean-up runs on the work thread) until the handle's record is gone.
bool recordGone(int32_t handle)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hasRecord(handle))
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Active alarms of event set 217 with that number whose faulty object is
// "YOC-CSTA-Server" and the listener object.
int serverAlarms(int eventNumber, const char* listener)
{
    VytArmCursor_t cur{};
    VytEvtAttr a{};
    int n = 0;
    for (VytResult_t rc = VytArmGetAlarm(217, eventNumber, &cur, &a); rc == VytSuccess; rc = VytArmGetNextAlarm(&cur, &a))
    {
        const char* second = a.faultyObject + std::strlen(a.faultyObject) + 1;
        n += std::strcmp(a.faultyObject, "YOC-CSTA-Server") == 0 && std::strcmp(second, listener) == 0 ? 1 : 0;
    }
    return n;
}

// The error report of the transport for a failed message of ctigate.
std::vector<unsigned char> errorReport(uint32_t failedType, int32_t handle, const char* listener = nullptr)
{
    std::vector<unsigned char> body(tsMessageWrapper::BODY_SIZE, 0);
    std::memcpy(body.data(), &failedType, 4);
    std::memcpy(body.data() + 4, &handle, 4);
    if (listener != nullptr)
    {
        cMsgIPAddress a;
        a.setIPAddress(listener);
        std::memcpy(static_cast<void*>(body.data() + 32), &a, sizeof a);
    }
    return body;
}

int typesSent(const std::vector<sGot>& got, int32_t type)
{
    int n = 0;
    for (const sGot& g : got)
        n += g.type == type ? 1 : 0;
    return n;
}
} // namespace

TEST(CstaTtudLayout, AListenersAlarmObjectIsItsAddressAndPortWithDashes)
{
    cMsgIPAddress v4, v6;
    v4.setIPAddress("10.1.2.3");
    v6.setIPAddress("fd00::17");
    EXPECT_EQ(CstaTtud::ListenerObject(v4, 1040), "10-1-2-3:1040");
    EXPECT_EQ(CstaTtud::ListenerObject(v6, 4061), "fd00::17:4061");
}

// A listener the transport could not open raises its server alarm; when the
// transport drops the listener address, only the application connections on
// that address are cleaned up (no close is sent) and the alarm is cleared.
TEST_F(CstaSenders, ALostListenerAddressEndsOnlyItsApplicationConnectionsAndClearsItsAlarm)
{
    connection(1, CONN_TYPE_TTUD, "127.0.0.1");
    connection(2, CONN_TYPE_TTUD, "127.0.0.2");
    connection(3, CONN_TYPE_SOAP, "127.0.0.1");
    CstaTtud::ProcessError(errorReport(SRS_TTUD_REGISTER_MSG, -1, "127.0.0.1").data());
    EXPECT_EQ(serverAlarms(14, "127-0-0-1:1040"), 1);
    drain();

    ttudConDisconnect_t lost{};
    lost.conHdl = -1;
    lost.addr.setIPAddress("127.0.0.1");
    CstaTtud::Disconnect(lost, SELF);
    EXPECT_TRUE(recordGone(1));
    EXPECT_TRUE(hasRecord(2));
    EXPECT_TRUE(hasRecord(3));
    EXPECT_EQ(typesSent(drain(), SRS_TTUD_CON_CLOSE_MSG), 0);
    EXPECT_EQ(serverAlarms(14, "127-0-0-1:1040"), 0);
}

// A TLS listener refused because the node has no TLS certificate and key
// raises the alarm of that listener, not of the TCP one beside it.
TEST_F(CstaSenders, ATlsListenerWithoutCertificateMarksOnlyItself)
{
    std::vector<unsigned char> report = errorReport(SRS_TTUD_REGISTER_MSG, -1, "127.0.0.1");
    const int32_t reason = TTUD_ERR_TLS_UNAVAILABLE;
    std::memcpy(report.data() + offsetof(ttudError_t, reason), &reason, sizeof reason);
    const uint16_t port = 1041;
    std::memcpy(report.data() + TTUD_ERROR_HEAD_SIZE + offsetof(ttudRegisterMsg_t, m_port), &port, sizeof port);
    CstaTtud::ProcessError(report.data());
    EXPECT_EQ(serverAlarms(14, "127-0-0-1:1041"), 1);
    EXPECT_EQ(serverAlarms(14, "127-0-0-1:1040"), 0);
    drain();
}

// A connection the transport reports lost goes at once and is closed.
TEST_F(CstaSenders, ALostConnectionGoesAtOnceAndIsClosed)
{
    connection(4);
    connection(5);
    ttudConDisconnect_t lost{};
    lost.conHdl = 4;
    CstaTtud::Disconnect(lost, SELF);
    EXPECT_FALSE(hasRecord(4));
    EXPECT_TRUE(hasRecord(5));
    EXPECT_EQ(typesSent(drain(), SRS_TTUD_CON_CLOSE_MSG), 1);
}

// A message of ctigate's that the transport could not deliver: a failed
// send, accept or close ends the connection's records (a failed send also
// closes it); a failed unregistration or any other message changes nothing.
TEST_F(CstaSenders, FailedMessagesOfCtigateEndTheirConnectionsRecords)
{
    const struct
    {
        uint32_t failed;
        bool ends;
        int closes;
    } cases[] = {
        {SRS_TTUD_OUT_MSG, true, 1},
        {SRS_TTUD_CON_ACCEPT_MSG, true, 0},
        {SRS_TTUD_CON_CLOSE_MSG, true, 0},
        {SRS_TTUD_UNREGISTER_MSG, false, 0},
        {SRS_TTUD_CON_NEW_MSG, false, 0},
    };
    constexpr int32_t SENTINEL = 99;
    int32_t handle = 10;
    for (const auto& c : cases)
    {
        connection(handle);
        drain();
        CstaTtud::ProcessError(errorReport(c.failed, handle).data());
        EXPECT_EQ(typesSent(drain(), SRS_TTUD_CON_CLOSE_MSG), c.closes) << std::hex << c.failed;
        if (c.ends)
        {
            EXPECT_TRUE(recordGone(handle)) << std::hex << c.failed;
        }
        else
        {
            // The work thread runs in order: once a later clean-up is done,
            // one for this handle would have been too.
            connection(SENTINEL);
            CstaTtud::ProcessError(errorReport(SRS_TTUD_CON_ACCEPT_MSG, SENTINEL).data());
            ASSERT_TRUE(recordGone(SENTINEL));
            EXPECT_TRUE(hasRecord(handle)) << std::hex << c.failed;
        }
        ++handle;
    }
}

// A listener registration the transport never receives: 20 attempts, then
// the server alarm of the listener.
TEST_F(CstaSenders, AnUndeliverableRegistrationRaisesTheListenersAlarm)
{
    const std::string logical = cstaControl.m_logicalName;
    cstaControl.m_logicalName = "ctigate11";
    cMsgIPAddress a;
    a.setIPAddress("127.0.0.9");
    EXPECT_FALSE(CstaTtud::RegisterWithTtud(a, false, false));
    EXPECT_EQ(serverAlarms(14, "127-0-0-9:1040"), 1);
    // The transport dropping the address clears it.
    cstaControl.m_logicalName = logical;
    ttudConDisconnect_t lost{};
    lost.conHdl = -1;
    lost.addr = a;
    CstaTtud::Disconnect(lost, SELF);
    EXPECT_EQ(serverAlarms(14, "127-0-0-9:1040"), 0);
}

// Outgoing texts are traced as the transport gets them, but the mobile
// client's encrypted SIP password never reaches the trace.
TEST_F(CstaSenders, OutgoingTextsAreTracedWithoutTheEncryptedPassword)
{
    OpRttInit(-1, "ctisendtrace");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_INT), 0);
    OpRttReopen();
    connection(21);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetConfigurationDataResponse>"
                            "<encryptedPassword>c2VjcmV0Q2lwaGVy</encryptedPassword></GetConfigurationDataResponse>";
    std::string frame;
    ASSERT_TRUE(CstaBuildFrame("0042", xml, frame));
    ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToTTUD(frame.data(), frame.size(), 21, 7), 0);
    drain();
    OpRttReopen();
    std::ifstream in(OpRttTraceFilePath());
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t line = trace.find("(+)(SRS_TTUD_OUT_MSG): conHdl=21");
    ASSERT_NE(line, std::string::npos) << OpRttTraceFilePath();
    EXPECT_NE(trace.find("data=0042<?xml", line), std::string::npos);
    EXPECT_NE(trace.find("<encryptedPassword>***</encryptedPassword>", line), std::string::npos);
    EXPECT_EQ(trace.find("c2VjcmV0Q2lwaGVy"), std::string::npos);
}

namespace
{
// The trace file's text from `from` on.
std::string traceSince(std::size_t from)
{
    OpRttReopen();
    std::ifstream in(OpRttTraceFilePath());
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return from < trace.size() ? trace.substr(from) : std::string();
}
} // namespace

// The outgoing trace names the engine context of the message in hand; a
// further copy of a text already traced in full (extra mask 0x8000) shows
// only the name of its first element, and no sequence value.
TEST_F(CstaSenders, CopiesOfATracedTextAreTracedByTheirFirstElementOnly)
{
    OpRttInit(-1, "ctiduptrace");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_INT), 0);
    connection(22);
    std::snprintf(CstaVytMessage::uceCtxStr, sizeof CstaVytMessage::uceCtxStr, "%s", "00C1A2B3");

    std::string frame;
    ASSERT_TRUE(CstaBuildFrame("0043", "<?xml version=\"1.0\"?><MakeCallResponse><callingDevice>1</callingDevice>"
                                       "</MakeCallResponse>", frame));
    std::size_t mark = traceSince(0).size();
    ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToTTUD(frame.data(), frame.size(), 22, 5), 0);
    std::string trace = traceSince(mark);
    EXPECT_NE(trace.find("(+)(SRS_TTUD_OUT_MSG): conHdl=22, seqNum=0x5,"), std::string::npos) << trace;
    EXPECT_NE(trace.find("uce_ctx=00C1A2B3, data=0043<?xml"), std::string::npos) << trace;

    const std::string longName(80, 'N');
    const struct
    {
        std::string xml;
        std::string name;
    } cases[] = {
        {"<?xml version=\"1.0\"?><EventA xmlns=\"urn:x\"><b/></EventA>", "EventA"},
        {"<EventB><callID>7</callID></EventB>", "EventB"},
        {"<EventC/>", "EventC"},
        {"<" + longName + "/>", longName.substr(0, 63)},
    };
    OpRttXtraMask = static_cast<int>(CSTA_TRX_DUPLICATE);
    for (const auto& c : cases)
    {
        ASSERT_TRUE(CstaBuildFrame("9999", c.xml, frame)) << c.xml;
        mark = traceSince(0).size();
        ASSERT_EQ(CstaVytMessage::CstaSendVytMsgToTTUD(frame.data(), frame.size(), 22, 5), 0);
        trace = traceSince(mark);
        EXPECT_NE(trace.find("(+)(SRS_TTUD_OUT_MSG): Duplicate from above - conHdl=22, seqNum=0xffffffff,"),
                  std::string::npos)
            << trace;
        EXPECT_NE(trace.find("uce_ctx=00C1A2B3, data=9999<" + c.name + ">\n"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("/>"), std::string::npos) << "the text is not repeated: " << trace;
        EXPECT_EQ(trace.find("</"), std::string::npos) << "the text is not repeated: " << trace;
    }
    OpRttXtraMask = 0;
    CstaVytMessage::uceCtxStr[0] = '\0';
    drain();
}

// A null text handed to the message library's texts is reported by the
// tools-assertion hook in the trace and the operator log; nothing else
// happens.
TEST_F(CstaSenders, ANullTextReachesTheTraceAndTheOperatorLog)
{
    OpRttInit(-1, "ctiassert");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_ERR), 0);
    VString::SetAssertionHook(TraceToolsAssertion);
    const std::size_t mark = traceSince(0).size();
    VString v;
    v.Set("12");
    const char* none = nullptr;
    v.Append(none);
    VString::SetAssertionHook(nullptr);
    EXPECT_STREQ(v.c_str(), "12");
    EXPECT_NE(traceSince(mark).find("CTIGATE Tools library had an assertion error (text != nullptr) from "),
              std::string::npos);
    std::ifstream in(OpLogFilePath());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("CTIGATE Tools library had an assertion error (text != nullptr)"), std::string::npos)
        << OpLogFilePath();
}

// ---- the application listeners of the restart management ---------------------------------

namespace
{
// A listener registration or unregistration as the transport gets it.
struct sListenerMsg
{
    int32_t type = 0;
    std::string group;
    int32_t transport = 0;
    std::string addr;
    uint16_t port = 0;
    bool operator==(const sListenerMsg&) const = default;
};

std::ostream& operator<<(std::ostream& os, const sListenerMsg& m)
{
    return os << (m.type == SRS_TTUD_REGISTER_MSG ? "register " : "unregister ") << m.group << ' ' << m.transport
              << ' ' << m.addr << ':' << m.port;
}

// A listener: partner node, IPv6, TLS.
using tListener = std::array<bool, 3>;

// Node 1 (this node) and node 2 addresses of the CSTA listeners.
constexpr const char* OWN_V4 = "127.0.0.1";
constexpr const char* PARTNER_V4 = "127.0.0.2";
constexpr const char* OWN_V6 = "fd00::1";
constexpr const char* PARTNER_V6 = "fd00::2";

class CtigateListeners : public CstaSenders
{
protected:
    void SetUp() override
    {
        CstaSenders::SetUp();
        m_logicalName = cstaControl.m_logicalName;
        m_alias = cstaControl.m_alias;
        m_status = cSysStatus::getSysStatus();
        cstaControl.m_logicalName = "ctigate11";
        cstaControl.m_alias = "ctigate_G1";
        // Both transport groups lead to this test process.
        vyttest::writeFile(m_dir + "/run/aliases", std::string("alias ttudGroup1 backup ") + SELF +
                                                       "@1:4:1\nalias ttudGroup2 backup " + SELF + "@1:4:1\n");
    }
    void TearDown() override
    {
        // No stage set outlives its test in the process-wide hooks.
        refreshWatch.setCompletionHandler(nullptr);
        SetCstaReplicationSink(nullptr);
        cUagateMessageHandler::setStageSet(nullptr);
        cSysStatus::setSysStatus(m_status, false);
        cstaControl.m_logicalName = m_logicalName;
        cstaControl.m_alias = m_alias;
        CstaSenders::TearDown();
    }
    // The addresses of both nodes; without fail-over the pair is
    // geo-separated.
    void configure(bool failover, bool tlsDisabled, bool ipv6)
    {
        std::ofstream cfg(m_dir + "/etc/config");
        cfg << "wiB/CSTA/MaxCSTAConnections = 2\n"
            << "CstaAddress/Failover = " << (failover ? "YES" : "NO") << "\n"
            << "Quv/TLS_Disabled = " << (tlsDisabled ? "VytTrue" : "VytFalse") << "\n"
            << "CstaAddress/1/IPv4 = " << OWN_V4 << "\nCstaAddress/2/IPv4 = " << PARTNER_V4 << "\n";
        if (ipv6)
            cfg << "CstaAddress/1/IPv6 = " << OWN_V6 << "\nCstaAddress/2/IPv6 = " << PARTNER_V6 << "\n";
        cfg.close();
        CstaVytData::ReadAll();
    }
    // The listener messages among what was sent to this process.
    static std::vector<sListenerMsg> listenerMessages(const std::vector<sGot>& got)
    {
        std::vector<sListenerMsg> out;
        for (const sGot& g : got)
        {
            if ((g.type != SRS_TTUD_REGISTER_MSG && g.type != SRS_TTUD_UNREGISTER_MSG) ||
                g.body.size() < sizeof(ttudUnregisterMsg_t))
                continue;
            ttudUnregisterMsg_t m;
            std::memcpy(static_cast<void*>(&m), g.body.data(), sizeof m);
            char text[IP_ADDRESS_TEXT_SIZE];
            out.push_back({g.type, g.dest, m.m_transport, m.m_addr.getIPAddressText(text, sizeof text), m.m_port});
        }
        return out;
    }
    // The expected messages of the type for the listeners, given as
    // (partner, IPv6, TLS).
    static std::vector<sListenerMsg> expected(int32_t type, const std::vector<tListener>& listeners)
    {
        std::vector<sListenerMsg> out;
        for (const auto& [partner, v6, tls] : listeners)
            out.push_back({type, partner ? "ttudGroup2" : "ttudGroup1", tls ? WIB_TT_TLS : WIB_TT_TCP,
                           partner ? (v6 ? PARTNER_V6 : PARTNER_V4) : (v6 ? OWN_V6 : OWN_V4),
                           static_cast<uint16_t>(tls ? 1041 : 1040)});
        return out;
    }
    // A backup status for this instance's alias.
    static void backupStatus(cCtigateStages& stages, const char* primary, const char* secondary)
    {
        backupStatusOf(stages, cstaControl.m_alias.c_str(), primary, secondary);
    }
    static void backupStatusOf(cCtigateStages& stages, const char* alias, const char* primary, const char* secondary)
    {
        cMessage msg;
        auto* w = new tsMessageWrapper();
        msg.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        w->m_msgType = VYT_MSG_COM_BACKUPSTATUS;
        VytComBackupStatusMsg_t status{};
        std::snprintf(status.aliasName, sizeof status.aliasName, "%s", alias);
        std::snprintf(status.primary, sizeof status.primary, "%s", primary);
        std::snprintf(status.secondary, sizeof status.secondary, "%s", secondary);
        std::memcpy(w->m_body, &status, sizeof status);
        stages.systemManager(msg, SELF);
    }

    // The systemStatus texts of the SystemStatus requests sent to a connection.
    static std::vector<std::string> statusesTo(const std::vector<sGot>& got, int32_t handle)
    {
        std::vector<std::string> out;
        for (const sGot& g : got)
        {
            if (g.type != SRS_TTUD_OUT_MSG || g.body.size() < TTUD_OUT_HEAD_SIZE)
                continue;
            ttudMessageOut_t head;
            std::memcpy(&head, g.body.data(), sizeof head);
            const std::string text = textOf(g);
            const std::size_t at = text.find("<systemStatus>");
            if (head.conHdl != handle || text.find("<SystemStatus ") == std::string::npos || at == std::string::npos)
                continue;
            const std::size_t from = at + std::strlen("<systemStatus>");
            out.push_back(text.substr(from, text.find('<', from) - from));
        }
        return out;
    }

private:
    std::string m_logicalName;
    std::string m_alias;
    eCstaStatus m_status = CSTA_STATUS_NORMAL;
};
} // namespace

// The listeners go to the transports TCP first (own node and partner, IPv4
// then IPv6), then TLS the same way; the partner's only where its addresses
// move to this node. Unregistering withdraws exactly the same listeners, the
// partner's included.
TEST_F(CtigateListeners, ListenersAreWithdrawnExactlyAsTheyWereRegistered)
{
    using L = tListener;
    const struct
    {
        const char* what;
        bool failover;
        bool tlsDisabled;
        bool ipv6;
        std::vector<L> listeners;
    } cases[] = {
        {"fail-over pair", true, false, true,
         {L{false, false, false}, L{true, false, false}, L{false, true, false}, L{true, true, false},
          L{false, false, true}, L{true, false, true}, L{false, true, true}, L{true, true, true}}},
        {"geo-separated pair", false, false, true,
         {L{false, false, false}, L{false, true, false}, L{false, false, true}, L{false, true, true}}},
        {"TLS disabled", true, true, true,
         {L{false, false, false}, L{true, false, false}, L{false, true, false}, L{true, true, false}}},
        {"IPv4 only", true, false, false,
         {L{false, false, false}, L{true, false, false}, L{false, false, true}, L{true, false, true}}},
    };
    for (const auto& c : cases)
    {
        configure(c.failover, c.tlsDisabled, c.ipv6);
        cCtigateStages stages;
        drain();
        stages.registerListeners();
        EXPECT_TRUE(stages.listenersRegistered()) << c.what;
        EXPECT_EQ(listenerMessages(drain()), expected(SRS_TTUD_REGISTER_MSG, c.listeners)) << c.what;
        stages.unregisterListeners();
        EXPECT_FALSE(stages.listenersRegistered()) << c.what;
        EXPECT_EQ(listenerMessages(drain()), expected(SRS_TTUD_UNREGISTER_MSG, c.listeners)) << c.what;
        // Withdrawn once: a second unregistration sends nothing.
        stages.unregisterListeners();
        EXPECT_TRUE(listenerMessages(drain()).empty()) << c.what;
    }
}

// The shutdown of a primary without a partner: its application links are
// closed and their records cleared before the process ends, and every
// listener it registered at its start (its own and the partner's addresses)
// is withdrawn.
TEST_F(CtigateListeners, ALonePrimarysShutdownClosesItsLinksAndWithdrawsEveryListener)
{
    configure(true, false, true);
    connection(5, CONN_TYPE_TTUD, OWN_V4);
    connection(6, CONN_TYPE_TTUD, PARTNER_V4);
    cCtigateStages stages;
    drain();
    backupStatus(stages, "ctigate11", "");
    const std::vector<tListener> listeners = {{false, false, false}, {true, false, false}, {false, true, false},
                                              {true, true, false},   {false, false, true}, {true, false, true},
                                              {false, true, true},   {true, true, true}};
    ASSERT_EQ(listenerMessages(drain()), expected(SRS_TTUD_REGISTER_MSG, listeners));

    stages.processShutdown();
    const std::vector<sGot> got = drain();
    EXPECT_EQ(typesSent(got, SRS_TTUD_CON_CLOSE_MSG), 2);
    EXPECT_FALSE(hasRecord(5));
    EXPECT_FALSE(hasRecord(6));
    EXPECT_EQ(listenerMessages(got), expected(SRS_TTUD_UNREGISTER_MSG, listeners));
}

// The internal application (the dispatcher process) registers: it gets a
// connection record of its own and is told that the system is enabled; a
// registration from a restarted process renews the record's transport
// process and leaves one record; when it goes, its record goes with it.
TEST_F(CtigateListeners, TheInternalApplicationGetsItsConnectionWhenItRegistersAndLosesItWhenItGoes)
{
    vyttest::writeFile(m_dir + "/run/aliases",
                       std::string("alias ") + CSTA_DISPPROC_ALIAS + " backup " + SELF + "@1:4:1\n");
    cCtigateStages stages;
    drain();
    const auto enabledSent = [](const std::vector<sGot>& got) {
        int n = 0;
        for (const sGot& g : got)
            n += g.type == SRS_CTIGATE_INTERNALSERVICE_MSG && g.dest == CSTA_DISPPROC_ALIAS &&
                         g.body.find("enabled") != std::string::npos
                     ? 1
                     : 0;
        return n;
    };
    const struct
    {
        const char* sender;
    } registrations[] = {{"dispProc11"}, {"dispProc12"}};
    for (const auto& reg : registrations)
    {
        stages.internalApplicationRegistered(reg.sender);
        CstaConnectionRecord r;
        ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(CSTA_INTERNAL_CONN_HANDLE, r), 0)
            << reg.sender;
        EXPECT_EQ(r.m_connType, CONN_TYPE_VYT) << reg.sender;
        EXPECT_STREQ(r.m_ttudProc, reg.sender);
        EXPECT_STREQ(r.m_remoteAddrText, "127.0.0.1") << reg.sender;
        int count = 0;
        ASSERT_EQ(CstaConnectionRecord::countCstaConnectionRecordsInMemory(count), 0);
        EXPECT_EQ(count, 1) << reg.sender;
        EXPECT_EQ(enabledSent(drain()), 1) << reg.sender;
    }
    stages.internalApplicationGone();
    EXPECT_FALSE(hasRecord(CSTA_INTERNAL_CONN_HANDLE));
}

// In a geo-separated pair the connections the partner's transport accepted
// on the partner's address end with every later status that keeps this
// instance the primary (the partner, and its transport with it, may be gone);
// those on the own address stay.
TEST_F(CtigateListeners, AGeoSeparatedPrimaryDropsThePartnersConnectionsAtEachLaterStatus)
{
    configure(false, false, false);
    connection(7, CONN_TYPE_TTUD, OWN_V4);
    connection(8, CONN_TYPE_TTUD, PARTNER_V4);
    cCtigateStages stages;
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctigeocleanup", CSTA_TRC_ERR | CSTA_TRC_INF));
    backupStatus(stages, "ctigate11", "");
    EXPECT_TRUE(hasRecord(8)) << "the first status after the start keeps every connection";
    trace.mark();
    backupStatus(stages, "ctigate11", "");
    EXPECT_TRUE(recordGone(8));
    EXPECT_TRUE(hasRecord(7));
    const std::string traced = trace.since();
    EXPECT_NE(traced.find(std::string("LVL1: GeoSeparated: cleaning up connections for partner IP ") + PARTNER_V4 +
                          "\n"),
              std::string::npos)
        << traced;
    EXPECT_NE(traced.find("LVL1: Cleaning up connection record 8\n"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("Cleaning up connection record 7"), std::string::npos) << traced;
    cCtigateTraceFile::quiet();
}

// A backup status of an alias this instance is no member of gives it no
// role: every shared record is deleted with replication and the system is
// reported enabled, and the role stays as it was. At the start the instance
// is starting no longer: the next status of its own alias takes the
// fail-over path, still without a role before it.
TEST_F(CtigateListeners, ABackupStatusOfAnotherAliasDeletesEverySharedRecordAndLeavesTheRole)
{
    const struct
    {
        const char* what;
        bool activeBefore;
        const char* nextStatusLine;
    } cases[] = {
        {"at the start", false, "LVL1: Startup=no myrole 999999 newrole 1 m_partnerRunning=false partnerRunning=false\n"},
        {"while active", true, "LVL1: Startup=no myrole 1 newrole 1 m_partnerRunning=false partnerRunning=false\n"},
    };
    configure(true, true, false);
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctiotheralias", CSTA_TRC_ERR | CSTA_TRC_INF | CSTA_TRC_DET));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cSysStatus::reset();
        cCtigateStages stages;
        trace.mark();
        if (c.activeBefore)
        {
            backupStatus(stages, "ctigate11", "");
            EXPECT_NE(trace.since().find("LVL1: Startup=yes myrole 999999 newrole 1 "), std::string::npos)
                << trace.since();
        }
        connection(5, CONN_TYPE_TTUD, OWN_V4);
        connection(6, CONN_TYPE_TTUD, OWN_V4);
        drain();
        trace.mark();
        backupStatusOf(stages, "ctigate_G9", "ctigate11", "");
        const std::string traced = trace.since();
        for (const char* line :
             {"LVL1: Backup status message: this process ctigate11 is a member of alias ctigate_G1, not of ctigate_G9.\n",
              "LVL1: Failed to determine that this is active or standby.  Will delete call records.\n",
              "LVL1: Successfully deleted call context data, replication flag = 1.\n",
              "LVL1: Successfully deleted ACD Agent data, replication flag = 1.\n",
              "LVL1: Successfully deleted ACD Group data, replication flag = 1.\n",
              "LVL1: Successfully deleted AppSession data, replication flag = 1.\n",
              "LVL1: Changed startup flag to false.\n"})
            EXPECT_NE(traced.find(line), std::string::npos) << line << traced;
        EXPECT_EQ(traced.find("This process ctigate11 is primary"), std::string::npos) << traced;
        EXPECT_FALSE(hasRecord(5));
        EXPECT_FALSE(hasRecord(6));
        // "enabled" is reported (and falls back to normal at once).
        EXPECT_NE(traced.find("LVL1: New status reported 4\n"), std::string::npos) << traced;
        EXPECT_FALSE(stages.startupPending());
        EXPECT_EQ(stages.listenersRegistered(), c.activeBefore) << "the role and its listeners stay as they were";
        trace.mark();
        backupStatus(stages, "ctigate11", "");
        EXPECT_NE(trace.since().find(c.nextStatusLine), std::string::npos) << trace.since();
        drain();
    }
    cCtigateTraceFile::quiet();
}

// Once the partner's records are all in, an active instance supervises again
// the SOAP links whose timers do not run, also when its listeners were not
// waiting for the records.
TEST_F(CtigateListeners, AnActiveInstanceChecksItsSoapLinksWhenThePartnersRecordsAreIn)
{
    configure(true, false, false);
    vyttest::writeFile(m_dir + "/run/aliases", std::string("alias ttudGroup1 backup ") + SELF +
                                                   "@1:4:1\nalias ttudGroup2 backup " + SELF + "@1:4:1\nalias " +
                                                   CSTA_SOAP_GATEWAY_ALIAS + " backup " + SELF + "@1:4:1\n");
    cCtigateStages stages;
    backupStatus(stages, "ctigate11", "");
    // A SOAP link comes in while the records are fetched.
    std::vector<int> asked;
    SetCstaReplicationSink([&](const sRemoteMethodCall& c) { asked.push_back(c.objectId); });
    stages.fetchRecordsFromPartner();
    ASSERT_FALSE(asked.empty());
    connection(CstaConnectionRecord::FIRST_SOAP_HANDLE, CONN_TYPE_SOAP, OWN_V4);
    drain();
    refreshWatch.SetCallRouteContextRefresh(false);
    for (int slot = 0; slot < REFRESH_SLOTS; ++slot)
        if (refreshWatch.InProgress(static_cast<eCstaRefreshSlot>(slot)))
            refreshWatch.Set(static_cast<eCstaRefreshSlot>(slot), false);
    int toGateway = 0;
    for (const sGot& g : drain())
        toGateway += g.dest == CSTA_SOAP_GATEWAY_ALIAS ? 1 : 0;
    EXPECT_EQ(toGateway, 1) << "the SystemStatus request that starts the link's supervision";
}

// The first backup status naming this instance primary reports the status
// "normal" to every connection of the stores. When the node started this
// process again after it ended, those connections are the ones the ended
// process served (kept in the store files), and what it had taken in and not
// handled, and what the call engines sent while none ran, is gone: they are
// told "messagesLost" behind "normal", so that their applications take
// snapshots of what they monitor. A first start reports "normal" only. The
// status stands at normal after either.
TEST_F(CtigateListeners, ARestartedPrimaryTellsTheKeptConnectionsThatMessagesWereLost)
{
    const VytComRegInfo_t registration = cstaControl.m_regInfo;
    const struct
    {
        int32_t restarted;
        std::vector<std::string> told;
    } cases[] = {
        {1, {"normal", "messagesLost"}},
        {0, {"normal"}},
    };
    configure(true, true, false);
    connection(5, CONN_TYPE_TTUD, OWN_V4);
    connection(6, CONN_TYPE_TTUD, OWN_V4);
    for (const auto& c : cases)
    {
        cSysStatus::reset();
        cstaControl.m_regInfo.restarted = c.restarted;
        cCtigateStages stages;
        drain();
        backupStatus(stages, "ctigate11", "");
        const std::vector<sGot> got = drain();
        for (int32_t handle : {5, 6})
            EXPECT_EQ(statusesTo(got, handle), c.told) << "restarted=" << c.restarted << " connection " << handle;
        EXPECT_EQ(cSysStatus::getSysStatus(), CSTA_STATUS_NORMAL) << "restarted=" << c.restarted;
    }
    cstaControl.m_regInfo = registration;
}

// messagesLost is reported and falls back at once; a lasting status other
// than normal stands behind it and is reported again, so that the
// applications' last word is the status that holds.
TEST_F(CtigateListeners, AMessagesLostReportLeavesALastingStatusStanding)
{
    const struct
    {
        eCstaStatus before;
        std::vector<std::string> told;
        eCstaStatus after;
    } cases[] = {
        {CSTA_STATUS_NORMAL, {"messagesLost"}, CSTA_STATUS_NORMAL},
        {CSTA_STATUS_OVERLOAD_REACHED, {"messagesLost", "overloadReached"}, CSTA_STATUS_OVERLOAD_REACHED},
        {CSTA_STATUS_PARTIALLY_DISABLED, {"messagesLost", "partiallyDisabled"}, CSTA_STATUS_PARTIALLY_DISABLED},
        {CSTA_STATUS_DISABLED, {"messagesLost", "disabled"}, CSTA_STATUS_DISABLED},
    };
    connection(5, CONN_TYPE_TTUD, OWN_V4);
    for (const auto& c : cases)
    {
        cSysStatus::reset();
        cSysStatus::setSysStatus(c.before, false);
        drain();
        cSysStatus::reportMessagesLost();
        EXPECT_EQ(statusesTo(drain(), 5), c.told) << cSysStatus::getSysStatusString(c.before);
        EXPECT_EQ(cSysStatus::getSysStatus(), c.after) << cSysStatus::getSysStatusString(c.before);
    }
}

// The receive loop's looks into the stand-alone queue: a queue that gave a
// message is looked into again at once, an empty one a tick later, a queue
// the node does not have a second later.
TEST(CstaStandAloneQueuePoll, LooksAgainByWhatTheLastLookGave)
{
    using namespace std::chrono_literals;
    const cStandAloneQueuePoll::tClock::time_point t0{1h};
    const struct
    {
        const char* what;
        void (cStandAloneQueuePoll::*outcome)(cStandAloneQueuePoll::tClock::time_point);
        std::chrono::milliseconds notYet;
        std::chrono::milliseconds due;
    } cases[] = {
        {"a message", &cStandAloneQueuePoll::taken, -1ms, 0ms},
        {"nothing", &cStandAloneQueuePoll::empty, 9ms, 10ms},
        {"no such queue", &cStandAloneQueuePoll::missing, 999ms, 1000ms},
    };
    for (const auto& c : cases)
    {
        cStandAloneQueuePoll poll;
        EXPECT_TRUE(poll.due(t0)) << "the first look is due at once";
        (poll.*c.outcome)(t0);
        EXPECT_FALSE(poll.due(t0 + c.notYet)) << c.what;
        EXPECT_TRUE(poll.due(t0 + c.due)) << c.what;
    }
}

// The transport's connection messages are traced at the interface level:
// with only that level on, a new connection, its acceptance, its loss and a
// failed close each leave their line.
TEST_F(CstaSenders, ConnectionMessagesOfTheTransportAreTracedAtTheInterfaceLevel)
{
    OpRttInit(-1, "ctilinktrace");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_INT), 0);
    const std::size_t from = traceSince(0).size();
    ttudConNew_t m = newConnectionFromApplication();
    m.conHdl = 61;
    m.remotePort = 42061;
    ASSERT_TRUE(CstaTtud::ProcessNewConnection(m, SELF, true));
    ttudConDisconnect_t lost{};
    lost.conHdl = 61;
    CstaTtud::Disconnect(lost, SELF);
    CstaTtud::ProcessError(errorReport(SRS_TTUD_CON_CLOSE_MSG, 62, "127.0.0.1").data());
    drain();
    const std::string trace = traceSince(from);
    OpRttSetFacilityMask(OpRttCstaTrid, 0);
    for (const char* text : {"[INT] ", "(SRS_TTUD_CON_NEW_MSG) :(local ip = 127.0.0.1),(local port = 1040),",
                             "CSTA Application connected (hdl=61)(lip=127.0.0.1:1040)(rip=127.0.0.7:42061)",
                             "received a Disconnect Request (SRS_TTUD_CON_DISCONNECT_MSG)",
                             "CSTA is trying to close a connection with handle 62."})
        EXPECT_NE(trace.find(text), std::string::npos) << text << "\n" << trace;
}
