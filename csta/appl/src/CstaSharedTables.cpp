// Attaching and detaching ctigate's shared data tables.
#include "CstaSharedTables.h"

#include "CstaTrace.h"
#include "DalCachedTbl.h"
#include "XlaTranslate.h"

namespace
{
struct sSharedTable
{
    bool (*attach)();
    bool (*detach)();
    const char* failure;
};

bool attachXla()
{
    return XLA::CachedTbl::attach(false);
}

const sSharedTable TABLES[] = {
    {SDAL::CachedTbl::attach, SDAL::CachedTbl::detach,
     "CTIGATE: SDAL::CachedTbl::attach() Failed. Delete Shared Memory files"},
    {MLHG::CachedTbl::attach, MLHG::CachedTbl::detach,
     "CTIGATE: MLHG::CachedTbl::attach() Failed.  Deleting Shared Memory files"},
    {attachXla, XLA::CachedTbl::detach, "CTIGATE: XLA::CachedTbl::attach() Failed. Delete Shared Memory files"},
    {RSS::CachedTbl::attach, RSS::CachedTbl::detach,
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
