// Route data of an outgoing set-up: registered contacts with host names
// resolved, reroutes to saved contacts (scheme and transport of the URI),
// one-number-service re-targeting, and the refusals.
#include "OpRtt.h"
#include "UceSetup.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipCallAppl.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipShm.h"
#include "sipUtils.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class RecordingAppl : public cSipCallAppl
{
public:
    bool isAssocEndpSrcCapable(int32_t epId) override { return epId == 77; }
};

class SipRouteDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int n = 0;
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("siproutedata_") + "/t" + std::to_string(++n) + ".db");
        // A host name known to the resolver cache with two addresses.
        auto* known = new cSocketData;
        known->m_count = 2;
        known->setSlot(0, "10.0.0.7", 0);
        known->setSlot(1, "10.0.0.8", 0);
        {
            cFqdnMapLock lock;
            delete m_socketData.m_map["gw.example.com"];
            m_socketData.m_map["gw.example.com"] = known;
        }
        m_setup = std::make_unique<cUceSetup>();
        // The application finds its context through the context table.
        ASSERT_TRUE(cSipShmData::insertContext(&m_ctx, 7, getSipGroupId() == 1));
        m_appl.setCallContext(&m_ctx);
        m_ctx.setSipAppl(&m_appl);
    }
    void TearDown() override
    {
        cSipShmData::removeContext(&m_ctx);
        dropFqdnFromMap("gw.example.com");
        XLA::xlaSetDbPath("");
    }
    static void endpoint(int32_t id)
    {
        XLA::Endpoint ep;
        ep.m_epId = id;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    }
    static void contact(int32_t epId, int32_t binding, const char* host, uint16_t port, const char* uri,
                        int32_t assoc = 0, uint32_t attrs = 0)
    {
        XLA::XlaContact c;
        c.m_bindingId = binding;
        std::strcpy(c.m_host, host);
        std::strcpy(c.m_contactUri, uri);
        c.m_port = port;
        c.m_associatedEpId = assoc;
        c.m_contactAttrs = attrs;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, c), 0);
    }
    void saved(int i, bool secure, const char* user, const char* host, uint16_t port)
    {
        sTempUriData::sSavedContact& s = m_uri.m_contacts[i];
        s.m_secure = secure;
        std::strcpy(s.m_user, user);
        std::strcpy(s.m_host, host);
        s.m_port = port;
        m_uri.m_numContacts = i + 1;
    }

    cSipContext m_ctx;
    RecordingAppl m_appl;
    sTempUriData m_uri;
    std::unique_ptr<cUceSetup> m_setup;
    cSipContact m_out[SIP_MAX_ROUTE_CONTACTS];
    int m_count = -1;
    bool m_reroute = false;
    int m_epId = -1;
};
} // namespace

TEST_F(SipRouteDataTest, RegisteredContactsWithHostNamesResolved)
{
    endpoint(5);
    contact(5, 50, "10.0.0.1", 5060, "sip:a@10.0.0.1");
    contact(5, 51, "gw.example.com", 5062, "sip:a@gw.example.com", 77);
    m_setup->m_endPointId = 5;
    ASSERT_EQ(sipExtractRouteData(m_setup.get(), m_out, m_count, m_reroute, &m_ctx, m_epId), 0);
    EXPECT_EQ(m_epId, 5);
    EXPECT_FALSE(m_reroute);
    ASSERT_EQ(m_count, 3);
    const char* hosts[] = {"10.0.0.1", "10.0.0.7", "10.0.0.8"};
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(m_out[i].m_host, hosts[i]) << i;
    EXPECT_EQ(m_out[2].m_port, 5062);
    EXPECT_STREQ(m_out[2].m_contactUri, "sip:a@gw.example.com");
    EXPECT_TRUE(m_appl.m_assocEpRecordingCapable);

    // An unknown endpoint: nothing to resolve, success with no contact.
    m_setup->m_endPointId = 6;
    EXPECT_EQ(sipExtractRouteData(m_setup.get(), m_out, m_count, m_reroute, &m_ctx, m_epId), 0);
    EXPECT_EQ(m_count, 0);
}

TEST_F(SipRouteDataTest, RerouteToSavedContacts)
{
    m_setup->m_endPointId = 8;
    m_setup->m_rerouteIndication = 1;
    // No URI data: refused.
    EXPECT_EQ(sipExtractRouteData(m_setup.get(), m_out, m_count, m_reroute, &m_ctx, m_epId), 1);
    EXPECT_EQ(m_count, 0);

    m_ctx.setTempUriData(&m_uri);
    m_uri.m_connHdl.m_connId = 12;
    saved(0, true, "alice", "10.0.0.5", 5061);
    saved(1, false, "bob", "10.0.0.6", 5060);
    saved(2, false, "carol", "gw.example.com", 0);
    m_setup->m_rerouteContactAttr = 0x4;  // TLS
    ASSERT_EQ(sipExtractRouteData(m_setup.get(), m_out, m_count, m_reroute, &m_ctx, m_epId), 0);
    EXPECT_TRUE(m_reroute);
    EXPECT_EQ(m_epId, 8);
    ASSERT_EQ(m_count, 4);
    EXPECT_STREQ(m_out[0].m_contactUri, "sips:alice@10.0.0.5:5061");
    EXPECT_STREQ(m_out[1].m_contactUri, "sip:bob@10.0.0.6:5060;transport=tls");
    EXPECT_STREQ(m_out[2].m_contactUri, "sip:carol@gw.example.com;transport=tls");
    EXPECT_STREQ(m_out[3].m_host, "10.0.0.8");
    EXPECT_EQ(m_out[1].m_connId, 12);

    m_setup->m_rerouteContactAttr = 0x2;  // TCP
    ASSERT_EQ(sipExtractRouteData(m_setup.get(), m_out, m_count, m_reroute, &m_ctx, m_epId), 0);
    EXPECT_STREQ(m_out[1].m_contactUri, "sip:bob@10.0.0.6:5060;transport=tcp");
}

TEST_F(SipRouteDataTest, OneNumberServiceRetargeting)
{
    endpoint(9);
    contact(9, 90, "10.0.0.9", 5070, "sip:dora@10.0.0.5:5070", 4, 0x2);
    contact(9, 91, "10.0.0.9", 5080, "sip:erin@10.0.0.5:5080", 0);
    m_ctx.setEpId(9);
    sSipOnsData ons{};
    ons.m_active = true;
    ons.m_epId = 9;
    m_ctx.setOnsData(&ons);
    m_ctx.setTempUriData(&m_uri);
    m_setup->m_rerouteIndication = 1;
    saved(0, false, "dora", "10.0.0.5", 5070);  // registered again on its own port
    saved(1, false, "erin", "10.0.0.5", 5090);  // the last registered contact, another port
    auto readTrace = [] {
        std::ifstream in(OpRttTraceFilePath());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    const std::size_t from = readTrace().size();
    ASSERT_EQ(sipExtractRouteData(m_setup.get(), m_out, m_count, m_reroute, &m_ctx, m_epId), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    // Each re-targeted entry is named by its own place in the list.
    const std::string lines = readTrace().substr(from);
    EXPECT_NE(lines.find("contact[0].m_assocEpId= 4"), std::string::npos) << lines;
    EXPECT_NE(lines.find("contact[1].m_assocEpId= 0"), std::string::npos) << lines;
    ASSERT_EQ(m_count, 2);
    // The replacing contact with its own associated endpoint and transport.
    EXPECT_STREQ(m_out[0].m_host, "10.0.0.9");
    EXPECT_EQ(m_out[0].m_assocEpId, 4);
    EXPECT_STREQ(m_out[0].m_contactUri, "sip:dora@10.0.0.5:5070;transport=tcp");
    EXPECT_STREQ(m_out[1].m_host, "10.0.0.5");
    EXPECT_TRUE(m_ctx.getRetargetOnd());
}

TEST_F(SipRouteDataTest, WithoutSetup)
{
    EXPECT_EQ(sipExtractRouteData(nullptr, m_out, m_count, m_reroute, &m_ctx, m_epId), 1);
    endpoint(3);
    contact(3, 30, "10.0.0.3", 5060, "sip:x@10.0.0.3");
    sSipOnsData ons{};
    ons.m_epId = 3;
    m_ctx.setOnsData(&ons);
    ASSERT_EQ(sipExtractRouteData(nullptr, m_out, m_count, m_reroute, &m_ctx, m_epId), 0);
    EXPECT_EQ(m_epId, 3);
    EXPECT_EQ(m_count, 1);

    // The application's entry: a SETUP event runs the look-up, others not.
    cSipEvent event;
    event.m_eventId = cSipCallAppl::UCE_SETUP_EVENT;
    std::vector<cSipContact> list(3);
    EXPECT_EQ(m_appl.sipGetRouteData(event, list, m_reroute, m_epId), 0);
    EXPECT_EQ(list.size(), 1u);
    event.m_eventId = 200;
    list.resize(2);
    EXPECT_EQ(m_appl.sipGetRouteData(event, list, m_reroute, m_epId), 0);
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(SipRouteDataTest, TheListFormHoldsTheSameContactsAsTheRoomForm)
{
    // The list is made entry by entry, without the reset of a room of 40:
    // each entry equals the room's, field by field, whatever the room held.
    endpoint(5);
    contact(5, 50, "10.0.0.1", 5060, "sip:a@10.0.0.1", 0, 0x2);
    contact(5, 51, "gw.example.com", 5062, "sip:a@gw.example.com", 77);
    struct sCase
    {
        const char* what;
        bool reroute;
        bool withSetup;
        std::size_t contacts;
    };
    const sCase cases[] = {
        {"registered contacts, a host name resolved", false, true, 3},
        {"saved contacts of a reroute", true, true, 4},
        {"the one-number-service endpoint without a SETUP", false, false, 3},
    };
    m_uri.m_connHdl.m_connId = 12;
    saved(0, true, "alice", "10.0.0.5", 5061);
    saved(1, false, "bob", "10.0.0.6", 5060);
    saved(2, false, "carol", "gw.example.com", 0);
    sSipOnsData ons{};
    ons.m_epId = 5;
    for (const sCase& c : cases)
    {
        m_setup->m_endPointId = 5;
        m_setup->m_rerouteIndication = c.reroute ? 1 : 0;
        m_ctx.setTempUriData(c.reroute ? &m_uri : nullptr);
        m_ctx.setOnsData(c.withSetup ? nullptr : &ons);
        cUceSetup* setup = c.withSetup ? m_setup.get() : nullptr;
        for (cSipContact& e : m_out)
        {
            std::memset(e.m_locationDomain, 'q', sizeof e.m_locationDomain - 1);
            e.m_srtpMode = 9;
            e.m_connId = 99;
            e.m_tried = true;
        }
        ASSERT_EQ(sipExtractRouteData(setup, m_out, m_count, m_reroute, &m_ctx, m_epId), 0) << c.what;
        std::vector<cSipContact> list(7);
        bool reroute = false;
        int epId = -1;
        ASSERT_EQ(sipExtractRouteData(setup, list, reroute, &m_ctx, epId), 0) << c.what;
        EXPECT_EQ(reroute, c.reroute) << c.what;
        EXPECT_EQ(epId, m_epId) << c.what;
        ASSERT_EQ(list.size(), c.contacts) << c.what;
        ASSERT_EQ(m_count, static_cast<int>(c.contacts)) << c.what;
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const cSipContact& a = m_out[i];
            const cSipContact& b = list[i];
            EXPECT_STREQ(a.m_host, b.m_host) << c.what << " " << i;
            EXPECT_STREQ(a.m_contactUri, b.m_contactUri) << c.what << " " << i;
            EXPECT_STREQ(a.m_locationDomain, b.m_locationDomain) << c.what << " " << i;
            EXPECT_EQ(a.m_port, b.m_port) << c.what << " " << i;
            EXPECT_EQ(a.m_connId, b.m_connId) << c.what << " " << i;
            EXPECT_EQ(a.m_connPath, b.m_connPath) << c.what << " " << i;
            EXPECT_EQ(a.m_contactAttr, b.m_contactAttr) << c.what << " " << i;
            EXPECT_EQ(a.m_assocEpId, b.m_assocEpId) << c.what << " " << i;
            EXPECT_EQ(a.m_server2server, b.m_server2server) << c.what << " " << i;
            EXPECT_EQ(a.m_srtpMode, b.m_srtpMode) << c.what << " " << i;
            EXPECT_EQ(a.m_sipUaForkingSupport, b.m_sipUaForkingSupport) << c.what << " " << i;
            EXPECT_FALSE(b.m_tried) << c.what << " " << i;
        }
    }
}
