// The interface descriptions over a real store file: reading the area,
// changed keys, the own and partner kinds standing for a node's, defaults.
#include "VytTestDirs.h"
#include "cSmNetworkInterfaces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using I = cSmNetworkInterfaces;

class InterfacesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("ipaddr-ifs-");
        ::setenv("VYT_CFG_FILE", (m_dir + "/config").c_str(), 1);
    }
    void store(const std::string& text) { vyttest::writeFile(m_dir + "/config", text); }
    std::string m_dir;
};

TEST_F(InterfacesTest, ReadsTheAreaAndLocalRemoteStandForTheNodes)
{
    store("SipAddress/1/IPv4 = 192.0.2.1\n"
          "SipAddress/1/IPv6 = 2001:db8::1\n"
          "SipAddress/1/FQDN = one.example.net\n"
          "SipAddress/1/DNSSRV = _sip._udp.example.net\n"
          "SipAddress/2/IPv4 = 192.0.2.2\n"
          "SipAddress/2/Destination = ttudGroup2\n"
          "SipAddress/2/CmgrAlias = cmgr2\n"
          "SipAddress/2/CmgrProc = cmgrProc2\n"
          "SipAddress/Enable_FQDN = yes\n"
          "SipAddress/Failover = vytfalse\n"
          "SipServerAddress/1/IPv4 = 198.51.100.1\n");
    I ifs("SipAddress");
    ifs.load();
    EXPECT_STREQ(ifs.getIpAddr(I::NODE_1_PRIM, IP_ADDRESS_VERSION_4).text(), "192.0.2.1");
    EXPECT_STREQ(ifs.getIpAddr(I::NODE_1_PRIM, IP_ADDRESS_VERSION_6).text(), "2001:db8::1");
    EXPECT_FALSE(ifs.getIpAddr(I::NODE_2_PRIM, IP_ADDRESS_VERSION_6).isValid());
    EXPECT_EQ(ifs.getFQDN(I::NODE_1_PRIM), "one.example.net");
    EXPECT_TRUE(ifs.isFqdnEnabled());
    EXPECT_FALSE(ifs.getFailoverFlag(I::NODE_1_PRIM));
    // Not configured: the node's own dispatcher.
    EXPECT_EQ(ifs.getDestination(I::NODE_1_PRIM), "ttudProc1");
    EXPECT_EQ(ifs.getCmgrProc(I::NODE_1_PRIM), "ttudProc1");
    EXPECT_EQ(ifs.getDestination(I::NODE_2_PRIM), "ttudGroup2");
    EXPECT_EQ(ifs.getCmgrAlias(I::NODE_2_PRIM), "cmgr2");
    EXPECT_EQ(ifs.getCmgrProc(I::NODE_2_PRIM), "cmgrProc2");

    // Own and partner kinds on node 1, then on node 2.
    struct
    {
        int32_t ownNode;
        const char* local;
        const char* remote;
        const char* localDestination;
        const char* remoteDestination;
    } const nodes[] = {{1, "192.0.2.1", "192.0.2.2", "ttudProc1", "ttudGroup2"},
                       {2, "192.0.2.2", "192.0.2.1", "ttudGroup2", "ttudProc1"}};
    for (const auto& n : nodes)
    {
        ifs.setOwnNode(n.ownNode);
        EXPECT_STREQ(ifs.getIpAddr(I::LOCAL_PRIM, IP_ADDRESS_VERSION_4).text(), n.local);
        EXPECT_STREQ(ifs.getIpAddr(I::REMOTE_PRIM, IP_ADDRESS_VERSION_4).text(), n.remote);
        EXPECT_EQ(ifs.getDestination(I::LOCAL_PRIM), n.localDestination);
        EXPECT_EQ(ifs.getDestination(I::REMOTE_PRIM), n.remoteDestination);
    }
    // A value of its own wins over the node's.
    ifs.setDispatcher(I::LOCAL_PRIM, "mine", "mineAlias", "mineProc");
    ifs.add("203.0.113.9", 2, I::LOCAL_PRIM);
    EXPECT_EQ(ifs.getDestination(I::LOCAL_PRIM), "mine");
    EXPECT_STREQ(ifs.getIpAddr(I::LOCAL_PRIM, IP_ADDRESS_VERSION_4).text(), "203.0.113.9");

    int32_t node = 0;
    int32_t kind = -1;
    EXPECT_TRUE(ifs.getNodeValues(ifs.getIpAddr(I::NODE_2_PRIM, IP_ADDRESS_VERSION_4).address(), node, kind));
    EXPECT_EQ(node, 2);
    EXPECT_EQ(kind, I::NODE_2_PRIM);
    cIPAddressText other;
    other.set("198.51.100.1");  // the other area's address
    EXPECT_FALSE(ifs.getNodeValues(other.address(), node, kind));
}

TEST_F(InterfacesTest, ChangedKeysAndKeysThatCannotBeRead)
{
    store("SipAddress/1/IPv4 = 192.0.2.1\nSipAddress/1/FQDN = one.example.net\n");
    I ifs("SipAddress");
    ifs.load();
    store("SipAddress/1/IPv4 = 192.0.2.11\n");
    struct
    {
        const char* key;
        bool mine;
    } const keys[] = {{"SipAddress/1/IPv4", true},
                      {"SipAddress/1/FQDN", true},      // not in the store: kept
                      {"SipAddressX/1/IPv4", false},
                      {"SipServerAddress/1/IPv4", false},
                      {"SipAddress", false},
                      {nullptr, false}};
    for (const auto& k : keys)
        EXPECT_EQ(ifs.setData(k.key), k.mine) << (k.key != nullptr ? k.key : "(null)");
    EXPECT_STREQ(ifs.getIpAddr(I::NODE_1_PRIM, IP_ADDRESS_VERSION_4).text(), "192.0.2.11");
    EXPECT_EQ(ifs.getFQDN(I::NODE_1_PRIM), "one.example.net");

    // An unusable address removes the kind's address of that version.
    store("SipAddress/1/IPv4 = not-an-address\n");
    EXPECT_TRUE(ifs.setData("SipAddress/1/IPv4"));
    EXPECT_FALSE(ifs.getIpAddr(I::NODE_1_PRIM, IP_ADDRESS_VERSION_4).isValid());

    ifs.clear();
    EXPECT_TRUE(ifs.entries().empty());
    EXPECT_EQ(ifs.getFQDN(I::NODE_1_PRIM), "");
    EXPECT_TRUE(ifs.getFailoverFlag(I::NODE_1_PRIM));
    EXPECT_EQ(ifs.getDestination(I::NODE_2_PRIM), "ttudProc2");
    EXPECT_EQ(ifs.area(), "SipAddress");
}

// The fail-over flag belongs to the node pair: read from the area's one key,
// it is what every kind answers, the partner's as much as the own, on either
// node; a changed key changes them all.
TEST_F(InterfacesTest, TheFailoverFlagIsThePairsForEveryKind)
{
    const struct
    {
        int32_t ownNode;
        const char* value;
        bool on;
    } cases[] = {
        {1, "NO", false}, {2, "NO", false}, {1, "VytFalse", false}, {2, "yes", true}, {1, "VytTrue", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("node ") + std::to_string(c.ownNode) + ", " + c.value);
        store(std::string("CstaAddress/1/IPv4 = 192.0.2.1\nCstaAddress/Failover = ") + c.value + "\n");
        I ifs("CstaAddress");
        ifs.setOwnNode(c.ownNode);
        ifs.load();
        for (int32_t kind = 0; kind < I::KIND_COUNT; ++kind)
            EXPECT_EQ(ifs.getFailoverFlag(kind), c.on) << "kind " << kind;

        store(std::string("CstaAddress/Failover = ") + (c.on ? "NO" : "YES") + "\n");
        EXPECT_TRUE(ifs.setData("CstaAddress/Failover"));
        for (int32_t kind = 0; kind < I::KIND_COUNT; ++kind)
            EXPECT_EQ(ifs.getFailoverFlag(kind), !c.on) << "kind " << kind << " after the change";
    }
}
} // namespace
