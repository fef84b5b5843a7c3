// cSipDynShmData: the typed pools of the process, one descriptor per object
// kind, built once at start and reached by every thread through
// pSipDynShmData. It builds the overflow pool that every string pool of the
// process shares, attaches the call-context ranges, gives each kind its
// address-to-index look-up and, after a restart on segments an earlier run
// left behind, clears the references into process memory that those objects
// still hold (Init).
//
// Each keyed pool keeps its hash table beside it (cSipShmKeyedPool): the
// table operations of cSipShmData use them.
#pragma once

#include "sipShm.h"

#include <cstdint>
#include <vector>

template <typename T>
class cDynShm;
template <typename T>
class cSipShmKeyedPool;
struct cOvflStrPool;
class cSipCallAppl;
class cSipNNIAppl;
class cSipContext;
class cSipDialogBase;
class cSipSessionTimer;
class cSipDialogProxy;
class cUagateEndPointInfo;
class cSipQsigAppl;
class cSipCpuGroup;
class cSipLineApp;
class cSipKeysetLineCall;
class cSipToggleApp;
class cSipLConfApp;
class cSipHotDeskingApp;
class cSipSubscribeNotifyAppl;
class cSipCCScan;
class cSubscription;

class cSipDynShmData
{
public:
    // Builds the pools for the counts of `config` (the instance key picks
    // the own context range: lower for 11 and 12, upper for the others).
    // owner: this instance owns the segments (the elements in use get this
    // process's vtables back); a reader of another instance passes false.
    // A pool whose status block cannot be had ends the process (exit 1).
    // readOnly: a reader's view (the dump mode): every segment that exists
    // mapped read-only, nothing created.
    cSipDynShmData(int32_t instanceKey, const sSipShmConfig& config, bool owner, bool readOnly = false);
    cSipDynShmData(const cSipDynShmData&) = delete;
    cSipDynShmData& operator=(const cSipDynShmData&) = delete;

    // Run once after construction, before the process threads start: resets
    // the process-memory references of the own range's contexts and of the
    // dialogs in use.
    void Init();
    // Init's first step: the dialogs and call applications an earlier
    // run of this instance took from their pools and died with before it
    // entered them under their keys (their marks still name this instance
    // as the taker) go back to their pools unread: nothing was made of them
    // that anything could reach, and their contents are another object's
    // leftovers or half made. Those another instance took are left to it.
    // The number freed.
    int freeTakenNeverEntered();
    // The dialogs' part of Init: every dialog in use loses the references
    // into this process role's memory (heap block, queued events, body
    // buffer); the ones this role created are marked restarted and lose a
    // parent held by address. It notes the INVITE dialogs this role made
    // whose parent was a call application or none (an address is the
    // earlier run's memory) for freeDialogsWithoutCall. The number of
    // dialogs visited.
    int clearDialogHeapPtrs();
    // For an instance that attaches beside a running sibling (not the
    // owner): the objects an earlier run of this instance left in the
    // shared pools (the dialogs of its range's calls, or of no call and
    // created in its role; the call, trunk and QSIG applications and the
    // keyset line calls of its range) are made this process's objects in
    // place (their vtable pointers are another process's, which differ
    // wherever the program is loaded at another address), and its dialogs,
    // QSIG applications and keyset line calls lose their references into
    // the ended process's memory as clearDialogHeapPtrs, clearQsigHeapPtrs
    // and resetKeysetContactLists do. The sibling's objects are not
    // touched. The number of objects adopted.
    int adoptOwnElements();
    // Init's last dialog step, over the noted dialogs whose parent is still
    // a call application or none. A call application still linked to a
    // context in use keeps its dialogs and lists its active dialog when it
    // does not list it. A dialog without parent whose Call-ID names a context of this
    // range with an application is given to that application (listed, and
    // named as parent), so that the call's end frees it; one of a call of
    // the other range is left to that range's process, and so is the dialog
    // a received INVITE opened for a call of this range still in set-up
    // (the set-up's supervision answers the caller through it). Every other
    // one is freed: its call is gone or has no application, it was never
    // filled, or its parent is an application linked to no call (which
    // forgets it).
    // An earlier run died between taking the dialog and its call, or while
    // the call freed it; nothing else reaches them. Dialogs of the other
    // role and every other kind (subscriptions, OPTIONS, error handler) are
    // left. A confirmed one of a call that is gone is not freed here: it is
    // noted, without parent, for endDialogsWithoutCall. The number freed.
    int freeDialogsWithoutCall();
    // Once the process is up: each confirmed dialog the start-up step found
    // without a call is handed to its thread, which sends its BYE and frees
    // it when the BYE is answered or times out; without sendBye (a process
    // that does not send), or when it cannot be handed on, it is freed. The
    // number handed on.
    int endDialogsWithoutCall(bool sendBye);
    // Init's keyset and QSIG steps: every keyset line call in use loses its
    // contact list and every QSIG application in use its references into
    // process memory, except those whose active dialog was made by the
    // other role (that process still runs and keeps them). The numbers
    // reset.
    int resetKeysetContactLists();
    int clearQsigHeapPtrs();
    // The last step of a start (Init, or beside a running sibling after
    // adoptOwnElements): the overflow blocks in use that name this instance
    // as their taker and that no dialog in use names go back to the pool.
    // An earlier run died between taking such a block and naming it in its
    // owner, or between dropping the name and the free; the shared memory
    // kept the block in use with nothing to free it. The blocks the sibling
    // took are left to it. The number freed.
    int freeOverflowNobodyHolds();

    int32_t instanceKey() const { return m_instanceKey; }
    const sSipShmConfig& config() const { return m_config; }
    // Whether every pool and table could be had.
    bool ready() const { return m_ready; }

    // Address to pool index; -1 for null, an address outside the pool or an
    // index at or beyond the configured count.
    int getContextIndex(const cSipContext* ctx) const;
    int getEndPointInfoIndex(const cUagateEndPointInfo* rec);
    int getEndPointHostIndex(const cUagateEndPointInfo* rec);
    int getSipCallApplIndex(const cSipCallAppl* appl);
    int getSipNNIApplIndex(const cSipNNIAppl* appl);
    int getDialogIndex(const cSipDialogBase* dialog);
    // The keyset pool index of a keyset line call, -1 when it is none of the pool.
    int getKeysetLineCallIndex(const cSipKeysetLineCall* call);
    int getSessionTimerIndex(const cSipSessionTimer* st) const;
    int getSipQsigApplIndex(const cSipQsigAppl* appl);
    int getCpuGroupIndex(const cSipCpuGroup* group);
    int getLineAppIndex(const cSipLineApp* app);
    int getKeysetIndex(const cSipKeysetLineCall* call);
    int getToggleIndex(const cSipToggleApp* app);
    int getLConfIndex(const cSipLConfApp* app);
    int getSubscribeNotifyIndex(const cSipSubscribeNotifyAppl* app);
    int getSubscriptionIndex(const cSubscription* subscription) const;

    // Elements in use in the endpoint pool and in the subscription pool.
    int getEpInfoListCount();
    int getFreeSubscriptionListCount() const;

    // The keyed pools (null before construction finished).
    cSipShmKeyedPool<cUagateEndPointInfo>* m_endPointInfo = nullptr;
    cSipShmKeyedPool<cUagateEndPointInfo>* m_endPointHost = nullptr;
    cSipShmKeyedPool<cSipCallAppl>* m_callAppl = nullptr;
    cSipShmKeyedPool<cSipNNIAppl>* m_nniAppl = nullptr;
    cSipShmKeyedPool<cSipDialogBase>* m_dialog = nullptr;
    // The calls' session timers (no table: reached through their calls).
    cDynShm<cSipSessionTimer>* m_sessionTimer = nullptr;
    // The calls' dialog proxies (no table: reached through their calls).
    cDynShm<cSipDialogProxy>* m_dialogProxy = nullptr;
    cSipShmKeyedPool<cSipQsigAppl>* m_qsigAppl = nullptr;
    cSipShmKeyedPool<cSipCpuGroup>* m_cpuGroup = nullptr;
    cSipShmKeyedPool<cSipLineApp>* m_lineApp = nullptr;
    cSipShmKeyedPool<cSipKeysetLineCall>* m_keyset = nullptr;
    cSipShmKeyedPool<cSipToggleApp>* m_toggleApp = nullptr;
    cSipShmKeyedPool<cSipLConfApp>* m_lConfApp = nullptr;
    cSipShmKeyedPool<cSipSubscribeNotifyAppl>* m_subscribeNotify = nullptr;
    cSipShmKeyedPool<cSipCCScan>* m_ccScan = nullptr;
    // Subscriptions (no table: reached through their owners).
    cDynShm<cSubscription>* m_subscription = nullptr;

private:
    int32_t m_instanceKey;
    sSipShmConfig m_config;
    bool m_ready = false;
    // The dialog indexes clearDialogHeapPtrs noted for freeDialogsWithoutCall.
    std::vector<int32_t> m_dialogsToCheck;
    // The confirmed dialogs freeDialogsWithoutCall found without a call.
    std::vector<int32_t> m_dialogsToEnd;
};

// The process's pools; null until the store is set up.
extern cSipDynShmData* pSipDynShmData;

// The store's tables outside the keyed pools, attached by the pool set:
// the network call-pickup table over the QSIG pool (count entries) and the
// hot-desking records with their free list and table (count records).
// False (traced) when one cannot be had.
bool sipShmAttachNwCpuTable(uint64_t count, bool readOnly);
bool sipShmAttachHotDesking(int32_t count, bool readOnly);
// Empties them (the store's initialisation): the numbers visited.
int sipShmResetNwCpuTable();
int sipShmResetHotDesking();
// The record index of a hot-desking application (-1: not one of the records).
int32_t sipShmHotDeskingIndexOf(const cSipHotDeskingApp* app);
// Takes (lock) or releases the hot-desking list mutex: 0 done, else failed.
int sipShmHotDeskingListLock(bool lock);
