// The throw-away PostgreSQL server of the data layer's tests.
#include "dalPgServer.h"

#include "dalMemoryTempDir.h"

#include "DbPgControl.h"
#include "VytTestDirs.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

namespace daltest
{
namespace
{
// The server's programs and how they are run are those of the node's
// database pair (DbPgControl.h): the first directory of PATH holding them,
// else the packages' own; as the account, output to the log.
std::string binDir() { return dbpair::findServerBinDir(); }

bool runAs(uid_t uid, gid_t gid, const std::vector<std::string>& args, const std::string& log)
{
    return dbpair::runProgram(args, uid, gid, log);
}

struct sRunning
{
    sRunning() = default;
    sRunning(const sRunning&) = delete;
    sRunning& operator=(const sRunning&) = delete;
    sPgServer m_server;
    std::string m_pgCtl;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    ~sRunning()
    {
        if (m_server.m_up)
            runAs(m_uid, m_gid, {m_pgCtl, "-D", m_server.m_dir + "/data", "-m", "immediate", "-w", "-s", "stop"},
                  m_server.m_dir + "/pg_ctl.log");
        if (!m_server.m_dir.empty())
            vyttest::removeDir(m_server.m_dir);
    }
};

// The key-stretching rounds of the cluster's stored password. Every
// connection's client repeats them (4,096 for a password the server hashes
// itself: a twelfth of a provisioning test's CPU on the server engine); a
// throw-away server's password guards nothing once it is gone, and the
// exchange is still the same challenge and proof.
constexpr int kScramIterations = 1;

std::string base64(const unsigned char* data, int length)
{
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, length);
    out.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
    return out;
}

// The server's stored form of password (what it keeps of a SCRAM-SHA-256
// password), with kScramIterations rounds: empty when it cannot be made.
std::string scramSecret(const std::string& password)
{
    unsigned char salt[16];
    unsigned char salted[SHA256_DIGEST_LENGTH];
    if (RAND_bytes(salt, sizeof salt) != 1 ||
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, kScramIterations,
                          EVP_sha256(), sizeof salted, salted) != 1)
        return "";
    const auto hmac = [&](const char* text, unsigned char* out) {
        unsigned int length = SHA256_DIGEST_LENGTH;
        return HMAC(EVP_sha256(), salted, sizeof salted, reinterpret_cast<const unsigned char*>(text),
                    std::strlen(text), out, &length) != nullptr;
    };
    unsigned char clientKey[SHA256_DIGEST_LENGTH];
    unsigned char storedKey[SHA256_DIGEST_LENGTH];
    unsigned char serverKey[SHA256_DIGEST_LENGTH];
    if (!hmac("Client Key", clientKey) || !hmac("Server Key", serverKey) ||
        SHA256(clientKey, sizeof clientKey, storedKey) == nullptr)
        return "";
    return "SCRAM-SHA-256$" + std::to_string(kScramIterations) + ":" + base64(salt, sizeof salt) + "$" +
           base64(storedKey, sizeof storedKey) + ":" + base64(serverKey, sizeof serverKey);
}

// The password and data directory of a fresh cluster made by initdb in dir
// (which the server's account owns): true when it was made. The clients
// read the password from dir/password; initdb is handed the server's stored
// form of it, which the server keeps as it is.
bool initCluster(const std::string& bin, const sRunning& r, const std::string& dir, std::string& why)
{
    // A password of the cluster only.
    std::random_device random;
    std::string password = "t";
    for (int i = 0; i < 4; ++i)
        password += std::to_string(random());
    const std::string secret = scramSecret(password);
    if (secret.empty())
    {
        why = "cannot make the password's stored form";
        return false;
    }
    const std::string passwordFile = dir + "/password";
    const std::string secretFile = dir + "/password.scram";
    for (const auto& [file, text] : {std::pair{passwordFile, password}, std::pair{secretFile, secret}})
    {
        {
            std::ofstream out(file);
            out << text << '\n';
        }
        if (::chown(file.c_str(), r.m_uid, r.m_gid) != 0 || ::chmod(file.c_str(), 0600) != 0)
        {
            why = "cannot hand the password files to the server's account";
            return false;
        }
    }
    const bool made =
        runAs(r.m_uid, r.m_gid,
              {bin + "/initdb", "-D", dir + "/data", "-U", "dal", "-E", "UTF8", "--no-sync", "--no-instructions",
               "--auth-local=scram-sha-256", "--auth-host=scram-sha-256", "--pwfile=" + secretFile},
              dir + "/initdb.log");
    ::unlink(secretFile.c_str());
    if (!made)
    {
        why = "initdb failed: " + vyttest::readFile(dir + "/initdb.log");
        return false;
    }
    return true;
}

// The server's directory: in memory (dalMemoryTempDir.h). The cluster is
// about a thousand files and each test's database some three hundred more:
// on a disk's file system their making and removal were most of the
// server's and the test process's system time.
std::string makeServerDir() { return makeMemoryTempDir("dalpg_"); }

// A directory the server's account owns, private to it.
bool ownedDir(const sRunning& r, const std::string& dir)
{
    return ::chown(dir.c_str(), r.m_uid, r.m_gid) == 0 && ::chmod(dir.c_str(), 0700) == 0;
}

// The cluster every test process of the build tree copies (initdb costs
// most of a second of CPU, a copy of its files a tenth of that): made by
// the first process that needs it, under a lock the others wait on, and
// made again when the server programs it was made with, or the rounds of
// its stored password, are not these.
// The data directory and password file land in dir.
bool copyTemplate(const std::string& bin, const sRunning& r, const std::string& dir, std::string& why)
{
    const std::string tmpl = DAL_PG_TEMPLATE_DIR;  // in the build tree
    const int lock = ::open((tmpl + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
    {
        if (lock >= 0)
            ::close(lock);
        why = "cannot lock the template cluster " + tmpl;
        return false;
    }
    const std::string made = tmpl + "/made-by";
    // The programs, and the rounds of its stored password.
    const std::string maker = bin + " scram-iterations=" + std::to_string(kScramIterations);
    bool ok = vyttest::readFile(made) == maker;
    if (!ok)
    {
        vyttest::removeDir(tmpl);
        ok = ::mkdir(tmpl.c_str(), 0700) == 0 && ownedDir(r, tmpl) && initCluster(bin, r, tmpl, why);
        if (ok)
            vyttest::writeFile(made, maker);
        else if (why.empty())
            why = "cannot make the template cluster's directory " + tmpl;
    }
    // Copied as the server's account, which owns the copy.
    ok = ok && runAs(r.m_uid, r.m_gid, {"/bin/cp", "-a", tmpl + "/data", tmpl + "/password", dir}, dir + "/cp.log");
    if (!ok && why.empty())
        why = "cannot copy the template cluster: " + vyttest::readFile(dir + "/cp.log");
    ::close(lock);
    return ok;
}

void start(sRunning& r)
{
    sPgServer& s = r.m_server;
    const std::string bin = binDir();
    if (bin.empty())
    {
        s.m_why = "no PostgreSQL server programs (initdb, pg_ctl) on PATH or in /usr/lib/postgresql";
        return;
    }
    r.m_pgCtl = bin + "/pg_ctl";
    if (::geteuid() == 0)
    {
        const passwd* pw = ::getpwnam("postgres");
        if (pw == nullptr)
            pw = ::getpwnam("nobody");
        if (pw == nullptr)
        {
            s.m_why = "running as root with no account for the server (postgres, nobody)";
            return;
        }
        r.m_uid = pw->pw_uid;
        r.m_gid = pw->pw_gid;
    }
    s.m_dir = makeServerDir();
    if (s.m_dir.empty() || !ownedDir(r, s.m_dir))
    {
        s.m_why = "cannot make the server's directory";
        return;
    }
    // A cluster of the process's own when the template cannot be had (a
    // build tree the server's account cannot reach).
    if (!copyTemplate(bin, r, s.m_dir, s.m_why))
    {
        vyttest::removeDir(s.m_dir + "/data");
        s.m_why.clear();
        if (!initCluster(bin, r, s.m_dir, s.m_why))
            return;
    }
    s.m_passwordFile = s.m_dir + "/password";
    const std::string log = s.m_dir + "/server.log";
    // Only the socket in the directory; a test server needs no flush. Its
    // dynamic shared memory in its data directory (removed with it) rather
    // than in /dev/shm, where the segments of a server that is killed (a
    // test process that ends without its stop) would stay.
    const std::string options = "-k " + s.m_dir +
                                " -c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
                                " -c dynamic_shared_memory_type=mmap";
    if (!runAs(r.m_uid, r.m_gid, {r.m_pgCtl, "-D", s.m_dir + "/data", "-l", log, "-o", options, "-w", "-s", "start"},
               s.m_dir + "/pg_ctl.log"))
    {
        s.m_why = "the server did not start: " + vyttest::readFile(log);
        return;
    }
    s.m_up = true;
    s.m_conninfo = "host=" + s.m_dir + " dbname=postgres user=dal connect_timeout=10";
}

sRunning& running()
{
    static sRunning r;
    static const bool kStarted = (start(r), true);
    (void)kStarted;
    return r;
}
} // namespace

const sPgServer& pgServer() { return running().m_server; }

bool pgServerRestart()
{
    sRunning& r = running();
    return r.m_server.m_up &&
           runAs(r.m_uid, r.m_gid, {r.m_pgCtl, "-D", r.m_server.m_dir + "/data", "-m", "fast", "-w", "-s", "restart"},
                 r.m_server.m_dir + "/pg_ctl.log");
}

std::string pgConninfoIn(const std::string& dir, std::string* socket)
{
    const sPgServer& server = pgServer();
    socket->clear();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(server.m_dir, ec))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".s.PGSQL.", 0) == 0 && name.find(".lock") == std::string::npos)
            *socket = name;
    }
    const std::string host = "host=" + server.m_dir;
    if (!server.m_up || socket->empty() || server.m_conninfo.rfind(host, 0) != 0)
        return {};
    return "host=" + dir + server.m_conninfo.substr(host.size());
}
} // namespace daltest
