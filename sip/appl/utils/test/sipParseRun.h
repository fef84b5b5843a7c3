// Test helper: runs the parse entry over a text the way the parse thread
// does (a record, its parsed message, the outputs handed to the record).
#pragma once

#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipQMessageDelete.h"
#include "sipUtils.h"

#include <cstddef>

namespace sigutilstest
{
inline int parseAsParseThread(const char* text, std::size_t size, int32_t transport)
{
    sip_msg_struct_t rec(text, size, 0, false);
    rec.m_transport = transport;
    rec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    rec.pSipObject = new cSip;
    cSdpNegotiator* sdp = nullptr;
    cSms* sms = nullptr;
    tSippContentControlInfo* qsig = nullptr;
    char* unused = nullptr;
    bool a = false, b = false, c = false;
    const int rc = mtSipParseMsg(rec.pSipObject, &sdp, &sms, &qsig, &unused, &a, &b, &c, &rec);
    rec.pSdpObject = sdp;
    rec.pSmsObject = sms;
    rec.pSipp = qsig;
    std::string key;
    sipCalculateDialogId(sipGetMsgID(rec.pSipObject, false), rec.pSipObject, key);
    return rc;
}
} // namespace sigutilstest
