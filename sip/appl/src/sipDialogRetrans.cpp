// Messages the dialog repeats itself: the 2xx to an INVITE until its ACK,
// and the ACK of a repeated 2xx.
#include "sipDialogRetrans.h"

#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipTrace.h"

#include <cstdlib>

const int dialog_tmr_idx_vals[11] = {0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3};

cSipDialogMsgRetransData::cSipDialogMsgRetransData() = default;

cSipDialogMsgRetransData::~cSipDialogMsgRetransData()
{
    std::free(m_msgBuf);
}

int cSipDialogMsgRetransData::process_event(cSipEvent& event)
{
    (void)event;
    SIP_TRACE(SIP_TRC_ERROR, "LVL1:DIALOG-RETRANS-INFO:Unknown/Unexpected event received by Dialog Retrans.");
    return 1;
}

void cSipDialogMsgRetransData::terminate()
{
    m_timerA.clear(true);
    m_timerB.clear(true);
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-MEM-INFO: Freeing Retrans Msg Block (0x%p) ", static_cast<void*>(this));
    delete this;
}
