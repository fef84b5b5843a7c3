// The endpoint audit the provisioning manager asks for: the translation
// look-up of the endpoint by its DN and host, and the answer it gets when
// the audit cannot run. The test process is the provisioning manager
// ("prm1"): the answers are read back from its queue.
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipCmnControl.h"
#include "sipMaintaince.h"
#include "sipTestProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class SipAuditEpAppTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sipproc::registerAs(SIP_PRM_ALIAS, "sipauditep-"); }
    static void TearDownTestSuite() { VytComUnregister(); }
    void SetUp() override
    {
        static int n = 0;
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipauditep_db_") + "/t" + std::to_string(++n) + ".db");
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        sipCmnControl = *m_saved;
    }

    static void endpoint(int32_t epId, const char* alias, int32_t accountAuth, uint32_t attrs3)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_accountAuth = accountAuth;
        ep.m_data.m_attributes3 = attrs3;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
    }
    // The provisioning manager's request for an audit of dn at host.
    static std::vector<unsigned char> request(const char* dn, const char* host, int32_t epId)
    {
        std::vector<unsigned char> msg(prmmsg::SIZE, 0);
        const int32_t kind = PRM_AUDIT_REQUEST;
        const int32_t port = 5060;
        const int32_t udp = 1;
        std::memcpy(msg.data() + prmmsg::KIND, &kind, 4);
        std::memcpy(msg.data() + prmmsg::EP_ID, &epId, 4);
        std::memcpy(msg.data() + prmmsg::DN, dn, std::strlen(dn));
        std::memcpy(msg.data() + prmmsg::HOST, host, std::strlen(host));
        std::memcpy(msg.data() + prmmsg::PORT, &port, 4);
        std::memcpy(msg.data() + prmmsg::TRANSPORT, &udp, 4);
        return msg;
    }

    std::unique_ptr<cSipCmnControl> m_saved;
};

constexpr uint32_t DO_NOT_AUDIT = 0x800000;
} // namespace

// Without an endpoint id the endpoint is found by its DN, its host or the
// two joined: a known subscriber without a contact is answered "not
// audited", a gateway marked not to be audited "audited", an unknown
// endpoint "audited"; no OPTIONS goes out in any of them.
TEST_F(SipAuditEpAppTest, AnAuditThatCannotRunIsAnsweredByWhatTheEndpointIs)
{
    endpoint(60, "4711@10.0.0.5", 1, 0);
    endpoint(61, "10.0.0.6", 0, DO_NOT_AUDIT);
    struct sCase
    {
        const char* name;
        const char* dn;
        const char* host;
        int32_t epId;
        int32_t answer;
    };
    const sCase cases[] = {
        {"subscriber by DN at host, no contact", "4711", "10.0.0.5", 0, PRM_AUDIT_NACK},
        {"subscriber by endpoint id, no contact", "4711", "10.0.0.5", 60, PRM_AUDIT_NACK},
        {"gateway by host, not to be audited", "gw", "10.0.0.6", 0, PRM_AUDIT_ACK},
        {"unknown endpoint", "9999", "10.0.0.9", 0, PRM_AUDIT_ACK},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> msg = request(c.dn, c.host, c.epId);
        cSipAuditEpApp app(msg.data());
        EXPECT_NE(app.startAudit(PRM_AUDIT_ACK), 0);
        int32_t type = 0;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(sipproc::receive(type, bytes));
        ASSERT_EQ(type, SIPQ_PRM_MSG);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(prmmsg::SIZE));
        int32_t kind = 0;
        std::memcpy(&kind, bytes.data() + prmmsg::KIND, 4);
        EXPECT_EQ(kind, c.answer);
        EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + prmmsg::DN), c.dn);
    }
}
