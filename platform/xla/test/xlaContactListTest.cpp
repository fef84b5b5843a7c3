// Contact bindings and access tokens of the translation data: order and bounds of a contact list,
// unknown endpoints, tokens kept only as digests, malformed requests.
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaStore.h"

#include "OpTime.h"

#include <gtest/gtest.h>

#include <set>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
class XlaContactTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = vyttest::makeTempDirForProcess("xlacontact_") + "/translation.db";
        XLA::xlaSetDbPath(m_path);
    }
    void TearDown() override { XLA::xlaSetDbPath(""); }
    std::string m_path;
};

XLA::XlaContact contact(int32_t id, const char* host, uint16_t port, int32_t assoc = 0)
{
    XLA::XlaContact c;
    c.m_bindingId = id;
    std::strcpy(c.m_host, host);
    c.m_port = port;
    c.m_associatedEpId = assoc;
    return c;
}
} // namespace

TEST_F(XlaContactTest, ContactsOfAnEndpointInBindingOrder)
{
    ASSERT_EQ(XLA::xlaProvisionContact(7, contact(30, "192.0.2.30", 5062, 8)), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(7, contact(10, "phone.example.com", 5060)), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(9, contact(20, "192.0.2.20", 5060)), 0);
    XLA::XlaContactListReqMsg req;
    req.m_epId = 7;
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(req, *reply), 1);
    EXPECT_EQ(reply->m_returnCode, XLA::XLA_RC_FOUND);
    ASSERT_EQ(reply->m_numContacts, 2);
    EXPECT_STREQ(reply->m_contacts[0].m_host, "phone.example.com");
    EXPECT_EQ(reply->m_contacts[1].m_bindingId, 30);
    EXPECT_EQ(reply->m_contacts[1].m_port, 5062);
    EXPECT_EQ(reply->m_contacts[1].m_associatedEpId, 8);

    // The removed binding leaves its endpoint; the other one stays.
    ASSERT_EQ(XLA::xlaRemoveContact(10), 0);
    ASSERT_EQ(XLA::xlaGetContactList(req, *reply), 1);
    ASSERT_EQ(reply->m_numContacts, 1);
    EXPECT_EQ(reply->m_contacts[0].m_bindingId, 30);

    req.m_epId = 5;
    ASSERT_EQ(XLA::xlaGetContactList(req, *reply), 1);
    EXPECT_EQ(reply->m_numContacts, 0);
    req.m_msgType = 4;
    EXPECT_EQ(XLA::xlaGetContactList(req, *reply), 0);
}

TEST_F(XlaContactTest, ContactListIsBounded)
{
    for (int i = 1; i <= XLA::XLA_MAX_CONTACTS + 5; ++i)
        ASSERT_EQ(XLA::xlaProvisionContact(3, contact(i, "192.0.2.1", 5060)), 0);
    XLA::XlaContactListReqMsg req;
    req.m_epId = 3;
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(req, *reply), 1);
    EXPECT_EQ(reply->m_numContacts, XLA::XLA_MAX_CONTACTS);
}

TEST_F(XlaContactTest, AccessTokensAreKeptAsDigests)
{
    const std::string token(80, 't');
    ASSERT_EQ(XLA::xlaProvisionAccessToken(token.c_str(), 11, 12, "abcd1234"), 0);
    XLA::XlaAccessTokenReqMsg req;
    std::strcpy(req.m_token, token.c_str());
    XLA::XlaAccessTokenReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetAccessToken(req, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
    EXPECT_EQ(reply.m_onsEpId, 11);
    EXPECT_EQ(reply.m_ondEpId, 12);
    EXPECT_STREQ(reply.m_contactUuid, "abcd1234");

    req.m_token[0] = 'u';
    ASSERT_EQ(XLA::xlaGetAccessToken(req, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);

    // The file holds no token text.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT token_sha256 FROM xla_access_token", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::string stored = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    EXPECT_EQ(stored.size(), 64u);
    EXPECT_EQ(stored.find("tttt"), std::string::npos);
    sqlite3_finalize(st);
    sqlite3_close(db);

    ASSERT_EQ(XLA::xlaRemoveAccessToken(token.c_str()), 0);
    std::strcpy(req.m_token, token.c_str());
    ASSERT_EQ(XLA::xlaGetAccessToken(req, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
}

TEST_F(XlaContactTest, MalformedTokenRequestsAndRecords)
{
    XLA::XlaAccessTokenReqMsg req;
    std::memset(req.m_token, 'a', sizeof(req.m_token));  // not terminated
    XLA::XlaAccessTokenReplyMsg reply;
    EXPECT_EQ(XLA::xlaGetAccessToken(req, reply), 0);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_ERROR);
    EXPECT_EQ(XLA::xlaProvisionAccessToken("tok", 1, 0, "123456789"), 1);  // uuid longer than 8
    EXPECT_EQ(XLA::xlaProvisionAccessToken("", 1, 0, "1"), 1);
    EXPECT_EQ(XLA::xlaProvisionAccessToken(nullptr, 1, 0, "1"), 1);
}

TEST_F(XlaContactTest, ContactDetailsRoundTripInTheThreadBuffer)
{
    XLA::XlaContact c = contact(1, "10.1.1.1", 5061, 9);
    c.m_connId = 12;
    c.m_connPath = 2;
    std::strcpy(c.m_contactUri, "sip:a@10.1.1.1;transport=tls");
    c.m_contactAttrs = XLA::XLA_CONTACT_ATTR_MTLS;
    std::strcpy(c.m_locationDomain, "east");
    c.m_srtpMode = 1;
    c.m_value1 = 3;
    c.m_value2 = 4;
    ASSERT_EQ(XLA::xlaProvisionContact(7, c), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(7, contact(2, "10.1.1.2", 5060)), 0);
    XLA::XlaContactListReqMsg req;
    req.m_epId = 7;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    EXPECT_EQ(&reply, &XLA::xlaThreadContactReply());
    ASSERT_EQ(XLA::xlaGetContactList(req, reply), 1);
    ASSERT_EQ(reply.m_numContacts, 2);
    const XLA::XlaContact& r = reply.m_contacts[0];
    EXPECT_EQ(r.m_connId, 12);
    EXPECT_EQ(r.m_connPath, 2);
    EXPECT_STREQ(r.m_contactUri, "sip:a@10.1.1.1;transport=tls");
    EXPECT_EQ(r.m_contactAttrs, XLA::XLA_CONTACT_ATTR_MTLS);
    EXPECT_STREQ(r.m_locationDomain, "east");
    EXPECT_EQ(r.m_srtpMode, 1);
    EXPECT_EQ(r.m_value1, 3);
    EXPECT_EQ(r.m_value2, 4);
    // A contact provisioned without details: no connection, empty texts.
    EXPECT_EQ(reply.m_contacts[1].m_connId, -1);
    EXPECT_STREQ(reply.m_contacts[1].m_contactUri, "");
    // Removing a contact removes its details.
    ASSERT_EQ(XLA::xlaRemoveContact(1), 0);
    ASSERT_EQ(XLA::xlaGetContactList(req, reply), 1);
    EXPECT_EQ(reply.m_numContacts, 1);
}

// A binding rewritten from its read form (a refresh writes its expiry,
// stamp and CSeq alone) reads back as the new contact whichever field
// changed, also when its row was taken away since it was read (a change
// written puts it back whole).
TEST_F(XlaContactTest, ARewrittenBindingReadsBackAsTheNewContactWhicheverFieldChanged)
{
    XLA::XlaContact base = contact(41, "192.0.2.41", 5060, 3);
    std::strcpy(base.m_contactUri, "sip:2002@192.0.2.41");
    std::strcpy(base.m_number, "2002");
    std::strcpy(base.m_macAddress, "001122334455");
    std::strcpy(base.m_uuid, "uuid-41");
    base.m_expiration = 1000;
    base.m_timeToLive = 600;
    base.m_timestamp = 77;
    base.m_sipUaForkingSupport = 1;
    struct sCase
    {
        const char* name;
        void (*change)(XLA::XlaContact&);
    };
    const sCase cases[] = {
        {"nothing", [](XLA::XlaContact&) {}},
        {"expiry", [](XLA::XlaContact& c) { c.m_expiration += 60; }},
        {"stamp", [](XLA::XlaContact& c) { c.m_timestamp += 1; }},
        {"refresh", [](XLA::XlaContact& c) { c.m_expiration += 60, c.m_timestamp += 1, c.m_cSeq += 1; }},
        {"time to live", [](XLA::XlaContact& c) { c.m_timeToLive = 300; }},
        {"priority and expiry", [](XLA::XlaContact& c) { c.m_priority = 500, c.m_expiration += 60; }},
        {"attributes and domain", [](XLA::XlaContact& c) { c.m_contactAttrs = 7, std::strcpy(c.m_locationDomain, "d"); }},
        {"host and port", [](XLA::XlaContact& c) { std::strcpy(c.m_host, "192.0.2.42"), c.m_port = 5070; }},
        {"associated endpoint", [](XLA::XlaContact& c) { c.m_associatedEpId = 0; }},
        {"connection", [](XLA::XlaContact& c) { c.m_connId = 12, c.m_connPath = 2; }},
        {"uri", [](XLA::XlaContact& c) { std::strcpy(c.m_contactUri, "sip:2002@192.0.2.43;transport=tcp"); }},
        {"number", [](XLA::XlaContact& c) { std::strcpy(c.m_aor, "sip:2002@example.com"); }},
        {"mac", [](XLA::XlaContact& c) { std::strcpy(c.m_macAddress, "00AABBCCDDEE"); }},
        {"uuid and call id", [](XLA::XlaContact& c) { std::strcpy(c.m_uuid, "uuid-42"), c.m_callIdCrc = 9; }},
        {"forking support", [](XLA::XlaContact& c) { c.m_sipUaForkingSupport = 2; }},
        {"status", [](XLA::XlaContact& c) { c.m_status = XLA::XLA_CONTACT_STATUS_END_OF_LIST; }},
    };
    XLA::XlaContactListReqMsg req;
    req.m_epId = 7;
    req.m_withExpired = true;  // the stored row, its expiry long past
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    const auto readBack = [&]() -> XLA::XlaContact {
        EXPECT_EQ(XLA::xlaGetContactList(req, *reply), 1);
        EXPECT_EQ(reply->m_numContacts, 1);
        return reply->m_contacts[0];
    };
    const auto same = [](const XLA::XlaContact& a, const XLA::XlaContact& b) {
        return a.m_bindingId == b.m_bindingId && std::strcmp(a.m_host, b.m_host) == 0 && a.m_port == b.m_port &&
               a.m_associatedEpId == b.m_associatedEpId && a.m_connId == b.m_connId && a.m_connPath == b.m_connPath &&
               std::strcmp(a.m_contactUri, b.m_contactUri) == 0 && std::strcmp(a.m_number, b.m_number) == 0 &&
               std::strcmp(a.m_aor, b.m_aor) == 0 && std::strcmp(a.m_macAddress, b.m_macAddress) == 0 &&
               a.m_expiration == b.m_expiration && a.m_callIdCrc == b.m_callIdCrc &&
               std::strcmp(a.m_uuid, b.m_uuid) == 0 && a.m_timeToLive == b.m_timeToLive &&
               a.m_timestamp == b.m_timestamp && a.m_sipUaForkingSupport == b.m_sipUaForkingSupport &&
               a.m_cSeq == b.m_cSeq && a.m_status == b.m_status && a.m_priority == b.m_priority &&
               a.m_type == b.m_type && a.m_contactAttrs == b.m_contactAttrs && a.m_srtpMode == b.m_srtpMode &&
               a.m_value1 == b.m_value1 && a.m_value2 == b.m_value2 &&
               std::strcmp(a.m_locationDomain, b.m_locationDomain) == 0 &&
               std::strcmp(a.m_hostName, b.m_hostName) == 0 && a.m_epId == b.m_epId;
    };
    for (bool rowGone : {false, true})
        for (const sCase& c : cases)
        {
            if (rowGone && c.change == cases[0].change)
                continue;  // no change: nothing is written
            SCOPED_TRACE(std::string(c.name) + (rowGone ? ", row gone" : ""));
            ASSERT_EQ(XLA::xlaRemoveContact(41), 0);
            ASSERT_EQ(XLA::xlaProvisionContact(7, base), 0);
            const XLA::XlaContact read = readBack();
            if (rowGone)
            {
                // The binding's row taken away by another writer after it was
                // read: the rewrite puts it back whole.
                sqlite3* db = nullptr;
                ASSERT_EQ(sqlite3_open((m_path.substr(0, m_path.rfind('/')) + "/registrations.db").c_str(), &db),
                          SQLITE_OK);
                EXPECT_EQ(sqlite3_exec(db, "DELETE FROM xla_contact", nullptr, nullptr, nullptr), SQLITE_OK);
                sqlite3_close(db);
            }
            const XLA::XlaContact before = read;
            XLA::XlaContact after = before;
            c.change(after);
            ASSERT_EQ(XLA::xlaRewriteContact(7, before, after), 0);
            EXPECT_TRUE(same(readBack(), after));
        }
}

// A dynamic binding whose expiry has passed on the node's clock is not
// answered (a call must not reach it); a static binding, one not expired
// yet, and any binding for a registration process asking for expired ones
// are.
TEST_F(XlaContactTest, ExpiredDynamicBindingsAreAnsweredOnlyWhenAskedFor)
{
    const int32_t now = static_cast<int32_t>(wibTime());
    const struct
    {
        int32_t binding;
        int32_t timeToLive;
        int32_t expiration;
        bool live;
    } cases[] = {
        {51, 60, now - 1, false}, {52, 60, now, false}, {53, 60, now + 30, true}, {54, 0, now - 100, true},
        {55, 60, 0, true},
    };
    for (const auto& c : cases)
    {
        XLA::XlaContact b = contact(c.binding, "192.0.2.51", static_cast<uint16_t>(5000 + c.binding), 3);
        b.m_timeToLive = c.timeToLive;
        b.m_expiration = c.expiration;
        ASSERT_EQ(XLA::xlaProvisionContact(9, b), 0) << c.binding;
    }
    const auto bindings = [](bool withExpired) {
        XLA::XlaContactListReqMsg req;
        req.m_epId = 9;
        req.m_withExpired = withExpired;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        std::set<int32_t> ids;
        EXPECT_EQ(XLA::xlaGetContactList(req, reply), 1);
        for (int i = 0; i < reply.m_numContacts; ++i)
            ids.insert(reply.m_contacts[i].m_bindingId);
        return ids;
    };
    std::set<int32_t> live, all;
    for (const auto& c : cases)
    {
        all.insert(c.binding);
        if (c.live)
            live.insert(c.binding);
    }
    EXPECT_EQ(bindings(false), live);
    EXPECT_EQ(bindings(true), all);
    // Asked again: the kept rows answer the same.
    EXPECT_EQ(bindings(false), live);
}


// The device look-up that asks the binding table's index first answers as
// the plain one: a device with none, one or several contacts (in binding
// order, every field), a host of another port, a malformed request.
TEST_F(XlaContactTest, TheProbedDeviceLookUpAnswersAsThePlainOne)
{
    XLA::XlaContact full = contact(41, "192.0.2.41", 5060);
    std::strcpy(full.m_contactUri, "sip:41@192.0.2.41");
    std::strcpy(full.m_aor, "41@example.com");
    full.m_expiration = 2000000000;
    full.m_timeToLive = 3600;
    full.m_cSeq = 7;
    ASSERT_EQ(XLA::xlaProvisionContact(7, full), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(8, contact(43, "192.0.2.42", 5060)), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(9, contact(42, "192.0.2.42", 5060)), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(9, contact(44, "192.0.2.42", 5070)), 0);
    struct sCase
    {
        const char* m_host;
        uint16_t m_port;
        int m_contacts;
    };
    const sCase kCases[] = {
        {"192.0.2.40", 5060, 0}, {"192.0.2.41", 5060, 1}, {"192.0.2.42", 5060, 2},
        {"192.0.2.42", 5070, 1}, {"192.0.2.41", 5070, 0},
    };
    auto plain = std::make_unique<XLA::XlaContactListReplyMsg>();
    auto probed = std::make_unique<XLA::XlaContactListReplyMsg>();
    for (const sCase& c : kCases)
    {
        XLA::XlaDeviceContactsReqMsg req;
        std::strcpy(req.m_host, c.m_host);
        req.m_port = c.m_port;
        ASSERT_EQ(XLA::xlaGetDeviceContacts(req, *plain), 1) << c.m_host << ":" << c.m_port;
        ASSERT_EQ(XLA::xlaGetDeviceContactsIfAny(req, *probed), 1) << c.m_host << ":" << c.m_port;
        EXPECT_EQ(probed->m_returnCode, plain->m_returnCode) << c.m_host << ":" << c.m_port;
        ASSERT_EQ(probed->m_numContacts, c.m_contacts) << c.m_host << ":" << c.m_port;
        ASSERT_EQ(plain->m_numContacts, c.m_contacts) << c.m_host << ":" << c.m_port;
        for (int i = 0; i < c.m_contacts; ++i)
            EXPECT_EQ(std::memcmp(&probed->m_contacts[i], &plain->m_contacts[i], sizeof(XLA::XlaContact)), 0)
                << c.m_host << ":" << c.m_port << " contact " << i;
        if (c.m_contacts == 2)
        {
            EXPECT_LT(probed->m_contacts[0].m_bindingId, probed->m_contacts[1].m_bindingId);
        }
    }
    XLA::XlaDeviceContactsReqMsg empty;
    EXPECT_EQ(XLA::xlaGetDeviceContactsIfAny(empty, *probed), 0);
    EXPECT_NE(probed->m_returnCode, XLA::XLA_RC_FOUND);
}

// Inside a group an endpoint's list read before a binding of it is
// rewritten (a refresh, a move to another address, a binding taken over
// from another endpoint) answers the next look-up as the file then reads
// it, every binding in order; a command rolled back leaves the list as it
// was before it.
TEST_F(XlaContactTest, InsideAGroupAListReadBeforeARewriteAnswersAsTheFileReadsAfterIt)
{
    XLA::XlaContact first = contact(61, "192.0.2.61", 5060);
    first.m_expiration = 1000;
    first.m_timeToLive = 600;
    ASSERT_EQ(XLA::xlaProvisionContact(6, first), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(6, contact(63, "192.0.2.63", 5060)), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(7, contact(62, "192.0.2.62", 5060)), 0);
    XLA::XlaContactListReqMsg req;
    req.m_epId = 6;
    req.m_withExpired = true;
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    // The bindings as a reading of the list gives them: id, host, expiry.
    const auto listed = [&]() {
        std::string text;
        EXPECT_EQ(XLA::xlaGetContactList(req, *reply), 1);
        for (int32_t i = 0; i < reply->m_numContacts; ++i)
            text += std::to_string(reply->m_contacts[i].m_bindingId) + " " + reply->m_contacts[i].m_host + " " +
                    std::to_string(reply->m_contacts[i].m_expiration) + "; ";
        return text;
    };
    struct sCase
    {
        const char* name;
        int32_t bindingId;
        int32_t fromEp;  // the endpoint whose binding it is before
        void (*change)(XLA::XlaContact&);
        const char* after;
    };
    const sCase cases[] = {
        {"refresh", 61, 6, [](XLA::XlaContact& c) { c.m_expiration = 2000; },
         "61 192.0.2.61 2000; 63 192.0.2.63 0; "},
        {"new address", 63, 6, [](XLA::XlaContact& c) { std::strcpy(c.m_host, "192.0.2.64"); },
         "61 192.0.2.61 1000; 63 192.0.2.64 0; "},
        {"taken over", 62, 7, [](XLA::XlaContact&) {},
         "61 192.0.2.61 1000; 62 192.0.2.62 0; 63 192.0.2.63 0; "},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::xlaGroupOpen();
        // A write elsewhere first: the group's transaction is open, and the
        // look-ups inside it keep their answers.
        ASSERT_EQ(XLA::xlaProvisionContact(9, contact(90, "192.0.2.90", 5060)), 0);
        const std::string before = listed();
        EXPECT_EQ(before, "61 192.0.2.61 1000; 63 192.0.2.63 0; ");
        XLA::XlaContactListReqMsg ofOwner;
        ofOwner.m_epId = c.fromEp;
        ofOwner.m_withExpired = true;
        auto owned = std::make_unique<XLA::XlaContactListReplyMsg>();
        ASSERT_EQ(XLA::xlaGetContactList(ofOwner, *owned), 1);
        const XLA::XlaContact* was = nullptr;
        for (int32_t i = 0; i < owned->m_numContacts; ++i)
            if (owned->m_contacts[i].m_bindingId == c.bindingId)
                was = &owned->m_contacts[i];
        ASSERT_NE(was, nullptr);
        XLA::XlaContact now = *was;
        c.change(now);
        XLA::xlaCommandOpen();
        ASSERT_EQ(XLA::xlaRewriteContact(6, *was, now), 0);
        EXPECT_EQ(listed(), c.after);
        XLA::xlaCommandRollback();
        EXPECT_EQ(listed(), before);
        XLA::xlaGroupRollback();
    }
}

// Inside a group the empty answer of a device is kept only until a binding
// of it is written: the next look-up of the group then finds the binding.
TEST_F(XlaContactTest, AProbedDeviceWithoutContactsIsReadAgainAfterItsBindingIsWritten)
{
    // A binding elsewhere first, so that the files exist with their tables.
    ASSERT_EQ(XLA::xlaProvisionContact(5, contact(50, "192.0.2.50", 5060)), 0);
    XLA::xlaGroupOpen();
    XLA::xlaCommandOpen();
    XLA::XlaDeviceContactsReqMsg req;
    std::strcpy(req.m_host, "192.0.2.51");
    req.m_port = 5060;
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetDeviceContactsIfAny(req, *reply), 1);
    EXPECT_EQ(reply->m_numContacts, 0);
    ASSERT_EQ(XLA::xlaProvisionContact(6, contact(51, "192.0.2.51", 5060)), 0);
    ASSERT_EQ(XLA::xlaGetDeviceContactsIfAny(req, *reply), 1);
    ASSERT_EQ(reply->m_numContacts, 1);
    EXPECT_EQ(reply->m_contacts[0].m_bindingId, 51);
    ASSERT_EQ(XLA::xlaGetDeviceContacts(req, *reply), 1);
    EXPECT_EQ(reply->m_numContacts, 1);
    EXPECT_TRUE(XLA::xlaCommandCommit());
    EXPECT_TRUE(XLA::xlaGroupCommit());
    ASSERT_EQ(XLA::xlaGetDeviceContactsIfAny(req, *reply), 1);
    EXPECT_EQ(reply->m_numContacts, 1);
}

// The endpoint's list read after a probe of the binding table answers as
// the plain read: an endpoint with none, one or several bindings (every
// field, in binding order), expired ones left out unless asked for, and
// inside a group a binding written after an empty answer is found.
TEST_F(XlaContactTest, TheProbedContactListAnswersAsThePlainOne)
{
    XLA::XlaContact live = contact(61, "192.0.2.61", 5060);
    std::strcpy(live.m_contactUri, "sip:61@192.0.2.61");
    live.m_timeToLive = 3600;
    live.m_expiration = static_cast<int32_t>(wibTime()) + 3600;
    XLA::XlaContact expired = contact(62, "192.0.2.62", 5060);
    expired.m_timeToLive = 60;
    expired.m_expiration = static_cast<int32_t>(wibTime()) - 10;
    ASSERT_EQ(XLA::xlaProvisionContact(6, live), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(6, expired), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(7, contact(63, "192.0.2.63", 5060)), 0);
    struct sCase
    {
        int32_t m_epId;
        bool m_withExpired;
        int m_contacts;
    };
    const sCase kCases[] = {{5, true, 0}, {6, true, 2}, {6, false, 1}, {7, false, 1}, {8, false, 0}};
    auto plain = std::make_unique<XLA::XlaContactListReplyMsg>();
    auto probed = std::make_unique<XLA::XlaContactListReplyMsg>();
    for (const sCase& c : kCases)
    {
        XLA::XlaContactListReqMsg req;
        req.m_epId = c.m_epId;
        req.m_withExpired = c.m_withExpired;
        ASSERT_EQ(XLA::xlaGetContactList(req, *plain), 1) << c.m_epId;
        ASSERT_EQ(XLA::xlaGetContactListIfAny(req, *probed), 1) << c.m_epId;
        EXPECT_EQ(probed->m_returnCode, plain->m_returnCode) << c.m_epId;
        ASSERT_EQ(probed->m_numContacts, c.m_contacts) << c.m_epId << " " << c.m_withExpired;
        ASSERT_EQ(plain->m_numContacts, c.m_contacts) << c.m_epId << " " << c.m_withExpired;
        for (int i = 0; i < c.m_contacts; ++i)
            EXPECT_EQ(std::memcmp(&probed->m_contacts[i], &plain->m_contacts[i], sizeof(XLA::XlaContact)), 0)
                << c.m_epId << " contact " << i;
    }
    XLA::XlaContactListReqMsg bad;
    bad.m_epId = 6;
    bad.m_msgType = 4;
    EXPECT_EQ(XLA::xlaGetContactListIfAny(bad, *probed), 0);

    XLA::xlaGroupOpen();
    XLA::xlaCommandOpen();
    XLA::XlaContactListReqMsg req;
    req.m_epId = 9;
    ASSERT_EQ(XLA::xlaGetContactListIfAny(req, *probed), 1);
    EXPECT_EQ(probed->m_numContacts, 0);
    ASSERT_EQ(XLA::xlaProvisionContact(9, contact(64, "192.0.2.64", 5060)), 0);
    ASSERT_EQ(XLA::xlaGetContactListIfAny(req, *probed), 1);
    ASSERT_EQ(probed->m_numContacts, 1);
    EXPECT_EQ(probed->m_contacts[0].m_bindingId, 64);
    EXPECT_TRUE(XLA::xlaCommandCommit());
    EXPECT_TRUE(XLA::xlaGroupCommit());
    ASSERT_EQ(XLA::xlaGetContactListIfAny(req, *probed), 1);
    EXPECT_EQ(probed->m_numContacts, 1);
}

// The device look-up for a binding of one type answers the device's
// contacts as the plain look-up does when one of them has the type (a
// binding without a type row has type 0), and none otherwise; inside a
// group a device answer already read is given as it is.
TEST_F(XlaContactTest, TheDeviceLookUpForATypeAnswersTheDeviceOnlyWhenItHasOne)
{
    XLA::XlaContact primary = contact(71, "192.0.2.71", 5060);
    primary.m_type = 1;
    XLA::XlaContact secondary = contact(72, "192.0.2.71", 5060);
    secondary.m_type = 3;
    ASSERT_EQ(XLA::xlaProvisionContact(21, primary), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(22, secondary), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(23, contact(73, "192.0.2.73", 5060)), 0);
    struct sCase
    {
        const char* m_host;
        int32_t m_type;
        int m_contacts;
    };
    const sCase kCases[] = {
        {"192.0.2.71", 1, 2}, {"192.0.2.71", 3, 2}, {"192.0.2.71", 0, 0}, {"192.0.2.71", 2, 0},
        {"192.0.2.73", 0, 1}, {"192.0.2.73", 1, 0}, {"192.0.2.74", 0, 0},
    };
    auto plain = std::make_unique<XLA::XlaContactListReplyMsg>();
    auto typed = std::make_unique<XLA::XlaContactListReplyMsg>();
    for (const sCase& c : kCases)
    {
        XLA::XlaDeviceContactsReqMsg req;
        std::strcpy(req.m_host, c.m_host);
        req.m_port = 5060;
        ASSERT_EQ(XLA::xlaGetDeviceContactsWithType(req, c.m_type, *typed), 1) << c.m_host << " " << c.m_type;
        EXPECT_EQ(typed->m_returnCode, XLA::XLA_RC_FOUND) << c.m_host << " " << c.m_type;
        ASSERT_EQ(typed->m_numContacts, c.m_contacts) << c.m_host << " " << c.m_type;
        if (c.m_contacts == 0)
            continue;
        ASSERT_EQ(XLA::xlaGetDeviceContacts(req, *plain), 1);
        ASSERT_EQ(plain->m_numContacts, c.m_contacts);
        for (int i = 0; i < c.m_contacts; ++i)
            EXPECT_EQ(std::memcmp(&typed->m_contacts[i], &plain->m_contacts[i], sizeof(XLA::XlaContact)), 0)
                << c.m_host << " contact " << i;
    }
    XLA::XlaDeviceContactsReqMsg empty;
    EXPECT_EQ(XLA::xlaGetDeviceContactsWithType(empty, 0, *typed), 0);

    // Read inside the group's transaction (begun at its first write), the
    // device's answer is kept and given whatever the type asked for.
    XLA::xlaGroupOpen();
    XLA::xlaCommandOpen();
    ASSERT_EQ(XLA::xlaProvisionContact(25, contact(75, "192.0.2.75", 5060)), 0);
    XLA::XlaDeviceContactsReqMsg req;
    std::strcpy(req.m_host, "192.0.2.73");
    req.m_port = 5060;
    ASSERT_EQ(XLA::xlaGetDeviceContacts(req, *plain), 1);
    ASSERT_EQ(XLA::xlaGetDeviceContactsWithType(req, 1, *typed), 1);
    EXPECT_EQ(typed->m_numContacts, 1);
    XLA::XlaContact line = contact(74, "192.0.2.73", 5060);
    line.m_type = 1;
    ASSERT_EQ(XLA::xlaProvisionContact(24, line), 0);
    ASSERT_EQ(XLA::xlaGetDeviceContactsWithType(req, 1, *typed), 1);
    EXPECT_EQ(typed->m_numContacts, 2);
    XLA::xlaCommandRollback();
    XLA::xlaGroupRollback();
    ASSERT_EQ(XLA::xlaGetDeviceContactsWithType(req, 1, *typed), 1);
    EXPECT_EQ(typed->m_numContacts, 0);
}

namespace
{
// An endpoint's empty list is kept, then a binding is written to the file by
// a connection of another process's own (the library's kept answers know
// nothing of it but the file's change): the next look-up, plain or probed,
// answers the binding; a kept list of one binding is confirmed the same way.
TEST_F(XlaContactTest, ABindingWrittenByAnotherConnectionIsSeenAfterAKeptAnswer)
{
    // A binding elsewhere first, so that the files exist with their tables.
    ASSERT_EQ(XLA::xlaProvisionContact(5, contact(50, "192.0.2.50", 5060)), 0);
    const std::string regPath = m_path.substr(0, m_path.rfind('/')) + "/registrations.db";
    struct sCase
    {
        const char* name;
        int32_t epId;
        int (*lookUp)(const XLA::XlaContactListReqMsg&, XLA::XlaContactListReplyMsg&);
    };
    const sCase cases[] = {
        {"plain", 8, XLA::xlaGetContactList},
        {"probed", 9, XLA::xlaGetContactListIfAny},
    };
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::XlaContactListReqMsg req;
        req.m_epId = c.epId;
        for (int round = 0; round < 2; ++round)
        {
            ASSERT_EQ(c.lookUp(req, *reply), 1);
            ASSERT_EQ(reply->m_numContacts, round);
            ASSERT_EQ(c.lookUp(req, *reply), 1);  // the kept answer
            ASSERT_EQ(reply->m_numContacts, round);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(regPath.c_str(), &db), SQLITE_OK);
            const std::string sql = "INSERT INTO xla_contact(binding_id, ep_id, host, port, associated_ep_id)"
                                    " VALUES(" + std::to_string(c.epId * 10 + round) + ", " +
                                    std::to_string(c.epId) + ", '192.0.2.9', 5060, 0)";
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
            ASSERT_EQ(c.lookUp(req, *reply), 1);
            ASSERT_EQ(reply->m_numContacts, round + 1);
            EXPECT_EQ(reply->m_contacts[round].m_bindingId, c.epId * 10 + round);
        }
    }
}
} // namespace
