// The feature-status service stand-in: service-data requests of uagate,
// answered from the node's service data.
#include "FsnSvcService.h"

#include "SdalForwardSvcData.h"
#include "SdalHotDesk.h"
#include "VytCom.h"

#include <cstdio>
#include <cstring>

namespace
{
int32_t resultOf(int sdalRc)
{
    if (sdalRc == SDAL::SDAL_OK)
        return FSN_SVC_SUCCESS;
    return sdalRc == SDAL::SDAL_NOT_FOUND ? FSN_SVC_NOT_ASSIGNED : FSN_SVC_STORE_FAILURE;
}

// Call forwarding variable: bit 0 of the data while it is active.
int32_t answerCfv(const char* dn, sFsnSvcResponse& answer)
{
    SDAL::sCfSvcData rec;
    std::memcpy(rec.m_dn, dn, strnlen(dn, sizeof rec.m_dn - 1));
    rec.m_serviceNumber = SDAL::SDAL_SVC_CFV;
    const int rc = SDAL::sdalReadCfRecord(rec);
    if (rc == SDAL::SDAL_OK)
        answer.m_cfvData = rec.m_status == SDAL::FWD_STATUS_ACTIVE ? 1 : 0;
    return resultOf(rc);
}

// The hot-desking phone: whether a user is logged on at it and, while one
// is, that user's home number.
int32_t answerHotDesking(const char* dn, sFsnSvcResponse& answer)
{
    SDAL::sHdrSvcData rec;
    std::memcpy(rec.m_hdr.m_dn, dn, strnlen(dn, sizeof rec.m_hdr.m_dn - 1));
    const int rc = SDAL::sdalReadHdrData(rec);
    if (rc == SDAL::SDAL_OK && rec.m_active != 0)
    {
        answer.m_hdState = 1;
        std::memcpy(answer.m_hdData, rec.m_partner, strnlen(rec.m_partner, sizeof rec.m_partner - 1));
    }
    return resultOf(rc);
}
} // namespace

bool fsnAnswerSvcRequest(const void* data, int32_t length, sFsnSvcResponse& answer)
{
    sFsnSvcRequest request;
    if (data == nullptr || length < static_cast<int32_t>(sizeof request))
        return false;
    std::memcpy(&request, data, sizeof request);
    request.m_dn[sizeof request.m_dn - 1] = '\0';
    answer = sFsnSvcResponse{};
    answer.m_requestKind = request.m_requestKind;
    std::memcpy(answer.m_subsDn, request.m_dn, strnlen(request.m_dn, sizeof answer.m_subsDn - 1));
    answer.m_svcId = request.m_svcId;
    if (request.m_requestKind != FSN_SVC_READ)
        answer.m_nackOrSuc = FSN_SVC_UNKNOWN;
    else if (request.m_svcId == FSN_SVC_CFV)
        answer.m_nackOrSuc = answerCfv(request.m_dn, answer);
    else if (request.m_svcId == FSN_SVC_HOT_DESKING)
        answer.m_nackOrSuc = answerHotDesking(request.m_dn, answer);
    else
        answer.m_nackOrSuc = FSN_SVC_UNKNOWN;
    return true;
}

bool fsnHandleSvcRequest(const void* data, int32_t length, const char* sender)
{
    sFsnSvcResponse answer;
    if (!fsnAnswerSvcRequest(data, length, answer))
        return false;
    if (sender == nullptr || *sender == '\0')
        return true;
    VytComMsg_t out{SRS_FSN_SVC_RESPONSE_TYPE, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof answer), &answer};
    if (VytComSendMessage(sender, &out, VYT_COM_NOWAIT) != VytSuccess)
        std::fprintf(stderr, "fsnlocal: service answer to %s not sent (errno %d)\n", sender, VytErrno);
    return true;
}
