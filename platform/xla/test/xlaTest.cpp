// Endpoint-data queries of the translation data: aliases in order, case of names, the endpoint-id
// alias, malformed requests, what a fresh reply holds and which look-ups mark it valid, the
// provisioning writes, the look-ups kept between changes and the change log of a download.
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>

namespace
{
class XlaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("xlatest_") + "/translation.db");
        XLA::Endpoint ep;
        ep.m_epId = 11;
        ep.m_data.m_subscriberIndex = 5;
        ep.m_data.m_vip = true;
        ep.m_data.m_associatedEpId = 12;
        ep.m_data.m_attributes = XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT;
        ep.m_data.m_srtp = XLA::EP_TRAMO_SRTP_SUPPORT_OFF;
        ep.m_data.m_aei = XLA::EP_AEI_SUPPORT_MAX;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("alice@example.com", XLA::XLA_ALIAS_KIND_NAME, 11), 0);
        ep = XLA::Endpoint{};
        ep.m_epId = 12;
        ep.m_data.m_subscriberIndex = 6;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("4930100", XLA::XLA_ALIAS_KIND_NAME, 12), 0);
    }
    void TearDown() override { XLA::xlaSetDbPath(""); }

    static XLA::XlaEpInfoReqMsg request(std::initializer_list<const char*> aliases)
    {
        XLA::XlaEpInfoReqMsg req;
        for (const char* a : aliases)
        {
            std::strcpy(req.m_aliases[req.m_numAliases].m_text, a);
            req.m_aliases[req.m_numAliases].m_kind = XLA::XLA_ALIAS_KIND_NAME;
            ++req.m_numAliases;
        }
        return req;
    }
};
} // namespace

TEST_F(XlaTest, FoundEndpointFillsTheReply)
{
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"ALICE@Example.com"}), reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
    EXPECT_EQ(reply.m_epId, 11);
    EXPECT_EQ(reply.m_subscriberIndex, 5);
    EXPECT_TRUE(reply.m_vip);
    EXPECT_EQ(reply.m_associatedEpId, 12);
    EXPECT_EQ(reply.m_attributes, XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT);
    EXPECT_EQ(reply.m_srtp, XLA::EP_TRAMO_SRTP_SUPPORT_OFF);
    EXPECT_EQ(reply.m_aei, XLA::EP_AEI_SUPPORT_MAX);
}

// A fresh reply names no endpoint and holds no valid data: attribute word
// 1, the invalid-data mark set, account authorisation -1, registered. A
// look-up that finds the endpoint clears the mark (by alias and by id, with
// and without the registered state, read from the file, from the kept rows
// and from the rows kept ahead of every look-up); one that does not leaves
// the reply as it was prepared. An endpoint provisioned without attributes
// has attribute word 0, not a fresh reply's.
TEST_F(XlaTest, OnlyALookUpThatFindsTheEndpointMarksTheReplyValid)
{
    const XLA::XlaEpInfoReplyMsg fresh;
    EXPECT_EQ(fresh.m_attributes, 1u);
    EXPECT_TRUE(fresh.m_dataInvalid);
    EXPECT_EQ(fresh.m_accountAuth, -1);
    EXPECT_TRUE(fresh.m_registered);
    EXPECT_EQ(fresh.m_epId, 0);
    struct sCase
    {
        const char* m_alias;  // null: by the endpoint id
        int32_t m_epId;
        bool m_withRegistered;
        int32_t m_foundId;  // 0: not found
        uint32_t m_attributes;  // the reply's afterwards
    };
    const sCase cases[] = {
        {"alice@example.com", 0, true, 11, XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT},
        {"4930100", 0, false, 12, 0},
        {nullptr, 12, true, 12, 0},
        {nullptr, 11, false, 11, XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT},
        {"nobody", 0, true, 0, 0x77},
        {nullptr, 99, true, 0, 0x77},
        {nullptr, 99, false, 0, 0x77},
    };
    for (int pass = 0; pass < 2; ++pass)
    {
        // The second pass reads the rows kept ahead of every look-up.
        if (pass == 1)
            ASSERT_GT(XLA::xlaKeepEveryEndpointNow(), 0);
        for (const sCase& c : cases)
            for (int ask = 0; ask < 2; ++ask)
            {
                SCOPED_TRACE(std::string(c.m_alias != nullptr ? c.m_alias : std::to_string(c.m_epId)) + " pass " +
                             std::to_string(pass) + " ask " + std::to_string(ask));
                XLA::XlaEpInfoReqMsg req = c.m_alias != nullptr ? request({c.m_alias}) : XLA::XlaEpInfoReqMsg{};
                req.m_epId = c.m_epId;
                req.m_withRegistered = c.m_withRegistered;
                XLA::XlaEpInfoReplyMsg reply;
                reply.m_attributes = 0x77;
                ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
                EXPECT_EQ(reply.m_returnCode, c.m_foundId != 0 ? XLA::XLA_RC_FOUND : XLA::XLA_RC_NOT_FOUND);
                EXPECT_EQ(reply.m_epId, c.m_foundId);
                EXPECT_EQ(reply.m_dataInvalid, c.m_foundId == 0);
                EXPECT_EQ(reply.m_attributes, c.m_attributes);
                EXPECT_EQ(reply.m_accountAuth, c.m_foundId != 0 ? 0 : -1);
            }
    }
}

// The kept alias rows are found by the alias as asked (any case, up to the
// longest text), and a change of the alias drops the row it was kept under:
// each look-up is asked three times (read, then kept), before and after the
// alias moved to the other endpoint.
TEST_F(XlaTest, KeptAliasesAnswerAsTheFileDoesInEveryCase)
{
    const std::string longest = "L" + std::string(XLA::XLA_MAX_ALIAS_LEN - 1, 'x');
    ASSERT_EQ(XLA::xlaProvisionAlias(longest, XLA::XLA_ALIAS_KIND_NAME, 11), 0);
    std::string longestUpper = longest;
    for (char& c : longestUpper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct
    {
        std::string asked;
        int32_t before;
        int32_t after;  // once alice@example.com and the longest name are 12's
    } cases[] = {
        {"alice@example.com", 11, 12}, {"ALICE@EXAMPLE.COM", 11, 12}, {"aLiCe@eXaMpLe.CoM", 11, 12},
        {longest, 11, 12},             {longestUpper, 11, 12},        {longest.substr(1), 0, 0},
        {"4930100", 12, 12},           {"alice@example.co", 0, 0},    {"", 0, 0},
    };
    auto lookUp = [](const std::string& alias) {
        XLA::XlaEpInfoReqMsg req;
        std::memcpy(req.m_aliases[0].m_text, alias.c_str(), alias.size() + 1);
        req.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_NAME;
        req.m_numAliases = 1;
        XLA::XlaEpInfoReplyMsg reply;
        if (XLA::xlaGetEpInfo(req, reply) != 1)
            return -1;
        return reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
    };
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            ASSERT_EQ(XLA::xlaProvisionAlias("alice@example.com", XLA::XLA_ALIAS_KIND_NAME, 12), 0);
            ASSERT_EQ(XLA::xlaProvisionAlias(longest, XLA::XLA_ALIAS_KIND_NAME, 12), 0);
        }
        for (const auto& c : cases)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(lookUp(c.asked), round == 0 ? c.before : c.after) << c.asked << " round " << round;
    }
}

TEST_F(XlaTest, FirstKnownAliasWins)
{
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"nobody", "4930100", "alice@example.com"}), reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
    EXPECT_EQ(reply.m_epId, 12);

    ASSERT_EQ(XLA::xlaGetEpInfo(request({"nobody", "' OR 1=1 --"}), reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
}

TEST_F(XlaTest, EndpointIdAlias)
{
    XLA::XlaEpInfoReqMsg req = request({"12"});
    req.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
    EXPECT_EQ(reply.m_subscriberIndex, 6);
    for (const char* bad : {"12x", "", "-3", "99"})
    {
        std::strcpy(req.m_aliases[0].m_text, bad);
        ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1) << bad;
        EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND) << bad;
    }
}

TEST_F(XlaTest, MalformedRequestsDoNotRun)
{
    XLA::XlaEpInfoReplyMsg reply;
    XLA::XlaEpInfoReqMsg none;
    EXPECT_EQ(XLA::xlaGetEpInfo(none, reply), 0);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_ERROR);

    XLA::XlaEpInfoReqMsg tooMany = request({"a"});
    tooMany.m_numAliases = XLA::XLA_MAX_ALIASES + 1;
    EXPECT_EQ(XLA::xlaGetEpInfo(tooMany, reply), 0);

    XLA::XlaEpInfoReqMsg unterminated = request({"a"});
    std::memset(unterminated.m_aliases[0].m_text, 'a', sizeof(unterminated.m_aliases[0].m_text));
    EXPECT_EQ(XLA::xlaGetEpInfo(unterminated, reply), 0);

    XLA::XlaEpInfoReqMsg wrongType = request({"4930100"});
    wrongType.m_msgType = 12;
    EXPECT_EQ(XLA::xlaGetEpInfo(wrongType, reply), 0);
}

TEST_F(XlaTest, RemovedEndpointIsGone)
{
    ASSERT_EQ(XLA::xlaRemoveEndpoint(11), 0);
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"alice@example.com"}), reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
    EXPECT_EQ(XLA::xlaProvisionAlias(std::string(XLA::XLA_MAX_ALIAS_LEN + 1, 'a'), 40, 12), 1);
}

TEST_F(XlaTest, SessionLimitsAndAccountDataRoundTrip)
{
    XLA::Endpoint ep;
    ep.m_epId = 13;
    ep.m_data.m_accountAuth = 1;
    ep.m_data.m_sessLimitsPresent = true;
    ep.m_data.m_maxSess = 4;
    ep.m_data.m_origMaxSess = 2;
    ep.m_data.m_termMaxSess = 3;
    ep.m_data.m_proxyBypassTimer = 30;
    ep.m_data.setPublicNumber("+4930100");
    ep.m_data.m_featureWord = 0x20000;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("carol", XLA::XLA_ALIAS_KIND_NAME, 13), 0);
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"carol"}), reply), 1);
    EXPECT_EQ(reply.m_accountAuth, 1);
    EXPECT_TRUE(reply.m_sessLimitsPresent);
    EXPECT_EQ(reply.m_maxSess, 4);
    EXPECT_EQ(reply.m_origMaxSess, 2);
    EXPECT_EQ(reply.m_termMaxSess, 3);
    EXPECT_EQ(reply.m_proxyBypassTimer, 30);
    EXPECT_STREQ(reply.m_publicNumber, "+4930100");
    EXPECT_EQ(reply.m_featureWord, 0x20000u);
    // A public number that does not fit is cut by its setter; one without
    // its terminator is refused.
    EXPECT_FALSE(ep.m_data.setPublicNumber(std::string(128, '1')));
    EXPECT_EQ(std::strlen(ep.m_data.m_publicNumber), 127u);
    std::memset(ep.m_data.m_publicNumber, '1', sizeof ep.m_data.m_publicNumber);
    EXPECT_EQ(XLA::xlaProvisionEndpoint(ep), 1);
}

TEST_F(XlaTest, TheRowsProvisioningFieldsAndAliasesRoundTrip)
{
    // A row without them (as an older file holds) answers them unassigned.
    XLA::XlaEpInfoReplyMsg plain;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"4930100"}), plain), 1);
    EXPECT_EQ(plain.m_endpointType, -1);
    EXPECT_EQ(plain.m_sipUaForkingSupport, -1);
    EXPECT_EQ(plain.m_srtpMode, -1);
    EXPECT_STREQ(plain.m_defaultHomeDn, "");
    EXPECT_STREQ(plain.m_countryCode, "");
    EXPECT_EQ(plain.m_callSupervisionTime, 0);

    XLA::Endpoint ep;
    ep.m_epId = 14;
    ep.m_endpointType = 3;
    ep.m_sipUaForkingSupport = 2;
    ep.m_srtpMode = 5;
    ep.m_associatedSubscriberDn = "4930199";
    ep.m_defaultHomeDn = "4930114";
    ep.m_aor = "sip:dora@example.com";
    std::strcpy(ep.m_data.m_countryCode, "49");
    ep.m_data.m_callSupervisionTime = 8000;
    XLA::Alias alias;
    std::strcpy(alias.m_text, "dora@example.com");
    ep.m_aliases.add(alias);
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"Dora@Example.com"}), reply), 1);
    ASSERT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
    EXPECT_EQ(reply.m_epId, 14);
    EXPECT_EQ(reply.m_endpointType, 3);
    EXPECT_EQ(reply.m_sipUaForkingSupport, 2);
    EXPECT_EQ(reply.m_srtpMode, 5);
    EXPECT_STREQ(reply.m_associatedSubscriberDn, "4930199");
    EXPECT_STREQ(reply.m_defaultHomeDn, "4930114");
    EXPECT_STREQ(reply.m_addressOfRecord, "sip:dora@example.com");
    EXPECT_STREQ(reply.m_registeredAor, "") << "nothing registered";
    EXPECT_STREQ(reply.m_countryCode, "49");
    EXPECT_EQ(reply.m_callSupervisionTime, 8000);

    // An empty or unterminated alias refuses the row whole.
    XLA::Endpoint bad = ep;
    bad.m_epId = 15;
    std::memset(bad.m_aliases[0].m_text, 'x', sizeof bad.m_aliases[0].m_text);
    EXPECT_EQ(XLA::xlaProvisionEndpoint(bad), 1);
    bad.m_aliases[0].m_text[0] = '\0';
    EXPECT_EQ(XLA::xlaProvisionEndpoint(bad), 1);
    XLA::XlaEpInfoReqMsg byId;
    byId.m_epId = 15;
    ASSERT_EQ(XLA::xlaGetEpInfo(byId, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
}

namespace
{
// Runs the SQL on the translation file from a child process with a
// connection of its own, as a provisioning tool beside a running node does.
bool changeFromOtherProcess(const char* sql)
{
    const std::string path = XLA::xlaDbPath();
    const std::string attach = "ATTACH DATABASE '" + XLA::xlaRegistrationDbPath() + "' AS reg";
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
        {
            sqlite3_busy_timeout(db, 5000);
            rc = sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(db);
        ::_exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "<return code>/<endpoint id>/<subscriber index>" of a look-up by alias.
std::string lookUp(const char* alias)
{
    XLA::XlaEpInfoReqMsg req;
    req.addAlias(alias);
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(req, reply) != 1)
        return "failed";
    return std::to_string(reply.m_returnCode) + "/" + std::to_string(reply.m_epId) + "/" +
           std::to_string(reply.m_subscriberIndex);
}

// "host:port" of each contact the request's list answers (with "/cseq" after
// each when asked); "failed" when the list cannot be read.
std::string contactListText(const XLA::XlaContactListReqMsg& req, bool withCSeq)
{
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) != 1)
        return "failed";
    std::string out;
    for (int i = 0; i < reply.m_numContacts; ++i)
        out += std::string(i != 0 ? " " : "") + reply.m_contacts[i].m_host + ":" +
               std::to_string(reply.m_contacts[i].m_port) +
               (withCSeq ? "/" + std::to_string(reply.m_contacts[i].m_cSeq) : std::string());
    return out;
}

// "host:port" of each contact of the endpoint (with "/cseq" after each when
// asked).
std::string contactsOf(int32_t epId, bool withCSeq = false)
{
    XLA::XlaContactListReqMsg req;
    req.m_epId = epId;
    return contactListText(req, withCSeq);
}
} // namespace

// Look-ups are kept between calls; every change another process commits is
// seen by the very next look-up, without waiting.
TEST_F(XlaTest, KeptLookUpsSeeEveryChangeOfAnotherProcess)
{
    struct Case
    {
        const char* change;
        std::function<std::string()> read;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"UPDATE xla_endpoint SET subscriber_index = 9 WHERE ep_id = 11", [] { return lookUp("alice@example.com"); },
         "0/11/5", "0/11/9"},
        {"UPDATE xla_alias SET ep_id = 12 WHERE alias = 'alice@example.com'", [] { return lookUp("ALICE@example.com"); },
         "0/11/9", "0/12/6"},
        {"DELETE FROM xla_alias WHERE alias = 'alice@example.com'", [] { return lookUp("alice@EXAMPLE.com"); },
         "0/12/6", "1/0/-1"},
        {"INSERT INTO xla_alias(alias, kind, ep_id) VALUES('Alice@Example.com', 40, 11)",
         [] { return lookUp("alice@example.com"); }, "1/0/-1", "0/11/9"},
        {"INSERT INTO xla_contact(binding_id, ep_id, host, port) VALUES(7, 11, '10.0.0.7', 5060)",
         [] { return contactsOf(11); }, "", "10.0.0.7:5060"},
        {"UPDATE xla_contact SET port = 5070 WHERE binding_id = 7", [] { return contactsOf(11); }, "10.0.0.7:5060",
         "10.0.0.7:5070"},
        {"DELETE FROM xla_contact", [] { return contactsOf(11); }, "10.0.0.7:5070", ""},
    };
    // The contact table exists once the contact module has run its schema.
    ASSERT_EQ(contactsOf(11), "");
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.read(), c.before) << c.change;
        EXPECT_EQ(c.read(), c.before) << c.change << " (kept)";
        ASSERT_TRUE(changeFromOtherProcess(c.change)) << c.change;
        EXPECT_EQ(c.read(), c.after) << c.change;
    }
}

namespace
{
// The request's aliases (kinds as given: an alias text that is decimal
// digits after '#' is an endpoint-id alias). More aliases than a request
// holds are counted, not written past its end.
template <class tRequest>
void setAliases(tRequest& req, std::initializer_list<const char*> aliases)
{
    req.m_numAliases = static_cast<int32_t>(aliases.size());
    int i = 0;
    for (const char* a : aliases)
    {
        if (i == XLA::XLA_MAX_ALIASES)
            break;
        XLA::XlaAlias& alias = req.m_aliases[i++];
        alias.m_kind = a[0] == '#' ? XLA::XLA_ALIAS_KIND_EP_ID : XLA::XLA_ALIAS_KIND_NAME;
        std::strcpy(alias.m_text, a[0] == '#' ? a + 1 : a);
    }
}

// "host:port" of each contact of the endpoint the aliases name, "failed"
// when the look-up did not run.
std::string contactsOfAliases(std::initializer_list<const char*> aliases)
{
    XLA::XlaContactListReqMsg req;
    setAliases(req, aliases);
    return contactListText(req, false);
}

// The endpoint id the same aliases find for their endpoint's data (0 none).
int32_t endpointOfAliases(std::initializer_list<const char*> aliases)
{
    XLA::XlaEpInfoReqMsg req;
    setAliases(req, aliases);
    XLA::XlaEpInfoReplyMsg reply;
    return XLA::xlaGetEpInfo(req, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
}

XLA::XlaContact hostContact(int32_t bindingId, const char* host)
{
    XLA::XlaContact c;
    c.m_bindingId = bindingId;
    std::strcpy(c.m_host, host);
    c.m_port = 5060;
    return c;
}
} // namespace

// The contacts asked by aliases are those of the endpoint the same aliases
// find for its data: the first alias whose endpoint has a row (an alias of
// an endpoint without one is passed over), names in any case, endpoint ids
// as text; asked again (kept) the same.
TEST_F(XlaTest, ContactsByAliasAreThoseOfTheEndpointTheAliasesFind)
{
    ASSERT_EQ(XLA::xlaProvisionAlias("ghost", XLA::XLA_ALIAS_KIND_NAME, 13), 0);  // endpoint 13 has no row
    ASSERT_EQ(XLA::xlaProvisionContact(11, hostContact(1, "10.0.0.11")), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(12, hostContact(2, "10.0.0.12")), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(13, hostContact(3, "10.0.0.13")), 0);
    const struct
    {
        std::initializer_list<const char*> aliases;
        int32_t epId;
        const char* contacts;
    } cases[] = {
        {{"alice@example.com"}, 11, "10.0.0.11:5060"},
        {{"ALICE@Example.COM"}, 11, "10.0.0.11:5060"},
        {{"4930100"}, 12, "10.0.0.12:5060"},
        {{"ghost"}, 0, ""},
        {{"ghost", "nobody", "4930100"}, 12, "10.0.0.12:5060"},
        {{"nobody"}, 0, ""},
        {{"#11"}, 11, "10.0.0.11:5060"},
        {{"#13"}, 0, ""},
        {{"#x", "#13", "#12"}, 12, "10.0.0.12:5060"},
    };
    for (const auto& c : cases)
    {
        const std::string name = *c.aliases.begin();
        EXPECT_EQ(endpointOfAliases(c.aliases), c.epId) << name;
        EXPECT_EQ(contactsOfAliases(c.aliases), c.contacts) << name;
        EXPECT_EQ(contactsOfAliases(c.aliases), c.contacts) << name << " (kept)";
    }
    // Malformed: more aliases than a request holds, a text without its end.
    EXPECT_EQ(contactsOfAliases({"a", "b", "c", "d", "e", "f", "alice@example.com"}), "failed");
    XLA::XlaContactListReqMsg unterminated;
    unterminated.m_numAliases = 1;
    std::memset(unterminated.m_aliases[0].m_text, 'a', sizeof unterminated.m_aliases[0].m_text);
    EXPECT_EQ(XLA::xlaGetContactList(unterminated, XLA::xlaThreadContactReply()), 0);
}

// The contacts asked by alias follow every change of the alias or of its
// endpoint's row another process commits, at the very next look-up, from
// answers kept before it.
TEST_F(XlaTest, ContactsByAliasSeeEveryChangeOfAnotherProcess)
{
    ASSERT_EQ(XLA::xlaProvisionContact(11, hostContact(1, "10.0.0.11")), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(12, hostContact(2, "10.0.0.12")), 0);
    const struct
    {
        const char* change;
        const char* alias;
        const char* before;
        const char* after;
    } cases[] = {
        {"UPDATE xla_alias SET ep_id = 12 WHERE alias = 'alice@example.com'", "ALICE@example.com", "10.0.0.11:5060",
         "10.0.0.12:5060"},
        {"DELETE FROM xla_endpoint WHERE ep_id = 12", "alice@example.com", "10.0.0.12:5060", ""},
        {"INSERT INTO xla_endpoint(ep_id) VALUES(12)", "alice@example.com", "", "10.0.0.12:5060"},
        {"DELETE FROM xla_alias WHERE alias = 'alice@example.com'", "alice@example.com", "10.0.0.12:5060", ""},
        {"INSERT INTO xla_alias(alias, kind, ep_id) VALUES('Alice@Example.com', 40, 11)", "alice@example.com", "",
         "10.0.0.11:5060"},
        {"DELETE FROM xla_endpoint WHERE ep_id = 11", "#11", "10.0.0.11:5060", ""},
        {"INSERT INTO xla_endpoint(ep_id) VALUES(11)", "#11", "", "10.0.0.11:5060"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(contactsOfAliases({c.alias}), c.before) << c.change;
        EXPECT_EQ(contactsOfAliases({c.alias}), c.before) << c.change << " (kept)";
        ASSERT_TRUE(changeFromOtherProcess(c.change)) << c.change;
        EXPECT_EQ(contactsOfAliases({c.alias}), c.after) << c.change;
    }
}

namespace
{
// "host:port/cseq" of each binding of the endpoint.
std::string bindingsOf(int32_t epId) { return contactsOf(epId, true); }

// A binding change of endpoint 12 by another process with the endpoint's
// change stamp put back: a change its kept bindings cannot learn of, so a
// look-up still answering the old port shows that they stayed kept.
bool unstampedPortChangeOfTwelve()
{
    return changeFromOtherProcess(
        "BEGIN; CREATE TEMP TABLE before AS SELECT stamp FROM xla_contact_change WHERE ep_id = 12;"
        " UPDATE xla_contact SET port = port + 1 WHERE ep_id = 12;"
        " UPDATE xla_contact_change SET stamp = (SELECT stamp FROM temp.before) WHERE ep_id = 12; COMMIT");
}
} // namespace

// The CSeq of endpoint 11's binding 7 rewritten by the registrar's writer
// (a change of one of the binding's other tables alone).
bool rewriteCSeqOfSeven(int32_t cseq)
{
    XLA::XlaContactListReqMsg req;
    req.m_epId = 11;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) != 1)
        return false;
    for (int i = 0; i < reply.m_numContacts; ++i)
        if (reply.m_contacts[i].m_bindingId == 7)
        {
            const XLA::XlaContact before = reply.m_contacts[i];
            XLA::XlaContact after = before;
            after.m_cSeq = cseq;
            return XLA::xlaRewriteContact(11, before, after) == 0;
        }
    return false;
}

// A write to one endpoint's bindings (by another process, or by the
// registrar's writer in any column of the binding's row) is seen by the next
// look-up of that endpoint, and leaves the other endpoints' kept bindings
// kept.
TEST_F(XlaTest, ABindingWriteDropsOnlyItsEndpointsKeptBindings)
{
    ASSERT_EQ(contactsOf(11), "");  // the contact tables exist
    ASSERT_TRUE(changeFromOtherProcess("INSERT INTO xla_contact(binding_id, ep_id, host, port) VALUES(7, 11, '10.0.0.7', 5060);"
                                       "INSERT INTO xla_contact(binding_id, ep_id, host, port) VALUES(8, 12, '10.0.0.8', 6000)"));
    struct sCase
    {
        const char* m_what;
        std::function<bool()> m_change;  // of endpoint 11
        const char* m_eleven;            // its bindings after
    };
    const auto other = [](const char* sql) { return [sql] { return changeFromOtherProcess(sql); }; };
    const sCase cases[] = {
        {"the CSeq table written", [] { return rewriteCSeqOfSeven(4); }, "10.0.0.7:5060/4"},
        {"the CSeq table rewritten", [] { return rewriteCSeqOfSeven(5); }, "10.0.0.7:5060/5"},
        {"another process updates", other("UPDATE xla_contact SET port = 5070 WHERE binding_id = 7"), "10.0.0.7:5070/5"},
        {"another process inserts", other("INSERT INTO xla_contact(binding_id, ep_id, host, port) VALUES(9, 11, '10.0.0.9', 5060)"),
         "10.0.0.7:5070/5 10.0.0.9:5060/0"},
        {"another process deletes", other("DELETE FROM xla_contact WHERE binding_id = 9"), "10.0.0.7:5070/5"},
        {"the binding removed", [] { return XLA::xlaRemoveContact(7) == 0; }, ""},
    };
    int twelvePort = 6000;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        const std::string twelve = "10.0.0.8:" + std::to_string(twelvePort) + "/0";
        bindingsOf(11);
        ASSERT_EQ(bindingsOf(12), twelve);
        ASSERT_TRUE(unstampedPortChangeOfTwelve());
        ASSERT_TRUE(c.m_change());
        EXPECT_EQ(bindingsOf(11), c.m_eleven);
        EXPECT_EQ(bindingsOf(12), twelve) << "endpoint 12's bindings were dropped by a write to 11";
        // A stamped change of 12 shows what was hidden.
        ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_contact SET host = host WHERE ep_id = 12"));
        EXPECT_EQ(bindingsOf(12), "10.0.0.8:" + std::to_string(++twelvePort) + "/0");
    }
    // A binding taken over by another endpoint leaves the first one's list.
    ASSERT_TRUE(changeFromOtherProcess("INSERT INTO xla_contact(binding_id, ep_id, host, port) VALUES(9, 11, '10.0.0.9', 5060)"));
    ASSERT_EQ(bindingsOf(11), "10.0.0.9:5060/0");
    ASSERT_TRUE(changeFromOtherProcess("INSERT OR REPLACE INTO xla_contact(binding_id, ep_id, host, port) VALUES(9, 12, '10.0.0.9', 5060)"));
    EXPECT_EQ(bindingsOf(11), "");
    EXPECT_EQ(bindingsOf(12), "10.0.0.8:" + std::to_string(twelvePort) + "/0 10.0.0.9:5060/0");
    // So does one moved back by an update of its endpoint.
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_contact SET ep_id = 11 WHERE binding_id = 9"));
    EXPECT_EQ(bindingsOf(12), "10.0.0.8:" + std::to_string(twelvePort) + "/0");
    EXPECT_EQ(bindingsOf(11), "10.0.0.9:5060/0");
}

namespace
{
// The change run in another process with its entry in the change log taken
// out again: a change the kept rows cannot learn of, so a look-up that still
// answers the old value shows that its row stayed kept.
bool unloggedChangeFromOtherProcess(const std::string& sql)
{
    const std::string both =
        "BEGIN; " + sql + "; DELETE FROM xla_change WHERE seq = (SELECT MAX(seq) FROM xla_change); COMMIT";
    return changeFromOtherProcess(both.c_str());
}

std::string nameOf(int32_t epId)
{
    XLA::XlaEpInfoReqMsg req;
    req.m_epId = epId;
    XLA::XlaEpInfoReplyMsg reply;
    return XLA::xlaGetEpInfo(req, reply) == 1 ? reply.m_epName : "failed";
}
} // namespace

// A change drops only the kept rows it touched: the other endpoints' rows
// stay kept across it. Changes that cannot be followed one by one (too many
// since the last look-up, the log cut short) drop every kept row.
TEST_F(XlaTest, AChangeDropsOnlyTheKeptRowsItTouched)
{
    ASSERT_EQ(lookUp("alice@example.com"), "0/11/5");
    ASSERT_EQ(lookUp("4930100"), "0/12/6");
    // Endpoint 11 changed behind the log's back: its kept row still answers.
    ASSERT_TRUE(unloggedChangeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 7 WHERE ep_id = 11"));
    EXPECT_EQ(lookUp("alice@example.com"), "0/11/5");
    // A logged change of endpoint 12 is seen; endpoint 11's row stays kept.
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_endpoint_sess SET max_sess = 3 WHERE ep_id = 12"));
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 8 WHERE ep_id = 12"));
    EXPECT_EQ(lookUp("4930100"), "0/12/8");
    EXPECT_EQ(lookUp("alice@example.com"), "0/11/5");
    // An alias written over endpoint 11's name alias takes it from 11 too.
    EXPECT_EQ(nameOf(11), "alice@example.com");
    ASSERT_TRUE(changeFromOtherProcess(
        "INSERT OR REPLACE INTO xla_alias(alias, kind, ep_id) VALUES('alice@example.com', 40, 12)"));
    EXPECT_EQ(nameOf(11), "");
    EXPECT_EQ(lookUp("alice@example.com"), "0/12/8");
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_alias SET ep_id = 11 WHERE alias = 'alice@example.com'"));
    EXPECT_EQ(lookUp("alice@example.com"), "0/11/7");

    struct sCase
    {
        const char* m_what;
        const char* m_changes;  // logged, none of them of endpoint 11
        const char* m_after;
    };
    const sCase cases[] = {
        {"more changes than are read one by one",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
         " INSERT INTO xla_change(ep_id) SELECT 999 FROM n",
         "0/11/20"},
        {"the log cut short", "DELETE FROM xla_change", "0/11/21"},
    };
    int index = 20;
    for (const sCase& c : cases)
    {
        EXPECT_EQ(lookUp("alice@example.com").substr(0, 5), "0/11/") << c.m_what;
        const std::string hidden =
            "UPDATE xla_endpoint SET subscriber_index = " + std::to_string(index++) + " WHERE ep_id = 11";
        ASSERT_TRUE(unloggedChangeFromOtherProcess(hidden)) << c.m_what;
        ASSERT_TRUE(changeFromOtherProcess(c.m_changes)) << c.m_what;
        EXPECT_EQ(lookUp("alice@example.com"), c.m_after) << c.m_what;
    }
}

namespace
{
// Runs the download in another process with the library (a connection of
// its own: the same file by another name): endpoint 13 with alias "carol",
// endpoint 12 rewritten; inside a command unless alone, kept unless
// rolledBack. 0 when it ran, 2 when the download was not held back as
// expected.
int downloadFromOtherProcess(bool inCommand, bool rolledBack)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const std::string path = XLA::xlaDbPath();
        const std::size_t slash = path.rfind('/');
        XLA::xlaSetDbPath(path.substr(0, slash) + "/." + path.substr(slash));
        if (inCommand)
            XLA::xlaCommandOpen();
        bool ok = true;
        {
            const XLA::cXlaEndpointDownload download;
            if (download.active() != inCommand)
                ::_exit(2);
            XLA::Endpoint ep;
            ep.m_epId = 13;
            ep.m_data.m_subscriberIndex = 30;
            ok = XLA::xlaProvisionEndpoint(ep) == 0 &&
                 XLA::xlaProvisionAlias("carol", XLA::XLA_ALIAS_KIND_NAME, 13) == 0;
            ep.m_epId = 12;
            ep.m_data.m_subscriberIndex = 31;
            ok = ok && XLA::xlaProvisionEndpoint(ep) == 0;
        }
        if (inCommand && rolledBack)
            XLA::xlaCommandRollback();
        else if (inCommand)
            ok = ok && XLA::xlaCommandCommit();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "<rows of the change log>/<endpoint of its last change>/<rows holding it back>".
std::string changeLog()
{
    sqlite3* db = nullptr;
    std::string text = "unreadable";
    if (sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT (SELECT COUNT(*) FROM xla_change),"
                               " IFNULL((SELECT ep_id FROM xla_change ORDER BY seq DESC LIMIT 1), 0),"
                               " (SELECT COUNT(*) FROM xla_change_held)",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            text = std::to_string(sqlite3_column_int(st, 0)) + "/" + std::to_string(sqlite3_column_int(st, 1)) + "/" +
                   std::to_string(sqlite3_column_int(st, 2));
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return text;
}
} // namespace

// A download inside a command logs one change for all its rows: committed,
// it drops every process's kept rows (even one changed behind the log's
// back); rolled back, it leaves log and rows as they were. Alone, outside a
// transaction, each row is logged as usual.
TEST_F(XlaTest, ADownloadLogsOneChangeThatDropsEveryKeptRow)
{
    ASSERT_EQ(lookUp("alice@example.com"), "0/11/5");
    ASSERT_EQ(lookUp("4930100"), "0/12/6");
    ASSERT_TRUE(unloggedChangeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 7 WHERE ep_id = 11"));
    const std::string before = changeLog();
    const int logged = std::stoi(before);

    ASSERT_EQ(downloadFromOtherProcess(true, true), 0);
    EXPECT_EQ(changeLog(), before) << "rolled back: nothing logged, nothing held";
    EXPECT_EQ(lookUp("carol"), "1/0/-1");
    EXPECT_EQ(lookUp("alice@example.com"), "0/11/5") << "no change known: still kept";

    ASSERT_EQ(downloadFromOtherProcess(true, false), 0);
    EXPECT_EQ(changeLog(), std::to_string(logged + 1) + "/-1/0") << "one change for the download";
    EXPECT_EQ(lookUp("alice@example.com"), "0/11/7") << "every kept row dropped";
    EXPECT_EQ(lookUp("4930100"), "0/12/31");
    EXPECT_EQ(lookUp("carol"), "0/13/30");

    ASSERT_EQ(downloadFromOtherProcess(false, false), 0);
    const std::string alone = changeLog();
    EXPECT_GT(std::stoi(alone), logged + 2) << alone;
    EXPECT_EQ(alone.substr(alone.size() - 2), "/0") << "nothing held after the rows written alone";
}

// An alias change drops its endpoint's kept row only when the row's name
// alias (its oldest alias of kind 40) may change with it: the other
// endpoint data stays kept (a change made behind the log's back shows it).
TEST_F(XlaTest, AnAliasChangeDropsItsEndpointsRowOnlyWhenItsNameMayChange)
{
    ASSERT_EQ(nameOf(12), "4930100");
    // Moved by an update, the oldest alias becomes endpoint 12's name.
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_alias SET ep_id = 12 WHERE alias = 'alice@example.com'"));
    EXPECT_EQ(nameOf(12), "alice@example.com");
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_alias SET ep_id = 11 WHERE alias = 'alice@example.com'"));
    EXPECT_EQ(nameOf(11), "alice@example.com");
    EXPECT_EQ(nameOf(12), "4930100");

    ASSERT_EQ(lookUp("alice@example.com"), "0/11/5");
    ASSERT_TRUE(unloggedChangeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 7 WHERE ep_id = 11"));
    struct sCase
    {
        const char* m_change;
        const char* m_name;  // of endpoint 11 after it
        const char* m_read;  // endpoint 11 by its id: kept (5) or read again (7)
    };
    const sCase cases[] = {
        {"INSERT INTO xla_alias(alias, kind, ep_id) VALUES('second', 40, 11)", "alice@example.com", "0/11/5"},
        {"DELETE FROM xla_alias WHERE alias = 'second'", "alice@example.com", "0/11/5"},
        {"INSERT INTO xla_alias(alias, kind, ep_id) VALUES('third', 40, 11)", "alice@example.com", "0/11/5"},
        {"DELETE FROM xla_alias WHERE alias = 'alice@example.com'", "third", "0/11/7"},
    };
    for (const sCase& c : cases)
    {
        ASSERT_TRUE(changeFromOtherProcess(c.m_change)) << c.m_change;
        EXPECT_EQ(nameOf(11), c.m_name) << c.m_change;
        XLA::XlaEpInfoReqMsg req;
        req.m_epId = 11;
        XLA::XlaEpInfoReplyMsg reply;
        ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
        EXPECT_EQ("0/11/" + std::to_string(reply.m_subscriberIndex), c.m_read) << c.m_change;
    }
}

// A pass over every endpoint keeps each alias and its endpoint's data ahead
// of the first look-up (a change made behind the log's back after it shows
// the row answered from memory); each logged change after it still drops
// only its own rows; an alias without an endpoint row is read as before.
TEST_F(XlaTest, EveryEndpointIsKeptAheadOfItsFirstLookUp)
{
    // Both endpoints changed (logged) since any earlier look-up of them.
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = subscriber_index"));
    ASSERT_TRUE(changeFromOtherProcess("INSERT INTO xla_alias(alias, kind, ep_id) VALUES('nobody', 40, 77)"));
    EXPECT_GE(XLA::xlaKeepEveryEndpointNow(), 3);
    ASSERT_TRUE(unloggedChangeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 7 WHERE ep_id = 11"));
    ASSERT_TRUE(unloggedChangeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 8 WHERE ep_id = 12"));
    EXPECT_EQ(lookUp("alice@example.com"), "0/11/5") << "alias and endpoint kept ahead";
    EXPECT_EQ(lookUp("ALICE@example.com"), "0/11/5") << "the alias kept with its case folded";
    EXPECT_EQ(nameOf(12), "4930100") << "kept ahead by its id too";
    EXPECT_EQ(lookUp("nobody"), "1/0/-1") << "an alias of no endpoint: its endpoint read, not found";
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_endpoint_sess SET max_sess = 2 WHERE ep_id = 12"));
    EXPECT_EQ(lookUp("4930100"), "0/12/8") << "a logged change drops its own rows";
    EXPECT_EQ(lookUp("alice@example.com"), "0/11/5") << "and leaves the others kept";
    // The rows are as a look-up reads them: the name alias and the texts.
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 5 WHERE ep_id = 11"));
    ASSERT_TRUE(changeFromOtherProcess("DELETE FROM xla_alias WHERE alias = 'nobody'"));
    ASSERT_GE(XLA::xlaKeepEveryEndpointNow(), 2);
    XLA::XlaEpInfoReqMsg req;
    req.addAlias("alice@example.com");
    XLA::XlaEpInfoReplyMsg kept;
    ASSERT_EQ(XLA::xlaGetEpInfo(req, kept), 1);
    // Read again through the statements of a look-up (a logged change of
    // the endpoint drops the kept row).
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 5 WHERE ep_id = 11"));
    XLA::XlaEpInfoReplyMsg read;
    ASSERT_EQ(XLA::xlaGetEpInfo(req, read), 1);
    EXPECT_EQ(std::memcmp(&kept, &read, sizeof kept), 0) << "kept ahead and read: the same reply";
}

// More aliases than the kept rows hold beside the look-ups' own: the pass
// keeps none (a full kept table would drop every row); the look-ups read
// their rows as they come.
TEST_F(XlaTest, NoEndpointIsKeptAheadWhenTheAliasesWouldNotFit)
{
    ASSERT_TRUE(changeFromOtherProcess("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120000)"
                                       " INSERT INTO xla_alias(alias, kind, ep_id) SELECT 'many' || i, 40, 12 FROM n"));
    EXPECT_EQ(XLA::xlaKeepEveryEndpointNow(), 0);
    ASSERT_TRUE(unloggedChangeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 7 WHERE ep_id = 11"));
    EXPECT_EQ(lookUp("alice@example.com"), "0/11/7") << "not kept ahead: read at its first look-up";
    EXPECT_EQ(lookUp("many7"), "0/12/6");
    ASSERT_TRUE(changeFromOtherProcess("DELETE FROM xla_alias WHERE alias LIKE 'many%'"));
    EXPECT_GE(XLA::xlaKeepEveryEndpointNow(), 2) << "fits again";
}

namespace
{
// Counts the statements that read an endpoint's data from the translation
// file (not the change log, not the registration file).
int countEndpointRead(unsigned, void* ctx, void* stmt, void*)
{
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql != nullptr && std::strncmp(sql, "SELECT", 6) == 0 && std::strstr(sql, "FROM xla_endpoint e") != nullptr)
        ++*static_cast<int*>(ctx);
    return 0;
}

// The whole reply of a look-up of the endpoint by its id (its endpoint
// data only): false when it failed or found nothing. The reply is made
// anew over zeroed bytes, so that two replies compare byte by byte.
bool replyOf(int32_t epId, XLA::XlaEpInfoReplyMsg& reply)
{
    XLA::XlaEpInfoReqMsg req;
    req.m_epId = epId;
    req.m_withRegistered = false;
    std::memset(static_cast<void*>(&reply), 0, sizeof reply);
    new (&reply) XLA::XlaEpInfoReplyMsg;
    return XLA::xlaGetEpInfo(req, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND;
}

// A binding write: the registration file alone.
int bindingOf(int32_t epId, int32_t bindingId)
{
    XLA::XlaContact c;
    c.m_bindingId = bindingId;
    std::snprintf(c.m_host, sizeof c.m_host, "10.0.0.%d", epId);
    c.m_port = 5060;
    return XLA::xlaProvisionContact(epId, c);
}
} // namespace

// Inside a group that has begun its transaction (which holds the files'
// write lock: nobody else commits meanwhile), an endpoint whose data the
// group has not changed is answered from the kept rows, exactly as the file
// holds it; one whose rows or aliases the group changed is read from the
// file and shows the change; a change another process committed before the
// group began is seen; a group whose first write changed the translation
// file reads the file.
TEST_F(XlaTest, InsideAWriteGroupAnEndpointItDidNotChangeIsAnsweredFromTheKeptRows)
{
    XLA::XlaEpInfoReplyMsg file11;
    XLA::XlaEpInfoReplyMsg file12;
    ASSERT_TRUE(replyOf(11, file11));
    ASSERT_TRUE(replyOf(12, file12));
    // Logged by another process before the group: the group sees it.
    ASSERT_TRUE(changeFromOtherProcess("UPDATE xla_endpoint SET subscriber_index = 8 WHERE ep_id = 12"));
    file12.m_subscriberIndex = 8;
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    int reads = 0;
    XLA::xlaGroupOpen();
    XLA::xlaCommandOpen();
    ASSERT_EQ(bindingOf(11, 1101), 0);
    ASSERT_TRUE(XLA::xlaCommandWriting()) << "the group's transaction begun";
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countEndpointRead, &reads);
    struct sStep
    {
        const char* m_what;
        std::function<int()> m_change;  // 0 when it ran
        int32_t m_epId;
        int32_t m_index;       // the subscriber index answered
        const char* m_name;    // the name alias answered
        int m_reads;           // statements reading its data: 0 from the kept rows
        const XLA::XlaEpInfoReplyMsg* m_whole;  // the whole reply as the file holds it, if unchanged
    };
    const auto provision = [](int32_t epId, int32_t index) {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_subscriberIndex = index;
        return XLA::xlaProvisionEndpoint(ep);
    };
    const sStep steps[] = {
        {"unchanged", nullptr, 11, 5, "alice@example.com", 0, &file11},
        {"changed by another process before the group: read once", nullptr, 12, 8, "4930100", 1, &file12},
        {"then kept", nullptr, 12, 8, "4930100", 0, &file12},
        {"another binding", [] { return bindingOf(12, 1201); }, 11, 5, "alice@example.com", 0, &file11},
        {"its rows changed by the group", [&] { return provision(11, 15); }, 11, 15, "alice@example.com", 1,
         nullptr},
        {"its last read in the group kept", nullptr, 11, 15, "alice@example.com", 0, nullptr},
        {"another endpoint's rows changed", nullptr, 12, 8, "4930100", 0, &file12},
        {"an alias of its own added by the group",
         [] { return XLA::xlaProvisionAlias("bob", XLA::XLA_ALIAS_KIND_NAME, 12); }, 12, 8, "4930100", 1, nullptr},
        {"its first alias moved to another endpoint",
         [] { return XLA::xlaProvisionAlias("4930100", XLA::XLA_ALIAS_KIND_NAME, 11); }, 12, 8, "bob", 1, nullptr},
    };
    for (const sStep& s : steps)
    {
        if (s.m_change)
        {
            ASSERT_EQ(s.m_change(), 0) << s.m_what;
        }
        reads = 0;
        XLA::XlaEpInfoReplyMsg reply;
        ASSERT_TRUE(replyOf(s.m_epId, reply)) << s.m_what;
        EXPECT_EQ(reply.m_subscriberIndex, s.m_index) << s.m_what;
        EXPECT_STREQ(reply.m_epName, s.m_name) << s.m_what;
        EXPECT_EQ(reads, s.m_reads) << s.m_what;
        if (s.m_whole != nullptr)
        {
            EXPECT_EQ(std::memcmp(&reply, s.m_whole, sizeof reply), 0) << s.m_what << ": as the file holds it";
        }
    }
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    XLA::xlaCommandRollback();
    XLA::xlaGroupRollback();
    XLA::XlaEpInfoReplyMsg after;
    ASSERT_TRUE(replyOf(11, after));
    EXPECT_EQ(std::memcmp(&after, &file11, sizeof after), 0) << "the group rolled back";
    ASSERT_TRUE(replyOf(12, after));
    EXPECT_EQ(std::memcmp(&after, &file12, sizeof after), 0) << "the group rolled back";
    // A group whose first write is of the translation file reads the file.
    XLA::xlaGroupOpen();
    ASSERT_EQ(provision(12, 9), 0);
    ASSERT_TRUE(replyOf(11, after));
    EXPECT_EQ(std::memcmp(&after, &file11, sizeof after), 0) << "its first write changed the translation file";
    ASSERT_TRUE(replyOf(12, after));
    EXPECT_EQ(after.m_subscriberIndex, 9);
    EXPECT_TRUE(XLA::xlaGroupCommit());
    ASSERT_TRUE(replyOf(12, after));
    EXPECT_EQ(after.m_subscriberIndex, 9) << "committed";
}

// A command that changed thousands of endpoints leaves the next one's notes
// empty and still telling its own changes: inside the next group an endpoint
// the earlier command changed, once read, is answered from the kept rows,
// and one the group changes is read again with its change.
TEST_F(XlaTest, AfterACommandOfManyChangesTheNextTellsItsOwnChanges)
{
    const auto provision = [](int32_t epId, int32_t index) {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_subscriberIndex = index;
        return XLA::xlaProvisionEndpoint(ep);
    };
    XLA::xlaCommandOpen();
    for (int32_t epId = 1000; epId < 4000; ++epId)
        ASSERT_EQ(provision(epId, epId % 100), 0) << epId;
    ASSERT_TRUE(XLA::xlaCommandCommit());
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        XLA::xlaGroupOpen();
        XLA::xlaCommandOpen();
        ASSERT_EQ(bindingOf(11, 1101 + round), 0);
        ASSERT_TRUE(XLA::xlaCommandWriting()) << round;
        XLA::XlaEpInfoReplyMsg reply;
        ASSERT_TRUE(replyOf(1500, reply)) << round;
        EXPECT_EQ(reply.m_subscriberIndex, 0) << round;
        int reads = 0;
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countEndpointRead, &reads);
        ASSERT_TRUE(replyOf(1500, reply)) << round;
        EXPECT_EQ(reads, 0) << round << ": kept";
        ASSERT_EQ(provision(1500, 40 + round), 0) << round;
        ASSERT_TRUE(replyOf(1500, reply)) << round;
        EXPECT_EQ(reply.m_subscriberIndex, 40 + round) << round;
        EXPECT_EQ(reads, 1) << round << ": its own change read again";
        ASSERT_TRUE(replyOf(1501, reply)) << round;
        EXPECT_EQ(reply.m_subscriberIndex, 1) << round;
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        XLA::xlaCommandRollback();
        XLA::xlaGroupRollback();
    }
    XLA::XlaEpInfoReplyMsg after;
    ASSERT_TRUE(replyOf(1500, after));
    EXPECT_EQ(after.m_subscriberIndex, 0) << "the groups rolled back";
}
