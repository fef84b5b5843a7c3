// The node file parser, the argument splitter, the alias directory text and
// the restart back-off: good input, and bad lines skipped with their number.
#include "../VytNodeConfig.h"
#include "../VytNodeBackoff.h"
#include "../../com/VytAliasDirectory.h"

#include <gtest/gtest.h>

using namespace vyt::node;

TEST(VytNodeConfig, ReadsEveryKindOfLine)
{
    std::vector<std::string> errors;
    const sNodeConfig cfg = parseNodeConfig("# a node\n"
                                            "node 2\n"
                                            "partner 127.0.0.1:7301\n"
                                            "listen 0.0.0.0:7302\n"
                                            "secret-file etc/pair.secret\n"
                                            "shutdown-timeout 2500\r\n"
                                            "role-hold 1500\n"
                                            "admin-login operator\n"
                                            "admin-password-file /etc/adm.pw\n"
                                            "program uce1 norestart /bin/callcored -a \"ucebk 1\"\n"
                                            "program uagate11 /bin/uagate\n"
                                            "alias ucerr roundrobin uce1 uce2 uce3@1\n"
                                            "alias uagate_G1 backup uagate11 uagate12@1\n"
                                            "queue ctigate_sq1 off\n",
                                            errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(cfg.nodeId, 2);
    EXPECT_EQ(cfg.partner, "127.0.0.1:7301");
    EXPECT_EQ(cfg.listen, "0.0.0.0:7302");
    EXPECT_EQ(cfg.secretFile, "etc/pair.secret");
    EXPECT_EQ(cfg.shutdownTimeoutMs, 2500);
    EXPECT_EQ(cfg.roleHoldMs, 1500);
    EXPECT_EQ(cfg.adminLogin, "operator");
    EXPECT_EQ(cfg.adminPasswordFile, "/etc/adm.pw");
    const sNodeConfig defaults = parseNodeConfig("", errors);
    EXPECT_EQ(defaults.adminLogin, "vytadm");
    EXPECT_EQ(defaults.roleHoldMs, 6000);
    EXPECT_EQ(defaults.adminPasswordFile, "etc/vytadm-password");
    ASSERT_EQ(cfg.programs.size(), 2u);
    EXPECT_TRUE(cfg.programs[0].noRestart);
    EXPECT_EQ(cfg.programs[0].argv, (std::vector<std::string>{"/bin/callcored", "-a", "ucebk 1"}));
    EXPECT_FALSE(cfg.programs[1].noRestart);
    ASSERT_EQ(cfg.aliases.size(), 2u);
    EXPECT_EQ(cfg.aliases[0].kind, VYT_COM_ALIAS_ROUNDROBIN);
    EXPECT_EQ(cfg.aliases[0].members[2].name, "uce3");
    EXPECT_EQ(cfg.aliases[0].members[2].nodeId, 1);
    EXPECT_EQ(cfg.aliases[0].members[0].nodeId, 0);
    ASSERT_EQ(cfg.queues.size(), 1u);
    EXPECT_FALSE(cfg.queues[0].on);
}

TEST(VytNodeConfig, BadLinesAreReportedAndSkipped)
{
    const struct
    {
        const char* line;
        const char* problem;
    } cases[] = {
        {"node 3", "node takes 1 or 2"},
        {"shutdown-timeout -1", "shutdown-timeout"},
        {"role-hold", "role-hold takes milliseconds"},
        {"role-hold 600001", "role-hold takes milliseconds"},
        {"program", "valid logical name"},
        {"program ../x /bin/true", "valid logical name"},
        {"program p1", "no command"},
        {"program p1 norestart", "no command"},
        {"alias a sideways m1", "backup or roundrobin"},
        {"alias a backup m1 m2 m3", "at most"},
        {"alias a backup bad/name", "bad member"},
        {"queue", "valid name"},
        {"queue q maybe", "on or off"},
        {"program p1 \"/bin/true", "quotes"},
        {"frobnicate", "unknown keyword"},
        {"secret short", "at least 16"},
        {"listen", "one address"},
        {"admin-login", "admin-login takes one name"},
        {"admin-login a b", "admin-login takes one name"},
        {"admin-password-file", "admin-password-file takes one path"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> errors;
        const sNodeConfig cfg = parseNodeConfig(std::string("node 1\n") + c.line + "\nprogram ok /bin/true\n", errors);
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0].rfind("line 2: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.problem), std::string::npos) << errors[0];
        ASSERT_FALSE(cfg.programs.empty());
        EXPECT_EQ(cfg.programs.back().name, "ok");
    }
}

TEST(VytNodeConfig, AliasDirectoryTextRoundTripsAndSkipsBadLines)
{
    vyt::com::cAliasDirectory dir;
    EXPECT_EQ(dir.parse("alias a backup p@1:4:1 s@2:1:2\n"
                        "alias b roundrobin x@1:4:0\n"
                        "alias c backup p@3:4:1\n"       // node 3 does not exist
                        "alias d backup p@1:4\n"         // role missing
                        "alias a roundrobin z@1:4:0\n"   // given twice
                        "garbage\n"),
              4);
    ASSERT_EQ(dir.aliases().size(), 2u);
    vyt::com::cAliasDirectory again;
    EXPECT_EQ(again.parse(dir.format()), 0);
    ASSERT_NE(again.find("a"), nullptr);
    EXPECT_EQ(again.find("a")->members[1].nodeId, 2);
    EXPECT_EQ(again.find("a")->members[1].role, VYT_COM_ROLE_SECONDARY);
    EXPECT_EQ(again.find("b")->kind, VYT_COM_ALIAS_ROUNDROBIN);
}

TEST(VytNodeConfig, RestartBacksOffForAProgramThatKeepsFailing)
{
    EXPECT_EQ(restartDelay(0).count(), 0);
    EXPECT_EQ(restartDelay(1).count(), 0);
    EXPECT_EQ(restartDelay(2).count(), 200);
    EXPECT_EQ(restartDelay(3).count(), 400);
    EXPECT_EQ(restartDelay(7).count(), 6400);
    EXPECT_EQ(restartDelay(8).count(), 10000);
    EXPECT_EQ(restartDelay(100).count(), 10000);
}

TEST(VytNodeConfig, PairSecretIsTakenButNeverRepeatedInAnError)
{
    std::vector<std::string> errors;
    const sNodeConfig good = parseNodeConfig("secret 0123456789abcdef-ok\n", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(good.secret, "0123456789abcdef-ok");
    parseNodeConfig("secret too-short-15c\nsecret two words-of-it\n", errors);
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& e : errors)
    {
        EXPECT_EQ(e.find("too-short"), std::string::npos) << e;
        EXPECT_EQ(e.find("words-of-it"), std::string::npos) << e;
    }
}

TEST(VytNodeConfig, AliasDirectoryCarriesThePairLinkState)
{
    vyt::com::cAliasDirectory dir;
    dir.setPartner(2, true);
    vyt::com::cAliasDirectory back;
    EXPECT_EQ(back.parse(dir.format()), 0);
    EXPECT_EQ(back.partnerNode(), 2);
    EXPECT_TRUE(back.partnerUp());
    EXPECT_EQ(back.parse("partner 3 up\npartner 1 sideways\n"), 2);
    EXPECT_EQ(back.partnerNode(), 0);
    EXPECT_FALSE(back.partnerUp());
}

TEST(VytNodeConfig, SharedAddressTakesAnIPv4AddressAPrefixAndAnInterface)
{
    struct
    {
        const char* line;
        bool taken;
        const char* address;
        int prefix;
        const char* interface;
    } const cases[] = {
        {"shared-address 10.77.0.10/24 swA", true, "10.77.0.10", 24, "swA"},
        {"shared-address 192.0.2.7 eth0.12", true, "192.0.2.7", 32, "eth0.12"},
        {"shared-address 10.77.0.10/33 swA", false, "", 32, ""},
        {"shared-address 10.77.0.10/ swA", false, "", 32, ""},
        {"shared-address 2001:db8::1 swA", false, "", 32, ""},
        {"shared-address 10.77.0.10 sw;rm", false, "", 32, ""},
        {"shared-address 10.77.0.10 an-interface-name-too-long", false, "", 32, ""},
        {"shared-address 10.77.0.10", false, "", 32, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::vector<std::string> errors;
        const sNodeConfig cfg = parseNodeConfig(std::string(c.line) + "\n", errors);
        EXPECT_EQ(errors.empty(), c.taken);
        EXPECT_EQ(cfg.sharedAddress.address, c.address);
        EXPECT_EQ(cfg.sharedAddress.prefix, c.prefix);
        EXPECT_EQ(cfg.sharedAddress.interface, c.interface);
    }
    std::vector<std::string> errors;
    parseNodeConfig("shared-address 10.0.0.1 a\nshared-address 10.0.0.2 b\n", errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("twice"), std::string::npos);
}
