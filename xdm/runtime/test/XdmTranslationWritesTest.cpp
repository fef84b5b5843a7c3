// The translation server's writes over the real translation files and the
// node's shared tables: canonical aliases, endpoints found by another
// process, the shared-table entries of endpoints and contacts, the
// associated-endpoint moves, the refused removal that keeps its entries,
// tokens kept in step with the shared table, the feature map, and the code
// mapping.
#include "ShmAccessTokenTbl.h"
#include "ShmAssocEpTbl.h"
#include "ShmContactTbl.h"
#include "ShmDbUpdateRecord.h"
#include "ShmEpEncryptTbl.h"
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmPlatform.h"
#include "XdmTracing.h"
#include "XdmTranslationServer.h"
#include "XlaData.h"
#include "XlaStore.h"
#include "XlaZoneTbl.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using XDM::XdmTranslationServer;

namespace
{
// Calls the server's create, modify and remove functions for endpoints, contacts and tokens, and
// checks the effect in the translation files and in the shared tables. The files are read in two
// ways: over this process's connection, which sees its own open transaction, and from a forked
// child, which sees only what was committed. Tests of undo put beginCommand and endCommand, or
// beginGroup and endGroup, around the calls and compare the state before and after. The small
// builders supply the records; aliases start with tag 7 so that the change made by normalizing can
// be seen.
XLA::Alias alias(const char* text, int32_t type = 5)
{
    XLA::Alias a;
    a.m_tag = 7;
    std::strncpy(a.m_text, text, sizeof a.m_text - 1);
    a.m_type = type;
    return a;
}

// The endpoint id found under the alias by a look-up in a child process.
int32_t lookUpElsewhere(const std::string& text)
{
    // The child's answer comes back as its exit status, which holds eight bits. 0 stands for not
    // found and 255 for a failed look-up, so ids looked up this way must lie between 1 and 254.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // A connection of the child's own (the same file by another name):
        // the parent's is not the child's to use.
        const std::string path = XLA::xlaDbPath();
        // Turns "/dir/file" into "/dir/./file": another string for the same file. The path must
        // contain a slash, otherwise the second substr throws.
        const std::size_t slash = path.rfind('/');
        XLA::xlaSetDbPath(path.substr(0, slash) + "/." + path.substr(slash));
        XLA::XlaEpInfoReqMsg req;
        req.addAlias(text.c_str());
        XLA::XlaEpInfoReplyMsg reply;
        // The child then leaves through _exit, so it does not run the exit handlers inherited from
        // the parent or write out the parent's buffered output a second time.
        const int rc = XLA::xlaGetEpInfo(req, reply);
        ::_exit(rc != 1 ? 255 : reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0);
    }
    int status = 0;
    // A failed fork, a failed wait and a child ended by a signal all give -1, so a crash is not
    // mistaken for the 0 of an alias that was not found.
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

class XdmTranslationWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server.setConfiguration(&m_configuration);
        m_server.setCacheAction(XDM::XDM_CACHE_CREATE);
        // A fatal failure here keeps googletest from running the test body, so the tests can rely
        // on a started server and existing shared tables.
        ASSERT_TRUE(m_server.initialize());
    }
    void TearDown() override
    {
        // The rollback comes before terminate because a test stopped by a failed assertion may
        // still have a command open.
        XLA::xlaCommandRollback();
        m_server.terminate();
    }
    // The accountAuth value decides about shared entries: the tests expect them for 2 and none for
    // 1. The subscriber index is ten times the id, so 201 gets 2010. More than six aliases make
    // add throw.
    static XLA::Endpoint endpoint(uint32_t id, int32_t accountAuth, std::initializer_list<const char*> aliases)
    {
        XLA::Endpoint ep;
        ep.m_epId = id;
        ep.m_data.m_accountAuth = accountAuth;
        ep.m_data.m_subscriberIndex = static_cast<int32_t>(id) * 10;
        for (const char* a : aliases)
            ep.m_aliases.add(alias(a));
        return ep;
    }
    // The host is the same for all contacts and the port is 5060 plus the id, so contact 51 sits
    // on port 5111 and different ids mean different devices unless a test changes the port. An
    // associated id of 0 means none.
    static XLA::TblContact contact(int32_t id, int32_t associated, int32_t expiration)
    {
        XLA::TblContact c;
        c.m_bindingId = id;
        std::strcpy(c.m_host, "10.1.1.1");
        c.m_port = static_cast<uint16_t>(5060 + id);
        c.m_associatedEpId = associated;
        c.m_expiration = expiration;
        return c;
    }
    // The reply stays in the object that xlaThreadContactReply returns, so a test can count the
    // contacts with this call and then read their fields from there. A failed request gives -1,
    // which differs from a count of 0.
    static int contactsOf(int32_t epId)
    {
        XLA::XlaContactListReqMsg req;
        req.m_epId = epId;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        return XLA::xlaGetContactList(req, reply) == 1 ? reply.m_numContacts : -1;
    }
    // Returns the contact ids in the order of the list. A missing entry and an entry without
    // contacts both give an empty vector; a test that must tell them apart calls getAssocEpList
    // itself.
    static std::vector<int32_t> associated(int assocId)
    {
        std::vector<ShmAssocContacts> list;
        std::vector<int32_t> ids;
        if (XDM::ShmAssocEpTblModifier::getAssocEpList(assocId, list))
            for (const ShmAssocContacts& c : list)
                ids.push_back(c.m_contactId);
        return ids;
    }

    // The node stands first so that it outlives the server and the other members, which are
    // destroyed before it.
    shmtest::cShmTestNode m_node;
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XdmTranslationServer m_server;
    XLA::XlaDevice m_device;
};
} // namespace

TEST_F(XdmTranslationWrites, AliasesTakeTheirCanonicalForm)
{
    const std::string long127(127, 'a');
    struct Case
    {
        std::string given;
        std::string canonical;
    };
    // The whole text is lowered, the user part included, and an IPv6 host behind the "@" gets
    // brackets: "Bob@2001:DB8::5" becomes "bob@[2001:db8::5]". A plain number stays as it is. The
    // last two rows are 127 characters long and must come through without losing any.
    const Case cases[] = {
        {"Alice@Example.COM", "alice@example.com"},
        {"Example.COM", "example.com"},
        {"Bob@2001:DB8::5", "bob@[2001:db8::5]"},
        {"Carol@Host.Example", "carol@host.example"},
        {"2001", "2001"},
        {long127, long127},
        {"u@" + std::string(125, 'H'), "u@" + std::string(125, 'h')},
    };
    // Six aliases a list at most: the cases in lists of three.
    for (std::size_t from = 0; from < std::size(cases); from += 3)
    {
        // Seven cases make three lists: cases 0 to 2, cases 3 to 5, and case 6 alone. The check
        // against the number of cases ends the last list early.
        XLA::AliasList list;
        for (std::size_t i = from; i < std::size(cases) && i < from + 3; ++i)
            list.add(alias(cases[i].given.c_str(), static_cast<int32_t>(i)));
        m_server.normalizeAliasList(list);
        for (int32_t k = 0; k < list.count(); ++k)
        {
            // Leads back from the place in the list to the case: in the second list, place 1 is
            // case 4. That alias was given type 4 when the list was built, so the type check below
            // also proves that the order was kept.
            const std::size_t i = from + static_cast<std::size_t>(k);
            EXPECT_EQ(list[k].m_text, cases[i].canonical) << cases[i].given;
            EXPECT_EQ(list[k].m_tag, 1);
            EXPECT_EQ(list[k].m_type, static_cast<int32_t>(i)) << "type and order kept";
        }
    }
    // A bracketed IPv6 host that no longer fits is cut to 127 characters.
    XLA::AliasList cut;
    // With 106 characters for the user, one for the "@" and 20 for the address, the given text is
    // exactly 127 long. The two brackets make it 129, so the cut drops the final "1]".
    const std::string user(106, 'u');
    cut.add(alias((user + "@2001:DB8:0:0:0:0:0:1").c_str()));
    m_server.normalizeAliasList(cut);
    EXPECT_EQ(std::string(cut[0].m_text), (user + "@[2001:db8:0:0:0:0:0:1]").substr(0, 127));
    XLA::AliasList empty;
    m_server.normalizeAliasList(empty);
    EXPECT_EQ(empty.count(), 0);
    // The seventh alias cannot be added.
    XLA::AliasList full;
    for (int i = 0; i < XLA::XLA_MAX_ALIASES; ++i)
        full.add(alias("a"));
    EXPECT_THROW(full.add(alias("b")), std::runtime_error);
}

TEST_F(XdmTranslationWrites, AnEndpointIsFoundByAnotherProcessUnderAnySpelling)
{
    XLA::Endpoint ep = endpoint(201, 2, {"Dave@Example.ORG", "Dave@2001:DB8::9", "4930201"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    // The upper-case spelling shows that the text asked for is brought to the same form as the
    // stored one; the endpoint was created with mixed case. The child process finds it only
    // because the create was committed.
    for (const char* spelling : {"dave@example.org", "DAVE@EXAMPLE.ORG", "dave@[2001:db8::9]", "4930201"})
        EXPECT_EQ(lookUpElsewhere(spelling), 201) << spelling;
    // Services of the endpoint itself: both shared entries made.
    XDM::ShmEpEncrypt encrypt;
    EXPECT_TRUE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(201, encrypt));
    // This check writes: a contact can be added only where the entry exists. The added pair stays
    // on the entry, so the removal further down has to deal with an entry that is in use.
    EXPECT_TRUE(XDM::ShmAssocEpTblModifier::addEpContact(201, 1, 1)) << "its associated-endpoint entry exists";
    // The same endpoint again: the library's conflict (4) maps to 187.
    XLA::Endpoint again = endpoint(201, 2, {"other"});
    // The alias differs from those of the first create, so the conflict can come only from the id.
    EXPECT_EQ(m_server.create(m_platform, again, nullptr), XDM::XDM_CAT_TRANSLATION_CONFLICT);
    // An invalid key (id 0) maps to 193.
    XLA::AliasList aliases;
    aliases.add(alias("x"));
    EXPECT_EQ(m_server.create(m_platform, aliases, 0), XDM::XDM_CAT_TRANSLATION_INVALID);
    // Removal takes it and its shared entries.
    EXPECT_EQ(m_server.remove(m_platform, ep, true), XDM_CAT_SUCCESS);
    EXPECT_EQ(lookUpElsewhere("dave@example.org"), 0);
    EXPECT_FALSE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(201, encrypt));
    // The second removal is reported as failed and not accepted silently, since the endpoint is
    // already gone.
    EXPECT_EQ(m_server.remove(m_platform, ep, true), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
}

TEST_F(XdmTranslationWrites, SubscriberEndpointsGetNoSharedEntries)
{
    XLA::Endpoint ep = endpoint(202, 1, {"erin"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    XDM::ShmEpEncrypt encrypt;
    EXPECT_FALSE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(202, encrypt));
    // A false result means there was no entry to remove, which is what an endpoint created with
    // value 1 must leave behind.
    EXPECT_FALSE(XDM::ShmAssocEpTblModifier::removeAssocEp(202));
    EXPECT_EQ(m_server.remove(m_platform, ep, true), XDM_CAT_SUCCESS);
}

TEST_F(XdmTranslationWrites, AFailedSharedEntryFailsTheCreateAndTheCommandDropsTheEndpoint)
{
    // Occupies the associated-endpoint entry of 203 beforehand, so that the create fails at the
    // shared table after the library has already accepted the endpoint.
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::createAssocEp(203));
    m_server.beginCommand();
    XLA::Endpoint ep = endpoint(203, 2, {"frank"});
    EXPECT_EQ(m_server.create(m_platform, ep, nullptr), XDM::XDM_CAT_TRANSLATION_CREATE_FAILED);
    EXPECT_EQ(lookUpElsewhere("frank"), 0) << "not committed yet";
    // The failed create leaves the endpoint in the open transaction. The caller must end the
    // command with false, or the endpoint would be kept without its shared entries.
    m_server.endCommand(false);
    EXPECT_EQ(lookUpElsewhere("frank"), 0);
    XLA::XlaEpInfoReqMsg req;
    req.addAlias("frank");
    XLA::XlaEpInfoReplyMsg reply;
    // Asked over this process's own connection, which would still see an uncommitted endpoint. The
    // child could not show the difference, as it found nothing before the rollback either.
    ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND) << "the command's rollback took the endpoint back";
}

// The associated-endpoint and encryption entries a command makes, removes
// or moves follow its transaction: a command not kept (or a group rolled
// back) takes them back, so that the same endpoint id can be created again.
TEST_F(XdmTranslationWrites, ACommandNotKeptTakesBackItsSharedEntries)
{
    // Copies the key text only when the entry exists; when it returns false, key keeps its earlier
    // value, so look at the result first.
    auto encrypted = [](int id, std::string& key) {
        XDM::ShmEpEncrypt e;
        if (!XDM::ShmEpEncryptTblModifier::getEpEncrypt(id, e))
            return false;
        key = e.m_keyText;
        return true;
    };
    std::string key;
    // A create rolled back leaves neither entry; the next create of the id works.
    m_server.beginCommand();
    XLA::Endpoint ep = endpoint(231, 2, {"lena"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    m_server.endCommand(false);
    EXPECT_FALSE(encrypted(231, key));
    std::vector<ShmAssocContacts> none;
    // The false result proves that the entry itself is gone. The fixture's associated() would give
    // an empty list for an entry that still exists too.
    EXPECT_FALSE(XDM::ShmAssocEpTblModifier::getAssocEpList(231, none));
    m_server.beginCommand();
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS) << "the id is free again";
    ASSERT_TRUE(m_server.endCommand(true));
    // Gives the entry a key text of its own, outside any command. The rollback below must bring
    // back this text, and an entry merely created anew would not have it.
    ASSERT_TRUE(XDM::ShmEpEncryptTblModifier::modifyEpEncrypt(XDM::ShmEpEncrypt(231, 1, 4, "k-231")));

    // Pairs on the entry, then a remove rolled back: entry, pairs (in their
    // order) and key come back.
    XLA::Endpoint other = endpoint(232, 1, {"mona"});
    // Contacts 41 and 42 belong to endpoint 232 but are associated with 231, so removing 231 takes
    // away an entry that lists contacts of another endpoint.
    ASSERT_EQ(m_server.create(m_platform, other, nullptr), XDM_CAT_SUCCESS);
    XLA::TblContact first = contact(41, 231, 2000000000);
    XLA::TblContact second = contact(42, 231, 2000000000);
    ASSERT_EQ(m_server.createEndpointContact(m_platform, 232, first, m_device, 0, 3600), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.createEndpointContact(m_platform, 232, second, m_device, 0, 3600), XDM_CAT_SUCCESS);
    // The order is part of what is compared later: an undo that put the pairs back the other way
    // round would fail.
    const std::vector<int32_t> pairs = associated(231);
    ASSERT_EQ(pairs.size(), 2u);
    m_server.beginCommand();
    ASSERT_EQ(m_server.remove(m_platform, ep, true), XDM_CAT_SUCCESS);
    EXPECT_FALSE(encrypted(231, key));
    m_server.endCommand(false);
    EXPECT_EQ(associated(231), pairs);
    ASSERT_TRUE(encrypted(231, key));
    EXPECT_EQ(key, "k-231");

    // A pair moved by a command not kept moves back.
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::createAssocEp(9));
    m_server.beginCommand();
    first.m_associatedEpId = 9;
    // The move needs both ends: the new associated endpoint, 9, is read from the contact, and the
    // old one, 231, is the last argument.
    ASSERT_EQ(m_server.modifyEndpointContact(m_platform, 232, first, false, false, 3600, 231), XDM_CAT_SUCCESS);
    EXPECT_EQ(associated(9), std::vector<int32_t>{41});
    m_server.endCommand(false);
    EXPECT_TRUE(associated(9).empty());
    EXPECT_EQ(associated(231).size(), 2u);

    // Inside a group a kept command's entries stay until the group ends:
    // rolled back, they go; kept, they stay.
    for (const bool groupKept : {false, true})
    {
        // The rolled-back group has to run first: it must leave id 233 free, or the create in the
        // second pass would fail with a conflict.
        m_server.beginGroup();
        m_server.beginCommand();
        XLA::Endpoint grouped = endpoint(233, 2, {"nora"});
        ASSERT_EQ(m_server.create(m_platform, grouped, nullptr), XDM_CAT_SUCCESS);
        ASSERT_TRUE(m_server.endCommand(true));
        EXPECT_TRUE(encrypted(233, key));
        // endGroup returns whether the group was kept, so false is the expected answer to a
        // rollback and not a sign of an error.
        EXPECT_EQ(m_server.endGroup(groupKept), groupKept);
        EXPECT_EQ(encrypted(233, key), groupKept) << groupKept;
        EXPECT_EQ(lookUpElsewhere("nora"), groupKept ? 233 : 0) << groupKept;
    }
    // Kept commands outside a group are not undone by anything later.
    m_server.beginCommand();
    // An empty command is rolled back. If the undo steps of the kept commands were still
    // remembered, they would run now and take entry 233 with them.
    m_server.endCommand(false);
    EXPECT_EQ(associated(231).size(), 2u);
    EXPECT_TRUE(encrypted(233, key));
}

TEST_F(XdmTranslationWrites, ACommandNotKeptTakesBackItsContactAndTokenEntries)
{
    // What the shared contact and token tables and the translation data hold
    // of the endpoint's contacts and the node's tokens.
    struct sShared
    {
        // One snapshot covers three stores: times from the shared contact table, the contact count
        // from the translation data, and the tokens of the shared token table. An undo that
        // restores only one of them leaves the snapshots unequal.
        int ttl51 = 0, expiry51 = 0, ttl52 = 0, contacts = 0;
        std::vector<std::string> tokens;  // digest, owner and issue time
        bool operator==(const sShared& o) const
        {
            return ttl51 == o.ttl51 && expiry51 == o.expiry51 && ttl52 == o.ttl52 && contacts == o.contacts &&
                   tokens == o.tokens;
        }
    };
    auto shared = [] {
        sShared now;
        now.ttl51 = XDM::ShmContactTblModifier::getTimeToLive(51);
        now.expiry51 = XDM::ShmContactTblModifier::getExpirationTime(51);
        now.ttl52 = XDM::ShmContactTblModifier::getTimeToLive(52);
        now.contacts = contactsOf(241);
        XDM::ShmAccessToken t;
        // The tokens are recorded in the order of the walk, and comparing the vectors respects it,
        // so a token put back in another place counts as a difference.
        for (bool more = XDM::ShmAccessTokenTblModifier::getFirst(t); more;
             more = XDM::ShmAccessTokenTblModifier::getNext(t))
            now.tokens.push_back(std::string(t.m_token) + "/" + std::to_string(t.m_owner) + "/" +
                                 std::to_string(t.m_issueTime));
        return now;
    };
    auto token = [](const char* digest, int32_t ons, int32_t issued) {
        XLA::XlaTblAccessToken t;
        std::strcpy(t.m_token, digest);
        t.m_ons = ons;
        std::strcpy(t.m_uuid, "uu");
        t.m_issueTime = issued;
        return t;
    };
    XLA::XlaTblAccessToken first = token("930a136e3153a049bbd8f0894441c17bb6ac32a0a8313a46f76cef06f40916f7", 241, 1000);
    XLA::XlaTblAccessToken second = token("a1e52b2f6cae12f0d70fd07d2ebfae32ede1c113c5a84c4bf47c9dd3bc2fe522", 241, 1200);
    XLA::Endpoint ep = endpoint(241, 1, {"olga"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    XLA::TblContact kept = contact(51, 0, 2000000000);
    ASSERT_EQ(m_server.createEndpointContact(m_platform, 241, kept, m_device, 0, 3600), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.create(m_platform, first), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.create(m_platform, second), XDM_CAT_SUCCESS);
    // The set-up before this point ran outside any command, so it stays and every rollback below
    // has to lead back to exactly this state.
    const sShared before = shared();
    // These checks make sure that the snapshot holds something. Two empty snapshots would compare
    // equal and prove nothing.
    ASSERT_EQ(before.ttl51, 3600);
    ASSERT_EQ(before.contacts, 1);
    ASSERT_EQ(before.tokens.size(), 2u);

    struct Case
    {
        const char* what;
        // Kept as a function so that a change runs inside the command opened by the loop, and can
        // be run again after it was undone.
        std::function<XdmCatalogEnum()> change;
    };
    // The first and the last row are used again below as cases[0] and cases[6], so a row added in
    // front of or between them means changing those numbers.
    const Case cases[] = {
        {"a contact added",
         [&] {
             XLA::TblContact added = contact(52, 0, 2000000000);
             return m_server.createEndpointContact(m_platform, 241, added, m_device, 0, 3600);
         }},
        {"a contact's time to live changed",
         [&] {
             XLA::TblContact changed = contact(51, 0, 2000000600);
             // The form with two flags: the second flag is for the uuid, then come the time to
             // live of 60 and the previous associated endpoint, here none. Both the time to live
             // and the expiration time differ from the snapshot.
             return m_server.modifyEndpointContact(m_platform, 241, changed, false, false, 60, 0);
         }},
        {"a contact taken out by a time to live of 0",
         [&] {
             XLA::TblContact changed = contact(51, 0, 2000000000);
             // The form with one flag: the first 0 is the time to live, the second the previous
             // associated endpoint.
             return m_server.modifyEndpointContact(m_platform, 241, changed, false, 0, 0);
         }},
        {"a contact removed",
         [&] {
             XLA::TblContact removed = contact(51, 0, 2000000000);
             return m_server.removeEndpointContact(m_platform, 241, removed, m_device, 0);
         }},
        {"a token created",
         [&] {
             XLA::XlaTblAccessToken added =
                 token("c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00", 241, 1100);
             return m_server.create(m_platform, added);
         }},
        {"a token removed", [&] { return m_server.remove(m_platform, second, false); }},
        {"every token removed", [&] { return m_server.remove(m_platform, first, true); }},
    };
    for (const Case& c : cases)
    {
        m_server.beginCommand();
        ASSERT_EQ(c.change(), XDM_CAT_SUCCESS) << c.what;
        // Without this check a change that did nothing would pass, because the comparison after
        // the rollback would hold anyway.
        EXPECT_FALSE(shared() == before) << c.what << ": the command changed the tables";
        m_server.endCommand(false);
        EXPECT_TRUE(shared() == before) << c.what << ": a command not kept leaves nothing of it";
    }
    // Kept, the change stays; a group rolled back takes a kept command's too.
    m_server.beginGroup();
    m_server.beginCommand();
    ASSERT_EQ(cases[0].change(), XDM_CAT_SUCCESS);
    ASSERT_TRUE(m_server.endCommand(true));
    EXPECT_EQ(XDM::ShmContactTblModifier::getTimeToLive(52), 3600);
    // The command inside had already ended as kept, so its undo steps must be held until the group
    // ends. Contact 52, still present one line above, goes only now.
    EXPECT_FALSE(m_server.endGroup(false));
    EXPECT_TRUE(shared() == before) << "the group rolled back";
    m_server.beginCommand();
    // Called with the first token and the flag set, the removal takes both tokens, which is why
    // the list is expected to be empty.
    ASSERT_EQ(cases[6].change(), XDM_CAT_SUCCESS);
    ASSERT_TRUE(m_server.endCommand(true));
    EXPECT_TRUE(shared().tokens.empty()) << "a kept command's removal stays";
}

TEST_F(XdmTranslationWrites, ModifyUnregistersAliasesOnlyWhenAsked)
{
    XLA::Endpoint ep = endpoint(204, 1, {"gina", "gina2"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    // The alias is listed in capitals but was created in small letters, so modify must bring it to
    // the canonical form before it can find it.
    XLA::Endpoint change = endpoint(204, 1, {"GINA2"});
    change.m_data.m_subscriberIndex = 77;
    EXPECT_EQ(m_server.modify(m_platform, change, false), XDM_CAT_SUCCESS);
    EXPECT_EQ(lookUpElsewhere("gina2"), 204);
    // With the flag set, the listed aliases are the ones taken away. "gina" is not listed and
    // therefore stays; the same call without the flag removed nothing.
    EXPECT_EQ(m_server.modify(m_platform, change, true), XDM_CAT_SUCCESS);
    EXPECT_EQ(lookUpElsewhere("gina2"), 0);
    EXPECT_EQ(lookUpElsewhere("gina"), 204);
    XLA::Endpoint unknown = endpoint(299, 1, {});
    EXPECT_EQ(m_server.modify(m_platform, unknown, false), XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED);
}

TEST_F(XdmTranslationWrites, ContactsReachTheSharedTablesByTheirTimeToLive)
{
    XLA::Endpoint ep = endpoint(205, 1, {"hank"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    // A contact can be paired only with an existing associated endpoint, so entry 7 is made before
    // the contacts that name it.
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::createAssocEp(7));
    struct Case
    {
        int32_t id;
        int ttl;
        bool inContactTable;
    };
    // Contact 11 expires and reaches both shared tables. Contact 12, with a time to live of -1, is
    // stored in the translation data only. Id 0 is written nowhere, yet its create succeeds, so
    // the success code alone does not show that a contact was stored.
    const Case cases[] = {{11, 3600, true}, {12, -1, false}, {0, 3600, false}};
    for (const Case& c : cases)
    {
        XLA::TblContact ct = contact(c.id, 7, c.ttl > 0 ? 2000000000 : 0);
        EXPECT_EQ(m_server.createEndpointContact(m_platform, 205, ct, m_device, 0, c.ttl), XDM_CAT_SUCCESS) << c.id;
        // Only equality with 3600 is compared, so the test does not depend on what the table
        // answers for a contact it does not hold.
        EXPECT_EQ(XDM::ShmContactTblModifier::getTimeToLive(c.id) == 3600, c.inContactTable) << c.id;
    }
    EXPECT_EQ(contactsOf(205), 2) << "both contacts with an id reached the translation data";
    EXPECT_EQ(associated(7), std::vector<int32_t>{11}) << "only the expiring one";
    // A time to live of 0 takes it out of the contact table.
    XLA::TblContact ct = contact(11, 7, 2000000000);
    EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 205, ct, false, 0, 0), XDM_CAT_SUCCESS);
    EXPECT_NE(XDM::ShmContactTblModifier::getTimeToLive(11), 3600);
    // A contact the translation data does not know is refused.
    XLA::TblContact unknown = contact(99, 0, 0);
    EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 205, unknown, false, 60, 0),
              XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED);
}

TEST_F(XdmTranslationWrites, TheRegistrarsModifyMovesTheAssociation)
{
    XLA::Endpoint ep = endpoint(206, 1, {"ivan"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::createAssocEp(7));
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::createAssocEp(9));
    XLA::TblContact ct = contact(21, 0, 2000000000);
    ASSERT_EQ(m_server.createEndpointContact(m_platform, 206, ct, m_device, 0, 3600), XDM_CAT_SUCCESS);
    struct Case
    {
        int previous;
        int current;
        std::vector<int32_t> on7;
        std::vector<int32_t> on9;
    };
    // The rows form a chain: the contact really moves, so the previous value of each row must
    // equal the current value of the row before. From 7 to 9, contact 21 leaves the first list and
    // appears in the second; from 7 to 7 it must not be entered twice.
    const Case cases[] = {{0, 7, {21}, {}}, {7, 7, {21}, {}}, {7, 9, {}, {21}}, {9, 0, {}, {}}};
    for (const Case& c : cases)
    {
        ct.m_associatedEpId = c.current;
        EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 206, ct, false, false, 3600, c.previous),
                  XDM_CAT_SUCCESS);
        EXPECT_EQ(associated(7), c.on7) << c.previous << "->" << c.current;
        EXPECT_EQ(associated(9), c.on9) << c.previous << "->" << c.current;
    }
    // The other form leaves the table alone when there was none before.
    ct.m_associatedEpId = 7;
    // The form without the uuid flag takes 0 as the previous endpoint and adds no pair, although
    // the contact now names 7. The first row above made the same step from 0 to 7 with the other
    // form, and there the pair was added.
    EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 206, ct, false, 3600, 0), XDM_CAT_SUCCESS);
    EXPECT_TRUE(associated(7).empty());
    // The uuid changes only with its flag.
    std::strcpy(ct.m_uuid, "u-1");
    EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 206, ct, false, false, 3600, 0), XDM_CAT_SUCCESS);
    // Besides checking the count, this call fills the reply that is read next, so it has to be
    // repeated after each modify.
    ASSERT_EQ(contactsOf(206), 1);
    EXPECT_STREQ(XLA::xlaThreadContactReply().m_contacts[0].m_uuid, "");
    // The contact is the same as in the call before and only the second flag differs, so the flag
    // alone decides whether "u-1" is stored.
    EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 206, ct, false, true, 3600, 0), XDM_CAT_SUCCESS);
    ASSERT_EQ(contactsOf(206), 1);
    EXPECT_STREQ(XLA::xlaThreadContactReply().m_contacts[0].m_uuid, "u-1");
}

namespace
{
// Whether out holds text as a catalogue line of its own ("<function>::<line>>
// <text>"), not as a direct one ("<function>:<line>> <text>").
bool catalogueLine(const std::string& out, const std::string& text)
{
    // Goes through all places where the text occurs, since a direct line with the same text may
    // stand before the catalogue line.
    for (std::size_t at = out.find("> " + text + "\n"); at != std::string::npos;
         at = out.find("> " + text + "\n", at + 1))
    {
        // Walks back from the ">" over the line number. In "modify::812> text" it stops at the 8,
        // and the two characters before it are "::", so the line counts; in "modify:812> text"
        // they are "y:", so it does not.
        std::size_t digits = at;
        while (digits > 0 && out[digits - 1] >= '0' && out[digits - 1] <= '9')
            --digits;
        // At least one digit is required, and the check for 2 keeps the subtraction from going
        // below zero when the number stands at the start of the output.
        if (digits < at && digits >= 2 && out.compare(digits - 2, 2, "::") == 0)
            return true;
    }
    return false;
}
} // namespace

// The contact changes' flow lines are catalogue entry 1193 with their texts;
// a pair that does not leave or reach its associated endpoint says which.
TEST_F(XdmTranslationWrites, ContactFlowLinesAreCatalogueTextsThatNameTheirStep)
{
    // The catalogue has to be read first, because the lines expected below get their texts from
    // its entries.
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    XLA::Endpoint ep = endpoint(209, 1, {"lena"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    XLA::TblContact ct = contact(51, 0, 2000000000);
    ASSERT_EQ(m_server.createEndpointContact(m_platform, 209, ct, m_device, 0, 3600), XDM_CAT_SUCCESS);
    // Associated endpoints 70 and 90 do not exist: every move of the pair fails.
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    ct.m_associatedEpId = 90;
    // From 70 to 90 this form tries a removal and then an addition. Neither entry exists, so each
    // step writes its own failure line, and the modify still succeeds: a pair that cannot be moved
    // does not fail the contact change.
    EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 209, ct, false, 3600, 70), XDM_CAT_SUCCESS);
    ct.m_associatedEpId = 0;
    // From 71 to none there is only a removal to report, and the next call, from none to 91, only
    // an addition.
    EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 209, ct, false, false, 3600, 71), XDM_CAT_SUCCESS);
    ct.m_associatedEpId = 91;
    EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 209, ct, false, false, 3600, 0), XDM_CAT_SUCCESS);
    ct.m_associatedEpId = 92;
    // Here both ends are set, from 72 to 92, and the form with two flags reports the move as a
    // single modify line that names both endpoints.
    EXPECT_EQ(m_server.modifyEndpointContact(m_platform, 209, ct, false, false, 3600, 72), XDM_CAT_SUCCESS);
    XdmTranslationServer fresh;
    // The call is refused for want of a profile server, but the line with its arguments is
    // expected all the same, so it must be written before that check.
    EXPECT_EQ(fresh.updateRegistrationState(3, 0, true, false, true, 2, false, 0), XDM::XDM_CAT_NO_PROFILE_SERVER);
    XDM::ShmDbUpdateRecordTransaction empty;
    EXPECT_FALSE(m_server.queueTransaction(empty, false));
    const std::string out = testing::internal::GetCapturedStdout();
    // The switch is static and would stay on for later tests. Only EXPECT checks stand between
    // switching it on and this line, so a failed one cannot skip the reset or leave the output
    // captured.
    XDM::XdmTracing::setInspect(false);
    const char* const lines[] = {
        "modifying contact(51) timeToLive(3600) expiration time(2000000000)",
        "Old Assoc EpId= 70, New Assoc EpId= 90",
        "Failed to remove contact from AssocEpTbl (AsocEpId=70, EpId=209, CtcId=51)",
        "Failed to add contact to AssocEpTbl (AsocEpId=90, EpId=209, CtcId=51)",
        "Failed to remove contact from AssocEpTbl (AsocEpId=71, EpId=209, CtcId=51)",
        "Failed to add contact to AssocEpTbl (AsocEpId=91, EpId=209, CtcId=51)",
        "Failed to modify contact from AssocEpTbl (AsocEpId=72, EpId=209, CtcId=51) to (AsocEpId=92, EpId=209, "
        "CtcId=51)",
        "Sub Index= 3, Registered= true, Startup= false, Sync= true, Primary Endpoint Index= 2, "
        "contactIsRegistered= false",
        "addContact= 0,modifyContact= 0, removeContact= 0, updateEndpoint= 0",
    };
    // Each text is searched from the start of the output, so the test requires the lines to be
    // present but not to come in this order.
    for (const char* line : lines)
        EXPECT_TRUE(catalogueLine(out, line)) << line << "\n" << out;
}

TEST_F(XdmTranslationWrites, ARefusedRemovalKeepsTheSharedEntriesSoTheContactStillExpires)
{
    XLA::Endpoint ep = endpoint(207, 1, {"judy"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::createAssocEp(7));
    XLA::TblContact ct = contact(31, 7, 2000000000);
    ASSERT_EQ(m_server.createEndpointContact(m_platform, 207, ct, m_device, 0, 3600), XDM_CAT_SUCCESS);
    // Refused for an invalid key (not "not found"): entries kept.
    EXPECT_EQ(m_server.removeEndpointContact(m_platform, 0, ct, m_device, 0), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    // Endpoint id 0 makes the library refuse, and the contact stays in the translation data. Had
    // its shared entry been dropped, nothing in the shared table would time it out any more.
    EXPECT_EQ(XDM::ShmContactTblModifier::getTimeToLive(31), 3600);
    EXPECT_EQ(associated(7), std::vector<int32_t>{31});
    // Removed: the shared entries go too.
    EXPECT_EQ(m_server.removeEndpointContact(m_platform, 207, ct, m_device, 0), XDM_CAT_SUCCESS);
    EXPECT_NE(XDM::ShmContactTblModifier::getTimeToLive(31), 3600);
    EXPECT_TRUE(associated(7).empty());
    EXPECT_EQ(contactsOf(207), 0);
    // Not found in the translation data: the leftover entries are cleaned.
    ASSERT_TRUE(XDM::ShmContactTblModifier::add(XDM::ShmContact{32, 207, 3600, 2000000000}));
    XLA::TblContact gone = contact(32, 0, 2000000000);
    // The result is the same code as for the refusal above, so a caller cannot tell the two apart
    // by it. Only the shared tables differ: kept after a refusal, cleaned when the contact is not
    // found.
    EXPECT_EQ(m_server.removeEndpointContact(m_platform, 207, gone, m_device, 0), XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED);
    EXPECT_NE(XDM::ShmContactTblModifier::getTimeToLive(32), 3600);
}

TEST_F(XdmTranslationWrites, DevicesRegistrationStateAndTheQueue)
{
    XLA::Endpoint ep = endpoint(208, 1, {"kim"});
    ASSERT_EQ(m_server.create(m_platform, ep, nullptr), XDM_CAT_SUCCESS);
    XLA::TblContact first = contact(41, 0, 0);
    first.m_type = 1;
    XLA::TblContact second = contact(42, 0, 0);
    // Gives the second contact the port of the first, 5101 in place of 5102. Both then sit on one
    // device, which is why a count of 2 is expected.
    second.m_port = first.m_port;
    ASSERT_EQ(m_server.createEndpointContact(m_platform, 208, first, m_device, 0, -1), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.createEndpointContact(m_platform, 208, second, m_device, 0, -1), XDM_CAT_SUCCESS);
    int count = -1;
    EXPECT_EQ(m_server.getDeviceContactCount("10.1.1.1", first.m_port, count), XDM_CAT_SUCCESS);
    EXPECT_EQ(count, 2);
    // The host as its first 128 characters: a longer text names no device
    // of the short one, a missing one none at all.
    EXPECT_EQ(m_server.getDeviceContactCount(("10.1.1.1" + std::string(130, 'x')).c_str(), first.m_port, count),
              XDM_CAT_SUCCESS);
    // A device without contacts is no error: the call succeeds and overwrites the 2 from the
    // earlier call with 0.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_server.getDeviceContactCount(nullptr, first.m_port, count), XDM_CAT_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(m_server.isDeviceRegistered("10.1.1.1", first.m_port));
    EXPECT_FALSE(m_server.isDeviceRegistered("10.9.9.9", 5060));
    bool keyset = false;
    EXPECT_EQ(m_server.isDeviceContactKeyset("10.1.1.1", first.m_port, keyset), XDM_CAT_SUCCESS);
    EXPECT_TRUE(keyset);
    // Unlike the count, this question fails for a device without contacts, so the code must be
    // checked before keyset is used.
    EXPECT_EQ(m_server.isDeviceContactKeyset("10.9.9.9", 5060, keyset), XDM::XDM_CAT_DEVICE_CONTACTS_FAILED);
    // Registration state needs the profile server initialize made.
    XdmTranslationServer fresh;
    EXPECT_EQ(fresh.updateRegistrationState(1, 0, true, false, false, 0, true, 0), XDM::XDM_CAT_NO_PROFILE_SERVER);
    // An empty transaction queues nothing; the id counter advances by 2.
    XDM::ShmDbUpdateRecordTransaction empty;
    const int before = m_server.getTotalQueueRecords();
    EXPECT_FALSE(m_server.queueTransaction(empty, false));
    // A refused transaction must not leave a record behind in the queue's count.
    EXPECT_EQ(m_server.getTotalQueueRecords(), before);
    m_server.setNextEndpointContactId(100);
    // The step is added before the value is returned, so after setting 100 the first id handed out
    // is 102 and not 100.
    EXPECT_EQ(m_server.getNextEndpointContactId(), 102);
}

TEST_F(XdmTranslationWrites, TokensStayInStepWithTheSharedTable)
{
    XLA::XlaTblAccessToken token;
    std::strcpy(token.m_token, "930a136e3153a049bbd8f0894441c17bb6ac32a0a8313a46f76cef06f40916f7");
    token.m_ons = 301;
    std::strcpy(token.m_uuid, "uu");
    token.m_issueTime = 1000;
    XLA::XlaAccessTokenReqMsg req;
    // The request carries the plain token while the stored record holds its digest. The look-up
    // further down finds owner 301 with it, so the two texts have to belong together.
    std::strcpy(req.m_token, "secret-token");
    XLA::XlaAccessTokenReplyMsg reply;
    // The shared table refuses (not attached): 75, and the translation data
    // does not keep the token either.
    XDM::ShmCachedTbl::detach();
    EXPECT_EQ(m_server.create(m_platform, token), XDM::XDM_CAT_TRANSLATION_CREATE_FAILED);
    ASSERT_EQ(XLA::xlaGetAccessToken(req, reply), 1);
    // The library comes back clear although no command was open, so create itself has to take the
    // token back when the shared table refuses it.
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
    ASSERT_TRUE(XDM::ShmCachedTbl::attach(false));
    EXPECT_EQ(m_server.create(m_platform, token), XDM_CAT_SUCCESS);
    ASSERT_EQ(XLA::xlaGetAccessToken(req, reply), 1);
    EXPECT_EQ(reply.m_onsEpId, 301);
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 1);
    // The same digest a second time is a conflict, even though this token was created outside a
    // command.
    EXPECT_EQ(m_server.create(m_platform, token), XDM::XDM_CAT_TRANSLATION_CONFLICT);
    EXPECT_EQ(m_server.remove(m_platform, token, false), XDM_CAT_SUCCESS);
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 0);
    // A removal the library refuses leaves the shared table alone.
    ASSERT_EQ(m_server.create(m_platform, token), XDM_CAT_SUCCESS);
    XLA::XlaTblAccessToken bad = token;
    std::strcpy(bad.m_token, "not-a-digest");
    EXPECT_EQ(m_server.remove(m_platform, bad, false), XDM::XDM_CAT_TRANSLATION_INVALID);
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 1);
    // The malformed text refused two lines above is accepted here: with the flag set all tokens
    // are removed, and the text of the one passed in does not matter.
    EXPECT_EQ(m_server.remove(m_platform, bad, true), XDM_CAT_SUCCESS);
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 0);
    ASSERT_EQ(XLA::xlaGetAccessToken(req, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
}

TEST_F(XdmTranslationWrites, TheFeatureMapIsWrittenOnlyWhileTranslationIsActive)
{
    const std::map<uint32_t, bool> features{{77, true}, {78, false}};
    m_server.setTranslationActive(false);
    // An inactive server reports success without writing, so the return code does not tell whether
    // the map was stored.
    EXPECT_EQ(m_server.loadFeaturesMap(m_platform, features), XDM_CAT_SUCCESS);
    EXPECT_EQ(XLA::XlaZoneTblModifier::featureOn(77), 0);
    m_server.setTranslationActive(true);
    EXPECT_EQ(m_server.loadFeaturesMap(m_platform, features), XDM_CAT_SUCCESS);
    // Feature 77 read 0 after the inactive load and reads 1 now, so it was this load that wrote
    // it. Feature 78 is listed as off and reads 0.
    EXPECT_EQ(XLA::XlaZoneTblModifier::featureOn(77), 1);
    EXPECT_EQ(XLA::XlaZoneTblModifier::featureOn(78), 0);
    // It counts no translation access.
    EXPECT_EQ(m_platform.getTranslationAccessCount(), 0);
}
