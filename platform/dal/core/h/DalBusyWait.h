// DAL::dalSetBusyWait: how a connection waits for a lock another connection
// holds (a writer's for another writer, the write-ahead log's while it is
// started again).
//
// SQLite's own wait (sqlite3_busy_timeout) sleeps 1, 2, 5, 10, 15 ms and so
// on between its tries: a writer that meets another's transaction of a
// millisecond or two (the contact-database process draining registrations
// into the node database, say) sleeps 3 to 8 ms, most of it after the lock
// was free again, while its own queue fills. This wait tries again after
// 50, 100, 200, 400 and 800 us, then every 2 ms, until waitMs have passed in
// all; a lock held long costs some tries more than SQLite's wait (about 500
// a second instead of 10), each a few microseconds.
#pragma once

struct sqlite3;

namespace DAL
{
// Installs the wait on db (replacing any busy handler or time-out it had);
// waitMs <= 0 waits not at all.
void dalSetBusyWait(sqlite3* db, int waitMs);
// The pause before try number tries (0 the first after the busy answer), in
// microseconds.
int dalBusyPauseUs(int tries);
} // namespace DAL
