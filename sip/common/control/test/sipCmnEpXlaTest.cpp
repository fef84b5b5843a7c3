// Endpoint data from the translation data: alias order and limits, the
// capabilities the settings allow, the device prime address, and the contact
// connection sent to the provisioning alias (the test process is
// "XdmSipAlias") with the host-prefix rule. Exceptions of the library are
// left out: the stand-in reports failures by result.
#include "OpRtt.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XdmEndpointContact.h"
#include "sipCmnEpXla.h"
#include "sipTokenTestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Drives the endpoint look-ups and the contact update against provisioned translation data, and
// checks what is sent by receiving it in the same process. The process registers once per suite
// under the provisioning alias, so a record addressed to that alias arrives at its own queue,
// where receiveContact takes it. The settings object is global and tests write its flags directly,
// so it is copied before each test and put back afterwards.
class EpXlaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The environment has to be complete before VytComRegister runs: the logical name set here
        // makes this process the receiver of the contact records.
        const std::string dir = vyttest::makeTempDirForProcess("sipepxla-");
        ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
        ::setenv("VYT_RUN_DIR", dir.c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", "XdmSipAlias", 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    }
    static void TearDownTestSuite() { VytComUnregister(); }
    void SetUp() override { m_saved = std::make_unique<cSipCmnControl>(sipCmnControl); }
    void TearDown() override { sipCmnControl = *m_saved; }

    // The next contact-change record that reaches the provisioning alias.
    static bool receiveContact(XdmEndpointContact_t& rec, int timeoutMs = 2000)
    {
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0) != VytSuccess)
            return false;
        int remaining = msg.length;
        // The type is tested first, so a foreign message never reaches decode. The decoded size
        // must equal the received length, which rejects a record with bytes left over.
        return msg.type == 0x1000684 && rec.decode(buffer.data(), remaining) == msg.length;
    }

    tokentest::cEnv m_env;
    std::unique_ptr<cSipCmnControl> m_saved;
};
} // namespace

TEST(SipHostPrefix, MatchesOnlyAtTheEndOrBeforeAPort)
{
    struct
    {
        const char* host;
        const char* prefix;
        bool match;
    } const cases[] = {{"10.0.0.1", "10.0.0.1", true},   {"10.0.0.1:5060", "10.0.0.1", true},
                       {"10.0.0.12", "10.0.0.1", false}, {"10.0.0.1.example", "10.0.0.1", false},
                       {"10.0.0.1", "", false},          {nullptr, "10.0.0.1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(sipHostPrefixMatches(c.host, c.prefix), c.match) << (c.host ? c.host : "null");
}

TEST_F(EpXlaTest, AliasesInOrderAndAtMostSix)
{
    tokentest::cEnv::endpoint(501, {"alice"});
    tokentest::cEnv::endpoint(502, {"bob"});
    XLA::XlaEpInfoReplyMsg reply;
    // An unknown alias does not end the search: "nobody" fails and "bob" still yields endpoint
    // 502.
    const std::string two[] = {"nobody", "bob"};
    EXPECT_EQ(getEpstateFromXLA(two, 2, reply), 0);
    EXPECT_EQ(reply.m_epId, 502);
    // "alice" is at index 6 here, past the limit of six, so the result is 1; at index 5 in the
    // next array she is the last one found.
    const std::string seven[] = {"a", "b", "c", "d", "e", "f", "alice"};
    EXPECT_EQ(getEpstateFromXLA(seven, 7, reply), 1);
    const std::string six[] = {"a", "b", "c", "d", "e", "alice"};
    EXPECT_EQ(getEpstateFromXLA(six, 6, reply), 0);
    EXPECT_EQ(reply.m_epId, 501);
}

TEST_F(EpXlaTest, EndpointDataAndAllowedCapabilities)
{
    XLA::Endpoint ep;
    ep.m_epId = 601;
    ep.m_data.m_attributes = 0x5;
    ep.m_data.m_epProfileId = 77;
    ep.m_data.m_mikeySupport = 1;
    ep.m_data.m_sdesSupport = 1;
    ep.m_data.m_anat = XLA::EP_ANAT_SUPPORT_ON;
    ep.m_data.m_passiveForkingSupport = 1;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    XLA::xlaProvisionAlias("carol", XLA::XLA_ALIAS_KIND_NAME, 601);

    sipCmnControl.m_bestEffortSRTP = false;   // MIKEY stays as the caller had it
    sipCmnControl.m_bestEffortSRTPSDES = true;
    sipCmnControl.m_anatSupport = true;
    sipCmnControl.m_passiveForking = true;
    std::string user = "carol";
    std::string second;
    int code = 0, attrs = 0, epId = 0, profile = 0;
    sEndpointConnectionInfo info;
    // A value that is neither 0 nor 1 shows whether the field was written: with m_bestEffortSRTP
    // off it must still be 9, although the endpoint itself has 1.
    info.m_mikeySupport = 9;
    ASSERT_EQ(sipGetEpInfoFromXla(user, second, code, attrs, epId, profile, &info), 0);
    EXPECT_EQ(epId, 601);
    EXPECT_EQ(profile, 77);
    EXPECT_EQ(attrs, 5);
    EXPECT_EQ(info.m_mikeySupport, 9);
    EXPECT_EQ(info.m_sdesSupport, 1);
    EXPECT_EQ(info.m_anatSupport, 1);
    EXPECT_EQ(info.m_passiveForkingSupport, 1);

    std::string unknown = "dave";
    // A failed look-up sets the code to 404 but leaves the caller's endpoint id alone, which the
    // preset -5 makes visible.
    epId = -5;
    EXPECT_EQ(sipGetEpInfoFromXla(unknown, second, code, attrs, epId, profile, nullptr), 1);
    EXPECT_EQ(code, 404);
    EXPECT_EQ(epId, -5);
}

TEST_F(EpXlaTest, DevicePrimeAddressOfRecord)
{
    tokentest::cEnv::endpoint(701, {"4930700"});
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.70", 5060, "4930700"), 0);
    std::string host = "192.0.2.70";
    std::string aor = "old";
    int profile = 0, epId = 0;
    EXPECT_EQ(getPrimeAoRforDevice(host, 5060, aor, profile, epId, nullptr), 0);
    EXPECT_EQ(aor, "4930700");
    EXPECT_EQ(epId, 701);
    // The port is part of the key, so the same host with 5070 finds nothing. The address from the
    // previous call is cleared, so a caller cannot mistake it for a result.
    EXPECT_EQ(getPrimeAoRforDevice(host, 5070, aor, profile, epId, nullptr), 1);
    EXPECT_EQ(aor, "");
}

TEST_F(EpXlaTest, ContactConnectionReachesProvisioning)
{
    tokentest::cEnv::endpoint(801, {"erin"});
    // Eight contacts; only the first five are looked at.
    const char* hosts[] = {"10.0.0.12", "10.0.0.2", "10.0.0.3", "10.0.0.1", "10.0.0.5",
                           "10.0.0.6", "10.0.0.7", "10.0.0.8"};
    for (int i = 0; i < 8; ++i)
        tokentest::cEnv::contact(801, 100 + i, hosts[i], 5060, 0);
    cConnHdl hdl;
    hdl.m_connId = 42;
    hdl.m_connPath = 1;
    // "10.0.0.1:5060" is the fourth contact, not the first ("10.0.0.12").
    ASSERT_EQ(updateConnectionHandlerInXLA(801, "10.0.0.1:5060", 5060, WIB_TT_TLS, hdl), 0);
    XdmEndpointContact_t rec;
    // Each successful update queues a record, so it is received before the next update; otherwise
    // the UDP checks would read the TLS record.
    ASSERT_TRUE(receiveContact(rec));
    EXPECT_EQ(rec.m_endpointId, 801);
    EXPECT_EQ(rec.m_id, 103);
    EXPECT_EQ(rec.m_connectionPath, 1);
    EXPECT_EQ(rec.m_connectionId, 42);
    // UDP: no connection of its own.
    ASSERT_EQ(updateConnectionHandlerInXLA(801, "10.0.0.2", 5060, WIB_TT_UDP, hdl), 0);
    ASSERT_TRUE(receiveContact(rec));
    // The handle still holds connection 42 and path 1; the transport alone makes the record carry
    // -1 and 0.
    EXPECT_EQ(rec.m_connectionId, -1);
    EXPECT_EQ(rec.m_connectionPath, 0);
    // The sixth contact is beyond the five examined; a wrong port matches nothing.
    EXPECT_EQ(updateConnectionHandlerInXLA(801, "10.0.0.6", 5060, WIB_TT_TCP, hdl), 1);
    EXPECT_EQ(updateConnectionHandlerInXLA(801, "10.0.0.2", 5070, WIB_TT_TCP, hdl), 1);
    // Host and port would match a contact of 801, but the contacts are searched per endpoint and
    // 999 has none.
    EXPECT_EQ(updateConnectionHandlerInXLA(999, "10.0.0.2", 5060, WIB_TT_TCP, hdl), 1);
}
