// Unregister of stale contacts by a device in front of the subscriber: pass when the binding is
// associated with the sending device (directly or along the chain), challenge otherwise, including a
// contact look-up failure, a forged bottom Via, Contact "*" and the device's own contact.
#include "sipBaseAuth.h"
#include "sipTokenTestEnv.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

std::string cSip::null_str;

namespace
{
const char* const kSbc = "192.0.2.80";
const char* const kSubscriber = "198.51.100.20";
constexpr int32_t kSbcEp = 500;
constexpr int32_t kSubEp = 600;

std::string unregister(const std::string& bottomVia, const std::string& contact, const char* transport = "UDP")
{
    return "REGISTER sip:example.com SIP/2.0\r\n"
           "Via: SIP/2.0/" + std::string(transport) + " " + bottomVia + ";branch=z9hG4bK-u1\r\n"
           "From: <sip:5551000@example.com>;tag=1\r\nTo: <sip:5551000@example.com>\r\n"
           "Call-ID: unreg-1\r\nCSeq: 2 REGISTER\r\nMax-Forwards: 70\r\n"
           "Contact: " + contact + "\r\nExpires: 0\r\nContent-Length: 0\r\n\r\n";
}

class cUnregTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sipCmnControl.auth().m_centralSbcSupport = 1;
        sipCmnControl.setMaxEPsInAssociationChain(1);
        tokentest::cEnv::endpoint(kSbcEp, {"192.0.2.80:5060"}, XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT);
        tokentest::cEnv::endpoint(kSubEp, {"5551000"});
    }
    bool allow(const std::string& text, const char* source = kSbc, int32_t epId = kSubEp)
    {
        auto rec = tokentest::record(text, source, false, epId);
        cSipBaseAuth auth;
        auth.setSourceAddress(rec->m_remoteAddr.m_addr);
        return auth.allowEndpointToUnregisterStaleContacts(rec->pSipObject, static_cast<unsigned>(epId));
    }
    tokentest::cEnv m_env;
};
} // namespace

TEST_F(cUnregTest, BindingAssociatedWithTheSendingDevicePasses)
{
    tokentest::cEnv::contact(kSubEp, 1, kSubscriber, 5060, kSbcEp);
    // No port in the Via: the UDP default 5060 is filled in.
    EXPECT_TRUE(allow(unregister(kSbc, std::string("<sip:5551000@") + kSubscriber + ":5060>")));
    EXPECT_TRUE(allow(unregister(std::string(kSbc) + ":5060", std::string("<sip:5551000@") + kSubscriber + ">")));
}

TEST_F(cUnregTest, ChallengedCases)
{
    tokentest::cEnv::contact(kSubEp, 1, kSubscriber, 5060, kSbcEp);
    const std::string contact = std::string("<sip:5551000@") + kSubscriber + ":5060>";
    EXPECT_FALSE(allow(unregister(kSbc, "*")));
    // A forged bottom Via naming the device, sent from elsewhere.
    EXPECT_FALSE(allow(unregister(kSbc, contact), "203.0.113.9"));
    // A device without the attribute, or unknown.
    tokentest::cEnv::endpoint(700, {"192.0.2.81:5060"});
    EXPECT_FALSE(allow(unregister("192.0.2.81", contact), "192.0.2.81"));
    EXPECT_FALSE(allow(unregister("192.0.2.82", contact), "192.0.2.82"));
}

TEST_F(cUnregTest, BindingsAreMatchedByHostAndPort)
{
    tokentest::cEnv::contact(kSubEp, 1, kSubscriber, 5070, kSbcEp);  // same host, another port: passed over
    tokentest::cEnv::contact(kSubEp, 2, kSubscriber, 5060, 0);       // the match: no associated endpoint
    tokentest::cEnv::contact(kSubEp, 3, kSubscriber, 5060, kSbcEp);  // after the match: never examined
    EXPECT_FALSE(allow(unregister(kSbc, std::string("<sip:5551000@") + kSubscriber + ":5060>")));
    EXPECT_TRUE(allow(unregister(kSbc, std::string("<sip:5551000@") + kSubscriber + ":5070>")));
    // A contact that is not among the bindings.
    EXPECT_FALSE(allow(unregister(kSbc, "<sip:5551000@203.0.113.50:5060>")));
}

TEST_F(cUnregTest, EmptyBindingListPassesAndLookUpFailureIsChallenged)
{
    const std::string contact = std::string("<sip:5551000@") + kSubscriber + ":5060>";
    // Nothing registered: the unregister removes nothing.
    EXPECT_TRUE(allow(unregister(kSbc, contact)));
    // Contact "*" removes every binding: left to the digest check even then.
    EXPECT_FALSE(allow(unregister(kSbc, "*")));
    // The contact list cannot be read (its table is gone while the
    // endpoints stay readable): a failed look-up is challenged.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(XLA::xlaRegistrationDbPath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE xla_contact", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(allow(unregister(kSbc, contact)));
}

TEST_F(cUnregTest, AssociationChainUpToTheConfiguredLength)
{
    // Binding associated with A (801), A with B (802), B with the device.
    tokentest::cEnv::endpoint(802, {}, 0, kSbcEp);
    tokentest::cEnv::endpoint(801, {}, 0, 802);
    tokentest::cEnv::contact(kSubEp, 1, kSubscriber, 5060, 801);
    const std::string text = unregister(kSbc, std::string("<sip:5551000@") + kSubscriber + ":5060>");
    struct
    {
        int32_t limit;
        bool central;
        bool expected;
    } cases[] = {{1, true, false}, {2, true, false}, {3, true, true}, {5, true, true}, {9, true, true},
                 {3, false, false}};
    for (const auto& c : cases)
    {
        sipCmnControl.setMaxEPsInAssociationChain(c.limit);
        sipCmnControl.auth().m_centralSbcSupport = c.central ? 1 : 0;
        EXPECT_EQ(allow(text), c.expected) << "limit " << c.limit << " central " << c.central;
    }
    sipCmnControl.auth().m_centralSbcSupport = 1;
    // A broken chain (B unknown) is challenged.
    XLA::xlaRemoveEndpoint(802);
    sipCmnControl.setMaxEPsInAssociationChain(5);
    EXPECT_FALSE(allow(text));
}

TEST_F(cUnregTest, OwnUnregisterIsChallengedEvenWithTheAttribute)
{
    // The subscriber's device itself carries the attribute and its binding
    // is associated with it: only the same host:port of Via and Contact
    // sends it to the digest check.
    tokentest::cEnv::endpoint(650, {"198.51.100.20:5060"}, XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT);
    tokentest::cEnv::contact(kSubEp, 1, kSubscriber, 5060, 650);
    const std::string contact = std::string("<sip:5551000@") + kSubscriber + ":5060>";
    EXPECT_FALSE(allow(unregister(std::string(kSubscriber) + ":5060", contact), kSubscriber));
    // The same binding removed by that device for a contact elsewhere passes.
    tokentest::cEnv::contact(kSubEp, 2, "203.0.113.77", 5060, 650);
    EXPECT_TRUE(allow(unregister(std::string(kSubscriber) + ":5060", "<sip:5551000@203.0.113.77>"), kSubscriber));
}

TEST_F(cUnregTest, OwnUnregisterOverTlsComparesWithTheConfiguredTlsPort)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setSipPorts(5060, 5071, 5072);
    tokentest::cEnv::endpoint(650, {"198.51.100.20:5071", "198.51.100.20"}, XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT);
    tokentest::cEnv::contact(kSubEp, 1, kSubscriber, 5071, 650);
    // Neither Via nor Contact carries a port: both take the configured TLS port.
    EXPECT_FALSE(allow(unregister(kSubscriber, std::string("<sip:5551000@") + kSubscriber + ";transport=tls>", "TLS"),
                       kSubscriber));
    // A Via without port is the same host:port as a Contact with that port.
    EXPECT_FALSE(allow(unregister(kSubscriber, std::string("<sip:5551000@") + kSubscriber + ":5071>", "TLS"),
                       kSubscriber));
    sipCmnControl = saved;
}
