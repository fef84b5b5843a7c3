// Contact and gateway selection from provisioned translation data.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipCmnControl.h"
#include "sipConnHdl.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
class cGatewayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("sipctx_gw_");
        ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
        XLA::xlaSetDbPath(dir + "/xla.db");
        XLA::Endpoint ep;
        ep.m_epId = 40;
        ep.m_data.m_attributes = 0x4;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("4000@example.com", XLA::XLA_ALIAS_KIND_NAME, 40), 0);
        // XLA's order: 10.0.0.10 first, then 10.0.0.1 on two ports
        addContact(1, "10.0.0.10", 5060, 7);
        addContact(2, "10.0.0.1", 5070, 9);
        addContact(3, "10.0.0.1", 5060, 5);
    }
    void TearDown() override { XLA::xlaSetDbPath(""); }

    static void addContact(int32_t id, const char* host, uint16_t port, int32_t connPath)
    {
        XLA::XlaContact c;
        c.m_bindingId = id;
        std::snprintf(c.m_host, sizeof c.m_host, "%s", host);
        c.m_port = port;
        c.m_connId = 10 + id;
        c.m_connPath = connPath;
        std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:4000@%s:%u", host, port);
        ASSERT_EQ(XLA::xlaProvisionContact(40, c), 0);
    }
};
}  // namespace

TEST_F(cGatewayTest, ContactMatchesTheWholeHost)
{
    struct sCase
    {
        const char* host;
        int port;
        bool comparePort;
        int rc;
        const char* uri;
        int32_t connPath;  // provisioned paths above 3 read as 0
    };
    const sCase cases[] = {
        {"10.0.0.1", 5060, false, 0, "sip:4000@10.0.0.1:5070", 0},
        {"10.0.0.1", 5060, true, 0, "sip:4000@10.0.0.1:5060", 0},
        {"10.0.0.10", 0, false, 0, "sip:4000@10.0.0.10:5060", 0},
        {"10.0.0", 0, false, 1, "", 0},
        {"10.0.0.1", 5999, true, 1, "", 0},
    };
    for (const sCase& c : cases)
    {
        cSipContact out;
        EXPECT_EQ(getContactFromList("4000@example.com", c.host, c.port, c.comparePort, out, false, 0, 0), c.rc)
            << c.host << ":" << c.port;
        EXPECT_STREQ(out.m_contactUri, c.uri) << c.host << ":" << c.port;
        if (c.rc == 0)
        {
            EXPECT_EQ(out.m_connPath, c.connPath);
            // The endpoint the binding belongs to comes with it.
            EXPECT_EQ(out.m_epId, 40) << c.host << ":" << c.port;
        }
    }
    cSipContact out;
    EXPECT_EQ(getContactFromList(nullptr, "10.0.0.1", 0, false, out, false, 0, 0), 1);
    EXPECT_NE(getContactFromList("nobody@example.com", "10.0.0.1", 0, false, out, false, 0, 0), 0);
    EXPECT_EQ(getContactFromList("x", "10.0.0.1", 5060, true, out, false, 0, 40), 0);  // by endpoint id
    EXPECT_EQ(out.m_epId, 40);
}

// The contact list is asked for before the endpoint data: an address of
// record or an endpoint id that the translation data do not know has no
// contacts, as has a known endpoint without bindings.
TEST_F(cGatewayTest, AnUnknownAddressOfRecordHasAnEmptyContactList)
{
    XLA::Endpoint bare;
    bare.m_epId = 60;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(bare), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("6000@example.com", XLA::XLA_ALIAS_KIND_NAME, 60), 0);
    struct sCase
    {
        const char* aor;
        int32_t epId;
    };
    const sCase cases[] = {
        {"nobody@example.com", 0},
        {"x", 77},
        {"6000@example.com", 0},
        {"x", 60},
    };
    OpRttReopen();
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DETAIL);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.aor) + " / " + std::to_string(c.epId));
        const std::size_t from = vyttest::readFile(path).size();
        cSipContact out;
        EXPECT_EQ(getContactFromList(c.aor, "10.0.0.1", 5060, true, out, false, 0, c.epId), 1);
        const std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_NE(lines.find("] getContactFromList: replyMsg.contactList.isEmpty()"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("failed to get EndPoint data"), std::string::npos) << lines;
        EXPECT_STREQ(out.m_contactUri, "");
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// A dialog made for a contact found in the list reads the media settings of
// the contact's own endpoint: here SRTP is off for it.
TEST_F(cGatewayTest, ADialogForAListedContactTakesItsEndpointsSrtpSetting)
{
    XLA::Endpoint ep;
    ep.m_epId = 50;
    ep.m_data.m_srtp = XLA::EP_TRAMO_SRTP_SUPPORT_OFF;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("5000@example.com", XLA::XLA_ALIAS_KIND_NAME, 50), 0);
    XLA::XlaContact row;
    row.m_bindingId = 50;
    std::snprintf(row.m_host, sizeof row.m_host, "%s", "10.0.5.1");
    row.m_port = 5060;
    std::snprintf(row.m_contactUri, sizeof row.m_contactUri, "%s", "sip:5000@10.0.5.1");
    ASSERT_EQ(XLA::xlaProvisionContact(50, row), 0);
    cSipContact contact;
    ASSERT_EQ(getContactFromList("5000@example.com", "10.0.5.1", 5060, true, contact, false, 0, 0), 0);
    cSipDialogBase dialog;
    dialog.determineSupportForSdp(contact);
    EXPECT_TRUE(dialog.flag(DLG_DISABLE_SRTP));
}

// The contact list is asked for at most 40 contacts: a binding after the
// 40th is not among them.
TEST_F(cGatewayTest, OnlyTheFirstFortyContactsAreLookedAt)
{
    // Three bindings are there already; 37 more make 40, then the 41st.
    for (int32_t i = 0; i < 38; ++i)
    {
        XLA::XlaContact c;
        c.m_bindingId = 200 + i;
        std::snprintf(c.m_host, sizeof c.m_host, "10.0.1.%d", i + 1);
        c.m_port = 5060;
        std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:4000@10.0.1.%d", i + 1);
        ASSERT_EQ(XLA::xlaProvisionContact(40, c), 0);
    }
    struct sCase
    {
        const char* host;
        int rc;
    };
    const sCase cases[] = {{"10.0.1.37", 0}, {"10.0.1.38", 1}};
    for (const sCase& c : cases)
    {
        cSipContact out;
        EXPECT_EQ(getContactFromList("4000@example.com", c.host, 5060, true, out, false, 0, 0), c.rc) << c.host;
    }
}

// A contact without a connection takes the default connection path, but
// keeps its provisioned path when the node signals over a second network.
TEST_F(cGatewayTest, ContactWithoutConnectionKeepsItsPathOnASecondNetwork)
{
    XLA::XlaContact c;
    c.m_bindingId = 4;
    std::snprintf(c.m_host, sizeof c.m_host, "%s", "10.0.0.7");
    c.m_port = 5060;
    c.m_connId = -1;
    c.m_connPath = 2;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "%s", "sip:4000@10.0.0.7");
    ASSERT_EQ(XLA::xlaProvisionContact(40, c), 0);
    const int32_t defaultPath = cConnHdl::defConnPath;
    cConnHdl::defConnPath = 1;
    struct sCase
    {
        bool secondNetwork;
        int32_t connPath;
    };
    const sCase cases[] = {{false, 1}, {true, 2}};
    for (const sCase& k : cases)
    {
        sipCmnControl.m_switchSourceIp = k.secondNetwork;
        cSipContact out;
        EXPECT_EQ(getContactFromList("4000@example.com", "10.0.0.7", 0, false, out, false, 0, 0), 0);
        EXPECT_EQ(out.m_connId, -1);
        EXPECT_EQ(out.m_connPath, k.connPath) << "second network " << k.secondNetwork;
    }
    sipCmnControl.m_switchSourceIp = false;
    cConnHdl::defConnPath = defaultPath;
}

// A contact is server-to-server when its row says so or when its endpoint
// is provisioned as a server or with mutual TLS.
TEST_F(cGatewayTest, ServerToServerMarkFromTheEndpointOrTheRow)
{
    struct sCase
    {
        int32_t epId;
        uint32_t attributes2;
        uint32_t attributes3;
        uint32_t contactAttrs;
        bool server2server;
    };
    const sCase cases[] = {
        {41, 0, 0, 0, false},
        {42, 0x20000, 0, 0, true},      // the endpoint is a server
        {43, 0, 0x2000000, 0, true},    // the endpoint supports mutual TLS
        {44, 0, 0, XLA::XLA_CONTACT_ATTR_MTLS, true},  // the row alone
    };
    for (const sCase& c : cases)
    {
        XLA::Endpoint ep;
        ep.m_epId = c.epId;
        ep.m_data.m_attributes2 = c.attributes2;
        ep.m_data.m_attributes3 = c.attributes3;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        const std::string aor = std::to_string(c.epId) + "00@example.com";
        ASSERT_EQ(XLA::xlaProvisionAlias(aor.c_str(), XLA::XLA_ALIAS_KIND_NAME, c.epId), 0);
        XLA::XlaContact row;
        row.m_bindingId = 100 + c.epId;
        std::snprintf(row.m_host, sizeof row.m_host, "10.1.0.%d", c.epId);
        row.m_port = 5061;
        row.m_contactAttrs = c.contactAttrs;
        std::snprintf(row.m_contactUri, sizeof row.m_contactUri, "sip:%s", aor.c_str());
        ASSERT_EQ(XLA::xlaProvisionContact(c.epId, row), 0);
        cSipContact out;
        ASSERT_EQ(getContactFromList(aor.c_str(), row.m_host, 0, false, out, false, 0, 0), 0) << c.epId;
        EXPECT_EQ(out.m_server2server, c.server2server) << c.epId;
    }
}

TEST_F(cGatewayTest, GatewayIsTheFirstRoutingContact)
{
    char host[64] = "untouched";
    int32_t port = -1;
    uint32_t transport = 0;
    uint32_t attr = 99;
    cConnHdl conn;
    XLA::XlaEpInfoReplyMsg reply;
    EXPECT_EQ(sipGetGateway(0, nullptr, host, sizeof host, port, transport, conn, reply, attr), 1);
    EXPECT_EQ(attr, 0u);
    ASSERT_EQ(sipGetGateway(40, nullptr, host, sizeof host, port, transport, conn, reply, attr), 0);
    EXPECT_STREQ(host, "10.0.0.10");
    EXPECT_EQ(port, 5060);
    EXPECT_EQ(transport, 0x4u);
    EXPECT_EQ(conn.m_connId, 11);
}

// The keyset mark of a number is bit 6 of its endpoint's attributes as the
// translation data hold them; a number no endpoint owns is no keyset and
// is traced.
TEST_F(cGatewayTest, AKeysetNumberIsOneWhoseEndpointHasTheKeysetMark)
{
    XLA::Endpoint keyset;
    keyset.m_epId = 70;
    keyset.m_data.m_attributes = 0x40 | 0x4;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(keyset), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("7000", XLA::XLA_ALIAS_KIND_NAME, 70), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("4000", XLA::XLA_ALIAS_KIND_NAME, 40), 0);
    OpRttReopen();
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    EXPECT_TRUE(isKeysetNumber("7000"));
    EXPECT_FALSE(isKeysetNumber("4000"));  // attributes 0x4 only
    const std::size_t from = vyttest::readFile(path).size();
    EXPECT_FALSE(isKeysetNumber("7999"));
    const std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_NE(lines.find("] End point profile for:7999 is not presnet in XDM shared memory."), std::string::npos)
        << lines;
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST(SipProtocolPort, ByName)
{
    EXPECT_EQ(getProtocolPort(nullptr), 0);
    EXPECT_EQ(getProtocolPort(""), 0);
    EXPECT_EQ(getProtocolPort("tls"), 5061);
    EXPECT_EQ(getProtocolPort("UDP"), 5060);
    EXPECT_EQ(getProtocolPort("SCTP"), 5060);
}
