// The hung-object checks of the application and dialog pools, run by the
// shared-memory audit pass on the audit thread. They only read the pools
// (but for unlinking a hung application from its context) and post a
// release request per hung object; a process thread frees it.
#include "sipShm.h"

#include "OpLog.h"
#include "sipBaseCallpAppl.h"
#include "sipCallAppl.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipNNIAppl.h"
#include "sipShmAudit.h"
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

// The dialog in use at a pool index, or null.
const cSipDialogBase* hungAuditDialogAt(int32_t index)
{
    if (pSipDynShmData == nullptr || pSipDynShmData->m_dialog == nullptr || index < 0 ||
        !pSipDynShmData->m_dialog->attached())
        return nullptr;
    cDynShm<cSipDialogBase>& pool = pSipDynShmData->m_dialog->pool();
    if (index >= pool.capacity() || !pool.freeList().IsInUse(index))
        return nullptr;
    return pool.GetClassPtr(index);
}

// The text of an application's last event time, as ctime writes it (without
// its line end).
std::string hungAuditTimeText(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    char buf[32] = {};
    if (ctime_r(&t, buf) == nullptr)
        return "";
    std::string text(buf);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

template <typename A>
int hungAuditApplications(cSipShmKeyedPool<A>* kp, uint32_t now, int& count, int32_t kind, const char* skipName)
{
    if (kp == nullptr || !kp->attached())
        return 0;
    cSipAuditShmInternal::stampThread();
    cDynShm<A>& pool = kp->pool();
    const int64_t limit = cSipAuditShmInternal::stableStateLimit();
    int steps = 0;
    int rest = 200;
    cSipAuditShmInternal::sipUpdateSleepData(steps, rest, false);
    for (int index = 0; index < pool.capacity() && !cSipAuditShmInternal::shuttingDown(); ++index)
    {
        const bool inUse = pool.freeList().IsInUse(index);
        A* appl = inUse ? pool.GetClassPtr(index) : nullptr;
        if (appl != nullptr)
        {
            const int32_t dialogIndex = appl->getActiveDialogIndex();
            const cSipDialogBase* dialog = dialogIndex != -1 ? hungAuditDialogAt(dialogIndex) : nullptr;
            const bool ours = dialog == nullptr || hungAuditOwnGroup(*dialog);
            const int64_t age = static_cast<int64_t>(now) - appl->getStateTime();
            if (ours && age > limit)
            {
                SIP_TRACE(SIP_TRC_INFO, "isNoLongCallAuditset =%d", appl->m_noLongCallAudit ? 1 : 0);
                if (appl->m_noLongCallAudit)
                    SIP_TRACE(SIP_TRC_INFO, "Skipping %s application (idx %d) due to NoLongCallAudit being set",
                              skipName, index);
                else
                {
                    appl->setCallContext(nullptr);
                    ++count;
                    cSipShmData::freeHungApplication(kind, static_cast<cSipEventHandler*>(appl), index,
                                                     appl->getKey(), hungAuditTimeText(appl->getStateTime()).c_str());
                }
            }
        }
        if (index + 1 < pool.capacity())
            cSipAuditShmInternal::sipUpdateSleepData(steps, rest, inUse);
    }
    cSipAuditShmInternal::stampThread();
    return 0;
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
        const bool inUse = pool.freeList().IsInUse(index);
        cSipDialogBase* dialog = inUse ? pool.GetClassPtr(index) : nullptr;
        const int32_t type = dialog != nullptr ? dialog->getDialogType() : DIALOG_TYPE_UNKNOWN;
        if (dialog != nullptr && (type == DIALOG_TYPE_INVITE || type == DIALOG_TYPE_OPTIONS) &&
            hungAuditOwnGroup(*dialog) &&
            static_cast<int32_t>(now - static_cast<uint32_t>(dialog->m_stateChangeTime)) > limit)
        {
            const auto* parent = dialog->m_parent.GetType() != kHungAuditErrorHandlerParent
                                     ? dynamic_cast<const cSipBaseCallpAppl*>(dialog->m_parent.Get())
                                     : nullptr;
            if (parent != nullptr && parent->m_noLongCallAudit)
                SIP_TRACE(SIP_TRC_INFO, "Skipping dialog (idx %d) due to NoLongCallAudit being set", index);
            else
            {
                ++count;
                SIP_TRACE(SIP_TRC_MEM_MGT, "SEND MESSAGE TO THREAD(%d) TO RELEASE RESOURCES",
                          static_cast<int>(dialog->m_threadIndex));
                SIP_TRACE(SIP_TRC_ERROR, "SIP shared memory audit: released dialog %d in process %d, call ID %s", index,
                          gUagateKey, dialog->m_callId);
                OpLogReport("src/sipShmHungAudit", __LINE__, 3, 2, 2293960,
                            "SIP shared memory audit: released dialog %d in process %d, call ID %s", index, gUagateKey,
                            dialog->m_callId);
                cSipAuditShmInternal::postRelease(dialog->m_threadIndex, eAuditDialog,
                                                  static_cast<cSipEventHandler*>(dialog), index);
            }
        }
        if (index + 1 < pool.capacity())
            cSipAuditShmInternal::sipUpdateSleepData(steps, rest, inUse);
    }
    cSipAuditShmInternal::stampThread();
    return 0;
}

void cSipShmData::freeHungApplication(int32_t kind, cSipEventHandler* handler, int32_t slot, const char* callId,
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
    SIP_TRACE(SIP_TRC_ERROR, "SIP shared memory audit: released application %s %d, call ID %s, process %d\n%s", name,
              slot, id, gUagateKey, what);
    OpLogReport("src/sipShmHungAudit", __LINE__, 3, 2, 2294020,
                "SIP shared memory audit: released application %s %d, call ID %s, process %d\n%s", name, slot, id,
                gUagateKey, what);
    cSipAuditShmInternal::postRelease(0, static_cast<eAuditObj>(kind), handler, slot);
}
