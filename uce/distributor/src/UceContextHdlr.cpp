// The call context handler.
#include "UceContextHdlr.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "OpLog.h"
#include "UceASModel.h"
#include "UceEnumNames.h"
#include "UcePackedImage.h"
#include "UceGlobals.h"
#include "SvcUtility.h"
#include "UceSetup.h"
#include "UceStatistics.h"
#include "UceTrace.h"
#include "VytCtx.h"
#include "VytTypes.h"

// Holds the record of the current message's call between the context store and the models. A
// record is read or created into UceRWcontextBuf, or built in a heap block for an information
// request, and offered through UceRWcontext, with UceROcontext as the read-only view of the set-up
// message. close_context then writes it locally, writes it with replication or deletes it, as the
// accepted handling request says. packAtRest may afterwards move an active call's process-local
// part out of the record into the packed map m_localsAtRest, and the next load puts it back. The
// order per message is initialize, get, requests, close_context, packAtRest.
uint8_t stanbyinst = 0;

#define CTX_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

namespace {
constexpr int32_t kClccTimerMs = 120000;
constexpr int32_t kTeardownTimerMs = 60000;
constexpr int32_t kDefaultAuditMs = 1800000;
// One day. 1440 * 60000 = 86400000 ms fits int32_t, whereas 35792 minutes would already overflow
// the multiplication in getContextAuditTime.
constexpr int32_t kMaxAuditMinutes = 1440;

void fillOwner(VytCtxContextAttr& a)
{
    std::memset(a.m_ownerAlias, 0, sizeof a.m_ownerAlias);
    // strncpy writes no terminator when the alias fills the limit; the last byte, left zero by the
    // memset, ends the text.
    std::strncpy(a.m_ownerAlias, My_alias_with_backup, sizeof a.m_ownerAlias - 1);
}

// With a time of 0 or less the flags, timer kind, owner and time stay zero, and just the mask is
// set. A configured audit time of 0 minutes comes through here that way.
VytCtxContextAttr createAttr(int32_t timerMs)
{
    VytCtxContextAttr a{};
    a.m_attrMask = 6;
    if (timerMs > 0) {
        a.m_flags = 4;
        a.m_timerKind = 1;
        fillOwner(a);
        a.m_timerMs = timerMs;
    }
    return a;
}

VytCtxContextAttr putAttr(int32_t timerMs)
{
    VytCtxContextAttr a{};
    a.m_attrMask = 4;
    // The timer adds bit 4 to the flags: 3 without a timer, 3 | 4 = 7 with one.
    a.m_flags = timerMs > 0 ? 7 : 3;
    if (timerMs > 0) {
        a.m_timerKind = 2;
        a.m_timerMode = 3;
        fillOwner(a);
        a.m_timerMs = timerMs;
    }
    return a;
}

// A replicated write whose record is stored on this node and only the
// partner's copy failed (refused by the partner, or not confirmed in time):
// the call goes on with the record, the failure is traced.
bool onlyPartnerCopyFailed(const char* call)
{
    // The error number is copied first, so the trace call below cannot change the value that is
    // tested and printed.
    const int err = ___VytErrno;
    if (err != VYT_CTX_EREFUSED && err != VYT_CTX_EUNCONFIRMED) return false;
    CTX_TRACE(2, "DIST<%d> %s: stored on this node, the partner's copy %s. Errno = %d", my_pid, call,
              err == VYT_CTX_EREFUSED ? "was refused" : "is not confirmed", err);
    return true;
}

// The outcome of a create: the record exists and its name came back.
bool createdHere(int rc, const char* name)
{
    // A create without a name counts as failed even when rc is 0, because later puts and deletes
    // address the record by that name. The error number is looked at only when rc is not 0, so a
    // value left by an earlier call is not taken for this one's.
    return name != nullptr && (rc == 0 || onlyPartnerCopyFailed("VytCtxCreateContext"));
}

// A number of the SETUP for the log line, at most 32 characters.
void numberText(const uint8_t* field, char (&out)[33])
{
    // The field need not end in a zero byte: 32 bytes are copied as they stand and the 33rd ends
    // the text. The caller must have made sure that 32 bytes are there.
    std::memcpy(out, field, 32);
    out[32] = '\0';
}
}  // namespace

UceContextHdlr::UceContextHdlr()
    : m_block(nullptr), m_handling(UCE_CTX_NONE), m_requester(0), m_nameLength(UCE_CTX_NAME_LENGTH),
      m_recordSize(UCE_CTX_RECORD_SIZE), m_infoReqBlock(nullptr)
{
    // The global context pointers are null until a record is read or created, and the
    // distributor's code tests UceRWcontext for that.
    UceRWcontext = nullptr;
    UceROcontext = nullptr;
}

UceContextHdlr::~UceContextHdlr()
{
    // Runs before the loop, which reads other records into the same buffer: a record that was
    // unpacked but not yet stored would be overwritten there.
    initialize();
    // The calls still at rest get their local parts back in their records,
    // as a handler that never packed them would leave them.
    for (auto& [name, packed] : m_localsAtRest) {
        // The length goes in as the room in the buffer and comes back as the size of the record
        // found, so it is set anew for each call.
        int length = m_recordSize;
        void* data = &UceRWcontextBuf;
        // The local part goes back only into a record that is still there, has the expected size,
        // was started by this process and has no local part yet. Otherwise the packed bytes are
        // just freed.
        if (VytCtxGetContext(name.data(), m_nameLength, UCE_CTX_TYPE, &length, &data) == 0 &&
            length == m_recordSize && UceRWcontextBuf.getOrigUcePid() == my_pid &&
            UceRWcontextBuf.localPart() == nullptr) {
            void* block = sLocalContextInfo::operator new(sizeof(sLocalContextInfo));
            // Once putLocalPart accepts the block, it belongs to the record and must not be freed
            // here. The write is not replicated, since the part holds addresses of this process.
            // If unpacking or attaching fails, the block is released.
            if (uceUnpackImage(packed.bytes, packed.size, static_cast<uint8_t*>(block), sizeof(sLocalContextInfo)) &&
                UceRWcontextBuf.putLocalPart(static_cast<sLocalContextInfo*>(block)))
                (void)VytCtxPutContextNoReplication(name.data(), m_nameLength, static_cast<int>(UCE_CTX_TYPE_WORD),
                                                    m_recordSize, &UceRWcontextBuf);
            else
                sLocalContextInfo::operator delete(block, sizeof(sLocalContextInfo));
        }
        // The map owns the packed bytes, so they are freed whether or not the record took its
        // local part back.
        std::free(packed.bytes);
    }
}

std::size_t UceContextHdlr::sCallNameHash::operator()(const tCallName& name) const noexcept
{
    // FNV-1a over the name's bytes.
    uint64_t h = 14695981039346656037ull;
    // The cast matters where char is signed: byte 0x80 would otherwise be extended to
    // 0xFFFFFFFFFFFFFF80 and flip the upper bits of the hash as well.
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(h);
}

UceContextHdlr::tCallName UceContextHdlr::nameOf(const sCommonContextId& call)
{
    tCallName name{};
    // The name is taken as raw bytes, not as a string, so a zero byte inside it does not cut the
    // key short.
    std::memcpy(name.data(), call.contextName, name.size());
    return name;
}

// Gives the packed size in bytes, or 0 when this process holds no packed local part for the call.
std::size_t UceContextHdlr::localPartAtRest(const sCommonContextId& call) const
{
    const auto it = m_localsAtRest.find(nameOf(call));
    return it == m_localsAtRest.end() ? 0 : it->second.size;
}

// The local part is bytes only (flat data and this process's addresses):
// its packed form holds all of it.
static_assert(std::is_trivially_copyable_v<sLocalContextInfo> && std::is_trivially_destructible_v<sLocalContextInfo>);

// Moves the local part of the current call from the map into the record just read. UceCurrCtxname
// and UceRWcontextBuf must already be those of the same call. True means that the record in memory
// now holds more than the stored one, which load notes for a later write.
bool UceContextHdlr::unpackLocalPart()
{
    // A record started by another process is left alone, and so is one that still has its local
    // part: attaching a second one would lose the first.
    if (UceRWcontextBuf.getOrigUcePid() != my_pid || UceRWcontextBuf.localPart() != nullptr) return false;
    const auto it = m_localsAtRest.find(nameOf(UceCurrCtxname));
    if (it == m_localsAtRest.end()) return false;
    // Raw memory is enough here, without running a constructor, because the type is trivially
    // copyable and the unpacked bytes fill the whole block.
    void* block = sLocalContextInfo::operator new(sizeof(sLocalContextInfo));
    const bool whole = uceUnpackImage(it->second.bytes, it->second.size, static_cast<uint8_t*>(block),
                                      sizeof(sLocalContextInfo));
    // The packed form is used up whether or not it unpacked. The bytes are freed before the erase,
    // as the iterator is no longer valid after it.
    std::free(it->second.bytes);
    m_localsAtRest.erase(it);
    if (!whole) {
        // Never so for a form packAtRest made: the call reads as one whose
        // local part is gone, as after the end of the process that held it.
        CTX_TRACE(1, "DIST<%d>  packed local part of ctx=%s does not unpack", my_pid, ctxToStr(UceCurrCtxname));
        sLocalContextInfo::operator delete(block, sizeof(sLocalContextInfo));
        return false;
    }
    UceRWcontextBuf.putLocalPart(static_cast<sLocalContextInfo*>(block));
    return true;
}

// Writes back a record whose parts were unpacked but which has not been stored since. Its map
// entry is gone by then, so the buffer is the one place that still leads to the local part. The
// information-request block is never written by this path.
void UceContextHdlr::storeUnpacked()
{
    if (m_unpackedUnstored && m_block == &UceRWcontextBuf) storeNow();
    m_unpackedUnstored = false;
}

void UceContextHdlr::initialize()
{
    // Must come first: it needs m_block and the current call name, and m_block is cleared just
    // below.
    storeUnpacked();
    m_nextAuditMs = 0;
    m_storeFailed = false;
    m_block = nullptr;
    m_loaded = false;
    m_handling = UCE_CTX_NONE;
    m_requester = 0;
    if (m_infoReqBlock != nullptr) {
        // The global pointer is cleared before the block goes, so that it does not point to freed
        // memory.
        if (UceRWcontext == m_infoReqBlock) UceRWcontext = nullptr;
        // The block came from malloc and placement new, so it is destroyed by hand and then freed,
        // not deleted.
        m_infoReqBlock->~cUceRWCallContext();
        std::free(m_infoReqBlock);
        m_infoReqBlock = nullptr;
    }
}

bool UceContextHdlr::get_ctx_from_callid(const sCommonContextId* id, int& err)
{
    // A null id means that the message belongs to no existing call, so a new record is created for
    // it.
    return id != nullptr ? load(id, err) : create(err);
}

bool UceContextHdlr::load(const sCommonContextId* id, int& err)
{
    // Must run before the name and the buffer change: the write uses UceCurrCtxname, and would
    // otherwise put the previous call's record under the new call's name.
    storeUnpacked();
    std::memcpy(UceCurrCtxname.contextName, id->contextName, sizeof UceCurrCtxname.contextName);
    UceCurrCtxname.contextType = UCE_CTX_TYPE;
    int length = m_recordSize;
    void* data = &UceRWcontextBuf;  // the record is read into the one buffer, no copy is allocated
    const int rc = VytCtxGetContext(UceCurrCtxname.contextName, m_nameLength, UCE_CTX_TYPE, &length, &data);
    if (rc != 0 || length != m_recordSize) {
        // When the read itself succeeded but the size is wrong, the store's error number says
        // nothing about it, so VYT_EINVAL is reported instead. On either failure m_block is not
        // set, and after initialize it is null, so close_context writes nothing.
        err = rc != 0 ? ___VytErrno : VYT_EINVAL;
        if (rc == 0) {
            // A record of another size is not a call record: never used.
            CTX_TRACE(2, "%s DIST<%d>  Record of %d bytes for ctx=%s is not a call record.", "LVL1:", my_pid, length,
                      ctxToStr(UceCurrCtxname));
        }
        traceLoadFailure(err);
        return false;
    }
    CTX_TRACE(5, "DIST<%d > get_ctx_from_callid retrieved UCE context=%s", my_pid, ctxToStr(UceCurrCtxname));
    if (!UceRWcontextBuf.checkStoredRecord())
        CTX_TRACE(2, "DIST<%d> damaged fields of the record of ctx=%s repaired", my_pid, ctxToStr(UceCurrCtxname));
    // Cleared before the call's own trace is looked at, so that a call without a trace does not
    // run under the number of an earlier one.
    globalCallTrace_id = 0;
    m_block = &UceRWcontextBuf;
    // Tells storeBeforeNewLeg that this record came from the store and was not created by the
    // current message.
    m_loaded = true;
    UceRWcontext = &UceRWcontextBuf;
    if (UceRWcontext->isCallTraceActive() && UceCurrentMsg != nullptr) {
        // The message takes over the call's trace number, so its further handling is traced under
        // the same number as the call.
        UceCurrentMsg->m_traceId = UceRWcontext->getCallTraceId();
        globalCallTrace_id = UceRWcontext->getCallTraceId();
        CTX_TRACE(4, "DIST<%d>  Overwriting TraceID.  TraceID in Context is: <%d>>", my_pid, globalCallTrace_id);
    }
    if (UceRWcontext->getCtxVersion() != UCE_CTX_VERSION_V1)
        CTX_TRACE(3, "DIST<%d>  Unknown ctx_version(%d) found.  Not converting.", my_pid, UceRWcontext->getCtxVersion());
    // The local part comes first because the packed set-up image is kept inside it. Two separate
    // statements make sure that both run; joined by || in one expression, the image would be
    // skipped whenever the local part was unpacked.
    const bool local = unpackLocalPart();
    const bool image = UceRWcontextBuf.unpackSetupImage();
    if (local || image) {
        CTX_TRACE(5, "DIST<%d>  ctx=%s unpacked (local part %d, set-up image %d)", my_pid, ctxToStr(UceCurrCtxname),
                  local ? 1 : 0, image ? 1 : 0);
        // The stored record now lacks what was unpacked here. The mark makes the next load or
        // initialize write it if no close has done so by then.
        m_unpackedUnstored = true;
    }
    uint8_t* setup = UceRWcontext->getOrigSetupMsg();
    // Without a set-up image, as on a node that did not start the call, readers get
    // failoverContext instead of a null pointer.
    UceROcontext = setup != nullptr ? reinterpret_cast<cUceRCallContext*>(setup) : &failoverContext;
    return true;
}

// Shrinks what an active call holds in memory between its messages. The packed form is made first,
// the record is stored next, and the unpacked originals are given up last, so a failed store can
// still be undone in full.
void UceContextHdlr::packAtRest()
{
    // A deleted record must not be stored again, and after a failed store the unpacked parts are
    // still needed. The information-request block is not packed either.
    if (m_block != &UceRWcontextBuf || m_handling == UCE_CTX_DELETE || m_storeFailed) return;
    if (m_block->getASstate() != UCE_AS_ACTIVE || m_block->localPart() == nullptr) return;
    const tCallName name = nameOf(UceCurrCtxname);
    // A packed part is already held under this name; emplace would keep that one and leave the new
    // bytes without an owner.
    if (m_localsAtRest.count(name) != 0) return;
    const bool image = m_block->packSetupImage();
    // The local part as it will stay: with the packed image and without the whole one.
    sLocalContextInfo* local = m_block->localPart();
    // The pointer to the whole image is taken out just while packing. The image is freed later,
    // and the packed bytes would otherwise bring back its old address.
    uint8_t* const wholeImage = image ? local->origSetup : nullptr;
    if (image) local->origSetup = nullptr;
    std::size_t size = 0;
    uint8_t* packed = ucePackImage(reinterpret_cast<const uint8_t*>(local), sizeof *local, size);
    if (image) local->origSetup = wholeImage;
    // Neither part could be packed, so there is nothing to store and the call stays as it is.
    if (!image && packed == nullptr) return;
    // Detached before the write, so that the stored record holds no address of a block that is
    // deleted below.
    if (packed != nullptr) m_block->takeLocalPart();
    // On failure the local part is attached again, the packed bytes are freed and the packed image
    // is dropped, which leaves the record as it was on entry.
    if (!storeNow()) {
        if (packed != nullptr) m_block->putLocalPart(local);
        std::free(packed);
        m_block->dropPackedSetupImage();
        return;
    }
    // The local part is attached again for the commit, which gives up the whole image in favour of
    // the packed one now that the record is stored.
    m_block->putLocalPart(local);
    m_block->commitPackedSetupImage();
    if (packed != nullptr) {
        // Detached again before the delete, so that the record in the buffer does not point to
        // freed memory.
        m_block->takeLocalPart();
        delete local;
        // The map takes over the packed bytes. They are freed by unpackLocalPart at the call's
        // next event, or by the destructor.
        m_localsAtRest.emplace(name, sPacked{packed, static_cast<uint32_t>(size)});
    }
    // The image is gone until the call's next event reads the record again.
    if (UceRWcontext == m_block) UceROcontext = &failoverContext;
}

// Grades a failed read by what the message was. Audit, release and release-acknowledge messages
// are only traced, as are errors that can occur in normal running; the rest is counted and goes to
// the operator log, with the numbers of a SETUP where it carries them.
void UceContextHdlr::traceLoadFailure(int err)
{
    const char* name = ctxToStr(UceCurrCtxname);
    CTX_TRACE(2, "%s DIST<%d>  Error with VytCtxGetContext.  Errno = %d.  Received message for invalid ctx=%s.", "LVL1:",
              my_pid, err, name);
    if (UceCurrentMsg == nullptr) {
        CTX_TRACE(3, "Received Message for ctx=%s, null UceCurrentMsg, get uce context failed.", name);
        return;
    }
    const int32_t type = UceCurrentMsg->m_messageId;
    switch (type) {
    case 0:
    case UCE_MSGTYPE_AUDIT:
        CTX_TRACE(3, "Received Message=%d for ctx=%s, get uce context failed.", type, name);
        return;
    case UCE_MSGTYPE_RELEASE:
        if (!UceCurrentMsg->m_destContext.isNull())
            CTX_TRACE(3, "Received Release Message for ctx=%s, get uce context failed.", name);
        return;
    case UCE_MSGTYPE_RELEASEACK:
        CTX_TRACE(3, "Received ReleaseAck Message for ctx=%s, get uce context failed.", name);
        return;
    default: break;
    }
    CTX_TRACE(3, "Received Message=%d for ctx=%s, get uce context failed.", type, name);
    // A record that is gone, an interrupted read or a busy store ends here, without a count or an
    // operator-log entry.
    if (err == VYT_ENOENT || err == VYT_EINTR || err == VYT_EBUSY) return;
    if (UceStatistics != nullptr) UceStatistics->addNumVYTGetContextFailed();
    uint64_t params = 0;
    // Copied with memcpy, since the field is read at a byte offset and not through a typed member.
    std::memcpy(&params, reinterpret_cast<const uint8_t*>(UceCurrentMsg) + 72, sizeof params);
    // The numbers are read only from a message long enough to be a whole cUceSetup. With params
    // 0x6 both bits are set and both numbers are logged; with 0x4 just CPN is.
    const bool calling = type == UCE_MSGTYPE_SETUP && (params & 0x4) != 0 && UceCurrentMsglen >= sizeof(cUceSetup);
    const bool called = type == UCE_MSGTYPE_SETUP && (params & 0x2) != 0 && UceCurrentMsglen >= sizeof(cUceSetup);
    char cpn[33] = "", cld[33] = "";
    const auto* setup = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    if (calling) numberText(setup + 396, cpn);
    if (called) numberText(setup + 124, cld);
    if (calling && called)
        OpLogReport("src/uceContextHdlr", __LINE__, 29, 1, 0x32000C,
                    "Received Message=%d, get uce context (%s) failed, VytErrno: %d, CPN(%s), CLD(%s)", type, name, err,
                    cpn, cld);
    else if (calling)
        OpLogReport("src/uceContextHdlr", __LINE__, 29, 1, 0x32000C,
                    "Received Message=%d, get uce context (%s) failed, VytErrno: %d, CPN(%s)", type, name, err, cpn);
    else if (called)
        OpLogReport("src/uceContextHdlr", __LINE__, 29, 1, 0x32000C,
                    "Received Message=%d, get uce context (%s) failed, VytErrno: %d, CLD(%s)", type, name, err, cld);
    else
        OpLogReport("src/uceContextHdlr", __LINE__, 29, 1, 0x32000C,
                    "Received Message=%d, get uce context (%s) failed, VytErrno: %d.", type, name, err);
}

bool UceContextHdlr::create(int& err)
{
    CTX_TRACE(5, "DIST<%d>:  Current Time is: %d", my_pid, static_cast<int>(std::time(nullptr)));
    // Stays 0 when the message ends before byte 116, since the four bytes at offset 112 are then
    // not all there.
    int32_t smKind = 0;
    if (UceCurrentMsg != nullptr && UceCurrentMsglen >= 116)
        std::memcpy(&smKind, reinterpret_cast<const uint8_t*>(UceCurrentMsg) + 112, 4);
    const bool clclSetup = UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_SETUP &&
                           smKind == UCE_CLCC_SM;
    // The configured time is asked for because UceRWcontext does not yet stand for the new call,
    // so its state must not decide the timer.
    const int32_t timerMs = clclSetup ? kClccTimerMs : getContextAuditTime(true);

    UceRWcontextBuf.initContext();
    // The length field has 16 bits: a message of 70000 bytes is noted as 65535 instead of wrapping
    // to 4464.
    UceRWcontextBuf.setOrigSetupMsgLen(static_cast<uint16_t>(UceCurrentMsglen > 0xFFFF ? 0xFFFF : UceCurrentMsglen));
    // At least the size of the read-only view, because the copy is later read as a
    // cUceRCallContext, which must not reach past its end.
    const size_t size = UceCurrentMsglen > UCE_RO_CONTEXT_SIZE ? UceCurrentMsglen : UCE_RO_CONTEXT_SIZE;
    // The message, then zeros up to the read-only view's size: what the
    // message fills is not zeroed first (a SETUP fills all of it).
    auto* copy = static_cast<uint8_t*>(std::malloc(size));
    if (copy == nullptr) {
        CTX_TRACE(1, "DIST<%d>  get_ctx_from_callid:  SetupMsg memory allocation error", my_pid);
        OpLogReport("src/uceContextHdlr", __LINE__, 29, 2, 0x320002,
                    "DIST<%d>  get_ctx_from_callid:SetupMsg Mem allocation Error", my_pid);
        CTX_TRACE(1, "DIST<%d>  get_ctx_from_callid:  We are running out of memory, cause a pstack to restart UCE",
                  my_pid);
        // The process ends here on purpose: going on would mean a call without its set-up message.
        std::abort();
    }
    const size_t copied = UceCurrentMsg != nullptr ? UceCurrentMsglen : 0;
    if (copied > 0) std::memcpy(copy, UceCurrentMsg, copied);
    if (copied < size) std::memset(copy + copied, 0, size - copied);
    // From here on the record holds the copy, so the failure path below releases it through
    // freeContext and not by a free of its own.
    UceRWcontextBuf.setOrigSetupMsg(copy);
    if (UceRWcontextBuf.setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(copy)) != 0) {
        // Not a SETUP: the copy stays the read-only view only.
    }
    CTX_TRACE(5, "DIST<%d>  get_ctx_from_callid:  Rcvd SetupMsg length:[%d]", my_pid, static_cast<int>(UceCurrentMsglen));

    const VytCtxContextAttr attr = createAttr(timerMs);
    char* name = nullptr;
    int nameLength = 0;
    // The create runs first: it sets the name createdHere reads.
    const int created = VytCtxCreateContext(&name, &nameLength, UCE_CTX_TYPE, &attr, m_recordSize, &UceRWcontextBuf);
    if (!createdHere(created, name)) {
        // Nothing of the failed call may stay behind: the name, the media context and what the
        // record holds are released, and UceRWcontext ends as null. m_block was not set, so
        // close_context has nothing to write.
        err = ___VytErrno;
        CTX_TRACE(2, "DIST<%d>  Error with VytCtxCreateContext.  Errno = %d", my_pid, err);
        if (UceStatistics != nullptr) UceStatistics->addNumVYTCreateContextFailed();
        std::free(name);
        UceRWcontext = &UceRWcontextBuf;
        cSvcMsContext* media = nullptr;
        if (UceRWcontextBuf.getMediaServerContext(media) == 1) svcUtility::freeSvcMsCtx(media);
        UceRWcontextBuf.freeContext();
        UceRWcontext = nullptr;
        return false;
    }
    std::memset(&UceCurrCtxname, 0, sizeof UceCurrCtxname);
    // At most 16 bytes are taken; a shorter name leaves the rest zero from the memset. The store's
    // own copy of the name is then freed.
    std::memcpy(UceCurrCtxname.contextName, name, nameLength < 16 ? nameLength : 16);
    UceCurrCtxname.contextType = UCE_CTX_TYPE;
    std::free(name);
    CTX_TRACE(5, "DIST<%d>  get_ctx_from_callid created UCE context=%s", my_pid, ctxToStr(UceCurrCtxname));
    m_block = &UceRWcontextBuf;
    // The record is new to this message, so storeBeforeNewLeg does nothing for it.
    m_loaded = false;
    UceRWcontext = &UceRWcontextBuf;
    UceROcontext = reinterpret_cast<cUceRCallContext*>(copy);
    return true;
}

// Creates a record for an information request in a heap block of its own and leaves
// UceRWcontextBuf untouched. No timer is set and there is no set-up image, so the read-only view
// is failoverContext. initialize must have run since the last such request, because it frees the
// earlier block.
bool UceContextHdlr::get_ctx_for_infoReq(int& err)
{
    void* raw = std::malloc(sizeof(cUceRWCallContext));
    if (raw == nullptr) {
        CTX_TRACE(1, "DIST<%d> get_ctx_for_infoReq:CtxBlock Mem allocation Error", my_pid);
        OpLogReport("src/uceContextHdlr", __LINE__, 29, 2, 0x320002,
                    "DIST<%d>  get_ctx_for_infoReq:CtxBlock Mem allocation Error", my_pid);
        err = VYT_EINVAL;
        return false;
    }
    auto* block = new (raw) cUceRWCallContext();  // its constructor runs initContext
    VytCtxContextAttr attr{};
    attr.m_attrMask = 2;
    char* name = nullptr;
    int nameLength = 0;
    const int created = VytCtxCreateContext(&name, &nameLength, UCE_CTX_TYPE, &attr, m_recordSize, block);
    if (!createdHere(created, name)) {
        err = ___VytErrno;
        CTX_TRACE(2, "DIST<%d> Error with VytCtxCreateContext. Errno = %d\n", my_pid, err);
        if (UceStatistics != nullptr) UceStatistics->addNumVYTCreateContextFailed();
        std::free(name);
        // What the record holds is released first, then the object is destroyed, then its memory
        // is freed.
        block->freeContext();
        block->~cUceRWCallContext();
        std::free(raw);
        return false;
    }
    std::memset(&UceCurrCtxname, 0, sizeof UceCurrCtxname);
    std::memcpy(UceCurrCtxname.contextName, name, nameLength < 16 ? nameLength : 16);
    UceCurrCtxname.contextType = UCE_CTX_TYPE;
    std::free(name);
    // The handler now owns the block, and initialize releases it at the start of the next message.
    m_infoReqBlock = block;
    m_block = block;
    UceRWcontext = block;
    UceROcontext = &failoverContext;
    return true;
}

bool UceContextHdlr::request_cntxt_handling(context_handling h, uceModelID_t model)
{
    // A stronger request wins, and the model that made the accepted one may change it, even to a
    // weaker one. With PUT held by model 3, PUT from model 5 is refused because it is not greater,
    // while model 3 may still withdraw it. False tells the caller that the earlier request stands.
    if (h > m_handling || model == m_requester) {
        m_handling = h;
        m_requester = model;
        return true;
    }
    return false;
}

void UceContextHdlr::putWithReplication(bool standby)
{
    // A time set for the next audit takes precedence; otherwise the state of the call decides. The
    // set time is cleared below, so it holds for one put.
    const int32_t lifespanMs = m_nextAuditMs > 0 ? m_nextAuditMs : getContextAuditTime(false);
    if (standby) CTX_TRACE(4, "DIST<%d>: Context Lifespan set to: %d.", my_pid, lifespanMs);
    const VytCtxContextAttr attr = putAttr(lifespanMs);
    m_nextAuditMs = 0;
    if (VytCtxPutContextWithAttr(UceCurrCtxname.contextName, m_nameLength, static_cast<int>(UCE_CTX_TYPE_WORD), &attr,
                                 m_recordSize, m_block) != 0 &&
        !onlyPartnerCopyFailed("VytCtxPutContextWithAttr")) {
        // A standby instance's end-of-message put stands for the local one
        // and reports as that one does.
        if (standby)
            CTX_TRACE(2, "%s DIST<%d> Error with VytCtxLocalPutContext. Errno = %d\n", "LVL1:", my_pid, ___VytErrno);
        else
            CTX_TRACE(2, "%s DIST<%d> close_context: Error with VytCtxPutContext. Errno = %d\n", "LVL1:", my_pid,
                      ___VytErrno);
        if (m_handling == UCE_CTX_NONE && UceStatistics != nullptr) UceStatistics->addNumVYTPutContextFailed();
        // The distributor reads this after the close to end the call, and packAtRest then leaves
        // the record alone.
        m_storeFailed = true;
        return;
    }
    m_unpackedUnstored = false;
    if (standby)
        CTX_TRACE(5, "%s DIST<%d> close_context: Local Ctx put succeeded.", "LVL1:", my_pid);
    else
        CTX_TRACE(5, "%s DIST<%d> close_context: VytCtxPutContextWithAttr succeeded.", "LVL1:", my_pid);
}

// Writes or deletes the current record as requested. m_block and the handling stay as they are, so
// the distributor can call this again for the same message after later changes, and the record is
// written the same way.
void UceContextHdlr::close_context()
{
    CTX_TRACE(5, "%s DIST<%d> close_context: called", "LVL1:", my_pid);
    if (m_block == nullptr) {
        globalCallTrace_id = 0;
        return;
    }
    switch (m_handling) {
    case UCE_CTX_PUT:
        putWithReplication();
        break;
    case UCE_CTX_DELETE: {
        cSvcMsContext* media = nullptr;
        // The media context is reached through the record, so it is fetched and freed before
        // freeContext empties the record.
        if (m_block->getMediaServerContext(media) == 1) svcUtility::freeSvcMsCtx(media);
        m_block->freeContext();
        // Without this the next initialize would store the deleted call's record again.
        m_unpackedUnstored = false;
        if (VytCtxDeleteContext(UceCurrCtxname.contextName, m_nameLength, static_cast<int>(UCE_CTX_TYPE_WORD)) != 0) {
            const int err = ___VytErrno;
            CTX_TRACE(2, "DIST<%d> Error with VytCtxDeleteContext. Errno = %d\n", my_pid, err);
            // A record that is already gone is the wanted result, so it is not counted as a
            // failure.
            if (err != VYT_ENOENT && UceStatistics != nullptr) UceStatistics->addNumVYTDeleteContextFailed();
        }
        CTX_TRACE(5, "%s DIST<%d> Context %s deleted", "LVL1:", my_pid, ctxToStr(UceCurrCtxname));
        break;
    }
    default:
        // No model asked for anything special: the record is stored on this node alone, unless the
        // instance is marked as standby, where the put is replicated.
        if (stanbyinst) {
            CTX_TRACE(4, "DIST<%d> Context %s local save changed to Remote", my_pid, ctxToStr(UceCurrCtxname));
            putWithReplication(true);
            break;
        }
        if (VytCtxPutContextNoReplication(UceCurrCtxname.contextName, m_nameLength, static_cast<int>(UCE_CTX_TYPE_WORD),
                                          m_recordSize, m_block) != 0) {
            CTX_TRACE(2, "%s DIST<%d> Error with VytCtxLocalPutContext. Errno = %d\n", "LVL1:", my_pid, ___VytErrno);
            if (UceStatistics != nullptr) UceStatistics->addNumVYTPutContextFailed();
            m_storeFailed = true;
        } else {
            m_unpackedUnstored = false;
            CTX_TRACE(5, "%s DIST<%d> close_context: Local Ctx put succeeded.", "LVL1:", my_pid);
        }
        break;
    }
    globalCallTrace_id = 0;
}

// Writes the record at once, without replication and without touching the handling request. A
// failure is returned to the caller and does not set m_storeFailed, so it does not by itself make
// the distributor end the call.
bool UceContextHdlr::storeNow()
{
    if (m_block == nullptr) return false;
    if (VytCtxPutContextNoReplication(UceCurrCtxname.contextName, m_nameLength, static_cast<int>(UCE_CTX_TYPE_WORD),
                                      m_recordSize, m_block) != 0) {
        CTX_TRACE(2, "%s DIST<%d> storeNow: Error with VytCtxLocalPutContext. Errno = %d\n", "LVL1:", my_pid,
                  ___VytErrno);
        if (UceStatistics != nullptr) UceStatistics->addNumVYTPutContextFailed();
        return false;
    }
    m_unpackedUnstored = false;
    CTX_TRACE(5, "%s DIST<%d> storeNow: context %s stored before its message leaves", "LVL1:", my_pid,
              ctxToStr(UceCurrCtxname));
    return true;
}

bool UceContextHdlr::storeBeforeNewLeg()
{
    // False stands both for a record that this message created and for a failed write.
    if (!m_loaded) return false;
    return storeNow();
}

bool UceContextHdlr::inheritedInSetup(const cUceRWCallContext& ctx)
{
    // Idle means that all three states are 0. An inherited call counts as being set up when at
    // least one state has moved on but the AS state is still below active.
    const bool idle = ctx.getITSstate() == 0 && ctx.getASstate() == 0 && ctx.getOTSstate() == 0;
    return ctx.isFailoverCall() && !idle && ctx.getASstate() < UCE_AS_ACTIVE;
}

int32_t UceContextHdlr::inheritedSetupMs()
{
    constexpr int32_t kDefaultT1Ms = 500;
    constexpr int32_t kMaxT1Ms = 10000;
    int32_t t1 = 0;
    // A key of the SIP side, read from the node's configuration (the
    // engine's parameter registry holds only the engine's own keys).
    if (!uceReadConfigInt("Quv/Sip/Timer_T1", &t1) || t1 <= 0 || t1 > kMaxT1Ms)
        t1 = kDefaultT1Ms;
    // 64 times T1 is the SIP transaction timeout. The default gives 64 * 500 = 32000 ms. A
    // configured 20000 is out of range and is replaced by 500, not cut to 10000.
    return 64 * t1;
}

int32_t UceContextHdlr::getContextAuditTime(bool configuredOnly)
{
    if (!configuredOnly && UceRWcontext != nullptr) {
        // The order decides when more than one case fits: a call whose first teardown was
        // attempted gets one minute, even if its first leg is of the CLCC kind or it was inherited
        // during set-up.
        if (UceRWcontext->checkStatusIndication3(UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED)) return kTeardownTimerMs;
        if (UceRWcontext->getLegSignalingManagerType(0) == UCE_CLCC_SM) return kClccTimerMs;
        if (inheritedInSetup(*UceRWcontext)) return inheritedSetupMs();
    }
    int32_t minutes = 0;
    if (g_uceReadRegistryInt && g_uceReadRegistryInt("Quv/Main/ContextAuditTimer", &minutes)) {
        CTX_TRACE(5, "UCE: Context Timer Value is: %d", minutes);
        // Limits the configured value before it is multiplied: 2000 becomes 1440 and gives
        // 86400000 ms, while -5 becomes 0, for which the attributes are built without a timer.
        if (minutes > kMaxAuditMinutes) minutes = kMaxAuditMinutes;
        if (minutes < 0) minutes = 0;
        return minutes * 60000;
    }
    CTX_TRACE(3, "%d QUV_MAIN_CTX_AUDIT_TIMER could not be read set to 30 minutes", my_pid);
    return kDefaultAuditMs;
}
