// The hung-object checks of the application and dialog pools, run by the
// shared-memory audit pass on the audit thread. They only read the pools
// (but for unlinking a hung application from its context) and post a
// release request per hung object; a process thread frees it.
#include "sipShm.h"

#include "OpLog.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipKeysetLineCall.h"
#include "sipLConfApp.h"
#include "sipLineApp.h"
#include "sipNNIAppl.h"
#include "sipQsigAppl.h"
#include "sipSubscription.h"
#include "sipShmAudit.h"
#include "sipShmPublish.h"
#include "sipShmTable.h"
#include "sipCmnControl.h"
#include "sipTrace.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>


namespace
{
// The parent handle type of a dialog owned by the error-handler application.
constexpr int kHungAuditErrorHandlerParent = 5;

// Whether a dialog was made by a process of this process's group.
bool hungAuditOwnGroup(const cSipDialogBase& dialog)
{
    return ((dialog.m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
}

// A hold on the dialog at a pool index for the length of a scope: get() is
// the dialog when the slot holds a whole one (it is not freed under the
// reader), busy() when the slot is in use but its dialog is being made or
// freed (no judgement can be made on it this pass), neither when it is free.
class cHungAuditDialog
{
public:
    explicit cHungAuditDialog(int32_t index) : m_pin(DYN_SHM_DIALOG_BASE, index)
    {
        if (pSipDynShmData == nullptr || pSipDynShmData->m_dialog == nullptr || index < 0 ||
            !pSipDynShmData->m_dialog->attached())
            return;
        cDynShm<cSipDialogBase>& pool = pSipDynShmData->m_dialog->pool();
        if (index >= pool.capacity() || !pool.freeList().IsInUse(index))
            return;
        if (m_pin)
            m_dialog = pool.GetClassPtr(index);
        m_busy = m_dialog == nullptr;
    }

    const cSipDialogBase* get() const { return m_dialog; }
    bool busy() const { return m_busy; }

private:
    cSipShmPoolPin m_pin;
    const cSipDialogBase* m_dialog = nullptr;
    bool m_busy = false;
};

// The pool type whose elements a pooled handle type names, or -1.
int32_t hungAuditPoolOfHandle(int32_t objType)
{
    for (int32_t pool = 0; pool < DYN_SHM_NUM_FREE_LIST_TYPES; ++pool)
        if (sipShmObjTypeOfPool(pool) == objType)
            return pool;
    return -1;
}

// The text of an application's last event time, as ctime writes it (line
// end included).
std::string hungAuditTimeText(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    char buf[32] = {};
    if (ctime_r(&t, buf) == nullptr)
        return "";
    return buf;
}

// Walks a pool of the audit at the paced rate: visit(index, object) for
// every slot in use that holds an object; it returns whether it met an
// object in use (for the pacing).
template <typename A, typename V>
void hungAuditWalk(cDynShm<A>& pool, V visit)
{
    cSipAuditShmInternal::stampThread();
    int steps = 0;
    int rest = 200;
    cSipAuditShmInternal::sipUpdateSleepData(steps, rest, false);
    for (int index = 0; index < pool.capacity() && !cSipAuditShmInternal::shuttingDown(); ++index)
    {
        // Only a whole object is visited, and it stays whole (not freed and
        // taken again) while it is read.
        bool whole = false;
        {
            const cSipShmPoolPin pin(pool.type(), index);
            A* object = pin && pool.freeList().IsInUse(index) ? pool.GetClassPtr(index) : nullptr;
            if (object != nullptr)
                visit(index, object);
            whole = object != nullptr;
        }
        if (index + 1 < pool.capacity())
            cSipAuditShmInternal::sipUpdateSleepData(steps, rest, whole);
    }
    cSipAuditShmInternal::stampThread();
}

// Whether an application with that active dialog index is this group's to
// judge: no dialog, a dialog that is gone, or one of the own group (a
// dialog being made or freed leaves the application to the next pass).
bool hungAuditApplOfOwnGroup(int32_t dialogIndex)
{
    if (dialogIndex == -1)
        return true;
    const cHungAuditDialog dialog(dialogIndex);
    if (dialog.busy())
        return false;
    return dialog.get() == nullptr || hungAuditOwnGroup(*dialog.get());
}

template <typename A>
int hungAuditApplications(cSipShmKeyedPool<A>* kp, uint32_t now, int& count, int32_t kind, const char* skipName)
{
    if (kp == nullptr || !kp->attached())
        return 0;
    const int64_t limit = cSipAuditShmInternal::stableStateLimit();
    hungAuditWalk(kp->pool(), [&](int index, A* appl) {
        if (!hungAuditApplOfOwnGroup(appl->getActiveDialogIndex()))
            return;
        const int64_t age = static_cast<int64_t>(now) - appl->getStateTime();
        if (age <= limit)
            return;
        SIP_TRACE(SIP_TRC_INFO, "isNoLongCallAuditset =%d", appl->m_noLongCallAudit ? 1 : 0);
        if (appl->m_noLongCallAudit)
        {
            SIP_TRACE(SIP_TRC_INFO, "Skipping %s application (idx %d) due to NoLongCallAudit being set", skipName,
                      index);
            return;
        }
        appl->setCallContext(nullptr);
        ++count;
        cSipShmData::freeHungApplication(kind, static_cast<cSipEventHandler*>(appl), index, appl->getKey(),
                                         hungAuditTimeText(appl->getStateTime()).c_str());
    });
    return 0;
}

// "DN: <dn> <time text>", cut to 60 bytes.
std::string hungAuditDnText(const char* dn, int64_t stateTime)
{
    std::string text = "DN: ";
    text += dn != nullptr ? dn : "";
    text += ' ';
    text += hungAuditTimeText(stateTime);
    if (text.size() > 60)
        text.resize(60);
    return text;
}

// A subscription slot that holds a subscription in use.
bool hungAuditSubscriptionExists(int32_t index)
{
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    return pool != nullptr && index >= 0 && index < pool->capacity() && pool->freeList().IsInUse(index) &&
           pool->GetClassPtr(index) != nullptr;
}

// Parent handle types of a subscription's dialog whose owner expires it.
bool hungAuditExpiringParent(int32_t type)
{
    switch (type)
    {
    case SIP_OBJ_LINE_APP:
    case SIP_OBJ_CPU_GROUP:
    case SIP_OBJ_CC_SCAN:
    case SIP_OBJ_TOGGLE_APP:
    case SIP_OBJ_LCONF_APP:
    case SIP_OBJ_SUBSCRIBE_NOTIFY_APPL: return true;
    default: return false;
    }
}
} // namespace

int cSipShmData::shmCallApplAudit(uint32_t now, int& count)
{
    return hungAuditApplications(pSipDynShmData != nullptr ? pSipDynShmData->m_callAppl : nullptr, now, count,
                                 eAuditCallAppl, "Call Appl");
}

int cSipShmData::shmNNIApplAudit(uint32_t now, int& count)
{
    return hungAuditApplications(pSipDynShmData != nullptr ? pSipDynShmData->m_nniAppl : nullptr, now, count,
                                 eAuditNNIAppl, "NNI");
}

int cSipShmData::shmQsigApplAudit(uint32_t now, int& count)
{
    return hungAuditApplications(pSipDynShmData != nullptr ? pSipDynShmData->m_qsigAppl : nullptr, now, count,
                                 eAuditQsigAppl, "Qsig");
}

int cSipShmData::shmKeysetApplAudit(uint32_t now, int& count)
{
    cSipShmKeyedPool<cSipKeysetLineCall>* kp = pSipDynShmData != nullptr ? pSipDynShmData->m_keyset : nullptr;
    if (kp == nullptr || !kp->attached())
        return 0;
    const int64_t limit = cSipAuditShmInternal::stableStateLimit();
    hungAuditWalk(kp->pool(), [&](int index, cSipKeysetLineCall* call) {
        if (!hungAuditApplOfOwnGroup(call->getActiveDialogIndex()))
            return;
        const cSipLineApp* line = call->getLineApp();
        if (line == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Skipping keyset app (idx %d, %s) due to NULL LA ptr.", index, call->getKey());
            return;
        }
        if (static_cast<int64_t>(now) - call->m_stateTime <= limit)
            return;
        SIP_TRACE(SIP_TRC_INFO, "isNoLongCallAuditset =%d", call->m_noLongCallAudit ? 1 : 0);
        if (call->m_noLongCallAudit)
        {
            SIP_TRACE(SIP_TRC_MEM_MGT, "Skipping keyset application (idx %d) due to NoLongCallAudit being set", index);
            return;
        }
        // Unlinked first, as every hung call application: the context slot
        // it names may serve another call by the time the release runs.
        call->setCallContext(nullptr);
        ++count;
        freeHungApplication(eAuditKeyset, static_cast<cSipEventHandler*>(call), index, call->getKey(),
                            hungAuditDnText(line->getKey(), call->m_stateTime).c_str());
    });
    return 0;
}

int cSipShmData::shmLConfApplAudit(uint32_t now, int& count)
{
    cSipShmKeyedPool<cSipLConfApp>* kp = pSipDynShmData != nullptr ? pSipDynShmData->m_lConfApp : nullptr;
    if (!cSipAuditShmInternal::config().lconfAudit || kp == nullptr || !kp->attached())
        return 0;
    const int64_t limit = cSipAuditShmInternal::stableStateLimit();
    hungAuditWalk(kp->pool(), [&](int index, cSipLConfApp* app) {
        if (static_cast<int64_t>(now) - app->m_stateTime <= limit)
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "Skipping LConf app clean up (idx %d, %s) due to : stable state max time not exceeded.", index,
                      app->getKey());
            return;
        }
        if (hungAuditSubscriptionExists(app->m_subscription_list.m_first.m_index) ||
            hungAuditSubscriptionExists(app->m_subscription_list.m_last.m_index))
            return;
        SIP_TRACE(SIP_TRC_ERROR, "Audit: stateTime exceeded max time of stable state");
        SIP_TRACE(SIP_TRC_ERROR, "Both first and last pointers of LConfApp subscription list are NULL");
        SIP_TRACE(SIP_TRC_ERROR, "freeing Lconf application numFreed: %d ", count);
        SIP_TRACE(SIP_TRC_ERROR, "LConfApp key is %s.", app->getKey());
        ++count;
        freeHungApplication(eAuditLConfAppl, static_cast<cSipEventHandler*>(app), index, app->getKey(),
                            hungAuditDnText(app->getKey(), app->m_stateTime).c_str());
    });
    return 0;
}

int cSipShmData::shmSubscriptionAudit(int& count)
{
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    if (pool == nullptr)
        return 0;
    const char* fn = "shmSubscriptionAudit";
    const uint32_t now = static_cast<uint32_t>(g_sip_time);
    hungAuditWalk(*pool, [&](int index, cSubscription* sub) {
        const int32_t dialogIndex = sub->getDialogIndex();
        const cHungAuditDialog held(dialogIndex);
        const cSipDialogBase* dialog = held.get();
        if (dialog == nullptr || !hungAuditOwnGroup(*dialog) || now < sub->m_expiryTime)
            return;
        SIP_TRACE(SIP_TRC_INFO, "(%s) Found hung subscription %d(%p), g_sip_time=%d, pSub->getExpiryTime()=%d", fn,
                  index, static_cast<void*>(sub), static_cast<int>(now), static_cast<int>(sub->m_expiryTime));
        if (!hungAuditExpiringParent(dialog->m_parent.GetType()))
            return;
        ++count;
        SIP_TRACE(SIP_TRC_MEM_MGT, "SEND MESSAGE TO THREAD(%d) TO RELEASE HUNG SUBSCRIPTION %d",
                  static_cast<int>(dialog->m_threadIndex), index);
        cSipAuditShmInternal::postRelease(dialog->m_threadIndex, eAuditSubscription, sub, index);
    });
    return 0;
}

int cSipShmData::shmDlgStateAudit(uint32_t now, int& count)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = pSipDynShmData != nullptr ? pSipDynShmData->m_dialog : nullptr;
    if (kp == nullptr || !kp->attached())
        return 0;
    cSipAuditShmInternal::stampThread();
    cDynShm<cSipDialogBase>& pool = kp->pool();
    const int32_t limit = cSipAuditShmInternal::stableStateLimit();
    int steps = 0;
    int rest = 200;
    cSipAuditShmInternal::sipUpdateSleepData(steps, rest, false);
    for (int index = 0; index < pool.capacity() && !cSipAuditShmInternal::shuttingDown(); ++index)
    {
        // Only a whole dialog is judged, and it is not freed while read;
        // the pin is let go before the pause.
        bool whole = false;
        {
            const cSipShmPoolPin pin(pool.type(), index);
            whole = pin && pool.freeList().IsInUse(index);
            cSipDialogBase* dialog = whole ? pool.GetClassPtr(index) : nullptr;
            const int32_t type = dialog != nullptr ? dialog->getDialogType() : DIALOG_TYPE_UNKNOWN;
            if (dialog != nullptr && (type == DIALOG_TYPE_INVITE || type == DIALOG_TYPE_OPTIONS) &&
                hungAuditOwnGroup(*dialog) &&
                static_cast<int32_t>(now - static_cast<uint32_t>(dialog->m_stateChangeTime)) > limit)
            {
                // A pooled parent is cast only while it is whole and held; one
                // that is being made or freed (its slot not published) is no
                // parent of this dialog's call any more: the dialog is judged
                // as one without a parent, as a dialog whose parent is gone.
                const int32_t parentType = dialog->m_parent.GetType();
                const int32_t parentPool = parentType != SIP_OBJ_NONE ? hungAuditPoolOfHandle(parentType) : -1;
                const int64_t parentIndex = dialog->m_parent.m_eventPtr.index;
                const bool pooled = parentPool >= 0;
                const cSipShmPoolPin parentPin(parentPool, pooled && parentIndex >= 0 && parentIndex <= INT32_MAX
                                                               ? static_cast<int32_t>(parentIndex)
                                                               : -1);
                const auto* parent = parentType != kHungAuditErrorHandlerParent && (!pooled || parentPin)
                                         ? dynamic_cast<const cSipBaseCallpAppl*>(dialog->m_parent.Get())
                                         : nullptr;
                if (parent != nullptr && parent->m_noLongCallAudit)
                    SIP_TRACE(SIP_TRC_INFO, "Skipping dialog (idx %d) due to NoLongCallAudit being set", index);
                else
                {
                    ++count;
                    SIP_TRACE(SIP_TRC_MEM_MGT, "SEND MESSAGE TO THREAD(%d) TO RELEASE RESOURCES",
                              static_cast<int>(dialog->m_threadIndex));
                    SIP_RESULT_TRACE(SIP_TRC_ERROR,
                                     "SIP shared memory audit: released dialog %d in process %d, call ID %s", index,
                                     gUagateKey, dialog->m_callId);
                    OpLogReport("src/sipShmHungAudit", __LINE__, 3, 2, 2293960,
                                "SIP shared memory audit: released dialog %d in process %d, call ID %s", index, gUagateKey,
                                dialog->m_callId);
                    cSipAuditShmInternal::postRelease(dialog->m_threadIndex, eAuditDialog,
                                                      static_cast<cSipEventHandler*>(dialog), index);
                }
            }
        }
        if (index + 1 < pool.capacity())
            cSipAuditShmInternal::sipUpdateSleepData(steps, rest, whole);
    }
    cSipAuditShmInternal::stampThread();
    return 0;
}

void cSipShmData::freeHungApplication(int32_t kind, void* handler, int32_t slot, const char* callId,
                                      const char* text)
{
    const char* name = nullptr;
    switch (kind)
    {
    case eAuditCallAppl: name = "cSipCallAppl"; break;
    case eAuditKeyset: name = "cSipKeysetLineCall"; break;
    case eAuditNNIAppl: name = "cSipNNIAppl"; break;
    case eAuditQsigAppl: name = "cSipQsigAppl"; break;
    case eAuditLConfAppl: name = "cSipLConfApp"; break;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Not supported application object type:  %d", kind);
        return;
    }
    const char* id = callId != nullptr ? callId : "";
    const char* what = text != nullptr ? text : "";
    SIP_TRACE(SIP_TRC_MEM_MGT, "SEND MESSAGE TO THREAD(%d) TO RELEASE RESOURCES", 0);
    SIP_RESULT_TRACE(SIP_TRC_ERROR,
                     "SIP shared memory audit: released application %s %d, call ID %s, process %d\n%s", name, slot,
                     id, gUagateKey, what);
    OpLogReport("src/sipShmHungAudit", __LINE__, 3, 2, 2294020,
                "SIP shared memory audit: released application %s %d, call ID %s, process %d\n%s", name, slot, id,
                gUagateKey, what);
    cSipAuditShmInternal::postRelease(0, static_cast<eAuditObj>(kind), handler, slot);
}
