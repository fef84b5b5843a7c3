// The read-only operations of calldoctor: the walk over the names of one
// context type, the name listing, the brief view of call contexts (screen or
// dump file), the transport dispatcher's connection contexts and the check
// of the call-context size against the store's block size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

struct VytCtxNameRec;
class cUceRWCallContext;

namespace cd
{
constexpr std::int32_t CD_UCE_CTX_TYPE = 55;
constexpr int CD_UCE_CTX_SIZE = 4656;
constexpr int CD_TTUD_ENTRY = 512;
constexpr int CD_TTUD_PARAM_MAX = 268;

enum eUceCtxDetailType : int { UCE_CTX_DETAIL_BRIEF = 0, UCE_CTX_DETAIL_BRIEF2 = 1 };
enum eUceCtxDumpType : int { UCE_CTX_DUMP_SCREEN = 0, UCE_CTX_DUMP_FILE = 1 };

// The first 16 bytes of a name as 32 upper-case hex digits (one static
// buffer, overwritten by each call); displayCtxId2 has a buffer of its own.
const char* displayUceCtxId(const void* name);
const char* displayCtxId2(const void* name);

enum class eCdWalk { Walked, Empty, Failed };
// Calls fn for every name of the type, in batches of at most 16. After a
// caught signal the walk stops once the name at hand is done.
eCdWalk walkType(std::int32_t type, const std::function<void(const VytCtxNameRec&)>& fn);

// A fetched call context, in a buffer at least as large as the record.
class cCdCallCopy
{
public:
    // False with ___VytErrno set when the store has no such record.
    bool fetch(const void* name, int nameLength);
    const cUceRWCallContext& record() const;
    cUceRWCallContext& record();
    ~cCdCallCopy();

private:
    void* m_data = nullptr;
};

void DisplayCxtNamesOfCertainType(std::int32_t type);
void DisplayUceCtxToScreen(const cUceRWCallContext& ctx, int detail, const void* name);
void DisplayUceCtxToFile(const cUceRWCallContext& ctx, int detail, const void* name, std::FILE* file);
void DisplayAllUceCtx(int detail, int dump);
void DisplayTtudCtx(const char* name, std::int32_t type);

// Opens a dump file in the node's log directory (created owner-only when
// missing). name is a plain file name ("" takes calldoctor_log.txt); a name
// with a '/' or a symbolic link is refused. The file is owner-only.
std::FILE* openDumpFile(const std::string& name, std::string& path);

enum class eCdSizeCheck { Valid, Larger, Unreadable };
eCdSizeCheck currentCtxSizeLargerThanVYTParam();
} // namespace cd
