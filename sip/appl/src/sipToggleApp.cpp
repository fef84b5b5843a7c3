// The toggle application of a subscriber.
#include "sipToggleApp.h"

#include "sipQMessage.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cstring>

void sipHandleToggleMsg(sip_msg_struct_t* rec)
{
    int32_t key = 0;
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 4)
        return;
    std::memcpy(&key, rec->pMsg, sizeof key);
    SIP_TRACE(SIP_TRC_INFO, "Received a toggle message with key = %d", key);
    int rc = 0;
    if (cSipShmData::findToggleAppByKey(key, rc) == nullptr)
        SIP_TRACE(SIP_TRC_INFO, "No Toggle App Found");
}
