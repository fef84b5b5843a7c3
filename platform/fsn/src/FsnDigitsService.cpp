// The feature-status service stand-in: digits-to-translate requests.
#include "FsnCstaService.h"

#include "FsnCstaMessages.h"
#include "RssSubscriber.h"
#include "VytCom.h"

#include <cstdio>
#include <cstring>
#include <string>

bool fsnHandleDigitsRequest(const void* data, int32_t length, const char* sender)
{
    cFsnDigitsToTranslateRequest request;
    if (data == nullptr || length < static_cast<int32_t>(sizeof request))
        return false;
    std::memcpy(&request, data, sizeof request);
    if (request.m_kind != FSN_REQ_DIGITS_TO_TRANSLATE)
        return false;
    // Every text bounded to its field, whether the sender ended it or not.
    const std::string dn(request.m_dn, strnlen(request.m_dn, sizeof request.m_dn));
    const std::string invokeId(request.m_invokeId, strnlen(request.m_invokeId, sizeof request.m_invokeId));
    const std::string digits(request.m_digits, strnlen(request.m_digits, sizeof request.m_digits));

    cFsnDigitsToTranslateResponse answer;
    answer.m_kind = FSN_MSG_DIGITS_TRANSLATED;
    answer.setDn(dn.c_str());
    answer.m_connectionHandle = request.m_connectionHandle;
    answer.setInvokeId(invokeId.c_str());
    RSS::SubscriberSvc subscriber;
    std::snprintf(subscriber.m_SubscriberID, sizeof subscriber.m_SubscriberID, "%s", digits.c_str());
    if (!digits.empty() && RSS::SubSvcTblModifier::readSubSvcEntry(subscriber) == RSS::RSS_OK)
    {
        const char* number = subscriber.m_SubscriberDN[0] != '\0' ? subscriber.m_SubscriberDN : subscriber.m_SubscriberID;
        std::snprintf(answer.m_number, sizeof answer.m_number, "%s", number);
        answer.m_result = FSN_DIGITS_TRANSLATED;
    }
    if (sender == nullptr || *sender == '\0')
        return true;
    VytComMsg_t out{SRS_FSN_CSTA_MESSAGE, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof answer), &answer};
    if (VytComSendMessage(sender, &out, VYT_COM_NOWAIT) != VytSuccess)
        std::fprintf(stderr, "fsnlocal: translation to %s not sent (errno %d)\n", sender, VytErrno);
    return true;
}
