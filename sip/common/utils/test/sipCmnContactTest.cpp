// Own addresses of connection paths, dispatcher aliases, connection-path switching, DNS SRV names,
// own contact URIs (IPv4, IPv6, host name, DNS SRV), URI rebuilding, address types, the Server header and
// the media types of a Contact, and the address type and own-host test of names found in the host-name cache.
#include "headerFields.h"
#include "commonHeaderDefs.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipConnHdl.h"
#include "sipTestLog.h"
#include "sipTestParsed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

std::string cSip::null_str;

namespace
{
cConnHdl handle(int32_t path, bool s2s = false)
{
    cConnHdl h;
    h.m_connPath = path;
    h.m_server2server = s2s;
    return h;
}

std::string text(const cMsgIPAddress& a)
{
    char b[IP_ADDRESS_TEXT_SIZE];
    return a.getIPAddressText(b, sizeof b);
}

// Settings of a node with own virtual addresses, two extra node paths
// (1 and 2) and one server-to-server path; restored after each test.
class ContactTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        cSipCmnControl& c = sipCmnControl;
        c.setVirtualAddresses("192.0.2.10", "2001:db8::10", "198.51.100.10", "2001:db8:1::10");
        c.setPeerAddresses("192.0.2.20", "2001:db8::20", "198.51.100.20", "2001:db8:1::20");
        // Node 1 (own: LOCAL_PRIM stands for it) has the own group-1
        // addresses; the partner's kind has an address of its own.
        c.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
            n.clear();
            n.add("192.0.2.10", 1, cSmNetworkInterfaces::NODE_1_PRIM);
            n.add("2001:db8::10", 1, cSmNetworkInterfaces::NODE_1_PRIM);
            n.add("192.0.2.11", 1, cSmNetworkInterfaces::REMOTE_PRIM);
            n.add("2001:db8::11", 1, cSmNetworkInterfaces::REMOTE_PRIM);
            n.add("192.0.2.12", 2, cSmNetworkInterfaces::NODE_2_PRIM);
            n.setNames(cSmNetworkInterfaces::NODE_1_PRIM, "host.example.com", "sip.example.com");
            s.clear();
            s.add("198.51.100.11", 1, cSmNetworkInterfaces::REMOTE_PRIM);
        });
        c.setSipPorts(5060, 5061, 5062);
        c.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "2001:db8:1::10", false);
        c.setOwnHostNameMode(false);
        c.setOwnHostName("host.example.com");
        for (int i = 0; i < 4; ++i)
            c.setDnsSrvName(i, "");
        c.setDnsSrvName(0, "sip.example.com");
        c.setTtudAlias(0, "ttudProc1");
        c.setTtudAlias(3, "ttudGroup2");
    }
    void TearDown() override { sipCmnControl = *m_saved; }

    cSipTestLog m_log;
    std::unique_ptr<cSipCmnControl> m_saved;
};
} // namespace

TEST_F(ContactTest, OwnAddressOfEachConnectionPath)
{
    struct sCase
    {
        int32_t path;
        bool s2s;
        XLA::ContactAddrType type;
        const char* expected;
    } cases[] = {
        {0, false, XLA::CONTACT_ADDR_IPV4, "192.0.2.10"},       // default path: the virtual address
        {0, false, XLA::CONTACT_ADDR_IPV6, "2001:db8::10"},
        {0, false, XLA::CONTACT_ADDR_FQDN, "192.0.2.10"},       // no host-name mode: the address
        {0, true, XLA::CONTACT_ADDR_IPV4, "198.51.100.10"},
        {1, false, XLA::CONTACT_ADDR_IPV4, "192.0.2.11"},
        {1, false, XLA::CONTACT_ADDR_IPV6, "2001:db8::11"},
        {2, false, XLA::CONTACT_ADDR_IPV4, "192.0.2.10"},       // the own node's kind
        {3, false, XLA::CONTACT_ADDR_IPV4, "192.0.2.12"},
        {1, true, XLA::CONTACT_ADDR_IPV4, "198.51.100.11"},
    };
    for (const sCase& c : cases)
        EXPECT_STREQ(sipCmnControl.getIpAddrDotted(handle(c.path, c.s2s), c.type), c.expected)
            << "path " << c.path << " s2s " << c.s2s << " type " << c.type;
    EXPECT_EQ(m_log.count("Failed to get IP/FQDN"), 0u);
}

TEST_F(ContactTest, MissingOwnAddressGivesPlaceholderAndIsLogged)
{
    cConnHdl h = handle(3);
    h.m_connId = 0x1234;
    // Path 3 has no IPv6 address, and no server-to-server address at all.
    EXPECT_STREQ(sipCmnControl.getIpAddrDotted(h, XLA::CONTACT_ADDR_IPV6), "unconfigured.invalid");
    EXPECT_STREQ(sipCmnControl.getIpAddrDotted(handle(3, true), XLA::CONTACT_ADDR_IPV4), "unconfigured.invalid");
    EXPECT_EQ(sipCmnControl.getIpAddrBinary(h, XLA::CONTACT_ADDR_IPV6).getIPAddressVersion(),
              IP_ADDRESS_VERSION_NONE);
    EXPECT_EQ(m_log.count("Failed to get IP/FQDN for connection handle 0x1234, connection path 3, server2server 0"), 1u);
    EXPECT_EQ(m_log.count("connection handle 0xffffffff, connection path 3, server2server 1"), 1u);
}

// With names enabled: type 1 is the FQDN of the handle's path, type 4 the
// DNS SRV name of the own kind (LOCAL_PRIM) whatever the path, each from the
// description the handle's flag chooses; without a name, the address.
TEST_F(ContactTest, HostNameModeGivesNamesForTypesOneAndFour)
{
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces&) {
        n.setNames(cSmNetworkInterfaces::REMOTE_PRIM, "remote.example.com", "");
    });
    struct
    {
        bool names;
        cConnHdl hdl;
        XLA::ContactAddrType type;
        const char* expected;
    } const cases[] = {
        {true, handle(0), XLA::CONTACT_ADDR_FQDN, "host.example.com"},
        {true, handle(0), XLA::CONTACT_ADDR_DNSSRV, "sip.example.com"},
        {true, handle(1), XLA::CONTACT_ADDR_FQDN, "remote.example.com"},
        {true, handle(1), XLA::CONTACT_ADDR_DNSSRV, "sip.example.com"},
        {true, handle(3), XLA::CONTACT_ADDR_FQDN, "192.0.2.12"},        // no name of path 3
        {true, handle(0), XLA::CONTACT_ADDR_IPV4, "192.0.2.10"},
        {true, handle(0, true), XLA::CONTACT_ADDR_FQDN, "198.51.100.10"},  // server-to-server: no names
        {true, handle(0, true), XLA::CONTACT_ADDR_DNSSRV, "198.51.100.10"},
        {false, handle(0), XLA::CONTACT_ADDR_FQDN, "192.0.2.10"},
        {false, handle(1), XLA::CONTACT_ADDR_DNSSRV, "192.0.2.11"},
    };
    for (const auto& c : cases)
    {
        sipCmnControl.setOwnHostNameMode(c.names);
        EXPECT_STREQ(sipCmnControl.getIpAddrDotted(c.hdl, c.type), c.expected)
            << c.names << " path " << c.hdl.m_connPath << " type " << c.type;
    }
    // A name of the server-to-server description is written for its handles.
    sipCmnControl.setOwnHostNameMode(true);
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces&, cSmNetworkInterfaces& s) {
        s.setNames(cSmNetworkInterfaces::NODE_1_PRIM, "s2s.example.com", "_sip._tls.s2s.example.com");
    });
    EXPECT_STREQ(sipCmnControl.getIpAddrDotted(handle(0, true), XLA::CONTACT_ADDR_FQDN), "s2s.example.com");
    EXPECT_STREQ(sipCmnControl.getIpAddrDotted(handle(1, true), XLA::CONTACT_ADDR_DNSSRV), "_sip._tls.s2s.example.com");
}

TEST_F(ContactTest, VirtualAndPeerTexts)
{
    cSipCmnControl& c = sipCmnControl;
    EXPECT_EQ(c.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_FQDN, false), "192.0.2.10");
    EXPECT_EQ(c.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_FQDN, true), "host.example.com");
    EXPECT_EQ(c.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_DNSSRV, true), "sip.example.com");
    EXPECT_EQ(c.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV6, true), "2001:db8::10");
    EXPECT_EQ(c.getVirtualIpAddrDottedServer2Server(XLA::CONTACT_ADDR_FQDN), "198.51.100.10");
    EXPECT_EQ(c.getVirtualIpAddrDottedServer2Server(XLA::CONTACT_ADDR_IPV6), "2001:db8:1::10");
    c.setOwnHostNameMode(true);
    EXPECT_EQ(c.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_FQDN, false), "host.example.com");
    // The server-to-server interfaces have names of their own.
    EXPECT_EQ(c.getVirtualIpAddrDottedServer2Server(XLA::CONTACT_ADDR_DNSSRV), "198.51.100.10");
    c.setDnsSrvName(cSipCmnControl::NAME_OWN_S2S, "s2s.example.com");
    EXPECT_EQ(c.getVirtualIpAddrDottedServer2Server(XLA::CONTACT_ADDR_DNSSRV), "s2s.example.com");
    EXPECT_EQ(c.getPeerIpAddrDotted(XLA::CONTACT_ADDR_IPV4), "192.0.2.20");
    EXPECT_EQ(c.getPeerIpAddrDotted(XLA::CONTACT_ADDR_IPV6), "2001:db8::20");
    EXPECT_EQ(c.getPeerIpAddrDottedServer2Server(XLA::CONTACT_ADDR_FQDN), "198.51.100.20");
    EXPECT_EQ(c.getPeerIpAddrDottedServer2Server(XLA::CONTACT_ADDR_IPV6), "2001:db8:1::20");
}

TEST_F(ContactTest, DispatcherAliasAndOwnAddressOfPath)
{
    struct
    {
        cConnHdl hdl;
        int version;
        const char* alias;
        const char* local;   // "" cleared
    } const cases[] = {
        {handle(0), IP_ADDRESS_VERSION_4, "ttudProc1", "192.0.2.10"},
        // The partner's dispatcher, named with its node (this is node 1).
        {handle(1), IP_ADDRESS_VERSION_6, "ttudGroup2@2", "2001:db8::11"},
        {handle(3), IP_ADDRESS_VERSION_4, "ttudGroup2@2", "192.0.2.12"},
        {handle(2), 6, "ttudProc1", "2001:db8::10"},                       // 6 is taken as IPv6
        {handle(0, true), IP_ADDRESS_VERSION_6, "ttudProc1", "2001:db8:1::10"},  // default path: own address
        {handle(3), IP_ADDRESS_VERSION_6, "ttudGroup2@2", ""},
        {handle(-5), IP_ADDRESS_VERSION_4, "ttudProc1", ""},
    };
    for (const auto& c : cases)
    {
        std::string alias = "old";
        cMsgIPAddress local;
        ASSERT_TRUE(local.setIPAddress("203.0.113.1"));
        sipCmnControl.getTtudAliasAndIP(c.hdl, alias, local, c.version);
        EXPECT_EQ(alias, c.alias) << c.hdl.m_connPath;
        // No address: the local address is cleared, not left as it was.
        EXPECT_EQ(text(local), c.local) << c.hdl.m_connPath;
    }
}

// The source-address tables: switch source IP off gives the own node's
// address, on the own (LOCAL_PRIM) and the partner's (REMOTE_PRIM) address.
TEST_F(ContactTest, SourceAddressTables)
{
    struct
    {
        int32_t contextType;
        int32_t instanceKey;
        bool switchOn;
        int count;
        const char* first;
        int32_t firstPath;
        const char* second;
        int32_t secondPath;
    } const cases[] = {
        {65, 11, false, 1, "192.0.2.10", cSmNetworkInterfaces::NODE_1_PRIM, "", 0},
        {79, 21, false, 1, "192.0.2.12", cSmNetworkInterfaces::NODE_2_PRIM, "", 0},
        {65, 11, true, 2, "192.0.2.10", cSmNetworkInterfaces::NODE_1_PRIM, "192.0.2.11",
         cSmNetworkInterfaces::REMOTE_PRIM},
        {65, 22, true, 2, "192.0.2.10", cSmNetworkInterfaces::NODE_1_PRIM, "192.0.2.11",
         cSmNetworkInterfaces::REMOTE_PRIM},
        {70, 11, false, 0, "", 0, "", 0},   // unknown context type
        {65, 33, true, 0, "", 0, "", 0},    // no switching for instance 33
    };
    cSipCmnControl& c = sipCmnControl;
    for (const auto& k : cases)
    {
        c.setContextType(k.contextType);
        c.setInstanceKey(k.instanceKey);
        c.m_switchSourceIp = k.switchOn;
        c.setSmTtudBindings();
        const sSwitchSourceIpTable& t = c.getSwitchSourceIpTable(false);
        SCOPED_TRACE(std::to_string(k.contextType) + "/" + std::to_string(k.instanceKey));
        ASSERT_EQ(t.m_count, k.count);
        if (k.count >= 1)
        {
            EXPECT_STREQ(t.m_entries[0].m_addr.text(), k.first);
            EXPECT_EQ(t.m_entries[0].m_path, k.firstPath);
        }
        if (k.count == 2)
        {
            EXPECT_STREQ(t.m_entries[1].m_addr.text(), k.second);
            EXPECT_EQ(t.m_entries[1].m_path, k.secondPath);
        }
    }
}

TEST_F(ContactTest, ConnectionPathSwitchCyclesUntilTheLimit)
{
    // Source addresses: the own node's (path 2) and the partner's (path 1),
    // both transports running.
    sipCmnControl.setInstanceKey(11);
    sipCmnControl.m_switchSourceIp = true;
    sipCmnControl.m_partnerTtudState = cSipCmnControl::TTUD_STATE_RUNNING;
    sipCmnControl.setSmTtudBindings();
    sSwitchSourceIpInfo info{3, 0, 0};
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&info, 1, false), 2);
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&info, 2, false), 1);
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&info, 1, false), 2);
    EXPECT_EQ(info.m_switchCount, 3);
    EXPECT_EQ(info.m_state, 0);
    // The limit is reached: the current path stays, and nothing is left.
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&info, 2, false), 2);
    EXPECT_EQ(info.m_state, sSwitchSourceIpInfo::NO_FURTHER_PATH);
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&info, 2, false), 2);
    EXPECT_EQ(info.m_switchCount, 3);
}

// A message is never moved to a path whose transport does not run (the
// partner's, here): it would be lost there with every repetition. It stays
// on its path, the attempt is not counted, and once that transport runs the
// switch is made.
TEST_F(ContactTest, ConnectionPathSwitchSkipsATransportThatDoesNotRun)
{
    sipCmnControl.setInstanceKey(11);
    sipCmnControl.m_switchSourceIp = true;
    sipCmnControl.setSmTtudBindings();
    const int partnerPath = 1, ownPath = 2;
    ASSERT_FALSE(sipCmnControl.pathTransportRunning(partnerPath, false));
    ASSERT_TRUE(sipCmnControl.pathTransportRunning(ownPath, false));
    sSwitchSourceIpInfo info{3, 0, 0};
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&info, ownPath, false), ownPath);
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&info, ownPath, false), ownPath);
    EXPECT_EQ(info.m_switchCount, 0);
    EXPECT_EQ(info.m_state, 0);
    // The own transport is gone and the partner's runs: the message moves
    // to the partner's path, and not back to the own one while it is gone.
    sipCmnControl.m_ownTtudState = 1;
    sipCmnControl.m_partnerTtudState = cSipCmnControl::TTUD_STATE_RUNNING;
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&info, ownPath, false), partnerPath);
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&info, partnerPath, false), partnerPath);
    EXPECT_EQ(info.m_switchCount, 1);
}

TEST_F(ContactTest, ConnectionPathSwitchWithoutAlternative)
{
    sipCmnControl.setInstanceKey(11);
    sipCmnControl.m_switchSourceIp = true;
    sipCmnControl.m_switchSourceIpServer2Server = false;
    sipCmnControl.setSmTtudBindings();
    // The server-to-server table has one source address only.
    sSwitchSourceIpInfo one{3, 0, 0};
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&one, 1, true), 1);
    EXPECT_EQ(one.m_state, sSwitchSourceIpInfo::NO_FURTHER_PATH);
    // The current path's address (the partner node's) is no source
    // address: the first source is tried, and nothing after it.
    sSwitchSourceIpInfo other{3, 0, 0};
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(&other, 3, false), 2);
    EXPECT_EQ(other.m_state, sSwitchSourceIpInfo::NO_FURTHER_PATH);
    EXPECT_EQ(sipCmnControl.findNextTtudConnectionPathAndUpdate(nullptr, 7, false), 7);
}

TEST_F(ContactTest, DnsSrvNamesCompareIgnoringCase)
{
    sipCmnControl.setDnsSrvName(3, "_sip._tcp.Example.NET");
    EXPECT_TRUE(sipCmnControl.isDNSSRV("SIP.example.com"));
    EXPECT_TRUE(sipCmnControl.isDNSSRV("_sip._tcp.example.net"));
    EXPECT_FALSE(sipCmnControl.isDNSSRV("sip.example.co"));
    EXPECT_FALSE(sipCmnControl.isDNSSRV("sip.example.com."));
    EXPECT_FALSE(sipCmnControl.isDNSSRV(""));  // unset names match nothing
}

TEST_F(ContactTest, LocalTargetUriForms)
{
    struct sCase
    {
        bool nameMode;
        bool secure;
        const char* user;
        cConnHdl hdl;
        XLA::ContactAddrType type;
        transportType_t transport;
        const char* expected;
    } cases[] = {
        {false, false, nullptr, handle(0), XLA::CONTACT_ADDR_IPV4, WIB_TT_TCP,
         "sip:192.0.2.10:5060;transport=tcp;maddr=192.0.2.10"},
        {false, false, "alice", handle(0), XLA::CONTACT_ADDR_IPV4, WIB_TT_UDP,
         "sip:alice@192.0.2.10:5060;maddr=192.0.2.10"},
        {false, true, "", handle(1), XLA::CONTACT_ADDR_IPV4, WIB_TT_TLS,
         "sips:192.0.2.11:5061;transport=tls;maddr=192.0.2.11"},
        // An IPv6 host is written in brackets (RFC 3261 25.1).
        {false, false, "bob", handle(0), XLA::CONTACT_ADDR_IPV6, WIB_TT_UDP,
         "sip:bob@[2001:db8::10]:5060;maddr=[2001:db8::10]"},
        // Host-name mode: a DNS SRV name without port or maddr.
        {true, true, nullptr, handle(0), XLA::CONTACT_ADDR_DNSSRV, WIB_TT_TLS, "sips:sip.example.com;transport=tls"},
        {true, false, nullptr, handle(0), XLA::CONTACT_ADDR_DNSSRV, WIB_TT_TCP, "sip:sip.example.com;transport=tcp"},
        {true, false, "carol", handle(0), XLA::CONTACT_ADDR_DNSSRV, WIB_TT_UDP, "sip:carol@sip.example.com"},
        // Host-name mode, host name: the SIP port, no maddr.
        {true, false, nullptr, handle(0), XLA::CONTACT_ADDR_FQDN, WIB_TT_UDP, "sip:host.example.com:5060"},
        // Host-name mode, IPv4: as without it.
        {true, false, nullptr, handle(0), XLA::CONTACT_ADDR_IPV4, WIB_TT_UDP, "sip:192.0.2.10:5060;maddr=192.0.2.10"},
    };
    for (const sCase& c : cases)
    {
        sipCmnControl.setOwnHostNameMode(c.nameMode);
        std::string uri = "old text";
        sipBuildLocalTargetUri(uri, c.secure, c.user, c.hdl, c.type, c.transport);
        EXPECT_EQ(uri, c.expected);
    }
}

TEST_F(ContactTest, LocalTargetUriTlsPortFollowsTheInterfaceSet)
{
    std::string uri;
    // Server-to-server on its own address: the TLS port.
    sipBuildLocalTargetUri(uri, false, nullptr, handle(0, true), XLA::CONTACT_ADDR_IPV4, WIB_TT_TLS);
    EXPECT_EQ(uri, "sip:198.51.100.10:5061;transport=tls;maddr=198.51.100.10");
    // One address for both: the mutual-TLS port.
    sipCmnControl.setOwnAddresses("192.0.2.10", "192.0.2.10", nullptr, nullptr, true);
    sipBuildLocalTargetUri(uri, false, nullptr, handle(0, true), XLA::CONTACT_ADDR_IPV4, WIB_TT_TLS);
    EXPECT_EQ(uri, "sip:192.0.2.10:5062;transport=tls;maddr=192.0.2.10");
}

TEST(ContactUri, FromParsedRecord)
{
    SIP_URL full;
    full.user = "alice";
    full.host = "192.0.2.5";
    full.port = 5070;
    full.userParam = "phone";
    full.otherUserParams = "x=1";
    full.transport = "tcp";
    full.otherParams = "ob;lr";
    std::string uri = "junk";
    sipBuildContactUri(uri, &full);
    EXPECT_EQ(uri, "sip:alice@192.0.2.5:5070;user=phone;x=1;transport=tcp;ob;lr");

    SIP_URL bare;
    bare.secure = 1;
    bare.host = "example.com";
    sipBuildContactUri(uri, &bare);
    EXPECT_EQ(uri, "sips:example.com");  // port 0: no port

    sipBuildContactUri(uri, nullptr);
    EXPECT_EQ(uri, "sip:");
}

TEST(ContactUri, HostReplaced)
{
    struct sCase
    {
        const char* uri;
        const char* start;
        const char* expected;
    } cases[] = {
        {"sip:alice@old.example.com:5070;transport=tcp", "", "sip:alice@192.0.2.10;transport=tcp"},
        {"sip:alice@old.example.com", "", "sip:alice@192.0.2.10"},
        // No '@': the new host (and parameters) follow what the result held.
        {"sip:old.example.com;lr", "<", "<192.0.2.10;lr"},
        // A ';' of the user part stays with the user.
        {"sip:+4930123;npdi;rn=+4930@old.example.com;user=phone", "",
         "sip:+4930123;npdi;rn=+4930@192.0.2.10;user=phone"},
        {"sip:+4930123;npdi@old.example.com", "", "sip:+4930123;npdi@192.0.2.10"},
    };
    for (const sCase& c : cases)
    {
        std::string result = c.start;
        findReplaceHostIP(c.uri, "192.0.2.10", result);
        EXPECT_EQ(result, c.expected) << c.uri;
    }
    std::string kept = "kept";
    findReplaceHostIP(nullptr, "192.0.2.10", kept);
    findReplaceHostIP("sip:a@b", nullptr, kept);
    EXPECT_EQ(kept, "kept");
}

TEST_F(ContactTest, AddressTypeOfVersion)
{
    EXPECT_EQ(versionToContactType(IP_ADDRESS_VERSION_4, true, "x"), XLA::CONTACT_ADDR_IPV4);
    EXPECT_EQ(versionToContactType(IP_ADDRESS_VERSION_6, false, "x"), XLA::CONTACT_ADDR_IPV6);
    EXPECT_EQ(versionToContactType(IP_ADDRESS_VERSION_NONE, true, "SIP.example.com"), XLA::CONTACT_ADDR_DNSSRV);
    EXPECT_EQ(versionToContactType(IP_ADDRESS_VERSION_NONE, true, "host.example.com"), XLA::CONTACT_ADDR_FQDN);
    EXPECT_EQ(versionToContactType(IP_ADDRESS_VERSION_NONE, false, "sip.example.com"), XLA::CONTACT_ADDR_IPV4);
}

TEST_F(ContactTest, ServerHeader)
{
    struct sCase
    {
        const char* version;
        bool check;
        const char* expected;
    } cases[] = {
        {"V7R1.2", false, "Server: Korvanix_V7R1\r\n"},
        {"V7R1.2.0.45", true, "Server: Korvanix_V7R1 connectivity-check \r\n"},
        {"7.1.2", false, "Server: Korvanix_\r\n"},
        {"V7R1", false, "Server: Korvanix_\r\n"},  // no '.' after the release
        {"", false, "Server: Korvanix_\r\n"},
    };
    for (const sCase& c : cases)
    {
        sipCmnControl.setSoftwareVersion(c.version);
        std::string header = "Via: x\r\n";
        buildServerHeader(header, c.check);
        EXPECT_EQ(header, std::string("Via: x\r\n") + c.expected) << c.version;
    }
}

namespace
{
std::unique_ptr<cSip> registerWithContact(const std::string& contact)
{
    static const int init = wibSpiInit();
    (void)init;
    std::string msg = "REGISTER sip:example.com SIP/2.0\r\n"
                      "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n"
                      "From: <sip:a@example.com>;tag=1\r\nTo: <sip:a@example.com>\r\n"
                      "Call-ID: c1@192.0.2.1\r\nCSeq: 1 REGISTER\r\n" +
                      contact + "Content-Length: 0\r\n\r\n";
    auto sip = siptest::parsed(msg);
    sip->parseContact();
    sip->contact_iter_begin();
    sip->contact_iter_not_done();
    return sip;
}
} // namespace

TEST(MediaType, FromContactParameters)
{
    struct sCase
    {
        const char* contact;
        int start;
        int expected;
    } cases[] = {
        {"Contact: <sip:a@192.0.2.1>\r\n", 0, 8},
        {"Contact: <sip:a@192.0.2.1>;audio;video\r\n", 0, 0x18},
        {"Contact: <sip:a@192.0.2.1>;text;expires=60\r\n", 1, 0x21},
        {"Contact: <sip:a@192.0.2.1>;Audio\r\n", 0, 8},  // exact, case-sensitive names
        {"", 0, 8},
    };
    for (const sCase& c : cases)
    {
        auto sip = registerWithContact(c.contact);
        int type = c.start;
        getMediaType(sip.get(), type);
        EXPECT_EQ(type, c.expected) << c.contact;
    }
}

namespace
{
// Puts a resolved name into the host-name cache, as an earlier look-up would.
void cacheName(const char* name, const char* address)
{
    cFqdnMapLock lock;
    auto* rec = new cSocketData();
    rec->setSlot(0, address, 0);
    rec->m_count = 1;
    delete m_socketData.m_map[name];
    m_socketData.m_map[name] = rec;
}
} // namespace

TEST_F(ContactTest, AddressTypeOfHost)
{
    cacheName("v6.example.com", "2001:db8::99");
    cacheName("v4.example.com", "192.0.2.99");
    struct sCase
    {
        bool nameMode;
        const char* host;
        bool srv;
        XLA::ContactAddrType expected;
    } cases[] = {
        {false, nullptr, true, XLA::CONTACT_ADDR_IPV4},
        {false, "192.0.2.1", true, XLA::CONTACT_ADDR_IPV4},
        {false, "2001:db8::5", true, XLA::CONTACT_ADDR_IPV6},
        {false, "[2001:db8::5]", false, XLA::CONTACT_ADDR_IPV6},
        // Host-name mode with SRV allowed: the name decides, no look-up.
        {true, "SIP.example.com", true, XLA::CONTACT_ADDR_DNSSRV},
        {true, "v6.example.com", true, XLA::CONTACT_ADDR_FQDN},
        // Otherwise the type of the first address the name resolves to.
        {true, "v6.example.com", false, XLA::CONTACT_ADDR_IPV6},
        {false, "v6.example.com", true, XLA::CONTACT_ADDR_IPV6},
        {false, "V4.Example.com", true, XLA::CONTACT_ADDR_IPV4},
        {false, "nohost.invalid", true, XLA::CONTACT_ADDR_IPV4},  // does not resolve
    };
    for (const sCase& c : cases)
    {
        sipCmnControl.setOwnHostNameMode(c.nameMode);
        EXPECT_EQ(getContactTypeForHost(c.host, c.srv), c.expected) << (c.host ? c.host : "(null)") << " " << c.srv;
    }
    cFqdnMapLock lock;
    for (auto& [key, rec] : m_socketData.m_map)
        delete rec;
    m_socketData.m_map.clear();
}

TEST_F(ContactTest, OwnHostCompareAnswersLikeTextComparison)
{
    cacheName("me.example.com", "192.0.2.10");
    EXPECT_FALSE(sipCmnControl.sipCompareOwnIPwithHost("192.0.2.10"));
    EXPECT_FALSE(sipCmnControl.sipCompareOwnIPwithHost("HOST.example.com"));
    EXPECT_FALSE(sipCmnControl.sipCompareOwnIPwithHost("me.example.com"));  // resolved to an own address
    EXPECT_TRUE(sipCmnControl.sipCompareOwnIPwithHost("192.0.2.99"));
    EXPECT_TRUE(sipCmnControl.sipCompareOwnIPwithHost("nohost.invalid"));
    EXPECT_TRUE(sipCmnControl.sipCompareOwnIPwithHost(""));
    cFqdnMapLock lock;
    for (auto& [key, rec] : m_socketData.m_map)
        delete rec;
    m_socketData.m_map.clear();
}
