// Fuzz target: the parse entry over any received text (no dispatcher is
// registered, so answers are refused by the messaging and dropped).
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipQMessageDelete.h"
#include "sipUtils.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    sip_msg_struct_t rec(reinterpret_cast<const char*>(data), size, 0, false);
    rec.m_transport = static_cast<int32_t>(size % 3);
    rec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    rec.pSipObject = new cSip;
    cSdpNegotiator* sdp = nullptr;
    cSms* sms = nullptr;
    tSippContentControlInfo* qsig = nullptr;
    char* text = nullptr;
    bool a = false, b = false, c = false;
    mtSipParseMsg(rec.pSipObject, &sdp, &sms, &qsig, &text, &a, &b, &c, &rec);
    rec.pSdpObject = sdp;
    rec.pSmsObject = sms;
    rec.pSipp = qsig;
    std::string key;
    sipCalculateDialogId(sipGetMsgID(rec.pSipObject, false), rec.pSipObject, key);
    return 0;
}
