// Attaching and detaching ctigate's shared data tables.
#include "CstaSharedTables.h"

#include "CstaTrace.h"
#include "DalCachedTbl.h"
#include "OmmCachedTbl.h"
#include "XlaTranslate.h"

namespace
{
struct sSharedTable
{
    bool (*attach)();
    bool (*detach)();
    const char* failure;
};

// The tables read from the work thread as well are told so first.
bool attachSdal()
{
    SDAL::CachedTbl::setThreadedApp();
    return SDAL::CachedTbl::attach();
}

bool attachMlhg()
{
    return MLHG::CachedTbl::attach();
}

bool attachOmm()
{
    return OMM::CachedTbl::attach(false);
}

bool attachXla()
{
    XLA::CachedTbl::setThreadedApp();
    return XLA::CachedTbl::attach(false);
}

bool attachRss()
{
    RSS::CachedTbl::setThreadedApp();
    return RSS::CachedTbl::attach();
}

const sSharedTable TABLES[] = {
    {attachSdal, SDAL::CachedTbl::detach, "CTIGATE: SDAL::CachedTbl::attach() Failed. Delete Shared Memory files"},
    {attachMlhg, MLHG::CachedTbl::detach,
     "CTIGATE: MLHG::CachedTbl::attach() Failed.  Deleting Shared Memory files"},
    {attachOmm, OMM::CachedTbl::detach, "OMM::CachedTbl::attach() Failed. Deleting Shared Memory files"},
    {attachXla, XLA::CachedTbl::detach, "CTIGATE: XLA::CachedTbl::attach() Failed. Delete Shared Memory files"},
    {attachRss, RSS::CachedTbl::detach,
     "CTIGATE: RSS::CachedTbl::attach() Failed. Delete Shared Memory files"},
    {SSAL::CachedTbl::attach, SSAL::CachedTbl::detach,
     "CTIGATE: SSAL::CachedTbl::attach() Failed. Delete Shared Memory files"},
    {NDAL::CachedTbl::attach, NDAL::CachedTbl::detach,
     "CTIGATE: NDAL::CachedTbl::attach() Failed. Delete Shared Memory files"},
};
} // namespace

bool CstaAttachSharedTables()
{
    for (const sSharedTable& t : TABLES)
        if (!t.attach())
        {
            CSTA_ERR("%s", t.failure);
            return false;
        }
    return true;
}

void CstaDetachSharedTables()
{
    for (const sSharedTable& t : TABLES)
        t.detach();
}
