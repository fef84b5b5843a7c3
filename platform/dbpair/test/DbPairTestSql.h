// One statement on a server for the database pair's tests: its first value
// ("" when none), or "ERROR: ..." (no connection, or the statement failed;
// a statement waits at most 30 s, so that a commit stuck waiting for a lost
// standby fails the test instead of hanging it).
#pragma once

#include <libpq-fe.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <fstream>
#include <sstream>
#include <string>

namespace dbpairtest
{
inline std::string sql(const std::string& conninfo, const std::string& statement)
{
    PGconn* c = PQconnectdb((conninfo + " options='-c statement_timeout=30000'").c_str());
    if (PQstatus(c) != CONNECTION_OK)
    {
        const std::string why = std::string("ERROR: ") + PQerrorMessage(c);
        PQfinish(c);
        return why;
    }
    PGresult* r = PQexec(c, statement.c_str());
    std::string out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        out = PQgetvalue(r, 0, 0);
    else if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        out = std::string("ERROR: ") + PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    return out;
}
// A throw-away server of the tests keeps its dynamic shared memory in its
// data directory (pg_dynshmem), which goes with the test's directory: in
// /dev/shm, the server's default, the segments of a server the test kills
// (a lost machine) stay until the machine restarts. Set in postgresql.conf
// of the pair's first database, so that the partner's copies carry it.
inline bool keepSharedMemoryInDataDir(const std::string& dataDir)
{
    std::ofstream conf(dataDir + "/postgresql.conf", std::ios::app);
    conf << "\n# A test's server: dynamic shared memory in the data directory.\ndynamic_shared_memory_type = mmap\n";
    return static_cast<bool>(conf.flush());
}
// The System V segment a server keeps its header in (the key and id on the
// seventh line of its lock file), -1 when none is named.
inline int serverHeaderSegment(const std::string& dataDir)
{
    std::ifstream lock(dataDir + "/postmaster.pid");
    std::string line;
    for (int n = 1; std::getline(lock, line); ++n)
        if (n == 7)
        {
            std::istringstream words(line);
            unsigned long key = 0;
            int id = -1;
            return words >> key >> id ? id : -1;
        }
    return -1;
}

// A killed server's header segment removed, as its machine's loss takes it:
// nobody maps it any more, and the server that starts on the directory
// later makes its own. Left alone while a process still maps it.
inline void removeKilledServerSegment(const std::string& dataDir)
{
    const int id = serverHeaderSegment(dataDir);
    shmid_ds ds{};
    if (id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_nattch == 0)
        ::shmctl(id, IPC_RMID, nullptr);
}
} // namespace dbpairtest
