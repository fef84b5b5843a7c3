// One statement on a server for the database pair's tests: its first value
// ("" when none), or "ERROR: ..." (no connection, or the statement failed;
// a statement waits at most 30 s, so that a commit stuck waiting for a lost
// standby fails the test instead of hanging it).
#pragma once

#include <libpq-fe.h>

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
} // namespace dbpairtest
