// provdbsyncd: the contact-database process of a node.
#include "XdmHandlerDbReg.h"
#include "XdmMain.h"

#include <sqlite3.h>

int main(int argc, char** argv)
{
    // The database library keeps no count of its heap use: nothing here
    // reads it, and keeping it takes a lock of the whole process at each of
    // the allocations a drained transaction's statements make. Set before
    // the library's first use; refused, it leaves the default, which works
    // as before.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    XDM::XdmHandlerDbReg handler;
    return XDM::xdmRunProcess(
        handler, argc, argv, [](XDM::XdmHandlerBase& h) { return h.XdmHandlerBase::terminate(); }, false);
}
