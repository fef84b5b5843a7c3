// Queries of the call context: the class of service of an endpoint profile
// from the subscriber data, the calling number of a P-Asserted-Identity, the
// reservation id's text and the process-group check of a context handle.
#include "DalDb.h"
#include "OpRtt.h"
#include "RmMsg.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipParsedMsg.h"
#include "sipTempUriData.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace
{
class SipContextQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int n = 0;
        const std::string dir = vyttest::makeTempDirForProcess("sipctx_query_") + "/t" + std::to_string(++n);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        DAL::dalSetDbPath(dir + "/node.db");
    }
    void TearDown() override { DAL::dalSetDbPath(""); }
    static void profile(int32_t index, const char* cos)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::snprintf(rec.m_SubscriberDN, sizeof rec.m_SubscriberDN, "p%d", index);
        std::snprintf(rec.m_ClassOfServiceId, sizeof rec.m_ClassOfServiceId, "%s", cos);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
};

std::unique_ptr<sipctxtest::sParsedMsg> queryInviteWith(const std::string& extra)
{
    return sipctxtest::parsedMsg("INVITE sip:bob@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKq\r\n"
                                 "From: <sip:alice@10.0.0.1>;tag=f1\r\nTo: <sip:bob@10.0.0.2>\r\nCall-ID: q-1\r\n"
                                 "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\n" +
                                 extra + "Content-Length: 0\r\n\r\n");
}
} // namespace

TEST_F(SipContextQuery, ClassOfServiceOfAProfile)
{
    profile(0, "12");
    profile(5, "3");
    profile(6, "none");
    struct
    {
        int32_t id;
        int result;
        bool cosForOs;
    } cases[] = {{0, 0, true}, {5, 0, false}, {-1, 1, false}, {99, 1, false}, {6, 1, false}};
    cSipContext ctx;
    for (const auto& c : cases)
    {
        bool flag = !c.cosForOs;  // every path sets it
        EXPECT_EQ(ctx.sipVerifyCOS(c.id, flag), c.result) << c.id;
        EXPECT_EQ(flag, c.cosForOs) << c.id;
    }
}

TEST(SipContextQueries, CallingNumberOfAssertedIdentity)
{
    const std::string u64(64, '7');
    struct
    {
        const char* name;
        std::string headers;
        int result;
        const char* number;
        const char* host;
    } cases[] = {
        {"none", "", 1, "", ""},
        {"tel wins", "P-Asserted-Identity: <sip:300@pbx.example>\r\nP-Asserted-Identity: <tel:+4930123>\r\n", 0,
         "+4930123", ""},
        {"sip user and host", "P-Asserted-Identity: \"Al\" <sip:2001@10.1.1.1>\r\n", 0, "2001", "10.1.1.1"},
        {"user of 64", "P-Asserted-Identity: <sip:" + u64 + "@h>\r\n", 1, "", ""},
    };
    cSipContext ctx;
    for (const auto& c : cases)
    {
        auto m = queryInviteWith(c.headers);
        char number[65] = {};
        char host[65] = {};
        EXPECT_EQ(ctx.getCallingPartyNumberFromPassertedID(&m->sip, number, sizeof number, host, sizeof host),
                  c.result)
            << c.name;
        EXPECT_STREQ(number, c.number) << c.name;
        EXPECT_STREQ(host, c.host) << c.name;
    }
    // A number is cut to the caller's buffer and always terminated.
    auto m = queryInviteWith("P-Asserted-Identity: <tel:123456789>\r\n");
    char small[5];
    char host[8];
    EXPECT_EQ(ctx.getCallingPartyNumberFromPassertedID(&m->sip, small, sizeof small, host, sizeof host), 0);
    EXPECT_STREQ(small, "1234");
}

TEST(SipContextQueries, ReservationIdAndProcessGroup)
{
    uRmId id;
    id.m_word[0] = static_cast<uint64_t>(-42);
    char buf[32];
    EXPECT_STREQ(cSipContext::formatReservationId(buf, sizeof buf, id), "-42");
    char tiny[3];
    EXPECT_STREQ(cSipContext::formatReservationId(tiny, sizeof tiny, id), "-4");
    cSipContext ctx;
    cDynShmPtr none;
    EXPECT_EQ(ctx.isCtxFromThisProcessGroup(none), 1);
    none.m_index = 3;  // no store: nothing resolves
    EXPECT_EQ(ctx.isCtxFromThisProcessGroup(none), 1);
    EXPECT_FALSE(ctx.isPeerCtxASSIP());
}

// The privacy of an endpoint profile is read with the profile's
// subscriber-service record: a setting outside 0 to 3, or none kept for a
// profile that exists, is 4 read from the record; a setting kept for an
// index that has no profile record is "Profile not found".
TEST_F(SipContextQuery, PrivacyOfAnEndpointProfile)
{
    for (int32_t index : {3, 4, 7, 9})
        profile(index, "1");
    ASSERT_EQ(RSS::rssSeedEpProfilePrivacy(3, 3), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedEpProfilePrivacy(4, 0), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedEpProfilePrivacy(7, 7), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedEpProfilePrivacy(8, 2), RSS::RSS_OK);
    struct
    {
        int32_t profile;
        int privacy;
        const char* line;
    } cases[] = {
        {3, 3, "(getEndpointPrivacy) EP Privacy settting read from RSS = 3\n"},
        {4, 0, "(getEndpointPrivacy) EP Privacy settting read from RSS = 0\n"},
        {7, 4, "(getEndpointPrivacy) EP Privacy settting read from RSS = 7\n"},
        {9, 4, "(getEndpointPrivacy) EP Privacy settting read from RSS = 4\n"},
        {8, 4, "(getEndpointPrivacy) Profile not found. ID = 8\n"},
        {-1, 4, "(getEndpointPrivacy) Failed to retrieve data from RSS. Reply = "},
    };
    for (const auto& c : cases)
    {
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DETAIL);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(getEndpointPrivacy(c.profile), c.privacy) << c.profile;
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        EXPECT_NE(trace.find(c.line), std::string::npos) << c.profile << ":\n" << trace;
    }
}

TEST(SipContextQueries, UserInitiatedTraceId)
{
    const std::string refusedStart = "Start-" + std::string(300, 'r');
    struct
    {
        const char* name;
        std::string value;
        std::string kept;
    } cases[] = {
        {"accepted start", "Start-abc123", "Start-abc123"},
        {"stop", "Stop-abc123", "Stop-abc123"},
        {"start the trace service refuses", refusedStart, ("Stop-" + std::string(300, 'r')).substr(0, 64)},
    };
    for (const auto& c : cases)
    {
        auto m = queryInviteWith("X-Brandel-Trace-ID: " + c.value + "\r\n");
        cSipContext ctx;
        EXPECT_EQ(ctx.sipUpdateUserInitiatedRTTTraceId(&m->sip), 0) << c.name;
        EXPECT_EQ(std::string(ctx.m_traceIdHdr), c.kept) << c.name;
    }
    // Without the header nothing is kept.
    auto none = queryInviteWith("");
    cSipContext ctx;
    std::snprintf(ctx.m_traceIdHdr, sizeof ctx.m_traceIdHdr, "Stop-old");
    EXPECT_EQ(ctx.sipUpdateUserInitiatedRTTTraceId(&none->sip), 0);
    EXPECT_STREQ(ctx.m_traceIdHdr, "Stop-old");
}

// An outgoing leg still being set up names its far end by the set-up's To
// URI; the transport's default port stands in for a missing one.
TEST(SipContextQueries, AnOutgoingLegsEndpointIsTheSetupsToUri)
{
    struct sCase
    {
        uint16_t port;
        const char* transport;
        int32_t transportCode;
        const char* hostPort;
        bool defaultTraced;  // the transport line of a missing port
    };
    const sCase cases[] = {
        {0, "TLS", 2, "gw1:5061", true},
        {0, "", 0, "gw1:5060", true},
        {5070, "UDP", 0, "gw1:5070", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.hostPort);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-ephost-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        auto* uri = new sTempUriData;
        uri->m_reqUri.m_url.m_user = "200";
        uri->m_to.m_url.m_user = "201";  // a diverted call's To
        uri->m_to.m_url.m_host = "gw1";
        uri->m_to.m_url.m_port = c.port;
        uri->m_to.m_url.m_transport = c.transport;
        uri->m_to.m_url.m_transportCode = c.transportCode;
        cSipContext ctx;
        ctx.setCallTrace(true, 11);
        ctx.m_uaType = UA_CLIENT;
        ctx.m_bits.m_wibSubscriber = 0;
        ctx.setTempUriData(uri);
        std::string hostPort;
        ctx.getEndpointHostPort(hostPort);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ(hostPort, c.hostPort);
        // The user is the request URI's, the one the INVITE goes to.
        char user[129] = {};
        ctx.getEndpointUser(user);
        EXPECT_STREQ(user, "200");
        std::string key;
        ctx.getKeyForEndpoint(key);
        EXPECT_EQ(key, std::string("200@") + c.hostPort);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] using temp uri\n"), std::string::npos) << trace;
        EXPECT_EQ(trace.find(std::string("] client side: contact transport = ") + c.transport) != std::string::npos,
                  c.defaultTraced)
            << trace;
        ctx.setTempUriData(nullptr);
        delete uri;
    }
}

// Once its set-up is out an outgoing leg names its far end by its dialog's
// remote URI; without a port there, the dialog's transport chooses the
// default port (5061 for TLS only).
TEST(SipContextQueries, AnOutgoingLegsEndpointAfterItsSetupIsItsDialogsRemoteUri)
{
    struct sCase
    {
        const char* name;
        uint16_t port;
        int32_t transport;  // the dialog's
        const char* hostPort;
        const char* portLine;
    };
    const sCase cases[] = {
        {"tls dialog", 0, WIB_TT_TLS, "gw1:5061", "] client side: port in dialog=0\n"},
        {"udp dialog", 0, WIB_TT_UDP, "gw1:5060", "] client side: port in dialog=0\n"},
        {"tcp dialog", 0, WIB_TT_TCP, "gw1:5060", "] client side: port in dialog=0\n"},
        {"port given", 5070, WIB_TT_TLS, "gw1:5070", "] client side: port in dialog=5070\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-ephost-cli-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        cSipDialogBase dialog;
        dialog.setRemoteUri("200", "gw1", c.port);
        dialog.m_transportType = c.transport;
        cSipContext ctx;
        ctx.setCallTrace(true, 11);
        ctx.m_uaType = UA_CLIENT;
        std::snprintf(ctx.m_reqUri, sizeof ctx.m_reqUri, "%s", "sip:200@gw1");
        ctx.setApplicationDialog(&dialog);
        std::string hostPort;
        ctx.getEndpointHostPort(hostPort);
        ctx.setApplicationDialog(nullptr);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ(hostPort, c.hostPort);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find(c.portLine), std::string::npos) << trace;
    }
}

// A leg that received the INVITE names its far end by its dialog's contact;
// the transport's default port stands in for a missing one, and only then is
// the contact's transport traced.
TEST(SipContextQueries, AnIncomingLegsEndpointIsItsDialogsContact)
{
    struct sCase
    {
        const char* contact;
        const char* hostPort;
        const char* defaultLine;  // the transport line, or null: none
    };
    const sCase cases[] = {
        {"<sip:200@phone1>", "phone1:5060", "] server side: contact transport = , port=5060"},
        {"<sip:200@phone1;transport=tls>", "phone1:5061", "] server side: contact transport = tls, port=5061"},
        {"<sip:200@phone1:5070>", "phone1:5070", nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.contact);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-ephost-srv-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        cSipDialogBase dialog;
        ASSERT_TRUE(dialog.setRemoteTarget(c.contact));
        cSipContext ctx;
        ctx.setCallTrace(true, 11);
        ctx.m_uaType = UA_SERVER;
        ctx.setApplicationDialog(&dialog);
        std::string hostPort;
        ctx.getEndpointHostPort(hostPort);
        ctx.setApplicationDialog(nullptr);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ(hostPort, c.hostPort);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        if (c.defaultLine != nullptr)
            EXPECT_NE(trace.find(c.defaultLine), std::string::npos) << trace;
        else
            EXPECT_EQ(trace.find("server side: contact transport"), std::string::npos) << trace;
    }
}
