// Every table of the set, for the set's own create, attach and print.
#pragma once

#include "ShmAccessTokenTbl.h"
#include "ShmAssocEpTbl.h"
#include "ShmConfig.h"
#include "ShmContactTbl.h"
#include "ShmDbUpdateRecordTbl.h"
#include "ShmEpEncryptTbl.h"
#include "ShmSipProcessTbl.h"
#include "ShmTableSet.h"

namespace XDMI
{
sShmTable& sipProcessTableDesc();
sShmTable& contactTableDesc();
sShmTable& dbUpdateTableDesc();
sShmTable& assocEpTableDesc();
sShmTable& epEncryptTableDesc();
sShmTable& accessTokenTableDesc();
} // namespace XDMI
