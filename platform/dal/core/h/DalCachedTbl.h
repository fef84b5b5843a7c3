// Attach and detach of the data-access tables a process reads (service, hunt-group,
// shared-appearance, subscriber, call-reference, number and emergency data).
// All of them live in the node database; attach opens the calling thread's
// connection to it and is true when the database can be used; detach is the
// caller's statement that it no longer reads the tables. Every thread reads
// through a connection of its own; setThreadedApp records that the process
// reads the tables from several threads (threadedApp tells it).
#pragma once

namespace DAL
{
class cCachedTblBase
{
public:
    static bool attach();
    static bool detach();
    static void setThreadedApp();
    static bool threadedApp();
};
} // namespace DAL

namespace SDAL { class CachedTbl : public DAL::cCachedTblBase {}; }
namespace SSAL { class CachedTbl : public DAL::cCachedTblBase {}; }
namespace RSS { class CachedTbl : public DAL::cCachedTblBase {}; }
namespace BCID { class CachedTbl : public DAL::cCachedTblBase {}; }
namespace NDAL { class CachedTbl : public DAL::cCachedTblBase {}; }
namespace MLHG { class CachedTbl : public DAL::cCachedTblBase {}; }
namespace E911DAL { class CachedTbl : public DAL::cCachedTblBase {}; }
