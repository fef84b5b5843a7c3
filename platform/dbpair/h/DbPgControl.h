// The commands of the pair's database controller as the PostgreSQL server's
// own tools run them: pg_ctl starts, stops, promotes and reloads, pg_rewind
// and pg_basebackup re-join a former primary and copy the partner's
// database, libpq asks the servers their state.
//
// The controller owns one file of the data directory, `pair.conf` (included
// by the server's postgresql.conf): the node's own settings (where it
// listens, whom a standby streams from, whether commits wait for the
// standby), written again before each start, since a rewind or a base backup
// brings the partner's copy. Every connection logs in as the pair's account,
// its password read by libpq from a password file of libpq's format
// (host:port:database:user:password); no password is passed on a command
// line, written elsewhere or logged. As root the tools run as the server's
// account (the server refuses root).
#pragma once

#include "DbPairController.h"
#include "DbPartnerWatch.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct pg_conn;   // libpq's connection

namespace dbpair
{
struct sPgPairConfig
{
    std::string binDir;        // initdb, pg_ctl, pg_rewind, pg_basebackup; "" finds them
    std::string dataDir;       // this node's database
    std::string socketDir;     // the server's local socket; "" the data directory
    std::string listenHost;    // where this node's server listens, for the partner and the node's programs
    int port = 5432;
    std::string partnerHost;   // the partner's server
    int partnerPort = 5432;
    std::string user;          // the pair's account on both servers
    std::string passFile;      // libpq's password file holding its password
    int nodeId = 1;            // this node (the standby's name on the primary: "node<id>")
    uid_t uid = 0;             // the server's account (0: this process's)
    gid_t gid = 0;
    std::string logFile;       // the server's and the tools' output
    int connectTimeoutS = 2;   // asking a server; libpq's least
    int keepWalMb = 1024;      // the records a primary keeps for a standby that is away
};

// The first directory of PATH holding initdb and pg_ctl, else the packages'
// own (/usr/lib/postgresql/<version>/bin): "" when there is none.
std::string findServerBinDir();

// Runs a program (no shell), as uid/gid when uid is not 0, its output
// appended to log, stdin fed `input`, the environment extended by `env`:
// true when it exited 0.
bool runProgram(const std::vector<std::string>& argv, uid_t uid, gid_t gid, const std::string& log,
                const std::vector<std::string>& env = {}, const std::string& input = {});

class cPgServerControl : public iDbServerControl
{
public:
    explicit cPgServerControl(sPgPairConfig cfg);

    // Makes the pair's first database in the data directory (none there):
    // initdb with the pair's account as its owner (its password from the
    // password file), the controller's settings file included, logins of
    // that account over TCP and for replication. Then started by the
    // controller as a primary, holding everything (eDbHolds::Alone).
    bool init(std::string& why);

    eDbServer localState(bool& standbyFiles) override;
    bool partnerIsPrimary(bool& streamsToUs) override;
    void replication(bool& streams, bool& synchronous) override;
    bool start(std::string& why) override;
    bool stop(std::string& why) override;
    bool promote(std::string& why) override;
    bool rejoin(std::string& why) override;
    bool baseBackup(std::string& why) override;
    bool setSynchronous(bool on, std::string& why) override;
    bool standbyReceives() override;
    bool recopy(std::string& why) override;
    // Kept in `<data>.pair-state` beside the data directory (not in it: a
    // copy of the partner's database must not bring the partner's), one
    // word, written in place of the old one and flushed to disk; no file
    // says Shared.
    eDbHolds holds() override;
    bool setHolds(eDbHolds holds, std::string& why) override;
    std::string holdsFile() const { return m_cfg.dataDir + ".pair-state"; }

    // libpq connection strings (no password in them).
    std::string localConninfo() const;
    std::string partnerConninfo() const;
    // The question that says whether the partner's server is a primary and
    // streams to this node's standby (no outside text in it).
    std::string partnerQuestion() const;
    const sPgPairConfig& config() const { return m_cfg; }

private:
    std::string tool(const char* name) const { return m_cfg.binDir + "/" + name; }
    bool run(const std::vector<std::string>& argv, std::string& why, const std::string& input = {});
    bool writePairConf(bool synchronous, std::string& why);
    bool markStandby(std::string& why);
    // The server of the data directory runs (its lock file names a live
    // process of the server).
    bool serverRuns() const;

    sPgPairConfig m_cfg;
};

// The look at the partner's server of dbpaird's watch (DbPartnerWatch.h):
// the connection of a look is kept for the next, and the partner's end of it
// is seen at once; a connection is made anew after a failed look. Each look
// ends within the connect time-out: a question not answered by then drops
// the connection (a partner that is lost answers nothing).
class cPgPartnerLook : public iPartnerLook
{
public:
    explicit cPgPartnerLook(const cPgServerControl& control);
    ~cPgPartnerLook() override;
    cPgPartnerLook(const cPgPartnerLook&) = delete;
    cPgPartnerLook& operator=(const cPgPartnerLook&) = delete;
    bool look(bool& streamsToUs) override;
    int heldSocket() override;
    bool heldEnded() override;

private:
    void drop();
    std::string m_conninfo;
    std::string m_question;
    int m_timeoutMs;
    ::pg_conn* m_conn = nullptr;
};

// The password of `user` in a libpq password file: the first line whose user
// field is the user or "*" ("" when none).
std::string passwordFromPassFile(const std::string& path, const std::string& user);
} // namespace dbpair
