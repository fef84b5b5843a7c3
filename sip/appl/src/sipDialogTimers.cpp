// Timer events, connection changes and transport errors of a dialog.
#include "sipDialogBase.h"

#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"

#include <cstdint>

namespace
{
int appTimerTypeOf(const cSipEvent& event)
{
    const auto* timer = static_cast<const cSipTimer*>(event.m_data);
    // The type is a small number kept in a pointer-typed field; going through intptr_t allows
    // narrowing it to int where pointers are wider. Without a timer the result is -1.
    return timer != nullptr ? static_cast<int>(reinterpret_cast<intptr_t>(timer->m_appTimerType)) : -1;
}
} // namespace

int cSipDialogBase::processTimerEvent(cSipEvent& event)
{
    if (event.m_data == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:timer event %d without timer on dialog %s", event.m_eventId, m_key);
        return 1;
    }
    if (event.m_eventId == cSipEvent::eTxTimeout)
        return processTxTimerEvent(event);
    sendToParent(event, appTimerTypeOf(event), m_parent.Get());
    return 0;
}

int cSipDialogBase::processTxTimerEvent(cSipEvent& event)
{
    const int appType = appTimerTypeOf(event);
    // The handler type is tested before the cast. Any other source leaves tx null, which skips the
    // clean-up but still informs the parent.
    auto* tx = event.m_sourceHandler != nullptr && event.m_sourceHandler->handlerType() == 0
                   ? dynamic_cast<cSipTransactionBase*>(event.m_sourceHandler)
                   : nullptr;
    if (tx != nullptr)
    {
        // The request's copy is of no use once its transaction gave up.
        if (appType == SIP_TX_TIMER_B || appType == SIP_TX_TIMER_F)
        {
            if (cMidDialogSendMsgData* sent = findLastMsgByBranch(tx->m_branch))
                removeLastMsg(sent);
            // Events held back are dropped only when an INVITE client transaction gives up; after
            // another transaction's timeout they stay queued.
            if (tx->m_txType == SIP_TX_INV_CLIENT)
            {
                cleanupQueuedEvent(m_queuedEvent);
                cleanupQueuedEvent(m_queuedUpdateEvent);
            }
        }
    }
    // Looked up after the clean-up, so the message copy and queued events are released even when
    // no parent is left to tell.
    cSipEventHandler* parent = m_parent.Get();
    if (parent == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:getParent returned NULL", m_key);
        return 1;
    }
    sendToParent(event, appType, parent);
    return 0;
}

int cSipDialogBase::handleDialogTransportError(cSipEvent& event)
{
    if (event.m_sourceHandler == nullptr)
        return 1;
    passEventToParent(event);
    return 0;
}
