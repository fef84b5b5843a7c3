// provshmcreate: makes a node's six shared provisioning tables, empty, as
// their owner (the provisioning server) makes them at its start, for a node
// that runs programs attaching them (uagate) without that server. The
// directory is "<QUV_HOME>/callp/etc/xdm", the sizes the configuration's
// "Quv/Xdm/max...TblSize" keys. Exit 0 when all six were made, 1 otherwise
// (the operator log says why).
#include "ShmCachedTbl.h"

#include <cstdio>

int main()
{
    const bool made = XDM::ShmCachedTbl::create(true);
    XDM::ShmCachedTbl::detach();
    if (!made)
        std::fprintf(stderr, "provshmcreate: the provisioning tables could not be made (see the operator log)\n");
    return made ? 0 : 1;
}
