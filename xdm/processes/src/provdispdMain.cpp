// provdispd: the registration dispatcher process. Its handler takes the SIP
// processes' REGISTER requests at "XdmSipAlias" (see XdmHandlerDisp.h); the
// exit statuses are those of the common entry (XdmMain.h).
#include "XdmHandlerDisp.h"
#include "XdmMain.h"
#include "XlaEpInfo.h"
#include "XlaStore.h"

#include <sqlite3.h>

namespace
{
// The piece the dispatcher's statement journals are kept in: a refresh
// answered here is a savepoint of its group's transaction that changes a
// few pages of the registration file (a longer journal goes on in a
// temporary file).
constexpr int kDispatcherJournalBytes = 1 << 20;
} // namespace

int main(int argc, char** argv)
{
    // The database library's process-wide settings, before its first use:
    // it keeps no count of its heap use (nothing here reads the count, and
    // keeping it takes a lock of the whole process at each allocation a
    // REGISTER's look-ups and refresh make), and each refresh's savepoint
    // journals into one piece of memory, not a kilobyte at a time. A
    // setting the library refuses leaves its default, which works as before.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)XLA::xlaJournalInOnePiece(kDispatcherJournalBytes);
    // Every endpoint kept ahead of its first look-up: the refresh decision
    // reads the request's endpoint inside its group's write transaction,
    // which answers an endpoint it has not changed from the kept rows (a
    // registration changes no endpoint row).
    XLA::xlaKeepEveryEndpoint();
    XDM::XdmHandlerDisp handler;
    return XDM::xdmRunProcess(
        handler, argc, argv, [](XDM::XdmHandlerBase& h) { return h.terminate(); }, false);
}
