// Host name resolution: the order IP literal, responsible domains, cache, resolver; building the
// responsible-domain list with its reports; the cache with drops and name-service caching; black-listed
// names; contact lists; the own-host test; the cache dump file and its name.
#include "FqdnRes.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "cIPAddress.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnTrace.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
class FqdnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(cSipBlackListFQDN::attachFqdnResolver(), 0);
        sipCmnControl.setVirtualAddresses("198.51.100.10", "2001:db8::10", "198.51.100.11", "");
        sipCmnControl.setUseNSCDForDNSLookup(false);
        buildLocalYocFqdnResolverMap("");
        FQDNRES::setResolver([this](const std::string& name, std::vector<std::string>& out) {
            {
                // The concurrency test resolves from several threads at once.
                std::lock_guard<std::mutex> lock(m_callsMutex);
                ++m_calls[name];
            }
            if (name == "two.example.com")
            {
                out = m_answer;
                return 0;
            }
            return EAI_NONAME;
        });
    }
    void TearDown() override
    {
        FQDNRES::setResolver(nullptr);
        for (const char* n : {"two.example.com", "localhost"})
            dropFqdnFromMap(n);
        buildLocalYocFqdnResolverMap("");
        sipCmnControl.setUseNSCDForDNSLookup(false);
        sipCmnControl.setVirtualAddresses("", "", "", "");
    }

    static std::string hosts(const cSocketData& d) { return std::string(d.m_host1) + "|" + d.m_host2; }

    std::mutex m_callsMutex;
    std::map<std::string, int> m_calls;
    std::vector<std::string> m_answer = {"192.0.2.1", "192.0.2.2"};
};
} // namespace

TEST_F(FqdnTest, IpLiteralIsTakenAsItStands)
{
    for (const char* literal : {"192.0.2.77", "2001:db8::77"})
    {
        cSocketData d;
        d.m_port1 = 5070;
        d.m_timeStamp = 12;
        ASSERT_EQ(sipGet_A_RecordsfromMap(literal, d, "test"), 0) << literal;
        EXPECT_EQ(d.m_count, 1);
        EXPECT_STREQ(d.m_host1, literal);
        EXPECT_EQ(d.m_port1, 5070);
        EXPECT_EQ(d.m_timeStamp, 12u);
    }
    EXPECT_TRUE(m_calls.empty());
    cSocketData d;
    EXPECT_EQ(sipGet_A_RecordsfromMap(nullptr, d, nullptr), 1);
}

TEST_F(FqdnTest, ResponsibleDomainsMatchBySuffix)
{
    buildLocalYocFqdnResolverMap("bb.cc:A<198.51.100.10;198.51.100.11>,xx.bb.cc:A<2001:db8::10>");
    for (const char* name : {"a.bb.cc", "BB.CC", "abb.cc", "xx.bb.cc"})
    {
        cSocketData d;
        ASSERT_EQ(sipGet_A_RecordsfromMap(name, d, "test"), 0) << name;
        EXPECT_EQ(d.m_count, 2) << name;  // the first entry wins over the longer one
        EXPECT_EQ(hosts(d), "198.51.100.10|198.51.100.11") << name;
    }
    cSocketData d;
    EXPECT_EQ(sipGet_A_RecordsfromMap("cc", d, "test"), 1);
    EXPECT_EQ(d.m_count, 0);
    EXPECT_EQ(m_calls["cc"], 1);
}

TEST_F(FqdnTest, DomainEntriesThatDoNotParseAddNothingAndReportNothing)
{
    cSipTestLog log;
    for (const char* value : {"b.c:A<198.51.100.10>", "bb.cc:a<198.51.100.10>", "bb.cc:A<198.51.100.10;198.51.100.11",
                              "bbcc:A<198>", "bb.cc", "bb.cc:A198.51.100.10>", "bb.cc:A<>", ",,"})
    {
        buildLocalYocFqdnResolverMap(value);
        EXPECT_TRUE(m_yocWildCardFqdns.empty()) << value;
    }
    EXPECT_EQ(log.count("Bad Quv/Sip/WildcardedResponsibleDomains"), 0u);
}

// Every piece before a comma is parsed, an empty one too, and writes its entry line;
// the text after the last comma only when there is any.
TEST_F(FqdnTest, EveryPieceBeforeACommaIsParsedTheLastOnlyWhenNotEmpty)
{
    cSipTestLog log;  // a log directory of this test: the trace file too
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    const auto traceText = [] {
        std::ifstream in(OpRttTraceFilePath());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto occurrences = [](const std::string& text, const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    const struct
    {
        const char* value;
        std::size_t emptyEntryLines;
        std::size_t bbEntryLines;
        std::size_t entries;
    } cases[] = {
        {",,", 2, 0, 0},
        {"bb.cc:A<198.51.100.10>,", 0, 1, 1},
        {",bb.cc:A<198.51.100.10>,,jj.kk:A<198.51.100.11>", 2, 1, 2},
        {"bb.cc:A<198.51.100.10>", 0, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_INFO);
        const std::size_t before = traceText().size();
        buildLocalYocFqdnResolverMap(c.value);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        const std::string lines = traceText().substr(before);
        EXPECT_EQ(occurrences(lines, "] fqdnEntry:[]"), c.emptyEntryLines) << lines;
        EXPECT_EQ(occurrences(lines, "] fqdnEntry:[bb.cc:A<198.51.100.10>]"), c.bbEntryLines) << lines;
        EXPECT_EQ(m_yocWildCardFqdns.size(), c.entries);
    }
    OpRttReopen();
}

TEST_F(FqdnTest, DomainEntriesWithForeignAddressesAreCutAndReported)
{
    cSipTestLog log;
    const struct
    {
        const char* value;
        int count;
        const char* hosts;
        bool reported;
    } cases[] = {
        {"dd.ee:A<198.51.100.10;203.0.113.1>", 1, "198.51.100.10|", true},
        {"dd.ee:A<203.0.113.1;198.51.100.11>", 1, "198.51.100.11|", true},
        {"dd.ee:A<203.0.113.1;203.0.113.2>", 0, "", true},
        {"dd.ee:A<dd.ee>", 0, "", true},  // a name is not an address literal
        {"dd.ee:A<2001:db8::10>", 1, "2001:db8::10|", false},
    };
    for (const auto& c : cases)
    {
        const std::size_t before = log.count("Bad Quv/Sip/WildcardedResponsibleDomains. FQDN [dd.ee]");
        buildLocalYocFqdnResolverMap(c.value);
        ASSERT_EQ(m_yocWildCardFqdns.size(), c.count ? 1u : 0u) << c.value;
        if (c.count)
        {
            EXPECT_EQ(m_yocWildCardFqdns[0].m_socketData.m_count, c.count) << c.value;
            EXPECT_EQ(hosts(m_yocWildCardFqdns[0].m_socketData), c.hosts) << c.value;
        }
        EXPECT_EQ(log.count("Bad Quv/Sip/WildcardedResponsibleDomains. FQDN [dd.ee]") > before, c.reported)
            << c.value;
    }
}

// Each given address of an entry is put to the own-host test before the literal test: a name of
// this system is asked about (the test writes its line) and then refused as no literal.
TEST_F(FqdnTest, EveryGivenDomainAddressIsPutToTheOwnHostTest)
{
    cSipTestLog log;  // a log directory of this test: the trace file too
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    const auto traceText = [] {
        std::ifstream in(OpRttTraceFilePath());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    sipCmnControl.setOwnHostName("sip.node.example");
    const struct
    {
        const char* value;
        std::size_t entries;
        bool reported;
    } cases[] = {
        {"dd.ee:A<sip.node.example>", 0, true},
        {"dd.ee:A<198.51.100.10;sip.node.example>", 1, true},
        {"dd.ee:A<sip.node.example;198.51.100.11>", 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::size_t reports = log.count("Bad Quv/Sip/WildcardedResponsibleDomains. FQDN [dd.ee]");
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR);
        const std::size_t before = traceText().size();
        buildLocalYocFqdnResolverMap(c.value);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        const std::string lines = traceText().substr(before);
        EXPECT_NE(lines.find("] isSameHostAsWiB: host [sip.node.example] AddrType ["), std::string::npos) << lines;
        EXPECT_NE(lines.find("] result [1]"), std::string::npos) << lines;
        EXPECT_EQ(m_yocWildCardFqdns.size(), c.entries);
        if (c.entries)
            EXPECT_EQ(m_yocWildCardFqdns[0].m_socketData.m_count, 1);
        EXPECT_EQ(log.count("Bad Quv/Sip/WildcardedResponsibleDomains. FQDN [dd.ee]") > reports, c.reported);
    }
    sipCmnControl.setOwnHostName("");
    OpRttReopen();
}

TEST_F(FqdnTest, LongEntryIsSkippedOthersKept)
{
    const std::string longEntry = std::string(480, 'x') + ".ff.gg:A<198.51.100.10>";  // 500 characters or more
    ASSERT_GE(longEntry.size(), 500u);
    buildLocalYocFqdnResolverMap("Hh.Ii:A<198.51.100.10>," + longEntry + ",jj.kk:A<198.51.100.11>");
    ASSERT_EQ(m_yocWildCardFqdns.size(), 2u);
    EXPECT_EQ(m_yocWildCardFqdns[0].m_fqdn, "hh.ii");
    EXPECT_EQ(m_yocWildCardFqdns[0].m_fqdnLen, 5u);
    EXPECT_EQ(m_yocWildCardFqdns[1].m_fqdn, "jj.kk");
}

TEST_F(FqdnTest, CacheServesUntilDropped)
{
    cSocketData first;
    ASSERT_EQ(sipGet_A_RecordsfromMap("Two.Example.com", first, "test"), 0);
    cSocketData second;
    ASSERT_EQ(sipGet_A_RecordsfromMap("two.example.COM", second, "test"), 0);
    EXPECT_EQ(m_calls["two.example.com"], 1);
    EXPECT_EQ(first.m_count, 2);
    EXPECT_EQ(second.m_count, first.m_count);
    EXPECT_EQ(hosts(second), hosts(first));
    EXPECT_EQ(hosts(first), "192.0.2.1|192.0.2.2");
    EXPECT_EQ(first.m_port1, 0);

    dropFqdnFromMap("TWO.example.com");
    m_answer = {"192.0.2.9"};
    cSocketData third;
    ASSERT_EQ(sipGet_A_RecordsfromMap("two.example.com", third, "test"), 0);
    EXPECT_EQ(m_calls["two.example.com"], 2);
    EXPECT_EQ(third.m_count, 1);
    EXPECT_STREQ(third.m_host1, "192.0.2.9");
    dropFqdnFromMap(nullptr);
    dropFqdnFromMap("never.example.com");
}

TEST_F(FqdnTest, NameServiceCachingBypassesTheCache)
{
    sipCmnControl.setUseNSCDForDNSLookup(true);
    cSocketData d;
    ASSERT_EQ(sipGet_A_RecordsfromMap("two.example.com", d, "test"), 0);
    ASSERT_EQ(sipGet_A_RecordsfromMap("two.example.com", d, "test"), 0);
    EXPECT_EQ(m_calls["two.example.com"], 2);
    sipCmnControl.setUseNSCDForDNSLookup(false);
    EXPECT_TRUE(m_socketData.m_map.empty());
}

TEST_F(FqdnTest, FailuresLeaveTheCacheAndTheResultAlone)
{
    cSocketData d;
    EXPECT_EQ(sipGet_A_RecordsfromMap("gone.example.com", d, "test"), 1);
    EXPECT_EQ(d.m_count, 0);
    EXPECT_EQ(sipGet_A_RecordsfromMap("gone.example.com", d, "test"), 1);
    EXPECT_EQ(m_calls["gone.example.com"], 1);  // listed: not asked again
    EXPECT_EQ(sipGet_A_RecordsfromMap("host.example.1com", d, "test"), 1);
    EXPECT_EQ(m_calls.count("host.example.1com"), 0u);  // refused before the resolver
    EXPECT_TRUE(m_socketData.m_map.empty());

    cIPAddress a[2];
    eFqdnCmnError error = FQDN_CMN_NO_ERROR;
    int count = 2;
    EXPECT_TRUE(cSipBlackListFQDN::resolveFqdn("host.example.1com", "t", a, error, &count));
    EXPECT_EQ(error, FQDN_CMN_SYNTAX_ERROR);
    error = FQDN_CMN_NO_ERROR;
    EXPECT_TRUE(cSipBlackListFQDN::resolveFqdn("gone.example.com", "t", a, error, &count));
    EXPECT_EQ(error, FQDN_CMN_RESOLVE_FAILED);
    EXPECT_TRUE(cSipBlackListFQDN::resolveFqdn(nullptr, "t", a, error, &count));
}

TEST_F(FqdnTest, SystemResolver)
{
    FQDNRES::setResolver(nullptr);
    cSocketData d;
    ASSERT_EQ(sipGet_A_RecordsfromMap("localhost", d, "test"), 0);
    EXPECT_GE(d.m_count, 1);
    const std::string first = d.m_host1;
    EXPECT_TRUE(first == "127.0.0.1" || first == "::1") << first;
    cSocketData bad;
    EXPECT_EQ(sipGet_A_RecordsfromMap("nonexistent.invalid", bad, "test"), 1);
    EXPECT_EQ(m_socketData.m_map.count("nonexistent.invalid"), 0u);
}

TEST_F(FqdnTest, ContactListResolution)
{
    _sContactInfo contacts[3];
    std::strcpy(contacts[0].m_host, "192.0.2.50");
    contacts[0].m_sipsFlag = 1;
    std::strcpy(contacts[1].m_host, "two.example.com");
    contacts[1].m_port = 5090;
    std::strcpy(contacts[2].m_host, "2001:db8::5");
    sConnectionIp out[6];
    int written = -1;
    eFqdnCmnError error = FQDN_CMN_NO_ERROR;
    ASSERT_EQ(sipGetIpAddrFromDns(contacts, out, 3, written, "test", error), 0);
    ASSERT_EQ(written, 4);
    EXPECT_STREQ(out[0].m_host, "192.0.2.50");
    EXPECT_EQ(out[0].m_port, 5061);
    EXPECT_STREQ(out[1].m_host, "192.0.2.1");
    EXPECT_STREQ(out[2].m_host, "192.0.2.2");
    EXPECT_EQ(out[2].m_port, 5090);
    EXPECT_STREQ(out[3].m_host, "2001:db8::5");
    EXPECT_EQ(out[3].m_port, 5060);

    std::strcpy(contacts[1].m_host, "gone.example.com");
    EXPECT_EQ(sipGetIpAddrFromDns(contacts, out, 3, written, "test", error), 1);
    EXPECT_EQ(written, 1);  // the elements before the failure stay
    EXPECT_EQ(error, FQDN_CMN_RESOLVE_FAILED);
}

TEST_F(FqdnTest, OwnHostTest)
{
    sipCmnControl.setOwnHostName("sip.Node.example");
    sipCmnControl.setDnsSrvName(2, "_sip._udp.node.example");
    EXPECT_TRUE(sipCmnControl.isSameHostAsWiB("198.51.100.10", "t", false));
    EXPECT_TRUE(sipCmnControl.isSameHostAsWiB("2001:db8::10", "t", false));
    EXPECT_TRUE(sipCmnControl.isSameHostAsWiB("198.51.100.11", "t", false));
    EXPECT_FALSE(sipCmnControl.isSameHostAsWiB("198.51.100.12", "t", true));
    EXPECT_TRUE(sipCmnControl.isSameHostAsWiB("SIP.node.example", "t", false));
    EXPECT_TRUE(sipCmnControl.isSameHostAsWiB("_SIP._udp.node.example", "t", false));
    EXPECT_FALSE(sipCmnControl.isSameHostAsWiB("", "t", true));

    buildLocalYocFqdnResolverMap("mine.example:A<198.51.100.10>");
    EXPECT_FALSE(sipCmnControl.isSameHostAsWiB("a.mine.example", "t", false));
    EXPECT_TRUE(sipCmnControl.isSameHostAsWiB("a.mine.example", "t", true));
    EXPECT_FALSE(sipCmnControl.isSameHostAsWiB("two.example.com", "t", true));
    sipCmnControl.setOwnHostName("");
    sipCmnControl.setDnsSrvName(2, "");
}

TEST_F(FqdnTest, DumpFile)
{
    const std::string dir = vyttest::makeTempDirForProcess("fqdndump_");
    ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
    const std::string file = dir + "/ep.fqdn.uagate1.result.txt";

    m_socketData.saveFile("uagate1");  // an empty cache: the file is made, nothing written
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);

    cSocketData d;
    ASSERT_EQ(sipGet_A_RecordsfromMap("two.example.com", d, "test"), 0);
    m_socketData.saveFile("uagate1");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("-----------------\nSOCKET FQDN MAP\n-----------------\n"
                               "fqdn                    host:port              timestamp\n"
                               "two.example.com    192.0.2.1  192.0.2.2 ",
                               0),
              0u)
        << text.str();
    EXPECT_EQ(text.str().back(), '\n');

    // The alias names a file, never a path.
    for (const char* alias : {"../escape", "a/b", "..", "", "x y"})
        m_socketData.saveFile(alias);
    EXPECT_FALSE(std::filesystem::exists(dir + "/../escape"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path() / "ep.fqdn..result.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}), 1);

    // A long alias is cut so that the file name keeps its ending within 49 characters.
    m_socketData.saveFile(std::string(60, 'a'));
    EXPECT_TRUE(std::filesystem::exists(dir + "/ep.fqdn." + std::string(30, 'a') + ".result.txt"));
    ::unsetenv("VYT_LOG_DIR");
}

TEST_F(FqdnTest, ConcurrentLookupsDropsAndRebuilds)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
            {
                cSocketData d;
                if (t == 0)
                    buildLocalYocFqdnResolverMap(i % 2 ? "mine.example:A<198.51.100.10>" : "");
                else if (t == 1)
                    dropFqdnFromMap("two.example.com");
                else
                    EXPECT_EQ(sipGet_A_RecordsfromMap("two.example.com", d, "test"), 0);
            }
        });
    for (auto& th : threads)
        th.join();
}

TEST_F(FqdnTest, SettingsReachTheListAndTheResolver)
{
    sipCmnControl.setWildcardedResponsibleDomains("mine.example:A<198.51.100.10>");
    sipCmnControl.setBlacklistedFqdnTimeout(120);
    applyFqdnResolutionSettings();
    ASSERT_EQ(m_yocWildCardFqdns.size(), 1u);
    EXPECT_EQ(FQDNRES::FqdnResBlacklistModifier::getBlacklistTimeout(), 120u);
    sipCmnControl.setBlacklistedFqdnTimeout(-5);
    applyFqdnResolutionSettings();
    EXPECT_EQ(FQDNRES::FqdnResBlacklistModifier::getBlacklistTimeout(), 3600u);
    sipCmnControl.setWildcardedResponsibleDomains("");
    sipCmnControl.setBlacklistedFqdnTimeout(3600);
    applyFqdnResolutionSettings();
    EXPECT_TRUE(m_yocWildCardFqdns.empty());

    const std::string dir = vyttest::makeTempDirForProcess("fqdndump_");
    ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
    sipCmnControl.setOwnAliasName("uagate2");
    dumpFqdnCache();
    EXPECT_TRUE(std::filesystem::exists(dir + "/ep.fqdn.uagate2.result.txt"));
    sipCmnControl.setOwnAliasName("");
    ::unsetenv("VYT_LOG_DIR");
}
