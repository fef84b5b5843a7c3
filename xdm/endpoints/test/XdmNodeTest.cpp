// The node model base: address, port, host and SIP URI checks by table,
// brackets on IPv6 addresses, the split of a SIP URI, the register-process
// name, and the uniqueness of an address with a port over a real node
// database (names with quotes stay bound values).
#include "XdmCatalog.h"
#include "XdmDbTestFixture.h"
#include "XdmNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using XDM::XdmModel;
using XDM::XdmNode;

namespace
{
// The strictness argument decides what happens to absent values. Under kNodeAllow the tables
// accept "_", an empty or null address and the ports 0 and -1; under kNodeStrict "_", the empty
// address and both ports are refused.
constexpr int kNodeAllow = XdmModel::XDM_ALLOW_DEFAULT;
constexpr int kNodeStrict = XdmModel::XDM_NO_DEFAULT;

struct sNodeIpCase
{
    const char* m_address;
    bool m_allowDomain;
    int m_strictness;
    bool m_valid;
};

struct sNodePortCase
{
    int32_t m_port;
    int m_strictness;
    bool m_valid;
};

struct sNodeAddressCase
{
    const char* m_address;
    int32_t m_port;
    bool m_allowDomain;
    int m_strictness;
    bool m_valid;
};

// Serves the host table and the SIP URI table, where m_host holds the whole URI and may be null.
// The reason is compared for equality, so a valid row with "" also proves that success leaves no
// text behind.
struct sNodeHostCase
{
    const char* m_host;
    bool m_valid;
    const char* m_error;
};

// A test node model over the endpoint table.
class cNodeModel : public XdmNode
{
public:
    cNodeModel() { setModelType(0); }
    // Makes the reply text readable from outside the model, so the uniqueness tests can look for
    // the holder's name in a refusal.
    const char* replyText() const { return getReply(); }
};
} // namespace

TEST(XdmNodeTest, ValidateIpByTable)
{
    // These strings need names because the rows keep only their c_str() pointers; temporaries
    // would be gone before the loop reads them. They mark the length limits: without domains 49
    // characters pass and 50 fail, while with domains 50 pass and 256 fail.
    const std::string fifty(50, 'a');
    const std::string fortyNine(49, 'a');
    const std::string long256(256, 'a');
    // The check looks at characters and length, not at a complete address form: 49 letters "a"
    // pass even with domains off. A blank, a quote, a percent sign or a semicolon is enough to
    // refuse the text.
    const sNodeIpCase cases[] = {
        {"_", false, kNodeAllow, true},
        {"_", false, kNodeStrict, false},
        {"", false, kNodeAllow, true},
        {"", true, kNodeStrict, false},
        {"10.1.2.3", false, kNodeStrict, true},
        {"10.1.2.3;", false, kNodeStrict, false},
        {"[2001:db8::1]", false, kNodeStrict, true},
        {"host_name.example-1/x", true, kNodeStrict, true},
        {"a b", true, kNodeStrict, false},
        {"a'b", true, kNodeStrict, false},
        {"a%b", true, kNodeStrict, false},
        {fifty.c_str(), false, kNodeStrict, false},
        {fortyNine.c_str(), false, kNodeStrict, true},
        {fifty.c_str(), true, kNodeStrict, true},
        {long256.c_str(), true, kNodeStrict, false},
        {nullptr, false, kNodeAllow, true},
    };
    for (const sNodeIpCase& c : cases)
    {
        SCOPED_TRACE(c.m_address != nullptr ? c.m_address : "(null)");
        EXPECT_EQ(XdmNode::validateIp(c.m_address, c.m_allowDomain, c.m_strictness), c.m_valid);
    }
}

TEST(XdmNodeTest, ValidatePortByTable)
{
    // Ports 0 and -1 count as absent, so their result follows the strictness. Outside that, the
    // range holds in both modes: -2 and 65536 are refused even under kNodeAllow, and 1 and 65535
    // pass even under kNodeStrict.
    const sNodePortCase cases[] = {
        {0, kNodeAllow, true},   {0, kNodeStrict, false},  {-1, kNodeAllow, true},    {-1, kNodeStrict, false},
        {-2, kNodeAllow, false}, {1, kNodeStrict, true},   {5060, kNodeStrict, true}, {65535, kNodeStrict, true},
        {65536, kNodeAllow, false},
    };
    for (const sNodePortCase& c : cases)
    {
        SCOPED_TRACE(c.m_port);
        EXPECT_EQ(XdmNode::validatePort(c.m_port, c.m_strictness), c.m_valid);
    }
}

TEST(XdmNodeTest, ValidateAddressByTable)
{
    const sNodeAddressCase cases[] = {
        // A domain name with port 0 passes even where absent values do not.
        {"gateway", 0, true, kNodeStrict, true},
        {"10.0.0.1", 0, true, kNodeStrict, false},
        {"2001:db8::1", 0, true, kNodeStrict, false},
        {"2001:db8::1", 5060, true, kNodeStrict, true},
        {"10.0.0.1", 5060, false, kNodeStrict, true},
        {"10.0.0.1", 70000, false, kNodeStrict, false},
        {"bad host", 0, true, kNodeStrict, false},
        {"_", 0, true, kNodeAllow, true},
        {"_", 0, true, kNodeStrict, false},
    };
    for (const sNodeAddressCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_address) + ":" + std::to_string(c.m_port));
        EXPECT_EQ(XdmNode::validateAddress(c.m_address, c.m_port, c.m_allowDomain, c.m_strictness), c.m_valid);
    }
}

TEST(XdmNodeTest, BracketsGoOnAndOffIpv6AddressesWithinTheBuffer)
{
    char buffer[32];
    EXPECT_STREQ(XdmNode::addBracketsToIpAddress("2001:db8::1", buffer, sizeof(buffer)), "[2001:db8::1]");
    EXPECT_STREQ(XdmNode::addBracketsToIpAddress("10.0.0.1", buffer, sizeof(buffer)), "10.0.0.1");
    EXPECT_STREQ(XdmNode::removeBracketsFromIpAddress("[2001:db8::1]", buffer, sizeof(buffer)), "2001:db8::1");
    EXPECT_STREQ(XdmNode::removeBracketsFromIpAddress("host", buffer, sizeof(buffer)), "host");
    // A source longer than the buffer is cut to it, never written past it.
    char small[8];
    // The fill makes a stray write visible. With a stated size of 6 the result is five characters
    // and the terminator, in small[0] to small[5], so small[6] must still hold 'x'.
    std::memset(small, 'x', sizeof(small));
    EXPECT_STREQ(XdmNode::addBracketsToIpAddress("abcdefghijkl", small, 6), "abcde");
    EXPECT_EQ(small[6], 'x');
    // Missing arguments: the destination comes back untouched.
    std::strcpy(buffer, "kept");
    // EXPECT_EQ compares the pointers here, not the texts: with a null source the call returns the
    // very buffer it was given. With a null destination, as in the last check, it returns null.
    EXPECT_EQ(XdmNode::addBracketsToIpAddress(nullptr, buffer, sizeof(buffer)), buffer);
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(XdmNode::removeBracketsFromIpAddress("::1", nullptr, 10), nullptr);
}

TEST(XdmNodeTest, SplitSipUriByTable)
{
    struct sNodeSplit
    {
        const char* m_uri;
        int32_t m_length;
        bool m_ok;
        const char* m_user;
        const char* m_host;
        bool m_hasAt;
    };
    // The first @ splits the URI, so "a@b@c" gives user "a" and host "b@c". Without an @ the whole
    // text is the host and the user is empty. When nothing follows the @, as in "alice@", the host
    // is the whole URI.
    const sNodeSplit cases[] = {
        {"alice@example.com", 17, true, "alice", "example.com", true},
        {"example.com", 11, true, "", "example.com", false},
        {"alice@", 6, true, "alice", "alice@", true},
        {"@host", 5, true, "", "host", true},
        {"a@b@c", 5, true, "a", "b@c", true},
        {"alice@example.com", 5, false, "", "", false},
        {"abc", 4, false, "", "", false},
        {"", 0, true, "", "", false},
        {nullptr, 0, true, "", "", false},
        {nullptr, 3, false, "", "", false},
    };
    for (const sNodeSplit& c : cases)
    {
        SCOPED_TRACE(c.m_uri != nullptr ? c.m_uri : "(null)");
        // The outputs start with wrong values on purpose, and hasAt starts as true. A refused row
        // expects empty texts and false, so the split must reset all three outputs even when it
        // fails.
        std::string user = "stale";
        std::string host = "stale";
        bool hasAt = true;
        EXPECT_EQ(XdmNode::splitSipUri(c.m_uri, c.m_length, user, host, hasAt), c.m_ok);
        EXPECT_EQ(user, c.m_user);
        EXPECT_EQ(host, c.m_host);
        EXPECT_EQ(hasAt, c.m_hasAt);
    }
}

TEST(XdmNodeTest, ValidateHostByTable)
{
    const std::string long64 = std::string(64, 'h');
    const std::string error64 = long64 + " is longer than 63";
    const std::string long63 = std::string(63, 'h');
    // The reason names the whole host, however long.
    const std::string long100 = std::string(100, 'h');
    const std::string error100 = long100 + " is longer than 63";
    // A star may stand alone or start the name with a dot after it; other uses are refused, each
    // with its own reason. An empty host is valid here, although an empty SIP URI is not. The
    // limit lies between 63 and 64 characters, and the texts must match exactly.
    const sNodeHostCase cases[] = {
        {"example.com", true, ""},
        {"10.0.0.1", true, ""},
        {"2001:db8::1", true, ""},
        {"", true, ""},
        {"*", true, ""},
        {"*.example.com", true, ""},
        {"*a", false, "invalid sintax"},
        {"ex*ample", false, "* not in the first position"},
        {"*.ex*ample", false, "multiple * characters"},
        {"*ab.com", false, "* must be followed by ."},
        {"exa_mple", false, "exa_mple has invalid character _"},
        {long64.c_str(), false, error64.c_str()},
        {long63.c_str(), true, ""},
        {long100.c_str(), false, error100.c_str()},
    };
    for (const sNodeHostCase& c : cases)
    {
        SCOPED_TRACE(c.m_host);
        std::string error;
        EXPECT_EQ(XdmNode::validateHost(c.m_host, error), c.m_valid);
        EXPECT_EQ(error, c.m_error);
    }
}

TEST(XdmNodeTest, ValidateSipUriByTable)
{
    const std::string user64 = std::string(64, 'u') + "@example.com";
    const std::string user63 = std::string(63, 'u') + "@example.com";
    const std::string error64 = std::string(64, 'u') + " of " + user64 + " is longer than 63";
    // Both parts are too long here: the user has 100 characters and the host 212. The expected
    // reason speaks of the user, which pins the order of the checks: user first, then host.
    const std::string user100 = std::string(100, 'u') + "@" + std::string(200, 'd') + ".example.com";
    const std::string error100 = std::string(100, 'u') + " of " + user100 + " is longer than 63";
    // Unlike the split, this check refuses a null or empty URI. In the last row the reason ends in
    // two blanks: one separates the words, the other is the offending character itself.
    const sNodeHostCase cases[] = {
        {"alice@example.com", true, ""},
        {"example.com", true, ""},
        {"@example.com", false, " cannot be empty"},
        {"", false, "invalid sipUri"},
        {nullptr, false, "invalid sipUri"},
        {user64.c_str(), false, error64.c_str()},
        {user63.c_str(), true, ""},
        {user100.c_str(), false, error100.c_str()},
        {"alice@bad host", false, "bad host has invalid character  "},
    };
    for (const sNodeHostCase& c : cases)
    {
        SCOPED_TRACE(c.m_host != nullptr ? c.m_host : "(null)");
        std::string error;
        // The null row needs its own length, because strlen on a null pointer is undefined.
        const int32_t length = c.m_host != nullptr ? static_cast<int32_t>(std::strlen(c.m_host)) : 0;
        EXPECT_EQ(XdmNode::validateSipUri(c.m_host, length, error), c.m_valid);
        EXPECT_EQ(error, c.m_error);
    }
}

TEST(XdmNodeTest, AssignPeerNamesTheRegisterProcessOnce)
{
    cNodeModel node;
    // The two numbers are appended with two digits each: "uagate", 1 and 12 give "uagate0112".
    EXPECT_EQ(node.assignPeer("uagate", 1, 12), XDM_CAT_SUCCESS);
    EXPECT_STREQ(node.getPeerProcess(), "uagate0112");
    // A second assignment answers 1032 and must not touch the name already given, which the next
    // line checks.
    EXPECT_EQ(node.assignPeer("other", 2, 3), static_cast<XdmCatalogEnum>(1032));
    EXPECT_STREQ(node.getPeerProcess(), "uagate0112");
}

TEST(XdmNodeTest, ClearEmptiesAddressPortAndNodeList)
{
    cNodeModel node;
    node.setAddress("10.0.0.1");
    node.setPort(5060);
    node.addNode(1, "one");
    node.addNode(2, "two");
    // firstNode starts the walk and nextNode continues it from there, returning null after the
    // second entry. The walk comes before clear so that the later null from firstNode is known to
    // come from the clearing.
    ASSERT_NE(node.firstNode(), nullptr);
    XDM::XdmNodeId* second = node.nextNode();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_id, 2);
    // The unary minus gives the name as a C string, which EXPECT_STREQ needs.
    EXPECT_STREQ(-second->m_name, "two");
    EXPECT_EQ(node.nextNode(), nullptr);
    node.clear(true);
    EXPECT_STREQ(node.getAddress(), "");
    EXPECT_EQ(node.getPort(), 0);
    EXPECT_EQ(node.sizeNodes(), 0);
    EXPECT_EQ(node.firstNode(), nullptr);
}

class XdmNodeUniqueTest : public XdmDbTest
{
protected:
    void SetUp() override
    {
        XdmDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here. Otherwise the catalogue would be loaded for a test that has no
        // database to run on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    }
    // The values are SQL text in the order of the column list, so a quote inside a name is
    // doubled: 'sip''one' stores sip'one. A failed ASSERT leaves only this helper, not the calling
    // test.
    void addEndpoint(const char* values)
    {
        ASSERT_EQ(m_server.create(m_platform, 0, values, "EP_NAME, EP_ID, IP, PORT, EP_TYPE"), XDM_CAT_SUCCESS)
            << values;
    }
};
DAL_ON_BOTH_ENGINES(XdmNodeUniqueTest);

TEST_P(XdmNodeUniqueTest, EndpointsOfOneTypeShareAnAddressOthersDoNot)
{
    // SIP endpoints are type 8, H.323 endpoints 16.
    addEndpoint("'sip''one', 1, '10.0.0.1', 5060, 8");
    cNodeModel node;
    // The last argument is the type of the endpoint that wants the address. Type 8 matches the
    // stored endpoint and may share it; type 16 at the same address and port is refused, and the
    // reply names the holder and the address.
    EXPECT_TRUE(node.uniqueIp(m_platform, m_server, "10.0.0.1", 5060, 8));
    EXPECT_FALSE(node.uniqueIp(m_platform, m_server, "10.0.0.1", 5060, 16));
    EXPECT_NE(std::strstr(node.replyText(), "sip'one"), nullptr) << node.replyText();
    EXPECT_NE(std::strstr(node.replyText(), "10.0.0.1"), nullptr) << node.replyText();
    // Another port, another address, an absent address or port: unique.
    EXPECT_TRUE(node.uniqueIp(m_platform, m_server, "10.0.0.1", 5061, 16));
    EXPECT_TRUE(node.uniqueIp(m_platform, m_server, "10.0.0.2", 5060, 16));
    EXPECT_TRUE(node.uniqueIp(m_platform, m_server, "", 5060, 16));
    // An absent port switches the comparison off, even though the address itself is in use.
    EXPECT_TRUE(node.uniqueIp(m_platform, m_server, "10.0.0.1", 0, 16));
    // A hostile address is a bound value: no match, nothing widened.
    EXPECT_TRUE(node.uniqueIp(m_platform, m_server, "x' OR '1'='1", 5060, 16));
}

TEST_P(XdmNodeUniqueTest, WithoutATypeOnlyTheEndpointItselfMayUseTheAddress)
{
    addEndpoint("'sip''one', 1, '10.0.0.1', 5060, 8");
    cNodeModel self;
    // Type -1 means that no type is given, so the model's own name decides. The name is set as
    // plain text with a single quote and still has to match the stored sip'one. A model with
    // another name, or with none, is refused.
    self.setName("sip'one");
    EXPECT_TRUE(self.uniqueIp(m_platform, m_server, "10.0.0.1", 5060, -1));
    cNodeModel other;
    other.setName("two");
    EXPECT_FALSE(other.uniqueIp(m_platform, m_server, "10.0.0.1", 5060, -1));
    cNodeModel unnamed;
    EXPECT_FALSE(unnamed.uniqueIp(m_platform, m_server, "10.0.0.1", 5060, -1));
}
