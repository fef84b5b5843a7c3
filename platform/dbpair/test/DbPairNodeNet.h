// A node pair on one machine as two machines would be, for the tests that
// run one: each node in a network namespace of its own (a cable between the
// two, 10.79.0.1 and 10.79.0.2, nothing else), each with its own node
// directory, password file and PostgreSQL server under its dbpaird (the
// node file's first lines), no file shared. Needs root, a postgres account,
// the server's programs and network namespaces; make() says why not.
#pragma once

#include "DbPgControl.h"

#include "DbPairTestSql.h"
#include "VytTestDirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace dbpairtest
{
inline const char* const kNodeAddress[2] = {"10.79.0.1", "10.79.0.2"};

inline int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r"))
    {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

class cDbPairNet
{
public:
    ~cDbPairNet() { destroy(); }

    // The two namespaces and their cable, under a tag of this process; the
    // node directories made below `dir`. Why the pair cannot be had here,
    // or "".
    std::string make(const std::string& dir, const std::string& prefix = "dbp")
    {
        if (const std::string why = takeServerAccount(); !why.empty())
            return why;
        const std::string tag = std::to_string(::getpid());
        m_ns[0] = prefix + "A" + tag;
        m_ns[1] = prefix + "B" + tag;
        const std::vector<std::string> commands = {
            "ip netns add " + m_ns[0], "ip netns add " + m_ns[1],
            "ip -n " + m_ns[0] + " link add eth0 type veth peer name eth0 netns " + m_ns[1],
            "ip -n " + m_ns[0] + " link set lo up", "ip -n " + m_ns[1] + " link set lo up",
            "ip -n " + m_ns[0] + " addr add " + m_address[0] + "/24 dev eth0",
            "ip -n " + m_ns[1] + " addr add " + m_address[1] + "/24 dev eth0",
            "ip -n " + m_ns[0] + " link set eth0 up", "ip -n " + m_ns[1] + " link set eth0 up"};
        m_made = true;
        for (const std::string& c : commands)
            if (shell(c) != 0)
                return "network namespaces cannot be made here (\"" + c + "\" failed)";
        if (::chmod(dir.c_str(), 0755) != 0)
            return "the test's directory cannot be opened to the server's account";
        for (int id = 1; id <= 2; ++id)
            m_nodeDir[id - 1] = dir + "/node" + std::to_string(id);
        return makeNodeFiles(true);
    }

    // The machines' addresses on their cable, before make (10.79.0.1 and
    // 10.79.0.2 unless set): those of an example that names its own.
    void setAddresses(const std::string& node1, const std::string& node2)
    {
        m_address[0] = node1;
        m_address[1] = node2;
    }

    // The same in namespaces, node directories and addresses of the
    // caller's, which stay the caller's to remove (the node directories
    // exist; their parents must be open to the server's account); the pair
    // link's secret is the caller's too.
    std::string adopt(const std::string (&dirs)[2], const std::string (&ns)[2], const std::string (&addresses)[2])
    {
        if (const std::string why = takeServerAccount(); !why.empty())
            return why;
        for (int i = 0; i < 2; ++i)
        {
            m_nodeDir[i] = dirs[i];
            m_ns[i] = ns[i];
            m_address[i] = addresses[i];
            if (::chmod(dirs[i].c_str(), 0755) != 0)
                return "the node directory cannot be opened to the server's account";
        }
        return makeNodeFiles(false);
    }

private:
    // The server's programs and account ("" when both are there).
    std::string takeServerAccount()
    {
        if (dbpair::findServerBinDir().empty())
            return "no PostgreSQL server programs";
        const passwd* pw = ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
        if (::geteuid() != 0 || pw == nullptr)
            return "network namespaces and the server's account need root and a postgres account";
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        return "";
    }

    std::string makeNodeFiles(bool withSecret)
    {
        std::random_device random;
        const std::string password = "p" + std::to_string(random()) + std::to_string(random());
        const std::string secret = "s" + std::to_string(random()) + std::to_string(random()) + "0123456789";
        for (int id = 1; id <= 2; ++id)
        {
            const std::string node = nodeDir(id);
            for (const std::string& d : {node, node + "/etc", node + "/log", node + "/run", node + "/data"})
                if (::mkdir(d.c_str(), 0755) != 0 && errno != EEXIST)
                    return "cannot make " + d;
            if (::mkdir((node + "/pg").c_str(), 0700) != 0 || ::chown((node + "/pg").c_str(), m_uid, m_gid) != 0)
                return "cannot make the server's directory of node " + std::to_string(id);
            vyttest::writeFile(node + "/etc/pgpass", "*:*:*:dbpair:" + password + "\n");
            if (withSecret)
                vyttest::writeFile(node + "/etc/pair.secret", secret + "\n");
            if (::chmod((node + "/etc/pgpass").c_str(), 0600) != 0 ||
                ::chown((node + "/etc/pgpass").c_str(), m_uid, m_gid) != 0 ||
                (withSecret && ::chmod((node + "/etc/pair.secret").c_str(), 0600) != 0))
                return "cannot protect the password files of node " + std::to_string(id);
        }
        return "";
    }

public:
    // Every process of both namespaces ended, the namespaces removed (those
    // this one made).
    void destroy()
    {
        if (!m_made)
            return;
        for (int id = 1; id <= 2; ++id)
            loseNode(id);
        for (std::string& ns : m_ns)
            if (!ns.empty())
            {
                shell("ip netns del " + ns);
                ns.clear();
            }
        m_made = false;
    }

    const std::string& ns(int id) const { return m_ns[id - 1]; }
    std::string nodeDir(int id) const { return m_nodeDir[id - 1]; }

    // The node file's lines of the pair link and of the node's database
    // server under its dbpaird.
    std::string nodeFileHead(int id) const
    {
        return "node " + std::to_string(id) + "\n" +
               (id == 1 ? "listen " + m_address[0] + ":7100\n" : "partner " + m_address[0] + ":7100\n") +
               "secret-file etc/pair.secret\nrole-hold 1000\nshutdown-timeout 20000\n" + serverLines(id);
    }
    // The node file's lines of the node's database server alone.
    std::string serverLines(int id) const
    {
        const std::string self = "dbpaird";
        const std::string other = "dbpaird@" + std::to_string(3 - id);
        return "program dbpaird " DBPAIRD_PROGRAM " " + serverArguments(id) + "\nalias DbPairAlias backup " +
               (id == 1 ? self + " " + other : other + " " + self) + "\n";
    }
    std::string serverArguments(int id) const
    {
        const std::string node = nodeDir(id);
        return "--data " + node + "/pg/data --socket-dir " + node + "/pg --log " + node + "/pg/server.log --listen " +
               m_address[id - 1] + ":5432 --partner " + m_address[2 - id] + ":5432 --user dbpair --passfile " +
               node + "/etc/pgpass --interval 200";
    }
    // The node's own server, by its local socket.
    std::string local(int id) const
    {
        return "host=" + nodeDir(id) + "/pg port=5432 dbname=postgres user=dbpair passfile=" + nodeDir(id) +
               "/etc/pgpass connect_timeout=2";
    }
    // What the node's programs are given: both servers, the node's own
    // first (once the other machine is lost, a connection made anew finds
    // the promoted server without first waiting for the lost one), the
    // writable one taken.
    std::string programsUrl(int id) const
    {
        return "host=" + m_address[id - 1] + "," + m_address[2 - id] +
               " port=5432,5432 dbname=postgres user=dbpair passfile=" + nodeDir(id) +
               "/etc/pgpass target_session_attrs=read-write connect_timeout=2 keepalives_idle=5 keepalives_interval=1 "
               "keepalives_count=5 tcp_user_timeout=10000";
    }

    // Runs a program in the node's namespace with the node's directory and
    // the environment's additions: its exit status and its output in `out`;
    // without `wait` its process id at once (the leader of a process group
    // of its own).
    int runIn(int id, const std::vector<std::string>& args, const std::vector<std::string>& env, std::string& out,
              bool wait = true)
    {
        const std::string outFile = nodeDir(id) + "/log/run-" + std::to_string(++m_runs) + ".out";
        const std::string path = "/run/netns/" + m_ns[id - 1];
        const std::string node = nodeDir(id);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int ns = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                ::_exit(125);
            const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0)
            {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::setpgid(0, 0);
            ::setenv("VYT_NODE_DIR", node.c_str(), 1);
            for (const char* v : {"VYT_NODE_ID", "VYT_LOGICAL_NAME", "VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE",
                                  "VYT_NODE_FILE"})
                ::unsetenv(v);
            for (const std::string& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (!wait)
            return pid;
        int status = 0;
        ::waitpid(pid, &status, 0);
        out = vyttest::readFile(outFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    // Node 1's database made, the pair's first primary ("" or what failed).
    std::string initFirstPrimary()
    {
        std::string out;
        std::istringstream words(serverArguments(1));
        std::vector<std::string> init = {DBPAIRD_PROGRAM, "init"};
        for (std::string w; words >> w;)
            init.push_back(w);
        if (runIn(1, init, {}, out) != 0)
            return "dbpaird init failed: " + out;
        return keepSharedMemoryInDataDir(nodeDir(1) + "/pg/data") ? "" : "cannot complete the test server's settings";
    }

    // Node `id`'s server started as its dbpaird would (its settings file
    // written, in its namespace) before the node starts, so that the node's
    // programs find it from their first statement ("" or what failed); the
    // node's dbpaird then finds it running.
    std::string startServer(int id)
    {
        const std::string node = nodeDir(id);
        dbpair::sPgPairConfig cfg;
        cfg.dataDir = node + "/pg/data";
        cfg.socketDir = node + "/pg";
        cfg.logFile = node + "/pg/server.log";
        cfg.listenHost = m_address[id - 1];
        cfg.partnerHost = m_address[2 - id];
        cfg.user = "dbpair";
        cfg.passFile = node + "/etc/pgpass";
        cfg.nodeId = id;
        cfg.uid = m_uid;
        cfg.gid = m_gid;
        const std::string path = "/run/netns/" + m_ns[id - 1];
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int ns = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
                ::_exit(125);
            dbpair::cPgServerControl control(cfg);
            std::string why;
            ::_exit(control.start(why) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "the server of node " + std::to_string(id) +
                                                                        " did not start (" + cfg.logFile + ")";
    }

    std::string sqlOn(int id, const std::string& statement) const { return sql(local(id), statement); }
    bool isPrimary(int id) const { return sqlOn(id, "select pg_is_in_recovery()") == "f"; }
    // Waits until node `id`'s primary commits synchronously to the other's
    // standby, and the other's dbpaird has seen its standby caught up (its
    // last state line says so): from then on the standby may take over alone.
    bool waitSynchronous(int id, int timeoutMs = 90000) const
    {
        const std::string other = "node" + std::to_string(3 - id);
        return vyttest::waitUntil(
            [&] {
                const std::string log = vyttest::readFile(nodeDir(3 - id) + "/log/dbpaird.out");
                const std::size_t state = log.rfind("dbpaird: server ");
                const std::size_t end = state == std::string::npos ? state : log.find('\n', state);
                return state != std::string::npos &&
                       log.substr(state, end - state).find("caught up with the partner's primary") != std::string::npos &&
                       sqlOn(id, "select sync_state from pg_stat_replication where application_name = '" + other +
                                     "'") == "sync";
            },
            timeoutMs);
    }

    // The machine is lost: every process of its namespace ends at once, and
    // its server's header segment goes with it (DbPairTestSql.h).
    void loseNode(int id)
    {
        if (m_ns[id - 1].empty())
            return;
        for (int round = 0; round < 50; ++round)
        {
            const std::string pids = commandOutput("ip netns pids " + m_ns[id - 1]);
            if (pids.empty())
            {
                removeKilledServerSegment(nodeDir(id) + "/pg/data");
                return;
            }
            std::istringstream in(pids);
            pid_t pid = 0;
            while (in >> pid)
                ::kill(pid, SIGKILL);
            while (::waitpid(-1, nullptr, WNOHANG) > 0)
            {
            }
            vyttest::waitUntil([&] { return commandOutput("ip netns pids " + m_ns[id - 1]) != pids; }, 2000);
        }
    }
    // The node's side of the cable down (the machine answers nothing), or up again.
    bool setCable(int id, bool up) const
    {
        return shell("ip -n " + m_ns[id - 1] + " link set eth0 " + (up ? "up" : "down")) == 0;
    }

    // The controllers' and daemons' logs of both nodes, for a failure.
    std::string logs() const
    {
        std::string text;
        for (int id = 1; id <= 2; ++id)
            text += "node " + std::to_string(id) + ":\n" + vyttest::readFile(nodeDir(id) + "/log/dbpaird.out") +
                    vyttest::readFile(nodeDir(id) + "/log/vytnode.log");
        return text;
    }

private:
    bool m_made = false;
    std::string m_ns[2];
    std::string m_nodeDir[2];
    std::string m_address[2] = {kNodeAddress[0], kNodeAddress[1]};
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    int m_runs = 0;
};
} // namespace dbpairtest
