// The dialog object: creation, identity, state, texts and capabilities.
#include "sipDialogBase.h"

#include <cstddef>

#include "cSdpNegotiator.h"
#include "sipCmnControl.h"
#include "sipCmnContact.h"
#include "sipCmnVytComSepList.h"
#include "sipControl.h"
#include "sipDialogRetrans.h"
#include "sipDialogKeptRequest.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipDynShmData.h"
#include "sipProxyData.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUriOffsetsMemo.h"
#include "sipTransactionBase.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>
#include <unordered_set>

namespace
{
// Copies a text into a fixed field; false (field unchanged) when it does not
// fit.
template <std::size_t N>
bool copyField(char (&field)[N], std::string_view text, const char* what)
{
    // The array size counts the NUL: a field of 33 takes 32 characters and refuses 33. Refusing is
    // preferred to cutting, as a shortened tag or Call-ID would name something else.
    if (text.size() >= N)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:dialog %s of %d characters refused (at most %d)", what,
                  static_cast<int>(text.size()), static_cast<int>(N - 1));
        return false;
    }
    // The text may be the field's own (a setter given its getter's view).
    if (!text.empty())
        std::memmove(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

template <std::size_t N>
void clearField(char (&field)[N])
{
    std::memset(field, 0, N);
}

// Copies a span of an offset record into a caller's buffer, cut to size - 1.
void copySpan(const char* text, const sUriSpan& span, char* buffer, std::size_t size)
{
    // The buffer is emptied before the text and span are looked at, so a missing part reads as an
    // empty string. With size 5 and a span of 8, four characters and the NUL are written. The span
    // must have been made from this very text: its offset is not compared with the text's length.
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = '\0';
    if (text == nullptr || span.length <= 0 || span.offset < 0)
        return;
    std::size_t n = static_cast<std::size_t>(span.length);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, text + span.offset, n);
    buffer[n] = '\0';
}

// Parses a URI text held in a dialog field into its offset record.
void parseInto(const char* text, sUriOffsets& out, const char* what)
{
    // A failed parse is logged and nothing more; the URI text stays in the dialog.
    if (sipNameAddrOffsets(text, static_cast<int>(std::strlen(text)), out) != 0)
        SIP_TRACE(SIP_TRC_INFO, "LVL1:%s URI parsing has failed", what);
}

// "sip:" user ["@" host] [":" port].
std::string buildUri(const char* user, const char* host, uint16_t port, bool withPort)
{
    // User 100, host h and port 5070 give sip:100@h:5070. An empty user gives sip:h:5070, without
    // the at sign. Without a host the port is left out as well, giving sip:100.
    std::string uri = "sip:";
    uri += user;
    if (host != nullptr && *host != '\0')
    {
        if (*user != '\0')
            uri += "@";
        uri += host;
        if (port != 0 && withPort)
            uri += ":" + std::to_string(port);
    }
    return uri;
}

int roleSlot()
{
    // The active process uses slot 0, its sibling slot 1. The role is read at each call, so the
    // slot can differ from the one in which an existing block was made.
    return activeProcess ? 0 : 1;
}

// The heap blocks this process made, and the role slots it made them in. The
// other slot of a dialog normally holds the sibling instance's block, an
// address of another process: a block there is taken as this process's own
// only when this process made blocks in that slot and the block is listed.
// The registry outlives every dialog, also those ended while the process
// exits: it is never destroyed.
// The nodes of ended dialogs' entries are kept (up to kSpareNodes, none
// under AddressSanitizer) for the next blocks: two dialogs a call are filed
// and unfiled without a heap allocation.
struct sHeapMade
{
    using tBlocks = std::unordered_set<const cSipDialogHeapBlock*>;
    static constexpr std::size_t kSpareNodes = 4096;
    // One bit per role slot, set when this process first makes a block there and not cleared
    // afterwards. It lets madeHere() answer without the lock for a slot this process has not used.
    std::atomic<unsigned> slots{0};
    std::mutex lock;
    tBlocks blocks;
    std::vector<tBlocks::node_type> spare;
};
sHeapMade& heapMade()
{
    static sHeapMade* const registry = [] {
        auto* r = new sHeapMade();
        // Room for all spare nodes is taken at once, so that putting a node back does not make the
        // vector grow while the lock is held.
        if (kSpiRecordsReused)
            r->spare.reserve(sHeapMade::kSpareNodes);
        return r;
    }();
    return *registry;
}

// Tells whether a slot's block belongs to this process. The pointer is compared and not followed,
// because it may be an address of the sibling process that means nothing here.
bool madeHere(const cSipDialogHeapBlock* block, int slot)
{
    sHeapMade& r = heapMade();
    if (block == nullptr || (r.slots.load(std::memory_order_acquire) & (1u << slot)) == 0)
        return false;
    std::lock_guard<std::mutex> lock(r.lock);
    return r.blocks.count(block) != 0;
}

void noteMade(const cSipDialogHeapBlock* block, int slot)
{
    sHeapMade& r = heapMade();
    std::lock_guard<std::mutex> lock(r.lock);
    // A node can get a new value while it is outside the set. A spare one is therefore relabelled
    // with the new block's address and put back, which saves allocating a node.
    if (r.spare.empty())
    {
        r.blocks.insert(block);
    }
    else
    {
        sHeapMade::tBlocks::node_type node = std::move(r.spare.back());
        r.spare.pop_back();
        node.value() = block;
        r.blocks.insert(std::move(node));
    }
    // The bit is published after the block is listed. The release here pairs with the acquire in
    // madeHere(): whoever sees the bit then takes the lock and finds the entry.
    r.slots.fetch_or(1u << slot, std::memory_order_release);
}

// Takes the block off the list before deleting it. In the other order, another thread could get
// the same address for a new block and list it, and the removal here would then strike out that
// new entry. The slot is passed by reference and left null.
void deleteMade(cSipDialogHeapBlock*& block)
{
    sHeapMade& r = heapMade();
    {
        std::lock_guard<std::mutex> lock(r.lock);
        sHeapMade::tBlocks::node_type node = r.blocks.extract(block);
        // The node is empty when the block was not listed; the block is deleted all the same.
        // Nodes beyond the limit are freed with the local variable.
        if (!node.empty() && kSpiRecordsReused && r.spare.size() < sHeapMade::kSpareNodes)
            r.spare.push_back(std::move(node));
    }
    delete block;
    block = nullptr;
}
} // namespace

const char* dialogStateStr(int32_t state)
{
    switch (state)
    {
    // The initial state shares the text of the ended one, so the traces show a fresh dialog as
    // TERMINATED.
    case DIALOG_INITIAL:
    case DIALOG_UNUSED_5:
    case DIALOG_TERMINATED: return "TERMINATED";
    case DIALOG_TRYING: return "TRYING";
    case DIALOG_PROCEEDING: return "PROCEEDING";
    case DIALOG_EARLY: return "EARLY";
    case DIALOG_CONFIRMED: return "CONFIRMED";
    default: return "UNKNOWN";
    }
}

const char* dialogTypeStr(int32_t type)
{
    switch (type)
    {
    case DIALOG_TYPE_NET_SUBSCRIBE: return "Net SUBSCRIBE";
    case DIALOG_TYPE_INVITE: return "INVITE";
    case DIALOG_TYPE_OZMI_SUBSCRIBE: return "Ozmi SUBSCRIBE";
    case DIALOG_TYPE_OPTIONS: return "OPTIONS";
    default: return "UNKNOWN";
    }
}

// ---- heap block ----------------------------------------------------------------

cSipDialogHeapBlock::cSipDialogHeapBlock()
    : m_lastMsgData_list("cMidDialogSendMsgData::m_lastMs"), m_retrans_msg_list("cSipDialogBase::m_retrans_msg_l"),
      m_tx_list("cSipTransactionBase::m_tx_list")
{
}

// Frees what the block owns and lets go of what it merely lists. Kept requests are deleted,
// retransmission entries are ended through their own terminate(), and transactions are unlinked.
// Each walk stops at a null link or at the list's count, whichever comes first.
cSipDialogHeapBlock::~cSipDialogHeapBlock()
{
    delete m_rerouteData;
    delete m_modifiedOffer;
    delete m_proxyData;
    cSipKeptRequest* e = m_lastMsgData_list.m_first;
    for (int32_t i = 0; e != nullptr && i < m_lastMsgData_list.m_count; ++i)
    {
        // The successor is read first, since the entry holding the link is gone after the delete.
        // The two loops below do the same before they clear the links.
        cSipKeptRequest* next = e->m_next;
        delete e;
        e = next;
    }
    cSipDialogMsgRetransData* r = m_retrans_msg_list.m_first;
    for (int32_t i = 0; r != nullptr && i < m_retrans_msg_list.m_count; ++i)
    {
        cSipDialogMsgRetransData* next = r->m_next;
        r->m_prev = r->m_next = nullptr;
        r->terminate();
        r = next;
    }
    // The transactions belong to the transaction layer: only detached.
    cSipTransactionBase* t = m_tx_list.m_first;
    for (int32_t i = 0; t != nullptr && i < m_tx_list.m_count; ++i)
    {
        cSipTransactionBase* next = t->m_next;
        t->m_prev = t->m_next = nullptr;
        // Without this the surviving transaction would still name a dialog that is being ended as
        // its parent.
        t->m_parent.Init();
        t = next;
    }
}

// ---- construction --------------------------------------------------------------

cSipDialogBase::cSipDialogBase()
{
    // getNewDialog() runs this constructor over pool memory that may still hold an earlier
    // dialog's bytes. The pointers found there are overwritten and not freed.
    m_heapBlock[0] = m_heapBlock[1] = nullptr;
    m_queuedEvent = m_queuedUpdateEvent = nullptr;
    m_bodyBuffer = nullptr;
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    // The element's memory holds no overflow block of this dialog yet: the
    // pool's free gave back those of the dialog before.
    m_routeSet.forgetOverflow();
    // These must come before init(), which calls clear() on the same members. clear() gives blocks
    // back, and leftover bytes could otherwise make it release blocks that now serve another
    // dialog.
    m_inviteAnswer.forget();
    m_keptInviteOk.forget();
    m_seldomTexts.forget();
    m_routeSet.InitDynStr(SIP_ROUTE_SET_MAX);
    m_routeSet.m_port = 0;
    init();
}

// Runs over memory that already holds a dialog and makes it a usable object of this process again.
// Construction renews the virtual table pointers, which differ between processes, while the
// dialog's data stay. A member with an initialiser added to the class must be kept here like
// m_connHdl, or a restore would reset it.
cSipDialogBase::cSipDialogBase(sDynShmRestore restore)
    // The virtual base keeps the parent reference; the list links and the
    // connection handle (whose members have initialisers) are kept by
    // copying them onto themselves.
    : cSipEventHandler(restore),
      cDynShmListObject<cSipDialogBase>(*static_cast<cDynShmListObject<cSipDialogBase>*>(this)),
      m_connHdl(static_cast<const cSipDialogBase*>(this)->m_connHdl)
{
    // Fields are left as the element holds them; the process-local
    // pointers of the other role's heap are not this process's.
    m_heapBlock[activeProcess ? 0 : 1] = nullptr;
    // Heap addresses mean something only in the process that made them, so these are dropped
    // without being freed.
    m_queuedEvent = m_queuedUpdateEvent = nullptr;
    m_bodyBuffer = nullptr;
    m_routeDataRefs[0] = m_routeDataRefs[1] = m_routeDataRefs[2] = nullptr;
    // Must follow the restore: the offsets in the parsed records still fit, but the text pointers
    // hold addresses of the process that wrote them.
    pointParsedAtOwnTexts();
}

// A parsed record is a set of offsets plus a pointer to the text they count from. Here each
// pointer is set to the dialog's own copy of the text; the offsets are not recomputed.
void cSipDialogBase::pointParsedAtOwnTexts()
{
    m_localUriParsed.text = m_localUri;
    m_remoteUriParsed.text = m_remoteUri;
    m_localTargetUriParsed.text = m_localTargetUri;
    m_remoteTargetSet.m_offsets.text = m_remoteTargetSet.m_contact;
}

namespace
{
// The member of type tMember at offset in memory, const when memory is.
template <typename tMember, typename tByte>
auto& memberAt(tByte* memory, std::size_t offset)
{
    using tOut = std::conditional_t<std::is_const_v<tByte>, const tMember, tMember>;
    return *reinterpret_cast<tOut*>(memory + offset);
}
}  // namespace

// Finds the four members that can hold pool blocks by their offset in raw memory, so the element
// need not be a live object in this process. Releasing and noting both go through here: a new
// member with pool blocks has to be added to this visit and to both callers' lambdas.
template <typename tMemory, typename tVisit>
void cSipDialogBase::visitPooledTexts(tMemory* element, tVisit&& visit)
{
    // The route set and the kept values are members of the dialog itself
    // (no base holds them): their offsets are the same in every object of
    // the type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr std::size_t at = offsetof(cSipDialogBase, m_routeSet);
    constexpr std::size_t answerAt = offsetof(cSipDialogBase, m_inviteAnswer);
    constexpr std::size_t okAt = offsetof(cSipDialogBase, m_keptInviteOk);
    constexpr std::size_t seldomAt = offsetof(cSipDialogBase, m_seldomTexts);
#pragma GCC diagnostic pop
    // A null element is skipped; the visitor is then not called.
    if (element == nullptr)
        return;
    auto* memory = static_cast<std::conditional_t<std::is_const_v<tMemory>, const char, char>*>(element);
    visit(memberAt<cSipRouteSet>(memory, at), memberAt<cSipDialogHeld<sSipTxAnswerData>>(memory, answerAt),
          memberAt<cSipDialogHeld<sSipKeptInviteOk>>(memory, okAt),
          memberAt<cSipDialogHeld<sSipDialogSeldomTexts>>(memory, seldomAt));
}

// Works on the bare element and gives back the overflow blocks of the route set and the blocks of
// the three kept values. It runs no destructor and leaves the process-local heap data alone.
void cSipDialogBase::releasePooledTexts(void* element)
{
    visitPooledTexts(element, [](cSipRouteSet& routeSet, auto& answer, auto& ok, auto& seldom) {
        routeSet.releaseOverflow();
        answer.clear();
        ok.clear();
        seldom.clear();
    });
}

// The read-only counterpart of releasePooledTexts(): each holder marks its blocks in held, so that
// they can be told from blocks no dialog uses.
void cSipDialogBase::notePooledTextBlocks(const void* element, std::vector<bool>& held)
{
    visitPooledTexts(element, [&held](const cSipRouteSet& routeSet, const auto& answer, const auto& ok,
                                      const auto& seldom) {
        routeSet.noteOverflowBlocks(held);
        answer.noteBlocks(held);
        ok.noteBlocks(held);
        seldom.noteBlocks(held);
    });
}

cSipDialogBase::~cSipDialogBase()
{
    // A dialog outside the pool owns its heap data; a pooled one gives it up
    // through terminate.
    destroyHeapBlock();
    m_routeSet.releaseOverflow();
    m_inviteAnswer.clear();
    m_keptInviteOk.clear();
    m_seldomTexts.clear();
    cleanupQueuedEvent(m_queuedEvent);
    cleanupQueuedEvent(m_queuedUpdateEvent);
    std::free(m_bodyBuffer);
    m_bodyBuffer = nullptr;
}

// Puts the fields back to their starting values. Queued events and the body buffer are set to null
// without being freed, so a dialog that owns any must have released them before. The heap block
// slots are not touched.
void cSipDialogBase::init()
{
    m_parent.Init();
    m_localSeqNum = m_localRSeqNum = m_localRSeqCSeq = 0;
    m_remoteSeqNum = m_remoteRSeqNum = m_remoteRSeqCSeq = m_remoteRAckNum = 0;
    m_rseqCounter = 0;
    m_inviteSeqNum = 0;
    m_dialogState = DIALOG_INITIAL;
    m_dialogType = DIALOG_TYPE_UNKNOWN;
    m_contactPort = 0;
    m_contactEpId = 0;
    m_rmReservationId = uRmId{};
    m_xlaContactPort = 0;
    m_index = 0;
    m_threadIndex = 0;
    m_callSupervisionTime = 0;
    m_remoteTargetSet.init();
    m_remoteTargetSet.m_addrType = 2;
    std::memset(&m_remoteTargetSet.m_offsets, 0, sizeof m_remoteTargetSet.m_offsets);
    m_stateChangeTime = g_sip_time;
    clearField(m_key);
    clearField(m_subscriberDn);
    clearField(m_requestUser);
    clearField(m_esrpUri);
    clearField(m_beSrtpSdpText);
    clearField(m_anatSdpText);
    clearField(m_beSrtpIwSdpText);
    clearField(m_callId);
    clearField(m_localDisplayName);
    clearField(m_localUri);
    clearField(m_localTag);
    clearField(m_remoteDisplayName);
    clearField(m_remoteUri);
    clearField(m_remoteTag);
    clearField(m_localTargetUri);
    clearField(m_localTargetUser);
    clearField(m_localTargetHost);
    clearField(m_contactHost);
    clearField(m_xlaContactHost);
    clearField(m_inviteBranch);
    clearField(m_inviteRequestUri);
    clearField(m_remCtrlNotifyBranch);
    clearField(m_sourceAddress);
    clearField(m_locationDomain);
    clearField(m_viaSpamParams);
    m_contactAddrIPver = 2;
    m_transportType = 3;
    m_connHdl = cConnHdl{};
    m_ttudMid = -1;
    m_lastSentMsgId = m_lastRcvdMsgId = m_lastRcvdMethodId = SIP_DLG_NO_MSG_ID;
    m_allowedMediaType = 0xffffff;
    m_allowedMediaCount = 0;
    std::memset(&m_localUriParsed, 0, sizeof m_localUriParsed);
    std::memset(&m_remoteUriParsed, 0, sizeof m_remoteUriParsed);
    std::memset(&m_localTargetUriParsed, 0, sizeof m_localTargetUriParsed);
    m_routeDataRefs[0] = m_routeDataRefs[1] = m_routeDataRefs[2] = nullptr;
    m_queuedEvent = m_queuedUpdateEvent = nullptr;
    m_bodyBuffer = nullptr;
    m_sipUaForkingSupport = -1;
    m_dialogProxyId = -1;
    m_destSrtpMode = -1;
    m_beSrtpInterworking = false;
    m_boolFlags = 0;
    m_processFlags = 0;
    m_keptConnForRequest = false;
    m_connectionFlag = false;
    m_connectionType = 0;
    clearField(m_nextHopHost);
    m_nextHopPort = 0;
    // clear() and not forget(): what these three hold at this point is this dialog's own.
    m_inviteAnswer.clear();
    m_keptInviteOk.clear();
    m_seldomTexts.clear();
}

void cSipDialogBase::initInstance(bool)
{
    prev.m_index = -1;
    next.m_index = -1;
}

// A longer key is cut to SIP_DLG_KEY_MAX characters and a null key leaves the field empty. strncpy
// writes no NUL when it cuts; the terminator comes from clearing the field first.
void cSipDialogBase::setKey(const char* key)
{
    clearField(m_key);
    if (key != nullptr)
        std::strncpy(m_key, key, SIP_DLG_KEY_MAX);
}

// Takes an element from the pool, constructs a dialog in it, marks it with thread, role and type,
// and files it under its key. Returns null for an empty key, an exhausted pool or a refused
// filing; in none of these cases has the caller anything to free.
cSipDialogBase* getNewDialog(const char* key, int32_t type)
{
    if (key == nullptr || *key == '\0')
        return nullptr;
    const int thread = sipGetSelfThreadIdx();
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO(%d)Entered getNewDialog - key(did) = %s", thread, key);
    cSipDialogBase* d = getDialogFromFreePool(key);
    if (d == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "DIALOG-ERROR(%d): Failed to 'new' a dialog", thread);
        SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO(%d): Exiting getNewDialog - rv = NULL", thread);
        return nullptr;
    }
    // The pool hands out memory, not a constructed dialog; placement new builds the object there.
    // The marks below must come after it, because init() clears them.
    d = ::new (static_cast<void*>(d)) cSipDialogBase();
    // The role, thread and type are written first: a process that ends
    // before the dialog is filed leaves one its next run knows as its own.
    d->m_threadIndex = thread;
    // The flags are zero after construction, so a dialog made by the standby process is known by
    // the missing bit.
    if (activeProcess)
        d->m_processFlags |= DLG_CREATED_BY_ACTIVE;
    d->m_dialogType = type;
    d->initInstance(true);
    d->setKey(key);
    int rc = 0;
    // A refused filing gives the element back to the pool.
    cSipShmData::insertDialogList(d, rc);
    if (rc != cSipShmData::SUCCESS)
    {
        // The refused insert gave the element back to its pool.
        SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure; rc = %d", rc);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO(%d): Exiting getNewDialog - rv = %p", thread, static_cast<void*>(d));
    return d;
}

// A null handler gives null, so callers can pass an unset parent or handler directly.
cSipDialogBase* sipDialogOf(cSipEventHandler* handler)
{
    return handler != nullptr ? handler->asDialog() : nullptr;
}

// Ends the dialog for its parent or for a null requester. Any other requester is refused before
// anything is changed. A pooled dialog goes back to its pool at the end, so the pointer must not
// be used after a successful call.
void cSipDialogBase::terminate(cSipEventHandler* requester)
{
    // A dialog outside the pool (a test's) is ended the same way but not
    // freed.
    // The element's own index: a dialog an ended process never filed has
    // none recorded.
    const int poolIndex = pSipDynShmData != nullptr ? pSipDynShmData->getDialogIndex(this) : -1;
    const bool pooled = poolIndex >= 0;
    int rc = 0;
    // When the store does not know this element as in use, it has been freed already. Stopping
    // here keeps a second call from freeing its data twice.
    if (pooled && cSipShmData::findDialogByIndex(poolIndex, rc) != this)
    {
        SIP_TRACE(SIP_TRC_INFO, "dialog %p NOT IN USE !! Cannot terminate.", static_cast<void*>(this));
        return;
    }
    cSipEventHandler* parent = m_parent.Get();
    SIP_TRACE(SIP_TRC_DLG, "Freeing Dialog %p (parent = %p)", static_cast<void*>(this), static_cast<void*>(parent));
    if (requester != nullptr && requester != parent)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Attempt to release dialog is not from parent");
        return;
    }
    // The parent drops its child while the dialog is still whole. The reference was read above,
    // since m_parent is reset further down.
    if (parent != nullptr)
        parent->removeChild(this);
    // Heap data and queued events go before freeDialog(), because the element may serve another
    // dialog as soon as the pool has it back.
    destroyHeapBlock();
    cleanupQueuedEvent(m_queuedEvent);
    cleanupQueuedEvent(m_queuedUpdateEvent);
    std::free(m_bodyBuffer);
    m_bodyBuffer = nullptr;
    m_parent.Init();
    if (!pooled)
        return;
    // Copied for the failure trace, as the dialog's own field must not be relied on once
    // freeDialog() has run.
    char key[SIP_DLG_KEY_MAX + 2];
    std::memcpy(key, m_key, sizeof key);
    if (cSipShmData::freeDialog(this) != cSipShmData::SUCCESS)
        SIP_TRACE(SIP_TRC_ERROR, "(%s) shm FAILURE for freeDialogByKey. key=%s", "terminate", key);
}

// Files the dialog under another key and returns true. On false the dialog has ended: the parent
// was told through removeChild() and the heap block is gone, so there is nothing left to
// terminate.
bool cSipDialogBase::changeKey(const char* newKey)
{
    const int rc = cSipShmData::changeDialogKey(this, newKey);
    if (rc == cSipShmData::SUCCESS)
        return true;
    SIP_TRACE(SIP_TRC_ERROR, "Hash table insert failure; rc = %d", rc);
    cSipEventHandler* parent = m_parent.Get();
    SIP_TRACE(SIP_TRC_DLG, "Freeing Dialog %p (parent = %p)", static_cast<void*>(this), static_cast<void*>(parent));
    if (parent != nullptr)
        parent->removeChild(this);
    destroyHeapBlock();
    m_parent.Init();
    // The store has given a refused element back to its pool: no caller may
    // use the dialog any more.
    return false;
}

// The change time is renewed even when the new state equals the old one, so setting the same state
// again restarts any age counted from it.
void cSipDialogBase::setDialogState(int32_t state)
{
    SIP_TRACE(SIP_TRC_INFO, "Set dialog (%p) state from %s to %s at time %x", static_cast<void*>(this),
              dialogStateStr(m_dialogState), dialogStateStr(state), static_cast<unsigned>(g_sip_time));
    m_dialogState = state;
    m_stateChangeTime = g_sip_time;
}

// ---- heap block ----------------------------------------------------------------

// A block stays in the slot of the role it was made in: when this process's
// role has changed since, its block is found (and freed) in the other slot.
cSipDialogHeapBlock* cSipDialogBase::heapBlock() const
{
    const int slot = roleSlot();
    if (m_heapBlock[slot] != nullptr)
        return m_heapBlock[slot];
    cSipDialogHeapBlock* other = m_heapBlock[1 - slot];
    // A block found in the other slot counts when this process made it there, which happens after
    // a change of role. Otherwise the pointer belongs to the sibling, and the result is null
    // although the slot is filled.
    return madeHere(other, 1 - slot) ? other : nullptr;
}

// Makes the block on first need, in the slot of the present role. Callers must be ready for null,
// as the allocation does not throw.
cSipDialogHeapBlock* cSipDialogBase::getOrMakeHeapBlock()
{
    if (cSipDialogHeapBlock* b = heapBlock())
        return b;
    const int slot = roleSlot();
    cSipDialogHeapBlock* b = new (std::nothrow) cSipDialogHeapBlock();
    // Listed at once, since after a change of role the registry is what lets heapBlock() and
    // destroyHeapBlock() recognise this block in the other slot.
    if (b != nullptr)
        noteMade(b, slot);
    m_heapBlock[slot] = b;
    return b;
}

bool cSipDialogBase::keepModifiedOffer(const cSdpNegotiator& offer)
{
    cSipDialogHeapBlock* block = getOrMakeHeapBlock();
    if (block == nullptr)
        return false;
    // The negotiator is made once and used again for later offers; it is cleared first so that
    // nothing of the previous offer mixes with the new one.
    if (block->m_modifiedOffer == nullptr)
        block->m_modifiedOffer = new cSdpNegotiator();
    block->m_modifiedOffer->clear();
    block->m_modifiedOffer->setObject(offer);
    return true;
}

// Frees this process's blocks in both slots. After a change of role there can be a block in the
// other slot; one there that is not listed as made here is the sibling's and stays as it is.
void cSipDialogBase::destroyHeapBlock()
{
    const int slot = roleSlot();
    if (m_heapBlock[slot] != nullptr)
        deleteMade(m_heapBlock[slot]);
    if (madeHere(m_heapBlock[1 - slot], 1 - slot))
        deleteMade(m_heapBlock[1 - slot]);
}

void cSipDialogBase::deleteRerouteDataBlock()
{
    cSipDialogHeapBlock* b = heapBlock();
    if (b == nullptr)
        return;
    // The alternate-routing data: the proxies and end target the call could
    // still be rerouted to, with the INVITE kept to send there. Once the
    // dialog is answered (or ended) nothing is rerouted, and the requests
    // sent later are no longer marked for rerouting.
    delete b->m_rerouteData;
    // Set to null because the block lives on and its destructor deletes both pointers again.
    // alternateRoute() also reads the null as nothing to reroute.
    b->m_rerouteData = nullptr;
    delete b->m_proxyData;
    b->m_proxyData = nullptr;
}

// ---- texts -------------------------------------------------------------------------

bool cSipDialogBase::setCallId(std::string_view callId)
{
    // Like the text setters that follow, this returns false and keeps the old value when the text
    // does not fit. Callers for whom the text is essential must look at the result.
    return copyField(m_callId, callId, "Call-ID");
}

bool cSipDialogBase::setLocalTag(std::string_view tag)
{
    return copyField(m_localTag, tag, "local tag");
}

bool cSipDialogBase::setRemoteTag(std::string_view tag)
{
    return copyField(m_remoteTag, tag, "remote tag");
}

bool cSipDialogBase::setLocalDisplayName(std::string_view name)
{
    return copyField(m_localDisplayName, name, "local display name");
}

bool cSipDialogBase::setRemoteDisplayName(std::string_view name)
{
    return copyField(m_remoteDisplayName, name, "remote display name");
}

bool cSipDialogBase::setInviteBranch(std::string_view branch)
{
    return copyField(m_inviteBranch, branch, "INVITE branch");
}

bool cSipDialogBase::setInviteRequestUri(std::string_view uri)
{
    return copyField(m_inviteRequestUri, uri, "INVITE request URI");
}

bool cSipDialogBase::setRemCtrlNotifyBranch(std::string_view branch)
{
    return copyField(m_remCtrlNotifyBranch, branch, "NOTIFY branch");
}

bool cSipDialogBase::setSubscriberDn(std::string_view dn)
{
    return copyField(m_subscriberDn, dn, "directory number");
}

// Builds and stores the URI from its parts. A null user changes nothing, while an empty user gives
// a URI with the host alone.
void cSipDialogBase::setLocalUri(const char* user, const char* host, uint16_t port)
{
    if (user == nullptr)
        return;
    // A DNS SRV target is reached without port when the node presents
    // itself by name.
    const bool withPort = !(m_remoteTargetSet.m_addrType == 4 && sipCmnControl.isOwnHostNameMode());
    // On a refused text the offset record is left alone too, so the old URI and its offsets still
    // belong together.
    if (!copyField(m_localUri, buildUri(user, host, port, withPort), "local URI"))
        return;
    // getLocalUriUser() and getLocalUriHost() cut the text by this record. It is renewed here when
    // isServer() is false.
    if (!isServer())
        parseInto(m_localUri, m_localUriParsed, "local");
}

void cSipDialogBase::setRemoteUri(const char* user, const char* host, uint16_t port)
{
    if (user == nullptr)
        return;
    // The port, when not 0, is written here in every case; the exception made for the local URI
    // does not apply.
    if (!copyField(m_remoteUri, buildUri(user, host, port, true), "remote URI"))
        return;
    if (!isServer())
        parseInto(m_remoteUri, m_remoteUriParsed, "remote");
}

void cSipDialogBase::setRemoteUri(const char* uri, std::size_t length)
{
    // The length is given, so the source need not end with a NUL; copyField() adds one in the
    // dialog.
    if (uri == nullptr || !copyField(m_remoteUri, std::string_view(uri, length), "remote URI"))
        return;
    if (!isServer())
        parseInto(m_remoteUri, m_remoteUriParsed, "remote");
}

void cSipDialogBase::setLocalUri(const char* uri, std::size_t length)
{
    if (uri == nullptr || !copyField(m_localUri, std::string_view(uri, length), "local URI"))
        return;
    if (!isServer())
        parseInto(m_localUri, m_localUriParsed, "local");
}

void cSipDialogBase::setRequestUser(std::string_view user)
{
    // Cut to SIP_DLG_DN_MAX characters before the copy, where the other text setters refuse a
    // longer text.
    copyField(m_requestUser, user.substr(0, SIP_DLG_DN_MAX), "request user");
}

void cSipDialogBase::setUris(std::string_view remote, std::string_view local)
{
    // The two texts are copied independently: one that is too long does not keep the other from
    // being stored. The offset records are not renewed here.
    copyField(m_remoteUri, remote, "remote URI");
    copyField(m_localUri, local, "local URI");
}

void cSipDialogBase::getLocalUriUser(char* buffer, std::size_t size) const
{
    // After init() the record is all zero; a span of length 0 gives an empty string, so the getter
    // may be called before any URI was parsed.
    copySpan(m_localUri, m_localUriParsed.user, buffer, size);
}

void cSipDialogBase::getLocalUriHost(char* buffer, std::size_t size) const
{
    copySpan(m_localUri, m_localUriParsed.host, buffer, size);
}

void cSipDialogBase::getRemoteUriUser(char* buffer, std::size_t size) const
{
    copySpan(m_remoteUri, m_remoteUriParsed.user, buffer, size);
}

void cSipDialogBase::getRemoteUriHost(char* buffer, std::size_t size) const
{
    copySpan(m_remoteUri, m_remoteUriParsed.host, buffer, size);
}

// False means that the target was refused and the offsets were left as they are. A target that is
// stored but cannot be parsed is logged and still gives true, so true does not promise that user,
// host or port can be read.
bool cSipDialogBase::setRemoteTarget(std::string_view target)
{
    if (!m_remoteTargetSet.setTarget(target))
        return false;
    if (sipNameAddrOffsets(m_remoteTargetSet.m_contact, static_cast<int>(target.size()),
                              m_remoteTargetSet.m_offsets) != 0)
        SIP_TRACE(SIP_TRC_INFO, "LVL1:remote target parsing has failed");
    return true;
}

bool cSipDialogBase::setLocalTargetUri(std::string_view uri)
{
    if (!copyField(m_localTargetUri, uri, "local target"))
        return false;
    if (sipNameAddrOffsets(m_localTargetUri, static_cast<int>(std::strlen(m_localTargetUri)), m_localTargetUriParsed) !=
        0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:cSipDialogBase::setLocalTargetURI local target URI parsing has failed. URI[%s]",
                  m_localTargetUri);
    return true;
}

void cSipDialogBase::setLocalTarget(const std::string& user, const std::string& host)
{
    copyField(m_localTargetUser, user, "local target user");
    copyField(m_localTargetHost, host, "local target host");
}

// Builds the dialog's own contact URI and stores it with its user part. The URI is made from the
// connection handle, address type and transport, so those must be set before the call; a later
// change of them does not rewrite the stored text.
void cSipDialogBase::setLocalTargetURI(const std::string& user, bool secure, bool isFocus, const std::string& params)
{
    // Transport 3, the value init() leaves, is written as UDP.
    const int32_t transport = m_transportType == 3 ? WIB_TT_UDP : m_transportType;
    const bool asSip = flag(DLG_AS_SIP_INTERFACE) && sipCmnControl.getAsSipAppliance();
    // An AS-SIP interface is reached in the IP version its target speaks.
    int32_t addrType = m_remoteTargetSet.m_addrType;
    if (asSip)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s_%d] FRN9647: Setting CONTACT addr type from [%d] to [%d]", "sipDialogBase",
                  __LINE__, addrType, m_remoteTargetSet.m_addrTypeIPver);
        addrType = m_remoteTargetSet.m_addrTypeIPver;
    }
    // The text is copied into the dialog: the thread's own buffer is used
    // again for the next dialog.
    thread_local std::string uri;
    sipBuildLocalTargetUri(uri, secure, user.c_str(), m_connHdl, static_cast<XLA::ContactAddrType>(addrType),
                           static_cast<transportType_t>(transport));
    // The brackets separate URI parameters from those of the header. From sip:100@h, params ";x=1"
    // and the focus mark comes <sip:100@h;x=1>;isfocus: the first belongs to the URI, the second
    // to the Contact. params must bring its own leading semicolon.
    if (asSip || !params.empty() || isFocus)
    {
        uri.insert(0, "<");
        if (asSip)
        {
            uri += ";user=phone";
            SIP_TRACE(SIP_TRC_INFO, "FRN9647: Added user=phone to CONTACT.");
        }
        uri += params;
        uri += '>';
        if (isFocus)
            uri += ";isfocus";
    }
    SIP_TRACE(SIP_TRC_DETAIL, "local target uri: %s ", uri.c_str());
    // The user is noted once the URI was accepted, so the two do not drift apart. The separate
    // host text is emptied.
    if (setLocalTargetUri(uri))
        setLocalTarget(user, "");
}

// Returns a copy, with all texts empty when nothing is kept. The record is reset after a failed
// load, so that no half-filled text gets out. Changes to the copy take effect through
// keepSeldomTexts().
sSipDialogSeldomTexts cSipDialogBase::seldomTexts() const
{
    sSipDialogSeldomTexts texts{};
    if (!m_seldomTexts.load(texts))
        texts = sSipDialogSeldomTexts{};
    return texts;
}

bool cSipDialogBase::keepSeldomTexts(const sSipDialogSeldomTexts& texts)
{
    // An empty record is not stored: the kept value is cleared instead, and seldomTexts() gives
    // the same empty texts afterwards.
    if (texts.empty())
    {
        m_seldomTexts.clear();
        return true;
    }
    return m_seldomTexts.keep(texts);
}

std::string cSipDialogBase::getTransferTargetId() const { return seldomTexts().recParticipantId; }
std::string cSipDialogBase::getTransferTargetAddr() const { return seldomTexts().recParticipantUri; }
std::string cSipDialogBase::getTransferTargetName() const { return seldomTexts().recParticipantNumber; }

// All or nothing: the texts are written into a local copy, and the first one that does not fit
// stops the chain. The kept texts and the participant flag then stay as they were.
void cSipDialogBase::setTransferTarget(const std::string& id, const std::string& addr, const std::string& name)
{
    sSipDialogSeldomTexts texts = seldomTexts();
    if (copyField(texts.recParticipantId, id, "participant id") &&
        copyField(texts.recParticipantUri, addr, "participant URI") &&
        copyField(texts.recParticipantNumber, name, "participant number") && keepSeldomTexts(texts))
        setFlag(DLG_REC_TRANSFER_PARTICIPANT, true);
}

// Differs from setTransferTarget() in cutting texts that are too long. Each is shortened to its
// field's size less the NUL, so the copies below fit.
void cSipDialogBase::keepTransferTarget(std::string_view id, std::string_view addr, std::string_view name)
{
    sSipDialogSeldomTexts texts = seldomTexts();
    copyField(texts.recParticipantId, id.substr(0, sizeof texts.recParticipantId - 1), "participant id");
    copyField(texts.recParticipantUri, addr.substr(0, sizeof texts.recParticipantUri - 1), "participant URI");
    copyField(texts.recParticipantNumber, name.substr(0, sizeof texts.recParticipantNumber - 1),
              "participant number");
    keepSeldomTexts(texts);
    setFlag(DLG_REC_TRANSFER_PARTICIPANT, true);
}

namespace
{
// Takes the types 2 and 3. Any other is logged and the field keeps its value, so a host of another
// address type does not wipe out a known IP version.
void setIpVersion(int32_t& field, int32_t type)
{
    if (type != 2 && type != 3)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "setContactAddrIPver bad IP type=[%d]. current addrTypeIPver=[%d] correct IP version is "
                  "needed for FRN9647..", type, field);
        return;
    }
    field = type;
}

int32_t addrTypeOfHost(const char* host, int32_t fallback)
{
    // On a SIP appliance the host text itself decides the type; elsewhere the caller's fallback,
    // here the remote target's type, is returned without looking at the host.
    if (!sipCmnControl.getAsSipAppliance())
        return fallback;
    return static_cast<int32_t>(getContactTypeForHost(host, true));
}
} // namespace

void cSipDialogBase::setContactHost(const char* host, std::size_t length)
{
    // A host that is too long changes neither the host nor the IP version. Length 0 empties the
    // host and leaves the version as it was, since an empty text tells nothing about it.
    if (host == nullptr || !copyField(m_contactHost, std::string_view(host, length), "contact host"))
        return;
    if (length != 0)
        setIpVersion(m_contactAddrIPver, addrTypeOfHost(m_contactHost, m_remoteTargetSet.m_addrType));
}

// Stores the first hop's host, cut to SIP_ROUTE_HOST_MAX_LEN. It writes the same IP version field
// as setContactHost(), so whichever of the two runs last decides the version.
void cSipDialogBase::setRouteHost(const char* host, std::size_t length)
{
    if (host == nullptr)
        return;
    if (length > SIP_ROUTE_HOST_MAX_LEN)
        length = SIP_ROUTE_HOST_MAX_LEN;
    std::memcpy(m_routeSet.m_host, host, length);
    m_routeSet.m_host[length] = '\0';
    setIpVersion(m_contactAddrIPver, addrTypeOfHost(m_routeSet.m_host, m_remoteTargetSet.m_addrType));
}

// ---- media security ------------------------------------------------------------------

namespace
{
// A media-security capability of a dialog: the setting that allows it, the
// flag by which the proxy's data stand for the contact's, the contact's and
// the proxy's support, and its name in the traces.
// The reading is traced under readName; values are written as words
// ("true"/"false") where asWord is set, else as 1/0.
struct sMediaCapability
{
    const char* name;
    const char* readName;
    bool asWord;
    // A pointer to the setting and not its value: the configuration is read at each question, so a
    // changed setting counts for existing dialogs too.
    bool cSipCmnControl::*allowed;
    uint32_t useProxyData;
    uint32_t contact;
    uint32_t proxy;
};
// MIKEY and SDES share the flag that switches to the proxy's data, but each has its own setting
// and its own pair of support flags.
constexpr sMediaCapability kSrtpMikey{"SRTP MIKEY",           "MIKEY SRTP",           false,
                                      &cSipCmnControl::m_bestEffortSRTP, DLG_USE_PROXY_SRTP_DATA,
                                      DLG_CONTACT_SRTP_MIKEY, DLG_PROXY_SRTP_MIKEY};
constexpr sMediaCapability kSrtpSdes{"SRTP SDES",           "SDES SRTP",           false,
                                     &cSipCmnControl::m_bestEffortSRTPSDES, DLG_USE_PROXY_SRTP_DATA,
                                     DLG_CONTACT_SRTP_SDES, DLG_PROXY_SRTP_SDES};
constexpr sMediaCapability kAnat{"ANAT", "ANAT", true, &cSipCmnControl::m_anatSupport, DLG_USE_PROXY_ANAT_DATA,
                                 DLG_CONTACT_ANAT, DLG_PROXY_ANAT};

// None while the setting is off; else the contact's support, or the
// proxy's while its data are used and not the contact's alone is asked for.
bool mediaSupport(const cSipDialogBase& d, const sMediaCapability& c, bool contactOnly)
{
    // With the setting on, contact support yes, proxy support no and the proxy's data in use, the
    // answer is no; asked for the contact alone, it is yes. With the setting off it is no in
    // either case, whatever the flags hold.
    if (!(sipCmnControl.*c.allowed))
        return false;
    if (contactOnly || !d.flag(c.useProxyData))
        return d.flag(c.contact);
    const bool proxy = d.flag(c.proxy);
    if (c.asWord)
        SIP_TRACE(SIP_TRC_DETAIL, "%s support is [%s] while using the proxy", c.readName, proxy ? "true" : "false");
    else
        SIP_TRACE(SIP_TRC_DETAIL, "%s support is [%d] while using the proxy", c.readName, proxy ? 1 : 0);
    return proxy;
}

// The support of the side whose data are used is taken away; it is never
// given (a true value is refused).
void clearMediaSupport(cSipDialogBase& d, const sMediaCapability& c, bool value)
{
    if (value)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR This API is only meant for setting %s to false", c.name);
        return;
    }
    // Picks the side as mediaSupport() does without contactOnly, so the flag cleared is the one
    // such a question reads next. The other side's flag stays: after the proxy's was cleared, a
    // question for the contact alone can still give true.
    const bool proxy = d.flag(c.useProxyData);
    d.setFlag(proxy ? c.proxy : c.contact, false);
    if (c.asWord)
        SIP_TRACE(SIP_TRC_DETAIL, "%s %s support has been set to [%s]", proxy ? "Proxy" : "Contact", c.name, "false");
    else
        SIP_TRACE(SIP_TRC_DETAIL, "%s %s support has been set to [%d]", proxy ? "Proxy" : "Contact", c.name, 0);
}
}  // namespace

// The flags behind this getter and the two like it are filled by determineSupportForSdp(); on a
// freshly initialised dialog they are clear and the answer is false.
bool cSipDialogBase::getSRTPSupport(bool contactOnly) const
{
    return mediaSupport(*this, kSrtpMikey, contactOnly);
}

void cSipDialogBase::setSRTPSupport(bool value)
{
    clearMediaSupport(*this, kSrtpMikey, value);
}

bool cSipDialogBase::getSRTPSDESSupport(bool contactOnly) const
{
    return mediaSupport(*this, kSrtpSdes, contactOnly);
}

void cSipDialogBase::setSRTPSDESSupport(bool value)
{
    clearMediaSupport(*this, kSrtpSdes, value);
}

bool cSipDialogBase::getANATSupport(bool contactOnly) const
{
    return mediaSupport(*this, kAnat, contactOnly);
}

void cSipDialogBase::setANATSupport(bool value)
{
    clearMediaSupport(*this, kAnat, value);
}

bool cSipDialogBase::getSuppressDTLSSupport() const
{
    return sipCmnControl.m_suppressDTLS && !flag(DLG_CONTACT_DTLS);
}

void cSipDialogBase::setDisableSrtp(bool value)
{
    setFlag(DLG_DISABLE_SRTP, value);
    SIP_TRACE(SIP_TRC_DETAIL, "Endpoint attr for Disable Srtp has been set to [%s]", value ? "true" : "false");
}

void cSipDialogBase::setDestSrtpMode(int32_t mode)
{
    m_destSrtpMode = mode;
    SIP_TRACE(SIP_TRC_INFO, "DestinationEpSrtpMode has been set to [%d]", mode);
}

void cSipDialogBase::setBESrtpInterworking(bool value)
{
    m_beSrtpInterworking = value;
    SIP_TRACE(SIP_TRC_INFO, "BESrtpInterworking has been set to [%d]", value ? 1 : 0);
}

void cSipDialogBase::setAsSipInterface(bool value)
{
    // Has an effect on the contact when setLocalTargetURI() runs on a SIP appliance, so the flag
    // must be set before that URI is built.
    setFlag(DLG_AS_SIP_INTERFACE, value);
    SIP_TRACE(SIP_TRC_DETAIL, "FRN9647: Set dialog AS-SIP-Interface =%d", value ? 1 : 0);
}

// Tells whether the dialog still owes an answer. INVITE and non-INVITE server transactions both
// count, as long as they are neither completed nor terminated; client transactions do not.
bool cSipDialogBase::isServerInviteTxnPending() const
{
    const cSipDialogHeapBlock* b = heapBlock();
    // The transaction list is part of the heap block, so a process without a block for this dialog
    // has no transactions listed.
    if (b == nullptr)
        return false;
    const cSipTransactionBase* t = b->m_tx_list.m_first;
    for (int32_t i = 0; t != nullptr && i < b->m_tx_list.m_count; ++i, t = t->m_next)
        if ((t->m_txType == SIP_TX_INV_SERVER || t->m_txType == SIP_TX_NONINV_SERVER) &&
            t->m_state != SIP_TX_COMPLETED && t->m_state != SIP_TX_TERMINATED)
            return true;
    return false;
}

// ---- parts and neighbours -----------------------------------------------------------

std::string cSipDialogBase::getRemoteTargetUser() const
{
    // The part is cut from the stored target by its offsets. A part the target lacks gives an
    // empty string; one longer than SIP_DLG_URI_MAX would be cut.
    char buffer[SIP_DLG_URI_MAX + 1];
    copySpan(m_remoteTargetSet.m_contact, m_remoteTargetSet.m_offsets.user, buffer, sizeof buffer);
    return buffer;
}

std::string cSipDialogBase::getRemoteTargetHost() const
{
    char buffer[SIP_DLG_URI_MAX + 1];
    copySpan(m_remoteTargetSet.m_contact, m_remoteTargetSet.m_offsets.host, buffer, sizeof buffer);
    return buffer;
}

int32_t cSipDialogBase::getRemoteTargetPort() const
{
    return static_cast<int32_t>(m_remoteTargetSet.m_offsets.port);
}

std::string cSipDialogBase::getRemoteTargetTransport() const
{
    char buffer[SIP_DLG_URI_MAX + 1];
    copySpan(m_remoteTargetSet.m_contact, m_remoteTargetSet.m_offsets.transport, buffer, sizeof buffer);
    return buffer;
}

// User 100, host h, port 5062 and transport tcp give sip:100@h:5062;transport=tcp; without user,
// port and transport it is sip:h. The text goes through setRemoteTarget(), so that the offsets the
// part getters use are renewed with it.
void cSipDialogBase::setRemoteTargetParts(const std::string& user, const std::string& host, int32_t port,
                                          const std::string& transport)
{
    std::string uri = "sip:";
    if (!user.empty())
        uri += user + "@";
    uri += host;
    if (port != 0)
        uri += ":" + std::to_string(port);
    if (!transport.empty())
        uri += ";transport=" + transport;
    setRemoteTarget(uri);
}

// Sets endpoint, host and port of the contact directly. Unlike setContactHost() it does not work
// out the IP version, and transport and connection handle stay as they are.
void cSipDialogBase::setEndpoint(int32_t epId, const std::string& addr, int32_t port)
{
    m_contactEpId = epId;
    copyField(m_contactHost, addr, "contact host");
    m_contactPort = static_cast<uint16_t>(port);
}

// The heap block keeps ownership. The pointer is good until setProxyData(),
// deleteRerouteDataBlock() or the end of the block, and is null when this process has no block for
// the dialog.
cSipProxyData* cSipDialogBase::getProxyData() const
{
    const cSipDialogHeapBlock* b = heapBlock();
    return b != nullptr ? b->m_proxyData : nullptr;
}

// Takes ownership of data in every case: when no block can be made, the data are deleted at once,
// so the caller must not use or free them on its own account.
void cSipDialogBase::setProxyData(cSipProxyData* data)
{
    if (cSipDialogHeapBlock* b = getOrMakeHeapBlock())
    {
        // Setting the pointer that is already held must not delete it; any other earlier data are
        // freed before the new ones take their place.
        if (b->m_proxyData != data)
            delete b->m_proxyData;
        b->m_proxyData = data;
    }
    else
        delete data;
}

void cSipDialogBase::setNextHop(const std::string& host, int32_t port)
{
    // The port is stored when the host was accepted, so a refused host leaves the previous pair of
    // host and port together.
    if (copyField(m_nextHopHost, host, "next hop"))
        m_nextHopPort = port;
}
