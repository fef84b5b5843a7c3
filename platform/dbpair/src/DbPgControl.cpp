// The pair database controller's commands through the server's own tools.
#include "DbPgControl.h"

#include <libpq-fe.h>

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace dbpair
{
namespace
{
bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A value of a libpq connection string, quoted.
std::string connValue(const std::string& v)
{
    std::string out = "'";
    for (const char c : v)
    {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// A string value of the server's settings file, quoted.
std::string confValue(const std::string& v)
{
    std::string out = "'";
    for (const char c : v)
    {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

struct sConnClose
{
    void operator()(PGconn* c) const { PQfinish(c); }
};
using tConn = std::unique_ptr<PGconn, sConnClose>;

// The first value of a query's first row; false when the server did not
// answer it.
bool queryValue(PGconn* conn, const char* sql, std::string& value)
{
    PGresult* r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQnfields(r) >= 1;
    if (ok)
        value = PQgetvalue(r, 0, 0);
    PQclear(r);
    return ok;
}

// The result of a question within timeoutMs; null when the connection failed
// or no answer came in time (timedOut; the connection is then to be dropped).
PGresult* timedQuery(PGconn* conn, const std::string& sql, int timeoutMs, bool& timedOut)
{
    timedOut = false;
    if (PQsendQuery(conn, sql.c_str()) == 0)
        return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    PGresult* first = nullptr;
    for (;;)
    {
        while (PQisBusy(conn) != 0)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            pollfd p{PQsocket(conn), POLLIN, 0};
            const int n = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
            timedOut = n == 0;
            if ((n == 0 || (n < 0 && errno != EINTR)) || (n > 0 && PQconsumeInput(conn) == 0))
            {
                PQclear(first);
                return nullptr;
            }
        }
        PGresult* r = PQgetResult(conn);
        if (r == nullptr)
            return first;
        if (first == nullptr)
            first = r;
        else
            PQclear(r);
    }
}

// Whether a result of the partner question says primary, and streaming to us.
bool partnerAnswer(const PGresult* r, bool& streamsToUs)
{
    const bool answered = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQnfields(r) == 2;
    const bool primary = answered && std::strcmp(PQgetvalue(r, 0, 0), "f") == 0;
    streamsToUs = primary && std::strcmp(PQgetvalue(r, 0, 1), "t") == 0;
    return primary;
}

tConn connect(const std::string& conninfo)
{
    tConn c(PQconnectdb(conninfo.c_str()));
    if (c && PQstatus(c.get()) != CONNECTION_OK)
        c.reset();
    return c;
}
} // namespace

std::string findServerBinDir()
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "";
    for (std::size_t at = 0; at <= dirs.size();)
    {
        const std::size_t colon = dirs.find(':', at);
        const std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!dir.empty() && executable(dir + "/initdb") && executable(dir + "/pg_ctl") &&
            executable(dir + "/pg_rewind") && executable(dir + "/pg_basebackup"))
            return dir;
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    glob_t found{};
    std::string dir;
    if (::glob("/usr/lib/postgresql/*/bin/pg_rewind", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
    {
        dir = found.gl_pathv[found.gl_pathc - 1];
        dir.resize(dir.size() - std::string("/pg_rewind").size());
    }
    ::globfree(&found);
    return executable(dir + "/pg_ctl") ? dir : std::string();
}

bool runProgram(const std::vector<std::string>& args, uid_t uid, gid_t gid, const std::string& log,
                const std::vector<std::string>& env, const std::string& input)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0)
        return false;
    // The account may open its standard input again by name (initdb's
    // --pwfile=/dev/stdin): the pipe is made its own.
    if (uid != 0 && ::fchown(in[0], uid, gid) != 0)
    {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::dup2(in[0], 0);
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        // A new process group: a signal meant for the controller's node does
        // not reach the server's tools half-way.
        ::setpgid(0, 0);
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    if (pid > 0 && !input.empty())
    {
        const ::sighandler_t old = ::signal(SIGPIPE, SIG_IGN);
        std::size_t at = 0;
        while (at < input.size())
        {
            const ssize_t n = ::write(in[1], input.data() + at, input.size() - at);
            if (n <= 0 && errno != EINTR)
                break;
            if (n > 0)
                at += static_cast<std::size_t>(n);
        }
        ::signal(SIGPIPE, old);
    }
    ::close(in[1]);
    int status = 0;
    pid_t got;
    do
        got = pid > 0 ? ::waitpid(pid, &status, 0) : -1;
    while (got < 0 && errno == EINTR);
    return got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string passwordFromPassFile(const std::string& path, const std::string& user)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // host:port:database:user:password, ':' and '\' escaped by '\'.
        std::vector<std::string> fields(1);
        for (std::size_t i = 0; i < line.size(); ++i)
        {
            if (line[i] == '\\' && i + 1 < line.size())
                fields.back() += line[++i];
            else if (line[i] == ':' && fields.size() < 5)
                fields.emplace_back();
            else
                fields.back() += line[i];
        }
        if (fields.size() == 5 && (fields[3] == user || fields[3] == "*"))
            return fields[4];
    }
    return {};
}

cPgServerControl::cPgServerControl(sPgPairConfig cfg) : m_cfg(std::move(cfg))
{
    if (m_cfg.binDir.empty())
        m_cfg.binDir = findServerBinDir();
    if (m_cfg.socketDir.empty())
        m_cfg.socketDir = m_cfg.dataDir;
    // The server's account writes the log too.
    const int fd = ::open(m_cfg.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        if (m_cfg.uid != 0 && ::fchown(fd, m_cfg.uid, m_cfg.gid) != 0)
            std::fprintf(stderr, "dbpair: the log %s cannot be handed to the server's account\n", m_cfg.logFile.c_str());
        ::close(fd);
    }
}

std::string cPgServerControl::localConninfo() const
{
    return "host=" + connValue(m_cfg.socketDir) + " port=" + std::to_string(m_cfg.port) +
           " dbname=postgres user=" + connValue(m_cfg.user) + " passfile=" + connValue(m_cfg.passFile) +
           " connect_timeout=" + std::to_string(m_cfg.connectTimeoutS);
}

std::string cPgServerControl::partnerConninfo() const
{
    // A partner machine that is lost answers nothing, not even a reset: the
    // connection's keep-alives and its time-out for unacknowledged data end
    // a look, a rewind or a copy that waits for it, instead of the system's
    // retransmissions of many minutes.
    return "host=" + connValue(m_cfg.partnerHost) + " port=" + std::to_string(m_cfg.partnerPort) +
           " dbname=postgres user=" + connValue(m_cfg.user) + " passfile=" + connValue(m_cfg.passFile) +
           " connect_timeout=" + std::to_string(m_cfg.connectTimeoutS) +
           " keepalives=1 keepalives_idle=5 keepalives_interval=1 keepalives_count=5 tcp_user_timeout=10000";
}

bool cPgServerControl::run(const std::vector<std::string>& argv, std::string& why, const std::string& input)
{
    if (runProgram(argv, m_cfg.uid, m_cfg.gid, m_cfg.logFile, {}, input))
        return true;
    why = argv[0].substr(argv[0].rfind('/') + 1) + " failed (its output: " + m_cfg.logFile + ")";
    return false;
}

bool cPgServerControl::writePairConf(bool synchronous, std::string& why)
{
    const std::string path = m_cfg.dataDir + "/pair.conf";
    const std::string partnerName = "node" + std::to_string(3 - m_cfg.nodeId);
    std::ostringstream text;
    text << "# This node's own settings, written by the pair's database controller before each start.\n"
         << "listen_addresses = " << confValue(m_cfg.listenHost) << "\n"
         << "port = " << m_cfg.port << "\n"
         << "unix_socket_directories = " << confValue(m_cfg.socketDir) << "\n"
         << "hot_standby = on\n"
         << "wal_log_hints = on\n"
         << "wal_keep_size = '" << m_cfg.keepWalMb << "MB'\n"
         << "wal_sender_timeout = '5s'\n"
         << "wal_receiver_timeout = '5s'\n"
         << "wal_retrieve_retry_interval = '500ms'\n"
         << "primary_conninfo = "
         << confValue(partnerConninfo() + " application_name=node" + std::to_string(m_cfg.nodeId)) << "\n"
         << "synchronous_standby_names = " << confValue(synchronous ? "\"" + partnerName + "\"" : "") << "\n";
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text.str();
        if (!out.flush())
        {
            why = "cannot write " + tmp;
            return false;
        }
    }
    if ((m_cfg.uid != 0 && ::chown(tmp.c_str(), m_cfg.uid, m_cfg.gid) != 0) || ::rename(tmp.c_str(), path.c_str()) != 0)
    {
        why = "cannot put " + path + " in place: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool cPgServerControl::markStandby(std::string& why)
{
    const std::string path = m_cfg.dataDir + "/standby.signal";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || (m_cfg.uid != 0 && ::fchown(fd, m_cfg.uid, m_cfg.gid) != 0))
    {
        why = "cannot make " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

bool cPgServerControl::init(std::string& why)
{
    if (m_cfg.binDir.empty())
    {
        why = "no PostgreSQL server programs (initdb, pg_ctl, pg_rewind, pg_basebackup)";
        return false;
    }
    if (exists(m_cfg.dataDir + "/PG_VERSION"))
    {
        why = m_cfg.dataDir + " holds a database already";
        return false;
    }
    const std::string password = passwordFromPassFile(m_cfg.passFile, m_cfg.user);
    if (password.empty())
    {
        why = "no password of " + m_cfg.user + " in " + m_cfg.passFile;
        return false;
    }
    if (!run({tool("initdb"), "-D", m_cfg.dataDir, "-U", m_cfg.user, "-E", "UTF8", "--no-instructions",
              "--auth-local=scram-sha-256", "--auth-host=scram-sha-256", "--pwfile=/dev/stdin"},
             why, password + "\n"))
        return false;
    std::ofstream conf(m_cfg.dataDir + "/postgresql.conf", std::ios::app);
    conf << "\n# The node's own settings (the pair's database controller writes them).\ninclude_if_exists = 'pair.conf'\n";
    std::ofstream hba(m_cfg.dataDir + "/pg_hba.conf", std::ios::app);
    hba << "\n# The pair: the node's programs and the partner's standby, by password.\n"
        << "host all all all scram-sha-256\n"
        << "host replication " << m_cfg.user << " all scram-sha-256\n";
    if (!conf.flush() || !hba.flush())
    {
        why = "cannot complete the settings of " + m_cfg.dataDir;
        return false;
    }
    // The pair's first database holds all there is.
    return setHolds(eDbHolds::Alone, why);
}

bool cPgServerControl::serverRuns() const
{
    // The server's lock file names its process. After the machine was lost
    // the file stays, and once the machine is up again its number may be
    // another program's: a server is a process whose command is the server's.
    std::ifstream pidFile(m_cfg.dataDir + "/postmaster.pid");
    long pid = 0;
    if (!(pidFile >> pid) || pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string command;
    std::getline(cmdline, command, '\0');
    return command.empty() || command.find("postgres") != std::string::npos;
}

eDbServer cPgServerControl::localState(bool& standbyFiles)
{
    standbyFiles = exists(m_cfg.dataDir + "/standby.signal");
    if (!exists(m_cfg.dataDir + "/PG_VERSION"))
        return eDbServer::NoData;
    if (!serverRuns())
        return eDbServer::Stopped;
    const tConn c = connect(localConninfo());
    std::string recovery;
    if (!c || !queryValue(c.get(), "select pg_is_in_recovery()", recovery))
        return eDbServer::Starting;
    return recovery == "t" ? eDbServer::Standby : eDbServer::Primary;
}

std::string cPgServerControl::partnerQuestion() const
{
    // This node's standby by the name it gives.
    return "select pg_is_in_recovery(), exists (select 1 from pg_stat_replication where "
           "application_name = 'node" + std::to_string(m_cfg.nodeId) + "' and state = 'streaming')";
}

bool cPgServerControl::partnerIsPrimary(bool& streamsToUs)
{
    streamsToUs = false;
    const tConn c = connect(partnerConninfo());
    PGresult* r = c ? PQexec(c.get(), partnerQuestion().c_str()) : nullptr;
    const bool primary = partnerAnswer(r, streamsToUs);
    PQclear(r);
    return primary;
}

cPgPartnerLook::cPgPartnerLook(const cPgServerControl& control)
    : m_conninfo(control.partnerConninfo()), m_question(control.partnerQuestion()),
      m_timeoutMs(control.config().connectTimeoutS * 1000)
{
}

cPgPartnerLook::~cPgPartnerLook() { drop(); }

void cPgPartnerLook::drop()
{
    PQfinish(m_conn);
    m_conn = nullptr;
}

bool cPgPartnerLook::look(bool& streamsToUs)
{
    streamsToUs = false;
    if (m_conn != nullptr && PQstatus(m_conn) != CONNECTION_OK)
        drop();
    // A kept connection that the partner ended unseen (while no look was
    // wanted) fails at once, not by a time-out: the answer is then asked of
    // a new one, since the server may be up again.
    for (bool kept = m_conn != nullptr;; kept = false)
    {
        if (m_conn == nullptr)
        {
            m_conn = PQconnectdb(m_conninfo.c_str());
            if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK)
            {
                drop();
                return false;
            }
            // The server's word as it ends the connection (its postmaster
            // gone, a shutdown) is not printed: the end is the answer.
            PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        }
        bool timedOut = false;
        PGresult* r = timedQuery(m_conn, m_question, m_timeoutMs, timedOut);
        const bool answered = PQresultStatus(r) == PGRES_TUPLES_OK;
        const bool primary = partnerAnswer(r, streamsToUs);
        PQclear(r);
        if (answered)
            return primary;
        drop();
        if (!kept || timedOut)
            return false;
    }
}

int cPgPartnerLook::heldSocket() { return m_conn != nullptr ? PQsocket(m_conn) : -1; }

bool cPgPartnerLook::heldEnded()
{
    if (m_conn == nullptr)
        return false;
    if (PQconsumeInput(m_conn) == 0 || PQstatus(m_conn) != CONNECTION_OK)
    {
        drop();
        return true;
    }
    // A notice or a changed parameter: the connection goes on.
    while (PGnotify* n = PQnotifies(m_conn))
        PQfreemem(n);
    return false;
}

eDbHolds cPgServerControl::holds()
{
    std::ifstream in(holdsFile());
    std::string word;
    eDbHolds holds = eDbHolds::Shared;
    if (in >> word && holdsFromWord(word, holds))
        return holds;
    return eDbHolds::Shared;
}

bool cPgServerControl::setHolds(eDbHolds holds, std::string& why)
{
    // Flushed before it replaces the old record, and the directory after:
    // the record must outlive the loss of the machine.
    const std::string path = holdsFile();
    const std::string tmp = path + ".new";
    const std::string text = std::string(holdsName(holds)) + "\n";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written || ::rename(tmp.c_str(), path.c_str()) != 0)
    {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void cPgServerControl::replication(bool& streams, bool& synchronous)
{
    streams = synchronous = false;
    const tConn c = connect(localConninfo());
    if (!c)
        return;
    // The partner's standby by the name it gives (no outside text in the query).
    const std::string sql = "select count(*) from pg_stat_replication where application_name = 'node" +
                            std::to_string(3 - m_cfg.nodeId) + "' and state = 'streaming'";
    std::string count;
    std::string names;
    streams = queryValue(c.get(), sql.c_str(), count) && count != "0";
    synchronous = queryValue(c.get(), "show synchronous_standby_names", names) && !names.empty();
}

bool cPgServerControl::start(std::string& why)
{
    // A lock file left by a server that no longer runs, whose process number
    // another program has now, would stop the server's start: it goes.
    const std::string lock = m_cfg.dataDir + "/postmaster.pid";
    if (exists(lock) && !serverRuns() && ::unlink(lock.c_str()) != 0)
    {
        why = "cannot remove the stale " + lock + ": " + std::strerror(errno);
        return false;
    }
    return writePairConf(false, why) &&
           run({tool("pg_ctl"), "-D", m_cfg.dataDir, "-l", m_cfg.logFile, "-w", "-t", "120", "-s", "start"}, why);
}

bool cPgServerControl::stop(std::string& why)
{
    return run({tool("pg_ctl"), "-D", m_cfg.dataDir, "-m", "fast", "-w", "-t", "60", "-s", "stop"}, why);
}

bool cPgServerControl::promote(std::string& why)
{
    // It commits alone until its own standby streams.
    return writePairConf(false, why) && run({tool("pg_ctl"), "-D", m_cfg.dataDir, "-w", "-t", "60", "-s", "promote"}, why);
}

bool cPgServerControl::rejoin(std::string& why)
{
    // The records written here after the partner took over are taken back,
    // as far as the history the two share; then the partner's follow. A
    // server just promoted names its new history in its control file only
    // at its next checkpoint, which the rewind reads: one is asked for first.
    {
        const tConn partner = connect(partnerConninfo());
        PGresult* r = partner ? PQexec(partner.get(), "checkpoint") : nullptr;
        const bool checkpointed = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!checkpointed)
        {
            why = "the partner's server took no checkpoint";
            return false;
        }
    }
    if (run({tool("pg_rewind"), "--target-pgdata=" + m_cfg.dataDir, "--source-server=" + partnerConninfo()}, why))
        return markStandby(why);
    std::string copyWhy;
    if (baseBackup(copyWhy))
        return true;
    why += "; " + copyWhy;
    return false;
}

bool cPgServerControl::baseBackup(std::string& why)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A database of this node is kept aside (the last one only), never removed:
    // what it holds beyond the partner's is the operator's to look at.
    if (exists(m_cfg.dataDir + "/PG_VERSION"))
    {
        const std::string aside = m_cfg.dataDir + ".before-copy";
        fs::remove_all(aside, ec);
        fs::rename(m_cfg.dataDir, aside, ec);
        if (ec)
        {
            why = "cannot put " + m_cfg.dataDir + " aside: " + ec.message();
            return false;
        }
    }
    else
        fs::remove_all(m_cfg.dataDir, ec);   // what an unfinished copy left
    if (!run({tool("pg_basebackup"), "-D", m_cfg.dataDir, "-d", partnerConninfo(), "-X", "stream", "-c", "fast", "-w"},
             why))
        return false;
    return markStandby(why);
}

bool cPgServerControl::setSynchronous(bool on, std::string& why)
{
    return writePairConf(on, why) && run({tool("pg_ctl"), "-D", m_cfg.dataDir, "-s", "reload"}, why);
}

bool cPgServerControl::standbyReceives()
{
    const tConn c = connect(localConninfo());
    std::string status;
    return c && queryValue(c.get(), "select status from pg_stat_wal_receiver", status) && status == "streaming";
}

bool cPgServerControl::recopy(std::string& why)
{
    return stop(why) && baseBackup(why);
}
} // namespace dbpair
