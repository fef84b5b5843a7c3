// The feature-status service stand-in: forward requests of ctigate.
#include "FsnCstaMessages.h"
#include "FsnCstaService.h"
#include "SdalForwardSvcData.h"
#include "VytCom.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
template <typename tMessage> void sendTo(const char* alias, tMessage& m)
{
    if (alias == nullptr || *alias == '\0')
        return;
    VytComMsg_t out{SRS_FSN_CSTA_MESSAGE, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof m), &m};
    if (VytComSendMessage(alias, &out, VYT_COM_NOWAIT) != VytSuccess)
        std::fprintf(stderr, "fsnlocal: message to %s not sent (errno %d)\n", alias, VytErrno);
}

void copyField(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text, strnlen(text, size - 1));
}

// The entry of the internal/external forwarding record a type names, -1
// for a type of no entry.
int cfsieEntryOf(int32_t type)
{
    switch (type)
    {
    case FSN_CF_IMM_INT: return 0;
    case FSN_CF_IMM_EXT: return 1;
    case FSN_CF_BUSY_INT: return 2;
    case FSN_CF_BUSY_EXT: return 3;
    case FSN_CF_NOANS_INT: return 4;
    case FSN_CF_NOANS_EXT: return 5;
    default: return -1;
    }
}

// Switches the record the request names and fills the update; 0 or the
// service's error code.
int32_t applyRequest(const cFsnForwardRequest& r, cFsnForwardUpdate& update)
{
    const bool on = r.m_action == FSN_CF_ACTIVATE;
    update.m_forwardingType = r.m_forwardingType;
    update.m_status = on ? 1 : 0;
    if (on && r.m_forwardTo[0] != '\0' && std::strcmp(r.m_forwardTo, r.m_dn) == 0)
        return FSN_ERR_INVALID_DESTINATION;
    const auto stored = [](int rc) { return rc == SDAL::SDAL_OK ? 0 : FSN_ERR_STORE; };
    const auto read = [](int rc) { return rc == SDAL::SDAL_NOT_FOUND ? FSN_ERR_NOT_ASSIGNED : FSN_ERR_STORE; };
    switch (r.m_forwardingType)
    {
    case FSN_CF_IMMEDIATE:
    case FSN_CF_NO_ANSWER:
    case FSN_CF_BUSY:
    {
        SDAL::sCfSvcData rec;
        copyField(rec.m_dn, sizeof rec.m_dn, r.m_dn);
        rec.m_serviceNumber = r.m_forwardingType;
        if (const int rc = SDAL::sdalReadCfRecord(rec); rc != SDAL::SDAL_OK)
            return read(rc);
        rec.m_status = on ? SDAL::FWD_STATUS_ACTIVE : 0;
        if (r.m_forwardTo[0] != '\0')
            copyField(rec.m_forwardTo, sizeof rec.m_forwardTo, r.m_forwardTo);
        copyField(update.m_forwardTo, sizeof update.m_forwardTo, rec.m_forwardTo);
        update.m_ringDuration = rec.m_ringDuration;
        return stored(SDAL::sdalWriteCfRecord(rec));
    }
    case FSN_CF_VOICE_MAIL:
    {
        SDAL::sCfvmSvcData rec;
        copyField(rec.m_dn, sizeof rec.m_dn, r.m_dn);
        if (const int rc = SDAL::sdalReadCfvmRecord(rec); rc != SDAL::SDAL_OK)
            return read(rc);
        rec.m_status = on ? SDAL::FWD_STATUS_ACTIVE : 0;
        if (r.m_vmRingDuration != 0)
            rec.m_ringDuration = r.m_vmRingDuration;
        update.m_vmRingDuration = rec.m_ringDuration;
        return stored(SDAL::sdalWriteCfvmRecord(rec));
    }
    case FSN_CF_STATIC_OND:
    {
        SDAL::sOnsForwardSvcData rec;
        copyField(rec.m_dn, sizeof rec.m_dn, r.m_dn);
        if (const int rc = SDAL::sdalReadOnsForwardRecord(rec); rc != SDAL::SDAL_OK)
            return read(rc);
        rec.m_staticOndActive = on ? 1 : 0;
        if (r.m_forwardTo[0] != '\0')
            copyField(rec.m_staticOndDn, sizeof rec.m_staticOndDn, r.m_forwardTo);
        copyField(update.m_forwardTo, sizeof update.m_forwardTo, rec.m_staticOndDn);
        return stored(SDAL::sdalWriteOnsForwardRecord(rec));
    }
    case FSN_CF_MOBILE_CLIENT:
    {
        SDAL::sOnsForwardSvcData ons;
        copyField(ons.m_dn, sizeof ons.m_dn, r.m_dn);
        if (const int rc = SDAL::sdalReadOnsForwardRecord(ons); rc != SDAL::SDAL_OK)
            return read(rc);
        SDAL::sMobileForwardSvcData rec;
        copyField(rec.m_dn, sizeof rec.m_dn, ons.m_mobileClientDn);
        if (const int rc = SDAL::sdalReadMobileForwardRecord(rec); rc != SDAL::SDAL_OK)
            return read(rc);
        rec.m_routeToCell = r.m_routeToCell != 0 ? 1 : 0;
        if (r.m_cellNumber[0] != '\0')
            copyField(rec.m_cellNumber, sizeof rec.m_cellNumber, r.m_cellNumber);
        rec.m_clientRingDuration = r.m_clientRingDuration;
        rec.m_mainRingDuration = r.m_mainRingDuration;
        rec.m_cellRingDuration = r.m_cellRingDuration;
        update.m_status = rec.m_routeToCell;
        update.m_routeToCell = rec.m_routeToCell;
        update.m_overrideProfile = rec.m_overrideProfile;
        copyField(update.m_cellNumber, sizeof update.m_cellNumber, rec.m_cellNumber);
        update.m_clientRingDuration = rec.m_clientRingDuration;
        update.m_mainRingDuration = rec.m_mainRingDuration;
        update.m_cellRingDuration = rec.m_cellRingDuration;
        return stored(SDAL::sdalWriteMobileForwardRecord(rec));
    }
    default: break;
    }
    const int entry = cfsieEntryOf(r.m_forwardingType);
    if (entry < 0)
        return FSN_ERR_NOT_ASSIGNED;
    SDAL::sCfsieSvcData rec;
    copyField(rec.m_dn, sizeof rec.m_dn, r.m_dn);
    if (const int rc = SDAL::sdalReadCfsieRecord(rec); rc != SDAL::SDAL_OK)
        return read(rc);
    SDAL::sCfsieEntry& e = rec.m_entry[entry];
    e.m_active = on ? 1 : 0;
    if (r.m_forwardTo[0] != '\0')
        copyField(e.m_forwardTo, sizeof e.m_forwardTo, r.m_forwardTo);
    copyField(update.m_forwardTo, sizeof update.m_forwardTo, e.m_forwardTo);
    return stored(SDAL::sdalWriteCfsieRecord(rec));
}
} // namespace

bool fsnHandleForwardRequest(const void* data, int32_t length, const char* sender, const char* noticeAlias)
{
    cFsnForwardRequest request;
    if (data == nullptr || length < static_cast<int32_t>(sizeof request))
        return false;
    std::memcpy(&request, data, sizeof request);
    request.m_dn[sizeof request.m_dn - 1] = '\0';
    request.m_invokeId[sizeof request.m_invokeId - 1] = '\0';
    request.m_forwardTo[sizeof request.m_forwardTo - 1] = '\0';
    request.m_cellNumber[sizeof request.m_cellNumber - 1] = '\0';

    cFsnForwardUpdate update;
    update.m_kind = FSN_MSG_FORWARD_UPDATE;
    update.setDn(request.m_dn);
    const int32_t error = request.m_action == FSN_CF_ACTIVATE || request.m_action == FSN_CF_DEACTIVATE
                              ? applyRequest(request, update)
                              : FSN_ERR_NOT_ASSIGNED;

    cFsnForwardResponse answer;
    answer.m_kind = FSN_MSG_FORWARD_RESPONSE;
    answer.setDn(request.m_dn);
    answer.m_connectionHandle = request.m_connectionHandle;
    answer.setInvokeId(request.m_invokeId);
    answer.m_status = error == 0 ? FSN_FORWARD_SUCCESS : FSN_FORWARD_FAILURE;
    answer.m_errorCode = error;
    sendTo(sender, answer);
    if (error == 0)
        sendTo(noticeAlias, update);
    return true;
}
