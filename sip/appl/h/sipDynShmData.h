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
    // The dialogs' part of Init: every dialog in use loses the references
    // into this process role's memory (heap block, queued events, body
    // buffer); the ones this role created are marked restarted and lose a
    // parent held by address. The number of dialogs visited.
    int clearDialogHeapPtrs();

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
    int getDialogIndex(const cSipDialogBase* dialog);
    int getSessionTimerIndex(const cSipSessionTimer* st) const;

    // Elements in use in the endpoint pool.
    int getEpInfoListCount();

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

private:
    int32_t m_instanceKey;
    sSipShmConfig m_config;
    bool m_owner;
    bool m_ready = false;
};

// The process's pools; null until the store is set up.
extern cSipDynShmData* pSipDynShmData;
