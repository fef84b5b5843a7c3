// XDM::ShmCachedTbl: the process-wide entry to the six shared provisioning
// tables (SIP processes, contacts, database-update queue, associated
// endpoints, endpoint encryption data, access tokens), each in its own
// memory-mapped arena under "<QUV_HOME>/callp/etc/xdm" and reached through
// its static facade (XDM::Shm...TblModifier).
//
// The owner of the tables creates them (unconditionally at its start: an
// arena that other processes map is emptied in place under its table's write
// lock, never cut or removed); every other process attaches once. Three
// process-shared locks guard them: one for the SIP-process, contact,
// associated-endpoint and access-token tables, one for the queue, one for
// the encryption table. Threaded users keep the thread-and-process locks
// (the default); single-threaded processes call setThreadedApp(false) before
// create or attach.
//
// Every change marks its table while it runs; when a writer dies inside a
// change, the next locker reports the table to the operator log, checks it
// with a bounded walk and empties it when it is damaged.
#pragma once

#include <ostream>

namespace XDM
{
class ShmCachedTbl
{
public:
    // Makes the locks and creates the six tables; true when all six were
    // created (the others stay usable when one fails).
    static bool create(bool unconditional);
    // Makes the locks and attaches the six tables (a second call is a no-op
    // returning true); print true prints the set when all attached.
    static bool attach(bool print);
    // Drops the locks and unmaps the arenas; true also when not attached.
    static bool detach();
    // Writes the six tables to the print file "XdmShmInit.result.txt".
    static void print();
    static void print(std::ostream& out);

    static void setThreadedApp(bool threaded);
    static bool getThreadedApp();
};
} // namespace XDM
