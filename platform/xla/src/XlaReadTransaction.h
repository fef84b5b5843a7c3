// One read transaction for the statements of a look-up on the thread's
// connection (library-internal): each statement on its own would take and
// give back the files' locks. Begun at most once, when the connection is in
// no transaction (inside a command's the statements run in it), and ended
// with the object.
#pragma once

#include <sqlite3.h>

namespace XLA
{
class cXlaReadTransaction
{
public:
    explicit cXlaReadTransaction(sqlite3* db) : m_db(db) {}
    ~cXlaReadTransaction();
    cXlaReadTransaction(const cXlaReadTransaction&) = delete;
    cXlaReadTransaction& operator=(const cXlaReadTransaction&) = delete;
    void begin();

private:
    sqlite3* m_db;
    bool m_open = false;
};
} // namespace XLA
