// Tells every supervisor of an agent (from the agent's monitoring entry in
// the shared store) the same message, each at its own call: continuous
// supervisors at model 225, on-demand supervisors at model 222.
#pragma once

#include "SilmMwciInterface.h"
#include "SilmSsalData.h"
#include "SilmTrace.h"
#include "SvcContextIds.h"

namespace silmService
{
// 0 all supervisors, 1 continuous ones, anything else on-demand ones.
enum eSilmSupervisorNotifyType : int32_t
{
    SILM_NOTIFY_ALL = 0,
    SILM_NOTIFY_CONTINUOUS = 1,
    SILM_NOTIFY_ON_DEMAND = 2,
};

// Results: 1 done, 2 not done (nothing to send, or not every send of
// NotifyAll succeeded), 3 no supervisors of the kind.
template <class T>
class SilmSupervisorHandler
{
public:
    SilmSupervisorHandler() = default;
    SilmSupervisorHandler(T* message, SilmSsalData* data) : m_message(message), m_data(data) {}
    virtual ~SilmSupervisorHandler() = default;

    int Notify(int type)
    {
        if (type == SILM_NOTIFY_ALL) return NotifyAll();
        if (type == SILM_NOTIFY_CONTINUOUS) return NotifyCont();
        return NotifyOd();
    }

    int NotifyAll()
    {
        if (m_message == nullptr || m_data == nullptr) {
            SilmTraceError("message or ssalData is NULL");
            return 2;
        }
        if (m_data->read() != SILM_SSAL_FOUND) {
            SilmTraceInfo("There are no supervisors....");
            return 3;
        }
        int notified = 0, skipped = 0;
        const auto& all = m_data->participants();
        for (const cSilmSubscriberEntry& p : all) {
            if (p.m_role == cSilmSubscriberEntry::SILM_ROLE_AGENT) {
                ++skipped;
                continue;
            }
            SilmTraceInfo("Sending msg to supervisor %s", p.m_number.c_str());
            notified += sendTo(p, p.m_role == cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS ? CSILM_CONT_model_id
                                                                                         : CSILM_OD_model_id, true);
        }
        if (notified == static_cast<int>(all.size()) - skipped) {
            SilmTraceInfo("All supervisors notified.");
            return 1;
        }
        SilmTraceWarning("%d supervisors were notified.", notified);
        return 2;
    }

    int NotifyCont() { return notifyCont(nullptr); }
    int NotifyCont(const sCommonContextId& excluded) { return notifyCont(&excluded); }

    int NotifyOd()
    {
        if (m_message == nullptr || m_data == nullptr) return 2;
        // A list read before (by an earlier notification on the same entry)
        // is used as it is, even when it has no supervisor.
        if (!m_data->isOnDemandRead()) {
            SilmTraceInfo("Initializing the ssal data");
            if (m_data->readOnDemand() != SILM_SSAL_FOUND) {
                SilmTraceInfo("There are no ondemand supervisors!");
                return 3;
            }
        }
        int notified = 0;
        for (const auto& p : m_data->onDemand())
            if (p.m_role != cSilmSubscriberEntry::SILM_ROLE_AGENT) notified += sendTo(p, CSILM_OD_model_id, false);
        SilmTraceInfo("Notified %d supervisors", notified);
        return 1;
    }

private:
    int notifyCont(const sCommonContextId* excluded)
    {
        if (m_message == nullptr || m_data == nullptr) return 2;
        SilmTraceInfo(excluded != nullptr ? "SilmSupervisorHandler::NotifyCont(excludeVersion). Cont data list = %p"
                                          : "SilmSupervisorHandler::NotifyCont(). Cont data list = %p",
                      static_cast<const void*>(&m_data->continuous()));
        if (!m_data->isContinuousRead()) {
            SilmTraceInfo("Initializing the ssal data");
            if (m_data->readContinuous() != SILM_SSAL_FOUND) {
                SilmTraceInfo("There are no continuous supervisors!");
                return 3;
            }
        }
        if (excluded == nullptr) SilmTraceInfo("SilmSupervisorHandler::NotifyCont()");
        int notified = 0;
        for (const auto& e : m_data->continuous()) {
            if (excluded != nullptr && svcUtility::isSameContext(e.m_context, *excluded)) continue;
            notified += sendTo(e, CSILM_CONT_model_id, false);
        }
        SilmTraceInfo("Notified %d supervisors", notified);
        return 1;
    }
    // 1 sent, 0 not. A failed send is an error of the whole notification;
    // to one kind of supervisors it is a plain line (that walk answers 1).
    int sendTo(const cSilmSubscriberEntry& supervisor, uceModelID_t model, bool failureIsError)
    {
        sSilmSendRecvInfo dest{};
        dest.m_model = model;
        dest.m_context = supervisor.m_context;
        std::memcpy(dest.m_alias, supervisor.m_alias, sizeof dest.m_alias);
        m_message->setDestination(dest);
        if (SilmMWCIInterface::send(*m_message) == SILM_RC_SUCCESS) return 1;
        if (failureIsError)
            SilmTraceError("FAILED to send the message.");
        else
            SilmTraceInfo("FAILED to send the message.");
        return 0;
    }

    T* m_message = nullptr;
    SilmSsalData* m_data = nullptr;
};
}  // namespace silmService
