/*
 * Turns the node's stored contexts into readable text: name listings, a brief view of call
 * contexts on screen or in a log file, the entries of a dispatcher context, and a check of the
 * configured block size. Listings and bulk views go through one batched walk that hands name
 * records to a callback; the bulk view then fetches a private copy of the context and formats it
 * through a shared writer. The store returns heap buffers that are freed here after use. The walk
 * polls the global stop flag, so a signal ends it between two contexts. Setup must succeed before
 * names are read, and a fetch must succeed before its record is used.
 */
#include "CdView.h"

#include "CdConsole.h"
#include "UceEnumNames.h"
#include "VytCfg.h"
#include "VytCtx.h"
#include "VytPaths.h"
#include "cMsgIPAddress.h"
#include "cUceRWCallContext.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cd
{
namespace
{
// Writes two digits for a byte, high half first, so a byte 0xAB becomes "AB". It reads 16 bytes
// whatever the name's real length, so a 20-byte name shows its first 16, and out must hold 33
// characters.
void hex16(const void* name, char* out)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* b = static_cast<const unsigned char*>(name);
    for (int i = 0; i < 16; ++i)
    {
        out[2 * i] = kDigits[b[i] >> 4];
        out[2 * i + 1] = kDigits[b[i] & 0xF];
    }
    out[32] = '\0';
}

// Rebuilds a 64-bit word by asking the context about one bit at a time: if only bits 0 and 5 test
// on, the result is 0x21. Set 0 and 1 choose the first two words, and any other value the third.
std::uint64_t statusWord(const cUceRWCallContext& ctx, int set)
{
    std::uint64_t word = 0;
    for (int bit = 0; bit < 64; ++bit)
    {
        // The constant must be 64 bits wide, since shifting a plain int by 32 or more is
        // undefined.
        std::uint64_t m = 1ull << bit;
        bool on = set == 0 ? ctx.checkStatusIndication(m)
                  : set == 1 ? ctx.checkStatusIndication2(m)
                             : ctx.checkStatusIndication3(m);
        if (on) word |= m;
    }
    return word;
}

struct sLegView
{
    const char* smType;
    // Sixteen alias characters and a terminator; ctxId likewise holds 32 digits and a terminator.
    char alias[17];
    char ctxId[33];
};

// Side 0 supplies the ITS block and side 1 the OTS block of the brief view.
sLegView legView(const cUceRWCallContext& ctx, int side)
{
    // Zeroing the view is what terminates the alias, because the copy below takes at most 16 of
    // its 17 characters and adds no terminator. A null alias simply stays an empty string.
    sLegView v{};
    v.smType = smToStr(static_cast<eUceSignalingManager>(ctx.getLegSignalingManagerType(side)));
    const char* alias = ctx.getLegSignalingManagerAlias(side);
    if (alias != nullptr) std::memcpy(v.alias, alias, strnlen(alias, 16));
    sCommonContextId id{};
    ctx.getLegContextID(side, id);
    hex16(id.contextName, v.ctxId);
    return v;
}

// Bounds the read at 16 characters, so an alias that fills its field without a terminator is still
// read correctly.
std::string myAlias(const cUceRWCallContext& ctx)
{
    const char* a = ctx.getMyUceAlias();
    return a == nullptr ? std::string() : std::string(a, strnlen(a, 16));
}

// One layout serves both targets. With toFile the OTS block ends in an extra empty line and the
// third status word is left out; the tests check both differences.
void writeBrief(std::FILE* out, const cUceRWCallContext& ctx, const void* name, bool toFile)
{
    sLegView its = legView(ctx, 0);
    sLegView ots = legView(ctx, 1);
    std::fprintf(out, "\nUCE Context ID: %s", displayUceCtxId(name));
    std::fprintf(out, "\nITS: \nStateMachine: %d.\nState: %d.\nSM Type: %s.\nAlias: %s.\ncontextId: %s.\n",
                 ctx.getITSstateMachine(), ctx.getITSstate(), its.smType, its.alias, its.ctxId);
    std::fprintf(out, "\nAS : \nState: %d.\n", ctx.getASstate());
    std::fprintf(out, toFile ? "\nOTS: \nState: %d.\nSM Type: %s.\nAlias: %s.\ncontextId: %s.\n\n"
                             : "\nOTS: \nState: %d.\nSM Type: %s.\nAlias: %s.\ncontextId: %s.\n",
                 ctx.getOTSstate(), ots.smType, ots.alias, ots.ctxId);
    std::fprintf(out,
                 "\nMISC: \nLEA Slave Index: %d.\nLong Call Duration Flag: %d\nCall Type: %d.\n3pcc Call Type: "
                 "%d.\nMy Alias: %s.\n",
                 ctx.getLeaSlaveIndex(), ctx.getLongCallDurationTimerFlag() ? 1 : 0, ctx.getCallType(),
                 ctx.get3pccCallType(), myAlias(ctx).c_str());
    std::fprintf(out, "Signaling Status Bitmap : 0x%.16llx.\n", static_cast<unsigned long long>(statusWord(ctx, 0)));
    std::fprintf(out, "Signaling Status2 Bitmap: 0x%.16llx.\n", static_cast<unsigned long long>(statusWord(ctx, 1)));
    if (!toFile)
        std::fprintf(out, "Signaling Status3 Bitmap: 0x%.16llx.\n",
                     static_cast<unsigned long long>(statusWord(ctx, 2)));
    std::fprintf(out, "**********************************************\n");
    std::fflush(out);
}
} // namespace

// The result lives in a static buffer that the next call overwrites, so use or copy it first. Two
// ids in one printf need this function and displayCtxId2, which has a buffer of its own.
const char* displayUceCtxId(const void* name)
{
    static char buffer[33];
    hex16(name, buffer);
    return buffer;
}

const char* displayCtxId2(const void* name)
{
    static char buffer[33];
    hex16(name, buffer);
    return buffer;
}

// Calls fn for one name after another, fetching them in batches. The records belong to the walk
// and are freed at its end, so fn must copy what it wants to keep. Walked is also the result when
// the stop flag cuts the walk short.
eCdWalk walkType(std::int32_t type, const std::function<void(const VytCtxNameRec&)>& fn)
{
    void* handle = nullptr;
    int descCount = 0, descUsed = 0, total = 0;
    if (VytCtxNamesSetup(type, 0, 0, &handle, &descCount, &descUsed, &total) != 0)
    {
        // The handle starts as null, so freeing it is harmless even if setup never filled it.
        std::free(handle);
        return eCdWalk::Failed;
    }
    if (total == 0)
    {
        std::free(handle);
        return eCdWalk::Empty;
    }
    // A small store asks for no more than it has: 5 names give a batch of at most 5, while a large
    // total is held to the maximum.
    const int batch = std::min(total, VYT_CTX_BATCH_MAX);
    VytCtxNameRec* names = nullptr;
    int position = 0, done = 0;
    // The stop flag is tested here and again before each name, so the callback under way finishes
    // its context and no further one begins.
    while (done != 1 && !gCdStop)
    {
        int next = 0, count = 0;
        if (VytCtxNamesData(handle, position, batch, &done, &next, &count, &names) != 0) break;
        for (int i = 0; i < count && !gCdStop; ++i) fn(names[i]);
        // The store says where the next batch starts; the position is not computed from count.
        position = next;
    }
    // The same names pointer is passed to each data call, so it is released once, after the loop.
    std::free(names);
    std::free(handle);
    return eCdWalk::Walked;
}

// Replaces the held copy with a fresh one. The old data goes first, so after a failure the object
// holds nothing, and a single object can be used for several fetches.
bool cCdCallCopy::fetch(const void* name, int nameLength)
{
    std::free(m_data);
    m_data = nullptr;
    int length = 0;
    void* copy = nullptr;
    if (VytCtxGetContext(name, nameLength, CD_UCE_CTX_TYPE, &length, &copy) != 0) return false;
    // The getters read the record at fixed places: a short copy is padded.
    const std::size_t size = std::max<std::size_t>(sizeof(cUceRWCallContext), static_cast<std::size_t>(length));
    m_data = std::calloc(1, size);
    if (m_data != nullptr) std::memcpy(m_data, copy, static_cast<std::size_t>(length));
    std::free(copy);
    return m_data != nullptr;
}

// Valid only after fetch returned true, and only until the next fetch or the destructor; m_data is
// not checked here.
const cUceRWCallContext& cCdCallCopy::record() const { return *static_cast<const cUceRWCallContext*>(m_data); }
cUceRWCallContext& cCdCallCopy::record() { return *static_cast<cUceRWCallContext*>(m_data); }
cCdCallCopy::~cCdCallCopy() { std::free(m_data); }

void DisplayCxtNamesOfCertainType(std::int32_t type)
{
    int shown = 0;
    eCdWalk r = walkType(type, [&](const VytCtxNameRec& n) {
        std::printf("Found ctx %s, namelength = %d, type = %d", displayUceCtxId(n.m_name), n.m_nameLength, type);
        lineEnd();
        ++shown;
    });
    if (r == eCdWalk::Failed)
    {
        print("Failed to retrieve names ");
        lineEnd();
        return;
    }
    // An empty type prints nothing at all, not even a total of 0.
    if (r == eCdWalk::Empty) return;
    std::printf("Total of %d displayed", shown);
    lineEnd();
}

void DisplayUceCtxToScreen(const cUceRWCallContext& ctx, int detail, const void* name)
{
    if (detail != UCE_CTX_DETAIL_BRIEF && detail != UCE_CTX_DETAIL_BRIEF2) return;
    writeBrief(stdout, ctx, name, false);
}

// The caller opens and closes the file; a detail other than the two brief ones writes nothing.
void DisplayUceCtxToFile(const cUceRWCallContext& ctx, int detail, const void* name, std::FILE* file)
{
    if (detail != UCE_CTX_DETAIL_BRIEF && detail != UCE_CTX_DETAIL_BRIEF2) return;
    writeBrief(file, ctx, name, true);
}

// Opens the dump for its owner only, in the log directory, and returns null on any refusal. The
// path is filled in before the checks so that the caller can name it in its error message.
std::FILE* openDumpFile(const std::string& name, std::string& path)
{
    const std::string file = name.empty() ? std::string("calldoctor_log.txt") : name;
    const std::string dir = vyt::logDir();
    path = dir + "/" + file;
    // Only a bare file name is accepted: "../escape.txt" is refused for its slash.
    if (file.find('/') != std::string::npos || file == "." || file == "..") return nullptr;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
    // Holding the directory open and creating the file relative to it ties both steps to the same
    // directory, even if its path is changed in between. O_NOFOLLOW refuses a symbolic link as the
    // last part of the path, here and for the file.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0) return nullptr;
    int fd = ::openat(dfd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dfd);
    if (fd < 0) return nullptr;
    struct stat st{};
    // The mode given to openat applies only to a newly created file, so fchmod is needed to bring
    // an existing one to 0600.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0)
    {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "w");
    // On success the stream owns the descriptor and fclose will close it; on failure it is still
    // ours to close.
    if (f == nullptr) ::close(fd);
    return f;
}

void DisplayAllUceCtx(int detail, int dump)
{
    std::FILE* file = nullptr;
    bool asked = false;
    bool stop = false;
    int shown = 0;
    eCdWalk r = walkType(CD_UCE_CTX_TYPE, [&](const VytCtxNameRec& n) {
        // The walk cannot be ended from inside the callback, so after a failed open the remaining
        // names are passed over here.
        if (stop) return;
        // Asking inside the walk means an empty store never prompts for a file name, and the asked
        // flag keeps it to one question per walk.
        if (dump == UCE_CTX_DUMP_FILE && !asked)
        {
            asked = true;
            print("File Name?(pressing enter will use a default filename): ");
            std::string name;
            if (readLine(name) && name.empty())
            {
                print("Using default filename");
                lineEnd();
            }
            std::string path;
            file = openDumpFile(name, path);
            std::printf("Writing to file: %s", path.c_str());
            lineEnd();
            if (file == nullptr)
            {
                std::printf("Can't open file %s for write!", path.c_str());
                lineEnd();
                stop = true;
                return;
            }
        }
        if (dump != UCE_CTX_DUMP_SCREEN && dump != UCE_CTX_DUMP_FILE) return;
        cCdCallCopy copy;
        // A context that cannot be fetched, for instance because it was deleted after its name was
        // listed, is reported and skipped without being counted.
        if (!copy.fetch(n.m_name, n.m_nameLength))
        {
            print("error getting context.");
            lineEnd();
            return;
        }
        if (dump == UCE_CTX_DUMP_SCREEN)
            DisplayUceCtxToScreen(copy.record(), detail, n.m_name);
        else
            DisplayUceCtxToFile(copy.record(), detail, n.m_name, file);
        ++shown;
    });
    // The callback has not run when the walk is Failed or Empty, so no file is open on these early
    // returns.
    if (r == eCdWalk::Failed)
    {
        print("Failed to retrieve names. Exiting");
        lineEnd();
        return;
    }
    if (r == eCdWalk::Empty)
    {
        print("Exiting because desc_used is 0");
        lineEnd();
        return;
    }
    if (stop) return;
    std::printf("Total of %d displayed", shown);
    lineEnd();
    if (file != nullptr) std::fclose(file);
}

// The store is given the name's length without its terminator, so "ttudGroup1" counts 10.
void DisplayTtudCtx(const char* name, std::int32_t type)
{
    const int nameLength = static_cast<int>(std::strlen(name));
    std::printf("VytCtxGetContext: name: %s", name);
    lineEnd();
    std::printf("VytCtxGetContext: ctxLen: %d", nameLength);
    lineEnd();
    std::printf("VytCtxGetContext: ctxType: %d", type);
    lineEnd();
    int length = 0;
    void* copy = nullptr;
    if (VytCtxGetContext(name, nameLength, type, &length, &copy) != 0)
    {
        std::printf("Failed to retrieve context. VytErrno: %d.", ___VytErrno);
        lineEnd();
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(copy);
    // Only whole entries are shown. With 512-byte entries, a length of 1124 gives indexes 0 and 1,
    // and the last 100 bytes are left out.
    for (int index = 0; (index + 1) * CD_TTUD_ENTRY <= length; ++index)
    {
        const unsigned char* e = bytes + index * CD_TTUD_ENTRY;
        std::int32_t node, transport, paramLength, tls;
        std::uint16_t port;
        // Fields are copied out from fixed byte offsets, which needs no alignment of the entry;
        // the offsets must match the writer's layout.
        std::memcpy(&node, e + 4, 4);
        std::memcpy(&port, e + 28, 2);
        std::memcpy(&transport, e + 32, 4);
        std::memcpy(&paramLength, e + 104, 4);
        std::memcpy(&tls, e + 448, 4);
        cMsgIPAddress ip;
        // The address field ends where the port begins, at 8 + 20 = 28, so the copy is held to 20
        // bytes.
        std::memcpy(static_cast<void*>(&ip), e + 8, std::min<std::size_t>(sizeof ip, 20));
        char ipText[129] = {};
        ip.getIPAddressText(ipText, sizeof ipText);
        // Both texts are bounded by their fields: the name by 37 + 67 = 104, where the parameter
        // length starts, and the sender by 376 + 65 = 441, the tos byte.
        std::string ctxName(reinterpret_cast<const char*>(e + 37), strnlen(reinterpret_cast<const char*>(e + 37), 67));
        std::string sender(reinterpret_cast<const char*>(e + 376), strnlen(reinterpret_cast<const char*>(e + 376), 65));
        std::printf("Index: %d", index); lineEnd();
        std::printf("In Use: %s", e[0] != 0 ? "Yes" : "No"); lineEnd();
        std::printf("Node: %d", node); lineEnd();
        std::printf("IP: %s", ipText); lineEnd();
        std::printf("Port: %u", static_cast<unsigned>(port)); lineEnd();
        std::printf("Transport: %d", transport); lineEnd();
        std::printf("Name: %s", ctxName.c_str()); lineEnd();
        std::printf("Param len: %d", paramLength); lineEnd();
        std::printf("Sender:    %s", sender.c_str()); lineEnd();
        std::printf("tos Bits:  %u", static_cast<unsigned>(e[441])); lineEnd();
        std::printf("sslType:   %d", tls); lineEnd();
        // The stored length is printed as it is but clamped for the dump: a negative one shows no
        // bytes, and 300 shows just the field's 268.
        const int shownBytes = std::clamp(paramLength, 0, CD_TTUD_PARAM_MAX);
        for (int i = 0; i < shownBytes; ++i)
        {
            std::printf("%02x ", e[108 + i]);
            // Breaks the line after eight bytes, so 9 bytes print as a line of eight and a line of
            // one.
            if ((i + 1) % 8 == 0) lineEnd();
        }
        lineEnd();
        lineEnd();
    }
    std::free(copy);
}

// Compares the configured block size with the size this program was built with; Larger refers to
// the UCE context, not the parameter. Once VytCfgBeginParam has succeeded, each return must be
// preceded by VytCfgEndParam.
eCdSizeCheck currentCtxSizeLargerThanVYTParam()
{
    if (VytCfgBeginParam() == 1) return eCdSizeCheck::Unreadable;
    std::int32_t value = 0;
    if (VytCfgGetParamValue("Vyt/Ctx/055/data_blk_sz", &value, 0) != 0)
    {
        VytCfgEndParam();
        return eCdSizeCheck::Unreadable;
    }
    std::printf("blk size in VYT is: %d", value);
    lineEnd();
    std::printf("current UCE context size is: %d", CD_UCE_CTX_SIZE);
    lineEnd();
    // Equal sizes are enough: with a context size of 4656, a parameter of 4656 is Valid and 4655
    // gives Larger.
    if (value > CD_UCE_CTX_SIZE - 1)
    {
        VytCfgEndParam();
        return eCdSizeCheck::Valid;
    }
    print("Current UCE Context Size is greater than defined in VYT");
    lineEnd();
    print("Need to Increase the value in VYT!! ");
    lineEnd();
    VytCfgEndParam();
    return eCdSizeCheck::Larger;
}
} // namespace cd
