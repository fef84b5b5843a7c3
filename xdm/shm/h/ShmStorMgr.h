// The storage managers of the six shared tables: per table, its arena (one
// per process) and the address at which this process sees it. The arena
// containers of a table (CmnMap.h, CmnList.h, CmnString.h) are bound to its
// storage manager and resolve every reference against its base address.
#pragma once

#include "StorMmapArena.h"

namespace XDMI
{
enum eShmTable : int
{
    SHM_SIP_PROCESS_TBL = 0,
    SHM_CONTACT_TBL = 1,
    SHM_DB_UPDATE_TBL = 2,
    SHM_ASSOC_EP_TBL = 3,
    SHM_EP_ENCRYPT_TBL = 4,
    SHM_ACCESS_TOKEN_TBL = 5,
    SHM_TABLE_COUNT = 6,
};

// One table's arena created (an empty table placed in it when its address
// file names none, or always when unconditional), attached (the table its
// address file names), or unmapped; true on success.
bool createCachedTbl(eShmTable table, bool unconditional);
bool attachCachedTbl(eShmTable table);
bool detachCachedTbl(eShmTable table);

template <int Table>
struct ShmStorMgr
{
    // The path is given when the table set establishes its directory.
    static inline STOR::MmapArena mmapArena{""};
    // Base of the arena in this process; nullptr until created or attached.
    static inline char* baseAddr = nullptr;

    static bool create(bool unconditional) { return createCachedTbl(static_cast<eShmTable>(Table), unconditional); }
    static bool attach() { return attachCachedTbl(static_cast<eShmTable>(Table)); }
    static bool detach() { return detachCachedTbl(static_cast<eShmTable>(Table)); }
};

using ShmSipProcessTblStorMgr = ShmStorMgr<SHM_SIP_PROCESS_TBL>;
using ShmContactTblStorMgr = ShmStorMgr<SHM_CONTACT_TBL>;
using ShmDbUpdateRecordTblStorMgr = ShmStorMgr<SHM_DB_UPDATE_TBL>;
using ShmAssocEpTblStorMgr = ShmStorMgr<SHM_ASSOC_EP_TBL>;
using ShmEpEncryptTblStorMgr = ShmStorMgr<SHM_EP_ENCRYPT_TBL>;
using ShmAccessTokenTblStorMgr = ShmStorMgr<SHM_ACCESS_TOKEN_TBL>;
} // namespace XDMI
