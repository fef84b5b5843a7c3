// Own, partner and group-2 addresses and names computed from the interface
// descriptions in a real store file: node 1 and node 2, a missing own IPv4
// address, names on and off, the own host test by type and with name
// resolution, an unknown context type, a changed interface key, look-ups
// by connection handle, the TLS port of server-to-server traffic and
// look-ups while the addresses change.
#include "OpRtt.h"
#include "VytCfg.h"
#include "VytTestDirs.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipConnHdl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

namespace
{
const char* const STORE =
    "SipAddress/1/IPv4 = 192.0.2.1\n"
    "SipAddress/1/IPv6 = 2001:db8::1\n"
    "SipAddress/1/FQDN = one.example.net\n"
    "SipAddress/1/DNSSRV = _sip._udp.one.example.net\n"
    "SipAddress/2/IPv4 = 192.0.2.2\n"
    "SipAddress/2/IPv6 = 2001:db8::2\n"
    "SipAddress/2/FQDN = two.example.net\n"
    "SipServerAddress/1/IPv4 = 198.51.100.1\n"
    "SipServerAddress/2/IPv4 = 198.51.100.2\n"
    "SipServerAddress/2/FQDN = s2s-two.example.net\n";

std::string text(const cMsgIPAddress& a)
{
    char buffer[IP_ADDRESS_TEXT_SIZE];
    return a.getIPAddressText(buffer, sizeof(buffer));
}

class SipAddressTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("sipaddr-");
        ::setenv("VYT_NODE_DIR", s_dir.c_str(), 1);
        ::setenv("VYT_LOG_DIR", (s_dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (s_dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (s_dir + "/run").c_str(), 1);
    }
    void SetUp() override
    {
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        sipCmnControl = cSipCmnControl();
        vyttest::writeFile(s_dir + "/config", STORE);
        // Announced, as a change of the store is: a parse of the last second
        // is otherwise taken again while the generation stands.
        vyt::cfgPublishGeneration(s_dir + "/config");
    }
    void TearDown() override
    {
        sipCmnControl = *m_saved;
        buildLocalYocFqdnResolverMap("");
    }
    // The read of every setting (the address step among them) on a node.
    static int readOn(int32_t contextType)
    {
        sipCmnControl.setContextType(contextType);
        if (sipVytCfgBeginParam() != 0)
            return -1;
        sipCmnControl.sipCmnReadConfig();
        return sipVytCfgEndParam(sipCmnControl.lastReadCount());
    }
    static void set(const std::string& key, const std::string& value)
    {
        std::string why;
        ASSERT_TRUE(vyt::cfgSetValue(s_dir + "/config", key, value, true, &why)) << why;
    }

    static inline std::string s_dir;
    std::unique_ptr<cSipCmnControl> m_saved;
};
} // namespace

TEST_F(SipAddressTest, OwnAndPartnerSlotsByNode)
{
    struct
    {
        int32_t contextType;
        const char *own4, *own6, *peer4, *peer6, *s2sOwn4, *s2sPeer4, *ownFqdn, *peerFqdn;
    } cases[] = {
        {65, "192.0.2.1", "2001:db8::1", "192.0.2.2", "2001:db8::2", "198.51.100.1", "198.51.100.2", "one.example.net",
         "two.example.net"},
        {79, "192.0.2.2", "2001:db8::2", "192.0.2.1", "2001:db8::1", "198.51.100.2", "198.51.100.1", "two.example.net",
         "one.example.net"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.contextType);
        sipCmnControl = cSipCmnControl();
        ASSERT_EQ(readOn(c.contextType), 0);
        const cSipCmnControl& s = sipCmnControl;
        EXPECT_EQ(text(s.getVirtualIpAddrBinary(XLA::CONTACT_ADDR_IPV4)), c.own4);
        EXPECT_EQ(text(s.getVirtualIpAddrBinary(XLA::CONTACT_ADDR_IPV6)), c.own6);
        EXPECT_EQ(text(s.getPeerIpAddrBinary(XLA::CONTACT_ADDR_IPV4)), c.peer4);
        EXPECT_EQ(text(s.getPeerIpAddrBinary(XLA::CONTACT_ADDR_IPV6)), c.peer6);
        EXPECT_EQ(text(s.getVirtualIpAddrBinaryServer2Server(XLA::CONTACT_ADDR_IPV4)), c.s2sOwn4);
        EXPECT_EQ(text(s.getPeerIpAddrBinaryServer2Server(XLA::CONTACT_ADDR_IPV4)), c.s2sPeer4);
        EXPECT_EQ(s.getFqdn(cSipCmnControl::NAME_OWN), c.ownFqdn);
        EXPECT_EQ(s.getFqdn(cSipCmnControl::NAME_PARTNER), c.peerFqdn);
        EXPECT_TRUE(s.getNodePhyIpAddrText(1).empty());   // node keys absent: unchanged
        // Group 2 follows group 1: with the own dispatcher down the same address.
        sipCmnControl.m_ownTtudState = 1;
        EXPECT_EQ(text(s.getVirtualIpAddrBinary(XLA::CONTACT_ADDR_IPV4)), c.own4);
        EXPECT_FALSE(s.isSingleAddress());
    }
}

TEST_F(SipAddressTest, OwnDomainListInOrder)
{
    ASSERT_EQ(readOn(65), 0);
    // Each text once, in the order addresses (normal, then server-to-server;
    // own, partner; IPv4, then IPv6), FQDNs, DNS SRV names.
    const std::list<std::string> want = {"192.0.2.1",    "192.0.2.2",       "2001:db8::1",
                                         "2001:db8::2",  "198.51.100.1",    "198.51.100.2",
                                         "one.example.net", "two.example.net", "s2s-two.example.net",
                                         "_sip._udp.one.example.net"};
    EXPECT_EQ(sipCmnControl.getSipOwnDomainList(), want);
}

TEST_F(SipAddressTest, MissingOwnIpv4LeavesGroupTwoAsGroupOne)
{
    set("SipAddress/1/IPv4", "");
    ASSERT_EQ(readOn(65), 0);
    sipCmnControl.m_ownTtudState = 1;   // group 2
    EXPECT_TRUE(sipCmnControl.getVirtualIpAddrBinary(XLA::CONTACT_ADDR_IPV4).isZero());
    EXPECT_EQ(text(sipCmnControl.getVirtualIpAddrBinary(XLA::CONTACT_ADDR_IPV6)), "2001:db8::1");
}

TEST_F(SipAddressTest, NamesOnlyWhenEnabledOrForced)
{
    ASSERT_EQ(readOn(65), 0);
    EXPECT_EQ(sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_FQDN, false), "192.0.2.1");
    EXPECT_EQ(sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_FQDN, true), "one.example.net");
    set("SipAddress/Enable_FQDN", "VytTrue");
    ASSERT_EQ(readOn(65), 0);
    EXPECT_TRUE(sipCmnControl.isOwnHostNameMode());
    EXPECT_EQ(sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_FQDN, false), "one.example.net");
    EXPECT_EQ(sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_DNSSRV, false), "_sip._udp.one.example.net");
    EXPECT_EQ(sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV6, false), "2001:db8::1");
}

// The address texts follow the addresses: a changed address (own or
// partner, IPv4 or IPv6, asked in turn) is never named by an earlier text.
TEST_F(SipAddressTest, AddressTextsFollowAChangedAddress)
{
    ASSERT_EQ(readOn(65), 0);
    struct sCase
    {
        const char* own4;
        const char* peer4;
    };
    const sCase cases[] = {{"192.0.2.1", "192.0.2.2"}, {"192.0.2.77", "192.0.2.2"}, {"192.0.2.77", "203.0.113.8"},
                           {"192.0.2.1", "203.0.113.8"}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.own4) + " " + c.peer4);
        set("SipAddress/1/IPv4", c.own4);
        set("SipAddress/2/IPv4", c.peer4);
        ASSERT_EQ(readOn(65), 0);
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ(sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4, false), c.own4);
            EXPECT_EQ(sipCmnControl.getPeerIpAddrDotted(XLA::CONTACT_ADDR_IPV4), c.peer4);
            EXPECT_EQ(sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV6, false), "2001:db8::1");
        }
    }
}

TEST_F(SipAddressTest, OwnHostByTypeAndByResolution)
{
    ASSERT_EQ(readOn(65), 0);
    const cSipCmnControl& c = sipCmnControl;
    cMsgIPAddress a;
    a.init();
    a.setIPAddress("198.51.100.2");   // partner server-to-server
    EXPECT_TRUE(c.isSameHostAsWiB("", XLA::CONTACT_ADDR_IPV4, a));
    a.setIPAddress("192.0.2.9");
    EXPECT_FALSE(c.isSameHostAsWiB("", XLA::CONTACT_ADDR_IPV4, a));
    EXPECT_TRUE(c.isSameHostAsWiB(std::string("S2S-TWO.EXAMPLE.NET"), "test", false));
    EXPECT_TRUE(c.isSameHostAsWiB(std::string("2001:db8::2"), "test", false));
    EXPECT_FALSE(c.isSameHostAsWiB(std::string("0.0.0.0"), "test", false));
    EXPECT_FALSE(c.isSameHostAsWiB(std::string(""), "test", true));

    buildLocalYocFqdnResolverMap("alias.example.org:A<192.0.2.1>");
    EXPECT_FALSE(c.isSameHostAsWiB(std::string("alias.example.org"), "test", false));
    EXPECT_TRUE(c.isSameHostAsWiB(std::string("alias.example.org"), "test", true));
}

TEST_F(SipAddressTest, UnknownContextTypeKeepsAddressesAndFailsItsOwnRead)
{
    ASSERT_EQ(readOn(65), 0);
    sipCmnControl.setContextType(70);
    int count = 0;
    EXPECT_NE(sipCmnControl.setSipVipAndFqdn(count, false), 0);
    EXPECT_EQ(count, 9999);
    EXPECT_EQ(text(sipCmnControl.getVirtualIpAddrBinary(XLA::CONTACT_ADDR_IPV4)), "192.0.2.1");
    EXPECT_EQ(sipCmnControl.getFqdn(cSipCmnControl::NAME_OWN), "one.example.net");
}

// The switch-source flags come from the descriptions' failover flags
// whatever the node: an unknown context type keeps only the addresses.
TEST_F(SipAddressTest, UnknownContextTypeStillTakesTheSwitchSourceFlags)
{
    struct sCase
    {
        const char* store;
        bool normal;
        bool s2s;
    };
    for (const sCase& k : {sCase{"", false, false}, sCase{"SipAddress/Failover = VytFalse\n", true, false},
                           sCase{"SipServerAddress/Failover = VytFalse\n", false, true}})
    {
        vyttest::writeFile(s_dir + "/config", std::string(STORE) + k.store);
        vyt::cfgPublishGeneration(s_dir + "/config");
        sipCmnControl = cSipCmnControl();
        sipCmnControl.m_switchSourceIp = !k.normal;
        sipCmnControl.m_switchSourceIpServer2Server = !k.s2s;
        EXPECT_NE(readOn(70), 0) << k.store;
        EXPECT_EQ(sipCmnControl.m_switchSourceIp, k.normal) << k.store;
        EXPECT_EQ(sipCmnControl.m_switchSourceIpServer2Server, k.s2s) << k.store;
        EXPECT_TRUE(sipCmnControl.getVirtualIpAddrBinary(XLA::CONTACT_ADDR_IPV4).isZero()) << k.store;
    }
}

TEST_F(SipAddressTest, ChangedInterfaceKeyRecomputes)
{
    ASSERT_EQ(readOn(65), 0);
    // A change as the signalling manager hands it on: its own read bracket.
    auto change = [](const std::string& key, const std::string& value) {
        set(key, value);
        sipVytCfgBeginParam();
        const bool rest = sipCmnControl.sipCmnReReadConfig(key.c_str());
        sipVytCfgEndParam(1);
        return rest;
    };
    EXPECT_FALSE(change("SipAddress/1/FQDN", "new.example.net"));
    EXPECT_EQ(sipCmnControl.getFqdn(cSipCmnControl::NAME_OWN), "new.example.net");
    EXPECT_FALSE(change("SipServerAddress/1/IPv4", "192.0.2.1"));
    EXPECT_FALSE(sipCmnControl.isSingleAddress());
    EXPECT_FALSE(change("SipServerAddress/1/IPv6", "2001:db8::1"));
    EXPECT_TRUE(sipCmnControl.isSingleAddress());
    EXPECT_TRUE(sipCmnControl.sipCmnReReadConfig("NoSlashKey"));
}

TEST_F(SipAddressTest, PartnerAndServerToServerTexts)
{
    ASSERT_EQ(readOn(65), 0);
    const cSipCmnControl& c = sipCmnControl;
    EXPECT_EQ(c.getPeerIpAddrDotted(XLA::CONTACT_ADDR_FQDN), "192.0.2.2");   // names off
    EXPECT_EQ(c.getPeerIpAddrDottedServer2Server(XLA::CONTACT_ADDR_FQDN), "198.51.100.2");
    sipCmnControl.setOwnHostNameMode(true);
    EXPECT_EQ(c.getPeerIpAddrDotted(XLA::CONTACT_ADDR_FQDN), "two.example.net");
    EXPECT_EQ(c.getPeerIpAddrDotted(XLA::CONTACT_ADDR_DNSSRV), "192.0.2.2");   // no partner DNS SRV name
    EXPECT_EQ(c.getPeerIpAddrDottedServer2Server(XLA::CONTACT_ADDR_FQDN), "s2s-two.example.net");
    EXPECT_EQ(c.getVirtualIpAddrDottedServer2Server(XLA::CONTACT_ADDR_FQDN), "198.51.100.1");
    EXPECT_EQ(c.getPeerIpAddrDotted(XLA::CONTACT_ADDR_IPV6), "2001:db8::2");
}

// The partner's texts are traced as every other address look-up of the
// settings: at the detail level (0x800), not with the information lines.
TEST_F(SipAddressTest, PartnerTextLookupsAreDetailTraces)
{
    ASSERT_EQ(readOn(65), 0);
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    constexpr unsigned DETAIL = 0x800;
    struct sCase
    {
        const char* name;
        std::function<std::string()> lookup;
        const char* line;
    };
    const sCase cases[] = {
        {"partner", [] { return sipCmnControl.getPeerIpAddrDotted(XLA::CONTACT_ADDR_IPV4); },
         "getPeerIpAddrDotted returning 192.0.2.2"},
        {"partner server-to-server",
         [] { return sipCmnControl.getPeerIpAddrDottedServer2Server(XLA::CONTACT_ADDR_IPV4); },
         "getPeerIpAddrDottedServer2Server returning 198.51.100.2"},
    };
    auto count = [](const std::string& needle) {
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        std::size_t n = 0;
        for (std::size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
            ++n;
        return n;
    };
    for (const sCase& k : cases)
        for (const unsigned mask : {DETAIL, static_cast<unsigned>(SIPCMN_TRC_INFO)})
        {
            SCOPED_TRACE(std::string(k.name) + (mask == DETAIL ? ", detail on" : ", information on"));
            OpRttSetFacilityMask(OpRttInternalTraceTrid, mask);
            const std::size_t before = count(k.line);
            k.lookup();
            EXPECT_EQ(count(k.line), before + (mask == DETAIL ? 1 : 0));
        }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
}

// Look-ups by connection handle on each node: the own kind (LOCAL_PRIM)
// stands for the node's addresses and dispatcher, the partner kind
// (REMOTE_PRIM) for the other node's.
TEST_F(SipAddressTest, HandleLookupsFollowTheNode)
{
    struct
    {
        int32_t contextType;
        const char *local4, *remote4, *localAlias, *remoteAlias, *s2sLocal4;
        int32_t node;
    } const cases[] = {
        // The other node's transport process is named with its node.
        {65, "192.0.2.1", "192.0.2.2", "ttudProc1", "ttudProc2@2", "198.51.100.1", 1},
        {79, "192.0.2.2", "192.0.2.1", "ttudProc2", "ttudProc1@1", "198.51.100.2", 2},
        // A partner instance on the other node reaches its group's own
        // transport process there.
        {65, "192.0.2.1", "192.0.2.2", "ttudProc1@1", "ttudProc2", "198.51.100.1", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.contextType);
        SCOPED_TRACE(c.node);
        sipCmnControl = cSipCmnControl();
        ASSERT_EQ(readOn(c.contextType), 0);
        sipCmnControl.setNodeNumber(c.node);
        const cSipCmnControl& s = sipCmnControl;
        cConnHdl local;
        local.m_connPath = cSmNetworkInterfaces::LOCAL_PRIM;
        cConnHdl remote;
        remote.m_connPath = cSmNetworkInterfaces::REMOTE_PRIM;
        cConnHdl s2s = local;
        s2s.m_server2server = true;
        EXPECT_STREQ(s.getIpAddrDotted(local, XLA::CONTACT_ADDR_IPV4), c.local4);
        EXPECT_STREQ(s.getIpAddrDotted(remote, XLA::CONTACT_ADDR_IPV4), c.remote4);
        EXPECT_STREQ(s.getIpAddrDotted(s2s, XLA::CONTACT_ADDR_IPV4), c.s2sLocal4);
        EXPECT_EQ(text(s.getIpAddrBinary(remote, XLA::CONTACT_ADDR_IPV4)), c.remote4);
        std::string alias;
        cMsgIPAddress addr;
        s.getTtudAliasAndIP(local, alias, addr, IP_ADDRESS_VERSION_4);
        EXPECT_EQ(alias, c.localAlias);
        EXPECT_EQ(text(addr), c.local4);
        s.getTtudAliasAndIP(remote, alias, addr, IP_ADDRESS_VERSION_4);
        EXPECT_EQ(alias, c.remoteAlias);
        EXPECT_EQ(text(addr), c.remote4);
    }
    // A dispatcher named in the store wins over the node's own.
    set("SipAddress/1/Destination", "ttudGroup1");
    sipCmnControl = cSipCmnControl();
    ASSERT_EQ(readOn(65), 0);
    std::string alias;
    cMsgIPAddress addr;
    sipCmnControl.getTtudAliasAndIP(cConnHdl{}, alias, addr, IP_ADDRESS_VERSION_4);
    EXPECT_EQ(alias, "ttudGroup1");
}

// An instance of node 2 that took its group over from node 1 (it serves
// node 1's address at its own transport) speaks from node 1's address on
// the paths of its own node: the Via, Contact and source of what it sends
// are the address the answers come back to. Node 1's transport is tried
// first (the message leaves through this node's when that node is lost);
// server-to-server paths are kept. Back to standby, its own address again.
TEST_F(SipAddressTest, AnInstanceServingThePartnersAddressSpeaksFromIt)
{
    ASSERT_EQ(readOn(79), 0);
    sipCmnControl.setNodeNumber(2);
    struct
    {
        int32_t path;
        bool s2s;
        const char *own4, *ownAlias, *served4, *servedAlias;
    } const cases[] = {
        {cSmNetworkInterfaces::LOCAL_PRIM, false, "192.0.2.2", "ttudProc2", "192.0.2.1", "ttudProc1@1"},
        {cSmNetworkInterfaces::NODE_2_PRIM, false, "192.0.2.2", "ttudProc2", "192.0.2.1", "ttudProc1@1"},
        {cSmNetworkInterfaces::REMOTE_PRIM, false, "192.0.2.1", "ttudProc1@1", "192.0.2.1", "ttudProc1@1"},
        {cSmNetworkInterfaces::LOCAL_PRIM, true, "198.51.100.2", "ttudProc2", "198.51.100.2", "ttudProc2"},
    };
    auto check = [](const cConnHdl& hdl, const char* address, const char* dispatcher) {
        const cSipCmnControl& s = sipCmnControl;
        EXPECT_STREQ(s.getIpAddrDotted(hdl, XLA::CONTACT_ADDR_IPV4), address);
        EXPECT_EQ(text(s.getIpAddrBinary(hdl, XLA::CONTACT_ADDR_IPV4)), address);
        std::string alias;
        cMsgIPAddress addr;
        s.getTtudAliasAndIP(hdl, alias, addr, IP_ADDRESS_VERSION_4);
        EXPECT_EQ(alias, dispatcher);
        EXPECT_EQ(text(addr), address);
    };
    for (const bool served : {false, true, false})
    {
        if (served)
            sipCmnControl.sipRegisterPartnerAddressHere();  // no transport here: only the flag matters
        else
            sipCmnControl.partnerAddressNoLongerServed();
        EXPECT_EQ(sipCmnControl.partnerAddressServedHere(), served);
        EXPECT_EQ(text(sipCmnControl.getVirtualIpAddrBinary(XLA::CONTACT_ADDR_IPV4)),
                  served ? "192.0.2.1" : "192.0.2.2");
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.path) + (c.s2s ? " s2s" : "") + (served ? " served" : ""));
            cConnHdl hdl;
            hdl.m_connPath = c.path;
            hdl.m_server2server = c.s2s;
            check(hdl, served ? c.served4 : c.own4, served ? c.servedAlias : c.ownAlias);
        }
    }
}

// The TLS port written for a peer: the mutual-TLS port on server-to-server
// interfaces that share the normal interfaces' address (by version), or for
// names when one address serves both in every version.
TEST_F(SipAddressTest, TlsPortForServerToServerFollowsTheSharedAddress)
{
    ASSERT_EQ(readOn(65), 0);
    auto change = [](const std::string& key, const std::string& value) {
        set(key, value);
        sipVytCfgBeginParam();
        sipCmnControl.sipCmnReReadConfig(key.c_str());
        sipVytCfgEndParam(1);
    };
    struct
    {
        const char* key;     // changed before the row; null: none
        const char* value;
        bool s2s;
        XLA::ContactAddrType type;
        uint16_t port;
    } const rows[] = {
        {nullptr, nullptr, false, XLA::CONTACT_ADDR_IPV4, 5061},
        {nullptr, nullptr, true, XLA::CONTACT_ADDR_IPV4, 5061},   // two addresses
        {nullptr, nullptr, true, XLA::CONTACT_ADDR_FQDN, 5061},
        {"SipServerAddress/1/IPv4", "192.0.2.1", true, XLA::CONTACT_ADDR_IPV4, 5161},
        {nullptr, nullptr, true, XLA::CONTACT_ADDR_IPV6, 5061},   // IPv6 still differs
        {nullptr, nullptr, true, XLA::CONTACT_ADDR_FQDN, 5061},   // not single in every version
        {nullptr, nullptr, false, XLA::CONTACT_ADDR_IPV4, 5061},  // normal traffic: TLS
        {"SipServerAddress/1/IPv6", "2001:db8::1", true, XLA::CONTACT_ADDR_IPV6, 5161},
        {nullptr, nullptr, true, XLA::CONTACT_ADDR_FQDN, 5161},
        {nullptr, nullptr, true, XLA::CONTACT_ADDR_DNSSRV, 5161},
    };
    for (const auto& r : rows)
    {
        if (r.key != nullptr)
            change(r.key, r.value);
        EXPECT_EQ(sipCmnControl.getTlsPortForFlexIpConfig(r.s2s, r.type), r.port)
            << (r.key != nullptr ? r.key : "") << " s2s " << r.s2s << " type " << r.type;
    }
}

// Address look-ups on SIP threads while the main thread applies interface
// changes: every text read is one of the configured values, and a text
// taken before a change stays readable (the copies are kept).
TEST_F(SipAddressTest, LookupsDuringChangesSeeWholeValues)
{
    ASSERT_EQ(readOn(65), 0);
    const std::string values[2] = {"192.0.2.1", "192.0.2.101"};
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    auto reader = [&] {
        cConnHdl hdl;
        const char* first = sipCmnControl.getIpAddrDotted(hdl, XLA::CONTACT_ADDR_IPV4);
        const std::string firstCopy = first;
        while (!done.load())
        {
            const char* t = sipCmnControl.getIpAddrDotted(hdl, XLA::CONTACT_ADDR_IPV4);
            const std::string own = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4);
            std::string alias;
            cMsgIPAddress addr;
            sipCmnControl.getTtudAliasAndIP(hdl, alias, addr, IP_ADDRESS_VERSION_4);
            if ((t != values[0] && t != values[1]) || (own != values[0] && own != values[1]) || alias != "ttudProc1" ||
                (text(addr) != values[0] && text(addr) != values[1]) || firstCopy != first)
                ++bad;
            ++reads;
        }
    };
    std::thread r1(reader);
    std::thread r2(reader);
    // The changes start once the readers run (bounded wait).
    for (int i = 0; i < 2000000 && reads.load() == 0; ++i)
        std::this_thread::yield();
    for (int i = 0; i < 200; ++i)
    {
        set("SipAddress/1/IPv4", values[(i + 1) % 2]);
        sipVytCfgBeginParam();
        sipCmnControl.sipCmnReReadConfig("SipAddress/1/IPv4");
        sipVytCfgEndParam(1);
    }
    done = true;
    r1.join();
    r2.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_STREQ(sipCmnControl.getIpAddrDotted(cConnHdl{}, XLA::CONTACT_ADDR_IPV4), values[0].c_str());
}
