// provregd: the registrar process. Its handler registers the REGISTER
// requests the dispatchers forward to "XdmRegGroup" (see XdmHandlerReg.h);
// the exit statuses are those of the common entry (XdmMain.h).
#include "XdmHandlerReg.h"
#include "XdmMain.h"
#include "XlaEpInfo.h"
#include "XlaStore.h"

#include <sqlite3.h>
#include <cstdlib>

int main(int argc, char** argv)
{
    // The database library's process-wide settings, before its first use:
    // it keeps no count of its heap use (nothing here reads the count, and
    // keeping it takes a lock of the whole process at each of the hundreds
    // of allocations a REGISTER's statements make). A setting the library
    // refuses leaves its default, which works as before.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Each REGISTER is a savepoint of its group's transaction, whose journal
    // takes every page it changes first: kept in memory in one piece, not a
    // kilobyte at a time.
    (void)XLA::xlaJournalInOnePiece(XDM::kRegistrarJournalBytes);
    // Every endpoint kept ahead of its first look-up: each REGISTER looks
    // its endpoint up inside the registrar's write group, which answers an
    // endpoint it has not changed from the kept rows.
    XLA::xlaKeepEveryEndpoint();
    // The registrar's queue takes a burst of REGISTERs (phones coming back
    // after a power cut) while its thread waits for a CPU: 4 MiB, twice the
    // default, unless the node's environment sets the capacity. The
    // dispatcher refuses at 80 % of it, which its senders' send buffers
    // still hold (VytComWire.h, sendBufferFor).
    (void)::setenv("VYT_COM_QUEUE_BYTES", "4194304", 0);
    XDM::XdmHandlerReg handler;
    return XDM::xdmRunProcess(
        handler, argc, argv, [](XDM::XdmHandlerBase& h) { return h.terminate(); }, false);
}
