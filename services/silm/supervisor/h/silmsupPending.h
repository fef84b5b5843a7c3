// The pending-response handler pair, one mechanism for every supervisor and
// API model: a model that asks the media server or the shared store keeps a
// success and a failure routine (state-machine actions of its own tables) in
// its per-call context and moves to a waiting state; the answer, or the
// supervisor's timer, takes both out of the context and runs one of them.
//
// The routines are kept by address in the call's record. An address is
// called only when it is one this process registered (each table module
// registers the routines it hands over): a record written by another process
// (after a fail-over) names routines of that process's mapping, and is never
// called here; the failure is traced and the pair dropped.
#pragma once

#include "SilmPcData.h"

namespace silmService
{
// Makes a routine one that a pair may keep (idempotent).
void SilmSupRegisterPendingRoutine(tSilmPendingHandler routine);
bool SilmSupIsPendingRoutine(tSilmPendingHandler routine);

// The two slots of one context (the continuous, on-demand or API
// conference view).
class cSilmPendingPair
{
public:
    cSilmPendingPair(tSilmPendingHandler& success, tSilmPendingHandler& failure)
        : m_success(success), m_failure(failure)
    {
    }
    // Keeps both routines; false (nothing kept) when either is null or not
    // registered, or when a pair is pending already (traced).
    bool set(tSilmPendingHandler success, tSilmPendingHandler failure);
    bool pending() const { return m_success != nullptr || m_failure != nullptr; }
    // Takes both out and runs the success or the failure routine with
    // (event, distributor): its result. -1 (stay) when nothing was pending
    // or the kept routine is not one of this process's (traced, dropped).
    int run(bool success, void* event, void* distributor);
    void clear()
    {
        m_success = nullptr;
        m_failure = nullptr;
    }

private:
    tSilmPendingHandler& m_success;
    tSilmPendingHandler& m_failure;
};

// The pair of the supervisor or API model whose context is loaded (the
// continuous, on-demand or API conference context, in that order); false
// without one.
bool SilmSupCurrentPendingPair(tSilmPendingHandler*& success, tSilmPendingHandler*& failure);

// The answer of a pending request for the current model: runs its success
// or failure routine (see cSilmPendingPair::run); -1 without a context.
int SilmSupRunPending(bool success, void* event, void* distributor);
// The supervisor's timer expired while a request was pending: its failure
// routine.
inline int SilmSupPendingTimeout(void* event, void* distributor)
{
    return SilmSupRunPending(false, event, distributor);
}
}  // namespace silmService
