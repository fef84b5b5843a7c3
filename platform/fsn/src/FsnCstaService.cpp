// The feature-status service stand-in: do-not-disturb requests of ctigate.
#include "FsnCstaService.h"

#include "FsnCstaMessages.h"
#include "SdalFeatureSvcData.h"
#include "SdalSvcData.h"
#include "VytCom.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
void sendTo(const char* alias, cFsnDndMessage& m)
{
    if (alias == nullptr || *alias == '\0')
        return;
    VytComMsg_t out{SRS_FSN_CSTA_MESSAGE, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof m), &m};
    if (VytComSendMessage(alias, &out, VYT_COM_NOWAIT) != VytSuccess)
        std::fprintf(stderr, "fsnlocal: message to %s not sent (errno %d)\n", alias, VytErrno);
}
} // namespace

bool fsnHandleCstaMessage(const void* data, int32_t length, const char* sender, const char* noticeAlias)
{
    cFsnCstaBaseMessage head;
    if (data == nullptr || length < static_cast<int32_t>(sizeof head))
        return false;
    std::memcpy(&head, data, sizeof head);
    if (head.m_kind == FSN_REQ_FORWARD)
        return fsnHandleForwardRequest(data, length, sender, noticeAlias);
    if (head.m_kind == FSN_REQ_DIGITS_TO_TRANSLATE)
        return fsnHandleDigitsRequest(data, length, sender);
    cFsnDndRequest request;
    if (data == nullptr || length < static_cast<int32_t>(sizeof request))
        return false;
    std::memcpy(&request, data, sizeof request);
    request.m_dn[sizeof request.m_dn - 1] = '\0';
    request.m_invokeId[sizeof request.m_invokeId - 1] = '\0';
    if (request.m_kind != FSN_REQ_DND || (request.m_switch != FSN_DND_ON && request.m_switch != FSN_DND_OFF))
        return false;
    const bool on = request.m_switch == FSN_DND_ON;
    const uint32_t snoozeMinutes =
        on && request.m_snoozeDurationMinutes > 0 ? static_cast<uint32_t>(request.m_snoozeDurationMinutes) : 0;

    cFsnDndMessage answer;
    answer.m_kind = FSN_MSG_DND_ANSWER;
    answer.setDn(request.m_dn);
    answer.m_connectionHandle = request.m_connectionHandle;
    answer.setInvokeId(request.m_invokeId);
    answer.m_value = 1;
    answer.m_result = FSN_RESULT_OK;
    if (!SDAL::SdalSvcDataModifier::isServiceAssignedToDn(request.m_dn, SDAL::SDAL_SVC_DND, 0))
        answer.m_result = FSN_RESULT_DND_NOT_SET;
    else
    {
        const std::string snooze =
            std::to_string(snoozeMinutes != 0 ? SDAL::sdalCurrentTimeInSec() : 0) + "," + std::to_string(snoozeMinutes * 60);
        if (SDAL::sdalSeedServiceData(request.m_dn, SDAL::SDAL_SVC_DND, on ? "1" : "0") != SDAL::SDAL_OK ||
            SDAL::sdalSeedServiceData(request.m_dn, SDAL::SDAL_SVC_DND_SNOOZE, snooze.c_str()) != SDAL::SDAL_OK)
            answer.m_result = 1;
    }
    sendTo(sender, answer);
    if (answer.m_result != FSN_RESULT_OK)
        return true;
    cFsnDndMessage notice;
    notice.m_kind = FSN_MSG_DND_CHANGED;
    notice.setDn(request.m_dn);
    notice.m_on = on ? 1 : 0;
    notice.m_value = static_cast<int32_t>(snoozeMinutes);
    sendTo(noticeAlias, notice);
    return true;
}
