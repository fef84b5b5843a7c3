// The call-completion scan's own keys.
#include "sipCCScanAppl.h"

#include "sipCmnTxUtils.h"

void cSipCCScan::getNewKey()
{
    // "CCS" and 16 random letters and digits: unique in practice, and a
    // refused duplicate only makes the caller try again.
    char key[KEY_SIZE] = "CCS";
    generateRandomString(16, key + 3);
    key[19] = '\0';
    setKey(key);
}

#include "sipQMessage.h"
#include "sipShm.h"
#include "sipTrace.h"

void sipSendMsgToCCScan(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 80 + 744)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipSendMsgToCCScan : ERROR - Unable to locate / allocate cSipCCScan object %d", -1);
        return;
    }
    SIP_TRACE(SIP_TRC_ERROR, "sipSendMsgToCCScan : ERROR - Unable to locate / allocate cSipCCScan object %d", -1);
}
