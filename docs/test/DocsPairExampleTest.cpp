// The two-machine pair of docs/operating.md ("Setting up a pair on two
// machines") run as written on two network namespaces joined by one cable
// (platform/dbpair/test/DbPairNodeNet.h) with the manual's addresses: both
// node files and the store taken from its blocks, its shell blocks run in
// each node's namespace in the order it gives. What the test changes: the
// build tree for /opt/softswitch, each node's directory for /srv/node, and
// each node's own IPC key base appended to its store (the two namespaces
// share this machine's keys, as the manual says two nodes on one machine
// must not). Proves: every program of both node files starts once and
// stays up (node 2's standby uagate12 among them, with the address fail-over
// at its default), the roles are those the page says, node 1's server is the
// primary and node 2's streams from it, the seeding reaches node 2's
// standby, and each group's SIP address answers. Calls across the pair and its losses are the pair suites' own.
#include "DbPairNodeNet.h"
#include "VytTestKeyRange.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The fenced blocks of a markdown text by their info string ("conf
// pair-node1"), each block's lines without the fence's indent.
std::map<std::string, std::string> fencedBlocks(const std::string& text)
{
    std::map<std::string, std::string> blocks;
    std::istringstream in(text);
    std::string line, info, body;
    std::size_t indent = 0;
    bool inside = false;
    while (std::getline(in, line))
    {
        const std::size_t fence = line.find("```");
        const bool blankBefore = fence != std::string::npos && line.find_first_not_of(' ') == fence;
        if (!inside && blankBefore && line.size() > fence + 3)
        {
            inside = true;
            indent = fence;
            info = line.substr(fence + 3);
            body.clear();
        }
        else if (inside && blankBefore && line.size() == fence + 3)
        {
            inside = false;
            blocks[info] = body;
        }
        else if (inside)
            body += (line.size() >= indent ? line.substr(indent) : std::string()) + "\n";
    }
    return blocks;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The logical names of a node file's program lines.
std::vector<std::string> programsOf(const std::string& nodeFile)
{
    std::vector<std::string> names;
    std::istringstream in(nodeFile);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string word, name;
        if (words >> word >> name && word == "program")
            names.push_back(name);
    }
    return names;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The primary a node's alias directory names for an alias ("" none).
std::string primaryOf(const std::string& aliases, const std::string& alias)
{
    std::istringstream in(aliases);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string word, name, kind, primary;
        if (words >> word >> name >> kind >> primary && word == "alias" && name == alias)
            return primary.substr(0, primary.find(':'));
    }
    return "";
}

// An OPTIONS to host:5060 over UDP gets an answer (run in a namespace).
const char* const kOptionsProbe = R"(
import socket, sys, uuid
host = sys.argv[1]
for attempt in range(30):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(1)
    s.bind(("0.0.0.0", 0))
    me = s.getsockname()[1]
    tag = uuid.uuid4().hex[:8]
    msg = (f"OPTIONS sip:{host}:5060 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.2:{me};branch=z9hG4bK{tag}\r\n"
           f"From: <sip:probe@10.0.0.2:{me}>;tag={tag}\r\nTo: <sip:{host}:5060>\r\nCall-ID: {tag}@10.0.0.2\r\n"
           "CSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n")
    s.sendto(msg.encode(), (host, 5060))
    try:
        if s.recv(4096).startswith(b"SIP/2.0 "):
            sys.exit(0)
    except socket.timeout:
        pass
sys.exit(1)
)";

class DocsPairExample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_blocks = fencedBlocks(vyttest::readFile(DOCS_DIR "/operating.md"));
        for (const char* name : {"conf pair-node1", "conf pair-node2", "conf pair-config", "sh pair-each", "sh pair-init",
                                 "sh pair-start", "sh pair-seed"})
            ASSERT_EQ(m_blocks.count(name), 1u) << "docs/operating.md has no block " << name;
        m_dir = vyttest::makeTempDirForProcess("docspair.");
        m_net.setAddresses("10.0.0.1", "10.0.0.2");
        const std::string why = m_net.make(m_dir, "doc");
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    void TearDown() override
    {
        if (const char* keep = std::getenv("DOCSPAIR_KEEP"); keep != nullptr && *keep != '\0')
            dbpairtest::shell("cp -r " + m_dir + " " + keep);
        m_net.destroy();
        for (const uint32_t base : m_keyBases)
            vyttest::removeKeyRange(base);
    }

    // A block of the manual as node `id` runs it: the build tree and the
    // node's directory in place of the manual's.
    std::string block(const std::string& name, int id) const
    {
        return replaceAll(replaceAll(m_blocks.at(name), "/opt/softswitch/", std::string(BUILD_TREE) + "/"), "/srv/node",
                          m_net.nodeDir(id));
    }

    // A shell block run in the node's namespace (bash, stopping at the first
    // failing command): its exit status, its output in `out`.
    int runBlock(const std::string& name, int id, std::string& out)
    {
        const std::string me = id == 1 ? "10.0.0.1" : "10.0.0.2";
        const std::string partner = id == 1 ? "10.0.0.2" : "10.0.0.1";
        return m_net.runIn(id, {"/bin/bash", "-euo", "pipefail", "-c", block(name, id)},
                           {"PAIR_SECRET=" + m_secret, "DB_PASSWORD=" + m_password, "ME=" + me,
                            "PARTNER=" + partner, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                           out);
    }

    std::string logs() const
    {
        std::string text = m_net.logs();
        for (int id = 1; id <= 2; ++id)
            for (const char* file : {"/log/vytnode.console", "/log/uagate11.trc", "/log/uagate12.trc",
                                     "/log/uagate21.trc", "/log/uagate22.trc"})
                text += "--- node " + std::to_string(id) + file + "\n" +
                        vyttest::readFile(m_net.nodeDir(id) + file).substr(0, 20000);
        return text;
    }

    std::map<std::string, std::string> m_blocks;
    std::string m_dir;
    dbpairtest::cDbPairNet m_net;
    std::vector<uint32_t> m_keyBases;
    std::string m_secret = "pair-example-" + std::to_string(::getpid()) + "-secret";
    std::string m_password = "Ex" + std::to_string(::getpid()) + "mpl3Pw";
};
} // namespace

TEST_F(DocsPairExample, TheTwoMachinePairOfTheManualStartsServesAndStreams)
{
    const char* const nodeFiles[2] = {"conf pair-node1", "conf pair-node2"};
    for (int id = 1; id <= 2; ++id)
    {
        const std::string dir = m_net.nodeDir(id);
        const uint32_t base = vyttest::claimNodeKeyRange(static_cast<uint32_t>(::getpid()) + id);
        ASSERT_NE(base, 0u) << "no free IPC key range";
        m_keyBases.push_back(base);
        char keyLine[64];
        std::snprintf(keyLine, sizeof keyLine, "Quv/Sip/ShmKeyBase = 0x%08x\n", base);
        vyttest::writeFile(dir + "/etc/node.conf", block(nodeFiles[id - 1], id));
        vyttest::writeFile(dir + "/etc/config", block("conf pair-config", id) + keyLine);
        std::string out;
        ASSERT_EQ(runBlock("sh pair-each", id, out), 0) << "node " << id << ":\n" << out;
    }
    std::string out;
    ASSERT_EQ(runBlock("sh pair-init", 1, out), 0) << out;
    ASSERT_TRUE(dbpairtest::keepSharedMemoryInDataDir(m_net.nodeDir(1) + "/pg/data"));

    // Node 1, then node 2 once every program of node 1 is ready.
    const auto allReady = [&](int id) {
        for (const std::string& name : programsOf(block(nodeFiles[id - 1], id)))
            EXPECT_TRUE(vyttest::waitUntil(
                [&] {
                    return vyttest::readFile(m_net.nodeDir(id) + "/log/vytnode.log").find(name + " ready") !=
                           std::string::npos;
                },
                120000))
                << "node " << id << " " << name << "\n" << logs();
    };
    ASSERT_EQ(runBlock("sh pair-start", 1, out), 0) << out;
    ASSERT_TRUE(vyttest::waitUntil([&] { return m_net.isPrimary(1); }, 90000)) << logs();
    allReady(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(runBlock("sh pair-start", 2, out), 0) << out;
    ASSERT_TRUE(m_net.waitSynchronous(1)) << logs();
    allReady(2);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(vyttest::waitUntil(
        [&] {
            return vyttest::readFile(m_net.nodeDir(1) + "/run/aliases").find("partner 2 up") != std::string::npos &&
                   vyttest::readFile(m_net.nodeDir(2) + "/run/aliases").find("partner 1 up") != std::string::npos;
        },
        60000))
        << logs();

    // Node 1, started first, serves both groups (its uagate22 took group 2
    // alone and keeps it), and its engine and server are the primaries, on
    // both nodes' word.
    for (int id = 1; id <= 2; ++id)
    {
        const std::string aliases = vyttest::readFile(m_net.nodeDir(id) + "/run/aliases");
        EXPECT_EQ(primaryOf(aliases, "uagate_G1"), "uagate11@1") << "node " << id << "\n" << aliases;
        EXPECT_EQ(primaryOf(aliases, "uagate_G2"), "uagate22@1") << "node " << id << "\n" << aliases;
        EXPECT_EQ(primaryOf(aliases, "ucebk1"), "uce1@1") << "node " << id << "\n" << aliases;
        EXPECT_EQ(primaryOf(aliases, "DbPairAlias"), "dbpaird@1") << "node " << id << "\n" << aliases;
    }

    ASSERT_EQ(runBlock("sh pair-seed", 1, out), 0) << out << logs();
    EXPECT_EQ(m_net.sqlOn(2, "select count(*) from rss_sub_sip where dn in ('2001', '2002')"), "2")
        << "the seeding did not reach node 2's standby";

    // Each group's address answers SIP, asked from node 2's side of the cable.
    for (const char* host : {"10.0.0.1", "10.0.0.2"})
        EXPECT_EQ(m_net.runIn(2, {"/usr/bin/python3", "-c", kOptionsProbe, host}, {}, out), 0)
            << host << " does not answer\n" << out << logs();

    // Each program started once: nothing ended and came back (node 2's
    // standby of group 1 registers at node 1's transport).
    for (int id = 1; id <= 2; ++id)
    {
        const std::string log = vyttest::readFile(m_net.nodeDir(id) + "/log/vytnode.log");
        for (const std::string& name : programsOf(block(nodeFiles[id - 1], id)))
            EXPECT_EQ(occurrences(log, "restarted " + name + " "), 0u) << "node " << id << " " << name << "\n" << log;
        EXPECT_EQ(vyttest::readFile(m_net.nodeDir(id) + "/log/operator.log").find("Failed to register with TTUD"),
                  std::string::npos)
            << vyttest::readFile(m_net.nodeDir(id) + "/log/operator.log");
    }
}
