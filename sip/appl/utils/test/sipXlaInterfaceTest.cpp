// Endpoint and route look-ups: contact records from the translation data
// (the five-contact cap, connection paths, server-to-server marking and its
// operator-log report), endpoint data by id and URL, the endpoint type of a
// user at a host, domain provisioning and the location domain; the endpoint
// state of a call and the application settings it gives.
#include "DalChangeWatch.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "OpTime.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaStore.h"
#include "aliasList.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipCmnControl.h"
#include "sipConnHdl.h"
#include "sipContact.h"
#include "sipControl.h"
#include "sipFeatureNotificationApp.h"
#include "sipQMessageDelete.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

namespace
{
class SipXlaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("sipxla_");
        ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
    }
    void SetUp() override
    {
        static int n = 0;
        m_path = vyttest::makeTempDirForProcess("sipxla_db_") + "/t" + std::to_string(++n) + ".db";
        XLA::xlaSetDbPath(m_path);
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        m_savedPath = cConnHdl::defConnPath;
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        sipCmnControl = *m_saved;
        cConnHdl::defConnPath = m_savedPath;
    }

    static void endpoint(int32_t epId, uint32_t attrs2 = 0, uint32_t attrs3 = 0, int32_t accountAuth = 0)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_attributes2 = attrs2;
        ep.m_data.m_attributes3 = attrs3;
        ep.m_data.m_accountAuth = accountAuth;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    }
    // Endpoint 90 with attributes3 0x8000, named "carol" and
    // "carol@host.example" (what the endpoint asks of kEndpointAsks find).
    static void carolAt90()
    {
        endpoint(90, 0, 0x8000, 1);
        ASSERT_EQ(XLA::xlaProvisionAlias("carol", XLA::XLA_ALIAS_KIND_NAME, 90), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("carol@host.example", XLA::XLA_ALIAS_KIND_NAME, 90), 0);
    }
    static void contact(int32_t epId, int32_t id, int32_t connId = 5, int32_t path = 1, uint32_t attrs = 0,
                        const char* domain = "")
    {
        XLA::XlaContact c;
        c.m_bindingId = id;
        std::snprintf(c.m_host, sizeof(c.m_host), "10.0.0.%d", id);
        c.m_port = static_cast<uint16_t>(5060 + id);
        c.m_connId = connId;
        c.m_connPath = path;
        std::snprintf(c.m_contactUri, sizeof(c.m_contactUri), "sip:ep%d@10.0.0.%d", id, id);
        c.m_contactAttrs = attrs;
        std::snprintf(c.m_locationDomain, sizeof(c.m_locationDomain), "%s", domain);
        c.m_srtpMode = 2;
        c.m_value1 = 7;
        c.m_value2 = 9;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, c), 0);
    }
    static int opLogLines(const char* needle)
    {
        std::ifstream in(OpLogFilePath());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find(needle) != std::string::npos)
                ++n;
        return n;
    }

    std::string m_path;
    std::unique_ptr<cSipCmnControl> m_saved;
    int32_t m_savedPath = 0;
};
} // namespace

TEST_F(SipXlaTest, AtMostFiveContactsAreCopiedWholly)
{
    endpoint(10);
    for (int i = 1; i <= 7; ++i)
        contact(10, i, 5, 1, 0, i == 1 ? "east" : "");
    cSipContact out[SIP_MAX_ROUTING_CONTACTS];
    out[1].m_tried = true;
    out[1].m_attempts = 3;
    std::strcpy(out[1].m_locationDomain, "kept");
    int count = -1;
    ASSERT_EQ(sipGetRoutingInformationFromXla(10, out, count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(out[0].m_host, "10.0.0.1");
    EXPECT_EQ(out[0].m_port, 5061);
    EXPECT_EQ(out[0].m_connId, 5);
    EXPECT_EQ(out[0].m_connPath, 1);
    EXPECT_STREQ(out[0].m_contactUri, "sip:ep1@10.0.0.1");
    EXPECT_STREQ(out[0].m_locationDomain, "east");
    EXPECT_EQ(out[0].m_srtpMode, 2);
    EXPECT_EQ(out[0].m_value1, 7);
    EXPECT_EQ(out[0].m_value2, 9);
    EXPECT_FALSE(out[0].m_server2server);
    // An empty location domain leaves the record's own; flags are reset.
    EXPECT_STREQ(out[1].m_locationDomain, "kept");
    EXPECT_FALSE(out[1].m_tried);
    EXPECT_EQ(out[1].m_attempts, 0);
    EXPECT_STREQ(out[4].m_host, "10.0.0.5");
}

TEST_F(SipXlaTest, ConnectionPathRules)
{
    struct
    {
        int32_t connId;
        int32_t path;
        bool switchSourceIp;
        int32_t want;
    } const cases[] = {
        {-1, 2, true, 2},   // no connection, source-IP switching: kept
        {-1, 2, false, 3},  // no connection: the default path
        {4, 7, false, 0},   // above 3: 0
        {4, 2, false, 2},   // with a connection: kept
    };
    endpoint(20);
    cConnHdl::defConnPath = 3;
    int id = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(id);
        ASSERT_EQ(XLA::xlaRemoveContact(id - 1), 0);
        contact(20, id, c.connId, c.path);
        sipCmnControl.m_switchSourceIp = c.switchSourceIp;
        cSipContact out[SIP_MAX_ROUTING_CONTACTS];
        int count = 0;
        ASSERT_EQ(sipGetRoutingInformationFromXla(20, out, count), 0);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(out[0].m_connPath, c.want);
        ++id;
    }
}

TEST_F(SipXlaTest, ServerToServerMarkingAndReport)
{
    // An endpoint with the SERVER attribute and contacts without mutual TLS:
    // every contact is marked and reported once.
    endpoint(30, 0x20000);
    contact(30, 1);
    contact(30, 2);
    const char* const text = "has attr SERVER and/or MTLS Supported set. BUT transport type should be TLS.";
    const int before = opLogLines(text);
    cSipContact out[SIP_MAX_ROUTING_CONTACTS];
    int count = 0;
    ASSERT_EQ(sipGetRoutingInformationFromXla(30, out, count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE(out[0].m_server2server);
    EXPECT_TRUE(out[1].m_server2server);
    EXPECT_EQ(opLogLines(text), before + 2);

    // A plain endpoint: the mutual-TLS contact sets the flag, which stays
    // set for the contacts after it; nothing is reported.
    endpoint(31);
    contact(31, 3);
    contact(31, 4, 5, 1, XLA::XLA_CONTACT_ATTR_MTLS);
    contact(31, 5);
    cSipContact more[SIP_MAX_ROUTING_CONTACTS];
    ASSERT_EQ(sipGetRoutingInformationFromXla(31, more, count), 0);
    EXPECT_FALSE(more[0].m_server2server);
    EXPECT_TRUE(more[1].m_server2server);
    EXPECT_TRUE(more[2].m_server2server);
    EXPECT_EQ(opLogLines(text), before + 2);
}

// A response of a provisioned endpoint takes the mark from the endpoint its
// record names: the server attribute (second word) or the third word's
// server bit set it, a plain endpoint leaves it, an unknown endpoint changes
// nothing. Another endpoint whose alias text is the id must not be taken.
TEST_F(SipXlaTest, AResponseTakesTheServerToServerMarkOfItsProvisionedEndpoint)
{
    struct sCase
    {
        int32_t epId;
        uint32_t attrs2, attrs3;
        bool provisioned;
        bool marked;
        uint32_t wantAttrs2;
    };
    const sCase cases[] = {
        {50, 0x20000, 0, true, true, 0x20000},
        {51, 0, 0x2000000, true, true, 0},
        {52, 0x4, 0, true, false, 0x4},
        {53, 0, 0, false, false, 0xdead},
    };
    for (const sCase& c : cases)
        if (c.provisioned)
            endpoint(c.epId, c.attrs2, c.attrs3);
    // An endpoint reached by the alias text "53" that is not endpoint 53.
    endpoint(60, 0x20000);
    ASSERT_EQ(XLA::xlaProvisionAlias("53", XLA::XLA_ALIAS_KIND_NAME, 60), 0);
    for (const sCase& c : cases)
    {
        sip_msg_struct_t rec{"", 0, 0, false};
        rec.epId = c.epId;
        rec.epAttrs2 = 0xdead;
        rec.m_connHdl.m_server2server = false;
        updateServerToServer(&rec);
        EXPECT_EQ(rec.m_connHdl.m_server2server, c.marked) << c.epId;
        EXPECT_EQ(rec.epAttrs2, c.wantAttrs2) << c.epId;
        // The words read are marked so for the handling that follows.
        EXPECT_EQ((rec.m_flags2 & sip_msg_struct_t::FLAG2_EP_ATTRS_READ) != 0, c.provisioned) << c.epId;
        if (c.provisioned)
        {
            EXPECT_EQ(static_cast<uint32_t>(rec.epAttrs3), c.attrs3) << c.epId;
        }
    }
}

TEST_F(SipXlaTest, RoutingFailures)
{
    cSipContact out[SIP_MAX_ROUTING_CONTACTS];
    int count = 9;
    EXPECT_EQ(sipGetRoutingInformationFromXla(-1, out, count), 1);
    EXPECT_EQ(count, 0);
    endpoint(40);  // no contacts
    count = 9;
    EXPECT_EQ(sipGetRoutingInformationFromXla(40, out, count), 1);
    EXPECT_EQ(count, 0);
    contact(41, 1);  // contacts but no endpoint data
    EXPECT_EQ(sipGetRoutingInformationFromXla(41, out, count), 1);
}

TEST_F(SipXlaTest, EndpointDataByIdAndUrl)
{
    endpoint(50, 0, 0x8000, 1);
    ASSERT_EQ(XLA::xlaProvisionAlias("alice@example.com", XLA::XLA_ALIAS_KIND_NAME, 50), 0);
    XLA::EndpointData data;
    ASSERT_EQ(getEPdataEPID(50, data), 0);
    EXPECT_EQ(data.m_epId, 50);
    EXPECT_EQ(data.m_attributes3, 0x8000u);
    EXPECT_EQ(data.m_accountAuth, 1);
    EXPECT_EQ(getEPdataEPID(-2, data), 1);
    EXPECT_EQ(data.m_epId, 0);  // reset
    ASSERT_EQ(getEPdataEPID(50, data), 0);
    EXPECT_EQ(getEPdataEPID(51, data), 1);
    EXPECT_EQ(data.m_epId, 0);
    // Without the registered state: the same endpoint and words.
    XLA::EndpointData words;
    ASSERT_EQ(getEPdataEPID(50, words, false), 0);
    EXPECT_EQ(words.m_epId, 50);
    EXPECT_EQ(words.m_attributes3, 0x8000u);
    EXPECT_EQ(words.m_accountAuth, 1);
    EXPECT_EQ(getEPdataEPID(51, words, false), 1);
    EXPECT_EQ(words.m_epId, 0);

    const std::string urls[] = {"", "nobody@example.com", "alice@example.com"};
    ASSERT_EQ(getEPdataSIPURL(urls, 3, data), 0);
    EXPECT_EQ(data.m_epId, 50);
    EXPECT_EQ(getEPdataSIPURL(urls, 2, data), 1);
    EXPECT_EQ(data.m_epId, 0);
}

// The endpoint data by id within one task (one message handled) are read
// once: a later ask of the task gets what the first read, the next task
// reads again and sees a change; a thread in no task reads every time.
TEST_F(SipXlaTest, EndpointDataByIdAreReadOncePerTask)
{
    endpoint(70, 0, 0x8000, 1);
    endpoint(71, 0, 0x10000, 0);
    XLA::EndpointData data;
    DAL::dalTaskBegin();
    ASSERT_EQ(getEPdataEPID(70, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x8000u);
    EXPECT_EQ(getEPdataEPID(72, data), 1);  // not there: also kept as such
    endpoint(70, 0, 0x4000, 1);
    endpoint(72, 0, 0x2000, 1);
    ASSERT_EQ(getEPdataEPID(70, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x8000u) << "the task's first read";
    EXPECT_EQ(getEPdataEPID(72, data), 1);
    EXPECT_EQ(data.m_epId, 0);
    ASSERT_EQ(getEPdataEPID(71, data), 0) << "another endpoint is read on its own";
    EXPECT_EQ(data.m_attributes3, 0x10000u);
    DAL::dalTaskBegin();
    ASSERT_EQ(getEPdataEPID(70, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x4000u) << "the next task sees the change";
    ASSERT_EQ(getEPdataEPID(72, data), 0);
    EXPECT_EQ(data.m_epId, 72);
    DAL::dalTaskEnd();
    endpoint(70, 0, 0x1000, 1);
    ASSERT_EQ(getEPdataEPID(70, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x1000u) << "no task: read every time";
}

namespace
{
// One way of asking for an endpoint by a request the task's memo keeps:
// the endpoint's third attribute word as the answer found (0: not found).
struct sEndpointAsk
{
    const char* m_name;
    uint32_t (*m_ask)();
};
uint32_t askByUser()
{
    std::string user = "carol";
    std::string host = "host.example";
    XLA::XlaEpInfoReplyMsg reply;
    return sipGetEpInfo(user, host, reply) ? 0 : reply.m_attributes3;
}
uint32_t askByUrl()
{
    const std::string urls[] = {"nobody@host.example", "carol@host.example"};
    XLA::EndpointData data;
    return getEPdataSIPURL(urls, 2, data) != 0 ? 0 : data.m_attributes3;
}
uint32_t askByAliasList()
{
    aliasList list;
    list.setAlias(0, "carol");
    list.m_epId = 90;
    XLA::XlaEpInfoReplyMsg reply;
    return getEpstateFromXLA(&list, reply, nullptr, false) != 0 ? 0 : reply.m_attributes3;
}
uint32_t askById()
{
    XLA::EndpointData data;
    return getEPdataEPID(90, data) != 0 ? 0 : data.m_attributes3;
}
const sEndpointAsk kEndpointAsks[] = {
    {"user at host", &askByUser},
    {"URLs", &askByUrl},
    {"alias list", &askByAliasList},
    {"endpoint id", &askById},
};

// Provisions endpoint 90 with the third attribute word from a child process
// (on a thread of its own: the parent's connections are not the child's),
// as provisioning beside the SIP process writes: true when it succeeded.
bool provisionFromOtherProcess(uint32_t attrs3)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        bool ok = false;
        std::thread t([&] {
            XLA::Endpoint ep;
            ep.m_epId = 90;
            ep.m_data.m_attributes3 = attrs3;
            ok = XLA::xlaProvisionEndpoint(ep) == 0;
        });
        t.join();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
// A reply whose padding bytes are zero, so that two replies compare whole.
struct sZeroedReply
{
    alignas(XLA::XlaEpInfoReplyMsg) unsigned char m_raw[sizeof(XLA::XlaEpInfoReplyMsg)] = {};
    XLA::XlaEpInfoReplyMsg* m_reply = new (m_raw) XLA::XlaEpInfoReplyMsg;
    sZeroedReply() = default;
    sZeroedReply(const sZeroedReply&) = delete;
    sZeroedReply& operator=(const sZeroedReply&) = delete;
    XLA::XlaEpInfoReplyMsg& get() { return *m_reply; }
};
static_assert(std::is_trivially_destructible_v<XLA::XlaEpInfoReplyMsg>);
} // namespace

// Every endpoint request (by aliases, URLs, user at host or id) is answered
// once a task: a later ask of the task gets what the first got, also after a
// write of this process; the next task reads again and sees the change; a
// thread in no task reads every time.
TEST_F(SipXlaTest, EndpointRequestsAreAnsweredOncePerTask)
{
    for (const sEndpointAsk& ask : kEndpointAsks)
    {
        SCOPED_TRACE(ask.m_name);
        carolAt90();
        DAL::dalTaskBegin();
        EXPECT_EQ(ask.m_ask(), 0x8000u);
        endpoint(90, 0, 0x4000, 1);
        EXPECT_EQ(ask.m_ask(), 0x8000u) << "the task's first answer";
        DAL::dalTaskBegin();
        EXPECT_EQ(ask.m_ask(), 0x4000u) << "the next task sees the change";
        DAL::dalTaskEnd();
        endpoint(90, 0, 0x1000, 1);
        EXPECT_EQ(ask.m_ask(), 0x1000u) << "no task: read every time";
    }
}

// A translation file set anew within a task is asked at once: what the
// task kept of the file before is not its answer.
TEST_F(SipXlaTest, FileSetWithinATaskIsAskedAtOnce)
{
    endpoint(90, 0, 0x8000, 1);
    XLA::EndpointData data;
    DAL::dalTaskBegin();
    ASSERT_EQ(getEPdataEPID(90, data), 0);
    XLA::xlaSetDbPath(m_path + ".other");
    EXPECT_EQ(getEPdataEPID(90, data), 1) << "the other file has no endpoint 90";
    XLA::xlaSetDbPath(m_path);
    ASSERT_EQ(getEPdataEPID(90, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x8000u);
    DAL::dalTaskEnd();
}

// A change written by another process is seen by the next task at once, and
// by a thread in no task at once.
TEST_F(SipXlaTest, ChangeOfAnotherProcessIsSeenByTheNextTask)
{
    for (const sEndpointAsk& ask : kEndpointAsks)
    {
        SCOPED_TRACE(ask.m_name);
        carolAt90();
        DAL::dalTaskBegin();
        EXPECT_EQ(ask.m_ask(), 0x8000u);
        ASSERT_TRUE(provisionFromOtherProcess(0x4000));
        DAL::dalTaskBegin();
        EXPECT_EQ(ask.m_ask(), 0x4000u) << "the next task";
        DAL::dalTaskEnd();
        ASSERT_TRUE(provisionFromOtherProcess(0x2000));
        EXPECT_EQ(ask.m_ask(), 0x2000u) << "no task";
    }
}

// An answer of the task's memo leaves the caller's reply as the library's
// own answer would: found, not found, by aliases and by id, into a reply
// that held other values before.
TEST_F(SipXlaTest, KeptAnswerIsTheLibrarysAnswer)
{
    endpoint(90, 0x20, 0x8000, 1);
    ASSERT_EQ(XLA::xlaProvisionAlias("carol", XLA::XLA_ALIAS_KIND_NAME, 90), 0);
    // Two replies that held other values before: the kept answer of the
    // first ask goes into the second.
    sZeroedReply prior[2];
    XLA::XlaEpInfoReplyMsg* before[2] = {&prior[0].get(), &prior[1].get()};
    before[0]->m_attributes = 0x77;
    before[0]->m_dataInvalid = true;
    before[0]->m_transportBitmap = 6;
    before[0]->m_clusterNodeId = 3;
    std::strcpy(before[0]->m_epName, "prior");
    std::strcpy(before[0]->m_registeredAor, "prior@aor");
    before[1]->m_transportBitmap = 4;
    before[1]->m_returnCode = 9;
    std::strcpy(before[1]->m_countryCode, "49");
    struct sCase
    {
        const char* m_alias;  // null: by the endpoint id
        int32_t m_epId;
        int m_rc;
    };
    const sCase cases[] = {{"carol", 0, 0}, {"nobody", 0, 1}, {nullptr, 90, 0}, {nullptr, 91, 1}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_alias != nullptr ? c.m_alias : std::to_string(c.m_epId).c_str());
        aliasList list;
        if (c.m_alias != nullptr)
            list.setAlias(0, c.m_alias);
        list.m_epId = c.m_epId;
        sZeroedReply direct[2];
        for (int i = 0; i < 2; ++i)
        {
            std::memcpy(static_cast<void*>(&direct[i].get()), before[i], sizeof *before[i]);
            ASSERT_EQ(getEpstateFromXLA(&list, direct[i].get(), nullptr, false), c.m_rc);
        }
        DAL::dalTaskBegin();
        for (int i = 0; i < 2; ++i)
        {
            sZeroedReply inTask;
            std::memcpy(static_cast<void*>(&inTask.get()), before[i], sizeof *before[i]);
            ASSERT_EQ(getEpstateFromXLA(&list, inTask.get(), nullptr, false), c.m_rc);
            EXPECT_EQ(std::memcmp(&inTask.get(), &direct[i].get(), sizeof inTask.m_raw), 0)
                << (i == 0 ? "first ask" : "kept answer");
        }
        DAL::dalTaskEnd();
    }
}

// A found endpoint's data are valid ones whether the library or the task's
// memo answers: the invalid-data mark of a fresh reply is cleared by the
// first ask of a task and by its kept answer alike; an endpoint not found
// leaves the mark set. By aliases, by id and by user at host.
TEST_F(SipXlaTest, AFoundEndpointsDataAreValidFromTheLibraryAndTheMemoAlike)
{
    carolAt90();
    struct sCase
    {
        const char* m_name;
        std::function<int(XLA::XlaEpInfoReplyMsg&)> m_ask;  // 0 found
        bool m_found;
    };
    const sCase cases[] = {
        {"aliases found",
         [](XLA::XlaEpInfoReplyMsg& r) {
             aliasList list;
             list.setAlias(0, "carol");
             return getEpstateFromXLA(&list, r, nullptr, false);
         },
         true},
        {"aliases not found",
         [](XLA::XlaEpInfoReplyMsg& r) {
             aliasList list;
             list.setAlias(0, "nobody");
             return getEpstateFromXLA(&list, r, nullptr, false);
         },
         false},
        {"id found", [](XLA::XlaEpInfoReplyMsg& r) { return getEPdataEPID(90, r); }, true},
        {"id found without the registered state", [](XLA::XlaEpInfoReplyMsg& r) { return getEPdataEPID(90, r, false); },
         true},
        {"id not found", [](XLA::XlaEpInfoReplyMsg& r) { return getEPdataEPID(91, r); }, false},
        {"user at host found",
         [](XLA::XlaEpInfoReplyMsg& r) {
             std::string user = "carol";
             std::string host = "host.example";
             return sipGetEpInfo(user, host, r) ? 1 : 0;
         },
         true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        DAL::dalTaskBegin();
        for (int ask = 0; ask < 2; ++ask)
        {
            XLA::XlaEpInfoReplyMsg reply;
            ASSERT_EQ(c.m_ask(reply), c.m_found ? 0 : 1) << ask;
            EXPECT_EQ(reply.m_dataInvalid, !c.m_found) << (ask == 0 ? "first ask" : "kept answer");
            EXPECT_EQ(reply.m_epId, c.m_found ? 90 : 0) << ask;
        }
        DAL::dalTaskEnd();
    }
}

// Endpoint data by id are written whole, as into a fresh reply, whatever
// the data held before: the first ask of a task and its kept answers alike,
// with and without the registered state, found or not.
TEST_F(SipXlaTest, EndpointDataByIdAreAFreshReplyWhateverTheyHeld)
{
    endpoint(90, 0x20, 0x8000, 1);
    struct sCase
    {
        int32_t m_epId;
        bool m_withRegistered;
        int m_rc;
    };
    const sCase cases[] = {{90, true, 0}, {90, false, 0}, {91, true, 1}, {91, false, 1}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_epId) + (c.m_withRegistered ? " with" : " without") + " registered");
        sZeroedReply direct;
        ASSERT_EQ(getEPdataEPID(c.m_epId, direct.get(), c.m_withRegistered), c.m_rc);
        DAL::dalTaskBegin();
        for (int ask = 0; ask < 2; ++ask)
        {
            sZeroedReply inTask;
            XLA::XlaEpInfoReplyMsg& data = inTask.get();
            data.m_dataInvalid = true;
            data.m_transportBitmap = 6;
            data.m_clusterNodeId = 3;
            data.m_timeToLive = 44;
            data.m_attributes = 0x77;
            std::strcpy(data.m_registeredAor, "prior@aor");
            std::strcpy(data.m_epName, "prior");
            ASSERT_EQ(getEPdataEPID(c.m_epId, data, c.m_withRegistered), c.m_rc);
            EXPECT_EQ(std::memcmp(&inTask.get(), &direct.get(), sizeof inTask.m_raw), 0)
                << (ask == 0 ? "first ask" : "kept answer");
        }
        DAL::dalTaskEnd();
    }
}

namespace
{
// Runs one statement on the registration file alone, by a writer of its own
// (as the registrar beside the SIP process writes): true when it changed a
// row.
bool writeRegistrationFile(const std::string& translationPath, const char* sql)
{
    const std::string dir = translationPath.substr(0, translationPath.rfind('/'));
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2((dir + "/registrations.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
         sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK && sqlite3_changes(db) == 1;
    sqlite3_close(db);
    return ok;
}
} // namespace

// A contact list is the library's answer, kept as the endpoint answers are:
// the same list in the task and the tasks after while neither file changed,
// a change of the registration file seen by the next task, and a binding whose registration expires on the node's clock gone
// at the next ask without any change of a file.
TEST_F(SipXlaTest, ContactListsHoldAcrossTasksUntilAFileChangesOrABindingExpires)
{
    wibTimeSetTestClock(1000);
    endpoint(60);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "10.0.0.1");
    c.m_port = 5060;
    std::snprintf(c.m_locationDomain, sizeof c.m_locationDomain, "d1");
    c.m_timeToLive = 3600;
    c.m_expiration = 1100;
    ASSERT_EQ(XLA::xlaProvisionContact(60, c), 0);
    auto domainOf60 = [] {
        sSipContactList list;
        if (!sipContactListOf(60, list))
            return std::string("failed");
        if (list.m_returnCode != XLA::XLA_RC_FOUND)
            return "rc " + std::to_string(list.m_returnCode);
        return list.m_count == 0 ? std::string("none") : std::string(list.m_contacts[0].m_locationDomain);
    };
    EXPECT_EQ(domainOf60(), "d1") << "no task";
    for (int task = 0; task < 2; ++task)
    {
        DAL::dalTaskBegin();
        EXPECT_EQ(domainOf60(), "d1") << task;
        EXPECT_EQ(getLocationDomainFromXla(60), "d1") << task;
    }
    std::snprintf(c.m_locationDomain, sizeof c.m_locationDomain, "d2");
    ASSERT_EQ(XLA::xlaProvisionContact(60, c), 0);
    EXPECT_EQ(domainOf60(), "d1") << "the task's first answer, also after a write of this process";
    DAL::dalTaskBegin();
    EXPECT_EQ(domainOf60(), "d2") << "the next task sees the change";
    wibTimeSetTestClock(1099);
    DAL::dalTaskBegin();
    EXPECT_EQ(domainOf60(), "d2") << "before the expiry";
    wibTimeSetTestClock(1100);
    DAL::dalTaskBegin();
    EXPECT_EQ(domainOf60(), "none") << "expired, no file changed";
    DAL::dalTaskEnd();
    EXPECT_EQ(domainOf60(), "none") << "no task";
    wibTimeSetTestClock(0);
}

// What a task was answered stays the answer of the thread's later tasks
// while neither file changed; a change of either (the translation file by
// this process or another, the registration file alone by another writer)
// is seen by the next task, and by a thread in no task at its next ask.
TEST_F(SipXlaTest, AnswersHoldAcrossTasksUntilEitherFileChanges)
{
    struct sAnswer
    {
        uint32_t m_attributes3 = 0;
        bool m_registered = false;
        bool operator==(const sAnswer&) const = default;
    };
    auto ask = [] {
        XLA::EndpointData data;
        EXPECT_EQ(getEPdataEPID(90, data), 0);
        return sAnswer{data.m_attributes3, data.m_registered};
    };
    struct sChange
    {
        const char* m_name;
        std::function<bool(const std::string&)> m_change;
        sAnswer m_after;
    };
    const sChange changes[] = {
        {"translation file, this process", [](const std::string&) { endpoint(90, 0, 0x4000, 1); return true; },
         {0x4000u, true}},
        {"translation file, another process", [](const std::string&) { return provisionFromOtherProcess(0x2000); },
         {0x2000u, true}},
        {"registration file alone",
         [](const std::string& path) {
             return writeRegistrationFile(path, "UPDATE xla_endpoint_reg SET registered = 0 WHERE ep_id = 90");
         }, {0x8000u, false}},
    };
    for (const bool inTasks : {true, false})
        for (const sChange& c : changes)
        {
            SCOPED_TRACE(std::string(c.m_name) + (inTasks ? ", tasks" : ", no task"));
            auto next = [inTasks] {
                if (inTasks)
                    DAL::dalTaskBegin();
            };
            carolAt90();
            next();
            EXPECT_EQ(ask(), (sAnswer{0x8000u, true}));
            next();
            EXPECT_EQ(ask(), (sAnswer{0x8000u, true})) << "asked again, nothing changed";
            ASSERT_TRUE(c.m_change(m_path));
            next();
            EXPECT_EQ(ask(), c.m_after) << "the next ask sees the change";
            DAL::dalTaskEnd();
        }
}

// A kept answer by id with and without the registered state is the
// library's own answer to that request, each kept apart from the other.
TEST_F(SipXlaTest, KeptAnswersWithAndWithoutTheRegisteredStateAreTheLibrarys)
{
    carolAt90();
    ASSERT_TRUE(writeRegistrationFile(m_path, "UPDATE xla_endpoint_reg SET registered = 0 WHERE ep_id = 90"));
    ASSERT_TRUE(writeRegistrationFile(m_path, "UPDATE xla_endpoint_reg SET aor = 'sip:c@aor' WHERE ep_id = 90"));
    for (const bool withRegistered : {true, false})
    {
        SCOPED_TRACE(withRegistered ? "with the registered state" : "without");
        XLA::XlaEpInfoReqMsg req;
        req.m_withRegistered = withRegistered;
        ASSERT_TRUE(req.addAlias("90"));
        req.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
        sZeroedReply direct;
        ASSERT_EQ(XLA::xlaGetEpInfo(req, direct.get()), 1);
        EXPECT_EQ(direct.get().m_registered, !withRegistered);
        EXPECT_STREQ(direct.get().m_registeredAor, withRegistered ? "sip:c@aor" : "");
        for (const bool inTask : {true, false})
        {
            if (inTask)
                DAL::dalTaskBegin();
            XLA::EndpointData other;
            ASSERT_EQ(getEPdataEPID(90, other, !withRegistered), 0);  // the other request first
            for (int i = 0; i < 2; ++i)
            {
                sZeroedReply viaMemo;
                ASSERT_EQ(getEPdataEPID(90, viaMemo.get(), withRegistered), 0);
                EXPECT_EQ(std::memcmp(&viaMemo.get(), &direct.get(), sizeof viaMemo.m_raw), 0)
                    << (i == 0 ? "first ask" : "kept answer") << (inTask ? " in a task" : " in no task");
            }
            DAL::dalTaskEnd();
        }
    }
}

// More requests than the memo holds in place, asked over several tasks by
// id and by alias: each gets its own endpoint's answer, also where two
// requests share a place.
TEST_F(SipXlaTest, ManyRequestsOverTasksGetTheirOwnAnswers)
{
    constexpr int kEndpoints = 150;
    for (int i = 1; i <= kEndpoints; ++i)
    {
        endpoint(1000 + i, 0, static_cast<uint32_t>(i), 1);
        ASSERT_EQ(XLA::xlaProvisionAlias("user" + std::to_string(i), XLA::XLA_ALIAS_KIND_NAME, 1000 + i), 0);
    }
    for (int task = 0; task < 3; ++task)
    {
        DAL::dalTaskBegin();
        for (int i = 1; i <= kEndpoints; ++i)
        {
            SCOPED_TRACE(i);
            XLA::EndpointData data;
            ASSERT_EQ(getEPdataEPID(1000 + i, data), 0);
            EXPECT_EQ(data.m_attributes3, static_cast<uint32_t>(i));
            aliasList list;
            list.setAlias(0, ("user" + std::to_string(i)).c_str());
            XLA::XlaEpInfoReplyMsg reply;
            ASSERT_EQ(getEpstateFromXLA(&list, reply, nullptr, false), 0);
            EXPECT_EQ(reply.m_epId, 1000 + i);
            EXPECT_EQ(getEPdataEPID(2000 + i, data), 1) << "no such endpoint";
        }
    }
    DAL::dalTaskEnd();
}

// Inside a provisioning command the thread reads its own writes, which no
// commit tells: what one task was answered is not the next task's answer.
TEST_F(SipXlaTest, InsideACommandAnswersHoldForTheTaskAlone)
{
    endpoint(90, 0, 0x8000, 1);
    XLA::EndpointData data;
    XLA::xlaCommandOpen();
    endpoint(90, 0, 0x4000, 1);
    DAL::dalTaskBegin();
    ASSERT_EQ(getEPdataEPID(90, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x4000u) << "the command's own write";
    endpoint(90, 0, 0x2000, 1);
    DAL::dalTaskBegin();
    ASSERT_EQ(getEPdataEPID(90, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x2000u) << "the next task reads the command's later write";
    XLA::xlaCommandRollback();
    DAL::dalTaskBegin();
    ASSERT_EQ(getEPdataEPID(90, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x8000u) << "rolled back";
    DAL::dalTaskEnd();
    // A thread in no task: every ask reads the command's writes.
    XLA::xlaCommandOpen();
    endpoint(90, 0, 0x4000, 1);
    ASSERT_EQ(getEPdataEPID(90, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x4000u);
    endpoint(90, 0, 0x2000, 1);
    ASSERT_EQ(getEPdataEPID(90, data), 0);
    EXPECT_EQ(data.m_attributes3, 0x2000u) << "no task: the command's later write";
    XLA::xlaCommandRollback();
}

TEST_F(SipXlaTest, EndpointOfUserAtHost)
{
    endpoint(60, 0, 0, 1);
    endpoint(61, 0, 0, 2);
    ASSERT_EQ(XLA::xlaProvisionAlias("bob@host.example", XLA::XLA_ALIAS_KIND_NAME, 60), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("gw", XLA::XLA_ALIAS_KIND_NAME, 61), 0);

    // The second alias user@host finds the endpoint and stays in user.
    std::string user = "bob";
    std::string host = "host.example";
    XLA::XlaEpInfoReplyMsg reply;
    EXPECT_FALSE(sipGetEpInfo(user, host, reply));
    EXPECT_EQ(user, "bob@host.example");
    EXPECT_EQ(reply.m_epId, 60);
    // An empty host: only the user, unchanged.
    user = "bob";
    host.clear();
    EXPECT_TRUE(sipGetEpInfo(user, host, reply));
    EXPECT_EQ(user, "bob");

    struct
    {
        const char* user;
        const char* host;
        int rc;
        eEndPointType type;
    } const cases[] = {
        {"bob", "host.example", 0, eSub},
        {"gw", "", 0, eEndPoint},  // accountAuth 2
        {"nobody", "x", 1, eEndPoint},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.user);
        std::string u = c.user;
        std::string h = c.host;
        eEndPointType type = eSub;
        EXPECT_EQ(sipGetEpType(u, h, type, reply), c.rc);
        EXPECT_EQ(type, c.type);
    }
}

TEST_F(SipXlaTest, DomainAndLocationDomain)
{
    endpoint(70);
    ASSERT_EQ(XLA::xlaProvisionAlias("user@dom.example", XLA::XLA_ALIAS_KIND_NAME, 70), 0);
    EXPECT_FALSE(getDomainProvStatusFromXLA("user@dom.example", ""));
    EXPECT_TRUE(getDomainProvStatusFromXLA("user@other.example", ""));
    // The alternative name decides when given.
    EXPECT_TRUE(getDomainProvStatusFromXLA("user@dom.example", "other"));
    EXPECT_FALSE(getDomainProvStatusFromXLA("x", "user@dom.example"));

    EXPECT_EQ(getLocationDomainFromXla(70), "");  // no contacts
    contact(70, 1, 5, 1, 0, "west");
    contact(70, 2, 5, 1, 0, "north");
    EXPECT_EQ(getLocationDomainFromXla(70), "west");
    EXPECT_EQ(getLocationDomainFromXla(0xFFFFFFFFu), "");
}

namespace
{
// A server-side context whose calling-endpoint look-up finds the endpoint
// of a fixed alias.
class cTestContext : public cSipContext
{
public:
    std::string m_alias;
    int checkXlaEndpointAttr(XLA::XlaEpInfoReplyMsg& reply, cSip*) override
    {
        aliasList list;
        list.setAlias(0, m_alias.c_str());
        list.m_searchOrder = 1;
        return getEpstateFromXLA(&list, reply, this, false);
    }
};
} // namespace

TEST_F(SipXlaTest, EndpointStateOfACall)
{
    XLA::Endpoint ep;
    ep.m_epId = 80;
    ep.m_data.m_attributes3 = 0x8000;
    ep.m_data.m_sessLimitsPresent = true;
    ep.m_data.m_maxSess = 6;
    ep.m_data.m_origMaxSess = 4;
    ep.m_data.m_termMaxSess = 5;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ep = XLA::Endpoint{};
    ep.m_epId = 81;
    ep.m_data.m_maxSess = 9;  // limits not marked present
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("vip@example.com", XLA::XLA_ALIAS_KIND_NAME, 80), 0);

    aliasList list;
    list.setAlias(0, "vip@example.com");
    list.m_searchOrder = 1;
    XLA::XlaEpInfoReplyMsg reply;
    // Without a context: the result alone.
    EXPECT_EQ(getEpstateFromXLA(&list, reply, nullptr, false), 0);
    EXPECT_EQ(reply.m_epId, 80);

    cTestContext ctx;
    ASSERT_EQ(getEpstateFromXLA(&list, reply, &ctx, false), 0);
    EXPECT_EQ(ctx.getMaxSess(), 6);
    EXPECT_EQ(ctx.getOrigMaxSess(), 4);
    EXPECT_EQ(ctx.getTermMaxSess(), 5);
    EXPECT_EQ(ctx.getVipStatus(), "enabled");

    // By endpoint id only; limits not present leave the context's.
    aliasList byId;
    byId.m_epId = 81;
    ASSERT_EQ(getEpstateFromXLA(&byId, reply, &ctx, false), 0);
    EXPECT_EQ(ctx.getMaxSess(), 6);
    EXPECT_EQ(ctx.getVipStatus(), "disabled");

    aliasList unknown;
    unknown.setAlias(0, "nobody");
    unknown.m_searchOrder = 1;
    cTestContext untouched;
    EXPECT_EQ(getEpstateFromXLA(&unknown, reply, &untouched, false), 1);
    EXPECT_EQ(untouched.getVipStatus(), "");
    EXPECT_EQ(getEpstateFromXLA(nullptr, reply, &untouched, false), 1);
}

// The call's form asks every non-empty text of the list in its order,
// whatever search order the list names, then the endpoint id.
TEST_F(SipXlaTest, EndpointStateAsksEveryTextInOrder)
{
    for (int32_t id : {90, 91, 92, 93})
        endpoint(id);
    ASSERT_EQ(XLA::xlaProvisionAlias("second@example.com", XLA::XLA_ALIAS_KIND_NAME, 91), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("third@example.com", XLA::XLA_ALIAS_KIND_NAME, 92), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("fifth@example.com", XLA::XLA_ALIAS_KIND_NAME, 93), 0);
    struct sCase
    {
        const char* name;
        const char* texts[6];
        int32_t searchOrder;
        int32_t epId;
        int result;
        int32_t found;
    };
    const sCase cases[] = {
        {"second text before the third", {"nobody", "second@example.com", "third@example.com"}, 1, 0, 0, 91},
        {"a later text without search order", {"nobody", "", "", "", "fifth@example.com"}, 0, 0, 0, 93},
        {"endpoint id after the texts", {"nobody"}, 0, 90, 0, 90},
        {"texts first, then the id", {"third@example.com"}, 1, 90, 0, 92},
        {"nothing known", {"nobody", "nobody@example.com"}, 1, 0, 1, 0},
        {"nothing to ask", {""}, 0, 0, 1, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        aliasList list;
        for (int i = 0; i < aliasList::MAX_ALIASES; ++i)
            if (c.texts[i] != nullptr)
                list.setAlias(i, c.texts[i]);
        list.m_searchOrder = c.searchOrder;
        list.m_epId = c.epId;
        XLA::XlaEpInfoReplyMsg reply;
        ASSERT_EQ(getEpstateFromXLA(&list, reply, nullptr, false), c.result);
        if (c.result == 0)
        {
            EXPECT_EQ(reply.m_epId, c.found);
        }
    }
}

// The voice-mail system of a message-summary NOTIFY is found by the user
// of its top Contact or by that Contact's connection alias (host:port with
// central-SBC support, the host alone without).
TEST_F(SipXlaTest, VoiceMailServerByTheTopContact)
{
    XLA::Endpoint vm;
    vm.m_epId = 95;
    vm.m_data.m_epProfileId = 17;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(vm), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("10.0.0.7:5062", XLA::XLA_ALIAS_KIND_NAME, 95), 0);
    vm.m_epId = 96;
    vm.m_data.m_epProfileId = 18;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(vm), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("10.0.0.8", XLA::XLA_ALIAS_KIND_NAME, 96), 0);
    struct sCase
    {
        const char* name;
        const char* contact;
        int centralSbc;
        int result;
        int32_t epId;
        int32_t profileId;
        const char* alias;
    };
    const sCase cases[] = {
        {"host and port", "<sip:vmail@10.0.0.7:5062>", 1, 0, 95, 17, "10.0.0.7:5062"},
        {"host alone without central SBC", "<sip:vmail@10.0.0.8:5062>", 0, 0, 96, 18, "10.0.0.8"},
        {"host and default port: unknown", "<sip:vmail@10.0.0.7>", 1, 1, 0, 0, "10.0.0.7:5060"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.auth().m_centralSbcSupport = c.centralSbc;
        std::string text = std::string("NOTIFY sip:4711@10.0.0.2 SIP/2.0\r\n"
                                       "Via: SIP/2.0/UDP 10.0.0.7:5062;branch=z9hG4bK-vm1\r\n"
                                       "From: <sip:vmail@10.0.0.7>;tag=f1\r\nTo: <sip:4711@10.0.0.2>\r\n"
                                       "Call-ID: vm-1\r\nCSeq: 1 NOTIFY\r\nEvent: message-summary\r\n"
                                       "Contact: ") +
                           c.contact + "\r\nContent-Length: 0\r\n\r\n";
        cSip sip;
        ASSERT_EQ(sip.parse(text.data(), static_cast<int>(text.size())), 0);
        int32_t profileId = -1;
        int32_t epId = -1;
        std::string alias;
        EXPECT_EQ(sipFindVoiceMailServer(&sip, profileId, epId, alias), c.result);
        EXPECT_EQ(epId, c.epId);
        EXPECT_EQ(profileId, c.profileId);
        EXPECT_EQ(alias, c.alias);
    }
}

TEST_F(SipXlaTest, ApplicationSettingsFromTheCallingEndpoint)
{
    struct
    {
        uint32_t attrs;
        uint32_t attrs3;
        uint32_t feature;
        int32_t accountAuth;
        uint8_t updateProvResp;  // UPDATE allowed in the early dialog, as the UPDATE handling reads it
        bool video;
        bool record;
    } const cases[] = {
        {0x100, 0x10000, 0x20000, 1, 1, true, true},
        {0x140, 0, 0x20000, 1, 0, false, true},  // 0x40 keeps the mark off
        {0x100, 0x10000, 0x20000, 2, 1, false, false},  // not a subscriber: application untouched
    };
    auto msg = std::make_unique<cSip>();
    int32_t id = 90;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(id);
        XLA::Endpoint ep;
        ep.m_epId = id;
        ep.m_data.m_attributes = c.attrs;
        ep.m_data.m_attributes3 = c.attrs3;
        ep.m_data.m_featureWord = c.feature;
        ep.m_data.m_accountAuth = c.accountAuth;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        const std::string alias = "caller" + std::to_string(id);
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, id), 0);
        cTestContext ctx;
        ctx.m_alias = alias;
        ctx.setUaType(1);
        cSipBaseCallpAppl appl;
        ctx.setSipAppl(&appl);
        EXPECT_FALSE(sipUpdateApplWithXlaData(&ctx, msg.get()));
        EXPECT_EQ(ctx.m_updateProvResp, c.updateProvResp);
        EXPECT_EQ(appl.m_videoCallAllowed, c.video);
        EXPECT_EQ(appl.m_sipRecordCall, c.record);
        ++id;
    }

    cTestContext client;
    client.setUaType(2);
    EXPECT_TRUE(sipUpdateApplWithXlaData(&client, msg.get()));
    cTestContext unknown;
    unknown.m_alias = "nobody";
    unknown.setUaType(1);
    EXPECT_FALSE(sipUpdateApplWithXlaData(&unknown, msg.get()));
    EXPECT_EQ(unknown.m_updateProvResp, 0);
    EXPECT_FALSE(sipUpdateApplWithXlaData(nullptr, msg.get()));
    EXPECT_FALSE(sipUpdateApplWithXlaData(&client, nullptr));
}

// A request that neither its From user, its Request-URI host, its top
// Contact nor its bottom Via identify is looked up by the Vias above the
// bottom one: the one next to the bottom first, up to the top Via.
TEST_F(SipXlaTest, OriginatingEndpointByTheViasAboveTheBottomOne)
{
    for (int32_t id : {97, 98})
    {
        XLA::Endpoint ep;
        ep.m_epId = id;
        ep.m_data.m_attributes = 1;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    }
    ASSERT_EQ(XLA::xlaProvisionAlias("top.example.net", XLA::XLA_ALIAS_KIND_NAME, 97), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("mid.example.net", XLA::XLA_ALIAS_KIND_NAME, 98), 0);
    sipCmnControl.auth().m_centralSbcSupport = 0;
    sipCmnControl.auth().m_cleanAuthentication = false;
    struct sCase
    {
        const char* name;
        const char* vias;
        bool found;
        int32_t epId;
    };
    const sCase cases[] = {
        {"the top one of three", "Via: SIP/2.0/UDP top.example.net;branch=z9hG4bK-a\r\n"
                                 "Via: SIP/2.0/UDP other.example.net;branch=z9hG4bK-b\r\n"
                                 "Via: SIP/2.0/UDP 192.0.2.77;branch=z9hG4bK-c\r\n",
         true, 97},
        {"the middle one before the top one", "Via: SIP/2.0/UDP top.example.net;branch=z9hG4bK-a\r\n"
                                              "Via: SIP/2.0/UDP mid.example.net;branch=z9hG4bK-b\r\n"
                                              "Via: SIP/2.0/UDP 192.0.2.77;branch=z9hG4bK-c\r\n",
         true, 98},
        {"none known", "Via: SIP/2.0/UDP a.example.net;branch=z9hG4bK-a\r\n"
                       "Via: SIP/2.0/UDP b.example.net;branch=z9hG4bK-b\r\n"
                       "Via: SIP/2.0/UDP 192.0.2.77;branch=z9hG4bK-c\r\n",
         false, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("INVITE sip:4711@192.0.2.1 SIP/2.0\r\n") + c.vias +
                                 "From: <sip:unknown-user@192.0.2.77>;tag=f1\r\nTo: <sip:4711@192.0.2.1>\r\n"
                                 "Call-ID: via-walk\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n";
        sip_msg_struct_t rec(text.data(), text.size(), 0, false);
        rec.pSipObject = new cSip;
        ASSERT_EQ(rec.pSipObject->parse(rec.pMsg, rec.m_msgLength), 0);
        char reason[SIP_REASON_SIZE] = {};
        EXPECT_EQ(determineOriginatingEndpoint(&rec, reason), c.found) << reason;
        EXPECT_EQ(rec.epId, c.epId);
    }
}

// An endpoint recognised by its request's own hosts (here its bottom Via)
// gives the record its associated endpoint as the second binding word; one
// found only through the Vias above the bottom one, which any proxy on the
// way may write, gives none: the record keeps "no binding" (-1), so no call
// application takes that endpoint's associated endpoint as the source.
TEST_F(SipXlaTest, OnlyAReliablyFoundEndpointGivesItsAssociatedEndpoint)
{
    struct sEp
    {
        int32_t epId;
        const char* alias;
        int32_t associated;
    };
    for (const sEp& e : {sEp{91, "gw-bottom.example.net", 44}, sEp{92, "proxy-mid.example.net", 45}})
    {
        XLA::Endpoint ep;
        ep.m_epId = static_cast<uint32_t>(e.epId);
        ep.m_data.m_attributes = 1;
        ep.m_data.m_associatedEpId = e.associated;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(e.alias, XLA::XLA_ALIAS_KIND_NAME, e.epId), 0);
    }
    sipCmnControl.auth().m_centralSbcSupport = 0;
    sipCmnControl.auth().m_cleanAuthentication = false;
    struct sCase
    {
        const char* name;
        const char* vias;
        int32_t epId;
        int32_t index2;
    };
    const sCase cases[] = {
        {"by the bottom Via", "Via: SIP/2.0/UDP gw-bottom.example.net;branch=z9hG4bK-a\r\n", 91, 44},
        {"by a Via above the bottom one", "Via: SIP/2.0/UDP proxy-mid.example.net;branch=z9hG4bK-a\r\n"
                                          "Via: SIP/2.0/UDP 192.0.2.77;branch=z9hG4bK-c\r\n",
         92, -1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("INVITE sip:4711@192.0.2.1 SIP/2.0\r\n") + c.vias +
                                 "From: <sip:unknown-user@192.0.2.77>;tag=f1\r\nTo: <sip:4711@192.0.2.1>\r\n"
                                 "Call-ID: assoc-ep\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n";
        sip_msg_struct_t rec(text.data(), text.size(), 0, false);
        rec.pSipObject = new cSip;
        ASSERT_EQ(rec.pSipObject->parse(rec.pMsg, rec.m_msgLength), 0);
        char reason[SIP_REASON_SIZE] = {};
        ASSERT_TRUE(determineOriginatingEndpoint(&rec, reason)) << reason;
        EXPECT_EQ(rec.epId, c.epId);
        EXPECT_EQ(rec.m_index2, c.index2);
    }
}

// The subscriber search traces its two aliases as the From URI gives them:
// the user and the user with "@" and the host, the user empty when the URI
// has none.
TEST_F(SipXlaTest, TheSubscriberSearchTracesBothFromAliases)
{
    sipCmnControl.auth().m_centralSbcSupport = 0;
    sipCmnControl.auth().m_cleanAuthentication = false;
    struct sCase
    {
        const char* from;
        const char* line;
    };
    const sCase cases[] = {
        {"<sip:2001@192.0.2.77>", "] Aliases to determine subscriber type of endpoint <2001>, <2001@192.0.2.77>."},
        {"<sip:192.0.2.77>", "] Aliases to determine subscriber type of endpoint <>, <@192.0.2.77>."},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.from);
        const std::string text = std::string("OPTIONS sip:4711@192.0.2.1 SIP/2.0\r\n"
                                             "Via: SIP/2.0/UDP 192.0.2.77;branch=z9hG4bK-al\r\nFrom: ") +
                                 c.from + ";tag=f1\r\nTo: <sip:4711@192.0.2.1>\r\nCall-ID: from-aliases\r\n"
                                 "CSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        sip_msg_struct_t rec(text.data(), text.size(), 0, false);
        rec.pSipObject = new cSip;
        ASSERT_EQ(rec.pSipObject->parse(rec.pMsg, rec.m_msgLength), 0);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        char reason[SIP_REASON_SIZE] = {};
        determineOriginatingEndpoint(&rec, reason);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
    }
}

// The record of a request from an endpoint whose request user is analysed
// together with its host says so (the endpoint's fourth attribute word);
// one from any other endpoint does not, whatever the record held before.
TEST_F(SipXlaTest, OriginatingEndpointSaysWhetherItsRequestUserGoesWithItsHost)
{
    struct sCase
    {
        const char* host;
        int32_t epId;
        uint32_t attrs4;
        bool withHost;
    };
    const sCase cases[] = {
        {"with-host.example.net", 95, XLA::EP_ATTR4_ANALYSE_USER_WITH_HOST, true},
        {"plain.example.net", 96, 0, false},
    };
    sipCmnControl.auth().m_centralSbcSupport = 0;
    sipCmnControl.auth().m_cleanAuthentication = false;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.host);
        XLA::Endpoint ep;
        ep.m_epId = c.epId;
        ep.m_data.m_attributes = 1;
        ep.m_data.m_attributes4 = c.attrs4;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(c.host, XLA::XLA_ALIAS_KIND_NAME, c.epId), 0);
        const std::string text = std::string("INVITE sip:4711@192.0.2.1 SIP/2.0\r\nVia: SIP/2.0/UDP ") + c.host +
                                 ";branch=z9hG4bK-a\r\nVia: SIP/2.0/UDP 192.0.2.77;branch=z9hG4bK-c\r\n"
                                 "From: <sip:unknown-user@192.0.2.77>;tag=f1\r\nTo: <sip:4711@192.0.2.1>\r\n"
                                 "Call-ID: with-host\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n";
        sip_msg_struct_t rec(text.data(), text.size(), 0, false);
        rec.m_flags2 = static_cast<uint8_t>(rec.m_flags2 | (c.withHost ? 0 : sip_msg_struct_t::FLAG2_ANALYSE_USER_WITH_HOST));
        rec.pSipObject = new cSip;
        ASSERT_EQ(rec.pSipObject->parse(rec.pMsg, rec.m_msgLength), 0);
        char reason[SIP_REASON_SIZE] = {};
        ASSERT_TRUE(determineOriginatingEndpoint(&rec, reason)) << reason;
        EXPECT_EQ(rec.epId, c.epId);
        EXPECT_EQ((rec.m_flags2 & sip_msg_struct_t::FLAG2_ANALYSE_USER_WITH_HOST) != 0, c.withHost);
    }
}

// An anonymous caller is taken as the subscriber its asserted identity
// names when that authentication is on, with or without a Contact; with it
// off, a request without Contact matches no binding.
TEST_F(SipXlaTest, AnAnonymousCallerIsTakenByItsAssertedIdentityWithoutAContact)
{
    const int32_t saved = sipControl.m_paiAuthEnabled;
    struct sCase
    {
        const char* name;
        const char* contact;
        int32_t paiAuth;
        bool taken;
    };
    const sCase cases[] = {
        {"no Contact, asserted identity on", "", 1, true},
        {"unbound Contact, asserted identity on", "Contact: <sip:anonymous@192.0.2.99:5070>\r\n", 1, true},
        {"no Contact, asserted identity off", "", 0, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_paiAuthEnabled = c.paiAuth;
        const std::string text = std::string("INVITE sip:4711@192.0.2.1 SIP/2.0\r\n"
                                             "Via: SIP/2.0/UDP 192.0.2.77;branch=z9hG4bK-an\r\n"
                                             "From: \"Anonymous\" <sip:Anonymous@anonymous.invalid>;tag=f1\r\n"
                                             "To: <sip:4711@192.0.2.1>\r\nCall-ID: anon\r\nCSeq: 1 INVITE\r\n") +
                                 c.contact + "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        std::string wire = text;
        cSip sip;
        ASSERT_EQ(sip.parse(wire.data(), static_cast<int>(wire.size())), 0);
        XLA::XlaContact binding;
        EXPECT_EQ(isMsgContactInEpContactList(&sip, 90, binding), c.taken);
    }
    sipControl.m_paiAuthEnabled = saved;
}

